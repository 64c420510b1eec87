/*
 * Builds a child window with a row of header buttons above a splitter, and a collapsible display
 * that shows the subject's notices or a custom text. Button state is kept in FButtons apart from
 * the widgets, and TDisplayControl queues its writes, so both the row and the display can be made
 * after the window. Changes flow from TDisplayControl through callbacks to the header, which
 * updates the Info button and calls ArrangeHeader. Arranging waits until the form panel is
 * visible; the event filter on that panel makes a deferred row and runs the postponed arrangement.
 */
#include "gui/forms/vqn_GUIFormHeader.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUIImages.h"
#include "gui/support/vqn_GUIRichText.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// An item whose text is a lone "-" counts as a separator too, so it neither makes a button appear
// nor gets triggered by one.
bool IsSeparatorItem(const QAction* AItem) {
  return AItem->isSeparator() || AItem->text() == QLatin1String("-");
}

// Disabled items are included, so callers that trigger an item must check isEnabled themselves. A
// null menu gives an empty list, which UpdateMenuButton turns into a hidden button.
QList<QAction*> VisibleItems(const QMenu* AMenu) {
  QList<QAction*> items;
  if (!AMenu) return items;
  for (QAction* item : AMenu->actions())
    if (item->isVisible() && !IsSeparatorItem(item)) items << item;
  return items;
}

// Short captions of plain tool bars are widened so that the buttons do not shrink to the text.
QString PaddedCaption(QString ACaption) {
  // The two steps add up: "Run" has 3 characters, becomes 5 in the first and 7 in the second. A
  // caption of 4 or 5 gets only the second pair of spaces, and one of 6 or more stays as it is.
  if (ACaption.size() < 4) ACaption = QLatin1Char(' ') + ACaption + QLatin1Char(' ');
  if (ACaption.size() < 6) ACaption = QLatin1Char(' ') + ACaption + QLatin1Char(' ');
  return ACaption;
}

// The width the button would take in AStyle, measured as the tool button measures itself.
int ButtonWidthIn(const QToolButton* AButton, Qt::ToolButtonStyle AStyle) {
  // A button that already shows its caption measures itself. Only one that shows its picture alone
  // has to be calculated, because its size hint leaves the text out.
  if (AButton->toolButtonStyle() == AStyle || AButton->toolButtonStyle() != Qt::ToolButtonIconOnly)
    return AButton->sizeHint().width();
  const QFontMetrics metrics = AButton->fontMetrics();
  // The text is measured with its mnemonic marker taken into account, plus one space's width on
  // either side.
  const int text = metrics.size(Qt::TextShowMnemonic, AButton->text()).width() +
                   2 * metrics.horizontalAdvance(QLatin1Char(' '));
  const int icon = AButton->iconSize().width();
  // What the frame, the margins and a menu arrow add to the icon alone.
  const int frame = AButton->sizeHint().width() - icon;
  // With a size hint of 24, an icon of 16 and a text of 40, the frame is 8: beside the icon the
  // button takes 8 + 16 + 4 + 40 = 68, under it 8 + max(16, 40) = 48.
  switch (AStyle) {
  case Qt::ToolButtonTextBesideIcon:
    return frame + icon + 4 + text;
  case Qt::ToolButtonTextUnderIcon:
    return frame + std::max(icon, text);
  case Qt::ToolButtonTextOnly:
    return frame + text;
  default:
    return frame + icon;
  }
}

// Keeps what a notice writes, to write it the same way on a display made later: the notice
// itself may be gone by then.
class TKeptRichText : public IRichTextDisplay {
public:
  // Each call is stored as a step that holds its arguments by value, so nothing refers back to the
  // notice when the steps run later.
  void MoveCaretToEnd() override {
    FSteps.push_back([](TRichTextDisplay& ADisplay) { ADisplay.MoveCaretToEnd(); });
  }
  void SetInsertBold(bool ABold) override {
    FSteps.push_back([ABold](TRichTextDisplay& ADisplay) { ADisplay.SetInsertBold(ABold); });
  }
  void SetInsertColor(TColor AColor) override {
    FSteps.push_back([AColor](TRichTextDisplay& ADisplay) { ADisplay.SetInsertColor(AColor); });
  }
  void InsertText(const QString& AText) override {
    FSteps.push_back([AText](TRichTextDisplay& ADisplay) { ADisplay.InsertText(AText); });
  }
  // One TRichTextDisplay runs all the steps in recorded order, since bold and colour set by one
  // step apply to the text inserted by later ones. The steps stay stored.
  void WriteTo(QTextEdit* AEdit) const {
    TRichTextDisplay display(AEdit);
    for (const auto& step : FSteps)
      step(display);
  }

private:
  std::vector<std::function<void(TRichTextDisplay&)>> FSteps;
};

// Does nothing when the document already has text, so ShowSubjectInfos can pass it on after the
// notices without checking whether there were any.
void InsertNoNotices(QTextEdit* ADisplay) {
  if (!ADisplay->document()->isEmpty()) return;
  QTextCharFormat format;
  format.setFontItalic(true);
  format.setForeground(QColor(128, 128, 128));
  QTextCursor cursor(ADisplay->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("No active notifications."), format);
}

// The object names of the header's buttons, in the order of their kinds.
constexpr const char* FormHeaderButtonNames[] = {
    "ToolButtonOk",      "ToolButtonCancel",  "ToolButtonManage",
    "ToolButtonOptions", "ToolButtonInfo",    "ToolButtonData",
    "ToolButtonRun",     "ToolButtonRefresh", "ToolButtonNavi"};

} // namespace

// ---- TDisplayControl ----

TDisplayControl::TDisplayControl(TGUIFormChild* AOwner, QTextEdit* ADisplay, QWidget* AParent)
    : FDisplay(ADisplay), FOwner(AOwner), FParent(AParent), FAwaitingDisplay(!ADisplay) {}

// Ends the wait for a display and replays what was queued, in order. With a null display the
// queued writes are dropped, and so are later ones, because nothing is awaited any more.
void TDisplayControl::SetDisplay(QTextEdit* ADisplay, QWidget* AParent) {
  FDisplay = ADisplay;
  FParent = AParent;
  FAwaitingDisplay = false;
  // The queue is moved out before it is replayed, so the loop does not run over a member that a
  // write could reach. FDisplay is already set, so a new write goes straight to the display.
  const std::vector<std::function<void(QTextEdit*)>> writes = std::move(FPendingWrites);
  FPendingWrites.clear();
  // The remembered font is no longer needed: the queued writes include the one that sets it.
  FPendingFont.reset();
  if (FDisplay)
    for (const auto& write : writes)
      write(FDisplay);
}

