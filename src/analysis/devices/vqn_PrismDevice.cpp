#include "analysis/devices/vqn_PrismDevice.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItemManager.h"

namespace {

const QString SlotMasterItem = QStringLiteral("Master Item");
const QString SlotPositiveSubs = QStringLiteral("Positive Subs");
const QString SlotNegativeSubs = QStringLiteral("Negative Subs");
const QString SlotResidualItem = QStringLiteral("Residual Item");

// The device's share and growth-contribution series of one reference item, by CSA type and
// frequency.
struct TPrismSeries {
  TSeries* Share[4][4]{};
  TSeries* Growth[4][4]{};
};

// The first and last cell of a span that every series of a frequency holds (ACount cells).
struct TCellRange {
  int First{0};
  int Last{-1};
};

TCellRange SpanCells(const TTimeSpan* ASpan, int AFrequency, int ACount) {
  return {std::max(0, ASpan->BegIndex(AFrequency)),
          std::min(ASpan->EndIndex(AFrequency), ACount - 1)};
}

TSeries* Nominal(const TCSATypeBundle* ABundle, int AFrequency) {
  return ABundle->ValNom()->Abs()->ByFrequency(AFrequency);
}
TSeries* Volume(const TCSATypeBundle* ABundle, int AFrequency) {
  return ABundle->ValVol()->Abs()->ByFrequency(AFrequency);
}
TSeries* VolumeRate(const TCSATypeBundle* ABundle, int AFrequency) {
  return ABundle->ValVol()->Rate()->ByFrequency(AFrequency);
}
TSeries* VolumeIndex(const TCSATypeBundle* ABundle, int AFrequency) {
  return ABundle->ValVol()->Idx()->ByFrequency(AFrequency);
}
TSeries* PriceIndex(const TCSATypeBundle* ABundle, int AFrequency) {
  return ABundle->ValPrc()->Idx()->ByFrequency(AFrequency);
}

int CountOf(std::initializer_list<const TSeries*> ASeries) {
  int count = -1;
  for (const TSeries* series : ASeries)
    if (series) count = count < 0 ? series->Count() : std::min(count, series->Count());
  return std::max(count, 0);
}

// Validity bits, 64 cells a word, as the series keep them.
using TBits = std::vector<std::uint64_t>;

bool BitOf(const std::uint64_t* AWords, int t) {
  return (AWords[t >> 6] >> (t & 63)) & 1;
}

// The cells of a view as arrays that always exist: a view of a series without cells reads as
// missing (bits 0, values 0).
struct TInput {
  explicit TInput(const TCellView& AView, int ACount)
      : Values(AView.V), Bits(AView.K), Count(ACount) {
    if (Values && AView.N >= ACount) return;
    FValues.assign(std::size_t(std::max(ACount, 0)), 0);
    FBits.assign(std::size_t(std::max(ACount, 0) + 63) / 64, 0);
    for (int t = 0; Values && t < AView.N; ++t) {
      FValues[std::size_t(t)] = AView.V[t];
      if (BitOf(AView.K, t)) FBits[std::size_t(t >> 6)] |= std::uint64_t(1) << (t & 63);
    }
    Values = FValues.data();
    Bits = FBits.data();
  }
  // Moved, the arrays keep their place.
  TInput(TInput&&) = default;
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  bool Bit(int t) const { return BitOf(Bits, t); }
  double At(int t) const { return Values[t]; }
  // Asks for the cells ahead of their use. The helpers that ask are inlined by force: left out of
  // line, a helper has no effect the compiler can see, and it drops its calls, prefetches and all.
  [[gnu::always_inline]] void Prefetch() const {
    PrefetchBytes(Values, std::size_t(Count) * sizeof(double));
    PrefetchBytes(Bits, (std::size_t(Count) + 63) / 64 * sizeof(std::uint64_t));
  }
  // Only the cells of one word (64 cells) and their validity bits.
  [[gnu::always_inline]] void PrefetchWord(int AWord) const {
    PrefetchWordOf(Values, Bits, Count, AWord);
  }
  [[gnu::always_inline]] static void PrefetchBytes(const void* AData, std::size_t ABytes) {
    const char* data = static_cast<const char*>(AData);
    for (std::size_t at = 0; data && at < ABytes; at += 64)
      __builtin_prefetch(data + at);
  }
  [[gnu::always_inline]] static void
  PrefetchWordOf(const double* AValues, const std::uint64_t* ABits, int ACount, int AWord) {
    const int first = AWord << 6;
    if (!AValues || first >= ACount) return;
    PrefetchBytes(AValues + first, std::size_t(std::min(ACount - first, 64)) * sizeof(double));
    __builtin_prefetch(ABits + AWord);
  }

  const double* Values;
  const std::uint64_t* Bits;
  int Count;

private:
  std::vector<double> FValues;
  TBits FBits;
};

// A series written cell by cell, with its cells asked for ahead of their use.
struct TOutput {
  // Nil gives no cells.
  explicit TOutput(TSeries* ASeries) : Cells(ASeries ? ASeries->CellArrays() : TCellArrays()) {}
  [[gnu::always_inline]] void PrefetchWord(int AWord) const {
    TInput::PrefetchWordOf(Cells.V, Cells.K, Cells.N, AWord);
  }
  TCellArrays Cells;
};

// Writes the cells AFirst to ALast in one pass, a word of 64 cells at a time: a cell is valid where
// its bit in AValidWord(word) is set and ACellValid(t) holds; it then takes AValue(t), and that
// value is subtracted from the residual's cell where that is valid. An invalid cell holds 0.
// APrefetch(word) asks for the next component's cells of that word: asked for a word at a time,
// they come in while this one is computed, not in one burst that stalls it. Inlined by force: out
// of line, it would reach every array of its caller through the references of the lambdas.
template <class TValidWord, class TCellValid, class TValue, class TPrefetch>
[[gnu::always_inline]] inline void
FillCells(TCellArrays& ACells, TCellArrays& AResidual, int AFirst, int ALast, TValidWord AValidWord,
          TCellValid ACellValid, TValue AValue, TPrefetch APrefetch) {
  for (int word = AFirst >> 6; AFirst <= ALast && word <= ALast >> 6; ++word) {
    APrefetch(word);
    const int base = word << 6;
    const int low = std::max(AFirst, base) - base;
    const int high = std::min(ALast, base + 63) - base;
    const std::uint64_t mask = (~std::uint64_t(0) >> (63 - high)) & (~std::uint64_t(0) << low);
    const std::uint64_t candidates = AValidWord(word) & mask;
    const std::uint64_t residualBits = AResidual.K[word];
    double* values = ACells.V + base;
    double* residual = AResidual.V + base;
    std::uint64_t valid = 0;
    for (int i = low; i <= high; ++i) {
      const bool ok = ((candidates >> i) & 1) && ACellValid(base + i);
      const double value = ok ? AValue(base + i) : 0;
      values[i] = value;
      residual[i] -= ok && ((residualBits >> i) & 1) ? value : 0;
      valid |= std::uint64_t(ok) << i;
    }
    ACells.K[word] = (ACells.K[word] & ~mask) | valid;
  }
}

// How many series or components ahead their objects are asked for.
constexpr std::size_t SeriesAhead = 4;

// Asks for every line of a small object that is about to be read (nothing for nil); inlined by
// force, as the cells' helpers are.
template <class T> [[gnu::always_inline]] inline void PrefetchObject(const T* AObject) {
  if (!AObject) return;
  const char* first = reinterpret_cast<const char*>(AObject);
  for (std::size_t at = 0; at < sizeof(T); at += 64)
    __builtin_prefetch(first + at);
}

void SetBit(TBits& ABits, int t, bool AValue) {
  if (AValue) ABits[std::size_t(t >> 6)] |= std::uint64_t(1) << (t & 63);
}

const TTimeData* TimeDataOf(const TAgent* AAgent) {
  return AAgent ? dynamic_cast<const TTimeData*>(AAgent->TimeData()) : nullptr;
}

// The growth contributions need the nominal, volume and price series of a combined item.
bool HasCombinedSeries(const TAgent* AAgent) {
  const TTimeData* data = TimeDataOf(AAgent);
  return data && !data->Inactive() && data->TimeDataType() == 1;
}

} // namespace

