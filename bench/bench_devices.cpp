// Times the devices' calculations against NumPy programs in bench/peers that do the same arithmetic
// vectorised, in the same run, and checks every cell of ours against the peer's.
//   bench_devices [--part=prism] [--components=50,200] [--years=30] [--rounds=5] [--repeat=9]
//   [--check]
//                 [--python=/usr/bin/python3] [--peers=DIR] [--no-peer]
// Each part builds its world of data items once, then in each of --rounds rounds runs its
// calculation --repeat times and its peer (a process of its own) as often, so that both sides meet
// the same load of a shared machine, each side after a pass of its own that is not counted (the
// warm pass); it compares the results cell by cell (1e-9). Of all
// repetitions the median wall and CPU time of each side are kept, and the best. The ratios ours /
// peer of every part come last. With --check only the values are compared (one round, one
// repetition). Exit code: 0 when every cell matches, 1 on a mismatch or failure, 77 when a peer
// cannot run (no script or no NumPy).
// CPU time is that of the whole process, all threads, for either side. Given several numbers of
// components, each runs in a process of its own, three times in turn, and the growth of the time
// per component follows from each size's fastest process.
//
// prism: a prism device over a master and --components components (every fifth negative) with
// nominal levels, volume indices and volume rates in every CSA type at years, half-years and
// quarters over --years years; timed is the device's package calculation (shares and growth
// contributions of every CSA type, msgCalculateDevice).
#include "BenchMeasures.h"
#include "FakeServices.h"

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_PrismDevice.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/themes/vqn_ThemeManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#ifndef PEMLA_DEVICE_PEERS
#define PEMLA_DEVICE_PEERS ""
#endif

namespace {

constexpr int ExitSkipped = 77;

struct TOptions {
  QStringList Parts{QStringLiteral("prism")};
  int Components{200};
  int Years{30};
  int Rounds{5};
  int Repeat{9};
  bool Check{false};
  bool NoPeer{false};
  QString Python{QStringLiteral("/usr/bin/python3")};
  QString Peers{QString::fromUtf8(PEMLA_DEVICE_PEERS)};
};

// The times of every repetition of one side, seconds.
struct TTimes {
  std::vector<double> Wall;
  std::vector<double> CPU;
};

// What a part reports: the times of both sides and the outcome of the comparison.
struct TPartResult {
  QString Name;
  QString Size;
  TTimes Ours;
  TTimes Peer;
  qint64 Cells{0};
  qint64 Mismatches{0};
  int ExitCode{0};
  QString Error;
};

class TFixedClock : public IClock {
public:
  TDateTime Now() const override { return EncodeDate(2024, 6, 15); }
};

class TProject : public IProjectAgent {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2015; }
  int GetCSAMethod() const override { return 1; }
  int GetPAMethod() const override { return 1; }
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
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

// The middle value; of an even count the lower of the two in the middle.
double LowerMedian(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues.empty() ? 0 : AValues[(AValues.size() - 1) / 2];
}

double Best(const std::vector<double>& AValues) {
  return AValues.empty() ? 0 : *std::min_element(AValues.begin(), AValues.end());
}

// Runs ACalculation once untimed (the warm pass, as the peers do theirs), then ARepeat times, and
// appends each one's times.
void Time(int ARepeat, TTimes& ATimes, const std::function<void()>& ACalculation) {
  ACalculation();
  for (int r = 0; r < ARepeat; ++r) {
    const double cpu = CPUMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    ACalculation();
    ATimes.Wall.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ATimes.CPU.push_back((CPUMilliseconds() - cpu) / 1e3);
  }
}

// Data items "1" to ACount, values with a generic deflator (nominal, volume and price series) up to
// ATopFrequency, on an axis of AYears years that ends in 2024, made by the item and theme managers
// of a fresh program; the world lives as long as the object.
class TItemWorld {
public:
  TItemWorld(int ACount, int AYears, int ATopFrequency) {
    qputenv("PEMLA_HOME", FHome.path().toUtf8());
    const auto local = [this](const char* ATable, qint32 AID,
                              std::initializer_list<const char*> AIDs) {
      auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID);
      store->DefineFields({"ID", "DefCode", "Name_EN", "Code"});
      for (const char* id : AIDs)
        store->AddRecord({id, id, id, id});
      Keep(std::move(store), FStores.LocalStores);
    };
    local("Frequency", 12, {"0", "1", "2", "3"});
    local("TimeSpan", 30, {"0", "1", "2"});
    local("CSAType", 7, {"0", "1", "2", "3"});
    local("SeriesType", 26, {"1", "2", "3"});
    local("DisplayType", 9, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    local("ActivityType", 0, {"0", "1", "2", "3"});
    local("DeflatorType", 8, {"0", "1", "2"});
    auto activities = std::make_unique<TFakeRecordStore>(QStringLiteral("Activity"), 35);
    activities->DefineFields({"ID", "Name_EN", "ActivityTypeID", "StockFlowTypeID"});
    activities->AddRecord({"1", "Value flow", "0", "2"});
    Keep(std::move(activities), FStores.LocalStores);
    const auto user = [this](const char* ATable, qint32 AID,
                             std::initializer_list<const char*> AFields) {
      auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID,
                                                      TFakeRecordStore::TKind::LocalUser);
      store->DefineFields(AFields);
      return Keep(std::move(store), FStores.UserStores);
    };
    TFakeRecordStore* items =
        user("DataItem", 43, {"ID", "Name_EN", "ActivityID", "DeflatorTypeID", "Registry"});
    TFakeRecordStore* themes = user("Theme", 55, {"ID", "Name_EN", "Registry"});
    const QByteArray top = "<sn>TimeData Top Frequency</sn><si>0</si><sv>" +
                           QByteArray::number(ATopFrequency) + "</sv>";
    QByteArray all;
    for (int i = 1; i <= ACount; ++i) {
      const QByteArray id = QByteArray::number(i);
      const QByteArray name = "Item " + id;
      items->AddRecord({id.constData(), name.constData(), "1", "1", top.constData()});
      all += (i > 1 ? "," : "") + id;
    }
    const QByteArray theme = "<sn>Items</sn><si>0</si><sv>" + all + "</sv>";
    themes->AddRecord({"1", "All", theme.constData()});

