// Tablets: the columns their years and frequencies give, the rows their sections give, the order
// of a section's items, and the messages that have their window build the grid anew.
#include "RunCheck.h"
#include "TabletFixture.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "core/bus/vqn_Infos.h"

#include <gtest/gtest.h>

namespace {

// Order returns the text held in the section's Order slot itself. The order test compares it with
// ItemOrder(), the section's own reading, so the slot and its reader can't drift apart unnoticed.
class TTabletAgentTest : public TTabletFixture {
protected:
  QString Order(const TTabletBlock* ABlock) const {
    return ABlock->GetSlotByName(TabletSlot::Order)->Value();
  }
};

// Column 0 holds the names, and each ticked frequency adds its periods after it. Years 2010 to
// 2012 with "0,2" give 1 + 3 years + 12 quarters = 16 columns; 2011 alone with "1,3" gives 1 + 2
// half-years + 12 months = 15.
TEST_F(TTabletAgentTest, TheColumnsAreOnePerPeriodOfEveryTickedFrequencyOverTheYears) {
  DefineItem("1", "Exports", "1");
  TTabletAgent* tablet = MakeTablet();
  ASSERT_NE(tablet, nullptr);
  // Without a section there is no grid.
  EXPECT_FALSE(tablet->Layout().Shown());
  // The section is added once, before the cases, so from here on whether the grid is shown depends
  // on the columns alone.
  AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, QStringLiteral("1"));
  const struct {
    int Start;
    int End;
    const char* Frequencies;
    int Columns;
    QStringList
        Codes; // the time codes of the columns after the names, first and last of each frequency
  } cases[] = {
      {2010, 2012, "0,2", 16, {"2010", "2012", "2010-Q1", "2012-Q4"}},
      {2011, 2011, "1,3", 15, {"2011-H1", "2011-H2", "2011-M01", "2011-M12"}},
      {2012, 2012, "0", 2, {"2012", "2012"}},
      // A start after the end gives no periods at all, not negative counts.
      {2013, 2010, "0,2", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Frequencies);
    Frame(tablet, c.Start, c.End, QLatin1String(c.Frequencies));
    const TTabletLayout layout = tablet->Layout();
    EXPECT_EQ(layout.ColCount(), c.Columns);
    // A name column alone is not a grid: the reversed years leave ColCount at 1, and Shown must
    // then be false although a section exists.
    EXPECT_EQ(layout.Shown(), c.Columns > 1);
    QStringList codes;
    for (const TTabletLayout::TFrequencyColumns& columns : layout.Frequencies) {
      EXPECT_GE(columns.Count, 0);
      // An empty frequency has no last column: FirstColumn + Count - 1 would point at the column
      // before its first. For a single period, such as the year 2012, first and last coincide and
      // the code is listed twice.
      if (columns.Count == 0) continue;
      codes << layout.ColumnTimeCode(columns.FirstColumn)
            << layout.ColumnTimeCode(columns.FirstColumn + columns.Count - 1);
    }
    EXPECT_EQ(codes, c.Codes);
    EXPECT_EQ(layout.ColumnTimeCode(0), QString());
  }
}

TEST_F(TTabletAgentTest, EachSectionHasABandRowAndARowPerItemThatHasARecord) {
  DefineItem("1", "Exports", "1");
  DefineItem("3", "Export prices", "3");
  DefineItem("4", "Imports", "1");
  TTabletAgent* tablet = MakeTablet();
  Frame(tablet, 2010, 2012, QStringLiteral("0"));
  AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, QStringLiteral("1,4"));
  // 77 has no record: no row.
  AddSection(tablet, SeriesTypePrice, DisplayTypeIndex, QStringLiteral("3,77"));
  const TTabletLayout layout = tablet->Layout();
  // RowCount includes one row that layout.Rows does not hold: 1 + 3 for the first section (band
  // and two items) + 2 for the second (band and one item) = 6, while Rows has the five entries
  // listed below.
  ASSERT_EQ(layout.RowCount(), 1 + (2 + 1) + (1 + 1));
  QStringList rows;
  for (const TTabletLayout::TRow& row : layout.Rows)
    rows << (row.Band ? QStringLiteral("band %1").arg(row.Section) : row.ItemID);
  EXPECT_EQ(rows, (QStringList{QStringLiteral("band 0"), QStringLiteral("1"), QStringLiteral("4"),
                               QStringLiteral("band 1"), QStringLiteral("3")}));
  // Rows[0] is the first band and Rows[1] item 1, so index 2 is item 4, whose caption comes from
  // its record.
  EXPECT_EQ(layout.Rows[2].Caption, Items->Records()->GetByID(QStringLiteral("4"))->Caption());
  EXPECT_EQ(layout.Sections[1].SeriesType, SeriesTypePrice);
  EXPECT_EQ(layout.Sections[1].DisplayType, DisplayTypeIndex);

  // The sections are kept with the tablet and read back.
  Send(tablet, msgSaveAgent);
  // Build after the save makes the sections again from what was stored, so they are fetched by
  // index here and no block from before the build is used. The order still names 77: an item
  // without a record loses its row but not its place in the section's list.
  tablet->Build();
  ASSERT_EQ(tablet->TabletBlocks()->Count(), 2);
  EXPECT_EQ(tablet->GetTabletBlock(1)->ItemOrder(), QStringLiteral("3,77"));
  EXPECT_EQ(tablet->GetTabletBlock(1)->SeriesType(), SeriesTypePrice);
}

