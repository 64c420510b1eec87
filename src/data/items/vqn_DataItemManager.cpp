/*
 * Keeps the agents of the "DataItem" table: it makes and lists them, composes the captions of
 * their records and lets the theme manager decide which items may be compiled. The caption
 * settings are slots whose values SlotValueChangedBasic copies into fields; ComposeItemCaption,
 * which the definition proxy calls back, reads those fields and not the slots. ComposeIdentity
 * registers the manager for Instance and CreateObjects hooks it to the proxy; the destructor
 * undoes both. An announced or adopted item is also offered to the theme chosen in the default
 * tool.
 */
#include "data/items/vqn_DataItemManager.h"

#include <QAction>
#include <QPointer>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/themes/vqn_ThemeManager.h"
#include "storage/vqn_Agents_LocalProxy.h"
#include "storage/vqn_Agents_Proxy.h"

namespace {

// Shared by the header made in AddConfigureSlots and the section test in SlotValueChangedLogic; if
// the two differed, changed settings would no longer refresh the captions.
const QString SectionCaptionElements = QStringLiteral("Header Caption Elements");

// The QPointer turns nil by itself when its manager is destroyed, so Instance cannot return a
// dangling pointer.
QPointer<TDataItemManager>& Current() {
  static QPointer<TDataItemManager> current;
  return current;
}

// Nil when the table is not there or the ID is empty; callers must test the result.
const TRecord* RecordOf(const QString& ATable, const QString& AID) {
  const TRecordList* records = MetadataRecords(ATable);
  return records && !AID.isEmpty() ? records->GetByID(AID) : nullptr;
}

// An empty part changes nothing, so no separator is left dangling: "Net" and "Households" with ",
// " give "Net, Households", while "Net" and an empty part stay "Net".
void Append(QString& AText, const QString& APart, const QString& ASeparator) {
  if (APart.isEmpty()) return;
  if (!AText.isEmpty()) AText += ASeparator;
  AText += APart;
}

// The part of a pair of classification fields: written unless the first is there, is the
// default and has no different second; ".." stands for a missing code or name. An item that is
// not classified by the pair at all gets no part: otherwise every caption would end in "..".
QString PairPart(const TRecord* AItem, const QString& ATable, const QString& AField1,
                 const QString& AField2, const QString& ADefaultID, bool ACodes) {
  // Tests the raw field values, not the records found: an ID that is set but has no record passes
  // on and shows as "..".
  if (AItem->StrValuesByName(AField1).isEmpty() && AItem->StrValuesByName(AField2).isEmpty())
    return {};
  const TRecord* first = RecordOf(ATable, AItem->StrValuesByName(AField1));
  const TRecord* second = RecordOf(ATable, AItem->StrValuesByName(AField2));
  // Compares record pointers. A second field that is empty, unknown or the same record as the
  // first adds nothing.
  const bool differs = second && second != first;
  // With default DE, the pair DE and DE gives no part, but DE and FR gives "DE:FR". A missing
  // first with second FR gives "..:FR".
  if (first && !differs && first->ID() == ADefaultID) return {};
  const auto text = [ACodes](const TRecord* ARecord) {
    const QString value = !ARecord ? QString()
                          : ACodes ? ARecord->Code()
                                   : ARecord->MLValue(QStringLiteral("Name"), true);
    return value.isEmpty() ? QStringLiteral("..") : value;
  };
  QString part = text(first);
  if (differs) part += QLatin1Char(':') + text(second);
  return part;
}

} // namespace

const TAgentClass* TDataItemManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TDataItemManager, TAgentManager>();
  return cls;
}

TDataItemManager::TDataItemManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TDataItemManager::~TDataItemManager() {
  // Another manager may have become the current one since; only this one's own registration is
  // cleared.
  if (Current() == this) Current() = nullptr;
  // The handler holds a bare pointer to this manager, so it must come off the proxy; a caption
  // asked for later would call into a destroyed object.
  if (auto* proxy = dynamic_cast<TProxy*>(FDefProxy.Get())) proxy->SetOnGetRecordCaption({});
}

TDataItemManager* TDataItemManager::Instance() {
  return Current().data();
}

// Instance finds the manager from here on; a later manager that runs this replaces it.
void TDataItemManager::ComposeIdentity() {
  TAgentManager::ComposeIdentity();
  FName = QStringLiteral("Data Item Manager");
  FCategoryCaption = QStringLiteral("Data Item");
  Current() = this;
}

void TDataItemManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  FDefTable = QStringLiteral("DataItem");
  FRootClass = TDataItem::StaticAgentClass();
}

void TDataItemManager::CreateObjects() {
  TAgentManager::CreateObjects();
  // A definition store that is not a TProxy gets no handler, and its captions are not composed
  // here.
  if (auto* proxy = dynamic_cast<TProxy*>(FDefProxy.Get()))
    proxy->SetOnGetRecordCaption(
        [this](const TRecord* ARecord) { return ComposeItemCaption(ARecord); });
}

// The list is told not to own its agents. GetDataItems relies on its type being TDataItemList.
void TDataItemManager::CreateAgentList() {
  FAgents = std::make_unique<TDataItemList>(false, FDefProxy.Get());
}

