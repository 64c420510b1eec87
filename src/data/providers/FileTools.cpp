/*
 * Reads gzip headers and trailers, and copies or unpacks files on worker threads that report
 * through result codes. run() drives a virtual Execute(): a copy moves buffers straight across,
 * while the unpacker reads the header, chooses an output name below its folder and inflates member
 * by member. Both write to a TAtomicFile, commit it only after their checks and then give it the
 * source's time and permissions. The unpacker can also feed a TUnpackedStream, a locked ring whose
 * writer waits for its reader. Totals, break flag and result are atomics, so other threads can
 * poll them.
 */
#include "data/providers/FileTools.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"

namespace {

// Bits of the header's flag byte; each one announces an optional field behind the ten fixed bytes.
constexpr quint8 FlagHeaderCRC = 0x02;
constexpr quint8 FlagExtra = 0x04;
constexpr quint8 FlagName = 0x08;
constexpr quint8 FlagComment = 0x10;
// Longer stored names are cut; the rest of the name is read past.
constexpr int MaxStoredNameBytes = 4096;
// The system's path limit; the threads refuse longer names.
constexpr int MaxPathLength = 4096;
// The limit of one file name, in the bytes the file system stores.
constexpr int MaxFileNameBytes = 255;

// Works on unsigned bytes, because a plain char of 0x80 or more could spread its sign over the
// upper bits. The bytes 01 02 00 00 give 513, whatever the byte order of the machine.
quint32 LittleEndian32(const char* AData) {
  const auto* p = reinterpret_cast<const uchar*>(AData);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// A short read counts as a failure just like a read error, so callers need no second check for cut
// files.
bool ReadExactly(QIODevice& AStream, char* AData, qint64 ACount) {
  return AStream.read(AData, ACount) == ACount;
}

// Reads up to and including a zero byte; false when the stream ends first.
bool ReadZeroTerminated(QIODevice& AStream, QByteArray* AText) {
  char c = 0;
  while (true) {
    if (!AStream.getChar(&c)) return false;
    if (c == 0) return true;
    // AText may be null, as for the header's comment, which is only passed over.
    if (AText && AText->size() < MaxStoredNameBytes) AText->append(c);
  }
}

// Seconds since 1970 (UTC) as local DOS date and time.
quint32 UnixTimeToDosDateTime(quint32 ASeconds) {
  const QDateTime local =
      QDateTime::fromSecsSinceEpoch(qint64(ASeconds), QTimeZone::utc()).toLocalTime();
  const QDate date = local.date();
  const QTime time = local.time();
  // The DOS year has seven bits counted from 1980, so other years are moved to the nearest end;
  // month and day stay. 1 January 1970 becomes 1 January 1980.
  const int year = std::clamp(date.year(), 1980, 2107);
  // Year from bit 9, month from bit 5, day below: 5 March 2024 gives 44 * 512 + 3 * 32 + 5 =
  // 22629.
  const quint32 dosDate = quint32((year - 1980) << 9 | date.month() << 5 | date.day());
  // Five bits are left for the seconds, so they are stored in steps of two: 59 becomes 29.
  const quint32 dosTime = quint32(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
  return dosDate << 16 | dosTime;
}

} // namespace

// The optional fields follow in the fixed order extra, name, comment, header CRC, and none has an
// index. Each one present must therefore be consumed, even if unwanted, or the next would be read
// from the wrong place.
int ReadGzipHeader(QIODevice& AStream, QString& AStoredName, quint32& AModificationTime) {
  AStoredName.clear();
  AModificationTime = 0;
  char header[10];
  if (!ReadExactly(AStream, header, 10)) return gzRead;
  if (uchar(header[0]) != 0x1F || uchar(header[1]) != 0x8B) return gzNoGzip;
  AModificationTime = LittleEndian32(header + 4);
  const quint8 flags = quint8(header[3]);
  if (flags & FlagExtra) {
    char length[2];
    if (!ReadExactly(AStream, length, 2)) return gzRead;
    // A 16-bit little-endian length: the bytes 05 01 stand for 261 bytes to skip.
    const qint64 skip = qint64(uchar(length[0])) | qint64(uchar(length[1])) << 8;
    if (AStream.skip(skip) != skip) return gzRead;
  }
  if (flags & FlagName) {
    QByteArray name;
    if (!ReadZeroTerminated(AStream, &name)) return gzRead;
    // The format's names are ISO 8859-1: one character per byte.
    AStoredName = QString::fromLatin1(name);
  }
  if ((flags & FlagComment) && !ReadZeroTerminated(AStream, nullptr)) return gzRead;
  if ((flags & FlagHeaderCRC) && AStream.skip(2) != 2) return gzRead;
  return gzOK;
}

// The current time is filled in first, so AInfo holds a usable date even when the file does not
// open or its header does not read.
bool GetGzFileInfo(const QString& AFileName, TGzFileInfo& AInfo) {
  AInfo = TGzFileInfo{};
  AInfo.DateTime = UnixTimeToDosDateTime(quint32(QDateTime::currentSecsSinceEpoch()));
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  AInfo.Attributes = quint32(file.permissions());
  quint32 modified = 0;
  if (ReadGzipHeader(file, AInfo.Filename, modified) != gzOK) return false;
  AInfo.DateTime = UnixTimeToDosDateTime(modified);
  char size[4];
  // The trailer's size field is the file's last four bytes. With several members it speaks for the
  // last one only.
  if (file.size() >= 4 && file.seek(file.size() - 4) && ReadExactly(file, size, 4))
    AInfo.USize = LittleEndian32(size);
  return true;
}

// The separators are unified first, so one search finds the last part: "dir\sub/a.txt" gives
// "a.txt". Without a separator lastIndexOf() gives -1 and the whole name stays; a trailing
// separator gives an empty name.
QString GzipBaseName(const QString& AStoredName) {
  QString name = NormalizeSeparators(AStoredName);
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  if (name == QLatin1String(".") || name == QLatin1String("..")) return {};
  return name;
}

QString GzipResultText(int ACode) {
  // Clearing both flags leaves the bare code: 0x3004 becomes 4 and 0x1100 becomes 256. This works
  // as long as no result code reaches 0x1000.
  switch (ACode & ~(CopyThreadFlag | UnzipThreadFlag)) {
  case gzOK:
    return QStringLiteral("No error.");
  case gzDestination:
    return QStringLiteral("The destination is missing or cannot be created.");
  case gzOpenSource:
    return QStringLiteral("The source file cannot be opened.");
  case gzClose:
    return QStringLiteral("A file cannot be completed.");
  case gzRead:
    return QStringLiteral(
        "The source file cannot be read or its packed data are damaged or cut short.");
  case gzWrite:
    return QStringLiteral("A file cannot be written, or the gzip trailer is missing.");
  case gzAttributes:
    return QStringLiteral("The destination's time or attributes cannot be set.");
  case gzShortWrite:
    return QStringLiteral("Fewer bytes were written than read (is the disk full?).");
  case gzNoGzip:
    return QStringLiteral("The file is no gzip file.");
  case gzCheck:
    return QStringLiteral("The unpacked data fail the gzip check (CRC-32 or size).");
  case gzNameTooLong:
    return QStringLiteral("A file name is too long.");
  case gzSourceMissing:
    return QStringLiteral("The source file does not exist.");
  case gzUserBreak:
    return QStringLiteral("Break by user.");
  default:
    return QStringLiteral("Error %1.").arg(ACode);
  }
}

// ---- TCopyThread ----

TCopyThread::TCopyThread(const QString& ASourceName, const QString& ADestName, bool ASuspend,
                         int ABufSize, QThread::Priority APriority)
    : TCopyThread(ASourceName, ADestName, ABufSize, CopyThreadFlag, APriority) {
  if (!ASuspend) Start();
}

// Never starts the thread: a subclass must first have built its own members and its Execute(),
// which run() calls virtually. Buffer sizes below 4096, zero and negative ones included, are
// raised to 4096.
TCopyThread::TCopyThread(const QString& ASourceName, const QString& ADestName, int ABufSize,
                         int AErrFlag, QThread::Priority APriority)
    : FSourceName(NormalizeSeparators(ASourceName)), FDestName(NormalizeSeparators(ADestName)),
      FBufSize(std::max(ABufSize, 4096)), FPriority(APriority), FErrFlag(AErrFlag),
      FNow(DateTimeToQDateTime(Now())) {}

// Enough for a plain copy. A subclass has to wait in its own destructor, because its members and
// overrides are gone by the time this one runs.
TCopyThread::~TCopyThread() {
  CancelThread();
  wait();
}

// Without effect while the thread runs or once it is done, so an object does its work only once.
void TCopyThread::Start() {
  if (!isRunning() && !Done()) start(FPriority);
}

// The buffer is allocated inside the try block, so a failed allocation ends as gzRead like any
// other exception instead of leaving the thread function.
void TCopyThread::run() {
  int code = gzOK;
  try {
    FBuffer.resize(FBufSize);
    code = Execute();
  } catch (...) {
    code = gzRead;
  }
  FBuffer = QByteArray();
  // The flag joins only a failure, so success stays a plain 0; a failed check while unpacking
  // gives 0x3009.
  FError.store(code == gzOK ? 0 : code | FErrFlag);
  Finished(code);
  // Stored last: whoever sees Done() then finds the final code, and Finished() has already run.
  FDone.store(true);
}

int TCopyThread::CheckSource() const {
  if (FSourceName.size() >= MaxPathLength) return gzNameTooLong;
  if (!QFileInfo(FSourceName).isFile()) return gzSourceMissing;
  return gzOK;
}

int TCopyThread::ApplySourceStamp(const QString& ADestName) const {
  const QFileInfo source(FSourceName);
  QDateTime time = source.lastModified();
  // With the check on, a source stamped two days ahead gets FNow, while one twelve hours ahead
  // keeps its own time.
  if (FCheckTime && time > FNow.addDays(1)) time = FNow;
  QFile dest(ADestName);
  // Setting the time needs an open file; ReadWrite opens it without cutting its contents.
  if (!dest.open(QIODevice::ReadWrite) ||
      !dest.setFileTime(time, QFileDevice::FileModificationTime))
    return gzAttributes;
  dest.close();
  // The permissions come last, since the bits of a read-only source would keep the file from being
  // opened for the time.
  return dest.setPermissions(source.permissions()) ? gzOK : gzAttributes;
}

void TCopyThread::Moved(qint64 ABytes) {
  FUTotal.fetch_add(ABytes);
  if (OnProgress) OnProgress(this, ABytes);
}

// A return before Commit() leaves the destination's name untouched, so errors and breaks need no
// clean-up here.
int TCopyThread::Execute() {
  if (const int code = CheckSource()) return code;
  if (FDestName.isEmpty()) return gzDestination;
  if (FDestName.size() >= MaxPathLength) return gzNameTooLong;
  QFile source(FSourceName);
  if (!source.open(QIODevice::ReadOnly)) return gzOpenSource;
  TAtomicFile dest(FDestName);
  if (!dest.Open()) return gzDestination;
  while (true) {
    if (UserBreak()) return gzUserBreak;
    const qint64 read = source.read(FBuffer.data(), FBufSize);
    if (read < 0) return gzRead;
    if (read == 0) break;
    FCTotal.fetch_add(read);
    const qint64 written = dest.Write(FBuffer.constData(), read);
    if (written < 0) return gzWrite;
    if (written < read) return gzShortWrite;
    Moved(written);
  }
  source.close();
  // The source's size is asked for again, so a file that grew or shrank during the copy is
  // reported and not committed.
  if (dest.Size() != QFileInfo(FSourceName).size()) return gzRead;
  if (!dest.Commit()) return gzClose;
  return ApplySourceStamp(FDestName);
}

// ---- TUnpackedStream ----

TUnpackedStream::TUnpackedStream(qint64 ACapacity)
    : FRing(size_t(std::max<qint64>(ACapacity, 4096))) {}

void TUnpackedStream::Put(const char* AData, qint64 ASize) {
  const qint64 capacity = qint64(FRing.size());
  std::unique_lock lock(FLock);
  while (ASize > 0) {
    // FStopped belongs to the condition, or a writer facing a full ring would wait on after its
    // reader has gone.
    FWritable.wait(lock, [&] { return FStopped || FCount < capacity; });
    if (FStopped) return;
    // Into the free part behind the data, which may wrap round to the ring's start.
    const qint64 tail = (FHead + FCount) % capacity;
    // Limited by the data left, the free room and the ring's end. With capacity 4096, head 3000
    // and 1000 bytes held, tail is 4000: 96 bytes go in there and the next round goes on at 0.
    const qint64 count = std::min({ASize, capacity - FCount, capacity - tail});
    std::memcpy(FRing.data() + tail, AData, size_t(count));
    FCount += count;
    AData += count;
    ASize -= count;
    // Notified after each piece, not once at the end: data larger than the ring fit only if the
    // reader empties it while Put() is still at work.
    FReadable.notify_one();
  }
}

void TUnpackedStream::Finish(bool AWhole) {
  const std::lock_guard lock(FLock);
  FFinished = true;
  FWhole = AWhole;
  FReadable.notify_all();
}

qint64 TUnpackedStream::Read(char* AData, qint64 AMax, int ATimeoutMs, TState& AState) {
  const qint64 capacity = qint64(FRing.size());
  std::unique_lock lock(FLock);
  // False means that the time ran out with neither data nor the finish in sight.
  if (!FReadable.wait_for(lock, std::chrono::milliseconds(ATimeoutMs),
                          [&] { return FCount > 0 || FFinished; })) {
    AState = TState::Waiting;
    return 0;
  }
  // Bytes still in the ring are handed out before the end is told, even after Finish(), so a
  // broken stream also delivers what it got.
  if (FCount == 0) {
    AState = FWhole ? TState::End : TState::Broken;
    return 0;
  }
  qint64 done = 0;
  // At most two pieces: up to the ring's end, then from its start.
  while (done < AMax && FCount > 0) {
    // With capacity 4096, head 4000 and 200 bytes held, the first piece has 96 bytes and the
    // second 104.
    const qint64 count = std::min({AMax - done, FCount, capacity - FHead});
    std::memcpy(AData + done, FRing.data() + FHead, size_t(count));
    FHead = (FHead + count) % capacity;
    FCount -= count;
    done += count;
  }
  FWritable.notify_one();
  AState = TState::Data;
  return done;
}

void TUnpackedStream::StopReading() {
  const std::lock_guard lock(FLock);
  FStopped = true;
  FCount = 0;
  FWritable.notify_all();
}

// ---- TGUnZipThread ----

TGUnZipThread::TGUnZipThread(const QString& ASourceName, const QString& ADestFolder, bool ASuspend,
                             int ABufSize, QThread::Priority APriority)
    : TCopyThread(ASourceName, QString(), ABufSize, UnzipThreadFlag, APriority),
      FDestFolder(RemoveTrailingBackslash(NormalizeSeparators(ADestFolder))) {
  if (!ASuspend) Start();
}

// All three steps belong here and not to the base, as the thread uses this class's overrides and
// FStream to its end. StopReading() frees a Put() that waits on a full ring; otherwise wait()
// could block for good. The stream must therefore still exist at this point.
TGUnZipThread::~TGUnZipThread() {
  CancelThread();
  if (FStream) FStream->StopReading();
  wait();
}

// Called by run() on success, error and break alike, so a reader always learns that nothing more
// will come.
void TGUnZipThread::Finished(int ACode) {
  if (FStream) FStream->Finish(ACode == gzOK);
}

int TGUnZipThread::Execute() {
  if (const int code = CheckSource()) return code;
  if (FDestFolder.size() >= MaxPathLength) return gzNameTooLong;
  if (FDestFolder.isEmpty()) return gzDestination;
  QFile source(FSourceName);
  if (!source.open(QIODevice::ReadOnly)) return gzOpenSource;
  QString stored;
  quint32 modified = 0;
  if (const int code = ReadGzipHeader(source, stored, modified)) return code;
  // The stored name comes from outside: its base name only, kept inside the folder.
  QString name = ConfinePathComponent(GzipBaseName(stored));
  // A stored name no file can carry gives way to the source's name, as a missing one does.
  if (GzipBaseName(stored).isEmpty() || QFile::encodeName(name).size() > MaxFileNameBytes)
    name = QFileInfo(RemoveFileExt(FSourceName)).fileName();
  const QString output = JoinUnderRoot(FDestFolder, name);
  if (output.isEmpty()) return gzDestination;
  // DestName() and OutputName() are empty until here.
  FDestName = output;
  if (FDestName.size() >= MaxPathLength) return gzNameTooLong;
  if (QFileInfo existing(FDestName);
      existing.exists() && !existing.isWritable() &&
      !QFile::setPermissions(FDestName, existing.permissions() | QFileDevice::WriteOwner))
    return gzAttributes;
  TAtomicFile dest(FDestName);
  // The unpacked file is unpacked again from the download when it is needed.
  dest.SetFlushToDisk(false);
  if (!dest.Open()) return gzDestination;
  if (const int code = Inflate(source, dest, source.size())) return code;
  source.close();
  if (!dest.Commit()) return gzClose;
  return ApplySourceStamp(FDestName);
}

// Packed bytes pass through a local buffer and unpacked ones through FBuffer. CRC and size start
// anew with each member, while the output and the totals run on over all of them.
int TGUnZipThread::Inflate(QFile& ASource, TAtomicFile& AOutput, qint64 AEnd) {
  QByteArray input(FBufSize, Qt::Uninitialized);
  while (true) {
    // One member: raw deflate data, then CRC-32 and size, both little-endian.
    const qint64 memberStart = ASource.pos();
    const qint64 packedBefore = FCTotal.load();
    z_stream stream{};
    // Negative window bits select raw deflate: ReadGzipHeader() has already consumed the header,
    // and the trailer is checked below.
    if (inflateInit2(&stream, -15) != Z_OK) return gzRead;
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 memberSize = 0;
    int status = Z_OK;
    int code = gzOK;
    while (status != Z_STREAM_END && code == gzOK) {
      if (stream.avail_in == 0) {
        const qint64 read =
            ASource.read(input.data(), std::min<qint64>(FBufSize, AEnd - ASource.pos()));
        if (read <= 0) {
          code = gzRead; // the packed data end before their stream does
          break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(read);
      }
      stream.next_out = reinterpret_cast<Bytef*>(FBuffer.data());
      stream.avail_out = uInt(FBufSize);
      status = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only means that this call could make no progress; the loop goes on with new
      // input or an emptied output buffer.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        code = gzRead;
        break;
      }
      // total_in starts at zero for each member, so the total from before the member is added.
      FCTotal.store(packedBefore + qint64(stream.total_in));
      const qint64 produced = FBufSize - qint64(stream.avail_out);
      if (produced > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(FBuffer.constData()), uInt(produced));
        const qint64 written = AOutput.Write(FBuffer.constData(), produced);
        if (written < 0)
          code = gzWrite;
        else if (written < produced)
          code = gzShortWrite;
        memberSize += quint64(written);
        // The reader gets these bytes before the trailer is checked, so only TState::End tells it
        // that they were good.
        if (FStream && code == gzOK) FStream->Put(FBuffer.constData(), produced);
        Moved(written);
      }
      if (code == gzOK && UserBreak()) code = gzUserBreak;
    }
    const qint64 consumed = qint64(stream.total_in);
    inflateEnd(&stream);
    if (code != gzOK) return code;
    char trailer[8];
    // The last read usually reaches past the deflate data, so the file is set back to their end: a
    // member starting at 20 with 1000 bytes consumed has its trailer at 1020.
    if (!ASource.seek(memberStart + consumed) || !ReadExactly(ASource, trailer, 8)) return gzWrite;
    // The trailer keeps the size modulo 2^32, hence the cut to 32 bits: 5 GiB of data compare as 1
    // GiB.
    if (LittleEndian32(trailer) != quint32(crc) ||
        LittleEndian32(trailer + 4) != quint32(memberSize))
      return gzCheck;
    // Another member may follow; anything else after the trailer is no data of the file.
    QString stored;
    quint32 modified = 0;
    const qint64 next = ASource.pos();
    // Ten bytes are the fixed part of a header; with fewer left, no member can follow.
    if (AEnd - next < 10 || ReadGzipHeader(ASource, stored, modified) != gzOK) {
      ASource.seek(next);
      return gzOK;
    }
  }
}
