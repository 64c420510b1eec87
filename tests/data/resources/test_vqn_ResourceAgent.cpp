// The resource agent: file names of editions and releases, the choice of files, versions, the
// library folder and the whole-file commands.
#include "DataFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_Excel.h"
#include "core/files/vqn_FileStamps.h"
#include "core/system/all_Text.h"

#include <gtest/gtest.h>

namespace {

// The tests reach the agent the way the program does: values go in through slots, commands through
// Send, and results come back from the agent's searches, slot values or notices. The helpers give
// a resource whose folder the test itself fills.
class TResourceAgentTest : public TResourceFixture {
protected:
  // A quarterly text resource "bbk" of the Bundesbank, with files in its folder.
  TResourceAgent* MakeQuarterlyResource() {
    // The record comes before the manager, and the agent is then fetched by the record's ID "7". A
    // further resource would need its record before MakeResourceManager as well.
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    MakeResourceManager();
    TResourceAgent* resource = Resource(QStringLiteral("7"));
    // File type 1 is text, so the searches below accept .csv names and pass over .xlsx ones.
    VersionSlot(resource, QStringLiteral("Resource File Type"))->SetValue(QStringLiteral("1"));
    return resource;
  }
  // The content is a mere "x" because the tests that use this helper judge files by name. Tests
  // that load a file write real content themselves.
  void AddFiles(TResourceAgent* AResource, const QStringList& ANames) {
    for (const QString& name : ANames)
      WriteText(AResource->Folder() + QLatin1Char('/') + name, "x");
  }
  // Gives an empty string for an empty path and for a path ending in a slash, so both kinds of
  // "nothing found" compare equal to "".
  static QString NameOf(const QString& AFile) { return QFileInfo(AFile).fileName(); }
};

TEST_F(TResourceAgentTest, FileNamesGiveEditionAndRelease) {
  TResourceAgent* resource = MakeQuarterlyResource();
  // The names run from complete (edition, code and release with a time) down to one that carries
  // neither part. The last one has a monthly code, which is no edition for a quarterly resource.
  const struct {
    const char* Name;
    // Empty where the name gives no edition of this resource.
    const char* Edition;
    // Zero where the name carries no release stamp; a date without a time means midnight.
    TDateTime Release;
  } cases[] = {
      {"2012-Q3=bbk=2012-10-05 14-30-00.csv", "2012-Q3",
       EncodeDate(2012, 10, 5) + EncodeTime(14, 30, 0, 0)},
      {"2012-Q3=bbk=2012-11-02.csv", "2012-Q3", EncodeDate(2012, 11, 2)},
      {"2012-Q1=bbk.csv", "2012-Q1", 0},
      {"bbk=2012-11-02.csv", "", EncodeDate(2012, 11, 2)},
      {"download.csv", "", 0},
      {"2012-M07=bbk.csv", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The edition is asked of the resource because its frequency decides which codes count, while
    // the stamp is read from the name alone.
    EXPECT_EQ(resource->FileEditionCode(QLatin1String(c.Name)), QLatin1String(c.Edition));
    EXPECT_EQ(FileNameStamp(QLatin1String(c.Name)), c.Release);
  }
}

TEST_F(TResourceAgentTest, SearchesChooseEditionsAndReleases) {
  TResourceAgent* resource = MakeQuarterlyResource();
  // Two releases of 2012-Q3, one unstamped file, one workbook and two names outside the pattern.
  // Each of the last three would change a result below if a search took it for a library file.
  AddFiles(resource, {QStringLiteral("2012-Q3=bbk=2012-10-05.csv"),
                      QStringLiteral("2012-Q3=bbk=2012-11-02.csv"),
                      QStringLiteral("2012-Q1=bbk.csv"), QStringLiteral("2012-Q2=bbk.xlsx"),
                      QStringLiteral("download.csv"), QStringLiteral("2013-Q1 notes.txt")});
  // Lies between the two releases of 2012-Q3, 5 October and 2 November, so a search up to this day
  // must pass over the later one.
  const TDateTime oct20 = EncodeDate(2012, 10, 20);
  // The latest edition wins and within it the latest release. "2013-Q1 notes.txt" begins with a
  // later quarter but does not count.
  EXPECT_EQ(NameOf(resource->MostRecentFile()), QStringLiteral("2012-Q3=bbk=2012-11-02.csv"));
  const struct {
    const char* Edition;
    // Zero sets no limit and gives the newest release of the edition.
    TDateTime Release;
    // Falls back to an older release and then to an older edition: 2012-Q2 has no text file and
    // ends at 2012-Q1, while 2011-Q4 has nothing before it and stays empty.
    const char* MatchingOrEarlier;
    // No fallback here: with 20 October the result is empty, although a release of 5 October is
    // there.
    const char* MatchingOnly;
  } cases[] = {
      {"2012-Q3", 0, "2012-Q3=bbk=2012-11-02.csv", "2012-Q3=bbk=2012-11-02.csv"},
      {"2012-Q3", oct20, "2012-Q3=bbk=2012-10-05.csv", ""},
      {"2012-Q3", EncodeDate(2012, 10, 5), "2012-Q3=bbk=2012-10-05.csv",
       "2012-Q3=bbk=2012-10-05.csv"},
      // The workbook of the second quarter is no file of a text version.
      {"2012-Q2", 0, "2012-Q1=bbk.csv", ""},
      {"2012-Q1", 0, "2012-Q1=bbk.csv", "2012-Q1=bbk.csv"},
      {"2011-Q4", 0, "", ""},
      {"2014-Q1", 0, "2012-Q3=bbk=2012-11-02.csv", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("%1 %2").arg(QLatin1String(c.Edition)).arg(c.Release).toStdString());
    EXPECT_EQ(NameOf(resource->MatchingOrEarlierFile(QLatin1String(c.Edition), c.Release)),
              QLatin1String(c.MatchingOrEarlier));
    // Unlike the search above, this one returns a path under the folder even without a match, so a
    // caller can't test the result for being empty.
    const QString matching = resource->FileByEdition(QLatin1String(c.Edition), c.Release);
    EXPECT_EQ(NameOf(matching), QLatin1String(c.MatchingOnly));
    // Nothing found names the folder alone.
    EXPECT_TRUE(matching.startsWith(resource->Folder() + QLatin1Char('/')));
  }
  // A valid name needs both an edition and the extension of the version's file type: the .xlsx
  // fails on the second, download.csv on the first.
  EXPECT_TRUE(resource->IsValidLibraryFile(QStringLiteral("2012-Q3=bbk=2012-10-05.csv")));
  EXPECT_FALSE(resource->IsValidLibraryFile(QStringLiteral("2012-Q2=bbk.xlsx")));
  EXPECT_FALSE(resource->IsValidLibraryFile(QStringLiteral("download.csv")));
}

// The three slots are coupled: setting the file name fills edition and release, and setting the
// edition looks up the file name.
TEST_F(TResourceAgentTest, FileNameSlotSetsEditionAndReleaseAndBack) {
  TResourceAgent* resource = MakeQuarterlyResource();
  AddFiles(resource, {QStringLiteral("2012-Q3=bbk=2012-10-05 14-30-00.csv"),
                      QStringLiteral("2012-Q2=bbk.csv")});
  TSlot* fileName = resource->Slots()->GetSlotByName(QStringLiteral("Resource File Name"));
  TSlot* edition = resource->Slots()->GetSlotByName(QStringLiteral("Resource Edition"));
  TSlot* release = resource->Slots()->GetSlotByName(QStringLiteral("Resource Release"));
  // The time of day must survive as well, so the release is compared with 14:30 and not just with
  // the date.
  fileName->SetValue(QStringLiteral("2012-Q3=bbk=2012-10-05 14-30-00.csv"));
  EXPECT_EQ(edition->Value(), QStringLiteral("2012-Q3"));
  EXPECT_EQ(release->VDateTime(), EncodeDate(2012, 10, 5) + EncodeTime(14, 30, 0, 0));
  // Choosing an edition takes its file without release.
  release->SetVDateTime(0);
  // The release is cleared before this line. The file of 2012-Q2 has no stamp, so a search still
  // bound to the release of 5 October would not be a search for it.
  edition->SetValue(QStringLiteral("2012-Q2"));
  EXPECT_EQ(fileName->Value(), QStringLiteral("2012-Q2=bbk.csv"));
  // The name found by the search must also pass the slot's own check that the file is in the
  // folder.
  EXPECT_TRUE(fileName->Valid());
}

TEST_F(TResourceAgentTest, VersionsAreFoundByDateAndByTimeIndexInAnyOrder) {
  TResourceAgent* resource = MakeQuarterlyResource();
  // Versions from 2000-Q1, 2005-Q1 and 2010-Q3, added in that order.
  const QStringList starts{QStringLiteral("2000-Q1"), QStringLiteral("2005-Q1"),
                           QStringLiteral("2010-Q3")};
  // A new resource already has one version, so two messages make three.
  Send(resource, msgAddSlotBlock, -1);
  Send(resource, msgAddSlotBlock, -1);
  ASSERT_EQ(resource->VersionCount(), 3);
  // A version's caption is the period it starts from, and TimeCode gives the same period back from
  // the block.
  for (int i = 0; i < 3; ++i)
    VersionSlot(resource, QStringLiteral("Block Caption"), i)->SetValue(starts.at(i));
  // Reads the start periods in block order, so the order after a sort can be compared as one list.
  const auto captions = [resource] {
    QStringList result;
    for (int i = 0; i < resource->VersionCount(); ++i)
      result << resource->Version(i)->TimeCode();
    return result;
  };
  // Descending comes first because the versions were added in ascending order. That way each of
  // the two sorts has to move blocks.
  for (const int descending : {1, 0}) {
    SCOPED_TRACE(descending);
    Send(resource, msgSortVersions, descending);
    EXPECT_EQ(captions(),
              descending ? QStringList({starts.at(2), starts.at(1), starts.at(0)}) : starts);
    // An edition belongs to the latest version that starts no later than it: 2004-Q4 is still with
    // 2000-Q1, and 2005-Q1 is the first with its own version. An edition before all starts, such
    // as 1995-Q1, gets the earliest version.
    const struct {
      const char* Edition;
      const char* Version;
    } cases[] = {{"2004-Q4", "2000-Q1"},
                 {"2005-Q1", "2005-Q1"},
                 {"2012-Q2", "2010-Q3"},
                 {"1995-Q1", "2000-Q1"}};
    for (const auto& c : cases) {
      // The answer must be the same in both sort orders, so the lookup can't rely on the position
      // of a block.
      EXPECT_EQ(resource->VersionBlockByEdition(QLatin1String(c.Edition))->TimeCode(),
                QLatin1String(c.Version));
      // The slot values follow the blocks they belong to.
      EXPECT_EQ(VersionSlot(resource, QStringLiteral("Block Caption"),
                            int(resource->Versions()->IndexOf(
                                resource->VersionBlockByEdition(QLatin1String(c.Edition)))))
                    ->Value(),
                QLatin1String(c.Version));
    }
  }
  // 1 January 2006 is the index of 2006-Q1, which lies between the starts 2005-Q1 and 2010-Q3 and
  // so belongs to the former.
  const int index2006 = Time->Axis()->DateToTimeIndex(FrequencyQuarter, EncodeDate(2006, 1, 1));
  EXPECT_EQ(resource->VersionBlockByTimeIndex(index2006)->TimeCode(), QStringLiteral("2005-Q1"));
  // Deleting all keeps the first version.
  Send(resource, msgDeleteSlotBlock, -1);
  EXPECT_EQ(resource->VersionCount(), 1);
  // Deleting the last version by its own index is refused too, so Version(0) can be used without a
  // check after any deletion.
  Send(resource, msgDeleteSlotBlock, 0);
  EXPECT_EQ(resource->VersionCount(), 1);
}

// The slot still holds its initial value at the first check. The number is replaced by words just
// in the shown text, and from 1 upwards the number itself is shown.
TEST_F(TResourceAgentTest, ValuesPerSheetBelowOneShowAllValues) {
  TResourceAgent* resource = MakeQuarterlyResource();
  TSlot* perSheet = VersionSlot(resource, QStringLiteral("Resource Series Values Per Sheet"));
  EXPECT_EQ(resource->SlotValueToText(perSheet), QStringLiteral("All Values"));
  perSheet->SetVInteger(4);
  EXPECT_EQ(resource->SlotValueToText(perSheet), QStringLiteral("4"));
}

TEST_F(TResourceAgentTest, AnInvalidFileNameSaysWhy) {
  TResourceAgent* resource = MakeQuarterlyResource();
  AddFiles(resource, {QStringLiteral("2012-Q2=bbk.csv")});
  TSlot* fileName = resource->Slots()->GetSlotByName(QStringLiteral("Resource File Name"));
  // The third case names a file that does exist in the folder once its "sub/" is dropped. It must
  // still fail, and with its own reason rather than the one for a missing file.
  const struct {
    QString Value;
    const char* Reason;
  } cases[] = {
      {QString(), "No file is given."},
      {QStringLiteral("2012-Q1=bbk.csv"), "The file is not in the folder of the resource."},
      {QStringLiteral("sub/2012-Q2=bbk.csv"), "Give the file's name alone, without a folder."},
      {QStringLiteral("2012-Q2=bbk.csv"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value.toStdString());
    fileName->SetValue(c.Value);
    // An empty reason marks the valid case, so the expected validity is derived from the text and
    // needs no column of its own.
    EXPECT_EQ(fileName->Valid(), *c.Reason == 0);
    // The reason is asked for just while the slot is invalid; no text is expected for a valid one.
    if (!fileName->Valid())
      EXPECT_EQ(resource->SlotInvalidReason(fileName), QLatin1String(c.Reason));
  }
}

// A folder is built from a prefix, the resource's code and its ID. Slashes inside these parts
// become underscores, so "../../etc" gives ".._.._etc (ID8)" and stays a single name.
TEST_F(TResourceAgentTest, FolderNamesFromRecordsStayOneComponentUnderTheLibrary) {
  // The third argument selects the prefix: "1" gives "BBK-", "2" gives ".._up-" and an empty one
  // gives none.
  DefineResource("7", "bbk", "1", FrequencyQuarter);
  DefineResource("8", "../../etc", "", FrequencyMonth);
  DefineResource("9", "m", "2", FrequencyMonth);
  DefineResource("10", "ovl", "1", FrequencyMonth);
  DefineResource("11", "lost", "1", FrequencyMonth);
  MakeResourceManager();
  // An overloading resource uses the folder of the resource it names, so 10 shares the folder of 7
  // and has none under its own ID.
  Resource(QStringLiteral("10"))
      ->Slots()
      ->GetSlotByName(QStringLiteral("Resource Overload"))
      ->SetValue(QStringLiteral("7"));
  // No resource has the ID 99. The folder then still has a defined name, which carries the ID that
  // was looked for.
  Resource(QStringLiteral("11"))
      ->Slots()
      ->GetSlotByName(QStringLiteral("Resource Overload"))
      ->SetValue(QStringLiteral("99"));
  const QString library = SystemAgent->ResourceLibrary();
  const struct {
    const char* ID;
    const char* Folder;
  } cases[] = {
      {"7", "BBK-bbk (ID7)"},  {"8", ".._.._etc (ID8)"},  {"9", ".._up-m (ID9)"},
      {"10", "BBK-bbk (ID7)"}, {"11", "MISSING  (ID99)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    const QString folder = Resource(QLatin1String(c.ID))->Folder();
    EXPECT_EQ(folder, library + QLatin1Char('/') + QLatin1String(c.Folder));
    // Asks for the parent directory in addition to the text above: a slash left in a name would
    // add a level and give another parent than the library.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), library);
  }
  // An edited folder name is confined as well.
  TResourceAgent* resource = Resource(QStringLiteral("7"));
  resource->Slots()
      ->GetSlotByName(QStringLiteral("Resource Folder Name"))
      ->SetValue(QStringLiteral("a/../../b"));
  EXPECT_EQ(QFileInfo(resource->Folder()).absolutePath(), library);
  // The overloading resource follows its master.
  EXPECT_EQ(Resource(QStringLiteral("10"))->Folder(), resource->Folder());
  // The master is the agent itself and not a copy, which is why the edited folder name shows in
  // resource 10 at once.
  EXPECT_EQ(Resource(QStringLiteral("10"))->GetMaster(), resource);
}

// Each command is sent in a state that lacks one thing more than success allows. The notices are
// then compared as one list, so their number and order count too.
TEST_F(TResourceAgentTest, ReadAndWriteFileCommandsReportWhatIsMissing) {
  TResourceAgent* resource = MakeQuarterlyResource();
  const QString file = resource->Folder() + QStringLiteral("/2012-Q3=bbk.csv");
  WriteText(file, "A,1,2,\r\n");
  const QString missing = resource->Folder() + QStringLiteral("/2012-Q4=bbk.csv");
  // The file is looked for before the edition: there is no edition yet either, but the notice
  // speaks of the file.
  Send(resource, msgReadResourceFile, 0, missing);
  Send(resource, msgReadResourceFile, 0, file);
  TTestEdition* edition = UseEdition(resource, file);
  // The edition stays known for the file but has no version, which leads to a notice different
  // from that of a missing edition.
  edition->VersionBlock = nullptr;
  Send(resource, msgReadResourceFile, 0, file);
  edition->VersionBlock = resource->Version(0);
  Send(resource, msgReadResourceFile, 0, file);
  Send(resource, msgWriteResourceFile, 0, QString());
  // The list holds one entry for each of the five commands. The part before the bar is the file
  // for a failed read, and is empty for a successful read and for the write.
  EXPECT_EQ(
      InfoTexts(),
      QStringList({missing + QStringLiteral("|File not found."),
                   file + QStringLiteral("|No valid resource edition found in active project."),
                   file + QStringLiteral("|No valid resource version found in active project."),
                   QStringLiteral("|") + file + QStringLiteral(" loaded."),
                   QStringLiteral("|Empty file name.")}));
}

TEST_F(TResourceAgentTest, SheetListsComeFromAFileOfEachVersion) {
  TResourceAgent* resource = MakeQuarterlyResource();
  const QStringList starts{QStringLiteral("2000-Q1"), QStringLiteral("2010-Q1"),
                           QStringLiteral("2015-Q1")};
  Send(resource, msgAddSlotBlock, -1);
  Send(resource, msgAddSlotBlock, -1);
  // File type 2 is set on each version because the type belongs to the version and not to the
  // resource.
  for (int i = 0; i < 3; ++i) {
    VersionSlot(resource, QStringLiteral("Block Caption"), i)->SetValue(starts.at(i));
    VersionSlot(resource, QStringLiteral("Resource File Type"), i)->SetValue(QStringLiteral("2"));
  }
  // The assertion inside leaves just this lambda when it fails, and the test goes on.
  const auto workbook = [resource](const char* AName, const QStringList& ASheets) {
    TExcel2007 book;
    book.ClearSheets();
    for (const QString& sheet : ASheets)
      book.AddSheet(sheet);
    ASSERT_TRUE(book.SaveToFile(resource->Folder() + QLatin1Char('/') + QLatin1String(AName)));
  };
  // The edition in the name assigns the file to a version: 2003-Q2 falls to the one from 2000-Q1,
  // 2012-Q1 to the one from 2010-Q1, and 2016-Q1 to the one from 2015-Q1.
  workbook("2003-Q2=bbk.xls", {QStringLiteral("data"), QStringLiteral("notes")});
  workbook("2012-Q1=bbk.xls", {QStringLiteral("1991-Q1"), QStringLiteral("1992-Q1")});
  WriteText(resource->Folder() + QStringLiteral("/2016-Q1=bbk.xls"), "no workbook");
  Send(resource, msgBuildResourceSheets);
  EXPECT_EQ(resource->Version(0)->Sheets()->ToStringList(), QStringList({"data", "notes"}));
  EXPECT_EQ(resource->Version(1)->Sheets()->ToStringList(), QStringList({"1991-Q1", "1992-Q1"}));
  // The slot shows the same list as the block, joined by commas.
  EXPECT_EQ(VersionSlot(resource, QStringLiteral("Resource Sheets"), 1)->Value(),
            QStringLiteral("1991-Q1,1992-Q1"));
  // A file that can't be read leaves an empty list and a notice, and the lists of the other
  // versions are still built.
  EXPECT_EQ(resource->Version(2)->Sheets()->Count(), 0);
  ASSERT_FALSE(InfoTexts().isEmpty());
  EXPECT_TRUE(InfoTexts().last().endsWith(QStringLiteral("Unable to read sheet list.")));
  // Without this file the third version has none. It must not borrow the workbook of 2012-Q1,
  // which belongs to the version before it; the notice counts versions from zero.
  QFile::remove(resource->Folder() + QStringLiteral("/2016-Q1=bbk.xls"));
  Send(resource, msgBuildResourceSheets);
  EXPECT_EQ(InfoTexts().last(),
            QStringLiteral(
                "|Version 2: No resource file found for building sheet list of version 2015-Q1."));
}

TEST_F(TResourceAgentTest, SlotsOfAVersionFollowItsFileTypeAndOrientation) {
  TResourceAgent* resource = MakeQuarterlyResource();
  // Text files take a delimiter and a first data index, workbooks a start row or start column by
  // orientation. The first data sheet matters just when the values are spread over sheets, as with
  // 4 per sheet.
  const struct {
    int FileType;
    int Orientation;
    int PerSheet;
    const char* Enabled;
  } cases[] = {
      {1, 0, 0, "Delimiter,First Data Index"},
      {2, 0, 0, "Start Row,Sheets,Values Per Sheet"},
      {3, 1, 0, "Start Col,Sheets,Values Per Sheet"},
      {2, 1, 4, "Start Col,Sheets,Values Per Sheet,First Data Sheet"},
  };
  // The enabled names are joined in this order, so the expected strings above must list them in
  // the same order.
  const QStringList names{"Delimiter", "First Data Index", "Start Row",       "Start Col",
                          "Sheets",    "Values Per Sheet", "First Data Sheet"};
  // One slot name has "Series" between the prefix and the short name, so it can't be put together
  // like the others.
  const auto slotOf = [resource](const QString& AName) {
    return VersionSlot(resource, AName == QLatin1String("Values Per Sheet")
                                     ? QStringLiteral("Resource Series Values Per Sheet")
                                     : QStringLiteral("Resource ") + AName);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Enabled);
    VersionSlot(resource, QStringLiteral("Resource File Type"))->SetVInteger(c.FileType);
    VersionSlot(resource, QStringLiteral("Resource Orientation"))->SetVInteger(c.Orientation);
    VersionSlot(resource, QStringLiteral("Resource Series Values Per Sheet"))
        ->SetVInteger(c.PerSheet);
    QStringList enabled;
    for (const QString& name : names)
      if (slotOf(name)->Enabled()) enabled << name;
    EXPECT_EQ(enabled.join(QLatin1Char(',')), QLatin1String(c.Enabled));
  }
  // The first data index moves the start of the layout's orientation.
  VersionSlot(resource, QStringLiteral("Resource First Data Index"))->SetVInteger(3);
  // The last case left orientation 1, so the index goes to the start column. It counts from zero:
  // 3 is the fourth column, "D".
  EXPECT_EQ(VersionSlot(resource, QStringLiteral("Resource Start Col"))->Value(),
            QStringLiteral("D"));
  EXPECT_EQ(resource->Version(0)->FirstDataIndex(), 3);
  EXPECT_FALSE(resource->Slots()->GetSlotByName(BlockCountSlotName())->Enabled());
}

// A period turns into the one of the new frequency that begins on the same date: 2005-Q3 begins in
// July and becomes 2005-M07, 2012-Q2 begins in April and becomes 2012-M04.
TEST_F(TResourceAgentTest, AnotherFrequencyKeepsTheDatesOfEditionAndVersions) {
  TResourceAgent* resource = MakeQuarterlyResource();
  VersionSlot(resource, QStringLiteral("Block Caption"))->SetValue(QStringLiteral("2005-Q3"));
  resource->Slots()
      ->GetSlotByName(QStringLiteral("Resource Edition"))
      ->SetValue(QStringLiteral("2012-Q2"));
  resource->Slots()->GetSlotByName(QStringLiteral("FrequencyID"))->SetValue(QStringLiteral("3"));
  EXPECT_EQ(resource->Version(0)->TimeCode(), QStringLiteral("2005-M07"));
  EXPECT_EQ(VersionSlot(resource, QStringLiteral("Block Caption"))->Value(),
            QStringLiteral("2005-M07"));
  EXPECT_EQ(resource->Slots()->GetSlotByName(QStringLiteral("Resource Edition"))->Value(),
            QStringLiteral("2012-M04"));
  // File names are now read by the new frequency, so a monthly code that a quarterly resource
  // turns down is an edition here.
  EXPECT_EQ(resource->FileEditionCode(QStringLiteral("2012-M04=bbk.csv")),
            QStringLiteral("2012-M04"));
}

TEST_F(TResourceAgentTest, LocatorsAreEstablishedForSensorItemsFoundOnKeyedSheets) {
  TResourceAgent* resource = MakeQuarterlyResource();
  TMemoryStore* locators =
      MakeUserStore(QStringLiteral("SeriesLocator"), 76,
                    {"ID", "Name", "Version", "ItemID", "ResourceID", "FrequencyID", "Registry"});
  TMemoryStore* areas = MakeStore(QStringLiteral("Area"), 37, TMemoryStore::TKind::Local,
                                  {"ID", "DefCode", "Name_EN"});
  areas->AddRecord({"1", "DE", "Germany"});
  areas->AddRecord({"2", "FR", "France"});
  Stores.LocalStores.insert(QStringLiteral("Area"), areas);
  TMemoryStore* items = MakeStore(QStringLiteral("DataItem"), 43, TMemoryStore::TKind::Local,
                                  {"ID", "DefCode", "Area1ID"});
  QList<TAgent*> pool;
  // Item 31 refers to area 1 (DE) and item 32 to area 2 (FR). Both are in the pool, so what the
  // sheets hold decides which gets a locator.
  for (const char* id : {"31", "32"}) {
    TRecord* record = items->AddRecord({id, id, id == QLatin1String("31") ? "1" : "2"});
    pool << ::MakeAgent<TTestDataItem>({.Owner = Container.get(), .Definition = record});
  }
  // The lookup refers to the local list and must be taken back before the test ends.
  SetSensorPoolLookup([&pool](const QString& ACode) {
    return ACode == QLatin1String("ifo") ? pool : QList<TAgent*>();
  });
  TExcel2007 book;
  book.ClearSheets();
  // Only this sheet pairs an accepted prefix with the pool code "ifo". The FR entries stand on a
  // sheet without a key and on one with another prefix, so item 32 must stay without a locator.
  book.AddSheet(QStringLiteral("VIQS_ifo"))->SetText(3, 0, QStringLiteral("DE"));
  book.AddSheet(QStringLiteral("notes"))->SetText(1, 0, QStringLiteral("FR"));
  book.AddSheet(QStringLiteral("XX_ifo"))->SetText(1, 0, QStringLiteral("FR"));
  const QString file = resource->Folder() + QStringLiteral("/2012-Q3=bbk.xls");
  ASSERT_TRUE(book.SaveToFile(file));
  resource->Slots()
      ->GetSlotByName(QStringLiteral("Resource File Name"))
      ->SetValue(QStringLiteral("2012-Q3=bbk.xls"));
  VersionSlot(resource, QStringLiteral("Resource File Type"))->SetValue(QStringLiteral("2"));
  // The second run finds the locator of the first and must not add another, so one record is
  // expected after both.
  for (int run = 0; run < 2; ++run)
    Send(resource, msgEstablishLocators);
  SetSensorPoolLookup({});
  ASSERT_EQ(locators->Records()->Count(), 1);
  const TRecord* locator = locators->Records()->Records(0);
  EXPECT_EQ(locator->StrValuesByName(QStringLiteral("ItemID")), QStringLiteral("31"));
  EXPECT_EQ(locator->StrValuesByName(QStringLiteral("ResourceID")), QStringLiteral("7"));
  EXPECT_EQ(locator->StrValuesByName(QStringLiteral("FrequencyID")), QStringLiteral("2"));
  EXPECT_EQ(locator->Registry(), QStringLiteral("1,1,2,1,1,DE,VIQS_ifo,0,0,0,0"));
  EXPECT_EQ(locator->StrValuesByName(QStringLiteral("Name")),
            QStringLiteral("bbk : EXP,SA,VOL,IDX,Q"));
  // One dialog is shown per run, including the second one, which adds nothing.
  EXPECT_EQ(Dialog.Shown.size(), 2);
  EXPECT_EQ(Dialog.Shown.first().Text, QStringList({"1"}));
}

} // namespace
