/*
 * Implements numbers that can be invalid, named lists of text values, and object lists that
 * remember a selected object. In TValueObject an invalid operand normally makes the result
 * invalid, so a missing figure carries through a calculation instead of counting as zero. The list
 * container stores each text list under its name and remembers the one added last, which receives
 * the values that follow.
 */
#include "vqn_Classes.h"

#include "all_Text.h"
#include "vqn_Infos.h"
#include "vqn_Variables.h"

#include <cmath>
#include <limits>

TObject* TReportingObjectList::GetSafeObject(qsizetype AIndex) const {
  return TSafeObjectList::GetSafeObject(AIndex);
}

void TReportingObjectList::Clear() {
  // The selection is dropped before the base class lets go of the objects, so it cannot be left
  // pointing at a freed one.
  FSelectedObject = nullptr;
  TSafeObjectList::Clear();
}

void TReportingObjectList::FreeObject(TObject* AObject) {
  if (AObject == FSelectedObject) FSelectedObject = nullptr;
  TSafeObjectList::FreeObject(AObject);
}

void TReportingStringList::ReportDefect(const QString& AText) const {
  InfoCenter().NotifyDefect(QStringLiteral("Reporting class: ") + ClassName(), AText, QString());
}

// ---- TValueObject ----

QString TValueObject::ValueText() const {
  return FValid ? ALTFormatText().FloatToText(FValue) : QString();
}

void TValueObject::SetValueText(const QString& AText) {
  SetValue(ALTFormatText().TextToFloat(AText));
  // A zero is kept only if the formatter accepts the text as a number; a nonzero result is taken
  // without that check.
  if (FValue == 0 && !ALTFormatText().IsValidFloat(AText)) Invalidate();
}

void TValueObject::Assign(const TValueObject* ASource) {
  if (ASource && ASource->Valid())
    SetValue(ASource->Value());
  else
    Invalidate();
}

void TValueObject::Add(double AValue) {
  if (FValid) FValue += AValue;
}

void TValueObject::Add(const TValueObject* AValue) {
  if (FValid && AValue && AValue->Valid())
    FValue += AValue->Value();
  else
    Invalidate();
}

void TValueObject::Add(const TValueObject* AValue, bool AIgnoreNAs) {
  // With AIgnoreNAs a null or invalid operand leaves the value alone, so 5 stays 5. An invalid
  // target stays invalid even when the operand is valid, so a running sum has to start from a
  // valid number.
  if (FValid && AValue && AValue->Valid())
    FValue += AValue->Value();
  else if (!AIgnoreNAs)
    Invalidate();
}

void TValueObject::Subtract(double AValue) {
  if (FValid) FValue -= AValue;
}

void TValueObject::Subtract(const TValueObject* AValue) {
  if (FValid && AValue && AValue->Valid())
    FValue -= AValue->Value();
  else
    Invalidate();
}

void TValueObject::Subtract(const TValueObject* AValue, bool AIgnoreNAs) {
  if (FValid && AValue && AValue->Valid())
    FValue -= AValue->Value();
  else if (!AIgnoreNAs)
    Invalidate();
}

void TValueObject::Multiply(double AValue) {
  if (FValid) FValue *= AValue;
}

void TValueObject::Multiply(const TValueObject* AValue) {
  if (FValid && AValue && AValue->Valid())
    FValue *= AValue->Value();
  else
    Invalidate();
}

void TValueObject::Multiply(const TValueObject* AValue, bool AIgnoreNAs) {
  if (FValid && AValue && AValue->Valid())
    FValue *= AValue->Value();
  else if (!AIgnoreNAs)
    Invalidate();
}

void TValueObject::Divide(double AValue) {
  // Division by zero gives an invalid value, not infinity.
  if (FValid && AValue != 0)
    FValue /= AValue;
  else
    Invalidate();
}

void TValueObject::Divide(const TValueObject* AValue) {
  if (FValid && AValue && AValue->NonZero())
    FValue /= AValue->Value();
  else
    Invalidate();
}

void TValueObject::Grow(const TValueObject* AValue) {
  // The operand is a growth rate as a fraction: 200 grown by 0.05 becomes 200 * 1.05 = 210.
  if (AValue && AValue->Valid())
    Multiply(AValue->Value() + 1);
  else
    Invalidate();
}

