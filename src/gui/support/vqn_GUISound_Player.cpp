// The part of the wave output that speaks to Qt Multimedia, built as a module of its own: Qt
// Multimedia brings the sound server's client and its codecs, some twenty libraries that a start
// would otherwise load and relocate before its first window, though most machines that run the
// program have no sound server at all. vqn_GUISound loads it once a server answers.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace {

// A sound that outlasts this is not waited for, so a stuck output cannot hang the program.
constexpr int MaxWaitMSecs = 60000;

} // namespace

extern "C" {

Q_DECL_EXPORT bool PemlaSoundHasOutput() {
  return !QMediaDevices::audioOutputs().isEmpty();
}

Q_DECL_EXPORT bool PemlaSoundPlay(const QString& AFileName, bool AWait) {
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

} // extern "C"
