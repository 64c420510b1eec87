#include "TestUtils.h"
#include "core/system/all_Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <functional>
#include <memory>

namespace {

TEST(Paths, OutsideTextBecomesOneComponent) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Prices-ID-7", "Prices-ID-7"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"a\\b", "a_b"},
      {"c:x", "c_x"},
      {"tab\there", "tab_here"},
      {"a*b?c\"d<e>f|g\x7fh\x01", "a_b_c_d_e_f_g_h_"},
      {"caf\xe9 ...", "caf\xe9 ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(ConfinePathComponent(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out));
  }
}

TEST(Paths, JoinedPathStaysUnderItsRoot) {
  QTemporaryDir dir;
  EXPECT_EQ(JoinUnderRoot(dir.path(), QStringLiteral("../x.ini")),
            dir.path() + QStringLiteral("/.._x.ini"));
  // The same questions in a row and in turns get the same answers, for absolute and relative roots.
  const struct {
    QString Root, Component, Joined;
  } joins[] = {
      {dir.path(), QStringLiteral("a.ini"), dir.path() + QStringLiteral("/a.ini")},
      {dir.path() + QLatin1Char('/'), QStringLiteral("a.ini"),
       dir.path() + QStringLiteral("/a.ini")},
      {dir.path(), QStringLiteral(".."), dir.path() + QStringLiteral("/_")},
      {QStringLiteral("rel\\dir"), QStringLiteral("b.ini"), QStringLiteral("rel/dir/b.ini")},
      {QString(), QStringLiteral("c.ini"), QString()},
      {QStringLiteral("/"), QStringLiteral("d.ini"), QStringLiteral("/d.ini")}};
  for (int round = 0; round < 2; ++round)
    for (const auto& j : joins)
      for (int again = 0; again < 2; ++again)
        EXPECT_EQ(JoinUnderRoot(j.Root, j.Component), j.Joined) << j.Root.toStdString();
  // Names in turns under one root, as agents ask for their files, then under a root inside it, a
  // relative one and back: what is kept of one root answers for no other.
  const QString inner = dir.path() + QStringLiteral("/in");
  for (const QString& root :
       {dir.path(), dir.path(), inner, QStringLiteral("in"), dir.path() + QStringLiteral("/in/..")})
    for (const QString& name :
         {QStringLiteral("a.ini"), QStringLiteral("b:c.ini"), QStringLiteral(".")})
      EXPECT_EQ(JoinUnderRoot(root, name), root + QLatin1Char('/') + ConfinePathComponent(name))
          << root.toStdString() << ' ' << name.toStdString();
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

  // The longest name a folder takes leaves no room for the temporary's suffix: its name is shorter.
  const QString longest = dir.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".xml"));
  EXPECT_TRUE(WriteFileAtomically(longest, "whole", &error)) << error.toStdString();
  EXPECT_EQ(ReadBytes(longest), QByteArray("whole"));
  TAtomicFile inPieces(longest);
  ASSERT_TRUE(inPieces.Open()) << inPieces.ErrorString().toStdString();
  EXPECT_EQ(inPieces.Write("in "), 3);
  EXPECT_EQ(inPieces.Write("pieces"), 6);
  EXPECT_TRUE(inPieces.Commit(&error)) << error.toStdString();
  EXPECT_EQ(ReadBytes(longest), QByteArray("in pieces"));
}

