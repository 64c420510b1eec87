// The defaults tool: view entries, the named views' slots, the navigator's radio buttons and the
// series that follow them, and what new agents, records and series locators start with.
#include "ToolFixture.h"

#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/vqn_Classes.h"
#include "shell/vqn_GUIFormDefaultTool.h"

#include <QAction>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An agent of a class below a named family (the data item, the equation link) with time data.
class TFamilyProbe : public TProbeAgent, public ITimeDataItem {
public:
  // AClass is kept as a plain pointer and handed back by AgentClass(), so one C++ type can stand
  // for classes below different families.
  TFamilyProbe(const TAgentCreateArgs& AArgs, const TAgentClass* AClass)
      : TProbeAgent(AArgs), FClass(AClass) {}
  const TAgentClass* AgentClass() const override { return FClass; }
  int GetTimeDataType() const override { return TimeDataType; }
  int GetStockFlowType() const override { return 2; }
  // Null when the time data is not a TTimeData. The tests that call it use the result unchecked,
  // which holds because CreateTimeData() makes a TItemTimeData here.
  TTimeData* Data() const { return dynamic_cast<TTimeData*>(TimeData()); }

  // Read once by the member initializer below while a probe is being built, so a test must set it
  // before it makes the probe. It is static and outlives a test, which is why the fixture's
  // SetUp() puts it back to 1.
  static inline int NextTimeDataType = 1;
  // A copy taken at construction: a later change of NextTimeDataType leaves existing probes as
  // they were.
  int TimeDataType{NextTimeDataType};

protected:
  std::unique_ptr<IAgentTimeData> CreateTimeData() override {
    return std::make_unique<TItemTimeData>(this);
  }
  // The base call comes first because the lines after it add to FSlots. FTimeData must exist by
  // then too, since the result of the cast is used without a check.
  void CreateSlots() override {
    TProbeAgent::CreateSlots();
    FSlots->AddSlotBoolean(Q("TimeData Enabled"), Q("Time Series"), true, true);
    dynamic_cast<TTimeData*>(FTimeData.get())->CreateSlots();
    // "-" marks a slot that no default has reached. The tests compare against it to tell an agent
    // that was configured from one that was passed over.
    for (const char* name : {"Equation Type", "Equation Scope", "Equation Total Funtion Type"})
      FSlots->AddSlotText(QLatin1String(name), QString(), Q("-"), true);
  }

private:
  const TAgentClass* FClass;
};

// The class of a family probe: "TProbe" + family, below "T" + family.
const TAgentClass* FamilyClass(const char* AFamily) {
  // The creating lambda keeps its own copy of this string, so it does not depend on how long the
  // caller's AFamily pointer stays valid.
  const QString family = QLatin1String(AFamily);
  // For "DataItem" this registers "TProbeDataItem" below "TDataItem". It runs again for each probe
  // made, also for a family that was registered before.
  return AgentClasses().Register(Q("TProbe") + family, QLatin1Char('T') + family,
                                 [family](const TAgentCreateArgs& AArgs) -> TAgent* {
                                   // The class is looked up by name when an agent is made, because
                                   // the pointer that Register() returns does not exist yet while
                                   // the lambda is being written.
                                   return new TFamilyProbe(
                                       AArgs, AgentClasses().Find(Q("TProbe") + family));
                                 });
}

