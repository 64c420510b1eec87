/*
 * Makes the XML table files that a data folder lacks, filled with the rows the program ships.
 * InstallShippedTables lets MissingShippedTables build each absent table in memory and then has
 * WriteShippedTables save them as one batch; a caller may also run the two steps itself and change
 * the tables in between. The schema of TProxy says which tables there are, Layouts says which
 * database each belongs to, and RowsOf supplies the content. A table whose file exists is skipped,
 * so changed rows or columns here do not reach folders that already have it.
 */
#include "storage/vqn_ShippedTables.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_TableFields.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_Agents_LocalProxy.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

// Which database holds a table: types 0 and 1 the system database, 2 and 3 the user database.
struct TTableLayout {
  // Compared exactly, letter case included, and also the base name of the table's file: "Theme" is
  // looked for as "Theme.xml".
  const char* Name;
  // Besides choosing the database, a value of 2 or more gives the table its two permission
  // columns. The number is also stored as the table type in the rows of "Table", so it has to
  // agree with the IDs 0 to 3 of the "TableType" rows below.
  int Type;
};

// The order carries no meaning, since the names are listed in schema order. A table added to the
// schema needs an entry here as well: without one its type is -1, which puts it among the names of
// the user database, and ShippedColumns has no columns for it. Of two entries with the same name
// the later one would count.
const TTableLayout Layouts[] = {
    {"ActivityType", 0},
    {"Extension", 0},
    {"Assessment", 0},
    {"Concept", 0},
    {"CSAMethod", 0},
    {"CSAType", 0},
    {"DeflatorType", 0},
    {"DisplayType", 0},
    {"ProviderClass", 0},
    {"ExcelVersion", 0},
    {"Frequency", 0},
    {"TimeDataType", 0},
    {"Language", 0},
    {"Measuring", 0},
    {"Message", 0},
    {"ModelingSoftware", 0},
    {"ModelClass", 0},
    {"Orientation", 0},
    {"PAMethod", 0},
    {"Quantity", 0},
    {"ReportClass", 0},
    {"SACalculus", 0},
    {"DeviceClass", 0},
    {"SeriesType", 0},
    {"Side", 0},
    {"State", 0},
    {"StockFlowType", 0},
    {"TimeSpan", 0},
    {"Unit", 0},
    {"UnitType", 0},
    {"UpdateState", 0},
    {"Account", 0},
    {"Activity", 2},
    {"ActivityClassification", 2},
    {"Area", 2},
    {"AreaClassification", 2},
    {"Authority", 2},
    {"Provider", 2},
    {"Industry", 2},
    {"IndustryClassification", 2},
    {"DataItem", 2},
    {"Macro", 2},
    {"Model", 2},
    {"Product", 2},
    {"ProductClassification", 2},
    {"Report", 2},
    {"Resource", 2},
    {"Device", 2},
    {"Sector", 2},
    {"SectorClassification", 2},
    {"Tablet", 2},
    {"Theme", 2},
    {"Table", 0},
    {"TableType", 0},
    {"Code", 2},
    {"CodeScheme", 2},
    {"LinkClass", 0},
    {"DataLink", 2},
    {"EquationType", 0},
    {"CointegrationMethod", 0},
    {"FunctionType", 0},
    {"SeriesCode", 2},
    {"DataFileType", 0},
    {"ProjectGroup", 2},
    {"Sphere", 0},
    {"Source", 2},
    {"SeriesTag", 0},
    {"EquationScope", 0},
    {"ReportEntryType", 0},
    {"ListOperation", 0},
    {"SeriesLocator", 2},
    {"DataDirection", 0},
    {"User", 3},
    {"Depot", 3},
    {"Division", 3},
    {"TabletClass", 0},
    {"ItemClass", 0},
    {"MacroClass", 0},
    {"ThemeClass", 0},
    {"GuideClass", 0},
    {"Guide", 2},
    {"SubjectType", 0},
    {"Subject", 2},
    {"ReasItem", 2},
    {"ReasLink", 2},
    {"ReasLinkClass", 0},
    {"ReasItemClass", 0},
    {"Eval", 2},
    {"EvalClass", 0},
    {"EvalResultType", 0},
    {"EvalPattern", 0},
};

// Returns null for a name without a layout. The pointers lead into the static array and stay good
// for the whole run, and the language guarantees that the index is built once even if several
// threads ask first at the same time.
const TTableLayout* LayoutOf(const QString& ATableName) {
  // Asked for each table several times while a data folder is made: the names are indexed once.
  static const QHash<QString, const TTableLayout*> byName = [] {
    QHash<QString, const TTableLayout*> index;
    index.reserve(qsizetype(std::size(Layouts)));
    for (const TTableLayout& layout : Layouts)
      index.insert(QLatin1String(layout.Name), &layout);
    return index;
  }();
  return byName.value(ATableName);
}

void AppendColumn(QList<TShippedColumn>& AColumns, const QString& AName, TFieldType AType,
                  int ASize) {
  AColumns.append({AName, AType, ASize});
}

// ---- shipped rows ----

// One row as "Field=Value" entries; a value may hold "=" but no "|".
struct TShippedRow {
  // Rows of one table need not stand together: RowsOf gathers them by this name and keeps their
  // relative order. Entries for "Table" or "Message" would have no effect, because the rows of
  // those two are generated.
  const char* Table;
  // The part before the first "=" of an entry has to be a column of the table, or the entry is
  // dropped when the table is filled.
  const char* Values;
};

