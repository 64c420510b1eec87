// The source builders' window: the Run menu's New, Modify and Delete, and a read-only preview of
// the text the selected slot's file would get.
#pragma once

#include "vqn_GUIFormAgent.h"

class QPlainTextEdit;

class TGUIFormBuilder : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormBuilder(TAgent* AAgent);
  // The window of a local builder, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QPlainTextEdit* Preview() const { return FPreview; }
  // Rebuilds the preview for the slot; the text changes only when it differs.
  void ShowPreview(const TSlot* ASlot);

protected:
  void SlotSelected(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;

private:
  QWidget* FPagePreview{nullptr};
  QPlainTextEdit* FPreview{nullptr};
  QString FPreviewSlot;
};
