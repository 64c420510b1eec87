/*
 * Holds the state of one shared modal dialog and runs it as a question, a notice, an edit or list
 * input, or a login. The public methods set the mode flags, caption and texts, then Show hands the
 * whole object to the presenter found in Services(), which writes the answer, edit values and list
 * position back into it. Since state outlives a call, each asking method sets the edit flags and
 * list source itself, while texts and captions a caller filled beforehand are used where the
 * arguments are empty.
 */
#include "core/system/vqn_ModalDialog.h"

#include "core/system/vqn_Services.h"

namespace {

void SetSingleLine(TSafeStringList& AList, const QString& AText) {
  AList.Clear();
  AList.Add(AText);
}

} // namespace

// Created on the first call and the same object from then on, so whatever one caller leaves set is
// still there for the next.
TModalDialog& ModalDialog() {
  static TModalDialog dialog;
  return dialog;
}

TModalDialog::TModalDialog() = default;

// The flag decides before FList is looked at, so an empty plain list is still the list in use.
// With FList null both casts give null and the result is empty.
QStringList TModalDialog::ListEntries() const {
  if (FHasPlainList) return FPlainList;
  QStringList entries;
  if (const auto* objects = dynamic_cast<const TSafeObjectList*>(FList)) {
    for (qsizetype i = 0; i < objects->Count(); ++i)
      entries << objects->GetObjectName(i);
  } else if (const auto* strings = dynamic_cast<const TSafeStringList*>(FList)) {
    for (qsizetype i = 0; i < strings->Count(); ++i)
      entries << strings->Strings(i);
  }
  return entries;
}

// The edit flags stay as they are, because every method that shows the dialog sets them. The index
// -1 means no position.
void TModalDialog::Clear() {
  FCaption.clear();
  FEditCaption1.clear();
  FEditCaption2.clear();
  FEditValue1.clear();
  FEditValue2.clear();
  FLinkText.clear();
  FListCaption.clear();
  FText.Clear();
  FTextYes.Clear();
  FTextNo.Clear();
  FTextCancel.Clear();
  SetList(nullptr);
  FListIndex = -1;
  FOnEditChange = nullptr;
}

void TModalDialog::SetDefaults() {
  Clear();
  // Has to follow Clear, which sets the index to -1; here the first entry is preselected instead.
  FListIndex = 0;
  SetDefaultTextYes();
  SetDefaultTextNo();
  SetDefaultTextCancel();
  FAllowEmptyEditValue1 = true;
  FAllowEmptyEditValue2 = true;
  FLoginMode = false;
  FOnEditChange = nullptr;
}

void TModalDialog::SetDefaultTextYes() {
  SetSingleLine(FTextYes, QStringLiteral("Yes, please."));
}

void TModalDialog::SetDefaultTextNo() {
  SetSingleLine(FTextNo, QStringLiteral("No, thank you."));
}

void TModalDialog::SetDefaultTextCancel() {
  SetSingleLine(FTextCancel, QStringLiteral("Don't know. Cancel current operation."));
}

void TModalDialog::Init(bool AllowCancel) {
  Clear();
  SetDefaultTextYes();
  SetDefaultTextNo();
  if (AllowCancel) SetDefaultTextCancel();
}

void TModalDialog::SetQuestion(const QString& AQuestion) {
  // An empty question keeps the lines already in FText, which the two-message Inform and callers
  // that fill Text() themselves depend on.
  if (!AQuestion.isEmpty()) FText.SetText(AQuestion);
}

void TModalDialog::SetCaptionOr(const QString& ACaption, const QString& ADefault) {
  FCaption = ACaption.isEmpty() ? ADefault : ACaption;
}

// The list is borrowed and never freed here, so it must live as long as the dialog may read it.
// The two list sources exclude each other, so setting one drops the other.
void TModalDialog::SetList(TObject* AList) {
  FList = AList;
  FPlainList.clear();
  FHasPlainList = false;
}

void TModalDialog::SetPlainList(const QStringList& AList) {
  FList = nullptr;
  FPlainList = AList;
  // Marks the list as present even when it has no entries, so ShowList() is true for an empty one.
  FHasPlainList = true;
}

void TModalDialog::Show() {
  // Without a presenter nothing is shown and the result set beforehand stands.
  if (IDialogPresenter* presenter = Services().DialogPresenter) presenter->ShowModal(*this);
}

int TModalDialog::Ask(const QString& ACaption, const QString& AQuestion) {
  FOnEditChange = nullptr;
  FLoginMode = false;
  FShowEdit1 = false;
  FShowEdit2 = false;
  SetList(nullptr);
  return ShowQuestion(ACaption, AQuestion);
}

int TModalDialog::ShowQuestion(const QString& ACaption, const QString& AQuestion) {
  // Set before showing, so a dialog that yields no answer counts as drThird, and Yes, No and the
  // input methods then return false.
  FDialogResult = drThird;
  SetCaptionOr(ACaption, QStringLiteral("Confirmation"));
  SetQuestion(AQuestion);
  FAnswerHint.clear();
  Show();
  return FDialogResult;
}

int TModalDialog::AskCancel(const QString& ACaption, const QString& AQuestion) {
  SetDefaultTextCancel();
  return Ask(ACaption, AQuestion);
}

int TModalDialog::AskYesNo(const QString& ACaption, const QString& AQuestion) {
  FTextCancel.Clear();
  return Ask(ACaption, AQuestion);
}

