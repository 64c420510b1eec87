/*
 * Runs a throwaway MariaDB server in a temporary folder and gives tests several ways to talk to
 * it. Start installs a data folder and calls Launch, which starts the process and polls it until a
 * Qt SQL connection opens; Start then makes the database and the accounts. That connection,
 * registered under FConnection, stays open, and Exec, Query and Reset work through it as root over
 * the socket. RunClient and RunFile start the command-line client instead, the first over the
 * loopback port as a given account, the second over the socket as root. All of these need a
 * successful Start before them, and Stop closes the connection before it ends the server.
 */
#include "MariaDBServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString FindTool(const QString& AName) {
  const QString found = QStandardPaths::findExecutable(AName);
  if (!found.isEmpty()) return found;
  // The sbin folders are often not on an ordinary user's PATH, though server programs are commonly
  // installed there. The result is empty when this search finds nothing either.
  return QStandardPaths::findExecutable(
      AName, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
              QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

QString CurrentUser() {
  const passwd* entry = ::getpwuid(::getuid());
  // A user ID without an entry in the user database, as can happen in containers, gives null here.
  return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

// A port nobody listens on now: the system's choice for a socket bound to port 0.
int FreePort() {
  const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
  if (handle < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 0;
  // Binding does not write the chosen port back into the address, so getsockname has to fetch it;
  // it comes in network byte order. If either call fails, the port stays 0.
  if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(handle);
  // The socket is closed by now so that the server can bind the port. Another process may take it
  // in between, which Launch handles by trying again.
  return port;
}

// The server goes with the test program, even when the program crashes.
void DieWithParent() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

// Qt keeps connections in one registry by name, so the object's address in the name keeps servers
// that live at the same time apart. Nothing is started here.
TMariaDBServer::TMariaDBServer()
    : FConnection(QStringLiteral("mariadb-test-administrator-") +
                  QString::number(quintptr(this), 16)) {
  const quint64 random = QRandomGenerator::system()->generate64();
  // Base 36 yields only digits and lower-case letters, so Start can put the password between
  // single quotes in SQL without escaping.
  FPassword = QStringLiteral("T") + QString::number(random, 36);
}

TMariaDBServer::~TMariaDBServer() {
  // The members are destroyed after this body, the temporary folder among them, so the server has
  // ended before its files are removed.
  Stop();
}

QString TMariaDBServer::ServerLog() const {
  QFile log(FFolder.path() + QStringLiteral("/error.log"));
  // Only the last 4000 bytes, which keeps error messages readable; empty when the server has not
  // written a log yet.
  return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(4000))
                                       : QString();
}

bool TMariaDBServer::RunTool(const QString& AProgram, const QStringList& AArguments, int ATimeoutMs,
                             QString& AOutput) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(AProgram, AArguments);
  const bool finished = process.waitForFinished(ATimeoutMs);
  // Read before the outcome is checked, so the caller also gets what a tool printed before it
  // failed or ran out of time.
  AOutput = QString::fromLocal8Bit(process.readAll());
  if (!finished) {
    process.kill();
    process.waitForFinished(5000);
    return false;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Servers of tests running side by side may be handed the same free port: a server that lost
// the race for it starts again on another.
bool TMariaDBServer::Launch(const QString& AServer, const QString& AData, const QString& AUser,
                            int AAttempt, QString& AError) {
  // Each attempt picks a new port, and Port() and RunClient then use the one of the last attempt.
  FPort = FreePort();
  FServer = std::make_unique<QProcess>();
  // The modifier runs in the child between fork and exec, and the death signal stays set across
  // the exec. Linux sends it when the thread that forked the child ends, so Start belongs on a
  // thread that outlives the server.
  FServer->setChildProcessModifier(&DieWithParent);
  FServer->setProcessChannelMode(QProcess::MergedChannels);
  // The server accepts --no-defaults only as its first option; it keeps the machine's own
  // configuration files out. FExtraArguments come last, so an option repeated there overrides the
  // one given here.
  FServer->start(
      AServer,
      QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + AData,
                  QStringLiteral("--socket=") + Socket(),
                  QStringLiteral("--port=") + QString::number(FPort),
                  QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--skip-name-resolve"),
                  QStringLiteral("--pid-file=") + FFolder.path() + QStringLiteral("/mysqld.pid"),
                  QStringLiteral("--log-error=") + FFolder.path() + QStringLiteral("/error.log"),
                  QStringLiteral("--tmpdir=") + FFolder.path(), QStringLiteral("--user=") + AUser,
                  QStringLiteral("--innodb-buffer-pool-size=32M"),
                  QStringLiteral("--innodb-log-file-size=16M"),
                  // A test server: nothing need survive a crash, so nothing waits on the disk.
                  QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
                  QStringLiteral("--innodb-doublewrite=0"),
                  QStringLiteral("--innodb-flush-method=nosync"),
                  QStringLiteral("--character-set-server=utf8mb4")} +
          FExtraArguments);
  // This only shows that the program was launched; whether the server answers is found out by the
  // loop below.
  if (!FServer->waitForStarted(10000)) {
    AError = QStringLiteral("mariadbd did not start: ") + FServer->errorString();
    return false;
  }
  QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FConnection);
  // With "localhost" and a socket path the client library connects through the socket, so neither
  // the readiness check nor later administration depends on the port.
  database.setHostName(QStringLiteral("localhost"));
  database.setUserName(QStringLiteral("root"));
  database.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + Socket());
  QElapsedTimer clock;
  clock.start();
  while (!database.open()) {
    // A server that has ended cannot become ready, so waiting stops at once; one still running
    // gets 60 seconds, tried about every 100 ms.
    if (FServer->state() != QProcess::Running || clock.elapsed() > 60000) {
      const bool lostPort = FServer->state() != QProcess::Running &&
                            ServerLog().contains(QStringLiteral("Bind on TCP/IP port"));
      // Attempts count from 1, so attempts 1 and 2 may start another and the third reports the
      // error: three launches at most. Any other cause of an early end is reported without a
      // retry.
      if (lostPort && AAttempt < 3) {
        // The local handle has to let go of the connection before it is removed, or Qt warns that
        // it is still in use. The next attempt registers the same name again.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnection);
        return Launch(AServer, AData, AUser, AAttempt + 1, AError);
      }
      // The connection stays registered, and the server may still be running; Stop, also called by
      // the destructor, clears both.
      AError = QStringLiteral("MariaDB server not ready: ") + database.lastError().text() +
               QLatin1Char('\n') + ServerLog();
      return false;
    }
    QThread::msleep(100);
  }
  return true;
}

