/*
 * Shows the slots of a list as rows of a five-column grid and lets the user edit, group, drag and
 * drop them. Build plans the rows, and FillRow keeps the address of a row's slot in its expander
 * cell, from where SlotOfRow finds it again for the other methods. An edit runs from
 * CreateCellEditor through LoadCellEditor and CellEditorText to CellEdited, which writes to the
 * working copy FSlots; the agent's own slots serve for comparison. Rows and the active slot affect
 * each other, so FBuilding, FSettingActive and FCommitting hold back notices that would re-enter a
 * running step. Init sets up the columns, the editor provider and the connections, and comes
 * before the first Build.
 */
#include "gui/grids/vqn_GUISlotListEditor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"

namespace {

const QColor KGridColor(Qt::white);
const QColor GUISlotListEditorKActiveRowColor(226, 226, 226);
const QColor KSilver(192, 192, 192);

// The state symbols: a filled square, and a lozenge for a read-only slot's invalid value.
QString SquareSymbol() {
  return QString(QChar(0x25A0));
}
QString LozengeSymbol() {
  return QString(QChar(0x29EB));
}

QString MonoFontName() {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// A null slot is no header, so a result of SlotOfRow can be passed in unchecked.
bool IsHeader(const TSlot* ASlot) {
  return ASlot && ASlot->DataType() == sviSlotDataType_Header;
}

// The rows a build gives: the slots in list order and the row of each one's group master.
struct TRowPlan {
  QList<TSlot*> Slots;
  // Runs parallel to Slots: entry r is the row of the master of slot r, or -1 for a row without
  // one.
  QList<int> Masters;
  // Rows that show at once. It is smaller than the size of Slots while a group is collapsed,
  // because hidden children keep their rows.
  int Shown{0};
};

} // namespace

// The agent is an interface that may or may not be a QObject. If it is one, the guard tells when
// it is gone; FAgentGuarded separates that case from an agent that never had a guard, since both
// leave the guard null.
TSlotListEditor::TSlotListEditor(ISlotAgent* AAgent, TSlotList* ASlots, QWidget* AParent)
    : TGrid(AParent), FSlots(ASlots), FAgent(AAgent) {
  if (auto* object = dynamic_cast<QObject*>(AAgent)) {
    FAgentGuard = object;
    FAgentGuarded = true;
  }
}

TSlotListEditor::~TSlotListEditor() {
  // Close an open editor while this provider can still answer for it; nothing is written.
  EndEdit(false);
  // The grid base class outlives this part of the object during destruction, so it must not keep a
  // provider pointer to it.
  SetEditorProvider(nullptr);
}

// Gives null once a guarded agent is gone, so callers test the result. An agent that is no QObject
// is returned unchecked and has to outlive this editor.
ISlotAgent* TSlotListEditor::Agent() const {
  if (FAgentGuarded && !FAgentGuard) return nullptr;
  return FAgent;
}

void TSlotListEditor::Init() {
  setFrameShape(QFrame::NoFrame);
  setFont(GlobalFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Base, KGridColor);
  setPalette(colours);
  SetGridLines(false);
  SetShowSelection(false);
  SetKeyboardCopy(false);
  setSelectionMode(SingleSelection);
  setWordWrap(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Font height plus 6 pixels, but at least 18: a font 15 pixels high gives 21, one of 11 gives
  // 18.
  SetDefaultRowHeight(std::max(QFontMetrics(GlobalFont()).height() + 6, 18));
  SyncViewOptions();

  Model()->SetSize(0, 5);
  SetColWidth(ColExpander, 16);
  SetColWidth(ColSpacer, 6);
  SetColWidth(ColState, 18);
  SetColWidth(ColCaption, 180);

  SetEditorProvider(this);
  // The text and its source are ignored. What counts is that the row still has a slot, that the
  // cell is in the value column and that the slot can be edited now.
  SetValidator([this](int ARow, int ACol, const QString&, TEditSource) {
    // The slot may have become read-only while its editor was open.
    const TSlot* slot = SlotOfRow(ARow);
    return TValidation{slot && ACol == ColValue && slot->Editable(), QString()};
  });
  connect(this, &TGrid::cellEdited, this, [this](int ARow, int ACol) { CellEdited(ARow, ACol); });
  connect(this, &TGrid::currentCellChanged, this, [this](int ARow, int ACol, int APreviousRow) {
    CurrentCellChanged(ARow, ACol, APreviousRow);
  });
  // The slot is taken from the current row, and the host gets an empty shift state because no
  // mouse event is at hand here.
  connect(this, &TGrid::cellClicked, this, [this]() {
    TSlot* slot = SlotOfRow(CurrentRow());
    if (!slot) return;
    SetActiveSlotIndex(slot->Index());
    if (FOnSlotClick) FOnSlotClick(slot, TShiftState());
  });
  // LoadCellEditor may have made the row taller for its editor; closing gives the height back.
  connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this]() { EditorClosed(); });
  // The grid never scrolls sideways.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) {
    if (AValue != 0) horizontalScrollBar()->setValue(0);
  });
  // Set last: resizeEvent leaves the columns alone until this is true.
  FInitialized = true;
}

// --- rows ---

TSlot* TSlotListEditor::SlotOfRow(int ARow) const {
  // The address in the expander cell is handed out only while FSlots still lists it. A row outside
  // the grid, or one whose slot has left the list, gives null, so callers must test the result.
  if (!FSlots || !Model()->IsValidCell(ARow, ColExpander)) return nullptr;
  auto* slot = reinterpret_cast<TSlot*>(Model()->CellObject(ARow, ColExpander).value<quintptr>());
  // A row may outlive its slot until the next build.
  return slot && FSlots->IndexOfObject(slot) >= 0 ? slot : nullptr;
}

int TSlotListEditor::RowOfSlot(const TSlot* ASlot) const {
  // A cell without an object reads as 0, so a null slot would match such a row if it were not
  // turned away here.
  if (!ASlot) return -1;
  // Compares addresses and never looks into the slot. Hidden rows are found too, so a row number
  // alone does not mean that the slot can be seen.
  const quintptr key = reinterpret_cast<quintptr>(ASlot);
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (Model()->CellObject(r, ColExpander).value<quintptr>() == key) return r;
  return -1;
}

bool TSlotListEditor::SlotIsShown(const TSlot* ASlot) const {
  const int row = RowOfSlot(ASlot);
  return row >= 0 && Model()->IsRowShown(row);
}

