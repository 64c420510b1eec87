// Series locators: the registry with its versions and its migration, and the data item's blocks
// with their time windows and their writes into the locator records.
#include "ItemFixture.h"

#include "core/records/vqn_TableFields.h"
#include "storage/vqn_Agents_LocalUserProxy.h"

#include <gtest/gtest.h>

namespace {

using R = TSeriesLocatorRegistry;

// The text holds eleven comma-delimited entries in the order of Encode's arguments: time span, CSA
// type, series type, display type, scaling factor, series code, sheet name, column, column shift,
// row and row shift. Reading and writing must agree on this order, because stored records carry
// nothing but the positions.
TEST(TSeriesLocatorRegistryTest, ReadsAndWritesTheDelimitedEntries) {
  R registry;
  // The factor is written with a decimal comma, so it has to stand in quotes; unquoted, 0,01 would
  // split into two entries and move every later one by one place.
  registry.AssignValues(QStringLiteral("1,0,1,0,\"0,01\",BBK01.XYZ,,0,0,0,0"));
  EXPECT_EQ(registry.IntEntry(R::TimeSpanEntry), 1);
  EXPECT_EQ(registry.IntEntry(R::SeriesTypeEntry), 1);
  EXPECT_DOUBLE_EQ(registry.ScalingFactor(), 0.01);
  EXPECT_EQ(registry.Entry(R::SeriesCodeEntry), QStringLiteral("BBK01.XYZ"));
  EXPECT_EQ(registry.Entry(R::SheetNameEntry), QString());
  // The text comes back unchanged, with the quotes around the factor and the empty sheet entry
  // kept.
  EXPECT_EQ(registry.Values(), QStringLiteral("1,0,1,0,\"0,01\",BBK01.XYZ,,0,0,0,0"));
  EXPECT_EQ(registry.VersionCode(), QStringLiteral("<Default>"));

  // A factor that is empty, 0 or no number reads 1; a point is taken too.
  const struct {
    const char* Text;
    double Factor;
  } factors[] = {{"", 1}, {"0", 1}, {"x", 1}, {"1000", 1000}, {"0.5", 0.5}, {"2,5", 2.5}};
  for (const auto& f : factors) {
    // Only the factor entry is replaced, so the same registry serves all cases. Both decimal signs
    // are read: 0.5 gives 0.5 and 2,5 gives 2.5.
    registry.SetEntry(R::ScalingFactorEntry, QLatin1String(f.Text));
    EXPECT_DOUBLE_EQ(registry.ScalingFactor(), f.Factor) << f.Text;
  }

  // A series code leaves no position; without one the position is kept.
  R coded;
  // The code A,B contains the delimiter and is quoted in the text, while the blank in Sheet 1
  // needs no quotes. The position 4, 1, 7, 2 is passed in but written as four zeros because a code
  // is given.
  coded.Encode(2, 3, 2, 1, 0.001, QStringLiteral("A,B"), QStringLiteral("Sheet 1"), 4, 1, 7, 2);
  EXPECT_EQ(coded.Values(), QStringLiteral("2,3,2,1,\"0,001\",\"A,B\",Sheet 1,0,0,0,0"));
  R placed;
  // With an empty code the same position 4, 1, 7, 2 reaches the text, and a whole factor of 1 is
  // written without quotes.
  placed.Encode(0, 0, 1, 0, 1, QString(), QStringLiteral("S"), 4, 1, 7, 2);
  EXPECT_EQ(placed.Values(), QStringLiteral("0,0,1,0,1,,S,4,1,7,2"));
}

// The default entries come first in the text, and each version follows as its code in brackets
// plus a full set of eleven entries. SetVersionCode chooses which set the position entries are
// read from and written to.
TEST(TSeriesLocatorRegistryTest, VersionsKeepTheirOwnPositionsAndShareTheKind) {
  R registry;
  registry.AssignValues(QStringLiteral("1,0,1,0,1,,S,1,0,5,0"));
  ASSERT_TRUE(registry.AddVersion(QStringLiteral("2012-Q3")));
  ASSERT_TRUE(registry.AddVersion(QStringLiteral("2013-Q1")));
  // Version codes are compared without regard to case, so 2012-q3 counts as a duplicate of 2012-Q3
  // and is refused.
  EXPECT_FALSE(registry.AddVersion(QStringLiteral("2012-q3")));
  EXPECT_EQ(registry.VersionList()->ToStringList(),
            (QStringList{QStringLiteral("<Default>"), QStringLiteral("2012-Q3"),
                         QStringLiteral("2013-Q1")}));
  // While 2013-Q1 is active, the row goes into that version's own entries, but the display type
  // goes into the default entries, since the kind of series is shared by all versions.
  registry.SetVersionCode(QStringLiteral("2013-Q1"));
  registry.SetIntEntry(R::RowEntry, 9);
  registry.SetIntEntry(R::DisplayTypeEntry, 1);
  registry.SetVersionCode(QStringLiteral("2012-Q3"));
  registry.SetIntEntry(R::RowEntry, 7);
  // Both versions began as copies of the default entries and differ from them in the row, 7 and 9
  // against 5. Their fourth entry still reads 0 because the display type changed only in the
  // default set, where it is now 1.
  EXPECT_EQ(registry.Values(), QStringLiteral("1,0,1,1,1,,S,1,0,5,0,[2012-Q3],1,0,1,0,1,,S,1,0,7,0,"
                                              "[2013-Q1],1,0,1,0,1,,S,1,0,9,0"));
  // Removing version 1 leaves the default entries and version 2, which becomes version 1.
  EXPECT_TRUE(registry.RemoveActiveVersion());
  EXPECT_EQ(registry.Values(),
            QStringLiteral("1,0,1,1,1,,S,1,0,5,0,[2013-Q1],1,0,1,0,1,,S,1,0,9,0"));
  // After a removal the default entries are active again. They are not a version that can be
  // removed, so the second call returns false and changes nothing.
  EXPECT_EQ(registry.VersionCode(), QStringLiteral("<Default>"));
  EXPECT_FALSE(registry.RemoveActiveVersion());
  registry.SetVersionCode(QStringLiteral("2013-Q1"));
  // The index counts the versions after the default, so 2013-Q1 moves from 2 to 1 once 2012-Q3 is
  // gone, and its row 9 has to move along with it.
  EXPECT_EQ(registry.VersionIndex(), 1);
  EXPECT_EQ(registry.IntEntry(R::RowEntry), 9);
  // Read back from its text, the registry finds its versions again.
  R copy;
  // The copy knows only the text, so the bracketed codes must be enough to find where each
  // version's entries begin.
  copy.AssignValues(registry.Values());
  copy.SetVersionCode(QStringLiteral("2013-Q1"));
  EXPECT_EQ(copy.IntEntry(R::RowEntry), 9);
}

class TResourceBlockTest : public TItemFixture {};

// Three records meet the migration: an old one with a position, one already in the delimited form,
// and an old one with a series code. Each must end at version 1, and a second run must find
// nothing left to do.
TEST_F(TResourceBlockTest, RecordsOfTheOldLayoutBecomeRegistries) {
  const auto line = [](const char* ASlot, const char* AValue) {
    return Setting(QLatin1String(ASlot), QLatin1String(AValue));
  };
  // The old layout keeps one named setting per line, in no fixed order. The row shift is left out
  // on purpose to see what a missing line becomes.
  const QString old =
      QStringList{line("Resource Column", "C"),      line("Resource Col Shift", "1"),
                  line("Resource Row", "5"),         line("Resource Scaling Factor", "0,01"),
                  line("Resource CSA Type", "3"),    line("Resource Display Type", "1"),
                  line("Resource Series Type", "2"), line("Resource Time Span", "1"),
                  line("Resource Sheet", "Data")}
          .join(QStringLiteral("\r\n"));
  // The last argument is the record's version: 0 marks the old layout, 1 the delimited one.
  DefineLocator("1", "1", "7", FrequencyQuarter, old, 0);
  DefineLocator("2", "1", "7", FrequencyQuarter, QStringLiteral("0,0,1,0,1,X,,0,0,0,0"), 1);
  DefineLocator("3", "1", "7", FrequencyQuarter,
                line("Resource Series Code", "BBK.X") + QStringLiteral("\r\n") +
                    line("Resource Row", "zz"),
                0);
  // The result counts the converted records, here 1 and 3; record 2 is already at version 1 and
  // keeps its text.
  EXPECT_EQ(MigrateSeriesLocatorRecords(Locators->Records()), 2);
  // The row shift it lacks is 0; a code leaves no position; a value that does not read is 0.
  EXPECT_EQ(Locators->Records()->GetByID(QStringLiteral("1"))->Registry(),
            QStringLiteral("1,3,2,1,\"0,01\",,Data,2,1,5,0"));
  EXPECT_EQ(Locators->Records()->GetByID(QStringLiteral("2"))->Registry(),
            QStringLiteral("0,0,1,0,1,X,,0,0,0,0"));
  // The missing scaling factor is stored as 0, not 1. That does no harm to the values, because
  // ScalingFactor() reads an entry of 0 as 1.
  EXPECT_EQ(Locators->Records()->GetByID(QStringLiteral("3"))->Registry(),
            QStringLiteral("0,0,0,0,0,BBK.X,,0,0,0,0"));
  for (const char* id : {"1", "2", "3"})
    EXPECT_EQ(
        Locators->Records()->GetByID(QLatin1String(id))->IntValuesByName(QStringLiteral("Version")),
        1)
        << id;
  // The version field now stops a second conversion, which would otherwise look for named settings
  // in text that no longer has them.
  EXPECT_EQ(MigrateSeriesLocatorRecords(Locators->Records()), 0);

  // The item's block takes the migrated position and scaling as they were (its row follows the
  // version's start row, one series per column).
  DefineItem("1", "Exports", "1");
  DefineTheme("1", "All", QStringLiteral("1"));
  MakeProjectManager();
  MakeItemManagers({QStringLiteral("1")});
  // Locators 2 and 3 belong to the same item, so the block is searched by its locator's ID rather
  // than taken by index.
  const TResourceBlock* block = nullptr;
  for (int i = 0; i < Item("1")->ResourceBlocks()->Count(); ++i)
    if (Item("1")->ResourceBlocks()->GetResourceBlock(i)->SeriesLocatorID() == QStringLiteral("1"))
      block = Item("1")->ResourceBlocks()->GetResourceBlock(i);
  ASSERT_NE(block, nullptr);
  // Columns count from 0, so the old letter C becomes 2.
  EXPECT_EQ(block->Col(), 2);
  EXPECT_EQ(block->ColShift(), 1);
  EXPECT_EQ(block->RowShift(), 0);
  EXPECT_DOUBLE_EQ(block->ScalingFactor(), 0.01);
  EXPECT_EQ(block->SheetName(), QStringLiteral("Data"));
}

// The first registry entry, the time span, picks the window of a block: 1 ends with the edition's
// quarter, 2 begins on the day after it, and 0 covers the whole time axis.
TEST_F(TResourceBlockTest, TheProjectsEditionSplitsHistoryFromForecast) {
  AddResourceFiles(QStringLiteral("7"), {QStringLiteral("2012-Q3=bbk.xls")});
  DefineItem("1", "Exports", "1");
  DefineLocator("5-1", "1", "7", FrequencyQuarter, QStringLiteral("1,0,1,0,1,X,,0,0,0,0"));
  DefineLocator("5-2", "1", "7", FrequencyQuarter, QStringLiteral("2,0,1,0,1,X,,0,0,0,0"));
  DefineLocator("5-3", "1", "7", FrequencyQuarter, QStringLiteral("0,0,1,0,1,X,,0,0,0,0"));
  DefineTheme("1", "All", QStringLiteral("1"));
  MakeProjectManager();
  // The slot's name ends in the resource ID, here 7. The edition is set before the item managers
  // are made, so that the blocks find it when they work out their windows.
  Active()
      ->Slots()
      ->GetSlotByName(QStringLiteral("Resource Edition7"))
      ->SetValue(QStringLiteral("2012-Q3"));
  MakeItemManagers({QStringLiteral("1")});
  const TResourceBlockList* blocks = Item("1")->ResourceBlocks();
  ASSERT_EQ(blocks->Count(), 3);
  const TTimeSpan* total = Time->Axis()->TotalSpan();
  // The edition 2012-Q3 ends on 30 September 2012. Block 0 therefore runs from the start of the
  // axis to that day and block 1 from 1 October 2012 to its end, so the two neither overlap nor
  // leave a gap.
  const struct {
    int Block;
    TDateTime Start;
    TDateTime Finish;
  } windows[] = {{0, total->BegDate(), EncodeDate(2012, 9, 30)},
                 {1, EncodeDate(2012, 10, 1), total->EndDate()},
                 {2, total->BegDate(), total->EndDate()}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.Block);
    EXPECT_EQ(blocks->GetResourceBlock(w.Block)->StartDate(), w.Start);
    EXPECT_EQ(blocks->GetResourceBlock(w.Block)->FinishDate(), w.Finish);
  }
}

