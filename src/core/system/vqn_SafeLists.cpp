/*
 * Keeps lists of objects and of texts with attached objects, turns texts into delimited forms and
 * back, and fills menus with one action per entry. Changes to the object list are reported to
 * subclasses through the ObjectAdded, ObjectRemoved and ObjectsReordered hooks; the string list
 * reports through Changed(), which calls OnChange unless an update is open. Both lists may own
 * their objects, and then removal frees them. Menu filling shares one template, which marks each
 * action with its entry index so that a handler can find the entry again.
 */
#include "core/system/vqn_SafeLists.h"

#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Variables.h"

#include <QAction>
#include <QVariant>

#include <algorithm>

namespace {
// Written by SetActionTag and read by ActionTag; both must use the same property name.
const char* const TagProperty = "pemlaTag";
}

QString EntriesToValueText(const QStringList& AEntries) {
  if (AEntries.isEmpty()) return {};
  // Joined plainly, a single empty entry would give an empty text, which reads back as no entries
  // at all. Two empty entries need no such care: they give one comma, which reads back as two.
  if (AEntries.size() == 1 && AEntries.first().isEmpty()) return QStringLiteral("\"\"");
  QStringList parts;
  parts.reserve(AEntries.size());
  for (const QString& entry : AEntries) {
    if (entry.contains(QLatin1Char(',')) || entry.contains(QLatin1Char('"'))) {
      QString quoted = entry;
      // Inner quotes are doubled before the outer pair is put on, so a"b becomes "a""b" and the
      // reader can tell an inner quote from the closing one.
      quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
      parts << QLatin1Char('"') + quoted + QLatin1Char('"');
    } else {
      parts << entry;
    }
  }
  return parts.join(QLatin1Char(','));
}

// Each pass of the loop reads one entry and then its comma. The text "a""b",c, gives three
// entries: a"b, then c, then an empty one. A quote that is not closed runs to the end of the text.
QStringList ValueTextToEntries(const QString& AText) {
  QStringList entries;
  const qsizetype n = AText.size();
  qsizetype i = 0;
  while (i < n) {
    QString entry;
    if (AText.at(i) == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (AText.at(i) == QLatin1Char('"')) {
          if (i + 1 < n && AText.at(i + 1) == QLatin1Char('"')) {
            entry += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += AText.at(i++);
      }
      // Text after the closing quote belongs to the same entry up to the next comma.
      while (i < n && AText.at(i) != QLatin1Char(','))
        entry += AText.at(i++);
    } else {
      while (i < n && AText.at(i) != QLatin1Char(','))
        entry += AText.at(i++);
    }
    entries << entry;
    if (i < n && AText.at(i) == QLatin1Char(',')) {
      ++i;
      // No character is left to start another pass, so the empty entry after a final comma has to
      // be added here.
      if (i == n) entries << QString();
    }
  }
  return entries;
}

int ActionTag(const QAction* AAction) {
  if (!AAction) return -1;
  const QVariant tag = AAction->property(TagProperty);
  // An unmarked action has no such property and must not pass for entry 0, hence the validity test
  // before the conversion.
  return tag.isValid() ? tag.toInt() : -1;
}

void SetActionTag(QAction* AAction, int ATag) {
  if (AAction) AAction->setProperty(TagProperty, ATag);
}

// ---- TSafeObjectList ----

TSafeObjectList::TSafeObjectList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}

TSafeObjectList::~TSafeObjectList() {
  // Not virtual dispatch here: subclasses clear in their own destructors when they must.
  if (FOwnsObjects) {
    // Taken over rather than copied: clearing a shared list would make it a fresh array.
    QList<TObject*> items;
    items.swap(FItems);
    // Frees from last to first. FItems is already empty, so an object that looks back at the list
    // while it dies finds no dangling entries.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
      delete *it;
  }
}

qsizetype TSafeObjectList::Add(TObject* AObject) {
  FItems.append(AObject);
  // The hook runs once the entry is in place, so a subclass finds it at the last index.
  ObjectAdded(AObject);
  return FItems.size() - 1;
}

