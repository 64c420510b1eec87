// Numbered messages: the message record, addressee interfaces, messengers, packages, center,
// recorder.
#pragma once

#include "core/bus/vqn_Infos.h"
#include "core/system/vqn_Classes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TAgentMessenger;
class TInformer;
struct TMessageRun;
struct TRunTask;
class TMessenger;
class TTask;

// One message. Sender and agent are held weakly: a freed one reads as nil.
struct TAgentMessage {
  qint32 ID{0};
  QPointer<QObject> Sender;
  QPointer<QObject> Agent;
  TObject* Tag{nullptr};
  QString Text1;
  QString Text2;
  qint32 Option1{0};
  qint32 Option2{0};
  qint32 Mode{0};
  qint32 TaskID{-1};
};

// Whatever takes numbered messages: agents and windows. Implementers are QObjects, so the bus
// can hold them weakly.
class IMessageAddressee {
public:
  virtual ~IMessageAddressee() = default;
  virtual void MessageHandler(TAgentMessage& AMessage) = 0;
};

// What messengers, tasks, informers and the message center need of an agent.
class IMessageAgent : public IMessageAddressee {
public:
  virtual QString AgentIdentity() const = 0;
  virtual QString Name() const = 0;
  virtual QString Caption() const = 0;
  // True for macro agents: their packages queue behind all other work.
  virtual bool IsMacroAgent() const { return false; }
  virtual bool ExitingNetwork() const = 0;
  virtual TTask* Task() const = 0;
  virtual TAgentMessenger* Messenger() const = 0;
  virtual TInformer* Informer() const = 0;
  // Hook run before a task's queued messages go out.
  virtual void TaskCompleting() {}
  // Targets of a task's queued messages; nil when the agent has none.
  virtual QObject* ManagerObject() const = 0;
  virtual TSafeObjectList* SuperAgentList() const = 0;
  virtual TSafeObjectList* SubAgentList() const = 0;
  virtual QObject* WindowObject() const = 0;
  // An agent manager answers its list of agents; nil for every other agent.
  virtual TSafeObjectList* ManagedAgentList() const { return nullptr; }
};

// What the bus needs of a window.
class IMessageWindow : public IMessageAddressee {
public:
  virtual QString WindowIdentity() const = 0;
  virtual TMessenger* Messenger() const = 0;
  // The subject a child window speaks for; nil for other windows.
  virtual QObject* SubjectObject() const { return nullptr; }
  // The agent of an agent window; nil for other windows.
  virtual QObject* AgentObject() const { return nullptr; }
};

// The live agents and windows, as messengers and tasks address them; the agent container and
// the main window provide it.
class IMessageDirectory {
public:
  virtual ~IMessageDirectory() = default;
  // Every agent of the agent container, in container order.
  virtual QList<QObject*> Agents() const = 0;
  // Every open window.
  virtual QList<QObject*> Forms() const { return {}; }
  virtual QObject* MainWindow() const { return nullptr; }
};

IMessageAgent* MessageAgentOf(const QObject* AObject);
IMessageWindow* MessageWindowOf(const QObject* AObject);
// The QObject behind an agent or window interface.
QObject* ObjectOf(const IMessageAddressee* AAddressee);

// An object handed to the bus as addressee: an agent or window, an object list, or any other
// object. Converts from any of them.
class TContact {
public:
  TContact() = default;
  TContact(std::nullptr_t) {}
  template <class T> TContact(T* AObject) {
    using TPlain = std::remove_const_t<T>;
    auto* object = const_cast<TPlain*>(AObject);
    if constexpr (std::is_base_of_v<QObject, TPlain>)
      FObject = object;
    else if constexpr (std::is_base_of_v<TObject, TPlain>)
      FItem = object;
    else
      FObject = dynamic_cast<QObject*>(object);
  }
  QObject* Object() const { return FObject; }
  TObject* Item() const { return FItem; }
  bool IsNil() const { return !FObject && !FItem; }

private:
  QObject* FObject{nullptr};
  TObject* FItem{nullptr};
};

