/*
 * Drives the time data of an item agent and a prism agent through slots and messages, with a fake
 * project manager, fake projects and fake windows around them. The fixture sets up the record
 * tables, the time agent and one project before an item is made, because the item has its package
 * by the time MakeItem returns. Tests then set a slot or send a message and check the other slots,
 * the series in the package and the message IDs that reached the item's window. The window log is
 * cleared between steps so that a later check sees new messages.
 */
#include "TimeFakes.h"

#include "core/agents/vqn_Containers.h"
#include "core/slots/vqn_SlotLists.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A data item as the time data sees it: its type, its "TimeData Enabled" slot and the time-data
// slots.
class TItemAgent : public TProbeAgent, public ITimeDataItem, public IDataItemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TItemAgent(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {}
  int GetTimeDataType() const override { return TimeDataType; }
  int GetStockFlowType() const override { return 2; }
  QString GetItemID() const override { return IntraClassID(); }
  QString GetItemCode() const override { return {}; }
  // Gives null when the time data is of another type. The tests use the result unchecked, which
  // holds because CreateTimeData below makes exactly this type.
  TItemTimeData* Data() const { return dynamic_cast<TItemTimeData*>(TimeData()); }

  // Make passes only creation arguments, so the type of a new item comes in through this static,
  // which the member below copies at construction. Changing the member later has no effect on the
  // packages until RebuildPackages or Build runs.
  static inline int NextTimeDataType = 1;
  int TimeDataType{NextTimeDataType};

protected:
  std::unique_ptr<IAgentTimeData> CreateTimeData() override {
    return std::make_unique<TItemTimeData>(this);
  }
  void CreateSlots() override {
    TProbeAgent::CreateSlots();
    FSlots->AddSlotBoolean(QStringLiteral("TimeData Enabled"), QStringLiteral("Time Series"), true,
                           true);
    // FTimeData has to be filled before the slots are created, since the time data adds its own
    // slots here. The cast is dereferenced directly, so whatever CreateTimeData returns must
    // derive from TTimeData.
    dynamic_cast<TTimeData*>(FTimeData.get())->CreateSlots();
  }
};

// The function-local static registers the class on the first call, and later calls return the same
// pointer. The declaration comes from PEMLA_AGENT_CLASS inside the class, so the two have to stay
// together.
const TAgentClass* TItemAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TItemAgent, TProbeAgent>();
  return cls;
}

// The prism device: a master item and its component items as sub-agents.
class TPrismAgent : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TPrismAgent(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {}
  TPrismTimeData* Data() const { return dynamic_cast<TPrismTimeData*>(TimeData()); }

protected:
  std::unique_ptr<IAgentTimeData> CreateTimeData() override {
    return std::make_unique<TPrismTimeData>(this);
  }
  void CreateSlots() override {
    TProbeAgent::CreateSlots();
    // The default 7 comes back as ItemID of the share series in the prism test. A component's own
    // ID is kept apart from it and is the last argument of FetchSeries.
    FSlots->AddSlotText(QStringLiteral("Master Item"), QString(), QStringLiteral("7"), true);
    dynamic_cast<TTimeData*>(FTimeData.get())->CreateSlots();
  }
};

const TAgentClass* TPrismAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TPrismAgent, TProbeAgent>();
  return cls;
}

// Leaves one active project, P0, so that a new item starts with exactly one package. Tests that
// need another project add it themselves and then announce it by message.
class TTimeDataAgentTest : public TTimeFixture {
protected:
  void SetUp() override {
    TTimeFixture::SetUp();
    FClock.Set(D(2026, 12, 12));
    // The tables are filled before any agent exists, because slot values such as "0,2" are record
    // IDs. The third column holds the short codes that OperationStamp prints, for example S for
    // seasonal or VOL for volume.
    AddTable("CSAType", {{"0", "Unadjusted", "U"},
                         {"1", "Seasonal", "S"},
                         {"2", "Calendar", "C"},
                         {"3", "Full", "F"}});
    AddTable("SeriesType",
             {{"1", "Nominal", "NOM"}, {"2", "Volume", "VOL"}, {"3", "Price", "PRC"}});
    AddTable("DisplayType", {{"0", "Absolute", "ABS"},
                             {"1", "Index", "IDX"},
                             {"2", "Rate", "RAT"},
                             {"3", "Annualised", "RAN"},
                             {"4", "Year on Year", "RYY"},
                             {"5", "Difference", "DIF"},
                             {"6", "Year Difference", "DFY"},
                             {"7", "Share", "SHR"},
                             {"8", "Growth Share", "GSH"},
                             {"9", "Factor", "ADJ"}});
    AddTable("SACalculus", {{"0", "Multiplicative", "MUL"}, {"1", "Additive", "ADD"}});
    // The fourth column is the scaling factor: record 1 stands for 1000 and record 2 for 1000000.
    // The scaling test depends on these values and on the order of the rows.
    AddTable("Quantity", {{"0", "Units", "U", "1"},
                          {"1", "Thousands", "T", "1000"},
                          {"2", "Millions", "M", "1000000"}});
    Services().AgentWindowFactory = &Windows;
    TimeAgent = MakeTimeAgent();
    Projects = MakeProjectManager();
    Project = AddProject(Projects, QStringLiteral("P0"));
    // The project starts in 1995 while the time axis starts in 1991. The test of span changes
    // needs this gap of four years to see cells being cleared.
    Project->SetRange(D(1995, 1, 1), D(2027, 12, 31), D(2026, 10, 1));
    // A static outlives the fixture, so it is put back for each test; otherwise a type set by one
    // test would carry over into the next.
    TItemAgent::NextTimeDataType = 1;
  }

