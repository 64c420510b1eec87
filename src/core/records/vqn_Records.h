// Records of the metadata tables and their fields, record lists, file records, the uniform list
// front and the record drag object.
#pragma once

#include "core/system/vqn_Classes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <new>

class IRecordStore;
class QDateTime;
class QObject;
class TFieldDefinition;
class TFieldDefinitionList;
class TRecord;
class TRecordList;

// Plain: a table of many rows holds one per value, so it stays small.
class TRecordField final : public TObject {
public:
  explicit TRecordField(TRecord* AOwner) : FOwner(AOwner) {}
  // The fields a record makes together share one block of memory, which goes with the record:
  // deleting one of them only ends it.
  void operator delete(TRecordField* AField, std::destroying_delete_t);

  TRecord* Owner() const { return FOwner; }
  bool Valid() const { return FValid; }
  // The ID of an invalid ID field reads empty: the record's list hears of both.
  void Invalidate();
  void Validate();

  const QVariant& Value() const { return FValue; }
  // Stores the value and validates; a changed value notifies the record.
  void SetValue(const QVariant& AValue);
  // Empty when not valid or when the value has no text form.
  QString StrValue() const;
  void SetStrValue(const QString& AValue) { SetValue(AValue); }
  // 0 when not valid or not convertible.
  int IntValue() const;
  bool Empty() const { return StrValue().isEmpty(); }

private:
  friend class TRecord;
  TRecord* FOwner{nullptr};
  bool FValid{false};
  bool FInBlock{false};
  QVariant FValue;
};

// The variant comparison of field values: numbers by value, anything else by its text form
// (an empty value equals the empty text).
bool SameFieldValue(const QVariant& A, const QVariant& B);
// The text form of a field value: storage number and date-time forms; empty without one.
QString FieldValueToText(const QVariant& AValue);

// Memory for the fields of many records built one after another (a table read whole): taken in
// large pieces, not one allocation per record. A piece goes when the last record whose fields it
// holds has gone; the pool may go before its records.
class TRecordFieldPool {
public:
  TRecordFieldPool() = default;
  ~TRecordFieldPool();
  TRecordFieldPool(const TRecordFieldPool&) = delete;
  TRecordFieldPool& operator=(const TRecordFieldPool&) = delete;

private:
  friend class TRecord;
  struct TPiece {
    qsizetype Users{0};
    qsizetype Used{0};
    qsizetype Room{0};
    TRecordField* Fields() { return reinterpret_cast<TRecordField*>(this + 1); }
  };
  static_assert(sizeof(TPiece) % alignof(TRecordField) == 0);
  // Room for ACount fields (in a new piece when the current one is full); APiece gets the piece,
  // which counts one more user.
  TRecordField* Take(qsizetype ACount, TPiece*& APiece);
  static void Release(TPiece* APiece);
  TPiece* FPiece{nullptr};
};

class TRecord : public TReportingStringList {
public:
  // Takes its field definitions from the owner: a record list, a field definition list (the
  // defaults record) or an in-memory record table.
  explicit TRecord(TObject* AOwner);
  // For owners that are no plain objects (an agent): the field definitions of its default store.
  TRecord(TObject* AOwner, TFieldDefinitionList* AFieldDefinitions);
  ~TRecord() override;

  TRecordList* RecordList() const { return FRecordList; }
  TRecordField* IDField() const { return FIDField; }
  TRecordField* ModifiedField() const { return FModifiedField; }
  TRecordField* UserIDField() const { return FUserIDField; }
  bool HasSuperRecord() const { return FHasSuperRecord; }
  QString TreeChilds() const { return FTreeChilds; }
  bool Modified() const { return FModified; }
  TObject* Owner() const { return FOwner; }
  TFieldDefinitionList* FieldDefinitions() const { return FFieldDefinitions; }

  // Frees every field and forgets the ID, Modified and UserID fields.
  void Clear() override;
  void Delete(qsizetype AIndex) override;

