#include "storage/vqn_Agents_Proxy.h"

#include <QSet>

#include <deque>
#include <string_view>
#include <typeinfo>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Variables.h"
#include "storage/admin/vqn_CodeAgent.h"
#include "storage/vqn_ProxyManager.h"

namespace {

const QString SlotTableName = QStringLiteral("Table Name");
const QString SlotClassificationProxy = QStringLiteral("Classification Proxy");
const QString SlotRecords = QStringLiteral("Records");
const QString SlotField = QStringLiteral("Field");
const QString SlotFieldName = QStringLiteral("Field Name");
const QString SlotFieldType = QStringLiteral("Field Type");
const QString SlotFieldSize = QStringLiteral("Field Size");
const QString HeaderSelect = QStringLiteral("Header Select");
const QString HeaderRecordValues = QStringLiteral("Header Record Values");
const QString HeaderFieldDefinitions = QStringLiteral("Header Field Definitions");
const QString SlotSystemModified = QStringLiteral("SYSTEM Modified");

// The metadata tables and their fixed numbers; 1, 4, 13, 53, 63, 66 and 79 are not used.
const struct {
  qint32 ID;
  std::string_view Name;
} SchemaTables[] = {
    {0, "ActivityType"},
    {2, "Extension"},
    {3, "Assessment"},
    {5, "Concept"},
    {6, "CSAMethod"},
    {7, "CSAType"},
    {8, "DeflatorType"},
    {9, "DisplayType"},
    {10, "ProviderClass"},
    {11, "ExcelVersion"},
    {12, "Frequency"},
    {14, "TimeDataType"},
    {15, "Language"},
    {16, "Measuring"},
    {17, "Message"},
    {18, "ModelingSoftware"},
    {19, "ModelClass"},
    {20, "Orientation"},
    {21, "PAMethod"},
    {22, "Quantity"},
    {23, "ReportClass"},
    {24, "SACalculus"},
    {25, "DeviceClass"},
    {26, "SeriesType"},
    {27, "Side"},
    {28, "State"},
    {29, "StockFlowType"},
    {30, "TimeSpan"},
    {31, "Unit"},
    {32, "UnitType"},
    {33, "UpdateState"},
    {34, "Account"},
    {35, "Activity"},
    {36, "ActivityClassification"},
    {37, "Area"},
    {38, "AreaClassification"},
    {39, "Authority"},
    {40, "Provider"},
    {41, "Industry"},
    {42, "IndustryClassification"},
    {43, "DataItem"},
    {44, "Macro"},
    {45, "Model"},
    {46, "Product"},
    {47, "ProductClassification"},
    {48, "Report"},
    {49, "Resource"},
    {50, "Device"},
    {51, "Sector"},
    {52, "SectorClassification"},
    {54, "Tablet"},
    {55, "Theme"},
    {56, "Table"},
    {57, "TableType"},
    {58, "Code"},
    {59, "CodeScheme"},
    {60, "LinkClass"},
    {61, "DataLink"},
    {62, "EquationType"},
    {64, "CointegrationMethod"},
    {65, "FunctionType"},
    {67, "SeriesCode"},
    {68, "DataFileType"},
    {69, "ProjectGroup"},
    {70, "Sphere"},
    {71, "Source"},
    {72, "SeriesTag"},
    {73, "EquationScope"},
    {74, "ReportEntryType"},
    {75, "ListOperation"},
    {76, "SeriesLocator"},
    {77, "DataDirection"},
    {78, "User"},
    {80, "Depot"},
    {81, "Division"},
    {82, "TabletClass"},
    {83, "ItemClass"},
    {84, "MacroClass"},
    {85, "ThemeClass"},
    {86, "GuideClass"},
    {87, "Guide"},
    {88, "SubjectType"},
    {89, "Subject"},
    {90, "ReasItem"},
    {91, "ReasLink"},
    {92, "ReasLinkClass"},
    {93, "ReasItemClass"},
    {94, "Eval"},
    {95, "EvalClass"},
    {96, "EvalResultType"},
    {97, "EvalPattern"},
};

// The record fields whose value slot the user never edits directly.
bool IsDesignValueField(const QString& AFieldName) {
  for (const char* name : {"ClassID", "Registry", "Subs", "Modified"})
    if (AFieldName == QLatin1String(name)) return true;
  return false;
}

bool IsShownField(const QString& AFieldName) {
  return AFieldName != QLatin1String("Registry") && AFieldName != QLatin1String("Subs");
}

// The index a field slot carries in its name ("Field3", "Field Name3"); -1 for other slots.
qsizetype FieldIndexOf(const TSlot* ASlot, const QString& ANameBase) {
  if (!ASlot || ASlot->IDNameBase() != ANameBase || ASlot->NameID().isEmpty()) return -1;
  bool ok = false;
  const int index = ASlot->NameID().toInt(&ok);
  return ok ? index : -1;
}

IRecordStore* ProxyStoreOfTable(const QString& ATableName) {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? stores->GetProxyAllByTable(ATableName) : nullptr;
}

// Renames field AIndex of a record.
void RenameRecordField(TRecord* ARecord, qsizetype AIndex, const QString& AName) {
  if (ARecord && ARecord->IsValidIndex(AIndex)) ARecord->SetSafeString(AIndex, AName);
}

// The "Table" store's records by their lowered DefCode, the first of each, as its linear search
// finds them; made again whenever records of that list come, go or move.
struct TTableRecordIndex {
  const TRecordList* List{nullptr};
  quint64 Revision{0};
  QHash<QString, const TRecord*> ByDefCode;
};
TTableRecordIndex* TableRecordsKept = nullptr;

const TRecord* KeptTableRecord(const TRecordList* ATables, const QString& ATableName) {
  TTableRecordIndex& index = *TableRecordsKept;
  if (index.List != ATables || index.Revision != ATables->Revision()) {
    index = {ATables, ATables->Revision(), {}};
    const TRecord* first = ATables->Records(0);
    const QString name = QStringLiteral("DefCode");
    // Without a DefCode in the first record the search finds none.
    if (first && first->FieldIndexByName(name) >= 0)
      for (qsizetype i = 0; i < ATables->Count(); ++i) {
        const TRecord* record = ATables->Records(i);
        if (!record) continue;
        const TRecordField* field = record->FieldsByName(name);
        const QVariant* value = field && field->Valid() ? &field->Value() : nullptr;
        const QString code = value && value->typeId() == QMetaType::QString
                                 ? *static_cast<const QString*>(value->constData())
                                 : (field ? field->StrValue() : QString());
        const QString key = LoweredText(code);
        if (!index.ByDefCode.contains(key)) index.ByDefCode.insert(key, record);
      }
  }
  return index.ByDefCode.value(LoweredText(ATableName));
}

} // namespace

// ---- schema ----

