// The Eurostat provider: the bulk table's conversion (flags, "NA", oldest period first, merged
// metadata, separators, line ends), the download from a loopback server with its failures, the
// unpacking that ESC breaks off, and the workbook outputs.
#include "../core/BusFakes.h"
#include "ProviderFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"
#include "core/system/all_Internet.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// The tests work on two levels: Convert() runs the conversion alone on local files, MakeEurostat()
// sets up a provider for the whole way from download to resource file.
class TEurostatTest : public TProviderFixture {
protected:
  QString WriteBulk(const QString& AName, const QByteArray& AData) const {
    const QString file = HomePath() + QLatin1Char('/') + AName;
    WriteText(file, AData);
    return file;
  }
  // The old result is removed first, so a conversion that writes nothing cannot pass with the file
  // of the case before. The source stays behind as "bulk.tsv", where the test of large files reads
  // it again.
  QByteArray Convert(const QByteArray& ATSV, const TEurostatConversion& AConversion,
                     QString* AError = nullptr) const {
    const QString source = WriteBulk(QStringLiteral("bulk.tsv"), ATSV);
    const QString dest = HomePath() + QStringLiteral("/bulk.csv");
    QFile::remove(dest);
    QString error;
    const bool ok = ConvertEurostatFile(source, dest, AConversion, QString(), error);
    if (AError) *AError = error;
    return ok ? ReadBytes(dest) : QByteArray("failed");
  }
  // The server has to run before the provider is made. The server file also gives the output its
  // name: without its ".gz", with the edition in front and the new extension behind. The time-out
  // of 1000 ms keeps a stalled download short.
  TEurostatProvider* MakeEurostat(const QString& AServerFile) {
    StartServer();
    auto* provider = MakeProvider<TEurostatProvider>("4", 2);
    Set(provider, "Resource", QStringLiteral("7"));
    Set(provider, "Edition", QStringLiteral("2012-Q3"));
    Set(provider, "Server File", AServerFile);
    Set(provider, "Output File Type", QStringLiteral("1"));
    provider->HTTPDownload()->SetTimeout(1000);
    return provider;
  }
  QString Library() { return Resource(QStringLiteral("7"))->Folder(); }
};

