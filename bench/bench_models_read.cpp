// Part read of the models benchmark: the output file the econometric program writes back (one
// series a line, its code and its values; written here by our data file writer) is read into the
// series of data items through the output resource, as "Load Output Data" does, against
// pandas.read_csv of the same file. Every cell the items hold is compared with the peer's.
#include "BenchModels.h"
#include "BenchResourceFiles.h"
#include "FakeServices.h"

#include "analysis/models/vqn_ModelDataFile.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The axis and the resource's start year both take this year, so the first value on a line belongs
// in cell 0, where the final comparison looks for it.
constexpr int FirstYear = 2000;

// A data item of the model: it reads its series of the resource named, as data items do.
class TOutputItem : public TAgent, public IDataItemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TOutputItem(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  QString GetItemID() const override { return ID(); }
  QString GetItemCode() const override { return Name(); }
  // Reads only when the import message carries "1" as its first text. Every message, that one
  // included, then goes on to the base class.
  void MessageHandler(TAgentMessage& AMessage) override {
    if (AMessage.ID == msgImportResourceData && AMessage.Text1 == QLatin1String("1"))
      for (std::size_t i = 0; i < Blocks.size(); ++i) {
        // Series[i] and Blocks[i] describe the same series. An error is printed and the loop goes
        // on; the exit code comes from the cell comparison in PartRead, not from here.
        const QString error = Resource->ReadSeries(Series[i], Blocks[i].get(), Span);
        if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
      }
    TAgent::MessageHandler(AMessage);
  }
  // Parallel to Series: PartRead appends to both in the same step, and the handler relies on equal
  // lengths and order. The item owns its blocks but holds the series as plain pointers.
  std::vector<std::unique_ptr<TBenchBlock>> Blocks;
  std::vector<TSeries*> Series;
  // Null until PartRead sets it. It must be set before the import message is sent, because the
  // handler uses it unchecked.
  TResourceAgent* Resource{nullptr};
  const TTimeSpan* Span{nullptr};
};

const TAgentClass* TOutputItem::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TOutputItem, TAgent>();
  return cls;
}

// NaN stands for an empty cell and matches only another NaN. The tolerance scales with the second
// argument: around 200 it is 2e-12, and around 0 only an exact 0 passes, which is why the test is
// <= and not <.
bool SameCell(double AOurs, double APeers) {
  if (std::isnan(AOurs) || std::isnan(APeers)) return std::isnan(AOurs) && std::isnan(APeers);
  return std::fabs(AOurs - APeers) <= 1e-14 * std::fabs(APeers);
}

} // namespace

