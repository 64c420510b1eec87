// Gzip files (RFC 1952): the header reader, the file information, and the worker threads that copy
// a file or unpack a gzip file buffer by buffer.
#pragma once

#include <QDateTime>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QFile;
class QIODevice;
class TAtomicFile;

// What the header and trailer of a gzip file tell.
struct TGzFileInfo {
  QString Filename;      // the stored name as written, not yet fit for a file name
  quint32 DateTime{0};   // DOS date (high word) and time (low word), local
  quint32 Attributes{0}; // the file's permission bits
  quint32 USize{0};      // the unpacked size modulo 2^32, from the trailer
};

// Result codes of the threads and the header reader; the threads add their flag (0x1000 for a
// copy, 0x3000 for unpacking) to every code but 0.
enum TGzResult : int {
  gzOK = 0,
  gzDestination = 1, // destination empty, or creating it failed
  gzOpenSource = 2,
  gzClose = 3,      // closing (completing) a stream failed
  gzRead = 4,       // read error; a copy of another size; a damaged header or packed data
  gzWrite = 5,      // write error; the trailer could not be read
  gzAttributes = 6, // the destination could not be made writable, or get its time or bits
  gzShortWrite = 7, // fewer bytes written than read
  gzNoGzip = 8,
  gzCheck = 9, // CRC-32 or size of the trailer differ from the data
  gzNameTooLong = 13,
  gzSourceMissing = 14,
  gzUserBreak = 256,
};
inline constexpr int CopyThreadFlag = 0x1000;
inline constexpr int UnzipThreadFlag = 0x3000;

// Reads the header at the stream's position: the stored name (one character per byte) and the
// modification time (seconds since 1970, UTC). gzOK, gzRead or gzNoGzip; the stream stands behind
// the header afterwards.
int ReadGzipHeader(QIODevice& AStream, QString& AStoredName, quint32& AModificationTime);
// The stored name; when the header reads, its time as DOS date and time and the trailer's size.
// False when the file cannot be opened or its header does not read.
bool GetGzFileInfo(const QString& AFileName, TGzFileInfo& AInfo);
// The last part of a stored name after "/" or "\"; empty for "", "." and "..".
QString GzipBaseName(const QString& AStoredName);
// What a result code (with or without its flag) means, for a notice.
QString GzipResultText(int ACode);

// Copies a file in buffers on its own thread. The destination is written to a temporary file and
// takes its name only when complete.
class TCopyThread : public QThread {
public:
  // Starts at once unless ASuspend; Start() runs a suspended thread.
  TCopyThread(const QString& ASourceName, const QString& ADestName, bool ASuspend, int ABufSize,
              QThread::Priority APriority);
  // A running thread is cancelled and waited for.
  ~TCopyThread() override;
  TCopyThread(const TCopyThread&) = delete;
  TCopyThread& operator=(const TCopyThread&) = delete;

  void Start();
  QString SourceName() const { return FSourceName; }
  QString DestName() const { return FDestName; }
  // The code with its flag; read it once Done.
  int ErrorCode() const { return FError.load(); }
  // The thread has flagged itself finished; nothing else of it should be read before.
  bool Done() const { return FDone.load(); }
  // Asks the thread to stop after the buffer it is working on.
  void CancelThread() { FUserBreak.store(true); }
  // A source time more than one day after now is replaced by now on the destination.
  bool CheckTime() const { return FCheckTime; }
  void SetCheckTime(bool AValue) { FCheckTime = AValue; }
  // Bytes written and packed bytes read; safe to read from another thread.
  qint64 UTotal() const { return FUTotal.load(); }
  qint64 CTotal() const { return FCTotal.load(); }
  // Called on the worker thread after each buffer with the bytes just moved.
  std::function<void(TCopyThread* ASender, qint64 ABytes)> OnProgress;

protected:
  // For subclasses, which start the thread themselves once constructed.
  TCopyThread(const QString& ASourceName, const QString& ADestName, int ABufSize, int AErrFlag,
              QThread::Priority APriority);
  void run() override;
  // On the worker thread once the result is known, before the thread flags itself done.
  virtual void Finished(int ACode) { Q_UNUSED(ACode); }
  // The work; a result code without flag.
  virtual int Execute();
  // Checks of the source name: 0, gzNameTooLong or gzSourceMissing.
  int CheckSource() const;
  // The destination gets the source's time and permission bits: 0 or gzAttributes.
  int ApplySourceStamp(const QString& ADestName) const;
  void Moved(qint64 ABytes);
  bool UserBreak() const { return FUserBreak.load(); }

  QString FSourceName;
  QString FDestName;
  QByteArray FBuffer;
  int FBufSize{0};
  QThread::Priority FPriority{QThread::NormalPriority};
  std::atomic<qint64> FUTotal{0};
  std::atomic<qint64> FCTotal{0};

private:
  int FErrFlag{CopyThreadFlag};
  bool FCheckTime{true};
  // Taken on the creating thread, from the program's clock.
  QDateTime FNow;
  std::atomic<int> FError{0};
  std::atomic<bool> FDone{false};
  std::atomic<bool> FUserBreak{false};
};

// Hands the bytes an unpacking thread writes to one reader on another thread, in their order,
// through a ring of fixed size: the reader can work on the data while the thread unpacks the
// rest, and memory stays the ring's whatever the file's size.
class TUnpackedStream {
public:
  explicit TUnpackedStream(qint64 ACapacity = qint64(4) << 20);
  TUnpackedStream(const TUnpackedStream&) = delete;
  TUnpackedStream& operator=(const TUnpackedStream&) = delete;

  // Writer: copies the bytes in, waiting while the ring is full; once the reader has stopped, the
  // bytes are dropped.
  void Put(const char* AData, qint64 ASize);
  // Writer: no more bytes follow; AWhole is false when they are not the whole file (an error or
  // a break).
  void Finish(bool AWhole);

  enum class TState { Data, Waiting, End, Broken };
  // Reader: copies up to AMax bytes out, waiting up to ATimeoutMs for the writer. Data with the
  // count; Waiting with 0 when none came in time; End or Broken with 0 once all bytes are read.
  qint64 Read(char* AData, qint64 AMax, int ATimeoutMs, TState& AState);
  // Reader: reads no more, so the writer never waits for it again.
  void StopReading();

private:
  std::mutex FLock;
  std::condition_variable FReadable;
  std::condition_variable FWritable;
  std::vector<char> FRing;
  qint64 FHead{0};
  qint64 FCount{0};
  bool FFinished{false};
  bool FWhole{false};
  bool FStopped{false};
};

// Unpacks a gzip file into a folder, under the stored base name or, without one, the source's
// name less its extension. Members that follow one another in the file are unpacked one after the
// other into the same output.
class TGUnZipThread : public TCopyThread {
public:
  TGUnZipThread(const QString& ASourceName, const QString& ADestFolder, bool ASuspend, int ABufSize,
                QThread::Priority APriority);
  // A running thread is cancelled, its stream's reader let go, and waited for.
  ~TGUnZipThread() override;
  // The file written (set once the header was read).
  QString OutputName() const { return DestName(); }
  // Before the start: the unpacked bytes also go into AStream, which is finished when the thread
  // ends, whole only when the output passed its checks and was completed.
  void SetStream(TUnpackedStream* AStream) { FStream = AStream; }

protected:
  int Execute() override;
  void Finished(int ACode) override;

private:
  // Every member up to AEnd; 0 or a result code.
  int Inflate(QFile& ASource, TAtomicFile& AOutput, qint64 AEnd);

  QString FDestFolder;
  TUnpackedStream* FStream{nullptr};
};