  void Build();
  // The same with the fields' memory taken from APool.
  void Build(TRecordFieldPool& APool);
  TRecordField* AddField(const QString& AFieldName, qsizetype AIndex = -1);
  void DeleteField(qsizetype AIndex);
  void Clone(const TRecord* ASrcRecord);
  void AdoptValues(const TRecord* ASrcRecord);
  bool ValuesDiffer(const TRecord* ACompareRecord) const;
  bool StructureEquals(const TFieldDefinitionList* AFieldDefinitions) const;
  // Entries name=value; true for an empty list, false for nil.
  bool HasValues(const TSafeStringList* ANamedValues) const;
  void ClearAllFieldValues();

  // By position: nil, empty or ignored out of range.
  TRecordField* Fields(qsizetype AIndex) const;
  QString FieldNames(qsizetype AIndex) const { return GetSafeString(AIndex); }
  QVariant Values(qsizetype AIndex) const;
  void SetValues(qsizetype AIndex, const QVariant& AValue);
  TFieldDefinition* FieldDefs(qsizetype AIndex) const;

  // By name, letter case ignored; writing an absent name does nothing.
  TRecordField* FieldsByName(const QString& AFieldName) const;
  QVariant ValuesByName(const QString& AFieldName) const;
  void SetValuesByName(const QString& AFieldName, const QVariant& AValue);
  QString StrValuesByName(const QString& AFieldName) const;
  int IntValuesByName(const QString& AFieldName) const;
  void SetIntValuesByName(const QString& AFieldName, int AValue);
  double FloatValuesByName(const QString& AFieldName) const;
  void SetFloatValuesByName(const QString& AFieldName, double AValue);
  qsizetype FieldIndexByName(const QString& AFieldName) const;
  bool IsValidField(const QString& AFieldName) const;
  bool IsField(qsizetype AFieldIndex, const QString& AFieldName) const;

  // Multilingual fields: base name, "_" and a language code ("EN", "DE", "FR").
  QString MLValue(const QString& AFieldNameBase, bool AAllowEmpty) const;
  TRecordField* FieldsByMultilingualName(const QString& ATruncFieldName,
                                         const QString& ALanguageCode) const;
  QVariant ValueByMultilingualName(const QString& ATruncFieldName,
                                   const QString& ALanguageCode) const;
  QString MLName(const QString& ALanguageCode) const;
  void SetMLName(const QString& ALanguageCode, const QString& AValue);
  bool HasMLField(const QString& AFieldNameBase) const;
  static bool IsMLFieldName(const QString& AFieldNameBase, const QString& AMLFieldName);
  static QString MakeActiveMultilingualFieldName(const QString& AFieldNameBase);
  // The system agent's language; "EN" while there is none.
  static QString ActiveLanguageCode();

  QString ID() const;
  void SetID(const QString& AValue);
  int IDInt() const;
  void SetIDInt(int AValue);
  QString Code() const;
  QString DefCode() const { return StrValuesByName(QStringLiteral("DefCode")); }
  QString Name() const { return MLValue(QStringLiteral("Name"), false); }
  // Writes the field of the active language.
  void SetName(const QString& AValue);
  QString Info() const { return MLValue(QStringLiteral("Info"), true); }
  QString Registry() const { return StrValuesByName(QStringLiteral("Registry")); }
  void SetRegistry(const QString& AValue) { SetValuesByName(QStringLiteral("Registry"), AValue); }
  QString Subs() const { return StrValuesByName(QStringLiteral("Subs")); }
  QString PermRead() const { return StrValuesByName(QStringLiteral("PermRead")); }
  void SetPermRead(const QString& AValue) { SetValuesByName(QStringLiteral("PermRead"), AValue); }
  QString PermWrite() const { return StrValuesByName(QStringLiteral("PermWrite")); }
  void SetPermWrite(const QString& AValue) { SetValuesByName(QStringLiteral("PermWrite"), AValue); }
  QString PermWriteLib() const { return StrValuesByName(QStringLiteral("PermWriteLib")); }
  void SetPermWriteLib(const QString& AValue) {
    SetValuesByName(QStringLiteral("PermWriteLib"), AValue);
  }
  // The "Modified" stamp; the current time when the record has no such field.
  TDateTime VModified() const;

