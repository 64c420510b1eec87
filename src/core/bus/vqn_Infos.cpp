/*
 * Turns reports from agents and windows into time-stamped notices in one shared log and renders
 * them as coloured text. A report enters through an informer, which flags the agent's task on a
 * failure or defect, adds the notice to the log and then sends a message to the agent's window.
 * The log keeps a counter per notice kind in step with its entries, derives the gravest kind
 * present from those counters and then calls its callbacks and watchers. Defects caught during
 * message delivery bypass the informer and take their sender from the message center. A notice is
 * worded from the message table when its number has a record there, otherwise from its free text.
 */
#include "core/bus/vqn_Infos.h"

#include <QGuiApplication>
#include <QObject>
#include <QPalette>

#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace {

// Asks the service registry anew on each call, so a store directory set or replaced later is
// picked up. Nil when no directory is registered.
IRecordStore* MessageStore() {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? stores->LocalStore(QStringLiteral("Message")) : nullptr;
}

} // namespace

bool MessageTableLoaded() {
  const IRecordStore* store = MessageStore();
  return store && store->Records();
}

// Numbers of 0 and below never reach the table, so the -1 of an idle message center simply yields
// nil. Do not keep the pointer across a reload of the table; TInfo stores the number and looks the
// record up again.
TRecord* MessageRecordOf(int AMessageID) {
  const IRecordStore* store = MessageStore();
  const TRecordList* records = store ? store->Records() : nullptr;
  return records && AMessageID > 0 ? records->GetByIDInt(AMessageID) : nullptr;
}

TInfo::TInfo(QObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
             const QString& AArgument2, const QString& AFreeText, const QString& AExceptionText)
    : FArgument1(AArgument1), FArgument2(AArgument2), FFreeText(AFreeText), FInfoType(AInfoType),
      FMessageID(AMessageID), FSender(ASender), FTimeStamp(Now()), FExceptionText(AExceptionText) {}

// itProcess falls to the default and gets no ending: ActionText puts "Processing " in front of the
// name instead.
QString TInfo::InfoEnding(int AInfoType) {
  switch (AInfoType) {
  case itDone:
    return QStringLiteral(" done.");
  case itSkipped:
    return QStringLiteral(" skipped.");
  case itFailed:
    return QStringLiteral(" failed.");
  case itDefect:
    return QStringLiteral(" crashed. (SYSTEM DEFECT)");
  default:
    return {};
  }
}

TColor TInfo::InfoColor(int AInfoType) {
  switch (AInfoType) {
  case itDone:
    return RGBToColor(0, 128, 0);
  case itSkipped:
    return RGBToColor(128, 0, 128);
  case itFailed:
    return RGBToColor(255, 0, 0);
  case itDefect: {
    // The desktop's colour for disabled text; grey without a running GUI.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      // The palette belongs to the GUI application object, hence the cast of the running instance
      // first: a plain QCoreApplication must not get here.
      const QColor c = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
      return RGBToColor(c.red(), c.green(), c.blue());
    }
    return RGBToColor(128, 128, 128);
  }
  default:
    return RGBToColor(0, 0, 0);
  }
}

// With a record named "Import", itProcess gives "Processing Import." and itDone gives "Import
// done.". Without a record the free text takes the place of the name: "Import" and itFailed give
// "Import failed.", an empty text gives "Action failed.", and itProcess returns the free text as
// it is, possibly empty.
QString TInfo::ActionText() const {
  if (const TRecord* record = MessageRec()) {
    const QString name = record->Name();
    if (FInfoType == itProcess) return QStringLiteral("Processing ") + name + QLatin1Char('.');
    return name + InfoEnding(FInfoType);
  }
  QString text = FFreeText;
  if (text.isEmpty() && FInfoType != itProcess) text = QStringLiteral("Action");
  return text + InfoEnding(FInfoType);
}

// The free text counts as a comment only when the record supplies the action text. Without a
// record ActionText has already used it, and returning it here would print it twice.
QString TInfo::Comment() const {
  return MessageRec() ? FFreeText : QString();
}

