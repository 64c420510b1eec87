/*
 * Keeps agents in one list and the managers among them in a second, and answers lookups over both.
 * An identity string is cut into a class name and an intra-class part; the class name picks the
 * manager, whose records then yield the definition or the existence check. Removal goes through
 * RemoveAgent, which takes an agent out of the message center, the selection and the managers
 * before freeing it.
 */
#include "core/agents/vqn_Containers.h"

#include "core/system/vqn_Services.h"

TAgentContainer::TAgentContainer(QObject* AOwner) : TAgentList(true), FOwner(AOwner) {}

TAgentContainer::~TAgentContainer() {
  // Emptied first, so that no class name resolves to a manager while the agents are being freed.
  FManagers.Clear();
  for (TAgent* agent : AgentsInOrder())
    if (agent->Visible()) agent->CloseGUI();
  if (TAgent* tools = dynamic_cast<TAgent*>(Services().ToolManager); tools && ContainsAgent(tools))
    RemoveAgent(tools);
  // Each pass asks for the front agent afresh, because RemoveAgent shortens the list and a running
  // index would skip agents.
  while (TAgent* agent = GetAgent(0))
    RemoveAgent(agent);
  if (MessageCenter().Directory() == this) MessageCenter().SetDirectory(nullptr);
}

void TAgentContainer::RegisterManager(TAgent* AManager) {
  if (AManager) FManagers.AddAgent(AManager);
}

qsizetype TAgentContainer::RemoveAgent(TAgent* AAgent) {
  if (!AAgent) return -1;
  // The window is fetched before CloseGUI. This detaching also runs for an agent that is not in
  // this list: it loses its window and contacts, but the call returns -1 and does not free it.
  if (QObject* window = AAgent->GUI()) MessageCenter().RemoveContact(window);
  AAgent->CloseGUI();
  MessageCenter().RemoveContact(AAgent);
  const qsizetype index = IndexOf(AAgent);
  if (index < 0) return -1;
  Extract(AAgent);
  if (AAgent == SelectedObject()) SetSelectedObject(nullptr);
  FManagers.RemoveAgent(AAgent);
  TAgent::FreeAgent(AAgent);
  return index;
}

TAgent* TAgentContainer::ClassNameToManager(const QString& AClassName) const {
  if (AClassName.isEmpty()) return nullptr;
  for (TAgent* manager : FManagers.AgentsInOrder())
    if (const IAgentManager* managing = dynamic_cast<IAgentManager*>(manager);
        managing && managing->IsManagedClass(AClassName))
      return manager;
  return nullptr;
}

QString TAgentContainer::IdentityToClassName(const QString& AIdentity) {
  // The first hyphen wins over an underscore: "Pump_A-ID-7" gives "Pump_A", while "Pump_7" gives
  // "Pump".
  qsizetype at = AIdentity.indexOf(QLatin1Char('-'));
  if (at < 0) at = AIdentity.indexOf(QLatin1Char('_'));
  return at < 0 ? QString() : AIdentity.left(at);
}

QString TAgentContainer::IdentityToIntraClassIdentifier(const QString& AIdentity) {
  // Markers are tried in this order, not by their position, so "Pump_A-ID-7" gives "7" and not
  // "A-ID-7".
  for (const QString& marker : {QStringLiteral("-ID-"), QStringLiteral("-IX-"),
                                QStringLiteral("-IN-"), QStringLiteral("_")}) {
    const qsizetype at = AIdentity.indexOf(marker);
    if (at >= 0) return AIdentity.mid(at + marker.size());
  }
  return {};
}

TAgent* TAgentContainer::IdentityToManager(const QString& AIdentity) const {
  return ClassNameToManager(IdentityToClassName(AIdentity));
}

TRecord* TAgentContainer::IdentityToDefinition(const QString& AIdentity) const {
  const auto* manager = dynamic_cast<const IAgentManager*>(IdentityToManager(AIdentity));
  const TRecordList* records = manager ? manager->DefRecords() : nullptr;
  return records ? records->GetByID(IdentityToIntraClassIdentifier(AIdentity)) : nullptr;
}

QString TAgentContainer::IdentityToClassCaption(const QString& AIdentity) const {
  const QString className = IdentityToClassName(AIdentity);
  const auto* manager = dynamic_cast<const IAgentManager*>(IdentityToManager(AIdentity));
  const QString category = manager ? manager->CategoryName() : QString();
  if (category.isEmpty()) return className;
  // With the category "Agent", "PumpAgent" becomes "Pump"; a class name without the category stays
  // whole.
  const qsizetype at = className.indexOf(category);
  return at < 0 ? className : className.left(at);
}

TAgent* TAgentContainer::GetByDataItemID(const QString& AItemID) const {
  for (TAgent* agent : AgentsInOrder())
    if (const auto* item = dynamic_cast<const IDataItemAgent*>(agent);
        item && item->GetItemID() == AItemID)
      return agent;
  return nullptr;
}

TAgent* TAgentContainer::GetByDataItemCode(const QString& ACode) const {
  for (TAgent* agent : AgentsInOrder())
    if (const auto* item = dynamic_cast<const IDataItemAgent*>(agent);
        item && item->GetItemCode() == ACode)
      return agent;
  return nullptr;
}

QList<QObject*> TAgentContainer::Agents() const {
  QList<QObject*> result;
  for (TAgent* agent : AgentsInOrder())
    result << agent;
  return result;
}

QList<QObject*> TAgentContainer::Forms() const {
  QList<QObject*> result;
  for (TAgent* agent : AgentsInOrder())
    if (QObject* window = agent->GUI()) result << window;
  return result;
}

bool TAgentContainer::IsDefinedIdentity(const QString& AIdentity) const {
  const auto* manager = dynamic_cast<const IAgentManager*>(IdentityToManager(AIdentity));
  const TRecordList* records = manager ? manager->DefRecords() : nullptr;
  // With no manager or no records there is nothing to check against, so the identity counts as
  // defined, although IdentityToDefinition returns null for it.
  return !records || records->GetByID(IdentityToIntraClassIdentifier(AIdentity)) != nullptr;
}
