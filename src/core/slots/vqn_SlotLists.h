// An agent's ordered slot list with its handlers, the entries of a slot value, the slot drag
// object and the registry of saved slot values.
#pragma once

#include "core/files/all_XMLParser.h"
#include "core/slots/vqn_Slots.h"

#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <memory>

class QObject;

using TSlotEvent = std::function<void(TSlot* ASlot)>;
using TSlotBoolEvent = std::function<bool(TSlot* ASlot)>;
using TSlotValidEvent =
    std::function<bool(TSlot* ASlot, const QString& AValue, TObject* AValueObject)>;
using TSlotCaptionEvent = std::function<void(TSlot* ASlot, QString& ACaption)>;
using TSlotExpandedEvent = std::function<bool(TSlot* ASlot, bool AExpanded)>;
using TSlotVLStringEvent = std::function<void(TSlot* ASlot, int AValueIndex, QString& AText)>;

// What an agent answers for the slots of its list (see TSlotList::SetEvents).
class ISlotListEvents {
public:
  virtual ~ISlotListEvents() = default;
  virtual bool SlotEventGetAutoAccept(TSlot* ASlot) = 0;
  virtual void SlotEventGetCaption(TSlot* ASlot, QString& ACaption) = 0;
  virtual bool SlotEventGetEditable(TSlot* ASlot) = 0;
  virtual bool SlotEventGetEnabled(TSlot* ASlot) = 0;
  virtual bool SlotEventGetSavable(TSlot* ASlot) = 0;
  virtual bool SlotEventGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) = 0;
  virtual void SlotEventGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) = 0;
  virtual void SlotEventLimitsChanged(TSlot* ASlot) = 0;
  virtual void SlotEventValueChangedBasic(TSlot* ASlot) = 0;
  virtual void SlotEventValueChangedLogic(TSlot* ASlot) = 0;
  virtual void SlotEventValueChangedSync(TSlot* ASlot) = 0;
  virtual void SlotEventValueListChanged(TSlot* ASlot) = 0;
};

class TSlotList : public TReportingStringList {
  friend class TSlot;

public:
  explicit TSlotList(ISlotListOwner* AOwner = nullptr);
  ~TSlotList() override;
  TSlotList(const TSlotList&) = delete;
  TSlotList& operator=(const TSlotList&) = delete;

  ISlotListOwner* Owner() const { return FOwner; }
  ISlotAgent* Agent() const { return FOwner ? FOwner->SlotListAgent() : nullptr; }
  TSlot* ResultSlot() const { return FResultSlot; }
  void SetResultSlot(TSlot* AValue) { FResultSlot = AValue; }

  // Frees every slot, then empties the list.
  void Clear() override;
  // Frees the slot of the entry as well.
  void Delete(qsizetype AIndex) override;
  // Around the handlers of a slot's change: a slot the handlers take out of the list meanwhile
  // (a window's copy made again) is kept, left out of the rest, until the list frees slots
  // again after all changes are told.
  void BeginSlotChange() { ++FChanging; }
  void EndSlotChange() { --FChanging; }

