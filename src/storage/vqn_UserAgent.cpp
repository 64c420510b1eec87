/*
 * Keeps who is working with the program: the account, its number, its divisions and whether its
 * password was verified. A successful login, a new local account and the set-up of the shared
 * database follow one path: the account record goes into FUserRecord, from there into the slots,
 * then the user number is set and last the login state. Number and memberships become permission
 * tokens, which the access checks and the SQL read conditions compare with the permission texts of
 * records. While nobody is logged in, remote records are judged as for the anonymous user, local
 * ones by the number in the slot. Other agents hear of changes through the running task or, when
 * none is active, by a message sent at once.
 */
#include "storage/vqn_UserAgent.h"

#include <QLineEdit>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_LateLibraries.h"
#include "core/system/all_Passwords.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_SafeLists.h"
#include "gui/dialogs/vqn_FormModalDialog.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

// The slots that show the fields of the account record carry their names.
const QString SlotName = QString(UserField::Name);
const QString SlotPassword = QString(UserField::Password);
const QString SlotLastName = QString(UserField::LastName);
const QString SlotFirstName = QString(UserField::FirstName);
const QString SlotUserID = QStringLiteral("UserID");
const QString SlotAutomaticLogin = QStringLiteral("Automatic Login");
// Holds "number:name" of the last identity, for example "12:ann"; SlotValueChangedLogic writes it
// and ApplyAllSlots reads it back at the next start.
const QString SlotAutomaticLoginInfo = QStringLiteral("Automatic Login Info");
const QString SlotDivisionID = QString(UserField::DivisionID);
const QString SlotDivisionConf = QString(UserField::DivisionConf);
const QString SlotDivisionPend = QString(UserField::DivisionPend);
const QString SlotDivisionExit = QStringLiteral("DivisionExit");
const QString HeaderIdentity = QStringLiteral("Header Identity");
const QString HeaderDomains = QStringLiteral("Header Domains");
const QString Anonymous = QStringLiteral("Anonymous");
// Shown as plain text in the password field. It also keeps that field from being empty, which
// PrepareAccountDialog does not allow for the second edit.
const QString AnonymousPasswordHint = QStringLiteral("no password required for anonymous login");

// IDs that reach SQL texts and permission tokens.
bool IsDigits(const QString& AText) {
  // An empty text is no number. The loop takes the ASCII digits alone, so digits of other scripts,
  // signs and blanks are refused as well and cannot get into a token or a pattern.
  if (AText.isEmpty()) return false;
  for (const QChar c : AText)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

bool IsAnonymousAccount(const QString& AAccount) {
  // An account left empty means the anonymous user too, which is why Login lets the account field
  // stay empty. Case does not matter: "ANONYMOUS" matches.
  return AAccount.isEmpty() || AAccount.compare(Anonymous, Qt::CaseInsensitive) == 0;
}

IRecordStore* StoreOfTable(const QString& ATableName) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  // The remote store wins when the table has one; the local store is the fallback. Callers
  // therefore work with the shared "User" or "Division" table without asking where it lies, and
  // get null when there is no store directory.
  if (IRecordStore* remote = stores->GetRemoteProxyByTable(ATableName)) return remote;
  return stores->LocalStore(ATableName);
}

TRecordList* DivisionRecords() {
  const IRecordStore* store = StoreOfTable(QStringLiteral("Division"));
  return store ? store->Records() : nullptr;
}

// The login dialog while the user types: no password for the anonymous account.
void LoginEditChanged(TModalDialog*, QObject* AForm, QObject* ASender) {
  // The form arrives as a plain QObject; one of another class has no edits to work on and is left
  // alone.
  const auto* form = qobject_cast<TFormModalDialog*>(AForm);
  if (!form) return;
  QLineEdit* account = form->Edit1();
  QLineEdit* password = form->Edit2();
  // Judged anew from the account text at each call, so the function needs no state of its own
  // between two changes.
  const bool anonymous = IsAnonymousAccount(account->text());
  if (ASender == account) {
    if (anonymous) {
      // Echo goes to normal first so that the hint can be read instead of showing as dots;
      // disabling the field keeps the user from editing it.
      password->setEchoMode(QLineEdit::Normal);
      password->setText(AnonymousPasswordHint);
      password->setEnabled(false);
    } else {
      // Undoes the hint for a named account. This branch runs for each change of the account text,
      // so a password typed before the account is altered is cleared and must be typed again.
      password->setEnabled(true);
      password->clear();
      password->setEchoMode(QLineEdit::Password);
    }
  } else if (ASender == password && anonymous && password->text().isEmpty()) {
    // The hint comes back when the password field is emptied while the account is anonymous. The
    // test on the account keeps the clear() above from bringing the hint back for a named account.
    password->setEchoMode(QLineEdit::Normal);
    password->setText(AnonymousPasswordHint);
  }
}

} // namespace

// ---- the permission list ----

void TPermissionList::AddUser(const QString& AID) {
  // The letter keeps users and divisions apart: user 3 gives "U3", division 3 gives "D3". Record
  // permission texts use the same tokens, so the letters here and in CanChangePermission must
  // agree.
  AddUnique(QLatin1Char('U') + AID);
}

void TPermissionList::AddDomain(const QString& AID) {
  AddUnique(QLatin1Char('D') + AID);
}

bool TPermissionList::Check(const QString& APermissions) const {
  // No permission text grants nothing; the owner and the administrator are let through by the
  // callers before this is asked.
  if (APermissions.isEmpty()) return false;
  // Compares whole tokens, not parts of them: with ",U12,D3," a list holding "D3" matches, while
  // one holding "U1" does not. One common token is enough.
  const QStringList parts = APermissions.split(QLatin1Char(','));
  for (qsizetype i = 0; i < Count(); ++i)
    if (parts.contains(GetSafeString(i))) return true;
  return false;
}