TEST_F(TTabletAgentTest, ANewSectionShowsTheItemsOwnSeriesAndItsBandIsNamed) {
  DefineItem("1", "Exports", "1");
  TTabletAgent* tablet = MakeTablet();
  Frame(tablet, 2010, 2012, QStringLiteral("0"));
  // These sections come from the message and not from AddSection, which would set the series type,
  // display type and items itself; what is read below are therefore the defaults of a new section.
  Send(tablet, msgAddSlotBlock, -1);
  Send(tablet, msgAddSlotBlock, -1);
  const TTabletBlock* first = tablet->GetTabletBlock(0);
  ASSERT_NE(first, nullptr);
  // Nominal reads as the item's default series type, which always holds values.
  EXPECT_EQ(first->SeriesType(), SeriesTypeNominal);
  // The slot is read as well as the getter: a default supplied by SeriesType() alone, with nothing
  // stored in the slot, would fail here.
  EXPECT_EQ(first->GetSlotByName(TabletSlot::SeriesType)->VIDInt(), SeriesTypeNominal);
  EXPECT_EQ(first->DisplayType(), DisplayTypeAbs);
  const TTabletLayout layout = tablet->Layout();
  ASSERT_EQ(layout.Sections.size(), 2u);
  // Caption numbers count from 1 and section indices from 0. The band row repeats its section's
  // caption.
  EXPECT_EQ(layout.Sections[0].Caption, QStringLiteral("Section 1"));
  EXPECT_EQ(layout.Rows[0].Caption, QStringLiteral("Section 1"));
  EXPECT_EQ(layout.Sections[1].Caption, QStringLiteral("Section 2"));
  // A caption of its own wins.
  tablet->GetTabletBlock(1)
      ->GetSlotByName(QStringLiteral("Block Caption"))
      ->SetValue(QStringLiteral("Trade"));
  EXPECT_EQ(tablet->Layout().Sections[1].Caption, QStringLiteral("Trade"));
}

TEST_F(TTabletAgentTest, TheOrderKeepsItsItemsAndAppendsTheNewlyTickedOnes) {
  for (const char* id : {"1", "2", "3"})
    DefineItem(id, id, "1");
  TTabletAgent* tablet = MakeTablet();
  TTabletBlock* section =
      AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, QStringLiteral("1,3"));
  EXPECT_EQ(Order(section), QStringLiteral("1,3"));
  // With the order 3,1 and the ticks 1,2,3, the items already ordered keep their places and 2 goes
  // to the end: 3,1,2. Unticking 1 then takes it out without moving the others: 3,2.
  section->GetSlotByName(TabletSlot::Order)->SetValue(QStringLiteral("3,1"));
  section->GetSlotByName(TabletSlot::Items)->SetValue(QStringLiteral("1,2,3"));
  EXPECT_EQ(Order(section), QStringLiteral("3,1,2"));
  section->GetSlotByName(TabletSlot::Items)->SetValue(QStringLiteral("2,3"));
  EXPECT_EQ(Order(section), QStringLiteral("3,2"));
  EXPECT_EQ(section->ItemOrder(), QStringLiteral("3,2"));
}

