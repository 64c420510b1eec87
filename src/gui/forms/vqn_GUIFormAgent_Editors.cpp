// The slot editors of the agent window: link labels, drop and select lists, check-list boxes and
// the external slot editor with its pages.
#include "gui/forms/vqn_GUIFormAgent.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUIImages.h"

using namespace GUIFormAgentParts;

// ---- TLinkLabel ----

TLinkLabel::TLinkLabel(QWidget* AParent) : QLabel(AParent) {
  setAlignment(Qt::AlignCenter);
}

void TLinkLabel::SetActive(bool AActive) {
  FActive = AActive;
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, AActive ? QColor(Qt::blue) : QColor(128, 128, 128));
  setPalette(colours);
  setCursor(AActive ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The underline is set by the mouse entering, so a label switched off under the pointer would
  // otherwise keep it.
  if (!AActive) SetUnderline(false);
}

void TLinkLabel::SetUnderline(bool AUnderline) {
  QFont own = font();
  own.setUnderline(AUnderline);
  setFont(own);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* AEvent) {
  QLabel::mouseReleaseEvent(AEvent);
  // Counts as a click only when the button is let go inside the label, so a press can be cancelled
  // by dragging away.
  if (FActive && AEvent->button() == Qt::LeftButton &&
      rect().contains(AEvent->position().toPoint()))
    emit clicked();
}

void TLinkLabel::enterEvent(QEnterEvent* AEvent) {
  QLabel::enterEvent(AEvent);
  if (FActive) SetUnderline(true);
}

void TLinkLabel::leaveEvent(QEvent* AEvent) {
  QLabel::leaveEvent(AEvent);
  SetUnderline(false);
}

// ---- TSlotDropList ----

TSlotDropList::TSlotDropList(QWidget* AParent) : QListWidget(AParent) {
  setAcceptDrops(true);
  // In an item view the drag events arrive at the viewport, so it has to accept drops as well as
  // the list itself.
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

// Checks just that the drag carries data known here. Whether this particular object fits is asked
// on each move; a drag ignored here would get no moves.
void TSlotDropList::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (DragData(AEvent->mimeData()))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TSlotDropList::dragMoveEvent(QDragMoveEvent* AEvent) {
  const TDragObjectMimeData* data = DragData(AEvent->mimeData());
  // Without an OnDragOver handler everything is refused, and the handler is not called with null
  // data.
  const bool accept = data && OnDragOver && OnDragOver(data);
  AEvent->setAccepted(accept);
  if (accept) AEvent->acceptProposedAction();
}

void TSlotDropList::dropEvent(QDropEvent* AEvent) {
  const TDragObjectMimeData* data = DragData(AEvent->mimeData());
  // The question is asked again at the drop, so the decision rests on the state at that moment and
  // not on the last move.
  if (!data || !OnDragOver || !OnDragOver(data)) {
    AEvent->ignore();
    return;
  }
  if (OnDragDrop) OnDragDrop(data);
  AEvent->acceptProposedAction();
}

// ---- TSlotSelectListBox ----

TSlotSelectListBox::TSlotSelectListBox(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("SelectListSlotFilterControl"));
  auto* layout = TightLayout<QVBoxLayout>(this);
  FGridPanel = new QWidget(this);
  FGridPanel->setObjectName(QStringLiteral("GridPanelSelectListSlotFilterControl"));
  FTreePanel = new QWidget(this);
  FTreePanel->setObjectName(QStringLiteral("TreePanelSelectListSlotFilterControl"));
  layout->addWidget(FGridPanel);
  layout->addWidget(FTreePanel, 1);
  FControl = new TSelectListSlotFilterControl(this, FGridPanel, FTreePanel);
  // The public handler is read at each call, so the owner may set or change it after construction.
  // While it is unset every object is valid, and likewise the tree view is the default below.
  FControl->OnIsValidSlotObject = [this](TSlot* ASlot, TObject* AObject) {
    return !OnIsValidSlotObject || OnIsValidSlotObject(ASlot, AObject);
  };
  FControl->OnGetDefaultTreeView = [this](TSlot* ASlot) {
    return !OnGetDefaultTreeView || OnGetDefaultTreeView(ASlot);
  };
  hide();
}

TSlotSelectListBox::~TSlotSelectListBox() {
  // Both handlers capture this and read its members, which are gone before the base class destroys
  // the child objects. Clearing them keeps a late call from reaching those members.
  FControl->OnIsValidSlotObject = {};
  FControl->OnGetDefaultTreeView = {};
}

TSlot* TSlotSelectListBox::Slot() const {
  return FControl->Slot();
}

TObjectTree* TSlotSelectListBox::Tree() const {
  return FControl->Tree();
}

void TSlotSelectListBox::SetSlot(TSlot* ASlot) {
  FControl->SetSlot(ASlot);
}

void TSlotSelectListBox::Refresh() {
  // Without a slot there is nothing to refresh. The tree is fetched after RefreshSlot, since that
  // call may change it, and it may be null.
  if (!FControl->Slot()) return;
  FControl->RefreshSlot();
  if (TObjectTree* tree = FControl->Tree()) tree->RepaintNodes();
}

// ---- TSlotCheckListBoxes ----

TSlotCheckListBoxes::TSlotCheckListBoxes(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("CheckListSlotFilterControl"));
  auto* layout = TightLayout<QVBoxLayout>(this);
  FGridPanel = new QWidget(this);
  FGridPanel->setObjectName(QStringLiteral("GridPanelCheckListSlotFilterControl"));
  layout->addWidget(FGridPanel);
  FControl = new TCheckListSlotFilterControl(this, FGridPanel, &ControlImage);
  // As in TSlotSelectListBox, the handler is looked up at each call, and an unset one accepts
  // every object.
  FControl->OnIsValidSlotObject = [this](TSlot* ASlot, TObject* AObject) {
    return !OnIsValidSlotObject || OnIsValidSlotObject(ASlot, AObject);
  };
  hide();
}

TSlotCheckListBoxes::~TSlotCheckListBoxes() {
  // Cleared for the same reason as in TSlotSelectListBox: the handler reads members of an object
  // that is going.
  FControl->OnIsValidSlotObject = {};
}

TSlot* TSlotCheckListBoxes::Slot() const {
  return FControl->Slot();
}

void TSlotCheckListBoxes::SetSlot(TSlot* ASlot) {
  FControl->SetSlot(ASlot);
}

void TSlotCheckListBoxes::Refresh() {
  if (!FControl->Slot()) return;
  FControl->RefreshSlot();
  for (TObjectTree* tree : {FControl->TreeIn(), FControl->TreeOut()})
    if (tree) tree->RepaintNodes();
}

TObjectTree* TSlotCheckListBoxes::TreeIn() const {
  return FControl->TreeIn();
}

TObjectTree* TSlotCheckListBoxes::TreeOut() const {
  return FControl->TreeOut();
}

QToolButton* TSlotCheckListBoxes::ButtonAllIn() const {
  return FControl->ButtonAllIn();
}

QToolButton* TSlotCheckListBoxes::ButtonIn() const {
  return FControl->ButtonIn();
}

QToolButton* TSlotCheckListBoxes::ButtonOut() const {
  return FControl->ButtonOut();
}

QToolButton* TSlotCheckListBoxes::ButtonAllOut() const {
  return FControl->ButtonAllOut();
}

// AFromOut names the source: true moves the focused entry away from TreeOut, false away from
// TreeIn. MoveAll uses the flag the same way.
void TSlotCheckListBoxes::MoveCurrent(bool AFromOut) {
  FControl->MoveFocused(AFromOut ? FControl->TreeOut() : FControl->TreeIn());
}