// ---- construction ----

const TAgentClass* TUserAgent::StaticAgentClass() {
  // The local static registers the class once, at the first call; later calls return the same
  // pointer.
  static const TAgentClass* cls = RegisterAgentClass<TUserAgent, TAgent>();
  return cls;
}

TUserAgent::TUserAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TUserAgent::~TUserAgent() {
  // Withdraws the registration made in ComposeIdentity, but leaves it alone when another agent has
  // taken the place since.
  if (Services().UserAgent == this) Services().UserAgent = nullptr;
  // The division slots point into a store's records.
  for (const QString& name : {SlotDivisionID, SlotDivisionConf, SlotDivisionPend, SlotDivisionExit})
    if (TSlot* slot = SlotByName(name)) slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

TUserAgent* TUserAgent::Instance() {
  // Null when no user agent is registered or when the registered one is of another class.
  return dynamic_cast<TUserAgent*>(Services().UserAgent);
}

void TUserAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("User Agent");
  Services().UserAgent = this;
}

void TUserAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 3;
}

void TUserAgent::CreateObjects() {
  TAgent::CreateObjects();
  // Made without field definitions, so it has no fields until Login, NewLocalAccount or
  // SetUpSharedDatabase clones an account into it. AfterAcceptSlots asks for its IDField before it
  // uses the record.
  FUserRecord = std::make_unique<TRecord>(nullptr);
  FPermissions = std::make_unique<TPermissionList>();
  FAnonymousPermissions = std::make_unique<TPermissionList>();
  // The fixed tokens "U0" and "D0" of the anonymous user. They stand beside FPermissions, which is
  // rebuilt with the current user, and serve the checks on remote records while nobody is logged
  // in.
  FAnonymousPermissions->AddUser(QStringLiteral("0"));
  FAnonymousPermissions->AddDomain(QStringLiteral("0"));
}

void TUserAgent::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  // Marks the slots that are not to be saved with the agent: the account data, the password hash
  // and the memberships come from the account record at login. What is to outlast a run is the
  // login mode, its "number:name" line and the active division.
  const auto unsaved = [](TSlot* ASlot) { ASlot->SetInitSavable(false); };
  l->AddSlotHeader(HeaderIdentity, QStringLiteral("Identity"));
  unsaved(l->AddSlotText(SlotName, QStringLiteral("Account (Email)"), Anonymous, true));
  unsaved(l->AddSlotText(SlotPassword, QString(), QString(), true));
  unsaved(l->AddSlotText(SlotLastName, QString(), QString(), true));
  unsaved(l->AddSlotText(SlotFirstName, QString(), QString(), true));
  unsaved(l->AddSlotInteger(SlotUserID, QString(), 0, false));
  l->AddSlotHeader(QStringLiteral("Login Mode"), QStringLiteral("Login Mode"));
  l->AddSlotBoolean(SlotAutomaticLogin, QStringLiteral("Automatic"), true, true);
  l->AddSlotText(SlotAutomaticLoginInfo, QString(), QStringLiteral("0:Anonymous"), false);
  l->AddSlotHeader(HeaderDomains, QStringLiteral("Domains"));
  // May be null when no store holds the table; the lists then start without records, and
  // Response_RemoteConnectionNotify hands them the remote ones later.
  TRecordList* divisions = DivisionRecords();
  l->AddSlotSelectListID(SlotDivisionID, QStringLiteral("Active Division"), divisions,
                         QStringLiteral("0"), true);
  unsaved(l->AddSlotCheckList(SlotDivisionConf, QStringLiteral("Memberships"), divisions,
                              QStringLiteral("0"), false));
  unsaved(l->AddSlotCheckList(SlotDivisionPend, QStringLiteral("Applications"), divisions,
                              QString(), true));
  unsaved(l->AddSlotCheckList(SlotDivisionExit, QStringLiteral("Withdrawals"), divisions, QString(),
                              true));
  l->UpdateSections();
}

void TUserAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgConnectionChanged,
                       [this](TAgentMessage& AMessage) { Response_ConnectionChanged(AMessage); });
  FTaskEvents->AddTask(msgNewAccount, [this](TAgentMessage& AMessage) { NewAccount(AMessage); });
  FTaskEvents->AddTask(msgLogin, [this](TAgentMessage& AMessage) { Login(AMessage); });
  FTaskEvents->AddTask(msgLogout, [this](TAgentMessage& AMessage) { Logout(AMessage); });
}

// ---- properties ----

QString TUserAgent::GetUserID() const {
  const TSlot* slot = SlotByName(SlotUserID);
  // Without the slot the user counts as number 0, the anonymous one, so a question asked before
  // CreateSlots gets the answer with the fewest rights.
  return slot ? slot->Value() : QStringLiteral("0");
}

int TUserAgent::UserIDInt() const {
  const TSlot* slot = SlotByName(SlotUserID);
  return slot ? slot->VInteger() : 0;
}

QString TUserAgent::UserName() const {
  const TSlot* slot = SlotByName(SlotName);
  return slot ? slot->Value() : QString();
}

QString TUserAgent::GetCaption() const {
  return QStringLiteral("[User] ") + UserName();
}

TProxy* TUserAgent::UserStore() const {
  // Null also when the store of the table is not a TProxy, so callers must test the result even
  // where GetDefaultProxy returns a store.
  return dynamic_cast<TProxy*>(StoreOfTable(QStringLiteral("User")));
}

IRecordStore* TUserAgent::GetDefaultProxy() const {
  return StoreOfTable(QStringLiteral("User"));
}

bool TUserAgent::GetEnabled() const {
  const ISystemAgent* system = Services().SystemAgent;
  return system && system->GetOnline();
}

bool TUserAgent::GetHidden() const {
  return !GetLoggedIn();
}

