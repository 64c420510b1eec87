/*
 * Checks file associations, the program's version and the table that stands in for registry
 * values. The association tests register a type, look at the desktop entry and MIME file written
 * below the user's data folder, and then unregister or replace it. Their fixture redirects
 * XDG_DATA_HOME and HOME to temporary folders before each test, since both are process-wide, and
 * the home folder has to be empty at the end. The version and registry tests need no such set-up.
 */
#include "core/system/all_System.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A file that cannot be opened reads as a null text, so the content checks on it fail instead of
// stopping the test.
QString ReadText(const QString& AName) {
  QFile file(AName);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The user's data folder and home point at temporary folders; nothing may land elsewhere.
class TFileAssociation : public ::testing::Test {
protected:
  void SetUp() override {
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldHome = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", FData.path().toUtf8());
    qputenv("HOME", FHome.path().toUtf8());
  }
  void TearDown() override {
    qputenv("XDG_DATA_HOME", FOldData);
    qputenv("HOME", FOldHome);
    // With XDG_DATA_HOME set, nothing should fall back to a path below HOME.
    EXPECT_TRUE(QDir(FHome.path()).isEmpty());
  }
  QString Data(const QString& AName) const { return FData.path() + QLatin1Char('/') + AName; }

  QTemporaryDir FData;
  QTemporaryDir FHome;
  QByteArray FOldData;
  QByteArray FOldHome;
};

TEST_F(TFileAssociation, RegisterWritesDesktopEntryAndMimeType) {
  // The path holds a blank, a dollar sign and a quote, the characters that make the Exec line
  // hard. In the file the dollar sign and the inner quote each follow two backslashes: one belongs
  // to the quoted argument, and string values in desktop entries double it.
  const QString program = QStringLiteral("/opt/pemla $dir/pem\"la");
  EXPECT_TRUE(GetFileAssociation(QStringLiteral("plx")).isEmpty());
  ASSERT_TRUE(RegisterFileAssociation(QStringLiteral("plx"), QStringLiteral("PEMLA Project File"),
                                      QStringLiteral("PEMLA Project File"), 0, QStringLiteral("%1"),
                                      program));
  EXPECT_EQ(GetFileAssociation(QStringLiteral("plx")), QStringLiteral("PEMLA Project File"));
  // The extension is matched with or without its dot and in either case.
  EXPECT_EQ(GetFileAssociation(QStringLiteral(".PLX")), QStringLiteral("PEMLA Project File"));
  EXPECT_TRUE(GetFileAssociation(QStringLiteral("csv")).isEmpty());

  // The file name comes from the type name, lowered and with hyphens for blanks: "PEMLA Project
  // File" gives "pemla-project-file". The MIME type uses the same stem, which ties the entry to
  // the XML file.
  const QString entry = ReadText(Data(QStringLiteral("applications/pemla-project-file.desktop")));
  EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
  // Quotes, "$" and "\" are escaped inside the quoted program; the document is the field code %f.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/pemla \\\\$dir/pem\\\\\"la\" %f\n")))
      << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-pemla-project-file;\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nNoDisplay=true\n")));

  const QString mime = ReadText(Data(QStringLiteral("mime/packages/pemla-project-file.xml")));
  EXPECT_TRUE(
      mime.contains(QStringLiteral("<mime-type type=\"application/x-pemla-project-file\">")));
  EXPECT_TRUE(mime.contains(QStringLiteral("<comment>PEMLA Project File</comment>")));
  EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.plx\"/>")));

  ASSERT_TRUE(UnregisterFileAssociation(QStringLiteral(".plx")));
  EXPECT_TRUE(GetFileAssociation(QStringLiteral("plx")).isEmpty());
  EXPECT_FALSE(QFile::exists(Data(QStringLiteral("applications/pemla-project-file.desktop"))));
  EXPECT_FALSE(QFile::exists(Data(QStringLiteral("mime/packages/pemla-project-file.xml"))));
  // Nothing is registered any more, so a second removal reports failure.
  EXPECT_FALSE(UnregisterFileAssociation(QStringLiteral("plx")));
}

TEST_F(TFileAssociation, OneTypePerExtension) {
  EXPECT_FALSE(RegisterFileAssociation(QString(), QStringLiteral("T"), QStringLiteral("T"), 0,
                                       QStringLiteral("%1"), QStringLiteral("/p")));
  // The type name becomes part of file names, so one made of dots and slashes is refused.
  EXPECT_FALSE(RegisterFileAssociation(QStringLiteral("plx"), QStringLiteral("../.."),
                                       QStringLiteral("T"), 0, QStringLiteral("%1"),
                                       QStringLiteral("/p")));
  ASSERT_TRUE(RegisterFileAssociation(QStringLiteral(".plx"), QStringLiteral("Old Type"),
                                      QStringLiteral("Old"), 0, QStringLiteral("%1"),
                                      QStringLiteral("/p")));
  // Registering a second type for the extension replaces the first and removes its desktop entry,
  // so no stale handler is left behind.
  ASSERT_TRUE(RegisterFileAssociation(QStringLiteral(".plx"), QStringLiteral("PEMLA Project File"),
                                      QStringLiteral("PEMLA Project File"), 0, QStringLiteral("%1"),
                                      QStringLiteral("/p")));
  EXPECT_EQ(GetFileAssociation(QStringLiteral("plx")), QStringLiteral("PEMLA Project File"));
  EXPECT_FALSE(QFile::exists(Data(QStringLiteral("applications/old-type.desktop"))));
}

TEST(System, VersionIsTheProgramFilesOwn) {
  // The project's version as the build states it (CMakeLists.txt), read back from this file.
  EXPECT_EQ(GetApplicationVersion(), QStringLiteral("0.1.0.0"));
}

TEST(System, RegistryDefaultsComeFromTheTable) {
  struct TCase {
    TRegistryRoot Root;
    const char* Key;
    const char* Name;
    const char* Value;
  };
  // The rows after the first vary it: letter case and the leading backslash do not matter, while
  // another root, a parent key or an unknown name gives an empty text.
  const TCase cases[] = {
      {TRegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion",
       "ProgramFilesDir", "/usr/bin"},
      {TRegistryRoot::LocalMachine, "software\\microsoft\\windows\\currentversion",
       "programfilesdir", "/usr/bin"},
      {TRegistryRoot::CurrentUser, "\\Software\\Microsoft\\Windows\\CurrentVersion",
       "ProgramFilesDir", ""},
      {TRegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows", "ProgramFilesDir", ""},
      {TRegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion",
       "CommonFilesDir", ""},
  };
  for (const TCase& c : cases) {
    // The root is not part of the trace, so the first and third rows carry the same label.
    SCOPED_TRACE(std::string(c.Key) + " " + c.Name);
    EXPECT_EQ(ReadRegistryString(c.Root, QLatin1String(c.Key), QLatin1String(c.Name)),
              QLatin1String(c.Value));
  }
}

} // namespace
