// Parses generated equation texts into term blocks and writes them again (the explicit form and
// the EViews code), as the equation command and the model programs do; prints the equations
// parsed and regenerated per second, wall and CPU time. Then flat sums of growing length show
// that the time per term stays flat, and every written equation is read back: its code must come
// out unchanged, and no term may go unresolved.
// Options: --count=N (100000 equations), --seed=S (1), --scaling=N[,N...] (1000,10000,100000
// terms; 0 for none). Exit code: 0 when every equation reads back, 1 otherwise.
#include "BenchMeasures.h"
#include "FakeEquationHost.h"
#include "FakeServices.h"

#include "analysis/equations/vqn_TermBlocks.h"
#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/system/vqn_Services.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double CPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A fixed linear congruential sequence, so every run parses the same texts.
class TSequence {
public:
  explicit TSequence(quint32 ASeed) : FState(ASeed) {}
  quint32 Next() { return FState = FState * 1664525u + 1013904223u; }
  int Below(int ALimit) { return int((Next() >> 8) % quint32(ALimit)); }

private:
  quint32 FState;
};

const char* const Concepts[] = {"cp",   "cg",  "gfcf",  "ex",  "im",  "gdp",
                                "wage", "emp", "hours", "pop", "cpi", "rent"};
const char* const Countries[] = {"de", "fr", "it", "es", "nl", "be"};
const char* const Numbers[] = {"0.25", "1.5", "0.8", "2", "0.001", "3.75", "1.2E-3", "12.125"};

// Data items under codes concept_country; every other stem has a generic deflator, so that it
// also answers to its volume ("r") and price ("jp") codes.
struct TItems {
  TFakeRecordStore Store{QStringLiteral("DataItem"), 0};
  QStringList Codes;

  void Fill(TTableSeriesCodeResolver& AResolver) {
    Store.DefineFields({"ID", "Code", "DefCode", "Name", "DeflatorTypeID"});
    int id = 100;
    for (int c = 0; c < int(std::size(Concepts)); ++c)
      for (const char* country : Countries) {
        const QString stem = QString::fromLatin1(Concepts[c]);
        const QString code = stem + QLatin1Char('_') + QString::fromLatin1(country);
        const bool deflated = c % 2 == 0;
        const QByteArray idText = QByteArray::number(++id);
        TRecord* record = Store.AddRecord({idText.constData(), "", "", "", deflated ? "1" : "0"});
        record->SetValuesByName(QStringLiteral("Code"), code);
        record->SetValuesByName(QStringLiteral("DefCode"), code);
        record->SetValuesByName(QStringLiteral("Name"),
                                stem.toUpper() + QLatin1Char(' ') + QString::fromLatin1(country));
        const QString itemID = QString::fromLatin1(idText);
        AResolver.Add(code, itemID, deflated ? SeriesTypeNominal : SeriesTypeVolume);
        Codes << code;
        if (deflated) {
          const QString volume = stem + QStringLiteral("r_") + QString::fromLatin1(country);
          AResolver.Add(volume, itemID, SeriesTypeVolume);
          AResolver.Add(QStringLiteral("jp") + code, itemID, SeriesTypePrice);
          Codes << volume << QStringLiteral("jp") + code;
        }
      }
  }
};

// Equation texts as analysts type them: estimated or identities, transformed left-hand sides,
// coefficients, lags and leads, logarithms, differences, moving averages, and sums and products
// in parentheses.
class TEquationTexts {
public:
  TEquationTexts(const QStringList& ACodes, quint32 ASeed) : FCodes(ACodes), FRandom(ASeed) {}