namespace {

// Whether a slot gets a row at all, its group's expansion aside.
bool SlotIsListed(const TSlot* ASlot, bool AShowSystemSlots,
                  const TEventSlotBoolean& AOnIsVisibleSlot) {
  if (!ASlot || !ASlot->Enabled()) return false;
  // System slots depend on the flag alone; the host's filter is not asked about them.
  if (ASlot->System()) return AShowSystemSlots;
  return AOnIsVisibleSlot ? AOnIsVisibleSlot(const_cast<TSlot*>(ASlot)) : true;
}

// Walks the list once and gives every listed slot a row. With a master in row 0 and two children
// whose Expanded() is false, the plan has three rows, Masters holds -1, 0, 0 and Shown is 1.
TRowPlan PlanRows(const TSlotList* ASlots, bool AShowSystemSlots,
                  const TEventSlotBoolean& AOnIsVisibleSlot) {
  TRowPlan plan;
  QList<bool> shown;
  QHash<const TSlot*, int> rowOf;
  for (qsizetype i = 0; i < ASlots->Count(); ++i) {
    TSlot* slot = ASlots->Slots(int(i));
    if (!SlotIsListed(slot, AShowSystemSlots, AOnIsVisibleSlot)) continue;
    int master = -1;
    bool visible = true;
    // A child whose master is not listed above it has no row to hang on: it becomes a plain row if
    // it is expanded and is left out if it is not.
    if (slot->IsGroupChild()) {
      // Children of a listed master stay as hidden rows while it is collapsed.
      const auto it = rowOf.constFind(slot->GroupMaster());
      visible = slot->Expanded();
      if (it != rowOf.constEnd())
        master = it.value();
      else if (!visible)
        continue;
    }
    // A child finds its master through this map, so the master has to come before its children in
    // the list.
    rowOf.insert(slot, int(plan.Slots.size()));
    plan.Slots << slot;
    plan.Masters << master;
    shown << visible;
  }
  // A lone header that opens the list says nothing the page does not.
  int headers = 0;
  // The first row that shows; hidden rows are skipped here and in the header count.
  int first = -1;
  for (int r = 0; r < plan.Slots.size(); ++r) {
    if (!shown.at(r)) continue;
    if (first < 0) first = r;
    if (IsHeader(plan.Slots.at(r))) ++headers;
  }
  // Removing the row moves all later ones up by one, so the master rows must follow. With the
  // header in row 0, Masters -1, -1, 1 loses its first entry and becomes -1, 0.
  if (headers == 1 && first >= 0 && IsHeader(plan.Slots.at(first))) {
    plan.Slots.removeAt(first);
    plan.Masters.removeAt(first);
    shown.removeAt(first);
    for (int& master : plan.Masters)
      if (master == first)
        master = -1;
      else if (master > first)
        --master;
  }
  // Counted after the header is dropped, so a list with nothing but one header gives 0 and Build
  // treats it as empty.
  plan.Shown = int(std::count(shown.cbegin(), shown.cend(), true));
  return plan;
}

} // namespace

// Equal counts matter because IsNewValue pairs the two lists by slot index.
bool TSlotListEditor::CanBuild(const ISlotAgent* AAgent, const TSlotList* ASlots) {
  // The working copy must match the agent it was taken from.
  return AAgent && ASlots && AAgent->AgentSlots() &&
         AAgent->AgentSlots()->Count() == ASlots->Count();
}

// Replaces all rows with a new plan, then restores the current row and the active slot as far as
// they still exist. It does nothing if CanBuild refuses or a build is already running, which a
// host callback could otherwise start again from inside.
void TSlotListEditor::Build() {
  if (!CanBuild(Agent(), FSlots)) return;
  if (FBuilding) return;
  // While this is set, CurrentCellChanged ignores the moves of the current cell made below. The
  // flag goes back on every way out.
  const QScopedValueRollback building(FBuilding, true);
  // A build the host starts from a commit finds that editor already written.
  if (IsEditing() && !FCommitting) EndEdit(true);
  SetAlwaysShowEditor(false);
  // This is a slot index, not a row, so it keeps its meaning when the rows are replaced.
  const int remembered = FActiveSlotIndex;
  const TRowPlan plan = PlanRows(FSlots, FShowSystemSlots, FOnIsVisibleSlot);
  FVisibleCount = plan.Shown;
  // Tests the rows that show, not the planned ones: a plan whose rows are all hidden counts as
  // empty too.
  if (FVisibleCount <= 0) {
    BeginUpdate();
    Model()->SetRowCount(0);
    EndUpdate();
    // The panel around the grid goes, never a window the grid sits in directly.
    if (parentWidget() && !parentWidget()->isWindow()) parentWidget()->hide();
    // Cleared before the active slot is set, because that can call the host, and a Build started
    // from there would be turned away while the flag stands.
    FBuilding = false;
    SetActiveSlotIndex(-1);
    return;
  }
  if (parentWidget() && !parentWidget()->isWindow()) parentWidget()->show();
  const int rows = int(plan.Slots.size());
  BeginUpdate();
  Model()->SetSize(rows, 5);
  Model()->ClearCells();
  // ClearCells keeps groups and hiding, so what the previous build left in each row is undone by
  // hand. Otherwise a new slot could inherit the master of the slot that had its row before.
  for (int r = 0; r < rows; ++r) {
    Model()->SetRowMaster(r, -1);
    Model()->SetRowExpanded(r, true);
    Model()->SetRowHidden(r, false);
  }
  for (int r = 0; r < rows; ++r)
    FillRow(plan.Slots.at(r), r);
  for (int r = 0; r < rows; ++r)
    if (plan.Masters.at(r) >= 0) Model()->SetRowMaster(r, plan.Masters.at(r));
  // HasChildRows depends on the master links, so expansion needs its own pass after all of them
  // are set.
  for (int r = 0; r < rows; ++r)
    if (Model()->HasChildRows(r)) Model()->SetRowExpanded(r, plan.Slots.at(r)->Expanded());
  EndUpdate();
  int row = CurrentRow();
  // A current row beyond the new end, or none at all, becomes row 0. SetActiveSlotIndex below may
  // move it again to the row of the remembered slot.
  if (row < 0 || row >= rows) row = 0;
  SetCurrentCell(row, ColValue);
  FBuilding = false;
  UpdateSize();
  // If the index stays the same, this returns without formatting any row, so the call of Format
  // after it is needed to style the new ones.
  SetActiveSlotIndex(remembered);
  Format();
}

