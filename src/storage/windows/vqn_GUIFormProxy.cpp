/*
 * Shows a record store in a window: a tree for browsing and filtering, pages for duplicating and
 * importing, and menus whose items follow the page, the user and the store's state. The tree works
 * on the store's own record list and the import grid on its import list, both joined once the
 * window is constructed. A choice in the tree goes into the slot Field0 of the window's slot copy,
 * and a record chosen by the store comes back the same way. Commands travel to the store as
 * messages, while bulk edits write the records directly between BeginUpdate and EndUpdate and then
 * call RecordsModified. The store's own messages in turn refresh the tree, the filter and the
 * grid. The store may be gone before its window, so it is asked for anew and tested.
 */
#include "storage/windows/vqn_GUIFormProxy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "gui/dialogs/folderBrowse.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"
#include "gui/grids/vqn_GUIGridModel.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/vqn_Agents_LocalProxy.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_ProxyManager.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// These texts are compared with slot names and slot sections character by character. A text that
// differs raises no error: the lookup finds nothing and the page or command that needs the slot
// just does nothing.
const QString FormProxySlotRecords = QStringLiteral("Records");
const QString FormProxySlotField = QStringLiteral("Field");
const QString SlotField0 = QStringLiteral("Field0");
const QString HeaderTable = QStringLiteral("Header Table");
const QString FormProxyHeaderSelect = QStringLiteral("Header Select");
const QString FormProxyHeaderRecordValues = QStringLiteral("Header Record Values");
const QString FormProxyHeaderFieldDefinitions = QStringLiteral("Header Field Definitions");
const QString FieldRegistry = QStringLiteral("Registry");
const QString FieldSubs = QStringLiteral("Subs");
const QString FieldModified = QStringLiteral("Modified");
const QString DownloadRecords = QStringLiteral("Download Records");
const QString UploadRecords = QStringLiteral("Upload Records");

// One replaceable dialog function shared by all store windows, made on first use. While it is
// empty, ExportRecords takes DesktopSaveDialog instead.
TProxySaveDialog& SaveDialog() {
  static TProxySaveDialog dialog;
  return dialog;
}

// Null when there is no main window or when its object is no widget; a file dialog is then opened
// without a parent.
QWidget* MainWindowWidget() {
  const IMainWindow* main = Services().MainWindow;
  return main ? qobject_cast<QWidget*>(main->MainWindowObject()) : nullptr;
}

// Returns the chosen path, or an empty text when the user cancels.
QString DesktopSaveDialog(const QString& AFolder, const QString& AFile,
                          const QString& ADefaultExtension) {
  // exec() runs its own event loop, in which the main window, and with it this child, may be
  // destroyed. The guarded pointer then turns null and is tested after exec() before the selection
  // is read.
  QPointer<QFileDialog> dialog = new QFileDialog(MainWindowWidget(), QString(), AFolder);
  // The dialog must outlive its closing, since selectedFiles() is read afterwards; it is deleted
  // by hand below.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(ADefaultExtension);
  FitFileDialogColumns(dialog);
  dialog->selectFile(AFile);
  const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
  const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
  delete dialog.data();
  return chosen.value(0);
}

// The system agent's folder, or the platform's one when there is no agent or it names none.
QString TemporaryFolder() {
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString folder = system ? system->TemporaryFolder() : QString();
  return folder.isEmpty() ? QDir::tempPath() : folder;
}

// Null without a directory service, or when the service is of another class; callers test for it
// before they ask for a manager.
TStoreDirectory* FormProxyDirectory() {
  return dynamic_cast<TStoreDirectory*>(Services().Stores);
}

// Fields whose texts the grid shows as blank. Code that writes cells back or compares them with
// records must take this into account, because the blank cell says nothing about the record's
// value.
bool IsHiddenField(const QString& AFieldName) {
  return AFieldName == FieldRegistry || AFieldName == FieldSubs;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it on every way out of the scope, and copying is barred because a copy would restore
// twice.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QVBoxLayout* TightVBox(QWidget* AWidget) {
  auto* layout = new QVBoxLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

} // namespace

// ---- TRecordProfGrid ----

TRecordProfGrid::TRecordProfGrid(QWidget* AParent, TFieldDefinitionList* AFieldDefinitions,
                                 TRecordList* ARecords, TEventRecordIDSelected AOnRecordSelected)
    : TGrid(AParent), FFieldDefinitions(AFieldDefinitions), FRecords(ARecords),
      FOnRecordSelected(std::move(AOnRecordSelected)) {
  // The field definitions, the record list and the callback come from the caller. The grid keeps
  // the two pointers without owning them.
  setObjectName(QStringLiteral("RecordProfGrid"));
  setWordWrap(false);
  SetShowHints(false);
  SetPasteAddsRows(true);
  SetKeyboardPaste(true);
  SetDefaultRowHeight(DefaultRowHeight() + 8);
  horizontalHeader()->setSortIndicatorShown(true);
  SyncViewOptions();
  // Changes are looked for when the current cell moves, so text typed into a cell counts as a
  // modification only from then on.
  connect(this, &TGrid::currentCellChanged, this, [this] { CheckModified(); });
  connect(this, &TGrid::cellClicked, this, [this](int ARow, int) { RowClicked(ARow); });
  // Row 0 is the caption row: a double click there sorts, one on a data row is left alone.
  connect(this, &TGrid::cellDoubleClicked, this, [this](int ARow, int ACol) {
    if (ARow == 0) SortByColumn(ACol);
  });
  // A grid without columns stays hidden and unfilled. A later Fill, once fields exist, makes it
  // visible again.
  if (!FFieldDefinitions || FFieldDefinitions->Count() == 0) {
    hide();
    return;
  }
  Fill();
}

// Column numbers are field numbers, so the definition is found by the column directly. The name is
// empty where no definition exists.
QString TRecordProfGrid::FieldNameOf(int ACol) const {
  const TFieldDefinition* definition =
      FFieldDefinitions ? FFieldDefinitions->FieldDefinitions(ACol) : nullptr;
  return definition ? definition->FieldName() : QString();
}

bool TRecordProfGrid::IsEmptyColumn(int ACol) const {
  return IsHiddenField(FieldNameOf(ACol));
}

// Null for a row that was never bound, such as the blank row of an empty grid. Since a place and
// no pointer is kept, the binding holds only while the list keeps its order; after records are
// removed or moved the grid must be bound again.
TRecord* TRecordProfGrid::RowRecord(int ARow) const {
  // A row knows its record by the record's place in the list, looked up anew each time.
  const QVariant index = Model()->CellObject(ARow, 0);
  return FRecords && index.isValid() ? FRecords->Records(index.toLongLong()) : nullptr;
}

// An empty ID is refused first because blank rows have an empty ID cell and would match it. The
// search starts below the caption row, so a found row is at least 1.
int TRecordProfGrid::RowOfRecordID(const QString& AID) const {
  if (AID.isEmpty()) return -1;
  for (int row = 1; row < Model()->RowCount(); ++row)
    if (Model()->CellText(row, 0) == AID) return row;
  return -1;
}

void TRecordProfGrid::UpdateHeader() {
  const int count = FFieldDefinitions ? int(FFieldDefinitions->Count()) : 0;
  // With a different number of columns the captions would land on the wrong fields, so nothing is
  // written. Fill sets the size first and then calls this.
  if (Model()->ColCount() != count) return;
  for (int col = 0; col < count; ++col) {
    Model()->SetCellText(0, col, FieldNameOf(col));
    Model()->SetCellAlignment(0, col, Qt::AlignCenter);
  }
}

// Writes the texts and the read-only state of one row, but not its binding to a record, which the
// callers set. Without a record the row becomes blank and, apart from the ID cell, editable.
void TRecordProfGrid::WriteRow(int ARow, const TRecord* ARecord) {
  TGridModel* model = Model();
  // Without a user agent nobody can be matched with the owner, and the row is read-only. For a
  // record of user 7 shown to user 12, every cell is locked; shown to user 7, all but the ID cell
  // are open.
  const IUserAgent* user = Services().UserAgent;
  // Only the owner of a record edits it here.
  const bool readOnly = ARecord && (!user || ARecord->UserID() != user->GetUserID());
  model->SetCellText(ARow, 0, ARecord ? ARecord->ID() : QString());
  model->SetCellAlignment(ARow, 0, Qt::AlignCenter);
  // The ID cell is locked whoever the user is: the table assigns IDs, they are not typed.
  model->SetCellReadOnly(ARow, 0, true);
  for (int col = 1; col < model->ColCount(); ++col) {
    const TRecordField* field = ARecord ? ARecord->Fields(col) : nullptr;
    model->SetCellText(ARow, col, field && !IsEmptyColumn(col) ? field->StrValue() : QString());
    model->SetCellReadOnly(ARow, col, readOnly);
  }
}

