/*
 * Tests the paged window base through a small subclass with three pages, whose public fields
 * decide what its overrides answer. A test sets those fields, calls UpdatePages or
 * UpdatePageToolbar so that the window asks the overrides again, and then reads the tabs, page
 * menu, header line and heights. Setting a field alone changes nothing on screen. Visible-tab
 * indexes and page indexes differ as soon as a tab is hidden, and many checks turn on that. The
 * last test instead posts notices to the shared info centre and reads the window's status line.
 */
#include "FormFakes.h"

#include "core/bus/vqn_Infos.h"
#include "gui/forms/vqn_GUIFormPages.h"

#include <QAction>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// Pages "Design", "Exchange" and "Admin"; the test chooses which tabs show and which page has a
// tool bar.
class TThreePages : public TGUIFormPages {
public:
  // Adding pages makes no tabs: the tab bar stays at count 0 until UpdatePages runs, which the
  // hidden-window test below relies on.
  explicit TThreePages(QObject* ASubject) : TGUIFormPages(ASubject) {
    for (const char* caption : {"Design", "Exchange", "Admin"})
      AddPage(new QWidget(this), QLatin1String(caption));
    Toolbar = new QWidget(this);
    AddPageToolbar(Toolbar);
  }
  // Indexed by page, not by visible tab. A list shorter than the pages hides the rest, since
  // value() gives false past the end.
  QList<bool> TabsShown{true, true, true};
  // Index of the page that owns the tool bar; -1 gives no page one.
  int ToolbarPage{-1};
  int ToolbarHeight{40};
  // Number of ActivePageChanged calls since a test last set it to zero.
  int Changes{0};
  QWidget* Toolbar{nullptr};
  // The tool bar last passed to ConfigurePageToolbar; null until that happens.
  QWidget* ConfiguredToolbar{nullptr};

protected:
  void ConfigurePage(QWidget* APage) override {
    SetPageTabVisible(APage, TabsShown.value(PageIndexOf(APage)));
  }
  void ActivePageChanged() override { ++Changes; }
  QWidget* GetPageToolbar(QWidget* APage) const override {
    // The sign is tested first, so GetPage is not asked for page -1.
    return ToolbarPage >= 0 && APage == GetPage(ToolbarPage) ? Toolbar : nullptr;
  }
  // The two heights differ so that a test can tell them apart in the header's height: 26 + 40 = 66
  // with the tool bar, 26 + 30 = 56 without.
  int GetPageToolbarHeight(QWidget* AToolbarPage) const override {
    return AToolbarPage ? ToolbarHeight : 30;
  }
  void ConfigurePageToolbar(QWidget* AToolbarPage) override { ConfiguredToolbar = AToolbarPage; }
};

class GUIFormPagesTest : public TFormTest {
protected:
  // TabsShown must be set before UpdatePages, which reads it through ConfigurePage. UpdatePages
  // also reports an active page, so Changes is zeroed last and tests count from their own first
  // step.
  TThreePages* MakePages(QList<bool> ATabs = {true, true, true}) {
    auto* pages = Keep(MakeGUIForm<TThreePages>(&Subject));
    pages->TabsShown = ATabs;
    pages->UpdatePages();
    pages->Changes = 0;
    return pages;
  }
  static QStringList MenuCaptions(const TGUIFormPages* APages) {
    QStringList captions;
    for (const QAction* item : APages->PopupMenuPages()->actions())
      captions << item->text();
    return captions;
  }
  // Sends the bare double-click event, with no press or release before it, straight to the widget.
  // It is handled before sendEvent returns, so the caller can check the result at once.
  static void DoubleClick(QWidget* AWidget, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2),
                      AWidget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                      AModifiers);
    QCoreApplication::sendEvent(AWidget, &click);
  }
};

