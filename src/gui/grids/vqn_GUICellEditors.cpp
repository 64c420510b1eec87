/*
 * Implements the editors that a grid opens inside a cell: text, folder, file, number, yes/no,
 * date, colour, series key, clickable cells and lists. SetSlot loads a value through SetEditText,
 * DoEnter sets the focus, and DoExit leaves the result in FValueOnExit before the grid's edit is
 * ended. One key filter per editor sees the keys and focus changes of its controls first, and
 * turns the plain arrow, Enter and Escape keys into moves, commits and cancels. Numbers and dates
 * exist in two forms, the screen form in the controls and the storage form in the slot, and the
 * editors convert between them.
 */
#include "gui/grids/vqn_GUICellEditors.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/dialogs/folderBrowse.h"
#include "gui/grids/vqn_GUIGrid.h"

namespace {

const QColor KActiveRowColor(226, 226, 226);

// One text for the empty choice, shared by the series boxes, the optional first list entry and the
// placeholder of the select list.
QString NoneEntryText() {
  return QStringLiteral("<none>");
}

// Day 0 of TDateTime.
QDate DateEpoch() {
  return QDate(1899, 12, 30);
}

QDate SerialToDate(TDateTime AValue) {
  // Rounding down drops the time of day: 2.75 is 18:00 on 1 January 1900 and gives that date.
  return DateEpoch().addDays(qint64(std::floor(AValue)));
}

TDateTime DateToSerial(const QDate& ADate) {
  return TDateTime(DateEpoch().daysTo(ADate));
}

QTime SerialToTime(TDateTime AValue) {
  const double fraction = AValue - std::floor(AValue);
  // 0.75 gives 64800000 milliseconds, which is 18:00. A fraction just below 1 can round up to the
  // full 86400000, which is no valid time of day, so the remainder turns it into 0:00.
  const int msecs = int(std::llround(fraction * 86400000.0)) % 86400000;
  return QTime::fromMSecsSinceStartOfDay(msecs);
}

TDateTime TimeToSerial(const QTime& ATime) {
  return ATime.msecsSinceStartOfDay() / 86400000.0;
}

// The screen form of dates and times in the picker's pattern language.
QString PickerDateFormat() {
  // Qt's pattern letters depend on their case: MM is the month here, while mm in PickerTimeFormat
  // stands for the minutes.
  const QChar sep = GUIFormatText().FormatSettings1().DateSeparator;
  return QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yyyy");
}

QString PickerTimeFormat() {
  const QChar sep = GUIFormatText().FormatSettings1().TimeSeparator;
  return QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss");
}

// Reads a number as the user typed it; StorageTextToFloat does the same for slot values. Mixing
// them up would misread numbers where the two decimal separators differ. Text that does not
// convert counts as 0, so no exception leaves a key or timer handler.
double ScreenTextToFloat(const QString& AText) {
  try {
    return GUIFormatText().TextToFloat(AText);
  } catch (const EConvertError&) {
    return 0;
  }
}

double StorageTextToFloat(const QString& AText) {
  try {
    return ALTFormatText().TextToFloat(AText);
  } catch (const EConvertError&) {
    return 0;
  }
}

// Without a row there is nothing to measure, so the font's height plus 2 stands in for it.
int ListItemHeight(const QListWidget* AList) {
  if (AList->count() > 0) return std::max(AList->sizeHintForRow(0), 1);
  return AList->fontMetrics().height() + 2;
}

// A list editor's row holds every entry, but no more than the grid shows: a long list scrolls.
int ListMinHeight(const QListWidget* AList, int AMinHeight, const TGrid* AGrid) {
  // Ten rows of 18 ask for 181. In a grid with a viewport 150 high they get 150 and the list
  // scrolls, but AMinHeight is kept even if the viewport is lower than that.
  const int height = std::max(AMinHeight, AList->count() * ListItemHeight(AList) + 1);
  return AGrid ? std::min(height, std::max(AMinHeight, AGrid->viewport()->height())) : height;
}

} // namespace

// --- building blocks ---

TCustomControlPanel::TCustomControlPanel(QWidget* AParent) : QWidget(AParent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
}

TCustomControlSpeedButton::TCustomControlSpeedButton(QWidget* AParent) : QToolButton(AParent) {
  setAutoRaise(true);
  // A click on the button leaves the focus in the input control, so typing can go on afterwards.
  setFocusPolicy(Qt::NoFocus);
}

TSpeedButtonNumericPlusMinus::TSpeedButtonNumericPlusMinus(QWidget* AParent, int AStepSign)
    : TCustomControlSpeedButton(AParent), FStepSign(AStepSign) {
  setText(AStepSign > 0 ? QStringLiteral("+") : QStringLiteral("\u2212"));
}

void TSpeedButtonNumericPlusMinus::mousePressEvent(QMouseEvent* AEvent) {
  TCustomControlSpeedButton::mousePressEvent(AEvent);
  // Stepping starts on the press and not on the click, so holding the button down repeats it until
  // mouseReleaseEvent reports the end.
  if (AEvent->button() == Qt::LeftButton) emit stepPressed(FStepSign, AEvent->modifiers());
}

void TSpeedButtonNumericPlusMinus::mouseReleaseEvent(QMouseEvent* AEvent) {
  TCustomControlSpeedButton::mouseReleaseEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton) emit stepReleased();
}

TSpeedButtonDropDown::TSpeedButtonDropDown(QWidget* AParent) : TCustomControlSpeedButton(AParent) {
  setArrowType(Qt::DownArrow);
}

TSpeedButtonExternal::TSpeedButtonExternal(QWidget* AParent) : TCustomControlSpeedButton(AParent) {
  setText(QStringLiteral("..."));
}

TCustomControlEdit::TCustomControlEdit(TCustomCellEditor* AEditor) : QLineEdit(AEditor) {
  setFrame(false);
  // Keeps the editor's caption equal to the text while it is being typed.
  connect(this, &QLineEdit::textChanged, AEditor, &TCustomCellEditor::SetCaption);
}

void TCustomControlEdit::keyPressEvent(QKeyEvent* AEvent) {
  // The key filter takes a plain Enter before it gets here. With Shift, Ctrl or Alt held it comes
  // through and is swallowed, so QLineEdit does not act on it.
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
    AEvent->accept();
    return;
  }
  QLineEdit::keyPressEvent(AEvent);
}

TEditNumeric::TEditNumeric(TCellEditorNumeric* AEditor)
    : TCustomControlEdit(AEditor), FNumericEditor(AEditor) {}

// Judges one character against the present text and not the text as a whole; whatever still does
// not read as a number counts as 0 in ScreenTextToFloat.
bool TEditNumeric::AcceptsChar(QChar AChar) const {
  const QChar separator = GUIFormatText().DecimalSeparator();
  const QString current = text();
  if (AChar == separator) return !current.contains(separator) && !FNumericEditor->IntegerOnly();
  if (AChar == QLatin1Char('-')) {
    // With a selection its start counts as the caret, because the typed character replaces the
    // selection. A minus over a fully selected "12" is therefore accepted, while one typed behind
    // the 1 is refused.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    if (caret != 0 || current.contains(QLatin1Char('-'))) return false;
    // An enforced range of 0 to 100 leaves no use for a minus sign, so it cannot be typed at all.
    return !(FNumericEditor->ObserveRange() && FNumericEditor->ValueMin() >= 0);
  }
  return (AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9')) || AChar == QLatin1Char('\b');
}

void TEditNumeric::keyPressEvent(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    AEvent->accept();
    return;
  }
  // Keys without a character (arrows, Delete) are editing moves, not input.
  const QString typed = AEvent->text();
  if (typed.isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    QLineEdit::keyPressEvent(AEvent);
    return;
  }
  // Clipboard shortcuts arrive as control characters and are refused like any other.
  if (!AcceptsChar(typed.at(0))) {
    AEvent->accept();
    return;
  }
  QLineEdit::keyPressEvent(AEvent);
}

TCustomControlComboBox::TCustomControlComboBox(TCustomCellEditor* AEditor)
    : QComboBox(AEditor), FEditor(AEditor) {
  setMaxVisibleItems(20);
}

void TCustomControlComboBox::hidePopup() {
  QComboBox::hidePopup();
  // Records that the list was open and has closed. It stays set until SetClosedUp(false), which
  // editors call on entry; EndEditOnChoice relies on it.
  FClosedUp = true;
}

