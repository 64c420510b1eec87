/*
 * Tests the generic agent window TGUIFormAgent together with a live agent. The window edits a copy
 * of the agent's slots: Ok hands the changed values to the agent, Restore fetches the agent's
 * values back, and changes made by the agent flow into the copy. Many tests therefore compare Own,
 * the agent's slot, with Copy, the window's slot of the same name. MakeShown provides the window
 * and has to run before anything that uses it. Further tests cover closing and freeing, hints,
 * messages, pages and the look.
 */
#include "AgentWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class GUIFormAgentTest : public TAgentWindowFixture {
protected:
  // Opens the value cell of a slot in the grid, as a click does.
  TCustomCellEditor* Open(const char* AName) {
    // The result is null if the cell does not open. Callers cast it to the editor class that
    // belongs to the slot, so they must check it first and must name the right slot.
    const int row = Row(AName);
    Grid()->SetCurrentCell(row, TSlotListEditor::ColValue);
    if (!Grid()->EditCell(row, TSlotListEditor::ColValue)) return nullptr;
    return Grid()->GetActiveEditor();
  }
  // Leaves the open cell editor with Enter, which commits it.
  static void PressEnter() {
    // The key goes to the widget that has the focus, so the window must be active before this is
    // called; ShowActive sees to that. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Return);
  }
  void ShowActive() {
    // Activation is up to the platform and may take a while. Without an active window there may be
    // no focus widget, and PressEnter would have no target.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
  }
  QStringList TabCaptions() const {
    QStringList captions;
    for (int i = 0; i < Window->TabControlPages()->count(); ++i)
      captions << Window->TabControlPages()->tabText(i);
    return captions;
  }
};

TEST_F(GUIFormAgentTest, ShowOpensTheGenericWindowOnceAndClosingForgetsIt) {
  MakeShown();
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Agent->Window(), static_cast<IAgentWindow*>(Window));
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->Identity(), Q("GUI: ") + Agent->Identity());
  EXPECT_EQ(Window->windowTitle(), Agent->Caption());
  EXPECT_EQ(Window->Slots()->Count(), Agent->Slots()->Count());
  EXPECT_EQ(DesktopTool.Log.value(0), Q("add"));
  // The layout's fixed texts.
  EXPECT_EQ(Window->ToolButtonInfo()->text(), Q("Display"));
  EXPECT_FALSE(Window->PanelStatus()->isHidden()) << "it holds the window's hint line";
  EXPECT_EQ(Window->PanelHeadSlotColumn()->text(), Q(" Slot "));
  EXPECT_EQ(Window->PanelHeadValueColumn()->text(), Q(" Value "));
  EXPECT_EQ(Window->SpeedButtonShowExternalSlotEditor()->text(), Q("Expand Editor"));
  EXPECT_EQ(Window->MIOptionsShowContentLeft()->text(), Q("Show Sloteditor"));
  EXPECT_EQ(Window->GetActivePage(), Window->PageDesign());
  // The two buttons show whether there are unconfirmed values: Close with Ok disabled means none,
  // Restore with Ok enabled means some.
  EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Close"));
  EXPECT_FALSE(Window->ToolButtonOk()->isEnabled());

  // A second show brings the same window back.
  Agent->Show(0, false);
  EXPECT_EQ(Agent->GUI(), Window);

  // Close from the window: the agent forgets it and the window frees itself.
  QPointer<TGUIFormAgent> window = Window;
  // With nothing to restore, this click closes the window. The QPointer taken before it turns null
  // once the window is destroyed, which the plain pointer Window would not do.
  QTest::mouseClick(Window->ToolButtonCancel(), Qt::LeftButton);
  EXPECT_EQ(Agent->GUI(), nullptr);
  // The window is deleted through a posted event. Sending the deferred deletes by hand carries
  // this out now, without a return to an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // Show ran twice up to here but the window was added once, so the second call reused it.
  EXPECT_EQ(DesktopTool.Log.count(Q("add")), 1);
  EXPECT_EQ(DesktopTool.Log.last(), Q("remove"));
  // The next show makes a new one.
  Agent->Show(0, false);
  EXPECT_NE(Agent->GUI(), nullptr);
}

