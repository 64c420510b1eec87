/*
 * Keeps table rows as records whose named fields hold variants, and keeps those records in lists
 * that find them by ID, code, name or field value. A record takes its columns from its owner's
 * field definitions and places its fields in one reserved memory block, which may come from a pool
 * shared by many records. Setting a value travels from the field to its record, which stamps
 * "Modified" and marks itself, and from there to the list and its callback; between BeginUpdate
 * and EndUpdate that chain is held back, except that ID changes still reach the list's index. A
 * wrapper at the end serves record, agent and string lists through one set of calls.
 */
#include "core/records/vqn_Records.h"

#include <QDateTime>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_TableFields.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/system/all_Sanitizer.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace {

const QString FieldID = QStringLiteral("ID");
const QString FieldModified = QStringLiteral("Modified");
const QString FieldUserID = QStringLiteral("UserID");
const QString FieldSubs = QStringLiteral("Subs");
const QString FieldPermRead = QStringLiteral("PermRead");
const QString FieldPermWrite = QStringLiteral("PermWrite");
const QString FieldPermWriteLib = QStringLiteral("PermWriteLib");

bool SameName(const QString& A, const QString& B) {
  // Case is folded character by character: names of other lengths never match. Names mostly
  // match exactly, and records of one table share the very texts of their names; both checks
  // are much cheaper than the comparison ignoring case.
  if (A.size() != B.size()) return false;
  // The lengths are equal by now, so the byte comparison stays inside both texts; two empty names
  // match here, because comparing zero bytes finds no difference.
  if (A.constData() == B.constData() ||
      std::memcmp(A.constData(), B.constData(), size_t(A.size()) * sizeof(QChar)) == 0)
    return true;
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

// The same for a Latin-1 name: a name of another length cannot match it.
bool SameLatinName(const QString& A, const QString& ALatin) {
  return A.size() == ALatin.size() && SameName(A, ALatin);
}

// The value of a missing field.
const QVariant& NoFieldValue() {
  // An empty text rather than an invalid variant, so that a missing field counts as equal to an
  // empty one in ValuesDiffer. The static lifetime lets FieldValueOf hand out a reference.
  static const QVariant empty{QString()};
  return empty;
}

const QVariant& FieldValueOf(const TRecordField* AField) {
  return AField ? AField->Value() : NoFieldValue();
}

// Decides when SameFieldValue compares by number instead of by text form. Booleans and dates are
// left out and are compared through their texts.
bool IsNumericVariant(const QVariant& AValue) {
  switch (AValue.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Double:
  case QMetaType::Float:
    return true;
  default:
    return false;
  }
}

// The IDs of one kind ("U" users, "D" divisions) of a permission text, each once.
QString PermissionIDs(const QString& APermText, QChar AKind) {
  QStringList ids;
  for (const QString& entry : ValueTextToEntries(APermText)) {
    // An entry needs its kind letter and at least one character of ID after it. With kind "U" the
    // entries U1, D3, U12 and U1 give the IDs 1 and 12: D3 is of the other kind and the second U1
    // is already listed.
    if (entry.size() < 2 || entry.at(0) != AKind) continue;
    const QString id = entry.mid(1);
    if (!ids.contains(id)) ids << id;
  }
  return EntriesToValueText(ids);
}

} // namespace

// ---- field values ----

QString FieldValueToText(const QVariant& AValue) {
  // Tested before the type, because a typed null would otherwise be formatted as a real value: a
  // null integer has to read as empty, not as "0".
  if (AValue.isNull()) return {};
  switch (AValue.typeId()) {
  case QMetaType::QString:
    return AValue.toString();
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::LongLong:
    return QString::number(AValue.toLongLong());
  case QMetaType::UInt:
  case QMetaType::UShort:
  case QMetaType::ULongLong:
    return QString::number(AValue.toULongLong());
  case QMetaType::Double:
  case QMetaType::Float:
    return ALTFormatText().FloatToText(AValue.toDouble());
  case QMetaType::QDateTime:
    return ALTFormatText().DateTimeToText(QDateTimeToDateTime(AValue.toDateTime()));
  case QMetaType::QDate:
    return ALTFormatText().DateToText(QDateTimeToDateTime(AValue.toDate().startOfDay()));
  case QMetaType::Bool:
    return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  case QMetaType::QByteArray:
    return {};
  default:
    return AValue.canConvert<QString>() ? AValue.toString() : QString();
  }
}

bool SameFieldValue(const QVariant& A, const QVariant& B) {
  // Two texts are their own text forms (a null text equals the empty one).
  if (A.typeId() == QMetaType::QString && B.typeId() == QMetaType::QString)
    return *static_cast<const QString*>(A.constData()) ==
           *static_cast<const QString*>(B.constData());
  // Numbers of different types are equal by value, so an integer 5 matches a double 5.0 without
  // depending on how either is formatted.
  if (IsNumericVariant(A) && IsNumericVariant(B)) return A.toDouble() == B.toDouble();
  // Mixed kinds meet in their text form: the integer 5 equals the text "5", and a null of some
  // other type equals the empty text.
  return FieldValueToText(A) == FieldValueToText(B);
}

// ---- TRecordField ----

void TRecordField::operator delete(TRecordField* AField, std::destroying_delete_t) {
  // Read before the destructor runs, because the flag is gone with the object. A field in a block
  // must not be handed to the heap: its memory belongs to the record's block and is merely closed
  // to access until that block is given back.
  const bool inBlock = AField->FInBlock;
  AField->~TRecordField();
  if (inBlock)
    PoisonMemory(AField, sizeof(TRecordField));
  else
    ::operator delete(AField);
}

// Stores the value and makes the field valid. The comparison has to come before the assignment,
// while the old value is still there, and the report comes last, so that the record already sees
// the new value. A true "changed" implies an owner, which is why the last line does not test for
// one.
void TRecordField::SetValue(const QVariant& AValue) {
  // A record that is being updated hears of no change: no need to compare for it.
  const bool changed = FOwner && !FOwner->Updating() && !SameFieldValue(FValue, AValue);
  FValue = AValue;
  FValid = true;
  // Also while the record is updating: the list finds records by their ID.
  if (FOwner && FOwner->IDField() == this) FOwner->IDChanged();
  if (changed) FOwner->FieldValueChanged(this);
}

// The value itself stays in FValue, so Validate brings it back; until then StrValue reads as empty
// and IntValue as 0. For the ID field this changes the record's ID text, for instance from "12" to
// empty, and the list has to file the record anew.
void TRecordField::Invalidate() {
  FValid = false;
  if (FOwner && FOwner->IDField() == this) FOwner->IDChanged();
}

void TRecordField::Validate() {
  FValid = true;
  if (FOwner && FOwner->IDField() == this) FOwner->IDChanged();
}

QString TRecordField::StrValue() const {
  return FValid ? FieldValueToText(FValue) : QString();
}

// Answers 0 for whatever has no int form: an invalid field, a null, a number outside the int
// range, or a text that is no whole number. A caller cannot tell these from a stored 0.
int TRecordField::IntValue() const {
  if (!FValid || FValue.isNull()) return 0;
  constexpr qint64 lowest = std::numeric_limits<int>::min();
  constexpr qint64 highest = std::numeric_limits<int>::max();
  switch (FValue.typeId()) {
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong: {
    const qint64 value = FValue.toLongLong();
    return value < lowest || value > highest ? 0 : int(value);
  }
  case QMetaType::Double:
  case QMetaType::Float: {
    const double value = FValue.toDouble();
    // Written as a negated range test so that NaN, which fails both comparisons, also ends in 0.
    // What passes lies within the int bounds, so the cast after rounding cannot overflow.
    if (!(value >= double(lowest) && value <= double(highest))) return 0;
    return int(RoundHalfEvenToInt(value));
  }
  // The remaining types go through their text form: "12" gives 12, while "12.5" is refused by
  // toInt and gives 0.
  default: {
    bool ok = false;
    const int value = StrValue().toInt(&ok);
    return ok ? value : 0;
  }
  }
}

// ---- TRecord ----

TRecord::TRecord(TObject* AOwner) : FOwner(AOwner) {
  SetOwnsObjects(true);
  FRecordList = dynamic_cast<TRecordList*>(AOwner);
  if (FRecordList)
    FFieldDefinitions = FRecordList->FieldDefinitions();
  else if (auto* definitions = dynamic_cast<TFieldDefinitionList*>(AOwner))
    FFieldDefinitions = definitions;
  else if (auto* table = dynamic_cast<TVirtualRecordTable*>(AOwner))
    FFieldDefinitions = table->FieldDefinitions();
}

