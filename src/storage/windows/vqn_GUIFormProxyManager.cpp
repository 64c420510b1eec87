/*
 * Builds the windows of the store managers: a factory picks the window class from the agent's
 * dynamic type, and each constructor adds its menu items and connects them. Most handlers do no
 * work themselves; they send a message to the window's own agent, to the remote manager or to the
 * system agent. The Configure methods run the inherited step first and then adjust visibility and
 * enabling, so a more derived window has the last word. Connection and modification state is asked
 * of the managers at each call instead of being kept here.
 */
#include "storage/windows/vqn_GUIFormProxyManager.h"

#include <QAction>
#include <QMenu>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_ProxyManager.h"
#include "storage/vqn_SystemAgent.h"

// ---- TGUIFormProxyManager ----

TGUIFormProxyManager::TGUIFormProxyManager(TAgent* AAgent) : TGUIFormAgentManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormProxyManager"));
  FMIDataBackupDatabase = AddDataItem("MIDataBackupDatabase", QStringLiteral("Backup Database"));
  connect(FMIDataBackupDatabase, &QAction::triggered, this, [this] { BackupDatabase(); });
}

// A cast to a base class also succeeds for its descendants, so a general test moved up would give
// a specialised manager the plainer window. A null agent fails each cast and ends in nullptr, like
// an agent of another kind.
QObject* TGUIFormProxyManager::MakeWindow(TAgent* AAgent) {
  // The most derived manager first.
  if (dynamic_cast<TRemoteProxyManager*>(AAgent))
    return MakeGUIForm<TGUIFormRemoteProxyManager>(AAgent);
  if (dynamic_cast<TSystemProxyManager*>(AAgent))
    return MakeGUIForm<TGUIFormSystemProxyManager>(AAgent);
  if (dynamic_cast<TUserProxyManager*>(AAgent))
    return MakeGUIForm<TGUIFormUserProxyManager>(AAgent);
  if (dynamic_cast<TLocalProxyManager*>(AAgent))
    return MakeGUIForm<TGUIFormLocalProxyManager>(AAgent);
  if (dynamic_cast<TProxyManager*>(AAgent)) return MakeGUIForm<TGUIFormProxyManager>(AAgent);
  return nullptr;
}

// Null when the agent is no proxy manager, so callers test the result before using it.
TProxyManager* TGUIFormProxyManager::ProxyManager() const {
  return dynamic_cast<TProxyManager*>(Agent());
}

// The menu owns the new action, so nothing here deletes it. The caller keeps the pointer and
// connects the signal.
QAction* TGUIFormProxyManager::AddDataItem(const char* AName, const QString& ACaption) {
  QAction* item = PopupMenuData()->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  return item;
}

QAction* TGUIFormProxyManager::AddRunItem(const char* AName, const QString& ACaption,
                                          const QString& AHint) {
  QAction* item = PopupMenuRun()->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  item->setStatusTip(AHint);
  return item;
}

// Without a user agent the answer is false, which keeps admin commands hidden.
bool TGUIFormProxyManager::IsSysAdmin() const {
  const IUserAgent* user = Services().UserAgent;
  return user && user->GetIsSysAdmin();
}

bool TGUIFormProxyManager::Connected() const {
  const TProxyManager* manager = ProxyManager();
  return manager && manager->Connected();
}

void TGUIFormProxyManager::BackupDatabase() {
  SendToAgent(msgBackupDatabase);
}

void TGUIFormProxyManager::ConfigureDataMenu() {
  TGUIFormAgentManager::ConfigureDataMenu();
  if (!FMIDataBackupDatabase) return;
  // Set after the inherited step, which could otherwise turn the entry visible again.
  MIDataSaveManagedAgents()->setVisible(false);
  FMIDataBackupDatabase->setVisible(true);
  FMIDataBackupDatabase->setEnabled(Connected());
}

void TGUIFormProxyManager::ConfigureRunMenu() {
  TGUIFormAgentManager::ConfigureRunMenu();
  // Hides the agent commands for all manager windows; the local variant shows "Make" again under
  // its own condition, which works only because it runs after this.
  for (QAction* item : {MIRunMakeAgent(), MIRunCloneAgent(), MIRunRenameAgent(), MIRunEraseAgent()})
    if (item) item->setVisible(false);
}