TEST_F(GUIFormAgentTest, HintsOfTheWindowsMenusAndControlsShowInItsOwnHintLine) {
  MakeShown();
  ASSERT_NE(Window, nullptr);
  // The viewport lies several levels below the window. Qt passes a status tip up from parent to
  // parent, so the window gets it only if no widget between them keeps it.
  QWidget* control = Window->SlotListEditor()->viewport();
  const struct {
    const char* Name;
    std::function<void()> Hint;
    QString Line;
  } cases[] = {
      {"a menu item", [&] { Window->MIDataSave()->showStatusText(); },
       QLatin1Char(' ') + Window->MIDataSave()->statusTip()},
      {"a control deep in the window",
       [&] {
         QStatusTipEvent tip(Q("Click to edit slot value"));
         QCoreApplication::sendEvent(control, &tip);
       },
       Q(" Click to edit slot value")},
      {"leaving it",
       [&] {
         // An empty tip clears the hint: only the leading blank is left, which trims to nothing,
         // and so the label is expected to be hidden.
         QStatusTipEvent tip{QString()};
         QCoreApplication::sendEvent(control, &tip);
       },
       Q(" ")},
  };
  // With an empty tip the menu case would expect the same line as leaving does and prove nothing.
  ASSERT_FALSE(Window->MIDataSave()->statusTip().isEmpty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Hint();
    EXPECT_EQ(Window->LabelStatusHint()->text(), c.Line);
    // Without a hint the notices have the whole status line.
    EXPECT_EQ(Window->LabelStatusHint()->isVisibleTo(Window), !c.Line.trimmed().isEmpty());
  }
}

TEST_F(GUIFormAgentTest, FreeingTheAgentClosesItsWindow) {
  MakeShown();
  QPointer<TGUIFormAgent> window = Window;
  // Removing the agent takes the window along, but again by a deferred delete, so the posted event
  // has to be sent before the pointer is checked.
  Container->RemoveAgent(Agent);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

// The window's controls outlive its own part while it is torn down: whatever they send then, from
// right below the window or deep in its tree, never reaches the window, while their other
// receivers still hear it.
TEST_F(GUIFormAgentTest, ControlsGoingWithTheWindowNoLongerReachIt) {
  MakeShown();
  ASSERT_NE(Window, nullptr);
  QWidget* deepControl = Window->SlotListEditor()->viewport();
  const struct {
    const char* Name;
    QWidget* Parent;
  } cases[] = {
      {"right below the window", Window},
      {"deep in the window", deepControl},
  };
  int toWindow = 0;
  int toOthers = 0;
  QObject outsider;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Window->isAncestorOf(c.Parent) || c.Parent == Window);
    // Qt deletes child objects in the base class destructors, when the window's own part is
    // already gone. A handler of the window that ran then would work on an object half taken down.
    auto* control = new QObject(c.Parent);
    // Both connections listen to the same signal and differ in the receiver. Each of the two
    // objects must be heard once by the outsider, giving 2, and not at all by the window.
    QObject::connect(control, &QObject::destroyed, Window, [&toWindow] { ++toWindow; });
    QObject::connect(control, &QObject::destroyed, &outsider, [&toOthers] { ++toOthers; });
  }
  QPointer<TGUIFormAgent> window = Window;
  Container->RemoveAgent(Agent);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(window.isNull());
  EXPECT_EQ(toWindow, 0);
  EXPECT_EQ(toOthers, 2);
}

// ---- editing the copy ----

