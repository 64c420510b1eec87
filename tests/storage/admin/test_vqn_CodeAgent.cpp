// The code-scheme agent on the shipped tables: which tables are categories, a scheme applied to
// every coded table (first row wins, no row empties), codes edited one at a time and the switch
// for used records.
#include "DatabaseFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "storage/admin/vqn_CodeAgent.h"

#include <gtest/gtest.h>

namespace {

// Runs the code agent against real system and user stores and checks its effect on the records in
// those stores. The fixture opens both managers, hands them to the directory and then makes the
// agent, which tests steer through its slots. A test picks a scheme first, since applying or
// editing codes works on the chosen one, and then adds rows to the "Code" table or lets the agent
// write them. Results are read back from the records themselves, from the row count or from the
// messages a listening agent logs.
QString Q0(qint32 ANumber) {
  return QStringLiteral("0") + QString::number(ANumber);
}

class CodeAgentTest : public TDatabaseTest {
protected:
  void SetUp() override {
    TDatabaseTest::SetUp();
    // Both managers stand in the directory before the agent is made, so the agent finds its tables
    // from the start.
    Directory.SetSystemManager(OpenSystem());
    Directory.SetUserManager(OpenUser());
    Codes = ::MakeAgent<TCodeAgent>({.Owner = Container.get()});
    ASSERT_NE(Codes, nullptr);
  }
  IRecordStore* Store(const char* ATable) const {
    return Directory.GetProxyAllByTable(QLatin1String(ATable));
  }
  TRecord* Make(const char* ATable) {
    TRecord* record = nullptr;
    QString error;
    // A failed MakeRecord is reported here but does not stop the caller, which would go on with a
    // null record.
    EXPECT_TRUE(Store(ATable)->MakeRecord(nullptr, record, error)) << error.toStdString();
    return record;
  }
  // A "Code" row of the scheme for a record of a table.
  void AddCode(const QString& AScheme, const QString& ATable, const QString& ARecord,
               const QString& ACode) {
    TRecord* code = Make("Code");
    code->SetValuesByName(QStringLiteral("CodeSchemeID"), AScheme);
    code->SetValuesByName(QStringLiteral("TableID"), ATable);
    code->SetValuesByName(QStringLiteral("RecordID"), ARecord);
    code->SetValuesByName(QStringLiteral("Code"), ACode);
  }
  TRecord* SchemeChosen() {
    TRecord* scheme = Make("CodeScheme");
    Codes->Slots()->GetSlotByName(QStringLiteral("Scheme"))->SetVRecord(scheme);
    // Confirms that the slot passed the choice on to the agent; the tests build their code rows
    // with this same scheme ID.
    EXPECT_EQ(Codes->SchemeID(), scheme->ID());
    return scheme;
  }
  qsizetype CodeRows() const { return Store("Code")->Records()->Count(); }