void TSlotCheckListBoxes::MoveAll(bool AFromOut) {
  FControl->MoveAll(AFromOut ? FControl->TreeOut() : FControl->TreeIn());
}

// ---- TExternalSlotEditorControl ----

TExternalSlotEditorControl::TExternalSlotEditorControl(TGUIFormAgent* AOwner,
                                                       QToolButton* AOnOffButton,
                                                       TExternalSlotEditorWidgets* AWidgets)
    : FPageControl(AWidgets->PageControlExternalSlotEditors), FOwner(AOwner), FWidgets(AWidgets),
      FContext(std::make_unique<QObject>()) {
  SetOnOffButton(AOnOffButton);
  // TabEditorNone doubles as the sign that the editor pages exist. When they come later, PagesMade
  // must be called at that point, or no event is bound.
  if (FWidgets->TabEditorNone) PagesMade();
}

void TExternalSlotEditorControl::SetOnOffButton(QToolButton* AOnOffButton) {
  FOnOffButton = AOnOffButton;
  if (!FOnOffButton) return;
  FOnOffButton->setCheckable(true);
  FOnOffButton->setAutoRaise(true);
  FOnOffButton->setChecked(false);
  // Uses clicked, which setChecked does not emit, so UpdateEditor can set the button without
  // ending up in SetOptionalShow.
  QObject::connect(FOnOffButton, &QToolButton::clicked, FContext.get(),
                   [this](bool AChecked) { SetOptionalShow(AChecked); });
  // The button may arrive after the editor was first updated. FOnOffState holds what UpdateEditor
  // worked out, in the order checked, enabled, visible.
  if (FOnOffState) {
    FOnOffButton->setChecked((*FOnOffState)[0]);
    FOnOffButton->setEnabled((*FOnOffState)[1]);
    FOnOffButton->setVisible((*FOnOffState)[2]);
  }
}

bool TExternalSlotEditorControl::OnOffEnabled() const {
  // The button answers if there is one, otherwise the stored state; with neither, the answer is
  // true.
  if (FOnOffButton) return FOnOffButton->isEnabled();
  return !FOnOffState || (*FOnOffState)[1];
}

void TExternalSlotEditorControl::MakeListEditors() {
  if (FSelectListEditor) return;
  QWidget* window = FOwner ? FOwner->window() : nullptr;
  // New widgets join the end of the window's focus chain. For a late creation, the last widget so
  // far and the one the editors should follow must be noted before the editors are made;
  // afterwards the chain has already changed.
  QWidget* tail = FListEditorsLate && window ? window->previousInFocusChain() : nullptr;
  QWidget* after = FListEditorsBefore && FListEditorsBefore->window() == window
                       ? FListEditorsBefore->previousInFocusChain()
                       : nullptr;
  FListEditorsLate = false;
  // Kept in the panel until their pages are made (see PagesMade).
  FSelectListEditor = new TSlotSelectListBox(FWidgets->PanelExternalSlotEditors);
  FSelectListEditor->hide();
  FCheckListEditor = new TSlotCheckListBoxes(FWidgets->PanelExternalSlotEditors);
  FCheckListEditor->hide();
  // Both are set only for a late creation with a known neighbour in the same window; otherwise the
  // chain stays as it is.
  if (tail && after) GUIFormAgentParts::PlaceLateWidgetsInFocusChain(window, tail, after);
  if (FWidgets->TabEditorNone) PlaceListEditors();
  if (FOnListEditorsMade) FOnListEditorsMade();
}

void TExternalSlotEditorControl::MakeListEditorsLater() {
  if (FSelectListEditor) return;
  // Pages made already may show a list at once.
  if (FWidgets->TabEditorNone || !FOwner) {
    MakeListEditors();
    return;
  }
  // Nothing is made yet: PagesMade sees the flag and calls MakeListEditors, unless another call
  // came first.
  FListEditorsLate = true;
}

void TExternalSlotEditorControl::PlaceListEditors() {
  // Adding to the page's layout moves the editor out of the panel it was parked in. It was hidden
  // explicitly there, so it needs its own show() to appear with the page.
  FWidgets->PanelEditorSelectList->layout()->addWidget(FSelectListEditor);
  FSelectListEditor->show();
  FWidgets->PanelEditorCheckList->layout()->addWidget(FCheckListEditor);
  FCheckListEditor->show();
}

// Has to run once for a set of pages: BindEvents does not look for earlier connections, so a
// second run would handle each click twice.
void TExternalSlotEditorControl::PagesMade() {
  if (FSelectListEditor)
    PlaceListEditors();
  else if (FListEditorsLate)
    MakeListEditors();
  BindEvents();
}

// Cheap to call repeatedly. The writing methods call it before using edits and lists that exist
// only once the pages are made.
void TExternalSlotEditorControl::EnsurePages() {
  if (!FWidgets->TabEditorNone && FOwner) FOwner->EnsureExternalEditorPages();
}

TExternalSlotEditorControl::~TExternalSlotEditorControl() {
  // No control may call back into a control object that is going.
  FContext.reset();
  delete FDateEditorMonthCalendar;
}

// -- showing --

QWidget* TExternalSlotEditorControl::EditorPage(const TSlot* ASlot) const {
  // UpdateEditor and FillEditor both use this mapping, so the page that is filled is also the one
  // shown. Types without a case get the text page. The pages must exist, as the fields are null
  // before that.
  const TExternalSlotEditorWidgets& w = *FWidgets;
  if (!ASlot) return w.TabEditorNone;
  switch (ASlot->DataType()) {
  case sviSlotDataType_Folder:
    return w.TabEditorFolder;
  case sviSlotDataType_File:
    return w.TabEditorFile;
  case sviSlotDataType_Date:
  case sviSlotDataType_DateTime:
    return w.TabEditorDate;
  case sviSlotDataType_Integer:
  case sviSlotDataType_Float:
    return w.TabEditorNumeric;
  case sviSlotDataType_Boolean:
    return w.TabEditorBoolean;
  case sviSlotDataType_SelectList:
  case sviSlotDataType_ListCount:
    // Object values need the tree editor, while a list of plain strings is shown in a simple list
    // box.
    return ASlot->HasObjectValueList() ? w.TabEditorSelectList : w.TabEditorSmplSelectList;
  case sviSlotDataType_CheckList:
    // A check list without object values has no editor and gets the empty page.
    return ASlot->HasObjectValueList() ? w.TabEditorCheckList : w.TabEditorNone;
  case sviSlotDataType_Agent:
  case sviSlotDataType_Header:
    return w.TabEditorNone;
  case sviSlotDataType_OrderedList:
    return w.TabEditorOrderedList;
  case sviSlotDataType_FileName:
    return w.TabEditorFileName;
  default:
    return w.TabEditorText;
  }
}

void TExternalSlotEditorControl::SetSlot(TSlot* ASlot) {
  // After ReleaseSlot the same slot can come back as a new object, so it is recognised by its
  // index. If slot 5 was released and a slot with index 5 arrives, the user's choice to show the
  // editor is kept; index 6 starts from DefaultShow.
  const bool same = ASlot == FSlot || (!FSlot && ASlot && ASlot->Index() == FReleasedIndex);
  FReleasedIndex = -1;
  FSlot = ASlot;
  if (!same) FOptionalShow = DefaultShow();
  UpdateEditor();
}

// Drops the pointers to the slot here and in both list editors, so the slot can be destroyed
// afterwards. FOptionalShow stays, and the index is kept for SetSlot to compare.
void TExternalSlotEditorControl::ReleaseSlot() {
  FReleasedIndex = FSlot ? FSlot->Index() : -1;
  FSlot = nullptr;
  if (FSelectListEditor) FSelectListEditor->SetSlot(nullptr);
  if (FCheckListEditor) FCheckListEditor->SetSlot(nullptr);
}

