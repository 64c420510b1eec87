// The in-place editors of the slot grid: the shared editing protocol, one editor per kind of slot
// value, and the list editors for select lists, check lists and ordered lists.
#pragma once

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QRadioButton>
#include <QString>
#include <QToolButton>

#include <functional>

class QAction;
class QMenu;
class QTimer;
class TGrid;
class TObject;
class TSlot;

// Keys and buttons held at a click or key press.
struct TShiftState {
  Qt::KeyboardModifiers Keys;
  Qt::MouseButtons Buttons;
  bool Double{false};
  bool operator==(const TShiftState&) const = default;
};

// Whether a list editor offers the value-list element at an index (with its record or agent).
using TEventSlotIntegerObjectToBoolean =
    std::function<bool(TSlot* ASlot, int AIndex, TObject* AValueObject)>;
// The text an edit box shows for a slot value, and the value a typed text stands for.
using TEventSlotToEditText = std::function<QString(TSlot* ASlot)>;
using TEventEditTextToSlotValue = std::function<QString(TSlot* ASlot, const QString& AEditText)>;
// Asks the user for a folder or file starting at APath; false when nothing was chosen.
using TEventBrowsePath = std::function<bool(QWidget* AParent, QString& APath)>;
// Shows the window of an agent that a slot names.
using TEventShowAgent = std::function<void(TObject* AAgent)>;
using TEventMoveListItem = std::function<void(int ACurIndex, int ANewIndex)>;

class TCustomCellEditor;

// Tells the user, under "Range Check", that a typed number beyond the limits was refused.
void InformOutOfRange(double AMin, double AMax, bool AInteger);
void InformOutOfRange(const TSlot* ASlot);

// The flat button panel on an editor's right edge.
class TCustomControlPanel : public QWidget {
  Q_OBJECT

public:
  explicit TCustomControlPanel(QWidget* AParent);
};

// A flat button of a control panel; it never takes the focus from the input control.
class TCustomControlSpeedButton : public QToolButton {
  Q_OBJECT

public:
  explicit TCustomControlSpeedButton(QWidget* AParent);
};

// The plus and minus buttons: a press starts stepping, a release stops it.
class TSpeedButtonNumericPlusMinus : public TCustomControlSpeedButton {
  Q_OBJECT

public:
  TSpeedButtonNumericPlusMinus(QWidget* AParent, int AStepSign);
  int StepSign() const { return FStepSign; }

signals:
  void stepPressed(int AStepSign, Qt::KeyboardModifiers AModifiers);
  void stepReleased();

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  int FStepSign{1};
};

// A button with a downward arrow that opens a list or a calendar.
class TSpeedButtonDropDown : public TCustomControlSpeedButton {
  Q_OBJECT

public:
  explicit TSpeedButtonDropDown(QWidget* AParent);
};

class TSpeedButtonComboDropDown : public TSpeedButtonDropDown {
  Q_OBJECT

public:
  using TSpeedButtonDropDown::TSpeedButtonDropDown;
};

class TSpeedButtonDateDropDown : public TSpeedButtonDropDown {
  Q_OBJECT

public:
  using TSpeedButtonDropDown::TSpeedButtonDropDown;
};

// The "..." button of the folder and file editors.
class TSpeedButtonExternal : public TCustomControlSpeedButton {
  Q_OBJECT

public:
  explicit TSpeedButtonExternal(QWidget* AParent);
};

// A frameless edit box whose text is mirrored in the owning editor's caption.
class TCustomControlEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TCustomControlEdit(TCustomCellEditor* AEditor);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
};

class TCellEditorNumeric;

// Takes only what a number of the slot's kind can hold.
class TEditNumeric : public TCustomControlEdit {
  Q_OBJECT

public:
  explicit TEditNumeric(TCellEditorNumeric* AEditor);
  // Whether a typed character is accepted at the caret.
  bool AcceptsChar(QChar AChar) const;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  TCellEditorNumeric* FNumericEditor{nullptr};
};

// A drop-down list that remembers whether its list was closed since the editor was entered.
class TCustomControlComboBox : public QComboBox {
  Q_OBJECT

public:
  explicit TCustomControlComboBox(TCustomCellEditor* AEditor);
  bool ClosedUp() const { return FClosedUp; }
  void SetClosedUp(bool AValue) { FClosedUp = AValue; }
  TCustomCellEditor* Editor() const { return FEditor; }
  void hidePopup() override;

protected:
  // Typing drops the list down.
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  bool FClosedUp{false};
  TCustomCellEditor* FEditor{nullptr};
};

