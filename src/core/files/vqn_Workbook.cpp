#include "core/files/vqn_Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/files/vqn_BIFF8Writer.h"
#include "core/files/vqn_XLSReader.h"
#include "core/files/vqn_XLSXFile.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/all_ZipLibraries.h"

#include <xlsxwriter.h>
#include <zip.h>

namespace {

constexpr int XLSMaxRows = 65536;
constexpr int XLSMaxCols = 256;

QString WorkbookSheetText(const QString& AName) {
  return QStringLiteral("sheet \"%1\"").arg(AName);
}

QString WorkbookWithFile(const QString& AFileName, const QString& AText) {
  return QDir::toNativeSeparators(AFileName) + QStringLiteral(": ") + AText;
}

void WorkbookSetError(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
}

QString BreakByUserText() {
  return QStringLiteral("Break by user");
}

// A literal "_xHHHH_" in a cell text would read as an escaped character: its underscore is
// escaped itself (the XLSX writer escapes control characters, not this).
QString EscapeCodePatterns(const QString& AText) {
  if (!AText.contains(QLatin1String("_x"))) return AText;
  static const QRegularExpression pattern(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
  QString text = AText;
  return text.replace(pattern, QStringLiteral("_x005F_"));
}

quint32 WorkbookToRGB(TWorkbookColor AColor) {
  return ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

} // namespace

bool IsValidSheetName(const QString& AName, QString& AReason) {
  if (AName.isEmpty()) {
    AReason = QStringLiteral("a sheet name must not be empty");
    return false;
  }
  if (AName.size() > 31) {
    AReason = QStringLiteral("a sheet name has at most 31 characters");
    return false;
  }
  for (QChar c : AName) {
    if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20) {
      AReason = QStringLiteral("a sheet name must not hold the character \"%1\"").arg(c);
      return false;
    }
  }
  if (AName.startsWith(QLatin1Char('\'')) || AName.endsWith(QLatin1Char('\''))) {
    AReason = QStringLiteral("a sheet name must not begin or end with an apostrophe");
    return false;
  }
  return true;
}

QString ValidSheetName(const QString& AText) {
  QString name;
  for (QChar c : AText)
    name += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? QLatin1Char('_') : c;
  while (name.startsWith(QLatin1Char('\'')))
    name.remove(0, 1);
  name = name.left(31);
  while (name.endsWith(QLatin1Char('\'')))
    name.chop(1);
  return name.isEmpty() ? QStringLiteral("_") : name;
}

// ---- TWorksheet ----

void TWorksheet::UpdateLastCol() const {
  if (FLastColValid) return;
  // Each row keeps its cells in column order: its last one is its widest.
  FLastCol = -1;
  for (const auto& [row, cells] : FRows)
    if (!cells.empty()) FLastCol = std::max(FLastCol, cells.back().Col);
  FLastColValid = true;
}

int TWorksheet::LastRow() const {
  return FRows.empty() ? -1 : FRows.rbegin()->first;
}

int TWorksheet::LastCol() const {
  UpdateLastCol();
  return FLastCol;
}

TWorksheet::TRows::iterator TWorksheet::FindRow(int ARow) {
  // A table is written along its rows or down its columns: the next cell is on the row written
  // last, on the row after it, or, at the foot of a column, on the first row.
  if (FCurrentRow != FRows.end()) {
    if (FCurrentRow->first == ARow) return FCurrentRow;
    if (const auto next = std::next(FCurrentRow); next != FRows.end() && next->first == ARow)
      return next;
  }
  if (FRows.empty() || FRows.rbegin()->first < ARow) return FRows.end();
  if (FRows.begin()->first == ARow) return FRows.begin();
  return FRows.find(ARow);
}

TWorksheet::TRows::const_iterator TWorksheet::FindRow(int ARow) const {
  if (FCurrentRow != FRows.end() && FCurrentRow->first == ARow) return FCurrentRow;
  return FRows.find(ARow);
}

TWorksheet::TRow::const_iterator TWorksheet::ColumnBound(const TRow& ACells, int ACol) const {
  // Cells mostly come, and are looked for, at the end of their row.
  if (ACells.empty() || ACells.back().Col < ACol) return ACells.end();
  if (ACells.back().Col == ACol) return ACells.end() - 1;
  return std::lower_bound(ACells.begin(), ACells.end(), ACol,
                          [this](const TStoredCell& ACell, int AColumn) {
                            ++FSearchSteps;
                            return ACell.Col < AColumn;
                          });
}

const TWorkbookCell* TWorksheet::Cell(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= WorkbookMaxCols || ARow >= WorkbookMaxRows) return nullptr;
  const auto row = FindRow(ARow);
  if (row == FRows.end()) return nullptr;
  const auto it = ColumnBound(row->second, ACol);
  return it != row->second.end() && it->Col == ACol ? &it->Cell : nullptr;
}

TWorkbookCellKind TWorksheet::CellKind(int ACol, int ARow) const {
  const TWorkbookCell* cell = Cell(ACol, ARow);
  return cell ? cell->Kind : TWorkbookCellKind::Empty;
}

