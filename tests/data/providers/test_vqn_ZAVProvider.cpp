// The ZAV provider: the AREMOS file, the "Additions" workbook and the "Staatskonto" sheet compiled
// into one file over the total span's time codes; missing and damaged components.
#include "ProviderFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/system/all_Files.h"
#include "data/providers/ComponentSheets.h"
#include "data/providers/vqn_ZAVProvider.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The eight quarters of the total span that SetUp sets, 2010 and 2011. Every field, the last one
// included, ends with a comma, and so do the fields of the series lines.
const char* const TimeCodeLine =
    "TimeCode,2010-Q1,2010-Q2,2010-Q3,2010-Q4,2011-Q1,2011-Q2,2011-Q3,2011-Q4,\r\n";
// Two empty fields put the first value under 2010-Q3. The values keep the notation of the source
// file, and the line ends after the last value, 2011-Q1, without being filled up to 2011-Q4.
const char* const AremosLines = "GDP,,,0.10000000E+01,0.20000000E+01,-0.35000000E+01,\r\n";
// Each series stands in a column of the workbook and becomes a line here. The missing second value
// of ADD2 leaves an empty field.
const char* const AdditionsLines = "ADD1,1,2,\r\nADD2,3.5,,\r\n";
// The text "n.a." in the first quarter of NET gives an empty field, just as the empty cell of DEBT
// does in the second.
const char* const AccountLines = "TAX,5,6,\r\nSPEND,7,8,\r\nDEBT,9,,\r\nNET,,10,\r\n";

class TZAVProviderTest : public TProviderFixture {
protected:
  void SetUp() override {
    TProviderFixture::SetUp();
    // The time-code line is built from this span, so other dates here would change every expected
    // file.
    Services().TimeAxis->SetTotalSpan(EncodeDate(2010, 1, 1), EncodeDate(2011, 12, 31));
    ZAV = MakeProvider<TZAVProvider>("6", 5);
    Set(ZAV, "Resource", QStringLiteral("7"));
    Set(ZAV, "Edition", QStringLiteral("2012-Q3"));
    Set(ZAV, "Server File", QStringLiteral("zav.csv"));
    Library = Resource(QStringLiteral("7"))->Folder();
    Components = Library + QStringLiteral("/2012-Q3");
    // A fatal failure in SetUp keeps the test body from running, so no case starts without its
    // folder.
    ASSERT_TRUE(MakeFolder(Components));
    Set(ZAV, "AREMOS", Components + QStringLiteral("/zav.tsd"));
    Set(ZAV, "Additions", Components + QStringLiteral("/additions.xls"));
    Set(ZAV, "Government Account", Components + QStringLiteral("/account.xls"));
  }

public:
  // The cases below prepare their files through these.
  void WriteAremos(const QByteArray& AValues) const {
    WriteText(Components + QStringLiteral("/zav.tsd"),
              "GDP Gross domestic product\r\n  Q 80800201003\r\n" + AValues + "\r\n");
  }
  void WriteAdditions() const {
    // The value is a text cell written with the system's decimal separator. The output has "3.5"
    // with a point whatever that separator is.
    const QString number = QStringLiteral("3") + SystemDecimalSeparator() + QStringLiteral("5");
    // The first two columns describe the rows and are no series; the names start in the third
    // column of the first row, with their values below them.
    WriteWorkbook(Components + QStringLiteral("/additions.xls"),
                  {{QStringLiteral("Zusatz"),
                    {{T("Name"), T("Unit"), T("ADD1"), T("ADD2")},
                     {None, None, N(1), T(number)},
                     {None, None, N(2), None}}}});
  }
  // The account sheet after another sheet; row 5 has no name, so rows 6 on do not count.
  void WriteAccount(const QString& ASheetName) const {
    // The first sheet mentions the word in a cell, so the right sheet has to be found by its name,
    // not by its position or content.
    WriteWorkbook(Components + QStringLiteral("/account.xls"),
                  {{QStringLiteral("Notes"), {{T("see Staatskonto")}}},
                   {ASheetName,
                    {{T("Konto"), T("2010-Q1"), T("2010-Q2")},
                     {T("TAX"), N(5), N(6)},
                     {T("SPEND"), N(7), N(8)},
                     {T("DEBT"), N(9), None},
                     {T("NET"), T("n.a."), N(10)},
                     {None, N(11), N(12)},
                     {T("IGNORED"), N(13), N(14)}}}});
  }
  QString Output() const { return Library + QStringLiteral("/2012-Q3=zav.csv"); }

