/*
 * Builds and runs the window of one agent: a slot list on the left, pages on the right that an
 * external editor can cover, tool bars and menus. The user edits FSlots, a copy of the agent's
 * slots; accepted values are announced to the agent by message, and the agent's messages arrive in
 * MessageHandler and refresh the copy. The constructor makes the frame and AfterConstruction,
 * which has to follow it, makes the editors and fills the copy. A window that lends a part out
 * makes several pieces later, when shown or asked for. FAgentReleased cuts the copy's calls to the
 * agent.
 */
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
#include <QStatusTipEvent>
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
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUIImages.h"

using namespace GUIFormAgentParts;

// ---- TGUIFormAgent ----

namespace {

// Slots of these sections are kept off the ordinary pages: IsVisibleSection lists them on the
// Exchange page and, like every other section, on the Admin page.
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
// Adds up to 220 pixels. The header splitter starts with this width, and SlotColumnFit uses it as
// its lower bound.
constexpr int KSlotColumnWidth = 16 + 6 + 18 + 180;

// The arrow of the editor button. The style looks its icon up in the icon theme on every call,
// and every agent window shows the same one: it is looked up once per style and shared.
QIcon ShowEditorIcon(QStyle* AStyle) {
  static QPointer<QStyle> style;
  static QIcon icon;
  // QPointer turns null when the style is destroyed, so a new style is noticed even if it happens
  // to be created at the old one's address.
  if (style != AStyle) {
    icon = AStyle->standardIcon(QStyle::SP_ArrowRight);
    style = AStyle;
    // Let go with the style, while the application that drew the icon still stands.
    QObject::connect(AStyle, &QObject::destroyed, [] { icon = QIcon(); });
  }
  return icon;
}

} // namespace

TGUIFormAgent::TGUIFormAgent(TAgent* AAgent, bool ALendsPart)
    : TGUIFormPages(AAgent, ALendsPart), FAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormAgent"));
  SetIdentity(QStringLiteral("GUI: ") + (AAgent ? AAgent->Identity() : QString()));
  // The copy is empty at first and only gets its handlers here; AfterConstruction fills it from
  // the agent through CopyAgentSlots.
  FSlots = std::make_unique<TSlotList>(this);
  FSlots->SetOnSlotExpansionChanged([this](TSlot* ASlot) { SlotExpansionChanged(ASlot); });
  FSlots->SetOnSlotGetExpanded(
      [this](TSlot* ASlot, bool AExpanded) { return SlotGetExpanded(ASlot, AExpanded); });
  FSlots->SetOnSlotLimitsChanged([this](TSlot* ASlot) { SlotLimitsChanged(ASlot); });
  FSlots->SetOnSlotValueChangedLogic([this](TSlot* ASlot) { DoSlotValueChangedLogic(ASlot); });
  FSlots->SetOnSlotValueChangedSync([this](TSlot* ASlot) { SlotValueChangedSync(ASlot); });
  // Set before the build calls below, because BuildAgentLayout and BuildMenus read it to decide
  // which pieces they put off.
  FLendsPart = ALendsPart;
  BuildAgentLayout();
  BuildExternalEditorPanel();
  FPageToolbarsDeferred = ALendsPart;
  if (!FPageToolbarsDeferred) BuildToolbars();
  BuildMenus();
  SetButtonText(hbInfo, QStringLiteral("Display"));
  BuildStatusHint();
  resize(920, 620);
}

void TGUIFormAgent::BuildStatusHint() {
  FLabelStatusHint = new QLabel(PanelStatus());
  FLabelStatusHint->setObjectName(QStringLiteral("LabelStatusHint"));
  FLabelStatusHint->setFrameShape(QFrame::StyledPanel);
  FLabelStatusHint->setFrameShadow(QFrame::Sunken);
  // The hint line shows only while there is a hint, at most a third of the status line wide: the
  // notices beside it keep the width. A long hint is cut; it never widens the window.
  FLabelStatusHint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  FLabelStatusHint->setMinimumWidth(1);
  FLabelStatusHint->hide();
  PanelStatus()->layout()->addWidget(FLabelStatusHint);
}

void TGUIFormAgent::ShowStatusHint(const QEvent* AEvent) {
  // The label is made near the end of the constructor, so a hint that arrives before that finds
  // none.
  if (!FLabelStatusHint) return;
  const QString tip = static_cast<const QStatusTipEvent*>(AEvent)->tip();
  FLabelStatusHint->setMaximumWidth(std::max(1, PanelStatus()->width() / 3));
  FLabelStatusHint->setText(QLatin1Char(' ') + tip);
  FLabelStatusHint->setVisible(!tip.isEmpty());
}

bool TGUIFormAgent::event(QEvent* AEvent) {
  // The hints of the window's controls end their way up here.
  if (AEvent->type() == QEvent::StatusTip) ShowStatusHint(AEvent);
  return TGUIFormPages::event(AEvent);
}

TGUIFormAgent::~TGUIFormAgent() {
  // The controls outlive this part of the window; none may call back into it. The tree is walked
  // in place: a list of the whole tree costs more than the walk.
  const auto disconnectTree = [this](const auto& AThis, const QObject* AParent) -> void {
    // A lambda cannot name itself, so it is handed to itself as AThis for the recursion. With this
    // window as receiver and no signal or slot named, the call cuts whatever the child has
    // connected to the window, lambdas with this as their context included, and leaves the child's
    // other connections alone.
    for (const QObject* child : AParent->children()) {
      QObject::disconnect(child, nullptr, this, nullptr);
      AThis(AThis, child);
    }
  };
  disconnectTree(disconnectTree, this);
  ReleaseSeriesViews();
  // The editor's viewport lives on while the editor is destroyed; its events must not reach the
  // filter, which would take the half-destroyed editor for a whole one.
  if (TSlotListEditor* editor = FSlotListEditor) {
    editor->viewport()->removeEventFilter(this);
    // Cleared before the delete, so that a call that still comes into the window meanwhile finds
    // no editor and takes the branch for a window without one.
    FSlotListEditor = nullptr;
    delete editor;
  }
  // The editor control may still hold a slot of the copy, so it goes first and the slots after it,
  // the same order in which CopyAgentSlots lets go before it renews the copy.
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
  // Unlike Agent(), which may still return the agent after the window was released, this gives
  // null from that moment on.
  return FAgentReleased ? nullptr : FAgent.data();
}

const IUserAgent* TGUIFormAgent::User() const {
  return Services().UserAgent;
}

// -- layout --

void TGUIFormAgent::BuildAgentLayout() {
  TightLayout<QVBoxLayout>(PanelContentLeft());
  // The slot list shows only in the window: a window that lends another part of itself out makes
  // its panel with the list.
  FSlotListPanelDeferred = FLendsPart;
  // When the panel is put off, the call in the other branch only fills the shared icon, so that
  // the list made later finds it ready.
  if (!FSlotListPanelDeferred)
    BuildSlotListPanel();
  else
    ShowEditorIcon(style());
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
  TightLayout<QVBoxLayout>(FPageAdmin);
  AddPage(FPageDesign, QStringLiteral("Design"));
  AddPage(FPageExchange, QStringLiteral("Exchange"));
  AddPage(FPageAdmin, QStringLiteral("Admin"));
  // While the external editor covers the pages they need no room of their own.
  PageControlPages()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

  // The menu tool bar starts an agent drag; a row made late is watched when made.
  if (HasButtonRow()) ButtonRowMade();
}