// Each series is the one the package's FetchSeries finds for its CSA type: the first that
// matches, a yearly series of the unadjusted or calendar-adjusted bundle standing in for the
// seasonally or fully adjusted one. Found in one pass: a package holds two series per component,
// frequency and CSA type.
class TPrismDevice::TSeriesIndex {
public:
  explicit TSeriesIndex(const TSeriesPackage* APackage) {
    FSeries.reserve(APackage ? APackage->SeriesCount() / 16 + 1 : 0);
    // A component's series follow one another: its entry is looked up once for them.
    QString key;
    TPrismSeries* entry = nullptr;
    for (qsizetype i = 0; APackage && i < APackage->SeriesCount(); ++i) {
      TSeries* series = APackage->Series(i);
      const int frequency = series ? series->Frequency() : -1;
      if (frequency < FrequencyYear || frequency > FrequencyMonth) continue;
      const bool share =
          series->SeriesType() == SeriesTypeNominal && series->DisplayType() == DisplayTypeShare;
      const bool growth = series->SeriesType() == SeriesTypeVolume &&
                          series->DisplayType() == DisplayTypeGrowthShare;
      const int csaType = series->CSAType();
      if ((!share && !growth) || csaType < CSATypeUnadjusted || csaType > CSATypeFull) continue;
      if (!entry || series->RefItemID() != key) {
        key = series->RefItemID();
        entry = &FSeries[key];
      }
      for (int own = CSATypeUnadjusted; own <= CSATypeFull; ++own) {
        const bool matches =
            csaType == own || (frequency == FrequencyYear &&
                               ((own == CSATypeSeasonal && csaType == CSATypeUnadjusted) ||
                                (own == CSATypeFull && csaType == CSATypeCalendar)));
        TSeries*& slot = share ? entry->Share[own][frequency] : entry->Growth[own][frequency];
        if (matches && !slot) slot = series;
      }
    }
  }
  const TPrismSeries* Find(const QString& ARefItemID) const {
    const auto it = FSeries.constFind(ARefItemID);
    return it == FSeries.constEnd() ? nullptr : &*it;
  }

private:
  QHash<QString, TPrismSeries> FSeries;
};

// Looked up once for every CSA type and calculation of a package: with many components, the
// objects on the way to a series (package, bundles, index entry) would no longer be in the caches
// when the next CSA type or calculation comes back to them.
struct TPrismDevice::TComponentSeries {
  const TPrismSeries* Series{nullptr};
  const TCSATypeBundle* Bundle[4]{};
  TSeries* Nominal[4][4]{};
  TSeries* VolumeRate[4][4]{};
  TSeries* VolumeIndex[4][4]{};
};

std::vector<TPrismDevice::TComponentSeries>
TPrismDevice::ComponentSeries(const std::vector<TComponent>& AComponents,
                              const TSeriesIndex& AIndex,
                              std::initializer_list<const TCSATypeBundle*> ABundles) const {
  const TPrismTimeData* data = PrismTimeData();
  const int top = data ? std::min(data->TopFrequency(), FrequencyMonth) : FrequencyMonth;
  std::vector<TComponentSeries> all(AComponents.size());
  // The way to a series goes through a chain of small objects (bundle, series-type bundle,
  // display-type bundle), each found through the one before. Taken one level at a time over every
  // component, the lookups of a level do not wait for one another: with many components, whose
  // objects are no longer in the caches, their misses overlap instead of following one another.
  struct TChain {
    const TCSATypeBundle* Own{nullptr};
    TSeriesTypeBundle* Nominal{nullptr};
    TSeriesTypeBundle* Volume{nullptr};
    TDisplayTypeBundle* Levels{nullptr};
    TDisplayTypeBundle* Rates{nullptr};
    TDisplayTypeBundle* Indices{nullptr};
  };
  std::vector<TChain> chains(AComponents.size() * 4);
  for (std::size_t k = 0; k < AComponents.size(); ++k) {
    TComponentSeries& series = all[k];
    series.Series = AIndex.Find(AComponents[k].ID);
    for (const TCSATypeBundle* bundle : ABundles) {
      const int csaType = bundle ? bundle->CSAType() : -1;
      if (csaType < CSATypeUnadjusted || csaType > CSATypeFull) continue;
      const TCSATypeBundle* own = ComponentBundle(AComponents[k], bundle);
      series.Bundle[csaType] = own;
      chains[k * 4 + std::size_t(csaType)].Own = own;
      PrefetchObject(own);
    }
  }
  if (top < FrequencyYear) return all;
  for (TChain& chain : chains)
    if (chain.Own) {
      chain.Nominal = chain.Own->ValNom();
      chain.Volume = chain.Own->ValVol();
      PrefetchObject(chain.Nominal);
      PrefetchObject(chain.Volume);
    }
  for (TChain& chain : chains)
    if (chain.Own) {
      chain.Levels = chain.Nominal->Abs();
      chain.Rates = chain.Volume->Rate();
      chain.Indices = chain.Volume->Idx();
      PrefetchObject(chain.Levels);
      PrefetchObject(chain.Rates);
      PrefetchObject(chain.Indices);
    }
  for (std::size_t k = 0; k < AComponents.size(); ++k)
    for (int csaType = CSATypeUnadjusted; csaType <= CSATypeFull; ++csaType) {
      const TChain& chain = chains[k * 4 + std::size_t(csaType)];
      if (!chain.Own) continue;
      TComponentSeries& series = all[k];
      for (int f = FrequencyYear; f <= top; ++f) {
        series.Nominal[csaType][f] = chain.Levels->ByFrequency(f);
        series.VolumeRate[csaType][f] = chain.Rates->ByFrequency(f);
        series.VolumeIndex[csaType][f] = chain.Indices->ByFrequency(f);
      }
    }
  return all;
}

