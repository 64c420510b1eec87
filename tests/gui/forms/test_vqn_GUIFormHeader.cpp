/*
 * Checks the header row of a form: which buttons it shows, their captions and hints, the commands
 * they send, and the notification display beneath them. TMenuHeader lets a test describe the menus
 * as data; ConfigureButtons then turns the visible items into button states, and UpdateOkCancel
 * does the same for the two edit flags. Commands are read back from the fixture's Subject, while
 * notices go into the shared InfoCenter and reach the display through messages or Build. Layout is
 * settled when the form is shown, so the size checks show the form and process events before they
 * measure.
 */
#include "ButtonRowSight.h"
#include "FormFakes.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormHeader.h"

#include <QAction>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <iterator>

namespace {

// The defaults make {"A"} a visible, enabled item without a hint. A caption of "-" makes Fill add
// a separator and ignore the other fields.
struct TItemSpec {
  const char* Caption;
  bool Visible{true};
  bool Enabled{true};
  const char* Hint{""};
};

// A header whose menus the test fills, as an agent window fills them from its agent's state.
class TMenuHeader : public TGUIFormHeader {
public:
  using TGUIFormHeader::TGUIFormHeader;
  // These fields are plain input: changing them alters no button until the Configure overrides run
  // again, which is why the tests call ConfigureButtons afterwards.
  QList<TItemSpec> ManageItems;
  QList<TItemSpec> ViewItems;
  bool LoadVisible{false};
  bool SaveVisible{false};
  bool RunVisible{false};
  // The answers to GetCanRestore and GetCanConfirm; Ok and Cancel pick up a change at the next
  // UpdateOkCancel.
  bool CanRestore{false};
  bool CanConfirm{false};
  // Captions of the items that fired, in order, so that a test can tell which item a click ran and
  // that it ran once.
  QStringList Triggered;

protected:
  void ConfigureManageMenu() override { Fill(PopupMenuManage(), ManageItems); }
  void ConfigureViewMenu() override { Fill(PopupMenuNavi(), ViewItems); }
  void ConfigureDataMenu() override {
    // The base goes first so that the two flags have the last word on which items are visible.
    TGUIFormHeader::ConfigureDataMenu();
    MIDataLoad()->setVisible(LoadVisible);
    MIDataSave()->setVisible(SaveVisible);
  }
  void ConfigureRunMenu() override { MIRunRun()->setVisible(RunVisible); }
  bool GetCanRestore() const override { return CanRestore; }
  bool GetCanConfirm() const override { return CanConfirm; }

private:
  void Fill(QMenu* AMenu, const QList<TItemSpec>& AItems) {
    // Clearing deletes the actions the menu owns, so an action pointer taken before a refill must
    // not be used after it.
    AMenu->clear();
    for (const TItemSpec& spec : AItems) {
      const QString caption = QLatin1String(spec.Caption);
      if (caption == QLatin1String("-")) {
        AMenu->addSeparator();
        continue;
      }
      QAction* item = AMenu->addAction(caption);
      item->setVisible(spec.Visible);
      item->setEnabled(spec.Enabled);
      item->setStatusTip(QLatin1String(spec.Hint));
      // The caption is captured by value because the connection outlives both the loop and the
      // list it came from.
      connect(item, &QAction::triggered, this, [this, caption] { Triggered << caption; });
    }
  }
};

class GUIFormHeaderTest : public TFormTest {
protected:
  TMenuHeader* MakeHeader() { return Keep(MakeGUIForm<TMenuHeader>(&Subject)); }
  void AddNotice(QObject* ASender, const char* AText) {
    // This writes to the log alone and sends the header nothing itself; the tests follow it with
    // msgInfoAdded or Build. With itDone the text "Loading" is shown as "Loading done.".
    InfoCenter().AddInfo(ASender, itDone, -1, QString(), QString(), QLatin1String(AText),
                         QString());
  }
  static QString DisplayText(const TGUIFormHeader* AHeader) {
    return AHeader->RichEditInfo()->toPlainText();
  }
};

TEST_F(GUIFormHeaderTest, DesignCaptionsAndTheButtonsOfAnEmptyHeader) {
  TMenuHeader* header = MakeHeader();
  EXPECT_EQ(header->ToolButtonOk()->text(), QStringLiteral("       Ok      "));
  EXPECT_EQ(header->ToolButtonCancel()->text(), QStringLiteral("  Cancel  "));
  EXPECT_EQ(header->ToolButtonOptions()->text(), QStringLiteral("Options"));
  EXPECT_EQ(header->ToolButtonInfo()->text(), QStringLiteral("Monitor"));
  EXPECT_EQ(header->RadioButtonDisplayMonitor()->text(), QStringLiteral("Monitor"));
  EXPECT_EQ(header->RadioButtonDisplayMonitor()->toolTip(),
            QStringLiteral("Show notifications about executed actions"));
  EXPECT_EQ(header->RadioButtonDisplayCustom()->text(), QStringLiteral("Custom"));
  EXPECT_EQ(header->ToolButtonDisplayClear()->text(), QStringLiteral("Clear"));
  EXPECT_EQ(header->MIOptionsCompact()->text(), QStringLiteral("Compact"));
  EXPECT_EQ(header->MIDataLoad()->text(), QStringLiteral("Load"));
  EXPECT_EQ(header->MIDataSave()->text(), QStringLiteral("Save"));
  EXPECT_EQ(header->MIRunRun()->text(), QStringLiteral("Run"));
  // isHidden is used because the form has not been shown: isVisible would be false for each
  // button, while isHidden tells those hidden on purpose from those merely waiting for their
  // window.
  for (QToolButton* button :
       {header->ToolButtonManage(), header->ToolButtonData(), header->ToolButtonRun(),
        header->ToolButtonNavi(), header->ToolButtonRefresh()})
    EXPECT_TRUE(button->isHidden()) << button->objectName().toStdString();
  EXPECT_FALSE(header->ToolButtonOptions()->isHidden());
  EXPECT_FALSE(header->ToolButtonInfo()->isHidden());
  EXPECT_TRUE(header->PanelDisplayControlHeader()->isHidden()) << "no custom mode";
  EXPECT_TRUE(header->RadioButtonDisplayMonitor()->isEnabled());
  EXPECT_FALSE(header->RadioButtonDisplayCustom()->isEnabled());
  EXPECT_TRUE(header->ToolButtonDisplayRefresh()->isHidden());
  // Every button shows its image from the control images.
  for (QToolButton* button :
       {header->ToolButtonOk(), header->ToolButtonCancel(), header->ToolButtonManage(),
        header->ToolButtonOptions(), header->ToolButtonInfo(), header->ToolButtonData(),
        header->ToolButtonRun(), header->ToolButtonRefresh(), header->ToolButtonNavi(),
        header->ToolButtonDisplayClear(), header->ToolButtonDisplayRefresh()})
    EXPECT_GT(OpaquePixels(button->icon()), 20) << button->objectName().toStdString();
}

TEST_F(GUIFormHeaderTest, MenuButtonFollowsItsVisibleItems) {
  struct TCase {
    const char* Name;
    QList<TItemSpec> Items;
    bool Shown;
    bool DropDown;
    bool Enabled;
    const char* Hint;
    const char* ClickRuns; // nullptr: a click runs nothing
  };
  // Visible items decide the kind of button and separators do not count. In the fourth row after
  // the empty ones, "-" and the hidden A drop out, so B alone remains and lends the button its
  // hint and its click. Two visible items give a drop-down even if one is disabled, and the button
  // stays enabled as long as one visible item is.
  const TCase cases[] = {
      {"no items", {}, false, false, false, "", nullptr},
      {"only hidden items", {{"A", false}}, false, false, false, "", nullptr},
      {"one item", {{"A", true, true, "Do A"}}, true, false, true, "Do A", "A"},
      {"one disabled item", {{"A", true, false, "Do A"}}, true, false, false, "Do A", nullptr},
      {"separator and hidden items skipped",
       {{"-"}, {"A", false}, {"B", true, true, "Do B"}},
       true,
       false,
       true,
       "Do B",
       "B"},
      {"two items", {{"A"}, {"B"}}, true, true, true, "Click to open drop down menu", nullptr},
      {"two items, one enabled",
       {{"A", true, false}, {"B"}},
       true,
       true,
       true,
       "Click to open drop down menu",
       nullptr},
      {"two disabled items",
       {{"A", true, false}, {"B", true, false}},
       true,
       true,
       false,
       "Click to open drop down menu",
       nullptr},
  };
  // One header serves all the rows, so each row also checks that ConfigureButtons leaves nothing
  // behind from the row before.
  TMenuHeader* header = MakeHeader();
  QToolButton* button = header->ToolButtonManage();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    header->ManageItems = test.Items;
    header->Triggered.clear();
    header->ConfigureButtons();
    EXPECT_EQ(!button->isHidden(), test.Shown);
    // The remaining columns describe a shown button and say nothing about a hidden one.
    if (!test.Shown) continue;
    EXPECT_EQ(header->IsDropDown(TGUIFormHeader::hbManage), test.DropDown);
    EXPECT_EQ(button->isEnabled(), test.Enabled);
    EXPECT_EQ(button->toolTip(), QLatin1String(test.Hint));
    EXPECT_EQ(button->text(), QStringLiteral("Manage"));
    // A click stands for the single item, so it is tried on buttons without a drop-down alone.
    if (test.DropDown) continue;
    header->MenuButtonClick(TGUIFormHeader::hbManage);
    EXPECT_EQ(header->Triggered,
              test.ClickRuns ? QStringList{QLatin1String(test.ClickRuns)} : QStringList());
  }
}

