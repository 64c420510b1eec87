// The provider window (TGUIFormProviderAgent): the provider's sections on the Design page and the
// Run commands Compile, Compile and Assign, Compile and Load. The Eurostat provider uses it as it
// is.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TProviderAgent;

class TGUIFormProviderAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormProviderAgent(TAgent* AAgent);

  // The window of a provider without a window of its own, made for the window factory; nil for
  // any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QAction* MIRunCompile() const { return FMIRunCompile; }
  QAction* MIRunCompileAndAssign() const { return FMIRunCompileAndAssign; }
  QAction* MIRunCompileAndLoad() const { return FMIRunCompileAndLoad; }

  // Return and Esc on the settings list leave the window open (its edits are kept as they are
  // made); its Close button closes it.
  void HandleEditorKey(int& AKey, Qt::KeyboardModifiers AShift) override;

protected:
  TProviderAgent* Provider() const;
  // Run commands need a window without unconfirmed edits or invalid values.
  bool CanRunCommands() const { return !HasNewValues() && !HasInvalidValues(); }
  // Adds a Run command that sends the message to the agent.
  QAction* AddRunCommand(const char* AObjectName, const QString& ACaption, qint32 AMessageID);
  void ConfigureRunMenu() override;
  bool IsVisibleSlot(TSlot* ASlot) override;

private:
  QAction* FMIRunCompile{nullptr};
  QAction* FMIRunCompileAndAssign{nullptr};
  QAction* FMIRunCompileAndLoad{nullptr};
};