// Without a slot or a handler, showing is allowed, whereas DefaultShow and MustShow answer false
// in that case.
bool TExternalSlotEditorControl::AllowShow() const {
  if (!FSlot || !FOnGetAllowShow) return true;
  return FOnGetAllowShow(FSlot, FOwner ? FOwner->GetActivePage() : nullptr);
}

bool TExternalSlotEditorControl::DefaultShow() const {
  if (!FSlot || !FOnGetDefaultShow) return false;
  return FOnGetDefaultShow(FSlot, FOwner ? FOwner->GetActivePage() : nullptr);
}

bool TExternalSlotEditorControl::MustShow() const {
  if (!FSlot || !FOnGetMustShow) return false;
  return FOnGetMustShow(FSlot, FOwner ? FOwner->GetActivePage() : nullptr);
}

bool TExternalSlotEditorControl::IsShown() const {
  // AllowShow is a veto: a slot that must be shown still stays hidden when showing is not allowed.
  return AllowShow() && (MustShow() || FOptionalShow);
}

// The choice is kept even while AllowShow or MustShow decides otherwise, and counts again once
// they no longer do.
void TExternalSlotEditorControl::SetOptionalShow(bool AValue) {
  FOptionalShow = AValue;
  UpdateEditor();
}

void TExternalSlotEditorControl::UpdateEditor() {
  const bool shown = IsShown();
  if (shown) {
    // The order matters: the pages must exist before they are filled, and the page is filled
    // before it is brought to the front.
    EnsurePages();
    FillEditor();
    FPageControl->setCurrentWidget(EditorPage(FSlot));
    FWidgets->PanelExternalSlotEditors->show();
    if (FOwner) FOwner->SetPagesHeaderPercent(100);
  } else {
    FWidgets->PanelExternalSlotEditors->hide();
    if (FOwner) FOwner->ResetPagesHeaderHeight();
  }
  // Stored even without a button, for SetOnOffButton to apply later. A slot that must be shown and
  // is allowed gives {true, false, true}: checked, disabled, visible.
  FOnOffState = std::array<bool, 3>{shown, !MustShow(), AllowShow()};
  if (FOnOffButton) {
    FOnOffButton->setChecked(shown);
    FOnOffButton->setEnabled(!MustShow());
    FOnOffButton->setVisible(AllowShow());
  }
}

void TExternalSlotEditorControl::UpdateSlot(TSlot* ASlot) {
  // Changes of other slots are ignored, so callers may pass on each changed slot.
  if (ASlot && ASlot == FSlot) UpdateEditor();
}

void TExternalSlotEditorControl::RefreshEditor(TSlot* ASlot) {
  if (!ASlot) return;
  // A list editor can still hold an earlier slot, because SetSlot fills just the editor of the
  // page being shown. Such a leftover is let go when it changes; the current slot is refreshed.
  if (IsListSlot(ASlot) && ASlot->HasObjectValueList() && FSelectListEditor &&
      FSelectListEditor->Slot() == ASlot) {
    if (ASlot == FSlot)
      FSelectListEditor->Refresh();
    else
      FSelectListEditor->SetSlot(nullptr);
  }
  if (ASlot->IsDataType(sviSlotDataType_CheckList) && ASlot->HasObjectValueList() &&
      FCheckListEditor && FCheckListEditor->Slot() == ASlot) {
    if (ASlot == FSlot)
      FCheckListEditor->Refresh();
    else
      FCheckListEditor->SetSlot(nullptr);
  }
}

void TExternalSlotEditorControl::UpdateRecordCaptions(const IRecordStore* ATableAgent) {
  const TRecordList* records = FSlot ? FSlot->RecordValueList() : nullptr;
  // Goes on only if the slot's values come from the records of this very store and the pages
  // exist.
  if (!records || !ATableAgent || records->Proxy() != ATableAgent || !FWidgets->TabEditorNone)
    return;
  // Only a visible list needs new captions; the other one is given its slot when its page is
  // filled.
  const QWidget* page = FPageControl->currentWidget();
  if (page == FWidgets->TabEditorSelectList)
    SelectListEditor()->Refresh();
  else if (page == FWidgets->TabEditorCheckList)
    CheckListEditor()->Refresh();
}

// Also serves as the null test of the writing methods: when it is true, FSlot can be used.
bool TExternalSlotEditorControl::Editable() const {
  return FSlot && FSlot->Editable();
}

// -- filling --

void TExternalSlotEditorControl::FillEditor() {
  // Filling the controls makes them emit their change signals. The handlers test FLoading and
  // leave, so loading a value does not write it back; the guard restores the former state on each
  // way out, nested calls included.
  const QScopedValueRollback guard(FLoading, true);
  if (!FSlot) return;
  const QWidget* page = EditorPage(FSlot);
  const TExternalSlotEditorWidgets& w = *FWidgets;
  if (page == w.TabEditorFolder)
    FillFolder();
  else if (page == w.TabEditorFile)
    FillFile();
  else if (page == w.TabEditorFileName)
    FillFileName();
  else if (page == w.TabEditorDate)
    FillDate();
  else if (page == w.TabEditorNumeric)
    FillNumeric();
  else if (page == w.TabEditorBoolean)
    FillBoolean();
  else if (page == w.TabEditorSelectList)
    SelectListEditor()->SetSlot(FSlot);
  else if (page == w.TabEditorSmplSelectList)
    FillSmplSelectList();
  else if (page == w.TabEditorCheckList)
    CheckListEditor()->SetSlot(FSlot);
  else if (page == w.TabEditorOrderedList)
    FillOrderedList();
  else if (page == w.TabEditorText)
    FillText();
}

void TExternalSlotEditorControl::FillText() {
  FWidgets->MemoTextEditor->setPlainText(FSlot->Value());
  FWidgets->MemoTextEditor->setEnabled(Editable());
  // The text now equals the slot's value, so there is nothing to apply. The textChanged handler
  // skips its own update while loading.
  FWidgets->SpeedButtonTextEditor->setEnabled(false);
}

QCalendarWidget* TExternalSlotEditorControl::DateEditorMonthCalendar() {
  if (FDateEditorMonthCalendar) return FDateEditorMonthCalendar;
  // Made with the first date edited: a calendar is costly, and most windows never show one.
  auto* calendar = new QCalendarWidget(FWidgets->PanelDateEditorCalendar);
  calendar->setObjectName(QStringLiteral("DateEditorMonthCalendar"));
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  FWidgets->PanelDateEditorCalendar->layout()->addWidget(calendar);
  // Reacts to clicked, which setSelectedDate does not emit, so showing another date writes
  // nothing.
  QObject::connect(calendar, &QCalendarWidget::clicked, FContext.get(), [this](const QDate& ADate) {
    if (!FLoading) WriteDate(FromQDate(ADate));
  });
  FDateEditorMonthCalendar = calendar;
  return calendar;
}