class TComboBoxCombo : public TCustomControlComboBox {
  Q_OBJECT

public:
  using TCustomControlComboBox::TCustomControlComboBox;
};

// One part of a series key: the records of one code table, then "<none>".
class TSeriesKeyComboBox : public TCustomControlComboBox {
  Q_OBJECT

public:
  TSeriesKeyComboBox(TCustomCellEditor* AEditor, const QString& ATableName);
  QString TableName() const { return FTableName; }
  void Build();
  // Selects the record with that ID; "<none>" when there is none.
  void SetValueID(int AID);
  // The selected record's ID; -1 for "<none>".
  int ValueID() const;

private:
  QString FTableName;
};

class TSeriesKeyPanel : public QWidget {
  Q_OBJECT

public:
  TSeriesKeyPanel(TCustomCellEditor* AEditor, const QString& ATableName);
  TSeriesKeyComboBox* ComboBox() const { return FComboBox; }

protected:
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  TSeriesKeyComboBox* FComboBox{nullptr};
  QWidget* FBorder{nullptr};
};

class TRadioButtonBoolean : public QRadioButton {
  Q_OBJECT

public:
  TRadioButtonBoolean(const QString& ACaption, QWidget* AParent);
};

class TDateTimePickerDate : public QDateTimeEdit {
  Q_OBJECT

public:
  explicit TDateTimePickerDate(QWidget* AParent);
  bool IsTimeKind() const { return FTimeKind; }
  void SetTimeKind(bool ATimeKind);
  // Presses the picker's own drop-down arrow, which opens the calendar.
  void OpenCalendar();

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  bool FTimeKind{false};
};

// A frameless list filling its editor.
class TCustomControlListBox : public QListWidget {
  Q_OBJECT

public:
  explicit TCustomControlListBox(QWidget* AParent);
};

class TOrderedListBox : public TCustomControlListBox {
  Q_OBJECT

public:
  using TCustomControlListBox::TCustomControlListBox;
};

class TInputControlCheckListBox : public TCustomControlListBox {
  Q_OBJECT

public:
  using TCustomControlListBox::TCustomControlListBox;
};

class TInputControlColor : public TCustomControlComboBox {
  Q_OBJECT

public:
  explicit TInputControlColor(TCustomCellEditor* AEditor);
  // The colour as the core keeps it (red in the lowest byte); the custom entry takes any other.
  void SetColorValue(quint32 AColor);
  quint32 ColorValue() const;
  // Asks the user for the custom colour; replaceable so the dialog can be left out.
  std::function<bool(QWidget* AParent, quint32& AColor)> OnPickCustomColor;

private:
  void AddColor(const QString& AName, quint32 AColor);
  void SetCustomColor(quint32 AColor);
  int FCustomIndex{-1};
  int FLastIndex{0};
};

// The toolkit's "none" colour value.
constexpr quint32 CellEditorColorNone = 0x1FFFFFFF;

// The protocol every in-place editor follows: SetSlot loads a slot's value text, the user edits,
// leaving computes the value text on exit, and ValueHasChanged tells the grid whether to write it.
class TCustomCellEditor : public QFrame {
  Q_OBJECT

public:
  TCustomCellEditor(QWidget* AOwner, TGrid* AGrid);
  ~TCustomCellEditor() override;

  TSlot* Slot() const { return FSlot; }
  virtual void SetSlot(TSlot* ASlot);
  virtual void SetEditText(const QString& AText);
  virtual QString GetEditText() const;
  virtual int GetMinHeight() const { return FMinHeight; }
  int MinHeight() const { return GetMinHeight(); }
  void SetMinHeight(int AValue) { FMinHeight = AValue; }
  virtual void ArrangeControls();
  // Entering clears the cancel flag and focuses the input control; leaving computes ValueOnExit.
  virtual void DoEnter();
  virtual void DoExit();

  // Up, Down, Enter and Escape behave alike in every editor; AKey becomes 0 when consumed.
  void ControlKeyDown(int& AKey, Qt::KeyboardModifiers AShift);
  void CancelEdit();
  // Computes the value on exit and leaves the grid's editor mode, which commits it.
  void EndEdit();

  bool ValueHasChanged() const { return !FCanceled && FValueOnExit != FValueOnEnter; }
  QString ValueOnEnter() const { return FValueOnEnter; }
  QString ValueOnExit() const { return FValueOnExit; }
  bool Canceled() const { return FCanceled; }
  // True from leaving until the next entering.
  bool Exited() const { return FExited; }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AText);
  QWidget* InputControl() const { return FInputControl; }
  TCustomControlPanel* ControlPanel() const { return FControlPanel; }
  TGrid* ProfGrid() const { return FProfGrid; }
  // Puts the key filter in front of every other filter of the editor panel.
  void RaiseKeyFilter();

protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  // A control whose keys reach ControlKeyDown first and whose losing the focus leaves the editor.
  void AddControl(QWidget* AControl);
  void SetInputControl(QWidget* AControl);
  // Shows the control panel with that width, or hides it.
  void ShowControlPanel(bool AShow, int AWidth = -1);
  // The width of the control panel when it shows; 0 when it is hidden.
  int ShownPanelWidth() const;
  // Choosing an entry of the box with its list closed ends the edit; entering opens it anew.
  void EndEditOnChoice(TCustomControlComboBox* ABox);
  // Opens the editor again on the grid's current cell.
  void ReopenEditor();
  void MoveGridRow(int ADelta);

  int FMinHeight{0};
  QString FValueOnEnter;
  QString FValueOnExit;
  bool FCanceled{false};

private:
  class TKeyFilter;
  bool FilterEvent(QObject* AWatched, QEvent* AEvent);

  TSlot* FSlot{nullptr};
  TGrid* FProfGrid{nullptr};
  QWidget* FInputControl{nullptr};
  TCustomControlPanel* FControlPanel{nullptr};
  TKeyFilter* FKeyFilter{nullptr};
  QString FCaption;
  bool FExited{true};
};

class TCellEditorText : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellEditorText(QWidget* AOwner, TGrid* AGrid);
  TCustomControlEdit* Edit() const { return FEdit; }
  void SetEditText(const QString& AText) override;
  void DoExit() override;
  void ArrangeControls() override;
  // A null character shows the text; any other hides it.
  QChar PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(QChar AChar);
  // The agent's conversions; without them the edit text is the value text.
  void SetOnSlotValueToEditText(TEventSlotToEditText AEvent) {
    FOnSlotValueToEditText = std::move(AEvent);
  }
  void SetOnEditTextToSlotValue(TEventEditTextToSlotValue AEvent) {
    FOnEditTextToSlotValue = std::move(AEvent);
  }

protected:
  TCustomControlEdit* FEdit{nullptr};

private:
  QChar FPasswordChar;
  TEventSlotToEditText FOnSlotValueToEditText;
  TEventEditTextToSlotValue FOnEditTextToSlotValue;
};

class TCellEditorFolder : public TCellEditorText {
  Q_OBJECT

public:
  TCellEditorFolder(QWidget* AOwner, TGrid* AGrid);
  TSpeedButtonExternal* ButtonBrowse() const { return FButtonBrowse; }
  // Asks for a folder (a file in the file editor) and commits the choice.
  virtual void Browse();
  // Replaces the dialog (the program's folder browser, or a stand-in in tests).
  void SetOnBrowse(TEventBrowsePath AEvent) { FOnBrowse = std::move(AEvent); }

protected:
  virtual bool RunBrowser(QString& APath);
  TEventBrowsePath FOnBrowse;

private:
  TSpeedButtonExternal* FButtonBrowse{nullptr};
};

class TCellEditorFile : public TCellEditorFolder {
  Q_OBJECT

public:
  TCellEditorFile(QWidget* AOwner, TGrid* AGrid);

protected:
  bool RunBrowser(QString& APath) override;
};

class TCellEditorNumeric : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellEditorNumeric(QWidget* AOwner, TGrid* AGrid);
  double Increment() const { return FIncrement; }
  void SetIncrement(double AValue) { FIncrement = AValue; }
  double ValueMin() const { return FValueMin; }
  void SetValueMin(double AValue) { FValueMin = AValue; }
  double ValueMax() const { return FValueMax; }
  void SetValueMax(double AValue) { FValueMax = AValue; }
  bool IntegerOnly() const;
  bool ObserveRange() const { return FValueMin != FValueMax; }
  void SetShowButtons(bool AShow);
  TEditNumeric* EditNumeric() const { return FEditNumeric; }
  TSpeedButtonNumericPlusMinus* ButtonPlus() const { return FSpeedButtonPlus; }
  TSpeedButtonNumericPlusMinus* ButtonMinus() const { return FSpeedButtonMinus; }
  QTimer* Timer() const { return FTimer; }
  int TimerStep() const { return FTimerStep; }

  void SetEditText(const QString& AText) override;
  QString GetEditText() const override;
  // A typed number beyond the range is refused: the value on enter stays.
  void DoExit() override;
  void ArrangeControls() override;
  void StepValue();
  void ShowValue(double AValue);

