/*
 * Builds a window body of stacked pages beside a left content panel, with a header line above the
 * pages and a status line below them. FPages holds each page's caption and tab visibility in the
 * same order as the page stack, and UpdatePages derives the tabs and the page-list menu from it. A
 * click on a tab or menu item becomes a page index and goes through SetActivePageIndex, which
 * switches the stack and has ShowActivePage bring the header line into step. Where the header line
 * is made late, a plain record stands in for its controls until MakePagesHeaderLine turns it into
 * real ones.
 */
#include "gui/forms/vqn_GUIFormPages.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_Infos.h"
#include "core/system/all_Text.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/grids/vqn_GUIGridModel.h"

#include <algorithm>

TGUIFormPages::TGUIFormPages(QObject* ASubject, bool ALateParts)
    : TGUIFormHeader(ASubject, ALateParts) {
  // Must exist before the layout is built: BuildPagesHeaderLine looks at this record to decide
  // whether to make all the header controls or only the caption.
  if (ALateParts) FLateHeaderLine = std::make_unique<TLateHeaderLine>();
  BuildPagesLayout();
}

TGUIFormPages::~TGUIFormPages() {
  delete FStatusWatch;
  // The tab bar and menu are children that the base destructor deletes, after this class's members
  // are gone. A signal sent at that point would run a lambda on dead members, so the connections
  // are cut here. Both pointers are null if the late controls were never made.
  if (FTabControlPages) disconnect(FTabControlPages, nullptr, this, nullptr);
  if (FPopupMenuPages) disconnect(FPopupMenuPages, nullptr, this, nullptr);
}

void TGUIFormPages::BuildPagesLayout() {
  auto* bodyLayout = GUIFormParts::TightLayout<QHBoxLayout>(PanelBody());
  FSplitterContent = new QSplitter(Qt::Horizontal, PanelBody());
  FSplitterContent->setObjectName(QStringLiteral("SplitterContent"));
  // Neither side can be dragged down to nothing; each stops at its minimum width.
  FSplitterContent->setChildrenCollapsible(false);
  bodyLayout->addWidget(FSplitterContent);
  FPanelContentLeft = GUIFormParts::MakePanel(FSplitterContent, "PanelContentLeft");
  FPanelContentClient = GUIFormParts::MakePanel(FSplitterContent, "PanelContentClient");
  FSplitterContent->addWidget(FPanelContentLeft);
  FSplitterContent->addWidget(FPanelContentClient);
  // Extra width goes to the pages when the window grows; the left content keeps its width.
  FSplitterContent->setStretchFactor(0, 0);
  FSplitterContent->setStretchFactor(1, 1);
  FSplitterContent->handle(1)->setToolTip(QStringLiteral("Splitter: Click and drag"));
  // Each resize of the client side reaches eventFilter, which computes the header height anew, as
  // a percentage header depends on that height.
  FPanelContentClient->installEventFilter(this);

  FPanelStatus = GUIFormParts::MakePanel(PanelForm(), "PanelStatus");
  GUIFormParts::TightLayout<QHBoxLayout>(FPanelStatus);
  PanelForm()->layout()->addWidget(FPanelStatus);
  FLabelStatus = new QLabel(FPanelStatus);
  FLabelStatus->setObjectName(QStringLiteral("LabelStatus"));
  FLabelStatus->setTextFormat(Qt::PlainText);
  FLabelStatus->setContentsMargins(4, 1, 4, 1);
  // A long notice is cut at the window's edge rather than widening the window.
  FLabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The notices take the width a hint line beside them leaves.
  static_cast<QHBoxLayout*>(FPanelStatus->layout())->addWidget(FLabelStatus, 1);
  FStatusWatch = new QObject(this);
  InfoCenter().WatchAddedInfos(FStatusWatch, [this](TInfo* AInfo) { StatusInfoAdded(AInfo); });

  auto* clientLayout = GUIFormParts::TightLayout<QVBoxLayout>(FPanelContentClient);
  FPanelPagesHeader = GUIFormParts::MakePanel(FPanelContentClient, "PanelPagesHeader");
  FPanelContentPages = GUIFormParts::MakePanel(FPanelContentClient, "PanelContentPages");
  clientLayout->addWidget(FPanelPagesHeader);
  clientLayout->addWidget(FPanelContentPages, 1);
  FPageControlPages = new QStackedWidget(FPanelContentPages);
  FPageControlPages->setObjectName(QStringLiteral("PageControlPages"));
  GUIFormParts::TightLayout<QVBoxLayout>(FPanelContentPages)->addWidget(FPageControlPages);

  // Line, page tool bars, room for what a window shows above its pages, bottom strip.
  auto* headerLayout = GUIFormParts::TightLayout<QVBoxLayout>(FPanelPagesHeader);
  FPanelPagesHeaderLine = GUIFormParts::MakePanel(FPanelPagesHeader, "PanelPagesHeaderLine");
  FPanelPageToolbars = GUIFormParts::MakePanel(FPanelPagesHeader, "PanelPageToolbars");
  FPanelHeaderBottom = GUIFormParts::MakePanel(FPanelPagesHeader, "PanelHeaderBottom");
  FPanelHeaderBottom->setFixedHeight(5);
  FPanelHeaderBottom->hide();
  headerLayout->addWidget(FPanelPagesHeaderLine);
  headerLayout->addWidget(FPanelPageToolbars);
  headerLayout->addStretch(1);
  headerLayout->addWidget(FPanelHeaderBottom);
  FPageControlToolbars = new QStackedWidget(FPanelPageToolbars);
  FPageControlToolbars->setObjectName(QStringLiteral("PageControlToolbars"));
  GUIFormParts::TightLayout<QVBoxLayout>(FPanelPageToolbars)->addWidget(FPageControlToolbars);

  BuildPagesHeaderLine();

  PopupMenuOptions()->addSeparator();
  FMIOptionsShowTabs = PopupMenuOptions()->addAction(QStringLiteral("Show Tabs"));
  FMIOptionsShowTabs->setObjectName(QStringLiteral("MIOptionsShowTabs"));
  FMIOptionsShowTabs->setCheckable(true);
  FMIOptionsShowContentLeft = PopupMenuOptions()->addAction(QStringLiteral("ShowContentLeft"));
  FMIOptionsShowContentLeft->setObjectName(QStringLiteral("MIOptionsShowContentLeft"));
  FMIOptionsShowContentLeft->setCheckable(true);
  FMIOptionsShowContentLeft->setChecked(true);

  // The left content can be hidden or shown without this menu item, so its check mark is read from
  // the panel each time the menu opens.
  connect(PopupMenuOptions(), &QMenu::aboutToShow, this,
          [this] { FMIOptionsShowContentLeft->setChecked(!FPanelContentLeft->isHidden()); });
  connect(FMIOptionsShowContentLeft, &QAction::triggered, this, [this](bool AChecked) {
    if (AChecked)
      ShowContentLeft();
    else
      HideContentLeft();
  });
  // Listens to triggered, which a setChecked call does not send. SetTabsVisible sets the check
  // mark itself and would otherwise call back into itself.
  connect(FMIOptionsShowTabs, &QAction::triggered, this,
          [this](bool AChecked) { SetTabsVisible(AChecked); });
}