// Rows refer to each other by ID, so an ID cannot change alone. Activity 750, for example, points
// to activity classification 4 (Custom), activity type 0 (Value) and stock-flow type 1 (Stock),
// and the trial model points to model class 1 (Basic) and frequency 2 (Quarter). The highest ID of
// a table also sets the counter in its Defaults row. Columns an entry does not name are left
// unset.
const TShippedRow Rows[] = {
    {"ActivityType", "ID=0|Code=Value|DefCode=Value|Name_EN=Value|Name_DE=Wert|Name_FR=Valeur"},
    {"ActivityType",
     "ID=1|Code=Quantity|DefCode=Quantity|Name_EN=Quantity|Name_DE=Menge|Name_FR=Quantité"},
    {"ActivityType", "ID=2|Code=Price|DefCode=Price|Name_EN=Price|Name_DE=Preis|Name_FR=Prix"},
    {"ActivityType", "ID=3|Code=Ratio|DefCode=Ratio|Name_EN=Ratio|Name_DE=Quote|Name_FR=Ratio"},
    {"DeflatorType", "ID=0|Code=None|DefCode=None|Name_EN=No Deflator|Name_DE=Kein Deflator|"
                     "Name_FR=Sans déflateur"},
    {"DeflatorType", "ID=1|Code=Generic|DefCode=Generic|Name_EN=Generic Deflator|"
                     "Name_DE=Generischer Deflator|Name_FR=Déflateur générique"},
    {"DeflatorType", "ID=2|Code=External|DefCode=External|Name_EN=External Deflator|"
                     "Name_DE=Externer Deflator|Name_FR=Déflateur externe"},
    {"StockFlowType", "ID=1|Code=Stock|DefCode=Stock|Name_EN=Stock|Name_DE=Bestand|Name_FR=Stock"},
    {"StockFlowType", "ID=2|Code=Flow|DefCode=Flow|Name_EN=Flow|Name_DE=Strom|Name_FR=Flux"},
    {"PAMethod", "ID=1|Code=Plain|DefCode=Plain|Name_EN=Plain|Name_DE=Einfach|Name_FR=Simple"},
    {"PAMethod", "ID=2|Code=Chained|DefCode=Chained|Name_EN=Chain-linked|Name_DE=Verkettet|"
                 "Name_FR=Chaîné"},
    {"TimeDataType", "ID=1|Code=NVP|DefCode=NVP|Name_EN=Nominal, Volume and Price|"
                     "Name_DE=Nominal, Volumen und Preis|Name_FR=Nominal, volume et prix"},
    {"TimeDataType", "ID=2|Code=N|DefCode=Nominal|Name_EN=Nominal"},
    {"TimeDataType", "ID=3|Code=V|DefCode=Volume|Name_EN=Volume"},
    {"TimeDataType", "ID=4|Code=P|DefCode=Price|Name_EN=Price"},
    // Resource versions and reports: how series lie in a file.
    {"Orientation", "ID=0|Code=C|DefCode=Columns|Name_EN=Series down columns"},
    {"Orientation", "ID=1|Code=R|DefCode=Rows|Name_EN=Series along rows"},
    // The adjustment method projects stamp on their adjusted series: the one the models run.
    {"CSAMethod", "ID=1|Code=X12|DefCode=X12|Name_EN=X-12-ARIMA"},
    {"SACalculus", "ID=0|Code=M|DefCode=Multiplicative|Name_EN=Multiplicative"},
    {"SACalculus", "ID=1|Code=A|DefCode=Additive|Name_EN=Additive"},
    // How an activity is measured over a period, and whether its unit is money.
    {"Measuring", "ID=1|Code=SUM|DefCode=Sum|Name_EN=Sum"},
    {"Measuring", "ID=2|Code=AVG|DefCode=Average|Name_EN=Average"},
    {"Measuring", "ID=3|Code=EOP|DefCode=EndOfPeriod|Name_EN=End of Period"},
    {"UnitType", "ID=1|Code=NM|DefCode=NonMonetary|Name_EN=Non-monetary"},
    {"UnitType", "ID=2|Code=M|DefCode=Monetary|Name_EN=Monetary"},
    {"Unit", "ID=0|Code=-|DefCode=None|Name_EN=Not specified"},
    {"Unit", "ID=1|Code=EUR|DefCode=Euro|Name_EN=Euro|Symbol_EN=EUR|Symbol_DE=EUR|Symbol_FR=EUR"},
    {"Unit", "ID=2|Code=PRS|DefCode=Persons|Name_EN=Persons|Symbol_EN=persons|"
             "Symbol_DE=Personen|Symbol_FR=personnes"},
    // The classification of items: concepts of national accounting and the two sides.
    {"Concept", "ID=1|Code=D|DefCode=Domestic|Name_EN=Domestic Concept"},
    {"Concept", "ID=2|Code=N|DefCode=National|Name_EN=National Concept"},
    {"Side", "ID=1|Code=R|DefCode=Resources|Name_EN=Resources"},
    {"Side", "ID=2|Code=U|DefCode=Uses|Name_EN=Uses"},
    // Agent classes by the "ClassID" their managers make agents from; "Basic" is the family's
    // root class, any other DefCode names the class with the family's name appended.
    {"ItemClass", "ID=1|Code=Basic|DefCode=Basic|Name_EN=Data Item"},
    {"ReasItemClass", "ID=1|Code=Basic|DefCode=Basic|Name_EN=Reasoning Item"},
    {"LinkClass", "ID=1|Code=Equation|DefCode=Equation|Name_EN=Equation Link"},
    {"MacroClass", "ID=1|Code=Basic|DefCode=Basic|Name_EN=Macro"},
    {"ReasLinkClass", "ID=1|Code=Basic|DefCode=Basic|Name_EN=Reasoning Link"},
    {"ModelClass", "ID=1|Code=Basic|DefCode=Basic|Name_EN=Generic Model"},
    {"ModelClass", "ID=2|Code=ZAV|DefCode=ZAV|Name_EN=ZAV Model"},
    {"ModelClass", "ID=3|Code=NolVek|DefCode=NolVek|Name_EN=NolVek Model"},
    {"ReportClass", "ID=2|Code=Freestyle|DefCode=Freestyle|Name_EN=Freestyle Report"},
    {"ReportClass", "ID=3|Code=Tabular|DefCode=Tabular|Name_EN=Tabular Report"},
    {"ReportClass", "ID=4|Code=FreqLine|DefCode=FreqLine|Name_EN=Frequency-Line Report"},
    {"DeviceClass", "ID=1|Code=Prism|DefCode=Prism|Name_EN=Prism Device"},
    {"DeviceClass", "ID=2|Code=Splitter|DefCode=Splitter|Name_EN=Splitter Device"},
    {"DeviceClass", "ID=3|Code=Correl|DefCode=Correl|Name_EN=Correl Device"},
    {"EvalClass", "ID=1|Code=DataClassifier|DefCode=DataClassifier|Name_EN=Data Classifier"},
    {"GuideClass", "ID=1|Code=MCM|DefCode=MCM|Name_EN=MCM Guide"},
    {"GuideClass", "ID=2|Code=CFD|DefCode=CFD|Name_EN=CFD Guide"},
    {"SubjectType", "ID=1|Code=Country|DefCode=Country|Name_EN=Country"},
    {"ModelingSoftware", "ID=1|Code=EViews|DefCode=EViews|Name_EN=EViews"},
    {"ModelingSoftware", "ID=2|Code=Ox|DefCode=Ox|Name_EN=Ox"},
    // Equations: the functions of their terms, their scope and the error-correction terms.
    {"FunctionType", "ID=0|Code=Item|DefCode=Item|Name_EN=Item or constant"},
    {"FunctionType", "ID=1|Code=Sum|DefCode=Sum|Name_EN=Sum"},
    {"FunctionType", "ID=2|Code=Prod|DefCode=Prod|Name_EN=Prod"},
    {"FunctionType", "ID=3|Code=Power|DefCode=Power|Name_EN=Power"},
    {"FunctionType", "ID=4|Code=Trend|DefCode=Trend|Name_EN=Trend"},
    {"FunctionType", "ID=5|Code=Resid|DefCode=Resid|Name_EN=Resid"},
    {"FunctionType", "ID=6|Code=MovingAverage|DefCode=MovingAverage|Name_EN=Moving average"},
    {"EquationScope", "ID=1|Code=Series|DefCode=Series|Name_EN=Single Series"},
    {"EquationScope", "ID=2|Code=SeriesType|DefCode=SeriesType|Name_EN=Single Series Type"},
    {"EquationScope", "ID=3|Code=NominalVolume|DefCode=NominalVolume|Name_EN=Nominal and Volume"},
    {"CointegrationMethod", "ID=1|Code=Implicit|DefCode=Implicit|Name_EN=Implicit Long-Run Terms"},
    {"CointegrationMethod", "ID=2|Code=Residual|DefCode=Residual|Name_EN=Long-Run Residual"},
    // Reports: the kinds of entries, what a drop does to a list, reading or writing an entry.
    {"ReportEntryType", "ID=1|Code=DataAgent|DefCode=DataAgent|Name_EN=Data agent"},
    {"ReportEntryType", "ID=2|Code=Placeholder|DefCode=Placeholder|Name_EN=Placeholder"},
    {"ReportEntryType", "ID=3|Code=TimeLabels|DefCode=TimeLabels|Name_EN=Time labels"},
    {"ReportEntryType", "ID=4|Code=TimeSpanType|DefCode=TimeSpanType|Name_EN=Time-span type"},
    {"ListOperation", "ID=1|Code=Append|DefCode=Append|Name_EN=Append"},
    {"ListOperation", "ID=2|Code=Insert|DefCode=Insert|Name_EN=Insert"},
    {"ListOperation", "ID=3|Code=Replace|DefCode=Replace|Name_EN=Replace"},
    {"DataDirection", "ID=1|Code=Read|DefCode=Read|Name_EN=Read"},
    {"DataDirection", "ID=2|Code=Write|DefCode=Write|Name_EN=Write"},
    {"Language", "ID=1|Code=EN|DefCode=EN|Name_EN=English|Name_DE=Englisch|Name_FR=Anglais"},
    {"Language", "ID=2|Code=DE|DefCode=DE|Name_EN=German|Name_DE=Deutsch|Name_FR=Allemand"},
    {"Language", "ID=3|Code=FR|DefCode=FR|Name_EN=French|Name_DE=Französisch|Name_FR=Français"},
    {"Frequency", "ID=0|Code=Y|DefCode=Year|Name_EN=Year|Name_DE=Jahr|Name_FR=Année|"
                  "Symbol_EN=Y|Symbol_DE=J|Symbol_FR=A"},
    {"Frequency", "ID=1|Code=H|DefCode=HalfYear|Name_EN=Half-Year|Name_DE=Halbjahr|"
                  "Name_FR=Semestre|Symbol_EN=H|Symbol_DE=H|Symbol_FR=S"},
    {"Frequency", "ID=2|Code=Q|DefCode=Quarter|Name_EN=Quarter|Name_DE=Quartal|"
                  "Name_FR=Trimestre|Symbol_EN=Q|Symbol_DE=Q|Symbol_FR=T"},
    {"Frequency", "ID=3|Code=M|DefCode=Month|Name_EN=Month|Name_DE=Monat|Name_FR=Mois|"
                  "Symbol_EN=M|Symbol_DE=M|Symbol_FR=M"},
    {"CSAType", "ID=0|Code=U|DefCode=UA|Name_EN=Unadjusted|Name_DE=Unbereinigt|"
                "Name_FR=Non corrigé|Symbol_EN=UA|Symbol_DE=UB|Symbol_FR=NC"},
    {"CSAType", "ID=1|Code=S|DefCode=SA|Name_EN=Seasonally Adjusted|"
                "Name_DE=Saisonbereinigt|Name_FR=Corrigé des variations saisonnières|"
                "Symbol_EN=SA|Symbol_DE=SB|Symbol_FR=CVS"},
    {"CSAType", "ID=2|Code=C|DefCode=CA|Name_EN=Calendar Adjusted|"
                "Name_DE=Kalenderbereinigt|Name_FR=Corrigé des jours ouvrables|"
                "Symbol_EN=CA|Symbol_DE=KB|Symbol_FR=CJO"},
    {"CSAType", "ID=3|Code=F|DefCode=FA|Name_EN=Fully Adjusted (calendar and seasonally)|"
                "Name_DE=Kalender- und saisonbereinigt|Name_FR=Corrigé des variations saisonnières "
                "et des jours ouvrables|Symbol_EN=FA|Symbol_DE=KSB|Symbol_FR=CVS-CJO"},
    {"SeriesType", "ID=1|Code=N|DefCode=Nominal|Name_EN=Nominal|Name_DE=Nominal|"
                   "Name_FR=Nominal|Symbol_EN=nominal|Symbol_DE=nominal|Symbol_FR=nominal"},
    {"SeriesType", "ID=2|Code=V|DefCode=Volume|Name_EN=Volume|Name_DE=Volumen|Name_FR=Volume|"
                   "Symbol_EN=volume|Symbol_DE=real|Symbol_FR=volume"},
    {"SeriesType", "ID=3|Code=P|DefCode=Price|Name_EN=Price|Name_DE=Preis|Name_FR=Prix|"
                   "Symbol_EN=price|Symbol_DE=Preis|Symbol_FR=prix"},
    {"DisplayType", "ID=0|Code=A|DefCode=Absolute|Name_EN=Absolute Values|"
                    "Name_DE=Absolute Werte|Name_FR=Valeurs absolues|Symbol_EN=abs.|"
                    "Symbol_DE=abs.|Symbol_FR=abs."},
    {"DisplayType", "ID=1|Code=I|DefCode=Index|Name_EN=Index|Name_DE=Index|Name_FR=Indice|"
                    "Symbol_EN=index|Symbol_DE=Index|Symbol_FR=indice"},
    {"DisplayType", "ID=2|Code=R|DefCode=Rate|Name_EN=Rate of Change|"
                    "Name_DE=Veränderungsrate|Name_FR=Taux de variation|Symbol_EN=%|"
                    "Symbol_DE=%|Symbol_FR=%"},
    {"DisplayType", "ID=3|Code=N|DefCode=RateAnn|Name_EN=Annualised Rate|"
                    "Name_DE=Annualisierte Rate|Name_FR=Taux annualisé|Symbol_EN=% p.a.|"
                    "Symbol_DE=% p.a.|Symbol_FR=% l'an"},
    {"DisplayType", "ID=4|Code=Y|DefCode=RateYear|Name_EN=Year-on-Year Rate|"
                    "Name_DE=Vorjahresrate|Name_FR=Glissement annuel|Symbol_EN=% yoy|"
                    "Symbol_DE=% Vj.|Symbol_FR=% g.a."},
    {"DisplayType", "ID=5|Code=D|DefCode=Diff|Name_EN=Difference|Name_DE=Differenz|"
                    "Name_FR=Différence|Symbol_EN=diff.|Symbol_DE=Diff.|Symbol_FR=diff."},
    {"DisplayType", "ID=6|Code=Z|DefCode=DiffYear|Name_EN=Year-on-Year Difference|"
                    "Name_DE=Vorjahresdifferenz|Name_FR=Différence annuelle|"
                    "Symbol_EN=diff. yoy|Symbol_DE=Diff. Vj.|Symbol_FR=diff. g.a."},
    {"DisplayType", "ID=7|Code=S|DefCode=Share|Name_EN=Share|Name_DE=Anteil|Name_FR=Part|"
                    "Symbol_EN=share|Symbol_DE=Anteil|Symbol_FR=part"},
    {"DisplayType", "ID=8|Code=C|DefCode=GrowthShare|Name_EN=Growth Contribution|"
                    "Name_DE=Wachstumsbeitrag|Name_FR=Contribution à la croissance|"
                    "Symbol_EN=contrib.|Symbol_DE=Beitrag|Symbol_FR=contrib."},
    {"DisplayType", "ID=9|Code=J|DefCode=AdjFactor|Name_EN=Adjustment Factor|"
                    "Name_DE=Bereinigungsfaktor|Name_FR=Coefficient de correction|"
                    "Symbol_EN=factor|Symbol_DE=Faktor|Symbol_FR=coeff."},
    {"TimeSpan", "ID=0|Code=T|DefCode=Total|Name_EN=Total|Name_DE=Gesamt|Name_FR=Total|"
                 "Symbol_EN=Total|Symbol_DE=Gesamt|Symbol_FR=Total"},
    {"TimeSpan", "ID=1|Code=P|DefCode=ExPost|Name_EN=Ex-post|Name_DE=Ex-post|Name_FR=Ex post|"
                 "Symbol_EN=Ex-post|Symbol_DE=Ex-post|Symbol_FR=Ex post"},
    {"TimeSpan", "ID=2|Code=A|DefCode=ExAnte|Name_EN=Ex-ante|Name_DE=Ex-ante|Name_FR=Ex ante|"
                 "Symbol_EN=Ex-ante|Symbol_DE=Ex-ante|Symbol_FR=Ex ante"},
    {"Quantity", "ID=0|Code=-|DefCode=None|Name_EN=Not scaled|Name_DE=Nicht skaliert|"
                 "Name_FR=Sans échelle|Factor=1"},
    {"Quantity", "ID=1|Code=1|DefCode=Units|Name_EN=Units|Name_DE=Einheiten|Name_FR=Unités|"
                 "Factor=1"},
    {"Quantity", "ID=2|Code=10|DefCode=Tens|Name_EN=Tens|Name_DE=Zehner|Name_FR=Dizaines|"
                 "Symbol_EN=10|Symbol_DE=10|Symbol_FR=10|Factor=10"},
    {"Quantity", "ID=3|Code=100|DefCode=Hundreds|Name_EN=Hundreds|Name_DE=Hunderter|"
                 "Name_FR=Centaines|Symbol_EN=100|Symbol_DE=100|Symbol_FR=100|Factor=100"},
    {"Quantity", "ID=4|Code=1000|DefCode=Thousands|Name_EN=Thousands|Name_DE=Tausend|"
                 "Name_FR=Milliers|Symbol_EN=th.|Symbol_DE=Tsd.|Symbol_FR=milliers|Factor=1000"},
    {"Quantity", "ID=5|Code=10000|DefCode=TenThousands|Name_EN=Ten Thousands|"
                 "Name_DE=Zehntausend|Name_FR=Dizaines de milliers|Symbol_EN=10 th.|"
                 "Symbol_DE=10 Tsd.|Symbol_FR=10 milliers|Factor=10000"},
    {"Quantity", "ID=6|Code=1000000|DefCode=Millions|Name_EN=Millions|Name_DE=Millionen|"
                 "Name_FR=Millions|Symbol_EN=mn|Symbol_DE=Mio.|Symbol_FR=M|Factor=1000000"},
    {"Quantity", "ID=7|Code=1000000000|DefCode=Billions|Name_EN=Billions|"
                 "Name_DE=Milliarden|Name_FR=Milliards|Symbol_EN=bn|Symbol_DE=Mrd.|"
                 "Symbol_FR=Md|Factor=1000000000"},
    {"TableType", "ID=0|Code=SystemMetadata|DefCode=SystemMetadata|Name_EN=System-defined"},
    {"TableType", "ID=1|Code=SystemOrgadata|DefCode=SystemOrgadata|Name_EN=System Vaduroza"},
    {"TableType", "ID=2|Code=UserMetadata|DefCode=UserMetadata|Name_EN=User-defined"},
    {"TableType", "ID=3|Code=UserOrgadata|DefCode=UserOrgadata|Name_EN=User Vaduroza"},
    {"DataFileType", "ID=1|Code=CSV|DefCode=csv|Name_EN=CSV File"},
    {"DataFileType", "ID=2|Code=XLS|DefCode=xls|Name_EN=Excel Workbook (97-2003)"},
    {"DataFileType", "ID=3|Code=XLSX|DefCode=xlsx|Name_EN=Excel Workbook"},
    {"DataFileType", "ID=4|Code=TXT|DefCode=txt|Name_EN=Text File"},
    {"DataFileType", "ID=5|Code=TSV|DefCode=tsv|Name_EN=Tab-separated Values"},
    {"DataFileType", "ID=6|Code=TSD|DefCode=tsd|Name_EN=TSD File"},
    {"DataFileType", "ID=7|Code=ZIP|DefCode=zip|Name_EN=Zip Archive"},
    {"DataFileType", "ID=8|Code=GZ|DefCode=gz|Name_EN=Gzip File"},
    {"DataFileType", "ID=9|Code=XML|DefCode=xml|Name_EN=XML File"},
    {"DataFileType", "ID=10|Code=PLX|DefCode=plx|Name_EN=PEMLA Project File"},
    // The provider classes by the "ClassID" the provider manager makes its agents from.
    {"ProviderClass", "ID=1|Code=Basic|DefCode=Basic|Name_EN=Download"},
    {"ProviderClass", "ID=2|Code=Eurostat|DefCode=Eurostat|Name_EN=Eurostat"},
    {"ProviderClass", "ID=3|Code=Bbk|DefCode=Bbk|Name_EN=Deutsche Bundesbank"},
    {"ProviderClass", "ID=4|Code=Ifo|DefCode=Ifo|Name_EN=ifo Institute"},
    {"ProviderClass", "ID=5|Code=ZAV|DefCode=ZAV|Name_EN=ZAV Model Input"},
    // The sources whose series codes the providers choose from or make: the Bundesbank
    // provider lists the codes of source 1, the ifo provider makes codes of source 2.
    {"Source", "ID=1|Code=BBK|DefCode=BBK|Name_EN=Deutsche Bundesbank|Name_DE=Deutsche Bundesbank|"
               "Name_FR=Deutsche Bundesbank"},
    {"Source",
     "ID=2|Code=IFO|DefCode=IFO|Name_EN=ifo Institute|Name_DE=ifo Institut|Name_FR=Institut ifo"},
    // Equation types by the value equations keep in their "Equation Type" slot.
    {"EquationType",
     "ID=1|Code=I|DefCode=Identity|Name_EN=Identity|Name_DE=Identität|Name_FR=Identité"},
    {"EquationType",
     "ID=2|Code=E|DefCode=Estimated|Name_EN=Estimated|Name_DE=Geschätzt|Name_FR=Estimée"},
    // The user database's own content: the trial theme and model, and the custom activities
    // that new items start from.
    {"Theme", "ID=0|Name_EN=Trial Theme"},
    {"Model", "ID=0|Name_EN=Trial Model|ClassID=1|FrequencyID=2"},
    {"ActivityClassification",
     "ID=4|Code=Custom|DefCode=Custom|Name_EN=Custom Activities|Name_DE=Eigene Aktivitäten|"
     "Name_FR=Activités personnalisées"},
    {"Authority", "ID=1|Code=Own|DefCode=Own|Name_EN=Own Calculations|"
                  "Name_DE=Eigene Berechnungen|Name_FR=Calculs propres"},
    {"Activity", "ID=748|DefCode=CustomFlowValue|Name_EN=Custom Flow Value|"
                 "ActivityClassificationID=4|ActivityTypeID=0|StockFlowTypeID=2"},
    {"Activity", "ID=750|DefCode=CustomStockValue|Name_EN=Custom Stock Value|"
                 "ActivityClassificationID=4|ActivityTypeID=0|StockFlowTypeID=1"},
    {"Activity", "ID=751|DefCode=CustomFlowQuantity|Name_EN=Custom Flow Quantity|"
                 "ActivityClassificationID=4|ActivityTypeID=1|StockFlowTypeID=2"},
    {"Activity", "ID=752|DefCode=CustomStockQuantity|Name_EN=Custom Stock Quantity|"
                 "ActivityClassificationID=4|ActivityTypeID=1|StockFlowTypeID=1"},
    {"Activity", "ID=753|DefCode=CustomPrice|Name_EN=Custom Price|"
                 "ActivityClassificationID=4|ActivityTypeID=2|StockFlowTypeID=2"},
    {"Activity", "ID=754|DefCode=CustomMonetaryFlowRatio|Name_EN=Custom Monetary Flow Ratio|"
                 "ActivityClassificationID=4|ActivityTypeID=3|StockFlowTypeID=2"},
    {"Activity", "ID=755|DefCode=CustomMonetaryStockRatio|Name_EN=Custom Monetary Stock Ratio|"
                 "ActivityClassificationID=4|ActivityTypeID=3|StockFlowTypeID=1"},
    {"Activity", "ID=756|DefCode=CustomNonMonetaryFlowRatio|Name_EN=Custom Non-monetary Flow Ratio|"
                 "ActivityClassificationID=4|ActivityTypeID=3|StockFlowTypeID=2"},
    {"Activity",
     "ID=757|DefCode=CustomNonMonetaryStockRatio|Name_EN=Custom Non-monetary Stock Ratio|"
     "ActivityClassificationID=4|ActivityTypeID=3|StockFlowTypeID=1"},
};

