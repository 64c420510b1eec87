/*
 * Keeps workbooks in memory and opens, edits, saves, recalculates and shows them, calling an
 * external spreadsheet engine for formula results and for XLS files that must keep more than their
 * values. An engine run works on files in a temporary folder with a profile of its own: the
 * workbook is encoded, the engine converts it as a child process, and the result is read back.
 * Both the recalculation and the XLS conversions go through RunEngine, which watches for failure,
 * time-out and a break by the user. A workbook that came in through the engine remembers its path
 * and time limit, because saving it as XLS needs the engine again. The window part keeps a list of
 * open workbook windows and reports when the first one appears or the last one goes.
 */
#include "analysis/vqn_Applications.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

#include "core/files/vqn_BIFF8Writer.h"
#include "core/files/vqn_Workbook.h"
#include "core/files/vqn_XLSXFile.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Progress.h"
#include "gui/forms/vqn_GUIFormWorkbook.h"

namespace {

// The sheet-name rules of the workbook layer (valid characters and length, no two names alike
// but for letter case); empty when the names can stand together.
QString SheetNamesError(const QStringList& ANames) {
  // The names are tried on a scratch workbook, so the caller can refuse them before its own
  // workbook has changed. An empty list passes without a check.
  TWorkbook probe;
  probe.ClearSheets();
  for (const QString& name : ANames)
    probe.AddSheet(name);
  QString error;
  if (!ANames.isEmpty() && !CheckWorkbookWritable(probe, TWorkbookVersion::Excel2007, &error))
    return error;
  return {};
}

// The workbook as its file would hold it, without touching the workbook or its file.
bool EncodeWorkbook(const TWorkbook& ABook, QByteArray& AData, QString& AError) {
  if (!CheckWorkbookWritable(ABook, ABook.Version(), &AError)) return false;
  // The version decides the format: Excel97 gives XLS bytes. Otherwise a workbook that still has
  // its source package is patched into it, and one without is written from nothing.
  if (ABook.Version() == TWorkbookVersion::Excel97)
    return WriteBIFF8Workbook(ABook, AData, &AError);
  if (ABook.CanPatchSource()) return PatchXLSX(ABook.SourcePackage(), ABook, AData, &AError);
  return WriteNewXLSX(ABook, AData, &AError);
}

// The cell keeps its place, formula and fill but loses the result of its last calculation.
void ForgetResult(TWorksheet& ASheet, qint64 AKey) {
  const int col = TWorksheet::KeyCol(AKey);
  const int row = TWorksheet::KeyRow(AKey);
  // The cell is copied whole and only its result fields are reset, which is how formula and fill
  // survive. The pointer is not tested, so the key must name a cell that exists; the callers take
  // their keys from FormulaCells.
  TWorkbookCell cell = *ASheet.Cell(col, row);
  cell.Kind = TWorkbookCellKind::Empty;
  cell.Text.clear();
  cell.Number = 0;
  ASheet.LoadCell(col, row, cell);
}

// The keys are collected first so that callers can rewrite the cells afterwards, not while
// ForEachCell is still walking the same sheet.
QList<qint64> FormulaCells(const TWorksheet& ASheet) {
  QList<qint64> keys;
  ASheet.ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
    if (ACell.Formula) keys << TWorksheet::CellKey(ACol, ARow);
  });
  return keys;
}

// Calculate calls this on each of its failures, so that results from before the failed run are not
// taken for current ones.
void ForgetFormulaResults(TWorkbook& ABook) {
  for (int i = 0; i < ABook.SheetCount(); ++i)
    for (const qint64 key : FormulaCells(*ABook.Sheet(i)))
      ForgetResult(*ABook.Sheet(i), key);
}