QStringList TUserAgent::SlotEntries(const QString& ASlotName) const {
  const TSlot* slot = SlotByName(ASlotName);
  return slot ? ValueTextToEntries(slot->Value()) : QStringList();
}

void TUserAgent::SetSlotValue(const QString& ASlotName, const QString& AValue) {
  // A name without a slot is passed over silently.
  if (TSlot* slot = SlotByName(ASlotName)) slot->SetValue(AValue);
}

// ---- permissions ----

void TUserAgent::BuildPermissions() {
  // Built from nothing each time, so the tokens of a former user or of a membership that has ended
  // do not linger. User 12 with the memberships 0 and 3 gets "U12", "D0" and "D3"; "D0" is added
  // for everybody, and AddUnique keeps it from appearing twice.
  FPermissions->Clear();
  FPermissions->AddUser(GetUserID());
  FPermissions->AddDomain(QStringLiteral("0"));
  // Only division numbers become tokens: a token may end up in an SQL text.
  for (const QString& id : SlotEntries(SlotDivisionConf))
    if (IsDigits(id)) FPermissions->AddDomain(id);
}

QString TUserAgent::SQLPermRead() const {
  // Joins the patterns into one condition, such as (ID like '12-%') OR (PermRead like '%,D3,%').
  // The values go into the text unescaped, so SQLPermReadPatterns may hand out nothing but digits,
  // the token letters and its own fixed characters. For the administrator the result is empty,
  // meaning no restriction.
  QStringList conditions;
  for (const auto& [field, pattern] : SQLPermReadPatterns())
    conditions << QLatin1Char('(') + field + QStringLiteral(" like '") + pattern +
                      QStringLiteral("')");
  return conditions.join(QStringLiteral(" OR "));
}

QList<QPair<QString, QString>> TUserAgent::SQLPermReadPatterns() const {
  // An empty list stands for "no restriction", not for "nothing may be read"; a caller must keep
  // the two apart.
  if (GetIsSysAdmin()) return {};
  // Without a verified password the remote records are read as the anonymous user reads them.
  const bool verified = GetLoggedIn() && IsDigits(GetUserID());
  const QString userID = verified ? GetUserID() : QStringLiteral("0");
  const TPermissionList* tokens = verified ? FPermissions.get() : FAnonymousPermissions.get();
  // Records whose ID starts with the user's number and a dash are the user's own: for user 12 the
  // pattern is "12-%", and the dash keeps "123-5" out. Anonymous reading uses "0-%".
  QList<QPair<QString, QString>> result{{QStringLiteral("ID"), userID + QStringLiteral("-%")}};
  for (qsizetype i = 0; i < tokens->Count(); ++i)
    result.append({QStringLiteral("PermRead"),
                   QStringLiteral("%,") + tokens->GetSafeString(i) + QStringLiteral(",%")});
  return result;
}

bool TUserAgent::ActsAnonymously(const TRecord* ARecord) const {
  const IRecordStore* store = ARecord ? ARecord->Proxy() : nullptr;
  // True for records of a remote store while nobody is logged in. The number in the slot does not
  // count there, since ApplyAllSlots brings it back without a password. A record without a store,
  // or none at all, gives false and is judged by the slot.
  return store && store->IsRemoteStore() && !GetLoggedIn();
}

bool TUserAgent::CanReadWrite(const QString& AOwnerID, const QString& APermissions,
                              const TRecord* ARecord) const {
  // The order matters: administrator, then the anonymous case, then owner, then tokens. After a
  // start as user 12 without login, a remote record owned by 12 is refused unless its permissions
  // hold "U0" or "D0", while a local one is granted. If the owner test came first, the unverified
  // number would open the remote record.
  if (GetIsSysAdmin()) return true;
  if (ActsAnonymously(ARecord))
    return AOwnerID == QLatin1String("0") || FAnonymousPermissions->Check(APermissions);
  if (AOwnerID == GetUserID()) return true;
  return FPermissions->Check(APermissions);
}

bool TUserAgent::CanReadRecord(const TRecord* ARecord) const {
  if (!ARecord) return false;
  // A table without this field has no read permissions to respect, so its records are open to
  // everybody; the same holds for PermWrite in CanWriteRecord.
  if (!ARecord->IsValidField(QStringLiteral("PermRead"))) return true;
  return CanReadWrite(ARecord->UserID(), ARecord->PermRead(), ARecord);
}

bool TUserAgent::CanWriteRecord(const TRecord* ARecord) const {
  if (!ARecord) return false;
  if (!ARecord->IsValidField(QStringLiteral("PermWrite"))) return true;
  return CanReadWrite(ARecord->UserID(), ARecord->PermWrite(), ARecord);
}

bool TUserAgent::CanWriteLibrary(const TRecord* ARecord) const {
  if (!ARecord) return false;
  // Unlike the two checks above, this one does not ask whether the field exists: with an empty
  // text, owner and administrator alone get through, the anonymous user counting as the owner of
  // what belongs to "0".
  return CanReadWrite(ARecord->UserID(), ARecord->PermWriteLib(), ARecord);
}

bool TUserAgent::CanChangePermission(const TRecord* ARecord) const {
  if (!ARecord) return false;
  if (GetIsSysAdmin()) return true;
  // Stricter than writing: a division token is not enough. Besides the administrator it takes the
  // owner or a holder of the owner's user token. For an anonymous look at a remote record the
  // owner must be "0".
  const QString owner = ARecord->UserID();
  const TPermissionList* tokens = FPermissions.get();
  if (ActsAnonymously(ARecord)) {
    if (owner == QLatin1String("0")) return true;
    tokens = FAnonymousPermissions.get();
  } else if (owner == GetUserID()) {
    return true;
  }
  return tokens->Contains(QLatin1Char('U') + owner);
}

bool TUserAgent::IsMember(const QString& ADomainID) const {
  // Goes by the confirmed memberships in the slot; an application still pending does not make a
  // member.
  return SlotEntries(SlotDivisionConf).contains(ADomainID);
}