// Asks the owner to make the display while one is still awaited. The header answers with
// MakeDisplayPanel, which calls SetDisplay before it returns, so callers can use FDisplay right
// afterwards.
void TDisplayControl::NeedDisplay() {
  if (FAwaitingDisplay && OnNeedDisplay) OnNeedDisplay();
}

// Runs the write at once when there is a display, and queues it while one is awaited. Otherwise
// the write is dropped. A queued write runs later, so it must own what it captures.
void TDisplayControl::Write(std::function<void(QTextEdit*)> AWrite) {
  if (FDisplay)
    AWrite(FDisplay);
  else if (FAwaitingDisplay)
    FPendingWrites.push_back(std::move(AWrite));
}

void TDisplayControl::Changed() {
  if (OnChanged) OnChanged();
}

void TDisplayControl::FocusDisplay() {
  try {
    if (FDisplay) FDisplay->setFocus();
  } catch (const std::exception&) {
  }
}

// Appends one notice, either to the display or to the queue. A null notice, or a control that
// neither has nor awaits a display, changes nothing.
void TDisplayControl::AddInfo(const TInfo* AInfo) {
  if (!AInfo || (!FDisplay && !FAwaitingDisplay)) return;
  // In the notices state this asks the FEmpty flag, not the document: the first notice must wipe
  // the "No active notifications." text, while later ones are set off by a line break.
  if (Empty()) {
    Write([](QTextEdit* ADisplay) { ADisplay->clear(); });
  } else {
    Write([](QTextEdit* ADisplay) {
      TRichTextDisplay separator(ADisplay);
      separator.MoveCaretToEnd();
      separator.InsertText(QStringLiteral("\n"));
    });
  }
  // Must be cleared before Changed, whose callback reads Empty to enable the Info button or to
  // close the display.
  FEmpty = false;
  if (FDisplay) {
    TRichTextDisplay display(FDisplay);
    AInfo->WriteToDisplay(&display, false);
  } else {
    // The notice is read now, while it is alive, and only its recording is queued. The recording
    // is shared because std::function needs a closure that can be copied, and the queue keeps it
    // alive.
    auto kept = std::make_shared<TKeptRichText>();
    AInfo->WriteToDisplay(kept.get(), false);
    Write([kept](QTextEdit* ADisplay) { kept->WriteTo(ADisplay); });
  }
  if (FVisible) FocusDisplay();
  Changed();
}

// Rewrites the display from its source: the notice log in state 0, otherwise the text the callback
// returns. Custom text is not queued, so it needs a display that exists; SetState asks for one
// beforehand.
void TDisplayControl::Build() {
  Write([](QTextEdit* ADisplay) { ADisplay->clear(); });
  if (FState == 0) {
    ShowSubjectInfos();
  } else if (OnGetCustomText && FDisplay) {
    FDisplay->setPlainText(OnGetCustomText());
  }
  Changed();
}

void TDisplayControl::ShowSubjectInfos() {
  // Set before the loop so that the first AddInfo clears the display instead of adding a line
  // break. It stays true when no notice matches.
  FEmpty = true;
  const QObject* subject = FOwner ? FOwner->Subject() : nullptr;
  TInfoCenter& center = InfoCenter();
  // The log holds notices from other senders as well, so they are filtered by subject. Without a
  // subject none is shown and the placeholder appears.
  if (subject)
    for (qsizetype i = 0; i < center.Count(); ++i)
      if (const TInfo* info = center.Infos(i); info && info->Sender() == subject) AddInfo(info);
  Write(InsertNoNotices);
}

// Only custom text is erased here. Notices belong to the log, and ClearDisplay asks the subject to
// clear those.
void TDisplayControl::ClearCustom() {
  if (FState != 1) return;
  if (FDisplay) FDisplay->clear();
  Changed();
}

// The notices state relies on its flag because the placeholder text makes the document non-empty,
// and because there may be no document yet. A custom display that does not exist counts as empty.
bool TDisplayControl::Empty() const {
  if (FState == 0) return FEmpty;
  return !FDisplay || FDisplay->document()->isEmpty();
}

void TDisplayControl::SetState(int AState) {
  if (AState == FState) return;
  // The custom text is the display's own.
  if (AState != 0) NeedDisplay();
  // Changed only after NeedDisplay, so a display made on the way is still configured and filled
  // for the old state; Build then reads the new state and replaces the content.
  FState = AState;
  Build();
  if (OnStateChanged) OnStateChanged(AState);
}

// The early return also ends the round trip through the callbacks: arranging the header or moving
// the splitter can ask for the visibility that is already set.
void TDisplayControl::SetVisible(bool AVisible) {
  if (AVisible == FVisible) return;
  if (AVisible) NeedDisplay();
  // Set before OnVisibleChanged, because the header's arrangement reads Visible to decide how much
  // height to give.
  FVisible = AVisible;
  if (AVisible) {
    FocusDisplay();
  } else {
    // The height is taken before the callback, which hides the panel and shrinks the header. It is
    // restored at the next opening, but never below DefaultVisibleHeight.
    const int height = FParent ? FParent->height() : 0;
    FVisibleHeight = height < DefaultVisibleHeight ? DefaultVisibleHeight : height;
  }
  if (OnVisibleChanged) OnVisibleChanged(AVisible);
}

// Takes the size of the global font but keeps the display's other font traits. In state 0 the
// family follows the global font too, while custom text keeps its own family.
void TDisplayControl::UpdateFont() {
  if (!FDisplay && !FAwaitingDisplay) return;
  // A display still to be made would have the window's font until its first update.
  QFont font = FDisplay       ? FDisplay->font()
               : FPendingFont ? *FPendingFont
               : FOwner       ? FOwner->font()
                              : QFont();
  // QFont reports a pixel size of -1 when its size was given in points, so this picks the unit in
  // which the global font was set.
  const QFont& global = GlobalFont();
  if (global.pixelSize() > 0)
    font.setPixelSize(global.pixelSize());
  else
    font.setPointSizeF(global.pointSizeF());
  if (FState == 0) font.setFamily(DesktopFontFamily(global.family()));
  // Remembered so that a second update before the display exists builds on the first one's result
  // instead of starting again from the window's font.
  if (!FDisplay) FPendingFont = font;
  Write([font](QTextEdit* ADisplay) { ADisplay->setFont(font); });
}

// ---- TGUIFormHeader ----