// ---- TGUIFormLocalProxyManager ----

TGUIFormLocalProxyManager::TGUIFormLocalProxyManager(TAgent* AAgent)
    : TGUIFormProxyManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormLocalProxyManager"));
  FMIDataSaveDatabase = AddDataItem("MIDataSaveDatabase", QStringLiteral("Save Database"));
  connect(FMIDataSaveDatabase, &QAction::triggered, this, [this] { SaveDatabase(); });
  // "Make" asks for a table instead of making an agent.
  disconnect(MIRunMakeAgent(), &QAction::triggered, this, nullptr);
  // The disconnect drops all connections of this signal to this window, so it must come first:
  // placed after this connect it would remove the new handler too, and without it one click would
  // also run the inherited one.
  connect(MIRunMakeAgent(), &QAction::triggered, this, [this] { MakeTable(); });
}

// Only checks the name and passes it on; the table itself is made by the agent that gets the
// message. Cancelling ends silently, while a malformed or existing name is reported and nothing is
// sent.
void TGUIFormLocalProxyManager::MakeTable() {
  const TProxyManager* manager = ProxyManager();
  if (!manager) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  if (!dialog.InputEdit(QStringLiteral("New Proxy"), QStringLiteral("Name of new database table:"),
                        QString()))
    return;
  // Input of "  Colors " goes on as "Colors"; blanks alone become empty and count as a cancel.
  const QString table = dialog.EditValue1().trimmed();
  if (table.isEmpty()) return;
  // The name becomes a file name and an SQL name.
  if (!IsSchemaIdentifier(table)) {
    ModalDialog().Inform(QStringLiteral("Error"),
                         QStringLiteral("Invalid table name \"") + table + QStringLiteral("\"."));
    return;
  }
  // Index 0 is a hit too, hence >= 0. A manager without a table list skips this check.
  if (manager->Tables() && manager->Tables()->IndexOf(table) >= 0) {
    ModalDialog().Inform(QStringLiteral("Error"), QStringLiteral("Table already exists."));
    return;
  }
  SendToAgent(msgMakeTable, 0, 0, nullptr, table);
}

void TGUIFormLocalProxyManager::SaveDatabase() {
  SendToAgent(msgSaveMetadata);
}

void TGUIFormLocalProxyManager::ConfigureDataMenu() {
  TGUIFormProxyManager::ConfigureDataMenu();
  if (!FMIDataSaveDatabase) return;
  const TProxyManager* manager = ProxyManager();
  // Offered only while there are modified proxies to save.
  FMIDataSaveDatabase->setEnabled(manager && manager->HasModifiedProxies());
}

void TGUIFormLocalProxyManager::ConfigureRunMenu() {
  TGUIFormProxyManager::ConfigureRunMenu();
  if (QAction* make = MIRunMakeAgent()) {
    // An admin on the agents page sees the entry; the same admin on another page, or another user
    // on this one, does not.
    make->setVisible(IsSysAdmin() && GetActivePage() == PageAgents());
    make->setEnabled(true);
  }
}

// ---- TGUIFormSystemProxyManager ----

TGUIFormSystemProxyManager::TGUIFormSystemProxyManager(TAgent* AAgent)
    : TGUIFormLocalProxyManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormSystemProxyManager"));
  FMIRunBuildCodeConstants =
      AddRunItem("MIRunBuildCodeConstants", QStringLiteral("Build Code Constants"));
  connect(FMIRunBuildCodeConstants, &QAction::triggered, this,
          [this] { SendToAgent(msgBuildCodeConstants); });
}

void TGUIFormSystemProxyManager::ConfigureRunMenu() {
  TGUIFormLocalProxyManager::ConfigureRunMenu();
  if (FMIRunBuildCodeConstants) FMIRunBuildCodeConstants->setVisible(true);
}

// ---- TGUIFormUserProxyManager ----

