// The agent list view: its items and model, columns, view styles, sorting and commands.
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
#include "gui/forms/vqn_GUIForm.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect_Shared.h"

using namespace GUISelectParts;

// ---- the agent list view ----

TAgent* TAgentListItem::Agent() const {
  // FAgent is tested first because FAgentObject is a plain address that says nothing about whether
  // the agent still exists.
  return FAgent.isNull() ? nullptr : dynamic_cast<TAgent*>(FAgentObject);
}

// Rows change with sorting, moving and removal, so the position is searched for on each call and
// never stored. It is -1 for an item that has no view or is no longer listed.
int TAgentListItem::Index() const {
  if (!FView) return -1;
  for (int i = 0; i < FView->ItemCount(); ++i)
    if (FView->Item(i) == this) return i;
  return -1;
}

// Adapts the view's items: caption and icon in column 0, sub-items after it, bold for the
// selected agent.
class TAgentListModel : public QAbstractItemModel {
public:
  explicit TAgentListModel(TAgentListView* AView) : QAbstractItemModel(AView), FView(AView) {}

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
    // The model is a flat table, so a valid parent has no children and yields an invalid index.
    if (AParent.isValid() || ARow < 0 || ARow >= FView->ItemCount() || AColumn < 0 ||
        AColumn >= columnCount())
      return {};
    // The index carries only row and column, no item pointer, so data() looks the item up by row
    // again. Changes to FItems must therefore be wrapped in the Begin and End calls below.
    return createIndex(ARow, AColumn);
  }
  QModelIndex parent(const QModelIndex& AChild) const override {
    Q_UNUSED(AChild)
    return {};
  }
  int rowCount(const QModelIndex& AParent = {}) const override {
    return AParent.isValid() ? 0 : FView->ItemCount();
  }
  // One column is reported even when the view has none, so that column 0 stays addressable.
  int columnCount(const QModelIndex& AParent = {}) const override {
    Q_UNUSED(AParent)
    return std::max(1, FView->ColumnCount());
  }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    const TAgentListItem* item = AIndex.isValid() ? FView->Item(AIndex.row()) : nullptr;
    if (!item) return {};
    switch (ARole) {
    case Qt::DisplayRole:
      // Sub-items are shifted by one against the columns: column 1 shows sub-item 0, column 3
      // shows sub-item 2. A missing sub-item reads as an empty string.
      return AIndex.column() == 0 ? item->Caption() : item->SubItems().value(AIndex.column() - 1);
    case Qt::ToolTipRole:
      return FView->ItemHint(AIndex.row());
    case Qt::FontRole: {
      QFont font = FView->font();
      // Bold follows FSelectedAgent, which is separate from the row highlighted in the view.
      font.setBold(FView->ItemBold(AIndex.row()));
      return font;
    }
    default:
      return {};
    }
  }
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
      return FView->ColumnCaptions().value(ASection);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                            : Qt::ItemIsDropEnabled;
  }
  // These wrappers make the protected notifications of QAbstractItemModel reachable for the view,
  // which owns the rows. Begin must come before the change to FItems and End right after it, or
  // the attached views work with wrong row numbers.
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void BeginInsert(int ARow) { beginInsertRows({}, ARow, ARow); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int ARow) { beginRemoveRows({}, ARow, ARow); }
  void EndRemove() { endRemoveRows(); }
  void RowChanged(int ARow) {
    // Index() gives -1 for an item that is not listed, and that row is ignored here.
    if (ARow >= 0 && ARow < rowCount())
      emit dataChanged(index(ARow, 0), index(ARow, columnCount() - 1));
  }
  void AllChanged() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

private:
  TAgentListView* FView{nullptr};
};