TEST_F(GUIFormPagesTest, DesignAndCentringOnTheDesktopPanel) {
  struct TCase {
    QRect Desktop;
    QPoint Expected;
  };
  // Halves are truncated toward zero, also when the window is larger than the panel.
  const TCase cases[] = {{QRect(100, 50, 801, 601), QPoint(350, 250)},
                         {QRect(0, 0, 201, 101), QPoint(-49, -49)}};
  for (const TCase& test : cases) {
    // The panel must be in place before AfterConstruction, which centres the window on it. First
    // case: (801 - 300) / 2 = 250 and 100 + 250 = 350 across, (601 - 200) / 2 = 200 and 50 + 200 =
    // 250 down. Second case: (201 - 300) / 2 = -49, where rounding down would give -50.
    Main.Desktop = test.Desktop;
    auto* pages = Keep(new TThreePages(&Subject));
    // The size comes before AfterConstruction because the position is worked out from it.
    pages->resize(300, 200);
    pages->AfterConstruction();
    EXPECT_EQ(pages->pos(), test.Expected);
    EXPECT_EQ(pages->size(), QSize(300, 200));
    EXPECT_TRUE(pages->toolTip().isEmpty());
    EXPECT_TRUE(pages->TabsVisible());
    EXPECT_EQ(pages->PanelPagesHeaderLine()->height(), 26);
    EXPECT_EQ(pages->MIOptionsShowTabs()->text(), QStringLiteral("Show Tabs"));
    EXPECT_EQ(pages->MIOptionsShowContentLeft()->text(), QStringLiteral("ShowContentLeft"));
    EXPECT_TRUE(pages->MIOptionsShowContentLeft()->isChecked());
    EXPECT_EQ(pages->ToolBarPages()->toolTip(),
              QStringLiteral("double click toggles page control"));
  }
}

TEST_F(GUIFormPagesTest, TabsAndPageMenuListTheVisiblePages) {
  TThreePages* pages = MakePages({true, false, true});
  EXPECT_EQ(pages->TabControlPages()->count(), 2);
  EXPECT_EQ(pages->GetTabCaption(1), QStringLiteral("Admin"));
  // Only tabs 0 and 1 exist here; an index past the last tab gives an empty caption rather than
  // the hidden page's.
  EXPECT_EQ(pages->GetTabCaption(2), QString());
  EXPECT_EQ(MenuCaptions(pages), (QStringList{QStringLiteral("Design"), QStringLiteral("Admin")}));
  EXPECT_EQ(pages->PopupMenuPages()->actions().at(1)->data().toInt(), 2)
      << "the tag is the page index";
  // Visible tab 1 is page 2, as page 1 has no tab.
  EXPECT_EQ(pages->PageOfVisibleTab(1), pages->GetPage(2));
  EXPECT_EQ(pages->PageOfVisibleTab(2), nullptr);
  // The window is not shown, so isVisible would be false for every child; isHidden tells whether
  // the widget itself was hidden.
  EXPECT_FALSE(pages->TabControlPages()->isHidden());
  EXPECT_TRUE(pages->MIOptionsShowTabs()->isEnabled());

  // The index is that of the visible tab, so this renames Admin, and the page menu has to follow.
  pages->SetTabCaption(1, QStringLiteral("Rights"));
  EXPECT_EQ(pages->GetTabCaption(1), QStringLiteral("Rights"));
  EXPECT_EQ(MenuCaptions(pages).value(1), QStringLiteral("Rights"));
}

TEST_F(GUIFormPagesTest, HeaderLineNamesThePageWhereNoTabOrPageButtonDoes) {
  // Dark pixels of the header line's label; none without a caption.
  const auto ink = [](const TGUIFormPages* APages) {
    const QLabel* label = APages->LabelPagesHeaderLine();
    const QImage image = APages->PanelPagesHeaderLine()->grab().toImage();
    // The grabbed image is in device pixels while the label's geometry is in logical ones, hence
    // the scaling.
    const QRect area(label->geometry().topLeft() * image.devicePixelRatio(),
                     label->size() * image.devicePixelRatio());
    int dark = 0;
    // The bounds are inclusive: QRect's bottom and right are the last row and column inside it.
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (QColor(image.pixel(x, y)).lightness() < 100) ++dark;
    return dark;
  };
  const struct {
    const char* Name;
    QList<bool> Tabs;
    bool TabsShown;
    const char* Line;
  } cases[] = {
      {"tabs name the pages", {true, true, true}, true, ""},
      {"the page button names the page", {true, true, true}, false, ""},
      {"one page, neither tabs nor button", {true, false, false}, true, " Design"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TThreePages* pages = MakePages(c.Tabs);
    // Tabs are on at first, so one trigger turns them off and leaves the page button.
    if (!c.TabsShown) pages->MIOptionsShowTabs()->trigger();
    pages->resize(640, 300);
    pages->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pages->HeaderLineText(), QLatin1String(c.Line));
    // More than 20 dark pixels count as drawn text. This checks that the caption is really
    // painted, not just returned by HeaderLineText.
    EXPECT_EQ(ink(pages) > 20, *c.Line != 0);
  }
  // A page chosen from the code is named too.
  TThreePages* pages = MakePages({true, false, false});
  pages->show();
  // Page 1 has no tab here, yet it can still be made active by its index.
  pages->SetActivePageIndex(1);
  EXPECT_EQ(pages->HeaderLineText(), QStringLiteral(" Exchange"));
}

