// What the parts of the series charts share: the caption of a record of a local table.
#pragma once

#include <QString>

#include "core/records/vqn_Records.h"
#include "core/system/vqn_Services.h"

namespace GUITimeDataChartsParts {

// AFound, when given, says whether the table holds the record.
inline QString RecordCaptionOf(const QString& ATable, const QString& AID, bool* AFound = nullptr) {
  if (AFound) *AFound = false;
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(ATable) : nullptr;
  TRecordList* records = store ? store->Records() : nullptr;
  TRecord* record = records ? records->GetByID(AID) : nullptr;
  if (!record) return QString();
  if (AFound) *AFound = true;
  return store->RecordCaption(record);
}

} // namespace GUITimeDataChartsParts
