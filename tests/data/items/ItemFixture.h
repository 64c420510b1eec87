// A world for data items: the project world with the code tables of items, the item, locator and
// theme tables, and the managers of items and themes made in the order of the start-up.
#pragma once

#include "ProjectFixture.h"

#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/themes/vqn_ThemeAgent.h"
#include "data/themes/vqn_ThemeManager.h"

class TItemFixture : public TProjectFixture {
protected:
  void SetUp() override {
    TProjectFixture::SetUp();
    AddCodeTable("CSAType", 7,
                 {{"0", "UA", "Unadjusted", "U"},
                  {"1", "SA", "Seasonal", "S"},
                  {"2", "CA", "Calendar", "C"},
                  {"3", "CSA", "Calendar and seasonal", "F"}});
    AddCodeTable("DisplayType", 9,
                 {{"0", "ABS", "Absolute", "A"},
                  {"1", "IDX", "Index", "I"},
                  {"2", "RAT", "Rate", "R"},
                  {"3", "RAN", "Annualised rate", "N"},
                  {"4", "RYY", "Yearly rate", "Y"},
                  {"5", "DIF", "Difference", "D"},
                  {"6", "DFY", "Yearly difference", "Z"},
                  {"7", "SHR", "Share", "S"},
                  {"8", "GSH", "Growth share", "C"},
                  {"9", "ADJ", "Factor", "J"}});
    AddCodeTable("ActivityType", 0,
                 {{"0", "VAL", "Value", ""},
                  {"1", "QUA", "Quantity", ""},
                  {"2", "PRC", "Price", ""},
                  {"3", "RAT", "Ratio", ""}});
    AddCodeTable(
        "DeflatorType", 8,
        {{"0", "NON", "None", ""}, {"1", "GEN", "Generic", ""}, {"2", "EXT", "External", ""}});
    AddCodeTable("StockFlowType", 29, {{"1", "STK", "Stock", ""}, {"2", "FLW", "Flow", ""}});
    AddCodeTable("TimeDataType", 14,
                 {{"1", "CMB", "Combined", ""},
                  {"2", "NOM", "Nominal", ""},
                  {"3", "VOL", "Volume", ""},
                  {"4", "PRC", "Price", ""}});
    AddCodeTable("Area", 37,
                 {{"1", "", "Germany", "DE"}, {"2", "", "France", "FR"}, {"3", "", "Nowhere", ""}});
    AddCodeTable("Concept", 5, {{"1", "", "Nominal", "NOM"}, {"2", "", "Real", "REA"}});
    AddCodeTable("Side", 27, {{"1", "", "Resources", "R"}, {"2", "", "Uses", "U"}});
    AddCodeTable("Sector", 51, {{"1", "", "Households", "S14"}, {"2", "", "", "S15"}});
    AddCodeTable("Industry", 41, {{"1", "", "Manufacturing", "C"}});
    AddCodeTable("Product", 46, {{"1", "", "Goods", "G"}});
    Quantities = MakeStore(QStringLiteral("Quantity"), 22, TMemoryStore::TKind::Local,
                           {"ID", "Name_EN", "Factor"});
    Quantities->AddRecord({"0", "Units", "1"});
    Quantities->AddRecord({"6", "Percent", "0.01"});
    Stores.LocalStores.insert(QStringLiteral("Quantity"), Quantities);
    Activities = MakeStore(QStringLiteral("Activity"), 35, TMemoryStore::TKind::Local,
                           {"ID", "DefCode", "Name_EN", "ActivityTypeID", "StockFlowTypeID",
                            "MeasuringID", "UnitTypeID"});
    Stores.LocalStores.insert(QStringLiteral("Activity"), Activities);
    // Value flows, quantity stocks, prices, ratios.
    Activities->AddRecord({"1", "VF", "Value flow", "0", "2", "", ""});
    Activities->AddRecord({"2", "QS", "Quantity stock", "1", "1", "", ""});
    Activities->AddRecord({"3", "PR", "Price", "2", "2", "", ""});
    Activities->AddRecord({"4", "RT", "Ratio", "3", "2", "", ""});
    Items =
        MakeUserStore(QStringLiteral("DataItem"), 43,
                      {"ID", "Code", "DefCode", "Name_EN", "ActivityID", "ConceptID", "SideID",
                       "Area1ID", "Area2ID", "Sector1ID", "Sector2ID", "Industry1ID", "Industry2ID",
                       "Product1ID", "Product2ID", "DeflatorTypeID", "UnitID", "Registry"});
    Locators = MakeUserStore(QStringLiteral("SeriesLocator"), 76,
                             {"ID", "Name", "ItemID", "ResourceID", "FrequencyID", "Registry",
                              "Version", "PermRead", "PermWrite"});
    Themes = MakeUserStore(QStringLiteral("Theme"), 55, {"ID", "DefCode", "Name_EN", "Registry"});
  }