// Holds the tables and records that the defaults tool refers to. The IDs chosen here come back as
// expected values in the tests, so a change to a record usually means a change to an expectation
// further down.
class DefaultToolTest : public TToolFixture {
protected:
  // Tables and stores are filled before MakeDefaultTool(), so the tool finds its records from the
  // moment it is made.
  void SetUp() override {
    TToolFixture::SetUp();
    TFamilyProbe::NextTimeDataType = 1;
    AddTable("Unit", {{"0", "Euro"}, {"1", "Dollar"}});
    AddTable("FunctionType", {{"1", "Sum"}, {"2", "Product"}, {"3", "Ratio"}});
    TFakeRecordStore* activities = AddStore("Activity");
    activities->DefineFields({"ID", "Name", "DefCode", "ActivityTypeID", "StockFlowTypeID",
                              "MeasuringID", "UnitTypeID"});
    // The order fixes the record IDs: counting starts at 10, so "CustomFlowValue" gets 10,
    // "CustomPrice" 14 and "CustomNonMonetaryStockRatio" 18. A new code belongs at the end, or the
    // activity "10" expected for new definitions changes its meaning.
    const char* const codes[] = {"CustomFlowValue",
                                 "CustomStockValue",
                                 "CustomFlowQuantity",
                                 "CustomStockQuantity",
                                 "CustomPrice",
                                 "CustomMonetaryFlowRatio",
                                 "CustomMonetaryStockRatio",
                                 "CustomNonMonetaryFlowRatio",
                                 "CustomNonMonetaryStockRatio"};
    int id = 10;
    for (const char* code : codes) {
      // The array has to be a named local: constData() points into it and must stay valid until
      // AddRecord() has returned.
      const QByteArray number = QByteArray::number(id++);
      // The code serves as both Name and DefCode. The four classification values are the same for
      // each activity: type 2, stock/flow 1, measuring 3, unit type 4. Type and unit type are
      // checked again after an activity is chosen.
      activities->AddRecord({number.constData(), code, code, "2", "1", "3", "4"});
    }
    TFakeRecordStore* resources = AddStore("Resource");
    resources->DefineFields({"ID", "Name", "FrequencyID"});
    // The frequency 2 of resource 7 is what a new series locator is expected to take over.
    resources->AddRecord({"7", "Bundesbank", "2"});
    MakeDefaultTool();
  }
  // Looks the slot up in the current Defaults on each call, so it also works after a test has made
  // the tool a second time. Slot pointers kept from before that would belong to the earlier tool.
  TSlot* Slot(const char* AName) const {
    return Defaults->Slots()->GetSlotByName(QLatin1String(AName));
  }
  // The class is registered first, then its factory makes the probe with Container as owner. The
  // test does not delete the result.
  TFamilyProbe* MakeFamilyProbe(const char* AFamily) {
    return dynamic_cast<TFamilyProbe*>(
        FamilyClass(AFamily)->CreateAgent({.Owner = Container.get()}));
  }
};

