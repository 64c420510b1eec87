// Uploads and downloads 10,000 records (by default) of one table through the guarded views of a
// private MariaDB server as an analyst, against the stock `mariadb` client inserting and
// selecting the same rows through the same views as the same account, in the same run. The
// client inserts three times: a statement per row (the figure of earlier releases), many rows per
// statement with the columns a practised hand would name, and the same with every column the
// program sends (the server's share of the program's time, like for like). The downloads run
// interleaved with the client's, at a tenth of the records and at all of them; medians are printed,
// wall and CPU, with the ratios (the client's time over the program's: the share of the client's
// throughput), the load average and the growth of the time per record from a tenth of the records
// to all of them. The upload and the download should reach at least half the client's throughput.
// Options: --records=N (10000), --rounds=R (3).
#include "BenchMeasures.h"
#include "BenchRemoteTeam.h"
#include "BenchStockClient.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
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
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

int RecordCount = 10000;
int Rounds = 3;

// The stock client as the analyst.
TCost RunClient(const TMariaDBServer& AServer, const QString& APassword, const QString& ASql) {
  return RunStockClient(AServer, QStringLiteral("anna@team"), APassword, ASql);
}

template <class TWork> TCost Measure(TWork AWork) {
  const double cpu = CPUMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  AWork();
  return {Milliseconds(start), CPUMilliseconds() - cpu};
}

TCost Medians(const std::vector<TCost>& ACosts) {
  std::vector<double> walls;
  std::vector<double> cpus;
  for (const TCost& cost : ACosts) {
    walls.push_back(cost.Wall);
    cpus.push_back(cost.CPU);
  }
  return {Median(walls), Median(cpus)};
}

