// The source builders: value-list include files and new agent units as text golden files, file
// names, backups and the design agent's folders.
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Variables.h"
#include "storage/builders/vqn_BuilderAgents.h"
#include "storage/builders/vqn_DesignAgent.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fills in the builders' slots as a user would, lets them write their files and compares the bytes
// with stored golden files. The design agent comes first, because its include folder tells the
// list builder where to write; the agent builder gets its folder from a slot of its own. List
// tests go through OnlyList, which replaces the work lists, and then build. Slots that belong to a
// numbered group are reached by name and instance, others by name alone.
class TBuilderAgentsTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    Services().DialogPresenter = &Dialog;
    Container = std::make_unique<TAgentContainer>();
    Design = TDesignAgent::Create(Container.get());
    Source = HomePath() + Q("/pas");
    Design->Slots()->GetSlotByName(Q("Include Folder"))->SetValue(Source + Q("/include"));
    QDir().mkpath(Source + Q("/include"));
    QDir().mkpath(Source + Q("/agents"));
    Lists = TSlotValueListBuilder::Instance();
    Agents = TAgentBuilder::Instance();
  }
  void TearDown() override {
    Container.reset();
    TPemlaTest::TearDown();
  }
  void SetValue(TAgent* AAgent, const QString& AName, const QString& AValue, int AInstance = -1) {
    // A negative instance means a slot that stands alone; 0 and above pick the slot of that name
    // in the numbered group.
    TSlot* slot = AInstance < 0 ? AAgent->Slots()->GetSlotByName(AName)
                                : AAgent->Slots()->GetSlotByInstanceName(AName, AInstance);
    // The assertion leaves this helper only, so the test itself runs on after a missing slot.
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  // The work lists become the one list given.
  void OnlyList(const QString& AName, const QStringList& AValues, int ACount = -1) {
    TTextValueListContainer* lists = Lists->WorkSlotValueLists();
    // Deleting shifts the remaining lists down, so the first one is removed until none is left.
    while (lists->Count() > 0)
      lists->DeleteList(lists->GetSafeString(0));
    SetValue(Lists, Q("List Name"), AName);
    // The number is set before the values. ACount can make it smaller than the list of values; -1
    // takes them all.
    SetValue(Lists, Q("Number of List Values"),
             QString::number(ACount < 0 ? AValues.size() : ACount));
    for (qsizetype i = 0; i < AValues.size(); ++i)
      SetValue(Lists, Q("Value"), AValues.at(i), int(i));
    Lists->NewValueList();
  }
  static QByteArray Golden(const char* AName) {
    return ReadBytes(FixturePath(QStringLiteral("builders/") + QLatin1String(AName)));
  }

  TRecordingDialog Dialog;
  std::unique_ptr<TAgentContainer> Container;
  TDesignAgent* Design{nullptr};
  TSlotValueListBuilder* Lists{nullptr};
  TAgentBuilder* Agents{nullptr};
  QString Source;
};

} // namespace

