/*
 * Builds the window of a link on top of the general agent window. The constructor creates the
 * navigation submenus and the two Run actions empty or unconditioned, and the Configure overrides
 * later fill, enable or hide them from the current state of the link. The Run commands do no work
 * here: they go to the agent as messages, which TLinkAgent answers with its own Aggregate and
 * Disaggregate.
 */
#include "data/links/vqn_GUIFormLinkAgent.h"

#include <QAction>
#include <QFrame>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "data/links/vqn_LinkAgent.h"

TGUIFormLinkAgent::TGUIFormLinkAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormLinkAgent"));
  PanelDesignShowEditor()->hide();

  FMINaviOriginItems = AddNaviSubmenu("MINaviOriginItems", QStringLiteral("Origin Items"));
  FMINaviTargetItems = AddNaviSubmenu("MINaviTargetItems", QStringLiteral("Target Items"));
  PopupMenuNavi()->addSeparator();
  FMINaviActiveModels = AddNaviSubmenu("MINaviActiveModels", QStringLiteral("Active Models"));
  FMINaviInactiveModels = AddNaviSubmenu("MINaviInactiveModels", QStringLiteral("Inactive Models"));

  FMIRunAggregate = PopupMenuRun()->addAction(QStringLiteral("Aggregate"));
  FMIRunAggregate->setObjectName(QStringLiteral("MIRunAggregate"));
  FMIRunDisaggregate = PopupMenuRun()->addAction(QStringLiteral("Disaggregate"));
  FMIRunDisaggregate->setObjectName(QStringLiteral("MIRunDisaggregate"));
  connect(FMIRunAggregate, &QAction::triggered, this, [this] { Aggregate(); });
  connect(FMIRunDisaggregate, &QAction::triggered, this, [this] { Disaggregate(); });
}

QObject* TGUIFormLinkAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TLinkAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormLinkAgent>(AAgent);
}

// Nil when the window has no agent or one that is no link, so callers test the result.
TLinkAgent* TGUIFormLinkAgent::Link() const {
  return dynamic_cast<TLinkAgent*>(Agent());
}

void TGUIFormLinkAgent::UpdateCaption(const QString& AText) {
  const TAgent* agent = Agent();
  const TRecord* definition = agent ? agent->Definition() : nullptr;
  TGUIFormAgent::UpdateCaption(AText.isEmpty() && definition ? definition->Caption() : AText);
}

void TGUIFormLinkAgent::Aggregate() {
  SendToAgent(msgAggregate, -1, -1);
}

void TGUIFormLinkAgent::Disaggregate() {
  SendToAgent(msgDisaggregate, -1, -1);
}

void TGUIFormLinkAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  // The equation link's window decides for itself whether it offers them.
  FMIRunAggregate->setVisible(false);
  FMIRunDisaggregate->setVisible(false);
}

void TGUIFormLinkAgent::ConfigureViewMenu() {
  TGUIFormAgent::ConfigureViewMenu();
  const TLinkAgent* link = Link();
  // False without a link too, which then hides both model submenus below.
  const bool dataLink = link && link->IsDataLink();
  // Each submenu is paired with its source list; nil stands for a list the link does not have, as
  // with the models of a reasoning link.
  const std::pair<QMenu*, const TAgentList*> menus[] = {
      {FMINaviOriginItems, link ? link->Origins() : nullptr},
      {FMINaviTargetItems, link ? link->Targets() : nullptr},
      {FMINaviActiveModels, dataLink ? link->ActiveModels() : nullptr},
      {FMINaviInactiveModels, dataLink ? link->InactiveModels() : nullptr}};
  for (const auto& [menu, agents] : menus) {
    FillNaviSubmenu(menu, agents);
    // Runs after filling, so a submenu without entries stays in the menu but is greyed out.
    menu->setEnabled(!menu->isEmpty());
  }
  // Models hold data links only.
  FMINaviActiveModels->menuAction()->setVisible(dataLink);
  FMINaviInactiveModels->menuAction()->setVisible(dataLink);
}