// The given definitions are a fallback: those found through the owner take precedence.
TRecord::TRecord(TObject* AOwner, TFieldDefinitionList* AFieldDefinitions) : TRecord(AOwner) {
  if (!FFieldDefinitions) FFieldDefinitions = AFieldDefinitions;
}

TRecord::~TRecord() {
  // A list that still holds the record is being destroyed, or hears of it no more.
  FRecordList = nullptr;
  // The fields have to go while this is still a TRecord, since this Clear also gives back the
  // block they live in, which the base class knows nothing of. With FRecordList null, the ID
  // change it announces reaches nobody.
  TRecord::Clear();
}

// ---- TRecordFieldPool ----

TRecordFieldPool::~TRecordFieldPool() {
  // Gives up the pool's own hold on the current piece. Records that still have blocks in it keep
  // it alive, so they may outlive the pool.
  if (FPiece) Release(FPiece);
}

// Hands out ACount neighbouring slots and the piece they lie in, which the taker must later pass
// to Release once. Slots are raw memory: the caller constructs the fields.
TRecordField* TRecordFieldPool::Take(qsizetype ACount, TPiece*& APiece) {
  // A block is never split over two pieces. If a piece has 10 slots left and 12 are wanted, the
  // pool lets go of it, the 10 stay unused and a new piece begins.
  if (!FPiece || FPiece->Room - FPiece->Used < ACount) {
    if (FPiece) Release(FPiece);
    // Large enough that a table's rows need few, small enough that the heap serves them: the
    // system's own mappings would be made and unmade with every read.
    constexpr std::size_t PieceBytes = 64 * 1024;
    // A single request larger than the usual piece gets a piece of exactly its own size, so the
    // block always fits.
    const qsizetype room =
        std::max(ACount, qsizetype((PieceBytes - sizeof(TPiece)) / sizeof(TRecordField)));
    // The piece's header and its fields share one allocation, so one delete in Release frees both.
    // Users starts at 1 for the pool itself.
    void* memory = ::operator new(sizeof(TPiece) + sizeof(TRecordField) * std::size_t(room));
    FPiece = new (memory) TPiece{.Users = 1, .Used = 0, .Room = room};
    // The whole room is closed to access at first; NewField opens one slot at a time, so that a
    // memory checker notices a touch of a slot that holds no field.
    PoisonMemory(FPiece->Fields(), sizeof(TRecordField) * std::size_t(room));
  }
  TRecordField* block = FPiece->Fields() + FPiece->Used;
  FPiece->Used += ACount;
  // Each block handed out counts as one user beside the pool, and FreeFieldBlock takes that count
  // back.
  ++FPiece->Users;
  APiece = FPiece;
  return block;
}

void TRecordFieldPool::Release(TPiece* APiece) {
  if (--APiece->Users > 0) return;
  // Opened again before it returns to the heap, because the heap may hand the same memory to
  // somebody else, for whom the closed marks would be wrong.
  UnpoisonMemory(APiece->Fields(), sizeof(TRecordField) * std::size_t(APiece->Room));
  APiece->~TPiece();
  ::operator delete(APiece);
}

// ---- TRecord's fields ----

void TRecord::ReserveFields(qsizetype ACount, TRecordFieldPool* APool) {
  Reserve(ACount);
  // A block can be set up only while no field is listed: existing fields may live in the present
  // block, which would have to be replaced. In that case only the list's own room grows, and
  // further fields take what is left of the block or come from the heap.
  if (!IsEmpty() || ACount <= 0) return;
  // An earlier block that was reserved has to be returned first, since the members below are
  // overwritten and would lose it.
  FreeFieldBlock();
  if (APool) {
    FFieldBlock = APool->Take(ACount, FFieldPiece);
  } else {
    FFieldBlock =
        static_cast<TRecordField*>(::operator new(sizeof(TRecordField) * std::size_t(ACount)));
    PoisonMemory(FFieldBlock, sizeof(TRecordField) * std::size_t(ACount));
  }
  FBlockRoom = ACount;
}

// Slots are used in order and not reused after a field is deleted; a new block starts the count
// again. With room for 11 fields, the twelfth one added comes from the heap, even if one of the
// first 11 was deleted in between.
TRecordField* TRecord::NewField() {
  if (FBlockUsed >= FBlockRoom) return new TRecordField(this);
  TRecordField* slot = FFieldBlock + FBlockUsed++;
  UnpoisonMemory(slot, sizeof(TRecordField));
  auto* field = new (slot) TRecordField(this);
  // Tells the field's operator delete that its memory belongs to the block. Without it the field's
  // slot would be passed to the heap as if it were an allocation of its own.
  field->FInBlock = true;
  return field;
}

void TRecord::FreeFieldBlock() {
  // Fields of the block still listed need its memory, and so do fields the record does not own,
  // which live on elsewhere: their block is left to them.
  if (!FFieldBlock || !IsEmpty()) return;
  if (OwnsObjects() && FFieldPiece) {
    TRecordFieldPool::Release(FFieldPiece);
  } else if (OwnsObjects()) {
    UnpoisonMemory(FFieldBlock, sizeof(TRecordField) * std::size_t(FBlockRoom));
    ::operator delete(FFieldBlock);
  }
  // Also reached when the record does not own its fields: the block is then merely forgotten here,
  // without being released.
  FFieldBlock = nullptr;
  FFieldPiece = nullptr;
  FBlockUsed = 0;
  FBlockRoom = 0;
}

void TRecord::IDChanged() {
  if (FRecordList) FRecordList->RecordIDChanged(this);
}

// Has to run before the field is deleted, or the shortcuts would point to freed memory. FIDField
// is cleared before the list hears of it, because the list then reads ID() and must find it empty.
void TRecord::ForgetField(const TObject* AField) {
  if (!AField) return;
  if (AField == FIDField) {
    FIDField = nullptr;
    IDChanged();
  }
  if (AField == FModifiedField) FModifiedField = nullptr;
  if (AField == FUserIDField) FUserIDField = nullptr;
}

// Sets the shortcuts that ID, VModified and UserID use instead of a search by name. If a name is
// added twice, the shortcut follows the later field, although a search by name may find the other.
void TRecord::RememberField(TRecordField* AField, const QString& AFieldName) {
  if (SameLatinName(AFieldName, FieldID)) {
    FIDField = AField;
    IDChanged();
  } else if (SameLatinName(AFieldName, FieldModified))
    FModifiedField = AField;
  else if (SameLatinName(AFieldName, FieldUserID))
    FUserIDField = AField;
}

// The shortcuts are dropped before the base class removes the fields, so nothing can reach a
// deleted field through them. The block goes after that, because FreeFieldBlock does nothing while
// fields are listed. The list is told last, when ID() already reads as empty.
void TRecord::Clear() {
  const bool hadID = FIDField != nullptr;
  FIDField = nullptr;
  FModifiedField = nullptr;
  FUserIDField = nullptr;
  TReportingStringList::Clear();
  FreeFieldBlock();
  if (hadID) IDChanged();
}

void TRecord::Delete(qsizetype AIndex) {
  if (IsInvalidIndex(AIndex)) return;
  ForgetField(Objects(AIndex));
  TReportingStringList::Delete(AIndex);
}

void TRecord::Build() {
  BuildFields(nullptr);
}

void TRecord::Build(TRecordFieldPool& APool) {
  BuildFields(&APool);
}

// Fields and values present before are discarded, even when the definitions are missing and the
// record stays empty. The new fields follow the order of the definitions, on which the look-ups by
// position rely.
void TRecord::BuildFields(TRecordFieldPool* APool) {
  Clear();
  if (!FFieldDefinitions) {
    InfoCenter().NotifyDefect(QStringLiteral("TRecord.Build: Missing FieldDefinitions"),
                              QStringLiteral("TableName: ") + TableName(), QString());
    return;
  }
  ReserveFields(FFieldDefinitions->Count(), APool);
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i)
    if (const TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(i))
      AddField(definition->FieldName());
}

