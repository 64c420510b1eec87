/*
 * Keeps the program's session with the remote database and, for an administrator, brings the
 * server's tables in line with the local ones. ConnectDatabase opens FConnection, the session that
 * most methods share; AfterConnect then compares the table definitions and may end the session
 * again. The first set-up and its repetition run on short-lived sessions of their own under the
 * server administrator's account. For the tables, UpdateTableDefinitions hands each local proxy to
 * UpdateDefinition, which sends CREATE or ALTER statements through SendDefinition and afterwards
 * renews views and triggers with SendGuards. Routines have to be in place before guards, and
 * tables before their guards.
 */
#include "storage/remote/vqn_RemoteProxyManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_LateLibraries.h"
#include "core/system/all_Passwords.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/remote/vqn_RemoteSchema.h"
#include "storage/vqn_ShippedTables.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// This column exists on the server only and has no local field definition. UpdateDefinition
// therefore treats it by name: it adds it to the Depot table and spares it when it looks for
// columns to drop.
const QString FieldFile = QStringLiteral("File");

// Null when no directory is registered or it is of another class, so callers test the result
// before they use it.
TStoreDirectory* RemoteProxyManagerDirectory() {
  return dynamic_cast<TStoreDirectory*>(Services().Stores);
}

// Without a user agent nobody counts as administrator, so the methods that change tables refuse.
bool IsAdministrator() {
  const IUserAgent* user = Services().UserAgent;
  return user && user->GetIsSysAdmin();
}

// The size in a type's parentheses; -1 without one.
int TypeSize(const QString& AType) {
  // Only a single number in parentheses matches: "varchar(40)" gives 40, while "text" and
  // "decimal(10,2)" give -1. Being static, the expression is compiled once.
  static const QRegularExpression size(QStringLiteral("\\((\\d+)\\)"));
  const QRegularExpressionMatch match = size.match(AType);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Cuts at the first parenthesis and then at the first blank, so that "varchar(40)" gives "varchar"
// and "int unsigned auto_increment" gives "int".
QString TypeBase(const QString& AType) {
  return AType.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0);
}

// A change from one column type to another that keeps every value.
bool KeepsValues(const QString& AFrom, const QString& ATo) {
  // UpdateDefinition passes both types normalized, so equal types are equal texts here. A false
  // result makes the change wait for the administrator's confirmation; a pair of types that no
  // rule below covers counts as losing data.
  if (AFrom == ATo) return true;
  const QString from = TypeBase(AFrom);
  const QString to = TypeBase(ATo);
  const QStringList texts{QStringLiteral("char"),       QStringLiteral("varchar"),
                          QStringLiteral("tinytext"),   QStringLiteral("text"),
                          QStringLiteral("mediumtext"), QStringLiteral("longtext")};
  const QStringList integers{QStringLiteral("tinyint"), QStringLiteral("smallint"),
                             QStringLiteral("mediumint"), QStringLiteral("int"),
                             QStringLiteral("bigint")};
  const QStringList blobs{QStringLiteral("blob"), QStringLiteral("mediumblob"),
                          QStringLiteral("longblob")};
  // Each list runs from the narrower to the wider type, and a position in it serves as rank. From
  // "int" (3) to "bigint" (4) passes the order test, from "mediumtext" (4) to "text" (3) does not.
  // Inserting a type at the wrong place would change which conversions need confirmation.
  for (const QStringList* family : {&texts, &integers, &blobs}) {
    const qsizetype a = family->indexOf(from);
    const qsizetype b = family->indexOf(to);
    if (a < 0 || b < 0) continue;
    // A signed column may hold negative numbers and an unsigned one numbers above the signed
    // range, so a change of sign is refused in both directions, whatever the widths.
    if (AFrom.contains(QLatin1String("unsigned")) != ATo.contains(QLatin1String("unsigned")))
      return false;
    if (a > b) return false;
    // Sizes decide only when both types name one: "varchar(40)" to "varchar(80)" passes, the
    // reverse fails. With "varchar(40)" to "text" the target gives -1, and the order of the family
    // alone has decided.
    const int sizeFrom = TypeSize(AFrom);
    const int sizeTo = TypeSize(ATo);
    return sizeFrom < 0 || sizeTo < 0 || sizeTo >= sizeFrom;
  }
  if (from == QLatin1String("float") && to == QLatin1String("double")) return true;
  if (from == QLatin1String("date") && to == QLatin1String("datetime")) return true;
  return false;
}

} // namespace

const TAgentClass* TRemoteProxyManager::StaticAgentClass() {
  // The static local registers the class at the first call; later calls return the same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TRemoteProxyManager, TProxyManager>();
  return cls;
}

TRemoteProxyManager::TRemoteProxyManager(const TAgentCreateArgs& AArgs) : TProxyManager(AArgs) {}

TRemoteProxyManager::~TRemoteProxyManager() {
  // The slot was given the list that FSQLText owns. It lets go of it here, before the members are
  // destroyed, so that it does not keep a pointer to a deleted list.
  if (TSlot* slot = SlotByName(QStringLiteral("SQL Text")))
    slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
  // The callback captured this manager. Cleared here, it cannot reach a half-destroyed object when
  // the connection goes down with the other members.
  if (FConnection) FConnection->OnConnectionLost = {};
}

void TRemoteProxyManager::ComposeIdentity() {
  TProxyManager::ComposeIdentity();
  FName = QStringLiteral("Remote Metadata Manager");
  // Makes this manager known to the store directory as the remote one; without a directory the
  // step is left out.
  if (TStoreDirectory* directory = RemoteProxyManagerDirectory()) directory->SetRemoteManager(this);
}

void TRemoteProxyManager::InitializeProperties() {
  TProxyManager::InitializeProperties();
  FRootClass = TRemoteProxy::StaticAgentClass();
  FCanRefresh = true;
}

void TRemoteProxyManager::CreateObjects() {
  // CreateSlots hands this list to the "SQL Text" slot, so it has to exist before the slots are
  // made.
  FSQLText = std::make_unique<TSafeStringList>();
  // One session per manager; the name keeps it apart from any other of the process.
  FConnection = std::make_unique<TRemoteConnection>(QStringLiteral("pemla-remote-") +
                                                    QString::number(quintptr(this), 16));
  FConnection->OnConnectionLost = [this](const QString& AError) { ConnectionLost(AError); };
  TProxyManager::CreateObjects();
}

void TRemoteProxyManager::CreateSlots() {
  TProxyManager::CreateSlots();
  FSlots
      ->AddSlotOrderedList(QStringLiteral("SQL Text"), QString(), FSQLText.get(), QString(), false)
      ->SetInitSavable(false);
}

