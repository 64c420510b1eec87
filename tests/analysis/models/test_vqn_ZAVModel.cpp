// The ZAV model: its naming of series codes, its edition folders, its data file and the five
// programs its master program includes, compared with golden copies.
#include "ModelFixture.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/models/vqn_GUIFormModelAgent.h"
#include "analysis/models/vqn_Shells.h"
#include "analysis/models/vqn_ZAVModel.h"
#include "core/series/vqn_TimeAxis.h"
#include "gui/grids/vqn_GUISlotListEditor.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// One list serves the comparison with the golden copies, the checks that programs exist and the
// removals between builds, so a further program has to be entered here to be covered by them.
const char* const ZAVProgramNames[] = {"pemla_workfile.prg", "pemla_policysettings.prg",
                                       "pemla_lsequations.prg", "pemla_zav.dbl",
                                       "pemla_outputexit.prg"};

// The golden copies hold @MAIN@ where the main folder stands, because that folder lies below the
// test's home path and differs between runs. The replacement works on the local copy only.
QByteArray ZAVGolden(const char* AName, const QString& AMain) {
  QByteArray golden =
      ReadBytes(FixturePath(QStringLiteral("models_zav_programs/") + QLatin1String(AName)));
  return golden.replace("@MAIN@", AMain.toUtf8());
}

// A quarterly model with an identity, a long-run equation that two error-correction equations
// use, a third short-run equation that uses it without the residual method, and three outputs.
class TZAVProgramsTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // The program header carries the date and time, so the clock is fixed for the comparison. A
    // date counts in days: 14:20 is 860 of 1440 minutes, added as a fraction to 5 March 2012.
    FClock.Set(D(2012, 3, 5) + (14 * 60 + 20) / 1440.0);
    Main = HomePath() + QStringLiteral("/Own-ZAV");
    // Only the model folder has to exist, as the five programs are written there. The other
    // folders and files are set as paths without being created.
    ASSERT_TRUE(QDir().mkpath(Main + QStringLiteral("/1_model")));
    // The two partial spans meet without a gap, at 30 September and 1 October 2012, and together
    // cover the total span. All finish dates close a quarter, so no finish code falls back to the
    // quarter before.
    Total.SetSpan(D(2000, 1, 1), D(2014, 12, 31));
    ExPost.SetSpan(D(2000, 1, 1), D(2012, 9, 30));
    ExAnte.SetSpan(D(2012, 10, 1), D(2014, 12, 31));
    P.ModelFolder = Main + QStringLiteral("/1_model");
    P.EquationFolder = Main + QStringLiteral("/3_equations");
    P.OutputFolder = Main + QStringLiteral("/4_output");
    P.DocuFolder = Main + QStringLiteral("/5_docu");
    P.DataInputFile = Main + QStringLiteral("/2_data/Input.csv");
    P.DataInputLines = 3;
    P.DataOutputFile = Main + QStringLiteral("/2_data/Output.csv");
    P.Workfile = QStringLiteral("ZAV-2012q4");
    P.Frequency = FrequencyQuarter;
    // The programs hold pointers to the fixture's spans, so the spans must live as long as P. A
    // copy of P points to the same spans.
    P.TotalSpan = &Total;
    P.ExPostSpan = &ExPost;
    P.ExAnteSpan = &ExAnte;
    P.Docu = {true, false, true, true, false, true};
    P.WageRule = true;
    // The lambda takes the name early and the code late, whereas TZAVEquation is filled with the
    // code before the name. Both are strings, so a swap would compile without a word.
    const auto equation = [](const char* AID, const char* AName, int AType, bool ALongRun,
                             int AMethod, const char* ACode, QStringList AUses = {}) {
      return TZAVEquation{QLatin1String(AID),
                          QLatin1String(ACode),
                          QLatin1String(AName),
                          AType,
                          ALongRun,
                          AMethod,
                          AUses};
    };
    // The last argument lists used equations by ID, not by name: "2" is eql_c. Equations 3 and 4
    // have method 2 and their code reads its residual series rsl_c one period back. Equation 5
    // names the same equation with method 1, and its code does not mention rsl_c.
    P.Equations = {
        equation("1", "eq_y", 1, false, 1, "y = c + i"),
        equation("2", "eql_c", 2, true, 1,
                 "equation eql_c.ls log(c) c log(y)\neql_c.makeresids rsl_c"),
        equation("3", "eq_c", 2, false, 2,
                 "equation eq_c.ls dlog(c) c rsl_c(-1) dlog(y)\neq_c.makeresids rs_c",
                 {QStringLiteral("2")}),
        equation("4", "eq_i", 2, false, 2, "equation eq_i.ls dlog(i) c rsl_c(-1)",
                 {QStringLiteral("2")}),
        equation("5", "eq_m", 2, false, 1, "equation eq_m.ls dlog(m) c dlog(y)",
                 {QStringLiteral("2")}),
    };
    P.OutputCodes = {QStringLiteral("y"), QStringLiteral("cr"), QStringLiteral("jpc")};
  }
  QString Main;
  TTimeSpan Total{nullptr, 0, nullptr};
  TTimeSpan ExPost{nullptr, 1, nullptr};
  TTimeSpan ExAnte{nullptr, 2, nullptr};
  TZAVPrograms P;
};

TEST_F(TZAVProgramsTest, TheFiveProgramsAreWrittenWordForWord) {
  // The untouched names have to pass the check first; otherwise a failing write below could not be
  // told from a refused name.
  ASSERT_TRUE(RefusedZAVProgramNames(P).isEmpty());
  QString error;
  auto shell = TEconometricShell::Create<TEviewsShell>(nullptr);
  ASSERT_TRUE(WriteZAVPrograms(*shell, P, nullptr, &error)) << error.toStdString();
  // The files are compared byte by byte, so line ends and blanks count too. Any change in the
  // wording of a program needs its golden copy changed with it.
  for (const char* name : ZAVProgramNames)
    EXPECT_EQ(ReadBytes(P.ModelFolder + QLatin1Char('/') + QLatin1String(name)),
              ZAVGolden(name, Main))
        << name;

  // Without its data input file the workfile program only loses its read line.
  P.DataInputLines = -1;
  // The second write goes to the same folder and has to replace the files of the first, as the
  // workfile program is read from the same path again.
  ASSERT_TRUE(WriteZAVPrograms(*shell, P, nullptr, &error));
  QByteArray expected = ZAVGolden("pemla_workfile.prg", Main);
  const qsizetype read = expected.indexOf("read(");
  // The cut runs from the start of "read(" to the line feed, both included. With the command at
  // 100 and the line feed at 140, 140 + 1 - 100 = 41 bytes go, and the next line moves up.
  expected.remove(read, expected.indexOf('\n', read) + 1 - read);
  EXPECT_EQ(ReadBytes(P.ModelFolder + QStringLiteral("/pemla_workfile.prg")), expected);
}