  // Owner: the "UserID" field when there is one, else the ID's part before "-", else "1".
  QString UserID() const;
  QString IntraUserID() const { return ExtractIntraUserID(ID()); }
  int IntraUserIDInt() const { return ExtractIntraUserIDInt(ID()); }

  // The IDs of one kind listed in a permission text, as a comma list.
  QString PermReadUser() const;
  QString PermWriteUser() const;
  QString PermWriteLibUser() const;
  QString PermReadDomain() const;
  QString PermWriteDomain() const;
  QString PermWriteLibDomain() const;
  bool HasPermissions() const { return IsValidField(QStringLiteral("PermRead")); }
  // The owner needs no entry; an empty owner or user ID owns nothing.
  bool ReadableByUser(const QString& AUserID) const;
  bool WritableByUser(const QString& AUserID) const;
  bool ReadableByDomain(const QString& ADomainID) const;
  bool WritableByDomain(const QString& ADomainID) const;
  bool Editable() const;
  // The record's owner is AUserID; never for an empty ID on either side.
  bool IsOwnedBy(const QString& AUserID) const;

  QString Caption() const;
  IRecordStore* Proxy() const;
  qint32 TableID() const;
  QString TableName() const;
  qsizetype Index() const;
  TRecord* Remote() const;

  void AddSubRecord(const TRecord* ARecord);
  void AddSubRecord(const QString& ARecordID);
  void RemoveSubRecord(const TRecord* ARecord);
  bool IsSuperRecordOf(const TRecord* ARecord) const;
  bool IsSuperRecordOf(const QString& ARecordID) const;
  bool IsSubRecordOf(const TRecord* ARecord) const;
  void Network();

  bool IsEditableField(const QString& AFieldName) const;
  bool IsEditableField(qsizetype AFieldIndex) const;
  // False for the fields that carry a record's design: "Subs", "Registry", the permissions
  // and "Modified"; true for every other name.
  static bool IsDesignField(const QString& AFieldName);
  // The foreign-key table of a field named after it ("Area1ID", "UserID"): its records.
  static TRecordList* FieldNameToRecordList(const QString& AFieldName);

  static QString ComposeID(const QString& AUserID, int ACounter);
  // IDs that are not all digits are left out: a comma or letter inside one would grant others.
  static QString ComposePerms(const QStringList& AUserIDs, const QStringList& ADomainIDs);
  static QString ExtractIntraUserID(const QString& AID);
  static int ExtractIntraUserIDInt(const QString& AID);
  static QString RecordStrValuesByName(const TRecord* ARecord, const QString& AFieldName);

  void Move(TRecordList* ANewOwner);
  void Saved() { FModified = false; }
  // Marks the record once until Saved; the list hears of it unless something is updating.
  void MarkModified();
  // Run by a field whose value changed.
  void FieldValueChanged(TRecordField* AField);

private:
  friend class TRecordList;
  // Fills a row's record at once.
  friend class TVirtualRecordTable;
  // Room for that many fields in one block, for a record that is empty; the fields added next
  // take it.
  void ReserveFields(qsizetype ACount, TRecordFieldPool* APool = nullptr);
  void BuildFields(TRecordFieldPool* APool);
  TRecordField* NewField();
  // After the fields have gone.
  void FreeFieldBlock();
  friend class TRecordField;
  // Tells the list that owns the record that its ID may read otherwise now.
  void IDChanged();
  void ForgetField(const TObject* AField);
  void RememberField(TRecordField* AField, const QString& AFieldName);
  bool SameFieldNames(const TRecord* AOther) const;

