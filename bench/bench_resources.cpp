// Reads a resource package of monthly series from CSV files into the data items' series, and
// measures it against our own CSV reader parsing the same files alone, in the same run.
// Each side's figure is the median of --iterations passes, wall and CPU; printed are the ratios and
// the load. Given several numbers of series, each runs in a process of its own, three times in
// turn, and the growth of the package read's time per series follows from each size's fastest.
// Options: --series=N[,N...] (200,1000, split over two package members), --years=Y (40),
// --iterations=K (5).
#include "BenchMeasures.h"
#include "BenchResourceFiles.h"
#include "FakeServices.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/files/vqn_CSV.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// These values are the defaults; main replaces SeriesCount with the one size this process
// measures, and clamps the other two to at least 1, so there is always a pass to take a median of.
int SeriesCount = 1000;
int YearCount = 40;
int IterationCount = 5;

// One object plays both the project and its lookup of resource editions. Master and Member stay
// empty until main gives them their files and version blocks, which has to happen before the first
// import.
class TProject : public IProjectAgent, public IResourceEditions {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2015; }
  int GetCSAMethod() const override { return 1; }
  int GetPAMethod() const override { return 1; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
  // The IDs are those of the two resource records made in main; any other ID gives nullptr. The
  // const_casts are needed because the lookup is const but hands out editions that can be changed.
  IResourceEdition* ResourceEditionByID(const QString& AID) const override {
    return AID == QLatin1String("1")   ? const_cast<TEdition*>(&Master)
           : AID == QLatin1String("2") ? const_cast<TEdition*>(&Member)
                                       : nullptr;
  }
  TEdition Master;
  TEdition Member;
};

class TProjects : public IProjectManager {
public:
  IProjectAgent* ActiveProjectAgent() const override { return const_cast<TProject*>(&Project); }
  TProject Project;
};

// A data item that reads its series of the named resource, as data items do.
class TItem : public TAgent, public IDataItemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TItem(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  QString GetItemID() const override { return ID(); }
  QString GetItemCode() const override { return Name(); }
  // The message's text carries a resource ID, and entries of another resource are skipped. An item
  // that holds series 7 (resource 1) and 507 (resource 2) reads just the first when the text is
  // "1". Every message, this one included, then goes on to the base class.
  void MessageHandler(TAgentMessage& AMessage) override {
    if (AMessage.ID == msgImportResourceData)
      for (std::size_t i = 0; i < Blocks.size(); ++i) {
        if (ResourceIDs[i] != AMessage.Text1) continue;
        TResourceAgent* resource =
            TResourceManager::Instance()->GetResourceAgentByID(ResourceIDs[i]);
        const QString error = resource->ReadSeries(Series[i], Blocks[i].get(), Span);
        // A failed read is reported and the loop goes on, so one bad series does not keep the
        // item's others from being read.
        if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
      }
    TAgent::MessageHandler(AMessage);
  }
  // Blocks, Series and ResourceIDs run in parallel: entry i of each describes the same series, so
  // they must grow together. The item owns its blocks, while the series are plain pointers into
  // the package built in main.
  std::vector<std::unique_ptr<TBenchBlock>> Blocks;
  std::vector<TSeries*> Series;
  QStringList ResourceIDs;
  const TTimeSpan* Span{nullptr};
};

