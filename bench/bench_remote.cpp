// Uploads and downloads 10,000 records (by default) of one table through the guarded views of a
// private MariaDB server as an analyst, against the stock `mariadb` client inserting and
// selecting the same rows through the same views as the same account, in the same run. Prints
// both throughputs and their ratios; the upload and the download should reach at least half the
// client's.
// Options: --records=N (10000).
#include "BenchRemoteTeam.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

int RecordCount = 10000;

// The stock client as the analyst, fed the statements; the milliseconds it took, -1 on failure.
// It speaks the compressed protocol, as the program's connection does.
double RunClient(const TMariaDBServer& AServer, const QString& APassword, const QString& ASql) {
  QProcess client;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MYSQL_PWD"), APassword);
  client.setProcessEnvironment(environment);
  client.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  client.start(QStandardPaths::findExecutable(QStringLiteral("mariadb")),
               {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                QStringLiteral("--port=") + QString::number(AServer.Port()),
                QStringLiteral("--user=anna@team"), QStringLiteral("--batch"),
                QStringLiteral("--compress"),
                QStringLiteral("--database=pemla")});
  client.write(ASql.toUtf8());
  client.closeWriteChannel();
  if (!client.waitForFinished(600000) || client.exitCode() != 0) {
    std::fprintf(stderr, "mariadb: %s\n", client.readAllStandardError().constData());
    return -1;
  }
  return double(clock.elapsed());
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--records=")))
      RecordCount = argument.mid(10).toInt();
  }
  TBenchTeam team;
  if (const int code = team.SetUp()) return code;
  TMariaDBServer& server = team.Server;
  TRemoteProxyManager* remote = team.Remote;
  TUserProxyManager* userTables = team.UserTables;
  const QString& id = team.AnalystID;
  const QString& analystPassword = team.AnalystPassword;
  if (const int code = team.LogInAnalyst()) return code;

  auto* themes = dynamic_cast<TLocalUserProxy*>(userTables->GetProxyByTable(QStringLiteral("Theme")));
  QStringList ids;
  QString clientInsert;
  themes->Records()->BeginUpdate();
  for (int i = 1; i <= RecordCount; ++i) {
    const QString recordID = id + QLatin1Char('-') + QString::number(i);
    const QString name = QStringLiteral("Theme number ") + QString::number(i);
    TRecord* record = themes->Records()->AddRecordCopy(themes->FieldDefinitions()->Defaults());
    record->SetID(recordID);
    record->SetValuesByName(QStringLiteral("Code"), QStringLiteral("T") + QString::number(i));
    record->SetValuesByName(QStringLiteral("Name_EN"), name);
    record->SetPermRead(QStringLiteral(",D0,"));
    record->SetPermWrite(QStringLiteral(",U") + id + QLatin1Char(','));
    ids << recordID;
    clientInsert += QStringLiteral("INSERT INTO Theme (ID, Code, Name_EN, Modified, PermRead, "
                                   "PermWrite) VALUES ('") +
                    recordID + QStringLiteral("', 'T") + QString::number(i) + QStringLiteral("', '") +
                    name + QStringLiteral("', NOW(), ',D0,', ',U") + id + QStringLiteral(",');\n");
  }
  themes->Records()->EndUpdate();
  std::fprintf(stderr, "uploading\n");
  const auto slot = [themes](const char* AName) {
    return themes->Slots()->GetSlotByName(QLatin1String(AName));
  };
  slot("Upload Records")->SetValue(ids.join(QLatin1Char(',')));
  InfoCenter().ClearInfos(nullptr, -1);

  QElapsedTimer clock;
  clock.start();
  themes->UploadRecords(false);
  const double upload = double(clock.elapsed());
  auto* server_ = dynamic_cast<TRemoteProxy*>(remote->GetProxyByTable(QStringLiteral("Theme")));
  clock.restart();
  server_->Refresh();
  const double read = double(clock.elapsed());
  slot("Exchange Modified Only")->SetValue(TSlot::BoolToValue(false));
  slot("Download Records")->SetValue(ids.join(QLatin1Char(',')));
  themes->DownloadRecords(false);
  const double download = double(clock.elapsed());
  const qsizetype uploaded = server.Query(QStringLiteral("SELECT COUNT(*) FROM pemla_data.Theme"))
                                 .value(0)
                                 .toLongLong();
  const qsizetype downloaded = server_->Records()->Count();

  // The client, same rows, same views, same account.
  if (RunClient(server, analystPassword, QStringLiteral("DELETE FROM Theme;\n")) < 0) return 1;
  const double clientUpload = RunClient(server, analystPassword, clientInsert);
  const double clientDownload =
      RunClient(server, analystPassword, QStringLiteral("SELECT * FROM Theme;\n"));
  if (clientUpload < 0 || clientDownload < 0) return 1;

  const auto rate = [](double AMs) { return AMs > 0 ? double(RecordCount) * 1000.0 / AMs : 0.0; };
  std::printf("records: %d (uploaded %lld, downloaded %lld)\n", RecordCount,
              static_cast<long long>(uploaded), static_cast<long long>(downloaded));
  std::printf("upload:   PEMLA %8.0f ms %8.0f rows/s | mariadb %8.0f ms %8.0f rows/s | ratio %.2f\n",
              upload, rate(upload), clientUpload, rate(clientUpload),
              rate(upload) / rate(clientUpload));
  std::printf("          (of the download, %0.f ms reading the view)\n", read);
  std::printf("download: PEMLA %8.0f ms %8.0f rows/s | mariadb %8.0f ms %8.0f rows/s | ratio %.2f\n",
              download, rate(download), clientDownload, rate(clientDownload),
              rate(download) / rate(clientDownload));
  return uploaded == RecordCount && downloaded == RecordCount ? 0 : 1;
}