// Brings the rows in line with the slots' expansion without a rebuild if it can. A fresh plan is
// compared with the rows in place; any difference in slots or masters leads to a full Build.
void TSlotListEditor::SyncGroupRows() {
  if (!FSlots) return;
  const TRowPlan plan = PlanRows(FSlots, FShowSystemSlots, FOnIsVisibleSlot);
  bool same = plan.Slots.size() == Model()->RowCount();
  // A row whose slot is gone gives null here, which matches no planned slot and so forces the
  // rebuild.
  for (int r = 0; same && r < plan.Slots.size(); ++r)
    same = SlotOfRow(r) == plan.Slots.at(r) && Model()->RowMaster(r) == plan.Masters.at(r);
  if (!same) {
    Build();
    return;
  }
  // Only expansion changed: the grid hides and shows the rows of each group.
  const int current = CurrentRow();
  // The comparison has matched each row to a planned slot, which is why SlotOfRow is used without
  // a null test.
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (Model()->HasChildRows(r)) Model()->SetRowExpanded(r, SlotOfRow(r)->Expanded());
  FVisibleCount = plan.Shown;
  // The current row was hidden by its group closing. An open editor is written first, then the
  // selection goes to the master row, or to one of SetActiveSlotIndex's fallbacks if the master
  // does not show.
  if (current >= 0 && !Model()->IsRowShown(current)) {
    if (IsEditing()) EndEdit(true);
    const int master = Model()->RowMaster(current);
    if (TSlot* slot = SlotOfRow(master)) SetActiveSlotIndex(slot->Index());
  }
  // Redraws the plus or minus sign of the master rows.
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (Model()->HasChildRows(r)) FormatRow(r);
}

QString TSlotListEditor::CaptionText(TSlot* ASlot) const {
  return FOnGetSlotCaptionText ? FOnGetSlotCaptionText(ASlot) : ASlot->Caption();
}

QString TSlotListEditor::ValueText(TSlot* ASlot) const {
  // This is the text to show, which the host may word differently from Value(). The text that is
  // stored comes from the editor instead.
  return FOnGetSlotValueText ? FOnGetSlotValueText(ASlot) : ASlot->Value();
}

// Puts the slot's address, texts and read-only flags into a row. It wipes the hints, the state
// mark and a header's merge, so a FormatRow has to follow before the row looks right.
void TSlotListEditor::FillRow(TSlot* ASlot, int ARow) {
  TGridModel* model = Model();
  // The row may have held a header, whose merge covers the spacer to the value column.
  model->RemoveSpan(ARow, ColSpacer);
  for (int c = ColExpander; c <= ColCaption; ++c) {
    model->ClearCell(ARow, c);
    model->SetCellReadOnly(ARow, c, true);
  }
  model->SetCellObject(ARow, ColExpander, QVariant::fromValue(reinterpret_cast<quintptr>(ASlot)));
  model->SetCellText(ARow, ColCaption, CaptionText(ASlot));
  model->SetCellText(ARow, ColValue, ValueText(ASlot));
  model->SetCellReadOnly(ARow, ColValue, !ASlot->Editable());
}

QColor TSlotListEditor::GetCellColor(int ARow) const {
  const TSlot* slot = SlotOfRow(ARow);
  // The match is by slot index, so FActiveSlotIndex must be up to date before a row is formatted.
  return slot && slot->Index() == FActiveSlotIndex ? GUISlotListEditorKActiveRowColor : KGridColor;
}

// The state mark has fixed colours for the codes of GetValueState and the host is not asked about
// it. For the other columns, and for all cells of a header, the host may replace the default
// black.
QColor TSlotListEditor::GetCellFontColor(TSlot* ASlot, int ACol, bool AIsActiveRow) const {
  if (ACol == ColState && !IsHeader(ASlot)) {
    switch (GetValueState(ASlot)) {
    case 0:
      return ASlot->Valid() ? QColor(Qt::black) : QColor(255, 0, 0);
    case 1:
      return QColor(128, 128, 128);
    case 2:
      return QColor(0, 255, 0);
    case 3:
      return QColor(255, 0, 0);
    default:
      return QColor(255, 128, 0);
    }
  }
  QColor colour(Qt::black);
  if (FOnGetSlotFontColor) FOnGetSlotFontColor(ASlot, ACol, AIsActiveRow, colour);
  return colour;
}

