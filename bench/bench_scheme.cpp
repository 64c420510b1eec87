// Builds the scheme tool's tree over 1,000 and 5,000 data items (by default) joined by basic links,
// each item computed from up to four others so that every item shows once, against a plain
// QStandardItemModel under a QTreeView filled in the same run with the same captions in the same
// shape. Both trees are counted and their captions and depths compared; wall and CPU times of the
// best of a few rounds and the ratios come last, with the machine's load. Each number of items runs
// in a process of its own, three times in turn; the growth of the tree's time per item, from each
// size's fastest process, closes the report. Options:
// --items=N[,N...] (1000,5000), --repeat=R (5), --check (shape and captions only, no timing
// report). Exit code: 0 when both trees agree, 1 on a mismatch or failure.
#include "BenchItemWorld.h"
#include "BenchMeasures.h"

#include "core/records/vqn_Records.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/links/vqn_LinkManager.h"
#include "shell/vqn_GUIFormSchemeTool.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

int ItemCount = 5000;
int Repeat = 5;
bool CheckOnly = false;
constexpr int Fanout = 4;

using TClock = std::chrono::steady_clock;

QByteArray Setting(const char* ASlot, const QByteArray& AValue) {
  return QByteArray("<sn>") + ASlot + "</sn><si>0</si><sv>" + AValue + "</sv>";
}

// The origins of item i (1-based): items Fanout * (i - 1) + 2 and on, as far as there are items.
std::vector<int> OriginsOf(int AItem) {
  std::vector<int> origins;
  for (int k = 0; k < Fanout; ++k)
    if (const int origin = Fanout * (AItem - 1) + 2 + k; origin <= ItemCount)
      origins.push_back(origin);
  return origins;
}

QString ItemName(int AItem) {
  return QStringLiteral("Item %1").arg(AItem);
}

QString LinkName(int AItem) {
  return QStringLiteral("L%1").arg(AItem);
}

// The caption the scheme tree shows for an item: with its link's name when it has one.
QString Caption(int AItem) {
  return OriginsOf(AItem).empty() ? ItemName(AItem)
                                  : ItemName(AItem) + QStringLiteral(": ") + LinkName(AItem);
}

void FillPeer(QStandardItem* AParent, int AItem) {
  auto* node = new QStandardItem(Caption(AItem));
  node->setEditable(false);
  AParent->appendRow(node);
  for (const int origin : OriginsOf(AItem))
    FillPeer(node, origin);
}

// Each node as its depth and caption.
void PeerLines(const QStandardItemModel& AModel, const QModelIndex& AParent, int ADepth,
               QStringList& ALines) {
  for (int row = 0; row < AModel.rowCount(AParent); ++row) {
    const QModelIndex index = AModel.index(row, 0, AParent);
    ALines << QString::number(ADepth) + QLatin1Char(' ') + index.data().toString();
    PeerLines(AModel, index, ADepth + 1, ALines);
  }
}