  TCodeAgent* Codes{nullptr};
};

TEST_F(CodeAgentTest, MetadataTablesOtherThanCodeLinksAndSeriesCodesAreCategories) {
  const TRecordList* tables = Store("Table")->Records();
  struct TCase {
    const char* ID;
    bool Valid;
  };
  for (const TCase& c :
       {TCase{"35", true}, TCase{"43", true}, TCase{"59", true}, TCase{"58", false},
        TCase{"61", false}, TCase{"67", false}, TCase{"56", true}}) {
    SCOPED_TRACE(c.ID);
    const TRecord* table = tables->GetByID(QLatin1String(c.ID));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(TCodeAgent::IsValidCategory(table), c.Valid);
  }
  // Organisation tables (types 1 and 3) are none.
  for (qsizetype i = 0; i < tables->Count(); ++i) {
    const TRecord* table = tables->Records(i);
    const QString type = table->StrValuesByName(QStringLiteral("TableTypeID"));
    if (type == QLatin1String("1") || type == QLatin1String("3"))
      EXPECT_FALSE(TCodeAgent::IsValidCategory(table)) << table->DefCode().toStdString();
  }
  // Nor is a category refused by the slot.
  TSlot* category = Codes->Slots()->GetSlotByName(QStringLiteral("Category"));
  // The slot has to agree with the static check: 58 is refused and 35 accepted, as in the table of
  // cases above.
  EXPECT_FALSE(Codes->IsValidSlotRecord(category, tables->GetByID(QStringLiteral("58"))));
  EXPECT_TRUE(Codes->IsValidSlotRecord(category, tables->GetByID(QStringLiteral("35"))));
}

TEST_F(CodeAgentTest, ApplyingASchemeWritesItsFirstCodesAndEmptiesTheOthers) {
  const TRecord* scheme = SchemeChosen();
  TRecordList* activities = Store("Activity")->Records();
  ASSERT_GE(activities->Count(), 2);
  TRecord* first = activities->Records(0);
  TRecord* second = activities->Records(1);
  // The old code gives the scheme something to clear; without it the empty result below would
  // prove nothing.
  second->SetValuesByName(QStringLiteral("Code"), QStringLiteral("old"));
  // A system table with codes of its own, its number written with a leading zero.
  TRecord* area = Store("ActivityType")->Records()->Records(0);
  ASSERT_NE(area, nullptr);
  // Q0 puts a zero in front, so a table number 12 would be stored as "012". The agent must match
  // table numbers by value, not by their text.
  const QString typeTable = Q0(Directory.TableNameToID(QStringLiteral("ActivityType")));
  // Two rows for the same record: A-1 was added first and must win over A-2.
  AddCode(scheme->ID(), QStringLiteral("35"), first->ID(), QStringLiteral("A-1"));
  AddCode(scheme->ID(), QStringLiteral("35"), first->ID(), QStringLiteral("A-2"));
  AddCode(scheme->ID(), typeTable, area->ID(), QStringLiteral("R-1"));
  // Another scheme's code is not this one's.
  AddCode(scheme->ID() + QStringLiteral("9"), QStringLiteral("35"), second->ID(),
          QStringLiteral("X"));
  Codes->ApplyScheme();
  EXPECT_EQ(first->StrValuesByName(QStringLiteral("Code")), QStringLiteral("A-1"));
  // Neither the old code nor the other scheme's X may remain: a record without a row in the chosen
  // scheme ends up empty.
  EXPECT_EQ(second->StrValuesByName(QStringLiteral("Code")), QString());
  EXPECT_EQ(area->StrValuesByName(QStringLiteral("Code")), QStringLiteral("R-1"));
}

TEST_F(CodeAgentTest, AnEditedCodeMakesChangesOrDeletesItsRowAndTheSameCodeDoesNothing) {
  const TRecord* scheme = SchemeChosen();
  const TRecord* activity = Store("Activity")->Records()->Records(0);
  // Every agent hears of a changed code row; a listener counts what reaches it.
  QStringList heard;
  // The log is a static pointer to a local list, so it is set back to null at the end of the test,
  // before the list goes out of scope.
  TWidgetAgent::Log = &heard;
  ::MakeAgent<TWidgetAgent>({.Owner = Container.get(), .IntraClassName = QStringLiteral("Ear")});
  const auto changes = [&heard] {
    return heard.filter(QStringLiteral("<") + QString::number(msgRecordModified)).size();
  };
  const qsizetype before = CodeRows();
  Codes->UpdateCode(activity, 35, QStringLiteral("N-1"));
  ASSERT_EQ(CodeRows(), before + 1);
  TRecord* row = Codes->FindCodeRecord(scheme->ID(), 35, activity->ID());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->StrValuesByName(QStringLiteral("TableID")), QStringLiteral("35"));
  const qsizetype heardBefore = changes();
  // Giving the same code again must neither add a row nor send a message; the two counts taken
  // before are compared for that.
  Codes->UpdateCode(activity, 35, QStringLiteral("N-1"));
  EXPECT_EQ(CodeRows(), before + 1);
  EXPECT_EQ(changes(), heardBefore);
  Codes->UpdateCode(activity, 35, QStringLiteral("N-2"));
  // A changed code may send more than one message, so the test asks for more than before and not
  // for an exact number.
  EXPECT_GT(changes(), heardBefore);
  EXPECT_EQ(Codes->SchemeCode(scheme->ID(), 35, activity->ID()), QStringLiteral("N-2"));
  // An empty code removes the row instead of storing an empty text, so the lookup finds nothing.
  Codes->UpdateCode(activity, 35, QString());
  EXPECT_EQ(Codes->FindCodeRecord(scheme->ID(), 35, activity->ID()), nullptr);
  TWidgetAgent::Log = nullptr;
}

TEST_F(CodeAgentTest, UsedRecordsOnlyIsOfferedWhereDataItemsUseTheRecords) {
  TSlot* category = Codes->Slots()->GetSlotByName(QStringLiteral("Category"));
  const TSlot* used = Codes->Slots()->GetSlotByName(QStringLiteral("Used Records Only"));
  for (const int id : {35, 37, 41, 43, 46, 51, 44, 59, 56}) {
    SCOPED_TRACE(id);
    category->SetVIDInt(id);
    // Makes sure the slot really switched the category; otherwise the check below would look at
    // the state left by the previous one.
    ASSERT_EQ(Codes->CategoryID(), id);
    // The switch is off for 44, 59 and 56 and on for the other six. The order of the list makes it
    // go from on to off, and back on is not covered.
    EXPECT_EQ(used->Enabled(), id != 44 && id != 59 && id != 56);
  }
}

} // namespace
