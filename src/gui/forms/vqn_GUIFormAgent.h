// The generic agent window (TGUIFormAgent): a private copy of the agent's slots edited in the slot
// grid and the external slot editors (TExternalSlotEditorControl), with its menus and tool bars.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "gui/forms/vqn_GUIFormPages.h"
#include "gui/grids/vqn_GUISlotListEditor.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCalendarWidget;
class QFileSystemModel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class IUserAgent;
class TGUIFormAgent;
class TCheckListSlotFilterControl;
class TFilter;
class TObjectTree;
class TSeriesCell;
class TSeriesChart;
class TSeriesTable;
class TTaggedSeriesList;
class TSelectListSlotFilterControl;
class TSlotList;

// Whether an enabled slot of the list named AIDNameBase holds a value: the exchange buttons of an
// agent that exchanges many records are enabled by it.
bool HasFilledSlot(const TSlotList* ASlots, const QString& AIDNameBase);

// A label drawn as a link; a left click signals only while it is active.
class TLinkLabel : public QLabel {
  Q_OBJECT

public:
  explicit TLinkLabel(QWidget* AParent);
  bool Active() const { return FActive; }
  void SetActive(bool AActive);

signals:
  void clicked();

protected:
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  void SetUnderline(bool AUnderline);
  bool FActive{false};
};

// A list that takes the program's drag objects and asks its host whether to accept them.
class TSlotDropList : public QListWidget {
  Q_OBJECT

public:
  explicit TSlotDropList(QWidget* AParent);
  std::function<bool(const TDragObjectMimeData* AData)> OnDragOver;
  std::function<void(const TDragObjectMimeData* AData)> OnDragDrop;

protected:
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;
};

// The select-list slot filter control of the window (TSelectListSlotFilterControl): filters above
// a tree of the slot's value list (records or agents); choosing one makes it the slot's value.
class TSlotSelectListBox : public QWidget {
  Q_OBJECT

public:
  explicit TSlotSelectListBox(QWidget* AParent);
  ~TSlotSelectListBox() override;
  TSlot* Slot() const;
  // Shown only for a select-list or list-count slot with a value list.
  void SetSlot(TSlot* ASlot);
  // The slot's value changed: the tree follows it.
  void Refresh();
  TSelectListSlotFilterControl* Control() const { return FControl; }
  // The tree of the value list; nil until a suitable slot was set.
  TObjectTree* Tree() const;
  QWidget* GridPanel() const { return FGridPanel; }
  // Whether a value-list object is offered; without it every object is.
  std::function<bool(TSlot* ASlot, TObject* AObject)> OnIsValidSlotObject;
  // Whether the tree starts as a hierarchy for the slot; without it, it does.
  std::function<bool(TSlot* ASlot)> OnGetDefaultTreeView;

private:
  QWidget* FGridPanel{nullptr};
  QWidget* FTreePanel{nullptr};
  TSelectListSlotFilterControl* FControl{nullptr};
};

// The check-list slot filter control of the window (TCheckListSlotFilterControl): the checked
// ("Include") and unchecked ("Exclude") objects of a check-list slot in two trees, with buttons,
// gestures and drops that move entries between the sides.
class TSlotCheckListBoxes : public QWidget {
  Q_OBJECT

public:
  explicit TSlotCheckListBoxes(QWidget* AParent);
  ~TSlotCheckListBoxes() override;
  TSlot* Slot() const;
  // Shown only for a check-list slot with a value list.
  void SetSlot(TSlot* ASlot);
  // The slot's value changed: both sides follow it.
  void Refresh();
  TCheckListSlotFilterControl* Control() const { return FControl; }
  QWidget* GridPanel() const { return FGridPanel; }
  TObjectTree* TreeIn() const;
  TObjectTree* TreeOut() const;
  QToolButton* ButtonAllIn() const;
  QToolButton* ButtonIn() const;
  QToolButton* ButtonOut() const;
  QToolButton* ButtonAllOut() const;
  // Moves the focused entry of a side (or every entry) to the other side.
  void MoveCurrent(bool AFromOut);
  void MoveAll(bool AFromOut);
  std::function<bool(TSlot* ASlot, TObject* AObject)> OnIsValidSlotObject;

private:
  QWidget* FGridPanel{nullptr};
  TCheckListSlotFilterControl* FControl{nullptr};
};

// The controls of the external editors, all children of the agent window; one page per kind of
// slot value.
struct TExternalSlotEditorWidgets {
  QFrame* PanelExternalSlotEditors{nullptr};
  QStackedWidget* PageControlExternalSlotEditors{nullptr};
  QWidget* TabEditorNone{nullptr};
  QWidget* TabEditorText{nullptr};
  QWidget* TabEditorFolder{nullptr};
  QWidget* TabEditorFile{nullptr};
  QWidget* TabEditorDate{nullptr};
  QWidget* TabEditorNumeric{nullptr};
  QWidget* TabEditorBoolean{nullptr};
  QWidget* TabEditorSelectList{nullptr};
  QWidget* TabEditorSmplSelectList{nullptr};
  QWidget* TabEditorCheckList{nullptr};
  QWidget* TabEditorOrderedList{nullptr};
  QWidget* TabEditorFileName{nullptr};

