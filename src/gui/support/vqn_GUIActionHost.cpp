/*
 * Adapts a QMenu to the action host interface; the menu is not owned, so the methods check that it
 * still exists.
 */
#include "gui/support/vqn_GUIActionHost.h"

#include <QAction>
#include <QMenu>

TMenuActionHost::~TMenuActionHost() {
  // The connected lambda holds this host, and the menu may outlive it.
  QObject::disconnect(FBeforeShow);
}

void TMenuActionHost::ClearSubItems() {
  if (!FMenu) return;
  const QList<QAction*> actions = FMenu->actions();
  for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
    FMenu->removeAction(*it);
    // Actions we made belong to the menu; others belong to their own owner.
    if ((*it)->parent() == FMenu) delete *it;
  }
}

QObject* TMenuActionHost::ActionParent() {
  return FMenu;
}

void TMenuActionHost::AppendAction(QAction* AAction) {
  if (FMenu) FMenu->addAction(AAction);
}

void TMenuActionHost::AppendActions(const QList<QAction*>& AActions) {
  if (FMenu) FMenu->addActions(AActions);
}

bool TMenuActionHost::SetOnBeforeShow(std::function<void()> AEvent) {
  if (!FMenu) return false;
  FOnBeforeShow = std::move(AEvent);
  // Connected once; a later call only swaps the function, so one opening of the menu does not run
  // several handlers.
  if (!FBeforeShow)
    FBeforeShow = QObject::connect(FMenu, &QMenu::aboutToShow, FMenu, [this] {
      if (FOnBeforeShow) FOnBeforeShow();
    });
  return true;
}

void TMenuActionHost::SetHostEnabled(bool AEnabled) {
  if (FMenu) FMenu->setEnabled(AEnabled);
}