// Builds a small world of fake stores and one resource, writes the output file once, untimed, then
// times both sides on it. Returns 0 when the cells match, ExitSkipped when the peer cannot run and
// 1 on other failures.
int BenchModels::PartRead(const TOptions& AOptions) {
  QTemporaryDir home;
  qputenv("PEMLA_HOME", home.path().toUtf8());
  const int series = AOptions.Series;
  const int quarters = AOptions.Quarters;
  // Rounded up to whole years: 200 quarters give 50 years, 201 give 51.
  const int years = (quarters + 3) / 4;

  TFixedClock clock;
  TBenchProjects projects;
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
  resources.AddRecord({"1", "out", "Model output", "", "2", ""});
  stores.LocalStores.insert(QStringLiteral("Frequency"), &frequencies);
  stores.LocalStores.insert(QStringLiteral("DataFileType"), &types);
  stores.LocalStores.insert(QStringLiteral("Resource"), &resources);
  // The same store object serves as local and as user store, so either lookup finds the one
  // resource record.
  stores.UserStores.insert(QStringLiteral("Resource"), &resources);

  TTimeAxis axis;
  // The span ends on 31 December, so it can be longer than the data: 5 quarters give 2 years, or 8
  // quarters, of which only the first 5 are compared.
  axis.SetTotalSpan(EncodeDate(FirstYear, 1, 1), EncodeDate(FirstYear + years - 1, 12, 31));
  TServices services;
  services.Clock = &clock;
  services.Stores = &stores;
  services.ProjectManager = &projects;
  services.TimeAxis = &axis;
  // Declared before the container, so that on an early return the agents are destroyed before this
  // scope ends.
  const TScopedServices scope(services);

  auto container = std::make_unique<TAgentContainer>();
  MessageCenter().SetDirectory(container.get());
  auto* manager = MakeAgent<TResourceManager>({.Owner = container.get()});
  manager->Slots()->GetSlotByName(QStringLiteral("Resource Library"))->SetVFolder(home.path());
  manager->Slots()->GetSlotByName(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("1"));
  TResourceAgent* output = manager->GetResourceAgentByID(QStringLiteral("1"));
  if (!output) {
    std::fprintf(stderr, "no output resource\n");
    return 1;
  }
  TVersionBlock* version = output->Version(0);
  // The slot is used without a null check, so the name must exist in the version block. Column B
  // is the start because column A of the file holds the series code.
  const auto set = [version](const char* ABase, const QString& AValue) {
    version->GetSlotByName(QLatin1String(ABase))->SetValue(AValue);
  };
  set("Resource File Type", QStringLiteral("1"));
  set("Resource Orientation", QStringLiteral("1"));
  set("Resource Start Col", QStringLiteral("B"));
  set("Resource Start Year", QString::number(FirstYear));
  TBenchProject& project = projects.Project;
  project.Edition.File = output->Folder() + QStringLiteral("/Output.csv");
  project.Edition.VersionBlock = version;
  QDir().mkpath(output->Folder());

  // The program's output: our writer gives the layout "write(t=txt,t,d=c)" asks for.
  const std::vector<double> values = SeriesValues(series, quarters);
  {
    TModelDataWriter writer;
    writer.Reserve(series, quarters);
    // The values lie in one flat array, series after series: with 200 quarters, series 3 starts at
    // 600. The cast to size_t comes first, so the product is not computed in int.
    for (int k = 0; k < series; ++k)
      writer.AddSeries(SeriesCode(k), values.data() + size_t(k) * quarters, quarters);
    if (!writer.Save(project.Edition.File)) {
      std::fprintf(stderr, "the output file could not be written\n");
      return 1;
    }
  }

  // The model's items, a hundred series each.
  TBenchTimeDataHost host(&axis);
  TSeriesPackageList packages(&host);
  TSeriesPackage* package = packages.AddPackage();
  std::vector<TOutputItem*> items;
  // Rounded up: 1,000 series need 10 items, 1,001 need 11. The index k / 100 below therefore stays
  // in range.
  const int itemCount = std::max(1, (series + 99) / 100);
  for (int i = 0; i < itemCount; ++i) {
    auto* item =
        MakeAgent<TOutputItem>({.Owner = container.get(), .IntraClassName = QString::number(i)});
    item->Resource = output;
    item->Span = axis.TotalSpan();
    items.push_back(item);
  }
  std::vector<TSeries*> all;
  for (int k = 0; k < series; ++k) {
    TOutputItem* item = items[std::size_t(k / 100)];
    auto block = std::make_unique<TBenchBlock>();
    // Must be the code the writer put at the start of line k.
    block->Code = SeriesCode(k);
    block->FrequencyOf = FrequencyQuarter;
    block->EditionOf = &project.Edition;
    item->Blocks.push_back(std::move(block));
    TSeries* cells = package->AddSeries(
        new TSeries(package, QString::number(k), QString(), 1, 0, FrequencyQuarter, 2015, 0, 0, 0));
    item->Series.push_back(cells);
    // Keeps the series in file order across the items, so that the comparison can index them by k.
    all.push_back(cells);
  }

  QObject sender;
  TMessenger outside(&sender);
  const auto readOurs = [&] {
    // As "Load Output Data": the resource forgets its file, then the items read their series.
    outside.Send(msgRefresh, output);
    outside.Compose(msgImportResourceData, -1, -1, nullptr, QStringLiteral("1"));
    for (std::size_t i = 0; i < items.size(); ++i)
      outside.Address(items[i], i == 0);
    outside.Send();
  };
  const QString peerValues = home.filePath(QStringLiteral("peer.bin"));
  const QStringList peerArguments = {QStringLiteral("read"), project.Edition.File, peerValues};
  const int rounds = AOptions.Check ? 1 : AOptions.Repeat;
  TPassTimes ours, peer;
  for (int round = 0; round < rounds; ++round) {
    // With 5 rounds ours goes first in rounds 0, 2 and 4, the peer in 1 and 3.
    const bool peerFirst = round % 2 == 1;
    bool peerRan = true;
    if (peerFirst) peerRan = RunPeer(AOptions, peerArguments, peer);
    ours.Add(WarmPasses(AOptions.Check ? 1 : AOptions.Passes, readOurs));
    if (!peerFirst) peerRan = RunPeer(AOptions, peerArguments, peer);
    if (!peerRan) {
      std::fprintf(stderr, "the pandas peer could not run (%s)\n", qPrintable(AOptions.Peer));
      return ExitSkipped;
    }
  }

  // Every cell the items hold against the peer's frame (row by row, float64).
  QFile file(peerValues);
  // 1,000 series over 200 quarters make 1,600,000 bytes. The exact size also keeps the indexing of
  // the peer's values below within the buffer.
  if (!file.open(QIODevice::ReadOnly) ||
      file.size() != qint64(sizeof(double)) * series * quarters) {
    std::fprintf(stderr, "the peer's values are missing or of the wrong size\n");
    return 1;
  }
  const QByteArray bytes = file.readAll();
  // Points into bytes, which must outlive it.
  const auto* theirs = reinterpret_cast<const double*>(bytes.constData());
  qsizetype cells = 0;
  for (int k = 0; k < series; ++k)
    for (int t = 0; t < quarters; ++t, ++cells) {
      // Each pass reads into the same series, so these are the values left by the last one. An
      // invalid cell becomes NaN to compare as empty.
      const TSeriesCell cell = all[size_t(k)]->Cells(t);
      const double mine = cell.Valid() ? cell.Value() : std::numeric_limits<double>::quiet_NaN();
      const double expected = theirs[size_t(k) * quarters + t];
      // Checked against the source values too, so that a misreading shared by both sides does not
      // pass.
      if (!SameCell(mine, expected) || !SameCell(mine, values[size_t(k) * quarters + t])) {
        std::fprintf(stderr, "series %d, quarter %d: %.17g against the peer's %.17g\n", k, t, mine,
                     expected);
        return 1;
      }
    }
  std::printf("%lld cells equal\n", qlonglong(cells));
  container.reset();
  // The center was given a plain pointer to the container just destroyed. Main may run this part
  // again for the next size in the same process.
  MessageCenter().SetDirectory(nullptr);
  if (AOptions.Check) return 0;
  std::printf("part read: %d series over %d quarters into %d items\n", series, quarters, itemCount);
  Report("read", AOptions, "ours (output resource)", "peer (pandas read_csv)", ours, peer,
         "at most 1.0");
  return 0;
}