  // Showing the item gives it a window, which is where WindowMessages reads from. A test with
  // several items should show the one it watches last.
  TItemAgent* MakeItem(const QString& AID = QStringLiteral("7")) {
    auto* item = Make<TItemAgent>({.IntraClassID = AID});
    item->Show(0, false);
    return item;
  }
  // Index 0 is the package of the first project. Closing a project shifts the indexes, and a
  // rebuild may change the contents, so the tests mostly ask again instead of keeping the pointer.
  TSeriesPackage* Package(const TItemAgent* AItem, int AIndex = 0) {
    return AItem->Data()->Packages()->Packages(AIndex);
  }
  // IDs come in the order received and with repeats, so a test can compare the whole list and not
  // just look for one message. Without a window the list is empty, and a check that a message is
  // missing then passes as well.
  QList<qint32> WindowMessages() const {
    QList<qint32> ids;
    if (const TFakeAgentWindow* window = Windows.Last())
      for (const TAgentMessage& message : window->Received)
        ids << message.ID;
    return ids;
  }
  void ClearWindow() {
    if (TFakeAgentWindow* window = Windows.Last()) window->Received.clear();
  }
  static TSlot* Slot(const TAgent* AAgent, const char* AName) {
    return AAgent->Slots()->GetSlotByName(QLatin1String(AName));
  }

  TTimeAgent* TimeAgent{nullptr};
  TFakeProjectManager* Projects{nullptr};
  TFakeProjectAgent* Project{nullptr};
};

TEST_F(TTimeDataAgentTest, ItemOfTypeOneGetsItsSeriesAndFactors) {
  TItemAgent* item = MakeItem();
  const TItemTimeData* data = item->Data();
  ASSERT_EQ(data->Packages()->PackageCount(), 1);
  const TSeriesPackage* package = Package(item);
  EXPECT_EQ(data->DefSeriesType(), SeriesTypeVolume);
  EXPECT_EQ(data->TopFrequency(), FrequencyQuarter);
  EXPECT_EQ(package->BaseYear(), 2000);
  EXPECT_EQ(package->CSAMethod(), 1);

  // Each letter answers for one display type under all four CSA types, which makes 3 x 9 x 4 = 108
  // lookups. Shares, types 7 and 8, are absent everywhere because they belong to the prism. Prices
  // lack type 0, the level, and only nominal series have the differences, types 5 and 6.
  struct TCase {
    int SeriesType;
    const char* DisplayTypes; // one character per display type 0..8: present or not
  } cases[] = {
      {SeriesTypeNominal, "yyyyyyynn"},
      {SeriesTypeVolume, "yyyyynnnn"},
      {SeriesTypePrice, "nyyyynnnn"},
  };
  for (const TCase& c : cases)
    for (int d = 0; d <= 8; ++d)
      for (int csa = CSATypeUnadjusted; csa <= CSATypeFull; ++csa) {
        SCOPED_TRACE(QStringLiteral("series type %1, display type %2, CSA type %3")
                         .arg(c.SeriesType)
                         .arg(d)
                         .arg(csa)
                         .toStdString());
        // For prices and d = 0 the letter is n, so FetchSeries must return null for each CSA type
        // from unadjusted to full.
        const bool expected = c.DisplayTypes[d] == 'y';
        EXPECT_EQ(package->FetchSeries(csa, c.SeriesType, d, FrequencyQuarter, QString()) !=
                      nullptr,
                  expected);
      }
  // The seasonal factors of volume and price and the calendar factor of volume.
  ASSERT_NE(package->SAFactorVol(), nullptr);
  ASSERT_NE(package->SAFactorPrc(), nullptr);
  ASSERT_NE(package->CAFactorVol(), nullptr);
  EXPECT_EQ(package->SAFactorVol()->DisplayType(), DisplayTypeAdjFactor);
  EXPECT_EQ(package->SAFactorPrc()->SeriesType(), SeriesTypePrice);
  EXPECT_EQ(package->CAFactorVol()->CSAType(), CSATypeCalendar);
  // Calendar adjustment has a factor for volume only, so the same lookup for price finds nothing.
  EXPECT_EQ(package->FetchSeries(CSATypeCalendar, SeriesTypePrice, DisplayTypeAdjFactor,
                                 FrequencyQuarter, QString()),
            nullptr);
  // Nothing above the top frequency.
  EXPECT_EQ(package->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs,
                                 FrequencyMonth, QString()),
            nullptr);
  EXPECT_FALSE(data->Inactive());
}