using TValues = QList<QPair<QString, QString>>;

// Splits one row text into name and value pairs, in the order they are written. In "ID=2|Code=Q"
// the first pass finds the end at 4 and the "=" at 2, which gives the name "ID" and a value of 4 -
// 2 - 1 = 1 byte, "2"; the next pass starts at 5. An empty text gives an empty list.
TValues ParseRow(const char* AValues) {
  // Read along the bytes: the names are ASCII, a value is UTF-8 up to the next "|".
  TValues values;
  for (const char* at = AValues;;) {
    const char* end = at;
    // Looking at single bytes cannot cut a letter such as "é" in two, because in UTF-8 the bytes
    // of a multi-byte character all lie outside ASCII and so never equal "|" or "=".
    while (*end && *end != '|')
      ++end;
    // Stops at the first "=", which is why a value may hold further ones.
    const char* equals = at;
    while (equals < end && *equals != '=')
      ++equals;
    // An entry without "=" or without a name before it is skipped, while one with an empty value
    // is kept as an empty text.
    if (equals > at && equals < end)
      values.append(
          {QString::fromLatin1(at, equals - at), QString::fromUtf8(equals + 1, end - equals - 1)});
    // Tested after the entry is taken, so the last one is not lost, and before the step to end +
    // 1, which would otherwise go past the terminating zero.
    if (!*end) break;
    at = end + 1;
  }
  return values;
}