  QString Next() {
    QString text;
    const bool estimated = FRandom.Below(2) == 0;
    if (estimated) text += QStringLiteral("ls ");
    const QString lhs = Code();
    switch (FRandom.Below(3)) {
    case 0:
      text += lhs;
      break;
    case 1:
      text += QStringLiteral("log(") + lhs + QLatin1Char(')');
      break;
    default:
      text += QStringLiteral("d(log(") + lhs + QStringLiteral("))");
      break;
    }
    text += QStringLiteral(" = ");
    const int terms = 1 + FRandom.Below(6);
    int coefficient = 0;
    for (int i = 0; i < terms; ++i) {
      if (i > 0) text += FRandom.Below(4) == 0 ? QStringLiteral(" - ") : QStringLiteral(" + ");
      if (estimated && FRandom.Below(4) != 0)
        text += QStringLiteral("C(") + QString::number(++coefficient) + QStringLiteral(")*");
      else if (!estimated && FRandom.Below(3) == 0)
        text +=
            QString::fromLatin1(Numbers[FRandom.Below(int(std::size(Numbers)))]) + QLatin1Char('*');
      text += Term(0);
    }
    if (estimated && FRandom.Below(3) == 0)
      text += QStringLiteral(" + C(") + QString::number(++coefficient) + QLatin1Char(')');
    return text;
  }

private:
  QString Code() { return FCodes.at(FRandom.Below(int(FCodes.size()))); }
  QString Lagged() {
    const int lag = FRandom.Below(9) - 2;
    return lag == 0 ? Code() : Code() + QLatin1Char('(') + QString::number(-lag) + QLatin1Char(')');
  }
  QString Term(int ADepth) {
    switch (FRandom.Below(ADepth < 2 ? 9 : 6)) {
    case 0:
    case 1:
      return Lagged();
    case 2:
      return QStringLiteral("log(") + Lagged() + QLatin1Char(')');
    case 3:
      return QStringLiteral("d(") + Lagged() + QLatin1Char(')');
    case 4:
      return QStringLiteral("d(log(") + Code() + QStringLiteral("),") +
             QString::number(2 + FRandom.Below(3)) + QLatin1Char(')');
    case 5:
      return QStringLiteral("@movav(") + Lagged() + QLatin1Char(',') +
             QString::number(2 + FRandom.Below(11)) + QLatin1Char(')');
    case 6:
    case 7: {
      QString sum = QLatin1Char('(') + Term(ADepth + 1);
      for (int n = 1 + FRandom.Below(3); n > 0; --n)
        sum += (FRandom.Below(2) ? QLatin1Char('+') : QLatin1Char('-')) + Term(ADepth + 1);
      return sum + QLatin1Char(')');
    }
    default: {
      QString product = QStringLiteral("d(") + Term(ADepth + 1);
      for (int n = 1 + FRandom.Below(2); n > 0; --n)
        product += (FRandom.Below(3) ? QLatin1Char('*') : QLatin1Char('/')) + Term(ADepth + 1);
      return product + QLatin1Char(')');
    }
    }
  }

  const QStringList& FCodes;
  TSequence FRandom;
};

// The written equation as a text to parse again.
QString ReadBackText(const TFakeEquationHost& ALink) {
  TEquation equation;
  ALink.Blocks->AddSourceCodeTerms(equation, false);
  const QString explicitForm = equation.ExplicitForm(ALink.TotalFunction);
  return ALink.Type == EquationTypeIdentity ? explicitForm : QStringLiteral("ls ") + explicitForm;
}

