// The page window: a header window whose body is a set of pages with tabs or a page list, a tool
// bar per page and a left content panel.
#pragma once

#include "gui/forms/vqn_GUIFormHeader.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class TInfo;
class QStackedWidget;
class QTabBar;

class TGUIFormPages : public TGUIFormHeader {
  Q_OBJECT

public:
  static constexpr int HeaderLineHeight = 26;

  // ALateParts: the header's display (see TGUIFormHeader) and the controls of the pages' header
  // line are made when first needed, for a window that lends a part of itself out.
  explicit TGUIFormPages(QObject* ASubject, bool ALateParts = false);
  ~TGUIFormPages() override;

  // Sets up tabs, tool-bar panel and default page, and centres the window on the desktop panel.
  void AfterConstruction() override;

  // Content pages, in page order; a new page's tab is visible. Returns the page index.
  int AddPage(QWidget* APage, const QString& ACaption);
  // As AddPage, at that page index (clamped to the page range).
  int InsertPage(int AIndex, QWidget* APage, const QString& ACaption);
  // A page shown under another caption; the tabs follow at the next UpdatePages.
  void SetPageCaption(const QWidget* APage, const QString& ACaption);
  int PageCount() const;
  // Nil outside 0 .. PageCount() - 1.
  QWidget* GetPage(int AIndex) const;
  int PageIndexOf(const QWidget* APage) const;
  QString PageCaption(const QWidget* APage) const;
  bool PageTabVisible(const QWidget* APage) const;
  void SetPageTabVisible(QWidget* APage, bool AVisible);
  // The page of the n-th visible tab (from 0); nil when there is none.
  QWidget* PageOfVisibleTab(int ATabIndex) const;
  // Tool-bar pages, shown above the pages for the content pages that have one.
  void AddPageToolbar(QWidget* AToolbarPage);

  QString GetTabCaption(int ATabIndex) const;
  void SetTabCaption(int ATabIndex, const QString& AText);

  QWidget* GetActivePage() const;
  // Nil: the first visible page.
  void SetActivePage(QWidget* APage);
  int GetActivePageIndex() const;
  void SetActivePageIndex(int AIndex);

  void UpdatePages();
  void UpdatePageToolbar();

  bool TabsVisible() const { return FTabsVisible; }
  void SetTabsVisible(bool AVisible);

  int PagesHeaderPercent() const { return FPagesHeaderPercent; }
  void SetPagesHeaderPercent(int APercent);
  void ResetPagesHeaderHeight() { SetPagesHeaderPercent(0); }
  // The pages header height for a content height at the current percentage.
  int PagesHeaderHeight(int AContentHeight) const;
  // " " and the active page's caption where neither a tab nor the page button shows it; else empty.
  QString HeaderLineText() const;
  // The header line's tabs and page-list button with its menu: made with the window, or, where
  // made late, when the window is first shown or a caller asks for one.
  void MakePagesHeaderLine() const;
  QLabel* LabelPagesHeaderLine() const { return FLabelPagesHeaderLine; }

  QFrame* PanelContentLeft() const { return FPanelContentLeft; }
  QFrame* PanelContentClient() const { return FPanelContentClient; }
  QFrame* PanelPagesHeader() const { return FPanelPagesHeader; }
  QFrame* PanelPagesHeaderLine() const { return FPanelPagesHeaderLine; }
  QFrame* PanelPageToolbars() const { return FPanelPageToolbars; }
  QFrame* PanelHeaderBottom() const { return FPanelHeaderBottom; }
  QFrame* PanelStatus() const { return FPanelStatus; }
  // The window's own status line: what became of the commands started here shows where the user
  // looks, though the window may cover the main window's status bar and Messages pane.
  QLabel* LabelStatus() const { return FLabelStatus; }
  // Shows a text on the status line (and the line itself); an empty text clears it.
  void ShowStatusText(const QString& AText, const QColor& AColor = QColor(),
                      const QString& AHint = QString());
  QSplitter* SplitterContent() const { return FSplitterContent; }
  // The pages' header line follows the font.
  void UpdateFont() override;
  QStackedWidget* PageControlPages() const { return FPageControlPages; }
  QStackedWidget* PageControlToolbars() const { return FPageControlToolbars; }
  QTabBar* TabControlPages() const {
    MakePagesHeaderLine();
    return FTabControlPages;
  }
  QFrame* ToolBarPages() const {
    MakePagesHeaderLine();
    return FToolBarPages;
  }
  QToolButton* ToolButtonPages() const {
    MakePagesHeaderLine();
    return FToolButtonPages;
  }
  QMenu* PopupMenuPages() const {
    MakePagesHeaderLine();
    return FPopupMenuPages;
  }
  QAction* MIOptionsShowTabs() const { return FMIOptionsShowTabs; }
  QAction* MIOptionsShowContentLeft() const { return FMIOptionsShowContentLeft; }

protected:
  // Decides whether a page's tab is visible; the base shows every tab.
  virtual void ConfigurePage(QWidget* APage);
  virtual void ConfigurePageToolbar(QWidget* AToolbarPage) { Q_UNUSED(AToolbarPage) }
  virtual void HideContentLeft();
  virtual void ActivePageChanged() {}
  virtual void ShowContentLeft();
  virtual QWidget* GetDefaultPage() const { return nullptr; }
  virtual int GetMinPagesHeaderHeight() const;
  virtual QWidget* GetPageToolbar(QWidget* APage) const {
    Q_UNUSED(APage)
    return nullptr;
  }
  virtual int GetPageToolbarHeight(QWidget* AToolbarPage) const {
    Q_UNUSED(AToolbarPage)
    return 30;
  }
  // The width the left content's texts ask for at the current font; 0 when it has none to fit.
  virtual int GetContentLeftFit() const { return 0; }

