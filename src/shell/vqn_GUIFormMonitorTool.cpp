/*
 * Shows the info center's notifications as read-only text, with a context menu that leads to a
 * sender or clears notices by kind. Rebuild writes the whole log, while Response_InfoAdded writes
 * one notice into the text already there. The menu finds a sender in the text itself, by a marker
 * line near the caret. PopupMenuMonitorPopup keeps that identity in FSenderIdentity, so it has to
 * run before ShowSender can find an agent. Clearing changes the info center first and then tells
 * other forms by message.
 */
#include "shell/vqn_GUIFormMonitorTool.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/system/vqn_Classes.h"
#include "gui/support/vqn_GUIRichText.h"

namespace {

// SenderAtCaret takes the rest of the line after this marker as the identity, so the text written
// for a notice must carry exactly this spelling.
const QString SenderMarker = QStringLiteral("<SenderID>");

// The agent of an identity in the agent container; nil when there is none.
TAgent* LiveAgent(const QString& AIdentity) {
  // An empty identity ends here, so a caret with no marker line above it cannot match an agent
  // whose own identity is empty.
  const IMessageDirectory* directory = MessageCenter().Directory();
  if (!directory || AIdentity.isEmpty()) return nullptr;
  for (QObject* object : directory->Agents())
    if (TAgent* agent = AgentOf(object); agent && agent->Identity() == AIdentity) return agent;
  return nullptr;
}

} // namespace

TGUIFormMonitorTool::TGUIFormMonitorTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormMonitorTool"));
  FRichEditTool = new QTextEdit(PanelToolContent());
  FRichEditTool->setObjectName(QStringLiteral("RichEditTool"));
  FRichEditTool->setReadOnly(true);
  FRichEditTool->setFrameShape(QFrame::NoFrame);
  FRichEditTool->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FRichEditTool->setToolTip(QStringLiteral("Right click for options"));
  FRichEditTool->setStatusTip(FRichEditTool->toolTip());
  // The text background of the desktop, whatever pane holds the view: the sender lines are
  // written in white to stay unseen.
  QPalette palette = FRichEditTool->palette();
  palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
  FRichEditTool->setPalette(palette);
  // This policy replaces the text view's built-in menu with the customContextMenuRequested signal,
  // which is connected below.
  FRichEditTool->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(PanelToolContent());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FRichEditTool);

  FPopupMenuMonitor = new QMenu(this);
  FPopupMenuMonitor->setObjectName(QStringLiteral("PopupMenuMonitor"));
  FMIMonitorShowSender = FPopupMenuMonitor->addAction(QStringLiteral("Show Sender"));
  FMIMonitorShowSender->setObjectName(QStringLiteral("MIMonitorShowSender"));
  connect(FMIMonitorShowSender, &QAction::triggered, this, &TGUIFormMonitorTool::ShowSender);
  FPopupMenuMonitor->addSeparator();
  // Kind becomes the tag of the menu entry and is what the other methods go by. A caption must
  // begin with "Clear", or ClearInfos ignores the entry.
  const struct {
    const char* Name;
    const char* Caption;
    int Kind;
  } clears[] = {{"MIMonitorClearAll", "Clear All", KindAll},
                {"MIMonitorClearFree", "Clear \"Process\"", itProcess},
                {"MIMonitorClearDone", "Clear \"Done\"", itDone},
                {"MIMonitorClearSkipped", "Clear \"Skipped\"", itSkipped},
                {"MIMonitorClearFailed", "Clear \"Failed\"", itFailed},
                {"MIMonitorClearDefect", "Clear \"Defect\"", itDefect}};
  for (const auto& clear : clears) {
    QAction* item = FPopupMenuMonitor->addAction(QString::fromLatin1(clear.Caption));
    item->setObjectName(QString::fromLatin1(clear.Name));
    SetComponentTag(item, clear.Kind);
    connect(item, &QAction::triggered, this, [this, item] { ClearInfos(item); });
    FClearItems << item;
  }
  // Relies on the table above listing the KindAll entry first.
  FClearItems.first()->setStatusTip(QStringLiteral("Clear all notifications"));
  // aboutToShow comes before the menu is drawn, so the entries are enabled for the present caret
  // and log.
  connect(FPopupMenuMonitor, &QMenu::aboutToShow, this,
          &TGUIFormMonitorTool::PopupMenuMonitorPopup);
  connect(FRichEditTool, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APosition) {
            // The position is relative to the viewport, not to the frame of the text view. It only
            // places the menu; the sender is looked up from the caret.
            FPopupMenuMonitor->popup(FRichEditTool->viewport()->mapToGlobal(APosition));
          });
}

