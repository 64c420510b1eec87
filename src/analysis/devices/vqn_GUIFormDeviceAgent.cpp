/*
 * Gives an agent's window the "Build" and "Calc" items in its Run menu, each sending one message
 * to the window's agent and calculating nothing itself. MakeWindow refuses an agent that is not a
 * TDeviceAgent.
 */
#include "analysis/devices/vqn_GUIFormDeviceAgent.h"

#include <QAction>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "data/items/vqn_DeviceAgent.h"

TGUIFormDeviceAgent::TGUIFormDeviceAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormDeviceAgent"));
  QMenu* run = PopupMenuRun();
  FMIRunBuild = run->addAction(QStringLiteral("Build"));
  FMIRunBuild->setObjectName(QStringLiteral("MIRunBuild"));
  FMIRunSeparator = run->addSeparator();
  FMIRunCalc = run->addAction(QStringLiteral("Calc"));
  FMIRunCalc->setObjectName(QStringLiteral("MIRunCalc"));
  connect(FMIRunBuild, &QAction::triggered, this, [this] { SendToAgent(msgBuildDevice); });
  connect(FMIRunCalc, &QAction::triggered, this, [this] { SendToAgent(msgCalculateDevice); });
}

// The items are hidden, not removed, so MIRunBuild() and MIRunCalc() still return live actions in
// a window that has its own in their place.
void TGUIFormDeviceAgent::HideDeviceRunItems() {
  for (QAction* item : {FMIRunBuild, FMIRunSeparator, FMIRunCalc})
    item->setVisible(false);
}

QObject* TGUIFormDeviceAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TDeviceAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormDeviceAgent>(AAgent);
}
