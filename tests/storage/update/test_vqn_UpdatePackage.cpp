// Extracting update packages into the staging folder: stored and deflated members of every size
// come out byte for byte, whichever thread writes them; a damaged member leaves the old staging
// folder as it was and nothing new.
#include "TestUtils.h"

#include "storage/update/vqn_UpdatePackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace {

// Builds zip archives from one shared list of members, extracts them with
// UpdatePackage::ExtractToStaging and compares the staging folder with the source bytes. The first
// test extracts the archive as libzip wrote it; the second changes one byte of a member on disk
// beforehand. Both put a file of an earlier package into the staging folder first, so that
// replacing it and keeping it can be told apart. Archives and staging folders live in temporary
// folders, and the tests share nothing but the member list.
struct TUpdatePackageMember {
  QString Name;
  QByteArray Data;
  bool Stored{false};
};

// The same seed gives the same bytes on each run: the unsigned state wraps at 32 bits and its top
// byte is taken at each step. Deflate finds next to nothing to shorten in such data.
QByteArray UpdatePackageNoise(qsizetype ASize, quint32 ASeed) {
  QByteArray data(ASize, Qt::Uninitialized);
  for (qsizetype i = 0; i < ASize; ++i) {
    ASeed = ASeed * 1664525u + 1013904223u;
    data[i] = char(ASeed >> 24);
  }
  return data;
}

// Text that deflates well: one input block of the archive inflates to several output blocks.
QByteArray UpdatePackageText(qsizetype ASize) {
  QByteArray data;
  data.reserve(ASize);
  for (int line = 0; data.size() < ASize; ++line)
    data += "line " + QByteArray::number(line) + " of the program\n";
  data.truncate(ASize);
  return data;
}

// The members of the archive (a name ending in "/" is a folder entry).
void WriteUpdatePackage(const QString& AFileName,
                        const std::vector<TUpdatePackageMember>& AMembers) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  for (const TUpdatePackageMember& member : AMembers) {
    const QByteArray name = member.Name.toUtf8();
    if (member.Name.endsWith(QLatin1Char('/'))) {
      ASSERT_GE(zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // With 0 as last argument libzip neither copies nor frees the bytes; it reads them in
    // zip_close, so AMembers has to stay alive and unchanged until then.
    zip_source_t* source =
        zip_source_buffer(zip, member.Data.constData(), zip_uint64_t(member.Data.size()), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(index),
                                       member.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0),
              0);
  }
  // Compressing and writing happen here; until this call succeeds the members are merely queued.
  ASSERT_EQ(zip_close(zip), 0);
}

// Every file below the folder with its bytes.
std::map<QString, QByteArray> UpdatePackageFiles(const QString& AFolder) {
  std::map<QString, QByteArray> files;
  QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // The key is the path relative to the folder, with "/" between the parts:
    // "<folder>/help/empty.txt" becomes "help/empty.txt". The + 1 skips the separator, so AFolder
    // must come without a trailing slash.
    files[file.mid(AFolder.size() + 1)] = ReadBytes(file);
  }
  return files;
}

// Where the member's data starts in the archive: after its local header, name and extra field.
qsizetype UpdatePackageDataOffset(const QByteArray& AArchive, const QString& AName) {
  const QByteArray name = AName.toUtf8();
  const QByteArray signature("PK\x03\x04");
  for (qsizetype at = AArchive.indexOf(signature); at >= 0;
       at = AArchive.indexOf(signature, at + 1)) {
    const auto word = [&](qsizetype AOffset) {
      return int(uchar(AArchive.at(at + AOffset))) | int(uchar(AArchive.at(at + AOffset + 1))) << 8;
    };
    if (AArchive.mid(at + 30, word(26)) == name) return at + 30 + word(26) + word(28);
  }
  return -1;
}

