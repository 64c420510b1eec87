/*
 * Runs the series table of a data item against a small hand-made world: one project, two lookup
 * tables and a time agent whose visible span is 2010 to 2012. MakeTable() adds an item with a
 * yearly and a quarterly series, opens its window and builds the table; two tests go further and
 * make their own table or window. Tests then change series, slots or the clipboard, call the table
 * or hand it a message, and compare cell texts, colours, menu states and sent messages. Row
 * numbers follow from the span: row 0 holds the headers, and quarter q of year y stands in row 1 +
 * 4 * (y - 2010) + (q - 1).
 */
#include "AgentWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QMenu>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The one open project; its forecast range starts in the third quarter of 2012.
class TTableProject : public IProjectAgent {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2000; }
  int GetCSAMethod() const override { return 0; }
  int GetPAMethod() const override { return 2; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  // Null until SetUp() has made the span, and null again after TearDown() has dropped it.
  const TTimeSpan* GetExAnteSpan() const override { return ExAnte.get(); }
  bool GetLoaded() const override { return true; }
  std::unique_ptr<TTimeSpan> ExAnte;
};

class TTableProjects : public IProjectManager {
public:
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  // The interface is const but hands out a mutable agent, hence the cast. It is well defined
  // because Project sits in the fixture's non-const Projects member. An index other than 0 gives
  // null.
  IProjectAgent* ProjectAgent(int AIndex) const override {
    return AIndex == 0 ? const_cast<TTableProject*>(&Project) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override { return ProjectAgent(0); }
  TTableProject Project;
};

// A data item as the table sees it: its time data, one package per project, and its resources.
class TTableItem : public TAgent, public ISeriesTableItem {
  PEMLA_AGENT_CLASS
public:
  explicit TTableItem(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  // CreateTimeData() makes a TTimeData, so the cast succeeds once the time data exist. Package()
  // and CreateSlots() use the result unchecked and so must not run before that.
  TTimeData* Data() const { return dynamic_cast<TTimeData*>(TimeData()); }
  // Looks the package up anew on each call. Data()->Build() replaces the packages, so a pointer
  // kept across it would be stale.
  TSeriesPackage* Package() const { return Data()->ActivePackage(); }
  void MessageHandler(TAgentMessage& AMessage) override {
    // Logged before the base class handles the message, so Received lists the IDs in the order in
    // which they arrive, whatever the handling does.
    Received << AMessage.ID;
    TAgent::MessageHandler(AMessage);
  }

  bool IsComboTimeDataType() const override { return Combo; }
  int ResourceBlockCount() const override { return int(Resources.size()); }
  bool ResourceBlock(int ABlockIndex, TSeriesTableResource& ABlock) const override {
    // An index out of range returns false and leaves ABlock as the caller passed it.
    if (ABlockIndex < 0 || ABlockIndex >= int(Resources.size())) return false;
    ABlock = Resources.at(ABlockIndex);
    return true;
  }

  // Read again each time the popup menu is prepared, so a test may switch it after the table is
  // built, as long as it calls PopupMenuPopup() afterwards.
  bool Combo{false};
  // The position in this vector is the block index. The resource submenus keep one entry per block
  // in the same order, and the messages they send carry that index in Option1.
  std::vector<TSeriesTableResource> Resources;
  QList<qint32> Received;

protected:
  std::unique_ptr<IAgentTimeData> CreateTimeData() override {
    return std::make_unique<TTimeData>(this);
  }
  void CreateSlots() override {
    TAgent::CreateSlots();
    Data()->CreateSlots();
  }
};

const TAgentClass* TTableItem::StaticAgentClass() {
  // The static local registers the class once, on the first call; later calls return the same
  // pointer.
  static const TAgentClass* cls = RegisterAgentClass<TTableItem, TAgent>();
  return cls;
}

// A family window with both series views on its design page, as a data item's window has them.
class TSeriesViewsWindow : public TGUIFormAgent {
public:
  using TGUIFormAgent::TGUIFormAgent;
  static QObject* Make(TAgent* AAgent) {
    // Returns null for an agent that is not a TTableItem, so this window is made for the test's
    // items only.
    return dynamic_cast<TTableItem*>(AAgent) ? MakeGUIForm<TSeriesViewsWindow>(AAgent) : nullptr;
  }
  // The series the chart gets on its next compile; while it is null the compile adds nothing.
  TSeries* Charted{nullptr};
  // Grows by one per compile of the chart's series, which lets a test tell whether a message or an
  // edit rebuilt the chart.
  int Compiles{0};

protected:
  TSeriesTable* CreateSeriesTable() override {
    auto* table = TSeriesTable::Make<TItemSeriesTable>(this, PageDesign());
    // Adding the table to the page's layout makes the page its Qt parent, so it is deleted with
    // the window and must not be deleted by the test as well. The same holds for the chart below.
    PageDesign()->layout()->addWidget(table);
    return table;
  }
  TSeriesChart* CreateSeriesChart() override {
    auto* chart = MakeSeriesChart<TItemSeriesChart>(this, nullptr, PageDesign());
    PageDesign()->layout()->addWidget(chart);
    return chart;
  }
  void CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) override {
    Q_UNUSED(AChart)
    ++Compiles;
    if (Charted) AList->AddTaggedSeries(Charted, nullptr);
  }
  // Refuses only "Code", while IsValidSlotFilter() refuses only "Info". With two different names a
  // test can see which hook a list editor asks.
  bool IsValidCheckListFilter(const QString& AFilterName) override {
    return AFilterName != Q("Code");
  }
  bool IsValidSlotFilter(TSlot* ASlot, const QString& AFieldName) override {
    Q_UNUSED(ASlot)
    return AFieldName != Q("Info");
  }
};

class GUITimeDataTablesTest : public TAgentWindowFixture {
protected:
  // The base fixture goes first, then the clock and lookup tables, the time agent with its span,
  // and the project last. Expected row numbers, colours and texts all rest on the values set here.
  void SetUp() override {
    TAgentWindowFixture::SetUp();
    // A fixed clock keeps the results independent of the day on which the tests run.
    FClock.Set(D(2026, 12, 12));
    AddTable("Frequency", {{"0", "Year"}, {"1", "Half-year"}, {"2", "Quarter"}, {"3", "Month"}});
    AddTable("TimeSpan", {{"0", "Total"}, {"1", "Ex Post"}, {"2", "Ex Ante"}});
    TimeAgent = Make<TTimeAgent>({.IntraClassIndex = 0});
    // Two whole years as bounds give 2010-01-01 to 2012-12-31, which is 3 yearly, 12 quarterly or
    // 36 monthly periods.
    Send(TimeAgent, msgSetSlotValue, 0, Q("Visible Start Year"), Q("2010"));
    Send(TimeAgent, msgSetSlotValue, 0, Q("Visible Finish Year"), Q("2012"));
    // Fatal checks: with another span every row number below would be wrong, and a fatal failure
    // in SetUp() keeps the test body from running.
    ASSERT_EQ(TimeAgent->VisibleSpan()->BegDate(), D(2010, 1, 1));
    ASSERT_EQ(TimeAgent->VisibleSpan()->EndDate(), D(2012, 12, 31));
    Projects.Project.ExAnte = std::make_unique<TTimeSpan>(nullptr, 11, Services().TimeAxis);
    Projects.Project.ExAnte->SetSpan(D(2012, 7, 1), D(2027, 12, 31));
    Services().ProjectManager = &Projects;
    // Sets the decimal comma explicitly, so that expected texts such as "400,00" do not depend on
    // the system's locale.
    GUIFormatText().SetDecimalSeparator(QLatin1Char(','));
  }
  void TearDown() override {
    // The table goes before the agents and services it reads. Deleting null does nothing, which a
    // test relies on when its window owns the table and it has set Table to null.
    delete Table;
    Table = nullptr;
    Container.reset();
    Projects.Project.ExAnte.reset();
    // This is a raw pointer to a member of the fixture and would dangle once the fixture is
    // destroyed.
    Services().ProjectManager = nullptr;
    TAgentWindowFixture::TearDown();
  }

