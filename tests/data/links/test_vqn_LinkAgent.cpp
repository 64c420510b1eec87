// Links between data items: which items fill their roles, whether a link can run (in the written
// order, with the written texts), the active origin, the record it writes and the manager's counts.
#include "LinkFixture.h"

#include "core/bus/vqn_Infos.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

class TLinkTest : public TLinkFixture {};

TEST_F(TLinkTest, WorkabilityIsDecidedInTheWrittenOrder) {
  // Items 1, 2 and 3 are compiled; 4 ("Imports") has a record but no agent.
  const struct {
    const char* Case;
    const char* Target;
    const char* Origins;
    const char* ActiveOrigin;
    bool Workable;
    const char* Notice;
  } cases[] = {
      {"no target and no origins", "", "", "", false, "No defined target item."},
      {"a target without agent comes before missing origins", "4", "", "", false,
       "Missing target item: Imports"},
      {"no origins", "1", "", "", false, "No defined origin item(s)."},
      {"an origin without agent comes before a bad active origin", "1", "2,4", "9", false,
       "Missing/invalid origin item(s)."},
      {"an active origin that is no origin", "1", "2,3", "4", false,
       "Invalid active origin item: Imports"},
      {"complete, no active origin", "1", "2,3", "", true, ""},
      {"complete with its active origin", "1", "2,3", "3", true, ""},
  };
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    InfoCenter().ClearInfos(nullptr, -1);
    TLinkAgent* link =
        MakeLink(QByteArray::number(id++).constData(), "Trade", c.Target, QLatin1String(c.Origins));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->IsWorkable(QLatin1String(c.ActiveOrigin), false), c.Workable);
    EXPECT_TRUE(InfoTexts().isEmpty()) << "no notice unless asked";
    EXPECT_EQ(link->IsWorkable(QLatin1String(c.ActiveOrigin), true), c.Workable);
    const QString notices = InfoTexts().join(QLatin1Char('\n'));
    if (c.Workable)
      EXPECT_TRUE(notices.isEmpty()) << notices.toStdString();
    else
      EXPECT_TRUE(notices.endsWith(QLatin1Char('|') + QLatin1String(c.Notice)))
          << notices.toStdString();
    // The task test asks the same with the message's active origin.
    TAgentMessage aggregate;
    aggregate.ID = msgAggregate;
    aggregate.Text1 = QLatin1String(c.ActiveOrigin);
    EXPECT_EQ(link->IsWorkableTask(aggregate, false), c.Workable);
  }
}

TEST_F(TLinkTest, TheRolesFollowTheItemsAndTheManagerCountsCompleteLinks) {
  TLinkAgent* link = MakeLink("1", "Trade", "1", QStringLiteral("3,2"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetTarget(), Item("1"));
  // Once complete, the origins keep the order of "Origins".
  EXPECT_EQ(IDs(link->Origins()), QStringList({QStringLiteral("3"), QStringLiteral("2")}));
  EXPECT_TRUE(link->HasAllOrigins());
  EXPECT_TRUE(link->GetWorkable());
  EXPECT_TRUE(link->IsOrigin(Item("2")));
  EXPECT_FALSE(link->IsOrigin(Item("1")));
  EXPECT_TRUE(link->IsTarget(Item("1")));
  EXPECT_EQ(link->IconIndex(), 8);
  // The items see the link from both ends.
  EXPECT_TRUE(Item("1")->IncomingLinks()->ContainsAgent(link));
  EXPECT_TRUE(Item("2")->OutgoingLinks()->ContainsAgent(link));

  // A link of three origins, one of which has no item, counts as incomplete.
  TLinkAgent* broken = MakeLink("2", "Jobs", "2", QStringLiteral("1,3,4"));
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->HasAllOrigins());
  EXPECT_FALSE(broken->GetWorkable());
  LinkManager->UpdateCounts();
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Complete Count"))->VInteger(), 1);
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Incomplete Count"))->VInteger(), 1);
  // The manager lists every linked item once.
  LinkManager->RefreshItemSlots();
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Target Items"))->Value(),
            QStringLiteral("1,2"));
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Origin Items"))->Value(),
            QStringLiteral("3,2,1,4"));
}

