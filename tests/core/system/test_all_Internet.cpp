/*
 * Runs the HTTP download and FTP client classes against script servers that TPeer starts on this
 * machine. Each protocol has a fixture whose servers live for the whole suite, while the client
 * and its temporary folder are new for every test. A test starts a transfer, watches or steers it
 * through OnProgress, whose last argument cancels it, and then compares the result with the error
 * text, the file bytes and the folder listing. That listing includes hidden files, so a temporary
 * left behind fails the test.
 */
#include "core/system/all_Internet.h"

#include "TestPeer.h"
#include "TestUtils.h"
#include "core/system/vqn_Progress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The progress window as the controller sees it; the user breaks off at the first look when told.
class TFakeProgressWindow : public IProgressWindow {
public:
  void InitWindow(const QString&, const QString&) override {}
  void SetCaption(const QString&) override {}
  void SetMaximum(int) override {}
  void SetPosition(int APosition) override { Position = APosition; }
  void SetWaitText(const QString&) override {}
  bool IsShowing() const override { return Showing; }
  void ShowWindow() override { Showing = true; }
  void HideWindow() override { Showing = false; }
  void TakeFocus() override {}
  int BreakPosition() const override { return Break; }
  // The controller lets the window handle its messages here, which is where a key press would
  // arrive. The break is recorded at the last position set, so BreakPosition() changes from -1 to,
  // say, 40. Nothing sets Break back to -1, so one window object can serve an unbroken run before
  // a broken one, but not after it.
  void ProcessMessages() override {
    ++Looks;
    if (BreakWhenLooked) Break = Position;
  }
  void SetWaitCursor(bool) override {}

  bool BreakWhenLooked{false};
  bool Showing{false};
  int Position{0};
  int Break{-1};
  int Looks{0};
};

// The peer is static because starting a server for each test would be slow; FDir and FDownload are
// ordinary members, so handlers, timeouts and files from one test cannot reach the next. The clock
// that the progress test moves comes from the base class.
class THTTPTransfer : public TPemlaTest {
protected:
  // ASSERT_TRUE only leaves this function.
  static void SetUpTestSuite() {
    FPeer = std::make_unique<TPeer>();
    ASSERT_TRUE(FPeer->Start(QStringLiteral("http_test_server.py"), {}));
  }
  static void TearDownTestSuite() { FPeer.reset(); }

  static QString URL(const char* APath) {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(FPeer->Port("PORT"))
        .arg(QLatin1String(APath));
  }
  QString File(const char* AName) const { return FDir.filePath(QLatin1String(AName)); }
  // A new QDir reads the folder at every call, so the list shows the state at that moment.
  QStringList Folder() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

  static std::unique_ptr<TPeer> FPeer;
  QTemporaryDir FDir;
  THTTPDownload FDownload;
};
std::unique_ptr<TPeer> THTTPTransfer::FPeer;

TEST_F(THTTPTransfer, DownloadToFileWithProgress) {
  // -1 can't be mistaken for a reported percentage, so a handler that never ran is noticed.
  int lastPercent = -1;
  qint64 lastTotal = 0;
  FDownload.OnProgress = [&](int APercent, qint64 ATotal, qint64, bool&) {
    lastPercent = APercent;
    lastTotal = ATotal;
  };
  // Address and file name are set beforehand here and the download is called without arguments;
  // the other tests pass both in the call.
  FDownload.SetURL(URL("/data?size=300000"));
  FDownload.SetFilename(File("data.bin"));
  // The old content shows that the file is replaced: appending would give 300003 bytes.
  WriteBytes(File("data.bin"), "old");
  ASSERT_TRUE(FDownload.DownloadToFile()) << FDownload.Error().toStdString();
  EXPECT_TRUE(FDownload.Error().isEmpty());
  EXPECT_TRUE(FDownload.Idle());
  EXPECT_EQ(ReadBytes(File("data.bin")), BytePattern(300000));
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(lastTotal, 300000);
  EXPECT_EQ(Folder(), QStringList{QStringLiteral("data.bin")});
}

