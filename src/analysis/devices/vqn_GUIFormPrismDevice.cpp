/*
 * Shows a prism device's shares and growth shares on a table page and a chart page, and reaches
 * its calculations and related agents through the menus. The Run items only send messages to the
 * agent; the master and residual are shown by a message naming them. The chart's series come from
 * CompileDataSeries, which reads display types, frequency and CSA type from slots, and its colours
 * from SeriesColorIndex, which reads two other slots. Both pages are built in the constructor,
 * because the table and chart are later placed in their layouts.
 */
#include "analysis/devices/vqn_GUIFormPrismDevice.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>

#include "analysis/devices/vqn_PrismDevice.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_SafeLists.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"

namespace {

const QString NoData = QStringLiteral("No data to display");

// A page whose view lies over a "No data to display" caption: hiding the view shows it.
QWidget* MakeViewPage(QWidget* AParent, const char* AName) {
  auto* page = new QWidget(AParent);
  page->setObjectName(QString::fromLatin1(AName));
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(NoData, page);
  caption->setAlignment(Qt::AlignCenter);
  layout->addWidget(caption, 0, 0);
  return page;
}

// The view goes into the caption's own grid cell and covers it while visible. The cast holds only
// for pages from MakeViewPage, whose layout is a QGridLayout.
void PlaceView(QWidget* APage, QWidget* AView) {
  static_cast<QGridLayout*>(APage->layout())->addWidget(AView, 0, 0);
}

// The device's own series of one reference item ("" for the residual): FetchSeries would take any
// reference item for an empty one.
TSeries* PrismSeries(const TSeriesPackage* APackage, int ACSAType, int ASeriesType,
                     int ADisplayType, int AFrequency, const QString& ARefItemID) {
  // A null package ends the loop at once and gives nullptr. The first match in package order wins,
  // and the reference item must match exactly, so an empty ID finds only a series that has none.
  for (qsizetype i = 0; APackage && i < APackage->Count(); ++i) {
    TSeries* series = APackage->Series(i);
    if (!series || series->RefItemID() != ARefItemID || series->Frequency() != AFrequency ||
        series->SeriesType() != ASeriesType || series->DisplayType() != ADisplayType)
      continue;
    // Outside yearly data the CSA type must be equal. For a year, a request for CSATypeSeasonal
    // also accepts a CSATypeUnadjusted series, and CSATypeFull accepts CSATypeCalendar, but not
    // the other way round.
    const int csaType = series->CSAType();
    // The yearly series of the adjusted types are those of the unadjusted ones.
    if (csaType == ACSAType || (AFrequency == FrequencyYear &&
                                ((ACSAType == CSATypeSeasonal && csaType == CSATypeUnadjusted) ||
                                 (ACSAType == CSATypeFull && csaType == CSATypeCalendar))))
      return series;
  }
  return nullptr;
}

QAction* AddRunItem(QMenu* AMenu, const char* AName, const QString& ACaption) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  return item;
}

} // namespace

