/*
 * Checks the file helpers on real files in temporary folders: name handling, file facts, copying,
 * creating and emptying folders, listing trees, and packing and unpacking zip archives. WriteFile
 * builds the input trees and FilesBelow reads a result back as a sorted list of relative names,
 * itself relying on ExpandFolderList, which has a test of its own. The TZipSlip tests feed
 * ExtractZipArchive with archives whose names, sizes or targets must not let it write outside the
 * target folder or leave remains after a refusal.
 */
#include "core/system/all_Files.h"

#include "TestUtils.h"
#include "core/system/all_Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders and replaces existing content. ASSERT_TRUE returns from this
// helper only, so the calling test runs on after a failed open, though it is marked as failed.
void WriteFile(const QString& AName, const QByteArray& AData) {
  QDir().mkpath(QFileInfo(AName).path());
  QFile file(AName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << AName.toStdString();
  file.write(AData);
}

// Every file below the folder, relative and sorted.
QStringList FilesBelow(const QString& AFolder) {
  // Expanding a list of one folder leaves the files below it. The cut removes the folder and one
  // separator: for "/t/x", "/t/x/a.csv" gives "a.csv", so AFolder must not end in a slash. A
  // missing folder stays in the list and becomes one empty name, hence an empty result also proves
  // that the folder exists.
  QStringList list{AFolder};
  ExpandFolderList(list);
  for (QString& name : list)
    name = name.mid(AFolder.size() + 1);
  // The sort is case-sensitive, so "B.CSV" comes before "a.csv" in the expected lists.
  list.sort();
  return list;
}

TEST(Files, NameRoutines) {
  const struct {
    const char* In;
    const char* NoExt;
    const char* Ext;
    const char* Folder;
  } cases[] = {
      {"/data/file.csv", "/data/file", "csv", "/data"},
      {"C:\\data\\file.csv", "C:/data/file", "csv", "C:/data"},
      {"/data.d/file", "/data.d/file", "", "/data.d"},
      {"Series=2013-05-17 14-30-00.csv", "Series=2013-05-17 14-30-00", "csv", ""},
      {"/file.tar.gz", "/file.tar", "gz", "/"},
  };
  // Backslashes come back as slashes. Only the last dot of the last name part counts:
  // "/data.d/file" has no extension, and "/file.tar.gz" loses just "gz". A file directly under the
  // root keeps "/" as its folder, while a bare name has none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    const QString in = QString::fromLatin1(c.In);
    EXPECT_EQ(RemoveFileExt(in), QLatin1String(c.NoExt));
    EXPECT_EQ(ExtractFileExtNoDot(in), QLatin1String(c.Ext));
    EXPECT_EQ(ExtractFileFolder(in), QLatin1String(c.Folder));
  }
  EXPECT_EQ(ExtractPathOrFolder(QStringLiteral("C:\\data\\file.csv"), true),
            QStringLiteral("C:/data/"));
  EXPECT_EQ(ExtractPathOrFolder(QStringLiteral("C:\\data\\file.csv"), false),
            QStringLiteral("C:/data"));
  // Without an extension the whole path is taken as the folder, where "C:\data\file.csv" above
  // loses its last part. No such folder has to exist for this.
  EXPECT_EQ(ExtractPathOrFolder(QStringLiteral("C:\\data"), true), QStringLiteral("C:/data/"));
  EXPECT_EQ(ExtractPathOrFolder(QStringLiteral("/data/"), false), QStringLiteral("/data"));
  // Empty stays empty; a separator added here would turn "no folder" into the root.
  EXPECT_EQ(AddTrailingBackslash(QString()), QString());
  EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a\\")), QStringLiteral("/a/"));
  EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("/a/")), QStringLiteral("/a"));
  EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("/a")), QStringLiteral("/a"));
  // The case of the extension does not matter, but a dot must precede it: the bare name "xls" is
  // no Excel file.
  EXPECT_TRUE(IsExcelFile(QStringLiteral("r.XLSX")));
  EXPECT_TRUE(IsExcelFile(QStringLiteral("r.xls")));
  EXPECT_FALSE(IsExcelFile(QStringLiteral("r.xlsm")));
  EXPECT_FALSE(IsExcelFile(QStringLiteral("xls")));
}

