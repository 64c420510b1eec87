/*
 * Exercises the patches that describe which series of a data item are wanted: a span kind plus
 * sets of CSA types, frequencies and series types, each patch being exogenous or endogenous.
 * Parameters are built from comma texts, handed to a patch or a patch list, and read back as one
 * line of text, so that merging, appending and coverage can be compared as strings. The code
 * tables the fixture loads before each test supply the letters that code strings are made of. The
 * last test covers a separate list that pairs series with tags.
 */
#include "TimeFakes.h"

#include "core/agents/vqn_Containers.h"

#include <gtest/gtest.h>

namespace {

// An agent that stands for a data item and takes its item ID from its intra-class ID, so a patch
// for item "7" can find the agent created with that ID.
class TPatchItem : public TProbeAgent, public IDataItemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TPatchItem(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {}
  QString GetItemID() const override { return IntraClassID(); }
  QString GetItemCode() const override { return {}; }
};

const TAgentClass* TPatchItem::StaticAgentClass() {
  // The function-local static registers the class on the first call and returns the same class
  // pointer afterwards.
  static const TAgentClass* cls = RegisterAgentClass<TPatchItem, TProbeAgent>();
  return cls;
}

// A time data of a given time-data type, without agent or projects.
class TTypedTimeData : public TTimeData {
public:
  explicit TTypedTimeData(int ATimeDataType) : TTimeData(nullptr) {
    // The settings are written directly because there is no agent to load them from. The default
    // series type is derived from the same argument, so the two fields cannot disagree.
    FSettings.FTimeDataType = ATimeDataType;
    FSettings.FDefSeriesType = TimeDataTypeToDefSeriesType(ATimeDataType);
  }
};

class TPatchTest : public TTimeFixture {
protected:
  void SetUp() override {
    TTimeFixture::SetUp();
    // Each row holds ID, name and code. The code is what CodeString() prints, so the IDs 0, 1 and
    // 3 read as "U,S,F".
    AddTable("CSAType", {{"0", "Unadjusted", "U"},
                         {"1", "Seasonal", "S"},
                         {"2", "Calendar", "C"},
                         {"3", "Full", "F"}});
    AddTable("SeriesType",
             {{"1", "Nominal", "NOM"}, {"2", "Volume", "VOL"}, {"3", "Price", "PRC"}});
  }

