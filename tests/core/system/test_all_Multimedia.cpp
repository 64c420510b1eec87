/*
 * Checks playing a named wave file and making the startup sound, with no real audio device
 * involved. The fixture swaps the shared WaveOutput() settings for its own: a temporary folder, a
 * probe that answers from Device, and a player that appends the file name to Played. Tests call
 * PlayWaveFile or ProvideStartupSound, then look at the result, at Played and at the bytes on
 * disk. The settings are one shared object, so SetUp saves them and TearDown puts them back.
 */
#include "core/system/all_Multimedia.h"

#include "TestUtils.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

// A stand-in output that keeps what it was asked to play; the program's folder is a temporary one.
class MultimediaTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // Saved ahead of the assertion: TearDown runs even when SetUp fails, and would otherwise put
    // back empty settings.
    FSaved = WaveOutput();
    ASSERT_TRUE(FFolder.isValid());
    WaveOutput() = TWaveOutput{};
    WaveOutput().Folder = FFolder.path();
    // Device is read at each call, so a test can switch the device off midway. This lambda and the
    // player hold this, so they must leave WaveOutput() before the fixture goes.
    WaveOutput().DeviceProbe = [this] { return Device; };
    WaveOutput().Player = [this](const QString& AFileName, bool AWait) {
      Played << AFileName + (AWait ? QStringLiteral(" (wait)") : QString());
      return true;
    };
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
  AddSound("nan_startup.wav");
  AddSound("chime.snd");
  AddSound("chime.snd.wav");
  // nan_startup exists only with .wav, so the ending has to be added; chime.snd exists with and
  // without it, and the name as given must win.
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
  // nan_startup.wav is in the folder itself, so merely dropping the "../" would find it and play.
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("../nan_startup"), true))
      << "stays in the program's folder";
  Device = false;
  EXPECT_FALSE(HasWaveDevice());
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  // Put back before the next switch is tried, so that each refusal has a single cause.
  Device = true;
  WaveOutput().Enabled = false;
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  WaveOutput().Enabled = true;
  WaveOutput().Player = nullptr;
  EXPECT_FALSE(HasWaveDevice()) << "no player installed: silence";
  EXPECT_FALSE(PlayWaveFile(QStringLiteral("nan_startup"), true));
  EXPECT_TRUE(Played.isEmpty());
}

TEST_F(MultimediaTest, TheStartupSoundIsMadeOnceAsAShortWaveAndPlays) {
  EXPECT_FALSE(PlayWaveFile(StartupSoundName(), false)) << "nothing to play yet";
  ASSERT_TRUE(ProvideStartupSound(FFolder.path()));
  QFile file(Path("nan_startup.wav"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  // The header takes 44 bytes: 12 up to "WAVE", 8 + 16 for the format chunk and 8 for the data
  // chunk's tag and size. Anything beyond is sound.
  ASSERT_GT(bytes.size(), 44);
  QDataStream in(bytes);
  // QDataStream reads big-endian unless told otherwise, while RIFF numbers are little-endian.
  in.setByteOrder(QDataStream::LittleEndian);
  char riff[4], wave[8], data[4];
  quint32 riffSize = 0, fmtSize = 0, rate = 0, byteRate = 0, dataSize = 0;
  quint16 format = 0, channels = 0, frame = 0, bits = 0;
  in.readRawData(riff, 4);
  in >> riffSize;
  in.readRawData(wave, 8);
  in >> fmtSize >> format >> channels >> rate >> byteRate >> frame >> bits;
  in.readRawData(data, 4);
  in >> dataSize;
  EXPECT_EQ(QByteArray(riff, 4), QByteArray("RIFF"));
  EXPECT_EQ(QByteArray(wave, 8), QByteArray("WAVEfmt "));
  EXPECT_EQ(QByteArray(data, 4), QByteArray("data"));
  // The RIFF size leaves out its own tag and size field, 8 bytes.
  EXPECT_EQ(riffSize, quint32(bytes.size() - 8));
  EXPECT_EQ(dataSize, quint32(bytes.size() - 44));
  EXPECT_EQ(fmtSize, 16u);
  EXPECT_EQ(format, 1) << "plain PCM";
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(frame, 2);
  // Fatal, because the length in seconds below is divided by the byte rate.
  ASSERT_GT(rate, 0u);
  EXPECT_EQ(byteRate, rate * 2);
  const double seconds = double(dataSize) / byteRate;
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 1.0) << "a short sound";
  // Audible, not clipped, and silent at both ends so that it neither clicks in nor out.
  QList<qint16> samples;
  while (!in.atEnd()) {
    qint16 sample = 0;
    in >> sample;
    samples << sample;
  }
  ASSERT_EQ(samples.size(), qsizetype(dataSize / 2));
  int peak = 0;
  for (const qint16 sample : std::as_const(samples))
    peak = std::max(peak, std::abs(int(sample)));
  EXPECT_GT(peak, 5000);
  EXPECT_LT(peak, 30000);
  EXPECT_LT(std::abs(int(samples.first())), 100);
  EXPECT_LT(std::abs(int(samples.last())), 100);
  // A new data folder gets the very bytes every earlier start wrote.
  EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
            QByteArray("1653164899df3404cc337acdf0558195f6b8752c3ef7dba02c32e4eec4b806f6"));

  EXPECT_TRUE(PlayWaveFile(StartupSoundName(), false));
  EXPECT_EQ(Played, QStringList{Path("nan_startup.wav")});

  // A sound the user put in its place stays; a folder that cannot be written gets none.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("mine");
  file.close();
  // True also when a file is already there, not only when one was made.
  EXPECT_TRUE(ProvideStartupSound(FFolder.path()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("mine"));
  EXPECT_FALSE(ProvideStartupSound(Path("missing/folder")));
  EXPECT_FALSE(QFile::exists(Path("missing/folder/nan_startup.wav")));
}

} // namespace
