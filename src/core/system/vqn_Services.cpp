/*
 * Hands out one process-wide registry of interface pointers and supplies the base behaviour of
 * record stores. Look-ups go from Services().Stores to a store and on to its record list. A
 * missing directory, store or list ends in null, -1 or a text instead of being dereferenced.
 */
#include "core/system/vqn_Services.h"

#include "core/records/vqn_Records.h"
#include "core/system/all_Text.h"

#include <QDateTime>

TServices& Services() {
  // Constructed on the first call, so code that runs during static initialisation can use it; each
  // pointer starts as null.
  static TServices services;
  return services;
}

TDateTime SystemNow() {
  return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Now() {
  if (const IClock* clock = Services().Clock) return clock->Now();
  return SystemNow();
}

QString IRecordStore::RecordCaptionByID(const QString& AID) const {
  const TRecordList* records = Records();
  if (const TRecord* record = records ? records->GetByID(AID) : nullptr)
    return RecordCaption(record);
  return QStringLiteral("Unknown ") + GetTableName() + QStringLiteral(" ID (") + AID +
         QLatin1Char(')');
}

QString IRecordStore::LoadRecord(TRecord* ARecord) {
  if (!ARecord) return {};
  const TRecordList* records = Records();
  const TRecord* stored = records ? records->GetByID(ARecord->ID()) : nullptr;
  if (!stored)
    return QStringLiteral("Unable to load record (ID=") + ARecord->ID() + QStringLiteral(").");
  // When the caller passes the store's own record, its values are the stored ones, so there is
  // nothing to copy.
  if (stored != ARecord) ARecord->AdoptValues(stored);
  // A record attached to another store still receives the values, but without the Saved() call.
  if (ARecord->Proxy() == this) ARecord->Saved();
  return {};
}

bool IRecordStore::MakeRecord(TRecord*, TRecord*& ARecord, QString&) {
  ARecord = nullptr;
  return false;
}

bool IRecordStore::EraseRecord(const QString&, QString&) {
  return false;
}

TRecordList* MetadataRecords(const QString& ATableName) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  // Accounts and divisions are the shared database's; the local copies stay empty, so the
  // permission lists take the remote ones whenever there are.
  if (ATableName == QLatin1String("User") || ATableName == QLatin1String("Division"))
    if (IRecordStore* remote = stores->GetRemoteProxyByTable(ATableName)) return remote->Records();
  // "User" and "Division" get here too when no remote store is found.
  IRecordStore* store = stores->LocalStore(ATableName);
  if (!store) store = stores->GetProxyAllByTable(ATableName);
  return store ? store->Records() : nullptr;
}

qint32 IStoreDirectory::TableNameToID(const QString& ATableName) const {
  const IRecordStore* tables = LocalStore(QStringLiteral("Table"));
  const TRecordList* records = tables ? tables->Records() : nullptr;
  for (qsizetype i = 0; records && !ATableName.isEmpty() && i < records->Count(); ++i) {
    const TRecord* record = records->Records(i);
    bool ok = false;
    // A match with a non-numeric ID leaves ok false and the search goes on; DefCode "User" with ID
    // "12" returns 12.
    const int id = record && record->DefCode() == ATableName ? record->ID().toInt(&ok) : -1;
    if (ok) return id;
  }
  return -1;
}

IRecordStore* UserOrAnyStore(const QString& ATableName) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  IRecordStore* store = stores->GetUserProxyByTable(ATableName);
  return store ? store : stores->GetProxyAllByTable(ATableName);
}
