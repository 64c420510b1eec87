// The workbook layer: sheets of text and number cells, read from and written to XLS and XLSX files.
#pragma once

#include "core/system/vqn_Object.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Red in the lowest byte, as all_Text's TColor.
using TWorkbookColor = quint32;

enum class TWorkbookVersion { Excel97, Excel2007 };

enum class TWorkbookCellKind { Empty, Text, Number, Boolean, Error };

struct TWorkbookCell {
  TWorkbookCellKind Kind{TWorkbookCellKind::Empty};
  TWorkbookColor FillColor{0};
  QString Text;     // text, or the error code ("#N/A")
  double Number{0}; // number, or 1/0 for a boolean
  bool HasFill{false};
  // Read from a file as a formula: the value is its result as last calculated there.
  bool Formula{false};
};

// Excel's own limits; XLS files hold less (65536 rows, 256 columns).
constexpr int WorkbookMaxRows = 1048576;
constexpr int WorkbookMaxCols = 16384;
constexpr int WorkbookMaxTextLength = 32767;

class TWorksheet : public TObject {
public:
  explicit TWorksheet(const QString& AName) : FName(AName) {}

  QString Name() const { return FName; }
  void SetName(const QString& AName) { FName = AName; }

  // Zero-based; -1 for a sheet without cells.
  int LastRow() const;
  int LastCol() const;
  qsizetype CellCount() const { return FCellCount; }

  // Nil for a cell never set. The cell moves when another cell of its row is added.
  const TWorkbookCell* Cell(int ACol, int ARow) const;
  TWorkbookCellKind CellKind(int ACol, int ARow) const;
  // Text form: texts as they are, numbers in the general form with "." before decimals,
  // booleans "TRUE" or "FALSE", errors their code; empty for an empty cell.
  QString AsText(int ACol, int ARow) const;
  // True for a number cell.
  bool AsFloat(int ACol, int ARow, double& AValue) const;

  // Writes outside Excel's limits do nothing and answer false.
  bool SetText(int ACol, int ARow, const QString& AText);
  bool SetNumber(int ACol, int ARow, double AValue);
  // A solid fill; the cell keeps its value.
  bool SetFillColor(int ACol, int ARow, TWorkbookColor AColor);
  void ClearCell(int ACol, int ARow);
  void ClearCells();

  // Every cell in row order, then column order.
  void ForEachCell(
      const std::function<void(int ACol, int ARow, const TWorkbookCell& ACell)>& AVisit) const;

  // Whether any cell was set or cleared since the sheet was read or written.
  bool HasChanges() const { return FHasChanges; }
  // The cells set or cleared since the sheet was read from a file (the XLSX patcher rewrites
  // these); kept for such sheets only: a new sheet is written whole.
  const QSet<qint64>& ChangedCells() const { return FChanged; }
  static qint64 CellKey(int ACol, int ARow) { return qint64(ARow) * WorkbookMaxCols + ACol; }
  static int KeyCol(qint64 AKey) { return int(AKey % WorkbookMaxCols); }
  static int KeyRow(qint64 AKey) { return int(AKey / WorkbookMaxCols); }

  // The sheet's part in the XLSX package it was read from; empty for a new sheet.
  QString SourcePart() const { return FSourcePart; }
  void SetSourcePart(const QString& APart);
  // Puts a cell as read from a file, without marking it changed.
  void LoadCell(int ACol, int ARow, const TWorkbookCell& ACell);
  void ForgetChanges() {
    FChanged.clear();
    FHasChanges = false;
  }

  // The comparisons of rows and of columns made to find cells since the sheet was made: cells
  // added in row and column order need none but one or two for each new row.
  qint64 SearchSteps() const { return FSearchSteps; }

private:
  struct TStoredCell {
    TWorkbookCell Cell;
    int Col;
  };
  using TRow = std::vector<TStoredCell>;
  // Row numbers compared, each comparison counted.
  struct TRowLess {
    qint64* Steps;
    bool operator()(int ALeft, int ARight) const {
      ++*Steps;
      return ALeft < ARight;
    }
  };
  using TRows = std::map<int, TRow, TRowLess>;

  // The cell's slot, made empty when new; nil outside Excel's limits.
  TWorkbookCell* Place(int ACol, int ARow);
  // Place, marked changed.
  TWorkbookCell* EditCell(int ACol, int ARow);
  TRows::iterator FindRow(int ARow);
  TRows::const_iterator FindRow(int ARow) const;
  // The cell of the column, or of the next column after it, or the end of the row.
  TRow::const_iterator ColumnBound(const TRow& ACells, int ACol) const;
  void MarkChanged(int ACol, int ARow);
  void UpdateLastCol() const;

  QString FName;
  mutable qint64 FSearchSteps{0};
  // The rows in order, each with its cells in column order: cells come mostly in that order,
  // and each is then added at an end.
  TRows FRows{TRowLess{&FSearchSteps}};
  // The row written last: the next cell is mostly on it.
  TRows::iterator FCurrentRow{FRows.end()};
  qsizetype FCellCount{0};
  QSet<qint64> FChanged;
  bool FHasChanges{false};
  QString FSourcePart;
  mutable bool FLastColValid{true};
  mutable int FLastCol{-1};
};

