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
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUIImages.h"

namespace {

QFrame* MakePanel(QWidget* AParent, const char* AName) {
  auto* panel = new QFrame(AParent);
  panel->setObjectName(QLatin1String(AName));
  return panel;
}

template <class TLayout> TLayout* TightLayout(QWidget* AWidget, int AMargin = 0, int ASpacing = 0) {
  auto* layout = new TLayout(AWidget);
  layout->setContentsMargins(AMargin, AMargin, AMargin, AMargin);
  layout->setSpacing(ASpacing);
  return layout;
}

QToolButton* MakeButton(QWidget* AParent, const char* AName, const QString& ACaption) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(QLatin1String(AName));
  button->setText(ACaption);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

QLabel* MakeLabel(QWidget* AParent, const char* AName, const QString& AText) {
  auto* label = new QLabel(AText, AParent);
  label->setObjectName(QLatin1String(AName));
  return label;
}

QLineEdit* MakeEdit(QWidget* AParent, const char* AName) {
  auto* edit = new QLineEdit(AParent);
  edit->setObjectName(QLatin1String(AName));
  return edit;
}

QAction* AddItem(QMenu* AMenu, const char* AName, const QString& ACaption,
                 const QString& AHint = QString()) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QLatin1String(AName));
  if (!AHint.isEmpty()) item->setStatusTip(AHint);
  return item;
}

bool IsEnterKey(int AKey) {
  return AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
}

// A folder text without its trailing separator; the root keeps it.
QString WithoutTrailingSlash(const QString& APath) {
  QString path = NormalizeSeparators(APath);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  return path;
}

bool FolderExists(const QString& AFolder) {
  return !AFolder.isEmpty() && QFileInfo(AFolder).isDir();
}

QDate ToQDate(TDateTime ADate) {
  return DateTimeToQDateTime(ADate).date();
}

TDateTime FromQDate(const QDate& ADate) {
  return QDateTimeToDateTime(QDateTime(ADate, QTime(0, 0)));
}

bool IsListSlot(const TSlot* ASlot) {
  return ASlot && (ASlot->IsDataType(sviSlotDataType_SelectList) ||
                   ASlot->IsDataType(sviSlotDataType_ListCount));
}

// Every shown entry of a list as its texts; used to leave an unchanged list alone while one of its
// own signals is running.
QStringList ItemTexts(const QListWidget* AList) {
  QStringList texts;
  for (int i = 0; i < AList->count(); ++i)
    texts << AList->item(i)->text();
  return texts;
}

// Sets a list's entries (text and value index) unless it already shows exactly them.
void FillListWidget(QListWidget* AList, const QList<QPair<QString, int>>& AEntries) {
  QStringList texts;
  for (const auto& entry : AEntries)
    texts << entry.first;
  bool same = texts == ItemTexts(AList);
  for (int i = 0; same && i < AEntries.size(); ++i)
    same = AList->item(i)->data(Qt::UserRole).toInt() == AEntries.at(i).second;
  if (same) return;
  AList->clear();
  for (const auto& entry : AEntries) {
    auto* item = new QListWidgetItem(entry.first, AList);
    item->setData(Qt::UserRole, entry.second);
  }
}

const TDragObjectMimeData* DragData(const QMimeData* AData) {
  return TDragObjectMimeData::From(AData);
}

} // namespace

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
  if (!AActive) SetUnderline(false);
}

void TLinkLabel::SetUnderline(bool AUnderline) {
  QFont own = font();
  own.setUnderline(AUnderline);
  setFont(own);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* AEvent) {
  QLabel::mouseReleaseEvent(AEvent);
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
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

void TSlotDropList::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (DragData(AEvent->mimeData()))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TSlotDropList::dragMoveEvent(QDragMoveEvent* AEvent) {
  const TDragObjectMimeData* data = DragData(AEvent->mimeData());
  const bool accept = data && OnDragOver && OnDragOver(data);
  AEvent->setAccepted(accept);
  if (accept) AEvent->acceptProposedAction();
}

void TSlotDropList::dropEvent(QDropEvent* AEvent) {
  const TDragObjectMimeData* data = DragData(AEvent->mimeData());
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
  FControl->OnIsValidSlotObject = [this](TSlot* ASlot, TObject* AObject) {
    return !OnIsValidSlotObject || OnIsValidSlotObject(ASlot, AObject);
  };
  FControl->OnGetDefaultTreeView = [this](TSlot* ASlot) {
    return !OnGetDefaultTreeView || OnGetDefaultTreeView(ASlot);
  };
  hide();
}

TSlotSelectListBox::~TSlotSelectListBox() {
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
  FControl->OnIsValidSlotObject = [this](TSlot* ASlot, TObject* AObject) {
    return !OnIsValidSlotObject || OnIsValidSlotObject(ASlot, AObject);
  };
  hide();
}

TSlotCheckListBoxes::~TSlotCheckListBoxes() {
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
    : FPageControl(AWidgets->PageControlExternalSlotEditors), FOwner(AOwner),
      FOnOffButton(AOnOffButton), FWidgets(AWidgets), FContext(std::make_unique<QObject>()) {
  if (FOnOffButton) {
    FOnOffButton->setCheckable(true);
    FOnOffButton->setAutoRaise(true);
    FOnOffButton->setChecked(false);
    QObject::connect(FOnOffButton, &QToolButton::clicked, FContext.get(),
                     [this](bool AChecked) { SetOptionalShow(AChecked); });
  }
  // Kept in the panel until their pages are made (see PagesMade).
  FSelectListEditor = new TSlotSelectListBox(FWidgets->PanelExternalSlotEditors);
  FSelectListEditor->hide();
  FCheckListEditor = new TSlotCheckListBoxes(FWidgets->PanelExternalSlotEditors);
  FCheckListEditor->hide();
  if (FWidgets->TabEditorNone) PagesMade();
}

void TExternalSlotEditorControl::PagesMade() {
  FWidgets->PanelEditorSelectList->layout()->addWidget(FSelectListEditor);
  FSelectListEditor->show();
  FWidgets->PanelEditorCheckList->layout()->addWidget(FCheckListEditor);
  FCheckListEditor->show();
  BindEvents();
}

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
    return ASlot->HasObjectValueList() ? w.TabEditorSelectList : w.TabEditorSmplSelectList;
  case sviSlotDataType_CheckList:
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
  const bool same = ASlot == FSlot || (!FSlot && ASlot && ASlot->Index() == FReleasedIndex);
  FReleasedIndex = -1;
  FSlot = ASlot;
  if (!same) FOptionalShow = DefaultShow();
  UpdateEditor();
}

void TExternalSlotEditorControl::ReleaseSlot() {
  FReleasedIndex = FSlot ? FSlot->Index() : -1;
  FSlot = nullptr;
  FSelectListEditor->SetSlot(nullptr);
  FCheckListEditor->SetSlot(nullptr);
}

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
  return AllowShow() && (MustShow() || FOptionalShow);
}

void TExternalSlotEditorControl::SetOptionalShow(bool AValue) {
  FOptionalShow = AValue;
  UpdateEditor();
}

void TExternalSlotEditorControl::UpdateEditor() {
  const bool shown = IsShown();
  if (shown) {
    EnsurePages();
    FillEditor();
    FPageControl->setCurrentWidget(EditorPage(FSlot));
    FWidgets->PanelExternalSlotEditors->show();
    if (FOwner) FOwner->SetPagesHeaderPercent(100);
  } else {
    FWidgets->PanelExternalSlotEditors->hide();
    if (FOwner) FOwner->ResetPagesHeaderHeight();
  }
  if (FOnOffButton) {
    FOnOffButton->setChecked(shown);
    FOnOffButton->setEnabled(!MustShow());
    FOnOffButton->setVisible(AllowShow());
  }
}

void TExternalSlotEditorControl::UpdateSlot(TSlot* ASlot) {
  if (ASlot && ASlot == FSlot) UpdateEditor();
}

void TExternalSlotEditorControl::RefreshEditor(TSlot* ASlot) {
  if (!ASlot) return;
  if (IsListSlot(ASlot) && ASlot->HasObjectValueList() && FSelectListEditor->Slot() == ASlot) {
    if (ASlot == FSlot)
      FSelectListEditor->Refresh();
    else
      FSelectListEditor->SetSlot(nullptr);
  }
  if (ASlot->IsDataType(sviSlotDataType_CheckList) && ASlot->HasObjectValueList() &&
      FCheckListEditor->Slot() == ASlot) {
    if (ASlot == FSlot)
      FCheckListEditor->Refresh();
    else
      FCheckListEditor->SetSlot(nullptr);
  }
}

void TExternalSlotEditorControl::UpdateRecordCaptions(const IRecordStore* ATableAgent) {
  const TRecordList* records = FSlot ? FSlot->RecordValueList() : nullptr;
  if (!records || !ATableAgent || records->Proxy() != ATableAgent || !FWidgets->TabEditorNone)
    return;
  const QWidget* page = FPageControl->currentWidget();
  if (page == FWidgets->TabEditorSelectList)
    FSelectListEditor->Refresh();
  else if (page == FWidgets->TabEditorCheckList)
    FCheckListEditor->Refresh();
}

bool TExternalSlotEditorControl::Editable() const {
  return FSlot && FSlot->Editable();
}

// -- filling --

void TExternalSlotEditorControl::FillEditor() {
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
    FSelectListEditor->SetSlot(FSlot);
  else if (page == w.TabEditorSmplSelectList)
    FillSmplSelectList();
  else if (page == w.TabEditorCheckList)
    FCheckListEditor->SetSlot(FSlot);
  else if (page == w.TabEditorOrderedList)
    FillOrderedList();
  else if (page == w.TabEditorText)
    FillText();
}

void TExternalSlotEditorControl::FillText() {
  FWidgets->MemoTextEditor->setPlainText(FSlot->Value());
  FWidgets->MemoTextEditor->setEnabled(Editable());
  FWidgets->SpeedButtonTextEditor->setEnabled(false);
}

QCalendarWidget* TExternalSlotEditorControl::DateEditorMonthCalendar() {
  if (FDateEditorMonthCalendar) return FDateEditorMonthCalendar;
  // Made with the first date edited: a calendar is costly, and most windows never show one.
  auto* calendar = new QCalendarWidget(FWidgets->PanelDateEditorCalendar);
  calendar->setObjectName(QStringLiteral("DateEditorMonthCalendar"));
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  FWidgets->PanelDateEditorCalendar->layout()->addWidget(calendar);
  QObject::connect(calendar, &QCalendarWidget::clicked, FContext.get(), [this](const QDate& ADate) {
    if (!FLoading) WriteDate(FromQDate(ADate));
  });
  FDateEditorMonthCalendar = calendar;
  return calendar;
}

void TExternalSlotEditorControl::AttachFileModels() {
  TExternalSlotEditorWidgets& w = *FWidgets;
  if (w.FolderModel) return;
  // The models of the folder and file views come with the first folder or file edited: each one
  // sets up a watch on the file system.
  auto fileSystemModel = [this](QDir::Filters AFilters) {
    auto* model = new QFileSystemModel(FOwner.data());
    model->setFilter(AFilters);
    model->setReadOnly(true);
    return model;
  };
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
    for (int c = 1; c < model->columnCount(); ++c)
      view->setColumnHidden(c, true);
  }
  QObject* context = FContext.get();
  auto folderOfTree = [this](const QModelIndex& AIndex) {
    return FWidgets->FolderModel->filePath(AIndex);
  };
  QObject::connect(w.ShellTreeViewFolderEditor->selectionModel(),
                   &QItemSelectionModel::currentChanged, context,
                   [this, folderOfTree](const QModelIndex& AIndex) {
                     if (FLoading || !Editable() || !AIndex.isValid()) return;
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
        WriteText(FWidgets->EditFileNameEditorFileName->text());
      });
}

void TExternalSlotEditorControl::WatchFolders() {
  // The folder trees read the file system only once a folder or file slot is edited.
  AttachFileModels();
  if (FFoldersWatched) return;
  FFoldersWatched = true;
  FWidgets->FolderModel->setRootPath(QString());
}

void TExternalSlotEditorControl::FillFolder() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  WatchFolders();
  const QString folder = WithoutTrailingSlash(FSlot->Value());
  w.EditFolderEditor->setText(folder);
  w.EditFolderEditor->setEnabled(Editable());
  if (FolderExists(folder)) {
    const QModelIndex index = w.FolderModel->index(folder);
    w.ShellTreeViewFolderEditor->setCurrentIndex(index);
    w.ShellTreeViewFolderEditor->scrollTo(index);
  }
}

void TExternalSlotEditorControl::SelectFileEntry(QTreeView* AView, QFileSystemModel* AModel,
                                                 const QString& AFolder, const QString& AName) {
  AView->setRootIndex(AModel->setRootPath(AFolder));
  AView->clearSelection();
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
  const QString folder = FOnSlotToFolder ? FOnSlotToFolder(FSlot) : QString();
  w.EditFileNameEditorFolder->setText(folder);
  const bool exists = FolderExists(folder);
  w.ShellListViewFileNameEditor->setVisible(exists);
  w.LabelFileNameEditorNoFiles->setVisible(!exists);
  w.EditFileNameEditorFileName->setText(FSlot->Value());
  AttachFileModels();
  if (exists)
    SelectFileEntry(w.ShellListViewFileNameEditor, w.FileNameModel, folder, FSlot->Value());
  w.LabelFileNameEditorFileName->setEnabled(Editable());
  w.EditFileNameEditorFileName->setEnabled(Editable());
}

TDateTime TExternalSlotEditorControl::SlotDate() const {
  if (!FSlot) return 0;
  return FSlot->IsDataType(sviSlotDataType_DateTime) ? DateOf(FSlot->VDateTime()) : FSlot->VDate();
}

void TExternalSlotEditorControl::FillDate() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  const TDateTime date = SlotDate();
  w.EditDateEditorYear->setText(QString::number(YearOf(date)));
  w.LabelDateEditorHalfYear->setText(
      QStringLiteral("Halfyear: ") +
      QString::number(DateToIntraYearIndex(FrequencyHalfYear, date)));
  w.LabelDateEditorQuarter->setText(QStringLiteral("Quarter: ") +
                                    QString::number(DateToIntraYearIndex(FrequencyQuarter, date)));
  w.LabelDateEditorMonth->setText(QStringLiteral("Month: ") +
                                  QString::number(DateToIntraYearIndex(FrequencyMonth, date)));
  QCalendarWidget* calendar = DateEditorMonthCalendar();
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
  if (!limited) return;
  QSlider* bar = w.TrackBarNumericEditor;
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    bar->setRange(FSlot->IntegerMin(), FSlot->IntegerMax());
    bar->setValue(FSlot->VInteger());
    w.LabelNumericEditorMin->setText(QString::number(FSlot->IntegerMin()));
    w.LabelNumericEditorMax->setText(QString::number(FSlot->IntegerMax()));
  } else {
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
  const int steps[4] = {-bar->singleStep(), -bar->pageStep(), bar->singleStep(), bar->pageStep()};
  for (int i = 0; i < 4; ++i) {
    w.ButtonNumericEditorStep[i]->setProperty("tag", steps[i]);
    w.ButtonNumericEditorStep[i]->setEnabled(editable);
  }
}

void TExternalSlotEditorControl::FillBoolean() {
  const TExternalSlotEditorWidgets& w = *FWidgets;
  w.RadioButtonBooleanEditorYes->setText(FSlot->BooleanToValueText(true));
  w.RadioButtonBooleanEditorNo->setText(FSlot->BooleanToValueText(false));
  w.RadioButtonBooleanEditorYes->setChecked(FSlot->VBoolean());
  w.RadioButtonBooleanEditorNo->setChecked(!FSlot->VBoolean());
  w.RadioButtonBooleanEditorYes->setEnabled(Editable());
  w.RadioButtonBooleanEditorNo->setEnabled(Editable());
}

