#include "all_Multimedia.h"

#include "TestUtils.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A stand-in player that logs its arguments; the program's folder is a temporary folder.
class MultimediaTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    FSaved = WaveOutput();
    ASSERT_TRUE(FFolder.isValid());
    FLog = FFolder.filePath(QStringLiteral("played.log"));
    const QString player = FFolder.filePath(QStringLiteral("player"));
    QFile script(player);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + FLog.toUtf8() + "'; done\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WaveOutput() = TWaveOutput{};
    WaveOutput().Folder = FFolder.path();
    WaveOutput().Player = player;
    WaveOutput().DeviceProbe = [this] { return Device; };
  }
  void TearDown() override {
    WaveOutput() = FSaved;
    TPemlaTest::TearDown();
  }
  void AddSound(const char* AName) {
    QFile file(FFolder.filePath(QLatin1String(AName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
  }
  QString Played() const {
    QFile file(FLog);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }
  QString Path(const char* AName) const { return FFolder.filePath(QLatin1String(AName)); }

  bool Device{true};
  QTemporaryDir FFolder;
  QString FLog;

private:
  TWaveOutput FSaved;
};

TEST_F(MultimediaTest, PlaysTheWaveFileOfTheProgramsFolder) {
  struct TCase {
    const char* Name;
    const char* File;
  };
  const TCase cases[] = {{"nan_startup", "nan_startup.wav"}, {"chime.snd", "chime.snd"}};
  AddSound("nan_startup.wav");
  AddSound("chime.snd");
  AddSound("chime.snd.wav");
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    QFile::remove(FLog);
    EXPECT_TRUE(PlayWaveFile(QLatin1String(test.Name), true));
    EXPECT_EQ(Played(), Path(test.File));
  }
}

TEST_F(MultimediaTest, PlaysInTheBackgroundUnlessAskedToWait) {
  AddSound("nan_startup.wav");
  EXPECT_TRUE(PlayWaveFile(QStringLiteral("nan_startup"), false));
  QDeadlineTimer deadline(10000);
  while (Played().isEmpty() && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(Played(), Path("nan_startup.wav"));
}

TEST_F(MultimediaTest, SilentWithoutFileDeviceSwitchOrPlayer) {
  AddSound("nan_startup.wav");
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("missing"), true));
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("../nan_startup"), true)) << "stays in the program's folder";
  Device = false;
  EXPECT_FALSE(HasWaveDevice());
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  Device = true;
  WaveOutput().Enabled = false;
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  WaveOutput().Enabled = true;
  WaveOutput().Player = FFolder.filePath(QStringLiteral("no-such-player"));
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  EXPECT_TRUE(Played().isEmpty());
}

} // namespace