void TExternalSlotEditorControl::AttachFileModels() {
  TExternalSlotEditorWidgets& w = *FWidgets;
  // The three models are made together, so the first one stands for all of them.
  if (w.FolderModel) return;
  // The models of the folder and file views come with the first folder or file edited: each one
  // sets up a watch on the file system.
  auto fileSystemModel = [this](QDir::Filters AFilters) {
    auto* model = new QFileSystemModel(FOwner.data());
    model->setFilter(AFilters);
    model->setReadOnly(true);
    return model;
  };
  // Three views on the file system: folders and drives for the trees, folders and files for the
  // file list, and files alone for the file name list.
  w.FolderModel = fileSystemModel(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  w.FileModel = fileSystemModel(QDir::AllEntries | QDir::NoDotAndDotDot);
  w.FileNameModel = fileSystemModel(QDir::Files);
  const std::pair<QTreeView*, QFileSystemModel*> views[] = {
      {w.ShellTreeViewFolderEditor, w.FolderModel},
      {w.ShellTreeViewFileEditor, w.FolderModel},
      {w.ShellListViewFileEditor, w.FileModel},
      {w.ShellListViewFileNameEditor, w.FileNameModel}};
  for (const auto& [view, model] : views) {
    view->setModel(model);
    // Starts at 1 to leave column 0, the name, visible.
    for (int c = 1; c < model->columnCount(); ++c)
      view->setColumnHidden(c, true);
  }
  // The connections must follow setModel, which gives each view a new selection model; ones made
  // earlier would stay with the old one.
  QObject* context = FContext.get();
  auto folderOfTree = [this](const QModelIndex& AIndex) {
    return FWidgets->FolderModel->filePath(AIndex);
  };
  QObject::connect(w.ShellTreeViewFolderEditor->selectionModel(),
                   &QItemSelectionModel::currentChanged, context,
                   [this, folderOfTree](const QModelIndex& AIndex) {
                     // FillFolder sets the current index itself, which is not a choice by the
                     // user; FLoading tells the two apart.
                     if (FLoading || !Editable() || !AIndex.isValid()) return;
                     // The path goes through the edit because WriteFolder takes the value from
                     // there.
                     FWidgets->EditFolderEditor->setText(folderOfTree(AIndex));
                     WriteFolder();
                   });
  QObject::connect(w.ShellTreeViewFileEditor->selectionModel(),
                   &QItemSelectionModel::currentChanged, context,
                   [this, folderOfTree](const QModelIndex& AIndex) {
                     if (FLoading || !Editable() || !AIndex.isValid()) return;
                     FWidgets->EditFileEditorFolder->setText(folderOfTree(AIndex));
                     WriteFile();
                   });
  QObject::connect(w.ShellListViewFileEditor->selectionModel(),
                   &QItemSelectionModel::currentChanged, context,
                   [this](const QModelIndex& AIndex) {
                     if (FLoading || !Editable() || !AIndex.isValid()) return;
                     const QFileInfo info = FWidgets->FileModel->fileInfo(AIndex);
                     // Choosing a folder changes the folder and keeps the file name. Choosing a
                     // file sets both: /tmp/a.txt gives "/tmp" and "a.txt".
                     if (info.isDir()) {
                       FWidgets->EditFileEditorFolder->setText(info.absoluteFilePath());
                     } else {
                       FWidgets->EditFileEditorFolder->setText(info.absolutePath());
                       FWidgets->EditFileEditorFileName->setText(info.fileName());
                     }
                     WriteFile();
                   });
  QObject::connect(
      w.ShellListViewFileNameEditor->selectionModel(), &QItemSelectionModel::currentChanged,
      context, [this](const QModelIndex& AIndex) {
        if (FLoading || !Editable() || !AIndex.isValid()) return;
        FWidgets->EditFileNameEditorFileName->setText(FWidgets->FileNameModel->fileName(AIndex));
        // The slot gets the bare name; its folder is supplied separately by FOnSlotToFolder.
        WriteText(FWidgets->EditFileNameEditorFileName->text());
      });
}

void TExternalSlotEditorControl::WatchFolders() {
  // The folder trees read the file system only once a folder or file slot is edited.
  AttachFileModels();
  // A flag apart from the models is needed: FillFileName and the view menu attach the models
  // without starting the folder trees.
  if (FFoldersWatched) return;
  FFoldersWatched = true;
  FWidgets->FolderModel->setRootPath(QString());
}

void TExternalSlotEditorControl::FillFolder() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  // Must come before the model is used: until the first folder or file is edited, FolderModel is
  // null.
  WatchFolders();
  const QString folder = WithoutTrailingSlash(FSlot->Value());
  w.EditFolderEditor->setText(folder);
  w.EditFolderEditor->setEnabled(Editable());
  // For a folder that does not exist the tree is left as it was, while the edit still shows the
  // text.
  if (FolderExists(folder)) {
    const QModelIndex index = w.FolderModel->index(folder);
    w.ShellTreeViewFolderEditor->setCurrentIndex(index);
    w.ShellTreeViewFolderEditor->scrollTo(index);
  }
}

void TExternalSlotEditorControl::SelectFileEntry(QTreeView* AView, QFileSystemModel* AModel,
                                                 const QString& AFolder, const QString& AName) {
  // setRootPath returns the index of the folder, which becomes the top of the view, so the list
  // shows just that folder's content.
  AView->setRootIndex(AModel->setRootPath(AFolder));
  AView->clearSelection();
  // Without a name, or with one the folder does not hold, the selection stays cleared.
  if (AName.isEmpty()) return;
  const QModelIndex index = AModel->index(AddTrailingBackslash(AFolder) + AName);
  if (!index.isValid()) return;
  AView->setCurrentIndex(index);
  AView->scrollTo(index);
}

void TExternalSlotEditorControl::FillFile() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  WatchFolders();
  const QString value = FSlot->Value();
  QString folder;
  QString name;
  // An existing folder fills the folder edit alone. Other values are split, so "C:\data\a.csv"
  // becomes folder "C:\data" and name "a.csv".
  if (FolderExists(value)) {
    folder = WithoutTrailingSlash(value);
  } else {
    folder = WithoutTrailingSlash(ExtractFileFolder(value));
    name = QFileInfo(NormalizeSeparators(value)).fileName();
  }
  w.EditFileEditorFolder->setText(folder);
  w.EditFileEditorFileName->setText(name);
  w.EditFileEditorFolder->setEnabled(Editable());
  w.EditFileEditorFileName->setEnabled(Editable());
  if (FolderExists(folder)) {
    const QModelIndex index = w.FolderModel->index(folder);
    w.ShellTreeViewFileEditor->setCurrentIndex(index);
    w.ShellTreeViewFileEditor->scrollTo(index);
    SelectFileEntry(w.ShellListViewFileEditor, w.FileModel, folder, name);
  }
}

void TExternalSlotEditorControl::FillFileName() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  // Without a handler the folder is empty text. When the folder does not exist, a label takes the
  // place of the list.
  const QString folder = FOnSlotToFolder ? FOnSlotToFolder(FSlot) : QString();
  w.EditFileNameEditorFolder->setText(folder);
  const bool exists = FolderExists(folder);
  w.ShellListViewFileNameEditor->setVisible(exists);
  w.LabelFileNameEditorNoFiles->setVisible(!exists);
  w.EditFileNameEditorFileName->setText(FSlot->Value());
  // Needed before SelectFileEntry, which uses FileNameModel. WatchFolders is not called, as this
  // page has no folder tree.
  AttachFileModels();
  if (exists)
    SelectFileEntry(w.ShellListViewFileNameEditor, w.FileNameModel, folder, FSlot->Value());
  w.LabelFileNameEditorFileName->setEnabled(Editable());
  w.EditFileNameEditorFileName->setEnabled(Editable());
}

TDateTime TExternalSlotEditorControl::SlotDate() const {
  if (!FSlot) return 0;
  // The time of day is cut off for a date-time slot; WriteDate adds it back when the date is
  // stored.
  return FSlot->IsDataType(sviSlotDataType_DateTime) ? DateOf(FSlot->VDateTime()) : FSlot->VDate();
}

