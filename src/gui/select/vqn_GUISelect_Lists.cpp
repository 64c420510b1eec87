// The slot filter controls of list slots: the select list and the check list with their include
// and exclude trees.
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

// ---- TSlotFilterControl ----

TSlotFilterControl::TSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel)
    : TFilterControl(AGridPanel, nullptr), FSlotValue(std::make_unique<TSlotValues>()),
      FMainPanel(AMainPanel) {}

TSlotFilterControl::~TSlotFilterControl() = default;

void TSlotFilterControl::SetSlot(TSlot* ASlot) {
  FSlot = ASlot;
}

bool TSlotFilterControl::GetShown() const {
  return FMainPanel && !FMainPanel->isHidden();
}

void TSlotFilterControl::SetShown(bool AValue) {
  if (FMainPanel) FMainPanel->setVisible(AValue);
}

QString TSlotFilterControl::SlotValue() const {
  return FSlotValue->Value();
}

// Routes the tree's drag events to the control's own handlers. Both ends are held by QPointer, so
// an event that arrives after the control is gone does nothing. OnDragDropTree and OnDragOverTree
// are read when the event comes, so they may be assigned after the tree is bound.
void TSlotFilterControl::BindTree(TObjectTree* ATree) {
  if (!ATree) return;
  const QPointer<TSlotFilterControl> self(this);
  const QPointer<TObjectTree> tree(ATree);
  ATree->OnDragDrop = [self, tree](const TDragObjectMimeData* AData, const QPoint& APos) {
    if (self && self->OnDragDropTree) self->OnDragDropTree(tree.data(), AData, APos);
  };
  ATree->OnDragOver = [self, tree](const TDragObjectMimeData* AData, const QPoint& APos,
                                   bool& AAccept) {
    if (self && self->OnDragOverTree) self->OnDragOverTree(tree.data(), AData, APos, AAccept);
  };
}

// The base class decides first, so the slot's handler can narrow its choice but not widen it.
// Without a handler, a field the base accepts is valid.
bool TSlotFilterControl::IsValidFilter(const QString& AFieldName) {
  if (!TFilterControl::IsValidFilter(AFieldName)) return false;
  return OnIsValidSlotFilter ? OnIsValidSlotFilter(FSlot, AFieldName) : true;
}

bool TSlotFilterControl::IsValidObject(TObject* AObject) {
  return OnIsValidSlotObject ? OnIsValidSlotObject(FSlot, AObject) : true;
}

namespace {
// Splits the text into entries and writes it again, so that both SetSlot methods compare the
// slot's value with FSlotValue in the form EntriesToValueText gives and not in the slot's own
// spelling.
QString NormalizedValue(const QString& AValue) {
  return EntriesToValueText(ValueTextToEntries(AValue));
}
} // namespace

// ---- TSelectListSlotFilterControl ----

TSelectListSlotFilterControl::TSelectListSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel,
                                                           QWidget* ATreePanel)
    : TSlotFilterControl(AMainPanel, AGridPanel), FTreePanel(ATreePanel) {}

TSelectListSlotFilterControl::~TSelectListSlotFilterControl() {
  if (FTree) FTree->SetOnObjectSelected({});
}