int FailedNoticeCount() {
  int failed = 0;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (InfoCenter().Infos(i)->InfoType() == itFailed) ++failed;
  return failed;
}

} // namespace

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  int count = 100000;
  quint32 seed = 1;
  std::vector<int> scaling{1000, 10000, 100000};
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    if (argument.startsWith(QStringLiteral("--count="))) {
      count = argument.mid(8).toInt();
    } else if (argument.startsWith(QStringLiteral("--seed="))) {
      seed = argument.mid(7).toUInt();
    } else if (argument.startsWith(QStringLiteral("--scaling="))) {
      scaling.clear();
      for (const QString& size : argument.mid(10).split(QLatin1Char(',')))
        if (size.toInt() > 0) scaling.push_back(size.toInt());
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(argument));
      return 1;
    }
  }
  if (count < 1) {
    std::fprintf(stderr, "--count needs a positive number\n");
    return 1;
  }

  TFakeStoreDirectory stores;
  TServices services;
  services.Stores = &stores;
  const TScopedServices scope(services);
  TFakeEquationHost link;
  TItems items;
  items.Fill(link.Resolver);
  stores.LocalStores.insert(QStringLiteral("DataItem"), &items.Store);

  TEquationTexts generator(items.Codes, seed);
  std::vector<QString> texts;
  texts.reserve(size_t(count));
  qint64 characters = 0;
  for (int i = 0; i < count; ++i) {
    texts.push_back(generator.Next());
    characters += texts.back().size();
  }

  // Parsed and written again, half of them in the scope of single series (series codes of
  // volumes and prices).
  qint64 blocks = 0;
  qint64 written = 0;
  const double wall0 = WallSeconds();
  const double cpu0 = CPUSeconds();
  for (int i = 0; i < count; ++i) {
    link.Scope = i % 2 ? 1 : 3;
    link.Blocks->ParseCode(texts[size_t(i)]);
    link.Blocks->UpdateSourceCode();
    TEquation equation;
    link.Blocks->AddSourceCodeTerms(equation, false);
    written += equation.ExplicitForm(link.TotalFunction).size() + link.Blocks->SourceCode().size();
    blocks += link.Blocks->Count();
  }
  const double wall = WallSeconds() - wall0;
  const double cpu = CPUSeconds() - cpu0;
  std::printf("equations:                      %d (%lld terms, %.1f characters each on average)\n",
              count, blocks, double(characters) / count);
  std::printf("wall time:                      %.3f s\n", wall);
  std::printf("CPU time:                       %.3f s\n", cpu);
  std::printf("parsed and regenerated per s:   %.0f (wall), %.0f (CPU)\n", count / wall,
              count / cpu);
  std::printf("terms per s:                    %.0f (wall)\n", blocks / wall);
  std::printf("characters read / written per s: %.2f / %.2f million (wall)\n",
              characters / wall / 1e6, written / wall / 1e6);

  // A flat sum of n terms: a parser that copies the rest of the text per term would show a time
  // per term that grows with n. Each size is timed as the median of three warm passes.
  TGrowth growth;
  for (const int terms : scaling) {
    QString text = QStringLiteral("ls ") + items.Codes.first() + QStringLiteral(" = C(1)*") +
                   items.Codes.at(1);
    for (int i = 1; i < terms; ++i)
      text += QStringLiteral(" + C(") + QString::number(i + 1) + QStringLiteral(")*log(") +
              items.Codes.at(i % items.Codes.size()) + QStringLiteral("(-1))");
    // One pass untimed, so that every size is timed in memory it has touched before, then the
    // median of three: a single pass of a few milliseconds says more about the machine than the
    // parser.
    const TPassTimes passes = WarmPasses(3, [&] {
      link.Blocks->ParseCode(text);
      link.Blocks->UpdateSourceCode();
    });
    const double seconds = passes.MedianWall() / 1e3;
    const double cpuSeconds = passes.MedianCPU() / 1e3;
    std::printf("flat sum of %6d terms:        %.3f s (CPU %.3f s), %.2f us per term\n", terms,
                seconds, cpuSeconds, seconds / terms * 1e6);
    growth.Add(terms, seconds, cpuSeconds);
  }
  growth.Print("parsing a flat sum", "term", "about 1");
  // No peer runs here: the figures above are the yardstick, so no ratio to one is printed.
  std::printf("ratio: none, this benchmark has no peer\n");
  PrintLoad();

  // Read back: the code of what was written is the code itself.
  int mismatches = 0;
  for (int i = 0; i < count; ++i) {
    link.Scope = i % 2 ? 1 : 3;
    link.Blocks->ParseCode(texts[size_t(i)]);
    link.Blocks->UpdateSourceCode();
    const QString first = link.Blocks->SourceCode();
    link.Blocks->ParseCode(ReadBackText(link));
    link.Blocks->UpdateSourceCode();
    if (link.Blocks->SourceCode() != first && ++mismatches <= 5)
      std::fprintf(stderr, "does not read back: %s\n  wrote %s\n  then  %s\n",
                   qPrintable(texts[size_t(i)]), qPrintable(first.trimmed()),
                   qPrintable(link.Blocks->SourceCode().trimmed()));
  }
  const int failed = FailedNoticeCount();
  std::printf("read back unchanged:            %d of %d; terms not resolved: %d\n",
              count - mismatches, count, failed);
  return mismatches == 0 && failed == 0 ? 0 : 1;
}