qint32 TProxy::TableNameToID(const QString& ATableName) {
  // Asked by each store made: the lengths, known when compiling, rule out most names.
  for (const auto& table : SchemaTables)
    if (ATableName.size() == qsizetype(table.Name.size()) &&
        ATableName == QLatin1String(table.Name.data(), qsizetype(table.Name.size())))
      return table.ID;
  return -1;
}

QStringList TProxy::SchemaTableNames() {
  QStringList names;
  for (const auto& table : SchemaTables)
    names << QString::fromLatin1(table.Name.data(), qsizetype(table.Name.size()));
  return names;
}

// ---- construction ----

const TAgentClass* TProxy::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProxy, TAgent>();
  return cls;
}

TProxy::TProxy(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TProxy::~TProxy() {
  RowsGo(true);
  if (IStoreDirectory* stores = Services().Stores) stores->UnregisterStore(this);
  // The record slots point into the lists that go below.
  CloseGUI();
  if (FSlots) FSlots->Clear();
  FSQL.reset();
  FImportRecordList.reset();
  FRecords.reset();
  FDeletedRecords.reset();
  FFieldDefinitions.reset();
}

void TProxy::RowsGo(bool AStoreGoes) {
  if (FRecords && FRecords->IsEmpty() && !AStoreGoes) return;
  // A copy: a call may withdraw another or its own.
  const auto calls = AStoreGoes ? std::exchange(FRowsGoing, {}) : FRowsGoing;
  for (const auto& [context, call] : calls)
    if (context && call) call(AStoreGoes);
}

void TProxy::WhenRowsGo(QObject* AContext, std::function<void(bool)> ACall) {
  std::erase_if(FRowsGoing, [AContext](const auto& AEntry) {
    return AEntry.first.isNull() || AEntry.first.data() == AContext;
  });
  if (AContext && ACall) FRowsGoing.emplace_back(AContext, std::move(ACall));
}

void TProxy::OpenStore() {
  FCreating = true;
  CreateTable();
  FCreating = false;
}

void TProxy::CreateTable() {
  const QString error = OpenTable();
  if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
  ReadFieldDefinitions();
}

void TProxy::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = TableName();
  FTableID = TableNameToID(TableName());
}

void TProxy::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 1;
}

void TProxy::CreateObjects() {
  TAgent::CreateObjects();
  // Reported as soon as the store has its informer; the store is made all the same.
  if (FTableID == -1)
    FInformer->NotifyDefect(QStringLiteral("Invalid database table: ") + TableName());
  FImportRecordList = std::make_unique<TRecordList>();
  FImportRecordList->SetProxy(this);
  FFieldDefinitions = std::make_unique<TFieldDefinitionList>();
  FFieldDefinitions->SetProxy(this);
  FRecords = std::make_unique<TRecordList>();
  FRecords->SetProxy(this);
  FDeletedRecords = std::make_unique<TRecordList>();
  FDeletedRecords->SetProxy(this);
  const auto modified = [this](TRecordList*, const QString& ARecordID) {
    RecordsModified(ARecordID);
  };
  FRecords->OnRecordsModified = modified;
  FDeletedRecords->OnRecordsModified = modified;
  FSQL = std::make_unique<TSQLBuilder>(TableName(), FFieldDefinitions.get());
}

void TProxy::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  l->AddSlotHeader(QStringLiteral("Header Table"), QStringLiteral("Table"));
  l->AddSlotText(SlotTableName, QString(), TableName(), true)->SetInitSavable(false);
  l->AddSlotAgent(SlotClassificationProxy, QString(), static_cast<const TObject*>(nullptr), false)
      ->SetInitSavable(false);
  l->AddSlotHeader(HeaderSelect, QStringLiteral("Select"));
  l->AddSlotCheckList(SlotRecords, QString(), FRecords.get(), QString(), true)
      ->SetInitSavable(false);
  l->UpdateSections();
}

void TProxy::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  // Member handlers, as the agent's own: no bound method per store, and the registrations of
  // all stores alike are shared.
  const auto add = [this](qint32 AMessageID, void (TProxy::*AHandler)(TAgentMessage&)) {
    AddTask(AMessageID, static_cast<void (TAgent::*)(TAgentMessage&)>(AHandler));
  };
  add(msgInsertField, &TProxy::Response_InsertField);
  add(msgDeleteField, &TProxy::Response_DeleteField);
  add(msgAddRecord, &TProxy::Response_AddRecord);
  add(msgDeleteRecord, &TProxy::Response_DeleteRecord);
  add(msgDuplicateRecords, &TProxy::Response_DuplicateRecords);
  add(msgImportRecords, &TProxy::Response_ImportRecords);
  add(msgCleanFieldValues, &TProxy::Response_CleanFieldValues);
  add(msgEraseDuplicates, &TProxy::Response_EraseDuplicates);
  add(msgClearRecords, &TProxy::Response_ClearRecords);
  add(msgRecordCreated, &TProxy::Response_RecordCreated);
  add(msgRefreshCaptions, &TProxy::Response_RefreshCaptions);
  add(msgRecordChanged, &TProxy::Response_RecordChanged);
  add(msgCheckDefinition, &TProxy::Response_CheckDefinition);
  add(msgShowRecord, &TProxy::Response_ShowRecord);
  add(msgSynchronizeRemote, &TProxy::Response_SynchronizeRemote);
  add(msgUpdateDefaultRecord, &TProxy::Response_UpdateDefaultRecord);
}

// ---- properties ----

TRecord* TProxy::ActiveRecord() const {
  return FActiveRecordID.isEmpty() || !FRecords ? nullptr : FRecords->GetByID(FActiveRecordID);
}

void TProxy::SetActiveRecord(TRecord* ARecord) {
  FActiveRecordID = ARecord ? ARecord->ID() : QString();
}

bool TProxy::IsAdministrator() const {
  const IUserAgent* user = Services().UserAgent;
  return user && user->GetIsSysAdmin();
}

bool TProxy::Editable() const {
  // By name: a class is registered only once it was asked for, which a lookup of the user
  // manager's class need not have been.
  const TAgent* manager = Manager();
  if (manager && manager->AgentClass()->InheritsFrom(QStringLiteral("TUserProxyManager")))
    return true;
  return IsAdministrator();
}

bool TProxy::GetEnabled() const {
  // A store outside a manager (a tool's or a test's) is always reachable.
  const TAgent* manager = Manager();
  const TSlot* connected = manager && manager->Slots()
                               ? manager->Slots()->GetSlotByName(QStringLiteral("Connected"))
                               : nullptr;
  return !connected || connected->VBoolean();
}

int TProxy::TableTypeID() const {
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* tables = stores ? stores->LocalStore(QStringLiteral("Table")) : nullptr;
  const TRecordList* records = tables ? tables->Records() : nullptr;
  const QString table = TableName();
  const TRecord* record = !records           ? nullptr
                          : TableRecordsKept ? KeptTableRecord(records, table)
                                             : records->GetByDefCode(table);
  // The look-up ignores case; the table's own name does not.
  if (!record || record->DefCode() != table) return -1;
  return record->IntValuesByName(TableField::TableTypeID);
}

