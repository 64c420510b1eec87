// Object, agent, record, CSV and patch trees.
#include "SelectFixture.h"

#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/series/vqn_TimeData.h"

#include <QFile>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Tests that need no record store run on this fixture. The agent tests make their agents with
// Probe, relate them with Link, put them in a TAgentList and hand that to a tree. They then read
// the shown nodes through Captions, where each leading dash stands for one level below the top.
class GUISelectTreeTest : public TSelectFixture {
protected:
  // AOwner decides whether the tree can send messages. With no owner it still builds, focuses and
  // opens its menu, but ShowFocusedAgent sends nothing, so a test of sent messages passes the
  // agent window here.
  TAgentTree* AgentTree(QWidget* AOwner = nullptr) {
    return MakeObjectTree<TAgentTree>(AOwner, Panel);
  }
};

// ---- object tree ----

TEST_F(GUISelectTreeTest, NewTreeShowsNoNodeAndNoHeader) {
  TAgentTree* tree = AgentTree();
  TModelCheck check(tree->model());
  EXPECT_EQ(tree->VisibleCount(), 0);
  EXPECT_TRUE(tree->ColumnCaptions().isEmpty());
  EXPECT_TRUE(tree->isHeaderHidden());
  EXPECT_EQ(tree->GetFocusedObject(), nullptr);
  EXPECT_EQ(tree->GetFirstObject(), nullptr);
  // The root node is there even in an empty tree. It stands for no object, so asking for its
  // object has to give nil.
  EXPECT_EQ(tree->NodeToObject(tree->RootNode()), nullptr);
  EXPECT_TRUE(tree->TreeViewMode());
  EXPECT_FALSE(tree->DetailsVisible());
  EXPECT_TRUE(tree->RightSelect());
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

TEST_F(GUISelectTreeTest, NodeHeightFollowsTheFontHeightWithHalvesToEven) {
  // The expected heights are 1.25 times the size of the font height, whatever its sign. 14 gives
  // 17.5 and goes up to 18, 10 gives 12.5 and goes down to 12, 6 gives 7.5 and goes up to 8, and
  // 12 gives exactly 15. The pair for 10 tells rounding halves to even from rounding them up,
  // which would give 13.
  const std::pair<int, int> cases[] = {{-14, 18}, {-10, 12}, {-12, 15}, {-6, 8}, {14, 18}};
  for (const auto& [fontHeight, nodeHeight] : cases) {
    SCOPED_TRACE(fontHeight);
    EXPECT_EQ(TObjectTree::NodeHeightForFontHeight(fontHeight), nodeHeight);
  }
  TAgentTree* tree = AgentTree();
  QFont font = tree->font();
  font.setPixelSize(14);
  tree->setFont(font);
  // The node height is derived from the font by this call, made after the font is set. 14 pixels
  // must give the 18 of the table above.
  tree->UpdateFont();
  EXPECT_EQ(tree->DefaultNodeHeight(), 18);
}

TEST_F(GUISelectTreeTest, BaseSaveToFileReportsAndWritesNothing) {
  auto* tree = MakeObjectTree<TObjectTree>(nullptr, Panel);
  const QString file = HomePath() + Q("/base.csv");
  // SaveToFile returns its error as text, and the empty string means success, as the export tests
  // below rely on. The base class knows no format, so it must refuse before it creates the file.
  EXPECT_EQ(tree->SaveToFile(file, false), Q("\"SaveToFile\" not implemented."));
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(GUISelectTreeTest, BaseMenuHasTreeViewAndDetailsSwitches) {
  TAgentTree* tree = AgentTree();
  tree->PrepareMenu();
  EXPECT_TRUE(tree->MITreeView()->isChecked());
  EXPECT_EQ(tree->MIShowDetails()->text(), Q("Show Details"));
  tree->MIShowDetails()->trigger();
  // PrepareMenu writes the tree's present state into its items. The text turns from Show to Hide
  // on this second call, after the trigger has made the details visible.
  tree->PrepareMenu();
  EXPECT_EQ(tree->MIShowDetails()->text(), Q("Hide Details"));
  tree->MITreeView()->trigger();
  EXPECT_FALSE(tree->TreeViewMode());
}

// ---- agent tree ----

TEST_F(GUISelectTreeTest, TreeViewPutsAgentsUnderTheirShownSuperAgents) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TProbeAgent* c = Probe(Q("C"));
  Link(a, b);
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(b);
  agents.AddAgent(c);
  TAgentTree* tree = AgentTree();
  // The check is attached while the tree is still empty, so the inserts of the first build and the
  // change to the flat view both fall under it. Its failures are read through a static call at the
  // end.
  TModelCheck check(tree->model());
  tree->SetSourceAgents(&agents);
  // B is in the source list itself, yet it shows once, under A, because its super agent is shown
  // too. C has no link and stays at the top. The flat view below drops the nesting and follows the
  // list order.
  EXPECT_EQ(Captions(tree), (QStringList{a->Caption(), Q("-") + b->Caption(), c->Caption()}));
  tree->SetTreeView(false);
  EXPECT_EQ(Captions(tree), (QStringList{a->Caption(), b->Caption(), c->Caption()}));
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

TEST_F(GUISelectTreeTest, AgentsLinkedInACycleShowTheRepeatedAgentOnceUnexpanded) {
  TProbeAgent* first = Probe(Q("First"));
  TProbeAgent* second = Probe(Q("Second"));
  TProbeAgent* third = Probe(Q("Third"));
  Link(third, first);
  Link(first, second);
  Link(second, first);
  TAgentList agents;
  agents.AddAgent(first);
  agents.AddAgent(second);
  agents.AddAgent(third);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  // Third has no super agent and so starts the tree. The path runs Third, First, Second and then
  // First again, which already stands above on that path. That node is still shown, at level 3,
  // but it is not expanded, or the build would never end.
  EXPECT_EQ(Captions(tree),
            (QStringList{third->Caption(), Q("-") + first->Caption(), Q("--") + second->Caption(),
                         Q("---") + first->Caption()}));
  // The nodes come parents before children, as the captions above show, so the last one is the
  // second appearance of First.
  TVirtualNode* repeated = tree->AllNodes().last();
  EXPECT_TRUE(tree->IsRepeatedOnPath(repeated));
  EXPECT_EQ(repeated->ChildCount(), 0);
}

// A long chain (each agent under the one before, the last back under the second) builds with a
// bounded number of ancestors compared per node: the path above the node being expanded is asked
// as a set, not walked, which would cost the square of the chain's length.
TEST_F(GUISelectTreeTest, AChainOfLinkedAgentsBuildsWithoutWalkingItsPathPerNode) {
  // A bound that grows with the node count can be told from a quadratic one only over several
  // lengths. With 240 agents there are 241 nodes and at most 482 comparisons are allowed, while
  // walking up from every node would take 28920. With 8 agents it is 18 against 36.
  for (const int length : {8, 60, 240}) {
    SCOPED_TRACE(length);
    QList<TProbeAgent*> chain;
    TAgentList agents;
    for (int i = 0; i < length; ++i) {
      chain << Probe(QStringLiteral("C%1").arg(i));
      agents.AddAgent(chain.last());
      if (i > 0) Link(chain.at(i - 1), chain.last());
    }
    // The link goes back to the second agent and not to the head. The head thus keeps no super
    // agent and stays the single top-level node from which the chain hangs.
    Link(chain.last(), chain.at(1));
    TAgentTree* tree = AgentTree();
    // The counter is static and keeps growing over all trees, so the cost of one build is the
    // difference taken around it.
    const quint64 before = TObjectTree::PathNodesCompared();
    tree->SetSourceAgents(&agents);
    const quint64 compared = TObjectTree::PathNodesCompared() - before;
    const QList<TVirtualNode*> nodes = tree->AllNodes();
    // The head, the chain down to its last agent, and the second again, unexpanded.
    ASSERT_EQ(nodes.size(), length + 1);
    for (int i = 0; i < length; ++i)
      EXPECT_EQ(tree->NodeToObject(nodes.at(i)), static_cast<TObject*>(chain.at(i)));
    EXPECT_EQ(nodes.last()->Level(), length);
    EXPECT_EQ(tree->NodeToObject(nodes.last()), static_cast<TObject*>(chain.at(1)));
    EXPECT_TRUE(tree->IsRepeatedOnPath(nodes.last()));
    EXPECT_EQ(nodes.last()->ChildCount(), 0);
    EXPECT_LE(compared, quint64(2 * nodes.size()));
    // The tree reads the source list by pointer, and the list lives for one pass of the loop, so
    // the tree goes first.
    delete tree;
  }
}

TEST_F(GUISelectTreeTest, AnAgentUnderTwoParentsIsFocusedAgainWhereItWas) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* c = Probe(Q("C"));
  TProbeAgent* d = Probe(Q("D"));
  Link(a, d);
  Link(c, d);
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(c);
  agents.AddAgent(d);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  // D is linked under A and under C and shows once below either. The nodes run A, D, C, D, which
  // makes the second entry collected here the one under C.
  QList<TVirtualNode*> ds;
  for (TVirtualNode* node : tree->AllNodes())
    if (tree->NodeToObject(node) == static_cast<TObject*>(d)) ds << node;
  ASSERT_EQ(ds.size(), 2);
  // The second appearance is focused on purpose. A rebuild that looked for the first node with the
  // ID of D would land under A, and the checks below would notice it.
  Focus(tree, ds.at(1));
  EXPECT_EQ(tree->NodeToObject(tree->FocusedNode()->Parent()), static_cast<TObject*>(c));
  // The active ID names D but not which of its two nodes. D is already focused, so this call
  // leaves the focus under C, and the rebuild has to find that place again from the path of IDs.
  tree->SetActiveID(d->AgentIdentity());
  tree->Build();
  ASSERT_NE(tree->FocusedNode(), nullptr);
  EXPECT_EQ(tree->GetFocusedObject(), static_cast<TObject*>(d));
  EXPECT_EQ(tree->NodeToObject(tree->FocusedNode()->Parent()), static_cast<TObject*>(c));
  // The path is listed from the focused node upwards, so D comes before its parent C.
  EXPECT_EQ(tree->FocusedPathIDs()->ToStringList(),
            (QStringList{d->AgentIdentity(), c->AgentIdentity()}));
}

TEST_F(GUISelectTreeTest, ActiveIDFocusesSelectsAndClears) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(b);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  QStringList selected;
  // The handler gets the source list itself, not a copy. Its second check covers clearing as well:
  // there the agent is nil and the identity must be empty.
  tree->SetOnAgentSelected([&](const QString& AIdentity, TAgent* AAgent, TAgentList* AList) {
    selected << AIdentity;
    EXPECT_EQ(AList, &agents);
    EXPECT_EQ(AAgent ? AAgent->AgentIdentity() : QString(), AIdentity);
  });
  tree->SetActiveID(b->AgentIdentity());
  EXPECT_EQ(tree->GetFocusedAgent(), b);
  EXPECT_EQ(tree->SelectedNodes().size(), 1);
  EXPECT_EQ(selected, QStringList{b->AgentIdentity()});
  // The same ID, already focused: nothing happens.
  tree->SetActiveID(b->AgentIdentity());
  EXPECT_EQ(selected.size(), 1);
  // A rebuild focuses the active agent again.
  tree->SetTreeView(false);
  EXPECT_EQ(tree->GetFocusedAgent(), b);
  // An empty ID takes away focus and selection and still raises the event, with an empty identity.
  // The last entry alone is compared below, so the test leaves open whether the rebuild before it
  // raised the event too.
  tree->SetActiveID(QString());
  EXPECT_EQ(tree->FocusedNode(), nullptr);
  EXPECT_TRUE(tree->SelectedNodes().isEmpty());
  EXPECT_EQ(selected.last(), QString());
}

