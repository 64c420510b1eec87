// The tool agent (TToolAgent): a desktop tool whose content is docked in a tool pane or lives in
// its own window, and the typed list of tool agents.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <functional>

class QMenu;
class QWidget;
class TGUIFormToolAgent;
class TToolAgent;

// What the tool manager asks of the guide manager: the tool of its main guide, nil for none.
class IGuideToolSource {
public:
  virtual ~IGuideToolSource() = default;
  virtual TToolAgent* MainGuideTool() const = 0;
};

class TToolAgent : public TAgent {
  PEMLA_AGENT_CLASS

public:
  explicit TToolAgent(const TAgentCreateArgs& AArgs);
  // A tool's network lists take no agent; a tool whose lists take some says so.
  bool HeedsNetwork() const override { return false; }

  int DefaultPosition() const { return FDefaultPosition; }
  void SetDefaultPosition(int APosition) { FDefaultPosition = APosition; }
  bool Detached() const { return FDetached; }
  void SetDetached(bool AValue) { FDetached = AValue; }
  // 0 the Tool page's panel, 1 the slot editor panel.
  int MovableComponentType() const { return FMovableComponentType; }
  bool Tabbed() const { return FTabbed; }
  void SetTabbed(bool AValue);
  // Asked of the window; nil without one. A hand-over that waits is done first.
  QWidget* MovableComponent() const;
  QMenu* DesktopPopupMenu() const;
  TGUIFormToolAgent* ToolWindow() const;

  // Docks the tool logically and tells the tool manager (the task of 33325).
  virtual void Attach();
  // Opens the tool's own window (the task of 33324).
  void Detach();
  // The tool manager docks the tool: its movable component moves into AParent.
  void HandOverGUI(QWidget* AParent);
  // Docks the tool without making its window yet (a tab not shown): AHandOver makes and docks it
  // when the window or its part is first needed. Any other docking or undocking drops it.
  void HandOverGUILater(std::function<void()> AHandOver);
  bool HandOverPending() const { return bool(FPendingHandOver); }
  // The tool manager undocks the tool: the window takes its component back.
  void FetchBackGUI();

  void MessageHandler(TAgentMessage& AMessage) override;

  // The tool manager as addressee; nil when the registry has none.
  static QObject* ToolManagerObject();

protected:
  QObject* CreateGUI() override;
  void RegisterTaskEvents() override;
  void InitializeProperties() override;
  // Docked tools count as hidden, so the generic show does not open their window.
  bool GetHidden() const override;
  void Response_UserProfileChanged(TAgentMessage& AMessage) override;
  void Response_UserChanged(TAgentMessage& AMessage) override;
  void Response_ShowAgent(TAgentMessage& AMessage) override;
  void Response_AgentRenamed(TAgentMessage& AMessage) override;

  // Sends to the tool manager, queued in the running task while one runs.
  void SendToToolManager(qint32 AMessageID, TObject* ATag = nullptr);

  int FDefaultPosition{0};
  bool FDetached{true};
  int FMovableComponentType{0};
  bool FTabbed{false};

private:
  void CompletePendingHandOver() const;

  mutable std::function<void()> FPendingHandOver;

  void Task_Attach(TAgentMessage& AMessage);
  void Task_Detach(TAgentMessage& AMessage);
  void Task_BringToolToFront(TAgentMessage& AMessage);
};

// Tool agents in order; holds them without owning them.
class TToolAgentList : public TAgentList {
public:
  explicit TToolAgentList(bool AOwnsAgents = false) : TAgentList(AOwnsAgents) {}
  // Nil outside the list or for an entry that is no tool agent.
  TToolAgent* GetSafeObject(qsizetype AIndex) const override;
  TToolAgent* ToolAgents(qsizetype AIndex) const { return GetSafeObject(AIndex); }
};
