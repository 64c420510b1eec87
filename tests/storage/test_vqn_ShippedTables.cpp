// The tables a new installation starts with: every table of the schema in one of the two local
// databases, with its columns and the shipped rows, written only where missing.
#include "DatabaseFixture.h"

#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_TableFields.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Checks what a new installation's tables hold and when they are written. The tests install into
// folders of the fixture and read the files back through Rows, which turns a table into plain
// strings, so a whole table can be compared with a list in one expectation. InstallShippedTables
// does the work in one call. MissingShippedTables and WriteShippedTables do it in two steps, and
// the tests use the gap between them to look at the folder or alter the tables in memory. An empty
// string returned by an installing or writing call means success.
class ShippedTablesTest : public TDatabaseTest {
protected:
  // The rows of a table file as "ID|column=value|..." for the columns asked, Defaults row first.
  QStringList Rows(const QString& AFolder, const QString& ATable, const QStringList& AColumns) {
    TMemoryDataSet table;
    QString error;
    // A file that cannot be loaded yields its error text as the single row, so the failing
    // comparison in the caller prints the reason.
    if (!table.LoadFromXMLFile(AFolder + QLatin1Char('/') + ATable + QStringLiteral(".xml"),
                               &error))
      return {error};
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
      // Field 0 is the ID column; the schema test below holds every table to that order.
      QString row = table.Fields(0)->AsString();
      for (const QString& column : AColumns)
        row += QLatin1Char('|') +
               (table.FieldByName(column) ? table.FieldByName(column)->AsString() : Q("<none>"));
      rows << row;
    }
    return rows;
  }
};

TEST_F(ShippedTablesTest, EveryTableOfTheSchemaBelongsToOneDatabaseByItsType) {
  const QStringList system = ShippedTableNames(TLocalDatabase::System);
  const QStringList user = ShippedTableNames(TLocalDatabase::User);
  EXPECT_EQ(system.size() + user.size(), 91);
  // No table may be in both lists, or both folders would get a file of it.
  EXPECT_EQ(QSet<QString>(system.cbegin(), system.cend())
                .intersect(QSet<QString>(user.cbegin(), user.cend())),
            QSet<QString>());
  for (const QString& table : TProxy::SchemaTableNames()) {
    SCOPED_TRACE(table.toStdString());
    const int type = ShippedTableType(table);
    // Types 0 and 1 go to the system database and the others to the user database. The field test
    // further down picks its folder by the same split.
    EXPECT_EQ(system.contains(table), type == 0 || type == 1);
    const QList<TShippedColumn> columns = ShippedColumns(table);
    // This has to stop the test, since first() below needs a column to return.
    ASSERT_FALSE(columns.isEmpty());
    EXPECT_EQ(columns.first().Name, Q("ID"));
    EXPECT_EQ(columns.first().Type, ftString);
    QStringList names;
    for (const TShippedColumn& column : columns) {
      EXPECT_TRUE(IsSchemaIdentifier(column.Name)) << column.Name.toStdString();
      names << column.Name;
    }
    EXPECT_TRUE(names.contains(Q("Modified")));
    // Tables of the user database travel with their permissions.
    EXPECT_EQ(names.contains(Q("PermRead")) && names.contains(Q("PermWrite")), type >= 2);
  }
  // An unknown table answers -1 because 0 is a real type, the one Frequency has.
  EXPECT_EQ(ShippedTableType(Q("Nope")), -1);
  EXPECT_TRUE(ShippedColumns(Q("Nope")).isEmpty());
  EXPECT_TRUE(user.contains(Q("User")) && user.contains(Q("DataItem")) &&
              system.contains(Q("Frequency")) && system.contains(Q("Table")));
}