QString TWorksheet::AsText(int ACol, int ARow) const {
  const TWorkbookCell* cell = Cell(ACol, ARow);
  if (!cell) return {};
  switch (cell->Kind) {
  case TWorkbookCellKind::Empty:
    return {};
  case TWorkbookCellKind::Text:
  case TWorkbookCellKind::Error:
    return cell->Text;
  case TWorkbookCellKind::Number:
    return FormatFloatGeneral(cell->Number, 15, 0, QLatin1Char('.'));
  case TWorkbookCellKind::Boolean:
    return cell->Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  }
  return {};
}

bool TWorksheet::AsFloat(int ACol, int ARow, double& AValue) const {
  const TWorkbookCell* cell = Cell(ACol, ARow);
  if (!cell || cell->Kind != TWorkbookCellKind::Number) return false;
  AValue = cell->Number;
  return true;
}

TWorkbookCell* TWorksheet::Place(int ACol, int ARow) {
  if (ACol < 0 || ARow < 0 || ACol >= WorkbookMaxCols || ARow >= WorkbookMaxRows) return nullptr;
  auto row = FindRow(ARow);
  if (row == FRows.end()) {
    // A row after the last one goes in without a search, sized as the row before it: a table's
    // rows are mostly alike.
    const bool last = FRows.empty() || FRows.rbegin()->first < ARow;
    const std::size_t width = last && !FRows.empty() ? FRows.rbegin()->second.size() : 0;
    row = last ? FRows.emplace_hint(FRows.end(), ARow, TRow()) : FRows.try_emplace(ARow).first;
    row->second.reserve(width);
  }
  FCurrentRow = row;
  TRow& cells = row->second;
  auto it = cells.begin() + (ColumnBound(cells, ACol) - cells.cbegin());
  if (it != cells.end() && it->Col == ACol) return &it->Cell;
  it = cells.insert(it, TStoredCell{TWorkbookCell(), ACol});
  ++FCellCount;
  if (FLastColValid) FLastCol = std::max(FLastCol, ACol);
  return &it->Cell;
}

void TWorksheet::MarkChanged(int ACol, int ARow) {
  FHasChanges = true;
  if (!FSourcePart.isEmpty()) FChanged.insert(CellKey(ACol, ARow));
}

TWorkbookCell* TWorksheet::EditCell(int ACol, int ARow) {
  TWorkbookCell* cell = Place(ACol, ARow);
  if (cell) MarkChanged(ACol, ARow);
  return cell;
}

bool TWorksheet::SetText(int ACol, int ARow, const QString& AText) {
  TWorkbookCell* cell = EditCell(ACol, ARow);
  if (!cell) return false;
  cell->Kind = TWorkbookCellKind::Text;
  cell->Text = AText;
  cell->Number = 0;
  cell->Formula = false;
  return true;
}

bool TWorksheet::SetNumber(int ACol, int ARow, double AValue) {
  TWorkbookCell* cell = EditCell(ACol, ARow);
  if (!cell) return false;
  cell->Kind = TWorkbookCellKind::Number;
  cell->Text.clear();
  cell->Number = AValue;
  cell->Formula = false;
  return true;
}

bool TWorksheet::SetFillColor(int ACol, int ARow, TWorkbookColor AColor) {
  TWorkbookCell* cell = EditCell(ACol, ARow);
  if (!cell) return false;
  cell->HasFill = true;
  cell->FillColor = AColor & 0xFFFFFF;
  return true;
}

void TWorksheet::ClearCell(int ACol, int ARow) {
  if (ACol < 0 || ARow < 0 || ACol >= WorkbookMaxCols || ARow >= WorkbookMaxRows) return;
  const auto row = FindRow(ARow);
  if (row == FRows.end()) return;
  TRow& cells = row->second;
  const auto it = ColumnBound(cells, ACol);
  if (it == cells.end() || it->Col != ACol) return;
  cells.erase(it);
  --FCellCount;
  if (cells.empty()) {
    if (FCurrentRow == row) FCurrentRow = FRows.end();
    FRows.erase(row);
  }
  FLastColValid = false;
  MarkChanged(ACol, ARow);
}

void TWorksheet::ClearCells() {
  if (FCellCount > 0) {
    FHasChanges = true;
    if (!FSourcePart.isEmpty())
      for (const auto& [row, cells] : FRows)
        for (const TStoredCell& cell : cells)
          FChanged.insert(CellKey(cell.Col, row));
  }
  FRows.clear();
  FCurrentRow = FRows.end();
  FCellCount = 0;
  FLastCol = -1;
  FLastColValid = true;
}

void TWorksheet::ForEachCell(
    const std::function<void(int ACol, int ARow, const TWorkbookCell& ACell)>& AVisit) const {
  for (const auto& [row, cells] : FRows)
    for (const TStoredCell& cell : cells)
      AVisit(cell.Col, row, cell.Cell);
}

void TWorksheet::LoadCell(int ACol, int ARow, const TWorkbookCell& ACell) {
  // The cell may come from this sheet, and adding its place may move it.
  TWorkbookCell cell = ACell;
  if (TWorkbookCell* place = Place(ACol, ARow)) *place = std::move(cell);
}

