// The data item manager (TDataItemManager): makes the data items of the items the themes select,
// and composes the captions of the "DataItem" records.
#pragma once

#include "vqn_AgentManager.h"

class TDataItem;
class TDataItemList;

class TDataItemManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TDataItemManager(const TAgentCreateArgs& AArgs);
  ~TDataItemManager() override;

  // The live data item manager; nil when there is none.
  static TDataItemManager* Instance();

  TDataItemList* GetDataItems() const;
  // Some data item's record holds the value in the field (compared as values).
  bool ItemExists(const QString& ADefinitionField, const QString& AFieldValue) const;
  // Area and side codes, the name, then concept, sector and industry names, each as configured.
  QString ComposeItemCaption(const TRecord* ARecord) const;

  bool CanCompile() override;
  bool IsCompilable(const QString& AID) override;
  // Data items may be nameless: their caption comes from the classification.
  bool IsValidAgentName(const QString& AName) override { return true; }
  void AgentsChanged() override;
  void AnnounceAgent(TAgent* AAgent) override;
  void AdoptAgent(TAgent* AAgent) override;
  void UpdateCounts() override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void CompileAgents(TRecordList* ARecords) override;
  void AddConfigureSlots() override;
  void BuildExchangeTables() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;

private:
  // A new item joins the defaults tool's theme, so that it stays among the compiled items.
  void IncludeInDefaultTheme(const TAgent* AAgent);

  bool FAreaInCaption{true};
  bool FConceptInCaption{true};
  bool FSectorInCaption{true};
  bool FIndustryInCaption{true};
  bool FSideInCaption{true};
  QString FDefaultAreaID;
  QString FDefaultConceptID;
  QString FDefaultSectorID;
  QString FDefaultIndustryID;
};