  QPlainTextEdit* MemoTextEditor{nullptr};
  QToolButton* SpeedButtonTextEditor{nullptr};

  QLineEdit* EditFolderEditor{nullptr};
  QTreeView* ShellTreeViewFolderEditor{nullptr};

  QLineEdit* EditFileEditorFolder{nullptr};
  QLineEdit* EditFileEditorFileName{nullptr};
  QTreeView* ShellTreeViewFileEditor{nullptr};
  QTreeView* ShellListViewFileEditor{nullptr};
  QMenu* PopupMenuShellListView{nullptr};

  QLineEdit* EditFileNameEditorFolder{nullptr};
  QLabel* LabelFileNameEditorFileName{nullptr};
  QLineEdit* EditFileNameEditorFileName{nullptr};
  QTreeView* ShellListViewFileNameEditor{nullptr};
  QLabel* LabelFileNameEditorNoFiles{nullptr};
  QFileSystemModel* FolderModel{nullptr};
  QFileSystemModel* FileModel{nullptr};
  QFileSystemModel* FileNameModel{nullptr};

  QLineEdit* EditDateEditorYear{nullptr};
  QLabel* LabelDateEditorHalfYear{nullptr};
  QLabel* LabelDateEditorQuarter{nullptr};
  QLabel* LabelDateEditorMonth{nullptr};
  // Down (tag -1) and up (tag +1) for year, half-year, quarter and month.
  QToolButton* ButtonDateEditorYearDown{nullptr};
  QToolButton* ButtonDateEditorYearUp{nullptr};
  QToolButton* ButtonDateEditorHalfYearDown{nullptr};
  QToolButton* ButtonDateEditorHalfYearUp{nullptr};
  QToolButton* ButtonDateEditorQuarterDown{nullptr};
  QToolButton* ButtonDateEditorQuarterUp{nullptr};
  QToolButton* ButtonDateEditorMonthDown{nullptr};
  QToolButton* ButtonDateEditorMonthUp{nullptr};
  QRadioButton* RadioButtonDateEditorBegin{nullptr};
  QRadioButton* RadioButtonDateEditorEnd{nullptr};
  QRadioButton* RadioButtonDateEditorNone{nullptr};
  QFrame* PanelDateEditorCalendar{nullptr};

  QFrame* PanelNumericEditorValue{nullptr};
  QLineEdit* EditNumericEditor{nullptr};
  QToolButton* SpeedButtonNumericEditor{nullptr};
  QFrame* PanelNumericEditorTrackBar{nullptr};
  QSlider* TrackBarNumericEditor{nullptr};
  QLabel* LabelNumericEditorMin{nullptr};
  QLabel* LabelNumericEditorMax{nullptr};
  QFrame* PanelNumericEditorSteps{nullptr};
  // Minus line, minus page, plus line, plus page.
  QToolButton* ButtonNumericEditorStep[4]{};

  QRadioButton* RadioButtonBooleanEditorYes{nullptr};
  QRadioButton* RadioButtonBooleanEditorNo{nullptr};

  QFrame* PanelEditorSelectList{nullptr};
  QListWidget* ListBoxSmplSelectListEditor{nullptr};
  QFrame* PanelEditorCheckList{nullptr};

  QListWidget* ListBoxOrderedListEditor{nullptr};
  // Top, Up, Down, Bottom (tags 0 to 3).
  QToolButton* ButtonOrderedListEditor[4]{};
};

using TEventExternalSlotEditor = std::function<bool(TSlot* ASlot, QWidget* APage)>;

// Decides whether the external editor shows, picks its page by the slot's data type, fills it
// from the slot and writes the user's input back into the slot (a slot of the window's copy).
class TExternalSlotEditorControl {
public:
  TExternalSlotEditorControl(TGUIFormAgent* AOwner, QToolButton* AOnOffButton,
                             TExternalSlotEditorWidgets* AWidgets);
  ~TExternalSlotEditorControl();
  Q_DISABLE_COPY(TExternalSlotEditorControl)

