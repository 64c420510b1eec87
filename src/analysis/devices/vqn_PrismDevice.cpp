#include "vqn_PrismDevice.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include "vqn_Containers.h"
#include "vqn_DataItemManager.h"
#include "vqn_Infos.h"
#include "vqn_MessageIDs.h"
#include "vqn_Records.h"
#include "vqn_Services.h"
#include "vqn_SlotLists.h"
#include "vqn_Tasks.h"
#include "vqn_TimeAxis.h"
#include "vqn_TimeData.h"

namespace {

const QString SlotMasterItem = QStringLiteral("Master Item");
const QString SlotPositiveSubs = QStringLiteral("Positive Subs");
const QString SlotNegativeSubs = QStringLiteral("Negative Subs");
const QString SlotResidualItem = QStringLiteral("Residual Item");

// The device's share and growth-contribution series of one reference item in one CSA type, by
// frequency.
struct TPrismSeries {
  TSeries* Share[4]{};
  TSeries* Growth[4]{};
};

// The device's series of one CSA-type bundle by reference item (empty for the residual), each the
// one the package's FetchSeries finds: the first that matches, a yearly series of the unadjusted or
// calendar-adjusted bundle standing in for the seasonally or fully adjusted one. Found once per
// calculation: a package holds two series per component, frequency and CSA type.
class TPrismIndex {
public:
  explicit TPrismIndex(const TCSATypeBundle* ABundle) {
    const TSeriesPackage* package = ABundle ? ABundle->SeriesPackage() : nullptr;
    if (!package) return;
    const int own = ABundle->CSAType();
    for (qsizetype i = 0; i < package->SeriesCount(); ++i) {
      TSeries* series = package->Series(i);
      const int frequency = series ? series->Frequency() : -1;
      if (frequency < FrequencyYear || frequency > FrequencyMonth) continue;
      const bool share = series->SeriesType() == SeriesTypeNominal && series->DisplayType() == DisplayTypeShare;
      const bool growth = series->SeriesType() == SeriesTypeVolume && series->DisplayType() == DisplayTypeGrowthShare;
      if (!share && !growth) continue;
      const int csaType = series->CSAType();
      const bool matches = csaType == own || (frequency == FrequencyYear &&
                                              ((own == CSATypeSeasonal && csaType == CSATypeUnadjusted) ||
                                               (own == CSATypeFull && csaType == CSATypeCalendar)));
      if (!matches) continue;
      TPrismSeries& entry = FSeries[series->RefItemID()];
      TSeries*& slot = share ? entry.Share[frequency] : entry.Growth[frequency];
      if (!slot) slot = series;
    }
  }
  const TPrismSeries* Find(const QString& ARefItemID) const {
    const auto it = FSeries.constFind(ARefItemID);
    return it == FSeries.constEnd() ? nullptr : &*it;
  }

private:
  QHash<QString, TPrismSeries> FSeries;
};

// The first and last cell of a span that every series of a frequency holds (ACount cells).
struct TCellRange {
  int First{0};
  int Last{-1};
};

TCellRange SpanCells(const TTimeSpan* ASpan, int AFrequency, int ACount) {
  return {std::max(0, ASpan->BegIndex(AFrequency)), std::min(ASpan->EndIndex(AFrequency), ACount - 1)};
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

const TTimeData* TimeDataOf(const TAgent* AAgent) {
  return AAgent ? dynamic_cast<const TTimeData*>(AAgent->TimeData()) : nullptr;
}

// The growth contributions need the nominal, volume and price series of a combined item.
bool HasCombinedSeries(const TAgent* AAgent) {
  const TTimeData* data = TimeDataOf(AAgent);
  return data && !data->Inactive() && data->TimeDataType() == 1;
}

} // namespace

const TAgentClass* TPrismDevice::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TPrismDevice, TDeviceAgent>(
      [](qint32 AMessageID) { return AMessageID == msgCalcMasterDeflator || AMessageID == msgCalcResidual; });
  return cls;
}