// Derives the whole look of a row from its slot, so it can be repeated at will. It relies on
// FillRow for the texts and the read-only flags.
void TSlotListEditor::FormatRow(int ARow) {
  TSlot* slot = SlotOfRow(ARow);
  if (!slot) return;
  TGridModel* model = Model();
  const bool active = slot->Index() == FActiveSlotIndex;
  const QColor background = GetCellColor(ARow);
  for (int c = ColExpander; c <= ColValue; ++c) {
    // Starting from an empty style drops old fonts and borders, for instance those of a slot that
    // used the row before. The read-only flag alone is carried over.
    TGridCellStyle style;
    style.Background = background;
    style.TextColor = GetCellFontColor(slot, c, active);
    style.ReadOnly = model->CellStyle(ARow, c).ReadOnly;
    model->SetCellStyle(ARow, c, style);
  }

  // The group expander.
  QString sign;
  // A master without enabled children gets an empty sign, which also clears one from an earlier
  // call.
  if (slot->IsGroupMaster() && FSlots->GetEnabledGroupChildCount(slot->GroupIndex()) > 0)
    sign = slot->Expanded() ? QStringLiteral("-") : QStringLiteral("+");
  model->SetCellText(ARow, ColExpander, sign);
  model->ModifyCellStyle(ARow, ColExpander, [](TGridCellStyle& AStyle) {
    AStyle.FontSize = 8;
    AStyle.TextColor = QColor(Qt::black);
    AStyle.Alignment = Qt::AlignCenter;
  });

  if (IsHeader(slot)) {
    // The merged cell shows the texts it covers; its own cell holds nothing but that join.
    QString text;
    // The spacer cell, which receives the joined text, is left out of the join; otherwise the text
    // would grow with every call. An empty state cell, the caption "Trend" and an empty value give
    // "Trend".
    for (int c = ColState; c <= ColValue; ++c)
      text += model->CellText(ARow, c);
    model->SetSpan(ARow, ColSpacer, 1, 4);
    model->SetCellText(ARow, ColSpacer, text);
    model->ModifyCellStyle(ARow, ColSpacer, [](TGridCellStyle& AStyle) {
      AStyle.FontName = GlobalFont().family();
      AStyle.Bold = true;
      AStyle.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
      AStyle.ReadOnly = true;
    });
    return;
  }

  // Header rows have left by now, so the state mark and its hint belong to ordinary slots.
  const int state = GetValueState(slot);
  QString hint = QStringLiteral("Value state: ") + ValueStateText(state);
  // A red mark says why.
  if (const ISlotAgent* agent = Agent(); agent && !slot->Valid())
    if (const QString reason = agent->SlotInvalidReason(slot); !reason.isEmpty())
      hint += QLatin1Char('\n') + reason;
  model->SetCellHint(ARow, ColSpacer, hint);
  QString symbol = SquareSymbol();
  // A read-only slot has no mark while its value is valid and a lozenge when it is not. States 1
  // to 4 share the square and differ in colour.
  if (state == 0) symbol = slot->Valid() ? QString() : LozengeSymbol();
  model->SetCellText(ARow, ColState, symbol);
  model->SetCellHint(ARow, ColState, hint);
  model->ModifyCellStyle(ARow, ColState, [state](TGridCellStyle& AStyle) {
    // The mark of an unchanged valid value is smaller than the others, so the rows that need a
    // look stand out.
    AStyle.FontSize = state == 1 ? 6 : 8;
    AStyle.Alignment = Qt::AlignCenter;
  });

  const QString fontName = slot->System() ? MonoFontName() : QString();
  const bool child = slot->IsGroupChild();
  model->ModifyCellStyle(ARow, ColCaption, [&](TGridCellStyle& AStyle) {
    AStyle.FontName = fontName;
    AStyle.BorderRight = {1, KSilver};
    // Group children sit one pixel in.
    AStyle.BorderLeft = {child ? 1 : 0, QColor()};
  });
  model->ModifyCellStyle(ARow, ColValue,
                         [&](TGridCellStyle& AStyle) { AStyle.FontName = fontName; });
  model->SetCellHint(ARow, ColValue,
                     slot->Editable() ? QStringLiteral("Click to edit slot value") : QString());
}

void TSlotListEditor::Format() {
  setFont(GlobalFont());
  // The least row height follows the font both ways: rows never keep a larger font's height.
  SetDefaultRowHeight(std::max(QFontMetrics(GlobalFont()).height() + 6, 18));
  for (int r = 0; r < Model()->RowCount(); ++r)
    FormatRow(r);
}

// --- value states ---

bool TSlotListEditor::IsNewValue(const TSlot* ASlot) const {
  // Compares the working copy with the agent's slot at the same index. Without an agent nothing
  // counts as new, and GetValueState then reports unchanged values.
  const ISlotAgent* agent = Agent();
  if (!agent || !ASlot || !agent->AgentSlots()) return false;
  const TSlot* own = agent->AgentSlots()->Slots(ASlot->Index());
  return own && !own->Equals(ASlot);
}

// Codes: 0 read-only, 1 unchanged and valid, 2 new and valid, 3 unchanged and invalid, 4 new and
// invalid. An editable slot with an invalid value that differs from the agent's gives 4.
// GetCellFontColor, FormatRow and ValueStateText depend on these numbers, and the slot must not be
// null.
int TSlotListEditor::GetValueState(const TSlot* ASlot) const {
  if (!ASlot->Editable()) return 0;
  const bool fresh = IsNewValue(ASlot);
  if (ASlot->Valid()) return fresh ? 2 : 1;
  return fresh ? 4 : 3;
}

QString TSlotListEditor::ValueStateText(int AState) {
  switch (AState) {
  case 0:
    return QStringLiteral("read only slot");
  case 1:
    return QStringLiteral("unchanged valid value");
  case 2:
    return QStringLiteral("new valid value");
  case 3:
    return QStringLiteral("unchanged invalid value");
  default:
    return QStringLiteral("new invalid value");
  }
}

bool TSlotListEditor::HasInvalidValues() const {
  // Looks at rows that show: an invalid slot in a collapsed group does not count.
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (const TSlot* slot = SlotOfRow(r); slot && Model()->IsRowShown(r) && slot->Invalid())
      return true;
  return false;
}

bool TSlotListEditor::HasNewValues() const {
  // As in HasInvalidValues, rows hidden in a collapsed group are passed over, so false does not
  // mean that the whole working copy equals the agent's slots.
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (const TSlot* slot = SlotOfRow(r); slot && Model()->IsRowShown(r) && IsNewValue(slot))
      return true;
  return false;
}

// --- updates from the host ---

void TSlotListEditor::UpdateSlot(TSlot* ASlot) {
  // A slot without a row is ignored; a slot that should gain or lose its row needs a Build.
  const int row = RowOfSlot(ASlot);
  if (row < 0) return;
  FillRow(ASlot, row);
  FormatRow(row);
}

void TSlotListEditor::UpdateSlotCaption(TSlot* ASlot) {
  const int row = RowOfSlot(ASlot);
  if (row < 0) return;
  Model()->SetCellText(row, ColCaption, CaptionText(ASlot));
  // A header shows the joined text of its merged cell, which FormatRow has to put together again
  // from the new caption.
  if (IsHeader(ASlot)) FormatRow(row);
}

// Refreshes the texts alone, not marks or colours. Headers are skipped because their value cell is
// covered by the merge. Painting is held back so that the grid is drawn once at the end.
void TSlotListEditor::UpdateSlotValueTexts() {
  setUpdatesEnabled(false);
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (TSlot* slot = SlotOfRow(r); slot && !IsHeader(slot))
      Model()->SetCellText(r, ColValue, ValueText(slot));
  setUpdatesEnabled(true);
}

void TSlotListEditor::UpdateNumericFormat() {
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (TSlot* slot = SlotOfRow(r); slot && slot->DataType() == sviSlotDataType_Float)
      Model()->SetCellText(r, ColValue, ValueText(slot));
}

// Takes the width meant for the first four columns together and gives the caption what the three
// narrow ones leave. With the widths from Init, 220 gives 220 - 40 + 1 = 181; the caption never
// drops below 20.
void TSlotListEditor::HeaderResized(int AValueWidth) {
  const int fixed = ColWidth(ColState) + ColWidth(ColSpacer) + ColWidth(ColExpander);
  SetColWidth(ColCaption, std::max(AValueWidth - fixed + 1, 20));
  UpdateSize();
}

