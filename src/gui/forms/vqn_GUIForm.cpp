/*
 * Gives the program's windows their common base: messages, font, display state and bringing to
 * front. Messages reach MessageHandler directly or as custom events whose type is a valid message
 * number, and several become Response_ calls that derived windows override. Init sets icon, font
 * and content in that order, with FInitializing set so that overriders can leave out work that a
 * later step does anyway. A font message is applied only when the window's font differs from the
 * global one.
 */
#include "gui/forms/vqn_GUIForm.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QShowEvent>

#include <algorithm>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"
#include "gui/support/vqn_GUIFonts.h"

namespace {

bool SameFontStyle(const QFont& AOne, const QFont& AOther) {
  return AOne.bold() == AOther.bold() && AOne.italic() == AOther.italic() &&
         AOne.underline() == AOther.underline() && AOne.strikeOut() == AOther.strikeOut();
}

// The standard font of the program's windows in the family of AFont.
QFont StandardFont(const QFont& AFont) {
  QFont standard = AFont;
  standard.setPointSize(9);
  return standard;
}

bool SameFontSize(const QFont& AOne, const QFont& AOther) {
  // A font sized in points reports -1 as its pixel size, and one sized in pixels -1 as its point
  // size. Pixels are therefore compared as soon as one font uses them, and a mixed pair counts as
  // different.
  if (AOne.pixelSize() > 0 || AOther.pixelSize() > 0) return AOne.pixelSize() == AOther.pixelSize();
  return qFuzzyCompare(AOne.pointSizeF(), AOther.pointSizeF());
}

} // namespace

TGUIForm::TGUIForm(QWidget* AOwner, Qt::WindowFlags AFlags) : QWidget(AOwner, AFlags) {
  FMessenger = std::make_unique<TGUIFormMessenger>(this);
  FInformer = std::make_unique<TInformer>(this);
}

TGUIForm::~TGUIForm() {
  // The informer goes while the messenger still stands; left to the order of the members, the
  // messenger would go first.
  FInformer.reset();
  FMessenger.reset();
}

void TGUIForm::AfterConstruction() {
  InitHelpContext();
}

void TGUIForm::Init() {
  FInitializing = true;
  InitIcon();
  UpdateFont();
  UpdateContent();
  FInitializing = false;
}

QString TGUIForm::Identity() const {
  return FIdentity.isEmpty() ? QString::fromLatin1(metaObject()->className()) : FIdentity;
}

TMessenger* TGUIForm::Messenger() const {
  return FMessenger.get();
}

void TGUIForm::InitHelpContext() {
  FHelpContext = 1000000;
}

void TGUIForm::FormShow() {
  DoShow();
}

void TGUIForm::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  // A window coming back from the task bar is no new show.
  if (!AEvent->spontaneous()) FormShow();
}

void TGUIForm::customEvent(QEvent* AEvent) {
  QWidget::customEvent(AEvent);
  TAgentMessage message;
  message.ID = static_cast<qint32>(AEvent->type());
  if (TMessenger::IsValidMessage(message)) MessageHandler(message);
}

void TGUIForm::MessageHandler(TAgentMessage& AMessage) {
  switch (AMessage.ID) {
  case msgFontChanged:
    Response_FontChanged();
    break;
  case msgLanguageChanged:
    Response_LanguageChanged(AMessage);
    break;
  case msgUserChanged:
  case msgUserProfileChanged:
    Response_UserChanged(AMessage);
    break;
  case msgViewCompact:
    Response_CompactViewChanged(AMessage);
    break;
  default:
    break;
  }
}

void TGUIForm::Response_UserChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  UpdateContent();
}

void TGUIForm::Response_FontChanged() {
  // The window wears the desktop's stand-in for the global font, so compare with that.
  const QFont global = DesktopFont(GlobalFont());
  const QFont own = font();
  if (own.family() == global.family() && SameFontSize(own, global) && SameFontStyle(own, global))
    return;
  UpdateFont();
  FontApplied();
}

double TGUIForm::FontScale() const {
  const qreal standard = QFontMetricsF(StandardFont(font())).height();
  return standard > 0 ? QFontMetricsF(font()).height() / standard : 1.0;
}

int TGUIForm::FontHeight(int ADesigned) const {
  const int standard = QFontMetrics(StandardFont(font())).height();
  // A designed height of 26 under a font with a line of 20 pixels against the standard 15 gives
  // 31; a smaller font gives 26, not less.
  return ADesigned + std::max(0, fontMetrics().height() - standard);
}

void TGUIForm::UpdateFont() {
  QFont own = font();
  CopyFontAttributes(GlobalFont(), own);
  setFont(DesktopFont(own));
}

void TGUIForm::SetDisplayState(int AState) {
  // Stored only on the way into the minimised state: a second call with wsMinimized would
  // otherwise store that state itself, and RestoreForm would have nothing to go back to.
  if (AState == wsMinimized && FDisplayState != wsMinimized) FNonMinDisplayState = FDisplayState;
  FDisplayState = AState;
}

void TGUIForm::RestoreForm() {
  SetDisplayState(FNonMinDisplayState);
  BringToFront();
}

void TGUIForm::BringToTop() {
  if (FDisplayState == wsMinimized) RestoreForm();
  BringToFront();
}

void TGUIForm::BringToFront() {
  raise();
  activateWindow();
}

QFrame* GUIFormParts::MakePanel(QWidget* AParent, const char* AName) {
  auto* panel = new QFrame(AParent);
  panel->setObjectName(QLatin1String(AName));
  return panel;
}