  // An item: its ID, name, activity and deflator type; the rest of the record is empty.
  TRecord* DefineItem(const char* AID, const char* AName, const char* AActivity,
                      const char* ADeflator = "0", const QString& ARegistry = QString()) {
    TRecord* record = Items->AddRecord({AID, AID, "", AName, AActivity});
    record->SetValuesByName(QStringLiteral("DeflatorTypeID"), QLatin1String(ADeflator));
    record->SetValuesByName(QStringLiteral("Registry"), ARegistry);
    return record;
  }
  TRecord* DefineLocator(const char* AID, const char* AItem, const char* AResource, int AFrequency,
                         const QString& ARegistry, int AVersion = 1) {
    return Locators->AddRecord({QLatin1String(AID), QString(), QLatin1String(AItem),
                                QLatin1String(AResource), QString::number(AFrequency), ARegistry,
                                QString::number(AVersion)});
  }
  // A theme that checks the items, listed as "1,2".
  void DefineTheme(const char* AID, const char* AName, const QString& AItems) {
    Themes->AddRecord(
        {QLatin1String(AID), QString(), QLatin1String(AName),
         QStringLiteral("<sn>Items</sn><si>0</si><sv>") + AItems + QStringLiteral("</sv>")});
  }
  // A registry line of a slot, as an agent keeps its settings.
  static QString Setting(const QString& ASlot, const QString& AValue) {
    return QStringLiteral("<sn>") + ASlot + QStringLiteral("</sn><si>0</si><sv>") + AValue +
           QStringLiteral("</sv>");
  }
  // The data item manager, then the theme manager with the themes active, as the start-up makes
  // them.
  void MakeItemManagers(const QStringList& AActiveThemes) {
    ItemManager = MakeManager<TDataItemManager>();
    ThemeManager = MakeManager<TThemeManager>();
    ThemeManager->Slots()
        ->GetSlotByName(QStringLiteral("Active Agents"))
        ->SetValue(AActiveThemes.join(QLatin1Char(',')));
  }
  TDataItem* Item(const char* AID) const {
    return ItemManager
               ? dynamic_cast<TDataItem*>(ItemManager->Agents()->GetAgentByID(QLatin1String(AID)))
               : nullptr;
  }
  // The resource's first version lays out a text file: one series per row from column B, from 2011.
  void LayOutMonthlyText(const char* AResourceID, int ABaseYear) {
    TResourceAgent* resource = Resource(QLatin1String(AResourceID));
    const auto set = [resource](const char* ABase, const QString& AValue) {
      VersionSlot(resource, QLatin1String(ABase))->SetValue(AValue);
    };
    set("Resource File Type", QStringLiteral("1"));
    set("Resource Orientation", QStringLiteral("1"));
    set("Resource Start Year", QStringLiteral("2011"));
    set("Resource Start Col", QStringLiteral("B"));
    set("Resource Base Year", QString::number(ABaseYear));
    set("Resource Delimiter", QStringLiteral(","));
    set("Resource Decimal Separator", QStringLiteral("."));
  }

