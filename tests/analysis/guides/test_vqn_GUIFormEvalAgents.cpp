// Evaluators open in the data evaluator's window and their manager in the manager window.
#include "GuideFixture.h"
#include "WindowWorld.h"

#include "analysis/guides/vqn_GUIFormEvalAgents.h"

#include <gtest/gtest.h>

namespace {

// Opens one evaluator and its manager through the window makers installed in SetUp and checks that
// each gets a window of its own form type.
class TGUIFormEvalAgentsTest : public TGuideFixture {
protected:
  void SetUp() override {
    TGuideFixture::SetUp();
    Windows.Install({&TGUIFormDataEval::MakeWindow, &TGUIFormEvalManager::MakeWindow});
  }
  void TearDown() override {
    // The container goes first, then the closed windows, and the base fixture last, the reverse of
    // SetUp, which starts with the base.
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TGuideFixture::TearDown();
  }
  TWindowWorld Windows;
};

TEST_F(TGUIFormEvalAgentsTest, AClassifierAndItsManagerOpenInTheirWindows) {
  Evals->AddRecord({"1", "", "History", "1", ""});
  MakeReasoningManagers();
  // The agent is found under the ID of the record added before the managers were made.
  TEvalAgent* classifier = EvalManager->EvalAgents()->GetEvalAgentByID(QStringLiteral("1"));
  ASSERT_NE(classifier, nullptr);
  auto* form = TWindowWorld::Open<TGUIFormDataEval>(classifier);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Agent(), classifier);
  EXPECT_NE(TWindowWorld::Open<TGUIFormEvalManager>(EvalManager), nullptr);
}

} // namespace
