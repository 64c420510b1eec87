// The window side of the data tests: a window factory that makes the given windows, a main window
// and a desktop tool in the registry, and agents' windows opened as the user opens them.
#pragma once

#include "../gui/FormFakes.h"

#include "core/agents/vqn_Agents.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"

#include <QCoreApplication>

#include <initializer_list>

class TWindowWorld {
public:
  void Install(std::initializer_list<TGUIAgentWindowFactory::TWindowMaker> AMakers) {
    for (const TGUIAgentWindowFactory::TWindowMaker& maker : AMakers)
      Factory.RegisterWindow(maker);
    Services().AgentWindowFactory = &Factory;
    Services().MainWindow = &Main;
    Services().DesktopTool = &DesktopTool;
    Main.setGeometry(100, 100, 1200, 800);
  }
  // The windows closed with their agents are freed.
  static void FreeClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <class T> static T* Open(TAgent* AAgent) {
    AAgent->Show(0, false);
    return qobject_cast<T*>(AAgent->GUI());
  }

  TGUIAgentWindowFactory Factory;
  TFakeMainWindow Main;
  TFakeDesktopTool DesktopTool;
};
