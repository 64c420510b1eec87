// The model manager: the class of each model by its record, the program file of each software,
// the links of the active models (which the data-link manager compiles) and the series codes of
// the active model class.
#include "ModelFixture.h"

#include <gtest/gtest.h>

namespace {

// Releases the container, and with it the manager, before the base fixture is taken down.
class TModelManagerTest : public TModelFixture {
protected:
  void TearDown() override {
    Container.reset();
    TModelFixture::TearDown();
  }
};

TEST_F(TModelManagerTest, TheClassIDOfARecordDecidesWhichModelIsMade) {
  const struct {
    const char* ID;
    const char* ClassID;
    const char* Class; // empty for no agent
  } records[] = {
      {"1", "1", "TModelAgent"},
      {"2", "2", "TZAVModel"},
      {"3", "3", "TNolVekModel"},
      {"4", "4", ""},
      {"5", "0", ""},
      {"6", "", ""},
  };
  // The records have to exist before the manager is made, since it makes its models from them.
  for (const auto& record : records)
    DefineModel(record.ID, record.ID, record.ClassID);
  auto* manager = MakeModelManager();
  EXPECT_EQ(manager->Name(), QStringLiteral("Model Manager"));
  EXPECT_EQ(TModelManager::Instance(), manager);
  for (const auto& record : records) {
    SCOPED_TRACE(record.ID);
    // The class IDs 4, 0 and empty give no agent. The null found for them is turned into an empty
    // name to match the table.
    const TAgent* agent = manager->Agents()->GetAgentByID(QLatin1String(record.ID));
    EXPECT_EQ(agent ? agent->AgentClass()->Name() : QString(), QLatin1String(record.Class));
  }
  EXPECT_EQ(Slot(manager, QStringLiteral("Visible Agents")), QStringLiteral("0"));

  // One program file per software, bound to its ID.
  EXPECT_EQ(manager->Slots()->GetSlotByName(QStringLiteral("Program File1"))->Caption(),
            QStringLiteral("EViews Program File"));
  EXPECT_EQ(manager->Slots()->GetSlotByName(QStringLiteral("Program File2"))->Caption(),
            QStringLiteral("Ox Program File"));
  SetSlot(manager, QStringLiteral("Program File2"), QStringLiteral("/opt/ox/oxl"));
  EXPECT_EQ(manager->ModelingProgramFile(2), QStringLiteral("/opt/ox/oxl"));
  // There is no slot for a software 3, and the answer is an empty path.
  EXPECT_EQ(manager->ModelingProgramFile(3), QString());
  EXPECT_EQ(manager->LibraryFolder(), Library);
}

TEST_F(TModelManagerTest, TheLinksOfActiveModelsAreConsolidatedOnceAndCompiled) {
  MakeLink("1", "One", "1", QStringLiteral("2"));
  MakeLink("2", "Two", "2", QStringLiteral("3"));
  MakeLink("3", "Three", "3", QStringLiteral("4"));
  MakeLink("4", "Four", "4", QStringLiteral("1"));
  DefineModel("1", "Alpha", "1", {Setting(QStringLiteral("Links"), QStringLiteral("3,1"))});
  DefineModel("2", "Beta", "1", {Setting(QStringLiteral("Links"), QStringLiteral("1,2"))});
  DefineModel("3", "Gamma", "1", {Setting(QStringLiteral("Links"), QStringLiteral("4"))});
  auto* manager = MakeModelManager();
  // No model is active yet, so even a link that two models hold is not compiled.
  EXPECT_FALSE(LinkManager->IsCompilable(QStringLiteral("1")));
  SetSlot(manager, QStringLiteral("Active Agents"), QStringLiteral("1,2"));
  // Model 1 holds 3,1 and model 2 holds 1,2, which gives 1,2,3: link 1 appears once and the order
  // is by ID. Link 4 belongs only to model 3, which is not active.
  EXPECT_EQ(Slot(manager, ModelManagerSlot::Consolidated), QStringLiteral("1,2,3"));
  for (const auto& [id, active] :
       {std::pair{"1", true}, std::pair{"2", true}, std::pair{"3", true}, std::pair{"4", false}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(manager->IsActiveLink(QLatin1String(id)), active);
    EXPECT_EQ(LinkManager->IsCompilable(QLatin1String(id)), active);
  }
  EXPECT_TRUE(LinkManager->CanCompile());

  // A model's links change: the union follows.
  SetSlot(Model("2"), ModelSlot::Links, QStringLiteral("4"));
  // The manager learns of the change through the event queue, so the events have to run before the
  // union is read.
  QCoreApplication::processEvents();
  // Model 1 still gives 3,1 and model 2 now gives 4. Link 2 had no other active holder and drops
  // out.
  EXPECT_EQ(Slot(manager, ModelManagerSlot::Consolidated), QStringLiteral("1,3,4"));
  // The items follow the links too: 4 and 1 are the two items link 4 was made with.
  EXPECT_EQ(Slot(Model("2"), ModelSlot::Items), QStringLiteral("4,1"));
}

TEST_F(TModelManagerTest, EachDataLinkListsTheActiveAndInactiveModelsHoldingIt) {
  MakeLink("1", "One", "1", QStringLiteral("2"));
  MakeLink("2", "Two", "2", QStringLiteral("3"));
  DefineModel("1", "Alpha", "1", {Setting(QStringLiteral("Links"), QStringLiteral("1,2"))});
  DefineModel("2", "Beta", "1", {Setting(QStringLiteral("Links"), QStringLiteral("1"))});
  auto* manager = MakeModelManager();
  SetSlot(manager, QStringLiteral("Active Agents"), QStringLiteral("1"));
  QCoreApplication::processEvents();
  // Gives the IDs of the active models, a bar and the IDs of the inactive ones: "1|2" means that
  // model 1 is active and model 2 is not, and "1|" that no inactive model holds the link.
  const auto models = [this](const char* ALinkID) {
    const TLinkAgent* link = LinkManager->GetLinks()->GetLinkAgentByID(QLatin1String(ALinkID));
    QStringList lists;
    for (const TAgentList* list : {link->ActiveModels(), link->InactiveModels()}) {
      QStringList ids;
      for (qsizetype i = 0; i < list->Count(); ++i)
        ids << list->GetAgent(i)->ID();
      lists << ids.join(QLatin1Char(','));
    }
    return lists.join(QLatin1Char('|'));
  };
  EXPECT_EQ(models("1"), QStringLiteral("1|2"));
  EXPECT_EQ(models("2"), QStringLiteral("1|"));

  // The links follow a model's links and its activity.
  SetSlot(Model("2"), ModelSlot::Links, QStringLiteral("2"));
  QCoreApplication::processEvents();
  // Model 2 gave up link 1 for link 2, so it leaves the one list and joins the other, still on the
  // inactive side.
  EXPECT_EQ(models("1"), QStringLiteral("1|"));
  EXPECT_EQ(models("2"), QStringLiteral("1|2"));
  SetSlot(manager, QStringLiteral("Active Agents"), QStringLiteral("1,2"));
  QCoreApplication::processEvents();
  // The links have not changed here. Activating model 2 alone moves it from the right of the bar
  // to the left.
  EXPECT_EQ(models("2"), QStringLiteral("1,2|"));
}

TEST_F(TModelManagerTest, OnlyTheZAVClassReadsSeriesCodes) {
  // The only item these cases rely on, so the code 8 finds nothing even in the class that reads
  // codes.
  DefineItem("7", "Exports", "1");
  auto* manager = MakeModelManager();
  const struct {
    const char* ClassID;
    const char* Code;
    bool Found;
    int SeriesType;
  } cases[] = {
      {"2", "7", true, 1},  {"2", "jp7", true, 3}, {"2", "7r", true, 2},
      {"2", "8", false, 0}, {"1", "7", false, 0},  {"3", "jp7", false, 0},
  };
  // With class 2 the plain code 7 is type 1, the ending r makes it type 2 and the prefix jp type
  // 3, and all three lead to item 7. Classes 1 and 3 find nothing, although the item exists.
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.ClassID) + " " + test.Code);
    // The same manager answers in each case; the active model class decides how a code is read, so
    // it is set before the call.
    SetSlot(manager, ModelManagerSlot::ActiveModelClass, QLatin1String(test.ClassID));
    QString residual;
    QString item;
    int seriesType = 0;
    EXPECT_EQ(manager->StripSeriesTypeFromSeriesCode(QLatin1String(test.Code), residual, item,
                                                     seriesType),
              test.Found);
    // After a failed reading only the result counts; what the output arguments hold is not
    // compared.
    if (!test.Found) continue;
    EXPECT_EQ(item, QStringLiteral("7"));
    EXPECT_EQ(seriesType, test.SeriesType);
  }
  QString residual;
  QString country;
  // The loop leaves class 3 active, so this question about a country is asked with that class.
  EXPECT_FALSE(manager->StripCountryFromSeriesCode(QStringLiteral("7_de"), residual, country));
}

} // namespace
