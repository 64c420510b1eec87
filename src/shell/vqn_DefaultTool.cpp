/*
 * Keeps the program's default settings as slots of one tool agent: the active series and time
 * span, the named table and chart views, and the values that new items, links, equations and
 * series locators start with. CreateSlots lays the slots out and the other methods find them again
 * by name. SlotValueChangedLogic carries an edit on to the slots that depend on it, with their
 * logic switched off where the write must not start another round. Active settings and restored
 * values are announced to all agents through QueueApplyDefaultSetting, while the Configure methods
 * copy settings into an agent or record on request.
 */
#include "shell/vqn_DefaultTool.h"

#include <QAction>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_Excel.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Classes.h"
#include "gui/forms/vqn_GUIForm.h"
#include "shell/vqn_GUIFormDefaultTool.h"

namespace {

// These names have to equal the literals in CreateSlots letter for letter, "Funtion" included: a
// slot is found by its name alone, and the methods here quietly do nothing when a lookup gives
// null.
const QString SlotActiveCSAType = QStringLiteral("TimeData Active CSA Type");
const QString SlotActiveFrequency = QStringLiteral("TimeData Active Frequency");
const QString SlotActiveTimeSpan = QStringLiteral("TimeData Active Time Span");
const QString SlotActivity = QStringLiteral("ActivityID");
const QString SlotActivityType = QStringLiteral("ActivityTypeID");
const QString SlotEquationFunction = QStringLiteral("Equation Total Funtion Type");
const QString TableView = QStringLiteral("Table View");
const QString ChartView = QStringLiteral("Chart View");

// The time-data settings a new data item takes over.
const char* const ItemSlots[] = {"TimeData Absolute Nominal",
                                 "TimeData Absolute Volume",
                                 "TimeData Absolute Price",
                                 "TimeData Unit",
                                 "TimeData Scaling Unit",
                                 "TimeData Scaling Factor",
                                 "TimeData Enabled",
                                 "TimeData Top Frequency",
                                 "TimeData Volume CA Calculus",
                                 "TimeData Volume SA Calculus",
                                 "TimeData Price SA Calculus"};
// ConfigureAgent looks each name up both in this tool and in the new equation, so the two sides
// must spell it alike.
const char* const EquationSlots[] = {"Equation Type", "Equation Scope",
                                     "Equation Total Funtion Type"};
// The classification of a new item definition, field and slot alike.
constexpr QLatin1StringView ItemFields[] = {
    DataItemField::ActivityID,  DataItemField::DeflatorTypeID, DataItemField::ConceptID,
    DataItemField::SideID,      DataItemField::Area1ID,        DataItemField::Area2ID,
    DataItemField::Sector1ID,   DataItemField::Sector2ID,      DataItemField::Industry1ID,
    DataItemField::Industry2ID, DataItemField::ProductID};
// The properties of an activity that its slots of the same names show.
constexpr QLatin1StringView ActivityProperties[] = {
    ActivityField::ActivityTypeID, ActivityField::StockFlowTypeID, ActivityField::MeasuringID,
    ActivityField::UnitTypeID};

// Takes the table's local store and, only where there is none, the proxy over all its records.
// Null without a store directory or a store, so callers have to check or pass the null on.
TRecordList* TableRecords(const QString& ATable) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  IRecordStore* store = stores->LocalStore(ATable);
  if (!store) store = stores->GetProxyAllByTable(ATable);
  return store ? store->Records() : nullptr;
}

// Asks the agent's registered class by name, so the headers of the item and equation classes are
// not needed here. False for a null agent or one without a class.
bool IsOfClass(const TAgent* AAgent, const char* AClassName) {
  return AAgent && AAgent->AgentClass() &&
         AAgent->AgentClass()->InheritsFrom(QLatin1String(AClassName));
}

// A global agent's managed agents: the first agent of the manager class in the container.
TUniformAgentList* ManagedAgents(const TAgent* AAgent, const char* AManagerClass) {
  // Each cast may fail, and any miss on the way ends in nullptr: an owner that is no agent
  // container, no agent of the manager class, or one that is no IAgentManager. AAgent itself must
  // not be null.
  const auto* container = dynamic_cast<const TAgentContainer*>(AAgent->OwnerList());
  const auto* manager = dynamic_cast<const IAgentManager*>(
      container ? container->FirstAgentOfClass(QLatin1String(AManagerClass)) : nullptr);
  return manager ? manager->GetAgents() : nullptr;
}

// Gives the index of the blank before the parts, which is also the length of the name, or -1 for
// an entry that is a name only. "Sales [EU] [S:1;D:0;F:2]" gives 10, so the name "Sales [EU]"
// keeps its own bracket.
qsizetype PartsBegin(const QString& AEntry) {
  // The parts start at the last " [S:", so that a name may hold brackets; older entries
  // without parts end their name at the first " [".
  const qsizetype parts = AEntry.lastIndexOf(QLatin1String(" [S:"));
  return parts >= 0 ? parts : AEntry.indexOf(QLatin1String(" ["));
}

} // namespace

// ---- view list ----

QString TViewList::Name(qsizetype AIndex) const {
  const QString entry = GetSafeString(AIndex);
  const qsizetype parts = PartsBegin(entry);
  const QString name = parts < 0 ? entry : entry.left(parts);
  // An entry without a name shows its position instead: index 3 gives "View 3". ComposeViewEntry
  // uses the same form.
  return name.isEmpty() ? QStringLiteral("View ") + QString::number(AIndex) : name;
}