TEST_F(TResourceBlockTest, ItemsMadeTogetherTakeTheirOwnLocatorsInTableOrder) {
  AddResourceFiles(QStringLiteral("7"), {QStringLiteral("2012-Q3=bbk.xls")});
  DefineItem("1", "Exports", "1");
  DefineItem("2", "Imports", "1");
  // The locators of the two items alternate in the table, so a mix-up between items or a changed
  // order would show. IDs beginning with 5 go to item 1, the others to item 2.
  for (const char* id : {"5-1", "6-1", "5-2", "6-2", "5-3"})
    DefineLocator(id, id[0] == '5' ? "1" : "2", "7", FrequencyQuarter,
                  QStringLiteral("0,0,1,0,1,X,,0,0,0,0"));
  // The theme names both items, so the single call that makes the managers has to share out the
  // locators among them.
  DefineTheme("1", "All", QStringLiteral("1,2"));
  MakeProjectManager();
  MakeItemManagers({QStringLiteral("1")});
  const auto locators = [this](const char* AItem) {
    return ValueTextToEntries(
        Item(AItem)->Slots()->GetSlotByName(QStringLiteral("Series Locators"))->Value());
  };
  EXPECT_EQ(locators("1"),
            (QStringList{QStringLiteral("5-1"), QStringLiteral("5-2"), QStringLiteral("5-3")}));
  EXPECT_EQ(locators("2"), (QStringList{QStringLiteral("6-1"), QStringLiteral("6-2")}));
}

