// The model manager (TModelManager): one model per "Model" record of the class its "ClassID"
// names, the program file of every modelling software, the model library, the links of the
// active models and the model class whose series codes the equation parser reads.
#pragma once

#include "analysis/equations/vqn_TermBlocks.h"
#include "core/agents/vqn_AdminManager.h"
#include "data/links/vqn_LinkManager.h"

class TModelAgent;
class TModelAgentList;

namespace ModelManagerSlot {
inline const QString ProgramFile = QStringLiteral("Program File");
inline const QString ModelLibrary = QStringLiteral("Model Library");
inline const QString ActiveModelClass = QStringLiteral("Active Model Class");
inline const QString Consolidated = QStringLiteral("Consolidated Definitions");
} // namespace ModelManagerSlot

class TModelManager : public TAdminManager, public ILinkModels, public ISeriesCodeResolver {
  PEMLA_AGENT_CLASS
public:
  explicit TModelManager(const TAgentCreateArgs& AArgs);
  ~TModelManager() override;

  // The live model manager; nil when there is none.
  static TModelManager* Instance();
  // The model class a record's class ID names; nil for any other ID.
  static const TAgentClass* ModelClass(int AClassID);

  TModelAgentList* GetModels() const;
  // "Model Library" without a trailing separator.
  QString LibraryFolder() const;
  // The "Program File" slot bound to the software ID; empty when there is none.
  QString ModelingProgramFile(int ASoftwareID) const;

  // ILinkModels: the link is ticked in "Consolidated Definitions".
  bool IsActiveLink(const QString& ALinkID) const override;
  // The class operations of the model class chosen in "Active Model Class".
  bool StripCountryFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                  QString& ACountryCode) const;
  bool StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                     QString& AItemID, int& ASeriesType) const override;
  // Only the ZAV model names items by series codes.
  QString UnresolvedCodeHint() const override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void AddConfigureSlots() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void NotifyBuilt() override;
  void ConsolidateDefinitions() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;

private:
  void Response_LibraryFolderChanged(TAgentMessage& AMessage);
  void Response_SystemSettingsSaved(TAgentMessage& AMessage);
  void QueueLinkConsolidation();
  int ActiveModelClassID() const;

  bool FConsolidatedOnCreation{false};
};
