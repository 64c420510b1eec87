// The division agent (TDivisionAgent): one division of the shared database, its confirmed members
// and its applicants, which the division's administrator or the system administrator edits.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QString>

#include <memory>

class TRecordList;
class TRemoteProxy;

class TDivisionAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TDivisionAgent(const TAgentCreateArgs& AArgs);
  ~TDivisionAgent() override;

  // The division's record ID, its token in the permission texts.
  QString DomainID() const;
  // The definition's "AdminID"; empty without a definition.
  QString GetAdminID() const;
  // The user records that applied for the division.
  TRecordList* Applicants() const { return FApplicants.get(); }

  // Members and applicants read again from the "User" store.
  void LoadCommunity();
  // Every user of the store written once, confirmed or not as "Members" says.
  bool ApplyMembers();
  bool AcceptApplications();
  bool DenyApplications();
  // Whether the user is the system administrator or the one the division's row on the server
  // names as its administrator now; the server is asked, not the rows read before.
  bool ConfirmAdministrator();

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void AfterAcceptSlots() override;
  void Refresh() override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool GetHidden() const override;
  bool GetCanExchange() const override { return false; }
  void Response_RefreshDefinition(TAgentMessage& AMessage) override;

private:
  TRemoteProxy* UserStore() const;
  TRemoteProxy* DivisionStore() const;
  bool IsAdministrator() const;
  void CreateAdminSlot();
  // One call per user; every refusal told. False when any failed.
  bool WriteMemberships(const QList<std::pair<QString, std::pair<int, int>>>& AChanges);

  std::unique_ptr<TRecordList> FApplicants;
};