  TZAVProvider* ZAV{nullptr};
  QString Library;
  QString Components;
};

TEST_F(TZAVProviderTest, ComponentsCompileIntoOneFileAndAFailingOneIsLeftOut) {
  // Each number takes 15 characters, sign included. The minus of the third follows the second
  // without a space, so splitting at blanks would not part them.
  const QByteArray goodValues = " 0.10000000E+01 0.20000000E+01-0.35000000E+01";
  const struct {
    const char* Case;
    // The lambdas get the test as a pointer to its base class. Through such a pointer the derived
    // test may use public members only, so whatever they call has to stay public.
    std::function<void(TZAVProviderTest*)> Prepare;
    QByteArray Golden;
    // Two entries for each failure, in the order in which the notices arrive.
    QStringList Failures; // "file|" and a part of the text of each failed notice
  } cases[] = {
      {"all three",
       [&goodValues](TZAVProviderTest* ATest) {
         ATest->WriteAremos(goodValues);
         ATest->WriteAdditions();
         ATest->WriteAccount(QStringLiteral("Staatskonto"));
       },
       QByteArray(TimeCodeLine) + AremosLines + AdditionsLines + AccountLines,
       {}},
      {"only the AREMOS file",
       [&goodValues](TZAVProviderTest* ATest) { ATest->WriteAremos(goodValues); },
       QByteArray(TimeCodeLine) + AremosLines,
       {QStringLiteral("additions.xls|"), QStringLiteral("File not found."),
        QStringLiteral("account.xls|"), QStringLiteral("File not found.")}},
      {"a broken number field in the AREMOS file",
       [](TZAVProviderTest* ATest) {
         // The first field is sound and the second is not. The whole file is dropped, so no GDP
         // line with only one value gets into the output.
         ATest->WriteAremos(" 0.10000000E+01 0.2000x000E+01");
         ATest->WriteAdditions();
         ATest->WriteAccount(QStringLiteral("Staatskonto"));
       },
       QByteArray(TimeCodeLine) + AdditionsLines + AccountLines,
       {QStringLiteral("zav.tsd|"), QStringLiteral("line 3: field 2 is no number")}},
      {"no \"Staatskonto\" sheet",
       [&goodValues](TZAVProviderTest* ATest) {
         ATest->WriteAremos(goodValues);
         ATest->WriteAdditions();
         ATest->WriteAccount(QStringLiteral("Account"));
       },
       QByteArray(TimeCodeLine) + AremosLines + AdditionsLines,
       {QStringLiteral("account.xls|"), QStringLiteral("Sheet \"Staatskonto\" not found in ")}},
      {"a damaged workbook",
       [&goodValues](TZAVProviderTest* ATest) {
         ATest->WriteAremos(goodValues);
         ATest->WriteAccount(QStringLiteral("Staatskonto"));
         WriteText(ATest->Components + QStringLiteral("/additions.xls"),
                   "\xD0\xCF\x11\xE0 damaged");
       },
       QByteArray(TimeCodeLine) + AremosLines + AccountLines,
       {QStringLiteral("additions.xls|"), QString()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Files left by an earlier row would be read as components of this one, so each row starts
    // with none.
    for (const char* name : {"/zav.tsd", "/additions.xls", "/account.xls"})
      QFile::remove(Components + QLatin1String(name));
    InfoCenter().ClearInfos(nullptr, -1);
    c.Prepare(this);
    Send(ZAV, msgCompileResource);
    // The comparison covers every byte and so fixes the order too: AREMOS, additions, account,
    // whichever of them are present.
    EXPECT_EQ(ReadBytes(Output()), c.Golden);
    QStringList failures;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itFailed)
        failures << QFileInfo(info->Argument1()).fileName() + QLatin1Char('|') + info->FreeText();
    // Has to stop the test on a mismatch, because the loop below reads two expected entries for
    // each failure and would run past the end of the list.
    ASSERT_EQ(failures.size() * 2, c.Failures.size()) << failures.join('\n').toStdString();
    for (qsizetype i = 0; i < failures.size(); ++i)
      EXPECT_TRUE(failures.at(i).startsWith(c.Failures.at(2 * i)) &&
                  failures.at(i).contains(c.Failures.at(2 * i + 1)))
          << failures.at(i).toStdString();
    // The count takes the time-code line too.
    const TInfo* done = FindNotice(itDone, Output());
    ASSERT_NE(done, nullptr);
    // With all three components that is 1 time-code line, 1 AREMOS line, 2 additions and 4 account
    // lines, so the text starts with 8.
    EXPECT_EQ(done->FreeText(), QString::number(c.Golden.count("\r\n")) +
                                    QStringLiteral(" series compiled to data file."));
  }
}

// A compile that reads no component keeps the earlier file and says so; one that reads some says
// done. A component named without a folder is read from the components folder.
TEST_F(TZAVProviderTest, ACompileThatReadsNoComponentKeepsTheEarlierFile) {
  // No component supplies "OLD", so this line tells a kept file from a newly compiled one.
  const QByteArray earlier = QByteArray(TimeCodeLine) + "OLD,1,2,\r\n";
  const struct {
    const char* Case;
    QStringList Names; // AREMOS, Additions, Government Account; the files that exist are written
    // Concerns the AREMOS file alone. The other two stay missing in every row, so the last row
    // also shows that one readable component is enough for a done notice.
    bool Written;
    QByteArray Golden;
  } cases[] = {
      {"no component named", {QString(), QString(), QString()}, false, earlier},
      {"every component missing",
       {QStringLiteral("zav.tsd"), QStringLiteral("additions.xls"), QStringLiteral("account.xls")},
       false,
       earlier},
      {"the AREMOS file named without a folder",
       {QStringLiteral("zav.tsd"), QStringLiteral("additions.xls"), QStringLiteral("account.xls")},
       true,
       QByteArray(TimeCodeLine) + AremosLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    for (const char* name : {"/zav.tsd", "/additions.xls", "/account.xls"})
      QFile::remove(Components + QLatin1String(name));
    WriteText(Output(), earlier);
    if (c.Written) WriteAremos(" 0.10000000E+01 0.20000000E+01-0.35000000E+01");
    Set(ZAV, "AREMOS", c.Names.at(0));
    Set(ZAV, "Additions", c.Names.at(1));
    Set(ZAV, "Government Account", c.Names.at(2));
    InfoCenter().ClearInfos(nullptr, -1);
    Send(ZAV, msgCompileResource);
    // In the last row "OLD" has gone: a successful compile replaces the earlier file and does not
    // add to it.
    EXPECT_EQ(ReadBytes(Output()), c.Golden);
    const TInfo* done = FindNotice(itDone, Output());
    const TInfo* failed = FindNotice(itFailed, Output());
    EXPECT_EQ(done != nullptr, c.Written);
    // Exactly one of the two notices names the output file. Those for missing components carry
    // another argument and are checked below.
    EXPECT_EQ(failed != nullptr, !c.Written);
    if (failed)
      EXPECT_EQ(failed->FreeText(),
                QStringLiteral("No component could be read: data file not written."));
    // The missing ones are named with the folder they were looked for in.
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i);
          info && info->InfoType() == itFailed && info != failed)
        EXPECT_TRUE(info->Argument1().startsWith(Components) ||
                    !info->Argument1().contains(QLatin1Char('.')))
            << info->Argument1().toStdString();
  }
}