TProxy* TProxy::ClassificationProxy() const {
  const TSlot* slot = SlotByName(SlotClassificationProxy);
  return slot ? dynamic_cast<TProxy*>(AgentOf(slot->VAgent())) : nullptr;
}

QString TProxy::ConstantsCode() const {
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* tables = stores ? stores->LocalStore(QStringLiteral("Table")) : nullptr;
  const TRecord* table =
      tables && tables->Records() ? tables->Records()->GetByDefCode(TableName()) : nullptr;
  if (!table) {
    FInformer->NotifyDefect(QStringLiteral("Invalid TableName: ") + TableName());
    return {};
  }
  const QString prefix = table->StrValuesByName(TableField::ConstantPrefix);
  if (prefix.isEmpty()) return {};
  QStringList lines;
  for (qsizetype i = 0; i < FRecords->Count(); ++i)
    if (const TRecord* record = FRecords->Records(i))
      lines << prefix + record->DefCode() + QStringLiteral(" = ") +
                   QString::number(record->IDInt()) + QLatin1Char(';');
  return lines.join(QLatin1Char('\n'));
}

QString TProxy::RecordCaption(const TRecord* ARecord) const {
  if (!ARecord) return {};
  if (FOnGetRecordCaption) return FOnGetRecordCaption(ARecord);
  return ARecord->Name();
}

int TProxy::ScreenIDInt(int AID) const {
  return FRecords->Contains(AID) ? AID : -1;
}

int TProxy::ScreenIDInt(const QString& AID) const {
  return ScreenIDInt(TSlot::ValueToIDInt(AID));
}

TProxy* TProxy::FieldNameToProxy(const QString& AFieldName) const {
  QString table;
  if (AFieldName == QLatin1String("ID")) return nullptr;
  if (AFieldName == QLatin1String("ClassID")) {
    table = TableName() + QStringLiteral("Class");
  } else {
    const qsizetype at = AFieldName.indexOf(QLatin1String("ID"));
    if (at <= 0 || at != AFieldName.size() - 2) return nullptr;
    table = AFieldName.left(at);
    if (table.endsWith(QLatin1Char('1')) || table.endsWith(QLatin1Char('2'))) table.chop(1);
  }
  return dynamic_cast<TProxy*>(ProxyStoreOfTable(table));
}

QString TProxy::IDText(const QString& AID) {
  return QStringLiteral("(ID = ") + AID + QLatin1Char(')');
}

// ---- records ----

QString TProxy::MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord) {
  ARecord = nullptr;
  const QString error = NewRecord(ARecord);
  if (!ARecord) return error;
  if (ASuperRecord) {
    ASuperRecord->AddSubRecord(ARecord);
    FRecords->Network();
  }
  if (TSlot* slot = SlotByName(SlotField + QLatin1Char('0')))
    slot->SetValue(ARecord->ID());
  else
    SetActiveRecord(ARecord);
  MessageToGUI(msgRecordsChanged);
  return error;
}

bool TProxy::MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord, QString& AError) {
  AError = MakeRecord(ASuperRecord, ARecord);
  return ARecord != nullptr;
}

QString TProxy::EraseRecord(const QString& ARecordID) {
  const qsizetype index = FRecords->IndexOfRecordID(ARecordID);
  if (index < 0) {
    const QString error = QStringLiteral("Record not found ") + IDText(ARecordID);
    FInformer->NotifyFailed(TableName(), error);
    return error;
  }
  if (!IsErasableRecord(ARecordID)) {
    const QString error =
        QStringLiteral("Record is protected for system integrity ") + IDText(ARecordID);
    FInformer->NotifySkipped(TableName(), error);
    return error;
  }
  const TRecord* neighbour = FRecords->Records(index + 1);
  if (!neighbour) neighbour = FRecords->Records(index - 1);
  const QString neighbourID = neighbour ? neighbour->ID() : QString();
  const QString error = DeleteRecord(ARecordID);
  if (!FRecords->Updating() && error.isEmpty()) {
    MessageToGUI(msgRecordErased, 0, 0, nullptr, ARecordID);
    if (TSlot* slot = SlotByName(SlotField + QLatin1Char('0')))
      slot->SetValue(neighbourID);
    else
      FActiveRecordID = neighbourID;
  }
  return error;
}

bool TProxy::EraseRecord(const QString& ARecordID, QString& AText) {
  AText = EraseRecord(ARecordID);
  return AText.isEmpty();
}

QString TProxy::LoadRecord(TRecord* ARecord) {
  if (!ARecord) return {};
  const QString id = ARecord->ID();
  bool done = false;
  const QString error = LookupRec(QStringLiteral("ID"), id, ARecord, done);
  if (IsError(error)) return error;
  if (!done) return QStringLiteral("Unable to load record (ID=") + id + QStringLiteral(").");
  if (ARecord->Proxy() == this) {
    ARecord->Saved();
    NotifySaved(id);
  }
  return {};
}

void TProxy::ReadFieldDefinitions() {
  FFieldDefinitions->Clear();
}

void TProxy::ReadRecords() {
  RowsGo(false);
  FRecords->BeginUpdate();
  FRecords->Clear();
  FRecords->EndUpdate();
  FActiveRecordID.clear();
}

void TProxy::NotifySaved(const QString&) {
  UpdateModified();
}

QString TProxy::SaveRecord(TRecord*) {
  return QStringLiteral("\"SaveRecord\" not implemented for ") + ClassName();
}

QString TProxy::LookupID(const QString&, const QString&, QString& AID) {
  AID.clear();
  return QStringLiteral("\"LookupID\" not implemented in ") + ClassName();
}

QString TProxy::LookupID(const QStringList&, const TRecord*, QString& AID) {
  AID.clear();
  return QStringLiteral("\"LookupID\" not implemented in ") + ClassName();
}

QString TProxy::LookupRec(const QString&, const QString&, TRecord*, bool& ADone) {
  ADone = false;
  return QStringLiteral("\"LookupRec\" not implemented for ") + ClassName();
}

QString TProxy::ReadFileFromField(const QString&, const QString&, const QString&) {
  return QStringLiteral("\"ReadFileFromField\" not implemented for ") + ClassName();
}

QString TProxy::UpdateRecord(TRecord*) {
  return QStringLiteral("Method \"UpdateRecord\" not implemented for ") + ClassName();
}

QString TProxy::UpdateRecord(const QString&, const QStringList&, const TRecord*) {
  return QStringLiteral("Method \"UpdateRecord\" not implemented for ") + ClassName();
}

