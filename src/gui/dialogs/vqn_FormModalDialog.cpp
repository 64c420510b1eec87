/*
 * Shows a controller's question or input form as a modal window and writes the outcome back into
 * that controller. The constructor creates the panels for both modes, and Build then reads the
 * controller, fills and sizes what is needed and hides the rest. Clicks, the link and the Enter
 * and Escape keys set the controller's result and close the window, while edits and the list pass
 * on their changes as they happen. The heights of the visible parts are summed in one field, from
 * which the fixed window size is set. The presenter creates, runs and deletes one window per call.
 */
#include "gui/dialogs/vqn_FormModalDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The sizes below are pixels. Build and the two mode builders add them up to the window's height,
// so a change to a panel's height has to go through these constants.
constexpr int ClientWidth = 402;
constexpr int TextHeight = 75;
constexpr int TextHeightWithLink = 51;
constexpr int LinkHeight = 24;
constexpr int ListHeight = 51;
constexpr int EditHeight = 50;
// An edit or list without a caption loses the caption's line.
constexpr int CaptionHeight = 16;
constexpr int ButtonRowHeight = 53;
constexpr int AnswerRowHeight = 53;
constexpr int AnswerBorder = 2;

// A palette colour on a plain child widget shows only when the widget fills its own background,
// hence autoFillBackground.
QFrame* WhitePanel(QWidget* AParent) {
  auto* panel = new QFrame(AParent);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);
  return panel;
}

// The widest the dialog grows: the screen's width less a margin.
int ScreenRoom(const QWidget* AWidget) {
  // A screen 1920 wide gives 1904. The result does not go below ClientWidth, and without a screen
  // it is Qt's largest widget size, which means no limit.
  const QScreen* screen =
      AWidget && AWidget->screen() ? AWidget->screen() : QGuiApplication::primaryScreen();
  return screen ? std::max(ClientWidth, screen->availableGeometry().width() - 16) : QWIDGETSIZE_MAX;
}

// Measures the text as it stands in the label, in the label's present font, so it has to be asked
// again after a font change. An empty text gives 0.
int WidestLine(const QLabel* ALabel) {
  int widest = 0;
  const QFontMetrics metrics(ALabel->font());
  for (const QString& line : ALabel->text().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

void SetBold(QWidget* AWidget, bool ABold) {
  QFont font = AWidget->font();
  font.setBold(ABold);
  AWidget->setFont(font);
}

} // namespace

// One answer: an icon and a sentence that behave as one large button.
class TAnswerRow : public QFrame {
public:
  TAnswerRow(int ATag, std::function<void(int)> AOnChoose, QWidget* AParent)
      : QFrame(AParent), FTag(ATag), FOnChoose(std::move(AOnChoose)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A spacer of height 0 above the icon and text; a press makes it 2 high, which shifts both
    // down like a pressed button.
    FTop = new QWidget(this);
    FTop->setFixedHeight(0);
    column->addWidget(FTop);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 4, 0);
    FImage = new QLabel(this);
    FImage->setFixedWidth(45);
    FImage->setAlignment(Qt::AlignCenter);
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_DialogYesButton, QStyle::SP_DialogNoButton, QStyle::SP_DialogCancelButton};
    // The tag picks the icon as well as the answer: 0 yes, 1 no, 2 cancel. Clamping keeps any
    // other tag inside the array.
    FImage->setPixmap(
        QApplication::style()->standardIcon(icons[std::clamp(ATag, 0, 2)]).pixmap(24, 24));
    FText = new QLabel(this);
    FText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(FImage);
    line->addWidget(FText, 1);
    column->addLayout(line, 1);
    setFrameStyle(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
  }
  QLabel* Text() const { return FText; }
  int TopSpace() const { return FTop->height(); }

protected:
  void enterEvent(QEnterEvent*) override {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    SetBold(FText, true);
  }
  void leaveEvent(QEvent*) override {
    setFrameStyle(QFrame::NoFrame);
    SetBold(FText, false);
  }
  void mousePressEvent(QMouseEvent* AEvent) override {
    if (AEvent->button() != Qt::LeftButton) return;
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FTop->setFixedHeight(2);
  }
  // The choice is made on release, so that the sunken state is seen first. FOnChoose leads to
  // ChooseAnswer, which closes the dialog.
  void mouseReleaseEvent(QMouseEvent* AEvent) override {
    if (AEvent->button() == Qt::LeftButton && FOnChoose) FOnChoose(FTag);
  }

private:
  int FTag{0};
  std::function<void(int)> FOnChoose;
  QWidget* FTop{nullptr};
  QLabel* FImage{nullptr};
  QLabel* FText{nullptr};
};