// The tool bar is found by its object name, so a changed name would silently end the agent drag
// from it. The call may come from BuildAgentLayout or later, when the button row is made; without
// a tool bar it does nothing.
void TGUIFormAgent::ButtonRowMade() {
  if (auto* toolBar = findChild<QFrame*>(QStringLiteral("ToolBarMenu")))
    toolBar->installEventFilter(this);
}

void TGUIFormAgent::BuildSlotListPanel() {
  // The cast relies on the QVBoxLayout that BuildAgentLayout gave this panel, which is why the
  // layout is made there even when the list itself is put off.
  auto* leftLayout = static_cast<QVBoxLayout*>(PanelContentLeft()->layout());
  FPanelSlotListEditor = MakePanel(PanelContentLeft(), "PanelSlotListEditor");
  leftLayout->addWidget(FPanelSlotListEditor);
  auto* editorLayout = TightLayout<QVBoxLayout>(FPanelSlotListEditor);
  FPanelSlotListEditorHeader = MakePanel(FPanelSlotListEditor, "PanelSlotListEditorHeader");
  FPanelSlotListEditorHeader->setFixedHeight(FontHeight(KSlotListHeaderHeight));
  FPanelSlotListEditorBorder = MakePanel(FPanelSlotListEditor, "PanelSlotListEditorBorder");
  FPanelSlotListEditorBorder->setFrameShape(QFrame::StyledPanel);
  TightLayout<QVBoxLayout>(FPanelSlotListEditorBorder);
  // Label and bordered frame take turns in the same place: BuildSlotListEditor shows the label
  // exactly while the frame is hidden, so both can be added with the same stretch.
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
    // Together with the ban on collapsing, this keeps either column from being dragged out of
    // sight. FitSlotColumn reads the value head's minimum too when it limits the slot column.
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
  FSpeedButtonShowExternalSlotEditor->setIcon(ShowEditorIcon(style()));
  headerLayout->addWidget(FSplitterHeaderColumns, 1);
  headerLayout->addWidget(FSpeedButtonShowExternalSlotEditor);
  connect(FSplitterHeaderColumns, &QSplitter::splitterMoved, this, [this] {
    // QSplitter does not emit splitterMoved for setSizes, so arriving here means that the user
    // dragged the handle. From then on FitSlotColumn leaves the width alone.
    FSlotColumnDragged = true;
    HeaderColumnsMoved();
  });
  FPanelSlotListEditor->installEventFilter(this);
  // The head label gets its width only after the panel's own resize: follow the label too.
  FPanelHeadSlotColumn->installEventFilter(this);
}

void TGUIFormAgent::MakeSlotListPanel() const {
  if (!FSlotListPanelDeferred) return;
  // The method is const so that const code can set off the late build, in the way MemoAdmin does
  // for its memo; the cast is what allows the members to be filled in.
  auto* self = const_cast<TGUIFormAgent*>(this);
  // Cleared before the build, so that a call coming back here while the panel is being made
  // returns at once instead of making a second one.
  self->FSlotListPanelDeferred = false;
  // Made with the window, the panel comes right before the Design page.
  BuildLateInFocusChain(FPageDesign->window(), FPageDesign->previousInFocusChain(),
                        [self] { self->BuildSlotListPanel(); });
  if (FExternalSlotEditorControl)
    FExternalSlotEditorControl->SetOnOffButton(FSpeedButtonShowExternalSlotEditor);
}

