// Themes (TThemeAgent): named selections of data items; the union of the active themes decides
// which items the program makes.
#pragma once

#include "core/agents/vqn_Agents.h"

class TThemeAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TThemeAgent(const TAgentCreateArgs& AArgs);

  // The item IDs checked in "Items".
  QStringList ItemIDs() const;
  // A theme lists no agents of the network: thousands of themes come without asking each other.
  bool HeedsNetwork() const override { return false; }

protected:
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  TObject* GetResults() const override;

private:
  void Response_IncludeAgent(TAgentMessage& AMessage);
};

// The theme agents of the theme manager, over the "Theme" table.
class TThemeAgentList : public TUniformAgentList {
public:
  TThemeAgentList(bool AOwnsAgents, IRecordStore* ADefinitionProxy);
  TObject* GetSafeObject(qsizetype AIndex) const override;
  TThemeAgent* GetTheme(qsizetype AIndex) const;
};
