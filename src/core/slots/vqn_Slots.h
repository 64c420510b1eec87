// The typed setting of an agent (TSlot), its data types, and what a slot asks of agents,
// agent lists and slot blocks.
#pragma once

#include "core/system/vqn_Classes.h"

#include <QString>

#include <memory>

class TListObject;
class TRecord;
class TRecordList;
class TSlot;
class TSlotList;
class TSlotValues;
class TXMLSlotList;

// Slot data types, stored and compared as numbers (positions of the "SlotDataType" value list).
constexpr int sviSlotDataType_Text = 0;
constexpr int sviSlotDataType_Folder = 1;
constexpr int sviSlotDataType_File = 2;
constexpr int sviSlotDataType_Date = 3;
constexpr int sviSlotDataType_Integer = 4;
constexpr int sviSlotDataType_Float = 5;
constexpr int sviSlotDataType_Boolean = 6;
constexpr int sviSlotDataType_SelectList = 7;
constexpr int sviSlotDataType_CheckList = 8;
constexpr int sviSlotDataType_Agent = 9;
constexpr int sviSlotDataType_ListCount = 10;
constexpr int sviSlotDataType_DateTime = 11;
constexpr int sviSlotDataType_OrderedList = 12;
constexpr int sviSlotDataType_Header = 13;
constexpr int sviSlotDataType_FileName = 14;
constexpr int sviSlotDataType_Time = 15;
constexpr int sviSlotDataType_Color = 16;
constexpr int sviSlotDataType_SeriesKey = 17;

// The kinds of value list a slot can hold.
constexpr int vltNone = -1;
constexpr int vltStringList = 0;
constexpr int vltRecordList = 1;
constexpr int vltAgentList = 2;
constexpr int vltUniformAgentList = 3;

// The text that marks an invalid value.
inline QString SlotNAText() {
  return QStringLiteral("<NA>");
}

class ISlotAgent;

// Whoever owns a slot list: an agent, or an agent window holding a working copy.
class ISlotListOwner {
public:
  virtual ~ISlotListOwner() = default;
  // The agent whose settings the list holds; nil when there is none.
  virtual ISlotAgent* SlotListAgent() const = 0;
};

// The live agents of the process as slots look them up (the agent container implements it).
class IAgentDirectory {
public:
  virtual ~IAgentDirectory() = default;
  // The live agent of that identity; nil when none.
  virtual TObject* AgentByIdentity(const QString& AIdentity) const = 0;
  // False only when the manager of the identity's class has definition records and none of
  // them carries the identity's intra-class identifier.
  virtual bool IsDefinedIdentity(const QString& AIdentity) const = 0;
};

// What slots need of an agent; the agent class implements it beside its TObject base.
class ISlotAgent : public ISlotListOwner {
public:
  ISlotAgent* SlotListAgent() const override { return const_cast<ISlotAgent*>(this); }
  virtual QString AgentIdentity() const = 0;
  // The intra-class ID (a record ID), the entry of the agent in a uniform agent list.
  virtual QString AgentID() const = 0;
  virtual QString AgentName() const = 0;
  virtual TSlotList* AgentSlots() const = 0;
  // The saved slot values; nil while there are none.
  virtual TXMLSlotList* AgentRegistry() const = 0;
  virtual IAgentDirectory* AgentDirectory() const = 0;
  // Asks the open window to redraw the caption of one slot row.
  virtual void AgentUpdateGUISlotCaption(int ASlotIndex) = 0;
  // Why the value of one of its slots (or of a window's copy of it) is not valid, as the user
  // reads it; empty when the agent cannot say.
  virtual QString SlotInvalidReason(const TSlot* ASlot) const {
    Q_UNUSED(ASlot)
    return {};
  }
};

// What slots need of an agent list beyond its objects (the list is a TSafeObjectList whose
// objects are agents).
class ISlotAgentList {
public:
  virtual ~ISlotAgentList() = default;
  // A uniform list addresses its agents by ID instead of identity.
  virtual bool IsUniformAgentList() const = 0;
  // Uniform lists: the agent is of the root class and its definition table is the list's.
  virtual bool IsAcceptableAgent(const TObject* AAgent) const = 0;
  // Brings the listed agents (identities, or IDs for a uniform list) to the front in order.
  virtual void SortByIDList(const QString& ADelimitedIDText) = 0;
  // Uniform lists bound to a definition table: its records; nil otherwise.
  virtual TRecordList* DefinitionRecords() const = 0;
};