TEST_F(TTimeDataAgentTest, ViewDefaultsAndVisibility) {
  TItemAgent* item = MakeItem();
  // View slots hold record IDs separated by commas. Here 0 is the year and 2 the quarter, which is
  // why the half-year series below stays hidden.
  EXPECT_EQ(Slot(item, "TimeData Table Frequencies")->Value(), QStringLiteral("0,2"));
  EXPECT_EQ(Slot(item, "TimeData Table Display Types")->Value(), QStringLiteral("0"));
  EXPECT_EQ(Slot(item, "TimeData Table Series Types")->Value(), QStringLiteral("2"));
  EXPECT_EQ(Slot(item, "TimeData Table CSA Types")->Value(), QStringLiteral("0"));
  EXPECT_EQ(Slot(item, "TimeData Chart Display Types")->Value(), QStringLiteral("2"));
  EXPECT_EQ(Slot(item, "TimeData Chart Series Type")->Value(), QStringLiteral("2"));
  EXPECT_EQ(Slot(item, "TimeData Chart Frequency")->Value(), QStringLiteral("2"));

  const TSeriesPackage* package = Package(item);
  // A series that does not exist counts as not visible, so a false result does not tell the two
  // cases apart. The package pointer is captured once, which relies on view slots changing
  // visibility without replacing the package.
  const auto visible = [package](int ACSAType, int ASeriesType, int ADisplayType, int AFrequency) {
    const TSeries* series =
        package->FetchSeries(ACSAType, ASeriesType, ADisplayType, AFrequency, QString());
    return series && series->Visible();
  };
  EXPECT_TRUE(visible(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter));
  EXPECT_TRUE(visible(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear));
  EXPECT_FALSE(visible(CSATypeSeasonal, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter));
  EXPECT_FALSE(visible(CSATypeCalendar, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear));
  EXPECT_FALSE(visible(CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter));
  EXPECT_FALSE(visible(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, FrequencyHalfYear));
  EXPECT_FALSE(package->SAFactorVol()->Visible());

  // Seasonally adjusted: the quarters of that type and the unadjusted years.
  ClearWindow();
  SetSlot(item, QStringLiteral("TimeData Table CSA Types"), QStringLiteral("1"));
  EXPECT_TRUE(WindowMessages().contains(msgSeriesTableRebuild));
  EXPECT_TRUE(visible(CSATypeSeasonal, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter));
  EXPECT_FALSE(visible(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter));
  // The yearly series is fetched with the seasonal type here, and it has to be visible together
  // with the quarters.
  EXPECT_TRUE(visible(CSATypeSeasonal, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear));

  // The yearly rate stands for the year-on-year rate; factors show whenever 9 is checked.
  SetSlot(item, QStringLiteral("TimeData Table Display Types"), QStringLiteral("4,9"));
  // From one year to the next, the plain rate already is the year-on-year rate. Checking 4
  // therefore shows type 2 for years but type 4 for quarters, and the quarterly type 2 stays
  // hidden.
  EXPECT_TRUE(visible(CSATypeSeasonal, SeriesTypeVolume, DisplayTypeRate, FrequencyYear));
  EXPECT_FALSE(visible(CSATypeSeasonal, SeriesTypeVolume, DisplayTypeRate, FrequencyQuarter));
  EXPECT_TRUE(visible(CSATypeSeasonal, SeriesTypeVolume, DisplayTypeRateYear, FrequencyQuarter));
  // The table still has only volume and the seasonal type checked, yet the price factor and the
  // calendar factor show. Factors follow display type 9 and ignore the other two choices.
  EXPECT_TRUE(package->SAFactorPrc()->Visible());
  EXPECT_TRUE(package->CAFactorVol()->Visible());
}