void TExternalSlotEditorControl::FillSmplSelectList() {
  QListWidget* list = FWidgets->ListBoxSmplSelectListEditor;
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
    if (agent && !agent->IsValidSlotObject(FSlot, object)) continue;
    texts << values->GetValueStringByIndex(i);
    entries << values->GetEntry(i);
  }
  bool same = texts == ItemTexts(list);
  for (int r = 0; same && r < entries.size(); ++r)
    same = list->item(r)->data(Qt::UserRole).toString() == entries.at(r);
  if (!same) {
    list->clear();
    for (int r = 0; r < texts.size(); ++r) {
      auto* item = new QListWidgetItem(texts.at(r), list);
      item->setData(Qt::UserRole, entries.at(r));
    }
  }
  if (list->count() > 0) list->setCurrentRow(former >= 0 && former < list->count() ? former : 0);
  UpdateOrderedListButtons();
}

void TExternalSlotEditorControl::UpdateOrderedListButtons() {
  const QListWidget* list = FWidgets->ListBoxOrderedListEditor;
  const int index = list->currentRow();
  const int count = list->count();
  const bool editable = Editable() && index >= 0;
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
  FSlot->SetValue(AddTrailingBackslash(folder) + FWidgets->EditFileEditorFileName->text());
}

int TExternalSlotEditorControl::PeriodOption() const {
  if (FWidgets->RadioButtonDateEditorBegin->isChecked()) return 1;
  if (FWidgets->RadioButtonDateEditorEnd->isChecked()) return 2;
  return 0;
}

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
  if (FSlot->IsDataType(sviSlotDataType_DateTime))
    FSlot->SetVDateTime(date + TimeOf(FSlot->VDateTime()));
  else
    FSlot->SetVDate(date);
}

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
    first = month;
    last = month;
    break;
  }
  if (option == 1) {
    month = first;
    day = 1;
  } else if (option == 2) {
    month = last;
    day = 31;
  }
  WriteDate(ComposeDate(year, month, day));
}

void TExternalSlotEditorControl::NumberEdited() {
  if (FLoading || !FSlot) return;
  const QString text = FWidgets->EditNumericEditor->text();
  double number = 0;
  try {
    if (GUIFormatText().IsValidFloat(text)) number = GUIFormatText().TextToFloat(text);
  } catch (const std::exception&) {
    number = 0;
  }
  const double value =
      FSlot->IsDataType(sviSlotDataType_Integer) ? double(FSlot->VInteger()) : FSlot->VFloat();
  FWidgets->SpeedButtonNumericEditor->setEnabled(Editable() && number != value);
  if (FSlot->Limited() && number >= FSlot->NumericMin() && number <= FSlot->NumericMax())
    SetTrackBarPosition(number);
}

void TExternalSlotEditorControl::SetTrackBarPosition(double ANumber) {
  const QScopedValueRollback guard(FLoading, true);
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    FWidgets->TrackBarNumericEditor->setValue(int(RoundHalfEvenToInt(ANumber)));
  } else {
    const double span = FSlot->NumericMax() - FSlot->NumericMin();
    FWidgets->TrackBarNumericEditor->setValue(
        int(RoundHalfEvenToInt((ANumber - FSlot->NumericMin()) / span * 100)));
  }
}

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
    if (FSlot) FWidgets->EditNumericEditor->setText(FSlot->VNumericText());
    return;
  }
  if (FSlot->IsDataType(sviSlotDataType_Integer))
    FSlot->SetVInteger(int(number));
  else
    FSlot->SetVFloat(number);
}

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
  if (typed.isEmpty() || typed.at(0) < QLatin1Char(' ') || typed.at(0) == QChar(0x7F)) return false;
  if (!FSlot) return true;
  const QChar c = typed.at(0);
  const QString text = edit->text();
  if (c == GUIFormatText().DecimalSeparator())
    return text.contains(c) || FSlot->IsDataType(sviSlotDataType_Integer);
  if (c == QLatin1Char('-'))
    return edit->cursorPosition() != 0 || text.contains(c) ||
           (FSlot->Limited() && FSlot->NumericMin() >= 0);
  return !c.isDigit();
}

void TExternalSlotEditorControl::TrackBarMoved(int APosition) {
  if (FLoading || !FSlot) return;
  if (FSlot->IsDataType(sviSlotDataType_Integer)) {
    FWidgets->EditNumericEditor->setText(QString::number(APosition));
  } else {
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
  if (target == index || target < 0 || target >= count) return;
  {
    const QScopedValueRollback guard(FLoading, true);
    QListWidgetItem* item = list->takeItem(index);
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
  TEditorEventFilter(QObject* AParent, std::function<bool(QObject*, QEvent*)> AFilter)
      : QObject(AParent), FFilter(std::move(AFilter)) {}

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override { return FFilter(AWatched, AEvent); }

private:
  std::function<bool(QObject*, QEvent*)> FFilter;
};

} // namespace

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
      AttachFileModels();
      QTreeView* view = FWidgets->ShellListViewFileEditor;
      view->setHeaderHidden(i != 0);
      for (int c = 1; c < FWidgets->FileModel->columnCount(); ++c)
        view->setColumnHidden(c, i != 0);
      view->setIconSize(i == 3 ? QSize(32, 32) : QSize(16, 16));
    });

  // Boolean.
  QObject::connect(w.RadioButtonBooleanEditorYes, &QRadioButton::clicked, context, [this] {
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
      bar->setValue(bar->value() + button->property("tag").toInt());
    });

  // Plain select list and ordered list.
  QObject::connect(
      w.ListBoxSmplSelectListEditor, &QListWidget::currentRowChanged, context, [this](int ARow) {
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
    if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(AEvent);
      const bool enter = IsEnterKey(key->key());
      if (AWatched == c.MemoTextEditor) {
        if (enter) {
          WriteText(c.MemoTextEditor->toPlainText());
          return true;
        }
        if (key->key() == Qt::Key_Escape && FSlot) {
          c.MemoTextEditor->setPlainText(FSlot->Value());
          return true;
        }
      } else if (AWatched == c.EditFolderEditor && enter) {
        WriteFolder();
        return true;
      } else if ((AWatched == c.EditFileEditorFolder || AWatched == c.EditFileEditorFileName) &&
                 enter) {
        WriteFile();
        return true;
      } else if (AWatched == c.EditFileNameEditorFileName && enter) {
        WriteText(c.EditFileNameEditorFileName->text());
        return true;
      } else if (AWatched == c.EditDateEditorYear) {
        if (enter) {
          int year = 0;
          if (!TSlot::TryValueToInteger(c.EditDateEditorYear->text(), year)) return true;
          int y = 0;
          int month = 0;
          int day = 0;
          DecodeDate(SlotDate(), y, month, day);
          if (PeriodOption() == 1) {
            month = 1;
            day = 1;
          } else if (PeriodOption() == 2) {
            month = 12;
            day = 31;
          }
          WriteDate(ComposeDate(year, month, day));
          return true;
        }
        const QString typed = key->text();
        if (key->key() != Qt::Key_Backspace && !typed.isEmpty() &&
            typed.at(0) >= QLatin1Char(' ') && typed.at(0) != QChar(0x7F) && !typed.at(0).isDigit())
          return true;
      } else if (AWatched == c.EditNumericEditor) {
        return NumericKeyFilter(key);
      } else if (AWatched == c.TrackBarNumericEditor) {
        if (enter) {
          ApplyNumber();
          return true;
        }
        if (key->key() == Qt::Key_Escape && FSlot) {
          c.EditNumericEditor->setText(FSlot->VNumericText());
          return true;
        }
      }
      return false;
    }
    const bool label = AWatched == c.LabelNumericEditorMin || AWatched == c.LabelNumericEditorMax;
    if (!label || !Editable()) return false;
    auto* owner = static_cast<QLabel*>(AWatched);
    if (type == QEvent::Enter || type == QEvent::Leave) {
      QFont font = owner->font();
      font.setUnderline(type == QEvent::Enter);
      owner->setFont(font);
    } else if (type == QEvent::MouseButtonRelease) {
      QSlider* bar = c.TrackBarNumericEditor;
      bar->setValue(AWatched == c.LabelNumericEditorMin ? bar->minimum() : bar->maximum());
      return true;
    }
    return false;
  });
  for (QObject* control : std::initializer_list<QObject*>{
           w.MemoTextEditor, w.EditFolderEditor, w.EditFileEditorFolder, w.EditFileEditorFileName,
           w.EditFileNameEditorFileName, w.EditDateEditorYear, w.EditNumericEditor,
           w.TrackBarNumericEditor, w.LabelNumericEditorMin, w.LabelNumericEditorMax})
    control->installEventFilter(filter);
}

// ---- TGUIFormAgent ----

namespace {

const QString KExchangeSections[] = {QStringLiteral("Header Exchange Version"),
                                     QStringLiteral("Header Reading Permission"),
                                     QStringLiteral("Header Writing Permission"),
                                     QStringLiteral("Header Library Writing Permission")};

bool IsExchangeSection(const QString& ASection) {
  for (const QString& section : KExchangeSections)
    if (section == ASection) return true;
  return false;
}

// Heights and the slot column's width as laid out for the standard font.
constexpr int KSlotListHeaderHeight = 26;
constexpr int KDesignShowEditorHeight = 33;
constexpr int KSlotColumnWidth = 16 + 6 + 18 + 180;

// The agent behind a record store, when the store is one.
TAgent* StoreAgent(const IRecordStore* AStore) {
  return AStore ? dynamic_cast<TAgent*>(const_cast<IRecordStore*>(AStore)) : nullptr;
}

} // namespace

TGUIFormAgent::TGUIFormAgent(TAgent* AAgent) : TGUIFormPages(AAgent), FAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormAgent"));
  SetIdentity(QStringLiteral("GUI: ") + (AAgent ? AAgent->Identity() : QString()));
  FSlots = std::make_unique<TSlotList>(this);
  FSlots->SetOnSlotExpansionChanged([this](TSlot* ASlot) { SlotExpansionChanged(ASlot); });
  FSlots->SetOnSlotGetExpanded(
      [this](TSlot* ASlot, bool AExpanded) { return SlotGetExpanded(ASlot, AExpanded); });
  FSlots->SetOnSlotLimitsChanged([this](TSlot* ASlot) { SlotLimitsChanged(ASlot); });
  FSlots->SetOnSlotValueChangedLogic([this](TSlot* ASlot) { DoSlotValueChangedLogic(ASlot); });
  FSlots->SetOnSlotValueChangedSync([this](TSlot* ASlot) { SlotValueChangedSync(ASlot); });
  BuildAgentLayout();
  BuildExternalEditorPanel();
  BuildToolbars();
  BuildMenus();
  ToolButtonInfo()->setText(QStringLiteral("Display"));
  PanelStatus()->hide();
  resize(920, 620);
}

TGUIFormAgent::~TGUIFormAgent() {
  // The controls outlive this part of the window; none may call back into it.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
  ReleaseSeriesViews();
  // The editor's viewport lives on while the editor is destroyed; its events must not reach the
  // filter, which would take the half-destroyed editor for a whole one.
  if (TSlotListEditor* editor = FSlotListEditor) {
    editor->viewport()->removeEventFilter(this);
    FSlotListEditor = nullptr;
    delete editor;
  }
  FExternalSlotEditorControl.reset();
  FSlots.reset();
}

TAgent* TGUIFormAgent::Agent() const {
  return FAgent.data();
}

QObject* TGUIFormAgent::AgentObject() const {
  return FAgent.data();
}

ISlotAgent* TGUIFormAgent::SlotListAgent() const {
  return FAgentReleased ? nullptr : FAgent.data();
}

const IUserAgent* TGUIFormAgent::User() const {
  return Services().UserAgent;
}

// -- layout --

void TGUIFormAgent::BuildAgentLayout() {
  auto* leftLayout = TightLayout<QVBoxLayout>(PanelContentLeft());
  FPanelSlotListEditor = MakePanel(PanelContentLeft(), "PanelSlotListEditor");
  leftLayout->addWidget(FPanelSlotListEditor);
  auto* editorLayout = TightLayout<QVBoxLayout>(FPanelSlotListEditor);
  FPanelSlotListEditorHeader = MakePanel(FPanelSlotListEditor, "PanelSlotListEditorHeader");
  FPanelSlotListEditorHeader->setFixedHeight(FontHeight(KSlotListHeaderHeight));
  FPanelSlotListEditorBorder = MakePanel(FPanelSlotListEditor, "PanelSlotListEditorBorder");
  FPanelSlotListEditorBorder->setFrameShape(QFrame::StyledPanel);
  TightLayout<QVBoxLayout>(FPanelSlotListEditorBorder);
  FLabelNoSlots =
      MakeLabel(FPanelSlotListEditor, "LabelNoSlots", QStringLiteral("No slots to display"));
  FLabelNoSlots->setAlignment(Qt::AlignCenter);
  FLabelNoSlots->hide();
  editorLayout->addWidget(FPanelSlotListEditorHeader);
  editorLayout->addWidget(FPanelSlotListEditorBorder, 1);
  editorLayout->addWidget(FLabelNoSlots, 1);

  auto* headerLayout = TightLayout<QHBoxLayout>(FPanelSlotListEditorHeader);
  FSplitterHeaderColumns = new QSplitter(Qt::Horizontal, FPanelSlotListEditorHeader);
  FSplitterHeaderColumns->setObjectName(QStringLiteral("SplitterSlotListEditorHeader"));
  FSplitterHeaderColumns->setChildrenCollapsible(false);
  FSplitterHeaderColumns->setHandleWidth(3);
  FPanelHeadSlotColumn =
      MakeLabel(FSplitterHeaderColumns, "PanelHeadSlotColumn", QStringLiteral(" Slot "));
  FPanelHeadValueColumn =
      MakeLabel(FSplitterHeaderColumns, "PanelHeadValueColumn", QStringLiteral(" Value "));
  for (QLabel* head : {FPanelHeadSlotColumn, FPanelHeadValueColumn}) {
    head->setFrameShape(QFrame::StyledPanel);
    head->setMinimumWidth(40);
    FSplitterHeaderColumns->addWidget(head);
  }
  FSplitterHeaderColumns->handle(1)->setToolTip(QStringLiteral("Drag to change column widths"));
  // The slot column keeps its width; the value column takes the rest.
  FSplitterHeaderColumns->setStretchFactor(0, 0);
  FSplitterHeaderColumns->setStretchFactor(1, 1);
  FSplitterHeaderColumns->setSizes({KSlotColumnWidth, 200});
  FSpeedButtonShowExternalSlotEditor =
      MakeButton(FPanelSlotListEditorHeader, "SpeedButtonShowExternalSlotEditor",
                 QStringLiteral("Expand Editor"));
  FSpeedButtonShowExternalSlotEditor->setToolTip(
      QStringLiteral("Show additional slot-specific editor (filling the right side of this "
                     "display's working area)"));
  // Shown in place of the caption where a large font leaves the caption no room.
  FSpeedButtonShowExternalSlotEditor->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  headerLayout->addWidget(FSplitterHeaderColumns, 1);
  headerLayout->addWidget(FSpeedButtonShowExternalSlotEditor);
  connect(FSplitterHeaderColumns, &QSplitter::splitterMoved, this, [this] {
    FSlotColumnDragged = true;
    HeaderColumnsMoved();
  });
  FPanelSlotListEditor->installEventFilter(this);
  // The head label gets its width only after the panel's own resize: follow the label too.
  FPanelHeadSlotColumn->installEventFilter(this);
  SplitterContent()->setSizes({400, 520});

  // The pages.
  FPageDesign = new QWidget(PageControlPages());
  FPageDesign->setObjectName(QStringLiteral("PageDesign"));
  auto* designLayout = TightLayout<QVBoxLayout>(FPageDesign);
  FPanelDesignShowEditor = MakePanel(FPageDesign, "PanelDesignShowEditor");
  FPanelDesignShowEditor->setFixedHeight(FontHeight(KDesignShowEditorHeight));
  designLayout->addWidget(FPanelDesignShowEditor);
  designLayout->addStretch(1);
  FPageExchange = new QWidget(PageControlPages());
  FPageExchange->setObjectName(QStringLiteral("PageExchange"));
  FPageAdmin = new QWidget(PageControlPages());
  FPageAdmin->setObjectName(QStringLiteral("PageAdmin"));
  FMemoAdmin = new QPlainTextEdit(FPageAdmin);
  FMemoAdmin->setObjectName(QStringLiteral("MemoAdmin"));
  FMemoAdmin->setLineWrapMode(QPlainTextEdit::NoWrap);
  TightLayout<QVBoxLayout>(FPageAdmin)->addWidget(FMemoAdmin);
  AddPage(FPageDesign, QStringLiteral("Design"));
  AddPage(FPageExchange, QStringLiteral("Exchange"));
  AddPage(FPageAdmin, QStringLiteral("Admin"));
  // While the external editor covers the pages they need no room of their own.
  PageControlPages()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

  // The menu tool bar starts an agent drag.
  if (auto* toolBar = findChild<QFrame*>(QStringLiteral("ToolBarMenu")))
    toolBar->installEventFilter(this);
}

