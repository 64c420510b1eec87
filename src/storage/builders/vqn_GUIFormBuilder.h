// The source builders' window: the Run menu's New, Modify and Delete, a read-only preview of the
// text the selected slot's file would get, and the files of the selected folder.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QFileSystemModel;
class QPlainTextEdit;
class QTreeView;

class TGUIFormBuilder : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormBuilder(TAgent* AAgent);
  // The window of a local builder, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QPlainTextEdit* Preview() const { return FPreview; }
  QWidget* PagePreview() const { return FPagePreview; }
  QWidget* PageFiles() const { return FPageFiles; }
  QTreeView* FileView() const { return FFileView; }
  QFileSystemModel* FileModel() const { return FFileModel; }
  // Rebuilds the preview for the slot; the text changes only when it differs.
  void ShowPreview(const TSlot* ASlot);

protected:
  void SlotSelected(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  // Only the preview and the files are pages of a builder.
  void ConfigurePage(QWidget* APage) override;
  QWidget* GetDefaultPage() const override { return FPagePreview; }

private:
  void ShowFiles(const QString& AFolder);

  QWidget* FPagePreview{nullptr};
  QPlainTextEdit* FPreview{nullptr};
  QWidget* FPageFiles{nullptr};
  QTreeView* FFileView{nullptr};
  QFileSystemModel* FFileModel{nullptr};
  QString FPreviewSlot;
};
