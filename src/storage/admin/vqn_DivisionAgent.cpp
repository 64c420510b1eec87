/*
 * Shows and edits who belongs to one division of the shared database. Membership is not stored
 * with the division: LoadCommunity derives it from the comma-separated division lists in each user
 * record, checking confirmed users in the member slot and collecting pending ones in FApplicants.
 * Changes go the other way, as pairs of states per user, through WriteMemberships, which confirms
 * the administrator before it saves anything. Accepting the slots writes the division's row first
 * and the members after it, while applications are accepted or denied by their own messages.
 * ApplyMembers, AcceptApplications and DenyApplications end with a refresh, so the lists follow
 * the store again.
 */
#include "storage/admin/vqn_DivisionAgent.h"

#include <QStringList>

#include <utility>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_UserAgent.h"

namespace {

const QString DivisionSlotMembers = QStringLiteral("Members");
const QString DivisionSlotApplicants = QStringLiteral("Applicants");
const QString DivisionSlotAdminID = QStringLiteral("AdminID");

// Splits a comma-separated list, trimming the parts and dropping empty ones: "12, 7,," gives "12"
// and "7". Callers compare whole tokens, so division "1" is not found in "12" as a substring
// search would find it.
QStringList DivisionTokens(const QString& AList) {
  QStringList tokens;
  for (const QString& part : AList.split(QLatin1Char(',')))
    if (const QString token = part.trimmed(); !token.isEmpty()) tokens << token;
  return tokens;
}

// Null when there is no store directory or when the table's store is not a TRemoteProxy, so
// callers test the result before each use.
TRemoteProxy* DivisionRemoteStore(const QString& ATable) {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? dynamic_cast<TRemoteProxy*>(stores->GetRemoteProxyByTable(ATable)) : nullptr;
}

} // namespace

const TAgentClass* TDivisionAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDivisionAgent, TAgent>();
  return cls;
}

TDivisionAgent::TDivisionAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TDivisionAgent::~TDivisionAgent() = default;

QString TDivisionAgent::DomainID() const {
  return FDefinition ? FDefinition->ID() : QString();
}

QString TDivisionAgent::GetAdminID() const {
  return FDefinition ? FDefinition->StrValuesByName(DivisionField::AdminID) : QString();
}

TRemoteProxy* TDivisionAgent::UserStore() const {
  return DivisionRemoteStore(QStringLiteral("User"));
}

TRemoteProxy* TDivisionAgent::DivisionStore() const {
  return DivisionRemoteStore(QStringLiteral("Division"));
}

void TDivisionAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FCanRefresh = true;
}

// FApplicants has to exist before CreateSlots, which hands its pointer to the applicants slot. The
// store may still be absent here; LoadCommunity sets the proxy again.
void TDivisionAgent::CreateObjects() {
  TAgent::CreateObjects();
  FApplicants = std::make_unique<TRecordList>(nullptr, false);
  if (TRemoteProxy* users = UserStore()) FApplicants->SetProxy(users);
}

void TDivisionAgent::CreateSlots() {
  TAgent::CreateSlots();
  TRemoteProxy* users = UserStore();
  TRecordList* records = users ? users->Records() : nullptr;
  FSlots->AddSlotHeader(QStringLiteral("Header Community"), QStringLiteral("Community"));
  FSlots->AddSlotCheckList(DivisionSlotMembers, QStringLiteral("Members"), records, QString(), true)
      ->SetInitSavable(false);
  FSlots
      ->AddSlotCheckList(DivisionSlotApplicants, QStringLiteral("Applicants"), FApplicants.get(),
                         QString(), true)
      ->SetInitSavable(false);
  FSlots->AddSlotHeader(QStringLiteral("Header Management"), QStringLiteral("Management"));
  CreateAdminSlot();
}

// Serves both creation and update. If the slot exists, only its value is set anew from the
// definition, with the slot's logic switched off meanwhile; otherwise the slot is added. Without a
// definition nothing happens, and a later answer from the division store can still add it.
void TDivisionAgent::CreateAdminSlot() {
  if (!FDefinition) return;
  if (TSlot* admin = SlotByName(DivisionSlotAdminID)) {
    admin->LogicOff();
    admin->SetValue(GetAdminID());
    admin->LogicOn();
    return;
  }
  TRemoteProxy* users = UserStore();
  FSlots
      ->AddSlotSelectListID(DivisionSlotAdminID, QStringLiteral("Administrator"),
                            users ? users->Records() : nullptr, GetAdminID(), true)
      ->SetInitSavable(false);
}

// The two messages act on the applicants currently checked, not on the whole list.
void TDivisionAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgAcceptApplications, [this](TAgentMessage&) { AcceptApplications(); });
  FTaskEvents->AddTask(msgDenyApplications, [this](TAgentMessage&) { DenyApplications(); });
}

void TDivisionAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  LoadCommunity();
}

bool TDivisionAgent::SlotGetAutoAccept(TSlot* ASlot) {
  // Checked applicants are the Run items' selection; everything else waits for Ok.
  return ASlot && ASlot->Name() == DivisionSlotApplicants;
}

// Judges by the local definition, which is enough to decide what can be edited; writing goes
// through ConfirmAdministrator instead. The test for an empty ID keeps a division without an
// administrator from matching a user whose ID is empty.
bool TDivisionAgent::IsAdministrator() const {
  const TUserAgent* user = TUserAgent::Instance();
  if (!user || !user->GetLoggedIn()) return false;
  return user->GetIsSysAdmin() || (!GetAdminID().isEmpty() && GetAdminID() == user->GetUserID());
}

// Narrows the base class's answer and never widens it. Naming the administrator is left to the
// system administrator, while the division's own administrator may also edit members and
// applicants.
bool TDivisionAgent::SlotGetEditable(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEditable(ASlot);
  if (!ASlot) return result;
  const QString name = ASlot->Name();
  if (name == DivisionSlotAdminID) {
    const TUserAgent* user = TUserAgent::Instance();
    return result && user && user->GetIsSysAdmin();
  }
  if (name == DivisionSlotMembers || name == DivisionSlotApplicants)
    return result && IsAdministrator();
  return result;
}

// Visible only to a logged-in system administrator or member of this division; a missing
// definition or user hides it as well.
bool TDivisionAgent::GetHidden() const {
  if (TAgent::GetHidden() || !FDefinition) return true;
  const TUserAgent* user = TUserAgent::Instance();
  if (!user || !user->GetLoggedIn()) return true;
  return !user->GetIsSysAdmin() && !user->IsMember(DomainID());
}

// Rebuilds both lists from the user records the store holds now, without asking the server. It
// does nothing until the store and both slots exist, so it may be called early.
void TDivisionAgent::LoadCommunity() {
  TRemoteProxy* users = UserStore();
  if (!users) return;
  const QString domain = DomainID();
  TSlot* members = SlotByName(DivisionSlotMembers);
  TSlot* applicants = SlotByName(DivisionSlotApplicants);
  if (!members || !applicants) return;
  // The slot may have been created while the store was absent, or with another record list, so it
  // is pointed at the current one before any record is checked.
  if (members->ValueList() != users->Records())
    members->ChangeValueList(users->Records(), QString(), true);
  FApplicants->SetProxy(users);
  FSlots->Reset();
  FSlots->BeginUpdate();
  members->LogicOff();
  // Old checks are cleared first, since the loop below only sets checks and would leave a removed
  // member checked.
  members->UnCheckAll(true);
  applicants->UnCheckAll(true);
  FApplicants->Clear();
  TRecordList* records = users->Records();
  for (qsizetype i = 0; records && i < records->Count(); ++i) {
    TRecord* record = records->Records(i);
    if (!record) continue;
    if (DivisionTokens(record->StrValuesByName(UserField::DivisionConf)).contains(domain))
      members->SetVIDChecked(record->ID(), true);
    // Tested apart from the confirmed list, so a user whose record names the division in both
    // appears in both slots.
    if (DivisionTokens(record->StrValuesByName(UserField::DivisionPend)).contains(domain))
      FApplicants->Add(record);
  }
  members->LogicOn();
  // The slot is given the list again only after it has been filled, so that it takes up the new
  // records.
  applicants->ChangeValueList(FApplicants.get(), QString(), true);
  FSlots->EndUpdate();
  ReapplyModifiedSlots();
  MessageToGUI(msgRefreshSlots);
}

// Asks the server for the division's AdminID, because the local definition may be outdated. The
// system administrator is accepted without that query. A failed lookup is told and counts as no,
// and so does an empty administrator.
bool TDivisionAgent::ConfirmAdministrator() {
  const TUserAgent* user = TUserAgent::Instance();
  if (!user || !user->GetLoggedIn() || !FDefinition) return false;
  if (user->GetIsSysAdmin()) return true;
  TRemoteProxy* divisions = DivisionStore();
  if (!divisions) return false;
  QString admin;
  const QString error = divisions->LookupValueByID(DomainID(), DivisionField::AdminID, admin);
  if (IsError(error)) {
    FInformer->NotifyFailed(Caption(), error);
    return false;
  }
  return !admin.isEmpty() && admin == user->GetUserID();
}

