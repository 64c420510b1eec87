/*
 * Checks which shell and program file a software number yields, and how the EViews program file
 * turns dates, spans and commands into program lines and saves them. Each test starts from a new
 * quarterly EViews shell. The program file takes its frequency from that shell, so a change of the
 * shell's frequency alters the codes of later calls but not the lines already added. Lines gather
 * in the file until it is saved or cleared.
 */
#include "analysis/models/vqn_Shells.h"

#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/system/all_Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ShellsTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    FShell = CreateEconometricShell(1, nullptr);
    FShell->SetFrequency(FrequencyQuarter);
    // FFile is fetched once from FShell and not deleted here, so a test that replaced FShell would
    // have to fetch it again.
    FFile = dynamic_cast<TEviewsProgFile*>(FShell->ProgFile());
    ASSERT_NE(FFile, nullptr);
  }

  std::unique_ptr<TEconometricShell> FShell;
  TEviewsProgFile* FFile{nullptr};
};

struct TShellKind {
  int SoftwareID;
  bool Eviews;
  bool Ox;
};

} // namespace

TEST_F(ShellsTest, ModelingSoftwarePicksTheShellAndItsProgramFile) {
  // Only 1 and 2 choose a special shell. The other numbers, even -1, still give a shell with a
  // program file, so callers need no null check.
  const TShellKind cases[] = {
      {1, true, false}, {2, false, true}, {0, false, false}, {3, false, false}, {-1, false, false}};
  for (const TShellKind& c : cases) {
    SCOPED_TRACE(c.SoftwareID);
    const auto shell = CreateEconometricShell(c.SoftwareID, nullptr);
    ASSERT_NE(shell->ProgFile(), nullptr);
    EXPECT_EQ(dynamic_cast<TEviewsShell*>(shell.get()) != nullptr, c.Eviews);
    EXPECT_EQ(dynamic_cast<TOxShell*>(shell.get()) != nullptr, c.Ox);
    // Only EViews has a syntax of its own.
    EXPECT_EQ(dynamic_cast<TEviewsProgFile*>(shell->ProgFile()) != nullptr, c.Eviews);
    EXPECT_EQ(shell->ProgFile()->Shell(), shell.get());
  }
  // A program file without a shell has no frequency to ask for and answers -1.
  TProgFile orphan(nullptr);
  EXPECT_EQ(orphan.Frequency(), -1);
}

TEST_F(ShellsTest, TimeCodesEndRangesOnCompletePeriods) {
  struct TCase {
    bool Finish;
    int Frequency;
    TDateTime Date;
    const char* Code;
  };
  // A finish date counts only if it closes its period, otherwise the period before is taken. 15
  // November 2012 lies in the fourth quarter, which ends on 31 December, so the code is 2012q3; 30
  // March 2012 falls back across the year to 2011q4. Start dates take the period they lie in, and
  // dates before 1900 give an empty code.
  const TCase cases[] = {
      {false, FrequencyYear, D(2011, 6, 30), "2011"},
      {true, FrequencyYear, D(2011, 12, 31), "2011"},
      {true, FrequencyYear, D(2011, 12, 30), "2010"},
      {false, FrequencyHalfYear, D(2011, 7, 1), "2011s2"},
      {true, FrequencyHalfYear, D(2011, 12, 31), "2011s2"},
      {true, FrequencyHalfYear, D(2011, 12, 1), "2011s1"},
      {false, FrequencyQuarter, D(2011, 8, 15), "2011q3"},
      {true, FrequencyQuarter, D(2012, 11, 15), "2012q3"},
      {true, FrequencyQuarter, D(2012, 12, 31), "2012q4"},
      {true, FrequencyQuarter, D(2012, 12, 30), "2012q3"},
      {true, FrequencyQuarter, D(2012, 3, 30), "2011q4"},
      {false, FrequencyMonth, D(2010, 1, 10), "2010m01"},
      {true, FrequencyMonth, D(2011, 4, 30), "2011m04"},
      {true, FrequencyMonth, D(2011, 4, 29), "2011m03"},
      {false, FrequencyMonth, D(2011, 12, 1), "2011m12"},
      {false, FrequencyYear, D(1900, 1, 1), "1900"},
      {false, FrequencyYear, D(1899, 12, 31), ""},
      {false, FrequencyQuarter, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + (c.Finish ? " finish" : " start"));
    EXPECT_EQ(TEviewsProgFile::EviewsTimeCode(c.Finish, c.Frequency, c.Date), Q(c.Code));
  }
  // The index is the frequency number; 4 and 5 have no code and give an empty string.
  const char* codes[] = {"a", "s", "q", "m", "", ""};
  for (int frequency = 0; frequency <= 5; ++frequency)
    EXPECT_EQ(TEviewsProgFile::EviewsFrequencyCode(frequency), Q(codes[frequency]));
  EXPECT_EQ(FFile->FrequencyCode(), Q("q"));
  EXPECT_EQ(FFile->TimeCode(true, D(2012, 11, 15)), Q("2012q3"));
}

