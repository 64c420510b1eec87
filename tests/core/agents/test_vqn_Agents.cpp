/*
 * Checks agents of the class TAgent from registration to teardown: how a class is found by name
 * and makes agents, how an agent is built, identified and saved, and how agents find and tell each
 * other. Small probe classes override single virtual methods and log or count the calls, so a
 * check compares a log or a counter difference with the expected one. Most checks run on the
 * AgentTest fixture, which adds record tables to the agents, container and message log it
 * inherits. Messages go to an agent through Send or SendFrom, and the results are read from slots,
 * files, records, lists and window logs. Order matters throughout: files, stores and factories are
 * set before the agent that reads them is made, and static counters are read before and after the
 * step they measure.
 */
#include "AgentFakes.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/vqn_ModalDialog.h"

#include <QCollator>
#include <QDir>
#include <QFile>

#include <optional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Logs the set-up and build steps as the factory runs them.
class TStepAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TStepAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  QStringList Steps;

protected:
  // Like the other overrides below, it logs before it calls the base, so the log shows the order
  // in which steps are entered. If the base step called another logged step, that one would stand
  // after its caller, not before it.
  void ComposeIdentity() override {
    Step("ComposeIdentity");
    TAgent::ComposeIdentity();
  }
  void InitializeProperties() override {
    Step("InitializeProperties");
    TAgent::InitializeProperties();
  }
  void CreateObjects() override {
    Step("CreateObjects");
    TAgent::CreateObjects();
  }
  void RegisterTaskEvents() override {
    Step("RegisterTaskEvents");
    TAgent::RegisterTaskEvents();
  }
  void CreateSlots() override {
    Step("CreateSlots");
    TAgent::CreateSlots();
  }
  void BuildSlotBlocks() override {
    Step("BuildSlotBlocks");
    TAgent::BuildSlotBlocks();
  }
  void ReadSlotsFromRegistry() override {
    Step("ReadSlotsFromRegistry");
    TAgent::ReadSlotsFromRegistry();
  }
  void ApplyAllSlots() override {
    Step("ApplyAllSlots");
    TAgent::ApplyAllSlots();
  }
  void UpdateModified() override {
    Step("UpdateModified");
    TAgent::UpdateModified();
  }
  void UpdateSystemName() override {
    Step("UpdateSystemName");
    TAgent::UpdateSystemName();
  }
  void NotifyBuilt() override {
    Step("NotifyBuilt");
    TAgent::NotifyBuilt();
  }

private:
  // The suffix tells the two ways into a step apart: while Creating() is true the bare name is
  // logged, later the name gets " (live)". CreateSlots run by the factory gives "CreateSlots", and
  // BuildSlotBlocks run by a later Build() gives "BuildSlotBlocks (live)".
  void Step(const char* AName) {
    Steps << QLatin1String(AName) + (Creating() ? QString() : QStringLiteral(" (live)"));
  }
};

// The function-local static runs the registration on the first call and returns the same class
// object from then on. The parent is named by hand as the second template argument, so it must
// match the real base class or InheritsFrom would answer for another family. The other classes
// here follow the same pattern.
const TAgentClass* TStepAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TStepAgent, TAgent>();
  return cls;
}

class TAbstractAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  using TAgent::TAgent;
  // Being pure virtual, it makes the C++ class impossible to instantiate. The registration has to
  // cope with that, so the class is known by name and parent but has no agent to give.
  virtual void Family() = 0;
};

const TAgentClass* TAbstractAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TAbstractAgent, TAgent>();
  return cls;
}

// A probe that counts the numbers its own member handler receives.
class TCountingProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
  // Has the shape of a task handler, so its address can be cast to the handler type of the event
  // list. It appends instead of adding up, so a check sees which numbers arrived, how often and in
  // what order.
  void Count(TAgentMessage& AMessage) { Counted << AMessage.ID; }
  QList<qint32> Counted;
};

const TAgentClass* TCountingProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TCountingProbe, TProbeAgent>();
  return cls;
}

// Gives the names in list order, which the slot tests compare as a sequence. The agent must have
// its slots already: one that was only constructed returns a null Slots() and would crash here.
QStringList SlotNames(const TAgent* AAgent) {
  QStringList names;
  for (qsizetype i = 0; i < AAgent->Slots()->Count(); ++i)
    names << AAgent->Slots()->GetSlot(int(i))->Name();
  return names;
}

} // namespace

// ---- classes, construction, identity ----

TEST(AgentClassRegistry, AnswersClassQuestionsAndMakesAgents) {
  // Both class objects are fetched first so that the classes are registered before the look-ups by
  // name that follow.
  const TAgentClass* probe = TProbeAgent::StaticAgentClass();
  const TAgentClass* other = TOtherProbe::StaticAgentClass();
  EXPECT_EQ(AgentClasses().Find(QStringLiteral("probeagent")), probe);
  EXPECT_EQ(AgentClasses().Find(QStringLiteral("TOtherProbe")), other);
  EXPECT_EQ(AgentClasses().Find(QStringLiteral("NoSuchAgent")), nullptr);
  // Letter case is ignored and the leading "T" may be left out; a shorter or longer name is none.
  const struct {
    const char* Name;
    const TAgentClass* Class;
  } names[] = {{"tprobeagent", probe},    {"OTHERPROBE", other},  {"ProbeAgen", nullptr},
               {"TProbeAgentX", nullptr}, {"robeAgent", nullptr}, {"T", nullptr}};
  // Printing the name with a failure points to the row, since all rows share one line. The misses
  // cover one letter too few, one too many, a first letter lost after the "T", and a lone "T" with
  // nothing behind it.
  for (const auto& n : names)
    EXPECT_EQ(AgentClasses().Find(QLatin1String(n.Name)), n.Class) << n.Name;
  EXPECT_EQ(other->Parent(), probe);
  // The parent of this class is the probe class, so reaching TAgent takes more than one step up
  // the chain. The next check asks in the other direction and must fail, as a base does not
  // inherit from its descendant.
  EXPECT_TRUE(other->InheritsFrom(TAgent::StaticAgentClass()));
  EXPECT_FALSE(probe->InheritsFrom(other));
  // The base opens only the show message to macros; a family adds its own on top.
  EXPECT_TRUE(probe->IsMacroEnabledMessage(msgShowAgent));
  EXPECT_FALSE(probe->IsMacroEnabledMessage(msgRunAgent));
  EXPECT_TRUE(other->IsMacroEnabledMessage(msgRunAgent));
  EXPECT_TRUE(other->IsMacroEnabledMessage(msgShowAgent));
  EXPECT_TRUE(TAbstractAgent::StaticAgentClass()->IsAbstract());
  // An abstract class answers a request for an agent with null, so a caller that picks classes by
  // name has to check the result before using it.
  EXPECT_EQ(TAbstractAgent::StaticAgentClass()->CreateAgent({}), nullptr);
  // The identity can be composed from the class and an ID alone, with no agent made. The class
  // part comes without its leading "T", so TProbeAgent and "3-17" give "ProbeAgent-ID-3-17".
  EXPECT_EQ(probe->ComposeIdentityByIntraClassID(QStringLiteral("3-17")),
            QStringLiteral("ProbeAgent-ID-3-17"));

  TAgentContainer container;
  // The class object makes the agent through the static type TAgent, so the cast below proves that
  // the registered C++ class was built. The agent enters the container given as its owner by
  // itself, which is why it stands at index 0 at the end without an explicit add.
  TAgent* agent = other->CreateAgent({.Owner = &container, .IntraClassName = QStringLiteral("x")});
  ASSERT_NE(dynamic_cast<TOtherProbe*>(agent), nullptr);
  EXPECT_EQ(agent->Identity(), QStringLiteral("OtherProbe_x"));
  EXPECT_EQ(agent->AgentClass(), other);
  EXPECT_TRUE(agent->IsMacroEnabledMessage(msgRunAgent));
  EXPECT_EQ(container.GetAgent(0), agent);
}

TEST(Agent, ConstructorDoesNoVirtualWorkAndTheFactoryRunsTheStepsInOrder) {
  TAgentContainer container;
  {
    // Built by the bare constructor, which must run no virtual step: a virtual call from a base
    // constructor would not reach the overrides of the derived class. The container does not list
    // this agent, so it can live on the stack and end with the block.
    TStepAgent bare({.Owner = &container});
    EXPECT_TRUE(bare.Steps.isEmpty());
    EXPECT_EQ(container.Count(), 0);
    EXPECT_EQ(bare.Slots(), nullptr);
  }
  auto* agent = MakeAgent<TStepAgent>({.Owner = &container});
  // The whole list is compared, so a step added, dropped or moved fails here. Saved values are
  // read after the slots and blocks exist and before they are applied. No entry carries " (live)",
  // which shows that Creating() stays true up to and including the last step.
  EXPECT_EQ(agent->Steps, (QStringList{"ComposeIdentity", "InitializeProperties", "CreateObjects",
                                       "RegisterTaskEvents", "CreateSlots", "BuildSlotBlocks",
                                       "ReadSlotsFromRegistry", "ApplyAllSlots", "UpdateModified",
                                       "UpdateSystemName", "NotifyBuilt"}));
  EXPECT_FALSE(agent->Creating());
  EXPECT_EQ(container.GetAgent(0), agent);
  // No ID, name or index was given, so the identity falls back to the instance count. The bare
  // agent above was not listed in the container and does not count, which leaves the number at 0.
  EXPECT_EQ(agent->Name(), QStringLiteral("StepAgent-IN-0"));
  EXPECT_EQ(agent->Slots()->GetSlotByName(QStringLiteral("SYSTEM Identity"))->Value(),
            agent->Identity());
  EXPECT_EQ(agent->Slots()->GetSlotByName(QStringLiteral("SYSTEM ClassName"))->Value(),
            QStringLiteral("TStepAgent"));
  // The factory's entries are cleared so that first() and last() speak of the second run alone.
  // Build() on a finished agent starts at the slot blocks, so identity, properties, objects and
  // base slots are not made anew before it.
  agent->Steps.clear();
  agent->Build();
  EXPECT_EQ(agent->Steps.first(), QStringLiteral("BuildSlotBlocks (live)"));
  EXPECT_EQ(agent->Steps.last(), QStringLiteral("NotifyBuilt (live)"));
}

// Adds a definition table and the user and division stores to the base fixture. Both are made on
// demand, so a test that needs neither runs without them.
class AgentTest : public TAgentFixture {
protected:
  // A "Probe" definition table with one record per call.
  TRecord* AddDefinition(const char* AID, const char* AName, const char* APermRead = ",",
                         const char* APermWrite = ",") {
    // The first call makes the table and its fields, later calls add to the same table. All
    // definitions of one test therefore share one record list and one store agent, which the
    // checks on table messages rely on.
    if (!FDefinitions) {
      FDefinitions = MakeStore(QStringLiteral("Probe"), 40);
      FDefinitions->Store().DefineFields({"ID", "Code", "Name_EN", "Name_DE", "Registry",
                                          "PermRead", "PermWrite", "PermWriteLib", "Modified"});
    }
    // The values are matched to the fields by position, so a change in the field list above needs
    // the same change here. AID goes to ID, "C" to Code, AName to Name_EN, while Name_DE and
    // Registry stay empty. A bare comma is a permission list without entries.
    return FDefinitions->Store().AddRecord(
        {AID, "C", AName, "", "", APermRead, APermWrite, ",", "2024-01-02 03-04-05"});
  }
  // Null until AddDefinition has been called once in the test.
  TStoreAgent* Definitions() const { return FDefinitions; }
  // Has to run before the agents whose permission slots show users or divisions are made. The
  // service map gets bare pointers while the fixture's members own the stores, so the stores stay
  // alive through the test body. Each record uses its ID as its name too.
  void AddUsersAndDivisions() {
    FUsers = std::make_unique<TFakeRecordStore>(QStringLiteral("User"), 1);
    FUsers->DefineFields({"ID", "Name"});
    for (const char* id : {"1", "5", "7"})
      FUsers->AddRecord({id, id});
    FDivisions = std::make_unique<TFakeRecordStore>(QStringLiteral("Division"), 2);
    FDivisions->DefineFields({"ID", "Name"});
    for (const char* id : {"2", "3"})
      FDivisions->AddRecord({id, id});
    Stores.LocalStores.insert(QStringLiteral("User"), FUsers.get());
    Stores.LocalStores.insert(QStringLiteral("Division"), FDivisions.get());
  }

private:
  TStoreAgent* FDefinitions{nullptr};
  std::unique_ptr<TFakeRecordStore> FUsers;
  std::unique_ptr<TFakeRecordStore> FDivisions;
};

TEST_F(AgentTest, IdentityTakesTheFirstFormThatApplies) {
  // Added ahead of the case table because the last case points to it. It is held as const, hence
  // the cast where the creation arguments want a changeable record.
  const TRecord* definition = AddDefinition("7", "Seven");
  struct TCase {
    const char* Label;
    TAgentCreateArgs Args;
    const char* Identity;
  };
  const TCase cases[] = {
      {"record ID", {.IntraClassID = QStringLiteral("3-17")}, "ProbeAgent-ID-3-17"},
      {"name", {.IntraClassName = QStringLiteral("main")}, "ProbeAgent_main"},
      {"ID wins over name",
       {.IntraClassID = QStringLiteral("3-17"), .IntraClassName = QStringLiteral("main")},
       "ProbeAgent-ID-3-17"},
      {"index", {.IntraClassIndex = 4}, "ProbeAgent-IX-4"},
      {"instance count", {}, "ProbeAgent-IN-0"},
      {"definition overrides the given ID",
       {.IntraClassID = QStringLiteral("9"), .Definition = const_cast<TRecord*>(definition)},
       "ProbeAgent-ID-7"},
  };
  // The cases give the precedence: the definition's ID, then a given ID, then a name, then an
  // index, and last the instance count. With the definition "7" and the given ID "9" the result is
  // "ProbeAgent-ID-7".
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Each case gets its own container, so agents of earlier cases do not raise the instance count
    // and the case without arguments yields "ProbeAgent-IN-0" wherever it stands. The arguments
    // are copied because the owner differs from case to case.
    TAgentContainer container;
    TAgentCreateArgs args = c.Args;
    args.Owner = &container;
    const TAgent* agent = MakeAgent<TProbeAgent>(args);
    EXPECT_EQ(agent->Identity(), QLatin1String(c.Identity));
    EXPECT_EQ(agent->AgentIdentity(), agent->Identity());
  }
}

