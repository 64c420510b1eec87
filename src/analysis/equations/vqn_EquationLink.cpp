/*
 * Keeps an equation as a list of term blocks, block 0 being the left-hand side and the later ones
 * the right-hand side, and derives the link's target and origin items from them. The editing
 * messages pass through EditBlocks, which takes the block slots away, changes the blocks, builds
 * the slots again and then derives the roles. Changes made in a slot arrive in
 * SlotValueChangedLogic, which updates dependent slots, often by writing further slots whose own
 * rules then run. The slot queries at the end decide from equation type, scope and term function
 * what can be edited and how it is labelled. A resolver of item codes answers for series codes
 * when the container's model manager does not.
 */
#include "analysis/equations/vqn_EquationLink.h"

#include <algorithm>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

namespace ES = EquationSlot;

namespace {

const QString SlotTarget = QStringLiteral("Target");
const QString SlotOrigins = QStringLiteral("Origins");
const QString SlotActiveOrigin = QStringLiteral("Active Origin");

// "ActivityTypeID" of values and of prices; "DeflatorTypeID" of an item deflated by its own prices.
constexpr int ActivityTypeValue = 0;
constexpr int ActivityTypePrice = 2;
constexpr int DeflatorTypeGeneric = 1;

// Null for an empty ID, for a missing table and for an unknown ID alike, so callers need one test
// only.
const TRecord* ItemRecord(const QString& AItemID) {
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  return items && !AItemID.isEmpty() ? items->GetByID(AItemID) : nullptr;
}

// The activity type of a "DataItem" record; false without record or activity.
bool ActivityTypeOf(const TRecord* AItem, int& AActivityType) {
  const TRecordList* activities = MetadataRecords(QStringLiteral("Activity"));
  const TRecord* activity =
      AItem && activities ? activities->GetByID(AItem->StrValuesByName(DataItemField::ActivityID))
                          : nullptr;
  if (!activity) return false;
  AActivityType = activity->IntValuesByName(ActivityField::ActivityTypeID);
  return true;
}

// A linear search that ignores case; among records whose codes differ only in case the first in
// the table wins. A missing table ends the loop at once and gives null.
const TRecord* ItemRecordByCode(const QString& ACode) {
  const TRecordList* items = MetadataRecords(QStringLiteral("DataItem"));
  for (qsizetype i = 0; items && i < items->Count(); ++i)
    if (const TRecord* record = items->Records(i);
        record && record->Code().compare(ACode, Qt::CaseInsensitive) == 0)
      return record;
  return nullptr;
}

// Codes of "DataItem" records, read as the model programs write them: the code itself, "jp" and
// the code for prices, the code with "r" before its first "_" (or at its end) for volumes. The
// ZAV model answers with it, and an equation link while no model class answers for the codes.
class TItemCodeResolver : public ISeriesCodeResolver {
public:
  // The readings are tried in a fixed order: the code as it stands, then the price form, then the
  // volume form. An item whose own code begins with "jp" or ends in "r" is therefore found as
  // itself. If only an item "gdp_us" exists, "jpgdp_us" gives it as a price and "gdpr_us" as a
  // volume.
  bool StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                     QString& AItemID, int& ASeriesType) const override {
    // Type and item ID are reset before the first test, so a false result leaves volume and an
    // empty ID behind; AResidualCode is written only on success.
    ASeriesType = SeriesTypeVolume;
    AItemID.clear();
    if (ASeriesCode.isEmpty()) return false;
    if (const TRecord* record = ItemRecordByCode(ASeriesCode)) {
      // An item whose series the program cannot type names none.
      int timeDataType = 0;
      // The search ends here: an exact match that cannot be typed is not tried again as a price or
      // volume code.
      if (!TDataItem::ItemToTimeDataType(record, timeDataType)) return false;
      AResidualCode = ASeriesCode;
      AItemID = record->ID();
      // Time data type 1 counts as nominal here; the other types take the default series type that
      // belongs to them.
      ASeriesType =
          timeDataType == 1 ? SeriesTypeNominal : TimeDataTypeToDefSeriesType(timeDataType);
      return true;
    }
    // The price and volume forms give back a lower-case residual code, while an exact match above
    // gives back the code as it was written.
    const QString code = ASeriesCode.toLower();
    // "jp" alone is no price code: an item without code must not answer for it.
    if (code.size() > 2 && code.startsWith(QLatin1String("jp")))
      if (const TRecord* record = ItemRecordByCode(code.mid(2))) {
        AResidualCode = code.mid(2);
        AItemID = record->ID();
        ASeriesType = SeriesTypePrice;
        return true;
      }
    // Also reached by a code with "jp" whose rest names no item. With an item "jp" and none called
    // "r", "jpr" fails as a price of "r" and is then read as the volume of "jp".
    const QString residual = TEquationLink::VolumeItemCode(code);
    if (residual.isEmpty()) return false;
    if (const TRecord* record = ItemRecordByCode(residual)) {
      AResidualCode = residual;
      AItemID = record->ID();
      ASeriesType = SeriesTypeVolume;
      return true;
    }
    return false;
  }
};

// One shared instance, built at the first call and kept until the program ends, so the pointer
// that SeriesCodeResolver hands out outlives the links that use it.
const TItemCodeResolver& ItemCodeResolver() {
  static const TItemCodeResolver resolver;
  return resolver;
}

// The block slots that only affect how a term is drawn. A change to one sends a view message and
// leaves the equation's terms and roles as they are.
bool IsChartSlot(const QString& AName) {
  return AName == TermSlot::ChartCSAType || AName == TermSlot::ChartSeriesType ||
         AName == TermSlot::ChartDisplayType || AName == TermSlot::ChartType ||
         AName == TermSlot::ChartLeftAxis;
}

// Registered with the program's classes as the library loads, ahead of any stand-in of the
// same name, so that the data-link manager makes equation links of class 1.
[[maybe_unused]] const TAgentClass* const RegisteredClass = TEquationLink::StaticAgentClass();

} // namespace

