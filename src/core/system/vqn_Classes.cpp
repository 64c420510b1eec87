/*
 * Implements values that may be missing, named lists of text values, and the lists that tie
 * controls and menus to entries. Arithmetic on a value object carries a missing operand through to
 * the result unless the caller asks to ignore it, and impossible results such as a division by
 * zero become missing as well. The component lists hold controls weakly or own their hosts, and
 * the menu list builds on them: PopulateControls stores the entries and handlers, then MakeActions
 * and FillControl create and hand out the actions, often not before a menu opens. Numbers pass to
 * and from text in the storage form of ALTFormatText.
 */
#include "core/system/vqn_Classes.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <limits>

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

TObject* TReportingObjectList::GetSafeObject(qsizetype AIndex) const {
  return TSafeObjectList::GetSafeObject(AIndex);
}

// The selection is dropped first, as it would otherwise point to an object the base class may
// free.
void TReportingObjectList::Clear() {
  FSelectedObject = nullptr;
  TSafeObjectList::Clear();
}

// The pointers are compared while the object still exists; a selection of another object is kept.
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

// TextToFloat runs before SetValue, so a text it cannot read raises EConvertError and leaves the
// old value in place.
void TValueObject::SetValueText(const QString& AText) {
  SetValue(ALTFormatText().TextToFloat(AText));
  // TextToFloat gives 0 for a blank text too, so only a 0 needs the second look that tells a real
  // zero from no number.
  if (FValue == 0 && !ALTFormatText().IsValidFloat(AText)) Invalidate();
}

void TValueObject::Assign(const TValueObject* ASource) {
  if (ASource && ASource->Valid())
    SetValue(ASource->Value());
  else
    Invalidate();
}

// A missing value stays missing: adding 3 to it does not make it 3. The other operations with a
// plain number keep to this as well.
void TValueObject::Add(double AValue) {
  if (FValid) FValue += AValue;
}

void TValueObject::Add(const TValueObject* AValue) {
  if (FValid && AValue && AValue->Valid())
    FValue += AValue->Value();
  else
    Invalidate();
}