// Rebuilds the whole grid from the definitions and the record list. Text typed or pasted but not
// yet taken into records is lost.
void TRecordProfGrid::Fill() {
  const int count = FFieldDefinitions ? int(FFieldDefinitions->Count()) : 0;
  setVisible(count > 0);
  if (count == 0) return;
  const int records = FRecords ? int(FRecords->Count()) : 0;
  BeginUpdate();
  Model()->ClearCells();
  // The caption row plus one row per record, and at least one data row to type into: 3 records
  // give 4 rows, 0 records give 2.
  Model()->SetSize(std::max(2, records + 1), count);
  SetFixedRows(1);
  SetFixedCols(1);
  UpdateHeader();
  for (int row = 1; row < Model()->RowCount(); ++row) {
    // Row 1 shows record 0, hence the shift by one. The spare row of an empty list gets no record
    // and no binding.
    const TRecord* record = row - 1 < records ? FRecords->Records(row - 1) : nullptr;
    WriteRow(row, record);
    if (record) Model()->SetCellObject(row, 0, qlonglong(row - 1));
  }
  MarkActiveRow();
  EndUpdate();
  // The cells have just been written from the records, so no difference can be left.
  SetModified(false);
}

// Leaves the captions and one blank editable row. The record list behind the grid is not touched;
// it is emptied at the next ImportRecords.
void TRecordProfGrid::Clear() {
  const TWaitCursor cursor;
  BeginUpdate();
  Model()->SetRowCount(2);
  for (int col = 0; col < Model()->ColCount(); ++col)
    Model()->ClearCell(1, col);
  WriteRow(1, nullptr);
  EndUpdate();
}

// Column 0 is not looked at: a grid in which only ID cells are filled counts as empty, in
// agreement with ImportRecords, which takes nothing from such rows.
bool TRecordProfGrid::Empty() const {
  for (int row = 1; row < Model()->RowCount(); ++row)
    for (int col = 1; col < Model()->ColCount(); ++col)
      if (!Model()->CellText(row, col).isEmpty()) return false;
  return true;
}

// Turns the rows into new records in the bound list. With rows 1 and 3 filled and row 2 blank, the
// list gets two records, row 1 is bound to place 0, row 3 to place 1, and row 2 to none.
void TRecordProfGrid::ImportRecords() {
  if (!FRecords) return;
  // Cleared first, so that importing twice does not add the same rows to those of the earlier run.
  FRecords->Clear();
  TGridModel* model = Model();
  for (int row = 1; row < model->RowCount(); ++row) {
    bool any = false;
    for (int col = 1; col < model->ColCount() && !any; ++col)
      any = !model->CellText(row, col).isEmpty();
    if (!any) {
      // The old place would now point to a record made from another row.
      model->SetCellObject(row, 0, QVariant());
      continue;
    }
    // A new record is built for each filled row even if the row was bound before; column 0 is not
    // read, so the ID cell has no influence.
    auto* record = new TRecord(FRecords, FFieldDefinitions);
    record->Build();
    for (int col = 1; col < model->ColCount(); ++col)
      if (FieldNameOf(col) != FieldModified) record->SetValues(col, model->CellText(row, col));
    model->SetCellObject(row, 0, qlonglong(FRecords->AddRecord(record)));
  }
}

// Writes the cells back into the bound records. Rows without a record are passed over: only
// ImportRecords makes records from them.
void TRecordProfGrid::Commit() {
  TGridModel* model = Model();
  for (int row = 1; row < model->RowCount(); ++row) {
    TRecord* record = RowRecord(row);
    if (!record) continue;
    for (int col = 1; col < model->ColCount(); ++col) {
      const QString name = FieldNameOf(col);
      // The cells of hidden fields are blank whatever the record holds, so writing them back would
      // wipe its values. The Modified field is not taken from the grid either.
      if (IsHiddenField(name) || name == FieldModified) continue;
      record->SetValues(col, model->CellText(row, col));
    }
  }
  SetModified(false);
  // The selection is the same, but the record behind it may have new values, so the listener is
  // called as if it had been chosen again.
  if (FOnRecordSelected) FOnRecordSelected(FActiveRecordID);
}

// Restores the cells from the records. A row without a record turns blank, so newly typed rows are
// discarded too.
void TRecordProfGrid::Rollback() {
  for (int row = 1; row < Model()->RowCount(); ++row)
    WriteRow(row, RowRecord(row));
  MarkActiveRow();
  SetModified(false);
}

// Finds the row by the record object and not by the ID text, so it also works when the ID shown in
// the row is out of date. Unsaved text in that row is overwritten.
void TRecordProfGrid::UpdateRecord(const TRecord* ARecord) {
  if (!ARecord) return;
  for (int row = 1; row < Model()->RowCount(); ++row)
    if (RowRecord(row) == ARecord) {
      WriteRow(row, ARecord);
      MarkActiveRow();
      return;
    }
}

// For a row without a record the comparison is with empty texts, so any filled cell counts as a
// difference. Hidden columns are left out because their blank cells would differ from every filled
// field.
bool TRecordProfGrid::RowDiffers(int ARow) const {
  const TRecord* record = RowRecord(ARow);
  for (int col = 1; col < Model()->ColCount(); ++col) {
    if (IsEmptyColumn(col)) continue;
    const TRecordField* field = record ? record->Fields(col) : nullptr;
    if (Model()->CellText(ARow, col) != (field ? field->StrValue() : QString())) return true;
  }
  return false;
}

void TRecordProfGrid::CheckModified() {
  bool modified = false;
  for (int row = 1; row < Model()->RowCount() && !modified; ++row)
    modified = RowDiffers(row);
  SetModified(modified);
}

// The listener hears only real changes of the state. CheckModified runs on each move of the
// current cell and would otherwise call it every time.
void TRecordProfGrid::SetModified(bool AValue) {
  if (FModified == AValue) return;
  FModified = AValue;
  if (FOnModifiedChanged) FOnModifiedChanged();
}

// The name is read from the caption row, so it is only right after UpdateHeader has written the
// captions.
QString TRecordProfGrid::ActiveFieldName() const {
  return Model()->CellText(0, CurrentCol());
}

// Goes by the ID text in the row, so it must run again whenever rows have been rewritten or moved.
// The style is changed only where it differs, and with no active ID every row loses its bold type.
void TRecordProfGrid::MarkActiveRow() {
  TGridModel* model = Model();
  for (int row = 1; row < model->RowCount(); ++row) {
    const bool bold = !FActiveRecordID.isEmpty() && model->CellText(row, 0) == FActiveRecordID;
    if (model->CellStyle(row, 0).Bold != bold)
      model->ModifyCellStyle(row, 0, [bold](TGridCellStyle& AStyle) { AStyle.Bold = bold; });
  }
}

// The listener is told even when no row shows the ID; only the move of the current cell needs a
// row.
void TRecordProfGrid::SetActiveRecordID(const QString& AID) {
  if (AID == FActiveRecordID) return;
  // Stored before the current cell moves: that move triggers CheckModified and possibly a
  // listener, which then already finds the new ID. A listener that sets the same ID again ends at
  // the test above.
  FActiveRecordID = AID;
  const int row = RowOfRecordID(AID);
  // Column 0 is the fixed ID column, so the current cell goes to column 1 at least.
  if (row > 0) SetCurrentCell(row, std::max(1, CurrentCol()));
  MarkActiveRow();
  if (FOnRecordSelected) FOnRecordSelected(AID);
}

// Clicks on the caption row are ignored. A click on a blank row passes an empty ID, and no record
// is active any more.
void TRecordProfGrid::RowClicked(int ARow) {
  if (ARow < 1 || ARow >= Model()->RowCount()) return;
  SetActiveRecordID(Model()->CellText(ARow, 0));
}