// "msgActiveDateChanged" reads "Active Date Changed"; messages whose names say nothing of what
// they do are called by their work.
QString MessageCaption(const QString& AName) {
  // The keys are full message names with their "msg", since the lookup comes before the prefix is
  // cut off.
  static const QHash<QString, QString> byWork = {
      {QStringLiteral("msgDataItemMacroTask1"),
       QStringLiteral("Convert CSA Type via Previous Year")},
      {QStringLiteral("msgDataItemMacroTask2"),
       QStringLiteral("Convert CSA Type via Previous Year Differences")},
      {QStringLiteral("msgDataItemMacroTask3"), QStringLiteral("Copy Series from Item")},
  };
  if (const auto found = byWork.constFind(AName); found != byWork.constEnd()) return found.value();
  // The view only points into AName and copies nothing, which is enough because it is not used
  // after the call. A name without the prefix is read whole.
  const QStringView text =
      AName.startsWith(QLatin1String("msg")) ? QStringView(AName).mid(3) : QStringView(AName);
  // A space where a capital follows a small letter or a digit; a few hundred names are read at
  // the first start, so without a regular expression.
  // Written in place: at most one space comes before each character.
  QString caption(text.size() * 2, Qt::Uninitialized);
  QChar* out = caption.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    // Only a change from a small letter or digit to a capital opens a new word, so capitals in a
    // row stay together: "BackupDatabase" becomes "Backup Database", but "DataCSAType" becomes
    // "Data CSAType". The test for i > 0 keeps the look at the previous character inside the text.
    if (i > 0 && c >= u'A' && c <= u'Z') {
      const char16_t before = text.at(i - 1).unicode();
      if ((before >= u'a' && before <= u'z') || (before >= u'0' && before <= u'9'))
        *out++ = QLatin1Char(' ');
    }
    *out++ = QChar(c);
  }
  // Cuts off the part of the buffer that was never written. "BackupDatabase" has 14 characters and
  // gets a buffer of 28, of which 15 are used.
  caption.truncate(out - caption.constData());
  return caption;
}

