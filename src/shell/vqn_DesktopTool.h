// The desktop tool (TDesktopTool): fills the main window's desktop behind the agent windows, lists
// them and shows the product's web page.
#pragma once

#include "core/agents/vqn_ShellInterfaces.h"
#include "gui/forms/vqn_ToolAgent.h"

class TDesktopTool : public TToolAgent, public IDesktopTool {
  PEMLA_AGENT_CLASS
public:
  explicit TDesktopTool(const TAgentCreateArgs& AArgs);
  ~TDesktopTool() override;

  static TDesktopTool* Instance();

  // IDesktopTool: only windows of agents that are not hidden are listed.
  QObject* DesktopToolObject() const override { return const_cast<TDesktopTool*>(this); }
  void AddWindow(QObject* AWindow) override;
  void RemoveWindow(QObject* AWindow) override;

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  QObject* CreateGUI() override;
  void ComposeIdentity() override;
};
