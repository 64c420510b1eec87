// The design agent: the developer's folders, and the maker of the two source builders.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QString>

class TDesignAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TDesignAgent(const TAgentCreateArgs& AArgs);
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }
  // Makes the design agent, then the value-list builder and the agent builder, all in AOwner.
  static TDesignAgent* Create(TAgentList* AOwner);
  static TDesignAgent* Instance();

  QString ProjectFolder() const { return Folder(QStringLiteral("Project Folder")); }
  QString SourceFolder() const { return Folder(QStringLiteral("Source Folder")); }
  QString IncludeFolder() const { return Folder(QStringLiteral("Include Folder")); }
  QString BackupFolder() const { return Folder(QStringLiteral("Backup Folder")); }

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateSlots() override;

private:
  QString Folder(const QString& ASlotName) const;
};