// Measures the widest caption and changes nothing. Rows in collapsed groups count too, so opening
// a group does not call for a wider column; an empty grid gives 0.
int TSlotListEditor::CaptionColumnFit() const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  int width = 0;
  for (int r = 0; r < Model()->RowCount(); ++r) {
    const TSlot* slot = SlotOfRow(r);
    // A header's text spans the columns to the right.
    if (!slot || IsHeader(slot)) continue;
    width =
        std::max(width, itemDelegate()->sizeHint(option, model()->index(r, ColCaption)).width());
  }
  return width;
}

void TSlotListEditor::UpdateSize() {
  // Before Init has sized the model there are no columns to lay out.
  if (Model()->ColCount() != 5) return;
  int fixed = 0;
  for (int c = ColExpander; c <= ColCaption; ++c)
    fixed += ColWidth(c);
  // The value column takes what the others leave. With the widths from Init, a viewport of 400
  // gives 400 - 220 = 180, and one of 230 would leave 10 and gets 20.
  SetColWidth(ColValue, std::max(viewport()->width() - fixed, 20));
  ResizeRowsToContents();
  for (int r = 0; r < Model()->RowCount(); ++r)
    if (RowHeight(r) < DefaultRowHeight()) SetRowHeight(r, DefaultRowHeight());
  // Fitting the rows to their contents has just taken away the extra height of the row being
  // edited, so it is given back here.
  if (TCustomCellEditor* editor = GetActiveEditor(); editor && FEditedRow >= 0)
    SetRowHeight(FEditedRow, std::max(RowHeight(FEditedRow), editor->MinHeight()));
}

void TSlotListEditor::resizeEvent(QResizeEvent* AEvent) {
  TGrid::resizeEvent(AEvent);
  if (FInitialized) UpdateSize();
}

// --- the active slot and groups ---

TSlot* TSlotListEditor::ActiveSlot() const {
  // Null if no row shows. Otherwise an index that finds no slot falls back to the first slot of
  // the list.
  if (!FSlots || FVisibleCount == 0) return nullptr;
  if (TSlot* slot = FSlots->Slots(FActiveSlotIndex)) return slot;
  return FSlots->Slots(0);
}

// Makes a slot active and moves the current cell to its row. If the slot asked for has no row that
// shows, the host's default slot is tried, then the first row that shows; if that fails too, the
// index becomes -1. The host is told only when the index changes.
void TSlotListEditor::SetActiveSlotIndex(int AIndex) {
  // Gives -1 for a null slot, a slot without a row and a row hidden in its group alike.
  auto shownRow = [this](const TSlot* ASlot) {
    const int row = RowOfSlot(ASlot);
    return row >= 0 && Model()->IsRowShown(row) ? row : -1;
  };
  TSlot* slot = FSlots ? FSlots->Slots(AIndex) : nullptr;
  if (shownRow(slot) < 0) {
    slot = FOnGetDefaultSlot ? FOnGetDefaultSlot() : nullptr;
    if (shownRow(slot) < 0) {
      slot = nullptr;
      for (int r = 0; r < Model()->RowCount() && !slot; ++r)
        if (Model()->IsRowShown(r)) slot = SlotOfRow(r);
    }
  }
  if (slot) {
    const int row = shownRow(slot);
    if (row != CurrentRow()) {
      // The move makes the grid report a new current cell; the flag stops CurrentCellChanged from
      // calling back into this method.
      const QScopedValueRollback setting(FSettingActive, true);
      SetCurrentCell(row, CurrentCol() >= 0 ? CurrentCol() : int(ColValue));
    }
    if (slot->Index() == FActiveSlotIndex) return;
    // The old row must be looked up before the index changes and formatted after it, because
    // GetCellColor compares with the new index.
    const int previous = RowOfSlot(FSlots->Slots(FActiveSlotIndex));
    FActiveSlotIndex = slot->Index();
    if (previous >= 0) FormatRow(previous);
    FormatRow(row);
  } else {
    if (FActiveSlotIndex == -1) return;
    FActiveSlotIndex = -1;
  }
  if (FOnSlotSelected) FOnSlotSelected(ActiveSlot());
}

// Slots that are no group master are ignored, so the mouse handlers may call this for any row.
// With automatic expansion, opening one group closes the other masters.
void TSlotListEditor::ToggleSlotGroup(TSlot* ASlot) {
  if (!ASlot || !ASlot->IsGroupMaster()) return;
  ASlot->SetExpanded(!ASlot->Expanded());
  if (ASlot->Expanded() && FAutoExpandSlotGroups)
    for (qsizetype i = 0; i < FSlots->Count(); ++i)
      if (TSlot* other = FSlots->Slots(int(i)); other && other->IsGroupMaster() && other != ASlot)
        other->SetExpanded(false);
  SyncGroupRows();
}

// Takes a member of a group and opens that group through its master. With automatic expansion, all
// slots with another group index are collapsed, not just the masters as in ToggleSlotGroup.
void TSlotListEditor::ExpandSlotGroup(TSlot* ASlot) {
  if (!ASlot || !ASlot->GroupMaster()) return;
  TSlot* master = ASlot->GroupMaster();
  master->SetExpanded(true);
  if (FAutoExpandSlotGroups)
    for (qsizetype i = 0; i < FSlots->Count(); ++i)
      if (TSlot* other = FSlots->Slots(int(i));
          other && other->GroupIndex() != master->GroupIndex())
        other->SetExpanded(false);
  Build();
}

// This option and total expansion exclude each other: switching one on switches the other off,
// while switching one off leaves the other alone.
void TSlotListEditor::SetAutoExpandSlotGroups(bool AValue) {
  FAutoExpandSlotGroups = AValue;
  if (AValue) FTotalExpandSlotGroups = false;
  Build();
}

void TSlotListEditor::SetTotalExpandSlotGroups(bool AValue) {
  FTotalExpandSlotGroups = AValue;
  if (AValue) FAutoExpandSlotGroups = false;
  Build();
}

void TSlotListEditor::SetEditMode(bool AValue) {
  if (AValue) {
    SetAlwaysShowEditor(true);
    if (!IsEditing()) EditCell(CurrentRow(), CurrentCol());
  } else {
    // Leaving edit mode writes the open editor; it does not discard it.
    EndEdit(true);
    SetAlwaysShowEditor(false);
  }
}

