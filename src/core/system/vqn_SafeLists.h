// Index-safe object and string lists: bad indexes read as nil or empty, writes there do nothing.
#pragma once

#include "core/system/vqn_Object.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QObject;
class TValueObject;

// What PopulateControl fills: a menu item, a popup menu or an action with its client item.
// Core declares it; the window layer implements it on real menus.
class IActionHost {
public:
  virtual ~IActionHost() = default;
  // Frees every sub-item with its action, last first.
  virtual void ClearSubItems() = 0;
  // Owner of new actions.
  virtual QObject* ActionParent() = 0;
  // Appends a sub-item bound to the action.
  virtual void AppendAction(QAction* AAction) = 0;
  // Appends a sub-item for each action, in their order.
  virtual void AppendActions(const QList<QAction*>& AActions) {
    for (QAction* action : AActions)
      AppendAction(action);
  }
  virtual void SetHostEnabled(bool AEnabled) = 0;
  // An action whose action manager holds no client item takes no items.
  virtual bool CanHoldItems() const { return true; }
  // Has the event run each time just before the sub-items show, replacing an earlier one; false
  // where the host cannot tell, so its sub-items must be there at once.
  virtual bool SetOnBeforeShow(std::function<void()> AEvent) {
    (void)AEvent;
    return false;
  }
};

using TNotifyEvent = std::function<void(QAction* ASender)>;
using TConfigureActionEvent = std::function<void(QAction* AAction)>;

// The slot value text form of a comma list: an entry is quoted (inner quotes doubled) only
// when it holds a comma or a quote; one empty entry is two quotes; no entries is "".
QString EntriesToValueText(const QStringList& AEntries);
// Reading: a quoted entry runs to its closing quote (a doubled quote is one); any other entry
// runs to the next comma; a trailing comma adds one empty entry; "" gives no entries.
QStringList ValueTextToEntries(const QString& AText);

// The entry index an action made by PopulateControl stands for; -1 for others.
int ActionTag(const QAction* AAction);
void SetActionTag(QAction* AAction, int ATag);

class TSafeObjectList : public TObject {
public:
  explicit TSafeObjectList(bool AOwnsObjects = true);
  ~TSafeObjectList() override;

  // Toolkit list operations.
  qsizetype Count() const { return FItems.size(); }
  TObject* Items(qsizetype AIndex) const { return FItems.at(AIndex); }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }
  qsizetype Add(TObject* AObject);
  void Insert(qsizetype AIndex, TObject* AObject);
  // Removes the entry, freeing it when the list owns its objects.
  void Delete(qsizetype AIndex);
  // Removes the first entry of the object; returns its old index or -1.
  qsizetype Remove(TObject* AObject);
  // Removes the entry without freeing it.
  TObject* Extract(TObject* AObject);
  qsizetype IndexOf(const TObject* AObject) const;
  void Exchange(qsizetype AIndex1, qsizetype AIndex2);
  void Move(qsizetype ACurIndex, qsizetype ANewIndex);
  void Sort(const std::function<bool(const TObject*, const TObject*)>& ALess);
  // The same entries in the order given (which holds each of them as often as the list does), as
  // a sort that worked the order out apart leaves them.
  void Reorder(QList<TObject*> AItems);
  virtual void Clear();
  const QList<TObject*>& Objects() const { return FItems; }

  bool IsValidIndex(qsizetype AIndex) const { return AIndex >= 0 && AIndex < FItems.size(); }
  bool IsInvalidIndex(qsizetype AIndex) const { return !IsValidIndex(AIndex); }
  void AddObject(TObject* AObject);
  void InsertObject(qsizetype AIndex, TObject* AObject);
  qsizetype SafeInsert(qsizetype AIndex, TObject* AObject);
  qsizetype IndexOfAssigned(const TObject* AObject) const;
  bool Contains(const TObject* AObject) const { return IndexOfAssigned(AObject) != -1; }
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  int UpdateCount() const { return FUpdateCount; }

  virtual void ConfigureAction(QAction* AAction);
  virtual QString GetObjectName(qsizetype AIndex) const;
  virtual TObject* GetSafeObject(qsizetype AIndex) const;
  virtual bool AcceptsObject(const TObject* AObject) const;
  virtual void SortByName();
  virtual bool IsVisibleEntry(qsizetype AIndex) const;

  QString ObjectNames(qsizetype AIndex) const { return GetObjectName(AIndex); }
  TObject* SafeObjects(qsizetype AIndex) const { return GetSafeObject(AIndex); }

  void PopulateControl(IActionHost* AControl, const TNotifyEvent& ANotifyEvent,
                       const TConfigureActionEvent& AOnConfigureAction = {});

  // Typed read of an entry; nil for a bad index or another class.
  // The lists are walked often (a record list per look-up of a code) and mostly hold plain Ts: the
  // exact class is checked first, and any other cast is kept per class.
  template <class T> T* SafeAs(qsizetype AIndex) const {
    TObject* object = GetSafeObject(AIndex);
    if (object && typeid(*object) == typeid(T)) return static_cast<T*>(object);
    return CachedCast<T>(object);
  }

protected:
  // Called before an owned object is freed, so lists can detach it first.
  virtual void FreeObject(TObject* AObject);
  // After an entry came in at the end or went out (not while the list is destroyed), and after
  // entries came in elsewhere or changed places.
  virtual void ObjectAdded(TObject*) {}
  virtual void ObjectRemoved(TObject*) {}
  virtual void ObjectsReordered() {}

private:
  QList<TObject*> FItems;
  bool FOwnsObjects{true};
  int FUpdateCount{0};
};

