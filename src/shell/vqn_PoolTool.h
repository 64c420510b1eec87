// The pool tool (TPoolTool): the desktop tool that lists the live agents of the agent pool by
// category and filter text; and the categories it offers.
#pragma once

#include "gui/forms/vqn_ToolAgent.h"

#include <QString>

// The categories in menu order, by tag: 1 all, 6 data items, 7 data links, 8 reasoning items,
// 9 reasoning links, 2 proxies, 10 managers, 11 modified agents.
struct TPoolCategory {
  const char* Caption;
  int Tag;
  bool SeparatorAfter;
};
const TPoolCategory* PoolCategories(int& ACount);
// Whether the category shows the agent; a hidden agent never shows, nor any other category.
bool IsPoolCategoryAgent(int ACategory, const TAgent* AAgent);
// The caption in "All", "Proxies" and "Modified"; the name in the others.
QString PoolAgentText(int ACategory, const TAgent* AAgent);

class TPoolTool : public TToolAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TPoolTool(const TAgentCreateArgs& AArgs);
  ~TPoolTool() override;
  static TPoolTool* Instance();
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  QObject* CreateGUI() override;
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentDisconnected(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
};
