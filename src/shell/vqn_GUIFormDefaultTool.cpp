/*
 * Adds three entries to the popup menu of a tool window's slots and runs them on the slot the tool
 * itself owns. The window's selected slot is matched by name to the tool's, so what the entries
 * show and do depends on SelectedToolSlot. Adding or deleting a view changes the tool first and
 * calls RestoreSlots only when the tool reports success, while restoring a value just sends a
 * message. External editors are refused for every slot.
 */
#include "shell/vqn_GUIFormDefaultTool.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "shell/vqn_DefaultTool.h"

TGUIFormDefaultTool::TGUIFormDefaultTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormDefaultTool"));
  PanelHeadSlotColumn()->setText(QStringLiteral(" Category"));
  QMenu* menu = PopupMenuSlot();
  menu->addSeparator();
  FMISlotAddView = menu->addAction(QStringLiteral("Add View"));
  FMISlotAddView->setObjectName(QStringLiteral("MISlotAddView"));
  FMISlotDeleteView = menu->addAction(QStringLiteral("Delete View"));
  FMISlotDeleteView->setObjectName(QStringLiteral("MISlotDeleteView"));
  FMISlotRestoreCurrentValue = menu->addAction(QStringLiteral("Restore Current Value"));
  FMISlotRestoreCurrentValue->setObjectName(QStringLiteral("MISlotRestoreCurrentValue"));
  connect(FMISlotAddView, &QAction::triggered, this, &TGUIFormDefaultTool::AddView);
  connect(FMISlotDeleteView, &QAction::triggered, this, &TGUIFormDefaultTool::DeleteView);
  connect(FMISlotRestoreCurrentValue, &QAction::triggered, this,
          &TGUIFormDefaultTool::RestoreCurrentValue);
  // After the base's own popup step.
  connect(menu, &QMenu::aboutToShow, this, &TGUIFormDefaultTool::UpdateViewItems);
}

TDefaultTool* TGUIFormDefaultTool::DefaultTool() const {
  // Null when the agent is of another class; the callers below check for it.
  return dynamic_cast<TDefaultTool*>(TGUIFormToolAgent::Agent());
}

TSlot* TGUIFormDefaultTool::SelectedToolSlot() const {
  const TSlot* selected = GetActiveSlot();
  const TDefaultTool* tool = DefaultTool();
  // Null when nothing is selected or when the tool or its slot list is missing.
  return selected && tool && tool->Slots() ? tool->Slots()->GetSlotByName(selected->Name())
                                           : nullptr;
}

void TGUIFormDefaultTool::UpdateViewItems() {
  const TDefaultTool* tool = DefaultTool();
  const TSlot* slot = SelectedToolSlot();
  const bool views = tool && tool->ViewListOf(slot);
  // Both view entries vanish for a slot without a view list, while the restore entry keeps its
  // place and is greyed out when no slot is found.
  FMISlotAddView->setVisible(views);
  FMISlotDeleteView->setVisible(views);
  FMISlotRestoreCurrentValue->setEnabled(slot != nullptr);
}

void TGUIFormDefaultTool::AddView() {
  TDefaultTool* tool = DefaultTool();
  if (tool && tool->AddView(SelectedToolSlot())) RestoreSlots();
}

void TGUIFormDefaultTool::DeleteView() {
  TDefaultTool* tool = DefaultTool();
  if (tool && tool->DeleteView(SelectedToolSlot())) RestoreSlots();
}

void TGUIFormDefaultTool::RestoreCurrentValue() {
  // The tool's own slot: it outlives the message, where the window's copy may be rebuilt first.
  TSlot* slot = SelectedToolSlot();
  // Both are needed: the tool is the message's addressee and the slot is what it carries.
  if (TDefaultTool* tool = DefaultTool(); tool && slot)
    Messenger()->Send(msgRestoreSlotValue, TContact(tool), 0, 0, slot);
}

bool TGUIFormDefaultTool::GetAllowShowExternalEditor(TSlot*, QWidget*) {
  return false;
}

bool TGUIFormDefaultTool::GetDefaultShowExternalEditor(TSlot*, QWidget*) {
  return false;
}

bool TGUIFormDefaultTool::GetMustShowExternalEditor(TSlot*, QWidget*) {
  return false;
}