TEST_F(TEurostatTest, BulkLinesBecomeResourceLines) {
  const QByteArray fixture = ReadBytes(FixturePath(QStringLiteral("tsv_eurostat_quarterly.tsv")));
  const QByteArray twoLabels("geo,unit\\time\t2012Q3 \t2012Q2 \t2012Q1 \nDE,EUR\t3 \t2 b\t1 \n");
  // By default the conversion writes comma and point and merges nothing.
  TEurostatConversion plain;
  // The fields are the delimiter, the decimal separator, the quote, whether to merge the metadata,
  // and whether the merged entry replaces its parts. Merging joins the entries without a
  // separator: "geo" and "unit\time" become "geounit\time", DE and EUR become DEEUR.
  TEurostatConversion merged{QLatin1Char(','), QLatin1Char('.'), QLatin1Char('"'), true, false};
  TEurostatConversion replaced{QLatin1Char(','), QLatin1Char('.'), QLatin1Char('"'), true, true};
  TEurostatConversion semicolon{QLatin1Char(';'), QLatin1Char(','), QLatin1Char('"'), false, false};
  // With a comma in both roles a decimal number has to be quoted: "1 234.5" loses its blank and
  // becomes '1234,5'.
  TEurostatConversion commas{QLatin1Char(','), QLatin1Char(','), QLatin1Char('\''), false, false};
  // The byte-order mark is a literal of its own because the "a" after it would be read as one more
  // hex digit. In that case a lone CR ends a line too, the empty line stays, and the tab that
  // closes a line adds no cell.
  const struct {
    const char* Case;
    QByteArray Input;
    TEurostatConversion Conversion;
    // The server puts the newest period first, so the values are turned round with the header. In
    // the case without blanks the cells ":", "10.9p", nothing and "3" come out as 3, NA, 10.9, NA:
    // without a place for the empty cell, 3 and 10.9 would stand side by side.
    QByteArray Output;
  } cases[] = {
      {"flags go, missing values are NA, oldest period first", fixture, plain,
       "unit,s_adj,geo\\time,2020Q1,2020Q2,\r\nCP_MEUR,NSA,DE,NA,812.3,\r\nCP_MEUR,SA,DE,799.9,801."
       "0,\r\n"
       "CP_MEUR,SA,FR,2.0,1.5,\r\n"},
      {"two labels: two metadata entries", twoLabels, plain,
       "geo,unit\\time,2012Q1,2012Q2,2012Q3,\r\nDE,EUR,1,2,3,\r\n"},
      {"merged in front", twoLabels, merged,
       "geounit\\time,geo,unit\\time,2012Q1,2012Q2,2012Q3,\r\nDEEUR,DE,EUR,1,2,3,\r\n"},
      {"merged in place", twoLabels, replaced,
       "geounit\\time,2012Q1,2012Q2,2012Q3,\r\nDEEUR,1,2,3,\r\n"},
      {"separators", fixture, semicolon,
       "unit;s_adj;geo\\time;2020Q1;2020Q2;\r\nCP_MEUR;NSA;DE;NA;812,3;\r\nCP_MEUR;SA;DE;799,9;801,"
       "0;\r\n"
       "CP_MEUR;SA;FR;2,0;1,5;\r\n"},
      {"a decimal comma in a comma file is quoted", "a\\time\t2001 \t2000 \nx\t1 234.5 \t7 \n",
       commas, "a\\time,2000,2001,\r\nx,7,'1234,5',\r\n"},
      {"byte-order mark, every line end, an empty line and a closing tab",
       "\xEF\xBB\xBF"
       "a,b\\time\t2001 \t2000 \r\nk,l\t1 \t2 \t\r\rm,n\t: \t3 c\nq,r\t5",
       plain, "a,b\\time,2000,2001,\r\nk,l,2,1,\r\n\r\nm,n,3,NA,\r\nq,r,5,\r\n"},
      // The values of a line without blanks lose their flags as well, and an empty cell keeps
      // its place, so the periods stay in line with the header.
      {"a line without blanks", "a,b\\time\t2003 \t2002 \t2001 \t2000 \nm,n\t:\t10.9p\t\t3\n",
       plain, "a,b\\time,2000,2001,2002,2003,\r\nm,n,3,NA,10.9,NA,\r\n"},
      {"a single metadata entry is never merged", "geo\\time\t2001 \t2000 \nDE\t1 \t2 \n", replaced,
       "geo\\time,2000,2001,\r\nDE,2,1,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QString error;
    EXPECT_EQ(Convert(c.Input, c.Conversion, &error), c.Output) << error.toStdString();
  }
  QString error;
  // Empty input is an error with a text, and no output file is left.
  EXPECT_EQ(Convert(QByteArray(), plain, &error), QByteArray("failed"));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(HomePath() + QStringLiteral("/bulk.csv")));
}

TEST_F(TEurostatTest, LargeFilesMatchTheTextTableReader) {
  // Lines across the buffer's edges, line ends of both kinds, flags and missing values.
  QByteArray tsv("unit,na_item,geo\\time");
  // 61 years with two quarters each make 122 columns, the number of values the loop over k writes
  // into each line.
  for (int y = 2020; y >= 1960; --y)
    tsv += '\t' + QByteArray::number(y) + "Q4 \t" + QByteArray::number(y) + "Q3 ";
  tsv += "\r\n";
  // Stops at 2.5 MiB.
  for (int i = 0; tsv.size() < (5 << 20) / 2; ++i) {
    tsv += "CP_MEUR,B1GQ,R" + QByteArray::number(i);
    // Adding the line number moves the missing values by one column from line to line, so they
    // meet the edges of a buffer in many positions.
    for (int k = 0; k < 122; ++k)
      tsv += (k + i) % 17 == 0 ? QByteArray("\t: ")
                               : '\t' + QByteArray::number((k * 7919 + i) % 100000) + ".5 p";
    tsv += i % 3 == 0 ? "\n" : "\r\n";
  }
  const QByteArray converted = Convert(tsv, TEurostatConversion{});
  TCSVFile table;
  // Reads the file that Convert() has just written as its source, so both ways start from the same
  // bytes.
  ASSERT_TRUE(table.LoadFromTSVFile(HomePath() + QStringLiteral("/bulk.tsv"), true));
  for (qsizetype i = 0; i < table.Count(); ++i) {
    TCSVLine* line = table.Lines(i);
    QStringList values;
    // The text table keeps the server's order, so the test turns the values round itself, the
    // header's as well. They are collected first because SetEntry() overwrites cells that are
    // still to be read; the metadata in front stays put.
    for (qsizetype k = line->Count() - 1; k >= table.MetaEntryCount(); --k)
      values << line->Strings(k);
    for (qsizetype k = 0; k < values.size(); ++k)
      line->SetEntry(table.MetaEntryCount() + k, values.at(k));
  }
  ASSERT_TRUE(table.SaveToFile(HomePath() + QStringLiteral("/table.csv"), true));
  const QByteArray expected = ReadBytes(HomePath() + QStringLiteral("/table.csv"));
  // Guards against two results that agree because both are cut short.
  EXPECT_GT(converted.size(), 2 << 20);
  // Compared as a bool so that a difference prints the two sizes and not megabytes of text.
  EXPECT_TRUE(converted == expected) << "sizes " << converted.size() << " and " << expected.size();
}