const TAgentClass* TPrismDevice::StaticAgentClass() {
  static const TAgentClass* cls =
      RegisterAgentClass<TPrismDevice, TDeviceAgent>([](qint32 AMessageID) {
        return AMessageID == msgCalcMasterDeflator || AMessageID == msgCalcResidual;
      });
  return cls;
}

TPrismDevice::TPrismDevice(const TAgentCreateArgs& AArgs) : TDeviceAgent(AArgs) {}

TPrismTimeData* TPrismDevice::PrismTimeData() const {
  return dynamic_cast<TPrismTimeData*>(TimeData());
}

std::unique_ptr<IAgentTimeData> TPrismDevice::CreateTimeData() {
  auto data = std::make_unique<TPrismTimeData>(this);
  data->SetOnCalcPackage([this](TSeriesPackage* APackage) { CalcPackage(APackage); });
  return data;
}

void TPrismDevice::CreateSlots() {
  TDeviceAgent::CreateSlots();
  if (TPrismTimeData* data = PrismTimeData()) data->CreateSlots();
  TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  FSlots->AddSlotHeader(QStringLiteral("Header Network"), QStringLiteral("Network"));
  FSlots->AddSlotSelectListIndex(SlotMasterItem, SlotMasterItem, items, 0, true);
  FSlots->AddSlotCheckList(SlotPositiveSubs, QStringLiteral("Positive Components"), items,
                           QString(), true);
  FSlots->AddSlotCheckList(SlotNegativeSubs, QStringLiteral("Negative Components"), items,
                           QString(), true);
  FSlots->AddSlotSelectListIndex(SlotResidualItem, SlotResidualItem, items, 0, true);
}

void TPrismDevice::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgCalcShares, static_cast<THandler>(&TPrismDevice::Response_CalcShares));
  AddTask(msgCalcGrowthShares, static_cast<THandler>(&TPrismDevice::Response_CalcGrowthShares));
  AddTask(msgCalcResidual, static_cast<THandler>(&TPrismDevice::Response_CalcResidual));
  AddTask(msgCalcMasterDeflator, static_cast<THandler>(&TPrismDevice::Response_CalcMasterDeflator));
  TDeviceAgent::RegisterTaskEvents();
}

bool TPrismDevice::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  if (TDeviceAgent::IsNetworkCandidate(AList, AAgent)) return true;
  if (AList != SubAgents()) return false;
  const auto* item = dynamic_cast<const IDataItemAgent*>(AAgent);
  if (!item) return false;
  const QString id = item->GetItemID();
  const TSlot* positive = SlotByName(SlotPositiveSubs);
  const TSlot* negative = SlotByName(SlotNegativeSubs);
  return (positive && positive->VIDChecked(id)) || (negative && negative->VIDChecked(id));
}

void TPrismDevice::LogicNetworkChanged() {
  TDeviceAgent::LogicNetworkChanged();
  // While the items are being made one by one, the time data waits for the last.
  if (const TDataItemManager* items = TDataItemManager::Instance(); items && items->Spooling())
    return;
  if (IAgentTimeData* data = TimeData()) data->Build();
}

void TPrismDevice::SlotValueChangedLogic(TSlot* ASlot) {
  TDeviceAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot || Creating() || Building() || FSlots->Updating()) return;
  // Checking an item makes it a component at once; a new master changes every share.
  const QString name = ASlot->Name();
  if (name == SlotPositiveSubs || name == SlotNegativeSubs) {
    RefreshLogicNetwork();
    NotifyValuesChanged();
  } else if (name == SlotMasterItem) {
    NotifyValuesChanged();
  }
}

void TPrismDevice::NotifyValuesChanged() {
  if (TPrismTimeData* data = PrismTimeData()) data->CalcActivePackage();
}

TAgent* TPrismDevice::ItemAgentOfSlot(const QString& ASlotName) const {
  const TSlot* slot = SlotByName(ASlotName);
  const TRecord* record = slot ? slot->VRecord() : nullptr;
  if (!record) return nullptr;
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) container = dynamic_cast<const TAgentContainer*>(MessageCenter().Directory());
  return container ? container->GetByDataItemID(record->ID()) : nullptr;
}

TAgent* TPrismDevice::MasterAgent() const {
  return ItemAgentOfSlot(SlotMasterItem);
}

TAgent* TPrismDevice::ResidualAgent() const {
  return ItemAgentOfSlot(SlotResidualItem);
}

std::vector<TPrismDevice::TComponent>
TPrismDevice::Components(bool ANegativeSigns, const TSeriesPackage* APackage) const {
  // The checked IDs are looked up once, not once per component.
  const TSlot* checked = SlotByName(ANegativeSigns ? SlotNegativeSubs : SlotPositiveSubs);
  const QStringList entries = checked ? ValueTextToEntries(checked->Value()) : QStringList();
  const QSet<QString> ids(entries.cbegin(), entries.cend());
  const QList<TAgent*> agents = SubAgents()->AgentsInOrder();
  // The agents lie apart, and their time data apart from them. Taken a step at a time over all
  // agents (their objects, then the time data they point to), the misses of a step overlap
  // instead of following one another agent by agent.
  for (const TAgent* agent : agents)
    PrefetchObject(agent);
  for (const TAgent* agent : agents)
    __builtin_prefetch(agent->TimeData());
  std::vector<const TTimeData*> timeData;
  timeData.reserve(std::size_t(agents.size()));
  for (const TAgent* agent : agents) {
    timeData.push_back(TimeDataOf(agent));
    PrefetchObject(timeData.back());
  }
  std::vector<TComponent> components;
  components.reserve(std::size_t(agents.size()));
  for (qsizetype k = 0; k < agents.size(); ++k) {
    TAgent* agent = agents[k];
    const auto* item = dynamic_cast<const IDataItemAgent*>(agent);
    const bool listed = item && ids.contains(item->GetItemID());
    const TTimeData* data = timeData[std::size_t(k)];
    components.push_back(
        {agent, agent->IntraClassID(), (listed != ANegativeSigns) ? 1.0 : -1.0,
         data && APackage ? data->Packages()->Packages(APackage->ProjectIndex()) : nullptr,
         item != nullptr, data && !data->Inactive() && data->TimeDataType() == 1});
  }
  return components;
}