// Sorts the rows on the screen only; the record list keeps its order, which the stored places rely
// on. Fewer than three rows means at most one data row, and there is nothing to sort.
void TRecordProfGrid::SortByColumn(int ACol) {
  TGridModel* model = Model();
  if (ACol < 0 || ACol >= model->ColCount() || model->RowCount() < 3) return;
  // The same column again reverses the direction, another column starts ascending: column 2, 2, 3
  // gives up, down, up.
  FSortedDown = ACol == FSortedCol ? !FSortedDown : false;
  FSortedCol = ACol;
  // All that must travel with a row: its texts, even unsaved ones, its binding to a record and the
  // lock of each cell. Without the binding Commit would write the texts into another row's record.
  struct TRow {
    QStringList Texts;
    QVariant Object;
    QList<bool> ReadOnly;
  };
  QList<TRow> rows;
  for (int row = 1; row < model->RowCount(); ++row) {
    TRow entry;
    entry.Object = model->CellObject(row, 0);
    for (int col = 0; col < model->ColCount(); ++col) {
      entry.Texts << model->CellText(row, col);
      entry.ReadOnly << model->CellStyle(row, col).ReadOnly;
    }
    rows << entry;
  }
  const bool down = FSortedDown;
  // Rows with equal texts keep their present order, so sorting by one column and then another
  // gives a combined order. Numbers are compared as text, which puts 10 before 9. The comparison
  // is strict in both directions, as std::stable_sort demands.
  std::stable_sort(rows.begin(), rows.end(), [ACol, down](const TRow& A, const TRow& B) {
    const int order = QString::localeAwareCompare(A.Texts.at(ACol), B.Texts.at(ACol));
    return down ? order > 0 : order < 0;
  });
  BeginUpdate();
  for (int row = 1; row < model->RowCount(); ++row) {
    const TRow& entry = rows.at(row - 1);
    model->SetCellObject(row, 0, entry.Object);
    for (int col = 0; col < model->ColCount(); ++col) {
      model->SetCellText(row, col, entry.Texts.at(col));
      model->SetCellReadOnly(row, col, entry.ReadOnly.at(col));
    }
  }
  // Bold type was not moved with the rows and must be set again for the active ID.
  MarkActiveRow();
  EndUpdate();
  horizontalHeader()->setSortIndicator(ACol, down ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// ---- TGUIFormProxy ----

TGUIFormProxy::TGUIFormProxy(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  // Only the frames and menus are made here. Whatever needs the store or its slots waits for
  // AfterConstruction.
  setObjectName(QStringLiteral("GUIFormProxy"));
  BuildProxyPages();
  BuildProxyMenus();
  resize(1000, 680);
}

TGUIFormProxy::~TGUIFormProxy() {
  // Both live in their panels; they go before the window's own parts.
  delete FTreeFilterControl.data();
  // After the filter control, which was built on this tree's filtered list.
  delete FRecordTree.data();
}

// Null for an agent that is no store. The order of the tests decides which window a store gets, so
// a class derived from one of these must be tested before its base.
QObject* TGUIFormProxy::MakeWindow(TAgent* AAgent) {
  // The most derived store first.
  if (dynamic_cast<TLocalUserProxy*>(AAgent)) return MakeGUIForm<TGUIFormLocalUserProxy>(AAgent);
  if (dynamic_cast<TLocalProxy*>(AAgent)) return MakeGUIForm<TGUIFormLocalProxy>(AAgent);
  if (dynamic_cast<TRemoteProxy*>(AAgent)) return MakeGUIForm<TGUIFormRemoteProxy>(AAgent);
  if (dynamic_cast<TProxy*>(AAgent)) return MakeGUIForm<TGUIFormProxy>(AAgent);
  return nullptr;
}

// Holds for all store windows at once; an empty function brings the desktop's dialog back.
void TGUIFormProxy::SetSaveDialog(TProxySaveDialog ADialog) {
  SaveDialog() = std::move(ADialog);
}

// Null when the agent is gone or is no store, so each caller tests the result.
TProxy* TGUIFormProxy::Proxy() const {
  return dynamic_cast<TProxy*>(Agent());
}

IRecordStore* TGUIFormProxy::FormRecordStore() const {
  return Proxy();
}

bool TGUIFormProxy::IsSysAdmin() const {
  const IUserAgent* user = Services().UserAgent;
  return user && user->GetIsSysAdmin();
}

QWidget* TGUIFormProxy::AddOwnPage(const char* AName, const QString& ACaption,
                                   const QString& AHint) {
  auto* page = new QWidget(PageControlPages());
  page->setObjectName(QString::fromLatin1(AName));
  page->setToolTip(AHint);
  page->setStatusTip(AHint);
  // The running number puts the own pages side by side in the order of the calls: Table, Edit,
  // Duplicate and Import, then those a derived constructor adds.
  InsertPage(FOwnPages++, page, ACaption);
  return page;
}

// Items start hidden. A derived window that adds one must show it in its ConfigureRunMenu,
// otherwise it never appears.
QAction* TGUIFormProxy::AddRunItem(const char* AName, const QString& ACaption,
                                   const QString& AHint) {
  QAction* item = PopupMenuRun()->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  item->setToolTip(AHint.isEmpty() ? ACaption : AHint);
  item->setStatusTip(AHint);
  item->setVisible(false);
  return item;
}

QToolButton* TGUIFormProxy::AddAdminTool(const char* AName, const QString& ACaption) {
  auto* button = new QToolButton(ToolbarPageAdmin());
  button->setObjectName(QString::fromLatin1(AName));
  button->setText(ACaption);
  button->setAutoRaise(true);
  auto* layout = static_cast<QHBoxLayout*>(ToolbarPageAdmin()->layout());
  // Inserted before the last entry of the toolbar's layout, which thus stays last: with 3 entries
  // the button takes place 2. The cast above relies on that layout being a horizontal box.
  layout->insertWidget(layout->count() - 1, button);
  return button;
}

// Hidden at first; ConfigureSlotMenu decides at each opening of the menu.
QAction* TGUIFormProxy::AddSlotItem(const char* AName, const QString& ACaption) {
  QAction* item = PopupMenuSlot()->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  item->setVisible(false);
  return item;
}

void TGUIFormProxy::BuildProxyPages() {
  FPageTable = AddOwnPage("PageTable", QStringLiteral("Table"));
  FPageEdit = AddOwnPage("PageEdit", QStringLiteral("Edit"));
  auto* editLayout = TightVBox(FPageEdit);
  FGridPanelFilter = new QFrame(FPageEdit);
  FGridPanelFilter->setObjectName(QStringLiteral("GridPanelFilter"));
  editLayout->addWidget(FGridPanelFilter);
  FPanelTree = new QFrame(FPageEdit);
  FPanelTree->setObjectName(QStringLiteral("PanelTree"));
  TightVBox(FPanelTree);
  // The stretch gives all spare height to the tree, while the filter above it keeps its own
  // height.
  editLayout->addWidget(FPanelTree, 1);
  FPageDuplicate = AddOwnPage("PageDuplicate", QStringLiteral("Duplicate"));
  FPageImport = AddOwnPage("PageImport", QStringLiteral("Import"));
  // Just an empty layout: the import grid needs the store's definitions and is added in
  // AfterConstruction.
  TightVBox(FPageImport);
}

void TGUIFormProxy::BuildProxyMenus() {
  FMenuDataExport = PopupMenuData()->addMenu(QStringLiteral("Export"));
  FMenuDataExport->setObjectName(QStringLiteral("MenuDataExport"));
  FMenuDataExport->menuAction()->setObjectName(QStringLiteral("MIDataExport"));
  // Rebuilt at each opening, because the file types are records and may have changed meanwhile.
  connect(PopupMenuData(), &QMenu::aboutToShow, this, [this] { BuildExportMenu(); });

  FMIRunAddRecord = AddRunItem("MIRunAddRecord", QStringLiteral("Add Record"));
  FMIRunDeleteRecord = AddRunItem("MIRunDeleteRecord", QStringLiteral("Delete Record"));
  FMIRunDeleteRecords = AddRunItem("MIRunDeleteRecords", QStringLiteral("Delete Records"));
  FMIRunImportRecords = AddRunItem("MIRunImportRecords", QStringLiteral("Import Records"));
  FMIRunDuplicateRecords = AddRunItem("MIRunDuplicateRecords", QStringLiteral("Duplicate Records"));
  connect(FMIRunAddRecord, &QAction::triggered, this, [this] { AddRecord(); });
  connect(FMIRunDeleteRecord, &QAction::triggered, this, [this] { DeleteRecord(); });
  connect(FMIRunDeleteRecords, &QAction::triggered, this, [this] { DeleteRecords(); });
  connect(FMIRunImportRecords, &QAction::triggered, this, [this] { ImportRecords(); });
  connect(FMIRunDuplicateRecords, &QAction::triggered, this, [this] { DuplicateRecords(); });

  PopupMenuSlot()->addSeparator();
  FMISlotAddField = AddSlotItem("MISlotAddField", QStringLiteral("Add Field"));
  FMISlotAddIDField = AddSlotItem("MISlotAddIDField", QStringLiteral("Add ID-Field"));
  FMISlotInsertField = AddSlotItem("MISlotInsertField", QStringLiteral("Insert Field"));
  FMISlotInsertIDField = AddSlotItem("MISlotInsertIDField", QStringLiteral("Insert ID-Field"));
  FMISlotDeleteField = AddSlotItem("MISlotDeleteField", QStringLiteral("Delete Field"));
  FMISlotMarkAllAsUnchanged =
      AddSlotItem("MISlotMarkAllAsUnchanged", QStringLiteral("Mark All as Unchanged"));
  FMISlotApplyToAll =
      AddSlotItem("MISlotApplyToAll", QStringLiteral("Apply to All Filtered Records"));
  connect(FMISlotAddField, &QAction::triggered, this, [this] { FieldCommand(false, false); });
  connect(FMISlotAddIDField, &QAction::triggered, this, [this] { FieldCommand(false, true); });
  connect(FMISlotInsertField, &QAction::triggered, this, [this] { FieldCommand(true, false); });
  connect(FMISlotInsertIDField, &QAction::triggered, this, [this] { FieldCommand(true, true); });
  connect(FMISlotDeleteField, &QAction::triggered, this, [this] { DeleteField(); });
  connect(FMISlotMarkAllAsUnchanged, &QAction::triggered, this, [this] { MarkAllAsUnchanged(); });
  connect(FMISlotApplyToAll, &QAction::triggered, this, [this] { ApplyToAllFilteredRecords(); });
  // After the inherited popup handler, which was connected first.
  connect(PopupMenuSlot(), &QMenu::aboutToShow, this, [this] { ConfigureSlotMenu(); });

  FPopupMenuImport = new QMenu(this);
  FPopupMenuImport->setObjectName(QStringLiteral("PopupMenuImport"));
  FMIImportPaste = FPopupMenuImport->addAction(QStringLiteral("Paste"));
  FMIImportPaste->setObjectName(QStringLiteral("MIImportPaste"));
  FMIImportClear = FPopupMenuImport->addAction(QStringLiteral("Clear"));
  FMIImportClear->setObjectName(QStringLiteral("MIImportClear"));
  connect(FMIImportPaste, &QAction::triggered, this, [this] { ImportPaste(); });
  connect(FMIImportClear, &QAction::triggered, this, [this] { ImportClear(); });
}

// Runs once the window is complete. The tree comes first, as later slot and message handling turns
// to it.
void TGUIFormProxy::AfterConstruction() {
  TGUIFormAgent::AfterConstruction();
  CreateRecordTree();
  TProxy* proxy = Proxy();
  // Grid and store share the import list: ImportRecords fills it here and the store reads it.
  // Without a store the grid has no definitions and stays hidden.
  FImportProfGrid = new TRecordProfGrid(FPageImport, proxy ? proxy->FieldDefinitions() : nullptr,
                                        proxy ? proxy->ImportRecordList() : nullptr);
  FPageImport->layout()->addWidget(FImportProfGrid);
  FImportProfGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FImportProfGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
    FPopupMenuImport->popup(FImportProfGrid->viewport()->mapToGlobal(APos));
  });
  // The Run button follows whether the grid holds anything to import.
  connect(FImportProfGrid, &TGrid::cellEdited, this, [this] { UpdateHeader(); });
}

