// The ifo provider: series codes and period labels, the compile of archived survey workbooks with
// their code workbooks into one file, the quarterly supplement, damaged and hostile input, and the
// update of the "SeriesCode" table.
#include "ProviderFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Files.h"
#include "data/providers/ComponentSheets.h"
#include "data/providers/vqn_IfoProvider.h"

#include <QHash>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Prepares one provider and the folder of resource 7, where its files lie: the edition folder
// "1996-Q1", an archive of it beside that folder, the code workbooks under "Codes", and the
// compiled file. The helpers are public because the cases of the bad-input test call them through
// a pointer to this class, which C++ does not allow for protected members from a derived test.
class TIfoProviderTest : public TProviderFixture {
protected:
  void SetUp() override {
    TProviderFixture::SetUp();
    Ifo = MakeProvider<TIfoProvider>("5", 4);
    Set(Ifo, "Resource", QStringLiteral("7"));
    Set(Ifo, "Edition", QStringLiteral("1996-Q1"));
    // The server file gives the output its name, see Output(): "1996-Q1" + "=" + "ifo.csv".
    Set(Ifo, "Server File", QStringLiteral("ifo.csv"));
    Library = Resource(QStringLiteral("7"))->Folder();
    // The code workbooks are written straight into this folder, so it must exist before a test
    // calls WriteCodes.
    ASSERT_TRUE(MakeFolder(Library + QStringLiteral("/Codes")));
    Separator = SystemDecimalSeparator();
  }

public:
  // The cases below prepare their files through these.
  QString Edition() const { return Library + QStringLiteral("/1996-Q1"); }
  QString CodeFile(const char* AName) const {
    return Library + QStringLiteral("/Codes/") + QLatin1String(AName);
  }
  // The survey as the institute delivers it: no code row, no code-sheet header row; labels with
  // two rows between them that name no period.
  void WriteSurvey(const QString& AFile) const {
    // A number that stands in the sheet as text, written with the system's decimal separator. The
    // compile must read it as 13.5 on a system with a comma as well as on one with a point.
    const QString number = QStringLiteral("13") + Separator + QStringLiteral("5");
    // The last rows cover the odd cells: a comment row and a row with numbers but no label, both
    // to be dropped, so neither 7 may turn up anywhere; a blank text for 1995-Q2; and "n.a." for
    // 1995-Q3, which is no number.
    WriteWorkbook(AFile, {{QStringLiteral("Daten"),
                           {{T("ifo Konjunkturtest"), None, None},
                            {T("Label"), T("Climate"), T("Climate SA")},
                            {T("4 / 1994"), N(1.5), N(10)},
                            {T("1 / 1995"), N(2.5), N(11)},
                            {T("Comment"), T("x"), None},
                            {None, N(7), N(7)},
                            {T("2 / 1995"), T(" "), N(12)},
                            {T("3 / 1995"), T("n.a."), number}}}});
  }
  // The code texts stand in the same columns as the survey's series. The second text has no colon,
  // so its code comes from the column to its left: KLIMAGPU gives KLIMAGPS.
  void WriteCodes(const QString& AFile) const {
    WriteWorkbook(AFile, {{QStringLiteral("Codes"),
                           {{T("Kennung"), None, None},
                            {T("Period"), T("KLIMA:G+\u00A7x"), T("saisonbereinigt")}}}});
  }
  // A zip of the edition's workbooks as the institute sends it, beside the edition folder.
  void ArchiveSurvey() const {
    // The workbook is made outside the library, so only the zip gets there and the compile has to
    // unpack it. A failed assertion in this helper leaves only the helper, not the test that
    // called it.
    const QString staging = HomePath() + QStringLiteral("/staging");
    ASSERT_TRUE(MakeFolder(staging));
    WriteSurvey(staging + QStringLiteral("/survey.xls"));
    ASSERT_TRUE(ZipFolder(staging, Library + QStringLiteral("/1996-Q1_ifo.zip")));
  }
  QString Output() const { return Library + QStringLiteral("/1996-Q1=ifo.csv"); }
  // Reads a column from top to bottom, LastRow() included. AsText takes the column first, then the
  // row.
  QStringList Column(const TWorksheet* ASheet, int ACol) const {
    QStringList texts;
    for (int row = 0; row <= ASheet->LastRow(); ++row)
      texts << ASheet->AsText(ACol, row);
    return texts;
  }