TEST_F(GUIFormPagesTest, OneVisiblePageShowsNeitherTabsNorPageList) {
  TThreePages* pages = MakePages({false, true, false});
  EXPECT_TRUE(pages->TabControlPages()->isHidden());
  EXPECT_TRUE(pages->ToolBarPages()->isHidden());
  EXPECT_FALSE(pages->MIOptionsShowTabs()->isEnabled());
  // Page 0 was active until its tab was hidden, so the only page with a tab takes over.
  EXPECT_EQ(pages->GetActivePage(), pages->GetPage(1)) << "the active page lost its tab";
  EXPECT_EQ(pages->TabControlPages()->focusPolicy(), Qt::NoFocus);
}

TEST_F(GUIFormPagesTest, ActivatingPages) {
  TThreePages* pages = MakePages();
  // An index out of range falls back to page 0. That page is already active, so no change is
  // reported; the same fallback from page 2 below does report one.
  pages->SetActivePageIndex(7);
  EXPECT_EQ(pages->GetActivePageIndex(), 0);
  EXPECT_EQ(pages->Changes, 0) << "the first page was active already";

  pages->SetActivePageIndex(2);
  EXPECT_EQ(pages->Changes, 1);
  EXPECT_EQ(pages->TabControlPages()->currentIndex(), 2);
  EXPECT_EQ(pages->ToolButtonPages()->text(), QStringLiteral("Admin"));
  pages->SetActivePageIndex(-1);
  EXPECT_EQ(pages->GetActivePageIndex(), 0);
  EXPECT_EQ(pages->Changes, 2);

  pages->TabControlPages()->setCurrentIndex(1);
  EXPECT_EQ(pages->GetActivePageIndex(), 1) << "a tab chooses its page";
  pages->PopupMenuPages()->actions().at(2)->trigger();
  EXPECT_EQ(pages->GetActivePageIndex(), 2) << "a page-list item chooses its page";
  // A null page falls back to the first page, like a bad index.
  pages->SetActivePage(nullptr);
  EXPECT_EQ(pages->GetActivePageIndex(), 0);

  // With the middle tab hidden, the second tab stands for the third page.
  pages->TabsShown = {true, false, true};
  pages->UpdatePages();
  pages->TabControlPages()->setCurrentIndex(1);
  EXPECT_EQ(pages->GetActivePageIndex(), 2);
}

TEST_F(GUIFormPagesTest, UpdatePagesKeepsTheActivePageAndTellsOnce) {
  TThreePages* pages = MakePages();
  pages->SetActivePageIndex(2);
  pages->Changes = 0;
  pages->UpdatePages();
  EXPECT_EQ(pages->GetActivePageIndex(), 2);
  // One report comes even though the active page stayed the same, and only one although all pages
  // were configured again.
  EXPECT_EQ(pages->Changes, 1);
  pages->TabsShown = {true, true, false};
  pages->UpdatePages();
  EXPECT_EQ(pages->GetActivePageIndex(), 0) << "its tab went; no default page: the first visible";
}

TEST_F(GUIFormPagesTest, TabsToggleByMenuAndLeftDoubleClick) {
  TThreePages* pages = MakePages();
  pages->MIOptionsShowTabs()->trigger();
  EXPECT_FALSE(pages->TabsVisible());
  EXPECT_TRUE(pages->TabControlPages()->isHidden());
  // The bar stays when the tabs go: it is where a double click brings them back.
  EXPECT_FALSE(pages->ToolBarPages()->isHidden());
  DoubleClick(pages->ToolBarPages(), Qt::ShiftModifier);
  EXPECT_FALSE(pages->TabsVisible()) << "only a plain left double click toggles";
  DoubleClick(pages->ToolBarPages());
  EXPECT_TRUE(pages->TabsVisible());
  EXPECT_TRUE(pages->MIOptionsShowTabs()->isChecked());
  DoubleClick(pages->TabControlPages());
  EXPECT_FALSE(pages->TabsVisible());
}