TEST(ViewListTest, EntriesReadTheirNameAndParts) {
  // The position in this list matters: an entry without a name is called "View " plus its index,
  // so the two nameless cases at positions 2 and 3 read "View 2" and "View 3".
  TViewList views;
  const struct {
    const char* Entry;
    const char* Name;
    const char* Series;
    const char* Display;
    const char* Frequency;
  } cases[] = {
      {"Levels [S:1,2;D:0;F:0,2]", "Levels", "1,2", "0", "0,2"},
      {"Plain", "Plain", "", "", ""},
      {" [S:1;D:;F:3]", "View 2", "1", "", "3"},
      {"", "View 3", "", "", ""},
      {"Rates [S:1;D:2]", "Rates", "1", "2", ""},
      {"Open [S:3", "Open", "3", "", ""},
      // A name may hold brackets and the keys: the parts start at the last " [S:".
      {"Prices [real] [S:3;D:1;F:2]", "Prices [real]", "3", "1", "2"},
      {"ABS: D: x [S:1;D:2;F:0]", "ABS: D: x", "1", "2", "0"},
  };
  for (const auto& c : cases)
    views.Add(QLatin1String(c.Entry));
  // The entries are read back after the whole list has been filled, so the fallback names are
  // checked against final positions. A missing part, an empty part and a missing closing bracket
  // each have a case: "Open [S:3" still gives series "3".
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Entry);
    EXPECT_EQ(views.Name(i), QLatin1String(c.Name));
    EXPECT_EQ(views.SeriesType(i), QLatin1String(c.Series));
    EXPECT_EQ(views.DisplayType(i), QLatin1String(c.Display));
    EXPECT_EQ(views.Frequency(i), QLatin1String(c.Frequency));
  }
  // Outside the list: an empty entry.
  EXPECT_EQ(views.Name(20), Q("View 20"));
  EXPECT_EQ(views.SeriesType(-1), QString());

  // An empty name is replaced while composing, using the index passed in: "" with 4 gives "View
  // 4". The fallback thus becomes part of the stored text and no longer changes with the entry's
  // position.
  const struct {
    const char* Name;
    int Index;
    const char* Entry;
  } composed[] = {{"Levels", 0, "Levels [S:1,2;D:0;F:0,2]"}, {"", 4, "View 4 [S:1,2;D:0;F:0,2]"}};
  for (const auto& c : composed) {
    SCOPED_TRACE(c.Entry);
    const QString entry =
        TViewList::ComposeViewEntry(QLatin1String(c.Name), c.Index, Q("1,2"), Q("0"), Q("0,2"));
    EXPECT_EQ(entry, QLatin1String(c.Entry));
    // Round trip: what was composed must be split into the same parts. The commas inside "1,2" and
    // "0,2" must survive, as only the semicolons separate parts.
    TViewList one;
    one.Add(entry);
    EXPECT_EQ(one.SeriesType(0), Q("1,2"));
    EXPECT_EQ(one.Frequency(0), Q("0,2"));
  }
  QAction action;
  // The tag is the index of the entry, so 1 selects "Plain" and its name becomes the action's
  // text.
  SetActionTag(&action, 1);
  views.ConfigureAction(&action);
  EXPECT_EQ(action.text(), Q("Plain"));
}

TEST_F(DefaultToolTest, NamedViewsAreEditedThroughTheirSlotsAndKept) {
  EXPECT_EQ(Defaults->Name(), Q("Defaults"));
  EXPECT_EQ(Defaults->DefaultPosition(), 5);
  // The window's "Add View" on a view slot, then the view's parts.
  ASSERT_TRUE(Defaults->AddView(Slot("Table View")));
  // "Theme" is not a view slot, so the call reports false instead of adding an entry.
  EXPECT_FALSE(Defaults->AddView(Slot("Theme")));
  // A fresh view consists of its fallback name alone. The bracketed parts appear once one of the
  // part slots has been edited.
  EXPECT_EQ(Slot("Table View")->Value(), Q("View 0"));
  EXPECT_EQ(Slot("Table View Name")->Value(), Q("View 0"));
  Slot("Table View Name")->SetValue(Q("Levels"));
  Slot("Table View Series Type")->SetValue(Q("1,2"));
  Slot("Table View Frequency")->SetValue(Q("0"));
  // Each edit of a part slot rewrites the chosen entry. The display type was never set, so its key
  // stays with nothing after it: "D:;".
  EXPECT_EQ(Defaults->TableViews()->Strings(0), Q("Levels [S:1,2;D:;F:0]"));
  EXPECT_EQ(Slot("Table View")->Value(), Q("Levels [S:1,2;D:;F:0]"));
  // What series tables offer.
  EXPECT_EQ(Defaults->TableViewCount(), 1);
  EXPECT_EQ(Defaults->TableViewName(0), Q("Levels"));
  EXPECT_EQ(Defaults->TableViewSeriesTypes(0), Q("1,2"));
  // Tables and charts keep separate lists: the view added for tables does not count here.
  EXPECT_EQ(Defaults->ChartViewCount(), 0);

  // The new view becomes the chosen one, so the edits that follow go to index 1 and leave "Levels"
  // at index 0 untouched.
  Defaults->AddView(Slot("Table View"));
  Slot("Table View Name")->SetValue(Q("Rates"));
  Slot("Table View Display Type")->SetValue(Q("2"));
  // Choosing a view fills its slots.
  Slot("Table View")->SetValueIndex(0);
  EXPECT_EQ(Slot("Table View Name")->Value(), Q("Levels"));
  // "Levels" has no display type. The "2" just entered for "Rates" must be cleared from the slot,
  // or the next edit would write it into the wrong view.
  EXPECT_EQ(Slot("Table View Display Type")->Value(), QString());

  // Saved and read by the next session.
  Outside->Send(msgSaveAgent, Defaults);
  ASSERT_TRUE(QFileInfo::exists(Defaults->IniFile()));
  // Assigning the new container destroys the old one. The message center therefore gets the new
  // pointer before the tool is made again, and Defaults is used again only after
  // MakeDefaultTool().
  Container = std::make_unique<TAgentContainer>();
  MessageCenter().SetDirectory(Container.get());
  MakeDefaultTool();
  // A fatal check, because the lines below read index 1.
  ASSERT_EQ(Defaults->TableViewCount(), 2);
  EXPECT_EQ(Defaults->TableViewName(1), Q("Rates"));
  EXPECT_EQ(Defaults->TableViewDisplayTypes(1), Q("2"));

  // "Delete View" removes the chosen one.
  Slot("Table View")->SetValueIndex(1);
  ASSERT_TRUE(Defaults->DeleteView(Slot("Table View")));
  ASSERT_EQ(Defaults->TableViewCount(), 1);
  EXPECT_EQ(Defaults->TableViewName(0), Q("Levels"));
  // With the last of two entries gone, the choice moves to the one that is left, index 0.
  EXPECT_EQ(Slot("Table View")->ValueIndex(), 0);
}

