// The windows of the resource library: a resource with its file link and preview and its version
// commands; the resource manager with its library-wide commands.
#include "DataFixture.h"
#include "WindowWorld.h"

#include "data/resources/vqn_GUIFormResourceAgent.h"
#include "data/resources/vqn_GUIFormResourceManager.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TResourceWindowTest : public TResourceFixture {
protected:
  void SetUp() override {
    TResourceFixture::SetUp();
    ApplicationClosing = false;
    // The user whom the manager window treats as administrator; the last test changes it while the
    // window is open.
    User.UserID = QStringLiteral("1");
    Windows.Install({&TGUIFormResourceAgent::MakeWindow, &TGUIFormResourceManager::MakeWindow});
    // Both resources have to be defined before the manager is made, since it makes its agents from
    // the records.
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    DefineResource("8", "bbkm", "1", FrequencyMonth);
    MakeResourceManager();
  }
  void TearDown() override {
    // The agents go first, then the windows that are closed by then. The base fixture comes last
    // because both were built on what its SetUp prepared.
    Container.reset();
    Windows.FreeClosedWindows();
    TResourceFixture::TearDown();
  }
  template <class T> T* Open(TAgent* AAgent) { return Windows.Open<T>(AAgent); }

  TWindowWorld Windows;
};

TEST_F(TResourceWindowTest, ResourceWindowLinksAndPreviewsTheSelectedFile) {
  TResourceAgent* resource = Resource(QStringLiteral("7"));
  VersionSlot(resource, QStringLiteral("Resource File Type"))->SetValue(QStringLiteral("1"));
  // Orientation "1" means that each line of the file is a series, which the preview reports as
  // DataInRows.
  VersionSlot(resource, QStringLiteral("Resource Orientation"))->SetValue(QStringLiteral("1"));
  const QString file = resource->Folder() + QStringLiteral("/2012-Q3=bbk.csv");
  WriteText(file, "A,1.5,2.5,\r\nB,3,4,\r\n");
  resource->Slots()
      ->GetSlotByName(QStringLiteral("Resource File Name"))
      ->SetValue(QStringLiteral("2012-Q3=bbk.csv"));
  auto* window = Open<TGUIFormResourceAgent>(resource);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->FileLink()->Active());
  // The slot holds the bare file name; link and preview put the resource's folder in front of it.
  EXPECT_EQ(window->FileLink()->FileName(), file);
  EXPECT_EQ(window->FileView()->FileName(), file);
  EXPECT_TRUE(window->FileView()->DataInRows());
  window->FileView()->LoadFile();
  EXPECT_TRUE(window->FileView()->Open()) << window->FileView()->LastError().toStdString();

  // One version: nothing to sort or remove; two: both.
  window->SetActivePage(window->PageDesign());
  window->SetActiveSlot(window->Slots()->GetSlotByName(QStringLiteral("Resource Folder Name")));
  // The menu items are brought up to date when the menu is about to show. Sending the signal by
  // hand does this without opening a menu, and it has to be repeated after each change.
  emit window->PopupMenuSlot()->aboutToShow();
  EXPECT_FALSE(window->MISortVersionsAscending()->isEnabled());
  EXPECT_FALSE(window->MISlotRemoveAllBlocks()->isEnabled());
  EXPECT_EQ(window->MISlotRemoveAllBlocks()->text(),
            QStringLiteral("Remove All Optional Versions"));
  TAgentMessage add;
  add.ID = msgAddSlotBlock;
  add.Option1 = -1;
  resource->MessageHandler(add);
  // Instances count from 0, so 1 is the version just added.
  VersionSlot(resource, QStringLiteral("Block Caption"), 1)->SetValue(QStringLiteral("2005-Q1"));
  // Lets events still waiting in the queue reach the window before the menu is asked again.
  QCoreApplication::processEvents();
  emit window->PopupMenuSlot()->aboutToShow();
  EXPECT_TRUE(window->MISortVersionsDescending()->isEnabled());
  EXPECT_TRUE(window->MISlotRemoveAllBlocks()->isEnabled());

  // Choosing a version's slot shows its edition.
  window->ReloadSlots();
  TSlot* caption = nullptr;
  // All versions share the base name of a slot, so only the instance tells the second caption from
  // the first. The search needs the reloaded list, as the block was added after the window had
  // opened.
  for (qsizetype i = 0; i < window->Slots()->Count(); ++i)
    if (TSlot* slot = window->Slots()->GetSlot(int(i));
        slot->NameBase() == QLatin1String("Block Caption") && slot->Instance() == 1)
      caption = slot;
  ASSERT_NE(caption, nullptr);
  window->SetActiveSlot(caption);
  // The edition shown is the caption of the chosen version, "2005-Q1".
  EXPECT_EQ(window->Slots()->GetSlotByName(QStringLiteral("Resource Edition"))->Value(),
            QStringLiteral("2005-Q1"));
}

TEST_F(TResourceWindowTest, ManagerWindowListsTheResourcesAndOffersItsCommands) {
  auto* window = Open<TGUIFormResourceManager>(Manager);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->ManagedAgentTree(), nullptr);
  // The two resources that SetUp defines.
  EXPECT_EQ(window->ManagedAgentTree()->FilteredAgents()->Count(), 2);
  for (const char* user : {"1", "5"}) {
    SCOPED_TRACE(user);
    User.UserID = QLatin1String(user);
    window->SetActivePage(window->PageAgents());
    // The same window serves both users, so the rights have to be applied again here and cannot be
    // fixed when it opens. User "5" loses the two administrator commands and keeps the third.
    window->ConfigureButtons();
    const bool administrator = User.UserID == QLatin1String("1");
    EXPECT_EQ(window->MIRunBuildResourceSheets()->isVisible(), administrator);
    EXPECT_EQ(window->MIRunUpdateSeriesLocatorNames()->isVisible(), administrator);
    EXPECT_TRUE(window->MIRunWashSeriesLocators()->isVisible());
  }
  // The library and package settings stand on the General page.
  EXPECT_TRUE(window->IsVisibleSection(QStringLiteral("Header Library")));
}

} // namespace