TAgentListView::TAgentListView(QWidget* AOwner, TEventBuildColumnList AOnBuildColumnList,
                               TEventUpdateItem AOnUpdateItem)
    : QWidget(AOwner), FAgentList(std::make_unique<TAgentList>(false)) {
  FillParent(this, AOwner);
  FModel = new TAgentListModel(this);
  FStack = new QStackedLayout(this);
  FStack->setContentsMargins(0, 0, 0, 0);
  // The report view is made when first needed: the list styles share the list view.
  FListView = new QListView(this);
  FListView->setModel(FModel);
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setMouseTracking(true);
  FStack->addWidget(FListView);
  SetUpView(FListView);
  // The report view later takes over this same selection model, so this one connection covers both
  // views. An invalid current index, as when nothing is current, is not passed on.
  connect(FListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& ACurrent) {
            if (ACurrent.isValid()) ItemSelected(ACurrent.row());
          });
  setToolTip(QStringLiteral("double click: show agent; right click: configure agent list view"));
  FToolkitStyle = 0;
  // The callback must be in place before CreateColumns, which calls it to extend the column list.
  OnBuildColumnList = std::move(AOnBuildColumnList);
  CreateColumns();
  OnUpdateItem = std::move(AOnUpdateItem);
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("PopupMenuShowAgents"));
  connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
  // An action group is exclusive by default, so one style is checked at a time. The tags 0 to 3
  // are the values SetViewStyleID takes.
  auto* styles = new QActionGroup(this);
  auto addStyle = [this, styles](const QString& ACaption, int ATag) {
    QAction* item = FPopupMenu->addAction(ACaption);
    item->setCheckable(true);
    item->setActionGroup(styles);
    SetActionTag(item, ATag);
    connect(item, &QAction::triggered, this, [this, item] { ViewStyleClick(item); });
    return item;
  };
  FMIViewStyleReport = addStyle(QStringLiteral("Report"), 0);
  FMIViewStyleListCols = addStyle(QStringLiteral("List (Columns)"), 1);
  FMIViewStyleListCols->setChecked(true);
  FMIViewStyleListRows = addStyle(QStringLiteral("List (Rows Only)"), 2);
  FMIViewStyleIcons = addStyle(QStringLiteral("Icons"), 3);
  FPopupMenu->addSeparator();
  FMIOpen = AddMenuCommand(FPopupMenu, QStringLiteral("Open"), this, [this] { OpenSelected(); });
  FPopupMenu->addSeparator();
  FMISort = AddMenuCommand(FPopupMenu, QStringLiteral("Sort"), this, [this] { Sort(); });
  FPopupMenu->addSeparator();
  FMIMarkAsUnvisited = AddMenuCommand(FPopupMenu, QStringLiteral("Mark as Unvisited"), this,
                                      [this] { MarkAsUnvisited(); });
  FMIReSubmit =
      AddMenuCommand(FPopupMenu, QStringLiteral("Re-submit"), this, [this] { ReSubmit(); });
  // Starting in a list style means the report view need not be built yet.
  SetViewStyleID(1);
  // UpdateColumnWidths returns at once while this flag is set, so the widths are left alone during
  // construction.
  FIsCreating = false;
  FColumnToSort = 0;
}

TAgentListView::~TAgentListView() {
  FIsDestroying = true;
  // The list view and its selection model are child objects, deleted only after this class's own
  // members are gone. Disconnecting here keeps a late change of the current row from calling
  // ItemSelected on a half-destroyed view.
  FListView->selectionModel()->disconnect(this);
}

void TAgentListView::SetUpView(QAbstractItemView* AView) {
  // Key presses arrive at the view itself, mouse and drag events at its viewport, so eventFilter
  // has to watch both.
  AView->installEventFilter(this);
  AView->viewport()->installEventFilter(this);
  AView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AView, &QWidget::customContextMenuRequested, this, [this, AView](const QPoint& APos) {
    // Scroll areas report the menu position in viewport coordinates, hence the mapping through the
    // viewport and not the view.
    FPopupMenu->popup(AView->viewport()->mapToGlobal(APos));
  });
}

