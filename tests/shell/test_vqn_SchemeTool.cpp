// The scheme tool as a user sees it from a fresh data folder: the example's items joined by links
// made through "Links" › "New Link" show in the right pane as a tree, an item with two incoming
// links as "[name]" with one child per link, a cycle ending at its first repeat, an equation that
// misses an origin in italics; the menu chooses the endogenous origin and the automatic macro's
// trigger, whose links stand out. Without a data-item manager the pane says "No entries to
// display".
#include "MainWindowFixture.h"
#include "ToolFixture.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"
#include "shell/vqn_GUIFormSchemeTool.h"
#include "shell/vqn_SchemeTool.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class TSchemeToolTest : public TMainWindowTest {
protected:
  // The program started on a fresh data folder, questions answered by script, and the scheme
  // tool's window.
  void StartWithSchemeForm(TGUIFormSchemeTool*& AForm) {
    Start();
    ASSERT_FALSE(Main->CriticalError());
    Services().DialogPresenter = &Scripted;
    AForm = qobject_cast<TGUIFormSchemeTool*>(TSchemeTool::Instance()->ToolWindow());
    ASSERT_NE(AForm, nullptr);
  }
  // A basic link through "Links" › "New Link", then its target and origins by item ID.
  TLinkAgent* NewLink(const char* AName, const char* ATarget, const char* AOrigins) {
    TDataLinkManager* manager = TDataLinkManager::Instance();
    const QList<TAgent*> before = manager->Agents()->AgentsInOrder();
    Scripted.Answer(Q(AName));
    Main->Action(Q("ActionNewBasicDataLink"))->trigger();
    TLinkAgent* link = nullptr;
    for (TAgent* agent : manager->Agents()->AgentsInOrder())
      if (!before.contains(agent)) link = dynamic_cast<TLinkAgent*>(agent);
    if (!link) return nullptr;
    link->Slots()->GetSlotByName(Q("Name"))->SetValue(Q(AName));
    link->Slots()->GetSlotByName(Q("Target"))->SetValue(Q(ATarget));
    link->Slots()->GetSlotByName(Q("Origins"))->SetValue(Q(AOrigins));
    return link;
  }
  // The tree as lines: two blanks per level, then the node's text.
  static QStringList Lines(TSchemeAgentTree* ATree) {
    QStringList lines;
    for (TVirtualNode* node : ATree->AllNodes())
      lines << QString(2 * node->Level(), QLatin1Char(' ')) + ATree->CellText(node, 0);
    return lines;
  }
  static QString ItemName(const char* AID) {
    const TAgent* item = TDataItemManager::Instance()->Agents()->GetAgentByID(Q(AID));
    return item ? item->Name() : QString();
  }
  TScriptedDialog Scripted;
};

