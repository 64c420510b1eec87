#include "storage/remote/vqn_RemoteConnection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QSqlDriver>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Progress.h"
#include "storage/remote/vqn_MariaDBClient.h"
#include "storage/remote/vqn_RemoteSchema.h"
#include "storage/vqn_ShippedTables.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// Whether a statement may go to the server now; else the reason. A window event while the server
// answers may ask for more; it waits for its turn.
bool MayRun(bool AOpen, bool ABusy, QString& AError) {
  if (!AOpen)
    AError = QStringLiteral("Remote database disconnected.");
  else if (ABusy)
    AError = QStringLiteral("The remote server is still answering another request.");
  return AOpen && !ABusy;
}

constexpr qsizetype MaxLogLines = 5000;

// The driver's codes for a session that is gone: server gone away, lost during a query, lost
// while reading, killed, closed for inactivity.
bool IsLostSession(int ACode) {
  return ACode == 2006 || ACode == 2013 || ACode == 2055 || ACode == 1927 || ACode == 4031;
}

QString ErrorText(const QSqlError& AError) {
  const QString text = AError.text().trimmed();
  return text.isEmpty() ? QStringLiteral("Unknown database error.") : text;
}

// A value as a literal of the dump: NULL, a hexadecimal blob or a quoted text.
QString DumpLiteral(const QVariant& AValue) {
  if (AValue.isNull()) return QStringLiteral("NULL");
  switch (AValue.metaType().id()) {
  case QMetaType::QByteArray:
    return AValue.toByteArray().isEmpty()
               ? QStringLiteral("''")
               : QStringLiteral("0x") + QString::fromLatin1(AValue.toByteArray().toHex());
  case QMetaType::QDateTime:
    return QLatin1Char('\'') + AValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QLatin1Char('\'');
  case QMetaType::QDate:
    return QLatin1Char('\'') + AValue.toDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('\'');
  case QMetaType::QTime:
    return QLatin1Char('\'') + AValue.toTime().toString(QStringLiteral("HH:mm:ss")) +
           QLatin1Char('\'');
  case QMetaType::Double:
  case QMetaType::Float:
    return QString::number(AValue.toDouble(), 'g', 17);
  default:
    break;
  }
  QString text;
  const QString source = AValue.toString();
  text.reserve(source.size() + 2);
  text += QLatin1Char('\'');
  for (const QChar c : source) {
    switch (c.unicode()) {
    case 0:
      text += QStringLiteral("\\0");
      break;
    case '\n':
      text += QStringLiteral("\\n");
      break;
    case '\r':
      text += QStringLiteral("\\r");
      break;
    case 0x1a:
      text += QStringLiteral("\\Z");
      break;
    case '\\':
      text += QStringLiteral("\\\\");
      break;
    case '\'':
      text += QStringLiteral("\\'");
      break;
    default:
      text += c;
    }
  }
  text += QLatin1Char('\'');
  return text;
}

} // namespace