TEST_F(GUIFormAgentTest, EditsEveryDataTypeInTheGridAndOkHandsThemToTheAgent) {
  // Edits one slot after another in the grid, with Ok pressed only at the end. That shows both
  // halves of the rule: until then the values stay in the copy, and afterwards the agent has all
  // of them.
  MakeShown();
  ShowActive();
  auto typeInto = [](QLineEdit* AEdit, const char* AText) {
    // With all text selected, the typed keys replace the old value instead of being added to it.
    AEdit->selectAll();
    QTest::keyClicks(AEdit, Q(AText));
  };
  auto chooseText = [](TCellEditorSelectList* AEditor, const char* AText) {
    AEditor->SetItemIndex(AEditor->ComboBox()->findText(Q(AText)));
  };
  auto check = [](TCustomCellEditor* AEditor, const char* AText) {
    QListWidget* box = static_cast<TCellEditorCheckList*>(AEditor)->CheckListBox();
    const QList<QListWidgetItem*> found = box->findItems(Q(AText), Qt::MatchExactly);
    // The text must match exactly one entry, or first() could pick the wrong one or read an empty
    // list. A failure here leaves only the lambda, not the test.
    ASSERT_EQ(found.size(), 1);
    found.first()->setCheckState(Qt::Checked);
  };
  struct TCase {
    const char* Slot;
    std::function<void(TCustomCellEditor*)> Edit;
    const char* Value;
  };
  // Each case pairs the edit that suits the slot's editor with the text the slot should then hold.
  // That text can differ from what the user sees: choosing Dollar stores 5, Blue stores 16711680,
  // and checking Two leaves 1,2.
  const TCase cases[] = {
      {"Title",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorText*>(E)->Edit(), "Budget 2025");
       },
       "Budget 2025"},
      {"Folder",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorFolder*>(E)->Edit(), "/data/series");
       },
       "/data/series"},
      {"File",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorFile*>(E)->Edit(), "/tmp/b.csv");
       },
       "/tmp/b.csv"},
      {"Start",
       [](TCustomCellEditor* E) {
         static_cast<TCellEditorDate*>(E)->Picker()->setDate(QDate(2020, 2, 1));
       },
       "2020-02-01"},
      {"Stamp",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorText*>(E)->Edit(), "2013-01-02 08-00-00");
       },
       "2013-01-02 08-00-00"},
      {"Year",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorNumeric*>(E)->EditNumeric(), "2015");
       },
       "2015"},
      {"Factor",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorNumeric*>(E)->EditNumeric(), "3,75");
       },
       "3,75"},
      {"Active",
       [](TCustomCellEditor* E) {
         QTest::mouseClick(static_cast<TCellEditorBoolean*>(E)->RadioButtonNo(), Qt::LeftButton);
       },
       "0"},
      {"Choice",
       [&](TCustomCellEditor* E) { chooseText(static_cast<TCellEditorSelectList*>(E), "z"); }, "z"},
      {"Unit",
       [&](TCustomCellEditor* E) { chooseText(static_cast<TCellEditorSelectList*>(E), "Dollar"); },
       "5"},
      {"Items", [&](TCustomCellEditor* E) { check(E, "Two"); }, "1,2"},
      {"Letters", [&](TCustomCellEditor* E) { check(E, "c"); }, "a,c"},
      {"Order",
       [](TCustomCellEditor* E) {
         auto* editor = static_cast<TCellEditorOrderedList*>(E);
         // Index 1 is the second entry, so moving it to the top turns 3,1,2 into 1,3,2.
         editor->SetItemIndex(1);
         editor->UpdateMenuItems();
         editor->MenuItemTop()->trigger();
       },
       "1,3,2"},
      {"Output",
       [&](TCustomCellEditor* E) {
         typeInto(static_cast<TCellEditorText*>(E)->Edit(), "result.csv");
       },
       "result.csv"},
      {"At",
       [](TCustomCellEditor* E) {
         static_cast<TCellEditorDate*>(E)->Picker()->setTime(QTime(8, 15, 0));
       },
       "08-15-00"},
      {"Colour",
       [](TCustomCellEditor* E) {
         QComboBox* box = static_cast<TCellEditorColor*>(E)->ColorBox();
         box->setCurrentIndex(box->findText(Q("Blue")));
       },
       "16711680"},
  };
  // The result is ignored on purpose: the call discards the messages recorded so far, so the check
  // after the loop sees only what the edits caused.
  Sent();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    const QString before = Own(c.Slot)->Value();
    TCustomCellEditor* editor = Open(c.Slot);
    ASSERT_NE(editor, nullptr);
    c.Edit(editor);
    // An edit may have closed the cell already. Enter is pressed only while a cell is open, as it
    // would otherwise go to whatever has the focus then.
    if (Grid()->IsEditing()) PressEnter();
    EXPECT_FALSE(Grid()->IsEditing());
    EXPECT_EQ(Copy(c.Slot)->Value(), Q(c.Value));
    // The agent's own slot waits for Ok.
    EXPECT_EQ(Own(c.Slot)->Value(), before);
    EXPECT_TRUE(Window->ToolButtonOk()->isEnabled());
    EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Restore"));
  }
  // Nothing went to the agent while editing.
  EXPECT_EQ(SentTo(Agent), QList<qint32>());

  QTest::mouseClick(Window->ToolButtonOk(), Qt::LeftButton);
  const QList<TSentMessage> sent = Sent();
  ASSERT_FALSE(sent.isEmpty());
  // The request to adopt must come first. The agent's answer to the window may stand anywhere in
  // the list, so the loop below searches all of it.
  EXPECT_EQ(sent.first().ID, msgAdoptEditedSlots);
  EXPECT_EQ(sent.first().To, Agent);
  bool answered = false;
  for (const TSentMessage& message : sent)
    answered |= message.ID == msgSlotValuesChanged && message.To == Window;
  EXPECT_TRUE(answered);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    EXPECT_EQ(Own(c.Slot)->Value(), Q(c.Value));
  }
  // Once the agent has taken the values there is nothing left to confirm, so the buttons return to
  // their state before the first edit.
  EXPECT_FALSE(Window->ToolButtonOk()->isEnabled());
  EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Close"));
  EXPECT_FALSE(Window->HasNewValues());
}

