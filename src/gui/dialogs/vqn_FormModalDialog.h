// The modal dialog window (answers as large clickable rows, or edits and a list) and its presenter.
#pragma once

#include "core/system/vqn_ModalDialog.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TAnswerRow;

class TFormModalDialog : public QDialog {
  Q_OBJECT

public:
  // Builds the window from the controller's settings; the outcome goes back into the controller.
  explicit TFormModalDialog(TModalDialog* AControler, QWidget* AParent = nullptr);
  ~TFormModalDialog() override;

  TModalDialog* Controler() const { return FControler; }
  // The client height the settings call for.
  int DialogHeight() const { return FDialogHeight; }

  QFrame* PanelText() const { return FPanelText; }
  QFrame* PanelLink() const { return FPanelLink; }
  QFrame* PanelList() const { return FPanelList; }
  QFrame* PanelEdit1() const { return FPanelEdit1; }
  QFrame* PanelEdit2() const { return FPanelEdit2; }
  QFrame* GridPanelHoriz() const { return FGridPanelHoriz; }
  QFrame* GridPanelVert() const { return FGridPanelVert; }
  QLabel* LabelText() const { return FLabelText; }
  QLabel* LabelLink() const { return FLabelLink; }
  QLineEdit* Edit1() const { return FEdit1; }
  QLineEdit* Edit2() const { return FEdit2; }
  QComboBox* ComboBox1() const { return FComboBox1; }
  QPushButton* SpeedButtonOk() const { return FSpeedButtonOk; }
  QPushButton* SpeedButtonCancel() const { return FSpeedButtonCancel; }
  // The answer row with tag 0, 1 or 2.
  QFrame* PanelOption(int ATag) const;
  QLabel* PanelOptionText(int ATag) const;

  // A click on Ok (0) or Cancel (2): the result, both edit texts, closed.
  void ClickButton(int ATag);
  // A click on an answer row: its tag as result, closed.
  void ChooseAnswer(int ATag);
  void ClickLink();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  void Build();
  void BuildQuestionMode();
  void BuildInputMode();
  void EditChanged(QLineEdit* AEdit);
  void UpdateOkState();
  bool PreviewKey(QKeyEvent* AEvent);

  TModalDialog* FControler{nullptr};
  int FDialogHeight{0};
  bool FBuilding{false};
  QFrame* FPanelText{nullptr};
  QLabel* FLabelText{nullptr};
  QFrame* FPanelLink{nullptr};
  QLabel* FLabelLink{nullptr};
  QFrame* FPanelList{nullptr};
  QLabel* FLabelList{nullptr};
  QComboBox* FComboBox1{nullptr};
  QFrame* FPanelEdit1{nullptr};
  QLabel* FLabelEdit1{nullptr};
  QLineEdit* FEdit1{nullptr};
  QFrame* FPanelEdit2{nullptr};
  QLabel* FLabelEdit2{nullptr};
  QLineEdit* FEdit2{nullptr};
  QFrame* FGridPanelHoriz{nullptr};
  QPushButton* FSpeedButtonOk{nullptr};
  QPushButton* FSpeedButtonCancel{nullptr};
  QFrame* FGridPanelVert{nullptr};
  TAnswerRow* FOptions[3]{};
};

// Shows every dialog in a new window owned by the main window.
class TFormModalDialogPresenter : public IDialogPresenter {
public:
  explicit TFormModalDialogPresenter(QWidget* AOwner = nullptr) : FOwner(AOwner) {}
  void SetOwner(QWidget* AOwner) { FOwner = AOwner; }
  void ShowModal(TModalDialog& AControler) override;

private:
  QPointer<QWidget> FOwner;
};
