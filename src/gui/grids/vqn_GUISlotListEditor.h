// The slot grid: one row per shown slot of an agent's working slot list, with group expanders,
// value states, captions and values edited in place by the cell editors.
#pragma once

#include "gui/grids/vqn_GUICellEditors.h"
#include "gui/grids/vqn_GUIGrid.h"

#include <QMimeData>
#include <QPointer>

#include <functional>

class QMenu;
class ISlotAgent;
class TRecord;
class TSlotList;

// The MIME type every drag between the program's controls carries.
inline constexpr char PemlaAgentMimeType[] = "application/x-pemla-agent";

// What a drag between the program's controls carries: a slot row, a record or an agent.
class TDragObjectMimeData : public QMimeData {
  Q_OBJECT

public:
  TDragObjectMimeData() { setData(QString::fromLatin1(PemlaAgentMimeType), QByteArray()); }
  // The program's own drag object; nil for data of any other kind, from outside included.
  static const TDragObjectMimeData* From(const QMimeData* AData) {
    const auto* data = qobject_cast<const TDragObjectMimeData*>(AData);
    return data && data->hasFormat(QString::fromLatin1(PemlaAgentMimeType)) ? data : nullptr;
  }
  TSlot* DragSlot{nullptr};
  TRecord* DragRecord{nullptr};
  TObject* DragAgent{nullptr};
  QPointer<QObject> Source;
};

using TEventSlotBoolean = std::function<bool(TSlot* ASlot)>;
using TEventSlotText = std::function<QString(TSlot* ASlot)>;
using TEventSlot = std::function<void(TSlot* ASlot)>;
using TEventSlotClick = std::function<void(TSlot* ASlot, const TShiftState& AShift)>;
using TEventSlotEditor = std::function<void(TSlot* ASlot, TCustomCellEditor*& AEditor)>;
// AKey set to 0 swallows the key.
using TEventKeyPreview =
    std::function<void(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift)>;
using TEventSlotDragDrop =
    std::function<void(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord, TObject* ADragAgent)>;
using TEventSlotDragOver = std::function<void(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                                              TObject* ADragAgent, bool& AAccept)>;
using TEventGetSlot = std::function<TSlot*()>;
using TEventSlotIntegerBooleanToColor =
    std::function<void(TSlot* ASlot, int ACol, bool AIsActiveSlot, QColor& AColor)>;

class TSlotListEditor : public TGrid, public IGridEditorProvider {
  Q_OBJECT

public:
  enum TColumn { ColExpander = 0, ColSpacer = 1, ColState = 2, ColCaption = 3, ColValue = 4 };

  // The slot list is the host's working copy; the agent's own list tells which values are new.
  // Neither is owned.
  TSlotListEditor(ISlotAgent* AAgent, TSlotList* ASlots, QWidget* AParent = nullptr);
  ~TSlotListEditor() override;
  Q_DISABLE_COPY(TSlotListEditor)

  // Sets the look and wires the grid; once, after construction and before the events are set.
  void Init();
  // Fills the rows from the slot list; the host calls it after every change of the slot set,
  // page, language, expansion option or system-slot option.
  void Build();
  // Whether Build fills the rows for this agent and working copy (the copy must match the
  // agent's own list), or leaves them as they are.
  static bool CanBuild(const ISlotAgent* AAgent, const TSlotList* ASlots);
  void Format();
  void ExpandSlotGroup(TSlot* ASlot);
  void HeaderResized(int AValueWidth);
  void UpdateSize();
  void UpdateSlot(TSlot* ASlot);
  void UpdateSlotCaption(TSlot* ASlot);
  void UpdateSlotValueTexts();
  void UpdateNumericFormat();
  bool HasInvalidValues() const;
  bool HasNewValues() const;
  bool IsNewValue(const TSlot* ASlot) const;
  // 0 read only, 1 unchanged valid, 2 new valid, 3 unchanged invalid, 4 new invalid.
  int GetValueState(const TSlot* ASlot) const;
  static QString ValueStateText(int AState);

  ISlotAgent* Agent() const;
  TSlotList* Slots() const { return FSlots; }
  // The slot a row shows; nil for a row without one or a slot no longer in the list.
  TSlot* SlotOfRow(int ARow) const;
  int RowOfSlot(const TSlot* ASlot) const;
  bool SlotIsShown(const TSlot* ASlot) const;
  // The width the caption column needs to show every caption of the list whole, collapsed
  // groups included.
  int CaptionColumnFit() const;

