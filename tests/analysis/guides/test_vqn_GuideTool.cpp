// Guides: the reasoning tree from ordered links, settings that survive a rebuild, unknown links,
// the sample period and the link order lists.
#include "GuideFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/system/all_Text.h"

#include <gtest/gtest.h>

namespace {

// Checks how a guide turns its ordered links into a list of nodes, and how its slots keep each
// other consistent. The tests share one example of five items and three links; they change slots
// through SetSlot and read back the tree, the sample years or the order lists. Setting the links
// rebuilds the tree at once, while RebuildTree does so on request with the links unchanged.
class TGuideToolTest : public TGuideFixture {
protected:
  // Items A to E; L1: A from B and C, L2: B from D, L3: B from E; a CFD guide.
  TGuideTool* MakeExample() {
    DefineReasItem("1", "A", "1", false);
    DefineReasItem("2", "B", "1");
    DefineReasItem("3", "C", "1");
    DefineReasItem("4", "D", "1");
    DefineReasItem("5", "E", "1");
    DefineReasLink("1", "1", Values({"2", "3"}));
    DefineReasLink("2", "2", Values({"4"}));
    DefineReasLink("3", "2", Values({"5"}));
    // Type 2 makes a TCFDGuide, which the first test confirms by its cast.
    Guides->AddRecord({"1", "", "Tree", "2", ""});
    MakeReasoningManagers();
    MakeGuideManager();
    return Guide("1");
  }
  // Every node as "item(in-links)<parent item", in list order.
  static QStringList Nodes(const TGuideTool* AGuide) {
    // The second node of the full example reads "2(2 3)<1": item 2, reached by links 2 and 3,
    // under a parent of item 1. A root has no "<" part.
    QStringList nodes;
    const TReasBlockList* blocks = AGuide->ReasBlocks();
    for (int i = 0; i < blocks->Count(); ++i) {
      const TReasBlock* block = blocks->GetReasBlock(i);
      nodes << block->ItemID() + QLatin1Char('(') + block->InLinkIDs().join(QLatin1Char(' ')) +
                   QLatin1Char(')') +
                   (block->Parent() ? QLatin1Char('<') + block->Parent()->ItemID() : QString());
    }
    return nodes;
  }
};

// Links 2 and 3 both explain B, so B becomes a grouping node with both links and one child B for
// each, which holds D or E. The list runs depth first: a node, its whole subtree, then its next
// sibling.
TEST_F(TGuideToolTest, OrderedLinksGiveTheTreeWithAGroupingNodeForAlternatives) {
  TGuideTool* guide = MakeExample();
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(dynamic_cast<TCFDGuide*>(guide));
  SetSlot(guide, GuideSlot::Links, Values({"1", "2", "3"}));
  EXPECT_EQ(Nodes(guide),
            (QStringList{"1(1)", "2(2 3)<1", "2(2)<2", "4()<2", "2(3)<2", "5()<2", "3()<1"}));
  const TReasBlockList* blocks = guide->ReasBlocks();
  // Three nodes carry item 2, and the text from Nodes cannot tell them apart as parents, so the
  // pointers are compared.
  EXPECT_EQ(blocks->GetReasBlock(3)->Parent(), blocks->GetReasBlock(2));
  EXPECT_EQ(blocks->GetReasBlock(5)->Parent(), blocks->GetReasBlock(4));
  EXPECT_EQ(blocks->GetReasBlock(6)->OutLinkID(), QStringLiteral("1"));
  // A subtree lies in one unbroken run of the list: B's group starts at 1 and ends at 5, just
  // before C at 6.
  EXPECT_EQ(blocks->GetReasBlock(1)->LastDesendant(), blocks->GetReasBlock(5));
  EXPECT_EQ(blocks->GetReasBlock(0)->Caption(), QStringLiteral("A"));
  // A link whose target is no origin of the nodes so far starts a new root.
  SetSlot(guide, GuideSlot::Links, Values({"2", "1"}));
  // Link 2 is used up by the first root, so the B that link 1 later puts under A has no links of
  // its own.
  EXPECT_EQ(Nodes(guide), (QStringList{"2(2)", "4()<2", "1(1)", "2()<1", "3()<1"}));
}

TEST_F(TGuideToolTest, RebuildingKeepsEachNodesSeriesNormAndPattern) {
  TGuideTool* guide = MakeExample();
  ASSERT_NE(guide, nullptr);
  SetSlot(guide, GuideSlot::Links, Values({"1", "2", "3"}));
  // Node 3 is D, the origin of link 2.
  TReasBlock* d = guide->GetReasBlock(3);
  d->GetSlotByName(GuideSlot::BlockSeriesKey)->SetValue(QStringLiteral("NAYU"));
  d->GetSlotByName(GuideSlot::BlockNorm)->SetValue(Values({"1", "2"}));
  d->GetSlotByName(GuideSlot::BlockPattern)->SetValue(QStringLiteral("3"));
  EXPECT_EQ(d->SeriesKey(), QStringLiteral("NAYU"));
  guide->RebuildTree();
  // The node is fetched again by index, since a pointer taken before a rebuild should not be
  // relied on after it.
  const TReasBlock* again = guide->GetReasBlock(3);
  EXPECT_EQ(again->ItemID(), QStringLiteral("4"));
  EXPECT_EQ(again->SeriesKey(), QStringLiteral("NAYU"));
  EXPECT_EQ(again->Norm(), Values({"1", "2"}));
  EXPECT_EQ(again->EvalPatternID(), 3);
  EXPECT_EQ(again->GetSlotByName(GuideSlot::BlockSeriesKey)->Value(), QStringLiteral("NAYU"));
  EXPECT_EQ(guide->SlotValueToText(again->GetSlotByName(GuideSlot::BlockNorm)),
            QStringLiteral("1|2"));
  // The other nodes kept their own (empty) settings.
  EXPECT_EQ(guide->GetReasBlock(5)->SeriesKey(), QString());
}

TEST_F(TGuideToolTest, AnUnknownLinkIsADefectAndTheRestIsBuilt) {
  TGuideTool* guide = MakeExample();
  ASSERT_NE(guide, nullptr);
  InfoCenter().ClearInfos(nullptr, -1);
  // The unknown link stands between two known ones, so the test also shows that link 2 after it is
  // still built.
  SetSlot(guide, GuideSlot::Links, Values({"1", "99", "2"}));
  EXPECT_EQ(Nodes(guide), (QStringList{"1(1)", "2(2)<1", "4()<2", "3()<1"}));
  bool reported = false;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itDefect) {
      // Each defect overwrites the flag, so the last defect in the list has to be the one about
      // link 99.
      reported = info->Argument1() == QLatin1String("Invalid ReasLinkID: 99") &&
                 info->FreeText() == QLatin1String("Unable to reconstruct reasoning structure.");
    }
  EXPECT_TRUE(reported);
}