// ---- TEquationLink ----

const TAgentClass* TEquationLink::StaticAgentClass() {
  // The static local makes the registration happen once, whichever caller comes first; later calls
  // get the same class pointer.
  static const TAgentClass* cls =
      RegisterAgentClass<TEquationLink, TLinkAgent>([](qint32 AMessageID) {
        return AMessageID == msgAggregate || AMessageID == msgDisaggregate;
      });
  return cls;
}

TEquationLink::TEquationLink(const TAgentCreateArgs& AArgs)
    : TLinkAgent(AArgs), FModelNumberFormat(QLocale::c()) {
  // With the C locale and no group separator, 1234.5 is written as "1234.5" whatever the user's
  // regional settings are; a comma inside a number could be taken for a separator.
  FModelNumberFormat.setNumberOptions(QLocale::OmitGroupSeparator);
}

TEquationLink::~TEquationLink() = default;

void TEquationLink::InitializeProperties() {
  TLinkAgent::InitializeProperties();
  // Set after the base call, so that a value given there cannot replace it.
  FCanRefresh = true;
}

void TEquationLink::CreateObjects() {
  TLinkAgent::CreateObjects();
  FPatchParams = std::make_unique<TTimeDataPatchParams>();
}

void TEquationLink::CreateSlots() {
  // Must come first: the loop below looks up Target and Origins by name, and a slot that does not
  // exist yet would be passed over in silence.
  TLinkAgent::CreateSlots();
  // Target and origins follow from the blocks; they are not kept.
  for (const QString& name : {SlotTarget, SlotOrigins})
    if (TSlot* slot = SlotByName(name)) slot->SetInitSavable(false);
  // Starting value taken from the slot of the same name in the defaults tool. Without the tool,
  // its slots or that slot it is 0. It is read once, while the slots are created, so a later
  // change of the defaults does not reach this link.
  const auto defaultsValue = [](const QString& AName) {
    const auto* defaults = dynamic_cast<const TAgent*>(Services().DefaultTool);
    const TSlot* slot =
        defaults && defaults->Slots() ? defaults->Slots()->GetSlotByName(AName) : nullptr;
    return slot ? slot->VIDInt() : 0;
  };
  const auto records = [](const char* ATable) { return MetadataRecords(QLatin1String(ATable)); };
  FSlots->AddSlotHeader(QStringLiteral("Header Configure"), QStringLiteral("Configure"));
  FSlots->AddSlotBoolean(ES::ShowItems, QStringLiteral("Show Available Regressors"), false, true);
  // The starting values of type, scope, function type, cointegration method, parameter vector and
  // default display type are repeated as fallbacks in the getters, which use them when the slot is
  // missing. Change both places together.
  FSlots->AddSlotSelectListID(ES::Type, ES::Type, records("EquationType"), EquationTypeIdentity,
                              true);
  FSlots->AddSlotSelectListID(ES::Scope, ES::Scope, records("EquationScope"), 3, true);
  FSlots->AddSlotSelectListID(ES::TotalFunctionType, QStringLiteral("Function Type"),
                              records("FunctionType"), FunctionTypeSum, true);
  FSlots->AddSlotBoolean(ES::ErrorCorrection, ES::ErrorCorrection, false, true);
  FSlots->AddSlotSelectListID(ES::CointegrationMethod, QStringLiteral("Cointegration Method"),
                              records("CointegrationMethod"), 1, true);
  FSlots->AddSlotBoolean(ES::LongRun, QStringLiteral("Long run"), false, true);
  FSlots->AddSlotText(ES::ParameterVectorName, QStringLiteral("Parameter Vector Name"),
                      QStringLiteral("C"), true);
  FSlots->AddSlotBoolean(ES::DLogs, ES::DLogs, false, true);
  FSlots->AddSlotBoolean(ES::DefaultLogarithm, QStringLiteral("Default Logarithm"), false, true);
  FSlots->AddSlotSelectListID(ES::DefaultDisplayType, QStringLiteral("Default Display Type"),
                              records("DisplayType"), 0, true);
  FSlots->AddSlotHeader(QStringLiteral("Header Chart View"), QStringLiteral("View"));
  FSlots->AddSlotSelectListID(ES::ActiveFrequency, QStringLiteral("Frequency"),
                              records("Frequency"), defaultsValue(ES::ActiveFrequency), true);
  FSlots->AddSlotSelectListID(ES::ActiveCSAType, QStringLiteral("CSA Type"), records("CSAType"),
                              defaultsValue(ES::ActiveCSAType), true);
  FSlots->AddSlotSelectListID(ES::ActiveSeriesType, QStringLiteral("Series Type"),
                              records("SeriesType"), SeriesTypeVolume, true);
  FSlots->AddSlotSelectListID(ES::ActiveDisplayType, QStringLiteral("Display Type"),
                              records("DisplayType"), DisplayTypeIndex, true);
  FSlots->AddSlotHeader(ES::Regressand, ES::Regressand);
  FSlots->AddSlotHeader(ES::Regressors, ES::Regressors);
}

// TermBlocks() finds the equation's terms by casting to this list class; with another class here
// it would return null and the editing and derivation methods would do nothing.
std::unique_ptr<TSlotBlockList> TEquationLink::CreateSlotBlockList() {
  return std::make_unique<TTermBlockList>(this, this);
}

// AddConfiguredBlock and the term handlers cast what AddBlock returns to TTermBlock without a
// check, so the blocks made here must stay of that class or derive from it.
std::unique_ptr<TSlotBlock> TEquationLink::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TTermBlock>(AOwner, AIndex);
}

