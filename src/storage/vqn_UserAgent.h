// The user agent (TUserAgent): who works with the program, whether the password was verified in
// this run, the divisions, every permission question, and the login, logout and account dialogs.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Services.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class TModalDialog;
class TProxy;
class TRecord;

// The permission tokens of a user: "U" + user ID and "D" + division ID, each once.
class TPermissionList : public TReportingStringList {
public:
  void AddUser(const QString& AID);
  void AddDomain(const QString& AID);
  // False for an empty text; else true as soon as a token of the list, in list order, is among
  // the comma-separated parts of the permission text.
  bool Check(const QString& APermissions) const;
};

// What the user agent asks of the remote store manager before it writes an account: a connection
// test that tells the user when there is none.
class IRemoteConnectionCheck {
public:
  virtual ~IRemoteConnectionCheck() = default;
  virtual bool CheckConnection(bool ANotify) = 0;
  // Whether the connected server holds the shared database's guarded layout.
  virtual bool IsSetUp() const = 0;
  // Whether the shared database must still be set up: connected, its layout is missing; not
  // connected (offline too), the configured account is refused by the server or the layout is
  // missing. False with ACause set when the server cannot be asked at all.
  virtual bool NeedsSetUp(QString& ACause) = 0;
  virtual bool SetUpServer(const QString& AServerAccount, const QString& AServerPassword,
                           const QString& AAccount, const QString& APassword, QString& AError) = 0;
  // The tables of the shared database made from the local ones, by the first administrator.
  virtual void PrepareTables() = 0;
  virtual bool CreateAccount(const QString& AAccount, const QString& APassword,
                             const QString& ARole, QString& ANewID, QString& AError) = 0;
  // The logged-in account's password changed on the server together with its hash, and in the
  // settings file the program connects with; false with the cause, and then nothing changed.
  virtual bool ChangePassword(const QString& APassword, const QString& AHash, QString& AError) = 0;
};

class TUserAgent : public TAgent, public IUserAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TUserAgent(const TAgentCreateArgs& AArgs);
  ~TUserAgent() override;
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }

  // The live user agent; nil when there is none.
  static TUserAgent* Instance();

  // Properties.
  QString GetUserID() const override;
  int UserIDInt() const;
  QString UserName() const;
  QString GetUserName() const override { return UserName(); }
  bool GetLoggedIn() const override { return FPasswordChecked; }
  bool LoggedOut() const { return !FPasswordChecked; }
  bool Registered() const { return GetUserID() != QLatin1String("0"); }
  // The condition that selects the remote records the user may read; empty for the
  // administrator. Every ID in it is made of digits.
  QString SQLPermRead() const;
  // The same condition as (field, LIKE pattern) pairs, any of which admits a record; empty for
  // the administrator.
  QList<QPair<QString, QString>> SQLPermReadPatterns() const;
  TPermissionList* Permissions() const { return FPermissions.get(); }
  TRecord* UserRecord() const { return FUserRecord.get(); }
  // The store of the "User" table: the remote one when there is one, else the local one.
  TProxy* UserStore() const;

  // Permission questions.
  bool CanReadWrite(const QString& AOwnerID, const QString& APermissions,
                    const TRecord* ARecord) const;
  bool CanReadRecord(const TRecord* ARecord) const;
  bool CanWriteRecord(const TRecord* ARecord) const override;
  bool CanWriteLibrary(const TRecord* ARecord) const;
  bool CanChangePermission(const TRecord* ARecord) const override;
  bool IsMember(const QString& ADomainID) const override;

  // A user ID of digits only; anything else makes the user anonymous.
  void SetUserID(const QString& AValue);
  void SetLoggedIn(bool AValue);
  // The remote connection, tested with notice; false without a remote store manager.
  bool CheckRemoteConnection() const;
  // The remote store manager; nil without one.
  IRemoteConnectionCheck* RemoteManager() const;

  QString SlotValueToText(TSlot* ASlot) override;
  QString EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) override;
  QString SlotValueToEditText(TSlot* ASlot) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

  // The modal dialog informing with these lines under the caption.
  static void ShowLines(const QString& ACaption, const QStringList& ALines);

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void AfterAcceptSlots() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  void Response_RemoteConnectionNotify(TAgentMessage& AMessage) override;
  QString GetCaption() const override;
  IRecordStore* GetDefaultProxy() const override;
  bool GetEnabled() const override;
  bool GetHidden() const override;

private:
  void BuildPermissions();
  // The store of the "User" table; without one the defect is reported and nil comes back.
  TProxy* AccountStore() const;
  // The login-mode dialog cleared, with its text and the captions of its two edits.
  static TModalDialog& PrepareAccountDialog(const QString& AText, bool AAllowEmptyAccount);
  void Login(TAgentMessage& AMessage);
  void NewAccount(TAgentMessage& AMessage);
  void NewLocalAccount();
  // The server's setup with its own administrator's account, and the first administrator.
  void SetUpSharedDatabase(IRemoteConnectionCheck* ARemote, const QString& ACause);
  // Asks for a new account's name and password (twice); false when refused or cancelled.
  bool AskNewAccount(const QString& ACaption, const QString& AText, QString& AAccount,
                     QString& APassword, bool ALookUp);
  void Logout(TAgentMessage& AMessage);
  void Response_ConnectionChanged(TAgentMessage& AMessage);
  void UserRecordToSlots();
  // The slot's value as entries; empty without the slot.
  QStringList SlotEntries(const QString& ASlotName) const;
  void SetSlotValue(const QString& ASlotName, const QString& AValue);
  // A message for the main window and all agents, or the main window alone: queued while a task
  // runs, else sent at once.
  void Announce(qint32 AMessageID, bool AAllAgents);
  // The user a question about a record is answered for: anonymous for a remote record while the
  // password is not verified.
  bool ActsAnonymously(const TRecord* ARecord) const;

  bool FPasswordChecked{false};
  std::unique_ptr<TRecord> FUserRecord;
  // A password typed into the account window, until Ok sends it to the server; the slot keeps
  // only its hash.
  QString FNewPassword;
  std::unique_ptr<TPermissionList> FPermissions;
  // The tokens of the anonymous user, for questions asked without a verified password.
  std::unique_ptr<TPermissionList> FAnonymousPermissions;
};
