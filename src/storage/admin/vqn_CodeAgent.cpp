#include "vqn_CodeAgent.h"

#include <QPointer>
#include <QSet>

#include "vqn_AgentManager.h"
#include "vqn_Containers.h"
#include "vqn_FieldDefinitions.h"
#include "vqn_Infos.h"
#include "vqn_MessageIDs.h"
#include "vqn_Messages.h"
#include "vqn_ModalDialog.h"
#include "vqn_Progress.h"
#include "vqn_Records.h"
#include "vqn_SafeLists.h"
#include "vqn_Services.h"
#include "vqn_SlotLists.h"
#include "vqn_Slots.h"
#include "vqn_Tasks.h"

namespace {

QPointer<TCodeAgent> GCodeAgent;

const QString CodeSlotScheme = QStringLiteral("Scheme");
const QString CodeSlotCategory = QStringLiteral("Category");
const QString CodeSlotUsedOnly = QStringLiteral("Used Records Only");
const QString CodeField = QStringLiteral("Code");
const QString CodeSchemeField = QStringLiteral("CodeSchemeID");
const QString CodeTableField = QStringLiteral("TableID");
const QString CodeRecordField = QStringLiteral("RecordID");

IRecordStore* CodeStoreOf(const QString& ATable) {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? stores->GetProxyAllByTable(ATable) : nullptr;
}

// Numbers compare as numbers ("035" is 35), anything else as text.
QString ValueKey(const QString& AText) {
  bool number = false;
  const qlonglong value = AText.trimmed().toLongLong(&number);
  return number ? QString::number(value) : AText.trimmed();
}

QString CodeKey(const QString& ATableID, const QString& ARecordID) {
  return ValueKey(ATableID) + QLatin1Char('\x1f') + ValueKey(ARecordID);
}

} // namespace

const TAgentClass* TCodeAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TCodeAgent, TAgent>();
  return cls;
}

TCodeAgent::TCodeAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TCodeAgent::~TCodeAgent() = default;

TCodeAgent* TCodeAgent::Instance() {
  return GCodeAgent.data();
}

void TCodeAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("Code Scheme Designer");
  GCodeAgent = this;
}

void TCodeAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FCanRun = true;
}

bool TCodeAgent::IsValidCategory(const TRecord* ATableRecord) {
  if (!ATableRecord || !ATableRecord->IsValidField(QStringLiteral("TableTypeID"))) return false;
  const QString type = ValueKey(ATableRecord->StrValuesByName(QStringLiteral("TableTypeID")));
  if (type != QLatin1String("0") && type != QLatin1String("2")) return false;
  const QString id = ValueKey(ATableRecord->ID());
  return id != QLatin1String("58") && id != QLatin1String("61") && id != QLatin1String("67");
}

bool TCodeAgent::HasUsedRecords(int ACategoryID) {
  return ACategoryID == 35 || ACategoryID == 37 || ACategoryID == 41 || ACategoryID == 43 ||
         ACategoryID == 46 || ACategoryID == 51;
}

void TCodeAgent::CreateSlots() {
  TAgent::CreateSlots();
  IRecordStore* schemes = CodeStoreOf(QStringLiteral("CodeScheme"));
  IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  FSlots->AddSlotHeader(QStringLiteral("Header View"), QStringLiteral("View"));
  FSlots->AddSlotSelectListIndex(CodeSlotScheme, QString(), schemes ? schemes->Records() : nullptr,
                                 0, true);
  FSlots->AddSlotSelectListID(CodeSlotCategory, QString(), tables ? tables->Records() : nullptr,
                              35, true);
  FSlots->AddSlotBoolean(CodeSlotUsedOnly, QString(), false, true);
}

void TCodeAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgNewCodeScheme, [](TAgentMessage&) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Function \"New Scheme\" under construction"));
    dialog.Inform(QStringLiteral("Information"));
  });
}

bool TCodeAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (ASlot && ASlot->Name() == CodeSlotCategory && !IsValidCategory(ARecord)) return false;
  return TAgent::IsValidSlotRecord(ASlot, ARecord);
}

bool TCodeAgent::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEnabled(ASlot);
  if (ASlot && ASlot->Name() == CodeSlotUsedOnly) return result && HasUsedRecords(CategoryID());
  return result;
}

