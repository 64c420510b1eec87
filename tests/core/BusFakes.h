// Stand-ins for agents, windows, the agent directory and the progress window; deliveries logged
// "name<number".
#pragma once

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/system/vqn_Progress.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>

// A log as one readable line for test failure messages.
inline std::string Lines(const QStringList& ALog) {
  // The separator is a space, a bar and a space, so a log of "A<5" and "B<7" prints as "A<5 |
  // B<7", and an empty log prints as an empty string.
  return ALog.join(QStringLiteral(" | ")).toStdString();
}

// Implements what the bus asks of an agent, the way the agent class will: a registered
// number runs as a task, any other number is taken without effect.
class TFakeAgent : public QObject, public TOwnedObject, public IMessageAgent {
public:
  // The helpers take this object as their owner and are held by unique_ptr, so they live as long
  // as the agent. No QObject parent is passed on, so whoever creates the agent has to delete it.
  TFakeAgent(const QString& AName, QStringList* ALog, bool AMacro = false)
      : TOwnedObject(nullptr), FName(AName), FLog(ALog), FMacro(AMacro) {
    FTask = std::make_unique<TTask>(this);
    FMessenger = std::make_unique<TAgentMessenger>(this);
    FInformer = std::make_unique<TInformer>(this);
  }

  // What is registered here is looked up again in MessageHandler, so a test has to call this
  // before it sends the number.
  void On(qint32 AMessageID, TTaskMethod AMethod) {
    FTaskEvents.AddTask(AMessageID, std::move(AMethod));
  }

  void MessageHandler(TAgentMessage& AMessage) override {
    // Logging comes before the lookup, so a number without a method still leaves its trace. Agent
    // "A" receiving message 5 logs "A<5".
    if (FLog) FLog->append(FName + QLatin1Char('<') + QString::number(AMessage.ID));
    // The message is stored before the task starts, so the entry is there whatever the method does
    // afterwards.
    Received.append(AMessage);
    // An empty method counts as not registered, and the message then ends here without starting a
    // task.
    if (const TTaskMethod method = FTaskEvents.GetTaskMethod(AMessage.ID))
      StartTask(*this, AMessage, method);
  }
  QString AgentIdentity() const override { return QStringLiteral("FakeAgent_") + FName; }
  QString Name() const override { return FName; }
  QString Caption() const override { return FName; }
  bool IsMacroAgent() const override { return FMacro; }
  bool ExitingNetwork() const override { return Exiting; }
  TTask* Task() const override { return FTask.get(); }
  TAgentMessenger* Messenger() const override { return FMessenger.get(); }
  TInformer* Informer() const override { return FInformer.get(); }
  QObject* ManagerObject() const override { return Manager.data(); }
  // The list is handed out by address from a const method, which is why the member is mutable. The
  // bus works on the same list the test sees.
  TSafeObjectList* SuperAgentList() const override { return &SuperAgents; }
  TSafeObjectList* SubAgentList() const override { return &SubAgents; }
  QObject* WindowObject() const override { return Window.data(); }
  // The list is returned only while IsManager is set. Entries put into ManagedAgents stay
  // invisible to the bus until then.
  TSafeObjectList* ManagedAgentList() const override {
    return IsManager ? &ManagedAgents : nullptr;
  }

  // A QPointer turns null when its object is deleted, so ManagerObject and WindowObject then
  // answer null instead of a dangling address.
  QPointer<QObject> Manager;
  QPointer<QObject> Window;
  mutable TSafeObjectList SuperAgents{false};
  mutable TSafeObjectList SubAgents{false};
  mutable TSafeObjectList ManagedAgents{false};
  bool IsManager{false};
  bool Exiting{false};
  QList<TAgentMessage> Received;

private:
  QString FName;
  // Not owned, so the list must outlive the agent. With a null log nothing is written, but
  // Received still fills.
  QStringList* FLog{nullptr};
  bool FMacro{false};
  std::unique_ptr<TTask> FTask;
  std::unique_ptr<TAgentMessenger> FMessenger;
  std::unique_ptr<TInformer> FInformer;
  TTaskEventList FTaskEvents;
};