void TEquationLink::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  const auto add = [this](qint32 AID, void (TEquationLink::*AHandler)(TAgentMessage&)) {
    // The cast turns a pointer to a member of this class into one to a member of TAgent. The
    // language allows that, but the handler may then be called only on an object that really is a
    // TEquationLink.
    AddTask(AID, static_cast<THandler>(AHandler));
  };
  add(msgEquationTermAdd, &TEquationLink::Response_EquationTermAdd);
  add(msgAddEndogenousRegressor, &TEquationLink::Response_AddEndogenousRegressor);
  add(msgEquationTermAddProd, &TEquationLink::Response_EquationTermAddProd);
  add(msgEquationTermAddSum, &TEquationLink::Response_EquationTermAddSum);
  add(msgEquationTermAddFunction, &TEquationLink::Response_EquationTermAddFunction);
  add(msgConfigureTerm, &TEquationLink::Response_ConfigureTerm);
  add(msgEquationTermEdit, &TEquationLink::Response_EquationTermEdit);
  add(msgEquationCommand, &TEquationLink::Response_EquationCommand);
  TLinkAgent::RegisterTaskEvents();
}

void TEquationLink::UpdateSystemName() {
  if (!FDefinition) return;
  TSlot* slot = SlotByName(QStringLiteral("SYSTEM Name"));
  if (!slot) return;
  // While the link is being created the name is written without running the slot's change rules.
  // LogicOn below is called in both cases, which leaves the rules active afterwards.
  if (FCreating) slot->LogicOff();
  // The prefix tells long-run equations from the others: the caption "Cons" gives "eql_Cons" with
  // the long-run flag and "eq_Cons" without it. The ES::LongRun rule calls this method again for
  // that reason.
  slot->SetValue((LongRun() ? QStringLiteral("eql_") : QStringLiteral("eq_")) +
                 FDefinition->Caption());
  slot->LogicOn();
}

void TEquationLink::Refresh() {
  // The base refresh comes first, so that views told of rebuilt data read the new state.
  TLinkAgent::Refresh();
  MessageToGUI(msgTimeDataRebuilt);
}

void TEquationLink::Response_TimeSpanChanged(TAgentMessage& AMessage) {
  // The link adapts itself before the message goes on to its views with the same options and
  // texts.
  TLinkAgent::Response_TimeSpanChanged(AMessage);
  MessageToGUI(msgTimeSpanChanged, AMessage.Option1, AMessage.Option2, AMessage.Tag, AMessage.Text1,
               AMessage.Text2);
}

// ---- properties ----

TTermBlockList* TEquationLink::TermBlocks() const {
  // Null while there is no block list or when it is of another class; the methods below test for
  // it before they use the terms.
  return dynamic_cast<TTermBlockList*>(SlotBlocks());
}

TDataItem* TEquationLink::GetOriginItem(int AIndex) const {
  // An index outside the list and an agent that is no data item both give null.
  const TAgentList* origins = Origins();
  return origins && AIndex >= 0 && AIndex < origins->Count()
             ? dynamic_cast<TDataItem*>(origins->GetAgent(AIndex))
             : nullptr;
}

QString TEquationLink::EndogSeriesCode() const {
  const TTermBlockList* blocks = TermBlocks();
  const TTermBlock* lhs = blocks ? blocks->LHSBlock() : nullptr;
  return lhs ? lhs->SeriesCode() : QString();
}

QString TEquationLink::EquationName() const {
  const TTermBlockList* blocks = TermBlocks();
  return blocks ? blocks->EquationName() : QString();
}

QString TEquationLink::ResidualName() const {
  const TTermBlockList* blocks = TermBlocks();
  return blocks ? blocks->ResidualName() : QString();
}

QString TEquationLink::SourceCode() {
  TTermBlockList* blocks = TermBlocks();
  if (!blocks) return {};
  // The text is brought up to date at each call, so it follows edits made since the last one; this
  // is why the method is not const.
  blocks->UpdateSourceCode();
  return blocks->SourceCode();
}

int TEquationLink::SeriesTypeByItemID(const QString& AItemID) const {
  const TTermBlockList* blocks = TermBlocks();
  // An item that no term names counts as volume, the same default as in SeriesType and
  // DefaultSeriesTypeOf.
  const TTermBlock* block = blocks ? blocks->GetByItemID(AItemID) : nullptr;
  return block ? block->SeriesType() : SeriesTypeVolume;
}

bool TEquationLink::IsLongRunComponent(const TEquationLink* ALink) const {
  const TRecord* definition = ALink ? ALink->Definition() : nullptr;
  const TTermBlockList* blocks = TermBlocks();
  // The item ID of a residual term is the definition ID of another link and not that of a data
  // item, which is why it is compared with ALink's definition.
  if (!definition || !blocks) return false;
  for (int i = 0; i < blocks->Count(); ++i)
    if (const TTermBlock* block = blocks->GetTermBlock(i);
        block->FunctionType() == FunctionTypeResid && block->ItemID() == definition->ID())
      return true;
  return false;
}

int TEquationLink::DefaultSeriesTypeOf(const QString& AItemID) {
  const TRecord* item = ItemRecord(AItemID);
  int activityType = 0;
  // Without a record or an activity the answer is volume. An item of values with deflator type 0
  // is nominal and with another deflator type volume; an item of prices is price; other activity
  // types are volume.
  if (!item || !ActivityTypeOf(item, activityType)) return SeriesTypeVolume;
  if (activityType == ActivityTypeValue)
    return item->IntValuesByName(DataItemField::DeflatorTypeID) == 0 ? SeriesTypeNominal
                                                                     : SeriesTypeVolume;
  if (activityType == ActivityTypePrice) return SeriesTypePrice;
  return SeriesTypeVolume;
}

int TEquationLink::IntSlot(const QString& AName, int ADefault) const {
  // The fallback serves only a missing slot; one that exists answers with its own value, even when
  // that is 0.
  const TSlot* slot = SlotByName(AName);
  return slot ? slot->VIDInt() : ADefault;
}

