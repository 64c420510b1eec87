// "Exchange" > "Download Metadata" > "Full" through the program's main window on a fresh data
// folder, as an analyst of a private MariaDB server that holds 2,100 and 21,000 themes (by
// default), against the stock `mariadb` client reading the same themes through the same view as
// the same account in the same run (the server read). Each number of themes runs in a process of
// its own: the server, the data folder and the window are new for each. Printed: the download's
// wall and CPU time, the client's (median of a few reads), their ratio (the download should stay
// within 3 times the read), the load of the machine, and the growth of the time per theme from the
// fewest themes to the most (1 is linear).
// Options: --themes=N[,N...] (2100,21000), --reads=R (3).
#include "BenchMeasures.h"
#include "BenchStockClient.h"
#include "FakeManagers.h"
#include "MariaDBServer.h"
#include "TestUtils.h"

#include "core/agents/vqn_Agents.h"
#include "core/records/vqn_Records.h"
#include "data/themes/vqn_ThemeManager.h"
#include "shell/vqn_GUIFormMain.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_UserAgent.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QString AdminAccount = QStringLiteral("admin@team");
const QString AdminPassword = QStringLiteral("admin pass");
const QString AnalystAccount = QStringLiteral("anna@team");
const QString AnalystPassword = QStringLiteral("analyst pass");

// The stock client as the analyst.
TCost RunClient(const TMariaDBServer& AServer, const QString& ASql) {
  return RunStockClient(AServer, AnalystAccount, AnalystPassword, ASql);
}

void UseAccount(const QString& AAccount, const QString& APassword) {
  qputenv("PEMLA_DB_USER", AAccount.toUtf8());
  qputenv("PEMLA_DB_PASSWORD", APassword.toUtf8());
}

// Online through the window's command, the connection's question confirmed and the login given.
bool GoOnline(TGUIFormMain* AMain, TScriptedDialog& AScript, const QString& AAccount,
              const QString& APassword) {
  UseAccount(AAccount, APassword);
  AScript.Answer(QString());
  AScript.Login(AAccount, APassword);
  AMain->Action(QStringLiteral("ActionChangeNetworkConnection"))->trigger();
  QApplication::processEvents();
  const TUserAgent* user = TUserAgent::Instance();
  return user && user->GetLoggedIn();
}

void GoOffline(TGUIFormMain* AMain) {
  AMain->Action(QStringLiteral("ActionChangeNetworkConnection"))->trigger();
  QApplication::processEvents();
}