TEST_F(TBuilderAgentsTest, ValueListFilesAndTheirBackups) {
  ASSERT_NE(Lists, nullptr);
  EXPECT_EQ(Lists->Name(), Lists->ClassCaption() + Q(" - SlotValueListBuilder"));
  // Three values are typed but the number says 2, so "Don't care" must be left out of the list.
  OnlyList(Q("OffOn"), {Q("Off"), Q("On"), Q("Don't care")}, 2);
  ASSERT_EQ(Lists->WorkSlotValueLists()->GetListByName(Q("OffOn"))->Count(), 2);
  // The window's Run writes the files.
  EXPECT_TRUE(Lists->CanRun());
  // Running through the message handler takes the same path as the window's button, where the
  // second build below calls BuildFiles directly.
  TAgentMessage run;
  run.ID = msgRunAgent;
  Lists->MessageHandler(run);
  const QString include = Source + Q("/include/");
  const struct {
    const char* File;
    const char* Golden;
  } files[] = {{"vqn_ConstantsConst-TextValueLists.inc", "offon_constants.inc"},
               {"vqn_VariablesVar-TextValueLists.inc", "offon_variables.inc"},
               {"vqn_VariablesInitialization-TextValueLists.inc", "offon_initialization.inc"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.File);
    EXPECT_EQ(ReadBytes(include + QLatin1String(file.File)), Golden(file.Golden));
  }

  // A quote in a value is doubled in its Pascal string; a second build keeps one backup, the
  // first build's text.
  OnlyList(Q("Care"), {Q("Don't"), Q("Do")});
  ASSERT_TRUE(Lists->BuildFiles());
  EXPECT_TRUE(ReadBytes(include + Q("vqn_ConstantsConst-TextValueLists.inc"))
                  .contains("  svnCare_Don't = 'Don''t';"));
  // The backup's bytes equal the first golden file, so the old text was kept before the new one
  // was written.
  EXPECT_EQ(ReadBytes(include + Q("vqn_ConstantsConst-TextValueLists.~nc")),
            Golden("offon_constants.inc"));
  // Three include files and one backup for each make 6; a build that left other files behind would
  // raise the number.
  EXPECT_EQ(QDir(include).entryList(QDir::Files).size(), 6);
}

TEST_F(TBuilderAgentsTest, BackupNames) {
  // The first letter of the extension gives way to a tilde, so "inc" becomes "~nc". A dot in a
  // folder name does not count: "/a.b/x" has no extension and gets ".~" at its end.
  EXPECT_EQ(TLocalBuilder::BackupName(Q("/a/x.inc")), Q("/a/x.~nc"));
  EXPECT_EQ(TLocalBuilder::BackupName(Q("/a/x.pas")), Q("/a/x.~as"));
  EXPECT_EQ(TLocalBuilder::BackupName(Q("/a.b/x")), Q("/a.b/x.~"));
}