// Cuts one part out of an entry by its key. In "Main [S:1;D:0;F:3]" the key "D:" gives "0", ended
// by the next semicolon, and "F:" gives "3", ended by the bracket because no semicolon follows. An
// entry without parts or without the key gives an empty text.
QString TViewList::ViewPart(qsizetype AIndex, const QString& AKey) const {
  const QString entry = GetSafeString(AIndex);
  const qsizetype parts = PartsBegin(entry);
  if (parts < 0) return {};
  // The search starts at the parts, so a name that happens to contain the key is not taken for it.
  const qsizetype key = entry.indexOf(AKey, parts);
  if (key < 0) return {};
  const qsizetype begin = key + AKey.size();
  qsizetype end = entry.indexOf(QLatin1Char(';'), begin);
  if (end < 0) end = entry.indexOf(QLatin1Char(']'), begin);
  // An entry that lacks both end marks yields all the text after the key.
  return end < 0 ? entry.mid(begin) : entry.mid(begin, end - begin);
}

void TViewList::ConfigureAction(QAction* AAction) {
  if (AAction) AAction->setText(Name(ActionTag(AAction)));
}

// The counterpart of Name and ViewPart. "S:" has to stay the first part, since PartsBegin looks
// for " [S:". AIndex counts only for an empty name: no name, index 2 and the parts 1, 0 and 2 give
// "View 2 [S:1;D:0;F:2]".
QString TViewList::ComposeViewEntry(const QString& AName, qsizetype AIndex,
                                    const QString& ASeriesTypes, const QString& ADisplayTypes,
                                    const QString& AFrequencies) {
  const QString name = AName.isEmpty() ? QStringLiteral("View ") + QString::number(AIndex) : AName;
  return name + QStringLiteral(" [S:") + ASeriesTypes + QStringLiteral(";D:") + ADisplayTypes +
         QStringLiteral(";F:") + AFrequencies + QLatin1Char(']');
}

// ---- defaults tool ----

struct TDefaultTool::TViewSlots {
  // The master slot, whose value is the whole entry of the chosen view; the next four slots show
  // that entry's name and parts one by one, and List holds all entries in order.
  TSlot* View{nullptr};
  TSlot* Name{nullptr};
  TSlot* SeriesType{nullptr};
  TSlot* DisplayType{nullptr};
  TSlot* Frequency{nullptr};
  TSlot* List{nullptr};
  TViewList* Views{nullptr};
  // A group is used whole or not at all: the view methods use its slots without further checks
  // once this is true.
  bool Complete() const {
    return View && Name && SeriesType && DisplayType && Frequency && List && Views;
  }
};

// The static local registers the class once, at the first call. The predicate accepts the three
// messages that set an active value and no other.
const TAgentClass* TDefaultTool::StaticAgentClass() {
  static const TAgentClass* cls =
      RegisterAgentClass<TDefaultTool, TToolAgent>([](qint32 AMessageID) {
        return AMessageID == msgSetActiveCSAType || AMessageID == msgSetActiveFrequency ||
               AMessageID == msgSetActiveTimeSpan;
      });
  return cls;
}

TDefaultTool::TDefaultTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}

TDefaultTool::~TDefaultTool() {
  // A tool composed later may have taken this place already, and its registration must stay.
  if (Services().DefaultTool == this) Services().DefaultTool = nullptr;
  // The radio buttons outlive the tool; their mouse hook goes first.
  FGUIComponentsCSAType.reset();
  FGUIComponentsFrequency.reset();
  FGUIComponentsTimeSpan.reset();
}

// Null while no tool is registered, or when the registered one is of another class.
TDefaultTool* TDefaultTool::Instance() {
  return dynamic_cast<TDefaultTool*>(Services().DefaultTool);
}

QObject* TDefaultTool::CreateGUI() {
  return MakeGUIForm<TGUIFormDefaultTool>(this);
}

// From here on Instance finds this tool, and a tool composed later replaces an earlier one. The
// name is set after the inherited call so that it is the one that stays.
void TDefaultTool::ComposeIdentity() {
  TToolAgent::ComposeIdentity();
  FName = QStringLiteral("Defaults");
  Services().DefaultTool = this;
}

void TDefaultTool::InitializeProperties() {
  TToolAgent::InitializeProperties();
  FDefaultPosition = 5;
  FMovableComponentType = 1;
}

// Has to run before CreateSlots, which hands the two view lists to the slots as their value lists,
// and before DoFinalize, which uses the button lists unchecked.
void TDefaultTool::CreateObjects() {
  TToolAgent::CreateObjects();
  FTableViews = std::make_unique<TViewList>();
  FChartViews = std::make_unique<TViewList>();
  FGUIComponentsCSAType = std::make_unique<TGUIComponentList>();
  FGUIComponentsFrequency = std::make_unique<TGUIComponentList>();
  FGUIComponentsTimeSpan = std::make_unique<TGUIComponentList>();
}

// The tool keeps ownership of the list. DoFinalize, SetActive and SlotValueChangedBasic use the
// result without a check, so a new group needs its case here before it gets a row in ActiveSlots.
TGUIComponentList* TDefaultTool::GUIComponents(TActiveGroup AGroup) const {
  switch (AGroup) {
  case TActiveGroup::CSAType:
    return FGUIComponentsCSAType.get();
  case TActiveGroup::Frequency:
    return FGUIComponentsFrequency.get();
  case TActiveGroup::TimeSpan:
    return FGUIComponentsTimeSpan.get();
  }
  return nullptr;
}