  TSlot* Slot() const { return FSlot; }
  void SetSlot(TSlot* ASlot);
  // Lets go of the slot before the copy is rebuilt; the same slot index set next counts as the
  // same slot.
  void ReleaseSlot();
  void UpdateEditor();
  bool IsShown() const;
  bool AllowShow() const;
  bool DefaultShow() const;
  bool MustShow() const;
  bool OptionalShow() const { return FOptionalShow; }
  void SetOptionalShow(bool AValue);
  void Switch() { SetOptionalShow(!FOptionalShow); }
  void DoShowOptional() { SetOptionalShow(true); }
  void RestoreDefault() { SetOptionalShow(DefaultShow()); }
  void UpdateSlot(TSlot* ASlot);
  void RefreshEditor(TSlot* ASlot);
  void UpdateRecordCaptions(const IRecordStore* ATableAgent);
  // The page the slot's data type takes.
  QWidget* EditorPage(const TSlot* ASlot) const;
  // Made when first asked for.
  QCalendarWidget* DateEditorMonthCalendar();
  // The list editors: made with the control (MakeListEditors), or, where the window makes them
  // late (MakeListEditorsLater), with the editors' pages or when first asked for.
  TSlotSelectListBox* SelectListEditor() const {
    const_cast<TExternalSlotEditorControl*>(this)->MakeListEditors();
    return FSelectListEditor;
  }
  TSlotCheckListBoxes* CheckListEditor() const {
    const_cast<TExternalSlotEditorControl*>(this)->MakeListEditors();
    return FCheckListEditor;
  }
  void MakeListEditors();
  void MakeListEditorsLater();
  // Made late, the list editors go right before ABefore in the Tab order, where they sit when
  // made with the control.
  void SetListEditorsPlace(QWidget* ABefore) { FListEditorsBefore = ABefore; }
  // Runs once the list editors are made, for the window to bind them.
  void SetOnListEditorsMade(std::function<void()> AEvent) {
    FOnListEditorsMade = std::move(AEvent);
  }

  // Date steps: 0 year, 1 half-year, 2 quarter, 3 month; ATag -1 back, +1 forward.
  void StepDate(int APart, int ATag);
  // Writes a date after the range check.
  void WriteDate(TDateTime ADate);
  // The ordered-list moves: 0 Top, 1 Up, 2 Down, 3 Bottom.
  void MoveOrderedListEntry(int AButtonTag);
  void ApplyNumber();

  void SetOnGetAllowShow(TEventExternalSlotEditor AEvent) { FOnGetAllowShow = std::move(AEvent); }
  void SetOnGetDefaultShow(TEventExternalSlotEditor AEvent) {
    FOnGetDefaultShow = std::move(AEvent);
  }
  void SetOnGetMustShow(TEventExternalSlotEditor AEvent) { FOnGetMustShow = std::move(AEvent); }
  void SetOnSlotToFolder(std::function<QString(TSlot* ASlot)> AEvent) {
    FOnSlotToFolder = std::move(AEvent);
  }

  // The editors' pages are made: the list editors move into them and the controls are bound.
  void PagesMade();
  // The on/off button made after the control: it takes what the control set meanwhile.
  void SetOnOffButton(QToolButton* AOnOffButton);
  // Whether the on/off button is (or, still to be made, would be) enabled.
  bool OnOffEnabled() const;

private:
  // Moves the list editors into their pages.
  void PlaceListEditors();
  // The pages are made when first needed.
  void EnsurePages();
  void BindEvents();
  void FillEditor();
  void FillText();
  void FillFolder();
  void FillFile();
  void FillFileName();
  // Gives the folder and file views their models and binds them, once.
  void AttachFileModels();
  void WatchFolders();
  void FillDate();
  void FillNumeric();
  void FillBoolean();
  void FillSmplSelectList();
  void FillOrderedList();
  void UpdateOrderedListButtons();
  void WriteOrderedList();
  void WriteText(const QString& AText);
  void WriteFolder();
  void WriteFile();
  void NumberEdited();
  bool NumericKeyFilter(QKeyEvent* AEvent);
  // What Return does in an edit; leaving the edit after typing does the same.
  void TakeTyped(QObject* AEdit);
  // Whether the user typed into the edit since it was filled.
  bool TypedInto(QObject* AEdit) const;
  void TrackBarMoved(int APosition);
  void SetTrackBarPosition(double ANumber);
  void SelectFileEntry(QTreeView* AView, QFileSystemModel* AModel, const QString& AFolder,
                       const QString& AName);
  bool Editable() const;
  // The period option: 1 beginning, 2 end, 0 none.
  int PeriodOption() const;
  TDateTime SlotDate() const;

  QStackedWidget* FPageControl{nullptr};
  QPointer<TGUIFormAgent> FOwner;
  bool FOptionalShow{false};
  TSlot* FSlot{nullptr};
  bool FDefaultShow{false};
  QPointer<QToolButton> FOnOffButton;
  // What UpdateEditor last set on the button: checked, enabled, visible; unset before it ran.
  std::optional<std::array<bool, 3>> FOnOffState;
  bool FAllowShow{false};
  TEventExternalSlotEditor FOnGetAllowShow;
  TEventExternalSlotEditor FOnGetMustShow;
  TEventExternalSlotEditor FOnGetDefaultShow;
  QCalendarWidget* FDateEditorMonthCalendar{nullptr};
  std::function<QString(TSlot* ASlot)> FOnSlotToFolder;