QString TProxy::WriteFileToField(const QString&, const QString&, const QString&) {
  return QStringLiteral("Method \"WriteFileToField\" not implemented for ") + ClassName();
}

bool TProxy::GetTableModified() const {
  return FFieldDefinitions->Modified() || FRecords->Modified() || !FDeletedRecords->IsEmpty();
}

void TProxy::UpdateModified() {
  if (TSlot* slot = SlotByName(SlotSystemModified)) slot->SetVBoolean(GetTableModified());
}

void TProxy::RecordsModified(const QString& ARecordID) {
  if (FCreating || ApplicationClosing) return;
  UpdateModified();
  if (!Modified()) return;
  const TSlot* field0 = SlotByName(SlotField + QLatin1Char('0'));
  TRecord* active = field0 ? FRecords->GetByID(field0->Value()) : nullptr;
  SetActiveRecord(active ? active : FRecords->Records(0));
  FMessenger->SetProgressText(QStringLiteral("Updating metadata"));
  FMessenger->Compose(msgRefreshDefinition, 0, 0, nullptr, ARecordID);
  FMessenger->AddressAll();
  FMessenger->Send();
}

// ---- the record slots ----

TSlot* TProxy::FieldSlot(const QString& ANameBase, qsizetype AIndex) const {
  return SlotByName(ANameBase + QString::number(AIndex));
}

void TProxy::BuildRecordSlots() {
  // Made now, they are no longer put off.
  FSlotsPutOff = false;
  MakeRecordSlots();
  if (const TRecord* first = FRecords->Records(0))
    if (TSlot* slot = FieldSlot(SlotField, 0)) slot->SetValue(first->ID());
}

void TProxy::PutOffRecordSlots() {
  // What the record slots made now would set: the first record is the active one.
  FDeferredActiveRecordID.clear();
  if (const TRecord* first = FRecords->Records(0)) {
    FDeferredActiveRecordID = first->ID();
    if (!FSlots->Updating()) FActiveRecordID = first->ID();
  }
  PutOffSlots();
}

void TProxy::MakeDeferredSlots() {
  MakeRecordSlots();
  // The record chosen when they were put off, and the values of the active record.
  if (TSlot* slot = FieldSlot(SlotField, 0); slot && !FDeferredActiveRecordID.isEmpty()) {
    slot->LogicOff();
    slot->SetValue(FDeferredActiveRecordID);
    slot->LogicOn();
  }
  ShowActiveRecord();
}

void TProxy::MakeRecordSlots() {
  TSlotList* l = FSlots.get();
  if (!l->GetSlotByName(HeaderSelect)) l->AddSlotHeader(HeaderSelect, QStringLiteral("Select"));
  if (!l->GetSlotByName(SlotRecords))
    l->AddSlotCheckList(SlotRecords, QString(), FRecords.get(), QString(), true)
        ->SetInitSavable(false);
  for (int i = int(l->Count()) - 1; i >= 0; --i)
    if (const TSlot* slot = l->GetSlot(i);
        slot && (slot->IsSection(HeaderRecordValues) || slot->IsSection(HeaderFieldDefinitions) ||
                 slot->Name() == HeaderRecordValues || slot->Name() == HeaderFieldDefinitions))
      l->RemoveSlot(i);
  l->AddSlotHeader(HeaderRecordValues, QStringLiteral("Record Values"));
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i) {
    const QString name = FFieldDefinitions->FieldDefinitions(i)->FieldName();
    const bool editable = i > 0 && !IsDesignValueField(name);
    const TProxy* target = FieldNameToProxy(name);
    TSlot* slot = target
                      ? l->AddSlotSelectList(SlotField + QString::number(i), name,
                                             target->Records(), QString(), editable)
                      : l->AddSlotText(SlotField + QString::number(i), name, QString(), editable);
    slot->SetNameID(QString::number(i));
    slot->SetInitSavable(false);
  }
  l->AddSlotHeader(HeaderFieldDefinitions, QStringLiteral("Field Definitions"));
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i) {
    const TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(i);
    const QString index = QString::number(i);
    TSlot* definitionSlots[] = {
        l->AddSlotText(SlotFieldName + index, QStringLiteral("Field ") + index,
                       definition->FieldName(), true),
        l->AddSlotSelectListIndex(SlotFieldType + index, QStringLiteral("Type"), SVLFieldType(),
                                  definition->FieldTypeIndex(), true),
        l->AddSlotInteger(SlotFieldSize + index, QStringLiteral("Size"), definition->FieldSize(),
                          true)};
    for (TSlot* slot : definitionSlots) {
      slot->SetNameID(index);
      slot->SetGroupIndex(int(i));
      slot->SetInitSavable(false);
    }
  }
  l->UpdateSections();
}

void TProxy::ShowActiveRecord() {
  const TRecord* record = ActiveRecord();
  for (qsizetype i = 1; i < FFieldDefinitions->Count(); ++i) {
    TSlot* slot = FieldSlot(SlotField, i);
    if (!slot) continue;
    slot->LogicOff();
    if (!record)
      slot->SetValue(QString());
    else if (IsShownField(record->FieldNames(i)))
      slot->SetValue(record->Fields(i) ? record->Fields(i)->StrValue() : QString());
    slot->LogicOn();
  }
}

void TProxy::Finalize() {
  if (TSlot* slot = SlotByName(SlotClassificationProxy)) {
    TProxy* classification =
        dynamic_cast<TProxy*>(ProxyStoreOfTable(TableName() + QStringLiteral("Classification")));
    slot->LogicOff();
    slot->SetVAgent(classification);
    slot->LogicOn();
  }
  if (Finalized()) return;
  // Most stores are never shown nor edited in a session: their record slots wait until asked for.
  PutOffRecordSlots();
  TAgent::Finalize();
}

void TProxy::Refresh() {
  const QString error = OpenTable();
  if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
  ReadFieldDefinitions();
  const qsizetype before = FRecords->Count();
  ReadRecords();
  FRecords->Network();
  if (FCreating) return;
  if (FRecords->IsEmpty() && before > 0) {
    FActiveRecordID.clear();
    FMessenger->Compose(msgRefreshDefinition);
    FMessenger->AddressAll();
    FMessenger->Send();
  } else if (!FRecords->IsEmpty()) {
    FRecords->RecordsModified(QString());
  }
}

// ---- slot rules ----

bool TProxy::SlotGetEditable(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  if (name == SlotTableName) return IsAdministrator();
  if (FieldIndexOf(ASlot, SlotFieldName) >= 0 || FieldIndexOf(ASlot, SlotFieldType) >= 0 ||
      FieldIndexOf(ASlot, SlotFieldSize) >= 0)
    return IsAdministrator();
  const qsizetype index = FieldIndexOf(ASlot, SlotField);
  if (index >= 0) {
    const QString field = ASlot->Caption();
    for (const char* fixed : {"Modified", "PermRead", "PermWrite", "PermWriteLib"})
      if (field == QLatin1String(fixed)) return false;
    if (index > 0) {
      const TRecord* record = ActiveRecord();
      return record && record->Editable() && record->IsEditableField(field);
    }
  }
  return TAgent::SlotGetEditable(ASlot);
}