  // Span kind and the three lists as comma texts.
  static std::unique_ptr<TTimeDataPatchParams>
  Params(int ASpan, const char* ACSATypes, const char* AFrequencies, const char* ASeriesTypes) {
    // The caller owns the result. Many tests pass a temporary that dies at the end of the
    // statement, so a patch or list has to copy what it is given.
    auto params = std::make_unique<TTimeDataPatchParams>();
    params->SetTimeSpan(ASpan);
    params->CSATypes()->SetDelimitedText(QLatin1String(ACSATypes));
    params->Frequencies()->SetDelimitedText(QLatin1String(AFrequencies));
    params->SeriesTypes()->SetDelimitedText(QLatin1String(ASeriesTypes));
    return params;
  }
  // Gives item, kind, span, then CSA types/frequencies/series types: "7 exo 0 1/0,1,2/2" is the
  // exogenous patch of item 7 with span 0, CSA type 1, frequencies 0 to 2 and series type 2.
  static QString Describe(const TTimeDataPatch* APatch) {
    const TTimeDataPatchParams* p = APatch->Params();
    return APatch->ItemID() +
           (APatch->Exogenous() ? QStringLiteral(" exo ") : QStringLiteral(" endo ")) +
           QString::number(p->TimeSpan()) + QLatin1Char(' ') + p->CSATypes()->DelimitedText() +
           QLatin1Char('/') + p->Frequencies()->DelimitedText() + QLatin1Char('/') +
           p->SeriesTypes()->DelimitedText();
  }
  // Keeps the list order, so the comparisons also check where a patch was appended.
  static QStringList Describe(const TTimeDataPatchList& AList) {
    QStringList result;
    for (qsizetype i = 0; i < AList.Count(); ++i)
      result << Describe(AList.Patches(i));
    return result;
  }
};

TEST_F(TPatchTest, ExogenousPatchCoversTheSameEndogenousOne) {
  TTimeDataPatchList list;
  const auto params = Params(0, "1", "0,1,2", "2");
  list.AddExogenousPatch(QStringLiteral("7"), params.get());
  // The exogenous patch with equal parameters is already there, so this call adds nothing and the
  // list keeps one entry.
  list.AddEndogenousPatch(QStringLiteral("7"), params.get());
  EXPECT_EQ(Describe(list), QStringList{QStringLiteral("7 exo 0 1/0,1,2/2")});
  EXPECT_TRUE(list.CoversPatch(QStringLiteral("7"), true, params.get()));
  // With the kind given, only a patch of that kind counts. The overload without it, used next,
  // accepts either kind.
  EXPECT_FALSE(list.CoversPatch(QStringLiteral("7"), false, params.get()));
  EXPECT_TRUE(list.CoversPatch(QStringLiteral("7"), params.get()));
  EXPECT_FALSE(list.CoversPatch(QStringLiteral("8"), params.get()));
}

TEST_F(TPatchTest, PatchesDifferingInOneDimensionGrow) {
  struct TCase {
    const char* Name;
    int Span;
    const char *CSATypes, *Frequencies, *SeriesTypes;
    const char* Expected;
  } cases[] = {
      {"CSA types", 1, "2,0", "0,1,2", "2", "7 endo 1 0,1,2/0,1,2/2"},
      {"series types", 1, "1", "0,1,2", "3,1", "7 endo 1 1/0,1,2/1,2,3"},
      {"frequencies", 1, "1", "3", "2", "7 endo 1 1/0,1,2,3/2"},
      {"span only", 2, "1", "0,1,2", "2", "7 endo 0 1/0,1,2/2"},
  };
  // Both patches agree in all but one dimension, so the second is absorbed into the first. Lists
  // become sorted unions: "1" with "3,1" on top of "2" gives "1,2,3". The spans 1 and 2 join to 0,
  // the span that covers both.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTimeDataPatchList list;
    list.AddEndogenousPatch(QStringLiteral("7"), Params(1, "1", "0,1,2", "2").get());
    list.AddEndogenousPatch(QStringLiteral("7"),
                            Params(c.Span, c.CSATypes, c.Frequencies, c.SeriesTypes).get());
    EXPECT_EQ(Describe(list), QStringList{QLatin1String(c.Expected)});
  }
}

TEST_F(TPatchTest, PatchesThatDoNotMergeAreAppended) {
  TTimeDataPatchList list;
  list.AddEndogenousPatch(QStringLiteral("7"), Params(1, "1", "0,1,2", "2").get());
  // A union here would be 1,2/0,1,2/2 and would also claim CSA type 2 at frequencies 1 and 2,
  // which neither patch asked for.
  list.AddEndogenousPatch(QStringLiteral("7"), Params(1, "2", "0", "2").get()); // two parts differ
  list.AddEndogenousPatch(QStringLiteral("8"), Params(1, "2", "0,1,2", "2").get()); // another item
  list.AddExogenousPatch(QStringLiteral("7"), Params(1, "3", "0,1,2", "2").get());  // another kind
  EXPECT_EQ(
      Describe(list),
      (QStringList{QStringLiteral("7 endo 1 1/0,1,2/2"), QStringLiteral("7 endo 1 2/0/2"),
                   QStringLiteral("8 endo 1 2/0,1,2/2"), QStringLiteral("7 exo 1 3/0,1,2/2")}));
  // The first patch that can take the new parameters does.
  list.AddEndogenousPatch(QStringLiteral("7"), Params(1, "0", "0,1,2", "2").get());
  // The new parameters differ from patch 0 in the CSA types alone, so these grow from "1" to
  // "0,1". Patch 1 would differ in CSA types and frequencies.
  EXPECT_EQ(Describe(list.Patches(0)), QStringLiteral("7 endo 1 0,1/0,1,2/2"));
  // Covered by the exogenous patch: not added as endogenous.
  list.AddEndogenousPatch(QStringLiteral("7"), Params(1, "3", "0,1", "2").get());
  EXPECT_EQ(list.Count(), 4);
  // An index outside the list gives null at both ends instead of failing.
  EXPECT_EQ(list.Patches(4), nullptr);
  EXPECT_EQ(list.Patches(-1), nullptr);
}