// A link made asks the items about its roles, not the links made before it; and those are not
// asked about it: otherwise each new link costs as much as all links so far.
TEST_F(TLinkTest, ANewLinkLeavesTheOtherLinksAlone) {
  constexpr int Count = 40;
  TFakeEquationLink* first = MakeEquation("1", "Trade", 1, false, 1);
  ASSERT_NE(first, nullptr);
  const int askedWhenMade = first->Asked;
  QList<TFakeEquationLink*> links{first};
  for (int i = 2; i <= Count; ++i) {
    links << MakeEquation(QByteArray::number(i).constData(), "Trade", 1, false, 1);
    ASSERT_NE(links.last(), nullptr);
  }
  EXPECT_EQ(first->Asked, askedWhenMade);
  for (TFakeEquationLink* link : links) {
    EXPECT_EQ(link->GetTarget(), Item("1"));
    EXPECT_EQ(IDs(link->Origins()), QStringList({QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_TRUE(link->GetWorkable());
  }
  EXPECT_EQ(Item("1")->IncomingLinks()->Count(), Count);
  EXPECT_EQ(Item("2")->OutgoingLinks()->Count(), Count);
  EXPECT_EQ(Item("1")->LinkedOrigins()->Count(), 2);
}

// The counts and the items' linked origins and targets follow each new link from its own roles:
// making the hundredth link into a target asks no more than making the first.
TEST_F(TLinkTest, EachNewLinkCostsTheSameHoweverManyCameBefore) {
  constexpr int Batch = 60;
  int made = 0;
  // What making a batch of links cost, per link: workability checks and links read by items.
  const auto batch = [&] {
    const quint64 checks = TLinkAgent::WorkabilityChecks();
    const quint64 reads = TItemAgent::LinksReadForLinkedItems();
    for (int i = 0; i < Batch; ++i) {
      const QByteArray id = QByteArray::number(++made);
      EXPECT_NE(MakeEquation(id.constData(), "Trade", 1, false, 1), nullptr);
    }
    return std::pair{double(TLinkAgent::WorkabilityChecks() - checks) / Batch,
                     double(TItemAgent::LinksReadForLinkedItems() - reads) / Batch};
  };
  const auto [firstChecks, firstReads] = batch();
  batch();
  const auto [lastChecks, lastReads] = batch();
  EXPECT_LE(lastChecks, 8) << "first batch: " << firstChecks;
  EXPECT_LE(lastReads, 8) << "first batch: " << firstReads;
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Complete Count"))->VInteger(),
            3 * Batch);
  EXPECT_EQ(Item("1")->LinkedOrigins()->Count(), 2);
  EXPECT_EQ(Item("2")->LinkedTargets()->Count(), 1);
}

// A new link tells of its coming only the agents that may take it or list it already (its items
// and the managers), not the links before it: the hundredth link tells as few as the first, both
// when its record names its items and when they come with its equation afterwards.
TEST_F(TLinkTest, ANewLinkTellsAsFewAgentsAsTheFirstDid) {
  constexpr int Batch = 60;
  const struct {
    const char* Case;
    const char* Target;
    const char* Origins;
  } cases[] = {
      {"the record names the items", "1", "2,3"},
      {"no items yet", "", ""},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Agents told per link made, over a batch.
    const auto batch = [&] {
      const quint64 before = TAgent::NetworkNotices();
      for (int i = 0; i < Batch; ++i) {
        const QByteArray id = QByteArray::number(++made);
        EXPECT_NE(MakeLink(id.constData(), "Trade", c.Target, QLatin1String(c.Origins)), nullptr);
      }
      return double(TAgent::NetworkNotices() - before) / Batch;
    };
    const double first = batch();
    batch();
    const double last = batch();
    EXPECT_LE(last, first + 1);
  }
  // Every link still sees its items, and the items every link.
  EXPECT_EQ(Item("1")->IncomingLinks()->Count(), 3 * Batch);
  EXPECT_EQ(Item("3")->OutgoingLinks()->Count(), 3 * Batch);
  EXPECT_EQ(Item("1")->LinkedOrigins()->Count(), 2);
  LinkManager->UpdateCounts();
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Complete Count"))->VInteger(),
            3 * Batch);
  EXPECT_EQ(LinkManager->Slots()->GetSlotByName(QStringLiteral("Incomplete Count"))->VInteger(),
            3 * Batch);
}

// An item that comes with its theme is news only to the links that name it: neither told to the
// other links nor asking them about its roles, however many there are; the links that name it
// take it.
TEST_F(TLinkTest, ANewItemConcernsOnlyTheLinksThatNameIt) {
  TSlot* themes = ThemeManager->Slots()->GetSlotByName(QStringLiteral("Active Agents"));
  QList<TFakeEquationLink*> links;
  int made = 0;
  // Links from item 3 to item 1; the theme of item 4 is off.
  const auto more = [&](int ACount) {
    for (int i = 0; i < ACount; ++i) {
      links << dynamic_cast<TFakeEquationLink*>(MakeLink(QByteArray::number(++made).constData(),
                                                         "Trade", "1", QStringLiteral("3"),
                                                         QString(), "1"));
      ASSERT_NE(links.last(), nullptr);
    }
  };
  TLinkAgent* imports = MakeLink("1000", "Imports", "2", QStringLiteral("4"));
  ASSERT_NE(imports, nullptr);
  EXPECT_FALSE(imports->HasAllOrigins());
  // Item 4 comes: the agents told and the links asked about their roles.
  const auto itemComes = [&] {
    for (TFakeEquationLink* link : links)
      link->RolesAsked = 0;
    const quint64 before = TAgent::NetworkNotices();
    themes->SetValue(QStringLiteral("1,2,3"));
    QCoreApplication::processEvents();
    int asked = 0;
    for (const TFakeEquationLink* link : links)
      asked += link->RolesAsked;
    return std::pair{TAgent::NetworkNotices() - before, asked};
  };
  more(20);
  const auto [fewTold, fewAsked] = itemComes();
  ASSERT_NE(Item("4"), nullptr);
  EXPECT_TRUE(imports->HasAllOrigins());
  themes->SetValue(QStringLiteral("1,2"));
  QCoreApplication::processEvents();
  ASSERT_EQ(Item("4"), nullptr);
  EXPECT_FALSE(imports->HasAllOrigins());

  more(100);
  const auto [manyTold, manyAsked] = itemComes();
  EXPECT_LE(manyTold, fewTold + 1);
  EXPECT_EQ(manyAsked, 0);
  EXPECT_EQ(fewAsked, 0);
  ASSERT_NE(Item("4"), nullptr);
  EXPECT_TRUE(imports->HasAllOrigins());
  EXPECT_EQ(Item("4")->OutgoingLinks()->AgentsInOrder(), QList<TAgent*>{imports});
  EXPECT_EQ(Item("4")->LinkedTargets()->AgentsInOrder(), QList<TAgent*>{Item("2")});
  EXPECT_EQ(Item("1")->IncomingLinks()->Count(), 120);
}

// The counts the manager shows stay right, step by step, as links come and go, items are switched
// off and on with their themes, and a link's origins change; nobody asks for a recount.
TEST_F(TLinkTest, TheCountsFollowAddsDeletesAndSwitchOffs) {
  TSlot* themes = ThemeManager->Slots()->GetSlotByName(QStringLiteral("Active Agents"));
  const auto origins = [this](const char* AID, const char* AOrigins) {
    LinkManager->GetLinks()
        ->GetLinkAgentByID(QLatin1String(AID))
        ->Slots()
        ->GetSlotByName(QStringLiteral("Origins"))
        ->SetValue(QLatin1String(AOrigins));
  };
  const struct {
    const char* Step;
    std::function<void()> Act;
    int Complete;
    int Incomplete;
  } steps[] = {
      {"a complete link", [&] { MakeLink("1", "A", "1", QStringLiteral("2,3")); }, 1, 0},
      {"a link with an origin that has no item",
       [&] { MakeLink("2", "B", "2", QStringLiteral("1,4")); }, 1, 1},
      {"the theme of the missing item switched on",
       [&] { themes->SetValue(QStringLiteral("1,2,3")); }, 2, 0},
      {"the only theme of item 2 switched off", [&] { themes->SetValue(QStringLiteral("1,3")); }, 0,
       2},
      {"back to the first themes", [&] { themes->SetValue(QStringLiteral("1,2")); }, 1, 1},
      {"a link's origins changed to items that are there", [&] { origins("2", "1,3"); }, 2, 0},
      {"and to one that is not", [&] { origins("1", "4"); }, 1, 1},
      {"a link made after the changes", [&] { MakeLink("3", "C", "3", QStringLiteral("1")); }, 2,
       1},
      {"an incomplete link deleted",
       [&] {
         LinkManager->EraseAgent(LinkManager->GetLinks()->GetLinkAgentByID(QStringLiteral("1")));
       },
       2, 0},
      {"a complete link deleted",
       [&] {
         LinkManager->EraseAgent(LinkManager->GetLinks()->GetLinkAgentByID(QStringLiteral("3")));
       },
       1, 0},
  };
  const auto count = [this](const char* ASlot) {
    return LinkManager->Slots()->GetSlotByName(QLatin1String(ASlot))->VInteger();
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Step);
    step.Act();
    QCoreApplication::processEvents();
    EXPECT_EQ(count("Complete Count"), step.Complete);
    EXPECT_EQ(count("Incomplete Count"), step.Incomplete);
    EXPECT_EQ(count("Agent Count"), LinkManager->GetLinks()->Count());
    EXPECT_EQ(count("Definition Count"), Links->Records()->Count());
    // A recount from scratch agrees.
    int complete = 0;
    for (qsizetype i = 0; i < LinkManager->GetLinks()->Count(); ++i)
      complete += LinkManager->GetLinks()->GetLinkAgent(i)->GetWorkable() ? 1 : 0;
    EXPECT_EQ(complete, step.Complete);
    EXPECT_EQ(LinkManager->GetLinks()->Count(), step.Complete + step.Incomplete);
  }
}