TEST_F(TSchemeToolTest, LinksShowAsATreeWithGroupsCyclesAndIncompleteEquationsInItalics) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Services().DialogPresenter = &Scripted;
  TSchemeTool* tool = TSchemeTool::Instance();
  ASSERT_NE(tool, nullptr);
  auto* form = qobject_cast<TGUIFormSchemeTool*>(tool->ToolWindow());
  ASSERT_NE(form, nullptr);
  // Docked in the right pane at its default place.
  EXPECT_TRUE(Main->PanelToolsRight()->isAncestorOf(form->PanelTool()));
  TSchemeAgentTree* tree = form->SchemeAgentTree();
  const QString gdp = ItemName("1");
  const QString emp = ItemName("2");
  const QString cpi = ItemName("3");
  ASSERT_FALSE(gdp.isEmpty() || emp.isEmpty() || cpi.isEmpty());
  // Unlinked items are roots of their own.
  EXPECT_EQ(Lines(tree), (QStringList{cpi, emp, gdp}));
  EXPECT_FALSE(form->LabelNoEntries()->isVisibleTo(form->PanelToolContent()));

  // GDP and EMP compute each other; CPI is computed by two links.
  ASSERT_NE(NewLink("Output", "1", "2"), nullptr);
  ASSERT_NE(NewLink("Jobs", "2", "1"), nullptr);
  ASSERT_NE(NewLink("Prices by output", "3", "1"), nullptr);
  ASSERT_NE(NewLink("Prices by jobs", "3", "2"), nullptr);
  form->UpdateSource();
  tree->Build();
  const QStringList expected = {
      QLatin1Char('[') + cpi + QLatin1Char(']'),
      Q("  ") + cpi + Q(": Prices by output"),
      Q("    ") + gdp + Q(": Output"),
      Q("      ") + emp + Q(": Jobs"),
      Q("        ") + gdp + Q(": Output"),
      Q("  ") + cpi + Q(": Prices by jobs"),
      Q("    ") + emp + Q(": Jobs"),
      Q("      ") + gdp + Q(": Output"),
      Q("        ") + emp + Q(": Jobs"),
  };
  EXPECT_EQ(Lines(tree), expected);
  // Each shown item is looked into once per build, however often it shows.
  const quint64 read = TSchemeAgentTree::ItemsRead();
  tree->Build();
  EXPECT_EQ(TSchemeAgentTree::ItemsRead() - read, quint64(3));
  EXPECT_EQ(Lines(tree), expected);
  tree->expandAll();
  form->PanelTool()->resize(300, 260);
  SaveShot(form->PanelTool(), Q("scheme_tool.png"));
  // The repeated node is a leaf: the cycle ends there.
  const QList<TVirtualNode*> nodes = tree->AllNodes();
  ASSERT_EQ(nodes.size(), expected.size());
  EXPECT_EQ(nodes.at(4)->ChildCount(), 0);
  EXPECT_EQ(nodes.at(8)->ChildCount(), 0);
  // The menu of GDP computed by "Output" under "Prices by output": it names both links and makes
  // GDP the endogenous origin of the link above it, and back.
  TVirtualNode* gdpNode = nodes.at(2);
  tree->SetFocusedNode(gdpNode);
  tree->PrepareMenu();
  EXPECT_TRUE(tree->MIShowLinkTargetOf()->isVisible());
  EXPECT_EQ(tree->MIShowLinkTargetOf()->text(),
            Q("Target of: ") + tree->NodeToLink(gdpNode)->Name());
  EXPECT_TRUE(tree->MIShowLinkOriginOf()->isVisible());
  TLinkAgent* prices = tree->ParentLink(gdpNode);
  ASSERT_NE(prices, nullptr);
  EXPECT_EQ(tree->MIShowLinkOriginOf()->text(), Q("Origin of: ") + prices->Name());
  EXPECT_EQ(tree->MIRegisterAsActiveOrigin()->text(), Q("Make Endogenous"));
  EXPECT_TRUE(tree->MIRegisterAsActiveOrigin()->isEnabled());
  tree->MIRegisterAsActiveOrigin()->trigger();
  EXPECT_EQ(prices->GetActiveOriginID(), Q("1"));
  tree->PrepareMenu();
  EXPECT_EQ(tree->MIRegisterAsActiveOrigin()->text(), Q("Make Exogenous"));
  tree->MIRegisterAsActiveOrigin()->trigger();
  EXPECT_EQ(prices->GetActiveOriginID(), QString());
  // A root has no link above it: nothing to make endogenous.
  tree->SetFocusedNode(nodes.at(0));
  tree->PrepareMenu();
  EXPECT_FALSE(tree->MIShowLinkTargetOf()->isVisible());
  EXPECT_FALSE(tree->MIShowLinkOriginOf()->isVisible());
  EXPECT_FALSE(tree->MIRegisterAsActiveOrigin()->isEnabled());

  // Nothing basic is drawn in italics.
  for (TVirtualNode* node : nodes)
    EXPECT_FALSE(
        tree->model()->data(tree->NodeToIndex(node), Qt::FontRole).value<QFont>().italic());

  // An equation for CPI that misses an origin: its node and the nodes under it that have no link
  // of their own are italic.
  TModelManager::Instance()
      ->Slots()
      ->GetSlotByName(ModelManagerSlot::ActiveModelClass)
      ->SetValue(Q("2"));
  TDataLinkManager* links = TDataLinkManager::Instance();
  const qsizetype before = links->Agents()->Count();
  Scripted.Answer(Q("Output equation"));
  Main->Action(Q("ActionNewEquation"))->trigger();
  ASSERT_EQ(links->Agents()->Count(), before + 1);
  TEquationLink* equation = nullptr;
  for (TAgent* agent : links->Agents()->AgentsInOrder())
    if (auto* candidate = dynamic_cast<TEquationLink*>(agent)) equation = candidate;
  ASSERT_NE(equation, nullptr);
  Main->Messenger()->Send(msgEquationCommand, equation, 0, 0, nullptr, Q("CPI = GDP * EMP"));
  ASSERT_EQ(equation->OriginIDs(), Q("1,2"));
  ASSERT_TRUE(equation->HasAllOrigins());
  form->UpdateSource();
  tree->Build();
  const auto italic = [tree](TVirtualNode* ANode) {
    return tree->model()->data(tree->NodeToIndex(ANode), Qt::FontRole).value<QFont>().italic();
  };
  for (TVirtualNode* node : tree->AllNodes())
    EXPECT_FALSE(italic(node));
  // The user erases employment: the equation misses one of its origins.
  TDataItemManager* items = TDataItemManager::Instance();
  Scripted.Answer(QString());
  items->EraseAgent(items->Agents()->GetAgentByID(Q("2")));
  ASSERT_EQ(items->Agents()->GetAgentByID(Q("2")), nullptr);
  ASSERT_FALSE(equation->HasAllOrigins());
  form->UpdateSource();
  tree->Build();
  int italics = 0;
  for (TVirtualNode* node : tree->AllNodes()) {
    const bool own = tree->NodeToLink(node) == equation;
    const bool parents = !tree->NodeToLink(node) && node->Parent() && !node->Parent()->IsRoot() &&
                         tree->NodeToLink(node->Parent()) == equation;
    EXPECT_EQ(italic(node), own || parents) << tree->CellText(node, 0).toStdString();
    if (own) ++italics;
  }
  EXPECT_GT(italics, 0);
}

