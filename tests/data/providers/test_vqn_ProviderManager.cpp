// The provider manager: the provider class each "ClassID" makes, the exchange tables, and the
// provider that fills a resource.
#include "ProviderFixture.h"

#include "data/providers/vqn_ProviderManager.h"

#include <gtest/gtest.h>

namespace {

class TProviderManagerTest : public TProviderFixture {
protected:
  // Records have to be defined before MakeManager, which makes its agents from what the store
  // holds at that time.
  void Define(const char* AID, const char* AClassID) {
    ProviderStore->AddRecord({AID, "prov", "Provider", AClassID, ""});
  }
  TAgent* AgentOf(TProviderManager* AManager, const char* AID) const {
    return AManager->Agents()->GetByDefinitionID(QLatin1String(AID));
  }
};

TEST_F(TProviderManagerTest, ClassIDsMakeTheirProvidersAndOthersNone) {
  const struct {
    const char* ID;
    const char* ClassID;
    const char* Class; // nil: no agent
  } cases[] = {
      {"1", "1", "TProviderAgent"}, {"2", "2", "TEurostatProvider"},
      {"3", "3", "TBbkProvider"},   {"7", "7", nullptr},
      {"8", "0", nullptr},          {"9", "", nullptr},
  };
  for (const auto& c : cases)
    Define(c.ID, c.ClassID);
  auto* manager = MakeManager<TProviderManager>();
  EXPECT_EQ(TProviderManager::Instance(), manager);
  EXPECT_EQ(manager->Name(), QStringLiteral("Provider Manager"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    TAgent* agent = AgentOf(manager, c.ID);
    if (!c.Class) {
      // A record whose class ID is unknown, "0" or empty stays without an agent and does not keep
      // the others from being made.
      EXPECT_EQ(agent, nullptr);
      continue;
    }
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->ClassName(), QLatin1String(c.Class));
    EXPECT_EQ(agent->Manager(), manager);
    // Compares pointers: the agent refers to the store's own record and not to a copy of it.
    EXPECT_EQ(agent->Definition(), ProviderStore->Records()->GetByID(QLatin1String(c.ID)));
  }
  // Records go up and down with the code tables the providers fill.
  for (const char* table : {"Provider", "Source", "SeriesCode", "SeriesTag"})
    EXPECT_TRUE(manager->ExchangeTableNames().contains(QLatin1String(table))) << table;
}

TEST_F(TProviderManagerTest, TheProviderOfAResourceIsTheFirstThatServesIt) {
  for (const char* id : {"1", "2", "3"})
    Define(id, "1");
  auto* manager = MakeManager<TProviderManager>();
  ASSERT_EQ(manager->Agents()->Count(), 3);
  EXPECT_EQ(manager->GetProviderByResourceID(QStringLiteral("7")), nullptr);
  TAgent* first = manager->Agents()->GetAgent(0);
  TAgent* second = manager->Agents()->GetAgent(1);
  TAgent* third = manager->Agents()->GetAgent(2);
  // The third is assigned before the second on purpose. That the second is found shows that the
  // order in the agent list decides, not the order of assignment.
  Set(third, "Resource", QStringLiteral("7"));
  Set(second, "Resource", QStringLiteral("7"));
  EXPECT_EQ(manager->GetProviderByResourceID(QStringLiteral("7")), second);
  EXPECT_TRUE(SlotOf(first, "Resource")->Empty());
  // The first provider's own resource is empty, yet an empty ID must not match it.
  EXPECT_EQ(manager->GetProviderByResourceID(QString()), nullptr);
  EXPECT_EQ(manager->GetProviderByResourceID(QStringLiteral("9")), nullptr);
  manager->RemoveManagedAgent(second);
  // With the second gone, the search moves on to the next provider that serves the resource. The
  // removed pointer is not used again.
  EXPECT_EQ(manager->GetProviderByResourceID(QStringLiteral("7")), third);
}

} // namespace