    FAxis.SetTotalSpan(EncodeDate(2024 - AYears + 1, 1, 1), EncodeDate(2024, 12, 31));
    FAxis.SetForecastDate(EncodeDate(2024, 1, 1));
    FServices.Clock = &FClock;
    FServices.Stores = &FStores;
    FServices.ProjectManager = &FProjects;
    FServices.TimeAxis = &FAxis;
    FServices.UserAgent = &FUser;
    FScope = std::make_unique<TScopedServices>(FServices);
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    Items = MakeAgent<TDataItemManager>({.Owner = Container.get()});
    auto* themeManager = MakeAgent<TThemeManager>({.Owner = Container.get()});
    themeManager->Slots()
        ->GetSlotByName(QStringLiteral("Active Agents"))
        ->SetValue(QStringLiteral("1"));
  }
  ~TItemWorld() {
    Container.reset();
    MessageCenter().SetDirectory(nullptr);
  }
  TItemWorld(const TItemWorld&) = delete;
  TItemWorld& operator=(const TItemWorld&) = delete;

  TDataItem* Item(int AID) const {
    return dynamic_cast<TDataItem*>(Items->Agents()->GetAgentByID(QString::number(AID)));
  }
  TTimeAxis* Axis() { return &FAxis; }
  // Sends from outside any agent, as a menu command would.
  void Send(qint32 AMessageID, QObject* ATo) { FOutside.Send(AMessageID, ATo); }

  std::unique_ptr<TAgentContainer> Container;
  TDataItemManager* Items{nullptr};

private:
  TFakeRecordStore* Keep(std::unique_ptr<TFakeRecordStore> AStore,
                         QHash<QString, IRecordStore*>& AStores) {
    TFakeRecordStore* store = AStore.get();
    AStores.insert(store->GetTableName(), store);
    FTables.push_back(std::move(AStore));
    return store;
  }

  QTemporaryDir FHome;
  TFixedClock FClock;
  TProjects FProjects;
  TFakeStoreDirectory FStores;
  std::vector<std::unique_ptr<TFakeRecordStore>> FTables;
  TFakeUserAgent FUser{QStringLiteral("1")};
  TTimeAxis FAxis;
  TServices FServices;
  std::unique_ptr<TScopedServices> FScope;
  QObject FSender;
  TMessenger FOutside{&FSender};
};