// Locator 5-1 may be written by the user and 7-1 may not. Every step works on both at once, to
// show that a refusal for one does not hold up the other.
TEST_F(TResourceBlockTest, BlockEditsReachOnlyTheLocatorsTheUserMayWrite) {
  DefineItem("1", "Exports", "1");
  DefineLocator("5-1", "1", "7", FrequencyQuarter, QStringLiteral("0,0,1,0,1,X,,0,0,0,0"));
  DefineLocator("7-1", "1", "7", FrequencyQuarter, QStringLiteral("0,0,1,0,1,Y,,0,0,0,0"));
  DefineTheme("1", "All", QStringLiteral("1"));
  MakeProjectManager();
  MakeItemManagers({QStringLiteral("1")});
  TDataItem* item = Item("1");
  ASSERT_EQ(item->ResourceBlocks()->Count(), 2);
  // The user's own locator takes the new code; another user's stays as it was.
  for (int i = 0; i < 2; ++i)
    item->ResourceBlocks()
        ->GetResourceBlock(i)
        ->GetSlotByName(QStringLiteral("Resource Series Code"))
        ->SetValue(QStringLiteral("Z"));
  EXPECT_EQ(Locators->Records()->GetByID(QStringLiteral("5-1"))->Registry(),
            QStringLiteral("0,0,1,0,1,Z,,0,0,0,0"));
  EXPECT_EQ(Locators->Records()->GetByID(QStringLiteral("7-1"))->Registry(),
            QStringLiteral("0,0,1,0,1,Y,,0,0,0,0"));
  // The refused edit is not dropped silently; it leaves a message among the infos.
  EXPECT_TRUE(InfoTexts()
                  .join(QLatin1Char('\n'))
                  .contains(QStringLiteral("No permission to write the series locator.")));

  // Deleting every locator from the window's side asks first; the other user's locator stays.
  Dialog.Answers << TScriptedDialog::TAnswer{drSecond};
  // The option -1 addresses all locators instead of a single block. The second answer declines, so
  // both blocks must still be there.
  Send(item, msgDeleteSlotBlock, -1);
  EXPECT_EQ(item->ResourceBlocks()->Count(), 2);
  Dialog.Answers << TScriptedDialog::TAnswer{drFirst};
  Send(item, msgDeleteSlotBlock, -1);
  // value(0) yields an empty string if no dialog came up, so the test then fails here instead of
  // reading past the end of the list.
  EXPECT_EQ(DialogTexts().value(0), QStringLiteral("Really delete all active series locators?"));
  // The erased records, the item's slot and its blocks must agree: 5-1 is gone from all three, and
  // 7-1 remains as the only block.
  EXPECT_EQ(Locators->Erased, QStringList{QStringLiteral("5-1")});
  EXPECT_EQ(item->Slots()->GetSlotByName(QStringLiteral("Series Locators"))->Value(),
            QStringLiteral("7-1"));
  EXPECT_EQ(item->ResourceBlocks()->Count(), 1);

  // A new locator belongs to the item and becomes its block at once.
  Send(item, msgAddSlotBlock, -1);
  ASSERT_EQ(item->ResourceBlocks()->Count(), 2);
  // The remaining block of 7-1 keeps index 0, so the new one is found at index 1.
  const TRecord* made = item->ResourceBlocks()->GetResourceBlock(1)->SeriesLocator();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->StrValuesByName(QStringLiteral("ItemID")), QStringLiteral("1"));
  // A new record starts at version 1, so the migration will not take it for one of the old layout.
  EXPECT_EQ(made->IntValuesByName(QStringLiteral("Version")), 1);
}