void TSafeObjectList::Insert(qsizetype AIndex, TObject* AObject) {
  // Out-of-range indexes are pulled to the nearest end: with 3 entries, 99 inserts at 3 and -5 at
  // 0.
  const qsizetype index = std::clamp<qsizetype>(AIndex, 0, FItems.size());
  const bool appended = index == FItems.size();
  FItems.insert(index, AObject);
  ObjectAdded(AObject);
  // ObjectAdded by itself stands for an entry at the end. A subclass that keeps positions learns
  // from this second call that later entries have shifted.
  if (!appended) ObjectsReordered();
}

void TSafeObjectList::Delete(qsizetype AIndex) {
  if (IsInvalidIndex(AIndex)) return;
  // The entry leaves the list before the hook and the freeing, so neither still finds it there. A
  // null entry is reported to the hook as well, but there is nothing to free.
  TObject* object = FItems.takeAt(AIndex);
  ObjectRemoved(object);
  if (FOwnsObjects && object) FreeObject(object);
}

// Works through Delete, so an owning list frees the object; after that the caller must not use
// AObject. Extract is the way to keep it.
qsizetype TSafeObjectList::Remove(TObject* AObject) {
  const qsizetype index = FItems.indexOf(AObject);
  if (index >= 0) Delete(index);
  return index;
}

// Skips the freeing even when the list owns its objects: from here on the caller is responsible
// for the one returned.
TObject* TSafeObjectList::Extract(TObject* AObject) {
  const qsizetype index = FItems.indexOf(AObject);
  if (index < 0) return nullptr;
  TObject* object = FItems.takeAt(index);
  ObjectRemoved(object);
  return object;
}

qsizetype TSafeObjectList::IndexOf(const TObject* AObject) const {
  return FItems.indexOf(const_cast<TObject*>(AObject));
}

void TSafeObjectList::Exchange(qsizetype AIndex1, qsizetype AIndex2) {
  if (!IsValidIndex(AIndex1) || !IsValidIndex(AIndex2)) return;
  FItems.swapItemsAt(AIndex1, AIndex2);
  ObjectsReordered();
}

void TSafeObjectList::Move(qsizetype ACurIndex, qsizetype ANewIndex) {
  if (!IsValidIndex(ACurIndex) || !IsValidIndex(ANewIndex)) return;
  FItems.move(ACurIndex, ANewIndex);
  ObjectsReordered();
}

void TSafeObjectList::Sort(const std::function<bool(const TObject*, const TObject*)>& ALess) {
  // Entries that compare equal keep their order. ALess receives the entries as stored, so it has
  // to cope with null if the list holds any.
  std::stable_sort(FItems.begin(), FItems.end(), ALess);
  ObjectsReordered();
}

void TSafeObjectList::Reorder(QList<TObject*> AItems) {
  // Compares the sizes only, and only in builds with assertions. The caller must pass the same
  // objects: one left out would be neither freed nor reported through ObjectRemoved.
  Q_ASSERT(AItems.size() == FItems.size());
  FItems = std::move(AItems);
  ObjectsReordered();
}

void TSafeObjectList::Clear() {
  QList<TObject*> items;
  items.swap(FItems);
  // All removals are reported before the first owned object is freed, so a hook does not meet an
  // object that this loop has already destroyed.
  for (TObject* object : items)
    ObjectRemoved(object);
  if (!FOwnsObjects) return;
  for (auto it = items.crbegin(); it != items.crend(); ++it)
    if (*it) FreeObject(*it);
}

void TSafeObjectList::FreeObject(TObject* AObject) {
  delete AObject;
}

void TSafeObjectList::AddObject(TObject* AObject) {
  // AcceptsObject is asked here and in InsertObject; Add, Insert and SafeInsert take an object
  // without asking.
  if (AcceptsObject(AObject)) Add(AObject);
}

void TSafeObjectList::InsertObject(qsizetype AIndex, TObject* AObject) {
  if (!AcceptsObject(AObject)) return;
  // An index equal to Count() is not valid and leads to Add, which puts the object in the same
  // place, at the end.
  if (IsValidIndex(AIndex))
    Insert(AIndex, AObject);
  else
    Add(AObject);
}

// Returns where the object really went: with 3 entries, index 1 gives 1, while 7 or -1 appends and
// gives 3.
qsizetype TSafeObjectList::SafeInsert(qsizetype AIndex, TObject* AObject) {
  if (IsValidIndex(AIndex)) {
    Insert(AIndex, AObject);
    return AIndex;
  }
  return Add(AObject);
}