void TModalDialog::PrepareYesNo(const QString& ACaption, bool AllowCancel) {
  // A caption set earlier survives an empty ACaption: with "Delete" in FCaption and "" passed,
  // "Delete" stays. Yes and No then pass FCaption on, so ShowQuestion does not put its default in
  // its place.
  if (FCaption.isEmpty()) FCaption = QStringLiteral("Confirmation");
  if (!ACaption.isEmpty()) FCaption = ACaption;
  if (FTextYes.IsEmpty()) SetDefaultTextYes();
  if (FTextNo.IsEmpty()) SetDefaultTextNo();
  if (AllowCancel && FTextCancel.IsEmpty()) SetDefaultTextCancel();
}

bool TModalDialog::Yes(const QString& ACaption, const QString& AQuestion, bool AllowCancel) {
  PrepareYesNo(ACaption, AllowCancel);
  return Ask(FCaption, AQuestion) == drFirst;
}

// Not the negation of Yes: on drThird both return false.
bool TModalDialog::No(const QString& ACaption, const QString& AQuestion, bool AllowCancel) {
  PrepareYesNo(ACaption, AllowCancel);
  return Ask(FCaption, AQuestion) == drSecond;
}

void TModalDialog::Inform(const QString& ACaption, const QString& AMessage) {
  FShowEdit1 = false;
  FShowEdit2 = false;
  SetList(nullptr);
  SetCaptionOr(ACaption, QStringLiteral("Information"));
  SetQuestion(AMessage);
  FTextNo.Clear();
  FTextCancel.Clear();
  SetSingleLine(FTextYes, QStringLiteral("Ok, thanks for letting me know."));
  FAnswerHint = QStringLiteral("Click to continue.");
  FDialogResult = drThird;
  Show();
  FAnswerHint.clear();
}

void TModalDialog::Inform(const QString& ACaption, const QString& AMessage1,
                          const QString& AMessage2) {
  FText.Clear();
  FText.Add(AMessage1);
  FText.Add(AMessage2);
  // The empty message makes SetQuestion leave the two lines just added.
  Inform(ACaption, QString());
}

bool TModalDialog::InputEdit(const QString& ACaption, const QString& AQuestion,
                             const QString& ADefaultEditValue) {
  SetList(nullptr);
  // Passing the current FListIndex leaves the list position unchanged.
  return RunEditList(ACaption, AQuestion, ADefaultEditValue, FListIndex);
}

bool TModalDialog::InputPassword(const QString& ACaption, const QString& AQuestion,
                                 const QString& ADefaultResult) {
  // Holds for one dialog only, as RunEditList resets it after the answer.
  FPassword = true;
  return InputEdit(ACaption, AQuestion, ADefaultResult);
}

// FOnEditChange is kept here, unlike in RunList, so a handler set before the call can follow the
// edit. Only drFirst counts as accepted; the entered text is read from EditValue1().
bool TModalDialog::RunEditList(const QString& ACaption, const QString& AQuestion,
                               const QString& ADefaultResult, int AListIndex) {
  FShowEdit1 = true;
  FEditValue1 = ADefaultResult;
  FLoginMode = false;
  FShowEdit2 = false;
  FListIndex = AListIndex;
  const bool ok = ShowQuestion(ACaption, AQuestion) == drFirst;
  FPassword = false;
  return ok;
}

bool TModalDialog::InputEditList(const QString& ACaption, const QString& AQuestion,
                                 const QString& ADefaultResult, TObject* AList, int AListIndex) {
  SetList(AList);
  return RunEditList(ACaption, AQuestion, ADefaultResult, AListIndex);
}

bool TModalDialog::InputEditList(const QString& ACaption, const QString& AQuestion,
                                 const QString& ADefaultResult, const QStringList& AList,
                                 int AListIndex) {
  SetPlainList(AList);
  return RunEditList(ACaption, AQuestion, ADefaultResult, AListIndex);
}

bool TModalDialog::RunList(const QString& ACaption, const QString& AQuestion, int AListIndex) {
  FOnEditChange = nullptr;
  FShowEdit1 = false;
  FShowEdit2 = false;
  FLoginMode = false;
  FListIndex = AListIndex;
  return ShowQuestion(ACaption, AQuestion) == drFirst;
}

bool TModalDialog::InputList(const QString& ACaption, const QString& AQuestion, TObject* AList,
                             int AListIndex) {
  SetList(AList);
  return RunList(ACaption, AQuestion, AListIndex);
}

bool TModalDialog::InputList(const QString& ACaption, const QString& AQuestion,
                             const QStringList& AList, int AListIndex) {
  SetPlainList(AList);
  return RunList(ACaption, AQuestion, AListIndex);
}

int TModalDialog::InputLogin(const QString& ACaption, const QString& AAccount) {
  FLoginMode = true;
  FShowEdit1 = true;
  FShowEdit2 = true;
  FEditValue1 = AAccount;
  SetList(nullptr);
  // This path bypasses ShowQuestion, so it presets the result itself.
  FDialogResult = drThird;
  SetCaptionOr(ACaption, QStringLiteral("Login"));
  // A caller that names the edits keeps its captions.
  if (FEditCaption1.isEmpty()) FEditCaption1 = QStringLiteral("Account (email-address)");
  if (FEditCaption2.isEmpty()) FEditCaption2 = QStringLiteral("Password");
  FAnswerHint.clear();
  Show();
  return FDialogResult;
}
