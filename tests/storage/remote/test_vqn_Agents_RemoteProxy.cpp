// A remote table read whole on a real server: every kind of column gives the texts the driver's
// values give, the rows reach the program while the server still works on the statement, and a
// table read again, or read first while its local copy holds many rows, is read in two halves at
// once, and one of very many rows in more parts at once where its IDs are plain; a table read
// once goes by the rows it read, and a row read keeps what the heap is grown by for it.
#include "HeapFigures.h"
#include "RemoteFixture.h"

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#endif

#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace {

class RemoteProxyReadTest : public TRemoteTest {};

TEST_F(RemoteProxyReadTest, EveryKindOfColumnReadsAsTheDriverGivesIt) {
  SetUpTeam();
  Become(Q("5"));
  // A table of every kind of column the program maps, behind the view the accounts read.
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("CREATE TABLE pemla_data.Kinds (ID varchar(40) PRIMARY KEY, Name_EN varchar(100), "
         "Memo text, Code4 char(4), Flag tinyint(1), Small smallint, Word smallint unsigned, "
         "Count int, Big bigint, Ratio double, Single float, Money decimal(12,3), Stamp datetime, "
         "Fine datetime(3), Day date, Clock time, Moment timestamp NULL, Bytes varbinary(20), "
         "Data blob)"),
       Q("INSERT INTO pemla_data.Kinds VALUES "
         "('5-1', 'Zürich ‘quoted’ ✓', 'line\\nnext', 'ab', 1, -7, 65535, 2147483647, "
         "9223372036854775807, 0.1, 1.5, 12.500, '2026-12-16 06:07:08', '2026-12-16 06:07:08.125', "
         "'2026-02-28', '10:20:30', '2026-12-16 06:07:08', 0x00FF41, 0xC328),"
         "('5-2', 'Zürich ‘quoted’ ✓', 'line\\nnext', 'ab', 0, 0, 0, -1, -9223372036854775807, "
         "1e20, -2.25e-7, -0.001, '2026-12-16 06:07:08', '1999-01-01 00:00:00.000', '2026-02-28', "
         "'23:59:59', '2026-12-16 06:07:08', '', 'text'),"
         "('5-3', '', '', '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL),"
         "('5-4', NULL, NULL, NULL, 1, 1, 1, 1, 1, -0.0, 3.0, 0, '1970-01-01 00:00:00', "
         "'2000-02-29 12:00:00.5', '1000-01-01', '00:00:00', '2038-01-19 03:14:07', 0x61, NULL),"
         "('5-5', '5-5', '5-5', '5-5', 1, 1, 1, 1, 1, 123456789.123456789, 1e-30, 999999999.999, "
         "'9999-12-31 23:59:59', '2026-12-16 06:07:08.125', '9999-12-31', '12:00:00', "
         "'2026-12-16 06:07:08', 0xFFFE, 0x00)"),
       Q("CREATE OR REPLACE SQL SECURITY DEFINER VIEW pemla.Theme AS SELECT * FROM "
         "pemla_data.Kinds")},
      &error))
      << error.toStdString();
  TRemoteProxy* table = Server(Q("Theme"));
  table->Refresh();
  ASSERT_EQ(table->Records()->Count(), 5) << InfoTexts().join(Q("\n")).toStdString();
  ASSERT_EQ(table->FieldDefinitions()->Count(), 19);
  // The texts the driver's values gave, row by row in the column order; "~" for none, "#" and
  // hexadecimal for bytes. A NULL after an empty text of the row before reads as that text.
  struct TCase {
    const char* ID;
    std::array<const char*, 19> Texts;
  };
  const TCase cases[] = {
      {"5-1",
       {"5-1", "Zürich ‘quoted’ ✓", "line\nnext", "ab", "1", "-7", "65535", "2147483647",
        "9223372036854775807", "0.1", "1.5", "12.5", "2026-12-16 06-07-08", "2026-12-16 06-07-08",
        "2026-02-28", "10:20:30", "2026-12-16 06-07-08", "#00ff41", "#c328"}},
      {"5-2",
       {"5-2", "Zürich ‘quoted’ ✓", "line\nnext", "ab", "0", "0", "0", "-1", "-9223372036854775807",
        "1e+20", "-2.25e-07", "-0.001", "2026-12-16 06-07-08", "1999-01-01", "2026-02-28",
        "23:59:59", "2026-12-16 06-07-08", "", "text"}},
      {"5-3",
       {"5-3", "", "", "", "~", "~", "~", "~", "~", "~", "~", "~", "~", "~", "~", "~", "~", "",
        "~"}},
      {"5-4",
       {"5-4", "", "", "", "1", "1", "1", "1", "1", "0", "3", "0", "1970-01-01",
        "2000-02-29 12-00-00", "1000-01-01", "00:00:00", "2038-01-19 03-14-07", "a", "~"}},
      {"5-5",
       {"5-5", "5-5", "5-5", "5-5", "1", "1", "1", "1", "1", "123456789.12345679", "1e-30",
        "999999999.999", "9999-12-31 23-59-59", "2026-12-16 06-07-08", "9999-12-31", "12:00:00",
        "2026-12-16 06-07-08", "#fffe", "#00"}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.ID);
    const TRecord* record = table->Records()->GetByID(Q(row.ID));
    ASSERT_NE(record, nullptr);
    for (qsizetype i = 0; i < record->Count(); ++i) {
      SCOPED_TRACE(table->FieldDefinitions()->FieldDefinitions(i)->FieldName().toStdString());
      const QString value = record->Fields(i)->Value().toString();
      const QByteArray expected(row.Texts[std::size_t(i)]);
      if (expected == "~") {
        EXPECT_TRUE(value.isNull()) << value.toStdString();
      } else {
        EXPECT_FALSE(value.isNull());
        EXPECT_EQ(value, expected.startsWith('#')
                             ? QString::fromUtf8(QByteArray::fromHex(expected.mid(1)))
                             : QString::fromUtf8(expected));
      }
    }
  }
}