  // Makes a lookup table from pairs of ID and name. The name also serves as the code, so {"2",
  // "Quarter"} becomes the record 2, Quarter, Quarter.
  void AddTable(const char* ATable,
                std::initializer_list<std::pair<const char*, const char*>> ARows) {
    auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), 0);
    store->DefineFields({"ID", "Name", "Code"});
    for (const auto& row : ARows)
      store->AddRecord({row.first, row.second, row.second});
    // LocalStores keeps only the raw pointer, while FTables owns the store. The pointer has to be
    // taken before the move, which leaves the local variable empty; the store itself stays at its
    // address, so the pointer remains valid.
    Stores.LocalStores.insert(QLatin1String(ATable), store.get());
    FTables.push_back(std::move(store));
  }
  // Needs Item to be set, as the series goes into its active package. A table that is already
  // built does not show the new series until its next Build() or UpdateBuild().
  TSeries* AddSeries(int AFrequency, int ADisplayType, const char* AName,
                     int ASeriesType = SeriesTypeVolume) {
    TSeriesPackage* package = Item->Package();
    TSeries* series = package->AddSeries(new TSeries(package, Q("7"), QString(), ASeriesType,
                                                     ADisplayType, AFrequency, 2000, 0, 0, 0));
    series->SetName(Q(AName));
    return series;
  }
  // Writes the values into consecutive cells from the first period of AYear on, one per period of
  // the series' own frequency: three values fill three years of a yearly series, but only three
  // quarters of a quarterly one. NaN makes a cell invalid, and cells past the list keep what they
  // had. The table is not told, so its texts can lag behind until it is refreshed.
  static void Fill(TSeries* ASeries, int AYear, std::initializer_list<double> AValues) {
    int t = ASeries->IndexOfDate(EncodeDate(AYear, 1, 1));
    for (double value : AValues) {
      // TSeriesCell works as a handle: setting a value through this local object changes the
      // series.
      TSeriesCell cell = ASeries->Cells(t++);
      if (std::isnan(value))
        cell.Invalidate();
      else
        cell.SetValue(value);
    }
  }
  // The item with a yearly and a quarterly volume level, its window and its table. Both series
  // have one name, as series of one type do.
  void MakeTable() {
    // The item comes first because AddSeries() needs its package. The series are filled before the
    // item is shown, and the window must exist before the table is made, since the table is given
    // it.
    Item = Make<TTableItem>({.IntraClassName = Q("GDP")});
    Yearly = AddSeries(FrequencyYear, DisplayTypeAbs, "volume\rabs.");
    Quarterly = AddSeries(FrequencyQuarter, DisplayTypeAbs, "volume\rabs.");
    Fill(Yearly, 2010, {400, 440, 480.5});
    // The twelve values land in rows 1 to 12. The ninth, 120, is 2012-Q1 in row 9; the gap is
    // 2012-Q2 in row 10; 1234.5 and -7 follow in rows 11 and 12.
    Fill(Quarterly, 2010, {100, 100, 100, 100, 110, 110, 110, 110, 120, std::nan(""), 1234.5, -7});
    Item->Finalize();
    Item->Show(0, false);
    Window = qobject_cast<TGUIFormAgent*>(Item->GUI());
    ASSERT_NE(Window, nullptr);
    // Made without a parent widget and apart from the window, so TearDown() has to delete it. The
    // window does not know this table, hence tests hand it their messages directly.
    Table = TSeriesTable::Make<TItemSeriesTable>(Window, nullptr);
    Table->resize(420, 500);
    Table->Build();
  }
  QString Text(int ARow, int ACol) const { return Table->Model()->CellText(ARow, ACol); }
  // Includes the header at index 0, so index and row agree: mid(1, 4) is the year 2010 and mid(9)
  // is 2012.
  QStringList Column(int ACol) const {
    QStringList texts;
    for (int r = 0; r < Table->Model()->RowCount(); ++r)
      texts << Text(r, ACol);
    return texts;
  }
  QColor Background(int ARow, int ACol) const {
    return Table->Model()->CellStyle(ARow, ACol).Background;
  }

  TTableProjects Projects;
  TTimeAgent* TimeAgent{nullptr};
  TTableItem* Item{nullptr};
  TSeries* Yearly{nullptr};
  TSeries* Quarterly{nullptr};
  // Deleted in TearDown(). A test that puts a window's own table here must set it back to null
  // before that window closes.
  TItemSeriesTable* Table{nullptr};
  std::vector<std::unique_ptr<TFakeRecordStore>> FTables;
};

// Columns: 0 year, 1 quarter, 2 the yearly series, 3 the quarterly series.
constexpr int ColYear = 0;
constexpr int ColQuarter = 1;
constexpr int ColYearly = 2;
constexpr int ColQuarterly = 3;

