/*
 * Presents a macro to the user and lets its automatic tasks be rebuilt from the run menu. Slots
 * are shared out between the Design and Analytics pages by section, and the patches of the last
 * run appear as a tree filtered by the coverage slots. The tree is rebuilt at construction, on
 * msgMacroRunning and when a coverage slot changes, so it follows both the macro's patch list and
 * the form's settings. The auto-task entry follows the automatic mode slot, which is read anew
 * whenever the menu is configured.
 */
#include "analysis/macros/vqn_GUIFormMacroAgent.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "analysis/macros/vqn_MacroAgent.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_SafeLists.h"
#include "gui/select/vqn_GUISelect.h"

namespace McS = MacroSlot;

namespace {

// Mode, Tasks, Cast and Coverage must equal the header names that TMacroAgent::CreateSlots adds. A
// header renamed on one side only would no longer be recognised by IsVisibleSlot.
const QString SectionPassport = QStringLiteral("Header Passport");
const QString SectionMode = QStringLiteral("Header Mode");
const QString SectionTasks = QStringLiteral("Header Tasks");
const QString SectionCast = QStringLiteral("Header Cast");
const QString SectionCoverage = QStringLiteral("Header Coverage");

// Every entry ticked in the slot is among the values; an empty slot passes.
bool CoversTicked(const TSlot* ASlot, const TSafeStringList* AValues) {
  if (!ASlot || ASlot->Empty()) return true;
  // A patch without a value list covers nothing, so one ticked entry is enough to reject it. With
  // 1 and 3 ticked and the values 1 and 2, entry 3 is not found and the result is false.
  const QStringList values = AValues ? AValues->ToStringList() : QStringList();
  for (const QString& entry : ValueTextToEntries(ASlot->Value()))
    if (!values.contains(entry)) return false;
  return true;
}

} // namespace

TGUIFormMacroAgent::TGUIFormMacroAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormMacroAgent"));
  FPageAnalytics = new QWidget(PageControlPages());
  FPageAnalytics->setObjectName(QStringLiteral("PageAnalytics"));
  auto* layout = new QVBoxLayout(FPageAnalytics);
  layout->setContentsMargins(0, 0, 0, 0);
  FLabelNoPatches = new QLabel(QStringLiteral("No visible patches"), FPageAnalytics);
  FLabelNoPatches->setObjectName(QStringLiteral("PanelPatches"));
  FLabelNoPatches->setAlignment(Qt::AlignCenter);
  layout->addWidget(FLabelNoPatches);
  FPatchTree = new TTimeDataPatchTree(this, FPageAnalytics);
  FPatchTree->setObjectName(QStringLiteral("PatchTree"));
  layout->addWidget(FPatchTree, 1);
  // The cast gives null for an object that is no patch, and IsVisiblePatch turns null down.
  FPatchTree->SetOnIsValidObject([this](TObject* AObject) {
    return IsVisiblePatch(dynamic_cast<const TTimeDataPatch*>(AObject));
  });
  AddPage(FPageAnalytics, QStringLiteral("Analytics"));

  FMIRunBuildAutoTasks = PopupMenuRun()->addAction(QStringLiteral("Build Auto Tasks"));
  FMIRunBuildAutoTasks->setObjectName(QStringLiteral("MIRunBuildAutoTasks"));
  connect(FMIRunBuildAutoTasks, &QAction::triggered, this,
          [this] { SendToAgent(msgBuildAutoTasks); });
  connect(PopupMenuRun(), &QMenu::aboutToShow, this, [this] { ConfigureRunMenu(); });
  // Both calls use the action, tree and label made above, so they stay at the end of the
  // constructor.
  ConfigureRunMenu();
  RebuildPatchTree();
}

QObject* TGUIFormMacroAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TMacroAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormMacroAgent>(AAgent);
}