// One thread that makes the calls to the server, one at a time, so that the program's windows
// stay live while the server is slow. The caller spins a few milliseconds before it sleeps: a
// wake-up through the kernel costs more than most answers take. The worker sleeps at once: its
// next call may be long in coming (the caller builds it meanwhile), and its spinning would take
// the processor from the server on the same machine.
class TRemoteWorker {
public:
  TRemoteWorker() {
    FLoop.Start([this] { Loop(); });
  }
  ~TRemoteWorker() {
    {
      const std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    // The loop itself fails in nothing: a call's failure goes to its caller.
    FLoop.Wait();
  }
  void Start(const std::function<bool()>& AWork) {
    {
      const std::lock_guard lock(FMutex);
      FWork = AWork;
      FDone.store(false, std::memory_order_release);
      FHasWork.store(true, std::memory_order_release);
    }
    FWake.notify_one();
  }
  // True once the call has ended; waits at most AMs.
  bool WaitFor(int AMs) {
    const auto start = std::chrono::steady_clock::now();
    const auto spin = std::chrono::milliseconds(std::min(AMs, SpinMs));
    while (!FDone.load(std::memory_order_acquire)) {
      if (std::chrono::steady_clock::now() - start >= spin) {
        std::unique_lock lock(FMutex);
        return FDoneSignal.wait_until(lock, start + std::chrono::milliseconds(AMs),
                                      [this] { return FDone.load(std::memory_order_acquire); });
      }
      std::this_thread::yield();
    }
    return true;
  }
  void Wait() {
    std::unique_lock lock(FMutex);
    FDoneSignal.wait(lock, [this] { return FDone.load(std::memory_order_acquire); });
  }
  // The call's outcome; a call that failed fails here, in its caller, as it would have run there.
  bool Result() {
    if (std::exception_ptr failure = std::exchange(FFailure, nullptr))
      std::rethrow_exception(failure);
    return FResult;
  }

private:
  static constexpr int SpinMs = 2;

  void Loop() {
    for (;;) {
      std::function<bool()> work;
      {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FStop || FHasWork.load(std::memory_order_acquire); });
        if (FStop) return;
        work = std::move(FWork);
        FWork = nullptr;
        FHasWork.store(false, std::memory_order_release);
      }
      bool result = false;
      std::exception_ptr failure;
      try {
        result = work();
      } catch (...) {
        failure = std::current_exception();
      }
      // What the call held (a copy of a session's database) goes before the caller hears that
      // it ended: the caller may close the session at once.
      work = nullptr;
      {
        const std::lock_guard lock(FMutex);
        FResult = result;
        FFailure = std::move(failure);
        FDone.store(true, std::memory_order_release);
      }
      FDoneSignal.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FDoneSignal;
  std::function<bool()> FWork;
  std::atomic<bool> FHasWork{false};
  std::atomic<bool> FDone{true};
  bool FStop{false};
  bool FResult{false};
  std::exception_ptr FFailure;
  // Last: the loop ends before what it uses goes.
  TLaterWork FLoop;
};

// Statements sent together and what became of them, filled in by the worker.
struct TRemoteTogether {
  QList<TSQLStatement> Statements;
  QList<int> Matched;
  QList<QSqlError> Refusals;
  QList<qint64> RefusalMs;
  // What ended the transaction, and after how long its statement waited.
  QSqlError Failure;
  qint64 FailureMs{0};
  // Handed to the worker; else done here already, with this outcome.
  bool OnWorker{false};
  bool Ok{false};
};

QString TRemoteConnection::TimeoutText(int ASeconds) {
  return QStringLiteral("The server did not answer within ") + QString::number(ASeconds) +
         QStringLiteral(" seconds.");
}

bool TRemoteConnection::Call(const std::function<bool()>& AWork, bool& ACancelled) {
  ACancelled = false;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return AWork();
  if (FBusy) return false;
  const QScopedValueRollback busy(FBusy, true);
  StartCall(AWork);
  return WaitCall(ACancelled);
}

void TRemoteConnection::StartCall(const std::function<bool()>& AWork) {
  if (!FWorker) FWorker = std::make_unique<TRemoteWorker>();
  FWorker->Start(AWork);
}

bool TRemoteConnection::WaitCall(bool& ACancelled) {
  ACancelled = false;
  // Most answers come at once: no window work for them.
  if (FWorker->WaitFor(150)) return FWorker->Result();
  const bool own = !Progress().InProgress();
  if (own) Progress().Init(1, QStringLiteral("Waiting for the remote server"), false);
  while (!FWorker->WaitFor(50)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Inside another's progress (a snapshot of every table) the wait shows that progress, which
    // otherwise appears only as its steps advance: the user sees it, and Esc reaches it.
    if (!own) Progress().Update(Progress().Position());
    if (Progress().CheckBreakByUser()) {
      ACancelled = true;
      ShutSocket();
      FWorker->Wait();
      break;
    }
  }
  if (own) Progress().Stop();
  return FWorker->Result();
}

st_mysql* TRemoteConnection::ClientHandle() const {
  return TMariaDBClient::Handle(FDatabase);
}

// Rows copied out of the client library's buffer, which the next row overwrites: the values'
// bytes one after another, each value's start (-1 for NULL) and size.
struct TRemoteRowBatch {
  int Columns{0};
  qsizetype Rows{0};
  std::vector<char> Bytes;
  std::vector<qsizetype> Starts;
  std::vector<qsizetype> Sizes;
};

// What the worker hands over to the thread that takes the rows, and how the read ended.
struct TRemoteRowFeed {
  std::mutex Mutex;
  std::condition_variable Ready;
  std::vector<TRemoteRowBatch> Batches;
  bool Done{false};
  bool Read{false};
  int Stage{0};
  int Code{0};
  QString Error;
};

namespace {

// Rows in a batch: enough that handing one over costs little against its rows, few enough that
// the first reach the caller soon.
constexpr qsizetype RemoteRowsPerBatch = 256;

// The read itself, on the thread that calls: the statement, then its rows batch by batch to
// AHandOver, taken from the client library as they come (Qt's driver stores a whole result
// before it hands over the first row). Ends with the stage and the client library's code and
// text when it failed.
bool RemoteReadRows(st_mysql* AMySQL, const QByteArray& ASql,
                    const std::function<void(TRemoteRowBatch&)>& AHandOver, int& AStage, int& ACode,
                    QString& AError) {
  const TMariaDBClient& client = TMariaDBClient::Calls();
  const auto failed = [&](int AAt) {
    AStage = AAt;
    ACode = int(client.Errno(AMySQL));
    AError = QString::fromUtf8(client.Error(AMySQL)).trimmed();
    return false;
  };
  if (client.Query(AMySQL, ASql.constData(), static_cast<unsigned long>(ASql.size())) != 0)
    return failed(0);
  st_mysql_res* result = client.UseResult(AMySQL);
  if (!result) return client.FieldCount(AMySQL) > 0 ? failed(1) : true;
  TRemoteRowBatch batch;
  batch.Columns = int(client.NumFields(result));
  // Each batch about as large as the one before.
  const auto reserve = [&batch](std::size_t ABytes) {
    batch.Starts.reserve(std::size_t(RemoteRowsPerBatch * batch.Columns));
    batch.Sizes.reserve(std::size_t(RemoteRowsPerBatch * batch.Columns));
    batch.Bytes.reserve(ABytes);
  };
  reserve(0);
  while (char** row = client.FetchRow(result)) {
    const unsigned long* lengths = client.FetchLengths(result);
    for (int i = 0; i < batch.Columns; ++i) {
      if (!row[i]) {
        batch.Starts.push_back(-1);
        batch.Sizes.push_back(0);
        continue;
      }
      const auto size = qsizetype(lengths ? lengths[i] : std::strlen(row[i]));
      batch.Starts.push_back(qsizetype(batch.Bytes.size()));
      batch.Sizes.push_back(size);
      batch.Bytes.insert(batch.Bytes.end(), row[i], row[i] + size);
    }
    if (++batch.Rows == RemoteRowsPerBatch) {
      const std::size_t bytes = batch.Bytes.size();
      AHandOver(batch);
      batch = TRemoteRowBatch{.Columns = batch.Columns};
      reserve(bytes);
    }
  }
  // The library ends the rows alike when they are done and when the reading failed; it knows
  // which.
  const bool complete = client.Errno(AMySQL) == 0;
  if (!complete) failed(2);
  if (complete && batch.Rows > 0) AHandOver(batch);
  client.FreeResult(result);
  return complete;
}

// Hands a batch's rows one by one to ARow.
void RemoteHandRows(const TRemoteRowBatch& ABatch,
                    const std::function<void(const TServedRow&)>& ARow) {
  std::vector<const char*> values(std::size_t(ABatch.Columns));
  TServedRow row{values.data(), nullptr, ABatch.Columns};
  for (qsizetype r = 0; r < ABatch.Rows; ++r) {
    const std::size_t first = std::size_t(r * ABatch.Columns);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const qsizetype start = ABatch.Starts[first + i];
      values[i] = start < 0 ? nullptr : ABatch.Bytes.data() + start;
    }
    row.Sizes = ABatch.Sizes.data() + first;
    ARow(row);
  }
}

} // namespace

bool TRemoteConnection::ReadRows(const TSQLStatement& AStatement, const QString& AText,
                                 const std::function<void(const TServedRow&)>& ARow,
                                 QString& AError) {
  bool refused = false;
  return ReadParts({{&AStatement, {}}}, AText, ARow, AError, refused);
}

bool TRemoteConnection::ReadRowsSplit(const TSQLStatement& AWhole, const TSQLStatement& ABelow,
                                      const TSQLStatement& ABetween, const TSQLStatement& AFrom,
                                      const QVariantList& ASplits, const QString& AText,
                                      const std::function<void(const TServedRow&)>& ARow,
                                      QString& AError) {
  if (ABelow.IsEmpty() || AFrom.IsEmpty() || ASplits.isEmpty() ||
      std::any_of(ASplits.cbegin(), ASplits.cend(),
                  [](const QVariant& ASplit) { return ASplit.isNull(); }))
    return ReadRows(AWhole, AText, ARow, AError);
  // Without a statement between two splits: in two, at the middle one.
  const QVariantList splits =
      ABetween.IsEmpty() ? QVariantList{ASplits.at(ASplits.size() / 2)} : ASplits;
  QList<TReadPartSpec> parts;
  parts.append({&ABelow, {splits.first()}});
  for (qsizetype i = 1; i < splits.size(); ++i)
    parts.append({&ABetween, {splits.at(i - 1), splits.at(i)}});
  parts.append({&AFrom, {splits.last()}});
  bool refused = false;
  if (ReadParts(parts, AText, ARow, AError, refused)) return true;
  // A server that takes the whole but not its parts (a key it cannot compare so) is read whole.
  return refused && ReadRows(AWhole, AText, ARow, AError);
}

