// An equation link that sums 50 origin items (by default) over 40 years of months: Aggregate (the
// target from the origins) and Disaggregate (the last origin from the target and the others), each
// against a plain C++ loop over the same cells in the same run, which does the same arithmetic (the
// signed sum with missing cells, the index on the base year) into arrays of its own. Every value of
// ours is checked against the loop's. Then the time to compile L equation links of a project, at
// each L given (250 and 1,000 by default; 2,000 shows growth more plainly but takes long), each in
// a process of its own (this program with --compile-only): each link made from its definition, its
// equation parsed and its target and origins resolved.
// Reports the best of a few rounds; wall and CPU times, the ratios, the growth of the time per
// link from the fewest links to the most and the load come last.
// Options: --origins=N (50), --years=Y (40), --links=L[,L...] (250,1000), --repeat=R (5), --check
// (the values only, no timing report). Exit code: 0 when the values match, 1 on a mismatch or
// failure.
#include "BenchItemWorld.h"
#include "BenchMeasures.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkManager.h"
#include "data/themes/vqn_ThemeManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int OriginCount = 50;
int YearCount = 40;
int LinkCount = 1000;
std::vector<int> LinkCounts{250, 1000};
int Repeat = 5;
bool CheckOnly = false;
bool CompileOnly = false;
constexpr int BaseYear = 2015;

using TClock = std::chrono::steady_clock;

TSeries* NominalOf(const TDataItem* AItem, int AFrequency) {
  const TSeriesPackage* package = AItem->ItemTimeData()->ActivePackage();
  return package ? package->FetchSeries(AItem->ItemTimeData()->ActiveCSAType(), SeriesTypeNominal,
                                        DisplayTypeAbs, AFrequency, QString())
                 : nullptr;
}

// The loop's result of one frequency: values, validity, and the index on the base year.
struct TLoopSeries {
  std::vector<double> Values;
  std::vector<char> Valid;
  std::vector<double> Index;
};

// Sum over the terms of ASign[k] x cells of AInputs[k], into arrays; then the index: 100 x value
// over the mean of the base year's values when all of them are there.
void LoopSum(const std::vector<TCellView>& AInputs, const std::vector<double>& ASigns, int ACount,
             int ABaseFirst, int APerYear, TLoopSeries& AResult) {
  AResult.Values.assign(std::size_t(ACount), 0);
  AResult.Valid.assign(std::size_t(ACount), 1);
  double* values = AResult.Values.data();
  char* valid = AResult.Valid.data();
  for (std::size_t k = 0; k < AInputs.size(); ++k) {
    const TCellView& cells = AInputs[k];
    const double sign = ASigns[k];
    for (int t = 0; t < ACount; ++t) {
      if (cells.Ok(t))
        values[t] += sign * cells.At(t);
      else
        valid[t] = 0;
    }
  }
  double mean = 0;
  bool complete = ABaseFirst >= 0 && ABaseFirst + APerYear <= ACount;
  for (int t = ABaseFirst; complete && t < ABaseFirst + APerYear; ++t) {
    complete = valid[t] != 0;
    mean += values[t];
  }
  mean /= APerYear;
  AResult.Index.assign(std::size_t(ACount), 0);
  for (int t = 0; t < ACount; ++t)
    AResult.Index[std::size_t(t)] = complete && valid[t] && mean != 0 ? values[t] / mean * 100 : 0;
}

// Our series against the loop's arrays; the number of cells that differ.
int Compare(const TSeries* ASeries, const TLoopSeries& ALoop, const char* AWhat) {
  int wrong = 0;
  const TCellView cells = ViewOf(ASeries);
  for (int t = 0; t < cells.N; ++t) {
    const bool valid = ALoop.Valid[std::size_t(t)] != 0;
    const double expected = ALoop.Values[std::size_t(t)];
    if (cells.Ok(t) != valid ||
        (valid && std::fabs(cells.At(t) - expected) > 1e-9 * std::max(1.0, std::fabs(expected)))) {
      if (wrong++ < 3)
        std::fprintf(stderr, "%s: cell %d is %s, the loop has %s\n", AWhat, t,
                     cells.Ok(t) ? qPrintable(QString::number(cells.At(t), 'g', 17)) : "NA",
                     valid ? qPrintable(QString::number(expected, 'g', 17)) : "NA");
    }
  }
  return wrong;
}