// With AIgnoreNAs a missing operand counts as not there: 5 plus missing stays 5, and without it
// the result is missing. The flag does not help a missing left side, which stays missing either
// way.
void TValueObject::Add(const TValueObject* AValue, bool AIgnoreNAs) {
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

// AValue is a rate given as a fraction: 200 grown by 0.05 is 200 * 1.05 = 210, and a rate of -1
// gives 0.
void TValueObject::Grow(const TValueObject* AValue) {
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

// Multiplies step by step and inverts at the end for a negative exponent: 2 to the power -3 gives
// 8, then 1 / 8 = 0.125. Exponent 0 skips the loop and gives 1, for a base of 0 too.
void TValueObject::RaiseToPower(int AExponent) {
  if (!FValid) return;
  double result = 1;
  for (int i = 0; i < std::abs(AExponent); ++i)
    result *= FValue;
  if (AExponent < 0) {
    // Tests the product and not the base, which also catches a product too small for a double:
    // 1e-200 to the power -2 comes to 0 here and turns missing instead of infinite.
    if (result == 0) {
      Invalidate();
      return;
    }
    result = 1 / result;
  }
  FValue = result;
}

// A missing value takes AValue as it is, so an object that starts out missing can gather a
// maximum: 3, 8, 5 leave 3, 8, 8.
void TValueObject::Maximum(double AValue) {
  if (!FValid || AValue > FValue) SetValue(AValue);
}

void TValueObject::Minimum(double AValue) {
  if (!FValid || AValue < FValue) SetValue(AValue);
}

bool TValueObject::IsGreater(const TValueObject* AThreshold) const {
  return FValid && AThreshold && AThreshold->Valid() && FValue > AThreshold->Value();
}

bool TValueObject::IsGreater(double AThreshold) const {
  return FValid && FValue > AThreshold;
}

// Not the opposite of IsGreater: with a missing value or threshold both answer false, so neither
// can be replaced by negating the other.
bool TValueObject::IsLessOrEqual(const TValueObject* AThreshold) const {
  return FValid && AThreshold && AThreshold->Valid() && FValue <= AThreshold->Value();
}

// Reads 64 bits wide first and then holds the number to the 32-bit range, so 2147483647 passes and
// 2147483648 does not. Blanks around are allowed; an empty text or "12.0" is no integer.
bool TValueObject::IsInteger(const QString& AText) {
  bool ok = false;
  const qlonglong value = AText.trimmed().toLongLong(&ok);
  return ok && value >= std::numeric_limits<qint32>::min() &&
         value <= std::numeric_limits<qint32>::max();
}

// ---- text value lists ----

TTextValueList::TTextValueList(TTextValueListContainer* AOwner, const QString& AName)
    : FName(AName), FOwner(AOwner) {}

// Looks the position up by name and not by pointer, so two lists of the same name in one container
// get the same answer.
int TTextValueList::Index() const {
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

TTextValueList* TTextValueListContainer::AddList(const QString& AListName,
                                                 TTextValueList* ASlotValueList) {
  // A repeated name is only reported; the list is added all the same and becomes the target of
  // AddListValue.
  if (IndexOf(AListName) >= 0)
    InfoCenter().NotifyDefect(ClassName(),
                              QStringLiteral("SlotValueList identifier redeclared: ") + AListName,
                              QString());
  AddObject(AListName, ASlotValueList);
  FLastList = GetList(Count() - 1);
  return FLastList;
}

// The value goes to the list added last, and is dropped while there is none.
void TTextValueListContainer::AddListValue(const QString& AValue) {
  if (FLastList) FLastList->Add(AValue);
}

TTextValueList* TTextValueListContainer::GetList(qsizetype AListIndex) const {
  return dynamic_cast<TTextValueList*>(GetSafeObject(AListIndex));
}

TTextValueList* TTextValueListContainer::GetListByName(const QString& AListName) const {
  return GetList(IndexOf(AListName));
}

void TTextValueListContainer::DeleteList(const QString& AListName) {
  const qsizetype index = IndexOf(AListName);
  if (index < 0) return;
  // Must come before Delete, or AddListValue would write to a freed list. The list before it does
  // not take its place: values are dropped until the next AddList.
  if (GetList(index) == FLastList) FLastList = nullptr;
  Delete(index);
}

// ---- component and menu lists ----

namespace {

// Read by ActionTag as well, so an action and a control carry their tag the same way.
const char* const ComponentTagProperty = "pemlaTag";

// One entry of a component list: a control held weakly, or the host of a menu control.
class TComponentEntry : public TObject {
public:
  // Turns null when the control is destroyed elsewhere. The entry itself remains, so the indexes
  // of the other entries do not shift, and GetComponent answers null for it.
  QPointer<QObject> Component;
  std::unique_ptr<IActionHost> Control;
};

// One client item of a client item list; the item itself belongs to its menu control.
class TClientItemEntry : public TObject {
public:
  explicit TClientItemEntry(IActionHost* AItem) : Item(AItem) {}
  IActionHost* Item{nullptr};
};

// Asks by class name, so derived radio buttons count too and no widget header is needed here.
bool IsRadioButton(const QObject* AObject) {
  return AObject && AObject->inherits("QRadioButton");
}

// Runs the handler when the mouse goes down on a watched control; the press goes on as usual.
class TMouseDownFilter : public QObject {
public:
  explicit TMouseDownFilter(std::function<void(QObject*)> AEvent) : FEvent(std::move(AEvent)) {}
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::MouseButtonPress && FEvent) FEvent(AWatched);
    return false;
  }

private:
  std::function<void(QObject*)> FEvent;
};

// A freed action must not be deleted while its own click is still being delivered.
void FreeAction(QAction* AAction) {
  if (!AAction) return;
  // Deferred deletion needs an event loop to carry it out; without an application object the
  // action would never go, so it is deleted at once.
  if (QCoreApplication::instance())
    AAction->deleteLater();
  else
    delete AAction;
}

} // namespace

// -1 stands for no component as well as for a component without a tag.
int ComponentTag(const QObject* AComponent) {
  if (!AComponent) return -1;
  const QVariant tag = AComponent->property(ComponentTagProperty);
  return tag.isValid() ? tag.toInt() : -1;
}

void SetComponentTag(QObject* AComponent, int ATag) {
  if (AComponent) AComponent->setProperty(ComponentTagProperty, ATag);
}

TGUIComponentList::TGUIComponentList() : TSafeObjectList(true) {}

TGUIComponentList::~TGUIComponentList() = default;

qsizetype TGUIComponentList::Add(QObject* AComponent) {
  if (!AComponent) return -1;
  auto* entry = new TComponentEntry;
  entry->Component = AComponent;
  return TSafeObjectList::Add(entry);
}

qsizetype TGUIComponentList::AddControl(std::unique_ptr<IActionHost> AControl) {
  if (!AControl) return -1;
  auto* entry = new TComponentEntry;
  entry->Control = std::move(AControl);
  return TSafeObjectList::Add(entry);
}

QObject* TGUIComponentList::GetComponent(qsizetype AIndex) const {
  const auto* entry = SafeAs<TComponentEntry>(AIndex);
  return entry ? entry->Component.data() : nullptr;
}

IActionHost* TGUIComponentList::GetControl(qsizetype AIndex) const {
  const auto* entry = SafeAs<TComponentEntry>(AIndex);
  return entry ? entry->Control.get() : nullptr;
}

// One filter serves all radio buttons in the list at the time of the call; buttons added later are
// not watched until it is called again. An empty handler in effect switches the watching off.
void TGUIComponentList::RadioButtonAssignOnMouseDown(std::function<void(QObject* ASender)> AEvent) {
  auto filter = std::make_unique<TMouseDownFilter>(std::move(AEvent));
  for (qsizetype i = 0; i < Count(); ++i)
    if (QObject* component = GetComponent(i); IsRadioButton(component)) {
      if (FMouseDownFilter) component->removeEventFilter(FMouseDownFilter.get());
      component->installEventFilter(filter.get());
    }
  // The old filter is destroyed here, so this has to follow the loop, which still uses it to
  // unhook the buttons.
  FMouseDownFilter = std::move(filter);
}

// When several buttons carry the tag, each is checked and the first gets the focus. When none
// does, all are told to be unchecked and the focus stays where it is.
void TGUIComponentList::RadioButtonCheckByTag(int ATag) {
  QObject* checked = nullptr;
  for (qsizetype i = 0; i < Count(); ++i) {
    QObject* button = GetComponent(i);
    if (!IsRadioButton(button)) continue;
    const bool check = ComponentTag(button) == ATag;
    // A button of an exclusive group refuses to be unchecked directly.
    const QVariant exclusive = button->property("autoExclusive");
    button->setProperty("autoExclusive", false);
    button->setProperty("checked", check);
    button->setProperty("autoExclusive", exclusive);
    if (check && !checked) checked = button;
  }
  // A button that cannot take the focus is simply left without it.
  if (checked) QMetaObject::invokeMethod(checked, "setFocus");
}

TMenuClientItemList::TMenuClientItemList() : TSafeObjectList(true) {}

qsizetype TMenuClientItemList::Add(IActionHost* AClientItem) {
  return AClientItem ? TSafeObjectList::Add(new TClientItemEntry(AClientItem)) : -1;
}

IActionHost* TMenuClientItemList::GetClientItem(qsizetype AIndex) const {
  const auto* entry = SafeAs<TClientItemEntry>(AIndex);
  return entry ? entry->Item : nullptr;
}

void TMenuClientItemList::AddSubItem(QAction* AAction) {
  if (!AAction) return;
  for (qsizetype i = 0; i < Count(); ++i)
    if (IActionHost* item = GetClientItem(i)) item->AppendAction(AAction);
}

void TMenuClientItemList::ClearSubItems() {
  for (qsizetype i = 0; i < Count(); ++i)
    if (IActionHost* item = GetClientItem(i)) item->ClearSubItems();
}

TGUIMenuComponentList::TGUIMenuComponentList() : FEntryList(std::make_unique<TListObject>()) {}

TGUIMenuComponentList::~TGUIMenuComponentList() {
  for (const QPointer<QAction>& action : std::as_const(FActions))
    delete action.data();
  FActions.clear();
}

namespace {
// Counts over all menu lists together. Relaxed order is enough, as no other data depends on the
// number.
std::atomic<quint64> GMenuActionsMade{0};
} // namespace

quint64 TGUIMenuComponentList::ActionsMade() {
  return GMenuActionsMade.load(std::memory_order_relaxed);
}

QAction* TGUIMenuComponentList::Actions(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < FActions.size() ? FActions.at(AIndex).data() : nullptr;
}

// Works on a copy and resets the members first, so code that runs during the deletion finds an
// empty list and not one half freed.
void TGUIMenuComponentList::FreeActions() {
  const QList<QPointer<QAction>> actions = FActions;
  FActions.clear();
  FActionsMade = false;
  for (const QPointer<QAction>& action : actions)
    FreeAction(action.data());
}

// Makes one action for each entry, hidden ones included, so that position in FActions, action tag
// and entry index stay the same number; FillControl relies on this.
void TGUIMenuComponentList::MakeActions() {
  FActionsMade = true;
  const qsizetype count = FEntryList->Count();
  FActions.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    auto* action = new QAction(nullptr);
    action->setText(FEntryList->Captions(i));
    SetActionTag(action, int(i));
    // The handler is copied into the connection, so an action keeps the one it was made with even
    // when PopulateControls sets another while its click is still running.
    if (FOnExecute)
      QObject::connect(action, &QAction::triggered, action,
                       [onExecute = FOnExecute, action] { onExecute(action); });
    if (FOnConfigure) FOnConfigure(action);
    FActions << action;
  }
  GMenuActionsMade.fetch_add(quint64(count), std::memory_order_relaxed);
}