TGUIFormHeader::TGUIFormHeader(QObject* ASubject, bool ALateParts) : TGUIFormChild(ASubject) {
  // The layout comes first because the control takes the display made there. With late parts there
  // is none yet, and the control starts out awaiting it.
  BuildLayout(ALateParts);
  FDisplayControl = std::make_unique<TDisplayControl>(this, FRichEditInfo, FPanelInfo);
  FDisplayControl->OnNeedDisplay = [this] { MakeDisplayPanel(); };
  FDisplayControl->OnChanged = [this] { DisplayChanged(); };
  FDisplayControl->OnGetCustomText = [this] { return GetCustomDisplayText(); };
  FDisplayControl->OnStateChanged = [this](int AState) { DisplayStateChanged(AState); };
  FDisplayControl->OnVisibleChanged = [this](bool AVisible) { DisplayVisibleChanged(AVisible); };
}

TGUIFormHeader::~TGUIFormHeader() {
  // The controls outlive this part of the window; they must not call back into it.
  if (FRichEditInfo) disconnect(FRichEditInfo, nullptr, this, nullptr);
  disconnect(FSplitterHeader, nullptr, this, nullptr);
  FDisplayControl.reset();
}

// The tool bar must already have a layout. The style set here is only a start for the header's
// buttons, which ShowButton restyles; the display's Clear and Refresh keep it.
QToolButton* TGUIFormHeader::AddToolButton(QWidget* AToolBar, const char* AName,
                                           const QString& ACaption, int AImage) {
  auto* button = new QToolButton(AToolBar);
  button->setObjectName(QLatin1String(AName));
  button->setText(ACaption);
  button->setIcon(ControlImage(AImage));
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  AToolBar->layout()->addWidget(button);
  return button;
}

// Builds the panels, menus and, unless ALateParts is set, the button row and the display. With
// late parts, MakeButtonRow and MakeDisplayPanel supply these two on demand.
void TGUIFormHeader::BuildLayout(bool ALateParts) {
  GUIFormParts::TightLayout<QVBoxLayout>(this);
  FPanelForm = GUIFormParts::MakePanel(this, "PanelForm");
  layout()->addWidget(FPanelForm);
  GUIFormParts::TightLayout<QVBoxLayout>(FPanelForm);
  // The panel is watched rather than the window because it can be shown inside another window,
  // where it still needs its row and its arrangement.
  FPanelForm->installEventFilter(this);

  FSplitterHeader = new QSplitter(Qt::Vertical, FPanelForm);
  FSplitterHeader->setObjectName(QStringLiteral("SplitterHeader"));
  // Keeps the user from dragging the header away entirely: it stops at the minimum height that
  // ArrangeHeader sets to that of the button row.
  FSplitterHeader->setChildrenCollapsible(false);
  FPanelForm->layout()->addWidget(FSplitterHeader);
  FPanelHeader = GUIFormParts::MakePanel(FSplitterHeader, "PanelHeader");
  FPanelBody = GUIFormParts::MakePanel(FSplitterHeader, "PanelBody");
  FSplitterHeader->addWidget(FPanelHeader);
  FSplitterHeader->addWidget(FPanelBody);
  // The header keeps its height when the window grows.
  FSplitterHeader->setStretchFactor(0, 0);
  FSplitterHeader->setStretchFactor(1, 1);
  connect(FSplitterHeader, &QSplitter::splitterMoved, this, [this] { SplitterHeaderMoved(); });

  auto* headerLayout = GUIFormParts::TightLayout<QVBoxLayout>(FPanelHeader);
  FPanelControl = GUIFormParts::MakePanel(FPanelHeader, "PanelControl");
  headerLayout->addWidget(FPanelControl);
  auto* controlLayout = GUIFormParts::TightLayout<QHBoxLayout>(FPanelControl);
  // The 2 pixels above and below are the 4 that ArrangeHeader adds to the tool bar's height; the
  // two places must change together.
  controlLayout->setContentsMargins(0, 2, 0, 2);
  // The buttons at design: Manage, Options and View open their menus.
  const auto design = [this](THeaderButton AButton, const char* ACaption, bool ADropDown = false) {
    FButtons[AButton].Caption = QLatin1String(ACaption);
    FButtons[AButton].DropDown = ADropDown;
  };
  design(hbOk, "       Ok      ");
  design(hbCancel, "  Cancel  ");
  design(hbManage, "Manage", true);
  design(hbOptions, "Options", true);
  design(hbInfo, "Monitor");
  design(hbData, "  Data  ");
  design(hbRun, "  Run  ");
  design(hbRefresh, "Refresh");
  design(hbNavi, "  View  ", true);
  FButtonRowDeferred = ALateParts;
  if (!ALateParts) {
    BuildButtonRow();
    BuildDisplayPanel();
  } else {
    // The row's images would have chosen the image theme here, before any image of the style.
    ChooseImageTheme();
  }

  FPopupMenuManage = new QMenu(this);
  FPopupMenuManage->setObjectName(QStringLiteral("PopupMenuManage"));
  FPopupMenuOptions = new QMenu(this);
  FPopupMenuOptions->setObjectName(QStringLiteral("PopupMenuOptions"));
  FMIOptionsCompact = FPopupMenuOptions->addAction(QStringLiteral("Compact"));
  FMIOptionsCompact->setObjectName(QStringLiteral("MIOptionsCompact"));
  FMIOptionsCompact->setCheckable(true);
  FPopupMenuOptions->addSeparator();
  FPopupMenuData = new QMenu(this);
  FPopupMenuData->setObjectName(QStringLiteral("PopupMenuData"));
  FMIDataLoad = FPopupMenuData->addAction(QStringLiteral("Load"));
  FMIDataLoad->setObjectName(QStringLiteral("MIDataLoad"));
  // Load, Save and Run start hidden. A menu without visible items hides its button, so a window
  // has to make an item visible to offer the command.
  FMIDataLoad->setVisible(false);
  FMIDataSave = FPopupMenuData->addAction(QStringLiteral("Save"));
  FMIDataSave->setObjectName(QStringLiteral("MIDataSave"));
  FMIDataSave->setVisible(false);
  FPopupMenuRun = new QMenu(this);
  FPopupMenuRun->setObjectName(QStringLiteral("PopupMenuRun"));
  FMIRunRun = FPopupMenuRun->addAction(QStringLiteral("Run"));
  FMIRunRun->setObjectName(QStringLiteral("MIRunRun"));
  FMIRunRun->setVisible(false);
  FPopupMenuNavi = new QMenu(this);
  FPopupMenuNavi->setObjectName(QStringLiteral("PopupMenuNavi"));

  // Connected only after the menus exist, because the Options button is given its menu right there
  // and the other buttons get theirs from ShowButtonRow.
  if (!ALateParts) {
    ConnectButtonRow();
    ShowButtonRow();
  }
  // Connected first, so the menus are configured with the taken value before they show.
  for (QMenu* menu :
       {FPopupMenuManage, FPopupMenuOptions, FPopupMenuData, FPopupMenuRun, FPopupMenuNavi})
    connect(menu, &QMenu::aboutToShow, this, [this] {
      if (TakeOpenEdit()) ConfigureButtons();
    });
  connect(FMIOptionsCompact, &QAction::triggered, this, [this] { MIOptionsCompactClick(); });
  connect(FMIDataLoad, &QAction::triggered, this, [this] { DoLoad(); });
  connect(FMIDataSave, &QAction::triggered, this, [this] { DoSave(); });
  connect(FMIRunRun, &QAction::triggered, this, [this] { DoRun(); });
}