// One part of a read on one session: its own feed, filled by that session's worker.
struct TRemoteReadPart {
  TRemoteConnection* Session{nullptr};
  st_mysql* Handle{nullptr};
  QByteArray Sql;
  QVariantList Bounds;
  TRemoteRowFeed Feed;
  bool Started{false};
};

// A read in parts from its start to its outcome.
struct TRemoteRead {
  // The parts in the order their rows are handed over.
  std::vector<std::unique_ptr<TRemoteReadPart>> Parts;
  // This session's handle, for the parts without a session of their own.
  st_mysql* Handle{nullptr};
  // Without windows to keep live, each part is read at once on this thread.
  bool Windows{false};
  // The second session was opened for this read, and goes with it.
  bool OpenedSecond{false};
  // Sessions opened for the parts beyond the second.
  std::vector<std::unique_ptr<TRemoteConnection>> Extra;
  QElapsedTimer Clock;
  // Whether the wait showed a progress, whether it was the read's own, and when the windows
  // were last served.
  bool Waited{false};
  bool OwnProgress{false};
  qint64 Served{0};
  // The first part that failed (-1: none), whether any row was handed over, whether Esc ended
  // the read, and the code of a second session lost with its part (0: none).
  qsizetype Failed{-1};
  bool Handed{false};
  bool Cancelled{false};
  int LostCode{0};
};

namespace {

// The split statement of a part's bounds: its lower end, or both ends.
QString RemoteSplitSql(const QVariantList& ABounds) {
  QString sql = QStringLiteral("SET ") + TRemoteConnection::SplitValue() + QStringLiteral(" = ?");
  if (ABounds.size() > 1)
    sql += QStringLiteral(", ") + TRemoteConnection::SplitEndValue() + QStringLiteral(" = ?");
  return sql;
}

// The split values set on the session by a prepared statement, the values bound; false with
// the driver's error.
bool RemoteSetSplit(const QSqlDatabase& ADatabase, const QVariantList& ABounds, int& ACode,
                    QString& AError) {
  QSqlQuery query(ADatabase);
  if (query.prepare(RemoteSplitSql(ABounds))) {
    for (qsizetype i = 0; i < ABounds.size(); ++i)
      query.bindValue(int(i), ABounds.at(i));
    if (query.exec()) return true;
  }
  ACode = query.lastError().nativeErrorCode().toInt();
  AError = query.lastError().databaseText().trimmed();
  return false;
}

// The split statement as the log shows it.
QString RemoteSplitText(const QVariantList& ABounds) {
  QString text = RemoteSplitSql(ABounds);
  for (const QVariant& bound : ABounds)
    text.replace(text.indexOf(QLatin1Char('?')), 1,
                 QLatin1Char('\'') +
                     bound.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                     QLatin1Char('\''));
  return text;
}

} // namespace

bool TRemoteConnection::ReadParts(const QList<TReadPartSpec>& AParts, const QString& AText,
                                  const std::function<void(const TServedRow&)>& ARow,
                                  QString& AError, bool& ARefused) {
  AError.clear();
  ARefused = false;
  if (!MayRead(AParts, AError)) return false;
  const QScopedValueRollback busy(FBusy, true);
  LogRead(AParts, AText);
  TRemoteRead read;
  read.Clock.start();
  read.Handle = ClientHandle();
  read.Windows = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  for (const TReadPartSpec& spec : AParts) {
    auto part = std::make_unique<TRemoteReadPart>();
    part->Sql = spec.Statement->Sql.toUtf8();
    part->Bounds = spec.Bounds;
    read.Parts.push_back(std::move(part));
  }
  StartReadParts(read);
  TakeReadRows(read, ARow);
  EndRead(read);
  return ReadOutcome(read, AError, ARefused);
}

bool TRemoteConnection::MayRead(const QList<TReadPartSpec>& AParts, QString& AError) const {
  if (AParts.isEmpty() ||
      std::any_of(AParts.cbegin(), AParts.cend(), [](const TReadPartSpec& APart) {
        return !APart.Statement || APart.Statement->IsEmpty() || !APart.Statement->Values.isEmpty();
      })) {
    AError = QStringLiteral("Statement refused: a table or field name outside the definitions.");
    return false;
  }
  if (!MayRun(IsOpen(), Taken(), AError)) return false;
  if (!ClientHandle() || !TMariaDBClient::Calls().CanReadRows()) {
    AError = QStringLiteral("The database client library cannot read rows.");
    return false;
  }
  return true;
}

void TRemoteConnection::LogRead(const QList<TReadPartSpec>& AParts, const QString& AText) {
  // The two halves of a read give their session the same value: told once.
  QStringList splitTexts;
  for (const TReadPartSpec& part : AParts)
    if (!part.Bounds.isEmpty())
      if (QString text = RemoteSplitText(part.Bounds); !splitTexts.contains(text))
        splitTexts << std::move(text);
  for (const QString& text : std::as_const(splitTexts))
    Log(text);
  Log(AText);
}

void TRemoteConnection::StartReadPart(TRemoteReadPart& APart, bool AWindows) {
  APart.Started = true;
  TRemoteRowFeed& feed = APart.Feed;
  // The session's database is reached through it, not copied: a copy that the worker let go
  // only after the call would hold the session open past its closing.
  auto work = [&APart, &feed, AWindows] {
    int stage = 0;
    int code = 0;
    QString error;
    bool read = APart.Bounds.isEmpty() ||
                RemoteSetSplit(APart.Session->FDatabase, APart.Bounds, code, error);
    if (read)
      read = RemoteReadRows(
          APart.Handle, APart.Sql,
          [&feed, AWindows](TRemoteRowBatch& ABatch) {
            {
              const std::lock_guard lock(feed.Mutex);
              feed.Batches.push_back(std::move(ABatch));
            }
            if (AWindows) feed.Ready.notify_one();
          },
          stage, code, error);
    {
      const std::lock_guard lock(feed.Mutex);
      feed.Stage = stage;
      feed.Code = code;
      feed.Error = error;
      feed.Read = read;
      feed.Done = true;
    }
    feed.Ready.notify_one();
    return read;
  };
  if (!AWindows) {
    work();
    return;
  }
  TRemoteConnection& session = *APart.Session;
  if (!session.FWorker) session.FWorker = std::make_unique<TRemoteWorker>();
  session.FWorker->Start(work);
}