  TRecordList* FRecordList{nullptr};
  TRecordField* FIDField{nullptr};
  bool FHasSuperRecord{false};
  QString FTreeChilds;
  TRecordField* FModifiedField{nullptr};
  bool FModified{false};
  TObject* FOwner{nullptr};
  TFieldDefinitionList* FFieldDefinitions{nullptr};
  TRecordField* FUserIDField{nullptr};
  TRecordField* FFieldBlock{nullptr};
  // The pool's piece that holds the block; none for a block of its own.
  TRecordFieldPool::TPiece* FFieldPiece{nullptr};
  qsizetype FBlockUsed{0};
  qsizetype FBlockRoom{0};
};

using TEventRecordsModified =
    std::function<void(TRecordList* ARecordList, const QString& ARecordID)>;

class TRecordList : public TIdentObjectList {
public:
  // Proxy is the owner when that is a record store.
  explicit TRecordList(TObject* AOwner = nullptr, bool AOwnsRecords = true);
  ~TRecordList() override;

  TObject* Owner() const { return FOwner; }
  TEventRecordsModified OnRecordsModified;
  IRecordStore* Proxy() const { return FProxy; }
  // Stores are agents, not plain objects: they hand themselves over here.
  void SetProxy(IRecordStore* AProxy) { FProxy = AProxy; }

  void Clear() override;
  QString GetObjectName(qsizetype AIndex) const override;
  // The field definitions of the record store; nil without one.
  virtual TFieldDefinitionList* GetFieldDefinitions() const;
  TFieldDefinitionList* FieldDefinitions() const { return GetFieldDefinitions(); }
  QString TableName() const;
  bool Modified() const;
  // "," and the ID of each record: ",1,5-3".
  QString DelimitedIDText() const;

  TRecord* Records(qsizetype AIndex) const { return SafeAs<TRecord>(AIndex); }
  qsizetype AddRecord(TRecord* ARecord, qsizetype AIndex = -1);
  TRecord* AddRecordCopy(const TRecord* ASrcRecord, qsizetype AIndex = -1);
  void AddRecords(const TRecordList* ASrcRecordList);
  void AddRecordCopies(const TRecordList* ASrcRecordList);
  bool RemoveRecord(TRecord* ARecord);
  bool RemoveRecordByID(const QString& ARecordID);
  bool MoveRecord(const QString& ARecordID, TRecordList* ARecordList);

  // IDs compared as exact text.
  TRecord* GetByID(const QString& AID) const;
  TRecord* ByID(const QString& AID) const { return GetByID(AID); }
  TRecord* RecordByID(const QString& AID) const { return GetByID(AID); }
  TRecord* GetByIDInt(int AID) const { return GetByID(QString::number(AID)); }
  TRecord* ByIDInt(int AID) const { return GetByIDInt(AID); }
  TRecord* RecordByIDInt(int AID) const { return GetByIDInt(AID); }
  qsizetype IndexOfRecordID(const QString& AID) const;
  qsizetype IndexOfRecord(const TRecord* ARecord) const { return IndexOfAssigned(ARecord); }
  TRecord* GetRecordByCode(const QString& ACode) const { return Records(IndexOfRecordCode(ACode)); }
  qsizetype IndexOfRecordCode(const QString& ACode) const;
  TRecord* GetByDefCode(const QString& ADefCode) const {
    return Records(IndexOfRecordDefCode(ADefCode));
  }
  qsizetype IndexOfRecordDefCode(const QString& ADefCode) const;
  TRecord* GetRecordByFieldValue(const QString& AField, const QString& AValue) const;
  TRecord* GetByActiveLanguageName(const QString& ARecordName) const;
  TRecord* LookupRec(const TSafeStringList* ANamedValues) const;
  using TIdentObjectList::Contains;
  bool Contains(int AID) const;
  bool Contains(const QString& AID) const;
  bool IsValidFieldName(const QString& AFieldName) const;
  // The highest intra-user counter among the logged-in user's records; -1 when none.
  int RetrieveIDCounter() const;

  void Network();
  void SortByIDList(const QString& ADelimitedIDText);
  void RecordsModified(const QString& ARecordID);
  void Saved();