QString TCodeAgent::SchemeID() const {
  const TSlot* scheme = SlotByName(CodeSlotScheme);
  const TRecord* record = scheme ? scheme->VRecord() : nullptr;
  return record ? record->ID() : QString();
}

int TCodeAgent::CategoryID() const {
  const TSlot* category = SlotByName(CodeSlotCategory);
  return category ? category->VIDInt() : -1;
}

bool TCodeAgent::UsedRecordsOnly() const {
  const TSlot* used = SlotByName(CodeSlotUsedOnly);
  return used && used->VBoolean();
}

IRecordStore* TCodeAgent::CategoryStore() const {
  const IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  const TRecord* table =
      tables && tables->Records() ? tables->Records()->GetByID(QString::number(CategoryID())) : nullptr;
  return table ? CodeStoreOf(table->DefCode()) : nullptr;
}

IRecordStore* TCodeAgent::CodeStore() const {
  return CodeStoreOf(QStringLiteral("Code"));
}

TRecord* TCodeAgent::FindCodeRecord(const QString& ASchemeID, qint32 ATableID,
                                    const QString& ARecordID) const {
  const IRecordStore* codes = CodeStore();
  const TRecordList* records = codes ? codes->Records() : nullptr;
  const QString scheme = ValueKey(ASchemeID);
  const QString table = QString::number(ATableID);
  const QString id = ValueKey(ARecordID);
  for (qsizetype i = 0; records && i < records->Count(); ++i) {
    TRecord* record = records->Records(i);
    if (record && ValueKey(record->StrValuesByName(CodeSchemeField)) == scheme &&
        ValueKey(record->StrValuesByName(CodeTableField)) == table &&
        ValueKey(record->StrValuesByName(CodeRecordField)) == id)
      return record;
  }
  return nullptr;
}

QString TCodeAgent::SchemeCode(const QString& ASchemeID, qint32 ATableID,
                               const QString& ARecordID) const {
  const TRecord* record = FindCodeRecord(ASchemeID, ATableID, ARecordID);
  return record ? record->StrValuesByName(CodeField) : QString();
}

QHash<QString, QString> TCodeAgent::SchemeCodes(const QString& ASchemeID) const {
  QHash<QString, QString> codes;
  const IRecordStore* store = CodeStore();
  const TRecordList* records = store ? store->Records() : nullptr;
  const QString scheme = ValueKey(ASchemeID);
  for (qsizetype i = 0; records && i < records->Count(); ++i) {
    const TRecord* record = records->Records(i);
    if (!record || ValueKey(record->StrValuesByName(CodeSchemeField)) != scheme) continue;
    const QString key = CodeKey(record->StrValuesByName(CodeTableField),
                                record->StrValuesByName(CodeRecordField));
    // Of two rows for one record the first counts.
    if (!codes.contains(key)) codes.insert(key, record->StrValuesByName(CodeField));
  }
  return codes;
}

void TCodeAgent::UpdateCode(const TRecord* ARecord, qint32 ATableID, const QString& ACode) {
  if (!ARecord || ATableID == -1) return;
  IRecordStore* store = CodeStore();
  auto* codes = dynamic_cast<QObject*>(store);
  if (!store || !codes) return;
  TRecord* code = FindCodeRecord(SchemeID(), ATableID, ARecord->ID());
  if (!code && ACode.isEmpty()) return;
  if (code && ACode.isEmpty()) {
    FMessenger->Send(msgDeleteRecord, codes, -1, -1, code->ID());
    return;
  }
  if (!code) {
    TRecord* made = nullptr;
    QString error;
    if (!store->MakeRecord(nullptr, made, error) || !made) {
      FInformer->NotifyFailed(QStringLiteral("Code"), error);
      return;
    }
    made->SetValuesByName(CodeField, ACode);
    made->SetValuesByName(CodeSchemeField, SchemeID());
    made->SetValuesByName(CodeTableField, QString::number(ATableID));
    made->SetValuesByName(CodeRecordField, ARecord->ID());
    FMessenger->Send(msgRecordCreated, codes, -1, -1, made->ID());
    return;
  }
  if (code->StrValuesByName(CodeField) == ACode) return;
  code->SetValuesByName(CodeField, ACode);
  FMessenger->Send(msgRecordChanged, codes, -1, -1, code->ID());
}