TEST_F(TSchemeToolTest, TheDetailFiltersAreMadeWhenFirstExpandedAndFilterTheTree) {
  TGUIFormSchemeTool* form = nullptr;
  StartWithSchemeForm(form);
  TFilterControl* control = form->FilterControl();
  ASSERT_NE(control, nullptr);
  QWidget* grid = control->GridPanel();
  // Started, the pane shows its main filter alone, with the button that expands the details.
  EXPECT_TRUE(control->Compact());
  EXPECT_EQ(grid->findChildren<TFilter*>(Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_EQ(grid->height(), 20);
  TMainFilter* main = control->MainFilter();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->DetailButton()->isVisibleTo(grid));
  const QStringList fields = control->Details();
  ASSERT_TRUE(fields.contains(Q("Name_EN"))) << fields.join(QLatin1Char(' ')).toStdString();
  const QStringList shown = Lines(form->SchemeAgentTree());
  ASSERT_GE(shown.size(), 2);

  main->DetailButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(main->DetailButton()->text(), Q("-"));
  const QList<TFilter*> made = grid->findChildren<TFilter*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(made.size(), 1 + fields.size());
  EXPECT_EQ(grid->height(), 19 * (1 + int(fields.size() + 1) / 2) + 2);
  const TFilterList& details = control->DetailFilters();
  ASSERT_EQ(details.Count(), fields.size());
  for (qsizetype i = 0; i < details.Count(); ++i) {
    const TFilter* filter = details.Filters(i);
    SCOPED_TRACE(fields.at(i).toStdString());
    EXPECT_EQ(filter->FilterName(), fields.at(i));
    EXPECT_TRUE(filter->isVisibleTo(grid));
    EXPECT_TRUE(filter->Edit()->isVisibleTo(grid));
    EXPECT_EQ(filter->Button()->text(), filter->Caption());
  }
  EXPECT_EQ(shown, Lines(form->SchemeAgentTree())) << "expanding filters nothing";

  // Typing into a detail filter narrows the tree to the items it names.
  const QString last = shown.last().trimmed();
  QTest::keyClicks(control->GetFilterByName(Q("Name_EN"))->Edit(), last.left(5));
  const QStringList narrowed = Lines(form->SchemeAgentTree());
  EXPECT_LT(narrowed.size(), shown.size());
  EXPECT_TRUE(narrowed.contains(shown.last())) << narrowed.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(main->DetailButton()->font().bold());
  control->GetFilterByName(Q("Name_EN"))->ClearFilter();
  EXPECT_EQ(shown, Lines(form->SchemeAgentTree()));
}

TEST_F(TSchemeToolTest, ALinksNewTargetAndOriginsShowWithoutRefreshingTheNetwork) {
  TGUIFormSchemeTool* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithSchemeForm(form));
  TSchemeAgentTree* tree = form->SchemeAgentTree();
  const QStringList unlinked = Lines(tree);
  ASSERT_NE(NewLink("Output", "1", "2"), nullptr);
  QCoreApplication::processEvents();
  const QStringList shown = Lines(tree);
  EXPECT_NE(shown, unlinked);
  // What the pane shows is what a refresh of the network would show.
  form->UpdateSource();
  tree->Build();
  EXPECT_EQ(shown, Lines(tree));
}