void TRemoteProxyManager::RegisterTaskEvents() {
  AddManagerTask(msgConnectRemote, &TRemoteProxyManager::Response_ConnectRemote);
  AddManagerTask(msgUpdateRemoteDefinitions,
                 &TRemoteProxyManager::Response_UpdateRemoteDefinitions);
  // This message goes through the whole list of tables, whereas msgUpdateRemoteDefinitions updates
  // the one table whose proxy the message names.
  FTaskEvents->AddTask(msgUpdateTableDefinitions,
                       [this](TAgentMessage&) { UpdateTableDefinitions(); });
  TProxyManager::RegisterTaskEvents();
}

// ---- online state ----

bool TRemoteProxyManager::SystemOffline() const {
  // A missing system agent counts as offline, so that no connection is attempted without one.
  const ISystemAgent* system = Services().SystemAgent;
  return !system || !system->GetOnline();
}

void TRemoteProxyManager::SetSystemOnline(bool AValue) {
  if (TSystemAgent* system = TSystemAgent::Instance()) system->SetOnline(AValue);
}

void TRemoteProxyManager::NotifyUserAgent() {
  // The notice is queued, so the user agent handles it after the current call has returned. A user
  // agent that is no QObject cannot receive it and is passed over.
  if (auto* user = dynamic_cast<QObject*>(Services().UserAgent))
    QueueTo(msgConnectionChanged, user);
}

void TRemoteProxyManager::SlotValueChangedLogic(TSlot* ASlot) {
  TProxyManager::SlotValueChangedLogic(ASlot);
  // The system's online state follows the "Connected" slot, so that a change of the slot's value
  // from elsewhere reaches the system agent too.
  if (ASlot && ASlot->Name() == QLatin1String("Connected")) SetSystemOnline(ASlot->VBoolean());
}

// ---- connecting ----

void TRemoteProxyManager::ConnectDatabase() {
  // The settings are read anew at each call, so a changed file takes effect with the next attempt.
  // Missing or refused settings are reported even when the system is offline, because that test
  // comes after them.
  QString refusal;
  const TRemoteSettings settings = TRemoteSettings::Load(&refusal);
  if (!settings.IsConfigured()) {
    const QString text =
        refusal.isEmpty() ? QStringLiteral("No remote database is configured.") : refusal;
    SetConnectionError(text);
    // Said once: the program simply works on its local databases. The notice names the action,
    // the reason stands on the line below it.
    if (!FToldNotConfigured)
      FInformer->NotifySkipped(text + QStringLiteral(" PEMLA works on its local databases."),
                               QStringLiteral("Connecting to the remote database"));
    FToldNotConfigured = true;
    SetConnected(false);
    return;
  }
  // Offline by choice, or with a session open already, nothing is touched: neither the connected
  // state nor the last error changes.
  if (SystemOffline() || Connected()) return;
  // Override cursors belong to a GUI application. Under a plain core application the cast gives
  // null and both cursor calls are left out; they have to stay paired, since Qt keeps override
  // cursors on a stack.
  const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  const bool open = FConnection->Open(settings, error);
  if (cursor) QGuiApplication::restoreOverrideCursor();
  // The error text is set before the state, and success empties it. AfterConnect shows this text
  // to the user, so it must belong to the latest attempt.
  SetConnectionError(open ? QString() : error);
  SetConnected(open);
}

void TRemoteProxyManager::DisconnectDatabase() {
  // The error text is cleared only when an open session is closed on request. After a loss the
  // session is closed already, and the text telling the cause is left alone.
  if (FConnection->IsOpen()) {
    FConnection->Close();
    SetConnectionError(QString());
  }
  SetConnected(FConnection->IsOpen());
}

void TRemoteProxyManager::ConnectionLost(const QString& AError) {
  // Every later statement fails at once; the stores go when the running work is done, since one
  // of them may be the caller.
  FConnection->Close();
  FInformer->NotifyFailed(QStringLiteral("Remote database"),
                          QStringLiteral("Connection to remote database lost: ") + AError);
  // Queued, the disconnect runs from the event loop and not inside the statement that noticed the
  // loss. The error is set after Disconnect, because DisconnectDatabase may empty it.
  QMetaObject::invokeMethod(
      this,
      [this, AError] {
        Disconnect();
        SetConnectionError(AError);
      },
      Qt::QueuedConnection);
}

// Tries to connect once when there is no session and returns the resulting state. ANotify only
// decides whether a failure is shown in a dialog; the result is the same either way.
bool TRemoteProxyManager::CheckConnection(bool ANotify) {
  if (!Connected()) Connect();
  if (ANotify && !Connected()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Unable to connect with remote database."));
    dialog.Text().Add(QStringLiteral("Please try again later."));
    dialog.Inform(QStringLiteral("Remote connection failed"));
  }
  return Connected();
}

void TRemoteProxyManager::AfterConnect() {
  // Offline by choice no attempt was made, and there is nothing to tell.
  const bool attempted = !SystemOffline();
  // The offline state had to be read before this line: a failed attempt switches the system
  // offline here and would then look like the user's own choice, and its error dialog would not
  // appear.
  SetSystemOnline(Connected());
  NotifyUserAgent();
  if (!Connected()) {
    if (Finalized() && attempted) {
      TModalDialog& dialog = ModalDialog();
      dialog.Clear();
      dialog.Text().Add(QStringLiteral("Unable to connect to remote database."));
      dialog.Text().Add(QStringLiteral("Check your internet connection."));
      if (!ConnectionError().isEmpty()) dialog.Text().Add(ConnectionError());
      dialog.Inform(QStringLiteral("Error"));
    }
    return;
  }
  const QString closing =
      Finalized() ? QStringLiteral("Connection to remote database will be closed.") : QString();
  // The first table that differs decides, and the loop ends there in either case. The break also
  // matters because Disconnect may change the very list of agents being walked.
  for (TAgent* agent : FAgents->AgentsInOrder()) {
    auto* proxy = dynamic_cast<TRemoteProxy*>(agent);
    if (!proxy || proxy->EqualsLocalDefinition(closing)) continue;
    // The administrator stays, to bring the definitions in line.
    if (!IsAdministrator()) Disconnect();
    break;
  }
}

void TRemoteProxyManager::AfterDisconnect() {
  SetSystemOnline(Connected());
  NotifyUserAgent();
}

void TRemoteProxyManager::BuildTableList() {
  // Emptied first, so that without a session the list stays empty and no table of an earlier
  // connection remains in the slot.
  FTables->Clear();
  if (Connected()) {
    QString error;
    for (const QString& table : FConnection->Tables(&error))
      // Only tables of the schema: their names become statement texts.
      if (TProxy::TableNameToID(table) >= 0) FTables->Add(table);
    if (!error.isEmpty()) FInformer->NotifyFailed(QStringLiteral("Remote database"), error);
  }
  // The slot keeps its selected value while its index still lies within the new list; with an
  // index of 5 and only 4 tables left, the value is emptied.
  if (TSlot* slot = SlotByName(QStringLiteral("Tables")))
    slot->ChangeValueList(FTables.get(),
                          slot->ValueIndex() < FTables->Count() ? slot->Value() : QString(), true);
}