void TDefaultTool::CreateSlots() {
  TToolAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  const auto records = [](const char* ATable) { return TableRecords(QLatin1String(ATable)); };
  // Takes the default as a number, while select below takes it as text, as the ID of a record or
  // empty for no default.
  const auto byID = [l, &records](const char* AName, const char* ACaption, const char* ATable,
                                  int ADefault, bool AEditable = true) {
    return l->AddSlotSelectListID(QLatin1String(AName), QLatin1String(ACaption), records(ATable),
                                  ADefault, AEditable);
  };
  const auto select = [l, &records](const char* AName, const char* ACaption, const char* ATable,
                                    const QString& ADefault = QString()) {
    return l->AddSlotSelectList(QLatin1String(AName), QLatin1String(ACaption), records(ATable),
                                ADefault, true);
  };
  // Applied to the three active settings alone.
  const auto notSaved = [](TSlot* ASlot) { ASlot->SetInitSavable(false); };

  l->AddSlotHeader(QStringLiteral("Header Themes Models"), QStringLiteral("Theme and Model"));
  select("Theme", "Theme", "Theme", QStringLiteral("0"));
  select("Model", "Model", "Model", QStringLiteral("0"));

  l->AddSlotHeader(QStringLiteral("Header Active Series"),
                   QStringLiteral("Active Series and Time Span"));
  notSaved(byID("TimeData Active CSA Type", "CSA Type", "CSAType", 0));
  notSaved(byID("TimeData Active Frequency", "Frequency", "Frequency", 2));
  notSaved(byID("TimeData Active Time Span", "Time Span", "TimeSpan", 2));

  l->AddSlotHeader(QStringLiteral("Header Views"), QStringLiteral("Views"));
  // Both view groups are built alike, with slot names made from the base, such as "Chart View
  // Series Type". ViewSlots and SlotValueChangedLogic put the same names together again, so a
  // changed suffix has to change in all three places.
  for (const auto& [base, views] :
       {std::pair{TableView, FTableViews.get()}, std::pair{ChartView, FChartViews.get()}}) {
    TSlot* master = l->AddSlotSelectList(base, base, views, QString(), true);
    // One past GroupHigh gives the view and its parts a group of their own. It is asked for again
    // in each round, after the round before has set its group, so tables and charts do not share
    // one.
    const int group = l->GroupHigh() + 1;
    master->SetGroupIndex(group);
    l->AddSlotText(base + QStringLiteral(" Name"), QStringLiteral("Name"), QString(), true)
        ->SetGroupIndex(group);
    l->AddSlotCheckList(base + QStringLiteral(" Series Type"), QStringLiteral("Series Types"),
                        records("SeriesType"), QString(), true)
        ->SetGroupIndex(group);
    l->AddSlotCheckList(base + QStringLiteral(" Display Type"), QStringLiteral("Display Types"),
                        records("DisplayType"), QString(), true)
        ->SetGroupIndex(group);
    l->AddSlotCheckList(base + QStringLiteral(" Frequency"), QStringLiteral("Frequencies"),
                        records("Frequency"), QString(), true)
        ->SetGroupIndex(group);
    // The same list object as the master slot's: this is how ViewListOf recognises the group from
    // either of the two slots.
    l->AddSlotOrderedList(base + QStringLiteral(" List"), QString(), views, QString(), true)
        ->SetGroupIndex(group);
  }

  l->AddSlotHeader(QStringLiteral("Header Item Creation"), QStringLiteral("New Items"));
  byID("Item Class", "Class", "ItemClass", 1, false);
  // The default activity is looked up by its definition code, so its ID need not be known here.
  // Without the table or the record the slot starts with an empty value.
  const TRecordList* activities = records("Activity");
  const TRecord* flowValue =
      activities ? activities->GetByDefCode(QStringLiteral("CustomFlowValue")) : nullptr;
  TSlot* activity =
      select("ActivityID", "Activity", "Activity", flowValue ? flowValue->ID() : QString());
  const int activityGroup = l->GroupHigh() + 1;
  activity->SetGroupIndex(activityGroup);
  // This slot and the next three are not editable: SlotValueChangedLogic fills them from the
  // chosen activity, whose fields bear the same names. SlotGetEnabled reads the activity type from
  // this one.
  byID("ActivityTypeID", "Activity Type", "ActivityType", 0, false)->SetGroupIndex(activityGroup);
  byID("StockFlowTypeID", "Stock/Flow Type", "StockFlowType", 2, false)
      ->SetGroupIndex(activityGroup);
  byID("MeasuringID", "Measuring", "Measuring", 1, false)->SetGroupIndex(activityGroup);
  byID("UnitTypeID", "Unit Type", "UnitType", 2, false)->SetGroupIndex(activityGroup);
  byID("DeflatorTypeID", "Deflator Type", "DeflatorType", 1);
  l->AddSlotBoolean(QStringLiteral("TimeData Absolute Nominal"), QStringLiteral("Absolute Nominal"),
                    true, true);
  l->AddSlotBoolean(QStringLiteral("TimeData Absolute Volume"), QStringLiteral("Absolute Volume"),
                    true, true);
  l->AddSlotBoolean(QStringLiteral("TimeData Absolute Price"), QStringLiteral("Absolute Price"),
                    false, true);
  l->AddSlotSelectListIndex(QStringLiteral("TimeData Unit"), QStringLiteral("Unit"),
                            records("Unit"), 0, true);
  l->AddSlotSelectListIndex(QStringLiteral("TimeData Scaling Unit"), QStringLiteral("Scaling Unit"),
                            records("Quantity"), 1, true);
  // Unit and factor are two forms of one setting, and SlotValueChangedLogic keeps them in step.
  // The same holds for the resource pair further down.
  l->AddSlotFloat(QStringLiteral("TimeData Scaling Factor"), QStringLiteral("Scaling Factor"), 1,
                  true);
  byID("ConceptID", "Concept", "Concept", 1);
  byID("SideID", "Side", "Side", 2);
  select("Area1ID", "Area", "Area");
  select("Area2ID", "Corresponding Area", "Area");
  select("Sector1ID", "Sector", "Sector");
  select("Sector2ID", "Corresponding Sector", "Sector");
  select("Industry1ID", "Industry", "Industry");
  select("Industry2ID", "Corresponding Industry", "Industry");
  select("ProductID", "Product", "Product");
  l->AddSlotBoolean(QStringLiteral("TimeData Enabled"), QStringLiteral("Time Series"), true, true);
  byID("TimeData Top Frequency", "Top Frequency", "Frequency", 2);
  byID("TimeData Volume CA Calculus", "Calendar Volume Adjustment", "SACalculus", 0);
  byID("TimeData Volume SA Calculus", "Seasonal Volume Adjustment", "SACalculus", 0);
  byID("TimeData Price SA Calculus", "Seasonal Price Adjustment", "SACalculus", 0);

  l->AddSlotHeader(QStringLiteral("Header Link Creation"), QStringLiteral("New Links"));
  byID("Link Class", "Class", "LinkClass", 1, false);

  l->AddSlotHeader(QStringLiteral("Header Equation Creation"), QStringLiteral("New Equations"));
  byID("Equation Type", "Type", "EquationType", 1);
  byID("Equation Scope", "Scope", "EquationScope", 3);
  byID("Equation Total Funtion Type", "Function", "FunctionType", 1);

  l->AddSlotHeader(QStringLiteral("Header Series Locator Creation"),
                   QStringLiteral("New Series Locator"));
  select("Resource", "Resource", "Resource");
  byID("Resource Time Span", "Time Span", "TimeSpan", 0);
  byID("Resource CSA Type", "CSA Type", "CSAType", 0);
  byID("Resource Series Type", "Series Type", "SeriesType", 2);
  byID("Resource Display Type", "Display Type", "DisplayType", 0);
  byID("Resource Scaling Unit", "Scaling Unit", "Quantity", 1);
  l->AddSlotFloat(QStringLiteral("Resource Scaling Factor"), QStringLiteral("Scaling Factor"), 1,
                  true);
  l->AddSlotText(QStringLiteral("Resource Sheet"), QStringLiteral("Sheet"), QString(), true);
  // The column is kept as its name, not as a number; SeriesLocatorPreset turns it back into an
  // index.
  l->AddSlotText(QStringLiteral("Resource Column"), QStringLiteral("Column"),
                 TExcel2007::ColIndexToName(0), true);
  l->AddSlotInteger(QStringLiteral("Resource Col Shift"), QStringLiteral("Column Shift"), 0, true);
  l->AddSlotInteger(QStringLiteral("Resource Row"), QStringLiteral("Row"), 0, true);
  l->AddSlotInteger(QStringLiteral("Resource Row Shift"), QStringLiteral("Row Shift"), 0, true);
}