void TRemoteConnection::StartReadParts(TRemoteRead& ARead) {
  std::vector<std::unique_ptr<TRemoteReadPart>>& parts = ARead.Parts;
  parts[0]->Session = this;
  parts[0]->Handle = ARead.Handle;
  StartReadPart(*parts[0], ARead.Windows);
  // The other sessions are opened while the first part is read already.
  if (parts.size() < 2 || !ARead.Windows) return;
  if (!FSecond) ARead.OpenedSecond = OpenSecond();
  if (FSecond && FSecond->IsOpen() && !FSecond->Taken()) {
    if (st_mysql* second = FSecond->ClientHandle()) {
      parts[1]->Session = FSecond.get();
      parts[1]->Handle = second;
      StartReadPart(*parts[1], ARead.Windows);
    }
  }
  for (std::size_t p = 2; p < parts.size(); ++p) {
    auto session =
        std::make_unique<TRemoteConnection>(FName + QStringLiteral("-part") + QString::number(p));
    QString refused;
    if (!session->Open(FSettings, refused)) break;
    st_mysql* handle = session->ClientHandle();
    if (!handle) break;
    parts[p]->Session = session.get();
    parts[p]->Handle = handle;
    ARead.Extra.push_back(std::move(session));
    StartReadPart(*parts[p], ARead.Windows);
  }
}

void TRemoteConnection::TakeReadRows(TRemoteRead& ARead,
                                     const std::function<void(const TServedRow&)>& ARow) {
  for (std::size_t p = 0; p < ARead.Parts.size() && ARead.Failed < 0 && !ARead.Cancelled; ++p) {
    TRemoteReadPart& part = *ARead.Parts[p];
    if (!part.Started) {
      // No session of its own: this one reads it once the parts before are done, its worker
      // free again.
      if (ARead.Windows) FWorker->Wait();
      part.Session = this;
      part.Handle = ARead.Handle;
      StartReadPart(part, ARead.Windows);
    }
    if (!TakePartRows(ARead, p, ARow)) ARead.Cancelled = true;
  }
}

bool TRemoteConnection::TakePartRows(TRemoteRead& ARead, std::size_t APart,
                                     const std::function<void(const TServedRow&)>& ARow) {
  TRemoteRowFeed& feed = ARead.Parts[APart]->Feed;
  for (;;) {
    std::vector<TRemoteRowBatch> batches;
    bool done = false;
    {
      std::unique_lock lock(feed.Mutex);
      if (feed.Batches.empty() && !feed.Done)
        feed.Ready.wait_for(lock, std::chrono::milliseconds(50));
      batches.swap(feed.Batches);
      done = feed.Done;
    }
    for (const TRemoteRowBatch& batch : batches) {
      ARead.Handed = ARead.Handed || batch.Rows > 0;
      RemoteHandRows(batch, ARow);
    }
    if (done) {
      if (!feed.Read) ARead.Failed = qsizetype(APart);
      return true;
    }
    if (!ServeReadWindows(ARead)) return false;
  }
}

bool TRemoteConnection::ServeReadWindows(TRemoteRead& ARead) {
  // As a call: a quick read needs no window work; a slow one keeps the windows live.
  const qint64 elapsed = ARead.Clock.elapsed();
  if (elapsed < 150 || elapsed - ARead.Served < 50) return true;
  if (!ARead.Waited) {
    ARead.Waited = true;
    ARead.OwnProgress = !Progress().InProgress();
    if (ARead.OwnProgress)
      Progress().Init(1, QStringLiteral("Waiting for the remote server"), false);
  }
  ARead.Served = elapsed;
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!ARead.OwnProgress) Progress().Update(Progress().Position());
  return !Progress().CheckBreakByUser();
}

void TRemoteConnection::EndRead(TRemoteRead& ARead) {
  // A part still under way when the read ends early is cut off.
  for (const auto& part : ARead.Parts) {
    if (!part->Started || !ARead.Windows) continue;
    bool done = false;
    {
      const std::lock_guard lock(part->Feed.Mutex);
      done = part->Feed.Done;
    }
    if (!done) part->Session->ShutSocket();
    part->Session->FWorker->Wait();
  }
  if (ARead.Waited && ARead.OwnProgress) Progress().Stop();
  if (ARead.Parts.size() > 1 && ARead.Parts[1]->Started &&
      ARead.Parts[1]->Session == FSecond.get()) {
    const TRemoteRowFeed& feed = ARead.Parts[1]->Feed;
    // A second session cut off with the read, or lost, is not kept.
    if (ARead.Cancelled || ARead.Failed >= 0 || !feed.Read) {
      if (feed.Done && !feed.Read && IsLostSession(feed.Code) && ARead.Failed == 1)
        ARead.LostCode = feed.Code;
      FSecond.reset();
    }
  }
  if (ARead.OpenedSecond && FSecond) CloseSecondSession();
  ARead.Extra.clear();
}

bool TRemoteConnection::ReadOutcome(const TRemoteRead& ARead, QString& AError, bool& ARefused) {
  if (ARead.Cancelled) {
    AError = CancelledText();
    CheckLost(AError, 2013);
    return false;
  }
  if (ARead.Failed < 0) return true;
  const TRemoteReadPart& part = *ARead.Parts[std::size_t(ARead.Failed)];
  const TRemoteRowFeed& feed = part.Feed;
  AError = ReadFailureText(feed.Stage, feed.Code, feed.Error, ARead.Clock.elapsed());
  ARefused = ARead.Failed == 0 && feed.Stage == 0 && !IsLostSession(feed.Code) && !ARead.Handed;
  // The sessions of the parts are gone by now: only which one it was counts.
  CheckLost(AError, part.Session == this ? feed.Code : ARead.LostCode);
  return false;
}

QString TRemoteConnection::ReadFailureText(int AStage, int ACode, const QString& AText,
                                           qint64 AElapsedMs) const {
  // Once the rows had started, a silence ends in the library's own "lost" code.
  if (AStage == 2)
    return ACode == 2013 ? TimeoutText(FSettings.Timeout) + QLatin1Char(' ') + AText
                         : (AText.isEmpty() ? QStringLiteral("Unknown database error.") : AText);
  // Before, as the driver would tell it.
  const QSqlError error(AStage == 0 ? QStringLiteral("QMYSQL: Unable to execute query")
                                    : QStringLiteral("QMYSQL: Unable to store result"),
                        AText, QSqlError::StatementError, QString::number(ACode));
  return FailureText(error, AElapsedMs, false);
}

void TRemoteConnection::ShutSocket() {
  TMariaDBClient::ShutSocket(ClientHandle());
}

