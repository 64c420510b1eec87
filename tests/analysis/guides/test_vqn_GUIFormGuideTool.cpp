// The guide's window offscreen: the reasoning tree with its node texts and colours, and the MCM
// guide's coloured evaluation boxes.
#include "GuideFixture.h"
#include "WindowWorld.h"

#include "analysis/guides/vqn_GUIFormGuideTool.h"
#include "analysis/guides/vqn_MCMGuide.h"
#include "core/bus/vqn_MessageIDs.h"
#include "data/items/vqn_GUIFormDataItem.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Drives the guide's window as a user would and compares what it shows with the state of the guide
// behind it. Each test puts records into the stores, makes the managers, makes guide 1 the main
// guide and opens its window; setting the guide's links then gives the reasoning tree. From there
// the tests read the tree, a grabbed picture, the slot editor's rows or the positions of widgets.
// Records have to be in place before the managers are made, and painted or laid-out results are
// read only after pending events have run.
class TGUIFormGuideToolTest : public TGuideFixture {
protected:
  void SetUp() override {
    TGuideFixture::SetUp();
    Windows.Install({&TGUIFormDataItem::MakeWindow, &TGUIFormGuideTool::MakeWindow});
  }
  void TearDown() override {
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TGuideFixture::TearDown();
  }
  // A guide over Economy explained by Exports and Imports (nodes 0 to 2), open in its window.
  TGUIFormGuideTool* OpenEconomyGuide() {
    Areas->AddRecord({"2", "", "Germany", "DE", "6", ""});
    Subjects->AddRecord({"1", "", "Germany", "DE", "1", "2", ""});
    DefineReasItem("1", "Exports", "1");
    DefineReasItem("2", "Economy", "4", false);
    DefineReasItem("3", "Imports", "9");
    // Link 1 leads to item 2 from items 1 and 3, so the tree becomes node 0 Economy, node 1
    // Exports and node 2 Imports.
    DefineReasLink("1", "2", Values({"1", "3"}));
    // The fourth field is the guide's type: 1 makes a TMCMGuide, 2 would make a TCFDGuide.
    Guides->AddRecord({"1", "", "Monitor", "1", Setting(GuideSlot::Subjects, QStringLiteral("1"))});
    MakeReasoningManagers();
    MakeGuideManager();
    TGuideTool* guide = Guide("1");
    // A missing guide comes back as a null form, which the callers catch with ASSERT_NE.
    if (!guide) return nullptr;
    MakeMain(guide);
    // Setting the links builds the tree, so the window opens with its three nodes already there.
    SetSlot(guide, GuideSlot::Links, Values({"1"}));
    return TWindowWorld::Open<TGUIFormGuideTool>(guide);
  }
  TWindowWorld Windows;
};

// The slots the window's slot editor lists now: "Section/Name" for slots of the guide, "Node
// i/name" for the slots of node i.
QStringList GuideEditorRows(const TGUIFormGuideTool* AForm) {
  QStringList rows;
  const TSlotListEditor* editor = AForm->SlotListEditor();
  // Without an editor the loop never starts and the list stays empty; rows that carry no slot are
  // skipped.
  for (int row = 0; editor && row < editor->Model()->RowCount(); ++row)
    if (const TSlot* slot = editor->SlotOfRow(row)) {
      // The slot's block tells the two kinds apart: a slot of a reasoning node gives "Node 1/Block
      // Caption", while other slots are listed by their section.
      if (const auto* block = dynamic_cast<const TReasBlock*>(slot->Block()))
        rows << QStringLiteral("Node %1/").arg(block->Index()) + slot->NameBase();
      else
        rows << slot->Section() + QLatin1Char('/') + slot->Name();
    }
  return rows;
}

