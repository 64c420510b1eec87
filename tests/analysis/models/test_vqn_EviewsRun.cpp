#include "analysis/models/vqn_EviewsRun.h"

#include "FakeServices.h"
#include "TestUtils.h"

#include "analysis/models/vqn_ModelDataFile.h"
#include "analysis/models/vqn_Shells.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QString StandIn = QStringLiteral(PEMLA_EVIEWS_STANDIN);

// Notes the message IDs in the order of delivery, so the length of the list tells a message still
// held from one delivered.
class TRunProbe : public QObject, public IMessageAddressee {
public:
  void MessageHandler(TAgentMessage& AMessage) override { Received << AMessage.ID; }
  QList<qint32> Received;
};

class EviewsRunTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    FServices.DialogPresenter = &FDialog;
    Services().DialogPresenter = &FDialog;
    InfoCenter().ClearInfos(nullptr, -1);
    ASSERT_TRUE(FDir.isValid());
    // The tests rely on shell 1 having a TEviewsProgFile, as the cast gives null for another type.
    // FFile only points to what FShell gives out and is not deleted here.
    FShell = CreateEconometricShell(1, nullptr);
    FFile = dynamic_cast<TEviewsProgFile*>(FShell->ProgFile());
  }
  void TearDown() override {
    InfoCenter().ClearInfos(nullptr, -1);
    TPemlaTest::TearDown();
  }
  // A model folder whose name a shell would take apart and run pieces of.
  QString ModelFolder() {
    // The semicolon, the $() and the backquotes each start a command in their own way, and each
    // would create a file of its own, so a failure tells which one ran.
    const QString folder =
        FDir.filePath(QStringLiteral("model dir; touch PWNED $(touch PWNED2) `touch PWNED3`"));
    QDir().mkpath(folder + QStringLiteral("/2_data"));
    return folder;
  }

  QTemporaryDir FDir;
  TRecordingDialog FDialog;
  std::unique_ptr<TEconometricShell> FShell;
  TEviewsProgFile* FFile{nullptr};
};

} // namespace

TEST_F(EviewsRunTest, TheProgramGetsThePathAsItsOnlyArgumentAndWritesWhatItIsTold) {
  const QString folder = ModelFolder();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double gdp[] = {1.5, nan, 250.0};
  TModelDataWriter data;
  data.AddSeries(QStringLiteral("GDP"), gdp, 3);
  ASSERT_TRUE(data.Save(folder + QStringLiteral("/2_data/input.csv")));

  FFile->SetFileName(folder + QStringLiteral("/main prog.prg"));
  FFile->AddHeader(QStringLiteral("Test module"));
  FFile->AddModeLine(true);
  ASSERT_TRUE(FFile->AddChangeDirectory(folder + QStringLiteral("/2_data")));
  FFile->Add(QStringLiteral("read(t,t=dat,skiprow=1) \"input.csv\" 1"));
  FFile->Add(QStringLiteral("wfsave zav"));
  // The list grows by names with a leading blank and ends as " GDP X"; the braces in the write
  // command put that text in place as two series names.
  FFile->Add(QStringLiteral("%outputserieslist = \"\""));
  FFile->Add(QStringLiteral("%outputserieslist=%outputserieslist+\" GDP\""));
  FFile->Add(QStringLiteral("%outputserieslist=%outputserieslist+\" X\""));
  FFile->Add(QStringLiteral("write(t=txt,t,d=c) \"output data.csv\" {%outputserieslist}"));
  FFile->Add(QStringLiteral("exit"));
  FFile->Add(QStringLiteral("write(t=txt,t,d=c) \"after exit.csv\" GDP"));
  ASSERT_TRUE(FFile->Save());

  EXPECT_EQ(RunEviewsProgram(StandIn, FFile->FileName()), TOutsideRunResult::Finished);
  // The missing second value stays an empty field, so 250 keeps its place. X was never in the
  // input and gets a line with its name alone.
  EXPECT_EQ(ReadBytes(folder + QStringLiteral("/2_data/output data.csv")),
            QByteArray("GDP,1.5,,250\r\nX\r\n"));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/2_data/zav.wf1")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/2_data/after exit.csv")));
  // Nothing of the name ran in a shell.
  for (const char* name : {"PWNED", "PWNED2", "PWNED3"}) {
    // A command from the name would create its file in its working folder, which could be either
    // of these two.
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QString::fromLatin1(name)))) << name;
  }
  EXPECT_TRUE(FDialog.Texts.isEmpty());
  EXPECT_EQ(InfoCenter().Count(), 0);
}

