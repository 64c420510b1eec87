// What the agents with a library folder share: the scope slots of their definition record, the
// default folder name from authority and code, and the time agent's period labels in their slots.
#pragma once

#include <QString>

#include <functional>

class QObject;
class TAgent;
class TRecord;
struct TAgentMessage;
class TSlot;
class TSlotList;

// "Header Scope" with the definition record's "FrequencyID"; nothing without a record.
void AddLibraryScopeSlots(TSlotList* ASlots, const TRecord* ADefinition);
// The code of the "AuthorityID" record, "-" and "DefCode", or whichever of the two is there.
QString AuthorityCodeName(const TSlotList* ASlots);
// When the time agent goes, the agent's slots that AIsLabelSlot picks let go of its period labels.
void ForgetTimeLabelsWithTimeAgent(TAgent* AAgent,
                                   std::function<bool(const TSlot* ASlot)> AIsLabelSlot);
// Whether the message takes over edits the user made in the agent's window (Ok, a slot taken at
// once, a block added or removed).
bool TakesOverWindowEdits(const TAgentMessage& AMessage);
// Whether the object is a data item (the agents that read resources).
bool IsDataItemAgent(QObject* AAgent);