bool TGUIFormMacroAgent::AutoModeOn() const {
  // Asks the form's slot list, not the agent's own flag. A missing list or slot counts as off.
  const TSlot* mode = Slots() ? Slots()->GetSlotByName(McS::AutoMode) : nullptr;
  return mode && mode->VBoolean();
}

bool TGUIFormMacroAgent::IsVisiblePatch(const TTimeDataPatch* APatch) const {
  const TSlotList* list = Slots();
  if (!APatch || !list) return false;
  // A missing flag slot counts as on, so a slot list without it hides no patch.
  const auto flag = [list](const QString& AName) {
    const TSlot* slot = list->GetSlotByName(AName);
    return !slot || slot->VBoolean();
  };
  if (!flag(APatch->Exogenous() ? McS::CoverExogenous : McS::CoverEndogenous)) return false;
  const TTimeDataPatchParams* params = APatch->Params();
  const TSlot* span = list->GetSlotByName(McS::CoverTimeSpan);
  // A patch has one time span, so that one must be checked. The lists below work the other way
  // round: each ticked entry must occur in the patch.
  if (span && !span->Empty() && !span->VIDIntChecked(params->TimeSpan())) return false;
  return CoversTicked(list->GetSlotByName(McS::CoverCSATypes), params->CSATypes()) &&
         CoversTicked(list->GetSlotByName(McS::CoverSeriesTypes), params->SeriesTypes()) &&
         CoversTicked(list->GetSlotByName(McS::CoverFrequencies), params->Frequencies());
}

void TGUIFormMacroAgent::RebuildPatchTree() {
  auto* macro = dynamic_cast<TMacroAgent*>(Agent());
  FPatchTree->SetSourcePatches(macro ? macro->TimeDataPatches() : nullptr);
  FPatchTree->Build();
  // Tree and label take turns: without a node the tree is hidden and the label stands in its
  // place.
  const bool any = !FPatchTree->AllNodes().isEmpty();
  FPatchTree->setVisible(any);
  FLabelNoPatches->setVisible(!any);
}

void TGUIFormMacroAgent::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgent::MessageHandler(AMessage);
  // A run sends this message twice: once with the patches just cleared, which empties the tree,
  // and once at its end.
  if (AMessage.ID == msgMacroRunning) RebuildPatchTree();
}

void TGUIFormMacroAgent::UpdateFont() {
  TGUIFormAgent::UpdateFont();
  if (FPatchTree) FPatchTree->setFont(font());
  if (FLabelNoPatches) FLabelNoPatches->setFont(font());
}

bool TGUIFormMacroAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  const QString section = ASlot->Section();
  if (page == PageDesign())
    return section == SectionPassport || section == SectionMode || section == SectionTasks;
  if (page == FPageAnalytics) return section == SectionCast || section == SectionCoverage;
  // On the remaining pages the macro's own sections are held back. The passport section is not
  // among them, so the base class decides on it there.
  if (section == SectionMode || section == SectionTasks || section == SectionCast ||
      section == SectionCoverage)
    return false;
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}

QWidget* TGUIFormMacroAgent::GetPageToolbar(QWidget* APage) const {
  if (APage && APage == PageDesign()) return ToolbarPageSlotBlocks();
  return TGUIFormAgent::GetPageToolbar(APage);
}

bool TGUIFormMacroAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (ASlot && ASlot->Section() == SectionCast) return true;
  return TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

void TGUIFormMacroAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  if (FMIRunBuildAutoTasks) FMIRunBuildAutoTasks->setVisible(AutoModeOn());
}

void TGUIFormMacroAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  if (ASlot->Name() == McS::AutoMode) ConfigureRunMenu();
  // Tied to the section, not to single names, so a further coverage slot would rebuild the tree
  // without a change here.
  if (ASlot->Section() == SectionCoverage) RebuildPatchTree();
}

void TGUIFormMacroAgent::Response_RefreshWindow(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_RefreshWindow(AMessage);
  ConfigureRunMenu();
}