// Takes the captions from FButtons, so a row made late starts with whatever was set in the
// meantime. The menus are attached later, by ConnectButtonRow.
void TGUIFormHeader::BuildButtonRow() {
  auto* controlLayout = static_cast<QHBoxLayout*>(FPanelControl->layout());
  FPanelControlMenu = GUIFormParts::MakePanel(FPanelControl, "PanelControlMenu");
  FPanelControlOkCancel = GUIFormParts::MakePanel(FPanelControl, "PanelControlOkCancel");
  // The stretch gives all spare width to the menu part, which keeps Ok and Cancel at the right
  // edge.
  controlLayout->addWidget(FPanelControlMenu, 1);
  controlLayout->addWidget(FPanelControlOkCancel);

  GUIFormParts::TightLayout<QHBoxLayout>(FPanelControlMenu);
  FToolBarMenu = GUIFormParts::MakePanel(FPanelControlMenu, "ToolBarMenu");
  FPanelControlMenu->layout()->addWidget(FToolBarMenu);
  GUIFormParts::TightLayout<QHBoxLayout>(FToolBarMenu);
  static constexpr std::pair<THeaderButton, int> menuRow[] = {
      {hbManage, ControlImages::Manage}, {hbOptions, ControlImages::Options},
      {hbInfo, ControlImages::Monitor},  {hbData, ControlImages::Data},
      {hbRun, ControlImages::Run},       {hbRefresh, ControlImages::Refresh},
      {hbNavi, ControlImages::View}};
  // The table gives the order on screen, while names and widgets are indexed by button kind, so a
  // button can be moved in the row without touching the other arrays.
  for (const auto& [button, image] : menuRow)
    FButtonWidgets[button] =
        AddToolButton(FToolBarMenu, FormHeaderButtonNames[button], FButtons[button].Caption, image);
  static_cast<QHBoxLayout*>(FToolBarMenu->layout())->addStretch(1);

  GUIFormParts::TightLayout<QHBoxLayout>(FPanelControlOkCancel);
  FToolBarOkCancel = GUIFormParts::MakePanel(FPanelControlOkCancel, "ToolBarOkCancel");
  FPanelControlOkCancel->layout()->addWidget(FToolBarOkCancel);
  GUIFormParts::TightLayout<QHBoxLayout>(FToolBarOkCancel);
  FButtonWidgets[hbOk] = AddToolButton(FToolBarOkCancel, FormHeaderButtonNames[hbOk],
                                       FButtons[hbOk].Caption, ControlImages::Ok);
  FButtonWidgets[hbCancel] = AddToolButton(FToolBarOkCancel, FormHeaderButtonNames[hbCancel],
                                           FButtons[hbCancel].Caption, ControlImages::Cancel);
}

void TGUIFormHeader::ConnectButtonRow() {
  // Options always opens its menu; the other menu buttons follow their state.
  FButtonWidgets[hbOptions]->setMenu(FPopupMenuOptions);
  // With an instant popup, pressing the button opens the menu and leaves no click to handle, which
  // is why Options is missing from the loop below.
  FButtonWidgets[hbOptions]->setPopupMode(QToolButton::InstantPopup);
  FButtonWidgets[hbInfo]->setCheckable(true);

  // Clicks on these buttons go through MenuButtonClick, which decides at that moment between
  // opening the menu and triggering the single item.
  for (const THeaderButton button : {hbManage, hbData, hbRun, hbNavi})
    connect(FButtonWidgets[button], &QToolButton::clicked, this,
            [this, button] { MenuButtonClick(button); });
  connect(FButtonWidgets[hbOk], &QToolButton::clicked, this, [this] { DoOk(); });
  connect(FButtonWidgets[hbCancel], &QToolButton::clicked, this, [this] { DoCancel(); });
  connect(FButtonWidgets[hbInfo], &QToolButton::clicked, this, [this] {
    FDisplayControl->SetVisible(!FDisplayControl->Visible());
    // The click checked the button; the display's state says whether it stays so.
    ShowButton(hbInfo);
  });
  connect(FButtonWidgets[hbRefresh], &QToolButton::clicked, this,
          [this] { ToolButtonRefreshClick(); });
}

void TGUIFormHeader::MakeButtonRow() {
  if (!FButtonRowDeferred) return;
  // Cleared before anything is built, so a show or resize that leads back here during the work
  // does not build a second row.
  FButtonRowDeferred = false;
  // Made with the window, the row comes right after its panel in the Tab order.
  GUIFormAgentParts::BuildLateInFocusChain(FPanelHeader->window(), FPanelControl,
                                           [this] { BuildButtonRow(); });
  ConnectButtonRow();
  // Made in a panel already shown, the row shows as the panel's own children do.
  if (FPanelControl->isVisible())
    for (QWidget* part : FPanelControl->findChildren<QWidget*>())
      part->show();
  // Must come after the loop above, which shows every part of the row: this hides the buttons
  // whose state says hidden again, and applies the captions and menus set before the row existed.
  ShowButtonRow();
  FitOkCancelPanel();
  ButtonRowMade();
}

// Pictures alone take precedence over the compact choice, which takes effect again as soon as the
// captions fit.
Qt::ToolButtonStyle TGUIFormHeader::ButtonStyle() const {
  if (FIconsOnly) return Qt::ToolButtonIconOnly;
  return FCompact ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
}