void TWorksheet::SetSourcePart(const QString& APart) {
  // From now on changes are kept cell by cell; changes made before count for every cell held.
  if (FSourcePart.isEmpty() && !APart.isEmpty() && FHasChanges)
    ForEachCell(
        [this](int ACol, int ARow, const TWorkbookCell&) { FChanged.insert(CellKey(ACol, ARow)); });
  FSourcePart = APart;
}

// ---- TWorkbook ----

TWorkbook::TWorkbook() {
  AddSheet(QStringLiteral("Sheet1"));
}

TWorkbook::~TWorkbook() = default;

TWorkbookVersion TWorkbook::VersionOfFile(const QString& AFileName) {
  const QString name = QFileInfo(AFileName).fileName();
  return name.endsWith(QLatin1String(".xlsx"), Qt::CaseSensitive) ? TWorkbookVersion::Excel2007
                                                                  : TWorkbookVersion::Excel97;
}

TWorksheet* TWorkbook::Sheet(int AIndex) const {
  if (AIndex < 0 || AIndex >= SheetCount()) return nullptr;
  return FSheets[size_t(AIndex)].get();
}

TWorksheet* TWorkbook::SheetByName(const QString& AName) const {
  for (const auto& sheet : FSheets)
    if (sheet->Name().compare(AName, Qt::CaseInsensitive) == 0) return sheet.get();
  return nullptr;
}

int TWorkbook::IndexOfSheet(const TWorksheet* ASheet) const {
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (FSheets[i].get() == ASheet) return int(i);
  return -1;
}

QStringList TWorkbook::SheetNames() const {
  QStringList names;
  for (const auto& sheet : FSheets)
    names << sheet->Name();
  return names;
}

TWorksheet* TWorkbook::AddSheet(const QString& AName) {
  return InsertSheet(SheetCount(), AName);
}

TWorksheet* TWorkbook::InsertSheet(int AIndex, const QString& AName) {
  if (AIndex < 0 || AIndex > SheetCount()) AIndex = SheetCount();
  auto sheet = std::make_unique<TWorksheet>(AName);
  TWorksheet* result = sheet.get();
  FSheets.insert(FSheets.begin() + AIndex, std::move(sheet));
  return result;
}

void TWorkbook::DeleteSheet(int AIndex) {
  if (AIndex < 0 || AIndex >= SheetCount()) return;
  FSheets.erase(FSheets.begin() + AIndex);
}

void TWorkbook::ClearSheets() {
  FSheets.clear();
}

void TWorkbook::TakeSheets(TWorkbook& AOther) {
  FSheets = std::move(AOther.FSheets);
  AOther.FSheets.clear();
}

void TWorkbook::SetSourcePackage(const QByteArray& AData, const QStringList& ASheetNames) {
  FSourcePackage = AData;
  FSourceSheetNames = ASheetNames;
}

bool TWorkbook::ProgressCanceled(int APos, int AMax) {
  Q_UNUSED(APos);
  Q_UNUSED(AMax);
  return false;
}

bool TWorkbook::CanPatchSource() const {
  if (FSourcePackage.isEmpty() || FVersion != TWorkbookVersion::Excel2007) return false;
  // The package's sheets stay in their order; sheets of other names are added to it.
  QSet<QString> sourceNames;
  for (const QString& name : FSourceSheetNames)
    sourceNames.insert(name.toCaseFolded());
  QStringList kept;
  for (const auto& sheet : FSheets) {
    if (!sourceNames.contains(sheet->Name().toCaseFolded())) {
      if (!sheet->SourcePart().isEmpty()) return false;
      continue;
    }
    kept << sheet->Name();
    if (sheet->HasChanges() && sheet->SourcePart().isEmpty()) return false;
  }
  return kept == FSourceSheetNames;
}

bool TWorkbook::LoadFromFile(const QString& AFileName, QString* AError) {
  FFilename = AFileName;
  FVersion = VersionOfFile(AFileName);
  return Read(AError);
}

bool TWorkbook::Read(QString* AError) {
  const QString fileName = FFilename;
  const QFileInfo info(fileName);
  if (!info.exists()) {
    WorkbookSetError(AError, WorkbookWithFile(fileName, QStringLiteral("file not found")));
    return false;
  }
  if (!info.isFile()) {
    WorkbookSetError(AError, WorkbookWithFile(fileName, QStringLiteral("not a file")));
    return false;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    WorkbookSetError(AError, WorkbookWithFile(fileName, file.errorString()));
    return false;
  }
  const QByteArray data = file.readAll();
  file.close();

  const TWorkbookProgress progress = [this](int APos, int AMax) {
    return ProgressCanceled(APos, AMax);
  };
  TWorkbook fresh;
  fresh.ClearSheets();
  QString error;
  bool ok = false;
  bool isXLSX = false;
  if (data.startsWith("PK\x03\x04") || data.startsWith("PK\x05\x06")) {
    isXLSX = true;
    ok = ReadXLSX(data, fileName, fresh, &error, progress);
  } else if (data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    ok = ReadXLSFile(fileName, fresh, &error, progress);
  } else {
    error = WorkbookWithFile(
        fileName, data.isEmpty() ? QStringLiteral("the file is empty")
                                 : QStringLiteral("not an Excel workbook (neither XLS nor XLSX)"));
  }
  if (!ok) {
    WorkbookSetError(AError, error);
    return false;
  }
  TakeSheets(fresh);
  if (isXLSX)
    SetSourcePackage(data, SheetNames());
  else
    SetSourcePackage({}, {});
  return true;
}