void TCustomControlComboBox::keyPressEvent(QKeyEvent* AEvent) {
  const QString typed = AEvent->text();
  const bool typing = !typed.isEmpty() && typed.at(0).isPrint() &&
                      !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  QComboBox::keyPressEvent(AEvent);
  // The base has handled the key by now, so its search by letter has already moved the choice when
  // the list opens.
  if (typing && !isEditable() && !view()->isVisible()) showPopup();
}

TSeriesKeyComboBox::TSeriesKeyComboBox(TCustomCellEditor* AEditor, const QString& ATableName)
    : TCustomControlComboBox(AEditor), FTableName(ATableName) {}

void TSeriesKeyComboBox::Build() {
  // Clearing and filling would emit currentIndexChanged, which the series-key editor takes for a
  // choice by the user.
  const QSignalBlocker blocker(this);
  clear();
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(FTableName) : nullptr;
  if (const TRecordList* records = store ? store->Records() : nullptr) {
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (const TRecord* record = records->Records(i)) addItem(record->Caption(), record->IDInt());
  }
  // This entry carries no ID and must stay last: SetValueID falls back to the last entry for an
  // unknown ID, and ValueID returns -1 for an entry without data. If there is no store, it is the
  // only entry.
  addItem(NoneEntryText());
  setCurrentIndex(0);
}

void TSeriesKeyComboBox::SetValueID(int AID) {
  for (int i = 0; i < count(); ++i) {
    const QVariant id = itemData(i);
    if (id.isValid() && id.toInt() == AID) {
      setCurrentIndex(i);
      return;
    }
  }
  setCurrentIndex(count() - 1);
}

int TSeriesKeyComboBox::ValueID() const {
  const QVariant id = currentData();
  return id.isValid() ? id.toInt() : -1;
}

TSeriesKeyPanel::TSeriesKeyPanel(TCustomCellEditor* AEditor, const QString& ATableName)
    : QWidget(AEditor) {
  FComboBox = new TSeriesKeyComboBox(AEditor, ATableName);
  // The box's constructor needs the editor as parent. Moving the box into the panel afterwards
  // lets the panel clip what reaches beyond its edges.
  FComboBox->setParent(this);
  FBorder = new QWidget(this);
  FBorder->setAutoFillBackground(true);
  FBorder->setBackgroundRole(QPalette::Button);
}

void TSeriesKeyPanel::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  // The combo's own arrow lies outside the panel.
  FComboBox->setGeometry(0, -2, width() + 18, height() + 4);
  FBorder->setGeometry(width() - 2, 0, 2, height());
  // The strip shares its 2 pixels with the box, so it has to lie on top to be seen.
  FBorder->raise();
}

TRadioButtonBoolean::TRadioButtonBoolean(const QString& ACaption, QWidget* AParent)
    : QRadioButton(ACaption, AParent) {}

TDateTimePickerDate::TDateTimePickerDate(QWidget* AParent) : QDateTimeEdit(AParent) {
  setCalendarPopup(true);
  setDisplayFormat(PickerDateFormat());
  // QDateTimeEdit accepts nothing before September 1752 by default; this lets earlier dates be
  // entered too.
  setMinimumDate(QDate(100, 1, 1));
}

void TDateTimePickerDate::SetTimeKind(bool ATimeKind) {
  FTimeKind = ATimeKind;
  setCalendarPopup(!ATimeKind);
  setDisplayFormat(ATimeKind ? PickerTimeFormat() : PickerDateFormat());
}

// A full section moves on by itself, so the separator typed after it must not skip the next
// section ("01.01.2020" would otherwise put "01" into the year and end as 0120). Any punctuation
// counts as the separator.
void TDateTimePickerDate::keyPressEvent(QKeyEvent* AEvent) {
  const QString typed = AEvent->text();
  // Over a whole selection (Ctrl+A) the edit would keep parts of the old date: a date typed there
  // starts over in the first section.
  if (typed.size() == 1 && typed.at(0).isDigit() &&
      !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text())
    setSelectedSection(sectionAt(0));
  const bool punctuation = typed.size() == 1 && typed.at(0).isPunct();
  if (!punctuation || AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
    QDateTimeEdit::keyPressEvent(AEvent);
    return;
  }
  const QString text = lineEdit()->text();
  const int caret =
      lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
  // The caret is at the start of a section when the character before it is no digit. In
  // "01.02.2020" with the caret at 3, the character at 2 is a point, so a typed point is dropped.
  // With the caret at 1 the character before it is a digit and the key goes on to the edit.
  const bool atSectionStart = caret > 0 && caret <= text.size() && !text.at(caret - 1).isDigit();
  AEvent->accept();
  if (atSectionStart) return;
  const QString format = displayFormat();
  QChar separator;
  // The first character of the pattern that is no letter is the separator: the point in
  // "dd.MM.yyyy".
  for (const QChar c : format)
    if (!c.isLetter()) {
      separator = c;
      break;
    }
  if (separator.isNull() || typed.at(0) == separator) {
    QDateTimeEdit::keyPressEvent(AEvent);
    return;
  }
  // A slash typed into a date written with points goes on as a point, since the edit knows only
  // the separator of its own pattern.
  QKeyEvent asSeparator(AEvent->type(), 0, AEvent->modifiers(), QString(separator));
  QDateTimeEdit::keyPressEvent(&asSeparator);
}

// QDateTimeEdit has no call that opens its calendar, so a left press is sent to the spot where the
// style puts the arrow. This works even while the editor's own button covers that arrow. A time
// has no calendar, so nothing happens for it.
void TDateTimePickerDate::OpenCalendar() {
  if (FTimeKind) return;
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  const QRect arrow =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  const QPointF at = arrow.center();
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(this, &press);
}

TCustomControlListBox::TCustomControlListBox(QWidget* AParent) : QListWidget(AParent) {
  setFrameShape(QFrame::NoFrame);
}

// Colour numbers keep red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. Each entry
// holds its number as item data, and ColorValue reads the result from there.
TInputControlColor::TInputControlColor(TCustomCellEditor* AEditor)
    : TCustomControlComboBox(AEditor) {
  setIconSize(QSize(16, 12));
  // Standard colours, extended colours, "none", then the custom entry.
  const std::pair<const char*, quint32> colours[] = {
      {"Black", 0x000000}, {"Maroon", 0x000080},      {"Green", 0x008000},
      {"Olive", 0x008080}, {"Navy", 0x800000},        {"Purple", 0x800080},
      {"Teal", 0x808000},  {"Gray", 0x808080},        {"Silver", 0xC0C0C0},
      {"Red", 0x0000FF},   {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
      {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF},     {"Aqua", 0xFFFF00},
      {"White", 0xFFFFFF}, {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6},
      {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
  };
  for (const auto& colour : colours)
    AddColor(QString::fromLatin1(colour.first), colour.second);
  addItem(QStringLiteral("none"), QVariant(qlonglong(CellEditorColorNone)));
  // The count before the entry is added is the index it will get. The entry must stay last,
  // because SetColorValue searches the entries before it only.
  FCustomIndex = count();
  addItem(QStringLiteral("Custom..."), QVariant(qlonglong(0)));
  SetCustomColor(0);
  // The activated signal comes from the user's choices and not from setCurrentIndex, so loading a
  // value cannot open the colour dialog. If the dialog is cancelled, FLastIndex leads back to the
  // entry chosen before.
  connect(this, &QComboBox::activated, this, [this](int AIndex) {
    if (AIndex == FCustomIndex) {
      quint32 colour = quint32(itemData(FCustomIndex).toLongLong());
      bool picked = false;
      if (OnPickCustomColor) {
        picked = OnPickCustomColor(this, colour);
      } else {
        const QColor chosen = QColorDialog::getColor(ColorToQColor(colour), this);
        picked = chosen.isValid();
        if (picked) colour = QColorToColor(chosen);
      }
      if (picked) {
        SetCustomColor(colour);
      } else {
        setCurrentIndex(FLastIndex);
      }
    }
    FLastIndex = currentIndex();
  });
}

void TInputControlColor::AddColor(const QString& AName, quint32 AColor) {
  QPixmap swatch(iconSize());
  swatch.fill(ColorToQColor(AColor));
  addItem(QIcon(swatch), AName, QVariant(qlonglong(AColor)));
}

void TInputControlColor::SetCustomColor(quint32 AColor) {
  QPixmap swatch(iconSize());
  swatch.fill(ColorToQColor(AColor));
  setItemIcon(FCustomIndex, QIcon(swatch));
  setItemData(FCustomIndex, QVariant(qlonglong(AColor)));
}

// 0x0000FF finds the entry "Red" and selects it. 0x123456 matches no entry, so it becomes the
// colour of the custom entry, which is then selected.
void TInputControlColor::SetColorValue(quint32 AColor) {
  for (int i = 0; i < FCustomIndex; ++i) {
    if (quint32(itemData(i).toLongLong()) == AColor) {
      setCurrentIndex(i);
      FLastIndex = i;
      return;
    }
  }
  SetCustomColor(AColor);
  setCurrentIndex(FCustomIndex);
  FLastIndex = FCustomIndex;
}

quint32 TInputControlColor::ColorValue() const {
  return currentIndex() < 0 ? 0 : quint32(currentData().toLongLong());
}

// --- TCustomCellEditor ---

// Sees the keys and focus changes of the editor and its controls before they do.
class TCustomCellEditor::TKeyFilter : public QObject {
public:
  explicit TKeyFilter(TCustomCellEditor* AEditor) : QObject(AEditor), FEditor(AEditor) {}
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    return FEditor->FilterEvent(AWatched, AEvent);
  }

private:
  TCustomCellEditor* FEditor{nullptr};
};

TCustomCellEditor::TCustomCellEditor(QWidget* AOwner, TGrid* AGrid)
    : QFrame(AOwner), FProfGrid(AGrid) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  hide();
  FMinHeight = AGrid ? AGrid->DefaultRowHeight() + 2 : 0;
  FControlPanel = new TCustomControlPanel(this);
  FControlPanel->hide();
  FKeyFilter = new TKeyFilter(this);
  installEventFilter(FKeyFilter);
}