// The rows a table ships with, in row order.
QList<TValues> RowsOf(const QString& ATableName) {
  QList<TValues> rows;
  // The rows of "Table" come from the schema itself, so they cannot fall out of step with it.
  // Their IDs are the numbers TProxy gives the names, and their type comes from Layouts.
  if (ATableName == QLatin1String("Table")) {
    for (const QString& name : TProxy::SchemaTableNames()) {
      const QString id = QString::number(TProxy::TableNameToID(name));
      rows.append({{QStringLiteral("ID"), id},
                   {QStringLiteral("Code"), name},
                   {QStringLiteral("DefCode"), name},
                   {QStringLiteral("Name_EN"), name},
                   {QString(TableField::TableTypeID), QString::number(ShippedTableType(name))}});
    }
    return rows;
  }
  // One row for each message ID in use, so a new message needs no entry in Rows. "Code" is not
  // among the values and stays unset.
  if (ATableName == QLatin1String("Message")) {
    for (const qint32 id : UsedMessageIDs()) {
      const QString name = MessageName(id);
      rows.append({{QStringLiteral("ID"), QString::number(id)},
                   {QStringLiteral("DefCode"), name},
                   {QStringLiteral("Name_EN"), MessageCaption(name)}});
    }
    return rows;
  }
  // Each table's rows, in row order, gathered once for all tables.
  static const QHash<QString, QList<const char*>> byTable = [] {
    QHash<QString, QList<const char*>> index;
    for (const TShippedRow& row : Rows)
      index[QLatin1String(row.Table)] << row.Values;
    return index;
  }();
  // A table without shipped rows gives an empty list, and its file then holds just the Defaults
  // row.
  for (const char* values : byTable.value(ATableName))
    rows.append(ParseRow(values));
  return rows;
}

