// Agents of the program's own classes, made from the shipped definitions of a fresh data folder:
// an agent whose slots take the definitions made just before at their places has the same slots,
// values and flags as one whose slots found their definitions by a search.
#include "MainWindowFixture.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_TabletManager.h"
#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_ModelManager.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "core/agents/vqn_AgentManager.h"
#include "core/records/vqn_Records.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/projects/vqn_ProjectGroupManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/providers/vqn_ProviderManager.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"
#include "storage/admin/vqn_DivisionManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TAgentSlotsMadeAlikeTest : public TMainWindowTest {};

// Everything a slot shows or keeps, its place in its group included.
void ExpectSameSlots(const TSlotList& AExpected, const TSlotList& AActual) {
  ASSERT_EQ(AActual.Count(), AExpected.Count());
  for (qsizetype i = 0; i < AExpected.Count(); ++i) {
    const TSlot* expected = AExpected.GetSlot(int(i));
    const TSlot* actual = AActual.GetSlot(int(i));
    SCOPED_TRACE(expected->Name().toStdString());
    EXPECT_EQ(*actual->Definition(), *expected->Definition());
    EXPECT_EQ(actual->Name(), expected->Name());
    EXPECT_EQ(actual->Caption(), expected->Caption());
    EXPECT_EQ(actual->Value(), expected->Value());
    EXPECT_EQ(actual->InitValue(), expected->InitValue());
    EXPECT_EQ(actual->AnteValue(), expected->AnteValue());
    EXPECT_EQ(actual->RegistryValue(), expected->RegistryValue());
    // A list of the program's records or agents is the same list; a list of texts is the agent's
    // own, with the same entries.
    EXPECT_EQ(actual->ValueListType(), expected->ValueListType());
    if (!expected->HasStringValueList()) EXPECT_EQ(actual->ValueList(), expected->ValueList());
    ASSERT_EQ(actual->VLCount(), expected->VLCount());
    for (int k = 0; k < expected->VLCount(); ++k)
      EXPECT_EQ(TSlot::ListEntry(actual->ValueList(), k),
                TSlot::ListEntry(expected->ValueList(), k));
    EXPECT_EQ(actual->Index(), expected->Index());
    EXPECT_EQ(actual->GroupIndex(), expected->GroupIndex());
    EXPECT_EQ(actual->GroupChildIndex(), expected->GroupChildIndex());
    EXPECT_EQ(actual->GroupMaster() ? actual->GroupMaster()->Index() : -1,
              expected->GroupMaster() ? expected->GroupMaster()->Index() : -1);
    EXPECT_EQ(actual->Expanded(), expected->Expanded());
    EXPECT_EQ(actual->IsBlockSlot(), expected->IsBlockSlot());
    EXPECT_EQ(actual->Editable(), expected->Editable());
    EXPECT_EQ(actual->Savable(), expected->Savable());
    EXPECT_EQ(actual->Enabled(), expected->Enabled());
    EXPECT_EQ(actual->Modified(), expected->Modified());
    EXPECT_EQ(actual->RegistryModified(), expected->RegistryModified());
  }
}

TEST_F(TAgentSlotsMadeAlikeTest, AnAgentMadeAfterOneAlikeHasItsSlotsValuesAndFlags) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  struct TCase {
    const char* Name;
    TAgentManager* Manager;
  };
  const TCase cases[] = {
      {"themes", TThemeManager::Instance()},
      {"data items", TDataItemManager::Instance()},
      {"projects", TProjectManager::Instance()},
      {"project groups", TProjectGroupManager::Instance()},
      {"resources", TResourceManager::Instance()},
      {"models", TModelManager::Instance()},
      {"reports", TReportManager::Instance()},
      {"macros", TMacroManager::Instance()},
      {"guides", TGuideManager::Instance()},
      {"devices", TDeviceManager::Instance()},
      {"tablets", TTabletManager::Instance()},
      {"providers", TProviderManager::Instance()},
      {"divisions", TDivisionManager::Instance()},
  };
  // Slots of other names at every place: the next agent's slots find their definitions by a search.
  const auto elsewhere = [] {
    TSlotList other;
    for (int i = 0; i < 160; ++i)
      other.AddSlotText(QStringLiteral("Elsewhere %1").arg(i), QStringLiteral("Elsewhere"),
                        QString(), true);
  };
  int compared = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Manager, nullptr);
    // The class and the definition of a shipped agent, else the first shipped definition.
    const TAgent* shipped = c.Manager->Agents()->GetAgent(0);
    const TAgentClass* cls = shipped ? shipped->AgentClass() : c.Manager->RootClass();
    TRecordList* records = c.Manager->DefRecords();
    TRecord* definition =
        shipped ? shipped->Definition() : (records ? records->Records(0) : nullptr);
    if (!cls || cls->IsAbstract() || !definition || !records) continue;
    // A second definition of the same kind with texts of its own.
    TRecord* second = records->AddRecordCopy(definition);
    second->SetID(QStringLiteral("99%1").arg(compared));
    second->SetName(definition->Name() + QStringLiteral(" the second"));
    const auto make = [&](TRecord* ADefinition) {
      return std::unique_ptr<TAgent>(
          cls->CreateAgent({.Manager = c.Manager, .Definition = ADefinition}));
    };
    elsewhere();
    const std::unique_ptr<TAgent> first = make(definition);
    // Made where the first agent's slots were made just before.
    const std::unique_ptr<TAgent> alike = make(second);
    elsewhere();
    const std::unique_ptr<TAgent> searched = make(second);
    ASSERT_TRUE(first && alike && searched);
    EXPECT_EQ(alike->Identity(), searched->Identity());
    EXPECT_NE(alike->Identity(), first->Identity());
    EXPECT_GT(searched->Slots()->Count(), 10);
    ExpectSameSlots(*searched->Slots(), *alike->Slots());
    ++compared;
  }
  // Themes, data items, resources and models are shipped.
  EXPECT_GE(compared, 4);
}

} // namespace