  TExternalSlotEditorWidgets* FWidgets{nullptr};
  TSlotSelectListBox* FSelectListEditor{nullptr};
  TSlotCheckListBoxes* FCheckListEditor{nullptr};
  bool FListEditorsLate{false};
  QPointer<QWidget> FListEditorsBefore;
  std::function<void()> FOnListEditorsMade;
  int FReleasedIndex{-1};
  bool FLoading{false};
  bool FFoldersWatched{false};
  // Context of every connection, gone before the control's fields.
  std::unique_ptr<QObject> FContext;
};

class TGUIFormAgent : public TGUIFormPages, public IAgentWindow, public ISlotListOwner {
  Q_OBJECT

public:
  // A window that only lends a part of itself out (ALendsPart) makes the parts it shows alone
  // when first needed.
  explicit TGUIFormAgent(TAgent* AAgent, bool ALendsPart = false);
  ~TGUIFormAgent() override;

  // Runs the set-up steps after the page window's.
  void AfterConstruction() override;
  void setVisible(bool AVisible) override;

  TAgent* Agent() const;
  TSlotList* Slots() const { return FSlots.get(); }
  // Nil while a window whose slot list is not shown has put the editor off (see
  // DefersSlotListEditor): it is made when the window is first shown.
  TSlotListEditor* SlotListEditor() const { return FSlotListEditor; }
  TExternalSlotEditorControl* ExternalSlotEditorControl() const {
    return FExternalSlotEditorControl.get();
  }
  // The editors' pages are made when first needed: most windows never show them.
  TExternalSlotEditorWidgets& ExternalEditors() {
    EnsureExternalEditorPages();
    return FEditors;
  }
  void EnsureExternalEditorPages();
  // The embedded series views of a window with time data; nil when the window has none.
  TSeriesTable* SeriesTable() const;
  TSeriesChart* SeriesChart() const;

  // IAgentWindow
  void Init() override { TGUIForm::Init(); }
  void SetDisplayState(int AState) override;
  void RestoreForm() override { TGUIForm::RestoreForm(); }
  void CloseForm() override;
  void UpdateSlot(int ASlotIndex, bool ARefresh) override;
  void UpdateSlotCaption(int ASlotIndex) override;
  TSlotList* WorkingSlots() const override { return FSlots.get(); }
  // IMessageWindow
  QObject* AgentObject() const override;
  // ISlotListOwner: the copy's slots answer for the agent.
  ISlotAgent* SlotListAgent() const override;

  void MessageHandler(TAgentMessage& AMessage) override;
  void UpdateContent() override;
  void UpdateCaption(const QString& AText) override;
  int GetIconIndex() const override;
  void UpdateFont() override;
  void FormClose() override;

  // Slot access.
  TSlotList* GetAgentSlots() const;
  TSlot* GetActiveSlot() const;
  int GetActiveSlotIndex() const;
  void SetActiveSlot(TSlot* ASlot);
  void SetActiveSlotIndex(int AIndex);
  bool HasInvalidValues() const;
  bool HasNewValues() const;
  void SlotValuesToStrings(TSafeStringList* AStrings, TSlot* ASlot) const;
  int IndexOfSlotValue(TSlot* ASlot, const TSafeStringList* AStrings) const;

  void RestoreSlots();
  void ReloadSlots();
  void RefreshSlot(TSlot* ASlot, bool AWithExternalEditor);
  void UpdateExternalEditorLink(TSlot* ASlot);
  void UpdateHeader();
  bool IsVisibleSection(const QString& ASection) const;

  // Commands of the header, the menus and the tool bars; public so that the shell and tests can
  // drive them.
  void DoOk() override;
  void DoCancel() override;
  bool TakeOpenEdit() override;
  void CreateFolders();
  void SlotListEditorKeyPreview(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift);
  virtual void HandleEditorKey(int& AKey, Qt::KeyboardModifiers AShift);
  void SlotValueClick(TSlot* ASlot, const TShiftState& AShift);
  // Check-list drops onto the side of the checked (AChecked) or unchecked values.
  bool CheckListDragOver(TSlot* ASlot, TRecord* ADragRecord, TObject* ADragAgent);
  void CheckListDragDrop(TSlot* ASlot, bool AChecked, TRecord* ADragRecord, TObject* ADragAgent);