TProxy* TRemoteProxyManager::CreateProxy(const QString& ATableName) {
  return TProxy::Create<TRemoteProxy>(OwnerList(), this, ATableName);
}

void TRemoteProxyManager::AgentsChanged() {
  TProxyManager::AgentsChanged();
  QueueForAll(msgRemoteConnectionNotify);
}

void TRemoteProxyManager::AfterExitAllAgents() {
  TProxyManager::AfterExitAllAgents();
  QueueForAll(msgRemoteConnectionNotify);
}

void TRemoteProxyManager::Response_UserChanged(TAgentMessage& AMessage) {
  TProxyManager::Response_UserChanged(AMessage);
  // Before the manager is finalized the base class's answer is enough; afterwards the finalizing
  // step runs again for the changed user.
  if (Finalized()) DoFinalize();
}

void TRemoteProxyManager::Refresh() {
  // Two messages go to the managed agents in a fixed order, synchronizing before refreshing, so
  // that the refresh works on the state the first one left. The messenger is composed and
  // addressed anew for each.
  if (!Connected()) Connect();
  FMessenger->Compose(msgSynchronizeRemote);
  FMessenger->AddressManagedAgents(this);
  FMessenger->Send();
  FMessenger->Compose(msgRefresh);
  FMessenger->AddressManagedAgents(this);
  FMessenger->SetProgressText(QStringLiteral("Synchronizing with remote server"));
  FMessenger->Send();
}

void TRemoteProxyManager::Run() {
  // Goes first, because ConnectDatabase returns without an attempt while the system is offline.
  SetSystemOnline(true);
  if (!Connected()) Connect();
}

void TRemoteProxyManager::Response_ConnectRemote(TAgentMessage& AMessage) {
  // The system agent's notice of a switch undone since it was queued (a failed connection
  // switches back) would undo what came after it.
  const TSystemAgent* system = TSystemAgent::Instance();
  // Compares what the message asked for with the present state: Option1 of 1 while the system
  // agent is offline by now is dropped, and so is any other value while it is online. Messages
  // from other senders are carried out in every case.
  if (system && AgentOf(AMessage.Sender.data()) == system &&
      (AMessage.Option1 == 1) != system->GetOnline())
    return;
  if (AMessage.Option1 == 1)
    Connect();
  else
    Disconnect();
  // Brings the system agent back to what was achieved: a request to connect that failed leaves it
  // offline.
  if (TSystemAgent* agent = TSystemAgent::Instance()) agent->SetOffline(!Connected());
  // Who is logged in already (the administrator the set-up just made) is not asked again.
  const IUserAgent* account = Services().UserAgent;
  if (Connected() && !(account && account->GetLoggedIn()))
    if (auto* user = dynamic_cast<QObject*>(Services().UserAgent)) QueueTo(msgLogin, user);
}

// ---- setting up ----

bool TRemoteProxyManager::IsSetUp() const {
  // The "User" table stands for a finished set-up, and NeedsSetUp looks for the same table on its
  // own session.
  return Connected() && GetProxyByTable(QStringLiteral("User")) != nullptr;
}

// True means that the set-up should be offered. False with a text in ACause means that the
// question could not be answered, so a caller should not read it as "set up already".
bool TRemoteProxyManager::NeedsSetUp(QString& ACause) {
  ACause.clear();
  if (Connected()) return !IsSetUp();
  QString refusal;
  const TRemoteSettings settings = TRemoteSettings::Load(&refusal);
  // The set-up says what is missing in the settings.
  if (!settings.IsConfigured()) return true;
  // Asked on a session of its own: offline by choice stays offline.
  TRemoteConnection probe(QStringLiteral("pemla-probe-") + QString::number(quintptr(this), 16));
  QString error;
  const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Opened without a default database: before the set-up the database may not exist, and naming it
  // would make the connection itself fail.
  const bool open = probe.Open(settings, error, false);
  if (cursor) QGuiApplication::restoreOverrideCursor();
  if (!open) {
    ACause = error;
    // Only a refused account (the server says 1045, or 1698 for an account it does not know)
    // means that the set-up has not made it yet; an unreachable server tells nothing.
    return probe.OpenErrorCode() == 1045 || probe.OpenErrorCode() == 1698;
  }
  // A failed query gives an empty list, which would look like a missing table. The error is
  // therefore tested along with the list, here and in the result, so that only a list read without
  // error can prove the set-up missing.
  const bool layout = probe.Tables(&error).contains(QStringLiteral("User")) && error.isEmpty();
  probe.Close();
  if (!error.isEmpty()) ACause = error;
  return !layout && error.isEmpty();
}

// Does the checks and statements that the first set-up (AAgain false) and its repetition share.
// The checks come before the first definition is sent, so a refusal by one of them leaves the
// server as it was. The session has no default database, which is why the schema is named in the
// queries.
bool TRemoteProxyManager::RunSetUpStatements(TRemoteConnection& ASetup, bool AAgain,
                                             QString& AError) {
  const TStoreDirectory* directory = RemoteProxyManagerDirectory();
  const TProxyManager* users = directory ? directory->UserManager() : nullptr;
  const TProxy* local = users ? users->GetProxyByTable(QStringLiteral("User")) : nullptr;
  if (!local) {
    AError = QStringLiteral("The local user database has no table \"User\".");
    return false;
  }
  const TRemoteSchema schema(ASetup.DatabaseName());
  QSqlQuery anonymous(ASetup.Database());
  if (!ASetup.Exec(anonymous, {TRemoteSchema::AnonymousAccountsQuery(), {}},
                   QStringLiteral("SELECT anonymous accounts"), AError))
    return false;
  QStringList found;
  while (anonymous.next())
    found << anonymous.value(0).toString();
  if (!found.isEmpty()) {
    AError = QStringLiteral("The database server has anonymous accounts (") +
             found.join(QStringLiteral(", ")) +
             QStringLiteral("): a client gets in through them under any name it types, a PEMLA "
                            "account's too. Please remove them (DROP USER) and run the set-up "
                            "again.");
    return false;
  }
  // Asks for the table before counting its rows, since counting in a missing table would be an
  // error and not a zero.
  QSqlQuery accounts(ASetup.Database());
  if (!ASetup.Exec(accounts,
                   {QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE "
                                   "TABLE_SCHEMA=? AND TABLE_NAME='Account'"),
                    {schema.Secret()}},
                   QStringLiteral("SHOW TABLES Account"), AError))
    return false;
  bool existing = accounts.next() && accounts.value(0).toInt() > 0;
  if (existing) {
    QSqlQuery counted(ASetup.Database());
    if (!ASetup.Exec(counted,
                     {QStringLiteral("SELECT COUNT(*) FROM ") +
                          TSQLBuilder::QuoteIdentifier(schema.Secret()) +
                          QStringLiteral(".`Account`"),
                      {}},
                     QStringLiteral("SELECT COUNT(*) FROM Account"), AError))
      return false;
    // A table without rows counts as not set up. A first set-up that made the table but broke off
    // before it created the administrator can thus be started again.
    existing = counted.next() && counted.value(0).toInt() > 0;
  }
  // A first set-up makes the administrator, which a server with accounts has already.
  if (existing && !AAgain) {
    AError = QStringLiteral("The shared database is set up already: only its administrator "
                            "creates accounts. He runs the set-up again with \"Update Remote "
                            "Table Definitions\".");
    return false;
  }
  if (!existing && AAgain) {
    AError = QStringLiteral("The shared database is not set up yet.");
    return false;
  }
  // Ends at the first statement refused. MariaDB commits definition statements as they run, so
  // those before it stay in effect. The log gets only the first 60 characters of each.
  for (const QString& statement : schema.SetupStatements(local->FieldDefinitions()))
    if (!ASetup.ExecDefinition(statement, statement.left(60), AError)) return false;
  return true;
}

