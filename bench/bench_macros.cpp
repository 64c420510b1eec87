// A macro of 1,000 and of 10,000 tasks (by default), each a develop message to one of 1,000 agents,
// replayed through the message center, against posting the same messages straight to the center in
// the same run, one after the other. The addressees count what they receive and both ways must
// deliver every message once. Reports the best of a few rounds, wall and CPU times, the overhead
// per task of each and their ratios, and the machine's load. Given several numbers of tasks, each
// runs in a process of its own and the growth of the macro's time per task follows. Options:
// --tasks=N[,N...] (1000,10000), --agents=M (1000), --repeat=R (5), --check (the counts only, no
// timing report). Exit code: 0 when every message arrived once, 1 otherwise.
#include "BenchItemWorld.h"
#include "BenchMeasures.h"

#include "analysis/macros/vqn_MacroAgent.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int TaskCount = 10000;
int AgentCount = 1000;
int Repeat = 5;
bool CheckOnly = false;

using TClock = std::chrono::steady_clock;

// Takes develop messages from macros and counts them.
class TBenchAddressee : public TAgent {
  PEMLA_AGENT_CLASS
public:
  using TAgent::TAgent;
  void MessageHandler(TAgentMessage& AMessage) override {
    if (AMessage.ID == msgDevelopData) {
      ++Received;
      return;
    }
    TAgent::MessageHandler(AMessage);
  }
  int Received{0};
};

const TAgentClass* TBenchAddressee::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TBenchAddressee, TAgent>(
      [](qint32 AMessageID) { return AMessageID == msgDevelopData; });
  return cls;
}

int Option(const QString& AArgument, const char* AName, int ADefault) {
  const QString prefix = QStringLiteral("--") + QLatin1String(AName) + QLatin1Char('=');
  return AArgument.startsWith(prefix) ? AArgument.mid(prefix.size()).toInt() : ADefault;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes;
  std::vector<std::string> others;
  for (const QString& argument : app.arguments().mid(1)) {
    if (argument.startsWith(QLatin1String("--tasks="))) {
      for (const QString& size : argument.mid(8).split(QLatin1Char(',')))
        sizes.push_back(size.toInt());
      TaskCount = sizes.front();
      continue;
    }
    others.push_back(argument.toStdString());
    AgentCount = Option(argument, "agents", AgentCount);
    Repeat = Option(argument, "repeat", Repeat);
    if (argument == QLatin1String("--check")) CheckOnly = true;
  }
  TaskCount = std::max(TaskCount, 1);
  AgentCount = std::max(AgentCount, 1);
  Repeat = CheckOnly ? 1 : std::max(Repeat, 1);
  if (sizes.empty()) sizes = {1000, 10000};
  TaskCount = sizes.front();
  if (sizes.size() > 1 && !CheckOnly) {
    const int result = RunSizesApart("--tasks=", sizes, others, "the macro", "task");
    PrintLoad();
    return result;
  }

  TBenchItemWorld world(1);
  auto messages = std::make_unique<TFakeRecordStore>(QStringLiteral("Message"), 17);
  messages->DefineFields({"ID", "DefCode", "Name_EN"});
  for (const qint32 id : UsedMessageIDs()) {
    const QByteArray number = QByteArray::number(id);
    const QByteArray name = MessageName(id).toUtf8();
    messages->AddRecord({number.constData(), name.constData(), name.constData()});
  }
  world.Local(std::move(messages));

  std::vector<TBenchAddressee*> agents;
  for (int i = 0; i < AgentCount; ++i)
    agents.push_back(::MakeAgent<TBenchAddressee>(
        {.Owner = world.Container.get(), .IntraClassName = QStringLiteral("A%1").arg(i)}));
  auto* macro = ::MakeAgent<TMacroAgent>(
      {.Owner = world.Container.get(), .IntraClassName = QStringLiteral("Bench")});
  TJobBlockList* blocks = macro->JobBlocks();
  if (!blocks) {
    std::fprintf(stderr, "The macro has no task list.\n");
    return 1;
  }
  for (int i = 0; i < TaskCount; ++i)
    if (auto* block = dynamic_cast<TJobBlock*>(blocks->AddBlock(-1)))
      block->SetTask(QStringLiteral("Task"), msgDevelopData, QString(),
                     agents[std::size_t(i % AgentCount)]->AgentIdentity());
  QObject outsideObject;
  TMessenger outside(&outsideObject);

  const auto received = [&agents] {
    long total = 0;
    for (TBenchAddressee* agent : agents) {
      total += agent->Received;
      agent->Received = 0;
    }
    return total;
  };
  bool ok = true;
  TTiming direct;
  TTiming replay;
  for (int round = 0; round < Repeat; ++round) {
    // Each message on an empty queue. Queued all at once, every package of a sender other than
    // a macro would search the whole queue for the first macro package.
    direct.Measure([&] {
      for (int i = 0; i < TaskCount; ++i)
        outside.Send(msgDevelopData, agents[std::size_t(i % AgentCount)], -1, -1, nullptr,
                     QString(), QString());
    });
    ok = received() == TaskCount && ok;
    replay.Measure([&] { outside.Send(msgRunMacro, macro); });
    ok = received() == TaskCount && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "Not every message arrived once.\n");
    return 1;
  }
  if (CheckOnly) {
    std::printf("%d tasks to %d agents: every message arrived once both ways.\n", TaskCount,
                AgentCount);
    return 0;
  }
  const double perTaskDirect = direct.Wall * 1000.0 / TaskCount;
  const double perTaskReplay = replay.Wall * 1000.0 / TaskCount;
  std::printf("Macro of %d tasks to %d agents, best of %d rounds\n", TaskCount, AgentCount, Repeat);
  std::printf("  posted straight to the center: wall %.1f ms, CPU %.1f ms, %.2f us per task\n",
              direct.Wall, direct.CPU, perTaskDirect);
  std::printf("  replayed by the macro:         wall %.1f ms, CPU %.1f ms, %.2f us per task\n",
              replay.Wall, replay.CPU, perTaskReplay);
  std::printf("  ");
  PrintRatios("macro / straight", replay.Wall, replay.CPU, direct.Wall, direct.CPU, "at most 1.5");
  PrintLoad();
  PrintFigures(replay.Wall, replay.CPU);
  return 0;
}
