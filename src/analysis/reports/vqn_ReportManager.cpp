/*
 * Keeps one report agent per record and hands each record to the class its ID names. ReportClass
 * turns the ID into a registered class, CreateAgent builds the agent from it, and the manager's
 * own slot holds the library folder. When that folder changes, the system agent and the managed
 * reports are told through the messenger. Whichever manager composed its identity last is the one
 * Instance returns.
 */
#include "analysis/reports/vqn_ReportManager.h"

#include <QPointer>

#include "analysis/reports/vqn_FreestyleReport.h"
#include "analysis/reports/vqn_ReportAgent.h"
#include "analysis/reports/vqn_TabularReport.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_SystemAgent.h"

namespace {

const QString SlotLibrary = QStringLiteral("Report Library");

// A QPointer empties itself when the object dies, so Instance returns null rather than a dangling
// pointer.
QPointer<TReportManager>& ReportManagerCurrent() {
  static QPointer<TReportManager> current;
  return current;
}

} // namespace

const TAgentClass* TReportManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TReportManager, TAdminManager>();
  return cls;
}

TReportManager::TReportManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TReportManager::~TReportManager() {
  // QPointer clears only once the QObject base is destroyed; clearing here stops Instance from
  // handing out a half-destroyed manager. The comparison leaves a newer manager in place if one
  // has taken over.
  if (ReportManagerCurrent() == this) ReportManagerCurrent() = nullptr;
}

TReportManager* TReportManager::Instance() {
  return ReportManagerCurrent().data();
}

const TAgentClass* TReportManager::ReportClass(int AClassID) {
  // The report classes register here, before their records name them.
  TTabularReport::StaticAgentClass();
  TFreestyleReport::StaticAgentClass();
  TFreqLineReport::StaticAgentClass();
  static const char* const Names[] = {"TFreestyleReport", "TTabularReport", "TFreqLineReport"};
  // Names starts at ID 2, so ID 3 reads Names[1], the tabular report; the range test must stay
  // ahead of that subtraction.
  if (AClassID < 2 || AClassID > 4) return nullptr;
  const TAgentClass* cls = AgentClasses().Find(QLatin1String(Names[AClassID - 2]));
  return cls && !cls->IsAbstract() && cls->InheritsFrom(TReportAgent::StaticAgentClass()) ? cls
                                                                                          : nullptr;
}

QString TReportManager::GetLibraryFolder() const {
  const TSlot* library = ManagerSlot(SlotLibrary);
  QString folder = library ? library->VFolder() : QString();
  // Strips repeated separators of both kinds, so "C:/Reports//" becomes "C:/Reports"; the size
  // test keeps a lone "/" as the root.
  while (folder.size() > 1 &&
         (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
    folder.chop(1);
  return folder;
}

TReportAgent* TReportManager::GetReport(qsizetype AIndex) const {
  return FAgents ? dynamic_cast<TReportAgent*>(FAgents->GetAgent(AIndex)) : nullptr;
}

void TReportManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Report Manager");
  ReportManagerCurrent() = this;
}

void TReportManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Report");
  FClassTable = QStringLiteral("ReportClass");
  FRootClass = TReportAgent::StaticAgentClass();
}

void TReportManager::CreateSlots() {
  TAdminManager::CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Library"), QStringLiteral("Library"));
  const TSystemAgent* system = TSystemAgent::Instance();
  // The folder starts from the system agent's report library, or empty when there is no system
  // agent.
  FSlots
      ->AddSlotFolder(SlotLibrary, QStringLiteral("Main Folder"),
                      system ? system->ReportLibrary() : QString(), true)
      ->SetInitSavable(false);
}

TAgent* TReportManager::CreateAgent(TRecord* ADefinition) {
  // No definition, or a class ID that ReportClass does not know, yields null instead of an agent.
  if (!ADefinition) return nullptr;
  const TAgentClass* cls = ReportClass(ADefinition->IntValuesByName(QStringLiteral("ClassID")));
  return cls ? cls->CreateAgent(DefinitionArgs(ADefinition)) : nullptr;
}

void TReportManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != SlotLibrary) return;
  // The system agent keeps the folder; every report moves its template folder along.
  FMessenger->Compose(msgLibraryFolderChanged, 0, 0, nullptr, SlotLibrary);
  FMessenger->Clear();
  if (auto* system = dynamic_cast<QObject*>(Services().SystemAgent))
    FMessenger->Address(system, false);
  FMessenger->AddressList(FAgents.get(), false);
  // With neither a system agent nor reports to address, nothing is sent.
  if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
}

void TReportManager::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  TAdminManager::Response_LibraryFolderChanged(AMessage);
  FollowSystemLibraryFolder(this, AMessage);
}

void TReportManager::Response_SystemSettingsSaved(TAgentMessage& AMessage) {
  if (SentBySystemAgent(AMessage)) ForwardToGUI(AMessage);
}