  TSlot* AddSlot(const QString& AName, const QString& ACaption, int ADataType,
                 TObject* AValueSource, const QString& AInitValue, bool AEditable, int AIndex = -1);
  TSlot* AddSlot(TSlot* ASlot, int AIndex = -1);
  TSlot* AddSlotCopy(const QString& AName, const TSlot* ASlot, int AIndex = -1);
  TSlot* AddSlotText(const QString& AName, const QString& ACaption, const QString& AInitValue,
                     bool AEditable, int AIndex = -1);
  TSlot* AddSlotFolder(const QString& AName, const QString& ACaption, const QString& AInitValue,
                       bool AEditable, int AIndex = -1);
  TSlot* AddSlotFile(const QString& AName, const QString& ACaption, const QString& AInitValue,
                     bool AEditable, int AIndex = -1);
  TSlot* AddSlotDate(const QString& AName, const QString& ACaption, TDateTime AInitValue,
                     bool AEditable, int AIndex = -1);
  TSlot* AddSlotInteger(const QString& AName, const QString& ACaption, int AInitValue,
                        bool AEditable, int AIndex = -1);
  TSlot* AddSlotFloat(const QString& AName, const QString& ACaption, double AInitValue,
                      bool AEditable, int AIndex = -1);
  TSlot* AddSlotBoolean(const QString& AName, const QString& ACaption, bool AInitValue,
                        bool AEditable, int AIndex = -1);
  TSlot* AddSlotBoolean(const QString& AName, const QString& ACaption, TSafeStringList* ANoYesList,
                        bool AInitValue, bool AEditable, int AIndex = -1);
  TSlot* AddSlotSelectList(const QString& AName, const QString& ACaption, TObject* AValueSource,
                           const QString& AInitValue, bool AEditable, int AIndex = -1);
  TSlot* AddSlotSelectListIndex(const QString& AName, const QString& ACaption,
                                TObject* AValueSource, int AInitIndex, bool AEditable,
                                int AIndex = -1);
  TSlot* AddSlotSelectListID(const QString& AName, const QString& ACaption, TObject* AValueSource,
                             const QString& AInitID, bool AEditable, int AIndex = -1);
  TSlot* AddSlotSelectListID(const QString& AName, const QString& ACaption, TObject* AValueSource,
                             int AInitID, bool AEditable, int AIndex = -1);
  TSlot* AddSlotCheckList(const QString& AName, const QString& ACaption, TObject* AValueSource,
                          const QString& AInitChecked, bool AEditable, int AIndex = -1);
  TSlot* AddSlotAgent(const QString& AName, const QString& ACaption, const TObject* AInitAgent,
                      bool AEditable, int AIndex = -1);
  TSlot* AddSlotAgent(const QString& AName, const QString& ACaption,
                      const QString& AInitAgentIdentity, bool AEditable, int AIndex = -1);
  TSlot* AddSlotListCount(const QString& AName, const QString& ACaption, TObject* AList,
                          int AIndex = -1);
  // The storage text of a date-time. The last one is kept: thousands of agents made at once show
  // the same clock reading and, mostly, the same record stamps.
  static QString StorageDateTimeText(TDateTime AValue);
  TSlot* AddSlotDateTime(const QString& AName, const QString& ACaption, TDateTime AInitValue,
                         bool AEditable, int AIndex = -1);
  TSlot* AddSlotOrderedList(const QString& AName, const QString& ACaption, TObject* AValueSource,
                            const QString& AInitValue, bool AEditable, int AIndex = -1);
  TSlot* AddSlotHeader(const QString& AName, const QString& ACaption, int AIndex = -1);
  TSlot* AddSlotFileName(const QString& AName, const QString& ACaption, const QString& AInitValue,
                         bool AEditable, int AIndex = -1);
  TSlot* AddSlotTime(const QString& AName, const QString& ACaption, TDateTime AInitValue,
                     bool AEditable, int AIndex = -1);
  TSlot* AddSlotColor(const QString& AName, const QString& ACaption, int AInitValue, bool AEditable,
                      int AIndex = -1);
  TSlot* AddSlotSeriesKey(const QString& AName, const QString& ACaption, const QString& AInitValue,
                          bool AEditable, int AIndex = -1);

  void RemoveSlot(int ASlotIndex);
  void MoveSlot(TSlot* ASlot, int ANewIndex);

  TSlot* GetSlot(int ASlotIndex) const;
  TSlot* Slots(int ASlotIndex) const { return GetSlot(ASlotIndex); }
  TSlot* HighSlot() const { return GetSlot(int(Count()) - 1); }
  TSlot* GetSlotByName(const QString& AName) const;
  TSlot* ByName(const QString& AName) const { return GetSlotByName(AName); }
  TSlot* GetSlotByIDName(const QString& ASlotName, const QString& AID) const;
  TSlot* ByIDName(const QString& ASlotName, const QString& AID) const {
    return GetSlotByIDName(ASlotName, AID);
  }
  TSlot* GetSlotByIDIntName(const QString& ASlotName, int AID) const;
  TSlot* ByIDIntName(const QString& ASlotName, int AID) const {
    return GetSlotByIDIntName(ASlotName, AID);
  }
  TSlot* GetSlotByInstanceName(const QString& ASlotNameBase, int AInstance) const;
  TSlot* ByInstanceName(const QString& ASlotNameBase, int AInstance) const {
    return GetSlotByInstanceName(ASlotNameBase, AInstance);
  }
  // A plain search among the entry texts, letter case ignored (not the name=value search).
  qsizetype IndexOfName(const QString& ASlotName) const;
  int IndexOfFragName(const QString& ASlotNameFragment) const;
  bool IsValidSlot(int ASlotIndex) const { return ASlotIndex >= 0 && ASlotIndex < Count(); }
  bool IsInvalidSlot(int ASlotIndex) const { return !IsValidSlot(ASlotIndex); }
  bool IsValidSlot(const QString& ASlotName) const { return IndexOfName(ASlotName) != -1; }
  bool IsSlot(int ASlotIndex, const QString& ASlotName, bool AcceptBase) const;
  int SystemSlotCount() const;

