// A world for guides: the item world with countries, benchmark groups and area extensions, the
// reasoning items and links, evaluators and guides, made by their managers in start-up order.
#pragma once

#include "ItemFixture.h"

#include "analysis/guides/vqn_EvalAgents.h"
#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_GuideTool.h"
#include "analysis/guides/vqn_MCMGuide.h"
#include "analysis/guides/vqn_ReasItem.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Variables.h"
#include "data/links/vqn_LinkManager.h"

// Sets up in-memory tables, lets a test fill them with a few records and then builds the managers
// that turn the records into agents. The order matters: define the records first, then call
// MakeReasoningManagers, then MakeGuideManager. The store pointers are ready after SetUp, whereas
// the manager pointers stay null until their make function has run. Slots are then set and read by
// name through the static helpers.
class TGuideFixture : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    ApplicationClosing = false;
    // AddRecord takes its values in the order of these names: {"2", "", "Germany", "DE", "6", ""}
    // is ID 2 with extension 6 and no Subs. Moving a field shifts the values of such records.
    Areas = AddGuideTable("Area", 37, {"ID", "DefCode", "Name_EN", "Code", "ExtensionID", "Subs"});
    Extensions = AddGuideTable("Extension", 2, {"ID", "DefCode", "Name_EN", "Code", "Level"});
    Subjects = AddGuideTable(
        "Subject", 89, {"ID", "DefCode", "Name_EN", "Code", "SubjectTypeID", "Area1ID", "Subs"});
    Patterns = AddGuideTable("EvalPattern", 97, {"ID", "DefCode", "Name_EN"});
    ResultTypes = AddGuideTable("EvalResultType", 96,
                                {"ID", "DefCode", "Name_EN", "Granularity", "Qualifier_EN"});
    // Registry comes last, behind ten fields most tests leave out, and is therefore set by name in
    // DefineReasItem.
    ReasItems =
        MakeUserStore(QStringLiteral("ReasItem"), 90,
                      {"ID", "Code", "DefCode", "Name_EN", "ActivityID", "ConceptID", "SideID",
                       "Area1ID", "Area2ID", "Sector1ID", "Sector2ID", "Industry1ID", "Industry2ID",
                       "Product1ID", "Product2ID", "Registry"});
    ReasLinks = MakeUserStore(QStringLiteral("ReasLink"), 91,
                              {"ID", "DefCode", "Name_EN", "ClassID", "ItemID", "Registry"});
    Evals = MakeUserStore(QStringLiteral("Eval"), 94,
                          {"ID", "DefCode", "Name_EN", "ClassID", "Registry"});
    Guides = MakeUserStore(QStringLiteral("Guide"), 87,
                           {"ID", "DefCode", "Name_EN", "ClassID", "Registry"});
  }
  void TearDown() override {
    // The container goes first, so that what it owns is destroyed while the item world below still
    // stands.
    Container.reset();
    TItemFixture::TearDown();
  }

  // The table is also entered in LocalStores under its name, the way to it for code that does not
  // hold the returned pointer.
  TMemoryStore* AddGuideTable(const char* AName, qint32 AID,
                              std::initializer_list<const char*> AFields) {
    TMemoryStore* store = MakeStore(QLatin1String(AName), AID, TMemoryStore::TKind::Local, AFields);
    Stores.LocalStores.insert(QLatin1String(AName), store);
    return store;
  }
  // A reasoning item with the activity of the data items it senses.
  void DefineReasItem(const char* AID, const char* AName, const char* AActivity,
                      bool ASensory = true) {
    // The ID serves as the code too; the fields after ActivityID are not given.
    ReasItems->AddRecord({AID, AID, "", AName, AActivity});
    if (ASensory)
      ReasItems->Records()
          ->GetByID(QLatin1String(AID))
          ->SetValuesByName(QStringLiteral("Registry"),
                            Setting(ReasItemSlot::Sensory, QStringLiteral("1")));
  }
  // A reasoning link: the target explained by the origins ("B,C").
  void DefineReasLink(const char* AID, const char* ATarget, const QString& AOrigins) {
    // The link has class 1 and names its target in ItemID; the origins go as one comma-separated
    // setting into the registry.
    ReasLinks->AddRecord({AID, "", "", "1", ATarget, Setting(QStringLiteral("Origins"), AOrigins)});
  }
  // A data item of a country.
  TRecord* DefineCountryItem(const char* AID, const char* AName, const char* AActivity,
                             const char* AArea) {
    // The item is made without a country first; Area1ID is filled in afterwards by name.
    TRecord* record = DefineItem(AID, AName, AActivity);
    record->SetValuesByName(QStringLiteral("Area1ID"), QLatin1String(AArea));
    return record;
  }
  // Records have to be in the tables before this call: the classifier tests add theirs first and
  // find the agent right afterwards.
  void MakeReasoningManagers() {
    ReasItemManager = MakeManager<TReasItemManager>();
    ReasLinkManager = MakeManager<TReasLinkManager>();
    EvalManager = MakeManager<TEvalManager>();
  }
  TGuideManager* MakeGuideManager() {
    GuideManager = MakeManager<TGuideManager>();
    return GuideManager;
  }
  // Gives null while there is no manager, so a test can assert on the result.
  TReasItem* ReasItem(const char* AID) const {
    return ReasItemManager ? ReasItemManager->ReasItems()->GetReasItemByID(QLatin1String(AID))
                           : nullptr;
  }
  // Null has two more causes here: no agent with this ID, or an agent that is not a TGuideTool.
  TGuideTool* Guide(const char* AID) const {
    return GuideManager
               ? dynamic_cast<TGuideTool*>(GuideManager->Agents()->GetAgentByID(QLatin1String(AID)))
               : nullptr;
  }
  // Needs MakeGuideManager to have run, as the manager is used without a check.
  void MakeMain(TGuideTool* AGuide) {
    GuideManager->Slots()->GetSlotByName(QStringLiteral("Main Agent"))->SetVAgent(AGuide);
  }
  static void SetSlot(TAgent* AAgent, const QString& AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    // A fatal assertion may only stand in a function returning void, and it leaves just this
    // helper: the calling test goes on after the failure.
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  static QString SlotValue(const TAgent* AAgent, const QString& AName) {
    const TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    // A missing slot gives a text of its own, so that it cannot pass for a slot with an empty
    // value.
    return slot ? slot->Value() : QStringLiteral("<no slot>");
  }
  // Builds the value of a slot with several entries, such as the three limits of a partition.
  static QString Values(std::initializer_list<const char*> AEntries) {
    QStringList entries;
    for (const char* entry : AEntries)
      entries << QLatin1String(entry);
    return EntriesToValueText(entries);
  }

  TMemoryStore* Areas{nullptr};
  TMemoryStore* Extensions{nullptr};
  TMemoryStore* Subjects{nullptr};
  TMemoryStore* Patterns{nullptr};
  TMemoryStore* ResultTypes{nullptr};
  TMemoryStore* ReasItems{nullptr};
  TMemoryStore* ReasLinks{nullptr};
  TMemoryStore* Evals{nullptr};
  TMemoryStore* Guides{nullptr};
  // The managers start as null, which ReasItem and Guide rely on.
  TReasItemManager* ReasItemManager{nullptr};
  TReasLinkManager* ReasLinkManager{nullptr};
  TEvalManager* EvalManager{nullptr};
  TGuideManager* GuideManager{nullptr};
};