void TExternalSlotEditorControl::FillDate() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  const TDateTime date = SlotDate();
  w.EditDateEditorYear->setText(QString::number(YearOf(date)));
  // The three labels give positions within the year: a date in August reads half-year 2, quarter
  // 3, month 8.
  w.LabelDateEditorHalfYear->setText(
      QStringLiteral("Halfyear: ") +
      QString::number(DateToIntraYearIndex(FrequencyHalfYear, date)));
  w.LabelDateEditorQuarter->setText(QStringLiteral("Quarter: ") +
                                    QString::number(DateToIntraYearIndex(FrequencyQuarter, date)));
  w.LabelDateEditorMonth->setText(QStringLiteral("Month: ") +
                                  QString::number(DateToIntraYearIndex(FrequencyMonth, date)));
  QCalendarWidget* calendar = DateEditorMonthCalendar();
  // The calendar is shared by the date slots, so the range is set each time, or the limits of the
  // former slot would remain. It comes before setSelectedDate, because the calendar keeps its
  // selection within the range.
  if (FSlot->Limited())
    calendar->setDateRange(ToQDate(FSlot->IntegerMin()), ToQDate(FSlot->IntegerMax()));
  else
    calendar->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
  calendar->setSelectedDate(ToQDate(date));
  const bool editable = Editable();
  for (QWidget* control : std::initializer_list<QWidget*>{
           w.EditDateEditorYear, w.ButtonDateEditorYearDown, w.ButtonDateEditorYearUp,
           w.ButtonDateEditorHalfYearDown, w.ButtonDateEditorHalfYearUp,
           w.ButtonDateEditorQuarterDown, w.ButtonDateEditorQuarterUp, w.ButtonDateEditorMonthDown,
           w.ButtonDateEditorMonthUp, w.RadioButtonDateEditorBegin, w.RadioButtonDateEditorEnd,
           w.RadioButtonDateEditorNone, calendar})
    control->setEnabled(editable);
}

void TExternalSlotEditorControl::FillNumeric() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  w.EditNumericEditor->setText(FSlot->VNumericText());
  w.EditNumericEditor->setEnabled(Editable());
  w.SpeedButtonNumericEditor->setEnabled(false);
  const bool limited = FSlot->Limited();
  w.PanelNumericEditorTrackBar->setVisible(limited);
  // Without limits there is no scale for the bar, so it is hidden and its settings are left alone.
  if (!limited) return;
  QSlider* bar = w.TrackBarNumericEditor;
  // For integers a position on the bar is the value itself.
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    bar->setRange(FSlot->IntegerMin(), FSlot->IntegerMax());
    bar->setValue(FSlot->VInteger());
    w.LabelNumericEditorMin->setText(QString::number(FSlot->IntegerMin()));
    w.LabelNumericEditorMax->setText(QString::number(FSlot->IntegerMax()));
  } else {
    // For floats the bar counts percent of the span. With limits 2 and 10, the value 4 stands at
    // (4 - 2) / 8 * 100 = 25. TrackBarMoved does the reverse.
    bar->setRange(0, 100);
    const double span = FSlot->NumericMax() - FSlot->NumericMin();
    bar->setValue(int(RoundHalfEvenToInt((FSlot->VFloat() - FSlot->NumericMin()) / span * 100)));
    w.LabelNumericEditorMin->setText(
        GUIFormatText().FloatToTextVarDecimalDigits(FSlot->NumericMin()));
    w.LabelNumericEditorMax->setText(
        GUIFormatText().FloatToTextVarDecimalDigits(FSlot->NumericMax()));
  }
  const bool editable = Editable();
  bar->setEnabled(editable);
  w.LabelNumericEditorMin->setEnabled(editable);
  w.LabelNumericEditorMax->setEnabled(editable);
  // In button order: small step down, page down, small step up, page up. The click handler reads
  // the tag and adds it to the bar's position.
  const int steps[4] = {-bar->singleStep(), -bar->pageStep(), bar->singleStep(), bar->pageStep()};
  for (int i = 0; i < 4; ++i) {
    w.ButtonNumericEditorStep[i]->setProperty("tag", steps[i]);
    w.ButtonNumericEditorStep[i]->setEnabled(editable);
  }
}

void TExternalSlotEditorControl::FillBoolean() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  // The captions come from the slot, so they need not be "Yes" and "No". setChecked does not emit
  // clicked, so nothing is written back.
  w.RadioButtonBooleanEditorYes->setText(FSlot->BooleanToValueText(true));
  w.RadioButtonBooleanEditorNo->setText(FSlot->BooleanToValueText(false));
  w.RadioButtonBooleanEditorYes->setChecked(FSlot->VBoolean());
  w.RadioButtonBooleanEditorNo->setChecked(!FSlot->VBoolean());
  w.RadioButtonBooleanEditorYes->setEnabled(Editable());
  w.RadioButtonBooleanEditorNo->setEnabled(Editable());
}

void TExternalSlotEditorControl::FillSmplSelectList() {
  QListWidget* list = FWidgets->ListBoxSmplSelectListEditor;
  // Each text is paired with its index in the value list, which the row handler later passes to
  // SetValueIndex. Without a string list the box is empty.
  QList<QPair<QString, int>> entries;
  if (FSlot->HasStringValueList())
    for (int i = 0; i < FSlot->VLCount(); ++i)
      entries.append({FSlot->VLStrings(i), i});
  FillListWidget(list, entries);
  list->setCurrentRow(FSlot->ValueIndex());
  list->setEnabled(Editable());
}

void TExternalSlotEditorControl::FillOrderedList() {
  QListWidget* list = FWidgets->ListBoxOrderedListEditor;
  const int former = list->currentRow();
  const TSlotValues* values = FSlot->Values();
  TAgent* agent = FOwner ? FOwner->Agent() : nullptr;
  QStringList texts;
  QStringList entries;
  for (qsizetype i = 0; i < values->Count(); ++i) {
    TObject* object = values->GetValueObjectByIndex(i);
    // Objects the agent does not accept are left out; without an agent, all are listed.
    if (agent && !agent->IsValidSlotObject(FSlot, object)) continue;
    texts << values->GetValueStringByIndex(i);
    entries << values->GetEntry(i);
  }
  // Equal text lists have the same length, so item(r) exists for each row compared below. The
  // entries are compared too, as two objects may share a text.
  bool same = texts == ItemTexts(list);
  for (int r = 0; same && r < entries.size(); ++r)
    same = list->item(r)->data(Qt::UserRole).toString() == entries.at(r);
  // The list is rebuilt only when something differs, so an unchanged one keeps its rows and
  // position.
  if (!same) {
    list->clear();
    for (int r = 0; r < texts.size(); ++r) {
      auto* item = new QListWidgetItem(texts.at(r), list);
      // WriteOrderedList builds the value from this entry and not from the visible text.
      item->setData(Qt::UserRole, entries.at(r));
    }
  }
  // Keeps the former row number if it still exists: with former row 4 and 3 rows left, row 0 is
  // chosen.
  if (list->count() > 0) list->setCurrentRow(former >= 0 && former < list->count() ? former : 0);
  // Called directly because the row handler skips its work while the editor is loading.
  UpdateOrderedListButtons();
}

void TExternalSlotEditorControl::UpdateOrderedListButtons() {
  const QListWidget* list = FWidgets->ListBoxOrderedListEditor;
  const int index = list->currentRow();
  const int count = list->count();
  const bool editable = Editable() && index >= 0;
  // The buttons mean top, up, down, bottom. Top is off at row 1, where up leads to the same place,
  // and bottom is off at the last row but one. With 4 rows, row 2 allows top, up and down.
  FWidgets->ButtonOrderedListEditor[0]->setEnabled(editable && index > 1);
  FWidgets->ButtonOrderedListEditor[1]->setEnabled(editable && index > 0);
  FWidgets->ButtonOrderedListEditor[2]->setEnabled(editable && index < count - 1);
  FWidgets->ButtonOrderedListEditor[3]->setEnabled(editable && index < count - 2);
}