// An agent is tried first, then a window by way of its agent, which adds " (GUI)". A sender freed
// since the notice was made matches neither and reads as "Application".
QString TInfo::SenderCaption() const {
  if (const IMessageAgent* agent = MessageAgentOf(Sender())) return agent->Caption();
  if (const IMessageWindow* window = MessageWindowOf(Sender()))
    if (const IMessageAgent* agent = MessageAgentOf(window->AgentObject()))
      return agent->Caption() + QStringLiteral(" (GUI)");
  return QStringLiteral("Application");
}

QString TInfo::TimeText() const {
  return GUIFormatText().TimeToText(FTimeStamp);
}

void TInfo::WriteToDisplay(IRichTextDisplay* ADisplay, bool AIncludeSender) const {
  if (!ADisplay) return;
  const QString lineBreak = QStringLiteral("\n");
  ADisplay->MoveCaretToEnd();
  if (AIncludeSender) {
    // A marker line, white on the white display, by which a monitor finds the sender again.
    ADisplay->SetInsertColor(RGBToColor(255, 255, 255));
    // The identity was copied when the notice was added, so the marker can still be written after
    // the sender is gone.
    ADisplay->InsertText(QStringLiteral("<SenderID>") + FSenderIdentity + lineBreak);
  }
  ADisplay->SetInsertBold(true);
  ADisplay->SetInsertColor(TextColor());
  QString head = TimeText() + QLatin1Char(' ');
  const QString action = ActionText();
  if (AIncludeSender) {
    head += SenderCaption();
    // The separator is left out when there is no action text, which happens for an itProcess
    // notice without record and free text.
    if (!action.isEmpty()) head += QStringLiteral(" | ");
  }
  ADisplay->InsertText(head + action + lineBreak);
  const QString exceptionLine =
      HasException() ? QStringLiteral("Error: ") + FExceptionText : QString();
  // Empty parts are skipped, so a notice with one argument and an exception takes two lines below
  // its head. The bold style set for the head is not switched off here; the display decides how
  // far it reaches.
  for (const QString& line : {FArgument1, FArgument2, Comment(), exceptionLine}) {
    if (line.isEmpty()) continue;
    ADisplay->SetInsertColor(TextColor());
    ADisplay->InsertText(line + lineBreak);
  }
}

// ---- TInfoCenter ----

TInfoCenter::TInfoCenter() : TSafeObjectList(true) {}

// The assignment is the initialiser of a static, so it runs once, on the first call. A provider
// that other code puts into DeliveryContext afterwards is not overwritten by later calls.
TInfoCenter& InfoCenter() {
  static TInfoCenter center;
  // Defects reported without an informer take the addressee the message center is serving.
  static const bool hooked = (
      center.DeliveryContext = [] { return CurrentDelivery(); }, true);
  Q_UNUSED(hooked);
  return center;
}

QString ExceptionMessage(const std::exception* AException) {
  if (!AException) return {};
  return QString::fromUtf8(AException->what());
}

// Must be called with +1 for a notice added and -1 for one removed, otherwise HasInfoType and the
// gravest kind drift away from the log. Unknown kinds are not counted, though AddInfo still stores
// them.
void TInfoCenter::CountInfo(int AInfoType, int ADelta) {
  switch (AInfoType) {
  case itProcess:
    FFreeCount += ADelta;
    break;
  case itDone:
    FDoneCount += ADelta;
    break;
  case itSkipped:
    FSkippedCount += ADelta;
    break;
  case itFailed:
    FFailedCount += ADelta;
    break;
  case itDefect:
    FDefectCount += ADelta;
    break;
  default:
    break;
  }
}

