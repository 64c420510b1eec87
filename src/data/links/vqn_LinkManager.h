// The managers of links: the base (TLinkManager), the data-link manager (TDataLinkManager) with
// its linked items and counts, and the reasoning-link manager (TReasLinkManager).
#pragma once

#include "core/agents/vqn_AgentManager.h"

#include <QHash>

class TLinkAgent;
class TLinkAgentList;

// Which link definitions the model manager counts as active; the model manager implements it.
class ILinkModels {
public:
  virtual ~ILinkModels() = default;
  virtual bool IsActiveLink(const QString& ALinkID) const = 0;
};

class TLinkManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TLinkManager(const TAgentCreateArgs& AArgs);
  ~TLinkManager() override;

  TLinkAgentList* GetLinks() const;
  // The table of the items the links join ("DataItem", "ReasItem").
  QString ItemTable() const { return FItemTable; }
  // The caption of a link record: its target item's caption ("ItemID_" and the ID without one),
  // then ": " and the record's name when it has one.
  QString ComposeLinkCaption(const TRecord* ARecord) const;

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;

  QString FItemTable;
};

// The data-link manager's slots that its window reads too.
namespace DataLinkSlot {
inline const QString SlotTargetItems = QStringLiteral("Target Items");
inline const QString SlotOriginItems = QStringLiteral("Origin Items");
inline const QString SlotCompleteCount = QStringLiteral("Complete Count");
inline const QString SlotIncompleteCount = QStringLiteral("Incomplete Count");
inline const QString SlotEquationType = QStringLiteral("Equation Type");
inline const QString SlotEquationShortRun = QStringLiteral("Equation Short Run");
inline const QString SlotEquationLongRun = QStringLiteral("Equation Long Run");
inline const QString SlotEquationSeriesType = QStringLiteral("Equation Series Type");
} // namespace DataLinkSlot

class TDataLinkManager : public TLinkManager {
  PEMLA_AGENT_CLASS
public:
  explicit TDataLinkManager(const TAgentCreateArgs& AArgs);
  ~TDataLinkManager() override;

  static TDataLinkManager* Instance();

  bool CanCompile() override;
  bool IsCompilable(const QString& AID) override;
  void AgentsChanged() override;
  void AdoptAgent(TAgent* AAgent) override;
  void AfterNetworkRefreshed() override;
  void UpdateCounts() override;
  void UpdateCountsFor(TAgent* AAgent) override;
  void ExitAgent(TAgent* AAgent) override;
  // A link's roles or active origin changed: whether it can run is counted again, for it alone.
  void LinkWorkabilityChanged(TLinkAgent* ALink);
  // Every distinct target and origin ID of the links into "Target Items" and "Origin Items".
  void RefreshItemSlots();
  // A link took another target or other origins: the item slots follow and the network's
  // viewers hear of it.
  void LinkRolesChanged();

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void AddStatusSlots() override;
  void AddConfigureSlots() override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;

private:
  // The model manager as it answers for the links; nil while there is none.
  const ILinkModels* Models() const;
  void AnnounceNetworkChange();
  // The complete and incomplete counts into their slots and the status action.
  void ShowLinkCounts();

  // Whether each counted link could run when last asked, and the sums: a new or changed link
  // adjusts them rather than every link being asked again.
  QHash<const TAgent*, bool> FCountedLinks;
  int FCompleteLinks{0};
  int FIncompleteLinks{0};
  bool FLinksCounted{false};
};

class TReasLinkManager : public TLinkManager {
  PEMLA_AGENT_CLASS
public:
  explicit TReasLinkManager(const TAgentCreateArgs& AArgs);
  ~TReasLinkManager() override;

  static TReasLinkManager* Instance();

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void NotifyBuilt() override;

private:
  bool FCompiledOnCreation{false};
};