void TDefaultTool::RegisterTaskEvents() {
  TToolAgent::RegisterTaskEvents();
  using THandler = void (TAgent::*)(TAgentMessage&);
  // AddTask takes handlers of the base class, so each member pointer is cast to that type. This
  // holds only while the handlers are called on a TDefaultTool.
  AddTask(msgSetActiveCSAType, static_cast<THandler>(&TDefaultTool::Task_SetActiveCSAType));
  AddTask(msgSetActiveFrequency, static_cast<THandler>(&TDefaultTool::Task_SetActiveFrequency));
  AddTask(msgSetActiveTimeSpan, static_cast<THandler>(&TDefaultTool::Task_SetActiveTimeSpan));
  AddTask(msgRestoreSlotValue, static_cast<THandler>(&TDefaultTool::Task_RestoreSlotValue));
}

namespace {

struct TActiveSlot {
  TDefaultTool::TActiveGroup Group;
  // Points to one of the name constants above, which are defined earlier in this same unit and
  // live as long as the table.
  const QString* SlotName;
  qint32 Message;
};

// One row for each active setting ties its button group, its slot and its message together.
// DoFinalize, SetActive and ActiveSlotOf all work from these rows.
const TActiveSlot ActiveSlots[] = {
    {TDefaultTool::TActiveGroup::CSAType, &SlotActiveCSAType, msgSetActiveCSAType},
    {TDefaultTool::TActiveGroup::Frequency, &SlotActiveFrequency, msgSetActiveFrequency},
    {TDefaultTool::TActiveGroup::TimeSpan, &SlotActiveTimeSpan, msgSetActiveTimeSpan},
};

// The row that belongs to a slot, matched by name; null for any other slot and for a null one. The
// row is static, so the pointer stays valid.
const TActiveSlot* ActiveSlotOf(const TSlot* ASlot) {
  for (const TActiveSlot& active : ActiveSlots)
    if (ASlot && ASlot->Name() == *active.SlotName) return &active;
  return nullptr;
}

} // namespace

// Checks the buttons that fit the slots' values, then hooks up their mouse presses. A press does
// not set the slot itself but sends this tool the group's message, so it takes the same way
// through SetActive as a message from elsewhere.
void TDefaultTool::DoFinalize() {
  TToolAgent::DoFinalize();
  for (const TActiveSlot& active : ActiveSlots) {
    TGUIComponentList* buttons = GUIComponents(active.Group);
    if (const TSlot* slot = SlotByName(*active.SlotName))
      buttons->RadioButtonCheckByTag(slot->VIDInt());
    const qint32 message = active.Message;
    // The handler holds a plain pointer to the tool, which is why the destructor drops these lists
    // first. A button's tag is the ID of the record it stands for, the same number the check above
    // looks for.
    buttons->RadioButtonAssignOnMouseDown([this, message](QObject* ASender) {
      FMessenger->Send(message, TContact(this), ComponentTag(ASender));
    });
  }
}

// Sets slot, button and announcement in one go. For the frequency group and ID 3, the slot
// "TimeData Active Frequency" gets 3, the button tagged 3 is checked and one
// msgApplyDefaultSetting goes out. A missing slot ends the call before the button changes or
// anything is announced.
void TDefaultTool::SetActive(TActiveGroup AGroup, int AID) {
  for (const TActiveSlot& active : ActiveSlots) {
    if (active.Group != AGroup) continue;
    TSlot* slot = SlotByName(*active.SlotName);
    if (!slot) return;
    // The announcement below is the only one.
    slot->LogicOff();
    // With the logic on, SlotValueChangedLogic would know the slot for an active one and queue the
    // announcement a second time.
    slot->SetVIDInt(AID);
    slot->LogicOn();
    GUIComponents(AGroup)->RadioButtonCheckByTag(AID);
    QueueApplyDefaultSetting(slot);
    return;
  }
}