TEST_F(AgentTest, InstanceCountsAgentsOfExactlyTheClass) {
  // TOtherProbe derives from the probe class, yet it starts its own count at 0 and does not raise
  // the count of its base. The second probe is therefore number 1, not 2.
  EXPECT_EQ(Make()->Identity(), QStringLiteral("ProbeAgent-IN-0"));
  EXPECT_EQ(Make<TOtherProbe>()->Identity(), QStringLiteral("OtherProbe-IN-0"));
  EXPECT_EQ(Make()->Identity(), QStringLiteral("ProbeAgent-IN-1"));
  EXPECT_EQ(TAgent::IDStamp(QStringLiteral("5")), QStringLiteral("(ID5)"));
  // A trailing separator is dropped before the stamp is put on: "C:\Data\" and "5" give "C:\Data
  // (ID5)". With an empty folder the stamp stands alone, without the leading blank.
  EXPECT_EQ(TAgent::StampFolder(QStringLiteral("C:\\Data\\"), QStringLiteral("5")),
            QStringLiteral("C:\\Data (ID5)"));
  EXPECT_EQ(TAgent::StampFolder(QString(), QStringLiteral("5")), QStringLiteral("(ID5)"));
}

TEST_F(AgentTest, ManagerGivesClassCodeAndCaptions) {
  // The class code is found in two steps: the definition's ClassID "2" picks the record "2" of
  // this table, and that record's DefCode "Fast" is the code. The manager gets only the record
  // list, so the store has to outlive the agents that ask for it.
  auto classes = std::make_unique<TFakeRecordStore>(QStringLiteral("ProbeClass"), 41);
  classes->DefineFields({"ID", "DefCode"});
  classes->AddRecord({"2", "Fast"});
  auto* manager = Make<TProbeManager>({.IntraClassName = QStringLiteral("m")});
  manager->Classes = classes->Records();
  TRecord* definition = AddDefinition("5-3", "Alpha");
  // ClassID is not among the fields of the definition table, so it is added to this one record
  // before its value can be set.
  definition->AddField(QStringLiteral("ClassID"))->SetValue(QStringLiteral("2"));

  struct TCase {
    int ClassCount;
    const char* Caption;
    const char* IntraCategoryCaption;
  };
  for (const TCase& c :
       {TCase{1, "[Probe] Alpha", "Alpha"}, TCase{2, "[Fast Probe] Alpha", "[Fast] Alpha"}}) {
    SCOPED_TRACE(c.ClassCount);
    // The number of classes decides whether the class is worth naming. With one class the caption
    // is "[Probe] Alpha" and the short form just "Alpha"; with two they become "[Fast Probe]
    // Alpha" and "[Fast] Alpha". ClassCode() answers "Fast" in both rounds.
    manager->ClassCount = c.ClassCount;
    manager->Admin = false;
    TAgentContainer container;
    const TAgent* agent =
        MakeAgent<TProbeAgent>({.Owner = &container, .Manager = manager, .Definition = definition});
    EXPECT_EQ(agent->ClassCode(), QStringLiteral("Fast"));
    EXPECT_EQ(agent->Caption(), QLatin1String(c.Caption));
    EXPECT_EQ(agent->IntraCategoryCaption(), QLatin1String(c.IntraCategoryCaption));
  }
  // With neither a manager nor a definition there is no category to show, and the caption is the
  // plain identity.
  const TAgent* alone = Make({.IntraClassName = QStringLiteral("alone")});
  EXPECT_EQ(alone->Caption(), QStringLiteral("ProbeAgent_alone"));
}

// ---- settings ----

TEST_F(AgentTest, SettingsGoToTheIniFileAndComeBack) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("main")});
  // The file takes its name from the identity. Nothing is written while the agent is made and its
  // slots are read; the file appears with the first save.
  const QString fileName = HomePath() + QStringLiteral("/Ini/ProbeAgent_main.ini");
  EXPECT_EQ(agent->IniFile(), fileName);
  EXPECT_EQ(agent->Slot(QStringLiteral("Level"))->Value(), QStringLiteral("0"));
  EXPECT_FALSE(QFile::exists(fileName));

  agent->Slot(QStringLiteral("Level"))->SetVInteger(5);
  agent->Slot(QStringLiteral("Label"))->SetValue(QStringLiteral("Caf\u00e9"));
  Send(agent, msgSaveAgent);
  const QByteArray bytes = ReadBytes(fileName);
  // The bytes are compared, not the text, because the encoding is part of the format: the accented
  // letter is the single byte 0xE9, not the two bytes of UTF-8, and each line ends with a carriage
  // return and a line feed. Level and Label are the slots that land in the file; the SYSTEM slots
  // stay out of it.
  EXPECT_EQ(
      bytes,
      QByteArray(
          "<sn>Level</sn><si>0</si><sv>5</sv>\r\n<sn>Label</sn><si>0</si><sv>Caf\xe9</sv>\r\n"));
  EXPECT_FALSE(agent->Modified());

  // The first agent goes before its namesake is made, so the second one can have its values from
  // the file alone. The old pointer is not used after this.
  Container->RemoveAgent(agent);
  TProbeAgent* again = Make({.IntraClassName = QStringLiteral("main")});
  EXPECT_EQ(again->Slot(QStringLiteral("Level"))->VInteger(), 5);
  EXPECT_EQ(again->Slot(QStringLiteral("Label"))->Value(), QStringLiteral("Caf\u00e9"));
  EXPECT_FALSE(again->Modified());

  // Saved values mark the agent modified only once it is finalised.
  again->Slot(QStringLiteral("Level"))->SetVInteger(6);
  EXPECT_FALSE(again->Modified());
  // The saved value is put back before Finalize, so the agent starts its finalised life without a
  // difference to the file.
  again->Slot(QStringLiteral("Level"))->SetVInteger(5);
  again->Finalize();
  again->Slot(QStringLiteral("Level"))->SetVInteger(6);
  EXPECT_TRUE(again->Modified());
  // Modified follows the comparison with the saved value and is not a flag that stays up: 5 to 6
  // raises it, and 6 back to 5 lowers it without a save.
  again->Slot(QStringLiteral("Level"))->SetVInteger(5);
  EXPECT_FALSE(again->Modified());
}

// An exit saves every agent's settings; those that did not change leave their file untouched
// (the same file, not a rewritten copy), the others replace it.
TEST_F(AgentTest, SettingsSavedUnchangedLeaveTheIniFileAsItIs) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("same")});
  agent->Slot(QStringLiteral("Level"))->SetVInteger(4);
  Send(agent, msgSaveAgent);
  // The inode tells a file left alone from one replaced by a copy with the same bytes, which a
  // comparison of contents cannot do. A new file that takes the old one's place exists beside it
  // for a moment, so it has another inode. A failed stat gives 0, and the check after the first
  // call rules that out.
  const auto inode = [agent] {
    struct stat status {};
    return ::stat(QFile::encodeName(agent->IniFile()).constData(), &status) == 0 ? status.st_ino
                                                                                 : ino_t(0);
  };
  const ino_t first = inode();
  ASSERT_NE(first, ino_t(0));
  const QByteArray bytes = ReadBytes(agent->IniFile());
  // Saved a second time with no slot changed: both the inode and the bytes must stay. The third
  // save, after Level went from 4 to 9, must bring a new inode along with the new value.
  Send(agent, msgSaveAgent);
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(ReadBytes(agent->IniFile()), bytes);

  agent->Slot(QStringLiteral("Level"))->SetVInteger(9);
  Send(agent, msgSaveAgent);
  EXPECT_NE(inode(), first);
  EXPECT_TRUE(ReadBytes(agent->IniFile()).contains("<sn>Level</sn><si>0</si><sv>9</sv>"));
}

TEST_F(AgentTest, SettingsSaveCutShortKeepsTheOldIniFileAndSaysWhy) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("full")});
  agent->Slot(QStringLiteral("Level"))->SetVInteger(5);
  Send(agent, msgSaveAgent);
  const QByteArray before = ReadBytes(agent->IniFile());
  ASSERT_FALSE(before.isEmpty());
  // The agent is finalised so that an unsaved change shows in Modified(), which is how the failed
  // save is noticed below.
  agent->Finalize();
  for (const TShortWriteCase& c : ShortWriteCases()) {
    SCOPED_TRACE(testing::Message() << c.Size << " bytes, limit " << c.Limit);
    // Label is filled to the size of the case, so that the text to write exceeds the limit set
    // next. Every round has the same good file to lose, because the failed save of the round
    // before has left it as it was.
    agent->Slot(QStringLiteral("Label"))->SetValue(QString(c.Size, QLatin1Char('x')));
    {
      // The limit lasts for this block alone. Were it still in force afterwards, it would also
      // reach any file written by the checks or by later rounds.
      const TFileSizeLimit limit(c.Limit);
      Send(agent, msgSaveAgent);
    }
    EXPECT_TRUE(agent->Modified());
    EXPECT_EQ(ReadBytes(agent->IniFile()), before);
    // Hidden files are listed too, so a temporary file left behind by the broken save would show
    // up whatever its name. Only the old settings file may remain.
    EXPECT_EQ(QDir(HomePath() + QStringLiteral("/Ini")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("ProbeAgent_full.ini")});
    const TInfo* notice = FindNotice(itFailed, agent->IniFile());
    ASSERT_NE(notice, nullptr);
    // The reason is the system's own text for a write beyond the file size limit, so the notice
    // passes on the cause and not just the fact of the failure.
    EXPECT_EQ(notice->Argument2(), QStringLiteral("File too large"));
  }
}

TEST_F(AgentTest, IniFileOfAnIdentityStaysInTheIniFolder) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("../../evil")});
  // Each slash of the identity becomes an underscore while the dots stay: "../../evil" turns into
  // ".._.._evil". The result is one file name and no longer a path, so the file cannot leave the
  // Ini folder.
  EXPECT_EQ(agent->IniFile(), HomePath() + QStringLiteral("/Ini/ProbeAgent_.._.._evil.ini"));
  agent->Slot(QStringLiteral("Level"))->SetVInteger(1);
  Send(agent, msgSaveAgent);
  EXPECT_TRUE(QFile::exists(agent->IniFile()));
  EXPECT_EQ(QDir(HomePath()).entryList(QDir::Files), QStringList());

  // The folder comes from the system agent. Without one an agent that has no definition has no
  // place for its settings: the file name is empty and CanSave() is false, rather than the name
  // being taken relative to the current folder.
  Services().SystemAgent = nullptr;
  EXPECT_TRUE(agent->IniFile().isEmpty());
  EXPECT_FALSE(agent->CanSave());
}

TEST_F(AgentTest, SettingsOfAnAgentWithDefinitionGoToItsRegistryField) {
  TRecord* definition = AddDefinition("5-3", "Alpha");
  // The definition changes where the settings live. The record's Registry field takes them, so the
  // agent has no file name and can still be saved.
  TProbeAgent* agent = Make({.Definition = definition});
  EXPECT_EQ(agent->Name(), QStringLiteral("Alpha"));
  EXPECT_TRUE(agent->IniFile().isEmpty());
  EXPECT_TRUE(agent->CanSave());

  agent->Slot(QStringLiteral("Level"))->SetVInteger(7);
  Send(agent, msgSaveAgent);
  EXPECT_TRUE(
      definition->Registry().contains(QStringLiteral("<sn>Level</sn><si>0</si><sv>7</sv>")));
  // Exactly one message reaches the table, and it carries the ID of the record that changed. No
  // settings file is written on this path, so the Ini folder is not even created.
  EXPECT_EQ(Definitions()->Received, QStringList{QStringLiteral("33188:5-3")});
  EXPECT_FALSE(QDir(HomePath() + QStringLiteral("/Ini")).exists());

  // Option1 set: saved without asking the table to check the record.
  agent->Slot(QStringLiteral("Level"))->SetVInteger(8);
  Send(agent, msgSaveAgent, 1);
  EXPECT_EQ(Definitions()->Received.size(), 1);

  // The second agent reads Level 8 from the record in memory, which proves that the save with the
  // option set did reach the record although the table got no second message.
  Container->RemoveAgent(agent);
  TProbeAgent* again = Make({.Definition = definition});
  EXPECT_EQ(again->Slot(QStringLiteral("Level"))->VInteger(), 8);
  // The record itself was changed and not yet saved by its table.
  EXPECT_TRUE(again->Modified());
  // Marking the record as saved is not enough, the agent has to be told. A message that names
  // another record, "9-9", leaves it modified; the one without an ID applies to it and clears the
  // state.
  definition->Saved();
  SendFrom(Definitions(), again, msgTableRecordsSaved, 0, QStringLiteral("9-9"));
  EXPECT_TRUE(again->Modified());
  SendFrom(Definitions(), again, msgTableRecordsSaved);
  EXPECT_FALSE(again->Modified());
}