int Run() {
  TBenchItemWorld world(YearCount);
  world.Local(CodeStore("Frequency", 12, {"0", "1", "2", "3"}));
  world.Local(CodeStore("TimeSpan", 30, {"0", "1", "2"}));
  world.Local(CodeStore("CSAType", 7, {"0", "1", "2", "3"}));
  world.Local(CodeStore("SeriesType", 26, {"1", "2", "3"}));
  world.Local(CodeStore("DisplayType", 9, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  world.Local(CodeStore("ActivityType", 0, {"0", "1", "2", "3"}));
  world.Local(CodeStore("DeflatorType", 8, {"0", "1", "2"}));
  world.Local(CodeStore("FunctionType", 65, {"0", "1", "2", "3", "4", "5", "6"}));
  world.Local(CodeStore("EquationType", 62, {"1", "2"}));
  world.Local(CodeStore("EquationScope", 73, {"1", "2", "3"}));
  world.Local(CodeStore("CointegrationMethod", 64, {"1", "2"}));
  world.Local(CodeStore("LinkClass", 60, {"0", "1"}));
  world.AddActivity();
  const TBenchItemWorld::TLinkTables tables = world.AddLinkTables();
  TFakeRecordStore* items = tables.Items;
  TFakeRecordStore* themes = tables.Themes;
  TFakeRecordStore* links = tables.Links;
  // Item 1 (T) is the target, items 2 to N + 1 (O1 to ON) the origins: values without deflator.
  const QByteArray monthly = "<sn>TimeData Top Frequency</sn><si>0</si><sv>3</sv>";
  QByteArray all;
  for (int i = 0; i <= OriginCount; ++i) {
    const QByteArray id = QByteArray::number(i + 1);
    const QByteArray code = i == 0 ? QByteArray("T") : "O" + QByteArray::number(i);
    items->AddRecord(
        {id.constData(), code.constData(), code.constData(), "1", "0", monthly.constData()});
    all += (i ? "," : "") + id;
  }
  themes->AddRecord({"1", "All", ("<sn>Items</sn><si>0</si><sv>" + all + "</sv>").constData()});

  world.MakeManagers();
  world.ToItems(msgOpenProject, 0, 0);
  TDataItemManager* itemManager = world.ItemManager;
  auto* linkManager = MakeAgent<TDataLinkManager>({.Owner = world.Container.get()});
  TMessenger& outside = world.Outside;
  const TTimeAxis& axis = world.Axis;

  const TDataItemList* itemList = itemManager->GetDataItems();
  std::vector<TDataItem*> origins;
  for (int i = 0; i < OriginCount; ++i)
    origins.push_back(itemList->GetDataItemByID(QString::number(i + 2)));
  TDataItem* target = itemList->GetDataItemByID(QStringLiteral("1"));
  if (!target || std::count(origins.begin(), origins.end(), nullptr) > 0) {
    std::fprintf(stderr, "items missing\n");
    return 1;
  }

  // The link T = O1 + O2 + ... - ON.
  QString equation = QStringLiteral("T=");
  std::vector<double> signs;
  for (int k = 1; k <= OriginCount; ++k) {
    const bool minus = k == OriginCount && k > 1;
    equation += (k == 1  ? QString()
                 : minus ? QStringLiteral("-")
                         : QStringLiteral("+")) +
                QLatin1Char('O') + QString::number(k);
    signs.push_back(minus ? -1 : 1);
  }
  TRecord* record = links->AddRecord({"1", "", "Sum", "1", "", "", "", ""});
  auto* link = dynamic_cast<TEquationLink*>(linkManager->AddDefinitionAgent(record));
  if (!link) {
    std::fprintf(stderr, "no equation link\n");
    return 1;
  }
  outside.Send(msgEquationCommand, TContact(link), 0, 0, nullptr, equation);
  if (!link->GetWorkable()) {
    std::fprintf(stderr, "the link cannot run: %s\n", qPrintable(link->OriginIDs()));
    return 1;
  }

  // Every origin's nominal values at every frequency; a few cells missing.
  for (int k = 0; k < OriginCount; ++k)
    for (int f = FrequencyYear; f <= FrequencyMonth; ++f) {
      TSeries* series = NominalOf(origins[std::size_t(k)], f);
      TCellArrays cells = series->CellArrays();
      for (int t = 0; t < cells.N; ++t)
        cells.Set(t, 1 + k + 0.001 * t, (t + k) % 97 != 0);
    }

  // Runs the loop for one direction; AOmit is the origin computed (-1 none).
  std::vector<TLoopSeries> loop(4);
  const auto runLoop = [&](int AComputed) {
    for (int f = FrequencyYear; f <= FrequencyMonth; ++f) {
      std::vector<TCellView> inputs;
      std::vector<double> weights;
      if (AComputed >= 0) {
        inputs.push_back(ViewOf(NominalOf(target, f)));
        weights.push_back(signs[std::size_t(AComputed)]);
      }
      for (int k = 0; k < OriginCount; ++k) {
        if (k == AComputed) continue;
        inputs.push_back(ViewOf(NominalOf(origins[std::size_t(k)], f)));
        // o = s_o (T - sum of s_k O_k) = s_o T - sum of s_o s_k O_k.
        weights.push_back(AComputed >= 0 ? -signs[std::size_t(AComputed)] * signs[std::size_t(k)]
                                         : signs[std::size_t(k)]);
      }
      const int count = NominalOf(target, f)->Count();
      LoopSum(inputs, weights, count, axis.YearToTimeIndex(BaseYear, f), FrequencyFactor(f),
              loop[std::size_t(f)]);
    }
  };
  const auto compare = [&](const TDataItem* AItem, const char* AWhat) {
    int wrong = 0;
    for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
      wrong += Compare(NominalOf(AItem, f), loop[std::size_t(f)], AWhat);
    return wrong;
  };

  TTiming aggregate, aggregateLoop, disaggregate, disaggregateLoop;
  int wrong = 0;
  const int last = OriginCount - 1;
  for (int round = 0; round < (CompileOnly ? 0 : CheckOnly ? 1 : Repeat); ++round) {
    aggregate.Measure([&] { outside.Send(msgAggregate, TContact(link), 0, FrequencyMonth); });
    aggregateLoop.Measure([&] { runLoop(-1); });
    wrong += compare(target, "Aggregate");
    disaggregate.Measure([&] {
      outside.Send(msgDisaggregate, TContact(link), 0, FrequencyMonth, nullptr,
                   origins[std::size_t(last)]->ID());
    });
    disaggregateLoop.Measure([&] { runLoop(last); });
    wrong += compare(origins[std::size_t(last)], "Disaggregate");
  }

  // Compiling links: each made from its definition, its equation of five origins parsed and its
  // roles resolved.
  // The timed numbers of links compile in processes of their own (CompileSizes).
  const int linkCount = CheckOnly ? std::min(LinkCount, 20) : CompileOnly ? LinkCount : 0;
  std::vector<TRecord*> definitions;
  for (int i = 0; i < linkCount; ++i) {
    const QByteArray id = QByteArray::number(i + 2);
    definitions.push_back(
        links->AddRecord({id.constData(), "", ("L" + id).constData(), "1", "", "", "", ""}));
  }
  TTiming compile;
  int unresolved = 0;
  compile.Measure([&] {
    for (int i = 0; i < linkCount; ++i) {
      auto* made = dynamic_cast<TEquationLink*>(
          linkManager->AddDefinitionAgent(definitions[std::size_t(i)]));
      if (!made) {
        ++unresolved;
        continue;
      }
      QString text = QStringLiteral("T=");
      for (int k = 0; k < 5; ++k)
        text += (k ? QStringLiteral("+O") : QStringLiteral("O")) +
                QString::number(1 + (i * 7 + k * 11) % OriginCount);
      outside.Send(msgEquationCommand, TContact(made), 0, 0, nullptr, text);
      if (!made->GetWorkable()) ++unresolved;
    }
  });
  if (unresolved > 0) std::fprintf(stderr, "%d links not resolved\n", unresolved);
  if (CompileOnly) {
    // For the parent: links, wall and CPU milliseconds.
    if (unresolved == 0)
      std::printf("compiled: %d %.17g %.17g\n", linkCount, compile.Wall, compile.CPU);
    return unresolved == 0 ? 0 : 1;
  }

  if (wrong > 0 || unresolved > 0) {
    std::printf("FAILED: %d cells differ from the loop's, %d links not resolved\n", wrong,
                unresolved);
    return 1;
  }
  const int cells = [&] {
    int count = 0;
    for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
      count += NominalOf(target, f)->Count();
    return count * OriginCount;
  }();
  if (CheckOnly) {
    std::printf(
        "%d origins over %d years (%d cells): every value matches the loop's; %d links compiled\n",
        OriginCount, YearCount, cells, linkCount);
    return 0;
  }
  std::printf(
      "Equation link: sum of %d origins over %d years of months (%d origin cells), best of %d\n",
      OriginCount, YearCount, cells, Repeat);
  std::printf("%-14s %12s %12s %12s %12s %8s %8s\n", "", "ours wall ms", "ours CPU ms",
              "loop wall ms", "loop CPU ms", "wall x", "CPU x");
  const auto row = [](const char* AName, const TTiming& AOurs, const TTiming& ALoop) {
    std::printf("%-14s %12.3f %12.3f %12.3f %12.3f %8.2f %8.2f\n", AName, AOurs.Wall, AOurs.CPU,
                ALoop.Wall, ALoop.CPU, AOurs.Wall / ALoop.Wall, AOurs.CPU / ALoop.CPU);
  };
  row("Aggregate", aggregate, aggregateLoop);
  row("Disaggregate", disaggregate, disaggregateLoop);
  PrintRatios("Aggregate ours/loop", aggregate.Wall, aggregate.CPU, aggregateLoop.Wall,
              aggregateLoop.CPU);
  PrintRatios("Disaggregate ours/loop", disaggregate.Wall, disaggregate.CPU, disaggregateLoop.Wall,
              disaggregateLoop.CPU);
  return 0;
}

// Compiles each number of links in a process of its own; prints the times and the growth.
int CompileSizes() {
  TGrowth growth;
  for (const int links : LinkCounts) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--compile-only"), QStringLiteral("--links=%1").arg(links),
                 QStringLiteral("--origins=%1").arg(OriginCount),
                 QStringLiteral("--years=%1").arg(YearCount)});
    if (!child.waitForStarted() || !child.waitForFinished(-1) ||
        child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      std::fprintf(stderr, "compiling %d links failed\n", links);
      return 1;
    }
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype at = output.indexOf("compiled: ");
    const QList<QByteArray> figures = output.mid(at + 10).split('\n').value(0).split(' ');
    if (at < 0 || figures.size() != 3) return 1;
    const double wall = figures[1].toDouble(), cpu = figures[2].toDouble();
    std::printf("Compiling %d equation links (parse and resolve): %.1f ms wall, %.1f ms CPU, %.3f "
                "ms per link\n",
                links, wall, cpu, wall / links);
    std::fflush(stdout);
    growth.Add(links, wall, cpu);
  }
  growth.Print("compiling links", "link", "about 1");
  return 0;
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    const auto number = [&](const char* AName, int& AValue) {
      const QString prefix = QLatin1String(AName);
      if (!argument.startsWith(prefix)) return false;
      AValue = argument.mid(prefix.size()).toInt();
      return true;
    };
    if (number("--origins=", OriginCount) || number("--years=", YearCount) ||
        number("--repeat=", Repeat))
      continue;
    if (argument.startsWith(QLatin1String("--links="))) {
      LinkCounts.clear();
      for (const QString& count : argument.mid(8).split(QLatin1Char(',')))
        LinkCounts.push_back(count.toInt());
      continue;
    }
    if (argument == QLatin1String("--check")) {
      CheckOnly = true;
      continue;
    }
    if (argument == QLatin1String("--compile-only")) {
      CompileOnly = true;
      continue;
    }
    std::fprintf(stderr, "unknown option %s\n", argv[i]);
    return 1;
  }
  if (OriginCount < 1 || YearCount < 1 || LinkCounts.empty() || Repeat < 1 ||
      std::any_of(LinkCounts.begin(), LinkCounts.end(), [](int ACount) { return ACount < 1; })) {
    std::fprintf(stderr, "--origins, --years, --links and --repeat need positive numbers\n");
    return 1;
  }
  std::sort(LinkCounts.begin(), LinkCounts.end());
  LinkCount = LinkCounts.front();
  QCoreApplication application(argc, argv);
  if (CheckOnly || CompileOnly) return Run();
  // Each number of links compiles in a process of its own, so that none finds the links of another.
  const int result = Run();
  if (result != 0) return result;
  const int compiled = CompileSizes();
  PrintLoad();
  return compiled;
}