bool TEquationLink::BoolSlot(const QString& AName) const {
  const TSlot* slot = SlotByName(AName);
  return slot && slot->VBoolean();
}

void TEquationLink::SetSlot(const QString& AName, const QString& AValue) {
  // An equal value is not written again, so the slot's change rules do not run for nothing when
  // one rule sets several slots in a row.
  if (TSlot* slot = SlotByName(AName); slot && slot->Value() != AValue) slot->SetValue(AValue);
}

int TEquationLink::EquationType() const {
  return IntSlot(ES::Type, EquationTypeIdentity);
}
void TEquationLink::SetEquationType(int AValue) {
  SetSlot(ES::Type, QString::number(AValue));
}
int TEquationLink::TotalFunctionType() const {
  return IntSlot(ES::TotalFunctionType, FunctionTypeSum);
}
void TEquationLink::SetTotalFunctionType(int AValue) {
  // The parser's -1 (further "=") is kept as it is: it is no record of the table.
  TSlot* slot = SlotByName(ES::TotalFunctionType);
  if (!slot) return;
  // With the logic off, the value goes in without the change rules that a normal edit would start;
  // it has to be switched on again before leaving.
  slot->LogicOff();
  slot->SetValue(QString::number(AValue));
  slot->LogicOn();
}
int TEquationLink::EquationScope() const {
  return IntSlot(ES::Scope, 3);
}
bool TEquationLink::LongRun() const {
  return BoolSlot(ES::LongRun);
}
int TEquationLink::CointegrationMethod() const {
  return IntSlot(ES::CointegrationMethod, 1);
}
QString TEquationLink::ParameterVectorName() const {
  const TSlot* slot = SlotByName(ES::ParameterVectorName);
  return slot ? slot->Value() : QStringLiteral("C");
}
bool TEquationLink::ConvertGrowthRatesToDLogs() const {
  return BoolSlot(ES::DLogs);
}
QString TEquationLink::EquationLinkName() const {
  return Name();
}
TInformer* TEquationLink::EquationInformer() const {
  return FInformer.get();
}
int TEquationLink::DefaultDisplayType() const {
  return IntSlot(ES::DefaultDisplayType, 0);
}
bool TEquationLink::DefaultLogarithm() const {
  return BoolSlot(ES::DefaultLogarithm);
}

int TEquationLink::SeriesType() const {
  const TTermBlockList* blocks = TermBlocks();
  const TTermBlock* lhs = blocks ? blocks->LHSBlock() : nullptr;
  return lhs ? lhs->SeriesType() : SeriesTypeVolume;
}

const ISeriesCodeResolver* TEquationLink::SeriesCodeResolver() const {
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  TAgent* models = container
                       ? container->Managers().FirstAgentOfClass(QStringLiteral("TModelManager"))
                       : nullptr;
  // A model manager that implements the resolver interface takes precedence. Without a container,
  // without a manager or with one that lacks the interface, item codes are matched directly.
  if (const auto* resolver = dynamic_cast<const ISeriesCodeResolver*>(models)) return resolver;
  return &ItemCodeResolver();
}

const ISeriesCodeResolver& TEquationLink::ModelCodeResolver() {
  return ItemCodeResolver();
}

bool TEquationLink::StripCountryFromModelCode(const QString& ASeriesCode, QString& AResidualCode,
                                              QString& ACountryCode) {
  // Both parts come out in lower case. "GDPR_US_Q" gives the residual "gdpr" and the country "us";
  // what follows the second underscore is dropped.
  const QString code = ASeriesCode.toLower();
  const qsizetype underscore = code.indexOf(QLatin1Char('_'));
  if (underscore < 0) return false;
  // Written before the country is known: "gdp_" returns false but leaves "gdp" here, while a code
  // without an underscore leaves both outputs untouched.
  AResidualCode = code.left(underscore);
  const qsizetype next = code.indexOf(QLatin1Char('_'), underscore + 1);
  // The length leaves out both underscores: in "gdpr_us_q" they stand at 4 and 7, so 7 - 4 - 1 = 2
  // characters are taken. Without a second underscore, -1 takes the rest of the text.
  ACountryCode = code.mid(underscore + 1, next < 0 ? -1 : next - underscore - 1);
  return !ACountryCode.isEmpty();
}

// Undoes the volume spelling: "gdpr_us" gives "gdp_us" and "gdpr" gives "gdp". An empty result
// means that the code is no volume code, as for "gdp_us", whose first part does not end in "r".
QString TEquationLink::VolumeItemCode(const QString& ASeriesCode) {
  const QString code = ASeriesCode.toLower();
  QString residual = code;
  QString country;
  if (!StripCountryFromModelCode(code, residual, country)) {
    // Reached when the code has no country part, either for lack of an underscore or because
    // nothing follows it; "gdpr_" is thus read like "gdpr".
    const qsizetype underscore = code.indexOf(QLatin1Char('_'));
    residual = underscore < 0 ? code : code.left(underscore);
  }
  if (!residual.endsWith(QLatin1Char('r'))) return {};
  residual.chop(1);
  if (!country.isEmpty()) residual += QLatin1Char('_') + country;
  return residual;
}

TTermBlockList* TEquationLink::EquationOfDefinition(const TRecord* ADefinition) const {
  // Other equations are looked up through the manager this link belongs to. Null when there is no
  // manager, no definition, no link for it, or a link that is no equation link.
  const TAgentManager* manager = dynamic_cast<const TAgentManager*>(FManager.data());
  const TAgentList* links = manager ? manager->Agents() : nullptr;
  const auto* link =
      links && ADefinition
          ? dynamic_cast<const TEquationLink*>(links->GetByDefinitionID(ADefinition->ID()))
          : nullptr;
  return link ? link->TermBlocks() : nullptr;
}

// ---- roles ----