  void Initialize();
  void Reinitialize(bool ANotifyOff);
  void Reset();
  void SnapRegistry();
  bool Complete() const;
  bool Modified() const;
  bool RegistryModified() const;
  bool ModifiedAfterReset() const;
  void AdoptContent(const TSlotList* ASrcSlots, bool AUpdating);
  void Clone(const TSlotList* ASrcSlots);
  void UpdateSections();
  void UpdateGroupIndexes();
  void CollapseAll();
  void WriteToRecord(TRecord* ARecord) const;
  // The registry lines of the savable slots, in list order.
  void WriteToText(TSafeStringList* AText) const;
  // Reads the registry of the list's agent into the slots.
  void ReadFromRegistry();
  void ReadFromRegistry(const TSafeStringList& ARegistry);

  TSlot* GetGroupMaster(int AGroupIndex) const;
  TSlot* GroupMasters(int AGroupIndex) const { return GetGroupMaster(AGroupIndex); }
  TSlot* GetGroupMasterByBlock(const ISlotBlock* ABlock) const;
  TSlot* GroupMasterByBlock(const ISlotBlock* ABlock) const {
    return GetGroupMasterByBlock(ABlock);
  }
  bool IsGroupMasterSlot(int ASlotIndex) const;
  bool GetGroupExpansion(int AGroupIndex) const;
  bool GroupExpansion(int AGroupIndex) const { return GetGroupExpansion(AGroupIndex); }
  void SetGroupExpansion(int AGroupIndex, bool AValue);
  int GetEnabledGroupChildCount(int AGroupIndex) const;
  int EnabledGroupChildCount(int AGroupIndex) const {
    return GetEnabledGroupChildCount(AGroupIndex);
  }
  int GroupCount() const;
  int GroupHigh() const;

  // Raised by the slots; sync and logic stay silent while the list is updating.
  void SlotValueChangedBasic(TSlot* ASlot);
  void SlotValueChangedSync(TSlot* ASlot);
  void SlotValueChangedLogic(TSlot* ASlot);

  // What an agent answers for each slot of its list, through one pointer: thousands of agents
  // keep a list each, and a handler each would make every list some hundred bytes larger. A
  // handler set below goes first; nil for none.
  ISlotListEvents* Events() const { return FEvents; }
  void SetEvents(ISlotListEvents* AValue) { FEvents = AValue; }