// A write cut short (a full disk, here a file-size limit) fails, names its cause, and leaves the
// old file and no temporary, whether the whole file is handed over at once or written in pieces.
TEST(Paths, SaveCutShortKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("a.txt"));
  const auto inPieces = [](const QString& AFile, const QByteArray& AData, QString* AError) {
    TAtomicFile file(AFile);
    if (!file.Open()) return false;
    for (qsizetype at = 0; at < AData.size(); at += 4000)
      if (file.Write(AData.mid(at, 4000)) < 0) break;
    return file.Commit(AError);
  };
  const struct {
    const char* Way;
    std::function<bool(const QString&, const QByteArray&, QString*)> Save;
  } ways[] = {{"at once", WriteFileAtomically}, {"in pieces", inPieces}};
  for (const auto& way : ways)
    for (const TShortWriteCase& c : ShortWriteCases()) {
      SCOPED_TRACE(testing::Message() << way.Way << ", " << c.Size << " bytes, limit " << c.Limit);
      WriteBytes(name, "old");
      const QByteArray data = BytePattern(c.Size);
      QString error;
      bool saved = false;
      {
        const TFileSizeLimit limit(c.Limit);
        saved = way.Save(name, data, &error);
      }
      EXPECT_FALSE(saved);
      EXPECT_EQ(error, QStringLiteral("File too large"));
      EXPECT_EQ(ReadBytes(name), QByteArray("old"));
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                QStringList{QStringLiteral("a.txt")});
      // Within the limit the same save goes through.
      {
        const TFileSizeLimit limit(c.Size);
        saved = way.Save(name, data, &error);
      }
      EXPECT_TRUE(saved) << error.toStdString();
      EXPECT_EQ(ReadBytes(name), data);
    }
}