const TAgentClass* TItem::StaticAgentClass() {
  // The static local makes the registration run once, at the first call; later calls return the
  // same class.
  static const TAgentClass* cls = RegisterAgentClass<TItem, TAgent>();
  return cls;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{200, 1000};
  std::vector<std::string> others;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--series=", 9) == 0) {
      sizes.clear();
      for (const QString& size : QString::fromLocal8Bit(argv[i] + 9).split(QLatin1Char(',')))
        sizes.push_back(std::max(2, size.toInt()));
      continue;
    }
    // Options other than the sizes are kept as typed, to be handed on with each size when several
    // are run.
    others.push_back(argv[i]);
    if (std::strncmp(argv[i], "--years=", 8) == 0)
      YearCount = std::max(1, std::atoi(argv[i] + 8));
    else if (std::strncmp(argv[i], "--iterations=", 13) == 0)
      IterationCount = std::max(1, std::atoi(argv[i] + 13));
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  // With several sizes this process measures nothing itself; the code below runs where a single
  // size is given.
  if (sizes.size() > 1) {
    const int result =
        RunSizesApart("--series=", sizes, others, "the package read", "series", nullptr, 3);
    PrintLoad();
    return result;
  }
  SeriesCount = sizes.front();
  QCoreApplication application(argc, argv);
  QTemporaryDir home;
  // The temporary folder is removed when home is destroyed. It is declared ahead of the stores and
  // agents, so it outlasts them.
  qputenv("PEMLA_HOME", home.path().toUtf8());

  TFixedClock clock;
  TProjects projects;
  TFakeStoreDirectory stores;
  TFakeRecordStore frequencies(QStringLiteral("Frequency"), 12);
  frequencies.DefineFields({"ID", "DefCode", "Name_EN"});
  for (const char* id : {"0", "1", "2", "3"})
    frequencies.AddRecord({id, id, id});
  TFakeRecordStore types(QStringLiteral("DataFileType"), 68);
  types.DefineFields({"ID", "DefCode", "Name_EN"});
  types.AddRecord({"1", "CSV", "Text"});
  TFakeRecordStore resources(QStringLiteral("Resource"), 49);
  resources.DefineFields({"ID", "DefCode", "Name_EN", "AuthorityID", "FrequencyID", "Registry"});
  resources.AddRecord({"1", "mm", "Monthly master", "", "3", ""});
  resources.AddRecord({"2", "mx", "Monthly member", "", "3", ""});
  stores.LocalStores.insert(QStringLiteral("Frequency"), &frequencies);
  stores.LocalStores.insert(QStringLiteral("DataFileType"), &types);
  stores.LocalStores.insert(QStringLiteral("Resource"), &resources);
  stores.UserStores.insert(QStringLiteral("Resource"), &resources);

  const int lastYear = 2024;
  TTimeAxis axis;
  // With 40 years the span runs from 1 January 1985 to 31 December 2024, which is the 480 months
  // written to the files below.
  axis.SetTotalSpan(EncodeDate(lastYear - YearCount + 1, 1, 1), EncodeDate(lastYear, 12, 31));
  TServices services;
  services.Clock = &clock;
  services.Stores = &stores;
  services.ProjectManager = &projects;
  services.TimeAxis = &axis;
  const TScopedServices scope(services);

  auto container = std::make_unique<TAgentContainer>();
  MessageCenter().SetDirectory(container.get());
  auto* manager = MakeAgent<TResourceManager>({.Owner = container.get()});
  manager->Slots()->GetSlotByName(QStringLiteral("Resource Library"))->SetVFolder(home.path());
  manager->Slots()->GetSlotByName(QStringLiteral("ReadWrite Packages"))->SetVBoolean(true);
  // The two IDs are those of the resource records above; the agents fetched next are looked up by
  // the same IDs.
  manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("1,2"));
  TResourceAgent* master = manager->GetResourceAgentByID(QStringLiteral("1"));
  TResourceAgent* member = manager->GetResourceAgentByID(QStringLiteral("2"));
  member->Slots()
      ->GetSlotByName(QStringLiteral("Resource Overload"))
      ->SetValue(QStringLiteral("1"));
  // Master and member get the same file layout, since both files are written by the same function.
  for (TResourceAgent* resource : {master, member}) {
    TVersionBlock* version = resource->Version(0);
    const auto set = [version](const char* ABase, const QString& AValue) {
      version->GetSlotByName(QLatin1String(ABase))->SetValue(AValue);
    };
    set("Resource File Type", QStringLiteral("1"));
    set("Resource Orientation", QStringLiteral("1"));
    set("Resource Start Col", QStringLiteral("B"));
    set("Resource Start Year", QString::number(lastYear - YearCount + 1));
  }
  const int months = YearCount * 12;
  // An odd count leaves the extra series to the member: 201 series split into 100 and 101.
  const int half = SeriesCount / 2;
  TProject& project = projects.Project;
  project.Master.File = master->Folder() + QStringLiteral("/2024-M05=mm.csv");
  project.Master.VersionBlock = master->Version(0);
  // The member's file lies in the master's folder too, and the two names differ just in the
  // resource's code, mm or mx.
  project.Member.File = master->Folder() + QStringLiteral("/2024-M05=mx.csv");
  project.Member.VersionBlock = member->Version(0);
  // The folder must exist before the files are written, as opening a file for writing does not
  // create its directories.
  QDir().mkpath(master->Folder());
  WriteSeriesFile(project.Master.File, 0, half, months);
  WriteSeriesFile(project.Member.File, half, SeriesCount - half, months);

  // Ten data items share the series.
  TBenchTimeDataHost host(&axis);
  TSeriesPackageList packages(&host);
  TSeriesPackage* package = packages.AddPackage();
  std::vector<TItem*> items;
  for (int i = 0; i < 10; ++i)
    items.push_back(
        MakeAgent<TItem>({.Owner = container.get(), .IntraClassName = QString::number(i)}));
  // Series are dealt out in turn, so each item mixes both files. With 1,000 series, 437 and 937
  // both go to item 7, the first from the master's file and the second from the member's.
  for (int s = 0; s < SeriesCount; ++s) {
    TItem* item = items[std::size_t(s % 10)];
    auto block = std::make_unique<TBenchBlock>();
    block->Code = QLatin1Char('S') + QString::number(s);
    // The block points into the project held by projects, which is declared before the container
    // and so outlives the items.
    block->EditionOf = s < half ? &project.Master : &project.Member;
    item->Blocks.push_back(std::move(block));
    item->Series.push_back(package->AddSeries(
        new TSeries(package, QString::number(s), QString(), 1, 0, FrequencyMonth, 2015, 0, 0, 0)));
    item->ResourceIDs << (s < half ? QStringLiteral("1") : QStringLiteral("2"));
    item->Span = axis.TotalSpan();
  }

  QObject sender;
  TMessenger outside(&sender);
  TPassTimes readerTimes, packageTimes;
  // Reader and package take turns within each pass, so a slow spell of the machine tends to fall
  // on both sides.
  for (int k = 0; k < IterationCount; ++k) {
    readerTimes.Add(MeasuredPasses(1, [&] {
      for (const QString& file : {project.Master.File, project.Member.File}) {
        // A fresh table for each file puts its allocation and release inside the measured time.
        TCSVFile table;
        table.LoadFromFile(file, true, true);
        if (table.Count() == 0) std::fprintf(stderr, "nothing read from %s\n", qPrintable(file));
      }
    }));
    // The caches forget their files, so the package reads them again.
    outside.Send(msgRefresh, master);
    // Both refreshes stay outside the measured call, so their cost does not count as reading.
    outside.Send(msgRefresh, member);
    packageTimes.Add(MeasuredPasses(1, [&] {
      outside.Send(msgImportResourceData, manager, -1, -1, nullptr, QStringLiteral("1"));
    }));
  }
  TSeries* last = items.back()->Series.back();
  // With 1,000 series over 40 years this is cell 479 of series 999, which belongs to the member,
  // so the check also covers the second file.
  if (!last->Cells(months - 1).Valid()) std::fprintf(stderr, "the last value was not read\n");
  std::printf("series %d, months %d, files 2\n", SeriesCount, months);
  std::printf("csv reader alone: %.1f ms, CPU %.1f ms\npackage read:     %.1f ms, CPU %.1f ms\n",
              readerTimes.MedianWall(), readerTimes.MedianCPU(), packageTimes.MedianWall(),
              packageTimes.MedianCPU());
  // The ratios compare the medians of each side, not the passes pair by pair. The bound is passed
  // as text, and the exit code does not depend on it.
  PrintRatios("package read / csv reader", packageTimes.MedianWall(), packageTimes.MedianCPU(),
              readerTimes.MedianWall(), readerTimes.MedianCPU(), "at most 3");
  PrintLoad();
  PrintFigures(packageTimes.MedianWall(), packageTimes.MedianCPU());
  // The agents go while the services, stores and project they were given are still alive. The
  // pointers in items and the version blocks in the editions dangle from here on and must not be
  // used.
  container.reset();
  // The message center holds a plain pointer to the container, so it is cleared once the container
  // is gone.
  MessageCenter().SetDirectory(nullptr);
  return 0;
}