QString TRemoteConnection::FailureText(const QSqlError& AError, qint64 AElapsedMs,
                                       bool ACancelled) const {
  if (ACancelled) return CancelledText();
  const int code = AError.nativeErrorCode().toInt();
  // Gone, lost, unreachable or a handshake unanswered: after the time-out it is the time-out.
  const bool unanswered =
      code == 2013 || code == 2006 || code == 2002 || code == 2003 || code == 2026 || code == 4031;
  if (unanswered && AElapsedMs >= qint64(FSettings.Timeout) * 1000 - 1000)
    return TimeoutText(FSettings.Timeout);
  return ErrorText(AError);
}

// ---- settings ----

QString TRemoteSettings::ConfigFile() {
  const QString file = qEnvironmentVariable("PEMLA_DB_CONFIG");
  return file.isEmpty() ? TSystemAgent::DataFolder() + QStringLiteral("/remote.conf") : file;
}

QString TRemoteSettings::Check() const {
  if (Host.isEmpty()) return QStringLiteral("No remote database is configured.");
  if (!IsSchemaIdentifier(Database))
    return QStringLiteral("The remote database name \"") + Database +
           QStringLiteral("\" is no plain name.");
  if (User.isEmpty()) return QStringLiteral("No account for the remote database is configured.");
  if (Port <= 0 || Port > 65535) return QStringLiteral("The remote database port is invalid.");
  if (Timeout <= 0 || Timeout > 3600)
    return QStringLiteral("The remote database time-out must lie between 1 and 3600 seconds.");
  // The driver reads its options as one text split at ";".
  if (CAFile.contains(QLatin1Char(';')))
    return QStringLiteral("The certificate file name must not contain \";\".");
  if (!CAFile.isEmpty() && !QFileInfo(CAFile).isFile())
    return QStringLiteral("Certificate file not found: ") + CAFile;
  return {};
}

TRemoteSettings TRemoteSettings::Load(QString* AError) {
  TRemoteSettings settings;
  if (AError) AError->clear();
  if (qEnvironmentVariableIsSet("PEMLA_DB_HOST")) {
    settings.Host = qEnvironmentVariable("PEMLA_DB_HOST");
    if (qEnvironmentVariableIsSet("PEMLA_DB_PORT"))
      settings.Port = qEnvironmentVariable("PEMLA_DB_PORT").toInt();
    settings.Database = qEnvironmentVariable("PEMLA_DB_NAME");
    settings.User = qEnvironmentVariable("PEMLA_DB_USER");
    settings.Password = qEnvironmentVariable("PEMLA_DB_PASSWORD");
    settings.CAFile = qEnvironmentVariable("PEMLA_DB_CA");
    if (qEnvironmentVariableIsSet("PEMLA_DB_TIMEOUT"))
      settings.Timeout = qEnvironmentVariable("PEMLA_DB_TIMEOUT").toInt();
    return settings;
  }
  const QString file = ConfigFile();
  const QFileInfo info(file);
  if (!info.exists()) return settings;
  // The file holds a password: only its owner may read or change it.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (!info.isFile() || (info.permissions() & others) || info.ownerId() != ::getuid()) {
    if (AError)
      *AError = QStringLiteral("The remote database settings in ") + file +
                QStringLiteral(" are not used: the file must belong to you and be readable by "
                               "you only (mode 0600).");
    return settings;
  }
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) {
    if (AError) *AError = QStringLiteral("Unable to read ") + file;
    return settings;
  }
  // Not an ini file: a value is taken as written, quotes, commas and "#" included.
  const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString key = line.left(equals).trimmed();
    if (equals < 0 || key.startsWith(QLatin1Char('#')) || key.startsWith(QLatin1Char(';')))
      continue;
    const QString value = line.mid(equals + 1);
    if (key.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0)
      settings.Host = value.trimmed();
    else if (key.compare(QLatin1String("Port"), Qt::CaseInsensitive) == 0)
      settings.Port = value.trimmed().toInt();
    else if (key.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0)
      settings.Database = value.trimmed();
    else if (key.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0)
      settings.User = value.trimmed();
    else if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
      settings.Password = value;
    else if (key.compare(QLatin1String("CA"), Qt::CaseInsensitive) == 0)
      settings.CAFile = value.trimmed();
    else if (key.compare(QLatin1String("Timeout"), Qt::CaseInsensitive) == 0)
      settings.Timeout = value.trimmed().toInt();
  }
  return settings;
}

bool TRemoteSettings::Save(QString& AError) const {
  TAtomicFile file(ConfigFile());
  if (!file.Open(0600)) {
    AError = file.ErrorString();
    return false;
  }
  QString text = QStringLiteral("Host=") + Host + QStringLiteral("\nPort=") +
                 QString::number(Port) + QStringLiteral("\nDatabase=") + Database +
                 QStringLiteral("\nUser=") + User + QStringLiteral("\nPassword=") + Password +
                 QLatin1Char('\n');
  if (!CAFile.isEmpty()) text += QStringLiteral("CA=") + CAFile + QLatin1Char('\n');
  if (Timeout != DefaultTimeout)
    text += QStringLiteral("Timeout=") + QString::number(Timeout) + QLatin1Char('\n');
  const QByteArray bytes = text.toUtf8();
  if (file.Write(bytes) != bytes.size()) {
    AError = file.ErrorString();
    return false;
  }
  return file.Commit(&AError);
}

QString NormalizeColumnType(const QString& AType) {
  QString type = AType.trimmed().toLower().simplified();
  if (type == QLatin1String("bool") || type == QLatin1String("boolean"))
    return QStringLiteral("tinyint(1)");
  static const QRegularExpression integer(
      QStringLiteral("^(tinyint|smallint|mediumint|integer|int|bigint)(\\(\\d+\\))?(.*)$"));
  const QRegularExpressionMatch match = integer.match(type);
  if (match.hasMatch()) {
    QString base = match.captured(1);
    if (base == QLatin1String("integer")) base = QStringLiteral("int");
    // tinyint(1) is how the server spells a boolean.
    if (base == QLatin1String("tinyint") && match.captured(2) == QLatin1String("(1)"))
      base = QStringLiteral("tinyint(1)");
    type = base + match.captured(3);
  }
  return type.simplified();
}

// ---- connection ----

TRemoteConnection::TRemoteConnection(const QString& AConnectionName) : FName(AConnectionName) {}

TRemoteConnection::~TRemoteConnection() {
  Close();
  FDatabase = QSqlDatabase();
  if (QSqlDatabase::contains(FName)) QSqlDatabase::removeDatabase(FName);
}