// Option1 is the ID of the record to make active, as in the next two handlers.
void TDefaultTool::Task_SetActiveCSAType(TAgentMessage& AMessage) {
  SetActive(TActiveGroup::CSAType, AMessage.Option1);
}

void TDefaultTool::Task_SetActiveFrequency(TAgentMessage& AMessage) {
  SetActive(TActiveGroup::Frequency, AMessage.Option1);
}

void TDefaultTool::Task_SetActiveTimeSpan(TAgentMessage& AMessage) {
  SetActive(TActiveGroup::TimeSpan, AMessage.Option1);
}

// Takes a value back in one of two forms: a slot as the tag, whose value goes to the tool's slot
// of the same name, or a slot name in Text1 with a list position in Option1. Text1 is looked at
// only when the tag is no slot.
void TDefaultTool::Task_RestoreSlotValue(TAgentMessage& AMessage) {
  TSlot* slot = nullptr;
  // The tag is a slot of some window's copy; it is only read while the message is handled.
  if (const auto* source = dynamic_cast<const TSlot*>(AMessage.Tag)) {
    slot = SlotByName(source->Name());
    if (slot) slot->SetValue(source->Value());
  } else if (TSlot* named = SlotByName(AMessage.Text1);
             named && named->IsDataType(sviSlotDataType_SelectList)) {
    // The second form is for select lists only, because Option1 is a position in the list here and
    // not an ID as in the handlers above.
    slot = named;
    slot->SetValueIndex(AMessage.Option1);
  }
  // The slot is still null when the name is unknown or the named slot is no select list; then
  // nothing is announced.
  if (slot) QueueApplyDefaultSetting(slot);
}

// While a task is active the announcement joins that task's messages to all agents. Otherwise the
// messenger sends it by itself, and its three calls build up one message and keep this order.
// ASlot goes along so that receivers can tell which setting changed.
void TDefaultTool::QueueApplyDefaultSetting(TSlot* ASlot) {
  if (FTask && FTask->Active()) {
    FTask->MessagesToAllAgents()->AddMessage(msgApplyDefaultSetting, 0, 0, ASlot);
    return;
  }
  FMessenger->Compose(msgApplyDefaultSetting, 0, 0, ASlot);
  FMessenger->AddressAll();
  FMessenger->Send();
}

void TDefaultTool::Response_ApplyDefaultSetting(TAgentMessage& AMessage) {
  // Its own announcement is not news to the tool.
  if (AMessage.Sender.data() == this) return;
  TToolAgent::Response_ApplyDefaultSetting(AMessage);
}

// Only moves the radio button to the new value; telling the other agents is left to
// SlotValueChangedLogic.
void TDefaultTool::SlotValueChangedBasic(TSlot* ASlot) {
  TToolAgent::SlotValueChangedBasic(ASlot);
  if (const TActiveSlot* active = ActiveSlotOf(ASlot))
    GUIComponents(active->Group)->RadioButtonCheckByTag(ASlot->VIDInt());
}

// Sorts a change by the slot's name and hands it to what depends on that slot. Each match returns,
// so one change takes one branch, and a slot without dependents falls through to the end.
void TDefaultTool::SlotValueChangedLogic(TSlot* ASlot) {
  TToolAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  if (ActiveSlotOf(ASlot)) {
    QueueApplyDefaultSetting(ASlot);
    return;
  }
  const QString name = ASlot->Name();
  // "Chart View Name" matches nothing in the round for tables, then the base plus " Name" in the
  // round for charts, and so leads to ViewEdited with "Chart View".
  for (const QString& base : {TableView, ChartView}) {
    if (name == base) {
      ViewSelected(base);
      return;
    }
    if (name == base + QStringLiteral(" Name") || name == base + QStringLiteral(" Series Type") ||
        name == base + QStringLiteral(" Display Type") ||
        name == base + QStringLiteral(" Frequency")) {
      ViewEdited(base);
      return;
    }
    if (name == base + QStringLiteral(" List")) {
      ViewListReordered(base);
      return;
    }
  }
  // A new activity brings its properties along. Their slots are written with the logic on, which
  // ends there because none of their names has a branch here. Without a record they keep their
  // values.
  if (name == SlotActivity) {
    if (const TRecord* record = ASlot->VRecord())
      for (const QLatin1StringView field : ActivityProperties)
        if (TSlot* slot = SlotByName(field)) slot->SetValue(record->StrValuesByName(field));
    return;
  }
  for (const auto& [unitName, factorName] :
       {std::pair{QStringLiteral("TimeData Scaling Unit"),
                  QStringLiteral("TimeData Scaling Factor")},
        std::pair{QStringLiteral("Resource Scaling Unit"),
                  QStringLiteral("Resource Scaling Factor")}}) {
    // A chosen unit sets the factor: a record whose Factor field is 1000 puts 1000 into the factor
    // slot. The record with ID 0 leaves the factor as it stands.
    if (name == unitName) {
      const TRecord* record = ASlot->VRecord();
      if (TSlot* factor = SlotByName(factorName);
          factor && record && record->ID() != QLatin1String("0")) {
        // With the logic on, the factor's change would come back through the branch below and
        // choose the unit again.
        factor->LogicOff();
        factor->SetVFloat(record->FloatValuesByName(QuantityField::Factor));
        factor->LogicOn();
      }
      return;
    }
    if (name == factorName) {
      if (TSlot* unit = SlotByName(unitName)) {
        // The other direction: a typed factor chooses the unit. With the logic on, the unit's
        // change would write its record's factor over the number just typed.
        unit->LogicOff();
        unit->SetValueIndex(TTimeData::ScalingIndexByFactor(ASlot->VFloat()));
        unit->LogicOn();
      }
      return;
    }
  }
}

