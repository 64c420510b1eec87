// The header window: Ok and Cancel, menu buttons filled from the subject's state, and the
// notification display.
#pragma once

#include "gui/forms/vqn_GUIFormChild.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QMenu;
class QRadioButton;
class QSplitter;
class QTextEdit;
class QToolButton;
class TInfo;

// The display of a header: the subject's notifications (monitor state, 0) or a text the window
// supplies (custom state, 1).
class TDisplayControl {
public:
  static constexpr int DefaultVisibleHeight = 78;

  // Without a display (nil), what is written waits for SetDisplay, and OnNeedDisplay is asked
  // where only a display will do: to show it, or for a custom text.
  TDisplayControl(TGUIFormChild* AOwner, QTextEdit* ADisplay, QWidget* AParent);
  Q_DISABLE_COPY(TDisplayControl)

  // The display made late (in AParent): it takes what was written meanwhile, in order.
  void SetDisplay(QTextEdit* ADisplay, QWidget* AParent);

  void AddInfo(const TInfo* AInfo);
  void Build();
  void ShowSubjectInfos();
  void ClearCustom();
  bool Empty() const;
  int State() const { return FState; }
  void SetState(int AState);
  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible);
  int VisibleHeight() const { return FVisibleHeight; }
  void UpdateFont();

  std::function<void()> OnChanged;
  std::function<QString()> OnGetCustomText;
  std::function<void(int)> OnStateChanged;
  std::function<void(bool)> OnVisibleChanged;
  std::function<void()> OnNeedDisplay;

private:
  void Changed();
  void FocusDisplay();
  void NeedDisplay();
  // Runs on the display, or, while there is none, when it is set.
  void Write(std::function<void(QTextEdit*)> AWrite);

  QPointer<QTextEdit> FDisplay;
  int FState{0};
  QPointer<TGUIFormChild> FOwner;
  bool FVisible{false};
  int FVisibleHeight{DefaultVisibleHeight};
  QPointer<QWidget> FParent;
  bool FEmpty{true};
  // Set while the display is still to be made.
  bool FAwaitingDisplay{false};
  std::vector<std::function<void(QTextEdit*)>> FPendingWrites;
  // The font the display would have by now; set by the first font update it waits for.
  std::optional<QFont> FPendingFont;
};

class TGUIFormHeader : public TGUIFormChild {
  Q_OBJECT

public:
  // ALateParts: the notification display (PanelInfo and all in it) and the row of command
  // buttons are made when first needed, for a window that lends a part of itself out and never
  // shows its header.
  explicit TGUIFormHeader(QObject* ASubject, bool ALateParts = false);
  ~TGUIFormHeader() override;

  void AfterConstruction() override;
  void MessageHandler(TAgentMessage& AMessage) override;
  void SetDisplayState(int AState) override;
  void UpdateFont() override;
  void FormClose() override;

  // Fills every menu from the subject's state and sets up its button.
  void ConfigureButtons();
  // The button follows the visible items of its menu: none hides it, one makes it act at once,
  // more make it open the menu. An item's hint is its status tip.
  void UpdateMenuButton(QToolButton* AButton);
  void MenuButtonClick(QToolButton* AButton);
  QMenu* MenuOfButton(const QToolButton* AButton) const;
  bool IsDropDown(const QToolButton* AButton) const;
  void ArrangeHeader();
  // The header's buttons show their captions when all fit the window's width, else icons only.
  bool IconsOnly() const { return FIconsOnly; }
  // Ok follows GetCanConfirm, Cancel reads "Restore" or "Close".
  void UpdateOkCancel();
  int CancelTag() const { return FCancelTag; }
  virtual bool GetIsConfirmed() const;
  // Takes the form panel back from wherever it was lent.
  void RestorePanelForm();
  bool Compact() const { return FCompact; }
  int HeaderHeight() const;
  int SplitterMinSize() const { return FSplitterMinSize; }
  TDisplayControl* DisplayControl() const { return FDisplayControl.get(); }