TEST_F(AgentTest, SaveSlotAndCleanRegistryWriteOnlyWhatTheyShould) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("slot")});
  agent->Slot(QStringLiteral("Level"))->SetVInteger(3);
  agent->Slot(QStringLiteral("Label"))->SetValue(QStringLiteral("x"));
  // Both slots have changed, but just the named one is written: the file holds Level and no line
  // for Label.
  Send(agent, msgSaveSlot, 0, QStringLiteral("Level"));
  EXPECT_EQ(ReadBytes(agent->IniFile()), QByteArray("<sn>Level</sn><si>0</si><sv>3</sv>\r\n"));

  // Cleaning rewrites the registry from the slots but writes no file.
  Send(agent, msgCleanRegistry);
  // The registry in memory now holds both slots, Level and Label, while the file still has the one
  // line from before. The two differ until the next save.
  EXPECT_EQ(agent->Registry()->Count(), 2);
  EXPECT_EQ(ReadBytes(agent->IniFile()), QByteArray("<sn>Level</sn><si>0</si><sv>3</sv>\r\n"));
}

// ---- network ----

TEST_F(AgentTest, NetworkFollowsEnteringLinkingAndExitingAgents) {
  // The factory is set before Show, so the two shown agents get windows whose messages land in
  // Log. The third agent stays without a window.
  Services().AgentWindowFactory = &Windows;
  TProbeAgent* target = Make({.IntraClassName = QStringLiteral("A")});
  TProbeAgent* origin = Make({.IntraClassName = QStringLiteral("B")});
  TProbeAgent* late = Make({.IntraClassName = QStringLiteral("C")});
  target->Show(0, false);
  origin->Show(0, false);
  Log.clear();

  // Base agents accept nobody: their lists stay empty and their windows hear nothing.
  origin->EnterNetwork();
  EXPECT_EQ(origin->SubAgents()->Count(), 0);
  EXPECT_EQ(target->SubAgents()->Count(), 0);
  EXPECT_FALSE(Log.contains(QStringLiteral("win:<33237")));

  // Candidate decides for each pair of list and agent; here the sub agents take whoever is
  // offered. It would accept target itself as well, so the expected list without target shows that
  // an agent is not offered to its own lists.
  target->Candidate = [target](TAgentList* AList, TAgent*) { return AList == target->SubAgents(); };
  target->EnterNetwork();
  // The agents stand in the order in which the owner lists them, not in the order in which they
  // entered. The link is kept on both sides: whoever is listed also finds the lister among its
  // LinkingAgents.
  EXPECT_EQ(target->SubAgents()->AgentsInOrder(), (QList<TAgent*>{origin, late}));
  EXPECT_TRUE(origin->LinkingAgents()->ContainsAgent(target));
  // Two windows are open and two notices are logged. The third agent was listed as well, but it
  // has no window to hear of it.
  EXPECT_EQ(Log.count(QStringLiteral("win:<33237")), 2);

  // Leaving takes the agent out of the lists of others and empties its own. The refresh that
  // follows would accept it by Candidate, so only its having left keeps it out.
  origin->ExitNetwork();
  EXPECT_EQ(target->SubAgents()->AgentsInOrder(), QList<TAgent*>{late});
  EXPECT_EQ(origin->SubAgents()->Count() + origin->SuperAgents()->Count(), 0);
  // An exiting agent is never taken in again.
  target->RefreshNetwork();
  EXPECT_FALSE(target->SubAgents()->ContainsAgent(origin));

  // A newcomer is taken in without a refresh by target: its own EnterNetwork tells the others, and
  // target answers by adding it. Compare the refresh, where the lister does the looking.
  TProbeAgent* newcomer = Make({.IntraClassName = QStringLiteral("D")});
  newcomer->EnterNetwork();
  EXPECT_TRUE(target->SubAgents()->ContainsAgent(newcomer));
  EXPECT_TRUE(newcomer->LinkingAgents()->ContainsAgent(target));

  // When the lister itself leaves, the back references held by its former sub agents must go too,
  // or they would keep pointing to an agent that no longer lists them.
  target->ExitNetwork();
  EXPECT_EQ(target->SubAgents()->Count(), 0);
  EXPECT_FALSE(late->LinkingAgents()->ContainsAgent(target));
  EXPECT_FALSE(newcomer->LinkingAgents()->ContainsAgent(target));
}

namespace {

// Takes only counting probes into its sub agents, and says so; counts the questions it is asked.
class TChoosyProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  // The count goes up before the answer is formed, so it holds the questions asked and not just
  // the acceptances. The virtual NetworkInterest is called when the function runs, not while the
  // constructor does, so a derived class could still change the answer.
  explicit TChoosyProbe(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {
    Candidate = [this](TAgentList* AList, TAgent* AAgent) {
      ++Asked;
      return AList == SubAgents() && AAgent->AgentClass()->InheritsFrom(NetworkInterest());
    };
  }
  // Names the one class this probe heeds. The network can use it to pass over all others before
  // Candidate is asked, and Asked makes that visible.
  const TAgentClass* NetworkInterest() const override { return TCountingProbe::StaticAgentClass(); }
  int Asked{0};
};

const TAgentClass* TChoosyProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TChoosyProbe, TProbeAgent>();
  return cls;
}

} // namespace

TEST_F(AgentTest, EnteringAgentsAskOnlyThoseThatMayTakeThem) {
  QList<TChoosyProbe*> choosy;
  for (const char* name : {"A", "B", "C", "D"}) {
    choosy << Make<TChoosyProbe>({.IntraClassName = QLatin1String(name)});
    // Each probe enters right after it is made, so the later ones meet those already in the
    // network. A count of 0 for all four means that agents were ruled out by class, without a call
    // of Candidate.
    choosy.last()->EnterNetwork();
  }
  // Nobody among them may take another: nobody was asked.
  for (const TChoosyProbe* agent : choosy)
    EXPECT_EQ(agent->Asked, 0) << agent->Identity().toStdString();

  // One they may take is asked about by all, and listed by all.
  auto* counting = Make<TCountingProbe>({.IntraClassName = QStringLiteral("E")});
  counting->EnterNetwork();
  for (const TChoosyProbe* agent : choosy) {
    EXPECT_TRUE(agent->SubAgents()->ContainsAgent(counting));
    EXPECT_TRUE(counting->LinkingAgents()->ContainsAgent(agent));
  }
  // A newcomer finds it on its own.
  auto* late = Make<TChoosyProbe>({.IntraClassName = QStringLiteral("F")});
  // This probe was not there when the counting one entered, so it cannot have been told of it. It
  // finds it by looking through the owner as it enters.
  late->EnterNetwork();
  EXPECT_EQ(late->SubAgents()->AgentsInOrder(), QList<TAgent*>{counting});

  // Once it is gone from the owner, nobody is asked again.
  counting->ExitNetwork();
  Container->RemoveAgent(counting);
  for (TChoosyProbe* agent : choosy)
    agent->Asked = 0;
  Make<TChoosyProbe>({.IntraClassName = QStringLiteral("G")})->EnterNetwork();
  for (const TChoosyProbe* agent : choosy)
    EXPECT_EQ(agent->Asked, 0) << agent->Identity().toStdString();
}

// Agents made together and then refreshed one after another (as a store's agents are) each find
// the agents of the class they heed as the owner lists them at that moment, in its order, however
// the list changed between the rounds.
TEST_F(AgentTest, AgentsRefreshedInARowFindThoseOfTheirClassAsListedThen) {
  QList<TAgent*> counting;
  // One running number serves both kinds of agent, so a name is not used twice over the rounds: C0
  // to C2 first, then N3 to N5, then C6.
  int made = 0;
  // The counting probes are made but do not enter the network, so nobody is told of them. A choosy
  // probe can find them only by its own refresh.
  const auto addCounting = [&] {
    counting << Make<TCountingProbe>({.IntraClassName = QStringLiteral("C%1").arg(made++)});
  };
  const auto refreshNewcomers = [&](int ACount) {
    // All newcomers of a round are made before the first is refreshed. Every one of them must give
    // the same answer, although making them has changed the owner's list since the round before.
    QList<TChoosyProbe*> newcomers;
    for (int i = 0; i < ACount; ++i)
      newcomers << Make<TChoosyProbe>({.IntraClassName = QStringLiteral("N%1").arg(made++)});
    // Compared as vectors: comparing two empty QLists hands memcmp null pointers.
    const std::vector<TAgent*> expected(counting.begin(), counting.end());
    for (TChoosyProbe* agent : newcomers) {
      agent->RefreshNetwork();
      const QList<TAgent*> found = agent->SubAgents()->AgentsInOrder();
      EXPECT_EQ(std::vector<TAgent*>(found.begin(), found.end()), expected)
          << agent->Identity().toStdString();
    }
  };
  for (int i = 0; i < 3; ++i)
    addCounting();
  refreshNewcomers(3);
  addCounting();
  refreshNewcomers(2);
  // The rounds go through three counting probes, then four, then three after the second is taken
  // out, and at last none. A result remembered from an earlier round would give a wrong list in
  // one of them, and the removed agent would be a dangling entry.
  TAgent* gone = counting.takeAt(1);
  gone->ExitNetwork();
  Container->RemoveAgent(gone);
  refreshNewcomers(2);
  counting.clear();
  for (TAgent* agent : Container->AgentsInOrder())
    if (agent->AgentClass() == TCountingProbe::StaticAgentClass()) {
      // The class is compared for identity, so the choosy probes made so far stay in the owner.
      // The last round then has a full owner and still has to find nobody.
      agent->ExitNetwork();
      Container->RemoveAgent(agent);
    }
  refreshNewcomers(2);
}

namespace {

// Heeds counting probes and one class named before any program registers it; notes the classes
// of the agents it hears of. Its sub agents take whom Candidate says.
class TWatchfulProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
  // Interests are given as names, so a class can be named that does not exist yet. TLateProbe is
  // written out as text on purpose: asking for its class object here would register it and spoil
  // the case of the late registration.
  QStringList NetworkInterests() const override {
    return {TCountingProbe::StaticAgentClass()->Name(), QStringLiteral("TLateProbe")};
  }
  // The class is noted before the base handles the entry, so Heard shows the call itself, whether
  // or not the agent is then taken into a list.
  void NotifyEnterNetwork(TAgent* AEnteringAgent) override {
    Heard << AEnteringAgent->ClassName();
    TProbeAgent::NotifyEnterNetwork(AEnteringAgent);
  }
  QStringList Heard;
};

const TAgentClass* TWatchfulProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TWatchfulProbe, TProbeAgent>();
  return cls;
}

// Registered only when the test first makes one, after the watchful probes named it.
class TLateProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
};

const TAgentClass* TLateProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLateProbe, TProbeAgent>();
  return cls;
}

} // namespace

