// The resource manager: packages read and written in frequency order, series-locator names and
// the wash of orphaned locators.
#include "DataFixture.h"
#include "FakeTimeData.h"

#include "core/files/vqn_CSV.h"
#include "core/files/vqn_FileStamps.h"

#include <gtest/gtest.h>

namespace {

// Drives the resource manager through messages and slots, and judges it by the test item's log,
// the information texts, the bytes of files and the records in memory stores. One fixture adds a
// logging item and a package of related resources for reading and writing; the other adds stores
// of series locators and items. Resources are defined before the manager is made, and its slots
// then choose the active members and the package mode. Many checks look at the last information
// text, so no other message may be sent between the action and its check.
class TResourceManagerTest : public TResourceFixture {
protected:
  void SetUp() override {
    TResourceFixture::SetUp();
    // Container comes from the base fixture and becomes the item's owner, so the base set-up has
    // to run first.
    Item = ::MakeAgent<TTestDataItem>(
        {.Owner = Container.get(), .IntraClassName = QStringLiteral("item")});
  }
  // A package of a quarterly master with monthly, yearly and half-yearly members.
  void MakePackage() {
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    DefineResource("8", "bbkm", "1", FrequencyMonth);
    DefineResource("9", "bbky", "1", FrequencyYear);
    DefineResource("10", "bbkh", "1", FrequencyHalfYear);
    MakeResourceManager();
    // The members name 7 as their overload, which ties them to the master; 7 itself gets no such
    // value.
    for (const char* member : {"8", "9", "10"})
      Resource(QLatin1String(member))
          ->Slots()
          ->GetSlotByName(QStringLiteral("Resource Overload"))
          ->SetValue(QStringLiteral("7"));
    // 10 belongs to the package but stays inactive, so four resources are defined and only three
    // count as active members.
    Manager->Slots()
        ->GetSlotByName(QStringLiteral("Active Agents"))
        ->SetValue(QStringLiteral("7,8,9"));
  }
  // Picks the entries of one message and strips its number. The bar is part of the prefix, so 12
  // does not match an entry of message 123; "12|8|Reading" gives "8|Reading", since the section
  // from field 1 keeps the later bars.
  QStringList ItemLog(qint32 AMessageID) const {
    QStringList result;
    for (const QString& entry : Item->Log)
      if (entry.startsWith(QString::number(AMessageID) + QLatin1Char('|')))
        result << entry.section(QLatin1Char('|'), 1);
    return result;
  }