void TAgentListView::MakeReportView() const {
  if (FReportView) return;
  // Const getters such as ClientWidth can be the first to need the report view, so it is created
  // from a const method through this cast.
  auto* self = const_cast<TAgentListView*>(this);
  // In the Tab order it sits right before the list view, as when made with it.
  GUIFormAgentParts::BuildLateInFocusChain(self->window(), FListView->previousInFocusChain(),
                                           [self] { self->BuildReportView(); });
}

void TAgentListView::BuildReportView() {
  FReportView = new QTreeView(this);
  FReportView->setRootIsDecorated(false);
  FReportView->setUniformRowHeights(true);
  FReportView->setItemsExpandable(false);
  // The model has to be set before the shared selection model below: setModel installs a new
  // selection model, and setSelectionModel accepts only one that works on the same model.
  FReportView->setModel(FModel);
  FReportView->setSelectionMode(QAbstractItemView::SingleSelection);
  FReportView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FReportView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FReportView->setMouseTracking(true);
  FReportView->header()->setSectionsClickable(true);
  // With stretching on, the header would override the width that UpdateColumnWidths gives the last
  // column.
  FReportView->header()->setStretchLastSection(false);
  // Sharing the selection keeps the same row selected when the style changes, and lets the other
  // methods ask FListView whichever view is showing.
  FReportView->setSelectionModel(FListView->selectionModel());
  // Widths set before this view existed were only stored in FColumnWidths, so they are applied
  // now.
  for (int i = 0; i < ColumnCount(); ++i)
    FReportView->header()->resizeSection(i, FColumnWidths.at(i));
  // Inserting before the current page leaves the list view showing; SetViewStyleID does the
  // switch.
  FStack->insertWidget(0, FReportView);
  SetUpView(FReportView);
  connect(FReportView->header(), &QHeaderView::sectionClicked, this,
          [this](int ASection) { ColumnClicked(ASection); });
  SetUpReportView(FReportView);
}

bool TAgentListView::IsViewport(const QObject* AWatched) const {
  return AWatched == FListView->viewport() || (FReportView && AWatched == FReportView->viewport());
}

int TAgentListView::TextWidth(const QString& AText, bool ABold) const {
  QFont font = this->font();
  font.setBold(ABold);
  return QFontMetrics(font).horizontalAdvance(AText);
}

// An index out of range, including -1, gives null, so results of SelectedIndex and IndexOfAgent
// can be passed in unchecked.
TAgentListItem* TAgentListView::Item(int AIndex) const {
  return AIndex >= 0 && AIndex < ItemCount() ? FItems.at(AIndex).get() : nullptr;
}

bool TAgentListView::ItemBold(int AIndex) const {
  const TAgentListItem* item = Item(AIndex);
  // Without the null test, an item whose agent is gone would match an empty selection, since both
  // pointers would be null.
  return item && !FSelectedAgent.isNull() && item->FAgent.data() == FSelectedAgent.data();
}

// Makes the attached views read rows and columns afresh after the column set has changed. A reset
// also drops the current row and the selection.
void TAgentListView::ResetModel() {
  FModel->BeginReset();
  FModel->EndReset();
}

void TAgentListView::Build() {
  const TWaitCursor cursor;
  FAgentList->Clear();
  // The bold mark is dropped before the refill and set again at the end from the list's own
  // selected agent, once the new rows exist.
  SetSelectedAgent(nullptr);
  if (OnBuildAgentList) OnBuildAgentList(FAgentList.get());
  ReplaceAgents(FAgentList.get());
  SetSelectedAgent(FAgentList->SelectedAgent());
}

void TAgentListView::ReplaceAgents(TAgentList* AAgentList) {
  FModel->BeginReset();
  // Rows go before the columns are rebuilt, so CreateColumns has no old items to adjust.
  FItems.clear();
  FModel->EndReset();
  CreateColumns();
  // Maximum widths restart from the header text, because UpdateItem only ever enlarges them. A 60
  // pixel caption starts at 75, and text from earlier agents no longer counts.
  for (int i = 0; i < ColumnCount(); ++i)
    SetColumnMaxWidth(i, TextWidth(FColumns.at(i)) + 15);
  AddAgents(AAgentList);
  UpdateColumnWidths();
}