TEST_F(GUIFormPagesTest, ContentLeftFollowsItsMenuItem) {
  TThreePages* pages = MakePages();
  pages->MIOptionsShowContentLeft()->trigger();
  EXPECT_TRUE(pages->PanelContentLeft()->isHidden());
  // Emitted by hand, as popping the menu up would do, so that its handlers run before the check
  // mark is read.
  emit pages->PopupMenuOptions()->aboutToShow();
  EXPECT_FALSE(pages->MIOptionsShowContentLeft()->isChecked());
  pages->MIOptionsShowContentLeft()->trigger();
  EXPECT_FALSE(pages->PanelContentLeft()->isHidden());
}

TEST_F(GUIFormPagesTest, PagesHeaderHeight) {
  // The percentage shares out what the base leaves: 50% of 400 is 56 + (400 - 56) / 2 = 228.
  struct TCase {
    int Percent;
    int Content;
    int Height;
  };
  // Base 56: the header line and the page tool-bar panel.
  const TCase cases[] = {
      {50, 400, 228}, {0, 400, 56}, {100, 400, 400}, {150, 400, 400},
      {-5, 400, 400}, {50, 57, 56}, {50, 59, 58},    {99, 0, 26},
  };
  TThreePages* pages = MakePages();
  for (const TCase& test : cases) {
    SCOPED_TRACE(QStringLiteral("%1% of %2").arg(test.Percent).arg(test.Content).toStdString());
    pages->SetPagesHeaderPercent(test.Percent);
    // Halves go to the even number: 56.5 gives 56 for content 57, and 57.5 gives 58 for content
    // 59. Percentages below 0 or from 100 up fill the whole content, and with no content the 26 of
    // the header line remain.
    EXPECT_EQ(pages->PagesHeaderHeight(test.Content), test.Height);
    EXPECT_EQ(!pages->PanelHeaderBottom()->isHidden(), test.Percent > 0 && test.Percent < 100);
  }
  pages->ResetPagesHeaderHeight();
  EXPECT_EQ(pages->PagesHeaderPercent(), 0);
}

TEST_F(GUIFormPagesTest, PageToolbarFollowsTheActivePage) {
  TThreePages* pages = MakePages();
  pages->ToolbarPage = 1;
  // Page 0 is active and owns no tool bar, so the panel is hidden and the header shrinks to its
  // line of 26.
  pages->UpdatePageToolbar();
  EXPECT_TRUE(pages->PanelPageToolbars()->isHidden());
  EXPECT_EQ(pages->ConfiguredToolbar, nullptr);
  EXPECT_EQ(pages->PagesHeaderHeight(400), 26);

  pages->SetActivePageIndex(1);
  pages->UpdatePageToolbar();
  EXPECT_FALSE(pages->PanelPageToolbars()->isHidden());
  EXPECT_EQ(pages->PanelPageToolbars()->height(), 40);
  EXPECT_EQ(pages->PageControlToolbars()->currentWidget(), pages->Toolbar);
  EXPECT_EQ(pages->ConfiguredToolbar, pages->Toolbar);
  // 26 for the header line plus 40 for the tool bar.
  EXPECT_EQ(pages->PagesHeaderHeight(400), 66);
}

TEST_F(GUIFormPagesTest, LaidOutPagesHeaderFollowsTheContent) {
  TThreePages* pages = MakePages();
  pages->resize(700, 500);
  pages->SetPagesHeaderPercent(50);
  pages->SetDisplayState(wsNormal);
  // Pending layout work has to run before any height is read.
  QCoreApplication::processEvents();
  const int content = pages->PanelContentClient()->height();
  EXPECT_EQ(pages->PanelPagesHeader()->height(), pages->PagesHeaderHeight(content));
  EXPECT_EQ(pages->PageControlPages()->height(), content - pages->PanelPagesHeader()->height());
}