void TCodeAgent::ApplyScheme() {
  const IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  const TRecordList* tableRecords = tables ? tables->Records() : nullptr;
  struct TTarget {
    IRecordStore* Store;
    qint32 TableID;
    QString Name;
  };
  QList<TTarget> targets;
  int total = 0;
  for (qsizetype i = 0; tableRecords && i < tableRecords->Count(); ++i) {
    const TRecord* table = tableRecords->Records(i);
    if (!IsValidCategory(table)) continue;
    IRecordStore* store = CodeStoreOf(table->DefCode());
    if (!store || !store->Records() || !store->FieldDefinitions() ||
        store->FieldDefinitions()->IndexOfFieldName(CodeField) < 0)
      continue;
    targets.append({store, table->ID().toInt(), table->DefCode()});
    total += int(store->Records()->Count());
  }
  const QHash<QString, QString> codes = SchemeCodes(SchemeID());
  Progress().Init(total, QStringLiteral("Applying code scheme"), true);
  for (const TTarget& target : std::as_const(targets)) {
    TRecordList* records = target.Store->Records();
    const QString table = QString::number(target.TableID);
    records->BeginUpdate();
    for (qsizetype i = 0; i < records->Count(); ++i) {
      if (Progress().IncCheckBreakByUser(target.Name + QStringLiteral(" codes ..."))) break;
      TRecord* record = records->Records(i);
      if (!record) continue;
      const QString code = codes.value(CodeKey(table, record->ID()));
      if (record->StrValuesByName(CodeField) != code) record->SetValuesByName(CodeField, code);
    }
    records->EndUpdate();
    records->RecordsModified(QString());
    // Esc stops the table being written; the next ones start afresh.
    Progress().SetBreakPosition(-1);
  }
  Progress().Stop();
  MessageToGUI(msgCodesChanged);
  FMessenger->Compose(msgCodesChanged);
  FMessenger->AddressAll();
  FMessenger->Send();
}

bool TCodeAgent::IsUsedRecord(const TRecord* ARecord) const {
  const int category = CategoryID();
  if (!UsedRecordsOnly() || category < 0 || !ARecord) return true;
  if (!HasUsedRecords(category)) return true;
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  const TAgentManager* items = nullptr;
  for (TAgent* agent : container ? container->Managers().AgentsInOrder() : QList<TAgent*>())
    if (const auto* manager = dynamic_cast<const TAgentManager*>(agent);
        manager && manager->DefTable() == QLatin1String("DataItem"))
      items = manager;
  if (!items) return false;
  if (category == 43) return items->Agents() && items->Agents()->GetAgentByID(ARecord->ID());
  const IRecordStore* tables = CodeStoreOf(QStringLiteral("Table"));
  const TRecord* table =
      tables && tables->Records() ? tables->Records()->GetByID(QString::number(category)) : nullptr;
  if (!table) return false;
  const QString name = table->DefCode();
  const TRecordList* definitions = items->DefRecords();
  const auto held = [&](const QString& AField) {
    for (qsizetype i = 0; definitions && i < definitions->Count(); ++i)
      if (const TRecord* item = definitions->Records(i);
          item && item->IsValidField(AField) && item->StrValuesByName(AField) == ARecord->ID())
        return true;
    return false;
  };
  if (category == 35 || category == 46) return held(name + QStringLiteral("ID"));
  return held(name + QStringLiteral("1ID")) || held(name + QStringLiteral("2ID"));
}

void TCodeAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  if (UsedRecordsOnly()) MessageToGUI(msgRefreshWindow);
}

void TCodeAgent::Response_ModifiedChanged(TAgentMessage& AMessage) {
  TAgent::Response_ModifiedChanged(AMessage);
  MessageToGUI(msgRefreshWindow);
}

void TCodeAgent::Response_RefreshDefinition(TAgentMessage& AMessage) {
  TAgent::Response_RefreshDefinition(AMessage);
  if (AMessage.Sender && AMessage.Sender.data() == dynamic_cast<QObject*>(CategoryStore()))
    MessageToGUI(msgRefreshWindow);
}