// Takes the results of the formula cells of ACalculated into ABook; cells that hold a constant
// in ABook stay as they are. False when the two hold different sheets.
bool TakeFormulaResults(const TWorkbook& ACalculated, TWorkbook& ABook) {
  // Names and order must both agree, since the sheets are paired by index below.
  if (ACalculated.SheetNames() != ABook.SheetNames()) return false;
  for (int i = 0; i < ABook.SheetCount(); ++i) {
    TWorksheet* sheet = ABook.Sheet(i);
    const QList<qint64> formulas = FormulaCells(*sheet);
    // Starts with every formula cell of the sheet and shrinks as results arrive. With formulas in
    // A1 and B1 and a result for A1 only, B1 is left over and loses its old result.
    QSet<qint64> unanswered(formulas.begin(), formulas.end());
    QList<std::pair<qint64, TWorkbookCell>> results;
    ACalculated.Sheet(i)->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& AResult) {
      if (!AResult.Formula) return;
      // A cell the engine reports as a formula may be missing here, in which case a new one is
      // made for it. An existing cell is copied, so only its result changes and its other fields
      // stay.
      const TWorkbookCell* own = sheet->Cell(ACol, ARow);
      if (own && !own->Formula) return;
      TWorkbookCell cell = own ? *own : TWorkbookCell();
      cell.Kind = AResult.Kind;
      cell.Text = AResult.Text;
      cell.Number = AResult.Number;
      cell.Formula = true;
      results.append({TWorksheet::CellKey(ACol, ARow), cell});
    });
    // The results are stored once the walk over the calculated sheet is over, so the own cells
    // looked up during the walk are not changed under it.
    for (const auto& [key, cell] : std::as_const(results)) {
      sheet->LoadCell(TWorksheet::KeyCol(key), TWorksheet::KeyRow(key), cell);
      unanswered.remove(key);
    }
    // A formula the engine gave no result for shows none.
    for (const qint64 key : std::as_const(unanswered))
      ForgetResult(*sheet, key);
  }
  return true;
}

// The private profile makes the engine recalculate every formula when it loads a file, whoever
// saved it; its default trusts the results stored by some programs.
QByteArray EngineProfileSettings() {
  return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                           "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop "
                           "oor:name=\"OOXMLRecalcMode\" "
                           "oor:op=\"fuse\"><value>0</value></prop></item>\n"
                           "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop "
                           "oor:name=\"ODFRecalcMode\" "
                           "oor:op=\"fuse\"><value>0</value></prop></item>\n"
                           "</oor:items>\n");
}

// Only the end of a long message is kept: 700 characters become "..." and the last 500. Standard
// output goes to the null device, so standard error is the one source.
QString EngineOutput(QProcess& AProcess) {
  QString text = QString::fromLocal8Bit(AProcess.readAllStandardError()).trimmed();
  if (text.size() > 500) text = QStringLiteral("...") + text.right(500);
  return text;
}

// The engine and whatever it starts run as one process group, so a stop reaches them all.
void StopEngine(QProcess& AProcess) {
  if (AProcess.state() == QProcess::NotRunning) return;
  // RunEngine has the child call setsid, which makes its process ID the ID of a new group as well;
  // the negative number addresses that whole group. The plain kill after it goes to the engine
  // process alone, and the wait of at most five seconds lets QProcess take note of the exit.
  const qint64 id = AProcess.processId();
  if (id > 0) ::kill(-pid_t(id), SIGKILL);
  AProcess.kill();
  AProcess.waitForFinished(5000);
}