TEST_F(GUISelectTreeTest, ActiveChildIDFocusesTheChildOfTheNamedParent) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* c = Probe(Q("C"));
  TProbeAgent* d = Probe(Q("D"));
  Link(a, d);
  Link(c, d);
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(c);
  agents.AddAgent(d);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  // The parent's ID comes first, then the child's. D shows under A and under C, and the parent
  // given picks the node under C, although the one under A comes earlier.
  tree->SetActiveChildID(c->AgentIdentity(), d->AgentIdentity());
  ASSERT_NE(tree->FocusedNode(), nullptr);
  EXPECT_EQ(tree->NodeToObject(tree->FocusedNode()->Parent()), static_cast<TObject*>(c));
  // An empty parent ID means the top level. A is found there. D exists only below others, so the
  // next call finds nothing and leaves the focus on A.
  tree->SetActiveChildID(QString(), a->AgentIdentity());
  EXPECT_EQ(tree->GetFocusedAgent(), a);
  tree->SetActiveChildID(QString(), d->AgentIdentity());
  EXPECT_EQ(tree->GetFocusedAgent(), a) << "D is no top-level node";
}

TEST_F(GUISelectTreeTest, RightClickOnEmptySpaceChangesNothing) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(b);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  // The click positions below come from the viewport's height and from the nodes' rectangles, so
  // the host is shown before they are asked for.
  ShowHost();
  tree->SetActiveID(a->AgentIdentity());
  int mouseDowns = 0;
  tree->OnTreeMouseDown = [&](TObjectTree*, Qt::MouseButton, Qt::KeyboardModifiers, bool) {
    ++mouseDowns;
  };
  // Two nodes end far above the bottom of the viewport, so a point 5 pixels from its lower edge
  // hits none. Neither focus nor selection may move, and OnTreeMouseDown must not be raised.
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                    QPoint(10, tree->viewport()->height() - 5));
  EXPECT_EQ(tree->GetFocusedAgent(), a);
  EXPECT_EQ(tree->SelectedNodes().size(), 1);
  EXPECT_EQ(mouseDowns, 0);
  // On a node, the right click selects and focuses it.
  const QRect second = tree->visualRect(tree->NodeToIndex(NodeOf(tree, b)));
  QTest::mousePress(tree->viewport(), Qt::RightButton, {}, second.center());
  QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, second.center());
  EXPECT_EQ(tree->GetFocusedAgent(), b);
  EXPECT_EQ(mouseDowns, 1);
}