TAgent* TDataItemManager::CreateAgent(TRecord* ADefinition) {
  return ::MakeAgent<TDataItem>(DefinitionArgs(ADefinition));
}

void TDataItemManager::CompileAgents(TRecordList* ARecords) {
  // Each item made looks for its series locators: through one index rather than a search of the
  // whole table each, which would grow with the square of their number.
  const TLocatorIndexScope locators;
  // The index lives until this call returns, which is why the scope is a named local; the locator
  // table must not change meanwhile.
  TAgentManager::CompileAgents(ARecords);
}

// Nil as long as there is no list; ItemExists allows for that.
TDataItemList* TDataItemManager::GetDataItems() const {
  return dynamic_cast<TDataItemList*>(FAgents.get());
}

void TDataItemManager::BuildExchangeTables() {
  TAgentManager::BuildExchangeTables();
  // The inherited call may have listed a table already; the test keeps it from appearing twice.
  for (const QString& table : {QStringLiteral("Account"), QStringLiteral("SeriesLocator")})
    if (!FExchangeTableNames.contains(table)) FExchangeTableNames << table;
}

void TDataItemManager::AddConfigureSlots() {
  TAgentManager::AddConfigureSlots();
  FSlots->AddSlotHeader(SectionCaptionElements, QStringLiteral("Caption Elements"));
  const struct {
    const char* Flag;
    const char* FlagCaption;
    const char* Default;
    const char* DefaultCaption;
    const char* Table;
  } elements[] = {
      {"Caption Elements Area", "Area", "Caption Elements Default Area", "Default Area", "Area"},
      {"Caption Elements Concept", "Concept", "Caption Elements Default Concept", "Default Concept",
       "Concept"},
      {"Caption Elements Sector", "Sector", "Caption Elements Default Sector", "Default Sector",
       "Sector"},
      {"Caption Elements Industry", "Industry", "Caption Elements Default Industry",
       "Default Industry", "Industry"},
      {"Caption Elements Side", "Side", nullptr, nullptr, nullptr},
  };
  // The first row makes the switch "Caption Elements Area" and the list "Caption Elements Default
  // Area", filled from the "Area" table. SlotValueChangedBasic compares against the same names, so
  // a renamed slot must be changed in both places.
  for (const auto& element : elements) {
    FSlots->AddSlotBoolean(QLatin1String(element.Flag), QLatin1String(element.FlagCaption), true,
                           true);
    // Side has no default, so it gets only the switch.
    if (element.Default)
      FSlots->AddSlotSelectList(QLatin1String(element.Default),
                                QLatin1String(element.DefaultCaption),
                                MetadataRecords(QLatin1String(element.Table)), QString(), true);
  }
}

// A slot with any other name leaves the caption fields as they are.
void TDataItemManager::SlotValueChangedBasic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedBasic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == QLatin1String("Caption Elements Area"))
    FAreaInCaption = ASlot->VBoolean();
  else if (name == QLatin1String("Caption Elements Concept"))
    FConceptInCaption = ASlot->VBoolean();
  else if (name == QLatin1String("Caption Elements Sector"))
    FSectorInCaption = ASlot->VBoolean();
  else if (name == QLatin1String("Caption Elements Industry"))
    FIndustryInCaption = ASlot->VBoolean();
  else if (name == QLatin1String("Caption Elements Side"))
    FSideInCaption = ASlot->VBoolean();
  else if (name == QLatin1String("Caption Elements Default Area"))
    FDefaultAreaID = ASlot->Value();
  else if (name == QLatin1String("Caption Elements Default Concept"))
    FDefaultConceptID = ASlot->Value();
  else if (name == QLatin1String("Caption Elements Default Sector"))
    FDefaultSectorID = ASlot->Value();
  else if (name == QLatin1String("Caption Elements Default Industry"))
    FDefaultIndustryID = ASlot->Value();
}

// The refreshed captions are composed from the fields, so SlotValueChangedBasic must have stored
// the new value before this message is handled.
void TDataItemManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedLogic(ASlot);
  if (!ASlot || !ASlot->IsSection(SectionCaptionElements)) return;
  if (auto* store = dynamic_cast<QObject*>(FDefProxy.Get()))
    FMessenger->Send(msgRefreshCaptions, store);
}