TEST_F(TBuilderAgentsTest, AgentUnitWindowUnitAndFormText) {
  ASSERT_NE(Agents, nullptr);
  // Setting the class alone fills the four names below. The leading T is dropped, which leaves
  // FooAgent to go into the window class and the file names.
  SetValue(Agents, Q("ALT-Class"), Q("TFooAgent"));
  EXPECT_EQ(Agents->Slots()->GetSlotByName(Q("GUI-Class"))->Value(), Q("TGUIFormFooAgent"));
  EXPECT_EQ(Agents->Slots()->GetSlotByName(Q("ALT-Unit"))->Value(), Q("vqn_FooAgent.pas"));
  EXPECT_EQ(Agents->Slots()->GetSlotByName(Q("GUI-Unit"))->Value(), Q("vqn_GUIFormFooAgent.pas"));
  EXPECT_EQ(Agents->Slots()->GetSlotByName(Q("GUI-Form"))->Value(), Q("vqn_GUIFormFooAgent.dfm"));

  SetValue(Agents, Q("Agent Folder"), Source + Q("/agents"));
  SetValue(Agents, Q("Slot Name"), Q("Start Year"), 0);
  SetValue(Agents, Q("Caption"), Q("Year it's from"), 0);
  Agents->Slots()->GetSlotByInstanceName(Q("Data Type"), 0)->SetValueIndex(sviSlotDataType_Integer);
  SetValue(Agents, Q("Init Value"), Q("2000"), 0);
  SetValue(Agents, Q("Slot Name"), Q("ex post (real)"), 1);
  Agents->Slots()
      ->GetSlotByInstanceName(Q("Data Type"), 1)
      ->SetValueIndex(sviSlotDataType_SelectList);
  // The slot takes a list by its position among the shared lists, so the position is looked up by
  // name and not written as a number.
  Agents->Slots()
      ->GetSlotByInstanceName(Q("Value List"), 1)
      ->SetValueIndex(int(TextValueLists().IndexOf(Q("SlotDataType"))));
  // Group 1 is made read-only, while group 0 keeps its default, so the golden files cover both.
  SetValue(Agents, Q("Editable"), Q("0"), 1);
  ASSERT_TRUE(Agents->BuildFiles());
  const QString agents = Source + Q("/agents/");
  EXPECT_EQ(ReadBytes(agents + Q("vqn_FooAgent.pas")), Golden("fooagent_unit.pas"));
  EXPECT_EQ(ReadBytes(agents + Q("vqn_GUIFormFooAgent.pas")), Golden("fooagent_window.pas"));
  EXPECT_EQ(ReadBytes(agents + Q("vqn_GUIFormFooAgent.dfm")), Golden("fooagent_form.dfm"));

  // No slots: no const section, no property, a CreateSlots that only calls its inherited one.
  SetValue(Agents, Q("Number of Slots"), Q("0"));
  // Builds the unit's text in the work list alone; the lines are joined and closed with a line
  // feed to match the golden file.
  Agents->BuildALTUnit();
  EXPECT_EQ((Agents->WorkList().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
            Golden("fooagent_unit_noslots.pas"));
  // Groups past the number of slots are off; a value list only for select and check lists.
  EXPECT_FALSE(Agents->Slots()->GetSlotByInstanceName(Q("Slot Name"), 0)->Enabled());
  SetValue(Agents, Q("Number of Slots"), Q("2"));
  EXPECT_TRUE(Agents->Slots()->GetSlotByInstanceName(Q("Slot Name"), 1)->Enabled());
  // Group 0 is still an Integer from above, so its value list stays off even though the group is
  // on again; group 1 is a select list and has it on.
  EXPECT_FALSE(Agents->Slots()->GetSlotByInstanceName(Q("Value List"), 0)->Enabled());
  EXPECT_TRUE(Agents->Slots()->GetSlotByInstanceName(Q("Value List"), 1)->Enabled());
}

TEST_F(TBuilderAgentsTest, AGroupsInitValueTakesItsDataTypeAndValueList) {
  ASSERT_NE(Agents, nullptr);
  TSlotList* agentSlots = Agents->Slots();
  const TSlot* init = agentSlots->GetSlotByInstanceName(Q("Init Value"), 1);
  const int lists[] = {int(TextValueLists().IndexOf(Q("SlotDataType"))),
                       int(TextValueLists().IndexOf(Q("NoYes")))};
  // Both lists must exist, because the positions are used below to choose and to fetch them.
  ASSERT_GE(lists[0], 0);
  ASSERT_GE(lists[1], 0);
  // The value list is chosen before the data type, so the init value has to pick up a list that
  // was already set when its type changes.
  agentSlots->GetSlotByInstanceName(Q("Value List"), 1)->SetValueIndex(lists[0]);
  agentSlots->GetSlotByInstanceName(Q("Data Type"), 1)->SetValueIndex(sviSlotDataType_SelectList);
  EXPECT_EQ(init->DataType(), sviSlotDataType_SelectList);
  EXPECT_EQ(init->ValueList(), TextValueLists().GetList(lists[0]));
  // Now the order is reversed: the type is already a select list and a new value list must reach
  // the init value at once.
  agentSlots->GetSlotByInstanceName(Q("Value List"), 1)->SetValueIndex(lists[1]);
  EXPECT_EQ(init->ValueList(), TextValueLists().GetList(lists[1]));
  agentSlots->GetSlotByInstanceName(Q("Data Type"), 1)->SetValueIndex(sviSlotDataType_Boolean);
  EXPECT_EQ(init->DataType(), sviSlotDataType_Boolean);
  // The other groups keep theirs.
  EXPECT_EQ(agentSlots->GetSlotByInstanceName(Q("Init Value"), 0)->DataType(),
            sviSlotDataType_Text);
}