const TCSATypeBundle* TPrismDevice::ComponentBundle(const TComponent& AComponent,
                                                    const TCSATypeBundle* ABundle) {
  if (AComponent.Package && ABundle) return AComponent.Package->BundleByCSAType(ABundle->CSAType());
  return TTimeData::ExternalCSABundle(AComponent.Agent, ABundle);
}

int TPrismDevice::ComponentSign(const TAgent* AComponent) const {
  const auto* item = dynamic_cast<const IDataItemAgent*>(AComponent);
  const TSlot* positive = SlotByName(SlotPositiveSubs);
  return item && positive && positive->VIDChecked(item->GetItemID()) ? 1 : -1;
}

const TTimeSpan* TPrismDevice::TotalSpan() const {
  const TTimeAxis* axis = Services().TimeAxis;
  return axis ? axis->TotalSpan() : nullptr;
}

const TTimeSpan* TPrismDevice::SpanOf(int AIndex) const {
  const TTimeAxis* axis = Services().TimeAxis;
  if (const TTimeSpan* span = axis ? axis->GetTimeSpan(AIndex) : nullptr) return span;
  const TPrismTimeData* data = PrismTimeData();
  return data ? data->ActiveTimeSpan() : nullptr;
}

// ---- the calculations ----

void TPrismDevice::CalcPackage(TSeriesPackage* APackage) {
  const TTimeSpan* total = TotalSpan();
  const TRecordList* csaTypes = MetadataRecords(QStringLiteral("CSAType"));
  if (!APackage || !total || !csaTypes) return;
  // What every CSA type needs is found once.
  const TAgent* master = MasterAgent();
  const TSeriesIndex index(APackage);
  const std::vector<TComponent> components = Components(false, APackage);
  const std::vector<TComponentSeries> series = ComponentSeries(
      components, index,
      {APackage->BundleByCSAType(CSATypeUnadjusted), APackage->BundleByCSAType(CSATypeSeasonal),
       APackage->BundleByCSAType(CSATypeCalendar), APackage->BundleByCSAType(CSATypeFull)});
  for (int c = 0; c < int(csaTypes->Count()); ++c) {
    TCSATypeBundle* bundle = APackage->BundleByCSAType(c);
    const int first = c == CSATypeSeasonal || c == CSATypeFull ? FrequencyHalfYear : FrequencyYear;
    CalcShares(bundle, total, master, index, components, series, first);
    CalcGrowthShares(bundle, total, master, index, components, series, first);
  }
  if (FTask && FTask->Active())
    FInformer->NotifyDone(QStringLiteral("Shares and Growth Contributions updated."));
}

void TPrismDevice::CalcShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan) {
  if (!ABundle) return;
  const TSeriesIndex index(ABundle->SeriesPackage());
  const std::vector<TComponent> components = Components();
  CalcShares(ABundle, ATimeSpan, MasterAgent(), index, components,
             ComponentSeries(components, index, {ABundle}), FrequencyYear);
}

void TPrismDevice::CalcGrowthShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan) {
  if (!ABundle) return;
  const TSeriesIndex index(ABundle->SeriesPackage());
  const std::vector<TComponent> components = Components();
  CalcGrowthShares(ABundle, ATimeSpan, MasterAgent(), index, components,
                   ComponentSeries(components, index, {ABundle}), FrequencyYear);
}

void TPrismDevice::CalcShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan,
                              const TAgent* AMaster, const TSeriesIndex& AIndex,
                              const std::vector<TComponent>& AComponents,
                              const std::vector<TComponentSeries>& ASeries, int AFirstFrequency) {
  const TPrismTimeData* data = PrismTimeData();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(AMaster, ABundle);
  if (!ABundle || !ATimeSpan || !data || !master) return;
  const int csaType = ABundle->CSAType();
  const int top = std::min(data->TopFrequency(), FrequencyMonth);
  const TPrismSeries* residual = AIndex.Find(QString());
  for (int f = AFirstFrequency; f <= top && residual; ++f)
    if (TSeries* series = residual->Share[csaType][f]) {
      TCellArrays cells = series->CellArrays();
      const TCellRange range = SpanCells(ATimeSpan, f, cells.N);
      for (int t = range.First; t <= range.Last; ++t)
        cells.Set(t, 1, true);
    }
  // Each component's bundle and series, found first: their cells lie apart from one another, and
  // those of the next component are asked for while one is computed.
  struct TPart {
    const TComponentSeries* Own;
    double Sign;
  };
  std::vector<TPart> parts;
  for (std::size_t k = 0; k < AComponents.size(); ++k)
    if (ASeries[k].Bundle[csaType] && ASeries[k].Series)
      parts.push_back({&ASeries[k], AComponents[k].Sign});
  for (int f = AFirstFrequency; f <= top && residual; ++f) {
    const TSeries* masterLevels = Nominal(master, f);
    TSeries* rest = residual->Share[csaType][f];
    if (!rest) continue;
    TCellArrays r = rest->CellArrays();
    const int count = r.N;
    // The master's levels that divide (valid and not 0), as reciprocals: every component's share
    // of a period is then a product.
    std::vector<double> reciprocals(std::size_t(count), 0);
    TBits divides((std::size_t(count) + 63) / 64, 0);
    if (masterLevels) {
      const TInput nm(masterLevels->CellView(), count);
      for (int t = 0; t < count; ++t)
        if (nm.Bit(t) && nm.At(t) != 0) {
          reciprocals[std::size_t(t)] = 1 / nm.At(t);
          SetBit(divides, t, true);
        }
    }
    struct TCells {
      TInput Levels;
      TOutput Share;
      double Sign;
    };
    std::vector<TCells> cells;
    cells.reserve(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // The series of the parts ahead are asked for while one is taken (their entries first).
      if (k + 2 * SeriesAhead < parts.size())
        __builtin_prefetch(&parts[k + 2 * SeriesAhead].Own->Series->Share[csaType][f]);
      if (k + SeriesAhead < parts.size()) {
        const TComponentSeries* ahead = parts[k + SeriesAhead].Own;
        PrefetchObject(ahead->Nominal[csaType][f]);
        PrefetchObject(ahead->Series->Share[csaType][f]);
      }
      const TPart& part = parts[k];
      const TSeries* levels = part.Own->Nominal[csaType][f];
      TSeries* share = part.Own->Series->Share[csaType][f];
      if (levels && share && share->Count() == count)
        cells.push_back({TInput(levels->CellView(), count), TOutput(share), part.Sign});
    }
    const TCellRange range = SpanCells(ATimeSpan, f, count);
    // No master level, no whole to take shares of: the rest is NA there as well.
    for (int t = range.First; t <= range.Last; ++t)
      if (!((divides[std::size_t(t >> 6)] >> (t & 63)) & 1)) r.Set(t, 0, false);
    const double* reciprocal = reciprocals.data();
    const std::uint64_t* divisor = divides.data();
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const TCells* next = k + 1 < cells.size() ? &cells[k + 1] : nullptr;
      const double* levels = cells[k].Levels.Values;
      const std::uint64_t* levelBits = cells[k].Levels.Bits;
      const double sign = cells[k].Sign;
      // share = s x N_K / N_M, valid where N_M is valid and not 0 and N_K valid; each valid share
      // lowers the residual share.
      FillCells(
          cells[k].Share.Cells, r, range.First, range.Last,
          [&](int AWord) { return divisor[AWord] & levelBits[AWord]; }, [](int) { return true; },
          [&](int t) { return sign * levels[t] * reciprocal[t]; },
          [&](int AWord) {
            if (!next) return;
            next->Levels.PrefetchWord(AWord);
            next->Share.PrefetchWord(AWord);
          });
    }
  }
  if (!data->Building()) MessageToGUI(msgTimeDataValuesChanged);
}

