// The user agent's window (TGUIFormUser): the account, login mode and domains, with the checks of
// a new account name and a new password before they are taken over.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TUserAgent;

class TGUIFormUser : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormUser(TAgent* AAgent);

  // The window of the user agent, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  void AfterConstruction() override;
  // Takes the edits over unless a new name is taken or a new password is not confirmed.
  void DoOk() override;

protected:
  void GetSlotEditor(TSlot* ASlot, TCustomCellEditor*& AEditor) override;
  bool GetAllowShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;

private:
  TUserAgent* User() const;
  // The window's copy of a slot, and the agent's value of it.
  TSlot* WorkingSlot(const QString& AName) const;
  QString AgentValue(const QString& AName) const;
  void RestoreWorkingSlot(const QString& AName);
  bool AcceptName();
  bool AcceptPassword();
};