  // Changes whenever a record comes in, goes or changes place; no two lists share a value.
  quint64 Revision() const { return FRevision; }
  // Records compared by the look-ups by ID of every list so far; a look-up through the index
  // counts one.
  static quint64 RecordsComparedByID();
  // Records that the walks of Network over every list have passed so far.
  static quint64 RecordsNetworked();

protected:
  void ObjectAdded(TObject* AObject) override;
  void ObjectRemoved(TObject* AObject) override;
  void ObjectsReordered() override;

private:
  friend class TRecord;
  struct TIDIndex;
  // Made at the first look-up by ID, then kept with the list.
  TIDIndex* IDIndex() const;
  void RecordIDChanged(const TRecord* ARecord);
  // Forgets the index: it is made afresh when next asked.
  void IndexStale();
  void Revise();

  TObject* FOwner{nullptr};
  IRecordStore* FProxy{nullptr};
  mutable std::unique_ptr<TIDIndex> FIDIndex;
  quint64 FRevision{0};
};

// The field definitions of file records, made once.
TFieldDefinitionList& FileRecordDefinitions();

class TFileRecordList : public TRecordList {
public:
  using TRecordList::TRecordList;
  TFieldDefinitionList* GetFieldDefinitions() const override;
  TRecord* AddFileRecord(const QString& AFileName, const QString& ATableID,
                         const QString& ARecordID, const QDateTime& AFileTimeStamp);
};

// What the list front needs of an agent list; the agent layer implements it on its lists.
class IAgentListFront {
public:
  virtual ~IAgentListFront() = default;
  virtual qsizetype AgentCount() const = 0;
  virtual QObject* AgentAt(qsizetype AIndex) const = 0;
  virtual QString AgentNameAt(qsizetype AIndex) const = 0;
  virtual qsizetype IndexOfAgent(const QObject* AAgent) const = 0;
  // Inserts at a valid index, else appends; returns the index.
  virtual qsizetype InsertAgent(qsizetype AIndex, QObject* AAgent) = 0;
  virtual bool RemoveAgent(QObject* AAgent) = 0;
  virtual void ClearAgents() = 0;
};

// One front to a record list, an agent list, a string list or another object list (not owned).
class TListObject : public TObject {
public:
  TListObject() = default;

  TObject* List() const { return FList; }
  void SetList(TObject* AList) { FList = AList; }

  void Clear();
  qsizetype Count() const;
  bool IsEmpty() const { return Count() == 0; }
  bool IsAssigned() const { return FList != nullptr; }
  bool IsRecordList() const;
  bool IsAgentList() const;
  bool IsStringList() const;
  bool IsValidIndex(qsizetype AIndex) const { return AIndex >= 0 && AIndex < Count(); }
  TObject* GetObject(qsizetype AIndex) const;
  TObject* Objects(qsizetype AIndex) const { return GetObject(AIndex); }
  QString GetCaption(qsizetype AIndex) const;
  QString Captions(qsizetype AIndex) const { return GetCaption(AIndex); }
  // Records of a record list; -1 for anything else.
  qsizetype IndexOfObject(const TObject* AObject) const;
  // Inserts a record into a record list; 0 for anything else.
  qsizetype InsertObject(qsizetype AIndex, TObject* AObject);
  void RemoveObject(TObject* AObject);

  // The agent branch: agents are no plain objects, so they pass separately.
  QObject* GetAgent(qsizetype AIndex) const;
  qsizetype IndexOfAgent(const QObject* AAgent) const;
  qsizetype InsertAgent(qsizetype AIndex, QObject* AAgent);
  void RemoveAgent(QObject* AAgent);

private:
  IAgentListFront* AgentList() const;

  TObject* FList{nullptr};
};

// The record being dragged and the control it came from.
class TRecordDragObject : public TObject {
public:
  TRecordDragObject() = default;
  TRecord* DragRecord{nullptr};
  QObject* Source{nullptr};
};