TEST_F(EviewsRunTest, AProgramThatDoesNotStartSaysUnableToRunEviews) {
  const QString notExecutable = FDir.filePath(QStringLiteral("eviews.txt"));
  QFile file(notExecutable);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("text");
  file.close();
  // An empty path, a missing file, a text file and a folder. The program main.prg is never
  // written, so the result depends on the executable alone.
  const QString executables[] = {QString(), FDir.filePath(QStringLiteral("missing/EViews8.exe")),
                                 notExecutable, FDir.path()};
  for (const QString& executable : executables) {
    SCOPED_TRACE(executable.toStdString());
    FDialog.Texts.clear();
    EXPECT_EQ(RunEviewsProgram(executable, FDir.filePath(QStringLiteral("main.prg"))),
              TOutsideRunResult::StartFailed);
    EXPECT_EQ(FDialog.Texts, QStringList({QStringLiteral("Unable to run EViews")}));
    EXPECT_FALSE(EviewsProgramRunning());
  }
}

TEST_F(EviewsRunTest, WindowEventsRunMeanwhileWhileMessagesAndASecondRunWait) {
  const QString go = FDir.filePath(QStringLiteral("go"));
  FFile->SetFileName(FDir.filePath(QStringLiteral("wait.prg")));
  FFile->Add(QStringLiteral("' standin-wait ") + go);
  FFile->Add(QStringLiteral("wfsave done"));
  ASSERT_TRUE(FFile->Save());

  TRunProbe probe;
  QObject owner;
  TInformer informer(&owner);
  bool ranMeanwhile = false;
  TOutsideRunResult secondRun = TOutsideRunResult::Finished;
  // The value -1 cannot come from a list, so a later 0 proves that the size was read during the
  // run. In the same way secondRun starts as Finished, which a refusal has to overwrite.
  qsizetype receivedMeanwhile = -1;
  // The timer can fire only in a running event loop, here the one inside the outer
  // RunEviewsProgram call. The flag file has to come last: before it exists the first program is
  // still waiting, and without it that run would not end.
  QTimer::singleShot(0, [&] {
    ranMeanwhile = true;
    EXPECT_TRUE(EviewsProgramRunning());
    TAgentMessage message;
    message.ID = 33001;
    MessageCenter().AddMessagePackage(message, {TAddressee::Live(&probe)}, QString());
    receivedMeanwhile = probe.Received.size();
    secondRun = RunEviewsProgram(StandIn, FFile->FileName(), &informer);
    QFile flag(go);
    EXPECT_TRUE(flag.open(QIODevice::WriteOnly));
  });
  EXPECT_EQ(RunEviewsProgram(StandIn, FFile->FileName(), &informer), TOutsideRunResult::Finished);
  EXPECT_TRUE(ranMeanwhile);
  EXPECT_EQ(receivedMeanwhile, 0);
  // The message held during the run has arrived by the time the call returns, with no event
  // processing by the test.
  EXPECT_EQ(probe.Received, QList<qint32>({33001}));
  EXPECT_EQ(secondRun, TOutsideRunResult::Refused);
  ASSERT_EQ(InfoCenter().FailedCount(), 1);
  EXPECT_EQ(InfoCenter().Infos(0)->Argument1(), FFile->FileName());
  EXPECT_TRUE(QFileInfo::exists(FDir.filePath(QStringLiteral("done.wf1"))));
  EXPECT_FALSE(EviewsProgramRunning());
  EXPECT_FALSE(MessageCenter().Held());
}