// An entering agent tells the agents that heed its class (any of several, one named before it
// was registered), and those that list it already; nobody else, however many live with it.
TEST_F(AgentTest, EnteringAgentsTellOnlyThoseThatHeedThemOrListThem) {
  constexpr int Watchers = 50;
  QList<TWatchfulProbe*> watchers;
  for (int i = 0; i < Watchers; ++i) {
    watchers << Make<TWatchfulProbe>({.IntraClassName = QStringLiteral("W%1").arg(i)});
    watchers.last()->EnterNetwork();
  }
  // A watcher that heeds its kind is none of the others' business.
  for (const TWatchfulProbe* watcher : watchers)
    EXPECT_TRUE(watcher->Heard.isEmpty());

  // Each case holds a function that makes its agent, not the agent, so that the late class is not
  // registered before its turn and no agent of a later case lives in the owner during an earlier
  // one.
  const struct {
    const char* Case;
    std::function<TAgent*()> Make;
    bool Heard;
  } cases[] = {
      {"a class they heed",
       [this] { return Make<TCountingProbe>({.IntraClassName = QStringLiteral("c")}); }, true},
      {"a class registered after they named it",
       [this] { return Make<TLateProbe>({.IntraClassName = QStringLiteral("l")}); }, true},
      {"a class they do not heed",
       [this] { return Make<TOtherProbe>({.IntraClassName = QStringLiteral("o")}); }, false},
      {"the base of the classes they heed",
       [this] { return Make({.IntraClassName = QStringLiteral("p")}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    for (TWatchfulProbe* watcher : watchers)
      watcher->Heard.clear();
    TAgent* entering = c.Make();
    // The notice count is static and covers all agents, so the difference over one entry is what
    // counts. With 50 watchers a heeded class costs 50 notices and any other none. Heeding reaches
    // down to descendants and not up, so the plain base probe is not announced.
    const quint64 before = TAgent::NetworkNotices();
    entering->EnterNetwork();
    EXPECT_EQ(TAgent::NetworkNotices() - before, quint64(c.Heard ? Watchers : 0));
    for (const TWatchfulProbe* watcher : watchers)
      EXPECT_EQ(watcher->Heard, c.Heard ? QStringList{entering->ClassName()} : QStringList());
    // Probes heed any class: gone, so that they do not hear the next case.
    entering->ExitNetwork();
    Container->RemoveAgent(entering);
  }

  // One watcher lists an agent of a class it does not heed; when that agent enters again and is
  // no longer wanted, the watcher hears of it and lets it go, and it alone.
  auto* stranger = Make<TOtherProbe>({.IntraClassName = QStringLiteral("s")});
  TWatchfulProbe* keeper = watchers.at(7);
  bool wanted = true;
  // Here the list has an agent of a class its owner does not heed, accepted by Candidate alone.
  // The switch is captured by reference, so setting it to false below changes the answer without a
  // new function.
  keeper->Candidate = [keeper, stranger, &wanted](TAgentList* AList, TAgent* AAgent) {
    return AList == keeper->SubAgents() && AAgent == stranger && wanted;
  };
  keeper->RefreshNetwork();
  ASSERT_TRUE(keeper->SubAgents()->ContainsAgent(stranger));
  for (TWatchfulProbe* watcher : watchers)
    watcher->Heard.clear();
  wanted = false;
  // The single notice goes to the one watcher that lists the agent. Without it, that watcher would
  // keep an agent it no longer wants, since the class alone gives no reason to tell it.
  const quint64 before = TAgent::NetworkNotices();
  stranger->EnterNetwork();
  EXPECT_EQ(TAgent::NetworkNotices() - before, 1U);
  EXPECT_EQ(keeper->Heard, QStringList{QStringLiteral("TOtherProbe")});
  EXPECT_FALSE(keeper->SubAgents()->ContainsAgent(stranger));
  EXPECT_FALSE(stranger->LinkingAgents()->ContainsAgent(keeper));
}

namespace {

// A counting probe that heeds nobody, as a theme does: it never joins those to be told.
class TQuietProbe : public TCountingProbe {
  PEMLA_AGENT_CLASS
public:
  using TCountingProbe::TCountingProbe;
  // As a descendant of the counting probe it is heeded by the watchers, but it is not itself one
  // of those to be told. That lets hundreds of them enter without changing who has to be told, so
  // a gathering made once stays valid.
  bool HeedsNetwork() const override { return false; }
};

const TAgentClass* TQuietProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TQuietProbe, TCountingProbe>();
  return cls;
}

} // namespace

// Thousands of agents of one class entering one after the other (a download's themes) find those
// that heed them without gathering them again each: the gathering is redone only when a heeding
// agent comes or goes. Each entering agent still tells every heeding agent there is at the time.
TEST_F(AgentTest, AgentsEnteringInARowGatherThoseThatHeedThemOnce) {
  constexpr int Watchers = 40;
  constexpr int Entering = 300;
  QList<TWatchfulProbe*> watchers;
  for (int i = 0; i < Watchers; ++i)
    watchers << Make<TWatchfulProbe>({.IntraClassName = QStringLiteral("W%1").arg(i)});
  int made = 0;
  // Notices and gathered entries per agent entering, over a row.
  const auto row = [&] {
    const quint64 told = TAgent::NetworkNotices();
    const quint64 gathered = TAgentList::InterestEntriesGathered();
    for (int i = 0; i < Entering; ++i)
      Make<TQuietProbe>({.IntraClassName = QStringLiteral("q%1").arg(++made)})->EnterNetwork();
    return std::pair{double(TAgent::NetworkNotices() - told) / Entering,
                     double(TAgentList::InterestEntriesGathered() - gathered) / Entering};
  };
  const auto [told, gathered] = row();
  // Every entry tells all 40 watchers, so the average is exactly 40. Gathering them anew for each
  // agent would cost at least 40 entries per agent as well, while one gathering spread over 300
  // agents stays below 1.
  EXPECT_EQ(told, double(Watchers));
  // Once for the row, not once per agent.
  EXPECT_LE(gathered, 1.0);
  for (const TWatchfulProbe* watcher : watchers)
    EXPECT_EQ(watcher->Heard.size(), Entering);

  // A watcher that comes hears of those entering after it; one that goes, of none.
  auto* late = Make<TWatchfulProbe>({.IntraClassName = QStringLiteral("late")});
  TWatchfulProbe* gone = watchers.takeFirst();
  Container->RemoveAgent(gone);
  const auto [toldAfter, gatheredAfter] = row();
  EXPECT_EQ(toldAfter, double(Watchers));
  EXPECT_LE(gatheredAfter, 1.0);
  EXPECT_EQ(late->Heard.size(), Entering);
  for (const TWatchfulProbe* watcher : watchers)
    EXPECT_EQ(watcher->Heard.size(), 2 * Entering);
}

namespace {

// Heeds probes by their IDs only, and the classes of the watchful probes; notes the IDs it hears
// of.
class TNamingProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
  QStringList NetworkInterests() const override {
    return {TWatchfulProbe::StaticAgentClass()->Name()};
  }
  // Pairs a class with the IDs wanted from it. The class alone does not suffice here: an agent of
  // that family is announced when its ID is in Named. NetworkInterests, in contrast, applies to
  // its class whatever the ID.
  TNetworkInterestIDs NetworkInterestIDs() const override {
    return {TProbeAgent::StaticAgentClass()->Name(), Named};
  }
  void NotifyEnterNetwork(TAgent* AEnteringAgent) override {
    Heard << AEnteringAgent->ID();
    TProbeAgent::NotifyEnterNetwork(AEnteringAgent);
  }
  QStringList Named;
  QStringList Heard;
};

const TAgentClass* TNamingProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TNamingProbe, TProbeAgent>();
  return cls;
}

} // namespace

// An agent that heeds a few agents by ID hears of those as they enter, of those it names later once
// it has said so, and of no other.
TEST_F(AgentTest, AgentsHeedingIDsHearOfTheAgentsTheyName) {
  auto* naming = Make<TNamingProbe>({.IntraClassName = QStringLiteral("n")});
  naming->Named = {QStringLiteral("7"), QStringLiteral("9")};
  // Named is a plain list that the container cannot watch, so each change has to be announced by
  // this call. The test does so after every assignment before it looks at who is told.
  Container->NetworkInterestsChanged(naming);
  naming->EnterNetwork();
  // Returns true only if the probe heard of exactly this agent, once. TOtherProbe descends from
  // the probe class, so it falls under the pair of class and IDs. The agent leaves and is removed
  // at the end, so the next case starts without it.
  const auto enters = [this, naming](const char* AID) {
    naming->Heard.clear();
    TAgent* agent = Make<TOtherProbe>({.IntraClassID = QLatin1String(AID)});
    agent->EnterNetwork();
    agent->ExitNetwork();
    Container->RemoveAgent(agent);
    return naming->Heard == QStringList{QLatin1String(AID)};
  };
  const struct {
    const char* Case;
    QStringList Named;
    const char* ID;
    bool Heard;
  } cases[] = {
      {"a named ID", {QStringLiteral("7"), QStringLiteral("9")}, "9", true},
      {"another ID", {QStringLiteral("7"), QStringLiteral("9")}, "8", false},
      {"the ID named since", {QStringLiteral("8")}, "8", true},
      {"an ID no longer named", {QStringLiteral("8")}, "7", false},
      {"no ID named", {}, "8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    naming->Named = c.Named;
    Container->NetworkInterestsChanged(naming);
    EXPECT_EQ(enters(c.ID), c.Heard);
  }
  // The class it heeds it hears of whatever the ID.
  naming->Heard.clear();
  // The last case has left Named empty, so the ID cannot be the reason for the notice. The agent
  // is heard of by its class alone.
  Make<TWatchfulProbe>({.IntraClassID = QStringLiteral("3")})->EnterNetwork();
  EXPECT_EQ(naming->Heard, QStringList{QStringLiteral("3")});
}

// ---- passport, permissions, exchange ----

TEST_F(AgentTest, PermissionSlotsMirrorAndWriteTheRecordsPermissions) {
  // The stores come first, since the permission slots of the agent made below refer to users and
  // divisions.
  AddUsersAndDivisions();
  // In a permission text "U" marks a user and "D" a division. ",U7,D2," is read into two slots,
  // "7" for the users and "2" for the divisions.
  TRecord* definition = AddDefinition("5-3", "Alpha", ",U7,D2,", ",U5,");
  TProbeAgent* agent = Make({.Definition = definition});
  const QStringList names = SlotNames(agent);
  const QStringList expected{"Header Exchange Version",
                             "Exchange Local Version",
                             "Exchange Remote Version",
                             "Header Reading Permission",
                             "Reading Permission Domain",
                             "Reading Permission User",
                             "Header Writing Permission",
                             "Writing Permission Domain",
                             "Writing Permission User",
                             "Header Library Writing Permission",
                             "Library Writing Permission Domain",
                             "Library Writing Permission User",
                             "Level",
                             "Label"};
  // The comparison starts at the exchange header, so the slots before it are not fixed here. From
  // there on the order is, down to the probe's own Level and Label at the end.
  EXPECT_EQ(names.mid(names.indexOf(QStringLiteral("Header Exchange Version"))), expected);
  EXPECT_EQ(agent->Slot(QStringLiteral("Reading Permission Domain"))->Value(), QStringLiteral("2"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Reading Permission User"))->Value(), QStringLiteral("7"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Writing Permission User"))->Value(), QStringLiteral("5"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Exchange Local Version"))->VDateTime(),
            definition->VModified());
  EXPECT_EQ(agent->Slot(QStringLiteral("Exchange Remote Version"))->VDateTime(), 0.0);

  // Editable exactly when the user may change the record's permissions: its owner, here.
  TSlot* readers = agent->Slot(QStringLiteral("Reading Permission User"));
  // The first part of the record ID "5-3" stands for its owner, and the acting user is 5 until the
  // next line makes it 7. The answer is worked out at each call, so the same slot changes from
  // editable to not without a rebuild.
  EXPECT_TRUE(readers->Editable());
  User.UserID = QStringLiteral("7");
  EXPECT_FALSE(readers->Editable());
  Services().UserAgent = nullptr;
  EXPECT_FALSE(readers->Editable());
  EXPECT_TRUE(readers->Enabled());

  // Only the users' part is replaced: with "7,1" the record goes from ",U7,D2," to ",U7,U1,D2,",
  // users first and the division kept. Editable() is false at this point and SetValue still works,
  // so it concerns what the user may do and does not block code.
  readers->SetValue(QStringLiteral("7,1"));
  EXPECT_EQ(definition->PermRead(), QStringLiteral(",U7,U1,D2,"));
  agent->Slot(QStringLiteral("Writing Permission Domain"))->SetValue(QStringLiteral("3"));
  EXPECT_EQ(definition->PermWrite(), QStringLiteral(",U5,D3,"));
}

// Agents made one after another from records whose permission texts repeat, change and come back
// each show their own record's users and divisions.
TEST_F(AgentTest, PermissionSlotsOfAgentsMadeByTurnsFollowTheirOwnRecords) {
  AddUsersAndDivisions();
  const struct {
    const char* ID;
    const char* Read;
    const char* Write;
  } cases[] = {{"5-1", ",U7,D2,", ",U5,"},    {"5-2", ",U7,D2,", ",U5,"},
               {"5-3", ",", ",U5,D2,"},       {"5-4", ",U7,D2,", ","},
               {"5-5", ",D1,U1,D1,", ",U5,"}, {"5-6", ",U7,D2,", ",U5,"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    TRecord* definition = AddDefinition(c.ID, c.ID, c.Read, c.Write);
    const TProbeAgent* agent = Make({.Definition = definition});
    // The expected values come from the record's own look-ups, not from constants, so the slots
    // have to agree with the record whatever form it gives to doubled or unknown entries.
    const struct {
      const char* Slot;
      QString Expected;
    } shown[] = {{"Reading Permission Domain", definition->PermReadDomain()},
                 {"Reading Permission User", definition->PermReadUser()},
                 {"Writing Permission Domain", definition->PermWriteDomain()},
                 {"Writing Permission User", definition->PermWriteUser()},
                 {"Library Writing Permission Domain", definition->PermWriteLibDomain()},
                 {"Library Writing Permission User", definition->PermWriteLibUser()}};
    for (const auto& slot : shown)
      EXPECT_EQ(agent->Slot(QLatin1String(slot.Slot))->Value(), slot.Expected) << slot.Slot;
  }
}

TEST_F(AgentTest, ExchangeFiltersChooseTheRecordsToDownloadAndUpload) {
  AddUsersAndDivisions();
  AddDefinition("5-1", "Own", ",U7,", ",");
  AddDefinition("1-2", "Other", ",", ",");
  TRecordList* records = Definitions()->Records();
  // A class-wide setting that is needed while the agent builds its slots. It is set back to null
  // right after, so no agent made later picks up this list.
  TExchangeAgent::SelectableRecords = records;
  TExchangeAgent* agent = Make<TExchangeAgent>({.IntraClassName = QStringLiteral("x")});
  TExchangeAgent::SelectableRecords = nullptr;
  for (const char* name :
       {"Exchange Modified Only", "Exchange Refresh Only", "Exchange Full Selection",
        "Modify Reading Permission", "Modify Writing Permission"})
    EXPECT_NE(agent->Slot(QLatin1String(name)), nullptr) << name;
  TSlot* readableByUser = agent->Slot(QStringLiteral("Exchange Select Readable By User"));
  TSlot* download = agent->Slot(QStringLiteral("Download Records"));
  TSlot* upload = agent->Slot(QStringLiteral("Upload Records"));
  TRecord* own = records->GetByID(QStringLiteral("5-1"));
  TRecord* other = records->GetByID(QStringLiteral("1-2"));

  // A filter without a value does not restrict anything and says so in its text. That is why both
  // records can be downloaded at this point.
  EXPECT_EQ(agent->SlotValueToText(readableByUser), QStringLiteral("ignore"));
  EXPECT_TRUE(agent->IsValidSlotRecord(download, own));
  EXPECT_TRUE(agent->IsValidSlotRecord(download, other));
  // Only records the user (5) may write can be uploaded.
  EXPECT_TRUE(agent->IsValidSlotRecord(upload, own));
  EXPECT_FALSE(agent->IsValidSlotRecord(upload, other));

  // Both records are chosen before the filter is set. Choosing user 7 as reader then leaves "5-1",
  // whose permission is ",U7,", and throws "1-2", which names no reader, out of the existing
  // choice.
  download->SetValue(QStringLiteral("5-1,1-2"));
  readableByUser->ChangeValueList(Stores.LocalStore(QStringLiteral("User"))->Records(), true);
  readableByUser->SetValue(QStringLiteral("7"));
  EXPECT_EQ(agent->SlotValueToText(readableByUser), QStringLiteral("1 checked entry"));
  EXPECT_FALSE(agent->IsValidSlotRecord(download, other));
  EXPECT_EQ(download->Value(), QStringLiteral("5-1"));

  // With the reader filter gone, the one by author 1 rejects "5-1", and the choice becomes empty.
  // "1-2" would pass but does not come back by itself, as filters only take away. The full
  // selection fills the list with every record that passes, which is "1-2".
  readableByUser->SetValue(QString());
  agent->Slot(QStringLiteral("Exchange Select Authored By User"))->SetValue(QStringLiteral("1"));
  EXPECT_EQ(download->Value(), QString());
  agent->Slot(QStringLiteral("Exchange Full Selection"))->SetVBoolean(true);
  EXPECT_EQ(download->Value(), QStringLiteral("1-2"));

  // Permission lists follow their "Modify" switch.
  TSlot* readers = agent->Slot(QStringLiteral("Reading Permission User"));
  EXPECT_FALSE(readers->Enabled());
  agent->Slot(QStringLiteral("Modify Reading Permission"))->SetVBoolean(true);
  EXPECT_TRUE(readers->Enabled());
}

TEST_F(AgentTest, TextsOfSlotValues) {
  TProbeAgent* agent = Make();
  // The texts are converted by slot index, and the SYSTEM Modified slot serves as the yes-or-no
  // slot for the cases.
  const int modified = int(agent->Slots()->IndexOfName(QStringLiteral("SYSTEM Modified")));
  struct TCase {
    const char* Text;
    const char* Value;
  };
  for (const TCase& c : {TCase{"yes", "1"}, TCase{"1", "1"}, TCase{"true", "1"}, TCase{"Yes", "0"},
                         TCase{"no", "0"}}) {
    SCOPED_TRACE(c.Text);
    // The accepted words are "yes", "1" and "true" in exactly this spelling. Anything else counts
    // as no, even "Yes" with a capital, and does not raise an error. A text slot such as Label
    // returns its input as it stands.
    EXPECT_EQ(agent->TextToSlotValue(modified, QLatin1String(c.Text)), QLatin1String(c.Value));
  }
  EXPECT_EQ(agent->TextToSlotValue(int(agent->Slots()->IndexOfName(QStringLiteral("Label"))),
                                   QStringLiteral("Yes")),
            QStringLiteral("Yes"));
  EXPECT_EQ(agent->SlotValueToText(nullptr), QString());
}

// ---- base messages through the bus ----

TEST_F(AgentTest, SetSlotValueAndSetAgentName) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("n")});
  Send(agent, msgSetSlotValue, 0, QStringLiteral("Label"), QStringLiteral("abc"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Label"))->Value(), QStringLiteral("abc"));
  // An unknown slot name changes nothing and is reported, with the name as the first part of the
  // notice.
  Send(agent, msgSetSlotValue, 0, QStringLiteral("Nope"), QStringLiteral("abc"));
  EXPECT_EQ(InfoTexts(), QStringList{QStringLiteral("Nope|Invalid slot name.")});

  Send(agent, msgSetAgentName, 0, QStringLiteral("Renamed"));
  EXPECT_EQ(agent->Name(), QStringLiteral("Renamed"));
  EXPECT_EQ(agent->Slot(QStringLiteral("SYSTEM Name"))->Value(), QStringLiteral("Renamed"));

  TRecord* definition = AddDefinition("5-3", "Alpha");
  TProbeAgent* defined = Make({.Definition = definition});
  // Setting the name the record already has must not mark it as modified, or it would be saved for
  // nothing. The new name then goes into the field Name_EN, and the agent's own name follows.
  Send(defined, msgSetAgentName, 0, QStringLiteral("Alpha"));
  EXPECT_FALSE(definition->Modified());
  Send(defined, msgSetAgentName, 0, QStringLiteral("Beta"));
  EXPECT_EQ(definition->StrValuesByName(QStringLiteral("Name_EN")), QStringLiteral("Beta"));
  EXPECT_EQ(defined->Name(), QStringLiteral("Beta"));
}

TEST_F(AgentTest, RenameReachesEveryAgentOnlyOnceFinalised) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("a")});
  Make({.IntraClassName = QStringLiteral("b")});
  Log.clear();
  // Before Finalize the name changes but no message goes out, so agents that are still being set
  // up do not disturb the others. Afterwards one change reaches every agent in the container, the
  // renamed one included, which is already logged under its new name.
  agent->Slot(QStringLiteral("SYSTEM Name"))->SetValue(QStringLiteral("First"));
  EXPECT_EQ(agent->Name(), QStringLiteral("First"));
  EXPECT_TRUE(Log.isEmpty()) << Log.join(QLatin1Char(' ')).toStdString();
  agent->Finalize();
  agent->Slot(QStringLiteral("SYSTEM Name"))->SetValue(QStringLiteral("Second"));
  EXPECT_EQ(Log, (QStringList{"Second<33023", "ProbeAgent_b<33023"}));
}