void TGUIFormAgent::BuildExternalEditorPanel() {
  TExternalSlotEditorWidgets& w = FEditors;
  w.PanelExternalSlotEditors = MakePanel(PanelPagesHeader(), "PanelExternalSlotEditors");
  w.PanelExternalSlotEditors->setFrameShape(QFrame::StyledPanel);
  auto* pagesHeaderLayout = static_cast<QVBoxLayout*>(PanelPagesHeader()->layout());
  pagesHeaderLayout->insertWidget(2, w.PanelExternalSlotEditors, 1);
  // The editors take all the room of the pages header, the header's own filler none.
  for (int i = 0; i < pagesHeaderLayout->count(); ++i)
    if (pagesHeaderLayout->itemAt(i)->spacerItem()) pagesHeaderLayout->setStretch(i, 0);
  w.PanelExternalSlotEditors->hide();
  w.PageControlExternalSlotEditors = new QStackedWidget(w.PanelExternalSlotEditors);
  w.PageControlExternalSlotEditors->setObjectName(QStringLiteral("PageControlExternalSlotEditors"));
  TightLayout<QVBoxLayout>(w.PanelExternalSlotEditors, 4)
      ->addWidget(w.PageControlExternalSlotEditors);
  // Only the editor shown claims room: the widest of them would otherwise narrow the slot list
  // on every page, the more so under a large font.
  QStackedWidget* editors = w.PageControlExternalSlotEditors;
  connect(editors, &QStackedWidget::currentChanged, editors, [editors](int ACurrent) {
    for (int i = 0; i < editors->count(); ++i)
      editors->widget(i)->setSizePolicy(i == ACurrent ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                        i == ACurrent ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  });
}

void TGUIFormAgent::EnsureExternalEditorPages() {
  if (FEditors.TabEditorNone) return;
  BuildExternalEditorPages();
  UpdateExternalEditorFonts();
  if (FExternalSlotEditorControl) FExternalSlotEditorControl->PagesMade();
}

void TGUIFormAgent::BuildExternalEditorPages() {
  TExternalSlotEditorWidgets& w = FEditors;
  auto addTab = [&w](const char* AName) {
    auto* page = new QWidget(w.PageControlExternalSlotEditors);
    page->setObjectName(QLatin1String(AName));
    w.PageControlExternalSlotEditors->addWidget(page);
    return page;
  };
  // The views get their models when a folder or file is first edited.
  auto shellView = [](QWidget* AParent, const char* AName, bool AFoldersOnly) {
    auto* view = new QTreeView(AParent);
    view->setObjectName(QLatin1String(AName));
    view->setUniformRowHeights(true);
    view->setHeaderHidden(true);
    if (!AFoldersOnly) {
      view->setRootIsDecorated(false);
      view->setItemsExpandable(false);
    }
    return view;
  };

  // No slot, and the slots without an editor.
  w.TabEditorNone = addTab("TabEditorNone");
  auto* none =
      MakeLabel(w.TabEditorNone, "LabelEditorNone", QStringLiteral("No values to display"));
  none->setAlignment(Qt::AlignCenter);
  TightLayout<QVBoxLayout>(w.TabEditorNone)->addWidget(none);

  // Text.
  w.TabEditorText = addTab("TabEditorText");
  auto* textLayout = TightLayout<QVBoxLayout>(w.TabEditorText, 0, 4);
  w.MemoTextEditor = new QPlainTextEdit(w.TabEditorText);
  w.MemoTextEditor->setObjectName(QStringLiteral("MemoTextEditor"));
  w.SpeedButtonTextEditor =
      MakeButton(w.TabEditorText, "SpeedButtonTextEditor", QStringLiteral("Ok"));
  w.SpeedButtonTextEditor->setMinimumWidth(60);
  textLayout->addWidget(w.MemoTextEditor, 1);
  textLayout->addWidget(w.SpeedButtonTextEditor, 0, Qt::AlignRight);

  // Folder.
  w.TabEditorFolder = addTab("TabEditorFolder");
  auto* folderLayout = TightLayout<QVBoxLayout>(w.TabEditorFolder, 0, 4);
  auto* folderHeader = MakePanel(w.TabEditorFolder, "PanelFolderEditorHeader");
  auto* folderHeaderLayout = TightLayout<QHBoxLayout>(folderHeader, 0, 4);
  folderHeaderLayout->addWidget(
      MakeLabel(folderHeader, "LabelFolderEditor", QStringLiteral("Folder")));
  w.EditFolderEditor = MakeEdit(folderHeader, "EditFolderEditor");
  folderHeaderLayout->addWidget(w.EditFolderEditor, 1);
  w.ShellTreeViewFolderEditor =
      shellView(w.TabEditorFolder, "ShellTreeViewFolderEditor", true);
  folderLayout->addWidget(folderHeader);
  folderLayout->addWidget(w.ShellTreeViewFolderEditor, 1);

  // File.
  w.TabEditorFile = addTab("TabEditorFile");
  auto* fileLayout = TightLayout<QVBoxLayout>(w.TabEditorFile, 0, 4);
  auto* fileHeader = MakePanel(w.TabEditorFile, "PanelFileEditorHeader");
  auto* fileHeaderLayout = new QGridLayout(fileHeader);
  fileHeaderLayout->setContentsMargins(0, 0, 0, 0);
  fileHeaderLayout->addWidget(
      MakeLabel(fileHeader, "LabelFileEditorFolder", QStringLiteral("Folder")), 0, 0);
  w.EditFileEditorFolder = MakeEdit(fileHeader, "EditFileEditorFolder");
  fileHeaderLayout->addWidget(w.EditFileEditorFolder, 0, 1);
  fileHeaderLayout->addWidget(
      MakeLabel(fileHeader, "LabelFileEditorFileName", QStringLiteral("Filename")), 1, 0);
  w.EditFileEditorFileName = MakeEdit(fileHeader, "EditFileEditorFileName");
  fileHeaderLayout->addWidget(w.EditFileEditorFileName, 1, 1);
  auto* fileSplitter = new QSplitter(Qt::Horizontal, w.TabEditorFile);
  w.ShellTreeViewFileEditor =
      shellView(fileSplitter, "ShellTreeViewFileEditor", true);
  w.ShellListViewFileEditor =
      shellView(fileSplitter, "ShellListViewFileEditor", false);
  fileSplitter->addWidget(w.ShellTreeViewFileEditor);
  fileSplitter->addWidget(w.ShellListViewFileEditor);
  fileLayout->addWidget(fileHeader);
  fileLayout->addWidget(fileSplitter, 1);
  w.PopupMenuShellListView = new QMenu(this);
  w.PopupMenuShellListView->setObjectName(QStringLiteral("PopupMenuShellListView"));
  auto* viewGroup = new QActionGroup(w.PopupMenuShellListView);
  int tag = 0;
  for (const QString& caption : {QStringLiteral("Details"), QStringLiteral("List"),
                                 QStringLiteral("Small Icons"), QStringLiteral("Large Icons")}) {
    QAction* item = w.PopupMenuShellListView->addAction(caption);
    item->setCheckable(true);
    item->setChecked(tag == 1);
    item->setData(tag++);
    viewGroup->addAction(item);
  }
  w.ShellListViewFileEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(w.ShellListViewFileEditor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) {
            FEditors.PopupMenuShellListView->popup(
                FEditors.ShellListViewFileEditor->viewport()->mapToGlobal(APos));
          });

  // File name.
  w.TabEditorFileName = addTab("TabEditorFileName");
  auto* nameLayout = TightLayout<QVBoxLayout>(w.TabEditorFileName, 0, 4);
  auto* nameHeader = MakePanel(w.TabEditorFileName, "PanelFileNameEditorHeader");
  auto* nameHeaderLayout = new QGridLayout(nameHeader);
  nameHeaderLayout->setContentsMargins(0, 0, 0, 0);
  nameHeaderLayout->addWidget(
      MakeLabel(nameHeader, "LabelFileNameEditorFolder", QStringLiteral("Folder")), 0, 0);
  w.EditFileNameEditorFolder = MakeEdit(nameHeader, "EditFileNameEditorFolder");
  w.EditFileNameEditorFolder->setReadOnly(true);
  nameHeaderLayout->addWidget(w.EditFileNameEditorFolder, 0, 1);
  w.LabelFileNameEditorFileName =
      MakeLabel(nameHeader, "LabelFileNameEditorFileName", QStringLiteral("Filename"));
  nameHeaderLayout->addWidget(w.LabelFileNameEditorFileName, 1, 0);
  w.EditFileNameEditorFileName = MakeEdit(nameHeader, "EditFileNameEditorFileName");
  nameHeaderLayout->addWidget(w.EditFileNameEditorFileName, 1, 1);
  w.ShellListViewFileNameEditor =
      shellView(w.TabEditorFileName, "ShellListViewFileNameEditor", false);
  w.LabelFileNameEditorNoFiles = MakeLabel(w.TabEditorFileName, "LabelFileNameEditorNoFiles",
                                           QStringLiteral("No files to display (invalid folder)"));
  w.LabelFileNameEditorNoFiles->setAlignment(Qt::AlignCenter);
  nameLayout->addWidget(nameHeader);
  nameLayout->addWidget(w.ShellListViewFileNameEditor, 1);
  nameLayout->addWidget(w.LabelFileNameEditorNoFiles, 1);

  // Date.
  w.TabEditorDate = addTab("TabEditorDate");
  auto* dateLayout = TightLayout<QHBoxLayout>(w.TabEditorDate, 0, 8);
  auto* dateHeader = MakePanel(w.TabEditorDate, "PanelDateEditorHeader");
  auto* dateHeaderLayout = new QGridLayout(dateHeader);
  dateHeaderLayout->setContentsMargins(0, 0, 0, 0);
  auto stepper = [dateHeader](const char* AName, Qt::ArrowType AArrow) {
    auto* button = new QToolButton(dateHeader);
    button->setObjectName(QLatin1String(AName));
    button->setArrowType(AArrow);
    button->setAutoRaise(true);
    return button;
  };
  w.ButtonDateEditorYearDown = stepper("ButtonDateEditorYearDown", Qt::LeftArrow);
  w.EditDateEditorYear = MakeEdit(dateHeader, "EditDateEditorYear");
  w.EditDateEditorYear->setAlignment(Qt::AlignCenter);
  w.EditDateEditorYear->setMaxLength(4);
  w.ButtonDateEditorYearUp = stepper("ButtonDateEditorYearUp", Qt::RightArrow);
  w.ButtonDateEditorHalfYearDown = stepper("ButtonDateEditorHalfYearDown", Qt::LeftArrow);
  w.LabelDateEditorHalfYear =
      MakeLabel(dateHeader, "LabelDateEditorHalfYear", QStringLiteral("Halfyear: 1"));
  w.ButtonDateEditorHalfYearUp = stepper("ButtonDateEditorHalfYearUp", Qt::RightArrow);
  w.ButtonDateEditorQuarterDown = stepper("ButtonDateEditorQuarterDown", Qt::LeftArrow);
  w.LabelDateEditorQuarter =
      MakeLabel(dateHeader, "LabelDateEditorQuarter", QStringLiteral("Quarter: 1"));
  w.ButtonDateEditorQuarterUp = stepper("ButtonDateEditorQuarterUp", Qt::RightArrow);
  w.ButtonDateEditorMonthDown = stepper("ButtonDateEditorMonthDown", Qt::LeftArrow);
  w.LabelDateEditorMonth =
      MakeLabel(dateHeader, "LabelDateEditorMonth", QStringLiteral("Month: 1"));
  w.ButtonDateEditorMonthUp = stepper("ButtonDateEditorMonthUp", Qt::RightArrow);
  const std::initializer_list<std::tuple<QToolButton*, QWidget*, QToolButton*>> rows = {
      {w.ButtonDateEditorYearDown, w.EditDateEditorYear, w.ButtonDateEditorYearUp},
      {w.ButtonDateEditorHalfYearDown, w.LabelDateEditorHalfYear, w.ButtonDateEditorHalfYearUp},
      {w.ButtonDateEditorQuarterDown, w.LabelDateEditorQuarter, w.ButtonDateEditorQuarterUp},
      {w.ButtonDateEditorMonthDown, w.LabelDateEditorMonth, w.ButtonDateEditorMonthUp}};
  int row = 0;
  for (const auto& [down, middle, up] : rows) {
    if (auto* label = qobject_cast<QLabel*>(middle)) label->setAlignment(Qt::AlignCenter);
    dateHeaderLayout->addWidget(down, row, 0);
    dateHeaderLayout->addWidget(middle, row, 1);
    dateHeaderLayout->addWidget(up, row, 2);
    ++row;
  }
  auto* periodGroup = new QButtonGroup(dateHeader);
  w.RadioButtonDateEditorBegin =
      new QRadioButton(QStringLiteral("Beginning of Period"), dateHeader);
  w.RadioButtonDateEditorBegin->setObjectName(QStringLiteral("RadioButtonDateEditorBegin"));
  w.RadioButtonDateEditorEnd = new QRadioButton(QStringLiteral("End of Period"), dateHeader);
  w.RadioButtonDateEditorEnd->setObjectName(QStringLiteral("RadioButtonDateEditorEnd"));
  w.RadioButtonDateEditorNone =
      new QRadioButton(QStringLiteral("No Period Adjustment"), dateHeader);
  w.RadioButtonDateEditorNone->setObjectName(QStringLiteral("RadioButtonDateEditorNone"));
  w.RadioButtonDateEditorNone->setChecked(true);
  for (QRadioButton* radio :
       {w.RadioButtonDateEditorBegin, w.RadioButtonDateEditorEnd, w.RadioButtonDateEditorNone}) {
    periodGroup->addButton(radio);
    dateHeaderLayout->addWidget(radio, row++, 0, 1, 3);
  }
  dateHeaderLayout->setRowStretch(row, 1);
  w.PanelDateEditorCalendar = MakePanel(w.TabEditorDate, "PanelDateEditorCalendar");
  TightLayout<QVBoxLayout>(w.PanelDateEditorCalendar);
  dateLayout->addWidget(dateHeader);
  dateLayout->addWidget(w.PanelDateEditorCalendar, 1);

  // Numbers.
  w.TabEditorNumeric = addTab("TabEditorNumeric");
  auto* numericLayout = TightLayout<QVBoxLayout>(w.TabEditorNumeric, 0, 6);
  w.PanelNumericEditorValue = MakePanel(w.TabEditorNumeric, "PanelNumericEditorValue");
  auto* valueLayout = TightLayout<QHBoxLayout>(w.PanelNumericEditorValue, 0, 4);
  w.EditNumericEditor = MakeEdit(w.PanelNumericEditorValue, "EditNumericEditor");
  w.SpeedButtonNumericEditor =
      MakeButton(w.PanelNumericEditorValue, "SpeedButtonNumericEditor", QStringLiteral("Ok"));
  w.SpeedButtonNumericEditor->setMinimumWidth(60);
  valueLayout->addWidget(w.EditNumericEditor, 1);
  valueLayout->addWidget(w.SpeedButtonNumericEditor);
  w.PanelNumericEditorTrackBar = MakePanel(w.TabEditorNumeric, "PanelNumericEditorTrackBar");
  auto* trackLayout = TightLayout<QVBoxLayout>(w.PanelNumericEditorTrackBar, 0, 4);
  auto* barRow = new QHBoxLayout;
  w.LabelNumericEditorMin =
      MakeLabel(w.PanelNumericEditorTrackBar, "LabelNumericEditorMin", QString());
  w.TrackBarNumericEditor = new QSlider(Qt::Horizontal, w.PanelNumericEditorTrackBar);
  w.TrackBarNumericEditor->setObjectName(QStringLiteral("TrackBarNumericEditor"));
  w.TrackBarNumericEditor->setTickPosition(QSlider::TicksBelow);
  w.LabelNumericEditorMax =
      MakeLabel(w.PanelNumericEditorTrackBar, "LabelNumericEditorMax", QString());
  barRow->addWidget(w.LabelNumericEditorMin);
  barRow->addWidget(w.TrackBarNumericEditor, 1);
  barRow->addWidget(w.LabelNumericEditorMax);
  w.PanelNumericEditorSteps = MakePanel(w.PanelNumericEditorTrackBar, "PanelNumericEditorSteps");
  auto* stepsLayout = TightLayout<QHBoxLayout>(w.PanelNumericEditorSteps);
  const char* stepNames[4] = {"ButtonNumericEditorMinusLine", "ButtonNumericEditorMinusPage",
                              "ButtonNumericEditorPlusLine", "ButtonNumericEditorPlusPage"};
  const QString stepCaptions[4] = {QStringLiteral("<"), QStringLiteral("<<"), QStringLiteral(">"),
                                   QStringLiteral(">>")};
  for (int i = 0; i < 4; ++i) {
    w.ButtonNumericEditorStep[i] =
        MakeButton(w.PanelNumericEditorSteps, stepNames[i], stepCaptions[i]);
    w.ButtonNumericEditorStep[i]->setFixedWidth(32);
  }
  // Minus-page, minus-line left of the centre; plus-line, plus-page right of it.
  stepsLayout->addStretch(1);
  for (int i : {1, 0, 2, 3})
    stepsLayout->addWidget(w.ButtonNumericEditorStep[i]);
  stepsLayout->addStretch(1);
  trackLayout->addLayout(barRow);
  trackLayout->addWidget(w.PanelNumericEditorSteps);
  numericLayout->addWidget(w.PanelNumericEditorValue);
  numericLayout->addWidget(w.PanelNumericEditorTrackBar);
  numericLayout->addStretch(1);

  // Boolean.
  w.TabEditorBoolean = addTab("TabEditorBoolean");
  auto* booleanLayout = TightLayout<QVBoxLayout>(w.TabEditorBoolean, 0, 6);
  w.RadioButtonBooleanEditorYes = new QRadioButton(QStringLiteral("Yes"), w.TabEditorBoolean);
  w.RadioButtonBooleanEditorYes->setObjectName(QStringLiteral("RadioButtonBooleanEditorYes"));
  w.RadioButtonBooleanEditorYes->setProperty("tag", 1);
  w.RadioButtonBooleanEditorNo = new QRadioButton(QStringLiteral("No"), w.TabEditorBoolean);
  w.RadioButtonBooleanEditorNo->setObjectName(QStringLiteral("RadioButtonBooleanEditorNo"));
  booleanLayout->addWidget(w.RadioButtonBooleanEditorYes);
  booleanLayout->addWidget(w.RadioButtonBooleanEditorNo);
  booleanLayout->addStretch(1);

  // Lists.
  w.TabEditorSelectList = addTab("TabEditorSelectList");
  w.PanelEditorSelectList = MakePanel(w.TabEditorSelectList, "PanelEditorSelectList");
  TightLayout<QVBoxLayout>(w.PanelEditorSelectList);
  TightLayout<QVBoxLayout>(w.TabEditorSelectList)->addWidget(w.PanelEditorSelectList);
  w.TabEditorSmplSelectList = addTab("TabEditorSmplSelectList");
  w.ListBoxSmplSelectListEditor = new QListWidget(w.TabEditorSmplSelectList);
  w.ListBoxSmplSelectListEditor->setObjectName(QStringLiteral("ListBoxSmplSelectListEditor"));
  TightLayout<QVBoxLayout>(w.TabEditorSmplSelectList)->addWidget(w.ListBoxSmplSelectListEditor);
  w.TabEditorCheckList = addTab("TabEditorCheckList");
  w.PanelEditorCheckList = MakePanel(w.TabEditorCheckList, "PanelEditorCheckList");
  TightLayout<QVBoxLayout>(w.PanelEditorCheckList);
  TightLayout<QVBoxLayout>(w.TabEditorCheckList)->addWidget(w.PanelEditorCheckList);

  // Ordered list.
  w.TabEditorOrderedList = addTab("TabEditorOrderedList");
  auto* orderedLayout = TightLayout<QHBoxLayout>(w.TabEditorOrderedList, 0, 4);
  w.ListBoxOrderedListEditor = new QListWidget(w.TabEditorOrderedList);
  w.ListBoxOrderedListEditor->setObjectName(QStringLiteral("ListBoxOrderedListEditor"));
  auto* moves = MakePanel(w.TabEditorOrderedList, "PanelOrderedListEditorButtons");
  auto* movesLayout = TightLayout<QVBoxLayout>(moves, 0, 2);
  const char* moveNames[4] = {"ButtonOrderedListEditorTop", "ButtonOrderedListEditorUp",
                              "ButtonOrderedListEditorDown", "ButtonOrderedListEditorBottom"};
  const QString moveCaptions[4] = {QStringLiteral("Top"), QStringLiteral("Up"),
                                   QStringLiteral("Down"), QStringLiteral("Bottom")};
  for (int i = 0; i < 4; ++i) {
    w.ButtonOrderedListEditor[i] = MakeButton(moves, moveNames[i], moveCaptions[i]);
    w.ButtonOrderedListEditor[i]->setProperty("tag", i);
    w.ButtonOrderedListEditor[i]->setMinimumWidth(64);
    movesLayout->addWidget(w.ButtonOrderedListEditor[i]);
  }
  movesLayout->addStretch(1);
  orderedLayout->addWidget(w.ListBoxOrderedListEditor, 1);
  orderedLayout->addWidget(moves);
  QStackedWidget* editors = w.PageControlExternalSlotEditors;
  editors->setCurrentWidget(w.TabEditorNone);
  emit editors->currentChanged(editors->currentIndex());
}