// This slot does not wait for Ok: closing its cell sends a message with the index of just this
// slot. The agent then has the value, so Ok stays disabled and the other button still says Close.
TEST_F(GUIFormAgentTest, AnAutoAcceptSlotGoesToTheAgentAtOnce) {
  MakeShown();
  ShowActive();
  Sent();
  TCustomCellEditor* editor = Open("Instant");
  ASSERT_NE(editor, nullptr);
  static_cast<TCellEditorText*>(editor)->Edit()->selectAll();
  QTest::keyClicks(static_cast<TCellEditorText*>(editor)->Edit(), Q("later"));
  PressEnter();
  const TSentMessage message = SentMessage(msgAdoptSlotContent);
  EXPECT_EQ(message.To, Agent);
  EXPECT_EQ(message.Option1, Copy("Instant")->Index());
  EXPECT_EQ(Own("Instant")->Value(), Q("later"));
  EXPECT_FALSE(Window->ToolButtonOk()->isEnabled());
  EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Close"));
}

TEST_F(GUIFormAgentTest, RestoreBringsBackTheAgentsValuesAndKeepsTheWindowOpen) {
  MakeShown();
  // Values set on the copy by code count as unconfirmed just like typed ones, so the button
  // changes to Restore without the grid being used.
  Copy("Title")->SetValue(Q("changed"));
  Copy("Year")->SetVInteger(2020);
  EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Restore"));
  EXPECT_EQ(Window->CancelTag(), 1);
  Sent();
  // The same button closes the window when there is nothing to restore. Here it must only reset
  // the values, so the checks below also make sure that the agent still has its window.
  QTest::mouseClick(Window->ToolButtonCancel(), Qt::LeftButton);
  EXPECT_EQ(Copy("Title")->Value(), Q("GDP report"));
  EXPECT_EQ(Copy("Year")->VInteger(), 2010);
  EXPECT_EQ(Agent->GUI(), Window);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->ToolButtonCancel()->text(), Q("Close"));
  // The copy and the text in the grid are checked separately, as a restored slot would be of
  // little use with the old text still on show.
  EXPECT_EQ(Grid()->Model()->CellText(Row("Title"), TSlotListEditor::ColValue), Q("GDP report"));
  // Restoring asks nothing of the agent.
  EXPECT_EQ(SentTo(Agent), QList<qint32>());
}

// ---- the agent's side ----

TEST_F(GUIFormAgentTest, ChangesOnTheAgentsSideReachTheCopy) {
  MakeShown();
  // One slot (33024 or a direct update).
  Own("Title")->SetValue(Q("from the agent"));
  EXPECT_EQ(Copy("Title")->Value(), Q("from the agent"));
  EXPECT_EQ(Grid()->Model()->CellText(Row("Title"), TSlotListEditor::ColValue),
            Q("from the agent"));
  // A value that comes from the agent is already confirmed, so it must not count as a new value of
  // the window.
  EXPECT_FALSE(Window->HasNewValues());
  // Within the update bracket the change is made silently. It is the message sent afterwards, with
  // the index of the slot, that brings 9.5 to the copy.
  Agent->Slots()->BeginUpdate();
  Own("Factor")->SetVFloat(9.5);
  Agent->Slots()->EndUpdate();
  Agent->Messenger()->Send(msgSlotChanged, TContact(Window), Own("Factor")->Index(), 1);
  EXPECT_DOUBLE_EQ(Copy("Factor")->VFloat(), 9.5);
  // Limits (33182).
  Own("Year")->SetLimits(1990, 2050, true);
  EXPECT_EQ(Copy("Year")->NumericMin(), 1990);
  EXPECT_EQ(Copy("Year")->NumericMax(), 2050);
  // All slots (33022) drop unconfirmed values.
  Copy("Title")->SetValue(Q("unconfirmed"));
  // Refreshing all slots takes the agent's values without asking, so an edit that was not
  // confirmed with Ok is lost.
  Agent->Messenger()->Send(msgRefreshSlots, TContact(Window));
  EXPECT_EQ(Copy("Title")->Value(), Q("from the agent"));
}