// Tests the counters from the gravest kind down: with 5 done, 2 failed and no defect the result is
// itFailed, with an empty log -1. The handler is called on a change of the result only, so a third
// failure stays silent.
void TInfoCenter::UpdateMaxInfoType() {
  int maxType = -1;
  if (FDefectCount > 0)
    maxType = itDefect;
  else if (FFailedCount > 0)
    maxType = itFailed;
  else if (FSkippedCount > 0)
    maxType = itSkipped;
  else if (FDoneCount > 0)
    maxType = itDone;
  else if (FFreeCount > 0)
    maxType = itProcess;
  if (maxType == FMaxInfoType) return;
  FMaxInfoType = maxType;
  if (FOnAfterChangeMaxInfoType) FOnAfterChangeMaxInfoType(FMaxInfoType);
}

TInfo* TInfoCenter::AddInfo(QObject* ASender, int AInfoType, int AMessageID,
                            const QString& AArgument1, const QString& AArgument2,
                            const QString& AFreeText, const QString& AExceptionText) {
  // The oldest notice goes before the new one comes in. With 10000 notices present nothing is
  // dropped and the log grows to 10001; from then on each addition removes one first. Its kind
  // must be read before Delete. The gravest kind is worked out after the addition, so a defect
  // replaced by another defect causes no change call.
  if (Count() > MaxInfos) {
    if (const TInfo* oldest = Infos(0)) CountInfo(oldest->InfoType(), -1);
    Delete(0);
  }
  auto* info =
      new TInfo(ASender, AInfoType, AMessageID, AArgument1, AArgument2, AFreeText, AExceptionText);
  if (const IMessageAgent* agent = MessageAgentOf(ASender))
    info->SetSenderIdentity(agent->AgentIdentity());
  // Decided once, on arrival: a notice added while the table is not loaded keeps its free text
  // wording even if the table is loaded later.
  if (AMessageID > 0) info->SetHasMessageRec(MessageRecordOf(AMessageID) != nullptr);
  Add(info);
  CountInfo(AInfoType, +1);
  UpdateMaxInfoType();
  if (OnAfterAddInfo) OnAfterAddInfo(info);
  if (!FWatchers.isEmpty()) {
    // Watchers whose owner has died are weeded out here, at the next notice, not at the moment of
    // death.
    FWatchers.removeIf([](const TInfoWatcher& AWatcher) { return !AWatcher.Owner; });
    // A watcher may add watchers or notices of its own.
    const QList<TInfoWatcher> watchers = FWatchers;
    // The owner is tested again inside the loop because the handler of an earlier watcher may have
    // destroyed the owner of a later one.
    for (const TInfoWatcher& watcher : watchers)
      if (watcher.Owner) watcher.Handler(info);
  }
  return info;
}

void TInfoCenter::WatchAddedInfos(QObject* AOwner, std::function<void(TInfo*)> AHandler) {
  if (AOwner && AHandler) FWatchers.append({AOwner, std::move(AHandler)});
}

// The way in for defects without an informer, such as an exception that escapes a message handler.
// It sets no task faulty and tells no window. Without a provider the sender is nil and the message
// number -1.
void TInfoCenter::NotifyDefect(const QString& AArgument1, const QString& AArgument2,
                               const QString& AFreeText, const std::exception* AException) {
  const TDeliveryContext context = DeliveryContext ? DeliveryContext() : TDeliveryContext{};
  AddInfo(context.Addressee, itDefect, context.MessageID, AArgument1, AArgument2, AFreeText,
          ExceptionMessage(AException));
}

// A nil sender matches every notice and -1 every kind. A notice whose sender has been freed reads
// as nil, so it goes only when ASender is nil too. The callback is called even when nothing was
// removed; the result tells whether something was.
bool TInfoCenter::ClearInfos(QObject* ASender, int AInfoType) {
  bool removed = false;
  // Runs from the end because Delete moves the later entries down by one.
  for (qsizetype i = Count() - 1; i >= 0; --i) {
    const TInfo* info = Infos(i);
    if (!info) continue;
    if ((!ASender || info->Sender() == ASender) &&
        (AInfoType == -1 || info->InfoType() == AInfoType)) {
      CountInfo(info->InfoType(), -1);
      Delete(i);
      removed = true;
    }
  }
  UpdateMaxInfoType();
  if (OnAfterClearInfos) OnAfterClearInfos(ASender, AInfoType);
  return removed;
}