void TEquationLink::DeriveTarget() {
  const TTermBlockList* blocks = TermBlocks();
  const TTermBlock* lhs = blocks ? blocks->LHSBlock() : nullptr;
  // Without a left-hand block the target is cleared, so that no item of an earlier equation stays
  // behind.
  SetSlot(SlotTarget, lhs ? lhs->ItemID() : QString());
}

void TEquationLink::DeriveOrigins() {
  // Starts at block 1, as block 0 is the target. Residual terms are left out because they name a
  // link, and terms without an item because they have nothing to name. An item used twice, say
  // with different lags, is listed once, at its first place: A, B, A gives A, B.
  QStringList ids;
  const TTermBlockList* blocks = TermBlocks();
  for (int i = 1; blocks && i < blocks->Count(); ++i)
    if (const TTermBlock* block = blocks->GetTermBlock(i);
        block->FunctionType() != FunctionTypeResid && !block->ItemID().isEmpty() &&
        !ids.contains(block->ItemID()))
      ids << block->ItemID();
  SetSlot(SlotOrigins, EntriesToValueText(ids));
}

bool TEquationLink::IsOrigin(const TAgent* AItem) const {
  // Also turns away a null AItem, since the cast of null is null; the ID can therefore be read in
  // the loop.
  if (!dynamic_cast<const TDataItem*>(AItem)) return false;
  // Asks the blocks themselves and not the Origins slot. The conditions are those of DeriveOrigins
  // and must change together with them.
  const TTermBlockList* blocks = TermBlocks();
  for (int i = 1; blocks && i < blocks->Count(); ++i)
    if (const TTermBlock* block = blocks->GetTermBlock(i);
        block->FunctionType() != FunctionTypeResid && !block->ItemID().isEmpty() &&
        block->ItemID() == AItem->ID())
      return true;
  return false;
}

// ---- editing ----

template <class TChange> void TEquationLink::EditBlocks(TChange AChange) {
  // The frame around each edit of the terms. The old block slots go before AChange runs, because
  // slots refer to their blocks and a removed block would leave them pointing at nothing.
  TTermBlockList* blocks = TermBlocks();
  if (!blocks) return;
  ::RemoveBlockSlots(FSlots.get());
  // If AChange gives up early, the steps below still run, which is needed because the block slots
  // are already gone at this point.
  AChange(blocks);
  // Only now do new blocks have slots. A caller that wants to write through a slot has to wait
  // until EditBlocks has returned.
  blocks->CreateBlockSlots();
  // The roles follow what the blocks now name.
  DeriveTarget();
  DeriveOrigins();
  FTask->MessagesToGUI()->AddMessage(msgRefreshSlots);
}

TTermBlock* TEquationLink::AddConfiguredBlock(int AIndex) {
  TTermBlockList* blocks = TermBlocks();
  if (!blocks) return nullptr;
  // Zero, a negative index and one beyond the end all mean appending. With 4 blocks, 2 inserts at
  // 2, while 0, 4 and 9 become 4 and are passed on as -1. The new block therefore does not land
  // before the left-hand side unless the list was empty.
  const int index = AIndex <= 0 || AIndex > blocks->Count() ? blocks->Count() : AIndex;
  auto* block = static_cast<TTermBlock*>(blocks->AddBlock(index >= blocks->Count() ? -1 : index));
  if (!block) return nullptr;
  block->ConfigureBlock();
  // Level 1 is the default for a block at the end. One put before another right-hand term takes
  // over that term's level, so it joins the same nested group and does not cut it in two.
  block->SetLevel(1);
  if (const TTermBlock* next = block->NextBlock(); next && next->Index() != 0)
    block->SetLevel(next->Level());
  // The caption is made last, from the configured block. Callers that change the function
  // afterwards have to make it again.
  block->SetCaption(block->MakeCaption());
  return block;
}

// The short copy takes what describes the series; AFull adds the term's part in the formula:
// coefficient, function, inverse flag, level and restriction. The lag is copied in neither case,
// and both callers set it themselves.
void TEquationLink::CopyBlock(const TTermBlock* ASource, TTermBlock* ACopy, bool AFull) {
  ACopy->SetCaption(ASource->Caption());
  ACopy->SetCSAType(ASource->CSAType());
  ACopy->SetDifference(ASource->Difference());
  ACopy->SetDisplayType(ASource->DisplayType());
  ACopy->SetItemID(ASource->ItemID());
  ACopy->SetLogarithm(ASource->Logarithm());
  ACopy->SetSeriesCode(ASource->SeriesCode());
  ACopy->SetSeriesType(ASource->SeriesType());
  if (!AFull) return;
  ACopy->SetCoefficient(ASource->Coefficient());
  ACopy->SetFunctionType(ASource->FunctionType());
  ACopy->SetInv(ASource->Inv());
  ACopy->SetLevel(ASource->Level());
  ACopy->SetRestricted(ASource->Restricted());
}

void TEquationLink::SetBlockSlot(TTermBlock* ABlock, const QString& AName, const QString& AValue) {
  // Writes through the slot, so that the change rules follow, unlike the block's own setters. A
  // null block or an unknown slot name is ignored, which lets callers pass on a block that was not
  // added.
  if (TSlot* slot = ABlock ? ABlock->GetSlotByName(AName) : nullptr) slot->SetValue(AValue);
}

void TEquationLink::Response_EquationTermAdd(TAgentMessage& AMessage) {
  EditBlocks([&](TTermBlockList*) {
    // Here -1 asks for the place right after the left-hand side, whereas AddConfiguredBlock would
    // read it as appending; 0 still appends.
    if (TTermBlock* block = AddConfiguredBlock(AMessage.Option1 == -1 ? 1 : AMessage.Option1)) {
      block->SetLogarithm(false);
      block->SetRestricted(false);
    }
  });
}

