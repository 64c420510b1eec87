/*
 * Drives a division's window, chiefly the two Run items that send msgAcceptApplications or
 * msgDenyApplications to the agent. The constructor makes both items disabled; after that
 * ConfigureRunMenu sets them from the checked count of the Applicants slot, and
 * DoSlotValueChangedLogic calls it again when a slot changes. The Manage menu is emptied by hiding
 * its actions.
 */
#include "storage/admin/vqn_GUIFormDivisionAgent.h"

#include <QAction>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "storage/admin/vqn_DivisionAgent.h"

TGUIFormDivisionAgent::TGUIFormDivisionAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormDivisionAgent"));
  QMenu* run = PopupMenuRun();
  FMIRunAccept = run->addAction(QStringLiteral("Accept Applications"));
  FMIRunAccept->setObjectName(QStringLiteral("MIRunAcceptApplications"));
  connect(FMIRunAccept, &QAction::triggered, this, [this] { SendToAgent(msgAcceptApplications); });
  FMIRunDeny = run->addAction(QStringLiteral("Deny Applications"));
  FMIRunDeny->setObjectName(QStringLiteral("MIRunDenyApplications"));
  connect(FMIRunDeny, &QAction::triggered, this, [this] { SendToAgent(msgDenyApplications); });
  FMIRunAccept->setEnabled(false);
  FMIRunDeny->setEnabled(false);
}

QObject* TGUIFormDivisionAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TDivisionAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormDivisionAgent>(AAgent);
}

// The base runs first, so that actions it adds are hidden too.
void TGUIFormDivisionAgent::ConfigureManageMenu() {
  TGUIFormAgent::ConfigureManageMenu();
  if (QMenu* manage = PopupMenuManage())
    for (QAction* action : manage->actions())
      action->setVisible(false);
}

void TGUIFormDivisionAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  // The constructor makes both items together, so this one test covers FMIRunDeny too.
  if (!FMIRunAccept) return;
  const TAgent* agent = Agent();
  const TSlot* applicants = agent && agent->Slots()
                                ? agent->Slots()->GetSlotByName(QStringLiteral("Applicants"))
                                : nullptr;
  // No agent, no slot list or no Applicants slot counts as nothing checked, so both items go off.
  const bool any = applicants && applicants->VCheckedCount() > 0;
  FMIRunAccept->setEnabled(any);
  FMIRunDeny->setEnabled(any);
}

void TGUIFormDivisionAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  ConfigureRunMenu();
}
