// The connection to the remote database: its settings from the installation, the MariaDB session
// through Qt SQL, statements with bound values and their written log, column types, the dump.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
struct TSQLStatement;
struct st_mysql;

// Where the server is and who connects. Read from the installation, never from the program: the
// environment (PEMLA_DB_HOST, PEMLA_DB_PORT, PEMLA_DB_NAME, PEMLA_DB_USER, PEMLA_DB_PASSWORD,
// PEMLA_DB_CA) or a file readable by its owner only (PEMLA_DB_CONFIG, else "remote.conf" in the
// data folder) with lines "Key=value" for the keys Host, Port, Database, User, Password and CA.
// A value is everything after the first "=" as written, so a password may hold any character.
struct TRemoteSettings {
  QString Host;
  int Port{3306};
  QString Database;
  QString User;
  QString Password;
  QString CAFile;
  // Seconds that connecting, reading and writing may take ("Timeout", PEMLA_DB_TIMEOUT).
  static constexpr int DefaultTimeout = 30;
  int Timeout{DefaultTimeout};

  bool IsConfigured() const { return !Host.isEmpty(); }
  // Empty when the settings can be used, else why not (never the password).
  QString Check() const;
  // The settings of the installation; not configured when there are none. AError tells why a
  // file or value was refused.
  static TRemoteSettings Load(QString* AError = nullptr);
  // The file Load reads when the environment names no server.
  static QString ConfigFile();
  // Whether Load took the settings from the environment, which no file can change.
  static bool FromEnvironment() { return qEnvironmentVariableIsSet("PEMLA_DB_HOST"); }
  // Writes the settings to ConfigFile, readable by its owner only; false with the cause.
  bool Save(QString& AError) const;
};

// One column of a remote table as the server describes it.
struct TRemoteColumn {
  QString Name;
  // Lower case, integer widths dropped, " auto_increment" appended when the server numbers it.
  QString Type;
  bool AutoIncrement{false};
};

// A column type in the form two sides are compared by: lower case, single blanks, integer display
// widths dropped ("int(11)" reads "int"), "bool" read as "tinyint(1)".
QString NormalizeColumnType(const QString& AType);

class TRemoteWorker;
struct TRemoteTogether;
struct TRemoteRead;
struct TRemoteReadPart;

// One row of a result as the server sent it: each column's text in the server's own form (UTF-8),
// or a null pointer for NULL.
struct TServedRow {
  const char* const* Values{nullptr};
  const qsizetype* Sizes{nullptr};
  int Count{0};
};

class TRemoteConnection {
public:
  explicit TRemoteConnection(const QString& AConnectionName);
  ~TRemoteConnection();
  TRemoteConnection(const TRemoteConnection&) = delete;
  TRemoteConnection& operator=(const TRemoteConnection&) = delete;

  // Opens a compressed session; false with the driver's text. Without ADatabase the session
  // has no default database (the server's setup, before the database exists).
  bool Open(const TRemoteSettings& ASettings, QString& AError, bool ADatabase = true);
  void Close();
  bool IsOpen() const;
  // The server's or client library's code of the last failed Open; 0 after one that succeeded.
  int OpenErrorCode() const { return FOpenErrorCode; }
  QSqlDatabase Database() const { return FDatabase; }
  QString DatabaseName() const { return FSettings.Database; }