void TGUIFormProxy::CreateRecordTree() {
  FRecordTree = MakeObjectTree<TRecordTree>(this, FPanelTree);
  FPanelTree->layout()->addWidget(FRecordTree);
  // Asked whenever the tree wants to know, so a store that changes between editable and locked is
  // followed without a notice.
  FRecordTree->SetOnGetEditable([this] {
    const TProxy* proxy = Proxy();
    return proxy && proxy->Editable();
  });
  FRecordTree->SetOnRecordSelected(
      [this](const QString& AID, TRecord*, TRecordList*) { RecordSelected(AID); });
  // Hovering and dropping resolve the dragged ID and the target in the same way, so a drop is
  // accepted exactly where the pointer showed it would be, unless the records changed in between.
  FRecordTree->OnDragOver = [this](const TDragObjectMimeData* AData, const QPoint& APos,
                                   bool& AAccept) {
    const TRecord* target = FRecordTree->NodeToRecord(FRecordTree->NodeAt(APos));
    AAccept = CanDropOn(DragRecordID(AData->DragRecord, AData->DragAgent), target);
  };
  FRecordTree->OnDragDrop = [this](const TDragObjectMimeData* AData, const QPoint& APos) {
    DropOn(DragRecordID(AData->DragRecord, AData->DragAgent),
           FRecordTree->NodeToRecord(FRecordTree->NodeAt(APos)));
  };
  // The control works on the tree's filtered list, so the tree must exist already, and the name
  // test is set before the two are joined.
  FTreeFilterControl = new TFilterControl(FGridPanelFilter, FRecordTree->FilteredRecords());
  FTreeFilterControl->OnIsValidFilter = [this](const QString& AName) {
    return IsValidFilterField(AName);
  };
  FRecordTree->SetFilterControl(FTreeFilterControl);
  TProxy* proxy = Proxy();
  if (!proxy) return;
  // Setting the source runs the filter once.
  FRecordTree->SetSourceRecords(proxy->Records());
  // The store's list dies with it while the closing window may live on a little.
  connect(proxy, &QObject::destroyed, FRecordTree,
          [tree = FRecordTree.data()] { tree->SetSourceRecords(nullptr); });
  // Only after the source is set can the tree find the active record among its nodes.
  if (const TSlot* field0 = Slots()->GetSlotByName(SlotField0))
    FRecordTree->SetActiveID(field0->Value());
}

// Every field may be filtered by; a derived window withholds some of them.
bool TGUIFormProxy::IsValidFilterField(const QString& AFieldName) const {
  Q_UNUSED(AFieldName)
  return true;
}

// Commands on all filtered records use field numbers of this store's table and are only right
// while the tree shows the store's own list. After the store is destroyed the tree has no source
// and this turns false.
bool TGUIFormProxy::TreeShowsProxyRecords() const {
  const TProxy* proxy = Proxy();
  return proxy && FRecordTree && FRecordTree->SourceRecords() == proxy->Records();
}

void TGUIFormProxy::RecordSelected(const QString& AID) {
  // A select slot of this very table takes the record; otherwise it becomes the active record.
  TSlot* active = GetActiveSlot();
  if (active && ValueFieldIndexOf(active) > 0 && FRecordTree &&
      active->RecordValueList() == FRecordTree->SourceRecords()) {
    // If the slot is not editable, the click has no effect at all: the active record does not
    // change either, since the slot is still the one addressed.
    if (active->Editable()) active->SetValue(AID);
    return;
  }
  if (TSlot* field0 = Slots()->GetSlotByName(SlotField0)) field0->SetValue(AID);
}

// The field number of a slot that belongs to a field, whether it holds its value, name, type or
// size; -1 for other slots. Base "Field Type" with ID "3" gives 3, base "Records" gives -1, and so
// does an ID that is no number.
int TGUIFormProxy::FieldIndexOf(const TSlot* ASlot) {
  if (!ASlot || ASlot->NameID().isEmpty()) return -1;
  const QString base = ASlot->IDNameBase();
  if (base != FormProxySlotField && base != QLatin1String("Field Name") &&
      base != QLatin1String("Field Type") && base != QLatin1String("Field Size"))
    return -1;
  bool ok = false;
  const int index = ASlot->NameID().toInt(&ok);
  return ok ? index : -1;
}

// Narrower than FieldIndexOf: only the slot with the field's value counts, so "Field Type" with ID
// "3" gives -1 here. Number 0 is the record's ID, which is why many callers ask for more than 0.
int TGUIFormProxy::ValueFieldIndexOf(const TSlot* ASlot) {
  return ASlot && ASlot->IDNameBase() == FormProxySlotField ? FieldIndexOf(ASlot) : -1;
}

// Empty for a missing slot as well as for an empty one; callers treat both as nothing chosen.
QString TGUIFormProxy::SlotValueText(const char* AName) const {
  const TSlot* slot = Slots() ? Slots()->GetSlotByName(QString::fromLatin1(AName)) : nullptr;
  return slot ? slot->Value() : QString();
}

// -- pages and slots --

void TGUIFormProxy::ConfigurePage(QWidget* APage) {
  TGUIFormAgent::ConfigurePage(APage);
  const TProxy* proxy = Proxy();
  // The Table tab stays hidden whatever the store; Duplicate and Import appear only for an
  // editable one.
  if (APage == FPageTable)
    SetPageTabVisible(APage, false);
  else if (APage == FPageDuplicate || APage == FPageImport)
    SetPageTabVisible(APage, proxy && proxy->Editable());
}