TEST_F(GUITimeDataTablesTest, LaysOutPeriodColumnsAndMergesLowerFrequencies) {
  MakeTable();
  // Watches the model for the rest of the test, the later rebuild included, and reports breaches
  // of Qt's item model contract as warnings instead of aborting.
  QAbstractItemModelTester tester(Table->Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Warning);
  TGridModel* model = Table->Model();
  ASSERT_FALSE(Table->isHidden());
  // One header row and 3 years of 4 quarters: the highest frequency shown sets the number of rows.
  EXPECT_EQ(model->RowCount(), 13);
  EXPECT_EQ(model->ColCount(), 4);
  EXPECT_EQ(Table->PeriodColCount(), 2);
  EXPECT_EQ(model->FixedRows(), 1);
  EXPECT_EQ(model->FixedCols(), 2);

  // Only the first row of a merged year holds the text; the three rows under it are empty.
  EXPECT_EQ(Column(ColYear), QStringList({Q("Year"), Q("2010"), Q(""), Q(""), Q(""), Q("2011"),
                                          Q(""), Q(""), Q(""), Q("2012"), Q(""), Q(""), Q("")}));
  EXPECT_EQ(Column(ColQuarter),
            QStringList({Q("Quarter"), Q("Q1"), Q("Q2"), Q("Q3"), Q("Q4"), Q("Q1"), Q("Q2"),
                         Q("Q3"), Q("Q4"), Q("Q1"), Q("Q2"), Q("Q3"), Q("Q4")}));
  for (int year = 0; year < 3; ++year) {
    SCOPED_TRACE(year);
    EXPECT_EQ(model->SpanAt(1 + 4 * year, ColYear), QRect(ColYear, 1 + 4 * year, 1, 4));
    // Asks from the second row of the merge and still expects the whole of it. For 2011, row 6
    // gives column 2, row 5, one column wide and four rows high. QRect takes the column as x and
    // the row as y.
    EXPECT_EQ(model->SpanAt(2 + 4 * year, ColYearly), QRect(ColYearly, 1 + 4 * year, 1, 4));
    EXPECT_EQ(model->SpanAt(1 + 4 * year, ColQuarter), QRect(ColQuarter, 1 + 4 * year, 1, 1));
  }
  // Headers name the series and its frequency and carry its hint; values in the screen form, a
  // gap as "NA".
  EXPECT_EQ(Text(0, ColYearly), Q("volume\nabs.\nYear"));
  EXPECT_EQ(Text(0, ColQuarterly), Q("volume\nabs.\nQuarter"));
  EXPECT_EQ(model->CellHint(0, ColYearly), Yearly->Hint());
  EXPECT_EQ(Text(1, ColYearly), Q("400,00"));
  EXPECT_EQ(Text(9, ColYearly), Q("480,50"));
  EXPECT_EQ(Text(9, ColQuarterly), Q("120,00"));
  EXPECT_EQ(Text(10, ColQuarterly), Q("NA"));
  EXPECT_EQ(Text(11, ColQuarterly), Q("1234,50"));
  EXPECT_EQ(Text(12, ColQuarterly), Q("-7,00"));
  // Row 4 is 2010-Q4, the last row of the yearly merge over rows 1 to 4, and it still leads to the
  // yearly cell of 2010.
  EXPECT_EQ(Table->SeriesCellAt(4, ColYearly), Yearly->CellsByDate(D(2010, 1, 1)));
  // Period and header cells, and cells without a series cell, are not edited.
  EXPECT_TRUE(model->IsCellReadOnly(0, ColYearly));
  EXPECT_TRUE(model->IsCellReadOnly(3, ColQuarter));
  EXPECT_FALSE(model->IsCellReadOnly(3, ColQuarterly));

  // Period columns are as wide as "MM" and their widest text; after a rebuild the frozen views
  // keep the widths of the grid, or scrolled cells would show through them.
  Table->Build();
  const QFontMetrics metrics(Table->font());
  EXPECT_GE(Table->columnWidth(ColQuarter), metrics.horizontalAdvance(Q("MMQuarter")));
  EXPECT_EQ(Table->columnWidth(ColYear), Table->columnWidth(ColQuarter));
  EXPECT_GE(Table->columnWidth(ColYearly), metrics.horizontalAdvance(Q("12345678,12")));
  // A view may hide some of the columns; only those it shows have to line up with the grid.
  for (QTableView* view : Table->Views())
    for (int c = 0; c < 4; ++c)
      if (!view->isColumnHidden(c)) EXPECT_EQ(view->columnWidth(c), Table->columnWidth(c)) << c;
}

TEST_F(GUITimeDataTablesTest, ColoursEstimatedPeriodsAndTheActivePeriod) {
  MakeTable();
  const QColor estimated(204, 230, 230);
  const QColor white(255, 255, 255);
  // The forecast range begins in 2012-Q3; the year 2012 ends in it.
  for (int r = 1; r <= 10; ++r)
    EXPECT_EQ(Background(r, ColQuarterly), white) << r;
  // Row 11 is 1 + 4 * 2 + 2, the third quarter of 2012 and so the first one inside the forecast
  // range.
  EXPECT_EQ(Background(11, ColQuarterly), estimated);
  EXPECT_EQ(Background(12, ColQuarterly), estimated);
  EXPECT_EQ(Background(5, ColYearly), white);
  // Row 9 heads the merged year 2012. That year starts before the range, but its last day lies
  // inside it, and that decides the colour.
  EXPECT_EQ(Background(9, ColYearly), estimated);

  // The active date 2011-05-10 marks 2011 in the year column and Q2 in the quarter column.
  Send(TimeAgent, msgSetSlotValue, 0, Q("Active Date"), ALTFormatText().DateToText(D(2011, 5, 10)));
  // 2011-05-10 falls into the quarter that starts on 2011-04-01, which is row 1 + 4 + 1 = 6; its
  // year covers rows 5 to 8.
  ASSERT_EQ(DateToPeriodStartDate(FrequencyQuarter, TimeAgent->ActiveDate()), D(2011, 4, 1));
  TAgentMessage message;
  message.ID = msgActiveDateChanged;
  // Starts the current cell in 2010-Q1, away from the active quarter, so that the move to row 6
  // can be seen.
  Table->SetCurrentCell(1, ColQuarterly);
  Table->Response_ActivePeriodChanged(message);
  const QColor cream(255, 251, 240);
  for (int r = 1; r < 13; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Background(r, ColYear) == cream, r >= 5 && r <= 8);
    EXPECT_EQ(Background(r, ColQuarter) == cream, r == 6);
  }
  // The current cell went to the active quarter.
  EXPECT_EQ(Table->CurrentRow(), 6);
  EXPECT_EQ(Table->CurrentSeriesCell().Date(), D(2011, 4, 1));
}

TEST_F(GUITimeDataTablesTest, ShowsValuesWithTheSeriesScaling) {
  MakeTable();
  TSeries* index = AddSeries(FrequencyQuarter, DisplayTypeIndex, "Index");
  Fill(index, 2010, {1.05, 0.995});
  Table->Build();
  // The new series comes after the two of MakeTable(), thus in the column after ColQuarterly.
  const int col = 4;
  // An index is shown times 100: 1.05 gives "105,00" and 0.995 gives "99,50".
  EXPECT_EQ(Text(1, col), Q("105,00"));
  EXPECT_EQ(Text(2, col), Q("99,50"));
  // Typed and pasted values are read in the same scale.
  Table->SetCurrentCell(3, col);
  Table->PasteTexts({Q("110")});
  // Row 3 is 2010-Q3. The text "110" is divided by the same 100, so the series receives 1.1.
  EXPECT_DOUBLE_EQ(index->Cells(index->IndexOfDate(D(2010, 7, 1))).Value(), 1.1);

  // Levels take the time data's scaling factor.
  Item->Slots()->GetSlotByName(Q("TimeData Scaling Factor"))->SetValue(Q("1000"));
  ASSERT_EQ(Item->Data()->ScalingFactor(), 1000);
  TAgentMessage message;
  message.ID = msgTimeDataScalingChanged;
  Table->Response_TimeDataScalingChanged(message);
  // 1234.5 / 1000 is 1.2345, shown with two decimals as "1,23". The index in the next check keeps
  // its own factor of 100 and does not change.
  EXPECT_EQ(Text(11, ColQuarterly), Q("1,23"));
  EXPECT_EQ(Text(1, col), Q("105,00"));

  // Values computed elsewhere show once the window passes the message on.
  Quarterly->CellsByDate(D(2010, 1, 1)).SetValue(2500);
  Quarterly->CellsByDate(D(2010, 4, 1)).Invalidate();
  message.ID = msgTimeDataValuesChanged;
  Table->Response_TimeDataValuesChanged(message);
  // The factor of 1000 is still in force, so the new 2500 appears as "2,50".
  EXPECT_EQ(Text(1, ColQuarterly), Q("2,50"));
  EXPECT_EQ(Text(2, ColQuarterly), Q("NA"));
}