// Copies the recorded state to the widget. Before the row is made there is no widget and the call
// does nothing; the state waits in FButtons for ShowButtonRow.
void TGUIFormHeader::ShowButton(THeaderButton AButton) {
  QToolButton* button = FButtonWidgets[AButton];
  if (!button) return;
  const THeaderButtonState& state = FButtons[AButton];
  // Shown explicitly only where it was hidden: a button not yet shown shows with its panel.
  if (button->isHidden() == state.Shown) button->setVisible(state.Shown);
  if (AButton == hbManage || AButton == hbData || AButton == hbRun || AButton == hbNavi) {
    // With a single item the button has no menu and its click triggers that item. With several, it
    // is split into a button and an arrow that opens the menu.
    button->setMenu(state.DropDown ? MenuOfButton(AButton) : nullptr);
    button->setPopupMode(state.DropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
  }
  button->setEnabled(state.Enabled);
  button->setChecked(state.Checked);
  button->setText(state.Caption);
  // Showing pictures only, the buttons name themselves in their hints.
  button->setToolTip(FIconsOnly && state.Hint.isEmpty() ? state.Caption.trimmed() : state.Hint);
  button->setStatusTip(state.StatusTip);
  button->setToolButtonStyle(ButtonStyle());
}

void TGUIFormHeader::ShowButtonRow() {
  if (!HasButtonRow()) return;
  for (int button = 0; button < hbCount; ++button)
    ShowButton(THeaderButton(button));
}

// Like the setters below, it records the value first and then shows it, so it may be called before
// the row exists.
void TGUIFormHeader::SetButtonText(THeaderButton AButton, const QString& ACaption) {
  FButtons[AButton].Caption = ACaption;
  ShowButton(AButton);
}

void TGUIFormHeader::SetButtonHint(THeaderButton AButton, const QString& AHint) {
  FButtons[AButton].Hint = AHint;
  ShowButton(AButton);
}

void TGUIFormHeader::SetButtonStatusTip(THeaderButton AButton, const QString& AStatusTip) {
  FButtons[AButton].StatusTip = AStatusTip;
  ShowButton(AButton);
}

void TGUIFormHeader::SetButtonVisible(THeaderButton AButton, bool AVisible) {
  FButtons[AButton].Shown = AVisible;
  ShowButton(AButton);
}

void TGUIFormHeader::SetButtonEnabled(THeaderButton AButton, bool AEnabled) {
  FButtons[AButton].Enabled = AEnabled;
  ShowButton(AButton);
}

// The row is made before the base class shows the window, so it is already there when the window
// is first laid out.
void TGUIFormHeader::setVisible(bool AVisible) {
  if (AVisible) MakeButtonRow();
  TGUIFormChild::setVisible(AVisible);
}

void TGUIFormHeader::BuildDisplayPanel() {
  auto* headerLayout = static_cast<QVBoxLayout*>(FPanelHeader->layout());
  FPanelInfo = GUIFormParts::MakePanel(FPanelHeader, "PanelInfo");
  headerLayout->addWidget(FPanelInfo, 1);
  auto* infoLayout = GUIFormParts::TightLayout<QHBoxLayout>(FPanelInfo);
  FPanelInfoControl = GUIFormParts::MakePanel(FPanelInfo, "PanelInfoControl");
  FPanelInfoContent = GUIFormParts::MakePanel(FPanelInfo, "PanelInfoContent");
  infoLayout->addWidget(FPanelInfoControl);
  infoLayout->addWidget(FPanelInfoContent, 1);
  FRichEditInfo = new QTextEdit(FPanelInfoContent);
  FRichEditInfo->setObjectName(QStringLiteral("RichEditInfo"));
  FRichEditInfo->setReadOnly(true);
  GUIFormParts::TightLayout<QVBoxLayout>(FPanelInfoContent)->addWidget(FRichEditInfo);

  auto* switchLayout = GUIFormParts::TightLayout<QVBoxLayout>(FPanelInfoControl);
  FPanelDisplayControlHeader =
      GUIFormParts::MakePanel(FPanelInfoControl, "PanelDisplayControlHeader");
  FPanelDisplayControlBody = GUIFormParts::MakePanel(FPanelInfoControl, "PanelDisplayControlBody");
  switchLayout->addWidget(FPanelDisplayControlHeader);
  switchLayout->addWidget(FPanelDisplayControlBody);
  switchLayout->addStretch(1);
  auto* radioLayout = GUIFormParts::TightLayout<QVBoxLayout>(FPanelDisplayControlHeader);
  FRadioButtonDisplayMonitor =
      new QRadioButton(QStringLiteral("Monitor"), FPanelDisplayControlHeader);
  FRadioButtonDisplayMonitor->setObjectName(QStringLiteral("RadioButtonDisplayMonitor"));
  FRadioButtonDisplayMonitor->setToolTip(
      QStringLiteral("Show notifications about executed actions"));
  FRadioButtonDisplayMonitor->setChecked(true);
  FRadioButtonDisplayCustom =
      new QRadioButton(QStringLiteral("Custom"), FPanelDisplayControlHeader);
  FRadioButtonDisplayCustom->setObjectName(QStringLiteral("RadioButtonDisplayCustom"));
  radioLayout->addWidget(FRadioButtonDisplayMonitor);
  radioLayout->addWidget(FRadioButtonDisplayCustom);
  GUIFormParts::TightLayout<QVBoxLayout>(FPanelDisplayControlBody);
  FToolButtonDisplayClear = AddToolButton(FPanelDisplayControlBody, "ToolButtonDisplayClear",
                                          QStringLiteral("Clear"), ControlImages::Clear);
  FToolButtonDisplayRefresh = AddToolButton(FPanelDisplayControlBody, "ToolButtonDisplayRefresh",
                                            QStringLiteral("Refresh"), ControlImages::Refresh);
  // Stays hidden until ArrangeHeader finds the display control visible.
  FPanelInfo->hide();
  connect(FToolButtonDisplayClear, &QToolButton::clicked, this, [this] { ClearDisplay(); });
  connect(FToolButtonDisplayRefresh, &QToolButton::clicked, this, [this] { RefreshDisplay(); });
  // Connected to clicked, not toggled: DisplayStateChanged checks these buttons from code, which
  // emits no click and so does not come back to SetState.
  connect(FRadioButtonDisplayMonitor, &QRadioButton::clicked, this,
          [this] { FDisplayControl->SetState(0); });
  connect(FRadioButtonDisplayCustom, &QRadioButton::clicked, this,
          [this] { FDisplayControl->SetState(1); });
  // The check is needed because the panel can be built in the constructor before FDisplayControl
  // exists.
  connect(FRichEditInfo, &QTextEdit::textChanged, this, [this] {
    if (FDisplayControl) FToolButtonDisplayClear->setEnabled(!FDisplayControl->Empty());
  });
}

void TGUIFormHeader::MakeDisplayPanel() const {
  // Once the panel exists, further calls do nothing, so any code that needs the display may call
  // this first.
  if (FPanelInfo) return;
  auto* self = const_cast<TGUIFormHeader*>(this);
  // The header may be lent with the form panel: the display goes into its window's Tab order,
  // right after Cancel, where it sits when made with the window. A row still to be made goes
  // in before it, right after its panel.
  GUIFormAgentParts::BuildLateInFocusChain(
      FPanelHeader->window(),
      HasButtonRow() ? static_cast<QWidget*>(ToolButtonCancel()) : FPanelControl,
      [self] { self->BuildDisplayPanel(); });
  // Configured before the visibility of the Monitor and Custom switch is decided, since that
  // depends on which of the two is enabled. With just one of them on offer the switch is hidden.
  self->ConfigureDisplayControl();
  FPanelDisplayControlBody->show();
  FPanelDisplayControlHeader->setVisible(FRadioButtonDisplayMonitor->isEnabled() &&
                                         FRadioButtonDisplayCustom->isEnabled());
  // Hands over the finished panel. This replays the notices and the font queued so far, so the
  // Clear button is set after it.
  FDisplayControl->SetDisplay(FRichEditInfo, FPanelInfo);
  FToolButtonDisplayClear->setEnabled(!FDisplayControl->Empty());
}

// False as long as the display panel has not been made, since the radio button does not exist
// before that.
bool TGUIFormHeader::CustomDisplayOffered() const {
  return FRadioButtonDisplayCustom && FRadioButtonDisplayCustom->isEnabled();
}

void TGUIFormHeader::AfterConstruction() {
  TGUIFormChild::AfterConstruction();
  ConfigureButtons();
  // A display made late is configured when made.
  if (FPanelInfo) {
    ConfigureDisplayControl();
    FPanelDisplayControlBody->show();
    FPanelDisplayControlHeader->setVisible(FRadioButtonDisplayMonitor->isEnabled() &&
                                           FRadioButtonDisplayCustom->isEnabled());
  }
  // For a window not yet shown this merely notes that an arrangement is due. Build then fills the
  // display, or queues the notices, and its change callback enables or disables Info.
  ArrangeHeader();
  FDisplayControl->Build();
}

// ---- menus and buttons ----

QMenu* TGUIFormHeader::MenuOfButton(THeaderButton AButton) const {
  // Kinds without a menu give null, which VisibleItems treats as an empty menu and MenuButtonClick
  // ignores.
  switch (AButton) {
  case hbManage:
    return FPopupMenuManage;
  case hbOptions:
    return FPopupMenuOptions;
  case hbData:
    return FPopupMenuData;
  case hbRun:
    return FPopupMenuRun;
  case hbNavi:
    return FPopupMenuNavi;
  default:
    return nullptr;
  }
}

// Each menu is configured before its button is updated, because the button's visibility, hint and
// way of working come from the items visible at that moment. Options needs no update, as it always
// opens its menu.
void TGUIFormHeader::ConfigureButtons() {
  ConfigureManageMenu();
  UpdateMenuButton(hbManage);
  ConfigureOptionsMenu();
  ConfigureDataMenu();
  UpdateMenuButton(hbData);
  ConfigureRunButton();
  ConfigureRefreshButton();
  ConfigureViewButton();
}

// Fits the button to its visible items: none hides it, one makes it act for that item, and two or
// more make it a drop-down. With Save alone, Data acts as Save; with Load as well, it opens a
// menu.
void TGUIFormHeader::UpdateMenuButton(THeaderButton AButton) {
  const QList<QAction*> items = VisibleItems(MenuOfButton(AButton));
  THeaderButtonState& state = FButtons[AButton];
  state.Shown = !items.isEmpty();
  if (state.Shown) {
    state.DropDown = items.size() > 1;
    if (state.DropDown) {
      // A drop-down stays usable while at least one of its items is enabled; a single item passes
      // on its own state.
      state.Enabled = std::any_of(items.cbegin(), items.cend(),
                                  [](const QAction* AItem) { return AItem->isEnabled(); });
      state.Hint = QStringLiteral("Click to open drop down menu");
    } else {
      state.Enabled = items.first()->isEnabled();
      state.Hint = items.first()->statusTip();
    }
    SetButtonCaption(AButton, state.DropDown ? nullptr : items.first());
    // Padding does not pile up over repeated calls, because SetButtonCaption has just written the
    // plain caption. The ShowButton call below puts the padded one on the widget.
    if (!FCompact) state.Caption = PaddedCaption(state.Caption);
  }
  ShowButton(AButton);
}

// Kinds without an entry, such as Ok and Cancel, keep their caption. Data has none in the table
// because its caption depends on whether it opens a menu.
void TGUIFormHeader::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  Q_UNUSED(AItem)
  static constexpr const char* captions[hbCount] = {nullptr, nullptr, "Manage",  "Options", "Info",
                                                    nullptr, "Run",   "Refresh", "Navi"};
  if (AButton == hbData)
    SetButtonText(AButton,
                  IsDropDown(AButton) ? QStringLiteral("Storage") : QStringLiteral("Save"));
  else if (captions[AButton])
    SetButtonText(AButton, QLatin1String(captions[AButton]));
}

