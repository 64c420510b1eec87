#include "vqn_GUIFormItemAgent.h"

#include <QMenu>
#include <QPointer>

#include "vqn_ItemAgent.h"
#include "vqn_MessageIDs.h"
#include "vqn_Messages.h"

TGUIFormItemAgent::TGUIFormItemAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  QMenu* navi = PopupMenuNavi();
  const auto submenu = [this, navi](const char* AName, const QString& ACaption) {
    QMenu* menu = navi->addMenu(ACaption);
    menu->setObjectName(QString::fromLatin1(AName));
    menu->menuAction()->setObjectName(QString::fromLatin1(AName));
    return menu;
  };
  FMINaviIncomingLinks = submenu("MINaviIncomingLinks", QStringLiteral("Incoming Links"));
  FMINaviOutgoingLinks = submenu("MINaviOutgoingLinks", QStringLiteral("Outgoing Links"));
  navi->addSeparator();
  FMINaviSuperItems = submenu("MINaviSuperItems", QStringLiteral("Super Items"));
  FMINaviSubItems = submenu("MINaviSubItems", QStringLiteral("Sub Items"));
}

TItemAgent* TGUIFormItemAgent::Item() const {
  return dynamic_cast<TItemAgent*>(Agent());
}

void TGUIFormItemAgent::FillNaviMenu(QMenu* AMenu, const TAgentList* AAgents) {
  AMenu->clear();
  for (qsizetype i = 0; AAgents && i < AAgents->Count(); ++i) {
    TAgent* agent = AAgents->GetAgent(i);
    if (!agent) continue;
    QAction* entry = AMenu->addAction(agent->Caption());
    const QPointer<TAgent> target = agent;
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target) Messenger()->Send(msgShowAgent, TContact(target.data()));
    });
  }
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
  if (ASlot && GetActivePage() == PageDesign()) {
    const QString section = ASlot->Section();
    return section == QLatin1String("Header Passport") ||
           section == QLatin1String("Header Configure") ||
           section == QLatin1String("Header Classification");
  }
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}
