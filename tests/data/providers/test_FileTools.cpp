// Gzip files: the header with its optional parts, the unpacking thread's checks of magic, CRC and
// size, names that come from outside, breaking off, the stream a reader takes the unpacked bytes
// from, and the copy thread.
#include "ProviderFixture.h"

#include "data/providers/FileTools.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSemaphore>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture object and with it an empty temporary folder. Sources are written
// into that folder itself and unpacked into its subfolder "out".
class TGzipTest : public TPemlaTest {
protected:
  QString Path(const QString& AName) const { return FDir.filePath(AName); }
  // The QFile is closed by its destructor on return, so the bytes are on disk before a thread
  // opens the file by the returned path.
  QString Write(const QString& AName, const QByteArray& AData) const {
    QFile file(Path(AName));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
    return file.fileName();
  }
  // A file that cannot be opened reads as empty, so only a comparison with non-empty data also
  // proves that the file exists.
  static QByteArray Read(const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Unpacks into the folder "out" and waits; the thread's code.
  int Unpack(const QString& ASource, QString* AOutput = nullptr) {
    QDir().mkpath(Path(QStringLiteral("out")));
    // With false as the third argument the thread needs no Start() call. The tests that pass true
    // set their handler or stream first and then call Start() themselves.
    TGUnZipThread thread(ASource, Path(QStringLiteral("out")), false, 4096,
                         QThread::NormalPriority);
    // The error code and the output name are read after the thread has ended, when they no longer
    // change.
    thread.wait();
    EXPECT_TRUE(thread.Done());
    if (AOutput) *AOutput = thread.OutputName();
    return thread.ErrorCode();
  }
  // Hidden files are listed too, so a leftover working file would show up beside the expected
  // output. A folder that does not exist gives an empty list.
  QStringList OutFiles() const {
    return QDir(Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
  }

  QTemporaryDir FDir;
};

const QByteArray Table("unit,geo\\time\t2012Q2 \t2012Q1 \nCP,DE\t1.5 p\t: \n");

TEST_F(TGzipTest, HeaderReaderReadsEveryOptionalPart) {
  TGzipParts parts;
  // 300 is 0x012C, so the length of the extra field needs both of its bytes. A reader that took
  // the low byte alone would skip 44 bytes and look for the name in the wrong place.
  parts.Extra = QByteArray(300, 'x');
  parts.Name = "bulk \xE9.tsv";
  parts.Comment = "a comment";
  parts.HeaderCRC = true;
  QByteArray data = Gzip(Table, parts);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QString name;
  quint32 time = 0;
  // The position checked below adds up the header: 10 fixed bytes, 2 + 300 for the extra field, 10
  // + 1 for the name with its zero byte, 9 + 1 for the comment and 2 for the header CRC, 335 in
  // all.
  EXPECT_EQ(ReadGzipHeader(buffer, name, time), gzOK);
  EXPECT_EQ(name, QString::fromLatin1("bulk \xE9.tsv"));
  EXPECT_EQ(time, 0x506B2F00u);
  // The reader stops right before the packed data.
  EXPECT_EQ(buffer.pos(), 10 + 2 + 300 + parts.Name.size() + 1 + parts.Comment.size() + 1 + 2);

  // The last case keeps four bytes of the name, "bulk", without the closing zero byte. Running out
  // of input counts as a read error, while wrong first bytes have their own result.
  const struct {
    const char* Name;
    QByteArray Data;
    int Result;
  } cases[] = {
      {"too short", QByteArray("\x1F\x8B\x08", 3), gzRead},
      {"no magic", QByteArray("PK\x03\x04 not gzip at all"), gzNoGzip},
      {"name never ends", Gzip(Table, parts).left(10 + 2 + 300 + 4), gzRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QByteArray bytes = c.Data;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadGzipHeader(device, name, time), c.Result);
  }

  TGzFileInfo info;
  ASSERT_TRUE(GetGzFileInfo(Write(QStringLiteral("i.gz"), Gzip(Table, parts)), info));
  EXPECT_EQ(info.Filename, QString::fromLatin1("bulk \xE9.tsv"));
  // The gzip trailer stores the unpacked size in 32 bits, hence the cast.
  EXPECT_EQ(info.USize, quint32(Table.size()));
}

TEST_F(TGzipTest, BaseNamesOfStoredNames) {
  // Backslashes separate folders as well as slashes do, whatever the platform. An empty result
  // means that the stored name gives no usable file name; the unpacking thread then falls back to
  // the source's name.
  const struct {
    const char* Stored;
    const char* Base;
  } cases[] = {{"bulk.tsv", "bulk.tsv"},
               {"../../etc/passwd", "passwd"},
               {"C:\\data\\x.tsv", "x.tsv"},
               {"", ""},
               {".", ""},
               {"..", ""},
               {"a/..", ""},
               {"dir/", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(GzipBaseName(QLatin1String(c.Stored)), QLatin1String(c.Base)) << c.Stored;
}

TEST_F(TGzipTest, UnpacksUnderTheStoredBaseNameOrTheSourceName) {
  const struct {
    const char* Case;
    TGzipParts Parts;
    // The limit counts encoded bytes, not characters. 251 + 4 makes 255 and fits, 252 + 4 makes
    // 256 and does not. 126 letters \xFC take two bytes each in UTF-8, so 252 + 4 is again too
    // long, although the name has just 130 characters.
    QByteArray Output;
  } cases[] = {
      {"every optional part", {QByteArray(7, 'e'), "stored.tsv", "comment", true}, "stored.tsv"},
      {"no stored name", {}, "namq_gdp.tsv"},
      {"a name that climbs out", {{}, "../../escaped.tsv"}, "escaped.tsv"},
      {"an empty stored name", {{}, {}, {}, false, true}, "namq_gdp.tsv"},
      {"dot dot", {{}, ".."}, "namq_gdp.tsv"},
      // A file name holds 255 bytes: a longer stored name gives way to the source's name.
      {"the longest name a file takes",
       {{}, QByteArray(251, 'n') + ".tsv"},
       QByteArray(251, 'n') + ".tsv"},
      {"a name too long for a file", {{}, QByteArray(252, 'n') + ".tsv"}, "namq_gdp.tsv"},
      {"a name too long in its bytes", {{}, QByteArray(126, '\xFC') + ".tsv"}, "namq_gdp.tsv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Without this the files of the case before would still be listed by OutFiles().
    QDir(Path(QStringLiteral("out"))).removeRecursively();
    QString output;
    EXPECT_EQ(Unpack(Write(QStringLiteral("namq_gdp.tsv.gz"), Gzip(Table, c.Parts)), &output), 0);
    EXPECT_EQ(output, Path(QStringLiteral("out/")) + QLatin1String(c.Output));
    EXPECT_EQ(Read(output), Table);
    EXPECT_EQ(OutFiles(), QStringList{QString::fromLatin1(c.Output)});
  }
  EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("escaped.tsv"))));
}

TEST_F(TGzipTest, DamagedFilesFailWithTheirCodeAndLeaveNoOutput) {
  // The 20000 lines make 488,890 bytes, many times the thread's buffer of 4096, so damage at the
  // end of the file is met after much has already been unpacked.
  QByteArray big;
  for (int i = 0; i < 20000; ++i)
    big += "CP_MEUR,SA,DE\t" + QByteArray::number(i) + " p\t: \n";
  const QByteArray good = Gzip(big, {{}, "big.tsv"});
  QByteArray badCRC = good;
  // The trailer is four bytes of CRC followed by four bytes of size, lowest byte first. Eight from
  // the end is the first CRC byte, and an XOR with a value other than zero is sure to change it.
  badCRC[badCRC.size() - 8] = char(badCRC[badCRC.size() - 8] ^ 0x55);
  QByteArray badSize = good;
  // The highest byte of the size is 0 for 488,890 bytes; 0x7F makes the trailer claim more than
  // two billion.
  badSize[badSize.size() - 1] = char(0x7F);
  // Where the file breaks off decides the code. Cutting 3 bytes leaves the packed data whole and 5
  // of the trailer's 8 bytes, which gives 0x3005; 12 bytes end inside the stored name and give
  // 0x3004, like a cut in the packed data.
  const struct {
    const char* Case;
    QByteArray Data;
    int Code;
  } cases[] = {
      {"bad magic", QByteArray("this is no gzip file at all\n"), 0x3008},
      {"bad CRC", badCRC, 0x3009},
      {"wrong size", badSize, 0x3009},
      {"cut in the packed data", good.left(good.size() / 2), 0x3004},
      {"cut in the trailer", good.left(good.size() - 3), 0x3005},
      {"cut in the header", good.left(12), 0x3004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QDir(Path(QStringLiteral("out"))).removeRecursively();
    const int code = Unpack(Write(QStringLiteral("big.tsv.gz"), c.Data));
    EXPECT_EQ(code, c.Code);
    EXPECT_FALSE(GzipResultText(code).isEmpty());
    EXPECT_EQ(OutFiles(), QStringList());
  }
  // A missing source and an empty destination folder.
  EXPECT_EQ(Unpack(Path(QStringLiteral("missing.gz"))), 0x300E);
  TGUnZipThread empty(Write(QStringLiteral("big.tsv.gz"), good), QString(), false, 4096,
                      QThread::NormalPriority);
  empty.wait();
  EXPECT_EQ(empty.ErrorCode(), 0x3001);
}

// A gzip file may hold several members in a row. They go into one output file, which takes its
// name from the first; the second has no name here.
TEST_F(TGzipTest, FollowingMembersAreUnpackedToo) {
  QString output;
  EXPECT_EQ(
      Unpack(Write(QStringLiteral("two.gz"), Gzip("first\n", {{}, "two.tsv"}) + Gzip("second\n")),
             &output),
      0);
  EXPECT_EQ(Read(output), QByteArray("first\nsecond\n"));
}

TEST_F(TGzipTest, CancelStopsBetweenBuffersAndKeepsTheOldFile) {
  const QByteArray data(8 << 20, 'a');
  const QString source = Write(QStringLiteral("zeros.gz"), Gzip(data, {{}, "zeros.txt"}));
  QDir().mkpath(Path(QStringLiteral("out")));
  const QString old = Write(QStringLiteral("out/zeros.txt"), "the former file");
  // The two semaphores hold the thread inside its first progress report: "moved" tells the test
  // that it got there, "release" keeps it there until the cancel has been set.
  QSemaphore moved;
  QSemaphore release;
  TGUnZipThread thread(source, Path(QStringLiteral("out")), true, 65536, QThread::NormalPriority);
  thread.OnProgress = [&](TCopyThread*, qint64) {
    moved.release();
    release.acquire();
  };
  thread.Start();
  ASSERT_TRUE(moved.tryAcquire(1, 10000));
  EXPECT_FALSE(thread.Done());
  thread.CancelThread();
  // Enough permits for all later reports: 8 MiB are 128 buffers of 65536 bytes. With too few, the
  // thread could block in the handler and wait() would not return.
  release.release(1000);
  thread.wait();
  EXPECT_TRUE(thread.Done());
  EXPECT_EQ(thread.ErrorCode(), 0x3100);
  EXPECT_LT(thread.UTotal(), qint64(data.size()));
  // The former file survives with its content, so the unpacked bytes must not go straight into a
  // file of the final name.
  EXPECT_EQ(Read(old), QByteArray("the former file"));
  EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("zeros.txt")});
}

TEST_F(TGzipTest, TheStreamHandsOverTheBytesInOrderAndTellsWhetherTheyAreWhole) {
  // More bytes than the ring holds, read in pieces that do not divide it, so that both ends wrap.
  QByteArray data;
  // The growing numbers make a lost, repeated or swapped piece visible. The loop ends near i =
  // 106,000, where the product is about 840 million and still fits an int.
  for (int i = 0; data.size() < (1 << 20); ++i)
    data += QByteArray::number(i * 7919) + '\t';
  const QByteArray good = Gzip(data, {{}, "stream.tsv"});
  QByteArray badCRC = good;
  badCRC[badCRC.size() - 6] = char(badCRC[badCRC.size() - 6] ^ 0x40);
  const struct {
    const char* Case;
    QByteArray Data;
    TUnpackedStream::TState Last;
    int Code;
  } cases[] = {
      {"whole", good, TUnpackedStream::TState::End, 0},
      {"bad CRC", badCRC, TUnpackedStream::TState::Broken, 0x3009},
      {"no gzip file", QByteArray("plain text"), TUnpackedStream::TState::Broken, 0x3008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QDir(Path(QStringLiteral("out"))).removeRecursively();
    QDir().mkpath(Path(QStringLiteral("out")));
    // The stream is declared before the thread that points to it, so it is destroyed after it.
    // Three full pieces take 9003 of the 10007 bytes; a full fourth one has 1004 bytes before the
    // ring's end and 1997 after it.
    TUnpackedStream stream(10007);
    TGUnZipThread thread(Write(QStringLiteral("stream.tsv.gz"), c.Data),
                         Path(QStringLiteral("out")), true, 4096, QThread::NormalPriority);
    thread.SetStream(&stream);
    thread.Start();
    QByteArray read;
    char piece[3001];
    TUnpackedStream::TState state = TUnpackedStream::TState::Waiting;
    // Waiting means that no bytes came in time, not that the stream is over. The ring is far
    // smaller than the data, so the stream is drained before wait().
    while (state == TUnpackedStream::TState::Data || state == TUnpackedStream::TState::Waiting) {
      const qint64 count = stream.Read(piece, sizeof piece, 1000, state);
      read.append(piece, count);
    }
    thread.wait();
    // With a bad CRC the reader gets all the bytes first and learns from the last state that they
    // are not to be used.
    EXPECT_EQ(state, c.Last);
    EXPECT_EQ(thread.ErrorCode(), c.Code);
    // The bytes read are the bytes unpacked, whatever the check says of them afterwards.
    if (c.Code != 0x3008) EXPECT_EQ(read, data);
  }
  // A reader that stops early leaves the thread to write the whole file.
  QDir(Path(QStringLiteral("out"))).removeRecursively();
  QDir().mkpath(Path(QStringLiteral("out")));
  TUnpackedStream stream(4096);
  TGUnZipThread thread(Write(QStringLiteral("stream.tsv.gz"), good), Path(QStringLiteral("out")),
                       true, 4096, QThread::NormalPriority);
  thread.SetStream(&stream);
  thread.Start();
  char first[100];
  TUnpackedStream::TState state = TUnpackedStream::TState::Waiting;
  while (state == TUnpackedStream::TState::Waiting)
    stream.Read(first, sizeof first, 1000, state);
  stream.StopReading();
  // The deadline turns a thread that hangs on the full ring into a failed check.
  ASSERT_TRUE(thread.wait(QDeadlineTimer(20000)));
  EXPECT_EQ(thread.ErrorCode(), 0);
  EXPECT_EQ(Read(thread.OutputName()), data);
}

TEST_F(TGzipTest, CopyThreadCopiesInBuffersWithTheSourceTime) {
  QByteArray data;
  for (int i = 0; i < 5000; ++i)
    data += QByteArray::number(i) + ',';
  const QString source = Write(QStringLiteral("a.csv"), data);
  const QDateTime time(QDate(2012, 10, 5), QTime(14, 30));
  {
    // ReadWrite keeps the content, which WriteOnly would cut to nothing. The block closes the file
    // before the copy thread opens it.
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  }
  qint64 reported = 0;
  TCopyThread copy(source, Path(QStringLiteral("b.csv")), true, 4096, QThread::NormalPriority);
  // The handler gets the bytes of one step, not a running total, so it adds them up. The sum is
  // read after wait(), when the thread no longer writes to it.
  copy.OnProgress = [&](TCopyThread*, qint64 ABytes) { reported += ABytes; };
  copy.Start();
  copy.wait();
  EXPECT_EQ(copy.ErrorCode(), 0);
  EXPECT_EQ(Read(Path(QStringLiteral("b.csv"))), data);
  EXPECT_EQ(reported, data.size());
  EXPECT_EQ(QFileInfo(Path(QStringLiteral("b.csv"))).lastModified(), time);
  TCopyThread missing(Path(QStringLiteral("none.csv")), Path(QStringLiteral("c.csv")), false, 4096,
                      QThread::NormalPriority);
  missing.wait();
  // The unpacking thread reports a missing source as 0x300E; the copy thread's code differs in its
  // first digit.
  EXPECT_EQ(missing.ErrorCode(), 0x100E);
}

} // namespace
