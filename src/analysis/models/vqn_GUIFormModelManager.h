// The model manager's window (TGUIFormModelManager): the modelling programs and the model library
// on the General page, the library kept through the system's settings.
#pragma once

#include "gui/forms/vqn_GUIFormAdminManager.h"

class TGUIFormModelManager : public TGUIFormAdminManager {
  Q_OBJECT

public:
  explicit TGUIFormModelManager(TAgent* AAgent);

  // The window of the model manager, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ConfigureDataMenu() override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void DoSave() override;
};
