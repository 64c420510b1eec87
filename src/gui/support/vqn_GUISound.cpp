#include "gui/support/vqn_GUISound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/system/all_Multimedia.h"

namespace {

// A sound that outlasts this is not waited for, so a stuck output cannot hang the program.
constexpr int MaxWaitMSecs = 60000;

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
      if (server.startsWith(QLatin1Char('{'))) server = server.mid(server.indexOf(QLatin1Char('}')) + 1);
      if (server.startsWith(QLatin1String("unix:"))) server = server.mid(5);
      if (!server.startsWith(QLatin1Char('/'))) return true; // a network server is taken at its word
      if (SocketAnswers(server)) return true;
    }
    return false;
  }
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && SocketAnswers(runtime + QStringLiteral("/pulse/native"));
}

} // namespace

bool QtHasSoundOutput() {
  return SoundServerRuns() && !QMediaDevices::audioOutputs().isEmpty();
}

bool QtPlayWaveFile(const QString& AFileName, bool AWait) {
  if (!QCoreApplication::instance() || !QtHasSoundOutput()) return false;
  // The effect frees itself when the sound has ended or cannot be played.
  auto* effect = new QSoundEffect(QCoreApplication::instance());
  QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
    if (!effect->isPlaying()) effect->deleteLater();
  });
  QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
    if (effect->status() == QSoundEffect::Error) effect->deleteLater();
  });
  effect->setSource(QUrl::fromLocalFile(AFileName));
  effect->play();
  if (!AWait) return true;
  // Only the sound's own events run meanwhile; the user's input waits.
  const QPointer<QSoundEffect> guard = effect;
  QEventLoop loop;
  const auto quitWhenDone = [&loop, guard] {
    if (!guard || (!guard->isPlaying() && guard->status() != QSoundEffect::Loading)) loop.quit();
  };
  QObject::connect(effect, &QSoundEffect::playingChanged, &loop, quitWhenDone);
  QObject::connect(effect, &QSoundEffect::statusChanged, &loop, quitWhenDone);
  QTimer::singleShot(MaxWaitMSecs, &loop, &QEventLoop::quit);
  if (guard->isPlaying() || guard->status() == QSoundEffect::Loading)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return true;
}

void InstallQtWaveOutput() {
  TWaveOutput& output = WaveOutput();
  output.DeviceProbe = &QtHasSoundOutput;
  output.Player = &QtPlayWaveFile;
}