// One entry of an addressee list. Agents and windows are held weakly and turn nil when freed;
// any other object is kept as an inert entry that counts but receives nothing.
class TAddressee {
public:
  TAddressee() = default;
  static TAddressee Live(QObject* AObject);
  static TAddressee Inert(const TObject* AObject);
  // The agent or window; nil when freed or inert.
  QObject* Object() const { return FObject.data(); }
  const void* Key() const { return FKey; }
  bool IsNil() const { return !FKey || (FLive && FObject.isNull()); }
  bool Refers(const void* AKey) const { return AKey && FKey == AKey && !IsNil(); }

private:
  QPointer<QObject> FObject;
  const void* FKey{nullptr};
  bool FLive{false};
};

using TAddresseeList = QList<TAddressee>;

enum class TAddMode {
  AsTheyAre,          // every object, repeats included
  SkipPresentMembers, // a list's members only when not yet present, a single object always
  SkipPresent,        // nothing that is already present
};

// The key under which a contact is found again; nil for nil.
const void* ContactKey(const TContact& AContact);
// Adds a contact: an object list adds each of its members, any other object itself, nil nothing.
void AddContact(TAddresseeList& AList, const TContact& AContact, TAddMode AMode);
void AddAddressees(TAddresseeList& AList, const TAddresseeList& AOther, TAddMode AMode);
qsizetype IndexOfAddressee(const TAddresseeList& AList, const void* AKey);
// Entries compared by IndexOfAddressee since the start, to show that long lists are not searched
// per entry.
quint64 AddresseesWalked();

// An agent's or window's outbox: composes a message, chooses addressees and hands the message to
// the message center. Addressees stay after a send, so the next send goes to them again.
class TMessenger : public TOwnedObject {
public:
  explicit TMessenger(QObject* AOwner);
  QObject* OwnerObject() const { return FOwnerObject; }

  const TAddresseeList& Addressees() const { return FAddressees; }
  qint32 Kind() const { return FKind; }
  qint32 Mode() const { return FMode; }
  void SetMode(qint32 AValue) { FMode = AValue; }
  qint32 Option1() const { return FOption1; }
  void SetOption1(qint32 AValue) { FOption1 = AValue; }
  qint32 Option2() const { return FOption2; }
  void SetOption2(qint32 AValue) { FOption2 = AValue; }
  QString ProgressText() const { return FProgressText; }
  void SetProgressText(const QString& AValue) { FProgressText = AValue; }
  TObject* Tag() const { return FTag; }
  void SetTag(TObject* AValue) { FTag = AValue; }
  QString Text1() const { return FText1; }
  void SetText1(const QString& AValue) { FText1 = AValue; }
  QString Text2() const { return FText2; }
  void SetText2(const QString& AValue) { FText2 = AValue; }

  void Compose(qint32 AMessageKind, qint32 AOption1 = 0, qint32 AOption2 = 0,
               TObject* ATag = nullptr, const QString& AText1 = QString(),
               const QString& AText2 = QString(), qint32 AMode = 0);
  // Sender, agent and task ID of the record are not taken.
  void Compose(const TAgentMessage& AMessage);

  void Address(const TContact& AObject, bool AReplace = true);
  void Address(const TAddresseeList& AAddressees, bool AReplace = true);
  // Every open window of a window class.
  template <class TForm> void AddressGUIForms(bool AReplace = true) {
    AddressFormsWhere([](QObject* AForm) { return dynamic_cast<TForm*>(AForm) != nullptr; },
                      AReplace);
  }
  void AddressAll(bool AReplace = true);
  // Every agent of the class or of a class derived from it.
  template <class TClass> void AddressClass(bool AReplace = true) {
    AddressAgentsWhere([](QObject* AAgent) { return dynamic_cast<TClass*>(AAgent) != nullptr; },
                       AReplace);
  }
  void AddressAgentsWhere(const std::function<bool(QObject*)>& AMatch, bool AReplace);
  void AddressFormsWhere(const std::function<bool(QObject*)>& AMatch, bool AReplace);
  void AddressManagedAgents(const TContact& AManager, bool AReplace = true);
  void AddressGUIMain(bool AReplace = true);
  void AddressList(TSafeObjectList* AObjectList, bool AReplace = true);
  void Clear() { FAddressees.clear(); }