bool TInfoCenter::HasInfoType(int AInfoType) const {
  switch (AInfoType) {
  case itProcess:
    return FFreeCount > 0;
  case itDone:
    return FDoneCount > 0;
  case itSkipped:
    return FSkippedCount > 0;
  case itFailed:
    return FFailedCount > 0;
  case itDefect:
    return FDefectCount > 0;
  default:
    return false;
  }
}

// Calls the new handler at once with the present value, so a display attached late starts out
// right. An empty handler switches the calls off.
void TInfoCenter::SetOnAfterChangeMaxInfoType(std::function<void(int)> AHandler) {
  FOnAfterChangeMaxInfoType = std::move(AHandler);
  if (FOnAfterChangeMaxInfoType) FOnAfterChangeMaxInfoType(FMaxInfoType);
}

// ---- TInformer ----

TInformer::TInformer(QObject* AOwner)
    : TOwnedObject(CachedCast<TObject>(AOwner)), FOwnerObject(AOwner) {}

// Looked up at each report: the informer is made while its owner is still being built.
IMessageAgent* TInformer::Agent() const {
  if (IMessageAgent* agent = MessageAgentOf(FOwnerObject)) return agent;
  if (const IMessageWindow* window = MessageWindowOf(FOwnerObject))
    return MessageAgentOf(window->AgentObject());
  return nullptr;
}

// A window answers with its own messenger, not with that of its agent, so Agent and Messenger may
// belong to different objects.
TMessenger* TInformer::Messenger() const {
  if (const IMessageAgent* agent = MessageAgentOf(FOwnerObject)) return agent->Messenger();
  if (const IMessageWindow* window = MessageWindowOf(FOwnerObject)) return window->Messenger();
  return nullptr;
}

// The single path behind the Notify methods. A report without arguments, text and exception is
// dropped before it can flag the task.
void TInformer::Report(int AInfoType, const QString& AArgument1, const QString& AArgument2,
                       const QString& AFreeText, const std::exception* AException) {
  if (AArgument1.isEmpty() && AArgument2.isEmpty() && AFreeText.isEmpty() && !AException) return;
  // The task is flagged before the notice is added, so callbacks and watchers of the log already
  // find it faulty.
  if (AInfoType == itFailed || AInfoType == itDefect)
    if (IMessageAgent* agent = Agent())
      if (TTask* task = agent->Task()) task->SetFaulty(true);
  TInfo* info =
      InfoCenter().AddInfo(FOwnerObject, AInfoType, CurrentDelivery().MessageID, AArgument1,
                           AArgument2, AFreeText, ExceptionMessage(AException));
  // Sent after AddInfo, since the notice itself travels as the message's tag.
  TellWindow(msgInfoAdded, 0, info);
}

void TInformer::TellWindow(qint32 AMessageID, qint32 AOption1, TObject* ATag) {
  // Most notices come from agents without a window: the messenger is looked up only for one.
  const IMessageAgent* agent = Agent();
  QObject* window = agent ? agent->WindowObject() : nullptr;
  if (!window) return;
  TMessenger* messenger = Messenger();
  if (!messenger) return;
  TAgentMessage message;
  message.ID = AMessageID;
  message.Option1 = AOption1;
  message.Tag = ATag;
  // SendTo works with an address list of its own, so a report made while the owner is composing a
  // message leaves that message and its addressees alone.
  messenger->SendTo(message, window);
}

// In these overloads the free text is always the last text: with two texts the first is an
// argument, so NotifyFree("a.csv", "Loading") has "a.csv" as its argument.
void TInformer::NotifyFree(const QString& AFreeText) {
  Report(itProcess, {}, {}, AFreeText, nullptr);
}
void TInformer::NotifyFree(const QString& AArgument, const QString& AFreeText) {
  Report(itProcess, AArgument, {}, AFreeText, nullptr);
}
void TInformer::NotifyFree(const QString& AArgument1, const QString& AArgument2,
                           const QString& AFreeText) {
  Report(itProcess, AArgument1, AArgument2, AFreeText, nullptr);
}

