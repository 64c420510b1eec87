// What the item benchmarks share: a project of data items on a fresh data folder, with the code
// tables, the services, the agent container and the managers; the items may read monthly series
// of one resource file.
#pragma once

#include "BenchResourceFiles.h"
#include "FakeServices.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A store of code records, the ID standing for DefCode, name and code as well.
inline std::unique_ptr<TFakeRecordStore> CodeStore(const char* ATable, qint32 AID,
                                                   std::initializer_list<const char*> AIDs) {
  auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID);
  store->DefineFields({"ID", "DefCode", "Name_EN", "Code"});
  for (const char* id : AIDs)
    store->AddRecord({id, id, id, id});
  return store;
}

// A store of code records given as ID and code; the code stands for the name as well.
inline std::unique_ptr<TFakeRecordStore>
CodeStore(const char* ATable, qint32 AID,
          std::initializer_list<std::pair<const char*, const char*>> ARows) {
  auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID);
  store->DefineFields({"ID", "DefCode", "Name_EN", "Code"});
  for (const auto& [id, code] : ARows)
    store->AddRecord({id, code, code, code});
  return store;
}

// The services of a project over the years up to LastYear, in place while the world lives.
class TBenchItemWorld {
public:
  static constexpr int LastYear = 2024;

  explicit TBenchItemWorld(int AYears) : FirstYear(LastYear - AYears + 1) {
    qputenv("PEMLA_HOME", Home.path().toUtf8());
    Axis.SetTotalSpan(EncodeDate(FirstYear, 1, 1), EncodeDate(LastYear, 12, 31));
    Services.Clock = &Clock;
    Services.Stores = &Stores;
    Services.ProjectManager = &Projects;
    Services.TimeAxis = &Axis;
    Services.UserAgent = &UserAgent;
    FScope.emplace(Services);
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
  }
  ~TBenchItemWorld() { Close(); }
  TBenchItemWorld(const TBenchItemWorld&) = delete;
  TBenchItemWorld& operator=(const TBenchItemWorld&) = delete;

  // Frees the agents.
  void Close() {
    if (!Container) return;
    Container.reset();
    MessageCenter().SetDirectory(nullptr);
  }