TEST_F(GUIFormHeaderTest, ButtonCaptionsArePaddedUnlessCompact) {
  struct TCase {
    const char* Name;
    bool Load;
    bool Save;
    bool Run;
    QList<TItemSpec> View;
    bool Compact;
    const char* Data;
    const char* RunCaption;
    const char* ViewCaption;
  };
  // With one visible item the data button takes that item's caption, "Save"; with two it reads
  // "Storage", which gets no padding. The view button keeps "Navi" whether it holds one item or
  // two. Compact view drops the padding here, so "  Run  " becomes "Run".
  const TCase cases[] = {
      {"one item each", false, true, true, {{"Back"}}, false, " Save ", "  Run  ", " Navi "},
      {"data and view drop down",
       true,
       true,
       true,
       {{"Back"}, {"Next"}},
       false,
       "Storage",
       "  Run  ",
       " Navi "},
      {"compact", false, true, true, {{"Back"}}, true, "Save", "Run", "Navi"},
      {"compact drop down", true, true, true, {{"Back"}, {"Next"}}, true, "Storage", "Run", "Navi"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // A new header for each row keeps the compact state and menu flags of one row out of the next.
    TMenuHeader* header = MakeHeader();
    header->LoadVisible = test.Load;
    header->SaveVisible = test.Save;
    header->RunVisible = test.Run;
    header->ViewItems = test.View;
    TAgentMessage compact;
    compact.ID = msgViewCompact;
    compact.Option1 = test.Compact ? 1 : 0;
    // The message is handed straight to the handler, without a messenger, and before
    // ConfigureButtons, so that the captions are built for the view being tested.
    header->MessageHandler(compact);
    header->ConfigureButtons();
    EXPECT_EQ(header->Compact(), test.Compact);
    EXPECT_EQ(header->ToolButtonData()->text(), QLatin1String(test.Data));
    EXPECT_EQ(header->ToolButtonRun()->text(), QLatin1String(test.RunCaption));
    EXPECT_EQ(header->ToolButtonNavi()->text(), QLatin1String(test.ViewCaption));
  }
}

TEST_F(GUIFormHeaderTest, HeaderCommandsGoToTheSubjectAlone) {
  struct TCase {
    const char* Name;
    qint32 Expected;
  };
  TMenuHeader* header = MakeHeader();
  // Load and Save together make the data button a drop-down, so their actions are triggered
  // directly below. Run is the one item of its menu and can be run by a click on its button.
  header->LoadVisible = header->SaveVisible = header->RunVisible = true;
  header->ConfigureButtons();
  const auto run = [header](const char* AName) {
    const QString name = QLatin1String(AName);
    if (name == QLatin1String("Load")) header->MIDataLoad()->trigger();
    if (name == QLatin1String("Save")) header->MIDataSave()->trigger();
    if (name == QLatin1String("Run")) header->MenuButtonClick(TGUIFormHeader::hbRun);
    // click() works on a button that is not shown; a disabled one would ignore it.
    if (name == QLatin1String("Refresh")) header->ToolButtonRefresh()->click();
  };
  const TCase cases[] = {{"Load", msgHeaderCommand},
                         {"Save", msgSaveAgent},
                         {"Run", msgRunAgent},
                         {"Refresh", msgRefresh}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Subject.Received.clear();
    DesktopTool.Received.clear();
    run(test.Name);
    // Comparing the whole list shows that one message came and no second one. It is an assertion
    // because the next lines read the first entry.
    ASSERT_EQ(Subject.ReceivedIDs(), QList<qint32>{test.Expected});
    EXPECT_EQ(Subject.Received.at(0).Sender.data(), header);
    EXPECT_EQ(Subject.Received.at(0).Agent.data(), &Subject);
    EXPECT_TRUE(DesktopTool.Received.isEmpty());
  }
}

TEST_F(GUIFormHeaderTest, MonitorDisplayShowsTheSubjectsNotifications) {
  TMenuHeader* header = MakeHeader();
  TDisplayControl* display = header->DisplayControl();
  EXPECT_EQ(DisplayText(header), QStringLiteral("No active notifications."));
  EXPECT_TRUE(display->Empty());
  EXPECT_FALSE(header->ToolButtonInfo()->isEnabled()) << "nothing to show";
  EXPECT_FALSE(header->ToolButtonDisplayClear()->isEnabled());

  // The notice of another sender is added first and takes index 0, so Infos(1) below is the
  // Subject's "Loading". It also gives the display something it has to leave out.
  QObject stranger;
  AddNotice(&stranger, "Elsewhere");
  AddNotice(&Subject, "Loading");
  TMessenger(&Subject).Send(msgInfoAdded, TContact(header), 0, 0, InfoCenter().Infos(1));
  EXPECT_FALSE(display->Empty());
  EXPECT_TRUE(DisplayText(header).contains(QStringLiteral("Loading done.")));
  EXPECT_FALSE(DisplayText(header).contains(QStringLiteral("No active notifications.")));
  EXPECT_TRUE(header->ToolButtonInfo()->isEnabled());
  EXPECT_TRUE(header->ToolButtonDisplayClear()->isEnabled());

  // A notice that is no longer in the log is not shown.
  TInfo gone(&Subject, itFailed, -1, QString(), QString(), QStringLiteral("Gone"), QString());
  // This notice lives on the stack and was not given to the InfoCenter. The message alone must not
  // make it appear: the display shows what the log holds.
  TMessenger(&Subject).Send(msgInfoAdded, TContact(header), 0, 0, &gone);
  EXPECT_FALSE(DisplayText(header).contains(QStringLiteral("Gone")));

  AddNotice(&Subject, "Saving");
  // No message announces "Saving"; Build finds it by reading the log again.
  display->Build();
  EXPECT_TRUE(DisplayText(header).contains(QStringLiteral("Loading done.")));
  EXPECT_TRUE(DisplayText(header).contains(QStringLiteral("Saving done.")));
  EXPECT_FALSE(DisplayText(header).contains(QStringLiteral("Elsewhere")));
}

TEST_F(GUIFormHeaderTest, ClearingAsksTheSubjectAndItsAnswerRebuilds) {
  TMenuHeader* header = MakeHeader();
  AddNotice(&Subject, "Loading");
  header->DisplayControl()->Build();
  // The click sends a request and clears nothing itself, so the test plays the Subject's part
  // below: it empties the log and then answers.
  header->ToolButtonDisplayClear()->click();
  ASSERT_EQ(Subject.ReceivedIDs(), QList<qint32>{msgClearInfos});
  EXPECT_EQ(Subject.Received.at(0).Option1, -1) << "all kinds";

  // The log has to be emptied before the answer is sent, because the answer makes the display
  // rebuild from it and "Loading" would otherwise come back.
  InfoCenter().ClearInfos(&Subject, -1);
  TMessenger(&Subject).Send(msgInfosCleared, TContact(header), -1);
  EXPECT_EQ(DisplayText(header), QStringLiteral("No active notifications."));
  EXPECT_TRUE(header->DisplayControl()->Empty());
}

TEST_F(GUIFormHeaderTest, HidingADisplayRemembersAtLeast78Pixels) {
  struct TCase {
    int PanelHeight;
    int Remembered;
  };
  // The height is taken when the display is hidden and raised to 78 if it is less: 60 is
  // remembered as 78, while 78 and 120 stay as they are.
  for (const TCase test : {TCase{60, 78}, TCase{78, 78}, TCase{120, 120}}) {
    SCOPED_TRACE(test.PanelHeight);
    QWidget panel;
    auto* edit = new QTextEdit(&panel);
    TDisplayControl display(nullptr, edit, &panel);
    QList<bool> changes;
    display.OnVisibleChanged = [&changes](bool AVisible) { changes << AVisible; };
    panel.resize(200, test.PanelHeight);
    display.SetVisible(true);
    // The repeated call changes nothing and must not be reported. The expected list of one true
    // and one false also shows that the display starts out hidden.
    display.SetVisible(true);
    display.SetVisible(false);
    EXPECT_EQ(display.VisibleHeight(), test.Remembered);
    EXPECT_EQ(changes, (QList<bool>{true, false})) << "only changes are told";
  }
}

// A header arranges its rows when its form panel shows, not while the window is hidden (a docked
// tool's window never shows it): one changed while hidden looks, once shown, as one shown first.
TEST_F(GUIFormHeaderTest, AHiddenHeaderIsArrangedWhenShownAsOneShownFirst) {
  // The font is shared by the whole program. It is put back before each header is made, so that
  // the 16 point cases do not reach the next one, and again at the end for the tests that follow.
  const QFont before = GlobalFont();
  struct TCase {
    const char* Name;
    bool Compact;
    int PointSize; // 0 keeps the font
  };
  struct TSight {
    int Row{0};
    int Height{0};
    int PanelHeight{0};
    Qt::ToolButtonStyle Style{};
    // The defaulted comparison covers each field, so a field added here is compared without
    // further code.
    bool operator==(const TSight&) const = default;
  };
  const TCase cases[] = {{"as made", false, 0},
                         {"compact", true, 0},
                         {"larger font", false, 16},
                         {"compact, larger font", true, 16}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSight sights[2];
    // The flag doubles as the index: sights[1] is the header shown before its changes, sights[0]
    // the one changed while hidden.
    for (const bool shownFirst : {true, false}) {
      GlobalFont() = before;
      TMenuHeader* header = MakeHeader();
      header->resize(600, 400);
      if (shownFirst) header->SetDisplayState(wsNormal);
      if (c.Compact) header->MIOptionsCompact()->trigger();
      if (c.PointSize) {
        GlobalFont().setPointSize(c.PointSize);
        header->UpdateFont();
      }
      if (!shownFirst) {
        // A minimum of 0 means that the rows have not been arranged, even though compact view or a
        // new font was already asked for.
        EXPECT_EQ(header->SplitterMinSize(), 0) << "arranged while hidden";
        header->SetDisplayState(wsNormal);
      }
      QCoreApplication::processEvents();
      sights[shownFirst] = {header->SplitterMinSize(), header->HeaderHeight(),
                            header->PanelHeader()->height(),
                            header->ToolButtonOk()->toolButtonStyle()};
    }
    // Without this check two headers that had both failed to arrange their rows would compare as
    // equal.
    EXPECT_GT(sights[false].Row, 4);
    EXPECT_EQ(sights[false].Height, sights[false].Row);
    EXPECT_EQ(sights[false], sights[true]);
  }
  GlobalFont() = before;
}

TEST_F(GUIFormHeaderTest, HeaderHeightFollowsTheDisplay) {
  TMenuHeader* header = MakeHeader();
  header->resize(600, 400);
  header->SetDisplayState(wsNormal);
  QCoreApplication::processEvents();
  const int row = header->SplitterMinSize();
  EXPECT_GT(row, 4);
  EXPECT_EQ(header->HeaderHeight(), row);
  EXPECT_EQ(header->PanelHeader()->height(), row);

  AddNotice(&Subject, "Loading");
  // The info button is disabled while there is nothing to show and would ignore the click, so the
  // display is filled first.
  header->DisplayControl()->Build();
  header->ToolButtonInfo()->click();
  EXPECT_TRUE(header->DisplayControl()->Visible());
  EXPECT_TRUE(header->ToolButtonInfo()->isChecked());
  // The display opens at its smallest remembered height, 78 pixels, below the button row.
  EXPECT_EQ(header->HeaderHeight(), row + 78);

  // Dragging the splitter up to less than 16 pixels above the button row hides the display.
  header->SplitterHeader()->setSizes({row + 15, 400});
  emit header->SplitterHeader()->splitterMoved(row + 15, 1);
  EXPECT_FALSE(header->DisplayControl()->Visible());
  EXPECT_EQ(header->HeaderHeight(), row);
  header->SplitterHeader()->setSizes({row + 16, 400});
  emit header->SplitterHeader()->splitterMoved(row + 16, 1);
  EXPECT_TRUE(header->DisplayControl()->Visible());

  // Showing the window again hides the display.
  header->hide();
  header->show();
  EXPECT_FALSE(header->DisplayControl()->Visible());
  EXPECT_EQ(header->HeaderHeight(), row);
}

TEST_F(GUIFormHeaderTest, CompactViewMessage) {
  TMenuHeader* header = MakeHeader();
  // The notice gives the display content. Compact view hides it, and leaving compact view shows it
  // although the info button was not clicked.
  AddNotice(&Subject, "Loading");
  header->DisplayControl()->Build();
  TMessenger sender(&Subject);
  sender.Send(msgViewCompact, TContact(header), 1);
  EXPECT_TRUE(header->MIOptionsCompact()->isChecked());
  // Ok keeps some padding even in compact view, unlike Save, Run and Navi, and the captions move
  // from under the icons to beside them.
  EXPECT_EQ(header->ToolButtonOk()->text(), QStringLiteral("  Ok  "));
  EXPECT_EQ(header->ToolButtonInfo()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_FALSE(header->DisplayControl()->Visible());
  sender.Send(msgViewCompact, TContact(header), 0);
  EXPECT_FALSE(header->MIOptionsCompact()->isChecked());
  EXPECT_EQ(header->ToolButtonOk()->text(), QStringLiteral("       Ok      "));
  EXPECT_EQ(header->ToolButtonInfo()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_TRUE(header->DisplayControl()->Visible());
}

TEST_F(GUIFormHeaderTest, OkAndCancelFollowTheWindowsEdits) {
  TMenuHeader* header = MakeHeader();
  // The flags are read when UpdateOkCancel runs. With both set, Cancel offers Restore and carries
  // tag 1, and the form counts as not confirmed; with both cleared it offers Close with tag 0.
  header->CanRestore = true;
  header->CanConfirm = true;
  header->UpdateOkCancel();
  EXPECT_EQ(header->ToolButtonCancel()->text(), QStringLiteral("Restore"));
  EXPECT_EQ(header->ToolButtonCancel()->toolTip(),
            QStringLiteral("Restore all non-confirmed slot values"));
  EXPECT_EQ(header->CancelTag(), 1);
  EXPECT_TRUE(header->ToolButtonOk()->isEnabled());
  EXPECT_FALSE(header->GetIsConfirmed());
  header->CanRestore = false;
  header->CanConfirm = false;
  header->UpdateOkCancel();
  EXPECT_EQ(header->ToolButtonCancel()->text(), QStringLiteral("Close"));
  EXPECT_EQ(header->ToolButtonCancel()->toolTip(), QStringLiteral("Close window"));
  EXPECT_EQ(header->CancelTag(), 0);
  EXPECT_TRUE(header->GetIsConfirmed());
}

TEST_F(GUIFormHeaderTest, ARowMadeLateTakesWhatWasAskedMeanwhileAsOneMadeWithTheWindow) {
  // What the window asks of its buttons before anything shows them.
  const std::function<void(TMenuHeader*)> steps[] = {
      [](TMenuHeader*) {},
      [](TMenuHeader* AHeader) {
        AHeader->ManageItems = {{"A", true, true, "Do A"}, {"B"}};
        AHeader->ViewItems = {{"V", true, false, "View it"}};
        AHeader->SaveVisible = true;
        AHeader->ConfigureButtons();
      },
      [](TMenuHeader* AHeader) {
        AHeader->CanConfirm = true;
        AHeader->CanRestore = true;
        AHeader->UpdateOkCancel();
        AHeader->RunVisible = true;
        AHeader->ConfigureButtons();
      },
      [](TMenuHeader* AHeader) {
        AHeader->MIOptionsCompact()->trigger();
        AHeader->CanConfirm = false;
        AHeader->UpdateOkCancel();
        // The earlier step showed the manage button with two items; this one leaves a single
        // hidden item, so the button has to disappear again.
        AHeader->ManageItems = {{"A", false}};
        AHeader->ConfigureButtons();
      },
      [this](TMenuHeader* AHeader) {
        AddNotice(&Subject, "Loading");
        AHeader->DisplayControl()->Build();
        // The step before left the view compact, so the two triggers switch it off and on again,
        // this time with a notice in the display.
        AHeader->MIOptionsCompact()->trigger();
        AHeader->MIOptionsCompact()->trigger();
      },
      [](TMenuHeader* AHeader) {
        // What a window sets on a button of its own accord.
        AHeader->SetButtonVisible(TGUIFormHeader::hbRefresh, true);
        AHeader->SetButtonText(TGUIFormHeader::hbRefresh, QStringLiteral("Scan"));
        AHeader->SetButtonHint(TGUIFormHeader::hbRefresh, QStringLiteral("Scan the file"));
        AHeader->SetButtonEnabled(TGUIFormHeader::hbInfo, true);
      },
  };
  // WithWindow makes the row along with the form and is the reference at index 0. The others put
  // it off: until the form is shown, with a button asked for beforehand, or with the display made
  // before the row.
  enum TMade { WithWindow, WhenShown, WhenAskedFor, WithDisplay };
  for (int count = 0; count <= int(std::size(steps)); ++count) {
    SCOPED_TRACE(count);
    QList<TButtonRowSight> sights;
    QList<QImage> looks;
    for (const TMade made : {WithWindow, WhenShown, WhenAskedFor, WithDisplay}) {
      SCOPED_TRACE(int(made));
      // The InfoCenter outlives the headers, so a notice from an earlier round would otherwise
      // change what this one shows.
      InfoCenter().ClearInfos(&Subject, -1);
      TMenuHeader* header = Keep(MakeGUIForm<TMenuHeader>(&Subject, made != WithWindow));
      header->resize(700, 400);
      for (int i = 0; i < count; ++i)
        steps[i](header);
      // Runs after the steps, which shows that none of them made the row early.
      EXPECT_EQ(header->findChild<QToolButton*>(QStringLiteral("ToolButtonOk")) == nullptr,
                made != WithWindow);
      TButtonRowSight sight;
      // Both answers are taken before the form is shown, so for a late row they come from kept
      // state and not from buttons.
      sight.Confirmed = header->GetIsConfirmed();
      sight.CancelTag = header->CancelTag();
      // Asking for a button makes nothing; the state answers meanwhile.
      if (made == WhenAskedFor) {
        // A caller that asks before the form is shown gets null, and asking does not make the row
        // as a side effect.
        EXPECT_EQ(header->ToolButtonRun(), nullptr);
        EXPECT_EQ(header->findChild<QToolButton*>(QStringLiteral("ToolButtonOk")), nullptr);
      }
      // Asking for the display does make it, unlike asking for a button. It then exists before the
      // row, which could upset the tab order checked below.
      if (made == WithDisplay) EXPECT_NE(header->RichEditInfo(), nullptr);
      header->SetDisplayState(wsNormal);
      QCoreApplication::processEvents();
      // Finding exactly one Ok button shows that the row was neither left out nor made twice.
      EXPECT_EQ(header->findChildren<QToolButton*>(QStringLiteral("ToolButtonOk")).size(), 1);
      sight.Buttons = ButtonRowStates(header->PanelHeader());
      // The display, made with the window or not, follows Cancel.
      for (QWidget* widget = header->PanelHeader(); sight.Chain.size() < 40;
           widget = widget->nextInFocusChain()) {
        // Qt's focus chain is a ring. The walk ends at Cancel, which is still recorded, and the
        // limit of 40 names ends it if Cancel cannot be reached.
        sight.Chain << widget->objectName();
        if (widget == header->ToolButtonCancel()) break;
      }
      sights << sight;
      looks << header->grab().toImage();
    }
    EXPECT_EQ(sights[0].Buttons.size(), 9);
    // A missing name gives -1, and the lookup of the following entry would then read the first
    // one, so the index is asserted before it is used.
    const qsizetype control = sights[0].Chain.indexOf(QStringLiteral("PanelControl"));
    ASSERT_GE(control, 0) << sights[0].Chain.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sights[0].Chain.value(control + 1), QStringLiteral("PanelControlMenu"));
    // The state comparison covers buttons, tab order and answers; the pictures catch differences
    // in drawing that those do not record.
    for (int i = 1; i < sights.size(); ++i) {
      EXPECT_EQ(sights[i], sights[0]) << i;
      EXPECT_TRUE(looks[i] == looks[0]) << i;
    }
  }
}

TEST_F(GUIFormHeaderTest, TitleBarCommandsBecomeDisplayStates) {
  TMenuHeader* header = MakeHeader();
  header->SetDisplayState(wsNormal);
  DesktopTool.Log.clear();
  // setWindowState stands for the button in the title bar: the form has to turn the window state
  // into a display state of its own, hide itself when minimised, and tell the desktop tool of each
  // change once.
  header->setWindowState(Qt::WindowMaximized);
  EXPECT_EQ(header->DisplayState(), wsMaximized);
  header->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(header->DisplayState(), wsMinimized);
  EXPECT_TRUE(header->isHidden());
  EXPECT_EQ(DesktopTool.Log, (QStringList{QStringLiteral("32947"), QStringLiteral("32948")}));
}

// A child window has a minimise button of its own: the window manager minimises it alone. When the
// main window goes down the child windows go with it, whether the window manager leaves them up or
// minimises them too, and come back with it in the state the desktop tool knows.
TEST_F(GUIFormHeaderTest, ChildWindowsGoDownAndComeBackWithTheMainWindow) {
  TMenuHeader* header = MakeHeader();
  for (const Qt::WindowType hint :
       {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
    EXPECT_TRUE(header->windowFlags().testFlag(hint)) << int(hint);
  header->SetDisplayState(wsNormal);
  for (const bool windowManagerMinimisesChildren : {false, true}) {
    SCOPED_TRACE(windowManagerMinimisesChildren);
    DesktopTool.Log.clear();
    // The form is hidden along with the main window but keeps wsNormal as its display state, and
    // that is what brings it back.
    Main.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(header->isHidden());
    // The same state change counted as a command in the test above. While the main window is down
    // it must not, or the form would be taken for minimised and stay down.
    if (windowManagerMinimisesChildren) header->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(header->DisplayState(), wsNormal);
    Main.setWindowState(Qt::WindowNoState);
    if (windowManagerMinimisesChildren) header->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(header->DisplayState(), wsNormal);
    EXPECT_TRUE(header->isVisible());
    // Going down and coming back with the main window is not a change of the form's own state, so
    // nothing is logged.
    EXPECT_TRUE(DesktopTool.Log.isEmpty()) << DesktopTool.Log.join(QLatin1Char(' ')).toStdString();
  }
  // A window minimised on its own stays down when the main window comes back.
  header->setWindowState(Qt::WindowMinimized);
  // The main window is up at this point, so minimising counts as the form's own and has to outlast
  // the main window's round trip.
  ASSERT_EQ(header->DisplayState(), wsMinimized);
  Main.setWindowState(Qt::WindowMinimized);
  Main.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(header->isHidden());
  EXPECT_EQ(header->DisplayState(), wsMinimized);
}

TEST_F(GUIFormHeaderTest, RendersOffscreen) {
  TMenuHeader* header = MakeHeader();
  header->ManageItems = {{"New"}, {"Delete"}};
  header->SaveVisible = header->RunVisible = true;
  header->ViewItems = {{"Back"}};
  header->ConfigureButtons();
  header->UpdateCaption(QStringLiteral("Prices"));
  header->UpdateOkCancel();
  AddNotice(&Subject, "Loading");
  header->resize(640, 300);
  header->SetDisplayState(wsNormal);
  // The notice was added without a message, so Build has to run before the click: it fills the
  // display and thereby enables the info button.
  header->DisplayControl()->Build();
  header->ToolButtonInfo()->click();
  QCoreApplication::processEvents();
  const QImage image = header->grab().toImage();
  // The picture is measured in device pixels, the form in logical ones: at a ratio of 2, a form of
  // 640 by 300 gives 1280 by 600.
  EXPECT_EQ(image.size(), header->size() * header->devicePixelRatio());
  // Buttons of the row stay inside it, and the display lies below it.
  const QRect row = header->PanelHeader()->geometry();
  for (const QToolButton* button :
       {header->ToolButtonManage(), header->ToolButtonData(), header->ToolButtonOk()})
    EXPECT_LE(button->height(), header->SplitterMinSize());
  // One pixel of overlap with the button row is allowed.
  EXPECT_GE(header->PanelInfo()->geometry().top(), header->SplitterMinSize() - 1);
  // The height is that of the whole header panel, button row and display together, so the display
  // must end within it.
  EXPECT_LE(header->PanelInfo()->geometry().bottom(), row.height());
  // The images are drawn above the captions: the red cross of Close, the green arrow of Run.
  const qreal ratio = image.devicePixelRatio();
  const auto pixels = [&](const QToolButton* AButton, auto AKind) {
    // The button's place within the form is scaled to the picture's pixels. bottom() and right()
    // of a QRect name the last row and column inside it, hence the inclusive loops.
    const QRect area(AButton->mapTo(header, QPoint(0, 0)) * ratio, AButton->size() * ratio);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (AKind(image.pixelColor(x, y))) ++count;
    return count;
  };
  // A pixel counts as red if it exceeds both green and blue by more than 80: (200, 100, 100)
  // counts, (200, 130, 100) does not. Grey caption pixels have equal channels and drop out, so the
  // count comes from the image. Green is judged the same way with a margin of 40.
  EXPECT_GT(pixels(header->ToolButtonCancel(),
                   [](QColor C) { return C.red() > C.green() + 80 && C.red() > C.blue() + 80; }),
            10);
  EXPECT_GT(pixels(header->ToolButtonRun(),
                   [](QColor C) { return C.green() > C.red() + 40 && C.green() > C.blue() + 40; }),
            10);
  // With the variable set, the picture is also saved for viewing; the checks do not depend on it.
  const QString folder = qEnvironmentVariable("PEMLA_GRAB_FOLDER");
  if (!folder.isEmpty()) image.save(folder + QStringLiteral("/header.png"));
}

} // namespace