// ---- the user's state ----

void TUserAgent::SetUserID(const QString& AValue) {
  // Anything but digits becomes "0". That number also resets name and memberships and closes the
  // GUI, so an account's record must not be copied into the slots before a call with "0". The
  // login state is not touched here; callers set it with SetLoggedIn.
  const QString id = IsDigits(AValue) ? AValue : QStringLiteral("0");
  SetSlotValue(SlotUserID, id);
  if (id != QLatin1String("0")) return;
  SetSlotValue(SlotName, Anonymous);
  SetSlotValue(SlotDivisionConf, QString());
  CloseGUI();
}

void TUserAgent::SetLoggedIn(bool AValue) {
  // A repeated state sends nothing, so Login, AfterAcceptSlots and the connection message may set
  // it freely.
  if (FPasswordChecked == AValue) return;
  FPasswordChecked = AValue;
  if (!AValue) CloseGUI();
  FMessenger->SendToGUIMain(msgUserProfileChanged);
  // With a task running, the message to the agents joins its queue and is handled in turn; without
  // one it is sent directly. The main GUI is told at once in both cases, unlike in Announce, which
  // queues that message too.
  if (FTask->Active()) {
    FTask->MessagesToAllAgents()->AddMessage(msgUserProfileChanged);
  } else {
    FMessenger->Compose(msgUserProfileChanged);
    FMessenger->AddressAll();
    FMessenger->Send();
  }
}

void TUserAgent::Announce(qint32 AMessageID, bool AAllAgents) {
  if (FTask->Active()) {
    FTask->MessagesToMainGUI()->AddMessage(AMessageID);
    if (AAllAgents) FTask->MessagesToAllAgents()->AddMessage(AMessageID);
    return;
  }
  FMessenger->SendToGUIMain(AMessageID);
  if (!AAllAgents) return;
  FMessenger->Compose(AMessageID);
  FMessenger->AddressAll();
  FMessenger->Send();
}

void TUserAgent::UserRecordToSlots() {
  for (const QString& name : {SlotName, SlotPassword, SlotLastName, SlotFirstName, SlotDivisionID,
                              SlotDivisionConf, SlotDivisionPend})
    if (FUserRecord->IsValidField(name)) SetSlotValue(name, FUserRecord->StrValuesByName(name));
}

IRemoteConnectionCheck* TUserAgent::RemoteManager() const {
  const TAgentList* agents = OwnerList();
  if (!agents) return nullptr;
  // The manager is found by the interface it implements, so this code needs no knowledge of its
  // class; the first one in the list's order is taken. Null means a world of local stores, in
  // which NewAccount turns to the local table.
  for (TAgent* agent : agents->AgentsInOrder())
    if (auto* remote = dynamic_cast<IRemoteConnectionCheck*>(agent)) return remote;
  return nullptr;
}

bool TUserAgent::CheckRemoteConnection() const {
  const TAgentList* agents = OwnerList();
  if (!agents) return false;
  for (TAgent* agent : agents->AgentsInOrder())
    if (auto* remote = dynamic_cast<IRemoteConnectionCheck*>(agent))
      return remote->CheckConnection(true);
  return false;
}

// ---- slots ----

void TUserAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  const TSlot* automatic = SlotByName(SlotAutomaticLogin);
  if (automatic && automatic->VBoolean()) {
    // The last identity comes back without its password: only the first ":" separates.
    const QString info = SlotByName(SlotAutomaticLoginInfo)->Value();
    // "12:a:b" gives the number 12 and the name "a:b". Without a colon the whole text is the
    // number and the name stays empty.
    const qsizetype colon = info.indexOf(QLatin1Char(':'));
    const QString id = colon < 0 ? info : info.left(colon);
    const QString name = colon < 0 ? QString() : info.mid(colon + 1);
    // The preset "0:Anonymous" and a line whose number is damaged both end in the anonymous
    // branch.
    if (IsDigits(id) && id != QLatin1String("0")) {
      FSlots->Reset();
      // Name and number are set within one update and then passed to ReapplyModifiedSlots
      // together, so that they are taken as one change of identity.
      FSlots->BeginUpdate();
      SetSlotValue(SlotName, name);
      SetSlotValue(SlotUserID, id);
      FSlots->EndUpdate();
      ReapplyModifiedSlots();
    } else {
      SetSlotValue(SlotName, Anonymous);
      SetUserID(QStringLiteral("0"));
    }
  } else {
    SetSlotValue(SlotName, Anonymous);
    SetUserID(QStringLiteral("0"));
  }
  // Called outright so that the tokens fit the identity even if the values set above were the ones
  // the slots already had.
  BuildPermissions();
  // Set directly and not through SetLoggedIn: a start is no logout, so no message goes out and the
  // GUI is not closed. Whoever was brought back above must still log in before remote records open
  // to him.
  FPasswordChecked = false;
}

void TUserAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // Stands before the FCreating test because the access checks need fitting tokens during creation
  // as well; the saved line and the messages below wait until the agent is built.
  if (name == SlotUserID || name == SlotDivisionConf) BuildPermissions();
  if (FCreating) return;
  // Number and name change one after the other, and either change rewrites the whole line, so it
  // fits both once the second is through.
  if (name == SlotUserID || name == SlotName)
    SetSlotValue(SlotAutomaticLoginInfo, GetUserID() + QLatin1Char(':') + UserName());
  if (name == SlotUserID) Announce(msgUserChanged, true);
  if (name == SlotName) Announce(msgUserInfoChanged, false);
}

bool TUserAgent::SlotGetAutoAccept(TSlot* ASlot) {
  // Edits in these two sections wait for the user's acceptance, since AfterAcceptSlots sends them
  // to the server as one change of the account.
  if (ASlot && (ASlot->IsSection(HeaderIdentity) || ASlot->IsSection(HeaderDomains))) return false;
  return TAgent::SlotGetAutoAccept(ASlot);
}