// A name without a matching column is passed over silently, so a misspelt field in Rows shows up
// only as a column left unset.
void ShippedTablesSetColumn(TMemoryDataSet& ATable, const QString& AName, const QString& AValue) {
  if (TMemoryField* field = ATable.FieldByName(AName)) field->SetAsString(AValue);
}

} // namespace

// Gives -1 for a table without a layout, which is neither of the system types 0 and 1.
int ShippedTableType(const QString& ATableName) {
  const TTableLayout* layout = LayoutOf(ATableName);
  return layout ? layout->Type : -1;
}

QStringList ShippedTableNames(TLocalDatabase ADatabase) {
  // The schema and the layouts are fixed: each database's names are gathered once.
  const auto gather = [](bool ASystem) {
    QStringList names;
    for (const QString& name : TProxy::SchemaTableNames()) {
      const int type = ShippedTableType(name);
      // The user side takes whatever is not type 0 or 1, including the -1 of a table without a
      // layout, so each schema name lands in exactly one of the two lists.
      if (ASystem == (type == 0 || type == 1)) names << name;
    }
    return names;
  };
  // Both lists are filled at the first call, whichever database is asked for, and keep the order
  // of the schema. Later calls cost only a shared copy.
  static const QStringList system = gather(true);
  static const QStringList others = gather(false);
  return ADatabase == TLocalDatabase::System ? system : others;
}