TEST_F(GUITimeDataTablesTest, EditingACellWritesTheSeriesAndRaisesTheEvent) {
  MakeTable();
  Table->show();
  // One entry per event: the edited cell, its value before the edit, and whether that value was
  // valid.
  QList<std::tuple<TSeriesCell, double, bool>> edits;
  Table->OnSeriesCellEdited = [&](const TSeriesCell& ACell, double AOld, bool AOldValid) {
    edits.append({ACell, AOld, AOldValid});
  };
  // Row 10 is 2012-Q2, the gap in the quarterly series. The edit thus turns an invalid cell into a
  // valid one.
  ASSERT_TRUE(Table->EditCell(10, ColQuarterly));
  auto* editor = qobject_cast<TSeriesCellEditor*>(Table->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClicks(editor, Q("12,5"));
  QTest::keyClick(editor, Qt::Key_Return);
  const TSeriesCell cell = Quarterly->CellsByDate(D(2012, 4, 1));
  EXPECT_DOUBLE_EQ(cell.Value(), 12.5);
  EXPECT_EQ(Text(10, ColQuarterly), Q("12,50"));
  ASSERT_EQ(edits.size(), 1);
  EXPECT_EQ(std::get<0>(edits.first()), cell);
  // The old value itself is not compared, as it means nothing while the old validity is false.
  EXPECT_FALSE(std::get<2>(edits.first())); // it was "NA"
  // Enter moved one row down.
  EXPECT_EQ(Table->CurrentRow(), 11);
  EXPECT_FALSE(Table->IsEditing());

  // In a merged yearly cell Enter goes below the merge.
  ASSERT_TRUE(Table->EditCell(5, ColYearly));
  editor = qobject_cast<TSeriesCellEditor*>(Table->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  // The editor opens with the old value; selecting it lets the typed text replace it.
  editor->selectAll();
  QTest::keyClicks(editor, Q("450"));
  QTest::keyClick(editor, Qt::Key_Enter);
  EXPECT_DOUBLE_EQ(Yearly->CellsByDate(D(2011, 1, 1)).Value(), 450);
  EXPECT_EQ(Table->CurrentRow(), 9);
  ASSERT_EQ(edits.size(), 2);
  EXPECT_DOUBLE_EQ(std::get<1>(edits.last()), 440);
}

TEST_F(GUITimeDataTablesTest, TheAgentWindowHoldsItsSeriesViewsAndPassesThemTheTimeMessages) {
  // Must be registered before Item->Show(), which makes the window. The test does not use
  // MakeTable() because there the table is made apart from the window.
  Factory.RegisterWindow(&TSeriesViewsWindow::Make);
  Item = Make<TTableItem>({.IntraClassName = Q("GDP")});
  // With a quarterly series alone there are the year and quarter columns and then the series in
  // column 2.
  Quarterly = AddSeries(FrequencyQuarter, DisplayTypeAbs, "Quarter");
  Fill(Quarterly, 2010, {100, 101, 102, 103});
  Item->Finalize();
  Item->Show(0, false);
  auto* window = dynamic_cast<TSeriesViewsWindow*>(Item->GUI());
  ASSERT_NE(window, nullptr);
  // Table only borrows the window's table here, so it has to be null again before the window
  // closes.
  Table = qobject_cast<TItemSeriesTable*>(window->SeriesTable());
  TSeriesChart* chart = window->SeriesChart();
  ASSERT_NE(Table, nullptr);
  ASSERT_NE(chart, nullptr);
  // Opening the window built both; row 0 holds the headers.
  EXPECT_EQ(Text(1, 2), Q("100,00"));
  EXPECT_EQ(window->Compiles, 1);

  // Goes straight to the window's handler, so what is seen in the table and the chart is what the
  // window passed on to them.
  const auto send = [window](qint32 AMessageID) {
    TAgentMessage message;
    message.ID = AMessageID;
    window->MessageHandler(message);
  };
  window->Charted = Quarterly;
  Quarterly->CellsByDate(D(2010, 1, 1)).SetValue(200);
  send(msgTimeDataValuesChanged);
  EXPECT_EQ(Text(1, 2), Q("200,00"));
  EXPECT_EQ(window->Compiles, 2);
  EXPECT_EQ(chart->ChartSeries().size(), 1u);
  // Each of these messages must cause exactly one compile: none would leave the chart outdated,
  // and two would mean double work.
  for (qint32 id : {msgTimeDataRebuilt, msgForecastChanged, msgTimeDataScalingChanged,
                    msgTimeSpanChanged, msgTimeDataViewChanged, msgBaselineProjectChanged}) {
    SCOPED_TRACE(id);
    const int before = window->Compiles;
    send(id);
    EXPECT_EQ(window->Compiles, before + 1) << "the chart was rebuilt";
  }
  const int compiles = window->Compiles;
  send(msgSeriesTableRebuild);
  send(msgActiveDateChanged);
  EXPECT_EQ(window->Compiles, compiles) << "table messages leave the chart alone";

  // A cell edit rebuilds the chart only when the value or its validity changed.
  Table->show();
  // Types a value into row 2, 2010-Q2, which holds 101 from the fill above. Entering "101"
  // therefore changes nothing, while "150" does.
  const auto edit = [this](const char* AText) {
    ASSERT_TRUE(Table->EditCell(2, 2));
    auto* editor = qobject_cast<TSeriesCellEditor*>(Table->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, Q(AText));
    QTest::keyClick(editor, Qt::Key_Return);
  };
  edit("101");
  EXPECT_EQ(window->Compiles, compiles);
  edit("150");
  EXPECT_EQ(window->Compiles, compiles + 1);
  EXPECT_DOUBLE_EQ(Quarterly->CellsByDate(D(2010, 4, 1)).Value(), 150);

  // The font reaches the table.
  GlobalFont().setPointSize(GlobalFont().pointSize() + 3);
  send(msgFontChanged);
  EXPECT_EQ(Table->font().pointSize(), GlobalFont().pointSize());

  // The filter hooks of the list editors are the window's.
  TCheckListSlotFilterControl* checkList =
      window->ExternalSlotEditorControl()->CheckListEditor()->Control();
  // "Code" is refused by the window's check list hook and "Info" by its slot hook, so the check
  // list asks both. The select list below asks only the slot hook and accepts "Code".
  EXPECT_FALSE(checkList->IsValidFilter(Q("Code")));
  EXPECT_FALSE(checkList->IsValidFilter(Q("Info")));
  EXPECT_TRUE(checkList->IsValidFilter(Q("Name")));
  TSelectListSlotFilterControl* selectList =
      window->ExternalSlotEditorControl()->SelectListEditor()->Control();
  EXPECT_FALSE(selectList->IsValidFilter(Q("Info")));
  EXPECT_TRUE(selectList->IsValidFilter(Q("Code")));

  // Closing frees the views with the window.
  const QPointer<TSeriesTable> table = Table;
  // QPointer turns null when its object is deleted, which makes the deletion visible without
  // touching freed memory.
  const QPointer<TSeriesChart> keptChart = chart;
  Table = nullptr;
  Item->CloseGUI();
  // Deletions requested with deleteLater() wait for an event loop, and none runs in a test, so
  // they are carried out here by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(table.isNull());
  EXPECT_TRUE(keptChart.isNull());
}

// The window of MakeTable() has no series views of its own. Handling the messages must neither
// fail on the null views nor create them.
TEST_F(GUITimeDataTablesTest, AWindowWithoutSeriesViewsIgnoresTheTimeMessages) {
  MakeTable();
  EXPECT_EQ(Window->SeriesTable(), nullptr);
  EXPECT_EQ(Window->SeriesChart(), nullptr);
  for (qint32 id : {msgActiveDateChanged, msgForecastChanged, msgBaselineProjectChanged,
                    msgTimeDataScalingChanged, msgTimeSpanChanged, msgTimeDataRebuilt,
                    msgTimeDataValuesChanged, msgSeriesTableRebuild, msgTimeDataViewChanged,
                    msgNumberFormatChanged, msgLanguageChanged}) {
    TAgentMessage message;
    message.ID = id;
    Window->MessageHandler(message);
  }
  EXPECT_EQ(Window->SeriesTable(), nullptr);
}

TEST_F(GUITimeDataTablesTest, CellEditorTakesOnlyNumberKeys) {
  MakeTable();
  Table->show();
  ASSERT_TRUE(Table->EditCell(1, ColQuarterly));
  auto* editor = qobject_cast<TSeriesCellEditor*>(Table->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  // A case sets the start text and cursor position, types the keys one by one and compares the
  // whole text.
  struct TCase {
    const char* Start;
    int Cursor;
    const char* Typed;
    const char* Result;
  } cases[] = {
      {"", 0, "-1,5", "-1,5"},  // a leading minus and one separator
      {"1,5", 3, ",2", "1,52"}, // a second separator is swallowed
      {"15", 1, "-", "15"},     // a minus not at the start
      {"-15", 0, "-", "-15"},   // a second minus
      {"", 0, "1a.b2 e", "12"}, // letters, blanks and the other separator
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    editor->setText(Q(c.Start));
    // Comes after setText(), which moves the cursor to the end. The cases with a minus inside or
    // in front of the text depend on the position.
    editor->setCursorPosition(c.Cursor);
    QTest::keyClicks(editor, Q(c.Typed));
    EXPECT_EQ(editor->text(), Q(c.Result));
  }
  // The last case leaves "12" with the cursor at its end. Backspace is not a number key but still
  // has to edit.
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(editor->text(), Q("1"));
}

TEST_F(GUITimeDataTablesTest, CopiesPeriodColumnsAndValuesAsSpreadsheetText) {
  MakeTable();
  // The quarter column's header: every quarter with its year.
  Table->SetPopupCell(0, ColQuarter);
  Table->CopyToClipboard();
  QString expected;
  for (int year = 2010; year <= 2012; ++year)
    for (int q = 1; q <= 4; ++q)
      expected += QString::number(year) + Q("-Q") + QString::number(q) + Q("\r\n");
  EXPECT_EQ(QApplication::clipboard()->text(), expected);
  // The year column: each year once.
  Table->SetPopupCell(0, ColYear);
  Table->CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), Q("2010\r\n2011\r\n2012\r\n"));
  // A yearly series column: one line per merged cell.
  Table->SetPopupCell(0, ColYearly);
  Table->CopyToClipboardTranspose();
  // The transposed copy joins the values with tabs on one line and has no line end, whereas the
  // plain copy ends each line with CR LF.
  EXPECT_EQ(QApplication::clipboard()->text(), Q("400,00\t440,00\t480,50"));

  // A selection in one column, without popup cell.
  Table->SetPopupCell(-1, -1);
  Table->SetCurrentCell(9, ColQuarterly);
  Table->selectionModel()->select(QItemSelection(Table->Model()->index(9, ColQuarterly),
                                                 Table->Model()->index(11, ColQuarterly)),
                                  QItemSelectionModel::ClearAndSelect);
  Table->CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), Q("120,00\r\nNA\r\n1234,50\r\n"));
  // Across columns: the grid's own block copy, a merged cell once.
  Table->selectionModel()->select(
      QItemSelection(Table->Model()->index(9, ColYearly), Table->Model()->index(12, ColQuarterly)),
      QItemSelectionModel::ClearAndSelect);
  Table->CopyToClipboard();
  // The yearly cell of 2012 spans rows 9 to 12. Its value stands in the first line, and the other
  // lines keep an empty field before the tab, so the columns stay aligned.
  EXPECT_EQ(QApplication::clipboard()->text(),
            Q("480,50\t120,00\r\n\tNA\r\n\t1234,50\r\n\t-7,00\r\n"));
  Table->CopyToClipboardTranspose();
  // For a block the lines are joined with tabs into one: the empty yearly field of a later row
  // shows as two tabs in a row.
  EXPECT_EQ(QApplication::clipboard()->text(), Q("480,50\t120,00\t\tNA\t\t1234,50\t\t-7,00"));
}