void TGUIFormAgent::BuildToolbars() {
  auto toolbar = [this](const char* AName) {
    auto* page = MakePanel(PageControlToolbars(), AName);
    auto* layout = TightLayout<QHBoxLayout>(page, 0, 2);
    layout->addStretch(1);
    AddPageToolbar(page);
    return page;
  };
  auto add = [](QWidget* AToolbar, const char* AName, const QString& ACaption, int AImage) {
    QToolButton* button = MakeButton(AToolbar, AName, ACaption);
    button->setIcon(ControlImage(AImage));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* layout = static_cast<QHBoxLayout*>(AToolbar->layout());
    layout->insertWidget(layout->count() - 1, button);
    return button;
  };
  FToolbarPageSlotBlocks = toolbar("ToolbarPageSlotBlocks");
  FPanelSlotBlocksLabel = MakePanel(FToolbarPageSlotBlocks, "PanelSlotBlocksLabel");
  FLabelSlotBlocks = MakeLabel(FPanelSlotBlocksLabel, "LabelSlotBlocks", QStringLiteral("Blocks"));
  TightLayout<QHBoxLayout>(FPanelSlotBlocksLabel)->addWidget(FLabelSlotBlocks);
  static_cast<QHBoxLayout*>(FToolbarPageSlotBlocks->layout())
      ->insertWidget(0, FPanelSlotBlocksLabel);
  FToolButtonBlockAdd = add(FToolbarPageSlotBlocks, "ToolButtonBlockAdd", QStringLiteral("Add"),
                            ControlImages::BlockAdd);
  FToolButtonBlockInsert = add(FToolbarPageSlotBlocks, "ToolButtonBlockInsert",
                               QStringLiteral("Insert"), ControlImages::BlockInsert);
  FToolButtonBlockDelete = add(FToolbarPageSlotBlocks, "ToolButtonBlockDelete",
                               QStringLiteral("Delete"), ControlImages::BlockDelete);
  FToolButtonBlockDeleteAll = add(FToolbarPageSlotBlocks, "ToolButtonBlockDeleteAll",
                                  QStringLiteral("Delete All"), ControlImages::BlockDeleteAll);
  connect(FToolButtonBlockAdd, &QToolButton::clicked, this, [this] { BlockCommand(0); });
  connect(FToolButtonBlockInsert, &QToolButton::clicked, this, [this] { BlockCommand(1); });
  connect(FToolButtonBlockDelete, &QToolButton::clicked, this, [this] { BlockCommand(2); });
  connect(FToolButtonBlockDeleteAll, &QToolButton::clicked, this,
          [this] { SendToAgent(msgDeleteSlotBlock, -1); });

  FToolbarPageExchange = toolbar("ToolbarPageExchange");
  FToolButtonExchangeSnap = add(FToolbarPageExchange, "ToolButtonExchangeSnap",
                                QStringLiteral("Snap"), ControlImages::ExchangeSnapshot);
  // The part before "|" is the short hint, the rest the long one.
  FToolButtonExchangeSnap->setToolTip(QStringLiteral("Remote snapshot"));
  FToolButtonExchangeSnap->setStatusTip(
      QStringLiteral("Load latest content from remote server (refreshes download options)"));
  FToolButtonExchangeRefresh = add(FToolbarPageExchange, "ToolButtonExchangeRefresh",
                                   QStringLiteral("Refresh"), ControlImages::Refresh);
  FToolButtonExchangeRefresh->setToolTip(QStringLiteral("Refresh selection"));
  FToolButtonExchangeDownload = add(FToolbarPageExchange, "ToolButtonExchangeDownload",
                                    QStringLiteral("Download"), ControlImages::ExchangeDownload);
  FToolButtonExchangeUpload = add(FToolbarPageExchange, "ToolButtonExchangeUpload",
                                  QStringLiteral("Upload"), ControlImages::ExchangeUpload);
  connect(FToolButtonExchangeSnap, &QToolButton::clicked, this,
          [this] { SendToAgent(msgExchangeSnap); });
  connect(FToolButtonExchangeRefresh, &QToolButton::clicked, this, [this] {
    SendToAgent(msgExchangeRefreshSelection, 0, 0, nullptr,
                QStringLiteral("Exchange Full Selection"));
  });
  connect(FToolButtonExchangeDownload, &QToolButton::clicked, this,
          [this] { SendToAgent(msgExchangeDownload); });
  connect(FToolButtonExchangeUpload, &QToolButton::clicked, this,
          [this] { SendToAgent(msgExchangeUpload); });

  FToolbarPageAdmin = toolbar("ToolbarPageAdmin");
  FToolButtonAdminSlotsToXML = add(FToolbarPageAdmin, "ToolButtonAdminSlotsToXML",
                                   QStringLiteral("Slots to XML"), ControlImages::AdminSlotsToXML);
  FToolButtonAdminRegistry = add(FToolbarPageAdmin, "ToolButtonAdminRegistry",
                                 QStringLiteral("Registry"), ControlImages::AdminRegistry);
  FToolButtonAdminHelpFile = add(FToolbarPageAdmin, "ToolButtonAdminHelpFile",
                                 QStringLiteral("HelpFile"), ControlImages::AdminHelpFile);
  connect(FToolButtonAdminSlotsToXML, &QToolButton::clicked, this, [this] { AdminSlotsToXML(); });
  connect(FToolButtonAdminRegistry, &QToolButton::clicked, this, [this] { AdminRegistry(); });
  connect(FToolButtonAdminHelpFile, &QToolButton::clicked, this, [this] { AdminHelpFile(); });
}

