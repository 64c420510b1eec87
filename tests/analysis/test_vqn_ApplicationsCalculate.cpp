// Recalculation of workbooks by the spreadsheet engine: LibreOffice itself where it is installed,
// and stand-in programs for the ways a run can fail.
#include "TestUtils.h"

#include "analysis/vqn_Applications.h"
#include "core/files/vqn_Workbook.h"
#include "core/files/vqn_XLSXFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A process that ended but was not reaped yet counts as gone.
bool Running(const QString& APid) {
  for (int i = 0; i < 50; ++i) {
    const QByteArray stat = ReadBytes(Q("/proc/") + APid + Q("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z")) return false;
    QThread::msleep(20);
  }
  return true;
}

class CalculateTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // Data: B1 1.5, C1 =B1*2, B2 TRUE, A5 =B1+1, A6 =B2+1 whose stored result (99) is stale.
    Book = HomePath() + Q("/report.xlsx");
    ASSERT_TRUE(QFile::copy(FixturePath(Q("xlsx_saved_by_libreoffice_stale_results.xlsx")), Book));
    QFile::setPermissions(Book, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    ASSERT_TRUE(Excel.NewWorkBook(Book, Workbook, error)) << error.toStdString();
    Data = Workbook->Book().Sheet(0);
    Data->SetNumber(1, 0, 10);
  }
  // A stand-in engine: a shell script that gets the engine's arguments.
  QString StandIn(const QByteArray& ABody, const QString& AName = QStringLiteral("engine.sh")) {
    const QString path = HomePath() + QLatin1Char('/') + AName;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + ABody);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  QString At(const char* ACell) const {
    int col = 0;
    int row = 0;
    EXPECT_TRUE(ParseCellReference(QString::fromLatin1(ACell), col, row));
    return Data->AsText(col, row);
  }

  QString Book;
  TExcelApplicationWork Excel;
  std::unique_ptr<TExcelWorkBook> Workbook;
  TWorksheet* Data{nullptr};
};

TEST_F(CalculateTest, LibreOfficeRecalculatesTheWorkbookOnATemporaryCopy) {
  const QString engine = QStandardPaths::findExecutable(Q("soffice"));
  if (engine.isEmpty())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: scripts/install-deps.sh installs it";
  Excel.SetEnginePath(engine);
  const QByteArray before = ReadBytes(Book);
  EXPECT_EQ(At("A6"), Q("99"));
  QString error;
  ASSERT_TRUE(Excel.Calculate(*Workbook, error)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(At("B1"), Q("10"));
  EXPECT_EQ(At("C1"), Q("20"));
  EXPECT_EQ(At("A5"), Q("11"));
  EXPECT_EQ(At("A6"), Q("2"));
  EXPECT_EQ(At("B2"), Q("TRUE"));
  EXPECT_EQ(ReadBytes(Book), before);

  // The results change no formula: a save writes the value set and keeps the formulas.
  ASSERT_TRUE(Workbook->SaveAs(Book, error)) << error.toStdString();
  TWorkbook saved;
  ASSERT_TRUE(saved.LoadFromFile(Book, &error)) << error.toStdString();
  EXPECT_EQ(saved.Sheet(0)->AsText(1, 0), Q("10"));
  EXPECT_TRUE(saved.Sheet(0)->Cell(2, 0)->Formula);
  EXPECT_TRUE(saved.Sheet(0)->Cell(0, 5)->Formula);
}

TEST_F(CalculateTest, WithoutAWorkingEngineNoStaleResultIsReadBack) {
  struct TCase {
    const char* Name;
    QString Engine;
    const char* ErrorPart;
  };
  const TCase cases[] = {
      {"none installed", QString(), "install LibreOffice Calc"},
      {"missing program", HomePath() + Q("/no/soffice"), "is not installed or not a program"},
      {"fails", StandIn("echo 'engine broke' >&2\nexit 3\n", Q("fails.sh")),
       "failed (exit code 3). engine broke"},
      {"writes nothing", StandIn("exit 0\n", Q("silent.sh")), "wrote no recalculated workbook"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QString error;
    ASSERT_TRUE(Excel.NewWorkBook(Book, Workbook, error));
    Data = Workbook->Book().Sheet(0);
    Data->SetNumber(1, 0, 10);
    Excel.SetEnginePath(c.Engine);
    EXPECT_FALSE(Excel.Calculate(*Workbook, error));
    EXPECT_TRUE(error.contains(Q(c.ErrorPart))) << error.toStdString();
    // The formulas show no result; values and text stay.
    EXPECT_EQ(At("C1"), QString());
    EXPECT_EQ(At("A6"), QString());
    EXPECT_TRUE(Data->Cell(2, 0)->Formula);
    EXPECT_EQ(At("B1"), Q("10"));
    EXPECT_EQ(At("A1"), Q("Label"));
  }
}

TEST_F(CalculateTest, EngineRunsWithAnArgumentListAPrivateProfileAndATimeOut) {
  // Records its arguments and the profile's settings, then hands the copy back unchanged.
  const QString record = HomePath() + Q("/arguments.txt");
  const QString settings = HomePath() + Q("/settings.xcu");
  Excel.SetEnginePath(StandIn(
      QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                     "profile=$(printf '%s' \"$1\" | sed 's#^-env:UserInstallation=file://##')\n"
                     "cp \"$profile/user/registrymodifications.xcu\" '%2'\n"
                     "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                     "cp \"$1\" \"$out/\"\n")
          .arg(record, settings)
          .toUtf8()));
  QString error;
  ASSERT_TRUE(Excel.Calculate(*Workbook, error)) << error.toStdString();
  const QStringList arguments =
      QString::fromUtf8(ReadBytes(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(arguments.size(), 11) << arguments.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(arguments.at(0).startsWith(Q("-env:UserInstallation=file:///")));
  EXPECT_EQ(arguments.mid(1, 7),
            (QStringList{Q("--headless"), Q("--norestore"), Q("--nologo"), Q("--nodefault"),
                         Q("--nolockcheck"), Q("--convert-to"), Q("xlsx")}));
  EXPECT_EQ(arguments.at(8), Q("--outdir"));
  EXPECT_TRUE(arguments.at(10).endsWith(Q("/workbook.xlsx")));
  EXPECT_TRUE(ReadBytes(settings).contains("OOXMLRecalcMode"));
  // The temporary copy and the profile are gone; the workbook took the copy's results.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(arguments.at(10)).absolutePath()));
  EXPECT_EQ(At("A6"), Q("99"));

  // A run past the time-out is stopped with everything it started.
  const QString pidFile = HomePath() + Q("/child.pid");
  Excel.SetEnginePath(
      StandIn(QStringLiteral("sleep 30 &\necho $! > '%1'\nwait\n").arg(pidFile).toUtf8()));
  Excel.SetTimeOutMSecs(300);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(Excel.Calculate(*Workbook, error));
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(error, Q("The spreadsheet engine did not finish within 0.3 seconds."));
  const QString child = QString::fromLatin1(ReadBytes(pidFile)).trimmed();
  ASSERT_FALSE(child.isEmpty());
  EXPECT_FALSE(Running(child)) << "the engine's child still runs";
  EXPECT_EQ(At("A6"), QString());
}

} // namespace