void TPrismDevice::CalcGrowthShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan,
                                    const TAgent* AMaster, const TSeriesIndex& AIndex,
                                    const std::vector<TComponent>& AComponents,
                                    const std::vector<TComponentSeries>& ASeries,
                                    int AFirstFrequency) {
  const TPrismTimeData* data = PrismTimeData();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(AMaster, ABundle);
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ABundle || !ATimeSpan || !data || !master || !axis || !HasCombinedSeries(AMaster)) return;
  for (const TComponent& component : AComponents)
    if (!component.Combined) return;
  const int csaType = ABundle->CSAType();
  const int top = std::min(data->TopFrequency(), FrequencyMonth);
  const TPrismSeries* residual = AIndex.Find(QString());

  for (int f = AFirstFrequency; f <= top && residual; ++f) {
    const TSeries* masterRates = VolumeRate(master, f);
    TSeries* rest = residual->Growth[csaType][f];
    if (!masterRates || !rest) continue;
    TCellArrays r = rest->CellArrays();
    const TCellView rm = masterRates->CellView();
    const TCellRange range = SpanCells(ATimeSpan, f, CountOf({masterRates, rest}));
    for (int t = range.First; t <= range.Last; ++t)
      r.Set(t, rm.Ok(t) ? rm.At(t) : 0, rm.Ok(t));
  }

  // What the master gives each period from the second year of the axis on (the first has no
  // year before it), the span's end bounding them: the year before the period's (py), whether
  // NY_M(py) is valid and not 0 and, below years, I_M(t) valid and not 0 and IY_M(py) valid, and
  // then its factor IY_M(py) / I_M(t) of every component's weight.
  const int years = axis->CountObservations(FrequencyYear);
  const TInput nyM(ViewOf(Nominal(master, FrequencyYear)), years);
  const TInput iyM(ViewOf(VolumeIndex(master, FrequencyYear)), years);
  struct TMasterCells {
    TCellRange Range;
    std::vector<int> PreviousYear;
    std::vector<double> Factor;
    TBits Ok;
    TCellArrays Residual;
  };
  TMasterCells cells[4];
  for (int f = AFirstFrequency; f <= top; ++f) {
    const int count = axis->CountObservations(f);
    TMasterCells& m = cells[f];
    m.Range = {std::max(ATimeSpan->BegIndex(f), FrequencyFactor(f)),
               std::min(ATimeSpan->EndIndex(f), count - 1)};
    m.PreviousYear.assign(std::size_t(std::max(count, 0)), 0);
    m.Factor.assign(m.PreviousYear.size(), 0);
    m.Ok.assign((m.PreviousYear.size() + 63) / 64, 0);
    TSeries* rest = residual ? residual->Growth[csaType][f] : nullptr;
    if (!rest || rest->Count() != count || m.Range.First > m.Range.Last) continue;
    m.Residual = rest->CellArrays();
    const TInput im(ViewOf(VolumeIndex(master, f)), count);
    // Each period's yearly index follows its calendar year from that of the first.
    int firstYear = 0, month = 0;
    rest->CellYearMonth(m.Range.First, firstYear, month);
    const int firstIndex = axis->TimeIndexToYearIndex(f, m.Range.First);
    for (int t = m.Range.First; t <= m.Range.Last; ++t) {
      int year = 0;
      rest->CellYearMonth(t, year, month);
      const int py = firstIndex + year - firstYear - 1;
      bool ok = py >= 0 && py < years && nyM.Bit(py) && nyM.At(py) != 0;
      if (ok && f > FrequencyYear) {
        ok = im.Bit(t) && im.At(t) != 0 && iyM.Bit(py);
        m.Factor[std::size_t(t)] = ok ? iyM.At(py) / im.At(t) : 0;
      }
      m.PreviousYear[std::size_t(t)] = ok ? py : 0;
      SetBit(m.Ok, t, ok);
    }
  }

  // Each component's series, found first in order, up to one without bundle: their cells lie apart
  // from one another, and those of the next component are asked for while one is computed.
  struct TFrequencyPart {
    TInput Rates;
    TInput Indices;
    TOutput Growth;
  };
  struct TPart {
    const TAgent* Agent;
    double Sign;
    TInput YearLevels;
    TInput YearIndices;
    // Its first entry in frequencies.
    std::size_t Frequencies;
  };
  std::vector<TPart> parts;
  parts.reserve(AComponents.size());
  // Those of every part in one array, by part and frequency (Growth.Cells.V nil where there is
  // none): no array of its own for each component.
  const std::size_t frequencyCount = std::size_t(std::max(top - AFirstFrequency + 1, 0));
  std::vector<TFrequencyPart> frequencies;
  frequencies.reserve(AComponents.size() * frequencyCount);
  const TAgent* withoutBundle = nullptr;
  for (std::size_t k = 0; k < AComponents.size(); ++k) {
    const TComponent& component = AComponents[k];
    if (!component.DataItem) continue;
    // The series of the components ahead are asked for while one is taken (their entries first).
    if (k + 2 * SeriesAhead < ASeries.size() && ASeries[k + 2 * SeriesAhead].Series)
      __builtin_prefetch(&ASeries[k + 2 * SeriesAhead].Series->Growth[csaType][AFirstFrequency]);
    if (k + SeriesAhead < ASeries.size()) {
      const TComponentSeries& ahead = ASeries[k + SeriesAhead];
      PrefetchObject(ahead.Nominal[csaType][FrequencyYear]);
      PrefetchObject(ahead.VolumeIndex[csaType][FrequencyYear]);
      for (int f = AFirstFrequency; f <= top; ++f) {
        PrefetchObject(ahead.VolumeRate[csaType][f]);
        PrefetchObject(ahead.VolumeIndex[csaType][f]);
        if (ahead.Series) PrefetchObject(ahead.Series->Growth[csaType][f]);
      }
    }
    const TComponentSeries& own = ASeries[k];
    if (!own.Bundle[csaType]) {
      withoutBundle = component.Agent;
      break;
    }
    const TPrismSeries* shares = own.Series;
    TPart part{component.Agent, component.Sign,
               TInput(ViewOf(own.Nominal[csaType][FrequencyYear]), years),
               TInput(ViewOf(own.VolumeIndex[csaType][FrequencyYear]), years), frequencies.size()};
    for (int f = AFirstFrequency; f <= top; ++f) {
      TSeries* growth = shares ? shares->Growth[csaType][f] : nullptr;
      const int count = int(cells[f].PreviousYear.size());
      const bool computed = growth && growth->Count() == count && cells[f].Residual.V;
      frequencies.push_back(
          {TInput(ViewOf(computed ? own.VolumeRate[csaType][f] : nullptr), count),
           TInput(ViewOf(computed ? own.VolumeIndex[csaType][f] : nullptr), count),
           computed ? TOutput(growth) : TOutput(nullptr)});
    }
    parts.push_back(std::move(part));
  }

  // Per year of a component: its weight NY_K(y) / NY_M(y) where both are valid and NY_M(y) is not
  // 0 (weighed); that weight over IY_K(y) where IY_K(y) is also valid and not 0 (indexed), the part
  // of the periods' weights that their year gives.
  std::vector<double> weights(std::size_t(years), 0);
  std::vector<double> yearWeights(std::size_t(years), 0);
  std::vector<char> weighed(std::size_t(years), 0);
  std::vector<char> indexed(std::size_t(years), 0);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const TPart* next = k + 1 < parts.size() ? &parts[k + 1] : nullptr;
    if (next) {
      next->YearLevels.Prefetch();
      next->YearIndices.Prefetch();
    }
    TPart& part = parts[k];
    const TInput& nyK = part.YearLevels;
    const TInput& iyK = part.YearIndices;
    const bool yearly = AFirstFrequency == FrequencyYear;
    for (int y = 0; y < years; ++y) {
      const bool weight = nyM.Bit(y) && nyM.At(y) != 0 && nyK.Bit(y);
      if (yearly) weights[std::size_t(y)] = weight ? nyK.At(y) / nyM.At(y) : 0;
      weighed[std::size_t(y)] = weight;
      const bool index = weight && iyK.Bit(y) && iyK.At(y) != 0;
      yearWeights[std::size_t(y)] = index ? nyK.At(y) / (nyM.At(y) * iyK.At(y)) : 0;
      indexed[std::size_t(y)] = index;
    }
    for (int f = AFirstFrequency; f <= top; ++f) {
      TFrequencyPart& frequency = frequencies[part.Frequencies + std::size_t(f - AFirstFrequency)];
      const TFrequencyPart* later =
          next ? &frequencies[next->Frequencies + std::size_t(f - AFirstFrequency)] : nullptr;
      TCellArrays& g = frequency.Growth.Cells;
      TMasterCells& m = cells[f];
      if (!g.V) continue;
      const TInput& rk = frequency.Rates;
      const TInput& ik = frequency.Indices;
      const int* py = m.PreviousYear.data();
      const std::uint64_t* masterOk = m.Ok.data();
      const double* factor = m.Factor.data();
      const double sign = part.Sign;
      // G = R_K x w x s with w = NY_K(py) / NY_M(py), below years times I_K(t) / IY_K(py) x
      // IY_M(py) / I_M(t); valid where every operand is valid and no divisor 0. A valid G lowers
      // the residual.
      const double* rates = rk.Values;
      const std::uint64_t* rateBits = rk.Bits;
      if (f == FrequencyYear) {
        const double* weight = weights.data();
        const char* weightValid = weighed.data();
        FillCells(
            g, m.Residual, m.Range.First, m.Range.Last,
            [&](int AWord) { return masterOk[AWord] & rateBits[AWord]; },
            [&](int t) { return weightValid[py[t]] != 0; },
            [&](int t) { return rates[t] * weight[py[t]] * sign; },
            [&](int AWord) {
              if (!later) return;
              later->Rates.PrefetchWord(AWord);
              later->Growth.PrefetchWord(AWord);
            });
      } else {
        const double* weight = yearWeights.data();
        const char* weightValid = indexed.data();
        const double* indices = ik.Values;
        const std::uint64_t* indexBits = ik.Bits;
        FillCells(
            g, m.Residual, m.Range.First, m.Range.Last,
            [&](int AWord) { return masterOk[AWord] & rateBits[AWord] & indexBits[AWord]; },
            [&](int t) { return weightValid[py[t]] != 0; },
            [&](int t) { return rates[t] * (weight[py[t]] * indices[t] * factor[t]) * sign; },
            [&](int AWord) {
              if (!later) return;
              later->Rates.PrefetchWord(AWord);
              later->Indices.PrefetchWord(AWord);
              later->Growth.PrefetchWord(AWord);
            });
      }
    }
  }
  if (withoutBundle) {
    FInformer->NotifyFailed(QStringLiteral("Calc_GrowthShares (SubData-Test for ") +
                            withoutBundle->Caption() + QLatin1Char(')'));
    return;
  }
  if (!data->Building()) MessageToGUI(msgTimeDataValuesChanged);
}

