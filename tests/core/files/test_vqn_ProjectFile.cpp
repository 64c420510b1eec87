/*
 * Checks how a project file is loaded, changed and saved, and how series take their values from it
 * and put them back. Loading splits the bytes into settings lines, kept in a registry list, and
 * series lines, whose first entry is a header with the series' key; saving writes the settings
 * lines first and encodes everything in Windows-1252. Reading into a package links a series to its
 * line, and writing goes back through that link or finds the line by its header. Begin date, time
 * axis and span together decide which entry belongs to which time index. The tests mostly compare
 * exact text or bytes, so a change in number format, quoting or line ends shows up here.
 */
#include "FakeTimeData.h"

#include "core/files/vqn_ProjectFile.h"
#include "core/system/all_Encoding.h"

#include <QDir>
#include <QFile>

#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <functional>
#include <limits>

namespace {

// Uses EXPECT because the ASSERT macros cannot stand in a function that returns a value. After a
// failed save the test goes on with whatever bytes hold, and the comparison that follows fails
// too.
QByteArray Saved(const TProjectFile& AFile) {
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(AFile.SaveToBytes(bytes, &error)) << error.toStdString();
  return bytes;
}

// The tests compare this file byte for byte after saving, so an editor that changes its encoding
// or line ends breaks them.
const QString Fixture = QStringLiteral("plx_settings_and_series_windows1252.plx");

// The axis begins in 1999, a year before the files' begin date, so entries and time indices
// differ by a gap of 4 quarters or 1 year.
class ProjectFileTest : public TTimeDataTest {
protected:
  void SetUp() override {
    TTimeDataTest::SetUp();
    FAxis->SetTotalSpan(D(1999, 1, 1), D(2010, 12, 31));
    // Entry 0 is the header, so entry 1 is the first quarter of 2000, which is time index 4. In
    // general quarterly entry e sits at index e + 3 and yearly entry e at index e; most expected
    // positions below follow from this.
    FFile.SetBegDate(D(2000, 1, 1));
  }
  QString File(const QString& AName) const { return HomePath() + QLatin1Char('/') + AName; }
  TSeries* Add(const char* AItemID, int ACSAType, int ASeriesType, int ADisplayType,
               int AFrequency) {
    // The series constructor takes two flags in place of the one adjustment type: seasonal sets
    // the first, calendar the second, full both and unadjusted neither.
    const int sa = ACSAType == CSATypeSeasonal || ACSAType == CSATypeFull ? 1 : 0;
    const int ca = ACSAType == CSATypeCalendar || ACSAType == CSATypeFull ? 1 : 0;
    return FPackage->AddSeries(new TSeries(FPackage, QString::fromLatin1(AItemID), QString(),
                                           ASeriesType, ADisplayType, AFrequency,
                                           FPackage->BaseYear(), 0, sa, ca));
  }
  // Compares consecutive cells from time index AFirst on. Many callers begin one cell early or end
  // late, to show that the neighbours of the range were left alone.
  static void Expect(TSeries* ASeries, int AFirst, std::initializer_list<double> AValues) {
    int t = AFirst;
    for (double value : AValues) {
      EXPECT_TRUE(CellIs(ASeries->Cells(t), value)) << "position " << t;
      ++t;
    }
  }
  static QStringList Entries(const TProjectLine* ALine) {
    // A missing line becomes a marker list, so the comparison fails with readable output instead
    // of reading through a null pointer.
    return ALine ? ALine->ToStringList() : QStringList{QStringLiteral("<nil>")};
  }

  // Must stay declared before FFile, which is built with its address and, as the later member, is
  // destroyed first.
  TSafeStringList FRegistry;
  TProjectFile FFile{&FRegistry};
};

TEST_F(ProjectFileTest, FixtureRoundTripsByteForByte) {
  const QByteArray original = ReadBytes(FixturePath(Fixture));
  ASSERT_FALSE(original.isEmpty());
  // Old content in both lists: the counts of 7 and 8 below hold only if loading replaces what was
  // there and does not append.
  FRegistry.Add(QStringLiteral("<sn>Old</sn><si>0</si><sv>gone</sv>"));
  FFile.AddProjectLine()->SetTextLine(QStringLiteral("\"1;;0;1;0;2\";5;"));

  ASSERT_TRUE(FFile.LoadFromFile(FixturePath(Fixture), true, true));
  EXPECT_TRUE(FFile.Problems().isEmpty()) << FFile.Problems().join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(FRegistry.Count(), 7);
  EXPECT_EQ(FRegistry.Strings(1),
            QStringLiteral("<sn>Comment</sn><si>0</si><sv>Werte in Mrd. €; Stand März 2024</sv>"));
  ASSERT_EQ(FFile.Count(), 8);
  const TProjectLine* first = FFile.ProjectLines(0);
  EXPECT_EQ(Entries(first),
            (QStringList{QStringLiteral("12-345;;0;1;0;2"), QStringLiteral("1234,5"),
                         QStringLiteral("1240"), QString(), QStringLiteral("1251,75"),
                         QStringLiteral("1,5E-6"), QStringLiteral("-12,25")}));
  EXPECT_EQ(first->FileLine(), 8);
  EXPECT_EQ(FFile.ProjectLines(5)->RefItemID(), QStringLiteral("12-345"));
  EXPECT_EQ(FFile.ProjectLines(6)->Count(), 0); // the empty text line

  EXPECT_EQ(Saved(FFile), original);
  const QString copy = File(QStringLiteral("copy.plx"));
  ASSERT_TRUE(FFile.SaveToFile(copy, true));
  EXPECT_EQ(ReadBytes(copy), original);
  EXPECT_TRUE(FFile.LastError().isEmpty());

  // Settings lines found after series lines are written first.
  FFile.LoadFromBytes("\"7;;0;1;0;2\";1;\r\n<sn>A</sn><si>0</si><sv>1</sv>\r\n");
  EXPECT_EQ(Saved(FFile), QByteArray("<sn>A</sn><si>0</si><sv>1</sv>\r\n\"7;;0;1;0;2\";1;\r\n"));
}

TEST_F(ProjectFileTest, ReadAndWrittenAsWindows1252Only) {
  // High bytes that happen to form UTF-8 ("\xC3\xA4" is "ä" in UTF-8) are two characters of
  // Windows-1252 and come back unchanged.
  const QByteArray bytes(
      "<sn>Comment</sn><si>0</si><sv>M\xC3\xA4rz \x80</sv>\r\n\"7;;0;1;0;2\";1;\r\n");
  FFile.LoadFromBytes(bytes);
  ASSERT_EQ(FRegistry.Count(), 1);
  EXPECT_EQ(FRegistry.Strings(0),
            QStringLiteral("<sn>Comment</sn><si>0</si><sv>M\u00C3\u00A4rz \u20AC</sv>"));
  EXPECT_EQ(Saved(FFile), bytes);

  // A character Windows-1252 lacks is refused, not replaced, and the file on disk stays.
  const QString file = File(QStringLiteral("kept.plx"));
  WriteBytes(file, bytes);
  FRegistry.Add(QStringLiteral("<sn>Author</sn><si>0</si><sv>\u0141ukasz</sv>"));
  QByteArray refused;
  QString error;
  EXPECT_FALSE(FFile.SaveToBytes(refused, &error));
  EXPECT_TRUE(refused.isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("U+0141"))) << error.toStdString();
  // The refusal has to come before the existing file is touched, so its bytes are compared
  // afterwards.
  EXPECT_FALSE(FFile.SaveToFile(file, true));
  EXPECT_TRUE(FFile.LastError().contains(QStringLiteral("U+0141")));
  EXPECT_EQ(ReadBytes(file), bytes);