// What a slot needs of the slot block that holds it.
class ISlotBlock {
public:
  virtual ~ISlotBlock() = default;
  // Takes a changed slot's value into the block's fields.
  virtual void ReadSlot(TSlot* ASlot) = 0;
};

// The agent seen behind an object; nil for other objects.
ISlotAgent* AsSlotAgent(const TObject* AObject);

// The quarter of a month 1..12; 0 for any other number.
int MonthToQuarter(int AMonth);

// What a slot is, apart from the value it holds: its names, kind, caption, initial value, limits
// and flags. Every agent of a class makes its slots alike, so the slots of all of them share one
// definition each; a definition never changes once made (a slot that is changed takes another).
// The initial value is the one the first slot of the definition was made with: a slot made with
// another (a record's own value) keeps its own beside the shared definition.
struct TSlotDefinition {
  QString Name;
  QString NameBase;
  QString IDNameBase;
  QString NameID;
  QString Caption;
  QString InitValue;
  QString Section;
  double NumericMin{0.0};
  double NumericMax{0.0};
  double NumericInc{1.0};
  qint32 DataType{sviSlotDataType_Text};
  qint32 Instance{0};
  bool InitEditable{true};
  bool InitSavable{true};
  bool System{false};
  bool Hidden{false};
  bool Definitional{false};
  bool AllowNA{false};

  bool operator==(const TSlotDefinition& AOther) const = default;
};

// A slot holds its definition and, of its own, the value with its previous and saved texts, the
// value list, its place in the list and its group.
class TSlot : public TObject {
public:
  TSlot(TSlotList* AOwner, const QString& ANameBase, const QString& ACaption, int ADataType,
        const QString& AInitValue, TObject* AList, bool AEditable);
  // A copy for another list; the registry value is not copied.
  TSlot(TSlotList* AOwner, const TSlot* ASlot);
  ~TSlot() override;

  // The class name: slots carry no identity of their own.
  QString Identity() const { return ClassName(); }
  // Shared with every slot made alike.
  const TSlotDefinition* Definition() const { return FDefinition; }
  // How many definitions were made so far in the process (slots made alike share one).
  static quint64 DefinitionsMade();
  // How many times so far a definition was sought among those in use, by all its facts.
  static quint64 DefinitionsSought();
  // How many side records of what few slots need (see FExtras) were made so far in the process.
  static quint64 ExtrasMade();

  void AdoptContent(const TSlot* ASrcSlot);
  void AdoptValue(const TSlot* ASrcSlot);
  void AdoptValue(const TSlot* ASrcSlot, bool ALogicOff);
  void AdoptValue(const ISlotAgent* AAgent);
  void AdoptValue(const ISlotAgent* AAgent, bool ALogicOff);
  void AdoptExpansion(const TSlot* ASrcSlot);

  // The value text and its assignment.
  QString Value() const { return FValue; }
  void SetValue(const QString& AValue);
  void Initialize(bool ANotifyOff);
  void Reinitialize(const QString& AInitValue, bool ANotifyOff);
  void Reset();
  void Clear(bool ALogicOff = false);
  void Invalidate(bool ALogicOff = false);
  void Invert(bool ALogicOff = false);
  void SnapInitValue() { SetInitValue(Value()); }
  void SnapRegistryValue() { SetPastValue(true, FValue); }
  void ReadRegistry(const QString& AValue);
  void ValueChanged();
  void LogicOff() { FExecuteLogic = false; }
  void LogicOn() { FExecuteLogic = true; }
  bool ExecuteLogic() const { return FExecuteLogic; }

  bool Empty() const { return FValue.isEmpty(); }
  bool IsNA() const { return Empty(); }
  bool NotEmpty() const { return !Empty(); }
  bool Modified() const { return FAnteState != PastSame && FValue != AnteValue(); }
  bool ModifiedAfterReset() const { return FModifiedAfterReset; }
  bool RegistryModified() const;
  bool Equals(const TSlot* ASlot) const;
  bool IsValue(const QString& AValue) const { return FValue == AValue; }
  bool IsValue(int AValueIndex) const { return ValueIndex() == AValueIndex; }
  bool IsIDValue(const QString& AID) const { return FValue == AID; }
  bool IsIDIntValue(int AIDInt) const { return FValue == QString::number(AIDInt); }
  bool IsDate() const;