TEST_F(RemoteProxyReadTest, RowsReachTheProgramWhileTheServerStillWorksOnTheStatement) {
  SetUpTeam();
  Become(Q("5"));
  ASSERT_NO_FATAL_FAILURE(MakeManyThemesOfUser5(3000));
  // The server pauses on one of the last rows: a read that takes the rows as they come has the
  // first while the statement still runs.
  QString error;
  ASSERT_TRUE(RemoteServer()->Exec(
      {Q("CREATE OR REPLACE SQL SECURITY DEFINER VIEW pemla.Theme AS SELECT * FROM "
         "pemla_data.Theme WHERE IF(ID = '5-2900', SLEEP(2), 0) = 0")},
      &error))
      << error.toStdString();
  const auto running = [] {
    return RemoteServer()
        ->Query(Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                  "'SELECT `ID`%FROM `Theme`%'"))
        .value(0);
  };
  ASSERT_EQ(running(), Q("0"));
  qsizetype rows = 0;
  QString atFirstRow;
  TSQLStatement statement{Q("SELECT `ID`, `Name_EN` FROM `Theme`"), {}};
  ASSERT_TRUE(Remote->Connection()->ReadRows(
      statement, statement.Sql,
      [&](const TServedRow& ARow) {
        if (rows++ == 0) atFirstRow = running();
        ASSERT_EQ(ARow.Count, 2);
      },
      error))
      << error.toStdString();
  EXPECT_EQ(rows, 3000);
  EXPECT_EQ(atFirstRow, Q("1"));
  // The server lists the statement a moment longer than it sends rows: it must end, not at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (running() != Q("0") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(running(), Q("0"));
}

// Adds records of the given IDs, in that order, to a local copy.
void AddLocalIDs(TLocalUserProxy* ALocal, const QStringList& AIDs) {
  ALocal->Records()->BeginUpdate();
  for (const QString& id : AIDs)
    ALocal->Records()->AddRecordCopy(ALocal->FieldDefinitions()->Defaults())->SetID(id);
  ALocal->Records()->EndUpdate();
}

// The IDs of a table's records in its order.
QStringList RecordIDs(const TProxy* ATable) {
  QStringList ids;
  for (qsizetype i = 0; i < ATable->Records()->Count(); ++i)
    ids << ATable->Records()->Records(i)->ID();
  return ids;
}

// Each record's values in the table's order, one text per record.
QStringList RemoteRowTexts(const TProxy* ATable) {
  QStringList texts;
  for (qsizetype i = 0; i < ATable->Records()->Count(); ++i) {
    const TRecord* record = ATable->Records()->Records(i);
    QStringList values;
    for (qsizetype f = 0; f < record->Count(); ++f)
      values << record->Fields(f)->Value().toString();
    texts << values.join(QLatin1Char('|'));
  }
  return texts;
}

