/*
 * Builds the link and item submenus of an item window's navigation menu once, in the constructor,
 * and refills them from the item's present lists whenever the View menu is configured. On the
 * Design page it decides by section name which slots are shown.
 */
#include "data/items/vqn_GUIFormItemAgent.h"

#include <QMenu>

#include "data/items/vqn_ItemAgent.h"

TGUIFormItemAgent::TGUIFormItemAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  FMINaviIncomingLinks = AddNaviSubmenu("MINaviIncomingLinks", QStringLiteral("Incoming Links"));
  FMINaviOutgoingLinks = AddNaviSubmenu("MINaviOutgoingLinks", QStringLiteral("Outgoing Links"));
  PopupMenuNavi()->addSeparator();
  FMINaviSuperItems = AddNaviSubmenu("MINaviSuperItems", QStringLiteral("Super Items"));
  FMINaviSubItems = AddNaviSubmenu("MINaviSubItems", QStringLiteral("Sub Items"));
}

TItemAgent* TGUIFormItemAgent::Item() const {
  // Null when the window's agent is no item; ConfigureViewMenu then hands on null lists.
  return dynamic_cast<TItemAgent*>(Agent());
}

void TGUIFormItemAgent::FillNaviMenu(QMenu* AMenu, const TAgentList* AAgents) {
  FillNaviSubmenu(AMenu, AAgents);
  // Set in both directions, so a submenu hidden while empty comes back once its list has entries.
  AMenu->menuAction()->setVisible(!AMenu->isEmpty());
}

void TGUIFormItemAgent::ConfigureViewMenu() {
  TGUIFormAgent::ConfigureViewMenu();
  const TItemAgent* item = Item();
  FillNaviMenu(FMINaviIncomingLinks, item ? item->IncomingLinks() : nullptr);
  FillNaviMenu(FMINaviOutgoingLinks, item ? item->OutgoingLinks() : nullptr);
  FillNaviMenu(FMINaviSuperItems, item ? item->SuperItems() : nullptr);
  FillNaviMenu(FMINaviSubItems, item ? item->SubItems() : nullptr);
}

bool TGUIFormItemAgent::IsVisibleSlot(TSlot* ASlot) {
  // On the Design page the section alone decides and the base is not asked; a null slot goes to
  // the base.
  if (ASlot && GetActivePage() == PageDesign()) {
    const QString section = ASlot->Section();
    return section == QLatin1String("Header Passport") ||
           section == QLatin1String("Header Configure") ||
           section == QLatin1String("Header Classification");
  }
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}
