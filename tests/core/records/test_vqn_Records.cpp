/*
 * Tests records, the lists that hold them and the front that shows any list, against fake stores,
 * agents and a fixed clock. The fixture plugs the fakes into the services, empties the info centre
 * and collects the IDs reported by the list of its "Unit" store in FEvents. Free-standing records
 * come from MakeRecord, records of a store from AddRecord, and the two differ in what a change
 * reports. Cases usually sit in a table that is walked under SCOPED_TRACE, so that a failure names
 * its row. Some tests build on their own earlier steps, so their statements cannot be reordered
 * freely.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

#include <QDateTime>

#include <bit>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using TFieldValues = std::vector<std::pair<const char*, const char*>>;

// A free-standing record, filled while updating so that it starts unmodified.
std::unique_ptr<TRecord> MakeRecord(const TFieldValues& AFields) {
  // The null list leaves the record without a store: its table ID reads -1, its table name is
  // empty and no list reports its changes. Fields keep the order of the braces, so with {"ID",
  // ...} the ID sits at position 0, which the tests that address fields by index rely on.
  auto record = std::make_unique<TRecord>(nullptr);
  record->BeginUpdate();
  for (const auto& [name, value] : AFields)
    record->AddField(QString::fromUtf8(name))->SetValue(QString::fromUtf8(value));
  // The update must enclose both adding and filling the fields, since either of them marks a
  // record outside an update.
  record->EndUpdate();
  return record;
}

// The text starts with a comma before the first ID: records 3, 5 and 7 give ",3,5,7". An empty
// list gives an empty text without a comma.
QString IDsOf(const TRecordList& AList) {
  return AList.DelimitedIDText();
}

// The sum works because a date and a time of day share one number scale, so the result can be
// compared directly with VModified and handed to the clock.
TDateTime Stamp(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec) {
  return EncodeDate(AYear, AMonth, ADay) + EncodeTime(AHour, AMin, ASec);
}

// Gives each test a logged-in user "5", who is not the administrator, and a "Unit" store whose
// list reports into FEvents. Tests that need another user, language or store directory change the
// services or the fakes themselves.
class RecordsTest : public TPemlaTest {
protected:
  void SetUp() override {
    FServices.UserAgent = &FUser;
    FServices.SystemAgent = &FSystem;
    FServices.Stores = &FStores;
    TPemlaTest::SetUp();
    // This time is what the tests later expect as "2013-01-01 14-30-05" in the "Modified" field of
    // a changed record. Without a fixed clock those texts could not be compared.
    FClock.Set(Stamp(2013, 1, 1, 14, 30, 5));
    // The info centre is reached through a global function and outlives a test, so defects left by
    // an earlier test would otherwise be counted by DefectCount or found by LastDefect.
    InfoCenter().ClearInfos(nullptr, -1);
    // Values passed to AddRecord fill the fields in this order: {"7", "Euro", ""} means ID 7, name
    // Euro and an empty stamp. A later DefineFields call adds behind these, as the sub-record test
    // does with "Subs".
    FUnit.DefineFields({"ID", "Name", "Modified"});
    // The ID is stored as it is reported, including the empty one that the list hands over when it
    // is cleared as a whole.
    FUnit.Records()->OnRecordsModified = [this](TRecordList*, const QString& AID) {
      FEvents << AID;
    };
  }
  void TearDown() override {
    InfoCenter().ClearInfos(nullptr, -1);
    TPemlaTest::TearDown();
  }

  // Searches from the newest entry back, so a test that provokes a defect gets that one and not an
  // older one. Entries of other types and null entries are passed over. The result is null when
  // there is no defect, which is why callers assert it before reading. The entry stays with the
  // info centre and must not be used after ClearInfos.
  TInfo* LastDefect() const {
    for (qsizetype i = InfoCenter().Count() - 1; i >= 0; --i)
      if (TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itDefect) return info;
    return nullptr;
  }

  // User "5" owns IDs that start with "5-". IDs without a dash belong to user "1", so a plain "3"
  // is a foreign record to this user.
  TFakeUserAgent FUser{QStringLiteral("5")};
  TFakeSystemAgent FSystem;
  TFakeStoreDirectory FStores;
  TFakeRecordStore FUnit{QStringLiteral("Unit"), 20};
  // Grows in the order of the reports. Tests compare the whole sequence or its size, so an
  // additional report fails them just as a missing one does.
  QStringList FEvents;
};

// ---- ID scheme ----

TEST_F(RecordsTest, ComposeIDGivesPlainCounterOnlyForTheAdministrator) {
  // The counter is prefixed with the user's ID and a dash, except for user "1": user 5 with
  // counter 17 gives "5-17", user 1 gives "17". A counter of 0 is written out like any other.
  // Reading an owner back from an ID depends on this form.
  struct {
    const char* User;
    int Counter;
    const char* ID;
  } const cases[] = {{"1", 17, "17"}, {"5", 17, "5-17"}, {"5", 0, "5-0"}, {"12", 3, "12-3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    EXPECT_EQ(TRecord::ComposeID(QString::fromUtf8(c.User), c.Counter), QString::fromUtf8(c.ID));
  }
}

TEST_F(RecordsTest, OwnerAndIntraUserIDFollowTheIDScheme) {
  // The split is made at the first dash: "5-17-2" gives owner "5" and rest "17-2". Without a dash
  // the owner is "1" and the whole ID is the rest. The number form needs the rest to be a plain
  // number, so "17-2", "abc" and the empty rest of "7-" give -1.
  struct {
    const char* ID;
    const char* UserIDField; // nullptr: the record has no "UserID" field
    const char* UserID;
    const char* IntraUserID;
    int IntraUserIDInt;
  } const cases[] = {
      {"5-17", nullptr, "5", "17", 17},
      {"17", nullptr, "1", "17", 17},
      {"abc", nullptr, "1", "abc", -1},
      {"7-", nullptr, "7", "", -1},
      {"5-17-2", nullptr, "5", "17-2", -1},
      {"5-17", "", "", "17", 17}, // the field wins even when empty
      {"5-17", "9", "9", "17", 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("%1 / %2")
            .arg(QString::fromUtf8(c.ID), QString::fromUtf8(c.UserIDField ? c.UserIDField : "-"))
            .toStdString());
    // A null UserIDField builds a record without that field, and the owner is read from the ID. An
    // empty one builds the field with an empty value, and the owner is then empty instead of "5".
    auto record = c.UserIDField ? MakeRecord({{"ID", c.ID}, {"UserID", c.UserIDField}})
                                : MakeRecord({{"ID", c.ID}});
    EXPECT_EQ(record->UserID(), QString::fromUtf8(c.UserID));
    EXPECT_EQ(record->IntraUserID(), QString::fromUtf8(c.IntraUserID));
    EXPECT_EQ(record->IntraUserIDInt(), c.IntraUserIDInt);
  }
}

TEST_F(RecordsTest, IDConversionsNeverRaise) {
  // A text that is not a number as a whole is rejected, not read up to the first bad character:
  // "12a" gives 0, not 12. The fallback differs by method: IDInt gives -1, while the field
  // conversions give 0, also for a missing field. Decimals are stored with a comma, so "3,5" reads
  // as 3.5.
  auto record = MakeRecord({{"ID", "abc"}, {"Count", "12a"}, {"Factor", "3,5"}, {"Rate", "x"}});
  EXPECT_EQ(record->IDInt(), -1);
  EXPECT_EQ(record->IntValuesByName(QStringLiteral("Count")), 0);
  EXPECT_EQ(record->IntValuesByName(QStringLiteral("Missing")), 0);
  EXPECT_DOUBLE_EQ(record->FloatValuesByName(QStringLiteral("Factor")), 3.5);
  EXPECT_EQ(record->FloatValuesByName(QStringLiteral("Rate")), 0);

  record->SetIDInt(42);
  EXPECT_EQ(record->ID(), QStringLiteral("42"));
  EXPECT_EQ(record->IDInt(), 42);
  record->SetIntValuesByName(QStringLiteral("Count"), 7);
  EXPECT_EQ(record->ValuesByName(QStringLiteral("Count")).toString(), QStringLiteral("7"));
  // A stored number reads back in the storage form.
  record->SetFloatValuesByName(QStringLiteral("Rate"), 2.5);
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Rate")), QStringLiteral("2,5"));
  EXPECT_DOUBLE_EQ(record->FloatValuesByName(QStringLiteral("Rate")), 2.5);

  // A record without an "ID" field behaves like one whose ID is unreadable: empty text and -1.
  auto noID = MakeRecord({{"Name", "x"}});
  EXPECT_EQ(noID->ID(), QString());
  EXPECT_EQ(noID->IDInt(), -1);
}

TEST_F(RecordsTest, FieldAccessIsIndexSafeAndIgnoresLetterCase) {
  auto record = MakeRecord({{"ID", "7"}, {"Name", "Euro"}});
  EXPECT_EQ(record->FieldIndexByName(QStringLiteral("name")), 1);
  // An empty name is no match and gives -1, the same answer as for an unknown name.
  EXPECT_EQ(record->FieldIndexByName(QString()), -1);
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("NAME")), QStringLiteral("Euro"));
  EXPECT_TRUE(record->IsField(1, QStringLiteral("NAME")));
  EXPECT_FALSE(record->IsField(2, QStringLiteral("Name")));
  // Positions outside 0 to Count - 1 answer with null or an empty text instead of failing, on both
  // ends of the range. With two fields, 2 is the first position past the end.
  EXPECT_EQ(record->Fields(2), nullptr);
  EXPECT_EQ(record->Fields(-1), nullptr);
  EXPECT_EQ(record->FieldNames(5), QString());
  EXPECT_EQ(record->Values(5).toString(), QString());
  // Writing to a missing position or name is dropped silently: it creates no field, so Count stays
  // 2, and it does not mark the record either.
  record->SetValues(5, QStringLiteral("x"));
  record->SetValuesByName(QStringLiteral("Missing"), QStringLiteral("x"));
  EXPECT_EQ(record->Count(), 2);
  EXPECT_FALSE(record->Modified());
  // A record made without a list or definitions has fields but no definition behind them.
  EXPECT_EQ(record->FieldDefs(0), nullptr);
}

// The commas at both ends let a single entry be searched as ",U1," without hitting ",U12,". Users
// 5 and 12 with domain 3 give ",U5,U12,D3,"; when nothing is left after dropping unusable IDs, the
// text is empty and not a lone comma.
TEST_F(RecordsTest, ComposePermsListsUsersFirstBetweenCommas) {
  struct {
    QStringList Users;
    QStringList Domains;
    const char* Text;
  } const cases[] = {
      {{QStringLiteral("5"), QStringLiteral("12")}, {QStringLiteral("3")}, ",U5,U12,D3,"},
      {{}, {QStringLiteral("3")}, ",D3,"},
      {{QStringLiteral("5")}, {}, ",U5,"},
      {{}, {}, ""},
      // IDs that are no plain numbers would forge entries: left out.
      {{QStringLiteral("5,U1"), QStringLiteral("12")}, {QStringLiteral("D3"), QString()}, ",U12,"},
      {{QStringLiteral(" 7"), QStringLiteral("-1")}, {QStringLiteral("4,")}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TRecord::ComposePerms(c.Users, c.Domains), QString::fromUtf8(c.Text));
  }
}

TEST_F(RecordsTest, PermissionTests) {
  // The owner follows from the ID: "5-3" belongs to user 5 and "17" to user 1. The lists hold
  // neighbours such as U5 and U12 or D3 and D31, so that a match on part of an entry would show.
  auto owned5 = MakeRecord({{"ID", "5-3"}, {"PermRead", ",U5,U12,D3,"}, {"PermWrite", ",U7,D31,"}});
  auto owned1 = MakeRecord({{"ID", "17"}, {"PermRead", ",U12,"}, {"PermWrite", ""}});
  // An empty "PermWrite" without any "PermRead" field: the missing "PermRead" switches the
  // permission test off for writing as well as reading, so the empty write list does not lock
  // anyone out.
  auto noPerms = MakeRecord({{"ID", "5-4"}, {"PermWrite", ""}});
  // The empty "UserID" overrides the owner "1" that the ID "9" would give. An empty user would
  // then equal the empty owner, so the owner test has to refuse empty users; the cases with an
  // empty argument hold it to that.
  auto noOwner =
      MakeRecord({{"ID", "9"}, {"UserID", ""}, {"PermRead", ",U12,"}, {"PermWrite", ",U12,"}});
  struct {
    const char* Name;
    const TRecord* Record;
    // A member pointer lets one table drive the four methods, which share a signature but differ
    // in the list they read and in whether the owner counts. The domain tests know no owner: "5"
    // owns the first record as a user but is refused as a domain.
    bool (TRecord::*Test)(const QString&) const;
    const char* Argument;
    bool Expected;
  } const cases[] = {
      {"listed user reads", owned5.get(), &TRecord::ReadableByUser, "12", true},
      {"user 1 does not match U12", owned5.get(), &TRecord::ReadableByUser, "1", false},
      {"owner reads without entry", owned1.get(), &TRecord::ReadableByUser, "1", true},
      {"owner writes without entry", owned5.get(), &TRecord::WritableByUser, "5", true},
      {"write list is separate", owned5.get(), &TRecord::WritableByUser, "12", false},
      {"listed user writes", owned5.get(), &TRecord::WritableByUser, "7", true},
      {"no PermRead: anyone reads", noPerms.get(), &TRecord::ReadableByUser, "99", true},
      {"no PermRead: anyone writes", noPerms.get(), &TRecord::WritableByUser, "99", true},
      {"listed domain reads", owned5.get(), &TRecord::ReadableByDomain, "3", true},
      {"domain 31 is not 3", owned5.get(), &TRecord::ReadableByDomain, "31", false},
      {"domain writes", owned5.get(), &TRecord::WritableByDomain, "31", true},
      {"domain test has no owner test", owned5.get(), &TRecord::ReadableByDomain, "5", false},
      {"no PermRead: any domain writes", noPerms.get(), &TRecord::WritableByDomain, "8", true},
      {"empty user is no owner", noOwner.get(), &TRecord::ReadableByUser, "", false},
      {"empty user writes nothing", noOwner.get(), &TRecord::WritableByUser, "", false},
      {"empty owner reads nothing for 5", noOwner.get(), &TRecord::ReadableByUser, "5", false},
      {"empty user of a named owner", owned5.get(), &TRecord::WritableByUser, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ((c.Record->*c.Test)(QString::fromUtf8(c.Argument)), c.Expected);
  }
  EXPECT_TRUE(owned5->HasPermissions());
  EXPECT_FALSE(noPerms->HasPermissions());
}

TEST_F(RecordsTest, PermissionListsSplitUsersAndDomainsOnce) {
  // The user "5" is entered twice and a domain stands between the users. The result "5,12" keeps
  // the order of first appearance, drops the repetition and loses the letter and the outer commas.
  // A list with domains alone gives an empty user text.
  auto record = MakeRecord({{"ID", "1"},
                            {"PermRead", ",U5,D3,U12,U5,"},
                            {"PermWrite", ",D4,D4,"},
                            {"PermWriteLib", ""}});
  EXPECT_EQ(record->PermReadUser(), QStringLiteral("5,12"));
  EXPECT_EQ(record->PermReadDomain(), QStringLiteral("3"));
  EXPECT_EQ(record->PermWriteUser(), QString());
  EXPECT_EQ(record->PermWriteDomain(), QStringLiteral("4"));
  EXPECT_EQ(record->PermWriteLibUser(), QString());
}

TEST_F(RecordsTest, EditableByOwnerAndAdministratorOnly) {
  // The ID "1" is what makes this user the administrator; there is no separate flag in the fake.
  TFakeUserAgent admin(QStringLiteral("1"));
  struct {
    const char* Name;
    IUserAgent* User;
    const char* ID;
    bool Editable;
  } const cases[] = {
      {"nobody logged in", nullptr, "5-1", false},
      {"own record", &FUser, "5-1", true},
      {"another user's record", &FUser, "7-1", false},
      {"administrator's record", &FUser, "3", false},
      {"administrator edits any", &admin, "7-1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Editable reads the user from the services at the time of the call, so the same kind of
    // record changes its answer with this assignment. The record "3" has no dash, belongs to user
    // "1" and is closed to user "5". With nobody logged in, nothing is editable.
    Services().UserAgent = c.User;
    EXPECT_EQ(MakeRecord({{"ID", c.ID}})->Editable(), c.Editable);
  }
  // A user without ID does not own a record without owner.
  TFakeUserAgent nameless{QString()};
  Services().UserAgent = &nameless;
  EXPECT_FALSE(MakeRecord({{"ID", "4"}, {"UserID", ""}})->Editable());
}

// ---- multilingual fields ----

TEST_F(RecordsTest, MLValueFallsBackThroughTheLanguages) {
  // A plain field "Name" decides alone when it exists, even if it is empty while "Name_EN" has a
  // value. Otherwise the active language comes first, then the other languages in a fixed order:
  // with EN active and empty, DE wins over FR although FR stands earlier in the record. If nothing
  // is found, the result is "ID_" and the ID, such as "ID_7", unless empty texts are allowed.
  struct {
    const char* Name;
    TFieldValues Fields;
    const char* Language;
    bool AllowEmpty;
    const char* Expected;
  } const cases[] = {
      {"active language empty, EN set",
       {{"ID", "7"}, {"Name_EN", "Price"}, {"Name_DE", ""}},
       "DE",
       false,
       "Price"},
      {"active language wins",
       {{"ID", "7"}, {"Name_EN", "Price"}, {"Name_DE", "Preis"}},
       "DE",
       false,
       "Preis"},
      {"DE before FR",
       {{"ID", "7"}, {"Name_EN", ""}, {"Name_FR", "Prix"}, {"Name_DE", "Preis"}},
       "EN",
       false,
       "Preis"},
      {"all empty", {{"ID", "7"}, {"Name_EN", ""}, {"Name_DE", ""}}, "EN", false, "ID_7"},
      {"all empty allowed", {{"ID", "7"}, {"Name_EN", ""}, {"Name_DE", ""}}, "EN", true, ""},
      {"plain field", {{"ID", "7"}, {"Name", "Euro"}, {"Name_EN", "Other"}}, "EN", false, "Euro"},
      {"plain field empty", {{"ID", "7"}, {"Name", ""}, {"Name_EN", "Other"}}, "EN", false, "ID_7"},
      {"no field at all", {{"ID", "7"}}, "FR", false, "ID_7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FSystem.Language = QString::fromUtf8(c.Language);
    EXPECT_EQ(MakeRecord(c.Fields)->MLValue(QStringLiteral("Name"), c.AllowEmpty),
              QString::fromUtf8(c.Expected));
  }
  // An empty field name gives an empty text and not the "ID_7" that a missing field would give.
  EXPECT_EQ(MakeRecord({{"ID", "7"}})->MLValue(QString(), false), QString());
}

TEST_F(RecordsTest, MultilingualNameAccess) {
  FSystem.Language = QStringLiteral("DE");
  // "Name" exists in languages only, "Info" as a plain field only, so the two kinds can be
  // compared on one record. Name falls back to the English text, whereas an empty Info stays
  // empty.
  auto record = MakeRecord({{"ID", "7"}, {"Name_EN", "Price"}, {"Name_DE", ""}, {"Info", ""}});
  EXPECT_EQ(record->Name(), QStringLiteral("Price"));
  EXPECT_EQ(record->Info(), QString());
  // Writing goes to the field of the active language and leaves the others alone: "Name_DE"
  // becomes "Preis" and "Name_EN" stays "Price". MLName with a language reads just that language,
  // so FR gives an empty text without falling back.
  record->SetName(QStringLiteral("Preis"));
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Name_DE")), QStringLiteral("Preis"));
  EXPECT_EQ(record->MLName(QStringLiteral("EN")), QStringLiteral("Price"));
  EXPECT_EQ(record->MLName(QStringLiteral("FR")), QString());
  EXPECT_EQ(TRecord::MakeActiveMultilingualFieldName(QStringLiteral("Info")),
            QStringLiteral("Info_DE"));
  // The name is matched without regard to case. A plain "Info" does not count, since it carries no
  // language ending.
  EXPECT_TRUE(record->HasMLField(QStringLiteral("name")));
  EXPECT_FALSE(record->HasMLField(QStringLiteral("Info")));
  // Position 0 never counts as a multilingual field.
  EXPECT_FALSE(MakeRecord({{"Name_EN", "x"}})->HasMLField(QStringLiteral("Name")));
  // Without a system agent the active language is EN.
  Services().SystemAgent = nullptr;
  EXPECT_EQ(TRecord::MakeActiveMultilingualFieldName(QStringLiteral("Name")),
            QStringLiteral("Name_EN"));
}

// ---- field kinds and foreign keys ----

TEST_F(RecordsTest, DesignAndEditableFields) {
  // The two answers are not the same: "ID" and "ClassID" are design fields but still closed to
  // editing, while the other names refused here are refused by both tests.
  struct {
    const char* Field;
    bool Design;
    bool Editable;
  } const cases[] = {
      {"Subs", false, false},      {"Registry", false, false},     {"PermRead", false, false},
      {"PermWrite", false, false}, {"PermWriteLib", false, false}, {"Modified", false, false},
      {"Name", true, true},        {"Code", true, true},           {"ID", true, false},
      {"ClassID", true, false},
  };
  auto record = MakeRecord({{"ID", "1"}, {"Code", "X"}, {"Registry", ""}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    // Both tests go by the name: "Name" is editable here although this record has no such field.
    EXPECT_EQ(TRecord::IsDesignField(QString::fromUtf8(c.Field)), c.Design);
    EXPECT_EQ(record->IsEditableField(QString::fromUtf8(c.Field)), c.Editable);
  }
  // The cast picks the overload that takes a position instead of the one that takes a name.
  // Position 0 is "ID", 1 is "Code", 2 is "Registry", and 9 is outside the record, which counts as
  // not editable.
  EXPECT_FALSE(record->IsEditableField(qsizetype(0)));
  EXPECT_TRUE(record->IsEditableField(qsizetype(1)));
  EXPECT_FALSE(record->IsEditableField(qsizetype(2)));
  EXPECT_FALSE(record->IsEditableField(qsizetype(9)));
}

TEST_F(RecordsTest, FieldNameToRecordListTriesThePatternsInTurn) {
  TFakeRecordStore area(QStringLiteral("Area"), 1);
  TFakeRecordStore user(QStringLiteral("User"), 2);
  TFakeRecordStore unit1(QStringLiteral("Unit1"), 3);
  FStores.SystemStores.insert(QStringLiteral("Area"), &area);
  FStores.SystemStores.insert(QStringLiteral("User"), &user);
  FStores.SystemStores.insert(QStringLiteral("Unit1"), &unit1);
  // Registering the store among the user stores alone makes "UnitID" give null, as the look-up
  // asks the system stores. It also leaves "Unit1" as the one reading of "Unit1ID" that finds a
  // store, whereas "Area1ID" has to lose its digit to find "Area".
  FStores.UserStores.insert(QStringLiteral("Unit"), &FUnit); // not a system store
  struct {
    const char* Field;
    TRecordList* Expected;
  } const cases[] = {
      {"Area1ID", area.Records()},
      {"Area2ID", area.Records()},
      {"AreaID", area.Records()},
      {"UserID", user.Records()},
      {"Unit1ID", unit1.Records()}, // "Unit" is no system store
      {"UnitID", nullptr},
      {"ID", nullptr},
      {"Name", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    EXPECT_EQ(TRecord::FieldNameToRecordList(QString::fromUtf8(c.Field)), c.Expected);
  }
  // Without a store directory the answer is null for a name that was found a moment ago.
  Services().Stores = nullptr;
  EXPECT_EQ(TRecord::FieldNameToRecordList(QStringLiteral("AreaID")), nullptr);
}

// ---- modification ----

// The times of records read one after another, with stamps that repeat, change and come back as
// a download brings them: each record reads its own stamp, never the one read before.
TEST_F(RecordsTest, EachRecordReadsTheTimeOfItsOwnStamp) {
  // The order matters: a repeated stamp, a change of one second, a return to the earlier stamp, a
  // change of the year, a date without a time, then an empty and an unreadable text before a valid
  // one again. A result kept from the previous record would show up at one of these steps.
  const char* stamps[] = {"2013-01-01 14-30-05",
                          "2013-01-01 14-30-05",
                          "2013-01-01 14-30-06",
                          "2013-01-01 14-30-05",
                          "2014-01-01 14-30-05",
                          "2014-01-01",
                          "",
                          "not a time",
                          "2013-01-01 14-30-05"};
  int id = 0;
  for (const char* stamp : stamps) {
    SCOPED_TRACE(stamp);
    // The byte array with the ID is a temporary that lives until the end of this statement, so its
    // pointer may be used inside the call but not kept after it.
    const TRecord* record = FUnit.AddRecord({QByteArray::number(++id).constData(), "Euro", stamp});
    ASSERT_NE(record, nullptr);
    // Comparing the bits demands the exact result of a direct conversion, without a tolerance, and
    // would also hold for values that do not equal themselves, such as NaN.
    EXPECT_EQ(std::bit_cast<quint64>(record->VModified()),
              std::bit_cast<quint64>(ALTFormatText().TextToDateTime(QString::fromLatin1(stamp))));
  }
}

TEST_F(RecordsTest, ModifiedIsMarkedOnceUntilSaved) {
  TRecord* record = FUnit.AddRecord({"7", "Euro", "2012-01-01"});
  ASSERT_FALSE(record->Modified());

  // Neither writing an equal value nor writing the "Modified" field itself counts as a change, so
  // a stamp can be set without marking the record.
  record->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Euro")); // same value
  record->SetValuesByName(QStringLiteral("Modified"), QStringLiteral("2012-02-02"));
  EXPECT_FALSE(record->Modified());
  EXPECT_TRUE(FEvents.isEmpty());

  // The first real change does four things: it marks the record, marks its list, writes the
  // clock's time into "Modified" and reports the ID.
  record->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Dollar"));
  EXPECT_TRUE(record->Modified());
  EXPECT_TRUE(FUnit.Records()->Modified());
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Modified")),
            QStringLiteral("2013-01-01 14-30-05"));
  EXPECT_DOUBLE_EQ(record->VModified(), Stamp(2013, 1, 1, 14, 30, 5));
  EXPECT_EQ(FEvents, QStringList{QStringLiteral("7")});

  // Moving the clock separates the two effects of a later change: the stamp follows to "2013-01-02
  // 08-00-00", but the number of reports stays at 1 because the record is already marked.
  FClock.Set(Stamp(2013, 1, 2, 8, 0, 0));
  record->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Pound"));
  EXPECT_EQ(FEvents.size(), 1); // a second change does not report again
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Modified")),
            QStringLiteral("2013-01-02 08-00-00"));

  // Saving the list also resets its records, and that is what arms the report again: the next
  // change brings the second event.
  FUnit.Records()->Saved();
  EXPECT_FALSE(record->Modified());
  record->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Yen"));
  EXPECT_EQ(FEvents.size(), 2);
}

TEST_F(RecordsTest, UpdatingSuppressesMarkingOrReporting) {
  TRecord* record = FUnit.AddRecord({"7", "Euro", ""});
  // The update of the record itself suppresses the mark, the stamp and the report together, and
  // nothing is made up for when it ends. Changes made this way are therefore not seen as unsaved.
  record->BeginUpdate();
  record->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Dollar"));
  record->EndUpdate();
  EXPECT_FALSE(record->Modified());
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Modified")), QString());

  // A list that is updating keeps quiet, but the record is still marked.
  FUnit.Records()->BeginUpdate();
  // With the list updating instead of the record, only the report is held back. It is not sent
  // later either: the events are still empty after EndUpdate.
  record->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Pound"));
  FUnit.Records()->EndUpdate();
  EXPECT_TRUE(record->Modified());
  EXPECT_TRUE(FEvents.isEmpty());

  // A field value equal as a variant (number and its text) is no change.
  auto other = MakeRecord({{"ID", "1"}, {"Count", "5"}});
  other->SetValuesByName(QStringLiteral("Count"), 5);
  EXPECT_FALSE(other->Modified());
  EXPECT_TRUE(FEvents.isEmpty());
}

TEST_F(RecordsTest, AddingAndDeletingFieldsMarkTheRecord) {
  auto record = MakeRecord({{"ID", "7"}, {"Name", "x"}});
  // A position outside the record deletes nothing and leaves the record unmarked.
  record->DeleteField(9);
  EXPECT_FALSE(record->Modified());
  // The second argument is the position to insert at: "Code" goes between "ID" and "Name".
  record->AddField(QStringLiteral("Code"), 1);
  EXPECT_EQ(record->FieldNames(1), QStringLiteral("Code"));
  EXPECT_TRUE(record->Modified());

  record->Saved();
  // The record gives quick access to its ID field, so deleting that field has to clear the
  // remembered pointer too; otherwise IDField would point to a deleted field.
  record->DeleteField(0);
  EXPECT_TRUE(record->Modified());
  EXPECT_EQ(record->IDField(), nullptr);
  EXPECT_EQ(record->ID(), QString());

  auto withModified = MakeRecord({{"ID", "7"}, {"Modified", ""}, {"UserID", "5"}});
  // Clearing must drop the remembered special fields along with the others. The owner then comes
  // from the ID again, which is now empty and has no dash, so it reads "1" and no longer the "5"
  // of the deleted field.
  withModified->Clear();
  EXPECT_EQ(withModified->Count(), 0);
  EXPECT_EQ(withModified->ModifiedField(), nullptr);
  EXPECT_EQ(withModified->UserIDField(), nullptr);
  EXPECT_EQ(withModified->UserID(), QStringLiteral("1"));
}

// ---- values between records ----

TEST_F(RecordsTest, ValuesDifferIgnoresTheModifiedField) {
  // The stamps differ and one field name is written in lower case, yet the records count as equal:
  // names are matched without regard to case, and "Modified" is left out of the comparison.
  auto a = MakeRecord({{"ID", "7"}, {"Name", "Euro"}, {"Modified", "2012-01-01"}});
  auto b = MakeRecord({{"ID", "7"}, {"name", "Euro"}, {"Modified", "2013-01-01"}});
  EXPECT_FALSE(a->ValuesDiffer(b.get()));
  b->SetValuesByName(QStringLiteral("Name"), QStringLiteral("Dollar"));
  EXPECT_TRUE(a->ValuesDiffer(b.get()));
  EXPECT_EQ(InfoCenter().DefectCount(), 0);

  // Records with different field names give false, the same answer as equal records. The defect is
  // the only sign of the mismatch, so the result alone does not prove equality. The table name in
  // the message is empty because the record has no store.
  auto other = MakeRecord({{"ID", "7"}, {"Code", "Euro"}, {"Modified", ""}});
  EXPECT_FALSE(a->ValuesDiffer(other.get()));
  const TInfo* defect = LastDefect();
  ASSERT_NE(defect, nullptr);
  EXPECT_EQ(defect->Argument1(), QStringLiteral("TRecord.ValuesDiffer: Incompatible fields"));
  EXPECT_EQ(defect->Argument2(), QStringLiteral("TableName: "));
}

TEST_F(RecordsTest, AdoptValuesKeepsTheID) {
  TRecord* target = FUnit.AddRecord({"7", "Euro", ""});
  // The source has the same fields as the target but another ID. Adopting takes over "Name", keeps
  // the ID "7" and marks the target like a normal change.
  auto source = MakeRecord({{"ID", "9"}, {"Name", "Dollar"}, {"Modified", "2012-05-05"}});
  target->AdoptValues(source.get());
  EXPECT_EQ(target->ID(), QStringLiteral("7"));
  EXPECT_EQ(target->StrValuesByName(QStringLiteral("Name")), QStringLiteral("Dollar"));
  EXPECT_TRUE(target->Modified());

  auto incompatible = MakeRecord({{"ID", "9"}, {"Code", "X"}});
  // The fields do not match, so the target keeps its values and a defect is reported. The message
  // names the table "Unit" because the target belongs to a store.
  target->AdoptValues(incompatible.get());
  EXPECT_EQ(target->StrValuesByName(QStringLiteral("Name")), QStringLiteral("Dollar"));
  const TInfo* defect = LastDefect();
  ASSERT_NE(defect, nullptr);
  EXPECT_EQ(defect->Argument1(), QStringLiteral("TRecord.AdoptValues: Incompatible fields"));
  EXPECT_EQ(defect->Argument2(), QStringLiteral("TableName: Unit"));
}

TEST_F(RecordsTest, BuildWithoutDefinitionsReportsADefect) {
  // With neither a list nor definitions there is nothing to build from: the record stays empty,
  // and a defect is reported instead of a failure.
  TRecord record(nullptr);
  record.Build();
  EXPECT_EQ(record.Count(), 0);
  const TInfo* defect = LastDefect();
  ASSERT_NE(defect, nullptr);
  EXPECT_EQ(defect->Argument1(), QStringLiteral("TRecord.Build: Missing FieldDefinitions"));

  // Passing the list is enough: the record takes the definitions of the list's store, and building
  // also sets the remembered ID and "Modified" fields. A comparison with null definitions gives
  // false.
  TRecord built(FUnit.Records());
  built.Build();
  EXPECT_TRUE(built.StructureEquals(FUnit.FieldDefinitions()));
  EXPECT_NE(built.IDField(), nullptr);
  EXPECT_NE(built.ModifiedField(), nullptr);
  EXPECT_FALSE(built.StructureEquals(nullptr));
}

TEST_F(RecordsTest, CloneCopiesNamesAndValues) {
  auto source = MakeRecord({{"ID", "7"}, {"Name", "Euro"}});
  TRecord copy(nullptr);
  // The existing field shows that Clone replaces and does not add: "Old" is gone and two fields
  // remain. Cloning from null leaves an empty record.
  copy.AddField(QStringLiteral("Old"));
  copy.Clone(source.get());
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.ID(), QStringLiteral("7"));
  EXPECT_EQ(copy.StrValuesByName(QStringLiteral("Name")), QStringLiteral("Euro"));
  copy.Clone(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

TEST_F(RecordsTest, HasValuesComparesEveryNamedValue) {
  auto record = MakeRecord({{"ID", "7"}, {"Code", "EUR"}, {"Name", "Euro"}});
  TSafeStringList values;
  // An empty list of values asks for nothing and is fulfilled, whereas a null list is refused.
  // With several entries they must all match, so the wrong name outweighs the right code.
  EXPECT_TRUE(record->HasValues(&values));
  EXPECT_FALSE(record->HasValues(nullptr));
  values.Add(QStringLiteral("Code=EUR"));
  EXPECT_TRUE(record->HasValues(&values));
  values.Add(QStringLiteral("Name=Dollar"));
  EXPECT_FALSE(record->HasValues(&values));
}

// ---- sub-records ----

TEST_F(RecordsTest, SubRecordsAndNetwork) {
  // Adds "Subs" behind the three fields of the fixture, which is why the records below take four
  // values.
  FUnit.DefineFields({"Subs"});
  TRecord* parent = FUnit.AddRecord({"1", "Parent", "", ""});
  TRecord* child = FUnit.AddRecord({"2", "Child", "", ""});
  TRecord* other = FUnit.AddRecord({"3", "Other", "", ""});

  parent->BeginUpdate();
  parent->AddSubRecord(child);
  parent->AddSubRecord(QStringLiteral("2")); // listed once
  // The ID is listed without checking that such a record exists. An empty ID and one already
  // listed are ignored, so the text becomes "2,9".
  parent->AddSubRecord(QStringLiteral("9"));
  parent->AddSubRecord(QString());
  parent->EndUpdate();
  EXPECT_EQ(parent->Subs(), QStringLiteral("2,9"));
  // Unlike a normal field change, adding a sub-record marks the record even between BeginUpdate
  // and EndUpdate.
  EXPECT_TRUE(parent->Modified()); // also while updating
  EXPECT_TRUE(parent->IsSuperRecordOf(child));
  EXPECT_TRUE(child->IsSubRecordOf(parent));
  EXPECT_FALSE(other->IsSubRecordOf(parent));
  EXPECT_FALSE(parent->IsSuperRecordOf(QString()));

  // Quoted IDs are accepted and lose their quotes in TreeChilds, giving "3,1". The record also
  // lists itself, which is allowed and makes it its own super record.
  other->SetValuesByName(QStringLiteral("Subs"), QStringLiteral("\"3\",1"));
  // Network derives the children and super record flags from the "Subs" texts. Here 1 lists 2, and
  // 3 lists 3 and 1, so all three records have a super record.
  FUnit.Records()->Network();
  EXPECT_EQ(parent->TreeChilds(), QStringLiteral("2,9"));
  EXPECT_EQ(other->TreeChilds(), QStringLiteral("3,1"));
  EXPECT_TRUE(child->HasSuperRecord());
  EXPECT_TRUE(parent->HasSuperRecord());
  EXPECT_TRUE(other->HasSuperRecord());

  parent->RemoveSubRecord(child);
  other->SetValuesByName(QStringLiteral("Subs"), QString());
  // The flags do not follow a change of "Subs" by themselves; they are renewed by this call. Now 1
  // lists the unknown 9 alone and 3 lists nothing, so neither record 2 nor record 1 has a super
  // record.
  FUnit.Records()->Network();
  EXPECT_EQ(parent->Subs(), QStringLiteral("9"));
  EXPECT_FALSE(child->HasSuperRecord());
  EXPECT_FALSE(parent->HasSuperRecord());

  // Without a "Subs" field nothing is listed.
  auto plain = MakeRecord({{"ID", "5"}});
  plain->AddSubRecord(QStringLiteral("2"));
  EXPECT_FALSE(plain->Modified());
}

// ---- store-related properties ----

TEST_F(RecordsTest, StorePropertiesAndCaption) {
  TRecord* record = FUnit.AddRecord({"7", "Euro", ""});
  EXPECT_EQ(record->Proxy(), &FUnit);
  EXPECT_EQ(record->TableID(), 20);
  EXPECT_EQ(record->TableName(), QStringLiteral("Unit"));
  EXPECT_EQ(record->Index(), 0);
  EXPECT_EQ(record->Caption(), QStringLiteral("Euro"));
  // A caption handler of the store takes precedence over the record's name, and the list's
  // GetObjectName gives the same text. Without a handler, or without a store, the name is used.
  FUnit.OnGetRecordCaption = [](const TRecord* ARecord) {
    return QStringLiteral("Unit ") + ARecord->ID();
  };
  EXPECT_EQ(record->Caption(), QStringLiteral("Unit 7"));
  EXPECT_EQ(FUnit.Records()->GetObjectName(0), QStringLiteral("Unit 7"));

  auto loose = MakeRecord({{"ID", "8"}, {"Name", "Loose"}});
  EXPECT_EQ(loose->Caption(), QStringLiteral("Loose"));
  EXPECT_EQ(loose->TableID(), -1);
  EXPECT_EQ(loose->Index(), -1);
  EXPECT_EQ(loose->Proxy(), nullptr);
}

TEST_F(RecordsTest, RemoteFindsTheRecordOfTheRemoteStore) {
  TFakeRecordStore remote(QStringLiteral("Unit"), 20, TFakeRecordStore::TKind::Remote);
  TFakeRecordStore local(QStringLiteral("Unit"), 20, TFakeRecordStore::TKind::LocalUser);
  remote.DefineFields({"ID", "Name"});
  local.DefineFields({"ID", "Name"});
  TRecord* remote7 = remote.AddRecord({"7", "Remote"});
  TRecord* local7 = local.AddRecord({"7", "Local"});
  TRecord* local8 = local.AddRecord({"8", "Local only"});

  // A record of a remote store is its own remote record. A record of a local user store is looked
  // up by its ID in the store's RemoteProxy, giving null while there is no proxy or no record with
  // that ID.
  EXPECT_EQ(remote7->Remote(), remote7);
  EXPECT_EQ(local7->Remote(), nullptr); // no remote store yet
  local.RemoteProxy = &remote;
  EXPECT_EQ(local7->Remote(), remote7);
  EXPECT_EQ(local8->Remote(), nullptr);
  // The fixture's store was made without a kind, and its records have no remote counterpart
  // although a remote store with the same table exists.
  EXPECT_EQ(FUnit.AddRecord({"7", "Plain local", ""})->Remote(), nullptr);
}

// ---- record lists ----

TEST_F(RecordsTest, SortByIDListBringsListedRecordsFirst) {
  // Listed records come first in the order of the text, and the others follow in their former
  // order: "7,3" on 3, 5, 7 gives 7, 3, 5. Unknown IDs such as 9 are skipped, quoted ones are
  // understood, and an empty text changes nothing.
  struct {
    const char* Text;
    const char* Order;
  } const cases[] = {
      {"7,3", ",7,3,5"}, {"9,3", ",5,3,7"},         {"", ",3,5,7"},
      {"5", ",5,3,7"},   {"\"7\",5,3,1", ",7,5,3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Sorting changes the list itself, so a new store per case restores the starting order 3, 5,
    // 7.
    TFakeRecordStore store(QStringLiteral("Unit"), 20);
    store.DefineFields({"ID"});
    for (const char* id : {"3", "5", "7"})
      store.AddRecord({id});
    store.Records()->SortByIDList(QString::fromUtf8(c.Text));
    EXPECT_EQ(IDsOf(*store.Records()), QString::fromUtf8(c.Order));
  }
}

TEST_F(RecordsTest, LookupsCompareIDsAsExactText) {
  TRecordList* list = FUnit.Records();
  EXPECT_EQ(list->GetByID(QStringLiteral("7")), nullptr); // empty list
  // "7-1" stands before "7", so that a look-up matching the beginning of an ID would return the
  // wrong record. "07" is a different text and finds nothing, although it is the same number.
  TRecord* r71 = FUnit.AddRecord({"7-1", "A", ""});
  TRecord* r7 = FUnit.AddRecord({"7", "B", ""});
  FUnit.AddRecord({"-1", "C", ""});
  EXPECT_EQ(list->GetByID(QStringLiteral("7")), r7);
  EXPECT_EQ(list->GetByID(QStringLiteral("7-1")), r71);
  EXPECT_EQ(list->GetByID(QStringLiteral("07")), nullptr);
  EXPECT_EQ(list->GetByID(QString()), nullptr);
  EXPECT_EQ(list->GetByIDInt(7), r7);
  EXPECT_EQ(list->IndexOfRecordID(QStringLiteral("7")), 1);
  EXPECT_EQ(list->IndexOfRecord(r7), 1);
  EXPECT_TRUE(list->Contains(7));
  EXPECT_TRUE(list->Contains(QStringLiteral("7-1")));
  EXPECT_FALSE(list->Contains(8));
  EXPECT_FALSE(list->Contains(-1)); // never, even with a record "-1"
  EXPECT_FALSE(list->Contains(QStringLiteral("-1")));
  EXPECT_EQ(list->DelimitedIDText(), QStringLiteral(",7-1,7,-1"));
  EXPECT_EQ(list->Records(3), nullptr);
  EXPECT_TRUE(list->IsValidFieldName(QStringLiteral("name")));
  EXPECT_FALSE(TRecordList().IsValidFieldName(QStringLiteral("ID")));
  EXPECT_EQ(TRecordList().DelimitedIDText(), QString());
}

TEST_F(RecordsTest, DefCodeLookupReadsEachRecordsOwnFields) {
  TFakeRecordStore store(QStringLiteral("Currency"), 5);
  store.DefineFields({"ID", "Code", "DefCode", "Name_EN", "Name_DE"});
  store.AddRecord({"1", "", "EUR", "Euro", "Euro"});
  TRecord* yen = store.AddRecord({"2", "", "JPY", "Yen", "Yen"});
  TRecord* numbered = store.AddRecord({"3", "", "", "", ""});
  TRecord* pound = store.AddRecord({"4", "", "GBP", "Pound", "Pfund"});
  TRecord* dollar = store.AddRecord({"5", "usd", "Usd", "Dollar", "Dollar (US)"});
  TRecordList* list = store.Records();
  // A field put in front: this record's code sits one place further on than in the others.
  yen->AddField(QStringLiteral("Extra"), 0)->SetValue(QStringLiteral("CHF"));
  // With "Extra" in front, this record holds "SEK" at position 2, where the others hold "DefCode".
  // A look-up that took the position from the first record would find "SEK" and miss "JPY", so
  // both are among the cases.
  yen->SetValuesByName(QStringLiteral("Code"), QStringLiteral("SEK"));
  // A code held as a number is found by its text form; one no longer valid reads empty.
  numbered->SetValuesByName(QStringLiteral("DefCode"), 978);
  pound->FieldsByName(QStringLiteral("DefCode"))->Invalidate();
  // A record whose names are matched by case reads its own "DefCode" only.
  dollar->SetCaseSensitive(true);

  struct TCase {
    const char* Code;
    qsizetype Index;
  };
  const TCase cases[] = {{"eur", 0}, {"JPY", 1},  {"jpy", 1}, {"CHF", -1}, {"SEK", -1},
                         {"978", 2}, {"GBP", -1}, {"USD", 4}, {"usd", 4},  {"XAU", -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(list->IndexOfRecordDefCode(QLatin1String(c.Code)), c.Index);
  }
  // A store whose first record has no "DefCode" has no codes at all.
  EXPECT_EQ(FUnit.Records()->IndexOfRecordDefCode(QStringLiteral("x")), -1);
}

TEST_F(RecordsTest, DefCodeLookupMatchesWholeCodesWhateverTheirFirstLetter) {
  TFakeRecordStore store(QStringLiteral("Currency"), 5);
  store.DefineFields({"ID", "Code", "DefCode"});
  store.AddRecord({"1", "", "EUR"});
  store.AddRecord({"2", "", "\xC3\xA4re"});     // "äre"
  store.AddRecord({"3", "", "\xC3\x84hnlich"}); // "Ähnlich"
  store.AddRecord({"4", "", ""});
  store.AddRecord({"5", "", "EURX"});
  store.AddRecord({"6", "", "_b"});
  TRecordList* list = store.Records();

  struct TCase {
    const char* Code; // UTF-8
    qsizetype Index;
  };
  // The whole code must match: "eu" does not find "EUR", and "eurx" finds the fifth record and not
  // the first. Case is ignored beyond ASCII, so a capital umlaut matches its small form, but a
  // plain "A" does not match the umlaut. An empty code finds the first record whose code is empty,
  // index 3.
  const TCase cases[] = {
      {"eurx", 4},           {"EURx", 4},     {"eu", -1}, {"\xC3\x84RE", 1}, {"\xC3\xA4re", 1},
      {"\xC3\xA4hnlich", 2}, {"AHNLICH", -1}, {"", 3},    {"_B", 5},         {"b", -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(list->IndexOfRecordDefCode(QString::fromUtf8(c.Code)), c.Index);
  }
}

TEST_F(RecordsTest, LookupsByCodeValueAndName) {
  TFakeRecordStore store(QStringLiteral("Currency"), 5);
  store.DefineFields({"ID", "Code", "DefCode", "Name_EN", "Name_DE"});
  TRecord* euro = store.AddRecord({"1", "", "EUR", "Euro", "Euro"});
  TRecord* dollar = store.AddRecord({"2", "usd", "USD", "Dollar", "Dollar (US)"});
  TRecordList* list = store.Records();

  EXPECT_EQ(list->GetRecordByCode(QStringLiteral("eur")), euro); // Code falls back to DefCode
  EXPECT_EQ(list->GetRecordByCode(QStringLiteral("USD")), dollar);
  EXPECT_EQ(list->GetByDefCode(QStringLiteral("usd")), dollar);
  EXPECT_EQ(list->IndexOfRecordDefCode(QStringLiteral("GBP")), -1);
  // An empty list gives -1 and so does, two lines on, a list whose records lack the field asked
  // for.
  EXPECT_EQ(FUnit.Records()->IndexOfRecordCode(QStringLiteral("x")), -1);
  FUnit.AddRecord({"1", "x", ""});
  EXPECT_EQ(FUnit.Records()->IndexOfRecordCode(QStringLiteral("x")), -1); // no "Code" field

  EXPECT_EQ(list->GetRecordByFieldValue(QStringLiteral("DefCode"), QStringLiteral("USD")), dollar);
  EXPECT_EQ(list->GetRecordByFieldValue(QStringLiteral("Missing"), QStringLiteral("USD")), nullptr);

  FSystem.Language = QStringLiteral("DE");
  // The name is looked up in the field of the active language alone. Under DE the English text
  // "Dollar" finds nothing, and there is no fallback as in MLValue.
  EXPECT_EQ(list->GetByActiveLanguageName(QStringLiteral("Dollar (US)")), dollar);
  EXPECT_EQ(list->GetByActiveLanguageName(QStringLiteral("Dollar")), nullptr);
  FSystem.Language = QStringLiteral("FR"); // no Name_FR, no plain Name
  EXPECT_EQ(list->GetByActiveLanguageName(QStringLiteral("Euro")), nullptr);

  TSafeStringList named;
  named.Add(QStringLiteral("DefCode=USD"));
  named.Add(QStringLiteral("Name_EN=Dollar"));
  EXPECT_EQ(list->LookupRec(&named), dollar);
  // A record must match all the pairs, so an entry for a field that does not exist makes the
  // result null even though the first two still match. A null list also finds nothing.
  named.Add(QStringLiteral("Unknown=1"));
  EXPECT_EQ(list->LookupRec(&named), nullptr);
  EXPECT_EQ(list->LookupRec(nullptr), nullptr);
}

TEST_F(RecordsTest, RetrieveIDCounterTakesTheUsersHighestCounter) {
  struct {
    // User 17 has counters 3 and 12, giving 12: "17-x" is no number and "170-99" belongs to
    // another user. User 1 takes the IDs without a dash, 5 and 40, giving 40. The plain "5" is not
    // an ID of user 5, who therefore gets -1.
    const char* User;
    int Counter;
  } const cases[] = {{"17", 12}, {"1", 40}, {"5", -1}};
  TFakeRecordStore store(QStringLiteral("Unit"), 20);
  store.DefineFields({"ID"});
  for (const char* id : {"17-3", "17-12", "5", "170-99", "40", "17-x"})
    store.AddRecord({id});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User);
    TFakeUserAgent user(QString::fromUtf8(c.User));
    // The user lives for one round of the loop, so the services are pointed to the new one each
    // time and set to null after the loop.
    Services().UserAgent = &user;
    EXPECT_EQ(store.Records()->RetrieveIDCounter(), c.Counter);
  }
  Services().UserAgent = nullptr;
  EXPECT_EQ(store.Records()->RetrieveIDCounter(), -1);
}

TEST_F(RecordsTest, RemovalReportsOnlyForOwningLists) {
  TRecordList* list = FUnit.Records();
  TRecord* r7 = FUnit.AddRecord({"7", "A", ""});
  FUnit.AddRecord({"8", "B", ""});
  // The false makes this a view that does not own its records. Its handler adds "view " to the ID,
  // so a report from the view could be told apart from one of the owning list.
  TRecordList view(nullptr, false);
  view.OnRecordsModified = [this](TRecordList*, const QString& AID) {
    FEvents << QStringLiteral("view ") + AID;
  };
  view.AddRecords(list);
  EXPECT_EQ(view.Count(), 2);
  EXPECT_FALSE(r7->Modified()); // a view does not mark records of another list

  // The view drops its pointers before the owning list removes the records; keep that order, or
  // the view would be left with records that are gone. Removing twice gives false the second time,
  // and neither removing nor clearing a view reports.
  EXPECT_TRUE(view.RemoveRecord(r7));
  EXPECT_FALSE(view.RemoveRecord(r7));
  view.Clear();
  EXPECT_TRUE(FEvents.isEmpty());

  EXPECT_TRUE(list->RemoveRecordByID(QStringLiteral("7")));
  EXPECT_FALSE(list->RemoveRecordByID(QStringLiteral("7")));
  // Clearing the owning list reports once with an empty ID for the whole list. With the "7"
  // removed before, that makes two events; the failed second removal adds none.
  list->Clear();
  EXPECT_EQ(FEvents, (QStringList{QStringLiteral("7"), QString()}));
}

TEST_F(RecordsTest, AddRecordMarksOnlyItsOwnRecords) {
  TRecordList* list = FUnit.Records();
  // The record was created without a list, so adding it neither marks nor reports it. It is handed
  // over with the call and not deleted here.
  auto loose = new TRecord(nullptr);
  EXPECT_EQ(list->AddRecord(loose), 0);
  EXPECT_FALSE(loose->Modified());
  // Adding null gives 0, the same number as the index of a first record, so the result does not
  // tell whether anything was added.
  EXPECT_EQ(list->AddRecord(nullptr), 0);

  auto source = MakeRecord({{"ID", "9"}, {"Name", "Copy"}, {"Modified", ""}});
  // The copy is a new record belonging to this list, inserted at position 0 in front of the loose
  // one. Being the list's own, it is marked and reported with the ID "9" taken from the source.
  TRecord* copy = list->AddRecordCopy(source.get(), 0);
  EXPECT_EQ(list->Records(0), copy);
  EXPECT_EQ(copy->RecordList(), list);
  EXPECT_EQ(copy->StrValuesByName(QStringLiteral("Name")), QStringLiteral("Copy"));
  EXPECT_TRUE(copy->Modified());
  EXPECT_EQ(FEvents, QStringList{QStringLiteral("9")});
}

TEST_F(RecordsTest, MoveRecordHandsTheRecordOver) {
  TFakeRecordStore archive(QStringLiteral("Unit"), 20);
  archive.DefineFields({"ID", "Name", "Modified"});
  TRecord* record = FUnit.AddRecord({"7", "A", ""});
  // A null target and an unknown ID are refused with false, and the record stays where it is.
  EXPECT_FALSE(FUnit.Records()->MoveRecord(QStringLiteral("7"), nullptr));
  EXPECT_FALSE(FUnit.Records()->MoveRecord(QStringLiteral("8"), archive.Records()));
  // The record is handed over, not copied: the pointer stays the same while its list, its owner
  // and its field definitions change to those of the target. It is marked, since the target has
  // yet to save it.
  EXPECT_TRUE(FUnit.Records()->MoveRecord(QStringLiteral("7"), archive.Records()));
  EXPECT_EQ(FUnit.Records()->Count(), 0);
  EXPECT_EQ(archive.Records()->GetByID(QStringLiteral("7")), record);
  EXPECT_EQ(record->RecordList(), archive.Records());
  EXPECT_EQ(record->Owner(), archive.Records());
  EXPECT_EQ(record->FieldDefinitions(), archive.FieldDefinitions());
  EXPECT_TRUE(record->Modified());
  EXPECT_TRUE(FEvents.isEmpty()); // extracting is no removal
}

// Look-ups by ID go through an index kept with the list: one comparison per look-up however long
// the list, and after every change of the list or of a record's ID the same record a walk of the
// list finds (the first in list order when IDs repeat).
TEST_F(RecordsTest, LookUpsByIDFollowTheListWithoutWalkingIt) {
  constexpr int Count = 10000;
  TFakeRecordStore store(QStringLiteral("Unit"), 20);
  store.DefineFields({"ID", "Name"});
  TRecordList* list = store.Records();
  std::vector<TRecord*> records;
  // The ID equals the position, so records[i] is the record with ID i. The change table below uses
  // this to name records by number.
  for (int i = 0; i < Count; ++i)
    records.push_back(store.AddRecord({QByteArray::number(i).constData(), "R"}));
  quint64 lookUps = 0;
  // The counter is shared by all lists, so only a difference between two readings says something
  // about the look-ups in between.
  const quint64 before = TRecordList::RecordsComparedByID();
  for (int i = Count - 1; i >= 0; --i) {
    ASSERT_EQ(list->GetByID(QString::number(i)), records[std::size_t(i)]) << i;
    ++lookUps;
  }
  // Exactly one comparison per look-up, 10000 for 10000 look-ups. Walking the list would need
  // about 50 million.
  ASSERT_EQ(TRecordList::RecordsComparedByID() - before, lookUps);

  // Kept for the check at the end. The list is cleared on the way, so the "filled again" step has
  // to replace this pointer.
  TRecord* first = records[0];
  // A second record with ID "5", appended behind the 10000 others. The first in list order must
  // win, so "5" still means records[5] until the twin moves to the front.
  TRecord* twin = store.AddRecord({"5", "twin"});
  // The plain search serves as the yardstick for the index: it gives the first match in list order
  // or -1. Both returns need the same type, because the lambda's return type is deduced from them.
  const auto walk = [list](const QString& AID) {
    for (qsizetype i = 0; i < list->Count(); ++i)
      if (const TRecord* record = list->Records(i); record && record->ID() == AID) return i;
    return qsizetype(-1);
  };
  // The changes run in order on one list and build on each other: a later row relies on where the
  // earlier ones left the records. Insert a new change with care, and name in IDs both what should
  // be found now and what should be gone.
  const struct {
    const char* Change;
    std::function<void()> Make;
    std::vector<const char*> IDs;
    bool Moves;        // records came, went or changed places
    bool Walks{false}; // a record of another list is listed
  } changes[] = {
      {"a twin appended", [] {}, {"5", "6"}, false},
      {"a twin inserted before it",
       [&] {
         // Extracting takes the twin out without destroying it, so it can go back in at position
         // 0. From here "5" means the twin, and after the next row deletes position 0 it means
         // records[5] again.
         list->Extract(twin);
         list->AddRecord(twin, 0);
       },
       {"5", "0", "1"},
       true},
      {"the first deleted", [&] { list->Delete(0); }, {"5", "0", "9999"}, true},
      {"an ID changed", [&] { records[7]->SetID(QStringLiteral("x")); }, {"7", "x", "8"}, false},
      {"an ID changed while updating",
       [&] {
         // An update suppresses marks and reports, but the index must follow nevertheless, or "8"
         // would still be found and "70000" missed.
         records[8]->BeginUpdate();
         records[8]->SetIDInt(70000);
         records[8]->EndUpdate();
       },
       {"8", "70000"},
       false},
      {"an ID changed to a listed one",
       [&] { records[9000]->SetID(QStringLiteral("4")); },
       {"4", "9000"},
       false},
      {"the earlier of two IDs changed away",
       [&] { records[4]->SetID(QStringLiteral("y")); },
       {"4", "y"},
       false},
      {"an ID field invalidated", [&] { records[10]->IDField()->Invalidate(); }, {"10"}, false},
      {"an ID field valid again", [&] { records[10]->IDField()->Validate(); }, {"10"}, false},
      {"a record cleared", [&] { records[11]->Clear(); }, {"11"}, false},
      {"a cleared record built and given an ID",
       [&] {
         // Clearing took the ID field away and building creates a new one, so the index must
         // follow the new field and not the old one.
         records[11]->Build();
         records[11]->SetID(QStringLiteral("z"));
       },
       {"11", "z"},
       false},
      {"an ID field deleted", [&] { records[12]->DeleteField(0); }, {"12"}, false},
      {"an ID field added",
       [&] { records[12]->AddField(QStringLiteral("ID"))->SetValue(QStringLiteral("12b")); },
       {"12", "12b"},
       false},
      {"a record cloned over", [&] { records[13]->Clone(records[20]); }, {"13", "20"}, false},
      {"two records exchanged",
       [&] { list->Exchange(1, list->Count() - 1); },
       {"5", "9999", "1"},
       true},
      {"a record moved", [&] { list->Move(list->Count() - 1, 3); }, {"5", "1", "2"}, true},
      {"sorted by an ID list",
       [&] { list->SortByIDList(QStringLiteral("300,5,2")); },
       {"300", "5", "2", "3"},
       true},
      {"the last removed",
       [&] { list->RemoveRecord(list->Records(list->Count() - 1)); },
       {"9999", "9998"},
       true},
      {"a record removed by ID",
       [&] { list->RemoveRecordByID(QStringLiteral("500")); },
       {"500", "501"},
       true},
      {"a record handed to another list",
       [&] { list->MoveRecord(QStringLiteral("600"), FUnit.Records()); },
       {"600", "601"},
       true},
      {"a record of another list listed",
       [&] {
         // The record stays with FUnit's list and is merely listed here as well. Its changes are
         // not made known to this list, so the index cannot be relied on and look-ups walk until
         // the record leaves in the next row.
         list->AddRecord(FUnit.AddRecord({"700", "A", ""}));
       },
       {"700"},
       true,
       true},
      {"the other list's record leaves",
       [&] { list->Extract(list->Records(list->Count() - 1)); },
       {"700", "701"},
       true},
      {"cleared", [&] { list->Clear(); }, {"0", "5", "x"}, true},
      {"filled again",
       [&] {
         // The earlier records went with the clearing, so the pointer is taken anew from the
         // store.
         first = store.AddRecord({"0", "again"});
       },
       {"0", "1"},
       true},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Change);
    const quint64 revision = list->Revision();
    change.Make();
    // The revision stands for the places of the records: it must change when records come, go or
    // move, and must stay when merely an ID changes.
    EXPECT_EQ(list->Revision() != revision, change.Moves);
    quint64 compared = 0;
    for (const char* id : change.IDs) {
      SCOPED_TRACE(id);
      const QString text = QString::fromUtf8(id);
      const qsizetype expected = walk(text);
      // Read after the walk, so that the count covers the two look-ups below and nothing else.
      const quint64 start = TRecordList::RecordsComparedByID();
      EXPECT_EQ(list->IndexOfRecordID(text), expected);
      // When the ID is not found, expected is -1 and Records gives null for it, so one line covers
      // both outcomes.
      EXPECT_EQ(list->GetByID(text), list->Records(expected));
      compared += TRecordList::RecordsComparedByID() - start;
    }
    // Two look-ups per ID at one comparison each: with two IDs that makes 4, also for IDs that are
    // no longer in the list. An empty list and one holding foreign records are left out, as the
    // number does not hold there.
    if (!change.Walks && list->Count() > 0) EXPECT_EQ(compared, 2 * change.IDs.size());
  }
  EXPECT_EQ(list->GetByID(QStringLiteral("0")), first);
  // The record was moved to the other list before the clearing, so its pointer is still valid
  // here, unlike those of the records that stayed.
  EXPECT_EQ(FUnit.Records()->GetByID(QStringLiteral("600")), records[600]);

  // A list that holds records of another walks, and still finds what the other list changed.
  TRecordList view(nullptr, false);
  view.AddRecords(FUnit.Records());
  // Even two new, empty lists have different revisions, so a remembered revision cannot be
  // mistaken for that of another list.
  EXPECT_NE(TRecordList().Revision(), TRecordList().Revision());
  EXPECT_EQ(view.GetByID(QStringLiteral("700")), FUnit.Records()->GetByID(QStringLiteral("700")));
  // The ID is changed through the owning list while the view looks on. "700" stands at position 1
  // behind the moved "600", and under its new ID it is still found there.
  FUnit.Records()->GetByID(QStringLiteral("700"))->SetID(QStringLiteral("701"));
  EXPECT_EQ(view.GetByID(QStringLiteral("700")), nullptr);
  EXPECT_EQ(view.IndexOfRecordID(QStringLiteral("701")), 1);
}

// ---- file records ----

TEST_F(RecordsTest, AddFileRecordFillsTheFileFields) {
  TFakeRecordStore frequency(QStringLiteral("Frequency"), 7);
  frequency.DefineFields({"ID"});
  for (const char* id : {"0", "1", "2", "3"})
    frequency.AddRecord({id});
  FStores.LocalStores.insert(QStringLiteral("Frequency"), &frequency);

  TFileRecordList files;
  QStringList events;
  files.OnRecordsModified = [&events](TRecordList*, const QString& AID) { events << AID; };
  const QDateTime fileTime(QDate(2013, 5, 20), QTime(9, 15, 0));
  struct {
    const char* File;
    const char* Edition;
    const char* Release;
  } const cases[] = {
      {"data/2012-Q3 Report=2013-05-17 14-30-00.csv", "2012-Q3", "2013-05-17 14-30-00"},
      {"2012 Report=2013-05-17.xls", "2012", "2013-05-17"},
      {"2012-M04.csv", "2012-M04", ""},
      {"2012-Q5 x.csv", "2012", ""},
      {"abc.csv", "", ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TRecord* record = files.AddFileRecord(QString::fromUtf8(c.File), QStringLiteral("22"),
                                          QStringLiteral("5-3"), fileTime);
    ASSERT_NE(record, nullptr);
    // IDs are plain running numbers from 0, without the user's prefix that ComposeID would add for
    // user 5.
    EXPECT_EQ(record->ID(), QString::number(index));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("Edition")), QString::fromUtf8(c.Edition));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("ReleaseStamp")),
              QString::fromUtf8(c.Release));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("Name")), QString::fromUtf8(c.File));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("TableID")), QStringLiteral("22"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("RecordID")), QStringLiteral("5-3"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("FileStamp")),
              QStringLiteral("2013-05-20 09-15-00"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("UserID")), QStringLiteral("5"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("Modified")),
              QStringLiteral("2013-01-01 14-30-05"));
    EXPECT_TRUE(record->Modified());
    ++index;
  }
  // One report per added file in the order of adding, and none for the single fields filled on the
  // way.
  EXPECT_EQ(events, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3"), QStringLiteral("4")}));
  // Compares addresses: the list uses the one shared set of definitions and not a copy with the
  // same content.
  ASSERT_EQ(files.FieldDefinitions(), &FileRecordDefinitions());
  EXPECT_EQ(FileRecordDefinitions().SQLFieldList(),
            QStringLiteral("ID,TableID,RecordID,Name,Edition,ReleaseStamp,FileStamp,Modified,"
                           "PermRead,PermWrite,UserID"));
  EXPECT_EQ(FileRecordDefinitions().ByName(QStringLiteral("Name"))->FieldTypeSQL(),
            QStringLiteral("varchar(200)"));
  EXPECT_EQ(FileRecordDefinitions().ByName(QStringLiteral("UserID"))->FieldType(), ftInteger);
}

// ---- list front ----

class TFakeAgentList : public TObject, public IAgentListFront {
public:
  // The count and the names are real, but no agent objects stand behind them: AgentAt gives null,
  // so the front has captions for this list and no objects.
  qsizetype AgentCount() const override { return FNames.size(); }
  QObject* AgentAt(qsizetype) const override { return nullptr; }
  // An index outside the names gives an empty text instead of failing, which is how a QStringList
  // answers through value.
  QString AgentNameAt(qsizetype AIndex) const override { return FNames.value(AIndex); }
  qsizetype IndexOfAgent(const QObject*) const override { return -1; }
  qsizetype InsertAgent(qsizetype, QObject*) override { return 0; }
  bool RemoveAgent(QObject*) override { return false; }
  void ClearAgents() override { FNames.clear(); }
  QStringList FNames{QStringLiteral("Agent A"), QStringLiteral("Agent B")};
};

TEST_F(RecordsTest, ListObjectServesEveryListKind) {
  TListObject front;
  EXPECT_FALSE(front.IsAssigned());
  EXPECT_EQ(front.Count(), 0);
  EXPECT_TRUE(front.IsEmpty());
  // "Entry" and the index is the caption of last resort. It is used without a list, past the end
  // of a list and for entries that have no text of their own.
  EXPECT_EQ(front.Captions(3), QStringLiteral("Entry 3"));
  EXPECT_EQ(front.Objects(0), nullptr);

  TRecord* euro = FUnit.AddRecord({"1", "Euro", ""});
  front.SetList(FUnit.Records());
  EXPECT_TRUE(front.IsRecordList());
  EXPECT_FALSE(front.IsStringList());
  EXPECT_EQ(front.Count(), 1);
  EXPECT_EQ(front.Captions(0), QStringLiteral("Euro"));
  EXPECT_EQ(front.Captions(1), QStringLiteral("Entry 1"));
  EXPECT_EQ(front.Objects(0), euro);
  auto* dollar = new TRecord(nullptr);
  // Inserting through the front changes the record list itself, so the record of the store moves
  // from index 0 to 1.
  EXPECT_EQ(front.InsertObject(0, dollar), 0);
  EXPECT_EQ(front.IndexOfObject(euro), 1);
  TSafeStringList notARecord;
  // An object that is no record is ignored by a record list: the count stays at 2. The result is 0
  // here too and does not show whether the object was taken.
  EXPECT_EQ(front.InsertObject(0, &notARecord), 0);
  EXPECT_EQ(front.Count(), 2);
  front.RemoveObject(dollar);
  EXPECT_EQ(front.Count(), 1);

  TSafeStringList strings;
  TRecordDragObject attached;
  strings.AddObject(QStringLiteral("first"), &attached);
  front.SetList(&strings);
  EXPECT_TRUE(front.IsStringList());
  EXPECT_EQ(front.Captions(0), QStringLiteral("first"));
  EXPECT_EQ(front.Objects(0), &attached);
  EXPECT_EQ(front.Objects(1), nullptr);
  // A string list takes no objects this way. The call answers 0, but the record cannot be found
  // afterwards.
  EXPECT_EQ(front.InsertObject(0, euro), 0);
  EXPECT_EQ(front.IndexOfObject(euro), -1);
  // The front holds no copy, so clearing it empties the string list behind it.
  front.Clear();
  EXPECT_EQ(strings.Count(), 0);

  TFakeAgentList agents;
  // Agent lists are recognised by the interface they implement, not by a common list class.
  front.SetList(&agents);
  EXPECT_TRUE(front.IsAgentList());
  EXPECT_EQ(front.Count(), 2);
  EXPECT_EQ(front.Captions(1), QStringLiteral("Agent B"));
  EXPECT_EQ(front.Captions(2), QStringLiteral("Entry 2"));
  front.Clear();
  EXPECT_EQ(front.Count(), 0);

  // Another object list is counted; its entries have no caption of their own.
  TSafeObjectList objects(false);
  // The object lives on the stack and is attached to the string list as well, so this list must
  // not own it.
  objects.Add(&attached);
  front.SetList(&objects);
  EXPECT_EQ(front.Count(), 1);
  EXPECT_EQ(front.Captions(0), QStringLiteral("Entry 0"));
}

TEST_F(RecordsTest, ListObjectAnswersForTheListItHoldsNowWhateverItHeldBefore) {
  // Trees and filters walk one front over lists of every kind in turn; each answer is the one of
  // the list held now, also where an earlier list of another kind was asked the same many times.
  TRecord* euro = FUnit.AddRecord({"1", "Euro", ""});
  TRecord* dollar = FUnit.AddRecord({"2", "Dollar", ""});
  TSafeStringList strings;
  TRecordDragObject attached;
  strings.AddObject(QStringLiteral("first"), &attached);
  TSafeObjectList objects(false);
  objects.Add(&attached);
  objects.Add(euro);
  objects.Add(dollar);
  TFakeAgentList agents;
  TRecordDragObject plain;
  // The columns hold the answers expected from the front for position 0. The plain object list
  // counts 3 but hands out no objects, and an object that is no list at all answers like an empty
  // front.
  const struct {
    const char* Name;
    TObject* List;
    qsizetype Count;
    TObject* First;
    QString Caption;
  } lists[] = {
      {"records", FUnit.Records(), 2, euro, QStringLiteral("Euro")},
      {"strings", &strings, 1, &attached, QStringLiteral("first")},
      // A record is a list of its fields by name.
      {"a record's fields", euro, euro->Count(), euro->Objects(0), euro->Strings(0)},
      {"agents", &agents, 2, nullptr, QStringLiteral("Agent A")},
      {"objects", &objects, 3, nullptr, QStringLiteral("Entry 0")},
      {"no list", &plain, 0, nullptr, QStringLiteral("Entry 0")},
  };
  TListObject front;
  // The second round sets the records again after the object that is no list, so that each kind is
  // also asked following a different one than in the first round.
  for (int round = 0; round < 2; ++round)
    for (const auto& list : lists) {
      SCOPED_TRACE(std::string(list.Name) + (round == 0 ? " first" : " again"));
      front.SetList(list.List);
      // Asking repeatedly shows that an answer the front may have kept from before stays right,
      // including right after the change of list.
      for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(front.Count(), list.Count);
        EXPECT_EQ(front.Objects(0), list.First);
        EXPECT_EQ(front.Captions(0), list.Caption);
      }
    }
}

TEST_F(RecordsTest, DragObjectStartsEmpty) {
  TRecordDragObject drag;
  EXPECT_EQ(drag.DragRecord, nullptr);
  EXPECT_EQ(drag.Source, nullptr);
}

} // namespace