TEST_F(GUISelectTreeTest, EnterAndDoubleClickShowTheAgentThroughTheWindow) {
  MakeShown();
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(b);
  TAgentTree* tree = AgentTree(Window);
  tree->SetSourceAgents(&agents);
  ShowHost();
  tree->SetActiveID(b->AgentIdentity());
  // Called for its effect alone: messages recorded while the window and tree were set up are taken
  // out, so that the key press accounts for what is read next.
  Sent();
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(SentTo(b), QList<qint32>{msgShowAgent});
  const QRect first = tree->visualRect(tree->NodeToIndex(NodeOf(tree, a)));
  // B is still focused when A is double-clicked. The message must go to the agent under the mouse
  // and not to the one focused before.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(SentTo(a), QList<qint32>{msgShowAgent});
  // Without an agent window the tree sends nothing.
  TAgentTree* loose = AgentTree();
  loose->SetSourceAgents(&agents);
  loose->SetActiveID(a->AgentIdentity());
  loose->ShowFocusedAgent();
  EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(GUISelectTreeTest, ShowAgentItemNamesTheFocusedAgent) {
  TProbeAgent* a = Probe(Q("Alpha"));
  TAgentList agents;
  agents.AddAgent(a);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  tree->PrepareMenu();
  // The agent tree puts its own item ahead of those of the base menu. Without a focused agent the
  // item is hidden, as there is no name to show, and once one is focused it carries the agent's
  // Name, not the Caption the node shows.
  EXPECT_EQ(tree->Menu()->actions().first(), tree->MIShowAgent());
  EXPECT_FALSE(tree->MIShowAgent()->isVisible());
  tree->SetActiveID(a->AgentIdentity());
  tree->PrepareMenu();
  EXPECT_TRUE(tree->MIShowAgent()->isVisible());
  EXPECT_EQ(tree->MIShowAgent()->text(), a->Name());
  // StartDrag takes the focused agent, so it is called after SetActiveID. The test owns the data
  // it returns and deletes it, since no drag runs that would take it over.
  TDragObjectMimeData* drag = tree->StartDrag();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->DragAgent, static_cast<TObject*>(a));
  EXPECT_EQ(drag->Source.data(), tree);
  delete drag;
}

TEST_F(GUISelectTreeTest, ValidAgentEventHidesAgentsAndMessagesRebuild) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TAgentList agents;
  agents.AddAgent(a);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  EXPECT_EQ(tree->VisibleCount(), 1);
  agents.AddAgent(b);
  TAgentMessage message;
  message.ID = msgAgentListChanged;
  // The message makes the tree read its source list again, which raises the count from 1 to 2 for
  // the agent added since the first build.
  tree->MessageHandler(message);
  EXPECT_EQ(tree->VisibleCount(), 2);
  // The callback is asked while the list is built. B stays in the source list and is merely left
  // out of the nodes, once Build has run.
  tree->SetOnIsValidAgent([b](TAgent* AAgent) { return AAgent != b; });
  tree->Build();
  EXPECT_EQ(Captions(tree), QStringList{a->Caption()});
}

// The agent freed while the tree shows it: nodes hold it weakly and the tree rebuilds.
TEST_F(GUISelectTreeTest, ErasingAShownAgentRebuildsWithoutTouchingIt) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TProbeAgent* c = Probe(Q("C"));
  Link(a, b);
  // A source list that forgets freed agents, as a manager's list does.
  TAgentList agents;
  // The context is declared after the list, so it is destroyed first and its connections end with
  // it. Agents freed later, when the fixture is torn down, therefore no longer reach a list that
  // is gone.
  QObject context;
  for (TAgent* agent :
       {static_cast<TAgent*>(a), static_cast<TAgent*>(b), static_cast<TAgent*>(c)}) {
    agents.AddAgent(agent);
    // The TObject pointer is taken while the agent is whole. QObject emits destroyed from its own
    // destructor, when the derived parts are already gone, so the handler may use the stored
    // pointer to find the entry but not reach into the agent.
    TObject* entry = agent;
    QObject::connect(agent, &QObject::destroyed, &context,
                     [&agents, entry] { agents.Extract(entry); });
  }
  TAgentTree* tree = AgentTree();
  TFilterControl control(Grid, nullptr);
  tree->SetFilterControl(&control);
  tree->SetSourceAgents(&agents);
  ShowHost();
  TModelCheck check(tree->model());
  tree->SetActiveID(b->AgentIdentity());
  ASSERT_EQ(tree->VisibleCount(), 3);
  // The node is kept from before the agent is freed, because NodeOf looks nodes up by their object
  // and could not find this one afterwards.
  TVirtualNode* node = NodeOf(tree, b);
  Container->RemoveAgent(b);
  // Before the rebuild the node reads as empty; painting and texts do not touch the agent.
  EXPECT_EQ(tree->NodeToObject(node), nullptr);
  EXPECT_EQ(tree->CellText(node, 0), QString());
  EXPECT_EQ(tree->GetFocusedObject(), nullptr);
  // The filtered list has dropped the freed agent already, ahead of the rebuild: two of three are
  // left while the node of B still stands.
  EXPECT_EQ(tree->FilteredAgents()->Count(), 2);
  // Painting runs at once, with the stale node still in the tree. The rebuild comes with the event
  // loop in the next line, after which B is missing from the captions.
  tree->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(Captions(tree), (QStringList{a->Caption(), c->Caption()}));
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

// Top-level nodes and linked children take their agents by different ways; either node lets go of
// its freed agent.
TEST_F(GUISelectTreeTest, AFreedAgentsNodeReadsAsEmptyAtTheTopAndBelow) {
  for (const bool child : {false, true}) {
    SCOPED_TRACE(child ? "linked child" : "top-level node");
    TProbeAgent* a = Probe(Q("A"));
    TProbeAgent* b = Probe(Q("B"));
    Link(a, b);
    TAgentList agents;
    agents.AddAgent(a);
    agents.AddAgent(b);
    TAgentTree* tree = AgentTree();
    tree->SetSourceAgents(&agents);
    // In the first pass the freed agent is A, a top-level node that has B below it. In the second
    // it is B, the child. The assertion on the node's parent makes sure that each pass tests the
    // place it names.
    TProbeAgent* gone = child ? b : a;
    TVirtualNode* node = NodeOf(tree, gone);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->Parent()->IsRoot(), !child);
    // This list has no connection that removes freed agents, so the entry is taken out by hand
    // while the agent still lives.
    agents.Extract(gone);
    Container->RemoveAgent(gone);
    EXPECT_EQ(tree->NodeToObject(node), nullptr);
    EXPECT_EQ(tree->CellText(node, 0), QString());
    delete tree;
    // The other agent of the pair goes as well, after the tree that shows it, so the next pass
    // starts with two new agents of the same names.
    Container->RemoveAgent(child ? a : b);
  }
}