TObject* TGUIMenuComponentList::EntryObject(qsizetype AIndex) const {
  TObject* object = FEntryList->GetObject(AIndex);
  return object ? object : dynamic_cast<TObject*>(FEntryList->GetAgent(AIndex));
}

bool TGUIMenuComponentList::ShowsEntry(qsizetype AIndex, IActionHost* AControl) const {
  return !FOnIsVisibleEntry || FOnIsVisibleEntry(int(AIndex), EntryObject(AIndex), AControl);
}

void TGUIMenuComponentList::PopulateControls(TObject* AEntryList, const TNotifyEvent& AOnExecute,
                                             const TConfigureActionEvent& AOnConfigure) {
  FEntryList->SetList(AEntryList);
  FOnExecute = AOnExecute;
  FOnConfigure = AOnConfigure;
  QList<IActionHost*> controls;
  for (qsizetype i = 0; i < Count(); ++i)
    if (IActionHost* control = GetControl(i); control && control->CanHoldItems())
      controls << control;
  // Take the old commands out of the menus before they go.
  for (IActionHost* control : controls) {
    control->ClearSubItems();
    control->SetHostEnabled(false);
  }
  FreeActions();
  // Replaces the former waiting list, so a control left over from an earlier call is no longer
  // filled.
  FWaiting = controls;
  // Thousands of entries cost a menu a scan of its entries for each one it takes: a menu that says
  // when it opens takes them then, once. Its enabled state shows before it opens, so it is set now.
  for (IActionHost* control : controls) {
    if (!control->SetOnBeforeShow([this, control] { FillControl(control); })) {
      FillControl(control);
      continue;
    }
    // Stops at the first entry the control shows, and needs no actions for that.
    bool any = false;
    for (qsizetype i = 0, count = FEntryList->Count(); i < count && !any; ++i)
      any = ShowsEntry(i, control);
    control->SetHostEnabled(any);
  }
}

