// Themes: the union of the active themes' items, with the linked items when asked, and the items
// a theme takes in.
#include "HeapFigures.h"
#include "ItemFixture.h"

#include <gtest/gtest.h>

namespace {

// The manager of the "DataLink" table as the themes ask it: the items its links join.
class TLinkItemsManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TLinkItemsManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

protected:
  void InitializeProperties() override {
    TAgentManager::InitializeProperties();
    FDefTable = QStringLiteral("DataLink");
    FRootClass = TAgent::StaticAgentClass();
  }
  void CreateSlots() override {
    TAgentManager::CreateSlots();
    FSlots->AddSlotText(QStringLiteral("Target Items"), QString(), QStringLiteral("5"), false);
    FSlots->AddSlotText(QStringLiteral("Origin Items"), QString(), QStringLiteral("6,1"), false);
  }
};

const TAgentClass* TLinkItemsManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLinkItemsManager, TAgentManager>();
  return cls;
}

class TThemeManagerTest : public TItemFixture {
protected:
  QString Consolidated() const {
    return ThemeManager->Slots()
        ->GetSlotByName(QStringLiteral("Consolidated Definitions"))
        ->Value();
  }
  TMemoryStore* Links{nullptr};
};

TEST_F(TThemeManagerTest, TheActiveThemesAndTheLinkedItemsMakeTheItems) {
  for (const char* id : {"1", "2", "5", "6"})
    DefineItem(id, id, "1");
  DefineTheme("1", "Trade", QStringLiteral("2,1"));
  DefineTheme("2", "Labour", QStringLiteral("1"));
  DefineTheme("3", "Other", QStringLiteral("6"));
  Links =
      MakeStore(QStringLiteral("DataLink"), 61, TMemoryStore::TKind::LocalUser, {"ID", "Name_EN"});
  Stores.UserStores.insert(QStringLiteral("DataLink"), Links);
  MakeManager<TLinkItemsManager>();
  MakeItemManagers({QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(Consolidated(), QStringLiteral("1,2"));
  EXPECT_TRUE(ThemeManager->IsActiveItem(QStringLiteral("2")));
  EXPECT_FALSE(ThemeManager->IsActiveItem(QStringLiteral("6")));
  EXPECT_EQ(ItemManager->Agents()->Count(), 2);

  ThemeManager->Slots()
      ->GetSlotByName(QStringLiteral("Include All Linked Items"))
      ->SetVBoolean(true);
  EXPECT_EQ(Consolidated(), QStringLiteral("1,2,5,6"));
  EXPECT_EQ(ItemManager->Agents()->Count(), 4);
  ThemeManager->Slots()
      ->GetSlotByName(QStringLiteral("Include All Linked Items"))
      ->SetVBoolean(false);
  EXPECT_EQ(ItemManager->Agents()->Count(), 2);

  // A theme takes an item in (Option1 1) or lets it go; the items follow.
  auto* other =
      dynamic_cast<TThemeAgent*>(ThemeManager->Agents()->GetAgentByID(QStringLiteral("2")));
  ASSERT_NE(other, nullptr);
  Outside->Send(msgIncludeAgent, other, 1, 0, nullptr, QStringLiteral("5"));
  EXPECT_EQ(other->ItemIDs(), (QStringList{QStringLiteral("1"), QStringLiteral("5")}));
  EXPECT_EQ(Consolidated(), QStringLiteral("1,2,5"));
  EXPECT_NE(Item("5"), nullptr);
  Outside->Send(msgIncludeAgent, other, 0, 0, nullptr, QStringLiteral("5"));
  EXPECT_EQ(Item("5"), nullptr);
  EXPECT_EQ(Consolidated(), QStringLiteral("1,2"));
}

// Whether an item is active answers as the consolidated slot does, for each text the slot takes
// in turn, the same text in a fresh copy included.
TEST_F(TThemeManagerTest, AnItemIsActiveExactlyWhileTheConsolidatedTextHoldsIt) {
  DefineItem("1", "1", "1");
  DefineTheme("1", "Trade", QStringLiteral("1"));
  MakeItemManagers({QStringLiteral("1")});
  TSlot* consolidated =
      ThemeManager->Slots()->GetSlotByName(QStringLiteral("Consolidated Definitions"));
  ASSERT_NE(consolidated, nullptr);
  const struct {
    const char* Text;
    const char* Active;
    const char* Inactive;
  } cases[] = {
      {"1,2,10", "1,2,10", "0,3,11,"},
      {"", "", "1,2"},
      {"2,10", "2,10", "1"},
      {"2,10", "2,10", "1"},
      {"a,B", "A,b", "ab"},
      {"\"x,y\",z", "z", "x,y"},
      {"7,", "7", "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    consolidated->LogicOff();
    // A copy of its own, so that the same text also comes in another buffer.
    consolidated->SetValue(QString::fromLatin1(c.Text));
    consolidated->LogicOn();
    for (const QString& id :
         QString::fromLatin1(c.Active).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      EXPECT_TRUE(ThemeManager->IsActiveItem(id)) << id.toStdString();
      EXPECT_TRUE(consolidated->VIDChecked(id)) << id.toStdString();
    }
    for (const QString& id : QString::fromLatin1(c.Inactive).split(QLatin1Char(','))) {
      EXPECT_FALSE(ThemeManager->IsActiveItem(id)) << id.toStdString();
      EXPECT_EQ(ThemeManager->IsActiveItem(id), consolidated->VIDChecked(id)) << id.toStdString();
    }
  }
  // The quoted entry as a whole.
  consolidated->LogicOff();
  consolidated->SetValue(QStringLiteral("\"x,y\",z"));
  consolidated->LogicOn();
  EXPECT_TRUE(ThemeManager->IsActiveItem(QStringLiteral("x,y")));
}

// Themes compiled in batches, as downloads bring them, cost the network the same per theme however
// many came before: a theme lists no agents, so neither do the themes before it hear of a new one
// nor does the new one ask them.
TEST_F(TThemeManagerTest, ANewThemeCostsTheNetworkAsLittleAsTheFirstDid) {
  constexpr int Batch = 300;
  DefineItem("1", "1", "1");
  MakeItemManagers({});
  const qsizetype before = ThemeManager->Agents()->Count();
  int made = 0;
  // Agents told and candidates offered per theme made, over a batch.
  const auto batch = [&] {
    for (int i = 0; i < Batch; ++i) {
      const QByteArray id = QByteArray::number(100 + ++made);
      DefineTheme(id.constData(), ("Theme " + id).constData(), QStringLiteral("1"));
    }
    const quint64 told = TAgent::NetworkNotices();
    const quint64 offered = TAgent::NetworkCandidatesOffered();
    Send(ThemeManager, msgConsolidateDefinitions);
    return std::pair{double(TAgent::NetworkNotices() - told) / Batch,
                     double(TAgent::NetworkCandidatesOffered() - offered) / Batch};
  };
  const auto [firstTold, firstOffered] = batch();
  batch();
  const auto [lastTold, lastOffered] = batch();
  EXPECT_EQ(ThemeManager->Agents()->Count(), before + 3 * Batch);
  EXPECT_LE(lastTold, firstTold + 1);
  EXPECT_LE(lastOffered, firstOffered + 1);
}

// Downloads make thousands of themes at once, and on a fresh heap every byte a theme keeps is a
// page touched for the first time: a theme agent keeps its slots and what it needs of its own, and
// lists, containers and handlers only as it comes to need them.
TEST_F(TThemeManagerTest, AThemeAgentKeepsLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not count what is held";
#endif
  constexpr int Batch = 400;
  DefineItem("1", "1", "1");
  MakeItemManagers({});
  // A first batch sets up what every theme shares (slot definitions, class answers).
  int made = 0;
  const auto define = [this, &made] {
    for (int i = 0; i < Batch; ++i) {
      const QByteArray id = QByteArray::number(100 + ++made);
      DefineTheme(id.constData(), ("Theme " + id).constData(), QStringLiteral("1"));
    }
  };
  define();
  Send(ThemeManager, msgConsolidateDefinitions);
  define();
  const qsizetype before = ThemeManager->Agents()->Count();
  const double perTheme =
      HeapBytesKeptPer(Batch, [this] { Send(ThemeManager, msgConsolidateDefinitions); });
  ASSERT_EQ(ThemeManager->Agents()->Count(), before + Batch);
  RecordProperty("BytesPerTheme", int(perTheme));
  // Its three dozen slots, its slot list and its own parts, without a handler per slot event or a
  // list of the agents that link it while none does.
  EXPECT_LE(perTheme, 7750);
  ExpectHeapFigureFits(perTheme, TThemeManager::BytesPerAgent);
}

} // namespace
