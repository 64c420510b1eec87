// The code-scheme window on the shipped tables: the filter panel above the code tree, the word
// shown when nothing is left, and a click that edits the node's code after a short wait.
#include "../gui/FormFakes.h"
#include "DatabaseFixture.h"

#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/select/vqn_GUISelect.h"
#include "storage/admin/vqn_CodeAgent.h"
#include "storage/admin/vqn_GUIFormCodeAgent.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives the real code window over the shipped tables with simulated keys and mouse clicks. SetUp
// registers the window maker and the fake desktop and main window before the agent is shown,
// because showing the agent is what creates its window. The tests then compare the records listed
// in the tree with those in the category's store, or watch for an editor opening in a cell.
// TearDown has to destroy the agents and their widgets while the sandbox and the fakes still
// exist.
class CodeWindowTest : public TDatabaseTest {
protected:
  void SetUp() override {
    TDatabaseTest::SetUp();
    FSandbox.emplace();
    Services().DesktopTool = &Desktop;
    Services().MainWindow = &Main;
    WindowFactory.RegisterWindow(&TGUIFormCodeAgent::MakeWindow);
    Services().AgentWindowFactory = &WindowFactory;
    Main.setGeometry(100, 100, 1000, 700);
    Directory.SetSystemManager(OpenSystem());
    Directory.SetUserManager(OpenUser());
    Codes = ::MakeAgent<TCodeAgent>({.Owner = Container.get()});
    ASSERT_NE(Codes, nullptr);
    Codes->Show(0, false);
    Window = qobject_cast<TGUIFormCodeAgent*>(Codes->GUI());
    ASSERT_NE(Window, nullptr);
  }
  void TearDown() override {
    Container.reset();
    // Widgets released with deleteLater wait for the event loop, which no longer runs here, so
    // their deletion is forced before the sandbox goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FSandbox.reset();
    TDatabaseTest::TearDown();
  }
  qsizetype Shown() const { return Window->CodeTree()->Records()->Count(); }

  std::optional<TDesktopSandbox> FSandbox;
  TFakeDesktopTool Desktop;
  TFakeMainWindow Main;
  TGUIAgentWindowFactory WindowFactory;
  TCodeAgent* Codes{nullptr};
  TGUIFormCodeAgent* Window{nullptr};
};

TEST_F(CodeWindowTest, TheFilterPanelSiftsTheCategorysRecordsAndSaysWhenNoneIsLeft) {
  TFilterControl* filter = Window->TreeFilterControl();
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter->MainFilter(), nullptr);
  const TRecordList* activities = Codes->CategoryStore()->Records();
  ASSERT_GT(activities->Count(), 2);
  ASSERT_EQ(Shown(), activities->Count());
  const QString name = activities->Records(1)->Name();
  // The expected number is counted by the filter's own rule: the text may stand in the caption or
  // in the code, in upper or lower case.
  qsizetype matching = 0;
  for (qsizetype i = 0; i < activities->Count(); ++i)
    if (activities->Records(i)->Caption().contains(name, Qt::CaseInsensitive) ||
        activities->Records(i)->Code().contains(name, Qt::CaseInsensitive))
      ++matching;
  // At least one record must fail to match, or a filter that does nothing would pass.
  ASSERT_LT(matching, activities->Count());
  QTest::keyClicks(filter->MainFilter()->Edit(), name);
  EXPECT_EQ(Shown(), matching);
  EXPECT_TRUE(Window->CodeTree()->isVisibleTo(Window));
  // Another scheme keeps the filter.
  TRecord* scheme = nullptr;
  QString error;
  ASSERT_TRUE(Directory.GetProxyAllByTable(Q("CodeScheme"))->MakeRecord(nullptr, scheme, error));
  Codes->Slots()->GetSlotByName(Q("Scheme"))->SetVRecord(scheme);
  Window->RestoreSlots();
  EXPECT_EQ(Shown(), matching);

  // These keys are typed into the same edit without clearing it, and the resulting text matches no
  // record.
  QTest::keyClicks(filter->MainFilter()->Edit(), Q("#no such activity#"));
  EXPECT_EQ(Shown(), 0);
  EXPECT_TRUE(Window->LabelNoData()->isVisibleTo(Window));
  // The label and the tree change places. isVisibleTo asks about visibility relative to the
  // window, so this works though the window is not on screen.
  EXPECT_FALSE(Window->CodeTree()->isVisibleTo(Window));
  filter->MainFilter()->Edit()->clear();
  EXPECT_EQ(Shown(), activities->Count());
  EXPECT_FALSE(Window->LabelNoData()->isVisibleTo(Window));
}

TEST_F(CodeWindowTest, AClickOnANodeEditsItsCodeAfterAShortWait) {
  Main.show();
  Window->show();
  // The tree needs a real layout for the cell rectangles used below, so the test waits until the
  // window is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
  TCodeRecordTree* tree = Window->CodeTree();
  TVirtualNode* node = tree->RootNode()->Child(1);
  ASSERT_NE(node, nullptr);
  // On the name: the code of that node is edited, not at once.
  const QRect name = tree->visualRect(tree->NodeToIndex(node, 1));
  const QModelIndex code = tree->NodeToIndex(node, 0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, name.center());
  EXPECT_EQ(tree->indexWidget(code), nullptr);
  // qWaitFor keeps events running, so the delayed edit can start, and gives up after 1000
  // milliseconds.
  EXPECT_TRUE(QTest::qWaitFor([tree, code] { return tree->indexWidget(code) != nullptr; }, 1000));
}

} // namespace
