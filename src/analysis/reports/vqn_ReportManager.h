// The report manager (TReportManager): one report per record of the "Report" table, of the class
// its "ClassID" names (2 freestyle, 3 tabular, 4 frequency-line), and the report library folder
// in which their templates live.
#pragma once

#include "core/agents/vqn_AdminManager.h"

class TExcelApplicationWork;
class TReportAgent;

class TReportManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TReportManager(const TAgentCreateArgs& AArgs);
  ~TReportManager() override;

  // The live report manager; nil when there is none.
  static TReportManager* Instance();
  // The report class a record's class ID names; nil for any other ID and for a class that is not
  // registered in this program.
  static const TAgentClass* ReportClass(int AClassID);

  // "Report Library" without a trailing separator.
  QString GetLibraryFolder() const;
  // The report at a position of the managed list; nil outside it.
  TReportAgent* GetReport(qsizetype AIndex) const;

  // The program's spreadsheet engine that reports write through; nil: each report its own.
  TExcelApplicationWork* WorkingExcel() const { return FWorkingExcel; }
  void SetWorkingExcel(TExcelApplicationWork* AExcel) { FWorkingExcel = AExcel; }

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateSlots() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;
  void Response_SystemSettingsSaved(TAgentMessage& AMessage) override;

private:
  TExcelApplicationWork* FWorkingExcel{nullptr};
};