// -- writing --

void TExternalSlotEditorControl::WriteText(const QString& AText) {
  if (Editable()) FSlot->SetValue(AText);
}

void TExternalSlotEditorControl::WriteFolder() {
  if (!Editable()) return;
  FSlot->SetValue(WithoutTrailingSlash(FWidgets->EditFolderEditor->text()));
}

void TExternalSlotEditorControl::WriteFile() {
  if (!Editable()) return;
  const QString folder = FWidgets->EditFileEditorFolder->text();
  // Without a file name the value ends in the separator; FillFile takes it off again.
  FSlot->SetValue(AddTrailingBackslash(folder) + FWidgets->EditFileEditorFileName->text());
}

// 1 moves a date to the first day of its period, 2 to the last, and 0 keeps the day. StepDate and
// TakeTyped apply it.
int TExternalSlotEditorControl::PeriodOption() const {
  if (FWidgets->RadioButtonDateEditorBegin->isChecked()) return 1;
  if (FWidgets->RadioButtonDateEditorEnd->isChecked()) return 2;
  return 0;
}

// The calendar, the step buttons and the year edit all store their date here. A date beyond the
// limits is reported and moved to the nearest allowed one, unlike a number in ApplyNumber, which
// is refused.
void TExternalSlotEditorControl::WriteDate(TDateTime ADate) {
  if (!Editable()) return;
  EnsurePages();
  TDateTime date = ADate;
  if (FSlot->IsOutOfRangeValue(date)) {
    ModalDialog().Inform(QStringLiteral("Range Check"), QStringLiteral("Date is out of range."),
                         QStringLiteral("Setting nearest allowed value."));
    date = FSlot->LimitedFloatValue(std::round(date));
  }
  if (!FSlot) return; // the dialog may have let the window rebuild its copy
  // Only the day changes in a date-time slot: 45000.25 with the new day 45010 becomes 45010.25.
  if (FSlot->IsDataType(sviSlotDataType_DateTime))
    FSlot->SetVDateTime(date + TimeOf(FSlot->VDateTime()));
  else
    FSlot->SetVDate(date);
}

// APart is 0 for years, 1 for half-years, 2 for quarters and otherwise months; ATag is -1 or 1.
// Each case works out the new month and the first and last month of the new period, and the period
// option then picks among them.
void TExternalSlotEditorControl::StepDate(int APart, int ATag) {
  if (!Editable()) return;
  EnsurePages();
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(SlotDate(), year, month, day);
  const int option = PeriodOption();
  int first = 1;
  int last = 12;
  switch (APart) {
  case 0:
    year += ATag;
    break;
  case 1: {
    int half = month <= 6 ? 1 : 2;
    // October 2023 one half-year up: month 16 and half 3 wrap to month 4 and half 1 of 2024, so
    // first is 1 and last is 6.
    month += 6 * ATag;
    half += ATag;
    if (half >= 3) {
      half = 1;
      ++year;
      month -= 12;
    } else if (half <= 0) {
      half = 2;
      --year;
      month += 12;
    }
    first = 6 * half - 5;
    last = 6 * half;
    break;
  }
  case 2: {
    int quarter = MonthToQuarter(month);
    // February one quarter down: month -1 and quarter 0 wrap to month 11 and quarter 4 of the year
    // before.
    month += 3 * ATag;
    quarter += ATag;
    if (quarter > 4) {
      quarter = 1;
      ++year;
      month -= 12;
    } else if (quarter <= 0) {
      quarter = 4;
      --year;
      month += 12;
    }
    first = QuarterToMonth(quarter, false);
    last = QuarterToMonth(quarter, true);
    break;
  }
  default:
    month += ATag;
    if (month > 12) {
      month = 1;
      ++year;
    } else if (month <= 0) {
      month = 12;
      --year;
    }
    // The period is the month itself, so the option changes just the day.
    first = month;
    last = month;
    break;
  }
  // For whole years first and last keep their starting values 1 and 12, which gives January or
  // December.
  if (option == 1) {
    month = first;
    day = 1;
  } else if (option == 2) {
    month = last;
    // Handed on as 31 for shorter months too, such as June; fitting it to the month is left to
    // ComposeDate.
    day = 31;
  }
  WriteDate(ComposeDate(year, month, day));
}

void TExternalSlotEditorControl::NumberEdited() {
  if (FLoading || !FSlot) return;
  const QString text = FWidgets->EditNumericEditor->text();
  // Text that is no number counts as 0 here. That affects only the button and the bar; ApplyNumber
  // tests the text again before anything is stored.
  double number = 0;
  try {
    if (GUIFormatText().IsValidFloat(text)) number = GUIFormatText().TextToFloat(text);
  } catch (const std::exception&) {
    number = 0;
  }
  const double value =
      FSlot->IsDataType(sviSlotDataType_Integer) ? double(FSlot->VInteger()) : FSlot->VFloat();
  FWidgets->SpeedButtonNumericEditor->setEnabled(Editable() && number != value);
  // The bar follows the typing only within the limits; for a number outside, it stays where it
  // was.
  if (FSlot->Limited() && number >= FSlot->NumericMin() && number <= FSlot->NumericMax())
    SetTrackBarPosition(number);
}

void TExternalSlotEditorControl::SetTrackBarPosition(double ANumber) {
  // Without the guard the bar would answer through TrackBarMoved and overwrite the typing: with
  // limits 0 and 100, a typed 4.26 moves the bar to 4 and the text would turn into "4".
  const QScopedValueRollback guard(FLoading, true);
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    FWidgets->TrackBarNumericEditor->setValue(int(RoundHalfEvenToInt(ANumber)));
  } else {
    const double span = FSlot->NumericMax() - FSlot->NumericMin();
    FWidgets->TrackBarNumericEditor->setValue(
        int(RoundHalfEvenToInt((ANumber - FSlot->NumericMin()) / span * 100)));
  }
}

// Enter, the button and leaving the edit lead here. Text that cannot be read leaves the slot as it
// was.
void TExternalSlotEditorControl::ApplyNumber() {
  if (!Editable()) return;
  EnsurePages();
  const QString text = FWidgets->EditNumericEditor->text();
  double number = 0;
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    int value = 0;
    if (!TSlot::TryValueToInteger(text, value)) return;
    number = value;
  } else {
    try {
      if (text.trimmed().isEmpty() || !GUIFormatText().IsValidFloat(text)) return;
      number = GUIFormatText().TextToFloat(text);
    } catch (const std::exception&) {
      return; // a text that is no number changes nothing
    }
  }
  // A typed number beyond the limits is refused, not bent to the nearest limit.
  if (FSlot->IsOutOfRangeValue(number)) {
    InformOutOfRange(FSlot);
    // The slot is tested again, since it may have been released while the user was being informed.
    // The edit then goes back to the stored number.
    if (FSlot) FWidgets->EditNumericEditor->setText(FSlot->VNumericText());
    return;
  }
  if (FSlot->IsDataType(sviSlotDataType_Integer))
    FSlot->SetVInteger(int(number));
  else
    FSlot->SetVFloat(number);
}