class TSafeStringList : public TObject {
public:
  TSafeStringList();
  ~TSafeStringList() override;

  // Toolkit string-list operations.
  qsizetype Count() const { return FItems.size(); }
  QString Strings(qsizetype AIndex) const { return FItems.at(AIndex).Text; }
  // The same without a copy, for comparisons over many entries.
  const QString& StringAt(qsizetype AIndex) const { return FItems.at(AIndex).Text; }
  TObject* Objects(qsizetype AIndex) const { return FItems.at(AIndex).Object; }
  virtual qsizetype Add(const QString& AString);
  virtual qsizetype AddObject(const QString& AString, TObject* AObject);
  virtual void Insert(qsizetype AIndex, const QString& AString, TObject* AObject = nullptr);
  virtual void Delete(qsizetype AIndex);
  virtual void Clear();
  void Exchange(qsizetype AIndex1, qsizetype AIndex2);
  void Move(qsizetype ACurIndex, qsizetype ANewIndex);
  void Sort();
  // Gives back the room kept for more entries, once a list is complete.
  void Squeeze() { FItems.squeeze(); }
  // Room for that many entries, for a list whose size is known before it is filled.
  void Reserve(qsizetype ACount) { FItems.reserve(ACount); }
  qsizetype IndexOf(const QString& AString) const;
  qsizetype IndexOfObject(const TObject* AObject) const;
  // "name=value" entries.
  qsizetype IndexOfName(const QString& AName) const;
  QString Names(qsizetype AIndex) const;
  QString ValueFromIndex(qsizetype AIndex) const;
  QString Values(const QString& AName) const;
  void SetValue(const QString& AName, const QString& AValue);
  // Lines joined by CR LF, each followed by one; reading splits at CR, LF or both.
  QString Text() const;
  void SetText(const QString& AText);
  // Delimited form: an entry is quoted when it holds the delimiter, the quote, a blank or a
  // control.
  QString DelimitedText() const;
  void SetDelimitedText(const QString& AText);
  QString CommaText() const;
  void SetCommaText(const QString& AText);
  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar AValue) { FDelimiter = AValue; }
  QChar QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(QChar AValue) { FQuoteChar = AValue; }
  // With a strict delimiter only the delimiter separates, not blanks.
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool AValue) { FStrictDelimiter = AValue; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }
  QStringList ToStringList() const;
  void Assign(const TSafeStringList& ASource); // texts and object references
  void AddStrings(const TSafeStringList& ASource);
  void AddStrings(const QStringList& ASource);
  bool Equals(const TSafeStringList& AOther) const;
  // Compares two texts under this list's case rule.
  int CompareStrings(const QString& A, const QString& B) const;

  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  std::function<void()> OnChange;

  bool IsValidIndex(qsizetype AIndex) const { return AIndex >= 0 && AIndex < FItems.size(); }
  bool IsInvalidIndex(qsizetype AIndex) const { return !IsValidIndex(AIndex); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  void SafeDelete(qsizetype AIndex);
  qsizetype SafeInsert(qsizetype AIndex, const QString& AString);
  void SetSafeString(qsizetype AIndex, const QString& AValue);
  void SetSafeObject(qsizetype AIndex, TObject* AValue);
  qsizetype AddUnique(const QString& AString);
  qsizetype AddUnique(int AInteger);
  void AddUnique(const TSafeStringList* AStrings);
  qsizetype AddInt(int AInteger);
  qsizetype AddFloat(double AFloat);
  // Appends the value text of a value object; nothing for any other object.
  qsizetype AddFloat(const TObject* AValue);
  bool Contains(const QString& AEntry) const;
  bool Contains(int AInteger) const;
  bool Contains(const TSafeStringList* AList) const;
  int GetInteger(qsizetype AIndex) const;
  void SetInteger(qsizetype AIndex, int AValue);
  // Throws EConvertError for a text neither storage setting reads.
  double GetFloat(qsizetype AIndex) const;
  void SetFloat(qsizetype AIndex, double AValue);
  void MatchValues(const TSafeStringList* ASrcValues);
  void RemoveBlanks();

  virtual void ConfigureAction(QAction* AAction);
  virtual QString GetObjectName(qsizetype AIndex) const;
  virtual TObject* GetSafeObject(qsizetype AIndex) const;
  virtual QString GetSafeString(qsizetype AIndex) const;
  virtual bool IsVisibleEntry(qsizetype AIndex) const;

  QString ObjectNames(qsizetype AIndex) const { return GetObjectName(AIndex); }
  TObject* SafeObjects(qsizetype AIndex) const { return GetSafeObject(AIndex); }
  QString SafeStrings(qsizetype AIndex) const { return GetSafeString(AIndex); }
  int Integers(qsizetype AIndex) const { return GetInteger(AIndex); }
  double Floats(qsizetype AIndex) const { return GetFloat(AIndex); }

  void PopulateControl(IActionHost* AControl, const TNotifyEvent& ANotifyEvent,
                       const TConfigureActionEvent& AOnConfigureAction = {});
  void UnpopulateControl(IActionHost* AControl);

protected:
  void Changed();
  void SetStringAt(qsizetype AIndex, const QString& AValue);
  void SetObjectAt(qsizetype AIndex, TObject* AValue);

private:
  struct TEntry {
    QString Text;
    TObject* Object{nullptr};
  };
  QList<TEntry> FItems;
  QChar FDelimiter{QLatin1Char(',')};
  QChar FQuoteChar{QLatin1Char('"')};
  bool FStrictDelimiter{false};
  bool FCaseSensitive{false};
  bool FOwnsObjects{false};
  int FUpdateCount{0};
};