// Sorts the slots onto the pages by their section. The values of the active record serve three
// pages: editing, overrides for copies, and import. Sections not named here are left to the
// inherited rule.
bool TGUIFormProxy::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  const QString section = ASlot->Section();
  if (section == HeaderTable) return page == PageAdmin();
  if (section == FormProxyHeaderRecordValues)
    return page == FPageEdit || page == FPageDuplicate || page == FPageImport;
  if (section == FormProxyHeaderFieldDefinitions) return page == PageDesign();
  if (section == FormProxyHeaderSelect)
    return page == FPageEdit || page == FPageDuplicate || page == PageAdmin();
  return TGUIFormAgent::IsVisibleSlot(ASlot);
}

// On the Duplicate page every slot gets the external editor, on the Edit page only the Records
// slot, in addition to what the inherited rule grants.
bool TGUIFormProxy::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage)) return true;
  if (APage == FPageDuplicate) return true;
  return APage == FPageEdit && ASlot && ASlot->Name() == FormProxySlotRecords;
}

// Only the displayed caption depends on the page. The slot's name stays the same, so lookups by
// name are not affected.
QString TGUIFormProxy::GetSlotCaptionText(TSlot* ASlot) {
  const QWidget* page = GetActivePage();
  if (ASlot && page == FPageEdit && ASlot->Name() == FormProxyHeaderRecordValues)
    return QStringLiteral("Active Record");
  if (ASlot && page == FPageDuplicate && ASlot->Name() == FormProxySlotRecords)
    return QStringLiteral("Source Records");
  return TGUIFormAgent::GetSlotCaptionText(ASlot);
}

// On the Duplicate page an empty value means that the copies keep what the source has, which a
// blank cell would not tell.
QString TGUIFormProxy::GetSlotValueText(TSlot* ASlot) {
  if (GetActivePage() == FPageDuplicate && ValueFieldIndexOf(ASlot) > 0 && ASlot->Empty())
    return QStringLiteral("unchanged");
  return TGUIFormAgent::GetSlotValueText(ASlot);
}

bool TGUIFormProxy::IsDuplicateOverride(const TSlot* ASlot) const {
  return GetActivePage() == FPageDuplicate && ValueFieldIndexOf(ASlot) > 0;
}

void TGUIFormProxy::SlotsCloned() {
  TGUIFormAgent::SlotsCloned();
  // On the duplicate page the record values are overrides for the copies: they reach the store's
  // slots without its logic, which would write them into the active record.
  TSlotList* copy = Slots();
  // Fetched before it is replaced, since the new handler hands every slot that is no override on
  // to it. Without an inherited handler such slots are accepted automatically.
  const TSlotBoolEvent inherited = copy->OnSlotGetAutoAccept();
  copy->SetOnSlotGetAutoAccept([this, inherited](TSlot* ASlot) {
    if (IsDuplicateOverride(ASlot)) return false;
    return inherited ? inherited(ASlot) : true;
  });
}

void TGUIFormProxy::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // Works in one direction only: ticking a writer ticks the same ID as a reader, but removing the
  // writer leaves the reader ticked.
  for (const auto& [writing, reading] : {std::pair{QStringLiteral("Writing Permission User"),
                                                   QStringLiteral("Reading Permission User")},
                                         std::pair{QStringLiteral("Writing Permission Domain"),
                                                   QStringLiteral("Reading Permission Domain")}})
    if (name == writing) {
      // Who may write may read.
      if (TSlot* read = Slots()->GetSlotByName(reading))
        for (const QString& id : ValueTextToEntries(ASlot->Value()))
          if (!read->VIDChecked(id)) read->SetVIDChecked(id, true);
      return;
    }
  const int index = ValueFieldIndexOf(ASlot);
  if (index < 0) return;
  if (IsDuplicateOverride(ASlot)) {
    const TSlotList* own = GetAgentSlots();
    // The window's copy and the store's list hold the same slot at the same index, so the index
    // leads from one to the other.
    if (TSlot* source = own ? own->GetSlot(ASlot->Index()) : nullptr) {
      // The logic is off just for this one assignment and must be switched on again, or later
      // changes of the slot would go unnoticed by the store.
      source->LogicOff();
      source->SetValue(ASlot->Value());
      source->LogicOn();
    }
    return;
  }
  if (!FRecordTree) return;
  // The ID field names the active record, and a field that refers to this very table names another
  // record in the tree; in both cases the tree moves to the named record.
  if (index == 0 || ASlot->RecordValueList() == FRecordTree->SourceRecords())
    FRecordTree->SetActiveID(ASlot->Value());
  // A changed value may alter how the active record appears, so its node is refreshed. A change of
  // Field0 alone alters no record.
  if (index > 0) FRecordTree->UpdateObject(SlotValueText("Field0"));
}

void TGUIFormProxy::DoUpdateSlot(TSlot* ASlot, bool ARefresh) {
  // The copy may be taken anew below, which frees the slot: only its place is kept.
  const int index = ASlot ? ASlot->Index() : -1;
  TGUIFormAgent::DoUpdateSlot(ASlot, ARefresh);
  // The store chose another record (a new or a shown one): the tree follows.
  const TSlot* slot = Slots()->GetSlot(index);
  if (slot && FRecordTree && slot->Name() == SlotField0) FRecordTree->SetActiveID(slot->Value());
}

// -- menus --

void TGUIFormProxy::ConfigureDataMenu() {
  TGUIFormAgent::ConfigureDataMenu();
  // After the inherited configuration, so that hiding these two has the last word.
  MIDataSave()->setVisible(false);
  MIDataLoad()->setVisible(false);
  BuildExportMenu();
}

void TGUIFormProxy::BuildExportMenu() {
  if (!FMenuDataExport) return;
  // Clearing also deletes the old entries with their connections, so repeated building leaves no
  // doubles.
  FMenuDataExport->clear();
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* types =
      stores ? stores->GetProxyAllByTable(QStringLiteral("DataFileType")) : nullptr;
  const TRecordList* records = types ? types->Records() : nullptr;
  for (qsizetype i = 0; records && i < records->Count(); ++i) {
    const TRecord* record = records->Records(i);
    if (!record) continue;
    QAction* entry = FMenuDataExport->addAction(record->Caption());
    // The entry keeps the ID and not the record, which may be gone by the time it is clicked;
    // ExportRecords looks it up again.
    const QString id = record->ID();
    connect(entry, &QAction::triggered, this, [this, id] { ExportRecords(id); });
  }
  // Without any file type the whole submenu disappears instead of opening empty.
  FMenuDataExport->menuAction()->setVisible(!FMenuDataExport->isEmpty());
}

// Saves what the tree holds in the chosen file type. Nothing happens if the type has vanished
// since the menu was built or the user cancels.
void TGUIFormProxy::ExportRecords(const QString& AFileTypeID) {
  const TProxy* proxy = Proxy();
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* types =
      stores ? stores->GetProxyAllByTable(QStringLiteral("DataFileType")) : nullptr;
  const TRecord* type =
      types && types->Records() ? types->Records()->GetByID(AFileTypeID) : nullptr;
  if (!proxy || !type || !FRecordTree) return;
  // The type's code serves as extension: table "Item" and code "CSV" suggest "Item-Records.csv".
  const QString extension = type->DefCode().toLower();
  const QString file =
      ConfinePathComponent(proxy->TableName() + QStringLiteral("-Records.") + extension);
  const TProxySaveDialog& dialog = SaveDialog();
  const QString chosen = dialog ? dialog(TemporaryFolder(), file, extension)
                                : DesktopSaveDialog(TemporaryFolder(), file, extension);
  if (chosen.isEmpty()) return;
  // The result is the error text, empty on success.
  const QString error = FRecordTree->SaveToFile(chosen, true);
  if (!error.isEmpty())
    ModalDialog().Inform(QStringLiteral("Error"),
                         QStringLiteral("Unable to save records to ") + chosen, error);
}