// An edit of another user's locator is refused before the block takes it: the slot shows the
// stored value again and the block keeps reading what the record holds.
TEST_F(TResourceBlockTest, ARefusedSlotEditPutsBackTheStoredValueInSlotAndBlock) {
  DefineItem("1", "Exports", "1");
  // The registry carries a code, a sheet and a position together, so that the slots start from
  // values that can be told apart from the typed ones.
  DefineLocator("7-1", "1", "7", FrequencyQuarter, QStringLiteral("0,0,1,0,1,Y,S1,2,0,3,0"));
  DefineTheme("1", "All", QStringLiteral("1"));
  MakeProjectManager();
  MakeItemManagers({QStringLiteral("1")});
  TResourceBlock* block = Item("1")->ResourceBlocks()->GetResourceBlock(0);
  ASSERT_NE(block, nullptr);
  const TRecord* locator = Locators->Records()->GetByID(QStringLiteral("7-1"));
  ASSERT_NE(locator, nullptr);
  const QString registry = locator->Registry();
  // The block as the record makes it: every value it reads and writes.
  const auto state = [block] {
    // The block is asked anew on each call, so lists taken before and after an edit can be
    // compared as a whole. A failure then shows which value moved.
    return QStringList{block->ResourceID(),
                       QString::number(block->Frequency()),
                       QString::number(block->TimeSpanID()),
                       QString::number(block->CSATypeID()),
                       QString::number(block->SeriesTypeID()),
                       QString::number(block->DisplayTypeID()),
                       QString::number(block->ScalingFactor()),
                       block->SeriesCode(),
                       block->SheetName(),
                       QString::number(block->Col()),
                       QString::number(block->ColShift()),
                       QString::number(block->Row()),
                       QString::number(block->RowShift()),
                       block->Registry()->Values()};
  };
  const QStringList before = state();
  using namespace ResourceBlockSlot;
  // Each case types a value into one slot. Resource and frequency are among them although they are
  // not part of the registry text.
  const struct {
    const QString& Slot;
    QString Typed;
  } cases[] = {
      {SlotResource, QStringLiteral("9")},         {SlotFrequency, QString::number(FrequencyMonth)},
      {SlotTimeSpan, QStringLiteral("2")},         {SlotCSAType, QStringLiteral("1")},
      {SlotSeriesType, QStringLiteral("3")},       {SlotDisplayType, QStringLiteral("1")},
      {SlotScalingFactor, QStringLiteral("1000")}, {SlotSeriesCode, QStringLiteral("Z")},
      {SlotSheet, QStringLiteral("S2")},           {SlotColumn, QStringLiteral("D")},
      {SlotColShift, QStringLiteral("4")},         {SlotRow, QStringLiteral("9")},
      {SlotRowShift, QStringLiteral("5")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot.toStdString());
    TSlot* slot = block->GetSlotByName(c.Slot);
    ASSERT_NE(slot, nullptr);
    const QString shown = slot->Value();
    // The typed value has to differ from the shown one, otherwise an edit that was wrongly
    // accepted would look like one that was put back.
    ASSERT_NE(shown, c.Typed);
    // Old messages are cleared so that the refusal found below must come from this case.
    InfoCenter().ClearInfos(nullptr, -1);
    slot->SetValue(c.Typed);
    EXPECT_EQ(slot->Value(), shown);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(locator->Registry(), registry);
    // Frequency and resource are stored in fields of their own, so comparing the registry text
    // would miss a change to them.
    EXPECT_EQ(locator->IntValuesByName(QStringLiteral("FrequencyID")), FrequencyQuarter);
    EXPECT_EQ(locator->StrValuesByName(QStringLiteral("ResourceID")), QStringLiteral("7"));
    EXPECT_TRUE(InfoTexts()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("No permission to write the series locator.")));
  }
}

