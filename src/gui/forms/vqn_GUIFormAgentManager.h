// The agent-manager window (TGUIFormAgentManager) and its tree of managed agents
// (TManagedAgentTree).
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/select/vqn_GUISelect.h"

#include <QPointer>

class TAgentManager;

// The manager window's agent tree: filters on the fields of the manager's definition records.
class TManagedAgentTree : public TAgentTree {
  Q_OBJECT

public:
  TManagedAgentTree(QWidget* AOwner, QWidget* AParent);
  TFieldDefinitionList* GetFieldDefinitions() override;
};

// General lists the managed agents in a filterable tree with the manager's edit and status
// settings; Download and Upload exchange definition records; Run makes, clones, renames and erases.
class TGUIFormAgentManager : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormAgentManager(TAgent* AAgent);
  ~TGUIFormAgentManager() override;

  void AfterConstruction() override;

  // The subject as manager; nil once it is gone.
  TAgentManager* Agent() const;
  TAgentManager* GetAgent() const { return Agent(); }

  void MessageHandler(TAgentMessage& AMessage) override;
  void UpdateFont() override;

  QWidget* PageAgents() const { return FPageAgents; }
  QWidget* PageDownload() const { return FPageDownload; }
  QWidget* PageUpload() const { return FPageUpload; }
  QFrame* PanelAgents() const { return FPanelAgents; }
  QLabel* LabelNoEntries() const { return FLabelNoEntries; }
  QFrame* GridPanelFilter() const { return FGridPanelFilter; }
  QFrame* PanelTree() const { return FPanelTree; }
  QAction* MIDataSaveManagedAgents() const { return FMIDataSaveManagedAgents; }
  QAction* MIRunMakeAgent() const { return FMIRunMakeAgent; }
  QAction* MIRunCloneAgent() const { return FMIRunCloneAgent; }
  QAction* MIRunRenameAgent() const { return FMIRunRenameAgent; }
  QAction* MIRunEraseAgent() const { return FMIRunEraseAgent; }
  TFilterControl* FilterControl() const { return FFilterControl.data(); }
  TManagedAgentTree* ManagedAgentTree() const { return FManagedAgentTree.data(); }

  // The commands of the Run and Data items, public so that the shell and tests can drive them.
  void MakeAgent();
  void CloneAgent();
  void RenameAgent();
  void EraseAgent();
  void SaveManagedAgents();
  // The agent in the copy's "Agents" slot; nil when it holds none.
  TAgent* SelectedAgent() const;

protected:
  // Overridable steps, in their order.
  virtual void CreateAgentTree();
  virtual bool IsValidAgent(TAgent* AAgent);
  // Lays a tree made in PanelTree out to fill it (for CreateAgentTree).
  void PlaceTree(QWidget* ATree);

  QWidget* GetDefaultPage() const override { return FPageAgents; }
  void ConfigurePage(QWidget* APage) override;
  void ConfigureRunMenu() override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void SlotsRefreshed() override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentRemoved(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_AgentRenamed(TAgentMessage& AMessage) override;

  // Both live in their panels; the window frees them before its own parts.
  QPointer<TFilterControl> FFilterControl;
  QPointer<TManagedAgentTree> FManagedAgentTree;

private:
  void BuildManagerPages();
  void BuildManagerMenus();
  void AdminHelpFile();
  void AgentListChanged();
  void FilterReturnPressed();
  void AgentSelected(TAgent* AAgent);

  QWidget* FPageAgents{nullptr};
  QWidget* FPageDownload{nullptr};
  QWidget* FPageUpload{nullptr};
  QFrame* FPanelAgents{nullptr};
  QFrame* FPanelTree{nullptr};
  QLabel* FLabelNoEntries{nullptr};
  QFrame* FGridPanelFilter{nullptr};
  QAction* FMIDataSaveManagedAgents{nullptr};
  QAction* FMIRunMakeAgent{nullptr};
  QAction* FMIRunCloneAgent{nullptr};
  QAction* FMIRunRenameAgent{nullptr};
  QAction* FMIRunEraseAgent{nullptr};
};
