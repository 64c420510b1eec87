// A small agent family for the manager tests: widget agents with their manager, gadget agents
// with their admin manager, a scripted modal dialog and a fixture with in-memory stores.
#pragma once

#include "AgentWorld.h"
#include "FakeServices.h"
#include "FakeStores.h"
#include "TestUtils.h"
#include "core/agents/vqn_AdminManager.h"
#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_ModalDialog.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// A managed agent: one savable slot; it logs what it receives ("name<number").
class TWidgetAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TWidgetAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  void MessageHandler(TAgentMessage& AMessage) override {
    // Logged before the base class handles the message, so entries keep the order of arrival even
    // if handling it sends more. A widget named "A" that gets message 12 logs "A<12".
    if (Log) Log->append(Name() + QLatin1Char('<') + QString::number(AMessage.ID));
    TAgent::MessageHandler(AMessage);
  }
  TSlot* Slot(const QString& AName) const { return Slots()->GetSlotByName(AName); }
  // Shared by all widgets, gadgets included, and not owned. Null switches logging off; the fixture
  // sets it for each test.
  static inline QStringList* Log = nullptr;

protected:
  void CreateSlots() override {
    TAgent::CreateSlots();
    FSlots->AddSlotInteger(QStringLiteral("Level"), QStringLiteral("Level"), 0, true);
  }
};

inline const TAgentClass* TWidgetAgent::StaticAgentClass() {
  // The local static registers the class on the first call and returns the same record on later
  // ones, so registration does not depend on the order in which static objects are initialized.
  static const TAgentClass* cls = RegisterAgentClass<TWidgetAgent, TAgent>();
  return cls;
}

// The agent of the class record "Fast".
class TFastWidget : public TWidgetAgent {
  PEMLA_AGENT_CLASS
public:
  using TWidgetAgent::TWidgetAgent;
};

inline const TAgentClass* TFastWidget::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TFastWidget, TWidgetAgent>();
  return cls;
}

// What the next manager made takes at set-up (set-up runs inside the factory).
struct TManagerSetup {
  // Being the first member, this is what TManagerSetup{"Gadget"} sets; the other members keep
  // their defaults.
  QString DefTable{QStringLiteral("Widget")};
  QString ClassTable;
  // CanActivate, HasMain and ExecuteMessage are read by TGadgetManager alone, ClassTable and
  // Compilable by TWidgetManager alone.
  bool CanActivate{true};
  bool HasMain{true};
  std::function<bool(const QString&)> Compilable;
  qint32 ExecuteMessage{msgRunAgent};
};

// The family manager; its agents are TFastWidget for class records with DefCode "Fast".
class TWidgetManager : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TWidgetManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}
  // Must be filled before the manager is made, since InitializeProperties copies from it. It stays
  // in force for later managers until it is assigned again.
  static inline TManagerSetup Next;
  // Each manager's own copy, so a test can replace it on one manager without touching Next.
  std::function<bool(const QString&)> Compilable;
  TSlot* Slot(const QString& AName) const { return ManagerSlot(AName); }
  using TAgentManager::BuildExchangeTables;

  // Without a predicate every ID is compilable.
  bool IsCompilable(const QString& AID) override { return !Compilable || Compilable(AID); }

protected:
  void InitializeProperties() override {
    // The base goes first, so that nothing it sets can overwrite the values below.
    TAgentManager::InitializeProperties();
    FDefTable = Next.DefTable;
    FClassTable = Next.ClassTable;
    FRootClass = TWidgetAgent::StaticAgentClass();
    FExecuteMessage = msgRunAgent;
    Compilable = Next.Compilable;
  }
  TAgent* CreateAgent(TRecord* ADefinition) override {
    // The definition's ClassID picks a class record, and that record's DefCode picks the agent
    // type. With ClassID "2" and a class record 2 of DefCode "Fast", the result is a TFastWidget.
    // No class records, an unknown ClassID or another DefCode lead to a plain TWidgetAgent.
    const TRecordList* classes = ClassRecords();
    const TRecord* cls =
        classes ? classes->GetByID(ADefinition->StrValuesByName(QStringLiteral("ClassID")))
                : nullptr;
    // The comparison is case-sensitive: "fast" gives a plain widget.
    if (cls && cls->DefCode() == QLatin1String("Fast"))
      return ::MakeAgent<TFastWidget>(DefinitionArgs(ADefinition));
    return ::MakeAgent<TWidgetAgent>(DefinitionArgs(ADefinition));
  }
};