TEST_F(AgentTest, ShowAndCloseWindowsThroughTheBus) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("w")});
  Send(agent, msgShowAgent, 1);
  EXPECT_EQ(agent->GUI(), nullptr) << "no window factory, no window";

  Services().AgentWindowFactory = &Windows;
  // The option chooses what to do: 3 makes no window here, 1 makes one, and 0 on an existing
  // window restores it. The log has three entries because the first two messages of the test left
  // no window behind.
  Send(agent, msgShowAgent, 3);
  EXPECT_EQ(agent->GUI(), nullptr);
  Send(agent, msgShowAgent, 1);
  ASSERT_NE(agent->GUI(), nullptr);
  Send(agent, msgShowAgent, 0);
  EXPECT_EQ(Log.filter(QStringLiteral("win:")),
            (QStringList{"win:Init", "win:State 1", "win:Restore"}));
  EXPECT_TRUE(agent->Visible());

  Log.clear();
  Send(agent, msgRefresh);
  Send(agent, msgTileAllWindows);
  EXPECT_EQ(Log.filter(QStringLiteral("win:")), (QStringList{"win:<33338", "win:State 2"}));

  TProbeAgent* hidden = Make({.IntraClassName = QStringLiteral("h")});
  // An agent for the system administrator alone gets a window like any other, but it does not
  // count as visible. The message to close all windows therefore passes it by and leaves its
  // window open.
  hidden->MakeSysAdminOnly();
  Send(hidden, msgShowAgent, 0);
  ASSERT_NE(hidden->GUI(), nullptr);
  EXPECT_FALSE(hidden->Visible());
  Send(agent, msgCloseAllWindows);
  Send(hidden, msgCloseAllWindows);
  EXPECT_EQ(agent->GUI(), nullptr);
  EXPECT_NE(hidden->GUI(), nullptr);
  // Visits of a hidden agent are not recorded.
  hidden->SetVisited(true);
  EXPECT_FALSE(hidden->Visited());
}

TEST_F(AgentTest, WindowMessagesWaitForTheRunningTask) {
  Services().AgentWindowFactory = &Windows;
  TProbeAgent* agent = Make();
  agent->Show(0, false);
  // With no task running the message is passed on at once, so the window has received one before
  // the task starts.
  agent->MessageToGUI(msgRefreshSlots);
  EXPECT_EQ(Windows.Last()->Received.size(), 1);
  qsizetype duringTask = -1;
  // Inside the task two equal messages are sent, and the window still has one. After the task it
  // has two, so the waiting ones were merged into a single delivery. The counter starts at -1, so
  // a handler that did not run would fail the check.
  agent->OnRun = [&](TAgentMessage&) {
    agent->MessageToGUI(msgRefreshSlots);
    agent->MessageToGUI(msgRefreshSlots);
    duringTask = Windows.Last()->Received.size();
  };
  Send(agent, msgRunAgent);
  EXPECT_EQ(duringTask, 1);
  EXPECT_EQ(Windows.Last()->Received.size(), 2);
  EXPECT_TRUE(agent->IsExecutable(msgRunAgent));
  EXPECT_FALSE(agent->IsExecutable(40000));
  Send(agent, 40000);
  EXPECT_EQ(Windows.Last()->Received.size(), 2);
}

TEST_F(AgentTest, AgentsRegisteredAlikeRunTheirHandlersOnThemselves) {
  // Through the agents' own registrations: each runs its own task.
  TProbeAgent* first = Make({.IntraClassName = QStringLiteral("first")});
  TProbeAgent* second = Make({.IntraClassName = QStringLiteral("second")});
  QStringList ran;
  first->OnRun = [&](TAgentMessage&) { ran << QStringLiteral("first"); };
  second->OnRun = [&](TAgentMessage&) { ran << QStringLiteral("second"); };
  // The second agent is addressed first, so an answer that followed the order of making would be
  // seen. Both are registered alike, and a handler bound to the wrong agent would log the wrong
  // name.
  Send(second, msgRunAgent);
  Send(first, msgRunAgent);
  EXPECT_EQ(ran, (QStringList{"second", "first"}));

  // Member handlers and bound methods in one order: the first registration of a number wins.
  auto* one = Make<TCountingProbe>({.IntraClassName = QStringLiteral("one")});
  auto* two = Make<TCountingProbe>({.IntraClassName = QStringLiteral("two")});
  // The cast turns a member pointer of the derived class into one of the base, which C++ allows
  // but does not check at the call. The handler may run only on an object that really is a
  // TCountingProbe, as both list owners here are.
  const auto count = static_cast<TTaskEventList::THandler>(&TCountingProbe::Count);
  TTaskEventList oneList(one), twoList(two);
  QStringList bound;
  // Both lists are filled in the same order, so they may share what they have registered but must
  // still call their own agent. Number 5 has the member handler first and number 6 the bound
  // function first, which shows that the earlier registration wins for either kind.
  for (TTaskEventList* list : {&oneList, &twoList}) {
    const QString name = list == &oneList ? QStringLiteral("one") : QStringLiteral("two");
    list->AddHandler(5, count);
    list->AddTask(5, [&bound](TAgentMessage&) { bound << QStringLiteral("never"); });
    list->AddTask(6, [&bound, name](TAgentMessage&) { bound << name; });
    list->AddHandler(6, count);
  }
  TAgentMessage message;
  message.ID = 5;
  twoList.GetTaskMethod(5)(message);
  oneList.GetTaskMethod(5)(message);
  message.ID = 6;
  twoList.GetTaskMethod(6)(message);
  oneList.GetTaskMethod(6)(message);
  // Each agent counted number 5 once and not 6, as there the bound function came first. The word
  // "never" must not turn up in bound, since it belongs to the losing registration of number 5.
  EXPECT_EQ(one->Counted, QList<qint32>{5});
  EXPECT_EQ(two->Counted, QList<qint32>{5});
  EXPECT_EQ(bound, (QStringList{"two", "one"}));

  // A number added to one list later is that list's alone.
  oneList.AddHandler(7, count);
  EXPECT_TRUE(oneList.IsHandledTaskEvent(7));
  EXPECT_FALSE(twoList.IsHandledTaskEvent(7));
  EXPECT_TRUE(twoList.IsHandledTaskEvent(6));
  EXPECT_FALSE(static_cast<bool>(twoList.GetTaskMethod(7)));
}