TEST_F(RemoteProxyReadTest, ATableReadAgainIsReadInTwoHalvesAtOnceAsItWouldBeWhole) {
  SetUpTeam();
  Become(Q("5"));
  ASSERT_NO_FATAL_FAILURE(MakeManyThemesOfUser5(3000));
  // Then with a second session that cannot be had: the halves one after the other on the first.
  struct TCase {
    const char* Limit;
    int Sessions;
  };
  for (const TCase& run : {TCase{"0", 2}, TCase{"1", 1}}) {
    SCOPED_TRACE(run.Limit);
    QString error;
    ASSERT_TRUE(RemoteServer()->Exec(
        {Q("ALTER USER 'anna@team'@'%' WITH MAX_USER_CONNECTIONS ") + Q(run.Limit)}, &error))
        << error.toStdString();
    // The session the limit counts.
    Become(Q("5"));
    TRemoteProxy* table = Server(Q("Theme"));
    // The first read knows of no rows: one statement.
    table->Refresh();
    const QStringList rows = RemoteRowTexts(table);
    ASSERT_EQ(rows.size(), 3000);
    ASSERT_TRUE(RemoteServer()->Exec({Q("TRUNCATE TABLE mysql.general_log"),
                                      Q("SET GLOBAL log_output = 'TABLE'"),
                                      Q("SET GLOBAL general_log = 1")},
                                     &error))
        << error.toStdString();
    table->Refresh();
    const auto logged = [](const QString& AWhat, const char* ACommand, const char* AText) {
      return RemoteServer()
          ->Query(Q("SELECT %1 FROM mysql.general_log WHERE command_type = '%2' AND argument "
                    "LIKE '%3' AND user_host LIKE 'anna@team%'")
                      .arg(AWhat, Q(ACommand), Q(AText)))
          .join(QLatin1Char(','));
    };
    const QString below =
        logged(Q("thread_id"), "Query", "SELECT `ID`%FROM `Theme` WHERE `ID` < @pemla_split");
    const QString from =
        logged(Q("thread_id"), "Query", "SELECT `ID`%FROM `Theme` WHERE `ID` >= @pemla_split");
    const QString statements = logged(Q("COUNT(*)"), "Query", "SELECT `ID`%FROM `Theme`%");
    // The split is bound to a prepared statement on each session that reads, never written into
    // a statement's text.
    const QString set =
        logged(Q("COUNT(DISTINCT thread_id)"), "Execute", "SET @pemla_split = %5-%");
    const QString written = logged(Q("COUNT(*)"), "Query", "SET @pemla_split%");
    const QString open = RemoteServer()
                             ->Query(Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                       "WHERE USER = 'anna@team'"))
                             .join(QLatin1Char(','));
    ASSERT_TRUE(
        RemoteServer()->Exec({Q("SET GLOBAL general_log = 0"), Q("SET GLOBAL log_output = 'FILE'"),
                              Q("ALTER USER 'anna@team'@'%' WITH MAX_USER_CONNECTIONS 0")},
                             &error))
        << error.toStdString();
    EXPECT_FALSE(below.isEmpty());
    EXPECT_FALSE(from.isEmpty());
    EXPECT_EQ(below != from, run.Sessions == 2) << below.toStdString() << " " << from.toStdString();
    EXPECT_EQ(statements, Q("2"));
    EXPECT_EQ(set, QString::number(run.Sessions));
    EXPECT_EQ(written, Q("0"));
    // The second session goes with the read.
    EXPECT_EQ(open, Q("1"));
    // The same rows in the same order with the same values, and nothing told.
    EXPECT_TRUE(RemoteRowTexts(table) == rows);
    EXPECT_TRUE(InfoTexts().isEmpty()) << InfoTexts().join(Q("\n")).toStdString();
  }
}

// The server's log of statements while it lives; Logged tells AWhat of each statement of the
// analyst's sessions of that command whose text is like AText.
class TRemoteReadLog {
public:
  TRemoteReadLog() {
    QString error;
    EXPECT_TRUE(RemoteServer()->Exec({Q("TRUNCATE TABLE mysql.general_log"),
                                      Q("SET GLOBAL log_output = 'TABLE'"),
                                      Q("SET GLOBAL general_log = 1")},
                                     &error))
        << error.toStdString();
  }
  ~TRemoteReadLog() {
    QString error;
    EXPECT_TRUE(RemoteServer()->Exec(
        {Q("SET GLOBAL general_log = 0"), Q("SET GLOBAL log_output = 'FILE'")}, &error))
        << error.toStdString();
  }
  static QString Logged(const QString& AWhat, const char* ACommand, const char* AText) {
    return RemoteServer()
        ->Query(Q("SELECT %1 FROM mysql.general_log WHERE command_type = '%2' AND argument "
                  "LIKE '%3' AND user_host LIKE 'anna@team%'")
                    .arg(AWhat, Q(ACommand), Q(AText)))
        .join(QLatin1Char(','));
  }
};

