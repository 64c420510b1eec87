// What the agents with a library folder share: the scope slots of their definition record and the
// default folder name from authority and code.
#pragma once

#include <QString>

class TRecord;
class TSlotList;

// "Header Scope" with the definition record's "FrequencyID"; nothing without a record.
void AddLibraryScopeSlots(TSlotList* ASlots, const TRecord* ADefinition);
// The code of the "AuthorityID" record, "-" and "DefCode", or whichever of the two is there.
QString AuthorityCodeName(const TSlotList* ASlots);
