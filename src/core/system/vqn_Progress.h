// The one progress controller: a paced progress window for long GUI-thread loops, with ESC to break
// off.
#pragma once

#include <QPointer>
#include <QString>

class QObject;

// The progress window as the controller drives it; the window layer implements it. It also
// stands for the window system: processing pending events and the wait cursor.
class IProgressWindow {
public:
  virtual ~IProgressWindow() = default;
  // Position 0, break position -1, wait label emptied, the caption ("Progress" when empty)
  // and the wait text.
  virtual void InitWindow(const QString& ACaption, const QString& AInfo) = 0;
  virtual void SetCaption(const QString& ACaption) = 0;
  virtual void SetMaximum(int AMaxPosition) = 0;
  // The bar, the step label and the hint label.
  virtual void SetPosition(int APosition) = 0;
  virtual void SetWaitText(const QString& AText) = 0;
  virtual bool IsShowing() const = 0;
  // Shows the window and repaints its wait label.
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
  // So that ESC reaches the window.
  virtual void TakeFocus() = 0;
  // The position at which the user confirmed a break; -1 until then.
  virtual int BreakPosition() const = 0;
  // Processes pending window-system events: repaints, and ESC pressed on the window.
  virtual void ProcessMessages() = 0;
  virtual void SetWaitCursor(bool AWait) = 0;
};

// Pacing runs on the registry clock (Now()), so tests drive it with a fixed clock.
class TProgress {
public:
  static constexpr qint64 ShowAfterMSecs = 1000;
  static constexpr qint64 RepaintMSecs = 100;
  static constexpr qint64 BreakCheckMSecs = 500;

  TProgress() = default;
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  int Position() const { return FPosition; }
  int MaxPosition() const { return FMaxPosition; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  int BreakPosition() const { return FBreakPosition; }
  void SetBreakPosition(int AValue) { FBreakPosition = AValue; }
  bool AutoShow() const { return FAutoShow; }
  QString Info() const { return FInfo; }
  bool Canceled() const { return FBreakPosition != -1; }
  bool InProgress() const { return FPosition != -1; }

  // The window the controller drives; a QObject window is held weakly.
  IProgressWindow* GUI() const;
  void SetGUI(IProgressWindow* AWindow);

  void Init(int AMaxPosition, const QString& ACaption = QString(), bool AAutoShow = false,
            const QString& AInfo = QString());
  int Inc(const QString& ANewInfoString = QString());
  int Update(int APosition, const QString& AInfo = QString());
  void Update(int AMaxPosition, int APosition, const QString& ACaption, const QString& AInfo);
  void UpdateInfo(const QString& AInfo);
  bool CheckBreakByUser();
  bool IncCheckBreakByUser(const QString& ANewInfoString = QString());
  void Stop();

  // Milliseconds on the registry clock.
  static qint64 TickCount();

private:
  bool WindowShowing() const;
  void Repaint();

  int FPosition{-1};
  int FMaxPosition{0};
  IProgressWindow* FGUI{nullptr};
  QPointer<QObject> FGUIGuard;
  bool FGUIIsObject{false};
  bool FEnabled{false};
  qint64 FLastBreakTickCount{0};
  int FBreakPosition{-1};
  qint64 FLastUpdateTickCount{0};
  bool FAutoShow{false};
  qint64 FFirstTickCount{0};
  QString FInfo;
};

TProgress& Progress();

// ESC on the progress window: asks "Cancel current operation?"; true when the user confirms.
bool ConfirmBreakByUser();