// A link computed from several shown items is asked for its targets once per build, not once per
// item it computes from, and read once for its targets and its origins together; the tree is the
// same.
TEST_F(TSchemeToolTest, ALinkOfManyOriginsIsReadOncePerBuild) {
  TGUIFormSchemeTool* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithSchemeForm(form));
  TSchemeAgentTree* tree = form->SchemeAgentTree();
  ASSERT_NE(NewLink("Prices", "3", "1,2"), nullptr);
  form->UpdateSource();
  tree->Build();
  const QStringList expected = {ItemName("3") + Q(": Prices"), Q("  ") + ItemName("1"),
                                Q("  ") + ItemName("2")};
  EXPECT_EQ(Lines(tree), expected);
  const quint64 read = TSchemeAgentTree::LinkTargetsRead();
  const quint64 links = TSchemeAgentTree::LinksRead();
  tree->Build();
  EXPECT_EQ(TSchemeAgentTree::LinkTargetsRead() - read, quint64(1));
  EXPECT_EQ(TSchemeAgentTree::LinksRead() - links, quint64(1));
  EXPECT_EQ(Lines(tree), expected);
}

// An item whose first outgoing link computes no shown item still stands under the link of its next
// one, not at the top; both links are asked for their targets once per build, and read once.
TEST_F(TSchemeToolTest, AnItemLooksPastALinkWithoutAShownTarget) {
  TGUIFormSchemeTool* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithSchemeForm(form));
  TSchemeAgentTree* tree = form->SchemeAgentTree();
  ASSERT_NE(NewLink("Nowhere", "99", "1"), nullptr);
  ASSERT_NE(NewLink("Output", "2", "1"), nullptr);
  form->UpdateSource();
  tree->Build();
  const QStringList expected = {ItemName("3"), ItemName("2") + Q(": Output"),
                                Q("  ") + ItemName("1")};
  EXPECT_EQ(Lines(tree), expected);
  const quint64 read = TSchemeAgentTree::LinkTargetsRead();
  const quint64 links = TSchemeAgentTree::LinksRead();
  tree->Build();
  EXPECT_EQ(TSchemeAgentTree::LinkTargetsRead() - read, quint64(2));
  EXPECT_EQ(TSchemeAgentTree::LinksRead() - links, quint64(2));
  EXPECT_EQ(Lines(tree), expected);
}

// Among the program's own agents, a link made through the menu tells of its coming only those
// that may take it or list it: as few for the last of many links as for the first, and the pane
// still shows every one.
TEST_F(TSchemeToolTest, ANewLinkTellsAsFewAgentsAsTheFirstDid) {
  TGUIFormSchemeTool* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithSchemeForm(form));
  constexpr int Batch = 8;
  int made = 0;
  // Agents told per link made, over a batch.
  const auto batch = [&] {
    const quint64 before = TAgent::NetworkNotices();
    for (int i = 0; i < Batch; ++i) {
      const QByteArray name = "Link " + QByteArray::number(++made);
      EXPECT_NE(NewLink(name.constData(), "3", made % 2 ? "1" : "2"), nullptr);
    }
    return double(TAgent::NetworkNotices() - before) / Batch;
  };
  const double first = batch();
  batch();
  const double last = batch();
  EXPECT_LE(last, first + 1) << "agents told per link";
  QCoreApplication::processEvents();
  form->UpdateSource();
  form->SchemeAgentTree()->Build();
  int shown = 0;
  for (const QString& line : Lines(form->SchemeAgentTree()))
    if (line.contains(QStringLiteral(": Link "))) ++shown;
  EXPECT_GE(shown, 3 * Batch);
}