TEST_F(TGUIFormGuideToolTest, TheTreeShowsTheNodesAndTheirEvaluationBoxes) {
  Areas->AddRecord({"2", "", "Germany", "DE", "6", ""});
  Subjects->AddRecord({"1", "", "Germany", "DE", "1", "2", ""});
  BuildMonthlyLibrary();
  OpenMonthlyProject();
  // Data item 1 moves to area 2, the area of subject 1, so that Exports finds its sensor once that
  // subject is active.
  Items->Records()
      ->GetByID(QStringLiteral("1"))
      ->SetValuesByName(QStringLiteral("Area1ID"), QStringLiteral("2"));
  DefineReasItem("1", "Exports", "1");
  DefineReasItem("2", "Economy", "4", false);
  // Orphan is the second origin of link 1 and so becomes root->child(1), the node expected to be
  // gray.
  DefineReasItem("3", "Orphan", "9");
  DefineReasLink("1", "2", Values({"1", "3"}));
  Evals->AddRecord(
      {"1", "", "Normative", "1", Setting(EvalSlot::ClassifyMode, QStringLiteral("0"))});
  // The suffix 2 gives evaluator 1 to evaluation 2 only. The tree shows that evaluation in column
  // 3, one further on, because column 0 holds the node's text.
  Guides->AddRecord(
      {"1", "", "Monitor", "1",
       Setting(GuideSlot::Subjects, QStringLiteral("1")) + QLatin1Char('\n') +
           Setting(MCMSlot::DataEvalAgent + QStringLiteral("2"), QStringLiteral("1"))});
  MakeReasoningManagers();
  MakeGuideManager();
  auto* guide = dynamic_cast<TMCMGuide*>(Guide("1"));
  ASSERT_NE(guide, nullptr);
  MakeMain(guide);
  SetSlot(guide, GuideSlot::Subject, QStringLiteral("1"));
  guide->ApplySubjects();
  auto* form = TWindowWorld::Open<TGUIFormGuideTool>(guide);
  ASSERT_NE(form, nullptr);
  // No links are set yet, so the label stands in for the tree. isVisibleTo judges visibility
  // relative to the form, whether or not the form itself is on the screen.
  EXPECT_TRUE(form->LabelNoBlocks()->isVisibleTo(form));
  EXPECT_EQ(form->ComboBoxArea()->currentText(), QStringLiteral("Germany"));

  SetSlot(guide, GuideSlot::Links, Values({"1"}));
  // The yearly series of Germany's exports ends at 5 in the active date's year; the norm puts 5
  // in the upper partition.
  TMCMReasBlock* node = guide->GetMCMBlock(1);
  ASSERT_NE(node, nullptr);
  // The key is composed from the same type, display and frequency as the series looked up below;
  // otherwise the node would evaluate another series than the one whose cell is changed.
  const QString key = TSeries::ComposeKey(SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, 0);
  node->GetSlotByName(GuideSlot::BlockSeriesKey)->SetValue(key);
  node->GetSlotByName(GuideSlot::BlockNorm)->SetValue(Values({"1", "2"}));
  TSeries* yearly = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear);
  ASSERT_NE(yearly, nullptr);
  const int year = DateToYear(Time->ActiveDate());
  // The byte array made by toLatin1 lives until the end of this statement, so the pointer stays
  // valid while Cell reads it.
  Cell(yearly, QString::number(year).toLatin1().constData()).SetValue(5);
  Send(guide, msgRunAgent);
  ASSERT_NE(node->GetEvalResult(2), nullptr);
  // A failed evaluation also leaves a result, with its message in Error, so the error is checked
  // before the index is trusted to mean anything.
  EXPECT_EQ(node->GetEvalResult(2)->Error(), QString());
  EXPECT_EQ(node->GetEvalResult(2)->InfResultIndex(), 2);
  QApplication::processEvents();

  TReasTree* tree = form->Tree();
  ASSERT_TRUE(tree->isVisibleTo(form));
  EXPECT_FALSE(form->LabelNoBlocks()->isVisibleTo(form));
  EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("I"));
  EXPECT_EQ(tree->headerItem()->text(3), QStringLiteral("N"));
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->text(0), QStringLiteral("Economy"));
  EXPECT_TRUE(root->font(0).bold());
  EXPECT_EQ(root->child(0)->foreground(0).color(), QColor(Qt::black));
  // A sensory item without a sensor is gray.
  EXPECT_EQ(root->child(1)->foreground(0).color(), QColor(Qt::gray));

  // The positions and the picture below need a window that has been laid out, hence the size, the
  // show and the run of pending events.
  form->resize(400, 300);
  form->show();
  tree->show();
  QApplication::processEvents();
  // The item gives the row's y and the header gives the column's x. Both are viewport coordinates,
  // which address the grabbed image directly at a device pixel ratio of 1.
  const QRect cell = tree->visualItemRect(root->child(0));
  const QImage image = tree->viewport()->grab().toImage();
  const int y = cell.center().y();
  // Column "N": a green box (crisp 1, belief 1); columns "I" and "P" have no classifier.
  const int n = tree->header()->sectionViewportPosition(3) + tree->header()->sectionSize(3) / 2;
  // The middle of a column is its left edge plus half its width: a section at 100 that is 20 wide
  // is probed at 110.
  const int i = tree->header()->sectionViewportPosition(1) + tree->header()->sectionSize(1) / 2;
  EXPECT_EQ(image.pixelColor(n, y), QColor(0, 255, 0));
  EXPECT_NE(image.pixelColor(i, y), QColor(0, 255, 0));
  EXPECT_NE(form->PopupMenuManage()->findChild<QAction*>(QStringLiteral("MIComplementDataItems")),
            nullptr);
  // An unset variable reads as an empty string and no picture is written. A folder named here must
  // exist, as saving creates none.
  if (const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR"); !folder.isEmpty())
    form->grab().save(folder + QStringLiteral("/guide_tree.png"));
  form->hide();
}

