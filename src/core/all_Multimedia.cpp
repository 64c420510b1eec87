#include "all_Multimedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "all_Paths.h"

namespace {

// A synchronous sound that outlasts this is cut off, so a stuck player cannot hang the program.
constexpr int MaxWaitMSecs = 60000;

QString WavePlayer() {
  const TWaveOutput& output = WaveOutput();
  if (!output.Player.isEmpty()) return output.Player;
  for (const char* name : {"aplay", "paplay", "pw-play"}) {
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

bool SystemHasSoundOutput() {
  QFile devices(QStringLiteral("/proc/asound/pcm"));
  if (devices.open(QIODevice::ReadOnly | QIODevice::Text) && devices.readAll().contains("playback")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return false;
  return QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) ||
         QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"));
}

} // namespace

TWaveOutput& WaveOutput() {
  static TWaveOutput output;
  return output;
}

bool HasWaveDevice() {
  const TWaveOutput& output = WaveOutput();
  const bool device = output.DeviceProbe ? output.DeviceProbe() : SystemHasSoundOutput();
  return device && !WavePlayer().isEmpty();
}

bool PlayWaveFile(const QString& AName, bool AWait) {
  const TWaveOutput& output = WaveOutput();
  if (!output.Enabled || !HasWaveDevice()) return false;
  QString name = AName;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".wav");
  const QString folder = output.Folder.isEmpty() ? QCoreApplication::applicationDirPath() : output.Folder;
  const QString path = JoinUnderRoot(folder, name);
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  const QString player = WavePlayer();
  QStringList arguments;
  if (QFileInfo(player).fileName() == QLatin1String("aplay")) arguments << QStringLiteral("-q");
  arguments << path;
  if (!AWait) return QProcess::startDetached(player, arguments);
  QProcess process;
  process.start(player, arguments);
  if (!process.waitForFinished(MaxWaitMSecs)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