bool TRemoteConnection::Open(const TRemoteSettings& ASettings, QString& AError, bool ADatabase) {
  AError = ASettings.Check();
  if (!AError.isEmpty()) return false;
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
    AError = QStringLiteral("The MariaDB driver of Qt SQL is not installed (libqt6sql6-mysql).");
    return false;
  }
  Close();
  FTogether.reset();
  FOrder.clear();
  FSecond.reset();
  FSettings = ASettings;
  FDatabase = QSqlDatabase::contains(FName)
                  ? QSqlDatabase::database(FName, false)
                  : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FName);
  FDatabase.setHostName(ASettings.Host);
  FDatabase.setPort(ASettings.Port);
  FDatabase.setDatabaseName(ADatabase ? ASettings.Database : QString());
  FDatabase.setUserName(ASettings.User);
  FDatabase.setPassword(ASettings.Password);
  const QString seconds = QString::number(ASettings.Timeout);
  // Found rows, not changed ones: an update that matched its row but changed nothing is no
  // conflict.
  QString options = QStringLiteral("CLIENT_COMPRESS;CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=") +
                    seconds + QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=") + seconds +
                    QStringLiteral(";MYSQL_OPT_WRITE_TIMEOUT=") + seconds;
  if (!ASettings.CAFile.isEmpty()) options += QStringLiteral(";SSL_CA=") + ASettings.CAFile;
  FDatabase.setConnectOptions(options);
  QElapsedTimer clock;
  clock.start();
  bool cancelled = false;
  QSqlDatabase database = FDatabase;
  FOpenErrorCode = 0;
  if (!Call([database]() mutable { return database.open(); }, cancelled) || !FDatabase.isOpen()) {
    AError = FailureText(FDatabase.lastError(), clock.elapsed(), cancelled);
    FOpenErrorCode = cancelled ? 2013 : FDatabase.lastError().nativeErrorCode().toInt();
    // The client library's code of a refused encryption.
    if (!ASettings.CAFile.isEmpty() && FDatabase.lastError().nativeErrorCode().toInt() == 2026)
      AError = EncryptionRefusedText(AError);
    FDatabase.close();
    FDatabase.setPassword(QString());
    return false;
  }
  // With a CA the session is encrypted or none: asked of the server, whatever the driver did.
  if (!ASettings.CAFile.isEmpty()) {
    QSqlQuery query(FDatabase);
    const bool asked =
        Call(
            [&query] {
              return query.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
            },
            cancelled) &&
        !cancelled && query.next();
    const bool encrypted = asked && !query.value(1).toString().isEmpty();
    query = QSqlQuery();
    if (!encrypted) {
      AError = EncryptionRefusedText(QStringLiteral("The server did not encrypt the connection."));
      Close();
      FDatabase.setPassword(QString());
      return false;
    }
  }
  return true;
}

QString TRemoteConnection::EncryptionRefusedText(const QString& ACause) {
  return QStringLiteral("Not connected: with a CA named (CA=) the server must encrypt the "
                        "connection with a certificate of that CA for its own name. ") +
         ACause;
}

void TRemoteConnection::Close() {
  // Statements started together end before the session does; what became of them is still told
  // by FinishTogether, until the next opening.
  if (FTogether && FTogether->OnWorker) FWorker->Wait();
  if (FSecond) FSecond->Close();
  // The session first: a statement kept prepared on a session that is gone cannot be closed
  // there, and is then only let go.
  if (FDatabase.isValid() && FDatabase.isOpen()) FDatabase.close();
  FRepeated.reset();
  FRepeatedSql.clear();
}

bool TRemoteConnection::IsOpen() const {
  return FDatabase.isValid() && FDatabase.isOpen();
}

void TRemoteConnection::Log(const QString& AText) {
  FLog << AText;
  if (FLog.size() > MaxLogLines) FLog.remove(0, FLog.size() - MaxLogLines);
  if (OnLog) OnLog(AText);
}

bool TRemoteConnection::CheckLost(const QString& AError, int ANativeCode) {
  if (!IsLostSession(ANativeCode)) return false;
  if (OnConnectionLost) OnConnectionLost(AError);
  return true;
}

bool TRemoteConnection::Exec(QSqlQuery& AQuery, const TSQLStatement& AStatement,
                             const QString& AText, QString& AError) {
  AError.clear();
  if (AStatement.IsEmpty()) {
    AError = QStringLiteral("Statement refused: a table or field name outside the definitions.");
    return false;
  }
  if (!MayRun(IsOpen(), Taken(), AError)) return false;
  Log(AText);
  QElapsedTimer clock;
  clock.start();
  bool cancelled = false;
  // A writing statement has no rows to read: it may share the kept prepared one.
  const bool writing = AStatement.Sql.startsWith(QLatin1String("INSERT ")) ||
                       AStatement.Sql.startsWith(QLatin1String("UPDATE ")) ||
                       AStatement.Sql.startsWith(QLatin1String("DELETE "));
  if (writing && FRepeatedSql != AStatement.Sql) {
    FRepeated = std::make_unique<QSqlQuery>(FDatabase);
    FRepeatedSql.clear();
  }
  QSqlQuery& target = writing ? *FRepeated : AQuery;
  // Without values there is nothing to bind: the plain protocol reads a large result faster.
  const bool plain = !writing && AStatement.Values.isEmpty();
  // A read asked again of the query that just ran it (a long list taken in pieces) is prepared
  // already: the server need not parse it once more.
  const bool prepared = writing ? !FRepeatedSql.isEmpty()
                                : !plain && AQuery.isActive() && AQuery.isSelect() &&
                                      AQuery.lastQuery() == AStatement.Sql;
  const bool ok = Call(
      [&target, &AStatement, prepared, plain] {
        if (plain) return target.exec(AStatement.Sql);
        if (!prepared && !target.prepare(AStatement.Sql)) return false;
        for (qsizetype i = 0; i < AStatement.Values.size(); ++i)
          target.bindValue(int(i), AStatement.Values.at(i));
        return target.exec();
      },
      cancelled);
  if (writing) {
    FRepeatedSql = ok && !cancelled ? AStatement.Sql : QString();
    FLastInsertId = ok ? target.lastInsertId() : QVariant();
    FLastRowsMatched = ok && !cancelled ? target.numRowsAffected() : -1;
  }
  if (ok && !cancelled) return true;
  AError = FailureText(target.lastError(), clock.elapsed(), cancelled);
  CheckLost(AError, cancelled ? 2013 : target.lastError().nativeErrorCode().toInt());
  return false;
}

bool TRemoteConnection::ExecTogether(const QList<TSQLStatement>& AStatements,
                                     const QStringList& ATexts, QList<int>& AMatched,
                                     QStringList& AErrors, QString& AError) {
  AMatched = QList<int>(AStatements.size(), -1);
  AErrors = QStringList(AStatements.size());
  AError.clear();
  if (AStatements.isEmpty()) return true;
  if (!StartTogether(AStatements, ATexts, AError)) return false;
  return FinishTogether(AMatched, AErrors, AError);
}