void TGUIFormAgent::BuildExternalEditorPanel() {
  // Only the frame and an empty stack are made here. The editor pages cost many widgets and follow
  // in EnsureExternalEditorPages, so code that uses a page or control in FEditors has to call that
  // first.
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
  // The stack is both sender and context, and the handler captures nothing but the stack. It
  // therefore does not reach into this window and goes on working until the stack itself is
  // destroyed.
  connect(editors, &QStackedWidget::currentChanged, editors, [editors](int ACurrent) {
    for (int i = 0; i < editors->count(); ++i)
      editors->widget(i)->setSizePolicy(
          i == ACurrent ? QSizePolicy::Preferred : QSizePolicy::Ignored,
          i == ACurrent ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  });
}

void TGUIFormAgent::EnsureExternalEditorPages() {
  // TabEditorNone is the first page BuildExternalEditorPages makes, so it serves as the mark that
  // the pages exist; it also turns away a call that comes in while they are being built.
  if (FEditors.TabEditorNone) return;
  BuildExternalEditorPages();
  // UpdateFont passed over the pages as long as there were none, so they get the font now. The
  // control is told last, when the pages are complete and have their font.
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
    // A view for files shows one flat level, without branch marks and without unfolding; a view
    // for folders remains a tree.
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
  w.ShellTreeViewFolderEditor = shellView(w.TabEditorFolder, "ShellTreeViewFolderEditor", true);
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
  w.ShellTreeViewFileEditor = shellView(fileSplitter, "ShellTreeViewFileEditor", true);
  w.ShellListViewFileEditor = shellView(fileSplitter, "ShellListViewFileEditor", false);
  fileSplitter->addWidget(w.ShellTreeViewFileEditor);
  fileSplitter->addWidget(w.ShellListViewFileEditor);
  fileLayout->addWidget(fileHeader);
  fileLayout->addWidget(fileSplitter, 1);
  w.PopupMenuShellListView = new QMenu(this);
  w.PopupMenuShellListView->setObjectName(QStringLiteral("PopupMenuShellListView"));
  auto* viewGroup = new QActionGroup(w.PopupMenuShellListView);
  // The tag stored with an item is its place in the list: 0 for "Details" up to 3 for "Large
  // Icons". The item with tag 1, "List", starts checked, and the action group lets only one be
  // checked at a time.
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
            // For a scroll area the requested position is given in the viewport's coordinates, so
            // it is mapped through the viewport and not through the view, whose frame would shift
            // the menu.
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
  // The steppers come in pairs around the value they change. Only the year can be typed, the other
  // three are labels; the table below puts the four triples into grid rows.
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
  // The counter runs on past the four stepper rows 0 to 3: the radio buttons take rows 4 to 6
  // across all three columns, and the row stretch goes to row 7, which is empty and pushes the
  // others up.
  int row = 0;
  for (const auto& [down, middle, up] : rows) {
    // The year's edit field is no label and has been centred above, so the cast passes over it.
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
  // The panel gets a layout but no calendar here; whoever adds one finds a layout that stretches
  // it over the panel.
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
  // The index tells what a button does: 0 and 1 step down by line and page, 2 and 3 step up by
  // line and page. It is not the place on screen, where the order 1, 0, 2, 3 reads "<<", "<", ">",
  // ">>".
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
  // Only the Yes button carries the tag. On the No button the property is missing, and an invalid
  // QVariant gives 0 from toInt(), so the tag can still be read from either button.
  w.RadioButtonBooleanEditorYes->setProperty("tag", 1);
  w.RadioButtonBooleanEditorNo = new QRadioButton(QStringLiteral("No"), w.TabEditorBoolean);
  w.RadioButtonBooleanEditorNo->setObjectName(QStringLiteral("RadioButtonBooleanEditorNo"));
  booleanLayout->addWidget(w.RadioButtonBooleanEditorYes);
  booleanLayout->addWidget(w.RadioButtonBooleanEditorNo);
  booleanLayout->addStretch(1);

  // Lists.
  w.TabEditorSelectList = addTab("TabEditorSelectList");
  // The pages for select list and check list get just an empty panel with a layout; their controls
  // come with the list editors. The simple list in between gets its widget at once.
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
    // The tag repeats the index, 0 for Top, 1 for Up, 2 for Down and 3 for Bottom, so one handler
    // can tell the four buttons apart.
    w.ButtonOrderedListEditor[i]->setProperty("tag", i);
    w.ButtonOrderedListEditor[i]->setMinimumWidth(64);
    movesLayout->addWidget(w.ButtonOrderedListEditor[i]);
  }
  movesLayout->addStretch(1);
  orderedLayout->addWidget(w.ListBoxOrderedListEditor, 1);
  orderedLayout->addWidget(moves);
  QStackedWidget* editors = w.PageControlExternalSlotEditors;
  editors->setCurrentWidget(w.TabEditorNone);
  // The "none" page became current when it was added as the first page, so setCurrentWidget
  // changes nothing and sends no signal. The signal that went out then found no other page in the
  // stack. Raised by hand now, it gives all pages their size policy, so that the hidden ones claim
  // no room.
  emit editors->currentChanged(editors->currentIndex());
}

void TGUIFormAgent::BuildToolbars() {
  auto toolbar = [this](const char* AName) {
    auto* page = MakePanel(PageControlToolbars(), AName);
    auto* layout = TightLayout<QHBoxLayout>(page, 0, 2);
    // The stretch stays the last item of the layout and keeps the buttons to the left; the helper
    // below counts on it being there.
    layout->addStretch(1);
    AddPageToolbar(page);
    return page;
  };
  auto add = [](QWidget* AToolbar, const char* AName, const QString& ACaption, int AImage) {
    QToolButton* button = MakeButton(AToolbar, AName, ACaption);
    button->setIcon(ControlImage(AImage));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* layout = static_cast<QHBoxLayout*>(AToolbar->layout());
    // Inserts before the closing stretch. On a new tool bar the layout holds the stretch alone,
    // count 1, so the first button goes to index 0; on the blocks tool bar the label is there
    // already, count 2, and "Add" goes to index 1.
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
  // The numbers are the commands of BlockCommand: 0 adds, 1 inserts and 2 deletes a block. The
  // slot menu uses the same ones, so a change has to be made in both places. Delete All does not
  // go through BlockCommand but sends msgDeleteSlotBlock with -1 in the place of an index.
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
  // Unlike the exchange buttons, which send messages to the agent, the admin buttons call methods
  // of the window directly.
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
  // The separators are actions too and are hidden with the items, so the menu shows nothing until
  // entries are made visible again.
  for (QAction* item : manage->actions())
    item->setVisible(false);
  // The handlers in this menu look the agent up when they run and not when they are connected,
  // because the window can outlast its agent and Agent() may give null by then.
  connect(FMIManageManager, &QAction::triggered, this, [this] {
    if (TAgent* agent = Agent(); agent && agent->Manager())
      Messenger()->Send(msgShowAgent, TContact(agent->Manager()));
  });
  connect(FMIManageMetadata, &QAction::triggered, this, [this] {
    TAgent* agent = Agent();
    TAgent* store = agent ? StoreAgent(agent->DefinitionProxy()) : nullptr;
    // The record is named by the agent's ID in the message text. The message goes to the agent
    // that keeps the definitions, and nothing is sent when there is no such store.
    if (store) Messenger()->Send(msgShowRecord, TContact(store), -1, -1, nullptr, agent->ID());
  });
  connect(FMIManageRename, &QAction::triggered, this, [this] {
    TAgent* agent = Agent();
    if (agent && agent->Manager())
      Messenger()->Send(msgRenameAgent, TContact(agent->Manager()), 0, 0, nullptr, agent->ID());
  });
  // Clone and rename both go to the agent's manager, not to the agent. Rename names the agent by
  // its ID in the text, whereas clone hands over the agent itself as the tag.
  connect(FMIManageClone, &QAction::triggered, this, [this] {
    TAgent* agent = Agent();
    if (agent && agent->Manager())
      Messenger()->Send(msgCloneAgent, TContact(agent->Manager()), 0, 0,
                        static_cast<TObject*>(agent));
  });
  connect(FMIManageErase, &QAction::triggered, this, [this] { EraseAgent(); });
  // The slot's value decides, not the check mark that the click has just flipped: the handler
  // reverses the value in the window's copy. The managed-state messages call ConfigureManageButton
  // when they arrive. Without a slot of this name the click changes no value.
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
  // The slot list editor holds both expansion settings, so the marks are read back from it each
  // time the menu opens and also show a change that was not made here. Before the editor exists
  // the marks stay as they are.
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
    // Which rows are listed depends on this setting, so the list is built again, which the two
    // expansion handlers above do not have to ask for.
    FSlotListEditor->SetShowSystemSlots(AChecked);
    BuildSlotListEditor();
  });

  // The slot menu pops up over the slot list only: a window that lends another part of itself
  // out makes it with the list or when first asked for.
  FSlotMenuDeferred = FLendsPart;
  if (!FSlotMenuDeferred) BuildSlotMenu();
}

