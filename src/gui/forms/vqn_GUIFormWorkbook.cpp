/*
 * Shows one workbook or CSV file read-only in a grid window and can jump to a sheet and range in
 * it. LoadFile comes first: ShowRange does nothing while the file view has no open file. LoadFile
 * remembers the path, time and size of what it read, so asking for the same unchanged file again
 * keeps the grid as it is. OpenInExternalApplication hands the remembered path to the desktop.
 */
#include "gui/forms/vqn_GUIFormWorkbook.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_Workbook.h"
#include "core/files/vqn_XLSXFile.h"
#include "core/system/vqn_Services.h"
#include "gui/grids/vqn_GUIGrid.h"
#include "gui/grids/vqn_GUIGridModel.h"
#include "gui/support/vqn_GUIClasses.h"

namespace {

// "B3", "$B$3" or "B3:C4" as zero-based corners; false for anything else.
bool ParseRange(const QString& ARange, QRect& AArea) {
  // The corners may come in any order: "$c$4:b3" becomes "C4:B3", and the minimum and maximum
  // below turn it into columns 1 to 2 and rows 2 to 3. Splitting gives at least one part, so
  // first() is valid even for an empty text.
  QString text = ARange.trimmed().toUpper();
  text.remove(QLatin1Char('$'));
  const QStringList corners = text.split(QLatin1Char(':'));
  if (corners.size() > 2) return false;
  int col1 = 0;
  int row1 = 0;
  if (!ParseCellReference(corners.first(), col1, row1)) return false;
  int col2 = col1;
  int row2 = row1;
  if (corners.size() == 2 && !ParseCellReference(corners.last(), col2, row2)) return false;
  // QRect takes both points as inclusive, so right() and bottom() are the last column and row
  // themselves.
  AArea = QRect(QPoint(std::min(col1, col2), std::min(row1, row2)),
                QPoint(std::max(col1, col2), std::max(row1, row2)));
  return true;
}

} // namespace

TGUIFormWorkbook::TGUIFormWorkbook(QWidget* AOwner) : TGUIForm(AOwner, Qt::Window) {
  // The window frees itself when closed, so a pointer to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FToolBar = new QToolBar(this);
  FActionOpenExternal = FToolBar->addAction(QStringLiteral("Open in Spreadsheet Program"));
  FActionOpenExternal->setObjectName(QStringLiteral("ActionOpenExternal"));
  FActionOpenExternal->setStatusTip(
      QStringLiteral("Open the file in the desktop's spreadsheet program to edit it"));
  connect(FActionOpenExternal, &QAction::triggered, this, [this] { OpenInExternalApplication(); });
  layout->addWidget(FToolBar);
  FFileView = new TFileView(this);
  FFileView->setObjectName(QStringLiteral("FileView"));
  layout->addWidget(FFileView, 1);
  resize(900, 600);
}

TGUIFormWorkbook::~TGUIFormWorkbook() = default;

bool TGUIFormWorkbook::LoadFile(const QString& AFileName, QString& AError) {
  AError.clear();
  const QFileInfo info(AFileName);
  // The canonical path resolves links, so one file reached by two paths compares equal. It is
  // empty for a file that does not exist, hence the absolute path in that case.
  const QString fileName = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  if (FFileView->Open() && fileName == FFileName && info.lastModified() == FLoadedModified &&
      info.size() == FLoadedSize)
    return true;
  // Refused before any member changes, so the file shown until now stays.
  if (!TFileView::IsWorkbookFile(fileName) && !TFileView::IsCSVFile(fileName)) {
    AError = QStringLiteral("Not a workbook or CSV file: ") + AFileName;
    return false;
  }
  FFileName = fileName;
  // No file has this size, so after a failed read the check above cannot match and the next call
  // reads again.
  FLoadedSize = -1;
  // CSV files are read as the program writes its own.
  if (const ISystemAgent* system = Services().SystemAgent) {
    FFileView->SetDelimiter(system->GetDelimiter());
    FFileView->SetDecimalSeparator(system->GetDecimalSeparator());
  }
  FFileView->SetFileName(fileName);
  FFileView->LoadFile();
  if (!FFileView->Open()) {
    AError = FFileView->LastError().isEmpty() ? QStringLiteral("Unable to read file: ") + AFileName
                                              : FFileView->LastError();
    return false;
  }
  FLoadedModified = info.lastModified();
  FLoadedSize = info.size();
  setWindowTitle(info.fileName() + QStringLiteral(" (read-only)"));
  setWindowFilePath(fileName);
  return true;
}

bool TGUIFormWorkbook::ShowRange(const QString& ASheetName, const QString& ARange,
                                 QString& AError) {
  AError.clear();
  TWorkbookDisplay* display = FFileView->WorkbookDisplay();
  if (!FFileView->Open() || !display) return true;
  const TWorkbook* workbook = display->Workbook();
  const TWorksheet* sheet = ASheetName.isEmpty() ? nullptr : workbook->SheetByName(ASheetName);
  if (!sheet) {
    display->SetActiveSheet(0);
    return true;
  }
  const int index = workbook->IndexOfSheet(sheet);
  // The sheet is switched before the range is parsed, so a range that cannot be read still leaves
  // the right sheet showing.
  display->SetActiveSheet(index);
  if (ARange.trimmed().isEmpty()) return true;
  QRect area;
  if (!ParseRange(ARange, area)) {
    AError = QStringLiteral("Unable to select range \"%1\".").arg(ARange);
    return false;
  }
  // The grid holds the sheet's used cells only: a range reaching beyond is cut to it.
  const int lastCol = display->LastCol();
  // With a last column of 5 and a last row of 20, "B3:Z100" is cut to columns 1 to 5 and rows 2 to
  // 20. A range that starts beyond either limit selects nothing and is no error.
  const int lastRow = display->LastRow();
  if (area.left() > lastCol || area.top() > lastRow) return true;
  const int right = std::min(area.right(), lastCol);
  const int bottom = std::min(area.bottom(), lastRow);
  FFileView->Select(index, area.left(), right, area.top(), bottom, QString());
  TGrid* grid = display->Grid();
  grid->scrollTo(grid->Model()->index(area.top(), area.left()), QAbstractItemView::PositionAtTop);
  return true;
}

bool TGUIFormWorkbook::OpenInExternalApplication() {
  // The name is set before LoadFile reads the file, so a file this window failed to read can still
  // be opened outside.
  if (FFileName.isEmpty()) return false;
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(FFileName))) return true;
  Informer()->NotifyFailed(
      FFileName, QStringLiteral("Unable to open the file in the desktop's spreadsheet program."));
  return false;
}
