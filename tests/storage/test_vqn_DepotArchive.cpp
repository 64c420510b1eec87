// The depot's archives: one file zipped alone, and only the expected plain entry taken out of an
// archive, whatever else it holds.
#include "storage/admin/vqn_DepotArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

namespace {

// The name is stored as given, so it can hold folders or "..". For a link, the bytes are the path
// it points to.
struct TCraftedEntry {
  const char* Name;
  QByteArray Bytes;
  bool Link{false};
};

// An archive with exactly these entries, links marked as Unix symbolic links.
bool CraftArchive(const QString& AArchive, const std::vector<TCraftedEntry>& AEntries) {
  int code = 0;
  zip_t* archive =
      zip_open(QFile::encodeName(AArchive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  // libzip does not copy the buffers and reads them only in zip_close, so the bytes must live
  // until then. A growing vector moves the QByteArray objects but not the data they point to.
  std::vector<QByteArray> keep;
  for (const TCraftedEntry& entry : AEntries) {
    keep.push_back(entry.Bytes);
    zip_source_t* source =
        zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    const zip_int64_t index = zip_file_add(archive, entry.Name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the source only on success, so after a failure it is freed here.
      // zip_discard then drops the archive without writing it.
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    // The Unix mode sits in the upper 16 bits of the attributes: 0120000 marks a symbolic link and
    // 0777 gives its permissions.
    if (entry.Link)
      zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                       zip_uint32_t(0120777) << 16);
  }
  return zip_close(archive) == 0;
}

// A file that cannot be opened reads like an empty one, so the tests compare with contents that
// are not empty.
QByteArray ReadAll(const QString& AFile) {
  QFile file(AFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DepotArchive, AFileGoesAloneUnderItsOwnNameAndComesBack) {
  QTemporaryDir folder;
  const QString source = folder.filePath(QStringLiteral("lib/2023-Q4=energy.csv"));
  QDir().mkpath(folder.filePath(QStringLiteral("lib")));
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Year;Value\r\n");
  // Closing writes out the buffered bytes before the file is zipped.
  file.close();
  QString error;
  const QString archive = folder.filePath(QStringLiteral("upload.zip"));
  ASSERT_TRUE(ZipSingleFile(source, archive, error)) << error.toStdString();
  // Finding the entry by its bare name shows that the folder "lib" was not stored with it. The
  // folder "out" does not exist yet, so the extraction has to make it.
  ASSERT_TRUE(ExtractSingleEntry(archive, QStringLiteral("2023-Q4=energy.csv"),
                                 folder.filePath(QStringLiteral("out")), error))
      << error.toStdString();
  EXPECT_EQ(ReadAll(folder.filePath(QStringLiteral("out/2023-Q4=energy.csv"))),
            QByteArray("Year;Value\r\n"));
}

TEST(DepotArchive, OnlyTheExpectedPlainEntryIsTakenOut) {
  QTemporaryDir folder;
  const QString archive = folder.filePath(QStringLiteral("download.zip"));
  // Two levels down, so that "../escape.csv" would land in "root", inside the temporary folder,
  // where the check below can see it.
  const QString library = folder.filePath(QStringLiteral("root/library"));
  QDir().mkpath(library);
  ASSERT_TRUE(CraftArchive(archive, {{"../escape.csv", "out"},
                                     {"/tmp/absolute-depot-test.csv", "abs"},
                                     {"sub/data.csv", "deep"},
                                     {"data.csv", "wanted"},
                                     {"link.csv", "/etc/passwd", true}}));
  QString error;
  ASSERT_TRUE(ExtractSingleEntry(archive, QStringLiteral("data.csv"), library, error))
      << error.toStdString();
  EXPECT_EQ(ReadAll(library + QStringLiteral("/data.csv")), QByteArray("wanted"));
  EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("data.csv")});
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("root/escape.csv"))));

  // A link, a name with a folder or one that climbs out is refused, and nothing is written.
  struct TCase {
    const char* Name;
    // What IsPlainFileName should answer. "link.csv" is a plain name and is refused only for the
    // kind of its entry; the others fail by their names.
    bool Plain;
  };
  for (const TCase& refused :
       {TCase{"link.csv", true}, TCase{"../escape.csv", false}, TCase{"sub/data.csv", false},
        TCase{"..", false}, TCase{"/tmp/absolute-depot-test.csv", false}}) {
    SCOPED_TRACE(refused.Name);
    EXPECT_EQ(IsPlainFileName(QLatin1String(refused.Name)), refused.Plain);
    EXPECT_FALSE(ExtractSingleEntry(archive, QLatin1String(refused.Name), library, error));
    EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("data.csv")});
  }
  // isSymLink looks at the link itself, whereas exists would follow it to its target.
  EXPECT_FALSE(QFileInfo(library + QStringLiteral("/link.csv")).isSymLink());
}

} // namespace
