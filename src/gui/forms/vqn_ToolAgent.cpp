#include "gui/forms/vqn_ToolAgent.h"

#include <QPointer>
#include <QWidget>

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/forms/vqn_GUIFormToolAgent.h"

const TAgentClass* TToolAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TToolAgent, TAgent>();
  return cls;
}

TToolAgent::TToolAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

QObject* TToolAgent::ToolManagerObject() {
  // The tool manager is an agent; its registry slot carries only the interface.
  return dynamic_cast<QObject*>(Services().ToolManager);
}

void TToolAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FMovableComponentType = 0;
  FDefaultPosition = 0;
  FDetached = true;
  FTabbed = false;
}

QObject* TToolAgent::CreateGUI() {
  return MakeGUIForm<TGUIFormToolAgent>(this);
}

void TToolAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgAttachTool, static_cast<THandler>(&TToolAgent::Task_Attach));
  AddTask(msgDetachTool, static_cast<THandler>(&TToolAgent::Task_Detach));
  AddTask(msgBringToolToFront, static_cast<THandler>(&TToolAgent::Task_BringToolToFront));
}

TGUIFormToolAgent* TToolAgent::ToolWindow() const {
  CompletePendingHandOver();
  return qobject_cast<TGUIFormToolAgent*>(GUI());
}

void TToolAgent::CompletePendingHandOver() const {
  if (!FPendingHandOver) return;
  const std::function<void()> handOver = std::move(FPendingHandOver);
  FPendingHandOver = nullptr;
  handOver();
}

QWidget* TToolAgent::MovableComponent() const {
  const TGUIFormToolAgent* window = ToolWindow();
  return window ? window->MovableComponent() : nullptr;
}

QMenu* TToolAgent::DesktopPopupMenu() const {
  const TGUIFormToolAgent* window = ToolWindow();
  return window ? window->DesktopPopupMenu() : nullptr;
}

void TToolAgent::SetTabbed(bool AValue) {
  FTabbed = AValue;
  // A window made later takes the tabbing when it is built.
  if (auto* window = qobject_cast<TGUIFormToolAgent*>(GUI())) window->UpdateTabbing();
}

bool TToolAgent::GetHidden() const {
  return !FDetached || TAgent::GetHidden();
}

// A docked tool counts as hidden, since its window lives in the dock; a change of user must not
// close what the dock shows, or the pane stops taking notices.
void TToolAgent::Response_UserProfileChanged(TAgentMessage& AMessage) {
  if (TAgent::GetHidden())
    CloseGUI();
  else
    ForwardToGUI(AMessage);
}

void TToolAgent::Response_UserChanged(TAgentMessage& AMessage) {
  Response_UserProfileChanged(AMessage);
}

void TToolAgent::SendToToolManager(qint32 AMessageID, TObject* ATag) {
  QObject* manager = ToolManagerObject();
  if (!manager) return;
  if (FTask && FTask->Active())
    FTask->MessagesToAgents()->AddAddressedMessage(AMessageID, TContact(manager), 0, 0, ATag);
  else
    FMessenger->Send(AMessageID, TContact(manager), 0, 0, ATag);
}

void TToolAgent::Attach() {
  FDetached = false;
  if (auto* window = qobject_cast<QWidget*>(GUI())) window->hide();
  SendToToolManager(msgAttachTool);
}

void TToolAgent::Detach() {
  FPendingHandOver = nullptr;
  FDetached = true;
  Show(wsNormal, true);
}

void TToolAgent::HandOverGUI(QWidget* AParent) {
  FPendingHandOver = nullptr;
  FDetached = false;
  // Makes the window when there is none; a docked tool counts as hidden, so it is not shown.
  Show(wsNormal, true);
  if (auto* window = qobject_cast<TGUIFormToolAgent*>(GUI()))
    window->HandOverMovableComponent(AParent);
}

void TToolAgent::HandOverGUILater(std::function<void()> AHandOver) {
  FDetached = false;
  FPendingHandOver = std::move(AHandOver);
}

void TToolAgent::FetchBackGUI() {
  FPendingHandOver = nullptr;
  FDetached = true;
  if (auto* window = qobject_cast<TGUIFormToolAgent*>(GUI())) window->FetchBackMovableComponent();
}

void TToolAgent::Task_Attach(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  Attach();
}

void TToolAgent::Task_Detach(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  Detach();
}

void TToolAgent::Task_BringToolToFront(TAgentMessage& AMessage) {
  TAgent* manager = Manager();
  if (!manager) return;
  // The manager learns from the sender which tool to bring forward.
  TAgentMessage message = AMessage;
  message.Sender = this;
  message.Agent = this;
  FMessenger->Forward(message, TContact(manager));
}

void TToolAgent::Response_ShowAgent(TAgentMessage& AMessage) {
  if (FDetached) {
    TAgent::Response_ShowAgent(AMessage);
    return;
  }
  // A docked tool is shown by undocking it, never in a second view.
  SendToToolManager(msgDetachTool, static_cast<TObject*>(this));
}

void TToolAgent::Response_AgentRenamed(TAgentMessage& AMessage) {
  ForwardToGUI(AMessage);
}

void TToolAgent::MessageHandler(TAgentMessage& AMessage) {
  // The inherited handler may free the agent.
  const QPointer<TToolAgent> self(this);
  TAgent::MessageHandler(AMessage);
  if (self && AMessage.ID == msgAgentColorChanged) ForwardToGUI(AMessage);
}

TToolAgent* TToolAgentList::GetSafeObject(qsizetype AIndex) const {
  return dynamic_cast<TToolAgent*>(TAgentList::GetSafeObject(AIndex));
}