void TGUIFormAgent::BuildMenus() {
  QMenu* manage = PopupMenuManage();
  FMIManageManager =
      AddItem(manage, "MIManageManager", QString(), QStringLiteral("Show agent manager"));
  FMIManageMetadata =
      AddItem(manage, "MIManageMetadata", QStringLiteral("Metadata"),
              QStringLiteral("Show definition record of this agent in metadata table"));
  manage->addSeparator();
  FMIManageRename = AddItem(manage, "MIManageRename", QStringLiteral("Rename ..."),
                            QStringLiteral("Rename agent in local database"));
  FMIManageClone = AddItem(manage, "MIManageClone", QStringLiteral("Clone ..."));
  FMIManageErase =
      AddItem(manage, "MIManageErase", QStringLiteral("Erase ..."),
              QStringLiteral("Destroy agent and delete its metadata definition in local database"));
  manage->addSeparator();
  FMIManageVisible = AddItem(
      manage, "MIManageVisible", QStringLiteral("Visible"),
      QStringLiteral("Show this agent as part of the user interface (menus, desktop tools etc.)"));
  FMIManageActive = AddItem(manage, "MIManageActive", QStringLiteral("Active"),
                            QStringLiteral("Switch the status of this agent on or off"));
  FMIManageVisible->setCheckable(true);
  FMIManageActive->setCheckable(true);
  for (QAction* item : manage->actions())
    item->setVisible(false);
  connect(FMIManageManager, &QAction::triggered, this, [this] {
    if (TAgent* agent = Agent(); agent && agent->Manager())
      Messenger()->Send(msgShowAgent, TContact(agent->Manager()));
  });
  connect(FMIManageMetadata, &QAction::triggered, this, [this] {
    TAgent* agent = Agent();
    TAgent* store = agent ? StoreAgent(agent->DefinitionProxy()) : nullptr;
    if (store) Messenger()->Send(msgShowRecord, TContact(store), -1, -1, nullptr, agent->ID());
  });
  connect(FMIManageRename, &QAction::triggered, this, [this] {
    TAgent* agent = Agent();
    if (agent && agent->Manager())
      Messenger()->Send(msgRenameAgent, TContact(agent->Manager()), 0, 0, nullptr, agent->ID());
  });
  connect(FMIManageClone, &QAction::triggered, this, [this] {
    TAgent* agent = Agent();
    if (agent && agent->Manager())
      Messenger()->Send(msgCloneAgent, TContact(agent->Manager()), 0, 0,
                        static_cast<TObject*>(agent));
  });
  connect(FMIManageErase, &QAction::triggered, this, [this] { EraseAgent(); });
  connect(FMIManageVisible, &QAction::triggered, this, [this] {
    if (TSlot* slot = FSlots->GetSlotByName(QStringLiteral("Managed Visible")))
      slot->SetVBoolean(!slot->VBoolean());
  });
  connect(FMIManageActive, &QAction::triggered, this, [this] {
    if (TSlot* slot = FSlots->GetSlotByName(QStringLiteral("Managed Active")))
      slot->SetVBoolean(!slot->VBoolean());
  });

  FMIRunCreateFolders =
      AddItem(PopupMenuRun(), "MIRunCreateFolders", QStringLiteral("Create Folders"),
              QStringLiteral("Create missing folder(s)"));
  FMIRunCreateFolders->setVisible(false);
  FMIRunCreateFolders->setEnabled(false);
  connect(FMIRunCreateFolders, &QAction::triggered, this, [this] { CreateFolders(); });

  QMenu* options = PopupMenuOptions();
  options->addSeparator();
  FMIOptionsAutoResize = AddItem(options, "MIOptionsAutoResize", QStringLiteral("Auto Resize"));
  FMIOptionsAutoResize->setVisible(false);
  FMIOptionsAutoExpandSlots = AddItem(
      options, "MIOptionsAutoExpandSlots", QStringLiteral("Auto Expand Slots"),
      QStringLiteral("Expanding a slot group collapses all others (one expanded slot group only)"));
  FMIOptionsAutoExpandSlots->setCheckable(true);
  FMIOptionsAutoExpandSlots->setChecked(true);
  FMIOptionsTotalExpandSlots =
      AddItem(options, "MIOptionsTotalExpandSlots", QStringLiteral("Total Expand Slots"),
              QStringLiteral("Keep all slot groups expanded"));
  FMIOptionsTotalExpandSlots->setCheckable(true);
  FMIOptionsShowSystemSlots =
      AddItem(options, "MIOptionsShowSystemSlots", QStringLiteral("Show System Slots"));
  FMIOptionsShowSystemSlots->setCheckable(true);
  MIOptionsShowContentLeft()->setText(QStringLiteral("Show Sloteditor"));
  connect(options, &QMenu::aboutToShow, this, [this] {
    if (!FSlotListEditor) return;
    FMIOptionsAutoExpandSlots->setChecked(FSlotListEditor->AutoExpandSlotGroups());
    FMIOptionsTotalExpandSlots->setChecked(FSlotListEditor->TotalExpandSlotGroups());
  });
  connect(FMIOptionsAutoExpandSlots, &QAction::triggered, this, [this](bool AChecked) {
    if (FSlotListEditor) FSlotListEditor->SetAutoExpandSlotGroups(AChecked);
  });
  connect(FMIOptionsTotalExpandSlots, &QAction::triggered, this, [this](bool AChecked) {
    if (FSlotListEditor) FSlotListEditor->SetTotalExpandSlotGroups(AChecked);
  });
  connect(FMIOptionsShowSystemSlots, &QAction::triggered, this, [this](bool AChecked) {
    if (!FSlotListEditor) return;
    FSlotListEditor->SetShowSystemSlots(AChecked);
    BuildSlotListEditor();
  });

  FPopupMenuSlot = new QMenu(this);
  FPopupMenuSlot->setObjectName(QStringLiteral("PopupMenuSlot"));
  FMISlotClear = AddItem(FPopupMenuSlot, "MISlotClear", QStringLiteral("Clear"));
  FMISlotCheckAll = AddItem(FPopupMenuSlot, "MISlotCheckAll", QStringLiteral("Check All"));
  FMISlotUncheckAll = AddItem(FPopupMenuSlot, "MISlotUncheckAll", QStringLiteral("Uncheck All"));
  FMISlotPaste = AddItem(FPopupMenuSlot, "MISlotPaste", QStringLiteral("Paste from Clipboard"));
  FPopupMenuSlot->addSeparator();
  FMISlotShowRecordProxy =
      AddItem(FPopupMenuSlot, "MISlotShowRecordProxy", QStringLiteral("Show Record Proxy"));
  FMISlotCreateFolder =
      AddItem(FPopupMenuSlot, "MISlotCreateFolder", QStringLiteral("Create Folder"));
  FMISlotWash = AddItem(FPopupMenuSlot, "MISlotWash", QStringLiteral("Wash"));
  FPopupMenuSlot->addSeparator();
  FMISlotSynchronizeSubs =
      AddItem(FPopupMenuSlot, "MISlotSynchronizeSubs", QStringLiteral("Synchronize Subs"));
  FMISlotSynchronizeDownstream = AddItem(FPopupMenuSlot, "MISlotSynchronizeDownstream",
                                         QStringLiteral("Synchronize Downstream"));
  FPopupMenuSlot->addSeparator();
  FMISlotAddBlock = AddItem(FPopupMenuSlot, "MISlotAddBlock", QStringLiteral("Add Block"));
  FMISlotInsertBlock = AddItem(FPopupMenuSlot, "MISlotInsertBlock", QStringLiteral("Insert Block"));
  FMISlotRemoveBlock = AddItem(FPopupMenuSlot, "MISlotRemoveBlock", QStringLiteral("Remove Block"));
  FMISlotRemoveAllBlocks =
      AddItem(FPopupMenuSlot, "MISlotRemoveAllBlocks", QStringLiteral("Remove All Blocks"));
  connect(FPopupMenuSlot, &QMenu::aboutToShow, this, [this] { PopupMenuSlotPopup(); });
  connect(FMISlotClear, &QAction::triggered, this, [this] {
    if (TSlot* slot = GetActiveSlot(); slot && slot->Editable()) slot->Clear();
  });
  connect(FMISlotCheckAll, &QAction::triggered, this, [this] {
    if (TSlot* slot = GetActiveSlot(); slot && slot->Editable()) slot->CheckAll();
  });
  connect(FMISlotUncheckAll, &QAction::triggered, this, [this] {
    if (TSlot* slot = GetActiveSlot(); slot && slot->Editable()) slot->UnCheckAll();
  });
  connect(FMISlotPaste, &QAction::triggered, this, [this] {
    TSlot* slot = GetActiveSlot();
    TSafeStringList* list = slot ? slot->StringValueList() : nullptr;
    if (!list) return;
    list->SetText(QApplication::clipboard()->text());
    slot->CheckAll();
  });
  connect(FMISlotShowRecordProxy, &QAction::triggered, this, [this] {
    TSlot* slot = GetActiveSlot();
    const TRecordList* records = slot ? slot->RecordValueList() : nullptr;
    TAgent* store = records ? StoreAgent(records->Proxy()) : nullptr;
    if (!store) return;
    if (const TRecord* record = slot->VRecord())
      Messenger()->Send(msgShowRecord, TContact(store), -1, -1, nullptr, record->ID());
    else
      Messenger()->Send(msgShowAgent, TContact(store));
  });
  connect(FMISlotCreateFolder, &QAction::triggered, this, [this] {
    TSlot* slot = GetActiveSlot();
    if (!slot) return;
    QDir().mkpath(slot->VFolder());
    if (FSlotListEditor) FSlotListEditor->Format();
    UpdateHeader();
  });
  connect(FMISlotWash, &QAction::triggered, this, [this] {
    if (TSlot* slot = GetActiveSlot()) SendToAgent(msgWashSlot, -1, -1, nullptr, slot->Name());
  });
  auto synchronize = [this](qint32 AMessageID) {
    TAgent* agent = Agent();
    TSlot* slot = GetActiveSlot();
    TSlot* own = agent && slot ? agent->Slots()->GetSlot(slot->Index()) : nullptr;
    if (own && agent->SubAgents())
      Messenger()->Send(AMessageID, TContact(agent->SubAgents()), 0, 0, own);
  };
  connect(FMISlotSynchronizeSubs, &QAction::triggered, this,
          [synchronize] { synchronize(msgSynchronizeSubs); });
  connect(FMISlotSynchronizeDownstream, &QAction::triggered, this,
          [synchronize] { synchronize(msgSynchronizeDownstream); });
  connect(FMISlotAddBlock, &QAction::triggered, this, [this] { BlockCommand(0); });
  connect(FMISlotInsertBlock, &QAction::triggered, this, [this] { BlockCommand(1); });
  connect(FMISlotRemoveBlock, &QAction::triggered, this, [this] { BlockCommand(2); });
  connect(FMISlotRemoveAllBlocks, &QAction::triggered, this,
          [this] { SendToAgent(msgDeleteSlotBlock, -1); });
}

// -- construction steps --

void TGUIFormAgent::AfterConstruction() {
  TGUIFormPages::AfterConstruction();
  TAgent* agent = Agent();
  FPanelSlotListEditorHeader->setFixedHeight(FontHeight(KSlotListHeaderHeight));
  CreateSlotListEditor();

  FExternalSlotEditorControl = std::make_unique<TExternalSlotEditorControl>(
      this, FSpeedButtonShowExternalSlotEditor, &FEditors);
  FExternalSlotEditorControl->SetOnGetAllowShow(
      [this](TSlot* ASlot, QWidget* APage) { return GetAllowShowExternalEditor(ASlot, APage); });
  FExternalSlotEditorControl->SetOnGetDefaultShow(
      [this](TSlot* ASlot, QWidget* APage) { return GetDefaultShowExternalEditor(ASlot, APage); });
  FExternalSlotEditorControl->SetOnGetMustShow(
      [this](TSlot* ASlot, QWidget* APage) { return GetMustShowExternalEditor(ASlot, APage); });
  FExternalSlotEditorControl->SetOnSlotToFolder([this](TSlot* ASlot) {
    TAgent* owner = Agent();
    return owner && ASlot ? owner->SlotToFolder(ASlot->Name()) : QString();
  });

  auto validObject = [this](TSlot* ASlot, TObject* AObject) {
    TAgent* owner = Agent();
    return !owner || owner->IsValidSlotObject(ASlot, AObject);
  };
  FCheckListSlotFilterControl = FExternalSlotEditorControl->CheckListEditor();
  FCheckListSlotFilterControl->OnIsValidSlotObject = validObject;
  TCheckListSlotFilterControl* checkList = FCheckListSlotFilterControl->Control();
  checkList->OnDragOverTree = [this](TObjectTree*, const TDragObjectMimeData* AData, const QPoint&,
                                     bool& AAccept) {
    AAccept =
        CheckListDragOver(FCheckListSlotFilterControl->Slot(), AData->DragRecord, AData->DragAgent);
  };
  checkList->OnDragDropTree = [this](TObjectTree* ATree, const TDragObjectMimeData* AData,
                                     const QPoint&) {
    CheckListDragDrop(FCheckListSlotFilterControl->Slot(),
                      ATree == FCheckListSlotFilterControl->TreeIn(), AData->DragRecord,
                      AData->DragAgent);
  };
  checkList->OnConfigureFilter = [this](TFilter* AFilter) { ConfigureFilter(AFilter); };
  checkList->OnIsValidFilter = [this](const QString& AName) {
    return IsValidCheckListFilter(AName);
  };
  const auto validSlotFilter = [this](TSlot* ASlot, const QString& AFieldName) {
    return IsValidSlotFilter(ASlot, AFieldName);
  };
  checkList->OnIsValidSlotFilter = validSlotFilter;
  FSelectListSlotFilterControl = FExternalSlotEditorControl->SelectListEditor();
  FSelectListSlotFilterControl->OnIsValidSlotObject = validObject;
  FSelectListSlotFilterControl->Control()->OnIsValidSlotFilter = validSlotFilter;
  FSelectListSlotFilterControl->OnGetDefaultTreeView = [this](TSlot* ASlot) {
    return GetDefaultTreeView(ASlot);
  };

  if (TSlotBlockList* blocks = agent ? agent->SlotBlocks() : nullptr) {
    FLabelSlotBlocks->setText(blocks->BlocksName());
    FPanelSlotBlocksLabel->setFixedWidth(
        FLabelSlotBlocks->fontMetrics().horizontalAdvance(blocks->BlocksName()) + 10);
    FMISlotAddBlock->setText(QStringLiteral("Add ") + blocks->BlockName());
    FMISlotInsertBlock->setText(QStringLiteral("Insert ") + blocks->BlockName());
    FMISlotRemoveBlock->setText(QStringLiteral("Delete ") + blocks->BlockName());
    FMISlotRemoveAllBlocks->setText(QStringLiteral("Delete All ") + blocks->BlocksName());
  }

  FHyperlinkShowExternalTextEditor = new TLinkLabel(FPanelDesignShowEditor);
  FHyperlinkShowExternalTextEditor->setObjectName(
      QStringLiteral("HyperlinkShowExternalTextEditor"));
  TightLayout<QHBoxLayout>(FPanelDesignShowEditor)->addWidget(FHyperlinkShowExternalTextEditor);
  connect(FHyperlinkShowExternalTextEditor, &TLinkLabel::clicked, this, [this] {
    if (FExternalSlotEditorControl) FExternalSlotEditorControl->DoShowOptional();
  });

  CopyAgentSlots();
  CreateSeriesViews();
  BindSeriesViewEvents();

  if (agent && agent->HasDefinition()) {
    MIDataLoad()->setStatusTip(QStringLiteral("Load former agent definition from local database"));
    MIDataSave()->setStatusTip(
        QStringLiteral("Save current settings as new agent definition to local database"));
  }
  if (agent && agent->HasIniFile()) {
    MIDataLoad()->setStatusTip(QStringLiteral("Load former agent settings from local ini file"));
    MIDataSave()->setStatusTip(QStringLiteral("Save current agent settings to local ini file"));
  }
}

void TGUIFormAgent::CreateSlotListEditor() {
  FSlotListEditor = new TSlotListEditor(Agent(), FSlots.get(), FPanelSlotListEditorBorder);
  FSlotListEditor->setObjectName(QStringLiteral("SlotListEditor"));
  FPanelSlotListEditorBorder->layout()->addWidget(FSlotListEditor);
  TSlotListEditor* editor = FSlotListEditor;
  editor->Init();
  editor->SetPopupMenu(FPopupMenuSlot);
  editor->SetOnGetDefaultSlot([this] { return GetDefaultSlot(); });
  editor->SetOnGetSlotCaptionText([this](TSlot* ASlot) { return GetSlotCaptionText(ASlot); });
  editor->SetOnGetSlotEditor(
      [this](TSlot* ASlot, TCustomCellEditor*& AEditor) { GetSlotEditor(ASlot, AEditor); });
  editor->SetOnGetSlotFontColor([this](TSlot* ASlot, int ACol, bool AActive, QColor& AColor) {
    GetSlotFontColor(ASlot, ACol, AActive, AColor);
  });
  editor->SetOnGetSlotValueText([this](TSlot* ASlot) { return GetSlotValueText(ASlot); });
  editor->SetOnIsSortedSlot([this](TSlot* ASlot) { return IsSortedSlot(ASlot); });
  editor->SetOnIsVisibleSlot([this](TSlot* ASlot) { return IsVisibleSlot(ASlot); });
  editor->SetOnSlotClick(
      [this](TSlot* ASlot, const TShiftState& AShift) { SlotClick(ASlot, AShift); });
  editor->SetOnSlotDragDrop(
      [this](TSlot* ASlot, TSlot* ADragSlot, TRecord* ARecord, TObject* AAgent) {
        SlotDragDrop(ASlot, ADragSlot, ARecord, AAgent);
      });
  editor->SetOnSlotDragOver(
      [this](TSlot* ASlot, TSlot* ADragSlot, TRecord* ARecord, TObject* AAgent, bool& AAccept) {
        SlotDragOver(ASlot, ADragSlot, ARecord, AAgent, AAccept);
      });
  editor->SetOnSlotSelected([this](TSlot* ASlot) { SlotSelected(ASlot); });
  editor->SetOnIsValidListValue([this](TSlot* ASlot, int AIndex, TObject* AObject) {
    return IsValidListValue(ASlot, AIndex, AObject);
  });
  editor->SetOnKeyPreview([this](QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) {
    SlotListEditorKeyPreview(ASender, AKey, AShift);
  });
  editor->SetOnSlotValueClick(
      [this](TSlot* ASlot, const TShiftState& AShift) { SlotValueClick(ASlot, AShift); });
  editor->SetOnSlotValueToEditText([this](TSlot* ASlot) {
    TAgent* agent = Agent();
    return agent ? agent->SlotValueToEditText(ASlot) : (ASlot ? ASlot->Value() : QString());
  });
  editor->SetOnEditTextToSlotValue([this](TSlot* ASlot, const QString& AText) {
    TAgent* agent = Agent();
    return agent ? agent->EditTextToSlotValue(ASlot, AText) : AText;
  });
  editor->SetOnShowAgent([this](TObject* AAgent) {
    if (TAgent* shown = AgentOf(AAgent)) Messenger()->Send(msgShowAgent, TContact(shown));
  });
  // Double clicks reach the host's slot click too.
  editor->viewport()->installEventFilter(this);
}

// -- the slot copy --

TSlotList* TGUIFormAgent::GetAgentSlots() const {
  const TAgent* agent = Agent();
  return agent ? agent->Slots() : nullptr;
}

void TGUIFormAgent::BindCopyToAgent() {
  // The agent answers for the copy while it holds the window; its own handlers are looked up on
  // each call, so a freed agent is never reached.
  auto own = [this]() -> TSlotList* { return FAgentReleased ? nullptr : GetAgentSlots(); };
  FSlots->SetOnSlotGetAutoAccept([own](TSlot* ASlot) {
    const TSlotList* agentSlots = own();
    return agentSlots && agentSlots->OnSlotGetAutoAccept()
               ? agentSlots->OnSlotGetAutoAccept()(ASlot)
               : true;
  });
  FSlots->SetOnSlotGetCaption([own](TSlot* ASlot, QString& ACaption) {
    const TSlotList* agentSlots = own();
    if (agentSlots && agentSlots->OnSlotGetCaption())
      agentSlots->OnSlotGetCaption()(ASlot, ACaption);
  });
  FSlots->SetOnSlotGetEditable([own](TSlot* ASlot) {
    const TSlotList* agentSlots = own();
    return agentSlots && agentSlots->OnSlotGetEditable() ? agentSlots->OnSlotGetEditable()(ASlot)
                                                         : ASlot->InitEditable();
  });
  FSlots->SetOnSlotGetEnabled([own](TSlot* ASlot) {
    const TSlotList* agentSlots = own();
    return agentSlots && agentSlots->OnSlotGetEnabled() ? agentSlots->OnSlotGetEnabled()(ASlot)
                                                        : true;
  });
  FSlots->SetOnSlotGetValid([own](TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
    const TSlotList* agentSlots = own();
    return agentSlots && agentSlots->OnSlotGetValid()
               ? agentSlots->OnSlotGetValid()(ASlot, AValue, AValueObject)
               : AValue != SlotNAText();
  });
  FSlots->SetOnSlotGetVLString([own](TSlot* ASlot, int AValueIndex, QString& AText) {
    const TSlotList* agentSlots = own();
    if (agentSlots && agentSlots->OnSlotGetVLString())
      agentSlots->OnSlotGetVLString()(ASlot, AValueIndex, AText);
  });
}

