// The notification log: notices of work done, skipped, failed or defective.
#pragma once

#include "all_Text.h"
#include "vqn_SafeLists.h"

#include <QString>

#include <exception>
#include <functional>

class TRecord;

enum TInfoType : int { itProcess = 0, itDone = 1, itSkipped = 2, itFailed = 3, itDefect = 4 };

class TInfo : public TObject {
public:
  TInfo(TObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
        const QString& AArgument2, const QString& AFreeText, const QString& AExceptionText);

  QString Argument1() const { return FArgument1; }
  QString Argument2() const { return FArgument2; }
  QString FreeText() const { return FFreeText; }
  int InfoType() const { return FInfoType; }
  int MessageID() const { return FMessageID; }
  TObject* Sender() const { return FSender; }
  TDateTime TimeStamp() const { return FTimeStamp; }
  TRecord* MessageRec() const { return FMessageRec; }
  QString ExceptionText() const { return FExceptionText; }
  QString SenderIdentity() const { return FSenderIdentity; }
  bool HasException() const { return !FExceptionText.isEmpty(); }

  QString ActionText() const;
  QString Comment() const;
  bool HasComment() const { return !Comment().isEmpty(); }
  TColor TextColor() const { return InfoColor(FInfoType); }
  QString TimeText() const;

  static TColor InfoColor(int AInfoType);
  // " done.", " skipped." ...; empty for other kinds.
  static QString InfoEnding(int AInfoType);

  // Set by the info center; the sender's identity when it is an agent.
  void SetSenderIdentity(const QString& AIdentity) { FSenderIdentity = AIdentity; }
  void SetMessageRec(TRecord* ARecord) { FMessageRec = ARecord; }
  // The name of a "Message" record; set once records exist.
  static std::function<QString(const TRecord*)> MessageRecordName;

private:
  QString FArgument1;
  QString FArgument2;
  QString FFreeText;
  int FInfoType{0};
  int FMessageID{-1};
  TObject* FSender{nullptr};
  TDateTime FTimeStamp{0};
  TRecord* FMessageRec{nullptr};
  QString FExceptionText;
  QString FSenderIdentity;
};

// What the message center is delivering right now: the addressee being served and the
// message number; set by the message center, nil and -1 when idle.
struct TDeliveryContext {
  TObject* Addressee{nullptr};
  int MessageID{-1};
};
using TDeliveryContextProvider = std::function<TDeliveryContext()>;

class TInfoCenter : public TSafeObjectList {
public:
  static constexpr int MaxInfos = 10000;

  TInfoCenter();

  int DefectCount() const { return FDefectCount; }
  int DoneCount() const { return FDoneCount; }
  int FailedCount() const { return FFailedCount; }
  int FreeCount() const { return FFreeCount; }
  int SkippedCount() const { return FSkippedCount; }
  int MaxInfoType() const { return FMaxInfoType; }
  bool HasInfos() const { return Count() > 0; }
  TInfo* Infos(qsizetype AIndex) const { return SafeAs<TInfo>(AIndex); }

  TInfo* AddInfo(TObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
                 const QString& AArgument2, const QString& AFreeText, const QString& AExceptionText);
  void NotifyDefect(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText,
                    const std::exception* AException = nullptr);
  bool ClearInfos(TObject* ASender, int AInfoType);
  bool HasInfoType(int AInfoType) const;

  std::function<void(TInfo*)> OnAfterAddInfo;
  std::function<void(TObject*, int)> OnAfterClearInfos;
  void SetOnAfterChangeMaxInfoType(std::function<void(int)> AHandler);

  // Hooks the later layers fill: what is being delivered, the sender's agent identity,
  // and the record of a message number.
  TDeliveryContextProvider DeliveryContext;
  std::function<QString(TObject*)> AgentIdentityOf;
  std::function<TRecord*(int)> MessageRecordOf;

private:
  void CountInfo(int AInfoType, int ADelta);
  void UpdateMaxInfoType();

  int FDefectCount{0};
  int FDoneCount{0};
  int FFailedCount{0};
  int FFreeCount{0};
  int FSkippedCount{0};
  int FMaxInfoType{-1};
  std::function<void(int)> FOnAfterChangeMaxInfoType;
};

TInfoCenter& InfoCenter();

// The message text of an exception, for notices.
QString ExceptionMessage(const std::exception* AException);