// Converts AInput to AOutputFolder in the format AFormat ("xls", "xlsx"; empty: the input's
// own); the result has the input's base name. False with the reason.
bool RunEngine(const QString& AEngine, int ATimeOutMSecs, const QString& AProfile,
               const QString& AInput, const QString& AOutputFolder, QString& AError,
               const QString& AFormat = QString()) {
  // The format is also the suffix by which the output file is looked for at the end, so the two
  // must agree.
  const QString format = AFormat.isEmpty() ? QFileInfo(AInput).suffix() : AFormat;
  QProcess process;
  process.setProgram(AEngine);
  // A separate UserInstallation keeps the run apart from an office program the user may have open,
  // with its own settings and lock.
  process.setArguments({QStringLiteral("-env:UserInstallation=") +
                            QUrl::fromLocalFile(AProfile).toString(QUrl::FullyEncoded),
                        QStringLiteral("--headless"), QStringLiteral("--norestore"),
                        QStringLiteral("--nologo"), QStringLiteral("--nodefault"),
                        QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"), format,
                        QStringLiteral("--outdir"), AOutputFolder, AInput});
  process.setWorkingDirectory(QFileInfo(AInput).absolutePath());
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  // Runs in the child before the program starts. Without a session of its own the engine would
  // share our process group, and StopEngine could not reach the engine's children by group.
  process.setChildProcessModifier([] { ::setsid(); });
  process.start();
  if (!process.waitForStarted(30000)) {
    AError = QStringLiteral("The spreadsheet engine \"%1\" could not start: %2")
                 .arg(AEngine, process.errorString());
    StopEngine(process);
    return false;
  }
  // Long runs show the progress window, whose ESC stops the engine.
  TProgress& progress = Progress();
  // A progress run already started by a caller is left alone: it is neither restarted nor stopped
  // here, but its break is still obeyed in the loop.
  const bool ownProgress = !progress.InProgress();
  if (ownProgress) progress.Init(1, QStringLiteral("Recalculating workbook"), true);
  QElapsedTimer clock;
  clock.start();
  bool timedOut = false;
  bool broken = false;
  // Each wait lasts at most 100 ms, which sets how quickly a break or the time limit is noticed.
  // waitForFinished also returns false when the process is no longer running, so the state is
  // tested too or the loop would go on until the time-out.
  while (!process.waitForFinished(100) && process.state() != QProcess::NotRunning) {
    if (ownProgress) progress.Update(0);
    if (progress.CheckBreakByUser()) {
      broken = true;
      break;
    }
    if (clock.elapsed() > ATimeOutMSecs) {
      timedOut = true;
      break;
    }
  }
  if (ownProgress) progress.Stop();
  if (timedOut || broken) {
    StopEngine(process);
    // A break and a time-out end the run the same way and differ only in the text. The limit is
    // shown in seconds: 1500 ms reads as 1.5.
    AError = broken ? QStringLiteral("Break by user")
                    : QStringLiteral("The spreadsheet engine did not finish within %1 seconds.")
                          .arg(ATimeOutMSecs / 1000.0, 0, 'g', 3);
    return false;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    AError =
        QStringLiteral("The spreadsheet engine failed (exit code %1).").arg(process.exitCode());
    if (const QString output = EngineOutput(process); !output.isEmpty())
      AError += QLatin1Char(' ') + output;
    return false;
  }
  // A zero exit code does not prove that a file was written, so the file itself is looked for. For
  // the input "workbook.xlsx" and the format "xls" it is "workbook.xls" in the output folder.
  if (!QFileInfo(QDir(AOutputFolder)
                     .filePath(QFileInfo(AInput).completeBaseName() + QLatin1Char('.') + format))
           .isFile()) {
    AError = QStringLiteral("The spreadsheet engine wrote no recalculated workbook.");
    if (const QString output = EngineOutput(process); !output.isEmpty())
      AError += QLatin1Char(' ') + output;
    return false;
  }
  return true;
}

// Runs the engine on AData (a workbook of format AFrom) and gives the workbook in format ATo.
bool ConvertThroughEngine(const QString& AEngine, int ATimeOutMSecs, const QByteArray& AData,
                          const QString& AFrom, const QString& ATo, QByteArray& AResult,
                          QString& AError) {
  const QFileInfo engine(AEngine);
  if (AEngine.isEmpty() || !engine.isFile() || !engine.isExecutable()) {
    AError = QStringLiteral("No spreadsheet engine to convert the workbook.");
    return false;
  }
  // The folder and all in it are removed when this object goes out of scope, on every return path,
  // so the result must be read into memory before the end.
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/pemla-convert-XXXXXX"));
  const QString profile = work.filePath(QStringLiteral("profile"));
  const QString outFolder = work.filePath(QStringLiteral("out"));
  const QString input = work.filePath(QStringLiteral("workbook.") + AFrom);
  QString error;
  // The settings must be in the profile's "user" folder before the engine starts, as it reads them
  // at start-up. The conditions run in order and stop at the first failure.
  if (!work.isValid() || !QDir().mkpath(profile + QStringLiteral("/user")) ||
      !QDir().mkpath(outFolder) ||
      !WriteFileAtomically(profile + QStringLiteral("/user/registrymodifications.xcu"),
                           EngineProfileSettings(), &error) ||
      !WriteFileAtomically(input, AData, &error)) {
    AError = QStringLiteral("Unable to prepare the workbook for conversion: ") + error;
    return false;
  }
  if (!RunEngine(AEngine, ATimeOutMSecs, profile, input, outFolder, AError, ATo)) return false;
  // The input is always called "workbook", so the name of the result follows from ATo alone.
  QFile result(QDir(outFolder).filePath(QStringLiteral("workbook.") + ATo));
  if (!result.open(QIODevice::ReadOnly)) {
    AError = QStringLiteral("Unable to read the converted workbook: ") + result.errorString();
    return false;
  }
  AResult = result.readAll();
  return true;
}

} // namespace