TEST_F(TLinkTest, NamesCaptionsAndTheTargetWrittenIntoTheRecord) {
  TLinkAgent* link = MakeLink("1", "GDP", "1", QStringLiteral("2"));
  ASSERT_NE(link, nullptr);
  // The record's caption is its target's caption and its name.
  EXPECT_EQ(LinkManager->ComposeLinkCaption(link->Definition()), QStringLiteral("Exports: GDP"));
  EXPECT_EQ(LinkManager->ComposeLinkCaption(Links->AddRecord({"7", "", "", "0", "8"})),
            QStringLiteral("ItemID_8"));
  EXPECT_EQ(link->Slots()->GetSlotByName(QStringLiteral("SYSTEM Name"))->Value(),
            QStringLiteral("lnk_GDP"));

  // A new target goes into the record's "ItemID": the user (5) may write the record of user 1.
  link->Slots()->GetSlotByName(QStringLiteral("Target"))->SetValue(QStringLiteral("3"));
  EXPECT_EQ(link->Definition()->StrValuesByName(QStringLiteral("ItemID")), QStringLiteral("3"));
  EXPECT_EQ(link->GetTarget(), Item("3"));
  EXPECT_EQ(LinkManager->ComposeLinkCaption(link->Definition()),
            QStringLiteral("Export prices: GDP"));

  // A record the user may not write keeps its target and says why.
  link->Definition()->SetValuesByName(QStringLiteral("PermWrite"), QStringLiteral(",U9,"));
  InfoCenter().ClearInfos(nullptr, -1);
  link->Slots()->GetSlotByName(QStringLiteral("Target"))->SetValue(QStringLiteral("2"));
  EXPECT_EQ(link->Definition()->StrValuesByName(QStringLiteral("ItemID")), QStringLiteral("3"));
  EXPECT_TRUE(InfoTexts()
                  .join(QLatin1Char('\n'))
                  .contains(QStringLiteral("No permission to change the link's record.")));
}