namespace {
// Registered when the program starts, so that the device manager finds the class by name.
[[maybe_unused]] const TAgentClass* const PrismDeviceClass = TPrismDevice::StaticAgentClass();
} // namespace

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
  FSlots->AddSlotCheckList(SlotPositiveSubs, QStringLiteral("Positive Components"), items, QString(), true);
  FSlots->AddSlotCheckList(SlotNegativeSubs, QStringLiteral("Negative Components"), items, QString(), true);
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
  if (const TDataItemManager* items = TDataItemManager::Instance(); items && items->Spooling()) return;
  if (IAgentTimeData* data = TimeData()) data->Build();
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

TAgent* TPrismDevice::MasterAgent() const { return ItemAgentOfSlot(SlotMasterItem); }

TAgent* TPrismDevice::ResidualAgent() const { return ItemAgentOfSlot(SlotResidualItem); }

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
  for (int c = 0; c < int(csaTypes->Count()); ++c) {
    TCSATypeBundle* bundle = APackage->BundleByCSAType(c);
    CalcShares(bundle, total);
    CalcGrowthShares(bundle, total);
  }
  if (FTask && FTask->Active()) FInformer->NotifyDone(QStringLiteral("Shares and Growth Contributions updated."));
}

void TPrismDevice::CalcShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan) {
  const TPrismTimeData* data = PrismTimeData();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(MasterAgent(), ABundle);
  if (!ABundle || !ATimeSpan || !data || !master) return;
  const int top = data->TopFrequency();
  const TPrismIndex index(ABundle);
  const TPrismSeries* residual = index.Find(QString());
  for (int f = FrequencyYear; f <= top && residual; ++f)
    if (TSeries* series = residual->Share[f]) {
      TCellArrays cells = series->CellArrays();
      const TCellRange range = SpanCells(ATimeSpan, f, cells.N);
      for (int t = range.First; t <= range.Last; ++t) cells.Set(t, 1, true);
    }
  for (TAgent* component : SubAgents()->AgentsInOrder()) {
    const TCSATypeBundle* own = TTimeData::ExternalCSABundle(component, ABundle);
    const TPrismSeries* shares = index.Find(component->IntraClassID());
    if (!own || !shares || !residual) continue;
    const double sign = ComponentSign(component);
    for (int f = FrequencyYear; f <= top; ++f) {
      const TSeries* masterLevels = Nominal(master, f);
      const TSeries* levels = Nominal(own, f);
      TSeries* rest = residual->Share[f];
      TSeries* share = shares->Share[f];
      if (!masterLevels || !levels || !rest || !share) continue;
      TCellArrays r = rest->CellArrays();
      TCellArrays s = share->CellArrays();
      const TCellView nm = masterLevels->CellView();
      const TCellView nk = levels->CellView();
      const TCellRange range = SpanCells(ATimeSpan, f, CountOf({masterLevels, levels, rest, share}));
      for (int t = range.First; t <= range.Last; ++t) {
        if (!nm.Ok(t) || nm.At(t) == 0 || !nk.Ok(t)) {
          s.Set(t, 0, false);
          continue;
        }
        const double value = sign * nk.At(t) / nm.At(t);
        s.Set(t, value, true);
        if (r.Bit(t)) r.V[t] -= value;
      }
    }
  }
  if (!data->Building()) MessageToGUI(msgTimeDataValuesChanged);
}