void TAgentListView::AddAgents(TAgentList* AAgentList) {
  if (!AAgentList) return;
  // Painting is held back so that many insertions lead to one repaint.
  setUpdatesEnabled(false);
  // Entries that are null or not agents are passed on as they are; AddAgentLink drops them.
  for (qsizetype i = 0; i < AAgentList->Count(); ++i)
    AddAgentLink(AAgentList->GetSafeObject(i));
  setUpdatesEnabled(true);
}

TAgent* TAgentListView::LinkToAgent(TObject* ALink) {
  return dynamic_cast<TAgent*>(ALink);
}

void TAgentListView::AddAgentLink(TObject* ALink) {
  TAgent* agent = LinkToAgent(ALink);
  // An agent is listed at most once; a second link to it is skipped.
  if (!agent || IndexOfAgent(agent) >= 0) return;
  auto item = std::make_unique<TAgentListItem>();
  item->FView = this;
  item->FAgent = agent;
  item->FAgentObject = agent;
  item->FCaption = agent->Caption();
  item->FImageIndex = agent->IconIndex();
  // One blank sub-item is made for each column after the first, so the update callback finds the
  // slots ready.
  for (int i = 1; i < ColumnCount(); ++i)
    item->FSubItems << QString();
  const int row = ItemCount();
  FModel->BeginInsert(row);
  FItems.push_back(std::move(item));
  FModel->EndInsert();
  // An agent freed while listed leaves the view and the list at once.
  TObject* entry = agent;
  // When destroyed is emitted the object is no longer a TAgent, so it is matched purely by the
  // address captured earlier. IndexOfAgent would not do, as it skips items whose FAgent is null.
  connect(agent, &QObject::destroyed, this, [this, entry] {
    FAgentList->Extract(entry);
    for (int i = 0; i < ItemCount(); ++i)
      if (FItems.at(i)->FAgentObject == entry) {
        FModel->BeginRemove(i);
        FItems.erase(FItems.begin() + i);
        FModel->EndRemove();
        break;
      }
  });
  // The update comes after the insertion is complete, because UpdateItem finds its row through
  // Index().
  UpdateItem(Item(row));
}

void TAgentListView::CreateColumns() {
  // The list starts again from the name column on each call, and the callback adds to it.
  FColumns = {QStringLiteral("Name")};
  if (OnBuildColumnList) OnBuildColumnList(FColumns);
  // Width lists are padded and then cut to the number of columns. Existing widths are kept by
  // position; new columns start with a maximum of 0 and a width of 50.
  while (FColumnMaxWidths.size() < FColumns.size())
    FColumnMaxWidths << 0;
  while (FColumnWidths.size() < FColumns.size())
    FColumnWidths << 50;
  FColumnMaxWidths.resize(FColumns.size());
  FColumnWidths.resize(FColumns.size());
  for (TAgentListItem* item : [this] {
         QList<TAgentListItem*> items;
         for (const auto& entry : FItems)
           items << entry.get();
         return items;
       }()) {
    // Sub-items are brought to one fewer than the columns: with four columns each item ends up
    // with three, new ones blank and surplus ones dropped.
    while (item->FSubItems.size() < FColumns.size() - 1)
      item->FSubItems << QString();
    item->FSubItems.resize(std::max<qsizetype>(0, FColumns.size() - 1));
  }
  // The reset must come before the resizing below, since the header needs the new sections before
  // they can be given a width.
  ResetModel();
  if (FReportView)
    for (int i = 0; i < ColumnCount(); ++i)
      FReportView->header()->resizeSection(i, FColumnWidths.at(i));
  UpdateColumnWidths();
}

