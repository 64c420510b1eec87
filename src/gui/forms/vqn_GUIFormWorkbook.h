// The read-only workbook window: one workbook or CSV file in the file view's grid, shown at a sheet
// and range, with a command that opens the file in the desktop's spreadsheet program.
#pragma once

#include "gui/forms/vqn_GUIForm.h"

#include <QDateTime>
#include <QString>

class QAction;
class QToolBar;
class TFileView;

class TGUIFormWorkbook : public TGUIForm {
  Q_OBJECT

public:
  explicit TGUIFormWorkbook(QWidget* AOwner = nullptr);
  ~TGUIFormWorkbook() override;

  QString FileName() const { return FFileName; }
  TFileView* FileView() const { return FFileView; }
  QAction* ActionOpenExternal() const { return FActionOpenExternal; }

  // Reads the file unless it is the one shown and unchanged on disk since; false with the reason
  // when it cannot be shown.
  bool LoadFile(const QString& AFileName, QString& AError);
  // Shows the sheet of that name (letter case ignored) with the range ("B3", "$B$3:C4")
  // selected and scrolled into view; without a name, or for a sheet the workbook lacks, the
  // first sheet and no selection. False with the reason for a range that names no cells.
  bool ShowRange(const QString& ASheetName, const QString& ARange, QString& AError);
  // Opens the file in the program the desktop keeps for its type; false when that fails.
  bool OpenInExternalApplication();

private:
  TFileView* FFileView{nullptr};
  QToolBar* FToolBar{nullptr};
  QAction* FActionOpenExternal{nullptr};
  QString FFileName;
  QDateTime FLoadedModified;
  qint64 FLoadedSize{-1};
};