int Run() {
  TBenchItemWorld world(1);
  world.AddItemCodes();
  world.AddActivity();
  world.Local(CodeStore("LinkClass", 60, {"0", "1"}));
  const TBenchItemWorld::TLinkTables tables = world.AddLinkTables();
  TFakeRecordStore* items = tables.Items;
  TFakeRecordStore* themes = tables.Themes;
  TFakeRecordStore* links = tables.Links;
  for (int i = 1; i <= ItemCount; ++i) {
    const QByteArray id = QByteArray::number(i);
    items->AddRecord(
        {id.constData(), ("C" + id).constData(), ItemName(i).toUtf8().constData(), "1", "0", ""});
  }
  QByteArray all;
  for (int i = 1; i <= ItemCount; ++i)
    all += (i > 1 ? "," : "") + QByteArray::number(i);
  // The items of an active theme are the ones compiled.
  themes->AddRecord({"1", "All", Setting("Items", all).constData()});
  // The set-up (items and links made) is timed too: its time per item is to stay flat as well.
  TTiming setUp;
  int made = 0;
  setUp.Measure([&] {
    world.MakeManagers();
    auto* linkManager = MakeAgent<TDataLinkManager>({.Owner = world.Container.get()});
    for (int i = 1; i <= ItemCount; ++i) {
      const std::vector<int> origins = OriginsOf(i);
      if (origins.empty()) continue;
      QByteArray ids;
      for (const int origin : origins)
        ids += (ids.isEmpty() ? "" : ",") + QByteArray::number(origin);
      const QByteArray id = QByteArray::number(i);
      const QByteArray registry = Setting("Target", id) + "\r\n" + Setting("Origins", ids);
      TRecord* record = links->AddRecord({id.constData(), "", LinkName(i).toUtf8().constData(), "0",
                                          id.constData(), registry.constData(), "", ""});
      if (linkManager->AddDefinitionAgent(record)) ++made;
    }
  });

  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  // The layout sets no size limits on the window: the offscreen platform cannot pass them on and
  // warns when asked to.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  auto* panel = new QWidget(&host);
  layout->addWidget(panel);
  auto* tree = MakeObjectTree<TSchemeAgentTree>(nullptr, panel);
  QTreeView peerView(&host);
  layout->addWidget(&peerView);
  peerView.setHeaderHidden(true);
  peerView.setUniformRowHeights(true);
  host.resize(400, 600);
  host.show();
  QApplication::processEvents();

  TTiming ours;
  TTiming peer;
  // The peer's one model, filled anew each round: the items of the last round go first, as ours
  // clear their nodes, and the memory they leave is what the next round fills.
  auto* model = new QStandardItemModel(&peerView);
  QStringList ourLines;
  QStringList peerLines;
  const int rounds = CheckOnly ? 1 : Repeat;
  for (int round = 0; round < rounds; ++round) {
    ours.Measure([&] {
      tree->SetSourceAgents(nullptr);
      tree->SetSourceAgents(world.ItemManager->Agents());
      QApplication::processEvents();
    });
    peer.Measure([&] {
      peerView.setModel(nullptr);
      // A view that takes another model leaves its old selection models (its own and its
      // header's) to the caller, and they still listen to the model's row insertions: they are
      // freed, as a Qt program does, so that every round fills the model with nothing listening.
      for (QItemSelectionModel* selection : peerView.findChildren<QItemSelectionModel*>())
        if (selection != peerView.selectionModel() &&
            selection != peerView.header()->selectionModel())
          delete selection;
      model->clear();
      FillPeer(model->invisibleRootItem(), 1);
      peerView.setModel(model);
      QApplication::processEvents();
    });
  }
  for (TVirtualNode* node : tree->AllNodes())
    ourLines << QString::number(node->Level()) + QLatin1Char(' ') + tree->CellText(node, 0);
  if (peerView.model() == model) PeerLines(*model, {}, 0, peerLines);
  // The item list keeps its own order (by name): siblings are compared as sets.
  ourLines.sort();
  peerLines.sort();
  const int widgets = int(panel->findChildren<QWidget*>().size());

  if (ourLines != peerLines || ourLines.size() != ItemCount) {
    std::printf("FAILED: the scheme tree shows %lld nodes, the peer %lld (%d links made)\n",
                qlonglong(ourLines.size()), qlonglong(peerLines.size()), made);
    for (int i = 0; i < std::min(ourLines.size(), peerLines.size()); ++i)
      if (ourLines.at(i) != peerLines.at(i)) {
        std::printf("first difference at %d: \"%s\" / \"%s\"\n", i, qPrintable(ourLines.at(i)),
                    qPrintable(peerLines.at(i)));
        break;
      }
    return 1;
  }
  if (CheckOnly) {
    std::printf("%d items, %d links: the scheme tree and the peer show the same %lld nodes\n",
                ItemCount, made, qlonglong(ourLines.size()));
    return 0;
  }
  std::printf("Scheme tree of %d items joined by %d links (best of %d rounds); widgets under the "
              "tree's panel: %d\n",
              ItemCount, made, rounds, widgets);
  std::printf("%-22s %12s %12s\n", "", "wall ms", "CPU ms");
  std::printf("%-22s %12.2f %12.2f\n", "scheme tree", ours.Wall, ours.CPU);
  std::printf("%-22s %12.2f %12.2f\n", "QStandardItemModel", peer.Wall, peer.CPU);
  std::printf("%-22s %12.2f %12.2f (%.3f ms per item, made once)\n", "set-up, items + links",
              setUp.Wall, setUp.CPU, setUp.Wall / ItemCount);
  PrintRatios("scheme tree ours/peer", ours.Wall, ours.CPU, peer.Wall, peer.CPU);
  PrintLoad();
  PrintFigures(ours.Wall, ours.CPU);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<int> sizes;
  std::vector<std::string> others;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QLatin1String("--items="))) {
      for (const QString& size : argument.mid(8).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
      ItemCount = sizes.front();
      continue;
    }
    others.push_back(argv[i]);
    const auto number = [&](const char* AName, int& AValue) {
      const QString prefix = QLatin1String(AName);
      if (!argument.startsWith(prefix)) return false;
      AValue = argument.mid(prefix.size()).toInt();
      return true;
    };
    if (number("--repeat=", Repeat)) continue;
    if (argument == QLatin1String("--check")) {
      CheckOnly = true;
      continue;
    }
    std::fprintf(stderr, "unknown option %s\n", argv[i]);
    return 1;
  }
  if (sizes.empty()) sizes = {1000, 5000};
  ItemCount = sizes.front();
  if (sizes.size() > 1 && !CheckOnly) {
    const int result =
        RunSizesApart("--items=", sizes, others, "the scheme tree", "item", nullptr, 3);
    PrintLoad();
    return result;
  }
  return Run();
}