void TInformer::NotifyDone(const QString& AFreeText) {
  Report(itDone, {}, {}, AFreeText, nullptr);
}
void TInformer::NotifyDone(const QString& AArgument, const QString& AFreeText) {
  Report(itDone, AArgument, {}, AFreeText, nullptr);
}
void TInformer::NotifyDone(const QString& AArgument1, const QString& AArgument2,
                           const QString& AFreeText) {
  Report(itDone, AArgument1, AArgument2, AFreeText, nullptr);
}

void TInformer::NotifySkipped(const QString& AFreeText, const std::exception* AException) {
  Report(itSkipped, {}, {}, AFreeText, AException);
}
void TInformer::NotifySkipped(const QString& AArgument, const QString& AFreeText,
                              const std::exception* AException) {
  Report(itSkipped, AArgument, {}, AFreeText, AException);
}
void TInformer::NotifySkipped(const QString& AArgument1, const QString& AArgument2,
                              const QString& AFreeText, const std::exception* AException) {
  Report(itSkipped, AArgument1, AArgument2, AFreeText, AException);
}

void TInformer::NotifyFailed(const QString& AFreeText, const std::exception* AException) {
  Report(itFailed, {}, {}, AFreeText, AException);
}
void TInformer::NotifyFailed(const QString& AArgument, const QString& AFreeText,
                             const std::exception* AException) {
  Report(itFailed, AArgument, {}, AFreeText, AException);
}
void TInformer::NotifyFailed(const QString& AArgument1, const QString& AArgument2,
                             const QString& AFreeText, const std::exception* AException) {
  Report(itFailed, AArgument1, AArgument2, AFreeText, AException);
}

void TInformer::NotifyDefect(const QString& AFreeText, const std::exception* AException) {
  Report(itDefect, {}, {}, AFreeText, AException);
}
void TInformer::NotifyDefect(const QString& AArgument, const QString& AFreeText,
                             const std::exception* AException) {
  Report(itDefect, AArgument, {}, AFreeText, AException);
}
void TInformer::NotifyDefect(const QString& AArgument1, const QString& AArgument2,
                             const QString& AFreeText, const std::exception* AException) {
  Report(itDefect, AArgument1, AArgument2, AFreeText, AException);
}

// The colon needs both component and message, the brackets need a trouble text: "Loader" and "file
// missing" alone give "Loader: file missing.", and an empty component gives "file missing.". The
// full stop is always added, so the result is never empty and a compact report is never dropped by
// Report.
QString TInformer::CompactText(const QString& AComponent, const QString& AMessage,
                               const QString& ATrouble) {
  QString text = AComponent;
  if (!AComponent.isEmpty() && !AMessage.isEmpty()) text += QStringLiteral(": ");
  text += AMessage;
  if (!ATrouble.isEmpty()) text += QStringLiteral(" (") + ATrouble + QLatin1Char(')');
  return text + QLatin1Char('.');
}

void TInformer::NotifySkippedCompact(const QString& AComponent, const QString& AMessage,
                                     const QString& ATrouble, const std::exception* AException) {
  NotifySkipped(CompactText(AComponent, AMessage, ATrouble), AException);
}

void TInformer::NotifyFailedCompact(const QString& AComponent, const QString& AMessage,
                                    const QString& ATrouble, const std::exception* AException) {
  NotifyFailed(CompactText(AComponent, AMessage, ATrouble), AException);
}

// The window is told only when something was removed, with the kind in Option1; -1 there means
// that all kinds were cleared.
void TInformer::ClearInfos(int AInfoType) {
  if (InfoCenter().ClearInfos(FOwnerObject, AInfoType))
    TellWindow(msgInfosCleared, AInfoType, nullptr);
}
