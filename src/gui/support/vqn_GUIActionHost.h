// Menus and popup menus as targets of list-populated actions.
#pragma once

#include "core/system/vqn_SafeLists.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class QMenu;

// Fills a QMenu (a menu item with sub-items, or a popup menu) from a safe list.
class TMenuActionHost : public IActionHost {
public:
  explicit TMenuActionHost(QMenu* AMenu) : FMenu(AMenu) {}
  ~TMenuActionHost() override;
  Q_DISABLE_COPY(TMenuActionHost)
  void ClearSubItems() override;
  QObject* ActionParent() override;
  void AppendAction(QAction* AAction) override;
  // In one step: the menu takes the whole list at once.
  void AppendActions(const QList<QAction*>& AActions) override;
  void SetHostEnabled(bool AEnabled) override;
  bool CanHoldItems() const override { return !FMenu.isNull(); }
  // Runs on the menu's aboutToShow.
  bool SetOnBeforeShow(std::function<void()> AEvent) override;

private:
  QPointer<QMenu> FMenu;
  std::function<void()> FOnBeforeShow;
  QMetaObject::Connection FBeforeShow;
};
