// Reasoning items open in the item window, whose Design page keeps to the item's own sections;
// their manager opens in the agent manager window.
#include "GuideFixture.h"
#include "WindowWorld.h"

#include "analysis/guides/vqn_GUIFormReasItem.h"

#include <gtest/gtest.h>

namespace {

// Opens a reasoning item and its manager in their windows and reads from the slot editor which
// sections the item's Design page offers.
class TGUIFormReasItemTest : public TGuideFixture {
protected:
  void SetUp() override {
    TGuideFixture::SetUp();
    Windows.Install({&TGUIFormReasItem::MakeWindow, &TGUIFormReasItemManager::MakeWindow});
  }
  void TearDown() override {
    // The container is reset before the closed windows are freed, and the base fixture ends last.
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TGuideFixture::TearDown();
  }
  TWindowWorld Windows;
};

TEST_F(TGUIFormReasItemTest, AReasoningItemsDesignPageKeepsToTheItemsSections) {
  DefineReasItem("1", "Exports", "1");
  MakeReasoningManagers();
  auto* form = TWindowWorld::Open<TGUIFormReasItem>(ReasItem("1"));
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->MINaviOutgoingLinks(), nullptr);
  form->SetActivePage(form->PageDesign());
  // Each section is noted once, at its first row, so the comparison below checks the order of the
  // sections as well as their names.
  QStringList sections;
  const TSlotListEditor* editor = form->SlotListEditor();
  for (int row = 0; row < editor->Model()->RowCount(); ++row)
    if (const TSlot* slot = editor->SlotOfRow(row); slot && !sections.contains(slot->Section()))
      sections << slot->Section();
  EXPECT_EQ(sections,
            QStringList({QStringLiteral("Header Passport"), QStringLiteral("Header Configure"),
                         QStringLiteral("Header Classification")}));

  EXPECT_NE(TWindowWorld::Open<TGUIFormReasItemManager>(ReasItemManager), nullptr);
}

} // namespace