TGUIFormPrismDevice::TGUIFormPrismDevice(TAgent* AAgent) : TGUIFormDeviceAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormPrismDevice"));
  FPageTable = MakeViewPage(PageControlPages(), "PageTable");
  FPageChart = MakeViewPage(PageControlPages(), "PageChart");
  InsertPage(0, FPageTable, QStringLiteral("Table"));
  InsertPage(1, FPageChart, QStringLiteral("Chart"));

  // The prism's calculations stand in for the device's "Build" and "Calc".
  HideDeviceRunItems();
  QMenu* run = PopupMenuRun();
  FMIRunCalcShares = AddRunItem(run, "MIRunCalcShares", QStringLiteral("Calc Shares"));
  FMIRunCalcGrowthShares =
      AddRunItem(run, "MIRunCalcGrowthShares", QStringLiteral("Calc Growth Shares"));
  FMIRunCalcResidual = AddRunItem(run, "MIRunCalcResidual", QStringLiteral("Calc Residual"));
  FMIRunCalcMasterDeflator =
      AddRunItem(run, "MIRunCalcMasterDeflator", QStringLiteral("Calc Master Deflator"));
  connect(FMIRunCalcShares, &QAction::triggered, this, [this] { SendToAgent(msgCalcShares); });
  connect(FMIRunCalcGrowthShares, &QAction::triggered, this,
          [this] { SendToAgent(msgCalcGrowthShares); });
  connect(FMIRunCalcResidual, &QAction::triggered, this,
          [this] { SendToAgent(msgCalcResidual, -1, -1); });
  connect(FMIRunCalcMasterDeflator, &QAction::triggered, this,
          [this] { SendToAgent(msgCalcMasterDeflator, -1, -1, nullptr, QStringLiteral("-1")); });

  QMenu* view = PopupMenuNavi();
  FMINaviMaster = view->addAction(QStringLiteral("Master"));
  FMINaviMaster->setObjectName(QStringLiteral("MINaviMaster"));
  FMINaviResidual = view->addAction(QStringLiteral("Residual"));
  FMINaviResidual->setObjectName(QStringLiteral("MINaviResidual"));
  FMINaviComponents = AddNaviSubmenu("MINaviComponents", QStringLiteral("Components"));
  // The device and its agent are looked up at each click, so the items follow a master or residual
  // that has changed since the window was made. With no such agent nothing is sent.
  const auto show = [this](bool AMaster) {
    const TPrismDevice* device = Device();
    if (TAgent* agent =
            device ? (AMaster ? device->MasterAgent() : device->ResidualAgent()) : nullptr)
      Messenger()->Send(msgShowAgent, TContact(agent));
  };
  connect(FMINaviMaster, &QAction::triggered, this, [show] { show(true); });
  connect(FMINaviResidual, &QAction::triggered, this, [show] { show(false); });
  resize(1000, 640);
}

QObject* TGUIFormPrismDevice::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TPrismDevice*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormPrismDevice>(AAgent);
}

// Cast anew at each call instead of being stored; the result is null when the window has no prism
// device, so callers test it before use.
TPrismDevice* TGUIFormPrismDevice::Device() const {
  return dynamic_cast<TPrismDevice*>(Agent());
}

TSeriesTable* TGUIFormPrismDevice::CreateSeriesTable() {
  auto* table = TSeriesTable::Make<TSeriesTable>(this, FPageTable);
  table->setObjectName(QStringLiteral("PrismSeriesTable"));
  PlaceView(FPageTable, table);
  return table;
}

// The chart shares a grid cell with the page's caption. Its two callbacks leave the choice of
// colours and the shortening of legend texts to this window.
TSeriesChart* TGUIFormPrismDevice::CreateSeriesChart() {
  auto* chart = MakeSeriesChart<TShareSeriesChart>(this, nullptr, FPageChart);
  chart->setObjectName(QStringLiteral("ShareSeriesChart"));
  PlaceView(FPageChart, chart);
  chart->OnGetSeriesColorIndex = [this](TSeries* ASeries) { return SeriesColorIndex(ASeries); };
  chart->OnGetLegendText = [](const QString& ATitle) {
    // The legend keeps what stands before the first bracket, including a space in front of it:
    // "Food (EU)" becomes "Food ". A title without a bracket stays whole.
    const qsizetype bracket = ATitle.indexOf(QLatin1Char('('));
    return bracket < 0 ? ATitle : ATitle.left(bracket);
  };
  return chart;
}