void TAgentListView::UpdateItem(TAgentListItem* AListItem) {
  if (!AListItem) return;
  // The callback runs first, so the texts it sets are the ones that get shown and measured.
  if (OnUpdateItem) OnUpdateItem(AListItem);
  FModel->RowChanged(AListItem->Index());
  // Widths only grow here. With a maximum of 75, a caption 100 pixels wide raises column 0 to 140,
  // while a later caption of 50 changes nothing. The other columns add 20 instead of 40.
  if (ColumnCount() > 0)
    SetColumnMaxWidth(0, std::max(ColumnMaxWidth(0), TextWidth(AListItem->Caption()) + 40));
  for (int i = 1; i < ColumnCount(); ++i)
    SetColumnMaxWidth(
        i, std::max(ColumnMaxWidth(i), TextWidth(AListItem->SubItems().value(i - 1)) + 20));
}

// Only the row is taken out; FAgentList is not changed here.
void TAgentListView::RemoveAgent(TAgent* AAgent) {
  const int index = IndexOfAgent(AAgent);
  if (index < 0) return;
  FModel->BeginRemove(index);
  FItems.erase(FItems.begin() + index);
  FModel->EndRemove();
  ActiveView()->doItemsLayout();
}

int TAgentListView::IndexOfAgent(TAgent* AAgent) const {
  if (!AAgent) return -1;
  const TObject* entry = AAgent;
  for (int i = 0; i < ItemCount(); ++i)
    if (FItems.at(i)->FAgentObject == entry && !FItems.at(i)->FAgent.isNull()) return i;
  return -1;
}

TAgentListItem* TAgentListView::GetItemByAgent(TAgent* AAgent) const {
  return Item(IndexOfAgent(AAgent));
}