// ---- TExcelWorkBook ----

TExcelWorkBook::TExcelWorkBook() : FBook(std::make_unique<TWorkbook>()) {}

TExcelWorkBook::~TExcelWorkBook() = default;

QString TExcelWorkBook::FileName() const {
  return FBook->Filename();
}

bool TExcelWorkBook::SaveAs(const QString& AFileName, QString& AError) {
  AError.clear();
  // The engine path is filled in by OpenThroughEngine. With no path, or with a target that is not
  // XLS, the workbook layer writes the file itself.
  if (FEnginePath.isEmpty() || TWorkbook::VersionOfFile(AFileName) != TWorkbookVersion::Excel97)
    return FBook->SaveToFile(AFileName, &AError);
  // An XLS file taken in through the engine goes out through it: the workbook is held as XLSX.
  QByteArray xlsx;
  QByteArray xls;
  // The target is written last, after encoding and conversion have succeeded, so a failed
  // conversion does not touch it. The workbook takes the new name only after the write.
  if (!EncodeWorkbook(*FBook, xlsx, AError) ||
      !ConvertThroughEngine(FEnginePath, FTimeOutMSecs, xlsx, QStringLiteral("xlsx"),
                            QStringLiteral("xls"), xls, AError) ||
      !WriteFileAtomically(AFileName, xls, &AError))
    return false;
  FBook->SetFilename(AFileName);
  return true;
}

bool TExcelWorkBook::OpenThroughEngine(const QString& AFileName, const QString& AEnginePath,
                                       int ATimeOutMSecs, QString& AError) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    AError = file.errorString();
    return false;
  }
  QByteArray xlsx;
  if (!ConvertThroughEngine(AEnginePath, ATimeOutMSecs, file.readAll(), QStringLiteral("xls"),
                            QStringLiteral("xlsx"), xlsx, AError))
    return false;
  // The workbook layer loads from a file, so the converted bytes go through a temporary copy that
  // is gone after the return.
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/pemla-open-XXXXXX"));
  const QString copy = work.filePath(QStringLiteral("workbook.xlsx"));
  if (!work.isValid() || !WriteFileAtomically(copy, xlsx, &AError) ||
      !FBook->LoadFromFile(copy, &AError))
    return false;
  // The load was made from the temporary copy, so the name is set back to the user's file. The
  // engine path and time limit are kept for SaveAs, and only once everything before has succeeded.
  FBook->SetFilename(AFileName);
  FEnginePath = AEnginePath;
  FTimeOutMSecs = ATimeOutMSecs;
  return true;
}

// ---- TExcelApplication ----

TExcelApplication::~TExcelApplication() = default;

// Our workbook layer is always at hand: opening only marks the object as in use.
void TExcelApplication::Open() {
  FConnected = true;
}

void TExcelApplication::Close() {
  FConnected = false;
}

// An existing file is loaded, and any other name gives a fresh workbook with three sheets.
// AWorkBook is emptied first and filled only on success, so after a failure it holds nil.
bool TExcelApplication::NewWorkBook(const QString& AFileName,
                                    std::unique_ptr<TExcelWorkBook>& AWorkBook, QString& AError) {
  AError.clear();
  AWorkBook.reset();
  Open();
  auto workbook = std::make_unique<TExcelWorkBook>();
  TWorkbook& book = workbook->Book();
  if (!AFileName.isEmpty() && QFileInfo(AFileName).isFile()) {
    QString error;
    // Our XLS writer keeps values only: with the engine at hand, an XLS file is taken in as
    // XLSX, so that its formulas, formats and other sheets survive the write.
    const QString engine = ConversionEngine();
    const bool xls = TWorkbook::VersionOfFile(AFileName) == TWorkbookVersion::Excel97;
    if (xls && !engine.isEmpty()) {
      if (!workbook->OpenThroughEngine(AFileName, engine, ConversionTimeOutMSecs(), error)) {
        AError = QStringLiteral("Unable to create new Excel workbook. ") + error;
        return false;
      }
      AWorkBook = std::move(workbook);
      return true;
    }
    if (!book.LoadFromFile(AFileName, &error)) {
      AError = QStringLiteral("Unable to create new Excel workbook. ") + error;
      return false;
    }
  } else {
    // The sheets a new TWorkbook may start with are dropped, leaving exactly Sheet1, Sheet2 and
    // Sheet3. The version comes from the file name, though no file is there yet.
    book.ClearSheets();
    for (int i = 1; i <= 3; ++i)
      book.AddSheet(QStringLiteral("Sheet%1").arg(i));
    book.SetVersion(TWorkbook::VersionOfFile(AFileName));
  }
  AWorkBook = std::move(workbook);
  return true;
}