TEST_F(TEurostatTest, DownloadUnpacksAndConvertsIntoTheResourceFolder) {
  const QByteArray fixture = ReadBytes(FixturePath(QStringLiteral("tsv_eurostat_quarterly.tsv")));
  // Merged metadata in front of the parts, by default.
  const QByteArray csv("units_adjgeo\\time,unit,s_adj,geo\\time,2020Q1,2020Q2,\r\nCP_MEURNSADE,CP_"
                       "MEUR,NSA,DE,NA,812.3,\r\n");
  TEurostatProvider* provider = MakeEurostat(QStringLiteral("namq_gdp.tsv.gz"));
  // The path is the same for every case, since it depends on the server file and not on the name
  // stored in the archive.
  const QString output = Library() + QStringLiteral("/2012-Q3=namq_gdp.tsv.csv");
  const QString listing =
      QStringLiteral("/NavTree_prod/everybody/BulkDownloadListing?sort=1&file=data%2F");
  QByteArray badCRC = Gzip(fixture, {{}, "namq_gdp.tsv"});
  // Six bytes from the end lies in the CRC, in front of the four bytes of size. Data and size stay
  // right, so it is the check of the CRC that has to fail.
  badCRC[badCRC.size() - 6] = char(badCRC[badCRC.size() - 6] ^ 0x40);
  const struct {
    const char* Case;
    QByteArray Served;
    QString Directory;
    const char* Failure; // nil: the file is written
  } cases[] = {
      {"stored name", Gzip(fixture, {QByteArray("xy"), "namq_gdp.tsv", "from the bulk service"}),
       listing, nullptr},
      {"no stored name", Gzip(fixture), listing, nullptr},
      {"a redirect", Gzip(fixture), QStringLiteral("/moved") + listing, nullptr},
      // Too long for a file name: the file takes the source's name.
      {"a stored name too long", Gzip(fixture, {{}, QByteArray(300, 'n') + ".tsv"}), listing,
       nullptr},
      // The cause's own full stop does not stand inside the brackets.
      {"not found", QByteArray(), listing,
       "Unable to access remote source (The server refused the request (status 404))."},
      {"no gzip file", QByteArray("<html>maintenance</html>"), listing,
       "Unable to unzip archive: The file is no gzip file."},
      {"bad CRC", badCRC, listing,
       "Unable to unzip archive: The unpacked data fail the gzip check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    InfoCenter().ClearInfos(nullptr, -1);
    QFile::remove(output);
    // The served file goes as well: the case "not found" puts no new one in its place and relies
    // on the server having none.
    QFile::remove(Served.filePath(QStringLiteral("namq_gdp.tsv.gz")));
    if (!c.Served.isEmpty()) Serve(QStringLiteral("namq_gdp.tsv.gz"), c.Served);
    Set(provider, "Server Directory", c.Directory);
    Send(provider, msgCompileAndAssign);
    const QString notices = Notices().join(QLatin1Char('\n'));
    if (!c.Failure) {
      // Just the header and the first line are compared here; the conversion itself has its own
      // test.
      EXPECT_TRUE(ReadBytes(output).startsWith(csv)) << ReadBytes(output).toStdString();
      EXPECT_TRUE(HasNotice(itDone)) << notices.toStdString();
      EXPECT_TRUE(
          QFileInfo::exists(SystemAgent->DownloadFolder() + QStringLiteral("/namq_gdp.tsv")));
      EXPECT_EQ(provider->CompiledFile(), output);
      // The last logged message shows that the finished file was handed on for resource 7.
      EXPECT_EQ(Log.last(), QStringLiteral("project<33304|7|") + output);
    } else {
      EXPECT_TRUE(notices.contains(QLatin1String(c.Failure))) << notices.toStdString();
      EXPECT_FALSE(HasNotice(itDone)) << notices.toStdString();
      // The output was deleted before the download, so a file found here would come from the
      // failed run.
      EXPECT_FALSE(QFileInfo::exists(output));
    }
  }
  // Only one case goes through the redirect, and it asks the moved address once.
  EXPECT_EQ(Requests().filter(QStringLiteral("/moved/")).size(), 1);
}

TEST_F(TEurostatTest, TheServerFileTravelsAsOneEncodedComponent) {
  const QByteArray fixture = ReadBytes(FixturePath(QStringLiteral("tsv_eurostat_quarterly.tsv")));
  TEurostatProvider* provider = MakeEurostat(QStringLiteral("gdp a&b.tsv.gz"));
  Serve(QStringLiteral("gdp a&b.tsv.gz"), Gzip(fixture, {{}, "gdp.tsv"}));
  // An unencoded "&" would end the parameter, and the server would look for "gdp a". The blank
  // becomes %20 and the "&" becomes %26.
  const QString request = QStringLiteral(
      "/NavTree_prod/everybody/BulkDownloadListing?sort=1&file=data%2Fgdp%20a%26b.tsv.gz");
  EXPECT_EQ(provider->URL(), ServerAddress() + request);
  Send(provider, msgCompileResource);
  EXPECT_EQ(Requests(), QStringList{request});
  EXPECT_TRUE(HasNotice(itDone)) << Notices().join(QLatin1Char('\n')).toStdString();
  // The name on disk has its plain characters back. It comes from the server file, not from the
  // stored name "gdp.tsv".
  EXPECT_TRUE(QFileInfo::exists(Library() + QStringLiteral("/2012-Q3=gdp a&b.tsv.csv")));
}

TEST_F(TEurostatTest, AStallingServerEndsInATimeOutWithAClearText) {
  TEurostatProvider* provider = MakeEurostat(QStringLiteral("stalling.tsv.gz"));
  QElapsedTimer timer;
  timer.start();
  Send(provider, msgCompileResource);
  // Ten times the time-out, to leave room for a slow machine.
  EXPECT_LT(timer.elapsed(), 10000);
  const QString notices = Notices().join(QLatin1Char('\n'));
  // The text names the limit that MakeEurostat() set, 1000 ms.
  EXPECT_TRUE(notices.contains(QStringLiteral("did not answer within 1 second")))
      << notices.toStdString();
  EXPECT_FALSE(HasNotice(itDone));
}

TEST_F(TEurostatTest, EscBreaksOffTheUnpackingWhileTheWindowKeepsWorking) {
  TEurostatProvider* provider = MakeEurostat(QStringLiteral("big.tsv.gz"));
  // 64 MiB of blanks pack into a small file, so the download is short and the unpacking lasts long
  // enough to be interrupted.
  Serve(QStringLiteral("big.tsv.gz"), Gzip(QByteArray(64 << 20, ' '), {{}, "big.tsv"}));
  // The user presses ESC while the file is being unpacked.
  struct TBreakWhileUnpacking : TFakeProgressWindow {
    void ProcessMessages() override {
      // The caption ties the ESC to the unpacking; during the download it is not pressed.
      if (Caption == QLatin1String("Unpacking")) PendingBreak = true;
      TFakeProgressWindow::ProcessMessages();
    }
  } window;
  TTickingClock clock;
  // The clock and the window are locals behind pointers in shared objects, so both are reset right
  // after the run, before the checks.
  Services().Clock = &clock;
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  Send(provider, msgCompileResource);
  Progress().SetEnabled(false);
  Progress().SetGUI(nullptr);
  Services().Clock = &FClock;
  // The window handled its messages while the job was running.
  EXPECT_GT(window.Processed, 0);
  const QString notices = Notices().join(QLatin1Char('\n'));
  EXPECT_TRUE(notices.contains(QStringLiteral("Break by user"))) << notices.toStdString();
  EXPECT_FALSE(HasNotice(itDone));
  // What had been unpacked before the break does not stay in the download folder.
  EXPECT_FALSE(QFileInfo::exists(SystemAgent->DownloadFolder() + QStringLiteral("/big.tsv")));
}

TEST_F(TEurostatTest, WorkbooksWithOneSheetOrASheetPerCountry) {
  QByteArray tsv("unit,s_adj,na_item,geo\\time\t2012Q2 \t2012Q1 \n");
  // Names that cannot be used as they are: characters a sheet name may not have, the name of the
  // sheet with all series, and two long names that agree in their first 31 characters, the most a
  // sheet name may have.
  for (const char* country :
       {"DE", "FR", "A/B:C*", "Sheet1", "A Very Long Name Of A Country Group Of Europe",
        "A Very Long Name Of A Country Group Of Asia"})
    tsv += QByteArray("EUR,SA,GDP,") + country + "\t2.5 p\t: \n";
  // A second series for DE, apart from the first, so a country's sheet has to gather lines that
  // are not neighbours.
  tsv += "EUR,NSA,GDP,DE\t4 \t3 \n";
  TEurostatProvider* provider = MakeEurostat(QStringLiteral("gdp.tsv.gz"));
  Serve(QStringLiteral("gdp.tsv.gz"), Gzip(tsv, {{}, "gdp.tsv"}));
  Set(provider, "Output File Type", QStringLiteral("3"));
  // Country sheets need the country as an entry of its own, so the slot is disabled while the
  // metadata are merged, which is the default. Merging is switched off before the slot is set.
  EXPECT_FALSE(SlotOf(provider, "Output Create Country Sheets")->Enabled());
  SlotOf(provider, "Metadata Merge")->SetVBoolean(false);
  EXPECT_TRUE(SlotOf(provider, "Output Create Country Sheets")->Enabled());
  SlotOf(provider, "Output Create Country Sheets")->SetVBoolean(true);
  Send(provider, msgCompileResource);
  const QString file = Library() + QStringLiteral("/2012-Q3=gdp.tsv.xlsx");
  TExcel2007 book;
  QString error;
  ASSERT_TRUE(book.LoadFromFile(file, &error))
      << Notices().join(QLatin1Char('\n')).toStdString() << error.toStdString();
  // The sheet with all series comes first, then the countries as they first appear. A number added
  // to a repeated name counts towards the 31 characters: "A Very Long Name Of A Count" has 27, and
  // " (2)" fills the rest.
  EXPECT_EQ(book.SheetNames(),
            (QStringList{QStringLiteral("Sheet1"), QStringLiteral("DE"), QStringLiteral("FR"),
                         QStringLiteral("A_B_C_"), QStringLiteral("Sheet1 (2)"),
                         QStringLiteral("A Very Long Name Of A Country G"),
                         QStringLiteral("A Very Long Name Of A Count (2)")}));
  const TWorksheet* all = book.Sheet(0);
  // The arguments are column and row. Four metadata entries take columns 0 to 3, so the oldest
  // period stands in column 4.
  EXPECT_EQ(all->AsText(3, 0), QStringLiteral("geo\\time"));
  EXPECT_EQ(all->AsText(4, 0), QStringLiteral("2012Q1"));
  double value = 0;
  EXPECT_TRUE(all->AsFloat(5, 1, value));
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(all->AsText(4, 1), QStringLiteral("NA"));
  // A country's sheet: the header down column 0, each series in the next column.
  const TWorksheet* germany = book.SheetByName(QStringLiteral("DE"));
  // The table is turned on its side here: the periods start in row 4, below the metadata. Column 2
  // is the NSA series, whose value for 2012Q2 in row 5 is 4.
  EXPECT_EQ(germany->AsText(0, 4), QStringLiteral("2012Q1"));
  EXPECT_EQ(germany->AsText(1, 1), QStringLiteral("SA"));
  EXPECT_EQ(germany->AsText(2, 1), QStringLiteral("NSA"));
  EXPECT_TRUE(germany->AsFloat(2, 5, value));
  EXPECT_EQ(value, 4);

  // One sheet with merged metadata, series down the columns.
  Set(provider, "Output File Type", QStringLiteral("2"));
  SlotOf(provider, "Metadata Merge")->SetVBoolean(true);
  SlotOf(provider, "Metadata Replace Merged Fields")->SetVBoolean(true);
  Set(provider, "Output Orientation", QStringLiteral("0"));
  Send(provider, msgCompileResource);
  TExcel2007 one;
  ASSERT_TRUE(one.LoadFromFile(Library() + QStringLiteral("/2012-Q3=gdp.tsv.xls"), &error))
      << error.toStdString();
  // A single sheet, although the slot for country sheets was switched on above.
  EXPECT_EQ(one.SheetCount(), 1);
  EXPECT_EQ(one.Sheet(0)->AsText(1, 0), QStringLiteral("EURSAGDPDE"));
  // The merged entry takes row 0 alone, so row 1 is 2012Q1, which is missing, and row 2 is 2012Q2
  // with 2.5.
  EXPECT_TRUE(one.Sheet(0)->AsFloat(1, 2, value));
  EXPECT_EQ(value, 2.5);
}

} // namespace