  TIfoProvider* Ifo{nullptr};
  QString Library;
  // The system's decimal separator, read once in SetUp for the number that WriteSurvey writes as
  // text.
  QChar Separator;
};

TEST(IfoCodes, SeriesCodesFromCodeTextsAndPeriodsFromLabels) {
  const struct {
    const char* Text;
    const char* Left;
    const char* Code;
  } codes[] = {{"KLIMA:G+\u00A7x", "Code", "KLIMAGPU"},
               {"saisonbereinigt", "KLIMAGPU", "KLIMAGPS"},
               {"C100000:KLG-\u00A7y", "", "C100000KLGNU"},
               {"A:B=\u00A7", "", "ABEU"},
               {"A:B\u00A7", "", "ABU"},
               {"A:\u00A7", "", "AU"},
               {"A:BC", "", "ABCU"},
               {"no colon", "", ""},
               {"no colon", "X", "S"}};
  for (const auto& c : codes)
    EXPECT_EQ(TIfoProvider::DeriveSeriesCode(QString::fromUtf8(c.Text), QLatin1String(c.Left)),
              QLatin1String(c.Code))
        << c.Text;

  // A label is either "number / year", with or without blanks, or already a time code of the asked
  // frequency. The number must fit the frequency: 5 and 0 are no quarters, while 12 is a month.
  // The year 0000 and a monthly time code asked for as a quarter are refused too.
  const struct {
    const char* Label;
    int Frequency;
    const char* Code; // nil: no period
  } labels[] = {{"3 / 2012", FrequencyQuarter, "2012-Q3"},
                {"3/2012", FrequencyQuarter, "2012-Q3"},
                {"2012-Q3", FrequencyQuarter, "2012-Q3"},
                {"5 / 2012", FrequencyQuarter, nullptr},
                {"0 / 2012", FrequencyQuarter, nullptr},
                {"12 / 2012", FrequencyMonth, "2012-M12"},
                {"2 / 2012", FrequencyHalfYear, "2012-H2"},
                {"1 / 2012", FrequencyYear, "2012"},
                {"3 / 0000", FrequencyQuarter, nullptr},
                {"Comment", FrequencyQuarter, nullptr},
                {"", FrequencyQuarter, nullptr},
                {"2012-M03", FrequencyQuarter, nullptr}};
  for (const auto& c : labels) {
    SCOPED_TRACE(c.Label);
    const std::optional<int> period =
        TIfoProvider::LabelPeriod(QLatin1String(c.Label), c.Frequency);
    // Fatal on purpose: past this line a period exists exactly when a code is expected, so the
    // null code is never compared.
    ASSERT_EQ(period.has_value(), c.Code != nullptr);
    // The period number is checked only through its time code, so the test does not fix how
    // periods are counted.
    if (period)
      EXPECT_EQ(TIfoProvider::PeriodTimeCode(*period, c.Frequency), QLatin1String(c.Code));
  }
}

