// The NolVek model: the source files merged from its input resources, its program compared with a
// golden copy, and the result files split per industry.
#include "ModelFixture.h"

#include "analysis/models/vqn_GUIFormModelAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"

#include "analysis/models/vqn_NolVekModel.h"
#include "analysis/models/vqn_Shells.h"
#include "analysis/models/vqn_ZAVModel.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/system/vqn_Progress.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(NolVekSources, MissingValuesAndAlignment) {
  // 40 periods, two missing values accepted.
  const struct {
    int Numbers;
    int Accepted;
    bool Kept;
  } cases[] = {{40, 2, true}, {38, 2, true}, {37, 2, false},
               {0, -1, true}, {40, 0, true}, {39, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Numbers);
    QStringList entries{QStringLiteral("EXP"), QStringLiteral("label")};
    for (int i = 0; i < 40; ++i)
      entries << (i < c.Numbers ? QStringLiteral("1,5") : QStringLiteral("NA"));
    int numbers = -1;
    const QStringList values = SourceValues(entries, 2, QLatin1Char(','), numbers);
    EXPECT_EQ(numbers, c.Numbers);
    EXPECT_EQ(values.size(), 40);
    EXPECT_EQ(AcceptsMissingValues(numbers, 40, c.Accepted), c.Kept);
    if (c.Numbers > 0 && c.Numbers < 40)
      EXPECT_EQ(values.mid(c.Numbers - 1, 2), (QStringList{QStringLiteral("1.5"), QString()}));
  }
  // A version two periods ahead of the model span loses its first two values; one behind it
  // gets empty ones in front.
  QStringList early{QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"),
                    QStringLiteral("2"), QStringLiteral("3")};
  AlignSourceEntries(early, 2, 2);
  EXPECT_EQ(early, (QStringList{QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("3")}));
  QStringList late{QStringLiteral("A"), QStringLiteral("1")};
  AlignSourceEntries(late, 1, -2);
  EXPECT_EQ(late, (QStringList{QStringLiteral("A"), QString(), QString(), QStringLiteral("1")}));
  TSeriesCodeList codes;
  codes.AddStrings(QStringList{QStringLiteral("IFO12_3 Industry total"), QStringLiteral("BBK1")});
  codes.Clean();
  EXPECT_EQ(codes.ToStringList(), (QStringList{QStringLiteral("IFO12_3"), QStringLiteral("BBK1")}));
}

class TNolVekProgramTest : public TPemlaTest {};

TEST_F(TNolVekProgramTest, TheProgramIsWrittenWordForWord) {
  FClock.Set(D(2012, 3, 5) + (14 * 60 + 20) / 1440.0);
  const QString main = HomePath() + QStringLiteral("/NV");
  ASSERT_TRUE(QDir().mkpath(main));
  TTimeSpan model(nullptr, 7, nullptr), output(nullptr, 8, nullptr);
  model.SetSpan(D(2000, 1, 1), D(2012, 9, 30));
  output.SetSpan(D(2001, 1, 1), D(2012, 9, 30));
  TNolVekProgram p;
  p.ProgramFile = main + QStringLiteral("/NV-Prog_2000q1-2012q3.prg");
  p.ModelFolder = main;
  p.Workfile = QStringLiteral("NV2000q1-2012q3");
  p.REFile = main + QStringLiteral("/NV-Data_2001q1-2012q3_RE.csv");
  p.SEFile = main + QStringLiteral("/NV-Data_2001q1-2012q3_SE.csv");
  p.Frequency = FrequencyQuarter;
  p.ModelSpan = &model;
  p.OutputSpan = &output;
  p.Quiet = false;
  p.FixedCodeLines = {QStringLiteral("include helpers.prg")};
  p.NetUA = {QStringLiteral("BBK1"), QStringLiteral("IFO7_12")};
  p.NetCSA = {QStringLiteral("CSA3")};
  p.CriticalPValue = 0.05;
  ASSERT_TRUE(RefusedNolVekProgramNames(p).isEmpty());
  QString error;
  auto shell = TEconometricShell::Create<TEviewsShell>(nullptr);
  ASSERT_TRUE(WriteNolVekProgram(*shell, p, nullptr, &error)) << error.toStdString();
  QByteArray golden =
      ReadBytes(FixturePath(QStringLiteral("models_nolvek_program/NV-Prog_2000q1-2012q3.prg")));
  EXPECT_EQ(ReadBytes(p.ProgramFile), golden.replace("@MAIN@", main.toUtf8()));

  p.NetCSA << QStringLiteral("CSA4\")\nshell");
  p.SEFile += QStringLiteral("\"");
  EXPECT_EQ(RefusedNolVekProgramNames(p),
            (QStringList{p.SEFile, QStringLiteral("CSA4\")\nshell")}));
}