  // Typed access; unreadable texts never raise.
  QString VID() const { return Value(); }
  void SetVID(const QString& AValue) { SetValue(AValue); }
  int VIDInt() const;
  void SetVIDInt(int AValue) { SetValue(QString::number(AValue)); }
  int VInteger() const;
  void SetVInteger(int AValue) { SetValue(QString::number(AValue)); }
  double VFloat() const;
  void SetVFloat(double AValue);
  QString VNumericText() const;
  QString VFloatToText(QChar ADecimalSeparator) const;
  bool VBoolean() const { return ValueToBool(Value()); }
  void SetVBoolean(bool AValue) { SetValue(BoolToValue(AValue)); }
  bool VFalse() const { return !VBoolean(); }
  void SetVFalse(bool AValue) { SetVBoolean(!AValue); }
  QChar VChar() const;
  void SetVChar(QChar AValue) { SetValue(QString(AValue)); }
  TDateTime VDate() const { return ValueToDate(Value()); }
  void SetVDate(TDateTime AValue);
  TDateTime VDateTime() const { return ValueToDateTime(Value()); }
  void SetVDateTime(TDateTime AValue);
  TDateTime VTime() const { return ValueToTime(Value()); }
  void SetVTime(TDateTime AValue);
  TDateTime AnteDate() const { return ValueToDate(AnteValue()); }
  QString VDateYearQuarter() const;
  QString VFolder() const;
  void SetVFolder(const QString& AValue);
  QString VFilePath() const;
  int VExcelColIndex() const;
  void SetVExcelColIndex(int AValue);
  void SetVValueObject(const TValueObject* AValue);
  TRecord* VRecord() const;
  void SetVRecord(const TRecord* ARecord);
  TObject* VAgent() const;
  void SetVAgent(const TObject* AAgent);
  TObject* VObject() const;
  int ValueIndex() const;
  void SetValueIndex(int AValueIndex);

  // Class-level conversions.
  static QString BoolToValue(bool ABoolean) {
    return ABoolean ? QStringLiteral("1") : QStringLiteral("0");
  }
  static int BoolToInteger(bool ABoolean) { return ABoolean ? 1 : 0; }
  static bool IntegerToBool(int AInteger) { return AInteger == 1; }
  static bool ValueToBool(const QString& AValue);
  static bool TryValueToInteger(const QString& AValue, int& AInteger);
  static int ValueToInteger(const QString& AValue);
  static int ValueToIDInt(const QString& AValue);
  static TDateTime ValueToDate(const QString& AValue);
  static TDateTime ValueToDateTime(const QString& AValue);
  static TDateTime ValueToTime(const QString& AValue);
  // A record store stands for its record list; any other object is the list itself.
  static TObject* ValueSourceToList(TObject* AValueSource);
  static int ListValueType(const TObject* AList);
  static int ListCount(const TObject* AList);
  static QString ListEntry(const TObject* AList, int AIndex);
  static int ListIndexOfEntry(const TObject* AList, const QString& AEntry);
  static QString CheckAllList(const TObject* AList);
  static void CheckRecordListByID(const TRecordList* ARecordList, const QString& AID,
                                  QString& AValue);
  static void CheckRecordListByIDInt(const TRecordList* ARecordList, int AID, QString& AValue);

  QString BooleanToValueText(bool AValue) const;

  // Value list.
  TObject* ValueList() const { return FValueList; }
  int ValueListType() const { return FValueListType; }
  TListObject* ValueListObject() const;
  bool HasValueList() const { return FValueList != nullptr; }
  bool HasStringValueList() const { return FValueListType == vltStringList; }
  bool HasObjectValueList() const;
  TSafeStringList* StringValueList() const;
  TRecordList* RecordValueList() const;
  TSafeObjectList* AgentValueList() const;
  TSafeObjectList* UniformAgentValueList() const;
  int VLCount() const { return ListCount(ValueList()); }
  QString VLStrings(int AValueIndex) const;
  TObject* VLObjects(int AIndex) const;
  TRecord* VLRecords(int AIndex) const;
  bool IsValidValueIndex(int AValueIndex) const {
    return AValueIndex >= 0 && AValueIndex < VLCount();
  }
  int IndexOfValueObject(const TObject* AValueObject) const;
  QString ValueObjectToInternalEntry(const TObject* AObject) const;
  void ChangeValueList(TObject* AValueSource, const QString& ANewValue, bool ANotifyOff);
  void ChangeValueList(TObject* AValueSource, bool ANotifyOff);
  void ChangeValueList(TSafeStringList* AValueList, int ANewValueIndex, bool ANotifyOff);
  void ChangeDataType(int ADataType, const QString& AInitValue, TObject* AList);
  void ChangeDataType(int ADataType, int AInitValue, TObject* AList);
  void ChangeDataType(int ADataType, TObject* AList);

