/*
 * Checks the log of infos: its counts per kind, its most severe kind, its size limit and the texts
 * an info shows. AddInfo and NotifyDefect put entries in, ClearInfos takes them out, and handlers
 * report changes to the test. Each test starts with a fresh center from the fixture.
 */
#include "TestUtils.h"

#include "vqn_Infos.h"

namespace {

class InfoCenterTest : public TPemlaTest {
protected:
  TInfoCenter FCenter;
};

TEST_F(InfoCenterTest, MaxInfoTypeFollowsTheMostSevereKind) {
  QList<int> changes;
  FCenter.SetOnAfterChangeMaxInfoType([&changes](int AType) { changes << AType; });
  // Setting the handler calls it at once with the present value, -1 for an empty log.
  EXPECT_EQ(changes, QList<int>{-1});
  FCenter.AddInfo(nullptr, itDone, -1, QString(), QString(), QStringLiteral("a"), QString());
  FCenter.AddInfo(nullptr, itDefect, -1, QString(), QString(), QStringLiteral("b"), QString());
  EXPECT_EQ(FCenter.MaxInfoType(), 4);
  // With the defect gone the maximum falls from 4 back to 1, the kind still present.
  EXPECT_TRUE(FCenter.ClearInfos(nullptr, itDefect));
  EXPECT_EQ(FCenter.MaxInfoType(), 1);
  FCenter.ClearInfos(nullptr, -1);
  EXPECT_EQ(changes, (QList<int>{-1, 1, 4, 1, -1}));
}

TEST_F(InfoCenterTest, ClearingWithoutMatchStillTellsTheHandler) {
  int cleared = 0;
  FCenter.OnAfterClearInfos = [&cleared](TObject*, int) { ++cleared; };
  TObject sender;
  FCenter.AddInfo(&sender, itFailed, -1, QString(), QString(), QStringLiteral("x"), QString());
  EXPECT_FALSE(FCenter.ClearInfos(nullptr, itDone));
  EXPECT_FALSE(FCenter.ClearInfos(&FCenter, -1));
  EXPECT_TRUE(FCenter.ClearInfos(&sender, -1));
  // Three calls give three notices, though only the last removed something.
  EXPECT_EQ(cleared, 3);
  EXPECT_FALSE(FCenter.HasInfoType(itFailed));
  EXPECT_FALSE(FCenter.HasInfoType(9));
}

TEST_F(InfoCenterTest, LogIsBoundedAndCountsStayTrue) {
  // The one defect goes in first. Of MaxInfos + 2 entries the oldest is dropped, so the defect
  // count and the maximum must fall with it.
  for (int i = 0; i < TInfoCenter::MaxInfos + 2; ++i)
    FCenter.AddInfo(nullptr, i == 0 ? itDefect : itDone, -1, QString(), QString(), QStringLiteral("n"), QString());
  EXPECT_EQ(FCenter.Count(), TInfoCenter::MaxInfos + 1);
  EXPECT_EQ(FCenter.DefectCount(), 0);
  EXPECT_EQ(FCenter.DoneCount(), TInfoCenter::MaxInfos + 1);
  EXPECT_EQ(FCenter.MaxInfoType(), 1);
}

TEST_F(InfoCenterTest, ActionTextWithoutMessageRecord) {
  const TInfo* loading = FCenter.AddInfo(nullptr, itProcess, -1, QString(), QString(), QStringLiteral("Loading"), QString());
  EXPECT_EQ(loading->ActionText(), QStringLiteral("Loading"));
  const TInfo* failed = FCenter.AddInfo(nullptr, itFailed, -1, QString(), QString(), QString(), QString());
  // With neither message nor text, the kind supplies a sentence of its own.
  EXPECT_EQ(failed->ActionText(), QStringLiteral("Action failed."));
  EXPECT_FALSE(failed->HasComment());
  EXPECT_EQ(failed->TimeStamp(), FClock.Now());
  EXPECT_EQ(TInfo::InfoColor(itSkipped), RGBToColor(128, 0, 128));
}

TEST_F(InfoCenterTest, DefectTakesTheAddresseeBeingServed) {
  TObject addressee;
  // NotifyDefect is given no sender; the center asks this callback and takes both the sender and
  // the message ID from it.
  FCenter.DeliveryContext = [&addressee] { return TDeliveryContext{&addressee, 33000}; };
  const std::runtime_error error("boom");
  FCenter.NotifyDefect(QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("text"), &error);
  const TInfo* info = FCenter.Infos(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Sender(), &addressee);
  EXPECT_EQ(info->MessageID(), 33000);
  EXPECT_EQ(info->ExceptionText(), QStringLiteral("boom"));
  // The third text becomes the action text with an ending added, while the exception's own text is
  // kept apart.
  EXPECT_EQ(info->ActionText(), QStringLiteral("text crashed. (SYSTEM DEFECT)"));
}

} // namespace