// The file must be on disk before the item is made, since saved slot values are read during
// creation. Its name is built from the class and the ID, so the 9 here and the 9 given to MakeItem
// belong together.
TEST_F(TTimeDataAgentTest, SavedViewsAreKeptAtCreation) {
  QDir().mkpath(System.Folder);
  QFile file(System.Folder + QStringLiteral("/ItemAgent-ID-9.ini"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // One slot has a saved value, one has an empty value and the series types have no entry. The 3
  // is kept, while the other two end up with "2", the same value an item without a file gets.
  file.write("<sn>TimeData Table Frequencies</sn><si>0</si><sv>3</sv>\r\n"
             "<sn>TimeData Chart Display Types</sn><si>0</si><sv></sv>\r\n");
  // Closing flushes the buffered text, so the item reads the complete file.
  file.close();
  TItemAgent* item = MakeItem(QStringLiteral("9"));
  EXPECT_EQ(Slot(item, "TimeData Table Frequencies")->Value(), QStringLiteral("3"));
  EXPECT_EQ(Slot(item, "TimeData Chart Display Types")->Value(), QStringLiteral("2"))
      << "saved empty is empty";
  EXPECT_EQ(Slot(item, "TimeData Table Series Types")->Value(), QStringLiteral("2"));
}

TEST_F(TTimeDataAgentTest, OnePackagePerOpenProjectThroughMessages) {
  TItemAgent* item = MakeItem();
  TProbeAgent* stranger = Make<TProbeAgent>({.IntraClassName = QStringLiteral("Stranger")});
  TFakeProjectAgent* second = AddProject(Projects, QStringLiteral("P1"));
  // Base year and range are set before the project is announced, because the package takes the
  // base year over when it is added.
  second->BaseYear = 2005;
  second->SetRange(D(1991, 1, 1), D(2027, 12, 31), D(2026, 10, 1));
  ClearWindow();

  // The project already exists at this point, so the count of 1 shows that the sender decides and
  // not the list of projects.
  SendFrom(stranger, item, msgAgentAdded);
  EXPECT_EQ(item->Data()->Packages()->PackageCount(), 1)
      << "only the project manager adds packages";
  SendFrom(Projects, item, msgAgentAdded);
  ASSERT_EQ(item->Data()->Packages()->PackageCount(), 2);
  EXPECT_EQ(Package(item, 1)->BaseYear(), 2005);
  EXPECT_FALSE(Package(item, 1)->Empty());
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataRebuilt));

  // Opening the project reads its file into the package.
  TSeries* series = Package(item, 1)->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume,
                                                  DisplayTypeAbs, FrequencyQuarter, QString());
  const int t = TimeAgent->DateToTimeIndex(FrequencyQuarter, D(2010, 1, 1));
  series->Cells(t).SetValue(42);
  ASSERT_TRUE(WriteToProjectFile(series, second->GetDataFile(), TimeAgent->TotalSpan()));
  // The cell is emptied after the file is written, so the 42 seen after msgOpenProject can only
  // come from the file.
  series->Cells(t).Invalidate();
  ClearWindow();
  SendFrom(second, item, msgOpenProject);
  EXPECT_EQ(series->Cells(t).Value(), 42);
  EXPECT_TRUE(series->Cells(t).Valid());
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataRebuilt));

  // Clearing a project that is not the active one does not bother the window.
  ClearWindow();
  // P0 is the active project. Clearing P1 empties its cells but sends no value change to the
  // window, while the same message from P0 does.
  SendFrom(second, item, msgClearProject);
  EXPECT_TRUE(series->Cells(t).Invalid());
  EXPECT_FALSE(WindowMessages().contains(msgTimeDataValuesChanged));
  SendFrom(Project, item, msgClearProject);
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataValuesChanged));

  ClearWindow();
  Send(item, msgActiveProjectChanged);
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataRebuilt));

  // The parameter is the index of the closed project. Removing package 0 moves the package of P1
  // down to index 0, which its base year 2005 proves. Index 5 is out of range and leaves the list
  // alone.
  Send(item, msgCloseProject, 0);
  ASSERT_EQ(item->Data()->Packages()->PackageCount(), 1);
  EXPECT_EQ(Package(item, 0)->BaseYear(), 2005);
  Send(item, msgCloseProject, 5);
  EXPECT_EQ(item->Data()->Packages()->PackageCount(), 1);
}

TEST_F(TTimeDataAgentTest, ProjectAndTotalSpanChangesReachThePackages) {
  TItemAgent* item = MakeItem();
  TSeries* series = Package(item)->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs,
                                               FrequencyYear, QString());
  series->PasteConstantValue(1);
  ClearWindow();

  // The project's range is 1995 to 2027 on an axis from 1991: the years before are cleared.
  SendFrom(Project, item, msgProjectTimeSpanChanged);
  // Yearly cells count from 1991, so cell 3 is 1994 and is cleared, cell 4 is 1995, the first
  // project year, and cell 36 is 2027, the last one.
  EXPECT_TRUE(series->Cells(3).Invalid());
  EXPECT_TRUE(series->Cells(4).Valid());
  EXPECT_TRUE(series->Cells(36).Valid());
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataValuesChanged));

  // The time agent announces a longer axis; every series follows.
  ClearWindow();
  SetSlot(TimeAgent, QStringLiteral("Finish Year"), QStringLiteral("2030"));
  // From 1991 to 2030 there are 2030 - 1991 + 1 = 40 years and so 160 quarters. The series pointer
  // from before the change is used again, so the series must be extended in place.
  EXPECT_EQ(series->Count(), 40);
  EXPECT_EQ(Package(item)
                ->FetchSeries(CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter,
                              QString())
                ->Count(),
            160);
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataRebuilt));
}