bool TUserAgent::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot && ASlot->Name() == SlotAutomaticLoginInfo) return false;
  return TAgent::SlotGetEnabled(ASlot);
}

bool TUserAgent::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (ASlot && (ASlot->Name() == SlotName || ASlot->Name() == SlotPassword))
    return !AValue.isEmpty();
  return TAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

QString TUserAgent::SlotValueToText(TSlot* ASlot) {
  if (!ASlot) return {};
  const QString name = ASlot->Name();
  // A fixed text, so neither the hash nor the length of the password shows, nor whether there is
  // one.
  if (name == SlotPassword) return QStringLiteral("*****");
  if (name == SlotDivisionPend || name == SlotDivisionConf) {
    QStringList names;
    // Names come from the value list, so a checked division that the list does not hold is left
    // out. When none is left, the sentence below stands in place of an empty text.
    for (int i = 0; i < ASlot->VLCount(); ++i)
      if (const TRecord* record = ASlot->VLRecords(i); record && ASlot->VIDChecked(record->ID()))
        names << record->Caption();
    if (!names.isEmpty()) return names.join(QLatin1Char(';'));
    return name == SlotDivisionPend ? QStringLiteral("No pending divisions")
                                    : QStringLiteral("No confirmed divisions");
  }
  return TAgent::SlotValueToText(ASlot);
}

QString TUserAgent::EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) {
  // A typed password is kept as its hash at once; an empty edit changes nothing.
  if (ASlot && ASlot->Name() == SlotPassword) {
    // Returning the present value means "no change". It goes together with SlotValueToEditText,
    // which opens the editor empty: leaving it that way must not wipe the password.
    if (AEditText.isEmpty()) return ASlot->Value();
    // Without the library of the hash the old password stays.
    if (QString libraryError; !CryptoLibraryReady(&libraryError)) {
      FInformer->NotifyFailed(UserName(), libraryError);
      return ASlot->Value();
    }
    // The server's password changes with it on Ok: kept until then.
    FNewPassword.fill(QLatin1Char(' '));
    FNewPassword = AEditText;
    return HashPassword(AEditText);
  }
  return TAgent::EditTextToSlotValue(ASlot, AEditText);
}

QString TUserAgent::SlotValueToEditText(TSlot* ASlot) {
  // The slot holds a hash; offered for editing, it would be taken for a typed password and hashed
  // a second time.
  if (ASlot && ASlot->Name() == SlotPassword) return {};
  return TAgent::SlotValueToEditText(ASlot);
}

bool TUserAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  const QString name = ASlot->Name();
  // The three lists offer different divisions: the active one must be a membership, an application
  // is for divisions the user is not in yet, and a withdrawal is for those he is in. Division 0
  // belongs to everybody and cannot be left.
  if (name == SlotDivisionID) return IsMember(ARecord->ID());
  if (name == SlotDivisionPend) return !IsMember(ARecord->ID());
  if (name == SlotDivisionExit)
    return IsMember(ARecord->ID()) && ARecord->ID() != QLatin1String("0");
  return true;
}

void TUserAgent::AfterAcceptSlots() {
  // Only a user whose password was verified in this run changes the account.
  if (!GetIsAnonymous() && GetLoggedIn() && FUserRecord->IDField()) {
    SetUserID(FUserRecord->ID());
    SetLoggedIn(true);
    if (CheckRemoteConnection()) {
      if (TProxy* store = UserStore()) {
        const QString oldHash = FUserRecord->StrValuesByName(SlotPassword);
        const TSlot* password = SlotByName(SlotPassword);
        // A new password is the server's as well, which carries the rights: both change or
        // neither.
        if (password && password->Value() != oldHash && !FNewPassword.isEmpty()) {
          IRemoteConnectionCheck* remote = RemoteManager();
          QString error = remote ? QString() : QStringLiteral("Remote database disconnected.");
          if (!remote || !remote->ChangePassword(FNewPassword, password->Value(), error)) {
            // With the old hash back in the slot, the loop further down writes the unchanged
            // password into the record, while the other edits still go through.
            SetSlotValue(SlotPassword, oldHash);
            ShowLines(QStringLiteral("Error"), {QStringLiteral("Password not changed:"), error});
          } else {
            FInformer->NotifyDone(UserName(), QStringLiteral("Password changed."));
          }
        } else if (password && password->Value() != oldHash) {
          // A hash with no password typed in this run cannot become the server's.
          SetSlotValue(SlotPassword, oldHash);
        }
        FNewPassword.fill(QLatin1Char(' '));
        FNewPassword.clear();
        // A copy of the account before the slots are written into it, kept for putting the record
        // back. It needs its own fields, hence Build before Clone.
        TRecord before(nullptr, store->FieldDefinitions());
        before.Build();
        before.Clone(FUserRecord.get());
        for (const QString& name : {SlotDivisionID, SlotDivisionConf, SlotDivisionPend, SlotName,
                                    SlotPassword, SlotLastName, SlotFirstName})
          if (const TSlot* slot = SlotByName(name))
            FUserRecord->SetValuesByName(name, slot->Value());
        // A refused change (a name taken or not plain) leaves the account as the server has it.
        if (const QString error = store->UpdateRecord(FUserRecord.get()); IsError(error)) {
          // The password went its own way above and stays as the server has it now.
          const QString hash = FUserRecord->StrValuesByName(SlotPassword);
          FUserRecord->Clone(&before);
          FUserRecord->SetValuesByName(SlotPassword, hash);
          UserRecordToSlots();
          ShowLines(QStringLiteral("Error"), {QStringLiteral("Account not saved:"), error});
        }
      }
    }
  }
  // Repeated for the cases that skipped the block above, such as no connection: a password typed
  // for this edit must not be used by a later one.
  FNewPassword.fill(QLatin1Char(' '));
  FNewPassword.clear();
  FTask->MessagesToSelf()->AddMessage(msgSaveAgent);
  FTask->MessagesToGUI()->AddMessage(msgRefreshSlots);
}

