/*
 * Connects the scheme window to the bus: the tool creates the window and forwards the few messages
 * after which the shown scheme may be out of date. Base handlers run first, then the message is
 * filtered by its ID or its sender. Instance() finds the tool from ComposeIdentity until its
 * destruction.
 */
#include "shell/vqn_SchemeTool.h"

#include <QPointer>

#include "core/bus/vqn_MessageIDs.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormSchemeTool.h"

namespace {

QPointer<TSchemeTool>& CurrentSchemeTool() {
  static QPointer<TSchemeTool> current;
  return current;
}

} // namespace

const TAgentClass* TSchemeTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TSchemeTool, TToolAgent>();
  return cls;
}

TSchemeTool::TSchemeTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}

TSchemeTool::~TSchemeTool() {
  if (CurrentSchemeTool() == this) CurrentSchemeTool() = nullptr;
}

TSchemeTool* TSchemeTool::Instance() {
  return CurrentSchemeTool().data();
}

QObject* TSchemeTool::CreateGUI() {
  return MakeGUIForm<TGUIFormSchemeTool>(this);
}

void TSchemeTool::InitializeProperties() {
  TToolAgent::InitializeProperties();
  FDefaultPosition = 3;
}

void TSchemeTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
  FName = QStringLiteral("Scheme");
  CurrentSchemeTool() = this;
}

void TSchemeTool::MessageHandler(TAgentMessage& AMessage) {
  TToolAgent::MessageHandler(AMessage);
  if (AMessage.ID == msgAutoMacroChanged || AMessage.ID == msgNetworkChanged)
    ForwardToGUI(AMessage);
}

void TSchemeTool::Response_AgentDisconnected(TAgentMessage& AMessage) {
  TToolAgent::Response_AgentDisconnected(AMessage);
  const QObject* sender = AMessage.Sender.data();
  // Of the disconnecting senders, just the data item manager and the data link manager matter
  // here. The null test comes first because an absent manager's Instance() could be null too and
  // would then match a missing sender.
  if (sender && (sender == TDataItemManager::Instance() || sender == TDataLinkManager::Instance()))
    ForwardToGUI(AMessage);
}