// Lets go of the workbook without saving it; changes to be kept must go through SaveAs first.
void TExcelApplication::CloseWorkBook(std::unique_ptr<TExcelWorkBook>& AWorkBook, QString& AError) {
  AError.clear();
  AWorkBook.reset();
}

bool TExcelApplication::RetrieveSheetList(const TExcelWorkBook* AWorkBook, QStringList& AList,
                                          QString& AError) {
  AError.clear();
  // No workbook is not an error: the call succeeds and AList keeps what it held.
  if (!AWorkBook) return true;
  AList = AWorkBook->Book().SheetNames();
  return true;
}

bool TExcelApplication::RetrieveSheetList(const QString& AFileName, QStringList& AList,
                                          QString& AError) {
  AError.clear();
  // A missing file or an empty name counts as success and leaves AList as it was, so a caller
  // should pass in an empty list.
  if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile()) return true;
  Open();
  TWorkbook book;
  if (!book.LoadFromFile(AFileName)) {
    AError = QStringLiteral("Excel OLE | Unable to open file: ") + AFileName;
    return false;
  }
  AList = book.SheetNames();
  return true;
}

bool TExcelApplication::InsertSheet(TExcelWorkBook* AWorkBook, const QString& ASheetName,
                                    QString& AError) {
  AError.clear();
  if (!AWorkBook) return true;
  TWorkbook& book = AWorkBook->Book();
  QStringList names = book.SheetNames();
  // An exact match means there is nothing to do. With "Data" present, "data" gets past this line
  // and is refused by the name check below.
  if (names.contains(ASheetName, Qt::CaseSensitive)) return true;
  // A name that differs only in letter case is taken too.
  names.prepend(ASheetName);
  if (const QString error = SheetNamesError(names); !error.isEmpty()) {
    AError = QStringLiteral("Unable to insert sheet \"%1\". %2").arg(ASheetName, error);
    return false;
  }
  // The new sheet goes in front of the others.
  book.InsertSheet(0, ASheetName);
  return true;
}

bool TExcelApplication::DeleteSheets(TExcelWorkBook* AWorkBook, const QStringList* AList,
                                     QString& AError) {
  AError.clear();
  if (!AWorkBook || !AList) return true;
  TWorkbook& book = AWorkBook->Book();
  // Going from the last sheet to the first keeps the remaining indexes right, as a deletion moves
  // only the sheets behind it. Names match here without regard to letter case, unlike the exact
  // match in InsertSheet.
  for (int i = book.SheetCount() - 1; i >= 0; --i)
    if (AList->contains(book.Sheet(i)->Name(), Qt::CaseInsensitive)) book.DeleteSheet(i);
  return true;
}

bool TExcelApplication::ReplaceSheets(TExcelWorkBook* AWorkBook, const QStringList* AList,
                                      QString& AError) {
  AError.clear();
  if (!AWorkBook || !AList) return true;
  // The names are checked before the old sheets are cleared, so a refused list leaves the workbook
  // as it was.
  if (const QString error = SheetNamesError(*AList); !error.isEmpty()) {
    AError = QStringLiteral("Unable to create sheets. ") + error;
    return false;
  }
  TWorkbook& book = AWorkBook->Book();
  book.ClearSheets();
  for (const QString& name : *AList)
    book.AddSheet(name);
  return true;
}

bool TExcelApplication::ClearSheets(TExcelWorkBook* AWorkBook, QString& AError) {
  AError.clear();
  if (AWorkBook) AWorkBook->Book().ClearSheets();
  return true;
}

bool TExcelApplication::DisableAutoCalc(QString& AError) {
  AError.clear();
  // Only the flag is set here; no workbook is calculated or changed.
  FAutoCalc = false;
  return true;
}