  void DoShow() override;
  void FontApplied() override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  // A notice of this window's subject, or one that arrives while this window is the active one,
  // comes of a command started here.
  void StatusInfoAdded(TInfo* AInfo);
  struct TPageEntry {
    QPointer<QWidget> Page;
    QString Caption;
    bool TabVisible{true};
  };

  void BuildPagesLayout();
  void BuildPagesHeaderLine();
  void BuildHeaderLineTabs();
  void BuildHeaderLineCaption();
  void BuildHeaderLineButton();
  // The tab list, its visibility and the caption shown, whether the controls are made or not.
  int TabCount() const;
  bool TabsHidden() const;
  bool PagesButtonHidden() const;
  void SetTabsHidden(bool AHidden);
  void SetPagesButtonHidden(bool AHidden);
  void ArrangePagesHeader();
  // The tab of a page with a visible tab; -1 otherwise.
  int TabIndexOfPage(const QWidget* APage) const;
  // Page-list button, tab and header line follow the active page.
  void ShowActivePage();
  void SetTabFocusPolicies();
  void ShowHeaderLineCaption();
  // The left content grows and shrinks with the font, as the window does, and widens as far as
  // its texts ask within the window.
  void ScaleContentLeft();

  bool FTabsVisible{false};
  // The font scale the left content's width was last set for.
  double FContentLeftScale{1.0};
  int FPagesHeaderPercent{0};
  bool FUpdatingTabs{false};
  QList<TPageEntry> FPages;

  QSplitter* FSplitterContent{nullptr};
  QFrame* FPanelContentLeft{nullptr};
  QFrame* FPanelContentClient{nullptr};
  QFrame* FPanelPagesHeader{nullptr};
  QFrame* FPanelPagesHeaderLine{nullptr};
  QLabel* FLabelPagesHeaderLine{nullptr};
  QFrame* FPanelPageToolbars{nullptr};
  QFrame* FPanelHeaderBottom{nullptr};
  QFrame* FPanelContentPages{nullptr};
  QFrame* FPanelStatus{nullptr};
  QLabel* FLabelStatus{nullptr};
  // Owns the status line's hold on the notices; it goes first, so no notice reaches a window
  // being taken apart.
  QObject* FStatusWatch{nullptr};
  QStackedWidget* FPageControlPages{nullptr};
  QStackedWidget* FPageControlToolbars{nullptr};
  QTabBar* FTabControlPages{nullptr};
  QFrame* FToolBarPages{nullptr};
  QToolButton* FToolButtonPages{nullptr};
  QMenu* FPopupMenuPages{nullptr};
  // What the header line's controls show while they are still to be made; nil once made.
  struct TLateHeaderLine {
    // Caption and page index of each tab, in tab order.
    QList<QPair<QString, int>> Tabs;
    int CurrentTab{-1};
    // Unset until shown or hidden on purpose.
    std::optional<bool> TabsHidden;
    std::optional<bool> ButtonHidden;
    QString ButtonText;
  };
  std::unique_ptr<TLateHeaderLine> FLateHeaderLine;
  QAction* FMIOptionsShowTabs{nullptr};
  QAction* FMIOptionsShowContentLeft{nullptr};
};