QAction* TGUIFormMonitorTool::MIMonitorClear(int AKind) const {
  for (QAction* item : FClearItems)
    if (ComponentTag(item) == AKind) return item;
  return nullptr;
}

void TGUIFormMonitorTool::CreateToolContent() {
  Rebuild();
}

void TGUIFormMonitorTool::Rebuild() {
  FRichEditTool->clear();
  const TInfoCenter& center = InfoCenter();
  TRichTextDisplay display(FRichEditTool);
  for (qsizetype i = 0; i < center.Count(); ++i)
    if (const TInfo* info = center.Infos(i)) info->WriteToDisplay(&display, true);
  if (center.Count() > 0) {
    ScrollToEnd();
    return;
  }
  if (!FRichEditTool->document()->isEmpty()) return;
  QTextCharFormat format;
  format.setFontItalic(true);
  format.setForeground(QColor(128, 128, 128));
  QTextCursor cursor(FRichEditTool->document());
  // The note is a single line on purpose: Response_InfoAdded recognises it by a block count below
  // two.
  cursor.insertText(QStringLiteral("No active notifications."), format);
}

void TGUIFormMonitorTool::ScrollToEnd() {
  // This moves the caret too, so a sender lookup that follows starts from the last line.
  FRichEditTool->moveCursor(QTextCursor::End);
  FRichEditTool->ensureCursorVisible();
  QScrollBar* bar = FRichEditTool->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TGUIFormMonitorTool::Response_InfoAdded(TAgentMessage& AMessage) {
  // The notice may have left the log while the message waited; only a live one is written.
  if (!InfoCenter().Contains(AMessage.Tag)) return;
  const auto* info = dynamic_cast<const TInfo*>(AMessage.Tag);
  if (!info) return;
  // Fewer than two lines: only the note that there is nothing, which goes.
  if (FRichEditTool->document()->blockCount() < 2) FRichEditTool->clear();
  TRichTextDisplay display(FRichEditTool);
  info->WriteToDisplay(&display, true);
  ScrollToEnd();
}

void TGUIFormMonitorTool::Response_InfosCleared(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  Rebuild();
}

QString TGUIFormMonitorTool::SenderAtCaret() const {
  // Walks upward from the caret's line. With the caret on "Saved" below "<SenderID>x7", the first
  // pass finds no marker; the second finds it at 0 and returns the text from position 10, "x7".
  for (QTextBlock block = FRichEditTool->textCursor().block(); block.isValid();
       block = block.previous()) {
    const QString line = block.text();
    // An empty line ends the search, so the sender of a notice above the gap is not taken for this
    // one.
    if (line.isEmpty()) break;
    const qsizetype at = line.indexOf(SenderMarker);
    if (at >= 0) return line.mid(at + SenderMarker.size());
  }
  return {};
}

void TGUIFormMonitorTool::PopupMenuMonitorPopup() {
  FSenderIdentity = SenderAtCaret();
  const TAgent* sender = LiveAgent(FSenderIdentity);
  FMIMonitorShowSender->setEnabled(sender && !sender->Hidden());
  const TInfoCenter& center = InfoCenter();
  for (QAction* item : std::as_const(FClearItems)) {
    const int kind = ComponentTag(item);
    // KindAll is -1 and no kind of notice, so it is answered by HasInfos instead of HasInfoType.
    item->setEnabled(kind == KindAll ? center.HasInfos() : center.HasInfoType(kind));
  }
}

void TGUIFormMonitorTool::ShowSender() {
  // Looked up again: the sender may have gone since the menu opened.
  if (TAgent* sender = LiveAgent(FSenderIdentity); sender && !sender->Hidden())
    Messenger()->Send(msgShowAgent, TContact(sender));
}

void TGUIFormMonitorTool::ClearInfos(QAction* AItem) {
  if (!AItem || !AItem->text().startsWith(QLatin1String("Clear"))) return;
  const int kind = ComponentTag(AItem);
  // A false result ends the method, so no form is told of a clearing that did not take place.
  if (!InfoCenter().ClearInfos(nullptr, kind)) return;
  TMessenger* messenger = Messenger();
  messenger->Compose(msgInfosCleared, kind);
  messenger->AddressFormsWhere([this](QObject* AForm) { return AForm != this; }, true);
  if (!messenger->Addressees().isEmpty()) messenger->Send();
}