// A benchmark group chosen in the window is taken; the notice that it gives no benchmark countries
// is headed by what is missing, not by the command that took the group.
TEST_F(TGUIFormGuideToolTest, AnEmptyBenchmarkNoticeIsHeadedByWhatIsMissing) {
  TMemoryStore* messages = MakeStore(QStringLiteral("Message"), 17, TMemoryStore::TKind::Local,
                                     {"ID", "DefCode", "Name_EN"});
  // Each message in use gets a named record, so the command that takes the group has a name the
  // notice could wrongly carry as its heading.
  for (const qint32 id : UsedMessageIDs())
    messages->AddRecord({QString::number(id), MessageName(id), MessageName(id)});
  Stores.LocalStores.insert(QStringLiteral("Message"), messages);
  // The area field is empty, so the group names no area from which countries could be found.
  Subjects->AddRecord({"13", "", "Nowhere", "NW", "1", "", ""});
  TGUIFormGuideTool* form = OpenEconomyGuide();
  ASSERT_NE(form, nullptr);
  auto* guide = dynamic_cast<TMCMGuide*>(Guide("1"));
  ASSERT_NE(guide, nullptr);
  // With both groups offered the guide settles on the first, 1, which makes the later choice of 13
  // a real change.
  SetSlot(guide, MCMSlot::RefSubjects, Values({"1", "13"}));
  ASSERT_EQ(SlotValue(guide, MCMSlot::RefSubject), QStringLiteral("1"));
  form->ReloadSlots();
  // Notices left by the setup are dropped, so those found below come from the choice alone.
  InfoCenter().Clear();
  // The value is set on the window's slot, not on the guide's, to send the choice along the same
  // path as a user's; the guide's slot is checked afterwards.
  form->Slots()->GetSlotByName(MCMSlot::RefSubject)->SetValue(QStringLiteral("13"));
  QApplication::processEvents();
  EXPECT_EQ(SlotValue(guide, MCMSlot::RefSubject), QStringLiteral("13"));
  QStringList skipped;
  // Each skipped notice is kept as "heading|argument". Comparing the whole list also shows that
  // exactly one was raised.
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itSkipped)
      skipped << info->ActionText() + QLatin1Char('|') + info->Argument1();
  EXPECT_EQ(skipped,
            QStringList{QStringLiteral(
                "Benchmark Countries skipped.|The benchmark group Nowhere names no area.")});
  form->close();
}

