/*
 * Keeps the notice log: InfoCenter() hands out one shared center whose AddInfo creates each TInfo,
 * drops the oldest entry once the log is full and keeps a counter per info type. The highest type
 * present is derived from these counters, and a handler hears of changes. Code that adds or
 * removes entries must also adjust the counters through CountInfo and then call UpdateMaxInfoType,
 * because HasInfoType and the maximum don't scan the list.
 */
#include "vqn_Infos.h"

#include "vqn_Services.h"
#include "vqn_Variables.h"

#include <QGuiApplication>
#include <QPalette>

TInfo::TInfo(TObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
             const QString& AArgument2, const QString& AFreeText, const QString& AExceptionText)
    : FArgument1(AArgument1), FArgument2(AArgument2), FFreeText(AFreeText), FInfoType(AInfoType),
      FMessageID(AMessageID), FSender(ASender), FTimeStamp(Now()), FExceptionText(AExceptionText) {}

QString TInfo::InfoEnding(int AInfoType) {
  switch (AInfoType) {
  case itDone: return QStringLiteral(" done.");
  case itSkipped: return QStringLiteral(" skipped.");
  case itFailed: return QStringLiteral(" failed.");
  case itDefect: return QStringLiteral(" crashed. (SYSTEM DEFECT)");
  default: return {};
  }
}

TColor TInfo::InfoColor(int AInfoType) {
  switch (AInfoType) {
  case itDone: return RGBToColor(0, 128, 0);
  case itSkipped: return RGBToColor(128, 0, 128);
  case itFailed: return RGBToColor(255, 0, 0);
  case itDefect: {
    // The desktop's colour for disabled text; grey without a running GUI.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      const QColor c = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
      return RGBToColor(c.red(), c.green(), c.blue());
    }
    return RGBToColor(128, 128, 128);
  }
  default: return RGBToColor(0, 0, 0);
  }
}

// With a record and the name hook, the record's name forms the text. Otherwise the free text takes
// its place: itSkipped with an empty one gives "Action skipped.", while itProcess stays empty.
QString TInfo::ActionText() const {
  if (FMessageRec && MessageRecordName) {
    const QString name = MessageRecordName(FMessageRec);
    if (FInfoType == itProcess) return QStringLiteral("Processing ") + name + QLatin1Char('.');
    return name + InfoEnding(FInfoType);
  }
  QString text = FFreeText;
  if (text.isEmpty() && FInfoType != itProcess) text = QStringLiteral("Action");
  return text + InfoEnding(FInfoType);
}

// Without a record the free text already serves as the action text, so it isn't repeated as a
// comment.
QString TInfo::Comment() const { return FMessageRec ? FFreeText : QString(); }

QString TInfo::TimeText() const { return GUIFormatText().TimeToText(FTimeStamp); }

std::function<QString(const TRecord*)> TInfo::MessageRecordName;

// ---- TInfoCenter ----

TInfoCenter::TInfoCenter() : TSafeObjectList(true) {}

TInfoCenter& InfoCenter() {
  static TInfoCenter center;
  return center;
}

QString ExceptionMessage(const std::exception* AException) {
  if (!AException) return {};
  return QString::fromUtf8(AException->what());
}

// An unknown type changes no counter, so its entry never affects the maximum.
void TInfoCenter::CountInfo(int AInfoType, int ADelta) {
  switch (AInfoType) {
  case itProcess: FFreeCount += ADelta; break;
  case itDone: FDoneCount += ADelta; break;
  case itSkipped: FSkippedCount += ADelta; break;
  case itFailed: FFailedCount += ADelta; break;
  case itDefect: FDefectCount += ADelta; break;
  default: break;
  }
}

// Tests from the highest type down: 1 failed and 50 done notices give itFailed (3). With all
// counters at zero the result is -1.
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

TInfo* TInfoCenter::AddInfo(TObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
                            const QString& AArgument2, const QString& AFreeText,
                            const QString& AExceptionText) {
  if (Count() > MaxInfos) {
    // The type must be read before Delete removes the entry. The maximum is updated once, after
    // the new entry is counted, so the replacement causes at most one change call.
    if (const TInfo* oldest = Infos(0)) CountInfo(oldest->InfoType(), -1);
    Delete(0);
  }
  auto* info = new TInfo(ASender, AInfoType, AMessageID, AArgument1, AArgument2, AFreeText, AExceptionText);
  if (ASender && AgentIdentityOf) info->SetSenderIdentity(AgentIdentityOf(ASender));
  if (AMessageID > 0 && MessageRecordOf) info->SetMessageRec(MessageRecordOf(AMessageID));
  Add(info);
  CountInfo(AInfoType, +1);
  UpdateMaxInfoType();
  // Runs last, so the handler sees the entry complete, listed and counted.
  if (OnAfterAddInfo) OnAfterAddInfo(info);
  return info;
}

void TInfoCenter::NotifyDefect(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText,
                               const std::exception* AException) {
  // Without a provider the message number is -1, so AddInfo looks up no record.
  const TDeliveryContext context = DeliveryContext ? DeliveryContext() : TDeliveryContext{};
  AddInfo(context.Addressee, itDefect, context.MessageID, AArgument1, AArgument2, AFreeText,
          ExceptionMessage(AException));
}

// A null sender matches every sender, and type -1 every type.
bool TInfoCenter::ClearInfos(TObject* ASender, int AInfoType) {
  bool removed = false;
  // Runs backwards so that Delete shifts only entries already visited.
  for (qsizetype i = Count() - 1; i >= 0; --i) {
    const TInfo* info = Infos(i);
    if (!info) continue;
    if ((!ASender || info->Sender() == ASender) && (AInfoType == -1 || info->InfoType() == AInfoType)) {
      CountInfo(info->InfoType(), -1);
      Delete(i);
      removed = true;
    }
  }
  UpdateMaxInfoType();
  // Called even when nothing matched.
  if (OnAfterClearInfos) OnAfterClearInfos(ASender, AInfoType);
  return removed;
}

bool TInfoCenter::HasInfoType(int AInfoType) const {
  switch (AInfoType) {
  case itProcess: return FFreeCount > 0;
  case itDone: return FDoneCount > 0;
  case itSkipped: return FSkippedCount > 0;
  case itFailed: return FFailedCount > 0;
  case itDefect: return FDefectCount > 0;
  default: return false;
  }
}

void TInfoCenter::SetOnAfterChangeMaxInfoType(std::function<void(int)> AHandler) {
  FOnAfterChangeMaxInfoType = std::move(AHandler);
  // Gives a new handler the current maximum at once instead of at the next change.
  if (FOnAfterChangeMaxInfoType) FOnAfterChangeMaxInfoType(FMaxInfoType);
}