// An index that is not an existing place, such as -1 or the field count, appends the field. The
// shortcut is set once the field is listed, and the modified mark comes last, because it passes
// the record's ID to the list.
TRecordField* TRecord::AddField(const QString& AFieldName, qsizetype AIndex) {
  TRecordField* field = NewField();
  if (IsValidIndex(AIndex))
    Insert(AIndex, AFieldName, field);
  else
    AddObject(AFieldName, field);
  RememberField(field, AFieldName);
  MarkModified();
  return field;
}

void TRecord::DeleteField(qsizetype AIndex) {
  if (IsInvalidIndex(AIndex)) return;
  Delete(AIndex);
  MarkModified();
}

// Copies names, values and validity into new fields of this record's own. The source must be
// another record, since the first step empties this one. A source place without a field still gets
// an empty field here, so that positions stay the same.
void TRecord::Clone(const TRecord* ASrcRecord) {
  Clear();
  if (!ASrcRecord) return;
  ReserveFields(ASrcRecord->Count());
  for (qsizetype i = 0; i < ASrcRecord->Count(); ++i) {
    const TRecordField* source = ASrcRecord->Fields(i);
    TRecordField* field = AddField(ASrcRecord->FieldNames(i));
    if (!source) continue;
    field->SetValue(source->Value());
    // SetValue has just made the field valid, so the invalid state has to be restored after it.
    if (!source->Valid()) field->Invalidate();
  }
}

// Names are compared place by place, ignoring case. The same names in another order do not count,
// because the callers go on to pair the values by position.
bool TRecord::SameFieldNames(const TRecord* AOther) const {
  if (!AOther || AOther->Count() != Count()) return false;
  for (qsizetype i = 0; i < Count(); ++i)
    if (!SameName(StringAt(i), AOther->StringAt(i))) return false;
  return true;
}

void TRecord::AdoptValues(const TRecord* ASrcRecord) {
  if (!ASrcRecord) return;
  if (!SameFieldNames(ASrcRecord)) {
    InfoCenter().NotifyDefect(QStringLiteral("TRecord.AdoptValues: Incompatible fields"),
                              QStringLiteral("TableName: ") + TableName(), QString());
    return;
  }
  // Starts at 1: the field at position 0 keeps its value, which in the file record definitions
  // below is the ID. The record therefore takes over the contents of another one without taking
  // its identity.
  for (qsizetype i = 1; i < Count(); ++i)
    if (TRecordField* field = Fields(i)) field->SetValue(FieldValueOf(ASrcRecord->Fields(i)));
}

bool TRecord::ValuesDiffer(const TRecord* ACompareRecord) const {
  if (!ACompareRecord) return false;
  if (!SameFieldNames(ACompareRecord)) {
    InfoCenter().NotifyDefect(QStringLiteral("TRecord.ValuesDiffer: Incompatible fields"),
                              QStringLiteral("TableName: ") + TableName(), QString());
    return false;
  }
  for (qsizetype i = 0; i < Count(); ++i) {
    const TRecordField* field = Fields(i);
    // The stamp of the last change is no content: two records that differ in nothing else count as
    // equal. Position 0 is compared here, although AdoptValues leaves it out.
    if (field == FModifiedField) continue;
    if (!SameFieldValue(FieldValueOf(field), FieldValueOf(ACompareRecord->Fields(i)))) return true;
  }
  return false;
}

bool TRecord::StructureEquals(const TFieldDefinitionList* AFieldDefinitions) const {
  if (!AFieldDefinitions || AFieldDefinitions->Count() != Count()) return false;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TFieldDefinition* definition = AFieldDefinitions->FieldDefinitions(i);
    if (!definition || !SameName(definition->FieldName(), FieldNames(i))) return false;
  }
  return true;
}

// All named values must match, so an empty list matches whatever the record holds, while a null
// list or an unknown field name gives false. The listed values are texts; a field holding the
// number 5 still matches "5" through SameFieldValue.
bool TRecord::HasValues(const TSafeStringList* ANamedValues) const {
  if (!ANamedValues) return false;
  for (qsizetype i = 0; i < ANamedValues->Count(); ++i) {
    const TRecordField* field = FieldsByName(ANamedValues->Names(i));
    if (!field || !SameFieldValue(field->Value(), ANamedValues->ValueFromIndex(i))) return false;
  }
  return true;
}

// This includes the ID, so the record is no longer found by it in its list.
void TRecord::ClearAllFieldValues() {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecordField* field = Fields(i)) field->SetValue(QString());
}

TRecordField* TRecord::Fields(qsizetype AIndex) const {
  return ObjectAs<TRecordField>(GetSafeObject(AIndex));
}

// A missing field reads as an empty text, not as an invalid variant; ValueByMultilingualName
// differs in this.
QVariant TRecord::Values(qsizetype AIndex) const {
  const TRecordField* field = Fields(AIndex);
  return field ? field->Value() : QVariant(QString());
}

void TRecord::SetValues(qsizetype AIndex, const QVariant& AValue) {
  if (TRecordField* field = Fields(AIndex)) field->SetValue(AValue);
}

TFieldDefinition* TRecord::FieldDefs(qsizetype AIndex) const {
  return FFieldDefinitions ? FFieldDefinitions->FieldDefinitions(AIndex) : nullptr;
}

TRecordField* TRecord::FieldsByName(const QString& AFieldName) const {
  // A name that is not found arrives as index -1, so this relies on Fields answering -1 with no
  // field.
  return Fields(FieldIndexByName(AFieldName));
}

QVariant TRecord::ValuesByName(const QString& AFieldName) const {
  return Values(FieldIndexByName(AFieldName));
}

void TRecord::SetValuesByName(const QString& AFieldName, const QVariant& AValue) {
  SetValues(FieldIndexByName(AFieldName), AValue);
}

QString TRecord::StrValuesByName(const QString& AFieldName) const {
  const TRecordField* field = FieldsByName(AFieldName);
  return field ? field->StrValue() : QString();
}

int TRecord::IntValuesByName(const QString& AFieldName) const {
  const TRecordField* field = FieldsByName(AFieldName);
  return field ? field->IntValue() : 0;
}

// Stored as decimal text, which IntValue parses back, whereas SetFloatValuesByName stores the
// double itself.
void TRecord::SetIntValuesByName(const QString& AFieldName, int AValue) {
  SetValuesByName(AFieldName, QString::number(AValue));
}

double TRecord::FloatValuesByName(const QString& AFieldName) const {
  try {
    return ALTFormatText().TextToFloat(StrValuesByName(AFieldName));
  } catch (const EConvertError&) {
    // Text that cannot be read as a number counts as 0, as IntValue does for whole numbers.
    return 0;
  }
}

void TRecord::SetFloatValuesByName(const QString& AFieldName, double AValue) {
  SetValuesByName(AFieldName, AValue);
}

qsizetype TRecord::FieldIndexByName(const QString& AFieldName) const {
  return AFieldName.isEmpty() ? -1 : IndexOf(AFieldName);
}

bool TRecord::IsValidField(const QString& AFieldName) const {
  return FieldIndexByName(AFieldName) >= 0;
}

bool TRecord::IsField(qsizetype AFieldIndex, const QString& AFieldName) const {
  return IsValidIndex(AFieldIndex) && !AFieldName.isEmpty() &&
         SameName(FieldNames(AFieldIndex), AFieldName);
}

// ---- multilingual fields ----

QString TRecord::ActiveLanguageCode() {
  // Without a system agent, or when it names no language, English is assumed, so the field names
  // built from the code always get a suffix.
  const ISystemAgent* system = Services().SystemAgent;
  const QString code = system ? system->LanguageCode() : QString();
  return code.isEmpty() ? QStringLiteral("EN") : code;
}

QString TRecord::MLValue(const QString& AFieldNameBase, bool AAllowEmpty) const {
  if (AFieldNameBase.isEmpty()) return {};
  // Made only when no field answers: the caption of each of thousands of agents asks.
  const auto missing = [&] { return AAllowEmpty ? QString() : QStringLiteral("ID_") + ID(); };
  // A field with the plain name settles the matter: even when it is empty, the language fields are
  // not asked and the substitute text is returned.
  if (const TRecordField* plain = FieldsByName(AFieldNameBase)) {
    QString text = plain->StrValue();
    return text.isEmpty() ? missing() : text;
  }
  const QString active = ActiveLanguageCode();
  QString result = StrValuesByName(AFieldNameBase + QLatin1Char('_') + active);
  if (!result.isEmpty()) return result;
  // The fallback order after the active language, which is skipped because it was just tried. With
  // "DE" active and the base "Name" the fields asked are Name_DE, Name_EN and Name_FR; if all are
  // empty, record 12 reads as "ID_12", or as empty when AAllowEmpty is set.
  for (const char* code : {"EN", "DE", "FR"}) {
    const QString language = QLatin1String(code);
    if (SameName(language, active)) continue;
    result = StrValuesByName(AFieldNameBase + QLatin1Char('_') + language);
    if (!result.isEmpty()) return result;
  }
  return missing();
}