// The line reads from left to right: page-list bar, caption, tabs. The caption has the only
// stretch, so it pushes the tabs to the right edge.
void TGUIFormPages::BuildPagesHeaderLine() {
  auto* lineLayout = GUIFormParts::TightLayout<QHBoxLayout>(FPanelPagesHeaderLine);
  if (FLateHeaderLine) {
    // The caption is measured when its line is first laid out: it is made with the window.
    BuildHeaderLineCaption();
    lineLayout->addWidget(FLabelPagesHeaderLine, 1);
    return;
  }
  // The order of making sets the keyboard focus order, which differs from the order in the layout:
  // bar and tabs first, the button last. MakePagesHeaderLine keeps to the same order.
  BuildHeaderLineTabs();
  BuildHeaderLineCaption();
  lineLayout->addWidget(FToolBarPages);
  lineLayout->addWidget(FLabelPagesHeaderLine, 1);
  lineLayout->addWidget(FTabControlPages);
  BuildHeaderLineButton();
}

void TGUIFormPages::BuildHeaderLineTabs() {
  FToolBarPages = GUIFormParts::MakePanel(FPanelPagesHeaderLine, "ToolBarPages");
  FToolBarPages->setToolTip(QStringLiteral("double click toggles page control"));
  FTabControlPages = new QTabBar(FPanelPagesHeaderLine);
  FTabControlPages->setObjectName(QStringLiteral("TabControlPages"));
  FTabControlPages->setDrawBase(false);
  FTabControlPages->setExpanding(false);
}

