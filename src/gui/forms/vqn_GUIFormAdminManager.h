// The admin-manager window (TGUIFormAdminManager): "Header Configure" settings on its General page.
#pragma once

#include "gui/forms/vqn_GUIFormAgentManager.h"

class TGUIFormAdminManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormAdminManager(TAgent* AAgent);

protected:
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;

private:
  void RunMenuPopup();
};