void TGUIFormProxy::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  // Nothing can be set before BuildProxyMenus has made the items.
  if (!FMIRunAddRecord) return;
  const TProxy* proxy = Proxy();
  const bool editable = proxy && proxy->Editable();
  const QWidget* page = GetActivePage();
  const bool edit = editable && page == FPageEdit;
  FMIRunAddRecord->setVisible(edit);
  FMIRunDeleteRecord->setVisible(edit);
  FMIRunDeleteRecords->setVisible(edit);
  FMIRunImportRecords->setVisible(editable && page == FPageImport);
  FMIRunDuplicateRecords->setVisible(editable && page == FPageDuplicate);
  const TSlot* records = Slots() ? Slots()->GetSlotByName(FormProxySlotRecords) : nullptr;
  const bool ticked = records && records->VCheckedCount() > 0;
  // Deleting one record needs a Field0 that still names a record of the store, deleting or
  // duplicating several needs ticks in the Records slot, and importing needs a filled grid.
  FMIRunDeleteRecord->setEnabled(proxy && proxy->Records()->GetByID(SlotValueText("Field0")));
  FMIRunDeleteRecords->setEnabled(ticked);
  FMIRunDuplicateRecords->setEnabled(ticked);
  FMIRunImportRecords->setEnabled(FImportProfGrid && !FImportProfGrid->Empty());
}

void TGUIFormProxy::ConfigureSlotMenu() {
  const QWidget* page = GetActivePage();
  const TSlot* slot = GetActiveSlot();
  const bool design = page == PageDesign();
  const bool admin = IsSysAdmin();
  // Inserting and deleting act at a certain field, so they need a field slot as the active one;
  // adding does without it.
  const bool selected = FieldIndexOf(slot) >= 0;
  for (QAction* item : {FMISlotAddField, FMISlotAddIDField}) {
    item->setVisible(design);
    item->setEnabled(design && admin);
  }
  for (QAction* item : {FMISlotInsertField, FMISlotInsertIDField, FMISlotDeleteField}) {
    item->setVisible(design);
    item->setEnabled(design && admin && selected);
  }
  const int valueIndex = ValueFieldIndexOf(slot);
  const bool editableField = valueIndex >= 0 && slot->Editable();
  FMISlotMarkAllAsUnchanged->setVisible(page == FPageDuplicate);
  // The text is set on each opening because the same item serves all pages: clearing an override
  // on the Duplicate page means taking the source's value.
  MISlotClear()->setText(page == FPageDuplicate && editableField
                             ? QStringLiteral("Mark as Unchanged")
                             : QStringLiteral("Clear"));
  FMISlotApplyToAll->setVisible(page == FPageEdit && editableField);
  const TRecordList* filtered = FRecordTree ? FRecordTree->FilteredRecords() : nullptr;
  FMISlotApplyToAll->setEnabled(TreeShowsProxyRecords() && filtered && filtered->Count() > 0);
}

// -- commands --

void TGUIFormProxy::AddRecord() {
  // The store makes the record. Its new choice of Field0 then reaches the tree through
  // DoUpdateSlot.
  SendToAgent(msgAddRecord);
}

void TGUIFormProxy::DeleteRecord() {
  const TProxy* proxy = Proxy();
  const TRecord* record = proxy ? proxy->Records()->GetByID(SlotValueText("Field0")) : nullptr;
  if (!record) return;
  // Copied before the question: while the dialog is open the record may vanish, and its pointer
  // must not be used afterwards.
  const QString id = record->ID();
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Delete record from database?"));
  dialog.Text().Add(QStringLiteral("(") + record->Name() + QLatin1Char(')'));
  dialog.TextYes().Add(QStringLiteral("Yes, delete record."));
  dialog.TextNo().Add(QStringLiteral("No, keep record."));
  // Any answer but the first, cancelling included, keeps the record.
  if (dialog.AskCancel(QStringLiteral("Confirmation")) != drFirst) return;
  SendToAgent(msgDeleteRecord, 0, 0, nullptr, id);
}

void TGUIFormProxy::DeleteRecords() {
  // The ticks are read once before the question, so what gets deleted is what was ticked when it
  // was asked. All IDs go out in one message, the same one that deletes a single record.
  const QString ticked = SlotValueText("Records");
  if (ValueTextToEntries(ticked).isEmpty()) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Delete selected records from database?"));
  dialog.TextYes().Add(QStringLiteral("Yes, delete all selected records."));
  dialog.TextNo().Add(QStringLiteral("No, keep all records."));
  if (dialog.AskCancel(QStringLiteral("Confirmation")) != drFirst) return;
  SendToAgent(msgDeleteRecord, 0, 0, nullptr, ticked);
}

void TGUIFormProxy::DuplicateRecords() {
  // No values need to be sent along: DoSlotValueChangedLogic has already put the overrides into
  // the store's slots.
  SendToAgent(msgDuplicateRecords);
}

void TGUIFormProxy::ImportRecords() {
  if (!FImportProfGrid) return;
  // The grid must fill the shared list before the message, because the message itself carries no
  // records.
  FImportProfGrid->ImportRecords();
  SendToAgent(msgImportRecords);
}

void TGUIFormProxy::ImportPaste() {
  if (!FImportProfGrid) return;
  // Rows as the table shows them, ID first: the paste starts at the ID cell of the chosen data
  // row, or of the first row, whichever cell the click that opened the menu hit.
  FImportProfGrid->SetCurrentCell(std::max(FImportProfGrid->CurrentRow(), 1), 0);
  // The ID cells stay empty: import makes new records and the table gives them their IDs. Pasted
  // IDs would look as if they chose the records to update, so the paste names them.
  QStringList ids;
  // Read from the clipboard itself, since the ID cells will not show them. A row "17, red" puts 17
  // on the list of IDs not read; a row whose first cell is blank adds nothing.
  for (const QStringList& row : GridTsvToRows(QApplication::clipboard()->text()))
    if (!row.isEmpty() && !row.first().trimmed().isEmpty()) ids << row.first().trimmed();
  FImportProfGrid->PasteFromClipboard();
  if (!ids.isEmpty())
    if (TProxy* proxy = Proxy(); proxy && Informer())
      Informer()->NotifySkipped(
          proxy->TableName(),
          QStringLiteral("IDs are assigned on import: the ID column is not read. Not read: ") +
              ids.join(QStringLiteral(", ")));
  FImportProfGrid->UpdateHeader();
  // The window's header, not the grid's: it brings the Run button in line with the new contents.
  UpdateHeader();
}

// Only the grid is emptied. Records already handed to the store's import list stay there until the
// next import.
void TGUIFormProxy::ImportClear() {
  if (!FImportProfGrid) return;
  FImportProfGrid->Clear();
  FImportProfGrid->UpdateHeader();
  UpdateHeader();
}

// Index -1 stands for adding without a place. With field 3 active, Insert ID-Field sends 3 and 1,
// while Add Field sends -1 and 0. Inserting without an active field slot sends nothing.
void TGUIFormProxy::FieldCommand(bool AInsert, bool AIDField) {
  const int index = AInsert ? FieldIndexOf(GetActiveSlot()) : -1;
  if (AInsert && index < 0) return;
  SendToAgent(msgInsertField, index, AIDField ? 1 : 0);
}

void TGUIFormProxy::DeleteField() {
  const int index = FieldIndexOf(GetActiveSlot());
  if (index >= 0) SendToAgent(msgDeleteField, index);
}

void TGUIFormProxy::MarkAllAsUnchanged() {
  if (GetActivePage() != FPageDuplicate) return;
  TSlotList* copy = Slots();
  for (qsizetype i = 0; copy && i < copy->Count(); ++i) {
    TSlot* slot = copy->GetSlot(int(i));
    // The ID field and the hidden fields are spared. The latter are recognised by the slot's
    // caption, which for a value slot carries the field's name.
    if (ValueFieldIndexOf(slot) > 0 && !IsHiddenField(slot->Caption()) && !slot->Empty())
      slot->Clear();
  }
  // The editor is built anew so that the emptied slots show as unchanged.
  BuildSlotListEditor();
}

void TGUIFormProxy::ApplyToAllFilteredRecords() {
  TProxy* proxy = Proxy();
  TSlot* slot = GetActiveSlot();
  // Field 0 is refused below: it holds the ID, which must not be the same in several records.
  const int index = ValueFieldIndexOf(slot);
  if (!proxy || index < 1 || !TreeShowsProxyRecords()) return;
  const TRecordList* filtered = FRecordTree->FilteredRecords();
  const qsizetype count = filtered ? filtered->Count() : 0;
  if (count == 0) return;
  // Taken before the question, because the slot copy may be renewed while the dialog is open; the
  // slot is not touched after it.
  const QString value = slot->Value();
  // A single record is set without asking.
  if (count > 1) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Setting ") + slot->Caption() + QStringLiteral(" to "));
    dialog.Text().Add(GetSlotValueText(slot));
    dialog.Text().Add(QStringLiteral("for all ") + QString::number(count) +
                      QStringLiteral(" records?"));
    dialog.TextYes().Add(QStringLiteral("Yes, override all these entries"));
    dialog.TextNo().Add(QStringLiteral("No, keep current values"));
    if (dialog.Ask(QStringLiteral("Confirmation")) != drFirst) return;
  }
  // The list may have been filtered anew while the question was open.
  if (!FRecordTree || !TreeShowsProxyRecords()) return;
  TRecordList* records = proxy->Records();
  // The bracket spans the whole loop, and the stores' listeners get one notice after it instead of
  // one for each record.
  records->BeginUpdate();
  for (qsizetype i = 0; i < FRecordTree->FilteredRecords()->Count(); ++i)
    if (TRecord* record = FRecordTree->FilteredRecords()->Records(i))
      record->SetValues(index, value);
  records->EndUpdate();
  records->RecordsModified(QString());
}