TEST_F(ShippedTablesTest, ANewFolderGetsEveryTableWithTheShippedRows) {
  QStringList written;
  ASSERT_EQ(InstallShippedTables(SystemFolder, TLocalDatabase::System, &written), QString());
  // List equality also compares the order, so the tables are reported in the order
  // ShippedTableNames gives.
  EXPECT_EQ(written, ShippedTableNames(TLocalDatabase::System));
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User), QString());
  EXPECT_EQ(Files(UserFolder).size(), ShippedTableNames(TLocalDatabase::User).size());

  // Each first row carries the highest ID in use after an underscore, not the number of rows.
  // Frequency has four rows with IDs 0 to 3 and so "_3"; ActivityClassification has the single row
  // 4 and so "_4". A shipped row added with a higher ID changes that first row too.
  const struct {
    const char* Table;
    bool System;
    QStringList Columns;
    QStringList Rows;
  } cases[] = {
      {"Language",
       true,
       {Q("DefCode"), Q("Name_EN")},
       {Q("_3||"), Q("1|EN|English"), Q("2|DE|German"), Q("3|FR|French")}},
      {"Frequency",
       true,
       {Q("Code"), Q("Name_EN")},
       {Q("_3||"), Q("0|Y|Year"), Q("1|H|Half-Year"), Q("2|Q|Quarter"), Q("3|M|Month")}},
      {"CSAType",
       true,
       {Q("Code"), Q("DefCode")},
       {Q("_3||"), Q("0|U|UA"), Q("1|S|SA"), Q("2|C|CA"), Q("3|F|FA")}},
      {"SeriesType", true, {Q("Code")}, {Q("_3|"), Q("1|N"), Q("2|V"), Q("3|P")}},
      {"TimeSpan", true, {Q("Name_EN")}, {Q("_2|"), Q("0|Total"), Q("1|Ex-post"), Q("2|Ex-ante")}},
      {"Theme", false, {Q("Name_EN")}, {Q("_0|"), Q("0|Trial Theme")}},
      {"Model",
       false,
       {Q("Name_EN"), Q("ClassID"), Q("FrequencyID")},
       {Q("_0|||"), Q("0|Trial Model|1|2")}},
      {"Authority", false, {}, {Q("_1"), Q("1")}},
      {"ActivityClassification", false, {}, {Q("_4"), Q("4")}},
      {"Unit",
       true,
       {Q("Name_EN"), Q("Symbol_EN")},
       {Q("_2||"), Q("0|Not specified|"), Q("1|Euro|EUR"), Q("2|Persons|persons")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    EXPECT_EQ(Rows(c.System ? SystemFolder : UserFolder, Q(c.Table), c.Columns), c.Rows);
  }
  // The code letters of the series keys.
  QStringList letters;
  // mid(1) drops the Defaults row and section takes what follows the ID, leaving one code per row.
  // Joined, the codes pin both the letters and their order.
  for (const QString& row : Rows(SystemFolder, Q("DisplayType"), {Q("Code")}).mid(1))
    letters << row.section(QLatin1Char('|'), 1);
  EXPECT_EQ(letters.join(QString()), Q("AIRNYDZSCJ"));
  // The custom activities new items start from, in the classification shipped with them.
  const QStringList activities =
      Rows(UserFolder, Q("Activity"), {Q("DefCode"), Q("ActivityClassificationID")});
  // Ten rows are the Defaults row and nine activities, so index 1 is the first activity. The IDs
  // from 748 to 757 are not consecutive, as that range has room for ten.
  EXPECT_EQ(activities.size(), 10);
  EXPECT_EQ(activities.at(1), Q("748|CustomFlowValue|4"));
  EXPECT_EQ(activities.last(), Q("757|CustomNonMonetaryStockRatio|4"));
  // Every table described, with its type; every named message with its name.
  const QStringList tables = Rows(SystemFolder, Q("Table"), {Q("DefCode"), Q("TableTypeID")});
  // The 91 tables counted in the schema test plus the Defaults row. A table added to the schema
  // changes both numbers.
  EXPECT_EQ(tables.size(), 92);
  EXPECT_TRUE(tables.contains(Q("43|DataItem|2")));
  EXPECT_TRUE(tables.contains(Q("12|Frequency|0")));
  EXPECT_TRUE(tables.contains(Q("78|User|3")));
  // Only the presence of these rows is checked, so other messages can be added without touching
  // the test.
  const QStringList messages = Rows(SystemFolder, Q("Message"), {Q("DefCode"), Q("Name_EN")});
  for (const QString& row : {Q("33141|msgSaveMetadata|Save Metadata"),
                             // Named by their work, not by their number.
                             Q("33308|msgDataItemMacroTask1|Convert CSA Type via Previous Year"),
                             Q("33309|msgDataItemMacroTask2|Convert CSA Type via Previous Year "
                               "Differences"),
                             Q("33310|msgDataItemMacroTask3|Copy Series from Item")})
    EXPECT_TRUE(messages.contains(row)) << row.toStdString();
}

TEST_F(ShippedTablesTest, EveryFieldTheProgramAsksOfATableIsInItsFile) {
  ASSERT_EQ(InstallShippedTables(SystemFolder, TLocalDatabase::System), QString());
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User), QString());
  const QStringList tables = TablesWithFields();
  ASSERT_FALSE(tables.isEmpty());
  for (const QString& table : tables) {
    SCOPED_TRACE(table.toStdString());
    const int type = ShippedTableType(table);
    // An unknown table's -1 would pass the "type < 2" test below and be looked for in the system
    // folder, so it is stopped here.
    ASSERT_GE(type, 0);
    TMemoryDataSet data;
    QString error;
    ASSERT_TRUE(data.LoadFromXMLFile(
        (type < 2 ? SystemFolder : UserFolder) + Q("/") + table + Q(".xml"), &error))
        << error.toStdString();
    // The check runs one way: each column the program asks for must be in the file with the same
    // type and size, while the file may hold further columns.
    for (const TMemoryFieldDef& column : TableFieldColumns(table)) {
      SCOPED_TRACE(column.Name.toStdString());
      const TMemoryField* field = data.FieldByName(column.Name);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->DataType(), column.DataType);
      EXPECT_EQ(field->Size(), column.Size);
    }
  }
  // The fields new users found missing are among those the program asks of their tables.
  const auto names = [](const char* ATable) {
    QStringList result;
    for (const TMemoryFieldDef& column : TableFieldColumns(Q(ATable)))
      result << column.Name;
    return result;
  };
  const struct {
    const char* Table;
    QStringList Fields;
  } cases[] = {
      {"SeriesLocator",
       {Q("ItemID"), Q("ResourceID"), Q("FrequencyID"), Q("Registry"), Q("Version")}},
      {"SeriesCode",
       {Q("SourceID"), Q("FrequencyID"), Q("CSATypeID"), Q("SeriesTypeID"), Q("DisplayTypeID")}},
      {"DataItem",
       {Q("ActivityID"), Q("DeflatorTypeID"), Q("UnitID"), Q("ProductID"), Q("ClassID")}},
      {"DataLink", {Q("ItemID"), Q("ClassID")}},
      {"Resource", {Q("AuthorityID"), Q("FrequencyID"), Q("PermWriteLib")}},
      {"ProjectGroup", {Q("AuthorityID"), Q("FrequencyID")}},
      {"Quantity", {Q("Factor"), Q("Symbol_EN")}},
  };
  // The loop over all tables would still pass if a field vanished from TableFieldColumns, because
  // it would no longer be asked for. Naming these fields here makes such a loss fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    for (const QString& field : c.Fields)
      EXPECT_TRUE(names(c.Table).contains(field)) << field.toStdString();
  }
}

