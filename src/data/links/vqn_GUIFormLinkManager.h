// The windows of the link managers: the base (TGUIFormLinkManager) with its tree of links
// (TLinkAgentTree), the data-link manager's (TGUIFormDataLinkManager), which filters equation
// links by their properties, and the reasoning-link manager's (TGUIFormReasLinkManager).
#pragma once

#include "gui/forms/vqn_GUIFormAgentManager.h"

class TLinkAgentTree : public TManagedAgentTree {
  Q_OBJECT

public:
  using TManagedAgentTree::TManagedAgentTree;
};

class TGUIFormLinkManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormLinkManager(TAgent* AAgent);

  // The window of a link manager, of the most derived class that fits; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TLinkAgentTree* LinkAgentTree() const;

protected:
  void CreateAgentTree() override;
};

class TGUIFormDataLinkManager : public TGUIFormLinkManager {
  Q_OBJECT

public:
  explicit TGUIFormDataLinkManager(TAgent* AAgent);

protected:
  // An equation link needs its type, run kind and series type checked; any other link passes.
  bool IsValidAgent(TAgent* AAgent) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
};

class TGUIFormReasLinkManager : public TGUIFormLinkManager {
  Q_OBJECT

public:
  explicit TGUIFormReasLinkManager(TAgent* AAgent);
};