void TGUIFormAgent::BuildSlotMenu() {
  // Made as a child of the window, so that AfterConstruction finds it among the window's menus and
  // can install the event filter for the hints of its items.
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
    // Asked when the item is clicked: the active slot may have changed or gone since the menu was
    // made, and GetActiveSlot gives null while there is no slot list editor. A slot that is not
    // editable stays as it is.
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
    // The clipboard replaces the whole list of possible values and does not add to it; afterwards
    // the new entries are all checked. A slot without a string list has been turned away above.
    list->SetText(QApplication::clipboard()->text());
    slot->CheckAll();
  });
  connect(FMISlotShowRecordProxy, &QAction::triggered, this, [this] {
    TSlot* slot = GetActiveSlot();
    const TRecordList* records = slot ? slot->RecordValueList() : nullptr;
    TAgent* store = records ? StoreAgent(records->Proxy()) : nullptr;
    if (!store) return;
    // With a record chosen in the slot, the store opens at that record; without one, only the
    // store's window is shown.
    if (const TRecord* record = slot->VRecord())
      Messenger()->Send(msgShowRecord, TContact(store), -1, -1, nullptr, record->ID());
    else
      Messenger()->Send(msgShowAgent, TContact(store));
  });
  connect(FMISlotCreateFolder, &QAction::triggered, this, [this] {
    TSlot* slot = GetActiveSlot();
    if (!slot) return;
    // mkpath also makes missing parent folders and is content when the folder exists. The slot's
    // value does not change by this, so the list and the header are refreshed directly here.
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
    // The tag is the agent's own slot with the same index, not the slot of the window's copy that
    // GetActiveSlot returns. Edits that the agent has not yet adopted are therefore not what the
    // sub-agents are given.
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

// A menu made in the constructor gets its event filter from the loop at the end of
// AfterConstruction, one made later gets it here. If both happen, nothing is doubled: Qt keeps one
// entry for the same filter object.
void TGUIFormAgent::MakeSlotMenu() const {
  if (!FSlotMenuDeferred) return;
  auto* self = const_cast<TGUIFormAgent*>(this);
  self->FSlotMenuDeferred = false;
  self->BuildSlotMenu();
  // A menu is a window of its own: the hints of its items stop there, not at this window.
  FPopupMenuSlot->installEventFilter(self);
}

// -- construction steps --

void TGUIFormAgent::AfterConstruction() {
  // The steps below depend on their order. The slot list editor and the external editor control
  // are made first, then CopyAgentSlots fills the copy they work on, and the series views come
  // after that. BindSeriesViewEvents binds only views that exist, so it has to follow
  // CreateSeriesViews.
  TGUIFormPages::AfterConstruction();
  TAgent* agent = Agent();
  if (FPanelSlotListEditorHeader)
    FPanelSlotListEditorHeader->setFixedHeight(FontHeight(KSlotListHeaderHeight));
  // A deferred editor is made by setVisible just before the window is shown. Until then
  // FSlotListEditor is null, and so the methods that use it test it first.
  FSlotListEditorDeferred = DefersSlotListEditor();
  if (!FSlotListEditorDeferred) {
    CreateSlotListEditor();
    // The Admin page's memo waits with the editor: it shows only in the window.
    MakeMemoAdmin();
  }

  // The button may still be null if the slot list panel was put off; MakeSlotListPanel hands it
  // over later. FEditors goes in by address, so pages made afterwards are in the same structure
  // and PagesMade only has to announce them.
  FExternalSlotEditorControl = std::make_unique<TExternalSlotEditorControl>(
      this, FSpeedButtonShowExternalSlotEditor, &FEditors);
  // The three questions lead to methods of this window, so a derived window changes an answer by
  // overriding the method, as TGUIFormAdminManager does for the default.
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

  // The check-list and select-list editors answer to the window. A window that lends a part
  // of itself out makes them with the editors' pages, or when first asked for.
  FExternalSlotEditorControl->SetOnListEditorsMade([this] { ConfigureListEditors(); });
  // The handler is set before either call, so that it is in place whenever the list editors come
  // to be made.
  if (FLendsPart)
    FExternalSlotEditorControl->MakeListEditorsLater();
  else
    FExternalSlotEditorControl->MakeListEditors();

  if (TSlotBlockList* blocks = agent ? agent->SlotBlocks() : nullptr) {
    // Its label is measured in the font the window is made with.
    MakePageToolbars();
    FLabelSlotBlocks->setText(blocks->BlocksName());
    // Fixed to the width of the text plus 10 pixels: a name of 48 pixels gives a panel of 58.
    FPanelSlotBlocksLabel->setFixedWidth(
        FLabelSlotBlocks->fontMetrics().horizontalAdvance(blocks->BlocksName()) + 10);
    // The menu is made now even if it was put off, since its four block items get the names the
    // agent uses and do not exist before.
    MakeSlotMenu();
    FMISlotAddBlock->setText(QStringLiteral("Add ") + blocks->BlockName());
    FMISlotInsertBlock->setText(QStringLiteral("Insert ") + blocks->BlockName());
    FMISlotRemoveBlock->setText(QStringLiteral("Delete ") + blocks->BlockName());
    FMISlotRemoveAllBlocks->setText(QStringLiteral("Delete All ") + blocks->BlocksName());
  }

  FHyperlinkShowExternalTextEditor = new TLinkLabel(FPanelDesignShowEditor);
  FHyperlinkShowExternalTextEditor->setObjectName(
      QStringLiteral("HyperlinkShowExternalTextEditor"));
  TightLayout<QHBoxLayout>(FPanelDesignShowEditor)->addWidget(FHyperlinkShowExternalTextEditor);
  // The first widget made after the list editors.
  if (FLendsPart) FExternalSlotEditorControl->SetListEditorsPlace(FHyperlinkShowExternalTextEditor);
  connect(FHyperlinkShowExternalTextEditor, &TLinkLabel::clicked, this, [this] {
    if (FExternalSlotEditorControl) FExternalSlotEditorControl->DoShowOptional();
  });

  // With the control and perhaps the list editor in place, the copy is now filled for the first
  // time.
  CopyAgentSlots();
  CreateSeriesViews();
  BindSeriesViewEvents();

  if (agent && agent->HasDefinition()) {
    MIDataLoad()->setStatusTip(QStringLiteral("Load former agent definition from local database"));
    MIDataSave()->setStatusTip(
        QStringLiteral("Save current settings as new agent definition to local database"));
  }
  // Comes after the block for definitions, so an agent that has both a definition and an ini file
  // ends up with the hints for the ini file.
  if (agent && agent->HasIniFile()) {
    MIDataLoad()->setStatusTip(QStringLiteral("Load former agent settings from local ini file"));
    MIDataSave()->setStatusTip(QStringLiteral("Save current agent settings to local ini file"));
  }
  // A menu is a window of its own: the hints of its items stop there, not at this window.
  for (QMenu* menu : findChildren<QMenu*>())
    menu->installEventFilter(this);
}

void TGUIFormAgent::ConfigureListEditors() {
  auto validObject = [this](TSlot* ASlot, TObject* AObject) {
    TAgent* owner = Agent();
    // Without an agent nothing restricts the choice, so every object counts as valid. The list
    // editors share this answer through their copies of the lambda.
    return !owner || owner->IsValidSlotObject(ASlot, AObject);
  };
  // Stored in the member before the handlers below are set, because they read the member when they
  // run.
  FCheckListSlotFilterControl = FExternalSlotEditorControl->CheckListEditor();
  FCheckListSlotFilterControl->OnIsValidSlotObject = validObject;
  TCheckListSlotFilterControl* checkList = FCheckListSlotFilterControl->Control();
  checkList->OnDragOverTree = [this](TObjectTree*, const TDragObjectMimeData* AData, const QPoint&,
                                     bool& AAccept) {
    // Accepting depends on the slot that the control shows at that moment, so the slot is asked
    // for on each call. CheckListDragDrop repeats the same test when the drop comes.
    AAccept =
        CheckListDragOver(FCheckListSlotFilterControl->Slot(), AData->DragRecord, AData->DragAgent);
  };
  checkList->OnDragDropTree = [this](TObjectTree* ATree, const TDragObjectMimeData* AData,
                                     const QPoint&) {
    // The tree that receives the drop decides: dropped on TreeIn the records become checked,
    // dropped on another tree they become unchecked.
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
}

void TGUIFormAgent::CreateSlotListEditor() {
  // Makes the panel if it was put off; the editor needs its bordered frame as parent and the
  // layout in that frame.
  MakeSlotListPanel();
  FSlotListEditor = new TSlotListEditor(Agent(), FSlots.get(), FPanelSlotListEditorBorder);
  FSlotListEditor->setObjectName(QStringLiteral("SlotListEditor"));
  FPanelSlotListEditorBorder->layout()->addWidget(FSlotListEditor);
  TSlotListEditor* editor = FSlotListEditor;
  editor->Init();
  // PopupMenuSlot gives a finished menu here, even in a window that has put the slot menu off
  // until someone asks for it.
  editor->SetPopupMenu(PopupMenuSlot());
  // The handlers from here on capture this window and are called from inside the editor. This is
  // why the destructor deletes the editor itself, while the window is still whole, instead of
  // leaving it to the parent widget.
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
    // This conversion and the one below work as a pair: one makes the text that is put into the
    // cell editor, the other turns the typed text back into a value. Without an agent both pass
    // the text through unchanged, and a missing slot gives an empty text.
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

void TGUIFormAgent::setVisible(bool AVisible) {
  // Before the window lays itself out for showing, so that it is laid out with the editor.
  if (AVisible) {
    // The calls for the slot list editor, the memo and the tool bars return at once when their
    // part is already there, so showing the window again does not build them twice.
    MakePagesHeaderLine();
    MakeDeferredSlotListEditor();
    MakeMemoAdmin();
    MakePageToolbars();
  }
  TGUIFormPages::setVisible(AVisible);
}

void TGUIFormAgent::MakeDeferredSlotListEditor() {
  if (!FSlotListEditorDeferred) return;
  // Cleared before the work, so that a call from within cannot start over. BuildSlotListEditor
  // below then finds an editor and builds, instead of making another note for later.
  FSlotListEditorDeferred = false;
  // Made now, the editor takes the current font; the builds asked meanwhile come to one, and
  // none where none was asked, so that a list never built still shows its empty grid.
  CreateSlotListEditor();
  // Many requests leave just one flag. If the copy changed three times while the window was
  // hidden, the list is built once, from the latest state.
  if (FSlotListBuildDeferred) {
    FSlotListBuildDeferred = false;
    BuildSlotListEditor();
  }
}

QPlainTextEdit* TGUIFormAgent::MemoAdmin() const {
  // Asking for the memo makes it, so callers get a usable pointer even before the window was first
  // shown; FMemoAdmin read directly may still be null.
  const_cast<TGUIFormAgent*>(this)->MakeMemoAdmin();
  return FMemoAdmin;
}

void TGUIFormAgent::MakeMemoAdmin() {
  if (FMemoAdmin) return;
  // Tab reaches it where it would have, right after its page.
  BuildLateInFocusChain(window(), FPageAdmin, [this] {
    FMemoAdmin = new QPlainTextEdit(FPageAdmin);
    FMemoAdmin->setObjectName(QStringLiteral("MemoAdmin"));
    FMemoAdmin->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Index 0 puts the memo above whatever else has been added to the page by then, as if it had
    // been made together with the page.
    static_cast<QBoxLayout*>(FPageAdmin->layout())->insertWidget(0, FMemoAdmin);
  });
}

void TGUIFormAgent::MakePageToolbars() const {
  if (!FPageToolbarsDeferred) return;
  auto* self = const_cast<TGUIFormAgent*>(this);
  // Cleared before the build for the same reason as in MakeSlotListPanel: the flag alone decides
  // whether the tool bars are still to be made.
  self->FPageToolbarsDeferred = false;
  // Where the tool bars sit when made with the window: right after the external editors' page
  // control.
  BuildLateInFocusChain(self->window(), FEditors.PageControlExternalSlotEditors,
                        [self] { self->BuildToolbars(); });
}

void GUIFormAgentParts::PlaceLateWidgetsInFocusChain(QWidget* AWindow, QWidget* ATail,
                                                     QWidget* AAfter) {
  // New widgets join the focus chain at its end, just before it closes at the window again, so
  // those between ATail and AWindow are the late ones. They are collected before the first move,
  // because a move changes the chain being walked. Example: the chain W, A, T, n1, n2 with tail T
  // and A as the place becomes W, A, n1, T, n2 and then W, A, n1, n2, T.
  QList<QWidget*> made;
  for (QWidget* widget = ATail->nextInFocusChain(); widget != AWindow;
       widget = widget->nextInFocusChain())
    made << widget;
  // The move takes widgets that take focus, and leaves a widget where no other that takes focus
  // lies between: each widget lends that for its move, and so does the one the moved widget is
  // to go before.
  QWidget* before = AAfter;
  for (QWidget* widget : made) {
    QWidget* next = before->nextInFocusChain();
    // All three policies are read before one of them is changed. When next and widget are the
    // same, both saved values are the original one, and the restoring below still ends with the
    // right policy.
    const Qt::FocusPolicy beforePolicy = before->focusPolicy();
    const Qt::FocusPolicy policy = widget->focusPolicy();
    const Qt::FocusPolicy nextPolicy = next->focusPolicy();
    if (next != widget) next->setFocusPolicy(Qt::TabFocus);
    before->setFocusPolicy(Qt::TabFocus);
    widget->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(before, widget);
    before->setFocusPolicy(beforePolicy);
    widget->setFocusPolicy(policy);
    next->setFocusPolicy(nextPolicy);
    // The next widget goes behind the one just placed, which keeps the late widgets in the order
    // in which they were made.
    before = widget;
  }
}

// -- the slot copy --

TSlotList* TGUIFormAgent::GetAgentSlots() const {
  const TAgent* agent = Agent();
  // Null without an agent; callers have to test for it. These are the agent's own slots, which the
  // window reads but whose values it leaves to the agent to change.
  return agent ? agent->Slots() : nullptr;
}

// Lets the agent judge the window's copy as if it were its own list: each handler forwards to the
// agent's handler of the same kind, but with the slot of the copy. The answer can thus depend on
// values that have been edited and not yet adopted.
void TGUIFormAgent::BindCopyToAgent() {
  // The agent answers for the copy while it holds the window; its own handlers are looked up on
  // each call, so a freed agent is never reached.
  auto own = [this]() -> TSlotList* { return FAgentReleased ? nullptr : GetAgentSlots(); };
  FSlots->SetOnSlotGetAutoAccept([own](TSlot* ASlot) {
    const TSlotList* agentSlots = own();
    // Without an agent or without a handler on its side a default applies: accept at once,
    // editable as InitEditable says, enabled, and valid unless the value is the text for not
    // available. Caption and value text then stay as they were passed in.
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
  // The control lets go of its slot before the copy is renewed, so that it does not go on holding
  // a slot of the former copy. At the first call the order is the same, only with nothing to let
  // go.
  if (FExternalSlotEditorControl) FExternalSlotEditorControl->ReleaseSlot();
  FSlots->Clone(GetAgentSlots());
  // Bound after every Clone, so the renewed list answers through the agent again, whatever
  // handlers it had before.
  BindCopyToAgent();
  SlotsCloned();
}

void TGUIFormAgent::SlotValueChangedSync(TSlot* ASlot) {
  if (!ASlot) return;
  // There are two ways for a change. A slot that accepts at once is reported to the agent, and the
  // display follows from the agent's messages. The others stay in the copy until DoOk; here the
  // list is refreshed, and the header so that its buttons match. The external editor is not
  // refreshed, since false is passed.
  if (ASlot->AutoAccept()) {
    AcceptSlot(ASlot);
    return;
  }
  RefreshSlot(ASlot, false);
  UpdateHeader();
}

void TGUIFormAgent::AcceptSlot(TSlot* ASlot) {
  // Only the index travels with the message, so copy and agent must have the same slots in the
  // same places; DoUpdateSlot restores that when it is no longer so.
  SendToAgent(msgAdoptSlotContent, ASlot->Index());
}

void TGUIFormAgent::SlotExpansionChanged(TSlot* ASlot) {
  // The open or closed state of a group goes straight to the agent's slot of the same index,
  // without a message and without OK: it concerns the display and no value.
  const TSlotList* own = GetAgentSlots();
  if (TSlot* slot = own && ASlot ? own->GetSlot(ASlot->Index()) : nullptr)
    slot->AdoptExpansion(ASlot);
}

// Total expansion overrides the state passed in but does not store anything, so the slot's own
// state counts again as soon as the option is switched off.
bool TGUIFormAgent::SlotGetExpanded(TSlot* ASlot, bool AExpanded) const {
  Q_UNUSED(ASlot)
  return (FSlotListEditor && FSlotListEditor->TotalExpandSlotGroups()) || AExpanded;
}

bool TGUIFormAgent::IsValidListValue(TSlot* ASlot, int AIndex, TObject* AValueObject) {
  TAgent* agent = Agent();
  // Both the object and its place in the list have to pass the agent's tests. Without an agent
  // every value is valid.
  return !agent || (agent->IsValidSlotObject(ASlot, AValueObject) &&
                    agent->IsValidSlotValueIndex(ASlot, AIndex));
}

void TGUIFormAgent::RestoreSlots() {
  // Drops what was edited in the window and takes a new copy from the agent. Used for Cancel, for
  // msgRefreshSlots and when DoUpdateSlot finds that the two lists no longer match.
  BeforeRestoreSlots();
  // The open cell editor works on a slot of the copy that is about to be renewed, so it is closed
  // first. RefreshSlot would otherwise also see an edit in progress and put the refresh off.
  if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  CopyAgentSlots();
  RefreshSlot(GetActiveSlot(), true);
  UpdateHeader();
  UpdateCaption(QString());
  SlotsRefreshed();
}

void TGUIFormAgent::ReloadSlots() {
  if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  // Takes over the content only, where RestoreSlots clones the list. The handlers set by
  // BindCopyToAgent are therefore not bound again, and the end is reported by SlotsReloaded
  // instead of SlotsRefreshed.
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
    // The names are compared as well as the counts, because removing one block and adding another
    // can leave the count the same. RestoreSlots refreshes the list, the header and the caption
    // itself, so nothing is left to do here.
    RestoreSlots();
    return;
  }
  // Without a slot on the agent's side the copy keeps its content and only the display is
  // refreshed.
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
  // Both sides have to know the index. Only the caption of this row is renewed, so an edit that is
  // open elsewhere in the list does not have to be closed for a rebuild.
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
    // The index is kept and not the pointer, because the copy may be taken anew before the timer
    // fires and its slots would be others by then. -1 stands for no slot.
    const int index = ASlot ? ASlot->Index() : -1;
    // A timer of 0 fires when control is back in the event loop, after the grid has finished. With
    // this window as context, the call is dropped if the window is destroyed before that.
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
  // For the active slot SlotSelected does the whole work: editor link and, on the blocks page, the
  // tool bar. For another slot, or none, only the link is renewed.
  if (ASlot && ASlot == GetActiveSlot())
    SlotSelected(ASlot);
  else
    UpdateExternalEditorLink(ASlot);
  if (AWithExternalEditor && FExternalSlotEditorControl)
    FExternalSlotEditorControl->RefreshEditor(ASlot);
}

void TGUIFormAgent::UpdateExternalEditorLink(TSlot* ASlot) {
  // The external editor follows the active slot. A refresh of some other slot must not pull it
  // away from there, so SetSlot is left out for it.
  if (FExternalSlotEditorControl && ASlot == GetActiveSlot())
    FExternalSlotEditorControl->SetSlot(ASlot);
  if (!FHyperlinkShowExternalTextEditor) return;
  // The link mirrors the button in the header of the list. The control knows whether there is an
  // editor for the slot; while there is no control, the button's own state stands in.
  const bool enabled = FExternalSlotEditorControl ? FExternalSlotEditorControl->OnOffEnabled()
                                                  : FSpeedButtonShowExternalSlotEditor->isEnabled();
  FHyperlinkShowExternalTextEditor->setText(enabled ? QStringLiteral("Show Editor")
                                                    : QStringLiteral("No available editor."));
  FHyperlinkShowExternalTextEditor->SetActive(enabled);
}

void TGUIFormAgent::UpdateHeader() {
  // The buttons, the menus and the page's tool bar depend on whether the copy differs from the
  // agent, which is why the methods that change the copy end with this call.
  UpdateOkCancel();
  ConfigureButtons();
  UpdatePageToolbar();
}

void TGUIFormAgent::BuildSlotListEditor() {
  if (!FSlotListEditor) {
    // There is nothing to build yet. If the list could be built now, the request is noted and made
    // good in MakeDeferredSlotListEditor; otherwise it is forgotten, just as a build would have
    // had no effect.
    if (FSlotListEditorDeferred && TSlotListEditor::CanBuild(Agent(), FSlots.get()))
      FSlotListBuildDeferred = true;
    return;
  }
  FSlotListEditor->Build();
  // isHidden asks for the frame's own state, not whether it is on screen, so the answer is right
  // even while the window has not been shown yet.
  FLabelNoSlots->setVisible(FPanelSlotListEditorBorder->isHidden());
  // The slot column follows the captions now listed.
  HeaderColumnsMoved();
}

void TGUIFormAgent::FitSlotColumn() {
  // A width the user dragged stays; the splitter's own resizes come back here.
  if (FSlotColumnDragged || FFittingSlotColumn || !FSlotListEditor ||
      !FSplitterHeaderColumns->isVisible() || FSlotListEditor->Model()->RowCount() == 0)
    return;
  // setSizes below resizes the head label, and that resize leads back into this method; the flag
  // ends the circle. The guard sets it back on each way out.
  const QScopedValueRollback guard(FFittingSlotColumn, true);
  // Example: a panel of 600 with a handle of 3 leaves 597. A fit of 350 stays below both 400, two
  // thirds of the panel, and 557, what a least value width of 40 leaves, so the slot column gets
  // 350 and the values 247. A fit of 450 is cut to 400.
  const int total = FSplitterHeaderColumns->width() - FSplitterHeaderColumns->handleWidth();
  // The values keep a third of the list and their head its least width.
  const int slot = std::min({SlotColumnFit(), FPanelSlotListEditor->width() * 2 / 3,
                             total - FPanelHeadValueColumn->minimumWidth()});
  // A very narrow window can make the result zero or negative, and then the widths stay as they
  // are. An unchanged width is not set again either, which saves a layout.
  if (slot <= 0 || slot == FSplitterHeaderColumns->sizes().value(0)) return;
  FSplitterHeaderColumns->setSizes({slot, total - slot});
}

int TGUIFormAgent::SlotColumnFit() const {
  // The header has one slot column over four columns of the grid: expander, spacer, state and
  // caption. With 40 for the first three, captions of 230 give 270, while captions of 100 give the
  // lower bound of 220.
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
  // One and a half times the slot column, rounded up, since FitSlotColumn grants that column at
  // most two thirds of the panel. For 221 this gives 332, and two thirds of 332 are 221 again;
  // rounded down to 331 they would be 220, one pixel short. The 0 above means that there is
  // nothing to fit to.
  return (SlotColumnFit() * 3 + 1) / 2;
}

// -- slot access --

TSlot* TGUIFormAgent::GetActiveSlot() const {
  // The slot returned belongs to the window's copy and not to the agent, and a new copy makes the
  // pointer useless. Null as long as the editor is not made.
  return FSlotListEditor ? FSlotListEditor->ActiveSlot() : nullptr;
}

int TGUIFormAgent::GetActiveSlotIndex() const {
  return FSlotListEditor ? FSlotListEditor->ActiveSlotIndex() : -1;
}

void TGUIFormAgent::SetActiveSlot(TSlot* ASlot) {
  // Null is no way to clear the selection: the active slot then stays as it is.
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
  // Emptied before the slot is tested, so without a slot the caller gets an empty list and not the
  // former entries.
  AStrings->Clear();
  if (!ASlot) return;
  const TSlotValues* values = ASlot->Values();
  // Text and object of a value share one index in the list, and IndexOfSlotValue relies on that
  // when it searches by object.
  for (qsizetype i = 0; i < values->Count(); ++i)
    AStrings->AddObject(values->GetValueStringByIndex(i), values->GetValueObjectByIndex(i));
}

int TGUIFormAgent::IndexOfSlotValue(TSlot* ASlot, const TSafeStringList* AStrings) const {
  if (!ASlot || !AStrings) return -1;
  // The object is looked for first, because two objects can have the same text. Only a value
  // without an object is searched by its text; -1 means not found or nothing to search.
  if (const TObject* object = ASlot->VObject()) return int(AStrings->IndexOfObject(object));
  return int(AStrings->IndexOf(ASlot->Value()));
}

// -- answers for the editors --

bool TGUIFormAgent::IsVisibleSection(const QString& ASection) const {
  const QWidget* page = GetActivePage();
  // The tests go from the widest page to the rules for the others. Admin lists every section, so
  // "Header GUI Settings" is seen there and nowhere else by these rules. Exchange lists its own
  // sections only, and "Header Passport" belongs to Design. The last line covers the remaining
  // pages, and Design for other sections.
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
  // Agents are listed flat, and so are records of the table "DataItem"; everything else, and a
  // missing slot, starts as a tree.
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
  // A missing slot counts as neither file nor folder, so on the Design page the answer without a
  // slot is yes.
  const bool fileOrFolder = ASlot && (ASlot->IsDataType(sviSlotDataType_File) ||
                                      ASlot->IsDataType(sviSlotDataType_Folder));
  return APage == FPageDesign && !fileOrFolder;
}

bool TGUIFormAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  const bool fileOrFolder = ASlot && (ASlot->IsDataType(sviSlotDataType_File) ||
                                      ASlot->IsDataType(sviSlotDataType_Folder));
  // Goes further than the default by the Exchange page. A text slot gives true here on both pages,
  // while the default is true on Design alone; a folder slot gives false in both methods.
  return (APage == FPageDesign || APage == FPageExchange) && !fileOrFolder;
}

// -- slot events --

void TGUIFormAgent::SlotClick(TSlot* ASlot, const TShiftState& AShift) {
  // Only a double click with the left button gets past this line. It flips an editable boolean in
  // the copy; the change then takes the usual way through the slot's change handlers.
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
  // What can be done with blocks depends on the selected slot, so their tool bar follows the
  // selection while it is the one shown.
  if (ShowsSlotBlocksToolbar()) ConfigurePageToolbar(FToolbarPageSlotBlocks);
}

void TGUIFormAgent::SlotDragOver(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                                 TObject* ADragAgent, bool& AAccept) {
  TAgent* agent = Agent();
  // Refused unless one of the sources below says otherwise. They are tried in the order slot,
  // record, agent, and the first one present decides alone. A slot has to match by name and share
  // the same value list; record and agent have to pass the agent's test for valid objects.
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
  // A check list holds several values, so a dropped record or agent is checked in addition to the
  // others. In other slots it replaces the value. A dropped slot hands over its whole value in
  // both cases.
  const bool checkList = ASlot->IsDataType(sviSlotDataType_CheckList);
  if (ADragSlot) {
    ASlot->AdoptValue(ADragSlot);
  } else if (ADragRecord) {
    // Tested here again, so the method keeps to the agent's rule even when it is called without a
    // drag-over before it.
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
  // An agent takes precedence over a record passed along with it: its own definition becomes the
  // record, and its result slot, if it has one, supplies the values it has found. Without an agent
  // the record stands alone and Result stays null.
  if (const TAgent* agent = AgentOf(ADragAgent)) {
    drop.Record = agent->Definition();
    drop.Result = agent->Slots() ? agent->Slots()->ResultSlot() : nullptr;
  }
  return drop;
}

} // namespace

bool TGUIFormAgent::CheckListDragOver(TSlot* ASlot, TRecord* ADragRecord, TObject* ADragAgent) {
  // Only an editable slot whose values are records can take a drop; the null from here leads to
  // the refusal below.
  const TRecordList* records = ASlot && ASlot->Editable() ? ASlot->RecordValueList() : nullptr;
  if (!records) return false;
  const QString table = records->TableName();
  const TCheckListDrop drop = CheckListDropOf(ADragRecord, ADragAgent);
  // The tables have to match in one of two ways. For a slot on "DataItem" an agent is welcome when
  // its result slot holds records of that table, even though its own definition lies in another
  // table.
  const TRecordList* results = drop.Result ? drop.Result->RecordValueList() : nullptr;
  return (drop.Record && drop.Record->TableName() == table) ||
         (results && results->TableName() == table);
}

void TGUIFormAgent::CheckListDragDrop(TSlot* ASlot, bool AChecked, TRecord* ADragRecord,
                                      TObject* ADragAgent) {
  TAgent* agent = Agent();
  // Besides refusing what the drag would have refused, this guarantees for the next lines that the
  // slot and its record list are there.
  if (!agent || !CheckListDragOver(ASlot, ADragRecord, ADragAgent)) return;
  const QString table = ASlot->RecordValueList()->TableName();
  const TCheckListDrop drop = CheckListDropOf(ADragRecord, ADragAgent);
  const TRecordList* results = drop.Result ? drop.Result->RecordValueList() : nullptr;
  if (results && results->TableName() == table) {
    // The change is worked out on a separate value set and written back in one go, so the slot
    // changes once and not for each dropped record.
    TSlotValues values(ASlot->ValueList());
    values.SetValue(ASlot->Value());
    const TSlotValues* dropped = drop.Result->Values();
    for (qsizetype i = 0; i < dropped->Count(); ++i) {
      TRecord* record = dropped->GetValueRecordByIndex(i);
      // A record the agent does not allow for this slot is passed over; the rest of the result is
      // still taken.
      if (!record || !agent->IsValidSlotObject(ASlot, record)) continue;
      if (!AChecked)
        values.RemoveEntry(record->ID());
      else if (values.IndexOf(record->ID()) < 0)
        values.Add(record->ID());
    }
    ASlot->SetValue(values.Value());
    // The results have been used, so the agent's own definition record is not looked at, even if
    // its table would match as well.
    return;
  }
  if (drop.Record && agent->IsValidSlotObject(ASlot, drop.Record))
    ASlot->SetVIDChecked(drop.Record->ID(), AChecked);
}

// -- messages --

void TGUIFormAgent::SendToAgent(qint32 AMessageID, qint32 AOption1, qint32 AOption2, TObject* ATag,
                                const QString& AText1) {
  // Without an agent the message is dropped silently, so callers need no test of their own.
  if (TAgent* agent = Agent())
    Messenger()->Send(AMessageID, TContact(agent), AOption1, AOption2, ATag, AText1);
}

QMenu* TGUIFormAgent::AddNaviSubmenu(const char* AName, const QString& ACaption) {
  QMenu* menu = PopupMenuNavi()->addMenu(ACaption);
  menu->setObjectName(QString::fromLatin1(AName));
  // The entry in the parent menu gets the same name as the menu, so either can be found by it.
  menu->menuAction()->setObjectName(QString::fromLatin1(AName));
  return menu;
}

void TGUIFormAgent::FillNaviSubmenu(QMenu* AMenu, const TAgentList* AAgents) {
  // The submenu is filled anew each time; clear() deletes the actions it owns, and their
  // connections go with them. A null list leaves the menu empty.
  AMenu->clear();
  for (qsizetype i = 0; AAgents && i < AAgents->Count(); ++i) {
    TAgent* agent = AAgents->GetAgent(i);
    if (!agent) continue;
    QAction* entry = AMenu->addAction(agent->Caption());
    // The menu can outlast the agent. The QPointer turns null when the agent is destroyed, and a
    // click on the stale entry then does nothing.
    const QPointer<TAgent> target = agent;
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target) Messenger()->Send(msgShowAgent, TContact(target.data()));
    });
  }
}

void TGUIFormAgent::MessageHandler(TAgentMessage& AMessage) {
  // The parent classes see the message first. Font, language and user changes have no case here,
  // because TGUIForm turns them into virtual calls such as Response_LanguageChanged and
  // UpdateContent, which this class overrides.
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
    // Takes a whole new copy, so what was edited in the window and not yet adopted gives way to
    // the agent's state.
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
    // No slot content is fetched: the copy is the same, and the list is only built again to show
    // the changed state of files and folders.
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
    // Links, managed state and saved settings each touch a single header button, so these cases
    // configure that button and leave the rest of the header alone.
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
  // Either method may give null, which means a window without that view; the code below therefore
  // tests each pointer before using it.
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
  // The local pointer keeps the view for the delete while the member is already null, so a
  // callback during the destruction finds no view in the window.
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
  // A change counts if the cell became valid or invalid, or if a valid value differs from before:
  // 5 to 5 builds nothing, empty to 5 does. Between two invalid states the number is not compared,
  // since it means nothing there.
  if (ACell.Valid() != AOldValid || (ACell.Valid() && ACell.Value() != AOldValue))
    FSeriesChart->Build();
}

void TGUIFormAgent::Response_SeriesMessage(TAgentMessage& AMessage) {
  using TTableResponse = void (TSeriesTable::*)(TAgentMessage&);
  using TChartResponse = void (TSeriesChart::*)(TAgentMessage&);
  // Each view answers with its response of the message's role, when it is there.
  const auto pass = [this, &AMessage](TTableResponse ATable, TChartResponse AChart) {
    // The arguments are pointers to member functions; null for one of them means that this view
    // has no part in the message.
    if (TSeriesTable* table = FSeriesTable; table && ATable) (table->*ATable)(AMessage);
    if (TSeriesChart* chart = FSeriesChart; chart && AChart) (chart->*AChart)(AMessage);
  };
  // Active date and table rebuild concern the table alone, baseline and view change the chart
  // alone. The other messages go to both views, the table before the chart.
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
  // Only the window's own agent can ask for this. The sender is tested for null first, since
  // without an agent two null pointers would compare equal.
  if (AMessage.Sender && AMessage.Sender == FAgent) BuildSlotListEditor();
}

void TGUIFormAgent::Response_SlotChanged(TAgentMessage& AMessage) {
  // Option1 is the index of the slot. 1 in Option2 asks for a refresh of the external editor as
  // well; other values refresh the list alone.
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
  // The message brings only the index; the limits are read from the agent's slot and given to the
  // copy, whose value is not touched by this line.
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
  // A hidden agent's window does not follow this setting.
  if (!agent || agent->Hidden()) return;
  const bool show = AMessage.Option1 == 1;
  // The check mark tells the present state, so a repeated message does not show or hide the panel
  // a second time.
  if (show == MIOptionsShowContentLeft()->isChecked()) return;
  // setChecked does not emit triggered, so the menu item's own handler for a click does not run
  // and the panel has to be switched explicitly below.
  MIOptionsShowContentLeft()->setChecked(show);
  if (show)
    ShowContentLeft();
  else
    HideContentLeft();
}

void TGUIFormAgent::Response_DefinitionsReloaded(TAgentMessage& AMessage) {
  if (FSlotListEditor) FSlotListEditor->UpdateSlotValueTexts();
  // Null when the sender is gone or is no record store; it is passed on like that, and the record
  // texts in the list are renewed in either case.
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
  // The views are built after UpdatePages, so the pages are up to date by then. TGUIForm also
  // comes here when the user or the user profile changes.
  BuildSeriesViews();
  UpdateCaption(QString());
  SlotsRefreshed();
}

void TGUIFormAgent::UpdateCaption(const QString& AText) {
  const TAgent* agent = Agent();
  // An empty text stands for the agent's own caption. That is why so many methods here pass
  // QString(): it means refresh and not clear.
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
  // The header is missing as long as the slot list panel is put off; made later, it takes its
  // height from the font of that moment. The panel on the Design page is made in the constructor
  // and needs no test.
  if (FPanelSlotListEditorHeader)
    FPanelSlotListEditorHeader->setFixedHeight(FontHeight(KSlotListHeaderHeight));
  FPanelDesignShowEditor->setFixedHeight(FontHeight(KDesignShowEditorHeight));
  // During Init the content step follows directly after the font, so the list is not built here as
  // well. Without an editor there is nothing to format.
  if (Initializing() || !FSlotListEditor) return;
  FSlotListEditor->Format();
  BuildSlotListEditor();
}

void TGUIFormAgent::UpdateExternalEditorFonts() {
  // Pages that are not made yet are passed over; EnsureExternalEditorPages calls this method again
  // when it has made them.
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
    // Family and size are taken over, other attributes of the label's font stay. A font sized in
    // pixels has a point size of -1, which setPointSizeF does not accept, so the size is copied in
    // the unit the font uses.
    if (font.pixelSize() > 0)
      own.setPixelSize(font.pixelSize());
    else
      own.setPointSizeF(font.pointSizeF());
    label->setFont(own);
  }
  // The height follows the digit and not the full line: a digit 9 pixels high gives 33, which
  // leaves 24 for the frame of the edit field and the space around it.
  FEditors.PanelNumericEditorValue->setFixedHeight(
      QFontMetrics(font).boundingRect(QStringLiteral("1")).height() + 24);
}