// A rebuild over the same agents reuses its nodes with the guards they hold: watching an agent anew
// would visit its private data once per node and build. A node reused for another agent, or for
// one at the address of a freed agent, watches that one.
TEST_F(GUISelectTreeTest, ARebuildKeepsTheGuardsOfItsNodesAndFollowsNewAgents) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TProbeAgent* c = Probe(Q("C"));
  Link(a, b);
  TAgentList agents;
  for (TAgent* agent : {static_cast<TAgent*>(a), static_cast<TAgent*>(b), static_cast<TAgent*>(c)})
    agents.AddAgent(agent);
  TAgentTree* tree = AgentTree();
  quint64 before = TVirtualNode::GuardsTaken();
  tree->SetSourceAgents(&agents);
  // Three nodes, A with B below it and C, take one guard each. The counter is static, hence the
  // differences. The second build must take none, which proves that the nodes were reused together
  // with the agents they watch.
  EXPECT_EQ(TVirtualNode::GuardsTaken() - before, quint64(3));
  const QStringList shown = Captions(tree);
  before = TVirtualNode::GuardsTaken();
  tree->Build();
  EXPECT_EQ(TVirtualNode::GuardsTaken() - before, quint64(0));
  EXPECT_EQ(Captions(tree), shown);
  // C is gone, and D takes the place of its node (and may take its address).
  agents.Extract(c);
  Container->RemoveAgent(c);
  tree->Build();
  EXPECT_EQ(Captions(tree), (QStringList{a->Caption(), Q("-") + b->Caption()}));
  TProbeAgent* d = Probe(Q("D"));
  agents.AddAgent(d);
  tree->Build();
  EXPECT_EQ(Captions(tree), (QStringList{a->Caption(), Q("-") + b->Caption(), d->Caption()}));
  // Freed without a rebuild, each node reads as empty.
  const QList<TVirtualNode*> nodes = tree->AllNodes();
  // B is freed before its parent A. Nothing builds or processes events from here to the checks, so
  // the node pointers collected above stay good although all their agents are gone.
  for (TProbeAgent* gone : {b, a, d}) {
    agents.Extract(gone);
    Container->RemoveAgent(gone);
  }
  for (TVirtualNode* node : nodes)
    EXPECT_EQ(tree->NodeToObject(node), nullptr);
  delete tree;
}

// Records the runs a build tells as it takes the shown agents, and how many nodes stood by then.
class TRunAgentTree : public TAgentTree {
public:
  using TAgentTree::BuildAgentsRun;
  using TAgentTree::TAgentTree;
  // One call of BuildAgentsTaken. The range runs from First up to but not including End, Agents is
  // a copy of that stretch of the build's list, and Nodes counts the top-level nodes that stood at
  // that moment.
  struct TRun {
    qsizetype First;
    qsizetype End;
    QList<TAgent*> Agents;
    int Nodes;
  };
  std::vector<TRun> Runs;

protected:
  // The build calls this as it takes its agents. The stretch is copied at once, as the list
  // belongs to the running build and the test compares afterwards.
  void BuildAgentsTaken(qsizetype AFirst, qsizetype AEnd) override {
    Runs.push_back({AFirst, AEnd, BuildAgents().mid(AFirst, AEnd - AFirst), TopLevelCount()});
  }
};

// A build tells every shown agent once, in list order, in runs of at most BuildAgentsRun that
// follow each other, all before it makes a node; the next build tells them again.
TEST_F(GUISelectTreeTest, ABuildTellsItsAgentsInRunsBeforeItMakesNodes) {
  const qsizetype run = TRunAgentTree::BuildAgentsRun;
  // The lengths lie around the limit. No agent must give no run, since an empty run fails the
  // check below. One agent and exactly one full run are the plain cases, one more than the limit
  // needs at least two runs, and twice the limit plus three needs at least three.
  for (const qsizetype count : {qsizetype(0), qsizetype(1), run, run + 1, 2 * run + 3}) {
    SCOPED_TRACE(count);
    TAgentList agents;
    QList<TAgent*> expected;
    for (qsizetype i = 0; i < count; ++i) {
      expected << Probe(QStringLiteral("R%1").arg(i));
      agents.AddAgent(expected.last());
    }
    auto* tree = MakeObjectTree<TRunAgentTree>(nullptr, Panel);
    for (int build = 0; build < 2; ++build) {
      // The runs of the first build are dropped so that the second is judged alone. It has to tell
      // the complete list again, even though the agents did not change.
      tree->Runs.clear();
      if (build == 0)
        tree->SetSourceAgents(&agents);
      else
        tree->Build();
      QList<TAgent*> told;
      qsizetype end = 0;
      for (const TRunAgentTree::TRun& taken : tree->Runs) {
        // Each run must begin where the one before ended, starting from 0. Together with the
        // comparison of all agents told, this rules out gaps, overlaps and a wrong order.
        EXPECT_EQ(taken.First, end);
        EXPECT_GT(taken.End, taken.First);
        EXPECT_LE(taken.End - taken.First, run);
        // This holds for the second build too: although nodes of the first are there to be reused,
        // the top-level count has to start again from 0 before the agents are told.
        EXPECT_EQ(taken.Nodes, 0);
        told << taken.Agents;
        end = taken.End;
      }
      EXPECT_EQ(told, expected);
      EXPECT_EQ(tree->TopLevelCount(), int(count));
    }
    tree->SetSourceAgents(nullptr);
    delete tree;
  }
}

// Asks, while a build runs, where each of some agents stands in the build's list.
class TIndexAgentTree : public TAgentTree {
public:
  using TAgentTree::TAgentTree;
  QList<TAgent*> Asked;
  QList<qsizetype> Places;
  QList<bool> Shown;
  // Makes the protected BuildIndexOf callable from the test, for the moment when no build is
  // running.
  qsizetype PlaceOutsideABuild(const TAgent* AAgent) const { return BuildIndexOf(AAgent); }

protected:
  // The base build calls this step when its list of shown agents is ready, so the questions can be
  // asked here in the middle of a build. Both answer lists are cleared first, which leaves the
  // answers of the latest build alone. The base method must still run, or no node would be made.
  void AddTopLevelNodes(TVirtualNodePointerList* AQueue) override {
    Places.clear();
    Shown.clear();
    for (TAgent* agent : Asked) {
      Places << BuildIndexOf(agent);
      Shown << IsInShownList(agent);
    }
    TAgentTree::AddTopLevelNodes(AQueue);
  }
};

// A build answers where each shown agent stands, and that others do not, for a list of any length
// and after a longer list was built before; outside a build it answers none.
TEST_F(GUISelectTreeTest, ABuildFindsWhereEachShownAgentStands) {
  QList<TAgent*> all;
  for (int i = 0; i < 600; ++i)
    all << Probe(QStringLiteral("I%1").arg(i));
  auto* tree = MakeObjectTree<TIndexAgentTree>(nullptr, Panel);
  // All 600 agents are asked about in every build, including those not in its list, so wrong hits
  // show up as well as missing ones.
  tree->Asked = all;
  // Longer, then shorter: what the longer list left must not answer for the shorter.
  for (const int count : {600, 1, 37, 300, 0}) {
    SCOPED_TRACE(count);
    TAgentList agents;
    for (int i = 0; i < count; ++i)
      agents.AddAgent(all.at(i));
    tree->SetSourceAgents(&agents);
    tree->Build();
    ASSERT_EQ(tree->Places.size(), all.size());
    // With 37 agents in the list, agent 36 must be found at 36 and agent 37 must give -1, although
    // the first build of 600 had placed it at 37.
    for (int i = 0; i < all.size(); ++i) {
      EXPECT_EQ(tree->Places.at(i), i < count ? qsizetype(i) : qsizetype(-1)) << i;
      EXPECT_EQ(tree->Shown.at(i), i < count) << i;
    }
    // The first agent stood at place 0 in the build just finished, so -1 shows that the answer
    // ends with the build. For the empty list the question would prove nothing, as no agent was in
    // it.
    if (count > 0) EXPECT_EQ(tree->PlaceOutsideABuild(all.first()), -1);
    tree->SetSourceAgents(nullptr);
  }
  delete tree;
}