// Runs the set-up as the server's administrator, creates the first PEMLA administrator, stores
// that account in the settings and reconnects with it. A false result after the account was made
// does not mean an unchanged server: saving the settings or connecting may have failed.
bool TRemoteProxyManager::SetUpServer(const QString& AServerAccount, const QString& AServerPassword,
                                      const QString& AAccount, const QString& APassword,
                                      QString& AError) {
  QString refusal;
  TRemoteSettings settings = TRemoteSettings::Load(&refusal);
  if (!settings.IsConfigured()) {
    AError = refusal.isEmpty() ? QStringLiteral("No remote database is configured.") : refusal;
    return false;
  }
  // The first account's password is stored as its hash.
  if (!CryptoLibraryReady(&AError)) return false;
  // A copy, so that the server administrator's account never enters the settings that are saved
  // further down; host, port and database stay the same in both.
  TRemoteSettings server = settings;
  server.User = AServerAccount;
  server.Password = AServerPassword;
  bool ok = false;
  {
    // The prefix differs from that of the manager's own session: Qt replaces a connection when
    // another is added under the same name. The enclosing block ends this session before the
    // manager connects again.
    TRemoteConnection setup(QStringLiteral("pemla-setup-") + QString::number(quintptr(this), 16));
    if (setup.Open(server, AError, false)) {
      const TRemoteSchema schema(settings.Database);
      ok = RunSetUpStatements(setup, false, AError);
      if (ok) {
        // Declared in this inner block, the query is destroyed before its session is closed. Both
        // the password and its hash are bound as values, and the written text for the log names
        // the account only.
        QSqlQuery query(setup.Database());
        ok = setup.Exec(query,
                        {schema.CreateAccountCall(),
                         {AAccount, APassword, QStringLiteral("admin"), HashPassword(APassword)}},
                        QStringLiteral("CALL CreateAccount(") + AAccount + QStringLiteral(")"),
                        AError);
      }
      setup.Close();
    }
    server.Password.fill(QLatin1Char(' '));
  }
  if (!ok) return false;
  // From now on the program connects as the new administrator, never as the server's own.
  if (!TRemoteSettings::FromEnvironment()) {
    settings.User = AAccount;
    settings.Password = APassword;
    if (!settings.Save(AError)) return false;
  }
  // The order matters: a session under the earlier account ends first, and the system must be
  // online before Connect, or ConnectDatabase would return without trying.
  Disconnect();
  SetSystemOnline(true);
  Connect();
  if (!Connected()) {
    AError = ConnectionError();
    return false;
  }
  return true;
}

// Unlike SetUpServer it creates no account, saves no settings and leaves the manager's own session
// as it is. The database must hold accounts already, otherwise RunSetUpStatements refuses.
bool TRemoteProxyManager::RunSetUpAgain(const QString& AServerAccount,
                                        const QString& AServerPassword, QString& AError) {
  QString refusal;
  TRemoteSettings server = TRemoteSettings::Load(&refusal);
  if (!server.IsConfigured()) {
    AError = refusal.isEmpty() ? QStringLiteral("No remote database is configured.") : refusal;
    return false;
  }
  server.User = AServerAccount;
  server.Password = AServerPassword;
  TRemoteConnection setup(QStringLiteral("pemla-setup-") + QString::number(quintptr(this), 16));
  // The statements run only when the session opened, so AError holds the cause of whichever step
  // failed first.
  const bool ok = setup.Open(server, AError, false) && RunSetUpStatements(setup, true, AError);
  setup.Close();
  server.Password.fill(QLatin1Char(' '));
  return ok;
}

bool TRemoteProxyManager::SetUpIsCurrent() {
  // Without a connection there is nothing to compare, and true keeps the caller from offering a
  // set-up. With one, a failed query or an empty result counts as outdated, while a server newer
  // than this program counts as current.
  if (!Connected()) return true;
  const TRemoteSchema schema(FConnection->DatabaseName());
  QSqlQuery query(FConnection->Database());
  QString error;
  // A server set up before the version was kept has no such function.
  return FConnection->Exec(query, {schema.SetupVersionQuery(), {}},
                           QStringLiteral("SELECT SetupVersion()"), error) &&
         query.next() && query.value(0).toInt() >= TRemoteSchema::SetupVersion();
}

void TRemoteProxyManager::OfferSetUpAgain() {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.SetPassword(false);
  dialog.Text().Add(QStringLiteral(
      "The shared database was set up by an earlier release of PEMLA. To run its set-up again, "
      "enter the account and password of the database server's own administrator; they are used "
      "once and stored nowhere. Accounts, tables and records stay as they are."));
  dialog.SetAllowEmptyEditValue1(false);
  dialog.SetAllowEmptyEditValue2(false);
  dialog.SetEditCaption1(QStringLiteral("Server administrator"));
  dialog.SetEditCaption2(QStringLiteral("Password"));
  // Any answer but the first button leaves the server untouched and is noted as skipped.
  // UpdateTableDefinitions goes on with the tables in either case.
  if (dialog.InputLogin(QStringLiteral("Run set-up again"), QString()) != drFirst) {
    FInformer->NotifySkipped(QStringLiteral("Remote database"),
                             QStringLiteral("The set-up was not run again."));
    return;
  }
  const QString account = dialog.EditValue1();
  QString password = dialog.EditValue2();
  // The dialog's field is emptied as soon as its text has been taken, before the set-up runs and
  // the dialog is shown again with the outcome.
  dialog.SetEditValue2(QString());
  QString error;
  const bool done = RunSetUpAgain(account, password, error);
  password.fill(QLatin1Char(' '));
  dialog.Clear();
  if (!done) {
    dialog.Text().Add(QStringLiteral("Unable to run the set-up of the shared database again."));
    dialog.Text().Add(error);
    dialog.Inform(QStringLiteral("Error"));
    return;
  }
  FInformer->NotifyDone(QStringLiteral("Remote database"),
                        QStringLiteral("The set-up was run again."));
  dialog.Text().Add(QStringLiteral("The set-up of the shared database was run again."));
  dialog.Text().Add(QStringLiteral("Its procedures are those of this release."));
  dialog.Inform(QStringLiteral("Information"));
}