void TPrismDevice::CalcGrowthShares(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan) {
  const TPrismTimeData* data = PrismTimeData();
  const TAgent* masterAgent = MasterAgent();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(masterAgent, ABundle);
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ABundle || !ATimeSpan || !data || !master || !axis || !HasCombinedSeries(masterAgent)) return;
  const QList<TAgent*> components = SubAgents()->AgentsInOrder();
  for (const TAgent* component : components)
    if (!HasCombinedSeries(component)) return;
  const int top = data->TopFrequency();
  const TPrismIndex index(ABundle);
  const TPrismSeries* residual = index.Find(QString());

  for (int f = FrequencyYear; f <= top && residual; ++f) {
    const TSeries* masterRates = VolumeRate(master, f);
    TSeries* rest = residual->Growth[f];
    if (!masterRates || !rest) continue;
    TCellArrays r = rest->CellArrays();
    const TCellView rm = masterRates->CellView();
    const TCellRange range = SpanCells(ATimeSpan, f, CountOf({masterRates, rest}));
    for (int t = range.First; t <= range.Last; ++t) r.Set(t, rm.Ok(t) ? rm.At(t) : 0, rm.Ok(t));
  }

  // The yearly index of the year before each period's, per frequency.
  std::vector<int> previousYear[4];
  const TCellView nyM = ViewOf(Nominal(master, FrequencyYear));
  const TCellView iyM = ViewOf(VolumeIndex(master, FrequencyYear));
  for (const TAgent* component : components) {
    if (!dynamic_cast<const IDataItemAgent*>(component)) continue;
    const TCSATypeBundle* own = TTimeData::ExternalCSABundle(component, ABundle);
    if (!own) {
      FInformer->NotifyFailed(QStringLiteral("Calc_GrowthShares (SubData-Test for ") + component->Caption() +
                              QLatin1Char(')'));
      return;
    }
    const TPrismSeries* shares = index.Find(component->IntraClassID());
    const double sign = ComponentSign(component);
    const TCellView nyK = ViewOf(Nominal(own, FrequencyYear));
    const TCellView iyK = ViewOf(VolumeIndex(own, FrequencyYear));
    for (int f = FrequencyYear; f <= top; ++f) {
      TSeries* growth = shares ? shares->Growth[f] : nullptr;
      TSeries* rest = residual ? residual->Growth[f] : nullptr;
      if (!growth || !rest) continue;
      TCellArrays g = growth->CellArrays();
      TCellArrays r = rest->CellArrays();
      const TCellView rk = ViewOf(VolumeRate(own, f));
      const TCellView ik = ViewOf(VolumeIndex(own, f));
      const TCellView im = ViewOf(VolumeIndex(master, f));
      const int count = CountOf({growth, rest});
      std::vector<int>& years = previousYear[f];
      if (int(years.size()) < count) {
        years.resize(std::size_t(count));
        for (int t = 0; t < count; ++t) years[std::size_t(t)] = axis->TimeIndexToYearIndex(f, t) - 1;
      }
      // The first year of the axis has no year before it; the span's end bounds the loop.
      const TCellRange range{std::max(ATimeSpan->BegIndex(f), FrequencyFactor(f)),
                             std::min(ATimeSpan->EndIndex(f), count - 1)};
      for (int t = range.First; t <= range.Last; ++t) {
        g.Set(t, 0, false);
        const int py = years[std::size_t(t)];
        if (!nyM.Ok(py) || nyM.At(py) == 0 || !nyK.Ok(py)) continue;
        double weight = nyK.At(py) / nyM.At(py);
        if (f > FrequencyYear) {
          if (!ik.Ok(t) || !iyK.Ok(py) || iyK.At(py) == 0 || !im.Ok(t) || im.At(t) == 0 || !iyM.Ok(py)) continue;
          weight = weight * ik.At(t) / iyK.At(py) * iyM.At(py) / im.At(t);
        }
        if (!rk.Ok(t)) continue;
        const double value = rk.At(t) * weight * sign;
        g.Set(t, value, true);
        if (r.Bit(t)) r.V[t] -= value;
      }
    }
  }
  if (!data->Building()) MessageToGUI(msgTimeDataValuesChanged);
}