bool TWorkbook::SaveToFile(const QString& AFileName, QString* AError) {
  FFilename = AFileName;
  FVersion = VersionOfFile(AFileName);
  return Write(AError);
}

bool TWorkbook::Write(QString* AError) {
  const QString fileName = FFilename;
  if (fileName.isEmpty()) {
    WorkbookSetError(AError, QStringLiteral("No file name given for the workbook."));
    return false;
  }
  QString error;
  if (!CheckWorkbookWritable(*this, FVersion, &error)) {
    WorkbookSetError(AError, WorkbookWithFile(fileName, error));
    return false;
  }
  const TWorkbookProgress progress = [this](int APos, int AMax) {
    return ProgressCanceled(APos, AMax);
  };
  QByteArray data;
  bool ok = false;
  bool patched = false;
  QHash<QString, QString> addedParts;
  if (FVersion == TWorkbookVersion::Excel97) {
    ok = WriteBIFF8Workbook(*this, data, &error, progress);
  } else if (CanPatchSource()) {
    patched = true;
    ok = PatchXLSX(FSourcePackage, *this, data, &error, progress, &addedParts);
  } else {
    ok = WriteNewXLSX(*this, data, &error, progress);
  }
  if (ok && !WriteFileAtomically(fileName, data, &error)) ok = false;
  if (!ok) {
    WorkbookSetError(AError, WorkbookWithFile(fileName, error));
    return false;
  }
  if (FVersion == TWorkbookVersion::Excel2007) {
    // The file just written is the base of the next patch; its cells are no changes to it (and
    // are forgotten before a new source part would take each of them for one).
    for (const auto& sheet : FSheets)
      sheet->ForgetChanges();
    if (!patched)
      for (int i = 0; i < SheetCount(); ++i)
        Sheet(i)->SetSourcePart(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1));
    for (auto it = addedParts.cbegin(); it != addedParts.cend(); ++it)
      if (TWorksheet* sheet = SheetByName(it.key())) sheet->SetSourcePart(it.value());
    SetSourcePackage(data, SheetNames());
  }
  return true;
}

bool CheckWorkbookWritable(const TWorkbook& AWorkbook, TWorkbookVersion AVersion, QString* AError) {
  if (AWorkbook.SheetCount() == 0) {
    WorkbookSetError(AError, QStringLiteral("the workbook has no sheet"));
    return false;
  }
  QSet<QString> names;
  for (int i = 0; i < AWorkbook.SheetCount(); ++i) {
    const TWorksheet* sheet = AWorkbook.Sheet(i);
    QString reason;
    if (!IsValidSheetName(sheet->Name(), reason)) {
      WorkbookSetError(AError, WorkbookSheetText(sheet->Name()) + QStringLiteral(": ") + reason);
      return false;
    }
    const QString folded = sheet->Name().toCaseFolded();
    if (names.contains(folded)) {
      WorkbookSetError(AError, WorkbookSheetText(sheet->Name()) +
                                   QStringLiteral(": the workbook has two sheets of that name"));
      return false;
    }
    names.insert(folded);
    QString cellError;
    sheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
      if (!cellError.isEmpty()) return;
      // The place is named only for a cell that fails: most sheets have none.
      const auto where = [&] {
        return WorkbookSheetText(sheet->Name()) + QStringLiteral(", cell ") +
               CellReference(ACol, ARow);
      };
      if (AVersion == TWorkbookVersion::Excel97 && (ARow >= XLSMaxRows || ACol >= XLSMaxCols))
        cellError =
            where() + QStringLiteral(": beyond the 65536 rows and 256 columns of an XLS file");
      else if (ACell.Text.size() > WorkbookMaxTextLength)
        cellError = where() + QStringLiteral(": a cell holds at most 32767 characters");
    });
    if (!cellError.isEmpty()) {
      WorkbookSetError(AError, cellError);
      return false;
    }
  }
  return true;
}

// ---- XLSX writing of a new file ----