TEST_F(TTimeDataAgentTest, SettingSlotsRebuildOrRecompute) {
  TItemAgent* item = MakeItem();
  TItemTimeData* data = item->Data();
  EXPECT_EQ(
      Package(item)->FetchSeries(0, SeriesTypePrice, DisplayTypeAbs, FrequencyQuarter, QString()),
      nullptr);
  ClearWindow();

  // Levels of prices are off by default. Switching them on adds the price level and also the year
  // difference that is formed from levels, so the packages have to be rebuilt.
  SetSlot(item, QStringLiteral("TimeData Absolute Price"), QStringLiteral("1"));
  EXPECT_TRUE(data->AbsolutePrc());
  EXPECT_NE(
      Package(item)->FetchSeries(0, SeriesTypePrice, DisplayTypeAbs, FrequencyQuarter, QString()),
      nullptr);
  EXPECT_NE(Package(item)->FetchSeries(0, SeriesTypePrice, DisplayTypeDiffYear, FrequencyQuarter,
                                       QString()),
            nullptr);
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataRebuilt));

  SetSlot(item, QStringLiteral("TimeData Top Frequency"), QStringLiteral("3"));
  EXPECT_EQ(data->TopFrequency(), FrequencyMonth);
  EXPECT_NE(
      Package(item)->FetchSeries(0, SeriesTypeVolume, DisplayTypeAbs, FrequencyMonth, QString()),
      nullptr);

  // Switched off, the item keeps no series.
  SetSlot(item, QStringLiteral("TimeData Enabled"), QStringLiteral("0"));
  EXPECT_TRUE(data->Disabled());
  // The package object stays in the list and loses only its series; otherwise Package(item) would
  // have nothing to return.
  EXPECT_TRUE(Package(item)->Empty());
  EXPECT_TRUE(data->Inactive());

  // Adjustment settings are taken at once and reported as a scaling change.
  ClearWindow();
  // The item is still switched off here, and the calculus settings are taken over all the same.
  SetSlot(item, QStringLiteral("TimeData Volume SA Calculus"), QStringLiteral("1"));
  EXPECT_TRUE(data->AdditiveSAVol());
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataScalingChanged));
  SetSlot(item, QStringLiteral("TimeData Ignore NA Calc"), QStringLiteral("1"));
  EXPECT_TRUE(data->IgnoreNACalc());
  SetSlot(item, QStringLiteral("TimeData Respond to Cell Editing"), QStringLiteral("1"));
  EXPECT_TRUE(data->Packages()->RespondToCellTextValueChanged());
}

TEST_F(TTimeDataAgentTest, UnchangedItemRebuildKeepsItsPackages) {
  TItemAgent* item = MakeItem();
  TItemTimeData* data = item->Data();
  TSeriesPackage* package = Package(item);
  package->Series(0)->Cells(0).SetValue(5);

  data->RebuildPackages();
  // Both the same pointer and the surviving value 5 are needed: a new package could land at the
  // old address, but it would not hold the value.
  EXPECT_EQ(Package(item), package);
  EXPECT_EQ(package->Series(0)->Cells(0).Value(), 5);

  // Another time-data type: one series type only, the default one.
  item->TimeDataType = 4;
  data->RebuildPackages();
  EXPECT_EQ(data->DefSeriesType(), SeriesTypePrice);
  EXPECT_TRUE(Package(item)->ContainsSeriesType(SeriesTypePrice));
  EXPECT_FALSE(Package(item)->ContainsSeriesType(SeriesTypeVolume));
  EXPECT_FALSE(Package(item)->ContainsDisplayType(DisplayTypeAbs))
      << "prices carry no levels by default";
  EXPECT_NE(Package(item)->SAFactorDef(), nullptr);

  // Types 1 and 3 lead to volume, 2 to nominal and 4 to price. An unknown type such as -1 falls
  // back to volume.
  struct TCase {
    int TimeDataType, SeriesType;
  } cases[] = {{1, 2}, {2, 1}, {3, 2}, {4, 3}, {-1, 2}};
  for (const TCase& c : cases)
    EXPECT_EQ(TimeDataTypeToDefSeriesType(c.TimeDataType), c.SeriesType) << c.TimeDataType;
}

// Unit and factor are two slots for one setting and update each other. The unit is found by
// looking for the factor in the Quantity table, and choosing a unit writes its factor into the
// other slot.
TEST_F(TTimeDataAgentTest, ScalingFactorAndUnit) {
  TItemAgent* item = MakeItem();
  TItemTimeData* data = item->Data();
  TSlot* unit = Slot(item, "TimeData Scaling Unit");
  EXPECT_EQ(unit->ValueIndex(), 1);
  ClearWindow();

  SetSlot(item, QStringLiteral("TimeData Scaling Factor"), QStringLiteral("1000"));
  EXPECT_EQ(unit->ValueIndex(), 1);
  EXPECT_EQ(data->ScalingFactor(), 1000);
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataScalingChanged));

  SetSlot(item, QStringLiteral("TimeData Scaling Unit"), QStringLiteral("2"));
  EXPECT_EQ(Slot(item, "TimeData Scaling Factor")->VFloat(), 1000000);
  EXPECT_EQ(data->ScalingFactor(), 1000000);

  // A factor no unit has selects the first unit and stays as typed.
  SetSlot(item, QStringLiteral("TimeData Scaling Factor"), QStringLiteral("250"));
  // Selecting the first unit here must not send its own factor 1 back into the factor slot, or the
  // typed 250 would be lost.
  EXPECT_EQ(unit->ValueIndex(), 0);
  EXPECT_EQ(Slot(item, "TimeData Scaling Factor")->VFloat(), 250);
  EXPECT_EQ(data->ScalingFactor(), 250);
  EXPECT_EQ(data->ScalingIndexByFactor(1000), 1);
  EXPECT_EQ(data->ScalingRecordByFactor(3), nullptr);

  // Zero is not a valid factor and is not taken over.
  SetSlot(item, QStringLiteral("TimeData Scaling Factor"), QStringLiteral("0"));
  EXPECT_FALSE(Slot(item, "TimeData Scaling Factor")->Valid());
  EXPECT_EQ(data->ScalingFactor(), 250);
  // This slot triggers a rebuild, which must also pass over the invalid 0 and leave the last valid
  // factor, 250, in force.
  SetSlot(item, QStringLiteral("TimeData Absolute Price"), QStringLiteral("1"));
  EXPECT_EQ(data->ScalingFactor(), 250) << "nor by a rebuild";
}