void TPrismDevice::CalcResidual(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan) {
  const TPrismTimeData* data = PrismTimeData();
  TAgent* residualAgent = ResidualAgent();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(MasterAgent(), ABundle);
  const TCSATypeBundle* residual = TTimeData::ExternalCSABundle(residualAgent, ABundle);
  if (!ABundle || !ATimeSpan || !data || !master || !residual) return;
  const int top = data->TopFrequency();
  for (int f = FrequencyYear; f <= top; ++f) {
    const TSeries* masterLevels = Nominal(master, f);
    TSeries* levels = Nominal(residual, f);
    if (!masterLevels || !levels) continue;
    TCellArrays n = levels->CellArrays();
    const TCellView nm = masterLevels->CellView();
    const TCellRange range = SpanCells(ATimeSpan, f, CountOf({masterLevels, levels}));
    for (int t = range.First; t <= range.Last; ++t) n.Set(t, nm.Ok(t) ? nm.At(t) : 0, nm.Ok(t));
  }
  for (const TAgent* component : SubAgents()->AgentsInOrder()) {
    const TCSATypeBundle* own = TTimeData::ExternalCSABundle(component, ABundle);
    if (!own) continue;
    const double sign = ComponentSign(component);
    for (int f = FrequencyYear; f <= top; ++f) {
      const TSeries* componentLevels = Nominal(own, f);
      TSeries* levels = Nominal(residual, f);
      if (!componentLevels || !levels) continue;
      TCellArrays n = levels->CellArrays();
      const TCellView nk = componentLevels->CellView();
      const TCellRange range = SpanCells(ATimeSpan, f, CountOf({componentLevels, levels}));
      for (int t = range.First; t <= range.Last; ++t)
        if (nk.Ok(t) && n.Bit(t)) n.V[t] += -sign * nk.At(t);
    }
  }
  FInformer->NotifyDone(QStringLiteral("Residual: ") + residualAgent->Name(),
                        QStringLiteral("Time Span: ") + ATimeSpan->Caption());
  if (!data->Building()) SendToAgent(msgTimeDataValuesChanged, residualAgent);
}

void TPrismDevice::CalcMasterDeflator(TCSATypeBundle* ABundle, const TTimeSpan* ATimeSpan, int AFrequency) {
  const TPrismTimeData* data = PrismTimeData();
  TAgent* masterAgent = MasterAgent();
  const TCSATypeBundle* master = TTimeData::ExternalCSABundle(masterAgent, ABundle);
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ABundle || !ATimeSpan || !data || !master || !axis || AFrequency < FrequencyYear || AFrequency > FrequencyMonth)
    return;
  TSeries* prices = PriceIndex(master, AFrequency);
  const TSeries* yearPrices = PriceIndex(master, FrequencyYear);
  if (!prices || !yearPrices) return;
  // Every component's levels, volumes and yearly prices, with its sign for the deflator.
  struct TPart {
    const TSeries* Levels;
    const TSeries* Volumes;
    const TSeries* YearPrices;
    double Sign;
  };
  std::vector<TPart> parts;
  const TSlot* negative = SlotByName(SlotNegativeSubs);
  for (const TAgent* component : SubAgents()->AgentsInOrder()) {
    const TCSATypeBundle* own = TTimeData::ExternalCSABundle(component, ABundle);
    TPart part{own ? Nominal(own, AFrequency) : nullptr, own ? Volume(own, AFrequency) : nullptr,
               own ? PriceIndex(own, FrequencyYear) : nullptr, 1};
    if (!part.Levels || !part.Volumes || !part.YearPrices) return;
    const auto* item = dynamic_cast<const IDataItemAgent*>(component);
    if (item && negative && negative->VIDChecked(item->GetItemID())) part.Sign = -1;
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
  const TRecord* frequency = frequencies ? frequencies->GetByID(QString::number(AFrequency)) : nullptr;
  FInformer->NotifyDone(QStringLiteral("Master: ") + masterAgent->Name(),
                        QStringLiteral("Time Span: ") + ATimeSpan->Caption(),
                        QStringLiteral("Frequency: ") + (frequency ? frequency->Caption() : QString()));
  if (!data->Building()) SendToAgent(msgTimeDataValuesChanged, masterAgent);
}

// ---- messages ----

void TPrismDevice::Response_CalcShares(TAgentMessage&) {
  if (TPrismTimeData* data = PrismTimeData()) CalcShares(data->ActiveCSABundle(-1), TotalSpan());
}

void TPrismDevice::Response_CalcGrowthShares(TAgentMessage&) {
  if (TPrismTimeData* data = PrismTimeData()) CalcGrowthShares(data->ActiveCSABundle(-1), TotalSpan());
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