// One number of themes: the team set up, the themes made on the server, then the download and the
// client's reads measured. The exit code (77: no server here).
int RunOnce(int AThemes, int AReads) {
  QTemporaryDir home;
  qputenv("PEMLA_HOME", home.path().toUtf8());
  TDesktopSandbox sandbox;
  TServices services;
  TScopedServices scope(services);
  TMariaDBServer server;
  QString error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 77;
  }
  qputenv("PEMLA_DB_HOST", "127.0.0.1");
  qputenv("PEMLA_DB_PORT", QByteArray::number(server.Port()));
  qputenv("PEMLA_DB_NAME", "pemla");
  UseAccount(AdminAccount, AdminPassword);

  QPointer<TGUIFormMain> main = MakeGUIForm<TGUIFormMain>();
  TScriptedDialog script;
  Services().DialogPresenter = &script;
  main->show();
  auto* remote = dynamic_cast<TRemoteProxyManager*>(
      dynamic_cast<TStoreDirectory*>(Services().Stores)->RemoteManager());
  if (!remote || !remote->SetUpServer(server.Administrator(), server.Password(), AdminAccount,
                                      AdminPassword, error)) {
    std::fprintf(stderr, "setup: %s\n", qPrintable(error));
    return 1;
  }
  QString analystID;
  if (!remote->CreateAccount(AnalystAccount, AnalystPassword, QStringLiteral("analyst"), analystID,
                             error)) {
    std::fprintf(stderr, "account: %s\n", qPrintable(error));
    return 1;
  }
  remote->Disconnect();
  // The administrator makes the server's tables from the local ones.
  if (!GoOnline(main, script, AdminAccount, AdminPassword)) {
    std::fprintf(stderr, "the administrator's login failed\n");
    return 1;
  }
  main->Action(QStringLiteral("ActionUpdateRemoteTableDefinitions"))->trigger();
  GoOffline(main);

  // The analyst's themes, readable by everybody, made on the server by the client.
  const TCost made =
      RunClient(server, QStringLiteral(
                            "INSERT INTO Theme (ID, Name_EN, PermRead, PermWrite, Modified) SELECT "
                            "CONCAT('%1-', seq), CONCAT('Theme number ', seq), ',D0,', ',U%1,', "
                            "NOW() FROM seq_1_to_%2;\n")
                            .arg(analystID)
                            .arg(AThemes));
  if (made.Wall < 0) return 1;

  if (!GoOnline(main, script, AnalystAccount, AnalystPassword)) {
    std::fprintf(stderr, "the analyst's login failed\n");
    return 1;
  }
  std::fprintf(stderr, "downloading %d themes\n", AThemes);
  TCost download;
  {
    const double cpu = CPUMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    main->Action(QStringLiteral("ActionDownloadFull"))->trigger();
    QApplication::processEvents();
    download = {Milliseconds(start), CPUMilliseconds() - cpu};
  }
  const TThemeManager* themes = TThemeManager::Instance();
  const IRecordStore* local = Services().Stores->GetUserProxyByTable(QStringLiteral("Theme"));
  const qsizetype records = local && local->Records() ? local->Records()->Count() : 0;
  const qsizetype agents = themes ? themes->Agents()->Count() : 0;
  // The shipped trial theme is there besides the downloaded ones.
  if (records < AThemes || agents < AThemes) {
    std::fprintf(stderr, "downloaded %lld records, made %lld theme agents of %d\n",
                 static_cast<long long>(records), static_cast<long long>(agents), AThemes);
    return 1;
  }

  std::vector<double> walls;
  std::vector<double> cpus;
  for (int read = 0; read < AReads; ++read) {
    const TCost cost = RunClient(server, QStringLiteral("SELECT * FROM Theme;\n"));
    if (cost.Wall < 0) return 1;
    walls.push_back(cost.Wall);
    cpus.push_back(cost.CPU);
  }
  const double readWall = Median(walls);
  const double readCPU = Median(cpus);

  std::printf("themes: %d (%lld theme agents), load average %s\n", AThemes,
              static_cast<long long>(agents), LoadAverage().c_str());
  std::printf("full download  %8.0f ms (CPU %8.0f) %8.0f themes/s\n", download.Wall, download.CPU,
              download.Wall > 0 ? AThemes * 1000.0 / download.Wall : 0);
  std::printf("server read    %8.0f ms (CPU %8.0f) %8.0f themes/s (mariadb, median of %d)\n",
              readWall, readCPU, readWall > 0 ? AThemes * 1000.0 / readWall : 0, AReads);
  PrintRatios("download / server read", download.Wall, download.CPU, readWall, readCPU,
              "wall at most 3");
  PrintFigures(download.Wall, download.CPU);
  std::fflush(stdout);
  GoOffline(main);
  delete main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::vector<int> sizes{2100, 21000};
  int size = 0;
  int reads = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--themes=", 0) == 0) {
      sizes.clear();
      for (const QString& part : QString::fromStdString(argument.substr(9)).split(QLatin1Char(',')))
        if (part.toInt() > 0) sizes.push_back(part.toInt());
    } else if (argument.rfind("--size=", 0) == 0) {
      size = std::atoi(argument.c_str() + 7);
    } else if (argument.rfind("--reads=", 0) == 0) {
      reads = std::max(1, std::atoi(argument.c_str() + 8));
    }
  }
  if (size <= 0) {
    std::printf("Full metadata download against the server read; load average %s\n",
                LoadAverage().c_str());
    return RunSizesApart("--size=", sizes, {"--reads=" + std::to_string(reads)},
                         "the full metadata download", "theme", "1");
  }
  QApplication app(argc, argv);
  return RunOnce(size, reads);
}