void TGUIFormHeader::MenuButtonClick(THeaderButton AButton) {
  const QMenu* menu = MenuOfButton(AButton);
  if (!menu) return;
  if (IsDropDown(AButton)) {
    // Opening the menu emits aboutToShow, whose handler takes the open edit, so this path need not
    // do it.
    if (QToolButton* button = FButtonWidgets[AButton]) button->showMenu();
    return;
  }
  // The taken value may change what the menu offers.
  if (TakeOpenEdit()) ConfigureButtons();
  // The items are listed only now, after a possible reconfiguration, and the first enabled one is
  // triggered. The loop ends there, because the command may change the menu.
  for (QAction* item : VisibleItems(menu))
    if (item->isEnabled()) {
      item->trigger();
      return;
    }
}

// With both items hidden, the update that follows in ConfigureButtons hides the Data button as
// well.
void TGUIFormHeader::ConfigureDataMenu() {
  FMIDataSave->setVisible(false);
  FMIDataLoad->setVisible(false);
}

void TGUIFormHeader::ConfigureRunButton() {
  ConfigureRunMenu();
  UpdateMenuButton(hbRun);
}

void TGUIFormHeader::ConfigureRefreshButton() {
  SetButtonVisible(hbRefresh, false);
}

void TGUIFormHeader::ToolButtonRefreshClick() {
  SendToSubject(msgRefresh);
}

void TGUIFormHeader::ConfigureViewButton() {
  ConfigureViewMenu();
  UpdateMenuButton(hbNavi);
}

void TGUIFormHeader::MIOptionsCompactClick() {
  FCompact = FMIOptionsCompact->isChecked();
  // Ok is not a menu button, so ConfigureButtons leaves its caption alone and it has to be changed
  // here.
  FButtons[hbOk].Caption = FCompact ? QStringLiteral("  Ok  ") : QStringLiteral("       Ok      ");
  ShowButtonRow();
  // Run again because UpdateMenuButton pads captions only outside the compact view; the header is
  // arranged afterwards, when the final texts are known.
  ConfigureButtons();
  ArrangeHeader();
}