TEST_F(TSchemeToolTest, TheAutomaticMacrosLinksAndItemsStandOutAndTheMenuMakesTheTrigger) {
  TGUIFormSchemeTool* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithSchemeForm(form));
  TSchemeAgentTree* tree = form->SchemeAgentTree();
  TLinkAgent* output = NewLink("Output", "1", "2");
  TLinkAgent* prices = NewLink("Prices", "3", "2");
  ASSERT_TRUE(output && prices);
  // Two active models, one of each link, and an automatic macro over the first.
  QAction* newModel = MenuEntryStartingWith("ActionMenuManageModels", Q("New "));
  ASSERT_NE(newModel, nullptr);
  TModelManager* models = TModelManager::Instance();
  const auto makeModel = [&](const QString& AName, TLinkAgent* ALink) -> TAgent* {
    Scripted.Answers.clear();
    Scripted.Answer(AName, 0);
    newModel->trigger();
    for (TAgent* agent : models->Agents()->AgentsInOrder())
      if (agent->Name() == AName) {
        agent->Slots()->GetSlotByName(ModelSlot::Links)->SetValue(ALink->ID());
        return agent;
      }
    return nullptr;
  };
  TAgent* model = makeModel(Q("Alpha"), output);
  TAgent* other = makeModel(Q("Beta"), prices);
  ASSERT_TRUE(model && other);
  models->Slots()->GetSlotByName(Q("Active Agents"))->SetValue(model->ID() + Q(",") + other->ID());
  TMacroAgent* macro = NewMacro(Scripted, Q("Auto"));
  ASSERT_NE(macro, nullptr);
  TMacroManager* macros = TMacroManager::Instance();
  macro->Slots()->GetSlotByName(MacroSlot::AutoMode)->SetValue(Q("1"));
  macro->Slots()->GetSlotByName(MacroSlot::AutoModel)->SetValue(model->ID());
  macros->Slots()->GetSlotByName(MacroManagerSlot::AutoMacroAgent)->SetValue(macro->ID());
  ASSERT_EQ(macros->ActiveAutoMacroAgent(), macro);
  form->UpdateSource();
  tree->Build();
  tree->expandAll();
  const auto colour = [tree](TVirtualNode* ANode) {
    return tree->model()
        ->data(tree->NodeToIndex(ANode), Qt::ForegroundRole)
        .value<QBrush>()
        .color();
  };
  const auto node = [tree](TLinkAgent* ALink) -> TVirtualNode* {
    for (TVirtualNode* candidate : tree->AllNodes())
      if (tree->NodeToLink(candidate) == ALink) return candidate;
    return nullptr;
  };
  TVirtualNode* gdp = node(output);
  ASSERT_NE(gdp, nullptr);
  // The focused node of a focused tree keeps the selection's colours.
  tree->clearFocus();
  ASSERT_NE(node(prices), nullptr);
  EXPECT_EQ(colour(gdp), QColor(Qt::black));
  EXPECT_EQ(colour(node(prices)), QColor(128, 128, 128));

  // GDP through "Output" becomes the trigger from the menu and shows red.
  tree->SetFocusedNode(gdp);
  tree->PrepareMenu();
  ASSERT_TRUE(tree->MIMakeTrigger()->isEnabled());
  tree->MIMakeTrigger()->trigger();
  EXPECT_EQ(macro->Slots()->GetSlotByName(MacroSlot::AutoTriggerItem)->Value(), Q("1"));
  EXPECT_EQ(macro->Slots()->GetSlotByName(MacroSlot::AutoTriggerLink)->Value(), output->ID());
  tree->clearFocus();
  EXPECT_EQ(colour(gdp), QColor(255, 0, 0));
  // Without automatic mode nothing stands out.
  macro->Slots()->GetSlotByName(MacroSlot::AutoMode)->SetValue(Q("0"));
  EXPECT_FALSE(tree->model()->data(tree->NodeToIndex(gdp), Qt::ForegroundRole).isValid());
}

class SchemeToolPaneTest : public TToolFixture {};

TEST_F(SchemeToolPaneTest, WithoutADataItemManagerThePaneSaysNoEntriesToDisplay) {
  MakeToolManager();
  Host->Window.show();
  auto* form = qobject_cast<TGUIFormSchemeTool*>(Tool("TSchemeTool")->ToolWindow());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->SchemeAgentTree()->TopLevelCount(), 0);
  EXPECT_TRUE(form->LabelNoEntries()->isVisible());
  EXPECT_EQ(form->LabelNoEntries()->text(), Q("No entries to display"));
  EXPECT_FALSE(form->PanelTree()->isVisible());
  EXPECT_EQ(PlaceOf(Tool("TSchemeTool")), 21);
}

} // namespace
