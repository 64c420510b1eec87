// The theme manager (TThemeManager): the themes, and the union of the items of the active ones
// (with the linked items when asked), which the data item manager compiles.
#pragma once

#include "core/agents/vqn_AdminManager.h"

#include <QStringList>

#include <cstddef>

class TThemeAgentList;

class TThemeManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TThemeManager(const TAgentCreateArgs& AArgs);
  ~TThemeManager() override;

  // The live theme manager; nil when there is none.
  static TThemeManager* Instance();
  // What a theme agent keeps (its slots and parts, with its entries in the lists that hold it), as
  // the theme manager's test measures it: a download brings thousands of themes, and the heap grows
  // ahead by this much for each. Room short of it leaves the last agents to fault in fresh pages
  // one by one.
  static constexpr std::size_t BytesPerAgent = 7750;

  TThemeAgentList* GetThemes() const;
  // The item is among the consolidated definitions.
  bool IsActiveItem(const QString& AItemID) const;
  bool GetIncludeAllLinkedItems() const;
  // The union of the active themes' items, plus the linked items when asked; sorted, each once.
  void ConsolidateDefinitions() override;
  // The IDs of the items in the "DataItem" table that the current user made (their IDs carry the
  // user's number) and no theme lists, in table order. Items of others come from the shared
  // database on their own and are taken into a theme when wanted.
  QStringList ItemsOutsideEveryTheme() const;
  // A notice for each of those items, naming it: it is made only once a theme takes it in.
  void NoticeItemsOutsideEveryTheme();

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void CompileAgents(TRecordList* ARecords) override;
  void AddConfigureSlots() override;
  void RegisterTaskEvents() override;
  void NotifyBuilt() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;

private:
  void Response_NetworkChanged(TAgentMessage& AMessage);
  // The data link manager (the manager of the "DataLink" table); nil when there is none.
  TAgent* DataLinkManager() const;
  void QueueConsolidation();

  QStringList FVisibleItemIDs;
  bool FConsolidatedOnCreation{false};
};