TEST_F(TResourceBlockTest, ALocatorKeepsItsCaptionInTheNameFieldsOfItsTable) {
  // The locator table as a new installation has it: the caption in the language fields.
  QStringList columns{QStringLiteral("ID"), QStringLiteral("Name_EN"), QStringLiteral("Name_DE"),
                      QStringLiteral("Name_FR")};
  for (const TMemoryFieldDef& column : TableFieldColumns(QStringLiteral("SeriesLocator")))
    columns << column.Name;
  // The fields are laid out again before the first record is added, since the record's values are
  // addressed through these definitions.
  Locators->FieldDefinitions()->Clear();
  Locators->DefineFields(columns);
  DefineItem("1", "Exports", "1");
  // Only the ID is given here; the remaining fields are filled by name, which keeps the test
  // independent of the column order.
  TRecord* locator = Locators->AddRecord(QStringList{QStringLiteral("5-11")});
  locator->SetName(QStringLiteral("Saved caption"));
  locator->SetValuesByName(SeriesLocatorField::ItemID, QStringLiteral("1"));
  locator->SetValuesByName(SeriesLocatorField::ResourceID, QStringLiteral("7"));
  locator->SetValuesByName(SeriesLocatorField::FrequencyID, QString::number(FrequencyQuarter));
  locator->SetValuesByName(SeriesLocatorField::Version, QStringLiteral("1"));
  locator->SetRegistry(QStringLiteral("0,0,1,0,1,X,,0,0,0,0"));
  DefineTheme("1", "All", QStringLiteral("1"));
  MakeProjectManager();
  MakeItemManagers({QStringLiteral("1")});
  TDataItem* item = Item("1");
  ASSERT_EQ(item->ResourceBlocks()->Count(), 1);
  TResourceBlock* block = item->ResourceBlocks()->GetResourceBlock(0);
  // The block must hold this very record and not a copy, because the renaming below is checked
  // through the same pointer.
  ASSERT_EQ(block->SeriesLocator(), locator);
  EXPECT_EQ(block->Caption(), QStringLiteral("Saved caption"));
  // A changed key renames the block, and the record with it.
  block->GetSlotByName(QStringLiteral("Resource CSA Type"))->SetValue(QStringLiteral("1"));
  // Only the difference is checked, not the wording of the new caption; the next line then ties
  // the record's field to whatever the block shows.
  EXPECT_NE(block->Caption(), QStringLiteral("Saved caption"));
  EXPECT_EQ(locator->StrValuesByName(QStringLiteral("Name_EN")), block->Caption());
}

} // namespace