void TGUIFormPages::BuildHeaderLineCaption() {
  // The caption of the active page between the page-list button and the tabs.
  FLabelPagesHeaderLine = new QLabel(FPanelPagesHeaderLine);
  FLabelPagesHeaderLine->setObjectName(QStringLiteral("LabelPagesHeaderLine"));
  FLabelPagesHeaderLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Needs the bar and the tab bar from BuildHeaderLineTabs: the button is a child of the bar, and
// both get their event filter and connections here.
void TGUIFormPages::BuildHeaderLineButton() {
  auto* toolBarLayout = GUIFormParts::TightLayout<QHBoxLayout>(FToolBarPages);
  FToolButtonPages = new QToolButton(FToolBarPages);
  FToolButtonPages->setObjectName(QStringLiteral("ToolButtonPages"));
  FToolButtonPages->setAutoRaise(true);
  FToolButtonPages->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolBarLayout->addWidget(FToolButtonPages);
  toolBarLayout->addStretch(1);
  FPopupMenuPages = new QMenu(this);
  FPopupMenuPages->setObjectName(QStringLiteral("PopupMenuPages"));
  FToolButtonPages->setMenu(FPopupMenuPages);
  FToolButtonPages->setPopupMode(QToolButton::InstantPopup);
  // Both are watched for the double click that swaps them, since only one of the two is normally
  // shown.
  FTabControlPages->installEventFilter(this);
  FToolBarPages->installEventFilter(this);
  // An item carries its page index, not its place in the menu. With three pages and the middle
  // one's tab hidden, the second item carries 2.
  connect(FPopupMenuPages, &QMenu::triggered, this,
          [this](QAction* AItem) { SetActivePageIndex(AItem->data().toInt()); });
  // A tab index counts only visible tabs, so it is turned into a page and then into a page index.
  // Changes made by code under FUpdatingTabs are ignored, as is the -1 a tab bar reports when it
  // has no tab left.
  connect(FTabControlPages, &QTabBar::currentChanged, this, [this](int ATabIndex) {
    if (FUpdatingTabs || ATabIndex < 0) return;
    SetActivePageIndex(PageIndexOf(PageOfVisibleTab(ATabIndex)));
  });
}

// Const because the const getters call it to make the controls on demand. Once they are made it
// returns at once.
void TGUIFormPages::MakePagesHeaderLine() const {
  if (!FLateHeaderLine) return;
  auto* self = const_cast<TGUIFormPages*>(this);
  // Taking the record out switches every helper that tests FLateHeaderLine over to the real
  // controls. These are still null here, so those helpers must not run until both builds below are
  // done.
  const std::unique_ptr<TLateHeaderLine> line = std::move(self->FLateHeaderLine);
  // Where the controls sit when made with the window: the page-list bar and the tabs right
  // after the pages' tool bars, the page-list button after the caption.
  QWidget* window = FPanelPagesHeaderLine->window();
  GUIFormAgentParts::BuildLateInFocusChain(window, FPageControlToolbars, [self] {
    self->BuildHeaderLineTabs();
    auto* lineLayout = static_cast<QHBoxLayout*>(self->FPanelPagesHeaderLine->layout());
    // The caption is already in the layout: putting the bar in front of it and the tabs behind
    // gives the same line as BuildPagesHeaderLine.
    lineLayout->insertWidget(0, self->FToolBarPages);
    lineLayout->addWidget(self->FTabControlPages);
  });
  GUIFormAgentParts::BuildLateInFocusChain(window, FLabelPagesHeaderLine,
                                           [self] { self->BuildHeaderLineButton(); });
  {
    // The first tab added becomes current and reports it, which would switch to that tab's page.
    // The guard holds such signals back until the recorded tab is current.
    const QScopedValueRollback guard(self->FUpdatingTabs, true);
    for (const auto& [caption, page] : line->Tabs) {
      FPopupMenuPages->addAction(caption)->setData(page);
      FTabControlPages->addTab(caption);
    }
    FTabControlPages->setCurrentIndex(line->CurrentTab);
  }
  // Only a visibility that was set on purpose is carried over; an unset one leaves the new control
  // as Qt made it.
  if (line->TabsHidden) FTabControlPages->setVisible(!*line->TabsHidden);
  if (line->ButtonHidden) FToolBarPages->setVisible(!*line->ButtonHidden);
  // The policies follow the visibility wherever it was set.
  if (line->TabsHidden || line->ButtonHidden) self->SetTabFocusPolicies();
  if (!line->ButtonText.isNull()) FToolButtonPages->setText(line->ButtonText);
  // A menu is a window of its own: the hints of its items stop there, not at this window.
  FPopupMenuPages->installEventFilter(self);
}

// While the late record exists the control pointers are null. Code that may run before the
// controls are made therefore goes through this and the next four helpers instead of touching the
// controls.
int TGUIFormPages::TabCount() const {
  return FLateHeaderLine ? int(FLateHeaderLine->Tabs.size()) : FTabControlPages->count();
}

bool TGUIFormPages::TabsHidden() const {
  // A control never shown nor hidden counts as hidden until the window shows.
  return FLateHeaderLine ? FLateHeaderLine->TabsHidden.value_or(true)
                         : FTabControlPages->isHidden();
}

bool TGUIFormPages::PagesButtonHidden() const {
  return FLateHeaderLine ? FLateHeaderLine->ButtonHidden.value_or(true) : FToolBarPages->isHidden();
}

void TGUIFormPages::SetTabsHidden(bool AHidden) {
  if (FLateHeaderLine)
    FLateHeaderLine->TabsHidden = AHidden;
  else
    FTabControlPages->setVisible(!AHidden);
}

void TGUIFormPages::SetPagesButtonHidden(bool AHidden) {
  if (FLateHeaderLine)
    FLateHeaderLine->ButtonHidden = AHidden;
  else
    FToolBarPages->setVisible(!AHidden);
}

// Calls GetPageToolbarHeight and GetDefaultPage, whose overrides a base constructor cannot reach,
// so it has to run on the complete object.
void TGUIFormPages::AfterConstruction() {
  TGUIFormHeader::AfterConstruction();
  FPanelPagesHeaderLine->setFixedHeight(FontHeight(HeaderLineHeight));
  SetTabsVisible(true);
  FPanelPageToolbars->setFixedHeight(GetPageToolbarHeight(nullptr));
  // Sets the stack directly, so ActivePageChanged is not called. The next UpdatePages finds this
  // page as the active one and keeps it if its tab is visible.
  if (QWidget* page = GetDefaultPage()) FPageControlPages->setCurrentWidget(page);
  setToolTip(QString());
  if (const IMainWindow* main = MainWindow()) {
    const QRect desktop = main->GUIDesktopRect();
    // Half the spare room goes to each side: a 1000 wide window on a 1920 wide desktop area starts
    // 460 from its left edge.
    move(desktop.left() + (desktop.width() - width()) / 2,
         desktop.top() + (desktop.height() - height()) / 2);
  }
  ArrangePagesHeader();
}

// ---- pages ----

int TGUIFormPages::AddPage(QWidget* APage, const QString& ACaption) {
  return InsertPage(PageCount(), APage, ACaption);
}

// The index is clamped: with three pages, 9 becomes 3 and -1 becomes 0. A null page is refused
// with -1. Tabs and menu items are not touched, and the page indexes they carry may be out of step
// after an insertion, so UpdatePages has to follow.
int TGUIFormPages::InsertPage(int AIndex, QWidget* APage, const QString& ACaption) {
  if (!APage) return -1;
  // Page entries and stacked pages share their indexes.
  const int index = qBound(0, AIndex, PageCount());
  FPages.insert(index, {APage, ACaption, true});
  return FPageControlPages->insertWidget(index, APage);
}

void TGUIFormPages::SetPageCaption(const QWidget* APage, const QString& ACaption) {
  const int index = PageIndexOf(APage);
  if (index >= 0) FPages[index].Caption = ACaption;
}

int TGUIFormPages::PageCount() const {
  return static_cast<int>(FPages.size());
}

QWidget* TGUIFormPages::GetPage(int AIndex) const {
  if (AIndex < 0 || AIndex >= PageCount()) return nullptr;
  return FPages.at(AIndex).Page.data();
}

int TGUIFormPages::PageIndexOf(const QWidget* APage) const {
  // An entry whose page has been destroyed holds null, and a search for null would match it.
  if (!APage) return -1;
  for (int i = 0; i < PageCount(); ++i)
    if (FPages.at(i).Page == APage) return i;
  return -1;
}

QString TGUIFormPages::PageCaption(const QWidget* APage) const {
  const int index = PageIndexOf(APage);
  return index < 0 ? QString() : FPages.at(index).Caption;
}

bool TGUIFormPages::PageTabVisible(const QWidget* APage) const {
  const int index = PageIndexOf(APage);
  return index >= 0 && FPages.at(index).TabVisible;
}

void TGUIFormPages::SetPageTabVisible(QWidget* APage, bool AVisible) {
  const int index = PageIndexOf(APage);
  if (index >= 0) FPages[index].TabVisible = AVisible;
}

// Counts the visible tabs up to the one asked for. With pages shown, hidden, shown, tab 1 is the
// page at index 2.
QWidget* TGUIFormPages::PageOfVisibleTab(int ATabIndex) const {
  int count = -1;
  for (const TPageEntry& entry : FPages) {
    if (entry.TabVisible) ++count;
    // The visibility test also matters for -1: the count still stands at -1 on a hidden first
    // page, which must not be returned.
    if (count == ATabIndex && entry.TabVisible) return entry.Page.data();
  }
  return nullptr;
}

// The reverse of PageOfVisibleTab: with pages shown, hidden, shown, the page at index 2 has tab 1
// and the hidden one gives -1.
int TGUIFormPages::TabIndexOfPage(const QWidget* APage) const {
  int tab = -1;
  for (const TPageEntry& entry : FPages) {
    if (entry.TabVisible) ++tab;
    if (entry.Page == APage) return entry.TabVisible ? tab : -1;
  }
  return -1;
}

void TGUIFormPages::AddPageToolbar(QWidget* AToolbarPage) {
  if (AToolbarPage) FPageControlToolbars->addWidget(AToolbarPage);
}

QString TGUIFormPages::GetTabCaption(int ATabIndex) const {
  if (ATabIndex < 0 || ATabIndex >= TabCount()) return {};
  if (FLateHeaderLine) return FLateHeaderLine->Tabs.at(ATabIndex).first;
  return FTabControlPages->tabText(ATabIndex);
}

// Changes the tab and its menu item but not the page entry, so the next UpdatePages brings back
// the entry's caption. SetPageCaption is the lasting way.
void TGUIFormPages::SetTabCaption(int ATabIndex, const QString& AText) {
  if (FLateHeaderLine) {
    // The tab and its menu item share the caption.
    if (ATabIndex >= 0 && ATabIndex < TabCount()) FLateHeaderLine->Tabs[ATabIndex].first = AText;
    return;
  }
  if (ATabIndex >= 0 && ATabIndex < FTabControlPages->count())
    FTabControlPages->setTabText(ATabIndex, AText);
  // UpdatePages and MakePagesHeaderLine add tabs and items in pairs, so one index serves both.
  const QList<QAction*> items = FPopupMenuPages->actions();
  if (ATabIndex >= 0 && ATabIndex < items.size()) items.at(ATabIndex)->setText(AText);
}

void TGUIFormPages::ConfigurePage(QWidget* APage) {
  SetPageTabVisible(APage, true);
}

// ---- active page ----

QWidget* TGUIFormPages::GetActivePage() const {
  return PageCount() > 0 ? FPageControlPages->currentWidget() : nullptr;
}

// A page that is not in this window gives -1, which SetActivePageIndex treats like null: it takes
// the first visible tab's page.
void TGUIFormPages::SetActivePage(QWidget* APage) {
  SetActivePageIndex(APage ? PageIndexOf(APage) : PageIndexOf(PageOfVisibleTab(0)));
}

int TGUIFormPages::GetActivePageIndex() const {
  return PageIndexOf(GetActivePage());
}

// Does nothing until UpdatePages has listed at least one tab. An index without a page falls back
// to the first visible tab. The header line is refreshed even if the page stays the same, but
// ActivePageChanged is called only on a real change. A page with a hidden tab is accepted too; no
// tab is then made current for it.
void TGUIFormPages::SetActivePageIndex(int AIndex) {
  if (PageCount() == 0 || TabCount() == 0) return;
  const int before = GetActivePageIndex();
  int index = AIndex;
  if (!GetPage(index)) index = PageIndexOf(PageOfVisibleTab(0));
  if (!GetPage(index)) return;
  FPageControlPages->setCurrentIndex(index);
  ShowActivePage();
  if (index != before) ActivePageChanged();
}

void TGUIFormPages::ShowActivePage() {
  const QWidget* page = GetActivePage();
  const QString caption = PageCaption(page);
  const int tab = TabIndexOfPage(page);
  if (FLateHeaderLine) {
    FLateHeaderLine->ButtonText = caption;
    // As the tab bar takes only a tab it has.
    if (tab >= 0 && tab < TabCount()) FLateHeaderLine->CurrentTab = tab;
  } else {
    FToolButtonPages->setText(caption);
    // Making the tab current sends currentChanged, which would lead back into SetActivePageIndex.
    const QScopedValueRollback guard(FUpdatingTabs, true);
    if (tab >= 0) FTabControlPages->setCurrentIndex(tab);
  }
  ShowHeaderLineCaption();
}

QString TGUIFormPages::HeaderLineText() const {
  return FLabelPagesHeaderLine->text();
}

// Asks ConfigurePage about each page, lists tabs and menu anew and then settles the active page.
// The page shown so far is kept if its tab is still visible, then the default page is tried, then
// the first visible tab.
void TGUIFormPages::UpdatePages() {
  QWidget* remembered = GetActivePage();
  // Runs over a copy because ConfigurePage is virtual and writes to FPages; changing the list
  // being walked could invalidate the loop.
  for (const TPageEntry& entry : QList<TPageEntry>(FPages))
    if (entry.Page) ConfigurePage(entry.Page);
  QWidget* chosen = remembered;
  if (!chosen || !PageTabVisible(chosen)) chosen = GetDefaultPage();

  if (FLateHeaderLine) {
    FLateHeaderLine->Tabs.clear();
    for (int i = 0; i < PageCount(); ++i)
      if (FPages.at(i).TabVisible) FLateHeaderLine->Tabs.append({FPages.at(i).Caption, i});
    // A tab bar listed anew has its first tab current.
    FLateHeaderLine->CurrentTab = FLateHeaderLine->Tabs.isEmpty() ? -1 : 0;
  } else {
    // Removing and adding tabs moves the current tab, and each move would otherwise switch the
    // page halfway through the rebuild.
    const QScopedValueRollback guard(FUpdatingTabs, true);
    FPopupMenuPages->clear();
    while (FTabControlPages->count() > 0)
      FTabControlPages->removeTab(0);
    for (int i = 0; i < PageCount(); ++i) {
      const TPageEntry& entry = FPages.at(i);
      if (!entry.TabVisible) continue;
      QAction* item = FPopupMenuPages->addAction(entry.Caption);
      item->setData(i);
      FTabControlPages->addTab(entry.Caption);
    }
    // A tab bar not yet shown measures its new tabs but keeps its old size in the header line.
    FTabControlPages->updateGeometry();
  }
  // A single tab offers no choice, so tabs and button both go and the caption names the page.
  // FTabsVisible and the check mark are left alone, so the earlier choice returns from the check
  // mark once there is more than one tab.
  if (TabCount() == 1) {
    SetTabsHidden(true);
    SetPagesButtonHidden(true);
    FMIOptionsShowTabs->setEnabled(false);
    SetTabFocusPolicies();
  } else {
    SetTabsVisible(FMIOptionsShowTabs->isChecked());
    FMIOptionsShowTabs->setEnabled(true);
  }

  if (!chosen || !PageTabVisible(chosen)) chosen = PageOfVisibleTab(0);
  // SetActivePageIndex reports only a change of page. If the chosen page is already active,
  // ActivePageChanged is called here, so that an update is reported in this case too.
  if (chosen && chosen == GetActivePage()) {
    ShowActivePage();
    ActivePageChanged();
  } else {
    SetActivePage(chosen);
  }
  // Needed when no tab is visible: SetActivePage then returns before it reaches the caption.
  ShowHeaderLineCaption();
}

// Reads the visibility of tabs and button and the active page, so it has to run after any of them
// changes.
void TGUIFormPages::ShowHeaderLineCaption() {
  // A shown tab or page button names the page already; the line names it only without them.
  const bool named = !TabsHidden() || !PagesButtonHidden();
  FLabelPagesHeaderLine->setText(named ? QString()
                                       : QLatin1Char(' ') + PageCaption(GetActivePage()));
}

// Tabs and page-list button replace each other: showing one hides the other. Focus policies and
// caption depend on the result and therefore come after.
void TGUIFormPages::SetTabsVisible(bool AVisible) {
  FTabsVisible = AVisible;
  SetTabsHidden(!AVisible);
  SetPagesButtonHidden(AVisible);
  SetTabFocusPolicies();
  FMIOptionsShowTabs->setChecked(AVisible);
  ShowHeaderLineCaption();
}

void TGUIFormPages::SetTabFocusPolicies() {
  // Controls still to be made take their policies when made.
  if (FLateHeaderLine) return;
  // isHidden tells whether the control itself was hidden, so the answer is right even before the
  // window is shown. The button is judged by its bar, as the bar is what gets hidden.
  FTabControlPages->setFocusPolicy(FTabControlPages->isHidden() ? Qt::NoFocus : Qt::TabFocus);
  FToolButtonPages->setFocusPolicy(FToolBarPages->isHidden() ? Qt::NoFocus : Qt::TabFocus);
}

// ---- tool bars and pages header ----

void TGUIFormPages::UpdatePageToolbar() {
  QWidget* toolbar = GetPageToolbar(GetActivePage());
  // Without a tool bar the whole panel is hidden, and PagesHeaderHeight then leaves its height
  // out. That is why the header is arranged last.
  if (toolbar) {
    FPanelPageToolbars->show();
    FPanelPageToolbars->setFixedHeight(GetPageToolbarHeight(toolbar));
    FPageControlToolbars->setCurrentWidget(toolbar);
  } else {
    FPanelPageToolbars->hide();
  }
  ConfigurePageToolbar(toolbar);
  ArrangePagesHeader();
}

int TGUIFormPages::GetMinPagesHeaderHeight() const {
  return FPanelPagesHeaderLine->height();
}

void TGUIFormPages::SetPagesHeaderPercent(int APercent) {
  FPagesHeaderPercent = APercent;
  ArrangePagesHeader();
}

// At 0 percent the header is as high as its line and visible tool bars; between 0 and 100 it also
// takes that share of the remaining height. With a base of 56, a content height of 556 and 40
// percent, that is 56 + 0.4 * 500 = 256. If the content is lower than the base the sum shrinks, so
// the minimum height is enforced.
int TGUIFormPages::PagesHeaderHeight(int AContentHeight) const {
  const int percent = FPagesHeaderPercent;
  int base = FPanelPagesHeaderLine->height();
  if (!FPanelPageToolbars->isHidden()) base += FPanelPageToolbars->height();
  if (percent > 0 && percent < 100) {
    const auto height =
        static_cast<int>(RoundHalfEvenToInt(base + percent / 100.0 * (AContentHeight - base)));
    return std::max(height, GetMinPagesHeaderHeight());
  }
  return percent == 0 ? base : AContentHeight;
}

void TGUIFormPages::ArrangePagesHeader() {
  FPanelHeaderBottom->setVisible(FPagesHeaderPercent > 0 && FPagesHeaderPercent < 100);
  auto* client = static_cast<QBoxLayout*>(FPanelContentClient->layout());
  if (FPagesHeaderPercent >= 100) {
    // A header filling the client side follows its height: fixed at the current height it
    // would hold the window at that height, and no smaller screen could take it.
    FPanelPagesHeader->setMinimumHeight(0);
    // Lifts the limit an earlier setFixedHeight left behind, so that the header can grow.
    FPanelPagesHeader->setMaximumHeight(QWIDGETSIZE_MAX);
    FPanelContentPages->setMaximumHeight(0);
    client->setStretchFactor(FPanelPagesHeader, 1);
    client->setStretchFactor(FPanelContentPages, 0);
    return;
  }
  // Undoes the limits and stretch factors of the filling state above, as the percentage may just
  // have come down from 100.
  FPanelContentPages->setMaximumHeight(QWIDGETSIZE_MAX);
  client->setStretchFactor(FPanelPagesHeader, 0);
  client->setStretchFactor(FPanelContentPages, 1);
  FPanelPagesHeader->setFixedHeight(PagesHeaderHeight(FPanelContentClient->height()));
}

void TGUIFormPages::HideContentLeft() {
  FPanelContentLeft->hide();
}

void TGUIFormPages::ShowContentLeft() {
  FPanelContentLeft->show();
}

// ---- window ----

void TGUIFormPages::DoShow() {
  TGUIFormHeader::DoShow();
  // Catches up on a font change made while the window was hidden, which FontApplied skips.
  ScaleContentLeft();
  ArrangePagesHeader();
}

void TGUIFormPages::UpdateFont() {
  TGUIFormHeader::UpdateFont();
  // The line's height is part of the header height, so it has to be set before the header is
  // arranged.
  FPanelPagesHeaderLine->setFixedHeight(FontHeight(HeaderLineHeight));
  ArrangePagesHeader();
}

void TGUIFormPages::FontApplied() {
  TGUIFormHeader::FontApplied();
  if (isVisible()) ScaleContentLeft();
}

// Scales the left width by the ratio of the new font scale to the last one applied. From 1.0 to
// 1.5, widths of 200 and 600 become 300 and 500; at 3.0 the left side would need 600 but is capped
// at 533 of the 800. With an unchanged scale it returns early, so a width the user dragged stays.
// A hidden left panel leaves the old scale on record, and a later call makes up for it.
void TGUIFormPages::ScaleContentLeft() {
  const double scale = FontScale();
  const QList<int> sizes = FSplitterContent->sizes();
  if (FPanelContentLeft->isHidden() || sizes.size() < 2 || qFuzzyCompare(scale, FContentLeftScale))
    return;
  const int total = sizes.value(0) + sizes.value(1);
  // The pages keep a third of the width.
  const int scaled = int(sizes.value(0) * scale / FContentLeftScale);
  const int left = std::min(std::max(scaled, GetContentLeftFit()), total * 2 / 3);
  FContentLeftScale = scale;
  // Beyond the standard font the pages' own texts (their caption, an editor) would claim that
  // width back from the left content: the pages show what fits of them instead.
  const int pages = FPanelContentClient->minimumSizeHint().width();
  // An explicit minimum width takes the place of the one the panel's contents ask for. Zero means
  // none is set, so the contents decide again at the standard font, and the value is kept at 1 or
  // more otherwise. It has to be in place before setSizes, which respects the minimum widths.
  FPanelContentClient->setMinimumWidth(
      qFuzzyCompare(scale, 1.0) ? 0 : std::max(1, std::min(pages, total - left)));
  FSplitterContent->setSizes({left, total - left});
}

bool TGUIFormPages::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPanelContentClient && AEvent->type() == QEvent::Resize) {
    ArrangePagesHeader();
  } else if ((AWatched == FTabControlPages || AWatched == FToolBarPages) &&
             AEvent->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    // Only a plain left double click counts, with no other button held and no modifier key. It is
    // consumed here, while the resize above still goes on to the base class.
    if (mouse->button() == Qt::LeftButton && mouse->buttons() == Qt::LeftButton &&
        mouse->modifiers() == Qt::NoModifier) {
      SetTabsVisible(!FTabsVisible);
      return true;
    }
  }
  return TGUIFormHeader::eventFilter(AWatched, AEvent);
}