TEST_F(TPatchTest, CoverageBySpanAndSubsets) {
  struct TCase {
    int PatchSpan, RequestSpan;
    const char* RequestCSATypes;
    bool Covered;
  } cases[] = {
      {0, 1, "1", true},   {0, -1, "1", true},  {1, 1, "1", true},   {1, 2, "1", false},
      {-1, -1, "1", true}, {-1, 0, "1", false}, {-1, 1, "1", false}, {1, 1, "0,3", true},
      {1, 1, "2", false},  {1, 1, "", true},
  };
  // Span 0 covers each requested span, and any other patch span covers just itself, so -1 does not
  // cover 0. Every requested list must be a subset of the patch's list: "0,3" lies within "0,1,3",
  // "2" does not. An empty list asks for nothing and is covered, as the empty series types are in
  // all cases.
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 for %2 %3")
                     .arg(c.PatchSpan)
                     .arg(c.RequestSpan)
                     .arg(QLatin1String(c.RequestCSATypes))
                     .toStdString());
    const TTimeDataPatch patch(nullptr, QStringLiteral("7"), false,
                               Params(c.PatchSpan, "0,1,3", "0,2", "2,3").get());
    EXPECT_EQ(patch.CoversTimeSpan(c.RequestSpan),
              c.PatchSpan == 0 || c.PatchSpan == c.RequestSpan);
    const auto request = Params(c.RequestSpan, c.RequestCSATypes, "2", "");
    EXPECT_EQ(patch.Covers(QStringLiteral("7"), false, request.get()), c.Covered);
    EXPECT_FALSE(patch.Covers(QStringLiteral("7"), true, request.get()));
    // Item IDs are compared as a whole; a common beginning is not enough.
    EXPECT_FALSE(patch.Covers(QStringLiteral("70"), false, request.get()));
  }
  const TTimeDataPatch patch(nullptr, QStringLiteral("7"), false, Params(1, "1", "0", "2").get());
  EXPECT_FALSE(patch.Covers(QStringLiteral("7"), false, nullptr));
  // Frequency 1 is not in the patch, and one uncovered element is enough to refuse the request.
  EXPECT_FALSE(patch.Covers(QStringLiteral("7"), false, Params(1, "1", "0,1", "2").get()));
}

TEST_F(TPatchTest, ParamValuesAreSortedSetsOfRecordIDs) {
  TTimeDataPatchParamValue value(Stores.LocalStore(QStringLiteral("CSAType"))->Records());
  // The repeated "3" is stored once and the order of adding is lost, which leaves "0,1,3".
  for (const char* id : {"3", "0", "3", "1"})
    value.Add(QLatin1String(id));
  EXPECT_EQ(value.DelimitedText(), QStringLiteral("0,1,3"));
  EXPECT_EQ(value.CodeString(), QStringLiteral("U,S,F"));

  value.SetDelimitedText(QStringLiteral("3,0"));
  EXPECT_EQ(value.CodeString(), QStringLiteral("U,F"));
  value.AddID(9);
  EXPECT_EQ(value.CodeString(), QStringLiteral("U,F")) << "an ID without record is skipped";
  value.Clear();
  EXPECT_EQ(value.CodeString(), QStringLiteral("<none>"));
  value.AddID(9);
  EXPECT_EQ(value.CodeString(), QStringLiteral("<none>"));
  EXPECT_EQ(TTimeDataPatchParamValue(nullptr).CodeString(), QStringLiteral("Unknown"));

  // The order of adding does not matter for equality.
  const TTimeDataPatch patch(nullptr, QStringLiteral("7"), true,
                             Params(1, "3,1", "2,0", "2").get());
  // The flags choose which dimensions are compared, the first being the span. With it off, spans 1
  // and 2 count as equal, while null parameters are unequal even with all flags off.
  EXPECT_TRUE(patch.EqualsParams(Params(1, "1,3", "0,2", "2").get(), true, true, true, true));
  EXPECT_FALSE(patch.EqualsParams(Params(2, "1,3", "0,2", "2").get(), true, true, true, true));
  EXPECT_TRUE(patch.EqualsParams(Params(2, "1,3", "0,2", "2").get(), false, true, true, true));
  EXPECT_FALSE(patch.EqualsParams(nullptr, false, false, false, false));
}