void TGUIFormAgent::CopyAgentSlots() {
  if (FExternalSlotEditorControl) FExternalSlotEditorControl->ReleaseSlot();
  FSlots->Clone(GetAgentSlots());
  BindCopyToAgent();
  SlotsCloned();
}

void TGUIFormAgent::SlotValueChangedSync(TSlot* ASlot) {
  if (!ASlot) return;
  if (ASlot->AutoAccept()) {
    AcceptSlot(ASlot);
    return;
  }
  RefreshSlot(ASlot, false);
  UpdateHeader();
}

void TGUIFormAgent::AcceptSlot(TSlot* ASlot) {
  SendToAgent(msgAdoptSlotContent, ASlot->Index());
}

void TGUIFormAgent::SlotExpansionChanged(TSlot* ASlot) {
  const TSlotList* own = GetAgentSlots();
  if (TSlot* slot = own && ASlot ? own->GetSlot(ASlot->Index()) : nullptr)
    slot->AdoptExpansion(ASlot);
}

bool TGUIFormAgent::SlotGetExpanded(TSlot* ASlot, bool AExpanded) const {
  Q_UNUSED(ASlot)
  return (FSlotListEditor && FSlotListEditor->TotalExpandSlotGroups()) || AExpanded;
}

bool TGUIFormAgent::IsValidListValue(TSlot* ASlot, int AIndex, TObject* AValueObject) {
  TAgent* agent = Agent();
  return !agent || (agent->IsValidSlotObject(ASlot, AValueObject) &&
                    agent->IsValidSlotValueIndex(ASlot, AIndex));
}

void TGUIFormAgent::RestoreSlots() {
  BeforeRestoreSlots();
  if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  CopyAgentSlots();
  RefreshSlot(GetActiveSlot(), true);
  UpdateHeader();
  UpdateCaption(QString());
  SlotsRefreshed();
}

void TGUIFormAgent::ReloadSlots() {
  if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  FSlots->AdoptContent(GetAgentSlots(), true);
  RefreshSlot(GetActiveSlot(), true);
  UpdateHeader();
  UpdateCaption(QString());
  SlotsReloaded();
}

void TGUIFormAgent::UpdateSlot(int ASlotIndex, bool ARefresh) {
  if (TSlot* slot = FSlots->GetSlot(ASlotIndex)) DoUpdateSlot(slot, ARefresh);
}

void TGUIFormAgent::DoUpdateSlot(TSlot* ASlot, bool ARefresh) {
  if (!ASlot) return;
  const TSlotList* own = GetAgentSlots();
  const TSlot* source = own ? own->GetSlot(ASlot->Index()) : nullptr;
  // Once the agent's slots were added or removed (blocks), an index names another slot; the
  // copy is taken anew instead.
  if (own && (own->Count() != FSlots->Count() || !source || source->Name() != ASlot->Name())) {
    RestoreSlots();
    return;
  }
  if (source) {
    FSlots->BeginUpdate();
    ASlot->AdoptContent(source);
    FSlots->EndUpdate();
  }
  RefreshSlot(ASlot, ARefresh);
  UpdateHeader();
  if (ASlot->Name() == QLatin1String("SYSTEM Name")) UpdateCaption(QString());
}

void TGUIFormAgent::UpdateSlotCaption(int ASlotIndex) {
  TSlot* slot = FSlots->GetSlot(ASlotIndex);
  const TSlotList* own = GetAgentSlots();
  const TSlot* source = own ? own->GetSlot(ASlotIndex) : nullptr;
  if (!slot || !source) return;
  slot->SetCaption(source->Caption());
  if (FSlotListEditor) FSlotListEditor->UpdateSlotCaption(slot);
}

void TGUIFormAgent::RefreshSlot(TSlot* ASlot, bool AWithExternalEditor) {
  if (FSlotListEditor && FSlotListEditor->IsEditing()) {
    // The grid is writing its editor's value into the copy: rebuilding now would close the
    // editor under it, so the refresh follows once the grid is done.
    if (FRefreshQueued) return;
    FRefreshQueued = true;
    const int index = ASlot ? ASlot->Index() : -1;
    QTimer::singleShot(0, this, [this, index, AWithExternalEditor] {
      FRefreshQueued = false;
      DoRefreshSlot(FSlots->GetSlot(index), AWithExternalEditor);
    });
    return;
  }
  DoRefreshSlot(ASlot, AWithExternalEditor);
}

void TGUIFormAgent::DoRefreshSlot(TSlot* ASlot, bool AWithExternalEditor) {
  BuildSlotListEditor();
  if (ASlot && ASlot == GetActiveSlot())
    SlotSelected(ASlot);
  else
    UpdateExternalEditorLink(ASlot);
  if (AWithExternalEditor && FExternalSlotEditorControl)
    FExternalSlotEditorControl->RefreshEditor(ASlot);
}

void TGUIFormAgent::UpdateExternalEditorLink(TSlot* ASlot) {
  if (FExternalSlotEditorControl && ASlot == GetActiveSlot())
    FExternalSlotEditorControl->SetSlot(ASlot);
  if (!FHyperlinkShowExternalTextEditor) return;
  const bool enabled = FSpeedButtonShowExternalSlotEditor->isEnabled();
  FHyperlinkShowExternalTextEditor->setText(enabled ? QStringLiteral("Show Editor")
                                                    : QStringLiteral("No available editor."));
  FHyperlinkShowExternalTextEditor->SetActive(enabled);
}

void TGUIFormAgent::UpdateHeader() {
  UpdateOkCancel();
  ConfigureButtons();
  UpdatePageToolbar();
}

void TGUIFormAgent::BuildSlotListEditor() {
  if (!FSlotListEditor) return;
  FSlotListEditor->Build();
  FLabelNoSlots->setVisible(FPanelSlotListEditorBorder->isHidden());
  // The slot column follows the captions now listed.
  HeaderColumnsMoved();
}

void TGUIFormAgent::FitSlotColumn() {
  // A width the user dragged stays; the splitter's own resizes come back here.
  if (FSlotColumnDragged || FFittingSlotColumn || !FSlotListEditor ||
      !FSplitterHeaderColumns->isVisible() || FSlotListEditor->Model()->RowCount() == 0)
    return;
  const QScopedValueRollback guard(FFittingSlotColumn, true);
  const int total = FSplitterHeaderColumns->width() - FSplitterHeaderColumns->handleWidth();
  // The values keep a third of the list and their head its least width.
  const int slot = std::min({SlotColumnFit(), FPanelSlotListEditor->width() * 2 / 3,
                             total - FPanelHeadValueColumn->minimumWidth()});
  if (slot <= 0 || slot == FSplitterHeaderColumns->sizes().value(0)) return;
  FSplitterHeaderColumns->setSizes({slot, total - slot});
}

int TGUIFormAgent::SlotColumnFit() const {
  const int fixed = FSlotListEditor->ColWidth(TSlotListEditor::ColExpander) +
                    FSlotListEditor->ColWidth(TSlotListEditor::ColSpacer) +
                    FSlotListEditor->ColWidth(TSlotListEditor::ColState);
  // Never narrower than laid out for the standard font.
  return std::max(fixed + FSlotListEditor->CaptionColumnFit(), KSlotColumnWidth);
}

int TGUIFormAgent::GetContentLeftFit() const {
  if (!FSlotListEditor || FPanelSlotListEditorBorder->isHidden() ||
      FSlotListEditor->Model()->RowCount() == 0)
    return 0;
  return (SlotColumnFit() * 3 + 1) / 2;
}

// -- slot access --

TSlot* TGUIFormAgent::GetActiveSlot() const {
  return FSlotListEditor ? FSlotListEditor->ActiveSlot() : nullptr;
}

int TGUIFormAgent::GetActiveSlotIndex() const {
  return FSlotListEditor ? FSlotListEditor->ActiveSlotIndex() : -1;
}

void TGUIFormAgent::SetActiveSlot(TSlot* ASlot) {
  if (ASlot) SetActiveSlotIndex(ASlot->Index());
}

void TGUIFormAgent::SetActiveSlotIndex(int AIndex) {
  if (FSlotListEditor) FSlotListEditor->SetActiveSlotIndex(AIndex);
}

bool TGUIFormAgent::HasInvalidValues() const {
  return FSlotListEditor && FSlotListEditor->HasInvalidValues();
}

bool TGUIFormAgent::HasNewValues() const {
  return FSlotListEditor && FSlotListEditor->HasNewValues();
}

void TGUIFormAgent::SlotValuesToStrings(TSafeStringList* AStrings, TSlot* ASlot) const {
  if (!AStrings) return;
  AStrings->Clear();
  if (!ASlot) return;
  const TSlotValues* values = ASlot->Values();
  for (qsizetype i = 0; i < values->Count(); ++i)
    AStrings->AddObject(values->GetValueStringByIndex(i), values->GetValueObjectByIndex(i));
}

int TGUIFormAgent::IndexOfSlotValue(TSlot* ASlot, const TSafeStringList* AStrings) const {
  if (!ASlot || !AStrings) return -1;
  if (const TObject* object = ASlot->VObject()) return int(AStrings->IndexOfObject(object));
  return int(AStrings->IndexOf(ASlot->Value()));
}

// -- answers for the editors --

bool TGUIFormAgent::IsVisibleSection(const QString& ASection) const {
  const QWidget* page = GetActivePage();
  if (page == FPageAdmin) return true;
  if (page == FPageExchange) return IsExchangeSection(ASection);
  if (ASection == QLatin1String("Header Passport")) return page == FPageDesign;
  return ASection != QLatin1String("Header GUI Settings") && !IsExchangeSection(ASection);
}

bool TGUIFormAgent::IsVisibleSlot(TSlot* ASlot) {
  return ASlot && IsVisibleSection(ASlot->Section());
}

QString TGUIFormAgent::GetSlotCaptionText(TSlot* ASlot) {
  if (!ASlot) return {};
  // The mark of a group child: an en dash (code 150 of the Windows code page the captions come
  // from) and three dots.
  if (ASlot->IsGroupChild())
    return QString(QChar(0x2013)) + QStringLiteral("... ") + ASlot->Caption();
  return ASlot->Caption();
}

QString TGUIFormAgent::GetSlotValueText(TSlot* ASlot) {
  TAgent* agent = Agent();
  return agent && ASlot ? agent->SlotValueToText(ASlot) : QString();
}

bool TGUIFormAgent::GetDefaultTreeView(TSlot* ASlot) {
  if (!ASlot) return true;
  const int type = ASlot->ValueListType();
  if (type == vltAgentList || type == vltUniformAgentList) return false;
  const TRecordList* records = ASlot->RecordValueList();
  return !(records && records->TableName() == QLatin1String("DataItem"));
}

bool TGUIFormAgent::GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  Q_UNUSED(ASlot)
  Q_UNUSED(APage)
  return true;
}

bool TGUIFormAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  const bool fileOrFolder = ASlot && (ASlot->IsDataType(sviSlotDataType_File) ||
                                      ASlot->IsDataType(sviSlotDataType_Folder));
  return APage == FPageDesign && !fileOrFolder;
}

bool TGUIFormAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  const bool fileOrFolder = ASlot && (ASlot->IsDataType(sviSlotDataType_File) ||
                                      ASlot->IsDataType(sviSlotDataType_Folder));
  return (APage == FPageDesign || APage == FPageExchange) && !fileOrFolder;
}

// -- slot events --

void TGUIFormAgent::SlotClick(TSlot* ASlot, const TShiftState& AShift) {
  if (!ASlot || !AShift.Double || !(AShift.Buttons & Qt::LeftButton)) return;
  if (ASlot->IsDataType(sviSlotDataType_Boolean) && ASlot->Editable() && !ASlot->IsGroupMaster())
    ASlot->SetVBoolean(!ASlot->VBoolean());
}

void TGUIFormAgent::SlotValueClick(TSlot* ASlot, const TShiftState& AShift) {
  Q_UNUSED(ASlot)
  if ((AShift.Buttons & Qt::RightButton) && FExternalSlotEditorControl)
    FExternalSlotEditorControl->Switch();
}

void TGUIFormAgent::SlotLimitsChanged(TSlot* ASlot) {
  UpdateExternalEditorLink(ASlot);
}

void TGUIFormAgent::SlotSelected(TSlot* ASlot) {
  UpdateExternalEditorLink(ASlot);
  if (ShowsSlotBlocksToolbar()) ConfigurePageToolbar(FToolbarPageSlotBlocks);
}

void TGUIFormAgent::SlotDragOver(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                                 TObject* ADragAgent, bool& AAccept) {
  TAgent* agent = Agent();
  AAccept = false;
  if (!ASlot || !agent) return;
  if (ADragSlot)
    AAccept =
        ADragSlot->IsSlot(ASlot->Name(), true) && ADragSlot->ValueList() == ASlot->ValueList();
  else if (ADragRecord)
    AAccept = agent->IsValidSlotObject(ASlot, ADragRecord);
  else if (ADragAgent)
    AAccept = AgentOf(ADragAgent) && agent->IsValidSlotObject(ASlot, ADragAgent);
}

void TGUIFormAgent::SlotDragDrop(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                                 TObject* ADragAgent) {
  TAgent* agent = Agent();
  if (!ASlot || !agent) return;
  const bool checkList = ASlot->IsDataType(sviSlotDataType_CheckList);
  if (ADragSlot) {
    ASlot->AdoptValue(ADragSlot);
  } else if (ADragRecord) {
    if (!agent->IsValidSlotObject(ASlot, ADragRecord)) return;
    if (checkList)
      ASlot->SetVIDChecked(ADragRecord->ID(), true);
    else
      ASlot->SetVRecord(ADragRecord);
  } else if (ADragAgent && AgentOf(ADragAgent)) {
    if (!agent->IsValidSlotObject(ASlot, ADragAgent)) return;
    if (checkList)
      ASlot->SetVAgentChecked(ADragAgent, true);
    else
      ASlot->SetVAgent(ADragAgent);
  }
}

namespace {

// The record a check-list drop stands for and the result values an agent brings along.
struct TCheckListDrop {
  TRecord* Record{nullptr};
  TSlot* Result{nullptr};
};

TCheckListDrop CheckListDropOf(TRecord* ADragRecord, TObject* ADragAgent) {
  TCheckListDrop drop;
  drop.Record = ADragRecord;
  if (const TAgent* agent = AgentOf(ADragAgent)) {
    drop.Record = agent->Definition();
    drop.Result = agent->Slots() ? agent->Slots()->ResultSlot() : nullptr;
  }
  return drop;
}

} // namespace

bool TGUIFormAgent::CheckListDragOver(TSlot* ASlot, TRecord* ADragRecord, TObject* ADragAgent) {
  const TRecordList* records = ASlot && ASlot->Editable() ? ASlot->RecordValueList() : nullptr;
  if (!records) return false;
  const QString table = records->TableName();
  const TCheckListDrop drop = CheckListDropOf(ADragRecord, ADragAgent);
  const TRecordList* results = drop.Result ? drop.Result->RecordValueList() : nullptr;
  return (drop.Record && drop.Record->TableName() == table) ||
         (results && results->TableName() == table);
}

void TGUIFormAgent::CheckListDragDrop(TSlot* ASlot, bool AChecked, TRecord* ADragRecord,
                                      TObject* ADragAgent) {
  TAgent* agent = Agent();
  if (!agent || !CheckListDragOver(ASlot, ADragRecord, ADragAgent)) return;
  const QString table = ASlot->RecordValueList()->TableName();
  const TCheckListDrop drop = CheckListDropOf(ADragRecord, ADragAgent);
  const TRecordList* results = drop.Result ? drop.Result->RecordValueList() : nullptr;
  if (results && results->TableName() == table) {
    TSlotValues values(ASlot->ValueList());
    values.SetValue(ASlot->Value());
    const TSlotValues* dropped = drop.Result->Values();
    for (qsizetype i = 0; i < dropped->Count(); ++i) {
      TRecord* record = dropped->GetValueRecordByIndex(i);
      if (!record || !agent->IsValidSlotObject(ASlot, record)) continue;
      if (!AChecked)
        values.RemoveEntry(record->ID());
      else if (values.IndexOf(record->ID()) < 0)
        values.Add(record->ID());
    }
    ASlot->SetValue(values.Value());
    return;
  }
  if (drop.Record && agent->IsValidSlotObject(ASlot, drop.Record))
    ASlot->SetVIDChecked(drop.Record->ID(), AChecked);
}

