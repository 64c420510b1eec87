// The Bundesbank provider: the query, the server's period labels, one request per series joined
// into one resource file padded to "Start Year", the languages' separators, and the check of the
// series codes.
#include "../core/BusFakes.h"
#include "ProviderFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"
#include "core/system/all_Internet.h"
#include "core/system/vqn_Progress.h"

#include <QElapsedTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The tests here download quarterly series from a loopback server and compare the resource file,
// the notices and the server's list of requests.
class TBbkProviderTest : public TProviderFixture {
protected:
  // The server is started first because a provider takes the server address when it is made. The
  // years 1991 to 1994 span 16 quarters, which the expected lines below rely on.
  TBbkProvider* MakeBbk() {
    StartServer();
    TBbkProvider* provider = MakeProvider<TBbkProvider>("3", 3);
    Set(provider, "Resource", QStringLiteral("7"));
    Set(provider, "Edition", QStringLiteral("2012-Q3"));
    Set(provider, "Output Filename Base", QStringLiteral("bbk"));
    Set(provider, "Output File Type", QStringLiteral("1"));
    Set(provider, "Language", QStringLiteral("1"));
    SlotOf(provider, "Start Year")->SetVInteger(1991);
    SlotOf(provider, "End Year")->SetVInteger(1994);
    return provider;
  }
  // Splitting at CR LF alone leaves lines with any other ending joined, so the line counts in the
  // tests also check the line ends. The empty part after the last line end is dropped.
  static QStringList Lines(const QString& AFile) {
    return QString::fromLatin1(ReadBytes(AFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
  // Each cell, the last one included, is followed by a delimiter, so a number of commas stands for
  // the same number of empty cells.
  static QString Empties(int ACount) { return QString(ACount, QLatin1Char(',')); }
};

TEST_F(TBbkProviderTest, PeriodLabelsBecomeTimeCodes) {
  // The server labels a quarter or half-year by its first month: "2012-07" is the third quarter or
  // the second half-year, depending on the frequency. Month 05 starts no quarter, so its code ends
  // after the "Q" without a number.
  const struct {
    const char* Label;
    int Frequency;
    const char* Code;
  } cases[] = {{"2012-07", FrequencyQuarter, "2012-Q3"},  {"2012-01", FrequencyQuarter, "2012-Q1"},
               {"2012-10", FrequencyQuarter, "2012-Q4"},  {"2012-05", FrequencyQuarter, "2012-Q"},
               {"2012-07", FrequencyHalfYear, "2012-H2"}, {"2012-01", FrequencyHalfYear, "2012-H1"},
               {"2012-07", FrequencyMonth, "2012-M07"},   {"2012", FrequencyYear, "2012"}};
  for (const auto& c : cases)
    EXPECT_EQ(TBbkProvider::PeriodToTimeCode(QLatin1String(c.Label), c.Frequency),
              QLatin1String(c.Code))
        << c.Label << " " << c.Frequency;
}

TEST_F(TBbkProviderTest, QueryNamesLanguageAndYears) {
  TBbkProvider* provider = MakeBbk();
  // The year slots hold bare years. The query turns them into a range of months, from January of
  // the start year to December of the end year.
  EXPECT_EQ(
      provider->URL(),
      ServerAddress() +
          QStringLiteral("/cae/servlet/CsvDownload?mode=its&its_csvFormat=en&its_currency="
                         "hypothetical&its_dateFormat=default&its_from=1991-01&its_to=1994-12"));
  Set(provider, "Language", QStringLiteral("2"));
  SlotOf(provider, "End Year")->SetVInteger(2012);
  EXPECT_TRUE(provider->URL().contains(QStringLiteral("its_csvFormat=de&")));
  EXPECT_TRUE(provider->URL().endsWith(QStringLiteral("its_to=2012-12")));
  // Only records 1 and 2 of "Language"; only Bundesbank series of the provider's frequency.
  EXPECT_FALSE(SlotOf(provider, "Language")
                   ->IsValidValue(
                       QStringLiteral("3"),
                       MetadataRecords(QStringLiteral("Language"))->GetByID(QStringLiteral("3"))));
  Set(provider, "Series", QStringLiteral("11,14,15,12"));
  SlotOf(provider, "Series")->Validate();
  // The slot holds record IDs, which are translated to the server's codes here. 11 and 12 stay in
  // the order they were given; 14 and 15 are dropped.
  EXPECT_EQ(provider->SeriesCodes(),
            (QStringList{QStringLiteral("BBK01.QUA1991"), QStringLiteral("BBK01.QUA1993")}));
}

TEST_F(TBbkProviderTest, SeriesJoinIntoOneFilePaddedToTheStartYear) {
  TBbkProvider* provider = MakeBbk();
  // The later series comes first: the header must still carry each label at its own index.
  Set(provider, "Series", QStringLiteral("12,13,11,16"));
  // Send() returns when the download is over, so the file and the notices can be checked right
  // after it.
  Send(provider, msgCompileResource);
  const QString file = Resource(QStringLiteral("7"))->Folder() + QStringLiteral("/2012-Q3=bbk.csv");
  const QStringList lines = Lines(file);
  // One header line and three series; the fourth code asked for, 13, is unknown to the server and
  // gets no line.
  ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
  // The labels come from the answers: no series here has values for 1992, so its four header cells
  // stay empty. 1993-01 stands at index (1993 - 1991) * 4 = 8, whichever series arrived first.
  EXPECT_EQ(lines.at(0),
            QStringLiteral(
                ",,unit,\"unit multiplier\",\"last update\",1991-01,1991-04,1991-07,1991-10,") +
                Empties(4) +
                QStringLiteral("1993-01,1993-04,1993-07,1993-10,1994-01,1994-04,1994-07,1994-10,"));
  // This series starts in 1993, so eight empty cells, two years of four quarters, push its first
  // value under 1993-01.
  EXPECT_EQ(lines.at(1),
            QStringLiteral("BBK01.QUA1993,\"Series BBK01.QUA1993 / a 'title'\",Percent,one,"
                           "\"2012-10-05 10:21:35\",") +
                Empties(8) + QStringLiteral("10,11.5,12,13,14,15,16,17.75,"));
  EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("BBK01.QUA1991,")));
  // The series that starts in 1991 needs no cells in front, and the line ends with its last value:
  // it is not filled up to the end year.
  EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("\"2012-10-05 10:21:35\",1.5,2.25,-3,4,")));
  EXPECT_TRUE(lines.at(3).endsWith(QStringLiteral(",5,.,7,")));
  // The unknown code is skipped with its notice; the file is done.
  const QStringList notices = Notices();
  EXPECT_TRUE(
      notices.filter(QStringLiteral("Unable to download series \"BBK01.UNKNOWN\"")).size() == 1)
      << notices.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(HasNotice(itDone));
  EXPECT_FALSE(HasNotice(itFailed));
  // One request for each series: a repeated download would show up here.
  EXPECT_TRUE(Requests().filter(QStringLiteral("tsId=BBK01.QUA1993")).size() == 1);
}

