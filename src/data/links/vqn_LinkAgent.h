// Links (TLinkAgent): one target item joined with its origin items, the live lists of the items
// that play these roles, whether the link can run, and its list (TLinkAgentList).
#pragma once

#include "data/items/vqn_ItemAgent.h"
#include "data/links/vqn_AbstractLinkAgent.h"

#include <QString>
#include <QStringList>

#include <memory>

class TLinkAgent;

// What the data-link manager's window filters equation links by; the equation link implements it.
class IEquationProperties {
public:
  virtual ~IEquationProperties() = default;
  // The record ID of its "EquationType".
  virtual int EquationType() const = 0;
  virtual bool LongRun() const = 0;
  // The record ID of the "SeriesType" of its left-hand side.
  virtual int SeriesType() const = 0;
};

// A model that holds data links; the model agent implements it.
class ILinkModel {
public:
  virtual ~ILinkModel() = default;
  virtual bool ContainsLink(const QString& ALinkID) const = 0;
};

// Links over a definition table.
class TLinkAgentList : public TUniformAgentList {
public:
  using TUniformAgentList::TUniformAgentList;
  // Nil for an invalid index.
  TLinkAgent* GetLinkAgent(qsizetype AIndex) const;
  // Nil when absent.
  TLinkAgent* GetLinkAgentByID(const QString& AID) const;
};

class TLinkAgent : public TAbstractLinkAgent, public IItemLink {
  PEMLA_AGENT_CLASS
public:
  explicit TLinkAgent(const TAgentCreateArgs& AArgs);
  ~TLinkAgent() override;

  bool IsDataLink() const { return FIsDataLink; }
  bool IsReasLink() const { return FIsReasLink; }
  // The data item manager for data links, the reasoning item manager otherwise; nil when absent.
  TAgent* ItemManager() const;
  QString TargetID() const { return FTargetID; }
  QString OriginIDs() const { return FOriginIDs; }
  int OriginIDCount() const { return FOriginIDCount; }
  TAgentList* Origins() const { return FOrigins.get(); }
  TAgentList* Targets() const { return FTargets.get(); }
  // Data links only; nil for reasoning links.
  TAgentList* ActiveModels() const { return FActiveModels.get(); }
  TAgentList* InactiveModels() const { return FInactiveModels.get(); }

  // The first target agent; nil when none.
  TAgent* GetTarget() const;
  QString GetActiveOriginID() const;
  // The origin agent of the active origin; nil when absent.
  TAgent* GetActiveOrigin() const;
  // Every listed origin has its agent.
  bool HasAllOrigins() const;
  bool GetWorkable() { return IsWorkable(GetActiveOriginID(), false); }
  bool IsOriginID(const QString& AItemID) const;
  // Target, origins, all origins present, the active origin among them, in this order; with
  // ANotify the first failing step is told as skipped.
  bool IsWorkable(const QString& AActiveOriginID, bool ANotify);
  // How many times links were asked whether they can run, all links together: what counting them
  // costs must not grow with the number of links.
  static quint64 WorkabilityChecks();
  bool IsWorkableTask(const TAgentMessage& AMessage, bool ANotify) override;
  // "Active Origin" takes only items checked in "Origins".
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

  // IItemLink
  bool IsOrigin(const TAgent* AItem) const override;
  bool IsTarget(const TAgent* AItem) const override;
  QList<TAgent*> OriginItems() const override;
  QList<TAgent*> TargetItems() const override;

protected:
  // Computes the target from the origins; the equation link fills it in.
  virtual void Aggregate() {}
  // Distributes the target onto the origins.
  virtual void Disaggregate() {}
  // Set "Origins" and "Target" from the link's own definition.
  virtual void DeriveOrigins() {}
  virtual void DeriveTarget() {}

  void InitializeProperties() override;
  void CreateNetworkLists() override;
  void FreeNetworkLists() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void UpdateSystemName() override;
  QString ComposeClassCaption() override { return FClassCode; }
  void NetworkAgentAdded(TAgentList* AList, TAgent* AAgent) override;
  void NetworkAgentRemoved(TAgentList* AList, TAgent* AAgent) override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  // Any class: see the definition.
  const TAgentClass* NetworkInterest() const override;
  // The models that hold links, and the items the link names: a new link is no news to the
  // other links, nor a new item to the links that do not name it.
  QStringList NetworkInterests() const override;
  TNetworkInterestIDs NetworkInterestIDs() const override;
  bool RefreshLogicLists(TAgent* AAgent) override;
  bool RefreshAdminLists(TAgent* AAgent) override;
  void NotifyEnterNetwork(TAgent* AEnteringAgent) override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;

private:
  void Response_Aggregate(TAgentMessage& AMessage);
  void Response_Disaggregate(TAgentMessage& AMessage);
  void Response_SetActiveOrigin(TAgentMessage& AMessage);
  // A model's activity or links changed: its place in the model lists follows.
  void Response_ModelChanged(TAgentMessage& AMessage);
  // The item class family of the link: data items or reasoning items.
  const TAgentClass* ItemClass() const;
  QString ItemTable() const;
  // The caption of an item record; the ID when there is no such record.
  QString ItemCaption(const QString& AID) const;
  // Writes the target into the definition's "ItemID"; false (after telling) when the user may not.
  bool WriteTargetToDefinition();
  // Whether the link can run may have changed: the data-link manager's counts follow.
  void WorkabilityChanged();

  QString FTargetID;
  QString FOriginIDs;
  QStringList FOriginIDList;
  int FOriginIDCount{0};
  std::unique_ptr<TAgentList> FOrigins;
  std::unique_ptr<TAgentList> FTargets;
  std::unique_ptr<TAgentList> FActiveModels;
  std::unique_ptr<TAgentList> FInactiveModels;
  bool FIsDataLink{false};
  bool FIsReasLink{false};
};