// What arrives goes to the temporary beside the file at once; the download is not held in memory.
TEST_F(THTTPTransfer, ADownloadReachesItsTemporaryAsItArrives) {
  qint64 mostOnDisk = 0;
  // Takes the largest size seen in any file but the target, which still holds its old content
  // during the transfer.
  FDownload.OnProgress = [&](int, qint64, qint64, bool&) {
    for (const QFileInfo& file : QDir(FDir.path()).entryInfoList(QDir::Files | QDir::Hidden))
      if (file.fileName() != QLatin1String("s.bin")) mostOnDisk = std::max(mostOnDisk, file.size());
  };
  WriteBytes(File("s.bin"), "old");
  ASSERT_TRUE(FDownload.DownloadToFile(URL("/data?size=2000000"), File("s.bin")))
      << FDownload.Error().toStdString();
  // Half of the 2000000 bytes must have been seen on disk while the transfer ran. The margin
  // allows for bytes that had not yet been written when the handler last looked.
  EXPECT_GT(mostOnDisk, 1000000);
  EXPECT_TRUE(FDownload.Content().isEmpty());
  EXPECT_EQ(ReadBytes(File("s.bin")), BytePattern(2000000));
  EXPECT_EQ(Folder(), QStringList{QStringLiteral("s.bin")});
}

TEST_F(THTTPTransfer, UnannouncedSizeCountsAgainstOneByte) {
  qint64 lastTotal = 0;
  int lastPercent = 0;
  FDownload.OnProgress = [&](int APercent, qint64 ATotal, qint64, bool&) {
    lastPercent = APercent;
    lastTotal = ATotal;
  };
  ASSERT_TRUE(FDownload.DownloadToFile(URL("/unsized?size=777"), File("u.bin")));
  EXPECT_EQ(ReadBytes(File("u.bin")), BytePattern(777));
  // A total of 1 stands for a size the server did not announce. The percentage is then 777 * 100 /
  // 1 = 77700, so a handler must not rely on 100 as the upper limit.
  EXPECT_EQ(lastTotal, 1);
  EXPECT_EQ(lastPercent, 77700);
}