TEST_F(TBbkProviderTest, GermanAnswersAndOutputSeparators) {
  TBbkProvider* provider = MakeBbk();
  Set(provider, "Series", QStringLiteral("11"));
  // The language sets how the server writes its numbers, the two output slots set how the file
  // writes them, and the cases cross the two. A decimal comma needs quotes when the delimiter is a
  // comma as well, so 1,5 is quoted but -3 and 4 are not.
  const struct {
    const char* Case;
    const char* Language;
    const char* Delimiter;
    const char* Decimal;
    bool CodesOnly;
    const char* Line;
  } cases[] = {
      {"German answer to points", "2", ",", ".", false,
       "BBK01.QUA1991,\"Series BBK01.QUA1991 / a 'title'\",Percent,one,\"2012-10-05 "
       "10:21:35\",1.5,2.25,-3,4,"},
      {"English answer to commas", "1", ";", ",", true, "BBK01.QUA1991;1,5;2,25;-3;4;"},
      {"commas in a comma file are quoted", "2", ",", ",", true,
       "BBK01.QUA1991,\"1,5\",\"2,25\",-3,4,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The provider is shared by the cases, so each one sets every slot it depends on.
    Set(provider, "Language", QLatin1String(c.Language));
    Set(provider, "Output Delimiter", QLatin1String(c.Delimiter));
    Set(provider, "Output Decimal Separator", QLatin1String(c.Decimal));
    SlotOf(provider, "Metadata Codes Only")->SetVBoolean(c.CodesOnly);
    Send(provider, msgCompileResource);
    const QStringList lines = Lines(provider->OutputFile());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1), QLatin1String(c.Line));
  }
  // A workbook takes the values as numbers.
  Set(provider, "Output File Type", QStringLiteral("2"));
  Send(provider, msgCompileResource);
  TExcel2007 book;
  QString error;
  ASSERT_TRUE(book.LoadFromFile(provider->OutputFile(), &error))
      << error.toStdString() << Notices().join(QLatin1Char('\n')).toStdString();
  double value = 0;
  // The arguments are column and row: column 0 has the code, column 2 the second value. The
  // separators are still the commas of the last case, but the cell holds a real number; 2.25 is
  // exact in binary, so it can be compared directly.
  EXPECT_TRUE(book.Sheet(0)->AsFloat(2, 1, value));
  EXPECT_EQ(value, 2.25);
}