bool TMariaDBServer::Start(QString& AError) {
  const QString install = FindTool(QStringLiteral("mariadb-install-db"));
  const QString server = FindTool(QStringLiteral("mariadbd"));
  if (install.isEmpty() || server.isEmpty() || !FFolder.isValid()) {
    AError = QStringLiteral("MariaDB server not installed (mariadb-install-db, mariadbd).");
    return false;
  }
  const QString user = CurrentUser();
  const QString data = FFolder.path() + QStringLiteral("/data");
  QString output;
  // Root is set up to log in over the socket as the current system user. That is why Launch and
  // RunFile can connect as root without a password.
  if (!RunTool(install,
               {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                QStringLiteral("--user=") + user, QStringLiteral("--skip-test-db"),
                QStringLiteral("--skip-name-resolve"),
                QStringLiteral("--auth-root-authentication-method=socket"),
                QStringLiteral("--auth-root-socket-user=") + user,
                // Temporary tables of the bootstrap stay private: servers installed side by side
                // must not meet in the shared /tmp.
                QStringLiteral("--tmpdir=") + FFolder.path()},
               120000, output)) {
    AError = QStringLiteral("mariadb-install-db failed: ") + output.right(2000);
    return false;
  }
  if (!Launch(server, data, user, 1, AError)) return false;
  const QString password = QLatin1Char('\'') + FPassword + QLatin1Char('\'');
  return Exec({QStringLiteral("CREATE DATABASE pemla CHARACTER SET utf8mb4"),
               QStringLiteral("CREATE USER 'pemla_writer'@'127.0.0.1' IDENTIFIED BY ") + password,
               QStringLiteral("GRANT ALL PRIVILEGES ON pemla.* TO 'pemla_writer'@'127.0.0.1'"),
               QStringLiteral("CREATE USER 'pemla_reader'@'127.0.0.1' IDENTIFIED BY ") + password,
               QStringLiteral("GRANT SELECT ON pemla.* TO 'pemla_reader'@'127.0.0.1'"),
               QStringLiteral("CREATE USER 'dbadmin'@'%' IDENTIFIED BY ") + password,
               QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO 'dbadmin'@'%' WITH GRANT OPTION")},
              &AError);
}

void TMariaDBServer::Stop() {
  // The check lets Stop run before Start, after a failed Start or twice.
  if (QSqlDatabase::contains(FConnection)) {
    // Passing false fetches the connection without opening it again. The temporary handle is gone
    // at the end of this statement, as removeDatabase needs.
    QSqlDatabase::database(FConnection, false).close();
    QSqlDatabase::removeDatabase(FConnection);
  }
  if (!FServer || FServer->state() == QProcess::NotRunning) return;
  // A polite request first, so that the server can shut down in order; it has 30 seconds before it
  // is killed.
  FServer->terminate();
  if (!FServer->waitForFinished(30000)) {
    FServer->kill();
    FServer->waitForFinished(5000);
  }
}

// Runs the statements in order and stops at the first failure. What ran before stays in effect, as
// MariaDB commits statements such as CREATE and DROP by themselves. An empty list succeeds.
bool TMariaDBServer::Exec(const QStringList& AStatements, QString* AError) {
  QSqlQuery query(QSqlDatabase::database(FConnection, false));
  for (const QString& statement : AStatements)
    if (!query.exec(statement)) {
      if (AError) *AError = statement + QStringLiteral(": ") + query.lastError().text();
      return false;
    }
  return true;
}

QStringList TMariaDBServer::Query(const QString& AStatement) {
  QSqlQuery query(QSqlDatabase::database(FConnection, false));
  // A failure comes back as a list of one text, while a query without rows gives an empty list.
  if (!query.exec(AStatement)) return {query.lastError().text()};
  QStringList values;
  while (query.next())
    values << query.value(0).toString();
  return values;
}

bool TMariaDBServer::Reset(QString* AError) {
  // Dropping a database leaves the grants on its name in place, so the fixed writer and reader can
  // use "pemla" again once the last statement has recreated it.
  QStringList statements{QStringLiteral("DROP DATABASE IF EXISTS pemla"),
                         QStringLiteral("DROP DATABASE IF EXISTS pemla_data"),
                         QStringLiteral("DROP DATABASE IF EXISTS pemla_secret")};
  // Accounts and roles a setup made.
  for (const QString& account : Query(QStringLiteral(
           "SELECT CONCAT(QUOTE(User), '@', QUOTE(Host)) FROM mysql.user WHERE is_role = 'N' AND "
           "User NOT IN ('root', 'mariadb.sys', 'pemla_writer', 'pemla_reader', 'dbadmin')")))
    statements << QStringLiteral("DROP USER IF EXISTS ") + account;
  // Roles are named without a host, so they need a query and a DROP of their own. QUOTE in both
  // queries makes the names ready to be put into a statement, an account as 'ann'@'%' for example.
  for (const QString& role :
       Query(QStringLiteral("SELECT QUOTE(User) FROM mysql.user WHERE is_role = 'Y'")))
    statements << QStringLiteral("DROP ROLE IF EXISTS ") + role;
  statements << QStringLiteral("CREATE DATABASE pemla CHARACTER SET utf8mb4");
  return Exec(statements, AError);
}

qint64 TMariaDBServer::ProcessId() const {
  // Also 0 once the process has ended, since QProcess then has no process ID.
  return FServer ? FServer->processId() : 0;
}

bool TMariaDBServer::RunClient(const QString& AAccount, const QString& APassword,
                               const QString& AStatements, QString& AOutput) {
  const QString client = FindTool(QStringLiteral("mariadb"));
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The password reaches the client by its environment, not its argument list.
  environment.insert(QStringLiteral("MYSQL_PWD"), APassword);
  process.setProcessEnvironment(environment);
  // If the client was not found, the empty program name makes the start fail and the method
  // returns false.
  process.start(client,
                {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                 QStringLiteral("--port=") + QString::number(FPort),
                 QStringLiteral("--user=") + AAccount, QStringLiteral("--batch"),
                 QStringLiteral("--skip-column-names"), QStringLiteral("--database=pemla")});
  // QProcess buffers the text and sends it while waiting below. Closing the channel gives the
  // client its end of input; without that it would wait for more statements until the time ran
  // out.
  process.write(AStatements.toUtf8());
  process.closeWriteChannel();
  const bool finished = process.waitForFinished(60000);
  AOutput = QString::fromUtf8(process.readAll());
  // After a timeout the client is still running; the destructor of the local QProcess kills it.
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TMariaDBServer::RunFile(const QString& AFileName, QString* AError) {
  const QString client = FindTool(QStringLiteral("mariadb"));
  QProcess process;
  process.setStandardInputFile(AFileName);
  process.setProcessChannelMode(QProcess::MergedChannels);
  // No database is selected here, unlike in RunClient, so the file has to choose its own.
  process.start(client, {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + Socket(),
                         QStringLiteral("--user=root")});
  const bool ok = process.waitForFinished(60000) && process.exitCode() == 0;
  if (!ok && AError) *AError = QString::fromLocal8Bit(process.readAll());
  return ok;
}