  // Check lists.
  bool VChecked(int AValueIndex) const;
  void SetVChecked(int AValueIndex, bool AValue);
  bool VIDChecked(const QString& AID) const;
  void SetVIDChecked(const QString& AID, bool AValue);
  bool VIDIntChecked(int AIDInt) const { return VIDChecked(QString::number(AIDInt)); }
  void SetVIDIntChecked(int AIDInt, bool AValue) { SetVIDChecked(QString::number(AIDInt), AValue); }
  bool VAgentChecked(const TObject* AAgent) const;
  void SetVAgentChecked(const TObject* AAgent, bool AValue);
  void CheckAll(bool ALogicOff = false);
  void UnCheckAll(bool ALogicOff = false);
  int VCheckedCount() const;
  int VValidListCount() const;
  bool FullyChecked() const;
  void MergeValues(const TSlotValues* ASrcValues);
  void Wash();
  void Validate(bool ALogicOff = false);
  void Update();

  // Answers through the owner list's handlers.
  bool Valid() const;
  bool Invalid() const { return !Valid(); }
  bool IsValidValue(const QString& AValue, TObject* AValueObject) const;
  // Whether a value read from a settings file can be taken: a number (within the limits) for a
  // number slot, a truth value for a Boolean, an entry of a list of texts for a select list.
  // Lists of records or agents are not known while settings are read; their values pass.
  bool AcceptsStoredValue(const QString& AValue) const;
  bool Enabled() const;
  bool Disabled() const { return !Enabled(); }
  bool Editable() const;
  bool Savable() const;
  bool AutoAccept() const;
  QString Caption() const;
  void SetCaption(const QString& AValue);
  bool Expanded() const;
  void SetExpanded(bool AValue);
  void Expand() { SetExpanded(true); }
  void Collapse() { SetExpanded(false); }

  // Limits.
  void SetLimits(double ANumericMin, double ANumericMax, bool ANotify);
  bool Limited() const { return NumericMin() != NumericMax(); }
  double NumericMin() const { return FDefinition->NumericMin; }
  double NumericMax() const { return FDefinition->NumericMax; }
  double NumericInc() const { return FDefinition->NumericInc; }
  void SetNumericInc(double AValue);
  int IntegerMin() const;
  int IntegerMax() const;
  int NumericIntMin() const { return IntegerMin(); }
  int NumericIntMax() const { return IntegerMax(); }
  double LimitedFloatValue(double AValue) const;
  int LimitedIntValue(int AValue) const;
  bool IsOutOfRangeValue(double AValue) const;
  void EnforceLimits(bool ALogicOff = false);

  // Names, groups and places.
  bool IsSlot(const QString& ASlotName, bool AcceptBase) const;
  bool NameContains(const QString& ASubString) const {
    return FDefinition->Name.contains(ASubString);
  }
  bool IsSection(const QString& ASection) const { return FDefinition->Section == ASection; }
  bool IsIDSlot(const QString& AIDNameBase) const { return FDefinition->IDNameBase == AIDNameBase; }
  bool IsIDSlot(const QString& AIDNameBase, int AID) const;
  bool IsDataType(int ADataType) const { return FDefinition->DataType == ADataType; }
  bool IsResult() const;
  bool IsBlockSlot() const { return FBlock != nullptr; }
  bool IsALTSlot() const;
  bool IsFieldSlot(const TRecord* ARecord) const;
  ISlotAgent* Agent() const;
  TSlotList* Owner() const { return FOwner; }
  TSlotList* SlotList() const { return FOwner; }

