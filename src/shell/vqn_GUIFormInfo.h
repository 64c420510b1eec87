// The about window: the splash screen of the start-up with its progress bar, and the about box of
// "Info".
#pragma once

#include <future>

#include "gui/forms/vqn_GUIForm.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TGUIFormInfo : public TGUIForm {
  Q_OBJECT

public:
  explicit TGUIFormInfo(QWidget* AOwner = nullptr);
  ~TGUIFormInfo() override;

  // The instance that lives now; nil when there is none.
  static TGUIFormInfo* Instance();
  // Has a helper thread paint the picture of the next such window once AFontsReady is set, so the
  // splash finds it ready.
  static void PaintPictureAhead(std::shared_future<void> AFontsReady);

  QLabel* LabelPicture() const { return FImage1; }
  QProgressBar* ProgressBar() const { return FProgressBar; }
  QLabel* LabelVersion() const { return FLabelVersion; }
  QLabel* LabelAction() const { return FLabelAction; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  // The product's web page, opened by a click on the credit line.
  static QString WebPage();
  // The maker and the years of the about box.
  static QString CreditLine();
  // Opens the web page in the desktop's browser; says so when none could be started.
  static bool OpenWebPage();

  // Shows the Ok button and the window modally; returns when it is closed.
  void ShowModal();
  void ButtonOkClick();
  void LabelActionClick();

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void DoShow() override;
  void closeEvent(QCloseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  QFrame* FPanelRahmen{nullptr};
  QLabel* FImage1{nullptr};
  QProgressBar* FProgressBar{nullptr};
  QFrame* FPanelSchalter{nullptr};
  QLabel* FLabelVersion{nullptr};
  QLabel* FLabelAction{nullptr};
  QPushButton* FButtonOk{nullptr};
  bool FModal{false};
};