TEST_F(RemoteProxyReadTest, AFirstReadIsSplitWhereTheLocalCopyHoldsManyRows) {
  SetUpTeam();
  Become(Q("5"));
  ASSERT_NO_FATAL_FAILURE(MakeManyThemesOfUser5(3000));
  // In the server's order of IDs, which a read split or whole must keep.
  const QStringList ids = RemoteServer()->Query(Q("SELECT ID FROM pemla_data.Theme ORDER BY ID"));
  ASSERT_EQ(ids.size(), 3000);
  // The local copy holds the rows, in an order of its own; or it holds only the trial row, and
  // the read knows of no rows.
  struct TCase {
    const char* Name;
    int LocalRows;
    int Statements;
  };
  for (const TCase& run : {TCase{"no copy", 0, 1}, TCase{"copy", 3000, 2}}) {
    SCOPED_TRACE(run.Name);
    Become(Q("5"));
    TLocalUserProxy* local = Local(Q("Theme"));
    ASSERT_NE(local, nullptr);
    QStringList localIDs;
    for (int i = run.LocalRows; i >= 1; --i)
      localIDs << Q("5-") + QString::number(i);
    AddLocalIDs(local, localIDs);
    TRemoteProxy* table = Server(Q("Theme"));
    ASSERT_EQ(table->Records()->Count(), 0);
    QString below;
    QString from;
    QString statements;
    {
      const TRemoteReadLog log;
      table->Refresh();
      below = TRemoteReadLog::Logged(Q("thread_id"), "Query",
                                     "SELECT `ID`%FROM `Theme` WHERE `ID` < @pemla_split");
      from = TRemoteReadLog::Logged(Q("thread_id"), "Query",
                                    "SELECT `ID`%FROM `Theme` WHERE `ID` >= @pemla_split");
      statements = TRemoteReadLog::Logged(Q("COUNT(*)"), "Query", "SELECT `ID`%FROM `Theme`%");
    }
    EXPECT_EQ(statements, QString::number(run.Statements));
    // Split: each half on a session of its own, at once.
    EXPECT_EQ(!below.isEmpty() && !from.isEmpty() && below != from, run.Statements == 2)
        << below.toStdString() << " " << from.toStdString();
    const QStringList read = RecordIDs(table);
    EXPECT_TRUE(read == ids) << read.size();
    EXPECT_TRUE(InfoTexts().isEmpty()) << InfoTexts().join(Q("\n")).toStdString();
  }
}

TEST_F(RemoteProxyReadTest, ATableReadOnceGoesByItsRowsNotByALargerLocalCopy) {
  SetUpTeam();
  Become(Q("5"));
  ASSERT_NO_FATAL_FAILURE(MakeManyThemesOfUser5(3000));
  // The local copy holds four times the rows the server has: a first read has only the copy to
  // go by, a second the rows it read.
  TLocalUserProxy* local = Local(Q("Theme"));
  ASSERT_NE(local, nullptr);
  QStringList localIDs;
  for (int i = 1; i <= 12000; ++i)
    localIDs << Q("5-") + QString::number(i);
  AddLocalIDs(local, localIDs);
  TRemoteProxy* table = Server(Q("Theme"));
  ASSERT_EQ(table->Records()->Count(), 0);
  for (const auto& [name, parts] : {std::pair{"first read", 4}, std::pair{"read again", 2}}) {
    SCOPED_TRACE(name);
    QString statements;
    {
      const TRemoteReadLog log;
      table->Refresh();
      statements = TRemoteReadLog::Logged(Q("COUNT(*)"), "Query", "SELECT `ID`%FROM `Theme`%");
    }
    EXPECT_EQ(statements, QString::number(parts));
    EXPECT_EQ(table->Records()->Count(), 3000);
  }
}