void TPrismDevice::CalcResidual(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan) {
  const TPrismTimeData* data = PrismTimeData();
  TAgent* masterAgent = MasterAgent();
  TAgent* residualAgent = ResidualAgent();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(masterAgent, ABundle);
  const TCSATypeBundle* residual = TTimeData::ExternalCSABundle(residualAgent, ABundle);
  if (!ABundle || !ATimeSpan || !data) return;
  // Without the master or the residual item there is nothing to compute: the notice says which.
  if (!master || !residual) {
    FInformer->NotifySkipped(
        QStringLiteral("Residual"),
        !master
            ? QStringLiteral("No residual computed: the \"Master Item\" has no loaded data.")
            : QStringLiteral("No residual computed: the \"Residual Item\" has no loaded data."));
    return;
  }
  // The residual overwrites its item's levels: the master or a component would lose its own.
  bool own = residualAgent == masterAgent;
  const std::vector<TComponent> components = Components();
  for (const TComponent& component : components)
    own = own || component.Agent == residualAgent;
  if (own) {
    FInformer->NotifyFailed(
        QStringLiteral("Residual: ") + residualAgent->Name(),
        QStringLiteral("The residual item is the master or one of its components: choose "
                       "another \"Residual Item\"."));
    return;
  }
  // A period where the master or a component has no value has no residual, unless the device
  // ignores missing values: then a missing component counts for nothing and a missing master
  // leaves the residual's cell as it was.
  const bool ignoreNA = data->IgnoreNACalc();
  const int top = data->TopFrequency();
  std::vector<const TCSATypeBundle*> bundles;
  for (const TComponent& component : components)
    bundles.push_back(ComponentBundle(component, ABundle));
  // An input without any value in the span, at every frequency the residual has, would leave the
  // residual all missing: nothing is computed, and the notice names it.
  QStringList empty;
  const auto checkEmpty = [&](const TAgent* AItem, const TCSATypeBundle* AItemBundle) {
    for (int f = FrequencyYear; f <= top; ++f) {
      const TSeries* levels = AItemBundle ? Nominal(AItemBundle, f) : nullptr;
      if (!levels || !Nominal(master, f) || !Nominal(residual, f)) continue;
      const TCellView cells = levels->CellView();
      const TCellRange range = SpanCells(ATimeSpan, f, cells.N);
      for (int t = range.First; t <= range.Last; ++t)
        if (cells.Ok(t)) return;
    }
    const auto* itemData = dynamic_cast<const TTimeData*>(AItem->TimeData());
    const QString name = AItem->Name() + QStringLiteral(": ") +
                         (itemData ? itemData->OperationStamp(ABundle->CSAType(), nullptr, -1,
                                                              SeriesTypeNominal, DisplayTypeAbs)
                                   : QString());
    if (!empty.contains(name)) empty << name;
  };
  checkEmpty(masterAgent, master);
  for (std::size_t k = 0; k < components.size() && !ignoreNA; ++k)
    checkEmpty(components[k].Agent, bundles[k]);
  if (!empty.isEmpty()) {
    FInformer->NotifySkipped(QStringLiteral("Residual: ") + residualAgent->Name(),
                             QStringLiteral("No residual computed in the time span ") +
                                 ATimeSpan->Caption() +
                                 QStringLiteral(": these inputs have no values there: ") +
                                 empty.join(QStringLiteral("; ")));
    return;
  }
  for (int f = FrequencyYear; f <= top; ++f) {
    const TSeries* masterLevels = Nominal(master, f);
    TSeries* levels = Nominal(residual, f);
    if (!masterLevels || !levels) continue;
    const TCellView nm = masterLevels->CellView();
    const TCellRange range = SpanCells(ATimeSpan, f, CountOf({masterLevels, levels}));
    const std::size_t count = std::size_t(std::max(range.Last - range.First + 1, 0));
    std::vector<double> values(count, 0);
    std::vector<char> valid(count, 0);
    for (int t = range.First; t <= range.Last; ++t) {
      valid[std::size_t(t - range.First)] = nm.Ok(t);
      if (nm.Ok(t)) values[std::size_t(t - range.First)] = nm.At(t);
    }
    for (std::size_t k = 0; k < components.size(); ++k) {
      const TSeries* componentLevels = bundles[k] ? Nominal(bundles[k], f) : nullptr;
      const TCellView nk = componentLevels ? componentLevels->CellView() : TCellView();
      const double sign = components[k].Sign;
      for (int t = range.First; t <= range.Last; ++t) {
        const std::size_t i = std::size_t(t - range.First);
        if (nk.Ok(t))
          values[i] += -sign * nk.At(t);
        else if (!ignoreNA)
          valid[i] = 0;
      }
    }
    TCellArrays n = levels->CellArrays();
    for (int t = range.First; t <= range.Last; ++t) {
      const std::size_t i = std::size_t(t - range.First);
      n.Assign(t, valid[i] ? values[i] : 0, valid[i] != 0, ignoreNA);
    }
  }
  FInformer->NotifyDone(QStringLiteral("Residual: ") + residualAgent->Name(),
                        QStringLiteral("Time Span: ") + ATimeSpan->Caption());
  if (!data->Building()) SendToAgent(msgTimeDataValuesChanged, residualAgent);
}

