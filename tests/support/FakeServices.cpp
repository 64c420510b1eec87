#include "FakeServices.h"

bool TFakeUserAgent::CanChangePermission(const TRecord* ARecord) const {
  if (!ARecord) return false;
  if (GetIsSysAdmin() || ARecord->UserID() == UserID) return true;
  // The commas on both sides keep user 1 from matching "U12", so the list has to start and end
  // with one, as in ",U1,U12,".
  return Permissions.contains(QStringLiteral(",U") + ARecord->UserID() + QLatin1Char(','));
}

bool TFakeUserAgent::CanWriteRecord(const TRecord* ARecord) const {
  if (!ARecord) return false;
  if (!ARecord->IsValidField(QStringLiteral("PermWrite"))) return true;
  return ARecord->WritableByUser(UserID);
}

TFakeRecordStore::TFakeRecordStore(const QString& ATableName, qint32 ATableID, TKind AKind)
    : FTableName(ATableName), FTableID(ATableID), FKind(AKind),
      FFieldDefinitions(std::make_unique<TFieldDefinitionList>()),
      FRecords(std::make_unique<TRecordList>()) {
  FFieldDefinitions->SetProxy(this);
  FRecords->SetProxy(this);
}

TFakeRecordStore::~TFakeRecordStore() = default;

QString TFakeRecordStore::RecordCaption(const TRecord* ARecord) const {
  if (!ARecord) return {};
  return OnGetRecordCaption ? OnGetRecordCaption(ARecord) : ARecord->Name();
}

void TFakeRecordStore::DefineFields(std::initializer_list<const char*> AFieldNames) {
  for (const char* name : AFieldNames)
    FFieldDefinitions->AddFieldDefinition(QString::fromUtf8(name), ftString, 40);
}

TRecord* TFakeRecordStore::AddRecord(std::initializer_list<const char*> AValues) {
  auto* record = new TRecord(FRecords.get());
  record->BeginUpdate();
  record->Build();
  qsizetype i = 0;
  for (const char* value : AValues)
    record->SetValues(i++, QString::fromUtf8(value));
  FRecords->AddRecord(record);
  record->EndUpdate();
  return record;
}

TVirtualRecordTable* TFakeRecordStore::MakeVTable() {
  // A second call destroys the earlier table, so pointers to it become invalid.
  FVTable = std::make_unique<TVirtualRecordTable>(this);
  return FVTable.get();
}

IRecordStore* TFakeStoreDirectory::GetProxyAllByTable(const QString& ATableName) const {
  // A system store hides a user store of the same table.
  if (IRecordStore* store = SystemStores.value(ATableName)) return store;
  return UserStores.value(ATableName);
}

void TFakeStoreDirectory::RegisterLocalStore(IRecordStore* AStore) {
  if (AStore) LocalStores.insert(AStore->GetTableName(), AStore);
}

void TFakeStoreDirectory::UnregisterStore(IRecordStore* AStore) {
  // Compares pointers, not names, so the store leaves every hash and key it is listed under. The
  // iterator advances through erase or std::next, never both.
  for (QHash<QString, IRecordStore*>* stores :
       {&SystemStores, &UserStores, &LocalStores, &RemoteStores})
    for (auto it = stores->begin(); it != stores->end();)
      it = it.value() == AStore ? stores->erase(it) : std::next(it);
}

void TSampleValueLists::Fill() {
  Strings.AddStrings(QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
  Letters.AddStrings(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  Units.DefineFields({"ID", "Name"});
  Units.AddRecord({"3", "Euro"});
  Units.AddRecord({"5", "Dollar"});
  Units.AddRecord({"7", "Pound"});
  Items.DefineFields({"ID", "Name"});
  Items.AddRecord({"1", "One"});
  Items.AddRecord({"2", "Two"});
  Items.AddRecord({"3", "Three"});
}
