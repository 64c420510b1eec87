/*
 * Checks the helpers that keep file names within a folder and those that write files whole.
 * Outside text is reduced to one path component, and a path is tested against its root after its
 * parent steps are resolved. The write tests look at the folder afterwards, so a leftover
 * temporary file counts as a failure too.
 */
#include "all_Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Paths, OutsideTextBecomesOneComponent) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Prices-ID-7", "Prices-ID-7"}, {"../../etc/passwd", ".._.._etc_passwd"}, {"..", "_"},
      {".", "_"}, {"", "_"}, {"a\\b", "a_b"}, {"c:x", "c_x"}, {"tab\there", "tab_here"},
  };
  // Separators, colons and control characters become underscores. Dots survive inside a name, but
  // a name that is just "." or ".." or empty becomes "_".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(ConfinePathComponent(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out));
  }
}

TEST(Paths, JoinedPathStaysUnderItsRoot) {
  QTemporaryDir dir;
  EXPECT_EQ(JoinUnderRoot(dir.path(), QStringLiteral("../x.ini")), dir.path() + QStringLiteral("/.._x.ini"));
  EXPECT_FALSE(IsPathUnderRoot(dir.path(), dir.path() + QStringLiteral("/../other")));
  // The sibling's path begins with the same characters as the root, so a plain prefix comparison
  // would wrongly accept it.
  EXPECT_FALSE(IsPathUnderRoot(dir.path(), dir.path() + QStringLiteral("-sibling/x")));
  // Backslashes count as separators on every platform.
  EXPECT_TRUE(IsPathUnderRoot(dir.path(), dir.path() + QStringLiteral("\\sub\\x")));
}

TEST(Paths, AtomicWriteReplacesWholeFileOrNothing) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("a.txt"));
  ASSERT_TRUE(WriteFileAtomically(name, "first"));
  ASSERT_TRUE(WriteFileAtomically(name, "second"));
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("second"));
  QString error;
  EXPECT_FALSE(WriteFileAtomically(dir.filePath(QStringLiteral("missing/b.txt")), "x", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

TEST(Paths, SeveralFilesAreWrittenTogetherOrNoneIsReplaced) {
  QTemporaryDir dir;
  const auto path = [&dir](const char* AName) { return dir.filePath(QLatin1String(AName)); };
  const auto bytes = [](const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  };
  ASSERT_TRUE(WriteFileAtomically(path("old.txt"), "old"));
  ASSERT_TRUE(QFile::setPermissions(path("old.txt"), QFile::ReadOwner | QFile::WriteOwner));
  // Read back instead of assumed, because the system may report more flags than were set.
  const QFile::Permissions kept = QFile::permissions(path("old.txt"));
  QList<QPair<QString, QByteArray>> files;
  for (int i = 0; i < 20; ++i)
    files.append({path("t") + QString::number(i) + QStringLiteral(".xml"), QByteArray::number(i)});
  // The only one of the 21 files that already exists, so it covers replacing among new files.
  files.append({path("old.txt"), "new"});
  qsizetype written = -1;
  ASSERT_TRUE(WriteFilesAtomically(files, nullptr, nullptr, &written));
  EXPECT_EQ(written, files.size());
  for (const auto& [name, data] : files) EXPECT_EQ(bytes(name), data) << qPrintable(name);
  // A file written over keeps its permissions.
  EXPECT_EQ(QFile::permissions(path("old.txt")), kept);

  // One that cannot be written: none is replaced, the failure names it, no temporary is left.
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  // The bad entry stands in the middle, at index 1, so a good file comes before it and another
  // after; both must keep their old content.
  const QList<QPair<QString, QByteArray>> failing = {
      {path("old.txt"), "newer"}, {path("missing/b.txt"), "b"}, {path("t0.xml"), "zero"}};
  QString error;
  qsizetype failed = -1;
  EXPECT_FALSE(WriteFilesAtomically(failing, &error, &failed, &written));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(failed, 1);
  // The count left at 21 by the first call has to be set back to 0.
  EXPECT_EQ(written, 0);
  EXPECT_EQ(bytes(path("old.txt")), QByteArray("new"));
  EXPECT_EQ(bytes(path("t0.xml")), QByteArray("0"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

} // namespace