TEST_F(AgentTest, AcceptedEditsComeFromTheWindowsWorkingCopy) {
  Services().AgentWindowFactory = &Windows;
  TProbeAgent* agent = Make();
  agent->Show(0, false);
  // The edits go into the window's copy of the slots, and the agent keeps its old values until the
  // message to adopt them arrives. The received messages are cleared next, so that only those
  // caused by the adoption are counted.
  Windows.Last()->Copy->GetSlotByName(QStringLiteral("Label"))->SetValue(QStringLiteral("edited"));
  Windows.Last()->Copy->GetSlotByName(QStringLiteral("Level"))->SetVInteger(4);
  Windows.Last()->Received.clear();
  Send(agent, msgAdoptEditedSlots);
  EXPECT_EQ(agent->Slot(QStringLiteral("Label"))->Value(), QStringLiteral("edited"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Level"))->VInteger(), 4);
  QList<qint32> ids;
  for (const TAgentMessage& message : Windows.Last()->Received)
    ids << message.ID;
  // One row update per changed slot, then the list as a whole.
  EXPECT_EQ(ids.count(msgSlotChanged), 2);
  EXPECT_EQ(ids.last(), msgSlotValuesChanged);
}

TEST_F(AgentTest, ManagedSlotsFollowOnlyTheirManager) {
  auto* manager = Make<TProbeManager>({.IntraClassName = QStringLiteral("m")});
  // The manager keeps the visible agents as a list of IDs. It is set before the agent with ID "3"
  // is made, so the agent starts as visible; the list of active agents is empty, so it is not
  // active.
  manager->Slot(QStringLiteral("Visible Agents"))->SetValue(QStringLiteral("3"));
  TProbeAgent* agent = Make({.Manager = manager, .IntraClassID = QStringLiteral("3")});
  manager->GetAgents()->AddAgent(agent);
  EXPECT_TRUE(agent->ManagedVisible());
  EXPECT_FALSE(agent->ManagedActive());
  EXPECT_FALSE(agent->Slot(QStringLiteral("Managed Visible"))->Enabled());

  manager->Slot(QStringLiteral("Visible Agents"))->SetValue(QString());
  // The list has changed, but this message does not come from the manager, so the agent keeps its
  // flag. The same message sent by the manager makes it look again and turn invisible.
  Send(agent, msgManagedSetChanged);
  EXPECT_TRUE(agent->ManagedVisible()) << "only the manager's word counts";
  manager->Received.clear();
  SendFrom(manager, agent, msgManagedSetChanged);
  EXPECT_FALSE(agent->ManagedVisible());
  EXPECT_TRUE(manager->Received.isEmpty()) << "the manager is not told its own word back";
  // A flag changed otherwise is told to the manager.
  agent->Slot(QStringLiteral("Managed Visible"))->SetVBoolean(true);
  EXPECT_EQ(manager->Received, QList<qint32>{msgManagedVisibleChanged});

  manager->Slot(QStringLiteral("Active Agents"))->SetValue(QStringLiteral("3"));
  SendFrom(manager, agent, msgApplyActiveAgents);
  EXPECT_TRUE(agent->ManagedActive());
  Send(agent, msgSetManagedActive, 0);
  EXPECT_FALSE(agent->ManagedActive());
}

TEST_F(AgentTest, VersionStampsFollowTheirStores) {
  TRecord* definition = AddDefinition("5-3", "Alpha");
  TProbeAgent* agent = Make({.Definition = definition});
  TSlot* local = agent->Slot(QStringLiteral("Exchange Local Version"));
  // The stamp is set to zero first, so taking over the record's date is visible as a change. The
  // message about record "9-9" leaves it at zero.
  local->SetVDateTime(0);
  SendFrom(Definitions(), agent, msgRecordModified, 0, QStringLiteral("9-9"));
  EXPECT_EQ(local->VDateTime(), 0.0);
  SendFrom(Definitions(), agent, msgRecordModified, 0, QStringLiteral("5-3"));
  EXPECT_EQ(local->VDateTime(), definition->VModified());
  // The initial value moves along with the value, so the new stamp does not look like an edit by
  // the user.
  EXPECT_EQ(local->InitValue(), local->Value());
}

TEST_F(AgentTest, ReloadDefinitionReportsAMissingTable) {
  // Builds a record by hand in a list that belongs to no store agent, so the agent has a
  // definition but no table to ask for a reload.
  auto fields = std::make_unique<TFieldDefinitionList>();
  auto records = std::make_unique<TRecordList>();
  fields->AddFieldDefinition(QStringLiteral("ID"), ftString, 20);
  auto* record = new TRecord(records.get(), fields.get());
  record->Build();
  record->SetID(QStringLiteral("1"));
  records->AddRecord(record);
  TProbeAgent* agent = Make({.Definition = record});
  Send(agent, msgHeaderCommand);
  EXPECT_EQ(InfoTexts(), QStringList{QStringLiteral("|Missing Definition Proxy.")});
  // The agent refers to the record, and the record list ends with this test body, before the
  // fixture is torn down. The agent has to go first, or it would be left with a dangling
  // definition.
  Container->RemoveAgent(agent);
}

// ---- agent lists ----

// A probe that counts the times its caption is asked for.
class TCaptionCountingProbe : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;
  // Null while the agent is being made, so captions asked for during its construction are not
  // counted. Several agents can share one counter through it.
  int* CaptionsAsked{nullptr};

protected:
  QString GetClassCaption() const override {
    if (CaptionsAsked) ++*CaptionsAsked;
    return QStringLiteral("Probe");
  }
};

const TAgentClass* TCaptionCountingProbe::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TCaptionCountingProbe, TProbeAgent>();
  return cls;
}

// A caption may need a look-up (a store's names its table's type): sorting asks each agent once.
TEST_F(AgentTest, SortingByNameAsksEachCaptionOnce) {
  int asked = 0;
  TAgentList list;
  QList<TAgent*> expected;
  for (const char* name : {"m", "c", "q", "a", "k", "e", "o", "g", "i", "b"}) {
    auto* agent = Make<TCaptionCountingProbe>({.IntraClassName = QLatin1String(name)});
    agent->CaptionsAsked = &asked;
    list.AddAgent(agent);
    expected << agent;
  }
  // The expected order comes from the plain names. They are single small letters that differ from
  // each other, so comparing by code gives the same order as comparing by language rules.
  std::sort(expected.begin(), expected.end(),
            [](const TAgent* A, const TAgent* B) { return A->Name() < B->Name(); });
  // Set back to zero just before the sort, as captions may have been asked for earlier. Ten agents
  // must give exactly ten questions; asking inside each comparison would give more.
  asked = 0;
  list.SortByName();
  EXPECT_EQ(list.AgentsInOrder(), expected);
  EXPECT_EQ(asked, 10);
  for (TAgent* agent : expected)
    Container->RemoveAgent(agent);
}

// Sorting by name orders as the collator compares the captions, letter case ignored, and keeps the
// order of captions it holds equal: plain ASCII, signs between the capital and the small letters,
// letters beyond ASCII and an empty name alike.
TEST_F(AgentTest, SortingByNameOrdersAsTheCollatorIgnoringCase) {
  TAgentList list;
  QList<TAgent*> expected;
  // The names are mixed so that equal captions such as "beta" and "Beta" stand apart, and "_" and
  // "[" lie between the capital and the small letters of ASCII, where folding to one case or the
  // other gives different orders.
  for (const char* name : {"beta", "_under", "Beta", "ALPHA", "zeta", "Ärger", "alpha", "Zeta", "",
                           "a1", "A10", "[x", "straße", "STRASSE", "Ōmega", "omega", "b", "B"}) {
    TAgent* agent = Make({.IntraClassName = QString::fromUtf8(name)});
    list.AddAgent(agent);
    expected << agent;
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // The reference is a stable sort with the same collator setting, so captions it holds equal keep
  // their order in the list. An unstable sort might pass for some inputs and fail for others.
  std::stable_sort(expected.begin(), expected.end(), [&collator](const TAgent* A, const TAgent* B) {
    return collator.compare(A->Caption(), B->Caption()) < 0;
  });
  list.SortByName();
  EXPECT_EQ(list.AgentsInOrder(), expected);
  for (TAgent* agent : expected)
    Container->RemoveAgent(agent);
}

// Whatever order a list starts in (already in order, reversed, an entry listed twice, equal
// captions apart), the sort leaves it as a stable sort of the entries by their captions does.
TEST_F(AgentTest, SortingByNameMatchesAStableSortFromAnyStart) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Names;
    // Entries listed once more at the front, by their place in Names.
    std::vector<int> Twice;
  };
  const std::vector<TCase> cases{
      {"in order", {"a", "B", "c", "d"}, {}},
      {"reversed", {"d", "c", "B", "a"}, {}},
      {"equal captions apart", {"b", "A", "B", "a", "b"}, {}},
      {"an entry twice", {"c", "a", "b"}, {1}},
      {"beyond ASCII among plain", {"z", "Ärger", "a", "Öl"}, {3}},
  };
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TAgentList list;
    QList<TAgent*> made;
    for (const char* name : test.Names) {
      TAgent* agent = Make({.IntraClassName = QString::fromUtf8(name)});
      list.AddAgent(agent);
      made << agent;
    }
    // Puts a second entry of an agent at the front. In the case "an entry twice" the names c, a, b
    // become a, c, a, b, and the sort has to keep both entries.
    for (const int index : test.Twice)
      list.InsertAgent(0, made[index]);
    // Taken from the list after the doubled entries are in, so the expected order starts from
    // exactly what the sort gets.
    QList<TAgent*> expected = list.AgentsInOrder();
    std::stable_sort(expected.begin(), expected.end(),
                     [&collator](const TAgent* A, const TAgent* B) {
                       return collator.compare(A->Caption(), B->Caption()) < 0;
                     });
    list.SortByName();
    EXPECT_EQ(list.AgentsInOrder(), expected);
    // Sorted again, nothing moves; the look-ups after it find the agents where they are now.
    list.SortByName();
    EXPECT_EQ(list.AgentsInOrder(), expected);
    // Both sides give the first place of an agent, which matters for one listed twice. A look-up
    // that still answered from the order before the sort would differ here.
    for (TAgent* agent : made)
      EXPECT_EQ(list.IndexOfAgent(agent), expected.indexOf(agent));
    for (TAgent* agent : made)
      Container->RemoveAgent(agent);
  }
}

TEST_F(AgentTest, AgentListAddsInsertsAndRemoves) {
  TProbeAgent* a = Make({.IntraClassName = QStringLiteral("a")});
  TProbeAgent* b = Make({.IntraClassName = QStringLiteral("b")});
  TProbeAgent* c = Make({.IntraClassName = QStringLiteral("c")});
  TAgentList list;
  QStringList events;
  list.SetOnAgentAdded(
      [&events](TAgentList*, TAgent* AAgent) { events << QLatin1Char('+') + AAgent->Name(); });
  list.SetOnAgentRemoved(
      [&events](TAgentList*, TAgent* AAgent) { events << QLatin1Char('-') + AAgent->Name(); });

  EXPECT_EQ(list.AddAgent(nullptr), -1);
  EXPECT_EQ(list.AddAgent(a), 0);
  EXPECT_EQ(list.AddAgent(b), 1);
  // Adding an agent that is already listed returns its place and adds nothing, while InsertAgent
  // in the next line does make a second entry: the list is then b, a, b. InsertUniqueAgent refuses
  // with -1.
  EXPECT_EQ(list.AddAgent(a), 0);
  EXPECT_EQ(list.InsertAgent(0, b), 0);
  EXPECT_EQ(list.InsertUniqueAgent(0, a), -1);
  EXPECT_EQ(list.InsertAgent(9, a), 1) << "already listed";
  EXPECT_EQ(list.AgentsInOrder(), (QList<TAgent*>{b, a, b}));
  // Removes the first of the two entries and returns its index, so a, b remain. The events tell of
  // one removal, and the refused or repeated additions left no trace among them.
  EXPECT_EQ(list.RemoveAgent(b), 0);
  EXPECT_EQ(list.RemoveAgent(c), -1);
  EXPECT_EQ(events,
            (QStringList{"+ProbeAgent_a", "+ProbeAgent_b", "+ProbeAgent_b", "-ProbeAgent_b"}));

  list.AddAgent(c);
  EXPECT_EQ(list.DelimitedIDText(), QStringLiteral(",ProbeAgent_a,ProbeAgent_b,ProbeAgent_c"));
  // An unknown entry leaves its position alone and the sorting goes on.
  list.SortByIDList(QStringLiteral("ProbeAgent_c,Nobody,ProbeAgent_b"));
  EXPECT_EQ(list.AgentsInOrder(), (QList<TAgent*>{c, a, b}));
  list.SortByName();
  EXPECT_EQ(list.AgentsInOrder(), (QList<TAgent*>{a, b, c}));

  EXPECT_EQ(list.GetByIdentity(QString()), nullptr);
  EXPECT_EQ(list.GetByIdentity(QStringLiteral("ProbeAgent_b")), b);
  EXPECT_EQ(list.IndexOfName(QStringLiteral("ProbeAgent_c")), 2);
  EXPECT_EQ(list.CountInstances(TProbeAgent::StaticAgentClass()), 3);
  // Instances are counted by exact class, so asking for the common base gives 0 although all three
  // agents descend from it.
  EXPECT_EQ(list.CountInstances(TAgent::StaticAgentClass()), 0);

  // A list that owns its agents frees what it removes, without notice.
  QStringList freed;
  TAgentList owning(true);
  owning.SetOnAgentRemoved(
      [&events](TAgentList*, TAgent*) { events << QStringLiteral("owned removal"); });
  // An agent made with the list as its owner enters it by itself. Removing it frees it, which
  // FreedLog records, so the pointer is dead after the next check.
  auto* owned = MakeAgent<TProbeAgent>({.Owner = &owning, .IntraClassName = QStringLiteral("o")});
  owned->FreedLog = &freed;
  EXPECT_EQ(owning.RemoveAgent(owned), 0);
  EXPECT_EQ(freed, QStringList{QStringLiteral("ProbeAgent_o")});
  EXPECT_FALSE(events.contains(QStringLiteral("owned removal")));
}

TEST_F(AgentTest, UniformListTakesAgentsOfItsClassAndTable) {
  TRecord* definition = AddDefinition("5-3", "Alpha");
  TProbeAgent* defined = Make({.Definition = definition});
  TProbeAgent* plain = Make({.IntraClassID = QStringLiteral("5-4")});
  TUniformAgentList list(TProbeAgent::StaticAgentClass(), Definitions());
  // The plain probe has the right class and an ID but no record of this table, and the store agent
  // has the wrong class. Both are turned away with -1, so class and table have to match together.
  EXPECT_EQ(list.AddAcceptableAgent(plain), -1);
  EXPECT_EQ(list.AddAcceptableAgent(Definitions()), -1);
  EXPECT_EQ(list.AddAcceptableAgent(defined), 0);
  EXPECT_EQ(list.Definitions(), Definitions()->Records());
  EXPECT_EQ(list.GetAgentByID(QStringLiteral("5-3")), defined);
  EXPECT_EQ(list.IndexOfID(QString()), -1);
  EXPECT_EQ(list.DelimitedIDText(), QStringLiteral(",5-3"));

  TAgentListContainer lists;
  QList<TAgentList*> added;
  lists.OnAddAgentList = [&added](TAgentList* AList) { added << AList; };
  lists.AddAgentList(&list);
  EXPECT_EQ(added, QList<TAgentList*>{&list});
  // The container answers for all of its lists, and for a null agent with false. An index past the
  // last list gives null, so callers can go on until they get it.
  EXPECT_TRUE(lists.ContainsAgent(defined));
  EXPECT_FALSE(lists.ContainsAgent(plain));
  EXPECT_FALSE(lists.ContainsAgent(nullptr));
  EXPECT_EQ(lists.GetAgentList(1), nullptr);
}