// These are the same three names that Layouts gives type 3. The list is kept by hand, so a further
// table of that type is not included by itself.
bool IsServerNumberedTable(const QString& ATableName) {
  return ATableName == QLatin1String("User") || ATableName == QLatin1String("Division") ||
         ATableName == QLatin1String("Depot");
}

// The order of the columns is part of the contract: "ID" has to come first, because the code that
// fills the tables reaches it as field 0. "Frequency", of type 0, ends with "Modified"; "Theme",
// of type 2, has the two permission columns after it; "User", of type 3, has those as well but no
// codes or names. An unknown table gives an empty list.
QList<TShippedColumn> ShippedColumns(const QString& ATableName) {
  const TTableLayout* layout = LayoutOf(ATableName);
  if (!layout) return {};
  QList<TShippedColumn> columns;
  AppendColumn(columns, QStringLiteral("ID"), ftString, 20);
  // The account and depot tables keep the layout their readers know: no codes, no names.
  if (ATableName != QLatin1String("User") && ATableName != QLatin1String("Depot")) {
    AppendColumn(columns, QStringLiteral("Code"), ftString, 40);
    AppendColumn(columns, QStringLiteral("DefCode"), ftString, 40);
    for (const char* name : {"Name_EN", "Name_DE", "Name_FR"})
      AppendColumn(columns, QLatin1String(name), ftString, 200);
  }
  // The table's own columns come between the common ones, so adding one there moves "Modified" and
  // the permissions but not "ID".
  for (const TMemoryFieldDef& column : TableFieldColumns(ATableName))
    AppendColumn(columns, column.Name, column.DataType, column.Size);
  AppendColumn(columns, QStringLiteral("Modified"), ftDateTime, 0);
  // Types 2 and 3, the tables of the user database. The example's rows rely on "PermWrite" being
  // there to receive their write permission.
  if (layout->Type >= 2) {
    AppendColumn(columns, QStringLiteral("PermRead"), ftMemo, 0);
    AppendColumn(columns, QStringLiteral("PermWrite"), ftMemo, 0);
  }
  return columns;
}