void TValueObject::Invert() {
  if (NonZero())
    FValue = 1 / FValue;
  else
    Invalidate();
}

void TValueObject::Square() {
  if (FValid) FValue *= FValue;
}

void TValueObject::SquareRoot() {
  if (!FValid) return;
  if (FValue < 0)
    Invalidate();
  else
    FValue = std::sqrt(FValue);
}

void TValueObject::RaiseToPower(int AExponent) {
  if (!FValid) return;
  double result = 1;
  // Multiplies once per unit of the exponent, so exponent 0 gives 1 for any valid value. For 2 and
  // -3 the loop yields 8, and the reciprocal below gives 0.125.
  for (int i = 0; i < std::abs(AExponent); ++i) result *= FValue;
  if (AExponent < 0) {
    // Testing the product instead of the base also catches underflow: 1e-200 with exponent -2
    // multiplies to 0 and ends up invalid.
    if (result == 0) {
      Invalidate();
      return;
    }
    result = 1 / result;
  }
  FValue = result;
}

void TValueObject::Maximum(double AValue) {
  // Unlike the arithmetic, an invalid object simply takes the candidate. A search can therefore
  // start invalid: 3, 7, 5 leaves 7.
  if (!FValid || AValue > FValue) SetValue(AValue);
}

void TValueObject::Minimum(double AValue) {
  if (!FValid || AValue < FValue) SetValue(AValue);
}

bool TValueObject::IsGreater(const TValueObject* AThreshold) const {
  return FValid && AThreshold && AThreshold->Valid() && FValue > AThreshold->Value();
}

bool TValueObject::IsGreater(double AThreshold) const { return FValid && FValue > AThreshold; }

bool TValueObject::IsLessOrEqual(const TValueObject* AThreshold) const {
  // An invalid side makes this false, and IsGreater false too, so neither test can replace the
  // negation of the other.
  return FValid && AThreshold && AThreshold->Valid() && FValue <= AThreshold->Value();
}

bool TValueObject::IsInteger(const QString& AText) {
  bool ok = false;
  // Parsing in 64 bits lets the range test decide: "2147483647" passes, "2147483648" does not.
  // Blanks around the number are accepted; empty text is not.
  const qlonglong value = AText.trimmed().toLongLong(&ok);
  return ok && value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

// ---- text value lists ----

TTextValueList::TTextValueList(TTextValueListContainer* AOwner, const QString& AName)
    : FName(AName), FOwner(AOwner) {}

int TTextValueList::Index() const {
  // A container is built without an owner, so its own index is -1.
  if (!FOwner) return -1;
  return int(FOwner->IndexOf(FName));
}

TTextValueListContainer::TTextValueListContainer(const QString& AName)
    : TTextValueList(nullptr, AName) {
  SetOwnsObjects(true);
}

TTextValueListContainer::~TTextValueListContainer() = default;

TTextValueList* TTextValueListContainer::NewList(const QString& AListName) {
  return AddList(AListName, new TTextValueList(this, AListName));
}

TTextValueList* TTextValueListContainer::AddList(const QString& AListName, TTextValueList* ASlotValueList) {
  // A repeated name is reported, yet the list is still added.
  if (IndexOf(AListName) >= 0)
    InfoCenter().NotifyDefect(ClassName(), QStringLiteral("SlotValueList identifier redeclared: ") + AListName,
                              QString());
  AddObject(AListName, ASlotValueList);
  // Relies on AddObject appending at the end; in a sorted container the last position could hold a
  // different list.
  FLastList = GetList(Count() - 1);
  return FLastList;
}

void TTextValueListContainer::AddListValue(const QString& AValue) {
  if (FLastList) FLastList->Add(AValue);
}

TTextValueList* TTextValueListContainer::GetList(qsizetype AListIndex) const {
  return dynamic_cast<TTextValueList*>(GetSafeObject(AListIndex));
}

TTextValueList* TTextValueListContainer::GetListByName(const QString& AListName) const {
  // An unknown name passes -1 on to GetSafeObject.
  return GetList(IndexOf(AListName));
}

void TTextValueListContainer::DeleteList(const QString& AListName) {
  const qsizetype index = IndexOf(AListName);
  if (index < 0) return;
  // The container owns its lists, so the pointer is cleared before the deletion. AddListValue then
  // ignores values until another list is added.
  if (GetList(index) == FLastList) FLastList = nullptr;
  Delete(index);
}
