// The base window of items (TGUIFormItemAgent): the links and items an item is joined with in its
// View menu, and the item's own sections on the Design page.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QMenu;
class TAgentList;
class TItemAgent;

class TGUIFormItemAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormItemAgent(TAgent* AAgent);

  QMenu* MINaviIncomingLinks() const { return FMINaviIncomingLinks; }
  QMenu* MINaviOutgoingLinks() const { return FMINaviOutgoingLinks; }
  QMenu* MINaviSuperItems() const { return FMINaviSuperItems; }
  QMenu* MINaviSubItems() const { return FMINaviSubItems; }

protected:
  TItemAgent* Item() const;
  void ConfigureViewMenu() override;
  bool IsVisibleSlot(TSlot* ASlot) override;

private:
  // One entry per agent of the list; choosing one shows that agent.
  void FillNaviMenu(QMenu* AMenu, const TAgentList* AAgents);

  QMenu* FMINaviIncomingLinks{nullptr};
  QMenu* FMINaviOutgoingLinks{nullptr};
  QMenu* FMINaviSuperItems{nullptr};
  QMenu* FMINaviSubItems{nullptr};
};