void TEquationLink::Response_AddEndogenousRegressor(TAgentMessage& AMessage) {
  EditBlocks([&](TTermBlockList* ABlocks) {
    const TTermBlock* lhs = ABlocks->LHSBlock();
    auto* block = static_cast<TTermBlock*>(ABlocks->AddBlock(-1));
    if (!lhs || !block) return;
    // Only the series of the left-hand side is taken over. Level, function, inverse flag and
    // restriction are set below, so the new term stands as a plain, unrestricted regressor
    // whatever the left-hand side uses. Option1 carries its lag.
    CopyBlock(lhs, block, false);
    block->SetLevel(1);
    block->SetFunctionType(FunctionTypeItem);
    block->SetInv(false);
    block->SetRestricted(false);
    block->SetLag(AMessage.Option1);
  });
}

void TEquationLink::Response_EquationTermAddProd(TAgentMessage& AMessage) {
  EditBlocks([&](TTermBlockList*) {
    if (TTermBlock* block = AddConfiguredBlock(AMessage.Option1)) {
      block->SetFunctionType(FunctionTypeProd);
      // The caption from AddConfiguredBlock was made before the function was set, so it has to be
      // made again.
      block->SetCaption(block->MakeCaption());
    }
  });
}

void TEquationLink::Response_EquationTermAddSum(TAgentMessage& AMessage) {
  EditBlocks([&](TTermBlockList*) {
    if (TTermBlock* block = AddConfiguredBlock(AMessage.Option1)) {
      block->SetFunctionType(FunctionTypeSum);
      block->SetCaption(block->MakeCaption());
    }
  });
}

void TEquationLink::Response_EquationTermAddFunction(TAgentMessage& AMessage) {
  EditBlocks([&](TTermBlockList*) {
    TTermBlock* block = AddConfiguredBlock(AMessage.Option1);
    if (!block) return;
    block->SetFunctionType(AMessage.Option2);
    // The starting parameters, a power of 2 and a window of 3, are the same as in
    // BlockFunctionTypeChanged, which covers the change through the slot. Keep the two in step.
    if (AMessage.Option2 == FunctionTypePower) block->SetParam1(2);
    if (AMessage.Option2 == FunctionTypeMovAv) block->SetParam1(3);
    // A residual enters as it is: absolute display, no difference and no logarithm.
    if (AMessage.Option2 == FunctionTypeResid) {
      block->SetDisplayType(DisplayTypeAbs);
      block->SetDifference(0);
      block->SetLogarithm(false);
    }
    block->SetCaption(block->MakeCaption());
  });
}

void TEquationLink::Response_ConfigureTerm(TAgentMessage& AMessage) {
  // Kept outside the edit because the item is written through a slot, and the slots of the new
  // block exist only after EditBlocks has finished. It stays null when the parent is not found.
  TTermBlock* added = nullptr;
  EditBlocks([&](TTermBlockList* ABlocks) {
    const TTermBlock* parent = ABlocks->GetTermBlock(AMessage.Option1);
    if (!parent) return;
    // The new term becomes a child of the block at Option1: right behind it and one level deeper.
    // A parent at index 2 with level 1 gets its child at index 3 with level 2. The level set here
    // replaces the one that AddConfiguredBlock takes from the next block.
    const int level = parent->Level() + 1;
    added = AddConfiguredBlock(AMessage.Option1 + 1);
    if (added) added->SetLevel(level);
  });
  // The item goes through its slot, so that its series type and caption follow.
  SetBlockSlot(added, TermSlot::Item, AMessage.Text1);
}

void TEquationLink::Response_EquationTermEdit(TAgentMessage& AMessage) {
  EditBlocks([&](TTermBlockList* ABlocks) {
    const TTermBlock* source = ABlocks->GetTermBlock(AMessage.Option1);
    if (!source) return;
    // The copy goes right behind its source and differs from it in the lag. With 4 blocks, a copy
    // of block 1 is inserted at 2, while a copy of block 3 would need index 4 and is appended with
    // -1.
    const int at = AMessage.Option1 + 1;
    auto* copy = static_cast<TTermBlock*>(ABlocks->AddBlock(at < ABlocks->Count() ? at : -1));
    if (!copy) return;
    CopyBlock(source, copy, true);
    copy->SetLag(AMessage.Option2);
  });
}

void TEquationLink::Response_EquationCommand(TAgentMessage& AMessage) {
  // The text is parsed into the block list inside the edit frame, so slots, target and origins
  // follow from whatever terms the parser leaves.
  EditBlocks([&](TTermBlockList* ABlocks) { ABlocks->ParseCode(AMessage.Text1); });
}

void TEquationLink::Response_AddSlotBlock(TAgentMessage& AMessage) {
  TTermBlock* added = nullptr;
  // Unlike Response_ConfigureTerm, this sets no level of its own: the block keeps the one
  // AddConfiguredBlock chose. The item is again written after the edit, once the slot exists.
  EditBlocks([&](TTermBlockList*) { added = AddConfiguredBlock(AMessage.Option1); });
  SetBlockSlot(added, TermSlot::Item, AMessage.Text1);
}

void TEquationLink::Response_DeleteSlotBlock(TAgentMessage& AMessage) {
  // Block 0 is the left-hand side and is not removed. A valid positive index removes that one
  // term; a negative one clears the whole right-hand side.
  if (AMessage.Option1 == 0) return;
  EditBlocks([&](TTermBlockList* ABlocks) {
    if (AMessage.Option1 > 0 && AMessage.Option1 < ABlocks->Count()) {
      ABlocks->RemoveBlock(AMessage.Option1);
      return;
    }
    // Runs from the end, so that a removal does not shift the blocks still to come, and stops at 1
    // to keep the left-hand side.
    for (int i = ABlocks->Count() - 1; i >= 1; --i)
      ABlocks->RemoveBlock(i);
  });
}

// ---- slot rules ----