  // Sends the composed message to the current addressees.
  void Send();
  // Stamps the sender fields and delivers; then the progress text is emptied and the mode 0.
  virtual void Send(TAgentMessage& AMessage);
  void Send(qint32 AMessageKind, const TContact& AAddressee, qint32 AOption1 = 0,
            qint32 AOption2 = 0, TObject* ATag = nullptr, const QString& AText1 = QString(),
            const QString& AText2 = QString(), qint32 AMode = 0, bool AReplace = true);
  void Send(qint32 AMessageKind, const TContact& AAddressee, qint32 AOption1, qint32 AOption2,
            const QString& AText1, const QString& AText2 = QString(), bool AReplace = true);
  void SendToGUIMain(qint32 AMessageKind, qint32 AOption1 = 0, qint32 AOption2 = 0,
                     TObject* ATag = nullptr, const QString& AText1 = QString(),
                     const QString& AText2 = QString(), qint32 AMode = 0, bool AReplace = true);
  // Stamps and sends a message to one addressee, leaving what is composed and addressed alone.
  void SendTo(TAgentMessage AMessage, const TContact& AAddressee);

  // Passes a received message on unchanged.
  void Forward(const TAgentMessage& AMessage);
  void Forward(const TAgentMessage& AMessage, const TContact& AAddressee);

  static QString MessageText(qint32 AMessageID);
  static QString MessageRefusalText(qint32 AMessageID, const QString& ARefusalText);
  static bool IsValidMessageID(qint32 AMessageID) { return AMessageID > 0; }
  static bool IsValidMessage(const TAgentMessage& AMessage) {
    return IsValidMessageID(AMessage.ID);
  }

protected:
  // Sets the sender fields; false sends nothing. The base stamps the owner as sender.
  virtual bool StampMessage(TAgentMessage& AMessage);
  // The owner as an agent, when it is one; nil otherwise.
  virtual const IMessageAgent* OwnerAgent() const { return nullptr; }
  // ASenderAgent: the stamped sender as an agent, when the caller knows it; nil looks it up.
  static void Deliver(const TAgentMessage& AMessage, TAddresseeList AAddressees,
                      const QString& AProgressText, const IMessageAgent* ASenderAgent = nullptr);

private:
  QObject* FOwnerObject{nullptr};
  TAddresseeList FAddressees;
  qint32 FKind{0};
  qint32 FOption1{0};
  qint32 FOption2{0};
  TObject* FTag{nullptr};
  QString FText1;
  QString FText2;
  QString FProgressText;
  qint32 FMode{0};
};

// The outbox of an agent: stamps the agent and its running task, and falls silent once the
// agent leaves the network.
class TAgentMessenger : public TMessenger {
public:
  explicit TAgentMessenger(QObject* AOwner) : TMessenger(AOwner) {}
  void AddressGUI(bool AReplace = true);
  void SendToGUI(qint32 AMessageKind, qint32 AOption1 = 0, qint32 AOption2 = 0,
                 TObject* ATag = nullptr, const QString& AText1 = QString(),
                 const QString& AText2 = QString(), qint32 AMode = 0);

protected:
  bool StampMessage(TAgentMessage& AMessage) override;
  const IMessageAgent* OwnerAgent() const override;

private:
  // Looked up once: the owner stays the same agent for the messenger's life.
  mutable const IMessageAgent* FOwnerAgent{nullptr};
  mutable bool FOwnerAgentKnown{false};
};

// The outbox of a window: a child window speaks for its subject; windows run no tasks.
class TGUIFormMessenger : public TMessenger {
public:
  explicit TGUIFormMessenger(QObject* AOwner) : TMessenger(AOwner) {}

protected:
  bool StampMessage(TAgentMessage& AMessage) override;
};

// A queued message with the addressees still to receive it.
class TMessagePackage : public TObject {
public:
  // ASenderAgent: the message's sender as an agent, when the caller knows it; nil looks it up.
  TMessagePackage(const TAgentMessage& AMessage, const TAddresseeList& AAddressees,
                  const QString& AProgressText, const IMessageAgent* ASenderAgent = nullptr);
  ~TMessagePackage() override;
  QString SenderIdentity() const { return FSenderIdentity; }
  // Decided when the package is made, so it holds even if the sender is freed meanwhile.
  bool IsMacroPackage() const { return FMacroPackage; }
  const TAddresseeList& Addressees() const { return FAddressees; }
  TAddresseeList& Addressees() { return FAddressees; }
  qsizetype Count() const { return FAddressees.size(); }
  // The agent or window at the index; nil when freed, inert or out of range.
  QObject* Addressee(qsizetype AIndex) const;
  void RemoveNilAddressees();
  bool RemoveAddressee(const void* AKey);

