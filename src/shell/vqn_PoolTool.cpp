/*
 * Sorts the live agents into the pool's categories and passes on to the tool's window the bus
 * events that can change what is listed. The tags in the category table are the numbers that
 * IsPoolCategoryAgent and PoolAgentText take, so the three belong together. The tool keeps no
 * agent list of its own. It registers itself as the current instance when its identity is
 * composed, and from then on Instance() finds it.
 */
#include "shell/vqn_PoolTool.h"

#include <QPointer>

#include "analysis/guides/vqn_ReasItem.h"
#include "core/agents/vqn_AgentManager.h"
#include "core/bus/vqn_MessageIDs.h"
#include "data/items/vqn_DataItem.h"
#include "data/links/vqn_LinkAgent.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormPoolTool.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

QPointer<TPoolTool>& CurrentPoolTool() {
  static QPointer<TPoolTool> current;
  return current;
}

// The tag and not the row number is the category: "Data Links" is the third row but has tag 7. A
// new row therefore needs a tag of its own and a case in IsPoolCategoryAgent, or it lists nothing.
const TPoolCategory Categories[] = {
    {"All", 1, true},
    {"Data Items", 6, false},
    {"Data Links", 7, true},
    {"Reasoning Items", 8, false},
    {"Reasoning Links", 9, true},
    {"Proxies", 2, true},
    {"Managers", 10, true},
    {"Modified", 11, false},
};

} // namespace

const TPoolCategory* PoolCategories(int& ACount) {
  ACount = int(std::size(Categories));
  return Categories;
}

bool IsPoolCategoryAgent(int ACategory, const TAgent* AAgent) {
  // Asked for every agent whenever the pool's list is filtered again: the kept casts.
  if (!AAgent || AAgent->Hidden()) return false;
  // Both link categories need this cast, so it is made once. It is null for an agent that is no
  // link, which makes 7 and 9 answer false.
  const auto* link = CachedCast<const TLinkAgent>(AAgent);
  switch (ACategory) {
  case 1:
    return true;
  case 6:
    return CachedCast<const TDataItem>(AAgent) != nullptr;
  case 7:
    return link && link->IsDataLink();
  case 8:
    return CachedCast<const TReasItem>(AAgent) != nullptr;
  case 9:
    return link && link->IsReasLink();
  case 2:
    return CachedCast<const TProxy>(AAgent) != nullptr;
  case 10:
    return CachedCast<const TAgentManager>(AAgent) != nullptr;
  case 11:
    return AAgent->Modified();
  default:
    return false;
  }
}

QString PoolAgentText(int ACategory, const TAgent* AAgent) {
  if (!AAgent) return {};
  return ACategory == 1 || ACategory == 2 || ACategory == 11 ? AAgent->Caption() : AAgent->Name();
}

const TAgentClass* TPoolTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TPoolTool, TToolAgent>();
  return cls;
}

TPoolTool::TPoolTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}

TPoolTool::~TPoolTool() {
  // Another pool tool may have taken the place since, and its entry has to stay.
  if (CurrentPoolTool() == this) CurrentPoolTool() = nullptr;
}

TPoolTool* TPoolTool::Instance() {
  return CurrentPoolTool().data();
}

QObject* TPoolTool::CreateGUI() {
  return MakeGUIForm<TGUIFormPoolTool>(this);
}

void TPoolTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
  FName = QStringLiteral("Pool");
  CurrentPoolTool() = this;
}

void TPoolTool::InitializeProperties() {
  TToolAgent::InitializeProperties();
  FDefaultPosition = 4;
}

void TPoolTool::MessageHandler(TAgentMessage& AMessage) {
  TToolAgent::MessageHandler(AMessage);
  switch (AMessage.ID) {
  case msgPoolStateChanged:
  case msgPoolMarkChanged:
  case msgReSubmittedChanged:
  case msgVisitedChanged:
    ForwardToGUI(AMessage);
    break;
  default:
    break;
  }
}

void TPoolTool::Response_AgentAdded(TAgentMessage& AMessage) {
  TToolAgent::Response_AgentAdded(AMessage);
  ForwardToGUI(AMessage);
}

void TPoolTool::Response_AgentDisconnected(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
}

void TPoolTool::Response_AgentListChanged(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
}