TEST(Files, FileFacts) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("f.bin"));
  WriteFile(name, BytePattern(1234));
  EXPECT_EQ(GetFileSize64(name), 1234);
  // -1 keeps a missing file and a folder apart from an empty file, whose size is 0.
  EXPECT_EQ(GetFileSize64(dir.filePath(QStringLiteral("none"))), -1);
  EXPECT_EQ(GetFileSize64(dir.path()), -1);

  // The stamp keeps whole even seconds, as the stored stamps do.
  QFile file(name);
  // QFile can set a time only while the file is open. The 7.5 seconds set here must read back as
  // 6, rounded down to an even second.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2013, 5, 17), QTime(14, 30, 7, 500)),
                               QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(GetFileDateTime(name), EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 6));
  EXPECT_EQ(GetFileDateTime(dir.filePath(QStringLiteral("none"))), 0);

  EXPECT_TRUE(HasAttr(name, faArchive));
  EXPECT_FALSE(HasAttr(name, faDirectory));
  EXPECT_TRUE(HasAttr(dir.path(), faDirectory));
  // A mask of 0 asks for no attribute, so only the missing file can make this false.
  EXPECT_FALSE(HasAttr(dir.filePath(QStringLiteral("none")), 0));
  WriteFile(dir.filePath(QStringLiteral(".hidden")), "x");
  EXPECT_TRUE(HasAttr(dir.filePath(QStringLiteral(".hidden")), faHidden | faArchive));
  // Comes last, as the file can no longer be opened for writing by its owner afterwards.
  QFile::setPermissions(name, QFileDevice::ReadOwner);
  EXPECT_TRUE(HasAttr(name, faReadOnly));
}

TEST(Files, CopyFileToKeepsEveryByte) {
  QTemporaryDir dir;
  // Around the copy buffer's size: the read that fills it exactly is followed by an empty one.
  for (int size : {0, 1, 8191, 8192, 8193, 3 * 8192, 50000}) {
    SCOPED_TRACE(size);
    const QString source = dir.filePath(QStringLiteral("src.bin"));
    const QString target = dir.filePath(QStringLiteral("dst.bin"));
    WriteFile(source, BytePattern(size));
    // The target starts with longer text than the copies of 0 and 1 bytes, so a copy that did not
    // cut the old content off would show its tail.
    WriteFile(target, "old content that is longer than some of the copies");
    CopyFileTo(source, target);
    EXPECT_EQ(ReadBytes(target), BytePattern(size));
  }
}

TEST(Files, CopyFileToFolderAndFailures) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("a.csv"));
  WriteFile(source, "1;2");
  QDir(dir.path()).mkdir(QStringLiteral("into"));
  // An existing folder as target means "into it, under the source's own name".
  CopyFileTo(source, dir.filePath(QStringLiteral("into")));
  EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("into/a.csv"))), QByteArray("1;2"));

  const QString missing = dir.filePath(QStringLiteral("missing.csv"));
  try {
    CopyFileTo(missing, dir.filePath(QStringLiteral("b.csv")));
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file ") + missing);
  }
  // The failed copy must not leave an empty target, so the source has to be opened before the
  // target is created.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.csv"))));

  // CopyFileTo does not create missing parent folders; the error names the target, where the case
  // above names the source.
  const QString badTarget = dir.filePath(QStringLiteral("no/such/folder/b.csv"));
  try {
    CopyFileTo(source, badTarget);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file ") + badTarget);
  }
}

TEST(Files, MakeFolderSaysWhyItCannot) {
  QTemporaryDir root;
  const QString blocker = root.path() + QStringLiteral("/blocker");
  WriteFile(blocker, "x");
  const struct {
    QString Folder;
    bool Made;
    QString Problem;
  } cases[] = {
      {root.path() + QStringLiteral("/a/b"), true, QString()},
      {blocker + QStringLiteral("/sub/deeper"), false,
       QStringLiteral("Cause: not a folder (") + blocker + QStringLiteral(" is a file).")},
      {blocker, false,
       QStringLiteral("Cause: not a folder (") + blocker + QStringLiteral(" is a file).")},
      {QString(), false, QStringLiteral("Cause: no folder is set.")},
  };
  // For "blocker/sub/deeper" the message names the blocker itself, the existing part that stands
  // in the way, not the deeper path that was asked for. On success the problem text stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder.toStdString());
    QString problem;
    EXPECT_EQ(MakeFolder(c.Folder, &problem, true), c.Made);
    EXPECT_EQ(problem, c.Problem);
  }
}