  QString Name() const { return FDefinition->Name; }
  void SetName(const QString& AValue);
  const QString& NameBase() const { return FDefinition->NameBase; }
  void SetNameBase(const QString& AValue);
  QString NameID() const { return FDefinition->NameID; }
  void SetNameID(const QString& AValue);
  int NameIDInt() const { return ValueToIDInt(NameID()); }
  void SetNameIDInt(int AValue) { SetNameID(QString::number(AValue)); }
  QString IDNameBase() const { return FDefinition->IDNameBase; }
  int Instance() const { return FDefinition->Instance; }
  void SetInstance(int AValue);
  int Index() const { return FIndex; }
  void SetIndex(int AValue) { FIndex = AValue; }

  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int AValue);
  TSlot* GroupMaster() const { return FGroupMaster; }
  int GroupChildIndex() const { return FGroupChildIndex; }
  void SetGroupChildIndex(int AValue) { FGroupChildIndex = AValue; }
  bool Grouped() const { return FGroupIndex >= 0; }
  bool IsGroupMaster() const { return FGroupMaster == this; }
  bool IsGroupChild() const { return Grouped() && !IsGroupMaster(); }
  // The list forgets a master it frees.
  void ForgetGroupMaster(const TSlot* AMaster);

  QString AnteValue() const;
  QString RegistryValue() const;
  void SetRegistryValue(const QString& AValue);
  QString InitValue() const;
  void SetInitValue(const QString& AValue);
  bool InitEditable() const { return FDefinition->InitEditable; }
  void SetInitEditable(bool AValue);
  bool InitSavable() const { return FDefinition->InitSavable; }
  void SetInitSavable(bool AValue);
  int DataType() const { return FDefinition->DataType; }
  // The entries of the value, kept in step with it once asked for.
  TSlotValues* Values() const;
  ISlotBlock* Block() const { return FBlock; }
  void SetBlock(ISlotBlock* AValue) { FBlock = AValue; }
  QString Section() const { return FDefinition->Section; }
  void SetSection(const QString& AValue);
  bool System() const { return FDefinition->System; }
  void SetSystem(bool AValue);
  bool Hidden() const { return FDefinition->Hidden; }
  void SetHidden(bool AValue);
  bool Definitional() const { return FDefinition->Definitional; }
  void SetDefinitional(bool AValue);
  bool AllowNA() const { return FDefinition->AllowNA; }
  void SetAllowNA(bool AValue);

  // The registry line and its head (name base, instance, ID).
  QString XMLHeader() const;
  QString XML() const;

  void WriteToRecord(TRecord* ARecord) const;

private:
  friend class TSlotList;

  // Takes the shared definition with these facts in place of the present one; the initial value
  // stays the slot's.
  void Redefine(const TSlotDefinition& ADefinition);
  // Takes the definition that differs from the present one in one fact.
  template <class TValue> void SetFact(TValue TSlotDefinition::*AFact, const TValue& AValue);
  // Stores a value text as its entries give it back.
  void StoreValue(const QString& AValue);
  // Sets the value to the initial value (and orders an ordered list by it).
  void ApplyInitValue(bool ANotifyOff);
  QStringList Entries() const { return ValueTextToEntries(FValue); }
  void SetEntryChecked(const QString& AEntry, bool AChecked);
  void SetValueList(TObject* AList);
  void PrepareStringList();
  void ReorderValueList(const QString& AEntries);
  TObject* AgentByEntry(const QString& AEntry) const;
  IAgentDirectory* Directory() const;

  // The earlier (ante) and saved (registry) values are mostly the value itself or empty: only
  // where they are neither does the slot keep them, among its extras.
  enum TPastState : quint8 { PastSame, PastEmpty, PastOwn };
  // The initial value is the definition's or, where the slot was made with one of its own (a
  // record's), mostly the value itself: only where it is neither does the slot keep it.
  enum TInitState : quint8 { InitShared, InitSame, InitOwn };
  // The saved value with ARegistry, else the earlier one.
  QString PastValue(bool ARegistry) const;
  void SetPastValue(bool ARegistry, const QString& AValue);
  // Before the value becomes ANewValue: an earlier or saved value that is the value keeps it.
  void KeepPastValues(const QString& ANewValue);

  const TSlotDefinition* FDefinition{nullptr};
  TSlotList* FOwner{nullptr};
  QString FValue;
  TObject* FValueList{nullptr};
  ISlotBlock* FBlock{nullptr};
  TSlot* FGroupMaster{nullptr};
  // What few slots need: the entries and list object once asked for, an initial value that is
  // neither the definition's nor the value, earlier and saved values that are neither the value
  // nor empty.
  struct TExtras;
  TExtras& Extras() const;
  mutable std::unique_ptr<TExtras> FExtras;
  qint32 FIndex{0};
  qint32 FGroupIndex{-1};
  qint32 FGroupChildIndex{-1};
  qint8 FValueListType{vltNone};
  bool FExecuteLogic : 1 {true};
  bool FExpanded : 1 {false};
  bool FModifiedAfterReset : 1 {false};
  // Taken out of its list while its change was told: no handler hears of it any more.
  bool FRetired : 1 {false};
  quint8 FAnteState : 2 {PastSame};
  quint8 FRegistryState : 2 {PastEmpty};
  quint8 FInitState : 2 {InitShared};
};

// The display text of a slot value as the agent shows it before families refine it:
// "<none>" for a zero date or no chosen record or agent, counts for check and ordered lists.
QString SlotValueDisplayText(const TSlot* ASlot);
// An entered text back into a value text: Boolean slots take their list's position or
// "yes"/"1"/"true"; every other type keeps the text.
QString SlotTextToValue(const TSlot* ASlot, const QString& AText);
