// Builds and shows a tablet of 200 and of 1,000 items with yearly, quarterly and monthly columns
// over 30 years (by default), against a plain QTableView over a flat model that holds the same cell
// texts, filled from the same series, in the same run; every cell of the tablet is checked against
// the flat model's. Reports the best of a few rounds and prints the ratios last. Each number of
// items runs in a process of its own; the growth of the tablet's time per item from the fewest
// items to the most and the load close the report. Options: --items=N[,N...] (200,1000), --years=Y
// (30), --repeat=R (3).
#include "BenchItemWorld.h"
#include "BenchMeasures.h"

#include "analysis/devices/vqn_GUITabletGrid.h"
#include "analysis/devices/vqn_TabletAgent.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

int ItemCount = 1000;
int YearCount = 30;
int Repeat = 3;

// The peer: every cell's text held in one flat array, headers included.
class TFlatModel : public QAbstractTableModel {
public:
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override {
    return AParent.isValid() ? 0 : Rows;
  }
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override {
    return AParent.isValid() ? 0 : Cols;
  }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    if (ARole == Qt::DisplayRole)
      return Cells[std::size_t(AIndex.row()) * std::size_t(Cols) + std::size_t(AIndex.column())];
    if (ARole == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
  }
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
    if (ARole != Qt::DisplayRole) return {};
    return AOrientation == Qt::Horizontal ? Codes.value(ASection) : Names.value(ASection);
  }
  void Fill(int ARows, int ACols) {
    beginResetModel();
    Rows = ARows;
    Cols = ACols;
    Cells.assign(std::size_t(ARows) * std::size_t(ACols), QString());
    endResetModel();
  }
  void Done() {
    beginResetModel();
    endResetModel();
  }
  int Rows{0};
  int Cols{0};
  std::vector<QString> Cells;
  QStringList Codes;
  QStringList Names;
};

// A view sized as the tablet's grid sizes it.
void FixSections(QTableView* AView, int AWidth, int AHeight) {
  AView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  AView->verticalHeader()->setDefaultSectionSize(AHeight);
  AView->verticalHeader()->setFixedWidth(180);
  AView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  AView->horizontalHeader()->setDefaultSectionSize(AWidth);
  AView->setWordWrap(false);
}

// The flat model filled as a plain program would: per row and frequency the series, then each
// period's cell text.
void FillFlat(TFlatModel& AModel, const TTabletLayout& ALayout) {
  const int cols = ALayout.ColCount() - 1;
  const int rows = int(ALayout.Rows.size());
  AModel.Fill(rows, cols);
  AModel.Codes.clear();
  for (int col = 1; col <= cols; ++col)
    AModel.Codes << ALayout.ColumnTimeCode(col);
  AModel.Names.clear();
  const TDataItemList* items = TDataItemManager::Instance()->GetDataItems();
  for (int r = 0; r < rows; ++r) {
    const TTabletLayout::TRow& row = ALayout.Rows[std::size_t(r)];
    AModel.Names << (row.Band ? QString() : row.Caption);
    QString* cells = AModel.Cells.data() + std::size_t(r) * std::size_t(cols);
    if (row.Band) {
      cells[0] = row.Caption;
      continue;
    }
    const TDataItem* item = items->GetDataItemByID(row.ItemID);
    if (!item) continue;
    const TTabletLayout::TSection& section = ALayout.Sections[std::size_t(row.Section)];
    const int seriesType = TTabletAgent::ItemSeriesType(section.SeriesType, item);
    const TSeriesPackage* package = item->ItemTimeData()->ActivePackage();
    for (const TTabletLayout::TFrequencyColumns& columns : ALayout.Frequencies) {
      TSeries* series = package->FetchSeries(ALayout.CSAType, seriesType, section.DisplayType,
                                             columns.Frequency, QString());
      const int first =
          series ? series->TimeAxis()->YearMonthToTimeIndex(columns.Frequency, ALayout.StartYear, 1)
                 : 0;
      for (int k = 0; k < columns.Count; ++k) {
        const TSeriesCell cell = series ? series->Cells(first + k) : TSeriesCell();
        cells[columns.FirstColumn - 1 + k] =
            cell.Assigned() ? cell.ScaledTextValue() : QStringLiteral("NA");
      }
    }
  }
  AModel.Done();
}