TEST(Files, CopyAndDeleteFolderFiles) {
  QTemporaryDir src, dst;
  for (const char* name : {"a.csv", "B.CSV", "c.txt", "noext", ".hidden.csv", "sub/d.csv"})
    WriteFile(src.filePath(QLatin1String(name)), name);

  // The pattern ignores case and takes dot files too, so B.CSV and .hidden.csv come along;
  // sub/d.csv does not, as it lies a level deeper.
  CopyFolderFiles(src.path(), dst.path(), QStringLiteral("*.csv"));
  EXPECT_EQ(FilesBelow(dst.path()),
            (QStringList{QStringLiteral(".hidden.csv"), QStringLiteral("B.CSV"),
                         QStringLiteral("a.csv")}));

  // "*.*" takes names without a dot as well; sub-folders stay behind.
  CopyFolderFiles(src.path(), dst.path(), QStringLiteral("*.*"));
  // The three files already copied, plus c.txt and noext.
  EXPECT_EQ(FilesBelow(dst.path()).size(), 5);
  EXPECT_FALSE(QFileInfo::exists(dst.filePath(QStringLiteral("sub"))));
  // A missing folder on either side: nothing happens.
  CopyFolderFiles(src.filePath(QStringLiteral("none")), dst.path(), QStringLiteral("*.*"));
  CopyFolderFiles(src.path(), dst.filePath(QStringLiteral("none")), QStringLiteral("*.*"));
  EXPECT_FALSE(QFileInfo::exists(dst.filePath(QStringLiteral("none"))));

  // Deletes the files directly in the folder, the hidden one included, and leaves sub-folders with
  // their content.
  DeleteFolderFiles(src.path());
  EXPECT_EQ(FilesBelow(src.path()), QStringList{QStringLiteral("sub/d.csv")});
  // A missing folder must pass without an exception.
  DeleteFolderFiles(src.filePath(QStringLiteral("none")));
}

TEST(Files, ExpandFolderListPutsSubFoldersFirst) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("root"));
  for (const char* name : {"a", "b", "s/c"})
    WriteFile(root + QLatin1Char('/') + QLatin1String(name), "x");
  // A folder without files must vanish from the list instead of staying as an entry.
  QDir().mkpath(root + QStringLiteral("/s/empty"));
  // A link back up the tree is not followed.
  ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/s/loop")));

  // Root is expanded first and its files go behind the other entries: a and b, then s/c from the
  // sub-folder. "/not/a/folder" is then at the head and ends the loop, so dir.path() behind it
  // stays unexpanded although it is a folder.
  QStringList list{root, QStringLiteral("/not/a/folder"), dir.path()};
  ExpandFolderList(list);
  // Files go to the end; the loop stops at the first head entry that is no folder.
  ASSERT_EQ(list.size(), 5);
  EXPECT_EQ(list.at(0), QStringLiteral("/not/a/folder"));
  EXPECT_EQ(list.at(1), dir.path());
  // The order of files within one folder is left open, so the two are sorted before comparing.
  QStringList files{list.at(2), list.at(3)};
  files.sort();
  EXPECT_EQ(files, (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/b")}));
  EXPECT_EQ(list.at(4), root + QStringLiteral("/s/c"));

  // With no other entry in the way the same tree gives just its three files, s/c last because
  // sub-folders are expanded after the files of root were added.
  QStringList single{root};
  ExpandFolderList(single);
  ASSERT_EQ(single.size(), 3);
  EXPECT_EQ(single.at(2), root + QStringLiteral("/s/c"));

  QStringList empty;
  ExpandFolderList(empty);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(Files, ZipFolderAndExtractRoundTrip) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("data"));
  WriteFile(folder + QStringLiteral("/a.xml"), BytePattern(70000));
  WriteFile(folder + QStringLiteral("/sub/b.ini"), "b");
  // An empty file must get an entry of its own, or it would be lost on unpacking.
  WriteFile(folder + QStringLiteral("/sub/deeper/c"), "");
  // An old archive inside the folder is replaced, not archived into itself.
  const QString zip = folder + QStringLiteral("/backup.zip");
  WriteFile(zip, "not a zip yet");

  QString error;
  ASSERT_TRUE(ZipFolder(folder, zip, &error)) << error.toStdString();
  const QString out = dir.filePath(QStringLiteral("out"));
  ASSERT_TRUE(ExtractZipArchive(zip, out, &error)) << error.toStdString();
  // The list has no backup.zip, which shows that the archive left itself out although it lies in
  // the folder being packed.
  EXPECT_EQ(FilesBelow(out), (QStringList{QStringLiteral("a.xml"), QStringLiteral("sub/b.ini"),
                                          QStringLiteral("sub/deeper/c")}));
  EXPECT_EQ(ReadBytes(out + QStringLiteral("/a.xml")), BytePattern(70000));
  EXPECT_EQ(ReadBytes(out + QStringLiteral("/sub/b.ini")), QByteArray("b"));

  // Extracting again replaces the files.
  WriteFile(out + QStringLiteral("/sub/b.ini"), "changed");
  ASSERT_TRUE(ExtractZipArchive(zip, out, &error));
  EXPECT_EQ(ReadBytes(out + QStringLiteral("/sub/b.ini")), QByteArray("b"));
}

