// A private MariaDB server for the tests: made in a temporary folder, listening on a loopback port,
// with the database "pemla" and two accounts, one that may write and one that may only read.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TMariaDBServer {
public:
  TMariaDBServer();
  ~TMariaDBServer();
  TMariaDBServer(const TMariaDBServer&) = delete;
  TMariaDBServer& operator=(const TMariaDBServer&) = delete;

  // Server options beyond the test's own (TLS files, say); set before Start.
  void SetExtraArguments(const QStringList& AArguments) { FExtraArguments = AArguments; }
  // Installs, starts and waits for the server, then makes the database and the accounts; false
  // with the cause (the server's log included).
  bool Start(QString& AError);
  // Stops the server and waits for it; killed when it does not end in time.
  void Stop();

  int Port() const { return FPort; }
  QString Socket() const { return FFolder.path() + QStringLiteral("/mysqld.sock"); }
  QString Database() const { return QStringLiteral("pemla"); }
  // The account that may create, change and write tables, and the one that may only read.
  QString Writer() const { return QStringLiteral("pemla_writer"); }
  QString Reader() const { return QStringLiteral("pemla_reader"); }
  QString Password() const { return FPassword; }
  // The server's own administrator over the network, as a team's database server has one.
  QString Administrator() const { return QStringLiteral("dbadmin"); }
  // The server's process, for tests that stall it.
  qint64 ProcessId() const;

  // Runs statements with the stock command-line client over the loopback port as the account;
  // false when the client failed. AOutput has what it printed, errors included.
  bool RunClient(const QString& AAccount, const QString& APassword, const QString& AStatements,
                 QString& AOutput);

  // Statements as the server's administrator, through the socket; false with the error.
  bool Exec(const QStringList& AStatements, QString* AError = nullptr);
  // The first column of every row of a query as text; the error text alone on failure.
  QStringList Query(const QString& AStatement);
  // Empties the database: no table, no guard schema, no account but the fixed ones is left.
  bool Reset(QString* AError = nullptr);
  // Runs an SQL file as the administrator through the command-line client.
  bool RunFile(const QString& AFileName, QString* AError = nullptr);

private:
  bool Launch(const QString& AServer, const QString& AData, const QString& AUser, int AAttempt,
              QString& AError);
  bool RunTool(const QString& AProgram, const QStringList& AArguments, int ATimeoutMs,
               QString& AOutput);
  QString ServerLog() const;

  QTemporaryDir FFolder;
  std::unique_ptr<QProcess> FServer;
  int FPort{0};
  QString FPassword;
  QString FConnection;
  QStringList FExtraArguments;
};

// The server of a test program made with RemoteTestMain.cpp; nil before it started.
TMariaDBServer* RemoteServer();