namespace {

// A libxlsxwriter workbook on a file in ADir; nil with the reason when it cannot start.
lxw_workbook* XLSXWriterStart(const QTemporaryDir& ADir, bool AConstantMemory, QString& AError) {
  if (!ADir.isValid()) {
    AError = QStringLiteral("no temporary folder for the workbook: %1").arg(ADir.errorString());
    return nullptr;
  }
  const QByteArray tempPath = QFile::encodeName(ADir.filePath(QStringLiteral("workbook.xlsx")));
  const QByteArray tempFolder = QFile::encodeName(ADir.path());
  if (!XLSXWriterLibraryReady(&AError)) return nullptr;
  lxw_workbook_options options{};
  options.constant_memory = AConstantMemory ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = const_cast<char*>(tempFolder.constData());
  lxw_workbook* workbook = workbook_new_opt(tempPath.constData(), &options);
  if (!workbook) AError = QStringLiteral("the XLSX writer could not start");
  return workbook;
}

QString XLSXWriterRowsLost(const QString& ASheet, int AError) {
  return WorkbookSheetText(ASheet) + QStringLiteral(": its rows could not be written (%1)")
                                         .arg(QString::fromLocal8Bit(std::strerror(AError)));
}

// The library writes the rows of a sheet kept in constant memory to a temporary file and reads
// them back into the sheet's part, heeding the result of neither: a full disk or a file-size
// limit would cut the sheet short without a word. Each file is flushed and checked before the
// package is made, and each sheet part must then hold at least what its file held.
bool XLSXWriterRowFilesSound(const std::vector<lxw_worksheet*>& ASheets, const QStringList& ANames,
                             std::vector<long>& ASizes, QString& AError) {
  ASizes.assign(ASheets.size(), 0);
  for (std::size_t i = 0; i < ASheets.size(); ++i) {
    FILE* file = ASheets[i]->optimize ? ASheets[i]->optimize_tmpfile : nullptr;
    if (!file) continue;
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
      AError = XLSXWriterRowsLost(ANames.value(qsizetype(i)), errno ? errno : EIO);
      return false;
    }
    ASizes[i] = std::ftell(file);
  }
  return true;
}

bool XLSXWriterSheetPartsWhole(const QString& APackage, const QStringList& ANames,
                               const std::vector<long>& ASizes, QString& AError) {
  if (std::none_of(ASizes.begin(), ASizes.end(), [](long ASize) { return ASize > 0; })) return true;
  if (!ZipLibraryReady(&AError)) return false;
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(APackage).constData(), ZIP_RDONLY, &code);
  if (!zip) {
    AError = QStringLiteral("the written workbook is unreadable");
    return false;
  }
  for (std::size_t i = 0; i < ASizes.size() && AError.isEmpty(); ++i) {
    if (ASizes[i] <= 0) continue;
    const QByteArray part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1).toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_int64_t index = zip_name_locate(zip, part.constData(), 0);
    if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || stat.size < zip_uint64_t(ASizes[i]))
      AError = XLSXWriterRowsLost(ANames.value(qsizetype(i)), EIO);
  }
  zip_discard(zip);
  return AError.isEmpty();
}

// Closes the workbook and reads the package back; AError holds a failure met before, if any.
// ASheets are the workbook's sheets in their order, named by ANames.
bool XLSXWriterFinish(lxw_workbook* AWorkbook, const QTemporaryDir& ADir, QString AError,
                      QByteArray& AData, QString* AErrorOut,
                      const std::vector<lxw_worksheet*>& ASheets, const QStringList& ANames) {
  std::vector<long> rowFileSizes;
  if (AError.isEmpty()) XLSXWriterRowFilesSound(ASheets, ANames, rowFileSizes, AError);
  const lxw_error closeRc = workbook_close(AWorkbook);
  if (AError.isEmpty() && closeRc != LXW_NO_ERROR)
    AError = QStringLiteral("the XLSX writer failed: ") + QString::fromUtf8(lxw_strerror(closeRc));
  if (AError.isEmpty())
    XLSXWriterSheetPartsWhole(ADir.filePath(QStringLiteral("workbook.xlsx")), ANames, rowFileSizes,
                              AError);
  if (!AError.isEmpty()) {
    WorkbookSetError(AErrorOut, AError);
    return false;
  }
  QFile file(ADir.filePath(QStringLiteral("workbook.xlsx")));
  if (!file.open(QIODevice::ReadOnly)) {
    WorkbookSetError(AErrorOut,
                     QStringLiteral("the written workbook is unreadable: ") + file.errorString());
    return false;
  }
  AData = file.readAll();
  return true;
}

QString XLSXCellError(const QString& ASheet, int ACol, int ARow, const QString& AText) {
  return WorkbookSheetText(ASheet) + QStringLiteral(", cell ") + CellReference(ACol, ARow) +
         QStringLiteral(": ") + AText;
}

// A text cell: code patterns escaped; an empty text is no cell unless it has a fill.
lxw_error XLSXWriteText(lxw_worksheet* ASheet, int ACol, int ARow, const QString& AText,
                        lxw_format* AFormat) {
  const QByteArray text = EscapeCodePatterns(AText).toUtf8();
  if (text.isEmpty())
    return AFormat ? worksheet_write_blank(ASheet, lxw_row_t(ARow), lxw_col_t(ACol), AFormat)
                   : LXW_NO_ERROR;
  return worksheet_write_string(ASheet, lxw_row_t(ARow), lxw_col_t(ACol), text.constData(),
                                AFormat);
}

lxw_error XLSXWriteNumber(lxw_worksheet* ASheet, int ACol, int ARow, double AValue,
                          lxw_format* AFormat) {
  if (std::isfinite(AValue))
    return worksheet_write_number(ASheet, lxw_row_t(ARow), lxw_col_t(ACol), AValue, AFormat);
  // Excel holds no infinite or undefined numbers; their text stands in.
  const QByteArray text = FormatFloatGeneral(AValue, 15, 0, QLatin1Char('.')).toUtf8();
  return worksheet_write_string(ASheet, lxw_row_t(ARow), lxw_col_t(ACol), text.constData(),
                                AFormat);
}

} // namespace

