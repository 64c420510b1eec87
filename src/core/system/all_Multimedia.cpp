#include "core/system/all_Multimedia.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/system/all_Paths.h"

TWaveOutput& WaveOutput() {
  static TWaveOutput output;
  return output;
}

bool HasWaveDevice() {
  const TWaveOutput& output = WaveOutput();
  return output.Player && output.DeviceProbe && output.DeviceProbe();
}

bool PlayWaveFile(const QString& AName, bool AWait) {
  const TWaveOutput& output = WaveOutput();
  if (!output.Enabled || !HasWaveDevice()) return false;
  QString name = AName;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".wav");
  const QString folder = output.Folder.isEmpty() ? QCoreApplication::applicationDirPath() : output.Folder;
  const QString path = JoinUnderRoot(folder, name);
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  return output.Player(path, AWait);
}

QByteArray StartupSoundWave() {
  constexpr quint32 rate = 22050;
  // Two notes, a fourth apart (E5, A5), each struck and fading out.
  struct TNote {
    double Hertz;
    double Seconds;
  };
  constexpr TNote notes[] = {{659.25, 0.16}, {880.0, 0.30}};
  QByteArray samples;
  QDataStream data(&samples, QIODevice::WriteOnly);
  data.setByteOrder(QDataStream::LittleEndian);
  for (const TNote& note : notes) {
    const int count = int(note.Seconds * rate);
    for (int i = 0; i < count; ++i) {
      const double t = double(i) / rate;
      const double attack = std::min(1.0, t / 0.005);
      // The last few milliseconds go to zero, so the note ends without a click.
      const double release = std::min(1.0, double(count - i) / (0.01 * rate));
      const double envelope = attack * release * std::exp(-5.0 * t);
      const double phase = 2 * std::numbers::pi * note.Hertz * t;
      const double wave = std::sin(phase) + 0.3 * std::sin(2 * phase);
      data << qint16(std::lround(0.35 * 32767 / 1.3 * envelope * wave));
    }
  }
  QByteArray wave;
  QDataStream out(&wave, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  const auto size = quint32(samples.size());
  out.writeRawData("RIFF", 4);
  out << quint32(36 + size);
  out.writeRawData("WAVEfmt ", 8);
  // PCM, one channel, the rate, bytes per second, bytes per frame, bits per sample.
  out << quint32(16) << quint16(1) << quint16(1) << rate << rate * 2 << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << size;
  out.writeRawData(samples.constData(), samples.size());
  return wave;
}

bool ProvideStartupSound(const QString& AFolder) {
  if (AFolder.isEmpty()) return false;
  const QString path = QDir(AFolder).filePath(StartupSoundName() + QStringLiteral(".wav"));
  if (QFileInfo::exists(path)) return true;
  return WriteFileAtomically(path, StartupSoundWave());
}