TEST_F(TNolVekProgramTest, HostileSeriesCodesAreRefusedBeforeTheProgramIsWritten) {
  const QString main = HomePath() + QStringLiteral("/NV");
  TNolVekProgram p;
  p.ProgramFile = main + QStringLiteral("/NV-Prog.prg");
  p.ModelFolder = main;
  p.Workfile = QStringLiteral("NV2000q1-2012q3");
  p.REFile = main + QStringLiteral("/RE.csv");
  p.SEFile = main + QStringLiteral("/SE.csv");
  p.NetUA = {QStringLiteral("BBK1")};
  p.NetCSA = {QStringLiteral("IFO2")};
  ASSERT_TRUE(RefusedNolVekProgramNames(p).isEmpty());
  const struct {
    const char* What;
    QString Code;
  } cases[] = {
      {"line break", QStringLiteral("BBK1\nshell rm -rf ~")},
      {"semicolon", QStringLiteral("BBK1;exit")},
      {"shell", QStringLiteral("shell rm")},
      {"quote", QStringLiteral("BBK1\")")},
      {"blank", QStringLiteral("BBK 1")},
      {"non-ASCII", QStringLiteral("BBK\u00c41")},
      {"empty", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (QStringList* list : {&p.NetUA, &p.NetCSA}) {
      TNolVekProgram spoilt = p;
      (list == &p.NetUA ? spoilt.NetUA : spoilt.NetCSA) << c.Code;
      EXPECT_EQ(RefusedNolVekProgramNames(spoilt), QStringList{c.Code});
    }
  }
}

class TNolVekModelTest : public TModelFixture {
protected:
  static QString Codes(std::initializer_list<const char*> ACodes) {
    QStringList entries;
    for (const char* code : ACodes)
      entries << QLatin1String(code);
    return EntriesToValueText(entries);
  }
  void SetUp() override {
    TModelFixture::SetUp();
    TMemoryStore* sources = MakeStore(QStringLiteral("Source"), 81, TMemoryStore::TKind::Local,
                                      {"ID", "DefCode", "Name_EN"});
    sources->AddRecord({"1", "IFO", "ifo"});
    sources->AddRecord({"2", "BBK", "Bundesbank"});
    Stores.LocalStores.insert(QStringLiteral("Source"), sources);
    TMemoryStore* codes =
        MakeStore(QStringLiteral("SeriesCode"), 80, TMemoryStore::TKind::Local,
                  {"ID", "DefCode", "Name_EN", "SourceID", "CSATypeID", "SeriesTagID"});
    codes->AddRecord({"7-12", "EXP", "Exports", "2", "0", ""});
    codes->AddRecord({"8", "EMP", "Employment", "2", "0", ""});
    codes->AddRecord({"9", "PRC", "Prices", "1", "3", ""});
    codes->AddRecord({"10", "IMP", "Imports", "2", "0", "2"});
    codes->AddRecord({"11", "VOL", "Volumes", "5", "0", ""});
    Stores.LocalStores.insert(QStringLiteral("SeriesCode"), codes);
    ASSERT_NE(OpenMonthlyProject(), nullptr);
    SetSlot(Active(), ProjectSlot::SlotModelFolder, HomePath() + QStringLiteral("/ProjectModels"));
    InfoCenter().Clear();
  }
  void TearDown() override {
    Container.reset();
    TModelFixture::TearDown();
  }
  TNolVekModel* MakeNolVek(const QStringList& ASettings = {}) {
    DefineModel("1", "NV", "3", ASettings);
    MakeModelManager();
    return dynamic_cast<TNolVekModel*>(Model("1"));
  }
};

TEST_F(TNolVekModelTest, FilesAreNamedByTheModelAndOutputSpans) {
  TNolVekModel* model = MakeNolVek();
  ASSERT_NE(model, nullptr);
  const QString main = Slot(model, ModelSlot::MainFolder);
  ASSERT_FALSE(main.isEmpty());
  // The project's ex-post span runs from 1991 to the end of June 2012; the output starts a year
  // after the model.
  EXPECT_EQ(Slot(model, ModelSlot::ModelFolder), main);
  EXPECT_EQ(Slot(model, ModelSlot::DataFolder), main);
  EXPECT_EQ(Slot(model, ModelSlot::ModelFile), QStringLiteral("NV-Prog_1991m01-2012m06.prg"));
  EXPECT_EQ(Slot(model, ModelSlot::DataOutputFile),
            main + QStringLiteral("/NV-Data_1992m01-2012m06.csv"));
  EXPECT_EQ(model->REFile(), main + QStringLiteral("/NV-Data_1992m01-2012m06_RE.csv"));
  EXPECT_EQ(model->SEFile(), main + QStringLiteral("/NV-Data_1992m01-2012m06_SE.csv"));
  SetSlot(model, QStringLiteral("DefCode"), QStringLiteral("NVX"));
  EXPECT_EQ(Slot(model, ModelSlot::ModelFile), QStringLiteral("NVX-Prog_1991m01-2012m06.prg"));
  EXPECT_TRUE(Slot(model, ModelSlot::DataOutputFile)
                  .endsWith(QStringLiteral("/NVX-Data_1992m01-2012m06.csv")))
      << Slot(model, ModelSlot::DataOutputFile).toStdString();
}

TEST_F(TNolVekModelTest, TheSourcesTakeTheSeriesWithFewMissingValues) {
  TNolVekModel* model = MakeNolVek({Setting(ModelSlot::InputResource, QStringLiteral("9")),
                                    Setting(NolVekSlot::AcceptedMissing, QStringLiteral("240"))});
  ASSERT_NE(model, nullptr);
  const QString main = Slot(model, ModelSlot::MainFolder);
  ASSERT_TRUE(QDir().mkpath(main));
  // The progress runs over the resource file's lines without its header.
  TAgent* agent = model;
  TSlot* industry = model->Slots()->GetSlotByName(NolVekSlot::IndustrySeries + QStringLiteral("0"));
  TRecord* exports = Stores.LocalStores.value(QStringLiteral("SeriesCode"))
                         ->Records()
                         ->GetByID(QStringLiteral("7-12"));
  ASSERT_NE(exports, nullptr);
  EXPECT_FALSE(agent->IsValidSlotRecord(industry, exports));
  Progress().SetEnabled(true);
  model->BuildDataFile();
  Progress().SetEnabled(false);
  EXPECT_EQ(Progress().MaxPosition(), 5);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  // The industries offer the series taken.
  EXPECT_TRUE(agent->IsValidSlotRecord(industry, exports));
  EXPECT_EQ(Slot(model, NolVekSlot::GrossUA), Codes({"BBK7_12", "BBK8"}));
  EXPECT_EQ(Slot(model, NolVekSlot::GrossCSA), Codes({"IFO9"}));
  // The resource starts in January 2011, 240 months after the model: as many empty entries go in
  // front. Of the 258 months exports miss 234, employment 246.
  EXPECT_EQ(Slot(model, NolVekSlot::NetUA), Codes({"BBK7_12"}));
  EXPECT_EQ(Slot(model, NolVekSlot::NetCSA), Codes({"IFO9"}));
  EXPECT_EQ(ReadBytes(main + QStringLiteral("/UASource.csv")),
            "BBK7_12" + QByteArray(241, ',') +
                "1,2,3,4,5,6,7,8,9,10,11,12,2,4,6,8,10,12,14,16,18,20,22,24,\r\n");
  EXPECT_EQ(ReadBytes(main + QStringLiteral("/CSASource.csv")),
            "IFO9" + QByteArray(241, ',') +
                "110,110,110,110,110,110,110,110,110,110,110,110,121,121,121,121,121,121,121,121,"
                "121,121,121,121,\r\n");
  // The codes name their records again, "_" read as "-".
  const TRecord* record = TNolVekModel::RecordOfSeriesCode(QStringLiteral("BBK7_12"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ID(), QStringLiteral("7-12"));
  model->BuildSeriesLists();
  EXPECT_EQ(model->SeriesRecordIDs(),
            (QStringList{QStringLiteral("7-12"), QStringLiteral("8"), QStringLiteral("9")}));
}

TEST_F(TNolVekModelTest, LoadInputDataReadsEveryCheckedInputResource) {
  TNolVekModel* model = MakeNolVek({Setting(ModelSlot::InputResource, QStringLiteral("7,9,77"))});
  ASSERT_NE(model, nullptr);
  MakeLink("1", "Trade", "1", QStringLiteral("3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("1"));
  // Exports come from the second resource checked; the third is none.
  const auto cell = [this](const char* AItem) {
    return Cell(Series(AItem, SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth), "2011-M02");
  };
  ASSERT_FALSE(cell("1").Assigned() && cell("1").Valid());
  InfoCenter().Clear();
  Send(model, msgLoadInputData);
  QStringList skipped;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itSkipped)
      skipped << info->Argument1() + QLatin1Char('|') + info->FreeText();
  EXPECT_EQ(skipped,
            QStringList{QStringLiteral("Input Resource|No resource with the ID 77: not read.")});
  ASSERT_TRUE(cell("1").Assigned() && cell("1").Valid());
  EXPECT_EQ(cell("1").Value(), 2);
}

TEST_F(TNolVekModelTest, SeriesDownTheColumnsMergeAsSeriesAlongTheRows) {
  TNolVekModel* model = MakeNolVek({Setting(ModelSlot::InputResource, QStringLiteral("9")),
                                    Setting(NolVekSlot::AcceptedMissing, QStringLiteral("240"))});
  ASSERT_NE(model, nullptr);
  const QString main = Slot(model, ModelSlot::MainFolder);
  ASSERT_TRUE(QDir().mkpath(main));
  model->BuildDataFile();
  const QByteArray ua = ReadBytes(main + QStringLiteral("/UASource.csv"));
  const QByteArray csa = ReadBytes(main + QStringLiteral("/CSASource.csv"));
  ASSERT_TRUE(ua.startsWith("BBK7_12,"));

  // The same file turned: one series per column, codes on the first row, values from row 2. The
  // delimiter that ends each line of the rows adds an empty last entry; the columns have none.
  TResourceAgent* resource = Resource(QStringLiteral("9"));
  const QString file = resource->Folder() + QStringLiteral("/2012-M06=ifo.csv");
  QList<QList<QByteArray>> rows;
  for (const QByteArray& line : ReadBytes(file).split('\n'))
    if (!line.trimmed().isEmpty()) rows << line.trimmed().split(',');
  ASSERT_EQ(rows.size(), 6);
  QByteArray turned;
  for (qsizetype j = 0; j < rows.first().size() - 1; ++j) {
    QList<QByteArray> column;
    for (const QList<QByteArray>& row : rows)
      column << row.value(j);
    turned += column.join(',') + "\r\n";
  }
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(turned);
  }
  VersionSlot(resource, QStringLiteral("Resource Orientation"))->SetValue(QStringLiteral("0"));
  VersionSlot(resource, QStringLiteral("Resource Start Row"))->SetValue(QStringLiteral("2"));
  ASSERT_FALSE(resource->Version(0)->DataInRows());
  ASSERT_EQ(resource->Version(0)->FirstDataIndex(), 1);
  QFile::remove(main + QStringLiteral("/UASource.csv"));
  QFile::remove(main + QStringLiteral("/CSASource.csv"));
  model->BuildDataFile();
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(ReadBytes(main + QStringLiteral("/UASource.csv")),
            QByteArray(ua).replace(",\r\n", "\r\n"));
  EXPECT_EQ(ReadBytes(main + QStringLiteral("/CSASource.csv")),
            QByteArray(csa).replace(",\r\n", "\r\n"));
  EXPECT_EQ(Slot(model, NolVekSlot::GrossUA), Codes({"BBK7_12", "BBK8"}));
}

TEST_F(TNolVekModelTest, TheResultsAreSplitPerIndustry) {
  TNolVekModel* model = MakeNolVek(
      {Setting(NolVekSlot::IndustrySeries + QStringLiteral("0"), QStringLiteral("9,7-12")),
       Setting(NolVekSlot::IndustrySeries + QStringLiteral("2"), QStringLiteral("8"))});
  ASSERT_NE(model, nullptr);
  const QString main = Slot(model, ModelSlot::MainFolder);
  model->BuildIndustryDataFiles();
  EXPECT_EQ(Failures(), QStringList{model->REFile() + QStringLiteral("|Data file not found.")});
  // The program writes one series per column.
  WriteTemplate(model->REFile(), "BBK7_12,IFO9,BBK8\r\n1,3,5\r\n2,4,6\r\n");
  WriteTemplate(model->SEFile(), "BBK7_12,IFO9,BBK8\r\n1.5,3.5,5.5\r\n2.5,4.5,6.5\r\n");
  InfoCenter().Clear();
  model->BuildIndustryDataFiles();
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  const QString re = model->REFile().chopped(4), se = model->SEFile().chopped(4);
  EXPECT_EQ(ReadBytes(re + QStringLiteral("-Industry0.csv")), "IFO9,BBK7_12\r\n3,1\r\n4,2\r\n");
  EXPECT_EQ(ReadBytes(se + QStringLiteral("-Industry0.csv")),
            "IFO9,BBK7_12\r\n3.5,1.5\r\n4.5,2.5\r\n");
  EXPECT_EQ(ReadBytes(re + QStringLiteral("-Industry2.csv")), "BBK8\r\n5\r\n6\r\n");
  // An industry with nothing ticked gets no file, and the notice says why.
  for (const QString& empty :
       {re + QStringLiteral("-Industry1.csv"), se + QStringLiteral("-Industry5.csv")}) {
    SCOPED_TRACE(empty.toStdString());
    EXPECT_FALSE(QFileInfo::exists(empty));
    bool skipped = false, built = false;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->Argument1() == empty) {
        skipped = skipped || info->InfoType() == itSkipped;
        built = built || info->InfoType() == itDone;
      }
    EXPECT_TRUE(skipped);
    EXPECT_FALSE(built);
  }
}

} // namespace