// Narrows the inherited answer by the activity type and never widens it. Type 0 leaves the
// deflator type and all three absolute switches enabled, type 1 only the volume switch, type 2
// only the price switch, and any other type none of the four.
bool TDefaultTool::SlotGetEnabled(TSlot* ASlot) {
  const bool inherited = TToolAgent::SlotGetEnabled(ASlot);
  if (!ASlot) return inherited;
  const QString name = ASlot->Name();
  const TSlot* type = SlotByName(SlotActivityType);
  // Without the slot the type counts as 0, which disables nothing further.
  const int activityType = type ? type->VIDInt() : 0;
  if (name == QLatin1String("DeflatorTypeID") || name == QLatin1String("TimeData Absolute Nominal"))
    return inherited && activityType == 0;
  if (name == QLatin1String("TimeData Absolute Volume"))
    return inherited && (activityType == 0 || activityType == 1);
  if (name == QLatin1String("TimeData Absolute Price"))
    return inherited && (activityType == 0 || activityType == 2);
  return inherited;
}

// Offers only the records 1 and 2 as an equation's total function; the slot's default, 1, is one
// of them. Other slots keep the inherited answer.
bool TDefaultTool::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TToolAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  if (ASlot && ARecord && ASlot->Name() == SlotEquationFunction)
    return ARecord->ID() == QLatin1String("1") || ARecord->ID() == QLatin1String("2");
  return true;
}

// ---- views ----

TDefaultTool::TViewSlots TDefaultTool::ViewSlots(const QString& ABase) const {
  // Slots are looked up anew at each call, and one that is not found stays null, so callers ask
  // Complete before they use the group.
  TViewSlots group;
  group.View = SlotByName(ABase);
  group.Name = SlotByName(ABase + QStringLiteral(" Name"));
  group.SeriesType = SlotByName(ABase + QStringLiteral(" Series Type"));
  group.DisplayType = SlotByName(ABase + QStringLiteral(" Display Type"));
  group.Frequency = SlotByName(ABase + QStringLiteral(" Frequency"));
  group.List = SlotByName(ABase + QStringLiteral(" List"));
  // Any base but TableView gets the chart list, so a third kind of view would need a case of its
  // own.
  group.Views = ABase == TableView ? FTableViews.get() : FChartViews.get();
  return group;
}

// Tells the group by the address of the slot's value list and not by its name, so the master slot
// and the ordered list slot both lead to it. Null for every other slot.
TViewList* TDefaultTool::ViewListOf(const TSlot* ASlot) const {
  if (!ASlot) return nullptr;
  const TObject* list = ASlot->ValueList();
  if (list == FTableViews.get()) return FTableViews.get();
  if (list == FChartViews.get()) return FChartViews.get();
  return nullptr;
}

// Spreads the chosen entry over the name and part slots; ViewEdited goes the opposite way.
void TDefaultTool::ViewSelected(const QString& ABase) {
  const TViewSlots group = ViewSlots(ABase);
  if (!group.Complete()) return;
  const int index = group.View->ValueIndex();
  // The test on the index keeps the name empty when no view is chosen; Name would otherwise make
  // one up from the index. The order of the parts has to match the targets below.
  const QString parts[] = {index >= 0 ? group.Views->Name(index) : QString(),
                           group.Views->SeriesType(index), group.Views->DisplayType(index),
                           group.Views->Frequency(index)};
  TSlot* targets[] = {group.Name, group.SeriesType, group.DisplayType, group.Frequency};
  for (int i = 0; i < 4; ++i) {
    // With the logic on, the first write would call ViewEdited at once, and the new name would be
    // stored together with the parts of the view shown before.
    targets[i]->LogicOff();
    targets[i]->SetValue(parts[i]);
    targets[i]->LogicOn();
  }
}

// Puts the entry together again from the name and part slots after one of them was edited, and
// writes it to the view list, the master slot and the ordered list.
void TDefaultTool::ViewEdited(const QString& ABase) {
  const TViewSlots group = ViewSlots(ABase);
  if (!group.Complete()) return;
  qsizetype index = group.View->ValueIndex();
  // With no view chosen the edit makes a new one at the end: with three views the index becomes 3,
  // an empty name turns into "View 3", and the entry is added below instead of replacing one.
  if (!group.Views->IsValidIndex(index)) index = group.Views->Count();
  const QString entry =
      TViewList::ComposeViewEntry(group.Name->Value(), index, group.SeriesType->Value(),
                                  group.DisplayType->Value(), group.Frequency->Value());
  if (group.Views->IsValidIndex(index))
    group.Views->SetSafeString(index, entry);
  else
    group.Views->Add(entry);
  // The master slot holds the entry's full text, so it has to follow the change or it would still
  // name the old entry. Its logic is off because ViewSelected would only write the same parts
  // back.
  group.View->LogicOff();
  group.View->SetValue(entry);
  group.View->LogicOn();
  StoreViewList(ABase);
  UpdateGUISlot(group.View->Index(), true);
}

// Carries the view list over into the ordered list slot. Whoever changes the list calls this
// afterwards, or the kept setting falls behind.
void TDefaultTool::StoreViewList(const QString& ABase) {
  const TViewSlots group = ViewSlots(ABase);
  if (!group.Complete()) return;
  // The ordered list holds every view: it is what the settings keep.
  group.List->LogicOff();
  // With the logic on, this write would reach ViewListReordered, which clears the very list the
  // text was just taken from and fills it again.
  group.List->SetValue(EntriesToValueText(group.Views->ToStringList()));
  group.List->LogicOn();
  UpdateGUISlot(group.List->Index(), true);
}