qsizetype TSafeObjectList::IndexOfAssigned(const TObject* AObject) const {
  // Null counts as not found even if the list holds null entries, so Contains(nullptr) is false.
  return AObject ? IndexOf(AObject) : -1;
}

void TSafeObjectList::BeginUpdate() {
  // The counter only answers Updating() and UpdateCount() in this class; the hooks run whether or
  // not an update is open.
  FUpdateCount = std::max(FUpdateCount + 1, 1);
}

void TSafeObjectList::EndUpdate() {
  // Stops at 0, so a surplus EndUpdate does not cancel a later BeginUpdate.
  FUpdateCount = std::max(FUpdateCount - 1, 0);
}

void TSafeObjectList::ConfigureAction(QAction*) {}

QString TSafeObjectList::GetObjectName(qsizetype AIndex) const {
  // Fallback name built from the index alone, which is not checked: 3 gives Object3 even in an
  // empty list.
  return QStringLiteral("Object") + QString::number(AIndex);
}

TObject* TSafeObjectList::GetSafeObject(qsizetype AIndex) const {
  return IsValidIndex(AIndex) ? FItems.at(AIndex) : nullptr;
}

bool TSafeObjectList::AcceptsObject(const TObject*) const {
  return true;
}

void TSafeObjectList::SortByName() {}

bool TSafeObjectList::IsVisibleEntry(qsizetype) const {
  return true;
}

namespace {
// Makes one action per visible entry and tells whether any ends up visible.
template <class List>
bool AppendEntryActions(const List& AList, IActionHost* AControl, const TNotifyEvent& ANotifyEvent,
                        const TConfigureActionEvent& AOnConfigureAction) {
  bool anyVisible = false;
  QList<QAction*> made;
  for (qsizetype i = 0; i < AList.Count(); ++i) {
    if (!AList.IsVisibleEntry(i)) continue;
    auto* action = new QAction(AControl->ActionParent());
    // The tag is the index in the list, not the place in the menu: if entry 1 is hidden, the two
    // actions made for entries 0 and 2 carry 0 and 2. It is set before ConfigureAction, which may
    // look the entry up by it.
    SetActionTag(action, int(i));
    // The lambda holds its own copy of the event, so the caller's may go away. With the action as
    // context, the connection ends together with the action.
    if (ANotifyEvent)
      QObject::connect(action, &QAction::triggered, action,
                       [ANotifyEvent, action] { ANotifyEvent(action); });
    // The list configures first and the caller second, so the caller has the last word; both are
    // done before the host gets the action.
    const_cast<List&>(AList).ConfigureAction(action);
    if (AOnConfigureAction) AOnConfigureAction(action);
    AControl->AppendAction(action);
    made << action;
  }
  // Visibility is read after all actions are configured and appended, so it reflects their final
  // state.
  for (const QAction* action : made)
    anyVisible = anyVisible || action->isVisible();
  return anyVisible;
}
} // namespace

void TSafeObjectList::PopulateControl(IActionHost* AControl, const TNotifyEvent& ANotifyEvent,
                                      const TConfigureActionEvent& AOnConfigureAction) {
  if (!AControl) return;
  // A host that takes no items is left as it was, with neither its sub-items nor its enabled state
  // touched.
  if (!AControl->CanHoldItems()) return;
  AControl->ClearSubItems();
  // The host is enabled only if at least one new action is visible, so an empty list disables it.
  AControl->SetHostEnabled(AppendEntryActions(*this, AControl, ANotifyEvent, AOnConfigureAction));
}

// ---- TSafeStringList ----

TSafeStringList::TSafeStringList() = default;

TSafeStringList::~TSafeStringList() {
  if (FOwnsObjects)
    for (const TEntry& entry : FItems)
      delete entry.Object;
}

void TSafeStringList::Changed() {
  // A change during an update is dropped, not remembered. Code that opens an update therefore
  // calls Changed() itself after EndUpdate, as SetText and Assign do.
  if (FUpdateCount == 0 && OnChange) OnChange();
}

qsizetype TSafeStringList::Add(const QString& AString) {
  // Goes through the virtual AddObject, so a subclass that overrides that one also sees plain
  // texts.
  return AddObject(AString, nullptr);
}