// A window as the bus sees it: a child window when it has a subject, an agent window when it
// has an agent.
class TFakeWindow : public QObject, public IMessageWindow {
public:
  TFakeWindow(const QString& AName, QStringList* ALog) : FName(AName), FLog(ALog) {
    FMessenger = std::make_unique<TGUIFormMessenger>(this);
    FInformer = std::make_unique<TInformer>(this);
  }
  // A window has no task list, so a delivery is recorded and nothing else happens.
  void MessageHandler(TAgentMessage& AMessage) override {
    if (FLog) FLog->append(FName + QLatin1Char('<') + QString::number(AMessage.ID));
    Received.append(AMessage);
  }
  QString WindowIdentity() const override { return QStringLiteral("GUI: ") + FName; }
  TMessenger* Messenger() const override { return FMessenger.get(); }
  QObject* SubjectObject() const override { return Subject.data(); }
  QObject* AgentObject() const override { return Agent.data(); }
  // Not an override, unlike the agent's method of the same name, so it is reached only through
  // TFakeWindow itself.
  TInformer* Informer() const { return FInformer.get(); }

  QPointer<QObject> Subject;
  QPointer<QObject> Agent;
  QList<TAgentMessage> Received;

private:
  QString FName;
  QStringList* FLog{nullptr};
  std::unique_ptr<TGUIFormMessenger> FMessenger;
  std::unique_ptr<TInformer> FInformer;
};

// Answers the bus from lists the test fills by hand. The entries are guarded pointers, so an
// object deleted without being taken off its list simply drops out of the answer.
class TFakeDirectory : public IMessageDirectory {
public:
  QList<QObject*> Agents() const override {
    // Counted on a const call, hence the mutable field. The count goes up even when the answer is
    // empty.
    ++AgentsAsked;
    QList<QObject*> result;
    // The order of the list is kept: with three entries of which the second is deleted, the first
    // and the third are returned.
    for (const QPointer<QObject>& agent : AgentList)
      if (agent) result << agent.data();
    return result;
  }
  QList<QObject*> Forms() const override {
    QList<QObject*> result;
    for (const QPointer<QObject>& form : FormList)
      if (form) result << form.data();
    return result;
  }
  QObject* MainWindow() const override { return Main.data(); }

  QList<QPointer<QObject>> AgentList;
  // How often every agent was asked for.
  mutable int AgentsAsked{0};
  QList<QPointer<QObject>> FormList;
  QPointer<QObject> Main;
};

// Records what the controller does to its window; ESC is simulated through PendingBreak.
class TFakeProgressWindow : public IProgressWindow {
public:
  // A new run resets position, break and wait text. Maximum, Showing and Painted are left alone,
  // so Painted collects positions over several runs.
  void InitWindow(const QString& ACaption, const QString& AInfo) override {
    Caption = ACaption.isEmpty() ? QStringLiteral("Progress") : ACaption;
    Position = 0;
    // The value -1 means no break, because 0 is a position at which a break can really happen.
    Break = -1;
    WaitText = AInfo;
    ++Inits;
  }
  void SetCaption(const QString& ACaption) override { Caption = ACaption; }
  void SetMaximum(int AMaxPosition) override { Maximum = AMaxPosition; }
  void SetPosition(int APosition) override {
    Position = APosition;
    // Repeated positions are kept too, so the list shows how often the window was painted and not
    // just where it ended.
    Painted << APosition;
  }
  void SetWaitText(const QString& AText) override { WaitText = AText; }
  bool IsShowing() const override { return Showing; }
  void ShowWindow() override {
    Showing = true;
    ++Shows;
  }
  void HideWindow() override { Showing = false; }
  void TakeFocus() override {}
  int BreakPosition() const override { return Break; }
  // The break takes effect only here, at the position reached by then. With position 40 and
  // PendingBreak set, the next call makes Break 40 and clears the flag, so one key press gives one
  // break.
  void ProcessMessages() override {
    ++Processed;
    if (PendingBreak) {
      Break = Position;
      PendingBreak = false;
    }
  }
  void SetWaitCursor(bool AWait) override { WaitCursor = AWait; }

  QString Caption;
  QString WaitText;
  int Maximum{0};
  int Position{0};
  int Break{-1};
  bool Showing{false};
  bool WaitCursor{false};
  bool PendingBreak{false};
  int Inits{0};
  int Shows{0};
  int Processed{0};
  QList<int> Painted;
};