// The way back from StoreViewList: here the ordered list slot was edited, and the view list is
// rebuilt from its text.
void TDefaultTool::ViewListReordered(const QString& ABase) {
  const TViewSlots group = ViewSlots(ABase);
  if (!group.Complete()) return;
  group.Views->Clear();
  group.Views->AddStrings(ValueTextToEntries(group.List->Value()));
  // A view the list no longer holds is no longer chosen.
  if (group.View->ValueIndex() < 0) {
    // The logic stays on, so the change goes on through SlotValueChangedLogic to ViewSelected and
    // the part slots show the first view.
    group.View->SetValueIndex(0);
  }
  UpdateGUISlot(group.View->Index(), true);
}

// Adds a view to the group ASlot belongs to and chooses it. False, with nothing changed, for a
// slot that has no view list.
bool TDefaultTool::AddView(const TSlot* ASlot) {
  TViewList* views = ViewListOf(ASlot);
  if (!views) return false;
  const QString base = views == FTableViews.get() ? TableView : ChartView;
  // The count before adding is the index the new entry will get: with two views it is called "View
  // 2". It has no parts yet, so its types and frequencies read as empty.
  const QString entry = QStringLiteral("View ") + QString::number(views->Count());
  views->Add(entry);
  StoreViewList(base);
  // Comes last because the entry must be in the list before it can be chosen. The logic is on, so
  // ViewSelected fills the part slots.
  if (TSlot* view = SlotByName(base)) view->SetValue(entry);
  return true;
}

// ASlot only tells which group is meant; the view deleted is the one chosen in that group's master
// slot.
bool TDefaultTool::DeleteView(const TSlot* ASlot) {
  TViewList* views = ViewListOf(ASlot);
  if (!views) return false;
  const QString base = views == FTableViews.get() ? TableView : ChartView;
  TSlot* view = SlotByName(base);
  const int index = view ? view->ValueIndex() : -1;
  // No choice, or no master slot, gives -1 and ends here, so view is not null below.
  if (!views->IsValidIndex(index)) return false;
  views->Delete(index);
  StoreViewList(base);
  // The deleted view was the chosen one, so the choice moves to the first entry, and the part
  // slots follow through the slot's logic.
  view->SetValueIndex(0);
  return true;
}

// ---- what new agents and records start with ----

void TDefaultTool::ConfigureAgent(TAgent* AAgent) {
  // Gives a new data item or equation its starting values; agents of other classes are left as
  // they are.
  if (!AAgent || !AAgent->Slots()) return;
  const auto adopt = [this, AAgent](const char* AName) {
    const QString name = QLatin1String(AName);
    // The slot has the same name on both sides, and where either side lacks it nothing is copied.
    if (TSlot* target = AAgent->Slots()->GetSlotByName(name))
      if (const TSlot* source = SlotByName(name)) target->AdoptValue(source);
  };
  if (IsOfClass(AAgent, "TDataItem")) {
    for (const char* name : ItemSlots)
      adopt(name);
  } else if (IsOfClass(AAgent, "TEquationLink")) {
    for (const char* name : EquationSlots)
      adopt(name);
  }
}

// The record's table decides what is filled in; a record of another table stays unchanged.
void TDefaultTool::ConfigureDefinition(TRecord* ADefinition) {
  if (!ADefinition) return;
  const QString table = ADefinition->TableName();
  if (table == QLatin1String("DataItem") || table == QLatin1String("ReasItem"))
    ConfigureItemDefinition(ADefinition);
  else if (table == QLatin1String("DataLink") || table == QLatin1String("ReasLink"))
    ConfigureLinkDefinition(ADefinition);
}

void TDefaultTool::ConfigureItemDefinition(TRecord* ADefinition) const {
  const auto set = [ADefinition](const QString& AField, const TSlot* ASlot) {
    // Writes a field only if the record has it, so one list of fields serves both item tables even
    // where their columns differ.
    if (ASlot && ADefinition->IsValidField(AField))
      ADefinition->SetValuesByName(AField, ASlot->Value());
  };
  set(DataItemField::ClassID, SlotByName(QStringLiteral("Item Class")));
  // Field and slot share one name here. The class above is set apart because its slot, "Item
  // Class", is named differently from its field.
  for (const QLatin1StringView field : ItemFields)
    set(field, SlotByName(field));
}

// A new link takes over its class and nothing else.
void TDefaultTool::ConfigureLinkDefinition(TRecord* ADefinition) const {
  const TSlot* linkClass = SlotByName(QStringLiteral("Link Class"));
  if (linkClass && ADefinition->IsValidField(QStringLiteral("ClassID")))
    ADefinition->SetValuesByName(QStringLiteral("ClassID"), linkClass->Value());
}

// Turns a kind and two flags into the definition code of an activity and makes that one the
// default. Kind 3 with AStock false and AMonetary true gives "CustomMonetaryFlowRatio". AMonetary
// counts for kind 3 only, and kind 2 heeds neither flag.
void TDefaultTool::CustomizeActivity(int AKind, bool AStock, bool AMonetary) {
  const char* code = nullptr;
  switch (AKind) {
  case 0:
    code = AStock ? "CustomStockValue" : "CustomFlowValue";
    break;
  case 1:
    code = AStock ? "CustomStockQuantity" : "CustomFlowQuantity";
    break;
  case 2:
    code = "CustomPrice";
    break;
  case 3:
    if (AMonetary)
      code = AStock ? "CustomMonetaryStockRatio" : "CustomMonetaryFlowRatio";
    else
      code = AStock ? "CustomNonMonetaryStockRatio" : "CustomNonMonetaryFlowRatio";
    break;
  default:
    // An unknown kind leaves the activity as it is.
    return;
  }
  const TRecordList* activities = TableRecords(QStringLiteral("Activity"));
  const TRecord* record = activities ? activities->GetByDefCode(QLatin1String(code)) : nullptr;
  // The logic is on, so SlotValueChangedLogic also brings in the activity's type, measuring and
  // unit type. A code without a record changes nothing.
  if (TSlot* slot = SlotByName(SlotActivity); slot && record) slot->SetValue(record->ID());
}