// Prefers the field of the language and then takes the plain one, the reverse of MLValue, and it
// tries no other language. It looks for the field, not its text, so an empty Name_DE is still the
// answer.
TRecordField* TRecord::FieldsByMultilingualName(const QString& ATruncFieldName,
                                                const QString& ALanguageCode) const {
  const QString code = ALanguageCode.isEmpty() ? ActiveLanguageCode() : ALanguageCode;
  if (TRecordField* field = FieldsByName(ATruncFieldName + QLatin1Char('_') + code)) return field;
  return FieldsByName(ATruncFieldName);
}

QVariant TRecord::ValueByMultilingualName(const QString& ATruncFieldName,
                                          const QString& ALanguageCode) const {
  const TRecordField* field = FieldsByMultilingualName(ATruncFieldName, ALanguageCode);
  return field ? field->Value() : QVariant();
}

QString TRecord::MLName(const QString& ALanguageCode) const {
  const TRecordField* field = FieldsByMultilingualName(QStringLiteral("Name"), ALanguageCode);
  return field ? field->StrValue() : QString();
}

void TRecord::SetMLName(const QString& ALanguageCode, const QString& AValue) {
  if (TRecordField* field = FieldsByMultilingualName(QStringLiteral("Name"), ALanguageCode))
    field->SetValue(AValue);
}

void TRecord::SetName(const QString& AValue) {
  SetMLName(QString(), AValue);
}

bool TRecord::HasMLField(const QString& AFieldNameBase) const {
  for (qsizetype i = 1; i < Count(); ++i)
    if (IsMLFieldName(AFieldNameBase, FieldNames(i))) return true;
  return false;
}

bool TRecord::IsMLFieldName(const QString& AFieldNameBase, const QString& AMLFieldName) {
  // Without texts of its own: every agent made from a record asks it of each field.
  const qsizetype base = AFieldNameBase.size();
  // The length test comes first and keeps the following accesses inside the name. With the base
  // "Name", "name_DE" matches, while "Names_DE" does not, because its character at position 4 is
  // "s" and not "_".
  return AMLFieldName.size() > base && AMLFieldName.at(base) == QLatin1Char('_') &&
         QStringView(AMLFieldName).first(base).compare(AFieldNameBase, Qt::CaseInsensitive) == 0;
}

QString TRecord::MakeActiveMultilingualFieldName(const QString& AFieldNameBase) {
  return AFieldNameBase + QLatin1Char('_') + ActiveLanguageCode();
}

// ---- properties over fields ----

QString TRecord::ID() const {
  return FIDField ? FIDField->StrValue() : QString();
}

void TRecord::SetID(const QString& AValue) {
  if (FIDField) FIDField->SetValue(AValue);
}

// Gives -1 when there is no valid ID or it is no plain number: "12" gives 12, but an ID with a
// user part such as "7-12" gives -1. For the counter alone there is ExtractIntraUserIDInt.
int TRecord::IDInt() const {
  if (!FIDField || !FIDField->Valid()) return -1;
  bool ok = false;
  const int value = FIDField->StrValue().toInt(&ok);
  return ok ? value : -1;
}

void TRecord::SetIDInt(int AValue) {
  if (FIDField) FIDField->SetValue(AValue);
}

QString TRecord::Code() const {
  const QString code = StrValuesByName(QStringLiteral("Code"));
  return code.isEmpty() ? DefCode() : code;
}

TDateTime TRecord::VModified() const {
  // A record without the stamp field counts as changed right now, so its answer differs from call
  // to call.
  if (!FModifiedField) return Now();
  // The storage patterns never change, and records written together carry one stamp: the last
  // text read is kept with its time rather than read again for each of thousands of agents.
  thread_local struct {
    QString Text;
    TDateTime Value{0};
    bool Known{false};
  } last;
  QString text = FModifiedField->StrValue();
  // Known is needed beside the text: an empty stamp equals the initial Text and would otherwise
  // return the initial 0 without having been read.
  if (!last.Known || last.Text != text) {
    last.Value = ALTFormatText().TextToDateTime(text);
    last.Text = std::move(text);
    last.Known = true;
  }
  return last.Value;
}

// Without a user field the user is read from the ID, undoing ComposeID: "7-12" belongs to user 7,
// and "12", having no hyphen, to user 1. A record without an ID is also counted to user 1.
QString TRecord::UserID() const {
  if (FUserIDField) return FUserIDField->StrValue();
  const QString id = ID();
  const qsizetype hyphen = id.indexOf(QLatin1Char('-'));
  return hyphen >= 0 ? id.left(hyphen) : QStringLiteral("1");
}

QString TRecord::PermReadUser() const {
  return PermissionIDs(PermRead(), QLatin1Char('U'));
}
QString TRecord::PermWriteUser() const {
  return PermissionIDs(PermWrite(), QLatin1Char('U'));
}
QString TRecord::PermWriteLibUser() const {
  return PermissionIDs(PermWriteLib(), QLatin1Char('U'));
}
QString TRecord::PermReadDomain() const {
  return PermissionIDs(PermRead(), QLatin1Char('D'));
}
QString TRecord::PermWriteDomain() const {
  return PermissionIDs(PermWrite(), QLatin1Char('D'));
}
QString TRecord::PermWriteLibDomain() const {
  return PermissionIDs(PermWriteLib(), QLatin1Char('D'));
}

// An empty user ID owns nothing, even if the record's own user field is empty too.
bool TRecord::IsOwnedBy(const QString& AUserID) const {
  return !AUserID.isEmpty() && UserID() == AUserID;
}

// The commas on both sides keep user 1 from matching the entry of user 12.
bool TRecord::ReadableByUser(const QString& AUserID) const {
  if (!HasPermissions() || IsOwnedBy(AUserID)) return true;
  return PermRead().contains(QStringLiteral(",U") + AUserID + QLatin1Char(','));
}

bool TRecord::WritableByUser(const QString& AUserID) const {
  if (!HasPermissions() || IsOwnedBy(AUserID)) return true;
  return PermWrite().contains(QStringLiteral(",U") + AUserID + QLatin1Char(','));
}

bool TRecord::ReadableByDomain(const QString& ADomainID) const {
  // Ownership plays no part here, unlike in the tests for users.
  if (!HasPermissions()) return true;
  return PermRead().contains(QStringLiteral(",D") + ADomainID + QLatin1Char(','));
}

bool TRecord::WritableByDomain(const QString& ADomainID) const {
  if (!HasPermissions()) return true;
  return PermWrite().contains(QStringLiteral(",D") + ADomainID + QLatin1Char(','));
}

// Goes by the current user and not by the permission texts: the owner and a system administrator
// may edit. Without a user agent nobody may.
bool TRecord::Editable() const {
  const IUserAgent* user = Services().UserAgent;
  if (!user) return false;
  if (IsOwnedBy(user->GetUserID())) return true;
  return user->GetIsSysAdmin();
}

QString TRecord::Caption() const {
  const IRecordStore* store = Proxy();
  return store ? store->RecordCaption(this) : Name();
}

IRecordStore* TRecord::Proxy() const {
  return FRecordList ? FRecordList->Proxy() : nullptr;
}

qint32 TRecord::TableID() const {
  const IRecordStore* store = Proxy();
  return store ? store->TableID() : -1;
}

QString TRecord::TableName() const {
  const IRecordStore* store = Proxy();
  return store ? store->GetTableName() : QString();
}

qsizetype TRecord::Index() const {
  return FRecordList ? FRecordList->IndexOf(this) : -1;
}