bool TRemoteConnection::StartTogether(const QList<TSQLStatement>& AStatements,
                                      const QStringList& ATexts, QString& AError) {
  AError.clear();
  if (std::any_of(AStatements.cbegin(), AStatements.cend(),
                  [](const TSQLStatement& AStatement) { return AStatement.IsEmpty(); })) {
    AError = QStringLiteral("Statement refused: a table or field name outside the definitions.");
    return false;
  }
  // While this session works on a group, the second one takes the next.
  const bool second = FTogether && FSecond && !FSecond->FTogether && !FBusy && IsOpen();
  TRemoteConnection& session = second ? *FSecond : *this;
  if (!MayRun(IsOpen() && session.IsOpen(), FBusy || session.FBusy || session.FTogether, AError))
    return false;
  for (const QString& text : ATexts)
    Log(text);
  session.StartOwn(AStatements);
  FOrder << second;
  return true;
}

void TRemoteConnection::StartOwn(const QList<TSQLStatement>& AStatements) {
  auto together = std::make_unique<TRemoteTogether>();
  together->Statements = AStatements;
  together->Matched = QList<int>(AStatements.size(), -1);
  together->Refusals = QList<QSqlError>(AStatements.size());
  together->RefusalMs = QList<qint64>(AStatements.size(), 0);
  if (AStatements.isEmpty()) {
    together->Ok = true;
    FTogether = std::move(together);
    return;
  }
  // The statement stays prepared from one transaction to the next: an upload sends the same one
  // for every full batch of rows.
  auto work = [this, database = FDatabase, state = together.get()]() mutable {
    QElapsedTimer clock;
    clock.start();
    const auto fail = [&](const QSqlError& AError) {
      state->Failure = AError;
      state->FailureMs = clock.elapsed();
      database.rollback();
      return false;
    };
    if (!database.transaction()) return fail(database.lastError());
    for (qsizetype i = 0; i < state->Statements.size(); ++i) {
      const TSQLStatement& statement = state->Statements.at(i);
      clock.restart();
      if (statement.Sql != FRepeatedSql || !FRepeated) {
        FRepeated = std::make_unique<QSqlQuery>(database);
        FRepeatedSql.clear();
        if (!FRepeated->prepare(statement.Sql)) return fail(FRepeated->lastError());
        FRepeatedSql = statement.Sql;
      }
      QSqlQuery& query = *FRepeated;
      // The rows' values go in as one list: bound one by one, each value costs its placeholder's
      // name made and looked up, more than the rest of its row's work.
      QList<QVariant>* bound =
          query.result() ? &TMariaDBClient::BoundValues(*query.result()) : nullptr;
      if (bound && !statement.Values.isEmpty()) {
        *bound = statement.Values;
      } else {
        for (qsizetype v = 0; v < statement.Values.size(); ++v)
          query.bindValue(int(v), statement.Values.at(v));
      }
      if (query.exec()) {
        state->Matched[i] = query.numRowsAffected();
        continue;
      }
      const int code = query.lastError().nativeErrorCode().toInt();
      // A lost session or a deadlock ends the transaction: what went before is gone too.
      if (IsLostSession(code) || code == 1213) return fail(query.lastError());
      state->Refusals[i] = query.lastError();
      state->RefusalMs[i] = clock.elapsed();
    }
    clock.restart();
    return database.commit() || fail(database.lastError());
  };
  TRemoteTogether* state = together.get();
  FTogether = std::move(together);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    state->OnWorker = true;
    StartCall(work);
  } else {
    // No windows to keep live: done at once, told when finished.
    state->Ok = work();
  }
}

bool TRemoteConnection::FinishTogether(QList<int>& AMatched, QStringList& AErrors,
                                       QString& AError) {
  AError.clear();
  // Waiting for the second session, this one takes no statement either.
  const QScopedValueRollback busy(FBusy, true);
  const bool second = !FOrder.isEmpty() && FOrder.takeFirst();
  TRemoteConnection* session = second ? FSecond.get() : this;
  int code = 0;
  if (session && session->FinishOwn(AMatched, AErrors, AError, code)) return true;
  if (!IsLostSession(code)) return false;
  // A session lost or given up on ends the other's group too: shut at once, it keeps only what
  // the server had committed before.
  if (TRemoteConnection* other = second ? this : FSecond.get();
      other && other->FTogether && other->FTogether->OnWorker) {
    other->ShutSocket();
    other->FWorker->Wait();
  }
  CheckLost(AError, code);
  return false;
}

bool TRemoteConnection::FinishOwn(QList<int>& AMatched, QStringList& AErrors, QString& AError,
                                  int& ACode) {
  ACode = 0;
  if (!FTogether) {
    AMatched.clear();
    AErrors.clear();
    AError = QStringLiteral("Remote database disconnected.");
    return false;
  }
  bool cancelled = false;
  const std::unique_ptr<TRemoteTogether> state = std::move(FTogether);
  const QScopedValueRollback busy(FBusy, true);
  const bool ok = state->OnWorker ? WaitCall(cancelled) : state->Ok;
  AMatched = state->Matched;
  AErrors = QStringList(state->Statements.size());
  if (ok && !cancelled) {
    for (qsizetype i = 0; i < state->Statements.size(); ++i)
      if (AMatched.at(i) < 0)
        AErrors[i] = FailureText(state->Refusals.at(i), state->RefusalMs.at(i), false);
    return true;
  }
  // A statement cut off may have left its preparation behind on the server, or none: the next
  // one is prepared anew.
  FRepeatedSql.clear();
  AMatched.fill(-1);
  AError = FailureText(state->Failure, state->FailureMs, cancelled);
  ACode = cancelled ? 2013 : state->Failure.nativeErrorCode().toInt();
  return false;
}

bool TRemoteConnection::OpenSecondSession() {
  if (FSecond) return FSecond->IsOpen();
  if (!IsOpen() || Taken()) return false;
  return OpenSecond();
}

bool TRemoteConnection::OpenSecond() {
  auto second = std::make_unique<TRemoteConnection>(FName + QStringLiteral("-second"));
  QString error;
  if (!second->Open(FSettings, error)) return false;
  FSecond = std::move(second);
  return true;
}

void TRemoteConnection::CloseSecondSession() {
  // A group it took is still to be told: the session goes with this one.
  if (FOrder.contains(true)) return;
  FSecond.reset();
}