TEST_F(RemoteProxyReadTest, AVeryLargeReadOfPlainIDsGoesInFourPartsAtOnceAsItWouldBeWhole) {
  SetUpTeam();
  Become(Q("5"));
  ASSERT_NO_FATAL_FAILURE(MakeManyThemesOfUser5(10000));
  const QStringList ids = RemoteServer()->Query(Q("SELECT ID FROM pemla_data.Theme ORDER BY ID"));
  ASSERT_EQ(ids.size(), 10000);
  // The local copy's IDs give the splits: plain ones four parts, others (which a collation may
  // order otherwise) two; with one session only, the parts follow one another on it.
  struct TCase {
    const char* Name;
    const char* Separator;
    const char* Limit;
    int Parts;
    int Sessions;
  };
  for (const TCase& run : {TCase{"plain", "-", "0", 4, 4}, TCase{"not plain", "_", "0", 2, 2},
                           TCase{"one session", "-", "1", 4, 1}}) {
    SCOPED_TRACE(run.Name);
    QString error;
    ASSERT_TRUE(RemoteServer()->Exec(
        {Q("ALTER USER 'anna@team'@'%' WITH MAX_USER_CONNECTIONS ") + Q(run.Limit)}, &error))
        << error.toStdString();
    Become(Q("5"));
    TLocalUserProxy* local = Local(Q("Theme"));
    ASSERT_NE(local, nullptr);
    local->Records()->Clear();
    QStringList localIDs;
    for (int i = 1; i <= 10000; ++i)
      localIDs << Q("5") + QLatin1String(run.Separator) + QString::number(i);
    AddLocalIDs(local, localIDs);
    TRemoteProxy* table = Server(Q("Theme"));
    ASSERT_EQ(table->Records()->Count(), 0);
    QString statements;
    QString sessions;
    QString open;
    {
      const TRemoteReadLog log;
      table->Refresh();
      statements = TRemoteReadLog::Logged(Q("COUNT(*)"), "Query", "SELECT `ID`%FROM `Theme`%");
      sessions = TRemoteReadLog::Logged(Q("COUNT(DISTINCT thread_id)"), "Query",
                                        "SELECT `ID`%FROM `Theme`%");
      open = RemoteServer()
                 ->Query(Q("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = "
                           "'anna@team'"))
                 .join(QLatin1Char(','));
    }
    ASSERT_TRUE(
        RemoteServer()->Exec({Q("ALTER USER 'anna@team'@'%' WITH MAX_USER_CONNECTIONS 0")}, &error))
        << error.toStdString();
    EXPECT_EQ(statements, QString::number(run.Parts));
    EXPECT_EQ(sessions, QString::number(run.Sessions));
    // The sessions opened for the read go with it.
    EXPECT_EQ(open, Q("1"));
    // Every row once, in the server's order.
    const QStringList read = RecordIDs(table);
    EXPECT_TRUE(read == ids) << read.size();
    EXPECT_TRUE(InfoTexts().isEmpty()) << InfoTexts().join(Q("\n")).toStdString();
    table->Records()->Clear();
  }
}

// A read of many rows grows the heap ahead by what the rows keep: not short of it, nor far beyond.
// The rows are themes as users make them: a short code and name, the usual permissions.
TEST_F(RemoteProxyReadTest, ARowReadKeepsWhatTheHeapIsGrownByPerField) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap is glibc's own here only";
#else
  constexpr int Count = 20000;
  SetUpTeam();
  Become(Q("5"));
  bool ok = false;
  const QString output = AsAccount(
      Q("5"),
      Q("INSERT INTO Theme (ID, Code, Name_EN, PermRead, PermWrite, Modified) SELECT "
        "CONCAT('5-', seq), CONCAT('T', seq), CONCAT('Theme number ', seq), ',D0,', ',U5,', "
        "NOW() FROM seq_1_to_%1")
          .arg(Count),
      &ok);
  ASSERT_TRUE(ok) << output.toStdString();
  TRemoteProxy* table = Server(Q("Theme"));
  ASSERT_EQ(table->Records()->Count(), 0);
  const double perField = HeapBytesKeptPer(
      double(Count) * double(table->FieldDefinitions()->Count() + 1), [&] { table->Refresh(); });
  ASSERT_EQ(table->Records()->Count(), Count);
  RecordProperty("BytesPerReadField", int(perField));
  ExpectHeapFigureFits(perField, TRemoteProxy::BytesPerReadField);
#endif
}

} // namespace
