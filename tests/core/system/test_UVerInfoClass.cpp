/*
 * Checks that TVerInfo finds version information in a file or in the running program, and how it
 * treats damaged data. The program's own file sets the reference values, and the running program
 * must then give the same answers. Small files built by hand, a marker followed by a length and a
 * record, drive the remaining paths: no information, an EVerInfoError, or a bare fixed record.
 */
#include "core/system/UVerInfoClass.h"

#include "TestUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

// The bytes keep the host's order: on a little-endian machine 52 becomes 34 00 00 00.
QByteArray Number(quint32 AValue) {
  QByteArray bytes(4, '\0');
  std::memcpy(bytes.data(), &AValue, 4);
  return bytes;
}

TEST(VerInfoTest, TheProgramFileCarriesItsVersionInformation) {
  const TVerInfo info(ProgramFileName());
  ASSERT_TRUE(info.HasVerInfo());
  const TFixedFileInfo& fixed = info.FixedFileInfo();
  EXPECT_EQ(fixed.Signature, 0xFEEF04BDu);
  // Version 0.1.0.0 of the project: major and minor, release and build, in the halves.
  EXPECT_EQ(fixed.FileVersionMS, 0x00000001u);
  EXPECT_EQ(fixed.FileVersionLS, 0u);
  ASSERT_EQ(info.TranslationCount(), 1);
  const QString trans = info.Translations(0);
  // Eight hex digits, language then code page: 04e4 is 1252. This string is the key for the
  // lookups below.
  EXPECT_EQ(trans, QStringLiteral("040904e4"));
  EXPECT_EQ(info.Strings(trans, QStringLiteral("ProductName")), QStringLiteral("PEMLA"));
  EXPECT_EQ(info.Strings(trans, QStringLiteral("FileVersion")), QStringLiteral("0.1.0.0"));
  EXPECT_TRUE(info.Strings(trans, QStringLiteral("LegalCopyright"))
                  .startsWith(QStringLiteral("Copyright")));
  // Neither lookup throws. QString() equals any empty string, so a null result and an empty one
  // both pass.
  EXPECT_EQ(info.Strings(trans, QStringLiteral("Comments")), QString());
  EXPECT_EQ(info.Strings(QStringLiteral("040704b0"), QStringLiteral("ProductName")), QString());
}

TEST(VerInfoTest, TheRunningProgramReadsAsItsFile) {
  const TVerInfo file(ProgramFileName());
  const TVerInfo running = TVerInfo::RunningProgram();
  ASSERT_TRUE(running.HasVerInfo());
  EXPECT_EQ(std::memcmp(&running.FixedFileInfo(), &file.FixedFileInfo(), sizeof(TFixedFileInfo)),
            0);
  ASSERT_EQ(running.TranslationCount(), file.TranslationCount());
  const QString trans = running.Translations(0);
  for (const char* name : {"ProductName", "FileVersion", "LegalCopyright"})
    EXPECT_EQ(running.Strings(trans, QLatin1String(name)), file.Strings(trans, QLatin1String(name)))
        << name;
}

TEST(VerInfoTest, FilesWithoutOrWithDamagedInformation) {
  QTemporaryDir folder;
  const QByteArray marker = VersionInfoMarker();
  const QByteArray fixed(52, '\x11');
  struct TCase {
    const char* Name;
    QByteArray Content;
    bool HasVerInfo;
    const char* Error;
  };
  // The first number counts the bytes after it, the second is the record's own size. A sound file
  // thus has 56 = 4 + 52; with 8 = 4 + 4 a record of 52 cannot fit, and 52 = 4 + 48 fits but has
  // the wrong size.
  const TCase cases[] = {
      {"no version information", "plain text, no marker", false, nullptr},
      {"size zero", "head" + marker + Number(0), false, nullptr},
      {"size cut off", marker + "\x05", false, "Can't load version information"},
      {"size beyond the file", marker + Number(400) + Number(52), false,
       "Can't load version information"},
      {"no room for the fixed record", marker + Number(8) + Number(52) + Number(0), false,
       "Can't read fixed file information"},
      {"fixed record of 48 bytes", marker + Number(52) + Number(48) + QByteArray(48, '\0'), false,
       "Fixed file information record wrong size"},
      {"fixed record only", marker + Number(56) + Number(52) + fixed, true, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = folder.filePath(QLatin1String(c.Name));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.Content);
    file.close();
    if (c.Error) {
      // ADD_FAILURE does not throw, so it catches a constructor that returns normally; only the
      // expected type reaches the message check.
      try {
        TVerInfo info(name);
        ADD_FAILURE() << "no error";
      } catch (const EVerInfoError& error) {
        EXPECT_EQ(error.Message(), QLatin1String(c.Error));
      }
      continue;
    }
    const TVerInfo info(name);
    EXPECT_EQ(info.HasVerInfo(), c.HasVerInfo);
    if (c.HasVerInfo) {
      // Four filler bytes of 0x11: the reader hands out the signature without refusing an unusual
      // one.
      EXPECT_EQ(info.FixedFileInfo().Signature, 0x11111111u);
      EXPECT_EQ(info.TranslationCount(), 0);
    }
  }
  EXPECT_FALSE(TVerInfo(folder.filePath(QStringLiteral("missing"))).HasVerInfo());
}

} // namespace