private:
  void StartStepping(int AStepSign, Qt::KeyboardModifiers AModifiers);
  double FIncrement{1.0};
  double FValueMax{0.0};
  double FValueMin{0.0};
  int FTimerStep{1};
  QString FShownOnEnter;
  QTimer* FTimer{nullptr};
  TEditNumeric* FEditNumeric{nullptr};
  TSpeedButtonNumericPlusMinus* FSpeedButtonPlus{nullptr};
  TSpeedButtonNumericPlusMinus* FSpeedButtonMinus{nullptr};
};

class TCellEditorBoolean : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellEditorBoolean(QWidget* AOwner, TGrid* AGrid);
  TRadioButtonBoolean* RadioButtonYes() const { return FRadioButtonYes; }
  TRadioButtonBoolean* RadioButtonNo() const { return FRadioButtonNo; }
  void SetSlot(TSlot* ASlot) override;
  void SetEditText(const QString& AText) override;
  QString GetEditText() const override;
  void ArrangeControls() override;
  void DoEnter() override;

private:
  TRadioButtonBoolean* FRadioButtonYes{nullptr};
  TRadioButtonBoolean* FRadioButtonNo{nullptr};
};

class TCellEditorDate : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellEditorDate(QWidget* AOwner, TGrid* AGrid);
  TDateTimePickerDate* Picker() const { return FPicker; }
  TSpeedButtonDateDropDown* ButtonDropDown() const { return FButtonDropDown; }
  void SetSlot(TSlot* ASlot) override;
  void SetEditText(const QString& AText) override;
  QString GetEditText() const override;
  void ArrangeControls() override;
  void DoEnter() override;

private:
  TDateTimePickerDate* FPicker{nullptr};
  TSpeedButtonDateDropDown* FButtonDropDown{nullptr};
  QDate FDateShownForEmpty; // the date an empty value opened at; null otherwise
};

class TCellEditorColor : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellEditorColor(QWidget* AOwner, TGrid* AGrid);
  TInputControlColor* ColorBox() const { return FColorBox; }
  void SetEditText(const QString& AText) override;
  QString GetEditText() const override;
  void ArrangeControls() override;
  void DoEnter() override;

private:
  TInputControlColor* FColorBox{nullptr};
};

class TCellEditorSeriesKey : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellEditorSeriesKey(QWidget* AOwner, TGrid* AGrid);
  // Series type, display type, frequency, adjustment type.
  TSeriesKeyPanel* Panel(int APart) const { return FPanels[APart]; }
  void SetSlot(TSlot* ASlot) override;
  void SetEditText(const QString& AText) override;
  void ArrangeControls() override;

private:
  void PartChanged(int APart);
  TSeriesKeyPanel* FPanels[4]{};
  bool FLoading{false};
};

// Shows its caption as a link; a click runs OnExecute.
class TCellClicker : public TCustomCellEditor {
  Q_OBJECT

public:
  TCellClicker(QWidget* AOwner, TGrid* AGrid);
  void SetOnExecute(std::function<void()> AEvent) { FOnExecute = std::move(AEvent); }
  virtual void Execute();

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  std::function<void()> FOnExecute;
};

// Shows the window of the agent the slot names.
class TCellClickerShowSubject : public TCellClicker {
  Q_OBJECT

public:
  TCellClickerShowSubject(QWidget* AOwner, TGrid* AGrid);
  void Execute() override;
  void SetOnShowAgent(TEventShowAgent AEvent) { FOnShowAgent = std::move(AEvent); }

private:
  TEventShowAgent FOnShowAgent;
};

// One entry of a list editor: its text, the record or agent behind it, and the position of its
// element in the slot's value list (which survives sorting, filtering and "<none>").
struct TCellListEntry {
  QString Text;
  TObject* Object{nullptr};
  int ValueIndex{-1};
  QString Entry; // the internal entry text (an ID, an identity, a string)
};

class TCustomCellEditorList : public TCustomCellEditor {
  Q_OBJECT

public:
  using TCustomCellEditor::TCustomCellEditor;
  void SetSlot(TSlot* ASlot) override;
  virtual void FillList();
  virtual void SetSorted(bool ASorted) { FSorted = ASorted; }
  bool Sorted() const { return FSorted; }
  virtual QList<TCellListEntry> GetStrings() const { return FEntries; }
  QList<TCellListEntry> Strings() const { return GetStrings(); }
  bool IsValidListValue(int AIndex, TObject* AValueObject) const;
  void SetOnIsValidListValue(TEventSlotIntegerObjectToBoolean AEvent) {
    FOnIsValidListValue = std::move(AEvent);
  }

protected:
  // The value list's elements that the filter passes, sorted when asked.
  QList<TCellListEntry> ValueListEntries() const;
  // The value-list entry text of a shown entry.
  QString EntryValue(const TCellListEntry& AEntry) const;
  QList<TCellListEntry> FEntries;
  bool FSorted{false};

private:
  TEventSlotIntegerObjectToBoolean FOnIsValidListValue;
};

