#include "TestUtils.h"

#include "core/system/all_Multimedia.h"
#include "gui/support/vqn_GUISound.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A tenth of a second of silence: 8-bit mono at 8000 Hz.
void WriteWave(const QString& AFileName) {
  QFile file(AFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  const quint32 samples = 800;
  out.writeRawData("RIFF", 4);
  out << quint32(36 + samples);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1)
      << quint16(8);
  out.writeRawData("data", 4);
  out << samples;
  for (quint32 i = 0; i < samples; ++i)
    out << quint8(128);
}

// A runtime folder of its own where no sound server listens, for the life of the object; the
// environment comes back afterwards.
struct TNoSoundServer {
  TNoSoundServer() {
    qputenv("XDG_RUNTIME_DIR", Folder.path().toUtf8());
    qunsetenv("PULSE_SERVER");
  }
  ~TNoSoundServer() {
    qputenv("XDG_RUNTIME_DIR", Runtime);
    if (!Server.isNull()) qputenv("PULSE_SERVER", Server);
  }
  TNoSoundServer(const TNoSoundServer&) = delete;
  TNoSoundServer& operator=(const TNoSoundServer&) = delete;
  const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray Server = qgetenv("PULSE_SERVER");
  QTemporaryDir Folder;
};

// A runtime folder where no sound server listens, even on a desktop that has one: Qt Multimedia
// is not even asked, and nothing is said (a Qt warning would fail the test).
TEST(GUISoundTest, WithoutASoundServerTheProgramStaysSilent) {
  const TNoSoundServer silence;
  const QTemporaryDir& folder = silence.Folder;
  ASSERT_TRUE(folder.isValid());
  WriteWave(folder.filePath(QStringLiteral("nan_startup.wav")));
  const TWaveOutput saved = WaveOutput();
  InstallQtWaveOutput();
  WaveOutput().Folder = folder.path();
  EXPECT_FALSE(QtHasSoundOutput());
  EXPECT_FALSE(HasWaveDevice());
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), false));
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  EXPECT_FALSE(QtPlayWaveFile(folder.filePath(QStringLiteral("nan_startup.wav")), true));
  WaveOutput() = saved;
}

// Whether Qt Multimedia's library is mapped into this process.
bool MultimediaLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

// Qt Multimedia and the sound server's client are many libraries: a start on a machine without
// sound loads none of them, and where a server runs the player's module brings them in.
TEST(GUISoundTest, QtMultimediaIsLoadedOnlyForASoundServer) {
  const TNoSoundServer silence;
  const QTemporaryDir& folder = silence.Folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_FALSE(QtHasSoundOutput());
  EXPECT_FALSE(MultimediaLoaded());
  EXPECT_TRUE(LoadQtSoundModule());
  EXPECT_TRUE(MultimediaLoaded());
  // Still silent: the module is there, the server is not.
  EXPECT_FALSE(QtHasSoundOutput());
}

// A socket file that a sound server left behind when it ended: nobody listens on it.
void LeaveStaleSocket(const QString& APath) {
  const QByteArray path = QFile::encodeName(APath);
  sockaddr_un address{};
  ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(socket);
}

// The program's own start-up sound, made in a fresh folder, where a sound server seems to be
// there but does not answer: nothing plays, nothing is said (Qt Multimedia, asked, would warn).
TEST(GUISoundTest, TheStartUpSoundStaysSilentWhereNoSoundServerAnswers) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray server = qgetenv("PULSE_SERVER");
  const TWaveOutput saved = WaveOutput();
  const struct {
    const char* Case;
    const char* Server;
  } cases[] = {{"a named server whose socket is missing", "unix:%1/no-server"},
               {"a named server on a socket left behind", "{machine}unix:%1/pulse/native"},
               {"the usual socket, left behind", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("pulse")));
    LeaveStaleSocket(folder.filePath(QStringLiteral("pulse/native")));
    qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    if (c.Server)
      qputenv("PULSE_SERVER", QString::fromLatin1(c.Server).arg(folder.path()).toUtf8());
    else
      qunsetenv("PULSE_SERVER");
    ASSERT_TRUE(ProvideStartupSound(folder.path()));
    InstallQtWaveOutput();
    WaveOutput().Folder = folder.path();
    EXPECT_FALSE(HasWaveDevice());
    EXPECT_FALSE(PlayWaveFile(StartupSoundName(), true));
    EXPECT_FALSE(QtPlayWaveFile(folder.filePath(QStringLiteral("nan_startup.wav")), false));
  }
  WaveOutput() = saved;
  qputenv("XDG_RUNTIME_DIR", runtime);
  if (server.isNull())
    qunsetenv("PULSE_SERVER");
  else
    qputenv("PULSE_SERVER", server);
}

} // namespace