TEST(Files, ZipFolderEdges) {
  QTemporaryDir dir;
  const QString zip = dir.filePath(QStringLiteral("a.zip"));
  WriteFile(zip, "old");
  QString error;
  EXPECT_FALSE(ZipFolder(dir.filePath(QStringLiteral("none")), zip, &error));
  // The old archive must survive a failed call, so the source folder has to be checked before the
  // archive is replaced.
  EXPECT_EQ(ReadBytes(zip), QByteArray("old"));

  // An empty folder still gives an archive, one without entries.
  QDir(dir.path()).mkdir(QStringLiteral("empty"));
  ASSERT_TRUE(ZipFolder(dir.filePath(QStringLiteral("empty")), zip, &error)) << error.toStdString();
  const QString out = dir.filePath(QStringLiteral("out"));
  ASSERT_TRUE(ExtractZipArchive(zip, out, &error)) << error.toStdString();
  // Holds only if unpacking created the folder: for a missing one FilesBelow would return one
  // empty name.
  EXPECT_TRUE(FilesBelow(out).isEmpty());

  EXPECT_FALSE(ExtractZipArchive(dir.filePath(QStringLiteral("missing.zip")), out, &error));
  EXPECT_FALSE(error.isEmpty());
}

// Gives each test a temporary folder of its own, since googletest builds a new fixture object for
// every test and the folder is removed with it. The target folders and the places an entry might
// escape to both lie inside it, apart from the absolute path under /tmp.
class TZipSlip : public ::testing::Test {
protected:
  // Entries named as given, written by Python's zipfile, which takes any name.
  QString MakeZip(const QStringList& ANames) {
    // Each call writes to this one path, so an archive must be used before the next is made.
    const QString zip = FDir.filePath(QStringLiteral("evil.zip"));
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot stand in
    // a function that returns a QString.
    EXPECT_TRUE(MakeNamedZip(zip, ANames));
    return zip;
  }
  QTemporaryDir FDir;
};

TEST_F(TZipSlip, EntriesLeavingTheFolderRefuseTheWholeArchive) {
  // Two levels deep, so that escapes stay observable: "../evil.txt" would land in target,
  // "../../evil.txt" in the temporary folder itself. The checks below look in both places.
  const QString target = FDir.filePath(QStringLiteral("target/inner"));
  const char* bad[] = {"../evil.txt",         "ok/../../evil.txt", "../../evil.txt",
                       "/tmp/pemla-evil.txt", "..\\evil.txt",      "C:/evil.txt",
                       "ok\\..\\..\\evil.txt"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    // A harmless entry comes first: it must not be written either.
    const QString zip = MakeZip({QStringLiteral("good.txt"), QString::fromLatin1(name)});
    QString error;
    EXPECT_FALSE(ExtractZipArchive(zip, target, &error));
    // The message must quote the entry as it was stored, backslashes included, not in a converted
    // form.
    EXPECT_TRUE(error.contains(QString::fromLatin1(name))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/good.txt")));
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("evil.txt"))));
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("target/evil.txt"))));
  }
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/pemla-evil.txt")));
}

// An archive beyond the limits is refused before a byte is written; one whose entry holds more than
// it declares is refused as it is read, and what it wrote goes again, the folders it made too.
TEST_F(TZipSlip, ArchivesBeyondTheirLimitsLeaveNothingBehind) {
  const QString target = FDir.filePath(QStringLiteral("target/inner"));
  const struct {
    QStringList Entries;
    const char* Error; // nullptr: any
  } cases[] = {
      {{QStringLiteral("good.txt"), QStringLiteral("many:%1").arg(ZipExtractMaxEntries)},
       "The archive holds more than 10000 entries."},
      {{QStringLiteral("good.txt"), QStringLiteral("declared:3221225472:sub/big.xls")},
       "The archive unpacks to more than 1024 MB."},
      {{QStringLiteral("good.txt"), QStringLiteral("sub/first.xls"),
        QStringLiteral("declared:3:sub/liar.xls")},
       nullptr},
  };
  // The first two rows exceed a limit by what the archive states: good.txt comes on top of the
  // limit's number, and 3221225472 bytes are 3072 MB against 1024. In the third, files stand
  // before the entry that declares 3 bytes, so there is something to take away again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entries.join(QLatin1Char(' ')).toStdString());
    const QString zip = MakeZip(c.Entries);
    QString error;
    EXPECT_FALSE(ExtractZipArchive(zip, target, &error));
    if (c.Error) EXPECT_EQ(error, QLatin1String(c.Error));
    EXPECT_FALSE(error.isEmpty());
    // Looks at the outer folder, so both levels that unpacking may have made must be gone. This
    // also lets the next row start without a target.
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("target"))));
  }
  // Into a folder that was there, with a file of its own: both stay.
  WriteFile(target + QStringLiteral("/own.txt"), "own");
  // Called without an error text, which is optional. The new.txt in front of the bad entry must be
  // removed without touching own.txt.
  EXPECT_FALSE(ExtractZipArchive(
      MakeZip({QStringLiteral("new.txt"), QStringLiteral("declared:3:sub/liar.xls")}), target));
  EXPECT_EQ(FilesBelow(FDir.filePath(QStringLiteral("target"))),
            QStringList{QStringLiteral("inner/own.txt")});
}

