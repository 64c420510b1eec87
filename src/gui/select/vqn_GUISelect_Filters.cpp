// The filter engine above the trees: the filter list, the filter control with its menu and
// panels, the filters of one field and the main filter.
#include "gui/select/vqn_GUISelect.h"

#include <QAbstractItemModel>
#include <QActionGroup>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDrag>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_CSV.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect_Shared.h"

using namespace GUISelectParts;

// ---- TFilterList ----

TFilter* TFilterList::GetFilter(qsizetype AIndex) const {
  // An index out of range gives null, and so can a valid one, because the list holds guarded
  // pointers that turn null when the filter widget is destroyed. Callers test the result for both
  // cases.
  return AIndex >= 0 && AIndex < FFilters.size() ? FFilters.at(AIndex).data() : nullptr;
}

void TFilterList::Configure() {
  for (const QPointer<TFilter>& filter : FFilters)
    if (filter) filter->Configure();
}

bool TFilterList::GetActive() const {
  // A destroyed filter counts as inactive, and an empty list is inactive as a whole.
  for (const QPointer<TFilter>& filter : FFilters)
    if (filter && filter->Active()) return true;
  return false;
}

// ---- TFilterControl ----

TFilterControl::TFilterControl(QWidget* AGridPanel, TObject* AFilteredList)
    : QObject(AGridPanel), FGridPanel(AGridPanel), FDetails(std::make_unique<TSafeStringList>()),
      FDetailFilters(std::make_unique<TFilterList>()),
      FFilteredListObject(std::make_unique<TListObject>()),
      FSourceListObject(std::make_unique<TListObject>()) {
  FFilteredListObject->SetList(AFilteredList);
  // Build places the filters in whatever layout the panel has. Only a panel without one gets the
  // grid here, so a host's own layout is left in place.
  if (AGridPanel && !AGridPanel->layout()) {
    auto* grid = new QGridLayout(AGridPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
  }
  // One menu serves the main filter and the detail filters. FMenuFilter names the filter it was
  // last opened for, and the actions below work on that filter, so BindMenu has to run before the
  // menu is shown.
  FMenu = new QMenu(AGridPanel);
  FMenuItemExecute = FMenu->addAction(QStringLiteral("Filter"));
  FMenuItemAutoFilter = FMenu->addAction(QStringLiteral("Auto"));
  FMenuItemAutoFilter->setCheckable(true);
  FMenuItemAutoFilter->setChecked(true);
  FMenu->addSeparator();
  FMenuItemClear = FMenu->addAction(QStringLiteral("Clear"));
  FMenuItemClearAll = FMenu->addAction(QStringLiteral("Clear All"));
  FMenu->addSeparator();
  FMenuItemAND = FMenu->addAction(QStringLiteral("AND"));
  FMenuItemAND->setCheckable(true);
  FMenuItemOR = FMenu->addAction(QStringLiteral("OR"));
  FMenuItemOR->setCheckable(true);
  connect(FMenuItemExecute, &QAction::triggered, this, [this] {
    if (TFilter* filter = FMenuFilter.data(); filter && filter->OnExecute) filter->OnExecute();
  });
  connect(FMenuItemClear, &QAction::triggered, this, [this] {
    if (TFilter* filter = FMenuFilter.data()) filter->ClearFilter();
  });
  connect(FMenuItemClearAll, &QAction::triggered, this, [this] { Clear(); });
  // The checked one of AND and OR does nothing; the other toggles the mode.
  connect(FMenuItemAND, &QAction::triggered, this, [this] {
    // Clicking a checkable action flips its check mark even when the mode stays as it was.
    // BindMenu therefore sets both marks again from the filter's real mode.
    TFilter* filter = FMenuFilter.data();
    if (filter && !filter->Exclusive()) filter->ToggleExclusive();
    if (filter) BindMenu(filter);
  });
  connect(FMenuItemOR, &QAction::triggered, this, [this] {
    TFilter* filter = FMenuFilter.data();
    if (filter && filter->Exclusive()) filter->ToggleExclusive();
    if (filter) BindMenu(filter);
  });
}

TFilterControl::~TFilterControl() {
  // The menu's parent is the panel, which can outlive this control, so the menu is deleted here
  // and not left behind with it.
  delete FMenu;
}

TObject* TFilterControl::GetSourceList() const {
  return FSourceListObject->List();
}

// A record list brings its own field definitions, null drops them, and a list of another kind
// keeps the present filters. Nothing is filtered here: the result list keeps its content until
// Execute or Refresh runs.
void TFilterControl::SetSourceList(TObject* AList) {
  FSourceListObject->SetList(AList);
  if (auto* records = dynamic_cast<TRecordList*>(AList))
    SetFieldDefinitions(records->GetFieldDefinitions());
  else if (!AList)
    SetFieldDefinitions(nullptr);
}

TObject* TFilterControl::GetFilteredList() const {
  return FFilteredListObject->List();
}

void TFilterControl::SetFilteredList(TObject* AList) {
  FFilteredListObject->SetList(AList);
}

void TFilterControl::SetFieldDefinitions(TFieldDefinitionList* ADefinitions) {
  // Build destroys the filter widgets along with their text, so setting the same definitions again
  // must not get that far.
  if (ADefinitions == FFieldDefinitions) return;
  FFieldDefinitions = ADefinitions;
  FDetails->Clear();
  for (qsizetype i = 0; ADefinitions && i < ADefinitions->Count(); ++i) {
    const TFieldDefinition* definition = ADefinitions->FieldDefinitions(i);
    if (!definition) continue;
    const QString name = definition->FieldName();
    // Each field name gets one filter, even if the definitions repeat it. OnIsValidFilter is asked
    // while the names are collected, so a hook set afterwards has no effect on them.
    if (IsValidFilter(name) && !FDetails->ToStringList().contains(name)) FDetails->Add(name);
  }
  Build();
}

QStringList TFilterControl::Details() const {
  return FDetails->ToStringList();
}

bool TFilterControl::IsValidFilter(const QString& AFieldName) {
  // The hook can only narrow the choice: a field that is not a design field is refused before the
  // hook is asked.
  if (!TRecord::IsDesignField(AFieldName)) return false;
  return OnIsValidFilter ? OnIsValidFilter(AFieldName) : true;
}

bool TFilterControl::IsValidObject(TObject* AObject) {
  // A hook replaces the null test instead of adding to it, so it must cope with null:
  // CopyValidObjects passes on whatever the source list holds.
  if (OnIsValidObject) return OnIsValidObject(AObject);
  return AObject != nullptr;
}

TMainFilter* TFilterControl::MainFilter() const {
  return FMainFilter.data();
}

// Throws away the filters and makes new ones for the names in FDetails. In compact mode only the
// main filter is made at once; the detail filters wait for EnsureDetailFilters.
void TFilterControl::Build() {
  FDetailFilters->Clear();
  FDetailFiltersPending = false;
  QWidget* panel = FGridPanel.data();
  if (!panel) return;
  auto* grid = qobject_cast<QGridLayout*>(panel->layout());
  // A host that brought a layout of another kind gets the filters one below the other.
  QLayout* other = grid ? nullptr : panel->layout();
  // The main filter is a TFilter too, so this search finds it along with the detail filters.
  const QList<TFilter*> old = panel->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
  for (qsizetype i = old.size() - 1; i >= 0; --i) {
    if (panel->layout()) panel->layout()->removeWidget(old.at(i));
    delete old.at(i);
  }
  FMenuFilter = nullptr;
  // The filters belong to the panel and can outlive this control, so their callbacks hold a
  // guarded pointer and do nothing once the control is gone.
  const QPointer<TFilterControl> self(this);
  auto* main = new TMainFilter(panel, QStringLiteral("Filter"), this);
  FMainFilter = main;
  main->FinalizeCreate();
  main->OnExecute = [self] {
    if (self) self->Execute();
  };
  main->setFixedHeight(RowHeight());
  if (grid)
    grid->addWidget(main, 0, 0, 1, 2);
  else if (other)
    other->addWidget(main);
  // A host that configures its filters gets them at once.
  if (FCompact && !OnConfigureFilter && FDetails->Count() > 0)
    FDetailFiltersPending = true;
  else
    BuildDetailFilters();
  UpdateHeight();
}

// Makes the detail filters that Build put off. It is const because GetFilterByName is const and
// has to trigger it, hence the cast below.
void TFilterControl::EnsureDetailFilters() const {
  if (!FDetailFiltersPending) return;
  // Cleared before building, so a nested call, for example from a configure hook that looks up a
  // filter by name, returns at once and does not build a second set.
  FDetailFiltersPending = false;
  auto* self = const_cast<TFilterControl*>(this);
  self->BuildDetailFilters();
  // Made late, they go where they would have stood in the tab order: right after the main
  // filter, not at the end of the window's chain.
  QWidget* previous = FMainFilter ? FMainFilter->Edit() : nullptr;
  // The chain runs from the main edit to the first filter's button, then its edit, then the next
  // button, and so on. Without a main edit there is no starting point and the order stays as it
  // is.
  for (qsizetype i = 0; previous && i < FDetailFilters->Count(); ++i)
    if (TFilter* filter = FDetailFilters->GetFilter(i)) {
      QWidget::setTabOrder(previous, filter->Button());
      QWidget::setTabOrder(filter->Button(), filter->Edit());
      previous = filter->Edit();
    }
  self->UpdateHeight();
}

void TFilterControl::BuildDetailFilters() {
  QWidget* panel = FGridPanel.data();
  if (!panel) return;
  auto* grid = qobject_cast<QGridLayout*>(panel->layout());
  QLayout* other = grid ? nullptr : panel->layout();
  const QPointer<TFilterControl> self(this);
  for (qsizetype i = 0; i < FDetails->Count(); ++i) {
    // The tag is the position in FDetails, from 0 up. The main filter has -1, which is how TFilter
    // tells the two apart.
    auto* filter = new TFilter(panel, FDetails->Strings(i), int(i), this);
    filter->FinalizeCreate();
    filter->OnExecute = [self] {
      if (self) self->Execute();
    };
    filter->setFixedHeight(RowHeight());
    // The hook runs after FinalizeCreate, so it finds the button and the edit already made.
    if (OnConfigureFilter) OnConfigureFilter(filter);
    // Row 0 belongs to the main filter and the others follow two to a row: filter 0 goes to row 1,
    // column 0, filter 1 to row 1, column 1, and filter 2 to row 2, column 0.
    if (grid)
      grid->addWidget(filter, 1 + int(i) / 2, int(i) % 2);
    else if (other)
      other->addWidget(filter);
    FDetailFilters->Add(filter);
  }
}

int TFilterControl::RowHeight() const {
  const QWidget* panel = FGridPanel.data();
  // 19 pixels hold a row at the standard font; a larger font takes its own line height.
  return panel ? std::max(19, panel->fontMetrics().height() + 4) : 19;
}

void TFilterControl::UpdateHeight() {
  QWidget* panel = FGridPanel.data();
  if (!panel) return;
  // The names are counted, not the widgets, so filters still pending are included. Five details
  // need 1 + (5 + 1) / 2 = 4 rows.
  const int rows = FMainFilter ? 1 + int((FDetails->Count() + 1) / 2) : 0;
  const int row = RowHeight();
  if (FMainFilter) FMainFilter->setFixedHeight(row);
  for (qsizetype i = 0; i < FDetailFilters->Count(); ++i)
    if (TFilter* filter = FDetailFilters->GetFilter(i)) {
      filter->setFixedHeight(row);
      // Collapsing only hides the filters. An active one goes on filtering, and the bold detail
      // button still shows it.
      filter->setVisible(!FCompact);
    }
  int height = 0;
  // With a row of 19 pixels and four rows, the panel is 20 pixels high when compact and 19 * 4 + 2
  // = 78 when expanded. Without a main filter it shrinks to 0.
  if (rows > 0) height = FCompact ? row + 1 : row * rows + 2;
  panel->setFixedHeight(height);
  panel->setMinimumWidth(50);
}

void TFilterControl::SetCompact(bool AValue) {
  // The flag is set first, because EnsureDetailFilters ends in UpdateHeight, which shows or hides
  // the new filters by it.
  FCompact = AValue;
  if (!AValue) EnsureDetailFilters();
  UpdateHeight();
}

void TFilterControl::SetMainFilterOnly(bool AValue) {
  // HasDetails depends on this flag, so the filters are configured again to bring the tooltips and
  // the detail button in line. The detail filters themselves are neither cleared nor switched off.
  FMainFilterOnly = AValue;
  FDetailFilters->Configure();
  if (FMainFilter) FMainFilter->Configure();
}

void TFilterControl::SetSearchMode(bool AValue) {
  if (AValue == FSearchMode) return;
  FSearchMode = AValue;
  FMenuItemExecute->setText(AValue ? QStringLiteral("Search") : QStringLiteral("Filter"));
  // In search mode the result list holds every valid object and Execute only looks for the next
  // match in it, so the list is filled on entry. On the way back RunFilter rebuilds it.
  if (AValue) CopyValidObjects();
  if (FMainFilter) FMainFilter->Configure();
  Execute();
}

void TFilterControl::Execute() {
  if (FSearchMode)
    RunSearch();
  else
    RunFilter();
}

void TFilterControl::Refresh() {
  // RunSearch never reads the objects of the source list, so changes there reach the result only
  // through this copy. RunFilter starts from the source anyway.
  if (FSearchMode) CopyValidObjects();
  Execute();
}

void TFilterControl::Clear() {
  // Clearing a text can run Execute through EditChanged, once for each filter. With the flag down
  // RunFilter only empties the result and RunSearch returns at once; the single Execute at the end
  // does the real work. Filters that are not editable keep their text.
  FCanFilter = false;
  if (QWidget* panel = FGridPanel.data()) {
    const QList<TFilter*> filters = panel->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
    for (TFilter* filter : filters)
      filter->Clear();
  }
  FCanFilter = true;
  Execute();
}

TFilter* TFilterControl::GetFilterByName(const QString& AName) const {
  // A filter that is still pending could not be found among the panel's children, so a lookup by
  // name makes the detail filters first.
  EnsureDetailFilters();
  QWidget* panel = FGridPanel.data();
  if (!panel) return nullptr;
  TFilter* found = nullptr;
  const QList<TFilter*> filters = panel->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
  // The loop does not stop at the first hit, so the last child with that name is returned. The
  // main filter can be found as well, under the name "Filter".
  for (TFilter* filter : filters)
    if (filter->FilterName() == AName) found = filter;
  return found;
}

bool TFilterControl::HasDetails() const {
  // Counts names, so it is already true while the detail filters are pending and the expand button
  // can be offered.
  return !FMainFilterOnly && FDetails->Count() > 0;
}

bool TFilterControl::GetAutoFilter() const {
  // The menu's check mark is the setting itself; there is no second copy to keep in step.
  return FMenuItemAutoFilter->isChecked();
}

void TFilterControl::SetAutoFilter(bool AValue) {
  // Changes only the mark. Switching it on does not run the filter; the next change of a text
  // does.
  FMenuItemAutoFilter->setChecked(AValue);
}

void TFilterControl::UpdateDetailButton() {
  TMainFilter* main = FMainFilter.data();
  if (!main || !main->DetailButton()) return;
  // Only the weight is the button's own: size and family follow the window's font.
  QFont font;
  font.setBold(FDetailFilters->Active());
  main->DetailButton()->setFont(font);
}

void TFilterControl::BindMenu(TFilter* AFilter) {
  FMenuFilter = AFilter;
  if (!AFilter) return;
  FMenuItemExecute->setEnabled(bool(AFilter->OnExecute));
  // ShowCheckedCodes puts a filter with checked records into OR mode, so the choice between AND
  // and OR is disabled until the check marks are gone.
  const bool checked = !AFilter->CheckedIDs().isEmpty();
  FMenuItemAND->setChecked(AFilter->Exclusive());
  FMenuItemOR->setChecked(!AFilter->Exclusive());
  FMenuItemAND->setEnabled(!checked);
  FMenuItemOR->setEnabled(!checked);
}

void TFilterControl::CopyValidObjects() {
  if (!FFilteredListObject->IsAssigned()) return;
  ListClear(FFilteredListObject.get());
  for (qsizetype i = 0; i < ListCount(FSourceListObject.get()); ++i) {
    TObject* object = ListObjectAt(FSourceListObject.get(), i);
    if (IsValidObject(object)) ListInsert(FFilteredListObject.get(), object);
  }
}

bool TFilterControl::DetailFiltersPass(TRecord* ARecord) const {
  // Without a record there are no field values to compare, so the detail filters let the object
  // through.
  if (!ARecord) return true;
  for (qsizetype i = 0; i < FDetailFilters->Count(); ++i) {
    const TFilter* filter = FDetailFilters->GetFilter(i);
    if (!filter || !filter->Active()) continue;
    // The filter's name is also the field's name. For a field with a record list the value is
    // compared as an ID, otherwise as text.
    if (!filter->Passed(ARecord->StrValuesByName(filter->FilterName()))) return false;
  }
  return true;
}

// Tests a single object without touching the lists. The main filter sees only the text passed in,
// so the caller decides what it matches against.
bool TFilterControl::PassesFilters(const QString& ANameText, TRecord* ARecord) const {
  if (const TMainFilter* main = FMainFilter.data(); main && main->Active())
    if (!main->Passed(ANameText)) return false;
  return DetailFiltersPass(ARecord);
}

namespace {
// The record, caption, name and code an object is filtered by: a record, or an agent and its
// definition record (an agent without one goes by its name).
struct TFilterTexts {
  TRecord* Record{nullptr};
  QString Caption;
  QString Name;
  QString Code;
};

// An object that is neither a record nor an agent gives empty texts and no record, so the detail
// filters are skipped for it. An agent without a definition has a caption and a name but no code.
TFilterTexts FilterTextsOf(TObject* AObject) {
  TFilterTexts texts;
  if (auto* record = dynamic_cast<TRecord*>(AObject)) {
    texts.Record = record;
  } else if (auto* agent = dynamic_cast<TAgent*>(AObject)) {
    texts.Record = agent->Definition();
    if (!texts.Record) {
      texts.Caption = agent->Name();
      texts.Name = agent->Name();
    }
  }
  if (texts.Record) {
    texts.Caption = texts.Record->Caption();
    texts.Name = texts.Record->Name();
    texts.Code = texts.Record->Code();
  }
  return texts;
}
} // namespace

void TFilterControl::RunFilter() {
  TListObject* source = FSourceListObject.get();
  TListObject* filtered = FFilteredListObject.get();
  // Emptied before any of the checks, so an empty source leaves an empty result, and OnAfterFilter
  // still tells the host about it.
  ListClear(filtered);
  if (!source->IsAssigned() || source->Count() == 0) {
    if (OnAfterFilter) OnAfterFilter();
    return;
  }
  // Clear is still at work here. It calls Execute again when done, and that run fills the list and
  // notifies the host.
  if (!FCanFilter) return;
  const bool detailActive = FDetailFilters->Active();
  const TMainFilter* main = FMainFilter.data();
  Progress().Init(int(source->Count()), QStringLiteral("Filtering"), true);
  for (qsizetype i = 0; i < source->Count(); ++i) {
    // When the user breaks off, the objects found so far stay in the result, and the steps after
    // the loop still run.
    if (Progress().IncCheckBreakByUser()) break;
    TObject* object = ListObjectAt(source, i);
    if (!object || !IsValidObject(object)) continue;
    // Caption and code are tested one at a time, so in AND mode one of them must contain every
    // entry. With "ab;12", an object with caption "ab" and code "12" is left out.
    const TFilterTexts texts = FilterTextsOf(object);
    if (main && main->Active() && !main->Passed(texts.Caption) && !main->Passed(texts.Code))
      continue;
    if (detailActive && texts.Record && !DetailFiltersPass(texts.Record)) continue;
    ListInsert(filtered, object);
  }
  Progress().Stop();
  if (OnAfterFilter) OnAfterFilter();
}

void TFilterControl::RunSearch() {
  TListObject* source = FSourceListObject.get();
  TListObject* filtered = FFilteredListObject.get();
  // A search leaves the result list unchanged and reports one object through OnAfterSearch. While
  // Clear is at work, or without source objects, it reports nothing.
  if (!source->IsAssigned() || source->Count() == 0 || !FCanFilter) return;
  const qsizetype count = ListCount(filtered);
  qsizetype start = 0;
  if (OnGetSearchStartObject) {
    // The search starts behind the current object, so running it again moves on to the next match.
    // If that object is not in the list, it starts at the top.
    const qsizetype index = ListIndexOf(filtered, OnGetSearchStartObject());
    if (index >= 0) start = index + 1;
  }
  const bool detailActive = FDetailFilters->Active();
  const TMainFilter* main = FMainFilter.data();
  TObject* found = nullptr;
  // The modulo wraps round the end. With 5 objects and the current one at index 3, start is 4 and
  // the order is 4, 0, 1, 2, 3, so the current object comes last and is found again if it is the
  // only match. An empty list never reaches the division.
  for (qsizetype k = 0; k < count && !found; ++k) {
    TObject* object = ListObjectAt(filtered, (start + k) % count);
    if (!object) continue;
    const TFilterTexts texts = FilterTextsOf(object);
    if (main && main->Active() && !main->Passed(texts.Name) && !main->Passed(texts.Code)) continue;
    if (detailActive && texts.Record && !DetailFiltersPass(texts.Record)) continue;
    found = object;
  }
  // Null tells the host that nothing matched.
  if (OnAfterSearch) OnAfterSearch(found);
}

// ---- TFilter ----

namespace {
const QString LongEditHint = QStringLiteral(
    "Double click clears filter, \";\" separates individual filter entries, right click switches "
    "between exclusive (AND) and inclusive (OR) mode");

QString FilterCaption(const QString& AName) {
  // Cuts a trailing "ID", so "ClientID" becomes "Client" while "ID" alone stays. Only the first
  // "ID" in the name is looked at, so "IDCardID" stays whole. The test for at >= 0 matters for
  // names of one character, where size - 2 is -1, just like "not found".
  const qsizetype at = AName.indexOf(QStringLiteral("ID"));
  if (AName != QLatin1String("ID") && at >= 0 && at == AName.size() - 2) return AName.left(at);
  return AName;
}
} // namespace

TFilter::TFilter(QWidget* AOwner, const QString& AName, int ATag, TFilterControl* AFilterControl)
    : QFrame(AOwner), FFilterName(AName), FIDList(std::make_unique<TSafeStringList>()),
      FFilterControl(AFilterControl), FCheckedIDList(std::make_unique<TSlotValues>()),
      FCaption(FilterCaption(AName)), FTag(ATag) {
  setFrameShape(QFrame::NoFrame);
  // Only detail filters look up a record list. With one, the filter compares IDs; without one, it
  // compares text.
  if (ATag != -1) FRecordList = TRecord::FieldNameToRecordList(AName);
  // Made here but filled in FinalizeCreate. Whether it is empty later decides the tooltip and what
  // the mouse buttons do in the edit.
  FValueMenu = new QMenu(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
}

TFilter::~TFilter() = default;

// Makes the button and the edit and wires them up. It has to run once after construction and
// before the filter is used.
void TFilter::FinalizeCreate() {
  FButton = new QToolButton(this);
  FButton->setAutoRaise(true);
  FButton->setText(FCaption);
  FButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  FButton->installEventFilter(this);
  connect(FButton, &QToolButton::clicked, this, [this] { ShowFilterMenu(); });
  FEdit = new QLineEdit(this);
  FEdit->setFrame(false);
  FEdit->setToolTip(LongEditHint);
  FEdit->installEventFilter(this);
  // This covers typed text and SetText alike, so every change of the text goes through
  // EditChanged.
  connect(FEdit, &QLineEdit::textChanged, this, [this] { EditChanged(); });
  layout()->addWidget(FButton);
  layout()->addWidget(FEdit);
  // Lists of up to 19 records are offered as a menu of values; from 20 on the user has to type.
  if (FRecordList && FRecordList->Count() < 20) {
    for (qsizetype i = 0; i < FRecordList->Count(); ++i) {
      const TRecord* record = FRecordList->Records(i);
      QAction* item = FValueMenu->addAction(record ? record->Name() : QString());
      item->setCheckable(true);
      // The tag is the record's index in the list. A null record still gets an item without text,
      // and ValueMenuClick ignores it.
      SetActionTag(item, int(i));
      connect(item, &QAction::triggered, this, [this, i] { ValueMenuClick(int(i)); });
    }
    FEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FEdit, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& APos) {
      UpdateValueMenu();
      FValueMenu->popup(FEdit->mapToGlobal(APos));
    });
  } else {
    // The right click toggles AND/OR instead of a context menu.
    FEdit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  Configure();
  ResizeControls();
}

void TFilter::Configure() {
  if (FButton)
    FButton->setToolTip(
        FFilterControl && FFilterControl->HasDetails()
            ? QStringLiteral("Right click switches between filter and search function")
            : QString());
  if (FEdit)
    FEdit->setToolTip(
        !FValueMenu->isEmpty()
            ? QStringLiteral("Double click clears filter, right click shows alternative values")
            : LongEditHint);
}

QString TFilter::Text() const {
  return FEdit ? FEdit->text() : QString();
}

void TFilter::SetText(const QString& AText) {
  if (FEdit) FEdit->setText(AText);
}

QStringList TFilter::Fractions() const {
  return FFractions;
}

QStringList TFilter::IDList() const {
  return FIDList->ToStringList();
}

QString TFilter::CheckedIDs() const {
  return FCheckedIDList->Value();
}

// With a record list AItem is an ID and must be in the list made by BuildIDList. Otherwise it is a
// text that is searched, ignoring case, for the entries: with "ab;cd", the text "xabz" passes in
// OR mode and fails in AND mode.
bool TFilter::Passed(const QString& AItem) const {
  if (FFractions.isEmpty()) return true;
  if (FRecordList) return FIDList->ToStringList().contains(AItem);
  const QString item = AItem.toLower();
  bool matched = false;
  bool onlyEmpty = true;
  for (const QString& fraction : FFractions) {
    // Empty entries are skipped, so "ab;" works like "ab" while the user is still typing the next
    // one.
    if (fraction.isEmpty()) continue;
    onlyEmpty = false;
    const bool match = item.contains(fraction);
    if (FExclusive && !match) return false;
    if (!FExclusive && match) return true;
    matched = matched || match;
  }
  // In AND mode a missing entry has already returned false, so all entries have matched by now.
  if (FExclusive) return true;
  // A text of nothing but semicolons restricts nothing.
  return onlyEmpty || matched;
}

// Turns the text into the IDs that Passed compares with. It reads FFractions, FExclusive and the
// checked IDs, so it must run again after a change to any of them; EditChanged sees to that.
void TFilter::BuildIDList() {
  FIDList->Clear();
  if (FFractions.isEmpty() || !FRecordList) return;
  // Checked records win over the text, which then only displays their codes. Searching by those
  // codes could also catch other records that contain them.
  if (FCheckedIDList->Count() > 0) {
    FIDList->AddStrings(FCheckedIDList->ToStringList());
    return;
  }
  for (qsizetype i = 0; i < FRecordList->Count(); ++i) {
    const TRecord* record = FRecordList->Records(i);
    if (!record) continue;
    const QString caption = record->Caption().toLower();
    const QString code = record->Code().toLower();
    // An entry may match the caption or the code, so in AND mode different entries may match
    // different ones: "ab;12" finds a record with caption "Ab" and code "12".
    auto matches = [&](const QString& AFraction) {
      return !AFraction.isEmpty() && (caption.contains(AFraction) || code.contains(AFraction));
    };
    // AND starts at true and falls with the first miss; OR starts at false and rises with the
    // first hit.
    bool passes = FExclusive;
    for (const QString& fraction : FFractions) {
      const bool match = matches(fraction);
      if (FExclusive && !match) {
        passes = false;
        break;
      }
      if (!FExclusive && match) {
        passes = true;
        break;
      }
    }
    if (passes && !FIDList->Contains(record->ID())) FIDList->Add(record->ID());
  }
}

void TFilter::EditChanged() {
  const QString text = Text().toLower();
  // Splitting an empty text would give one empty entry and make the filter active, so an empty
  // text gets an empty list. Lower case here matches the lower case in Passed and BuildIDList.
  FFractions = text.isEmpty() ? QStringList() : text.split(QLatin1Char(';'));
  FActive = !FFractions.isEmpty();
  if (FActive && FRecordList && FCheckedIDList->Count() > 0) {
    // If every record of the list is checked, the filter excludes none of them and counts as
    // inactive. One unchecked record keeps it active.
    bool all = true;
    for (qsizetype i = 0; i < FRecordList->Count() && all; ++i)
      if (const TRecord* record = FRecordList->Records(i))
        all = FCheckedIDList->IndexOf(record->ID()) >= 0;
    if (all) FActive = false;
  }
  BuildIDList();
  QString caption = FCaption;
  // The mode matters only between entries, so it is shown from two on.
  if (FFractions.size() >= 2)
    caption += FExclusive ? QStringLiteral(" (AND)") : QStringLiteral(" (OR)");
  if (FButton && FButton->text() != caption) {
    FButton->setText(caption);
    // The edit gets the width that the caption leaves, so a changed caption means a new width.
    ResizeControls();
  }
  if (FEdit) {
    QPalette palette = FEdit->palette();
    // Gray shows that the text stands for checked records and cannot be typed over.
    palette.setColor(QPalette::Text, FCheckedIDList->Count() > 0 ? Qt::gray : Qt::black);
    FEdit->setPalette(palette);
  }
  if (FTag != -1 && FFilterControl) FFilterControl->UpdateDetailButton();
  if (FFilterControl && FFilterControl->GetAutoFilter() && OnExecute) {
    // The callback may lead to a rebuild that deletes this filter, so no member may be touched
    // afterwards until the guard has been checked.
    const QPointer<TFilter> self(this);
    OnExecute();
    if (!self) return;
  }
  // Running the filter may have moved the focus; taking it back lets the user go on typing.
  if (FEdit && FEdit->isVisible()) FEdit->setFocus();
}

void TFilter::UpdateValueMenu() {
  const QList<QAction*> items = FValueMenu->actions();
  for (QAction* item : items) {
    // The check marks are derived from the checked IDs each time the menu opens, so IDs set from
    // code show up too.
    const TRecord* record = FRecordList ? FRecordList->Records(ActionTag(item)) : nullptr;
    item->setChecked(record && FCheckedIDList->IndexOf(record->ID()) >= 0);
  }
}

void TFilter::ValueMenuClick(int AIndex) {
  const TRecord* record = FRecordList ? FRecordList->Records(AIndex) : nullptr;
  if (!record) return;
  const qsizetype index = FCheckedIDList->IndexOf(record->ID());
  if (index >= 0)
    FCheckedIDList->Delete(index);
  else
    FCheckedIDList->Add(record->ID());
  ShowCheckedCodes();
}

// Writes the codes of the checked records into the edit, joined by semicolons. An ID that the
// record list does not know adds no code but stays checked.
void TFilter::ShowCheckedCodes() {
  QStringList codes;
  for (qsizetype i = 0; i < FCheckedIDList->Count(); ++i)
    if (const TRecord* record =
            FRecordList ? FRecordList->GetByID(FCheckedIDList->Strings(i)) : nullptr)
      codes << record->Code();
  // A field value is one ID, so several checked records make sense only as alternatives.
  if (FCheckedIDList->Count() > 0) FExclusive = false;
  const QString text = codes.join(QLatin1Char(';'));
  // Setting an equal text sends no change signal. The checked IDs can differ all the same, as when
  // two records share a code, so EditChanged is called directly.
  if (Text() == text)
    EditChanged();
  else
    SetText(text);
}

void TFilter::SetCheckedIDs(const QString& AValue) {
  if (AValue == FCheckedIDList->Value()) return;
  FCheckedIDList->SetValue(AValue);
  ShowCheckedCodes();
  // Runs even when automatic filtering is off, because the new selection comes from code and not
  // from typing.
  if (OnExecute) OnExecute();
}

void TFilter::Clear() {
  if (!FEditable) return;
  // The checked IDs go first: the change of text runs EditChanged, which would otherwise rebuild
  // the ID list and the color from the old ones.
  FCheckedIDList->Clear();
  SetText(QString());
}

void TFilter::ClearFilter() {
  if (Text().isEmpty()) return;
  Clear();
  // Clearing is an explicit command, so it takes effect even when automatic filtering is off.
  if (OnExecute) OnExecute();
}

void TFilter::SetEditable(bool AValue) {
  // Besides disabling the controls, this protects the content from Clear. SetText from code still
  // works.
  FEditable = AValue;
  if (FEdit) FEdit->setEnabled(AValue);
  if (FButton) FButton->setEnabled(AValue);
}

void TFilter::ToggleExclusive() {
  FExclusive = !FExclusive;
  // The text is the same, but the ID list, the caption and the result depend on the mode, so the
  // whole path of a text change is run.
  EditChanged();
  ResizeControls();
}

void TFilter::ShowFilterMenu() {
  if (!FFilterControl) return;
  FFilterControl->BindMenu(this);
  FFilterControl->Menu()->popup(FButton->mapToGlobal(FButton->rect().bottomLeft()));
}

void TFilter::ResizeControls() {
  if (!FEdit || !FButton) return;
  const QFontMetrics metrics(FButton->font());
  // The button keeps room for its caption and the edit takes the rest: at a width of 200 and a
  // caption of 40 it gets 200 - 40 - 8 = 152, and never less than 20.
  FEdit->setFixedWidth(std::max(20, width() - metrics.horizontalAdvance(FButton->text()) - 8));
}

void TFilter::resizeEvent(QResizeEvent* AEvent) {
  QFrame::resizeEvent(AEvent);
  ResizeControls();
}

void TFilter::changeEvent(QEvent* AEvent) {
  QFrame::changeEvent(AEvent);
  if (AEvent->type() != QEvent::FontChange) return;
  // The rows take the new font's height, the buttons its widths.
  if (FFilterControl) FFilterControl->UpdateHeight();
  ResizeControls();
}

bool TFilter::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FEdit) {
    switch (AEvent->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(AEvent);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Both callbacks may delete this filter, so the guard is checked after each before a
        // member is used.
        const QPointer<TFilter> self(this);
        if (OnExecute) OnExecute();
        if (!self) return true;
        if (FFilterControl && FFilterControl->OnReturnPressed)
          FFilterControl->OnReturnPressed(this);
        if (self && FEdit) FEdit->setFocus();
        return true;
      }
      // While records are checked the text is theirs.
      if (FCheckedIDList->Count() > 0 && !key->text().isEmpty()) return true;
      // Keys without text, such as the arrows, still get through, so the user can move around in
      // the codes but not change them.
      if (FCheckedIDList->Count() > 0 &&
          (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete))
        return true;
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(AEvent);
      // With a value menu the right click is left to the context menu set up in FinalizeCreate.
      if (mouse->button() == Qt::RightButton && FValueMenu->isEmpty()) {
        ToggleExclusive();
        return true;
      }
      // As the codes cannot be edited by typing, a left click opens the menu where the check marks
      // can be changed.
      if (mouse->button() == Qt::LeftButton && FEditable && FCheckedIDList->Count() > 0 &&
          !FValueMenu->isEmpty()) {
        UpdateValueMenu();
        FValueMenu->popup(FEdit->mapToGlobal(mouse->position().toPoint()));
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      ClearFilter();
      // Swallowed, so the edit does not also select a word.
      return true;
    default:
      break;
    }
  } else if (AWatched == FButton && AEvent->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(AEvent);
    if (mouse->button() == Qt::RightButton && FFilterControl) {
      // The mode belongs to the control, so a right click on any one filter's button switches it
      // for all of them.
      FFilterControl->SetSearchMode(!FFilterControl->SearchMode());
      return true;
    }
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

// ---- TMainFilter ----

TMainFilter::TMainFilter(QWidget* AOwner, const QString& AName, TFilterControl* AFilterControl)
    : TFilter(AOwner, AName, -1, AFilterControl) {}

void TMainFilter::FinalizeCreate() {
  // Made before the base class adds its controls, so it stands at the left edge, in front of the
  // caption button and the edit.
  FDetailButton = new QToolButton(this);
  FDetailButton->setAutoRaise(true);
  FDetailButton->setText(QStringLiteral("+"));
  FDetailButton->setToolTip(QStringLiteral("Expand"));
  connect(FDetailButton, &QToolButton::clicked, this, [this] { ToggleCompact(); });
  layout()->addWidget(FDetailButton);
  TFilter::FinalizeCreate();
}

void TMainFilter::Configure() {
  TFilter::Configure();
  if (FDetailButton && FFilterControl) FDetailButton->setVisible(FFilterControl->HasDetails());
  if (FFilterControl) FFilterControl->UpdateDetailButton();
  // FCaption is changed along with the button, because EditChanged builds its later captions from
  // it.
  FCaption = FFilterControl && FFilterControl->SearchMode() ? QStringLiteral("Search")
                                                            : QStringLiteral("Filter");
  if (FButton) {
    QString caption = FCaption;
    if (FFractions.size() >= 2)
      caption += FExclusive ? QStringLiteral(" (AND)") : QStringLiteral(" (OR)");
    FButton->setText(caption);
  }
  // Comes last, since the width of the edit depends on the caption and on whether the detail
  // button is shown.
  ResizeControls();
}

void TMainFilter::ToggleCompact() {
  if (!FFilterControl) return;
  FFilterControl->SetCompact(!FFilterControl->Compact());
  // Read back after the switch, so the sign and the tooltip show the state the control is really
  // in.
  const bool compact = FFilterControl->Compact();
  FDetailButton->setText(compact ? QStringLiteral("+") : QStringLiteral("-"));
  FDetailButton->setToolTip(compact ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
}

void TMainFilter::ResizeControls() {
  // Wide enough for its sign in the current font, and 20 pixels at least.
  if (FDetailButton) FDetailButton->setFixedWidth(std::max(20, FDetailButton->sizeHint().width()));
  if (!FEdit || !FButton) return;
  const QFontMetrics metrics(FButton->font());
  int width = this->width() - metrics.horizontalAdvance(FButton->text()) - 8;
  // isHidden tells whether the button itself was hidden. isVisible would also be false while the
  // window is not yet shown, and the edit would then come out too wide. At a width of 200, a
  // caption of 30 and a button of 20, the edit gets 142.
  if (FDetailButton && !FDetailButton->isHidden()) width -= FDetailButton->width();
  FEdit->setFixedWidth(std::max(20, width));
}
