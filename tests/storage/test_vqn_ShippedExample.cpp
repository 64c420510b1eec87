// The example a new user database starts with: its records follow the shipped ones in a database
// made new, and never reach a database that already held a table, nor the system database.
#include "DatabaseFixture.h"

#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_Records.h"
#include "storage/vqn_ShippedExample.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utility>

namespace {

class ShippedExampleTest : public TDatabaseTest {
protected:
  // "ID|name" of every record of a table, in record order.
  static QStringList Records(const TProxyManager* AManager, const char* ATable) {
    const TProxy* proxy = AManager->GetProxyByTable(QLatin1String(ATable));
    QStringList rows;
    for (qsizetype i = 0; proxy && i < proxy->Records()->Count(); ++i)
      rows << proxy->Records()->Records(i)->ID() + QLatin1Char('|') +
                  proxy->Records()->Records(i)->Name();
    return rows;
  }
  // The first row of a table file, which carries the counter of new IDs.
  QString DefaultsRowID(const char* ATable) const {
    TMemoryDataSet table;
    if (!table.LoadFromXMLFile(UserFolder + QLatin1Char('/') + QLatin1String(ATable) + Q(".xml")))
      return {};
    table.First();
    return table.Fields(0)->AsString();
  }
};

TEST_F(ShippedExampleTest, ANewUserDatabaseHoldsTheExampleAfterTheShippedRecords) {
  TUserProxyManager* user = OpenUser();
  EXPECT_TRUE(user->ExampleInstalled());
  EXPECT_EQ(Records(user, "Resource"), QStringList{Q("1|Example quarterly")});
  EXPECT_EQ(Records(user, "Theme"), (QStringList{Q("0|Trial Theme"), Q("1|Example")}));
  EXPECT_EQ(Records(user, "DataItem"), (QStringList{Q("1|Gross domestic product"),
                                                    Q("2|Employment"), Q("3|Consumer prices")}));
  EXPECT_EQ(Records(user, "SeriesLocator").size(), 3);
  // New records are numbered after the example's.
  for (const auto& [table, counter] :
       {std::pair{"Resource", "_1"}, std::pair{"Theme", "_1"}, std::pair{"DataItem", "_3"},
        std::pair{"SeriesLocator", "_3"}}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(DefaultsRowID(table), QLatin1String(counter));
  }
  const TProxy* locators = user->GetProxyByTable(Q("SeriesLocator"));
  const TRecord* gdp = locators->Records()->GetByID(Q("1"));
  ASSERT_NE(gdp, nullptr);
  EXPECT_EQ(gdp->StrValuesByName(Q("ItemID")), Q("1"));
  EXPECT_EQ(gdp->StrValuesByName(Q("ResourceID")), ShippedExample::ResourceID);
  EXPECT_EQ(gdp->Registry(), Q("0,0,1,0,1,EX.GDP,,0,0,0,0"));
  // The system database never gets it.
  EXPECT_FALSE(OpenSystem()->ExampleInstalled());
}

TEST_F(ShippedExampleTest, ADatabaseThatHeldATableGetsNoExample) {
  const struct {
    const char* Case;
    bool Install; // the tables are installed before the start
  } cases[] = {{"the second start", true}, {"one table of the user's own", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QDir(UserFolder).removeRecursively();
    QDir().mkpath(UserFolder);
    if (c.Install)
      OpenUser();
    else
      ASSERT_EQ(InstallShippedTables(UserFolder, TLocalDatabase::User), QString());
    if (!c.Install)
      for (const QString& file : Files(UserFolder))
        if (file != Q("Theme.xml")) QFile::remove(UserFolder + QLatin1Char('/') + file);
    TUserProxyManager* user = OpenUser();
    EXPECT_FALSE(user->ExampleInstalled());
    EXPECT_EQ(Records(user, "Resource").size(), c.Install ? 1 : 0);
    EXPECT_EQ(Records(user, "Theme").size(), c.Install ? 2 : 1);
  }
}

// The example's files go to their folders together: each written as shipped into a folder made
// for it, a file already there kept as it is, and each file that cannot be installed named once.
TEST_F(ShippedExampleTest, ExampleFilesAreWrittenTogetherAndKeepWhatIsThere) {
  const QString ini = HomePath() + Q("/ini");
  const QString projects = HomePath() + Q("/deep/projects");
  QDir().mkpath(ini);
  QFile own(QDir(ini).filePath(ShippedExample::ThemeSettingsFileName));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write("own");
  own.close();
  EXPECT_EQ(ShippedExample::InstallFiles({{ShippedExample::ResourceSettingsFileName, ini},
                                          {ShippedExample::ThemeSettingsFileName, ini},
                                          {ShippedExample::ProjectFileName, projects}}),
            QStringList());
  const auto bytes = [](const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  for (const auto& [name, folder] : {std::pair{ShippedExample::ResourceSettingsFileName, ini},
                                     std::pair{ShippedExample::ProjectFileName, projects}}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(ShippedExample::FileBytes(name).isEmpty());
    EXPECT_EQ(bytes(QDir(folder).filePath(name)), ShippedExample::FileBytes(name));
  }
  EXPECT_EQ(bytes(QDir(ini).filePath(ShippedExample::ThemeSettingsFileName)), QByteArray("own"));

  // A folder that cannot be made and a name the example has no file of: both named, the rest
  // written.
  const QString blocked = HomePath() + Q("/blocked");
  QFile block(blocked);
  ASSERT_TRUE(block.open(QIODevice::WriteOnly));
  block.close();
  const QString fresh = HomePath() + Q("/fresh");
  const QStringList failures =
      ShippedExample::InstallFiles({{ShippedExample::ResourceFileName, blocked + Q("/sub")},
                                    {Q("no-such-file.txt"), fresh},
                                    {ShippedExample::ResourceFileName, fresh}});
  ASSERT_EQ(failures.size(), 2);
  EXPECT_TRUE(failures.at(0).contains(blocked)) << failures.at(0).toStdString();
  EXPECT_TRUE(failures.at(1).contains(Q("no-such-file.txt"))) << failures.at(1).toStdString();
  EXPECT_EQ(bytes(QDir(fresh).filePath(ShippedExample::ResourceFileName)),
            ShippedExample::FileBytes(ShippedExample::ResourceFileName));
  EXPECT_EQ(ShippedExample::InstallFile(ShippedExample::ResourceFileName, blocked + Q("/sub")),
            failures.at(0));
}

} // namespace