TEST_F(TLinkTest, TheActiveOriginIsOneOfTheOrigins) {
  TLinkAgent* link = MakeLink("1", "Trade", "1", QStringLiteral("2,3"));
  ASSERT_NE(link, nullptr);
  TSlot* active = link->Slots()->GetSlotByName(QStringLiteral("Active Origin"));
  const auto setActive = [this, link](const char* AID) {
    InfoCenter().ClearInfos(nullptr, -1);
    Send(link, msgSetActiveOrigin, 0, QLatin1String(AID));
    return InfoTexts().join(QLatin1Char('\n'));
  };
  EXPECT_TRUE(setActive("3").endsWith(QStringLiteral("|New active origin: Export prices")));
  EXPECT_EQ(link->GetActiveOrigin(), Item("3"));
  EXPECT_TRUE(setActive("3").isEmpty()) << "the same origin again does nothing";
  EXPECT_TRUE(setActive("4").contains(QStringLiteral("New active origin ID not found: 4")));
  EXPECT_EQ(active->Value(), QStringLiteral("3"));
  // Only checked origins are valid values of the slot.
  EXPECT_TRUE(link->IsValidSlotRecord(active, Items->Records()->GetByID(QStringLiteral("2"))));
  EXPECT_FALSE(link->IsValidSlotRecord(active, Items->Records()->GetByID(QStringLiteral("4"))));
  EXPECT_TRUE(
      setActive("").endsWith(QStringLiteral("|Export prices unregistered as active origin")));
  EXPECT_TRUE(active->Value().isEmpty());
  EXPECT_TRUE(setActive("").isEmpty());
}

} // namespace
