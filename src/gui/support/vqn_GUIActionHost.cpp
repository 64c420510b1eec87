#include "gui/support/vqn_GUIActionHost.h"

#include <QAction>
#include <QMenu>

void TMenuActionHost::ClearSubItems() {
  if (!FMenu) return;
  const QList<QAction*> actions = FMenu->actions();
  for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
    FMenu->removeAction(*it);
    // Actions we made belong to the menu; others belong to their own owner.
    if ((*it)->parent() == FMenu) delete *it;
  }
}

QObject* TMenuActionHost::ActionParent() { return FMenu; }

void TMenuActionHost::AppendAction(QAction* AAction) {
  if (FMenu) FMenu->addAction(AAction);
}

void TMenuActionHost::SetHostEnabled(bool AEnabled) {
  if (FMenu) FMenu->setEnabled(AEnabled);
}
