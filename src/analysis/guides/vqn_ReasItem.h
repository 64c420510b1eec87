// Reasoning items (TReasItem): notions of the reasoning network that the guides judge, each with a
// sensor data item chosen from its pool by the main guide's subject and its reference sensors;
// their list (TReasItemList) and manager (TReasItemManager).
#pragma once

#include "core/agents/vqn_AgentManager.h"
#include "data/items/vqn_ItemAgent.h"

#include <QList>

class TDataItem;
class TDataItemList;
class TReasItem;

namespace ReasItemSlot {
inline const QString Sensory = QStringLiteral("Sonsory");
inline const QString SensorPool = QStringLiteral("Sensor Pool");
inline const QString Sensor = QStringLiteral("Sensor");
inline const QString RefSensors = QStringLiteral("Ref Sensors");
} // namespace ReasItemSlot

class TReasItemList : public TItemAgentList {
public:
  using TItemAgentList::TItemAgentList;
  TReasItem* GetReasItem(qsizetype AIndex) const;
  TReasItem* GetReasItemByID(const QString& AID) const;
  TReasItem* GetReasItemByCode(const QString& ACode) const;
};

class TReasItem : public TItemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TReasItem(const TAgentCreateArgs& AArgs);
  ~TReasItem() override;

  bool Sensory() const { return FSensory; }
  TDataItemList* SensorPool() const { return FSensorPool.get(); }
  TDataItemList* RefSensors() const { return FRefSensors.get(); }
  QList<TDataItem*> SensorPoolItems() const;
  QList<TDataItem*> RefSensorItems() const;
  // The data item named by "Sensor"; nil when none.
  TDataItem* Sensor() const;
  bool HasSensor() const { return FSensory && Sensor() != nullptr; }
  // The pool's items that the main guide takes as reference sensors, all ticked.
  void RefreshRefSensors();

protected:
  void InitializeProperties() override;
  void CreateNetworkLists() override;
  void FreeNetworkLists() override;
  std::unique_ptr<TAgentList> CreateSubAgentList() override;
  std::unique_ptr<TAgentList> CreateSuperAgentList() override;
  void CreateConfigureSlots() override;
  void RegisterTaskEvents() override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  bool SlotGetSavable(TSlot* ASlot) override;
  void AdminNetworkChanged() override;

private:
  void Response_SubjectsChanged(TAgentMessage& AMessage);
  void Response_RefSubjectsChanged(TAgentMessage& AMessage);

  bool FSensory{false};
  std::unique_ptr<TDataItemList> FSensorPool;
  std::unique_ptr<TDataItemList> FRefSensors;
};

class TReasItemManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TReasItemManager(const TAgentCreateArgs& AArgs);
  ~TReasItemManager() override;
  static TReasItemManager* Instance();
  TReasItemList* ReasItems() const;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void NotifyBuilt() override;

private:
  bool FCompiledOnCreation{false};
};