TEST_F(TZAVProviderTest, ComponentsFollowTheirFolderAndTheFileIsACsv) {
  // SetUp gave the components full paths under 2012-Q3. The new edition exchanges the folder in
  // them and keeps their file names.
  Set(ZAV, "Edition", QStringLiteral("2012-Q4"));
  const QString folder = Library + QStringLiteral("/2012-Q4");
  EXPECT_EQ(SlotOf(ZAV, "Component Folder")->VFolder(), folder);
  EXPECT_EQ(SlotOf(ZAV, "AREMOS")->Value(), folder + QStringLiteral("/zav.tsd"));
  EXPECT_EQ(SlotOf(ZAV, "Additions")->Value(), folder + QStringLiteral("/additions.xls"));
  EXPECT_EQ(SlotOf(ZAV, "Government Account")->Value(), folder + QStringLiteral("/account.xls"));
  // Whatever the server file says, the compiled file is delimited text.
  Set(ZAV, "Server File", QStringLiteral("zav.xls"));
  Set(ZAV, "Output Filename Base", QStringLiteral("zav"));
  // For the base provider an .xls server file would decide the extension; here the result ends in
  // .csv all the same.
  EXPECT_EQ(ZAV->CompiledFileName(), Library + QStringLiteral("/2012-Q4=zav.csv"));
}

} // namespace