int TAgentListView::SelectedIndex() const {
  const QModelIndexList rows = FListView->selectionModel()->selectedRows(0);
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TAgentListView::SelectItem(int AIndex) {
  const QModelIndex index = FModel->index(AIndex, 0);
  // The Rows flag selects every column of the row, which selectedRows in SelectedIndex requires
  // before it reports a row.
  FListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

// Reads the current index, not the selection; the two can differ, as a row can be current without
// being selected.
TAgent* TAgentListView::GetFocusedAgent() const {
  const QModelIndex current = FListView->selectionModel()->currentIndex();
  const TAgentListItem* item = current.isValid() ? Item(current.row()) : nullptr;
  return item ? item->Agent() : nullptr;
}

TAgent* TAgentListView::SelectedItemAgent() const {
  const TAgentListItem* item = Item(SelectedIndex());
  return item ? item->Agent() : nullptr;
}

TAgent* TAgentListView::SelectedAgent() const {
  return dynamic_cast<TAgent*>(FSelectedAgent.data());
}

void TAgentListView::SetSelectedAgent(TAgent* AAgent) {
  FSelectedAgent = AAgent;
  // Bold comes from the font role, so all rows are announced as changed to move the mark from the
  // old agent to the new. The highlighted row stays as it is.
  FModel->AllChanged();
  ActiveView()->viewport()->update();
}

void TAgentListView::MessageHandler(TAgentMessage& AMessage) {
  switch (AMessage.ID) {
  case msgAgentAdded:
  case msgAgentListChanged:
    // Both messages rebuild the whole list through the callback instead of patching single rows.
    Build();
    break;
  case msgAgentRenamed: {
    // A sender that is gone or is not an agent becomes null here, and GetItemByAgent then finds no
    // item.
    auto* agent = dynamic_cast<TAgent*>(AMessage.Sender.data());
    if (TAgentListItem* item = GetItemByAgent(agent)) {
      item->SetCaption(agent->Caption());
      FModel->RowChanged(item->Index());
    }
    break;
  }
  default:
    break;
  }
}

// ---- columns ----

int TAgentListView::ColumnWidth(int AColumn) const {
  return FColumnWidths.value(AColumn);
}

void TAgentListView::SetColumnWidth(int AColumn, int AWidth) {
  if (AColumn < 0 || AColumn >= FColumnWidths.size()) return;
  FColumnWidths[AColumn] = AWidth;
  // The width is stored even without a report view; BuildReportView applies it later.
  if (FReportView) FReportView->header()->resizeSection(AColumn, AWidth);
}

int TAgentListView::ColumnMaxWidth(int AColumn) const {
  return FColumnMaxWidths.value(AColumn);
}

void TAgentListView::SetColumnMaxWidth(int AColumn, int AWidth) {
  if (AColumn >= 0 && AColumn < FColumnMaxWidths.size()) FColumnMaxWidths[AColumn] = AWidth;
}

int TAgentListView::ClientWidth() const {
  // A negative override means that the real viewport is measured.
  return FClientWidthOverride >= 0 ? FClientWidthOverride : ReportView()->viewport()->width();
}

void TAgentListView::UpdateColumnWidths() {
  // Only the report style has column widths. Leaving early in the list styles also avoids
  // ClientWidth asking for the report view.
  if (FToolkitStyle != 0 || FIsCreating || FIsUpdatingColumnWidths || ColumnCount() == 0) return;
  // The flag stops a nested call, should resizing a section lead back here, and is restored on
  // every way out.
  const QScopedValueRollback guard(FIsUpdatingColumnWidths, true);
  const int client = ClientWidth();
  int sumMax = 0;
  for (int i = 0; i < ColumnCount(); ++i)
    sumMax += ColumnMaxWidth(i);
  if (client >= sumMax) {
    for (int i = 0; i < ColumnCount(); ++i)
      SetColumnWidth(i, ColumnMaxWidth(i));
    return;
  }
  // Example: client 300, maxima 200, 110 and 50, third column now 50 wide. The share is 100, so
  // two columns are wide and 250 pixels are left for them, at most 125 each. They get 125 and 110.
  const int share = client / ColumnCount();
  int wide = 0;
  int space = client;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (ColumnMaxWidth(i) > share)
      ++wide;
    else
      space -= ColumnWidth(i);
  }
  for (int i = 0; i < ColumnCount() && wide > 0; ++i)
    if (ColumnMaxWidth(i) > share) SetColumnWidth(i, std::min(ColumnMaxWidth(i), space / wide));
  int sum = 0;
  for (int i = 0; i < ColumnCount(); ++i)
    sum += ColumnWidth(i);
  // Column 0 takes up the difference, up to its maximum. In the example the sum is 285, so it
  // grows from 125 to 140 and the row fills 300. If the sum is over, it shrinks instead.
  SetColumnWidth(0, std::min(ColumnWidth(0) + client - sum, ColumnMaxWidth(0)));
}

// ---- styles, sorting, commands ----

QAbstractItemView* TAgentListView::ActiveView() const {
  // Style 0 is the report view; styles 1 to 3 are all shown by the one list view.
  return FToolkitStyle == 0 ? static_cast<QAbstractItemView*>(ReportView())
                            : static_cast<QAbstractItemView*>(FListView);
}

void TAgentListView::SetViewStyleID(int AValue) {
  if (AValue < 0 || AValue > 3) return;
  FViewStyleID = AValue;
  const QList<QAction*> items{FMIViewStyleReport, FMIViewStyleListCols, FMIViewStyleListRows,
                              FMIViewStyleIcons};
  for (QAction* item : items)
    if (item) item->setChecked(ActionTag(item) == AValue);
  // Must be set before UpdateColumnWidths is called below, which acts only on style 0.
  FToolkitStyle = AValue;
  switch (AValue) {
  case 0:
    FStack->setCurrentWidget(ReportView());
    break;
  case 1:
    FListView->setViewMode(QListView::ListMode);
    // Flow is what separates styles 1 and 2: top to bottom with wrapping fills column after
    // column, left to right fills row after row.
    FListView->setFlow(QListView::TopToBottom);
    FListView->setWrapping(true);
    FListView->setMovement(QListView::Static);
    FStack->setCurrentWidget(FListView);
    break;
  case 2:
    FListView->setViewMode(QListView::ListMode);
    FListView->setFlow(QListView::LeftToRight);
    FListView->setWrapping(true);
    FListView->setMovement(QListView::Static);
    FStack->setCurrentWidget(FListView);
    break;
  default:
    FListView->setViewMode(QListView::IconMode);
    // Icon mode lets the user move items freely unless the movement is set, so it is fixed to
    // Static here too.
    FListView->setMovement(QListView::Static);
    FStack->setCurrentWidget(FListView);
    break;
  }
  UpdateColumnWidths();
}

void TAgentListView::ViewStyleClick(QAction* AAction) {
  SetViewStyleID(ActionTag(AAction));
  const int selected = SelectedIndex();
  // The other view has its own scroll position, so the selected row is brought into sight after
  // the switch.
  if (selected >= 0) ActiveView()->scrollTo(FModel->index(selected, 0));
}

void TAgentListView::ColumnClicked(int AColumn) {
  // A repeated click reverses the order, a different column starts ascending. Clicking column 2, 2
  // and then 0 gives directions 1, -1 and 1.
  if (AColumn == FLastClickedColumn) {
    FColumnSortDirection = -FColumnSortDirection;
  } else {
    FColumnToSort = AColumn;
    FColumnSortDirection = 1;
    FLastClickedColumn = AColumn;
  }
  Sort();
}

// Called from the menu, this repeats the last column and direction. Values are compared as text
// without regard to case, so "10" comes before "9".
void TAgentListView::Sort() {
  const int column = FColumnToSort;
  const int direction = FColumnSortDirection;
  auto key = [column](const std::unique_ptr<TAgentListItem>& AItem) {
    return column == 0 ? AItem->Caption() : AItem->SubItems().value(column - 1);
  };
  // The item is remembered by pointer because the reset clears the selection. Sorting moves only
  // the owning pointers, so the item itself stays at its address.
  TAgentListItem* selected = Item(SelectedIndex());
  FModel->BeginReset();
  // Equal keys keep their earlier order, so sorting by one column and then another leaves the
  // first as the order within ties.
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [&](const std::unique_ptr<TAgentListItem>& A, const std::unique_ptr<TAgentListItem>& B) {
        return QString::compare(key(A), key(B), Qt::CaseInsensitive) * direction < 0;
      });
  FModel->EndReset();
  // Selecting again makes the row current anew, so OnSelectAgent is also called after a sort.
  if (selected) SelectItem(selected->Index());
}