// Runs a peer script with its arguments; its last line reads "peer wall S,S,... cpu S,S,...", the
// times of its repetitions.
bool RunPeer(const TOptions& AOptions, const QString& AScript, const QStringList& AArguments,
             TPartResult& AResult) {
  const QString script = AOptions.Peers + QLatin1Char('/') + AScript;
  if (!QFileInfo(script).isFile()) {
    AResult.Error = QStringLiteral("peer not found: ") + script;
    AResult.ExitCode = ExitSkipped;
    return false;
  }
  QProcess process;
  process.start(AOptions.Python, QStringList{script} + AArguments);
  if (!process.waitForStarted(30000) || !process.waitForFinished(-1) ||
      process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    AResult.Error =
        QStringLiteral("the peer failed: ") + (error.isEmpty() ? process.errorString() : error);
    AResult.ExitCode = error.contains(QStringLiteral("No module named")) ? ExitSkipped : 1;
    return false;
  }
  const QStringList words =
      QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
  if (words.size() != 5 || words[0] != QLatin1String("peer")) {
    AResult.Error = QStringLiteral("no timing line in the peer's output");
    AResult.ExitCode = 1;
    return false;
  }
  for (const auto& [text, times] :
       {std::pair{words[2], &AResult.Peer.Wall}, {words[4], &AResult.Peer.CPU}})
    for (const QString& time : text.split(QLatin1Char(',')))
      times->push_back(time.toDouble());
  return true;
}

// Compares our cells with the peer's, NaN standing for an invalid cell on both sides.
void Compare(const std::vector<double>& AOurs, const QString& APeerFile, TPartResult& AResult) {
  QFile file(APeerFile);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  if (qsizetype(AOurs.size() * sizeof(double)) != bytes.size()) {
    AResult.Error = QStringLiteral("the peer wrote %1 cells, ours are %2")
                        .arg(bytes.size() / qsizetype(sizeof(double)))
                        .arg(AOurs.size());
    AResult.ExitCode = 1;
    return;
  }
  const auto* peer = reinterpret_cast<const double*>(bytes.constData());
  AResult.Cells = qint64(AOurs.size());
  for (std::size_t i = 0; i < AOurs.size(); ++i) {
    const double ours = AOurs[i];
    const double theirs = peer[i];
    const bool same = std::isnan(ours) || std::isnan(theirs)
                          ? std::isnan(ours) && std::isnan(theirs)
                          : std::fabs(ours - theirs) <= 1e-9 * std::max(1.0, std::fabs(theirs));
    if (same) continue;
    if (AResult.Mismatches++ < 5)
      std::printf("  %s: cell %zu differs: ours %.17g, peer %.17g\n", qPrintable(AResult.Name), i,
                  ours, theirs);
  }
  if (AResult.Mismatches > 0) AResult.ExitCode = 1;
}

// ---- prism ----

constexpr int PrismFrequencies = 3; // years, half-years, quarters

// The inputs of item k (0 the master) as the peer makes them; NaN for a missing cell.
double PrismLevel(int k, int c, int f, int t) {
  if ((k * 7 + t * 3 + c + f) % 53 == 0) return std::nan("");
  // The master's level is 0 in the eleventh year of the unadjusted data and in the eighteenth
  // period of the calendar-adjusted data.
  if (k == 0 && ((c == 0 && f == 0 && t == 10) || (c == 2 && f == 2 && t == 17))) return 0;
  return (100.0 + (k % 13) + 0.25 * c) * (1.0 + 0.002 * t * ((k % 5) + 1)) / FrequencyFactor(f);
}
double PrismIndex(int k, int c, int f, int t) {
  if ((k + t * 11 + f) % 61 == 0) return std::nan("");
  return 100.0 * (1.0 + 0.003 * t * ((k % 3) + 1)) + c;
}
double PrismRate(int k, int c, int f, int t) {
  if ((k * 5 + t + c * 3 + f) % 47 == 0) return std::nan("");
  return 0.01 * (((k + t + c) % 9) - 4) / (f + 1);
}

void Fill(TSeries* ASeries, const std::function<double(int)>& AValue) {
  if (!ASeries) return;
  TCellArrays cells = ASeries->CellArrays();
  for (int t = 0; t < cells.N; ++t) {
    const double value = AValue(t);
    cells.Set(t, std::isnan(value) ? 0 : value, !std::isnan(value));
  }
}