TEST_F(GUITimeDataTablesTest, PasteRoundTripAndBadText) {
  MakeTable();
  // Copy 2010 of the quarterly series, paste it over 2012.
  Table->SetPopupCell(-1, -1);
  Table->SetCurrentCell(1, ColQuarterly);
  Table->selectionModel()->select(QItemSelection(Table->Model()->index(1, ColQuarterly),
                                                 Table->Model()->index(4, ColQuarterly)),
                                  QItemSelectionModel::ClearAndSelect);
  // Changes the series after the selection is made; UpdateValues() then brings the new values into
  // the cells before they are copied. The gap goes out as "NA" and has to come back as an invalid
  // cell.
  Fill(Quarterly, 2010, {1.5, std::nan(""), -3, 4000});
  Table->UpdateValues();
  Table->CopyToClipboard();
  Table->SetCurrentCell(9, ColQuarterly);
  Table->PasteFromClipboard();
  EXPECT_EQ(Column(ColQuarterly).mid(9),
            QStringList({Q("1,50"), Q("NA"), Q("-3,00"), Q("4000,00")}));

  struct TCase {
    const char* Clipboard;
    bool Transposed;
    std::vector<double> Values; // from 2011-Q1 on; NaN: invalid
  } cases[] = {
      {"1 234,5\r\n-7x\r\n", false, {1234.5, -7}},
      {"abc\r\n-\r\n5\r\n", false, {NAN, NAN, 5}}, // nothing numeric is no value
      {"12.5\r\n", false, {12.5}},                 // another locale's separator
      {"1\t2\t3\r\n4\t5\t6\r\n", false, {1, 4}},   // extra columns are left out
      {"1\t2\t3\r\n4\t5\t6\r\n", true, {1, 2, 3}}, // transposed: the first line only
      {"\"1 000\"\r\n2\r\n", false, {1000, 2}},    // quoted spreadsheet cells
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Clipboard);
    // Every case starts from 9 in all four quarters, so a cell that the paste did not reach can be
    // told by its 9.
    Fill(Quarterly, 2011, {9, 9, 9, 9});
    QApplication::clipboard()->setText(Q(c.Clipboard));
    Table->SetCurrentCell(5, ColQuarterly);
    if (c.Transposed)
      Table->PasteFromClipboardTranspose();
    else
      Table->PasteFromClipboard();
    for (size_t k = 0; k < 4; ++k) {
      // Quarter k starts in month 1 + 3 * k, for example July for k = 2.
      const TSeriesCell cell = Quarterly->CellsByDate(D(2011, 1 + 3 * int(k), 1));
      if (k >= c.Values.size()) {
        EXPECT_DOUBLE_EQ(cell.Value(), 9) << k;
      } else if (std::isnan(c.Values[k])) {
        // NaN is unequal to itself, so a gap has to be tested through the cell's validity and not
        // by comparing values.
        EXPECT_TRUE(cell.Invalid()) << k;
      } else {
        EXPECT_TRUE(cell.Valid()) << k;
        EXPECT_DOUBLE_EQ(cell.Value(), c.Values[k]) << k;
      }
    }
    EXPECT_EQ(Text(5, ColQuarterly), Quarterly->CellsByDate(D(2011, 1, 1)).ScaledTextValue());
  }

  // Pasting stops at the series' last cell.
  const int last = Quarterly->Count() - 1;
  Table->SetCurrentCell(12, ColQuarterly);
  QStringList many;
  for (int k = 0; k < 100; ++k)
    many << Q("1");
  const int written = Table->PasteTexts(many);
  // Counts both ends, from 2012-Q4 to the last cell. Row 12 is the last visible row, so the paste
  // writes on past the visible span, and the surplus of the 100 texts is dropped.
  EXPECT_EQ(written, last - Quarterly->IndexOfDate(D(2012, 10, 1)) + 1);
  // Nothing without a current series cell.
  Table->SetCurrentCell(3, ColQuarter);
  EXPECT_EQ(Table->PasteTexts({Q("5")}), 0);
}

