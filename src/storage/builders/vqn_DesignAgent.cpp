/*
 * Holds the developer's four folders as slots and makes the two source builders next to itself in
 * the same agent list. Composing the identity also records the agent in a guarded pointer, which
 * Instance hands out. The folder getters look their slot up by name on each call, so they follow a
 * changed value.
 */
#include "storage/builders/vqn_DesignAgent.h"

#include <QDir>
#include <QPointer>

#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "storage/builders/vqn_BuilderAgents.h"

namespace {
// QPointer turns null by itself when the agent is destroyed, so Instance never returns a dangling
// pointer.
QPointer<TDesignAgent> GDesignAgent;
} // namespace

const TAgentClass* TDesignAgent::StaticAgentClass() {
  // The static local makes the registration run once, on the first call.
  static const TAgentClass* cls = RegisterAgentClass<TDesignAgent, TAgent>();
  return cls;
}

TDesignAgent::TDesignAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TDesignAgent* TDesignAgent::Create(TAgentList* AOwner) {
  auto* design = MakeAgent<TDesignAgent>({.Owner = AOwner});
  MakeAgent<TSlotValueListBuilder>({.Owner = AOwner});
  MakeAgent<TAgentBuilder>({.Owner = AOwner});
  return design;
}

TDesignAgent* TDesignAgent::Instance() {
  return GDesignAgent.data();
}

void TDesignAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("Design Agent");
  // The agent composed last is the one Instance returns.
  GDesignAgent = this;
}

void TDesignAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FSysAdminOnly = true;
}

void TDesignAgent::CreateSlots() {
  TAgent::CreateSlots();
  // A developer's checkout in the home folder; the others hang below it.
  const QString project = QDir::homePath() + QStringLiteral("/pemla-source");
  TSlotList* l = FSlots.get();
  l->AddSlotFolder(QStringLiteral("Project Folder"), QString(), project, true);
  l->AddSlotFolder(QStringLiteral("Source Folder"), QString(), project + QStringLiteral("/pas"),
                   true);
  l->AddSlotFolder(QStringLiteral("Include Folder"), QString(),
                   project + QStringLiteral("/pas/include"), true);
  l->AddSlotFolder(QStringLiteral("Backup Folder"), QString(),
                   project + QStringLiteral("/pas/backup"), true);
}

QString TDesignAgent::Folder(const QString& ASlotName) const {
  // Gives an empty text before the slots exist or when no slot has that name. The names must match
  // those in CreateSlots.
  const TSlot* slot = FSlots ? FSlots->GetSlotByName(ASlotName) : nullptr;
  return slot ? slot->Value() : QString();
}