// --- editors ---

void TSlotListEditor::EditorMade(TCustomCellEditor* AEditor) const {
  // Hands a new editor the handlers the host has set so far. The setters below also pass a handler
  // to the editors that exist already, so it does not matter whether the handler or the editor
  // comes first.
  if (auto* list = dynamic_cast<TCustomCellEditorList*>(AEditor))
    list->SetOnIsValidListValue(FOnIsValidListValue);
  if (auto* text = dynamic_cast<TCellEditorText*>(AEditor)) {
    text->SetOnSlotValueToEditText(FOnSlotValueToEditText);
    text->SetOnEditTextToSlotValue(FOnEditTextToSlotValue);
  }
  if (auto* clicker = dynamic_cast<TCellClickerShowSubject*>(AEditor))
    clicker->SetOnShowAgent(FOnShowAgent);
}

// Editors that have not been made yet are null and left out.
QList<TCellEditorText*> TSlotListEditor::MadeTextEditors() const {
  QList<TCellEditorText*> editors;
  for (TCellEditorText* editor :
       std::initializer_list<TCellEditorText*>{FSlotEditorText, FSlotEditorFolder, FSlotEditorFile})
    if (editor) editors << editor;
  return editors;
}

void TSlotListEditor::SetOnIsValidListValue(const TEventSlotIntegerObjectToBoolean& AEvent) {
  FOnIsValidListValue = AEvent;
  for (TCustomCellEditorList* editor : std::initializer_list<TCustomCellEditorList*>{
           FSlotEditorSelectList, FSlotEditorOrderedList, FSlotEditorCheckList})
    if (editor) editor->SetOnIsValidListValue(AEvent);
}

void TSlotListEditor::SetOnSlotValueToEditText(const TEventSlotToEditText& AEvent) {
  FOnSlotValueToEditText = AEvent;
  for (TCellEditorText* editor : MadeTextEditors())
    editor->SetOnSlotValueToEditText(AEvent);
}

void TSlotListEditor::SetOnEditTextToSlotValue(const TEventEditTextToSlotValue& AEvent) {
  FOnEditTextToSlotValue = AEvent;
  for (TCellEditorText* editor : MadeTextEditors())
    editor->SetOnEditTextToSlotValue(AEvent);
}

void TSlotListEditor::SetOnShowAgent(const TEventShowAgent& AEvent) {
  FOnShowAgent = AEvent;
  if (FSlotEditorShowAgent) FSlotEditorShowAgent->SetOnShowAgent(AEvent);
}

TCustomCellEditor* TSlotListEditor::GetActiveEditor() const {
  return IsEditing() ? qobject_cast<TCustomCellEditor*>(ActiveEditor()) : nullptr;
}

// Picks the editor for the slot's data type and prepares it. The host has the last word on which
// editor is used and may leave none, in which case the cell is not opened.
TCustomCellEditor* TSlotListEditor::SelectSlotEditor(TSlot* ASlot, int ARow) {
  TopRowBeforeEditing = verticalScrollBar()->value();
  // Kept for LoadCellEditor, which works out the height of the row while editing from it.
  FRowHeightBeforeEditing = RowHeight(ARow);
  const bool sorted = FOnIsSortedSlot && FOnIsSortedSlot(ASlot);
  TCustomCellEditor* editor = nullptr;
  switch (ASlot->DataType()) {
  case sviSlotDataType_Folder:
    editor = SlotEditorFolder();
    break;
  case sviSlotDataType_File:
    editor = SlotEditorFile();
    break;
  case sviSlotDataType_Date:
  case sviSlotDataType_Time:
    editor = SlotEditorDate();
    break;
  case sviSlotDataType_Integer:
  case sviSlotDataType_Float:
    editor = SlotEditorNumeric();
    break;
  case sviSlotDataType_Boolean:
    editor = SlotEditorBoolean();
    break;
  case sviSlotDataType_SelectList:
    editor = SlotEditorSelectList();
    break;
  case sviSlotDataType_CheckList:
    editor = SlotEditorCheckList();
    break;
  case sviSlotDataType_Agent:
    editor = SlotEditorShowAgent();
    break;
  case sviSlotDataType_OrderedList:
    editor = SlotEditorOrderedList();
    break;
  case sviSlotDataType_Color:
    editor = SlotEditorColor();
    break;
  case sviSlotDataType_SeriesKey:
    editor = SlotEditorSeriesKey();
    break;
  default:
    editor = SlotEditorText();
    break;
  }
  // Every editor made so far starts from the plain settings; the host may change the one it takes.
  if (FSlotEditorText) FSlotEditorText->SetPasswordChar(QChar());
  if (FSlotEditorSelectList) {
    FSlotEditorSelectList->SetSelectOnly(true);
    FSlotEditorSelectList->SetSorted(editor == FSlotEditorSelectList && sorted);
  }
  if (FSlotEditorNumeric) {
    FSlotEditorNumeric->SetIncrement(ASlot->NumericInc());
    FSlotEditorNumeric->SetValueMin(ASlot->NumericMin());
    FSlotEditorNumeric->SetValueMax(ASlot->NumericMax());
  }
  if (editor == FSlotEditorCheckList) FSlotEditorCheckList->SetSorted(sorted);
  if (editor == FSlotEditorOrderedList) FSlotEditorOrderedList->SetMovingEnabled(true);
  // Comes after the settings above, so what the host changes on the editor is not overwritten by
  // them.
  if (FOnGetSlotEditor) FOnGetSlotEditor(ASlot, editor);
  if (editor) {
    const QColor colour = editor == FSlotEditorShowAgent ? QColor(Qt::blue) : QColor(Qt::black);
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Text, colour);
    colours.setColor(QPalette::WindowText, colour);
    editor->setPalette(colours);
  }
  return editor;
}

QWidget* TSlotListEditor::CreateCellEditor(QWidget* AParent, int ARow, int ACol) {
  Q_UNUSED(AParent);
  TSlot* slot = SlotOfRow(ARow);
  if (ACol != ColValue || !slot || IsHeader(slot)) return nullptr;
  TCustomCellEditor* editor = SelectSlotEditor(slot, ARow);
  // Marks the editor as just created, so that LoadCellEditor can tell the first load from a later
  // one of an open editor.
  FOpening = editor;
  return editor;
}

