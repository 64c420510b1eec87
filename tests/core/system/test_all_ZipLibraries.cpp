#include "core/system/all_ZipLibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/vqn_Workbook.h"
#include "core/system/all_Files.h"

#include "OwnProcess.h"

namespace {

// Whether a library whose file name begins with AName is mapped into this process.
bool ZipLibrariesTestMapped(const char* AName) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + AName);
}

// An archive with one entry made in memory and read back; false at the first step that fails.
bool ZipRoundTrip() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return false;
  // Kept past the archive's close, to be read again.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) return false;
  zip_source_t* text = zip_source_buffer(archive, "PEMLA", 5, 0);
  if (!text || zip_file_add(archive, "entry.txt", text, ZIP_FL_ENC_UTF_8) < 0) return false;
  if (zip_close(archive) != 0) return false;
  zip_t* reread = zip_open_from_source(buffer, ZIP_RDONLY, &error);
  if (!reread || zip_name_locate(reread, "entry.txt", 0) != 0) return false;
  zip_file_t* entry = zip_fopen_index(reread, 0, 0);
  char read[8] = {};
  const bool same =
      entry && zip_fread(entry, read, sizeof read) == 5 && std::memcmp(read, "PEMLA", 5) == 0;
  if (entry) zip_fclose(entry);
  zip_discard(reread);
  zip_error_fini(&error);
  return same;
}

bool XLSXWrite(const std::string& AFileName) {
  lxw_workbook* workbook = workbook_new_opt(AFileName.c_str(), nullptr);
  lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, "Data") : nullptr;
  return sheet && worksheet_write_number(sheet, 0, 0, 1.5, nullptr) == LXW_NO_ERROR &&
         workbook_close(workbook) == LXW_NO_ERROR &&
         QFile(QString::fromStdString(AFileName)).size() > 0;
}

} // namespace

// The zip and XLSX libraries bring OpenSSL's crypto library with them: a process that makes no
// archive loads none of them, and the first call opens the one it needs and works as before.
TEST(ZipLibrariesTest, TheLibrariesAreOpenedAtTheirFirstCall) {
  // Other tests of this program may have opened them: the check runs in a process of its own.
  const std::string workbook = ::testing::TempDir() + "pemla_zip_libraries.xlsx";
  ExpectHoldsInOwnProcess([&](TOwnProcessChecks& check) {
    check(!ZipLibrariesOpened(), "nothing opened at the start");
    for (const char* name : {"libzip.so", "libxlsxwriter.so", "libcrypto.so"})
      check(!ZipLibrariesTestMapped(name), name);
    check(ZipRoundTrip(), "an archive made and read back");
    check(ZipLibrariesOpened() && ZipLibrariesTestMapped("libzip.so"), "libzip opened");
    check(!ZipLibrariesTestMapped("libxlsxwriter.so"), "libxlsxwriter not yet opened");
    check(XLSXWrite(workbook), "a workbook written");
    check(ZipLibrariesTestMapped("libxlsxwriter.so"), "libxlsxwriter opened");
    std::remove(workbook.c_str());
  });
}

// A library that cannot be opened fails each action that needs it, with the library's name, and
// the program goes on: zip archives and new XLSX files with libzip and libxlsxwriter pointed at
// missing files, while an XLS file, which needs neither, is still written.
TEST(ZipLibrariesTest, ALibraryThatCannotBeOpenedFailsOnlyTheActionThatNeedsIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ExpectHoldsInOwnProcess([&](TOwnProcessChecks& check) {
    const QString libzip = folder.filePath(QStringLiteral("missing/libzip.so.5"));
    const QString writer = folder.filePath(QStringLiteral("missing/libxlsxwriter.so.6"));
    qputenv("PEMLA_LIBZIP_LIBRARY", QFile::encodeName(libzip));
    qputenv("PEMLA_XLSXWRITER_LIBRARY", QFile::encodeName(writer));
    const QDir dir(folder.path());
    check(dir.mkpath(QStringLiteral("data")), "a folder to zip");
    QFile data(dir.filePath(QStringLiteral("data/a.txt")));
    check(data.open(QIODevice::WriteOnly) && data.write("a") == 1, "a file to zip");
    data.close();

    for (int attempt = 0; attempt < 2; ++attempt) {
      QString error;
      check(!ZipFolder(dir.filePath(QStringLiteral("data")),
                       dir.filePath(QStringLiteral("data.zip")), &error),
            "no folder zipped");
      check(error.contains(libzip), "the zip error names libzip");
      error.clear();
      check(!ExtractZipArchive(dir.filePath(QStringLiteral("data.zip")),
                               dir.filePath(QStringLiteral("out")), &error),
            "no archive extracted");
      check(error.contains(libzip), "the extraction error names libzip");
    }

    TWorkbook workbook;
    workbook.AddSheet(QStringLiteral("Data"))->SetText(0, 0, QStringLiteral("GDP"));
    QString error;
    check(!workbook.SaveToFile(dir.filePath(QStringLiteral("new.xlsx")), &error),
          "no XLSX file written");
    check(error.contains(writer), "the XLSX error names libxlsxwriter");
    check(!QFileInfo::exists(dir.filePath(QStringLiteral("new.xlsx"))), "no XLSX file left");
    check(workbook.SaveToFile(dir.filePath(QStringLiteral("new.xls"))), "an XLS file written");
    check(!ZipLibrariesOpened(), "neither library counted as opened");
    std::fflush(stderr);
  });
}
