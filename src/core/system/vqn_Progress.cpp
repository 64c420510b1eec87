/*
 * Drives a progress window through a long loop at a limited pace. Init resets the counters and
 * stamps the clock, Update and Inc move the position and repaint when enough time has passed,
 * CheckBreakByUser lets pending events run so a break can be noticed, and Stop hides the window.
 * All callers of Progress() share one controller, so a new Init replaces the state of the
 * operation before it. The window is optional: it is fetched through GUI(), which gives null once
 * a QObject window is destroyed.
 */
#include "core/system/vqn_Progress.h"

#include <QDateTime>
#include <QObject>

#include <algorithm>
#include <cmath>

#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"

TProgress& Progress() {
  static TProgress progress;
  return progress;
}

qint64 TProgress::TickCount() {
  // Now() counts in days, and a day has 86400000 ms: a step of 0.5 becomes 43200000.
  if (const IClock* clock = Services().Clock) return std::llround(clock->Now() * 86400000.0);
  // Only differences count, and a macro run asks once per package: no local-time conversion.
  return QDateTime::currentMSecsSinceEpoch();
}

IProgressWindow* TProgress::GUI() const {
  // A null guard alone proves nothing, as it is also null for a window that is no QObject; the
  // flag tells the two apart.
  if (FGUIIsObject && FGUIGuard.isNull()) return nullptr;
  return FGUI;
}

void TProgress::SetGUI(IProgressWindow* AWindow) {
  FGUI = AWindow;
  auto* object = dynamic_cast<QObject*>(AWindow);
  FGUIGuard = object;
  FGUIIsObject = object != nullptr;
}

bool TProgress::WindowShowing() const {
  const IProgressWindow* window = GUI();
  return window && window->IsShowing();
}

void TProgress::Init(int AMaxPosition, const QString& ACaption, bool AAutoShow,
                     const QString& AInfo) {
  // A new operation starts unbroken even while the controller is off; an old break would cut it
  // short.
  FBreakPosition = -1;
  if (!FEnabled) return;
  FAutoShow = AAutoShow;
  // The maximum is at least 1, so an empty or negative count still gives a usable bar.
  FMaxPosition = AMaxPosition < 2 ? 1 : AMaxPosition;
  FPosition = 0;
  FInfo = AInfo;
  if (IProgressWindow* window = GUI()) {
    window->InitWindow(ACaption, FInfo);
    window->SetMaximum(FMaxPosition);
    window->SetPosition(0);
    window->SetWaitCursor(true);
    if (!AAutoShow) window->ShowWindow();
  }
  FFirstTickCount = FLastBreakTickCount = FLastUpdateTickCount = TickCount();
}

// Needs a window: GUI() is not tested here, so call it only after WindowShowing() has said yes.
void TProgress::Repaint() {
  IProgressWindow* window = GUI();
  window->TakeFocus();
  window->SetPosition(FPosition);
  window->SetWaitText(FInfo);
  FLastUpdateTickCount = TickCount();
}

int TProgress::Update(int APosition, const QString& AInfo) {
  if (!FEnabled) return 0;
  FPosition = APosition;
  if (!AInfo.isEmpty()) FInfo = AInfo;
  IProgressWindow* window = GUI();
  if (FAutoShow && window && !window->IsShowing()) {
    const qint64 elapsed = TickCount() - FFirstTickCount;
    // Projects the whole duration from the pace so far: 200 ms at step 10 of 100 gives 2000 ms,
    // above the limit, so the window appears; 50 ms would give 500 and keep it hidden. The max()
    // avoids a division by zero at position 0.
    const double projected =
        double(elapsed * qint64(FMaxPosition)) / double(std::max(FPosition, 1));
    if (projected > double(ShowAfterMSecs)) window->ShowWindow();
  }
  if (WindowShowing()) {
    const bool recent = TickCount() - FLastUpdateTickCount <= RepaintMSecs;
    // The first two steps and the last always paint; between, at most every 100 ms.
    if (!(recent && FPosition != FMaxPosition && FPosition >= 2)) Repaint();
  }
  return FPosition;
}

int TProgress::Inc(const QString& ANewInfoString) {
  return Update(FPosition + 1, ANewInfoString);
}

void TProgress::Update(int AMaxPosition, int APosition, const QString& ACaption,
                       const QString& AInfo) {
  if (!FEnabled) return;
  // Set before the position, because the inner Update compares against it to recognise the last
  // step.
  FMaxPosition = AMaxPosition;
  if (WindowShowing()) {
    if (!ACaption.isEmpty()) GUI()->SetCaption(ACaption);
    GUI()->SetMaximum(FMaxPosition);
  }
  Update(APosition, AInfo);
}

void TProgress::UpdateInfo(const QString& AInfo) {
  if (!AInfo.isEmpty()) FInfo = AInfo;
  if (WindowShowing()) {
    GUI()->TakeFocus();
    GUI()->SetWaitText(FInfo);
  }
}

bool TProgress::CheckBreakByUser() {
  if (Canceled()) return true;
  if (!FEnabled) return false;
  if (TickCount() - FLastBreakTickCount <= BreakCheckMSecs) return false;
  if (IProgressWindow* window = GUI()) {
    window->ProcessMessages();
    // The window may have gone while its events were processed.
    if (IProgressWindow* still = GUI()) FBreakPosition = still->BreakPosition();
  }
  // Stamped after the events, so time spent in them does not count towards the next interval.
  FLastBreakTickCount = TickCount();
  return Canceled();
}

bool TProgress::IncCheckBreakByUser(const QString& ANewInfoString) {
  Inc(ANewInfoString);
  return CheckBreakByUser();
}

void TProgress::Stop() {
  if (!FEnabled) return;
  // InProgress() turns false here, while a break stays readable through Canceled() until the next
  // Init.
  FPosition = -1;
  if (IProgressWindow* window = GUI()) {
    window->SetWaitCursor(false);
    window->HideWindow();
  }
}

bool ConfirmBreakByUser() {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Cancel current operation?"));
  dialog.TextYes().Add(QStringLiteral("Yes, cancel current operation"));
  dialog.TextNo().Add(QStringLiteral("No, continue current operation"));
  return dialog.Ask(QString(), QString()) == 0;
}