// Each change holds a user ID and two states, the confirmed one first and the pending one second.
// Permission is confirmed once, before the first save. A refused save does not stop the loop: if
// the second of three fails, the first and third are still written and the result is false.
bool TDivisionAgent::WriteMemberships(
    const QList<std::pair<QString, std::pair<int, int>>>& AChanges) {
  TRemoteProxy* users = UserStore();
  if (!users) return false;
  if (!ConfirmAdministrator()) {
    FInformer->NotifyFailed(
        Caption(), QStringLiteral("No permission to change the members of this division."));
    return false;
  }
  bool ok = true;
  for (const auto& [id, states] : AChanges) {
    const QString error = users->SaveMembership(id, DomainID(), states.first, states.second);
    if (IsError(error)) {
      ok = false;
      FInformer->NotifyFailed(users->RecordCaption(id), error);
    }
  }
  return ok;
}

// Goes through all user records, not just the checked ones, because an unchecked user must be
// written as 0 to lose membership. The pending state is passed as -1, unlike the 0 used when an
// application is decided.
bool TDivisionAgent::ApplyMembers() {
  TRemoteProxy* users = UserStore();
  const TSlot* members = SlotByName(DivisionSlotMembers);
  if (!users || !members) return false;
  QList<std::pair<QString, std::pair<int, int>>> changes;
  const TRecordList* records = users->Records();
  for (qsizetype i = 0; records && i < records->Count(); ++i)
    if (const TRecord* record = records->Records(i))
      changes.append({record->ID(), {members->VIDChecked(record->ID()) ? 1 : 0, -1}});
  const bool ok = WriteMemberships(changes);
  Refresh();
  return ok;
}

// Turns each checked applicant into a confirmed member with the states 1 and 0. With nothing
// checked it succeeds without asking for permission, but still refreshes.
bool TDivisionAgent::AcceptApplications() {
  const TSlot* applicants = SlotByName(DivisionSlotApplicants);
  if (!UserStore() || !applicants) return false;
  QList<std::pair<QString, std::pair<int, int>>> changes;
  for (qsizetype i = 0; i < FApplicants->Count(); ++i)
    if (const TRecord* record = FApplicants->Records(i);
        record && applicants->VIDChecked(record->ID()))
      changes.append({record->ID(), {1, 0}});
  const bool ok = changes.isEmpty() || WriteMemberships(changes);
  Refresh();
  return ok;
}

// Works like AcceptApplications, but passes -1 instead of 1 as the confirmed state, so a denial
// does not ask for membership to be set.
bool TDivisionAgent::DenyApplications() {
  const TSlot* applicants = SlotByName(DivisionSlotApplicants);
  if (!UserStore() || !applicants) return false;
  QList<std::pair<QString, std::pair<int, int>>> changes;
  for (qsizetype i = 0; i < FApplicants->Count(); ++i)
    if (const TRecord* record = FApplicants->Records(i);
        record && applicants->VIDChecked(record->ID()))
      changes.append({record->ID(), {-1, 0}});
  const bool ok = changes.isEmpty() || WriteMemberships(changes);
  Refresh();
  return ok;
}

// Permission is confirmed before the definition is changed or sent, so a refused user alters
// neither. Without a remote connection it returns silently.
void TDivisionAgent::AfterAcceptSlots() {
  TAgent::AfterAcceptSlots();
  if (!FDefinition) return;
  TUserAgent* user = TUserAgent::Instance();
  TRemoteProxy* divisions = DivisionStore();
  if (!user || !user->CheckRemoteConnection() || !divisions) return;
  if (!ConfirmAdministrator()) {
    FInformer->NotifyFailed(
        Caption(), QStringLiteral("No permission to change the members of this division."));
    return;
  }
  // The slot writes through to the definition; only the administrator's choice is taken.
  if (const TSlot* admin = SlotByName(DivisionSlotAdminID); admin && user->GetIsSysAdmin())
    FDefinition->SetValuesByName(DivisionField::AdminID, admin->Value());
  // The division's row goes first; if it cannot be saved, the memberships are left unwritten.
  if (const QString error = divisions->UpdateRecord(FDefinition); IsError(error)) {
    FInformer->NotifyFailed(Caption(), error);
    return;
  }
  ApplyMembers();
}

void TDivisionAgent::Refresh() {
  TAgent::Refresh();
  // The store reads the users again and answers with msgRefreshDefinition.
  if (TRemoteProxy* users = UserStore()) FMessenger->Send(msgRefresh, users);
  // Fills the lists at once from the rows at hand; Response_RefreshDefinition fills them again
  // when the store reports.
  LoadCommunity();
}

// Reacts by sender: the user store reloads the community, the division store updates the
// administrator slot. The null tests matter, since a message without a sender would otherwise
// equal a missing store.
void TDivisionAgent::Response_RefreshDefinition(TAgentMessage& AMessage) {
  TAgent::Response_RefreshDefinition(AMessage);
  TRemoteProxy* users = UserStore();
  if (users && AMessage.Sender.data() == users) LoadCommunity();
  if (FDefinition && DivisionStore() && AMessage.Sender.data() == DivisionStore())
    CreateAdminSlot();
}