// Filling a long list does not walk it for each agent added: past a few dozen agents the list's
// census says that a new agent is not listed yet. An agent listed already is still found where it
// is, whether the census is fresh or the list was reordered since.
TEST_F(AgentTest, AddingAgentsToALongListDoesNotWalkItPerAgent) {
  constexpr int Count = 3000;
  TAgentList owning(true);
  TAgentList plain;
  TUniformAgentList uniform(TProbeAgent::StaticAgentClass());
  std::vector<TProbeAgent*> agents;
  // The walk counter is static and is not set back between tests, so the value before the loop is
  // subtracted.
  const quint64 before = TAgentList::AgentsWalkedToAdd();
  // Every agent goes into three lists: the owning one as it is made, then the plain and the
  // uniform one. Each addition has to return the next index, so no agent was taken for one already
  // listed.
  for (int i = 0; i < Count; ++i) {
    agents.push_back(
        MakeAgent<TProbeAgent>({.Owner = &owning, .IntraClassID = QString::number(i)}));
    ASSERT_EQ(plain.AddAgent(agents.back()), i);
    ASSERT_EQ(uniform.AddAgent(agents.back()), i);
  }
  // Only the short beginnings of the lists are walked (about a hundred agents each); a walk per
  // agent would pass millions.
  EXPECT_LE(TAgentList::AgentsWalkedToAdd() - before, quint64(3 * 64 * 64));
  EXPECT_EQ(owning.Count(), Count);

  const struct {
    const char* Change;
    std::function<void()> Make;
  } changes[] = {
      {"as filled", [] {}},
      {"after an exchange", [&] { plain.Exchange(0, Count - 1); }},
      {"after an insert", [&] { plain.InsertAgent(5, agents[7]); }},
      {"after a removal", [&] { plain.RemoveAgent(agents[7]); }},
  };
  // The changes build on each other. The insert gives agents[7] a second entry at 5, ahead of the
  // original, and the removal takes that one away again. After each change, adding a listed agent
  // has to return its current first place and leave the count alone.
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Change);
    change.Make();
    const qsizetype count = plain.Count();
    for (const int i : {0, 7, 1500, Count - 1})
      EXPECT_EQ(plain.AddAgent(agents[std::size_t(i)]), plain.IndexOf(agents[std::size_t(i)])) << i;
    EXPECT_EQ(plain.Count(), count);
  }
}

// Asking a long list whether it holds an agent, as counting the valid agents of a manager's list
// asks of each of them, does not walk the list: its census answers, and follows every change.
TEST_F(AgentTest, AskingALongListWhetherItHoldsAnAgentDoesNotWalkIt) {
  constexpr int Count = 3000;
  TAgentList owning(true);
  TAgentList plain;
  std::vector<TProbeAgent*> agents;
  for (int i = 0; i < Count; ++i) {
    agents.push_back(
        MakeAgent<TProbeAgent>({.Owner = &owning, .IntraClassID = QString::number(i)}));
    plain.AddAgent(agents.back());
  }
  TProbeAgent* stranger =
      MakeAgent<TProbeAgent>({.Owner = &owning, .IntraClassID = QStringLiteral("x")});
  const quint64 before = TAgentList::AgentsWalkedToFind();
  for (const TProbeAgent* agent : agents)
    ASSERT_TRUE(plain.ContainsAgent(agent));
  EXPECT_FALSE(plain.ContainsAgent(stranger));
  // A walk per agent would pass millions.
  EXPECT_LE(TAgentList::AgentsWalkedToFind() - before, quint64(Count));

  const struct {
    const char* Change;
    std::function<void()> Make;
  } changes[] = {
      {"after a sort", [&] { plain.SortByName(); }},
      {"after an insert", [&] { plain.InsertAgent(5, stranger); }},
      {"after a second entry went",
       [&] {
         // The agent is listed twice for a moment, and one entry is removed. A census that noted
         // only whether an agent is listed, and not how often, would now deny the entry that
         // remains.
         plain.InsertAgent(9, agents[7]);
         plain.RemoveAgent(agents[7]);
       }},
      {"after a removal", [&] { plain.RemoveAgent(agents[9]); }},
      {"after the stranger went", [&] { plain.RemoveAgent(stranger); }},
      {"after clearing", [&] { plain.Clear(); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Change);
    change.Make();
    // IndexOf serves as the reference. The agents asked about are those touched by the changes,
    // plus the first and the last, and after clearing all five must be absent.
    for (const TProbeAgent* agent : {agents[0], agents[7], agents[9], agents[Count - 1], stranger})
      EXPECT_EQ(plain.ContainsAgent(agent), plain.IndexOf(agent) >= 0) << agent->ID().toStdString();
  }
}

// Look-ups by ID go through the list's census, which follows every change of the list: one
// comparison per look-up however long the list, the first agent in list order when IDs repeat.
TEST_F(AgentTest, LookUpsByIDFollowTheListWithoutWalkingIt) {
  constexpr int Count = 10000;
  TAgentList owning(true);
  TUniformAgentList list(TProbeAgent::StaticAgentClass());
  std::vector<TProbeAgent*> agents;
  const auto make = [&owning](const QString& AID) {
    return MakeAgent<TProbeAgent>({.Owner = &owning, .IntraClassID = AID});
  };
  for (int i = 0; i < Count; ++i) {
    agents.push_back(make(QString::number(i)));
    list.AddAgent(agents.back());
  }
  const quint64 before = TAgentList::AgentsComparedByID();
  // Goes from the last agent to the first, so a search from the front would have its longest way
  // right at the start. The bound allows one comparison for each of the 20000 look-ups, 10000 in
  // each list.
  for (int i = Count - 1; i >= 0; --i) {
    const QString id = QString::number(i);
    ASSERT_EQ(list.GetAgentByID(id), agents[std::size_t(i)]) << i;
    ASSERT_EQ(owning.GetByID(id), agents[std::size_t(i)]) << i;
  }
  EXPECT_LE(TAgentList::AgentsComparedByID() - before, quint64(2 * Count));

  TProbeAgent* first = agents[0];
  TProbeAgent* last = agents[Count - 1];
  // Has the ID of agents[5] but is another object, so the checks can tell which of two equal IDs
  // is found. It belongs to the owning list at once and enters the tested list only further down.
  TProbeAgent* twin = make(QStringLiteral("5"));
  TProbeAgent* blank = make(QString());
  // Asks for the agent and for its index, and both must lead to the same entry. For an unknown ID
  // that is null and -1.
  const auto expect = [&list](const char* ALabel, const char* AID, const TAgent* AAgent) {
    SCOPED_TRACE(ALabel);
    const QString id = QLatin1String(AID);
    EXPECT_EQ(list.GetAgentByID(id), AAgent);
    EXPECT_EQ(list.IndexOfID(id), AAgent ? list.IndexOf(AAgent) : -1);
  };
  expect("unknown", "x", nullptr);
  list.AddAgent(twin);
  expect("a later twin leaves the first", "5", agents[5]);
  // The twin is now listed twice, at the front and at the end. Removing it takes the front entry,
  // so agents[5] comes first again although the other entry of the twin is still there.
  list.InsertAgent(0, twin);
  expect("a twin inserted before it comes first", "5", twin);
  list.RemoveAgent(twin);
  expect("the twin listed twice, one entry gone", "5", agents[5]);
  list.RemoveAgent(twin);
  list.RemoveAgent(agents[5]);
  expect("removed", "5", nullptr);
  list.AddAgent(twin);
  expect("added again", "5", twin);
  // The twin stood last and changes places with agents[0]: "5" is now found at index 0 and "0" at
  // the end. Places remembered from before the exchange would give the wrong agents.
  list.Exchange(0, list.Count() - 1);
  expect("exchanged", "0", first);
  EXPECT_EQ(list.IndexOfID(QStringLiteral("5")), 0);
  list.AddAgent(agents[5]);
  expect("a twin added after it", "5", twin);
  list.Move(list.Count() - 1, 0);
  expect("moved before it", "5", agents[5]);
  // Renaming changes the name slot but not the ID, so the agent has to be found under its number
  // as before.
  last->Slot(QStringLiteral("SYSTEM Name"))->SetValue(QStringLiteral("Renamed"));
  expect("renamed", QByteArray::number(Count - 1).constData(), last);
  expect("an empty ID before one has it", "", nullptr);
  list.AddAgent(blank);
  expect("an empty ID", "", blank);
  // The two look-ups treat an empty ID differently. The uniform list has just found the blank
  // agent by it, while GetByID gives null although the owning list holds that agent.
  EXPECT_EQ(owning.GetByID(QString()), nullptr);
  list.Clear();
  expect("cleared", "0", nullptr);
  // The owning list frees the agent, so last is not to be used after this, and the look-up must
  // not hand out the freed pointer.
  owning.RemoveAgent(last);
  EXPECT_EQ(owning.GetByID(QString::number(Count - 1)), nullptr);
  EXPECT_EQ(owning.GetByID(QStringLiteral("0")), first);
}

// ---- slot blocks ----

namespace {

class TBlockAgent : public TProbeAgent {
  PEMLA_AGENT_CLASS
public:
  using TProbeAgent::TProbeAgent;

protected:
  // Supplies the list that the probe otherwise lacks and so turns the block feature on. The list
  // calls back into CreateSlotBlock of this agent for each new block; the function captures the
  // agent, so the list must not outlive it.
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override {
    return std::make_unique<TSlotBlockList>(this, [this](TSlotBlockList* AOwner, int AIndex) {
      return CreateSlotBlock(AOwner, AIndex);
    });
  }
};

const TAgentClass* TBlockAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TBlockAgent, TProbeAgent>();
  return cls;
}

class TKeepAnswer : public IDialogPresenter {
public:
  // Answers each dialog at once with the second choice, which here means to keep the blocks, so
  // the test does not wait for a user. The count tells whether a question was asked at all.
  void ShowModal(TModalDialog& ADialog) override {
    ++Questions;
    ADialog.SetDialogResult(drSecond);
  }
  int Questions{0};
};

} // namespace