TEST_F(GUITimeDataTablesTest, PassivePasteKeepsThePackageQuiet) {
  MakeTable();
  TSeriesPackage* package = Item->Package();
  int calls = 0;
  package->OnCellTextValueChanged = [&](const TSeriesCell&, double, bool) { ++calls; };
  package->SetRespondToCellTextValueChanged(true);
  QApplication::clipboard()->setText(Q("5\r\n6\r\n"));
  Table->SetCurrentCell(1, ColQuarterly);
  Table->MIPastePassive()->trigger();
  // The callback is set and the flag is on, yet two written cells raise no call: the passive paste
  // switches the flag off for its duration and, as the next check shows, puts it back.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(package->RespondToCellTextValueChanged());
  EXPECT_DOUBLE_EQ(Quarterly->CellsByDate(D(2010, 4, 1)).Value(), 6);
  // The transposed paste leaves the flag alone: the package hears of the change.
  QApplication::clipboard()->setText(Q("8\t6"));
  Table->PasteFromClipboardTranspose();
  // 8 replaces the 5 of the first quarter, while the 6 meets the 6 already stored in the second;
  // one call results.
  EXPECT_EQ(calls, 1);
}

TEST_F(GUITimeDataTablesTest, FillAndClearCommands) {
  MakeTable();
  // Copy to Selection: the current cell's value into the next cells, as many as selected.
  Table->SetCurrentCell(1, ColQuarterly);
  // Selecting through the selection model leaves the current cell in row 1, and that is the cell
  // the value is taken from.
  Table->selectionModel()->select(QItemSelection(Table->Model()->index(1, ColQuarterly),
                                                 Table->Model()->index(3, ColQuarterly)),
                                  QItemSelectionModel::Select);
  // No UpdateValues() follows. The copy takes 7 from the series and not the text of the cell, and
  // row 4 then shows "1,00" although the command did not write to it, so the command refreshes the
  // table as well.
  Fill(Quarterly, 2010, {7, 1, 1, 1});
  Table->CopyToSelection();
  EXPECT_EQ(Column(ColQuarterly).mid(1, 4),
            QStringList({Q("7,00"), Q("7,00"), Q("7,00"), Q("1,00")}));
  // Clear makes the selected cells "NA".
  Table->ClearSelection();
  // Rows 1 to 3 are still selected after the copy and become gaps; row 4 lies outside the
  // selection and keeps its value.
  EXPECT_EQ(Column(ColQuarterly).mid(1, 4), QStringList({Q("NA"), Q("NA"), Q("NA"), Q("1,00")}));
  EXPECT_TRUE(Quarterly->CellsByDate(D(2010, 4, 1)).Invalid());
  // Copy to End runs to the series' last cell, beyond the visible span.
  Table->SetCurrentCell(12, ColQuarterly);
  Table->CopyToEnd();
  // The copy starts from 2012-Q4, which holds -7. The quarter before it keeps 1234.5, so the
  // command works forward only.
  EXPECT_DOUBLE_EQ(Quarterly->Cells(Quarterly->Count() - 1).Value(), -7);
  EXPECT_DOUBLE_EQ(Quarterly->CellsByDate(D(2012, 7, 1)).Value(), 1234.5);
}

TEST_F(GUITimeDataTablesTest, IrregularPeriodsFromTheSelection) {
  MakeTable();
  TSlot* slot = Window->Slots()->GetSlotByName(Q("TimeData Irregular Periods"));
  ASSERT_NE(slot, nullptr);
  auto* periods = dynamic_cast<TPeriodList*>(slot->ValueList());
  ASSERT_NE(periods, nullptr);
  // Row 6 is 2011-Q2, hence the checks for the period that starts on 2011-04-01.
  Table->SetCurrentCell(6, ColQuarterly);
  Table->PopupMenuPopup();
  EXPECT_EQ(Table->MIMarkAsIrregular()->isVisible(), slot->Enabled());
  EXPECT_EQ(Table->MIMarkAsIrregular()->isEnabled(), slot->Editable());
  EXPECT_FALSE(Table->MIMarkAsRegular()->isEnabled());
  Table->MarkAsIrregular();
  EXPECT_TRUE(periods->ContainsPeriodByCell(Quarterly->CellsByDate(D(2011, 4, 1))));
  // The states of the menu items are worked out when the menu is prepared, so it has to be
  // prepared again after the period was marked.
  Table->PopupMenuPopup();
  EXPECT_EQ(Table->MIMarkAsRegular()->isEnabled(), slot->Editable());
  EXPECT_FALSE(Table->MIMarkAsIrregular()->isEnabled());
  Table->MarkAsRegular();
  EXPECT_FALSE(periods->ContainsPeriodByCell(Quarterly->CellsByDate(D(2011, 4, 1))));
}

TEST_F(GUITimeDataTablesTest, HiddenWithoutVisibleSeriesAndUpdatedWithoutRebuild) {
  MakeTable();
  Yearly->SetVisible(false);
  Quarterly->SetVisible(false);
  Table->Build();
  EXPECT_TRUE(Table->isHidden());
  // Showing the quarterly series back needs no new period columns: the columns stay.
  Quarterly->SetVisible(true);
  Table->Build();
  ASSERT_FALSE(Table->isHidden());
  EXPECT_EQ(Table->PeriodColCount(), 2);
  // The yearly column is hidden and not removed, so it can come back later without a new layout.
  EXPECT_TRUE(Table->Model()->IsColHidden(ColYearly));
  Yearly->SetVisible(true);
  // The two queries tell the cases apart: new visible content alone lets UpdateBuild() keep the
  // layout, and a new frequency forces a full build.
  EXPECT_TRUE(Table->NewVisibleContent());
  EXPECT_FALSE(Table->NewFrequencies());
  // Overwrites "Q1" in a period cell. A full build would write the period texts again and so wipe
  // out the marker.
  Table->Model()->SetCellText(1, ColQuarter, Q("marker"));
  Table->UpdateBuild();
  EXPECT_EQ(Text(1, ColQuarter), Q("marker")); // no full rebuild
  EXPECT_FALSE(Table->Model()->IsColHidden(ColYearly));
  EXPECT_EQ(Text(5, ColYearly), Q("440,00"));
  EXPECT_FALSE(Table->NewVisibleContent());
  // A new frequency rebuilds.
  AddSeries(FrequencyMonth, DisplayTypeAbs, "Month");
  EXPECT_TRUE(Table->NewFrequencies());
  Table->UpdateBuild();
  EXPECT_EQ(Table->PeriodColCount(), 3);
  // Months now set the rows: 1 header and 3 * 12 months. The new series has no values yet; its
  // frequency alone is enough.
  EXPECT_EQ(Table->Model()->RowCount(), 37);
}