void TRemoteProxyManager::PrepareTables() {
  // Both conditions are needed: the steps below change tables and write a row under the session's
  // own account.
  if (!Connected() || !IsAdministrator()) return;
  UpdateTableDefinitions();
  // The common division, which every user belongs to, so that records can be published to all.
  QSqlQuery query(FConnection->Database());
  QString error;
  if (!FConnection->Columns(QStringLiteral("Division")).isEmpty()) {
    // MariaDB takes a 0 written to an auto-increment column as a request for the next number. With
    // this mode added to the session the row below really gets ID 0.
    FConnection->ExecDefinition(
        QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO')"),
        QStringLiteral("SET sql_mode"), error);
    // IGNORE makes the step repeatable: a row with ID 0 that is there already keeps its name and
    // other values.
    FConnection->Exec(query,
                      {QStringLiteral("INSERT IGNORE INTO `Division` (`ID`, `Name_EN`, `AdminID`, "
                                      "`Modified`) VALUES (0, ?, '1', NOW())"),
                       {QStringLiteral("All users")}},
                      QStringLiteral("INSERT INTO Division (ID, Name_EN, AdminID) VALUES (0, 'All "
                                     "users', '1')"),
                      error);
  }
  // Comes after the updates, which may have created tables that had no proxy before.
  CompileProxies();
  QueueForAll(msgRemoteConnectionNotify);
}

// Checks the name, lets the server's procedure make the account and its role, then fetches the ID
// the server gave it. ANewID is emptied first, so it stays empty when a check or the procedure
// fails.
bool TRemoteProxyManager::CreateAccount(const QString& AAccount, const QString& APassword,
                                        const QString& ARole, QString& ANewID, QString& AError) {
  ANewID.clear();
  if (!Connected()) {
    AError = QStringLiteral("Remote database disconnected.");
    return false;
  }
  // Said here in the program's words; the server refuses both by itself as well.
  if (!TRemoteSchema::IsPlainAccountName(AAccount)) {
    AError = QStringLiteral("An account name may hold only the letters A to Z, digits and "
                            ". _ + @ -.");
    return false;
  }
  if (const auto* accounts = dynamic_cast<TRemoteProxy*>(GetProxyByTable(QStringLiteral("User"))))
    if (const QString taken = accounts->TakenAccountName(AAccount, QString()); !taken.isEmpty()) {
      AError = QStringLiteral("Account \"") + taken + QStringLiteral("\" already exists.");
      return false;
    }
  if (!CryptoLibraryReady(&AError)) return false;
  const TRemoteSchema schema(FConnection->DatabaseName());
  QSqlQuery query(FConnection->Database());
  if (!FConnection->Exec(
          query,
          {schema.CreateAccountCall(), {AAccount, APassword, ARole, HashPassword(APassword)}},
          QStringLiteral("CALL CreateAccount(") + AAccount + QStringLiteral(", ") + ARole +
              QStringLiteral(")"),
          AError))
    return false;
  // The ID is read from a user variable, which MariaDB keeps per session: the query has to run on
  // the same connection as the call before it. The account exists by now, even if this reading
  // fails.
  QSqlQuery id(FConnection->Database());
  if (!FConnection->Exec(id, {QStringLiteral("SELECT @pemla_new_id"), {}},
                         QStringLiteral("SELECT @pemla_new_id"), AError) ||
      !id.next()) {
    // A query that succeeds but returns no row leaves AError empty, so the failure gets a text of
    // its own.
    if (AError.isEmpty()) AError = QStringLiteral("The server gave the new account no ID.");
    return false;
  }
  ANewID = id.value(0).toString();
  // The account table is read whole: the new name joins the lists at once.
  if (TProxy* accounts = GetProxyByTable(QStringLiteral("User"))) accounts->Refresh();
  return true;
}

bool TRemoteProxyManager::ChangePassword(const QString& APassword, const QString& AHash,
                                         QString& AError) {
  // True means that the server took the new password. It is returned even when the settings file
  // could not be written afterwards; AError then holds the text, so a caller should look at it
  // after success too.
  if (!Connected()) {
    AError = QStringLiteral("Remote database disconnected.");
    return false;
  }
  const TRemoteSchema schema(FConnection->DatabaseName());
  QSqlQuery query(FConnection->Database());
  // The written text masks both values, because it goes into the statement log.
  if (!FConnection->Exec(query, {schema.ChangePasswordCall(), {APassword, AHash}},
                         QStringLiteral("CALL ChangePassword('*****', '*****')"), AError))
    return false;
  // The next connection needs the new password: the settings file gets it. Settings from the
  // environment are the installation's to change.
  if (TRemoteSettings::FromEnvironment()) {
    FInformer->NotifySkipped(QStringLiteral("Password changed on the server; PEMLA_DB_PASSWORD "
                                            "must name the new one."),
                             QStringLiteral("Saving the new password in the settings"));
    return true;
  }
  QString refusal;
  // The stored settings are loaded again and only the password is replaced, so that host,
  // database, CA and the other values are written back as they were.
  TRemoteSettings settings = TRemoteSettings::Load(&refusal);
  settings.Password = APassword;
  if (!settings.IsConfigured() || !settings.Save(AError)) {
    // When the settings could not be loaded, Save was not called and AError is still empty; the
    // cause is then the one Load gave.
    if (AError.isEmpty()) AError = refusal;
    AError = QStringLiteral("Password changed on the server, but the settings file keeps the "
                            "old one: ") +
             AError;
    FInformer->NotifyFailed(QStringLiteral("Remote database"), AError);
  }
  return true;
}

// ---- backup ----

void TRemoteProxyManager::BackupDatabase() {
  if (!Connected()) return;
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString folder =
      system ? system->SystemMetadataBackupFolder()
             : TSystemAgent::DataFolder() + QStringLiteral("/_system/Metadata/Backups");
  const QString file = folder + QLatin1Char('/') +
                       TSystemAgent::TimeStampBackupFileName(QStringLiteral("remote.sql"));
  // The progress is opened by the first report and not before, so a dump that fails at its start
  // does not show one.
  bool started = false;
  const auto progress = [&started](int APercent) {
    if (!started) Progress().Init(100, QStringLiteral("Backing up remote database"), true);
    started = true;
    Progress().Update(APercent);
  };
  QString error;
  // The dump starts only once the folder exists. If the folder cannot be made, no error text is
  // set, and the message below names the folder as the cause.
  const bool written = QDir().mkpath(folder) && FConnection->Dump(file, progress, error);
  Progress().Stop();
  if (written) {
    FLastBackupFile = file;
    FInformer->NotifyDone(QStringLiteral("Backup file: ") + file);
    return;
  }
  const std::runtime_error cause(
      (error.isEmpty() ? QStringLiteral("Folder not available.") : error).toStdString());
  FInformer->NotifyFailed(file, QStringLiteral("Unable to write backup file."), &cause);
}