class TCustomCellEditorIndexed : public TCustomCellEditorList {
  Q_OBJECT

public:
  using TCustomCellEditorList::TCustomCellEditorList;
  void SetSlot(TSlot* ASlot) override;
  void FillList() override;
  void DoExit() override;
  virtual void SetItemIndex(int AIndex) = 0;
  virtual int GetItemIndex() const = 0;
  int ItemIndex() const { return GetItemIndex(); }
  int IndexOffset() const { return FIndexOffset; }

protected:
  virtual void ShowEntries() = 0;
  // The slot's value names no entry: nothing is chosen until the user picks one.
  virtual void ShowNoChoice();
  int FIndexOffset{0};
};

class TCellEditorSelectList : public TCustomCellEditorIndexed {
  Q_OBJECT

public:
  TCellEditorSelectList(QWidget* AOwner, TGrid* AGrid);
  TComboBoxCombo* ComboBox() const { return FComboBox; }
  TSpeedButtonComboDropDown* ButtonDropDown() const { return FSpeedButtonDropDown; }
  bool SelectOnly() const { return FSelectOnly; }
  void SetSelectOnly(bool AValue);
  void SetEditText(const QString& AText) override;
  void SetItemIndex(int AIndex) override;
  int GetItemIndex() const override;
  void ArrangeControls() override;
  void DoEnter() override;

protected:
  void ShowEntries() override;
  void ShowNoChoice() override;

private:
  QWidget* FPanelDistance{nullptr};
  TComboBoxCombo* FComboBox{nullptr};
  TSpeedButtonComboDropDown* FSpeedButtonDropDown{nullptr};
  bool FSelectOnly{true};
};

class TCellEditorCheckList : public TCustomCellEditorList {
  Q_OBJECT

public:
  TCellEditorCheckList(QWidget* AOwner, TGrid* AGrid);
  TInputControlCheckListBox* CheckListBox() const { return FCheckListBox; }
  QString CheckValue() const { return FCheckValue; }
  void SetSlot(TSlot* ASlot) override;
  void FillList() override;
  int GetMinHeight() const override;
  void DoExit() override;

private:
  void ReadCheckValue();
  TInputControlCheckListBox* FCheckListBox{nullptr};
  QString FCheckValue;
  bool FLoading{false};
};

class TCellEditorOrderedList : public TCustomCellEditorIndexed {
  Q_OBJECT

public:
  TCellEditorOrderedList(QWidget* AOwner, TGrid* AGrid);
  TOrderedListBox* ListBox() const { return FListBox; }
  QMenu* PopupMenuMove() const { return FPopupMenuMove; }
  QAction* MenuItemTop() const { return FMenuItemTop; }
  QAction* MenuItemUp() const { return FMenuItemUp; }
  QAction* MenuItemDown() const { return FMenuItemDown; }
  QAction* MenuItemBottom() const { return FMenuItemBottom; }
  bool MovingEnabled() const { return FMovingEnabled; }
  void SetMovingEnabled(bool AValue);
  void SetOnMoveListItem(TEventMoveListItem AEvent) { FOnMoveListItem = std::move(AEvent); }
  void SetOnClick(std::function<void()> AEvent) { FOnClick = std::move(AEvent); }
  void Clear();

  void SetSlot(TSlot* ASlot) override;
  void FillList() override;
  int GetMinHeight() const override;
  void SetItemIndex(int AIndex) override;
  int GetItemIndex() const override;
  void DoExit() override;
  // Enables the moves that the selected entry allows, as the menu does when it pops up.
  void UpdateMenuItems();

protected:
  void ShowEntries() override;

private:
  void MoveSelected(int ATarget);
  TOrderedListBox* FListBox{nullptr};
  QMenu* FPopupMenuMove{nullptr};
  QAction* FMenuItemTop{nullptr};
  QAction* FMenuItemUp{nullptr};
  QAction* FMenuItemDown{nullptr};
  QAction* FMenuItemBottom{nullptr};
  bool FMovingEnabled{false};
  TEventMoveListItem FOnMoveListItem;
  std::function<void()> FOnClick;
};