// -- messages --

void TGUIFormAgent::SendToAgent(qint32 AMessageID, qint32 AOption1, qint32 AOption2, TObject* ATag,
                                const QString& AText1) {
  if (TAgent* agent = Agent())
    Messenger()->Send(AMessageID, TContact(agent), AOption1, AOption2, ATag, AText1);
}

QMenu* TGUIFormAgent::AddNaviSubmenu(const char* AName, const QString& ACaption) {
  QMenu* menu = PopupMenuNavi()->addMenu(ACaption);
  menu->setObjectName(QString::fromLatin1(AName));
  menu->menuAction()->setObjectName(QString::fromLatin1(AName));
  return menu;
}

void TGUIFormAgent::FillNaviSubmenu(QMenu* AMenu, const TAgentList* AAgents) {
  AMenu->clear();
  for (qsizetype i = 0; AAgents && i < AAgents->Count(); ++i) {
    TAgent* agent = AAgents->GetAgent(i);
    if (!agent) continue;
    QAction* entry = AMenu->addAction(agent->Caption());
    const QPointer<TAgent> target = agent;
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target) Messenger()->Send(msgShowAgent, TContact(target.data()));
    });
  }
}

void TGUIFormAgent::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormHeader::MessageHandler(AMessage);
  switch (AMessage.ID) {
  case msgActiveDateChanged:
  case msgForecastChanged:
  case msgBaselineProjectChanged:
  case msgTimeDataScalingChanged:
  case msgTimeSpanChanged:
  case msgTimeDataRebuilt:
  case msgTimeDataValuesChanged:
  case msgSeriesTableRebuild:
  case msgTimeDataViewChanged:
    Response_SeriesMessage(AMessage);
    break;
  case msgAgentAdded:
    Response_AgentAdded(AMessage);
    break;
  case msgAgentListChanged:
    Response_AgentListChanged(AMessage);
    break;
  case msgNumberFormatChanged:
    Response_NumericFormatChanged(AMessage);
    break;
  case msgRefreshDefinition:
    Response_DefinitionRefreshed(AMessage);
    break;
  case msgCodesChanged:
    Response_CodesChanged(AMessage);
    break;
  case msgRefreshSlots:
    RestoreSlots();
    break;
  case msgAgentRenamed:
    Response_AgentRenamed(AMessage);
    break;
  case msgSlotChanged:
    Response_SlotChanged(AMessage);
    break;
  case msgViewSlotEditors:
    Response_ViewSlotEditors(AMessage);
    break;
  case msgManagedVisibleChanged:
  case msgManagedActiveChanged:
    ConfigureManageButton();
    break;
  case msgSlotValuesChanged:
    Response_SlotValuesChanged(AMessage);
    break;
  case msgModifiedChanged:
    Response_ModifiedChanged(AMessage);
    break;
  case msgFilesChanged:
    BuildSlotListEditor();
    break;
  case msgSlotLimitsChanged:
    Response_SlotLimitsChanged(AMessage);
    break;
  case msgDefinitionsReloaded:
    Response_DefinitionsReloaded(AMessage);
    break;
  case msgAgentDisconnected:
    Response_AgentRemoved(AMessage);
    break;
  case msgLinksChanged:
    ConfigureViewButton();
    break;
  case msgSystemSettingsSaved:
    ConfigureDataButton();
    break;
  case msgRefreshWindow:
    Response_RefreshWindow(AMessage);
    break;
  default:
    break;
  }
}

// -- series views --

TSeriesTable* TGUIFormAgent::SeriesTable() const {
  return FSeriesTable.data();
}

TSeriesChart* TGUIFormAgent::SeriesChart() const {
  return FSeriesChart.data();
}

void TGUIFormAgent::CreateSeriesViews() {
  FSeriesTable = CreateSeriesTable();
  FSeriesChart = CreateSeriesChart();
}

void TGUIFormAgent::BindSeriesViewEvents() {
  if (FSeriesTable)
    FSeriesTable->OnSeriesCellEdited = [this](const TSeriesCell& ACell, double AOldValue,
                                              bool AOldValid) {
      SeriesCellEdited(ACell, AOldValue, AOldValid);
    };
  if (FSeriesChart)
    FSeriesChart->OnCompileDataSeries = [this](TSeriesChart* AChart, TTaggedSeriesList* AList) {
      CompileDataSeries(AChart, AList);
    };
}

// The views go first, so that none of their events reaches the part of the window already gone.
void TGUIFormAgent::ReleaseSeriesViews() {
  if (TSeriesTable* table = FSeriesTable) {
    table->OnSeriesCellEdited = {};
    FSeriesTable = nullptr;
    delete table;
  }
  if (TSeriesChart* chart = FSeriesChart) {
    chart->OnCompileDataSeries = {};
    FSeriesChart = nullptr;
    delete chart;
  }
}

void TGUIFormAgent::BuildSeriesViews() {
  if (FSeriesTable) FSeriesTable->Build();
  if (FSeriesChart) FSeriesChart->Build();
}

void TGUIFormAgent::SeriesCellEdited(const TSeriesCell& ACell, double AOldValue, bool AOldValid) {
  if (!FSeriesChart) return;
  if (ACell.Valid() != AOldValid || (ACell.Valid() && ACell.Value() != AOldValue))
    FSeriesChart->Build();
}

void TGUIFormAgent::Response_SeriesMessage(TAgentMessage& AMessage) {
  using TTableResponse = void (TSeriesTable::*)(TAgentMessage&);
  using TChartResponse = void (TSeriesChart::*)(TAgentMessage&);
  // Each view answers with its response of the message's role, when it is there.
  const auto pass = [this, &AMessage](TTableResponse ATable, TChartResponse AChart) {
    if (TSeriesTable* table = FSeriesTable; table && ATable) (table->*ATable)(AMessage);
    if (TSeriesChart* chart = FSeriesChart; chart && AChart) (chart->*AChart)(AMessage);
  };
  switch (AMessage.ID) {
  case msgActiveDateChanged:
    pass(&TSeriesTable::Response_ActivePeriodChanged, nullptr);
    break;
  case msgForecastChanged:
    pass(&TSeriesTable::Response_ForecastDateChanged, &TSeriesChart::Response_ForecastDateChanged);
    break;
  case msgBaselineProjectChanged:
  case msgTimeDataViewChanged:
    if (FSeriesChart) FSeriesChart->Build();
    break;
  case msgTimeDataScalingChanged:
    pass(&TSeriesTable::Response_TimeDataScalingChanged,
         &TSeriesChart::Response_TimeDataScalingChanged);
    break;
  case msgTimeSpanChanged:
    pass(&TSeriesTable::Response_VisibleTimeSpanChanged,
         &TSeriesChart::Response_VisibleTimeSpanChanged);
    break;
  case msgTimeDataRebuilt:
    pass(&TSeriesTable::Response_TimeDataChanged, &TSeriesChart::Response_TimeDataChanged);
    break;
  case msgTimeDataValuesChanged:
    pass(&TSeriesTable::Response_TimeDataValuesChanged,
         &TSeriesChart::Response_TimeDataValuesChanged);
    break;
  case msgSeriesTableRebuild:
    if (FSeriesTable) FSeriesTable->Build();
    break;
  default:
    break;
  }
}

void TGUIFormAgent::Response_RefreshWindow(TAgentMessage& AMessage) {
  if (AMessage.Sender && AMessage.Sender == FAgent) BuildSlotListEditor();
}

void TGUIFormAgent::Response_SlotChanged(TAgentMessage& AMessage) {
  UpdateSlot(AMessage.Option1, AMessage.Option2 == 1);
}

void TGUIFormAgent::Response_ModifiedChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  ConfigureDataButton();
}

void TGUIFormAgent::Response_SlotLimitsChanged(TAgentMessage& AMessage) {
  TSlot* slot = FSlots->GetSlot(AMessage.Option1);
  const TSlotList* own = GetAgentSlots();
  const TSlot* source = own ? own->GetSlot(AMessage.Option1) : nullptr;
  if (slot && source) slot->SetLimits(source->NumericMin(), source->NumericMax(), true);
}

void TGUIFormAgent::Response_SlotValuesChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  RefreshSlot(GetActiveSlot(), true);
  UpdateHeader();
  UpdateCaption(QString());
  SlotsRefreshed();
}

void TGUIFormAgent::Response_NumericFormatChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  if (FSlotListEditor) FSlotListEditor->UpdateNumericFormat();
  if (FSeriesTable) FSeriesTable->UpdateValues();
}

void TGUIFormAgent::Response_ViewSlotEditors(TAgentMessage& AMessage) {
  const TAgent* agent = Agent();
  if (!agent || agent->Hidden()) return;
  const bool show = AMessage.Option1 == 1;
  if (show == MIOptionsShowContentLeft()->isChecked()) return;
  MIOptionsShowContentLeft()->setChecked(show);
  if (show)
    ShowContentLeft();
  else
    HideContentLeft();
}

void TGUIFormAgent::Response_DefinitionsReloaded(TAgentMessage& AMessage) {
  if (FSlotListEditor) FSlotListEditor->UpdateSlotValueTexts();
  const auto* table = dynamic_cast<const IRecordStore*>(AMessage.Sender.data());
  if (FExternalSlotEditorControl) FExternalSlotEditorControl->UpdateRecordCaptions(table);
}

void TGUIFormAgent::Response_LanguageChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  BuildSlotListEditor();
  if (FSeriesTable) FSeriesTable->UpdateSeriesHeaders();
}

// -- window --

void TGUIFormAgent::UpdateContent() {
  UpdatePages();
  BuildSeriesViews();
  UpdateCaption(QString());
  SlotsRefreshed();
}

void TGUIFormAgent::UpdateCaption(const QString& AText) {
  const TAgent* agent = Agent();
  TGUIFormPages::UpdateCaption(AText.isEmpty() && agent ? agent->Caption() : AText);
}

int TGUIFormAgent::GetIconIndex() const {
  const TAgent* agent = Agent();
  return agent ? agent->IconIndex() : -1;
}

void TGUIFormAgent::UpdateFont() {
  TGUIFormPages::UpdateFont();
  if (FSlotListEditor) FSlotListEditor->setFont(GlobalFont());
  UpdateExternalEditorFonts();
  if (FSeriesTable) FSeriesTable->UpdateFont();
  FPanelSlotListEditorHeader->setFixedHeight(FontHeight(KSlotListHeaderHeight));
  FPanelDesignShowEditor->setFixedHeight(FontHeight(KDesignShowEditorHeight));
  if (Initializing() || !FSlotListEditor) return;
  FSlotListEditor->Format();
  BuildSlotListEditor();
}

void TGUIFormAgent::UpdateExternalEditorFonts() {
  if (!FEditors.TabEditorNone) return;
  const QFont font = DesktopFont(GlobalFont());
  for (QWidget* page :
       {FEditors.TabEditorBoolean, FEditors.TabEditorCheckList, FEditors.TabEditorDate,
        FEditors.TabEditorFile, FEditors.TabEditorFileName, FEditors.TabEditorFolder,
        FEditors.TabEditorNumeric, FEditors.TabEditorOrderedList, FEditors.TabEditorSelectList,
        FEditors.TabEditorSmplSelectList, FEditors.TabEditorText})
    page->setFont(font);
  for (QLabel* label : {FEditors.LabelNumericEditorMin, FEditors.LabelNumericEditorMax}) {
    QFont own = label->font();
    own.setFamily(font.family());
    if (font.pixelSize() > 0)
      own.setPixelSize(font.pixelSize());
    else
      own.setPointSizeF(font.pointSizeF());
    label->setFont(own);
  }
  FEditors.PanelNumericEditorValue->setFixedHeight(
      QFontMetrics(font).boundingRect(QStringLiteral("1")).height() + 24);
}

void TGUIFormAgent::SetDisplayState(int AState) {
  if (AState == wsMinimized) {
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  }
  TGUIFormHeader::SetDisplayState(AState);
}

QWidget* TGUIFormAgent::GetDefaultControl() const {
  return FSlotListEditor && !FPanelSlotListEditorBorder->isHidden() ? FSlotListEditor.data()
                                                                    : nullptr;
}

void TGUIFormAgent::CloseForm() {
  FAgentReleased = true;
  close();
}

void TGUIFormAgent::FormClose() {
  TAgent* agent = Agent();
  if (agent && !FAgentReleased && agent->GUI() == this) agent->NullifyGUI();
  FAgentReleased = true;
  TGUIFormHeader::FormClose();
}

void TGUIFormAgent::DoOk() {
  // What the user is typing counts as an edit.
  if (FSlotListEditor && FSlotListEditor->IsEditing()) FSlotListEditor->EndEdit(true);
  SendToAgent(msgAdoptEditedSlots);
}

void TGUIFormAgent::DoCancel() {
  if (CancelTag() == 1) {
    RestoreSlots();
    return;
  }
  if (!GetCanClose()) return;
  if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  if (TAgent* agent = Agent(); agent && !FAgentReleased)
    agent->CloseGUI();
  else
    close();
}

void TGUIFormAgent::ShowContentLeft() {
  TGUIFormPages::ShowContentLeft();
  BuildSlotListEditor();
  if (PanelForm()->parentWidget() == this)
    if (QWidget* control = GetDefaultControl()) control->setFocus();
}

void TGUIFormAgent::ActivePageChanged() {
  BuildSlotListEditor();
  if (FExternalSlotEditorControl) FExternalSlotEditorControl->RestoreDefault();
  UpdateHeader();
}

void TGUIFormAgent::SetExchangePages(QWidget* ADownload, QWidget* AUpload) {
  FPageExchangeDownload = ADownload;
  FPageExchangeUpload = AUpload;
}

bool TGUIFormAgent::HasExchangePages() const {
  return FPageExchangeDownload || FPageExchangeUpload;
}

void TGUIFormAgent::ConfigurePage(QWidget* APage) {
  TGUIFormPages::ConfigurePage(APage);
  if (!APage) return;
  const TAgent* agent = Agent();
  if (APage == FPageExchange)
    SetPageTabVisible(APage, !HasExchangePages() && agent && agent->EnabledExchange());
  else if (APage == FPageExchangeDownload)
    SetPageTabVisible(APage, agent && agent->EnabledExchangeDownload());
  else if (APage == FPageExchangeUpload)
    SetPageTabVisible(APage, agent && agent->EnabledExchangeUpload());
  if (APage == FPageAdmin) SetPageTabVisible(APage, User() && User()->GetIsSysAdmin());
}

QWidget* TGUIFormAgent::GetPageToolbar(QWidget* APage) const {
  if (APage && (APage == FPageExchange || APage == FPageExchangeDownload ||
                APage == FPageExchangeUpload))
    return FToolbarPageExchange;
  if (APage && APage == FPageAdmin) return FToolbarPageAdmin;
  return nullptr;
}

bool TGUIFormAgent::ShowsSlotBlocksToolbar() const {
  return GetPageToolbar(GetActivePage()) == FToolbarPageSlotBlocks && FToolbarPageSlotBlocks;
}

int TGUIFormAgent::ActiveBlockIndex() const {
  const TSlot* slot = GetActiveSlot();
  const TAgent* agent = Agent();
  const TSlotBlockList* blocks = agent ? agent->SlotBlocks() : nullptr;
  if (!slot || !slot->Block() || !blocks) return -1;
  // The copy may still name a block the agent has freed; only live blocks are compared.
  for (int i = 0; i < blocks->Count(); ++i)
    if (static_cast<const ISlotBlock*>(blocks->GetBlock(i)) == slot->Block()) return i;
  return -1;
}