bool WriteNewXLSX(const TWorkbook& AWorkbook, QByteArray& AData, QString* AError,
                  const TWorkbookProgress& AProgress) {
  // Cells go out row by row as they come (in row order), rather than into a tree of their own
  // first: less memory, and no allocation per cell kept to the end. That mode writes texts in
  // place, where readers differ on escaped code patterns: a workbook with such a text keeps the
  // shared strings.
  bool codePatterns = false;
  for (int s = 0; s < AWorkbook.SheetCount() && !codePatterns; ++s)
    AWorkbook.Sheet(s)->ForEachCell([&codePatterns](int, int, const TWorkbookCell& ACell) {
      if (!codePatterns && ACell.Kind == TWorkbookCellKind::Text &&
          EscapeCodePatterns(ACell.Text) != ACell.Text)
        codePatterns = true;
    });
  QTemporaryDir dir;
  QString error;
  lxw_workbook* workbook = XLSXWriterStart(dir, !codePatterns, error);
  if (!workbook) {
    WorkbookSetError(AError, error);
    return false;
  }
  QHash<TWorkbookColor, lxw_format*> fills;
  auto fillFormat = [&](const TWorkbookCell& ACell) -> lxw_format* {
    if (!ACell.HasFill) return nullptr;
    lxw_format*& format = fills[ACell.FillColor];
    if (!format) {
      format = workbook_add_format(workbook);
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, WorkbookToRGB(ACell.FillColor));
    }
    return format;
  };

  qsizetype total = 0;
  for (int s = 0; s < AWorkbook.SheetCount(); ++s)
    total += AWorkbook.Sheet(s)->CellCount();
  const int maxPos = int(std::min<qsizetype>(total, INT_MAX));
  qsizetype done = 0;
  std::vector<lxw_worksheet*> worksheets;
  for (int s = 0; s < AWorkbook.SheetCount() && error.isEmpty(); ++s) {
    const TWorksheet* sheet = AWorkbook.Sheet(s);
    const QByteArray name = sheet->Name().toUtf8();
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, name.constData());
    if (!worksheet) {
      error = WorkbookSheetText(sheet->Name()) +
              QStringLiteral(": the XLSX writer refuses the sheet name");
      break;
    }
    worksheets.push_back(worksheet);
    sheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
      if (!error.isEmpty()) return;
      if (AProgress && (done++ % 1024) == 0 &&
          AProgress(int(std::min<qsizetype>(done, INT_MAX)), maxPos)) {
        error = BreakByUserText();
        return;
      }
      lxw_format* format = fillFormat(ACell);
      lxw_error rc = LXW_NO_ERROR;
      switch (ACell.Kind) {
      case TWorkbookCellKind::Empty:
        if (format) rc = worksheet_write_blank(worksheet, lxw_row_t(ARow), lxw_col_t(ACol), format);
        break;
      case TWorkbookCellKind::Text:
      case TWorkbookCellKind::Error:
        rc = XLSXWriteText(worksheet, ACol, ARow, ACell.Text, format);
        break;
      case TWorkbookCellKind::Number:
        rc = XLSXWriteNumber(worksheet, ACol, ARow, ACell.Number, format);
        break;
      case TWorkbookCellKind::Boolean:
        rc = worksheet_write_boolean(worksheet, lxw_row_t(ARow), lxw_col_t(ACol),
                                     ACell.Number != 0 ? 1 : 0, format);
        break;
      }
      if (rc != LXW_NO_ERROR)
        error = XLSXCellError(sheet->Name(), ACol, ARow, QString::fromUtf8(lxw_strerror(rc)));
    });
  }
  return XLSXWriterFinish(workbook, dir, error, AData, AError, worksheets, AWorkbook.SheetNames());
}

// ---- XLSX writing a row at a time ----

namespace {

// libxlsxwriter's limits of a cell's place.
constexpr int XLSXRowLimit = 1048576;
constexpr int XLSXColLimit = 16384;

// A cell of the row being gathered: a text (UTF-8, code patterns escaped) or a number.
struct TRowCell {
  int Col;
  bool IsText;
  double Number;
  QByteArray Text;
};

// A text the library writes as it stands but for &, < and >: no control character, no blank at
// either end (those take an attribute or an escape) and plain ASCII at the ends.
bool IsPlainCellText(const QByteArray& AText) {
  const auto edge = [](unsigned char AByte) { return AByte > ' ' && AByte < 0x7f; };
  if (AText.isEmpty() || !edge(uchar(AText.front())) || !edge(uchar(AText.back()))) return false;
  for (const char c : AText)
    if (uchar(c) < ' ' || uchar(c) == 0x7f) return false;
  return true;
}

// The cell reference's column letters, as the library spells them.
int AppendColumnLetters(int ACol, char* AOut) {
  char letters[4];
  int n = 0;
  for (int col = ACol + 1; col > 0; col = (col - 1) / 26)
    letters[n++] = char('A' + (col - 1) % 26);
  for (int i = 0; i < n; ++i)
    AOut[i] = letters[n - 1 - i];
  return n;
}

} // namespace