TTermBlock* TEquationLink::BlockOfSlot(const TSlot* ASlot) const {
  // Null means that the slot belongs to the equation as a whole. The slot rules below rely on this
  // to tell the two kinds apart.
  const TTermBlockList* blocks = TermBlocks();
  for (int i = 0; ASlot && blocks && i < blocks->Count(); ++i)
    if (TTermBlock* block = blocks->GetTermBlock(i); ASlot->Block() == block) return block;
  return nullptr;
}

bool TEquationLink::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  // A record refused by the base class stays refused; the tests below can only narrow the choice
  // further.
  if (!TLinkAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  if (!ASlot || !ARecord) return true;
  const QString name = ASlot->NameBase();
  const int id = ARecord->ID().toInt();
  // The total can only be a sum or a product, although the table behind the slot also lists the
  // functions that single terms use.
  if (name == ES::TotalFunctionType) return id == FunctionTypeSum || id == FunctionTypeProd;
  if (name == ES::DefaultDisplayType || (name == TermSlot::DisplayType && ASlot->IsBlockSlot()))
    return id >= DisplayTypeAbs && id <= DisplayTypeRate;
  return true;
}

void TEquationLink::SlotValueChangedLogic(TSlot* ASlot) {
  TLinkAgent::SlotValueChangedLogic(ASlot);
  // While the link is built or created, slots are filled one after the other; rules run at that
  // time would overwrite values that have just been set.
  if (!ASlot || !FDefinition || Building() || Creating()) return;
  const QString name = ASlot->NameBase();
  TTermBlockList* blocks = TermBlocks();
  if (TTermBlock* block = BlockOfSlot(ASlot)) {
    if (name == TermSlot::FunctionType)
      BlockFunctionTypeChanged(block, ASlot);
    else if (name == TermSlot::Item)
      BlockItemChanged(block);
    else if (name == TermSlot::SeriesType)
      SetBlockSlot(block, TermSlot::BlockCaption, block->MakeCaption());
    else if (IsChartSlot(name))
      MessageToGUI(msgTimeDataViewChanged);
    // The slot of a term ends here, so the names below are only compared for slots of the equation
    // itself.
    return;
  }
  if (name == ES::Scope) {
    // Outside the series scope the three settings below are put back to off and 0. SlotGetEnabled
    // locks the same three there, so a value left standing could no longer be changed by the user.
    if (ASlot->VIDInt() == EquationScopeSeries) return;
    SetSlot(ES::DLogs, TSlot::BoolToValue(false));
    SetSlot(ES::DefaultLogarithm, TSlot::BoolToValue(false));
    SetSlot(ES::DefaultDisplayType, QStringLiteral("0"));
  } else if (name == ES::Type) {
    EquationTypeChanged();
  } else if (name == ES::LongRun) {
    // The same choice as in EquationTypeChanged: long-run equations default to display type 0, the
    // others to 2. An identity keeps its 0.
    if (EquationType() != EquationTypeIdentity)
      SetSlot(ES::DefaultDisplayType,
              ASlot->VBoolean() ? QStringLiteral("0") : QStringLiteral("2"));
    UpdateSystemName();
  } else if (name == ES::ActiveFrequency) {
    MessageToGUI(msgTimeDataViewChanged);
  } else if (name == ES::ActiveCSAType || name == ES::ActiveDisplayType) {
    const QString target =
        name == ES::ActiveCSAType ? TermSlot::ChartCSAType : TermSlot::ChartDisplayType;
    // The choice for the whole equation is passed to the chart slot of each block, left-hand side
    // included; the view message then comes from the rules of those slots.
    for (int i = 0; blocks && i < blocks->Count(); ++i)
      SetBlockSlot(blocks->GetTermBlock(i), target, ASlot->Value());
  } else if (name == ES::ActiveSeriesType) {
    for (int i = 0; blocks && i < blocks->Count(); ++i) {
      TTermBlock* block = blocks->GetTermBlock(i);
      const TDataItem* item = dynamic_cast<const TDataItem*>(
          TDataItemManager::Instance()
              ? TDataItemManager::Instance()->Agents()->GetAgentByID(block->ItemID())
              : nullptr);
      // A term without an item, or whose item has no time data, keeps its chart series type.
      if (!item || !item->ItemTimeData()) continue;
      // Only items of time data type 1 follow the chosen series type; the others are set to their
      // own default type. Choosing volume thus leaves a price series shown as a price.
      const QString value =
          item->GetTimeDataType() == 1 ? ASlot->Value() : QString::number(item->DefSeriesType());
      SetBlockSlot(block, TermSlot::ChartSeriesType, value);
    }
  }
}

void TEquationLink::BlockFunctionTypeChanged(TTermBlock* ABlock, TSlot* ASlot) {
  const int type = ASlot->VIDInt();
  if (TSlot* item = ABlock->GetSlotByName(TermSlot::Item)) {
    // The list has to change with the function, since a residual term picks a data link and the
    // others a data item.
    item->ChangeValueList(MetadataRecords(type == FunctionTypeResid ? QStringLiteral("DataLink")
                                                                    : QStringLiteral("DataItem")),
                          true);
    // An ID from before would make no sense for a function that takes no data item, so it is
    // cleared. The write goes through the slot, and BlockItemChanged then brings the roles up to
    // date.
    if (type != FunctionTypeItem && !item->Value().isEmpty()) item->SetValue(QString());
  }
  if (type == FunctionTypePower) SetBlockSlot(ABlock, TermSlot::Param1, QStringLiteral("2"));
  if (type == FunctionTypeMovAv) SetBlockSlot(ABlock, TermSlot::Param1, QStringLiteral("3"));
}

void TEquationLink::BlockItemChanged(TTermBlock* ABlock) {
  // The series type goes first, because the caption depends on it: a change of the series type
  // alone also makes the caption again.
  SetBlockSlot(ABlock, TermSlot::SeriesType,
               QString::number(DefaultSeriesTypeOf(ABlock->ItemID())));
  SetBlockSlot(ABlock, TermSlot::BlockCaption, ABlock->MakeCaption());
  // Only the role this block takes part in is derived again: the target for block 0, the origins
  // for the others.
  if (ABlock->Index() == 0)
    DeriveTarget();
  else
    DeriveOrigins();
}