// Null without a time axis or without the slot.
TTimeSpan* TDefaultTool::GetTimeSpan() const {
  const TTimeAxis* axis = Services().TimeAxis;
  const TSlot* slot = SlotByName(SlotActiveTimeSpan);
  return axis && slot ? axis->GetTimeSpan(slot->VIDInt()) : nullptr;
}

// The slot's value is looked up as the agent's own ID here, while themes and resources below are
// looked up by the ID of their definition.
TAgent* TDefaultTool::GetModelAgent() const {
  const TUniformAgentList* models = ManagedAgents(this, "TModelManager");
  const TSlot* slot = SlotByName(QStringLiteral("Model"));
  return models && slot ? models->GetAgentByID(slot->Value()) : nullptr;
}

TAgent* TDefaultTool::GetThemeAgent() const {
  const TUniformAgentList* themes = ManagedAgents(this, "TThemeManager");
  const TSlot* slot = SlotByName(QStringLiteral("Theme"));
  return themes && slot ? themes->GetByDefinitionID(slot->Value()) : nullptr;
}

TAgent* TDefaultTool::GetResourceAgent() const {
  const TUniformAgentList* resources = ManagedAgents(this, "TResourceManager");
  const TSlot* slot = SlotByName(QStringLiteral("Resource"));
  return resources && slot ? resources->GetByDefinitionID(slot->Value()) : nullptr;
}

// Collects the preset from the resource slots and the item, and also writes the resource and its
// frequency straight into ALocator. Either argument may be null: without a locator only the preset
// is made, and without an item the slots alone decide.
TSeriesLocatorPreset TDefaultTool::SeriesLocatorPreset(TRecord* ALocator, TAgent* AItem) const {
  TSeriesLocatorPreset preset;
  // A missing slot reads as 0, here and in the next helper.
  const auto id = [this](const char* AName) {
    const TSlot* slot = SlotByName(QLatin1String(AName));
    return slot ? slot->VIDInt() : 0;
  };
  const auto integer = [this](const char* AName) {
    const TSlot* slot = SlotByName(QLatin1String(AName));
    return slot ? slot->VInteger() : 0;
  };
  const TSlot* resourceSlot = SlotByName(QStringLiteral("Resource"));
  const TRecordList* resources = TableRecords(QStringLiteral("Resource"));
  // An empty slot or an unknown ID gives no resource; the locator then gets an empty resource and
  // the frequency "0", so no earlier values remain in it.
  const TRecord* resource = resources && resourceSlot && !resourceSlot->Empty()
                                ? resources->GetByID(resourceSlot->Value())
                                : nullptr;
  if (ALocator) {
    ALocator->SetValuesByName(SeriesLocatorField::ResourceID,
                              resource ? resource->ID() : QString());
    ALocator->SetValuesByName(SeriesLocatorField::FrequencyID,
                              resource ? resource->StrValuesByName(ResourceField::FrequencyID)
                                       : QStringLiteral("0"));
  }
  const TSlot* factor = SlotByName(QStringLiteral("Resource Scaling Factor"));
  preset.ScalingFactor = factor ? factor->VFloat() : 1;
  const auto* data = AItem ? dynamic_cast<const TTimeData*>(AItem->TimeData()) : nullptr;
  // The item's own series type goes before the slot, except for an item without time data or with
  // time data of type 1.
  preset.SeriesType =
      !data || data->TimeDataType() == 1 ? id("Resource Series Type") : data->DefSeriesType();
  preset.DisplayType = id("Resource Display Type");
  // Display type 0 needs the item to hold absolute values for the chosen series type. If it does
  // not, type 1 and the factor 0.01 take over: series type 2 without absolute volumes gets 0.01
  // even where the slot says 1000. This has to come after the factor was read, since it overwrites
  // it.
  if (data && preset.DisplayType == 0 &&
      ((preset.SeriesType == 1 && !data->AbsoluteNom()) ||
       (preset.SeriesType == 2 && !data->AbsoluteVol()) ||
       (preset.SeriesType == 3 && !data->AbsolutePrc()))) {
    preset.DisplayType = 1;
    preset.ScalingFactor = 0.01;
  }
  preset.TimeSpan = id("Resource Time Span");
  preset.CSAType = id("Resource CSA Type");
  preset.RowShift = integer("Resource Row Shift");
  preset.Row = integer("Resource Row");
  preset.ColShift = integer("Resource Col Shift");
  const TSlot* column = SlotByName(QStringLiteral("Resource Column"));
  // Turns the column's name back into its index, with 0 for a missing slot.
  preset.Column = column ? column->VExcelColIndex() : 0;
  const TSlot* sheet = SlotByName(QStringLiteral("Resource Sheet"));
  preset.SheetName = sheet ? sheet->Value() : QString();
  return preset;
}

void TDefaultTool::ConfigureSeriesLocatorRecord(TRecord* ALocator, TAgent* AItem,
                                                const TSeriesLocatorEncoder& AEncode) {
  if (!ALocator || !AItem) return;
  // Called even without an encoder, because it also writes the resource and frequency into the
  // record.
  const TSeriesLocatorPreset preset = SeriesLocatorPreset(ALocator, AItem);
  // All other preset values reach the record only through the text the encoder makes of them;
  // without an encoder the registry stays as it was.
  if (AEncode) ALocator->SetRegistry(AEncode(preset));
}