TGUIFormUserProxyManager::TGUIFormUserProxyManager(TAgent* AAgent)
    : TGUIFormLocalProxyManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormUserProxyManager"));
  FMIRunUploadProxies = AddRunItem("MIRunUploadProxies", QStringLiteral("Upload Proxies"));
  FMIRunUpdateRemoteTableDefinitions = AddRunItem(
      "MIRunUpdateRemoteTableDefinitions", QStringLiteral("Update Remote Table Definitions"));
  connect(FMIRunUploadProxies, &QAction::triggered, this,
          [this] { SendToAgent(msgUploadRecords); });
  // The user tables' definitions on the server are the remote manager's to update.
  connect(FMIRunUpdateRemoteTableDefinitions, &QAction::triggered, this, [this] {
    // The remote manager is looked up at the click, not captured when the window is built, and its
    // connection is tested again because it may have dropped since the menu was opened.
    if (TProxyManager* remote = RemoteManager(); remote && remote->Connected())
      Messenger()->Send(msgUpdateTableDefinitions, TContact(remote));
  });
  // The connection can change while the window is open, so the entries are brought up to date just
  // before the menu appears.
  connect(PopupMenuRun(), &QMenu::aboutToShow, this, [this] { ConfigureRunMenu(); });
}

// Null when there is no store directory or it is of another type; both callers handle that.
TProxyManager* TGUIFormUserProxyManager::RemoteManager() const {
  const auto* directory = dynamic_cast<const TStoreDirectory*>(Services().Stores);
  return directory ? directory->RemoteManager() : nullptr;
}

void TGUIFormUserProxyManager::ConfigureRunMenu() {
  TGUIFormLocalProxyManager::ConfigureRunMenu();
  for (QAction* item : {FMIRunUploadProxies, FMIRunUpdateRemoteTableDefinitions})
    if (item) item->setVisible(true);
  if (FMIRunUpdateRemoteTableDefinitions) {
    const TProxyManager* remote = RemoteManager();
    // Greyed while offline but still visible; the upload entry does not depend on this state.
    FMIRunUpdateRemoteTableDefinitions->setEnabled(remote && remote->Connected());
  }
}

// ---- TGUIFormRemoteProxyManager ----

TGUIFormRemoteProxyManager::TGUIFormRemoteProxyManager(TAgent* AAgent)
    : TGUIFormProxyManager(AAgent) {
  setObjectName(QStringLiteral("GUIFormRemoteProxyManager"));
  FMIRunConnect = AddRunItem("MIRunConnect", QStringLiteral("Connect (Work Online)"));
  FMIRunDisconnect = AddRunItem("MIRunDisconnect", QStringLiteral("Disconnect (Work Offline)"));
  FMIRunUpdateTableDefinitions =
      AddRunItem("MIRunUpdateTableDefinitions", QStringLiteral("Update Table Definitions"));
  connect(FMIRunConnect, &QAction::triggered, this, [this] { ChangeNetworkConnection(1); });
  connect(FMIRunDisconnect, &QAction::triggered, this, [this] { ChangeNetworkConnection(0); });
  connect(FMIRunUpdateTableDefinitions, &QAction::triggered, this,
          [this] { SendToAgent(msgUpdateTableDefinitions); });
  connect(PopupMenuRun(), &QMenu::aboutToShow, this, [this] { RunMenuPopup(); });
}

// ATag is 1 to connect and 0 to disconnect. The request goes to the system agent, not to this
// window's manager, and is dropped if there is no system agent.
void TGUIFormRemoteProxyManager::ChangeNetworkConnection(int ATag) {
  if (TSystemAgent* system = TSystemAgent::Instance())
    Messenger()->Send(msgChangeNetworkConnection, TContact(system), ATag);
}

void TGUIFormRemoteProxyManager::ConfigureRunMenu() {
  TGUIFormProxyManager::ConfigureRunMenu();
  RunMenuPopup();
}

void TGUIFormRemoteProxyManager::RunMenuPopup() {
  // The constructor creates the three items together, so this one test covers them all.
  if (!FMIRunConnect) return;
  const bool connected = Connected();
  // When connected, "Connect" is grey and the other two are enabled; when offline it is the
  // reverse, so exactly one of connect and disconnect can be chosen.
  FMIRunConnect->setEnabled(!connected);
  FMIRunDisconnect->setEnabled(connected);
  FMIRunUpdateTableDefinitions->setEnabled(connected);
}
