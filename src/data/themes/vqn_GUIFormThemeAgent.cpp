#include "data/themes/vqn_GUIFormThemeAgent.h"

#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "data/themes/vqn_ThemeAgent.h"

namespace {

const QString ThemeSlotItems = QStringLiteral("Items");

} // namespace

TGUIFormThemeAgent::TGUIFormThemeAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormThemeAgent"));
}

QObject* TGUIFormThemeAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TThemeAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormThemeAgent>(AAgent);
}

TSlot* TGUIFormThemeAgent::GetDefaultSlot() {
  return Slots() ? Slots()->GetSlotByName(ThemeSlotItems) : nullptr;
}

bool TGUIFormThemeAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // A theme is its list of items: a check list too long for the grid's cell.
  if (ASlot && ASlot->Name() == ThemeSlotItems) return true;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}