// Finds the counterpart of this record in the remote store. A record already there is its own
// counterpart, one in a local user store is looked up by its ID, and for other stores, or without
// a list, there is none.
TRecord* TRecord::Remote() const {
  IRecordStore* store = Proxy();
  if (!store) return nullptr;
  if (store->IsRemoteStore()) return const_cast<TRecord*>(this);
  if (!store->IsLocalUserStore()) return nullptr;
  const IRecordStore* remote = store->GetRemoteProxy();
  const TRecordList* records = remote ? remote->Records() : nullptr;
  return records ? records->GetByID(ID()) : nullptr;
}

// ---- sub-records ----

void TRecord::AddSubRecord(const TRecord* ARecord) {
  if (ARecord) AddSubRecord(ARecord->ID());
}

// Does nothing for an empty ID, a record without the "Subs" field, or an ID already entered, so
// each ID is added once at most.
void TRecord::AddSubRecord(const QString& ARecordID) {
  if (ARecordID.isEmpty() || !IsValidField(FieldSubs)) return;
  const QString oldText = Subs();
  QStringList ids = ValueTextToEntries(oldText);
  if (ids.contains(ARecordID)) return;
  ids << ARecordID;
  const QString newText = EntriesToValueText(ids);
  if (newText == oldText) return;
  SetValuesByName(FieldSubs, newText);
  // Set directly because SetValuesByName marks nothing while the record is being updated. This way
  // the record counts as modified even then, though its list is not told.
  FModified = true;
}

void TRecord::RemoveSubRecord(const TRecord* ARecord) {
  const QString oldText = Subs();
  if (!ARecord || oldText.isEmpty()) return;
  QStringList ids = ValueTextToEntries(oldText);
  ids.removeAll(ARecord->ID());
  SetValuesByName(FieldSubs, EntriesToValueText(ids));
}

bool TRecord::IsSuperRecordOf(const TRecord* ARecord) const {
  return ARecord && IsSuperRecordOf(ARecord->ID());
}

bool TRecord::IsSuperRecordOf(const QString& ARecordID) const {
  return !ARecordID.isEmpty() && ValueTextToEntries(Subs()).contains(ARecordID);
}

bool TRecord::IsSubRecordOf(const TRecord* ARecord) const {
  return ARecord && ARecord->IsSuperRecordOf(ID());
}

// Normalises the sub-record IDs into FTreeChilds and flags the sub-records found in the same list;
// IDs without a record there are passed over. It only sets flags: clearing them is left to
// TRecordList::Network, which does so before calling this.
void TRecord::Network() {
  const QString subs = Subs();
  // Most records have no sub-records.
  if (subs.isEmpty()) {
    FTreeChilds = QString();
    return;
  }
  const QStringList ids = ValueTextToEntries(subs);
  FTreeChilds = EntriesToValueText(ids);
  if (!FRecordList) return;
  for (const QString& id : ids)
    if (TRecord* sub = FRecordList->GetByID(id)) sub->FHasSuperRecord = true;
}

// ---- field kinds and class-level operations ----

bool TRecord::IsEditableField(const QString& AFieldName) const {
  if (SameName(AFieldName, FieldID) || SameName(AFieldName, QStringLiteral("ClassID")))
    return false;
  return IsDesignField(AFieldName);
}

bool TRecord::IsEditableField(qsizetype AFieldIndex) const {
  return IsValidIndex(AFieldIndex) && IsEditableField(FieldNames(AFieldIndex));
}

bool TRecord::IsDesignField(const QString& AFieldName) {
  for (const QString& name : {FieldSubs, QStringLiteral("Registry"), FieldPermRead, FieldPermWrite,
                              FieldPermWriteLib, FieldModified})
    if (SameName(AFieldName, name)) return false;
  return true;
}

TRecordList* TRecord::FieldNameToRecordList(const QString& AFieldName) {
  const IStoreDirectory* stores = Services().Stores;
  if (!stores) return nullptr;
  // The longer patterns must come first: "Agent1ID" contains "1ID" at 5 and gives the table
  // "Agent", while "ID" alone would give "Agent1". When no store has that table, the next pattern
  // is tried.
  for (const char* pattern : {"1ID", "2ID", "ID"}) {
    const qsizetype at = AFieldName.indexOf(QLatin1String(pattern));
    // A match at the very start leaves no table name before it, so a field called just "ID" leads
    // to no list.
    if (at <= 0) continue;
    if (const IRecordStore* store = stores->GetSystemProxyByTable(AFieldName.left(at)))
      return store->Records();
  }
  return nullptr;
}

// Records of user 1 carry the bare counter, those of others a prefix: counter 12 gives "12" for
// user 1 and "7-12" for user 7. UserID and ExtractIntraUserID take such IDs apart again, so the
// three have to change together.
QString TRecord::ComposeID(const QString& AUserID, int ACounter) {
  const QString counter = QString::number(ACounter);
  return AUserID == QLatin1String("1") ? counter : AUserID + QLatin1Char('-') + counter;
}