struct TXLSXRowWriter::TState {
  QTemporaryDir Dir;
  lxw_workbook* Workbook{nullptr};
  std::vector<lxw_worksheet*> Sheets;
  QStringList Names;
  QString Error;
  bool NeedsSharedStrings{false};

  // Each sheet's row being gathered: it goes out whole when the next row starts, the XML of
  // its cells made here (the library prints each number through the C library's printf) unless
  // a text or the order of its cells asks for the library's own handling.
  struct TRow {
    int Row{-1};
    bool Plain{true};
    std::vector<TRowCell> Cells;
  };
  std::vector<TRow> Rows;
  QByteArray Xml;

  // The sheet, or nil (with the reason) when nothing more may be written.
  lxw_worksheet* Target(int ASheet) {
    if (!Error.isEmpty() || !Workbook) return nullptr;
    if (ASheet < 0 || ASheet >= int(Sheets.size())) {
      Error = QStringLiteral("the workbook has no sheet %1").arg(ASheet + 1);
      return nullptr;
    }
    return Sheets[std::size_t(ASheet)];
  }
  bool Check(lxw_error ARc, int ASheet, int ACol, int ARow) {
    if (ARc == LXW_NO_ERROR) return true;
    Error = XLSXCellError(Names.at(ASheet), ACol, ARow, QString::fromUtf8(lxw_strerror(ARc)));
    return false;
  }
  // The row of the cell to come, begun; false (with the library's reason) for a place it refuses.
  TRow* RowFor(int ASheet, int ACol, int ARow) {
    if (ARow < 0 || ARow >= XLSXRowLimit || ACol < 0 || ACol >= XLSXColLimit) {
      Check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, ASheet, ACol, ARow);
      return nullptr;
    }
    TRow& row = Rows[std::size_t(ASheet)];
    if (ARow < row.Row) {
      Check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, ASheet, ACol, ARow);
      return nullptr;
    }
    if (ARow > row.Row && !Flush(ASheet)) return nullptr;
    row.Row = ARow;
    if (!row.Cells.empty() && ACol <= row.Cells.back().Col) row.Plain = false;
    return &row;
  }
  // The sheet's gathered row into its part.
  bool Flush(int ASheet) {
    TRow& row = Rows[std::size_t(ASheet)];
    if (row.Cells.empty()) return true;
    lxw_worksheet* sheet = Sheets[std::size_t(ASheet)];
    bool ok = true;
    if (row.Plain && sheet->file) {
      ok = WriteRow(ASheet, sheet, row);
    } else {
      for (const TRowCell& cell : row.Cells) {
        const lxw_error rc =
            cell.IsText ? worksheet_write_string(sheet, lxw_row_t(row.Row), lxw_col_t(cell.Col),
                                                 cell.Text.constData(), nullptr)
                        : worksheet_write_number(sheet, lxw_row_t(row.Row), lxw_col_t(cell.Col),
                                                 cell.Number, nullptr);
        if (!Check(rc, ASheet, cell.Col, row.Row)) {
          ok = false;
          break;
        }
      }
      if (ok) {
        // The library ignores the result of its own write; the file's error flag keeps it.
        lxw_worksheet_write_single_row(sheet);
        if (sheet->file && std::ferror(sheet->file)) {
          Error = XLSXWriterRowsLost(Names.at(ASheet), errno ? errno : EIO);
          ok = false;
        }
      }
    }
    row.Cells.clear();
    row.Plain = true;
    return ok;
  }
  // The row's XML as the library writes it in this mode, and the sheet's dimensions widened as
  // its writes widen them; false (with the reason) when the row could not be written.
  bool WriteRow(int AIndex, lxw_worksheet* ASheet, const TRow& ARow) {
    // Room for the row at most takes (an escape is five times its character), filled in place.
    qsizetype room = 64;
    for (const TRowCell& cell : ARow.Cells)
      room += 96 + 5 * cell.Text.size();
    if (Xml.size() < room) Xml.resize(room);
    char* const begin = Xml.data();
    char* out = begin;
    const auto put = [&out](const char* AText, std::size_t ALength) {
      std::memcpy(out, AText, ALength);
      out += ALength;
    };
    char number[16];
    const auto rowEnd = std::to_chars(number, number + sizeof number, ARow.Row + 1);
    const std::size_t rowLength = std::size_t(rowEnd.ptr - number);
    put("<row r=\"", 8);
    put(number, rowLength);
    put("\">", 2);
    for (const TRowCell& cell : ARow.Cells) {
      put("<c r=\"", 6);
      out += AppendColumnLetters(cell.Col, out);
      put(number, rowLength);
      if (cell.IsText) {
        put("\" t=\"inlineStr\"><is><t>", 23);
        for (const char c : cell.Text) {
          if (c == '&')
            put("&amp;", 5);
          else if (c == '<')
            put("&lt;", 4);
          else if (c == '>')
            put("&gt;", 4);
          else
            *out++ = c;
        }
        put("</t></is></c>", 13);
      } else {
        put("\"><v>", 5);
        // printf's "%.16G", which to_chars matches to the digit; at the top of the range all 17
        // digits, as 16 would round past the largest double.
        auto end = std::to_chars(out, out + 32, cell.Number, std::chars_format::general, 16);
        if (double back = 0;
            std::fabs(cell.Number) > 1e308 && std::from_chars(out, end.ptr, back).ec != std::errc())
          end = std::to_chars(out, out + 32, cell.Number, std::chars_format::general, 17);
        for (; out != end.ptr; ++out)
          if (*out == 'e') *out = 'E';
        put("</v></c>", 8);
      }
    }
    put("</row>", 6);
    const std::size_t length = std::size_t(out - begin);
    errno = 0;
    if (std::fwrite(begin, 1, length, ASheet->file) != length) {
      Error = XLSXWriterRowsLost(Names.at(AIndex), errno ? errno : EIO);
      return false;
    }
    ASheet->dim_rowmin = std::min(ASheet->dim_rowmin, lxw_row_t(ARow.Row));
    ASheet->dim_rowmax = std::max(ASheet->dim_rowmax, lxw_row_t(ARow.Row));
    ASheet->dim_colmin = std::min(ASheet->dim_colmin, lxw_col_t(ARow.Cells.front().Col));
    ASheet->dim_colmax = std::max(ASheet->dim_colmax, lxw_col_t(ARow.Cells.back().Col));
    return true;
  }
  bool FlushAll() {
    for (int s = 0; s < int(Sheets.size()); ++s)
      if (!Flush(s)) return false;
    return true;
  }
};