// Cancel serves two purposes: it restores while there is something to restore, and otherwise
// closes. FCancelTag records which, as 1 or 0, together with the caption and the hint.
void TGUIFormHeader::UpdateOkCancel() {
  const bool canRestore = GetCanRestore();
  FButtons[hbOk].Enabled = GetCanConfirm();
  FCancelTag = canRestore ? 1 : 0;
  FButtons[hbCancel].Caption = canRestore ? QStringLiteral("Restore") : QStringLiteral("Close");
  FButtons[hbCancel].Hint = canRestore ? QStringLiteral("Restore all non-confirmed slot values")
                                       : QStringLiteral("Close window");
  // The state above is recorded even without a row; only the widgets and their width have to wait
  // for it.
  if (!HasButtonRow()) return;
  ShowButton(hbOk);
  ShowButton(hbCancel);
  FitOkCancelPanel();
}

// Needs the button row. The width is fixed, so it must be set again whenever a caption, style or
// font changes, or "Restore" would have to fit in the room of "Close".
void TGUIFormHeader::FitOkCancelPanel() {
  FPanelControlOkCancel->setFixedWidth(ToolButtonOk()->sizeHint().width() +
                                       ToolButtonCancel()->sizeHint().width());
}

// The Ok button's recorded state doubles as the answer, so it is as fresh as the last
// UpdateOkCancel or SetButtonEnabled for Ok.
bool TGUIFormHeader::GetIsConfirmed() const {
  return !FButtons[hbOk].Enabled;
}

// ---- header layout ----

int TGUIFormHeader::HeaderHeight() const {
  return FSplitterHeader->sizes().value(0);
}

// Keeps the sum of both parts: with 100 and 400, a height of 40 gives 40 and 460. The body is
// asked for at least 1 pixel when the header wants everything.
void TGUIFormHeader::SetHeaderHeight(int AHeight) {
  const QList<int> sizes = FSplitterHeader->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  FSplitterHeader->setSizes({AHeight, std::max(1, total - AHeight)});
}

void TGUIFormHeader::FitHeaderButtons() {
  // The row is always measured with captions, even while it shows pictures only. Otherwise the
  // narrow picture row would seem to fit, the captions would return, and the row would flip back
  // and forth. If captions need 620, they come back at a width of 620.
  const Qt::ToolButtonStyle captioned =
      FCompact ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
  int wanted = 0;
  // Every entry must point to a button here; ArrangeHeader makes the row before it calls this.
  for (const QToolButton* button : FButtonWidgets)
    if (!button->isHidden()) wanted += ButtonWidthIn(button, captioned);
  // Under a large font the captions would be cut off and push Ok and Close out of the window:
  // the buttons then show their pictures only and name themselves in their hints. A window not
  // yet shown has no width of its own to judge by.
  FIconsOnly = FPanelForm->isVisible() && wanted > FPanelForm->width();
  ShowButtonRow();
}

void TGUIFormHeader::ArrangeHeader() {
  // The sizes follow the buttons' texts and pictures: a window not shown (a docked tool lends
  // another part) arranges them when its form panel is first shown, and not once per change.
  if (!FPanelForm->isVisible()) {
    FHeaderArrangeDue = true;
    return;
  }
  FHeaderArrangeDue = false;
  MakeButtonRow();
  try {
    // Comes first because the style it picks, pictures alone or with captions, determines the
    // heights and widths measured below.
    FitHeaderButtons();
    int toolBarHeight = 0;
    for (const QToolButton* button :
         FToolBarMenu->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      toolBarHeight = std::max(toolBarHeight, button->sizeHint().height());
    FToolBarMenu->setFixedHeight(toolBarHeight);
    // The 4 are the top and bottom margins of the control panel, 2 each.
    const int rowHeight = toolBarHeight + 4;
    FPanelControl->setFixedHeight(rowHeight);
    FitOkCancelPanel();
    // Kept for SplitterHeaderMoved, which measures from it how far the user has pulled the header
    // open.
    FSplitterMinSize = rowHeight;
    FPanelHeader->setMinimumHeight(rowHeight);
    if (FPanelInfo) FPanelInfo->setVisible(FDisplayControl->Visible());
    // An open display gets at least its remembered height but keeps a larger one the user has
    // dragged: with a row of 46 and a remembered 100, a header of 60 grows to 146 and one of 200
    // stays. A closed display leaves just the row.
    int height = HeaderHeight();
    if (FDisplayControl->Visible())
      height = std::max(height, rowHeight + FDisplayControl->VisibleHeight());
    else
      height = rowHeight;
    SetHeaderHeight(height);
  } catch (const std::exception&) {
    // A layout that cannot be arranged now is arranged on the next show or resize.
  }
}

void TGUIFormHeader::SplitterHeaderMoved() {
  // Dragging opens and closes the display. With a row of 46, a header above 61 opens it, and at 61
  // or less an open display closes and the header returns to the row's height. The 15 pixels keep
  // a slight pull from opening it.
  FDisplayControl->SetVisible(HeaderHeight() > FSplitterMinSize + 15);
}

// Brings the form panel back when another window has borrowed it; does nothing when it is already
// at home.
void TGUIFormHeader::RestorePanelForm() {
  if (FPanelForm->parentWidget() == this) return;
  FPanelForm->setParent(this);
  layout()->addWidget(FPanelForm);
  // QWidget::setParent hides the widget it moves, so the panel has to be shown explicitly.
  FPanelForm->show();
}

// ---- display ----

void TGUIFormHeader::ConfigureDisplayControl() {
  // Uses the panel's controls, so the display panel must exist: AfterConstruction checks for it
  // and MakeDisplayPanel calls this once it is built.
  FPanelInfoControl->setFixedWidth(GetDisplayControlWidth());
  FRadioButtonDisplayMonitor->setEnabled(true);
  // Custom text is not offered here, which hides the switch and makes DisplayChanged close the
  // display when it runs empty.
  FRadioButtonDisplayCustom->setEnabled(false);
  FToolButtonDisplayRefresh->setVisible(FDisplayControl->State() == 1);
}

void TGUIFormHeader::DisplayChanged() {
  const bool empty = FDisplayControl->Empty();
  if (FToolButtonDisplayClear) FToolButtonDisplayClear->setEnabled(!empty);
  // Where custom text is offered, an empty display stays open and Info stays enabled, since the
  // user may still switch to the other content.
  if (CustomDisplayOffered()) return;
  if (empty) FDisplayControl->SetVisible(false);
  SetButtonEnabled(hbInfo, !empty);
}

void TGUIFormHeader::DisplayStateChanged(int AState) {
  // The radio buttons exist by now, although the panel may be made late: SetState asks for the
  // display before it leaves state 0, and returning to 0 implies that it was left before.
  FRadioButtonDisplayMonitor->setChecked(AState == 0);
  FRadioButtonDisplayCustom->setChecked(AState == 1);
  if (AState != 0) return;
  FToolButtonDisplayRefresh->hide();
  FRichEditInfo->setReadOnly(true);
  // Notices wrap at the pane's edge, whatever a custom text of the window asked for.
  FRichEditInfo->setLineWrapMode(QTextEdit::WidgetWidth);
  QFont font = FRichEditInfo->font();
  // Only the family is reset, matching what UpdateFont does in the notices state; the size stays.
  font.setFamily(DesktopFontFamily(GlobalFont().family()));
  FRichEditInfo->setFont(font);
}

void TGUIFormHeader::DisplayVisibleChanged(bool AVisible) {
  // Recorded before ShowButton, which otherwise would put the old check mark back. Arranging then
  // gives the display its height or takes it away.
  FButtons[hbInfo].Checked = AVisible;
  ShowButton(hbInfo);
  ArrangeHeader();
}

void TGUIFormHeader::ClearDisplay() {
  // Notices are not erased here: the subject is asked to clear them, and the display is rebuilt
  // when msgInfosCleared arrives.
  if (FDisplayControl->State() == 1)
    FDisplayControl->ClearCustom();
  else
    SendToSubject(msgClearInfos, -1);
}

void TGUIFormHeader::RefreshDisplay() {
  FDisplayControl->Build();
}

void TGUIFormHeader::Response_InfoAdded(TAgentMessage& AMessage) {
  // The notice may have left the log while the message was queued; only a live one is read.
  if (!InfoCenter().Contains(AMessage.Tag)) return;
  // The cast reads the object, so it must stay behind the Contains check, which rules out a notice
  // that has left the log.
  const auto* info = dynamic_cast<const TInfo*>(AMessage.Tag);
  if (!info) return;
  FDisplayControl->SetState(0);
  FDisplayControl->AddInfo(info);
}

// A custom text is left alone; the notices are read afresh from the log anyway when the display
// returns to state 0.
void TGUIFormHeader::Response_InfosCleared(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  if (FDisplayControl->State() == 0) FDisplayControl->Build();
}

// ---- commands to the subject ----

void TGUIFormHeader::SendToSubject(qint32 AMessageID, qint32 AOption1) {
  // Without a subject the command is silently dropped. The base class holds the subject in a
  // QPointer, so one that has been deleted counts as none.
  if (QObject* subject = Subject()) Messenger()->Send(AMessageID, TContact(subject), AOption1);
}

void TGUIFormHeader::DoLoad() {
  SendToSubject(msgHeaderCommand);
}

void TGUIFormHeader::DoRun() {
  SendToSubject(msgRunAgent);
}

void TGUIFormHeader::DoSave() {
  SendToSubject(msgSaveAgent);
}

// ---- window ----

void TGUIFormHeader::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormChild::MessageHandler(AMessage);
  if (AMessage.ID == msgInfoAdded)
    Response_InfoAdded(AMessage);
  else if (AMessage.ID == msgInfosCleared)
    Response_InfosCleared(AMessage);
}

