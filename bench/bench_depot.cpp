// Shares a library file of 1 and of 5 MB (by default) through the depot of a private MariaDB server
// as an analyst: uploaded (zipped alone into the "File" column) and downloaded (read and unzipped
// into another library folder), against the stock `mariadb` client storing and reading the same
// archive bytes through the same view as the same account, in the same run. Prints both
// throughputs and their ratios; each should reach at least half the client's.
// Also the ratios in wall and CPU time (ours: this process; the client: its process; the server's
// work counts on neither side) and the load. Given several sizes, each runs in a process of its own
// (with a server of its own) and the growth of our time per megabyte follows.
// Options: --mb=N[,N...] (1,5), --repeat=N (3, the best run counts).
#include "BenchMeasures.h"
#include "BenchRemoteTeam.h"
#include "TestUtils.h"

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "storage/admin/vqn_DepotAgent.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_LocalUserProxy.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

// A resource of the benchmark: its folder slot as the real resources name it.
class TBenchLibrary : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TBenchLibrary(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  static inline QString NextFolder;

protected:
  void CreateSlots() override {
    TAgent::CreateSlots();
    FSlots->AddSlotFolder(QStringLiteral("Resource Folder"), QStringLiteral("Resource Folder"),
                          NextFolder, true);
  }
};

const TAgentClass* TBenchLibrary::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TBenchLibrary, TAgent>();
  return cls;
}

// Stands for the resource manager, which the depot finds by its class name.
class TBenchResources : public TAgentManager {
  PEMLA_AGENT_CLASS
public:
  explicit TBenchResources(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

protected:
  void InitializeProperties() override {
    TAgentManager::InitializeProperties();
    FDefTable = QStringLiteral("Resource");
    FRootClass = TBenchLibrary::StaticAgentClass();
  }
  TAgent* CreateAgent(TRecord* ADefinition) override {
    return ::MakeAgent<TBenchLibrary>(DefinitionArgs(ADefinition));
  }
};

const TAgentClass* TBenchResources::StaticAgentClass() {
  static const TAgentClass* cls = [] {
    AgentClasses().Register(QStringLiteral("TResourceManager"),
                            TAgentManager::StaticAgentClass()->Name(), {});
    return AgentClasses().Register(
        QStringLiteral("TBenchResources"), QStringLiteral("TResourceManager"),
        [](const TAgentCreateArgs& AArgs) -> TAgent* { return new TBenchResources(AArgs); });
  }();
  return cls;
}

namespace {

int Megabytes = 5;
int Repeat = 3;

// The stock client as the analyst, fed the statements; the milliseconds it took, -1 on failure.
// ACPU, when given, gets the client's CPU milliseconds.
double RunClient(const TMariaDBServer& AServer, const QString& APassword, const QByteArray& ASql,
                 double* ACPU = nullptr) {
  const double childrenCPU = ChildrenCPUMilliseconds();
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
                QStringLiteral("--compress"), QStringLiteral("--max-allowed-packet=64M"),
                QStringLiteral("--database=pemla")});
  client.write(ASql);
  client.closeWriteChannel();
  if (!client.waitForFinished(600000) || client.exitCode() != 0) {
    std::fprintf(stderr, "mariadb: %s\n", client.readAllStandardError().constData());
    return -1;
  }
  const double elapsed = double(clock.elapsed());
  if (ACPU) *ACPU = ChildrenCPUMilliseconds() - childrenCPU;
  return elapsed;
}