bool TRemoteConnection::ExecText(QSqlQuery& AQuery, const QString& ASql, const QString& AText,
                                 QString& AError) {
  AError.clear();
  if (!MayRun(IsOpen(), Taken(), AError)) return false;
  Log(AText);
  QElapsedTimer clock;
  clock.start();
  bool cancelled = false;
  if (Call([&AQuery, &ASql] { return AQuery.exec(ASql); }, cancelled) && !cancelled) return true;
  AError = FailureText(AQuery.lastError(), clock.elapsed(), cancelled);
  CheckLost(AError, cancelled ? 2013 : AQuery.lastError().nativeErrorCode().toInt());
  return false;
}

bool TRemoteConnection::ExecDefinition(const QString& ASql, const QString& AText, QString& AError) {
  QSqlQuery query(FDatabase);
  return ExecText(query, ASql, AText, AError);
}

QStringList TRemoteConnection::Tables(QString* AError, const QString& ASchema) {
  QStringList tables;
  QSqlQuery query(FDatabase);
  QString error;
  // Every account works through the views; only the administrator reaches the tables behind.
  const TSQLStatement statement{
      QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA=? AND "
                     "TABLE_TYPE=? ORDER BY TABLE_NAME"),
      {ASchema.isEmpty() ? FSettings.Database : ASchema,
       ASchema.isEmpty() ? QStringLiteral("VIEW") : QStringLiteral("BASE TABLE")}};
  if (Exec(query, statement, QStringLiteral("SHOW TABLES"), error))
    while (query.next())
      tables << query.value(0).toString();
  if (AError) *AError = error;
  return tables;
}

QList<TRemoteColumn> TRemoteConnection::Columns(const QString& ATable, QString* AError,
                                                const QString& ASchema) {
  QList<TRemoteColumn> columns;
  QSqlQuery query(FDatabase);
  QString error;
  const TSQLStatement statement{
      QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE, EXTRA FROM INFORMATION_SCHEMA.COLUMNS "
                     "WHERE TABLE_SCHEMA=? AND TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
      {ASchema.isEmpty() ? FSettings.Database : ASchema, ATable}};
  if (Exec(query, statement, QStringLiteral("SHOW COLUMNS FROM ") + ATable, error))
    while (query.next()) {
      TRemoteColumn column;
      column.Name = query.value(0).toString();
      column.AutoIncrement =
          query.value(2).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
      // A view does not tell that the server numbers the rows behind it.
      if (columns.isEmpty() && ASchema.isEmpty() && IsServerNumberedTable(ATable) &&
          NormalizeColumnType(query.value(1).toString()) == QLatin1String("int"))
        column.AutoIncrement = true;
      column.Type = NormalizeColumnType(query.value(1).toString()) +
                    (column.AutoIncrement ? QStringLiteral(" auto_increment") : QString());
      columns << column;
    }
  if (AError) *AError = error;
  return columns;
}

bool TRemoteConnection::Dump(const QString& AFileName,
                             const std::function<void(int APercent)>& AProgress, QString& AError) {
  QString error;
  // The rows live in the data schema; the views and accounts are the setup's.
  const QString schema = TRemoteSchema(FSettings.Database).Data();
  const QStringList tables = Tables(&error, schema);
  if (!error.isEmpty()) {
    AError = error;
    return false;
  }
  TAtomicFile file(AFileName);
  if (!file.Open(0600)) {
    AError = file.ErrorString();
    return false;
  }
  const QString database = TSQLBuilder::QuoteIdentifier(schema);
  QString head = QStringLiteral("-- PEMLA dump of the remote database ") + database +
                 QStringLiteral(", ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                 QStringLiteral("\nSET NAMES utf8mb4;\nCREATE DATABASE IF NOT EXISTS ") + database +
                 QStringLiteral(";\nUSE ") + database + QStringLiteral(";\n");
  file.Write(head.toUtf8());
  for (qsizetype t = 0; t < tables.size(); ++t) {
    const QString table = tables.at(t);
    const QString quoted = database + QLatin1Char('.') + TSQLBuilder::QuoteIdentifier(table);
    QSqlQuery create(FDatabase);
    if (!ExecText(create, QStringLiteral("SHOW CREATE TABLE ") + quoted,
                  QStringLiteral("SHOW CREATE TABLE ") + table, error) ||
        !create.next()) {
      AError = error.isEmpty() ? QStringLiteral("No definition of table ") + table : error;
      return false;
    }
    QString text = QStringLiteral("\nDROP TABLE IF EXISTS ") + quoted + QStringLiteral(";\n") +
                   create.value(1).toString() + QStringLiteral(";\n");
    QSqlQuery rows(FDatabase);
    rows.setForwardOnly(true);
    if (!ExecText(rows, QStringLiteral("SELECT * FROM ") + quoted,
                  QStringLiteral("SELECT * FROM ") + table, error)) {
      AError = error;
      return false;
    }
    const QSqlRecord record = rows.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
      columns << TSQLBuilder::QuoteIdentifier(record.fieldName(i));
    const QString insert = QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") +
                           columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (");
    while (rows.next()) {
      QStringList values;
      for (int i = 0; i < record.count(); ++i)
        values << DumpLiteral(rows.value(i));
      text += insert + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
      if (text.size() > (1 << 20)) {
        file.Write(text.toUtf8());
        text.clear();
      }
    }
    // The guards go with their table: dropping it dropped them.
    QSqlQuery triggers(FDatabase);
    QStringList names;
    const TSQLStatement listed{
        QStringLiteral("SELECT TRIGGER_NAME FROM INFORMATION_SCHEMA.TRIGGERS WHERE "
                       "EVENT_OBJECT_SCHEMA=? AND EVENT_OBJECT_TABLE=? ORDER BY TRIGGER_NAME"),
        {schema, table}};
    if (!Exec(triggers, listed, QStringLiteral("SHOW TRIGGERS ") + table, error)) {
      AError = error;
      return false;
    }
    while (triggers.next())
      names << triggers.value(0).toString();
    for (const QString& name : std::as_const(names)) {
      QSqlQuery trigger(FDatabase);
      if (!ExecText(trigger,
                    QStringLiteral("SHOW CREATE TRIGGER ") + database + QLatin1Char('.') +
                        TSQLBuilder::QuoteIdentifier(name),
                    QStringLiteral("SHOW CREATE TRIGGER ") + name, error) ||
          !trigger.next()) {
        AError = error.isEmpty() ? QStringLiteral("No definition of trigger ") + name : error;
        return false;
      }
      text += QStringLiteral("DELIMITER ;;\n") + trigger.value(2).toString() +
              QStringLiteral(";;\nDELIMITER ;\n");
    }
    file.Write(text.toUtf8());
    if (AProgress) AProgress(int((t + 1) * 100 / tables.size()));
  }
  // A write that failed on the way fails the commit too.
  if (!file.Commit(&AError)) return false;
  return true;
}