// Whole lists are compared, so a value added, renamed or moved fails until its row here follows.
// IDs need not start at 1 or match the count: ReportClass holds 2, 3 and 4 under "_4", and
// FunctionType holds seven values, 0 to 6, under "_6".
TEST_F(ShippedTablesTest, TheValueListsTheWindowsOfferHoldTheirValues) {
  ASSERT_EQ(InstallShippedTables(SystemFolder, TLocalDatabase::System), QString());
  // ID and English name of each value, after the Defaults row with the highest ID.
  const struct {
    const char* Table;
    QStringList Rows;
  } cases[] = {
      {"Orientation", {Q("_1|"), Q("0|Series down columns"), Q("1|Series along rows")}},
      {"CSAMethod", {Q("_1|"), Q("1|X-12-ARIMA")}},
      {"TimeDataType",
       {Q("_4|"), Q("1|Nominal, Volume and Price"), Q("2|Nominal"), Q("3|Volume"), Q("4|Price")}},
      {"SACalculus", {Q("_1|"), Q("0|Multiplicative"), Q("1|Additive")}},
      {"Measuring", {Q("_3|"), Q("1|Sum"), Q("2|Average"), Q("3|End of Period")}},
      {"UnitType", {Q("_2|"), Q("1|Non-monetary"), Q("2|Monetary")}},
      {"Concept", {Q("_2|"), Q("1|Domestic Concept"), Q("2|National Concept")}},
      {"Side", {Q("_2|"), Q("1|Resources"), Q("2|Uses")}},
      {"ItemClass", {Q("_1|"), Q("1|Data Item")}},
      {"LinkClass", {Q("_1|"), Q("1|Equation Link")}},
      {"MacroClass", {Q("_1|"), Q("1|Macro")}},
      {"ModelClass", {Q("_3|"), Q("1|Generic Model"), Q("2|ZAV Model"), Q("3|NolVek Model")}},
      {"ReportClass",
       {Q("_4|"), Q("2|Freestyle Report"), Q("3|Tabular Report"), Q("4|Frequency-Line Report")}},
      {"DeviceClass",
       {Q("_3|"), Q("1|Prism Device"), Q("2|Splitter Device"), Q("3|Correl Device")}},
      {"GuideClass", {Q("_2|"), Q("1|MCM Guide"), Q("2|CFD Guide")}},
      {"EvalClass", {Q("_1|"), Q("1|Data Classifier")}},
      {"ModelingSoftware", {Q("_2|"), Q("1|EViews"), Q("2|Ox")}},
      {"FunctionType",
       {Q("_6|"), Q("0|Item or constant"), Q("1|Sum"), Q("2|Prod"), Q("3|Power"), Q("4|Trend"),
        Q("5|Resid"), Q("6|Moving average")}},
      {"EquationScope",
       {Q("_3|"), Q("1|Single Series"), Q("2|Single Series Type"), Q("3|Nominal and Volume")}},
      {"CointegrationMethod", {Q("_2|"), Q("1|Implicit Long-Run Terms"), Q("2|Long-Run Residual")}},
      {"ReportEntryType",
       {Q("_4|"), Q("1|Data agent"), Q("2|Placeholder"), Q("3|Time labels"),
        Q("4|Time-span type")}},
      {"ListOperation", {Q("_3|"), Q("1|Append"), Q("2|Insert"), Q("3|Replace")}},
      {"DataDirection", {Q("_2|"), Q("1|Read"), Q("2|Write")}},
      {"SubjectType", {Q("_1|"), Q("1|Country")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    EXPECT_EQ(Rows(SystemFolder, Q(c.Table), {Q("Name_EN")}), c.Rows);
  }
}

TEST_F(ShippedTablesTest, MissingTablesAreMadeInMemoryAndWrittenTogether) {
  QDir().mkpath(UserFolder);
  // WriteTable and TableFile are given no folder; they work in the one set here.
  Folder = UserFolder;
  WriteTable(Q("Theme"), {Q("ID"), Q("Name_EN")}, {{Q("7"), Q("Mine")}});
  // A table whose extension differs in case is there as well.
  ASSERT_TRUE(QFile::rename(TableFile(Q("Theme")), UserFolder + Q("/Theme.XML")));
  QString error;
  std::vector<TShippedTable> tables =
      MissingShippedTables(UserFolder, TLocalDatabase::User, &error);
  EXPECT_EQ(error, QString());
  QStringList names;
  for (const TShippedTable& table : tables)
    names << table.Name;
  QStringList expected = ShippedTableNames(TLocalDatabase::User);
  // Removing one name keeps the order of the rest, which the comparisons with the missing and the
  // written names both rely on.
  expected.removeAll(Q("Theme"));
  EXPECT_EQ(names, expected);
  // Finding the missing tables writes nothing: the folder still holds just the file put there by
  // the test.
  EXPECT_EQ(Files(UserFolder), QStringList{Q("Theme.XML")});

  QStringList written;
  ASSERT_EQ(WriteShippedTables(tables, &written), QString());
  EXPECT_EQ(written, expected);
  // The tables keep their data after the writing, so each file can be compared byte for byte with
  // what its table in memory saves to.
  for (const TShippedTable& table : tables) {
    SCOPED_TRACE(table.Name.toStdString());
    EXPECT_EQ(table.FileName, TableFile(table.Name));
    EXPECT_EQ(FileBytes(table.FileName), table.Data->SaveToXML());
  }
  // The one file more is Theme.XML, which was there before.
  EXPECT_EQ(Files(UserFolder).size(), expected.size() + 1);
}

TEST_F(ShippedTablesTest, ATableThatCannotBeSavedStopsTheWritingAndTheFirstIsNamed) {
  QString error;
  std::vector<TShippedTable> tables =
      MissingShippedTables(UserFolder, TLocalDatabase::User, &error);
  // The indexes 4 and 15 used below must exist, so a shorter list ends the test here.
  ASSERT_GT(tables.size(), 20u);
  // Names XML keeps for itself, in two tables far apart.
  tables[15].Data->AddFieldDef(Q("xmlLater"), ftWideString, 10, false);
  // Spoiled after table 15 but standing before it in the list, so the expected message shows that
  // the position in the list decides which table is named.
  tables[4].Data->AddFieldDef(Q("xmlFirst"), ftWideString, 10, false);
  QStringList written;
  EXPECT_EQ(WriteShippedTables(tables, &written), tables[4].FileName + Q(": Unable to save ") +
                                                      tables[4].FileName +
                                                      Q(": Invalid field name \"xmlFirst\"."));
  // Tables 0 to 3 could be saved, yet neither their names nor their files appear: one table that
  // cannot be saved keeps the whole set from being written.
  EXPECT_TRUE(written.isEmpty());
  EXPECT_TRUE(Files(UserFolder).isEmpty());
}

TEST_F(ShippedTablesTest, ExistingTablesAreLeftAloneAndAFileInPlaceOfTheFolderIsRefused) {
  QDir().mkpath(UserFolder);
  Folder = UserFolder;
  // The row with ID 7 is not among the shipped ones, so replacing or merging the table would
  // change the bytes compared below.
  WriteTable(Q("Theme"), {Q("ID"), Q("Name_EN")}, {{Q("7"), Q("Mine")}});
  const QByteArray before = FileBytes(TableFile(Q("Theme")));
  QStringList written;
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User, &written), QString());
  EXPECT_FALSE(written.contains(Q("Theme")));
  EXPECT_EQ(FileBytes(TableFile(Q("Theme"))), before);
  // Emptied so that the list can show only what the second call reports.
  written.clear();
  // With every table in place there is nothing to do, and that counts as success, not as an error.
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User, &written), QString());
  EXPECT_TRUE(written.isEmpty());

  const QString plain = HomePath() + Q("/plain");
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(InstallShippedTables(plain, TLocalDatabase::System).isEmpty());
  // A folder below a plain file cannot be made, so this fails as well. Both checks ask only for
  // some error text, not for its wording.
  EXPECT_FALSE(InstallShippedTables(plain + Q("/below"), TLocalDatabase::System).isEmpty());
}

} // namespace