bool TProxy::SlotGetEnabled(TSlot* ASlot) {
  if (FieldIndexOf(ASlot, SlotField) >= 0 && !IsShownField(ASlot->Caption())) return false;
  return TAgent::SlotGetEnabled(ASlot);
}

bool TProxy::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (ASlot && ASlot->Name() == SlotClassificationProxy && AValue.isEmpty()) return true;
  return TAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

void TProxy::RefuseSlotValue(TSlot* ASlot, const QString& AText) {
  FInformer->NotifyFailed(TableName(), AText);
  ASlot->LogicOff();
  ASlot->SetValue(ASlot->AnteValue());
  ASlot->LogicOn();
}

void TProxy::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotTableName) {
    const QString former = TableName();
    const QString table = ASlot->Value();
    // The name becomes a file name and an SQL name.
    if (!IsSchemaIdentifier(table)) {
      RefuseSlotValue(ASlot,
                      QStringLiteral("Invalid table name \"") + table + QStringLiteral("\"."));
      return;
    }
    IStoreDirectory* stores = Services().Stores;
    if (stores) stores->UnregisterStore(this);
    FIntraClassName = table;
    FName = table;
    FSQL = std::make_unique<TSQLBuilder>(table, FFieldDefinitions.get());
    if (stores && !IsRemoteStore()) stores->RegisterLocalStore(this);
    if (TSlot* modified = SlotByName(SlotSystemModified)) modified->SetVBoolean(true);
    IRecordStore* tables = stores ? stores->LocalStore(QStringLiteral("Table")) : nullptr;
    if (TRecord* record =
            tables && tables->Records() ? tables->Records()->GetByDefCode(former) : nullptr) {
      record->SetName(table);
      record->SetValuesByName(QStringLiteral("DefCode"), table);
      if (QObject* store = dynamic_cast<QObject*>(tables))
        FMessenger->Send(msgRecordChanged, store, 0, 0, nullptr, record->ID());
    }
    return;
  }
  if (const qsizetype index = FieldIndexOf(ASlot, SlotFieldName); index >= 0) {
    TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(index);
    if (!definition) return;
    if (!IsSchemaIdentifier(ASlot->Value())) {
      RefuseSlotValue(ASlot, QStringLiteral("Invalid field name \"") + ASlot->Value() +
                                 QStringLiteral("\"."));
      return;
    }
    definition->SetFieldName(ASlot->Value());
    for (qsizetype i = 0; i < FRecords->Count(); ++i)
      RenameRecordField(FRecords->Records(i), index, ASlot->Value());
    for (qsizetype i = 0; i < FDeletedRecords->Count(); ++i)
      RenameRecordField(FDeletedRecords->Records(i), index, ASlot->Value());
    if (TSlot* value = FieldSlot(SlotField, index)) value->SetCaption(ASlot->Value());
    FRecords->RecordsModified(QString());
    return;
  }
  if (const qsizetype index = FieldIndexOf(ASlot, SlotFieldType); index >= 0) {
    if (TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(index))
      definition->SetFieldTypeIndex(ASlot->ValueIndex());
    FRecords->RecordsModified(QString());
    return;
  }
  if (const qsizetype index = FieldIndexOf(ASlot, SlotFieldSize); index >= 0) {
    if (TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(index))
      definition->SetFieldSize(ASlot->VInteger());
    FRecords->RecordsModified(QString());
    return;
  }
  if (FieldIndexOf(ASlot, SlotField) == 0) {
    FActiveRecordID = FRecords->GetByID(ASlot->Value()) ? ASlot->Value() : QString();
    ShowActiveRecord();
    return;
  }
  if (FieldIndexOf(ASlot, SlotField) > 0) FieldSlotChanged(ASlot);
}

void TProxy::FieldSlotChanged(TSlot* ASlot) {
  TRecord* record = ActiveRecord();
  if (!record) return;
  const qsizetype index = FieldIndexOf(ASlot, SlotField);
  record->SetValues(index, ASlot->Value());
  if (record->FieldNames(index) == QLatin1String("Code"))
    OfferCodeSchemeUpdate(record, ASlot->Value());
  if (TRecordField* modified = record->ModifiedField())
    if (TSlot* slot = FieldSlot(SlotField, record->FieldIndexByName(QStringLiteral("Modified")))) {
      slot->LogicOff();
      slot->SetValue(modified->StrValue());
      slot->LogicOn();
    }
  if (GUI()) FMessenger->SendToGUI(msgRecordModified, 0, 0, nullptr, record->ID());
  if (FTask->Active())
    FTask->MessagesToAllAgents()->AddMessage(msgRecordModified, 0, 0, nullptr, record->ID());
}

void TProxy::OfferCodeSchemeUpdate(const TRecord* ARecord, const QString& ACode) {
  // Only a code the user edited in the window; the scheme's own records have none of their own.
  const bool edited = FTask->IsActiveTaskMessage(msgAdoptEditedSlots) ||
                      FTask->IsActiveTaskMessage(msgAdoptSlotContent);
  TCodeAgent* codes = TCodeAgent::Instance();
  if (!edited || !codes || FTableID == -1 || TableName() == QLatin1String("Code")) return;
  // Without a chosen scheme there is no entry to update.
  if (codes->SchemeID().isEmpty()) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Update entry for code scheme \"") + codes->SchemeText() +
                    QStringLiteral("\"?"));
  dialog.TextYes().Add(QStringLiteral("Yes, update it."));
  dialog.TextNo().Add(QStringLiteral("No, ignore the code scheme entry."));
  if (dialog.AskYesNo(QStringLiteral("Confirmation")) == drFirst)
    codes->UpdateCode(ARecord, FTableID, ACode);
}

void TProxy::Response_RefreshDefinition(TAgentMessage& AMessage) {
  const TRecord* active = ActiveRecord();
  if (AMessage.Sender.data() == this && active && AMessage.Text1 == active->ID())
    ShowActiveRecord();
  TAgent::Response_RefreshDefinition(AMessage);
}

// ---- network ----

// What a store's fields refer to: the tables named by "<table>ID", "<table>1ID" and "<table>2ID",
// and whether it has a "ClassID"; with the store's own table and kind, which the others compare.
struct TProxyReferenceNames {
  // A store names a few tables at most: a scan that compares lengths first is quicker than a
  // hash of each name it is asked about.
  QStringList Tables;
  bool ClassID{false};
  QString Table;
  bool Remote{false};
};