TEST_F(TBbkProviderTest, ANewProviderNamesItsWorkbookFromTheStart) {
  StartServer();
  // As the provider manager makes it from a new record: nothing set but the resource.
  TBbkProvider* provider = MakeProvider<TBbkProvider>("3", 3);
  // The default base name equals the last part of the path in the download address,
  // "/cae/servlet/CsvDownload".
  EXPECT_EQ(SlotOf(provider, "Output Filename Base")->Value(), QStringLiteral("CsvDownload"));
  EXPECT_TRUE(
      SlotOf(provider, "Output Filename")->Value().endsWith(QStringLiteral("=CsvDownload.xls")))
      << SlotOf(provider, "Output Filename")->Value().toStdString();
  Set(provider, "Resource", QStringLiteral("7"));
  Set(provider, "Series", QStringLiteral("11"));
  Send(provider, msgCompileResource);
  const QString file = provider->CompiledFile();
  EXPECT_EQ(QFileInfo(file).path(), Resource(QStringLiteral("7"))->Folder());
  // Only the end of the name is compared, since the test sets no edition and the part before the
  // "=" is left open.
  EXPECT_TRUE(QFileInfo(file).fileName().endsWith(QStringLiteral("=CsvDownload.xls")));
  TExcel2007 book;
  QString error;
  ASSERT_TRUE(book.LoadFromFile(file, &error))
      << error.toStdString() << Notices().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(book.Sheet(0)->AsText(0, 1), QStringLiteral("BBK01.QUA1991"));
}

// The servers are named in "providers.conf" while the program runs: the next download takes them.
TEST_F(TBbkProviderTest, ADownloadTakesTheServerProvidersConfNamesNow) {
  // An address other than the test server's, so a provider that held on to it would not reach the
  // server started below.
  SetServers(QStringLiteral("http://127.0.0.1:1"));
  TBbkProvider* provider = MakeProvider<TBbkProvider>("3", 3);
  // Makes sure that the provider did start with the first address; otherwise finding the new one
  // later would prove nothing.
  ASSERT_EQ(SlotOf(provider, "Server")->Value(), QStringLiteral("http://127.0.0.1:1"));
  Set(provider, "Resource", QStringLiteral("7"));
  Set(provider, "Series", QStringLiteral("11"));
  // Starting the server after the provider exists changes the configured address behind its back.
  StartServer();
  Send(provider, msgCompileResource);
  EXPECT_EQ(SlotOf(provider, "Server")->Value(), ServerAddress());
  EXPECT_TRUE(provider->URL().startsWith(ServerAddress())) << provider->URL().toStdString();
  EXPECT_TRUE(QFileInfo(provider->CompiledFile()).isFile())
      << Notices().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Requests().filter(QStringLiteral("tsId=BBK01.QUA1991")).size(), 1);
}

// Opening the provider's window shows the server the next download takes, also after the file
// was changed back to an earlier one.
TEST_F(TBbkProviderTest, ShowingTheProviderTakesTheServerProvidersConfNamesNow) {
  SetServers(QStringLiteral("http://127.0.0.1:1"));
  TBbkProvider* provider = MakeProvider<TBbkProvider>("3", 3);
  // The second address is the one the provider was made with. Comparing the file with that first
  // value, not with the current one, would miss the change back.
  for (const char* server : {"http://127.0.0.1:2", "http://127.0.0.1:1"}) {
    SCOPED_TRACE(server);
    SetServers(QLatin1String(server));
    Send(provider, msgShowAgent);
    EXPECT_EQ(SlotOf(provider, "Server")->Value(), QLatin1String(server));
  }
}