void TUserAgent::Response_RemoteConnectionNotify(TAgentMessage&) {
  const IStoreDirectory* stores = Services().Stores;
  // Asks for the remote table alone, without the local fallback of StoreOfTable. When the remote
  // store is gone the slots get a null list and no longer point at its records; their present
  // values are passed along.
  const IRecordStore* remote =
      stores ? stores->GetRemoteProxyByTable(QStringLiteral("Division")) : nullptr;
  TRecordList* divisions = remote ? remote->Records() : nullptr;
  for (const QString& name : {SlotDivisionID, SlotDivisionConf, SlotDivisionPend, SlotDivisionExit})
    if (TSlot* slot = SlotByName(name)) slot->ChangeValueList(divisions, slot->Value(), false);
}

// ---- messages ----

void TUserAgent::ShowLines(const QString& ACaption, const QStringList& ALines) {
  TModalDialog& dialog = ModalDialog();
  // The dialog is used by turns for questions and notices, so what a former use left in it goes
  // first. A caller must have read its own answers out of the dialog before it calls this.
  dialog.Clear();
  for (const QString& line : ALines)
    dialog.Text().Add(line);
  dialog.Inform(ACaption);
}

TProxy* TUserAgent::AccountStore() const {
  TProxy* store = UserStore();
  if (!store) FInformer->NotifyDefect(QStringLiteral("UserProxy not found."));
  return store;
}

TModalDialog& TUserAgent::PrepareAccountDialog(const QString& AText, bool AAllowEmptyAccount) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.SetPassword(false);
  dialog.Text().Add(AText);
  // Login passes true, since an empty account means the anonymous user; a new account needs a
  // name. The password must be filled in either case.
  dialog.SetAllowEmptyEditValue1(AAllowEmptyAccount);
  dialog.SetAllowEmptyEditValue2(false);
  dialog.SetEditCaption1(QStringLiteral("Account (email)"));
  dialog.SetEditCaption2(QStringLiteral("Password"));
  return dialog;
}

void TUserAgent::Login(TAgentMessage&) {
  TProxy* store = AccountStore();
  if (!store) return;
  TModalDialog& dialog =
      PrepareAccountDialog(QStringLiteral("Please enter your PEMLA account and password"), true);
  QString caption = QStringLiteral("Login");
  QString account = UserName();
  // A user already logged in starts with an empty account field; otherwise the present name is
  // offered, so that an identity restored at the start needs just its password.
  if (GetLoggedIn()) {
    caption = QStringLiteral("Change login");
    dialog.Text().Add(QStringLiteral("(Your are currently logged in as \"") + UserName() +
                      QStringLiteral("\")"));
    account.clear();
  }
  dialog.SetLinkText(QStringLiteral("Create new account"));
  dialog.SetOnEditChange(&LoginEditChanged);
  const int result = dialog.InputLogin(caption, account);
  // Taken off again at once: the other account dialogs must not show the hint of the anonymous
  // login.
  dialog.SetOnEditChange({});
  if (result == drThird) return;
  if (result == drLink) {
    // Queued instead of called, so that this handler and its dialog are finished before the next
    // dialog opens. The repeated attempts after an unknown account or a wrong password go the same
    // way.
    FTask->MessagesToSelf()->AddMessage(msgNewAccount);
    return;
  }
  account = dialog.EditValue1();
  QString password = dialog.EditValue2();
  dialog.SetEditValue2(QString());
  if (IsAnonymousAccount(account)) {
    // Login state first, then the number; the password field holds just the hint here and is not
    // looked at.
    SetLoggedIn(false);
    SetUserID(QStringLiteral("0"));
    return;
  }
  TRecord record(nullptr, store->FieldDefinitions());
  record.Build();
  bool done = false;
  const QString error = store->LookupRec(SlotName, account, &record, done);
  if (IsError(error)) {
    ShowLines(QStringLiteral("Remote server error"),
              {QStringLiteral("Unable to lookup user data"), error});
    return;
  }
  // No error and no record found: the account does not exist. This is kept apart from a failed
  // lookup, which is reported above without asking again.
  if (!done) {
    ShowLines(QStringLiteral("Error"),
              {QStringLiteral("Account \"") + account + QStringLiteral("\" does not exist."),
               QStringLiteral("Please enter a valid account name.")});
    FTask->MessagesToSelf()->AddMessage(msgLogin);
    return;
  }
  const bool verified = VerifyPassword(password, record.StrValuesByName(SlotPassword));
  password.fill(QLatin1Char(' '));
  if (!verified) {
    ShowLines(QStringLiteral("Login failed"), {QStringLiteral("Wrong password for:"), account,
                                               QStringLiteral("Please try again.")});
    FTask->MessagesToSelf()->AddMessage(msgLogin);
    return;
  }
  // The slots are filled before the number and the login state are set, so that whoever receives
  // msgUserProfileChanged finds name, memberships and tokens of the new user in place.
  FUserRecord->Clone(&record);
  UserRecordToSlots();
  SetUserID(record.ID());
  SetLoggedIn(true);
}