TEST_F(DefaultToolTest, RadioButtonsSetTheActiveDefaultsAndTheSeriesFollow) {
  MakeAgent<TTimeAgent>({.Owner = Container.get(), .IntraClassIndex = 0});
  TFamilyProbe* item = MakeFamilyProbe("DataItem");
  QStringList log;
  // The probe logs a received message as its name, "<" and the message number. The counts below
  // look for exactly that text.
  item->Log = &log;
  // The navigator bar as the start-up hands it over: tag = record ID.
  QWidget bar;
  // The position of a group in this array is the index that checkedTag() and buttons.at() take: 0
  // for CSA type, 1 for frequency, 2 for time span. The tags are deliberately not in button order
  // in the first and last group, so a mix-up of position and tag shows.
  const struct {
    TDefaultTool::TActiveGroup Group;
    std::initializer_list<int> Tags;
  } groups[] = {{TDefaultTool::TActiveGroup::CSAType, {0, 3, 1, 2}},
                {TDefaultTool::TActiveGroup::Frequency, {0, 1, 2, 3}},
                {TDefaultTool::TActiveGroup::TimeSpan, {1, 2, 0}}};
  QList<QList<QRadioButton*>> buttons;
  for (const auto& group : groups) {
    // Each group needs a parent of its own: Qt makes radio buttons exclusive among siblings, so
    // with one common parent a click in one group would uncheck the others.
    auto* box = new QWidget(&bar);
    buttons << QList<QRadioButton*>();
    for (const int tag : group.Tags) {
      auto* button = new QRadioButton(QString::number(tag), box);
      SetComponentTag(button, tag);
      // The groups are filled before Finalize(), after which the buttons are expected to show the
      // start values.
      Defaults->GUIComponents(group.Group)->Add(button);
      buttons.last() << button;
    }
  }
  bar.show();
  Defaults->Finalize();
  // Not saved: every start shows CSA type 0, frequency 2 and time span 2.
  const auto checkedTag = [&buttons](int AGroup) {
    for (QRadioButton* button : buttons.at(AGroup))
      if (button->isChecked()) return ComponentTag(button);
    // -1 is not among the tags, so a group with nothing checked fails the comparison.
    return -1;
  };
  EXPECT_EQ(checkedTag(0), 0);
  EXPECT_EQ(checkedTag(1), 2);
  EXPECT_EQ(checkedTag(2), 2);
  EXPECT_FALSE(Slot("TimeData Active Frequency")->Savable());

  // A click on "Month": the default changes once for every agent, and the item's views follow.
  log.clear();
  // Group 1 lists its tags as 0, 1, 2, 3, so here position 3 is also tag 3. Press and release are
  // both sent because a button counts as clicked on the release.
  QTest::mousePress(buttons.at(1).at(3), Qt::LeftButton);
  QTest::mouseRelease(buttons.at(1).at(3), Qt::LeftButton);
  EXPECT_EQ(Slot("TimeData Active Frequency")->VIDInt(), 3);
  EXPECT_EQ(checkedTag(1), 3);
  // Exactly one announcement: the click changes both a button and a slot, and the two must not
  // each send the message.
  EXPECT_EQ(log.count(item->Name() + Q("<") + QString::number(msgApplyDefaultSetting)), 1);
  EXPECT_EQ(item->Slots()->GetSlotByName(Q("TimeData Active Frequency"))->VIDInt(), 3);
  EXPECT_EQ(item->Data()->ActiveFrequency(), 3);
  // The table's frequencies are now 0 and the newly active 3.
  EXPECT_EQ(item->Slots()->GetSlotByName(Q("TimeData Table Frequencies"))->Value(), Q("0,3"));

  // A change by other means checks the button and is announced too.
  log.clear();
  // In this group tag 2 sits at position 3 (0, 3, 1, 2). The check passes only if the button is
  // found by its tag.
  Slot("TimeData Active CSA Type")->SetVIDInt(2);
  EXPECT_EQ(checkedTag(0), 2);
  EXPECT_EQ(item->Data()->ActiveCSAType(), 2);
  EXPECT_EQ(log.count(item->Name() + Q("<") + QString::number(msgApplyDefaultSetting)), 1);

  // Macros may set the active defaults; restoring a value announces it again.
  EXPECT_TRUE(Defaults->IsMacroEnabledMessage(msgSetActiveTimeSpan));
  // The slot is named in the message text. Time span stood at 2 after the start, so the 0 expected
  // in the slot, the button and the item shows that the restored value went the whole way.
  Outside->Send(msgRestoreSlotValue, Defaults, 0, 0, nullptr, Q("TimeData Active Time Span"));
  EXPECT_EQ(Slot("TimeData Active Time Span")->VIDInt(), 0);
  EXPECT_EQ(checkedTag(2), 0);
  EXPECT_EQ(item->Slots()->GetSlotByName(Q("TimeData Active Time Span"))->VIDInt(), 0);
}