// An empty result can mean that no table is missing or that the folder could not be made; only the
// text in AError tells them apart. That text is set on failure and not cleared on success, so the
// caller has to pass in an empty one.
std::vector<TShippedTable> MissingShippedTables(const QString& AFolder, TLocalDatabase ADatabase,
                                                QString* AError) {
  std::vector<TShippedTable> tables;
  // mkpath also makes the missing parent folders, so the data folder may lie several levels below
  // an existing one.
  if (!QFileInfo(AFolder).isDir() && !QDir().mkpath(AFolder)) {
    if (AError) *AError = QStringLiteral("Unable to create the folder ") + AFolder;
    return tables;
  }
  // Taken once, so that the shipped rows of all tables made in this call carry the same time.
  const TDateTime now = Now();
  // The folder is listed only for a table without a file of its exact name: at most starts every
  // table has one.
  std::optional<QStringList> files;
  const QDir folder(AFolder);
  for (const QString& table : ShippedTableNames(ADatabase)) {
    // The file of the exact name, looked at once.
    if (QFileInfo::exists(folder.filePath(table + QStringLiteral(".xml")))) continue;
    // The listing is read for the first table that needs it and kept for the others, as nothing is
    // written to the folder inside this loop.
    if (!files) files = QDir(AFolder).entryList(QDir::Files);
    // TableFileIn picks the path from the listing. If a file is there, the table exists under a
    // name other than the exact one and is left alone; otherwise the same path becomes the target
    // of the new table.
    const QString file = TableFileIn(AFolder, table, *files);
    if (QFileInfo::exists(file)) continue;
    auto data = std::make_unique<TMemoryDataSet>();
    for (const TShippedColumn& column : ShippedColumns(table))
      data->AddFieldDef(column.Name, column.Type, column.Size);
    const QList<TValues> rows = RowsOf(table);
    // The Defaults row carries the counter: the highest shipped number, so new IDs follow it.
    int counter = 0;
    // Takes the highest ID and not the number of rows: "ReportClass" has three rows with the IDs 2
    // to 4 and gets 4, "Activity" gets 757. Without rows the counter stays 0.
    for (const TValues& row : rows)
      for (const auto& [name, value] : row)
        if (name == QLatin1String("ID")) counter = std::max(counter, value.toInt());
    // The Defaults row goes in ahead of the shipped rows. Its ID holds the counter in encoded
    // form, which ShippedExample later decodes and raises when its own rows go beyond it. The
    // other fields are left unset, "Modified" included.
    data->Append();
    data->Fields(0)->SetAsString(
        TVirtualRecordTable::EncodeDefaultRecordID(QString::number(counter)));
    data->Post();
    for (const TValues& row : rows) {
      data->Append();
      for (const auto& [name, value] : row)
        ShippedTablesSetColumn(*data, name, value);
      // Set after the row's own values, so the time of making the table wins over any "Modified"
      // in them.
      if (TMemoryField* modified = data->FieldByName(QStringLiteral("Modified")))
        modified->SetAsDateTime(now);
      data->Post();
    }
    // The data set moves into the result, which owns it from here on; the caller may still change
    // it through the entry until the tables are written.
    tables.push_back({table, file, std::move(data)});
  }
  return tables;
}

// Works in three steps: turn every table into text, stop if one of them failed, then commit the
// batch. Returns an empty text on success, else a message that begins with the file concerned.
// Names are appended to AWritten, which may be null and is not emptied first.
QString WriteShippedTables(const std::vector<TShippedTable>& ATables, QStringList* AWritten) {
  // A new data folder takes some ninety tables at the first start, while the window waits: they
  // are turned into text side by side, each going to its file as soon as it is made, and take
  // their names in their order once all are on the disk.
  const std::size_t count = ATables.size();
  std::vector<QString> errors(count);
  // One char for each table and not vector<bool>, which packs its flags into shared bytes: two
  // threads setting neighbouring flags would then race. Separate elements of this vector, like
  // those of errors, can be written side by side without a lock.
  std::vector<char> made(count, 0);
  // The batch has one place for each table, addressed by its index, so the order does not depend
  // on which thread finishes first.
  TAtomicFileBatch batch{qsizetype(count)};
  std::atomic<std::size_t> next{0};
  const auto saveTables = [&] {
    // The atomic increment hands each index to just one thread, and a quick thread takes more
    // tables than a slow one. Threads that find nothing left push the counter beyond count, which
    // does no harm because the value is compared before it is used.
    for (std::size_t i = next++; i < count; i = next++) {
      const QByteArray text = ATables[i].Data->SaveToXML(&errors[i]);
      // An empty text marks a failed save. Such a table is not passed to the batch, and its flag
      // stops the commit further down.
      made[i] = !text.isEmpty();
      if (made[i]) batch.Write(qsizetype(i), ATables[i].FileName, text);
    }
  };
  // At most three helpers, and no more than one for every eight tables. With 8 cores, 90 tables
  // give min(3, 11) = 3 and 10 tables give min(3, 1) = 1; with fewer than 8 tables or on a single
  // core there is none.
  const std::size_t helpers =
      std::min<std::size_t>(std::size_t(std::clamp(ParallelCores() - 1, 0, 3)), count / 8);
  // The loop below reads made and errors without a lock, so this call may return only when all
  // threads are through. The lambda also refers to locals of this function, which must outlive its
  // last run.
  RunShared(int(helpers), saveTables);
  for (std::size_t i = 0; i < count; ++i) {
    const TShippedTable& table = ATables[i];
    // Leaves before Commit, so one table that cannot be turned into text keeps all of them from
    // taking their names, and AWritten gains nothing. When several failed, the first in table
    // order is reported.
    if (!made[i])
      return table.FileName + QStringLiteral(": Unable to save ") + table.FileName +
             QStringLiteral(": ") +
             (errors[i].isEmpty() ? QStringLiteral("not written") : errors[i]);
  }
  QString error;
  qsizetype failed = 0;
  qsizetype written = 0;
  const bool ok = batch.Commit(&error, &failed, &written);
  // Runs on failure too, because the tables before written are already in place. If three tables
  // stop with written at 2, the first two names are appended although the function returns an
  // error.
  if (AWritten)
    for (qsizetype i = 0; i < written; ++i)
      *AWritten << ATables.at(std::size_t(i)).Name;
  if (ok) return {};
  const QString file = ATables.at(std::size_t(failed)).FileName;
  return file + QStringLiteral(": Unable to save ") + file + QStringLiteral(": ") + error;
}

// Can be run again on the same folder: tables that have their file are skipped, so a run after a
// partial failure makes only what is still absent.
QString InstallShippedTables(const QString& AFolder, TLocalDatabase ADatabase,
                             QStringList* AWritten) {
  QString error;
  const std::vector<TShippedTable> tables = MissingShippedTables(AFolder, ADatabase, &error);
  // The error decides here and not the empty list, since a folder that lacks nothing gives an
  // empty list too.
  return error.isEmpty() ? WriteShippedTables(tables, AWritten) : error;
}
