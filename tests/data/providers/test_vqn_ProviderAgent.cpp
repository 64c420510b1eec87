// The provider base: resource file names, the download address with its placeholders and its
// server from the settings, the resource it serves, and the three compile commands.
#include "ProviderFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "data/providers/vqn_IfoProvider.h"
#include "data/providers/vqn_ZAVProvider.h"

#include <gtest/gtest.h>

namespace {

// Adds a look at who received the recorded messages, so that a test can check the addressees and
// not just that something was sent.
class TProviderAgentTest : public TProviderFixture {
protected:
  // The addressees the recorded packages of a message number went to.
  static QList<QObject*> RecordedAddressees(qint32 AMessageID) {
    // The list keeps the order of sending and any repeats, so a comparison with a list of one
    // resource also shows that it was told once and nobody else was.
    QList<QObject*> addressees;
    // A package carries one message and may have several addressees, hence the inner loop. An
    // empty place in the recorder is passed over.
    for (qsizetype i = 0; i < MessageRecorder().Count(); ++i)
      if (const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
          package && package->Msg.ID == AMessageID)
        for (qsizetype k = 0; k < package->Count(); ++k)
          addressees << package->Addressee(k);
    return addressees;
  }
};

TEST_F(TProviderAgentTest, OutputFileNamesAndPlaceholders) {
  SetServers(QStringLiteral("https://stats.example"));
  TProviderAgent* provider = MakeProvider<TProviderAgent>("1", 1);
  // One provider runs through all the rows, so each row sets every slot listed here. What a row
  // left out would keep the value of the row before it.
  const struct {
    const char* Case;
    int Frequency;
    const char* Edition;
    const char* Base;
    // 0 stands for no date, and the expected name then has no release part at all. The time works
    // the same way: with a date and a time of 0 the name ends in the date alone.
    TDateTime ReleaseDate;
    TDateTime ReleaseTime;
    // "1" gives .csv, "2" .xls and "3" .xlsx. With an empty type the extension comes from the
    // server file, and only its last part counts: a name ending in .tsv.gz gives .gz.
    const char* FileType;
    // Placeholders are filled from the edition, and their case does not matter: {%Month%} and
    // {%month%} both give 07 for "2012-M07". For "2012-Q3" the quarter is 3 and the half-year 2,
    // so "q{%quarter%}h{%HalfYear%}" becomes "q3h2".
    const char* ServerFile;
    // Edition, base and release are joined by "=", and a missing part takes its "=" along. The
    // time follows the date after a space, with hyphens in place of colons: 14:30 becomes
    // "14-30-00".
    const char* Name;
    const char* URLFile;
  } cases[] = {
      {"edition and release date", FrequencyMonth, "2012-M07", "bbk_prices",
       EncodeDate(2012, 10, 5), 0, "1", "data{%Year%}{%Month%}.xls",
       "2012-M07=bbk_prices=2012-10-05.csv", "data201207.xls"},
      {"release with time", FrequencyMonth, "2012-M07", "bbk_prices", EncodeDate(2012, 10, 5),
       EncodeTime(14, 30, 0), "3", "m{%month%}", "2012-M07=bbk_prices=2012-10-05 14-30-00.xlsx",
       "m07"},
      {"neither edition nor release", FrequencyMonth, "", "bbk_prices", 0, 0, "1", "x",
       "bbk_prices.csv", "x"},
      {"extension of the server file", FrequencyQuarter, "2012-Q3", "gdp", 0, 0, "",
       "q{%quarter%}h{%HalfYear%}.tsv.gz", "2012-Q3=gdp.gz", "q3h2.tsv.gz"},
      {"years", FrequencyYear, "2012", "y", 0, 0, "2", "{%YEAR%}", "2012=y.xls", "2012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Set(provider, "Frequency", QString::number(c.Frequency));
    Set(provider, "Edition", QLatin1String(c.Edition));
    Set(provider, "Server File", QLatin1String(c.ServerFile));
    Set(provider, "Output Filename Base", QLatin1String(c.Base));
    Set(provider, "Output File Type", QLatin1String(c.FileType));
    SlotOf(provider, "Release Date")->SetVDate(c.ReleaseDate);
    SlotOf(provider, "Release Time")->SetVTime(c.ReleaseTime);
    EXPECT_EQ(SlotOf(provider, "Output Filename")->Value(), QLatin1String(c.Name));
    // No resource is served here, so the file goes to the general download folder.
    EXPECT_EQ(provider->OutputFile(),
              SystemAgent->DownloadFolder() + QLatin1Char('/') + QLatin1String(c.Name));
    // Server and file are joined as they stand, with no slash put between them. A server directory
    // has to bring the slashes it needs.
    EXPECT_EQ(provider->URL(), QStringLiteral("https://stats.example") + QLatin1String(c.URLFile));
  }
  // A base from a record cannot lead out of the output folder.
  Set(provider, "Output Filename Base", QStringLiteral("../../../elsewhere"));
  EXPECT_TRUE(IsPathUnderRoot(SystemAgent->DownloadFolder(), provider->OutputFile()))
      << provider->OutputFile().toStdString();
}

// The providers that name no server file take their code for the base their file names lack.
TEST_F(TProviderAgentTest, WithoutAServerFileTheProvidersCodeIsTheFilesBase) {
  const struct {
    const char* Case;
    TProviderAgent* Provider;
    const char* Name;
  } cases[] = {
      {"Eurostat", MakeProvider<TEurostatProvider>("4", 2), "2012-Q3=prov4.csv"},
      {"ifo", MakeProvider<TIfoProvider>("5", 4), "2012-Q3=prov5.csv"},
      {"ZAV", MakeProvider<TZAVProvider>("6", 5), "2012-Q3=prov6.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TProviderAgent* provider = c.Provider;
    // The rows prove something only without a server file, because its name would otherwise supply
    // the base, as "rates.csv" does in the compile test below.
    ASSERT_TRUE(SlotOf(provider, "Server File")->Empty());
    Set(provider, "Frequency", QString::number(FrequencyQuarter));
    Set(provider, "Edition", QStringLiteral("2012-Q3"));
    // With no server file there is no extension to borrow, so the type has to be set for the name
    // to end in .csv.
    Set(provider, "Output File Type", QStringLiteral("1"));
    EXPECT_EQ(SlotOf(provider, "Output Filename")->Value(), QLatin1String(c.Name));
    // A base of his own is the user's.
    Set(provider, "Output Filename Base", QStringLiteral("mine"));
    // Only the middle part changes: the edition before it and the extension after it stay as they
    // were.
    EXPECT_EQ(SlotOf(provider, "Output Filename")->Value(), QStringLiteral("2012-Q3=mine.csv"));
  }
}

TEST_F(TProviderAgentTest, TheServerComesFromTheSettingsAndIsNeverSaved) {
  // Made and checked before any server is configured, since the settings written next would hide
  // the empty case.
  TProviderAgent* unconfigured = MakeProvider<TProviderAgent>("1", 1);
  EXPECT_TRUE(SlotOf(unconfigured, "Server")->Empty());
  SetServers(QStringLiteral("https://stats.example"));
  // The casts give all the elements one pointer type; without them the braced list would mix three
  // types and the loop could not deduce its own.
  for (TProviderAgent* provider :
       {static_cast<TProviderAgent*>(MakeProvider<TProviderAgent>("2", 1)),
        static_cast<TProviderAgent*>(MakeProvider<TBbkProvider>("3", 3)),
        static_cast<TProviderAgent*>(MakeProvider<TEurostatProvider>("4", 2))}) {
    SCOPED_TRACE(provider->ClassName().toStdString());
    const TSlot* server = SlotOf(provider, "Server");
    EXPECT_EQ(server->Value(), QStringLiteral("https://stats.example"));
    // The server belongs to the settings, while the address and the output file follow from other
    // slots. A saved copy in the record could go stale when any of these change.
    EXPECT_FALSE(server->Savable());
    EXPECT_FALSE(server->Editable());
    EXPECT_FALSE(SlotOf(provider, "URL")->Savable());
    EXPECT_FALSE(SlotOf(provider, "Output File")->Savable());
  }
  // One provider may have a server of its own, named by its identity.
  QSettings(TSystemAgent::DataFolder() + QStringLiteral("/providers.conf"), QSettings::IniFormat)
      .setValue(QStringLiteral("Servers/EurostatProvider-ID-9"),
                QStringLiteral("https://mirror.example"));
  // The key is the class name without its "T", then "-ID-" and the provider's ID. The temporary
  // QSettings above writes its file when it is destroyed at the end of its statement, so the entry
  // is there before this provider is made. Provider 4 of the same class got the general server.
  EXPECT_EQ(SlotOf(MakeProvider<TEurostatProvider>("9", 2), "Server")->Value(),
            QStringLiteral("https://mirror.example"));
}

TEST_F(TProviderAgentTest, TheServedResourceSetsFrequencyAndFolders) {
  TProviderAgent* provider = MakeProvider<TProviderAgent>("1", 1);
  TResourceAgent* resource = Resource(QStringLiteral("7"));
  // Deliberately not the resource's frequency: the quarter expected further down can then only
  // have come from the resource.
  Set(provider, "Frequency", QString::number(FrequencyMonth));
  EXPECT_FALSE(provider->ServesResource());
  Set(provider, "Resource", QStringLiteral("7"));
  EXPECT_TRUE(provider->ServesResource());
  EXPECT_EQ(provider->ResourceAgent(), resource);
  EXPECT_EQ(provider->Frequency(), FrequencyQuarter);
  EXPECT_EQ(SlotOf(provider, "Output Folder")->VFolder(), resource->Folder());
  Set(provider, "Edition", QStringLiteral("2012-Q3"));
  // The component folder is the resource's folder plus the edition, so it needs both to be set.
  EXPECT_EQ(SlotOf(provider, "Component Folder")->VFolder(),
            resource->Folder() + QStringLiteral("/2012-Q3"));
  for (const char* name : {"Frequency", "Output Folder", "Component Folder"}) {
    EXPECT_FALSE(SlotOf(provider, name)->Editable()) << name;
    // All three are locked while a resource is served, but only the frequency goes into the
    // record; the two folders are worked out again from resource and edition.
    EXPECT_EQ(SlotOf(provider, name)->Savable(), std::string(name) == "Frequency") << name;
  }
  // Clearing the resource undoes the coupling: the output goes back to the download folder and the
  // frequency can be edited again.
  Set(provider, "Resource", QString());
  EXPECT_EQ(SlotOf(provider, "Output Folder")->VFolder(), SystemAgent->DownloadFolder());
  EXPECT_TRUE(SlotOf(provider, "Frequency")->Editable());
  // The base provider has a remote location only; its output separators follow the file type.
  EXPECT_TRUE(SlotOf(provider, "Server File")->Enabled());
  EXPECT_FALSE(SlotOf(provider, "Start Year")->Enabled());
  EXPECT_FALSE(SlotOf(provider, "CSA Type")->Enabled());
  EXPECT_FALSE(SlotOf(provider, "Output File Type")->Enabled());
  Set(provider, "Output File Type", QStringLiteral("1"));
  // Type "1" is delimited text and has a delimiter; type "2" is a workbook and has none. Set works
  // on the type although its slot was not enabled a moment ago.
  EXPECT_TRUE(SlotOf(provider, "Output Delimiter")->Enabled());
  Set(provider, "Output File Type", QStringLiteral("2"));
  EXPECT_FALSE(SlotOf(provider, "Output Delimiter")->Enabled());
}

TEST_F(TProviderAgentTest, CompileCommandsDownloadAndTellResourceProjectAndDataItems) {
  StartServer();
  Serve(QStringLiteral("rates.csv"), "A,1.5,2.5,\r\nB,3,4,\r\n");
  TProviderAgent* provider = MakeProvider<TProviderAgent>("1", 1);
  auto* item = ::MakeAgent<TTestDataItem>(
      {.Owner = Container.get(), .IntraClassName = QStringLiteral("item")});
  TResourceAgent* resource = Resource(QStringLiteral("7"));
  Set(provider, "Resource", QStringLiteral("7"));
  Set(provider, "Edition", QStringLiteral("2012-Q3"));
  // The directory may end inside a query: the file name is simply added after the encoded slash.
  Set(provider, "Server Directory",
      QStringLiteral("/NavTree_prod/everybody/BulkDownloadListing?sort=1&file=data%2F"));
  Set(provider, "Server File", QStringLiteral("rates.csv"));
  // No base is set, so it comes from the server file: "rates.csv" gives "rates" after the edition.
  const QString file = resource->Folder() + QStringLiteral("/2012-Q3=rates.csv");
  ASSERT_EQ(provider->OutputFile(), file);
  // Switched on only now, so that the messages of the preparation above are not among the recorded
  // ones.
  MessageRecorder().SetActive(true);

  Send(provider, msgCompileResource);
  EXPECT_EQ(ReadBytes(file), QByteArray("A,1.5,2.5,\r\nB,3,4,\r\n"));
  EXPECT_EQ(RecordedAddressees(msgRefresh), QList<QObject*>{resource});
  // Compiling alone refreshes the resource and leaves the project untold; the project's line
  // appears only with the next command.
  EXPECT_TRUE(Log.isEmpty()) << Log.join(QLatin1Char(' ')).toStdString();

  Send(provider, msgCompileAndAssign);
  // The line holds the message number, the resource's ID and the full path of the new file.
  EXPECT_EQ(Log, QStringList{QStringLiteral("project<33304|7|") + file});

  Log.clear();
  EXPECT_FALSE(resource->ManagedActive());
  Send(provider, msgCompileAndLoad);
  EXPECT_EQ(Log, QStringList{QStringLiteral("project<33304|7|") + file});
  // The recorder has been running since before the first command, so a single entry also shows
  // that neither of the two earlier commands activated the resource.
  EXPECT_EQ(RecordedAddressees(msgSetManagedActive), QList<QObject*>{resource});
  EXPECT_TRUE(item->Log.contains(QStringLiteral("33322|7|Importing resource data")))
      << item->Log.join(' ').toStdString();

  // A failed download is a failure, and the command's messages go out all the same.
  InfoCenter().ClearInfos(nullptr, -1);
  Log.clear();
  Set(provider, "Server File", QStringLiteral("missing.csv"));
  Send(provider, msgCompileAndAssign);
  EXPECT_TRUE(HasNotice(itFailed));
  // The notices were cleared before this command, so a done notice found here could only be its
  // own.
  EXPECT_FALSE(HasNotice(itDone));
  EXPECT_EQ(Log.size(), 1);
  MessageRecorder().SetActive(false);
}

TEST_F(TProviderAgentTest, AddressesOutsideTheConfiguredServerAreRefused) {
  StartServer();
  TProviderAgent* provider = MakeProvider<TProviderAgent>("1", 1);
  const struct {
    const char* Case;
    // nullptr leaves the server that StartServer set up, whereas "" configures an empty one. The
    // nullptr row has to stay first, because later rows overwrite the setting and nothing restores
    // it.
    const char* Server;
    // In an address, what stands before "@" is the user part and what follows is the host. A
    // directory starting with "@" would thus turn the configured server into a user name and send
    // the request elsewhere.
    const char* Directory;
  } cases[] = {
      {"user part before another host", nullptr, "@evil.example/"},
      {"a server that is no web server", "ftp://127.0.0.1", "/"},
      {"no server", "", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Without this a failed notice from an earlier row would satisfy the check of the next one.
    InfoCenter().ClearInfos(nullptr, -1);
    // The server comes from the installation's settings, read again for each download.
    if (c.Server) SetServers(QLatin1String(c.Server));
    Set(provider, "Server Directory", QLatin1String(c.Directory));
    Set(provider, "Server File", QStringLiteral("x.csv"));
    Send(provider, msgCompileResource);
    EXPECT_TRUE(HasNotice(itFailed)) << Notices().join(QLatin1Char('\n')).toStdString();
    // The refusal has to come before any network traffic: a request that merely failed would still
    // show up here.
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(provider->OutputFile()));
  }
}

} // namespace