TEST_F(TGUIFormGuideToolTest, SubjectsAndReasoningShowOnlyOnTheToolPage) {
  TGUIFormGuideTool* form = OpenEconomyGuide();
  ASSERT_NE(form, nullptr);
  // With the option on and no node selected, node slots are hidden on the Tool page too, and the
  // node's row could not tell the pages apart.
  SetSlot(form->Agent(), GuideSlot::ActiveNodeSlotsOnly, QStringLiteral("0"));
  const QString subjects = QStringLiteral("Header Configure/") + GuideSlot::Subjects;
  const QString links = QStringLiteral("Header Reasoning/") + GuideSlot::Links;
  const QString sampleMode = QStringLiteral("Header Evaluate/") + GuideSlot::SampleMode;
  const QString node = QStringLiteral("Node 1/Block Caption");
  struct TCase {
    QWidget* Page;
    bool Shown;
  } cases[] = {{form->PageDesign(), false}, {form->PageAdmin(), false}, {form->PageTool(), true}};
  for (const TCase& c : cases) {
    form->SetActivePage(c.Page);
    const QStringList rows = GuideEditorRows(form);
    SCOPED_TRACE(rows.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(rows.contains(subjects), c.Shown);
    EXPECT_EQ(rows.contains(links), c.Shown);
    EXPECT_EQ(rows.contains(node), c.Shown);
    // The sample mode is listed on each of the three pages, so an empty editor cannot pass for one
    // that hides the right rows.
    EXPECT_TRUE(rows.contains(sampleMode));
  }
}

TEST_F(TGUIFormGuideToolTest, ActiveNodeSlotsOnlyShowsTheSelectedNodesSlots) {
  TGUIFormGuideTool* form = OpenEconomyGuide();
  ASSERT_NE(form, nullptr);
  form->SetActivePage(form->PageTool());
  // The option is on without being set, and as no node is focused yet the list of node rows starts
  // empty.
  ASSERT_TRUE(form->ActiveNodeSlotsOnly());
  const auto nodesShown = [form] {
    QStringList nodes;
    for (const QString& row : GuideEditorRows(form))
      if (row.startsWith(QLatin1String("Node "))) nodes << row;
    return nodes;
  };
  EXPECT_EQ(nodesShown(), QStringList());

  TReasTree* tree = form->Tree();
  QList<const TReasBlock*> selected;
  // Connected before the focus moves, so that the first selection is counted.
  QObject::connect(tree, &TReasTree::reasBlockSelected, tree,
                   [&selected](const TReasBlock* ABlock) { selected << ABlock; });
  tree->FocusBlock(1);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0), tree->Guide()->GetReasBlock(1));
  // Its group comes expanded.
  EXPECT_TRUE(nodesShown().contains(QStringLiteral("Node 1/") + GuideSlot::BlockSeriesKey))
      << nodesShown().join(QLatin1Char('|')).toStdString();
  // The slash in the prefix matters: "Node 1" alone would also match a node 10.
  for (const QString& row : nodesShown())
    EXPECT_TRUE(row.startsWith(QLatin1String("Node 1/"))) << row.toStdString();

  // A rebuild keeps the focused node and raises no selection.
  form->BuildToolContent();
  EXPECT_EQ(selected.count(), 1);
  ASSERT_NE(tree->FocusedBlock(), nullptr);
  EXPECT_EQ(tree->FocusedBlock()->Index(), 1);

  // The option off: every node's slots.
  ASSERT_NE(form->MIOptionsActiveNodeSlotsOnly(), nullptr);
  EXPECT_TRUE(form->PopupMenuOptions()->actions().contains(form->MIOptionsActiveNodeSlotsOnly()));
  // Triggering the action takes the way of a menu click, so the link from the menu to the option
  // is tested as well.
  form->MIOptionsActiveNodeSlotsOnly()->trigger();
  EXPECT_FALSE(form->ActiveNodeSlotsOnly());
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(nodesShown().contains(QStringLiteral("Node %1/Block Caption").arg(i))) << i;
}

// The first box sets the margins for the whole panel. With y 8 and height 24, the second box
// stands at 2 x 8 + 24 = 40 and the panel is 3 x 8 + 2 x 24 = 72 high.
TEST_F(TGUIFormGuideToolTest, TheCountryBoxesStandWhereTheFirstBoxPutsThem) {
  TGUIFormGuideTool* form = OpenEconomyGuide();
  ASSERT_NE(form, nullptr);
  form->SetActivePage(form->PageTool());
  form->resize(360, 480);
  form->show();
  QApplication::processEvents();
  const QWidget* panel = form->PanelCountries();
  ASSERT_NE(panel, nullptr);
  const QComboBox* first = form->ComboBoxArea();
  const QComboBox* second = form->ComboBoxRefArea();
  // A margin of zero or a collapsed panel could satisfy the sums below without any real layout, so
  // both are ruled out first.
  ASSERT_GT(first->y(), 0);
  ASSERT_GT(panel->width(), 100);
  EXPECT_EQ(panel->height(), 3 * first->y() + 2 * first->height());
  EXPECT_EQ(second->y(), 2 * first->y() + first->height());
  EXPECT_EQ(second->height(), first->height());
  EXPECT_EQ(first->width(), panel->width() - 2 * first->x());
  EXPECT_EQ(second->width(), first->width());
  EXPECT_EQ(second->x(), first->x());
  form->hide();
}

} // namespace
