// Items that links connect (TItemAgent): their classification, the links that enter and leave
// them and the items these links join them with.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QList>
#include <QString>
#include <QStringList>

class TItemAgent;

// A link between items as the items ask it; the link family implements it.
class IItemLink {
public:
  virtual ~IItemLink() = default;
  // Whether the item is among the link's origins, or is its target.
  virtual bool IsOrigin(const TAgent* AItem) const = 0;
  virtual bool IsTarget(const TAgent* AItem) const = 0;
  virtual QList<TAgent*> OriginItems() const = 0;
  virtual QList<TAgent*> TargetItems() const = 0;
};

// Items of one root class over the item's definition table.
class TItemAgentList : public TUniformAgentList {
public:
  using TUniformAgentList::TUniformAgentList;
  TObject* GetSafeObject(qsizetype AIndex) const override;
  TItemAgent* GetItem(qsizetype AIndex) const;
};

class TItemAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TItemAgent(const TAgentCreateArgs& AArgs);
  ~TItemAgent() override;

  // "ActivityID", "ConceptID", "SideID", then the first and corresponding area, sector, industry
  // and product.
  static const QStringList& ClassificationFieldNames();

  bool IsDataItem() const;
  bool IsReasItem() const;
  TItemAgentList* SubItems() const;
  TItemAgentList* SuperItems() const;
  bool HasSubItems() const;
  TAgentList* IncomingLinks() const { return FIncomingLinks.get(); }
  TAgentList* OutgoingLinks() const { return FOutgoingLinks.get(); }
  // Where the item keeps its two link lists side by side, found without reading the item: a pass
  // over many items asks for this memory a few items ahead.
  const void* LinkListsPlace() const { return &FIncomingLinks; }
  // The manager whose definition table is the item's link table; nil when there is none.
  TAgent* LinkManager() const;

  // Both definition records hold the same text in every classification field but AWildcard;
  // false for nil.
  bool MatchesClassification(const TItemAgent* AItem, const QString& AWildcard) const;

  bool RefreshLogicLists(TAgent* AAgent) override;
  void NotifyEnterNetwork(TAgent* AEnteringAgent) override;
  // How many links items have read to list their linked origins and targets, all items together:
  // a new link must cost its own roles, not every link the item has.
  static quint64 LinksReadForLinkedItems();
  // A link of the item took another item in the role the item does not play: the linked origins
  // or targets take it too.
  void LinkRolesGrew(TAgent* ALink);

protected:
  void CreateNetworkLists() override;
  void FreeNetworkLists() override;
  std::unique_ptr<TAgentList> CreateSubAgentList() override;
  std::unique_ptr<TAgentList> CreateSuperAgentList() override;
  void CreateSlots() override;
  void CreateDefinitionSlots() override;
  // Runs the definition slots: items need them though their managers are no admin managers.
  virtual void CreateItemSlots();
  // Slots of the item's configuration; none here.
  virtual void CreateConfigureSlots() {}
  // The item's definition table; the family sets it (and FLinkProxy) before the lists are made.
  virtual IRecordStore* ItemDefinitionProxy() const;

  IRecordStore* FLinkProxy{nullptr};
  std::unique_ptr<TAgentList> FIncomingLinks;
  std::unique_ptr<TAgentList> FOutgoingLinks;

private:
  // The linked origins and targets from the links that are not leaving the network.
  void RebuildLinkedItems();
  // The linked origins and targets with those of one more link; nothing leaves them.
  void MergeLinkedItems(TAgent* ALink);
};