TEST_F(TTimeDataAgentTest, ActiveFrequencyAndCSATypeSetTheViews) {
  TItemAgent* item = MakeItem();
  TItemTimeData* data = item->Data();
  ClearWindow();
  SetSlot(item, QStringLiteral("TimeData Active Frequency"), QStringLiteral("3"));
  EXPECT_EQ(data->ActiveFrequency(), FrequencyMonth);
  // The table keeps the years next to the active frequency, hence "0,3". The chart shows one
  // frequency and gets just "3".
  EXPECT_EQ(Slot(item, "TimeData Table Frequencies")->Value(), QStringLiteral("0,3"));
  EXPECT_EQ(Slot(item, "TimeData Chart Frequency")->Value(), QStringLiteral("3"));
  EXPECT_TRUE(WindowMessages().contains(msgSeriesTableRebuild));
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataViewChanged));

  SetSlot(item, QStringLiteral("TimeData Active CSA Type"), QStringLiteral("2"));
  EXPECT_EQ(data->ActiveCSAType(), CSATypeCalendar);
  EXPECT_EQ(Slot(item, "TimeData Table CSA Types")->Value(), QStringLiteral("2"));
  // With -1 the active type decides, which is calendar at this point. A type given explicitly wins
  // over the active one.
  EXPECT_EQ(data->ActiveCSABundle(-1), Package(item)->BundleCA());
  EXPECT_EQ(data->ActiveCSABundle(CSATypeSeasonal), Package(item)->BundleSA());
}

TEST_F(TTimeDataAgentTest, WithoutProjectsThereIsNoActivePackage) {
  TItemAgent* item = MakeItem();
  TItemTimeData* data = item->Data();
  // The item was made while the manager existed and still has its package. The active package is
  // looked up through the manager, so without one there is none, and the calls that depend on it
  // return null.
  Services().ProjectManager = nullptr;
  EXPECT_EQ(data->ActivePackage(), nullptr);
  EXPECT_TRUE(data->Inactive());
  EXPECT_EQ(data->ActiveCSABundle(-1), nullptr);
  EXPECT_EQ(data->FetchSeriesByKey(QStringLiteral("VAQU"), QString()), nullptr);

  // A manager whose projects are all closed.
  Services().ProjectManager = Projects;
  Projects->Projects.clear();
  Projects->ActiveIndex = -1;
  // Emptying the manager's list does not touch the item's packages; the package goes away only
  // when the close message arrives.
  Send(item, msgCloseProject, 0);
  EXPECT_EQ(data->Packages()->PackageCount(), 0);
  EXPECT_EQ(data->ActivePackage(), nullptr);
  EXPECT_TRUE(data->Inactive());
  // Messages about projects that do not exist change nothing.
  Send(item, msgOpenProject);
  Send(item, msgClearProject);
  Send(item, msgCloseProject, 0);
  EXPECT_EQ(data->Packages()->PackageCount(), 0);
}

// A stamp joins the codes of CSA type, time span, frequency, series type and display type. A part
// that cannot be resolved is dropped together with its comma: 42 is no display type, which leaves
// "[F,EXA,Y,PRC]", and a null span gives "[U,M,VOL,RAT]".
TEST_F(TTimeDataAgentTest, OperationStampAndProcessText) {
  TItemAgent* item = MakeItem();
  const TItemTimeData* data = item->Data();
  EXPECT_EQ(data->OperationStamp(CSATypeSeasonal, TimeAgent->TotalSpan(), FrequencyQuarter,
                                 SeriesTypeNominal, DisplayTypeAbs),
            QStringLiteral("[S,TOT,Q,NOM,ABS]"));
  EXPECT_EQ(data->OperationStamp(CSATypeFull, TimeAgent->ExAnteSpan(), FrequencyYear,
                                 SeriesTypePrice, 42),
            QStringLiteral("[F,EXA,Y,PRC]"));
  EXPECT_EQ(data->OperationStamp(CSATypeUnadjusted, nullptr, FrequencyMonth, SeriesTypeVolume,
                                 DisplayTypeRate),
            QStringLiteral("[U,M,VOL,RAT]"));
  EXPECT_EQ(TTimeData::ProcessText(nullptr), QStringLiteral("No Time Span"));
  EXPECT_EQ(TTimeData::ProcessText(TimeAgent->TotalSpan()),
            QStringLiteral("Time Span: Total (1991-01-01:2027-12-31)"));
  EXPECT_EQ(data->ActiveTimeSpan(), nullptr) << "no defaults tool: no span chosen";
  SetSlot(item, QStringLiteral("TimeData Active Time Span"), QStringLiteral("2"));
  EXPECT_EQ(data->ActiveTimeSpan(), TimeAgent->ExAnteSpan());
}

