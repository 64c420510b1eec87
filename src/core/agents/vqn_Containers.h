// The agent container: the one list that owns every live agent and knows the managers.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QObject>
#include <QPointer>
#include <QString>

// A data item as the container looks it up (the data item class implements it).
class IDataItemAgent {
public:
  virtual ~IDataItemAgent() = default;
  // The item agent's intra-class ID.
  virtual QString GetItemID() const = 0;
  // The value of its slot "Code".
  virtual QString GetItemCode() const = 0;
};

class TAgentContainer : public TAgentList, public IMessageDirectory, public IAgentDirectory {
public:
  // AOwner: the main window, which frees the container at shutdown.
  explicit TAgentContainer(QObject* AOwner = nullptr);
  // Closes the visible windows, frees the tool manager, then the agents front to back.
  ~TAgentContainer() override;

  QObject* ContainerOwner() const { return FOwner.data(); }
  const TAgentList& Managers() const { return FManagers; }
  // A non-nil manager, once.
  void RegisterManager(TAgent* AManager);

  // Takes the agent's window and the agent out of the message center, closes the window and
  // frees the agent (once its running handler returns, if it is handling a message).
  qsizetype RemoveAgent(TAgent* AAgent) override;
  using TAgentList::RemoveAgent;

  TAgent* ClassNameToManager(const QString& AClassName) const;
  // Identities are parsed here; their format is made by TAgent::ComposeIdentity.
  static QString IdentityToClassName(const QString& AIdentity);
  static QString IdentityToIntraClassIdentifier(const QString& AIdentity);
  TAgent* IdentityToManager(const QString& AIdentity) const;
  TRecord* IdentityToDefinition(const QString& AIdentity) const;
  QString IdentityToClassCaption(const QString& AIdentity) const;

  TAgent* GetByDataItemID(const QString& AItemID) const;
  TAgent* GetByDataItemCode(const QString& ACode) const;

  // IMessageDirectory
  QList<QObject*> Agents() const override;
  QList<QObject*> Forms() const override;
  QObject* MainWindow() const override { return FOwner.data(); }

  // IAgentDirectory
  TObject* AgentByIdentity(const QString& AIdentity) const override {
    return GetByIdentity(AIdentity);
  }
  bool IsDefinedIdentity(const QString& AIdentity) const override;

private:
  QPointer<QObject> FOwner;
  TAgentList FManagers{false};
};
