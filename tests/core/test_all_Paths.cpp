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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(ConfinePathComponent(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out));
  }
}

TEST(Paths, JoinedPathStaysUnderItsRoot) {
  QTemporaryDir dir;
  EXPECT_EQ(JoinUnderRoot(dir.path(), QStringLiteral("../x.ini")), dir.path() + QStringLiteral("/.._x.ini"));
  EXPECT_FALSE(IsPathUnderRoot(dir.path(), dir.path() + QStringLiteral("/../other")));
  EXPECT_FALSE(IsPathUnderRoot(dir.path(), dir.path() + QStringLiteral("-sibling/x")));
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

} // namespace
