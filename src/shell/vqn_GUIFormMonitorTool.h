// The monitor tool's window (TGUIFormMonitorTool): the notifications with their senders as
// formatted text, and the menu that shows a sender and clears notifications by kind.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"

class QAction;
class QMenu;
class QTextEdit;

class TGUIFormMonitorTool : public TGUIFormToolAgent {
  Q_OBJECT

public:
  static constexpr int KindAll = -1;

  explicit TGUIFormMonitorTool(TAgent* AAgent);

  QTextEdit* RichEditTool() const { return FRichEditTool; }
  QMenu* PopupMenuMonitor() const { return FPopupMenuMonitor; }
  QAction* MIMonitorShowSender() const { return FMIMonitorShowSender; }
  // The clear entry of a kind (-1 all, 0 "Process" to 4 "Defect"); nil for any other kind.
  QAction* MIMonitorClear(int AKind) const;

  // Every notification of the info center, in order, then scrolled to the newest.
  void Rebuild();
  void ScrollToEnd();
  // Enables the entries for the line that holds the caret, as the popup does.
  void PopupMenuMonitorPopup();
  void ShowSender();
  // Clears the notifications of the entry's kind from all senders.
  void ClearInfos(QAction* AItem);
  // The sender the popup found: the identity after the marker above the caret.
  QString SenderIdentity() const { return FSenderIdentity; }

protected:
  void CreateToolContent() override;
  void Response_InfoAdded(TAgentMessage& AMessage) override;
  void Response_InfosCleared(TAgentMessage& AMessage) override;

private:
  // The identity in the nearest marker line at or above the caret, stopping at an empty line.
  QString SenderAtCaret() const;

  QTextEdit* FRichEditTool{nullptr};
  QMenu* FPopupMenuMonitor{nullptr};
  QAction* FMIMonitorShowSender{nullptr};
  QList<QAction*> FClearItems;
  QString FSenderIdentity;
};
