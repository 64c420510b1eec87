/*
 * Adapts the agent-manager window: slots of the section "Header Configure" are listed only while
 * the agents page is active, and on that page they are the ones whose external editor shows by
 * default.
 */
#include "gui/forms/vqn_GUIFormAdminManager.h"

#include <QAction>
#include <QMenu>

#include "core/slots/vqn_Slots.h"

namespace {

bool IsConfigureSlot(const TSlot* ASlot) {
  return ASlot && ASlot->Section() == QLatin1String("Header Configure");
}

} // namespace

TGUIFormAdminManager::TGUIFormAdminManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormAdminManager"));
  connect(PopupMenuRun(), &QMenu::aboutToShow, this, [this] { RunMenuPopup(); });
}

bool TGUIFormAdminManager::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && APage == PageAgents()) return IsConfigureSlot(ASlot);
  return TGUIFormAgentManager::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormAdminManager::IsVisibleSlot(TSlot* ASlot) {
  if (IsConfigureSlot(ASlot)) return GetActivePage() == PageAgents();
  return TGUIFormAgentManager::IsVisibleSlot(ASlot);
}

void TGUIFormAdminManager::RunMenuPopup() {
  // Runs each time the menu is about to open; only the case without a selection is handled here.
  if (!SelectedAgent()) MIRunCloneAgent()->setEnabled(false);
}