TEST_F(DefaultToolTest, NewItemsLinksAndRecordsStartFromTheDefaults) {
  Slot("TimeData Absolute Price")->SetVBoolean(true);
  // Unit and factor follow each other. Choosing index 2 sets the factor to 1000000; entering 1000
  // as the factor moves the unit back to index 1.
  Slot("TimeData Scaling Unit")->SetValueIndex(2);
  EXPECT_EQ(Slot("TimeData Scaling Factor")->VFloat(), 1000000);
  Slot("TimeData Scaling Factor")->SetVFloat(1000);
  EXPECT_EQ(Slot("TimeData Scaling Unit")->ValueIndex(), 1);
  Slot("Equation Scope")->SetVIDInt(2);
  TFamilyProbe* item = MakeFamilyProbe("DataItem");
  TFamilyProbe* link = MakeFamilyProbe("EquationLink");
  // Belongs to neither family that has defaults here. It is configured like the others and must
  // keep its "-".
  TFamilyProbe* other = MakeFamilyProbe("ReportAgent");
  for (TFamilyProbe* agent : {item, link, other})
    Defaults->ConfigureAgent(agent);
  const auto value = [](const TAgent* AAgent, const char* ASlot) {
    return AAgent->Slots()->GetSlotByName(QLatin1String(ASlot))->Value();
  };
  // The probe's own default is "0", as the link shows below, so "1" can only come from the tool.
  // Items take the time data settings and links the equation settings, without crossing over.
  EXPECT_EQ(value(item, "TimeData Absolute Price"), Q("1"));
  EXPECT_EQ(value(item, "TimeData Scaling Factor"), Slot("TimeData Scaling Factor")->Value());
  EXPECT_EQ(value(item, "Equation Scope"), Q("-"));
  EXPECT_EQ(value(link, "Equation Scope"), Q("2"));
  EXPECT_EQ(value(link, "TimeData Absolute Price"), Q("0"));
  EXPECT_EQ(value(other, "Equation Scope"), Q("-"));
  // A null agent is accepted and ignored; the check is that the call returns.
  Defaults->ConfigureAgent(nullptr);

  // Definition records of items and links.
  TFakeRecordStore items(Q("DataItem"), 1);
  items.DefineFields({"ID", "ClassID", "ActivityID", "DeflatorTypeID", "ConceptID", "SideID"});
  // The fields other than the ID start empty, so a value found later was written by
  // ConfigureDefinition().
  TRecord* definition = items.AddRecord({"5", "", "", "", "", ""});
  TFakeRecordStore links(Q("DataLink"), 2);
  links.DefineFields({"ID", "ClassID"});
  TRecord* linkDefinition = links.AddRecord({"6", ""});
  TFakeRecordStore themes(Q("Theme"), 3);
  themes.DefineFields({"ID", "ClassID"});
  TRecord* theme = themes.AddRecord({"8", ""});
  for (TRecord* record : {definition, linkDefinition, theme})
    Defaults->ConfigureDefinition(record);
  EXPECT_EQ(definition->StrValuesByName(Q("ClassID")), Q("1"));
  // 10 is the ID that SetUp() gave "CustomFlowValue", the activity in force before any other has
  // been chosen.
  EXPECT_EQ(definition->StrValuesByName(Q("ActivityID")), Q("10"));
  EXPECT_EQ(definition->StrValuesByName(Q("DeflatorTypeID")), Q("1"));
  EXPECT_EQ(definition->StrValuesByName(Q("SideID")), Q("2"));
  EXPECT_EQ(linkDefinition->StrValuesByName(Q("ClassID")), Q("1"));
  // The record is from a store that is neither for items nor for links, so it stays empty although
  // it has a ClassID field.
  EXPECT_EQ(theme->StrValuesByName(Q("ClassID")), QString());
}