inline const TAgentClass* TWidgetManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TWidgetManager, TAgentManager>();
  return cls;
}

// Adds only a class of its own: gadgets log to the same list and have the same Level slot as
// widgets, but can be told apart by type.
class TGadgetAgent : public TWidgetAgent {
  PEMLA_AGENT_CLASS
public:
  using TWidgetAgent::TWidgetAgent;
};

inline const TAgentClass* TGadgetAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TGadgetAgent, TWidgetAgent>();
  return cls;
}

// The admin family: gadgets, which can be active and have a main gadget.
class TGadgetManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TGadgetManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}
  // Separate from TWidgetManager::Next, so one test can set up both managers differently.
  static inline TManagerSetup Next{QStringLiteral("Gadget")};
  TSlot* Slot(const QString& AName) const { return ManagerSlot(AName); }
  int Consolidations{0};

  // Counts the call and does not run the base consolidation.
  void ConsolidateDefinitions() override { ++Consolidations; }

protected:
  void InitializeProperties() override {
    TAdminManager::InitializeProperties();
    FDefTable = Next.DefTable;
    FRootClass = TGadgetAgent::StaticAgentClass();
    FExecuteMessage = Next.ExecuteMessage;
    // Copied once at set-up; changing Next afterwards does not reach a manager that already
    // exists.
    FCanActivateAgents = Next.CanActivate;
    FHasMainAgent = Next.HasMain;
  }
  TAgent* CreateAgent(TRecord* ADefinition) override {
    // Class records play no part here, unlike in TWidgetManager.
    return ::MakeAgent<TGadgetAgent>(DefinitionArgs(ADefinition));
  }
};

inline const TAgentClass* TGadgetManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TGadgetManager, TAdminManager>();
  return cls;
}

// Answers the modal dialog as scripted and keeps what each dialog showed.
class TScriptedDialog : public IDialogPresenter {
public:
  // Answer, Login and Cancel fill this by position, so a new member belongs at the end or those
  // calls must change too.
  struct TAnswer {
    int Result{drFirst};
    QString Edit;
    int ListIndex{-1}; // -1 keeps the preselection
    QString Edit2;     // the password of a login
  };
  struct TShown {
    QString Caption;
    QStringList Text;
    QString EditCaption;
    QString EditValue;
    bool AllowEmpty{true};
    QString ListCaption;
    QStringList ListEntries;
    int ListIndex{-1};
    bool ShowEdit{false};
    bool LoginMode{false};
    QString EditCaption2;
    bool AllowEmpty2{true};
    QString LinkText;
    bool Password{false};
  };

  // Takes a copy of the dialog before answering it, so Shown holds what was offered, not what was
  // entered. Each dialog uses up one answer, oldest first: after Answer("A") and Cancel(), the
  // first dialog gets drFirst with "A", the second drSecond, and a third is left unanswered.
  void ShowModal(TModalDialog& ADialog) override {
    TShown shown;
    shown.Caption = ADialog.Caption();
    shown.Text = ADialog.Text().ToStringList();
    shown.EditCaption = ADialog.EditCaption1();
    shown.EditValue = ADialog.EditValue1();
    shown.AllowEmpty = ADialog.AllowEmptyEditValue1();
    shown.ListCaption = ADialog.ListCaption();
    shown.ListEntries = ADialog.ListEntries();
    shown.ListIndex = ADialog.ListIndex();
    shown.ShowEdit = ADialog.ShowEdit1();
    shown.LoginMode = ADialog.LoginMode();
    shown.EditCaption2 = ADialog.EditCaption2();
    shown.AllowEmpty2 = ADialog.AllowEmptyEditValue2();
    shown.LinkText = ADialog.LinkText();
    shown.Password = ADialog.Password();
    Shown << shown;
    if (Answers.isEmpty()) return; // closed: nothing confirmed
    const TAnswer answer = Answers.takeFirst();
    ADialog.SetDialogResult(answer.Result);
    // Texts go only to edit fields the dialog shows. A cancelled dialog with an edit field also
    // has its preset replaced by the empty text of the answer.
    if (ADialog.ShowEdit1()) ADialog.SetEditValue1(answer.Edit);
    if (ADialog.ShowEdit2()) ADialog.SetEditValue2(answer.Edit2);
    if (answer.ListIndex != -1) ADialog.SetListIndex(answer.ListIndex);
  }
  void Answer(const QString& AEdit, int AListIndex = -1) {
    Answers << TAnswer{drFirst, AEdit, AListIndex};
  }
  // Confirms a login dialog with an account and a password.
  void Login(const QString& AAccount, const QString& APassword) {
    Answers << TAnswer{drFirst, AAccount, -1, APassword};
  }
  // Differs from an empty queue, which sets no result at all.
  void Cancel() { Answers << TAnswer{drSecond, QString(), -1}; }
  // Needs at least one dialog shown. The reference holds only until the next dialog is added to
  // Shown.
  const TShown& Last() const { return Shown.last(); }