  // The handlers, or the events' answers where no handler is set; an empty one leaves the slot's
  // own default.
  TSlotBoolEvent OnSlotGetEditable() const;
  void SetOnSlotGetEditable(TSlotBoolEvent AValue) {
    SetHandler(&THandlers::GetEditable, std::move(AValue));
  }
  TSlotBoolEvent OnSlotGetEnabled() const;
  void SetOnSlotGetEnabled(TSlotBoolEvent AValue) {
    SetHandler(&THandlers::GetEnabled, std::move(AValue));
  }
  TSlotValidEvent OnSlotGetValid() const;
  void SetOnSlotGetValid(TSlotValidEvent AValue) {
    SetHandler(&THandlers::GetValid, std::move(AValue));
  }
  TSlotEvent OnSlotValueChangedLogic() const;
  void SetOnSlotValueChangedLogic(TSlotEvent AValue) {
    SetHandler(&THandlers::ValueChangedLogic, std::move(AValue));
  }
  TSlotEvent OnSlotValueChangedBasic() const;
  void SetOnSlotValueChangedBasic(TSlotEvent AValue) {
    SetHandler(&THandlers::ValueChangedBasic, std::move(AValue));
  }
  TSlotCaptionEvent OnSlotGetCaption() const;
  void SetOnSlotGetCaption(TSlotCaptionEvent AValue) {
    SetHandler(&THandlers::GetCaption, std::move(AValue));
  }
  // No handler while the list is updating.
  TSlotEvent OnSlotValueListChanged() const;
  void SetOnSlotValueListChanged(TSlotEvent AValue) {
    SetHandler(&THandlers::ValueListChanged, std::move(AValue));
  }
  TSlotEvent OnSlotLimitsChanged() const;
  void SetOnSlotLimitsChanged(TSlotEvent AValue) {
    SetHandler(&THandlers::LimitsChanged, std::move(AValue));
  }
  TSlotEvent OnSlotExpansionChanged() const;
  void SetOnSlotExpansionChanged(TSlotEvent AValue) {
    SetHandler(&THandlers::ExpansionChanged, std::move(AValue));
  }
  TSlotEvent OnSlotValueChangedSync() const;
  void SetOnSlotValueChangedSync(TSlotEvent AValue) {
    SetHandler(&THandlers::ValueChangedSync, std::move(AValue));
  }
  TSlotBoolEvent OnSlotGetAutoAccept() const;
  void SetOnSlotGetAutoAccept(TSlotBoolEvent AValue) {
    SetHandler(&THandlers::GetAutoAccept, std::move(AValue));
  }
  TSlotExpandedEvent OnSlotGetExpanded() const;
  void SetOnSlotGetExpanded(TSlotExpandedEvent AValue) {
    SetHandler(&THandlers::GetExpanded, std::move(AValue));
  }
  TSlotBoolEvent OnSlotGetSavable() const;
  void SetOnSlotGetSavable(TSlotBoolEvent AValue) {
    SetHandler(&THandlers::GetSavable, std::move(AValue));
  }
  TSlotVLStringEvent OnSlotGetVLString() const;
  void SetOnSlotGetVLString(TSlotVLStringEvent AValue) {
    SetHandler(&THandlers::GetVLString, std::move(AValue));
  }

private:
  // Frees a slot that left the list, or keeps it while a change is being told.
  void Dispose(TSlot* ASlot);
  // Puts the slot at the index, or at the end for an index out of range; true when appended.
  bool PutSlot(TSlot* ASlot, const QString& AEntryText, int AIndex);
  void NamePutSlot(bool AAppended, const QString& ABase);
  // Numbers the slots of a base that several share ("0-Base", "1-Base"), names a single one by its
  // base, and keeps every slot's index.
  void UpdateSlotNames(const QString& ABase);
  // The same for the slot just appended, from marks of the bases kept between appends.
  void UpdateAppendedSlotName(const QString& ABase);
  void NameOnlySlot(qsizetype AIndex, const QString& ABase);
  // The places of a base's slots, in list order.
  using TSlotPlaces = QVarLengthArray<qsizetype, 32>;
  void NumberSlots(const QString& ABase, const TSlotPlaces& APlaces);
  void NumberSlot(qsizetype AIndex, int AInstance, int ADigits, const QString& ABase);
  // Notes the base just named on append, its count and its last slot, for the next append.
  void KeepRun(const QString& ABase, qsizetype ACount, qsizetype ALastPlace);
  // The marks of name bases go stale: a slot left the list or took another base.
  void ForgetBaseCounts() const;
  // Drops pointers to a slot that is about to be freed.
  void ForgetSlot(const TSlot* ASlot);