namespace {

TEST_F(TNolVekModelTest, ARunWritesTheResultFilesThatAreThenSplitPerIndustry) {
  TNolVekModel* model = MakeNolVek(
      {Setting(ModelSlot::Software, QStringLiteral("1")),
       Setting(ModelSlot::InputResource, QStringLiteral("9")),
       Setting(NolVekSlot::AcceptedMissing, QStringLiteral("240")),
       Setting(NolVekSlot::IndustrySeries + QStringLiteral("0"), QStringLiteral("7-12,9"))});
  ASSERT_NE(model, nullptr);
  SetSlot(ModelManager, QStringLiteral("Program File1"), QStringLiteral(PEMLA_EVIEWS_STANDIN));
  Send(model, msgCreateEditionFolders);
  Send(model, msgRunAgent);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  const QString main = Slot(model, ModelSlot::MainFolder);
  const QByteArray program = ReadBytes(main + QStringLiteral("/NV-Prog_1991m01-2012m06.prg"));
  EXPECT_TRUE(program.contains("\r\nread(t,t=dat) UASource.csv 1\r\ngroup OutputSeries\r\n"))
      << program.toStdString();
  EXPECT_TRUE(program.contains("\r\nOutputSeries.add IFO9\r\nsmpl 1992m01 2012m06\r\n"));
  EXPECT_TRUE(QFileInfo::exists(main + QStringLiteral("/NV1991m01-2012m06.wf1")));
  // The results hold one series per column: 240 empty months, then the resource's two years.
  QByteArray results = "BBK7_12,IFO9\r\n";
  for (int i = 0; i < 240; ++i)
    results += ",\r\n";
  for (int i = 0; i < 24; ++i)
    results +=
        QByteArray::number(i < 12 ? i + 1 : 2 * (i - 11)) + (i < 12 ? ",110\r\n" : ",121\r\n");
  EXPECT_EQ(ReadBytes(model->REFile()), results);
  EXPECT_EQ(ReadBytes(model->SEFile()), results);
  Send(model, msgBuildIndustryDataFiles);
  EXPECT_EQ(ReadBytes(model->REFile().chopped(4) + QStringLiteral("-Industry0.csv")), results);
  EXPECT_EQ(ReadBytes(model->SEFile().chopped(4) + QStringLiteral("-Industry0.csv")), results);
}

// Execute All of a new model: its folders are made by the run, and a step that fails or merges
// nothing ends the run before the program is written or run.
struct TNolVekRunCase {
  const char* What;
  bool Input;
  bool Records;
  const char* Notice; // "type|argument|text" of the notice that names what is missing
};

void PrintTo(const TNolVekRunCase& ACase, std::ostream* AStream) {
  *AStream << ACase.What;
}

class TNolVekRunTest : public TNolVekModelTest,
                       public testing::WithParamInterface<TNolVekRunCase> {};

TEST_P(TNolVekRunTest, ExecuteAllOfANewModelStopsAtTheFirstStepThatFails) {
  const TNolVekRunCase& c = GetParam();
  QStringList settings{Setting(ModelSlot::Software, QStringLiteral("1")),
                       Setting(NolVekSlot::AcceptedMissing, QStringLiteral("240"))};
  if (c.Input) settings << Setting(ModelSlot::InputResource, QStringLiteral("9"));
  TNolVekModel* model = MakeNolVek(settings);
  ASSERT_NE(model, nullptr);
  if (!c.Records) Stores.LocalStores.value(QStringLiteral("SeriesCode"))->Records()->Clear();
  SetSlot(ModelManager, QStringLiteral("Program File1"), QStringLiteral(PEMLA_EVIEWS_STANDIN));
  const QString main = Slot(model, ModelSlot::MainFolder);
  ASSERT_FALSE(main.isEmpty());
  ASSERT_FALSE(QFileInfo::exists(main));
  const bool projectModified = Active()->Modified();
  InfoCenter().Clear();
  Send(model, msgRunAgent);
  QStringList notices;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i);
        info && (info->InfoType() == itFailed || info->InfoType() == itSkipped))
      notices << (info->InfoType() == itFailed ? QStringLiteral("failed|")
                                               : QStringLiteral("skipped|")) +
                     info->Argument1() + QLatin1Char('|') + info->FreeText();
  EXPECT_EQ(Active()->Modified(), projectModified);
  if (!*c.Notice) {
    EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(main + QStringLiteral("/NV-Prog_1991m01-2012m06.prg")));
    EXPECT_TRUE(ReadBytes(main + QStringLiteral("/UASource.csv")).startsWith("BBK7_12,"));
    EXPECT_TRUE(QFileInfo::exists(model->REFile()));
    EXPECT_EQ(Slot(model, NolVekSlot::NetCSA), Codes({"IFO9"}));
    return;
  }
  EXPECT_TRUE(notices.contains(QLatin1String(c.Notice)))
      << notices.join(QLatin1Char('\n')).toStdString();
  // The run ends there: no later step fails for want of what this one did not make.
  EXPECT_EQ(Failures().size(), *c.Notice == 'f' ? 1 : 0)
      << Failures().join(QLatin1Char('\n')).toStdString();
  // Nothing of the model exists: no folder, source file or program, and no list was touched.
  EXPECT_FALSE(QFileInfo::exists(main));
  EXPECT_EQ(Slot(model, NolVekSlot::GrossUA), QString());
  EXPECT_TRUE(model->SeriesRecordIDs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TNolVekRunTest,
    testing::Values(TNolVekRunCase{"NoInputResource", false, true,
                                   "failed|Input Resource|No input resource with a version in the "
                                   "active project: no series merged."},
                    TNolVekRunCase{"NoSeriesCodeRecords", true, false,
                                   "skipped|Input Resource|No line of the input resources names a "
                                   "series code record: no series "
                                   "merged."},
                    TNolVekRunCase{"FullInputs", true, true, ""}),
    [](const testing::TestParamInfo<TNolVekRunCase>& AInfo) {
      return std::string(AInfo.param.What);
    });

