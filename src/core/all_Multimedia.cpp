/*
 * Plays a wave file by name through one shared output record, after checking the switch, the
 * device and the file in that order.
 */
#include "all_Multimedia.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "all_Paths.h"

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
  // Separators in the name become "_", so "a/b" is looked up as "a_b.wav" directly in the folder.
  const QString path = JoinUnderRoot(folder, name);
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  return output.Player(path, AWait);
}
