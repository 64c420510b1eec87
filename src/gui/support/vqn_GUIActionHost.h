// Menus and popup menus as targets of list-populated actions.
#pragma once

#include "core/system/vqn_SafeLists.h"

#include <QPointer>

class QMenu;

// Fills a QMenu (a menu item with sub-items, or a popup menu) from a safe list.
class TMenuActionHost : public IActionHost {
public:
  explicit TMenuActionHost(QMenu* AMenu) : FMenu(AMenu) {}
  void ClearSubItems() override;
  QObject* ActionParent() override;
  void AppendAction(QAction* AAction) override;
  void SetHostEnabled(bool AEnabled) override;
  bool CanHoldItems() const override { return !FMenu.isNull(); }

private:
  QPointer<QMenu> FMenu;
};