// ---- status line ----

void TGUIFormPages::ShowStatusText(const QString& AText, const QColor& AColor,
                                   const QString& AHint) {
  // Starts from the label's own palette and changes the text colour alone. Without a valid colour
  // the window's own is set, so the colour of an earlier notice does not linger.
  QPalette colours = FLabelStatus->palette();
  colours.setColor(QPalette::WindowText,
                   AColor.isValid() ? AColor : palette().color(QPalette::WindowText));
  FLabelStatus->setPalette(colours);
  FLabelStatus->setText(AText);
  FLabelStatus->setToolTip(AHint.isEmpty() ? AText : AHint);
  // An empty text clears the line but leaves the panel as it is; nothing here hides it again.
  if (!AText.isEmpty()) FPanelStatus->show();
}

void TGUIFormPages::StatusInfoAdded(TInfo* AInfo) {
  if (!AInfo) return;
  const QObject* sender = AInfo->Sender();
  // The sender is tested first so that a notice without one does not match a window without a
  // subject.
  const bool own = sender && (sender == this || sender == SubjectObject());
  if (!own && QApplication::activeWindow() != this) return;
  const QString error =
      AInfo->HasException() ? QStringLiteral("Error: ") + AInfo->ExceptionText() : QString();
  QString head = AInfo->TimeText() + QLatin1Char(' ');
  // A notice from elsewhere names its sender; for the window's own notices that is left out.
  if (!own) head += AInfo->SenderCaption() + QStringLiteral(" | ");
  head += AInfo->ActionText();
  // The one line says why before it says of what: a long argument must not cut the reason off.
  // The hint keeps the order of the log.
  QStringList shown{head};
  // With comment C, arguments A and B and error E, the line reads head, C, E, A, B, while the hint
  // lists head, A, B, C, E. Empty parts are dropped from both.
  QStringList hint{head};
  for (const QString& line : {AInfo->Comment(), error})
    if (!line.isEmpty()) shown << line;
  for (const QString& line : {AInfo->Argument1(), AInfo->Argument2(), AInfo->Comment(), error})
    if (!line.isEmpty()) hint << line;
  for (const QString& line : {AInfo->Argument1(), AInfo->Argument2()})
    if (!line.isEmpty()) shown << line;
  ShowStatusText(shown.join(QStringLiteral("  ")), ColorToQColor(AInfo->TextColor()),
                 hint.join(QLatin1Char('\n')));
}