// Returns true to swallow a key, either because it was handled here or because the character does
// not fit a number. Pasted text does not pass these character tests; ApplyNumber checks it.
bool TExternalSlotEditorControl::NumericKeyFilter(QKeyEvent* AEvent) {
  QLineEdit* edit = FWidgets->EditNumericEditor;
  if (IsEnterKey(AEvent->key())) {
    ApplyNumber();
    return true;
  }
  if (AEvent->key() == Qt::Key_Escape) {
    if (FSlot) edit->setText(FSlot->VNumericText());
    return true;
  }
  if (AEvent->key() == Qt::Key_Backspace) return false;
  const QString typed = AEvent->text();
  // Keys without a printable character, such as arrows and control combinations, go on to the
  // edit.
  if (typed.isEmpty() || typed.at(0) < QLatin1Char(' ') || typed.at(0) == QChar(0x7F)) return false;
  if (!FSlot) return true;
  const QChar c = typed.at(0);
  const QString text = edit->text();
  // Swallows a second separator, and even the first one in an integer slot.
  if (c == GUIFormatText().DecimalSeparator())
    return text.contains(c) || FSlot->IsDataType(sviSlotDataType_Integer);
  // A minus is let through once, at the very start, and only if negative values are possible:
  // limits -5 to 10 allow it, 0 to 10 do not.
  if (c == QLatin1Char('-'))
    return edit->cursorPosition() != 0 || text.contains(c) ||
           (FSlot->Limited() && FSlot->NumericMin() >= 0);
  return !c.isDigit();
}

void TExternalSlotEditorControl::TrackBarMoved(int APosition) {
  // Writes to the edit and not to the slot. The changed text runs NumberEdited, which enables the
  // button, and the value is stored when the user applies it.
  if (FLoading || !FSlot) return;
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    FWidgets->EditNumericEditor->setText(QString::number(APosition));
  } else {
    // With limits 2 and 10, position 25 gives 2 + 8 * 25 / 100 = 4.
    const double span = FSlot->NumericMax() - FSlot->NumericMin();
    FWidgets->EditNumericEditor->setText(
        GUIFormatText().FloatToText(FSlot->NumericMin() + span * APosition / 100.0));
  }
}

void TExternalSlotEditorControl::MoveOrderedListEntry(int AButtonTag) {
  EnsurePages();
  QListWidget* list = FWidgets->ListBoxOrderedListEditor;
  const int index = list->currentRow();
  const int count = list->count();
  if (!Editable() || index < 0) return;
  const int target = AButtonTag == 0   ? 0
                     : AButtonTag == 1 ? index - 1
                     : AButtonTag == 2 ? index + 1
                                       : count - 1;
  // Covers a move past either end as well as a move to the same row, so nothing is written for
  // them.
  if (target == index || target < 0 || target >= count) return;
  {
    // Taking out and inserting the row changes the current row more than once. The handler is kept
    // quiet meanwhile, and the buttons are updated once at the end.
    const QScopedValueRollback guard(FLoading, true);
    QListWidgetItem* item = list->takeItem(index);
    // The target counts in the list without the moved item: in A B C D, moving B to the bottom
    // leaves A C D, and inserting at 3 gives A C D B.
    list->insertItem(target, item);
    list->setCurrentRow(target);
  }
  WriteOrderedList();
  UpdateOrderedListButtons();
}

void TExternalSlotEditorControl::WriteOrderedList() {
  const QListWidget* list = FWidgets->ListBoxOrderedListEditor;
  TSlotValues values(FSlot->ValueList());
  for (int r = 0; r < list->count(); ++r) {
    // Reads the entries stored by FillOrderedList, in row order; one that occurs twice is written
    // once.
    const QString entry = list->item(r)->data(Qt::UserRole).toString();
    if (values.IndexOf(entry) < 0) values.Add(entry);
  }
  FSlot->SetValue(values.Value());
}

// -- events --

namespace {

// Routes the key presses and mouse events of the editor controls to the control object.
class TEditorEventFilter : public QObject {
public:
  // The parent is the control's context object, so the filter goes away together with the
  // connections.
  TEditorEventFilter(QObject* AParent, std::function<bool(QObject*, QEvent*)> AFilter)
      : QObject(AParent), FFilter(std::move(AFilter)) {}

protected:
  // True from the function stops the event; false lets the control handle it as usual.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override { return FFilter(AWatched, AEvent); }

private:
  std::function<bool(QObject*, QEvent*)> FFilter;
};

} // namespace

// Stores what was typed into AEdit, chosen by the control itself. Used for Enter and for leaving
// the edit, so both have the same effect.
void TExternalSlotEditorControl::TakeTyped(QObject* AEdit) {
  TExternalSlotEditorWidgets& c = *FWidgets;
  if (AEdit == c.MemoTextEditor) {
    WriteText(c.MemoTextEditor->toPlainText());
  } else if (AEdit == c.EditFolderEditor) {
    WriteFolder();
  } else if (AEdit == c.EditFileEditorFolder || AEdit == c.EditFileEditorFileName) {
    WriteFile();
  } else if (AEdit == c.EditFileNameEditorFileName) {
    WriteText(c.EditFileNameEditorFileName->text());
  } else if (AEdit == c.EditDateEditorYear) {
    int year = 0;
    // A year that is no number changes nothing; the old text stays in the edit.
    if (!TSlot::TryValueToInteger(c.EditDateEditorYear->text(), year)) return;
    int y = 0;
    int month = 0;
    int day = 0;
    DecodeDate(SlotDate(), y, month, day);
    // Only the year was typed, so month and day come from the slot unless the option asks for 1
    // January or 31 December.
    if (PeriodOption() == 1) {
      month = 1;
      day = 1;
    } else if (PeriodOption() == 2) {
      month = 12;
      day = 31;
    }
    WriteDate(ComposeDate(year, month, day));
  } else if (AEdit == c.EditNumericEditor || AEdit == c.TrackBarNumericEditor) {
    ApplyNumber();
  }
}

bool TExternalSlotEditorControl::TypedInto(QObject* AEdit) const {
  // The memo is compared with the slot. A line edit has its own modified flag, which setText
  // clears, so text put there by the program does not count as typed.
  if (AEdit == FWidgets->MemoTextEditor)
    return FSlot && FWidgets->MemoTextEditor->toPlainText() != FSlot->Value();
  const auto* edit = qobject_cast<QLineEdit*>(AEdit);
  return edit && edit->isModified();
}