// Builds the form that the permission tests search, with a comma on both sides of each entry:
// users 1 and 12 with domain 3 give ",U1,U12,D3,". IDs with anything but digits are dropped, and
// when none remains the text is empty, without a lone comma.
QString TRecord::ComposePerms(const QStringList& AUserIDs, const QStringList& ADomainIDs) {
  QString result;
  auto append = [&result](QChar AKind, const QString& AID) {
    if (result.isEmpty()) result = QStringLiteral(",");
    result += AKind + AID + QLatin1Char(',');
  };
  const auto isNumber = [](const QString& AID) {
    return !AID.isEmpty() && std::all_of(AID.cbegin(), AID.cend(), [](QChar c) {
      return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
  };
  for (const QString& id : AUserIDs)
    if (isNumber(id)) append(QLatin1Char('U'), id);
  for (const QString& id : ADomainIDs)
    if (isNumber(id)) append(QLatin1Char('D'), id);
  return result;
}

QString TRecord::ExtractIntraUserID(const QString& AID) {
  const qsizetype hyphen = AID.indexOf(QLatin1Char('-'));
  return hyphen >= 0 ? AID.mid(hyphen + 1) : AID;
}

int TRecord::ExtractIntraUserIDInt(const QString& AID) {
  bool ok = false;
  const int value = ExtractIntraUserID(AID).toInt(&ok);
  return ok ? value : -1;
}

QString TRecord::RecordStrValuesByName(const TRecord* ARecord, const QString& AFieldName) {
  return ARecord ? ARecord->StrValuesByName(AFieldName) : QString();
}

// Changes only what the record knows of its owner. Taking it out of the old list and putting it
// into the new one is up to the caller, as in MoveRecord. The fields stay as they are, even if the
// new list has other definitions.
void TRecord::Move(TRecordList* ANewOwner) {
  // The old list no longer hears of the record's ID, the new one does from now on.
  if (FRecordList != ANewOwner) {
    if (FRecordList) FRecordList->IndexStale();
    if (ANewOwner) ANewOwner->IndexStale();
  }
  FOwner = ANewOwner;
  FRecordList = ANewOwner;
  FFieldDefinitions = ANewOwner ? ANewOwner->FieldDefinitions() : nullptr;
}

// The list is told only on the step from unmodified to modified; further changes stay silent while
// the mark is set.
void TRecord::MarkModified() {
  if (FModified || Updating()) return;
  FModified = true;
  if (FRecordList) FRecordList->RecordsModified(ID());
}

void TRecord::FieldValueChanged(TRecordField* AField) {
  // Leaving out the stamp field ends the recursion: setting "Modified" two lines below reports a
  // change that comes back here.
  if (Updating() || !AField || AField == FModifiedField) return;
  if (FModifiedField) FModifiedField->SetValue(ALTFormatText().DateTimeToText(Now()));
  MarkModified();
}

// ---- TRecordList ----

namespace {

std::atomic<quint64> GRecordsComparedByID{0};
std::atomic<quint64> GRecordsNetworked{0};
// One counter for all lists, so a revision number belongs to one state of one list and is not
// given out a second time.
std::atomic<quint64> GLastRevision{0};

} // namespace

// The places of the records by ID, kept with the list as records come and go and their IDs
// change. A record owned by another list tells that list of its ID, not this one: while such a
// record or one listed twice is here, look-ups walk the list.
struct TRecordList::TIDIndex {
  // Key is the ID under which the record is filed, kept because the old ID can no longer be read
  // from the record once it has changed. Count tells how often the record is listed, and Own
  // whether it belongs to this very list and so reports its ID changes here.
  struct TEntry {
    QString Key;
    qsizetype Place{0};
    int Count{0};
    bool Own{false};
  };
  QHash<const TObject*, TEntry> Entries;
  // Ascending places of the records of each ID; records without an ID are left out.
  QHash<QString, std::vector<qsizetype>> ByID;
  // Repeated counts the records listed more than once, Foreign those owned elsewhere. Either being
  // above 0 makes the places unreliable.
  int Repeated{0};
  int Foreign{0};

  bool Usable() const { return Repeated == 0 && Foreign == 0; }

  void Fill(const TRecordList* AList) {
    const QList<TObject*>& objects = AList->Objects();
    Entries.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
      Add(AList, objects.at(i), i);
  }
  void Add(const TRecordList* AList, const TObject* AObject, qsizetype APlace) {
    const auto* record = dynamic_cast<const TRecord*>(AObject);
    if (!record) return;
    if (const auto it = Entries.find(AObject); it != Entries.end()) {
      // Repeated rises only with the second listing of a record; a third or later one raises Count
      // alone. The further place is not noted, which does no harm while the index is unusable.
      if (it->Count++ == 1) ++Repeated;
      return;
    }
    TEntry entry{QString(), APlace, 1, record->RecordList() == AList};
    if (entry.Own) {
      entry.Key = record->ID();
      Place(entry.Key, APlace);
    } else {
      ++Foreign;
    }
    Entries.insert(AObject, std::move(entry));
  }
  // False when the places of the records after it changed.
  bool RemoveLast(const TObject* AObject, qsizetype ACount) {
    const auto it = Entries.find(AObject);
    if (it == Entries.end()) return false;
    // ACount is the number left after the removal, which equals the place of the former last
    // record: of 5 records the last is at 4, and 4 remain. Any other place means that later
    // records have moved up. A record listed more than once cannot be settled here either, since
    // only one of its places is known.
    if (it->Count > 1 || it->Place != ACount) return false;
    if (it->Own)
      Unplace(it->Key, it->Place);
    else
      --Foreign;
    Entries.erase(it);
    return true;
  }
  // Files a record under its new ID, using the stored key to find the old entry. Foreign and
  // repeated records are left alone: their keys may be outdated, but look-ups walk the list as
  // long as such a record is there.
  void Rekey(const TRecord* ARecord) {
    const auto it = Entries.find(ARecord);
    if (it == Entries.end() || !it->Own || it->Count > 1) return;
    QString key = ARecord->ID();
    if (key == it->Key) return;
    Unplace(it->Key, it->Place);
    Place(key, it->Place);
    it->Key = std::move(key);
  }
  void Place(const QString& AKey, qsizetype APlace) {
    if (AKey.isEmpty()) return;
    std::vector<qsizetype>& places = ByID[AKey];
    // Kept in ascending order so that the first place is the front one: if records at 2 and 5
    // share an ID, the look-up answers 2, as a walk through the list would.
    places.insert(std::lower_bound(places.begin(), places.end(), APlace), APlace);
  }
  void Unplace(const QString& AKey, qsizetype APlace) {
    if (AKey.isEmpty()) return;
    const auto it = ByID.find(AKey);
    if (it == ByID.end()) return;
    const auto at = std::lower_bound(it->begin(), it->end(), APlace);
    if (at != it->end() && *at == APlace) it->erase(at);
    // An ID without places must disappear altogether, because IndexOfRecordID takes the front of
    // whatever entry it finds.
    if (it->empty()) ByID.erase(it);
  }
};

TRecordList::TRecordList(TObject* AOwner, bool AOwnsRecords)
    : TIdentObjectList(AOwnsRecords), FOwner(AOwner), FProxy(dynamic_cast<IRecordStore*>(AOwner)) {
  Revise();
}

TRecordList::~TRecordList() = default;

// The index is dropped first, so the removal of the records has none to keep up to date. Only a
// list that owns its records reports the change, with an empty ID because it concerns no single
// record.
void TRecordList::Clear() {
  IndexStale();
  TIdentObjectList::Clear();
  Revise();
  if (OwnsObjects()) RecordsModified(QString());
}

quint64 TRecordList::RecordsComparedByID() {
  return GRecordsComparedByID.load(std::memory_order_relaxed);
}

quint64 TRecordList::RecordsNetworked() {
  return GRecordsNetworked.load(std::memory_order_relaxed);
}

TRecordList::TIDIndex* TRecordList::IDIndex() const {
  // Built at the first look-up and again at the first one after IndexStale, so a run of changes
  // that upset the places costs one rebuild, not one for each change.
  if (!FIDIndex) {
    FIDIndex = std::make_unique<TIDIndex>();
    FIDIndex->Fill(this);
  }
  return FIDIndex.get();
}

void TRecordList::IndexStale() {
  FIDIndex.reset();
}

void TRecordList::Revise() {
  // fetch_add returns the number before the addition, hence the 1 added here; the first revision
  // is 1. Relaxed order suffices, since only the uniqueness of the numbers matters.
  FRevision = GLastRevision.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TRecordList::ObjectAdded(TObject* AObject) {
  TIdentObjectList::ObjectAdded(AObject);
  Revise();
  // Came in at the end; one that came in elsewhere is followed by a reordering.
  if (FIDIndex) FIDIndex->Add(this, AObject, Count() - 1);
}

void TRecordList::ObjectRemoved(TObject* AObject) {
  TIdentObjectList::ObjectRemoved(AObject);
  Revise();
  // Works from the stored entry and the address alone and does not read the object. Where the
  // other places have shifted, the index is dropped rather than corrected.
  if (FIDIndex && !FIDIndex->RemoveLast(AObject, Count())) IndexStale();
}

void TRecordList::ObjectsReordered() {
  TIdentObjectList::ObjectsReordered();
  Revise();
  IndexStale();
}

void TRecordList::RecordIDChanged(const TRecord* ARecord) {
  if (FIDIndex) FIDIndex->Rekey(ARecord);
}

QString TRecordList::GetObjectName(qsizetype AIndex) const {
  const TRecord* record = Records(AIndex);
  return record ? record->Caption() : QString();
}

TFieldDefinitionList* TRecordList::GetFieldDefinitions() const {
  return FProxy ? FProxy->FieldDefinitions() : nullptr;
}

QString TRecordList::TableName() const {
  return FProxy ? FProxy->GetTableName() : QString();
}

bool TRecordList::Modified() const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TRecord* record = Records(i); record && record->Modified()) return true;
  return false;
}

// Puts a comma before each ID and none at the end: the records 3 and 7-12 give ",3,7-12".
QString TRecordList::DelimitedIDText() const {
  QString result;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TRecord* record = Records(i)) result += QLatin1Char(',') + record->ID();
  return result;
}

qsizetype TRecordList::AddRecord(TRecord* ARecord, qsizetype AIndex) {
  if (!ARecord) return 0;
  const qsizetype index = SafeInsert(AIndex, ARecord);
  // A record that belongs to another list is merely listed here as well, and that does not make it
  // modified.
  if (ARecord->RecordList() == this) ARecord->MarkModified();
  return index;
}

TRecord* TRecordList::AddRecordCopy(const TRecord* ASrcRecord, qsizetype AIndex) {
  auto* record = new TRecord(this);
  // The bracket keeps the cloning from reporting changes of a record that is not listed yet. It
  // has to end before AddRecord, whose MarkModified has no effect during an update.
  record->BeginUpdate();
  record->Clone(ASrcRecord);
  record->EndUpdate();
  AddRecord(record, AIndex);
  return record;
}

void TRecordList::AddRecords(const TRecordList* ASrcRecordList) {
  if (!ASrcRecordList) return;
  // Loops over a copy of the source's list, so the loop stays valid even if the source is this
  // list and grows meanwhile.
  const QList<TObject*> records = ASrcRecordList->Objects();
  for (TObject* object : records)
    AddRecord(dynamic_cast<TRecord*>(object));
}

void TRecordList::AddRecordCopies(const TRecordList* ASrcRecordList) {
  if (!ASrcRecordList) return;
  const QList<TObject*> records = ASrcRecordList->Objects();
  for (const TObject* object : records)
    AddRecordCopy(dynamic_cast<const TRecord*>(object));
}