TEST_F(GUISelectTreeTest, ErasingAnAgentAPlainListStillHoldsSkipsIt) {
  TProbeAgent* a = Probe(Q("A"));
  TProbeAgent* b = Probe(Q("B"));
  TAgentList agents;
  agents.AddAgent(a);
  agents.AddAgent(b);
  TAgentTree* tree = AgentTree();
  tree->SetSourceAgents(&agents);
  ShowHost();
  // Nothing ties this list to the end of its agents, so it still holds the entry of B when the
  // event loop rebuilds the tree from it. The tree has to pass over that entry without reading the
  // agent behind it.
  Container->RemoveAgent(b);
  QCoreApplication::processEvents();
  EXPECT_EQ(Captions(tree), QStringList{a->Caption()});
  agents.Extract(agents.Objects().last());
}

// Objects with two TObject parts: a pointer to either part casts to the same whole.
struct TCastLeft : TObject {
  int Left{1};
};
struct TCastRight : TObject {
  int Right{2};
};
// The inheritance is not virtual, so an object holds two separate TObject parts at different
// addresses. A kept cast that remembers the class alone, and not which part it started from, would
// give a wrong pointer.
struct TCastBoth : TCastLeft, TCastRight {
  int Both{3};
};
// Has a right part but no left one. The cast to TCastRight must succeed where those to TCastLeft
// and TCastBoth give nil.
struct TCastOther : TCastRight {
  double Other{4};
};

// The kept cast the agent trees read their lists with answers as dynamic_cast does, however classes
// and parts follow each other: runs of one class, a change of class, the other part of the same
// class, a class that is no T, nil.
TEST(GUISelectCachedCastTest, AnswersAsDynamicCastWhateverFollowsWhat) {
  TCastBoth first, second;
  TCastOther other;
  TObject plain;
  // Converting the whole straight to TObject would be ambiguous and not compile. Going through one
  // base first chooses which of the two parts the pointer names.
  const auto left = [](TCastBoth& AObject) {
    return static_cast<TObject*>(static_cast<TCastLeft*>(&AObject));
  };
  const auto right = [](TCastBoth& AObject) {
    return static_cast<TObject*>(static_cast<TCastRight*>(&AObject));
  };
  // The order is the test. It has two objects of one class in a row, then the other part of the
  // same objects, then another class, an object with none of the wanted parts and nil, and at last
  // classes seen earlier, whose kept answers must not have been spoiled.
  TObject* const sequence[] = {left(first),
                               left(second),
                               right(first),
                               right(second),
                               left(first),
                               static_cast<TCastRight*>(&other),
                               right(second),
                               &plain,
                               nullptr,
                               left(second),
                               static_cast<TCastRight*>(&other)};
  const auto toLeft = [](TObject* AObject) { return CachedCast<TCastLeft>(AObject); };
  const auto toRight = [](TObject* AObject) { return CachedCast<TCastRight>(AObject); };
  const auto toBoth = [](TObject* AObject) { return CachedCast<TCastBoth>(AObject); };
  int step = 0;
  for (TObject* object : sequence) {
    SCOPED_TRACE(step++);
    // For every object the three targets are asked one after another, so an answer kept for one
    // target must not serve for another. dynamic_cast gives the expected value, nil included.
    EXPECT_EQ(toLeft(object), dynamic_cast<TCastLeft*>(object));
    EXPECT_EQ(toRight(object), dynamic_cast<TCastRight*>(object));
    EXPECT_EQ(toBoth(object), dynamic_cast<TCastBoth*>(object));
  }
  // The casts found are the objects' own parts.
  EXPECT_EQ(toBoth(right(second)), &second);
  EXPECT_EQ(toLeft(right(first))->Left, 1);
  EXPECT_EQ(toRight(left(first))->Right, 2);
}

// ---- record tree ----

class GUISelectRecordTreeTest : public GUISelectTreeTest {
protected:
  // Subs lists the IDs of a record's children, separated by commas. Record 1 has 2 and 3 below it,
  // 3 has 4, and 5 stands alone. The base SetUp runs first because Store builds on what it
  // prepares.
  void SetUp() override {
    GUISelectTreeTest::SetUp();
    Items = Store("Item", 11, {"ID", "Name", "Code", "Subs"});
    Items->Store().AddRecord({"1", "Root", "R", "2,3"});
    Items->Store().AddRecord({"2", "Child two", "C2", ""});
    Items->Store().AddRecord({"3", "Child three", "C3", "4"});
    Items->Store().AddRecord({"4", "Grandchild", "G4", ""});
    Items->Store().AddRecord({"5", "Loose", "L5", ""});
  }
  TRecordList* Records() const { return Items->Records(); }
  TRecord* Record(const char* AID) const { return Records()->GetByID(Q(AID)); }
  TRecordTree* RecordTree(QWidget* AOwner = nullptr) {
    auto* tree = MakeObjectTree<TRecordTree>(AOwner, Panel);
    tree->SetSourceRecords(Records());
    return tree;
  }
  // An agent window of the store, so that record trees have a messenger and a store.
  TStoreForm* StoreForm() {
    // The window is shown before the form is made for its agent. The form is kept in a single
    // member that TearDown deletes, so a test calls this once, and a second call would lose the
    // first form.
    MakeShown();
    Form = MakeGUIForm<TStoreForm>(Agent, static_cast<IRecordStore*>(Items));
    return Form;
  }
  void TearDown() override {
    // The form refers to the agent and the store, so it goes before the base fixture clears them
    // away. In tests that never made one the pointer is nil and the delete does nothing.
    delete Form;
    GUISelectTreeTest::TearDown();
  }
  TStoreAgent* Items{nullptr};
  TStoreForm* Form{nullptr};
};