  QFrame* PanelForm() const { return FPanelForm; }
  QFrame* PanelHeader() const { return FPanelHeader; }
  QSplitter* SplitterHeader() const { return FSplitterHeader; }
  QFrame* PanelBody() const { return FPanelBody; }
  // The display's panel and controls: made with the window, or when first asked for.
  QFrame* PanelInfo() const {
    MakeDisplayPanel();
    return FPanelInfo;
  }
  QTextEdit* RichEditInfo() const {
    MakeDisplayPanel();
    return FRichEditInfo;
  }
  // The row of command buttons: made with the window, or when first asked for.
  QToolButton* ToolButtonOk() const { return MadeButton(FToolButtonOk); }
  QToolButton* ToolButtonCancel() const { return MadeButton(FToolButtonCancel); }
  QToolButton* ToolButtonManage() const { return MadeButton(FToolButtonManage); }
  QToolButton* ToolButtonOptions() const { return MadeButton(FToolButtonOptions); }
  QToolButton* ToolButtonInfo() const { return MadeButton(FToolButtonInfo); }
  QToolButton* ToolButtonData() const { return MadeButton(FToolButtonData); }
  QToolButton* ToolButtonRun() const { return MadeButton(FToolButtonRun); }
  QToolButton* ToolButtonRefresh() const { return MadeButton(FToolButtonRefresh); }
  QToolButton* ToolButtonNavi() const { return MadeButton(FToolButtonNavi); }
  QToolButton* ToolButtonDisplayClear() const {
    MakeDisplayPanel();
    return FToolButtonDisplayClear;
  }
  QToolButton* ToolButtonDisplayRefresh() const {
    MakeDisplayPanel();
    return FToolButtonDisplayRefresh;
  }
  QRadioButton* RadioButtonDisplayMonitor() const {
    MakeDisplayPanel();
    return FRadioButtonDisplayMonitor;
  }
  QRadioButton* RadioButtonDisplayCustom() const {
    MakeDisplayPanel();
    return FRadioButtonDisplayCustom;
  }
  QFrame* PanelDisplayControlHeader() const {
    MakeDisplayPanel();
    return FPanelDisplayControlHeader;
  }
  QMenu* PopupMenuManage() const { return FPopupMenuManage; }
  QMenu* PopupMenuOptions() const { return FPopupMenuOptions; }
  QMenu* PopupMenuData() const { return FPopupMenuData; }
  QMenu* PopupMenuRun() const { return FPopupMenuRun; }
  QMenu* PopupMenuNavi() const { return FPopupMenuNavi; }
  QAction* MIOptionsCompact() const { return FMIOptionsCompact; }
  QAction* MIDataLoad() const { return FMIDataLoad; }
  QAction* MIDataSave() const { return FMIDataSave; }
  QAction* MIRunRun() const { return FMIRunRun; }
  // A value still in its editor counts before any command of the window runs; true when one was
  // taken.
  virtual bool TakeOpenEdit() { return false; }

protected:
  virtual void DoOk() {}
  virtual void DoCancel() {}
  virtual void ClearDisplay();
  virtual void ConfigureDataMenu();
  virtual void ConfigureDisplayControl();
  virtual void ConfigureManageMenu() {}
  // The caption of a button that carries at most one item (AItem, or nil).
  virtual void SetButtonCaption(QToolButton* AButton, QAction* AItem);
  virtual void ConfigureViewButton();
  virtual void ConfigureViewMenu() {}
  virtual void ConfigureOptionsMenu() {}
  virtual void ConfigureRefreshButton();
  virtual void ConfigureRunButton();
  virtual void ConfigureRunMenu() {}
  virtual void DisplayChanged();
  virtual void DisplayStateChanged(int AState);
  virtual void DoLoad();
  virtual void RefreshDisplay();
  virtual void Response_InfoAdded(TAgentMessage& AMessage);
  virtual void Response_InfosCleared(TAgentMessage& AMessage);
  virtual void DoRun();
  virtual void DoSave();
  virtual int GetDisplayControlWidth() const { return 40; }
  virtual QString GetCustomDisplayText() { return {}; }
  virtual bool GetCanConfirm() const { return false; }
  virtual bool GetCanRestore() const { return false; }

  // Whether the row of command buttons stands yet; a call that only refreshes the buttons may
  // wait for the row, which takes the window's state when made.
  bool HasButtonRow() const { return FToolButtonOk; }
  // The buttons that follow their menus (see UpdateMenuButton); one still to be made keeps what
  // its menu asked for and takes it when made.
  enum TMenuButton { mbManage, mbData, mbRun, mbNavi, mbCount };
  void UpdateMenuButton(TMenuButton AWhich);
  // The Info button's caption, now or when the row is made.
  void SetInfoButtonCaption(const QString& ACaption);
  // Shows or hides Refresh, now or when the row is made.
  void SetRefreshButtonVisible(bool AVisible);
  // The row was made late: its parts join the window as those made with it did.
  virtual void ButtonRowMade() {}

  void DoShow() override;
  void Response_CompactViewChanged(TAgentMessage& AMessage) override;
  void DisplayVisibleChanged(bool AVisible);
  void MIOptionsCompactClick();
  void SplitterHeaderMoved();
  // Sends a header command to the subject alone.
  void SendToSubject(qint32 AMessageID, qint32 AOption1 = 0);
  void SetHeaderHeight(int AHeight);

