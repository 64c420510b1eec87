/*
 * Connects the info center to the monitor window: the tool hooks itself into the center's two
 * callbacks for its lifetime and passes each added info or clearing on to its GUI as a message.
 */
#include "shell/vqn_MonitorTool.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormMonitorTool.h"

const TAgentClass* TMonitorTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TMonitorTool, TToolAgent>();
  return cls;
}

TMonitorTool::TMonitorTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {
  InfoCenter().OnAfterAddInfo = [this](TInfo* AInfo) { InfoAdded(AInfo); };
  InfoCenter().OnAfterClearInfos = [this](QObject* ASender, int AInfoType) {
    InfosCleared(ASender, AInfoType);
  };
}

TMonitorTool::~TMonitorTool() {
  // The callbacks hold this object's address, so they must be emptied before it goes; the next
  // info would otherwise call into a deleted tool.
  InfoCenter().OnAfterAddInfo = nullptr;
  InfoCenter().OnAfterClearInfos = nullptr;
}

QObject* TMonitorTool::CreateGUI() {
  return MakeGUIForm<TGUIFormMonitorTool>(this);
}

void TMonitorTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
  // Set after the base call, so this name is the one that stays.
  FName = QStringLiteral("Messages");
}

void TMonitorTool::InitializeProperties() {
  TToolAgent::InitializeProperties();
  FDefaultPosition = 5;
}

void TMonitorTool::InfoAdded(TInfo* AInfo) {
  MessageToGUI(msgInfoAdded, 0, 0, AInfo);
}

void TMonitorTool::InfosCleared(QObject* ASender, int AInfoType) {
  Q_UNUSED(ASender)
  MessageToGUI(msgInfosCleared, AInfoType);
}