TEST_F(GUISelectRecordTreeTest, RecordsFollowTheirSubsInTreeView) {
  TRecordTree* tree = RecordTree();
  TModelCheck check(tree->model());
  EXPECT_EQ(Captions(tree), (QStringList{Q("Root"), Q("-Child two"), Q("-Child three"),
                                         Q("--Grandchild"), Q("Loose")}));
  tree->SetTreeView(false);
  EXPECT_EQ(Captions(tree), (QStringList{Q("Root"), Q("Child two"), Q("Child three"),
                                         Q("Grandchild"), Q("Loose")}));
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

TEST_F(GUISelectRecordTreeTest, ASubRecordCycleStopsAtTheRepeatedRecord) {
  // Record 4 now names 3, its own parent, as its child. The path Root, Child three, Grandchild,
  // Child three ends at the repeated record, which is shown once more but not expanded.
  Record("4")->SetValuesByName(Q("Subs"), Q("3"));
  TRecordTree* tree = RecordTree();
  tree->Build();
  EXPECT_EQ(Captions(tree), (QStringList{Q("Root"), Q("-Child two"), Q("-Child three"),
                                         Q("--Grandchild"), Q("---Child three"), Q("Loose")}));
}

TEST_F(GUISelectRecordTreeTest, DetailColumnsShowFieldsAndHideThePassword) {
  TStoreAgent* users = Store("User", 78, {"ID", "Name", "Password", "DivisionID"});
  TStoreAgent* divisions = Store("Division", 81, {"ID", "Name", "Code"});
  divisions->Store().AddRecord({"7", "Research", "RES"});
  // A field such as DivisionID is shown through the store registered under that table name. Anna's
  // 7 turns into Research, while Ben's 9 has no record there and stays as it is.
  Stores.SystemStores.insert(Q("Division"), divisions);
  users->Store().AddRecord({"2", "Anna", "secret", "7"});
  users->Store().AddRecord({"3", "Ben", "", "9"});
  auto* tree = MakeObjectTree<TRecordTree>(nullptr, Panel);
  tree->SetSourceRecords(users->Records());
  tree->SetDetailsVisible(true);
  // The tree's own Name column comes first and the fields follow in their order, so field n stands
  // in column n + 1. This is why Name appears twice and the password is read from column 3.
  EXPECT_EQ(tree->ColumnCaptions(),
            (QStringList{Q("Name"), Q("ID"), Q("Name"), Q("Password"), Q("DivisionID")}));
  TVirtualNode* anna = tree->AllNodes().at(0);
  TVirtualNode* ben = tree->AllNodes().at(1);
  EXPECT_EQ(tree->CellText(anna, 0), Q("Anna"));
  EXPECT_EQ(tree->CellText(anna, 1), Q("2"));
  EXPECT_EQ(tree->CellText(anna, 3), Q("*****"));
  EXPECT_EQ(tree->CellText(anna, 4), Q("Research"));
  EXPECT_EQ(tree->CellText(ben, 4), Q("9")) << "without a lookup record the raw ID stays";
  // The view reads its texts through the model, so the password must be masked on that way too and
  // not just in CellText.
  EXPECT_EQ(tree->model()->data(tree->NodeToIndex(anna, 3)).toString(), Q("*****"));
}

TEST_F(GUISelectRecordTreeTest, ClassificationIsAppendedWhereItDiffersFromTheTopLevel) {
  TStoreAgent* classes = Store("ActivityClassification", 36, {"ID", "Name"});
  classes->Store().AddRecord({"1", "NACE"});
  classes->Store().AddRecord({"2", "ISIC"});
  Stores.SystemStores.insert(Q("ActivityClassification"), classes);
  TStoreAgent* activities =
      Store("Activity", 35, {"ID", "Name", "Subs", "ActivityClassificationID"});
  activities->Store().AddRecord({"1", "Total", "2,3", "1"});
  activities->Store().AddRecord({"2", "Farming", "", "1"});
  activities->Store().AddRecord({"3", "Mining", "", "2"});
  auto* tree = MakeObjectTree<TRecordTree>(nullptr, Panel);
  tree->SetSourceRecords(activities->Records());
  // A top-level record names its classification. Farming shares classification 1 with Total and
  // gets no addition, while Mining has 2 and is marked ISIC.
  EXPECT_EQ(Captions(tree), (QStringList{Q("Total (NACE)"), Q("-Farming"), Q("-Mining (ISIC)")}));
}

TEST_F(GUISelectRecordTreeTest, RecordMenuWithoutAStoreWindowOffersOnlyShowRecord) {
  TRecordTree* tree = RecordTree();
  tree->SetActiveID(Q("2"));
  tree->PrepareMenu();
  EXPECT_TRUE(tree->MIShowRecord()->isEnabled());
  for (QAction* item : {tree->MIAddRecord(), tree->MIAddChildRecord(), tree->MIDeleteRecord(),
                        tree->MIMarkAsMaster(), tree->MIAddToMaster(), tree->MIShiftToMaster(),
                        tree->MIRemoveFromParent()})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
}

TEST_F(GUISelectRecordTreeTest, RecordMenuInTheStoreWindow) {
  // The form as owner gives the tree a store and a way to send messages. That is what enables the
  // items that change records, which stay disabled for a tree without it.
  TRecordTree* tree = RecordTree(StoreForm());
  tree->SetActiveID(Q("2"));
  tree->PrepareMenu();
  EXPECT_TRUE(tree->MIAddRecord()->isEnabled());
  EXPECT_TRUE(tree->MIAddChildRecord()->isEnabled());
  EXPECT_TRUE(tree->MIDeleteRecord()->isEnabled());
  EXPECT_EQ(tree->MIDeleteRecord()->text(), Q("Delete Record"));
  EXPECT_TRUE(tree->MIRemoveFromParent()->isEnabled());
  EXPECT_TRUE(tree->MIMarkAsMaster()->isEnabled());
  EXPECT_FALSE(tree->MIAddToMaster()->isEnabled());
  // The focused record 2 becomes the master. The add item was disabled just before for want of
  // one, and once record 5 is focused it is enabled and names the master in its text.
  tree->MarkAsMaster();
  tree->SetActiveID(Q("5"));
  tree->PrepareMenu();
  EXPECT_EQ(tree->MIAddToMaster()->text(), Q("Add to Master (Child two)"));
  EXPECT_TRUE(tree->MIAddToMaster()->isEnabled());
  EXPECT_FALSE(tree->MIRemoveFromParent()->isEnabled()) << "a top-level node";
  // The last argument adds to the selection instead of replacing it. Two records are selected now,
  // so the delete item changes to the plural.
  tree->SelectNode(NodeOf(tree, Record("1")), true);
  tree->PrepareMenu();
  EXPECT_EQ(tree->MIDeleteRecord()->text(), Q("Delete Records"));
}

TEST_F(GUISelectRecordTreeTest, RecordsWithoutSubsLeaveTheHierarchyItemsDisabled) {
  TStoreAgent* flat = Store("Unit", 31, {"ID", "Name"});
  flat->Store().AddRecord({"1", "Euro"});
  // The tree takes its store from the window, so the window is given the store without a Subs
  // field before the tree is made. Adding and deleting stay possible, but nothing that needs
  // parents and children.
  StoreForm()->Store = flat;
  auto* tree = MakeObjectTree<TRecordTree>(Form, Panel);
  tree->SetSourceRecords(flat->Records());
  tree->SetActiveID(Q("1"));
  tree->PrepareMenu();
  EXPECT_TRUE(tree->MIAddRecord()->isEnabled());
  EXPECT_TRUE(tree->MIDeleteRecord()->isEnabled());
  for (QAction* item : {tree->MIAddChildRecord(), tree->MIRemoveFromParent(),
                        tree->MIMarkAsMaster(), tree->MIAddToMaster(), tree->MIShiftToMaster()})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
}

TEST_F(GUISelectRecordTreeTest, RecordMenuCommandsSendTheirMessages) {
  TRecordTree* tree = RecordTree(StoreForm());
  tree->SetActiveID(Q("4"));
  Sent();
  tree->MIShowRecord()->trigger();
  TSentMessage message = SentMessage(msgShowRecord);
  EXPECT_EQ(message.To, static_cast<QObject*>(Items));
  EXPECT_EQ(message.Text1, Q("4"));
  tree->MIAddRecord()->trigger();
  message = SentMessage(msgAddRecord);
  EXPECT_EQ(message.To, static_cast<QObject*>(Items));
  // Adding a record makes a sibling, so the message carries the parent's ID: 3 for the focused
  // record 4. Adding a child carries 4 itself, and at the top level the text is empty as there is
  // no parent.
  EXPECT_EQ(message.Text1, Q("3")) << "the parent of the selected node";
  tree->MIAddChildRecord()->trigger();
  EXPECT_EQ(SentMessage(msgAddRecord).Text1, Q("4"));
  tree->SetActiveID(Q("1"));
  tree->MIAddRecord()->trigger();
  EXPECT_EQ(SentMessage(msgAddRecord).Text1, QString()) << "a top-level node";
}

TEST_F(GUISelectRecordTreeTest, DeletingThreeRecordsSendsOneMessageAfterConfirmation) {
  TRecordTree* tree = RecordTree(StoreForm());
  // In the flat view each record has one node and all nodes lie on one level, which lets records
  // from different depths be selected together.
  tree->SetTreeView(false);
  for (const char* id : {"2", "4", "5"})
    tree->SelectNode(NodeOf(tree, Record(id)), true);
  Sent();
  // The answers in the dialog text are separated by a slash, so the second one is No. Refusing
  // must send nothing at all, not even an empty message.
  Dialog.Result = drSecond;
  tree->DeleteRecord();
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_EQ(Dialog.Captions.last(), Q("Confirmation"));
  EXPECT_EQ(Dialog.Texts.last(), Q("Delete selected records from database?"));
  EXPECT_EQ(Dialog.Answers.last(), Q("Yes, delete these records./No, keep all records."));
  Dialog.Result = drFirst;
  tree->DeleteRecord();
  const TSentMessage message = SentMessage(msgDeleteRecord);
  EXPECT_EQ(message.To, static_cast<QObject*>(Items));
  // The IDs of all selected records travel in one message, joined by commas.
  EXPECT_EQ(message.Text1, Q("2,4,5"));
  // One record: its own question and its ID alone.
  tree->ClearFocusAndSelection();
  tree->SelectNode(NodeOf(tree, Record("5")), false);
  tree->DeleteRecord();
  EXPECT_EQ(Dialog.Texts.last(), Q("Delete record from database?|(Loose)"));
  EXPECT_EQ(SentMessage(msgDeleteRecord).Text1, Q("5"));
}

TEST_F(GUISelectRecordTreeTest, MasterOperationsMoveRecordsUnderTheMaster) {
  TRecordTree* tree = RecordTree(StoreForm());
  tree->SetActiveID(Q("5"));
  tree->MarkAsMaster();
  EXPECT_EQ(tree->MasterRecord(), Record("5"));
  tree->SetActiveID(Q("2"));
  // Shifting takes record 2 out of its old parent and puts it under the master: the Subs of 1 go
  // from 2,3 to 3 and those of 5 from empty to 2. The focus follows the record to its new place.
  tree->ShiftToMaster();
  EXPECT_EQ(Record("5")->Subs(), Q("2"));
  EXPECT_EQ(Record("1")->Subs(), Q("3"));
  EXPECT_EQ(Captions(tree), (QStringList{Q("Root"), Q("-Child three"), Q("--Grandchild"),
                                         Q("Loose"), Q("-Child two")}));
  EXPECT_EQ(tree->GetFocusedObject(), Record("2"));
  tree->SetActiveChildID(Q("3"), Q("4"));
  // Adding differs from shifting in that the old parent keeps the record. 4 is now in the Subs of
  // both 3 and 5 and shows twice, so the next step names the parent again to focus the right node.
  tree->AddToMaster();
  EXPECT_EQ(Record("5")->Subs(), Q("2,4"));
  tree->SetActiveChildID(Q("3"), Q("4"));
  // Removal concerns just the parent of the focused node. 3 loses 4 and its Subs become empty,
  // while the node under the master 5 remains.
  tree->RemoveFromParent();
  EXPECT_EQ(Record("3")->Subs(), QString());
  EXPECT_EQ(Captions(tree), (QStringList{Q("Root"), Q("-Child three"), Q("Loose"), Q("-Child two"),
                                         Q("-Grandchild")}));
}

TEST_F(GUISelectRecordTreeTest, SelectingARecordRaisesItsEvent) {
  TRecordTree* tree = RecordTree();
  QStringList ids;
  tree->SetOnRecordSelected([&](const QString& AID, TRecord* ARecord, TRecordList* AList) {
    ids << AID;
    EXPECT_EQ(AList, Records());
    EXPECT_EQ(ARecord, Records()->GetByID(AID));
  });
  tree->SetActiveID(Q("3"));
  EXPECT_EQ(ids, QStringList{Q("3")});
  // The drag carries the focused record in DragRecord. As with agents, the test has to delete the
  // data itself.
  TDragObjectMimeData* drag = tree->StartDrag();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->DragRecord, Record("3"));
  delete drag;
}