// With "Positive Subs" holding A and B and "Negative Subs" holding C and D, B gets 1, C gets 2 + 0
// = 2 and D gets 3. The numbers rest on the order of the entries, so reordering either slot
// recolours the chart. A missing slot counts as an empty list.
int TGUIFormPrismDevice::SeriesColorIndex(const TSeries* ASeries) const {
  const QString id = ASeries ? ASeries->RefItemID() : QString();
  if (id.isEmpty()) return -1;
  const TSlot* positive = Slots()->GetSlotByName(QStringLiteral("Positive Subs"));
  const TSlot* negative = Slots()->GetSlotByName(QStringLiteral("Negative Subs"));
  const QStringList positives = positive ? ValueTextToEntries(positive->Value()) : QStringList();
  if (const qsizetype at = positives.indexOf(id); at >= 0) return int(at);
  const QStringList negatives = negative ? ValueTextToEntries(negative->Value()) : QStringList();
  return int(positives.size() + negatives.indexOf(id));
}

// Adds nothing when there is no active package or no display type slot. The other two slots may be
// missing: the frequency then falls back to yearly and the CSA type to the one active in the data.
void TGUIFormPrismDevice::CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) {
  Q_UNUSED(AChart)
  const TPrismDevice* device = Device();
  const TPrismTimeData* data = device ? device->PrismTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  const TSlot* displayTypes =
      Slots()->GetSlotByName(QStringLiteral("TimeData Chart Display Types"));
  const TSlot* frequencySlot = Slots()->GetSlotByName(QStringLiteral("TimeData Chart Frequency"));
  const TSlot* csaSlot = Slots()->GetSlotByName(QStringLiteral("TimeData Active CSA Type"));
  if (!package || !displayTypes) return;
  const int frequency = frequencySlot ? frequencySlot->VInteger() : FrequencyYear;
  const int csaType = csaSlot ? csaSlot->VInteger() : data->ActiveCSAType();
  // The two display types are checked independently, so both, one or neither may be drawn. Shares
  // are taken from nominal series and growth shares from volume series.
  const bool shares = displayTypes->VIDIntChecked(DisplayTypeShare);
  const bool growth = displayTypes->VIDIntChecked(DisplayTypeGrowthShare);
  // The residual first, then the components in their order.
  QStringList ids{QString()};
  // The device cannot be null here, since a package was found through it.
  for (const TAgent* agent : device->SubAgents()->AgentsInOrder())
    ids << agent->IntraClassID();
  // Each ID adds its share before its growth share. With both types checked and one component X,
  // the order is residual share, residual growth share, X share, X growth share; a series that is
  // not found is left out without a gap.
  for (const QString& id : ids) {
    if (shares)
      if (TSeries* series =
              PrismSeries(package, csaType, SeriesTypeNominal, DisplayTypeShare, frequency, id))
        AList->AddTaggedSeries(series, nullptr);
    if (growth)
      if (TSeries* series = PrismSeries(package, csaType, SeriesTypeVolume, DisplayTypeGrowthShare,
                                        frequency, id))
        AList->AddTaggedSeries(series, nullptr);
  }
}

// On the table and chart pages the view itself decides, and no slot shows while the view does not
// exist. The Design page is limited to two sections without asking the base, which answers only
// for the remaining pages.
bool TGUIFormPrismDevice::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  if (page == FPageTable) return SeriesTable() && SeriesTable()->IsVisibleSlot(ASlot);
  if (page == FPageChart) return SeriesChart() && SeriesChart()->IsVisibleSlot(ASlot);
  if (page == PageDesign())
    return ASlot->IsSection(QStringLiteral("TimeData Frame")) ||
           ASlot->IsSection(QStringLiteral("Header Network"));
  return TGUIFormDeviceAgent::IsVisibleSlot(ASlot);
}

void TGUIFormPrismDevice::ConfigureViewMenu() {
  TGUIFormDeviceAgent::ConfigureViewMenu();
  const TPrismDevice* device = Device();
  FMINaviMaster->setEnabled(device && device->MasterAgent());
  FMINaviResidual->setEnabled(device && device->ResidualAgent());
  // The submenu has to be filled before the next line, which enables it by whether it has entries.
  // Without a device it is filled from a null list.
  FillNaviSubmenu(FMINaviComponents, device ? device->SubAgents() : nullptr);
  FMINaviComponents->setEnabled(!FMINaviComponents->isEmpty());
}
