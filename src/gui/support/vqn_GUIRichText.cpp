/*
 * Writes runs of coloured and bold text into a text edit: the setters only change the kept format,
 * which InsertText applies at the caret, so they have to come before the text they style.
 */
#include "gui/support/vqn_GUIRichText.h"

#include <QTextCursor>
#include <QTextEdit>

void TRichTextDisplay::MoveCaretToEnd() {
  // The edit may be destroyed before this display.
  if (!FEdit) return;
  QTextCursor cursor = FEdit->textCursor();
  cursor.movePosition(QTextCursor::End);
  FEdit->setTextCursor(cursor);
}

void TRichTextDisplay::SetInsertBold(bool ABold) {
  FFormat.setFontWeight(ABold ? QFont::Bold : QFont::Normal);
}

void TRichTextDisplay::SetInsertColor(TColor AColor) {
  int red = 0, green = 0, blue = 0;
  SplitColorRGB(AColor, red, green, blue);
  FFormat.setForeground(QColor(red, green, blue));
}

void TRichTextDisplay::InsertText(const QString& AText) {
  if (!FEdit) return;
  QTextCursor cursor = FEdit->textCursor();
  cursor.insertText(AText, FFormat);
  FEdit->setTextCursor(cursor);
}