// The header keeps its share as the window is made smaller, a header filling the client side
// (an expanded editor) too: it never holds the window at the height it had.
TEST_F(GUIFormPagesTest, ThePagesHeaderLetsTheWindowShrink) {
  for (const int percent : {0, 100}) {
    SCOPED_TRACE(percent);
    TThreePages* pages = MakePages();
    pages->resize(700, 500);
    pages->SetPagesHeaderPercent(percent);
    pages->SetDisplayState(wsNormal);
    QCoreApplication::processEvents();
    pages->resize(700, 300);
    QCoreApplication::processEvents();
    // A minimum height left over from the 500 high layout would stop the window above 300.
    EXPECT_EQ(pages->height(), 300);
    const int content = pages->PanelContentClient()->height();
    EXPECT_EQ(pages->PanelPagesHeader()->height(), pages->PagesHeaderHeight(content));
    // At 100 percent the header takes all the content, so the pages are left with height 0.
    EXPECT_EQ(pages->PageControlPages()->height(), content - pages->PanelPagesHeader()->height());
  }
}

// Tabs made while the window is hidden take their height in the header line when it shows, by
// themselves: no font change comes to measure them again, neither at the first show nor after
// the pages changed behind a hidden window.
TEST_F(GUIFormPagesTest, TabsMadeWhileTheWindowIsHiddenTakeTheirPlaceWhenItShows) {
  // A window laid out before it has tabs, as an agent's window is before its pages are listed.
  auto* pages = Keep(MakeGUIForm<TThreePages>(&Subject));
  pages->resize(700, 500);
  pages->layout()->activate();
  ASSERT_EQ(pages->TabControlPages()->count(), 0);
  const QFont font = pages->TabControlPages()->font();
  // The first round covers the first show with 2 tabs, the second a change to 3 tabs behind a
  // window that was shown before.
  for (const QList<bool>& tabs : {QList<bool>{true, false, true}, QList<bool>{true, true, true}}) {
    SCOPED_TRACE(tabs.count(true));
    pages->hide();
    pages->TabsShown = tabs;
    pages->UpdatePages();
    pages->show();
    QCoreApplication::processEvents();
    const QTabBar* bar = pages->TabControlPages();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->count(), tabs.count(true));
    EXPECT_GT(bar->sizeHint().height(), 0);
    EXPECT_EQ(bar->height(),
              std::min(bar->sizeHint().height(), pages->PanelPagesHeaderLine()->height()));
    EXPECT_EQ(bar->width(), bar->sizeHint().width());
    // QRect's right is left + width - 1, so equality means the bar ends flush with the header
    // line.
    EXPECT_EQ(bar->geometry().right(), pages->PanelPagesHeaderLine()->width() - 1);
    EXPECT_EQ(bar->font(), font);
  }
}

} // namespace

// A window may cover the main window's status bar and Messages pane: its own status line shows
// what became of the commands started in it, that is its subject's notices and any notice that
// arrives while it is the active window, in the notice's colour.
TEST_F(GUIFormPagesTest, TheStatusLineShowsTheNoticesOfCommandsStartedInTheWindow) {
  TThreePages* pages = MakePages();
  pages->show();
  // A second window to hold the activation while the tested one is in the background.
  QWidget other;
  other.show();
  QObject stranger;
  const struct {
    const char* Case;
    QObject* Sender;
    bool Active;
    bool Shown;
  } cases[] = {
      {"the subject's notice, the window in the background", &Subject, false, true},
      {"another's notice, the window in the background", &stranger, false, false},
      {"another's notice, the window active", &stranger, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QWidget* active = c.Active ? static_cast<QWidget*>(pages) : &other;
    active->activateWindow();
    // Activation comes from the window system with a delay; a notice sent before it arrives would
    // test the wrong state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(active));
    // Clears what the previous case wrote, so that only this case's notice can be found.
    pages->ShowStatusText(QString());
    const QString text = QLatin1String(c.Case);
    InfoCenter().AddInfo(c.Sender, itFailed, -1, QStringLiteral("Argument"), QString(), text,
                         QString());
    EXPECT_EQ(pages->LabelStatus()->text().contains(text), c.Shown)
        << pages->LabelStatus()->text().toStdString();
    if (!c.Shown) continue;
    EXPECT_TRUE(pages->LabelStatus()->isVisible());
    EXPECT_TRUE(pages->LabelStatus()->text().contains(QStringLiteral("Argument")));
    // Red is the colour expected for a notice of type itFailed.
    EXPECT_EQ(pages->LabelStatus()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  }
}
