// The device manager: one device per "Device" record of the class its class ID names, and the
// window each device opens in.
#include "ItemFixture.h"
#include "WindowWorld.h"

#include "analysis/devices/vqn_CorrelDevice.h"
#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormCorrelDevice.h"
#include "analysis/devices/vqn_GUIFormDeviceAgent.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "analysis/devices/vqn_SplitterDevice.h"

#include <gtest/gtest.h>

namespace {

// Sets up the two stores the device manager test reads: a local one that lists the device classes
// and a user store that starts empty, so a test adds its own device records before it makes the
// manager.
class TDeviceManagerTest : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    ApplicationClosing = false;
    TMemoryStore* classes = MakeStore(QStringLiteral("DeviceClass"), 25, TMemoryStore::TKind::Local,
                                      {"ID", "DefCode", "Name_EN"});
    // Each name fills both DefCode and Name_EN; the ID is what a device record's ClassID refers
    // to, so ClassID "3" stands for Correl.
    for (const auto& [id, name] :
         {std::pair{"1", "Prism"}, std::pair{"2", "Splitter"}, std::pair{"3", "Correl"}})
      classes->AddRecord({id, name, name});
    Stores.LocalStores.insert(QStringLiteral("DeviceClass"), classes);
    Devices = MakeUserStore(QStringLiteral("Device"), 50,
                            {"ID", "DefCode", "Name_EN", "ClassID", "Registry"});
  }
  void TearDown() override {
    // The agents go first, then the windows they leave closed, and only then the base fixture's
    // world.
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TItemFixture::TearDown();
  }
  TMemoryStore* Devices{nullptr};
};

TEST_F(TDeviceManagerTest, TheClassIDOfARecordDecidesWhichDeviceIsMade) {
  // Classes 1 to 3 exist, so record 5 with ClassID "1" gives a prism device; "0", "4" and an empty
  // ClassID match no class and give no agent.
  const struct {
    const char* ID;
    const char* ClassID;
    const char* Class; // the agent's class; empty for none
  } records[] = {
      {"1", "3", "TCorrelDevice"},
      {"5", "1", "TPrismDevice"},
      {"6", "2", "TSplitterDevice"},
      {"2", "0", ""},
      {"3", "4", ""},
      {"4", "", ""},
  };
  for (const auto& record : records)
    Devices->AddRecord({record.ID, "", record.ID, record.ClassID, ""});
  BuildMonthlyLibrary();
  auto* manager = MakeManager<TDeviceManager>();
  EXPECT_EQ(manager->Name(), QStringLiteral("Device Manager"));
  EXPECT_EQ(TDeviceManager::Instance(), manager);
  for (const auto& record : records) {
    SCOPED_TRACE(record.ID);
    const TAgent* agent = manager->Agents()->GetAgentByID(QLatin1String(record.ID));
    // A missing agent yields a null string, which compares equal to the empty class name in the
    // table.
    EXPECT_EQ(agent ? agent->AgentClass()->Name() : QString(), QLatin1String(record.Class));
  }
  EXPECT_EQ(TDeviceManager::DeviceClass(1), TPrismDevice::StaticAgentClass());
  EXPECT_EQ(TDeviceManager::DeviceClass(2), TSplitterDevice::StaticAgentClass());
  EXPECT_EQ(TDeviceManager::DeviceClass(3), TCorrelDevice::StaticAgentClass());

  // A correl device opens in its own window; any other device in the device window.
  TWindowWorld windows;
  windows.Install({&TGUIFormDeviceAgent::MakeWindow, &TGUIFormCorrelDevice::MakeWindow});
  TAgent* correl = manager->Agents()->GetAgentByID(QStringLiteral("1"));
  EXPECT_NE(TWindowWorld::Open<TGUIFormCorrelDevice>(correl), nullptr);
  // A device of the base class itself, made without a record or the manager, stands for any device
  // that is not a correl device.
  auto* plain = ::MakeAgent<TDeviceAgent>(
      {.Owner = Container.get(), .IntraClassName = QStringLiteral("Plain")});
  auto* window = TWindowWorld::Open<TGUIFormDeviceAgent>(plain);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(qobject_cast<TGUIFormCorrelDevice*>(window), nullptr);
  EXPECT_EQ(window->MIRunBuild()->text(), QStringLiteral("Build"));
  EXPECT_EQ(window->MIRunCalc()->text(), QStringLiteral("Calc"));
  // The agents are released while the local window world still exists, since it is destroyed
  // before TearDown runs; the reset there then finds the container empty.
  Container.reset();
}

} // namespace