// Shows the slot's value list in a tree, or hides the panel when the slot is null, of another data
// type or without a list. The steps depend on their order: silence the tree, give it the new
// source, run the filter if something changed, activate the current value, and bind the handlers
// again last.
void TSelectListSlotFilterControl::SetSlot(TSlot* ASlot) {
  TSlot* old = FSlot;
  FSlot = ASlot;
  const bool shown = ASlot &&
                     (ASlot->IsDataType(sviSlotDataType_SelectList) ||
                      ASlot->IsDataType(sviSlotDataType_ListCount)) &&
                     ASlot->HasValueList();
  SetShown(shown);
  if (!shown) {
    FSlotValue->Clear();
    return;
  }
  // While the source and the active entry change below, the tree must not report selections,
  // because SelectObject would write them to the slot as if the user had made them. BindTree sets
  // the handler again at the end.
  if (FTree) FTree->SetOnObjectSelected({});
  QString focusValue;
  QWidget* owner = FMainPanel ? FMainPanel->window() : nullptr;
  if (TRecordList* records = ASlot->RecordValueList()) {
    // A tree made for agents cannot take records. Deleting it also clears the QPointer FTree, so
    // the next line creates one of the right kind; a tree that already fits is kept and gets the
    // new source.
    if (FTree && !qobject_cast<TRecordTree*>(FTree.data())) delete FTree.data();
    if (!FTree) FTree = MakeObjectTree<TRecordTree>(owner, FTreePanel.data());
    if (OnGetDefaultTreeView) FTree->SetTreeView(OnGetDefaultTreeView(ASlot));
    static_cast<TRecordTree*>(FTree.data())->SetSourceRecords(records);
    focusValue = ASlot->VID();
  } else {
    if (FTree && !qobject_cast<TAgentTree*>(FTree.data())) delete FTree.data();
    if (!FTree) FTree = MakeObjectTree<TAgentTree>(owner, FTreePanel.data());
    if (OnGetDefaultTreeView) FTree->SetTreeView(OnGetDefaultTreeView(ASlot));
    static_cast<TAgentTree*>(FTree.data())
        ->SetSourceAgents(dynamic_cast<TAgentList*>(ASlot->ValueList()));
    if (const ISlotAgent* agent = AsSlotAgent(ASlot->VAgent())) focusValue = agent->AgentIdentity();
  }
  FTree->SetFilterControl(this);
  // Refilters for another slot or for a value that was changed elsewhere. After SelectObject,
  // FSlotValue already holds the written value, so the refresh that follows finds no difference
  // and leaves the tree as it is.
  if (ASlot != old || NormalizedValue(ASlot->Value()) != FSlotValue->Value()) {
    FSlotValue->SetValue(ASlot->Value());
    Execute();
  }
  // For a list count slot the tree is filled and filtered, but no entry is made active.
  if (ASlot->IsDataType(sviSlotDataType_SelectList)) FTree->SetActiveID(focusValue);
  BindTree(FTree);
}

void TSelectListSlotFilterControl::BindTree(TObjectTree* ATree) {
  TSlotFilterControl::BindTree(ATree);
  if (!ATree) return;
  ATree->SetRightSelect(false);
  const QPointer<TSelectListSlotFilterControl> self(this);
  ATree->SetOnObjectSelected([self](const QString& AID, TObject* AObject, TObject* ASourceList) {
    if (self) self->SelectObject(AID, AObject, ASourceList);
  });
}

// Writes the user's choice to the slot, as a record or as an agent. A null object, a slot that
// cannot be edited and an object that is neither a record nor a slot agent are ignored.
void TSelectListSlotFilterControl::SelectObject(const QString& AID, TObject* AObject,
                                                TObject* ASourceList) {
  Q_UNUSED(AID)
  Q_UNUSED(ASourceList)
  if (!FSlot || !FSlot->Editable() || !AObject) return;
  auto* record = dynamic_cast<TRecord*>(AObject);
  if (!record && !AsSlotAgent(AObject)) return;
  // The tree already shows the choice: the window's refresh after the write need not rebuild it.
  FSlotValue->SetValue(EntriesToValueText({FSlot->ValueObjectToInternalEntry(AObject)}));
  if (record)
    FSlot->SetVRecord(record);
  else
    FSlot->SetVAgent(AObject);
}

// ---- TCheckListSlotFilterControl ----

