#include "core/system/all_Multimedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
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
  const QString folder =
      output.Folder.isEmpty() ? QCoreApplication::applicationDirPath() : output.Folder;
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
  quint32 frames = 0;
  for (const TNote& note : notes)
    frames += quint32(int(note.Seconds * rate));
  const quint32 size = frames * 2;
  // The head and the samples go straight into their places: a stream call per sample cost more
  // than the sound's arithmetic.
  QByteArray wave(qsizetype(44 + size), Qt::Uninitialized);
  char* at = wave.data();
  const auto put = [&at](const char* AText, int ALength) {
    std::memcpy(at, AText, size_t(ALength));
    at += ALength;
  };
  const auto put32 = [&at](quint32 AValue) {
    qToLittleEndian(AValue, at);
    at += 4;
  };
  const auto put16 = [&at](quint16 AValue) {
    qToLittleEndian(AValue, at);
    at += 2;
  };
  put("RIFF", 4);
  put32(36 + size);
  put("WAVEfmt ", 8);
  // PCM, one channel, the rate, bytes per second, bytes per frame, bits per sample.
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  put("data", 4);
  put32(size);
  for (const TNote& note : notes) {
    const int count = int(note.Seconds * rate);
    for (int i = 0; i < count; ++i) {
      const double t = double(i) / rate;
      const double attack = std::min(1.0, t / 0.005);
      // The last few milliseconds go to zero, so the note ends without a click.
      const double release = std::min(1.0, double(count - i) / (0.01 * rate));
      const double envelope = attack * release * std::exp(-5.0 * t);
      const double phase = 2 * std::numbers::pi * note.Hertz * t;
      const double tone = std::sin(phase) + 0.3 * std::sin(2 * phase);
      put16(quint16(qint16(std::lround(0.35 * 32767 / 1.3 * envelope * tone))));
    }
  }
  return wave;
}

bool ProvideStartupSound(const QString& AFolder) {
  if (AFolder.isEmpty()) return false;
  const QString path = QDir(AFolder).filePath(StartupSoundName() + QStringLiteral(".wav"));
  if (QFileInfo::exists(path)) return true;
  return WriteFileAtomically(path, StartupSoundWave());
}
