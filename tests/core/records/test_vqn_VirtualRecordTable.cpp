/*
 * Exercises an in-memory data set that is read and written through a cursor, and a record table
 * that can be used as such a data set and exchanges its rows with record objects. The first
 * fixture declares its columns by hand; the second takes them from the field definitions of a fake
 * store, which also supplies the record list and the defaults record. Rows go in between Append or
 * Edit and Post, and the checks then read them back through the cursor, the record list or the
 * table's active record. Both helpers move the cursor, so tests reposition it before they read
 * single cells.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/system/all_Text.h"

#include <QStringList>

#include <vector>

namespace {

// ---- the data set ----

QStringList ColumnTexts(TMemoryDataSet& AData, qsizetype AColumn) {
  // Walks the whole table and leaves the cursor past the last row, so a caller needs First()
  // before it reads or edits a cell again.
  QStringList texts;
  for (AData.First(); !AData.Eof(); AData.Next())
    texts << AData.Fields(AColumn)->AsString();
  return texts;
}

// Values fill the columns from the left, and columns without a value stay unset. There must not be
// more values than columns, because Fields() returns nullptr past the last one. The new row is
// current afterwards.
void AppendRow(TMemoryDataSet& AData, const std::vector<const char*>& AValues) {
  AData.Append();
  for (size_t i = 0; i < AValues.size(); ++i)
    AData.Fields(qsizetype(i))->SetAsString(QString::fromUtf8(AValues[i]));
  AData.Post();
}

class MemoryDataSetTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // The tests address columns by position, so this order matters: ID is 0, Since is 1, Stamp is
    // 2.
    FData.AddFieldDef(QStringLiteral("ID"), ftString, 40);
    FData.AddFieldDef(QStringLiteral("Since"), ftDate, 0);
    FData.AddFieldDef(QStringLiteral("Stamp"), ftDateTime, 0);
  }
  TMemoryDataSet FData;
};

TEST_F(MemoryDataSetTest, RowsAreAppendedEditedAndDeletedThroughTheCursor) {
  EXPECT_TRUE(FData.IsEmpty());
  // On an empty table First() lands directly on Eof. Fields() still hands out a field there, and
  // it reads as empty text.
  FData.First();
  EXPECT_TRUE(FData.Eof());
  EXPECT_FALSE(FData.HasCurrentRow());
  EXPECT_EQ(FData.Fields(0)->AsString(), QString());

  AppendRow(FData, {"1", "2012-03-05", "2012-03-05 14-30-05"});
  AppendRow(FData, {"2", "", ""});
  AppendRow(FData, {"3", "2013-01-01", "2013-01-01"});
  EXPECT_EQ(FData.RecordCount(), 3);
  // RecNo counts from 0, so the last of three rows is 2.
  EXPECT_EQ(FData.RecNo(), 2); // the posted row is current
  EXPECT_EQ(ColumnTexts(FData, 0),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(ColumnTexts(FData, 1),
            (QStringList{QStringLiteral("2012-03-05"), QString(), QStringLiteral("2013-01-01")}));
  // A stamp at midnight reads back as the bare date, so the third row shows no time part.
  EXPECT_EQ(ColumnTexts(FData, 2), (QStringList{QStringLiteral("2012-03-05 14-30-05"), QString(),
                                                QStringLiteral("2013-01-01")}));

  FData.First();
  EXPECT_DOUBLE_EQ(FData.Fields(1)->AsDateTime(), EncodeDate(2012, 3, 5));
  // Both lookups must give the same field object, not just equal ones. Names are case-sensitive,
  // so "since" finds nothing.
  EXPECT_TRUE(FData.FieldByName(QStringLiteral("Since")) == FData.Fields(1));
  EXPECT_EQ(FData.FieldByName(QStringLiteral("since")), nullptr);
  EXPECT_EQ(FData.Fields(3), nullptr);

  // Writes need Append or Edit; Cancel drops the edit.
  EXPECT_FALSE(FData.Fields(0)->SetAsString(QStringLiteral("x")));
  ASSERT_TRUE(FData.Edit());
  FData.Fields(0)->SetAsString(QStringLiteral("one"));
  // While an edit is open, the field already reads the pending value; Cancel brings the stored "1"
  // back.
  EXPECT_EQ(FData.Fields(0)->AsString(), QStringLiteral("one"));
  FData.Cancel();
  EXPECT_EQ(FData.Fields(0)->AsString(), QStringLiteral("1"));
  FData.Edit();
  FData.Fields(0)->SetAsString(QStringLiteral("one"));
  // Date and time are encoded as numbers that add up to one stamp.
  FData.Fields(2)->SetAsDateTime(EncodeDate(2014, 2, 3) + EncodeTime(4, 5, 6));
  EXPECT_TRUE(FData.Post());
  // The first Post closed the edit, so there is nothing left to post.
  EXPECT_FALSE(FData.Post());
  EXPECT_EQ(FData.Fields(2)->AsString(), QStringLiteral("2014-02-03 04-05-06"));

  FData.Next();
  // The cursor is on row "2". Deleting it moves the following row into its place, so "3" is
  // current without a call to Next(). One more Next() reaches Eof, where Edit and Delete both
  // refuse.
  EXPECT_TRUE(FData.Delete());
  EXPECT_EQ(FData.Fields(0)->AsString(), QStringLiteral("3"));
  FData.Next();
  EXPECT_TRUE(FData.Eof());
  EXPECT_FALSE(FData.Edit());
  EXPECT_FALSE(FData.Delete());
  EXPECT_EQ(ColumnTexts(FData, 0), (QStringList{QStringLiteral("one"), QStringLiteral("3")}));

  // New columns make a new, empty table.
  FData.AddFieldDef(QStringLiteral("More"), ftMemo, 0);
  EXPECT_EQ(FData.RecordCount(), 0);
  EXPECT_EQ(FData.FieldCount(), 4);
  FData.ClearFieldDefs();
  EXPECT_EQ(FData.FieldCount(), 0);
  EXPECT_EQ(FData.FieldDefs().Count(), 0);
}

// ---- the record table ----

class VirtualRecordTableTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // The info center outlives a single test, so it is emptied before and after each one;
    // otherwise the defect count in the last test could include entries from elsewhere.
    InfoCenter().ClearInfos(nullptr, -1);
    TFieldDefinitionList* definitions = FUnit.FieldDefinitions();
    definitions->AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
    definitions->AddFieldDefinition(QStringLiteral("Name"), ftString, 200);
    definitions->AddFieldDefinition(QStringLiteral("Since"), ftDate, 0);
    definitions->AddFieldDefinition(QStringLiteral("Modified"), ftDateTime, 0);
    definitions->Defaults()->Saved();
    // The definitions must be complete before this call, because the new table builds its active
    // record from them. BuildFields then derives the columns from the same definitions.
    FTable = FUnit.MakeVTable();
    FTable->BuildFields();
    // Collects the ID passed with each change event, so a test can show that loading rows raises
    // none.
    FUnit.Records()->OnRecordsModified = [this](TRecordList*, const QString& AID) {
      FEvents << AID;
    };
  }
  void TearDown() override {
    InfoCenter().ClearInfos(nullptr, -1);
    TPemlaTest::TearDown();
  }

  TFakeRecordStore FUnit{QStringLiteral("Unit"), 20};
  // Made by FUnit in SetUp and not deleted by the fixture.
  TVirtualRecordTable* FTable{nullptr};
  QStringList FEvents;
};

// A leading underscore marks the ID of a defaults record, and decoding strips it: "_1" becomes "1"
// and "_" becomes an empty ID. A trailing underscore, as in "1_", does not count.
TEST_F(VirtualRecordTableTest, DefaultRecordIDs) {
  struct {
    const char* ID;
    bool IsDefault;
    const char* Decoded;
  } const cases[] = {
      {"_1", true, "1"}, {"_", true, ""}, {"1", false, "1"}, {"1_", false, "_"}, {"", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    const QString id = QString::fromUtf8(c.ID);
    EXPECT_EQ(TVirtualRecordTable::IsDefaultRecord(id), c.IsDefault);
    // Decoding and encoding are checked as a round trip, for default IDs only.
    if (c.IsDefault) {
      EXPECT_EQ(TVirtualRecordTable::DecodeDefaultRecordID(id), QString::fromUtf8(c.Decoded));
      EXPECT_EQ(TVirtualRecordTable::EncodeDefaultRecordID(QString::fromUtf8(c.Decoded)), id);
    }
  }
}

TEST_F(VirtualRecordTableTest, ColumnsFollowTheFieldDefinitions) {
  EXPECT_EQ(FTable->Proxy(), &FUnit);
  EXPECT_EQ(FTable->FieldDefinitions(), FUnit.FieldDefinitions());
  ASSERT_EQ(FTable->FieldCount(), 4);
  EXPECT_EQ(FTable->Fields(1)->FieldName(), QStringLiteral("Name"));
  EXPECT_EQ(FTable->Fields(1)->Size(), 200);
  EXPECT_EQ(FTable->Fields(2)->DataType(), ftDate);
  EXPECT_FALSE(FTable->FieldDefs().Items(0)->Required);
  EXPECT_TRUE(FUnit.FieldDefinitions()->Equals(&FTable->FieldDefs()));

  TFieldDefinitionList copy;
  FTable->FillFieldDefinitions(&copy);
  // A null target is accepted and ignored.
  FTable->FillFieldDefinitions(nullptr);
  EXPECT_TRUE(copy.Equals(FUnit.FieldDefinitions()));
  // The defaults record gets one value per column, and filling it does not mark it as modified.
  EXPECT_EQ(copy.Defaults()->Count(), 4);
  EXPECT_FALSE(copy.Defaults()->Modified());

  // The active record was built before the columns, from the same definitions.
  EXPECT_TRUE(FTable->ActiveRecord()->StructureEquals(FUnit.FieldDefinitions()));
}

TEST_F(VirtualRecordTableTest, FillRecordsLoadsRowsAndTheDefaultsRow) {
  AppendRow(*FTable, {"7", "Euro", "2012-03-05", "2012-03-05 14-30-05"});
  AppendRow(*FTable, {"_1", "Default name", "", ""});
  AppendRow(*FTable, {"5-3", "Dollar", "", "2013-01-01"});
  TRecordList* records = FUnit.Records();
  FTable->FillRecords(records);

  // Each ID in the text is preceded by a comma. The "_1" row is absent because it goes to the
  // defaults record instead of the list.
  EXPECT_EQ(records->DelimitedIDText(), QStringLiteral(",7,5-3"));
  EXPECT_FALSE(records->Modified());
  EXPECT_TRUE(FEvents.isEmpty());
  TRecord* euro = records->GetByID(QStringLiteral("7"));
  ASSERT_NE(euro, nullptr);
  EXPECT_TRUE(euro->StructureEquals(FUnit.FieldDefinitions()));
  EXPECT_EQ(euro->StrValuesByName(QStringLiteral("Since")), QStringLiteral("2012-03-05"));
  EXPECT_EQ(euro->StrValuesByName(QStringLiteral("Modified")),
            QStringLiteral("2012-03-05 14-30-05"));
  EXPECT_EQ(euro->RecordList(), records);
  EXPECT_EQ(records->GetByID(QStringLiteral("5-3"))->StrValuesByName(QStringLiteral("Since")),
            QString());

  TRecord* defaults = FUnit.FieldDefinitions()->Defaults();
  // The defaults record takes the decoded ID, "1" from "_1", and no record with that ID appears in
  // the list.
  EXPECT_EQ(defaults->ID(), QStringLiteral("1"));
  EXPECT_EQ(defaults->StrValuesByName(QStringLiteral("Name")), QStringLiteral("Default name"));
  EXPECT_FALSE(defaults->Modified());
  EXPECT_EQ(records->GetByID(QStringLiteral("1")), nullptr);

  // Neither a null list nor a table without a store changes anything: row "9" is not added, so the
  // count stays at 2.
  FTable->FillRecords(nullptr);
  TVirtualRecordTable storeless(nullptr);
  storeless.AddFieldDef(QStringLiteral("ID"), ftString, 40);
  AppendRow(storeless, {"9"});
  storeless.FillRecords(records);
  EXPECT_EQ(records->Count(), 2);
}

TEST_F(VirtualRecordTableTest, FillRecordsTakesTextCellsAsTheyRead) {
  // A text, an empty text and an empty cell: each record holds what the column reads.
  const struct {
    const char* Case;
    const char* Name;
  } cases[] = {{"text", "Euro \xc3\xa9"}, {"empty text", ""}, {"empty cell", nullptr}};
  for (const auto& c : cases) {
    FTable->Append();
    FTable->Fields(0)->SetAsString(QString::fromLatin1(c.Case));
    // For the "empty cell" case the field is never set, which keeps the cell null rather than
    // holding an empty text.
    if (c.Name) FTable->Fields(1)->SetAsString(QString::fromUtf8(c.Name));
    FTable->Post();
  }
  TRecordList* records = FUnit.Records();
  FTable->FillRecords(records);
  ASSERT_EQ(records->Count(), qsizetype(std::size(cases)));
  FTable->First();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const TRecordField* field =
        records->GetByID(QString::fromLatin1(c.Case))->FieldsByName(QStringLiteral("Name"));
    ASSERT_NE(field, nullptr);
    const QString read = FTable->Fields(1)->AsString();
    EXPECT_EQ(field->Value().typeId(), QMetaType::QString);
    EXPECT_EQ(field->Value().toString(), read);
    // QString's comparison treats null and empty texts as equal, so the null state needs its own
    // check.
    EXPECT_EQ(field->Value().toString().isNull(), read.isNull());
    EXPECT_EQ(read.isNull(), c.Name == nullptr);
    EXPECT_TRUE(field->Valid());
    FTable->Next();
  }
}

// A stamp carried over from a neighbouring row would show here: index 2 must be empty between two
// equal stamps, and index 5 differs from index 3 by a single second.
TEST_F(VirtualRecordTableTest, FillRecordsWritesEachRowsOwnTimeStamp) {
  // Rows that share a stamp, with empty and other stamps between them.
  const char* stamps[] = {"2012-03-05 14-30-05", "2012-03-05 14-30-05", "", "2012-03-05 14-30-05",
                          "2013-01-01",          "2012-03-05 14-30-06", "", ""};
  const qsizetype count = qsizetype(std::size(stamps));
  for (qsizetype i = 0; i < count; ++i)
    AppendRow(*FTable, {QByteArray::number(i + 1).constData(), "Name", "", stamps[i]});
  TRecordList* records = FUnit.Records();
  FTable->FillRecords(records);
  ASSERT_EQ(records->Count(), count);
  for (qsizetype i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    // Relies on the list keeping the order of the table rows.
    EXPECT_EQ(records->Records(i)->StrValuesByName(QStringLiteral("Modified")),
              QLatin1String(stamps[i]));
  }
}

TEST_F(VirtualRecordTableTest, RecordsRoundTripThroughTheTable) {
  TRecord* record = FUnit.AddRecord({"7", "O'Neil", "2012-03-05", "2012-03-05 14-30-05"});
  FTable->Append();
  // Writes into the row that Append opened; the values are stored by the Post that follows.
  FTable->WriteRecordToTable(record);
  FTable->Post();
  EXPECT_EQ(FTable->Fields(2)->AsDateTime(), EncodeDate(2012, 3, 5));
  EXPECT_EQ(FTable->Fields(3)->AsDateTime(), EncodeDate(2012, 3, 5) + EncodeTime(14, 30, 5));
  EXPECT_TRUE(FTable->ValuesEqual(record, true));

  // Empty dates stay empty instead of turning into day 0.
  TRecord* undated = FUnit.AddRecord({"8", "Undated", "", ""});
  FTable->Append();
  FTable->WriteRecordToTable(undated);
  FTable->Post();
  EXPECT_TRUE(FTable->Fields(2)->IsNull());
  // The pointer is fetched once and reused below, since SnapActiveRecord refills the same object
  // from the current row.
  TRecord* active = FTable->ActiveRecord();
  FTable->SnapActiveRecord();
  EXPECT_EQ(active->ID(), QStringLiteral("8"));
  EXPECT_EQ(active->StrValuesByName(QStringLiteral("Since")), QString());
  EXPECT_EQ(active->StrValuesByName(QStringLiteral("Modified")), QString());

  FTable->First();
  FTable->SnapActiveRecord();
  EXPECT_EQ(active->StrValuesByName(QStringLiteral("Name")), QStringLiteral("O'Neil"));
  EXPECT_EQ(active->StrValuesByName(QStringLiteral("Modified")),
            QStringLiteral("2012-03-05 14-30-05"));

  // Without a current row the record is cleared; with other fields it is left alone.
  FTable->Next();
  // The table has two rows, so the second Next() moves past the end and leaves no current row.
  FTable->Next();
  FTable->SnapActiveRecord();
  EXPECT_EQ(active->ID(), QString());
  // Clearing drops the values but keeps the four fields.
  EXPECT_EQ(active->Count(), 4);
  // Has only the ID field, so its structure differs from the table's. Copying is refused in both
  // directions: the record keeps "x" and the row keeps "7".
  auto narrow = std::make_unique<TRecord>(nullptr);
  narrow->AddField(QStringLiteral("ID"))->SetValue(QStringLiteral("x"));
  FTable->First();
  FTable->WriteTableToRecord(narrow.get());
  EXPECT_EQ(narrow->ID(), QStringLiteral("x"));
  FTable->Edit();
  FTable->WriteRecordToTable(narrow.get());
  FTable->Post();
  EXPECT_EQ(FTable->Fields(0)->AsString(), QStringLiteral("7"));
}

TEST_F(VirtualRecordTableTest, ValuesEqualSkipsModifiedAndOptionallyTheID) {
  TRecord* record = FUnit.AddRecord({"7", "Euro", "2012-03-05", "2012-03-05 14-30-05"});
  // Differs from the record in ID and Modified only, so a comparison without the ID succeeds until
  // a case changes another field.
  AppendRow(*FTable, {"9", "Euro", "2012-03-05", "2013-12-31 23-59-59"});
  struct {
    const char* Name;
    const char* Field; // nullptr: no change
    const char* Value;
    bool IncludeID;
    bool Equal;
  } const cases[] = {
      {"other ID, ID skipped", nullptr, nullptr, false, true},
      {"other ID, ID included", nullptr, nullptr, true, false},
      {"other name", "Name", "Dollar", false, false},
      {"other date", "Since", "2012-03-06", false, false},
      {"Modified never counts", "Modified", "2001-01-01", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto probe = std::make_unique<TRecord>(nullptr);
    // Each case starts from a fresh copy, so a changed value does not leak into the next one.
    probe->Clone(record);
    if (c.Field) probe->SetValuesByName(QString::fromUtf8(c.Field), QString::fromUtf8(c.Value));
    FTable->First();
    EXPECT_EQ(FTable->ValuesEqual(probe.get(), c.IncludeID), c.Equal);
  }
  EXPECT_FALSE(FTable->ValuesEqual(nullptr, false));
  auto narrow = std::make_unique<TRecord>(nullptr);
  narrow->AddField(QStringLiteral("ID"));
  // A record with other fields is unequal even when the ID is skipped.
  EXPECT_FALSE(FTable->ValuesEqual(narrow.get(), false));
}

TEST_F(VirtualRecordTableTest, TableWithoutStoreHasNoDefinitions) {
  TVirtualRecordTable table(nullptr);
  EXPECT_EQ(table.Proxy(), nullptr);
  EXPECT_EQ(table.FieldDefinitions(), nullptr);
  EXPECT_EQ(table.ActiveRecord()->Count(), 0);
  // The count is exact because SetUp emptied the info center and the fixture's own table, built
  // from full definitions, reported nothing.
  EXPECT_EQ(InfoCenter().DefectCount(), 1); // the active record could not be built
  table.AddFieldDef(QStringLiteral("ID"), ftString, 40);
  table.BuildFields(); // keeps its own columns
  EXPECT_EQ(table.FieldCount(), 1);
}

} // namespace