  TFakeRecordStore* Local(std::unique_ptr<TFakeRecordStore> AStore) {
    TFakeRecordStore* result = AStore.get();
    Stores.LocalStores.insert(AStore->GetTableName(), result);
    FTables.push_back(std::move(AStore));
    return result;
  }
  // A user table; AAlsoLocal puts it among the local tables too.
  TFakeRecordStore* User(const char* ATable, qint32 AID, std::initializer_list<const char*> AFields,
                         bool AAlsoLocal = false) {
    auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), AID,
                                                    TFakeRecordStore::TKind::LocalUser);
    store->DefineFields(AFields);
    TFakeRecordStore* result = store.get();
    Stores.UserStores.insert(store->GetTableName(), result);
    if (AAlsoLocal) Stores.LocalStores.insert(store->GetTableName(), result);
    FTables.push_back(std::move(store));
    return result;
  }

  // The code tables the items and their series read, by ID alone.
  void AddItemCodes() {
    Local(CodeStore("Frequency", 12, {"0", "1", "2", "3"}));
    Local(CodeStore("DataFileType", 68, {"1"}));
    Local(CodeStore("TimeSpan", 30, {"0", "1", "2"}));
    Local(CodeStore("CSAType", 7, {"0", "1", "2", "3"}));
    Local(CodeStore("SeriesType", 26, {"1", "2", "3"}));
    Local(CodeStore("DisplayType", 9, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    Local(CodeStore("ActivityType", 0, {"0", "1", "2", "3"}));
    Local(CodeStore("DeflatorType", 8, {"0", "1", "2"}));
  }
  // Activity 1: a value flow.
  void AddActivity() {
    auto activities = std::make_unique<TFakeRecordStore>(QStringLiteral("Activity"), 35);
    activities->DefineFields({"ID", "Name_EN", "ActivityTypeID", "StockFlowTypeID"});
    activities->AddRecord({"1", "Value flow", "0", "2"});
    Local(std::move(activities));
  }

  // The user tables of items joined by links (also local): items, their series locators, themes
  // and links.
  struct TLinkTables {
    TFakeRecordStore* Items;
    TFakeRecordStore* Themes;
    TFakeRecordStore* Links;
  };
  TLinkTables AddLinkTables() {
    TLinkTables tables{};
    tables.Items =
        User("DataItem", 43, {"ID", "Code", "Name_EN", "ActivityID", "DeflatorTypeID", "Registry"},
             true);
    User("SeriesLocator", 76, {"ID", "ItemID", "ResourceID", "FrequencyID", "Registry", "Version"},
         true);
    tables.Themes = User("Theme", 55, {"ID", "Name_EN", "Registry"}, true);
    tables.Links =
        User("DataLink", 61,
             {"ID", "DefCode", "Name_EN", "ClassID", "ItemID", "Registry", "PermRead", "PermWrite"},
             true);
    return tables;
  }

  // Resource 1 ("mm", monthly) and AItems monthly value items, item i + 1 reading series Si of
  // it, named ANamePrefix and its ID; theme 1 holds them all, as ItemIDs lists them.
  void AddMonthlyItems(int AItems, const char* ANamePrefix) {
    TFakeRecordStore* resources = User(
        "Resource", 49, {"ID", "DefCode", "Name_EN", "AuthorityID", "FrequencyID", "Registry"});
    resources->AddRecord({"1", "mm", "Monthly", "", "3", ""});
    TFakeRecordStore* items =
        User("DataItem", 43, {"ID", "Name_EN", "ActivityID", "DeflatorTypeID", "Registry"});
    TFakeRecordStore* locators = User(
        "SeriesLocator", 76, {"ID", "ItemID", "ResourceID", "FrequencyID", "Registry", "Version"});
    TFakeRecordStore* themes = User("Theme", 55, {"ID", "Name_EN", "Registry"});
    const QByteArray monthly = "<sn>TimeData Top Frequency</sn><si>0</si><sv>3</sv>";
    ItemIDs.clear();
    for (int i = 0; i < AItems; ++i) {
      const QByteArray id = QByteArray::number(i + 1);
      const QByteArray name = ANamePrefix + id;
      const QByteArray registry = "0,0,1,0,1,S" + QByteArray::number(i) + ",,0,0,0,0";
      items->AddRecord({id.constData(), name.constData(), "1", "0", monthly.constData()});
      locators->AddRecord({id.constData(), id.constData(), "1", "3", registry.constData(), "1"});
      ItemIDs += (i ? "," : "") + id;
    }
    themes->AddRecord(
        {"1", "All", ("<sn>Items</sn><si>0</si><sv>" + ItemIDs + "</sv>").constData()});
  }

  // The resource manager with resource 1 active, read by rows from column B of the project's
  // edition, a CSV file of ASeries monthly series that is written here.
  void MakeResource(int ASeries) {
    ResourceManager = MakeAgent<TResourceManager>({.Owner = Container.get()});
    ResourceManager->Slots()
        ->GetSlotByName(QStringLiteral("Resource Library"))
        ->SetVFolder(Home.path());
    ResourceManager->Slots()
        ->GetSlotByName(QStringLiteral("Active Agents"))
        ->SetValue(QStringLiteral("1"));
    TResourceAgent* resource = ResourceManager->GetResourceAgentByID(QStringLiteral("1"));
    TVersionBlock* version = resource->Version(0);
    const auto set = [version](const char* ABase, const QString& AValue) {
      version->GetSlotByName(QLatin1String(ABase))->SetValue(AValue);
    };
    set("Resource File Type", QStringLiteral("1"));
    set("Resource Orientation", QStringLiteral("1"));
    set("Resource Start Col", QStringLiteral("B"));
    set("Resource Start Year", QString::number(FirstYear));
    TEdition& edition = Projects.Project.Edition;
    edition.File = resource->Folder() + QStringLiteral("/2024-M05=mm.csv");
    edition.VersionBlock = version;
    QDir().mkpath(resource->Folder());
    WriteSeriesFile(edition.File, 0, ASeries, (LastYear - FirstYear + 1) * 12);
  }

  // The item manager and the theme manager with theme 1 active.
  void MakeManagers() {
    ItemManager = MakeAgent<TDataItemManager>({.Owner = Container.get()});
    ThemeManager = MakeAgent<TThemeManager>({.Owner = Container.get()});
    ThemeManager->Slots()
        ->GetSlotByName(QStringLiteral("Active Agents"))
        ->SetValue(QStringLiteral("1"));
  }
  // A message to every data item.
  void ToItems(qint32 AMessageID, qint32 AOption1, qint32 AOption2) {
    Outside.Compose(AMessageID, AOption1, AOption2);
    Outside.AddressManagedAgents(TContact(ItemManager));
    Outside.Send();
  }
  // The project opened and every resource loaded, as the program does.
  void OpenAndLoad() {
    ToItems(msgOpenProject, 0, 0);
    ToItems(msgLoadResources, -1, -1);
  }
  const QString& EditionFile() const { return Projects.Project.Edition.File; }

  const int FirstYear;
  QTemporaryDir Home;
  TFixedClock Clock;
  TBenchProjects Projects;
  TFakeStoreDirectory Stores;
  TTimeAxis Axis;
  TFakeUserAgent UserAgent{QStringLiteral("1")};
  TServices Services;
  std::unique_ptr<TAgentContainer> Container;
  TResourceManager* ResourceManager{nullptr};
  TDataItemManager* ItemManager{nullptr};
  TThemeManager* ThemeManager{nullptr};
  QByteArray ItemIDs;
  QObject Sender;
  TMessenger Outside{&Sender};

private:
  std::vector<std::unique_ptr<TFakeRecordStore>> FTables;
  std::optional<TScopedServices> FScope;
};