  // Prepares and runs one statement with its values bound. AText is its written form for the
  // log; an empty statement (a name the builder refused) fails without reaching the server. A
  // writing statement runs on a prepared statement kept for its next use, not on AQuery.
  bool Exec(QSqlQuery& AQuery, const TSQLStatement& AStatement, const QString& AText,
            QString& AError);
  // Writing statements in one transaction, all sent in one call. AMatched gets the rows each
  // matched, -1 for one the server refused (AErrors tells why; the others still go in). False
  // with AError when the transaction as a whole failed: then none of them is written.
  bool ExecTogether(const QList<TSQLStatement>& AStatements, const QStringList& ATexts,
                    QList<int>& AMatched, QStringList& AErrors, QString& AError);
  // ExecTogether in two halves: StartTogether sends the statements and returns while the server
  // works on them, so that the caller builds the next ones meanwhile; FinishTogether waits for
  // the answer as ExecTogether does and gives what it gives. In between the session takes no
  // other statement. False from StartTogether: nothing was sent, and nothing is to finish.
  // With a second session open, statements may be started together while the first ones still
  // wait: they go to the free session, and FinishTogether gives the oldest first.
  bool StartTogether(const QList<TSQLStatement>& AStatements, const QStringList& ATexts,
                     QString& AError);
  bool FinishTogether(QList<int>& AMatched, QStringList& AErrors, QString& AError);
  // Whether statements started together wait to be finished.
  bool TogetherPending() const { return FTogether || !FOrder.isEmpty(); }
  // How many statement groups may be started together before the oldest is finished: 2 while a
  // second session is open, else 1.
  int TogetherSessions() const { return FSecond ? 2 : 1; }
  // A second session of the same account beside this one, so that the server works on two
  // groups of statements at once; false (and one session) when it cannot be had. Closed by
  // CloseSecondSession, or with this one.
  bool OpenSecondSession();
  void CloseSecondSession();
  // Runs a reading statement without values and hands its rows to ARow, on this thread, as the
  // server sends them: the worker takes the next rows meanwhile, so that the server's work and
  // the caller's go on together. False with AError when the statement failed or its rows were
  // cut short (the server stalled or went away after the result had started, or Esc); the rows
  // handed over before are then incomplete, and a lost session is told as such.
  bool ReadRows(const TSQLStatement& AStatement, const QString& AText,
                const std::function<void(const TServedRow& ARow)>& ARow, QString& AError);
  // ReadRows of AWhole split by its key's order at ascending split values: ABelow reads the rows
  // below the first, ABetween those from one split to the next (naming them SplitValue() and
  // SplitEndValue()), AFrom those from the last (naming it SplitValue()); each session sets the
  // values of its part by a prepared statement. The server reads the parts at once: the second
  // on the second session (opened for the read and closed after it when none was open), later
  // ones on sessions opened for the read and closed after it; ARow gets the parts' rows in their
  // order, the order AWhole would give them. A part without a session of its own follows the
  // parts before it on this one. With one split value, or without ABetween, the read goes in two
  // at the middle split. A server that refuses the first part's statements before any row is
  // read AWhole. Fails as ReadRows does, when any part fails.
  bool ReadRowsSplit(const TSQLStatement& AWhole, const TSQLStatement& ABelow,
                     const TSQLStatement& ABetween, const TSQLStatement& AFrom,
                     const QVariantList& ASplits, const QString& AText,
                     const std::function<void(const TServedRow& ARow)>& ARow, QString& AError);
  // The session's value that the parts of a split read compare their key with.
  static QString SplitValue() { return QStringLiteral("@pemla_split"); }
  // The upper end of a part between two split values.
  static QString SplitEndValue() { return QStringLiteral("@pemla_split_end"); }
  // The server's number of the row the last writing statement inserted.
  QVariant LastInsertId() const { return FLastInsertId; }
  // The rows the last writing statement matched; -1 when it failed.
  int LastRowsMatched() const { return FLastRowsMatched; }
  // A definition statement (no values); its text is built from schema names only.
  bool ExecDefinition(const QString& ASql, const QString& AText, QString& AError);
  // The tables of the database as its accounts see them (the views over the data schema),
  // sorted; empty on failure. With ASchema, the base tables of that schema.
  QStringList Tables(QString* AError = nullptr, const QString& ASchema = QString());
  // The columns of a table (a view unless ASchema names the schema of base tables) in their
  // order; empty when it does not exist.
  QList<TRemoteColumn> Columns(const QString& ATable, QString* AError = nullptr,
                               const QString& ASchema = QString());
  // The written texts of the statements sent, oldest first (the last few thousand).
  const QStringList& StatementLog() const { return FLog; }
  void ClearLog() { FLog.clear(); }

  // Writes the data schema's tables, their triggers and rows as SQL statements into the file,
  // readable by its owner only; the percentage done is reported as it goes. False with the cause.
  bool Dump(const QString& AFileName, const std::function<void(int APercent)>& AProgress,
            QString& AError);

  // Called once the server is gone (the session lost), with the driver's text.
  std::function<void(const QString& AError)> OnConnectionLost;
  // Called with the written text of every statement as it goes into the log, before it is sent.
  std::function<void(const QString& AText)> OnLog;

