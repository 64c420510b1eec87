/*
 * Builds a provider window with a panel that offers the values of the "Series" slot as a check
 * list, narrowed by four content slots. A refresh binds the editor to the current slot, copies the
 * content slots' values into the list's filters, runs them and then words the panel title from
 * what stays visible. Refreshes start from a full slot refresh, from a slot changed in the window
 * and from a slot updated through DoUpdateSlot. The overrides for external editors keep them away
 * from "Series" and, by default, from the Design page.
 */
#include "data/providers/vqn_GUIFormBbkProvider.h"

#include <QAction>
#include <QGroupBox>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/providers/vqn_BbkProvider.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/support/vqn_GUIClasses.h"

namespace {

const QString FormBbkProviderSlotSeries = QStringLiteral("Series");

// The fields of the series codes that the provider's content slots decide.
struct TContentFilter {
  const char* Field;
  const char* Slot;
};
// Each row ties a field of the series code record to the slot whose value becomes the checked IDs
// of that field's filter. IsContentSlot, HiddenSeriesCounts and ApplyFilters all walk this table,
// so a new row takes effect in all three.
const TContentFilter ContentFilters[] = {{"CSATypeID", "CSA Type"},
                                         {"DisplayTypeID", "Display Type"},
                                         {"FrequencyID", "Frequency"},
                                         {"SeriesTypeID", "Series Type"}};

bool IsContentSlot(const TSlot* ASlot) {
  for (const TContentFilter& filter : ContentFilters)
    if (ASlot && ASlot->Name() == QLatin1String(filter.Slot)) return true;
  return false;
}

// The slots whose change alters which series the panel offers.
bool IsSeriesSlot(const TSlot* ASlot) {
  return ASlot && (ASlot->Name() == FormBbkProviderSlotSeries ||
                   ASlot->Name() == QLatin1String("Resource") || IsContentSlot(ASlot));
}

} // namespace

TGUIFormBbkProvider::TGUIFormBbkProvider(TAgent* AAgent) : TGUIFormProviderAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormBbkProvider"));
  // The cast is unchecked: the Design page must come from the base class with a QVBoxLayout.
  auto* design = static_cast<QVBoxLayout*>(PageDesign()->layout());
  FPanelSeries = new QGroupBox(QStringLiteral("Series"), PageDesign());
  FPanelSeries->setObjectName(QStringLiteral("PanelSeries"));
  auto* layout = new QVBoxLayout(FPanelSeries);
  layout->setContentsMargins(2, 2, 2, 2);
  FSeriesEditor = new TSlotCheckListBoxes(FPanelSeries);
  FSeriesEditor->setObjectName(QStringLiteral("SeriesEditor"));
  // The source is always the Bundesbank: no filter for it.
  FSeriesEditor->Control()->OnIsValidSlotFilter = [](TSlot*, const QString& AField) {
    return AField != SeriesCodeField::SourceID;
  };
  // An object that is no record passes, and so does a record while the window has no agent.
  // Otherwise the agent decides, by the same test that HiddenSeriesCounts applies before it counts
  // a code.
  FSeriesEditor->OnIsValidSlotObject = [this](TSlot* ASlot, TObject* AObject) {
    auto* record = dynamic_cast<TRecord*>(AObject);
    TAgent* agent = Agent();
    return !record || !agent || agent->IsValidSlotRecord(ASlot, record);
  };
  layout->addWidget(FSeriesEditor);
  // In place of the page's closing stretch.
  if (QLayoutItem* stretch = design->takeAt(design->count() - 1)) delete stretch;
  // Stretch factor 1 gives the panel the spare height that the removed item took up.
  design->addWidget(FPanelSeries, 1);
  FMIRunVerifySeriesCodes = AddRunCommand(
      "MIRunVerifySeriesCodes", QStringLiteral("Verify Series Codes"), msgVerifySeriesCodes);
}

QObject* TGUIFormBbkProvider::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TBbkProvider*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormBbkProvider>(AAgent);
}

