// The tables a new installation starts with: every table of the schema in one of the two local
// databases, with its columns and the shipped rows, written only where missing.
#include "DatabaseFixture.h"

#include "vqn_MemoryDataSet.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class ShippedTablesTest : public TDatabaseTest {
protected:
  // The rows of a table file as "ID|column=value|..." for the columns asked, Defaults row first.
  QStringList Rows(const QString& AFolder, const QString& ATable, const QStringList& AColumns) {
    TMemoryDataSet table;
    QString error;
    if (!table.LoadFromXMLFile(AFolder + QLatin1Char('/') + ATable + QStringLiteral(".xml"),
                               &error))
      return {error};
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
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
  EXPECT_EQ(QSet<QString>(system.cbegin(), system.cend())
                .intersect(QSet<QString>(user.cbegin(), user.cend())),
            QSet<QString>());
  for (const QString& table : TProxy::SchemaTableNames()) {
    SCOPED_TRACE(table.toStdString());
    const int type = ShippedTableType(table);
    EXPECT_EQ(system.contains(table), type == 0 || type == 1);
    const QList<TShippedColumn> columns = ShippedColumns(table);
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
  EXPECT_EQ(ShippedTableType(Q("Nope")), -1);
  EXPECT_TRUE(ShippedColumns(Q("Nope")).isEmpty());
  EXPECT_TRUE(user.contains(Q("User")) && user.contains(Q("DataItem")) &&
              system.contains(Q("Frequency")) && system.contains(Q("Table")));
}

TEST_F(ShippedTablesTest, ANewFolderGetsEveryTableWithTheShippedRows) {
  QStringList written;
  ASSERT_EQ(InstallShippedTables(SystemFolder, TLocalDatabase::System, &written), QString());
  EXPECT_EQ(written, ShippedTableNames(TLocalDatabase::System));
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User), QString());
  EXPECT_EQ(Files(UserFolder).size(), ShippedTableNames(TLocalDatabase::User).size());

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
      {"Unit", true, {Q("Name_EN")}, {Q("_0|")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    EXPECT_EQ(Rows(c.System ? SystemFolder : UserFolder, Q(c.Table), c.Columns), c.Rows);
  }
  // The code letters of the series keys.
  QStringList letters;
  for (const QString& row : Rows(SystemFolder, Q("DisplayType"), {Q("Code")}).mid(1))
    letters << row.section(QLatin1Char('|'), 1);
  EXPECT_EQ(letters.join(QString()), Q("AIRNYDZSCJ"));
  // The custom activities new items start from, in the classification shipped with them.
  const QStringList activities =
      Rows(UserFolder, Q("Activity"), {Q("DefCode"), Q("ActivityClassificationID")});
  EXPECT_EQ(activities.size(), 10);
  EXPECT_EQ(activities.at(1), Q("748|CustomFlowValue|4"));
  EXPECT_EQ(activities.last(), Q("757|CustomNonMonetaryStockRatio|4"));
  // Every table described, with its type; every named message with its name.
  const QStringList tables = Rows(SystemFolder, Q("Table"), {Q("DefCode"), Q("TableTypeID")});
  EXPECT_EQ(tables.size(), 92);
  EXPECT_TRUE(tables.contains(Q("43|DataItem|2")));
  EXPECT_TRUE(tables.contains(Q("12|Frequency|0")));
  EXPECT_TRUE(tables.contains(Q("78|User|3")));
  EXPECT_TRUE(Rows(SystemFolder, Q("Message"), {Q("DefCode"), Q("Name_EN")})
                  .contains(Q("33141|msgSaveMetadata|Save Metadata")));
}

TEST_F(ShippedTablesTest, ExistingTablesAreLeftAloneAndAFileInPlaceOfTheFolderIsRefused) {
  QDir().mkpath(UserFolder);
  Folder = UserFolder;
  WriteTable(Q("Theme"), {Q("ID"), Q("Name_EN")}, {{Q("7"), Q("Mine")}});
  const QByteArray before = FileBytes(TableFile(Q("Theme")));
  QStringList written;
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User, &written), QString());
  EXPECT_FALSE(written.contains(Q("Theme")));
  EXPECT_EQ(FileBytes(TableFile(Q("Theme"))), before);
  written.clear();
  ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User, &written), QString());
  EXPECT_TRUE(written.isEmpty());

  const QString plain = HomePath() + Q("/plain");
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(InstallShippedTables(plain, TLocalDatabase::System).isEmpty());
  EXPECT_FALSE(InstallShippedTables(plain + Q("/below"), TLocalDatabase::System).isEmpty());
}

} // namespace
