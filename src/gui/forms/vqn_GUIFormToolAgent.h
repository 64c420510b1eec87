// The tool window (TGUIFormToolAgent): an agent window with a Tool page whose panel (or the slot
// editor panel) moves into a tool pane while the tool is docked.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

#include <QPointer>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class TToolAgent;

class TGUIFormToolAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormToolAgent(TAgent* AAgent);
  ~TGUIFormToolAgent() override;

  // The Tool page, the title and the menus; then the tool's content is made and built.
  void AfterConstruction() override;

  TToolAgent* Agent() const;
  QMenu* DesktopPopupMenu() const { return PopupMenuToolTitle(); }
  // PanelTool for type 0, the slot editor panel for type 1, nil otherwise.
  QWidget* MovableComponent() const;

  // Moves the movable component into AParent (nil fetches it back); the window hides.
  void HandOverMovableComponent(QWidget* AParent);
  void FetchBackMovableComponent();

  // Unless the application is closing: UpdateToolControls, then BuildToolContent.
  void BuildTool();
  virtual void UpdateToolControls() {}
  virtual void BuildToolContent() {}
  virtual void CreateToolContent() {}
  // A click on the title asks the tool manager to show the tool.
  virtual void ToolTitleClick();
  virtual void ToolFontChanged() {}
  virtual void Response_AgentColorChanged(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  // The title shows exactly when the tool is not tabbed.
  void UpdateTabbing();

  void MessageHandler(TAgentMessage& AMessage) override;
  void UpdateFont() override;

  // The commands of the Manage and title menus, as their items run them.
  void ManageAttach();
  void ToolTitleDetach();
  // Fills the title menu as its popup does.
  void PopupMenuToolTitlePopup();

  QWidget* PageTool() const { return FPageTool; }
  QFrame* PanelTool() const { return FPanelTool; }
  QFrame* PanelToolControl() const { return FPanelToolControl; }
  QLabel* PanelToolTitle() const { return FPanelToolTitle; }
  QFrame* PanelToolContent() const { return FPanelToolContent; }
  // The title menu pops up over the title or the tool's tab only: a window that lends a part of
  // itself out makes it when first asked for.
  QMenu* PopupMenuToolTitle() const {
    MakeTitleMenu();
    return FPopupMenuToolTitle;
  }
  QAction* MIManageAttach() const { return FMIManageAttach; }
  QAction* MIToolTitleDetach() const {
    MakeTitleMenu();
    return FMIToolTitleDetach;
  }

protected:
  // ALendsPart: the window makes what only it shows when first needed (see TGUIFormAgent).
  TGUIFormToolAgent(TAgent* AAgent, bool ALendsPart);
  // A tool docked by its Tool page's panel shows nothing else of its window.
  static bool LendsToolPanel(const TAgent* AAgent);

  QWidget* GetDefaultPage() const override { return FPageTool; }
  // Only a detached tool's window may close.
  bool GetCanClose() const override;
  // Docked, only the movable component shows; unless that is the slot list, the list waits.
  bool DefersSlotListEditor() const override;
  void ConfigureManageMenu() override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  // The title reads whole in its font, and yields to the tool's controls where the row is short.
  void SizeToolTitle();
  void BuildTitleMenu();
  void MakeTitleMenu() const;

  QWidget* FPageTool{nullptr};
  QFrame* FPanelTool{nullptr};
  QFrame* FPanelToolControl{nullptr};
  QLabel* FPanelToolTitle{nullptr};
  QFrame* FPanelToolContent{nullptr};
  // Made late (see MakeTitleMenu); the menu and its item stay nil until then.
  bool FTitleMenuDeferred{false};
  QMenu* FPopupMenuToolTitle{nullptr};
  QAction* FMIManageAttach{nullptr};
  QAction* FMIToolTitleDetach{nullptr};
  // Where the slot editor panel sat before it was lent to a pane.
  int FSlotEditorPanelIndex{-1};
  // The component while a pane holds it: the window frees it when it goes first.
  QPointer<QWidget> FLentComponent;
};