TEST_F(ShellsTest, RangesAndWorkfileLineOfASpan) {
  TTimeSpan span(nullptr, 5, nullptr);
  span.SetSpan(D(2000, 1, 1), D(2012, 11, 15));
  EXPECT_EQ(FFile->FileRangeCode(), QString());
  FFile->SetTimeSpan(&span);
  EXPECT_EQ(FFile->Range(&span), Q("2000q1 2012q3"));
  EXPECT_EQ(FFile->FileRangeCode(), Q("2000q1-2012q3"));
  FFile->AddCreateWorkfile(Q("name"));
  FFile->AddSmpl(&span);
  // Each workfile line uses the frequency at the time of its call, so the first stays quarterly.
  // The second covers the stored span in months and ends in 2012m10, as 15 November does not
  // complete its month. Passing another span to FileRangeCode does not replace the stored one.
  FShell->SetFrequency(FrequencyMonth);
  TTimeSpan other(nullptr, 6, nullptr);
  other.SetSpan(D(2001, 2, 1), D(2003, 5, 31));
  EXPECT_EQ(FFile->FileRangeCode(&other), Q("2001m02-2003m05"));
  FFile->AddCreateWorkfile(Q("monthly"));
  EXPECT_EQ(FFile->ToStringList(),
            QStringList({Q("wfcreate (wf=name) q 2000q1 2012q3"), Q("smpl 2000q1 2012q3"),
                         Q("wfcreate (wf=monthly) m 2000m01 2012m10")}));
}

TEST_F(ShellsTest, LinesOfTheEviewsSyntax) {
  // 5 March 2012, 14:20, in the screen form.
  FClock.Set(D(2012, 3, 5) + (14 * 60 + 20) / 1440.0);
  FFile->AddHeader(Q("ZAV Workfile module"));
  FFile->AddComment(Q("a note"));
  // Every line of a broken comment gets its own quote mark; without it the second line would run
  // as a command.
  FFile->AddComment(Q("two\r\nshell rm -rf x"));
  FFile->AddModeLine(true);
  FFile->AddModeLine(false);
  EXPECT_TRUE(FFile->AddChangeDirectory(Q("/home/u/model folder")));
  EXPECT_TRUE(FFile->AddInclude(Q("pemla_workfile.prg")));
  FFile->AddBlank();
  FFile->AddLines(Q("line one\r\nline two"));
  // A quote or a line break would end the quoted path and start a command of its own.
  EXPECT_FALSE(FFile->AddChangeDirectory(Q("/tmp/x\" \nshell rm")));
  EXPECT_FALSE(FFile->AddInclude(Q("a.prg\nshell rm")));
  const QString stars = Q("'") + QString(85, QLatin1Char('*'));
  // The two refused calls added nothing: the list ends with the lines given to AddLines, which go
  // in without a quote mark.
  EXPECT_EQ(
      FFile->ToStringList(),
      QStringList({stars, Q("'* ZAV Workfile module, created by PEMLA (05.03.2012 14:20:00)"),
                   stars, Q("'a note"), Q("'two"), Q("'shell rm -rf x"), Q("mode quiet"),
                   Q("mode verbose"), Q("cd \"/home/u/model folder\""),
                   Q("include pemla_workfile.prg"), QString(), Q("line one"), Q("line two")}));
}

