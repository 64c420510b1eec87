// The base window: message entry, outbox, informer, identity and display state of every window.
#pragma once

#include "core/bus/vqn_Messages.h"

#include <QWidget>

#include <memory>
#include <utility>

class QFrame;

class TGUIFormMessenger;
class TInformer;

// Display states as the system asks for them; independent of the toolkit's window state.
enum TWindowState : int { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

class TGUIForm : public QWidget, public IMessageWindow {
  Q_OBJECT

public:
  explicit TGUIForm(QWidget* AOwner = nullptr, Qt::WindowFlags AFlags = {});
  ~TGUIForm() override;
  Q_DISABLE_COPY(TGUIForm)

  // The overridable steps of construction, in their fixed order; every class runs its
  // parent's first. MakeGUIForm calls it once, right after the constructor.
  virtual void AfterConstruction();
  // Called once by the agent that made the window: icon, font, content.
  void Init();

  int DisplayState() const { return FDisplayState; }
  int NonMinDisplayState() const { return FNonMinDisplayState; }
  virtual void SetDisplayState(int AState);
  QWidget* DefaultControl() const { return GetDefaultControl(); }
  // The class name unless a window class gave another.
  QString Identity() const;
  bool Initializing() const { return FInitializing; }
  int HelpContext() const { return FHelpContext; }
  TInformer* Informer() const { return FInformer.get(); }

  // IMessageWindow
  void MessageHandler(TAgentMessage& AMessage) override;
  QString WindowIdentity() const override { return Identity(); }
  TMessenger* Messenger() const override;

  virtual void UpdateContent() {}
  // Copies the global font onto the window; overriders call it first, then set their controls.
  virtual void UpdateFont();
  // Applies the global font only when the window's font differs in name, size or style.
  void Response_FontChanged();
  // How many times the standard font (size 9) the window's font is, by line height.
  double FontScale() const;
  // A height laid out for the standard font, grown by what the window's font adds to a line.
  int FontHeight(int ADesigned) const;
  void RestoreForm();
  void BringToTop();

protected:
  virtual void InitHelpContext();
  virtual void InitIcon() {}
  virtual void DoShow() {}
  virtual void Response_LanguageChanged(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual void Response_UserChanged(TAgentMessage& AMessage);
  virtual void Response_CompactViewChanged(TAgentMessage& AMessage) { Q_UNUSED(AMessage) }
  virtual QWidget* GetDefaultControl() const { return nullptr; }
  // After a font change has reached every control of the window.
  virtual void FontApplied() {}

  void SetIdentity(const QString& AIdentity) { FIdentity = AIdentity; }
  void SetHelpContext(int AHelpContext) { FHelpContext = AHelpContext; }
  // Raises and activates the window.
  void BringToFront();
  void FormShow();

  void showEvent(QShowEvent* AEvent) override;
  // The toolkit's leftover events: a custom event type that is a valid message number reaches
  // MessageHandler as that number.
  void customEvent(QEvent* AEvent) override;

private:
  int FDisplayState{wsNormal};
  int FNonMinDisplayState{wsNormal};
  std::unique_ptr<TInformer> FInformer;
  bool FInitializing{false};
  QString FIdentity;
  std::unique_ptr<TGUIFormMessenger> FMessenger;
  int FHelpContext{0};
};

// The plain blocks of the windows' frames: a named panel, and a layout with no margins or spacing
// of its own unless asked.
namespace GUIFormParts {
QFrame* MakePanel(QWidget* AParent, const char* AName);
template <class TLayout> TLayout* TightLayout(QWidget* AWidget, int AMargin = 0, int ASpacing = 0) {
  auto* layout = new TLayout(AWidget);
  layout->setContentsMargins(AMargin, AMargin, AMargin, AMargin);
  layout->setSpacing(ASpacing);
  return layout;
}
} // namespace GUIFormParts

// Makes a window and runs its construction steps.
template <class TForm, class... TArgs> TForm* MakeGUIForm(TArgs&&... AArgs) {
  auto* form = new TForm(std::forward<TArgs>(AArgs)...);
  form->AfterConstruction();
  return form;
}