TFormModalDialog::TFormModalDialog(TModalDialog* AControler, QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      FControler(AControler) {
  setWindowTitle(QStringLiteral("Time for action"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FPanelText = WhitePanel(this);
  FLabelText = new QLabel(
      QStringLiteral("What do you want to do?\nDo you want PEMLA to do something?"), FPanelText);
  FLabelText->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(FPanelText))->addWidget(FLabelText);
  layout->addWidget(FPanelText);

  FPanelLink = WhitePanel(this);
  FLabelLink = new QLabel(FPanelLink);
  FLabelLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FLabelLink->setTextFormat(Qt::RichText);
  FLabelLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  auto* linkLayout = new QVBoxLayout(FPanelLink);
  linkLayout->setContentsMargins(8, 0, 8, 0);
  linkLayout->addWidget(FLabelLink);
  connect(FLabelLink, &QLabel::linkActivated, this, [this] { ClickLink(); });
  layout->addWidget(FPanelLink);

  // Creates a panel with a caption label above the given control and appends it to the window's
  // layout, so the order of the calls is the order on screen. The control comes without a parent
  // and gets the panel as its owner; the label is handed back through the reference.
  const auto captionedPanel = [this, layout](QLabel*& ALabel, QWidget* AControl) {
    auto* panel = new QFrame(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 2, 12, 4);
    column->setSpacing(2);
    ALabel = new QLabel(panel);
    column->addWidget(ALabel);
    AControl->setParent(panel);
    column->addWidget(AControl);
    layout->addWidget(panel);
    return panel;
  };
  FComboBox1 = new QComboBox;
  FComboBox1->setMaxVisibleItems(16);
  FPanelList = captionedPanel(FLabelList, FComboBox1);
  FEdit1 = new QLineEdit;
  FPanelEdit1 = captionedPanel(FLabelEdit1, FEdit1);
  FEdit2 = new QLineEdit;
  FPanelEdit2 = captionedPanel(FLabelEdit2, FEdit2);

  FGridPanelHoriz = new QFrame(this);
  auto* buttons = new QGridLayout(FGridPanelHoriz);
  buttons->setContentsMargins(4, 4, 4, 4);
  FSpeedButtonOk = new QPushButton(QStringLiteral("Ok"), FGridPanelHoriz);
  FSpeedButtonCancel = new QPushButton(QStringLiteral("Cancel"), FGridPanelHoriz);
  // The buttons take neither focus nor the default role: the cursor stays in the edit when one is
  // clicked, and Enter is left to PreviewKey.
  for (QPushButton* button : {FSpeedButtonOk, FSpeedButtonCancel}) {
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton:hover { font-weight: bold; }"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  FSpeedButtonOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  FSpeedButtonCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  buttons->addWidget(FSpeedButtonOk, 0, 0);
  buttons->addWidget(FSpeedButtonCancel, 0, 1);
  connect(FSpeedButtonOk, &QPushButton::clicked, this, [this] { ClickButton(drFirst); });
  connect(FSpeedButtonCancel, &QPushButton::clicked, this, [this] { ClickButton(drThird); });
  layout->addWidget(FGridPanelHoriz);

  FGridPanelVert = new QFrame(this);
  auto* rows = new QVBoxLayout(FGridPanelVert);
  rows->setContentsMargins(AnswerBorder, AnswerBorder, AnswerBorder, AnswerBorder);
  rows->setSpacing(2);
  // These texts last only in a window without a controller or in hidden rows; BuildQuestionMode
  // replaces them.
  static const char* const designAnswers[] = {"Yes, please.", "No, thank you.",
                                              "Don't know. Abort current operation."};
  for (int tag = 0; tag < 3; ++tag) {
    FOptions[tag] = new TAnswerRow(
        tag, [this](int ATag) { ChooseAnswer(ATag); }, FGridPanelVert);
    FOptions[tag]->Text()->setText(QLatin1String(designAnswers[tag]));
    FOptions[tag]->setFixedHeight(AnswerRowHeight);
    rows->addWidget(FOptions[tag]);
  }
  rows->addStretch(1);
  layout->addWidget(FGridPanelVert);

  // Connected before Build runs, so filling an edit there already goes through EditChanged and
  // reaches the caller's handler.
  connect(FEdit1, &QLineEdit::textChanged, this, [this] { EditChanged(FEdit1); });
  connect(FEdit2, &QLineEdit::textChanged, this, [this] { EditChanged(FEdit2); });
  connect(FComboBox1, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    // While the list is filled, Qt changes the current index by itself. Passing that on would
    // overwrite the controller's ListIndex before BuildInputMode has read it.
    if (!FBuilding && FControler) FControler->SetListIndex(AIndex);
  });
  // A focused control gets its key presses before the dialog does; the filter lets Enter and
  // Escape act the same wherever the focus is.
  for (QWidget* control : {static_cast<QWidget*>(FEdit1), static_cast<QWidget*>(FEdit2),
                           static_cast<QWidget*>(FComboBox1)})
    control->installEventFilter(this);

  if (FControler) Build();
}

TFormModalDialog::~TFormModalDialog() = default;

QFrame* TFormModalDialog::PanelOption(int ATag) const {
  return ATag >= 0 && ATag < 3 ? FOptions[ATag] : nullptr;
}

QLabel* TFormModalDialog::PanelOptionText(int ATag) const {
  return ATag >= 0 && ATag < 3 ? FOptions[ATag]->Text() : nullptr;
}

// The order matters: the captions are set before BuildInputMode checks them for being empty, and
// the text is measured before the mode builders add their heights to FDialogHeight. The fixed size
// is set last, from the finished sum.
void TFormModalDialog::Build() {
  FBuilding = true;
  const TModalDialog& controler = *FControler;
  const bool hasLink = !controler.LinkText().isEmpty();
  // The label shows rich text, so the caller's text is escaped to keep characters such as "<"
  // literal. The target "#" is there only to make the label emit linkActivated; the handler
  // ignores it.
  FLabelLink->setText(hasLink ? QStringLiteral("<a href=\"#\">") +
                                    controler.LinkText().toHtmlEscaped() + QStringLiteral("</a>")
                              : QString());
  FLabelLink->setEnabled(hasLink);
  FPanelLink->setVisible(hasLink);
  FPanelLink->setFixedHeight(hasLink ? LinkHeight : 0);

  setWindowTitle(controler.Caption());
  FLabelEdit1->setText(controler.EditCaption1());
  FLabelEdit2->setText(controler.EditCaption2());
  FLabelList->setText(controler.ListCaption());
  const QString text = controler.Text().ToStringList().join(QLatin1Char('\n'));
  FLabelText->setWordWrap(false);
  FLabelText->setText(text);
  UpdateOkState();

  // A message wider than the screen wraps within it: at spaces, and after the separators of a
  // path, which has no spaces to break at.
  const int room = ScreenRoom(this);
  // The 20 leaves room beside the text. With room for 1904, a line of 1890 needs 1910 and wraps,
  // while one of 1880 does not. A line that fits the screen but not ClientWidth is left for
  // showEvent to widen the window.
  const bool wrap = WidestLine(FLabelText) + 20 > room;
  const int width = wrap ? room : ClientWidth;
  if (wrap) {
    FLabelText->setWordWrap(true);
    FLabelText->setText(QString(text).replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
  }
  // With a link the text panel gives up its bevel and room for the link. A message of more lines
  // than that height holds makes the panel taller; a cut-off line would hide what the message says.
  FPanelText->setFrameStyle(hasLink ? QFrame::NoFrame : (QFrame::Panel | QFrame::Raised));
  int textHeight = FPanelText->sizeHint().height();
  if (wrap) {
    // The size hint does not know the width the text will wrap at, so the height is computed for
    // it: the window's width less the layout margins and the frame on both sides, which are then
    // added back vertically.
    const QMargins margins = FPanelText->layout()->contentsMargins();
    const int frame = 2 * FPanelText->frameWidth();
    textHeight = FLabelText->heightForWidth(width - margins.left() - margins.right() - frame) +
                 margins.top() + margins.bottom() + frame;
  }
  FPanelText->setFixedHeight(std::max(hasLink ? TextHeightWithLink : TextHeight, textHeight));
  // Starts the sum afresh. A short message takes 75 with or without a link, since 51 + 24 = 75.
  FDialogHeight = FPanelText->height() + (hasLink ? LinkHeight : 0);
  if (controler.InputMode())
    BuildInputMode();
  else
    BuildQuestionMode();
  setFixedSize(width, FDialogHeight);
  FBuilding = false;
}

// Adds the shown edits, the list and the button row to FDialogHeight. A 75 high text, one
// captioned edit and the buttons come to 75 + 50 + 53 + 4 = 182.
void TFormModalDialog::BuildInputMode() {
  const TModalDialog& controler = *FControler;
  FGridPanelVert->hide();
  // Shows or hides one panel and adds its height only when shown. An edit panel is 50 high with a
  // caption and 50 - 16 = 34 without.
  const auto place = [this](QFrame* APanel, QLabel* ALabel, int AFullHeight, bool AShown) {
    APanel->setVisible(AShown);
    if (!AShown) return;
    const bool captioned = !ALabel->text().isEmpty();
    ALabel->setVisible(captioned);
    APanel->setFixedHeight(captioned ? AFullHeight : AFullHeight - CaptionHeight);
    FDialogHeight += APanel->height();
  };
  // The second edit of a login takes a password: never shown in the clear. Set before the
  // first edit is filled, whose change handler may show a hint there instead.
  if (controler.LoginMode()) {
    FEdit2->setEchoMode(QLineEdit::Password);
    FEdit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  }
  place(FPanelEdit1, FLabelEdit1, EditHeight, controler.ShowEdit1());
  if (controler.ShowEdit1()) {
    if (controler.Password()) {
      FEdit1->setEchoMode(QLineEdit::Password);
      FEdit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    // Kept in a local because setText runs EditChanged, which writes to the controller and calls
    // the caller's handler.
    const QString value = controler.EditValue1();
    FEdit1->setText(value);
    // Setting an empty text in an empty edit emits no textChanged, so the handler and the Ok state
    // would miss the starting value without this call.
    if (value.isEmpty()) EditChanged(FEdit1);
  }
  place(FPanelEdit2, FLabelEdit2, EditHeight, controler.ShowEdit2());
  if (controler.ShowEdit2()) {
    // Read only after the first edit's handler has run, so a value it stored in the controller is
    // the one shown.
    const QString value = controler.EditValue2();
    FEdit2->setText(value);
    if (value.isEmpty()) EditChanged(FEdit2);
  }
  place(FPanelList, FLabelList, ListHeight, controler.ShowList());
  if (controler.ShowList()) {
    const QStringList entries = controler.ListEntries();
    FComboBox1->addItems(entries);
    // Adding items to an empty combo box selects the first one. An index outside the entries, such
    // as 3 for three entries, has to clear that selection with -1.
    const int index = controler.ListIndex();
    FComboBox1->setCurrentIndex(index >= 0 && index < entries.size() ? index : -1);
  }
  FGridPanelHoriz->setFixedHeight(ButtonRowHeight);
  FGridPanelHoriz->show();
  // The 4 is the spacing added below the button row; the two must stay equal for the sum to match
  // the layout.
  FDialogHeight += ButtonRowHeight + 4;
  static_cast<QVBoxLayout*>(layout())->addSpacing(4);
}

void TFormModalDialog::BuildQuestionMode() {
  const TModalDialog& controler = *FControler;
  for (QFrame* panel : {FPanelEdit1, FPanelEdit2, FPanelList, FGridPanelHoriz})
    panel->hide();
  const TSafeStringList* answers[] = {&controler.TextYes(), &controler.TextNo(),
                                      &controler.TextCancel()};
  // Each tag adds 2, shown or not, and a shown row 53 more: three answers give 4 + 3 * 55 = 169,
  // two give 4 + 2 * 55 + 2 = 116. The stretch below the rows takes up what is left over.
  int area = 2 * AnswerBorder;
  for (int tag = 0; tag < 3; ++tag) {
    const bool shown = !answers[tag]->IsEmpty();
    FOptions[tag]->setVisible(shown);
    FOptions[tag]->Text()->setText(answers[tag]->SafeStrings(0));
    area += (shown ? AnswerRowHeight : 0) + 2;
  }
  FGridPanelVert->setToolTip(controler.AnswerHint());
  FGridPanelVert->setFixedHeight(area);
  FGridPanelVert->show();
  FDialogHeight += area;
}

// The controller gets the new text before the handler is called, so the handler can read it there.
// The Ok state comes last, because the handler may change the edits or the controller. A handler
// that changes an edit's text enters this method again through textChanged.
void TFormModalDialog::EditChanged(QLineEdit* AEdit) {
  if (!FControler) return;
  if (AEdit == FEdit1)
    FControler->SetEditValue1(AEdit->text());
  else
    FControler->SetEditValue2(AEdit->text());
  if (const TEventModalDialogEditChange& handler = FControler->OnEditChange())
    handler(FControler, this, AEdit);
  UpdateOkState();
}

// Looks at the texts in the edits, not at the controller's copies. If the first edit holds text
// and the second is shown, empty and may not be, Ok is disabled; a hidden edit does not count.
void TFormModalDialog::UpdateOkState() {
  if (!FControler) return;
  // Only the edits shown ask for text: a list's choice leaves what an edit asked before.
  bool enabled =
      !FControler->ShowEdit1() || FControler->AllowEmptyEditValue1() || !FEdit1->text().isEmpty();
  if (FControler->ShowEdit2() && enabled)
    enabled = FControler->AllowEmptyEditValue2() || !FEdit2->text().isEmpty();
  FSpeedButtonOk->setEnabled(enabled);
}

// Cancel stores the edit texts and accepts just as Ok does, so the return code of exec does not
// tell them apart; callers go by the controller's DialogResult. Everything is stored before
// accept, which ends exec.
void TFormModalDialog::ClickButton(int ATag) {
  if (FControler) {
    FControler->SetDialogResult(ATag);
    // Hidden edits hold nothing of the caller's; their values stay.
    if (FControler->ShowEdit1()) FControler->SetEditValue1(FEdit1->text());
    if (FControler->ShowEdit2()) FControler->SetEditValue2(FEdit2->text());
  }
  accept();
}

void TFormModalDialog::ChooseAnswer(int ATag) {
  if (FControler) FControler->SetDialogResult(ATag);
  accept();
}

void TFormModalDialog::ClickLink() {
  if (FControler) FControler->SetDialogResult(drLink);
  accept();
}

// Returns true when the key has been dealt with and must go no further. Return is the main key and
// Enter the one on the keypad.
bool TFormModalDialog::PreviewKey(QKeyEvent* AEvent) {
  switch (AEvent->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Whether or not Ok is enabled.
    ClickButton(drFirst);
    return true;
  case Qt::Key_Escape:
    ClickButton(drThird);
    return true;
  default:
    return false;
  }
}

bool TFormModalDialog::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress && PreviewKey(static_cast<QKeyEvent*>(AEvent)))
    return true;
  return QDialog::eventFilter(AWatched, AEvent);
}

// QDialog would answer Escape with reject, which leaves the controller's result unset; PreviewKey
// therefore comes first.
void TFormModalDialog::keyPressEvent(QKeyEvent* AEvent) {
  if (!PreviewKey(AEvent)) QDialog::keyPressEvent(AEvent);
}

void TFormModalDialog::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // A font that grew since the build may ask for more width: up to the screen's, beyond which the
  // text wraps.
  if (!FLabelText->wordWrap()) {
    // A widest line of 600 gives 620 and widens a window of 402. The window only grows here, and a
    // wrapped text is left alone because its height was computed for the width it has.
    const int wanted = std::min(WidestLine(FLabelText) + 20, ScreenRoom(this));
    if (wanted > width()) setFixedWidth(wanted);
  }
  // Done after the widening, since rect has to hold the final width. On a free area of 1920 by
  // 1080, a window of 402 by 182 goes to 759, 449.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  if (FControler && FControler->ShowEdit1())
    FEdit1->setFocus();
  else if (FControler && FControler->ShowList())
    FComboBox1->setFocus();
}

// Blocks until the window closes; the form holds a plain pointer to the controller, which the
// caller keeps alive meanwhile. When the owner goes, it deletes the form as its child, the
// QPointer turns null and the delete below does nothing.
void TFormModalDialogPresenter::ShowModal(TModalDialog& AControler) {
  // The owner may go while the dialog runs.
  QPointer<TFormModalDialog> form = new TFormModalDialog(&AControler, FOwner.data());
  form->exec();
  delete form.data();
}