void TGUIFormHeader::Response_CompactViewChanged(TAgentMessage& AMessage) {
  const bool compact = AMessage.Option1 == 1;
  if (compact != FMIOptionsCompact->isChecked()) {
    // Checking the action from code does not emit triggered, so the click handler is called
    // explicitly to apply the new view.
    FMIOptionsCompact->setChecked(compact);
    MIOptionsCompactClick();
  }
  // An option of 0 opens the display and any other value closes it, even when the compact setting
  // itself did not change.
  FDisplayControl->SetVisible(AMessage.Option1 == 0);
}

void TGUIFormHeader::UpdateFont() {
  TGUIFormChild::UpdateFont();
  FDisplayControl->UpdateFont();
  // The buttons' rows follow their texts; the first show arranges a window being made.
  if (!Initializing()) ArrangeHeader();
}

void TGUIFormHeader::DoShow() {
  TGUIFormChild::DoShow();
  // Each run of DoShow begins with the notices and a closed display, whatever was shown before.
  FDisplayControl->SetState(0);
  FDisplayControl->SetVisible(false);
  ArrangeHeader();
}

void TGUIFormHeader::SetDisplayState(int AState) {
  // A borrowed form panel must be back before the window changes state, or the window would appear
  // without its content. FormClose does the same before the window leaves the desktop tool.
  RestorePanelForm();
  TGUIFormChild::SetDisplayState(AState);
}

void TGUIFormHeader::FormClose() {
  RestorePanelForm();
  TGUIFormChild::FormClose();
}

void TGUIFormHeader::changeEvent(QEvent* AEvent) {
  TGUIFormChild::changeEvent(AEvent);
  // SetDisplayState changes the window state itself and so causes this very event; without the
  // check it would be entered again from within.
  if (AEvent->type() != QEvent::WindowStateChange || ApplyingDisplayState()) return;
  // The title bar's minimise, maximise and restore become display states.
  const Qt::WindowStates state = windowState();
  // A window manager that takes the main window down takes its child windows with it and brings
  // them back with it: that is no minimise of this window, which would hide it for good.
  const QWidget* main = MainWindowWidget();
  if (state.testFlag(Qt::WindowMinimized) && main && main->isMinimized()) return;
  // Minimised is tested first because a window can carry both flags: one minimised from the
  // maximised state counts as minimised.
  const int displayState = state.testFlag(Qt::WindowMinimized)   ? wsMinimized
                           : state.testFlag(Qt::WindowMaximized) ? wsMaximized
                                                                 : wsNormal;
  if (displayState != DisplayState()) SetDisplayState(displayState);
}

bool TGUIFormHeader::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Covers a panel shown inside another window, where this window's own setVisible is not called.
  if (AWatched == FPanelForm && AEvent->type() == QEvent::Show) MakeButtonRow();
  // Each resize arranges the header, as the width decides whether the captions fit. A show does so
  // only when an earlier call was put off because the panel was not visible.
  if (AWatched == FPanelForm &&
      (AEvent->type() == QEvent::Resize || (AEvent->type() == QEvent::Show && FHeaderArrangeDue)))
    ArrangeHeader();
  // The base class must see the event as well: its filter hides and shows this window together
  // with the main window and corrects its position once it has a frame.
  return TGUIFormChild::eventFilter(AWatched, AEvent);
}