TCustomCellEditor::~TCustomCellEditor() = default;

void TCustomCellEditor::RaiseKeyFilter() {
  // Installing again puts the filter first, in front of the view's own editor filter.
  installEventFilter(FKeyFilter);
}

void TCustomCellEditor::AddControl(QWidget* AControl) {
  AControl->installEventFilter(FKeyFilter);
}

// The base class reads and writes this control in GetEditText and SetEditText, sizes it in
// ArrangeControls and focuses it in DoEnter. An editor without one uses its caption as the value.
void TCustomCellEditor::SetInputControl(QWidget* AControl) {
  FInputControl = AControl;
  if (AControl) {
    AddControl(AControl);
    setFocusProxy(AControl);
  }
}

int TCustomCellEditor::ShownPanelWidth() const {
  // isHidden tells whether the panel itself was switched off. isVisible would also be false while
  // the whole editor is not shown yet, and the layout would then leave no room for the panel.
  return FControlPanel->isHidden() ? 0 : FControlPanel->width();
}

// The box also emits activated when the arrow keys or the wheel change the choice with the list
// closed. Asking ClosedUp keeps the editor open then, and a choice made after the list was open
// ends the edit.
void TCustomCellEditor::EndEditOnChoice(TCustomControlComboBox* ABox) {
  connect(ABox, &QComboBox::activated, this, [this, ABox]() {
    if (ABox->ClosedUp()) EndEdit();
  });
}

void TCustomCellEditor::ShowControlPanel(bool AShow, int AWidth) {
  // A negative width leaves the panel as wide as it was, so it can be switched on and off without
  // giving the width again.
  if (AWidth >= 0) FControlPanel->setFixedWidth(AWidth);
  FControlPanel->setVisible(AShow);
  FControlPanel->raise();
  ArrangeControls();
}

bool TCustomCellEditor::FilterEvent(QObject* AWatched, QEvent* AEvent) {
  Q_UNUSED(AWatched);
  if (AEvent->type() == QEvent::KeyPress) {
    auto* event = static_cast<QKeyEvent*>(AEvent);
    int key = event->key();
    // ControlKeyDown takes the key by reference and sets it to 0 when it has dealt with it. The
    // event is then consumed here, and any other key goes on to the control.
    ControlKeyDown(key, event->modifiers());
    if (key == 0) {
      event->accept();
      return true;
    }
    return false;
  }
  // FExited lets this run once per edit, and only for the grid's active editor. The focus changes
  // that follow a regular EndEdit therefore do not commit a second time.
  if (AEvent->type() == QEvent::FocusOut && !FExited && FProfGrid &&
      FProfGrid->ActiveEditor() == this) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
    // Popups of the editor and other windows (dialogs it opened) do not leave the cell.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
    // The editor's own popups count as the editor: a list opened for the first time takes the
    // focus with no popup reason.
    for (const QWidget* focus = QApplication::focusWidget(); focus; focus = focus->parentWidget())
      if (focus == this) return false;
    // The value is taken from the control before the grid is told to end the edit.
    DoExit();
    FProfGrid->EndEdit(true);
  }
  return false;
}

void TCustomCellEditor::SetCaption(const QString& AText) {
  if (FCaption == AText) return;
  FCaption = AText;
  update();
}

// Both values start out equal, so the value reads as unchanged until DoExit runs. SetEditText
// comes last because overrides look at Slot(), for instance to tell whole numbers from fractions.
void TCustomCellEditor::SetSlot(TSlot* ASlot) {
  FSlot = ASlot;
  FValueOnEnter = ASlot ? ASlot->Value() : QString();
  FValueOnExit = FValueOnEnter;
  SetEditText(FValueOnEnter);
}

void TCustomCellEditor::SetEditText(const QString& AText) {
  if (!FInputControl) {
    SetCaption(AText);
  } else if (auto* edit = qobject_cast<QLineEdit*>(FInputControl)) {
    edit->setText(AText);
  } else if (auto* combo = qobject_cast<QComboBox*>(FInputControl)) {
    // On a box that is not editable, setCurrentText selects the matching entry and changes nothing
    // when there is none.
    if (combo->isEditable())
      combo->setEditText(AText);
    else
      combo->setCurrentText(AText);
  }
}

QString TCustomCellEditor::GetEditText() const {
  if (!FInputControl) return FCaption;
  if (auto* edit = qobject_cast<QLineEdit*>(FInputControl)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(FInputControl)) return combo->currentText();
  return {};
}

// The control keeps its position and gets the width the panel leaves: in a cell 100 wide with a
// panel of 21 it is 79 wide, and the panel starts at 79.
void TCustomCellEditor::ArrangeControls() {
  const int panel = ShownPanelWidth();
  if (!FControlPanel->isHidden()) FControlPanel->setGeometry(width() - panel, 0, panel, height());
  if (FInputControl)
    FInputControl->setGeometry(FInputControl->x(), FInputControl->y(), width() - panel, height());
}

void TCustomCellEditor::resizeEvent(QResizeEvent* AEvent) {
  QFrame::resizeEvent(AEvent);
  ArrangeControls();
}

void TCustomCellEditor::DoEnter() {
  FCanceled = false;
  // Arms the focus handling in FilterEvent again, which stays off from DoExit until the next
  // entry.
  FExited = false;
  if (FInputControl && FInputControl->isEnabled() && !FInputControl->isHidden()) {
    setFocusProxy(FInputControl);
    FInputControl->setFocus();
  }
}

// Overrides that convert the value call this first and then replace FValueOnExit with their own
// result.
void TCustomCellEditor::DoExit() {
  FValueOnExit = GetEditText();
  FExited = true;
}

void TCustomCellEditor::ControlKeyDown(int& AKey, Qt::KeyboardModifiers AShift) {
  // With a modifier or a mouse button held the key keeps its value and goes to the control, so
  // Shift with an arrow, for example, does not leave the cell.
  if (AShift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) return;
  if (QApplication::mouseButtons() != Qt::NoButton) return;
  switch (AKey) {
  case Qt::Key_Down:
  case Qt::Key_Up: {
    const int delta = AKey == Qt::Key_Up ? -1 : 1;
    AKey = 0;
    // The edit ends before the current row changes, so the value belongs to the cell it was typed
    // in. Only then is the editor opened again on the new row.
    EndEdit();
    MoveGridRow(delta);
    ReopenEditor();
    break;
  }
  case Qt::Key_Return:
  case Qt::Key_Enter:
    AKey = 0;
    EndEdit();
    if (FProfGrid) FProfGrid->setFocus();
    break;
  case Qt::Key_Escape:
    AKey = 0;
    // This must come before EndEdit, whose DoExit reads the control again; by then the control has
    // to hold the old value.
    CancelEdit();
    EndEdit();
    if (FProfGrid) FProfGrid->setFocus();
    break;
  default:
    break;
  }
}

