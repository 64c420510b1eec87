// Opens a project of data items and loads all their resources, and measures it against our CSV
// reader parsing the same resource file alone, in the same run; then sets the memory the run
// took against the size of the series cells it filled.
// Like against like: the first load is the first thing the process reads, so it is set against
// the reader in a process of its own (this program with --read-only=FILE, the best of three);
// a load that reads the file again is set against the reader in this process, where the memory
// both use has been mapped before.
// Options: --items=N (200), --years=Y (40).
#include "BenchResourceFiles.h"
#include "FakeServices.h"

#include "all_Text.h"
#include "vqn_CSV.h"
#include "vqn_Containers.h"
#include "vqn_DataItem.h"
#include "vqn_DataItemManager.h"
#include "vqn_MessageIDs.h"
#include "vqn_Messages.h"
#include "vqn_ResourceAgent.h"
#include "vqn_ResourceManager.h"
#include "vqn_Series.h"
#include "vqn_SlotLists.h"
#include "vqn_ThemeManager.h"
#include "vqn_TimeAxis.h"
#include "vqn_TimeData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

int ItemCount = 200;
int YearCount = 40;

class TProject : public IProjectAgent, public IResourceEditions {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2015; }
  int GetCSAMethod() const override { return 1; }
  int GetPAMethod() const override { return 1; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
  IResourceEdition* ResourceEditionByID(const QString& AID) const override {
    return AID == QLatin1String("1") ? const_cast<TEdition*>(&Edition) : nullptr;
  }
  TEdition Edition;
};

class TProjects : public IProjectManager {
public:
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    return AIndex == 0 ? const_cast<TProject*>(&Project) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override { return const_cast<TProject*>(&Project); }
  TProject Project;
};

// A store of code records: ID, DefCode and name, one record per ID.
std::unique_ptr<TFakeRecordStore> CodeStore(const char* ATable, qint32 AID, std::initializer_list<const char*> AIDs) {
  auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID);
  store->DefineFields({"ID", "DefCode", "Name_EN", "Code"});
  for (const char* id : AIDs) store->AddRecord({id, id, id, id});
  return store;
}

// Resident memory of the process in bytes.
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

double Milliseconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - AStart).count();
}

// Milliseconds our CSV reader takes to parse AFile.
double ReadAlone(const QString& AFile) {
  const auto start = std::chrono::steady_clock::now();
  TCSVFile table;
  table.LoadFromFile(AFile, true, true);
  const double elapsed = Milliseconds(start);
  if (table.Count() != ItemCount) std::fprintf(stderr, "the reader found %d lines\n", int(table.Count()));
  return elapsed;
}