TEST_F(TPatchTest, ParamsCopyClearAndFill) {
  const auto source = Params(2, "1,2", "0", "3");
  TTimeDataPatchParams copy(nullptr, source.get());
  EXPECT_EQ(copy.TimeSpan(), 2);
  EXPECT_EQ(copy.CSATypes()->DelimitedText(), QStringLiteral("1,2"));
  EXPECT_EQ(copy.CSATypes()->CodeString(), QStringLiteral("S,C"));
  EXPECT_EQ(copy.SeriesTypes()->CodeString(), QStringLiteral("PRC"));
  source->CSATypes()->AddID(3);
  EXPECT_EQ(copy.CSATypes()->DelimitedText(), QStringLiteral("1,2")) << "a copy, not a share";
  // A patch keeps its own copy too.
  const TTimeDataPatch patch(nullptr, QStringLiteral("7"), true, source.get());
  // The patch was made after ID 3 was added, so it keeps "1,2,3" when the source is emptied.
  // Clearing puts the span back to -1, the value of freshly constructed parameters.
  source->Clear();
  EXPECT_EQ(patch.Params()->CSATypes()->DelimitedText(), QStringLiteral("1,2,3"));
  EXPECT_EQ(source->TimeSpan(), -1);
  EXPECT_EQ(source->CSATypes()->Count(), 0);
  EXPECT_EQ(TTimeDataPatchParams().TimeSpan(), -1);

  // Fills in the frequencies from 0 up to the given one; -1 therefore leaves the set empty.
  copy.AllFrequencies(2);
  EXPECT_EQ(copy.Frequencies()->DelimitedText(), QStringLiteral("0,1,2"));
  copy.AllFrequencies(-1);
  EXPECT_EQ(copy.Frequencies()->Count(), 0);

  struct TCase {
    int TimeDataType;
    const char* SeriesTypes;
  } cases[] = {{1, "1,2,3"}, {4, "3"}, {2, "1"}, {3, "2"}};
  // The same object is filled in each round, so AllSeriesTypes() has to replace the old set: after
  // "1,2,3" for type 1, type 4 must leave just "3".
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.TimeDataType);
    const TTypedTimeData data(c.TimeDataType);
    copy.AllSeriesTypes(&data);
    EXPECT_EQ(copy.SeriesTypes()->DelimitedText(), QLatin1String(c.SeriesTypes));
  }
  copy.AllSeriesTypes(nullptr);
  EXPECT_EQ(copy.SeriesTypes()->Count(), 0);
}

TEST_F(TPatchTest, PatchFindsItsDataItem) {
  auto* item = Make<TPatchItem>({.IntraClassID = QStringLiteral("7")});
  const TTimeDataPatch patch(nullptr, QStringLiteral("7"), true, Params(0, "1", "0", "2").get());
  EXPECT_EQ(patch.ItemAgent(), item);
  // Null parameters are allowed and give the patch default ones with span -1. An ID without an
  // agent yields null.
  const TTimeDataPatch unknown(nullptr, QStringLiteral("99"), true, nullptr);
  EXPECT_EQ(unknown.ItemAgent(), nullptr);
  EXPECT_EQ(unknown.Params()->TimeSpan(), -1);
}

TEST_F(TPatchTest, TaggedSeriesPairSeriesWithTags) {
  TSeries series(nullptr);
  TValueObject tag;
  TTaggedSeriesList list;
  // An entry without a series is dropped, whereas a missing tag is accepted. Three calls therefore
  // leave two entries.
  list.AddTaggedSeries(nullptr, &tag);
  list.AddTaggedSeries(&series, &tag);
  list.AddTaggedSeries(&series, nullptr);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.TaggedSeries(0)->Series, &series);
  EXPECT_EQ(list.TaggedSeries(0)->Tag, &tag);
  EXPECT_EQ(list.TaggedSeries(1)->Tag, nullptr);
  EXPECT_EQ(list.TaggedSeries(2), nullptr);
}

} // namespace