TEST_F(TTimeDataAgentTest, RebaseFailuresAreReported) {
  // Set before the item is made, because the package tries to follow the project's base year on
  // creation. The axis starts in 1991, so 1980 cannot be used and the package keeps 2000.
  Project->BaseYear = 1980;
  TItemAgent* item = MakeItem();
  bool reportedByTimeAgent = false;
  // Other infos may have been collected during setup, so the search goes by sender and opening
  // words and not by position.
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i);
        info->Sender() == TimeAgent &&
        info->FreeText().startsWith(QStringLiteral("New base year is not fully")))
      reportedByTimeAgent = true;
  EXPECT_TRUE(reportedByTimeAgent) << InfoTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Package(item)->BaseYear(), 2000);

  // The item asks its time data to follow its project's new base year.
  InfoCenter().ClearInfos(nullptr, -1);
  TAgentMessage message;
  message.Sender = Project;
  // On this path the item is the sender of the info, and the time agent's explanation is passed
  // along as the first argument. During creation the time agent reported it directly.
  item->Data()->Response_ProjectBaseYearChanged(message);
  ASSERT_EQ(InfoCenter().Count(), 1);
  EXPECT_EQ(InfoCenter().Infos(0)->FreeText(), QStringLiteral("Unable to rebase time series."));
  EXPECT_TRUE(InfoCenter().Infos(0)->Argument1().startsWith(QStringLiteral("New base year")));
  EXPECT_EQ(InfoCenter().Infos(0)->Sender(), item);

  Project->BaseYear = 2010;
  ClearWindow();
  item->Data()->Response_ProjectBaseYearChanged(message);
  EXPECT_EQ(Package(item)->BaseYear(), 2010);
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataValuesChanged));

  Project->CSAMethod = 4;
  Project->PAMethod = 1;
  item->Data()->Response_ProjectCSAMethodChanged(message);
  item->Data()->Response_ProjectPAMethodChanged(message);
  EXPECT_EQ(Package(item)->CSAMethod(), 4);
  EXPECT_EQ(Package(item)->PAMethod(), 1);

  // From anyone but a project nothing happens.
  message.Sender = TimeAgent;
  // 2011 lies on the axis and would be accepted like 2010 before it, so only the sender can be
  // what stops the change.
  Project->BaseYear = 2011;
  item->Data()->Response_ProjectBaseYearChanged(message);
  EXPECT_EQ(Package(item)->BaseYear(), 2010);
}

// The calculus slot for absolute values is enabled only when those absolute values are switched on
// and an additive calculus is chosen. Volume loses the first condition in the steps below, and
// price starts without it.
TEST_F(TTimeDataAgentTest, SlotAnswers) {
  TItemAgent* item = MakeItem();
  TSlot* absVolume = Slot(item, "TimeData Abs Volume CSA Calculus");
  TSlot* absPrice = Slot(item, "TimeData Abs Price CSA Calculus");
  EXPECT_FALSE(absVolume->Enabled());
  SetSlot(item, QStringLiteral("TimeData Volume CA Calculus"), QStringLiteral("1"));
  EXPECT_TRUE(absVolume->Enabled());
  SetSlot(item, QStringLiteral("TimeData Absolute Volume"), QStringLiteral("0"));
  EXPECT_FALSE(absVolume->Enabled());
  SetSlot(item, QStringLiteral("TimeData Price SA Calculus"), QStringLiteral("1"));
  // Price has the additive calculus now, but its absolute values are still off by default, so the
  // slot stays disabled until the next setting.
  EXPECT_FALSE(absPrice->Enabled());
  SetSlot(item, QStringLiteral("TimeData Absolute Price"), QStringLiteral("1"));
  EXPECT_TRUE(absPrice->Enabled());
  EXPECT_FALSE(Slot(item, "TimeData Respond to Cell Editing")->Enabled());
  EXPECT_FALSE(Slot(item, "TimeData Unit")->Editable());
  EXPECT_FALSE(Slot(item, "TimeData Active CSA Type")->Savable());
  EXPECT_TRUE(Slot(item, "TimeData Table Series Types")->Savable());

  EXPECT_EQ(item->SlotValueToText(Slot(item, "TimeData Irregular Periods")),
            QStringLiteral("Empty"));

  // Series-type and display-type choices only offer what the active package holds.
  TRecordList* seriesTypes = Stores.LocalStore(QStringLiteral("SeriesType"))->Records();
  TRecordList* displayTypes = Stores.LocalStore(QStringLiteral("DisplayType"))->Records();
  TSlot* chartSeriesType = Slot(item, "TimeData Chart Series Type");
  TSlot* tableDisplayTypes = Slot(item, "TimeData Table Display Types");
  EXPECT_TRUE(item->IsValidSlotRecord(chartSeriesType, seriesTypes->GetByID(QStringLiteral("3"))));
  EXPECT_TRUE(
      item->IsValidSlotRecord(tableDisplayTypes, displayTypes->GetByID(QStringLiteral("9"))));
  EXPECT_FALSE(
      item->IsValidSlotRecord(tableDisplayTypes, displayTypes->GetByID(QStringLiteral("7"))));
  // Type 3 defaults to volume and keeps no price series, so record 3 is no longer offered after
  // the rebuild and record 2 still is.
  item->TimeDataType = 3;
  item->Data()->RebuildPackages();
  EXPECT_FALSE(item->IsValidSlotRecord(chartSeriesType, seriesTypes->GetByID(QStringLiteral("3"))));
  EXPECT_TRUE(item->IsValidSlotRecord(chartSeriesType, seriesTypes->GetByID(QStringLiteral("2"))));
}