qsizetype TSafeStringList::AddObject(const QString& AString, TObject* AObject) {
  FItems.append({AString, AObject});
  Changed();
  return FItems.size() - 1;
}

void TSafeStringList::Insert(qsizetype AIndex, const QString& AString, TObject* AObject) {
  FItems.insert(std::clamp<qsizetype>(AIndex, 0, FItems.size()), {AString, AObject});
  Changed();
}

void TSafeStringList::Delete(qsizetype AIndex) {
  if (IsInvalidIndex(AIndex)) return;
  // A copy of the entry, taken out first, so the list no longer refers to the object when its
  // destructor runs.
  const TEntry entry = FItems.takeAt(AIndex);
  if (FOwnsObjects) delete entry.Object;
  Changed();
}

void TSafeStringList::Clear() {
  // The entries leave before their objects go. Taken over rather than copied: clearing a shared
  // list would make it a fresh array.
  QList<TEntry> items;
  items.swap(FItems);
  if (FOwnsObjects)
    for (const TEntry& entry : items)
      delete entry.Object;
  Changed();
}

void TSafeStringList::Exchange(qsizetype AIndex1, qsizetype AIndex2) {
  if (IsValidIndex(AIndex1) && IsValidIndex(AIndex2)) {
    FItems.swapItemsAt(AIndex1, AIndex2);
    Changed();
  }
}

void TSafeStringList::Move(qsizetype ACurIndex, qsizetype ANewIndex) {
  if (IsValidIndex(ACurIndex) && IsValidIndex(ANewIndex)) {
    FItems.move(ACurIndex, ANewIndex);
    Changed();
  }
}