void TAgentListView::OpenItem(int AIndex) {
  const TAgentListItem* item = Item(AIndex);
  if (TAgent* agent = item ? item->Agent() : nullptr) agent->Show(wsNormal, true);
}

void TAgentListView::OpenSelected() {
  OpenItem(SelectedIndex());
}

void TAgentListView::MarkAsUnvisited() {
  if (TAgent* agent = SelectedItemAgent()) agent->SetVisited(false);
}

void TAgentListView::ReSubmit() {
  if (TAgent* agent = SelectedItemAgent()) agent->SetReSubmitted(true);
}

void TAgentListView::ItemSelected(int AIndex) {
  const TAgentListItem* item = Item(AIndex);
  if (!item) return;
  const QString hint = ItemHint(AIndex);
  ActiveView()->setToolTip(hint);
  // The agent passed on can be null if the item has outlived it.
  if (OnSelectAgent) OnSelectAgent(item->Agent());
}

QString TAgentListView::ItemHint(int AIndex) const {
  const TAgentListItem* item = Item(AIndex);
  if (!item) return {};
  // With columns Name and Status, an item "Weekly" whose status is "ready" gives "Weekly, Status:
  // ready". In the report style, with a caption narrower than column 0, it becomes "|Weekly,
  // Status: ready".
  QString text = item->Caption();
  if (!item->SubItems().isEmpty())
    for (int i = 1; i < ColumnCount(); ++i)
      text += QStringLiteral(", ") + FColumns.at(i) + QStringLiteral(": ") +
              item->SubItems().value(i - 1);
  if (FToolkitStyle == 0 && TextWidth(item->Caption()) < ColumnWidth(0))
    return QLatin1Char('|') + text;
  return text;
}

