// The notification log of notices done, skipped, failed or defective, and the informers that
// report.
#pragma once

#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_SafeLists.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QObject;
class TRecord;
class TMessenger;
class IMessageAgent;

enum TInfoType : int { itProcess = 0, itDone = 1, itSkipped = 2, itFailed = 3, itDefect = 4 };

// The "Message" metadata table, read from the local store of the service registry: whether it
// is there, and the record of a message number (nil when there is none).
bool MessageTableLoaded();
TRecord* MessageRecordOf(int AMessageID);

// A rich-text edit control as notices write to it; the window layer adapts its text edit.
class IRichTextDisplay {
public:
  virtual ~IRichTextDisplay() = default;
  virtual void MoveCaretToEnd() = 0;
  // Style and colour of the text inserted next.
  virtual void SetInsertBold(bool ABold) = 0;
  virtual void SetInsertColor(TColor AColor) = 0;
  // "\n" starts a new line.
  virtual void InsertText(const QString& AText) = 0;
};

class TInfo : public TObject {
public:
  TInfo(QObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
        const QString& AArgument2, const QString& AFreeText, const QString& AExceptionText);

  QString Argument1() const { return FArgument1; }
  QString Argument2() const { return FArgument2; }
  QString FreeText() const { return FFreeText; }
  int InfoType() const { return FInfoType; }
  int MessageID() const { return FMessageID; }
  // Notices outlive their senders: a freed sender reads as nil.
  QObject* Sender() const { return FSender.data(); }
  TDateTime TimeStamp() const { return FTimeStamp; }
  // Looked up again on each read, so a reloaded table leaves no stale record behind.
  TRecord* MessageRec() const { return FHasMessageRec ? MessageRecordOf(FMessageID) : nullptr; }
  QString ExceptionText() const { return FExceptionText; }
  QString SenderIdentity() const { return FSenderIdentity; }
  bool HasException() const { return !FExceptionText.isEmpty(); }

  QString ActionText() const;
  QString Comment() const;
  bool HasComment() const { return !Comment().isEmpty(); }
  QString SenderCaption() const;
  TColor TextColor() const { return InfoColor(FInfoType); }
  QString TimeText() const;

  static TColor InfoColor(int AInfoType);
  // " done.", " skipped." ...; empty for other kinds.
  static QString InfoEnding(int AInfoType);

  // Appends the notice as a log line: an invisible sender marker, the bold head line, then the
  // arguments, the comment and the exception on lines of their own.
  void WriteToDisplay(IRichTextDisplay* ADisplay, bool AIncludeSender) const;

  // Set by the info center.
  void SetSenderIdentity(const QString& AIdentity) { FSenderIdentity = AIdentity; }
  void SetHasMessageRec(bool AValue) { FHasMessageRec = AValue; }

private:
  QString FArgument1;
  QString FArgument2;
  QString FFreeText;
  int FInfoType{0};
  int FMessageID{-1};
  QPointer<QObject> FSender;
  TDateTime FTimeStamp{0};
  bool FHasMessageRec{false};
  QString FExceptionText;
  QString FSenderIdentity;
};

// What the message center is delivering right now: the addressee being served and the
// message number; nil and -1 when idle.
struct TDeliveryContext {
  QObject* Addressee{nullptr};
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

  TInfo* AddInfo(QObject* ASender, int AInfoType, int AMessageID, const QString& AArgument1,
                 const QString& AArgument2, const QString& AFreeText,
                 const QString& AExceptionText);
  void NotifyDefect(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText,
                    const std::exception* AException = nullptr);
  bool ClearInfos(QObject* ASender, int AInfoType);
  bool HasInfoType(int AInfoType) const;

  std::function<void(TInfo*)> OnAfterAddInfo;
  // Hears every notice added after OnAfterAddInfo, for as long as its owner lives.
  void WatchAddedInfos(QObject* AOwner, std::function<void(TInfo*)> AHandler);
  std::function<void(QObject*, int)> OnAfterClearInfos;
  void SetOnAfterChangeMaxInfoType(std::function<void(int)> AHandler);

  // What is being delivered; the global center asks the message center.
  TDeliveryContextProvider DeliveryContext;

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
  struct TInfoWatcher {
    QPointer<QObject> Owner;
    std::function<void(TInfo*)> Handler;
  };
  QList<TInfoWatcher> FWatchers;
};

TInfoCenter& InfoCenter();

// The message text of an exception, for notices.
QString ExceptionMessage(const std::exception* AException);

// The notification front of one agent or window. A report becomes a notice in the info center;
// failures and defects flag the agent's task, and the agent's window is told by message.
class TInformer : public TOwnedObject {
public:
  explicit TInformer(QObject* AOwner);
  QObject* OwnerObject() const { return FOwnerObject; }
  // The owner when it is an agent, an agent window's agent, else nil.
  IMessageAgent* Agent() const;
  // The owner's messenger; nil when the owner has none.
  TMessenger* Messenger() const;

  void NotifyFree(const QString& AFreeText);
  void NotifyFree(const QString& AArgument, const QString& AFreeText);
  void NotifyFree(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText);
  void NotifyDone(const QString& AFreeText);
  void NotifyDone(const QString& AArgument, const QString& AFreeText);
  void NotifyDone(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText);
  void NotifySkipped(const QString& AFreeText, const std::exception* AException = nullptr);
  void NotifySkipped(const QString& AArgument, const QString& AFreeText,
                     const std::exception* AException = nullptr);
  void NotifySkipped(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText,
                     const std::exception* AException = nullptr);
  void NotifyFailed(const QString& AFreeText, const std::exception* AException = nullptr);
  void NotifyFailed(const QString& AArgument, const QString& AFreeText,
                    const std::exception* AException = nullptr);
  void NotifyFailed(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText,
                    const std::exception* AException = nullptr);
  void NotifyDefect(const QString& AFreeText, const std::exception* AException = nullptr);
  void NotifyDefect(const QString& AArgument, const QString& AFreeText,
                    const std::exception* AException = nullptr);
  void NotifyDefect(const QString& AArgument1, const QString& AArgument2, const QString& AFreeText,
                    const std::exception* AException = nullptr);
  void NotifySkippedCompact(const QString& AComponent, const QString& AMessage,
                            const QString& ATrouble, const std::exception* AException = nullptr);
  void NotifyFailedCompact(const QString& AComponent, const QString& AMessage,
                           const QString& ATrouble, const std::exception* AException = nullptr);
  // Removes the owner's notices of a kind (-1 all kinds) from the log.
  void ClearInfos(int AInfoType);

  // "Loader: file missing (a.csv)."
  static QString CompactText(const QString& AComponent, const QString& AMessage,
                             const QString& ATrouble);

private:
  void Report(int AInfoType, const QString& AArgument1, const QString& AArgument2,
              const QString& AFreeText, const std::exception* AException);
  void TellWindow(qint32 AMessageID, qint32 AOption1, TObject* ATag);

  QObject* FOwnerObject{nullptr};
};