// A table file kept elsewhere through a link, on another file system where the machine has one,
// is written there, alone, with others or in pieces: the link stays, and nothing is left beside
// either.
TEST(Paths, SavesThroughALinkWriteItsFileAndKeepTheLink) {
  QTemporaryDir dir;
  const std::unique_ptr<QTemporaryDir> other = TemporaryDirOnOtherFileSystem(dir.path());
  if (!other) ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
  const QString elsewhere = other ? other->path() : dir.filePath(QStringLiteral("elsewhere"));
  const QString real = elsewhere + QStringLiteral("/Theme.xml");
  const QString link = dir.filePath(QStringLiteral("Theme.xml"));
  WriteBytes(real, "old");
  ASSERT_TRUE(QFile::link(real, link));
  const struct {
    const char* Way;
    std::function<bool(const QByteArray&, QString*)> Save;
  } ways[] = {
      {"alone", [&](const QByteArray& AData,
                    QString* AError) { return WriteFileAtomically(link, AData, AError); }},
      {"with others",
       [&](const QByteArray& AData, QString* AError) {
         return WriteFilesAtomically(
             {{dir.filePath(QStringLiteral("DataItem.xml")), "items"}, {link, AData}}, AError);
       }},
      {"in pieces",
       [&](const QByteArray& AData, QString* AError) {
         TAtomicFile file(link);
         return file.Open() && file.Write(AData) == AData.size() && file.Commit(AError);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Way);
    QString error;
    ASSERT_TRUE(way.Save(QByteArray("new ") + way.Way, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(real), QByteArray("new ") + way.Way);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Theme.xml")});
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{QStringLiteral("DataItem.xml"), QStringLiteral("Theme.xml")}));
}

// The temporary a save leaves when it is cut off is known by its name, and nothing else is.
TEST(Paths, TheTemporariesOfTheWritersAreKnownByName) {
  QTemporaryDir dir;
  TAtomicFile open(dir.filePath(QStringLiteral("Theme.xml")));
  ASSERT_TRUE(open.Open());
  const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  ASSERT_EQ(left.size(), 1);
  QString target;
  EXPECT_TRUE(IsAtomicWriteTemporary(left.first(), &target)) << qPrintable(left.first());
  EXPECT_EQ(target, QStringLiteral("Theme.xml"));
  // A user's own copies are never taken for one, however they are named.
  const struct {
    const char* Name;
    const char* Target;
  } cases[] = {
      {"DataItem.xml.~pemla~a1B2c3", "DataItem.xml"},
      {"pemla.ini.~pemla~ZZZZZZ", "pemla.ini"},
      {"2023-Q4=Example.plx.~pemla~000000", "2023-Q4=Example.plx"},
      {"pemla.ini.backup", nullptr},
      {"DataItem.xml.backup", nullptr},
      {"Theme.xml.2024v1", nullptr},
      {"UserAgent-IN-0.ini.old123", nullptr},
      {"Theme.xml.a1B2c3", nullptr},
      {"Theme.xml.~pemla~a1B2c", nullptr},
      {"Theme.xml.~pemla~a1B2c3d", nullptr},
      {"Theme.xml.~pemla~a1-2c3", nullptr},
      {"Theme.xml.~pemla~a1B2c\u00e4", nullptr},
      {"Theme.xml~pemla~a1B2c3", nullptr},
      {".~pemla~a1B2c3", nullptr},
      {"Theme.xml", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QString found = QStringLiteral("(none)");
    EXPECT_EQ(IsAtomicWriteTemporary(QString::fromUtf8(c.Name), &found), c.Target != nullptr);
    EXPECT_EQ(found, c.Target ? QString::fromUtf8(c.Target) : QStringLiteral("(none)"));
  }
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
  const QFile::Permissions kept = QFile::permissions(path("old.txt"));
  QList<QPair<QString, QByteArray>> files;
  for (int i = 0; i < 20; ++i)
    files.append({path("t") + QString::number(i) + QStringLiteral(".xml"), QByteArray::number(i)});
  files.append({path("old.txt"), "new"});
  qsizetype written = -1;
  ASSERT_TRUE(WriteFilesAtomically(files, nullptr, nullptr, &written));
  EXPECT_EQ(written, files.size());
  for (const auto& [name, data] : files)
    EXPECT_EQ(bytes(name), data) << qPrintable(name);
  // A file written over keeps its permissions.
  EXPECT_EQ(QFile::permissions(path("old.txt")), kept);

  // One that cannot be written: none is replaced, the failure names it, no temporary is left.
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  const QList<QPair<QString, QByteArray>> failing = {
      {path("old.txt"), "newer"}, {path("missing/b.txt"), "b"}, {path("t0.xml"), "zero"}};
  QString error;
  qsizetype failed = -1;
  EXPECT_FALSE(WriteFilesAtomically(failing, &error, &failed, &written));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(bytes(path("old.txt")), QByteArray("new"));
  EXPECT_EQ(bytes(path("t0.xml")), QByteArray("0"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

// Files of a batch are written from several threads in any order and named in theirs; a file
// that failed fails the batch with the first of them; a batch dropped or failed leaves neither
// new names nor temporaries.
TEST(Paths, ABatchWrittenFromThreadsTakesItsNamesInOrderOrNone) {
  QTemporaryDir dir;
  const auto path = [&dir](const QString& AName) { return dir.filePath(AName); };
  const auto bytes = [](const QString& AFile) {
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  };
  ASSERT_TRUE(WriteFileAtomically(path(QStringLiteral("kept.xml")), "kept"));
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  const auto name = [](qsizetype AIndex) { return QStringLiteral("b%1.xml").arg(AIndex); };
  constexpr qsizetype count = 40;
  {
    TAtomicFileBatch dropped(count);
    for (qsizetype i = 0; i < count; ++i)
      ASSERT_TRUE(dropped.Write(i, path(name(i)), "x"));
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

  const struct {
    const char* Case;
    qsizetype FirstBad; // -1: every file can be written
    qsizetype SecondBad;
  } cases[] = {{"all written", -1, -1}, {"two cannot be written", 17, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TAtomicFileBatch batch(count);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([&, t] {
        // From the end backwards, each thread its own files.
        for (qsizetype i = count - 1 - t; i >= 0; i -= 4) {
          const bool bad = i == c.FirstBad || i == c.SecondBad;
          batch.Write(i, bad ? path(QStringLiteral("missing/") + name(i)) : path(name(i)),
                      QByteArray::number(i));
        }
      });
    for (std::thread& writer : writers)
      writer.join();
    QString error;
    qsizetype failed = -1;
    qsizetype written = -1;
    const bool ok = batch.Commit(&error, &failed, &written);
    if (c.FirstBad < 0) {
      ASSERT_TRUE(ok) << error.toStdString();
      EXPECT_EQ(written, count);
      for (qsizetype i = 0; i < count; ++i)
        EXPECT_EQ(bytes(path(name(i))), QByteArray::number(i));
      for (qsizetype i = 0; i < count; ++i)
        QFile::remove(path(name(i)));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_FALSE(error.isEmpty());
      EXPECT_EQ(failed, std::min(c.FirstBad, c.SecondBad));
      EXPECT_EQ(written, 0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
  }
  EXPECT_EQ(bytes(path(QStringLiteral("kept.xml"))), QByteArray("kept"));
}

} // namespace