  // Controls.
  QWidget* PageDesign() const { return FPageDesign; }
  QWidget* PageExchange() const { return FPageExchange; }
  QWidget* PageAdmin() const { return FPageAdmin; }
  // Made with the window, or when first needed where the window lends out another part of it.
  QPlainTextEdit* MemoAdmin() const;
  QFrame* PanelDesignShowEditor() const { return FPanelDesignShowEditor; }
  // The slot list's panel (its header with the column heads and the editor button, its border,
  // its "No slots" label): made with the window, or with the slot list where the window puts
  // that off, or when a caller asks for one of them.
  QFrame* PanelSlotListEditor() const {
    MakeSlotListPanel();
    return FPanelSlotListEditor;
  }
  QFrame* PanelSlotListEditorBorder() const {
    MakeSlotListPanel();
    return FPanelSlotListEditorBorder;
  }
  QLabel* LabelNoSlots() const {
    MakeSlotListPanel();
    return FLabelNoSlots;
  }
  QSplitter* SplitterSlotListEditorHeader() const {
    MakeSlotListPanel();
    return FSplitterHeaderColumns;
  }
  QLabel* PanelHeadSlotColumn() const {
    MakeSlotListPanel();
    return FPanelHeadSlotColumn;
  }
  QLabel* PanelHeadValueColumn() const {
    MakeSlotListPanel();
    return FPanelHeadValueColumn;
  }
  QToolButton* SpeedButtonShowExternalSlotEditor() const {
    MakeSlotListPanel();
    return FSpeedButtonShowExternalSlotEditor;
  }
  TLinkLabel* HyperlinkShowExternalTextEditor() const { return FHyperlinkShowExternalTextEditor; }
  // The pages' tool bars: made with the window, or when first needed where the window lends out
  // another part of it.
  QWidget* ToolbarPageSlotBlocks() const {
    MakePageToolbars();
    return FToolbarPageSlotBlocks;
  }
  QWidget* ToolbarPageExchange() const {
    MakePageToolbars();
    return FToolbarPageExchange;
  }
  QWidget* ToolbarPageAdmin() const {
    MakePageToolbars();
    return FToolbarPageAdmin;
  }
  QLabel* LabelSlotBlocks() const {
    MakePageToolbars();
    return FLabelSlotBlocks;
  }
  QToolButton* ToolButtonBlockAdd() const {
    MakePageToolbars();
    return FToolButtonBlockAdd;
  }
  QToolButton* ToolButtonBlockInsert() const {
    MakePageToolbars();
    return FToolButtonBlockInsert;
  }
  QToolButton* ToolButtonBlockDelete() const {
    MakePageToolbars();
    return FToolButtonBlockDelete;
  }
  QToolButton* ToolButtonBlockDeleteAll() const {
    MakePageToolbars();
    return FToolButtonBlockDeleteAll;
  }
  QToolButton* ToolButtonExchangeSnap() const {
    MakePageToolbars();
    return FToolButtonExchangeSnap;
  }
  QToolButton* ToolButtonExchangeRefresh() const {
    MakePageToolbars();
    return FToolButtonExchangeRefresh;
  }
  QToolButton* ToolButtonExchangeDownload() const {
    MakePageToolbars();
    return FToolButtonExchangeDownload;
  }
  QToolButton* ToolButtonExchangeUpload() const {
    MakePageToolbars();
    return FToolButtonExchangeUpload;
  }
  QToolButton* ToolButtonAdminSlotsToXML() const {
    MakePageToolbars();
    return FToolButtonAdminSlotsToXML;
  }
  QToolButton* ToolButtonAdminRegistry() const {
    MakePageToolbars();
    return FToolButtonAdminRegistry;
  }
  QToolButton* ToolButtonAdminHelpFile() const {
    MakePageToolbars();
    return FToolButtonAdminHelpFile;
  }
  // The slot menu and its items: made with the window, or when first needed where the window
  // lends out another part of it.
  QMenu* PopupMenuSlot() const {
    MakeSlotMenu();
    return FPopupMenuSlot;
  }
  QAction* MIManageManager() const { return FMIManageManager; }
  QAction* MIManageMetadata() const { return FMIManageMetadata; }
  QAction* MIManageRename() const { return FMIManageRename; }
  QAction* MIManageClone() const { return FMIManageClone; }
  QAction* MIManageErase() const { return FMIManageErase; }
  QAction* MIManageVisible() const { return FMIManageVisible; }
  QAction* MIManageActive() const { return FMIManageActive; }
  QAction* MIRunCreateFolders() const { return FMIRunCreateFolders; }
  QAction* MIOptionsAutoResize() const { return FMIOptionsAutoResize; }
  QAction* MIOptionsAutoExpandSlots() const { return FMIOptionsAutoExpandSlots; }
  QAction* MIOptionsTotalExpandSlots() const { return FMIOptionsTotalExpandSlots; }
  QAction* MIOptionsShowSystemSlots() const { return FMIOptionsShowSystemSlots; }
  QAction* MISlotClear() const {
    MakeSlotMenu();
    return FMISlotClear;
  }
  QAction* MISlotCheckAll() const {
    MakeSlotMenu();
    return FMISlotCheckAll;
  }
  QAction* MISlotUncheckAll() const {
    MakeSlotMenu();
    return FMISlotUncheckAll;
  }
  QAction* MISlotPaste() const {
    MakeSlotMenu();
    return FMISlotPaste;
  }
  QAction* MISlotShowRecordProxy() const {
    MakeSlotMenu();
    return FMISlotShowRecordProxy;
  }
  QAction* MISlotCreateFolder() const {
    MakeSlotMenu();
    return FMISlotCreateFolder;
  }
  QAction* MISlotWash() const {
    MakeSlotMenu();
    return FMISlotWash;
  }
  QAction* MISlotSynchronizeSubs() const {
    MakeSlotMenu();
    return FMISlotSynchronizeSubs;
  }
  QAction* MISlotSynchronizeDownstream() const {
    MakeSlotMenu();
    return FMISlotSynchronizeDownstream;
  }
  QAction* MISlotAddBlock() const {
    MakeSlotMenu();
    return FMISlotAddBlock;
  }
  QAction* MISlotInsertBlock() const {
    MakeSlotMenu();
    return FMISlotInsertBlock;
  }
  QAction* MISlotRemoveBlock() const {
    MakeSlotMenu();
    return FMISlotRemoveBlock;
  }
  QAction* MISlotRemoveAllBlocks() const {
    MakeSlotMenu();
    return FMISlotRemoveAllBlocks;
  }
  // Fills the slot menu for the active slot, as its popup does.
  void PopupMenuSlotPopup();
  // The window's own hint line in its status panel: the hints of its menus and controls show
  // here too, where a window over the main window's hint line leaves them readable.
  QLabel* LabelStatusHint() const { return FLabelStatusHint; }

protected:
  // Overridable steps and hooks, in their order.
  virtual void SlotsCloned() {}
  virtual void SlotsRefreshed() {}
  virtual void SlotsReloaded() {}
  virtual void BuildSlotListEditor();
  virtual void BeforeRestoreSlots() {}
  // A window with time data makes its chart and table here, placed in its layout; the base has
  // neither.
  virtual TSeriesChart* CreateSeriesChart() { return nullptr; }
  virtual TSeriesTable* CreateSeriesTable() { return nullptr; }
  // The table's cell edits rebuild the chart when a value or its validity changed.
  virtual void SeriesCellEdited(const TSeriesCell& ACell, double AOldValue, bool AOldValid);
  // The chart asks for the series it draws.
  virtual void CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) {
    Q_UNUSED(AChart)
    Q_UNUSED(AList)
  }
  // Hooks of the check-list and select-list editors' filters.
  virtual void ConfigureFilter(TFilter* AFilter) { Q_UNUSED(AFilter) }
  virtual bool IsValidCheckListFilter(const QString& AFilterName) {
    Q_UNUSED(AFilterName)
    return true;
  }
  virtual bool IsValidSlotFilter(TSlot* ASlot, const QString& AFieldName) {
    Q_UNUSED(ASlot)
    Q_UNUSED(AFieldName)
    return true;
  }
  virtual void GetSlotEditor(TSlot* ASlot, TCustomCellEditor*& AEditor) {
    Q_UNUSED(ASlot)
    Q_UNUSED(AEditor)
  }
  virtual void GetSlotFontColor(TSlot* ASlot, int ACol, bool AIsActiveSlot, QColor& AColor) {
    Q_UNUSED(ASlot)
    Q_UNUSED(ACol)
    Q_UNUSED(AIsActiveSlot)
    Q_UNUSED(AColor)
  }
  virtual void SlotClick(TSlot* ASlot, const TShiftState& AShift);
  virtual void SlotDragDrop(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                            TObject* ADragAgent);
  virtual void SlotDragOver(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                            TObject* ADragAgent, bool& AAccept);
  virtual void SlotLimitsChanged(TSlot* ASlot);
  virtual void SlotSelected(TSlot* ASlot);
  virtual void DoSlotValueChangedLogic(TSlot* ASlot) { Q_UNUSED(ASlot) }
  virtual void Response_AgentAdded(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_AgentRenamed(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_AgentRemoved(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_RefreshWindow(TAgentMessage& AMessage);
  virtual void Response_AgentListChanged(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_SlotChanged(TAgentMessage& AMessage);
  virtual void Response_CodesChanged(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_ModifiedChanged(TAgentMessage& AMessage);
  virtual void Response_DefinitionRefreshed(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_SlotLimitsChanged(TAgentMessage& AMessage);
  virtual void Response_SlotValuesChanged(TAgentMessage& AMessage);
  virtual void Response_NumericFormatChanged(TAgentMessage& AMessage);
  // The time messages go to the series table and chart, each only when present.
  virtual void Response_SeriesMessage(TAgentMessage& AMessage);
  // Rebuilds the table and the chart, each when present.
  void BuildSeriesViews();
  virtual void DoUpdateSlot(TSlot* ASlot, bool ARefresh);
  virtual bool GetCanClose() const { return true; }
  virtual bool GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage);
  virtual bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage);
  virtual bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage);
  virtual TSlot* GetDefaultSlot() { return nullptr; }
  // For a tree of a select list: off for data items and agent lists.
  virtual bool GetDefaultTreeView(TSlot* ASlot);
  virtual QString GetSlotCaptionText(TSlot* ASlot);
  virtual QString GetSlotValueText(TSlot* ASlot);
  virtual bool IsSortedSlot(TSlot* ASlot) {
    Q_UNUSED(ASlot)
    return false;
  }
  virtual bool IsVisibleSlot(TSlot* ASlot);
  virtual void CreateSlotListEditor();
  // True for a window made where its slot list is not shown (a docked tool lends out another
  // part): the editor waits until the window is first shown.
  virtual bool DefersSlotListEditor() const { return false; }

  // Overrides of the page window.
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  QWidget* GetDefaultControl() const override;
  void ConfigureDataMenu() override;
  void ConfigureManageMenu() override;
  void SetButtonCaption(THeaderButton AButton, QAction* AItem) override;
  void ConfigureRefreshButton() override;
  void ButtonRowMade() override;
  void ConfigureRunMenu() override;
  bool GetCanConfirm() const override { return HasNewValues(); }
  bool GetCanRestore() const override { return HasNewValues(); }
  void ConfigurePage(QWidget* APage) override;
  void ConfigurePageToolbar(QWidget* AToolbarPage) override;
  void ActivePageChanged() override;
  void ShowContentLeft() override;
  QWidget* GetDefaultPage() const override { return FPageDesign; }
  int GetMinPagesHeaderHeight() const override { return 165; }
  QWidget* GetPageToolbar(QWidget* APage) const override;
  // Room for the slot column's longest caption and the values' third beside it.
  int GetContentLeftFit() const override;

  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

  // Download and Upload pages that stand in for the Exchange page: each shows while its direction
  // is enabled, both use the exchange tool bar, and each shows only its own buttons there, enabled
  // once records are chosen in the page's list.
  void SetExchangePages(QWidget* ADownload, QWidget* AUpload);
  // Sends a message to the agent: Option1, Option2, Tag and Text1 as given.
  void SendToAgent(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0,
                   TObject* ATag = nullptr, const QString& AText1 = QString());
  void ConfigureDataButton();
  void ConfigureManageButton();
  // A submenu of the View menu whose entries show agents.
  QMenu* AddNaviSubmenu(const char* AName, const QString& ACaption);
  // One entry per agent of the list (none for nil); choosing one shows that agent.
  void FillNaviSubmenu(QMenu* AMenu, const TAgentList* AAgents);

private:
  void BuildAgentLayout();
  void BuildSlotListPanel();
  // Builds the slot list's panel unless made; one made late goes right before the Design page in
  // the Tab order and hands its editor button to the external editors' control.
  void MakeSlotListPanel() const;
  void BuildStatusHint();
  void ShowStatusHint(const QEvent* AEvent);
  void CreateSeriesViews();
  void BindSeriesViewEvents();
  void ReleaseSeriesViews();
  // The panel of the external editors; their pages follow when first needed.
  void BuildExternalEditorPanel();
  void BuildExternalEditorPages();
  void UpdateExternalEditorFonts();
  void BuildMenus();
  void BuildToolbars();
  void CopyAgentSlots();
  void MakeDeferredSlotListEditor();
  void MakeMemoAdmin();
  // Builds the pages' tool bars unless made; a window made late puts them in their place in the
  // Tab order.
  void MakePageToolbars() const;
  // Binds the check-list and select-list editors to the window once they are made.
  void ConfigureListEditors();
  void BuildSlotMenu();
  void MakeSlotMenu() const;
  void DoRefreshSlot(TSlot* ASlot, bool AWithExternalEditor);
  void BindCopyToAgent();
  void SlotValueChangedSync(TSlot* ASlot);
  void AcceptSlot(TSlot* ASlot);
  void SlotExpansionChanged(TSlot* ASlot);
  bool SlotGetExpanded(TSlot* ASlot, bool AExpanded) const;
  bool IsValidListValue(TSlot* ASlot, int AIndex, TObject* AValueObject);
  void Response_ViewSlotEditors(TAgentMessage& AMessage);
  void Response_DefinitionsReloaded(TAgentMessage& AMessage);
  void HeaderColumnsMoved();
  void FitShowExternalEditorButton();
  // The slot column as wide as its longest caption, unless the user dragged it.
  void FitSlotColumn();
  // The slot column's width for its longest caption.
  int SlotColumnFit() const;
  void StartAgentDrag();
  void EraseAgent();
  // The block of the active slot; -1 when it belongs to none.
  int ActiveBlockIndex() const;
  bool ShowsSlotBlocksToolbar() const;
  bool HasExchangePages() const;
  void ConfigureExchangePagesButtons();
  void BlockCommand(int ACommand);
  void AdminSlotsToXML();
  void AdminRegistry();
  void AdminHelpFile();
  // Folder and File slots that count for Create Folders on the active page.
  QList<TSlot*> FolderSlots() const;
  static QString SlotFolder(const TSlot* ASlot);
  const IUserAgent* User() const;

  QPointer<TAgent> FAgent;
  // Set once the agent let go of the window; its events are no longer asked.
  bool FAgentReleased{false};
  bool FRefreshQueued{false};
  QPointer<TSlotListEditor> FSlotListEditor;
  bool FSlotListEditorDeferred{false};
  // A build asked of the put-off editor that would have filled its rows.
  bool FSlotListBuildDeferred{false};
  QPointer<TSeriesTable> FSeriesTable;
  QPointer<TSeriesChart> FSeriesChart;
  std::unique_ptr<TSlotList> FSlots;
  std::unique_ptr<TExternalSlotEditorControl> FExternalSlotEditorControl;
  TSlotCheckListBoxes* FCheckListSlotFilterControl{nullptr};
  TSlotSelectListBox* FSelectListSlotFilterControl{nullptr};
  TLinkLabel* FHyperlinkShowExternalTextEditor{nullptr};
  TExternalSlotEditorWidgets FEditors;

  QWidget* FPageDesign{nullptr};
  QWidget* FPageExchange{nullptr};
  QWidget* FPageAdmin{nullptr};
  QWidget* FPageExchangeDownload{nullptr};
  QWidget* FPageExchangeUpload{nullptr};
  QFrame* FPanelDesignShowEditor{nullptr};
  QPlainTextEdit* FMemoAdmin{nullptr};
  // Made late (see MakeSlotListPanel); the panel and all in it stay nil until then.
  bool FSlotListPanelDeferred{false};
  QFrame* FPanelSlotListEditor{nullptr};
  QFrame* FPanelSlotListEditorHeader{nullptr};
  QFrame* FPanelSlotListEditorBorder{nullptr};
  QLabel* FLabelNoSlots{nullptr};
  QLabel* FLabelStatusHint{nullptr};
  QSplitter* FSplitterHeaderColumns{nullptr};
  bool FSlotColumnDragged{false};
  bool FFittingSlotColumn{false};
  QLabel* FPanelHeadSlotColumn{nullptr};
  QLabel* FPanelHeadValueColumn{nullptr};
  QToolButton* FSpeedButtonShowExternalSlotEditor{nullptr};
  // The window only lends a part of itself out: what only it shows is made late.
  bool FLendsPart{false};
  // Made late (see MakeSlotMenu); the slot menu and its items stay nil until then.
  bool FSlotMenuDeferred{false};
  // Made late (see MakePageToolbars); the fields below stay nil until then.
  bool FPageToolbarsDeferred{false};
  QWidget* FToolbarPageSlotBlocks{nullptr};
  QWidget* FToolbarPageExchange{nullptr};
  QWidget* FToolbarPageAdmin{nullptr};
  QFrame* FPanelSlotBlocksLabel{nullptr};
  QLabel* FLabelSlotBlocks{nullptr};
  QToolButton* FToolButtonBlockAdd{nullptr};
  QToolButton* FToolButtonBlockInsert{nullptr};
  QToolButton* FToolButtonBlockDelete{nullptr};
  QToolButton* FToolButtonBlockDeleteAll{nullptr};
  QToolButton* FToolButtonExchangeSnap{nullptr};
  QToolButton* FToolButtonExchangeRefresh{nullptr};
  QToolButton* FToolButtonExchangeDownload{nullptr};
  QToolButton* FToolButtonExchangeUpload{nullptr};
  QToolButton* FToolButtonAdminSlotsToXML{nullptr};
  QToolButton* FToolButtonAdminRegistry{nullptr};
  QToolButton* FToolButtonAdminHelpFile{nullptr};
  QMenu* FPopupMenuSlot{nullptr};
  QAction* FMIManageManager{nullptr};
  QAction* FMIManageMetadata{nullptr};
  QAction* FMIManageRename{nullptr};
  QAction* FMIManageClone{nullptr};
  QAction* FMIManageErase{nullptr};
  QAction* FMIManageVisible{nullptr};
  QAction* FMIManageActive{nullptr};
  QAction* FMIRunCreateFolders{nullptr};
  QAction* FMIOptionsAutoResize{nullptr};
  QAction* FMIOptionsAutoExpandSlots{nullptr};
  QAction* FMIOptionsTotalExpandSlots{nullptr};
  QAction* FMIOptionsShowSystemSlots{nullptr};
  QAction* FMISlotClear{nullptr};
  QAction* FMISlotCheckAll{nullptr};
  QAction* FMISlotUncheckAll{nullptr};
  QAction* FMISlotPaste{nullptr};
  QAction* FMISlotShowRecordProxy{nullptr};
  QAction* FMISlotCreateFolder{nullptr};
  QAction* FMISlotWash{nullptr};
  QAction* FMISlotSynchronizeSubs{nullptr};
  QAction* FMISlotSynchronizeDownstream{nullptr};
  QAction* FMISlotAddBlock{nullptr};
  QAction* FMISlotInsertBlock{nullptr};
  QAction* FMISlotRemoveBlock{nullptr};
  QAction* FMISlotRemoveAllBlocks{nullptr};
  QPoint FDragStart;
  bool FDragArmed{false};
};