TEST_F(AgentTest, BlocksAreBuiltFromTheRegistryAndFollowTheBlockMessages) {
  // The file is written and closed before the agent is made, because the number of blocks is read
  // while the agent is being built. The folder has to be created by hand, as no save has done so
  // yet.
  QDir().mkpath(System.Folder);
  QFile file(System.Folder + QStringLiteral("/BlockAgent_b.ini"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<sn>Block Count</sn><si>0</si><sv>2</sv>\r\n<sn>Block "
             "Caption</sn><si>1</si><sv>second</sv>\r\n");
  file.close();
  Services().AgentWindowFactory = &Windows;
  TBlockAgent* agent = Make<TBlockAgent>({.IntraClassName = QStringLiteral("b")});
  ASSERT_NE(agent->SlotBlocks(), nullptr);
  EXPECT_EQ(agent->SlotBlocks()->Count(), 2);
  EXPECT_EQ(agent->Slot(QStringLiteral("Block Count"))->VInteger(), 2);
  // The index in the file names the block: the caption stored with index 1 turns up in the slot
  // "1-Block Caption". With a count of 2 the blocks are 0 and 1.
  EXPECT_EQ(agent->Slot(QStringLiteral("1-Block Caption"))->Value(), QStringLiteral("second"));
  agent->Show(0, false);
  Log.clear();

  // The new block becomes number 2 and carries the caption "second", the same as block 1. The
  // window is told once about the addition.
  Send(agent, msgAddSlotBlock, 0);
  EXPECT_EQ(agent->SlotBlocks()->Count(), 3);
  EXPECT_EQ(agent->Slot(QStringLiteral("2-Block Caption"))->Value(), QStringLiteral("second"));
  EXPECT_EQ(Log.count(QStringLiteral("win:<33022")), 1);

  // Deleting all blocks asks the user first; an agent's request does not ask.
  TKeepAnswer answer;
  Services().DialogPresenter = &answer;
  // The index -1 stands for all blocks. The presenter's answer keeps them, so the count stays at 3
  // and no further notice goes to the window.
  Send(agent, msgDeleteSlotBlock, -1);
  EXPECT_EQ(answer.Questions, 1);
  EXPECT_EQ(agent->SlotBlocks()->Count(), 3);
  // The same message with another agent as its sender goes through without a question: the count
  // of questions stays at 1 and all blocks are gone. The second window notice belongs to this
  // deletion.
  SendFrom(Make({.IntraClassName = QStringLiteral("other")}), agent, msgDeleteSlotBlock, -1);
  EXPECT_EQ(answer.Questions, 1);
  EXPECT_EQ(agent->SlotBlocks()->Count(), 0);
  EXPECT_EQ(agent->Slot(QStringLiteral("Block Count"))->VInteger(), 0);
  EXPECT_EQ(Log.count(QStringLiteral("win:<33022")), 2);
}

TEST_F(AgentTest, PassportSlotsOfAnAdminManagersAgentWriteTheirRecord) {
  TStoreAgent* store = MakeStore(QStringLiteral("Passport"), 42);
  store->Store().DefineFields(
      {"ID", "DefCode", "Code", "Name_EN", "Name_DE", "Info_EN", "Registry", "Modified"});
  // The record brings a Registry text that already equals the agent's default settings, so a new
  // agent has no difference to report and Modified() is false further down.
  TRecord* record = store->Store().AddRecord(
      {"5-3", "P", "C", "Alpha", "Alfa", "About",
       "<sn>Level</sn><si>0</si><sv>0</sv>\r\n<sn>Label</sn><si>0</si><sv></sv>",
       "2024-01-02 03-04-05"});
  auto* manager = Make<TProbeManager>({.IntraClassName = QStringLiteral("m")});
  manager->Activate = false;
  TProbeAgent* agent = Make({.Manager = manager, .Definition = record});
  const QStringList names = SlotNames(agent);
  // The passport stands between the managed slots and the exchange header. Name and Info are
  // followed by the language fields that the table has, so Info has one variant here and Name two.
  EXPECT_EQ(names.mid(names.indexOf(QStringLiteral("Managed Visible")), 11),
            (QStringList{"Managed Visible", "Header Passport", "ID", "DefCode", "Code", "Name",
                         "Name_EN", "Name_DE", "Info", "Info_EN", "Header Exchange Version"}));
  EXPECT_EQ(agent->Slot(QStringLiteral("Name"))->Value(), QStringLiteral("Alpha"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Name_DE"))->GroupIndex(),
            agent->Slot(QStringLiteral("Name"))->GroupIndex());
  // Passport values live in the fields of the record, so they are kept out of the saved settings.
  // Otherwise each would be stored twice.
  EXPECT_FALSE(agent->Slot(QStringLiteral("Code"))->Savable());
  EXPECT_FALSE(agent->Modified());

  // Before the agent is finalised an edit reaches the record but does not flag the agent.
  agent->Slot(QStringLiteral("Name"))->SetValue(QStringLiteral("Neu"));
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Name_EN")), QStringLiteral("Neu"));
  EXPECT_EQ(agent->Name(), QStringLiteral("Neu"));
  EXPECT_FALSE(agent->Modified());
  agent->Finalize();
  agent->Slot(QStringLiteral("Code"))->SetValue(QStringLiteral("X"));
  EXPECT_EQ(record->StrValuesByName(QStringLiteral("Code")), QStringLiteral("X"));
  EXPECT_TRUE(agent->Modified());

  // A rebuild takes the record's values back into the passport.
  record->SetValuesByName(QStringLiteral("Code"), QStringLiteral("Z"));
  agent->Build();
  EXPECT_EQ(agent->Slot(QStringLiteral("Code"))->Value(), QStringLiteral("Z"));
}

TEST_F(AgentTest, PassportVariantSlotsShowTheirOwnFieldsThroughARebuild) {
  TStoreAgent* store = MakeStore(QStringLiteral("Variants"), 43);
  // The fields stand in a mixed order on purpose, with variants of Name and Info between other
  // fields. NameTag has no underscore and still counts as a variant of Name, as it begins with
  // that word.
  store->Store().DefineFields(
      {"ID", "Info_DE", "Name_EN", "Code", "Name_DE", "Name_FR", "NameTag", "Info_EN", "Modified"});
  TRecord* record = store->Store().AddRecord(
      {"7", "Über", "Alpha", "C", "", "Alphe", "T", "About", "2024-01-02 03-04-05"});
  auto* manager = Make<TProbeManager>({.IntraClassName = QStringLiteral("m")});
  manager->Activate = false;
  TProbeAgent* agent = Make({.Manager = manager, .Definition = record});
  // Each variant holds its own field's text in its base's group, wherever the field stands.
  const struct {
    const char* Slot;
    const char* Base;
  } variants[] = {{"Name_EN", "Name"}, {"Name_DE", "Name"}, {"Name_FR", "Name"},
                  {"NameTag", "Name"}, {"Info_DE", "Info"}, {"Info_EN", "Info"}};
  // Called once after making and once after the rebuild, with the moment in the message. A failed
  // ASSERT leaves only this function, not the test, so the null slot is not touched and the checks
  // after the call still run.
  const auto check = [&](const char* AWhen) {
    for (const auto& v : variants) {
      const TSlot* slot = agent->Slot(QLatin1String(v.Slot));
      ASSERT_NE(slot, nullptr) << AWhen << v.Slot;
      EXPECT_EQ(slot->Value(), record->StrValuesByName(QLatin1String(v.Slot))) << AWhen << v.Slot;
      EXPECT_EQ(slot->GroupIndex(), agent->Slot(QLatin1String(v.Base))->GroupIndex())
          << AWhen << v.Slot;
    }
  };
  check("made: ");
  EXPECT_EQ(agent->Slot(QStringLiteral("Name_FR"))->Value(), QStringLiteral("Alphe"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Info_DE"))->Value(), QStringLiteral("Über"));

  // One variant gets its first text, one a new text and one loses its text, so the rebuild has to
  // handle filling, changing and clearing. The plain Info slot follows the changed Info_EN.
  record->SetValuesByName(QStringLiteral("Name_DE"), QStringLiteral("Alfa"));
  record->SetValuesByName(QStringLiteral("Info_EN"), QStringLiteral("Again"));
  record->SetValuesByName(QStringLiteral("Info_DE"), QString());
  agent->Build();
  check("rebuilt: ");
  EXPECT_EQ(agent->Slot(QStringLiteral("Name_DE"))->Value(), QStringLiteral("Alfa"));
  EXPECT_EQ(agent->Slot(QStringLiteral("Info"))->Value(), QStringLiteral("Again"));
}

// Agents made by turns from records of tables laid out differently (the same number of fields under
// other names, a plain "Info", no variants at all), and in other languages, show in their passport
// what each record's own look-ups give.
TEST_F(AgentTest, PassportsOfRecordsLaidOutByTurnsShowEachRecordsOwnFields) {
  // The first two layouts both have eight fields, but in another order and with other variants, so
  // the field count alone cannot tell them apart. The third has plain Name and Info fields, and
  // the fourth has no Info at all.
  const struct {
    const char* Table;
    std::initializer_list<const char*> Fields;
    std::initializer_list<const char*> Values;
  } tables[] = {
      {"LayoutA",
       {"ID", "DefCode", "Code", "Name_EN", "Name_DE", "Info_EN", "Info_DE", "Modified"},
       {"1", "P", "C", "Alpha", "Alfa", "", "Über", "2024-01-02 03-04-05"}},
      {"LayoutB",
       {"ID", "Code", "DefCode", "Name_DE", "Name_EN", "Info_DE", "Info_FR", "Modified"},
       {"2", "K", "Q", "Beta", "Bet", "", "Sur", "2024-01-02 03-04-05"}},
      {"LayoutC", {"ID", "Name", "Info", "Name_FR", "Modified"}, {"3", "Gamma", "", "Gamme", ""}},
      {"LayoutD", {"ID", "Name_EN", "Modified"}, {"4", "Delta", ""}},
  };
  auto* manager = Make<TProbeManager>({.IntraClassName = QStringLiteral("m")});
  manager->Activate = false;
  QList<TRecord*> records;
  qint32 tableID = 60;
  for (const auto& table : tables) {
    TStoreAgent* store = MakeStore(QLatin1String(table.Table), tableID++);
    store->Store().DefineFields(table.Fields);
    records << store->Store().AddRecord(table.Values);
  }
  auto* system = static_cast<TFakeSystemAgent*>(Services().SystemAgent);
  // Tables change fastest, then the round, then the language, and EN comes back at the end.
  // Neighbouring agents thus differ in layout, and anything remembered for one table or language
  // is soon put to use for another.
  for (const char* language : {"EN", "DE", "FR", "EN"})
    for (int round = 0; round < 2; ++round)
      for (TRecord* record : records) {
        system->Language = QLatin1String(language);
        SCOPED_TRACE(QStringLiteral("%1 in %2").arg(record->ID(), system->Language).toStdString());
        const TProbeAgent* agent = Make({.Manager = manager, .Definition = record});
        // An absent slot gives nullopt and an empty one an empty text, so the two are not mixed
        // up. The helper for the record does the same, and a slot must be there exactly when its
        // field is.
        const auto value = [agent](const char* AName) {
          const TSlot* slot = agent->Slot(QLatin1String(AName));
          return slot ? std::optional<QString>(slot->Value()) : std::nullopt;
        };
        const auto field = [record](const char* AName) {
          return record->IsValidField(QLatin1String(AName))
                     ? std::optional<QString>(record->StrValuesByName(QLatin1String(AName)))
                     : std::nullopt;
        };
        EXPECT_EQ(value("ID"), record->ID());
        EXPECT_EQ(value("DefCode"), field("DefCode"));
        EXPECT_EQ(value("Code"), field("Code"));
        EXPECT_EQ(value("Name"), record->MLName(system->Language));
        // The slot is expected only if the table has some form of Info field, which the last
        // layout does not. Where it is there, it has to show the text the record itself picks for
        // the current language.
        EXPECT_EQ(value("Info"), record->HasMLField(QStringLiteral("Info"))
                                     ? std::optional<QString>(record->Info())
                                     : std::nullopt);
        for (const char* variant :
             {"Name_EN", "Name_DE", "Name_FR", "Info_EN", "Info_DE", "Info_FR"})
          EXPECT_EQ(value(variant), field(variant)) << variant;
      }
}

TEST_F(AgentTest, ValidityOfFolderAgentAndPlainSlots) {
  TProbeAgent* agent = Make({.IntraClassName = QStringLiteral("v")});
  // The folder slot starts with the home folder, which exists, and so is valid. Its validity
  // depends on the file system and not just on the text, as the change to an absent folder shows.
  TSlot* folder = agent->Slots()->AddSlotFolder(QStringLiteral("Dir"), QString(), HomePath(), true);
  EXPECT_TRUE(folder->Valid());
  EXPECT_EQ(agent->SlotInvalidReason(folder), QString());
  folder->SetValue(HomePath() + QStringLiteral("/missing"));
  EXPECT_FALSE(folder->Valid());
  // An invalid value says why.
  EXPECT_EQ(agent->SlotInvalidReason(folder), QStringLiteral("The folder does not exist."));
  // The slot names the agent that owns it, so the identity is sure to be found. Another identity
  // of the same form is well written but belongs to nobody, which makes the slot invalid.
  TSlot* partner = agent->Slots()->AddSlotAgent(QStringLiteral("Partner"), QString(),
                                                QStringLiteral("ProbeAgent_v"), true);
  EXPECT_TRUE(partner->Valid());
  partner->SetValue(QStringLiteral("ProbeAgent_gone"));
  EXPECT_FALSE(partner->Valid());
  EXPECT_EQ(agent->SlotInvalidReason(partner), QStringLiteral("The agent does not exist."));
  // The text for a value not available counts as no value, so even a plain text slot becomes
  // invalid by it and gives a reason of its own.
  agent->Slot(QStringLiteral("Label"))->SetValue(SlotNAText());
  EXPECT_FALSE(agent->Slot(QStringLiteral("Label"))->Valid());
  EXPECT_EQ(agent->SlotInvalidReason(agent->Slot(QStringLiteral("Label"))),
            QStringLiteral("No value is given."));
}

TEST_F(AgentTest, ExcelRangeFailuresAreReported) {
  class TViewer : public ISpreadsheetViewer {
  public:
    // The returned text is the reason of a failure, and an empty one means success. Answer is
    // empty at first, so the viewer succeeds until the test sets a reason.
    QString Show(const QString& AFileLoc, const QString& ASheetName,
                 const QString& ARange) override {
      Calls << AFileLoc + QLatin1Char('|') + ASheetName + QLatin1Char('|') + ARange;
      return Answer;
    }
    QStringList Calls;
    QString Answer;
  } viewer;
  TProbeAgent* agent = Make();
  const QString book = HomePath() + QStringLiteral("/book.xlsx");
  // An empty file will do: its existence is checked before the viewer is called, and this viewer
  // does not open it.
  QFile file(book);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString missing = HomePath() + QStringLiteral("/missing.xlsx");

  // Without a viewer a missing file is still told as missing.
  agent->ShowExcelRange(missing, QStringLiteral("S"), QStringLiteral("A1"));
  agent->ShowExcelRange(book, QStringLiteral("S"), QStringLiteral("A1"));
  Services().SpreadsheetViewer = &viewer;
  agent->ShowExcelRange(missing, QStringLiteral("S"), QStringLiteral("A1"));
  agent->ShowExcelRange(book, QStringLiteral("S"), QStringLiteral("B2:C3"));
  viewer.Answer = QStringLiteral("Damaged");
  agent->ShowExcelRange(book, QString(), QString());
  // Of the five requests two reach the viewer: the first two came before it was set, and the third
  // names an absent file. An empty sheet and range are passed on as they are, which gives the
  // trailing "||".
  EXPECT_EQ(viewer.Calls,
            (QStringList{book + QStringLiteral("|S|B2:C3"), book + QStringLiteral("||")}));
  // Four notices for five requests, since the successful one reports nothing. The existence of the
  // file is tested before the viewer, so the absent file gets the same text with and without one.
  EXPECT_EQ(
      InfoTexts(),
      (QStringList{missing + QStringLiteral("|File not found: ") + missing,
                   book + QStringLiteral("|Unable to access Excel as server application via OLE. "
                                         "Check Excel installation."),
                   missing + QStringLiteral("|File not found: ") + missing,
                   book + QStringLiteral("|Damaged")}));
}