int Run() {
  TBenchItemWorld world(YearCount);
  world.AddItemCodes();
  world.AddActivity();
  world.AddMonthlyItems(ItemCount, "Item ");
  const QByteArray& all = world.ItemIDs;
  const int lastYear = TBenchItemWorld::LastYear;
  const int firstYear = world.FirstYear;
  world.MakeResource(ItemCount);
  world.MakeManagers();
  world.OpenAndLoad();
  TMessenger& outside = world.Outside;

  // The tablet: one section of every item's nominal levels, years, quarters and months.
  auto* tablet = MakeAgent<TTabletAgent>(
      {.Owner = world.Container.get(), .IntraClassName = QStringLiteral("Bench")});
  tablet->Slots()->GetSlotByName(TabletSlot::StartYear)->SetVInteger(firstYear);
  tablet->Slots()->GetSlotByName(TabletSlot::EndYear)->SetVInteger(lastYear);
  tablet->Slots()->GetSlotByName(TabletSlot::Frequencies)->SetValue(QStringLiteral("0,2,3"));
  outside.Send(msgAddSlotBlock, TContact(tablet), -1);
  TTabletBlock* section = tablet->GetTabletBlock(0);
  section->GetSlotByName(TabletSlot::SeriesType)->SetVIDInt(SeriesTypeNominal);
  section->GetSlotByName(TabletSlot::DisplayType)->SetVIDInt(DisplayTypeAbs);
  section->GetSlotByName(TabletSlot::Items)->SetValue(QString::fromLatin1(all));

  QWidget window;
  window.resize(1200, 800);
  auto* grid = new TGUITabletGrid(&window);
  grid->setGeometry(0, 0, 1200, 800);
  auto* plain = new QTableView(&window);
  plain->setGeometry(0, 0, 1200, 800);
  plain->setFont(grid->font());
  FixSections(plain, grid->horizontalHeader()->defaultSectionSize(),
              grid->verticalHeader()->defaultSectionSize());
  TFlatModel flat;
  plain->setModel(&flat);
  window.show();
  QApplication::processEvents();

  TTiming ours, peer, oursRead, peerRead;
  int rows = 0;
  int cols = 0;
  for (int round = 0; round < Repeat; ++round) {
    // Ours: the layout from the tablet, the grid built and drawn once.
    plain->hide();
    grid->show();
    grid->Build(TTabletLayout());
    QApplication::processEvents();
    ours.Measure([&] {
      const TTabletLayout layout = tablet->Layout();
      grid->Build(layout);
      grid->grab();
    });

    // The peer: the same layout, the flat model filled and the view drawn once.
    grid->hide();
    plain->show();
    flat.Fill(0, 0);
    QApplication::processEvents();
    peer.Measure([&] {
      FillFlat(flat, tablet->Layout());
      plain->grab();
    });

    // Every cell read once, as a copy of the whole grid would.
    const TTabletGridModel* model = grid->GridModel();
    rows = model->rowCount();
    cols = model->columnCount();
    qsizetype characters = 0;
    oursRead.Measure([&] {
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          characters += model->data(model->index(r, c)).toString().size();
    });
    qsizetype flatCharacters = 0;
    peerRead.Measure([&] {
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          flatCharacters += flat.data(flat.index(r, c), Qt::DisplayRole).toString().size();
    });
    if (characters != flatCharacters) std::fprintf(stderr, "the texts differ in length\n");
  }

  // Every cell the same.
  const TTabletGridModel* model = grid->GridModel();
  int differences = 0;
  int valid = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const QString text = model->CellText(r, c);
      if (text != flat.Cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)]) ++differences;
      if (text != QLatin1String("NA") && !text.isEmpty()) ++valid;
    }
  const int widgets = int(grid->findChildren<QWidget*>().size());
  std::printf("  items %d, years %d, grid %d rows x %d columns (%lld cells, %d with values), %d "
              "child widgets\n",
              ItemCount, YearCount, rows + 1, cols + 1, qlonglong(rows) * cols, valid, widgets);
  std::printf("  cells that differ from the flat model: %d\n", differences);
  std::printf("  tablet built and drawn:      %.1f ms, CPU %.1f ms (best of %d)\n", ours.Wall,
              ours.CPU, Repeat);
  std::printf("  flat model filled and drawn: %.1f ms, CPU %.1f ms\n", peer.Wall, peer.CPU);
  std::printf("  every cell read, tablet:     %.1f ms, CPU %.1f ms\n", oursRead.Wall, oursRead.CPU);
  std::printf("  every cell read, flat:       %.1f ms, CPU %.1f ms\n", peerRead.Wall, peerRead.CPU);
  PrintRatios("build tablet/flat", ours.Wall, ours.CPU, peer.Wall, peer.CPU, "at most 2");
  PrintRatios("read all tablet/flat", oursRead.Wall, oursRead.CPU, peerRead.Wall, peerRead.CPU);
  PrintLoad();
  PrintFigures(ours.Wall, ours.CPU);
  delete grid;
  world.Close();
  return differences == 0 && valid > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{200, 1000};
  std::vector<std::string> others;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--items="))) {
      sizes.clear();
      for (const QString& size : argument.mid(8).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
      continue;
    }
    others.push_back(argv[i]);
    if (argument.startsWith(QLatin1String("--years="))) {
      YearCount = argument.mid(8).toInt();
    } else if (argument.startsWith(QLatin1String("--repeat="))) {
      Repeat = argument.mid(9).toInt();
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  ItemCount = *std::min_element(sizes.begin(), sizes.end());
  if (ItemCount < 1 || YearCount < 1 || Repeat < 1) {
    std::fprintf(stderr, "--items, --years and --repeat need positive numbers\n");
    return 1;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (sizes.size() > 1) {
    const int result = RunSizesApart("--items=", sizes, others, "building the tablet", "item");
    PrintLoad();
    return result;
  }
  QApplication application(argc, argv);
  return Run();
}