void TGUIMenuComponentList::FillControl(IActionHost* AControl) {
  // Both test and mark: a menu announces every opening, but only the first one after
  // PopulateControls finds the control still waiting and fills it.
  if (!FWaiting.removeOne(AControl)) return;
  if (!FActionsMade) MakeActions();
  QList<QAction*> shown;
  for (qsizetype i = 0; i < FActions.size(); ++i)
    if (QAction* action = FActions.at(i).data(); action && ShowsEntry(i, AControl)) shown << action;
  AControl->AppendActions(shown);
  // Visibility was asked again for this filling, so the enabled state set earlier may no longer
  // fit.
  AControl->SetHostEnabled(!shown.isEmpty());
}

double TNumericList::FloatValues(qsizetype AIndex) const {
  if (IsInvalidIndex(AIndex)) return 0;
  const QString text = Strings(AIndex);
  if (!ALTFormatText().IsValidFloat(text)) return 0;
  try {
    return ALTFormatText().TextToFloat(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

void TNumericList::SetFloatValues(qsizetype AIndex, double AValue) {
  if (IsValidIndex(AIndex)) SetSafeString(AIndex, ALTFormatText().FloatToText(AValue));
}

// Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4. Text that is no number gives
// 0.
int TNumericList::IntegerValues(qsizetype AIndex) const {
  return int(RoundHalfEvenToInt(FloatValues(AIndex)));
}

void TNumericList::SetIntegerValues(qsizetype AIndex, int AValue) {
  if (IsValidIndex(AIndex)) SetSafeString(AIndex, QString::number(AValue));
}

TPartitionList::TPartitionList() {
  SetDelimiter(QLatin1Char('|'));
}