TEST_F(GUITimeDataTablesTest, RebuildKeepsTheCurrentSeriesAndSurvivesFreedPackages) {
  MakeTable();
  Table->SetCurrentCell(10, ColQuarterly);
  // Renamed series: the headers follow without a rebuild.
  Quarterly->SetName(Q("vol\rabs"));
  Table->AssignValues();
  EXPECT_EQ(Text(0, ColQuarterly), Q("vol\nabs\nQuarter"));
  // The header text has three lines, so its row must be higher than the default.
  EXPECT_GT(Table->RowHeight(0), Table->DefaultRowHeight());

  TAgentMessage message;
  message.ID = msgTimeSpanChanged;
  Table->Response_VisibleTimeSpanChanged(message);
  // The rebuild brings the current cell back to the same series and date, here 2012-Q2 from row
  // 10.
  EXPECT_EQ(Table->CurrentCol(), ColQuarterly);
  EXPECT_EQ(Table->CurrentSeriesCell().Date(), D(2012, 4, 1));
  // The time data rebuilds its packages: only the live package is read, whose series are gone.
  Item->Data()->Build();
  // The columns still stand from the last build, but their series went with the old package. The
  // lookups must answer with nothing instead of a pointer to a freed series, and the commands
  // below must then do nothing.
  EXPECT_FALSE(Table->CurrentSeriesCell());
  EXPECT_EQ(Table->SeriesAt(0, ColQuarterly), nullptr);
  Table->CopyToEnd();
  Table->PasteTexts({Q("1")});
  message.ID = msgTimeDataRebuilt;
  Table->Response_TimeDataChanged(message);
  EXPECT_TRUE(Table->isHidden()); // the new package has no series yet
}

TEST_F(GUITimeDataTablesTest, PopupMenuCaptionsInOrder) {
  MakeTable();
  QStringList captions;
  for (QAction* action : Table->PopupMenu()->actions())
    captions << (action->isSeparator() ? Q("-") : action->text());
  EXPECT_EQ(captions, QStringList({Q("View"),
                                   Q("-"),
                                   Q("Mark as Regular"),
                                   Q("Mark as Irregular"),
                                   Q("-"),
                                   Q("Copy to Clipboard"),
                                   Q("Copy to Clipboard (Transpose)"),
                                   Q("Paste from Clipboard"),
                                   Q("Paste from Clipboard (Transpose)"),
                                   Q("-"),
                                   Q("Copy to Selection"),
                                   Q("Copy to End"),
                                   Q("Clear"),
                                   Q("-"),
                                   Q("Update Display Types"),
                                   Q("Adjust Series Type"),
                                   Q("Develop Data"),
                                   Q("Aggregate Timewise"),
                                   Q("-"),
                                   Q("Show Resource"),
                                   Q("Import Resource"),
                                   Q("Edit Resource")}));
  // The copy, paste and clear items carry their images.
  for (QAction* item : {Table->MICopy(), Table->MICopyTranspose(), Table->MIPastePassive(),
                        Table->MIPasteTranspose(), Table->MIInvalidate()})
    EXPECT_GT(OpaquePixels(item->icon()), 20) << item->text().toStdString();
  EXPECT_TRUE(Table->MICopyToEnd()->icon().isNull());
  // A right click over the quarter column's header opens the menu for that column.
  Table->show();
  // CellRect() is relative to the viewport, so the event goes to the viewport and its global
  // position is mapped from there.
  const QPoint pos = Table->CellRect(0, ColQuarter).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, Table->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(Table->viewport(), &event);
  EXPECT_TRUE(Table->PopupMenu()->isVisible());
  // The popup cell is a point with the column as x and the row as y, the reverse of the (row,
  // column) order of the cell methods.
  EXPECT_EQ(Table->PopupCell(), QPoint(ColQuarter, 0));
  Table->PopupMenu()->hide();
  EXPECT_EQ(Table->MIUpdateFrequency()->statusTip(),
            Q("Make all Display Types consistent with selected series (same Series Type, "
              "Frequency, and CSA-Type only)"));
}

TEST_F(GUITimeDataTablesTest, ItemCommandsSendTheirMessagesToTheAgent) {
  MakeTable();
  Table->SetCurrentCell(2, ColQuarterly);
  Table->PopupMenuPopup();
  // Not a combined time-data type: the commands act directly.
  EXPECT_FALSE(Table->MIUpdateFrequency()->isVisible());
  EXPECT_EQ(Table->MIUpdateSeriesType()->menu(), nullptr);
  EXPECT_TRUE(Table->MICalcLowerFrequencies()->isEnabled());
  // Called for its side effect: it empties the log, so that each later Sent() holds only what the
  // action just triggered has sent.
  Sent();
  // Option1 tells the commands of msgSeriesValuesEdited apart: 1 updates display types, 2 adjusts
  // the series type and 3 develops data. Without a combined type Option2 is 0 for the last two.
  struct TCase {
    QAction* Action;
    qint32 ID;
    qint32 Option1;
    qint32 Option2;
  } cases[] = {
      {Table->MIUpdateSeriesType(), msgSeriesValuesEdited, 2, 0},
      {Table->MIDevelopFrequency(), msgSeriesValuesEdited, 3, 0},
      {Table->MICalcLowerFrequencies(), msgAggregateSeries, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ID);
    c.Action->trigger();
    const QList<TSentMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].ID, c.ID);
    EXPECT_EQ(sent[0].To, Item);
    EXPECT_EQ(sent[0].AddresseeCount, 1);
    EXPECT_EQ(sent[0].Option1, c.Option1);
    EXPECT_EQ(sent[0].Option2, c.Option2);
    EXPECT_EQ(sent[0].Tag, Quarterly);
  }
  // Shows that the message was really delivered to the item and not merely entered in the log of
  // sent messages.
  EXPECT_TRUE(Item->Received.contains(msgAggregateSeries));

  // A combined item: "Update Display Types" shows; the others offer the series types, the
  // current one disabled.
  Item->Combo = true;
  Table->PopupMenuPopup();
  EXPECT_TRUE(Table->MIUpdateFrequency()->isVisible());
  Table->MIUpdateFrequency()->trigger();
  // value(0) gives a default message when nothing was sent, so the checks fail instead of reading
  // past the end of an empty list.
  TSentMessage update = Sent().value(0);
  EXPECT_EQ(update.ID, msgSeriesValuesEdited);
  EXPECT_EQ(update.Option1, 1);
  EXPECT_EQ(update.Option2, -1);
  QMenu* develop = Table->MIDevelopFrequency()->menu();
  ASSERT_NE(develop, nullptr);
  QStringList subs;
  for (QAction* action : develop->actions())
    subs << action->text() + (action->isEnabled() ? Q("") : Q(" (off)"));
  EXPECT_EQ(subs, QStringList({Q("Adjust Nominal Values"), Q("Adjust Volume Values (off)"),
                               Q("Adjust Price Values")}));
  // Option2 is the place of the chosen series type counted from 1: the third entry sends 3, and
  // the first one below sends 1.
  develop->actions().at(2)->trigger();
  update = Sent().value(0);
  EXPECT_EQ(update.Option1, 3);
  EXPECT_EQ(update.Option2, 3);
  Table->MIUpdateSeriesType()->menu()->actions().at(0)->trigger();
  update = Sent().value(0);
  EXPECT_EQ(update.Option1, 2);
  EXPECT_EQ(update.Option2, 1);

  // A yearly series is not aggregated nor developed.
  Table->SetCurrentCell(2, ColYearly);
  Table->PopupMenuPopup();
  EXPECT_FALSE(Table->MICalcLowerFrequencies()->isEnabled());
  EXPECT_FALSE(Table->MIDevelopFrequency()->isEnabled());
}