void TAgentListView::PopupMenuPopup() {
  const QList<QAction*> items{FMIViewStyleReport, FMIViewStyleListCols, FMIViewStyleListRows,
                              FMIViewStyleIcons};
  for (QAction* item : items)
    item->setChecked(ActionTag(item) == FToolkitStyle);
  TAgent* agent = SelectedItemAgent();
  FMIOpen->setEnabled(SelectedIndex() >= 0);
  // Marking as unvisited is offered only for a visited agent, and re-submitting only for a visited
  // one that is not yet re-submitted. Without a selected agent both are hidden.
  FMIMarkAsUnvisited->setVisible(agent && agent->Visited());
  FMIReSubmit->setVisible(agent && agent->Visited() && !agent->ReSubmitted());
  // Called last, so the owner's handler can still change the states set above.
  if (OnPopupMenuPopup) OnPopupMenuPopup();
}

void TAgentListView::MoveItem(int AFrom, int ATo) {
  if (!Item(AFrom) || ATo < 0 || ATo >= ItemCount() || AFrom == ATo) return;
  FModel->BeginReset();
  // Ownership is moved out first, so that erase removes an empty slot and not the item.
  auto item = std::move(FItems[AFrom]);
  FItems.erase(FItems.begin() + AFrom);
  // ATo is the row the item ends up in, with no correction for the erased slot. Moving row 0 of A,
  // B, C, D to 2 leaves B, C, D and then gives B, C, A, D.
  FItems.insert(FItems.begin() + ATo, std::move(item));
  FModel->EndReset();
  SelectItem(ATo);
}

bool TAgentListView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const bool view = AWatched == FListView || (FReportView && AWatched == FReportView);
  const bool viewport = IsViewport(AWatched);
  if (view && AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      OpenSelected();
      // Returning true ends the event here, so the view does not handle Enter as well.
      return true;
    }
  }
  if (viewport && AEvent->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    const QModelIndex index = ActiveView()->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && index.isValid()) {
      // The row is selected before it is opened, so the selection and OnSelectAgent agree with the
      // agent shown.
      SelectItem(index.row());
      OpenItem(index.row());
      return true;
    }
  }
  // Rows are rearranged by dragging only in styles 2 and 3; the other styles leave these events to
  // the default handling.
  if (viewport && (FToolkitStyle == 2 || FToolkitStyle == 3)) {
    switch (AEvent->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(AEvent);
      TAgent* agent = SelectedItemAgent();
      if ((mouse->buttons() & Qt::LeftButton) && agent) {
        auto* data = new TDragObjectMimeData;
        // The agent and the source view travel with the drag, so the handlers below can recognise
        // it as their own.
        data->DragAgent = agent;
        data->Source = this;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // QDrag takes over the mime data. The call returns only when the drag is over, so the drop
        // is handled while this one is still running.
        drag->exec(Qt::MoveAction);
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
      auto* drag = static_cast<QDragMoveEvent*>(AEvent);
      const auto* data = TDragObjectMimeData::From(drag->mimeData());
      TAgent* agent = SelectedItemAgent();
      // Only a drag begun in this view is accepted, and only while its agent is still the selected
      // one, because the drop moves the selected row.
      if (data && data->Source == this && agent && data->DragAgent == agent)
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(AEvent);
      const auto* data = TDragObjectMimeData::From(drop->mimeData());
      if (!data || data->Source != this) return false;
      const QModelIndex target = FListView->indexAt(drop->position().toPoint());
      // A drop on empty space moves the item to the end.
      MoveItem(SelectedIndex(), target.isValid() ? target.row() : ItemCount() - 1);
      drop->acceptProposedAction();
      return true;
    }
    default:
      break;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TAgentListView::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  // The report shares its new width out among the columns, while the list styles have to wrap
  // their items again.
  if (FToolkitStyle == 0)
    UpdateColumnWidths();
  else
    FListView->doItemsLayout();
}