void TGUIFormBbkProvider::RefreshSeriesEditor() {
  TSlot* series = Slots() ? Slots()->GetSlotByName(FormBbkProviderSlotSeries) : nullptr;
  // The slot is set again only when it is a different object; a null slot unbinds the editor, and
  // ApplyFilters then does nothing.
  if (FSeriesEditor->Slot() != series) FSeriesEditor->SetSlot(series);
  // The filters must run before the trees are counted, or the title would describe the previous
  // selection.
  ApplyFilters();
  FSeriesEditor->Refresh();
  const TObjectTree* in = FSeriesEditor->TreeIn();
  const TObjectTree* out = FSeriesEditor->TreeOut();
  // Both sides of the list count, the chosen and the offered: 3 visible in one tree and 5 in the
  // other make 8. A missing tree counts as 0.
  const int visible = (in ? in->VisibleCount() : 0) + (out ? out->VisibleCount() : 0);
  QString title = visible == 0 ? QStringLiteral("No visible series") : QStringLiteral("Series");
  // A series code whose field a content slot does not tick (an empty one included) is hidden
  // without a trace in the lists: the title tells by which slot and how many.
  if (const QStringList hidden = HiddenSeriesCounts(); !hidden.isEmpty())
    title += QStringLiteral(" (") + hidden.join(QStringLiteral(", ")) + QLatin1Char(')');
  FPanelSeries->setTitle(title);
}

QStringList TGUIFormBbkProvider::HiddenSeriesCounts() {
  QStringList counts;
  TSlot* series = FSeriesEditor->Slot();
  const TRecordList* records = series ? series->RecordValueList() : nullptr;
  TAgent* agent = Agent();
  if (!records || !agent || !Slots()) return counts;
  // Each filter is tested alone, so a code that fails two of them is counted under both. One code
  // that fails "Frequency" and "Series Type" gives 1 for each slot, and the numbers in the title
  // can add up to more than the codes hidden.
  for (const TContentFilter& content : ContentFilters) {
    const QString field = QLatin1String(content.Field);
    const TFilter* filter = FSeriesEditor->Control()->FilterByName(field);
    const TSlot* slot = Slots()->GetSlotByName(QLatin1String(content.Slot));
    // A field without a filter or a slot that the provider lacks is passed over, here and in
    // ApplyFilters alike.
    if (!filter || !slot) continue;
    int hidden = 0;
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (TRecord* record = records->Records(i); record &&
                                                 agent->IsValidSlotRecord(series, record) &&
                                                 !filter->Passed(record->StrValuesByName(field)))
        ++hidden;
    if (hidden > 0) counts << slot->Caption() + QStringLiteral(" hides ") + QString::number(hidden);
  }
  return counts;
}

void TGUIFormBbkProvider::ApplyFilters() {
  TCheckListSlotFilterControl* control = FSeriesEditor->Control();
  if (!control->Slot() || !Slots()) return;
  // The changes to all filters are bracketed, and the list is filtered once at the end by
  // RunFilter instead of after each filter.
  control->BeginUpdate();
  for (const TContentFilter& content : ContentFilters) {
    TFilter* filter = control->FilterByName(QLatin1String(content.Field));
    const TSlot* slot = Slots()->GetSlotByName(QLatin1String(content.Slot));
    if (!filter || !slot) continue;
    filter->SetCheckedIDs(slot->Value());
    // The ticks come from the content slot alone, so the user changes them there and not in the
    // filter.
    filter->SetEditable(false);
  }
  control->EndUpdate();
  control->RunFilter();
}

void TGUIFormBbkProvider::ConfigureRunMenu() {
  TGUIFormProviderAgent::ConfigureRunMenu();
  // Needs the base class's state first; the command is enabled under the same condition as the
  // compile commands.
  FMIRunVerifySeriesCodes->setEnabled(Provider() && CanRunCommands());
}

void TGUIFormBbkProvider::SlotsRefreshed() {
  TGUIFormProviderAgent::SlotsRefreshed();
  RefreshSeriesEditor();
}

void TGUIFormBbkProvider::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormProviderAgent::DoSlotValueChangedLogic(ASlot);
  if (IsSeriesSlot(ASlot)) RefreshSeriesEditor();
}

void TGUIFormBbkProvider::DoUpdateSlot(TSlot* ASlot, bool ARefresh) {
  // The slot is judged before the base class runs, so nothing after that call reads ASlot.
  const bool series = IsSeriesSlot(ASlot);
  TGUIFormProviderAgent::DoUpdateSlot(ASlot, ARefresh);
  if (series) RefreshSeriesEditor();
}

bool TGUIFormBbkProvider::GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // "Series" gets no external editor on whatever page it is shown.
  if (ASlot && ASlot->Name() == FormBbkProviderSlotSeries) return false;
  return TGUIFormProviderAgent::GetAllowShowExternalEditor(ASlot, APage);
}

bool TGUIFormBbkProvider::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // On the Design page no slot opens an external editor by default; a null page is left to the
  // base class.
  if (APage && APage == PageDesign()) return false;
  return TGUIFormProviderAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormBbkProvider::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && APage == PageDesign()) return false;
  return TGUIFormProviderAgent::GetMustShowExternalEditor(ASlot, APage);
}