TEST_F(DefaultToolTest, TheKindOfANewItemChoosesItsActivity) {
  // Stock picks between the flow and stock codes for kinds 0, 1 and 3 and has no effect on kind 2.
  // Monetary matters for kind 3 alone: kind 1 with it set still gives "CustomStockQuantity". The
  // rows depend on their order, as the last one, kind 4, expects the code left by the row before
  // it.
  const struct {
    int Kind;
    bool Stock;
    bool Monetary;
    const char* Code;
  } cases[] = {{0, false, false, "CustomFlowValue"},
               {0, true, false, "CustomStockValue"},
               {1, false, false, "CustomFlowQuantity"},
               {1, true, true, "CustomStockQuantity"},
               {2, false, false, "CustomPrice"},
               {2, true, false, "CustomPrice"},
               {3, false, true, "CustomMonetaryFlowRatio"},
               {3, true, true, "CustomMonetaryStockRatio"},
               {3, false, false, "CustomNonMonetaryFlowRatio"},
               {3, true, false, "CustomNonMonetaryStockRatio"},
               {4, false, false, "CustomNonMonetaryStockRatio"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    Defaults->CustomizeActivity(c.Kind, c.Stock, c.Monetary);
    EXPECT_EQ(Slot("ActivityID")->VRecord()->DefCode(), QLatin1String(c.Code));
  }
  // The activity's classification follows, and decides which settings apply.
  EXPECT_EQ(Slot("ActivityTypeID")->Value(), Q("2"));
  // 2 and 4 are the type and unit type stored with the activities in SetUp(); they reach these
  // slots through the chosen record.
  EXPECT_EQ(Slot("UnitTypeID")->Value(), Q("4"));
  // Deflator stands for two slots, the deflator type and the absolute nominal setting, which are
  // enabled together. Type 1 leaves the volume setting, type 2 the price setting and type 3 none
  // of the four.
  const struct {
    int ActivityType;
    bool Deflator;
    bool Volume;
    bool Price;
  } enabled[] = {{0, true, true, true},
                 {1, false, true, false},
                 {2, false, false, true},
                 {3, false, false, false}};
  for (const auto& e : enabled) {
    SCOPED_TRACE(e.ActivityType);
    Slot("ActivityTypeID")->SetVIDInt(e.ActivityType);
    EXPECT_EQ(Slot("DeflatorTypeID")->Enabled(), e.Deflator);
    EXPECT_EQ(Slot("TimeData Absolute Nominal")->Enabled(), e.Deflator);
    EXPECT_EQ(Slot("TimeData Absolute Volume")->Enabled(), e.Volume);
    EXPECT_EQ(Slot("TimeData Absolute Price")->Enabled(), e.Price);
  }
  // Only the sum and the product are total functions.
  TRecordList* functions = Stores.LocalStores.value(Q("FunctionType"))->Records();
  for (const auto& [id, valid] :
       {std::pair{"1", true}, std::pair{"2", true}, std::pair{"3", false}})
    EXPECT_EQ(Defaults->IsValidSlotRecord(Slot("Equation Total Funtion Type"),
                                          functions->GetByID(QLatin1String(id))),
              valid)
        << id;
}

TEST_F(DefaultToolTest, ANewSeriesLocatorStartsFromTheResourceDefaults) {
  // For an item of type 1 the series setting is passed on as it is. Other types decide for
  // themselves: type 4 gives series 3 despite setting 1, and type 2 gives series 1 despite setting
  // 3. Where the display setting is 0 but the item's series is not absolute, display becomes 1 and
  // the factor 0.01. If the setting already asks for 1, the factor stays 1.
  const struct {
    const char* Name;
    int TimeDataType;
    const char* NotAbsolute;
    int SeriesSetting;
    int DisplaySetting;
    int Series;
    int Display;
    double Scaling;
  } cases[] = {
      {"type 1, absolute", 1, nullptr, 2, 0, 2, 0, 1},
      {"type 1, volume as index", 1, "TimeData Absolute Volume", 2, 0, 2, 1, 0.01},
      {"type 1, index asked for", 1, "TimeData Absolute Volume", 2, 1, 2, 1, 1},
      {"price item, its own series", 4, "TimeData Absolute Price", 1, 0, 3, 1, 0.01},
      {"nominal item", 2, nullptr, 3, 0, 1, 0, 1},
  };
  Slot("Resource")->SetValue(Q("7"));
  // Column letters are converted to an index counted from 0, so "C" arrives in the preset as 2.
  // The row is passed on unchanged.
  Slot("Resource Column")->SetValue(Q("C"));
  Slot("Resource Row")->SetVInteger(4);
  Slot("Resource Sheet")->SetValue(Q("Data"));
  TFakeRecordStore locators(Q("SeriesLocator"), 4);
  locators.DefineFields({"ID", "ResourceID", "FrequencyID", "Registry"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Must precede MakeFamilyProbe(), as the probe copies the value while it is constructed.
    TFamilyProbe::NextTimeDataType = c.TimeDataType;
    TFamilyProbe* item = MakeFamilyProbe("DataItem");
    if (c.NotAbsolute)
      item->Slots()->GetSlotByName(QLatin1String(c.NotAbsolute))->SetVBoolean(false);
    Slot("Resource Series Type")->SetVIDInt(c.SeriesSetting);
    Slot("Resource Display Type")->SetVIDInt(c.DisplaySetting);
    TRecord* locator = locators.AddRecord({"1", "", "", ""});
    TSeriesLocatorPreset seen;
    // The callback receives the finished preset and returns the text to store in Registry. The
    // test keeps a copy of the preset in seen and returns a fixed word, so values and storage are
    // checked apart from any real encoding.
    Defaults->ConfigureSeriesLocatorRecord(locator, item,
                                           [&seen](const TSeriesLocatorPreset& APreset) {
                                             seen = APreset;
                                             return Q("encoded");
                                           });
    EXPECT_EQ(locator->StrValuesByName(Q("ResourceID")), Q("7"));
    EXPECT_EQ(locator->StrValuesByName(Q("FrequencyID")), Q("2"));
    EXPECT_EQ(locator->Registry(), Q("encoded"));
    EXPECT_EQ(seen.SeriesType, c.Series);
    EXPECT_EQ(seen.DisplayType, c.Display);
    EXPECT_DOUBLE_EQ(seen.ScalingFactor, c.Scaling);
    EXPECT_EQ(seen.Column, 2);
    EXPECT_EQ(seen.Row, 4);
    EXPECT_EQ(seen.SheetName, Q("Data"));
  }
  // Without the resource record: no resource, frequency 0; without an item nothing is done.
  Slot("Resource")->SetValue(Q("99"));
  // The fields are filled with "x" so that a field left alone differs from one that was cleared.
  TRecord* locator = locators.AddRecord({"2", "x", "x", "x"});
  Defaults->ConfigureSeriesLocatorRecord(locator, nullptr, {});
  EXPECT_EQ(locator->StrValuesByName(Q("ResourceID")), Q("x"));
  Defaults->ConfigureSeriesLocatorRecord(locator, MakeFamilyProbe("DataItem"), {});
  EXPECT_EQ(locator->StrValuesByName(Q("ResourceID")), QString());
  EXPECT_EQ(locator->StrValuesByName(Q("FrequencyID")), Q("0"));
  // No encoder was passed this time, so Registry keeps its "x" while the other two fields are
  // rewritten.
  EXPECT_EQ(locator->Registry(), Q("x"));
}

TEST_F(DefaultToolTest, TheWindowAddsAndDeletesViewsAndAnnouncesASetting) {
  MakeToolManager();
  Defaults->Show(0, false);
  auto* window = qobject_cast<TGUIFormDefaultTool*>(Defaults->GUI());
  // Fatal, because the rest of the test works through this pointer; the cast gives null for any
  // other kind of window.
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->PanelHeadSlotColumn()->text(), Q(" Category"));
  window->SetActiveSlot(window->Slots()->GetSlotByName(Q("Chart View")));
  // The menu items follow the active slot only when this is called, so it comes after
  // SetActiveSlot() and before the visibility is read.
  window->UpdateViewItems();
  EXPECT_TRUE(window->MISlotAddView()->isVisible());
  window->AddView();
  window->AddView();
  // The window's commands act on the active slot, here "Chart View", and the result is read from
  // the tool's own list.
  EXPECT_EQ(Defaults->ChartViewCount(), 2);
  window->SetActiveSlot(window->Slots()->GetSlotByName(Q("Chart View")));
  window->DeleteView();
  EXPECT_EQ(Defaults->ChartViewCount(), 1);
  window->SetActiveSlot(window->Slots()->GetSlotByName(Q("Theme")));
  window->UpdateViewItems();
  EXPECT_FALSE(window->MISlotAddView()->isVisible());
  // Restoring a value is offered for an ordinary slot as well; only adding a view depends on the
  // kind of slot.
  EXPECT_TRUE(window->MISlotRestoreCurrentValue()->isEnabled());
}

} // namespace