namespace {

// A deque: the names kept stay in place while more are added.
std::deque<TProxyReferenceNames>* ProxyReferenceNamesKept = nullptr;
// Numbers the scopes, so that names kept by an ended one are not taken for the current ones.
quint64 ProxyReferenceScopeNumber = 0;

TProxyReferenceNames ProxyReferenceNamesOf(const TFieldDefinitionList* AFields) {
  TProxyReferenceNames names;
  for (qsizetype i = 0; AFields && i < AFields->Count(); ++i) {
    const TFieldDefinition* definition = AFields->FieldDefinitions(i);
    if (!definition) continue;
    const QString& field = definition->FieldName();
    if (field == QLatin1String("ClassID")) names.ClassID = true;
    if (!field.endsWith(QLatin1String("ID"))) continue;
    const auto note = [&names](const QString& ATable) {
      if (!names.Tables.contains(ATable)) names.Tables.append(ATable);
    };
    note(field.chopped(2));
    if (field.endsWith(QLatin1String("1ID")) || field.endsWith(QLatin1String("2ID")))
      note(field.chopped(3));
  }
  return names;
}

} // namespace

TProxyReferenceScope::TProxyReferenceScope() {
  if (ProxyReferenceNamesKept) return;
  ProxyReferenceNamesKept = new std::deque<TProxyReferenceNames>();
  TableRecordsKept = new TTableRecordIndex();
  ++ProxyReferenceScopeNumber;
  FOwns = true;
}

TProxyReferenceScope::~TProxyReferenceScope() {
  if (!FOwns) return;
  delete ProxyReferenceNamesKept;
  ProxyReferenceNamesKept = nullptr;
  delete TableRecordsKept;
  TableRecordsKept = nullptr;
}

// Asked twice for each pair of stores: the names already kept are answered in place.
inline const TProxyReferenceNames& TProxy::KeptReferenceNames() const {
  if (FReferenceScope == ProxyReferenceScopeNumber && FReferenceNames) [[likely]]
    return *FReferenceNames;
  return KeepReferenceNames();
}

const TProxyReferenceNames& TProxy::KeepReferenceNames() const {
  TProxyReferenceNames& names =
      ProxyReferenceNamesKept->emplace_back(ProxyReferenceNamesOf(FFieldDefinitions.get()));
  names.Table = TableName();
  names.Remote = IsRemoteStore();
  FReferenceNames = &names;
  FReferenceScope = ProxyReferenceScopeNumber;
  return names;
}

bool TProxy::References(const TProxy* AOther) const {
  if (!AOther || AOther == this) return false;
  if (ProxyReferenceNamesKept) {
    // Every store is asked about every other one: names, tables and kinds are read once each.
    const TProxyReferenceNames& own = KeptReferenceNames();
    const TProxyReferenceNames& other = AOther->KeptReferenceNames();
    if (other.Remote != own.Remote) return false;
    const qsizetype size = other.Table.size();
    if (own.ClassID && size == own.Table.size() + 5 && other.Table.startsWith(own.Table) &&
        other.Table.endsWith(QLatin1String("Class")))
      return true;
    for (const QString& table : own.Tables)
      if (table.size() == size && table == other.Table) return true;
    return false;
  }
  if (AOther->IsRemoteStore() != IsRemoteStore()) return false;
  const QString other = AOther->TableName();
  const QString table = TableName();
  const bool classOf = other.size() == table.size() + 5 && other.startsWith(table) &&
                       other.endsWith(QLatin1String("Class"));
  if (classOf && FFieldDefinitions->IsValidField(QStringLiteral("ClassID"))) return true;
  // A field "<other>ID", "<other>1ID" or "<other>2ID"; every store asks this of every other one,
  // so the names are matched in place.
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i) {
    const TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(i);
    if (!definition) continue;
    const QString& field = definition->FieldName();
    if (!field.startsWith(other)) continue;
    const QStringView suffix = QStringView(field).mid(other.size());
    if (suffix == QLatin1String("ID") || suffix == QLatin1String("1ID") ||
        suffix == QLatin1String("2ID"))
      return true;
  }
  return false;
}

bool TProxy::IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) {
  // Every store is offered every other one at start-up, mostly of its own class, which needs no
  // search for the cast; the others' casts are kept per class.
  const auto* agent = static_cast<const TAgent*>(AAgent);
  const TProxy* other = agent && typeid(*agent) == typeid(*this) ? static_cast<const TProxy*>(agent)
                                                                 : CachedCast<const TProxy>(agent);
  if (!other) return false;
  if (AList == SubAgents()) return References(other);
  if (AList == SuperAgents()) return other->References(this);
  return false;
}

// ---- tasks ----

void TProxy::FieldsChanged() {
  BuildRecordSlots();
  MessageToGUI(msgRefreshSlots);
  MessageToGUI(msgFieldsChanged);
}

void TProxy::Response_InsertField(TAgentMessage& AMessage) {
  // An index outside the definitions (the window's "Add Field" sends -1) appends the field.
  const qsizetype count = FFieldDefinitions->Count();
  const qsizetype index =
      AMessage.Option1 >= 0 && AMessage.Option1 <= count ? AMessage.Option1 : count;
  TFieldDefinition* definition = FFieldDefinitions->AddFieldDefinition(nullptr, index);
  // An ID reference: a text of 20 characters.
  if (AMessage.Option2 == 1) {
    definition->SetFieldType(ftString);
    definition->SetFieldSize(20);
  }
  for (TRecordList* list : {FRecords.get(), FDeletedRecords.get()})
    for (qsizetype i = 0; i < list->Count(); ++i)
      if (TRecord* record = list->Records(i)) record->AddField(definition->FieldName(), index);
  FieldsChanged();
}

void TProxy::Response_DeleteField(TAgentMessage& AMessage) {
  if (!FFieldDefinitions->DeleteFieldDefinition(AMessage.Option1)) return;
  for (TRecordList* list : {FRecords.get(), FDeletedRecords.get()})
    for (qsizetype i = 0; i < list->Count(); ++i)
      if (TRecord* record = list->Records(i)) record->DeleteField(AMessage.Option1);
  FieldsChanged();
}

void TProxy::Response_AddRecord(TAgentMessage& AMessage) {
  TRecord* record = nullptr;
  const QString error = MakeRecord(FRecords->GetByID(AMessage.Text1), record);
  if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
}

void TProxy::Response_DeleteRecord(TAgentMessage& AMessage) {
  const QStringList ids = ValueTextToEntries(AMessage.Text1);
  const bool bulk = ids.size() > 1;
  if (bulk) {
    Progress().Init(int(ids.size()), QString(), true, QStringLiteral("Deleting records"));
    FRecords->BeginUpdate();
    FDeletedRecords->BeginUpdate();
  }
  for (const QString& id : ids) {
    EraseRecord(id);
    if (bulk) Progress().Inc();
  }
  if (bulk) {
    FDeletedRecords->EndUpdate();
    FRecords->EndUpdate();
    Progress().Stop();
    FRecords->RecordsModified(QString());
  }
  if (TSlot* slot = SlotByName(SlotRecords)) slot->Validate(true);
}