void TCustomCellEditor::CancelEdit() {
  FCanceled = true;
  SetEditText(FValueOnEnter);
  FValueOnExit = FValueOnEnter;
}

// DoExit runs even without a grid. Switching off the always-shown editor undoes what ReopenEditor
// sets, and the grid's edit is ended only while this editor is still the active one.
void TCustomCellEditor::EndEdit() {
  DoExit();
  if (!FProfGrid) return;
  FProfGrid->SetAlwaysShowEditor(false);
  if (FProfGrid->ActiveEditor() == this) FProfGrid->EndEdit(true);
}

void TCustomCellEditor::MoveGridRow(int ADelta) {
  if (!FProfGrid) return;
  const TGridModel* model = FProfGrid->Model();
  const int col = FProfGrid->CurrentCol();
  int row = FProfGrid->CurrentRow() + ADelta;
  // Steps over rows that are not shown: going down from row 3 with rows 4 and 5 hidden leads to
  // row 6.
  while (row >= 0 && row < model->RowCount() && !model->IsRowShown(row))
    row += ADelta;
  FProfGrid->SetCurrentCell(row, col);
}

void TCustomCellEditor::ReopenEditor() {
  if (!FProfGrid) return;
  FProfGrid->setFocus();
  FProfGrid->SetAlwaysShowEditor(true);
  // The line above may have opened an editor already, so the cell is opened here only if none is
  // active.
  if (!FProfGrid->IsEditing())
    FProfGrid->EditCell(FProfGrid->CurrentRow(), FProfGrid->CurrentCol());
}

// --- text, folder and file editors ---

TCellEditorText::TCellEditorText(QWidget* AOwner, TGrid* AGrid) : TCustomCellEditor(AOwner, AGrid) {
  FEdit = new TCustomControlEdit(this);
  FEdit->move(2, 0);
  SetInputControl(FEdit);
}

void TCellEditorText::SetEditText(const QString& AText) {
  // With a slot the passed text is not used: the slot's present value is shown, converted by
  // FOnSlotValueToEditText if that is set.
  if (!Slot()) {
    FEdit->setText(AText);
    return;
  }
  // The agent decides how a value reads while it is edited.
  FEdit->setText(FOnSlotValueToEditText ? FOnSlotValueToEditText(Slot()) : Slot()->Value());
}

void TCellEditorText::DoExit() {
  TCustomCellEditor::DoExit();
  // The way back from FOnSlotValueToEditText. The two callbacks must undo each other, or merely
  // entering and leaving the cell would change the value.
  if (FOnEditTextToSlotValue && Slot()) FValueOnExit = FOnEditTextToSlotValue(Slot(), FValueOnExit);
}

void TCellEditorText::ArrangeControls() {
  TCustomCellEditor::ArrangeControls();
  // The text starts 2 pixels in, and those come off the width as well: a cell 100 wide with a
  // panel of 21 leaves 77.
  FEdit->setGeometry(2, 0, std::max(width() - ShownPanelWidth() - 2, 0), height());
}