bool TRecordList::RemoveRecord(TRecord* ARecord) {
  const qsizetype index = IndexOfAssigned(ARecord);
  if (index < 0) return false;
  // Taken before the deletion, because an owning list destroys the record with it.
  const QString id = ARecord->ID();
  Delete(index);
  if (OwnsObjects()) RecordsModified(id);
  return true;
}

bool TRecordList::RemoveRecordByID(const QString& ARecordID) {
  return RemoveRecord(GetByID(ARecordID));
}

// The order matters: Extract takes the record out without destroying it, and Move gives it its new
// owner before AddRecord runs, because the new list otherwise takes it for a foreign record, which
// makes its index unusable and leaves the record unmarked.
bool TRecordList::MoveRecord(const QString& ARecordID, TRecordList* ARecordList) {
  if (!ARecordList) return false;
  TRecord* record = GetByID(ARecordID);
  if (!record) return false;
  Extract(record);
  record->Move(ARecordList);
  ARecordList->AddRecord(record);
  return true;
}

qsizetype TRecordList::IndexOfRecordID(const QString& AID) const {
  if (AID.isEmpty() || Count() == 0) return -1;
  const TRecord* first = Records(0);
  // The first record speaks for the whole list: if it has no ID field, the search ends without
  // looking at the others.
  if (!first || !first->IDField()) return -1;
  // With a usable index one look-up answers and counts as one comparison; otherwise the walk below
  // counts each record it passes. Both give the first place of the ID.
  if (const TIDIndex* index = IDIndex(); index->Usable()) {
    GRecordsComparedByID.fetch_add(1, std::memory_order_relaxed);
    const auto it = index->ByID.constFind(AID);
    return it == index->ByID.cend() ? -1 : it->front();
  }
  for (qsizetype i = 0; i < Count(); ++i) {
    GRecordsComparedByID.fetch_add(1, std::memory_order_relaxed);
    if (const TRecord* record = Records(i); record && record->ID() == AID) return i;
  }
  return -1;
}

TRecord* TRecordList::GetByID(const QString& AID) const {
  return Records(IndexOfRecordID(AID));
}

// Whether there is a "Code" field is judged by the first record. An empty code is represented by
// the record's DefCode, so a search may match on that. Case is ignored.
qsizetype TRecordList::IndexOfRecordCode(const QString& ACode) const {
  const TRecord* first = Records(0);
  if (!first || !first->IsValidField(QStringLiteral("Code"))) return -1;
  const QString code = ACode.toLower();
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TRecord* record = Records(i); record && record->Code().toLower() == code) return i;
  return -1;
}

namespace {
// True when the first letter alone shows that EqualsLowered(AText, ALowered) is false. Most codes
// of a list differ there, so the full comparison is spared for them; an ASCII letter lowers alone.
inline bool FirstLetterDiffers(const QString& AText, const QString& ALowered) {
  if (AText.isEmpty()) return false;
  const char16_t c = AText.front().unicode();
  // Beyond ASCII nothing is decided here, because such a letter may lower to an ASCII one: the
  // Kelvin sign becomes a plain "k". The full comparison then settles it, as it does for an empty
  // text.
  if (c >= 0x80) return false;
  return ALowered.isEmpty() || ALowered.front().unicode() != AsciiLowered(c);
}
} // namespace

qsizetype TRecordList::IndexOfRecordDefCode(const QString& ADefCode) const {
  const TRecord* first = Records(0);
  const QString name = QStringLiteral("DefCode");
  const qsizetype at = first ? first->FieldIndexByName(name) : -1;
  if (at < 0) return -1;
  const QString code = LoweredText(ADefCode);
  // The first record's names up to its "DefCode", which each record is compared with.
  QVarLengthArray<QStringView, 16> leads;
  for (qsizetype k = 0; k <= at; ++k)
    leads.append(first->StringAt(k));
  const bool caseSensitive = first->CaseSensitive();
  for (qsizetype i = 0; i < Count(); ++i) {
    const TRecord* record = Records(i);
    if (!record) continue;
    // The records of a list share their field names: one named as the first up to its "DefCode"
    // finds it in the same place, which spares the search by name for each record.
    bool leading = record->CaseSensitive() == caseSensitive && record->Count() > at;
    // All names up to "DefCode" are checked, not just the one at that place, since an earlier
    // field of the same name would be the one a search by name finds. The first difference ends
    // the loop and leads to that search.
    for (qsizetype k = 0; leading && k <= at; ++k) {
      // Names made from the same definitions share their text: compared by place first.
      const QString& own = record->StringAt(k);
      const QStringView lead = leads[k];
      leading = (own.constData() == lead.data() && own.size() == lead.size()) || own == lead;
    }
    const TRecordField* field = leading ? record->Fields(at) : record->FieldsByName(name);
    // A code is mostly held as a text: compared where it is, not as a copy of its text form (a
    // text variant without a value holds the null text, whose form is empty too).
    const QVariant* value = field && field->Valid() ? &field->Value() : nullptr;
    // An invalid field has no value here, so it is compared by StrValue as empty, whatever text it
    // still holds.
    const bool held = value && value->typeId() == QMetaType::QString;
    if (held && FirstLetterDiffers(*static_cast<const QString*>(value->constData()), code))
      continue;
    if (held ? EqualsLowered(*static_cast<const QString*>(value->constData()), code)
             : EqualsLowered(field ? field->StrValue() : QString(), code))
      return i;
  }
  return -1;
}

TRecord* TRecordList::GetRecordByFieldValue(const QString& AField, const QString& AValue) const {
  const TRecord* first = Records(0);
  // The position is found once in the first record and used for all, so the records have to share
  // one field order.
  const qsizetype position = first ? first->FieldIndexByName(AField) : -1;
  if (position < 0) return nullptr;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecord* record = Records(i); record && SameFieldValue(record->Values(position), AValue))
      return record;
  return nullptr;
}

TRecord* TRecordList::GetByActiveLanguageName(const QString& ARecordName) const {
  const TRecord* first = Records(0);
  if (!first) return nullptr;
  qsizetype position =
      first->FieldIndexByName(TRecord::MakeActiveMultilingualFieldName(QStringLiteral("Name")));
  // The plain name serves only if the first record lacks the field of the active language; an
  // empty name in that language is not replaced by it.
  if (position < 0) position = first->FieldIndexByName(QStringLiteral("Name"));
  if (position < 0) return nullptr;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecord* record = Records(i);
        record && SameFieldValue(record->Values(position), ARecordName))
      return record;
  return nullptr;
}

TRecord* TRecordList::LookupRec(const TSafeStringList* ANamedValues) const {
  const TFieldDefinitionList* definitions = FieldDefinitions();
  if (!definitions || !definitions->IsValidNamedValueList(ANamedValues)) return nullptr;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecord* record = Records(i); record && record->HasValues(ANamedValues)) return record;
  return nullptr;
}

bool TRecordList::Contains(int AID) const {
  // -1 stands for "no ID" in IDInt, so it is refused without a search.
  return AID != -1 && GetByIDInt(AID) != nullptr;
}

bool TRecordList::Contains(const QString& AID) const {
  return AID != QLatin1String("-1") && GetByID(AID) != nullptr;
}

bool TRecordList::IsValidFieldName(const QString& AFieldName) const {
  const TRecord* first = Records(0);
  return first && first->IsValidField(AFieldName);
}

// Finds the highest counter among the current user's own records; those of other users are passed
// over because counters run separately for each user. The result is -1 without a user agent or
// when the user has no records here.
int TRecordList::RetrieveIDCounter() const {
  const IUserAgent* user = Services().UserAgent;
  if (!user) return -1;
  const QString userID = user->GetUserID();
  int result = -1;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TRecord* record = Records(i); record && record->UserID() == userID)
      result = std::max(result, record->IntraUserIDInt());
  return result;
}

void TRecordList::Network() {
  GRecordsNetworked.fetch_add(quint64(Count()), std::memory_order_relaxed);
  // The flags of all records are cleared before the first one sets any. In a single pass a
  // sub-record placed after its super-record would lose the flag it had just been given.
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecord* record = Records(i)) record->FHasSuperRecord = false;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecord* record = Records(i)) record->Network();
}