// ---- table definitions ----

bool TRemoteProxyManager::SendDefinition(const QString& ATable, const QStringList& ALines,
                                         const QString& ASql) {
  // ALines is the readable form for the "SQL Text" list and the log, ASql the quoted statement
  // that is sent. The text joins the list before the statement runs, so refused statements can be
  // read there too.
  const QString text = ALines.join(QLatin1Char('\n'));
  FSQLText->Add(text);
  if (TSlot* slot = SlotByName(QStringLiteral("SQL Text"))) {
    slot->ChangeValueList(FSQLText.get(), true);
    slot->CheckAll(true);
  }
  QString error;
  if (FConnection->ExecDefinition(ASql, text, error)) return true;
  const std::runtime_error cause(error.toStdString());
  FInformer->NotifyFailed(ATable, QStringLiteral("Unable to execute SQL command."), &cause);
  return false;
}

// Compares one local table with its remote counterpart and creates or alters the latter. The
// result is false when a check or a statement failed, and the user has been told by then;
// declining changes that lose data is no failure.
bool TRemoteProxyManager::UpdateDefinition(const TProxy* ALocalProxy) {
  if (!ALocalProxy) return false;
  if (!Connected()) {
    FInformer->NotifyFailed(QStringLiteral("No connection to SQL server."));
    return false;
  }
  const QString table = ALocalProxy->TableName();
  if (!IsAdministrator()) {
    FInformer->NotifySkipped(table, QStringLiteral("Only the system administrator may change "
                                                   "remote table definitions."));
    return false;
  }
  // Names become statement texts: only the schema's tables and plain field names.
  if (TProxy::TableNameToID(table) < 0) {
    FInformer->NotifyFailed(table, QStringLiteral("Invalid database table: ") + table);
    return false;
  }
  const TFieldDefinitionList* fields = ALocalProxy->FieldDefinitions();
  // All names are tested before the first statement is built, so an unusable one stops the table
  // as a whole and no part of it is sent.
  for (qsizetype i = 0; i < fields->Count(); ++i)
    if (!IsSchemaIdentifier(fields->FieldDefinitions(i)->FieldName())) {
      FInformer->NotifyFailed(table, QStringLiteral("Invalid field name \"") +
                                         fields->FieldDefinitions(i)->FieldName() +
                                         QStringLiteral("\"."));
      return false;
    }
  const auto q = [](const QString& AName) { return TSQLBuilder::QuoteIdentifier(AName); };
  const TRemoteSchema schema(FConnection->DatabaseName());
  // The tables live in the data schema; the accounts' own table is the setup's.
  if (table == QLatin1String("User")) {
    const TRemoteProxy* accounts = dynamic_cast<const TRemoteProxy*>(GetProxyByTable(table));
    if (accounts && !const_cast<TRemoteProxy*>(accounts)->EqualsLocalDefinition(QString()))
      FInformer->NotifySkipped(table, QStringLiteral("The account table is changed only by the "
                                                     "server's setup."));
    return true;
  }
  const QString qualified = q(schema.Data()) + QLatin1Char('.') + q(table);
  const auto localType = [&table, fields](qsizetype AIndex) {
    return RemoteColumnType(table, fields->FieldDefinitions(AIndex), AIndex);
  };
  QString error;
  // An empty list means a missing table only when no error came with it. The error is tested
  // first, since a failed query would otherwise lead to the CREATE branch.
  const QList<TRemoteColumn> remote = FConnection->Columns(table, &error, schema.Data());
  if (!error.isEmpty()) {
    FInformer->NotifyFailed(table, error);
    return false;
  }
  if (remote.isEmpty()) {
    // The two lists grow side by side: lines for reading, with plain names and commas, and columns
    // for sending, with quoted names joined later. A column added to one has to be added to the
    // other, or the log would not show what was sent.
    QStringList lines{QStringLiteral("-- Creating new table: ") + table,
                      QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (")};
    QStringList columns;
    for (qsizetype i = 0; i < fields->Count(); ++i) {
      const QString name = fields->FieldDefinitions(i)->FieldName();
      lines << name + QLatin1Char(' ') + localType(i) + QLatin1Char(',');
      columns << q(name) + QLatin1Char(' ') + localType(i);
    }
    // The depot's files travel in a column of their own, up to the depot's size.
    if (table == QLatin1String("Depot")) {
      lines << QStringLiteral("File mediumblob,");
      columns << q(FieldFile) + QStringLiteral(" mediumblob");
    }
    lines << TRemoteSchema::VersionColumn() + QLatin1Char(' ') +
                 TRemoteSchema::VersionColumnType() + QLatin1Char(',');
    columns << q(TRemoteSchema::VersionColumn()) + QLatin1Char(' ') +
                   TRemoteSchema::VersionColumnType();
    lines << QStringLiteral("PRIMARY KEY (ID)") << QStringLiteral(")");
    // Text in any script; the administrator's account is "1", so the server numbers from 2.
    QString options = QStringLiteral(" DEFAULT CHARSET=utf8mb4");
    if (table == QLatin1String("User")) options += QStringLiteral(" AUTO_INCREMENT=2");
    // Each step needs the one before: guards are made for an existing table, and the depot's
    // guards are renewed once the new table is complete.
    return SendDefinition(table, lines,
                          QStringLiteral("CREATE TABLE IF NOT EXISTS ") + qualified +
                              QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                              QStringLiteral(", PRIMARY KEY (") + q(QStringLiteral("ID")) +
                              QStringLiteral("))") + options) &&
           SendGuards(table) && GuardDepotOf(table);
  }
  // Gives null for a name the server does not have. The comparison minds upper and lower case.
  const auto remoteColumn = [&remote](const QString& AName) -> const TRemoteColumn* {
    for (const TRemoteColumn& column : remote)
      if (column.Name == AName) return &column;
    return nullptr;
  };
  // One change within an ALTER TABLE: Text is shown and logged, Sql is sent, and LosesData marks
  // those that need the administrator's confirmation.
  struct TClause {
    QString Text;
    QString Sql;
    bool LosesData{false};
  };
  QList<TClause> added;
  QList<TClause> dropped;
  QList<TClause> changed;
  for (qsizetype i = 0; i < fields->Count(); ++i) {
    const QString name = fields->FieldDefinitions(i)->FieldName();
    const TRemoteColumn* column = remoteColumn(name);
    const QString type = localType(i);
    if (!column) {
      // The column goes after its local predecessor, which may be added by the same statement:
      // with A, B, C locally and only A remotely the clauses read "ADD B AFTER A, ADD C AFTER B",
      // and the server carries them out from left to right. A missing first field has no
      // predecessor and goes to the end.
      TClause clause{QStringLiteral("ADD ") + name + QLatin1Char(' ') + type,
                     QStringLiteral("ADD ") + q(name) + QLatin1Char(' ') + type};
      if (i > 0) {
        const QString previous = fields->FieldDefinitions(i - 1)->FieldName();
        clause.Text += QStringLiteral(" AFTER ") + previous;
        clause.Sql += QStringLiteral(" AFTER ") + q(previous);
      }
      added << clause;
    } else if (NormalizeColumnType(type) != column->Type) {
      // Columns gives normalized types, so the local one is normalized for the comparison:
      // "int(11)" and "int" make no change. CHANGE names the column twice because it could also
      // rename it; here the name stays and only the type differs.
      changed << TClause{QStringLiteral("CHANGE ") + name + QLatin1Char(' ') + name +
                             QLatin1Char(' ') + type,
                         QStringLiteral("CHANGE ") + q(name) + QLatin1Char(' ') + q(name) +
                             QLatin1Char(' ') + type,
                         !KeepsValues(column->Type, NormalizeColumnType(type))};
    }
  }
  // A depot made before its files travelled with it gets their column.
  if (table == QLatin1String("Depot") && !remoteColumn(FieldFile))
    added << TClause{QStringLiteral("ADD File mediumblob"),
                     QStringLiteral("ADD ") + q(FieldFile) + QStringLiteral(" mediumblob")};
  // A table made before the server counted its rows' writes gets the count.
  if (!remoteColumn(TRemoteSchema::VersionColumn()))
    added << TClause{QStringLiteral("ADD ") + TRemoteSchema::VersionColumn() + QLatin1Char(' ') +
                         TRemoteSchema::VersionColumnType(),
                     QStringLiteral("ADD ") + q(TRemoteSchema::VersionColumn()) + QLatin1Char(' ') +
                         TRemoteSchema::VersionColumnType()};
  // What the server has and the local table lacks is to be dropped, which always counts as losing
  // data. The file and version columns have no local field and would be dropped at each update
  // without this exception.
  for (const TRemoteColumn& column : remote)
    if (column.Name != FieldFile && column.Name != TRemoteSchema::VersionColumn() &&
        fields->IndexOfFieldName(column.Name) < 0)
      dropped << TClause{QStringLiteral("DROP ") + column.Name,
                         QStringLiteral("DROP ") + q(column.Name), true};
  // What would lose data is shown first and sent only when confirmed.
  QStringList losing;
  // Added columns lose nothing and are not asked about.
  for (const QList<TClause>* group : {&dropped, &changed})
    for (const TClause& clause : *group)
      if (clause.LosesData) losing << clause.Text;
  bool confirmed = losing.isEmpty();
  if (!confirmed) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Updating the remote table ") + table +
                      QStringLiteral(" would lose data:"));
    for (const QString& line : std::as_const(losing))
      dialog.Text().Add(line);
    dialog.Text().Add(QStringLiteral("Apply these changes?"));
    dialog.TextYes().Add(QStringLiteral("Yes, change the remote table."));
    dialog.TextNo().Add(QStringLiteral("No, keep the remote columns."));
    confirmed = dialog.Yes(QStringLiteral("Confirmation"));
    // Declining holds back only the clauses that lose data. Additions and widened types are still
    // sent below.
    if (!confirmed)
      FInformer->NotifySkipped(table,
                               QStringLiteral("Not applied: ") + losing.join(QStringLiteral("; ")));
  }
  bool ok = true;
  bool altered = false;
  // Each group becomes one ALTER TABLE of its own, so a refused change of type does not undo the
  // columns added before it.
  for (const QList<TClause>* group : {&added, &dropped, &changed}) {
    QStringList lines{QStringLiteral("ALTER TABLE ") + table};
    QStringList sql;
    for (const TClause& clause : *group) {
      if (clause.LosesData && !confirmed) continue;
      // The comma goes to the line before the new clause, but not to the "ALTER TABLE" heading:
      // with two clauses only the first one ends in a comma.
      if (lines.size() > 1) lines.last() += QLatin1Char(',');
      lines << clause.Text;
      sql << clause.Sql;
    }
    if (sql.isEmpty()) continue;
    // The call stands before "&& ok" so that it runs even after an earlier group failed; the other
    // way round the remaining groups would be skipped.
    ok = SendDefinition(table, lines,
                        QStringLiteral("ALTER TABLE ") + qualified + QLatin1Char(' ') +
                            sql.join(QStringLiteral(", "))) &&
         ok;
    // Set even when the statement was refused, since another group may have gone through; the
    // guards are then renewed from the columns the server really has.
    altered = true;
  }
  // A view keeps the columns it was made with: it follows the table, and so do the guards.
  if (altered || !GuardsComplete(table)) ok = SendGuards(table) && ok;
  // Runs whatever the steps before gave, for the same reason as above, while an earlier failure
  // still shows in the result.
  if (altered) ok = GuardDepotOf(table) && ok;
  return ok;
}