  QList<TAnswer> Answers;
  QList<TShown> Shown;
};

// Registry with fakes, a container as directory, the "Table" table and in-memory stores.
class TManagerFixture : public TAgentWorldTest {
protected:
  void SetUp() override {
    TAgentWorldTest::SetUp();
    Services().DialogPresenter = &Dialog;
    TWidgetAgent::Log = &Log;
    // Static set-ups outlive a test; without this reset one test's choices would carry over to the
    // next.
    TWidgetManager::Next = TManagerSetup{};
    TGadgetManager::Next = TManagerSetup{QStringLiteral("Gadget")};
    // Tables is still null during this call, so MakeStore does not list the table "Table" in
    // itself.
    Tables = MakeStore(QStringLiteral("Table"), 56, TMemoryStore::TKind::Local,
                       {"ID", "DefCode", "Name_EN"});
    Stores.LocalStores.insert(QStringLiteral("Table"), Tables);
  }
  void TearDown() override {
    TAgentWorldTest::TearDown();
    // The static pointer would otherwise outlast the list of this test. It is cleared last, so
    // messages during the base tear-down can still be logged.
    TWidgetAgent::Log = nullptr;
  }

  TMemoryStore* MakeStore(const QString& ATable, qint32 ATableID, TMemoryStore::TKind AKind,
                          std::initializer_list<const char*> AFields) {
    // The kind's number keeps the stores of one table apart by name: for "Widget" the local user
    // store is "Widget1" and its remote twin "Widget2".
    auto* store = ::MakeAgent<TMemoryStore>(
        {.Owner = Container.get(), .IntraClassName = ATable + QString::number(int(AKind))});
    store->Open(ATable, ATableID, AKind);
    store->DefineFields(AFields);
    // Lists each table once: a remote twin has the table ID of its local store and finds the
    // record already there. The values follow the field order ID, DefCode, Name_EN.
    if (Tables && !Tables->Records()->GetByID(QString::number(ATableID)))
      Tables->AddRecord({QString::number(ATableID), ATable, ATable});
    return store;
  }
  // A local user store of a definition table, listed with the user store manager.
  TMemoryStore* MakeUserStore(const QString& ATable, qint32 ATableID,
                              std::initializer_list<const char*> AFields) {
    TMemoryStore* store = MakeStore(ATable, ATableID, TMemoryStore::TKind::LocalUser, AFields);
    // A second store for the same table name takes the place of the first in the directory.
    Stores.UserStores.insert(ATable, store);
    return store;
  }
  // The remote twin of a local user store, listed with the remote store manager.
  TMemoryStore* MakeRemoteTwin(TMemoryStore* ALocal) {
    TMemoryStore* remote =
        MakeStore(ALocal->GetTableName(), ALocal->TableID(), TMemoryStore::TKind::Remote, {});
    // Taking the names in the local order gives a field the same index on both sides.
    remote->DefineFields(ALocal->FieldNames());
    TMemoryStore::Twin(ALocal, remote);
    Stores.RemoteStores.insert(ALocal->GetTableName(), remote);
    return remote;
  }
  template <class T> T* MakeManager() { return ::MakeAgent<T>({.Owner = Container.get()}); }

  // Sends from outside any agent, as a menu or a window command would.
  void Send(QObject* ATo, qint32 AMessageID, qint32 AOption1 = 0, const QString& AText1 = QString(),
            TObject* ATag = nullptr) {
    Outside->Send(AMessageID, ATo, AOption1, 0, ATag, AText1);
  }
  static QStringList Names(const TAgentList* AList) {
    // Follows AgentsInOrder, so comparing the result with a list checks the order as well as the
    // content.
    QStringList names;
    for (const TAgent* agent : AList->AgentsInOrder())
      names << agent->Name();
    return names;
  }
  static QStringList IDs(const TAgentList* AList) {
    QStringList ids;
    for (const TAgent* agent : AList->AgentsInOrder())
      ids << agent->ID();
    return ids;
  }

  TScriptedDialog Dialog;
  TMemoryStore* Tables{nullptr};
};