void TProxy::Response_DuplicateRecords(TAgentMessage&) {
  const TSlot* ticked = SlotByName(SlotRecords);
  QString last;
  for (const QString& id : ValueTextToEntries(ticked ? ticked->Value() : QString())) {
    const TRecord* source = FRecords->GetByID(id);
    if (!source) break;
    TRecord* copy = nullptr;
    NewRecord(copy);
    if (!copy) break;
    for (qsizetype i = 1; i < FFieldDefinitions->Count(); ++i) {
      if (!IsShownField(FFieldDefinitions->FieldDefinitions(i)->FieldName())) continue;
      const TSlot* slot = FieldSlot(SlotField, i);
      copy->SetValues(i, slot && !slot->Empty() ? QVariant(slot->Value()) : source->Values(i));
    }
    last = copy->ID();
  }
  if (last.isEmpty()) return;
  if (TSlot* slot = FieldSlot(SlotField, 0)) slot->SetValue(last);
  MessageToGUI(msgRecordsChanged);
}

void TProxy::Response_ImportRecords(TAgentMessage&) {
  if (FImportRecordList->IsEmpty()) return;
  QSet<QString> codes;
  for (qsizetype i = 0; i < FRecords->Count(); ++i)
    if (const TRecord* record = FRecords->Records(i); record && !record->DefCode().isEmpty())
      codes.insert(record->DefCode());
  QStringList duplicates;
  int imported = 0;
  QString last;
  Progress().Init(int(FImportRecordList->Count()), QString(), true,
                  QStringLiteral("Importing records"));
  FRecords->BeginUpdate();
  for (qsizetype i = 0; i < FImportRecordList->Count(); ++i) {
    TRecord* record = nullptr;
    NewRecord(record);
    if (record) {
      record->AdoptValues(FImportRecordList->Records(i));
      last = record->ID();
      ++imported;
      if (const QString code = record->DefCode(); !code.isEmpty()) {
        if (codes.contains(code) && !duplicates.contains(code)) duplicates << code;
        codes.insert(code);
      }
    }
    Progress().Inc();
  }
  FRecords->EndUpdate();
  Progress().Stop();
  FRecords->RecordsModified(QString());
  if (TSlot* slot = FieldSlot(SlotField, 0)) slot->SetValue(last);
  MessageToGUI(msgRecordsChanged);
  // Every row becomes a new record: one with a DefCode the table holds already is a second
  // record of that code, which the user should hear of.
  QString text = QString::number(imported) + QStringLiteral(" record(s) imported as new records.");
  if (!duplicates.isEmpty())
    text += QStringLiteral(" DefCodes held twice now: ") + duplicates.join(QStringLiteral(", "));
  FInformer->NotifyDone(TableName(), text);
}

qsizetype TProxy::DefinedFieldIndex(const QString& AFieldName) const {
  const qsizetype index = FFieldDefinitions->IndexOfFieldName(AFieldName);
  if (index < 0) FInformer->NotifyDefect(QStringLiteral("Invalid FieldName: ") + AFieldName);
  return index;
}

void TProxy::Response_CleanFieldValues(TAgentMessage& AMessage) {
  const QString field = AMessage.Text1;
  const qsizetype index = DefinedFieldIndex(field);
  if (index < 0) return;
  int count = 0;
  Progress().Init(int(FRecords->Count()),
                  QStringLiteral("Cleaning record values for field \"") + field + QLatin1Char('"'),
                  true);
  FRecords->BeginUpdate();
  for (qsizetype i = FRecords->Count() - 1; i >= 0; --i) {
    if (Progress().IncCheckBreakByUser()) break;
    TRecord* record = FRecords->Records(i);
    const QString text =
        record && record->Fields(index) ? record->Fields(index)->StrValue() : QString();
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
      --end;
    if (end == text.size()) continue;
    record->SetValues(index, text.left(end));
    ++count;
  }
  FRecords->EndUpdate();
  Progress().Stop();
  if (count > 0) FRecords->RecordsModified(QString());
  FInformer->NotifyDone(TableName(), QString::number(count) + QStringLiteral(" record(s) cleaned"));
}

void TProxy::Response_EraseDuplicates(TAgentMessage& AMessage) {
  const QString field = AMessage.Text1;
  const qsizetype index = DefinedFieldIndex(field);
  if (index < 0) return;
  int count = 0;
  QSet<QString> seen;
  Progress().Init(int(FRecords->Count()), QStringLiteral("Checking records for duplicates"), true);
  for (qsizetype i = FRecords->Count() - 1; i >= 0; --i) {
    if (Progress().IncCheckBreakByUser()) break;
    const TRecord* record = FRecords->Records(i);
    if (!record) continue;
    const QString value = record->Fields(index) ? record->Fields(index)->StrValue() : QString();
    if (!seen.contains(value)) {
      seen.insert(value);
      continue;
    }
    if (EraseRecord(record->ID()).isEmpty()) ++count;
  }
  Progress().Stop();
  FInformer->NotifyDone(TableName(),
                        QString::number(count) + QStringLiteral(" record(s) removed."));
}

void TProxy::Response_ClearRecords(TAgentMessage&) {
  ClearRecords();
}

void TProxy::ClearRecords() {
  if (FRecords->IsEmpty()) return;
  RowsGo(false);
  FRecords->BeginUpdate();
  FRecords->Clear();
  FRecords->EndUpdate();
  FActiveRecordID.clear();
  if (!FCreating) {
    FMessenger->Compose(msgRefreshDefinition);
    FMessenger->AddressAll();
    FMessenger->Send();
  }
}

void TProxy::Response_RecordCreated(TAgentMessage&) {
  MessageToGUI(msgRecordsChanged);
}

void TProxy::Response_RefreshCaptions(TAgentMessage&) {
  if (FRecords) FTask->MessagesToAllAgents()->AddMessage(msgDefinitionsReloaded);
}

void TProxy::Response_RecordChanged(TAgentMessage& AMessage) {
  const TRecord* active = ActiveRecord();
  if (active && active->ID() == AMessage.Text1) ShowActiveRecord();
  FTask->MessagesToGUI()->AddMessage(msgRecordModified, -1, 0, nullptr, AMessage.Text1);
  FTask->MessagesToAllAgents()->AddMessage(msgRecordModified, -1, 0, nullptr, AMessage.Text1);
}

void TProxy::Response_CheckDefinition(TAgentMessage& AMessage) {
  TRecord* record = dynamic_cast<TRecord*>(AMessage.Tag);
  if (!record) record = FRecords->GetByID(AMessage.Text1);
  if (!record) return;
  const QString error = SaveRecord(record);
  if (IsError(error)) FInformer->NotifyFailed(TableName(), error);
}

