// The stock `mariadb` client as the remote benchmarks' peer: it is fed statements and its cost is
// taken as a child process's.
#pragma once

#include "BenchMeasures.h"
#include "MariaDBServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>

struct TCost {
  double Wall{-1};
  double CPU{-1};
};

// The client as the account, fed the statements, its output dropped; a negative wall on failure.
// It speaks the compressed protocol, as the program's connection does.
inline TCost RunStockClient(const TMariaDBServer& AServer, const QString& AAccount,
                            const QString& APassword, const QString& ASql) {
  QProcess client;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MYSQL_PWD"), APassword);
  client.setProcessEnvironment(environment);
  client.setStandardOutputFile(QProcess::nullDevice());
  const double cpu = ChildrenCPUMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  client.start(QStandardPaths::findExecutable(QStringLiteral("mariadb")),
               {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                QStringLiteral("--port=") + QString::number(AServer.Port()),
                QStringLiteral("--user=") + AAccount, QStringLiteral("--batch"),
                QStringLiteral("--compress"), QStringLiteral("--database=pemla")});
  client.write(ASql.toUtf8());
  client.closeWriteChannel();
  if (!client.waitForFinished(600000) || client.exitCode() != 0) {
    std::fprintf(stderr, "mariadb: %s\n", client.readAllStandardError().constData());
    return {};
  }
  return {Milliseconds(start), ChildrenCPUMilliseconds() - cpu};
}