void TEquationLink::EquationTypeChanged() {
  const bool identity = EquationType() == EquationTypeIdentity;
  // An identity has nothing to estimate, so error correction and long run are switched off and the
  // terms default to display type 0 without logarithms. Other types start with logarithms and
  // display type 2, or 0 for a long-run equation.
  if (identity) {
    SetSlot(ES::ErrorCorrection, TSlot::BoolToValue(false));
    SetSlot(ES::LongRun, TSlot::BoolToValue(false));
    SetSlot(ES::DefaultDisplayType, QStringLiteral("0"));
    SetSlot(ES::DefaultLogarithm, TSlot::BoolToValue(false));
  } else {
    SetSlot(ES::DefaultDisplayType, LongRun() ? QStringLiteral("0") : QStringLiteral("2"));
    SetSlot(ES::DefaultLogarithm, TSlot::BoolToValue(true));
  }
  const TTermBlockList* blocks = TermBlocks();
  // Right-hand terms are restricted in an identity and freed otherwise. SlotGetEnabled opens the
  // coefficient of a restricted term only, so this also decides where a coefficient can be typed
  // in. The left-hand side is left alone.
  for (int i = 1; blocks && i < blocks->Count(); ++i)
    SetBlockSlot(blocks->GetTermBlock(i), TermSlot::Restricted, TSlot::BoolToValue(identity));
}

bool TEquationLink::SlotGetEditable(TSlot* ASlot) {
  if (!ASlot) return TLinkAgent::SlotGetEditable(ASlot);
  const QString name = ASlot->NameBase();
  // Both are derived from the blocks; a value typed in here would be replaced at the next
  // derivation.
  if (name == SlotTarget || name == SlotOrigins) return false;
  if (const TTermBlock* block = BlockOfSlot(ASlot)) {
    if (name == TermSlot::Level) return false;
    if (name == TermSlot::SeriesType) {
      const TRecord* item = ItemRecord(block->ItemID());
      int activityType = -1;
      // The series type is open to choice only for an item of values deflated by its own prices.
      // For other items, and for terms without one, it is fixed.
      return item && ActivityTypeOf(item, activityType) && activityType == ActivityTypeValue &&
             item->IntValuesByName(DataItemField::DeflatorTypeID) == DeflatorTypeGeneric;
    }
  }
  return TLinkAgent::SlotGetEditable(ASlot);
}

bool TEquationLink::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return TLinkAgent::SlotGetEnabled(ASlot);
  const QString name = ASlot->NameBase();
  const bool identity = EquationType() == EquationTypeIdentity;
  const bool seriesScope = EquationScope() == EquationScopeSeries;
  if (const TTermBlock* block = BlockOfSlot(ASlot)) {
    // Block 0 is the left-hand side. Several rules below lock a slot only on the right and keep it
    // open on the left.
    const bool right = block->Index() >= 1;
    if (name == TermSlot::Level) return false;
    if (name == TermSlot::CSAType || name == TermSlot::DisplayType) return seriesScope;
    // On the right, function and lag belong to single series and are open only in the series
    // scope.
    if (name == TermSlot::FunctionType || name == TermSlot::Lag) return !right || seriesScope;
    if (name == TermSlot::SeriesType) return EquationScope() != 3;
    if (name == TermSlot::Param1)
      return block->FunctionType() == FunctionTypePower ||
             block->FunctionType() == FunctionTypeMovAv;
    // In an identity the right-hand terms stay restricted, as EquationTypeChanged sets them, so
    // the flag is locked there.
    if (name == TermSlot::Restricted) return !right || !identity;
    if (name == TermSlot::Coefficient) return block->Restricted();
    if (name == TermSlot::Inv) return right;
    if (name == TermSlot::Logarithm || name == TermSlot::Difference) {
      const int display = block->DisplayType();
      // When growth rates are turned into differences of logarithms, a term displayed as one of
      // the rate types already has both settled, so its own logarithm and difference slots are
      // locked.
      return seriesScope && !(ConvertGrowthRatesToDLogs() && display >= DisplayTypeRate &&
                              display <= DisplayTypeRateYear);
    }
    return TLinkAgent::SlotGetEnabled(ASlot);
  }
  if (name == ES::ShowItems || name == BlockCountSlotName()) return false;
  if (name == ES::ErrorCorrection || name == ES::LongRun || name == ES::ParameterVectorName)
    return !identity;
  // Follows the error correction flag and not the equation type; an identity still ends up locked,
  // because changing to it clears that flag.
  if (name == ES::CointegrationMethod) return BoolSlot(ES::ErrorCorrection);
  if (name == ES::DLogs || name == ES::DefaultLogarithm || name == ES::DefaultDisplayType)
    return seriesScope;
  return TLinkAgent::SlotGetEnabled(ASlot);
}

void TEquationLink::SlotGetCaption(TSlot* ASlot, QString& ACaption) {
  // The base caption stands unless one of the cases below replaces it.
  TLinkAgent::SlotGetCaption(ASlot, ACaption);
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (EquationType() == EquationTypeIdentity && name == ES::Regressand)
    ACaption = QStringLiteral("Left-hand side");
  if (EquationType() == EquationTypeIdentity && name == ES::Regressors)
    ACaption = QStringLiteral("Right-hand side");
  if (name == TermSlot::Param1)
    if (const TTermBlock* block = BlockOfSlot(ASlot)) {
      // One parameter slot serves two functions, so its label follows the block's function: the
      // exponent of a power or the length of a moving average. Other functions keep the base
      // caption.
      if (block->FunctionType() == FunctionTypePower) ACaption = QStringLiteral("Power");
      if (block->FunctionType() == FunctionTypeMovAv) ACaption = QStringLiteral("Window Width");
    }
}
