// The builders' window: the Run menu's builder commands, the preview of the selected slot's
// file and the files of a selected folder.
#include "../../gui/FormFakes.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "storage/builders/vqn_BuilderAgents.h"
#include "storage/builders/vqn_DesignAgent.h"
#include "storage/builders/vqn_GUIFormBuilder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that points the shared services at fakes owned by the test and keeps the agents in one
// container. Each test shows a builder agent through ShowBuilder and then works on the window it
// gets back.
class TGUIFormBuilderTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    Services().DialogPresenter = &Dialog;
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    // Registered before a test shows an agent, because ShowBuilder expects the agent's GUI to be a
    // TGUIFormBuilder.
    Factory.RegisterWindow(&TGUIFormBuilder::MakeWindow);
    Services().AgentWindowFactory = &Factory;
    Container = std::make_unique<TAgentContainer>();
    TDesignAgent::Create(Container.get());
  }
  void TearDown() override {
    // The agents go first, while the fakes and the services set up for them are still there.
    Container.reset();
    // Objects released with deleteLater wait for an event loop, and none runs here, so their
    // deletion is forced before the base class tears down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TPemlaTest::TearDown();
  }
  // Gives null when the agent has no GUI or one of another class, so callers assert on the result
  // before using it.
  static TGUIFormBuilder* ShowBuilder(TAgent* AAgent) {
    AAgent->Show(0, false);
    return qobject_cast<TGUIFormBuilder*>(AAgent->GUI());
  }

  TRecordingDialog Dialog;
  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;
  TGUIAgentWindowFactory Factory;
  std::unique_ptr<TAgentContainer> Container;
};

} // namespace

TEST_F(TGUIFormBuilderTest, SelectedSlotShowsTheTextOfItsFile) {
  TGUIFormBuilder* window = ShowBuilder(TAgentBuilder::Instance());
  ASSERT_NE(window, nullptr);
  // The preview is read right after the slot changes, with no events processed between, so the
  // window must fill it within SetActiveSlot.
  const auto select = [window](const char* AName) {
    window->SetActiveSlot(window->Slots()->GetSlotByName(QString::fromUtf8(AName)));
    return window->Preview()->toPlainText();
  };
  EXPECT_TRUE(select("GUI-Form").startsWith(Q("inherited GUIFormNewAgent: TGUIFormNewAgent\n")));
  EXPECT_TRUE(select("GUI-Class").startsWith(Q("unit vqn_GUIFormNewAgent;\n")));
  EXPECT_TRUE(select("ALT-Class").startsWith(Q("unit vqn_NewAgent;\n")));

  TGUIFormBuilder* lists = ShowBuilder(TSlotValueListBuilder::Instance());
  ASSERT_NE(lists, nullptr);
  lists->SetActiveSlot(lists->Slots()->GetSlotByName(Q("SlotValueList Variables File")));
  EXPECT_TRUE(lists->Preview()->toPlainText().contains(Q("  SVLSlotDataType : TTextValueList;")));
  QStringList run;
  // Separators carry no command and are left out; the check below ignores order and further
  // entries.
  for (const QAction* action : lists->PopupMenuRun()->actions())
    if (!action->isSeparator()) run << action->text();
  EXPECT_TRUE(run.contains(Q("New")) && run.contains(Q("Modify")) && run.contains(Q("Delete")));
}

TEST_F(TGUIFormBuilderTest, AFolderShowsItsFilesAndAnyOtherSlotThePreview) {
  TGUIFormBuilder* window = ShowBuilder(TAgentBuilder::Instance());
  ASSERT_NE(window, nullptr);
  // Exactly the preview and files pages may show a tab; a failure names the page.
  for (int i = 0; i < window->PageCount(); ++i) {
    QWidget* page = window->GetPage(i);
    EXPECT_EQ(window->PageTabVisible(page),
              page == window->PagePreview() || page == window->PageFiles())
        << page->objectName().toStdString();
  }
  const QString folder = HomePath() + Q("/agents");
  QDir().mkpath(folder);
  QFile file(folder + Q("/vqn_Old.pas"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TSlot* agentFolder = window->Slots()->GetSlotByName(Q("Agent Folder"));
  // The value is set before the slot becomes active, so the folder is known when the window
  // chooses its page.
  agentFolder->SetValue(folder);
  window->SetActiveSlot(agentFolder);
  EXPECT_EQ(window->GetActivePage(), window->PageFiles());
  EXPECT_EQ(window->FileModel()->filePath(window->FileView()->rootIndex()), folder);
  // Starting from the files page, this shows that the window switches back.
  window->SetActiveSlot(window->Slots()->GetSlotByName(Q("ALT-Class")));
  EXPECT_EQ(window->GetActivePage(), window->PagePreview());
}