TEST_F(THTTPTransfer, DownloadToStringsSplitsLinesAndDecodes) {
  // The cp1252 and utf8 cases expect the same lines, so the bytes must be decoded by their own
  // encoding and not by one fixed choice.
  const struct {
    const char* Path;
    QStringList Lines;
  } cases[] = {
      {"/text/mixed",
       {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
        QStringLiteral("fourth")}},
      {"/text/cp1252", {QStringLiteral("Gr\u00fc\u00dfe \u20ac 5"), QStringLiteral("zwei")}},
      {"/text/utf8", {QStringLiteral("Gr\u00fc\u00dfe \u20ac 5"), QStringLiteral("zwei")}},
      {"/text/utf16", {QStringLiteral("eins"), QStringLiteral("zwei")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // The stale line must be gone afterwards: the download replaces the list and does not add to
    // it.
    QStringList lines{QStringLiteral("stale")};
    ASSERT_TRUE(FDownload.DownloadToStrings(URL(c.Path), lines)) << FDownload.Error().toStdString();
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST_F(THTTPTransfer, FailuresLeaveTheFileAloneAndExplain) {
  const struct {
    const char* Path;
    const char* Error; // in the program's words, not libcurl's
  } cases[] = {
      {"/missing", "The server refused the request (status 404)."},
      {"/truncated", "The transfer broke off with 900 bytes still missing."}, // of 1000 announced
      {"/redirect/101", "The server redirected the request more than 100 times."},
  };
  // One FDownload goes through all cases, so each failure must also leave it ready for the next
  // call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    WriteBytes(File("kept.bin"), "kept");
    EXPECT_FALSE(FDownload.DownloadToFile(URL(c.Path), File("kept.bin")));
    EXPECT_EQ(FDownload.Error(), QLatin1String(c.Error));
    EXPECT_TRUE(FDownload.Content().isEmpty());
    EXPECT_EQ(ReadBytes(File("kept.bin")), QByteArray("kept"));
    EXPECT_EQ(Folder(), QStringList{QStringLiteral("kept.bin")});
    EXPECT_TRUE(FDownload.Idle());
  }
  // The error of the last failure is cleared by the next operation.
  ASSERT_TRUE(FDownload.DownloadToFile(URL("/redirect/100"), File("r.txt")));
  EXPECT_TRUE(FDownload.Error().isEmpty());
  // Together with the /redirect/101 case this pins the limit from both sides: 100 redirects are
  // followed, 101 are not.
  EXPECT_EQ(ReadBytes(File("r.txt")), QByteArray("arrived"));

  QStringList lines{QStringLiteral("stale")};
  EXPECT_FALSE(FDownload.DownloadToStrings(URL("/missing"), lines));
  EXPECT_FALSE(FDownload.Error().isEmpty());
}

TEST_F(THTTPTransfer, CancelFromTheProgressHandler) {
  // Waiting for the first bytes makes the cancel hit a running transfer, so the empty folder below
  // shows that the partial file was removed too.
  FDownload.OnProgress = [](int, qint64, qint64 ABytes, bool& ACancel) { ACancel = ABytes > 0; };
  EXPECT_FALSE(FDownload.DownloadToFile(URL("/data?size=2000000"), File("c.bin")));
  EXPECT_EQ(FDownload.Error(), QStringLiteral("Download cancelled."));
  EXPECT_TRUE(Folder().isEmpty());
  EXPECT_TRUE(FDownload.Idle());
}

TEST_F(THTTPTransfer, ProgressControllerShowsAndBreaksOff) {
  TFakeProgressWindow window;
  // Progress() hands out an object that outlives this test, while the window is a local variable.
  // The window must therefore be detached again at the end.
  Progress().SetGUI(&window);
  Progress().SetEnabled(true);
  const TEventWorkProgress toController = ProgressControllerHandler(Progress());
  // Half a second passes between two chunks, so every chunk may look for ESC.
  FDownload.OnProgress = [&](int APercent, qint64 ATotal, qint64 ABytes, bool& ACancel) {
    // The clock counts in days, so 0.6 / 86400 is 0.6 seconds, just over the half second needed.
    // It has to move before the call is passed on, or the controller would see no time passing.
    FClock.Set(FClock.Now() + 0.6 / 86400);
    toController(APercent, ATotal, ABytes, ACancel);
  };

  // The unbroken run must come first, because the window keeps its break position once set.
  for (bool userBreaks : {false, true}) {
    SCOPED_TRACE(userBreaks);
    window.BreakWhenLooked = userBreaks;
    window.Looks = 0;
    // The maximum of 100 matches the percentages passed on, so a finished download ends at
    // position 100.
    Progress().Init(100, QStringLiteral("Downloading"));
    const bool ok = FDownload.DownloadToFile(URL("/data?size=2000000"), File("p.bin"));
    Progress().Stop();
    EXPECT_GT(window.Looks, 0);
    // Read after Stop(), so the cancelled state has to survive it until the next Init().
    EXPECT_EQ(Progress().Canceled(), userBreaks);
    EXPECT_EQ(ok, !userBreaks);
    if (userBreaks) {
      EXPECT_EQ(FDownload.Error(), QStringLiteral("Download cancelled."));
      EXPECT_TRUE(Folder().isEmpty());
    } else {
      EXPECT_EQ(window.Position, 100);
      EXPECT_EQ(ReadBytes(File("p.bin")), BytePattern(2000000));
      // The next round expects an empty folder after its cancel, so this file has to go.
      QFile::remove(File("p.bin"));
    }
  }
  Progress().SetGUI(nullptr);
  Progress().SetEnabled(false);
}

TEST_F(THTTPTransfer, DownloadFromWithinTheHandlerIsRefused) {
  bool tried = false;
  FDownload.OnProgress = [&](int, qint64, qint64, bool&) {
    // The handler runs many times; the inner attempt is made only at its first call.
    if (tried) return;
    tried = true;
    EXPECT_FALSE(FDownload.Idle());
    EXPECT_FALSE(FDownload.DownloadToFile(URL("/data?size=10"), File("inner.bin")));
    EXPECT_EQ(FDownload.Error(), QStringLiteral("HTTP client is busy."));
  };
  ASSERT_TRUE(FDownload.DownloadToFile(URL("/data?size=100000"), File("outer.bin")));
  // Without this check a handler that never ran would pass, since its own expectations would be
  // skipped.
  EXPECT_TRUE(tried);
  // The refused inner call must not disturb the outer one, which still delivers every byte.
  EXPECT_EQ(ReadBytes(File("outer.bin")), BytePattern(100000));
  EXPECT_FALSE(QFileInfo::exists(File("inner.bin")));
}

TEST_F(THTTPTransfer, SilentServerAndRefusedConnectionEndWithinTheTimeout) {
  // The timeout is in milliseconds; 1000 appears as "1 second" in the error text below.
  FDownload.SetTimeout(1000);
  const QString urls[] = {URL("/hang"),
                          QStringLiteral("http://127.0.0.1:%1/x").arg(FPeer->Port("SILENT"))};
  for (const QString& url : urls) {
    SCOPED_TRACE(url.toStdString());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(FDownload.DownloadToFile(url, File("h.bin")));
    // Well above the timeout, so a slow machine passes while an endless wait does not.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(FDownload.Error(), QStringLiteral("The server did not answer within 1 second."));
    EXPECT_TRUE(Folder().isEmpty());
  }
  // Nobody listens on port 1; only HTTP and HTTPS are taken.
  EXPECT_FALSE(FDownload.DownloadToFile(QStringLiteral("http://127.0.0.1:1/x"), File("r.bin")));
  EXPECT_EQ(FDownload.Error(), QStringLiteral("No connection to the server 127.0.0.1:1."));
  // Refused for its scheme, even where such a file exists.
  EXPECT_FALSE(FDownload.DownloadToFile(QStringLiteral("file:///etc/hostname"), File("f.bin")));
  EXPECT_EQ(FDownload.Error(), QStringLiteral("Unsupported address: file:///etc/hostname"));
  EXPECT_TRUE(Folder().isEmpty());
}

// The server's root is a local folder, so tests can place and read the remote files directly on
// disk. FSilent runs the HTTP script only for its SILENT port.
class TFTPTransfer : public ::testing::Test {
protected:
  // The folders have to exist before the server starts, since it gets the root path as an
  // argument.
  static void SetUpTestSuite() {
    FRoot = std::make_unique<QTemporaryDir>();
    QDir(FRoot->path()).mkpath(QStringLiteral("pub/update"));
    FPeer = std::make_unique<TPeer>();
    ASSERT_TRUE(FPeer->Start(QStringLiteral("ftp_test_server.py"),
                             {FRoot->path(), QStringLiteral("pemla"), QStringLiteral("secret")}));
    FSilent = std::make_unique<TPeer>();
    ASSERT_TRUE(FSilent->Start(QStringLiteral("http_test_server.py"), {}));
  }
  // The server is stopped before the folder it serves is deleted.
  static void TearDownTestSuite() {
    FPeer.reset();
    FSilent.reset();
    FRoot.reset();
  }
  // Runs before each test on a new client, so a test may change the port, password or timeout
  // without restoring them.
  void SetUp() override {
    FClient.IdFTP().Host = QStringLiteral("127.0.0.1");
    FClient.IdFTP().Port = FPeer->Port("PORT");
    FClient.IdFTP().Username = QStringLiteral("pemla");
    FClient.IdFTP().Password = QStringLiteral("secret");
    FClient.SetTimeout(2000);
  }
  static QString Remote(const char* AName) { return FRoot->filePath(QLatin1String(AName)); }
  QString Local(const char* AName) const { return FDir.filePath(QLatin1String(AName)); }
  QStringList Folder() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

  static std::unique_ptr<QTemporaryDir> FRoot;
  static std::unique_ptr<TPeer> FPeer;
  static std::unique_ptr<TPeer> FSilent;
  QTemporaryDir FDir;
  TFTPClient FClient;
};
std::unique_ptr<QTemporaryDir> TFTPTransfer::FRoot;
std::unique_ptr<TPeer> TFTPTransfer::FPeer;
std::unique_ptr<TPeer> TFTPTransfer::FSilent;

TEST_F(TFTPTransfer, UploadAndDownloadKeepTheConnection) {
  WriteBytes(Local("pemla_update.zip"), BytePattern(200000));
  int lastPercent = -1;
  FClient.OnProgress = [&](int APercent, qint64, qint64, bool&) { lastPercent = APercent; };
  // With an empty remote name the file keeps its local one, as the path read back below shows.
  ASSERT_TRUE(FClient.Upload(Local("pemla_update.zip"), QStringLiteral("pub/update"), QString()))
      << FClient.Error().toStdString();
  EXPECT_TRUE(FClient.Connected());
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(ReadBytes(Remote("pub/update/pemla_update.zip")), BytePattern(200000));

  ASSERT_TRUE(FClient.Upload(Local("pemla_update.zip"), QStringLiteral("/pub"),
                             QStringLiteral("other name.zip")));
  EXPECT_EQ(ReadBytes(Remote("pub/other name.zip")), BytePattern(200000));

  // A folder from the root and one from the login folder; the local file is replaced.
  WriteBytes(Local("got.zip"), "old");
  // Reset so that the 100 checked below must come from the download and not from the upload before
  // it.
  lastPercent = -1;
  ASSERT_TRUE(FClient.Download(QStringLiteral("/pub/update"), QStringLiteral("pemla_update.zip"),
                               Local("got.zip")))
      << FClient.Error().toStdString();
  EXPECT_EQ(ReadBytes(Local("got.zip")), BytePattern(200000));
  EXPECT_EQ(lastPercent, 100);
  // The connection is still open from a transfer in /pub/update. "pub" must nevertheless count
  // from the login folder; taken from the last folder it would mean /pub/update/pub.
  ASSERT_TRUE(FClient.Download(QStringLiteral("pub"), QStringLiteral("other name.zip"),
                               Local("other.zip")));
  EXPECT_EQ(ReadBytes(Local("other.zip")), BytePattern(200000));

  EXPECT_TRUE(FClient.Connected());
  EXPECT_TRUE(FClient.Disconnect());
  EXPECT_FALSE(FClient.Connected());
  // Disconnecting a client that is already disconnected counts as success.
  EXPECT_TRUE(FClient.Disconnect());
}

TEST_F(TFTPTransfer, WrongPasswordIsRefused) {
  FClient.IdFTP().Password = QStringLiteral("wrong");
  EXPECT_FALSE(FClient.Connect());
  EXPECT_EQ(FClient.Error(), QStringLiteral("The server refused the user name or password."));
  EXPECT_FALSE(FClient.Connected());
  // A transfer on an unconnected client must fail as well, without leaving a local file.
  EXPECT_FALSE(FClient.Download(QString(), QStringLiteral("x"), Local("x")));
  EXPECT_FALSE(FClient.Error().isEmpty());
  EXPECT_TRUE(Folder().isEmpty());
}

TEST_F(TFTPTransfer, MissingRemoteFileLeavesTheLocalFileAlone) {
  WriteBytes(Local("kept.zip"), "kept");
  EXPECT_FALSE(
      FClient.Download(QStringLiteral("pub"), QStringLiteral("none.zip"), Local("kept.zip")));
  // The error gives the full address, put together from host, port, folder and file name.
  EXPECT_EQ(FClient.Error(),
            QStringLiteral("The file is not on the server: ftp://127.0.0.1:%1/pub/none.zip")
                .arg(FPeer->Port("PORT")));
  EXPECT_EQ(ReadBytes(Local("kept.zip")), QByteArray("kept"));
  EXPECT_EQ(Folder(), QStringList{QStringLiteral("kept.zip")});
  // Here the missing file is the local one, so the upload has nothing to send.
  EXPECT_FALSE(FClient.Upload(Local("none.zip"), QStringLiteral("pub"), QString()));
  EXPECT_FALSE(FClient.Error().isEmpty());
}

TEST_F(TFTPTransfer, CancelAndBusy) {
  // Written straight into the server's root, which the empty folder name in the downloads below
  // refers to.
  WriteBytes(Remote("big.bin"), BytePattern(3000000));
  bool tried = false;
  FClient.OnProgress = [&](int, qint64, qint64 ABytes, bool& ACancel) {
    if (!tried) {
      tried = true;
      EXPECT_FALSE(FClient.Download(QString(), QStringLiteral("big.bin"), Local("inner.bin")));
      EXPECT_EQ(FClient.Error(), QStringLiteral("FTP client is busy."));
      // inner.bin does not exist locally, yet the error must be the busy one: that refusal takes
      // precedence over the missing file.
      EXPECT_FALSE(FClient.Upload(Local("inner.bin"), QString(), QString()));
      EXPECT_EQ(FClient.Error(), QStringLiteral("FTP client is busy."));
      EXPECT_FALSE(FClient.Disconnect());
    }
    // Cancels once bytes have arrived. The handler has to be removed before the second download,
    // or it would cancel that one too.
    ACancel = ABytes > 0;
  };
  EXPECT_FALSE(FClient.Download(QString(), QStringLiteral("big.bin"), Local("big.bin")));
  EXPECT_TRUE(tried);
  // The outer transfer's own error replaces the busy text left by the refused inner calls.
  EXPECT_EQ(FClient.Error(), QStringLiteral("Download cancelled."));
  EXPECT_TRUE(Folder().isEmpty());
  EXPECT_TRUE(FClient.Idle());

  // The client works again afterwards.
  FClient.OnProgress = nullptr;
  ASSERT_TRUE(FClient.Download(QString(), QStringLiteral("big.bin"), Local("big.bin")))
      << FClient.Error().toStdString();
  EXPECT_EQ(QFileInfo(Local("big.bin")).size(), 3000000);
}

TEST_F(TFTPTransfer, SilentServerEndsWithinTheTimeout) {
  // An FTP client waits for the server's greeting before it sends anything, so a silent port holds
  // it up at the very start.
  FClient.IdFTP().Port = FSilent->Port("SILENT");
  FClient.SetTimeout(1000);
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(FClient.Download(QString(), QStringLiteral("x"), Local("x")));
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_FALSE(FClient.Error().isEmpty());
  EXPECT_TRUE(Folder().isEmpty());
}

} // namespace
