// The tasks tool's window (TGUIFormTasksTool): one family grid per checked family manager, stacked
// in a scroll box whose menu checks the families.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"

#include <QList>
#include <QPointer>

class QMenu;
class QScrollArea;
class TAdminManagerTaskGrid;
class TTasksTool;

class TGUIFormTasksTool : public TGUIFormToolAgent {
  Q_OBJECT
public:
  explicit TGUIFormTasksTool(TAgent* AAgent);

  TTasksTool* TasksTool() const;
  QScrollArea* ScrollBox() const { return FScrollBox; }
  QMenu* PopupMenuTool() const { return FPopupMenuTool; }
  // The family grids in the scroll box, top to bottom.
  QList<TAdminManagerTaskGrid*> TaskGrids() const;
  // The grid of a family: its manager's, or that of the manager that manages the agent's class.
  TAdminManagerTaskGrid* FamilyGrid(const TAgent* AAgent) const;

  void RebuildGrids();
  // How often a family grid was built from its manager's agents.
  quint64 GridBuilds() const { return FGridBuilds; }
  void UpdateContent() override;
  // The popup's entries, one per offered family, checked as "Visible Tasks".
  void PopulatePopupMenu();
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ToolFontChanged() override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentRenamed(TAgentMessage& AMessage) override;
  void Response_AgentRemoved(TAgentMessage& AMessage) override;
  void Response_AgentColorChanged(TAgentMessage& AMessage) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;

private:
  void RebuildFamilyOf(const TAgentMessage& AMessage);
  void BuildGrid(TAdminManagerTaskGrid* AGrid);
  void QueuePendingBuild();
  void BuildPendingGrids();
  void ManagedActiveChanged(const TAgentMessage& AMessage);

  QScrollArea* FScrollBox{nullptr};
  QWidget* FGridHost{nullptr};
  QMenu* FPopupMenuTool{nullptr};
  // Families whose grid is built again once the window's events run.
  QList<QPointer<TAdminManagerTaskGrid>> FPendingGrids;
  bool FPendingBuildQueued{false};
  bool FRebuildAllPending{false};
  quint64 FGridBuilds{0};
};