void TCellEditorText::SetPasswordChar(QChar AChar) {
  FPasswordChar = AChar;
  // Only whether the character is null matters for the display: the line edit masks with the
  // character of its style and not with this one.
  FEdit->setEchoMode(AChar.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

TCellEditorFolder::TCellEditorFolder(QWidget* AOwner, TGrid* AGrid)
    : TCellEditorText(AOwner, AGrid) {
  FButtonBrowse = new TSpeedButtonExternal(ControlPanel());
  FButtonBrowse->setGeometry(2, 1, 18, 16);
  connect(FButtonBrowse, &QToolButton::clicked, this, &TCellEditorFolder::Browse);
  ShowControlPanel(true, 21);
}

// APath goes in as the starting folder and is changed only on success. A callback in FOnBrowse
// replaces the dialog altogether, and a dialog closed with an empty folder name counts as
// cancelled.
bool TCellEditorFolder::RunBrowser(QString& APath) {
  if (FOnBrowse) return FOnBrowse(this, APath);
  TBrowseForFolder browser(this);
  browser.SetFolderName(APath);
  if (!browser.Execute() || browser.FolderName().isEmpty()) return false;
  APath = browser.FolderName();
  return true;
}

void TCellEditorFolder::Browse() {
  QString path = FEdit->text();
  // After a cancelled dialog the text in the edit counts, whatever RunBrowser may have done to the
  // path.
  if (!RunBrowser(path)) path = FEdit->text();
  // The edit may have ended while the dialog had the focus, so the editor is opened again if
  // needed. The path is put in only after that, because loading a slot overwrites the text.
  if (ProfGrid() && ProfGrid()->ActiveEditor() != this) ReopenEditor();
  FEdit->setText(path);
  DoExit();
  if (ProfGrid() && ProfGrid()->ActiveEditor() == this) ProfGrid()->EndEdit(true);
}

TCellEditorFile::TCellEditorFile(QWidget* AOwner, TGrid* AGrid)
    : TCellEditorFolder(AOwner, AGrid) {}

bool TCellEditorFile::RunBrowser(QString& APath) {
  if (FOnBrowse) return FOnBrowse(this, APath);
  // A path with a file-name part preselects that file in its folder.
  const QFileInfo current(APath);
  // "/data/" has no file name, so the dialog starts in "/data"; "/data/a.csv" is passed whole.
  const QString start = current.fileName().isEmpty() ? current.path() : APath;
  const QString file = QFileDialog::getOpenFileName(this, QString(), start);
  if (file.isEmpty()) return false;
  APath = file;
  return true;
}

// --- numeric editor ---

void InformOutOfRange(double AMin, double AMax, bool AInteger) {
  // Writes the limits the way the editor shows its values: whole numbers for integers, the
  // screen's decimals otherwise.
  const auto text = [AInteger](double AValue) {
    return AInteger ? QString::number(RoundHalfEvenToInt(AValue))
                    : GUIFormatText().FloatToTextVarDecimalDigits(AValue);
  };
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Value is out of range."));
  dialog.Text().Add(QStringLiteral("Allowed values: ") + text(AMin) + QStringLiteral(" to ") +
                    text(AMax) + QLatin1Char('.'));
  dialog.Text().Add(QStringLiteral("The former value is kept."));
  dialog.Inform(QStringLiteral("Range Check"));
}

void InformOutOfRange(const TSlot* ASlot) {
  if (ASlot)
    InformOutOfRange(ASlot->NumericMin(), ASlot->NumericMax(),
                     ASlot->IsDataType(sviSlotDataType_Integer));
}

TCellEditorNumeric::TCellEditorNumeric(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditor(AOwner, AGrid) {
  FTimer = new QTimer(this);
  FTimer->setInterval(120);
  connect(FTimer, &QTimer::timeout, this, &TCellEditorNumeric::StepValue);
  FEditNumeric = new TEditNumeric(this);
  FEditNumeric->move(2, 0);
  SetInputControl(FEditNumeric);
  FSpeedButtonPlus = new TSpeedButtonNumericPlusMinus(ControlPanel(), 1);
  FSpeedButtonMinus = new TSpeedButtonNumericPlusMinus(ControlPanel(), -1);
  // Two buttons of 23 side by side, starting at 1, end at 47, which is the panel width set below.
  FSpeedButtonPlus->setGeometry(1, 1, 23, 16);
  FSpeedButtonMinus->setGeometry(24, 1, 23, 16);
  // Both buttons share one timer; the sign sent with stepPressed tells the direction, and a
  // release stops the timer directly.
  for (TSpeedButtonNumericPlusMinus* button : {FSpeedButtonPlus, FSpeedButtonMinus}) {
    connect(button, &TSpeedButtonNumericPlusMinus::stepPressed, this,
            &TCellEditorNumeric::StartStepping);
    connect(button, &TSpeedButtonNumericPlusMinus::stepReleased, FTimer, &QTimer::stop);
  }
  ShowControlPanel(true, 47);
}

bool TCellEditorNumeric::IntegerOnly() const {
  return Slot() && Slot()->DataType() == sviSlotDataType_Integer;
}

void TCellEditorNumeric::SetShowButtons(bool AShow) {
  ShowControlPanel(AShow);
}

void TCellEditorNumeric::ShowValue(double AValue) {
  if (IntegerOnly())
    FEditNumeric->setText(QString::number(RoundHalfEvenToInt(AValue)));
  else
    FEditNumeric->setText(GUIFormatText().FloatToTextVarDecimalDigits(AValue));
}

void TCellEditorNumeric::SetEditText(const QString& AText) {
  ShowValue(StorageTextToFloat(AText));
  // Read back from the control after formatting, so GetEditText and DoExit can later tell by a
  // plain comparison whether the user changed anything.
  FShownOnEnter = FEditNumeric->text();
}

// Returns the storage form. If 1.23456 is shown as 1.23 and left alone, 1.23456 comes back; if
// 1.24 is typed over it, 1.24 does.
QString TCellEditorNumeric::GetEditText() const {
  // An untouched text stands for the value it was shown from: showing rounds to the screen's
  // decimals, and merely entering and leaving must not write the rounded number.
  const bool untouched = FEditNumeric->text() == FShownOnEnter;
  double value =
      untouched ? StorageTextToFloat(FValueOnEnter) : ScreenTextToFloat(FEditNumeric->text());
  const double original = value;
  // The range applies to an untouched value too: a stored 150 with a range of 0 to 100 comes out
  // as 100, because it then differs from the original. The minimum must not exceed the maximum, as
  // std::clamp demands.
  if (ObserveRange()) value = std::clamp(value, FValueMin, FValueMax);
  if (IntegerOnly()) {
    const QString text = QString::number(RoundHalfEvenToInt(value));
    // An untouched "7.6" in an integer slot comes out as "8"; the stored text is kept only if it
    // already reads as that whole number.
    return untouched && value == original && text == FValueOnEnter ? FValueOnEnter : text;
  }
  if (untouched && value == original) return FValueOnEnter;
  return ALTFormatText().FloatToText(value);
}

void TCellEditorNumeric::DoExit() {
  const QString typed = FEditNumeric->text();
  const double number = ScreenTextToFloat(typed);
  // A typed number outside the range is rejected and not cut to the limit: 150 typed over 50 with
  // a range of 0 to 100 gives 50 again. An untouched text skips this check, so merely passing
  // through a cell brings up no message.
  if (!ObserveRange() || typed == FShownOnEnter || (number >= FValueMin && number <= FValueMax)) {
    TCustomCellEditor::DoExit();
    return;
  }
  // This also renews FShownOnEnter, so the DoExit that follows sees an untouched value.
  SetEditText(FValueOnEnter);
  TCustomCellEditor::DoExit();
  // Told once the grid has finished leaving the cell; a dialog inside its commit would
  // re-enter it.
  const double min = FValueMin;
  const double max = FValueMax;
  const bool integer = IntegerOnly();
  // The limits are copied and the application is the context, because by then this editor may be
  // gone or hold another slot.
  QTimer::singleShot(0, qApp, [min, max, integer] { InformOutOfRange(min, max, integer); });
}

// Shift makes the step ten times as large and Ctrl halves the pause between steps; the two can be
// combined. With an increment of 0.5, the minus button and Shift step by -5.
void TCellEditorNumeric::StartStepping(int AStepSign, Qt::KeyboardModifiers AModifiers) {
  FTimerStep = AStepSign * ((AModifiers & Qt::ShiftModifier) ? 10 : 1);
  FTimer->setInterval((AModifiers & Qt::ControlModifier) ? 60 : 120);
  // Started before the first step, so that StepValue can stop the timer again if that step already
  // reaches beyond a limit.
  FTimer->start();
  StepValue();
}

void TCellEditorNumeric::StepValue() {
  // GetEditText returns the storage form, so it has to be read with the storage conversion and not
  // with the one for screen text.
  const double current = StorageTextToFloat(GetEditText());
  double step = FTimerStep * FIncrement;
  // A half rounds to the even neighbour, so a step of 2.5 becomes 2 on an integer slot.
  if (IntegerOnly()) step = RoundHalfEven(step);
  double value = current + step;
  if (ObserveRange()) {
    // From 95 a step of 10 would give 105; with a maximum of 100 the value stops there, and so
    // does the repetition.
    if (value > FValueMax) {
      value = FValueMax;
      FTimer->stop();
    } else if (value < FValueMin) {
      value = FValueMin;
      FTimer->stop();
    }
  }
  ShowValue(value);
}

void TCellEditorNumeric::ArrangeControls() {
  TCustomCellEditor::ArrangeControls();
  FEditNumeric->setGeometry(2, 0, std::max(width() - ShownPanelWidth() - 2, 0), height());
  const int buttonHeight = std::max(ControlPanel()->height() - 2, 1);
  FSpeedButtonPlus->setGeometry(1, 1, 23, buttonHeight);
  FSpeedButtonMinus->setGeometry(24, 1, 23, buttonHeight);
}

// --- Boolean editor ---

TCellEditorBoolean::TCellEditorBoolean(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditor(AOwner, AGrid) {
  FRadioButtonYes = new TRadioButtonBoolean(QStringLiteral("yes"), this);
  FRadioButtonNo = new TRadioButtonBoolean(QStringLiteral("no"), this);
  // Two buttons share the value, so neither is made the input control; reading, writing and focus
  // are overridden below. Both still need the key filter.
  AddControl(FRadioButtonYes);
  AddControl(FRadioButtonNo);
}

void TCellEditorBoolean::SetSlot(TSlot* ASlot) {
  TCustomCellEditor::SetSlot(ASlot);
  // Entry 1 of the value list names the yes button and entry 0 the no button. With fewer than two
  // entries the standard words return, since the editor may have shown another slot's words
  // before.
  if (ASlot && ASlot->VLCount() >= 2) {
    FRadioButtonYes->setText(ASlot->VLStrings(1));
    FRadioButtonNo->setText(ASlot->VLStrings(0));
  } else {
    FRadioButtonYes->setText(QStringLiteral("yes"));
    FRadioButtonNo->setText(QStringLiteral("no"));
  }
  // The button widths depend on their texts, which have just changed.
  ArrangeControls();
}

void TCellEditorBoolean::SetEditText(const QString& AText) {
  // Anything but "1", the empty value included, checks the no button.
  const bool yes = AText == QLatin1String("1");
  FRadioButtonYes->setChecked(yes);
  FRadioButtonNo->setChecked(!yes);
}

QString TCellEditorBoolean::GetEditText() const {
  return TSlot::BoolToValue(FRadioButtonYes->isChecked());
}

void TCellEditorBoolean::DoEnter() {
  TCustomCellEditor::DoEnter();
  TRadioButtonBoolean* checked = FRadioButtonYes->isChecked() ? FRadioButtonYes : FRadioButtonNo;
  // The focus moves to the checked button, so the keyboard starts from the present value.
  setFocusProxy(checked);
  checked->setFocus();
}

void TCellEditorBoolean::ArrangeControls() {
  TCustomCellEditor::ArrangeControls();
  const QFontMetrics metrics(GlobalFont());
  const int yesWidth = metrics.horizontalAdvance(FRadioButtonYes->text());
  const int noWidth = metrics.horizontalAdvance(FRadioButtonNo->text());
  const int top = 2;
  const int high = std::max(height() - 4, 1);
  // The 64 is 25 for each button beside its text plus a gap of 14. With texts 20 and 16 wide, a
  // cell of 200 starts at 50 and centres the pair up to 150. A cell of 80 is below the 100 needed,
  // so each button gets 40.
  if (width() < yesWidth + noWidth + 64) {
    const int yes = std::min(width() / 2, yesWidth + 25);
    FRadioButtonYes->setGeometry(0, top, yes, high);
    FRadioButtonNo->setGeometry(yes, top, std::max(width() - yes, 0), high);
  } else {
    const int left = (width() - yesWidth - noWidth - 64) / 2;
    FRadioButtonYes->setGeometry(left, top, yesWidth + 25, high);
    FRadioButtonNo->setGeometry(left + yesWidth + 25 + 14, top, noWidth + 25, high);
  }
}

// --- date editor ---

TCellEditorDate::TCellEditorDate(QWidget* AOwner, TGrid* AGrid) : TCustomCellEditor(AOwner, AGrid) {
  FPicker = new TDateTimePickerDate(this);
  SetInputControl(FPicker);
  FButtonDropDown = new TSpeedButtonDateDropDown(ControlPanel());
  FButtonDropDown->setGeometry(3, 1, 15, 16);
  connect(FButtonDropDown, &QToolButton::clicked, FPicker, &TDateTimePickerDate::OpenCalendar);
  ShowControlPanel(true, 19);
}

void TCellEditorDate::SetSlot(TSlot* ASlot) {
  const bool time = ASlot && ASlot->DataType() == sviSlotDataType_Time;
  // The kind must be set before the inherited SetSlot, which calls SetEditText, and that converts
  // the value as a date or a time depending on it.
  FPicker->SetTimeKind(time);
  ShowControlPanel(!time);
  TCustomCellEditor::SetSlot(ASlot);
}

void TCellEditorDate::SetEditText(const QString& AText) {
  if (FPicker->IsTimeKind()) {
    FPicker->setTime(SerialToTime(TSlot::ValueToTime(AText)));
  } else {
    // Day 0 is no date (the grid shows it as none): the picker starts at today, and leaving it
    // untouched keeps the value as it was.
    const TDateTime date = TSlot::ValueToDate(AText);
    FDateShownForEmpty = date == 0 ? SerialToDate(Now()) : QDate();
    FPicker->setDate(date == 0 ? FDateShownForEmpty : SerialToDate(date));
  }
}

QString TCellEditorDate::GetEditText() const {
  if (FPicker->IsTimeKind()) return ALTFormatText().TimeToText(TimeToSerial(FPicker->time()));
  if (FDateShownForEmpty.isValid() && FPicker->date() == FDateShownForEmpty) return ValueOnEnter();
  return ALTFormatText().DateToText(DateToSerial(FPicker->date()));
}

// The inherited layout is not used: the picker spans the whole cell, and the panel is raised so
// that its button lies above the picker's arrow.
void TCellEditorDate::ArrangeControls() {
  const int panel = ShownPanelWidth();
  if (!ControlPanel()->isHidden()) ControlPanel()->setGeometry(width() - panel, 0, panel, height());
  // The picker's frame lies outside the cell.
  FPicker->setGeometry(-2, -2, width() + 4, height() + 4);
  FButtonDropDown->setGeometry(3, 1, 15, std::max(height() - 2, 1));
  ControlPanel()->raise();
}

void TCellEditorDate::DoEnter() {
  ArrangeControls();
  TCustomCellEditor::DoEnter();
}

// --- colour editor ---

TCellEditorColor::TCellEditorColor(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditor(AOwner, AGrid) {
  FColorBox = new TInputControlColor(this);
  SetInputControl(FColorBox);
  ShowControlPanel(true, 0);
  EndEditOnChoice(FColorBox);
}

void TCellEditorColor::SetEditText(const QString& AText) {
  bool ok = false;
  const qlonglong value = AText.toLongLong(&ok);
  // Text that is no number, or one outside 32 bits without sign, counts as 0: "-1" therefore shows
  // black.
  FColorBox->SetColorValue(ok && value >= 0 && value <= 0xFFFFFFFFLL ? quint32(value) : 0);
}

QString TCellEditorColor::GetEditText() const {
  return QString::number(FColorBox->ColorValue());
}

void TCellEditorColor::ArrangeControls() {
  // The box's own arrow lies outside the cell.
  FColorBox->setGeometry(0, 0, width() + 18, height());
}

void TCellEditorColor::DoEnter() {
  TCustomCellEditor::DoEnter();
  // A value written in another form than the box's counts as unchanged.
  FValueOnEnter = GetEditText();
  FValueOnExit = FValueOnEnter;
  // Cleared on each entry, so that a list opened during an earlier edit does not let a change by
  // keys end this one.
  FColorBox->SetClosedUp(false);
}

// --- series-key editor ---

TCellEditorSeriesKey::TCellEditorSeriesKey(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditor(AOwner, AGrid) {
  // This order is also the order of the letters in the key. SetEditText and PartChanged use the
  // same numbers 0 to 3, so the three places must change together.
  const QString tables[4] = {QStringLiteral("SeriesType"), QStringLiteral("DisplayType"),
                             QStringLiteral("Frequency"), QStringLiteral("CSAType")};
  for (int part = 0; part < 4; ++part) {
    FPanels[part] = new TSeriesKeyPanel(this, tables[part]);
    AddControl(FPanels[part]->ComboBox());
    connect(FPanels[part]->ComboBox(), &QComboBox::currentIndexChanged, this,
            [this, part]() { PartChanged(part); });
  }
}

void TCellEditorSeriesKey::SetSlot(TSlot* ASlot) {
  // The boxes are filled before the inherited SetSlot, since its call to SetEditText looks for the
  // IDs among their entries.
  for (TSeriesKeyPanel* panel : FPanels)
    panel->ComboBox()->Build();
  TCustomCellEditor::SetSlot(ASlot);
}

void TCellEditorSeriesKey::SetEditText(const QString& AText) {
  const bool loading = FLoading;
  // Choosing entries below emits currentIndexChanged, and PartChanged would then write into the
  // key while it is still being shown. The former state is put back at the end, not simply false,
  // so nested calls keep the guard.
  FLoading = true;
  // The caption holds the key itself. With no input control set, the inherited GetEditText returns
  // it as the value.
  SetCaption(AText);
  FPanels[0]->ComboBox()->SetValueID(TSeries::KeyToSeriesType(AText));
  FPanels[1]->ComboBox()->SetValueID(TSeries::KeyToDisplayType(AText));
  FPanels[2]->ComboBox()->SetValueID(TSeries::KeyToFrequency(AText));
  FPanels[3]->ComboBox()->SetValueID(TSeries::KeyToCSAType(AText));
  FLoading = loading;
}

void TCellEditorSeriesKey::PartChanged(int APart) {
  if (FLoading) return;
  QString key = Caption();
  // A short key is filled up so that each part has its place: "AB" becomes "ABXX", and a Q chosen
  // in the last box then makes it "ABXQ".
  while (key.size() < 4)
    key += QLatin1Char('X');
  const int id = FPanels[APart]->ComboBox()->ValueID();
  QString letter;
  switch (APart) {
  case 0:
    letter = TSeries::SeriesTypeToKey(id);
    break;
  case 1:
    letter = TSeries::DisplayTypeToKey(id);
    break;
  case 2:
    letter = TSeries::FrequencyToKey(id);
    break;
  default:
    letter = TSeries::CSATypeToKey(id);
    break;
  }
  // If the chosen ID has no letter, the key keeps the one it had at this place.
  if (!letter.isEmpty()) key[APart] = letter.at(0);
  // Goes through all four boxes again, so each shows what the new key means.
  SetEditText(key);
}

void TCellEditorSeriesKey::ArrangeControls() {
  const int quarter = width() / 4;
  for (int part = 0; part < 3; ++part)
    FPanels[part]->setGeometry(part * quarter, 0, quarter, height());
  // The last panel takes what the division leaves over: a width of 103 gives three panels of 25
  // and one of 28.
  FPanels[3]->setGeometry(3 * quarter, 0, std::max(width() - 3 * quarter, 0), height());
}

// --- clickers ---

TCellClicker::TCellClicker(QWidget* AOwner, TGrid* AGrid) : TCustomCellEditor(AOwner, AGrid) {
  setCursor(Qt::PointingHandCursor);
}

void TCellClicker::Execute() {
  if (FOnExecute) FOnExecute();
}

// Draws the caption like a link. There is no input control, so the caption is the slot's value and
// leaving the cell returns it as it was.
void TCellClicker::paintEvent(QPaintEvent* AEvent) {
  Q_UNUSED(AEvent);
  QPainter painter(this);
  painter.fillRect(rect(), KActiveRowColor);
  QFont underlined = font();
  underlined.setUnderline(true);
  painter.setFont(underlined);
  painter.setPen(QColor(Qt::blue));
  painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, Caption());
}

void TCellClicker::mouseReleaseEvent(QMouseEvent* AEvent) {
  TCustomCellEditor::mouseReleaseEvent(AEvent);
  // Only a release inside the cell counts, so the user can still back out by dragging the pointer
  // away.
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
    Execute();
}

TCellClickerShowSubject::TCellClickerShowSubject(QWidget* AOwner, TGrid* AGrid)
    : TCellClicker(AOwner, AGrid) {}

void TCellClickerShowSubject::Execute() {
  if (Slot())
    if (TObject* agent = Slot()->VAgent(); agent && FOnShowAgent) FOnShowAgent(agent);
  // Checked after the callback, because showing the agent may already have ended this edit. A slot
  // without an agent shows nothing, but the edit still ends.
  if (ProfGrid() && ProfGrid()->ActiveEditor() == this) {
    DoExit();
    ProfGrid()->EndEdit(true);
  }
}

// --- list editors ---

void TCustomCellEditorList::SetSlot(TSlot* ASlot) {
  TCustomCellEditor::SetSlot(ASlot);
  // The list is filled after the inherited call because the entries are read from Slot(), which is
  // set there.
  FillList();
}

bool TCustomCellEditorList::IsValidListValue(int AIndex, TObject* AValueObject) const {
  return !FOnIsValidListValue || FOnIsValidListValue(Slot(), AIndex, AValueObject);
}

// Each entry remembers its index in the value list, since its position here can differ. If the
// second of three elements is refused, positions 0 and 1 hold the indexes 0 and 2.
QList<TCellListEntry> TCustomCellEditorList::ValueListEntries() const {
  QList<TCellListEntry> entries;
  TSlot* slot = Slot();
  if (!slot || !slot->HasValueList()) return entries;
  const int count = slot->VLCount();
  for (int i = 0; i < count; ++i) {
    TObject* object = slot->VLObjects(i);
    if (!IsValidListValue(i, object)) continue;
    entries.append({slot->VLStrings(i), object, i, TSlot::ListEntry(slot->ValueList(), i)});
  }
  // The stable sort ignores letter case and keeps entries with equal texts in the order of the
  // value list.
  if (FSorted)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TCellListEntry& A, const TCellListEntry& B) {
                       return A.Text.compare(B.Text, Qt::CaseInsensitive) < 0;
                     });
  return entries;
}

QString TCustomCellEditorList::EntryValue(const TCellListEntry& AEntry) const {
  if (Slot() && AEntry.ValueIndex >= 0)
    return TSlot::ListEntry(Slot()->ValueList(), AEntry.ValueIndex);
  return AEntry.Entry;
}

void TCustomCellEditorList::FillList() {
  FEntries = ValueListEntries();
}

void TCustomCellEditorIndexed::FillList() {
  FEntries = ValueListEntries();
  FIndexOffset = 0;
  if (Slot() && Slot()->AllowNA()) {
    // Added after sorting, so it stays on top. FIndexOffset records that position 0 is this entry,
    // which DoExit needs in order to return an empty value.
    FEntries.prepend({NoneEntryText(), nullptr, -1, QString()});
    FIndexOffset = 1;
  }
  ShowEntries();
}

void TCustomCellEditorIndexed::SetSlot(TSlot* ASlot) {
  TCustomCellEditorList::SetSlot(ASlot);
  int position = -1;
  if (ASlot) {
    // Entries keep their value-list index, so sorting, filtering and "<none>" do not shift them.
    TObject* object = ASlot->VObject();
    const int valueIndex = ASlot->ValueIndex();
    for (int i = 0; i < FEntries.size(); ++i) {
      const bool match =
          object ? FEntries.at(i).Object == object : FEntries.at(i).ValueIndex == valueIndex;
      if (match) {
        position = i;
        break;
      }
    }
    // A value that names no element (it reads "<none>") is no choice of the user's: the editor
    // chooses nothing in its place.
    if (position < 0 && ASlot->DataType() == sviSlotDataType_SelectList && !ASlot->VObject() &&
        ASlot->ValueIndex() < 0) {
      ShowNoChoice();
      return;
    }
  }
  // If nothing matched, -1 is passed on, and the select and ordered lists turn it into their first
  // entry.
  SetItemIndex(position);
}

void TCustomCellEditorIndexed::ShowNoChoice() {
  SetItemIndex(-1);
}

void TCustomCellEditorIndexed::DoExit() {
  TCustomCellEditor::DoExit();
  int position = GetItemIndex();
  if (position == 0 && FIndexOffset == 1) {
    FValueOnExit.clear();
    return;
  }
  // Nothing chosen: the value stays as it was.
  if (position < 0) {
    FValueOnExit = FValueOnEnter;
    return;
  }
  if (position >= FEntries.size()) position = 0;
  FValueOnExit = position < FEntries.size() ? EntryValue(FEntries.at(position)) : QString();
}

TCellEditorSelectList::TCellEditorSelectList(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditorIndexed(AOwner, AGrid) {
  FComboBox = new TComboBoxCombo(this);
  // Shown while no entry is chosen.
  FComboBox->setPlaceholderText(NoneEntryText());
  SetInputControl(FComboBox);
  FPanelDistance = new QWidget(ControlPanel());
  FPanelDistance->setAutoFillBackground(true);
  FPanelDistance->setBackgroundRole(QPalette::Base);
  FPanelDistance->setGeometry(0, 0, 2, 16);
  FSpeedButtonDropDown = new TSpeedButtonComboDropDown(ControlPanel());
  FSpeedButtonDropDown->setGeometry(3, 1, 17, 16);
  connect(FSpeedButtonDropDown, &QToolButton::clicked, FComboBox, &QComboBox::showPopup);
  EndEditOnChoice(FComboBox);
  ShowControlPanel(true, 21);
}

void TCellEditorSelectList::SetSelectOnly(bool AValue) {
  FSelectOnly = AValue;
  FComboBox->setEditable(!AValue);
  // Making the box editable gives it a new line edit, which needs the key filter as well. A
  // select-only box has none.
  if (FComboBox->lineEdit()) AddControl(FComboBox->lineEdit());
}

// The box must hold the entries in the order of FEntries, since its current index is used as a
// position there.
void TCellEditorSelectList::ShowEntries() {
  const QSignalBlocker blocker(FComboBox);
  FComboBox->clear();
  for (const TCellListEntry& entry : FEntries)
    FComboBox->addItem(entry.Text);
}

void TCellEditorSelectList::SetEditText(const QString& AText) {
  const int index = FComboBox->findText(AText, Qt::MatchExactly);
  // A text that is not among the entries leaves the choice as it is.
  if (index >= 0) FComboBox->setCurrentIndex(index);
}

void TCellEditorSelectList::SetItemIndex(int AIndex) {
  // An index outside the list falls back to the first entry, and only an empty box ends up with
  // none. ShowNoChoice therefore sets -1 on the box directly.
  if (AIndex < 0 || AIndex >= FComboBox->count()) AIndex = 0;
  FComboBox->setCurrentIndex(FComboBox->count() > 0 ? AIndex : -1);
}

int TCellEditorSelectList::GetItemIndex() const {
  return FComboBox->currentIndex();
}

void TCellEditorSelectList::ShowNoChoice() {
  FComboBox->setCurrentIndex(-1);
}

void TCellEditorSelectList::ArrangeControls() {
  TCustomCellEditor::ArrangeControls();
  // The button panel covers the combo's own arrow.
  FComboBox->setGeometry(0, -2, std::max(width() - 1, 0), height() + 4);
  FPanelDistance->setGeometry(0, 0, 2, ControlPanel()->height());
  FSpeedButtonDropDown->setGeometry(3, 1, 17, std::max(ControlPanel()->height() - 2, 1));
  ControlPanel()->raise();
}

void TCellEditorSelectList::DoEnter() {
  TCustomCellEditorIndexed::DoEnter();
  FComboBox->SetClosedUp(false);
}

TCellEditorCheckList::TCellEditorCheckList(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditorList(AOwner, AGrid) {
  FCheckListBox = new TInputControlCheckListBox(this);
  FCheckListBox->move(0, 0);
  SetInputControl(FCheckListBox);
  // The list reports changes made by code as well as those made by the user, so FLoading keeps the
  // filling from being read back as input.
  connect(FCheckListBox, &QListWidget::itemChanged, this, [this]() {
    if (!FLoading) ReadCheckValue();
  });
}

void TCellEditorCheckList::FillList() {
  TCustomCellEditorList::FillList();
  const bool loading = FLoading;
  FLoading = true;
  FCheckListBox->clear();
  for (const TCellListEntry& entry : FEntries) {
    auto* item = new QListWidgetItem(entry.Text, FCheckListBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  FLoading = loading;
}

void TCellEditorCheckList::SetSlot(TSlot* ASlot) {
  TCustomCellEditorList::SetSlot(ASlot);
  // One letter per entry, in the order of FEntries: "tft" means that the first and third are
  // checked.
  FCheckValue.clear();
  for (const TCellListEntry& entry : FEntries)
    FCheckValue += ASlot && ASlot->VChecked(entry.ValueIndex) ? QLatin1Char('t') : QLatin1Char('f');
  const bool loading = FLoading;
  // Without the guard the first box set would start ReadCheckValue, which rewrites the string this
  // loop is still reading from.
  FLoading = true;
  for (int i = 0; i < FCheckListBox->count(); ++i)
    FCheckListBox->item(i)->setCheckState(FCheckValue.at(i) == QLatin1Char('t') ? Qt::Checked
                                                                                : Qt::Unchecked);
  FLoading = loading;
  if (FCheckListBox->count() > 0) FCheckListBox->setCurrentRow(0);
}

void TCellEditorCheckList::ReadCheckValue() {
  FCheckValue.clear();
  for (int i = 0; i < FCheckListBox->count(); ++i)
    FCheckValue +=
        FCheckListBox->item(i)->checkState() == Qt::Checked ? QLatin1Char('t') : QLatin1Char('f');
}

int TCellEditorCheckList::GetMinHeight() const {
  return ListMinHeight(FCheckListBox, FMinHeight, ProfGrid());
}

void TCellEditorCheckList::DoExit() {
  TCustomCellEditor::DoExit();
  // Entries the filter did not offer keep their state.
  TSlotValues values;
  // Starts from the old value and changes only the entries on offer. If the value holds A, B and C
  // and the list offers A and D, unchecking A and checking D leaves B, C and D.
  values.SetValue(FValueOnEnter);
  for (int i = 0; i < FEntries.size() && i < FCheckValue.size(); ++i) {
    const QString entry = EntryValue(FEntries.at(i));
    if (entry.isEmpty()) continue;
    if (FCheckValue.at(i) == QLatin1Char('t')) {
      // An entry that is already there is not added again and so keeps its place.
      if (values.IndexOf(entry) < 0) values.Add(entry);
    } else {
      values.RemoveEntry(entry);
    }
  }
  FValueOnExit = values.Value();
}

TCellEditorOrderedList::TCellEditorOrderedList(QWidget* AOwner, TGrid* AGrid)
    : TCustomCellEditorIndexed(AOwner, AGrid) {
  FMinHeight = 55;
  FListBox = new TOrderedListBox(this);
  FListBox->move(0, 0);
  SetInputControl(FListBox);
  FPopupMenuMove = new QMenu(this);
  FMenuItemTop = FPopupMenuMove->addAction(QStringLiteral("send to top"));
  FPopupMenuMove->addSeparator();
  FMenuItemUp = FPopupMenuMove->addAction(QStringLiteral("move up"));
  FMenuItemDown = FPopupMenuMove->addAction(QStringLiteral("move down"));
  FPopupMenuMove->addSeparator();
  FMenuItemBottom = FPopupMenuMove->addAction(QStringLiteral("send to bottom"));
  // The commands only work out a target row. MoveSelected refuses rows outside the list, so moving
  // up from row 0 asks for -1 and changes nothing.
  connect(FMenuItemTop, &QAction::triggered, this, [this]() { MoveSelected(0); });
  connect(FMenuItemUp, &QAction::triggered, this,
          [this]() { MoveSelected(FListBox->currentRow() - 1); });
  connect(FMenuItemDown, &QAction::triggered, this, [this]() {
    const int current = FListBox->currentRow();
    if (current >= 0 && current < FListBox->count() - 1) MoveSelected(current + 1);
  });
  connect(FMenuItemBottom, &QAction::triggered, this,
          [this]() { MoveSelected(FListBox->count() - 1); });
  connect(FPopupMenuMove, &QMenu::aboutToShow, this, &TCellEditorOrderedList::UpdateMenuItems);
  connect(FListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
    if (FMovingEnabled) FPopupMenuMove->popup(FListBox->viewport()->mapToGlobal(APos));
  });
  connect(FListBox, &QListWidget::itemClicked, this, [this]() {
    if (FOnClick) FOnClick();
  });
}

void TCellEditorOrderedList::SetMovingEnabled(bool AValue) {
  FMovingEnabled = AValue;
  // Only with the custom policy does the list emit the request that opens the move menu.
  FListBox->setContextMenuPolicy(AValue ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

void TCellEditorOrderedList::Clear() {
  FEntries.clear();
  FListBox->clear();
}

void TCellEditorOrderedList::SetSlot(TSlot* ASlot) {
  TCustomCellEditorIndexed::SetSlot(ASlot);
  // Slots of another type can show their values in this list, but not rearrange them.
  SetMovingEnabled(ASlot && ASlot->DataType() == sviSlotDataType_OrderedList);
}

void TCellEditorOrderedList::FillList() {
  FEntries.clear();
  FIndexOffset = 0;
  TSlot* slot = Slot();
  if (slot) {
    const TSlotValues* values = slot->Values();
    for (qsizetype i = 0; i < values->Count(); ++i) {
      const QString entry = values->GetEntry(i);
      const int index = TSlot::ListIndexOfEntry(slot->ValueList(), entry);
      TObject* object = values->GetValueObjectByEntry(entry);
      if (!IsValidListValue(index, object)) continue;
      const QString text =
          index >= 0 ? slot->VLStrings(index) : values->GetValueStringByEntry(entry);
      FEntries.append({text, object, index, entry});
    }
  }
  ShowEntries();
}

void TCellEditorOrderedList::ShowEntries() {
  FListBox->clear();
  for (const TCellListEntry& entry : FEntries)
    FListBox->addItem(entry.Text);
}

int TCellEditorOrderedList::GetMinHeight() const {
  return ListMinHeight(FListBox, 55, ProfGrid());
}

void TCellEditorOrderedList::SetItemIndex(int AIndex) {
  if (AIndex < 0 || AIndex >= FListBox->count()) AIndex = 0;
  FListBox->setCurrentRow(FListBox->count() > 0 ? AIndex : -1);
}

int TCellEditorOrderedList::GetItemIndex() const {
  return FListBox->currentRow();
}

// In a list of four, row 0 can only go down and row 3 only up. With no row chosen the index is -1
// and all the commands are disabled.
void TCellEditorOrderedList::UpdateMenuItems() {
  const int current = FListBox->currentRow();
  const int last = FListBox->count() - 1;
  FMenuItemTop->setEnabled(current > 0);
  FMenuItemUp->setEnabled(current > 0);
  FMenuItemDown->setEnabled(current >= 0 && current < last);
  FMenuItemBottom->setEnabled(current >= 0 && current < last);
}

void TCellEditorOrderedList::MoveSelected(int ATarget) {
  const int current = FListBox->currentRow();
  if (current < 0 || ATarget < 0 || ATarget >= FListBox->count() || ATarget == current) return;
  // takeItem hands the item over and insertItem gives it back to the list. The target counts in
  // the shortened list, just as QList::move does: moving A from 0 to 2 in A, B, C, D gives B, C,
  // A, D in both, so rows and entries stay in step.
  QListWidgetItem* item = FListBox->takeItem(current);
  FListBox->insertItem(ATarget, item);
  FEntries.move(current, ATarget);
  FListBox->setCurrentRow(ATarget);
  // Reported after the rows and FEntries have both changed, so the callback finds them in the new
  // order.
  if (FOnMoveListItem) FOnMoveListItem(current, ATarget);
}

void TCellEditorOrderedList::DoExit() {
  // The method of the direct base is passed over on purpose: here the value is the whole order and
  // not the one chosen row.
  TCustomCellEditor::DoExit();
  QStringList entries;
  for (const TCellListEntry& entry : FEntries) {
    const QString value = EntryValue(entry);
    // Entries that differ only in letter case count as the same and the first one stays: "a", "B",
    // "A" gives "a", "B".
    const bool present =
        std::any_of(entries.cbegin(), entries.cend(), [&value](const QString& AOther) {
          return AOther.compare(value, Qt::CaseInsensitive) == 0;
        });
    if (!present) entries << value;
  }
  FValueOnExit = EntriesToValueText(entries);
}