bool TExcelApplication::EnableAutoCalc(QString& AError) {
  AError.clear();
  FAutoCalc = true;
  return true;
}

// ---- TExcelApplicationWork ----

TExcelApplicationWork::TExcelApplicationWork() : FEnginePath(DefaultEnginePath()) {}

// The environment variable wins and is returned as it stands, without a look at the file;
// ConversionEngine and Calculate test it before use. Otherwise the first program found on the
// search path is taken, "soffice" before "libreoffice", and the result is empty when there is
// neither.
QString TExcelApplicationWork::DefaultEnginePath() {
  const QString configured = qEnvironmentVariable("PEMLA_SPREADSHEET_ENGINE");
  if (!configured.isEmpty()) return configured;
  for (const char* name : {"soffice", "libreoffice"})
    if (const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        !found.isEmpty())
      return found;
  return {};
}

// Gives the path only if it names an executable file, otherwise an empty string, on which
// NewWorkBook loads XLS files directly.
QString TExcelApplicationWork::ConversionEngine() const {
  const QFileInfo engine(FEnginePath);
  return !FEnginePath.isEmpty() && engine.isFile() && engine.isExecutable() ? FEnginePath
                                                                            : QString();
}

bool TExcelApplicationWork::Calculate(TExcelWorkBook& AWorkBook, QString& AError) {
  AError.clear();
  TWorkbook& book = AWorkBook.Book();
  // Every failure goes through here, so an error always comes with formula cells that show no
  // result. The formulas themselves stay.
  auto fail = [&](const QString& AText) {
    ForgetFormulaResults(book);
    AError = AText;
    return false;
  };
  const QFileInfo engine(FEnginePath);
  if (FEnginePath.isEmpty())
    return fail(QStringLiteral(
        "No spreadsheet engine to recalculate the workbook: install LibreOffice Calc "
        "or name its program in PEMLA_SPREADSHEET_ENGINE."));
  if (!engine.isFile() || !engine.isExecutable())
    return fail(QStringLiteral("The spreadsheet engine \"%1\" is not installed or not a program.")
                    .arg(FEnginePath));

  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/pemla-calc-XXXXXX"));
  const QString profile = work.filePath(QStringLiteral("profile"));
  const QString outFolder = work.filePath(QStringLiteral("out"));
  // The suffix must match what EncodeWorkbook writes for this version. RunEngine gets no format
  // here and takes it from the suffix, so the result has the same name in the other folder.
  const QString input =
      work.filePath(book.Version() == TWorkbookVersion::Excel2007 ? QStringLiteral("workbook.xlsx")
                                                                  : QStringLiteral("workbook.xls"));
  QByteArray data;
  QString error;
  if (!work.isValid() || !QDir().mkpath(profile + QStringLiteral("/user")) ||
      !QDir().mkpath(outFolder))
    return fail(QStringLiteral("No temporary folder for the recalculation: ") + work.errorString());
  if (!WriteFileAtomically(profile + QStringLiteral("/user/registrymodifications.xcu"),
                           EngineProfileSettings(), &error) ||
      !EncodeWorkbook(book, data, error) || !WriteFileAtomically(input, data, &error))
    return fail(QStringLiteral("Unable to prepare the workbook for recalculation: ") + error);
  if (!RunEngine(FEnginePath, FTimeOutMSecs, profile, input, outFolder, error)) return fail(error);

  // The engine's file is loaded into a workbook of its own and only formula results are taken from
  // it, so constants and formats in the caller's workbook are not replaced by the engine's version
  // of them.
  TWorkbook calculated;
  if (!calculated.LoadFromFile(QDir(outFolder).filePath(QFileInfo(input).fileName()), &error))
    return fail(QStringLiteral("Unable to read the recalculated workbook: ") + error);
  if (!TakeFormulaResults(calculated, book))
    return fail(QStringLiteral("The recalculated workbook holds other sheets than the workbook."));
  return true;
}

// ---- TExcelApplicationShow ----

TExcelApplicationShow::TExcelApplicationShow(QWidget* AWindowParent)
    : FWindowParent(AWindowParent), FContext(std::make_unique<QObject>()) {}