TEST_F(TGuideToolTest, TheSamplePeriodFollowsModeWindowAndYears) {
  TGuideTool* guide = MakeExample();
  ASSERT_NE(guide, nullptr);
  const int year = guide->CurrentYear();
  EXPECT_EQ(guide->SampleFirstYear(), 1991);
  EXPECT_EQ(guide->SampleLastYear(), year - 1);
  EXPECT_EQ(guide->SlotValueToText(guide->Slots()->GetSlotByName(GuideSlot::SampleInterval)),
            QStringLiteral("1991 to ") + QString::number(year - 1));

  // A start after the end moves the end; an end before the start moves the start.
  SetSlot(guide, GuideSlot::SampleBeg, QStringLiteral("2000"));
  SetSlot(guide, GuideSlot::SampleEnd, QStringLiteral("2005"));
  EXPECT_EQ(guide->SampleFirstYear(), 2000);
  // The new start 2010 lies past the end 2005, so the end moves to one year after the start, 2011.
  SetSlot(guide, GuideSlot::SampleBeg, QStringLiteral("2010"));
  EXPECT_EQ(guide->SampleFirstYear(), 2010);
  EXPECT_EQ(guide->SampleLastYear(), 2011);
  // The end 2008 now lies before the start 2010, so the start moves to one year before the end,
  // 2007.
  SetSlot(guide, GuideSlot::SampleEnd, QStringLiteral("2008"));
  EXPECT_EQ(guide->SampleFirstYear(), 2007);
  EXPECT_EQ(guide->SampleLastYear(), 2008);
  EXPECT_EQ(guide->SampleSpan()->BegYear(), 2007);
  EXPECT_EQ(guide->SampleSpan()->EndYear(), 2008);

  // The moving window: 10 years up to the active date's year.
  Time->Slots()->GetSlotByName(QStringLiteral("Active Date"))->SetVDate(EncodeDate(2012, 3, 1));
  SetSlot(guide, GuideSlot::SampleMode, QStringLiteral("1"));
  EXPECT_EQ(guide->SampleFirstYear(), 2003);
  EXPECT_EQ(guide->SampleLastYear(), 2012);
  EXPECT_EQ(SlotValue(guide, GuideSlot::SampleBeg), QStringLiteral("2003"));
  // In this mode the start slot shows the computed year but cannot be edited.
  EXPECT_FALSE(guide->Slots()->GetSlotByName(GuideSlot::SampleBeg)->Enabled());
  SetSlot(guide, GuideSlot::SampleLength, QStringLiteral("5"));
  // Five years ending in 2012 start at 2012 - 5 + 1 = 2008.
  EXPECT_EQ(guide->SampleFirstYear(), 2008);
}

TEST_F(TGuideToolTest, TheOrderListsFollowTheirChecksAndMakeTheLinks) {
  TGuideTool* guide = MakeExample();
  ASSERT_NE(guide, nullptr);
  SetSlot(guide, GuideSlot::GuidedLinks, Values({"1", "3"}));
  EXPECT_EQ(SlotValue(guide, GuideSlot::GuidedLinksOrder), Values({"1", "3"}));
  SetSlot(guide, GuideSlot::GuidedLinksOrder, Values({"3", "1"}));
  // A newly checked link goes to the end and the chosen order stays: 3, 1 becomes 3, 1, 2.
  SetSlot(guide, GuideSlot::GuidedLinks, Values({"1", "2", "3"}));
  EXPECT_EQ(SlotValue(guide, GuideSlot::GuidedLinksOrder), Values({"3", "1", "2"}));
  // Unchecking 1 takes it out and leaves the others in their order, 3 before 2.
  SetSlot(guide, GuideSlot::GuidedLinks, Values({"2", "3"}));
  EXPECT_EQ(SlotValue(guide, GuideSlot::GuidedLinksOrder), Values({"3", "2"}));
  SetSlot(guide, GuideSlot::CustomLinks, Values({"1", "2"}));
  // The guided links come first in their order, then the custom ones not yet listed: 3, 2 and then
  // 1, as 2 is already there.
  EXPECT_EQ(SlotValue(guide, GuideSlot::Links), Values({"3", "2", "1"}));
  // The tree follows the links.
  EXPECT_FALSE(Nodes(guide).isEmpty());
}

} // namespace
