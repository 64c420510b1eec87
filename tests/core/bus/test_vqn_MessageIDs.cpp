/*
 * Checks the message number table from both ends: the numbers that UsedMessageIDs lists and the
 * text that MessageName finds for a number. The first two tests walk the whole list for size,
 * order and naming, the third compares picked constants with literal numbers and names, and the
 * last asks for numbers that are not in use. The tests share no state and can run in any order.
 * Adding or removing a message means changing the literal counts here too.
 */
#include "core/bus/vqn_MessageIDs.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(MessageIDs, UsedNumbersAreTheWholeTableAscendingInRange) {
  const QList<qint32> ids = UsedMessageIDs();
  // An assertion, not an expectation, because first() and last() need a list that is not empty.
  // The range 32870 to 33341 spans 472 numbers, so 162 of them are gaps.
  ASSERT_EQ(ids.size(), 310);
  EXPECT_EQ(ids.first(), 32870);
  EXPECT_EQ(ids.last(), 33341);
  // Strictly ascending also proves the numbers distinct (the name lookup searches binarily).
  for (qsizetype i = 1; i < ids.size(); ++i)
    EXPECT_LT(ids[i - 1], ids[i]) << "at " << i;
}

TEST(MessageIDs, NamesAreUniqueAndCarryThePrefix) {
  QSet<QString> names;
  for (const qint32 id : UsedMessageIDs()) {
    const QString name = MessageName(id);
    SCOPED_TRACE(id);
    ASSERT_TRUE(name.startsWith(QLatin1String("msg"))) << name.toStdString();
    // Index 3 is the first character behind the prefix, such as the S in msgShowAgent.
    EXPECT_TRUE(name.at(3).isUpper()) << name.toStdString();
    names.insert(name);
  }
  // The set swallows repeats, so two numbers sharing one name would leave 309 entries here.
  EXPECT_EQ(names.size(), 310);
}

TEST(MessageIDs, ConstantsAndNamesAgreeWithTheWrittenTable) {
  struct TCase {
    // Constant comes from the header and Number is typed in by hand, so renumbering a constant
    // shows up as a mismatch between the two.
    qint32 Constant;
    qint32 Number;
    const char* Name;
  };
  const TCase cases[] = {
      {msgActiveDateChanged, 32870, "msgActiveDateChanged"},
      {msgActiveProjectChanged, 32871, "msgActiveProjectChanged"},
      {msgCalcResidual, 32899, "msgCalcResidual"},
      {msgCalcShares, 32900, "msgCalcShares"},
      {msgCloseAllWindows, 32934, "msgCloseAllWindows"},
      {msgTileAllWindows, 32939, "msgTileAllWindows"},
      {msgMinimizeAllWindows, 32940, "msgMinimizeAllWindows"},
      {msgShowAgent, 32943, "msgShowAgent"},
      {msgWindowRestored, 32949, "msgWindowRestored"},
      {msgAdoptSlotContent, 32983, "msgAdoptSlotContent"},
      {msgReplaceProject, 33001, "msgReplaceProject"},
      {msgTimeDataScalingChanged, 33011, "msgTimeDataScalingChanged"},
      {msgRefreshSlots, 33022, "msgRefreshSlots"},
      {msgStatusText, 33046, "msgStatusText"},
      {msgAddSlotBlock, 33063, "msgAddSlotBlock"},
      {msgDeleteSlotBlock, 33064, "msgDeleteSlotBlock"},
      {msgAgentNotify85, 33085, "msgAgentNotify85"},
      {msgRunAgent, 33091, "msgRunAgent"},
      {msgRefresh, 33099, "msgRefresh"},
      {msgProxyTask32, 33132, "msgProxyTask32"},
      {msgModifiedChanged, 33149, "msgModifiedChanged"},
      {msgModelTask61, 33161, "msgModelTask61"},
      {msgLogin, 33199, "msgLogin"},
      {msgAdoptEditedSlots, 33229, "msgAdoptEditedSlots"},
      {msgBringChildWindowToFront, 33233, "msgBringChildWindowToFront"},
      {msgTimeDataRebuilt, 33239, "msgTimeDataRebuilt"},
      {msgInfoAdded, 33271, "msgInfoAdded"},
      {msgClearInfos, 33272, "msgClearInfos"},
      {msgInfosCleared, 33273, "msgInfosCleared"},
      {msgStartupUpdateCheck, 33292, "msgStartupUpdateCheck"},
      {msgConvertCSAType, 33299, "msgConvertCSAType"},
      {msgFullyConvertCSAType, 33300, "msgFullyConvertCSAType"},
      {msgReadResourcePackage, 33315, "msgReadResourcePackage"},
      {msgEvaluationProgress, 33328, "msgEvaluationProgress"},
      {msgDeleteRecord, 33332, "msgDeleteRecord"},
      {msgRefreshWindow, 33338, "msgRefreshWindow"},
      {msgCollectCorrelItems, 33341, "msgCollectCorrelItems"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Constant, c.Number);
    EXPECT_EQ(MessageName(c.Number), QLatin1String(c.Name));
  }
}

TEST(MessageIDs, GapsAndNumbersOutsideTheRangeHaveNoName) {
  // 32869 and 33342 lie just outside the two ends, while numbers such as 32872 and 33240 fall in
  // gaps between used ones. Both kinds must give an empty string, not a neighbour's name.
  for (const qint32 id : {0, -1, 32869, 32872, 32874, 33002, 33240, 33329, 33331, 33342, 99999}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(MessageName(id).isEmpty());
  }
}
