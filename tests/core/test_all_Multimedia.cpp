/*
 * Checks which sound file a name leads to and when nothing is played. WaveOutput is shared state,
 * so the fixture saves it, puts in its own folder, device probe and player, and restores it
 * afterwards. The player only records the file name and the wait flag.
 */
#include "all_Multimedia.h"

#include "TestUtils.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A stand-in output that keeps what it was asked to play; the program's folder is a temporary one.
class MultimediaTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // Saved before the assertion, since TearDown runs even if SetUp fails there and must have the
    // real state to put back.
    FSaved = WaveOutput();
    ASSERT_TRUE(FFolder.isValid());
    WaveOutput() = TWaveOutput{};
    WaveOutput().Folder = FFolder.path();
    WaveOutput().DeviceProbe = [this] { return Device; };
    WaveOutput().Player = [this](const QString& AFileName, bool AWait) {
      Played << AFileName + (AWait ? QStringLiteral(" (wait)") : QString());
      return true;
    };
  }
  void TearDown() override {
    // The callbacks point into this fixture, so they have to leave the shared output before it is
    // destroyed.
    WaveOutput() = FSaved;
    TPemlaTest::TearDown();
  }
  void AddSound(const char* AName) {
    QFile file(FFolder.filePath(QLatin1String(AName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
  }
  QString Path(const char* AName) const { return FFolder.filePath(QLatin1String(AName)); }

  bool Device{true};
  QStringList Played;
  QTemporaryDir FFolder;

private:
  TWaveOutput FSaved;
};

TEST_F(MultimediaTest, PlaysTheWaveFileOfTheProgramsFolder) {
  struct TCase {
    const char* Name;
    bool Wait;
    QString Played;
  };
  // "nan_startup" is found with ".wav" added. For "chime.snd" both forms exist, and the name as
  // given wins.
  AddSound("nan_startup.wav");
  AddSound("chime.snd");
  AddSound("chime.snd.wav");
  const TCase cases[] = {{"nan_startup", false, Path("nan_startup.wav")},
                         {"nan_startup", true, Path("nan_startup.wav") + QStringLiteral(" (wait)")},
                         {"chime.snd", false, Path("chime.snd")}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Played.clear();
    EXPECT_TRUE(PlayWaveFile(QLatin1String(test.Name), test.Wait));
    EXPECT_EQ(Played, QStringList{test.Played});
  }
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
  WaveOutput().Player = nullptr;
  EXPECT_FALSE(HasWaveDevice()) << "no player installed: silence";
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  // None of the refused calls may have reached the recording player.
  EXPECT_TRUE(Played.isEmpty());
}

} // namespace
