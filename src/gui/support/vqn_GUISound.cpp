#include "gui/support/vqn_GUISound.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/system/all_Multimedia.h"

namespace {

// The player's module and its two functions (vqn_GUISound_Player.cpp).
struct TGUISoundModule {
  bool (*HasOutput)() = nullptr;
  bool (*Play)(const QString&, bool) = nullptr;
};

// Beside the program for an installed copy, else where the build put it.
QStringList GUISoundModuleFiles() {
  QStringList files;
  if (QCoreApplication::instance())
    files << QCoreApplication::applicationDirPath() + QStringLiteral("/" PEMLA_SOUND_MODULE_NAME);
  files << QStringLiteral(PEMLA_SOUND_MODULE);
  return files;
}

// Loaded at the first call and kept to the end: Qt Multimedia's objects outlive any one sound.
const TGUISoundModule& GUISoundModule() {
  static const TGUISoundModule module = [] {
    TGUISoundModule found;
    for (const QString& file : GUISoundModuleFiles()) {
      if (!QFileInfo::exists(file)) continue;
      QLibrary library(file);
      library.setLoadHints(QLibrary::PreventUnloadHint);
      if (!library.load()) continue;
      found.HasOutput = reinterpret_cast<bool (*)()>(library.resolve("PemlaSoundHasOutput"));
      found.Play =
          reinterpret_cast<bool (*)(const QString&, bool)>(library.resolve("PemlaSoundPlay"));
      if (found.HasOutput && found.Play) break;
      found = {};
    }
    return found;
  }();
  return module;
}

// True when a server listens on the local socket. A socket file that a server left behind
// refuses the connection; one that is busy still counts.
bool SocketAnswers(const QString& APath) {
  const QByteArray path = QFile::encodeName(APath);
  sockaddr_un address{};
  if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool answers =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
      errno == EAGAIN;
  ::close(socket);
  return answers;
}

// Qt Multimedia speaks to the sound server (PulseAudio, or PipeWire in its place) through its
// socket; where none answers it would only complain, so it is not asked.
bool SoundServerRuns() {
  const QString named = qEnvironmentVariable("PULSE_SERVER").simplified();
  if (!named.isEmpty()) {
    for (QString server : named.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // An entry may name the machine it belongs to first: "{machine}unix:/path".
      if (server.startsWith(QLatin1Char('{')))
        server = server.mid(server.indexOf(QLatin1Char('}')) + 1);
      if (server.startsWith(QLatin1String("unix:"))) server = server.mid(5);
      if (!server.startsWith(QLatin1Char('/')))
        return true; // a network server is taken at its word
      if (SocketAnswers(server)) return true;
    }
    return false;
  }
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && SocketAnswers(runtime + QStringLiteral("/pulse/native"));
}

} // namespace

bool LoadQtSoundModule() {
  const TGUISoundModule& module = GUISoundModule();
  return module.HasOutput && module.Play;
}

bool QtHasSoundOutput() {
  return SoundServerRuns() && LoadQtSoundModule() && GUISoundModule().HasOutput();
}

bool QtPlayWaveFile(const QString& AFileName, bool AWait) {
  if (!QCoreApplication::instance() || !QtHasSoundOutput()) return false;
  return GUISoundModule().Play(AFileName, AWait);
}

void InstallQtWaveOutput() {
  TWaveOutput& output = WaveOutput();
  output.DeviceProbe = &QtHasSoundOutput;
  output.Player = &QtPlayWaveFile;
}