int TSafeStringList::CompareStrings(const QString& A, const QString& B) const {
  return A.compare(B, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TSafeStringList::Sort() {
  // Sorts once under the current case rule and keeps equal texts in order. Later additions are not
  // sorted in; IndexOf searches from the front and does not depend on the order.
  std::stable_sort(FItems.begin(), FItems.end(), [this](const TEntry& a, const TEntry& b) {
    return CompareStrings(a.Text, b.Text) < 0;
  });
  Changed();
}

qsizetype TSafeStringList::IndexOf(const QString& AString) const {
  // Texts of other lengths differ either way (case is folded character by character), and
  // most lists are searched for a text they hold as written.
  for (qsizetype i = 0; i < FItems.size(); ++i) {
    const QString& text = FItems.at(i).Text;
    if (text.size() == AString.size() && (text == AString || CompareStrings(text, AString) == 0))
      return i;
  }
  return -1;
}

qsizetype TSafeStringList::IndexOfObject(const TObject* AObject) const {
  for (qsizetype i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).Object == AObject) return i;
  return -1;
}

// Splits at the first equals sign: a=b=c has the name a and the value b=c. A bad index, or an
// entry without the sign, gives an empty name.
QString TSafeStringList::Names(qsizetype AIndex) const {
  const QString text = GetSafeString(AIndex);
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : text.left(eq);
}

QString TSafeStringList::ValueFromIndex(qsizetype AIndex) const {
  const QString text = GetSafeString(AIndex);
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : text.mid(eq + 1);
}

qsizetype TSafeStringList::IndexOfName(const QString& AName) const {
  for (qsizetype i = 0; i < FItems.size(); ++i) {
    const QString& text = FItems.at(i).Text;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Entries without an equals sign are passed over, so an empty name matches only an entry that
    // starts with the sign. The first match wins.
    if (eq >= 0 && CompareStrings(text.left(eq), AName) == 0) return i;
  }
  return -1;
}

QString TSafeStringList::Values(const QString& AName) const {
  const qsizetype index = IndexOfName(AName);
  // An empty result can mean a missing name or an empty value; IndexOfName tells them apart.
  return index < 0 ? QString() : ValueFromIndex(index);
}

void TSafeStringList::SetValue(const QString& AName, const QString& AValue) {
  const qsizetype index = IndexOfName(AName);
  // Setting an empty value removes the entry.
  if (AValue.isEmpty()) {
    if (index >= 0) Delete(index);
  } else if (index < 0) {
    Add(AName + QLatin1Char('=') + AValue);
  } else {
    // The whole text is rewritten, so the name takes the spelling given: setting size to 2 turns
    // Size=1 into size=2 when case is ignored. The attached object stays.
    SetStringAt(index, AName + QLatin1Char('=') + AValue);
  }
}

QString TSafeStringList::Text() const {
  QString result;
  for (const TEntry& entry : FItems)
    result += entry.Text + QLatin1String("\r\n");
  return result;
}

void TSafeStringList::SetText(const QString& AText) {
  // The open update silences Clear and each Add, leaving one notification at the end. If the
  // caller has its own update open, that one is silent too.
  BeginUpdate();
  Clear();
  qsizetype start = 0;
  const qsizetype n = AText.size();
  while (start < n) {
    qsizetype end = start;
    while (end < n && AText.at(end) != QLatin1Char('\r') && AText.at(end) != QLatin1Char('\n'))
      ++end;
    // Blank lines become empty entries: a CR LF CR LF b gives a, an empty text and b. A line break
    // at the very end adds nothing, so what Text() writes reads back with the same count.
    Add(AText.mid(start, end - start));
    // Tested in this order, CR LF passes as one break, while LF CR counts as two and gives an
    // empty entry between.
    if (end < n && AText.at(end) == QLatin1Char('\r')) ++end;
    if (end < n && AText.at(end) == QLatin1Char('\n')) ++end;
    start = end;
  }
  EndUpdate();
  Changed();
}

QString TSafeStringList::DelimitedText() const {
  // Without the quotes, a single empty entry would look the same as an empty list.
  if (FItems.size() == 1 && FItems.first().Text.isEmpty()) return QString(2, FQuoteChar);
  QStringList parts;
  for (const TEntry& entry : FItems) {
    const QString& s = entry.Text;
    bool quote = s.contains(FQuoteChar) || s.contains(FDelimiter);
    // Unless the delimiter is strict, reading also splits at blanks and controls, so a text such
    // as a b must be quoted to come back as one entry.
    if (!FStrictDelimiter)
      for (QChar c : s)
        quote = quote || c.unicode() <= 0x20;
    if (quote) {
      QString inner = s;
      inner.replace(FQuoteChar, QString(2, FQuoteChar));
      parts << FQuoteChar + inner + FQuoteChar;
    } else {
      parts << s;
    }
  }
  return parts.join(FDelimiter);
}

void TSafeStringList::SetDelimitedText(const QString& AText) {
  BeginUpdate();
  Clear();
  const qsizetype n = AText.size();
  // Everything up to and including the space character separates entries, unless the delimiter is
  // strict.
  auto isSpace = [this](QChar c) { return !FStrictDelimiter && c.unicode() <= 0x20; };
  qsizetype i = 0;
  while (i < n && isSpace(AText.at(i)))
    ++i;
  while (i < n) {
    QString entry;
    if (AText.at(i) == FQuoteChar) {
      ++i;
      while (i < n) {
        if (AText.at(i) == FQuoteChar) {
          if (i + 1 < n && AText.at(i + 1) == FQuoteChar) {
            entry += FQuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += AText.at(i++);
      }
    } else {
      // With the default settings a b,c gives three entries; with a strict delimiter it gives two,
      // a b and c.
      while (i < n && AText.at(i) != FDelimiter && !isSpace(AText.at(i)))
        entry += AText.at(i++);
    }
    Add(entry);
    // Blanks around a delimiter belong to neither entry. Without a delimiter the loop simply
    // starts the next entry, so text right after a closing quote becomes an entry of its own,
    // unlike in ValueTextToEntries.
    while (i < n && isSpace(AText.at(i)))
      ++i;
    if (i < n && AText.at(i) == FDelimiter) {
      ++i;
      while (i < n && isSpace(AText.at(i)))
        ++i;
      // A delimiter at the end announces one more entry, which is empty: a, gives a and an empty
      // text.
      if (i == n) Add(QString());
    }
  }
  EndUpdate();
  Changed();
}

QString TSafeStringList::CommaText() const {
  // Works on a copy because this method is const and the comma settings may differ from the list's
  // own. The copy does not own objects, so its destruction leaves the shared references alone.
  TSafeStringList copy;
  copy.AddStrings(*this);
  copy.SetDelimiter(QLatin1Char(','));
  copy.SetQuoteChar(QLatin1Char('"'));
  copy.SetStrictDelimiter(false);
  return copy.DelimitedText();
}

void TSafeStringList::SetCommaText(const QString& AText) {
  // The list's own settings are put aside, since SetDelimitedText reads them from the fields, and
  // come back after the parse.
  const QChar delimiter = FDelimiter, quote = FQuoteChar;
  const bool strict = FStrictDelimiter;
  FDelimiter = QLatin1Char(',');
  FQuoteChar = QLatin1Char('"');
  FStrictDelimiter = false;
  SetDelimitedText(AText);
  FDelimiter = delimiter;
  FQuoteChar = quote;
  FStrictDelimiter = strict;
}

QStringList TSafeStringList::ToStringList() const {
  QStringList result;
  result.reserve(FItems.size());
  for (const TEntry& entry : FItems)
    result << entry.Text;
  return result;
}

void TSafeStringList::Assign(const TSafeStringList& ASource) {
  BeginUpdate();
  Clear();
  // An owning list takes the texts only: with the object references as well, both lists could free
  // the same objects.
  for (const TEntry& entry : ASource.FItems)
    FItems.append({entry.Text, FOwnsObjects ? nullptr : entry.Object});
  EndUpdate();
  Changed();
}

void TSafeStringList::AddStrings(const TSafeStringList& ASource) {
  // Appends straight to the entries rather than through Add, so many texts cause a single
  // notification and overrides of Add are not called.
  for (const TEntry& entry : ASource.FItems)
    FItems.append({entry.Text, FOwnsObjects ? nullptr : entry.Object});
  Changed();
}

void TSafeStringList::AddStrings(const QStringList& ASource) {
  for (const QString& s : ASource)
    FItems.append({s, nullptr});
  Changed();
}

bool TSafeStringList::Equals(const TSafeStringList& AOther) const {
  if (AOther.Count() != Count()) return false;
  for (qsizetype i = 0; i < Count(); ++i)
    if (FItems.at(i).Text != AOther.FItems.at(i).Text) return false;
  return true;
}

void TSafeStringList::BeginUpdate() {
  ++FUpdateCount;
}

void TSafeStringList::EndUpdate() {
  // Closing the last update does not raise OnChange; the caller does that through a change of its
  // own.
  if (FUpdateCount > 0) --FUpdateCount;
}

void TSafeStringList::SetStringAt(qsizetype AIndex, const QString& AValue) {
  // The index is not checked here; callers pass one they have found or tested, as SetValue and
  // SetSafeString do.
  FItems[AIndex].Text = AValue;
  Changed();
}

void TSafeStringList::SetObjectAt(qsizetype AIndex, TObject* AValue) {
  FItems[AIndex].Object = AValue;
  Changed();
}

void TSafeStringList::SafeDelete(qsizetype AIndex) {
  if (IsValidIndex(AIndex)) Delete(AIndex);
}

qsizetype TSafeStringList::SafeInsert(qsizetype AIndex, const QString& AString) {
  if (IsValidIndex(AIndex)) {
    Insert(AIndex, AString);
    return AIndex;
  }
  Add(AString);
  // Counts afresh instead of using the result of Add, which a subclass may override.
  return Count() - 1;
}

void TSafeStringList::SetSafeString(qsizetype AIndex, const QString& AValue) {
  if (IsValidIndex(AIndex)) SetStringAt(AIndex, AValue);
}

void TSafeStringList::SetSafeObject(qsizetype AIndex, TObject* AValue) {
  if (IsValidIndex(AIndex)) SetObjectAt(AIndex, AValue);
}

qsizetype TSafeStringList::AddUnique(const QString& AString) {
  if (AString.isEmpty()) return -1;
  const qsizetype index = IndexOf(AString);
  // Gives the index of the entry that holds the text, old or new. Under the default case rule,
  // adding abc to a list with ABC returns the old entry and changes nothing.
  return index >= 0 ? index : Add(AString);
}

qsizetype TSafeStringList::AddUnique(int AInteger) {
  return AddUnique(QString::number(AInteger));
}

void TSafeStringList::AddUnique(const TSafeStringList* AStrings) {
  if (!AStrings) return;
  for (qsizetype i = 0; i < AStrings->Count(); ++i)
    AddUnique(AStrings->Strings(i));
}

qsizetype TSafeStringList::AddInt(int AInteger) {
  return Add(QString::number(AInteger));
}

qsizetype TSafeStringList::AddFloat(double AFloat) {
  return Add(ALTFormatText().FloatToText(AFloat));
}

qsizetype TSafeStringList::AddFloat(const TObject* AValue) {
  const auto* value = dynamic_cast<const TValueObject*>(AValue);
  // The cast also yields null for a null AValue, so that case adds nothing and returns -1 too.
  return value ? Add(value->ValueText()) : -1;
}

bool TSafeStringList::Contains(const QString& AEntry) const {
  // An empty text is never contained, even if the list holds an empty entry; AddUnique refuses
  // empty texts in the same way.
  return !AEntry.isEmpty() && IndexOf(AEntry) >= 0;
}

bool TSafeStringList::Contains(int AInteger) const {
  return Contains(QString::number(AInteger));
}

bool TSafeStringList::Contains(const TSafeStringList* AList) const {
  // A missing or empty list asks for nothing, so the answer is true. A list with an empty entry
  // gets false, since the single-text test rejects it.
  if (!AList || AList->IsEmpty()) return true;
  for (qsizetype i = 0; i < AList->Count(); ++i)
    if (!Contains(AList->Strings(i))) return false;
  return true;
}

int TSafeStringList::GetInteger(qsizetype AIndex) const {
  bool ok = false;
  const int value = GetSafeString(AIndex).toInt(&ok);
  // A bad index, a text that is no number and one too large for an int all read as 0, so 0 does
  // not prove that a number was stored.
  return ok ? value : 0;
}

void TSafeStringList::SetInteger(qsizetype AIndex, int AValue) {
  SetSafeString(AIndex, QString::number(AValue));
}

double TSafeStringList::GetFloat(qsizetype AIndex) const {
  return ALTFormatText().TextToFloat(GetSafeString(AIndex));
}

void TSafeStringList::SetFloat(qsizetype AIndex, double AValue) {
  SetSafeString(AIndex, ALTFormatText().FloatToText(AValue));
}

void TSafeStringList::MatchValues(const TSafeStringList* ASrcValues) {
  if (!ASrcValues) return;
  // Runs backwards because Delete shifts the entries behind it, which have been dealt with by
  // then. With a, b, c here and b, d in the source, c and a go, b stays with its object, and d is
  // appended below.
  for (qsizetype i = Count() - 1; i >= 0; --i)
    if (!ASrcValues->Contains(Strings(i))) Delete(i);
  AddUnique(ASrcValues);
}

void TSafeStringList::RemoveBlanks() {
  for (qsizetype i = 0; i < Count(); ++i) {
    QString text = Strings(i);
    text.remove(QLatin1Char(' '));
    // Writes only when a space was removed, so untouched entries raise no OnChange. Tabs and other
    // blanks stay, and an entry made only of spaces becomes empty but is kept.
    if (text != Strings(i)) SetStringAt(i, text);
  }
}

void TSafeStringList::ConfigureAction(QAction* AAction) {
  // Relies on the tag set beforehand by AppendEntryActions; an action without one has -1 and gets
  // an empty text.
  if (AAction) AAction->setText(GetSafeString(ActionTag(AAction)));
}

QString TSafeStringList::GetObjectName(qsizetype AIndex) const {
  return GetSafeString(AIndex);
}

TObject* TSafeStringList::GetSafeObject(qsizetype AIndex) const {
  return IsValidIndex(AIndex) ? FItems.at(AIndex).Object : nullptr;
}

QString TSafeStringList::GetSafeString(qsizetype AIndex) const {
  return IsValidIndex(AIndex) ? FItems.at(AIndex).Text : QString();
}

bool TSafeStringList::IsVisibleEntry(qsizetype) const {
  return true;
}

void TSafeStringList::PopulateControl(IActionHost* AControl, const TNotifyEvent& ANotifyEvent,
                                      const TConfigureActionEvent& AOnConfigureAction) {
  // Clears before asking whether the host can hold items, so a host that cannot is emptied as
  // well, unlike in the object list.
  UnpopulateControl(AControl);
  if (!AControl || !AControl->CanHoldItems()) return;
  AControl->SetHostEnabled(AppendEntryActions(*this, AControl, ANotifyEvent, AOnConfigureAction));
}

void TSafeStringList::UnpopulateControl(IActionHost* AControl) {
  if (AControl) AControl->ClearSubItems();
}
