// Stand-ins for the program's global agents as the main window's commands reach them: each is an
// agent of a class of its own whose parent is the class it stands for ("TStandInProjectManager"
// for "TProjectManager"), and each writes what it receives into one shared log.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/agents/vqn_Containers.h"
#include "core/agents/vqn_ShellInterfaces.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"

#include <QStringList>

#include <memory>

// One received message as the log keeps it: "addressee:number:option1:option2:text1:text2".
inline QString Received(const QString& ATo, qint32 AID, qint32 AOption1 = 0, qint32 AOption2 = 0,
                        const QString& AText1 = QString(), const QString& AText2 = QString()) {
  return QStringLiteral("%1:%2:%3:%4:%5:%6")
      .arg(ATo)
      .arg(AID)
      .arg(AOption1)
      .arg(AOption2)
      .arg(AText1, AText2);
}

class TStandIn : public TAgent {
public:
  // AStandsFor: the class name without "T" ("ProjectManager").
  TStandIn(const TAgentCreateArgs& AArgs, const QString& AStandsFor)
      : TAgent(AArgs), StandsFor(AStandsFor),
        FClass(AgentClasses().Find(QStringLiteral("TStandIn") + AStandsFor)) {}

  const TAgentClass* AgentClass() const override { return FClass; }
  void MessageHandler(TAgentMessage& AMessage) override {
    if (Log)
      *Log << Received(StandsFor, AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Text1,
                       AMessage.Text2);
    LastTag = AMessage.Tag;
    LastSender = AMessage.Sender.data();
  }
  TSafeObjectList* ManagedAgentList() const override { return Managed.get(); }

  const QString StandsFor;
  TObject* LastTag{nullptr};
  QObject* LastSender{nullptr};
  // The agents it manages, for the data-item manager.
  std::unique_ptr<TSafeObjectList> Managed;
  static inline QStringList* Log = nullptr;

private:
  const TAgentClass* FClass;
};

// Makes a stand-in in the container, ahead of the agents there, so that it is the one found. A
// name always stands in with the same class.
template <class T = TStandIn>
T* MakeStandIn(TAgentContainer* AContainer, const QString& AStandsFor) {
  const TAgentClass* cls = AgentClasses().Register(
      QStringLiteral("TStandIn") + AStandsFor, QLatin1Char('T') + AStandsFor,
      [AStandsFor](const TAgentCreateArgs& AArgs) -> TAgent* { return new T(AArgs, AStandsFor); });
  auto* agent =
      dynamic_cast<T*>(cls->CreateAgent({.Owner = AContainer, .IntraClassName = AStandsFor}));
  AContainer->Move(AContainer->IndexOf(agent), 0);
  return agent;
}

// A loaded project of fixed settings and no data range of its own.
class TFixedProjectAgent : public IProjectAgent {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2010; }
  int GetCSAMethod() const override { return 0; }
  int GetPAMethod() const override { return 1; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
};

class TStandInProject : public TStandIn, public TFixedProjectAgent {
public:
  using TStandIn::TStandIn;
};

// Takes the registry's place of the project manager while it lives, once given it.
class TStandInProjectManager : public TStandIn, public IProjectManager {
public:
  using TStandIn::TStandIn;
  ~TStandInProjectManager() override {
    if (Services().ProjectManager == this) Services().ProjectManager = nullptr;
  }
  int ProjectCount() const override { return Active ? 1 : 0; }
  IProjectAgent* ProjectAgent(int AIndex) const override { return AIndex == 0 ? Active : nullptr; }
  IProjectAgent* ActiveProjectAgent() const override { return Active; }
  TStandInProject* Active{nullptr};
};

// Logs "Customize:kind:stock:monetary" and keeps the slots the new-item commands set.
class TStandInDefaultTool : public TStandIn, public IDefaultTool {
public:
  using TStandIn::TStandIn;
  void CustomizeActivity(int AKind, bool AStock, bool AMonetary) override {
    if (Log)
      *Log << QStringLiteral("Customize:%1:%2:%3").arg(AKind).arg(int(AStock)).arg(int(AMonetary));
  }
  TTimeSpan* GetTimeSpan() const override { return &Span; }
  TSlot* Slot(const QString& AName) const { return Slots()->GetSlotByName(AName); }
  mutable TTimeSpan Span{nullptr, 1, nullptr};

protected:
  void CreateSlots() override {
    TAgent::CreateSlots();
    for (const char* name :
         {"DeflatorTypeID", "TimeData Absolute Price", "Link Class", "Equation Type"})
      FSlots->AddSlotText(QLatin1String(name), QLatin1String(name), QStringLiteral("-"), true);
  }
};

class TStandInProxyManager : public TStandIn, public IProxyManager {
public:
  using TStandIn::TStandIn;
  bool HasModifiedProxies() const override { return Modified; }
  QStringList SaveDatabase(bool AShowProgress) override {
    if (Log) *Log << StandsFor + QStringLiteral(" saved") + (AShowProgress ? "" : " quietly");
    if (Failures.isEmpty()) Modified = false;
    return Failures;
  }
  bool Modified{false};
  // What a save that fails reports; the tables stay modified.
  QStringList Failures;
};

class TStandInSystemAgent : public TStandIn, public ISystemAgent {
public:
  using TStandIn::TStandIn;
  bool GetOnline() const override { return Online; }
  QString IniFolder() const override { return QString(); }
  QString LanguageCode() const override { return QStringLiteral("EN"); }
  QChar GetDelimiter() const override { return QLatin1Char(';'); }
  QChar GetDecimalSeparator() const override { return QLatin1Char(','); }
  bool Online{false};
};

// The update agent with or without a package ready to install.
class TStandInUpdateAgent : public TStandIn, public IUpdateAgent {
public:
  using TStandIn::TStandIn;
  bool HasInstallablePackage() const override { return Installable; }
  bool Installable{true};
};

// Takes the registry's place of the user agent while it lives.
class TStandInUserAgent : public TStandIn, public IUserAgent {
public:
  TStandInUserAgent(const TAgentCreateArgs& AArgs, const QString& AStandsFor)
      : TStandIn(AArgs, AStandsFor) {
    Services().UserAgent = this;
  }
  ~TStandInUserAgent() override {
    if (Services().UserAgent == this) Services().UserAgent = nullptr;
  }
  QString GetUserID() const override { return UserID; }
  QString GetUserName() const override { return UserName; }
  bool GetLoggedIn() const override { return LoggedIn; }
  bool IsMember(const QString&) const override { return false; }
  bool CanChangePermission(const TRecord*) const override { return false; }
  bool CanWriteRecord(const TRecord*) const override { return false; }
  QString UserID{QStringLiteral("2")};
  QString UserName{QStringLiteral("anna@example.org")};
  bool LoggedIn{false};
};