bool HasFilledSlot(const TSlotList* ASlots, const QString& AIDNameBase) {
  for (qsizetype i = 0; ASlots && i < ASlots->Count(); ++i) {
    const TSlot* slot = ASlots->GetSlot(int(i));
    if (slot && slot->IDNameBase() == AIDNameBase && slot->Enabled() && !slot->Empty()) return true;
  }
  return false;
}

void TGUIFormAgent::ConfigurePageToolbar(QWidget* AToolbarPage) {
  TGUIFormPages::ConfigurePageToolbar(AToolbarPage);
  const TAgent* agent = Agent();
  if (!AToolbarPage) return;
  if (!agent) {
    if (AToolbarPage == FToolbarPageExchange) ConfigureExchangePagesButtons();
    return;
  }
  if (AToolbarPage == FToolbarPageSlotBlocks) {
    const TSlotBlockList* blocks = agent->SlotBlocks();
    if (!GetActiveSlot() || !blocks) return;
    const bool inBlock = ActiveBlockIndex() >= 0;
    FToolButtonBlockInsert->setEnabled(inBlock);
    FToolButtonBlockDelete->setEnabled(inBlock);
    FToolButtonBlockDeleteAll->setEnabled(blocks->Count() >= 1);
  } else if (AToolbarPage == FToolbarPageExchange) {
    const bool download = agent->EnabledExchangeDownload();
    const bool upload = agent->EnabledExchangeUpload();
    FToolButtonExchangeSnap->setEnabled(download);
    if (agent->CanExchangeMultiple()) {
      // An agent exchanging many records has no record of its own: what is chosen counts.
      FToolButtonExchangeDownload->setEnabled(
          download && HasFilledSlot(FSlots.get(), QStringLiteral("Download Records")));
      FToolButtonExchangeUpload->setEnabled(
          upload && HasFilledSlot(FSlots.get(), QStringLiteral("Upload Records")));
    } else {
      FToolButtonExchangeDownload->setEnabled(download && agent->RemoteDefinition());
      FToolButtonExchangeUpload->setEnabled(upload && User() &&
                                            User()->CanWriteRecord(agent->Definition()));
    }
    const TSlot* full = FSlots->GetSlotByName(QStringLiteral("Exchange Full Selection"));
    FToolButtonExchangeRefresh->setVisible(full != nullptr);
    FToolButtonExchangeRefresh->setEnabled(full && full->VBoolean());
    ConfigureExchangePagesButtons();
  }
}

void TGUIFormAgent::ConfigureExchangePagesButtons() {
  if (!HasExchangePages()) return;
  const QWidget* page = GetActivePage();
  const bool download = page == FPageExchangeDownload;
  FToolButtonExchangeSnap->setVisible(download);
  FToolButtonExchangeDownload->setVisible(download);
  FToolButtonExchangeUpload->setVisible(page == FPageExchangeUpload);
  // The pages show only while their direction is enabled; here the chosen records alone count.
  FToolButtonExchangeDownload->setEnabled(
      HasFilledSlot(FSlots.get(), QStringLiteral("Download Records")));
  FToolButtonExchangeUpload->setEnabled(
      HasFilledSlot(FSlots.get(), QStringLiteral("Upload Records")));
}

void TGUIFormAgent::BlockCommand(int ACommand) {
  switch (ACommand) {
  case 0:
    SendToAgent(msgAddSlotBlock, -1);
    break;
  case 1:
    SendToAgent(msgAddSlotBlock, ActiveBlockIndex());
    break;
  default:
    if (const int block = ActiveBlockIndex(); block >= 0) SendToAgent(msgDeleteSlotBlock, block);
    break;
  }
}

// -- menus --

void TGUIFormAgent::ConfigureManageButton() {
  ConfigureManageMenu();
  UpdateMenuButton(ToolButtonManage());
}

void TGUIFormAgent::ConfigureDataButton() {
  ConfigureDataMenu();
  UpdateMenuButton(ToolButtonData());
}

void TGUIFormAgent::ConfigureManageMenu() {
  TGUIFormPages::ConfigureManageMenu();
  const TAgent* agent = Agent();
  if (!agent || !FMIManageManager) return;
  const TAgent* manager = agent->Manager();
  FMIManageManager->setVisible(manager && !manager->Hidden());
  if (manager) FMIManageManager->setText(manager->Name());
  const IRecordStore* proxy = agent->DefinitionProxy();
  const TAgent* store = StoreAgent(proxy);
  FMIManageMetadata->setVisible(store && !store->Hidden());
  const bool local = proxy && proxy->IsLocalUserStore();
  const bool named = User() && !User()->GetIsAnonymous();
  FMIManageRename->setVisible(local && named && !agent->AutomaticNaming());
  FMIManageClone->setVisible(local && named);
  FMIManageErase->setVisible(local && named);
  const TSlot* visible =
      FSlots ? FSlots->GetSlotByName(QStringLiteral("Managed Visible")) : nullptr;
  FMIManageVisible->setVisible(visible != nullptr);
  FMIManageVisible->setChecked(visible && visible->VBoolean());
  const TSlot* active = FSlots ? FSlots->GetSlotByName(QStringLiteral("Managed Active")) : nullptr;
  FMIManageActive->setVisible(active != nullptr);
  FMIManageActive->setChecked(active && active->VBoolean());
}

void TGUIFormAgent::EraseAgent() {
  TAgent* agent = Agent();
  if (!agent || !agent->Manager()) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Destroy this agent and delete its local metadata definition?"));
  dialog.TextYes().Add(QStringLiteral("Yes, remove this agent from local database."));
  dialog.TextNo().Add(QStringLiteral("No, keep this agent."));
  if (dialog.Ask(QStringLiteral("Confirmation")) != drFirst) return;
  // The dialog may have outlived the agent.
  if (TAgent* still = Agent(); still && still->Manager())
    Messenger()->Send(msgDeleteAgent, TContact(still->Manager()), 0, 0,
                      static_cast<TObject*>(still));
}

void TGUIFormAgent::ConfigureDataMenu() {
  TGUIFormPages::ConfigureDataMenu();
  const TAgent* agent = Agent();
  if (!agent) return;
  try {
    const bool can = agent->CanSave();
    const bool modified = agent->Modified();
    MIDataSave()->setVisible(can);
    MIDataSave()->setEnabled(modified);
    MIDataLoad()->setVisible(can);
    MIDataLoad()->setEnabled(modified &&
                             !(agent->HasIniFile() && !QFileInfo::exists(agent->IniFile())));
  } catch (const std::exception&) {
    MIDataSave()->setVisible(false);
    MIDataLoad()->setVisible(false);
  }
}

QString TGUIFormAgent::SlotFolder(const TSlot* ASlot) {
  if (!ASlot) return {};
  if (ASlot->IsDataType(sviSlotDataType_Folder)) return ASlot->VFolder();
  return ExtractFileFolder(ASlot->Value());
}

QList<TSlot*> TGUIFormAgent::FolderSlots() const {
  QList<TSlot*> found;
  for (qsizetype i = 0; FSlots && i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    if (!slot || !slot->Enabled()) continue;
    if (!slot->IsDataType(sviSlotDataType_Folder) && !slot->IsDataType(sviSlotDataType_File))
      continue;
    // An unset folder is not a missing one: nothing could be made for it.
    if (SlotFolder(slot).isEmpty()) continue;
    if (const_cast<TGUIFormAgent*>(this)->IsVisibleSlot(slot)) found << slot;
  }
  return found;
}

void TGUIFormAgent::ConfigureRunMenu() {
  TGUIFormPages::ConfigureRunMenu();
  const TAgent* agent = Agent();
  MIRunRun()->setVisible(agent && agent->CanRun());
  if (!FMIRunCreateFolders) return;
  FMIRunCreateFolders->setVisible(false);
  FMIRunCreateFolders->setEnabled(false);
  if (HasNewValues()) return;
  for (const TSlot* slot : FolderSlots()) {
    FMIRunCreateFolders->setVisible(true);
    if (!FolderExists(SlotFolder(slot))) {
      FMIRunCreateFolders->setEnabled(true);
      break;
    }
  }
}

void TGUIFormAgent::SetButtonCaption(QToolButton* AButton, QAction* AItem) {
  if (AButton == ToolButtonRun()) {
    AButton->setText(AItem && AItem == FMIRunCreateFolders ? QStringLiteral("Create")
                                                           : QStringLiteral("Run"));
    return;
  }
  TGUIFormPages::SetButtonCaption(AButton, AItem);
}

void TGUIFormAgent::ConfigureRefreshButton() {
  const TAgent* agent = Agent();
  ToolButtonRefresh()->setVisible(agent && agent->CanRefresh());
}

void TGUIFormAgent::CreateFolders() {
  bool failed = false;
  for (const TSlot* slot : FolderSlots()) {
    try {
      if (!QDir().mkpath(SlotFolder(slot))) failed = true;
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) {
    ModalDialog().Inform(QStringLiteral("Problem"),
                         QStringLiteral("Failed to create all folders."));
    for (qsizetype i = 0; i < FSlots->Count(); ++i)
      if (TSlot* slot = FSlots->GetSlot(int(i)); slot && slot->IsDataType(sviSlotDataType_Folder))
        slot->Expand();
  }
  BuildSlotListEditor();
  ConfigureDataButton();
  ConfigureRunButton();
}

void TGUIFormAgent::PopupMenuSlotPopup() {
  FMISlotShowRecordProxy->setVisible(false);
  FMISlotCreateFolder->setVisible(false);
  FMISlotWash->setVisible(false);
  TSlot* slot = GetActiveSlot();
  TAgent* agent = Agent();
  if (!slot || !agent) return;
  const bool editable = slot->Editable();
  const bool checkList = slot->IsDataType(sviSlotDataType_CheckList);
  FMISlotClear->setVisible(editable && !checkList);
  FMISlotCheckAll->setVisible(editable && checkList);
  FMISlotUncheckAll->setVisible(editable && checkList);
  FMISlotPaste->setVisible(editable && slot->IsDataType(sviSlotDataType_OrderedList));
  if (slot->IsDataType(sviSlotDataType_Folder)) {
    FMISlotCreateFolder->setVisible(true);
    FMISlotCreateFolder->setEnabled(!FolderExists(slot->VFolder()));
  }
  FMISlotWash->setVisible(true);
  FMISlotWash->setEnabled(editable);
  const TRecordList* records = slot->RecordValueList();
  const TAgent* store = records ? StoreAgent(records->Proxy()) : nullptr;
  FMISlotShowRecordProxy->setVisible(store && store != agent && !store->Hidden());
  const TSlot* own = agent->Slots()->GetSlot(slot->Index());
  const bool synchronize =
      own && own->Equals(slot) && agent->SubAgents() && agent->SubAgents()->Count() > 0;
  FMISlotSynchronizeSubs->setEnabled(synchronize);
  FMISlotSynchronizeDownstream->setEnabled(synchronize);
  const TSlotBlockList* blocks = agent->SlotBlocks();
  const bool blockItems = blocks && blocks->Editable() && ShowsSlotBlocksToolbar();
  for (QAction* item :
       {FMISlotAddBlock, FMISlotInsertBlock, FMISlotRemoveBlock, FMISlotRemoveAllBlocks})
    item->setVisible(blockItems);
  FMISlotRemoveAllBlocks->setEnabled(blocks && blocks->Count() > 1);
}

// -- admin tool bar --

void TGUIFormAgent::AdminSlotsToXML() {
  FMemoAdmin->clear();
  QStringList lines;
  for (qsizetype i = 0; i < FSlots->Count(); ++i)
    if (const TSlot* slot = FSlots->GetSlot(int(i))) lines << slot->XML();
  FMemoAdmin->setPlainText(lines.join(QLatin1Char('\n')));
}

void TGUIFormAgent::AdminRegistry() {
  const TAgent* agent = Agent();
  FMemoAdmin->setPlainText(agent && agent->Registry() ? agent->Registry()->Text() : QString());
}

void TGUIFormAgent::AdminHelpFile() {
  FMemoAdmin->clear();
  const TSlotList* own = GetAgentSlots();
  QStringList lines;
  for (qsizetype i = 0; own && i < own->Count(); ++i) {
    const TSlot* slot = own->GetSlot(int(i));
    if (slot && slot->RegistryModified())
      lines << slot->Name() + QStringLiteral(": ") + slot->Value() + QStringLiteral(" | ") +
                   slot->RegistryValue();
  }
  FMemoAdmin->setPlainText(lines.join(QLatin1Char('\n')));
}

// -- keys, mouse and drags --

void TGUIFormAgent::SlotListEditorKeyPreview(QObject* ASender, int& AKey,
                                             Qt::KeyboardModifiers AShift) {
  Q_UNUSED(ASender)
  const Qt::KeyboardModifiers shift =
      AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (shift == Qt::ControlModifier && AKey == Qt::Key_S) {
    if (MIDataSave()->isVisible() && MIDataSave()->isEnabled()) {
      DoSave();
      AKey = 0;
    }
    return;
  }
  HandleEditorKey(AKey, AShift);
}

void TGUIFormAgent::HandleEditorKey(int& AKey, Qt::KeyboardModifiers AShift) {
  Q_UNUSED(AShift)
  if (!FSlotListEditor || FSlotListEditor->EditMode()) return;
  if (AKey == Qt::Key_Space) {
    FSlotListEditor->SetEditMode(true);
    AKey = 0;
  } else if (IsEnterKey(AKey)) {
    AKey = 0;
    if (ToolButtonOk()->isEnabled())
      DoOk();
    else if (ToolButtonCancel()->isEnabled())
      DoCancel();
  } else if (AKey == Qt::Key_Escape) {
    AKey = 0;
    DoCancel();
  }
}

void TGUIFormAgent::FitShowExternalEditorButton() {
  QToolButton* button = FSpeedButtonShowExternalSlotEditor;
  const QFontMetrics metrics = button->fontMetrics();
  const int caption = metrics.horizontalAdvance(button->text()) +
                      2 * metrics.horizontalAdvance(QLatin1Char(' '));
  // The columns' heads keep three quarters of the list's header.
  const bool iconOnly = caption > FPanelSlotListEditorHeader->width() / 4;
  button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
}

void TGUIFormAgent::HeaderColumnsMoved() {
  FitShowExternalEditorButton();
  if (!FSlotListEditor) return;
  FitSlotColumn();
  FSlotListEditor->HeaderResized(FPanelHeadSlotColumn->width());
  FSlotListEditor->UpdateSize();
}

void TGUIFormAgent::StartAgentDrag() {
  TAgent* agent = Agent();
  if (!agent) return;
  auto* data = new TDragObjectMimeData;
  data->DragAgent = agent;
  data->Source = this;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::LinkAction);
}

bool TGUIFormAgent::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The event type is tested before the editor pointer: while the editor is being destroyed its
  // viewport still sends events, and reading the pointer then downcasts a half-destroyed widget.
  const QEvent::Type type = AEvent->type();
  if ((AWatched == FPanelSlotListEditor || AWatched == FPanelHeadSlotColumn) && type == QEvent::Resize) {
    HeaderColumnsMoved();
  } else if (type == QEvent::MouseButtonDblClick && FSlotListEditor &&
             AWatched == FSlotListEditor->viewport()) {
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    int row = -1;
    int col = -1;
    if (mouse->button() == Qt::LeftButton &&
        FSlotListEditor->CellAt(mouse->position().toPoint(), row, col))
      if (TSlot* slot = FSlotListEditor->SlotOfRow(row)) {
        TShiftState shift;
        shift.Keys =
            mouse->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        shift.Buttons = mouse->buttons() | mouse->button();
        shift.Double = true;
        SlotClick(slot, shift);
      }
  } else if (AWatched->objectName() == QLatin1String("ToolBarMenu")) {
    if (type == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(AEvent);
      FDragArmed = mouse->button() == Qt::LeftButton;
      FDragStart = mouse->position().toPoint();
    } else if (type == QEvent::MouseMove && FDragArmed) {
      const auto* mouse = static_cast<QMouseEvent*>(AEvent);
      if ((mouse->buttons() & Qt::LeftButton) &&
          (mouse->position().toPoint() - FDragStart).manhattanLength() >=
              QApplication::startDragDistance()) {
        FDragArmed = false;
        StartAgentDrag();
        return true;
      }
    } else if (type == QEvent::MouseButtonRelease) {
      FDragArmed = false;
    }
  }
  return TGUIFormPages::eventFilter(AWatched, AEvent);
}