namespace {
QFrame* MakeFrame(QWidget* AParent, const char* AName) {
  auto* frame = new QFrame(AParent);
  frame->setObjectName(QString::fromLatin1(AName));
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

// Texts for the buttons when FImage gives no icon. The numbers are the image indexes
// ArrangeButtons picks; an unknown one gives an empty text.
QString GlyphText(int AIndex) {
  switch (AIndex) {
  case 25:
    return QStringLiteral("\u2039"); // out (column)
  case 26:
    return QStringLiteral("\u203A"); // in (column)
  case 27:
    return QStringLiteral("\u2191"); // out (row)
  case 28:
    return QStringLiteral("\u21CA"); // all in (row)
  case 29:
    return QStringLiteral("\u00AB"); // all out (column)
  case 30:
    return QStringLiteral("\u00BB"); // all in (column)
  case 31:
    return QStringLiteral("\u21C8"); // all out (row)
  case 32:
    return QStringLiteral("\u2193"); // in (row)
  default:
    return QString();
  }
}
} // namespace

// Builds the Exclude and Include panels with the button strip between them. The trees come later,
// in SetSlot, when it is known whether the entries are records or agents. The event filters on the
// content panel, the captions and the strip lead to eventFilter, which handles resizing and
// clicks.
TCheckListSlotFilterControl::TCheckListSlotFilterControl(QWidget* AMainPanel, QWidget* AGridPanel,
                                                         std::function<QIcon(int AIndex)> AImage)
    : TSlotFilterControl(AMainPanel, AGridPanel), FImage(std::move(AImage)) {
  QWidget* main = FMainPanel.data();
  FPanelContent = MakeFrame(main, "PanelContent");
  FillParent(FPanelContent, main);
  FPanelContent->installEventFilter(this);
  auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, FPanelContent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto makeSide = [this](const char* AName, const QString& ACaption, QLabel*& ACaptionPanel,
                         QFrame*& ABorder) {
    QFrame* side = MakeFrame(FPanelContent, AName);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    ACaptionPanel = new QLabel(ACaption, side);
    // Only the weight is the caption's own: size and family follow the window, whether the
    // caption is made before or after the window takes its font.
    QFont bold;
    bold.setBold(true);
    ACaptionPanel->setFont(bold);
    ACaptionPanel->setFixedHeight(21);
    ACaptionPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ACaptionPanel->setCursor(Qt::PointingHandCursor);
    ACaptionPanel->installEventFilter(this);
    ABorder = MakeFrame(side, "PanelBorder");
    sideLayout->addWidget(ACaptionPanel);
    sideLayout->addWidget(ABorder, 1);
    return side;
  };
  FPanelOut = makeSide("PanelOut", QStringLiteral(" Exclude"), FPanelCaptionOut, FPanelBorderOut);
  FPanelControl = MakeFrame(FPanelContent, "PanelControl");
  FPanelControl->setToolTip(QStringLiteral("Click to switch orientation"));
  FPanelControl->setFixedWidth(34);
  FPanelControl->installEventFilter(this);
  FPanelIn = makeSide("PanelIn", QStringLiteral(" Include"), FPanelCaptionIn, FPanelBorderIn);
  layout->addWidget(FPanelOut);
  layout->addWidget(FPanelControl);
  layout->addWidget(FPanelIn, 1);
  // A provisional width; the first resize of the content panel replaces it through ResizeContent.
  FPanelOut->setFixedWidth(50);
  auto makeButton = [this](const char* AName) {
    auto* button = new QToolButton(FPanelControl);
    button->setObjectName(QString::fromLatin1(AName));
    button->setAutoRaise(true);
    button->setFixedSize(23, 22);
    connect(button, &QToolButton::clicked, this, [this, button] { ButtonClick(button); });
    return button;
  };
  FButtonAllIn = makeButton("ButtonAllIn");
  FButtonIn = makeButton("ButtonIn");
  FButtonOut = makeButton("ButtonOut");
  FButtonAllOut = makeButton("ButtonAllOut");
  ArrangeButtons();
  // Set directly and not through the setters, which would call Execute while there is neither a
  // slot nor a tree. At the start a filter narrows the Exclude side, and the Include side stays
  // complete.
  FFilterIn = false;
  FFilterOut = true;
  SetShown(false);
}

TCheckListSlotFilterControl::~TCheckListSlotFilterControl() {
  for (const QPointer<TObjectTree>& tree : {FTreeIn, FTreeOut})
    if (tree) {
      tree->OnTreeKeyPress = {};
      tree->OnTreeMouseDown = {};
    }
}

// Places the buttons and gives them their images. Button i stands at y = 24 + 30 * i in the
// vertical strip, so at 24, 54, 84 and 114, and at x = 6, 36, 66 and 96 in the horizontal one.
// FGlyphIndexes follows the order of this button list, and ButtonGlyphIndex relies on the same
// order.
void TCheckListSlotFilterControl::ArrangeButtons() {
  const QList<QToolButton*> buttons{FButtonAllIn, FButtonIn, FButtonOut, FButtonAllOut};
  const QList<int> glyphs =
      FVerticalButtons ? QList<int>{30, 26, 25, 29} : QList<int>{28, 32, 27, 31};
  for (int i = 0; i < buttons.size(); ++i) {
    QToolButton* button = buttons.at(i);
    const int glyph = glyphs.at(i);
    FGlyphIndexes[i] = glyph;
    const QIcon icon = FImage ? FImage(glyph) : QIcon();
    if (!icon.isNull()) {
      button->setText(QString());
      button->setIcon(icon);
    } else {
      button->setIcon(QIcon());
      button->setText(GlyphText(glyph));
    }
    if (FVerticalButtons)
      button->move(6, 24 + 30 * i);
    else
      button->move(6 + 30 * i, 6);
  }
}

int TCheckListSlotFilterControl::ButtonGlyphIndex(QToolButton* AButton) const {
  const QList<QToolButton*> buttons{FButtonAllIn, FButtonIn, FButtonOut, FButtonAllOut};
  const qsizetype index = buttons.indexOf(AButton);
  return index >= 0 ? FGlyphIndexes.at(index) : -1;
}

// RelayoutContent has to run before ResizeContent: it lifts the fixed size of the old direction,
// and ResizeContent then sets the one for the new direction.
void TCheckListSlotFilterControl::SwitchOrientation() {
  FVerticalButtons = !FVerticalButtons;
  RelayoutContent();
  ArrangeButtons();
  ResizeContent();
}

void TCheckListSlotFilterControl::RelayoutContent() {
  auto* layout = qobject_cast<QBoxLayout*>(FPanelContent->layout());
  if (!layout) return;
  layout->setDirection(FVerticalButtons ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (FVerticalButtons) {
    // A fixed width or height sets the minimum and the maximum together, so both limits must be
    // lifted before the panel can stretch in that direction again.
    FPanelControl->setMinimumHeight(0);
    FPanelControl->setMaximumHeight(QWIDGETSIZE_MAX);
    FPanelControl->setFixedWidth(34);
    FPanelOut->setMinimumHeight(0);
    FPanelOut->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    FPanelControl->setMinimumWidth(0);
    FPanelControl->setMaximumWidth(QWIDGETSIZE_MAX);
    FPanelControl->setFixedHeight(34);
    FPanelOut->setMinimumWidth(0);
    FPanelOut->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

// Gives the Exclude side half of what the 34-pixel strip leaves; the Include side takes the rest
// through its stretch factor. A content width of 434 gives (434 - 34) / 2 = 200. Below 34 pixels
// the result is held at 0, because a widget size cannot be negative.
void TCheckListSlotFilterControl::ResizeContent() {
  if (FVerticalButtons)
    FPanelOut->setFixedWidth(std::max(0, (FPanelContent->width() - 34) / 2));
  else
    FPanelOut->setFixedHeight(std::max(0, (FPanelContent->height() - 34) / 2));
}

// Presses on the captions and on the strip are consumed here. A resize is only observed and still
// goes on to the base class.
bool TCheckListSlotFilterControl::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPanelContent && AEvent->type() == QEvent::Resize) {
    ResizeContent();
  } else if (AEvent->type() == QEvent::MouseButtonPress) {
    if (AWatched == FPanelCaptionIn) {
      ToggleSideFilter(true);
      return true;
    }
    if (AWatched == FPanelCaptionOut) {
      ToggleSideFilter(false);
      return true;
    }
    if (AWatched == FPanelControl) {
      SwitchOrientation();
      return true;
    }
  }
  return TSlotFilterControl::eventFilter(AWatched, AEvent);
}

void TCheckListSlotFilterControl::SetFilterIn(bool AValue) {
  FFilterIn = AValue;
  Execute();
}

void TCheckListSlotFilterControl::SetFilterOut(bool AValue) {
  FFilterOut = AValue;
  Execute();
}

void TCheckListSlotFilterControl::ToggleSideFilter(bool AInclude) {
  if (AInclude)
    SetFilterIn(!FFilterIn);
  else
    SetFilterOut(!FFilterOut);
}

// Adds the key and mouse handlers that move entries to the drag handlers of the base class. When
// the control is gone, the key handler answers false, as it does for a key that TreeKeyPress does
// not use.
void TCheckListSlotFilterControl::BindTree(TObjectTree* ATree) {
  TSlotFilterControl::BindTree(ATree);
  if (!ATree) return;
  const QPointer<TCheckListSlotFilterControl> self(this);
  ATree->OnTreeKeyPress = [self](TObjectTree* ATree, int AKey) {
    return self ? self->TreeKeyPress(ATree, AKey) : false;
  };
  ATree->OnTreeMouseDown = [self](TObjectTree* ATree, Qt::MouseButton AButton,
                                  Qt::KeyboardModifiers AShift, bool ADoubleClick) {
    if (self) self->TreeMouseDown(ATree, AButton, AShift, ADoubleClick);
  };
}

// Shares one check list between the Include and the Exclude tree. The trees are kept from slot to
// slot as long as the kind of entry, record or agent, stays the same, and the filter is skipped
// when neither the slot, its value nor the number of shown entries calls for it.
void TCheckListSlotFilterControl::SetSlot(TSlot* ASlot) {
  TSlot* old = FSlot;
  // Counted before trees of the wrong kind are deleted below, since a missing tree counts as zero.
  const int oldVisible =
      (FTreeIn ? FTreeIn->VisibleCount() : 0) + (FTreeOut ? FTreeOut->VisibleCount() : 0);
  FSlot = ASlot;
  const bool shown = ASlot && ASlot->IsDataType(sviSlotDataType_CheckList) && ASlot->HasValueList();
  SetShown(shown);
  if (!shown) {
    FSlotValue->Clear();
    return;
  }
  const bool records = ASlot->RecordValueList() != nullptr;
  for (QPointer<TObjectTree>* tree : {&FTreeIn, &FTreeOut}) {
    const bool isRecordTree = qobject_cast<TRecordTree*>(tree->data()) != nullptr;
    // The delete clears the QPointer behind it, so the makeTree calls below fill just the sides
    // that are empty.
    if (*tree && isRecordTree != records) delete tree->data();
  }
  auto makeTree = [this, records](QFrame* AParent) -> TObjectTree* {
    TObjectTree* tree =
        records
            ? static_cast<TObjectTree*>(MakeObjectTree<TCheckRecordTree>(nullptr, AParent, this))
            : static_cast<TObjectTree*>(MakeObjectTree<TCheckAgentTree>(nullptr, AParent, this));
    tree->SetFilterControl(this);
    BindTree(tree);
    return tree;
  };
  if (!FTreeIn) FTreeIn = makeTree(FPanelBorderIn);
  if (!FTreeOut) FTreeOut = makeTree(FPanelBorderOut);
  // Each side keeps its own filtered list; the control's own stays unset, so that entering
  // search mode copies nothing into one side.
  SetFilteredList(nullptr);
  SetSourceList(ASlot->ValueList());
  // The count shows whether both trees together are complete. With 10 entries, 4 included and 6
  // excluded, oldVisible is 10 and nothing needs to run. If a filter hides two of them, 8 differs
  // from 10 and the filter runs again although the value is the same.
  const bool same = ASlot == old && NormalizedValue(ASlot->Value()) == FSlotValue->Value() &&
                    oldVisible == ASlot->VLCount();
  if (!same) {
    FSlotValue->SetValue(ASlot->Value());
    Execute();
  }
}

namespace {
// What a check-list entry is filtered by: its record and name text.
struct TEntryTexts {
  TRecord* Record{nullptr};
  QString Name;
};

// A record stands for itself. An agent is filtered by its defining record and that record's name,
// or by its own name if it has no definition. A slot agent that is no TAgent has a name but no
// record, and other objects give an empty name and no record.
TEntryTexts EntryTextsOf(TObject* AObject) {
  TEntryTexts texts;
  if (auto* record = dynamic_cast<TRecord*>(AObject)) {
    texts.Record = record;
    texts.Name = record->Name();
  } else if (auto* agent = dynamic_cast<TAgent*>(AObject)) {
    texts.Record = agent->Definition();
    texts.Name = texts.Record ? texts.Record->Name() : agent->Name();
  } else if (const ISlotAgent* slotAgent = AsSlotAgent(AObject)) {
    texts.Name = slotAgent->AgentName();
  }
  return texts;
}

bool EntryChecked(const TSlot* ASlot, TObject* AObject) {
  if (const auto* record = dynamic_cast<const TRecord*>(AObject))
    return ASlot->VIDChecked(record->ID());
  return ASlot->VAgentChecked(AObject);
}
} // namespace

bool TCheckListSlotFilterControl::ObjectPasses(TObject* AObject) const {
  const TEntryTexts texts = EntryTextsOf(AObject);
  return PassesFilters(texts.Name, texts.Record);
}

// Splits the value list into checked entries for the Include tree and unchecked ones for the
// Exclude tree. The filter touches a side only when that side's switch is on: with FFilterIn off
// and FFilterOut on, a checked entry that fails the filter is still listed, while an unchecked one
// is left out.
void TCheckListSlotFilterControl::RunFilter() {
  FPanelCaptionOut->setText(QStringLiteral(" Exclude"));
  if (!FSlot || !FSlot->IsDataType(sviSlotDataType_CheckList) || !FSlot->HasValueList() ||
      !FCanFilter || !FTreeIn || !FTreeOut)
    return;
  TListObject* in = FTreeIn->FilteredListObject();
  TListObject* out = FTreeOut->FilteredListObject();
  ListClear(in);
  ListClear(out);
  TListObject values;
  values.SetList(FSlot->ValueList());
  const int count = FSlot->VLCount();
  Progress().Init(count, QStringLiteral("Filtering"), true);
  for (int i = 0; i < count; ++i) {
    // A break by the user ends the loop but not the method: the trees are still built from the
    // entries sorted so far, and the progress display is stopped.
    if (Progress().IncCheckBreakByUser()) break;
    TObject* object = ListObjectAt(&values, i);
    if (!object || !IsValidObject(object)) continue;
    const bool checked = EntryChecked(FSlot, object);
    const bool filterSide = checked ? FFilterIn : FFilterOut;
    if (FilterMode() && filterSide && !ObjectPasses(object)) continue;
    ListInsert(checked ? in : out, object);
  }
  FTreeIn->Build();
  FTreeOut->Build();
  Progress().Stop();
}

// A search moves the focus and hides nothing, so both trees have to be complete first. If their
// counts differ from the slot's checked and unchecked numbers, for instance after filter mode,
// RunFilter fills them again.
void TCheckListSlotFilterControl::RunSearch() {
  if (!FSlot || !FSlot->IsDataType(sviSlotDataType_CheckList) || !FSlot->HasValueList() ||
      !FCanFilter || !FTreeIn || !FTreeOut)
    return;
  const int checked = FSlot->VCheckedCount();
  const int unchecked = FSlot->VLCount() - checked;
  if (FTreeIn->VisibleCount() != checked || FTreeOut->VisibleCount() != unchecked) RunFilter();
  if (FFilterOut) FocusNextPassing(FTreeOut);
  if (FFilterIn) FocusNextPassing(FTreeIn);
}

// Looks for the next match in a circle that begins after the focused node. With five nodes and the
// focus on index 3 the order is 4, 0, 1, 2. Without a focused node the search begins at index 0,
// and without another match the focus stays where it is.
void TCheckListSlotFilterControl::FocusNextPassing(TObjectTree* ATree) {
  if (!ATree) return;
  const QList<TVirtualNode*> nodes = ATree->AllNodes();
  if (nodes.isEmpty()) return;
  TVirtualNode* focused = ATree->FocusedNode();
  const qsizetype start = focused ? std::max<qsizetype>(0, nodes.indexOf(focused)) : 0;
  for (qsizetype k = 0; k < nodes.size(); ++k) {
    TVirtualNode* node = nodes.at((start + k) % nodes.size());
    if (node == focused) continue;
    if (!ObjectPasses(ATree->NodeToObject(node))) continue;
    ATree->SelectNode(node, false);
    ATree->SetFocusedNode(node);
    return;
  }
}

void TCheckListSlotFilterControl::Execute() {
  TFilterControl::Execute();
  UpdateCaptions();
}

// A button depends on the side it takes from: FButtonIn needs an entry in the Exclude tree, and
// the two move-all buttons need at least two on their source side. The counts are those of the
// trees, so entries hidden by a filter are not counted.
void TCheckListSlotFilterControl::UpdateCaptions() {
  if (!GetShown()) return;
  const bool editable = FSlot && FSlot->Editable();
  const int in = FTreeIn ? FTreeIn->VisibleCount() : 0;
  const int out = FTreeOut ? FTreeOut->VisibleCount() : 0;
  FButtonAllIn->setEnabled(editable && out > 1);
  FButtonAllOut->setEnabled(editable && in > 1);
  FButtonIn->setEnabled(editable && out > 0);
  FButtonOut->setEnabled(editable && in > 0);
  auto caption = [this](QLabel* ALabel, const QString& AText, int ACount, bool AFilter) {
    QString text = AText + QString::number(ACount);
    if (AFilter) {
      text += FilterMode() ? QStringLiteral(", filtered") : QStringLiteral(", searchable");
      ALabel->setToolTip(QStringLiteral("Click to deactivate Filter/Search mode"));
    } else {
      ALabel->setToolTip(QStringLiteral("Click to activate Filter/Search mode"));
    }
    ALabel->setText(text);
  };
  caption(FPanelCaptionOut, QStringLiteral(" Exclude: "), out, FFilterOut);
  caption(FPanelCaptionIn, QStringLiteral(" Include: "), in, FFilterIn);
}

void TCheckListSlotFilterControl::ButtonClick(QToolButton* AButton) {
  if (AButton == FButtonAllIn)
    MoveAll(FTreeOut);
  else if (AButton == FButtonAllOut)
    MoveAll(FTreeIn);
  else if (AButton == FButtonIn)
    MoveFocused(FTreeOut);
  else if (AButton == FButtonOut)
    MoveFocused(FTreeIn);
}

// Collects the moves in a copy of the value and writes the slot once, so that a long list causes
// one change and not one per entry. What moves are the nodes of the tree: entries hidden by a
// filter keep their side.
void TCheckListSlotFilterControl::MoveAll(TObjectTree* AFromTree) {
  if (!FSlot || !AFromTree || AFromTree->VisibleCount() == 0) return;
  TSlotValues values;
  values.SetValue(FSlot->Value());
  const bool out = AFromTree == FTreeIn.data();
  const QList<TVirtualNode*> nodes = AFromTree->AllNodes();
  for (TVirtualNode* node : nodes) {
    TObject* object = AFromTree->NodeToObject(node);
    if (!object) continue;
    const QString entry = FSlot->ValueObjectToInternalEntry(object);
    if (out)
      values.RemoveEntry(entry);
    else if (values.IndexOf(entry) < 0)
      values.Add(entry);
  }
  FSlot->SetValue(values.Value());
}

// Moves one entry and updates both sides itself instead of running the whole filter again. It
// moves the object between the two filtered lists, changes FSlotValue, writes the slot, builds
// both trees and then restores the focus. Without a focused node the first entry moves.
void TCheckListSlotFilterControl::MoveFocused(TObjectTree* AFromTree) {
  if (!FSlot || !AFromTree || AFromTree->VisibleCount() == 0) return;
  const QList<TVirtualNode*> nodes = AFromTree->AllNodes();
  TVirtualNode* node = AFromTree->FocusedNode() ? AFromTree->FocusedNode() : nodes.first();
  TObject* object = AFromTree->NodeToObject(node);
  if (!object) return;
  const qsizetype at = nodes.indexOf(node);
  TObject* refocus = nullptr;
  // The neighbour is picked while the node list is still intact: the next entry, or the previous
  // one when the last entry moves. Repeated moves therefore walk through the list.
  if (at + 1 < nodes.size())
    refocus = AFromTree->NodeToObject(nodes.at(at + 1));
  else if (at > 0)
    refocus = AFromTree->NodeToObject(nodes.at(at - 1));
  const bool toInclude = AFromTree == FTreeOut.data();
  TObjectTree* other = toInclude ? FTreeIn.data() : FTreeOut.data();
  if (!other) return;
  ListRemove(AFromTree->FilteredListObject(), object);
  const bool otherFilter = toInclude ? FFilterIn : FFilterOut;
  // An entry that fails an active filter on the other side is not listed there, but the slot's
  // value changes all the same.
  if (!otherFilter || ObjectPasses(object)) {
    // The value list's order holds on the other side too.
    TListObject values;
    values.SetList(FSlot->ValueList());
    const qsizetype position = ListIndexOf(&values, object);
    TListObject* target = other->FilteredListObject();
    qsizetype insertAt = -1;
    // Finds the first target entry that comes later in the value list. With the value list A, B,
    // C, D and a target holding A and D, moving C (position 2) stops at D (position 3) and inserts
    // at index 1. If no entry comes later, insertAt stays -1, the default of ListInsert.
    for (qsizetype i = 0; i < ListCount(target) && insertAt < 0; ++i)
      if (ListIndexOf(&values, ListObjectAt(target, i)) > position) insertAt = i;
    ListInsert(target, object, insertAt);
  }
  const QString entry = FSlot->ValueObjectToInternalEntry(object);
  if (toInclude) {
    // FSlotValue changes before the slot is written, so a refresh that reaches SetSlot during the
    // write finds the value already equal.
    if (FSlotValue->IndexOf(entry) < 0) FSlotValue->Add(entry);
  } else {
    FSlotValue->RemoveEntry(entry);
  }
  // Writing the slot can run handlers that remove this control or its trees, so they are checked
  // again before anything is used after the write.
  const QPointer<TCheckListSlotFilterControl> self(this);
  const QPointer<TObjectTree> from(AFromTree);
  FSlot->SetValue(FSlotValue->Value());
  if (!self || !from || !FTreeIn || !FTreeOut) return;
  FTreeIn->Build();
  FTreeOut->Build();
  if (refocus) {
    const QList<TVirtualNode*> rebuilt = from->AllNodes();
    for (TVirtualNode* candidate : rebuilt)
      if (from->NodeToObject(candidate) == refocus) {
        from->SelectNode(candidate, false);
        from->SetFocusedNode(candidate);
        break;
      }
  }
  UpdateCaptions();
}

bool TCheckListSlotFilterControl::TreeKeyPress(TObjectTree* ATree, int AKey) {
  if (AKey != ' ') return false;
  MoveFocused(ATree);
  return true;
}

void TCheckListSlotFilterControl::TreeMouseDown(TObjectTree* ATree, Qt::MouseButton AButton,
                                                Qt::KeyboardModifiers AShift, bool ADoubleClick) {
  if (!ADoubleClick || AButton != Qt::LeftButton) return;
  if (AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
  if (!FSlot || !FSlot->Editable()) return;
  // Raised after the tree's own handling of the click, so the tree may be rebuilt now.
  MoveFocused(ATree);
}
