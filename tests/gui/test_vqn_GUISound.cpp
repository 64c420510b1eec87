#include "TestUtils.h"

#include "all_Multimedia.h"
#include "vqn_GUISound.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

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

// A runtime folder where no sound server listens, even on a desktop that has one: Qt Multimedia
// is not even asked, and nothing is said (a Qt warning would fail the test).
TEST(GUISoundTest, WithoutASoundServerTheProgramStaysSilent) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray server = qgetenv("PULSE_SERVER");
  qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
  qunsetenv("PULSE_SERVER");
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
  qputenv("XDG_RUNTIME_DIR", runtime);
  if (!server.isNull()) qputenv("PULSE_SERVER", server);
}

} // namespace