// ---- record export ----

TEST_F(GUISelectRecordTreeTest, ExportChecksItsInputs) {
  auto* tree = MakeObjectTree<TRecordTree>(nullptr, Panel);
  // The file name is checked before the fields. The tree has no records yet either, but the
  // missing name is what gets reported.
  EXPECT_EQ(tree->SaveToFile(QString(), false), Q("Missing file name."));
  EXPECT_EQ(tree->SaveToFile(HomePath() + Q("/x.csv"), false), Q("Missing FieldDefinitions."));
  // A store without fields gives the same message as having no source at all, because there would
  // be no column to write.
  TStoreAgent* empty = Store("Theme", 55, {});
  tree->SetSourceRecords(empty->Records());
  EXPECT_EQ(tree->SaveToFile(HomePath() + Q("/x.csv"), false), Q("Missing FieldDefinitions."));
}

TEST_F(GUISelectRecordTreeTest, ExportWritesCsvWhateverTheCaseOfItsExtension) {
  TStoreAgent* users = Store("User", 78, {"ID", "Name", "Password"});
  users->Store().AddRecord({"2", "Anna", "secret"});
  // The name contains the delimiter, so it reads back as one field only if the export quotes it.
  users->Store().AddRecord({"3", "Ben; Jr", "hunter2"});
  auto* tree = MakeObjectTree<TRecordTree>(nullptr, Panel);
  tree->SetSourceRecords(users->Records());
  const QString file = HomePath() + Q("/users.CSV");
  EXPECT_EQ(tree->SaveToFile(file, false), QString());
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray content = written.readAll();
  // The raw bytes are searched besides the parsed lines, so a password left anywhere in the file
  // would be found.
  EXPECT_FALSE(content.contains("secret"));
  EXPECT_FALSE(content.contains("hunter2"));
  TCSVFile back;
  // The delimiter is set before loading, as it decides how the lines are split. The file then has
  // 3 lines: the field names and two records.
  back.SetDelimiter(QLatin1Char(';'));
  ASSERT_TRUE(back.LoadFromFile(file, true, true));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetLine(0)->ToStringList(), (QStringList{Q("ID"), Q("Name"), Q("Password")}));
  EXPECT_EQ(back.GetLine(1)->ToStringList(), (QStringList{Q("2"), Q("Anna"), Q("*****")}));
  EXPECT_EQ(back.GetLine(2)->ToStringList(), (QStringList{Q("3"), Q("Ben; Jr"), Q("*****")}));
}

