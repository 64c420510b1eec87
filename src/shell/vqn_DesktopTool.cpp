/*
 * Passes window additions, removals and a few window-state messages on to the tool's form and
 * keeps no window list itself. The tool enters itself in Services() when its identity is composed
 * and leaves on destruction; Instance() depends on that entry.
 */
#include "shell/vqn_DesktopTool.h"

#include <QPointer>

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormDesktopTool.h"

namespace {

TAgent* SubjectAgent(QObject* AWindow) {
  const IMessageWindow* window = MessageWindowOf(AWindow);
  return window ? AgentOf(window->SubjectObject()) : nullptr;
}

} // namespace

const TAgentClass* TDesktopTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDesktopTool, TToolAgent>();
  return cls;
}

TDesktopTool::TDesktopTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}

TDesktopTool::~TDesktopTool() {
  // A newer instance may have taken the entry since, so it is cleared only while it still points
  // here.
  if (Services().DesktopTool == this) Services().DesktopTool = nullptr;
}

TDesktopTool* TDesktopTool::Instance() {
  return dynamic_cast<TDesktopTool*>(Services().DesktopTool);
}

QObject* TDesktopTool::CreateGUI() {
  return MakeGUIForm<TGUIFormDesktopTool>(this);
}

void TDesktopTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
  FName = QStringLiteral("Desktop");
  Services().DesktopTool = this;
}

void TDesktopTool::AddWindow(QObject* AWindow) {
  const TAgent* agent = SubjectAgent(AWindow);
  if (!agent || agent->Hidden()) return;
  // Without a form of this type the window is dropped, not queued for later.
  if (auto* form = qobject_cast<TGUIFormDesktopTool*>(GUI())) form->AddWindow(AWindow);
}

void TDesktopTool::RemoveWindow(QObject* AWindow) {
  // No agent check here, so a window whose agent was hidden after listing still gets removed.
  if (auto* form = qobject_cast<TGUIFormDesktopTool*>(GUI())) form->RemoveWindow(AWindow);
}

void TDesktopTool::MessageHandler(TAgentMessage& AMessage) {
  // The inherited handler may destroy this tool; the guarded pointer then turns null and the
  // forwarding below is skipped.
  const QPointer<TDesktopTool> self(this);
  TToolAgent::MessageHandler(AMessage);
  if (!self) return;
  switch (AMessage.ID) {
  case msgChildWindowActivated:
  case msgWindowMaximized:
  case msgWindowMinimized:
  case msgWindowRestored:
  case msgShowDesktop:
  case msgShowBrowser:
    ForwardToGUI(AMessage);
    break;
  default:
    break;
  }
}
