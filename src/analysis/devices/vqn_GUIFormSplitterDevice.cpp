#include "analysis/devices/vqn_GUIFormSplitterDevice.h"

#include <QAction>
#include <QMenu>

#include "analysis/devices/vqn_SplitterDevice.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"

TGUIFormSplitterDevice::TGUIFormSplitterDevice(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormSplitterDevice"));
  QMenu* run = PopupMenuRun();
  FMIRunCalcShares = run->addAction(QStringLiteral("Calc Shares"));
  FMIRunCalcShares->setObjectName(QStringLiteral("MIRunCalcShares"));
  FMIRunSplitSeries = run->addAction(QStringLiteral("Split Series"));
  FMIRunSplitSeries->setObjectName(QStringLiteral("MIRunSplitSeries"));
  connect(FMIRunCalcShares, &QAction::triggered, this,
          [this] { SendToAgent(msgSplitterCalcShares); });
  connect(FMIRunSplitSeries, &QAction::triggered, this,
          [this] { SendToAgent(msgSplitterSplitSeries); });
  // Connected after the base's handler: the blocks follow "Items", so the block commands go.
  connect(PopupMenuSlot(), &QMenu::aboutToShow, this, [this] {
    for (QAction* item :
         {MISlotAddBlock(), MISlotInsertBlock(), MISlotRemoveBlock(), MISlotRemoveAllBlocks()})
      item->setVisible(false);
  });
}

QObject* TGUIFormSplitterDevice::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TSplitterDevice*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormSplitterDevice>(AAgent);
}

bool TGUIFormSplitterDevice::IsVisibleSlot(TSlot* ASlot) {
  if (TGUIFormAgent::IsVisibleSlot(ASlot)) return true;
  // The device's own slots and its share blocks follow the inherited sections without a header
  // of their own: on the Design page they show from "Base Span" on.
  const TSlot* first = Slots()->GetSlotByName(QStringLiteral("Base Span"));
  return ASlot && first && GetActivePage() == PageDesign() && ASlot->Index() >= first->Index();
}