TEST_F(TTimeDataAgentTest, CalcHookAndBundlesOfOtherAgents) {
  // Made first and never shown, so the window that WindowMessages reads belongs to the other item.
  TItemAgent* other = Make<TItemAgent>({.IntraClassID = QStringLiteral("8")});
  TItemAgent* item = MakeItem();
  TItemTimeData* data = item->Data();
  QList<TSeriesPackage*> calculated;
  data->SetOnCalcPackage([&calculated](TSeriesPackage* APackage) { calculated << APackage; });
  ClearWindow();
  data->CalcActivePackage();
  EXPECT_EQ(calculated, QList<TSeriesPackage*>{Package(item)});
  EXPECT_TRUE(WindowMessages().contains(msgTimeDataValuesChanged));

  // A rebuild runs the hook on every package but tells the window once.
  calculated.clear();
  ClearWindow();
  // Build keeps the packages of an unchanged item, so the type is changed to force a real rebuild.
  item->TimeDataType = 3;
  data->Build();
  EXPECT_EQ(calculated.size(), 1);
  // The whole list is compared. Unlike CalcActivePackage above, the calculation inside a rebuild
  // must not add its own message about changed values.
  EXPECT_EQ(WindowMessages(), QList<qint32>{msgTimeDataRebuilt});

  // The bundle passed in only says which adjustment is meant; the result is the matching bundle in
  // the other agent's package. A null agent, or one like the time agent, gives null.
  EXPECT_EQ(TTimeData::ExternalCSABundle(other, Package(item)->BundleSA()),
            Package(other)->BundleSA());
  EXPECT_EQ(TTimeData::ExternalCSABundle(nullptr, Package(item)->BundleSA()), nullptr);
  EXPECT_EQ(TTimeData::ExternalCSABundle(TimeAgent, Package(item)->BundleSA()), nullptr);
}

TEST_F(TTimeDataAgentTest, PrismPackagesHoldSharesOfTheComponents) {
  TItemAgent* component = MakeItem(QStringLiteral("12"));
  auto* prism = Make<TPrismAgent>({.IntraClassName = QStringLiteral("Prism")});
  EXPECT_EQ(Slot(prism, "TimeData Table Series Types")->Value(), QStringLiteral("1,2"));
  EXPECT_EQ(Slot(prism, "TimeData Table Display Types")->Value(), QStringLiteral("7,8"));
  const TSeriesPackage* package = prism->Data()->Packages()->Packages(0);
  ASSERT_NE(package, nullptr);
  // Before any component is added, the share series exists under an empty component ID, and
  // nothing is found for 12.
  EXPECT_NE(package->FetchSeries(0, SeriesTypeNominal, DisplayTypeShare, FrequencyYear, QString()),
            nullptr);
  EXPECT_EQ(package->FetchSeries(0, SeriesTypeNominal, DisplayTypeShare, FrequencyYear,
                                 QStringLiteral("12")),
            nullptr);

  prism->SubAgents()->AddAgent(component);
  // Adding a sub-agent is followed by an explicit Build, which creates the component's series. The
  // package is fetched again afterwards because the rebuild may have replaced it.
  prism->Data()->Build();
  package = prism->Data()->Packages()->Packages(0);
  const TSeries* share = package->FetchSeries(0, SeriesTypeNominal, DisplayTypeShare,
                                              FrequencyQuarter, QStringLiteral("12"));
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->ItemID(), QStringLiteral("7"));
  EXPECT_NE(package->FetchSeries(0, SeriesTypeVolume, DisplayTypeGrowthShare, FrequencyQuarter,
                                 QStringLiteral("12")),
            nullptr);
  EXPECT_EQ(
      package->FetchSeries(0, SeriesTypeVolume, DisplayTypeShare, FrequencyQuarter, QString()),
      nullptr);
}

} // namespace