// -- drops on the tree --

QString TGUIFormProxy::DragRecordID(TRecord* ADragRecord, TObject* ADragAgent) const {
  const TProxy* proxy = Proxy();
  if (!proxy) return {};
  const TRecord* record = ADragRecord;
  if (!record)
    if (const TAgent* agent = AgentOf(ADragAgent)) record = agent->Definition();
  if (!record) return {};
  // The same table: the dragged record is meant itself. The cast puts both sides of the comparison
  // into the same pointer type.
  if (record->Proxy() == static_cast<const IRecordStore*>(proxy)) return record->ID();
  // A record of another table stands for the record of this table its first reference names.
  const auto* owner = dynamic_cast<const TProxy*>(record->Proxy());
  // Starts behind the ID field and stops at the first reference to this table, even if its value
  // is empty. A dragged record with the fields ID, Name and a reference to this table yields the
  // third field's value. Names are resolved by the record's own store when it has one.
  for (qsizetype i = 1; i < record->Count(); ++i)
    if ((owner ? owner : proxy)->FieldNameToProxy(record->FieldNames(i)) == proxy) {
      const TRecordField* field = record->Fields(i);
      return field ? field->StrValue() : QString();
    }
  return {};
}

// Refused are a locked store, an empty ID, a target outside the store's list, a record dropped on
// itself, and a target that already is a super-record of the dragged one.
bool TGUIFormProxy::CanDropOn(const QString& AID, const TRecord* ATarget) const {
  const TProxy* proxy = Proxy();
  return proxy && proxy->Editable() && !AID.isEmpty() && ATarget && ATarget->ID() != AID &&
         !ATarget->IsSuperRecordOf(AID) && proxy->Records()->IndexOfRecord(ATarget) >= 0;
}

bool TGUIFormProxy::DropOn(const QString& AID, TRecord* ATarget) {
  TProxy* proxy = Proxy();
  // Asked again, since records may have changed between hovering and dropping.
  if (!CanDropOn(AID, ATarget)) return false;
  ATarget->AddSubRecord(AID);
  // The order matters: first the relation, then the network, then the tree built from both, and
  // last the selection, which needs the new node below the target.
  proxy->Records()->Network();
  if (FRecordTree) {
    FRecordTree->Build();
    FRecordTree->SetActiveChildID(ATarget->ID(), AID);
  }
  return true;
}

// -- messages --

bool TGUIFormProxy::IsOwnTreeMessage(const TAgentMessage& AMessage) const {
  // Compares lists and not agents: a sender counts as soon as its records are the ones the tree
  // shows. A message without a sender, or from an agent that is no store, does not count.
  const auto* store = dynamic_cast<const IRecordStore*>(AMessage.Sender.data());
  return store && FRecordTree && FRecordTree->SourceRecords() &&
         store->Records() == FRecordTree->SourceRecords();
}

void TGUIFormProxy::MessageHandler(TAgentMessage& AMessage) {
  // The inherited handling comes first, so the refreshes below work on what it has left behind.
  TGUIFormAgent::MessageHandler(AMessage);
  const bool own = AMessage.Sender && AMessage.Sender.data() == Agent();
  switch (AMessage.ID) {
  // The set of records changed, so the filter must run again; a change in one record of this store
  // only refreshes its node.
  case msgRecordsChanged:
  case msgRecordErased:
    if (IsOwnTreeMessage(AMessage) && FTreeFilterControl) FTreeFilterControl->Refresh();
    break;
  case msgRecordModified:
    if (own && FRecordTree) FRecordTree->UpdateObject(AMessage.Text1);
    break;
  case msgFieldsChanged:
    if (!own) break;
    // New fields mean new columns. Filling the import grid again drops rows that were typed or
    // pasted but not yet imported.
    if (FRecordTree) FRecordTree->Build();
    if (FImportProfGrid) FImportProfGrid->Fill();
    break;
  default:
    break;
  }
}

void TGUIFormProxy::Response_DefinitionRefreshed(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_DefinitionRefreshed(AMessage);
  if (IsOwnTreeMessage(AMessage) && FTreeFilterControl) FTreeFilterControl->Refresh();
}

void TGUIFormProxy::Response_LanguageChanged(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_LanguageChanged(AMessage);
  if (FRecordTree) FRecordTree->Build();
}

void TGUIFormProxy::UpdateFont() {
  TGUIFormAgent::UpdateFont();
  if (FRecordTree) FRecordTree->UpdateFont();
}

// ---- TGUIFormLocalProxy ----

TGUIFormLocalProxy::TGUIFormLocalProxy(TAgent* AAgent) : TGUIFormProxy(AAgent) {
  // Adds what a local store offers beyond the general window. Both data items only send a message;
  // the store does the work.
  setObjectName(QStringLiteral("GUIFormLocalProxy"));
  FMIDataSaveRecords = PopupMenuData()->addAction(QStringLiteral("Save Records"));
  FMIDataSaveRecords->setObjectName(QStringLiteral("MIDataSaveRecords"));
  FMIDataUpdateDefaultRecord = PopupMenuData()->addAction(QStringLiteral("Update Default Record"));
  FMIDataUpdateDefaultRecord->setObjectName(QStringLiteral("MIDataUpdateDefaultRecord"));
  connect(FMIDataSaveRecords, &QAction::triggered, this, [this] { SendToAgent(msgSaveRecords); });
  connect(FMIDataUpdateDefaultRecord, &QAction::triggered, this,
          [this] { SendToAgent(msgUpdateDefaultRecord); });
  FMIRunStructureRecords = AddRunItem("MIRunStructureRecords", QStringLiteral("Structure Records"));
  FMIRunBuildCodeConstants =
      AddRunItem("MIRunBuildCodeConstants", QStringLiteral("Build Code Constants"));
  connect(FMIRunStructureRecords, &QAction::triggered, this, [this] { StructureRecords(); });
  connect(FMIRunBuildCodeConstants, &QAction::triggered, this, [this] { BuildCodeConstants(); });
  FToolButtonAdminSwap = AddAdminTool("ToolButtonAdminSwap", QStringLiteral("Swap DE-EN"));
  connect(FToolButtonAdminSwap, &QToolButton::clicked, this, [this] { SwapDEEN(); });
}

// The field is named after the table: "Item" gives "ItemClassificationID". Empty without a store.
QString TGUIFormLocalProxy::ClassificationField() const {
  const TProxy* proxy = Proxy();
  return proxy ? proxy->TableName() + QStringLiteral("ClassificationID") : QString();
}

void TGUIFormLocalProxy::ConfigureDataMenu() {
  TGUIFormProxy::ConfigureDataMenu();
  const TProxy* proxy = Proxy();
  // Saving is offered only while the store has unsaved changes.
  FMIDataSaveRecords->setEnabled(proxy && proxy->Modified());
  FMIDataUpdateDefaultRecord->setVisible(true);
  FMIDataUpdateDefaultRecord->setEnabled(GetIsConfirmed());
}

void TGUIFormLocalProxy::ConfigureRunMenu() {
  TGUIFormProxy::ConfigureRunMenu();
  const TProxy* proxy = Proxy();
  const bool admin = IsSysAdmin();
  // Shown to the system administrator, and only if the table has its classification field at all,
  // since StructureRecords would otherwise have nothing to go by.
  FMIRunStructureRecords->setVisible(
      admin && proxy && proxy->FieldDefinitions()->IsValidField(ClassificationField()));
  FMIRunBuildCodeConstants->setVisible(admin);
}

// The classification of the active record is sent along as the starting point. Without an active
// record nothing is sent.
void TGUIFormLocalProxy::StructureRecords() {
  const TProxy* proxy = Proxy();
  const TRecord* active = proxy ? proxy->ActiveRecord() : nullptr;
  if (!active || !active->IsValidField(ClassificationField())) return;
  SendToAgent(msgStructureRecords, 0, 0, nullptr, active->StrValuesByName(ClassificationField()));
}