TPartResult RunPrism(const TOptions& AOptions) {
  TPartResult result;
  result.Name = QStringLiteral("prism");
  const int components = AOptions.Components;
  result.Size =
      QStringLiteral("%1 components, %2 years of quarters").arg(components).arg(AOptions.Years);
  TItemWorld world(components + 1, AOptions.Years, FrequencyQuarter);
  for (int k = 0; k <= components; ++k) {
    const TDataItem* item = world.Item(k + 1);
    TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    if (!package) {
      result.Error = QStringLiteral("item %1 has no series").arg(k + 1);
      result.ExitCode = 1;
      return result;
    }
    for (int c = CSATypeUnadjusted; c <= CSATypeFull; ++c) {
      const TCSATypeBundle* bundle = package->BundleByCSAType(c);
      for (int f = FrequencyYear; f < PrismFrequencies; ++f) {
        // The seasonally and fully adjusted bundles hold the unadjusted and calendar-adjusted
        // years.
        if (f == FrequencyYear && (c == CSATypeSeasonal || c == CSATypeFull)) continue;
        // Indices first: writing them settles the rates that are still to be derived from them.
        Fill(bundle->ValVol()->Idx()->ByFrequency(f),
             [&](int t) { return PrismIndex(k, c, f, t); });
        Fill(bundle->ValNom()->Abs()->ByFrequency(f),
             [&](int t) { return PrismLevel(k, c, f, t); });
        Fill(bundle->ValVol()->Rate()->ByFrequency(f),
             [&](int t) { return PrismRate(k, c, f, t); });
      }
    }
  }
  // Made by its class, as the device manager makes it.
  const TAgentClass* cls = TDeviceManager::DeviceClass(1);
  auto* prism = dynamic_cast<TPrismDevice*>(
      cls ? cls->CreateAgent({.Owner = world.Container.get(), .IntraClassID = QStringLiteral("1")})
          : nullptr);
  if (!prism) {
    result.Error = QStringLiteral("no prism device class");
    result.ExitCode = 1;
    return result;
  }
  QStringList positive, negative;
  for (int j = 1; j <= components; ++j)
    (j % 5 == 0 ? negative : positive) << QString::number(j + 1);
  TSlotList* settings = prism->Slots();
  settings->GetSlotByName(QStringLiteral("Master Item"))->SetValue(QStringLiteral("1"));
  settings->GetSlotByName(QStringLiteral("Positive Subs"))
      ->SetValue(positive.join(QLatin1Char(',')));
  settings->GetSlotByName(QStringLiteral("Negative Subs"))
      ->SetValue(negative.join(QLatin1Char(',')));
  world.Send(msgBuildDevice, prism);
  if (prism->SubAgents()->Count() != components) {
    result.Error = QStringLiteral("the prism has %1 components").arg(prism->SubAgents()->Count());
    result.ExitCode = 1;
    return result;
  }

  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("prism.f8"));
  for (int round = 0; round < AOptions.Rounds; ++round) {
    Time(AOptions.Repeat, result.Ours, [&] { world.Send(msgCalculateDevice, prism); });
    if (AOptions.NoPeer) continue;
    if (!RunPeer(AOptions, QStringLiteral("prism_peer.py"),
                 {QString::number(components), QString::number(AOptions.Years),
                  QStringLiteral("--repeat=%1").arg(AOptions.Repeat),
                  QStringLiteral("--out=") + file},
                 result))
      return result;
  }

  // Our cells in the peer's order: CSA type, frequency, shares then contributions, the residual
  // then the components, period.
  std::vector<double> ours;
  const TSeriesPackage* package = prism->PrismTimeData()->ActivePackage();
  for (int c = CSATypeUnadjusted; c <= CSATypeFull; ++c)
    for (int f = FrequencyYear; f < PrismFrequencies; ++f)
      for (const auto& [seriesType, displayType] : {std::pair{SeriesTypeNominal, DisplayTypeShare},
                                                    {SeriesTypeVolume, DisplayTypeGrowthShare}})
        for (int k = 0; k <= components; ++k) {
          TSeries* series = package->FetchSeries(c, seriesType, displayType, f,
                                                 k == 0 ? QString() : QString::number(k + 1));
          const TCellView cells = ViewOf(series);
          const int count = world.Axis()->CountObservations(f);
          for (int t = 0; t < count; ++t)
            ours.push_back(cells.Ok(t) ? cells.At(t) : std::nan(""));
        }

  if (!AOptions.NoPeer) Compare(ours, file, result);
  return result;
}