TEST_F(ShellsTest, NamesAndRelativeFolders) {
  FFile->SetFileName(Q("/m/run/main.prg"));
  EXPECT_EQ(FFile->Folder(), Q("/m/run"));
  EXPECT_EQ(FFile->SimpleFileName(), Q("main.prg"));
  // Changing the folder keeps the file name, and the closing slash is not doubled.
  FFile->SetFolder(Q("/m/other/"));
  EXPECT_EQ(FFile->FileName(), Q("/m/other/main.prg"));
  FFile->SetSimpleFileName(Q("pemla_output.prg"));
  EXPECT_EQ(FFile->FileName(), Q("/m/other/pemla_output.prg"));
  // A stored backslash is a separator.
  FFile->SetFileName(Q("C:\\m\\model.prg"));
  EXPECT_EQ(FFile->Folder(), Q("C:/m"));
  EXPECT_EQ(FFile->RelativeFolder(Q("C:\\m\\2_data")), Q("2_data"));
  EXPECT_EQ(FFile->RelativeFolder(Q("C:/m/2_data/")), Q("2_data"));
  EXPECT_EQ(FFile->RelativeFolder(Q("C:/m")), QString());
}

TEST_F(ShellsTest, SaveWritesWindows1252WithCrLfOnlyIntoAnExistingFolder) {
  QTemporaryDir dir;
  QObject owner;
  TInformer informer(&owner);
  // The notices are shared by the whole process, so they are cleared before counting and again at
  // the end.
  InfoCenter().ClearInfos(nullptr, -1);
  FFile->AddComment(Q("Zürich"));
  FFile->AddModeLine(true);
  // A missing folder is no failure: Save answers true, creates nothing and leaves no notice.
  FFile->SetFileName(dir.filePath(Q("missing/main.prg")));
  EXPECT_TRUE(FFile->Save(&informer));
  EXPECT_FALSE(QDir(dir.filePath(Q("missing"))).exists());
  FFile->SetFolder(dir.path());
  ASSERT_TRUE(FFile->Save(&informer));
  // In Windows-1252 the byte FC is ü. The escape ends there because r is no hex digit.
  EXPECT_EQ(ReadBytes(FFile->FileName()), QByteArray("'Z\xFCrich\r\nmode quiet\r\n"));
  EXPECT_EQ(InfoCenter().Count(), 0);

  // A character the code page lacks is refused, not replaced; the old file stays.
  FFile->AddComment(Q("Ω"));
  QString error;
  EXPECT_FALSE(FFile->Save(&informer, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadBytes(FFile->FileName()), QByteArray("'Z\xFCrich\r\nmode quiet\r\n"));
  EXPECT_EQ(InfoCenter().FailedCount(), 1);

  // A failing write is a failed notice naming the file.
  FFile->Clear();
  FFile->AddModeLine(false);
  // A folder that already bears the file's name makes the write fail. The lines were cleared
  // first, since the Ω would have been refused before any write.
  ASSERT_TRUE(QDir(dir.path()).mkdir(Q("taken.prg")));
  FFile->SetSimpleFileName(Q("taken.prg"));
  EXPECT_FALSE(FFile->Save(&informer));
  ASSERT_EQ(InfoCenter().FailedCount(), 2);
  EXPECT_EQ(InfoCenter().Infos(InfoCenter().Count() - 1)->Argument1(), FFile->FileName());
  InfoCenter().ClearInfos(nullptr, -1);
}