  TAgentMessage Msg;
  QString ProgressText;
  // The tasks of a macro run that follow this package into the queue (see FollowPackage); nil
  // for none.
  std::unique_ptr<TMessageRun> Run;

private:
  QString FSenderIdentity;
  TAddresseeList FAddressees;
  bool FMacroPackage{false};
};

class TMessagePackageList : public TSafeObjectList {
public:
  TMessagePackageList() : TSafeObjectList(true) {}
  TMessagePackage* GetMessagePackage(qsizetype APackageIndex) const {
    return SafeAs<TMessagePackage>(APackageIndex);
  }
  TMessagePackage* MessagePackages(qsizetype APackageIndex) const {
    return GetMessagePackage(APackageIndex);
  }
  // Inserts a copy at the index; an index outside the list appends.
  virtual void RecordPackage(const TMessagePackage* APackage, qsizetype AIndex);
};

// Keeps a copy of every queued package while active.
class TMessageRecorder : public TMessagePackageList {
public:
  bool Active() const { return FActive; }
  // Switching on from off clears the record.
  void SetActive(bool AValue);
  void Clear() override;
  void RecordPackage(const TMessagePackage* APackage, qsizetype AIndex) override;
  std::function<void(int ACount)> OnChanged;

private:
  bool FActive{false};
};

// The one message center: a queue of packages, delivered one package at a time, each to its
// addressees in order. A send made while the queue runs only queues, so cascades go
// breadth-first and the first send returns when all is done. Macro packages wait behind the rest.
class TMessageCenter : public TMessagePackageList {
public:
  TMessageCenter();
  ~TMessageCenter() override;

  // The first package, nil when the queue is empty.
  TMessagePackage* ActivePackage() const { return GetMessagePackage(0); }
  QObject* LastAddressee() const { return FLastAddressee.data(); }
  bool Dispatching() const { return FDispatching; }
  int DonePackageCounter() const { return FDonePackageCounter; }
  int TotalPackageCounter() const { return FTotalPackageCounter; }
  int RemainingMacroCalls() const { return FRemainingMacroCalls; }
  // Called with the done count and the queue length.
  std::function<void(int ADone, int AQueued)> OnPackageCounterChanged;

  void AddMessagePackage(const TAgentMessage& AMessage, const TAddresseeList& AAddresseeList,
                         const QString& AProgressText, const IMessageAgent* ASenderAgent = nullptr);
  void RegisterMacroCalls(int ACount, const TContact& AMacroAgent);
  // Drops the packages sent by a contact and takes it out of every package's addressees.
  void RemoveContact(const TContact& AContact);

  IMessageDirectory* Directory() const { return FDirectory; }
  void SetDirectory(IMessageDirectory* ADirectory) { FDirectory = ADirectory; }

  // The addressee being served and the number of the package in delivery; nil and -1 otherwise.
  TDeliveryContext CurrentDelivery() const;

  // While held, sends only queue (window events run while an outside program works); the last
  // release delivers what queued meanwhile.
  void Hold() { ++FHoldCount; }
  void Release();
  bool Held() const { return FHoldCount > 0; }

protected:
  void ObjectAdded(TObject* AObject) override;
  void ObjectRemoved(TObject* AObject) override;

private:
  void DispatchQueue();
  void DispatchPackage(TMessagePackage* APackage);
  void Deliver(TMessagePackage* APackage, const TAddressee& AAddressee);
  void PackageCounterChanged();
  void DropQueuedMacroPackages();

  bool FDispatching{false};
  int FDonePackageCounter{0};
  int FTotalPackageCounter{0};
  QPointer<QObject> FLastAddressee;
  int FRemainingMacroCalls{0};
  // The queue loop runs: sends only queue, and the first package stays put until it is done,
  // also between packages, when counter events and ESC checks may process window events.
  bool FRunning{false};
  IMessageDirectory* FDirectory{nullptr};
  int FHoldCount{0};
  // Macro packages in the queue, the one in delivery included: without any, a package of
  // another sender goes to the end without a search.
  int FQueuedMacroPackages{0};
  // Tasks of runs that follow queued packages and have not entered the queue yet.
  qsizetype FRunTasks{0};

  friend bool FollowPackage(TMessageCenter& ACenter, TMessagePackage* APackage,
                            std::vector<TRunTask>& ATasks);
};

TMessageCenter& MessageCenter();
TMessageRecorder& MessageRecorder();

// What the live message center is delivering; nil and -1 without one.
TDeliveryContext CurrentDelivery();