// The request goes to the system manager and not to this window's store, and is dropped when there
// is no manager.
void TGUIFormLocalProxy::BuildCodeConstants() {
  const TStoreDirectory* directory = FormProxyDirectory();
  if (TProxyManager* manager = directory ? directory->SystemManager() : nullptr)
    Messenger()->Send(msgBuildCodeConstants, TContact(manager));
}

void TGUIFormLocalProxy::SwapDEEN() {
  TProxy* proxy = Proxy();
  if (!proxy) return;
  TRecordList* records = proxy->Records();
  const QString de = QStringLiteral("Name_DE");
  const QString en = QStringLiteral("Name_EN");
  records->BeginUpdate();
  for (qsizetype i = 0; i < records->Count(); ++i) {
    TRecord* record = records->Records(i);
    // Both fields are needed; a record with just one of them is left as it is.
    if (!record || !record->IsValidField(de) || !record->IsValidField(en)) continue;
    // The German value is kept aside because the next line overwrites it. "Haus" and "house"
    // become "house" and "Haus", and a second run restores them.
    const QVariant german = record->ValuesByName(de);
    record->SetValuesByName(de, record->ValuesByName(en));
    record->SetValuesByName(en, german);
  }
  records->EndUpdate();
  records->RecordsModified(QString());
  Informer()->NotifyDone(proxy->TableName(), QStringLiteral("DE-EN-Swap"));
}

// ---- TGUIFormLocalUserProxy ----

TGUIFormLocalUserProxy::TGUIFormLocalUserProxy(TAgent* AAgent) : TGUIFormLocalProxy(AAgent) {
  setObjectName(QStringLiteral("GUIFormLocalUserProxy"));
  FPageDownload = AddOwnPage("PageDownload", QStringLiteral("Download"),
                             QStringLiteral("Collect records from exchange database"));
  FPageUpload = AddOwnPage("PageUpload", QStringLiteral("Upload"),
                           QStringLiteral("Share records via exchange database"));
  // Tells the inherited window which two pages serve the exchange.
  SetExchangePages(FPageDownload, FPageUpload);
  FMIRunUpdateRemoteDefinition =
      AddRunItem("MIRunUpdateRemoteDefinition", QStringLiteral("Update Remote Definition"),
                 QStringLiteral("Create or alter remote table definition"));
  connect(FMIRunUpdateRemoteDefinition, &QAction::triggered, this,
          [this] { UpdateRemoteDefinition(); });
}

// The exchange slots are settled first: some for one of the two pages, and mode, filter and
// selection for both. All others go on to the inherited rule.
bool TGUIFormLocalUserProxy::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  const QString section = ASlot->Section();
  if (ASlot->IDNameBase() == DownloadRecords ||
      ASlot->Name() == QLatin1String("Exchange Refresh Only"))
    return page == FPageDownload;
  if (ASlot->IDNameBase() == UploadRecords ||
      section == QLatin1String("Header Reading Permission") ||
      section == QLatin1String("Header Writing Permission"))
    return page == FPageUpload;
  if (section == QLatin1String("Header Exchange Mode") ||
      section == QLatin1String("Header Exchange Filter") ||
      section == QLatin1String("Header Exchange Select"))
    return page == FPageDownload || page == FPageUpload;
  return TGUIFormLocalProxy::IsVisibleSlot(ASlot);
}

bool TGUIFormLocalUserProxy::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // The test of APage itself ensures that a missing page never counts as one of the exchange
  // pages.
  if (APage && (APage == FPageDownload || APage == FPageUpload)) return true;
  return TGUIFormLocalProxy::GetMustShowExternalEditor(ASlot, APage);
}

// The password and the two division fields are withheld from the filter; the inherited rule
// decides on the rest.
bool TGUIFormLocalUserProxy::IsValidFilterField(const QString& AFieldName) const {
  for (const char* hidden : {"Password", "DivisionPend", "DivisionConf"})
    if (AFieldName == QLatin1String(hidden)) return false;
  return TGUIFormLocalProxy::IsValidFilterField(AFieldName);
}

void TGUIFormLocalUserProxy::ConfigureRunMenu() {
  TGUIFormLocalProxy::ConfigureRunMenu();
  const TStoreDirectory* directory = FormProxyDirectory();
  const TProxyManager* remote = directory ? directory->RemoteManager() : nullptr;
  // Visible to the system administrator on the design page, and usable only while the remote
  // manager is connected, because the definition is changed on the server.
  FMIRunUpdateRemoteDefinition->setVisible(IsSysAdmin() && GetActivePage() == PageDesign());
  FMIRunUpdateRemoteDefinition->setEnabled(remote && remote->Connected());
}

void TGUIFormLocalUserProxy::UpdateRemoteDefinition() {
  const TStoreDirectory* directory = FormProxyDirectory();
  // The remote manager takes the window's store as the model of the server's table.
  if (TProxyManager* remote = directory ? directory->RemoteManager() : nullptr)
    Messenger()->Send(msgUpdateRemoteDefinitions, TContact(remote));
}

// ---- TGUIFormRemoteProxy ----

TGUIFormRemoteProxy::TGUIFormRemoteProxy(TAgent* AAgent) : TGUIFormProxy(AAgent) {
  setObjectName(QStringLiteral("GUIFormRemoteProxy"));
  // The caption as the program has always spelt it.
  FMIRunRetrieveIDCounter =
      AddRunItem("MIRunRetrieveIDCounter", QStringLiteral("Retieve ID Counter"));
  connect(FMIRunRetrieveIDCounter, &QAction::triggered, this,
          [this] { SendToAgent(msgRetrieveIDCounter); });
  FToolButtonAdminModifyRegistries =
      AddAdminTool("ToolButtonAdminModifyRegistries", QStringLiteral("Modify Registries"));
  connect(FToolButtonAdminModifyRegistries, &QToolButton::clicked, this,
          [this] { ModifyRegistries(); });
}

void TGUIFormRemoteProxy::ConfigureRunMenu() {
  TGUIFormProxy::ConfigureRunMenu();
  // Offered on every page and to every user, unlike the general items, which depend on the page
  // and on an editable store.
  FMIRunRetrieveIDCounter->setVisible(true);
}

// Replaces text in the Registry field of all records, not just the filtered ones. The first line
// of the admin memo is the text to search for, the second its replacement.
void TGUIFormRemoteProxy::ModifyRegistries() {
  TProxy* proxy = Proxy();
  if (!proxy) return;
  const QStringList memo = MemoAdmin()->toPlainText().split(QLatin1Char('\n'));
  const QString search = memo.value(0);
  // Empty when the memo has no second line; the found text is then cut out.
  const QString replacement = memo.value(1);
  const qsizetype registry = proxy->FieldDefinitions()->IndexOfFieldName(FieldRegistry);
  if (registry < 0) {
    ModalDialog().Inform(QString(), QStringLiteral("No REGISTRY field"));
    return;
  }
  // An empty text would be found at the start of every line and put the replacement everywhere.
  if (search.isEmpty()) {
    ModalDialog().Inform(QString(), QStringLiteral("Nothing to search for"));
    return;
  }
  TRecordList* records = proxy->Records();
  int count = 0;
  Progress().Init(int(records->Count()), QStringLiteral("Modifying Registry fields"), true,
                  QStringLiteral("Replace \"") + search + QStringLiteral("\" by \"") + replacement +
                      QLatin1Char('"'));
  records->BeginUpdate();
  for (qsizetype i = 0; i < records->Count(); ++i) {
    // Stopping ends the loop but not the method: the update is still closed, and the replacements
    // made so far remain and are reported.
    if (Progress().IncCheckBreakByUser()) break;
    TRecord* record = records->Records(i);
    if (!record) continue;
    // Line ends as the field holds them.
    QStringList lines = record->Registry().split(QLatin1Char('\n'));
    bool changed = false;
    for (QString& line : lines) {
      // Case matters, and only the first match in a line is replaced: searching "a" with "b" turns
      // "a=a" into "b=a". The count is therefore the number of changed lines.
      const qsizetype at = line.indexOf(search);
      if (at < 0) continue;
      line.replace(at, search.size(), replacement);
      changed = true;
      ++count;
    }
    // Records without a match are not written, so they do not count as modified.
    if (changed) record->SetRegistry(lines.join(QLatin1Char('\n')));
  }
  records->EndUpdate();
  Progress().Stop();
  // Without any replacement the listeners are spared the notice; the user is told the number in
  // either case.
  if (count > 0) records->RecordsModified(QString());
  ModalDialog().Inform(QString(),
                       QStringLiteral("Number of replacements: ") + QString::number(count));
}