TEST_F(GUISelectRecordTreeTest, ExportWritesAWorkbookOfTheFilteredRecords) {
  TStoreAgent* users = Store("User", 78, {"ID", "Name", "Password"});
  users->Store().AddRecord({"2", "Anna", "secret"});
  users->Store().AddRecord({"3", "Ben", "hunter2"});
  auto* tree = MakeObjectTree<TRecordTree>(nullptr, Panel);
  TFilterControl control(Grid, tree->FilteredRecords());
  tree->SetSourceRecords(users->Records());
  tree->SetFilterControl(&control);
  // The filter text is in lower case and must still find Ben, so case is ignored. Anna drops out
  // and one record is left to export.
  control.MainFilter()->SetText(Q("ben"));
  ASSERT_EQ(tree->FilteredRecords()->Count(), 1);
  for (const char* name : {"/users.xlsx", "/users.xls"}) {
    SCOPED_TRACE(name);
    const QString file = HomePath() + Q(name);
    ASSERT_EQ(tree->SaveToFile(file, true), QString());
    TWorkbook book;
    QString error;
    ASSERT_TRUE(book.LoadFromFile(file, &error)) << error.toStdString();
    const TWorksheet* sheet = book.Sheet(0);
    ASSERT_NE(sheet, nullptr);
    // Rows count from 0: the field names are in row 0 and the single filtered record in row 1, so
    // a last row of 1 means that Anna was not written.
    EXPECT_EQ(sheet->LastRow(), 1);
    EXPECT_EQ(sheet->AsText(0, 0), Q("ID"));
    // AsText takes the column first and the row second, so this is the caption of the third
    // column.
    EXPECT_EQ(sheet->AsText(2, 0), Q("Password"));
    EXPECT_EQ(sheet->AsText(1, 1), Q("Ben"));
    EXPECT_EQ(sheet->AsText(2, 1), Q("*****"));
  }
}

// ---- CSV tree ----

TEST_F(GUISelectTreeTest, CSVTreeShowsLinesAfterTheHeader) {
  const QString file = HomePath() + Q("/lines.csv");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("Key,Q1,Q2\r\nGDP,1.5,2.5\r\nCPI,0.3,0.4\r\n");
  out.close();
  auto* tree = MakeObjectTree<TCSVTree>(nullptr, Panel);
  TModelCheck check(tree->model());
  EXPECT_TRUE(tree->isHidden()) << "no file yet";
  tree->SetFileName(file);
  EXPECT_EQ(tree->VisibleCount(), 0) << "setting the name does not build";
  tree->Build();
  EXPECT_FALSE(tree->isHidden());
  // The first line of the file gives the captions, except that the key column is called Name
  // whatever the file says.
  EXPECT_EQ(tree->ColumnCaptions(), (QStringList{Q("Name"), Q("Q1"), Q("Q2")}));
  ASSERT_EQ(tree->VisibleCount(), 2);
  TVirtualNode* cpi = tree->AllNodes().at(1);
  EXPECT_EQ(tree->CellText(cpi, 0), Q("CPI"));
  EXPECT_EQ(tree->CellText(cpi, 2), Q("0.4"));
  EXPECT_EQ(tree->NodeID(cpi), Q("2"));
  tree->SetActiveID(Q("2"));
  EXPECT_EQ(tree->ActiveLine(), tree->CSVFile()->GetLine(2));
  EXPECT_TRUE(TModelCheck::Failures().isEmpty());
}

TEST_F(GUISelectTreeTest, CSVTreeWithOnlyAHeaderShowsColumnsAndNoNode) {
  const QString file = HomePath() + Q("/header.csv");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("Key,A,B\r\n");
  out.close();
  auto* tree = MakeObjectTree<TCSVTree>(nullptr, Panel);
  tree->SetFileName(file);
  tree->Build();
  EXPECT_EQ(tree->VisibleCount(), 0);
  EXPECT_EQ(tree->ColumnCaptions(), (QStringList{Q("Name"), Q("A"), Q("B")}));
  // A file that cannot be read hides the tree, just as having no file name does. This differs from
  // the file with only a header, which still gives columns.
  tree->SetFileName(HomePath() + Q("/missing.csv"));
  tree->Build();
  EXPECT_TRUE(tree->isHidden());
}

// ---- patch tree ----

TEST_F(GUISelectTreeTest, PatchTreeShowsItsSixColumns) {
  TStoreAgent* items = Store("DataItem", 43, {"ID", "Name"});
  items->Store().AddRecord({"12", "GDP"});
  TStoreAgent* spans = Store("TimeSpan", 30, {"ID", "Name", "Code"});
  spans->Store().AddRecord({"2", "Forecast", "FC"});
  TStoreAgent* frequencies = Store("Frequency", 12, {"ID", "Name", "Code"});
  frequencies->Store().AddRecord({"0", "Year", "Y"});
  frequencies->Store().AddRecord({"2", "Quarter", "Q"});
  // The patch columns look their texts up in the stores by table name, so all three are registered
  // before the tree gets its patches.
  for (TStoreAgent* store : {items, spans, frequencies})
    Stores.SystemStores.insert(store->GetTableName(), store);
  TTimeDataPatchParams params(nullptr);
  params.SetTimeSpan(2);
  TTimeDataPatchParams none(nullptr);
  TTimeDataPatchList patches;
  patches.AddExogenousPatch(Q("12"), &params);
  patches.AddEndogenousPatch(Q("99"), &none);
  auto* tree = MakeObjectTree<TTimeDataPatchTree>(nullptr, Panel);
  EXPECT_TRUE(tree->isHidden());
  // Setting the patches builds and shows the tree at once, unlike SetFileName of the CSV tree,
  // which waits for Build.
  tree->SetSourcePatches(&patches);
  EXPECT_FALSE(tree->isHidden());
  EXPECT_EQ(tree->ColumnCaptions(),
            (QStringList{Q("Item"), Q("State"), Q("Time Span"), Q("CSA Types"), Q("Series Types"),
                         Q("Frequencies")}));
  ASSERT_EQ(tree->VisibleCount(), 2);
  TVirtualNode* first = tree->AllNodes().at(0);
  TVirtualNode* second = tree->AllNodes().at(1);
  EXPECT_EQ(tree->CellText(first, 0), Q("GDP"));
  EXPECT_EQ(tree->CellText(first, 1), Q("Exogenous"));
  EXPECT_EQ(tree->CellText(first, 2), Q("FC"));
  // ID 99 has no record in the DataItem store. The node is kept and its text names the table and
  // the ID, so the patch stays visible.
  EXPECT_EQ(tree->CellText(second, 0), Q("Unknown DataItem ID (99)"));
  EXPECT_EQ(tree->CellText(second, 1), Q("Endogenous"));
  EXPECT_EQ(tree->CellText(second, 2), Q("<none>"));
  // The callback sees the patches themselves as objects. It accepts the one at index 1, so one of
  // the two nodes remains after Build.
  tree->SetOnIsValidObject([&](TObject* AObject) { return AObject == patches.Patches(1); });
  tree->Build();
  EXPECT_EQ(tree->VisibleCount(), 1);
}

} // namespace