// Binds the editor to the slot and starts it. The grid may load an open editor again; that is
// allowed until the editor has been left.
void TSlotListEditor::LoadCellEditor(QWidget* AEditor, int ARow, int ACol) {
  auto* editor = qobject_cast<TCustomCellEditor*>(AEditor);
  TSlot* slot = SlotOfRow(ARow);
  if (!editor || !slot) return;
  const bool opening = FOpening == editor;
  // Once left, an editor keeps what it computed while the grid writes and closes it.
  if (!opening && editor->Exited()) return;
  FOpening = nullptr;
  // The slot goes in first, because DoEnter starts the editor on it.
  editor->SetSlot(slot);
  editor->RaiseKeyFilter();
  editor->DoEnter();
  FEditedRow = ARow;
  // A first load starts from the height saved by SelectSlotEditor, a later one from the present
  // height. A row of 21 with an editor that needs 60 becomes 60; an editor with a least height of
  // 0 leaves the row as it is.
  if (editor->MinHeight() >= 1)
    SetRowHeight(
        ARow, std::max(opening ? FRowHeightBeforeEditing : RowHeight(ARow), editor->MinHeight()));
  // The view placed the editor before the row grew.
  editor->setGeometry(CellRect(ARow, ACol));
}

bool TSlotListEditor::CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) {
  Q_UNUSED(ACol);
  auto* editor = qobject_cast<TCustomCellEditor*>(AEditor);
  TSlot* slot = SlotOfRow(ARow);
  // False means that there is nothing to write. That holds during a running commit, and for an
  // editor bound to a slot other than the one now in this row, whose value must not end up in the
  // wrong slot.
  if (FCommitting || !editor || !slot || editor->Slot() != slot) return false;
  // DoExit settles the value, so it must come before ValueHasChanged and ValueOnExit; an editor
  // that has been left already is not asked again.
  if (!editor->Exited()) editor->DoExit();
  if (!editor->ValueHasChanged()) return false;
  AText = editor->ValueOnExit();
  return true;
}

bool TSlotListEditor::KeepCellEditor(QWidget* AEditor) {
  // Slot editors are used again for later cells, so the grid must not dispose of them when it
  // closes them.
  return qobject_cast<TCustomCellEditor*>(AEditor) != nullptr;
}

bool TSlotListEditor::CommitsShownText(int ARow, int ACol) {
  Q_UNUSED(ARow);
  // The cell shows the display text; the editor gives the value text.
  return ACol == ColValue;
}

void TSlotListEditor::CellEdited(int ARow, int ACol) {
  TSlot* slot = SlotOfRow(ARow);
  if (!slot || ACol != ColValue) return;
  // Setting the value can reach the host, which may start a Build. The flag tells Build not to end
  // this edit again and CellEditorText to offer no text.
  const QScopedValueRollback committing(FCommitting, true);
  // The cell holds the value text the editor gave; the working copy takes it. The agent
  // hears of it when the host confirms the copy.
  slot->SetValue(Model()->CellText(ARow, ACol));
  if (SlotOfRow(ARow) != slot) return; // the host rebuilt the rows meanwhile
  // Replaces the value text in the cell by the display text, after which the state mark is worked
  // out anew.
  Model()->SetCellText(ARow, ColValue, ValueText(slot));
  FormatRow(ARow);
}

void TSlotListEditor::EditorClosed() {
  const int row = FEditedRow;
  // Cleared before the row is resized, so that UpdateSize no longer holds the row at the editor's
  // height.
  FEditedRow = -1;
  // The rows may have been rebuilt while the editor was open, so the row number can lie past the
  // end by now.
  if (row < 0 || !Model()->IsValidCell(row, ColValue)) return;
  ResizeRowToContents(row);
  if (RowHeight(row) < DefaultRowHeight()) SetRowHeight(row, DefaultRowHeight());
}

void TSlotListEditor::CurrentCellChanged(int ARow, int ACol, int APreviousRow) {
  Q_UNUSED(ACol);
  // Moves made by Build and SetActiveSlotIndex are ignored, since both set the active slot
  // themselves.
  if (FBuilding || FSettingActive) return;
  TSlot* slot = SlotOfRow(ARow);
  if (slot && ARow != APreviousRow) SetActiveSlotIndex(slot->Index());
}

// --- keys and mouse ---

TShiftState TSlotListEditor::ShiftOf(const QMouseEvent* AEvent, bool ADouble) {
  TShiftState shift;
  shift.Keys = AEvent->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  // On a release Qt no longer lists the button in buttons(), so button() is added to name it in
  // every case.
  shift.Buttons = AEvent->buttons() | AEvent->button();
  shift.Double = ADouble;
  return shift;
}