TEST_F(TZAVProgramsTest, NamesThatCouldStartACommandOfTheirOwnAreRefused) {
  // Spoil changes one name in a copy of P, and Refused is the name the check must hand back
  // unchanged. A std::function is needed because one of the lambdas captures the quoted path.
  struct TCase {
    const char* What;
    std::function<void(TZAVPrograms&)> Spoil;
    QString Refused;
  };
  // The path joins a closing quote, a blank and a line break, so it would leave its quoted string
  // in the program and start a new line.
  const QString quoted = HomePath() + QStringLiteral("/x\" \nshell rm");
  const TCase cases[] = {
      {"output code with a blank",
       [](TZAVPrograms& A) { A.OutputCodes << QStringLiteral("y shell"); },
       QStringLiteral("y shell")},
      {"output code starting with a digit",
       [](TZAVPrograms& A) { A.OutputCodes << QStringLiteral("1y"); }, QStringLiteral("1y")},
      {"output code with a quote", [](TZAVPrograms& A) { A.OutputCodes << QStringLiteral("y\")"); },
       QStringLiteral("y\")")},
      {"output file with a quote", [quoted](TZAVPrograms& A) { A.DataOutputFile = quoted; },
       quoted},
      {"input file with a line break",
       [](TZAVPrograms& A) { A.DataInputFile = QStringLiteral("/a\r\nexit"); },
       QStringLiteral("/a\r\nexit")},
      {"workfile with a blank", [](TZAVPrograms& A) { A.Workfile = QStringLiteral("ZAV x"); },
       QStringLiteral("ZAV x")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case works on a fresh copy. Were P itself changed, the refused names of earlier cases
    // would add up and the comparison with a single name would fail.
    TZAVPrograms spoilt = P;
    c.Spoil(spoilt);
    // The list must hold exactly the spoilt name: this also shows that the remaining paths, codes
    // and names of P are accepted.
    EXPECT_EQ(RefusedZAVProgramNames(spoilt), QStringList{c.Refused});
  }
  // Accepted codes may start with an underscore, carry digits behind the first character and use
  // either case.
  for (const char* code : {"y", "_x1", "cpr_de", "JPCP_DE"})
    EXPECT_TRUE(IsProgramCode(QLatin1String(code))) << code;
}

TEST(ZAVDataTable, SeriesGoIntoTheLinesOfTheirCodes) {
  // The table mixes bare line feeds with full line breaks on purpose; the merged table ends every
  // line with carriage return and line feed.
  const QByteArray table = "Code,2011,2012\ncp,1,2\r\njpcp,,\r\nother,5\r\n";
  const double nan = std::nan("");
  // The last number is the factor on the values: 1.05 times 100 is written as 105. The NaN becomes
  // an empty entry, the third value of cp lengthens its line beyond the header's two years, and
  // "absent" has no line and adds none.
  std::vector<TDataFileSeries> series{{QStringLiteral("cp"), {1.5, nan, 3}, 1},
                                      {QStringLiteral("jpcp"), {1.05, 1.1}, 100},
                                      {QStringLiteral("absent"), {7}, 1}};
  EXPECT_EQ(MergeSeriesIntoDataTable(table, series),
            "Code,2011,2012\r\ncp,1.5,,3\r\njpcp,105,110\r\nother,5\r\n");
}

// Follows the entry positions of a merge. The fourth member of a series is its first entry,
// counted from 1 behind the code, and where it is left out the series starts at entry 1. Entries
// which a series does not reach keep their text.
TEST(ZAVDataTable, EntriesOutsideASeriesStayAndLaterSeriesOfALineWin) {
  const double nan = std::nan("");
  struct TCase {
    const char* What;
    QByteArray Table;
    std::vector<TDataFileSeries> Series;
    QByteArray Merged;
    QStringList Missing;
  };
  // With first entry 3 the values 2 and 3 land in entries 3 and 4, and entries 1 and 2 are filled
  // up as empty: "a,,,2,3". First entry 0 counts as 1 and loses no value, so 5 and 6 fill entries
  // 1 and 2. Two series of one code are laid over each other entry by entry: 1, 2, 3 and then 7 at
  // entry 2 give 1, 7, 3.
  const TCase cases[] = {
      {"a later first entry pads the line",
       "a\nb,1\n",
       {{QStringLiteral("a"), {2, 3}, 1, 3}},
       "a,,,2,3\r\nb,1\r\n",
       {}},
      {"entries behind the series stay",
       "a,1,2,3,4\r\n",
       {{QStringLiteral("a"), {9}, 1, 2}},
       "a,1,9,3,4\r\n",
       {}},
      {"a first entry below one writes from the first",
       "a,1,2\n",
       {{QStringLiteral("a"), {5, 6}, 1, 0}},
       "a,5,6\r\n",
       {}},
      {"a missing value empties its entry",
       "a,1,2\n",
       {{QStringLiteral("a"), {nan, 4}, 1}},
       "a,,4\r\n",
       {}},
      {"the later of two series of a code wins",
       "a,1\n",
       {{QStringLiteral("a"), {1, 2, 3}, 1}, {QStringLiteral("a"), {7}, 1, 2}},
       "a,1,7,3\r\n",
       {}},
      {"the first line of a code takes the series",
       "a,1\na,2\n",
       {{QStringLiteral("a"), {5}, 1}},
       "a,5\r\na,2\r\n",
       {}},
      {"a last line without a break",
       "x\r\na",
       {{QStringLiteral("a"), {0.5}, 2}},
       "x\r\na,1\r\n",
       {}},
      {"empty lines stay", "a\n\nb\n", {{QStringLiteral("b"), {1}, 1}}, "a\r\n\r\nb,1\r\n", {}},
      {"codes without a line are named",
       "a\n",
       {{QStringLiteral("z"), {1}, 1}, {QString(), {1}, 1}},
       "a\r\n",
       {QStringLiteral("z"), QString()}},
      {"an empty table", "", {{QStringLiteral("a"), {1}, 1}}, "", {QStringLiteral("a")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The list is new for each case, so no code from an earlier case can appear in it. It names
    // codes without a line in the order of the series, the empty code included.
    QStringList missing;
    EXPECT_EQ(MergeSeriesIntoDataTable(c.Table, c.Series, &missing), c.Merged);
    EXPECT_EQ(missing, c.Missing);
  }
}

} // namespace

namespace {

// Sets up a monthly project starting in January 2011, in which each test makes a quarterly ZAV
// model. The two frequencies differ, so blocks and programs that follow the model can be told from
// those that follow the project.
class TZAVModelTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    // The time axis starts with the project and its resource, as the data file's header does.
    SetStart(D(2011, 1, 1));
    ASSERT_NE(OpenMonthlyProject(), nullptr);
    SetSlot(Active(), ProjectSlot::SlotModelFolder, HomePath() + QStringLiteral("/ProjectModels"));
    // Notices from opening the project are dropped, so that a test's failures are those of its own
    // steps.
    InfoCenter().Clear();
  }
  void TearDown() override {
    // The container goes first, while what the base fixture tears down is still there.
    Container.reset();
    TModelFixture::TearDown();
  }
  // Sets the start of the shared time axis. A test may call it again later to move the positions
  // of the periods in a data file.
  void SetStart(TDateTime ADate) {
    Time->Slots()->GetSlotByName(QStringLiteral("Start Date"))->SetVDate(ADate);
  }
  TZAVModel* MakeZAV(const QStringList& ASettings = {}) {
    // A quarterly model, as the ZAV model is.
    DefineModel("1", "ZAV", "2", ASettings)
        ->SetValuesByName(QStringLiteral("FrequencyID"), QStringLiteral("2"));
    // The model's record, with its settings and frequency, is complete before the manager is made.
    // The cast gives null if model 1 is not a ZAV model, so callers check the result before use.
    MakeModelManager();
    return dynamic_cast<TZAVModel*>(Model("1"));
  }
};

TEST_F(TZAVModelTest, SeriesCodesNameItemsByTheModelsConvention) {
  // The two items differ in their last value, 1 and 2, and this decides the type of a bare code:
  // CP_DE comes out as type 1, EMP as type 2.
  TRecord* cp = Items->AddRecord({"20", "cp_de", "", "Private consumption", "1"});
  cp->SetValuesByName(QStringLiteral("DeflatorTypeID"), QStringLiteral("1"));
  Items->AddRecord({"21", "emp", "", "Employment", "2"});
  // A bare code names its item directly. An r at the end of the first part means type 2 and a
  // leading jp type 3: cpr_de loses its r, jpcp_de its jp, and both lead to cp_de, item 20. Lookup
  // ignores case, yet the residual of CP_DE keeps its capitals. A code without an item gives an
  // empty item and type 2.
  const struct {
    const char* Code;
    bool Found;
    const char* Residual;
    const char* Item;
    int SeriesType;
  } cases[] = {
      {"CP_DE", true, "CP_DE", "20", 1},   {"cpr_de", true, "cp_de", "20", 2},
      {"jpcp_de", true, "cp_de", "20", 3}, {"EMP", true, "EMP", "21", 2},
      {"empr", true, "emp", "21", 2},      {"cp_fr", false, "", "", 2},
      {"xr_de", false, "", "", 2},         {"jp", false, "", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    QString residual, item;
    // The type starts at -1, which no case expects, so a call that left it unset would be noticed.
    int seriesType = -1;
    EXPECT_EQ(
        TZAVModel::StripSeriesTypeFromSeriesCode(QLatin1String(c.Code), residual, item, seriesType),
        c.Found);
    EXPECT_EQ(item, QLatin1String(c.Item));
    EXPECT_EQ(seriesType, c.SeriesType);
    // The residual is compared only where an item was found; the item and the type are fixed for
    // failed lookups as well.
    if (c.Found) EXPECT_EQ(residual, QLatin1String(c.Residual));
  }
  QString residual, country;
  // The country is the part between the first and the second underscore. CPR_DE_X gives cpr and de
  // in lower case, and the X is dropped. A code without an underscore, or with nothing behind it,
  // has no country.
  EXPECT_TRUE(TZAVModel::StripCountryFromSeriesCode(QStringLiteral("CPR_DE_X"), residual, country));
  EXPECT_EQ(residual + QLatin1Char('|') + country, QStringLiteral("cpr|de"));
  EXPECT_FALSE(TZAVModel::StripCountryFromSeriesCode(QStringLiteral("cpr"), residual, country));
  EXPECT_FALSE(TZAVModel::StripCountryFromSeriesCode(QStringLiteral("cpr_"), residual, country));
  // The manager answers with the ZAV convention only while the ZAV class is active.
  MakeModelManager();
  SetSlot(ModelManager, ModelManagerSlot::ActiveModelClass, QStringLiteral("2"));
  QString item;
  int seriesType = 0;
  // Asked through the manager, the bare code gives type 1 just as the static method did above.
  EXPECT_TRUE(ModelManager->StripSeriesTypeFromSeriesCode(QStringLiteral("CP_DE"), residual, item,
                                                          seriesType));
  EXPECT_EQ(seriesType, 1);
  EXPECT_TRUE(ModelManager->StripCountryFromSeriesCode(QStringLiteral("cp_de"), residual, country));
}

TEST_F(TZAVModelTest, WithoutAModelManagerVolumeCodesNameTheSameItems) {
  // Items 21 and 22 share the stem emp, so the two resolvers must also agree on how much of the
  // part behind the underscore belongs to the item.
  Items->AddRecord({"20", "cp_de", "", "Private consumption", "1"});
  Items->AddRecord({"21", "emp", "", "Employment", "2"});
  Items->AddRecord({"22", "emp_x", "", "Employment X", "2"});
  // No model manager is made in this test, so the answers come from the resolver that equation
  // links use without one.
  const ISeriesCodeResolver& items = TEquationLink::ModelCodeResolver();
  for (const char* code :
       {"cpr_de_x", "CPR_DE", "cpr_de", "empr", "empr_x", "empr_x_y", "cp_der", "xr_de"}) {
    SCOPED_TRACE(code);
    QString zavResidual, zavItem, itemsResidual, itemsItem;
    int zavType = -1, itemsType = -1;
    const bool zav = TZAVModel::StripSeriesTypeFromSeriesCode(QLatin1String(code), zavResidual,
                                                              zavItem, zavType);
    EXPECT_EQ(items.StripSeriesTypeFromSeriesCode(QLatin1String(code), itemsResidual, itemsItem,
                                                  itemsType),
              zav);
    // Item IDs have to agree even for codes that name nothing, whereas residual and type are
    // compared only where an item was found.
    EXPECT_EQ(itemsItem, zavItem);
    if (zav) {
      EXPECT_EQ(itemsResidual, zavResidual);
      EXPECT_EQ(itemsType, zavType);
    }
  }
  QString residual, item;
  int seriesType = 0;
  // Agreement alone would also hold if both resolvers found nothing, so one code is checked by
  // value: cpr_de_x loses the r and its third part and gives cp_de, item 20.
  ASSERT_TRUE(
      items.StripSeriesTypeFromSeriesCode(QStringLiteral("cpr_de_x"), residual, item, seriesType));
  EXPECT_EQ(item, QStringLiteral("20"));
  EXPECT_EQ(residual, QStringLiteral("cp_de"));
}

TEST_F(TZAVModelTest, TheEditionHasItsFixedFolderTree) {
  TZAVModel* model = MakeZAV();
  ASSERT_NE(model, nullptr);
  const QString main = Slot(model, ModelSlot::MainFolder);
  ASSERT_FALSE(main.isEmpty());
  // These paths are worked out from the main folder and are already set before any folder exists
  // on disk.
  EXPECT_EQ(Slot(model, ModelSlot::ModelFolder), main + QStringLiteral("/1_model"));
  EXPECT_EQ(Slot(model, ModelSlot::DataFolder), main + QStringLiteral("/2_data"));
  EXPECT_EQ(Slot(model, ModelSlot::DataInputFile), main + QStringLiteral("/2_data/Input.csv"));
  // The message creates the whole tree, including the four folders below 5_docu, which have no
  // slots checked here.
  Send(model, msgCreateEditionFolders);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  for (const char* folder :
       {"1_model", "2_data", "3_equations", "4_output", "5_docu", "5_docu/diagnostics",
        "5_docu/estimation", "5_docu/evaluation", "5_docu/simulation"})
    EXPECT_TRUE(QFileInfo(main + QLatin1Char('/') + QLatin1String(folder)).isDir()) << folder;
  // The folder slots follow the main folder and sit behind "Data Folder".
  const TSlotList* slotList = model->Slots();
  // The test fixes positions: the equation folder follows directly on the data folder, and the
  // docu folder stands three places behind it. A slot added between them would break these sums.
  EXPECT_EQ(slotList->IndexOfName(ZAVSlot::EquationFolder),
            slotList->IndexOfName(ModelSlot::DataFolder) + 1);
  EXPECT_EQ(slotList->IndexOfName(ZAVSlot::DocuFolder),
            slotList->IndexOfName(ModelSlot::DataFolder) + 3);
  // Only the name of the main folder changes; the output folder must follow without a further
  // call.
  SetSlot(model, ModelSlot::MainFolderName, QStringLiteral("Other"));
  EXPECT_TRUE(Slot(model, ZAVSlot::OutputFolder).endsWith(QStringLiteral("/Other/4_output")));
  EXPECT_FALSE(model->Slots()->GetSlotByName(ModelSlot::FixedCode)->Enabled());
}

TEST_F(TZAVModelTest, TheDataFileTakesTheItemsSeriesAndPricesInPercent) {
  TZAVModel* model = MakeZAV();
  ASSERT_NE(model, nullptr);
  // Without an input resource nothing can be copied. The expected line starts with the bar because
  // the notice has no argument to put in front of its text.
  model->BuildDataFile();
  EXPECT_EQ(Failures(),
            QStringList{QStringLiteral("|Missing input resource: unable to build data file.")});

  MakeLink("1", "Trade", "1", QStringLiteral("3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("1"));
  SetSlot(model, ModelSlot::InputResource, QStringLiteral("9"));
  // The item the link explains comes first, then the item on its right-hand side.
  EXPECT_EQ(model->ItemIDs(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
  QString error;
  // Folders are made and the input loaded before the build, and the notices are cleared after
  // both, so the next check sees the build alone.
  ASSERT_TRUE(model->CreateModelFolders(error)) << error.toStdString();
  Send(model, msgLoadInputData);
  InfoCenter().Clear();
  model->BuildDataFile();
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  // Splitting at the line feed leaves the carriage return on each line, as the EMP line below
  // shows, and a closing line break yields an empty last element that counts towards the seven.
  const QList<QByteArray> lines = ReadBytes(Slot(model, ModelSlot::DataInputFile)).split('\n');
  ASSERT_EQ(lines.size(), 7);
  // Exports as they are; export prices, an index read in hundredths and rebased to the project's
  // year 2011, back in percent; the other series of the resource stay as the resource has them.
  EXPECT_TRUE(lines[1].startsWith("EXP,1,2,3,4,5,6,7,8,9,10,11,12,2,4,6,8,10,12,14,16,18,20,22,24"))
      << lines[1].toStdString();
  // The index is 1 on average in 2011 and is multiplied by 100, which gives 100 for the twelve
  // months of that year and 110 from January 2012.
  EXPECT_TRUE(lines[3].startsWith("PRC,100,100,100,100,100,100,100,100,100,100,100,100,110,"))
      << lines[3].toStdString();
  // Employment is no item of this model, so its line is the resource's own, with the empty entries
  // up to its end.
  EXPECT_EQ(lines[2],
            "EMP,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,11000,12000,,,,,,,,,,,,,\r");
  // Entry i + 1 holds period i of the time axis, wherever the resource starts.
  SetStart(D(2010, 1, 1));
  // The axis now starts twelve months before the first value, so EXP gets twelve empty entries and
  // its 1 moves to entry 13. The file is built anew; nothing of the earlier positions may remain.
  model->BuildDataFile();
  EXPECT_TRUE(
      ReadBytes(Slot(model, ModelSlot::DataInputFile)).contains("\r\nEXP,,,,,,,,,,,,,1,2,3,"));

  // With the resource's file gone the build must name the path it looked for, which appears as the
  // argument before the bar.
  QFile::remove(Resource(QStringLiteral("9"))->ActiveEditionFile());
  InfoCenter().Clear();
  model->BuildDataFile();
  EXPECT_EQ(Failures(), QStringList{Resource(QStringLiteral("9"))->ActiveEditionFile() +
                                    QStringLiteral("|Input resource file not found.")});
}

TEST_F(TZAVModelTest, BuildingTheDataFileSaysWhatItMergedAndWhyItCouldNotCopy) {
  TZAVModel* model = MakeZAV({Setting(ModelSlot::InputResource, QStringLiteral("9"))});
  ASSERT_NE(model, nullptr);
  // Collects all notices with their type, not only the failures, because the count of merged
  // series is reported as plain information.
  const auto notices = [] {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i))
        texts << QString::number(info->InfoType()) + QLatin1Char('|') + info->FreeText();
    return texts.join(QLatin1Char('\n'));
  };
  // Without links the model has no items: the copy holds none of their series.
  InfoCenter().Clear();
  // A model without items is no failure: the resource is still copied, and the folders, which
  // nobody has made yet, are created during the build.
  model->BuildDataFile();
  EXPECT_TRUE(Failures().isEmpty()) << notices().toStdString();
  EXPECT_TRUE(notices().contains(QStringLiteral("nothing merged into the data file")))
      << notices().toStdString();
  EXPECT_TRUE(QFileInfo(Slot(model, ModelSlot::DataInputFile)).isFile())
      << "the model's folders are made on the way";

  MakeLink("1", "Trade", "1", QStringLiteral("3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("1"));
  Send(model, msgLoadInputData);
  InfoCenter().Clear();
  model->BuildDataFile();
  // The two series are those of items 1 and 3, exports and export prices.
  EXPECT_TRUE(notices().contains(QStringLiteral("2 series merged into the data file.")))
      << notices().toStdString();

  // A file that cannot be written says why, in a sentence of its own.
  const QString target = Slot(model, ModelSlot::DataInputFile);
  // The file is replaced by a folder of the same name with another folder inside. It can neither
  // be opened for writing nor be removed as a file, so the copy has to fail.
  ASSERT_TRUE(QFile::remove(target));
  ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/in-the-way")));
  InfoCenter().Clear();
  model->BuildDataFile();
  const QStringList failures = Failures();
  // One failure only: after the failed copy the build must not add notices about steps that could
  // no longer succeed.
  ASSERT_EQ(failures.size(), 1) << notices().toStdString();
  EXPECT_TRUE(failures.first().contains(QStringLiteral("|Unable to copy file: ")))
      << failures.first().toStdString();
}

TEST_F(TZAVModelTest, LinkingResourcesGivesEveryItemBlocksNamedByTheModelsConvention) {
  TZAVModel* model = MakeZAV();
  ASSERT_NE(model, nullptr);
  MakeLink("1", "Trade", "1", QStringLiteral("2,3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("1"));
  SetSlot(model, ModelSlot::InputResource, QStringLiteral("9"));
  SetSlot(model, ModelSlot::OutputResource, QStringLiteral("9"));
  // Each block as code, series type, display type, factor, CSA type, time span and resource, and
  // the codes the item's block slots show.
  const auto blocksOf = [this](const char* AItem) {
    // Two views are put into one list: first the blocks themselves, then the values of the item's
    // series code slots. A block changed without its slot, or the other way round, shows up in one
    // comparison.
    QStringList blocks;
    const TResourceBlockList* list = Item(AItem)->ResourceBlocks();
    for (int i = 0; i < list->Count(); ++i)
      if (const TResourceBlock* b = list->GetResourceBlock(i))
        blocks << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|f%8")
                      .arg(b->SeriesCode())
                      .arg(b->SeriesTypeID())
                      .arg(b->DisplayTypeID())
                      .arg(b->ScalingFactor())
                      .arg(b->CSATypeID())
                      .arg(b->TimeSpanID())
                      .arg(b->ResourceID())
                      .arg(b->Frequency());
    const TSlotList* itemSlots = Item(AItem)->Slots();
    for (qsizetype i = 0; i < itemSlots->Count(); ++i)
      if (const TSlot* slot = itemSlots->GetSlot(i);
          slot->IsBlockSlot() && slot->NameBase() == ResourceBlockSlot::SlotSeriesCode)
        blocks << slot->Value();
    return blocks;
  };
  // The items' own series locators go only when the user agrees; the question names them.
  const QStringList before = blocksOf("1");
  // The first question is answered with Cancel, and the unchanged blocks below prove that nothing
  // was replaced before the answer.
  Dialog.Cancel();
  Send(model, msgLinkResources);
  ASSERT_EQ(Dialog.Shown.size(), 1);
  // The question's lines are joined for the failure message only; the checks look for whole lines
  // in the list.
  const QString asked = Dialog.Last().Text.join(QLatin1Char('\n'));
  // Each line names the item and the locator that goes, nameless locators by their ID and code.
  for (const auto& [item, locator] :
       {std::pair{"1", "Series Locator 11 (EXP)"}, std::pair{"2", "Series Locator 12 (EMP)"},
        std::pair{"3", "Series Locator 13 (PRC)"}})
    EXPECT_TRUE(Dialog.Last().Text.contains(Item(item)->Caption() + QStringLiteral(": ") +
                                            QLatin1String(locator)))
        << asked.toStdString();
  EXPECT_EQ(blocksOf("1"), before);
  // An empty answer accepts the question, so this second call goes through and replaces the
  // locators' blocks.
  Dialog.Answer(QString());
  Send(model, msgLinkResources);
  EXPECT_EQ(Dialog.Shown.size(), 2);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  // Exports are nominal, employment a volume, export prices an index; the locators' blocks of the
  // resource are gone.
  EXPECT_EQ(blocksOf("1"),
            (QStringList{QStringLiteral("1|1|0|1|3|0|9|f2"), QStringLiteral("1_0|1|0|1|3|0|9|f2"),
                         QStringLiteral("1"), QStringLiteral("1_0")}));
  // Each item gets a pair of blocks, the second with _0 behind the code. As input and output are
  // both resource 9 here, the pair differs in nothing but the code. The items have no codes of
  // their own set in this fixture and are named by their IDs.
  EXPECT_EQ(blocksOf("2"),
            (QStringList{QStringLiteral("2|2|0|1|3|0|9|f2"), QStringLiteral("2_0|2|0|1|3|0|9|f2"),
                         QStringLiteral("2"), QStringLiteral("2_0")}));
  // Read from the left: code 3, type 3 for a price, display type 1 for an index, factor 0.01, CSA
  // type 3, time span 0, resource 9 and quarterly frequency. The factor turns a stored 100 into an
  // index of 1.
  EXPECT_EQ(blocksOf("3"), (QStringList{QStringLiteral("3|3|1|0.01|3|0|9|f2"),
                                        QStringLiteral("3_0|3|1|0.01|3|0|9|f2"),
                                        QStringLiteral("3"), QStringLiteral("3_0")}));
  // Absolute prices are read as they are; linking again replaces the blocks.
  SetSlot(Item("3"), QStringLiteral("TimeData Absolute Price"), QStringLiteral("1"));
  Send(model, msgLinkResources);
  EXPECT_EQ(Dialog.Shown.size(), 2) << "the model's own blocks go without a question: "
                                    << Dialog.Last().Text.join(QLatin1Char('\n')).toStdString();
  // As an absolute price the same item has display type 0 and factor 1. There are still two
  // blocks, so linking again replaced the old pair instead of adding to it.
  EXPECT_EQ(blocksOf("3"),
            (QStringList{QStringLiteral("3|3|0|1|3|0|9|f2"), QStringLiteral("3_0|3|0|1|3|0|9|f2"),
                         QStringLiteral("3"), QStringLiteral("3_0")}));
}

TEST_F(TZAVModelTest, BuildingWritesTheFiveProgramsBesideTheMasterProgram) {
  TZAVModel* model = MakeZAV({Setting(ModelSlot::Software, QStringLiteral("1"))});
  ASSERT_NE(model, nullptr);
  MakeLink("1", "Trade", "1", QStringLiteral("3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("1"));
  SetSlot(model, ModelSlot::OutputResource, QStringLiteral("9"));
  // The master program is made from this template, which therefore has to exist before the build.
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "include pemla_workfile.prg\r\n");
  QString error;
  ASSERT_TRUE(model->CreateModelFolders(error));
  InfoCenter().Clear();
  // A missing data input file is reported but does not stop the build: it answers true, and the
  // workfile program is written without its read line.
  EXPECT_TRUE(model->BuildModel());
  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  EXPECT_EQ(Failures(), QStringList{Slot(model, ModelSlot::DataInputFile) +
                                    QStringLiteral("|Input data file not found.")});
  for (const char* name : ZAVProgramNames)
    EXPECT_TRUE(QFileInfo::exists(modelFolder + QLatin1Char('/') + QLatin1String(name))) << name;
  const QByteArray workfile = ReadBytes(modelFolder + QStringLiteral("/pemla_workfile.prg"));
  EXPECT_FALSE(workfile.contains("read(")) << workfile.toStdString();
  EXPECT_TRUE(workfile.contains("\r\nwfcreate (wf=ZAV-")) << workfile.toStdString();
  const QByteArray output = ReadBytes(modelFolder + QStringLiteral("/pemla_outputexit.prg"));
  // Each output code is put behind a test for the object, so a series the workfile lacks is left
  // out of the list instead of breaking the output step.
  EXPECT_TRUE(output.contains(
      "if @isobject(\"EXP\") = 1 then\r\n  %outputserieslist=%outputserieslist+\" EXP\"\r\nendif"))
      << output.toStdString();

  // A series code that is no plain identifier stops the build; no program is written.
  for (const char* name : ZAVProgramNames)
    QFile::remove(modelFolder + QLatin1Char('/') + QLatin1String(name));
  // The programs of the first build were removed above, so any that exists after the second build
  // was written by it.
  TResourceBlock* prices = Item("3")->ResourceBlocks()->GetResourceBlock(0);
  // The user's own locator: a code he may not store would be refused before the build sees it.
  prices->SeriesLocator()->SetValuesByName(QStringLiteral("PermWrite"), QStringLiteral(",U5,"));
  // The code holds a quote and a closing bracket and would end the string in which the output
  // program names it.
  prices->SnapSeriesCode(QStringLiteral("PRC\" ) shell rm"));
  InfoCenter().Clear();
  EXPECT_FALSE(model->BuildModel());
  // The missing data file is still reported in this build, so only the notices about refused names
  // are counted.
  const QStringList refused =
      Failures().filter(QStringLiteral("|Invalid code or path in a model program."));
  ASSERT_EQ(refused.size(), 1) << Failures().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(refused.first().contains(QStringLiteral(") shell rm")))
      << refused.first().toStdString();
  // The check covers all names before the first write. Programs that do not contain the bad code
  // are held back as well, so no half-new set is left behind.
  for (const char* name : ZAVProgramNames)
    EXPECT_FALSE(QFileInfo::exists(modelFolder + QLatin1Char('/') + QLatin1String(name))) << name;
}

TEST_F(TZAVModelTest, TheProgramsAreWrittenThroughTheModelsOwnShellAtItsFrequency) {
  TZAVModel* model = MakeZAV({Setting(ModelSlot::Software, QStringLiteral("1"))});
  ASSERT_NE(model, nullptr);
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "include pemla_workfile.prg\r\n");
  QString error;
  ASSERT_TRUE(model->CreateModelFolders(error));
  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  // Software 1 has the five programs. With no software chosen the build still answers true but
  // writes none of them.
  const struct {
    const char* Software;
    bool Written;
  } cases[] = {{"1", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Software);
    // The programs of the case before are removed, otherwise the second case would find them and
    // seem to have written them.
    for (const char* name : ZAVProgramNames)
      QFile::remove(modelFolder + QLatin1Char('/') + QLatin1String(name));
    SetSlot(model, ModelSlot::Software, QLatin1String(c.Software));
    // The shell is fetched after the software is set, because that choice decides the shell. The
    // same pointer after the build shows that the model neither replaced it nor worked on a
    // temporary one.
    TEconometricShell* shell = model->Shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(model->BuildModel());
    EXPECT_EQ(model->Shell(), shell);
    EXPECT_EQ(shell->Frequency(), Slot(model, QStringLiteral("FrequencyID")).toInt());
    EXPECT_EQ(QFileInfo::exists(modelFolder + QStringLiteral("/pemla_outputexit.prg")), c.Written);
    const TProgFile* file = shell->ProgFile();
    if (!c.Written) {
      // Without programs to write, the shell's file stays empty, and there is no last program to
      // look at.
      EXPECT_EQ(file->Count(), 0);
      continue;
    }
    // The shell's program file holds the last program written.
    EXPECT_EQ(file->FileName(), modelFolder + QStringLiteral("/pemla_outputexit.prg"));
    // Every line ends with a line break, the last included, so the number of breaks equals the
    // number of lines held.
    EXPECT_EQ(ReadBytes(file->FileName()).count("\r\n"), file->Count());
    EXPECT_EQ(file->Strings(file->Count() - 1), QStringLiteral("exit"));
  }
}

} // namespace

namespace {

// A ZAV model over an identity and an estimated equation, run on the stand-in for the econometric
// program; the model's data folder is the output resource's folder, as a user arranges it.
class TZAVRunTest : public TZAVModelTest {
protected:
  void SetUp() override {
    TZAVModelTest::SetUp();
    AddCodeTable("EquationScope", 73,
                 {{"1", "S", "Single Series", ""}, {"3", "NV", "Nominal and Volume", ""}});
    AddCodeTable("CointegrationMethod", 64,
                 {{"1", "IMP", "Implicit", ""}, {"2", "RES", "Residual", ""}});
    AddCodeTable("FunctionType", 65,
                 {{"0", "Item", "Item", ""},
                  {"1", "Sum", "Sum", ""},
                  {"2", "Prod", "Prod", ""},
                  {"5", "Resid", "Resid", ""}});
    // The items carry the codes of their series in the resource, as the model names them.
    for (const auto& [id, code] : {std::pair{"1", "EXP"}, std::pair{"2", "EMP"},
                                   std::pair{"3", "PRC"}, std::pair{"4", "IMP"}})
      if (TRecord* record = Items->Records()->GetByID(QLatin1String(id))) {
        // The code is set in the item's record and, where the item object exists already, in its
        // slot too, so both give the same code.
        record->SetValuesByName(QStringLiteral("Code"), QLatin1String(code));
        if (TDataItem* item = Item(id)) SetSlot(item, QStringLiteral("Code"), QLatin1String(code));
      }
  }

  // A model on the stand-in over the identity EXP = IMP (link 5), with resource 9 as its input
  // and output where asked; its master program reads a forecast that lies outside the model's
  // folders. Null where the model or the link could not be made.
  TZAVModel* MakeIdentityModel(bool AInput = true, bool AOutput = true) {
    // Parts that a caller leaves out must stay unset, since the tests of missing resources rest on
    // exactly that. The input resource goes in with the settings, while the output resource is set
    // on the finished model.
    QStringList settings{Setting(ModelSlot::Software, QStringLiteral("1"))};
    if (AInput) settings << Setting(ModelSlot::InputResource, QStringLiteral("9"));
    TZAVModel* model = MakeZAV(settings);
    if (!model) return nullptr;
    if (AOutput) SetSlot(model, ModelSlot::OutputResource, QStringLiteral("9"));
    SetSlot(ModelManager, ModelManagerSlot::ActiveModelClass, QStringLiteral("2"));
    SetSlot(ModelManager, QStringLiteral("Program File1"), QStringLiteral(PEMLA_EVIEWS_STANDIN));
    auto* identity =
        dynamic_cast<TEquationLink*>(MakeLink("5", "Exports", "1", QString(), QString(), "1"));
    if (!identity) return nullptr;
    // The equation arrives as a command with its text, and it has to be set before the link is
    // given to the model.
    Outside->Send(msgEquationCommand, identity, 0, 0, nullptr, QStringLiteral("EXP = IMP"));
    SetSlot(model, ModelSlot::Links, QStringLiteral("5"));
    const QString forecast = HomePath() + QStringLiteral("/forecast.csv");
    // The 24 values start at 31 and rise by one, so a value read from a wrong position is noticed
    // at once.
    WriteTemplate(
        forecast,
        "EXP_0,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54\r\n");
    // The forecast is named by its full path, because the model's folders are not made yet and the
    // run is expected to make them. Reading it stands between the workfile and the output program,
    // where a real master program would solve the model.
    WriteTemplate(Slot(model, ModelSlot::TemplateFile),
                  "include pemla_workfile.prg\r\nread(t=dat) \"" + forecast.toUtf8() +
                      "\" 1\r\ninclude pemla_outputexit.prg\r\n");
    return model;
  }
  // The identity EXP = IMP (link 5) and the estimated equation PRC = EXP (link 6); the equations
  // are set only where both links could be made.
  std::pair<TEquationLink*, TEquationLink*> MakeIdentityAndEstimated() {
    auto* identity =
        dynamic_cast<TEquationLink*>(MakeLink("5", "Exports", "1", QString(), QString(), "1"));
    auto* estimated =
        dynamic_cast<TEquationLink*>(MakeLink("6", "Prices", "3", QString(), QString(), "1"));
    // Either pointer may be null here, so callers check both before they use the links.
    if (!identity || !estimated) return {identity, estimated};
    Outside->Send(msgEquationCommand, identity, 0, 0, nullptr, QStringLiteral("EXP = IMP"));
    Outside->Send(msgEquationCommand, estimated, 0, 0, nullptr, QStringLiteral("PRC = EXP"));
    // Type 2 makes this link the estimated equation; the other one keeps its type and stays an
    // identity.
    SetSlot(estimated, EquationSlot::Type, QStringLiteral("2"));
    return {identity, estimated};
  }
};

TEST_F(TZAVRunTest, ARunWritesTheProgramsRunsThemAndTheItemsShowTheOutput) {
  TZAVModel* model = MakeZAV({Setting(ModelSlot::Software, QStringLiteral("1")),
                              Setting(ModelSlot::InputResource, QStringLiteral("9"))});
  ASSERT_NE(model, nullptr);
  // The output file takes the name of the output resource's edition.
  SetSlot(model, ModelSlot::OutputResource, QStringLiteral("9"));
  // The main folder is fixed by the model, but the file name comes from the resource, so output
  // and resource edition bear the same name.
  EXPECT_TRUE(
      Slot(model, ModelSlot::DataOutputFile).endsWith(QStringLiteral("/2_data/2012-M06=ifo.csv")));
  SetSlot(ModelManager, ModelManagerSlot::ActiveModelClass, QStringLiteral("2"));
  SetSlot(ModelManager, QStringLiteral("Program File1"), QStringLiteral(PEMLA_EVIEWS_STANDIN));
  const auto [identity, estimated] = MakeIdentityAndEstimated();
  ASSERT_NE(identity, nullptr);
  ASSERT_NE(estimated, nullptr);
  EXPECT_EQ(identity->TargetID() + QLatin1Char('|') + estimated->TargetID(), QStringLiteral("1|3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("5,6"));
  // The items come in the order of the links: EXP and IMP from the first, then PRC. EXP also
  // stands on the right of the second equation but is listed once.
  EXPECT_EQ(model->ItemIDs(),
            (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("3")}));

  // The master program reads the forecast that the model's equations stand for here.
  WriteTemplate(Slot(model, ModelSlot::TemplateFile),
                "include pemla_workfile.prg\r\ninclude pemla_policysettings.prg\r\n"
                "read(t=dat) forecast.csv 1\r\ninclude pemla_outputexit.prg\r\n");
  const QString main = Slot(model, ModelSlot::MainFolder);
  const QString resourceFolder = Resource(QStringLiteral("9"))->Folder();
  // The main folder has to exist before the link can be made in it, and 2_data must not exist yet.
  // Through the link the program's output lands in the folder from which the resource is loaded.
  ASSERT_TRUE(QDir().mkpath(main));
  ASSERT_TRUE(QFile::link(resourceFolder, main + QStringLiteral("/2_data")));
  WriteTemplate(Slot(model, ModelSlot::ModelFolder) + QStringLiteral("/forecast.csv"),
                "EXP_0,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54\r\n"
                "PRC_0,110,110,110,110,110,110,110,110,110,110,110,110,121,121,121,121,121,121,121,"
                "121,121,121,121,121\r\n");
  // The project holds the input before the run, whose own loading queues behind it.
  Send(model, msgLoadInputData);
  InfoCenter().Clear();
  Dialog.Answer(QString()); // the items' series locators give way to the model's links
  // One message does the whole sequence: data file, linking, programs, run and loading back. The
  // question on the locators was answered in advance, as the run would otherwise meet it without
  // an answer.
  Send(model, msgRunAgent);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();

  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  // In this file the equation stands under its name, on a line of its own behind a colon.
  EXPECT_TRUE(ReadBytes(modelFolder + QStringLiteral("/pemla_zav.dbl"))
                  .contains("\r\n:" + estimated->EquationName().toUtf8() + "\r\n"));
  EXPECT_TRUE(ReadBytes(modelFolder + QStringLiteral("/pemla_lsequations.prg"))
                  .contains(estimated->SourceCode().toUtf8()));
  // The workfile is named by the model's code and the project's forecast line, joined by a hyphen.
  // Its presence shows that the program was really started and not only written.
  EXPECT_TRUE(QFileInfo::exists(
      modelFolder + QLatin1Char('/') + Slot(model, QStringLiteral("DefCode")) + QLatin1Char('-') +
      Slot(Active(), ProjectSlot::SlotForecastLine) + QStringLiteral(".wf1")));
  // The program wrote the output series under the model's output codes, one a line.
  const QByteArray output = ReadBytes(Slot(model, ModelSlot::DataOutputFile));
  EXPECT_TRUE(output.contains("\r\nEXP_0,31,32,33,")) << output.toStdString();
  EXPECT_TRUE(output.contains("\r\nPRC_0,110,110,")) << output.toStdString();
  // Loaded back, the items show the output values among their adjusted series, read by the linked
  // blocks at the model's (quarterly) frequency: the first two entries are 2011-Q1 and 2011-Q2;
  // prices are an index on the project's year 2011.
  EXPECT_EQ(Cell(Series("1", SeriesTypeNominal, 0, FrequencyQuarter, 3), "2011-Q1").Value(), 31);
  EXPECT_EQ(Cell(Series("1", SeriesTypeNominal, 0, FrequencyQuarter, 3), "2011-Q2").Value(), 32);
  // The second quarter of 2012 is the sixth entry, 110. The four quarters of 2011 are 110 as well,
  // so the index is 110 / 110 = 1. Read as months, the entries would be taken from other periods.
  EXPECT_DOUBLE_EQ(Cell(Series("3", SeriesTypePrice, 1, FrequencyQuarter, 3), "2012-Q2").Value(),
                   1);
}

TEST_F(TZAVRunTest, AFreshModelsFirstRunReadsTheResultsFromItsOwnDataFolder) {
  TZAVModel* model = MakeIdentityModel();
  ASSERT_NE(model, nullptr);
  // The run has to make the model's folders itself.
  const QString main = Slot(model, ModelSlot::MainFolder);
  // Guards the premise of the test: if the folder existed already, the run would not have to
  // create it.
  ASSERT_FALSE(QFileInfo::exists(main));
  const QString edition = Resource(QStringLiteral("9"))->ActiveEditionFile();
  // The resource's file is kept as bytes, so that the comparison at the end finds even a change in
  // its layout.
  const QByteArray library = ReadBytes(edition);
  ASSERT_FALSE(library.contains("EXP_0,")) << "the resource's own file holds no results";
  Send(model, msgLoadInputData);
  InfoCenter().Clear();
  // The answer is laid ready for the linking step inside the run.
  Dialog.Answer(QString());
  Send(model, msgRunAgent);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  // The program wrote into the model's data folder, not into the resource's library.
  const QString written = Slot(model, ModelSlot::DataOutputFile);
  EXPECT_TRUE(written.startsWith(main + QStringLiteral("/2_data/"))) << written.toStdString();
  EXPECT_TRUE(ReadBytes(written).contains("EXP_0,31,32,33,"));
  EXPECT_EQ(ReadBytes(edition), library);
  for (const char* quarter : {"2011-Q1", "2011-Q2"}) {
    SCOPED_TRACE(quarter);
    // The name is wrapped in a QByteArray because comparing two plain character pointers would
    // compare addresses, not text.
    EXPECT_EQ(Cell(Series("1", SeriesTypeNominal, 0, FrequencyQuarter, 3), quarter).Value(),
              QByteArray(quarter) == "2011-Q1" ? 31 : 32);
  }
}

// The item's blocks, in its order.
QList<const TResourceBlock*> BlocksOfItem(const TDataItem* AItem) {
  // A missing item or an item without blocks gives an empty list, so a caller that only loops over
  // it checks nothing in that case.
  QList<const TResourceBlock*> blocks;
  const TResourceBlockList* list = AItem ? AItem->ResourceBlocks() : nullptr;
  for (int i = 0; list && i < list->Count(); ++i)
    if (const TResourceBlock* block = list->GetResourceBlock(i)) blocks << block;
  return blocks;
}

// The links Link Resources made are series locators of the items: the blocks the items rebuild
// from their settings, as after a restart, still give the run its output series. A run whose items
// have no series of the output resource says so and leaves the results file alone.
TEST_F(TZAVRunTest, TheLinksOutliveARestartAndARunWithoutOutputSeriesKeepsTheResults) {
  TZAVModel* model = MakeIdentityModel();
  ASSERT_NE(model, nullptr);
  Dialog.Answer(QString());
  Send(model, msgLinkResources);
  // Lists code and type of the blocks of resource 9 only; blocks of other resources are left out.
  const auto codesOf = [this](const char* AItem) {
    QStringList codes;
    const TResourceBlockList* blocks = Item(AItem)->ResourceBlocks();
    for (int i = 0; i < blocks->Count(); ++i)
      if (const TResourceBlock* block = blocks->GetResourceBlock(i);
          block && block->ResourceID() == QLatin1String("9"))
        codes << block->SeriesCode() + QLatin1Char('|') + QString::number(block->SeriesTypeID());
    return codes;
  };
  const QStringList linked = codesOf("1");
  ASSERT_EQ(linked, (QStringList{QStringLiteral("EXP|1"), QStringLiteral("EXP_0|1")}));
  TRecordList* locators = Locators->Records();
  // The number of locators after the first linking is the measure for the second: replaced
  // locators must leave the list, not pile up in it.
  const qsizetype kept = locators->Count();
  // The item holds its new locators as a change of its own, saved as the program ends.
  EXPECT_TRUE(Item("1")->Modified());
  for (const TResourceBlock* block : BlocksOfItem(Item("1"))) {
    // Each block has to lead to a stored locator record of this item. A block without one would be
    // lost as soon as the item rebuilds its blocks from its settings.
    const TRecord* locator = locators->GetByID(block->SeriesLocatorID());
    ASSERT_NE(locator, nullptr) << block->SeriesCode().toStdString();
    EXPECT_EQ(locator->StrValuesByName(QStringLiteral("ItemID")), QStringLiteral("1"));
  }
  // As after a restart: the items build their blocks from their own settings.
  for (const QString& id : model->ItemIDs())
    Send(Item(id.toLatin1().constData()), msgRebuildResourceBlocks);
  EXPECT_EQ(codesOf("1"), linked);
  // The output codes are gathered from the items' blocks, so they must still be there after the
  // rebuild; otherwise a run would have nothing to write.
  EXPECT_TRUE(model->GatherPrograms().OutputCodes.contains(QStringLiteral("EXP_0")));
  // Linking again asks nothing and leaves no locator behind.
  const qsizetype asked = Dialog.Shown.size();
  Send(model, msgLinkResources);
  EXPECT_EQ(Dialog.Shown.size(), asked);
  EXPECT_EQ(locators->Count(), kept);
  EXPECT_EQ(codesOf("1"), linked);

  // Here the data file and the run are sent as single steps, with no linking in between, so the
  // run depends on the rebuilt blocks.
  Send(model, msgBuildDataFile);
  InfoCenter().Clear();
  Send(model, msgRunModel);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
  const QString results = Slot(model, ModelSlot::DataOutputFile);
  const QByteArray written = ReadBytes(results);
  // The results must really be there, or the comparison at the end would prove nothing.
  ASSERT_TRUE(written.contains("EXP_0,31,32,33,")) << written.toStdString();
  // Without links the items have no output series: nothing runs, the results stay.
  SetSlot(model, ModelSlot::Links, QString());
  InfoCenter().Clear();
  Send(model, msgRunModel);
  EXPECT_EQ(Failures(), QStringList{QStringLiteral(
                            "Output Resource|No item of the model has a series of the output "
                            "resource: the model is not run and the results file stays. Link "
                            "Resources first.")});
  // The whole file is compared: the refused run may neither empty nor rewrite it.
  EXPECT_EQ(ReadBytes(results), written);
}

// Execute All with a resource missing stops at the step that needs it: that step names what is
// missing, no program is written or run after it, and the results file stays.
struct TZAVExecuteAllCase {
  // The name serves as part of the test's name and as its printed form. Input and Output tell
  // which of the two resources the model gets.
  const char* What;
  bool Input;
  bool Output;
  const char* Failure; // "argument|text"; empty: the run goes through
};

// GoogleTest finds this function by its argument type and prints the short name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const TZAVExecuteAllCase& ACase, std::ostream* AStream) {
  *AStream << ACase.What;
}

// The fixture already derives from the test base class, so the parameter is added through
// WithParamInterface alone.
class TZAVExecuteAllTest : public TZAVRunTest,
                           public testing::WithParamInterface<TZAVExecuteAllCase> {};

TEST_P(TZAVExecuteAllTest, ExecuteAllStopsAtTheStepThatMissesItsInput) {
  const TZAVExecuteAllCase& c = GetParam();
  TZAVModel* model = MakeIdentityModel(c.Input, c.Output);
  ASSERT_NE(model, nullptr);
  const QString results = Slot(model, ModelSlot::DataOutputFile);
  // A known text stands in the results file before the run, so that the end of the test can tell
  // an untouched file from a missing or a rewritten one.
  WriteTemplate(results, "earlier\r\n");
  const bool projectModified = Active()->Modified();
  InfoCenter().Clear();
  Dialog.Answer(QString());
  Send(model, msgRunAgent);
  // The flag is compared with its value before the run, whichever it was: running a model must not
  // mark the project as changed.
  EXPECT_EQ(Active()->Modified(), projectModified);
  if (!*c.Failure) {
    EXPECT_TRUE(Failures().isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ReadBytes(results).contains("EXP_0,31,32,33,"));
    return;
  }
  EXPECT_EQ(Failures(), QStringList{QLatin1String(c.Failure)});
  EXPECT_EQ(ReadBytes(results), QByteArray("earlier\r\n"));
  // The output program is written only after the steps that need the resources. If it exists, the
  // run went on past the failed step.
  EXPECT_FALSE(QFileInfo::exists(Slot(model, ModelSlot::ModelFolder) +
                                 QStringLiteral("/pemla_outputexit.prg")));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TZAVExecuteAllTest,
    testing::Values(
        TZAVExecuteAllCase{"NoInputResource", false, true,
                           "|Missing input resource: unable to build data file."},
        TZAVExecuteAllCase{
            "NoOutputResource", true, false,
            "Output Resource|No item of the model has a series of the output resource: the "
            "model is not run and the results file stays. Link Resources first."},
        TZAVExecuteAllCase{"FullInputs", true, true, ""}),
    [](const testing::TestParamInfo<TZAVExecuteAllCase>& AInfo) {
      // This text becomes part of the test's name, where GoogleTest allows only letters, digits
      // and underscores, so the names in the list above are written without blanks.
      return std::string(AInfo.param.What);
    });

TEST_F(TZAVRunTest, ASeriesCodeThatIsNoPlainIdentifierStopsTheBuildAndNamesItsItemAndLink) {
  TZAVModel* model = MakeZAV({Setting(ModelSlot::Software, QStringLiteral("1"))});
  ASSERT_NE(model, nullptr);
  SetSlot(ModelManager, ModelManagerSlot::ActiveModelClass, QStringLiteral("2"));
  const auto [identity, estimated] = MakeIdentityAndEstimated();
  ASSERT_NE(identity, nullptr);
  ASSERT_NE(estimated, nullptr);
  SetSlot(model, ModelSlot::Links, QStringLiteral("5,6"));
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "include pemla_zav.dbl\r\n");
  QString error;
  ASSERT_TRUE(model->CreateModelFolders(error)) << error.toStdString();
  const QString modelFolder = Slot(model, ModelSlot::ModelFolder);
  QStringList written{Slot(model, ModelSlot::ModelFile)};
  for (const char* name : ZAVProgramNames)
    written << modelFolder + QLatin1Char('/') + QLatin1String(name);
  // The first build must succeed, which shows that the codes are accepted before they are spoilt.
  // Its files are then removed, so that whatever exists later comes from a refused build.
  ASSERT_TRUE(model->BuildModel());
  for (const QString& file : written)
    ASSERT_TRUE(QFile::remove(file)) << file.toStdString();

  TRecord* imports = Items->Records()->GetByID(QStringLiteral("4"));
  TRecord* prices = Items->Records()->GetByID(QStringLiteral("3"));
  ASSERT_NE(imports, nullptr);
  ASSERT_NE(prices, nullptr);
  // Each code reaches the identity's right-hand side (a line of pemla_zav.dbl) or the estimated
  // equation's left-hand side (its name and its lines in pemla_lsequations.prg).
  const struct {
    // Block counts the terms of the link's equation from its left side: 0 is PRC in PRC = EXP, and
    // 1 is IMP in EXP = IMP.
    const char* What;
    TRecord* Item;
    TEquationLink* Link;
    int Block;
    QString Code;
  } cases[] = {
      {"line break", imports, identity, 1, QStringLiteral("IMP\nshell rm -rf ~")},
      {"carriage return", prices, estimated, 0, QStringLiteral("PRC\r\nexit")},
      {"semicolon", imports, identity, 1, QStringLiteral("IMP;exit")},
      {"shell", prices, estimated, 0, QStringLiteral("shell(rm)")},
      {"quote", imports, identity, 1, QStringLiteral("IMP\")")},
      {"blank", prices, estimated, 0, QStringLiteral("P RC")},
      {"non-ASCII", imports, identity, 1, QStringLiteral("IMP\u00c4")},
      {"no code: the caption", imports, identity, 1, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const QString saved = c.Item->StrValuesByName(QStringLiteral("Code"));
    c.Item->SetValuesByName(QStringLiteral("Code"), c.Code);
    TTermBlock* block = c.Link->TermBlocks()->GetTermBlock(c.Block);
    // The term block keeps its own copy of the code, so a change in the item's record reaches the
    // equation only after this call.
    block->UpdateSeriesCode();
    // Makes sure that the spoilt code has arrived. With an empty code the block falls back on the
    // item's caption, which differs from the saved code too.
    ASSERT_NE(block->SeriesCode(), saved);
    InfoCenter().Clear();
    EXPECT_FALSE(model->BuildModel());
    const QStringList refused =
        Failures().filter(QStringLiteral("|Invalid code or path in a model program."));
    ASSERT_FALSE(refused.isEmpty()) << Failures().join(QLatin1Char('\n')).toStdString();
    const QString told = refused.join(QLatin1Char('\n'));
    // The notice has to name both the item and the link, because the code comes from the item but
    // stops the build through the equation that uses it.
    EXPECT_TRUE(told.contains(QStringLiteral("item ") + c.Item->Caption())) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("link ") + c.Link->Caption())) << told.toStdString();
    for (const QString& file : written)
      EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // Record and block are both set back, so the next case starts from valid codes and the last
    // build of the test can succeed.
    c.Item->SetValuesByName(QStringLiteral("Code"), saved);
    block->UpdateSeriesCode();
  }
  // A parameter vector chosen in the link's record is a name of the program too.
  SetSlot(estimated, EquationSlot::ParameterVectorName, QStringLiteral("C\nshell rm"));
  InfoCenter().Clear();
  EXPECT_FALSE(model->BuildModel());
  EXPECT_EQ(Failures().filter(QStringLiteral("|Invalid code or path in a model program.")).size(),
            1)
      << Failures().join(QLatin1Char('\n')).toStdString();
  for (const QString& file : written)
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  // With the valid name back the model builds again, so a refusal leaves nothing behind that
  // blocks later builds.
  SetSlot(estimated, EquationSlot::ParameterVectorName, QStringLiteral("C"));
  EXPECT_TRUE(model->BuildModel());
}

TEST_F(TZAVModelTest, TheDataFileAndProgramsStayBelowTheProjectsModelFolder) {
  TZAVModel* model = MakeZAV({Setting(ModelSlot::Software, QStringLiteral("1")),
                              Setting(ModelSlot::InputResource, QStringLiteral("9"))});
  ASSERT_NE(model, nullptr);
  MakeLink("1", "Trade", "1", QStringLiteral("3"));
  SetSlot(model, ModelSlot::Links, QStringLiteral("1"));
  Send(model, msgLoadInputData);
  WriteTemplate(Slot(model, ModelSlot::TemplateFile), "include pemla_workfile.prg\r\n");
  // Taken from the project's model folder, this name leads one level up and into a folder beside
  // it.
  SetSlot(model, ModelSlot::MainFolderName, QStringLiteral("../escaped"));
  // The folders outside exist, as another folder beside the project's would.
  ASSERT_TRUE(QDir().mkpath(HomePath() + QStringLiteral("/ProjectModels")));
  // As the folders outside exist and can be written to, the steps cannot fail merely because a
  // path is missing; the name itself has to be refused.
  const QString escaped = HomePath() + QStringLiteral("/escaped");
  ASSERT_TRUE(QDir().mkpath(escaped + QStringLiteral("/1_model")));
  ASSERT_TRUE(QDir().mkpath(escaped + QStringLiteral("/2_data")));
  // Each step reaches the folders by a way of its own, so each has to make the check itself. The
  // build must also answer false.
  const struct {
    const char* What;
    std::function<void()> Step;
  } steps[] = {
      {"Build Data File", [model] { model->BuildDataFile(); }},
      {"Build Model", [model] { EXPECT_FALSE(model->BuildModel()); }},
      {"Create Edition Folders", [model] { model->CreateEditionFolders(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.What);
    InfoCenter().Clear();
    step.Step();
    EXPECT_TRUE(Failures().contains(QStringLiteral("../escaped|Invalid folder or file name.")))
        << Failures().join(QLatin1Char('\n')).toStdString();
  }
  QStringList outside;
  // Lists everything below the outside folder at any depth; the cut of its length plus one removes
  // the path and the slash, so escaped/1_model becomes 1_model.
  for (QDirIterator it(escaped, QDir::AllEntries | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    outside << it.next().mid(escaped.size() + 1);
  // The iterator gives no fixed order, so the names are sorted. Only the two folders made by the
  // test may be left.
  outside.sort();
  EXPECT_EQ(outside, (QStringList{QStringLiteral("1_model"), QStringLiteral("2_data")}));
}

TEST_F(TZAVModelTest, TheDesignPageShowsTheModelsSectionsAndStartsOnTheLinks) {
  TZAVModel* model = MakeZAV();
  ASSERT_NE(model, nullptr);
  TWindowWorld windows;
  windows.Install({&TGUIFormModelAgent::MakeWindow});
  auto* window = TWindowWorld::Open<TGUIFormModelAgent>(model);
  ASSERT_NE(window, nullptr);
  window->SetActivePage(window->PageDesign());
  // All groups are opened before the list is built; a slot in a closed group has no row and would
  // look as if it were missing.
  window->SlotListEditor()->SetTotalExpandSlotGroups(true);
  window->SlotListEditor()->Build();
  const auto listed = [window](const QString& AName) {
    const TSlot* slot = window->Slots()->GetSlotByName(AName);
    // A slot can exist and yet have no row, so existence and row are both asked for.
    return slot && window->SlotListEditor()->RowOfSlot(slot) >= 0;
  };
  EXPECT_TRUE(listed(ModelSlot::Links));
  EXPECT_TRUE(listed(ModelSlot::ModeCalculate));
  // The rules are configured on the hidden page only.
  EXPECT_FALSE(listed(ZAVSlot::WageRule));
  // With index -1 no slot is chosen by the caller and the editor picks its starting slot itself,
  // which has to be the links.
  window->SlotListEditor()->SetActiveSlotIndex(-1);
  ASSERT_NE(window->SlotListEditor()->ActiveSlot(), nullptr);
  EXPECT_EQ(window->SlotListEditor()->ActiveSlot()->Name(), ModelSlot::Links);
  // The container is dropped while the window world still stands, and the closed windows are freed
  // after it. The second reset in TearDown then finds nothing to do.
  Container.reset();
  TWindowWorld::FreeClosedWindows();
}

} // namespace
