// The one modal question and input dialog: the controller callers fill and ask, and its presenter
// interface.
#pragma once

#include "core/system/vqn_SafeLists.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TModalDialog;

// Shows the controller's dialog modally and writes the outcome back: DialogResult, the edit
// values and the list position. The window layer implements it; tests script answers.
class IDialogPresenter {
public:
  virtual ~IDialogPresenter() = default;
  virtual void ShowModal(TModalDialog& AControler) = 0;
};

// Called after an edit of the dialog changed, with the dialog window and the edit.
using TEventModalDialogEditChange =
    std::function<void(TModalDialog* AControler, QObject* AForm, QObject* ASender)>;

// Dialog results.
enum TDialogResult : int { drFirst = 0, drSecond = 1, drThird = 2, drLink = 3 };

class TModalDialog {
public:
  TModalDialog();
  TModalDialog(const TModalDialog&) = delete;
  TModalDialog& operator=(const TModalDialog&) = delete;

  TSafeStringList& Text() { return FText; }
  TSafeStringList& TextYes() { return FTextYes; }
  TSafeStringList& TextNo() { return FTextNo; }
  TSafeStringList& TextCancel() { return FTextCancel; }
  const TSafeStringList& Text() const { return FText; }
  const TSafeStringList& TextYes() const { return FTextYes; }
  const TSafeStringList& TextNo() const { return FTextNo; }
  const TSafeStringList& TextCancel() const { return FTextCancel; }
  int DialogResult() const { return FDialogResult; }
  void SetDialogResult(int AValue) { FDialogResult = AValue; }
  QString Caption() const { return FCaption; }
  bool Password() const { return FPassword; }
  void SetPassword(bool AValue) { FPassword = AValue; }
  // A safe object list or a safe string list; nil for none (or a plain list, see ListEntries).
  TObject* List() const { return FList; }
  int ListIndex() const { return FListIndex; }
  void SetListIndex(int AValue) { FListIndex = AValue; }
  bool ShowEdit1() const { return FShowEdit1; }
  QString EditCaption1() const { return FEditCaption1; }
  void SetEditCaption1(const QString& AValue) { FEditCaption1 = AValue; }
  QString ListCaption() const { return FListCaption; }
  void SetListCaption(const QString& AValue) { FListCaption = AValue; }
  QString EditValue1() const { return FEditValue1; }
  void SetEditValue1(const QString& AValue) { FEditValue1 = AValue; }
  bool AllowEmptyEditValue1() const { return FAllowEmptyEditValue1; }
  void SetAllowEmptyEditValue1(bool AValue) { FAllowEmptyEditValue1 = AValue; }
  bool ShowEdit2() const { return FShowEdit2; }
  bool AllowEmptyEditValue2() const { return FAllowEmptyEditValue2; }
  void SetAllowEmptyEditValue2(bool AValue) { FAllowEmptyEditValue2 = AValue; }
  QString EditValue2() const { return FEditValue2; }
  void SetEditValue2(const QString& AValue) { FEditValue2 = AValue; }
  bool LoginMode() const { return FLoginMode; }
  QString EditCaption2() const { return FEditCaption2; }
  void SetEditCaption2(const QString& AValue) { FEditCaption2 = AValue; }
  const TEventModalDialogEditChange& OnEditChange() const { return FOnEditChange; }
  void SetOnEditChange(TEventModalDialogEditChange AValue) { FOnEditChange = std::move(AValue); }
  QString LinkText() const { return FLinkText; }
  void SetLinkText(const QString& AValue) { FLinkText = AValue; }
  // The hint of the answer area; set by Inform only.
  QString AnswerHint() const { return FAnswerHint; }
  bool ShowList() const { return FList != nullptr || FHasPlainList; }
  bool InputMode() const { return FShowEdit1 || ShowList(); }
  // The texts the list shows: a safe object list's display names, a string list's texts;
  // a list of another kind shows nothing.
  QStringList ListEntries() const;

  void Clear();
  void SetDefaults();
  void SetDefaultTextYes();
  void SetDefaultTextNo();
  void SetDefaultTextCancel();
  void Init(bool AllowCancel);

  int Ask(const QString& ACaption = QString(), const QString& AQuestion = QString());
  int AskCancel(const QString& ACaption = QString(), const QString& AQuestion = QString());
  int AskYesNo(const QString& ACaption = QString(), const QString& AQuestion = QString());
  bool Yes(const QString& ACaption = QString(), const QString& AQuestion = QString(),
           bool AllowCancel = false);
  bool No(const QString& ACaption = QString(), const QString& AQuestion = QString(),
          bool AllowCancel = false);

  void Inform(const QString& ACaption = QString(), const QString& AMessage = QString());
  void Inform(const QString& ACaption, const QString& AMessage1, const QString& AMessage2);

  bool InputEdit(const QString& ACaption, const QString& AQuestion,
                 const QString& ADefaultEditValue);
  bool InputPassword(const QString& ACaption, const QString& AQuestion,
                     const QString& ADefaultResult);
  bool InputEditList(const QString& ACaption, const QString& AQuestion,
                     const QString& ADefaultResult, TObject* AList, int AListIndex);
  bool InputEditList(const QString& ACaption, const QString& AQuestion,
                     const QString& ADefaultResult, const QStringList& AList, int AListIndex);
  bool InputList(const QString& ACaption, const QString& AQuestion, TObject* AList, int AListIndex);
  bool InputList(const QString& ACaption, const QString& AQuestion, const QStringList& AList,
                 int AListIndex);
  int InputLogin(const QString& ACaption, const QString& AAccount);

private:
  void SetQuestion(const QString& AQuestion);
  void SetCaptionOr(const QString& ACaption, const QString& ADefault);
  void SetList(TObject* AList);
  void SetPlainList(const QStringList& AList);
  bool RunEditList(const QString& ACaption, const QString& AQuestion, const QString& ADefaultResult,
                   int AListIndex);
  bool RunList(const QString& ACaption, const QString& AQuestion, int AListIndex);
  // Shows a "Confirmation" question with no answer yet chosen; the answer given.
  int ShowQuestion(const QString& ACaption, const QString& AQuestion);
  // Caption and the default yes/no (and cancel) lines, each only where still empty.
  void PrepareYesNo(const QString& ACaption, bool AllowCancel);
  void Show();

  TSafeStringList FText;
  TSafeStringList FTextYes;
  TSafeStringList FTextNo;
  TSafeStringList FTextCancel;
  int FDialogResult{drThird};
  QString FCaption;
  bool FPassword{false};
  TObject* FList{nullptr};
  QStringList FPlainList;
  bool FHasPlainList{false};
  int FListIndex{-1};
  bool FShowEdit1{false};
  QString FEditCaption1;
  QString FListCaption;
  QString FEditValue1;
  bool FAllowEmptyEditValue1{true};
  bool FShowEdit2{false};
  bool FAllowEmptyEditValue2{true};
  QString FEditValue2;
  bool FLoginMode{false};
  QString FEditCaption2;
  TEventModalDialogEditChange FOnEditChange;
  QString FLinkText;
  QString FAnswerHint;
};

TModalDialog& ModalDialog();