TEST_F(GUIFormAgentTest, RefreshWindowComesOnlyFromTheWindowsAgent) {
  MakeShown();
  auto* other = Make<TEditAgent>({.IntraClassName = Q("Other")});
  // The copy changes silently; only a rebuild shows it.
  Window->Slots()->BeginUpdate();
  Copy("Title")->SetValue(Q("silent"));
  Window->Slots()->EndUpdate();
  // The message is the same as the one below, only the sender differs. The grid keeps its old
  // text, so the window must look at who sent it before it rebuilds.
  other->Messenger()->Send(msgRefreshWindow, TContact(Window));
  EXPECT_EQ(Grid()->Model()->CellText(Row("Title"), TSlotListEditor::ColValue), Q("GDP report"));
  Agent->Messenger()->Send(msgRefreshWindow, TContact(Window));
  EXPECT_EQ(Grid()->Model()->CellText(Row("Title"), TSlotListEditor::ColValue), Q("silent"));
}

// The window here has no view for any of these messages. Each one must pass without effect: no new
// values appear, and the window stays open.
TEST_F(GUIFormAgentTest, SeriesMessagesDoNothingWithoutSeriesViews) {
  MakeShown();
  for (qint32 id : {msgActiveDateChanged, msgForecastChanged, msgBaselineProjectChanged,
                    msgTimeDataScalingChanged, msgTimeSpanChanged, msgTimeDataRebuilt,
                    msgTimeDataValuesChanged, msgSeriesTableRebuild, msgTimeDataViewChanged}) {
    SCOPED_TRACE(id);
    Agent->Messenger()->Send(id, TContact(Window));
  }
  EXPECT_FALSE(Window->HasNewValues());
  EXPECT_TRUE(Window->isVisible());
}

TEST_F(GUIFormAgentTest, ViewSlotEditorsShowsAndHidesTheSlotGrid) {
  MakeShown();
  // The first option is the switch: 0 hides the panel and 1 shows it. The tick of the menu item
  // has to follow, or it would show the wrong state after a change made by the agent.
  Agent->Messenger()->Send(msgViewSlotEditors, TContact(Window), 0);
  EXPECT_TRUE(Window->PanelContentLeft()->isHidden());
  EXPECT_FALSE(Window->MIOptionsShowContentLeft()->isChecked());
  Agent->Messenger()->Send(msgViewSlotEditors, TContact(Window), 1);
  EXPECT_FALSE(Window->PanelContentLeft()->isHidden());
  EXPECT_TRUE(Window->MIOptionsShowContentLeft()->isChecked());
}

// ---- pages ----