const std::vector<TUpdatePackageMember>& UpdatePackageMembers() {
  static const std::vector<TUpdatePackageMember> members{
      {QStringLiteral("pemla1.exe"), UpdatePackageText((3 << 20) + 17)},
      {QStringLiteral("systemxml.zip"), UpdatePackageNoise((2 << 20) + 5, 7)},
      {QStringLiteral("pemla_update.exe"), UpdatePackageNoise(1 << 20, 11), true},
      {QStringLiteral("defuserxml.zip"), UpdatePackageNoise(70001, 13), true},
      {QStringLiteral("help/"), {}},
      {QStringLiteral("help/de/pemla.chm"), UpdatePackageText(5000)},
      {QStringLiteral("help/empty.txt"), {}},
  };
  return members;
}

} // namespace

TEST(TUpdatePackageExtract, StoredAndDeflatedMembersComeOutByteForByteAndReplaceTheOldStaging) {
  QTemporaryDir work;
  const QString package = work.filePath(QStringLiteral("pemla_update.zip"));
  WriteUpdatePackage(package, UpdatePackageMembers());
  const QString staging = work.filePath(QStringLiteral("Staging"));
  QDir().mkpath(staging);
  WriteBytes(staging + QStringLiteral("/old.txt"), "of the package before");
  QString error;
  // Starts as true so that the check below proves the call itself reset it.
  bool refused = true;
  ASSERT_TRUE(UpdatePackage::ExtractToStaging(package, staging, &error, &refused))
      << qPrintable(error);
  EXPECT_FALSE(refused);
  std::map<QString, QByteArray> expected;
  for (const TUpdatePackageMember& member : UpdatePackageMembers())
    if (!member.Name.endsWith(QLatin1Char('/'))) expected[member.Name] = member.Data;
  const std::map<QString, QByteArray> staged = UpdatePackageFiles(staging);
  // Equal counts together with the lookup of each expected name also prove that old.txt is gone.
  EXPECT_EQ(staged.size(), expected.size());
  for (const auto& [name, data] : expected) {
    SCOPED_TRACE(qPrintable(name));
    ASSERT_EQ(staged.count(name), 1u);
    EXPECT_TRUE(staged.at(name) == data);
  }
  EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral(".new")));
}

TEST(TUpdatePackageExtract, ADamagedMemberLeavesTheOldStagingAsItWasAndNothingNew) {
  // A deflated member's bad block, a deflated member's byte that inflates fine but wrong (the
  // CRC tells) and a stored member's byte.
  const struct {
    const char* Member;
    // Counted from the first byte of the member's data as it lies in the archive, so for a
    // deflated member it is a position in the compressed stream.
    qsizetype Offset;
  } cases[] = {{"pemla1.exe", 300}, {"systemxml.zip", 40000}, {"pemla_update.exe", 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    QTemporaryDir work;
    const QString package = work.filePath(QStringLiteral("pemla_update.zip"));
    WriteUpdatePackage(package, UpdatePackageMembers());
    QByteArray archive = ReadBytes(package);
    const QString member = QString::fromLatin1(c.Member);
    const qsizetype data = UpdatePackageDataOffset(archive, member);
    ASSERT_GT(data, 0);
    // Flipping one bit guarantees a different byte while the archive keeps its length and its
    // headers.
    archive[data + c.Offset] = char(archive.at(data + c.Offset) ^ 0x20);
    WriteBytes(package, archive);
    const QString staging = work.filePath(QStringLiteral("Staging"));
    QDir().mkpath(staging);
    WriteBytes(staging + QStringLiteral("/old.txt"), "of the package before");
    QString error;
    bool refused = true;
    EXPECT_FALSE(UpdatePackage::ExtractToStaging(package, staging, &error, &refused));
    EXPECT_TRUE(error.startsWith(member + QStringLiteral(": "))) << qPrintable(error);
    // A damaged member is an error but not a refusal, so the two outcomes stay distinct for the
    // caller.
    EXPECT_FALSE(refused);
    EXPECT_EQ(
        UpdatePackageFiles(staging),
        (std::map<QString, QByteArray>{{QStringLiteral("old.txt"), "of the package before"}}));
    EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral(".new")));
  }
}
