/*
 * Writes a failure notice through TRichTextDisplay into a QTextEdit and checks both the plain text
 * and the character formats of the result.
 */
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "gui/support/vqn_GUIRichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

class RichTextDisplayTest : public TPemlaTest {};

TEST_F(RichTextDisplayTest, NoticeLinesAppendInTheirStyle) {
  // The clock counts in days, so the time is a fraction: 14:03:07 is 50587 of 86400 seconds.
  FClock.Set(45000.0 + (14 * 3600 + 3 * 60 + 7) / 86400.0);
  QTextEdit edit;
  edit.setPlainText(QStringLiteral("earlier"));
  // With the cursor at the start, the check below shows that notices go to the end regardless.
  edit.moveCursor(QTextCursor::Start);
  TRichTextDisplay display(&edit);
  const TInfo info(nullptr, itFailed, -1, QStringLiteral("file.csv"), QString(),
                   QStringLiteral("Import"), QStringLiteral("no space"));
  info.WriteToDisplay(&display, true);
  EXPECT_EQ(edit.toPlainText(),
            QStringLiteral("earlier<SenderID>\n14:03:07 Application | Import failed.\n"
                           "file.csv\nError: no space\n"));
  const QTextBlock head = edit.document()->findBlockByNumber(1);
  const QTextCharFormat format = head.begin().fragment().charFormat();
  EXPECT_EQ(format.fontWeight(), QFont::Bold);
  EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
  // The marker has its own format and so forms the second fragment, after "earlier".
  QTextBlock::iterator first = edit.document()->firstBlock().begin();
  ++first;
  const QTextCharFormat marker = first.fragment().charFormat();
  EXPECT_EQ(first.fragment().text(), QStringLiteral("<SenderID>"));
  EXPECT_EQ(marker.foreground().color(), QColor(Qt::white));
}

} // namespace