TEST_F(TTabletAgentTest, ProjectAndItemListChangesAndRunHaveTheWindowBuildTheGrid) {
  BuildMonthlyLibrary();
  TDeviceManager* devices = MakeManager<TDeviceManager>();
  TTabletAgent* tablet = MakeTablet();
  // The window has to be open first: the refreshes counted below are those addressed to the
  // tablet's GUI.
  ASSERT_NE(TWindowWorld::Open<TGUIFormTabletAgent>(tablet), nullptr);
  // Counts only recorded refresh messages with exactly one addressee, this tablet's window, so
  // other traffic set off by the same message does not disturb the count.
  const auto refreshes = [tablet] {
    int count = 0;
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i)
      if (const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
          package->Msg.ID == msgRefreshTablet && package->Count() == 1 &&
          package->Addressee(0) == tablet->GUI())
        ++count;
    return count;
  };
  const struct {
    const char* Case;
    TAgent* Sender; // nil: from outside any agent
    qint32 Message;
    int Refreshes;
  } cases[] = {
      {"project settings", nullptr, msgProjectSettingsChanged, 1},
      {"active project", nullptr, msgActiveProjectChanged, 1},
      {"items made", ItemManager, msgAgentListChanged, 1},
      {"devices made", devices, msgAgentListChanged, 1},
      {"themes made", ThemeManager, msgAgentListChanged, 0},
      {"run", nullptr, msgRunAgent, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Recording covers the one message under test, and clearing afterwards lets each case count
    // from zero. Without it the second case would also count the first one's refresh.
    MessageRecorder().SetActive(true);
    if (c.Sender)
      c.Sender->Messenger()->Send(c.Message, tablet);
    else
      Send(tablet, c.Message);
    EXPECT_EQ(refreshes(), c.Refreshes);
    MessageRecorder().SetActive(false);
    MessageRecorder().Clear();
  }
}

// Run of a tablet: without a section, or with an item that has no values in the tablet's years,
// the skipped notice names what is missing; with values for every item it says done and names
// them. Neither changes the project.
TEST_F(TTabletAgentTest, RunNamesTheItemsItShowsWithoutValues) {
  LoadMonthlyProject();
  TTabletAgent* tablet = MakeTablet();
  const QString exports = Item("1")->Name();
  // Item 4 stands for the item without loaded data, so its name is taken from its record, while
  // item 1's is read from the item itself.
  const QString imports = Items->Records()->GetByID(QStringLiteral("4"))->Caption();
  const struct {
    const char* Case;
    int Start;
    const char* Items; // "": no section
    int Type;
    QString Told;
  } cases[] = {
      {"no section", 2011, "", itSkipped, QStringLiteral("Nothing shown: ")},
      {"an item not loaded", 2011, "1,4", itSkipped, imports + QStringLiteral(": no data loaded")},
      {"years without values", 2001, "1", itSkipped, exports + QStringLiteral(": [")},
      {"every item with values", 2011, "1", itDone,
       QStringLiteral("Values shown from 2011 to 2012 for ") + exports + QLatin1Char('.')},
  };
  // Read before the first case, so that framing the tablet and editing its section are covered
  // along with the runs: none of them may change the project's unsaved state.
  const bool unsaved = Active()->HasUnsavedChanges();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Each case covers two years: 2011 gives 2011 to 2012, as the done notice says, and 2001 gives
    // 2001 to 2002, where item 1 has no values.
    Frame(tablet, c.Start, c.Start + 1, QStringLiteral("0,2"));
    // The tablet is shared by the cases, so the one without a section must come first. The next
    // case makes the section, and the later ones only replace its ticked items.
    if (*c.Items) {
      if (tablet->TabletBlocks()->Count() == 0)
        AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, QLatin1String(c.Items));
      else
        tablet->GetTabletBlock(0)
            ->GetSlotByName(TabletSlot::Items)
            ->SetValue(QLatin1String(c.Items));
    }
    // Notices of earlier cases are removed so that the check for a single notice sees this run's
    // alone.
    InfoCenter().ClearInfos(nullptr, -1);
    Send(tablet, msgRunAgent);
    ASSERT_NO_FATAL_FAILURE(ExpectOneDoneOrSkipped(c.Type, c.Told));
    EXPECT_EQ(Active()->HasUnsavedChanges(), unsaved);
  }
}

} // namespace