void TPrismDevice::CalcMasterDeflator(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan,
                                      int AFrequency) {
  const TPrismTimeData* data = PrismTimeData();
  TAgent* masterAgent = MasterAgent();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(masterAgent, ABundle);
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ABundle || !ATimeSpan || !data || !axis || AFrequency < FrequencyYear ||
      AFrequency > FrequencyMonth)
    return;
  if (!master) {
    FInformer->NotifySkipped(
        QStringLiteral("Master deflator"),
        QStringLiteral("No master deflator computed: the \"Master Item\" has no loaded data."));
    return;
  }
  TSeries* prices = PriceIndex(master, AFrequency);
  const TSeries* yearPrices = PriceIndex(master, FrequencyYear);
  // What the deflator reads, named where it is missing or holds no value: the master's yearly
  // prices anywhere (a period reads its previous year's), the components' levels and volumes in
  // the span and their yearly prices anywhere.
  QStringList missing;
  const auto name = [&](const TAgent* AItem, int ASeriesType, int ADisplayType, int AFrequency2) {
    const auto* itemData = dynamic_cast<const TTimeData*>(AItem->TimeData());
    missing << AItem->Name() + QStringLiteral(": ") +
                   (itemData ? itemData->OperationStamp(ABundle->CSAType(), nullptr, AFrequency2,
                                                        ASeriesType, ADisplayType)
                             : QString());
  };
  const auto require = [&](const TAgent* AItem, const TSeries* ASeries, int ASeriesType,
                           int ADisplayType, int AFrequency2, const TTimeSpan* ASpan) {
    if (ASeries) {
      const TCellView cells = ASeries->CellView();
      const TCellRange range =
          ASpan ? SpanCells(ASpan, AFrequency2, cells.N) : TCellRange{0, cells.N - 1};
      for (int t = range.First; t <= range.Last; ++t)
        if (cells.Ok(t)) return;
    }
    name(AItem, ASeriesType, ADisplayType, AFrequency2);
  };
  require(masterAgent, yearPrices, SeriesTypePrice, DisplayTypeIndex, FrequencyYear, nullptr);
  if (!prices) name(masterAgent, SeriesTypePrice, DisplayTypeIndex, AFrequency);
  const std::vector<TComponent> deflated = Components(true);
  if (deflated.empty()) missing << QStringLiteral("components");
  for (const TComponent& component : deflated) {
    const TCSATypeBundle* own = ComponentBundle(component, ABundle);
    require(component.Agent, own ? Nominal(own, AFrequency) : nullptr, SeriesTypeNominal,
            DisplayTypeAbs, AFrequency, ATimeSpan);
    require(component.Agent, own ? Volume(own, AFrequency) : nullptr, SeriesTypeVolume,
            DisplayTypeAbs, AFrequency, ATimeSpan);
    require(component.Agent, own ? PriceIndex(own, FrequencyYear) : nullptr, SeriesTypePrice,
            DisplayTypeIndex, FrequencyYear, nullptr);
  }
  if (!missing.isEmpty()) {
    FInformer->NotifySkipped(QStringLiteral("Master: ") + masterAgent->Name(),
                             QStringLiteral("No master deflator computed in the time span ") +
                                 ATimeSpan->Caption() +
                                 QStringLiteral(": these inputs have no values there: ") +
                                 missing.join(QStringLiteral("; ")));
    return;
  }
  // Every component's levels, volumes and yearly prices, with its sign for the deflator.
  struct TPart {
    const TSeries* Levels;
    const TSeries* Volumes;
    const TSeries* YearPrices;
    double Sign;
  };
  std::vector<TPart> parts;
  for (const TComponent& component : Components(true)) {
    const TCSATypeBundle* own = ComponentBundle(component, ABundle);
    const TPart part{own ? Nominal(own, AFrequency) : nullptr,
                     own ? Volume(own, AFrequency) : nullptr,
                     own ? PriceIndex(own, FrequencyYear) : nullptr, component.Sign};
    if (!part.Levels || !part.Volumes || !part.YearPrices) return;
    parts.push_back(part);
  }
  TCellArrays p = prices->CellArrays();
  // Yearly prices are read after the write access: for yearly deflators they are the same cells.
  const TCellView py = yearPrices->CellView();
  std::vector<TCellView> levels, volumes, componentYearPrices;
  for (const TPart& part : parts) {
    levels.push_back(part.Levels->CellView());
    volumes.push_back(part.Volumes->CellView());
    componentYearPrices.push_back(part.YearPrices->CellView());
  }
  const TCellRange range = SpanCells(ATimeSpan, AFrequency, p.N);
  for (int t = range.First; t <= range.Last; ++t) {
    const int previous = axis->TimeIndexToYearIndex(AFrequency, t) - 1;
    if (previous < 0) continue;
    double nominal = 0;
    double volume = 0;
    bool valid = py.Ok(previous);
    for (std::size_t k = 0; k < parts.size() && valid; ++k) {
      valid = levels[k].Ok(t) && volumes[k].Ok(t) && componentYearPrices[k].Ok(previous);
      if (!valid) break;
      nominal += parts[k].Sign * levels[k].At(t);
      volume += parts[k].Sign * componentYearPrices[k].At(previous) * volumes[k].At(t);
    }
    valid = valid && volume != 0;
    p.Set(t, valid ? py.At(previous) * nominal / volume : 0, valid);
  }
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  const TRecord* frequency =
      frequencies ? frequencies->GetByID(QString::number(AFrequency)) : nullptr;
  FInformer->NotifyDone(QStringLiteral("Master: ") + masterAgent->Name(),
                        QStringLiteral("Time Span: ") + ATimeSpan->Caption(),
                        QStringLiteral("Frequency: ") +
                            (frequency ? frequency->Caption() : QString()));
  if (!data->Building()) SendToAgent(msgTimeDataValuesChanged, masterAgent);
}