// An ID that names no record still uses up its position.
void TRecordList::SortByIDList(const QString& ADelimitedIDText) {
  TSafeStringList ids;
  ids.SetDelimiter(QLatin1Char(','));
  ids.SetQuoteChar(QLatin1Char('"'));
  ids.SetStrictDelimiter(true);
  ids.SetDelimitedText(ADelimitedIDText);
  // Brings the record of each ID to the position the ID has in the text. Records 1, 2, 3 sorted by
  // "3,9,1" become 3, 2, 1: the first step swaps 3 and 1, the unknown 9 leaves record 2 where it
  // is, and 1 is already in place.
  for (qsizetype i = 0; i < ids.Count() && i < Count(); ++i) {
    const qsizetype index = IndexOfRecordID(ids.Strings(i));
    if (index >= 0) Exchange(index, i);
  }
}

void TRecordList::RecordsModified(const QString& ARecordID) {
  // During an update of the list the report is dropped, not put off: nothing here makes up for it
  // afterwards.
  if (!Updating() && OnRecordsModified) OnRecordsModified(this, ARecordID);
}

void TRecordList::Saved() {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TRecord* record = Records(i)) record->Saved();
}

// ---- file records ----

TFieldDefinitionList& FileRecordDefinitions() {
  static TFieldDefinitionList definitions;
  // The initialiser of this static fills the definitions exactly once, at the first call. The
  // order of the entries fixes the field positions of file records, with the ID at 0, where
  // AdoptValues leaves it alone.
  static const bool filled = [] {
    definitions.AddFieldDefinition(QStringLiteral("ID"), ftString, 40);
    definitions.AddFieldDefinition(DepotField::TableID, ftString, 20);
    definitions.AddFieldDefinition(DepotField::RecordID, ftString, 20);
    definitions.AddFieldDefinition(DepotField::Name, ftString, 200);
    definitions.AddFieldDefinition(DepotField::Edition, ftString, 10);
    definitions.AddFieldDefinition(DepotField::ReleaseStamp, ftDateTime, 0);
    definitions.AddFieldDefinition(DepotField::FileStamp, ftDateTime, 0);
    definitions.AddFieldDefinition(QStringLiteral("Modified"), ftDateTime, 0);
    definitions.AddFieldDefinition(QStringLiteral("PermRead"), ftMemo, 0);
    definitions.AddFieldDefinition(QStringLiteral("PermWrite"), ftMemo, 0);
    definitions.AddFieldDefinition(DepotField::UserID, ftInteger, 0);
    return true;
  }();
  Q_UNUSED(filled);
  return definitions;
}

// The columns are fixed, so a file record list needs no store as its owner; the list is shared by
// all file record lists.
TFieldDefinitionList* TFileRecordList::GetFieldDefinitions() const {
  return &FileRecordDefinitions();
}

TRecord* TFileRecordList::AddFileRecord(const QString& AFileName, const QString& ATableID,
                                        const QString& ARecordID, const QDateTime& AFileTimeStamp) {
  auto* record = new TRecord(this);
  record->BeginUpdate();
  record->Build();
  // The record is not listed yet, so Count() is the place it will take when nothing else is added
  // first: the first file record gets the ID 0.
  record->SetValuesByName(QStringLiteral("ID"), int(Count()));
  record->SetValuesByName(DepotField::Name, AFileName);
  record->SetValuesByName(DepotField::TableID, ATableID);
  record->SetValuesByName(DepotField::RecordID, ARecordID);
  record->SetValuesByName(DepotField::Edition, FileNameTimeCode(AFileName));
  record->SetValuesByName(DepotField::ReleaseStamp, FileNameStampText(AFileName));
  record->SetValuesByName(DepotField::FileStamp,
                          ALTFormatText().DateTimeToText(QDateTimeToDateTime(AFileTimeStamp)));
  const IUserAgent* user = Services().UserAgent;
  record->SetValuesByName(DepotField::UserID, user ? user->GetUserID() : QString());
  record->SetValuesByName(QStringLiteral("Modified"), ALTFormatText().DateTimeToText(Now()));
  // Ends before AddRecord, so that the marking there takes effect and the list is told of one new
  // record instead of each field set above.
  record->EndUpdate();
  AddRecord(record);
  return record;
}

// ---- TListObject ----

// Trees and filters ask a list object for its count and entries once per entry: the casts are
// the kept ones, not a search of the class each time.
IAgentListFront* TListObject::AgentList() const {
  return CachedCast<IAgentListFront>(FList);
}

bool TListObject::IsRecordList() const {
  return dynamic_cast<TRecordList*>(FList) != nullptr;
}

bool TListObject::IsAgentList() const {
  return AgentList() != nullptr;
}

bool TListObject::IsStringList() const {
  return dynamic_cast<TSafeStringList*>(FList) != nullptr;
}

// The agent front is asked first, so a list that offers it is cleared through it whatever else it
// may be. Count and GetCaption use the same precedence.
void TListObject::Clear() {
  if (IAgentListFront* agents = AgentList())
    agents->ClearAgents();
  else if (auto* objects = dynamic_cast<TSafeObjectList*>(FList))
    objects->Clear();
  else if (auto* strings = dynamic_cast<TSafeStringList*>(FList))
    strings->Clear();
}

qsizetype TListObject::Count() const {
  if (const IAgentListFront* agents = AgentList()) return agents->AgentCount();
  if (const auto* objects = CachedCast<const TSafeObjectList>(FList)) return objects->Count();
  if (const auto* strings = CachedCast<const TSafeStringList>(FList)) return strings->Count();
  return 0;
}

// Serves record and string lists; agents are QObjects and come from GetAgent instead.
TObject* TListObject::GetObject(qsizetype AIndex) const {
  if (const auto* records = CachedCast<const TRecordList>(FList)) return records->Records(AIndex);
  if (const auto* strings = CachedCast<const TSafeStringList>(FList))
    return strings->GetSafeObject(AIndex);
  return nullptr;
}

QString TListObject::GetCaption(qsizetype AIndex) const {
  if (const IAgentListFront* agents = AgentList()) {
    if (AIndex >= 0 && AIndex < agents->AgentCount()) return agents->AgentNameAt(AIndex);
  } else if (const auto* records = dynamic_cast<const TRecordList*>(FList)) {
    if (const TRecord* record = records->Records(AIndex)) return record->Caption();
  } else if (const auto* strings = dynamic_cast<const TSafeStringList*>(FList)) {
    if (strings->IsValidIndex(AIndex)) return strings->Strings(AIndex);
  }
  // Reached for an index outside the list, an empty place or a list of unknown kind, so a view
  // always has something to show: index 5 reads as "Entry 5".
  return QStringLiteral("Entry ") + QString::number(AIndex);
}

qsizetype TListObject::IndexOfObject(const TObject* AObject) const {
  const auto* records = dynamic_cast<const TRecordList*>(FList);
  const auto* record = dynamic_cast<const TRecord*>(AObject);
  return records && record ? records->IndexOfAssigned(record) : -1;
}

qsizetype TListObject::InsertObject(qsizetype AIndex, TObject* AObject) {
  auto* records = dynamic_cast<TRecordList*>(FList);
  auto* record = dynamic_cast<TRecord*>(AObject);
  // Inserts directly and not through AddRecord, so the record is not marked as modified by it. The
  // answer is 0 too when nothing could be inserted.
  return records && record ? records->SafeInsert(AIndex, record) : 0;
}

void TListObject::RemoveObject(TObject* AObject) {
  auto* records = dynamic_cast<TRecordList*>(FList);
  if (records && dynamic_cast<TRecord*>(AObject)) records->Remove(AObject);
}

QObject* TListObject::GetAgent(qsizetype AIndex) const {
  const IAgentListFront* agents = AgentList();
  // The range is checked here, so AgentAt is asked only for places that exist.
  return agents && AIndex >= 0 && AIndex < agents->AgentCount() ? agents->AgentAt(AIndex) : nullptr;
}

qsizetype TListObject::IndexOfAgent(const QObject* AAgent) const {
  const IAgentListFront* agents = AgentList();
  return agents && AAgent ? agents->IndexOfAgent(AAgent) : -1;
}

qsizetype TListObject::InsertAgent(qsizetype AIndex, QObject* AAgent) {
  IAgentListFront* agents = AgentList();
  return agents && AAgent ? agents->InsertAgent(AIndex, AAgent) : 0;
}

void TListObject::RemoveAgent(QObject* AAgent) {
  if (IAgentListFront* agents = AgentList(); agents && AAgent) agents->RemoveAgent(AAgent);
}
