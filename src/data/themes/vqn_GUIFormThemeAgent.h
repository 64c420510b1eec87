// The theme's window (TGUIFormThemeAgent): the agent window that opens on the theme's items, with
// their editor always shown.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TGUIFormThemeAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormThemeAgent(TAgent* AAgent);

  // The window of a theme, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

protected:
  TSlot* GetDefaultSlot() override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
};
