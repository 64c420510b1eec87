// A text edit as the rich-text display that notices write their log lines to.
#pragma once

#include "core/bus/vqn_Infos.h"

#include <QPointer>
#include <QTextCharFormat>

class QTextEdit;

class TRichTextDisplay : public IRichTextDisplay {
public:
  explicit TRichTextDisplay(QTextEdit* AEdit) : FEdit(AEdit) {}
  void MoveCaretToEnd() override;
  void SetInsertBold(bool ABold) override;
  void SetInsertColor(TColor AColor) override;
  void InsertText(const QString& AText) override;

private:
  QPointer<QTextEdit> FEdit;
  QTextCharFormat FFormat;
};