bool TUserAgent::AskNewAccount(const QString& ACaption, const QString& AText, QString& AAccount,
                               QString& APassword, bool ALookUp) {
  TModalDialog& dialog = PrepareAccountDialog(AText, false);
  // Returns true with both outputs filled only after the password was typed twice alike; on false
  // the outputs may be partly set and are not to be used. Asking again for a name already taken is
  // left to a queued msgNewAccount.
  if (dialog.InputLogin(ACaption, QString()) != drFirst) return false;
  AAccount = dialog.EditValue1();
  APassword = dialog.EditValue2();
  dialog.SetEditValue2(QString());
  // SetUpSharedDatabase turns the lookup off: it asks before the database is set up.
  if (ALookUp) {
    TProxy* store = UserStore();
    QString id;
    const QString error =
        store ? store->LookupID(SlotName, AAccount, id) : QStringLiteral("UserProxy not found.");
    if (IsError(error)) {
      ShowLines(QStringLiteral("Remote server error"),
                {QStringLiteral("Unable to check User-Name."), error});
      return false;
    }
    if (!id.isEmpty()) {
      ShowLines(QStringLiteral("Error"),
                {QStringLiteral("Account \"") + AAccount + QStringLiteral("\" already exists."),
                 QStringLiteral("Please choose a different name for the new account.")});
      FTask->MessagesToSelf()->AddMessage(msgNewAccount);
      return false;
    }
  }
  dialog.Clear();
  const bool confirmed = dialog.InputPassword(
      QStringLiteral("Password check"),
      QStringLiteral("Please re-enter password for the new account"), QString());
  QString again = dialog.EditValue1();
  dialog.SetEditValue1(QString());
  if (!confirmed) return false;
  // Both texts are compared as typed, before hashing, with case and blanks counting.
  const bool same = again == APassword;
  again.fill(QLatin1Char(' '));
  if (!same) {
    ShowLines(QStringLiteral("Account creation failed"),
              {QStringLiteral("Passwords do not match."), QStringLiteral("Please try again.")});
    return false;
  }
  return true;
}

// Without the shared database's manager (a world of local stores only) the account goes into
// the local "User" table, as before there was one.
void TUserAgent::NewLocalAccount() {
  TProxy* store = AccountStore();
  if (!store) return;
  TModalDialog& dialog =
      PrepareAccountDialog(QStringLiteral("Please enter a new PEMLA account and password"), false);
  if (dialog.InputLogin(QStringLiteral("Create user account"), QString()) != drFirst) return;
  const QString account = dialog.EditValue1();
  QString password = dialog.EditValue2();
  dialog.SetEditValue2(QString());
  QString id;
  const QString error = store->LookupID(SlotName, account, id);
  if (IsError(error)) {
    ShowLines(QStringLiteral("Remote server error"),
              {QStringLiteral("Unable to check User-Name."), error});
    return;
  }
  if (!id.isEmpty()) {
    ShowLines(QStringLiteral("Error"),
              {QStringLiteral("Account \"") + account + QStringLiteral("\" already exists."),
               QStringLiteral("Please choose a different name for the new account.")});
    FTask->MessagesToSelf()->AddMessage(msgNewAccount);
    return;
  }
  dialog.Clear();
  const bool confirmed = dialog.InputPassword(
      QStringLiteral("Password check"),
      QStringLiteral("Please re-enter password for the new account"), QString());
  QString again = dialog.EditValue1();
  dialog.SetEditValue1(QString());
  if (!confirmed) return;
  const bool same = again == password;
  again.fill(QLatin1Char(' '));
  if (!same) {
    ShowLines(QStringLiteral("Account creation failed"),
              {QStringLiteral("Passwords do not match."), QStringLiteral("Please try again.")});
    return;
  }
  // Tested before a record is made, so that a missing library leaves neither a new record nor a
  // changed identity behind.
  if (QString libraryError; !CryptoLibraryReady(&libraryError)) {
    password.fill(QLatin1Char(' '));
    FInformer->NotifyFailed(account, libraryError);
    return;
  }
  TRecord* record = nullptr;
  store->MakeRecord(nullptr, record);
  // The store reports failure by leaving the pointer null; until here FUserRecord and the slots
  // still show the former user.
  if (!record) {
    ShowLines(QStringLiteral("Error"),
              {QStringLiteral("Unable to create new account:"),
               QLatin1Char('"') + account + QLatin1Char('"'),
               QStringLiteral("Please check your online status and try again.")});
    return;
  }
  FUserRecord->Clone(record);
  FUserRecord->SetValuesByName(SlotName, account);
  FUserRecord->SetValuesByName(SlotPassword, HashPassword(password));
  password.fill(QLatin1Char(' '));
  // A new account starts in division 0 alone, which is both its active division and its
  // membership.
  FUserRecord->SetValuesByName(SlotDivisionID, QStringLiteral("0"));
  FUserRecord->SetValuesByName(SlotLastName, QString());
  FUserRecord->SetValuesByName(SlotFirstName, QString());
  FUserRecord->SetValuesByName(SlotDivisionConf, QStringLiteral("0"));
  UserRecordToSlots();
  SetUserID(FUserRecord->ID());
  SetLoggedIn(true);
  store->UpdateRecord(FUserRecord.get());
  FTask->MessagesToSelf()->AddMessage(msgSaveAgent);
  FTask->MessagesToSelf()->AddMessage(msgShowAgent);
}