  // The text of a statement or connection that the server left unanswered for the time-out.
  static QString TimeoutText(int ASeconds);
  // Why a connection with a CA was refused: the client's or the server's cause appended.
  static QString EncryptionRefusedText(const QString& ACause);
  static QString CancelledText() {
    return QStringLiteral("Cancelled: the remote server did not answer.");
  }

private:
  // Runs a call to the server on the worker thread. A quick answer is waited for; a slow one
  // keeps the windows live meanwhile, and Esc shuts the session's socket so that the call ends
  // at once (ACancelled). Without an application the call runs here.
  bool Call(const std::function<bool()>& AWork, bool& ACancelled);
  // Call in two halves: the work handed to the worker, then waited for.
  void StartCall(const std::function<bool()>& AWork);
  bool WaitCall(bool& ACancelled);
  // Whether the session is taken: a call under way or statements started together.
  bool Taken() const { return FBusy || FTogether || !FOrder.isEmpty(); }
  // FinishTogether of the statements this session itself started; ACode the driver's code of a
  // failure that ended the session (0 when none), told to no one yet.
  // StartTogether on this session itself, which is free.
  void StartOwn(const QList<TSQLStatement>& AStatements);
  bool FinishOwn(QList<int>& AMatched, QStringList& AErrors, QString& AError, int& ACode);
  // The error of a failed call: the time-out text when the server let it run out.
  QString FailureText(const QSqlError& AError, qint64 AElapsedMs, bool ACancelled) const;
  void ShutSocket();
  void Log(const QString& AText);
  // A statement sent as it stands: names from the server or the schema, quoted, and no values.
  bool ExecText(QSqlQuery& AQuery, const QString& ASql, const QString& AText, QString& AError);
  bool CheckLost(const QString& AError, int ANativeCode);
  // OpenSecondSession without asking whether this session is free.
  bool OpenSecond();
  // A part of a read: its statement and the split values its session is given first (the key's
  // lower end, and its upper end between two splits).
  struct TReadPartSpec {
    const TSQLStatement* Statement{nullptr};
    QVariantList Bounds;
  };
  // ReadRows of the parts one after the other in their order, read at once where sessions of
  // their own can be had; ARefused when the first part's statements were refused before any
  // row came.
  bool ReadParts(const QList<TReadPartSpec>& AParts, const QString& AText,
                 const std::function<void(const TServedRow&)>& ARow, QString& AError,
                 bool& ARefused);
  // The steps of ReadParts. Whether the parts may be read now, else why not.
  bool MayRead(const QList<TReadPartSpec>& AParts, QString& AError) const;
  // The split values the sessions are given, each once, and the statement into the log.
  void LogRead(const QList<TReadPartSpec>& AParts, const QString& AText);
  // The first part on this session; the second on the second session, opened for the read
  // when none is; the later ones on sessions opened for them. A part that gets no session is
  // left for this one.
  void StartReadParts(TRemoteRead& ARead);
  // The read of a part on its session's worker, or at once without windows.
  static void StartReadPart(TRemoteReadPart& APart, bool AWindows);
  // The parts' rows to ARow in the parts' order; a part left over starts here once the parts
  // before it are done. Ends at the first part that failed, or at Esc.
  void TakeReadRows(TRemoteRead& ARead, const std::function<void(const TServedRow&)>& ARow);
  // A part's rows as they come, until it is done; false when Esc ended the wait.
  bool TakePartRows(TRemoteRead& ARead, std::size_t APart,
                    const std::function<void(const TServedRow&)>& ARow);
  // While a read is slow the windows stay live, inside a progress that Esc breaks (false).
  bool ServeReadWindows(TRemoteRead& ARead);
  // Cuts off the parts still under way when the read ended early, and lets go of the sessions
  // opened for it and of a second session cut off or lost.
  void EndRead(TRemoteRead& ARead);
  // True when every part was read; else the failure's text, a lost session told as such.
  bool ReadOutcome(const TRemoteRead& ARead, QString& AError, bool& ARefused);
  // The session's handle in the client library; null without one.
  st_mysql* ClientHandle() const;
  // The error of a read that failed: AStage tells where (0 the statement, 1 the result, 2 the
  // rows).
  QString ReadFailureText(int AStage, int ACode, const QString& AText, qint64 AElapsedMs) const;

  QString FName;
  QSqlDatabase FDatabase;
  TRemoteSettings FSettings;
  int FOpenErrorCode{0};
  QStringList FLog;
  std::unique_ptr<TRemoteWorker> FWorker;
  // Statements started together and not yet finished; null when there are none.
  std::unique_ptr<TRemoteTogether> FTogether;
  // The second session, and which session holds each group started together, oldest first
  // (false: this one).
  std::unique_ptr<TRemoteConnection> FSecond;
  QList<bool> FOrder;
  // The last writing statement stays prepared: an upload sends the same one for every record.
  std::unique_ptr<QSqlQuery> FRepeated;
  QString FRepeatedSql;
  QVariant FLastInsertId;
  int FLastRowsMatched{-1};
  bool FBusy{false};
};
