// The progress window: bar, step counter and wait text, always on top; ESC asks whether to break
// off.
#pragma once

#include "core/system/vqn_Progress.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

class TFormProgress : public QWidget, public IProgressWindow {
  Q_OBJECT

public:
  // The parent is the main window, which owns the window and on which it is centred.
  explicit TFormProgress(QWidget* AParent = nullptr);
  ~TFormProgress() override;

  int Position() const { return FPosition; }
  QLabel* LabelWait() const { return FLabelWait; }
  QLabel* LabelStep() const { return FLabelStep; }
  QLabel* LabelCancel() const { return FLabelCancel; }
  QProgressBar* ProgressBar() const { return FProgressBar; }

  void InitWindow(const QString& ACaption, const QString& AInfo) override;
  void SetCaption(const QString& ACaption) override;
  void SetMaximum(int AMaxPosition) override;
  void SetPosition(int APosition) override;
  void SetWaitText(const QString& AText) override;
  bool IsShowing() const override;
  void ShowWindow() override;
  void HideWindow() override;
  void TakeFocus() override;
  int BreakPosition() const override { return FBreakPosition; }
  // Only this window, and windows opened meanwhile, take input while pending events run.
  void ProcessMessages() override;
  void SetWaitCursor(bool AWait) override;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  void RememberActiveWindow();

  // The window that had the keys when the progress window came.
  QPointer<QWidget> FActiveBefore;
  // The window asked for the keys during the run; the answer may come only after it is hidden.
  bool FAskedForKeys{false};
  int FBreakPosition{-1};
  int FPosition{0};
  bool FWaitCursor{false};
  QFrame* FPanelTop{nullptr};
  QLabel* FLabelWait{nullptr};
  QProgressBar* FProgressBar{nullptr};
  QLabel* FLabelStep{nullptr};
  QLabel* FLabelCancel{nullptr};
};