TEST_F(GUITimeDataTablesTest, ResourceEntriesMatchTheCurrentSeries) {
  MakeTable();
  // The first block fits the quarterly series in type, frequency and display type. The second
  // differs in frequency, and the third fits but has an empty name.
  Item->Resources = {
      {SeriesTypeVolume, 0, FrequencyQuarter, DisplayTypeAbs, Q("Eurostat GDP"), true},
      {SeriesTypeVolume, 0, FrequencyYear, DisplayTypeAbs, Q("Yearly GDP"), false},
      {SeriesTypeVolume, 0, FrequencyQuarter, DisplayTypeAbs, QString(), true}};
  Table->SetCurrentCell(2, ColQuarterly);
  Table->PopupMenuPopup();
  const QList<QAction*> entries = Table->MIShowResource()->actions();
  // Blocks that do not fit are hidden, not left out, so an entry's position remains its block
  // index.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0]->isVisible());
  EXPECT_EQ(entries[0]->text(), Q("Eurostat GDP"));
  EXPECT_FALSE(entries[1]->isVisible());
  EXPECT_FALSE(entries[2]->isVisible()); // no resource agent
  Sent();
  Table->MIShowResource()->actions().at(0)->trigger();
  Table->MIImportResource()->actions().at(0)->trigger();
  Table->MIEditResource()->actions().at(0)->trigger();
  // Keyed by ID, so the order of sending does not matter. Two messages with one ID would collapse
  // into one entry and fail the size check.
  QMap<qint32, TSentMessage> sent;
  for (const TSentMessage& message : Sent())
    sent.insert(message.ID, message);
  ASSERT_EQ(sent.size(), 3);
  // Viewing and importing address the item, while the edit command addresses the window.
  struct TCase {
    qint32 ID;
    QObject* To;
    qint32 Option2;
  } cases[] = {{msgViewResourceSeries, Item, 0},
               {msgImportResourceSeries, Item, -1},
               {msgSeriesTableCommand, Window, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ID);
    EXPECT_EQ(sent[c.ID].To, c.To);
    EXPECT_EQ(sent[c.ID].AddresseeCount, 1);
    EXPECT_EQ(sent[c.ID].Option1, 0);
    EXPECT_EQ(sent[c.ID].Option2, c.Option2);
  }

  // The yearly resource is shown for the yearly series, but its file is missing.
  Table->SetCurrentCell(2, ColYearly);
  Table->PopupMenuPopup();
  EXPECT_TRUE(Table->MIShowResource()->actions().at(1)->isVisible());
  EXPECT_FALSE(Table->MIShowResource()->actions().at(1)->isEnabled());
}

TEST_F(GUITimeDataTablesTest, WithoutAgentWindowTheTableStaysEmpty) {
  MakeTable();
  // Without an agent window nothing is shown and the commands do nothing.
  std::unique_ptr<TSeriesTable> orphan(TSeriesTable::Make<TSeriesTable>(nullptr, nullptr));
  // Has neither window nor agent to ask for series; the calls that follow must cope with that, and
  // the table hides itself.
  orphan->Build();
  EXPECT_TRUE(orphan->isHidden());
  orphan->CopyToEnd();
  orphan->PasteTexts({Q("1")});
  orphan->PopupMenuPopup();
  EXPECT_FALSE(orphan->MIMarkAsIrregular()->isVisible());
}

TEST_F(GUITimeDataTablesTest, ScreenshotOfAnItemTableShowsItsColoursAndValues) {
  MakeTable();
  // Names as the series get them: series-type symbol, a carriage return, display-type symbol.
  Yearly->SetName(Q("vol\rabs"));
  Quarterly->SetName(Q("vol\rabs"));
  TSeries* index = AddSeries(FrequencyQuarter, DisplayTypeIndex, "vol\ridx");
  Fill(index, 2010, {0.98, 0.99, 1.01, 1.02, 1.03, 1.04, 1.05, 1.06, 1.07, 1.08, 1.09, 1.1});
  // No message is handed to the table here; the Build() further down picks up the active date
  // together with the added index series.
  Send(TimeAgent, msgSetSlotValue, 0, Q("Active Date"), ALTFormatText().DateToText(D(2011, 5, 10)));
  Table->resize(440, 440);
  Table->show();
  // Lets the pending show and layout events run, so that cells have their real positions before
  // the picture is taken.
  QApplication::processEvents();
  Table->Build();
  Table->SetCurrentCell(6, ColQuarterly);
  QApplication::processEvents();
  const QImage image = Table->grab().toImage();
  // Writes the picture to disk only if the variable names a folder that can be made; the checks
  // use the picture in memory either way.
  const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
  if (!folder.isEmpty() && QDir().mkpath(folder)) image.save(folder + Q("/series_table.png"));

  // The picture is measured in device pixels and the cell rectangles in logical ones. At a ratio
  // of 2 the logical point (10, 5) is the pixel (20, 10).
  const qreal ratio = image.devicePixelRatio();
  // A pixel just inside a cell's top left corner, where no text lies.
  const auto corner = [&](int ARow, int ACol) {
    const QRect cell = Table->CellRect(ARow, ACol);
    // The picture covers the whole table with its frame, while CellRect() counts from the
    // viewport, hence the mapping.
    const QPoint inside = Table->viewport()->mapTo(Table, cell.topLeft() + QPoint(2, 2));
    return image.pixelColor(inside * ratio);
  };
  // Counts the dark pixels in a cell as a sign of written text. Lightness runs from 0 to 255; the
  // white, estimate and cream backgrounds are far above the limit of 100.
  const auto ink = [&](int ARow, int ACol) {
    const QRect cell = Table->CellRect(ARow, ACol);
    const QRect area(Table->viewport()->mapTo(Table, cell.topLeft()) * ratio, cell.size() * ratio);
    int dark = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, so both loops include
    // them.
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixelColor(x, y).lightness() < 100) ++dark;
    return dark;
  };
  // Row 3 is 2010-Q3, before the forecast range, and the index series is left out of these checks.
  EXPECT_EQ(corner(3, ColQuarterly), QColor(255, 255, 255)) << "a past quarter";
  EXPECT_EQ(corner(11, ColQuarterly), QColor(204, 230, 230)) << "an estimated quarter";
  EXPECT_EQ(corner(6, ColQuarter), QColor(255, 251, 240)) << "the active quarter";
  EXPECT_GT(ink(1, ColQuarterly), 10) << "the value 100,00 is written";
  EXPECT_GT(ink(0, ColQuarterly), 10) << "the series' header";
}

} // namespace