  // The same in a series line, named by its line in the file.
  FRegistry.Delete(1);
  FFile.ProjectLines(0)->SetEntry(1, QStringLiteral("\u0141"));
  EXPECT_FALSE(FFile.SaveToBytes(refused, &error));
  EXPECT_TRUE(refused.isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("line 2 holds"))) << error.toStdString();
}

TEST_F(ProjectFileTest, SavedBytesAreTheLinesTextsInWindows1252) {
  // Quoted headers and entries, blanks, characters above ASCII and lines of every length: the
  // bytes written line by line are those of the whole text encoded at once.
  FRegistry.Add(QStringLiteral("<sn>Label</sn><si>0</si><sv>M\u00E4rz \u20AC</sv>"));
  FRegistry.Add(QStringLiteral("<sn>Empty</sn><si>0</si><sv></sv>"));
  // The last line is far longer than the others: a header of 13 characters with its delimiter and
  // 500 entries of 6 make 3013. The empty line in between must come out as a bare line end.
  const QStringList lines = {
      QStringLiteral("\"7;;0;1;0;2\";1234,5;;1,5E-6;\"a b\";\u00FC\u0153;"), QString(),
      QStringLiteral("\"8;;0;2;0;0\";") + QStringLiteral("12,25;").repeated(500)};
  for (const QString& text : lines)
    FFile.AddProjectLine()->SetTextLine(text);
  QString whole;
  for (qsizetype i = 0; i < FRegistry.Count(); ++i)
    whole += FRegistry.Strings(i) + QStringLiteral("\r\n");
  for (qsizetype i = 0; i < FFile.Count(); ++i)
    whole += FFile.ProjectLines(i)->TextLine() + QStringLiteral("\r\n");
  QByteArray plain;
  ASSERT_TRUE(TryEncodeWindows1252(whole, plain));
  EXPECT_EQ(Saved(FFile), plain);
  // Both sides of the comparison above rest on the same encoding, so two characters are also
  // checked against fixed bytes: E4 for the umlaut and 80 for the euro sign.
  EXPECT_TRUE(plain.contains("M\xE4rz \x80"));
}