bool TRemoteProxyManager::GuardDepotOf(const QString& ATable) {
  // The depot's guards name the library tables there are: a new or changed one joins them.
  if (ATable == QLatin1String("Depot")) return true;
  const TRemoteSchema schema(FConnection->DatabaseName());
  QString error;
  bool library = false;
  // The column "PermWriteLib" is what makes a table a library table, here as in the query of
  // SendGuards.
  for (const TRemoteColumn& column : FConnection->Columns(ATable, &error, schema.Data()))
    library = library || column.Name == QLatin1String("PermWriteLib");
  if (!library || FConnection->Columns(QStringLiteral("Depot"), &error, schema.Data()).isEmpty())
    return true;
  return SendGuards(QStringLiteral("Depot"));
}

// Any doubt, a failed query included, gives false, and UpdateDefinition then makes the guards
// again. A change in the number of triggers per table, or in how many of them count versions, has
// to be followed in the numbers compared here.
bool TRemoteProxyManager::GuardsComplete(const QString& ATable) {
  const TRemoteSchema schema(FConnection->DatabaseName());
  QString error;
  // Without a schema Columns describes the view. A table whose view is missing needs its guards,
  // however many triggers it has.
  const QList<TRemoteColumn> view = FConnection->Columns(ATable, &error);
  if (view.isEmpty()) return false;
  QSqlQuery query(FConnection->Database());
  const TSQLStatement statement{
      QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TRIGGERS WHERE "
                     "EVENT_OBJECT_SCHEMA=? AND EVENT_OBJECT_TABLE=?"),
      {schema.Data(), ATable}};
  if (!FConnection->Exec(query, statement, QStringLiteral("SHOW TRIGGERS ") + ATable, error) ||
      !query.next() || query.value(0).toInt() != 3)
    return false;
  // Triggers made before the table counted its writes do not count them.
  const QList<TRemoteColumn> data = FConnection->Columns(ATable, &error, schema.Data());
  const bool versioned = std::any_of(data.cbegin(), data.cend(), [](const TRemoteColumn& AColumn) {
    return AColumn.Name == TRemoteSchema::VersionColumn();
  });
  if (versioned) {
    QSqlQuery counting(FConnection->Database());
    const TSQLStatement counted{
        QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TRIGGERS WHERE "
                       "EVENT_OBJECT_SCHEMA=? AND EVENT_OBJECT_TABLE=? AND ACTION_STATEMENT LIKE "
                       "CONCAT('%', ?, '%')"),
        {schema.Data(), ATable, TRemoteSchema::VersionColumn()}};
    // Two of the table's three triggers must mention the version column; fewer mean that they were
    // made before the column existed.
    if (!FConnection->Exec(counting, counted, QStringLiteral("SHOW TRIGGERS ") + ATable, error) ||
        !counting.next() || counting.value(0).toInt() != 2)
      return false;
  }
  if (ATable != QLatin1String("Depot")) return true;
  // A depot guarded before its files were bound to the library right gets that right now.
  QSqlQuery library(FConnection->Database());
  const TSQLStatement bound{
      QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TRIGGERS WHERE "
                     "EVENT_OBJECT_SCHEMA=? AND EVENT_OBJECT_TABLE=? AND ACTION_STATEMENT LIKE "
                     "'%MayWriteAs%'"),
      {schema.Data(), ATable}};
  return FConnection->Exec(library, bound, QStringLiteral("SHOW TRIGGERS ") + ATable, error) &&
         library.next() && library.value(0).toInt() == 3;
}