// A workbook: an ordered list of worksheets, a file name and the file version. A new workbook
// holds one sheet "Sheet1". An XLSX file that was read and is written again to XLSX with its
// sheets in their order (new sheets may stand between them) is patched: only the cells set since
// reading and the new sheets change, every other part of the package stays as it was. Every
// other write makes a new file.
class TWorkbook : public TObject {
public:
  TWorkbook();
  ~TWorkbook() override;

  TWorkbookVersion Version() const { return FVersion; }
  void SetVersion(TWorkbookVersion AVersion) { FVersion = AVersion; }
  QString Filename() const { return FFilename; }
  void SetFilename(const QString& AFileName) { FFilename = AFileName; }
  // Exactly ".xlsx" means XLSX; any other extension means XLS.
  static TWorkbookVersion VersionOfFile(const QString& AFileName);

  int SheetCount() const { return int(FSheets.size()); }
  // Nil out of range.
  TWorksheet* Sheet(int AIndex) const;
  // Letter case ignored, as in Excel; nil when none.
  TWorksheet* SheetByName(const QString& AName) const;
  int IndexOfSheet(const TWorksheet* ASheet) const;
  QStringList SheetNames() const;
  TWorksheet* AddSheet(const QString& AName);
  // Inserts at AIndex, appends for an index out of range.
  TWorksheet* InsertSheet(int AIndex, const QString& AName);
  void DeleteSheet(int AIndex);
  void ClearSheets();

  // Reads Filename; the content decides between XLS and XLSX. On failure the workbook is
  // unchanged and the error names the file and, where known, the sheet, cell or line.
  bool Read(QString* AError = nullptr);
  bool LoadFromFile(const QString& AFileName, QString* AError = nullptr);
  // Writes Filename in Version through a temporary file; a failed write leaves the old file.
  bool Write(QString* AError = nullptr);
  bool SaveToFile(const QString& AFileName, QString* AError = nullptr);

  // Called while reading and writing; true breaks the operation off.
  virtual bool ProgressCanceled(int APos, int AMax);

  // The XLSX package read last (the patcher's source); empty otherwise.
  const QByteArray& SourcePackage() const { return FSourcePackage; }
  // True when a write to XLSX would patch the source package.
  bool CanPatchSource() const;

  // Readers fill a fresh workbook and hand it over.
  void TakeSheets(TWorkbook& AOther);
  void SetSourcePackage(const QByteArray& AData, const QStringList& ASheetNames);

private:
  std::vector<std::unique_ptr<TWorksheet>> FSheets;
  TWorkbookVersion FVersion{TWorkbookVersion::Excel97};
  QString FFilename;
  QByteArray FSourcePackage;
  QStringList FSourceSheetNames;
};

// Whether a sheet name can be written, and why not.
bool IsValidSheetName(const QString& AName, QString& AReason);
// Outside text as a sheet name: characters no sheet name takes become "_", leading and trailing
// apostrophes go, at most 31 characters; "_" for nothing.
QString ValidSheetName(const QString& AText);
// Checks that every sheet and cell can be written (names, limits of the version, text length).
bool CheckWorkbookWritable(const TWorkbook& AWorkbook, TWorkbookVersion AVersion, QString* AError);

// Answers true when the user broke the operation off; arguments: position and maximum.
using TWorkbookProgress = std::function<bool(int APos, int AMax)>;

// A new XLSX package through libxlsxwriter.
bool WriteNewXLSX(const TWorkbook& AWorkbook, QByteArray& AData, QString* AError,
                  const TWorkbookProgress& AProgress = {});

// A new XLSX package written a row at a time, holding no cell: what WriteNewXLSX writes for a
// workbook of these sheets and cells. The sheets are those of AShape, in its order, all empty;
// each sheet then takes its rows in increasing order and each row its cells left to right
// (sheets may take turns).
class TXLSXRowWriter {
public:
  explicit TXLSXRowWriter(const TWorkbook& AShape);
  ~TXLSXRowWriter();
  TXLSXRowWriter(const TXLSXRowWriter&) = delete;
  TXLSXRowWriter& operator=(const TXLSXRowWriter&) = delete;

  // Empty until the writer fails to start or refuses a sheet or a cell; a refused cell names it.
  const QString& Error() const;
  // A text that a new workbook keeps in its shared strings cannot go in place: the cell is
  // refused, this turns true and the caller writes the workbook whole instead.
  bool NeedsSharedStrings() const;
  // False when refused: out of order, outside Excel's limits or after an error.
  bool SetText(int ASheet, int ACol, int ARow, const QString& AText);
  bool SetNumber(int ASheet, int ACol, int ARow, double AValue);
  // Closes the package and hands over its bytes; false after any refusal.
  bool Finish(QByteArray& AData, QString* AError);

private:
  struct TState;
  std::unique_ptr<TState> F;
};
