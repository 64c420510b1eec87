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

  // The command buttons of the header's row.
  enum THeaderButton {
    hbOk,
    hbCancel,
    hbManage,
    hbOptions,
    hbInfo,
    hbData,
    hbRun,
    hbRefresh,
    hbNavi,
    hbCount
  };
  // What a button of the row shows. The row draws from it whenever it stands, and a row made
  // late takes it as it then is.
  struct THeaderButtonState {
    QString Caption;
    QString Hint;
    QString StatusTip;
    bool Shown{true};
    bool Enabled{true};
    bool Checked{false};
    // The button opens its menu, rather than running its single item.
    bool DropDown{false};
  };

  // Fills every menu from the subject's state and sets up its button.
  void ConfigureButtons();
  // The button follows the visible items of its menu: none hides it, one makes it act at once,
  // more make it open the menu. An item's hint is its status tip.
  void UpdateMenuButton(THeaderButton AButton);
  void MenuButtonClick(THeaderButton AButton);
  QMenu* MenuOfButton(THeaderButton AButton) const;
  bool IsDropDown(THeaderButton AButton) const { return FButtons[AButton].DropDown; }
  const THeaderButtonState& ButtonState(THeaderButton AButton) const { return FButtons[AButton]; }
  void SetButtonText(THeaderButton AButton, const QString& ACaption);
  void SetButtonHint(THeaderButton AButton, const QString& AHint);
  void SetButtonStatusTip(THeaderButton AButton, const QString& AStatusTip);
  void SetButtonVisible(THeaderButton AButton, bool AVisible);
  void SetButtonEnabled(THeaderButton AButton, bool AEnabled);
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
  // The row's buttons: nil while the row is still to be made (see ButtonState).
  QToolButton* ToolButtonOk() const { return FButtonWidgets[hbOk]; }
  QToolButton* ToolButtonCancel() const { return FButtonWidgets[hbCancel]; }
  QToolButton* ToolButtonManage() const { return FButtonWidgets[hbManage]; }
  QToolButton* ToolButtonOptions() const { return FButtonWidgets[hbOptions]; }
  QToolButton* ToolButtonInfo() const { return FButtonWidgets[hbInfo]; }
  QToolButton* ToolButtonData() const { return FButtonWidgets[hbData]; }
  QToolButton* ToolButtonRun() const { return FButtonWidgets[hbRun]; }
  QToolButton* ToolButtonRefresh() const { return FButtonWidgets[hbRefresh]; }
  QToolButton* ToolButtonNavi() const { return FButtonWidgets[hbNavi]; }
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
  virtual void ToolButtonRefreshClick();
  virtual void ClearDisplay();
  virtual void ConfigureDataMenu();
  virtual void ConfigureDisplayControl();
  virtual void ConfigureManageMenu() {}
  // The caption of a button that carries at most one item (AItem, or nil), set through
  // SetButtonText.
  virtual void SetButtonCaption(THeaderButton AButton, QAction* AItem);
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

  // Whether the row of command buttons stands yet.
  bool HasButtonRow() const { return FButtonWidgets[hbOk]; }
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
  void BuildLayout(bool ALateParts);
  void BuildButtonRow();
  void ConnectButtonRow();
  // Makes the row unless made, in its place in the header and the Tab order, in the buttons'
  // state.
  void MakeButtonRow();
  // Draws the button from its state, where the row stands.
  void ShowButton(THeaderButton AButton);
  void ShowButtonRow();
  Qt::ToolButtonStyle ButtonStyle() const;
  void FitOkCancelPanel();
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
  // The row of command buttons is still to be made (see MakeButtonRow).
  bool FButtonRowDeferred{false};
  std::array<THeaderButtonState, hbCount> FButtons;
  std::array<QToolButton*, hbCount> FButtonWidgets{};

  QFrame* FPanelForm{nullptr};
  QSplitter* FSplitterHeader{nullptr};
  QFrame* FPanelHeader{nullptr};
  QFrame* FPanelBody{nullptr};
  QFrame* FPanelControl{nullptr};
  QFrame* FPanelControlOkCancel{nullptr};
  QFrame* FToolBarOkCancel{nullptr};
  QFrame* FPanelControlMenu{nullptr};
  QFrame* FToolBarMenu{nullptr};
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
