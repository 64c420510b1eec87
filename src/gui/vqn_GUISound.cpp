#include "vqn_GUISound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "all_Multimedia.h"

namespace {

// A sound that outlasts this is not waited for, so a stuck output cannot hang the program.
constexpr int MaxWaitMSecs = 60000;

// Qt Multimedia speaks to the sound server (PulseAudio, or PipeWire in its place) through its
// socket; without one it would only complain.
bool SoundServerRuns() {
  if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return false;
  const QFileInfo socket(runtime + QStringLiteral("/pulse/native"));
  return socket.exists() && !socket.isFile() && !socket.isDir();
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