  // The monthly resource "9" with its fixture file, four items on it (exports, a flow of values;
  // employment, a stock of quantities in thousands; export prices, an index on 2010 in percent;
  // imports) and themes that select the first three; then the managers with the active themes.
  void BuildMonthlyLibrary(const QStringList& AActiveThemes = {QStringLiteral("1"),
                                                               QStringLiteral("2")}) {
    LayOutMonthlyText("9", 2010);
    const QString library = Resource(QStringLiteral("9"))->Folder();
    QDir().mkpath(library);
    const QString name = QStringLiteral("2012-M06=ifo.csv");
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("item_library_monthly/") + name),
                            library + QLatin1Char('/') + name));
    const QString monthly = Setting(QStringLiteral("TimeData Top Frequency"), QStringLiteral("3"));
    DefineItem("1", "Exports", "1", "0", monthly);
    DefineItem("2", "Employment", "2", "0", monthly);
    DefineItem("3", "Export prices", "3", "0", monthly);
    DefineItem("4", "Imports", "1", "0", monthly);
    DefineLocator("11", "1", "9", FrequencyMonth, QStringLiteral("0,0,1,0,1,EXP,,0,0,0,0"));
    DefineLocator("12", "2", "9", FrequencyMonth, QStringLiteral("0,0,2,0,\"0,001\",EMP,,0,0,0,0"));
    DefineLocator("13", "3", "9", FrequencyMonth, QStringLiteral("0,0,3,1,\"0,01\",PRC,,0,0,0,0"));
    DefineLocator("14", "4", "9", FrequencyMonth, QStringLiteral("0,0,2,0,1,IMP,,0,0,0,0"));
    DefineTheme("1", "Trade", QStringLiteral("1,3"));
    DefineTheme("2", "Labour", QStringLiteral("2,3"));
    DefineTheme("3", "Unused", QStringLiteral("4"));
    MakeProjectManager();
    MakeItemManagers(AActiveThemes);
  }
  // Trade, a value with a generic deflator: it carries nominal, volume and price series at once,
  // reads the nominal ("EXP") and the volume ("VOL") series and derives the price; the theme "4"
  // selects it.
  void DefineTradeItem() {
    DefineItem("5", "Trade", "1", "1",
               Setting(QStringLiteral("TimeData Top Frequency"), QStringLiteral("3")));
    DefineLocator("15", "5", "9", FrequencyMonth, QStringLiteral("0,0,1,0,1,EXP,,0,0,0,0"));
    DefineLocator("16", "5", "9", FrequencyMonth, QStringLiteral("0,0,2,0,1,VOL,,0,0,0,0"));
    DefineTheme("4", "Deflated", QStringLiteral("5"));
  }
  // The project of 2011 (base year 2011, forecast from July 2012, the resource's edition
  // of June 2012), opened as a user would; AFile gets its file.
  TProjectAgent* OpenMonthlyProject(QString* AFile = nullptr) {
    const QString file = CopyFixture(QStringLiteral("plx_items_monthly_resource.plx"),
                                     QStringLiteral("2012-M06=Items.plx"));
    if (AFile) *AFile = file;
    Send(ProjectManager, msgOpenProject, 0, file);
    return Active();
  }
  TSeries* Series(const char* AItem, int ASeriesType, int ADisplayType, int AFrequency,
                  int ACSAType = 0) const {
    const TDataItem* item = Item(AItem);
    const TSeriesPackage* package = item ? item->ItemTimeData()->ActivePackage() : nullptr;
    return package
               ? package->FetchSeries(ACSAType, ASeriesType, ADisplayType, AFrequency, QString())
               : nullptr;
  }
  // The cell of a series at a time code ("2012-H2").
  TSeriesCell Cell(TSeries* ASeries, const char* ATimeCode) const {
    return ASeries ? ASeries->Cells(Time->Axis()->TimeCodeToTimeIndex(QLatin1String(ATimeCode)))
                   : TSeriesCell();
  }

  TMemoryStore* Quantities{nullptr};
  TMemoryStore* Activities{nullptr};
  TMemoryStore* Items{nullptr};
  TMemoryStore* Locators{nullptr};
  TMemoryStore* Themes{nullptr};
  TDataItemManager* ItemManager{nullptr};
  TThemeManager* ThemeManager{nullptr};
};