// A key goes to the open editor, then to the cut shortcut, then to the host and last to the grid.
// The editor and the host take a key by setting it to 0, which ends the chain.
void TSlotListEditor::keyPressEvent(QKeyEvent* AEvent) {
  int key = AEvent->key();
  if (TCustomCellEditor* editor = GetActiveEditor()) {
    editor->ControlKeyDown(key, AEvent->modifiers());
    if (key == 0) {
      AEvent->accept();
      return;
    }
  }
  const Qt::KeyboardModifiers shift =
      AEvent->modifiers() &
      (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
  if (shift == Qt::ControlModifier && key == Qt::Key_X) {
    TSlot* slot = ActiveSlot();
    // With a read-only slot the key is not used up here and goes on to the host and the grid.
    if (slot && slot->Editable()) {
      slot->Clear(false);
      UpdateSlot(slot);
      AEvent->accept();
      return;
    }
  }
  if (FOnKeyPreview) {
    FOnKeyPreview(this, key, AEvent->modifiers());
    if (key == 0) {
      AEvent->accept();
      return;
    }
  }
  TGrid::keyPressEvent(AEvent);
}

void TSlotListEditor::mousePressEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  int row = -1;
  int col = -1;
  TSlot* slot = CellAt(pos, row, col) ? SlotOfRow(row) : nullptr;
  if (!slot) {
    TGrid::mousePressEvent(AEvent);
    return;
  }
  // Remembered as the start of a possible drag; -1 means that no press is pending.
  FClickedX = pos.x();
  FClickedY = pos.y();
  // Must be read before the calls below move the current cell.
  const bool wasCurrent = row == CurrentRow();
  const bool valueCell = col == ColValue && !IsHeader(slot);
  // A press anywhere but on a value writes the open editor and keeps a new one from opening.
  if (!valueCell) {
    SetAlwaysShowEditor(false);
    if (IsEditing()) EndEdit(true);
  }
  const bool plainLeft =
      AEvent->button() == Qt::LeftButton && AEvent->buttons() == Qt::LeftButton &&
      !(AEvent->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
  if (plainLeft && !wasCurrent) SetActiveSlotIndex(slot->Index());
  TGrid::mousePressEvent(AEvent);
  // The calls above can reach the host, which may have removed the slot. Its address is looked up
  // in the list before the slot is used again.
  if (FSlots->IndexOfObject(slot) < 0) return;
  // A press on a value opens its editor at once.
  if (valueCell && AEvent->button() == Qt::LeftButton) SetAlwaysShowEditor(true);
  // The expander reacts to the first press. A caption does so only if its row was current already,
  // so the first press selects the row and the next one toggles the group.
  if (plainLeft && (col == ColExpander || (col == ColCaption && wasCurrent))) ToggleSlotGroup(slot);
  if (FOnSlotClick) FOnSlotClick(slot, ShiftOf(AEvent, false));
  if (col == ColValue && FOnSlotValueClick) {
    // The host has taken this click on the value, so contextMenuEvent must not open the popup menu
    // for it.
    FAutoPopup = false;
    FOnSlotValueClick(slot, ShiftOf(AEvent, false));
  } else {
    FAutoPopup = true;
  }
}

void TSlotListEditor::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  int row = -1;
  int col = -1;
  TSlot* slot = CellAt(AEvent->position().toPoint(), row, col) ? SlotOfRow(row) : nullptr;
  // Qt sends a double click in place of the second press, so mousePressEvent does not see that one
  // and the toggle is done here.
  if (slot && col == ColCaption && AEvent->button() == Qt::LeftButton) ToggleSlotGroup(slot);
  TGrid::mouseDoubleClickEvent(AEvent);
}

void TSlotListEditor::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  // A drag starts once the pointer is more than FDragStep away from the press in either direction.
  // If the step were 4, a press at x = 100 would start one at 105 but not at 104.
  if (ActiveSlot() && FClickedX >= 0 && (AEvent->buttons() & Qt::LeftButton) &&
      (std::abs(pos.x() - FClickedX) > FDragStep || std::abs(pos.y() - FClickedY) > FDragStep)) {
    // Forgotten before the drag runs, so that further moves do not start a second one.
    FClickedX = -1;
    FClickedY = -1;
    StartSlotDrag();
    return;
  }
  TGrid::mouseMoveEvent(AEvent);
}

void TSlotListEditor::mouseReleaseEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  if (std::abs(pos.x() - FClickedX) <= FDragStep && std::abs(pos.y() - FClickedY) <= FDragStep) {
    FClickedX = -1;
    FClickedY = -1;
  }
  TGrid::mouseReleaseEvent(AEvent);
}

void TSlotListEditor::enterEvent(QEnterEvent* AEvent) {
  // A press from before the pointer left no longer counts; otherwise coming back with the button
  // held could start a drag from an old position.
  FClickedX = -1;
  FClickedY = -1;
  TGrid::enterEvent(AEvent);
}

void TSlotListEditor::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (FPopupMenu && FAutoPopup) {
    FPopupMenu->popup(AEvent->globalPos());
    AEvent->accept();
    return;
  }
  // An ignored event can go on to the parent widget, which may show a menu of its own.
  AEvent->ignore();
}

// --- dragging ---

void TSlotListEditor::StartSlotDrag() {
  TSlot* slot = ActiveSlot();
  if (!slot) return;
  // The drag object takes over the data, and Qt disposes of both after the drag. The slot travels
  // as a plain pointer, so it means something within this process only.
  auto* data = new TDragObjectMimeData;
  data->DragSlot = slot;
  data->Source = this;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

// Reads the dragged objects and finds the slot under the pointer. For foreign data the output
// arguments stay untouched, so callers set them to null first; the target can also be null when
// the result is false.
bool TSlotListEditor::DragTarget(const QPoint& APos, const QMimeData* AData, TSlot*& ATarget,
                                 TSlot*& ADragSlot, TRecord*& ADragRecord,
                                 TObject*& ADragAgent) const {
  const auto* data = TDragObjectMimeData::From(AData);
  if (!data) return false;
  ADragSlot = data->DragSlot;
  ADragRecord = data->DragRecord;
  ADragAgent = data->DragAgent;
  int row = -1;
  int col = -1;
  ATarget = CellAt(APos, row, col) ? SlotOfRow(row) : nullptr;
  // Nothing is dropped on itself or on a slot the user may not change.
  return ATarget && ATarget != ADragSlot && ATarget->Editable();
}

void TSlotListEditor::dragEnterEvent(QDragEnterEvent* AEvent) {
  // Decides by the kind of data alone, because Qt sends no move events to a widget that refuses
  // the entry. Whether a given cell takes the drop is settled in dragMoveEvent.
  if (TDragObjectMimeData::From(AEvent->mimeData()))
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TSlotListEditor::dragMoveEvent(QDragMoveEvent* AEvent) {
  TSlot* target = nullptr;
  TSlot* dragSlot = nullptr;
  TRecord* dragRecord = nullptr;
  TObject* dragAgent = nullptr;
  // Stays false without a host handler or a usable target, so such a move is refused.
  bool accept = false;
  if (FOnSlotDragOver && DragTarget(AEvent->position().toPoint(), AEvent->mimeData(), target,
                                    dragSlot, dragRecord, dragAgent))
    FOnSlotDragOver(target, dragSlot, dragRecord, dragAgent, accept);
  AEvent->setAccepted(accept);
  if (accept) AEvent->acceptProposedAction();
}

void TSlotListEditor::dropEvent(QDropEvent* AEvent) {
  TSlot* target = nullptr;
  TSlot* dragSlot = nullptr;
  TRecord* dragRecord = nullptr;
  TObject* dragAgent = nullptr;
  // The target is worked out anew from the drop position; nothing is carried over from the last
  // move.
  if (!DragTarget(AEvent->position().toPoint(), AEvent->mimeData(), target, dragSlot, dragRecord,
                  dragAgent)) {
    AEvent->ignore();
    return;
  }
  if (FOnSlotDragDrop) FOnSlotDragDrop(target, dragSlot, dragRecord, dragAgent);
  AEvent->acceptProposedAction();
}
