/*
 * Picks and runs the windows of the link managers. MakeWindow chooses the window class from the
 * manager's class, and each window shows its links in a TLinkAgentTree. The data-link window adds
 * a filter: an edit in one of the filter slots reruns the filter control, and IsValidAgent judges
 * equation links by the window's own slots.
 */
#include "data/links/vqn_GUIFormLinkManager.h"

#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/links/vqn_LinkManager.h"

using namespace DataLinkSlot;

namespace {

bool IsFilterSlot(const TSlot* ASlot) {
  static const QStringList names{SlotTargetItems,      SlotOriginItems,     SlotEquationType,
                                 SlotEquationShortRun, SlotEquationLongRun, SlotEquationSeriesType};
  return ASlot && names.contains(ASlot->Name());
}

} // namespace

// ---- TGUIFormLinkManager ----

TGUIFormLinkManager::TGUIFormLinkManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormLinkManager"));
}

QObject* TGUIFormLinkManager::MakeWindow(TAgent* AAgent) {
  // The special managers are tested before TLinkManager; in the reverse order one that is also a
  // TLinkManager would get the plain window.
  if (dynamic_cast<TDataLinkManager*>(AAgent)) return MakeGUIForm<TGUIFormDataLinkManager>(AAgent);
  if (dynamic_cast<TReasLinkManager*>(AAgent)) return MakeGUIForm<TGUIFormReasLinkManager>(AAgent);
  if (dynamic_cast<TLinkManager*>(AAgent)) return MakeGUIForm<TGUIFormLinkManager>(AAgent);
  return nullptr;
}

TLinkAgentTree* TGUIFormLinkManager::LinkAgentTree() const {
  // The cast holds for the tree made by CreateAgentTree and gives nil before there is one.
  return qobject_cast<TLinkAgentTree*>(ManagedAgentTree());
}

void TGUIFormLinkManager::CreateAgentTree() {
  FManagedAgentTree = MakeObjectTree<TLinkAgentTree>(this, PanelTree());
  PlaceTree(FManagedAgentTree);
}

// ---- TGUIFormDataLinkManager ----

TGUIFormDataLinkManager::TGUIFormDataLinkManager(TAgent* AAgent) : TGUIFormLinkManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormDataLinkManager"));
}

bool TGUIFormDataLinkManager::IsValidAgent(TAgent* AAgent) {
  if (!TGUIFormLinkManager::IsValidAgent(AAgent)) return false;
  const auto* equation = dynamic_cast<const IEquationProperties*>(AAgent);
  // Links without equation properties are not filtered here.
  if (!equation) return true;
  // The window's own settings count, so that an edit filters before it is confirmed.
  const TSlotList* copy = Slots();
  const auto slot = [copy](const QString& AName) {
    return copy ? copy->GetSlotByName(AName) : nullptr;
  };
  const TSlot* types = slot(SlotEquationType);
  // Only the slot of the equation's own run kind is asked: a long-run equation of type 2 passes
  // when 2 is checked among the types and the long-run slot is true, whatever the short-run slot
  // says. A slot that is absent does not restrict anything.
  const TSlot* run = slot(equation->LongRun() ? SlotEquationLongRun : SlotEquationShortRun);
  const TSlot* series = slot(SlotEquationSeriesType);
  return (!types || types->VIDIntChecked(equation->EquationType())) && (!run || run->VBoolean()) &&
         (!series || series->VIDIntChecked(equation->SeriesType()));
}

bool TGUIFormDataLinkManager::IsVisibleSlot(TSlot* ASlot) {
  // These two sections appear on the agents page alone; other sections follow the base class.
  if (ASlot && (ASlot->Section() == QLatin1String("Header Items") ||
                ASlot->Section() == QLatin1String("Header Equation Properties")))
    return GetActivePage() == PageAgents();
  return TGUIFormLinkManager::IsVisibleSlot(ASlot);
}

bool TGUIFormDataLinkManager::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (TGUIFormLinkManager::GetMustShowExternalEditor(ASlot, APage)) return true;
  static const QStringList forced{SlotCompleteCount, SlotIncompleteCount, SlotOriginItems,
                                  SlotTargetItems};
  return ASlot && forced.contains(ASlot->Name());
}

void TGUIFormDataLinkManager::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormLinkManager::DoSlotValueChangedLogic(ASlot);
  // Outside filter mode the edit just keeps its value, and no filter runs.
  if (IsFilterSlot(ASlot) && FFilterControl && FFilterControl->FilterMode())
    FFilterControl->Execute();
}

// ---- TGUIFormReasLinkManager ----

TGUIFormReasLinkManager::TGUIFormReasLinkManager(TAgent* AAgent) : TGUIFormLinkManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormReasLinkManager"));
}