const struct {
  const char* Name;
  TPartResult (*Run)(const TOptions&);
} Parts[] = {{"prism", &RunPrism}};

} // namespace

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  TOptions options;
  std::vector<int> sizes;
  std::vector<std::string> others;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    const auto number = [&argument](int APrefix) { return argument.mid(APrefix).toInt(); };
    if (!argument.startsWith(QStringLiteral("--components=")))
      others.push_back(argument.toStdString());
    if (argument.startsWith(QStringLiteral("--part=")))
      options.Parts = argument.mid(7).split(QLatin1Char(','), Qt::SkipEmptyParts);
    else if (argument.startsWith(QStringLiteral("--components=")))
      for (const QString& size : argument.mid(13).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
    else if (argument.startsWith(QStringLiteral("--years=")))
      options.Years = number(8);
    else if (argument.startsWith(QStringLiteral("--rounds=")))
      options.Rounds = number(9);
    else if (argument.startsWith(QStringLiteral("--repeat=")))
      options.Repeat = number(9);
    else if (argument == QStringLiteral("--check"))
      options.Check = true;
    else if (argument == QStringLiteral("--no-peer"))
      options.NoPeer = true;
    else if (argument.startsWith(QStringLiteral("--python=")))
      options.Python = argument.mid(9);
    else if (argument.startsWith(QStringLiteral("--peers=")))
      options.Peers = argument.mid(8);
    else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(argument));
      return 1;
    }
  }
  if (options.Check) options.Rounds = options.Repeat = 1;
  if (sizes.empty()) sizes = {50, 200};
  options.Components = *std::min_element(sizes.begin(), sizes.end());
  if (sizes.size() > 1 && !options.Check) {
    const int result = RunSizesApart("--components=", sizes, others, "the devices' calculation",
                                     "component", nullptr, 3);
    PrintLoad();
    return result;
  }
  if (options.Components < 1 || options.Years < 2 || options.Rounds < 1 || options.Repeat < 1) {
    std::fprintf(stderr,
                 "--components, --rounds and --repeat need at least 1, --years at least 2\n");
    return 1;
  }

  std::vector<TPartResult> results;
  bool failed = false;
  bool skipped = false;
  for (const QString& name : options.Parts) {
    const auto* part = std::find_if(std::begin(Parts), std::end(Parts), [&name](const auto& APart) {
      return name == QLatin1String(APart.Name);
    });
    if (part == std::end(Parts)) {
      std::fprintf(stderr, "unknown part %s\n", qPrintable(name));
      return 1;
    }
    TPartResult result = part->Run(options);
    if (!result.Error.isEmpty())
      std::fprintf(stderr, "%s: %s\n", part->Name, qPrintable(result.Error));
    skipped = skipped || result.ExitCode == ExitSkipped;
    failed = failed || (result.ExitCode != 0 && result.ExitCode != ExitSkipped);
    if (result.Error.isEmpty() && !options.NoPeer)
      std::printf("%s (%s): %lld cells %s\n", part->Name, qPrintable(result.Size), result.Cells,
                  result.Mismatches ? "DIFFER FROM THE PEER" : "all equal to the peer's");
    const auto side = [](const char* AName, const TTimes& ATimes) {
      std::printf("  %-5s wall %8.3f ms (best %8.3f), CPU %8.3f ms (best %8.3f), %zu runs\n", AName,
                  LowerMedian(ATimes.Wall) * 1e3, Best(ATimes.Wall) * 1e3,
                  LowerMedian(ATimes.CPU) * 1e3, Best(ATimes.CPU) * 1e3, ATimes.Wall.size());
    };
    if (result.Error.isEmpty() && !options.Check) {
      side("ours", result.Ours);
      if (!options.NoPeer) side("peer", result.Peer);
    }
    results.push_back(result);
  }
  if (!options.Check)
    for (const TPartResult& result : results) {
      const TTimes& ours = result.Ours;
      const TTimes& peer = result.Peer;
      if (!result.Error.isEmpty() || Best(peer.Wall) <= 0 || Best(peer.CPU) <= 0) continue;
      std::printf(
          "ratio ours/peer %s (medians): wall %.3f, CPU %.3f; best runs: wall %.3f, CPU %.3f\n",
          qPrintable(result.Name), LowerMedian(ours.Wall) / LowerMedian(peer.Wall),
          LowerMedian(ours.CPU) / LowerMedian(peer.CPU), Best(ours.Wall) / Best(peer.Wall),
          Best(ours.CPU) / Best(peer.CPU));
    }
  if (!options.Check && !results.empty() && results.front().Error.isEmpty()) {
    PrintLoad();
    // The first part's time for the growth: the parent that ran several sizes reads it.
    PrintFigures(LowerMedian(results.front().Ours.Wall) * 1e3,
                 LowerMedian(results.front().Ours.CPU) * 1e3);
  }
  return failed ? 1 : skipped ? ExitSkipped : 0;
}