void TUserAgent::NewAccount(TAgentMessage&) {
  IRemoteConnectionCheck* remote = RemoteManager();
  if (!remote) {
    NewLocalAccount();
    return;
  }
  // Accounts live in the shared database, each with a server account of its own. Before the
  // first administrator exists nobody can be online: the set-up is offered offline too.
  QString cause;
  // Three outcomes: true means that the database still has to be set up, false with a cause means
  // that it could not be reached, and false with an empty cause lets the creation go on.
  if (remote->NeedsSetUp(cause)) {
    SetUpSharedDatabase(remote, cause);
    return;
  }
  if (!cause.isEmpty()) {
    ShowLines(QStringLiteral("Remote connection failed"),
              {QStringLiteral("Unable to connect with remote database."), cause});
    return;
  }
  remote->CheckConnection(false);
  // Being the administrator by number is not enough, since the number comes back at the start
  // without a password; the login must have taken place as well.
  if (!GetIsSysAdmin() || !GetLoggedIn()) {
    ShowLines(QStringLiteral("Error"),
              {QStringLiteral("Only the administrator creates accounts."),
               GetLoggedIn() ? QStringLiteral("Please ask your administrator for an account.")
                             : QStringLiteral("Please work online and log in as the "
                                              "administrator, or ask your administrator for an "
                                              "account.")});
    return;
  }
  QString account;
  QString password;
  if (!AskNewAccount(QStringLiteral("Create user account"),
                     QStringLiteral("Please enter a new PEMLA account and password"), account,
                     password, true))
    return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  const QStringList roles{QStringLiteral("Analyst"), QStringLiteral("Read only")};
  if (!dialog.InputList(QStringLiteral("Account role"),
                        QStringLiteral("Please choose what the new account may do"), roles, 0)) {
    password.fill(QLatin1Char(' '));
    return;
  }
  // The second entry, "Read only", has index 1 and becomes "reader"; the first becomes "analyst".
  // The order of the list above and this test must change together.
  const QString role =
      dialog.ListIndex() == 1 ? QStringLiteral("reader") : QStringLiteral("analyst");
  QString id;
  QString error;
  const bool made = remote->CreateAccount(account, password, role, id, error);
  password.fill(QLatin1Char(' '));
  if (!made) {
    ShowLines(QStringLiteral("Error"), {QStringLiteral("Unable to create new account:"),
                                        QLatin1Char('"') + account + QLatin1Char('"'), error});
    return;
  }
  // Reads the list index before ShowLines clears the dialog. Comparing with 1 yields 0 or 1, so
  // the caption shown fits the role that was sent. The administrator stays logged in; the new
  // account is not switched to.
  FInformer->NotifyDone(account, QStringLiteral("Account created (ID ") + id +
                                     QStringLiteral(", ") + roles.at(dialog.ListIndex() == 1) +
                                     QLatin1Char(')'));
  ShowLines(
      QStringLiteral("New account"),
      {QStringLiteral("Account \"") + account + QStringLiteral("\" created."),
       QStringLiteral("Its user connects with this account and password in his remote.conf.")});
}

void TUserAgent::SetUpSharedDatabase(IRemoteConnectionCheck* ARemote, const QString& ACause) {
  // Tested before any question, so that nobody types passwords for a database whose settings are
  // not there yet.
  if (!TRemoteSettings::Load().IsConfigured()) {
    ShowLines(QStringLiteral("Error"),
              {QStringLiteral("No remote database is configured."),
               QStringLiteral("Please write its settings into ") + TRemoteSettings::ConfigFile() +
                   QStringLiteral(" first.")});
    return;
  }
  TModalDialog& dialog = PrepareAccountDialog(
      QStringLiteral("The shared database is not set up for PEMLA yet. To set it up, enter the "
                     "account and password of the database server's own administrator; they are "
                     "used once and stored nowhere."),
      false);
  // Why the program thinks so: a mistyped password in the settings shows here.
  if (!ACause.isEmpty()) dialog.Text().Add(ACause);
  dialog.SetEditCaption1(QStringLiteral("Server administrator"));
  if (dialog.InputLogin(QStringLiteral("Set up shared database"), QString()) != drFirst) return;
  // Taken out of the dialog right away, because AskNewAccount prepares the dialog afresh for the
  // second account.
  const QString serverAccount = dialog.EditValue1();
  QString serverPassword = dialog.EditValue2();
  dialog.SetEditValue2(QString());
  QString account;
  QString password;
  if (!AskNewAccount(QStringLiteral("Create administrator account"),
                     QStringLiteral("Please enter the account and password of the first PEMLA "
                                    "administrator"),
                     account, password, false)) {
    serverPassword.fill(QLatin1Char(' '));
    return;
  }
  QString error;
  const bool done = ARemote->SetUpServer(serverAccount, serverPassword, account, password, error);
  serverPassword.fill(QLatin1Char(' '));
  password.fill(QLatin1Char(' '));
  if (!done) {
    ShowLines(QStringLiteral("Error"),
              {QStringLiteral("Unable to set up the shared database."), error});
    return;
  }
  // The new administrator is the one working now.
  TProxy* store = UserStore();
  TRecord record(nullptr, store ? store->FieldDefinitions() : nullptr);
  record.Build();
  bool found = false;
  if (store) store->LookupRec(SlotName, account, &record, found);
  if (found) {
    FUserRecord->Clone(&record);
    UserRecordToSlots();
  }
  // The number is fixed here and not read from the record: this code counts on the first
  // administrator being user 1. It comes after the slots are filled and before the login state, as
  // in Login.
  SetUserID(QStringLiteral("1"));
  SetLoggedIn(true);
  ARemote->PrepareTables();
  FInformer->NotifyDone(account, QStringLiteral("Shared database set up; this account is its "
                                                "administrator."));
  FTask->MessagesToSelf()->AddMessage(msgSaveAgent);
}

void TUserAgent::Logout(TAgentMessage&) {
  // Number and name stay in their slots, so the next login offers the same account. Remote records
  // are judged as for the anonymous user from now on.
  SetLoggedIn(false);
}

void TUserAgent::Response_ConnectionChanged(TAgentMessage& AMessage) {
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  // Connection messages of other senders are ignored; the sender is known by the name of its
  // class, so renaming that class would stop the logout below.
  if (!sender || !sender->AgentClass() ||
      sender->AgentClass()->Name() != QLatin1String("TRemoteProxyManager"))
    return;
  const TSlot* connected =
      sender->Slots() ? sender->Slots()->GetSlotByName(QStringLiteral("Connected")) : nullptr;
  // A missing slot counts as disconnected. Losing the connection ends the login, while a new
  // connection does not restore it: the user has to log in again.
  if (!connected || !connected->VBoolean()) SetLoggedIn(false);
}