  TTestDataItem* Item{nullptr};
};

TEST_F(TResourceManagerTest, PackagesAreReadByFrequencyOrder) {
  MakePackage();
  EXPECT_EQ(Resource(QStringLiteral("8"))->CountActivePackageMembers(), 3);
  // Mode 0 goes from the highest frequency to the lowest: month 8, quarter 7, year 9. Mode 1
  // reverses that. With packages off only the addressed resource is read, and the text carries no
  // "1/3" count.
  const struct {
    bool Packages;
    int Mode;
    QStringList Expected;
  } cases[] = {
      {true,
       0,
       {"8|Reading resource data 1/3", "7|Reading resource data 2/3",
        "9|Reading resource data 3/3"}},
      {true,
       1,
       {"9|Reading resource data 1/3", "7|Reading resource data 2/3",
        "8|Reading resource data 3/3"}},
      {false, 0, {"8|Reading resource data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected.first().toStdString());
    Manager->Slots()->GetSlotByName(QStringLiteral("ReadWrite Packages"))->SetVBoolean(c.Packages);
    Manager->Slots()->GetSlotByName(QStringLiteral("Package Read Mode"))->SetValueIndex(c.Mode);
    // The read mode can be set only while packages are on, so its enabled state must follow the
    // other slot at once.
    EXPECT_EQ(Manager->Slots()->GetSlotByName(QStringLiteral("Package Read Mode"))->Enabled(),
              c.Packages);
    Item->Log.clear();
    // The request names member 8, not the master 7, yet it has to bring in the whole active
    // package.
    Send(Manager, msgImportResourceData, -1, QStringLiteral("8"));
    EXPECT_EQ(ItemLog(msgImportResourceData), c.Expected);
  }
  Send(Manager, msgImportResourceData, -1, QStringLiteral("99"));
  EXPECT_EQ(InfoTexts().last(), QStringLiteral("|Invalid ResourceID: 99"));
}

TEST_F(TResourceManagerTest, WritingAPackageMakesANewReleaseOfTheActiveEdition) {
  MakePackage();
  Manager->Slots()->GetSlotByName(QStringLiteral("ReadWrite Packages"))->SetVBoolean(true);
  // Leaves out the yearly 9, so the write counts to two and needs no rows for it.
  Manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("7,8"));
  TResourceAgent* quarters = Resource(QStringLiteral("7"));
  TResourceAgent* months = Resource(QStringLiteral("8"));
  for (TResourceAgent* resource : {quarters, months}) {
    VersionSlot(resource, QStringLiteral("Resource File Type"))->SetValue(QStringLiteral("1"));
    VersionSlot(resource, QStringLiteral("Resource Orientation"))->SetValue(QStringLiteral("1"));
    // Column A holds the series code and values start in B with the first period of 2012. The
    // second quarter therefore lands in the second value cell and June in the sixth.
    VersionSlot(resource, QStringLiteral("Resource Start Col"))->SetValue(QStringLiteral("B"));
    VersionSlot(resource, QStringLiteral("Resource Start Year"))->SetVInteger(2012);
  }
  const QString active = quarters->Folder() + QStringLiteral("/2012-Q3=bbk=2012-10-05.csv");
  WriteText(active, "A,1,2,\r\nMA,1,2,3,\r\n");
  const QByteArray before = ReadBytes(active);
  UseEdition(quarters, active);
  // Both members use the same file, as the package keeps its quarterly and monthly rows together.
  UseEdition(months, active);

  // The host is declared before the package list that receives its address, so it is destroyed
  // after the list.
  TFakeTimeDataHost host(Time->Axis());
  TSeriesPackageList packages(&host);
  TSeriesPackage* package = packages.AddPackage();
  TTimeSpan span(nullptr, 20, Time->Axis());
  span.SetSpan(EncodeDate(2012, 1, 1), EncodeDate(2012, 6, 30));
  auto* quarterly = package->AddSeries(
      new TSeries(package, QStringLiteral("1"), QString(), 1, 0, FrequencyQuarter, 2000, 0, 0, 0));
  auto* monthly = package->AddSeries(
      new TSeries(package, QStringLiteral("1"), QString(), 1, 0, FrequencyMonth, 2000, 0, 0, 0));
  quarterly->Cells(Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2012-Q2"))).SetValue(5.5);
  monthly->Cells(Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2012-M06"))).SetValue(-7);
  TTestBlock quarterBlock;
  quarterBlock.Code = QStringLiteral("A");
  quarterBlock.EditionOf = Project.Editions.value(QStringLiteral("7"));
  TTestBlock monthBlock;
  monthBlock.Code = QStringLiteral("MA");
  monthBlock.BlockFrequency = FrequencyMonth;
  monthBlock.EditionOf = Project.Editions.value(QStringLiteral("8"));
  // The item now points to locals of this test, so messages that make it use them must be sent
  // before the test body ends.
  Item->Span = &span;
  Item->Links = {{QStringLiteral("7"), &quarterBlock, quarterly},
                 {QStringLiteral("8"), &monthBlock, monthly}};

  Send(Manager, msgWriteResourcePackage, 0, QStringLiteral("7"));
  EXPECT_EQ(Item->Errors, QStringList());
  EXPECT_EQ(ItemLog(msgWriteResourcePackage),
            QStringList({"7|Writing resource data 1/2", "8|Writing resource data 2/2"}));
  const QString release =
      quarters->Folder() + QStringLiteral("/2012-Q3=bbk=2023-03-15 12-00-00.csv");
  EXPECT_EQ(ReadBytes(active), before);
  // The span from January to June covers two quarters and six months. Periods without a value are
  // written as NA and do not keep the old figures: "A,1,2" becomes "A,NA,5.5", and the months 1,
  // 2, 3 also turn into NA.
  EXPECT_EQ(ReadBytes(release), QByteArray("A,NA,5.5,\r\nMA,NA,NA,NA,NA,NA,-7,\r\n"));
  EXPECT_TRUE(InfoTexts().contains(release + QStringLiteral("|Resource saved to: ") + release));

  // The failures of a write, each before anything is read or written: a release of the same
  // second, a missing active file, no active member.
  Item->Log.clear();
  // A changed value makes an overwrite visible: the release must still end in -7, not 8.
  monthly->Cells(Time->Axis()->TimeCodeToTimeIndex(QStringLiteral("2012-M06"))).SetValue(8);
  Send(Manager, msgWriteResourcePackage, 0, QStringLiteral("7"));
  EXPECT_EQ(InfoTexts().last(), release + QStringLiteral("|Unable to save resource to: ") +
                                    release + QStringLiteral("; the file exists already"));
  EXPECT_EQ(ReadBytes(release), QByteArray("A,NA,5.5,\r\nMA,NA,NA,NA,NA,NA,-7,\r\n"));
  // The release of the same second still exists, so getting the message about the active file
  // shows that this check comes before the one for an existing release.
  QFile::remove(active);
  Send(Manager, msgWriteResourcePackage, 0, QStringLiteral("7"));
  EXPECT_EQ(InfoTexts().last(), active + QStringLiteral("|Active resource file not found."));
  // The active file is still missing here, so the check for active members must come even earlier.
  Manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"))->SetValue(QString());
  Send(Manager, msgWriteResourcePackage, 0, QStringLiteral("7"));
  EXPECT_EQ(InfoTexts().last(), QStringLiteral("|No active resources in package."));
  EXPECT_EQ(ItemLog(msgWriteResourcePackage), QStringList());
}

// Keeps locators that refer to items and resources, so that a test can break either reference by
// using an unknown ID.
class TSeriesLocatorTest : public TResourceFixture {
protected:
  void SetUp() override {
    TResourceFixture::SetUp();
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    DefineResource("8", "bbkm", "1", FrequencyMonth);
    // The records added in the tests give their values in this column order; the last two hold the
    // read and write permissions.
    Locators = MakeUserStore(
        QStringLiteral("SeriesLocator"), 76,
        {"ID", "Name", "ItemID", "ResourceID", "FrequencyID", "Registry", "PermRead", "PermWrite"});
    Items = MakeStore(QStringLiteral("DataItem"), 43, TMemoryStore::TKind::Local,
                      {"ID", "DefCode", "Name_EN"});
    // Item 3 is the only one that exists, so a locator with another ItemID, such as 8, is an
    // orphan.
    Items->AddRecord({"3", "gdp", "GDP"});
    Stores.LocalStores.insert(QStringLiteral("DataItem"), Items);
    MakeResourceManager();
  }
  TMemoryStore* Locators{nullptr};
  TMemoryStore* Items{nullptr};
};

TEST_F(TSeriesLocatorTest, NamesAreComposedWithTheirFillers) {
  // Zero is not a general "none": it gives UA as CSA type but a filler as series type. An unknown
  // resource, 99 or empty, and values out of range, such as time span 9 or -1, get their own
  // fillers while the remaining parts are still composed.
  const struct {
    const char* Resource;
    int TimeSpan, CSAType, SeriesType, DisplayType, Frequency;
    const char* Name;
  } cases[] = {
      {"7", 1, 0, 2, 1, 2, "bbk : EXP,UA,VOL,IDX,Q"},
      {"99", 9, 0, 2, 1, 2, "<no resource> : <no time span>,UA,VOL,IDX,Q"},
      {"", -1, 5, 0, 4, 7,
       "<no resource> : <no time span>,<no csa type>,<no series type>,<no display type>,<no "
       "frequency>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Manager->ComposeSeriesLocatorName(QLatin1String(c.Resource), c.TimeSpan, c.CSAType,
                                                c.SeriesType, c.DisplayType, c.Frequency),
              QLatin1String(c.Name));

  // The registry's first four numbers give time span, CSA type, series type and display type:
  // 1,0,2,1 becomes EXP,UA,VOL,IDX. An empty registry yields "<no series>".
  Locators->AddRecord({"1", "", "3", "7", "2", "1,0,2,1,1,A,,0,0,0,0", ",U5,", ",U5,"});
  Locators->AddRecord({"2", "", "3", "7", "2", "", ",U5,", ",U5,"});
  Locators->AddRecord({"3", "", "3", "99", "2", "2,1,3,0,1,B,,0,0,0,0", ",U5,", ",U5,"});
  Send(Manager, msgUpdateSeriesLocatorNames);
  QStringList names;
  for (qsizetype i = 0; i < Locators->Records()->Count(); ++i)
    names << Locators->Records()->Records(i)->StrValuesByName(QStringLiteral("Name"));
  // The first and third records share FrequencyID 2 and the fifth registry number 1, yet only the
  // one with a known resource gets Q, so neither of those two values alone decides the frequency.
  EXPECT_EQ(names, QStringList({"bbk : EXP,UA,VOL,IDX,Q", "bbk : <no series>",
                                "<no resource> : EXA,SA,PRC,ABS,<no frequency>"}));
}

TEST_F(TSeriesLocatorTest, RenamingLeavesTheLocatorsTheUserMayNotWriteAndSaysSo) {
  Locators->AddRecord({"1", "old", "3", "7", "2", "1,0,2,1,1,A,,0,0,0,0", ",U5,", ",U5,"});
  // Readable by the user but not writable, so its name stays; the third record is neither, and it
  // too is counted among the two not renamed.
  Locators->AddRecord({"2", "old", "3", "7", "2", "1,0,2,1,1,A,,0,0,0,0", ",U5,", ",U6,"});
  Locators->AddRecord({"3", "old", "3", "7", "2", "", ",U6,", ",U6,"});
  Send(Manager, msgUpdateSeriesLocatorNames);
  QStringList names;
  for (qsizetype i = 0; i < Locators->Records()->Count(); ++i)
    names << Locators->Records()->Records(i)->StrValuesByName(QStringLiteral("Name"));
  EXPECT_EQ(names, QStringList({"bbk : EXP,UA,VOL,IDX,Q", "old", "old"}));
  EXPECT_EQ(InfoTexts().last(),
            QStringLiteral("|2 series locators not renamed: no permission to write them."));
}

TEST_F(TSeriesLocatorTest, WashDeletesOnlyOrphansTheUserMayWrite) {
  // Only this record has both its item and its resource. The second lacks the resource, the third
  // the item, and the fourth lacks both but may not be written by the user, so it has to survive.
  Locators->AddRecord({"1", "", "3", "7", "2", "", ",U5,", ",U5,"});
  Locators->AddRecord({"2", "", "3", "99", "2", "", ",U5,", ",U5,"});
  Locators->AddRecord({"3", "", "8", "7", "2", "", ",U5,", ",U5,"});
  Locators->AddRecord({"4", "", "8", "99", "2", "", ",U5,", ",U6,"});
  // Without the items' table nothing can be told an orphan.
  Stores.LocalStores.remove(QStringLiteral("DataItem"));
  Send(Manager, msgWashSeriesLocators);
  EXPECT_FALSE(Locators->Received.contains(QString::number(msgDeleteRecord)));
  EXPECT_TRUE(InfoTexts().last().startsWith(QStringLiteral("|Series locators not washed")));
  Stores.LocalStores.insert(QStringLiteral("DataItem"), Items);
  Send(Manager, msgWashSeriesLocators);
  QStringList deleted;
  // Received and ReceivedTexts run in parallel: the text at an index belongs to the message number
  // at the same index.
  for (qsizetype i = 0; i < Locators->Received.size(); ++i)
    if (Locators->Received.at(i) == QString::number(msgDeleteRecord))
      deleted << Locators->ReceivedTexts.at(i);
  // The expected order is from the last record to the first, so a wash that deletes in ascending
  // order fails here.
  EXPECT_EQ(deleted, QStringList({"3", "2"}));
  EXPECT_EQ(InfoTexts().last(), QStringLiteral("|2 resource series locators removed."));
}

TEST_F(TSeriesLocatorTest, SwitchingChecksAndUnchecksResources) {
  TSlot* active = Manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"));
  // Option 1 checks and 0 unchecks; without a text the message applies to both resources, with one
  // only to the resource named.
  Send(Manager, msgSwitchAllResources, 1);
  EXPECT_TRUE(Manager->IsActiveResource(QStringLiteral("7")) &&
              Manager->IsActiveResource(QStringLiteral("8")));
  Send(Manager, msgSwitchAllResources, 0, QStringLiteral("8"));
  // The value is split into entries before the search, so 8 is matched as a whole ID and not as
  // part of a longer one such as 18.
  EXPECT_EQ(ValueTextToEntries(active->Value()).contains(QStringLiteral("8")), false);
  EXPECT_TRUE(Manager->IsActiveResource(QStringLiteral("7")));
  Send(Manager, msgSwitchAllResources, 0);
  EXPECT_FALSE(Manager->IsActiveResource(QStringLiteral("7")));
}

} // namespace