  // The handlers set one by one (windows, tests); made when the first is set.
  struct THandlers {
    TSlotBoolEvent GetEditable;
    TSlotBoolEvent GetEnabled;
    TSlotValidEvent GetValid;
    TSlotEvent ValueChangedLogic;
    TSlotEvent ValueChangedBasic;
    TSlotCaptionEvent GetCaption;
    TSlotEvent ValueListChanged;
    TSlotEvent LimitsChanged;
    TSlotEvent ExpansionChanged;
    TSlotEvent ValueChangedSync;
    TSlotBoolEvent GetAutoAccept;
    TSlotExpandedEvent GetExpanded;
    TSlotBoolEvent GetSavable;
    TSlotVLStringEvent GetVLString;
  };
  template <class TEvent> void SetHandler(TEvent THandlers::*AHandler, TEvent AValue) {
    if (!FHandlers) {
      if (!AValue) return;
      FHandlers = std::make_unique<THandlers>();
    }
    (*FHandlers).*AHandler = std::move(AValue);
  }
  // The handler set, nil when none.
  template <class TEvent> const TEvent* Handler(TEvent THandlers::*AHandler) const {
    if (!FHandlers) return nullptr;
    const TEvent& handler = (*FHandlers).*AHandler;
    return handler ? &handler : nullptr;
  }

  ISlotListOwner* FOwner{nullptr};
  ISlotListEvents* FEvents{nullptr};
  std::unique_ptr<THandlers> FHandlers;
  TSlot* FResultSlot{nullptr};
  int FChanging{0};
  QList<TSlot*> FRetired;
};

// The entries behind one slot value text.
class TSlotValues : public TSafeStringList {
public:
  TSlotValues(TSlot* ASlot, TObject* AValueList);
  explicit TSlotValues(TSlot* ASlot);
  explicit TSlotValues(TObject* AValueList);
  TSlotValues();

  QString Value() const;
  void SetValue(const QString& AValue);
  TObject* ValueList() const;
  TSlot* Slot() const { return FSlot; }

  QString GetEntry(qsizetype AIndex) const { return GetSafeString(AIndex); }
  QString Entries(qsizetype AIndex) const { return GetEntry(AIndex); }
  void SetEntry(qsizetype AIndex, const QString& AValue);
  int GetIntEntry(qsizetype AIndex) const;
  int IntEntries(qsizetype AIndex) const { return GetIntEntry(AIndex); }

  TObject* GetValueObjectByEntry(const QString& AEntry) const;
  TObject* GetValueObjectByIndex(qsizetype AIndex) const {
    return GetValueObjectByEntry(GetEntry(AIndex));
  }
  TRecord* GetValueRecordByEntry(const QString& AEntry) const;
  TRecord* GetValueRecordByIndex(qsizetype AIndex) const {
    return GetValueRecordByEntry(GetEntry(AIndex));
  }
  QString GetValueStringByEntry(const QString& AEntry) const;
  QString GetValueStringByIndex(qsizetype AIndex) const {
    return GetValueStringByEntry(GetEntry(AIndex));
  }

  void RemoveEntry(qsizetype AIndex);
  void RemoveEntry(const QString& AEntry);
  void WriteSlot() const;
  void ReadSlot();

private:
  void SetUp();

  TSlot* FSlot{nullptr};
  TObject* FValueList{nullptr};
};

// The slot row being dragged and the control it came from.
class TSlotDragObject : public TObject {
public:
  TSlotDragObject() = default;
  TSlot* DragSlot{nullptr};
  QObject* Source{nullptr};
};

// The registry of one agent: one slot registry line per savable slot.
class TXMLSlotList : public TXMLParser {
public:
  TXMLSlotList() = default;
  void AddSlot(const TSlot* ASlot);
  void ReplaceSlot(const TSlot* ASlot);
  qsizetype IndexOfSlot(const TSlot* ASlot) const;
  QString SlotValue(const QString& ASlotName) const;
  int VIntegerByName(const QString& ASlotName, int ADefaultValue) const;
  // True when the line is a registry line as written: the "sn", "si" (an integer), optional
  // "sid" and "sv" (or "sve") entries in this order with nothing before, between or after them.
  static bool IsRegistryLine(const QString& ALine);
  // The value entry of a registry line: "sv" as written, or "sve" with its escapes undone.
  static QString LineValue(const QString& ALine);
  // The value entry of a slot value: "sv" with the text as it is, unless a line break or the
  // text of a line tag would break the line; then "sve" with "&", "<", ">" and line breaks
  // escaped.
  static QString ValueEntry(const QString& AValue);
};