// Area code DE, side code A, name Income, concept Net and sector Households give "DE A Income,
// Net, Households": area and side go before the name, the rest after it.
QString TDataItemManager::ComposeItemCaption(const TRecord* ARecord) const {
  if (!ARecord) return {};
  QString prefix;
  QString suffix;
  if (FAreaInCaption)
    prefix = PairPart(ARecord, QStringLiteral("Area"), DataItemField::Area1ID,
                      DataItemField::Area2ID, FDefaultAreaID, true);
  // The concept is a single field, so a missing or default one is left out and never shown as
  // "..".
  if (FConceptInCaption) {
    const TRecord* conceptRecord =
        RecordOf(QStringLiteral("Concept"), ARecord->StrValuesByName(DataItemField::ConceptID));
    if (conceptRecord && conceptRecord->ID() != FDefaultConceptID)
      Append(suffix, conceptRecord->MLValue(QStringLiteral("Name"), true), QStringLiteral(", "));
  }
  if (FSectorInCaption)
    Append(suffix,
           PairPart(ARecord, QStringLiteral("Sector"), DataItemField::Sector1ID,
                    DataItemField::Sector2ID, FDefaultSectorID, false),
           QStringLiteral(", "));
  if (FIndustryInCaption)
    Append(suffix,
           PairPart(ARecord, QStringLiteral("Industry"), DataItemField::Industry1ID,
                    DataItemField::Industry2ID, FDefaultIndustryID, false),
           QStringLiteral(", "));
  if (FSideInCaption)
    if (const TRecord* side =
            RecordOf(QStringLiteral("Side"), ARecord->StrValuesByName(DataItemField::SideID)))
      Append(prefix, side->Code(), QStringLiteral(" "));
  // The space and the comma towards the name are added only to a part that has text; a record
  // without any elements shows its bare name.
  if (!prefix.isEmpty()) prefix += QLatin1Char(' ');
  if (!suffix.isEmpty()) suffix.prepend(QStringLiteral(", "));
  QString middle = ARecord->MLValue(QStringLiteral("Name"), true);
  // An item without a name of its own takes that of its activity, and failing that the record's
  // Name().
  if (middle.isEmpty())
    if (const TRecord* activity = RecordOf(QStringLiteral("Activity"),
                                           ARecord->StrValuesByName(DataItemField::ActivityID)))
      middle = activity->MLValue(QStringLiteral("Name"), true);
  if (middle.isEmpty()) middle = ARecord->Name();
  return prefix + middle + suffix;
}

// Searches the items in the list, not the table: a definition without an agent is not found.
// Without a list the answer is false.
bool TDataItemManager::ItemExists(const QString& ADefinitionField,
                                  const QString& AFieldValue) const {
  const TDataItemList* items = GetDataItems();
  for (qsizetype i = 0; items && i < items->Count(); ++i) {
    const TAgent* item = items->GetAgent(i);
    const TRecord* definition = item ? item->Definition() : nullptr;
    if (definition && SameFieldValue(definition->ValuesByName(ADefinitionField), AFieldValue))
      return true;
  }
  return false;
}

bool TDataItemManager::CanCompile() {
  return TThemeManager::Instance() != nullptr;
}

// Without a theme manager no item is compilable; otherwise it must be active in the themes.
bool TDataItemManager::IsCompilable(const QString& AID) {
  const TThemeManager* themes = TThemeManager::Instance();
  return themes && themes->IsActiveItem(AID);
}

void TDataItemManager::AgentsChanged() {
  TAgentManager::AgentsChanged();
  // Changes made before the manager is finalized are not passed on to the network.
  if (Finalized()) QueueForAll(msgNetworkChanged);
}

void TDataItemManager::AnnounceAgent(TAgent* AAgent) {
  // Declared first so that it spans both the inherited step and the theme's change, as in
  // AdoptAgent.
  const TTableSaveGroup together;
  TAgentManager::AnnounceAgent(AAgent);
  IncludeInDefaultTheme(AAgent);
}

void TDataItemManager::AdoptAgent(TAgent* AAgent) {
  // The item and the theme that takes it in reach the disk in one step: a program killed in
  // between would leave the item saved outside every theme.
  const TTableSaveGroup together;
  TAgentManager::AdoptAgent(AAgent);
  IncludeInDefaultTheme(AAgent);
}

// The default tool's "Theme" slot holds the definition ID of a theme, whose agent is then asked by
// message to take the item in by its ID. Nothing happens while the manager is being created or
// when the tool, the slot or the theme's agent is absent.
void TDataItemManager::IncludeInDefaultTheme(const TAgent* AAgent) {
  const auto* defaults = dynamic_cast<const TAgent*>(Services().DefaultTool);
  const TThemeManager* themes = TThemeManager::Instance();
  if (Creating() || !AAgent || !defaults || !themes) return;
  const TSlot* theme = defaults->Slots()->GetSlotByName(QStringLiteral("Theme"));
  TAgent* agent = theme ? themes->Agents()->GetByDefinitionID(theme->Value()) : nullptr;
  if (agent) FMessenger->Send(msgIncludeAgent, agent, 1, 0, nullptr, AAgent->ID());
}

void TDataItemManager::UpdateCounts() {
  TAgentManager::UpdateCounts();
  QAction* status = StatusAction();
  if (!status) return;
  const TSlot* agents = SlotByName(QStringLiteral("Agent Count"));
  const TSlot* definitions = SlotByName(QStringLiteral("Definition Count"));
  // With 120 agents and 450 definitions the status reads "120 (450)"; a missing slot counts as 0.
  status->setText((agents ? agents->Value() : QStringLiteral("0")) + QStringLiteral(" (") +
                  (definitions ? definitions->Value() : QStringLiteral("0")) + QLatin1Char(')'));
  status->setToolTip(QStringLiteral("Number of compiled (available) items"));
}
