/*
 * Checks how a field definition turns a type code and size into a MySQL column type, how a
 * definition list keeps its record of default values in step, and how the SQL builder uses such a
 * list. The builder is tested in two forms: plain text with the values quoted into it, and bound
 * statements with question marks and a separate value list. The text form accepts names as they
 * come, while the bound form looks them up in the definitions and gives an empty statement when
 * one is missing. Expected texts are compared character by character, so spacing and letter case
 * count. The fixtures build on each other, and the inner SetUp must run first.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_VirtualRecordTable.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so stores that one test registers in
// FStores are gone in the next.
class FieldDefinitionsTest : public TPemlaTest {
protected:
  // The two pointers go into FServices before the base SetUp runs, so the base already finds them
  // there. They point to members of this object, which live until after TearDown but are destroyed
  // before the base class destructor runs.
  void SetUp() override {
    FServices.UserAgent = &FUser;
    FServices.Stores = &FStores;
    TPemlaTest::SetUp();
  }

  TFakeUserAgent FUser{QStringLiteral("5")};
  TFakeStoreDirectory FStores;
};

// A definition can be built with a null argument and used without a list. The column type is
// compared with a null QString, which Qt treats as equal to an empty one, so the check accepts
// either.
TEST_F(FieldDefinitionsTest, NewDefinitionIsUnknown) {
  TFieldDefinition definition(nullptr);
  EXPECT_EQ(definition.FieldName(), QStringLiteral("<new field>"));
  EXPECT_EQ(definition.FieldType(), ftUnknown);
  EXPECT_EQ(definition.FieldSize(), 0);
  EXPECT_EQ(definition.FieldTypeSQL(), QString());
  EXPECT_EQ(definition.FieldTypeIndex(), 0);
}

// Every type code with its value-list index and its MySQL column type at size 40.
TEST_F(FieldDefinitionsTest, FieldTypeTable) {
  // Index 0 is shared by ftUnknown, by the types without a list entry and by codes outside the
  // enumeration. The indexes from 1 to 38 have no gaps: ftParadoxOle and ftDBaseOle are skipped,
  // so ftTypedBinary takes 19 straight after ftFmtMemo with 18. An index above 0 can still have an
  // empty column type, as ftADT has. Index and type code are therefore not interchangeable.
  struct {
    TFieldType Code;
    int Index;
    const char* SQL;
  } const cases[] = {
      {ftUnknown, 0, ""},
      {ftString, 1, "varchar(40)"},
      {ftSmallint, 2, "smallint"},
      {ftInteger, 3, "int(11)"},
      {ftWord, 4, "smallint unsigned"},
      {ftBoolean, 5, "bool"},
      {ftFloat, 6, "float"},
      {ftCurrency, 7, "float"},
      {ftBCD, 8, "float"},
      {ftDate, 9, "date"},
      {ftTime, 10, "time"},
      {ftDateTime, 11, "datetime"},
      {ftBytes, 12, "binary(40)"},
      {ftVarBytes, 13, "varbinary(40)"},
      {ftAutoInc, 14, "int(11) auto_increment"},
      {ftBlob, 15, "blob"},
      {ftMemo, 16, "text"},
      {ftGraphic, 17, "blob"},
      {ftFmtMemo, 18, "text"},
      {ftParadoxOle, 0, ""},
      {ftDBaseOle, 0, ""},
      {ftTypedBinary, 19, "blob"},
      {ftCursor, 0, ""},
      {ftFixedChar, 20, "char(40)"},
      {ftWideString, 21, "text"},
      {ftLargeint, 22, "bigint"},
      {ftADT, 23, ""},
      {ftArray, 24, ""},
      {ftReference, 25, ""},
      {ftDataSet, 26, ""},
      {ftOraBlob, 27, "blob"},
      {ftOraClob, 28, ""},
      {ftVariant, 29, "blob"},
      {ftInterface, 30, ""},
      {ftIDispatch, 31, ""},
      {ftGuid, 32, ""},
      {ftTimeStamp, 33, "timestamp"},
      {ftFMTBcd, 34, ""},
      {ftFixedWideChar, 35, "char(40)"},
      {ftWideMemo, 36, "longtext"},
      {ftOraTimeStamp, 37, "timestamp"},
      {ftOraInterval, 38, ""},
      {TFieldType(42), 0, ""},
      {TFieldType(200), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Code));
    TFieldDefinition definition(nullptr);
    definition.SetFieldType(c.Code);
    // The size is set for all rows, so those whose text lacks 40 show that it is ignored there. It
    // appears in varchar, char, binary and varbinary; the 11 in int(11) is fixed.
    definition.SetFieldSize(40);
    EXPECT_EQ(definition.FieldTypeIndex(), c.Index);
    EXPECT_EQ(definition.FieldTypeSQL(), QString::fromUtf8(c.SQL));
    // The way back from index to code is checked above 0 only, because several codes share index 0
    // and it leads back to ftUnknown alone.
    if (c.Index > 0) {
      TFieldDefinition byIndex(nullptr);
      byIndex.SetFieldTypeIndex(c.Index);
      EXPECT_EQ(byIndex.FieldType(), c.Code);
    }
  }
}

TEST_F(FieldDefinitionsTest, FieldTypeIndexOutsideTheListGivesUnknown) {
  // The list runs from 1 to 38, so 0 and 39 are the nearest values outside it on either side.
  for (int index : {0, 39, -1, 100}) {
    SCOPED_TRACE(index);
    TFieldDefinition definition(nullptr);
    // A new definition is already ftUnknown. Starting from ftString proves that a bad index resets
    // the type instead of leaving the old one in place.
    definition.SetFieldType(ftString);
    definition.SetFieldTypeIndex(index);
    EXPECT_EQ(definition.FieldType(), ftUnknown);
  }
  TFieldDefinition definition(nullptr);
  // 19 is the first index after the skipped types, where a plain cast from index to type code
  // would go wrong.
  definition.SetFieldTypeIndex(19);
  EXPECT_EQ(definition.FieldType(), ftTypedBinary);
  definition.SetFieldType(ftString);
  // The column type is worked out from the current type and size: the same object that was
  // ftTypedBinary now gives varchar(255).
  definition.SetFieldSize(255);
  EXPECT_EQ(definition.FieldTypeSQL(), QStringLiteral("varchar(255)"));
}

// Equality rests on the name, with letter case, and on the resulting column type. ftCurrency with
// size 0 and ftFloat with size 8 both give float and are equal, while varchar(20) and varchar(40)
// differ. The list accepts two definitions with the same name, which this test relies on.
TEST_F(FieldDefinitionsTest, DefinitionsCompareByNameAndColumnType) {
  TFieldDefinitionList list;
  TFieldDefinition* currency = list.AddFieldDefinition(QStringLiteral("Rate"), ftCurrency, 0);
  TFieldDefinition* rate = list.AddFieldDefinition(QStringLiteral("Rate"), ftFloat, 8);
  TFieldDefinition* code20 = list.AddFieldDefinition(QStringLiteral("Code"), ftString, 20);
  TFieldDefinition* code40 = list.AddFieldDefinition(QStringLiteral("Code"), ftString, 40);
  TFieldDefinition* lower = list.AddFieldDefinition(QStringLiteral("code"), ftString, 20);
  EXPECT_TRUE(currency->Equals(rate));
  EXPECT_FALSE(code20->Equals(code40));
  EXPECT_FALSE(code20->Equals(lower));
  // Equals is overloaded for two pointer types, so a bare nullptr would be ambiguous; the cast
  // picks the overload to test. Null compares as unequal in both.
  EXPECT_FALSE(code20->Equals(static_cast<const TFieldDefinition*>(nullptr)));

  const TMemoryFieldDef same{QStringLiteral("Code"), ftString, 20, false};
  const TMemoryFieldDef otherSize{QStringLiteral("Code"), ftString, 40, false};
  const TMemoryFieldDef otherType{QStringLiteral("Code"), ftFixedChar, 20, false};
  EXPECT_TRUE(code20->Equals(&same));
  EXPECT_FALSE(code20->Equals(&otherSize));
  EXPECT_FALSE(code20->Equals(&otherType));
  EXPECT_FALSE(code20->Equals(static_cast<const TMemoryFieldDef*>(nullptr)));
}

// Lookups respect letter case. A missing name gives -1 or null, and an index past the end gives
// null or false rather than an error.
TEST_F(FieldDefinitionsTest, ListLookupsMatchNamesExactly) {
  TFieldDefinitionList list;
  EXPECT_EQ(list.SQLFieldList(), QString());
  list.AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
  list.AddFieldDefinition(QStringLiteral("Name"), ftString, 200);
  EXPECT_EQ(list.SQLFieldList(), QStringLiteral("ID,Name"));
  EXPECT_EQ(list.IndexOfFieldName(QStringLiteral("Name")), 1);
  EXPECT_EQ(list.IndexOfFieldName(QStringLiteral("name")), -1);
  EXPECT_EQ(list.ByName(QStringLiteral("Name")), list.FieldDefinitions(1));
  EXPECT_EQ(list.ByName(QStringLiteral("NAME")), nullptr);
  EXPECT_EQ(list.FieldDefinitions(2), nullptr);
  EXPECT_TRUE(list.IsField(QStringLiteral("Name"), 1));
  EXPECT_FALSE(list.IsField(QStringLiteral("Name"), 0));
  EXPECT_FALSE(list.IsField(QStringLiteral("Name"), 5));

  // An empty name list is valid because it holds no wrong name, whereas a null list is not. A
  // single unmatched name, here the lower-case one added later, makes the whole list invalid.
  TSafeStringList names;
  EXPECT_TRUE(list.IsValidFieldList(&names));
  EXPECT_TRUE(list.IsValidNamedValueList(&names));
  EXPECT_FALSE(list.IsValidFieldList(nullptr));
  EXPECT_FALSE(list.IsValidNamedValueList(nullptr));
  names.Add(QStringLiteral("ID"));
  names.Add(QStringLiteral("Name"));
  EXPECT_TRUE(list.IsValidFieldList(&names));
  names.Add(QStringLiteral("name"));
  EXPECT_FALSE(list.IsValidFieldList(&names));

  TSafeStringList named;
  // The name ends at the first equals sign, so this entry names the field Name with the value a=b.
  // Splitting at the last sign would look for a field called Name=a and fail.
  named.Add(QStringLiteral("Name=a=b"));
  EXPECT_TRUE(list.IsValidNamedValueList(&named));
  named.Add(QStringLiteral("Code=x"));
  EXPECT_FALSE(list.IsValidNamedValueList(&named));
}

TEST_F(FieldDefinitionsTest, DefaultsRecordFollowsTheDefinitions) {
  TFieldDefinitionList list;
  // The defaults record is fetched while the list is still empty, and the same pointer is used to
  // the end. Each later change to the list must therefore reach this record in place.
  TRecord* defaults = list.Defaults();
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->FieldDefinitions(), &list);

  // From data-set definitions: loading, so the defaults record stays unmodified.
  const TMemoryFieldDef id{QStringLiteral("ID"), ftString, 40, false};
  const TMemoryFieldDef name{QStringLiteral("Name"), ftString, 200, false};
  list.AddFieldDefinition(&id);
  list.AddFieldDefinition(&name);
  // A null source definition still adds an entry, a placeholder at position 1. Name moves to
  // position 2, and the defaults record gets a field at the same place.
  TFieldDefinition* blank =
      list.AddFieldDefinition(static_cast<const TMemoryFieldDef*>(nullptr), 1);
  EXPECT_EQ(blank->FieldName(), QStringLiteral("<new field>"));
  EXPECT_EQ(defaults->Count(), 3);
  EXPECT_EQ(defaults->FieldNames(1), QStringLiteral("<new field>"));
  EXPECT_FALSE(defaults->Modified());

  // Renaming a definition renames the defaults field at its position.
  blank->SetFieldName(QStringLiteral("Code"));
  EXPECT_EQ(defaults->FieldNames(1), QStringLiteral("Code"));
  EXPECT_EQ(list.SQLFieldList(), QStringLiteral("ID,Code,Name"));

  // From name, type and size: the defaults record is marked.
  list.AddFieldDefinition(QStringLiteral("Modified"), ftDateTime, 0, 0);
  EXPECT_EQ(defaults->FieldNames(0), QStringLiteral("Modified"));
  // Modified here is the change mark of the record; the field just inserted at position 0 merely
  // has the same name.
  EXPECT_TRUE(defaults->Modified());
  EXPECT_TRUE(defaults->StructureEquals(&list));

  // The list holds four definitions at this point, so 9 is out of range and is refused with false.
  // Deleting position 0 takes the Modified field out of the defaults record as well.
  EXPECT_FALSE(list.DeleteFieldDefinition(9));
  EXPECT_TRUE(list.DeleteFieldDefinition(0));
  EXPECT_EQ(list.SQLFieldList(), QStringLiteral("ID,Code,Name"));
  EXPECT_TRUE(defaults->StructureEquals(&list));

  // Clear empties the defaults record but keeps the object, so the old pointer still works.
  // IDField must give null afterwards, not the field that was removed.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(defaults->Count(), 0);
  EXPECT_EQ(defaults->IDField(), nullptr);
}

// Two lists are equal when their definitions match in number and in turn; two empty lists are
// equal too.
TEST_F(FieldDefinitionsTest, ListsCompareInOrder) {
  TFieldDefinitionList a;
  TFieldDefinitionList b;
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(static_cast<const TFieldDefinitionList*>(nullptr)));
  a.AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
  a.AddFieldDefinition(QStringLiteral("Rate"), ftCurrency, 0);
  b.AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
  EXPECT_FALSE(a.Equals(&b));
  b.AddFieldDefinition(QStringLiteral("Rate"), ftFloat, 0);
  EXPECT_TRUE(a.Equals(&b));

  // Comparing with a data set is stricter than comparing two lists. List a holds ftCurrency and b
  // holds ftFloat: they equal each other, since both become float, but only a equals this data
  // set. Equality with a list therefore does not carry over to a data set.
  TMemoryDataSet data;
  data.AddFieldDef(QStringLiteral("ID"), ftString, 40);
  data.AddFieldDef(QStringLiteral("Rate"), ftCurrency, 0);
  EXPECT_TRUE(a.Equals(&data.FieldDefs()));
  EXPECT_FALSE(b.Equals(&data.FieldDefs())); // the data set compares type codes
  EXPECT_FALSE(a.Equals(static_cast<const TMemoryFieldDefs*>(nullptr)));
}

TEST_F(FieldDefinitionsTest, ModifiedOnlyForLocalStores) {
  TFieldDefinitionList loose;
  loose.AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
  EXPECT_FALSE(loose.Modified()); // no store, although the defaults record is marked

  // The remote store is set up with the same fields as the local one below, so the difference in
  // the result comes from the kind of store.
  TFakeRecordStore remote(QStringLiteral("Unit"), 20, TFakeRecordStore::TKind::Remote);
  remote.DefineFields({"ID", "Name"});
  EXPECT_FALSE(remote.FieldDefinitions()->Modified());

  TFakeRecordStore local(QStringLiteral("Unit"), 20);
  local.DefineFields({"ID", "Name"});
  TVirtualRecordTable* table = local.MakeVTable();
  table->BuildFields();
  TFieldDefinitionList* definitions = local.FieldDefinitions();
  EXPECT_TRUE(definitions->Modified()); // the defaults record was marked while defining
  // The list takes its mark from the defaults record, so calling Saved on that record clears the
  // mark for the list as well.
  definitions->Defaults()->Saved();
  EXPECT_FALSE(definitions->Modified());
  // A change made through a single definition is passed on too: a new size alone marks the list
  // again.
  definitions->FieldDefinitions(1)->SetFieldSize(80);
  EXPECT_TRUE(definitions->Modified());
}

TEST_F(FieldDefinitionsTest, LookupRecordsTriesOnlyTheFirstPatternFound) {
  TFakeRecordStore area(QStringLiteral("Area"), 1);
  TFakeRecordStore area1(QStringLiteral("Area1"), 2);
  // Area1 is registered first and Area is left out, so a lookup that fell back to the longer name
  // would find a store and fail the test.
  FStores.SystemStores.insert(QStringLiteral("Area1"), &area1);
  TFieldDefinitionList list;
  TFieldDefinition* area1ID = list.AddFieldDefinition(QStringLiteral("Area1ID"), ftString, 20);
  TFieldDefinition* area1Key = list.AddFieldDefinition(QStringLiteral("Area1Key"), ftString, 20);
  TFieldDefinition* userID = list.AddFieldDefinition(QStringLiteral("UserID"), ftInteger, 0);
  EXPECT_EQ(area1ID->LookupRecords(), nullptr); // "Area" is no store; "Area1" is not tried
  EXPECT_EQ(area1Key->LookupRecords(), nullptr);
  // Once Area is registered, the same definition finds its records, so the earlier null result was
  // not remembered. UserID still gives null, as no store of a matching name is registered.
  FStores.SystemStores.insert(QStringLiteral("Area"), &area);
  EXPECT_EQ(area1ID->LookupRecords(), area.Records());
  EXPECT_EQ(userID->LookupRecords(), nullptr);
}

// ---- SQL builder ----

class SQLBuilderTest : public FieldDefinitionsTest {
protected:
  // The base SetUp comes first so that the services are in place before the store defines fields
  // and adds a record. The name in FRecord holds both a quote and a backslash, so statements built
  // from it show how the two marks are treated.
  void SetUp() override {
    FieldDefinitionsTest::SetUp();
    FUnit.DefineFields({"ID", "Name", "Modified"});
    FRecord = FUnit.AddRecord({"7", "O'Neil\\x", "2013-01-01 14-30-05"});
    FPlain = std::make_unique<TRecord>(nullptr);
    FPlain->AddField(QStringLiteral("ID"))->SetValue(QStringLiteral("7"));
    FPlain->AddField(QStringLiteral("Name"))->SetValue(QStringLiteral("Euro"));
  }

  // This member is constructed with the fixture, before SetUp has filled the services, which is
  // why its fields are defined in SetUp and not here.
  TFakeRecordStore FUnit{QStringLiteral("Unit"), 20};
  // Points to the record that FUnit returned from AddRecord; the fixture does not delete it.
  // FPlain, by contrast, is owned here.
  TRecord* FRecord{nullptr};
  std::unique_ptr<TRecord> FPlain; // no Modified field
};

// Both marks are escaped by doubling. The value has one backslash, which becomes two in the SQL
// and so four in an ordinary C++ literal. A null string becomes a pair of quotes, not the word
// NULL.
TEST_F(SQLBuilderTest, QuotingDoublesBackslashesAndQuotes) {
  EXPECT_EQ(TSQLBuilder::ValuePair(QStringLiteral("Name"), QStringLiteral("O'Neil\\x")),
            QStringLiteral("Name='O''Neil\\\\x'"));
  EXPECT_EQ(TSQLBuilder::FieldValueToQuotedText(QStringLiteral("a\\b'c")),
            QStringLiteral("'a\\\\b''c'"));
  EXPECT_EQ(TSQLBuilder::FieldValueToQuotedText(QString()), QStringLiteral("''"));
  // Added after a text already there: each mark doubled wherever it stands, in runs too.
  const struct {
    // These are raw literals, so the text between the parentheses is exact. Two quotes and two
    // backslashes become four of each, plus the enclosing quotes. Letters outside ASCII pass
    // through unchanged.
    const char* Value;
    const char* Quoted;
  } cases[] = {
      {R"()", R"('')"},       {R"(')", R"('''')"},
      {R"(\)", R"('\\')"},    {R"(''\\)", R"('''''\\\\')"},
      {R"(x\)", R"('x\\')"},  {R"('x)", R"('''x')"},
      {R"(Ä€ü)", R"('Ä€ü')"}, {R"(O'Neil\'s)", R"('O''Neil\\''s')"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Value);
    // The text starts with content of its own because AppendQuotedText must add to it and leave
    // what is already there alone.
    QString text = QStringLiteral("VALUES(");
    TSQLBuilder::AppendQuotedText(text, QString::fromUtf8(test.Value));
    EXPECT_EQ(text, QStringLiteral("VALUES(") + QString::fromUtf8(test.Quoted));
  }
}

TEST_F(SQLBuilderTest, SelectTexts) {
  struct {
    const char* Name;
    const char* What;
    // An empty condition in the list is dropped and leaves no stray AND: three entries with an
    // empty one in the middle give two conditions joined once.
    std::vector<const char*> Where;
    const char* OrderBy;
    // Zero and negative limits both mean that no LIMIT is written.
    int Limit;
    const char* Sql;
  } const cases[] = {
      {"what only", "ID", {}, "", 0, "SELECT ID FROM Unit"},
      {"limit -1", "ID", {}, "", -1, "SELECT ID FROM Unit"},
      {"all parts",
       "ID,Name",
       {"ID='7'", "", "Name LIKE 'E%'"},
       "ID",
       1,
       "SELECT ID,Name FROM Unit WHERE ID='7' AND Name LIKE 'E%' ORDER BY ID LIMIT 1"},
      {"order only", "*", {}, "Name", 0, "SELECT * FROM Unit ORDER BY Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSQLBuilder sql(QStringLiteral("Unit"), FUnit.FieldDefinitions());
    for (const QString& what : QString::fromUtf8(c.What).split(QLatin1Char(',')))
      sql.AddWhat(what);
    // An empty column name is ignored; otherwise each expected text would have an extra comma.
    sql.AddWhat(QString());
    for (const char* where : c.Where)
      sql.AddWhere(QString::fromUtf8(where));
    sql.SetOrderBy(QString::fromUtf8(c.OrderBy));
    sql.SetLimit(c.Limit);
    EXPECT_EQ(sql.Select(), QString::fromUtf8(c.Sql));
  }

  TSQLBuilder sql(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  sql.AddWhat(QStringLiteral("ID"));
  sql.AddWhere(QStringLiteral("ID='7'"));
  sql.SetOrderBy(QStringLiteral("ID"));
  sql.SetLimit(5);
  // SelectAll replaces the chosen columns with a star. With false it keeps condition, ordering and
  // limit; with true it drops all three.
  EXPECT_EQ(sql.SelectAll(false),
            QStringLiteral("SELECT * FROM Unit WHERE ID='7' ORDER BY ID LIMIT 5"));
  EXPECT_EQ(sql.SelectAll(true), QStringLiteral("SELECT * FROM Unit"));
  sql.AddWhere(QStringLiteral("ID='8'"));
  sql.ClearWhere();
  // The builder keeps its state between calls. The ID column, the ordering and the limit set above
  // are gone by now, along with both conditions, so Select gives the bare star form.
  EXPECT_EQ(sql.Select(), QStringLiteral("SELECT * FROM Unit"));
}

TEST_F(SQLBuilderTest, StatementTexts) {
  TSQLBuilder sql(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  TSafeStringList names;
  names.Add(QStringLiteral("ID"));
  names.Add(QStringLiteral("Name"));
  // For inserts the first flag leaves out the ID and the second adds IGNORE. For updates the first
  // flag leaves the ID out of SET and the last adds the Modified condition, which is skipped when
  // the record has no such field. A null record, a null name list, or an empty ID or field name
  // where one is needed gives an empty text.
  struct {
    const char* Name;
    // The texts are built here, before the loop, all from one builder. The Modified condition
    // compares with the same value that SET writes, so a row with an equal or later stamp is left
    // alone. An ID passed separately selects the row, while SET takes the ID from the record: row
    // 9 gets ID 7. Quotes inside an ID are doubled, so the whole text stays a single literal.
    QString Actual;
    const char* Expected;
  } const cases[] = {
      {"insert", sql.Insert(FRecord, false, false),
       "INSERT INTO Unit (ID,Name,Modified)  VALUES('7','O''Neil\\\\x','2013-01-01 14-30-05')"},
      {"insert auto ID ignore", sql.Insert(FPlain.get(), true, true),
       "INSERT IGNORE INTO Unit (Name)  VALUES('Euro')"},
      {"insert nil", sql.Insert(nullptr, false, false), ""},
      {"insert null", sql.InsertNull(FRecord, false),
       "INSERT INTO Unit (ID,Name,Modified)  VALUES(NULL,NULL,NULL)"},
      {"insert null auto ID", sql.InsertNull(FPlain.get(), true),
       "INSERT INTO Unit (Name)  VALUES(NULL)"},
      {"update", sql.Update(FRecord, false, false),
       "UPDATE Unit SET ID='7',Name='O''Neil\\\\x',Modified='2013-01-01 14-30-05' WHERE (ID='7')"},
      {"update checks modified", sql.Update(FRecord, true, true),
       "UPDATE Unit SET Name='O''Neil\\\\x',Modified='2013-01-01 14-30-05' WHERE (ID='7' AND "
       "Modified < "
       "'2013-01-01 14-30-05')"},
      {"no Modified field, no condition", sql.Update(FPlain.get(), true, true),
       "UPDATE Unit SET Name='Euro' WHERE (ID='7')"},
      {"update other ID", sql.Update(QStringLiteral("9"), false, &names, FPlain.get(), false),
       "UPDATE Unit SET ID='7',Name='Euro' WHERE (ID='9')"},
      {"update nil names", sql.Update(QStringLiteral("9"), false, nullptr, FPlain.get(), false),
       ""},
      {"update nil record", sql.Update(QString(), false, &names, nullptr, false), ""},
      {"update one field",
       sql.Update(QStringLiteral("7"), QStringLiteral("Name"), QStringLiteral("it's")),
       "UPDATE Unit SET Name='it''s' WHERE (ID='7')"},
      {"update one field without ID",
       sql.Update(QString(), QStringLiteral("Name"), QStringLiteral("x")), ""},
      {"update one field without name",
       sql.Update(QStringLiteral("7"), QString(), QStringLiteral("x")), ""},
      {"nullify", sql.NullifyField(QStringLiteral("7"), QStringLiteral("File")),
       "UPDATE Unit SET File=NULL WHERE (ID='7')"},
      {"nullify without ID", sql.NullifyField(QString(), QStringLiteral("File")), ""},
      {"delete quotes the ID", sql.Delete(QStringLiteral("7")), "DELETE FROM Unit WHERE ID='7'"},
      {"delete quotes injected text", sql.Delete(QStringLiteral("7' OR '1'='1")),
       "DELETE FROM Unit WHERE ID='7'' OR ''1''=''1'"},
      {"exists quotes the ID", sql.Exists(FRecord), "EXISTS (SELECT ID FROM Unit WHERE ID = '7')"},
      {"exists nil", sql.Exists(nullptr), ""},
      {"if else",
       TSQLBuilder::IfElse(QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")),
       "IF c a ELSE b"},
      {"replace", sql.Replace(FPlain.get(), false, true),
       "UPDATE Unit SET ID='7',Name='Euro' WHERE (ID='7')\r\n"
       "INSERT IGNORE INTO Unit (ID,Name)  VALUES('7','Euro')\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Actual, QString::fromUtf8(c.Expected));
  }
}

TEST_F(SQLBuilderTest, BoundStatementsQuoteIdentifiersAndBindValues) {
  TSQLBuilder sql(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  TSafeStringList names;
  names.Add(QStringLiteral("Name"));
  const QString stamp = QStringLiteral("2013-01-01 14-30-05");
  // This value is expected unchanged in the value lists: bound values are not escaped, unlike
  // those in the text form.
  const QString name = QStringLiteral("O'Neil\\x");
  struct {
    const char* Name;
    TSQLStatement Actual;
    const char* Sql;
    // The values stand in the order of the question marks: first those of SET, then the ID, then
    // the Modified check. The stamp thus appears twice in the checked update, once as the new
    // value and once for the comparison. NULL is written into the SQL itself and adds no value.
    QVariantList Values;
  } const cases[] = {
      {"insert",
       sql.InsertStatement(FRecord, false, false),
       "INSERT INTO `Unit` (`ID`,`Name`,`Modified`) VALUES(?,?,?)",
       {QStringLiteral("7"), name, stamp}},
      {"insert auto ID ignore",
       sql.InsertStatement(FRecord, true, true),
       "INSERT IGNORE INTO `Unit` (`Name`,`Modified`) VALUES(?,?)",
       {name, stamp}},
      {"insert null",
       sql.InsertNullStatement(FRecord, true),
       "INSERT INTO `Unit` (`Name`,`Modified`) VALUES(NULL,NULL)",
       {}},
      {"update checks modified",
       sql.UpdateStatement(FRecord, true, true),
       "UPDATE `Unit` SET `Name`=?,`Modified`=? WHERE (`ID`=? AND `Modified` < ?)",
       {name, stamp, QStringLiteral("7"), stamp}},
      {"update listed fields",
       sql.UpdateStatement(QStringLiteral("9"), false, &names, FRecord, false),
       "UPDATE `Unit` SET `Name`=? WHERE (`ID`=?)",
       {name, QStringLiteral("9")}},
      {"update one field",
       sql.UpdateStatement(QStringLiteral("7"), QStringLiteral("Name"), QStringLiteral("x")),
       "UPDATE `Unit` SET `Name`=? WHERE (`ID`=?)",
       {QStringLiteral("x"), QStringLiteral("7")}},
      {"nullify",
       sql.NullifyFieldStatement(QStringLiteral("7"), QStringLiteral("Name")),
       "UPDATE `Unit` SET `Name`=NULL WHERE (`ID`=?)",
       {QStringLiteral("7")}},
      {"delete",
       sql.DeleteStatement(QStringLiteral("7")),
       "DELETE FROM `Unit` WHERE `ID`=?",
       {QStringLiteral("7")}},
      {"exists",
       sql.ExistsStatement(FRecord),
       "EXISTS (SELECT `ID` FROM `Unit` WHERE `ID` = ?)",
       {QStringLiteral("7")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Actual.Sql, QString::fromUtf8(c.Sql));
    EXPECT_EQ(c.Actual.Values, c.Values);
  }

  const QList<TSQLStatement> replace = sql.ReplaceStatements(FRecord, true, false);
  // ASSERT stops the test here if the count is wrong, since the lines below index into the list.
  // The update comes first, then an insert with IGNORE, the same order as in the text form of
  // Replace.
  ASSERT_EQ(replace.size(), 2);
  EXPECT_EQ(replace[0].Sql,
            QStringLiteral("UPDATE `Unit` SET `Name`=?,`Modified`=? WHERE (`ID`=?)"));
  EXPECT_EQ(replace[1].Sql,
            QStringLiteral("INSERT IGNORE INTO `Unit` (`Name`,`Modified`) VALUES(?,?)"));

  const TSQLStatement ifElse = TSQLBuilder::IfElseStatement(
      sql.ExistsStatement(FRecord), sql.UpdateStatement(FRecord, true, false),
      sql.InsertStatement(FRecord, true, false));
  // The values of the three parts are joined in the order in which the parts are written: one for
  // the condition, three for the update and two for the insert, six in all.
  EXPECT_EQ(ifElse.Values,
            (QVariantList{QStringLiteral("7"), name, stamp, QStringLiteral("7"), name, stamp}));
}

TEST_F(SQLBuilderTest, BoundStatementsRefuseUnknownNames) {
  TSQLBuilder sql(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  // This record has a valid ID next to the unknown name. One unknown field must empty the whole
  // statement; leaving out just that field would write an incomplete row unnoticed.
  auto stranger = std::make_unique<TRecord>(nullptr);
  stranger->AddField(QStringLiteral("ID"))->SetValue(QStringLiteral("7"));
  stranger->AddField(QStringLiteral("Name`) VALUES(1); DROP TABLE Unit; --"))
      ->SetValue(QStringLiteral("x"));
  TSafeStringList names;
  names.Add(QStringLiteral("name")); // definitions match exactly
  struct {
    const char* Name;
    // The field File is refused here although the text form of NullifyField writes it, because the
    // text form does not consult the definitions. In the last case an existing condition does not
    // help when the other two parts are empty.
    TSQLStatement Actual;
  } const cases[] = {
      {"insert", sql.InsertStatement(stranger.get(), false, false)},
      {"insert null", sql.InsertNullStatement(stranger.get(), false)},
      {"update", sql.UpdateStatement(stranger.get(), false, false)},
      {"update listed", sql.UpdateStatement(QStringLiteral("7"), false, &names, FRecord, false)},
      {"update one field",
       sql.UpdateStatement(QStringLiteral("7"), QStringLiteral("File"), QStringLiteral("x"))},
      {"nullify", sql.NullifyFieldStatement(QStringLiteral("7"), QStringLiteral("Name=NULL,ID"))},
      {"insert nil", sql.InsertStatement(nullptr, false, false)},
      {"update without ID",
       sql.UpdateStatement(QString(), QStringLiteral("Name"), QStringLiteral("x"))},
      {"replace part", TSQLBuilder::IfElseStatement(sql.ExistsStatement(FRecord), {}, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(c.Actual.IsEmpty());
  }
  // The result is an empty list, not a list of empty statements.
  EXPECT_TRUE(sql.ReplaceStatements(stranger.get(), false, false).isEmpty());

  // Without field definitions nothing can be named.
  TSQLBuilder blind(QStringLiteral("Unit"), nullptr);
  // Even the ID column has to be found in the definitions for a bound delete, so without them it
  // is empty, while the text form still works.
  EXPECT_TRUE(blind.DeleteStatement(QStringLiteral("7")).IsEmpty());
  EXPECT_EQ(blind.Delete(QStringLiteral("7")), QStringLiteral("DELETE FROM Unit WHERE ID='7'"));
  // A backtick within a name is doubled, so the name cannot end early.
  EXPECT_EQ(TSQLBuilder::QuoteIdentifier(QStringLiteral("a`b")), QStringLiteral("`a``b`"));
}

TEST_F(SQLBuilderTest, BoundSelectCarriesOnlyBindableConditions) {
  TSQLBuilder sql(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  sql.AddWhat(QStringLiteral("ID"));
  sql.AddWhat(QStringLiteral("Name"));
  sql.AddWhereValue(QStringLiteral("Name"), QStringLiteral("O'Neil"));
  // The last argument, true, turns the condition into NOT LIKE.
  sql.AddWhereLike(QStringLiteral("ID"), QStringLiteral("%-%"), true);
  sql.SetOrderBy(QStringLiteral("ID desc"));
  sql.SetLimit(3);
  // The text form shows the same conditions, for the log.
  EXPECT_EQ(sql.Select(), QStringLiteral("SELECT ID,Name FROM Unit WHERE Name='O''Neil' AND ID NOT "
                                         "LIKE '%-%' ORDER BY ID desc LIMIT 3"));
  TSQLStatement select = sql.SelectStatement();
  // The ordering is taken apart into a known field and a direction, so "ID desc" becomes a quoted
  // name followed by DESC. The limit is a number and is written into the SQL instead of being
  // bound.
  EXPECT_EQ(select.Sql,
            QStringLiteral("SELECT `ID`,`Name` FROM `Unit` WHERE `Name`=? AND `ID` NOT LIKE ? "
                           "ORDER BY `ID` DESC LIMIT 3"));
  EXPECT_EQ(select.Values, (QVariantList{QStringLiteral("O'Neil"), QStringLiteral("%-%")}));

  struct {
    const char* Name;
    // Each change is applied to a fresh builder that already has a valid column, so the refusal
    // can come only from this one step.
    std::function<void(TSQLBuilder&)> Change;
  } const refusals[] = {
      {"free-text condition", [](TSQLBuilder& s) { s.AddWhere(QStringLiteral("1=1")); }},
      {"condition on an unknown field",
       [](TSQLBuilder& s) { s.AddWhereValue(QStringLiteral("Nope"), QStringLiteral("x")); }},
      {"unknown column", [](TSQLBuilder& s) { s.AddWhat(QStringLiteral("Nope")); }},
      {"ordering by an expression",
       [](TSQLBuilder& s) { s.SetOrderBy(QStringLiteral("ID; DROP TABLE Unit")); }},
      {"ordering by an unknown field",
       [](TSQLBuilder& s) { s.SetOrderBy(QStringLiteral("Nope")); }},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.Name);
    TSQLBuilder refused(QStringLiteral("Unit"), FUnit.FieldDefinitions());
    refused.AddWhat(QStringLiteral("ID"));
    r.Change(refused);
    EXPECT_TRUE(refused.SelectStatement().IsEmpty());
  }

  // One condition over several fields, as the reading filter uses it; a value binder types what
  // is bound, while the written text shows the text.
  TSQLBuilder filter(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  filter.SetWhat(QStringLiteral("ID"));
  // The exclamation mark makes values that went through the binder recognisable. An empty Modified
  // becomes a null QVariant, which shows that the binder can tell fields apart.
  filter.SetValueBinder([](const QString& AField, const QString& AText) -> QVariant {
    return AField == QLatin1String("Modified") && AText.isEmpty()
               ? QVariant()
               : QVariant(AText + QLatin1Char('!'));
  });
  // The pairs are joined with OR inside their own parentheses, so the AND that follows applies to
  // the group as a whole.
  filter.AddWhereAnyLike({{QStringLiteral("ID"), QStringLiteral("12-%")},
                          {QStringLiteral("Name"), QStringLiteral("%,U12,%")}});
  filter.AddWhereValue(QStringLiteral("Modified"), QString());
  EXPECT_EQ(filter.Select(), QStringLiteral("SELECT ID FROM Unit WHERE ((ID LIKE '12-%') OR (Name "
                                            "LIKE '%,U12,%')) AND Modified=''"));
  const TSQLStatement bound = filter.SelectStatement();
  EXPECT_EQ(bound.Sql, QStringLiteral("SELECT `ID` FROM `Unit` WHERE ((`ID` LIKE ?) OR (`Name` "
                                      "LIKE ?)) AND `Modified`=?"));
  // The two LIKE patterns have no exclamation mark: they are bound as given and bypass the binder.
  // The last value is the null that the binder returned for Modified.
  EXPECT_EQ(bound.Values,
            (QVariantList{QStringLiteral("12-%"), QStringLiteral("%,U12,%"), QVariant()}));
  // The binder also applies to inserts, where the ID 7 is bound as 7!.
  EXPECT_EQ(filter.InsertStatement(FRecord, false, false).Values.first(),
            QVariant(QStringLiteral("7!")));
  TSQLBuilder unknown(QStringLiteral("Unit"), FUnit.FieldDefinitions());
  unknown.SetWhat(QStringLiteral("ID"));
  // An unknown field inside a group is refused just like one in a single condition.
  unknown.AddWhereAnyLike({{QStringLiteral("Nope"), QStringLiteral("x")}});
  EXPECT_TRUE(unknown.SelectStatement().IsEmpty());

  // Clearing the conditions makes the select bindable again.
  sql.AddWhere(QStringLiteral("1=1"));
  EXPECT_TRUE(sql.SelectStatement().IsEmpty());
  sql.ClearWhere();
  // The star is written without backticks, as it is not a field name. The ordering and limit set
  // on this builder earlier are dropped by the argument true.
  EXPECT_EQ(sql.SelectAllStatement(true).Sql, QStringLiteral("SELECT * FROM `Unit`"));
}

} // namespace