  void changeEvent(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

public:
  // Before the window lays itself out for showing, so that it is laid out with its buttons.
  void setVisible(bool AVisible) override;

private:
  // What a menu asks of its button (see UpdateMenuButton).
  struct TMenuButtonState {
    bool Shown{false};
    bool DropDown{false};
    bool Enabled{false};
    bool Compact{false};
    QPointer<QAction> Single;
    QString Hint;
  };
  struct TKeptMenuButton {
    // The last state that showed the button, and whether a later one hid it.
    std::optional<TMenuButtonState> Shown;
    bool Hidden{false};
  };

  void BuildLayout(bool ALateParts);
  void BuildButtonRow();
  void ConnectButtonRow();
  // Makes the row unless made, in its place in the header and the Tab order, in the state the
  // calls made meanwhile asked for.
  void MakeButtonRow() const;
  QToolButton* MadeButton(QToolButton* const& AButton) const {
    MakeButtonRow();
    return AButton;
  }
  void ShowOkCancel(bool ACanConfirm, bool ACanRestore);
  // The buttons' captions as the compact view and the room ask.
  void ShowCompact();
  QToolButton* MenuButton(TMenuButton AWhich) const;
  TMenuButtonState MenuButtonState(const QMenu* AMenu) const;
  void ShowMenuButtonState(QToolButton* AButton, const TMenuButtonState& AState);
  void BuildDisplayPanel();
  // Makes the display's panel unless made, in its place in the header and the Tab order.
  void MakeDisplayPanel() const;
  // Whether the display offers a custom text; a display still to be made offers none.
  bool CustomDisplayOffered() const;
  void FitHeaderButtons();
  QToolButton* AddToolButton(QWidget* AToolBar, const char* AName, const QString& ACaption,
                             int AImage);

  std::unique_ptr<TDisplayControl> FDisplayControl;
  bool FCompact{false};
  bool FIconsOnly{false};
  int FCancelTag{0};
  int FSplitterMinSize{0};
  // An arrangement asked while the form panel was hidden, made when it shows.
  bool FHeaderArrangeDue{false};
  // The row of command buttons is still to be made (see MakeButtonRow), and what was asked of
  // it meanwhile: what the menus asked of their buttons, Ok and Cancel's states, Info's and
  // Refresh's.
  bool FButtonRowDeferred{false};
  std::array<TKeptMenuButton, mbCount> FKeptMenuButtons;
  std::optional<std::pair<bool, bool>> FKeptOkCancel;
  std::optional<bool> FKeptInfoEnabled;
  std::optional<bool> FKeptRefreshVisible;
  QString FInfoCaption;

  QFrame* FPanelForm{nullptr};
  QSplitter* FSplitterHeader{nullptr};
  QFrame* FPanelHeader{nullptr};
  QFrame* FPanelBody{nullptr};
  QFrame* FPanelControl{nullptr};
  QFrame* FPanelControlOkCancel{nullptr};
  QFrame* FToolBarOkCancel{nullptr};
  QFrame* FPanelControlMenu{nullptr};
  QFrame* FToolBarMenu{nullptr};
  QToolButton* FToolButtonOk{nullptr};
  QToolButton* FToolButtonCancel{nullptr};
  QToolButton* FToolButtonManage{nullptr};
  QToolButton* FToolButtonOptions{nullptr};
  QToolButton* FToolButtonInfo{nullptr};
  QToolButton* FToolButtonData{nullptr};
  QToolButton* FToolButtonRun{nullptr};
  QToolButton* FToolButtonRefresh{nullptr};
  QToolButton* FToolButtonNavi{nullptr};
  QFrame* FPanelInfo{nullptr};
  QFrame* FPanelInfoContent{nullptr};
  QTextEdit* FRichEditInfo{nullptr};
  QFrame* FPanelInfoControl{nullptr};
  QFrame* FPanelDisplayControlHeader{nullptr};
  QRadioButton* FRadioButtonDisplayMonitor{nullptr};
  QRadioButton* FRadioButtonDisplayCustom{nullptr};
  QFrame* FPanelDisplayControlBody{nullptr};
  QToolButton* FToolButtonDisplayClear{nullptr};
  QToolButton* FToolButtonDisplayRefresh{nullptr};
  QMenu* FPopupMenuManage{nullptr};
  QMenu* FPopupMenuOptions{nullptr};
  QMenu* FPopupMenuData{nullptr};
  QMenu* FPopupMenuRun{nullptr};
  QMenu* FPopupMenuNavi{nullptr};
  QAction* FMIOptionsCompact{nullptr};
  QAction* FMIDataLoad{nullptr};
  QAction* FMIDataSave{nullptr};
  QAction* FMIRunRun{nullptr};
};