TXLSXRowWriter::TXLSXRowWriter(const TWorkbook& AShape) : F(std::make_unique<TState>()) {
  if (!CheckWorkbookWritable(AShape, TWorkbookVersion::Excel2007, &F->Error)) return;
  for (int s = 0; s < AShape.SheetCount(); ++s)
    if (AShape.Sheet(s)->CellCount() > 0) {
      F->Error = WorkbookSheetText(AShape.Sheet(s)->Name()) +
                 QStringLiteral(": the sheet holds cells before its rows are written");
      return;
    }
  F->Workbook = XLSXWriterStart(F->Dir, true, F->Error);
  if (!F->Workbook) return;
  F->Names = AShape.SheetNames();
  for (const QString& name : F->Names) {
    lxw_worksheet* worksheet = workbook_add_worksheet(F->Workbook, name.toUtf8().constData());
    if (!worksheet) {
      F->Error =
          WorkbookSheetText(name) + QStringLiteral(": the XLSX writer refuses the sheet name");
      return;
    }
    F->Sheets.push_back(worksheet);
  }
  F->Rows.resize(F->Sheets.size());
}

TXLSXRowWriter::~TXLSXRowWriter() {
  // An unfinished package is dropped with its folder.
  if (F->Workbook) workbook_close(F->Workbook);
}

const QString& TXLSXRowWriter::Error() const {
  return F->Error;
}

bool TXLSXRowWriter::NeedsSharedStrings() const {
  return F->NeedsSharedStrings;
}

bool TXLSXRowWriter::SetText(int ASheet, int ACol, int ARow, const QString& AText) {
  if (!F->Target(ASheet)) return false;
  if (AText.size() > WorkbookMaxTextLength) {
    F->Error = XLSXCellError(F->Names.at(ASheet), ACol, ARow,
                             QStringLiteral("a cell holds at most 32767 characters"));
    return false;
  }
  if (AText.contains(QLatin1String("_x")) && EscapeCodePatterns(AText) != AText) {
    F->NeedsSharedStrings = true;
    F->Error = XLSXCellError(F->Names.at(ASheet), ACol, ARow,
                             QStringLiteral("the text needs the shared strings"));
    return false;
  }
  // An empty text is no cell.
  QByteArray text = EscapeCodePatterns(AText).toUtf8();
  if (text.isEmpty()) return true;
  TState::TRow* row = F->RowFor(ASheet, ACol, ARow);
  if (!row) return false;
  if (!IsPlainCellText(text)) row->Plain = false;
  row->Cells.push_back({ACol, true, 0, std::move(text)});
  return true;
}

bool TXLSXRowWriter::SetNumber(int ASheet, int ACol, int ARow, double AValue) {
  if (!F->Target(ASheet)) return false;
  TState::TRow* row = F->RowFor(ASheet, ACol, ARow);
  if (!row) return false;
  if (std::isfinite(AValue)) {
    row->Cells.push_back({ACol, false, AValue, QByteArray()});
    return true;
  }
  // Excel holds no infinite or undefined numbers; their text stands in.
  QByteArray text = FormatFloatGeneral(AValue, 15, 0, QLatin1Char('.')).toUtf8();
  if (!IsPlainCellText(text)) row->Plain = false;
  row->Cells.push_back({ACol, true, 0, std::move(text)});
  return true;
}

bool TXLSXRowWriter::Finish(QByteArray& AData, QString* AError) {
  if (!F->Workbook) {
    WorkbookSetError(AError, F->Error);
    return false;
  }
  if (F->Error.isEmpty()) F->FlushAll();
  lxw_workbook* workbook = std::exchange(F->Workbook, nullptr);
  return XLSXWriterFinish(workbook, F->Dir, F->Error, AData, AError, F->Sheets, F->Names);
}