void TProxy::Response_ShowRecord(TAgentMessage& AMessage) {
  if (!FRecords->GetByID(AMessage.Text1)) return;
  if (TSlot* slot = FieldSlot(SlotField, 0))
    slot->SetValue(AMessage.Text1);
  else
    FActiveRecordID = AMessage.Text1;
  FTask->MessagesToSelf()->AddMessage(msgShowAgent);
}

void TProxy::Response_SynchronizeRemote(TAgentMessage&) {
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container) return;
  for (TAgent* manager : container->Managers().AgentsInOrder())
    FMessenger->Send(msgProxySynchronized, manager);
}

void TProxy::Response_UpdateDefaultRecord(TAgentMessage&) {
  const TRecord* active = ActiveRecord();
  TRecord* defaults = FFieldDefinitions->Defaults();
  if (!active || !defaults) return;
  for (qsizetype i = 1; i < active->Count(); ++i)
    if (IsShownField(active->FieldNames(i))) defaults->SetValues(i, active->Values(i));
}

// ---- the list ----

TProxyList::TProxyList(bool AOwnsAgents)
    : TUniformAgentList(AOwnsAgents, TProxy::StaticAgentClass(), nullptr) {}

TProxy* TProxyList::GetProxy(qsizetype AIndex) const {
  return dynamic_cast<TProxy*>(GetAgent(AIndex));
}

namespace {
// An earlier store of the same table keeps answering for it.
void IndexFirstProxy(QHash<QString, TProxy*>& AIndex, TProxy* AProxy) {
  const QString key = LoweredText(AProxy->TableName());
  if (!AIndex.contains(key)) AIndex.insert(key, AProxy);
}
} // namespace

TProxy* TProxyList::GetProxyByTable(const QString& ATableName) const {
  if (ATableName.isEmpty()) return nullptr;
  if (FByTableStale) {
    FByTable.clear();
    for (TObject* entry : Objects())
      if (auto* proxy = dynamic_cast<TProxy*>(entry)) IndexFirstProxy(FByTable, proxy);
    FByTableStale = false;
    FBySpelling.clear();
  }
  if (const auto known = FBySpelling.constFind(ATableName); known != FBySpelling.cend())
    return known.value();
  // Names come from the schema and the code; a list of odd ones starts again rather than grow.
  constexpr qsizetype MostSpellings = 256;
  if (FBySpelling.size() >= MostSpellings) FBySpelling.clear();
  TProxy* proxy = FByTable.value(LoweredText(ATableName));
  FBySpelling.insert(ATableName, proxy);
  return proxy;
}

void TProxyList::ObjectAdded(TObject* AObject) {
  TUniformAgentList::ObjectAdded(AObject);
  // One that comes in at the end answers only for a table no earlier store has; one inserted
  // elsewhere is followed by a reordering.
  if (auto* proxy = dynamic_cast<TProxy*>(AObject); proxy && !FByTableStale) {
    IndexFirstProxy(FByTable, proxy);
    // A name asked for in vain may be this store's.
    FBySpelling.clear();
  }
}

void TProxyList::ObjectRemoved(TObject* AObject) {
  TUniformAgentList::ObjectRemoved(AObject);
  // The entry may be half destroyed already; a later store of its table may take its place.
  FByTableStale = true;
}

void TProxyList::ObjectsReordered() {
  TUniformAgentList::ObjectsReordered();
  FByTableStale = true;
}

// ---- the directory ----

IRecordStore* TStoreDirectory::LocalStore(const QString& ATableName) const {
  // Asked for the same few stores by each of thousands of agents made at once: the casts are kept.
  return CachedCast<IRecordStore>(FLocalStores.value(ATableName).data());
}

IRecordStore* TStoreDirectory::GetSystemProxyByTable(const QString& ATableName) const {
  const TProxyManager* manager = SystemManager();
  if (!manager) return LocalStore(ATableName);
  TProxy* proxy = manager->GetProxyByTable(ATableName);
  return proxy && proxy->TableName() == ATableName ? proxy : nullptr;
}

IRecordStore* TStoreDirectory::GetUserProxyByTable(const QString& ATableName) const {
  if (const TProxyManager* manager = UserManager()) return manager->GetProxyByTable(ATableName);
  if (IRecordStore* exact = LocalStore(ATableName)) return exact;
  for (auto it = FLocalStores.cbegin(); it != FLocalStores.cend(); ++it)
    if (!it.value().isNull() && it.key().compare(ATableName, Qt::CaseInsensitive) == 0)
      return dynamic_cast<IRecordStore*>(it.value().data());
  return nullptr;
}

IRecordStore* TStoreDirectory::GetProxyAllByTable(const QString& ATableName) const {
  if (!SystemManager() && !UserManager()) return LocalStore(ATableName);
  for (const TProxyManager* manager : {SystemManager(), UserManager()})
    if (TProxy* proxy = manager ? manager->GetProxyByTable(ATableName) : nullptr) return proxy;
  return nullptr;
}

IRecordStore* TStoreDirectory::GetRemoteProxyByTable(const QString& ATableName) const {
  const TProxyManager* manager = RemoteManager();
  return manager ? manager->GetProxyByTable(ATableName) : nullptr;
}

TProxyManager* TStoreDirectory::SystemManager() const {
  return CachedCast<TProxyManager>(FSystemManager.data());
}

TProxyManager* TStoreDirectory::UserManager() const {
  return CachedCast<TProxyManager>(FUserManager.data());
}

TProxyManager* TStoreDirectory::RemoteManager() const {
  return CachedCast<TProxyManager>(FRemoteManager.data());
}

void TStoreDirectory::SetSystemManager(TProxyManager* AManager) {
  FSystemManager = AManager;
}

void TStoreDirectory::SetUserManager(TProxyManager* AManager) {
  FUserManager = AManager;
}

void TStoreDirectory::SetRemoteManager(TProxyManager* AManager) {
  FRemoteManager = AManager;
}

qint32 TStoreDirectory::TableNameToID(const QString& ATableName) const {
  return TProxy::TableNameToID(ATableName);
}

void TStoreDirectory::RegisterLocalStore(IRecordStore* AStore) {
  if (auto* object = dynamic_cast<QObject*>(AStore))
    FLocalStores.insert(AStore->GetTableName(), object);
}

void TStoreDirectory::UnregisterStore(IRecordStore* AStore) {
  // A store is listed under its table name only (a rename drops the old name first), and a later
  // store of that name takes its place: at most the entry of its own name is its. Every store goes
  // at the end, so no sweep over all of them; the entry of one gone unheard reads as none.
  // Cast by the class last met: the stores going at the end are all of a few classes.
  const auto* object = CachedCast<const QObject>(AStore);
  if (const auto it = FLocalStores.find(AStore->GetTableName());
      it != FLocalStores.end() && it.value().data() == object)
    FLocalStores.erase(it);
}