TExcelApplicationShow::~TExcelApplicationShow() {
  // Destroying the context first cuts the connections to Forget. Otherwise each delete below would
  // call it and erase entries from the list this loop is walking.
  FContext.reset();
  for (const TWindowEntry& entry : FWindows)
    delete entry.Window.data();
}

// A window the user closed goes when its events are done; it counts no more from the close.
bool TExcelApplicationShow::Connected() const {
  // An entry may outlive its window, so the pointer is tested before the visibility.
  return std::any_of(FWindows.begin(), FWindows.end(), [](const TWindowEntry& AEntry) {
    return AEntry.Window && AEntry.Window->isVisible();
  });
}

void TExcelApplicationShow::NotifyConnection() {
  const bool connected = Connected();
  if (connected == FReportedConnected) return;
  // The new state is stored before the callback runs, so a call that comes back here from the
  // callback finds no change and does not report it twice.
  FReportedConnected = connected;
  if (FOnConnectedChanged) FOnConnectedChanged(connected);
}

void TExcelApplicationShow::Close() {
  // The list is moved out first, because closing a window can destroy it and lead to Forget, which
  // erases from FWindows. The loop then walks a list that nobody else changes.
  const std::vector<TWindowEntry> windows = std::move(FWindows);
  FWindows.clear();
  for (const TWindowEntry& entry : windows)
    if (entry.Window) entry.Window->close();
  TExcelApplication::Close();
  NotifyConnection();
}

// Hidden windows that still exist are listed too, unlike in Connected and WindowOf.
QList<TGUIFormWorkbook*> TExcelApplicationShow::Windows() const {
  QList<TGUIFormWorkbook*> windows;
  for (const TWindowEntry& entry : FWindows)
    if (entry.Window) windows << entry.Window.data();
  return windows;
}

TGUIFormWorkbook* TExcelApplicationShow::WindowOf(const QString& AFileName) const {
  // Canonical paths let a relative path or a symbolic link find the window of the same file. The
  // path is empty when the file does not exist; without the test below, such a name would match a
  // window whose own file is gone.
  const QString wanted = QFileInfo(AFileName).canonicalFilePath();
  if (wanted.isEmpty()) return nullptr;
  for (const TWindowEntry& entry : FWindows) {
    TGUIFormWorkbook* window = entry.Window;
    if (window && window->isVisible() &&
        QFileInfo(window->FileName()).canonicalFilePath() == wanted)
      return window;
  }
  return nullptr;
}

void TExcelApplicationShow::Forget(QObject* AWindow) {
  // When a window's destroyed signal arrives, its guarded pointer is already nil, so the entry is
  // also known by its key, an address that is compared but not followed. Show calls this with a
  // living window, which only the key can match.
  std::erase_if(FWindows, [AWindow](const TWindowEntry& AEntry) {
    return AEntry.Window.isNull() || AEntry.Key == AWindow;
  });
  NotifyConnection();
}

// Returns an empty string on success and the reason otherwise. A file that is already on show is
// loaded again into its own window, so there is one window per file.
QString TExcelApplicationShow::Show(const QString& AFileLoc, const QString& ASheetName,
                                    const QString& ARange) {
  if (AFileLoc.isEmpty() || !QFileInfo(AFileLoc).isFile())
    return QStringLiteral("File not found: ") + AFileLoc;
  Open();
  TGUIFormWorkbook* window = WindowOf(AFileLoc);
  if (!window) {
    window = MakeGUIForm<TGUIFormWorkbook>(FWindowParent.data());
    window->Init();
    FWindows.push_back({window, window});
    // The context object is the receiver, so the connection ends with it and the lambda cannot run
    // on a destroyed TExcelApplicationShow.
    QObject::connect(window, &QObject::destroyed, FContext.get(),
                     [this](QObject* AWindow) { Forget(AWindow); });
  }
  QString error;
  // On failure the window is dropped from the list before it is closed. This also holds for a
  // window that was already open and failed to load its file again.
  if (!window->LoadFile(AFileLoc, error)) {
    // A window that cannot show its file has nothing to offer.
    Forget(window);
    window->close();
    return error;
  }
  window->show();
  window->raise();
  window->activateWindow();
  NotifyConnection();
  // A range that cannot be shown gives an error text, but the window stays open with the file
  // loaded.
  window->ShowRange(ASheetName, ARange, error);
  return error;
}