  TSlot* ActiveSlot() const;
  int ActiveSlotIndex() const { return FActiveSlotIndex; }
  void SetActiveSlotIndex(int AIndex);
  bool AutoExpandSlotGroups() const { return FAutoExpandSlotGroups; }
  void SetAutoExpandSlotGroups(bool AValue);
  bool TotalExpandSlotGroups() const { return FTotalExpandSlotGroups; }
  void SetTotalExpandSlotGroups(bool AValue);
  bool EditMode() const { return IsEditing(); }
  void SetEditMode(bool AValue);
  bool ShowSystemSlots() const { return FShowSystemSlots; }
  void SetShowSystemSlots(bool AValue) { FShowSystemSlots = AValue; }
  int VisibleCount() const { return FVisibleCount; }
  int DragStep() const { return FDragStep; }
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }

  TCellEditorBoolean* SlotEditorBoolean() const { return Editor(FSlotEditorBoolean); }
  TCellEditorCheckList* SlotEditorCheckList() const { return Editor(FSlotEditorCheckList); }
  TCellClicker* SlotEditorClick() const { return Editor(FSlotEditorClick); }
  TCellEditorColor* SlotEditorColor() const { return Editor(FSlotEditorColor); }
  TCellEditorDate* SlotEditorDate() const { return Editor(FSlotEditorDate); }
  TCellEditorFolder* SlotEditorFolder() const { return Editor(FSlotEditorFolder); }
  TCellEditorFile* SlotEditorFile() const { return Editor(FSlotEditorFile); }
  TCellEditorNumeric* SlotEditorNumeric() const { return Editor(FSlotEditorNumeric); }
  TCellEditorOrderedList* SlotEditorOrderedList() const { return Editor(FSlotEditorOrderedList); }
  TCellEditorSelectList* SlotEditorSelectList() const { return Editor(FSlotEditorSelectList); }
  TCellEditorSeriesKey* SlotEditorSeriesKey() const { return Editor(FSlotEditorSeriesKey); }
  TCellClickerShowSubject* SlotEditorShowAgent() const { return Editor(FSlotEditorShowAgent); }
  TCellEditorText* SlotEditorText() const { return Editor(FSlotEditorText); }
  // The editor open in the current cell; nil outside editor mode.
  TCustomCellEditor* GetActiveEditor() const;

  void SetOnGetDefaultSlot(TEventGetSlot AEvent) { FOnGetDefaultSlot = std::move(AEvent); }
  void SetOnGetSlotCaptionText(TEventSlotText AEvent) { FOnGetSlotCaptionText = std::move(AEvent); }
  void SetOnGetSlotEditor(TEventSlotEditor AEvent) { FOnGetSlotEditor = std::move(AEvent); }
  void SetOnGetSlotFontColor(TEventSlotIntegerBooleanToColor AEvent) {
    FOnGetSlotFontColor = std::move(AEvent);
  }
  void SetOnGetSlotValueText(TEventSlotText AEvent) { FOnGetSlotValueText = std::move(AEvent); }
  void SetOnIsSortedSlot(TEventSlotBoolean AEvent) { FOnIsSortedSlot = std::move(AEvent); }
  void SetOnIsVisibleSlot(TEventSlotBoolean AEvent) { FOnIsVisibleSlot = std::move(AEvent); }
  void SetOnKeyPreview(TEventKeyPreview AEvent) { FOnKeyPreview = std::move(AEvent); }
  void SetOnSlotClick(TEventSlotClick AEvent) { FOnSlotClick = std::move(AEvent); }
  void SetOnSlotDragDrop(TEventSlotDragDrop AEvent) { FOnSlotDragDrop = std::move(AEvent); }
  void SetOnSlotDragOver(TEventSlotDragOver AEvent) { FOnSlotDragOver = std::move(AEvent); }
  void SetOnSlotSelected(TEventSlot AEvent) { FOnSlotSelected = std::move(AEvent); }
  void SetOnSlotValueClick(TEventSlotClick AEvent) { FOnSlotValueClick = std::move(AEvent); }
  // Goes to the select-list, ordered-list and check-list editors.
  void SetOnIsValidListValue(const TEventSlotIntegerObjectToBoolean& AEvent);
  // The agent's conversions between slot values and the text editors' texts.
  void SetOnSlotValueToEditText(const TEventSlotToEditText& AEvent);
  void SetOnEditTextToSlotValue(const TEventEditTextToSlotValue& AEvent);
  // Shows the window of an agent that an Agent slot names (the agent clicker).
  void SetOnShowAgent(const TEventShowAgent& AEvent);

  // The grid's editors, as the grid asks for them cell by cell.
  QWidget* CreateCellEditor(QWidget* AParent, int ARow, int ACol) override;
  void LoadCellEditor(QWidget* AEditor, int ARow, int ACol) override;
  bool CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) override;
  bool KeepCellEditor(QWidget* AEditor) override;
  bool CommitsShownText(int ARow, int ACol) override;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  // The cell editors are made when first asked for: most windows never open most of them.
  template <class T> T* Editor(T*& AField) const {
    if (!AField) {
      AField = new T(viewport(), const_cast<TSlotListEditor*>(this));
      EditorMade(AField);
    }
    return AField;
  }
  // Gives a new editor the events set so far; it takes its height from the grid itself.
  void EditorMade(TCustomCellEditor* AEditor) const;
  // The text editors (plain, folder, file) made so far.
  QList<TCellEditorText*> MadeTextEditors() const;
  TCustomCellEditor* SelectSlotEditor(TSlot* ASlot, int ARow);
  void FillRow(TSlot* ASlot, int ARow);
  void FormatRow(int ARow);
  void ToggleSlotGroup(TSlot* ASlot);
  // Shows or hides the children of every group as their masters answer.
  void SyncGroupRows();
  QColor GetCellColor(int ARow) const;
  QColor GetCellFontColor(TSlot* ASlot, int ACol, bool AIsActiveRow) const;
  QString CaptionText(TSlot* ASlot) const;
  QString ValueText(TSlot* ASlot) const;
  void CellEdited(int ARow, int ACol);
  void CurrentCellChanged(int ARow, int ACol, int APreviousRow);
  void EditorClosed();
  void StartSlotDrag();
  bool DragTarget(const QPoint& APos, const QMimeData* AData, TSlot*& ATarget, TSlot*& ADragSlot,
                  TRecord*& ADragRecord, TObject*& ADragAgent) const;
  static TShiftState ShiftOf(const QMouseEvent* AEvent, bool ADouble);

  int FVisibleCount{0};
  TEventSlotBoolean FOnIsVisibleSlot;
  int FActiveSlotIndex{-1};
  TSlotList* FSlots{nullptr};
  TEventSlotText FOnGetSlotCaptionText;
  TEventSlotText FOnGetSlotValueText;
  ISlotAgent* FAgent{nullptr};
  // Set when the agent is a window-side object that can go away before this grid.
  QPointer<QObject> FAgentGuard;
  bool FAgentGuarded{false};
  TEventSlot FOnSlotSelected;
  TEventSlotClick FOnSlotClick;
  TEventSlotEditor FOnGetSlotEditor;
  TEventSlotIntegerObjectToBoolean FOnIsValidListValue;
  TEventSlotToEditText FOnSlotValueToEditText;
  TEventEditTextToSlotValue FOnEditTextToSlotValue;
  TEventShowAgent FOnShowAgent;
  mutable TCellEditorBoolean* FSlotEditorBoolean{nullptr};
  mutable TCellClickerShowSubject* FSlotEditorShowAgent{nullptr};
  mutable TCellEditorNumeric* FSlotEditorNumeric{nullptr};
  mutable TCellEditorText* FSlotEditorText{nullptr};
  mutable TCellEditorCheckList* FSlotEditorCheckList{nullptr};
  mutable TCellEditorOrderedList* FSlotEditorOrderedList{nullptr};
  mutable TCellEditorSelectList* FSlotEditorSelectList{nullptr};
  mutable TCellEditorFile* FSlotEditorFile{nullptr};
  mutable TCellEditorDate* FSlotEditorDate{nullptr};
  mutable TCellEditorFolder* FSlotEditorFolder{nullptr};
  mutable TCellClicker* FSlotEditorClick{nullptr};
  mutable TCellEditorColor* FSlotEditorColor{nullptr};
  int TopRowBeforeEditing{0};
  bool FAutoExpandSlotGroups{true};
  TEventKeyPreview FOnKeyPreview;
  TEventSlotDragDrop FOnSlotDragDrop;
  TEventSlotDragOver FOnSlotDragOver;
  TEventSlotClick FOnSlotValueClick;
  int FDragStep{5};
  int FClickedX{-1};
  int FClickedY{-1};
  TEventSlotBoolean FOnIsSortedSlot;
  bool FShowSystemSlots{false};
  TEventGetSlot FOnGetDefaultSlot;
  bool FTotalExpandSlotGroups{false};
  mutable TCellEditorSeriesKey* FSlotEditorSeriesKey{nullptr};
  TEventSlotIntegerBooleanToColor FOnGetSlotFontColor;

  QMenu* FPopupMenu{nullptr};
  bool FAutoPopup{true};
  // The editor the grid asked for last, to be loaded once when it opens.
  QPointer<TCustomCellEditor> FOpening;
  int FRowHeightBeforeEditing{-1};
  int FEditedRow{-1};
  bool FBuilding{false};
  bool FCommitting{false};
  bool FSettingActive{false};
  bool FInitialized{false};
};
