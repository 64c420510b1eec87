// The macro window: a run of an empty macro tells the window at its start and end and refreshes
// the macro, "Build Auto Tasks" shows only in automatic mode, and the Analytics page lists the
// patches that the coverage settings let through.
#include "MacroFixture.h"

#include "WindowWorld.h"

#include "analysis/macros/vqn_GUIFormMacroAgent.h"
#include "gui/select/vqn_GUISelect.h"

#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Each test writes a macro record, makes the manager, and opens the window over the agent found by
// its ID, since Macro gives null before there is a manager. What follows is driven from outside: a
// run message, or a slot of the window set by hand. The checks read the window or the message
// recorder directly afterwards.
class TGUIFormMacroAgentTest : public TMacroFixture {
protected:
  void SetUp() override {
    TMacroFixture::SetUp();
    Windows.Install({&TGUIFormMacroAgent::MakeWindow});
  }
  void TearDown() override {
    // The recorder is reached through a global function, so left active it would go on recording
    // into the next test.
    MessageRecorder().SetActive(false);
    // The container goes before FreeClosedWindows, so that windows closing along with the agents
    // can still be freed there.
    Container.reset();
    Windows.FreeClosedWindows();
    TMacroFixture::TearDown();
  }
  TWindowWorld Windows;
};

TEST_F(TGUIFormMacroAgentTest, AnEmptyMacroTellsItsWindowAtStartAndEndAndRefreshesItself) {
  DefineMacro("1", "Empty", {});
  MakeMacroManager();
  TMacroAgent* macro = Macro("1");
  auto* window = TWindowWorld::Open<TGUIFormMacroAgent>(macro);
  ASSERT_NE(window, nullptr);
  // Switched on only now, so that the messages of opening the window are not counted.
  MessageRecorder().SetActive(true);
  Outside->Send(msgRunMacro, macro);
  QList<qint32> sent;
  for (qsizetype i = 0; i < MessageRecorder().Count(); ++i)
    if (const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
        package->Msg.Sender.data() == macro)
      sent << package->Msg.ID;
  // Sorting makes the check independent of the sending order; the expected list therefore stands
  // in ascending ID order, with msgMacroRunning twice for start and end.
  std::sort(sent.begin(), sent.end());
  // The refresh redraws the window's slots.
  EXPECT_EQ(sent, (QList<qint32>{msgRefreshSlots, msgRefresh, msgMacroRunning, msgMacroRunning}));
  EXPECT_EQ(MessageCenter().RemainingMacroCalls(), 0);
}

TEST_F(TGUIFormMacroAgentTest, BuildAutoTasksIsOfferedOnlyInAutomaticMode) {
  DefineMacro("1", "Auto", {});
  MakeMacroManager();
  auto* window = TWindowWorld::Open<TGUIFormMacroAgent>(Macro("1"));
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->MIRunBuildAutoTasks()->isVisible());
  window->Slots()->GetSlotByName(MacroSlot::AutoMode)->SetVBoolean(true);
  EXPECT_TRUE(window->MIRunBuildAutoTasks()->isVisible());
  window->Slots()->GetSlotByName(MacroSlot::AutoMode)->SetVBoolean(false);
  EXPECT_FALSE(window->MIRunBuildAutoTasks()->isVisible());
}

TEST_F(TGUIFormMacroAgentTest, TheCoverageSettingsChooseThePatchesShown) {
  DefineMacro("1", "Cover", {});
  MakeMacroManager();
  TMacroAgent* macro = Macro("1");
  // Item 1 read over the ex-post span, unadjusted nominal, all frequencies; item 2 computed over
  // the ex-ante span, adjusted nominal and volume, years and half-years.
  TTimeDataPatchParams read;
  read.SetTimeSpan(1);
  read.CSATypes()->AddID(0);
  read.SeriesTypes()->AddID(1);
  read.AllFrequencies(3);
  macro->TimeDataPatches()->AddExogenousPatch(QStringLiteral("1"), &read);
  TTimeDataPatchParams written;
  written.SetTimeSpan(2);
  written.CSATypes()->AddID(1);
  written.SeriesTypes()->AddID(1);
  written.SeriesTypes()->AddID(2);
  written.AllFrequencies(1);
  macro->TimeDataPatches()->AddEndogenousPatch(QStringLiteral("2"), &written);
  ASSERT_EQ(macro->TimeDataPatches()->Count(), 2);

  auto* window = TWindowWorld::Open<TGUIFormMacroAgent>(macro);
  ASSERT_NE(window, nullptr);
  // A patch must hold every ID a setting lists: CoverCSATypes "0" lets the first patch through,
  // but "0,1" lets none, as the first holds only 0 and the second only 1.
  const struct {
    QString Slot;
    QString Value;
    int Shown;
  } cases[] = {{MacroSlot::CoverExogenous, QStringLiteral("1"), 2},
               {MacroSlot::CoverExogenous, QStringLiteral("0"), 1},
               {MacroSlot::CoverEndogenous, QStringLiteral("0"), 1},
               {MacroSlot::CoverTimeSpan, QStringLiteral("2"), 1},
               {MacroSlot::CoverCSATypes, QStringLiteral("0"), 1},
               {MacroSlot::CoverCSATypes, QStringLiteral("0,1"), 0},
               {MacroSlot::CoverSeriesTypes, QStringLiteral("2"), 1},
               {MacroSlot::CoverFrequencies, QStringLiteral("3"), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.Slot + QLatin1Char('=') + c.Value).toStdString());
    TSlot* slot = window->Slots()->GetSlotByName(c.Slot);
    // Kept and put back after the check, so that each case changes one setting alone.
    const QString before = slot->Value();
    slot->SetValue(c.Value);
    EXPECT_EQ(window->PatchTree()->AllNodes().size(), c.Shown);
    // isHidden looks at the label itself, while isVisible would also be false on a page that is
    // not in front.
    EXPECT_EQ(window->LabelNoPatches()->isHidden(), c.Shown > 0);
    slot->SetValue(before);
  }
}

} // namespace
