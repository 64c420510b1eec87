// The child window: a top-level window of the main window that speaks for a subject and reports
// to the desktop tool.
#pragma once

#include "gui/forms/vqn_GUIForm.h"

#include <QPointer>

class IDesktopTool;
class QScreen;
class IMainWindow;

class TGUIFormChild : public TGUIForm {
  Q_OBJECT

public:
  // A window that stays on top of the main window, with the title bar of a plain window. Under X11
  // it is transient for the program's group rather than for the main window, so that a window
  // manager minimises it alone instead of taking the main window, and the program, with it.
  static constexpr Qt::WindowFlags ChildWindowFlags =
      Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

  // Owned by the main window when there is one, else parentless.
  explicit TGUIFormChild(QObject* ASubject);
  ~TGUIFormChild() override;

  // Centres on the main window and registers with the desktop tool. The first show fits the
  // window into the screen's free area.
  void AfterConstruction() override;

  QObject* Subject() const { return FSubject.data(); }
  QObject* SubjectObject() const override { return Subject(); }

  virtual void UpdateCaption(const QString& AText);
  // The window icon's index in the main window's window images; -1 for none.
  virtual int GetIconIndex() const { return -1; }

  void MessageHandler(TAgentMessage& AMessage) override;
  void SetDisplayState(int AState) override;

  // Window events; public so that the shell and tests can drive them.
  void FormActivate();
  virtual void FormClose();

  static IMainWindow* MainWindow();
  static QWidget* MainWindowWidget();
  static IDesktopTool* DesktopTool();

protected:
  void InitIcon() override;
  // The window's size and minimum within the free area of its screen; the size grows and shrinks
  // with the font from the one laid out for the standard font.
  void FitIntoScreen();
  // A shown window refits to its new font.
  void FontApplied() override;
  const QScreen* WindowScreen() const;
  // Sends a message to the desktop tool when there is one.
  void SendToDesktopTool(qint32 AMessageID);
  // True while SetDisplayState changes the toolkit's window state.
  bool ApplyingDisplayState() const { return FApplyingState; }

  void changeEvent(QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  // Goes down and comes back with the main window; placed by its own frame once it has one.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  // Moved so that it lies wholly in the free area, as far as its size allows.
  void KeepOnScreen();

  QPointer<QObject> FSubject;
  bool FApplyingState{false};
  bool FPlaced{false};
  // Placed again by the frame the window manager added at its first map.
  bool FFramed{false};
  // Hidden because the main window went down, to come back with it.
  bool FHiddenWithMain{false};
  // The font scale the window's size was last fitted for; sizes are laid out for the standard.
  double FFittedScale{1.0};
  // The size the last fit gave the window, and the size it stands for at the standard font.
  QSize FFittedSize;
  QSizeF FStandardSize;
};
