// The item base: which links enter and leave an item, the items they join it with, and the
// comparison of classifications.
#include "ItemFixture.h"

#include <gtest/gtest.h>

namespace {

// A link of the "DataLink" table between items.
class TTestLink : public TAgent, public IItemLink {
  PEMLA_AGENT_CLASS
public:
  explicit TTestLink(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  bool IsOrigin(const TAgent* AItem) const override {
    return Origins.contains(const_cast<TAgent*>(AItem));
  }
  bool IsTarget(const TAgent* AItem) const override { return Target == AItem; }
  QList<TAgent*> OriginItems() const override { return Origins; }
  QList<TAgent*> TargetItems() const override { return {Target}; }
  QList<TAgent*> Origins;
  TAgent* Target{nullptr};
};

const TAgentClass* TTestLink::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TTestLink, TAgent>();
  return cls;
}

class TLinkManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TLinkManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

protected:
  void InitializeProperties() override {
    TAgentManager::InitializeProperties();
    FDefTable = QStringLiteral("DataLink");
    FRootClass = TTestLink::StaticAgentClass();
  }
};

const TAgentClass* TLinkManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLinkManager, TAgentManager>();
  return cls;
}

class TItemAgentTest : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    Stores.UserStores.insert(QStringLiteral("DataLink"),
                             MakeStore(QStringLiteral("DataLink"), 61,
                                       TMemoryStore::TKind::LocalUser, {"ID", "Name_EN"}));
    Links = MakeManager<TLinkManager>();
    for (const char* id : {"1", "2", "3"})
      DefineItem(id, id, "1");
    DefineTheme("1", "All", QStringLiteral("1,2,3"));
    MakeItemManagers({QStringLiteral("1")});
  }
  TTestLink* Link(const QList<TAgent*>& AOrigins, TAgent* ATarget) {
    auto* link = ::MakeAgent<TTestLink>({.Owner = Container.get()});
    link->Origins = AOrigins;
    link->Target = ATarget;
    Links->Agents()->AddAgent(link);
    return link;
  }
  static QStringList IDs(const TAgentList* AList) {
    QStringList ids;
    for (const TAgent* agent : AList->AgentsInOrder())
      ids << agent->ID();
    return ids;
  }
  TLinkManager* Links{nullptr};
};

TEST_F(TItemAgentTest, LinksSortIntoIncomingAndOutgoingAndJoinTheItems) {
  TDataItem* a = Item("1");
  TDataItem* b = Item("2");
  TDataItem* c = Item("3");
  TTestLink* ab = Link({a, b}, c);
  TTestLink* loop = Link({c}, c);
  TTestLink* ac = Link({a}, c);
  for (TDataItem* item : {a, b, c})
    item->RefreshLogicLists(nullptr);
  // A link with the item as origin and target is in both lists.
  EXPECT_EQ(c->IncomingLinks()->Count(), 3);
  EXPECT_TRUE(c->OutgoingLinks()->ContainsAgent(loop));
  EXPECT_EQ(c->OutgoingLinks()->Count(), 1);
  EXPECT_EQ(IDs(c->LinkedOrigins()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(IDs(a->LinkedTargets()), QStringList{QStringLiteral("3")});
  EXPECT_TRUE(a->OutgoingLinks()->ContainsAgent(ab) && a->OutgoingLinks()->ContainsAgent(ac));
  // The place the item names for its lists holds both, side by side: a pass over many items asks
  // for that memory ahead of reading the lists.
  for (const TDataItem* item : {a, c}) {
    const auto* place = static_cast<const TAgentList* const*>(item->LinkListsPlace());
    EXPECT_EQ(place[0], item->IncomingLinks());
    EXPECT_EQ(place[1], item->OutgoingLinks());
  }

  // Without the first link the second item no longer feeds the third; the first still does.
  Links->Agents()->RemoveAgent(ab);
  EXPECT_TRUE(c->RefreshLogicLists(nullptr));
  EXPECT_EQ(IDs(c->LinkedOrigins()), QStringList{QStringLiteral("1")});
  EXPECT_FALSE(c->RefreshLogicLists(nullptr));
  EXPECT_TRUE(b->RefreshLogicLists(nullptr));
  EXPECT_EQ(b->LinkedTargets()->Count(), 0);
}

TEST_F(TItemAgentTest, ClassificationsCompareFieldByFieldButTheWildcard) {
  const auto set = [this](const char* AID, const char* AField, const char* AValue) {
    Items->Records()
        ->GetByID(QLatin1String(AID))
        ->SetValuesByName(QLatin1String(AField), QLatin1String(AValue));
  };
  set("1", "Area1ID", "1");
  set("2", "Area1ID", "2");
  set("1", "Area2ID", "2");
  set("2", "Area2ID", "2");
  EXPECT_FALSE(Item("1")->MatchesClassification(Item("2"), QString()));
  EXPECT_TRUE(Item("1")->MatchesClassification(Item("2"), QStringLiteral("Area1ID")));
  set("2", "Area2ID", "1");
  EXPECT_FALSE(Item("1")->MatchesClassification(Item("2"), QStringLiteral("Area1ID")));
  EXPECT_FALSE(Item("1")->MatchesClassification(nullptr, QStringLiteral("Area1ID")));
  // The classification slots show the record once the item is built again.
  Item("1")->Build();
  EXPECT_EQ(Item("1")->Slots()->GetSlotByName(QStringLiteral("Area1ID"))->Value(),
            QStringLiteral("1"));
  EXPECT_TRUE(Item("1")->IsDataItem());
}

} // namespace
