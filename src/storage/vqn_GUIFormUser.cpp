/*
 * Lets a user edit the account on working copies of the agent's slots and holds the changes back
 * until they pass. On OK, an open cell edit is ended first, then the name and the password are
 * compared with the agent's values, and only if both are accepted does the inherited OK run.
 * Leaving domains is settled earlier, as soon as some are selected: one slot takes the selection
 * and is emptied again, while another holds the memberships.
 */
#include "storage/vqn_GUIFormUser.h"

#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Passwords.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_SafeLists.h"
#include "gui/grids/vqn_GUICellEditors.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_UserAgent.h"

namespace {

// Also the field name given to the store when a new account name is looked up, so slot and field
// must stay the same.
const QString FormUserSlotName = QString(UserField::Name);
const QString FormUserSlotPassword = QString(UserField::Password);
const QString FormUserSlotDivisionConf = QStringLiteral("DivisionConf");
const QString FormUserSlotDivisionExit = QStringLiteral("DivisionExit");

} // namespace

TGUIFormUser::TGUIFormUser(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormUser"));
}

QObject* TGUIFormUser::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TUserAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormUser>(AAgent);
}

void TGUIFormUser::AfterConstruction() {
  TGUIFormAgent::AfterConstruction();
  // Must follow the inherited step, which could otherwise set the menu again.
  if (SlotListEditor()) SlotListEditor()->SetPopupMenu(nullptr);
}

TUserAgent* TGUIFormUser::User() const {
  return dynamic_cast<TUserAgent*>(Agent());
}

TSlot* TGUIFormUser::WorkingSlot(const QString& AName) const {
  return Slots() ? Slots()->GetSlotByName(AName) : nullptr;
}

// A missing slot and an empty value read alike here, both as an empty text.
QString TGUIFormUser::AgentValue(const QString& AName) const {
  const TSlotList* own = GetAgentSlots();
  const TSlot* slot = own ? own->GetSlotByName(AName) : nullptr;
  return slot ? slot->Value() : QString();
}

// Logic is off during the write so that putting the old value back is not handled as another edit
// by the user.
void TGUIFormUser::RestoreWorkingSlot(const QString& AName) {
  if (TSlot* slot = WorkingSlot(AName)) {
    slot->LogicOff();
    slot->SetValue(AgentValue(AName));
    slot->LogicOn();
  }
}

// The inherited call chooses the editor, so masking can only follow it.
void TGUIFormUser::GetSlotEditor(TSlot* ASlot, TCustomCellEditor*& AEditor) {
  TGUIFormAgent::GetSlotEditor(ASlot, AEditor);
  if (ASlot && ASlot->Name() == FormUserSlotPassword)
    if (auto* text = qobject_cast<TCellEditorText*>(AEditor))
      text->SetPasswordChar(QLatin1Char('*'));
}

// The mask is set on the cell editor alone, so the password is kept out of the external one.
bool TGUIFormUser::GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (ASlot && ASlot->Name() == FormUserSlotPassword) return false;
  return TGUIFormAgent::GetAllowShowExternalEditor(ASlot, APage);
}

// Only a non-empty selection in the exit slot asks the question. If "3" and "7" are selected and
// confirmed, just these two are unchecked in the working memberships.
void TGUIFormUser::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != FormUserSlotDivisionExit || ASlot->Empty()) return;
  const QStringList withdrawn = ValueTextToEntries(ASlot->Value());
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.TextYes().Add(QStringLiteral("Yes, I want to give up the membership(s)."));
  dialog.TextNo().Add(QStringLiteral("No, keep all my domain memberships."));
  if (dialog.Yes(QStringLiteral("Confirmation"),
                 QStringLiteral("Really withdraw from the selected domains?")))
    if (TSlot* memberships = WorkingSlot(FormUserSlotDivisionConf))
      for (const QString& id : withdrawn)
        memberships->SetVIDChecked(id, false);
  // The selection is dropped whatever the answer, so the next one starts empty; with logic on,
  // clearing would run the change handling again.
  ASlot->LogicOff();
  ASlot->Clear();
  ASlot->LogicOn();
}

// An unchanged name passes without a connection. The comparison respects letter case, so "anna"
// for "Anna" is looked up as a new name. Without a connection or after a failed lookup OK is
// refused but the typed name stays; only a name already taken is put back.
bool TGUIFormUser::AcceptName() {
  const TSlot* name = WorkingSlot(FormUserSlotName);
  TUserAgent* user = User();
  if (!name || !user || name->Value() == AgentValue(FormUserSlotName)) return true;
  TProxy* store = user->UserStore();
  if (!user->CheckRemoteConnection() || !store) return false;
  QString id;
  const QString error = store->LookupID(FormUserSlotName, name->Value(), id);
  if (!error.isEmpty()) {
    TUserAgent::ShowLines(QStringLiteral("Remote server error"),
                          {QStringLiteral("Unable to check User-ID."), error});
    return false;
  }
  // No error and no ID means that the store found no record with this name.
  if (id.isEmpty()) return true;
  TUserAgent::ShowLines(
      QStringLiteral("Invalid account name"),
      {QStringLiteral("Account \"") + name->Value() + QStringLiteral("\" already exists."),
       QStringLiteral("Please choose a different name."),
       QStringLiteral("The former account name has been restored.")});
  RestoreWorkingSlot(FormUserSlotName);
  return false;
}

bool TGUIFormUser::AcceptPassword() {
  const TSlot* password = WorkingSlot(FormUserSlotPassword);
  if (!password || password->Value() == AgentValue(FormUserSlotPassword)) return true;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.SetEditCaption1(QStringLiteral("Password"));
  const bool confirmed =
      dialog.InputPassword(QStringLiteral("Confirmation"),
                           QStringLiteral("Please enter new password again."), QString());
  QString entry = dialog.EditValue1();
  // QString copies share their text until one is written to, so the dialog's value is dropped
  // before the fill below, which could otherwise work on a fresh copy.
  dialog.SetEditValue1(QString());
  const bool same = confirmed && VerifyPassword(entry, password->Value());
  entry.fill(QLatin1Char(' '));
  if (same) return true;
  RestoreWorkingSlot(FormUserSlotPassword);
  // Cancelling gives up only the password change, and OK goes on with the other edits; a wrong
  // repetition stops OK.
  if (!confirmed) return true;
  TUserAgent::ShowLines(QStringLiteral("Error"), {QStringLiteral("Password confirmation failed."),
                                                  QStringLiteral("Former password is restored.")});
  return false;
}

void TGUIFormUser::DoOk() {
  // What the user is typing counts as an edit.
  if (SlotListEditor() && SlotListEditor()->IsEditing()) SlotListEditor()->EndEdit(true);
  // A refused name ends the check, so the password is not asked for. The editor is rebuilt in
  // either case, as values may have been restored with logic off.
  if (AcceptName() && AcceptPassword()) TGUIFormAgent::DoOk();
  BuildSlotListEditor();
}