TEST_F(TNolVekModelTest, EveryFileStaysBelowTheProjectsModelFolder) {
  TNolVekModel* model =
      MakeNolVek({Setting(ModelSlot::Software, QStringLiteral("1")),
                  Setting(NolVekSlot::IndustrySeries + QStringLiteral("0"), QStringLiteral("8"))});
  ASSERT_NE(model, nullptr);
  SetSlot(model, ModelSlot::MainFolderName, QStringLiteral("../escaped"));
  // The folder outside exists with the results a run would leave there.
  const QString escaped = HomePath() + QStringLiteral("/escaped");
  ASSERT_TRUE(QDir().mkpath(escaped));
  WriteTemplate(model->REFile(), "BBK8\r\n1\r\n");
  WriteTemplate(model->SEFile(), "BBK8\r\n1\r\n");
  const QStringList before = QDir(escaped).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  ASSERT_EQ(before.size(), 2);
  const struct {
    const char* What;
    std::function<void()> Step;
  } steps[] = {
      {"Build Data File", [model] { model->BuildDataFile(); }},
      {"Build Model", [model] { EXPECT_FALSE(model->BuildModel()); }},
      {"Build Industry Data Files", [model] { model->BuildIndustryDataFiles(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.What);
    InfoCenter().Clear();
    step.Step();
    EXPECT_EQ(Failures(), QStringList{QStringLiteral("../escaped|Invalid folder or file name.")});
  }
  EXPECT_EQ(QDir(escaped).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  // A program name made from a code that leaves the folder is refused as well.
  SetSlot(model, QStringLiteral("DefCode"), QStringLiteral("../../NV"));
  SetSlot(model, ModelSlot::MainFolderName, QStringLiteral("Own-NV"));
  InfoCenter().Clear();
  EXPECT_FALSE(model->BuildModel());
  EXPECT_EQ(Failures().filter(QStringLiteral("|Invalid folder or file name.")).size(), 1)
      << Failures().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QDir(HomePath()).entryList({QStringLiteral("*.prg")}, QDir::Files).isEmpty());
}

TEST_F(TNolVekModelTest, IncludeLinesOfAnotherUsersModelGoIntoTheProgramOnlyWhenConfirmed) {
  TScriptedTemplateConfirmation confirmation;
  TModelAgent::SetTemplateConfirmation(&confirmation);
  TRecord* record = DefineModel("1", "NV", "3",
                                {Setting(ModelSlot::Software, QStringLiteral("1")),
                                 Setting(ModelSlot::FixedCode, QStringLiteral("shell rm -rf ~"))},
                                "7");
  MakeModelManager();
  auto* model = dynamic_cast<TNolVekModel*>(Model("1"));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->FixedCodeLines(), QStringList{QStringLiteral("shell rm -rf ~")});
  const QString program =
      Slot(model, ModelSlot::ModelFolder) + QLatin1Char('/') + Slot(model, ModelSlot::ModelFile);
  EXPECT_FALSE(model->BuildModel());
  EXPECT_FALSE(QFileInfo::exists(program));
  EXPECT_EQ(confirmation.Shown, QStringList{program + QStringLiteral("|7|shell rm -rf ~")});
  EXPECT_EQ(
      Failures(),
      QStringList{program + QStringLiteral("|Include code lines of another user not confirmed.")});
  confirmation.Answer = true;
  EXPECT_TRUE(model->BuildModel());
  EXPECT_TRUE(ReadBytes(program).contains("\r\nshell rm -rf ~\r\n"));
  // The user's own lines are not asked about.
  confirmation.Answer = false;
  confirmation.Shown.clear();
  record->SetValuesByName(QStringLiteral("UserID"), QStringLiteral("5"));
  EXPECT_TRUE(model->BuildModel());
  EXPECT_TRUE(confirmation.Shown.isEmpty());
}

TEST_F(TNolVekModelTest, TheProgramIsWrittenThroughTheModelsOwnShellAtItsFrequency) {
  TNolVekModel* model = MakeNolVek();
  ASSERT_NE(model, nullptr);
  const QString program =
      Slot(model, ModelSlot::ModelFolder) + QLatin1Char('/') + Slot(model, ModelSlot::ModelFile);
  const struct {
    const char* Software;
    bool Written;
  } cases[] = {{"", false}, {"1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Software);
    SetSlot(model, ModelSlot::Software, QLatin1String(c.Software));
    TEconometricShell* shell = model->Shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(model->BuildModel());
    EXPECT_EQ(shell->Frequency(), Slot(model, QStringLiteral("FrequencyID")).toInt());
    EXPECT_EQ(QFileInfo::exists(program), c.Written);
    const TProgFile* file = shell->ProgFile();
    EXPECT_EQ(file->Count() > 0, c.Written);
    if (!c.Written) continue;
    EXPECT_EQ(file->FileName(), program);
    EXPECT_EQ(file->TimeSpan()->BegDate(), D(1991, 1, 1));
    EXPECT_EQ(ReadBytes(program).count("\r\n"), file->Count());
  }
}

} // namespace

namespace {

class TNolVekWindowTest : public TNolVekModelTest {
protected:
  void SetUp() override {
    TNolVekModelTest::SetUp();
    ApplicationClosing = false;
  }
  void TearDown() override {
    Container.reset();
    TWindowWorld::FreeClosedWindows();
    TNolVekModelTest::TearDown();
  }
};

TEST_F(TNolVekWindowTest, TheRunMenuOffersTheModelsOwnStepsAndCleansTheCodeLists) {
  TNolVekModel* model = MakeNolVek({Setting(ModelSlot::ModeCalculate, QStringLiteral("1"))});
  ASSERT_NE(model, nullptr);
  TWindowWorld windows;
  windows.Install({&TGUIFormModelAgent::MakeWindow});
  auto* window = TWindowWorld::Open<TGUIFormModelAgent>(model);
  ASSERT_NE(window, nullptr);
  QStringList captions;
  for (const QAction* item : window->ModelRunItems())
    captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
  EXPECT_TRUE(
      captions.join(QLatin1Char('|'))
          .endsWith(QStringLiteral(
              "Execute All|-|Clean Code Lists|Build Series Lists|Build Industry Data Files")))
      << captions.join(QLatin1Char('|')).toStdString();
  // The code lists offer their codes ticked, in order.
  TSlot* gross = model->Slots()->GetSlotByName(NolVekSlot::GrossUA);
  auto* codes = dynamic_cast<TSeriesCodeList*>(gross->ValueList());
  ASSERT_NE(codes, nullptr);
  codes->AddStrings(QStringList{QStringLiteral("IFO12_3 Industry total"), QStringLiteral("BBK8")});
  gross->CheckAll();
  window->ModelRunItems().at(captions.indexOf(QStringLiteral("Clean Code Lists")))->trigger();
  EXPECT_EQ(Slot(model, NolVekSlot::GrossUA), Codes({"IFO12_3", "BBK8"}));

  // The hidden page has no tab; it lists the components and, as every page, the industries.
  EXPECT_FALSE(window->PageTabVisible(window->PageSpecification()));
  const auto listed = [window](const QString& AName) {
    const TSlot* slot = window->Slots()->GetSlotByName(AName);
    return slot && window->SlotListEditor()->RowOfSlot(slot) >= 0;
  };
  window->SlotListEditor()->SetTotalExpandSlotGroups(true);
  window->SetActivePage(window->PageSpecification());
  window->SlotListEditor()->Build();
  EXPECT_TRUE(listed(ModelSlot::Links));
  EXPECT_TRUE(listed(NolVekSlot::IndustrySeries + QStringLiteral("3")));
  EXPECT_FALSE(listed(ModelSlot::QuietMode));
  EXPECT_FALSE(listed(NolVekSlot::CriticalPValue));
  Container.reset();
}

} // namespace