TEST_F(TBbkProviderTest, WhenEverySeriesFailsTheFileStays) {
  TBbkProvider* provider = MakeBbk();
  const QString file = provider->OutputFile();
  // A file from an earlier run. The download has to leave it byte for byte as it is unless at
  // least one series arrives.
  WriteText(file, "the library's file\r\n");
  for (const char* series : {"13", ""}) {
    SCOPED_TRACE(series);
    // Notices pile up over the rounds; an old one would otherwise satisfy or spoil the checks.
    InfoCenter().ClearInfos(nullptr, -1);
    Set(provider, "Series", QLatin1String(series));
    Send(provider, msgCompileAndAssign);
    EXPECT_EQ(ReadBytes(file), QByteArray("the library's file\r\n"));
    EXPECT_FALSE(HasNotice(itDone)) << Notices().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(HasNotice(itFailed));
    // An empty name shows that this run produced no file, even though one exists at the output
    // path.
    EXPECT_TRUE(provider->CompiledFile().isEmpty());
  }
}

TEST_F(TBbkProviderTest, EscStopsTheDownloadAtOnceAndKeepsTheFile) {
  // A series the server answers with its headers and then nothing.
  static_cast<TMemoryStore*>(Stores.LocalStores.value(QStringLiteral("SeriesCode")))
      ->AddRecord({"17", "BBK01.STALL", "The server stalls", "1", "2"});
  TBbkProvider* provider = MakeBbk();
  // Longer than the 4000 ms allowed below, so a stalled request that ran into its time-out would
  // fail the check.
  provider->HTTPDownload()->SetTimeout(5000);
  const QString file = provider->OutputFile();
  // The user presses ESC and confirms once the named request has reached the server.
  struct TEscAfterRequest : TFakeProgressWindow {
    std::function<bool()> Pressed;
    void ProcessMessages() override {
      // Calling an empty std::function throws, so the test for a handler comes first. The break is
      // set before the base class handles the messages, so it can be noticed in the same call.
      if (Pressed && Pressed()) PendingBreak = true;
      TFakeProgressWindow::ProcessMessages();
    }
  } window;
  // The order of the series matters: the one never asked for stands behind the one whose request
  // sets off the ESC.
  const struct {
    const char* Case;
    const char* Series;
    const char* EscAfter;
    const char* NeverAsked;
  } cases[] = {
      {"between two series", "12,11,16", "tsId=BBK01.QUA1993", "tsId=BBK01.QUA1991"},
      {"while the server stalls", "12,17,11", "tsId=BBK01.STALL", "tsId=BBK01.QUA1991"},
  };
  TTickingClock clock;
  // The services keep plain pointers to the clock and the window, which are locals of this test.
  // They are put back at the end, before the objects go away.
  Services().Clock = &clock;
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    InfoCenter().ClearInfos(nullptr, -1);
    // Requests of the case before would otherwise trigger the ESC too early or count as asked for
    // in this one.
    QFile::remove(Served.filePath(QStringLiteral("requests.log")));
    WriteText(file, "the library's file\r\n");
    Set(provider, "Series", QLatin1String(c.Series));
    // The handler holds a reference to this round's case and is replaced in the next round.
    window.Pressed = [this, &c] { return !Requests().filter(QLatin1String(c.EscAfter)).isEmpty(); };
    QElapsedTimer timer;
    timer.start();
    Send(provider, msgCompileResource);
    // A stalled request ends with the ESC, not with the time-out.
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(Requests().filter(QLatin1String(c.NeverAsked)).isEmpty());
    EXPECT_EQ(ReadBytes(file), QByteArray("the library's file\r\n"));
    const QString notices = Notices().join(QLatin1Char('\n'));
    EXPECT_TRUE(notices.contains(QStringLiteral("Download cancelled."))) << notices.toStdString();
    EXPECT_FALSE(HasNotice(itDone)) << notices.toStdString();
  }
  Progress().SetEnabled(false);
  Progress().SetGUI(nullptr);
  Services().Clock = &FClock;
}

TEST_F(TBbkProviderTest, VerifyMarksTheCodesTheServerNoLongerKnows) {
  TBbkProvider* provider = MakeBbk();
  Set(provider, "Series", QStringLiteral("11,13,12"));
  Send(provider, msgVerifySeriesCodes);
  // The slot takes the record ID, 13, not the series code, and the two valid series do not appear
  // in it.
  EXPECT_EQ(SlotOf(provider, "Invalid Series")->Value(), QStringLiteral("13"));
  EXPECT_EQ(Notices().filter(QStringLiteral("1 invalid series codes found.")).size(), 1)
      << Notices().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Requests().filter(QStringLiteral("&tr=")).size(), 3);
}

} // namespace