// Builds the view and triggers of a table from the columns it has on the server at this moment, so
// it must run after the table was changed. The variable error steers the whole method: once it is
// set, no further guard is sent, and the end reports it.
bool TRemoteProxyManager::SendGuards(const QString& ATable) {
  const TRemoteSchema schema(FConnection->DatabaseName());
  QString error;
  QStringList columns;
  for (const TRemoteColumn& column : FConnection->Columns(ATable, &error, schema.Data()))
    columns << column.Name;
  if (columns.isEmpty()) error = QStringLiteral("Remote table not found: ") + ATable;
  QList<TRemoteSchema::TLibraryTable> libraries;
  if (ATable == QLatin1String("Depot") && error.isEmpty()) {
    // Only the depot needs this list. For each library table it holds the name, the table's number
    // as text and whether the table has a "UserID" column, which the inner count tells as 0 or
    // more.
    QSqlQuery query(FConnection->Database());
    const TSQLStatement statement{
        QStringLiteral("SELECT c.TABLE_NAME, (SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS u "
                       "WHERE u.TABLE_SCHEMA = c.TABLE_SCHEMA AND u.TABLE_NAME = c.TABLE_NAME AND "
                       "u.COLUMN_NAME = 'UserID') FROM INFORMATION_SCHEMA.COLUMNS c WHERE "
                       "c.TABLE_SCHEMA=? AND c.COLUMN_NAME='PermWriteLib' ORDER BY c.TABLE_NAME"),
        {schema.Data()}};
    if (FConnection->Exec(query, statement, QStringLiteral("SHOW LIBRARY TABLES"), error))
      while (query.next()) {
        const QString name = query.value(0).toString();
        // Only tables of the schema: their names go into the guard's text.
        const qint32 id = TProxy::TableNameToID(name);
        if (id >= 0)
          libraries << TRemoteSchema::TLibraryTable{name, QString::number(id),
                                                    query.value(1).toInt() > 0};
      }
  }
  // Triggers keep the mode they were made in: made in the set-up's, the session's own restored.
  QString restore;
  // The session's mode is kept in a user variable on the server, so saving, pinning and restoring
  // must all happen on this one session.
  if (error.isEmpty())
    FConnection->ExecDefinition(QStringLiteral("SET @pemla_sql_mode = @@SESSION.sql_mode"),
                                QStringLiteral("SET @pemla_sql_mode"), error);
  if (error.isEmpty())
    FConnection->ExecDefinition(TRemoteSchema::PinModeStatement(), QStringLiteral("SET sql_mode"),
                                error);
  for (const QString& statement : schema.GuardStatements(ATable, columns, libraries)) {
    if (!error.isEmpty()) break;
    FConnection->ExecDefinition(statement, statement, error);
  }
  // Runs after a failure too, so that later statements of this session do not work in the pinned
  // mode. Its own error goes into a separate variable and cannot replace the one reported below.
  FConnection->ExecDefinition(QStringLiteral("SET SESSION sql_mode = @pemla_sql_mode"),
                              QStringLiteral("SET sql_mode"), restore);
  if (error.isEmpty()) return true;
  const std::runtime_error cause(error.toStdString());
  FInformer->NotifyFailed(ATable, QStringLiteral("Unable to guard the remote table."), &cause);
  return false;
}

void TRemoteProxyManager::UpdateTableDefinitions() {
  const TStoreDirectory* directory = RemoteProxyManagerDirectory();
  const TProxyManager* users = directory ? directory->UserManager() : nullptr;
  if (!users) return;
  // The routines the tables' guards call come first.
  if (IsAdministrator() && !SetUpIsCurrent()) OfferSetUpAgain();
  // The tables come from the local user manager: its proxies are the pattern that the remote
  // tables follow.
  const QList<TAgent*> proxies = users->Agents()->AgentsInOrder();
  Progress().Init(int(proxies.size()), QStringLiteral("Updating remote table definitions"), true);
  for (TAgent* agent : proxies) {
    // Breaking off works between tables only; those already done keep their changes.
    if (Progress().IncCheckBreakByUser()) break;
    // The result is not needed, because UpdateDefinition reports its own failures, and one table's
    // failure does not keep the next from being updated.
    if (const auto* proxy = dynamic_cast<const TProxy*>(agent)) UpdateDefinition(proxy);
  }
  Progress().Stop();
}

void TRemoteProxyManager::Response_UpdateRemoteDefinitions(TAgentMessage& AMessage) {
  // The agent named in the message goes before its sender. A remote proxy is passed over, since
  // the update takes its pattern from a local table.
  const TAgent* agent = AgentOf(AMessage.Agent.data());
  if (!agent) agent = AgentOf(AMessage.Sender.data());
  const auto* local = dynamic_cast<const TProxy*>(agent);
  if (local && !local->IsRemoteStore()) UpdateDefinition(local);
}