TEST_F(ProjectFileTest, SaveCutShortKeepsTheOldFileAndSaysWhy) {
  const QString file = File(QStringLiteral("full.plx"));
  for (const TShortWriteCase& c : ShortWriteCases()) {
    SCOPED_TRACE(testing::Message() << c.Size << " bytes, limit " << c.Limit);
    const QByteArray old("<sn>Old</sn><si>0</si><sv>1</sv>\r\n");
    WriteBytes(file, old);
    FRegistry.Clear();
    FRegistry.Add(QStringLiteral("<sn>Comment</sn><si>0</si><sv>") +
                  QString(c.Size, QLatin1Char('x')) + QStringLiteral("</sv>"));
    bool saved = true;
    {
      // The limit lasts as long as this object. The block ends it before the checks and before the
      // next pass writes its old file, which is why saved is declared outside.
      const TFileSizeLimit limit(c.Limit);
      saved = FFile.SaveToFile(file, true);
    }
    EXPECT_FALSE(saved);
    // The system's reason for the failed write must reach the caller, not just the fact that it
    // failed.
    EXPECT_TRUE(FFile.LastError().endsWith(QStringLiteral(": File too large")))
        << FFile.LastError().toStdString();
    EXPECT_EQ(ReadBytes(file), old);
    // The pattern and the Hidden flag also catch a temporary file left beside the target under a
    // longer name.
    EXPECT_EQ(QDir(HomePath()).entryList({QStringLiteral("full.plx*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("full.plx")});
  }
}

TEST_F(ProjectFileTest, SeriesReadFromTheFixtureAndWrittenBackLeaveItUnchanged) {
  TSeries* nom =
      Add("12-345", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  TSeries* volIdx =
      Add("12-345", CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeIndex, FrequencyQuarter);
  TSeries* nomSA =
      Add("12-345", CSATypeSeasonal, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  TSeries* nomYear =
      Add("12-345", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  TSeries* factor =
      Add("12-345", CSATypeSeasonal, SeriesTypeVolume, DisplayTypeAdjFactor, FrequencyQuarter);
  FPackage->Build();
  // The 7 marks cells the reading did not touch. Without it a cell skipped and a cell read as
  // missing would look alike.
  for (TSeries* series : {nom, volIdx, nomSA, nomYear, factor})
    series->PasteConstantValue(7);
  ASSERT_TRUE(FFile.LoadFromFile(FixturePath(Fixture), true, true));

  // All of 2000 and the first half of 2001: quarters 4 to 9, but only year 1 (2001 is not whole).
  TTimeSpan span(nullptr, 9, FAxis.get());
  span.SetSpan(D(2000, 1, 1), D(2001, 6, 30));
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("12-345"), &FFile, &span));
  // Entries 1 to 6 land on indices 4 to 9, and the 7 on either side shows where the span ends. The
  // empty third entry makes index 6 missing and does not leave the 7 standing.
  Expect(nom, 3, {7, 1234.5, 1240, NA, 1251.75, 1.5e-6, -12.25, 7});
  Expect(volIdx, 4, {0.9812345678, 0.99, 1, 1.01, 1.0234, 1.04});
  Expect(nomSA, 9, {1.234567891e12});
  // Entries behind the span are not read.
  Expect(nomYear, 0, {7, 4976.25, 7});
  Expect(factor, 8, {0.98, 1.02, 7, 7});
  // Reading also links a series to the line it came from; the write below relies on this link.
  EXPECT_EQ(nom->ProjectLine(), FFile.ProjectLines(0));
  EXPECT_EQ(factor->ProjectLine(), FFile.ProjectLines(4));

  WriteToProjectFile(FPackage, &FFile, &span);
  // Writing unchanged values must reproduce their texts exactly, for instance 0.0000015 as 1,5E-6,
  // or a project would change by being opened and saved.
  EXPECT_EQ(Saved(FFile), ReadBytes(FixturePath(Fixture)));

  // A changed value changes its entry only; a value that is no number is written as missing.
  nom->Cells(6).SetValue(1245.5);
  // Index 7 is entry 4. Infinity leaves that entry blank, while index 6 before it fills entry 3,
  // which was blank.
  nom->Cells(7).SetValue(std::numeric_limits<double>::infinity());
  nomYear->Cells(1).SetValue(0.0000015);
  WriteToProjectFile(FPackage, &FFile, &span);
  EXPECT_EQ(FFile.ProjectLines(0)->TextLine(),
            QStringLiteral("\"12-345;;0;1;0;2\";1234,5;1240;1245,5;;1,5E-6;-12,25;"));
  // The 5012 belongs to 2001, which the span does not cover as a whole year, so the entry stays as
  // it was.
  EXPECT_EQ(FFile.ProjectLines(3)->TextLine(), QStringLiteral("\"12-345;;0;1;0;0\";1,5E-6;5012;"));
  EXPECT_EQ(FFile.Count(), 8);
}

TEST_F(ProjectFileTest, OneSettingsLineAndOneQuarterlyLine) {
  FFile.LoadFromBytes("<sn>Name</sn><si>0</si><sv>P</sv>\r\n\"7;;0;1;0;2\";100;101,5;;\r\n");
  ASSERT_EQ(FRegistry.Count(), 1);
  ASSERT_EQ(FFile.Count(), 1);
  const TProjectLine* line = FFile.ProjectLines(0);
  EXPECT_EQ(line->ItemID(), QStringLiteral("7"));
  EXPECT_TRUE(FFile.Problems().isEmpty());
  TSeries* nom = Add("7", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  FPackage->Build();
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
  // Indices 4 and 5 get the two values and index 6 the blank entry. Index 3 lies before the begin
  // date and index 7 behind the last entry; both are missing.
  Expect(nom, 3, {NA, 100, 101.5, NA, NA});
}

TEST_F(ProjectFileTest, HeaderSplitsIntoTheKey) {
  // The parts are item, reference item, adjustment, series type, display type and frequency. In
  // the row with a blank in the item, 12 and 345 fill the first two parts, the empty part after
  // them is no number, and so the four codes stay -1.
  const struct {
    const char* Header;
    const char* ItemID;
    const char* RefItemID;
    int CSAType, SeriesType, DisplayType, Frequency;
    bool Known;
  } cases[] = {
      {"12-345;;0;1;0;2", "12-345", "", 0, 1, 0, 2, true},
      {"12-346;12-345;3;2;9;3", "12-346", "12-345", 3, 2, 9, 3, true},
      {"7;;0;1;0;2;9;x", "7", "", 0, 1, 0, 2, true}, // extra parts ignored
      {"7;;0;1", "7", "", 0, 1, -1, -1, false},      // missing codes stay -1
      {"7;;0;x;0;2", "7", "", 0, -1, -1, -1, false}, // the first non-number ends the reading
      {"12 345;;0;1;0;2", "12", "345", -1, -1, -1, -1, false}, // blanks separate parts too
      {"7;;0;1;2;2", "7", "", 0, 1, 2, 2, false},              // rates are not stored
      {";;0;1;0;2", "", "", 0, 1, 0, 2, false},
      {"", "", "", -1, -1, -1, -1, false},
  };
  TProjectLine* line = FFile.AddProjectLine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Header);
    // Read over a line that had a full key before.
    line->SetTextLine(QStringLiteral("\"1;2;3;3;1;3\";"));
    // A plain CSV line puts the header into the text with the quotes it needs, so the rows above
    // can be written without them.
    TCSVLine plain(&FFile);
    plain.Add(QString::fromLatin1(c.Header));
    plain.Add(QStringLiteral("1"));
    line->SetTextLine(plain.TextLine());
    EXPECT_EQ(line->ItemID(), QString::fromLatin1(c.ItemID));
    EXPECT_EQ(line->RefItemID(), QString::fromLatin1(c.RefItemID));
    EXPECT_EQ(line->CSAType(), c.CSAType);
    EXPECT_EQ(line->SeriesType(), c.SeriesType);
    EXPECT_EQ(line->DisplayType(), c.DisplayType);
    EXPECT_EQ(line->Frequency(), c.Frequency);
    // A key is known when the item is there and all four codes hold values the file format stores.
    // Being a number is not enough, as display type 2 shows.
    EXPECT_EQ(line->HasKnownKey(), c.Known);
  }
}

TEST_F(ProjectFileTest, WritingPadsBeforeTheSpanAndKeepsEntriesOutsideIt) {
  TSeries* nom = Add("7", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  FPackage->Build();
  nom->Cells(5).SetValue(1234.5);
  nom->Cells(6).SetValue(0.0000015);
  nom->Cells(9).SetValue(2);
  // The file now begins with the axis, so quarterly index i is entry i + 1. The span covers
  // indices 5 to 7, that is entries 6 to 8.
  FFile.SetBegDate(D(1999, 1, 1));
  TTimeSpan span(nullptr, 9, FAxis.get());
  span.SetSpan(D(2000, 4, 1), D(2000, 12, 31));
  ASSERT_TRUE(WriteToProjectFile(nom, &FFile, &span));
  ASSERT_EQ(FFile.Count(), 1);
  TProjectLine* line = FFile.ProjectLines(0);
  // Entries 1 to 5 are filled with blanks to reach entry 6, and entry 8 is blank because its cell
  // has no value. The 2 at index 9 lies behind the span and is not written.
  EXPECT_EQ(line->TextLine(), QStringLiteral("\"7;;0;1;0;2\";;;;;;1234,5;1,5E-6;;"));
  EXPECT_EQ(line->Frequency(), FrequencyQuarter);
  EXPECT_EQ(nom->ProjectLine(), line);

  // Another span writes into the same line; what lies outside it stays.
  line->SetEntry(2, QStringLiteral("99"));
  span.SetSpan(D(2001, 4, 1), D(2001, 6, 30));
  ASSERT_TRUE(WriteToProjectFile(nom, &FFile, &span));
  EXPECT_EQ(FFile.Count(), 1);
  // Index 9 is entry 10, so entry 9 is added as a blank. The 99, set by hand and matching no cell,
  // survives because the span does not touch entry 2.
  EXPECT_EQ(line->TextLine(), QStringLiteral("\"7;;0;1;0;2\";;99;;;;1234,5;1,5E-6;;;2;"));

  // A line found by its header is taken over, a line of another series is not.
  FFile.Clear();
  nom->SetProjectLine(nullptr);
  FFile.AddProjectLine()->SetTextLine(QStringLiteral("\"7;;0;2;0;2\";1;"));
  FFile.AddProjectLine()->SetTextLine(QStringLiteral("\"7;;0;1;0;2\";1;"));
  // Links the series to a line whose header names another series type. Writing must compare the
  // header before it trusts the link, and then finds the second line.
  nom->SetProjectLine(FFile.ProjectLines(0));
  ASSERT_TRUE(WriteToProjectFile(nom, &FFile, &span));
  EXPECT_EQ(FFile.Count(), 2);
  EXPECT_EQ(nom->ProjectLine(), FFile.ProjectLines(1));
  EXPECT_EQ(FFile.ProjectLines(0)->TextLine(), QStringLiteral("\"7;;0;2;0;2\";1;"));

  // Only display types 0, 1 and 9 are stored.
  Add("7", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeRate, FrequencyQuarter)
      ->PasteConstantValue(1);
  FPackage->Build();
  // The rate series has values but display type 2, so writing the package adds no line for it.
  WriteToProjectFile(FPackage, &FFile, &span);
  EXPECT_EQ(FFile.Count(), 2);
}

TEST_F(ProjectFileTest, YearlyLineOfTheSeasonalBundleFillsAndKeepsTheUnadjustedYear) {
  TSeries* year = Add("7", CSATypeUnadjusted, SeriesTypeVolume, DisplayTypeAbs, FrequencyYear);
  Add("7", CSATypeSeasonal, SeriesTypeVolume, DisplayTypeAbs, FrequencyQuarter);
  FPackage->Build();
  // The first line is keyed as seasonal and yearly, which fits neither series exactly: the package
  // has an unadjusted yearly and a seasonal quarterly one. The yearly series has to take it all
  // the same.
  FFile.LoadFromBytes("\"7;;1;2;0;0\";10;11;\r\n\"8;;0;2;0;0\";5;\r\n");
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
  Expect(year, 0, {NA, 10, 11, NA});
  year->Cells(2).SetValue(12);
  WriteToProjectFile(FPackage, &FFile, Total());
  // Written back into the line it was read from, not into a new one.
  EXPECT_EQ(FFile.ProjectLines(0)->Entries(2), QStringLiteral("12"));
  // The two loaded lines and one new one. A fourth would mean that the yearly series had been
  // written a second time under its own key.
  EXPECT_EQ(FFile.Count(), 3); // the quarterly series got its own line
  EXPECT_EQ(FFile.ProjectLines(1)->TextLine(), QStringLiteral("\"8;;0;2;0;0\";5;"));
}

TEST_F(ProjectFileTest, ReloadedFileIsNotWrittenThroughOldLines) {
  TSeries* nom = Add("7", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  FPackage->Build();
  FFile.LoadFromBytes("\"7;;0;1;0;0\";1;\r\n");
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
  // The lines the series knew are freed by the reload.
  FFile.LoadFromBytes("\"9;;0;1;0;0\";3;\r\n\"7;;0;1;0;0\";2;\r\n");
  // The series still remembers a line that no longer exists. Writing may use the link only after
  // the file confirms that it holds this line, and otherwise has to search by header.
  nom->Cells(1).SetValue(5);
  ASSERT_TRUE(WriteToProjectFile(nom, &FFile, Total()));
  EXPECT_EQ(FFile.Count(), 2);
  EXPECT_EQ(FFile.ProjectLines(0)->TextLine(), QStringLiteral("\"9;;0;1;0;0\";3;"));
  // The line of item 7 has moved from first to second place, so neither the old address nor the
  // old position would lead to it.
  EXPECT_EQ(FFile.ProjectLines(1)->Entries(1), QStringLiteral("5"));
}

TEST_F(ProjectFileTest, BeginDatesAroundTheAxis) {
  TSeries* nom = Add("7", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  FPackage->Build();
  const QByteArray text("\"7;;0;1;0;2\";1;2;3;4;5;6;\r\n");
  // Four quarters before the axis: their entries are neither read nor lost.
  FFile.SetBegDate(D(1998, 1, 1));
  FFile.LoadFromBytes(text);
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
  // With a begin date in 1998, entries 1 to 4 lie before the axis and entry 5 is index 0.
  Expect(nom, 0, {5, 6, NA});
  WriteToProjectFile(FPackage, &FFile, Total());
  // Writing over the whole axis appends blanks up to its end, so just the start of the text is
  // compared.
  EXPECT_TRUE(
      FFile.ProjectLines(0)->TextLine().startsWith(QStringLiteral("\"7;;0;1;0;2\";1;2;3;4;5;6;;")));
  // After the axis's end nothing is read.
  FFile.SetBegDate(D(2011, 1, 1));
  FFile.LoadFromBytes(text);
  // The item has a line, so reading succeeds although no entry falls on the axis. The values read
  // before are cleared, not kept.
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
  EXPECT_FALSE(nom->HasValidValues(Total()));

  // A begin date no calendar holds places nothing: no line is read or written.
  for (TDateTime date : {1e12, -1e12, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(date);
    FFile.SetBegDate(date);
    FFile.LoadFromBytes(text);
    nom->PasteConstantValue(1);
    // Reading fails here, yet it still clears the cells: the constant 1 set just before is gone
    // afterwards.
    EXPECT_FALSE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
    EXPECT_FALSE(nom->HasValidValues(Total()));
    // The failed reading emptied the series. It is filled again so that the write would have
    // something to put into the file if it went ahead.
    nom->PasteConstantValue(1);
    EXPECT_FALSE(WriteToProjectFile(nom, &FFile, Total()));
    EXPECT_EQ(Saved(FFile), text);
  }
}

TEST_F(ProjectFileTest, ResizeMovesWholePeriodsAndKeepsTheHeader) {
  // Both changes are given in days and applied in whole periods of the line: 365 days are 4
  // quarters, 182 are 2, 91 is 1 and 61 are 2 months. A positive Beg puts blanks in front and a
  // negative one drops entries there; End does the same at the back. In the third row, -182 drops
  // 1 and 2, and 91 adds one blank behind the 3.
  const struct {
    const char* Name;
    const char* Line;
    double Beg, End;
    const char* Expected;
  } cases[] = {
      {"quarterly, a year earlier", "\"7;;0;1;0;2\";1;2;", 365, 0, "\"7;;0;1;0;2\";;;;;1;2;"},
      {"quarterly, a year shorter", "\"7;;0;1;0;2\";1;2;3;4;5;", 0, -365, "\"7;;0;1;0;2\";1;"},
      {"quarterly, begin moved in", "\"7;;0;1;0;2\";1;2;3;", -182, 91, "\"7;;0;1;0;2\";3;;"},
      {"more removed than there is", "\"7;;0;1;0;2\";1;2;", -3650, -3650, "\"7;;0;1;0;2\";"},
      {"yearly", "\"7;;0;1;0;0\";1;", 365, 730, "\"7;;0;1;0;0\";;1;;;"},
      {"monthly", "\"7;;0;1;0;3\";1;", 61, 0, "\"7;;0;1;0;3\";;;1;"},
      {"unknown frequency", "\"7;;0;1;0\";1;", 365, 365, "\"7;;0;1;0\";1;"},
      {"empty line", "", 365, 365, ""},
      {"beyond the calendar", "\"7;;0;1;0;0\";1;", -1e300, std::numeric_limits<double>::quiet_NaN(),
       "\"7;;0;1;0;0\";"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FFile.Clear();
    FFile.AddProjectLine()->SetTextLine(QString::fromLatin1(c.Line));
    FFile.Resize(c.Beg, c.End);
    EXPECT_EQ(FFile.ProjectLines(0)->TextLine(), QString::fromLatin1(c.Expected));
  }
}

TEST_F(ProjectFileTest, LinesByIndexAndHeader) {
  TProjectLine* a = FFile.AddProjectLine();
  // Index 0 puts the line in front of the first one. The 7 in the next call is beyond the end and
  // appends.
  TProjectLine* b = FFile.AddProjectLine(0);
  TProjectLine* c = FFile.AddProjectLine(7);
  EXPECT_EQ(FFile.ProjectLines(0), b);
  EXPECT_EQ(FFile.ProjectLines(1), a);
  EXPECT_EQ(FFile.ProjectLines(2), c);
  EXPECT_EQ(FFile.ProjectLines(3), nullptr);
  EXPECT_EQ(FFile.ProjectLines(-1), nullptr);
  EXPECT_EQ(a->Count(), 0);
  // A line without a header has no key, and its codes read -1, not 0, because 0 is a valid code.
  EXPECT_EQ(a->CSAType(), -1);
  a->SetTextLine(QStringLiteral("\"7;;0;1;0;2\";1;"));
  EXPECT_EQ(FFile.ProjectLineByHeader(QStringLiteral("7;;0;1;0;2")), a);
  // A header is matched as a whole; a leading part of it finds nothing.
  EXPECT_EQ(FFile.ProjectLineByHeader(QStringLiteral("7;;0;1;0")), nullptr);
  EXPECT_EQ(a->FloatToEntry(1234.5), QStringLiteral("1234,5"));
  // Ten significant digits are kept: 12345678901 becomes 1.234567890E10, and the closing zero is
  // dropped.
  EXPECT_EQ(a->FloatToEntry(12345678901.0), QStringLiteral("1,23456789E10"));
}

TEST_F(ProjectFileTest, MissingFilesAndFoldersChangeNothing) {
  FRegistry.Add(QStringLiteral("<sn>A</sn><si>0</si><sv>1</sv>"));
  FFile.AddProjectLine()->SetTextLine(QStringLiteral("\"7;;0;1;0;2\";1;"));
  EXPECT_FALSE(FFile.LoadFromFile(File(QStringLiteral("missing.plx")), true, true));
  // A missing file is reported by the result alone, whereas a folder under that name, below, also
  // sets an error text.
  EXPECT_TRUE(FFile.LastError().isEmpty());
  EXPECT_FALSE(FFile.LoadFromFile(HomePath(), true, true));
  EXPECT_TRUE(FFile.LastError().contains(QStringLiteral("not a file")));
  // Both failed loads must leave the settings and series lines as they were, so a file is cleared
  // only once there is something to read.
  EXPECT_EQ(FRegistry.Count(), 1);
  EXPECT_EQ(FFile.Count(), 1);

  EXPECT_FALSE(FFile.SaveToFile(File(QStringLiteral("no/such/folder.plx")), true));
  EXPECT_TRUE(FFile.LastError().isEmpty());
  // Saving does not create missing folders.
  EXPECT_FALSE(QDir(File(QStringLiteral("no"))).exists());
  // The name is taken by a folder: the write fails, names the file, and leaves nothing behind.
  const QString taken = File(QStringLiteral("taken.plx"));
  ASSERT_TRUE(QDir().mkdir(taken));
  EXPECT_FALSE(FFile.SaveToFile(taken, true));
  EXPECT_TRUE(FFile.LastError().contains(QStringLiteral("taken.plx")))
      << FFile.LastError().toStdString();
  // No plain file may remain in the home folder, not even a temporary one from the failed write.
  EXPECT_EQ(QDir(HomePath()).entryList(QDir::Files), QStringList());
  // An existing file is replaced as a whole.
  const QString kept = File(QStringLiteral("kept.plx"));
  WriteBytes(kept, "old\r\n");
  FFile.SetFilename(kept);
  ASSERT_TRUE(FFile.SaveToFile());
  EXPECT_EQ(ReadBytes(kept), QByteArray("<sn>A</sn><si>0</si><sv>1</sv>\r\n\"7;;0;1;0;2\";1;\r\n"));

  // Without a registry list the file keeps the settings lines itself.
  TProjectFile own(nullptr);
  own.LoadFromBytes("<sn>A</sn><si>0</si><sv>1</sv>\r\n");
  // With a null list the file supplies its own registry, so Registry() can be used in either case.
  EXPECT_EQ(own.Registry()->Count(), 1);
  EXPECT_EQ(Saved(own), QByteArray("<sn>A</sn><si>0</si><sv>1</sv>\r\n"));
}

TEST_F(ProjectFileTest, DamagedFilesAreReadAndTheFindingsNameFileAndLine) {
  // Damage does not stop the loading: each row tells how many lines of either kind are still read
  // and which findings they give. One line can have several. A header cut before its closing quote
  // is reported for the end of the file and for its key, in which the opening quote stays as a
  // plain character.
  const struct {
    const char* Name;
    QByteArray Bytes;
    int SettingsLines, SeriesLines;
    QStringList Findings;
  } cases[] = {
      // clang-format off
      {"cut inside a series line", "<sn>A</sn><si>0</si><sv>1</sv>\r\n\"7;;0;1;0;2\";100;10", 1, 1,
       {QStringLiteral("line 2: the file ends inside the line")}},
      {"cut inside the header", "\"7;;0;1;0;2\";1;\r\n\"7;;0;1", 0, 2,
       {QStringLiteral("line 2: the file ends inside the line"),
        QStringLiteral("line 2: unknown series key \"\"7\"")}},
      {"cut inside a settings line", "<sn>A</sn><si>0</si><sv>1</sv>\r\n<sn>Name</sn><si>0</si><sv>Pro", 2, 0,
       {QStringLiteral("line 2: the file ends inside the line")}},
      {"incomplete settings line", "<sn>Name</sn><si>0</si>\r\n", 1, 0,
       {QStringLiteral("line 1: the settings line is incomplete")}},
      {"series line without its last delimiter", "\"7;;0;1;0;2\";1;2\r\n", 0, 1,
       {QStringLiteral("line 1: the series line is cut off")}},
      {"unknown series type", "\"7;;0;4;0;2\";1;\r\n", 0, 1,
       {QStringLiteral("line 1: unknown series key \"7;;0;4;0;2\"")}},
      {"display type that is not stored", "\r\n\"7;;0;1;2;2\";1;\r\n", 0, 2,
       {QStringLiteral("line 2: unknown series key \"7;;0;1;2;2\"")}},
      {"no item", "\";;0;1;0;2\";1;\r\n", 0, 1,
       {QStringLiteral("line 1: unknown series key \";;0;1;0;2\"")}},
      {"values that are no numbers", "\"7;;0;1;0;2\";1.5;;abc;1,5E;\r\n", 0, 1,
       {QStringLiteral("line 1: entry 1: \"1.5\" is not a number"),
        QStringLiteral("line 1: entry 3: \"abc\" is not a number"),
        QStringLiteral("line 1: entry 4: \"1,5E\" is not a number")}},
      {"bytes of another file", "\x89PNG\r\n\x1a\n", 0, 2,
       {QStringLiteral("line 1: the series line is cut off"), QStringLiteral("line 1: unknown series key \"‰PNG\""),
        QStringLiteral("line 2: the series line is cut off"), QStringLiteral("line 2: unknown series key \"\x1a\"")}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = File(QStringLiteral("damaged.plx"));
    WriteBytes(name, c.Bytes);
    // The result is true for every row, so a caller learns of the damage from Problems() and not
    // from a failed load.
    ASSERT_TRUE(FFile.LoadFromFile(name, true, true));
    EXPECT_EQ(FRegistry.Count(), c.SettingsLines);
    EXPECT_EQ(FFile.Count(), c.SeriesLines);
    QStringList expected;
    for (const QString& finding : c.Findings)
      expected << QDir::toNativeSeparators(name) + QStringLiteral(", ") + finding;
    QStringList found = FFile.Problems();
    // The order of the findings is not part of the check, so both lists are sorted.
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
  }

  // A long damaged file lists its first findings only.
  QByteArray garbage;
  for (int i = 0; i < 500; ++i)
    garbage += "x;\r\n";
  FFile.LoadFromBytes(garbage, QStringLiteral("garbage.plx"));
  EXPECT_EQ(FFile.Count(), 500);
  // The 500 lines give one finding apiece. The list stops after 100 and ends with a notice in
  // place of the other 400.
  ASSERT_EQ(FFile.Problems().size(), 101);
  EXPECT_EQ(FFile.Problems().first(),
            QStringLiteral("garbage.plx, line 1: unknown series key \"x\""));
  EXPECT_EQ(FFile.Problems().last(), QStringLiteral("garbage.plx, further findings not listed"));

  // Values that are no numbers read as missing.
  TSeries* nom = Add("7", CSATypeUnadjusted, SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  FPackage->Build();
  FFile.LoadFromBytes("\"7;;0;1;0;2\";1.5;2;abc;\r\n");
  ASSERT_TRUE(ReadFromProjectFile(FPackage, QStringLiteral("7"), &FFile, Total()));
  // The decimal separator is the comma, so 1.5 is no number and index 4 is missing just like index
  // 6. The 2 between them is still read.
  Expect(nom, 4, {NA, 2, NA});
}

// The look-ups by header and by item answer what a walk over every line from the top answers,
// whatever was done to the file before.
TEST_F(ProjectFileTest, LookUpsAgreeWithAWalkOverTheLinesAfterEveryChange) {
  // The last two are borderline cases: gone is at first absent and later given to a line by
  // renaming it, and the empty header must not find a line that has no entries.
  const QString headers[] = {QStringLiteral("7;;0;1;0;2"), QStringLiteral("7;;0;1;0;0"),
                             QStringLiteral("8;;0;1;0;2"), QStringLiteral("9;;1;2;9;3"),
                             QStringLiteral("gone"),       QString()};
  const QString items[] = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                           QStringLiteral("gone"), QString()};
  const auto line = [](const QString& AHeader) {
    return QLatin1Char('"') + AHeader + QStringLiteral("\";1;");
  };
  // The steps run one after another on the same file, so each starts from the state the one before
  // left. The fixed line numbers in them depend on this order.
  const struct {
    const char* Case;
    std::function<void(TProjectFile&)> Change;
  } changes[] = {
      {"loaded",
       [&](TProjectFile& F) {
         F.LoadFromBytes((line(headers[0]) + QStringLiteral("\r\n") + line(headers[2]) +
                          QStringLiteral("\r\n\r\n") + line(headers[0]) + QStringLiteral("\r\n"))
                             .toLatin1());
       }},
      {"appended and headed", [&](TProjectFile& F) { F.AddProjectLine()->SetHeader(headers[1]); }},
      {"appended twice, headed in turn",
       [&](TProjectFile& F) {
         TProjectLine* a = F.AddProjectLine();
         TProjectLine* b = F.AddProjectLine();
         // The later line gets the header first. The look-up must still answer with a, which
         // stands higher in the file, so it cannot simply keep the line that was registered first.
         b->SetHeader(headers[3]);
         a->SetHeader(headers[3]);
       }},
      {"inserted at the top",
       [&](TProjectFile& F) { F.AddProjectLine(0)->SetTextLine(line(headers[2])); }},
      {"first line renamed", [&](TProjectFile& F) { F.ProjectLines(0)->SetHeader(headers[4]); }},
      {"line taken out", [&](TProjectFile& F) { F.Delete(1); }},
      {"lines exchanged", [&](TProjectFile& F) { F.Exchange(0, F.Count() - 1); }},
      {"line emptied by its text",
       [&](TProjectFile& F) { F.ProjectLines(2)->SetTextLine(QString()); }},
      {"line read again as another item",
       [&](TProjectFile& F) { F.ProjectLines(F.Count() - 1)->SetTextLine(line(headers[2])); }},
      {"all taken out", [&](TProjectFile& F) { F.Clear(); }},
      {"appended after emptying",
       [&](TProjectFile& F) { F.AddProjectLine()->SetHeader(headers[0]); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Case);
    change.Change(FFile);
    for (const QString& header : headers) {
      TProjectLine* walked = nullptr;
      // Stops at the first match, since a header used twice belongs to the upper line. The entry
      // count is tested before entry 0 is read, because an empty line has none.
      for (qsizetype i = 0; i < FFile.Count() && !walked; ++i)
        if (TProjectLine* l = FFile.ProjectLines(i); l->Count() > 0 && l->Strings(0) == header)
          walked = l;
      EXPECT_EQ(FFile.ProjectLineByHeader(header), walked) << header.toStdString();
    }
    for (const QString& item : items) {
      QList<TProjectLine*> walked;
      for (qsizetype i = 0; i < FFile.Count(); ++i)
        if (TProjectLine* l = FFile.ProjectLines(i); !item.isEmpty() && l->ItemID() == item)
          walked << l;
      // All lines of the item are expected, in file order. An empty item finds nothing, even
      // though lines without a key have an empty ItemID.
      EXPECT_EQ(FFile.ProjectLinesOfItem(item), walked) << item.toStdString();
    }
    for (qsizetype i = 0; i < FFile.Count(); ++i)
      EXPECT_TRUE(FFile.HoldsLine(FFile.ProjectLines(i)));
  }
  // A line made beside the file, never put in, is not held and changes no look-up.
  TProjectLine loose(&FFile);
  loose.SetTextLine(line(headers[2]));
  EXPECT_FALSE(FFile.HoldsLine(&loose));
  // At this point the file holds a single line, headed for item 7. Finding item 8 would mean that
  // the loose line had entered the look-up just by being given the file as its owner.
  EXPECT_EQ(FFile.ProjectLineByHeader(headers[2]), nullptr);
}

// Writing a value into an entry gives the text FloatToEntry gives, whether the entry held another
// text, the same one or nothing.
TEST_F(ProjectFileTest, ValueEntriesAreTheGeneralFormOfTheirValues) {
  // The values cover both forms of notation and the edges of double: 0.1 + 0.2 has to be rounded
  // to ten digits, 5e-324 is the smallest positive double, and the negative zero must be written
  // as FloatToEntry writes it.
  const double values[] = {1234.5, 0.0000015, -12.25, 1.234567891e12, 0.1 + 0.2,     5e-324,
                           1e21,   -0.0,      100,    99999,          12345678901.0, 0.00001};
  TProjectLine* line = FFile.AddProjectLine();
  line->SetTextLine(QStringLiteral("\"7;;0;1;0;2\";old;;"));
  for (const double value : values) {
    SCOPED_TRACE(value);
    for (const qsizetype entry : {1, 2}) {
      line->SetValueEntry(entry, value);
      EXPECT_EQ(line->Entries(entry), line->FloatToEntry(value));
      // The second call meets an entry that already holds this very text, a case that has to end
      // with the same result.
      line->SetValueEntry(entry, value);
      EXPECT_EQ(line->Entries(entry), line->FloatToEntry(value));
    }
  }
  // A run of values writes the same texts, blanks for what is no number, and fills up to its
  // first entry.
  std::vector<double> run(std::begin(values), std::end(values));
  // A value that is no number and an infinite one go in after the first three, so that blanks
  // occur in the middle of the run and not just at its end.
  run.insert(run.begin() + 3, {std::nan(""), std::numeric_limits<double>::infinity()});
  TProjectLine* written = FFile.AddProjectLine();
  written->SetHeader(QStringLiteral("8;;0;1;0;2"));
  written->SetValueEntries(3, run.data(), qsizetype(run.size()));
  // The run starts at entry 3 of a line that has nothing but its header, so entries 1 and 2 are
  // created as blanks.
  QStringList expected{QStringLiteral("8;;0;1;0;2"), QString(), QString()};
  for (const double value : run)
    expected << (std::isfinite(value) ? written->FloatToEntry(value) : QString());
  EXPECT_EQ(Entries(written), expected);
  // A separator the quick form cannot write takes the general one, quoted where it must be.
  TFormatSettings settings = FFile.FormatSettings();
  // The blank comes last because the check after the loop looks at the line it leaves: a number
  // with a blank in it has to be quoted.
  for (const QChar separator : {QChar(0x00B7), QChar(QLatin1Char(' '))}) {
    settings.DecimalSeparator = separator;
    FFile.SetFormatSettings(settings);
    written->SetValueEntries(1, run.data(), 3);
    EXPECT_EQ(written->Entries(1), written->FloatToEntry(run[0]));
    EXPECT_EQ(written->Entries(2), FormatFloatGeneral(run[1], 10, 0, separator));
  }
  EXPECT_TRUE(
      written->TextLine().startsWith(QStringLiteral("\"8;;0;1;0;2\";\"1234 5\";\"1 5E-6\";")))
      << written->TextLine().toStdString();

  // Outside the line nothing is written.
  line->SetValueEntry(3, 1);
  line->SetValueEntry(0, 1);
  // The line has entries 0 to 2, and entry 0 is the header. Unlike SetValueEntries, which extends
  // a line, SetValueEntry changes existing value entries and ignores the calls for 3 and 0.
  EXPECT_EQ(line->Count(), 3);
  EXPECT_EQ(line->Header(), QStringLiteral("7;;0;1;0;2"));
}

// Lines are kept as their text in the file. A line read from the file by the quick way is the line
// a plain CSV line makes of the same text, entries, text and key alike, and edits keep it so.
TEST_F(ProjectFileTest, LinesReadQuicklyAreThoseOfThePlainSplit) {
  // Besides ordinary lines these are texts a quick split could easily get wrong: a delimiter
  // inside quotes, a quote that is not closed, a missing last delimiter, a header without quotes,
  // and lines that consist of a single quote or delimiter.
  const QByteArray lines[] = {
      "\"7;;0;1;0;2\";1234,5;;1,5E-6;-3;",
      "\"7;;0;1;0;2\";",
      "\"7;;0;1;0;2\"",
      "\"7;;0;1;0;2\";1;2",
      "\"7;;0;1;0;2\";;;",
      "\"7;;0;1;0;2\";\"a b\";\"c;d\";e f;",
      "\"7;;0;1;0;2\";\"x;1;",
      "\"7;;0;1;0;2\";e f;1;",
      "\"7;;0;1;0;2\";M\xE4rz;\x80;",
      "7;1;2;",
      "\"\";1;",
      "\"a b\";1;",
      "\";2;",
      "\"",
      ";",
  };
  // The plain file needs the project file's delimiter and decimal separator, otherwise the two
  // would split and read numbers differently.
  TCSVFile plainFile;
  plainFile.SetDelimiter(QLatin1Char(';'));
  plainFile.SetDecimalSeparator(QLatin1Char(','));
  for (const QByteArray& bytes : lines) {
    SCOPED_TRACE(bytes.toStdString());
    const QString text = DecodeWindows1252(bytes);
    TCSVLine plain(&plainFile);
    plain.SetTextLine(text);
    FFile.LoadFromBytes(bytes + "\r\n");
    ASSERT_EQ(FFile.Count(), 1);
    const TProjectLine* read = FFile.ProjectLines(0);
    // The same text takes two ways: read comes from the file's bytes, parsed from SetTextLine.
    // Both must agree with the plain line.
    TProjectLine parsed(&FFile);
    parsed.SetTextLine(text);
    EXPECT_EQ(Entries(read), plain.ToStringList());
    EXPECT_EQ(Entries(&parsed), plain.ToStringList());
    EXPECT_EQ(read->TextLine(), plain.TextLine());
    EXPECT_EQ(read->ItemID(), parsed.ItemID());
    EXPECT_EQ(read->Frequency(), parsed.Frequency());
    QByteArray saved;
    // The expected bytes come from the plain line's text and not from the input, so the saved form
    // follows the CSV rules even where the input was irregular.
    ASSERT_TRUE(TryEncodeWindows1252(plain.TextLine() + QStringLiteral("\r\n"), saved));
    EXPECT_EQ(Saved(FFile), saved);
    // Starts behind the header. Both results begin at 0, so the second comparison also shows
    // whether a failed conversion changes its output in one class and not in the other.
    for (qsizetype i = 1; i < plain.Count(); ++i) {
      double value = 0;
      double expected = 0;
      EXPECT_EQ(read->EntryToFloat(i, value), plain.EntryToFloat(i, expected)) << i;
      EXPECT_EQ(value, expected) << i;
    }
  }

  // Entries changed in the middle, with and without quotes, and the line moved at both ends.
  TProjectLine* line = FFile.ProjectLines(0);
  line->SetTextLine(QStringLiteral("\"7;;0;1;0;2\";1;2;3;4;"));
  TCSVLine plain(&plainFile);
  plain.SetTextLine(line->TextLine());
  // The new texts are longer and shorter than the old ones and gain and lose quotes, so the
  // entries behind an edit shift each time. The last one is a character that Windows-1252 lacks;
  // it may stand in a line until the file is saved.
  const std::pair<qsizetype, QString> edits[] = {{2, QStringLiteral("a b")},
                                                 {3, QStringLiteral("12,5")},
                                                 {2, QString()},
                                                 {4, QStringLiteral("x;y")},
                                                 {1, QStringLiteral("\u0141")}};
  for (const auto& [index, value] : edits) {
    line->SetEntry(index, value);
    plain.SetEntry(index, value);
    EXPECT_EQ(Entries(line), plain.ToStringList());
  }
  EXPECT_EQ(line->TextLine(), plain.TextLine());
  line->Resize(-182, 91);
  // 182 days remove the first two quarters and with them that character and the blank entry. 12,5
  // and x;y remain, and the 91 days add one blank.
  EXPECT_EQ(line->TextLine(), QStringLiteral("\"7;;0;1;0;2\";12,5;\"x;y\";;"));
}

// A project's lines hold about what its file holds, not a string per value, and a save leaves
// nothing behind that it made.
TEST_F(ProjectFileTest, LinesHoldAboutTheFileAndASaveGivesBackWhatItMade) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  // The address sanitizer brings its own allocator, so glibc's figures would not show what is
  // held; the test is skipped there as well.
  QByteArray bytes;
  for (int item = 0; item < 300; ++item)
    for (const char* key : {";;0;1;0;2\";", ";;0;2;0;2\";", ";;1;1;0;2\";", ";;1;2;1;2\";"}) {
      bytes += '"' + QByteArray::number(item) + key;
      // A value such as 1000,5; takes 7 bytes, and 300 items with 4 lines of 120 values make
      // 144000 of them, so the file is about 1 MB.
      for (int t = 0; t < 120; ++t)
        bytes += QByteArray::number(1000 + item + t * 7) + ",5;";
      bytes += "\r\n";
    }
  const auto allocated = [] { return qint64(mallinfo2().uordblks); };
  // Taken after bytes is complete, so the difference below counts what the loaded file holds and
  // not the input.
  const qint64 empty = allocated();
  FFile.LoadFromBytes(bytes);
  ASSERT_EQ(FFile.Count(), 1200);
  const qint64 held = allocated() - empty;
  // A string per value would take more than ten times the file.
  EXPECT_LT(held, 2 * bytes.size()) << held << " bytes for a file of " << bytes.size();

  const QString file = File(QStringLiteral("big.plx"));
  const qint64 before = allocated();
  // Three passes add up what a save might leave behind. A single kept copy of the text, about 1
  // MB, would already go far beyond the 64 KB allowed.
  for (int pass = 0; pass < 3; ++pass)
    ASSERT_TRUE(FFile.SaveToFile(file, false)) << FFile.LastError().toStdString();
  EXPECT_LT(allocated() - before, 64 * 1024);
  EXPECT_EQ(ReadBytes(file), bytes);
#else
  GTEST_SKIP() << "the allocator's figures are glibc's";
#endif
}

} // namespace
