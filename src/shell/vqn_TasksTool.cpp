/*
 * Offers the container's admin managers as task families and keeps the choice of shown ones in the
 * "Visible Tasks" check slot. CreateObjects makes the manager list, CreateSlots ties the slot to
 * it, and DoFinalize fills it and sets the first ticks. After that VisibleManagers and
 * SetManagerVisible read and write the slot, while messages about managers and their agents are
 * forwarded to the window.
 */
#include "shell/vqn_TasksTool.h"

#include <QPointer>

#include "core/agents/vqn_AdminManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormTasksTool.h"

namespace {

QPointer<TTasksTool>& CurrentTasksTool() {
  static QPointer<TTasksTool> current;
  return current;
}

// The families a first start shows, by their managers' classes.
const char* const FirstStartFamilies[] = {"TModelManager", "TProviderManager", "TReportManager",
                                          "TThemeManager"};

} // namespace

const QString TTasksTool::SlotVisibleTasks = QStringLiteral("Visible Tasks");

const TAgentClass* TTasksTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TTasksTool, TToolAgent>();
  return cls;
}

TTasksTool::TTasksTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}

TTasksTool::~TTasksTool() {
  if (CurrentTasksTool() == this) CurrentTasksTool() = nullptr;
  // The service entry is a second registration beside Instance(), and it too is cleared only while
  // it still names this tool.
  if (Services().TasksTool == this) Services().TasksTool = nullptr;
}

TTasksTool* TTasksTool::Instance() {
  return CurrentTasksTool().data();
}

QObject* TTasksTool::CreateGUI() {
  return MakeGUIForm<TGUIFormTasksTool>(this);
}

void TTasksTool::CreateObjects() {
  TToolAgent::CreateObjects();
  FAdminManagers = std::make_unique<TAgentList>(false);
}

void TTasksTool::CreateSlots() {
  TToolAgent::CreateSlots();
  // The slot gets the plain pointer to the list, so the list must exist by now, although it is
  // still empty until DoFinalize.
  FSlots->AddSlotCheckList(SlotVisibleTasks, SlotVisibleTasks, FAdminManagers.get(), QString(),
                           true);
}

void TTasksTool::InitializeProperties() {
  TToolAgent::InitializeProperties();
  FDefaultPosition = 1;
}

void TTasksTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
  FName = QStringLiteral("Tasks");
  CurrentTasksTool() = this;
  Services().TasksTool = this;
}

void TTasksTool::DoFinalize() {
  // Clearing first lets the list be filled afresh without duplicates.
  FAdminManagers->Clear();
  if (const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList()))
    for (TAgent* manager : container->Managers().AgentsInOrder()) {
      // The tool's own manager is left out, so the desktop tools do not appear as a task family.
      // Division managers are skipped by class name just below.
      if (!dynamic_cast<TAdminManager*>(manager) || manager == Manager()) continue;
      if (manager->AgentClass() &&
          manager->AgentClass()->InheritsFrom(QStringLiteral("TDivisionManager")))
        continue;
      FAdminManagers->AddAgent(manager);
    }
  TSlot* visible = FSlots->GetSlotByName(SlotVisibleTasks);
  // An empty value means that no choice has been stored. The ticks need the filled list, so this
  // comes after the loop above; a stored choice is left as it is.
  if (visible && visible->Value().isEmpty()) {
    visible->LogicOff();
    for (TAgent* manager : FAdminManagers->AgentsInOrder())
      for (const char* family : FirstStartFamilies)
        if (manager->AgentClass() && manager->AgentClass()->InheritsFrom(QLatin1String(family)))
          visible->SetVAgentChecked(manager, true);
    visible->LogicOn();
  }
  TToolAgent::DoFinalize();
  // Sent last, when the list, the ticks and the base class are all settled.
  MessageToGUI(msgRefreshWindow);
}

QList<TAgent*> TTasksTool::VisibleManagers() const {
  QList<TAgent*> managers;
  const TSlot* visible = FSlots->GetSlotByName(SlotVisibleTasks);
  if (!visible) return managers;
  for (TAgent* manager : FAdminManagers->AgentsInOrder())
    if (visible->VAgentChecked(manager)) managers << manager;
  return managers;
}

void TTasksTool::SetManagerVisible(TAgent* AManager, bool AVisible) {
  if (TSlot* visible = FSlots->GetSlotByName(SlotVisibleTasks))
    visible->SetVAgentChecked(AManager, AVisible);
}

bool TTasksTool::IsAdminManagerSender(const TAgentMessage& AMessage) const {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  return dynamic_cast<const TAdminManager*>(sender) != nullptr;
}

void TTasksTool::MessageHandler(TAgentMessage& AMessage) {
  TToolAgent::MessageHandler(AMessage);
  if (AMessage.ID == msgManagedActiveChanged) ForwardToGUI(AMessage);
}

void TTasksTool::Response_AgentAdded(TAgentMessage& AMessage) {
  TToolAgent::Response_AgentAdded(AMessage);
  if (IsAdminManagerSender(AMessage)) ForwardToGUI(AMessage);
}

void TTasksTool::Response_AgentDisconnected(TAgentMessage& AMessage) {
  TToolAgent::Response_AgentDisconnected(AMessage);
  if (IsAdminManagerSender(AMessage)) ForwardToGUI(AMessage);
}

void TTasksTool::Response_ManagedSetChanged(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
}