// A monthly CSV table of that size, as a resource file holds.
QByteArray ResourceBytes(qint64 ASize) {
  QByteArray bytes;
  bytes.reserve(ASize + 64);
  bytes += "Date;Series A;Series B;Series C\r\n";
  for (int row = 0; bytes.size() < ASize; ++row)
    bytes += QByteArray::number(1950 + row / 12) + '-' + QByteArray::number(row % 12 + 1) + ';' +
             QByteArray::number(row * 37 % 100003) + ",25;" + QByteArray::number(row * 91 % 7919) +
             ",5;" + QByteArray::number(row % 977) + "\r\n";
  bytes.truncate(ASize);
  return bytes;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<int> sizes{1, 5};
  std::vector<std::string> others;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--mb="))) {
      sizes.clear();
      for (const QString& size : argument.mid(5).split(QLatin1Char(',')))
        sizes.push_back(std::max(1, size.toInt()));
      continue;
    }
    others.push_back(argv[i]);
    if (argument.startsWith(QLatin1String("--repeat=")))
      Repeat = std::max(1, argument.mid(9).toInt());
  }
  if (sizes.size() > 1) {
    const int result =
        RunSizesApart("--mb=", sizes, others, "the depot's upload and download", "MB");
    PrintLoad();
    return result;
  }
  Megabytes = sizes.front();
  TBenchTeam team;
  if (const int code = team.SetUp()) return code;
  TMariaDBServer& server = team.Server;
  TRemoteProxyManager* remote = team.Remote;
  TUserProxyManager* userTables = team.UserTables;
  const QString& id = team.AnalystID;
  const QString& analystPassword = team.AnalystPassword;
  TSystemAgent* system = team.System;
  const QTemporaryDir& home = team.Home;
  const QString resourceID = id + QStringLiteral("-1");
  // The analyst's own library, made through his view: the server takes a library's files only
  // from those who may write it.
  QString output;
  if (!server.RunClient(QStringLiteral("anna@team"), analystPassword,
                        QStringLiteral("INSERT INTO Resource (ID, Name_EN, PermRead, PermWrite, "
                                       "PermWriteLib) VALUES ('") +
                            resourceID + QStringLiteral("', 'Bench', ',D0,', ',U") + id +
                            QStringLiteral(",', ',U") + id + QStringLiteral(",')"),
                        output)) {
    std::fprintf(stderr, "library: %s\n", qPrintable(output));
    return 1;
  }
  if (const int code = team.LogInAnalyst()) return code;

  auto* resources = userTables->GetProxyByTable(QStringLiteral("Resource"));
  TRecord* definition =
      resources->Records()->AddRecordCopy(resources->FieldDefinitions()->Defaults());
  definition->SetID(resourceID);
  definition->SetValuesByName(QStringLiteral("Name_EN"), QStringLiteral("Bench"));
  definition->SetPermRead(QStringLiteral(",D0,"));
  definition->SetValuesByName(QStringLiteral("PermWriteLib"),
                              QStringLiteral(",U") + id + QLatin1Char(','));
  const QString upFolder = home.path() + QStringLiteral("/up");
  const QString downFolder = home.path() + QStringLiteral("/down");
  QDir().mkpath(upFolder);
  QDir().mkpath(downFolder);
  TBenchLibrary::NextFolder = upFolder;
  MakeAgent<TBenchResources>({.Owner = team.Container.get()})->CompileDefinitions();
  auto* depot = MakeAgent<TDepotAgent>({.Owner = team.Container.get()});
  depot->RebuildLibraryBlocks();
  if (depot->Blocks().empty()) {
    std::fprintf(stderr, "no library\n");
    return 1;
  }
  const TLibraryBlock& block = *depot->Blocks().front();
  const QString name = QStringLiteral("2023-Q4=bench.csv");
  const QByteArray content = ResourceBytes(qint64(Megabytes) * 1024 * 1024);
  {
    QFile file(upFolder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write(content);
  }
  auto* store = dynamic_cast<TRemoteProxy*>(remote->GetProxyByTable(QStringLiteral("Depot")));
  const auto slot = [depot](const QString& AName) { return depot->Slots()->GetSlotByName(AName); };
  slot(QStringLiteral("Transfer Modified Only"))->SetVBoolean(false);

  TTiming upload, download;
  QByteArray archive;
  for (int run = 0; run < Repeat; ++run) {
    InfoCenter().ClearInfos(nullptr, -1);
    slot(QStringLiteral("Source"))->SetVBoolean(false);
    depot->RefreshUpload();
    slot(block.LocalSlot)->CheckAll(true);
    upload.Measure([&] { depot->UploadFiles(0); });
    if (InfoCenter().FailedCount() > 0 || InfoCenter().SkippedCount() > 0) {
      std::fprintf(stderr, "upload failed: %s\n",
                   qPrintable(InfoCenter().Infos(InfoCenter().Count() - 1)->FreeText()));
      return 1;
    }
    // Downloaded into another library folder.
    if (TSlot* folder = block.Library->Slots()->GetSlotByName(QStringLiteral("Resource Folder")))
      folder->SetVFolder(downFolder);
    QFile::remove(downFolder + QLatin1Char('/') + name);
    slot(QStringLiteral("Source"))->SetVBoolean(true);
    store->ReadRecords();
    slot(block.RemoteSlot)->CheckAll(true);
    download.Measure([&] { depot->DownloadFiles(0); });
    QFile copy(downFolder + QLatin1Char('/') + name);
    if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != content) {
      std::fprintf(stderr, "download differs\n");
      return 1;
    }
    if (TSlot* folder = block.Library->Slots()->GetSlotByName(QStringLiteral("Resource Folder")))
      folder->SetVFolder(upFolder);
  }
  QFile zipped(system->TemporaryFolder() + QStringLiteral("/upload.zip"));
  if (zipped.open(QIODevice::ReadOnly)) archive = zipped.readAll();

  // The client stores and reads the same archive bytes through the same view.
  const QByteArray insert = "INSERT INTO Depot (Name, TableID, RecordID, UserID, PermRead, "
                            "PermWrite, File) VALUES ('client.csv', '49', '" +
                            resourceID.toUtf8() + "', '" + id.toUtf8() + "', ',D0,', ',U" +
                            id.toUtf8() + ",', 0x" + archive.toHex() + ");\n";
  const QByteArray select = "SELECT File FROM Depot WHERE Name='client.csv';\n";
  TTiming clientUpload, clientDownload;
  for (int run = 0; run < Repeat; ++run) {
    if (RunClient(server, analystPassword, "DELETE FROM Depot WHERE Name='client.csv';\n") < 0)
      return 1;
    double upCPU = 0, downCPU = 0;
    const double up = RunClient(server, analystPassword, insert, &upCPU);
    const double down = RunClient(server, analystPassword, select, &downCPU);
    if (up < 0 || down < 0) return 1;
    clientUpload.Wall = std::min(clientUpload.Wall, up);
    clientUpload.CPU = std::min(clientUpload.CPU, upCPU);
    clientDownload.Wall = std::min(clientDownload.Wall, down);
    clientDownload.CPU = std::min(clientDownload.CPU, downCPU);
  }

  const double megabytes = double(content.size()) / 1048576.0;
  const auto rate = [megabytes](double AMs) { return AMs > 0 ? megabytes * 1000.0 / AMs : 0.0; };
  std::printf("file: %.1f MB, archive %lld bytes, best of %d\n", megabytes,
              static_cast<long long>(archive.size()), Repeat);
  std::printf(
      "upload:   PEMLA %7.0f ms %7.1f MB/s | mariadb %7.0f ms %7.1f MB/s | throughput ratio %.2f\n",
      upload.Wall, rate(upload.Wall), clientUpload.Wall, rate(clientUpload.Wall),
      rate(upload.Wall) / rate(clientUpload.Wall));
  std::printf(
      "download: PEMLA %7.0f ms %7.1f MB/s | mariadb %7.0f ms %7.1f MB/s | throughput ratio %.2f\n",
      download.Wall, rate(download.Wall), clientDownload.Wall, rate(clientDownload.Wall),
      rate(download.Wall) / rate(clientDownload.Wall));
  PrintRatios("upload time PEMLA/mariadb", upload.Wall, upload.CPU, clientUpload.Wall,
              clientUpload.CPU);
  PrintRatios("download time PEMLA/mariadb", download.Wall, download.CPU, clientDownload.Wall,
              clientDownload.CPU);
  PrintLoad();
  PrintFigures(upload.Wall + download.Wall, upload.CPU + download.CPU);
  return 0;
}