// The reader's time in a fresh process: the best of three.
double ReadAloneFresh(const QString& AFile) {
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--items=%1").arg(ItemCount), QStringLiteral("--read-only=") + AFile});
    bool ok = false;
    double elapsed = 0;
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
      elapsed = process.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok) {
      std::fprintf(stderr, "the reader's own process failed\n");
      std::exit(1);
    }
    best = std::min(best, elapsed);
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--read-only=", 12) == 0) {
      std::printf("%.3f\n", ReadAlone(QString::fromLocal8Bit(argv[i] + 12)));
      return 0;
    }
    if (std::strncmp(argv[i], "--items=", 8) == 0)
      ItemCount = std::max(1, std::atoi(argv[i] + 8));
    else if (std::strncmp(argv[i], "--years=", 8) == 0)
      YearCount = std::max(1, std::atoi(argv[i] + 8));
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  QCoreApplication application(argc, argv);
  QTemporaryDir home;
  qputenv("PEMLA_HOME", home.path().toUtf8());

  TFixedClock clock;
  TProjects projects;
  TFakeStoreDirectory stores;
  std::vector<std::unique_ptr<TFakeRecordStore>> tables;
  const auto local = [&](std::unique_ptr<TFakeRecordStore> AStore) {
    stores.LocalStores.insert(AStore->GetTableName(), AStore.get());
    tables.push_back(std::move(AStore));
  };
  local(CodeStore("Frequency", 12, {"0", "1", "2", "3"}));
  local(CodeStore("DataFileType", 68, {"1"}));
  local(CodeStore("TimeSpan", 30, {"0", "1", "2"}));
  local(CodeStore("CSAType", 7, {"0", "1", "2", "3"}));
  local(CodeStore("SeriesType", 26, {"1", "2", "3"}));
  local(CodeStore("DisplayType", 9, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  local(CodeStore("ActivityType", 0, {"0", "1", "2", "3"}));
  local(CodeStore("DeflatorType", 8, {"0", "1", "2"}));
  auto activities = std::make_unique<TFakeRecordStore>(QStringLiteral("Activity"), 35);
  activities->DefineFields({"ID", "Name_EN", "ActivityTypeID", "StockFlowTypeID"});
  activities->AddRecord({"1", "Value flow", "0", "2"});
  local(std::move(activities));
  const auto user = [&](const char* ATable, qint32 AID, std::initializer_list<const char*> AFields) {
    auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID, TFakeRecordStore::TKind::LocalUser);
    store->DefineFields(AFields);
    TFakeRecordStore* result = store.get();
    stores.UserStores.insert(store->GetTableName(), result);
    tables.push_back(std::move(store));
    return result;
  };
  TFakeRecordStore* resources = user("Resource", 49, {"ID", "DefCode", "Name_EN", "AuthorityID", "FrequencyID", "Registry"});
  resources->AddRecord({"1", "mm", "Monthly", "", "3", ""});
  TFakeRecordStore* items = user("DataItem", 43, {"ID", "Name_EN", "ActivityID", "DeflatorTypeID", "Registry"});
  TFakeRecordStore* locators = user("SeriesLocator", 76, {"ID", "ItemID", "ResourceID", "FrequencyID", "Registry", "Version"});
  TFakeRecordStore* themes = user("Theme", 55, {"ID", "Name_EN", "Registry"});
  QByteArray all;
  const QByteArray monthly = "<sn>TimeData Top Frequency</sn><si>0</si><sv>3</sv>";
  for (int i = 0; i < ItemCount; ++i) {
    const QByteArray id = QByteArray::number(i + 1);
    const QByteArray registry = "0,0,1,0,1,S" + QByteArray::number(i) + ",,0,0,0,0";
    items->AddRecord({id.constData(), id.constData(), "1", "0", monthly.constData()});
    locators->AddRecord({id.constData(), id.constData(), "1", "3", registry.constData(), "1"});
    all += (i ? "," : "") + id;
  }
  const QByteArray theme = "<sn>Items</sn><si>0</si><sv>" + all + "</sv>";
  themes->AddRecord({"1", "All", theme.constData()});

  const int lastYear = 2024;
  TTimeAxis axis;
  axis.SetTotalSpan(EncodeDate(lastYear - YearCount + 1, 1, 1), EncodeDate(lastYear, 12, 31));
  TFakeUserAgent userAgent(QStringLiteral("1"));
  TServices services;
  services.Clock = &clock;
  services.Stores = &stores;
  services.ProjectManager = &projects;
  services.TimeAxis = &axis;
  services.UserAgent = &userAgent;
  const TScopedServices scope(services);

  auto container = std::make_unique<TAgentContainer>();
  MessageCenter().SetDirectory(container.get());
  auto* resourceManager = MakeAgent<TResourceManager>({.Owner = container.get()});
  resourceManager->Slots()->GetSlotByName(QStringLiteral("Resource Library"))->SetVFolder(home.path());
  resourceManager->Slots()->GetSlotByName(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("1"));
  TResourceAgent* resource = resourceManager->GetResourceAgentByID(QStringLiteral("1"));
  TVersionBlock* version = resource->Version(0);
  const auto set = [version](const char* ABase, const QString& AValue) {
    version->GetSlotByName(QLatin1String(ABase))->SetValue(AValue);
  };
  set("Resource File Type", QStringLiteral("1"));
  set("Resource Orientation", QStringLiteral("1"));
  set("Resource Start Col", QStringLiteral("B"));
  set("Resource Start Year", QString::number(lastYear - YearCount + 1));
  const int months = YearCount * 12;
  TProject& project = projects.Project;
  project.Edition.File = resource->Folder() + QStringLiteral("/2024-M05=mm.csv");
  project.Edition.VersionBlock = version;
  QDir().mkpath(resource->Folder());
  WriteSeriesFile(project.Edition.File, 0, ItemCount, months);

  const double reader = ReadAloneFresh(project.Edition.File);

  const double before = ResidentBytes();
  auto start = std::chrono::steady_clock::now();
  auto* itemManager = MakeAgent<TDataItemManager>({.Owner = container.get()});
  auto* themeManager = MakeAgent<TThemeManager>({.Owner = container.get()});
  themeManager->Slots()->GetSlotByName(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("1"));
  const double made = Milliseconds(start);
  if (itemManager->Agents()->Count() != ItemCount)
    std::fprintf(stderr, "%d items made\n", int(itemManager->Agents()->Count()));

  QObject sender;
  TMessenger outside(&sender);
  const auto toItems = [&](qint32 AMessageID, qint32 AOption1, qint32 AOption2) {
    outside.Compose(AMessageID, AOption1, AOption2);
    outside.AddressManagedAgents(TContact(itemManager));
    outside.Send();
  };
  start = std::chrono::steady_clock::now();
  toItems(msgOpenProject, 0, 0);
  const double opened = Milliseconds(start);
  start = std::chrono::steady_clock::now();
  toItems(msgLoadResources, -1, -1);
  const double loaded = Milliseconds(start);
  // Once more, the file unchanged: the deriving alone.
  start = std::chrono::steady_clock::now();
  toItems(msgLoadResources, -1, -1);
  const double derived = Milliseconds(start);
  const double after = ResidentBytes();
  // And with the file changed, so that it is read again, against the reader in this process. The
  // first such load reads into fresh memory (the old contents stay until the new ones are read);
  // the second reuses what the first gave back, as the reader does.
  double reloaded = 0;
  for (int k = 0; k < 2; ++k) {
    QFile touched(project.Edition.File);
    if (!touched.open(QIODevice::ReadWrite) ||
        !touched.setFileTime(QFileInfo(touched).lastModified().addSecs(2), QFileDevice::FileModificationTime))
      std::fprintf(stderr, "could not mark the resource file changed\n");
    touched.close();
    start = std::chrono::steady_clock::now();
    toItems(msgLoadResources, -1, -1);
    reloaded = Milliseconds(start);
  }
  double warmReader = 1e300;
  for (int k = 0; k < 3; ++k) warmReader = std::min(warmReader, ReadAlone(project.Edition.File));

  std::size_t cells = 0;
  int series = 0;
  for (qsizetype i = 0; i < itemManager->Agents()->Count(); ++i) {
    const auto* item = dynamic_cast<const TDataItem*>(itemManager->Agents()->GetAgent(i));
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    for (qsizetype s = 0; package && s < package->SeriesCount(); ++s) {
      cells += package->Series(s)->CellMemory();
      ++series;
    }
  }
  const auto* lastItem = dynamic_cast<const TDataItem*>(itemManager->Agents()->GetAgent(ItemCount - 1));
  TSeries* years = lastItem ? lastItem->ItemTimeData()->ActivePackage()->FetchSeries(0, 1, 0, 0, QString()) : nullptr;
  if (!years || !years->Cells(YearCount - 1).Valid()) std::fprintf(stderr, "the last year was not derived\n");

  std::printf("items %d, months %d, series %d, one resource file\n", ItemCount, months, series);
  std::printf("csv reader alone:      %.1f ms in a process of its own, %.1f ms here after the loads\n", reader,
              warmReader);
  std::printf("items made:            %.1f ms\n", made);
  std::printf("project opened:        %.1f ms\n", opened);
  std::printf("all resources loaded:  %.1f ms\n", loaded);
  std::printf("loaded again:          %.1f ms (the file unchanged: deriving alone)\n", derived);
  std::printf("loaded, file changed:  %.1f ms (the file read again)\n", reloaded);
  std::printf("ratio open+load/read:  %.2f (target at most 3; both the first read of their process)\n",
              (opened + loaded) / reader);
  std::printf("ratio reload/read:     %.2f (both reading into memory mapped before)\n", reloaded / warmReader);
  std::printf("series cells:          %.1f MB\n", double(cells) / 1048576.0);
  std::printf("memory taken:          %.1f MB (items, slots and cells)\n", (after - before) / 1048576.0);
  std::printf("memory / cells:        %.2f (target at most 2)\n", (after - before) / double(cells));
  container.reset();
  MessageCenter().SetDirectory(nullptr);
  return 0;
}