// The connections use FContext as their context, so resetting it in the destructor cuts them all.
// Handlers of signals that program changes also emit test FLoading first.
void TExternalSlotEditorControl::BindEvents() {
  TExternalSlotEditorWidgets& w = *FWidgets;
  QObject* context = FContext.get();

  // Text.
  QObject::connect(w.MemoTextEditor, &QPlainTextEdit::textChanged, context, [this] {
    if (FLoading || !FSlot) return;
    FWidgets->SpeedButtonTextEditor->setEnabled(
        Editable() && FWidgets->MemoTextEditor->toPlainText() != FSlot->Value());
  });
  QObject::connect(w.SpeedButtonTextEditor, &QToolButton::clicked, context,
                   [this] { WriteText(FWidgets->MemoTextEditor->toPlainText()); });

  // Folder, file and file name: see AttachFileModels.
  // The view menu of the file list: details, list, small icons, large icons.
  const QList<QAction*> viewItems = w.PopupMenuShellListView->actions();
  for (int i = 0; i < viewItems.size(); ++i)
    QObject::connect(viewItems.at(i), &QAction::triggered, context, [this, i] {
      // The menu may be used before a file slot was edited, when FileModel is still null.
      AttachFileModels();
      QTreeView* view = FWidgets->ShellListViewFileEditor;
      // The actions are known by position: 0 shows header and columns, the others just names, and
      // 3 has the large icons.
      view->setHeaderHidden(i != 0);
      for (int c = 1; c < FWidgets->FileModel->columnCount(); ++c)
        view->setColumnHidden(c, i != 0);
      view->setIconSize(i == 3 ? QSize(32, 32) : QSize(16, 16));
    });

  // Boolean.
  QObject::connect(w.RadioButtonBooleanEditorYes, &QRadioButton::clicked, context, [this] {
    // clicked comes only from the user, so FLoading need not be tested; Editable also covers a
    // missing slot.
    if (Editable()) FSlot->SetVBoolean(true);
  });
  QObject::connect(w.RadioButtonBooleanEditorNo, &QRadioButton::clicked, context, [this] {
    if (Editable()) FSlot->SetVBoolean(false);
  });

  // Date: the calendar's clicks, see DateEditorMonthCalendar.
  const std::pair<QToolButton*, std::pair<int, int>> steppers[] = {
      {w.ButtonDateEditorYearDown, {0, -1}},     {w.ButtonDateEditorYearUp, {0, 1}},
      {w.ButtonDateEditorHalfYearDown, {1, -1}}, {w.ButtonDateEditorHalfYearUp, {1, 1}},
      {w.ButtonDateEditorQuarterDown, {2, -1}},  {w.ButtonDateEditorQuarterUp, {2, 1}},
      {w.ButtonDateEditorMonthDown, {3, -1}},    {w.ButtonDateEditorMonthUp, {3, 1}}};
  for (const auto& stepper : steppers) {
    // Copied into locals for the lambda, because the table of steppers is gone once this method
    // returns.
    const int part = stepper.second.first;
    const int tag = stepper.second.second;
    stepper.first->setProperty("tag", tag);
    QObject::connect(stepper.first, &QToolButton::clicked, context,
                     [this, part, tag] { StepDate(part, tag); });
  }

  // Numbers.
  QObject::connect(w.EditNumericEditor, &QLineEdit::textChanged, context,
                   [this] { NumberEdited(); });
  QObject::connect(w.SpeedButtonNumericEditor, &QToolButton::clicked, context,
                   [this] { ApplyNumber(); });
  QObject::connect(w.TrackBarNumericEditor, &QSlider::valueChanged, context,
                   [this](int APosition) { TrackBarMoved(APosition); });
  for (QToolButton* button : w.ButtonNumericEditorStep)
    QObject::connect(button, &QToolButton::clicked, context, [this, button] {
      QSlider* bar = FWidgets->TrackBarNumericEditor;
      // The tag is read at the click, since FillNumeric sets it anew for each slot. The bar keeps
      // the sum within its range, and its valueChanged updates the edit.
      bar->setValue(bar->value() + button->property("tag").toInt());
    });

  // Plain select list and ordered list.
  QObject::connect(
      w.ListBoxSmplSelectListEditor, &QListWidget::currentRowChanged, context, [this](int ARow) {
        // The row is -1 while the list is empty or has no current row, and item() would then be
        // null.
        if (!FLoading && Editable() && ARow >= 0)
          FSlot->SetValueIndex(
              FWidgets->ListBoxSmplSelectListEditor->item(ARow)->data(Qt::UserRole).toInt());
      });
  QObject::connect(w.ListBoxOrderedListEditor, &QListWidget::currentRowChanged, context, [this] {
    if (!FLoading) UpdateOrderedListButtons();
  });
  for (int tag = 0; tag < 4; ++tag)
    QObject::connect(w.ButtonOrderedListEditor[tag], &QToolButton::clicked, context,
                     [this, tag] { MoveOrderedListEntry(tag); });

  // Keys of the edits and labels.
  auto* filter = new TEditorEventFilter(context, [this](QObject* AWatched, QEvent* AEvent) -> bool {
    TExternalSlotEditorWidgets& c = *FWidgets;
    const QEvent::Type type = AEvent->type();
    if (type == QEvent::FocusOut) {
      // Tab, a click elsewhere; a popup or another window leaves the edit as it is.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
      if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
      // The bar is left out: its number is stored by Enter or the button, not by leaving it. Edits
      // that were not typed into are not written again.
      if (AWatched != c.TrackBarNumericEditor && FSlot && TypedInto(AWatched)) {
        // Cleared before the text is taken, because TakeTyped may open a message that moves the
        // focus; the same text could otherwise be taken again.
        if (auto* edit = qobject_cast<QLineEdit*>(AWatched)) edit->setModified(false);
        TakeTyped(AWatched);
      }
      // The control still needs the event for its own handling, such as hiding the cursor.
      return false;
    }
    if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(AEvent);
      const bool enter = IsEnterKey(key->key());
      if (AWatched == c.MemoTextEditor) {
        // Enter stores the text, so it does not add a line to the memo.
        if (enter) {
          TakeTyped(AWatched);
          return true;
        }
        if (key->key() == Qt::Key_Escape && FSlot) {
          // Escape goes back to the stored value, which also disables the button through
          // textChanged.
          c.MemoTextEditor->setPlainText(FSlot->Value());
          return true;
        }
      } else if ((AWatched == c.EditFolderEditor || AWatched == c.EditFileEditorFolder ||
                  AWatched == c.EditFileEditorFileName ||
                  AWatched == c.EditFileNameEditorFileName) &&
                 enter) {
        if (auto* edit = qobject_cast<QLineEdit*>(AWatched)) edit->setModified(false);
        TakeTyped(AWatched);
        return true;
      } else if (AWatched == c.EditDateEditorYear) {
        if (enter) {
          c.EditDateEditorYear->setModified(false);
          TakeTyped(AWatched);
          return true;
        }
        const QString typed = key->text();
        // Only digits may be typed for the year. Backspace and keys without a printable character
        // pass.
        if (key->key() != Qt::Key_Backspace && !typed.isEmpty() &&
            typed.at(0) >= QLatin1Char(' ') && typed.at(0) != QChar(0x7F) && !typed.at(0).isDigit())
          return true;
      } else if (AWatched == c.EditNumericEditor) {
        return NumericKeyFilter(key);
      } else if (AWatched == c.TrackBarNumericEditor) {
        if (enter) {
          TakeTyped(AWatched);
          return true;
        }
        if (key->key() == Qt::Key_Escape && FSlot) {
          // Resetting the text also moves the bar back, through NumberEdited.
          c.EditNumericEditor->setText(FSlot->VNumericText());
          return true;
        }
      }
      return false;
    }
    // From here on, only mouse events of the two limit labels matter, and only while the slot can
    // be changed.
    const bool label = AWatched == c.LabelNumericEditorMin || AWatched == c.LabelNumericEditorMax;
    if (!label || !Editable()) return false;
    auto* owner = static_cast<QLabel*>(AWatched);
    if (type == QEvent::Enter || type == QEvent::Leave) {
      QFont font = owner->font();
      font.setUnderline(type == QEvent::Enter);
      owner->setFont(font);
    } else if (type == QEvent::MouseButtonRelease) {
      QSlider* bar = c.TrackBarNumericEditor;
      // A click on a limit moves the bar to that end, which puts the number into the edit; it is
      // not stored yet.
      bar->setValue(AWatched == c.LabelNumericEditorMin ? bar->minimum() : bar->maximum());
      return true;
    }
    return false;
  });
  // A control that TakeTyped or the filter should handle must be in this list, or its keys and
  // focus changes do not get there.
  for (QObject* control : std::initializer_list<QObject*>{
           w.MemoTextEditor, w.EditFolderEditor, w.EditFileEditorFolder, w.EditFileEditorFileName,
           w.EditFileNameEditorFileName, w.EditDateEditorYear, w.EditNumericEditor,
           w.TrackBarNumericEditor, w.LabelNumericEditorMin, w.LabelNumericEditorMax})
    control->installEventFilter(filter);
}
