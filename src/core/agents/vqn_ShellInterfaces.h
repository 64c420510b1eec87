// What the framework asks of the application shell: the main window and the desktop tool.
#pragma once

#include <QRect>

class QObject;

// The main window as windows and dialogs see it. Core knows it only as a QObject; the window
// layer takes the widget behind it as owner of child windows.
class IMainWindow {
public:
  virtual ~IMainWindow() = default;
  // The main window itself; it owns every child window.
  virtual QObject* MainWindowObject() const = 0;
  // The desktop panel in screen coordinates; page windows are centred on it when made.
  virtual QRect GUIDesktopRect() const = 0;
};

// The desktop tool, which lists the open child windows. It is an agent: child windows address it
// with 32944 (activated), 32947 (maximised), 32948 (minimised) and 32949 (restored).
class IDesktopTool {
public:
  virtual ~IDesktopTool() = default;
  // The tool as addressee of window messages.
  virtual QObject* DesktopToolObject() const = 0;
  // AWindow is a child window. The tool lists it unless its subject is no agent or a hidden
  // agent, and holds it weakly: a window may be freed without closing.
  virtual void AddWindow(QObject* AWindow) = 0;
  virtual void RemoveWindow(QObject* AWindow) = 0;
};

// The program update agent as the main window's "Install Updates" sees it.
class IUpdateAgent {
public:
  virtual ~IUpdateAgent() = default;
  // A checked package stands ready to install.
  virtual bool HasInstallablePackage() const = 0;
};
