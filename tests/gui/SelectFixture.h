// Shared set-up of the object tree, filter and list view tests: the agent window fixture, a host
// panel shown offscreen, agents linked as sub- and super-agents, record stores that are agents,
// and a model checker that collects the model tester's complaints.
#pragma once

#include "AgentWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/system/vqn_Progress.h"
#include "gui/select/vqn_GUISelect.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Collects the model tester's complaints (it warns "FAIL! ...") while it lives.
class TModelCheck {
public:
  explicit TModelCheck(QAbstractItemModel* AModel) {
    Failures().clear();
    Previous() = qInstallMessageHandler(&TModelCheck::Handler);
    FTester = std::make_unique<QAbstractItemModelTester>(
        AModel, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  ~TModelCheck() {
    FTester.reset();
    qInstallMessageHandler(Previous());
  }
  TModelCheck(const TModelCheck&) = delete;
  TModelCheck& operator=(const TModelCheck&) = delete;
  static QStringList& Failures() {
    static QStringList failures;
    return failures;
  }

private:
  // Every other message goes on to the handler before, which checks it.
  static void Handler(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
    if (AType != QtDebugMsg && AText.contains(QLatin1String("FAIL!")))
      Failures() << AText;
    else if (Previous())
      Previous()(AType, AContext, AText);
  }
  static QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
  }
  std::unique_ptr<QAbstractItemModelTester> FTester;
};

// A window of a record store: it answers the store its record trees add to and delete from.
class TStoreForm : public TGUIFormAgent, public IRecordStoreForm {
public:
  explicit TStoreForm(TAgent* AAgent, IRecordStore* AStore)
      : TGUIFormAgent(AAgent), Store(AStore) {}
  IRecordStore* FormRecordStore() const override { return Store; }
  IRecordStore* Store{nullptr};
};

// Counts the progress controller's steps and breaks off at a position, as ESC would.
class TBreakingProgressWindow : public IProgressWindow {
public:
  void InitWindow(const QString&, const QString&) override {
    Position = 0;
    Break = -1;
  }
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int APosition) override { Position = APosition; }
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return false; }
  void ShowWindow() override {}
  void HideWindow() override {}
  void TakeFocus() override {}
  int BreakPosition() const override { return Break; }
  // The user breaks off at the BreakAt-th check.
  void ProcessMessages() override {
    if (BreakAt > 0 && ++Checks >= BreakAt) Break = Checks;
  }
  void SetWaitCursor(bool) override {}
  int BreakAt{-1};
  int Checks{0};
  int Position{0};
  int Break{-1};
};

// A clock that moves one second on every reading, so the progress controller checks every step.
class TSteppingClock : public IClock {
public:
  TDateTime Now() const override {
    FNow += 1.0 / 86400.0;
    return FNow;
  }

private:
  mutable TDateTime FNow{45000.0};
};

class TSelectFixture : public TAgentWindowFixture {
protected:
  void SetUp() override {
    TAgentWindowFixture::SetUp();
    Host = std::make_unique<QWidget>();
    Host->resize(600, 400);
    auto* layout = new QVBoxLayout(Host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = new QWidget(Host.get());
    Panel = new QWidget(Host.get());
    layout->addWidget(Grid);
    layout->addWidget(Panel, 1);
  }
  void TearDown() override {
    Host.reset();
    // A break stays on the controller until its next run; none may reach the next test.
    Progress().SetBreakPosition(-1);
    Progress().SetEnabled(false);
    Progress().SetGUI(nullptr);
    ModalDialog().Clear();
    TAgentWindowFixture::TearDown();
  }

  TProbeAgent* Probe(const QString& AName) {
    auto* agent = Make<TProbeAgent>({.IntraClassName = AName});
    // Links made by hand stay: only what a list holds is its candidate.
    agent->Candidate = [](TAgentList* AList, TAgent* AAgent) {
      return AList->ContainsAgent(AAgent);
    };
    agent->Finalize();
    return agent;
  }
  // ASub becomes a sub-agent of ASuper (and ASuper a super-agent of ASub).
  static void Link(TAgent* ASuper, TAgent* ASub) {
    ASuper->SubAgents()->AddAgent(ASub);
    ASub->SuperAgents()->AddAgent(ASuper);
  }
  static QStringList Captions(TObjectTree* ATree) {
    QStringList captions;
    for (TVirtualNode* node : ATree->AllNodes())
      captions << QString(node->Level(), QLatin1Char('-')) + ATree->CellText(node, 0);
    return captions;
  }
  static TVirtualNode* NodeOf(TObjectTree* ATree, TObject* AObject) {
    for (TVirtualNode* node : ATree->AllNodes())
      if (ATree->NodeToObject(node) == AObject) return node;
    return nullptr;
  }
  static void Focus(TObjectTree* ATree, TVirtualNode* ANode) {
    ATree->SelectNode(ANode, false);
    ATree->SetFocusedNode(ANode);
  }
  // A store agent of a table with string fields, its records given as rows.
  TStoreAgent* Store(const char* ATable, qint32 ATableID,
                     std::initializer_list<const char*> AFields) {
    TStoreAgent* store = MakeStore(Q(ATable), ATableID);
    store->Store().DefineFields(AFields);
    return store;
  }
  void ShowHost() {
    Host->show();
    QCoreApplication::processEvents();
  }

  std::unique_ptr<QWidget> Host;
  QWidget* Grid{nullptr};
  QWidget* Panel{nullptr};
  TSteppingClock Stepping;
  TBreakingProgressWindow ProgressWindow;
};
