/*
 * Gives providers a window whose Run menu sends messages to the agent. AddRunCommand makes a menu
 * item and wires it to its message, for this class and for derived windows alike. ConfigureRunMenu
 * then decides which items show and which are enabled, and IsVisibleSlot limits the Design page to
 * a fixed set of sections.
 */
#include "data/providers/vqn_GUIFormProviderAgent.h"

#include <QAction>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "data/providers/vqn_BbkProvider.h"
#include "data/providers/vqn_IfoProvider.h"
#include "data/providers/vqn_ProviderAgent.h"
#include "data/providers/vqn_ZAVProvider.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/support/vqn_GUIClasses.h"

TGUIFormProviderAgent::TGUIFormProviderAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormProviderAgent"));
  FMIRunCompile = AddRunCommand("MIRunCompile", QStringLiteral("Compile"), msgCompileResource);
  FMIRunCompileAndAssign = AddRunCommand("MIRunCompileAndAssign",
                                         QStringLiteral("Compile and Assign"), msgCompileAndAssign);
  FMIRunCompileAndLoad =
      AddRunCommand("MIRunCompileAndLoad", QStringLiteral("Compile and Load"), msgCompileAndLoad);
  resize(900, 640);
}

QObject* TGUIFormProviderAgent::MakeWindow(TAgent* AAgent) {
  // The providers with windows of their own.
  if (!dynamic_cast<TProviderAgent*>(AAgent) || dynamic_cast<TBbkProvider*>(AAgent) ||
      dynamic_cast<TIfoProvider*>(AAgent) || dynamic_cast<TZAVProvider*>(AAgent))
    return nullptr;
  return MakeGUIForm<TGUIFormProviderAgent>(AAgent);
}

void TGUIFormProviderAgent::HandleEditorKey(int& AKey, Qt::KeyboardModifiers AShift) {
  const bool enter = AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
  // Nothing to confirm or to restore: the key would close the window.
  if (SlotListEditor() && !SlotListEditor()->EditMode() &&
      ((enter && !ButtonState(hbOk).Enabled) || (AKey == Qt::Key_Escape && CancelTag() != 1))) {
    // Zero takes the key away from the caller too, and the base class never sees it. While a cell
    // is being edited this branch is not reached, so the keys still end the edit.
    AKey = 0;
    return;
  }
  TGUIFormAgent::HandleEditorKey(AKey, AShift);
}

TProviderAgent* TGUIFormProviderAgent::Provider() const {
  return dynamic_cast<TProviderAgent*>(Agent());
}

QAction* TGUIFormProviderAgent::AddRunCommand(const char* AObjectName, const QString& ACaption,
                                              qint32 AMessageID) {
  QAction* item = PopupMenuRun()->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AObjectName));
  connect(item, &QAction::triggered, this, [this, item, AMessageID] {
    // Reached without the menu (a shortcut): the open edit counts, and may forbid the run.
    if (TakeOpenEdit()) {
      // The item was enabled for the values before the edit was taken in, so its state is worked
      // out anew and then checked.
      ConfigureButtons();
      if (!item->isEnabled()) return;
    }
    SendToAgent(AMessageID);
  });
  return item;
}

void TGUIFormProviderAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  const TProviderAgent* provider = Provider();
  const bool serves = provider && provider->ServesResource();
  const bool ready = provider && CanRunCommands();
  // Assign and Load appear only for a provider that serves a resource; Compile stays visible and
  // is at most greyed out.
  FMIRunCompileAndAssign->setVisible(serves);
  FMIRunCompileAndLoad->setVisible(serves);
  for (QAction* item : {FMIRunCompile, FMIRunCompileAndAssign, FMIRunCompileAndLoad})
    item->setEnabled(ready);
}

bool TGUIFormProviderAgent::IsVisibleSlot(TSlot* ASlot) {
  // The base class's refusal stands; the sections below can only narrow what it lets through, and
  // only on the Design page.
  if (!TGUIFormAgent::IsVisibleSlot(ASlot)) return false;
  if (GetActivePage() != PageDesign()) return true;
  // The time span counts too: the Bundesbank's query and the component workbooks depend on it.
  static const QStringList sections{
      QStringLiteral("Header Remote Location"), QStringLiteral("Header Resource"),
      QStringLiteral("Header Edition Release"), QStringLiteral("Header Time Span"),
      QStringLiteral("Header Content"),         QStringLiteral("Header Components"),
      QStringLiteral("Header Output")};
  // The section name must match whole and in the same case.
  return sections.contains(ASlot->Section());
}