TEST_F(GUIFormAgentTest, ExchangeAndAdminTabsFollowTheAgentAndTheUser) {
  // Exchange shows when the agent exchanges and may download (online) or upload (logged in);
  // Admin needs the administrator with his password verified.
  struct TCase {
    bool Exchange;
    bool Online;
    bool LoggedIn;
    const char* User;
    QStringList Tabs;
  };
  // The first two cases open Exchange by different ways, online without a login and logged in
  // while offline; the third has neither and keeps only Design. Admin needs both user 1 and a
  // login, so it is absent in the first case for want of the login and in the last because the
  // user is 5.
  const TCase cases[] = {
      {true, true, false, "1", {Q("Design"), Q("Exchange")}},
      {true, false, true, "1", {Q("Design"), Q("Exchange"), Q("Admin")}},
      {true, false, false, "1", {Q("Design")}},
      {false, true, true, "1", {Q("Design"), Q("Admin")}},
      {true, true, true, "5", {Q("Design"), Q("Exchange")}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(n);
    // The conditions are set before MakeShown, and each case uses an agent with a new name,
    // Agent0, Agent1 and so on, so its window is made under these conditions.
    TEditAgent::NextExchange = c.Exchange;
    System.Online = c.Online;
    User.LoggedIn = c.LoggedIn;
    User.UserID = Q(c.User);
    MakeShown(Q("Agent") + QString::number(n++));
    EXPECT_EQ(TabCaptions(), c.Tabs);
  }
  // One page left: no tabs at all.
  TEditAgent::NextExchange = false;
  User.UserID = Q("5");
  MakeShown(Q("Single"));
  EXPECT_TRUE(Window->TabControlPages()->isHidden());
}

TEST_F(GUIFormAgentTest, EachPageListsItsSections) {
  TEditAgent::NextExchange = true;
  System.Online = true;
  MakeShown();
  struct TCase {
    const char* Section;
    bool Design;
    bool Exchange;
    bool Admin;
  };
  // The general and passport headers belong to Design, the version and permission headers to
  // Exchange, and the GUI settings to neither. The Admin page lists all of them.
  const TCase cases[] = {
      {"Header General", true, false, true},
      {"Header Passport", true, false, true},
      {"Header GUI Settings", false, false, true},
      {"Header Exchange Version", false, true, true},
      {"Header Reading Permission", false, true, true},
      {"Header Writing Permission", false, true, true},
      {"Header Library Writing Permission", false, true, true},
  };
  for (QWidget* page : {Window->PageDesign(), Window->PageExchange(), Window->PageAdmin()}) {
    // IsVisibleSection answers for the active page, so the page has to be switched before the
    // sections are asked for.
    Window->SetActivePage(page);
    for (const TCase& c : cases) {
      // The trace names section and page together, so a failure in the inner loop shows which pair
      // was wrong.
      SCOPED_TRACE((Q(c.Section) + QLatin1Char('/') + Window->PageCaption(page)).toStdString());
      const bool expected = page == Window->PageDesign()     ? c.Design
                            : page == Window->PageExchange() ? c.Exchange
                                                             : c.Admin;
      EXPECT_EQ(Window->IsVisibleSection(Q(c.Section)), expected);
    }
  }
  // The grid lists the slots of the page's sections.
  Window->SetActivePage(Window->PageExchange());
  // Row is negative for a slot the grid does not list, so below zero means hidden here and zero or
  // more means listed.
  EXPECT_LT(Row("Title"), 0);
  EXPECT_LT(Row("GUI Note"), 0);
  Window->SetActivePage(Window->PageAdmin());
  EXPECT_GE(Row("GUI Note"), 0);
  EXPECT_GE(Row("Passport Note"), 0);
  Window->SetActivePage(Window->PageDesign());
  EXPECT_GE(Row("Passport Note"), 0);
  EXPECT_LT(Row("GUI Note"), 0);
}

TEST_F(GUIFormAgentTest, AGroupChildsCaptionIsMarked) {
  MakeShown();
  Grid()->ExpandSlotGroup(Copy("Detailed"));
  EXPECT_EQ(Grid()->Model()->CellText(Row("Detailed"), TSlotListEditor::ColCaption), Q("Detailed"));
  // A child's caption gets an en dash, three dots and a blank in front, while the caption of the
  // group itself stays plain.
  EXPECT_EQ(Grid()->Model()->CellText(Row("Verbose"), TSlotListEditor::ColCaption),
            QString(QChar(0x2013)) + Q("... Verbose"));
  // Expanding in the window is remembered by the agent.
  EXPECT_TRUE(Own("Detailed")->Expanded());
}

// ---- the look ----

TEST_F(GUIFormAgentTest, RendersAsADesktopWindow) {
  User.UserID = Q("1");
  MakeShown();
  // A fixed size, an open group, a changed value and an active numeric slot bring many parts of
  // the window into one picture.
  Window->resize(1040, 640);
  ShowActive();
  Grid()->ExpandSlotGroup(Copy("Detailed"));
  Copy("Title")->SetValue(Q("GDP report, revised"));
  Activate("Share");
  // Gives pending layout and paint events 50 ms to be processed, so the picture shows the window
  // in its final state.
  QTest::qWait(50);
  const QImage image = Window->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // The picture is left in the temporary folder to be looked at. The test itself only asks that it
  // is not empty and can be saved, and does not compare it with another.
  EXPECT_TRUE(image.save(QDir::tempPath() + Q("/agentwin.png")));
  // The numeric editor with its track bar covers the pages.
  EXPECT_TRUE(Window->ExternalEditors().PanelExternalSlotEditors->isVisible());
  EXPECT_EQ(Window->ExternalEditors().PageControlExternalSlotEditors->currentWidget(),
            Window->ExternalEditors().TabEditorNumeric);
  EXPECT_TRUE(Window->ExternalEditors().TrackBarNumericEditor->isVisible());
  // The changed title is still unconfirmed, so Ok must be enabled.
  EXPECT_TRUE(Window->ToolButtonOk()->isEnabled());
}

} // namespace