// ---- messages ----

namespace {

// The master's series that a calculation of the menu reads (its nominal levels for the shares,
// its volume rates for the growth contributions) holds a value in the span at some frequency;
// otherwise the skipped notice names what is missing.
bool PrismMasterHasValues(TInformer* AInformer, const QString& ACommand, const TAgent* AMaster,
                          const TCSATypeBundle* ABundle, const TTimeSpan* ASpan, int ATopFrequency,
                          bool AGrowth) {
  const TCSATypeBundle* master = ABundle ? TTimeData::ExternalCSABundle(AMaster, ABundle) : nullptr;
  if (!AMaster || !master || !ASpan) {
    AInformer->NotifySkipped(
        ACommand, QStringLiteral("Nothing computed: the \"Master Item\" has no loaded data."));
    return false;
  }
  for (int f = FrequencyYear; f <= ATopFrequency; ++f) {
    const TSeries* series = AGrowth ? VolumeRate(master, f) : Nominal(master, f);
    if (!series) continue;
    const TCellView cells = series->CellView();
    const TCellRange range = SpanCells(ASpan, f, cells.N);
    for (int t = range.First; t <= range.Last; ++t)
      if (cells.Ok(t)) return true;
  }
  const auto* data = dynamic_cast<const TTimeData*>(AMaster->TimeData());
  AInformer->NotifySkipped(
      ACommand, QStringLiteral("Nothing computed in the time span ") + ASpan->Caption() +
                    QStringLiteral(": these inputs have no values there: ") + AMaster->Name() +
                    QStringLiteral(": ") +
                    (data ? data->OperationStamp(ABundle->CSAType(), nullptr, -1,
                                                 AGrowth ? SeriesTypeVolume : SeriesTypeNominal,
                                                 AGrowth ? DisplayTypeRate : DisplayTypeAbs)
                          : QString()));
  return false;
}

} // namespace

void TPrismDevice::Response_CalcShares(TAgentMessage&) {
  TPrismTimeData* data = PrismTimeData();
  if (!data) return;
  TCSATypeBundle* bundle = data->ActiveCSABundle(-1);
  if (!PrismMasterHasValues(FInformer.get(), QStringLiteral("Calc Shares"), MasterAgent(), bundle,
                            TotalSpan(), data->TopFrequency(), false))
    return;
  CalcShares(bundle, TotalSpan());
  FInformer->NotifyDone(QStringLiteral("Calc Shares"), QStringLiteral("Shares updated."));
}

void TPrismDevice::Response_CalcGrowthShares(TAgentMessage&) {
  TPrismTimeData* data = PrismTimeData();
  if (!data) return;
  TCSATypeBundle* bundle = data->ActiveCSABundle(-1);
  if (!PrismMasterHasValues(FInformer.get(), QStringLiteral("Calc Growth Shares"), MasterAgent(),
                            bundle, TotalSpan(), data->TopFrequency(), true))
    return;
  CalcGrowthShares(bundle, TotalSpan());
  // A component without data has been told as a failure.
  if (FTask->NotFaulty())
    FInformer->NotifyDone(QStringLiteral("Calc Growth Shares"),
                          QStringLiteral("Growth Contributions updated."));
}

void TPrismDevice::Response_CalcResidual(TAgentMessage& AMessage) {
  if (TPrismTimeData* data = PrismTimeData())
    CalcResidual(data->ActiveCSABundle(AMessage.Option2), SpanOf(AMessage.Option1));
}

void TPrismDevice::Response_CalcMasterDeflator(TAgentMessage& AMessage) {
  TPrismTimeData* data = PrismTimeData();
  if (!data) return;
  bool ok = false;
  int frequency = AMessage.Text1.trimmed().toInt(&ok);
  if (!ok || frequency == -1) frequency = data->ActiveFrequency();
  CalcMasterDeflator(data->ActiveCSABundle(AMessage.Option2), SpanOf(AMessage.Option1), frequency);
}
