/*
 * Helpers that fill and read an agent's slot list and sort objects and messages into kinds. They
 * keep no state of their own, and a missing list, slot or record gives an early return or an empty
 * part. One leaves a connection behind, which does its work when the time agent is destroyed.
 */
#include "data/vqn_LibraryAgents.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_Services.h"

void AddLibraryScopeSlots(TSlotList* ASlots, const TRecord* ADefinition) {
  if (!ASlots || !ADefinition) return;
  ASlots->AddSlotHeader(QStringLiteral("Header Scope"), QStringLiteral("Scope"));
  ASlots
      ->AddSlotSelectList(LibraryField::FrequencyID, QStringLiteral("Frequency"),
                          MetadataRecords(QStringLiteral("Frequency")),
                          ADefinition->StrValuesByName(LibraryField::FrequencyID), true)
      ->SetDefinitional(true);
}

// With authority code "AB" and DefCode "12" the name is "AB-12"; with one of them empty it is the
// other alone, without the dash, and with both empty it is empty.
QString AuthorityCodeName(const TSlotList* ASlots) {
  const TSlot* authority = ASlots ? ASlots->GetSlotByName(LibraryField::AuthorityID) : nullptr;
  const TSlot* defCode = ASlots ? ASlots->GetSlotByName(QStringLiteral("DefCode")) : nullptr;
  const TRecordList* authorities = MetadataRecords(QStringLiteral("Authority"));
  const TRecord* record =
      authority && authorities ? authorities->GetByID(authority->Value()) : nullptr;
  const QString authorityCode = record ? record->Code() : QString();
  const QString code = defCode ? defCode->Value() : QString();
  if (!authorityCode.isEmpty() && !code.isEmpty()) return authorityCode + QLatin1Char('-') + code;
  return authorityCode.isEmpty() ? code : authorityCode;
}

void ForgetTimeLabelsWithTimeAgent(TAgent* AAgent,
                                   std::function<bool(const TSlot* ASlot)> AIsLabelSlot) {
  TTimeAgent* time = TTimeAgent::Instance();
  if (!AAgent || !time) return;
  // AAgent is the connection's context, so Qt drops the connection when the agent goes first and
  // the captured pointer is not used after that.
  QObject::connect(time, &QObject::destroyed, AAgent, [AAgent, AIsLabelSlot] {
    TSlotList* list = AAgent->Slots();
    for (qsizetype i = 0; list && i < list->Count(); ++i)
      if (TSlot* slot = list->GetSlot(int(i)); slot && AIsLabelSlot(slot))
        slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
  });
}

// The cast goes from QObject across to the interface, so it needs the object's run-time type; null
// gives false.
bool IsDataItemAgent(QObject* AAgent) {
  return dynamic_cast<IDataItemAgent*>(AAgent) != nullptr;
}

bool TakesOverWindowEdits(const TAgentMessage& AMessage) {
  switch (AMessage.ID) {
  case msgAdoptEditedSlots:
  case msgAdoptSlotContent:
  case msgAddSlotBlock:
  case msgDeleteSlotBlock:
    return true;
  default:
    return false;
  }
}