TEST_F(TZipSlip, HarmlessOddNamesStayInside) {
  const QString target = FDir.filePath(QStringLiteral("target"));
  // "d/./e/../f.txt" would resolve to "d/f.txt" inside the target, yet its ".." alone refuses the
  // archive. The second archive leaves this entry out and must succeed.
  const QString zip = MakeZip({QStringLiteral("./a.txt"), QStringLiteral("d/./e/../f.txt"),
                               QStringLiteral("folder/"), QStringLiteral("w\\x.txt")});
  QString error;
  // ".." is refused even where it would come back inside.
  EXPECT_FALSE(ExtractZipArchive(zip, target, &error));
  const QString zip2 = MakeZip({QStringLiteral("./a.txt"), QStringLiteral("folder/"),
                                QStringLiteral("w\\x.txt"), QStringLiteral("odd:na*me?.txt")});
  ASSERT_TRUE(ExtractZipArchive(zip2, target, &error)) << error.toStdString();
  // "./" is dropped, a backslash separates folders, and the characters : * ? each become an
  // underscore. FilesBelow lists files only, hence the separate check for the empty folder.
  EXPECT_EQ(FilesBelow(target),
            (QStringList{QStringLiteral("a.txt"), QStringLiteral("odd_na_me_.txt"),
                         QStringLiteral("w/x.txt")}));
  EXPECT_TRUE(QFileInfo(target + QStringLiteral("/folder")).isDir());
  // The test archives store an entry's name as its content, so this also shows which entry the
  // file came from.
  EXPECT_EQ(ReadBytes(target + QStringLiteral("/a.txt")), QByteArray("./a.txt"));
}

TEST_F(TZipSlip, LinksInsideTheTargetAreNotFollowed) {
  const QString target = FDir.filePath(QStringLiteral("target"));
  const QString outside = FDir.filePath(QStringLiteral("outside"));
  QDir().mkpath(target);
  QDir().mkpath(outside);
  ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/link")));
  // A file directly behind the link, one in a new sub-folder, and a folder entry alone: creating a
  // folder through the link has to be refused as well as writing a file.
  for (const char* name : {"link/x.txt", "link/sub/x.txt", "link/sub/"}) {
    SCOPED_TRACE(name);
    const QString zip = MakeZip({QString::fromLatin1(name)});
    QString error;
    EXPECT_FALSE(ExtractZipArchive(zip, target, &error));
    EXPECT_FALSE(error.isEmpty());
    // QDir::isEmpty counts folders too, so a stray "sub" would be noticed. It also means that
    // kept.txt may be written only after this loop.
    EXPECT_TRUE(QDir(outside).isEmpty());
  }

  // A linked file is replaced by the entry; the file it pointed at stays as it was.
  WriteFile(outside + QStringLiteral("/kept.txt"), "kept");
  ASSERT_TRUE(
      QFile::link(outside + QStringLiteral("/kept.txt"), target + QStringLiteral("/x.txt")));
  QString error;
  // A link as the last part of the name is allowed, unlike a link among its folders: the link
  // itself has to go before the entry is written, or the bytes would end up in outside/kept.txt.
  ASSERT_TRUE(ExtractZipArchive(MakeZip({QStringLiteral("x.txt")}), target, &error))
      << error.toStdString();
  EXPECT_EQ(ReadBytes(outside + QStringLiteral("/kept.txt")), QByteArray("kept"));
  // isSymLink looks at the link itself, so it tells a new plain file from a link whose content
  // merely reads the same.
  EXPECT_FALSE(QFileInfo(target + QStringLiteral("/x.txt")).isSymLink());
  EXPECT_EQ(ReadBytes(target + QStringLiteral("/x.txt")), QByteArray("x.txt"));
}

} // namespace