TEST_F(TIfoProviderTest, ArchivedSurveyCompilesIntoOneFileAlignedToTheStartYear) {
  ArchiveSurvey();
  // A code workbook belongs to the data workbook of the same name, here survey.xls to survey.xls.
  WriteCodes(CodeFile("survey.xls"));
  // Row 4 of the supplement is the first period; its empty cells change nothing.
  WriteWorkbook(CodeFile("qelextra.xls"), {{QStringLiteral("extra"),
                                            {{T("Code"), T("KLIMAGPU"), T("OTHER")},
                                             {},
                                             {},
                                             {},
                                             {N(50), N(50), N(1)},
                                             {None, None, N(1)},
                                             {None, N(99), N(1)}}}});
  // The header runs from the start year to the edition, but a row ends with the survey's last
  // period, 1995-Q3, and every entry is followed by a comma. From 1995 on that makes three
  // entries: 11, 12 and 13.5 for KLIMAGPS. From 1994 on it makes seven: three empty ones for
  // 1994-Q1 to Q3, then 1994-Q4 to 1995-Q3. "n.a." becomes an empty entry.
  const struct {
    int StartYear;
    const char* Golden;
  } cases[] = {
      // The survey starts a quarter before "Start Year": that period is left out.
      {1995, "Code,Title,1995-Q1,1995-Q2,1995-Q3,1995-Q4,1996-Q1,\r\n"
             "KLIMAGPU,Climate,2.5,,,\r\n"
             "KLIMAGPS,\"Climate SA\",11,12,13.5,\r\n"},
      // Three quarters later: empty entries in front.
      {1994,
       "Code,Title,1994-Q1,1994-Q2,1994-Q3,1994-Q4,1995-Q1,1995-Q2,1995-Q3,1995-Q4,1996-Q1,\r\n"
       "KLIMAGPU,Climate,,,,1.5,2.5,,,\r\n"
       "KLIMAGPS,\"Climate SA\",,,,10,11,12,13.5,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.StartYear);
    // Notices of the pass before would otherwise count in the check for failures.
    InfoCenter().ClearInfos(nullptr, -1);
    // The workbook is unpacked afresh each time; the second compile finds it restructured.
    SlotOf(Ifo, "Start Year")->SetVInteger(c.StartYear);
    Send(Ifo, msgCompileResource);
    EXPECT_EQ(ReadBytes(Output()), QByteArray(c.Golden)) << Notices().join('\n').toStdString();
    EXPECT_FALSE(HasNotice(itFailed)) << Notices().join('\n').toStdString();
    EXPECT_EQ(Ifo->CompiledFile(), Output());
  }
  ASSERT_TRUE(QFileInfo::exists(Edition() + QStringLiteral("/survey.xls")));

  // The data workbook is written back: codes and code texts in place, labels as time codes, the
  // rows without a period gone, and the supplement where no number stood.
  TWorkbook written;
  // Reads the workbook from disk again, so what was really saved is checked, not what the provider
  // holds in memory.
  ASSERT_TRUE(written.LoadFromFile(Edition() + QStringLiteral("/survey.xls")));
  const TWorksheet* sheet = written.Sheet(0);
  // Four heading rows come first: the derived codes, the survey's own two rows and the row of code
  // texts. Then follow the four periods; "Comment" and the row without a label are gone.
  EXPECT_EQ(Column(sheet, 0), QStringList({"Code", "ifo Konjunkturtest", "Label", "Period",
                                           "1994-Q4", "1995-Q1", "1995-Q2", "1995-Q3"}));
  // The supplement's rows from row 4 on are matched to the periods from 1994-Q4 on. Its 50 does
  // not replace the 1.5 there, its empty cell leaves 2.5 alone, and its 99 fills the blank of
  // 1995-Q2. It has no row for 1995-Q3, so "n.a." stays. The 99 is expected here in the workbook;
  // the compiled rows above leave that entry empty.
  EXPECT_EQ(Column(sheet, 1), QStringList({"KLIMAGPU", "", "Climate", "KLIMA:G+\u00A7x", "1.5",
                                           "2.5", "99", "n.a."}));
  EXPECT_EQ(sheet->AsText(2, 0), QStringLiteral("KLIMAGPS"));
  EXPECT_EQ(sheet->AsText(2, 3), QStringLiteral("saisonbereinigt"));
}

TEST_F(TIfoProviderTest, BadInputFailsClearlyAndTouchesNothingOutside) {
  WriteCodes(CodeFile("survey.xls"));
  // One of two places watched for files that leave the edition folder; the other is the library
  // folder, where "../escape.xls" would land.
  const QString outside = HomePath() + QStringLiteral("/escape.xls");
  // Each case prepares its files through the fixture and names the notice it must cause. Written
  // tells whether the compiled file may change.
  const struct {
    const char* Case;
    std::function<void(TIfoProviderTest*)> Prepare;
    const char* Failure;
    bool Written; // what could be compiled is saved; a refused edition, or one of which no
                  // component could be read, leaves the file alone
  } cases[] = {
      {"a damaged archive",
       [](TIfoProviderTest* ATest) {
         WriteText(ATest->Library + QStringLiteral("/1996-Q1.zip"), "PK\x03\x04 not a zip at all");
       },
       "Unable to extract to ", false},
      {"an entry leaving the edition folder",
       [](TIfoProviderTest* ATest) {
         // The first entry is harmless, yet it must not be unpacked either: one entry that leaves
         // the folder refuses the whole archive.
         ASSERT_TRUE(MakeNamedZip(ATest->Library + QStringLiteral("/1996-Q1.zip"),
                                  {QStringLiteral("survey.xls"), QStringLiteral("../../escape.xls"),
                                   QStringLiteral("../escape.xls")}));
       },
       "Unable to extract to ", false},
      {"a damaged data workbook",
       [](TIfoProviderTest* ATest) {
         ASSERT_TRUE(MakeFolder(ATest->Edition()));
         WriteText(ATest->Edition() + QStringLiteral("/survey.xls"), "not a workbook");
       },
       "Unable to read data file.", false},
      {"a damaged code workbook",
       [](TIfoProviderTest* ATest) {
         ATest->WriteSurvey(ATest->Edition() + QStringLiteral("/survey.xls"));
         // Replaces the good code workbook written at the start of the test. The loop does not
         // restore it, so a later case that needs it has to write it again.
         WriteText(ATest->CodeFile("survey.xls"), "\xD0\xCF\x11\xE0 damaged");
       },
       "Unable to read code file.", false},
      {"a workbook without its code workbook",
       [](TIfoProviderTest* ATest) {
         // other.xls has no namesake under "Codes". The workbook itself is readable, so the
         // failure comes from the pairing alone.
         ATest->WriteSurvey(ATest->Edition() + QStringLiteral("/other.xls"));
       },
       "Code file not found.", false},
      {"a workbook without its code workbook beside one with it",
       [](TIfoProviderTest* ATest) {
         ATest->WriteSurvey(ATest->Edition() + QStringLiteral("/other.xls"));
         ATest->WriteSurvey(ATest->Edition() + QStringLiteral("/survey.xls"));
         // Needed again, since the case with the damaged code workbook left its bytes in this
         // file.
         ATest->WriteCodes(ATest->CodeFile("survey.xls"));
       },
       "Code file not found.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Clears the edition folder and the archive of the case before; the "Codes" folder is left as
    // it is.
    QDir(Edition()).removeRecursively();
    QFile::remove(Library + QStringLiteral("/1996-Q1.zip"));
    // The library's file of the edition from an earlier compile.
    WriteText(Output(), "Code,Title,earlier\r\n");
    // The folder exists before each case, even for the archives, so its list of files can be
    // compared before and after the compile.
    ASSERT_TRUE(MakeFolder(Edition()));
    c.Prepare(this);
    // Taken after Prepare, so names and bytes are those the compile finds.
    const QStringList before = QDir(Edition()).entryList(QDir::Files);
    QHash<QString, QByteArray> bytes;
    for (const QString& name : before)
      bytes.insert(name, ReadBytes(Edition() + QLatin1Char('/') + name));
    InfoCenter().ClearInfos(nullptr, -1);

    Send(Ifo, msgCompileResource);
    EXPECT_TRUE(Notices().join('\n').contains(QLatin1String(c.Failure)))
        << Notices().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(Library + QStringLiteral("/escape.xls")));
    // Nothing was unpacked from a refused archive, and no workbook was written back.
    EXPECT_EQ(QDir(Edition()).entryList(QDir::Files), before);
    // This holds for the last case too: survey.xls is compiled into the output, but with another
    // workbook failing beside it, it is not written back.
    for (const QString& name : before)
      EXPECT_EQ(ReadBytes(Edition() + QLatin1Char('/') + name), bytes.value(name))
          << name.toStdString();
    if (c.Written) {
      // No start year is set in this test, and the file then begins with 1991-Q1. Only the
      // beginning is compared, which is enough to tell the new file from the earlier one.
      EXPECT_TRUE(ReadBytes(Output()).startsWith("Code,Title,1991-Q1,"));
    } else {
      EXPECT_EQ(ReadBytes(Output()), QByteArray("Code,Title,earlier\r\n"));
      EXPECT_FALSE(HasNotice(itDone)) << Notices().join('\n').toStdString();
      // The provider must not name a compiled file when nothing was compiled, though an earlier
      // file does lie at that path.
      EXPECT_TRUE(Ifo->CompiledFile().isEmpty());
    }
  }
}

// An empty edition folder is told apart from a damaged one: the user gets a single dialog that
// names the edition, and the earlier file stays.
TEST_F(TIfoProviderTest, AnEditionWithoutComponentsWritesNothing) {
  ASSERT_TRUE(MakeFolder(Edition()));
  WriteText(Output(), "Code,Title,earlier\r\n");
  Send(Ifo, msgCompileResource);
  // Fatal, since the next check reads the last dialog shown.
  ASSERT_EQ(Dialog.Shown.size(), 1);
  EXPECT_EQ(Dialog.Last().Text,
            QStringList{QStringLiteral("No ifo components found for edition 1996-Q1")});
  EXPECT_EQ(ReadBytes(Output()), QByteArray("Code,Title,earlier\r\n"));
  EXPECT_FALSE(HasNotice(itDone)) << Notices().join('\n').toStdString();
  EXPECT_TRUE(Ifo->CompiledFile().isEmpty());
}

TEST_F(TIfoProviderTest, AnOutputWithoutFileTypeIsDelimitedText) {
  // A new provider of the library: no server file, no file type chosen.
  TIfoProvider* fresh = MakeProvider<TIfoProvider>("6", 4);
  Set(fresh, "Resource", QStringLiteral("7"));
  Set(fresh, "Edition", QStringLiteral("1996-Q1"));
  // The base comes without an extension; ".csv" is what a provider with no file type chosen adds
  // by itself.
  Set(fresh, "Output Filename Base", QStringLiteral("survey"));
  // Checked before the compile: the path follows from the slots alone, and the compile must then
  // write to just that path.
  EXPECT_EQ(fresh->OutputFile(), Library + QStringLiteral("/1996-Q1=survey.csv"));
  ArchiveSurvey();
  WriteCodes(CodeFile("survey.xls"));
  // Sent to the new provider, not to the fixture's. Both serve resource 7, so the archive and the
  // code workbook in its folder are found by this one too.
  Send(fresh, msgCompileResource);
  EXPECT_EQ(fresh->CompiledFile(), Library + QStringLiteral("/1996-Q1=survey.csv"));
  EXPECT_TRUE(ReadBytes(fresh->CompiledFile()).startsWith("Code,Title,1991-Q1,"));
}

TEST_F(TIfoProviderTest, UpdateSeriesCodesWritesOnlyRecordsTheUserMayWrite) {
  // Makes a small code table and enters it under its name, where the update looks up the parts of
  // a series code.
  const auto table = [this](const char* AName, qint32 AID,
                            std::initializer_list<const char*> AFields,
                            std::initializer_list<std::initializer_list<const char*>> ARows) {
    TMemoryStore* store = MakeStore(QLatin1String(AName), AID, TMemoryStore::TKind::Local, AFields);
    for (const auto& row : ARows)
      store->AddRecord(row);
    Stores.LocalStores.insert(QLatin1String(AName), store);
  };
  table("Industry", 41, {"ID", "DefCode", "Name_EN"}, {{"31", "C100000", "Manufacturing"}});
  // Together with the industry and the tag this covers one full code: "C100000" + "KL" + "G",
  // followed by the letter for the adjustment.
  table("Activity", 35, {"ID", "DefCode", "Name_EN", "ActivityClassificationID"},
        {{"61", "KL", "Business Climate", "5"}});
  table("SeriesTag", 72, {"ID", "DefCode", "Name_EN"}, {{"3", "G", "Balance"}});
  // The two permission fields decide which records the update may change. Both records below can
  // be read by user 5, but only the first can be written by that user.
  TMemoryStore* codes = MakeUserStore(QStringLiteral("SeriesCode"), 67,
                                      {"ID", "DefCode", "Name_EN", "ActivityID", "Industry1ID",
                                       "CSATypeID", "SeriesTypeID", "FrequencyID", "DisplayTypeID",
                                       "SourceID", "SeriesTagID", "PermRead", "PermWrite"});
  codes->AddRecord({"5-1", "C100000KLGS", "old", "", "", "", "", "", "", "", "", ",U5,", ",U5,"});
  codes->AddRecord(
      {"2-1", "C100000KLGX", "theirs", "", "", "", "", "", "", "", "", ",U5,", ",U2,"});
  // The update reads the codes from the compiled file, so no compile is needed here. The first two
  // lines are good, one for an existing record and one for a new one. Each of the others fails in
  // one way: too short, unknown industry C999999, unknown activity ZZ, unknown tag Q, and a record
  // of another user.
  WriteText(Output(), "Code,Title,1991-Q1,\r\n"
                      "C100000KLGS,a,1,\r\n"
                      "C100000KLGU,b,2,\r\n"
                      "KLIMAGPU,short,3,\r\n"
                      "C999999KLGU,c,4,\r\n"
                      "C100000ZZGU,d,5,\r\n"
                      "C100000KLQU,e,6,\r\n"
                      "C100000KLGX,f,7,\r\n");

  Send(Ifo, msgUpdateSeriesCodes);
  const TRecordList* records = codes->Records();
  // Two records were there and one is made. The refused codes add none, and they do not stop the
  // lines after them.
  ASSERT_EQ(records->Count(), 3) << Notices().join('\n').toStdString();
  const TRecord* changed = records->GetByDefCode(QStringLiteral("C100000KLGS"));
  const TRecord* made = records->GetByDefCode(QStringLiteral("C100000KLGU"));
  ASSERT_NE(made, nullptr);
  // The changed and the new record must end up alike: the empty fields of the old one are filled,
  // and its name "old" gives way to the activity's name followed by the industry's.
  for (const TRecord* record : {changed, made}) {
    SCOPED_TRACE(record->DefCode().toStdString());
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("ActivityID")), QStringLiteral("61"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("Industry1ID")), QStringLiteral("31"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("SeriesTagID")), QStringLiteral("3"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("SeriesTypeID")), QStringLiteral("2"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("SourceID")), QStringLiteral("2"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("FrequencyID")), QStringLiteral("2"));
    EXPECT_EQ(record->StrValuesByName(QStringLiteral("DisplayTypeID")), QStringLiteral("0"));
    EXPECT_EQ(record->Name(), QStringLiteral("Business Climate, Manufacturing"));
  }
  // The last letter of the code decides this field: S gives "1", U gives "0".
  EXPECT_EQ(changed->StrValuesByName(QStringLiteral("CSATypeID")), QStringLiteral("1"));
  EXPECT_EQ(made->StrValuesByName(QStringLiteral("CSATypeID")), QStringLiteral("0"));
  // Another user's record stays as it was.
  const TRecord* theirs = records->GetByDefCode(QStringLiteral("C100000KLGX"));
  EXPECT_EQ(theirs->Name(), QStringLiteral("theirs"));
  EXPECT_EQ(theirs->StrValuesByName(QStringLiteral("ActivityID")), QString());
  // Keeps only the messages about changed and created records, each joined with its text, the
  // record's ID. Other messages the table received do not matter here.
  QStringList received;
  for (qsizetype i = 0; i < codes->Received.size(); ++i)
    if (codes->Received.at(i) == QString::number(msgRecordChanged) ||
        codes->Received.at(i) == QString::number(msgRecordCreated))
      received << codes->Received.at(i) + QLatin1Char('|') + codes->ReceivedTexts.at(i);
  // One message for each record written, in the order of the file's lines. The record that could
  // not be written must not be announced either.
  EXPECT_EQ(received, QStringList({QStringLiteral("%1|5-1").arg(msgRecordChanged),
                                   QStringLiteral("%1|%2").arg(msgRecordCreated).arg(made->ID())}));
  const QString notices = Notices().join('\n');
  // Each refused code is reported by itself with its own reason, so the user can tell which table
  // lacks an entry.
  for (const char* text :
       {"KLIMAGPU: Series code too short", "C999999KLGU: Industry code not found",
        "C100000ZZGU: Activity code not found", "C100000KLQU: SeriesTag code not found",
        "C100000KLGX: No permission"})
    EXPECT_TRUE(notices.contains(QLatin1String(text))) << text << "\n" << notices.toStdString();
}

} // namespace
