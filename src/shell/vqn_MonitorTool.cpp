#include "vqn_MonitorTool.h"

#include "vqn_GUIForm.h"
#include "vqn_GUIFormMonitorTool.h"
#include "vqn_Infos.h"
#include "vqn_MessageIDs.h"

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
  InfoCenter().OnAfterAddInfo = nullptr;
  InfoCenter().OnAfterClearInfos = nullptr;
}

QObject* TMonitorTool::CreateGUI() {
  return MakeGUIForm<TGUIFormMonitorTool>(this);
}

void TMonitorTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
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