void TGUIFormAgent::SetDisplayState(int AState) {
  if (AState == wsMinimized) {
    // Focus and cell editor are given up before the state changes, so that no control of a
    // minimised window goes on holding an open edit.
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  }
  TGUIFormHeader::SetDisplayState(AState);
}

QWidget* TGUIFormAgent::GetDefaultControl() const {
  // Without a list, or while its frame is hidden because no slots are shown, there is no default
  // control.
  return FSlotListEditor && !FPanelSlotListEditorBorder->isHidden() ? FSlotListEditor.data()
                                                                    : nullptr;
}

void TGUIFormAgent::CloseForm() {
  // Set before close(), so that FormClose, when the closing leads there, does not report back to
  // the agent through NullifyGUI.
  FAgentReleased = true;
  close();
}

void TGUIFormAgent::FormClose() {
  TAgent* agent = Agent();
  // The agent forgets the window only if it still counts this one as its own: it may have let go
  // already or have been given another window in the meantime.
  if (agent && !FAgentReleased && agent->GUI() == this) agent->NullifyGUI();
  FAgentReleased = true;
  TGUIFormHeader::FormClose();
}

bool TGUIFormAgent::TakeOpenEdit() {
  if (!FSlotListEditor || !FSlotListEditor->IsEditing()) return false;
  // True takes the typed text over into the slot. The result tells the caller whether an edit was
  // open at all.
  FSlotListEditor->EndEdit(true);
  return true;
}

void TGUIFormAgent::DoOk() {
  // What the user is typing counts as an edit.
  TakeOpenEdit();
  // One message covers all edited slots. It is sent after the open edit has been taken, since
  // otherwise the value still in the cell would not be part of it.
  SendToAgent(msgAdoptEditedSlots);
}

void TGUIFormAgent::DoCancel() {
  // Tag 1 means that Cancel undoes the edits and leaves the window open. With another tag the same
  // button closes the window.
  if (CancelTag() == 1) {
    RestoreSlots();
    return;
  }
  // Asked before anything is touched, so a refusal leaves the window, its focus and an open edit
  // as they were.
  if (!GetCanClose()) return;
  // Closed without taking the text, in contrast to DoOk, which goes through TakeOpenEdit.
  if (FSlotListEditor) FSlotListEditor->SetEditMode(false);
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  // An agent that still holds the window closes it itself, so that its own record of the window
  // stays right. A released window, or one without an agent, has nobody to ask and closes
  // directly.
  if (TAgent* agent = Agent(); agent && !FAgentReleased)
    agent->CloseGUI();
  else
    close();
}