// One line of figures: the program's cost against a peer's, the ratios the peer's time over
// the program's.
void PrintLine(const char* ACaption, int ARecords, const TCost& AOwn, const char* APeer,
               const TCost& APeerCost) {
  const auto rate = [ARecords](double AMs) {
    return AMs > 0 ? double(ARecords) * 1000.0 / AMs : 0;
  };
  std::printf("%-22s PEMLA %7.0f ms (CPU %7.0f) %8.0f rows/s | %-13s %7.0f ms (CPU %7.0f) "
              "%8.0f rows/s | ratio wall %.2f CPU %.2f\n",
              ACaption, AOwn.Wall, AOwn.CPU, rate(AOwn.Wall), APeer, APeerCost.Wall, APeerCost.CPU,
              rate(APeerCost.Wall), AOwn.Wall > 0 ? APeerCost.Wall / AOwn.Wall : 0,
              AOwn.CPU > 0 ? APeerCost.CPU / AOwn.CPU : 0);
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--records=")))
      RecordCount = std::max(10, argument.mid(10).toInt());
    if (argument.startsWith(QLatin1String("--rounds=")))
      Rounds = std::max(1, argument.mid(9).toInt());
  }
  const std::string loadBefore = LoadAverage();
  TBenchTeam team;
  if (const int code = team.SetUp()) return code;
  TMariaDBServer& server = team.Server;
  TRemoteProxyManager* remote = team.Remote;
  TUserProxyManager* userTables = team.UserTables;
  const QString& id = team.AnalystID;
  const QString& analystPassword = team.AnalystPassword;
  if (const int code = team.LogInAnalyst()) return code;

  auto* themes =
      dynamic_cast<TLocalUserProxy*>(userTables->GetProxyByTable(QStringLiteral("Theme")));
  QStringList ids;
  QString rowByRow;
  QString manyRows;
  // Rows per statement of the strong peer: well inside the server's packet size.
  constexpr int RowsPerStatement = 1000;
  // Row ARow (from 1) of a script that inserts RowsPerStatement rows per statement.
  const auto appendRow = [&](QString& AScript, const QString& AHead, int ARow,
                             const QString& AValues) {
    AScript +=
        (ARow % RowsPerStatement == 1 ? AHead : QStringLiteral(",")) + AValues +
        (ARow % RowsPerStatement == 0 || ARow == RecordCount ? QStringLiteral(";\n") : QString());
  };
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
    const QString values = QStringLiteral("('") + recordID + QStringLiteral("', 'T") +
                           QString::number(i) + QStringLiteral("', '") + name +
                           QStringLiteral("', NOW(), ',D0,', ',U") + id + QStringLiteral(",')");
    const QString head = QStringLiteral(
        "INSERT INTO Theme (ID, Code, Name_EN, Modified, PermRead, PermWrite) VALUES ");
    rowByRow += head + values + QStringLiteral(";\n");
    appendRow(manyRows, head, i, values);
  }
  themes->Records()->EndUpdate();
  // The same rows with every column of the table, as the program sends them: what the server
  // takes for the program's rows, by the client.
  QString allColumns;
  {
    const TFieldDefinitionList* fields = themes->FieldDefinitions();
    QStringList names;
    for (qsizetype f = 0; f < fields->Count(); ++f)
      names << fields->FieldDefinitions(f)->FieldName();
    const QString head = QStringLiteral("INSERT INTO Theme (") + names.join(QStringLiteral(", ")) +
                         QStringLiteral(") VALUES ");
    for (int i = 1; i <= RecordCount; ++i) {
      const TRecord* record = themes->Records()->GetByID(ids.at(i - 1));
      QStringList values;
      for (const QString& name : std::as_const(names))
        values << (name == QLatin1String("Modified")
                       ? QStringLiteral("NOW()")
                       : QLatin1Char('\'') +
                             record->StrValuesByName(name).replace(QLatin1Char('\''),
                                                                   QStringLiteral("''")) +
                             QLatin1Char('\''));
      appendRow(allColumns, head, i,
                QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
  }
  const auto slot = [themes](const char* AName) {
    return themes->Slots()->GetSlotByName(QLatin1String(AName));
  };
  slot("Exchange Modified Only")->SetValue(TSlot::BoolToValue(false));
  auto* table = dynamic_cast<TRemoteProxy*>(remote->GetProxyByTable(QStringLiteral("Theme")));

  // Up in two parts: a tenth first, whose download is measured before the rest goes up.
  const int small = RecordCount / 10;
  const auto upload = [&](qsizetype AFrom, qsizetype ACount) {
    slot("Upload Records")->SetValue(ids.mid(AFrom, ACount).join(QLatin1Char(',')));
    InfoCenter().ClearInfos(nullptr, -1);
    return Measure([&] { themes->UploadRecords(false); });
  };
  // Interleaved with the client's reading of the same rows.
  const auto downloads = [&](int ARecords, TCost& AOwn, TCost& AClient) {
    slot("Download Records")->SetValue(ids.mid(0, ARecords).join(QLatin1Char(',')));
    std::vector<TCost> own;
    std::vector<TCost> client;
    for (int round = 0; round < Rounds; ++round) {
      own.push_back(Measure([&] {
        table->Refresh();
        themes->DownloadRecords(false);
      }));
      client.push_back(
          RunClient(server, analystPassword, QStringLiteral("SELECT * FROM Theme;\n")));
      if (client.back().Wall < 0 || table->Records()->Count() != ARecords) return false;
    }
    AOwn = Medians(own);
    AClient = Medians(client);
    return true;
  };
  std::fprintf(stderr, "uploading and downloading\n");
  const TCost smallUpload = upload(0, small);
  TCost smallDownload;
  TCost smallClient;
  if (!downloads(small, smallDownload, smallClient)) return 1;
  const TCost restUpload = upload(small, RecordCount - small);
  const TCost ownUpload{smallUpload.Wall + restUpload.Wall, smallUpload.CPU + restUpload.CPU};
  TCost download;
  TCost clientDownload;
  if (!downloads(RecordCount, download, clientDownload)) return 1;
  const qsizetype uploaded =
      server.Query(QStringLiteral("SELECT COUNT(*) FROM pemla_data.Theme")).value(0).toLongLong();

  // The client, same rows, same views, same account: a statement per row, then many rows each.
  const QString clear = QStringLiteral("DELETE FROM Theme;\n");
  if (RunClient(server, analystPassword, clear).Wall < 0) return 1;
  const TCost oldPeer = RunClient(server, analystPassword, rowByRow);
  if (RunClient(server, analystPassword, clear).Wall < 0) return 1;
  const TCost strongPeer = RunClient(server, analystPassword, manyRows);
  if (RunClient(server, analystPassword, clear).Wall < 0) return 1;
  const TCost widePeer = RunClient(server, analystPassword, allColumns);
  if (oldPeer.Wall < 0 || strongPeer.Wall < 0 || widePeer.Wall < 0) return 1;

  std::printf("records: %d (uploaded %lld), rounds: %d, load average %s before, %s after\n",
              RecordCount, static_cast<long long>(uploaded), Rounds, loadBefore.c_str(),
              LoadAverage().c_str());
  PrintLine("upload", RecordCount, ownUpload, "mariadb multi", strongPeer);
  PrintLine("upload (all columns)", RecordCount, ownUpload, "mariadb all", widePeer);
  PrintLine("upload (earlier peer)", RecordCount, ownUpload, "mariadb rows", oldPeer);
  PrintLine("download (a tenth)", small, smallDownload, "mariadb", smallClient);
  PrintLine("download", RecordCount, download, "mariadb", clientDownload);
  const double perRecordSmall = small > 0 ? smallDownload.Wall / small : 0;
  const double perRecord = download.Wall / RecordCount;
  std::printf("download growth (time per record, all over a tenth): %.2f\n",
              perRecordSmall > 0 ? perRecord / perRecordSmall : 0);
  return uploaded == RecordCount ? 0 : 1;
}
