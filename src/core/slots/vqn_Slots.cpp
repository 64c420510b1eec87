/*
 * Keeps an agent's named, typed values as texts and converts them on demand to numbers, dates,
 * records, agents and checked entries. Facts that slots made alike have in common sit in shared,
 * counted definitions; a slot changes a fact by moving to another definition. Initial, previous
 * and saved values are mostly states that refer to the present value, so a new value must pass
 * through StoreValue, which moves the old text aside first. SetValue stores, then ValueChanged
 * tells the block and the owner list's handlers: basic, sync, logic. Handlers of the list can
 * override most of a slot's own answers.
 */
#include "core/slots/vqn_Slots.h"

#include "core/files/all_XMLParser.h"
#include "core/files/vqn_Excel.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// The agent list behind an object that is both an object list and an agent list.
ISlotAgentList* AsAgentList(const TObject* AList) {
  // Both casts must succeed: the callers use the result next to static casts to TSafeObjectList,
  // so an agent list that is no object list must come back as nil.
  if (!CachedCast<const TSafeObjectList>(AList)) return nullptr;
  return const_cast<ISlotAgentList*>(CachedCast<const ISlotAgentList>(AList));
}

// The first agent of an agent list whose ID (or identity) is the entry; exact comparison.
TObject* FindListAgent(const TObject* AList, const QString& AEntry, bool AByID) {
  const auto* objects = CachedCast<const TSafeObjectList>(AList);
  if (!objects || AEntry.isEmpty()) return nullptr;
  // Objects that are no agents are passed over, and the first match in list order wins. Letter
  // case counts here, unlike in ListIndexOfEntry.
  for (TObject* object : objects->Objects()) {
    const ISlotAgent* agent = AsSlotAgent(object);
    if (agent && (AByID ? agent->AgentID() : agent->AgentIdentity()) == AEntry) return object;
  }
  return nullptr;
}

bool ContainsEntry(const QStringList& AEntries, const QString& AEntry) {
  return AEntries.contains(AEntry, Qt::CaseInsensitive);
}

// Storage times are "hh-mm-ss"; read on their own they must not be taken for a date.
bool TryStorageTime(const QString& AText, TDateTime& ATime) {
  // Two or three parts of one or two digits are taken: "09-30" gives 9, 30 and 0 seconds, while
  // the date "2024-01-05" is refused because its first part has four characters. The digit test is
  // needed besides toInt, which would also accept a sign, as in "+5". The ranges of hour, minute
  // and second are left to TryEncodeTime.
  const QStringList parts = AText.trimmed().split(QLatin1Char('-'));
  if (parts.size() < 2 || parts.size() > 3) return false;
  int numbers[3] = {0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts.at(i);
    if (part.isEmpty() || part.size() > 2) return false;
    for (QChar c : part)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    numbers[i] = part.toInt();
  }
  return TryEncodeTime(numbers[0], numbers[1], numbers[2], 0, ATime);
}

QString NoneText() {
  return QStringLiteral("<none>");
}

// Plain counters, read through the static methods of TSlot. The sought count rises in Acquire
// alone, so definitions found by FindMade, Follow or the quick branch of AcquireMade leave it
// unchanged; the difference shows how much the shortcuts save.
quint64 SlotDefinitionsMadeCount = 0;
quint64 SlotDefinitionsSoughtCount = 0;
quint64 SlotExtrasMadeCount = 0;

// One fact of a definition changed to a value: the fact by its place in the definition, the value
// as a text or a number.
struct TSlotFactChange {
  // The byte offset of the field inside TSlotDefinition, as SlotFactPlace measures it. Text or
  // Number is filled depending on the field's type and the other stays at its default, so
  // comparing all three members is enough to tell two changes apart.
  std::size_t Fact{0};
  QString Text;
  double Number{0.0};

  bool operator==(const TSlotFactChange& AOther) const {
    return Fact == AOther.Fact && Number == AOther.Number && Text == AOther.Text;
  }
};

template <class TValue> std::size_t SlotFactPlace(TValue TSlotDefinition::*AFact) {
  // One static object serves to measure the distance from its start to the field. Two different
  // fields lie at different offsets, which makes the offset usable as the identity of a fact.
  static const TSlotDefinition probe;
  return std::size_t(reinterpret_cast<const char*>(&(probe.*AFact)) -
                     reinterpret_cast<const char*>(&probe));
}

template <class TValue>
TSlotFactChange SlotFactChangeOf(TValue TSlotDefinition::*AFact, const TValue& AValue) {
  // Integers and flags are widened to double without loss, since a double holds any 32-bit integer
  // exactly; two different values of one fact therefore stay different here.
  TSlotFactChange change;
  change.Fact = SlotFactPlace(AFact);
  if constexpr (std::is_same_v<TValue, QString>)
    change.Text = AValue;
  else
    change.Number = double(AValue);
  return change;
}

// The definitions in use, each once: a slot made or changed like another takes the other's. A
// definition its last slot left is kept a while: each agent of a class passes through the same
// definitions on the way to its slots' final ones (made, then marked system or unsaved), and
// thousands of agents a download brings would otherwise make and free each of them again. Kept
// ones go once they outnumber those in use.
class TSlotDefinitions {
public:
  static TSlotDefinitions& Instance() {
    // Kept to the very end: slots may be freed during static destruction.
    static auto* definitions = new TSlotDefinitions;
    return *definitions;
  }

  // The definition with these facts but for the initial value, made with AFacts' when there is
  // none yet.
  // ALike, a definition held already, lends its texts' hash when AFacts' texts are its own.
  const TSlotDefinition* Acquire(const TSlotDefinition& AFacts,
                                 const TSlotDefinition* ALike = nullptr) {
    // The initial value is left out of the comparison, so the definition returned may carry
    // another one than AFacts. A caller has to settle its slot's initial value afterwards with
    // SetInitValue. The call takes one reference for the caller, to be given back through Release.
    ++SlotDefinitionsSoughtCount;
    const std::size_t texts =
        ALike && ALike->Name == AFacts.Name && ALike->Caption == AFacts.Caption
            ? NodeOf(ALike)->TextHash
            : TextHashOf(AFacts);
    const std::size_t hash = HashOf(texts, AFacts);
    auto [first, last] = FNodes.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (SameBesidesInitValue(it->second->Facts, AFacts)) {
        // A count of zero means the definition was kept idle; taking it again brings it back into
        // use, so the idle count must fall with it.
        if (it->second->References++ == 0) --FIdle;
        return &it->second->Facts;
      }
    // The node starts with the caller's reference. It lives on the heap and the table stores its
    // address, so the pointers slots hold stay good while the table grows.
    auto* node = new TNode{AFacts, hash, texts, 1};
    FNodes.emplace(hash, node);
    ++SlotDefinitionsMadeCount;
    return &node->Facts;
  }

  // Acquire for a slot made anew at a place of its list. Agents of a class make their slots in the
  // same order from the same texts: the definition last made at the place is most likely the one,
  // and comparing the facts (texts mostly by their buffers) makes sure it is, without hashing them.
  const TSlotDefinition* AcquireMade(const TSlotDefinition& AFacts, int APlace) {
    // Places from 128 on, and negative ones, have no quick entry and take the search by hash.
    if (APlace < 0 || std::size_t(APlace) >= FMade.size()) return Acquire(AFacts);
    // A reference into the array, so that the assignment below replaces what the place remembers.
    // The remembered pointer counts as no reference; it stays usable because nodes are deleted in
    // DropIdle alone, which empties the array first.
    TNode*& made = FMade[std::size_t(APlace)];
    if (made && SameBesidesInitValue(made->Facts, AFacts)) {
      if (made->References++ == 0) --FIdle;
      return &made->Facts;
    }
    const TSlotDefinition* definition = Acquire(AFacts);
    made = NodeOf(definition);
    return definition;
  }

  // The definition last made at the place when it is the one a slot made from these arguments has
  // (as the constructor sets them, the rest left as a new definition has them); nil otherwise.
  // Spares the facts' copy that AcquireMade compares for the slots that thousands of agents make
  // alike.
  const TSlotDefinition* FindMade(const QString& ANameBase, const QString& ACaption, int ADataType,
                                  bool AEditable, int APlace) {
    if (APlace < 0 || std::size_t(APlace) >= FMade.size()) return nullptr;
    TNode* made = FMade[std::size_t(APlace)];
    if (!made) return nullptr;
    const TSlotDefinition& facts = made->Facts;
    // A default definition stands for the facts the constructor does not set. If one of them
    // differs in the remembered definition, for instance because it was marked system, a new slot
    // must not start with it. A fact added to TSlotDefinition has to be compared here too, as the
    // size check in SameBesidesInitValue does not cover this list.
    static const TSlotDefinition fresh;
    if (facts.DataType != ADataType || facts.InitEditable != AEditable ||
        facts.InitSavable != (ADataType != sviSlotDataType_Header) ||
        facts.Instance != fresh.Instance || facts.System != fresh.System ||
        facts.Hidden != fresh.Hidden || facts.Definitional != fresh.Definitional ||
        facts.AllowNA != fresh.AllowNA || facts.NumericMin != fresh.NumericMin ||
        facts.NumericMax != fresh.NumericMax || facts.NumericInc != fresh.NumericInc ||
        !SameText(facts.Name, ANameBase) || !SameText(facts.Caption, ACaption) ||
        !SameText(facts.NameBase, ANameBase) || !SameText(facts.IDNameBase, ANameBase) ||
        !SameText(facts.NameID, fresh.NameID) || !SameText(facts.Section, fresh.Section))
      return nullptr;
    // As in Acquire, the caller receives a reference of its own. The initial value was not
    // compared, and the constructor makes up for that.
    if (made->References++ == 0) --FIdle;
    return &made->Facts;
  }

  // The definition that AFrom's slot reached before by the change, taken for another slot; nil when
  // none did since the last definitions were dropped. Slots of each agent of a class change the
  // same facts the same way, and following the way taken costs no search of every fact.
  const TSlotDefinition* Follow(const TSlotDefinition* AFrom, const TSlotFactChange& AChange) {
    // A way is one earlier change, for example from a definition with System false to the same one
    // with System true. The reference on the target is taken here, before the caller releases the
    // definition it leaves.
    for (const TNode::TWay& way : NodeOf(AFrom)->Ways)
      if (way.Change == AChange) {
        if (way.To->References++ == 0) --FIdle;
        return &way.To->Facts;
      }
    return nullptr;
  }

  // AFrom's slot reached ATo by the change; both are held.
  void Remember(const TSlotDefinition* AFrom, const TSlotFactChange& AChange,
                const TSlotDefinition* ATo) {
    // Ways are plain pointers without a reference. Their targets may fall idle but are not deleted
    // before DropIdle has cleared the ways of every node.
    std::vector<TNode::TWay>& ways = NodeOf(AFrom)->Ways;
    // A few ways from each: a slot's facts change in a fixed order while its agent is made.
    constexpr std::size_t WaysKept = 4;
    // With four ways held, the oldest is removed from the front to make room, which keeps the pass
    // in Follow short.
    if (ways.size() >= WaysKept) ways.erase(ways.begin());
    ways.push_back({AChange, NodeOf(ATo)});
  }

  void Release(const TSlotDefinition* ADefinition) {
    // A slot gives back its reference here and must not read the definition afterwards, since this
    // very call may delete it through DropIdle. Nil is accepted.
    if (!ADefinition) return;
    TNode* node = NodeOf(ADefinition);
    if (--node->References > 0) return;
    ++FIdle;
    // A few hundred are kept whatever the number in use; beyond, the kept ones go once they are
    // as many as those in use, so that dropping them costs a pass over twice as many releases.
    constexpr std::size_t IdleKept = 512;
    // The table's size less the idle count is the number in use. With 600 definitions and 513
    // idle, 87 are in use and the idle ones go; with 2000 and 513 idle, 1487 are in use and they
    // stay.
    if (FIdle > IdleKept && FIdle > FNodes.size() - FIdle) DropIdle();
  }

private:
  // Facts first, so that a definition's address is its node's.
  struct TNode {
    // A change of one fact and the definition it led to.
    struct TWay {
      TSlotFactChange Change;
      TNode* To;
    };
    TSlotDefinition Facts;
    std::size_t Hash;
    // Kept apart from the full hash so that a change of a flag or a limit, which leaves name and
    // caption alone, can reuse it instead of hashing the texts again.
    std::size_t TextHash;
    // The number of slots holding the definition. At zero the node stays in the table and is
    // counted in FIdle.
    int References;
    std::vector<TWay> Ways{};
  };

  static TNode* NodeOf(const TSlotDefinition* ADefinition) {
    // Valid just for a definition that Acquire, AcquireMade, FindMade or Follow returned, because
    // the cast relies on the facts being the first member of a node. A local TSlotDefinition
    // passed here would be read as a node that does not exist.
    return reinterpret_cast<TNode*>(const_cast<TSlotDefinition*>(ADefinition));
  }

  // Field by field, the cheap ones first and no copy: each slot made asks this several times.
  static bool SameBesidesInitValue(const TSlotDefinition& A, const TSlotDefinition& B) {
    // A new fact must be compared below as well.
    static_assert(sizeof(TSlotDefinition) ==
                      7 * sizeof(QString) + 3 * sizeof(double) + 2 * sizeof(qint32) + 8,
                  "compare every fact of a slot definition");
    return A.DataType == B.DataType && A.Instance == B.Instance &&
           A.InitEditable == B.InitEditable && A.InitSavable == B.InitSavable &&
           A.System == B.System && A.Hidden == B.Hidden && A.Definitional == B.Definitional &&
           A.AllowNA == B.AllowNA && A.NumericMin == B.NumericMin && A.NumericMax == B.NumericMax &&
           A.NumericInc == B.NumericInc && SameText(A.Name, B.Name) &&
           SameText(A.Caption, B.Caption) && SameText(A.NameBase, B.NameBase) &&
           SameText(A.IDNameBase, B.IDNameBase) && SameText(A.NameID, B.NameID) &&
           SameText(A.Section, B.Section);
  }

  // Texts of slots made alike mostly share their buffer (a literal, or the text of the definition
  // they were made from): no need to compare them letter by letter.
  static bool SameText(const QString& A, const QString& B) {
    // The size is compared along with the address, since two texts may begin at the same place in
    // memory and end at different ones. Different buffers still get the full comparison, so the
    // shortcut cannot turn equal texts into different ones.
    return (A.constData() == B.constData() && A.size() == B.size()) || A == B;
  }

  // The name and the caption of the texts: the other names mostly repeat the name, and equal
  // definitions still hash alike.
  static std::size_t TextHashOf(const TSlotDefinition& A) {
    return qHashMulti(0, A.Name, A.Caption);
  }
  static std::size_t HashOf(std::size_t ATextHash, const TSlotDefinition& A) {
    // Zero either way: -0.0 and 0.0 are equal limits.
    const auto number = [](double AValue) { return AValue == 0.0 ? 0.0 : AValue; };
    // Starting from the text hash lets Acquire skip the texts. What is hashed is also compared in
    // SameBesidesInitValue, so equal definitions land in the same bucket; name base, section and
    // the like are compared but not hashed.
    return qHashMulti(ATextHash, number(A.NumericMin), number(A.NumericMax), number(A.NumericInc),
                      A.DataType, A.Instance, A.InitEditable, A.InitSavable, A.System, A.Hidden,
                      A.Definitional, A.AllowNA);
  }

  void DropIdle() {
    // A way may lead to a definition dropped here; the ways are found again as slots change.
    for (auto& entry : FNodes)
      entry.second->Ways.clear();
    // The remembered places hold plain pointers as the ways do, so both must be emptied before any
    // node is deleted.
    FMade.fill(nullptr);
    for (auto it = FNodes.begin(); it != FNodes.end();)
      if (it->second->References == 0) {
        // The node is deleted before its table entry, and erase returns the next entry, so the
        // loop steps forward by itself in this branch.
        delete it->second;
        it = FNodes.erase(it);
      } else {
        ++it;
      }
    FIdle = 0;
  }

  // Several definitions may share a hash, hence the multimap and the comparison of facts in
  // Acquire. The table holds every definition made and not yet dropped, idle ones included.
  std::unordered_multimap<std::size_t, TNode*> FNodes;
  // The definition last made anew at each of the first places of a list; emptied as definitions
  // are dropped.
  std::array<TNode*, 128> FMade{};
  // Definitions no slot holds.
  std::size_t FIdle{0};
};

// A value text as its entries give it back; a text without quotes reads back as it is.
QString NormalizedValueText(const QString& AValue) {
  if (AValue.isEmpty()) return {};
  if (!AValue.contains(QLatin1Char('"'))) return AValue;
  return EntriesToValueText(ValueTextToEntries(AValue));
}

// Whether NormalizedInitValue may give another text than it is given for the data type.
bool SlotNormalizesInitValue(int ADataType) {
  // These must be the types that NormalizedInitValue treats specially. Initialize skips
  // normalizing for the others, so a type handled there and left out here would keep an initial
  // value that is not in storage form.
  switch (ADataType) {
  case sviSlotDataType_Date:
  case sviSlotDataType_DateTime:
  case sviSlotDataType_Time:
  case sviSlotDataType_Integer:
  case sviSlotDataType_Float:
    return true;
  default:
    return false;
  }
}

// The initial value in the storage form of its data type.
QString NormalizedInitValue(int ADataType, const QString& AInitValue) {
  const TALTFormatText& alt = ALTFormatText();
  switch (ADataType) {
  case sviSlotDataType_Date:
  case sviSlotDataType_DateTime:
  case sviSlotDataType_Time:
    break;
  case sviSlotDataType_Integer: {
    int value = 0;
    // A valid integer text stays as written, so " 7 " keeps its spaces, while "abc" or a number
    // beyond 32 bits becomes "0".
    return TSlot::TryValueToInteger(AInitValue, value) ? AInitValue : QStringLiteral("0");
  }
  case sviSlotDataType_Float: {
    double value = 0;
    try {
      // Unlike an integer, a float is read and written again, which brings equal numbers to one
      // text. A text that cannot be read becomes the text of zero.
      value = alt.TextToFloat(AInitValue);
    } catch (const EConvertError&) {
      value = 0;
    }
    return alt.FloatToText(value);
  }
  default:
    return AInitValue;
  }
  // The storage forms of dates are fixed, and the last few texts asked for are mostly asked for
  // again: each agent's slots are made, then initialized, and agents made within one second
  // carry the same creation time.
  struct TNormalized {
    int DataType{-1};
    QString Text;
    QString Normalized;
  };
  // Four results per thread, matched by type and text together, because the same text gives
  // different results as a date and as a time. The type of -1 in a fresh entry matches none of the
  // three types that reach this point.
  thread_local std::array<TNormalized, 4> recent;
  thread_local std::size_t next = 0;
  for (const TNormalized& entry : recent)
    if (entry.DataType == ADataType && entry.Text == AInitValue) return entry.Normalized;
  QString normalized;
  if (ADataType == sviSlotDataType_Date)
    normalized = alt.DateToText(TSlot::ValueToDate(AInitValue));
  else if (ADataType == sviSlotDataType_DateTime)
    normalized = alt.DateTimeToText(TSlot::ValueToDateTime(AInitValue));
  else
    normalized = alt.TimeToText(TSlot::ValueToTime(AInitValue));
  recent[next] = {ADataType, AInitValue, normalized};
  // The places are filled in turn, 0, 1, 2, 3 and then 0 again, so the oldest result is the one
  // replaced.
  next = (next + 1) % recent.size();
  return normalized;
}

// The first place of each entry of a long value text, by its case-folded form. Thousands of
// agents each ask a check list whether they are checked: a pass over the text per question would
// grow with the square of their number. Made again for another text; the copy kept with it holds
// the text's buffer, so the same buffer means the same text.
qsizetype IndexOfLongValueEntry(const QString& AValue, const QString& AEntry) {
  thread_local struct {
    QString Value;
    QHash<QString, qsizetype> Places;
  } cache;
  if (cache.Value.constData() != AValue.constData() || cache.Value.size() != AValue.size()) {
    cache.Value = AValue;
    cache.Places.clear();
    // Without quotes a split at the commas gives the same entries as the pass in
    // IndexOfValueEntry, so a text gets the same places on either side of the length limit.
    const QStringList entries = AValue.contains(QLatin1Char('"')) ? ValueTextToEntries(AValue)
                                                                  : AValue.split(QLatin1Char(','));
    cache.Places.reserve(entries.size());
    // Going backwards lets an earlier entry overwrite a later one of the same folded form: for
    // "a,b,A" the key "a" first gets place 2 and ends with 0, the first place, as the short search
    // would find it.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
      cache.Places.insert(entries.at(i).toCaseFolded(), i);
  }
  return cache.Places.value(AEntry.toCaseFolded(), -1);
}

// The place of an entry among the entries of a value text, letter case ignored; -1 when absent.
qsizetype IndexOfValueEntry(const QString& AValue, const QString& AEntry) {
  // Below this length a pass over the text costs less than keeping its places.
  constexpr qsizetype LongValueText = 512;
  if (AValue.size() >= LongValueText) return IndexOfLongValueEntry(AValue, AEntry);
  if (AValue.contains(QLatin1Char('"'))) {
    // Quoted entries may contain commas, so the text has to be taken apart by the entry reader
    // before its places can be counted.
    const QStringList entries = ValueTextToEntries(AValue);
    for (qsizetype i = 0; i < entries.size(); ++i)
      if (entries.at(i).compare(AEntry, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  if (AValue.isEmpty()) return -1;
  // Without quotes every comma separates, and a trailing comma ends in an empty entry.
  qsizetype index = 0;
  // For "a,b," and the entry "b" the first comma is at 1 and "a" does not match; the next part
  // runs from 2 to the comma at 3, matches, and 1 is returned. The place must agree with the order
  // of Entries(), because SetEntryChecked removes by it.
  qsizetype start = 0;
  for (;;) {
    const qsizetype comma = AValue.indexOf(QLatin1Char(','), start);
    const QStringView entry =
        QStringView(AValue).mid(start, (comma < 0 ? AValue.size() : comma) - start);
    if (entry.compare(AEntry, Qt::CaseInsensitive) == 0) return index;
    if (comma < 0) return -1;
    start = comma + 1;
    ++index;
  }
}

} // namespace

ISlotAgent* AsSlotAgent(const TObject* AObject) {
  return const_cast<ISlotAgent*>(CachedCast<const ISlotAgent>(AObject));
}

int MonthToQuarter(int AMonth) {
  // Integer division puts three months in a quarter: May gives (5 - 1) / 3 + 1 = 2. A month
  // outside 1 to 12 gives 0.
  return AMonth >= 1 && AMonth <= 12 ? (AMonth - 1) / 3 + 1 : 0;
}

// ---- construction ----

struct TSlot::TExtras {
  // The parts few slots need, made together on first use so that a plain slot stays small. The two
  // objects are made by Values and ValueListObject, the texts are filled when a state can no
  // longer refer to a value stored elsewhere.
  std::unique_ptr<TSlotValues> Values;
  std::unique_ptr<TListObject> ListObject;
  // Where the state says InitOwn.
  QString InitValue;
  // Where the state says PastOwn.
  QString AnteValue;
  QString RegistryValue;
};

TSlot::TExtras& TSlot::Extras() const {
  // Called from const methods as well, so merely asking for Values() or ValueListObject() makes
  // the extras. Code that only wants to look at them tests FExtras instead.
  if (!FExtras) {
    FExtras = std::make_unique<TExtras>();
    ++SlotExtrasMadeCount;
  }
  return *FExtras;
}

TSlot::TSlot(TSlotList* AOwner, const QString& ANameBase, const QString& ACaption, int ADataType,
             const QString& AInitValue, TObject* AList, bool AEditable)
    : FOwner(AOwner), FIndex(AOwner ? int(AOwner->Count()) : 0) {
  // Normalized before the definition is sought, so that the comparison with the shared initial
  // value below is made between storage forms.
  QString initValue = NormalizedInitValue(ADataType, AInitValue);
  // FIndex is the owner's count at this moment, the place the slot would get at the end of the
  // list. Agents making their slots in the same order therefore ask for the same places.
  FDefinition =
      TSlotDefinitions::Instance().FindMade(ANameBase, ACaption, ADataType, AEditable, FIndex);
  if (!FDefinition) {
    TSlotDefinition definition;
    definition.Name = ANameBase;
    definition.NameBase = ANameBase;
    definition.IDNameBase = ANameBase;
    definition.Caption = ACaption;
    definition.DataType = ADataType;
    definition.InitEditable = AEditable;
    definition.InitSavable = ADataType != sviSlotDataType_Header;
    // Used only if this definition turns out to be new. An existing one with the same facts keeps
    // the initial value it was made with.
    definition.InitValue = initValue;
    FDefinition = TSlotDefinitions::Instance().AcquireMade(definition, FIndex);
  }
  // The list is set before the initial value is applied, because an ordered list is arranged by
  // that value in ApplyInitValue.
  SetValueList(AList);
  PrepareStringList();
  // An initial value of its own (each agent of a class makes the slot with its record's) is the
  // value the slot starts with: held as the value, not beside it.
  if (initValue != FDefinition->InitValue) StoreValue(initValue);
  // With a shared initial value of "5" and "7" for this slot, "7" was just stored as the value, so
  // the state becomes InitSame and no extras are made. With "5" the state is InitShared and
  // ApplyInitValue below fills the still empty value.
  SetInitValue(initValue);
  ApplyInitValue(true);
  // The previous value starts as the initial one, so a new slot shows no difference between the
  // two. Nothing was told to handlers up to here.
  SetPastValue(false, InitValue());
}

// Delegates for the arguments the main constructor takes and copies the rest in the body.
// Caption() goes through the source list's caption handler, so the copy receives the text that
// handler gives. A nil source makes an empty, editable text slot.
TSlot::TSlot(TSlotList* AOwner, const TSlot* ASlot)
    : TSlot(AOwner, ASlot ? ASlot->NameBase() : QString(), ASlot ? ASlot->Caption() : QString(),
            ASlot ? ASlot->DataType() : sviSlotDataType_Text,
            ASlot ? ASlot->InitValue() : QString(), ASlot ? ASlot->ValueList() : nullptr,
            ASlot ? ASlot->InitEditable() : true) {
  if (!ASlot) return;
  const TSlotDefinition& source = *ASlot->FDefinition;
  // The facts the constructor did not receive are gathered in one copy and applied at once, so the
  // slot moves to its final definition in a single search.
  TSlotDefinition definition = *FDefinition;
  definition.AllowNA = source.AllowNA;
  definition.Definitional = source.Definitional;
  definition.Name = source.Name;
  definition.NameBase = source.NameBase;
  definition.Instance = source.Instance;
  definition.IDNameBase = source.IDNameBase;
  definition.NameID = source.NameID;
  definition.System = source.System;
  definition.Hidden = source.Hidden;
  definition.InitSavable = source.InitSavable;
  definition.Section = source.Section;
  definition.NumericInc = source.NumericInc;
  definition.NumericMax = source.NumericMax;
  definition.NumericMin = source.NumericMin;
  Redefine(definition);
  FBlock = ASlot->FBlock;
  FExpanded = ASlot->Expanded();
  FGroupChildIndex = ASlot->FGroupChildIndex;
  // Sought in the copy's own list: the copy gets that list's master, or becomes master itself if
  // there is none. For a negative index the child index copied above stays.
  SetGroupIndex(ASlot->FGroupIndex);
  // The previous value goes in before the value. StoreValue then keeps it right, as it does the
  // initial value; the other order would work against the constructor's value. Handlers are not
  // told.
  SetPastValue(false, ASlot->AnteValue());
  StoreValue(ASlot->FValue);
}

TSlot::~TSlot() {
  TSlotDefinitions::Instance().Release(FDefinition);
}

quint64 TSlot::DefinitionsMade() {
  return SlotDefinitionsMadeCount;
}

quint64 TSlot::DefinitionsSought() {
  return SlotDefinitionsSoughtCount;
}

quint64 TSlot::ExtrasMade() {
  return SlotExtrasMadeCount;
}

// Moves the slot to the definition with the given facts while its initial value stays the same.
// The initial value is read first, since a shared one lives in the definition being left.
void TSlot::Redefine(const TSlotDefinition& ADefinition) {
  if (*FDefinition == ADefinition) return;
  const QString init = InitValue();
  const TSlotDefinition* previous = FDefinition;
  // The new definition is acquired before the old one is released: the old one lends its text hash
  // and is still compared by name below.
  FDefinition = TSlotDefinitions::Instance().Acquire(ADefinition, previous);
  if (FOwner &&
      (FDefinition->NameBase != previous->NameBase || FDefinition->Name != previous->Name ||
       FDefinition->Instance != previous->Instance))
    FOwner->ForgetBaseCounts();
  TSlotDefinitions::Instance().Release(previous);
  // Weighed again against the new definition, whose initial value may be another: a value that was
  // shared may now need to be held by the slot, or the other way round.
  SetInitValue(init);
}

QString TSlot::InitValue() const {
  // InitSame reads the present value, InitOwn the text in the extras and the remaining state the
  // shared one. InitOwn implies that the extras exist, because the places that set it fill them
  // first.
  switch (FInitState) {
  case InitSame:
    return FValue;
  case InitOwn:
    return FExtras->InitValue;
  default:
    return FDefinition->InitValue;
  }
}

void TSlot::SetInitValue(const QString& AValue) {
  // The cheapest way to hold the text is chosen: shared with the definition if equal, else the
  // slot's own value if equal, and a text of its own only as a last resort.
  TInitState state = InitOwn;
  if (AValue == FDefinition->InitValue)
    state = InitShared;
  else if (AValue == FValue)
    state = InitSame;
  if (state == InitOwn) {
    const QString value = AValue;
    Extras().InitValue = value;
  } else if (FExtras) {
    // A text left from an earlier state is emptied, so the extras hold no copy that is no longer
    // read.
    FExtras->InitValue = QString();
  }
  FInitState = state;
}

void TSlot::StoreValue(const QString& AValue) {
  // Only a list's value is a list text; any other value (a typed text with quotes among them)
  // is kept exactly as given.
  const int type = DataType();
  const QString value = type == sviSlotDataType_CheckList || type == sviSlotDataType_OrderedList
                            ? NormalizedValueText(AValue)
                            : AValue;
  // Must run while FValue still holds the old text, since a past value in the state PastSame is
  // nothing but that text.
  KeepPastValues(value);
  // An initial value that was the value stays behind.
  if (FInitState == InitSame && value != FValue) {
    // An example: initial value and value are both "7" and the value becomes "9". Then "7" moves
    // to the extras and InitValue() still answers "7"; without this step it would answer "9".
    Extras().InitValue = FValue;
    FInitState = InitOwn;
  }
  FValue = value;
  // The entry list, once made, follows the value here. This is one reason why FValue must not be
  // set directly.
  if (FExtras && FExtras->Values) FExtras->Values->SetValue(FValue);
}

QString TSlot::PastValue(bool ARegistry) const {
  // FRegistryState belongs to the value last read from or written to the registry, FAnteState to
  // the one before the last change. The remaining state stands for an empty text, which needs no
  // storage.
  switch (ARegistry ? FRegistryState : FAnteState) {
  case PastSame:
    return FValue;
  case PastOwn:
    return ARegistry ? FExtras->RegistryValue : FExtras->AnteValue;
  default:
    return {};
  }
}

void TSlot::SetPastValue(bool ARegistry, const QString& AValue) {
  // Equality with the present value is tested before emptiness, so an empty past value beside an
  // empty value counts as PastSame. RegistryModified relies on that state meaning no change.
  TPastState state = PastOwn;
  if (AValue == FValue)
    state = PastSame;
  else if (AValue.isEmpty())
    state = PastEmpty;
  if (state == PastOwn)
    (ARegistry ? Extras().RegistryValue : Extras().AnteValue) = AValue;
  else if (FExtras)
    (ARegistry ? FExtras->RegistryValue : FExtras->AnteValue) = QString();
  if (ARegistry)
    FRegistryState = state;
  else
    FAnteState = state;
}

// Brings both past values through a change of the value. From "a" to "b", a PastSame text "a" is
// moved to the extras as PastOwn; going back to "a" finds it equal to the new value, returns to
// PastSame and clears the copy.
void TSlot::KeepPastValues(const QString& ANewValue) {
  for (const bool registry : {false, true}) {
    quint8 state = registry ? FRegistryState : FAnteState;
    QString* own = FExtras ? (registry ? &FExtras->RegistryValue : &FExtras->AnteValue) : nullptr;
    if (state == PastSame) {
      // The text does not change, so the state still tells the truth.
      if (ANewValue == FValue) continue;
      // The present value stays behind as the past one.
      if (FValue.isEmpty()) {
        state = PastEmpty;
      } else {
        (registry ? Extras().RegistryValue : Extras().AnteValue) = FValue;
        state = PastOwn;
      }
    } else if (PastValue(registry) == ANewValue) {
      state = PastSame;
      if (own) own->clear();
    } else {
      continue;
    }
    if (registry)
      FRegistryState = state;
    else
      FAnteState = state;
  }
}

TSlotValues* TSlot::Values() const {
  TExtras& extras = Extras();
  // Filled from the value when first asked for; afterwards StoreValue keeps it in step. The slot
  // owns the object, so the pointer lives no longer than the slot.
  if (!extras.Values) {
    extras.Values = std::make_unique<TSlotValues>(const_cast<TSlot*>(this));
    extras.Values->SetValue(FValue);
  }
  return extras.Values.get();
}

TListObject* TSlot::ValueListObject() const {
  TExtras& extras = Extras();
  if (!extras.ListObject) {
    extras.ListObject = std::make_unique<TListObject>();
    // Takes the list of the moment. SetValueList passes later lists on to the wrapper, so it need
    // not be made again.
    extras.ListObject->SetList(FValueList);
  }
  return extras.ListObject.get();
}

void TSlot::SetValueList(TObject* AList) {
  FValueList = AList;
  // The kind of the list is worked out once, because the accessors ask for it often and
  // ListValueType needs several casts. The static casts by kind rest on this field, so list and
  // kind must be set together.
  FValueListType = qint8(ListValueType(AList));
  if (FExtras && FExtras->ListObject) FExtras->ListObject->SetList(AList);
}

void TSlot::PrepareStringList() {
  // Changes the string list that was passed in, not a copy, so other users of that list see the
  // same delimiter and quote settings.
  if (TSafeStringList* list = StringValueList()) {
    list->SetDelimiter(QLatin1Char(','));
    list->SetQuoteChar(QLatin1Char('"'));
    list->SetStrictDelimiter(true);
  }
}

void TSlot::AdoptContent(const TSlot* ASrcSlot) {
  if (!ASrcSlot) return;
  // Type, limits and step come over; names, caption and flags stay the slot's own. The value
  // follows last, when type and list already fit it, and its handlers see the finished slot.
  TSlotDefinition definition = *FDefinition;
  definition.DataType = ASrcSlot->DataType();
  definition.NumericMin = ASrcSlot->NumericMin();
  definition.NumericMax = ASrcSlot->NumericMax();
  definition.NumericInc = ASrcSlot->NumericInc();
  Redefine(definition);
  SetValueList(ASrcSlot->ValueList());
  SetValue(ASrcSlot->Value());
}

void TSlot::AdoptValue(const TSlot* ASrcSlot) {
  if (ASrcSlot) SetValue(ASrcSlot->Value());
}

void TSlot::AdoptValue(const TSlot* ASrcSlot, bool ALogicOff) {
  // Tested before LogicOff: with no source there is no SetValue to switch the logic on again, and
  // the next unrelated change would go without it.
  if (!ASrcSlot) return;
  if (ALogicOff) LogicOff();
  SetValue(ASrcSlot->Value());
}

void TSlot::AdoptValue(const ISlotAgent* AAgent) {
  const TSlotList* slotList = AAgent ? AAgent->AgentSlots() : nullptr;
  // The source is the other agent's slot of the same name. A missing agent, list or slot leads to
  // nil, which leaves the value as it is.
  AdoptValue(slotList ? slotList->GetSlotByName(Name()) : nullptr);
}

void TSlot::AdoptValue(const ISlotAgent* AAgent, bool ALogicOff) {
  const TSlotList* slotList = AAgent ? AAgent->AgentSlots() : nullptr;
  AdoptValue(slotList ? slotList->GetSlotByName(Name()) : nullptr, ALogicOff);
}

void TSlot::AdoptExpansion(const TSlot* ASrcSlot) {
  if (ASrcSlot) SetExpanded(ASrcSlot->Expanded());
}

// ---- value ----

void TSlot::SetValue(const QString& AValue) {
  const bool differs = FValue != AValue;
  // The previous value is renewed even if the text stays the same, so after setting an equal value
  // AnteValue() equals Value(). It must happen before StoreValue, which then moves the text aside.
  SetPastValue(false, FValue);
  StoreValue(AValue);
  if (differs) ValueChanged();
  // Set again after every call, whether or not the value changed. LogicOff therefore holds for
  // exactly one SetValue and is called right before it.
  FExecuteLogic = true;
}

void TSlot::ValueChanged() {
  FModifiedAfterReset = true;
  // The block reads the slot ahead of the handlers, so they find its state already matching the
  // new value.
  if (FBlock && IsALTSlot()) FBlock->ReadSlot(this);
  if (!FOwner || FRetired) return;
  // The handlers may make the list's slots again, this one among them.
  TSlotList* owner = FOwner;
  // While the count is raised, a slot taken out of the list is kept instead of freed, so this
  // object may still be used after a handler returns. FRetired is tested again between the steps,
  // as a slot that left the list is not to be told further.
  owner->BeginSlotChange();
  owner->SlotValueChangedBasic(this);
  if (!FRetired) owner->SlotValueChangedSync(this);
  if (FExecuteLogic && !FRetired) owner->SlotValueChangedLogic(this);
  owner->EndSlotChange();
}

void TSlot::Initialize(bool ANotifyOff) {
  // Every slot of every agent is initialized as the agent is built: a shared initial value of a
  // type whose values are kept as written stays shared, with nothing to normalize or compare.
  if (FInitState == InitShared && !SlotNormalizesInitValue(DataType())) {
    if (FExtras) FExtras->InitValue = QString();
    ApplyInitValue(ANotifyOff);
    return;
  }
  // Reached for dates, times and numbers, and for slots with an initial value other than the
  // shared one. Normalizing can turn the text into the shared one or the value, so the state is
  // chosen anew.
  SetInitValue(NormalizedInitValue(DataType(), InitValue()));
  ApplyInitValue(ANotifyOff);
}

void TSlot::ApplyInitValue(bool ANotifyOff) {
  // The list is arranged even if the value already equals the initial one, because the list's
  // order may have changed since. Handlers hear of it only when the value differs and notification
  // is wanted.
  const QString init = InitValue();
  if (DataType() == sviSlotDataType_OrderedList && HasValueList() && !init.isEmpty())
    ReorderValueList(init);
  if (FValue != init) {
    StoreValue(init);
    if (!ANotifyOff) ValueChanged();
  }
}

void TSlot::ReorderValueList(const QString& AEntries) {
  TObject* list = ValueList();
  // A string list is emptied and refilled, so afterwards it holds just the given entries. Record
  // and agent lists keep their objects and are merely sorted by the IDs in the text.
  switch (FValueListType) {
  case vltStringList: {
    auto* strings = static_cast<TSafeStringList*>(list);
    strings->Clear();
    strings->AddStrings(ValueTextToEntries(AEntries));
    break;
  }
  case vltRecordList:
    static_cast<TRecordList*>(list)->SortByIDList(AEntries);
    break;
  case vltAgentList:
  case vltUniformAgentList:
    AsAgentList(list)->SortByIDList(AEntries);
    break;
  default:
    break;
  }
}

void TSlot::Reinitialize(const QString& AInitValue, bool ANotifyOff) {
  // The text may be in any form the type can read; Initialize brings it to storage form before it
  // becomes the value.
  SetInitValue(AInitValue);
  Initialize(ANotifyOff);
}

void TSlot::Reset() {
  // Makes the present value the point of comparison. The value, the initial value and the registry
  // value stay as they are, and no handler is told.
  SetPastValue(false, FValue);
  FModifiedAfterReset = false;
}

void TSlot::Clear(bool ALogicOff) {
  if (ALogicOff) LogicOff();
  SetValue(QString());
}

void TSlot::Invalidate(bool ALogicOff) {
  if (ALogicOff) LogicOff();
  // Stores the text for a value not available, which IsValidValue refuses when no handler decides
  // otherwise.
  SetValue(SlotNAText());
}

void TSlot::Invert(bool ALogicOff) {
  // Other types return before LogicOff, so the logic is not left switched off for a later change.
  if (DataType() != sviSlotDataType_Boolean) return;
  if (ALogicOff) LogicOff();
  SetVBoolean(!VBoolean());
}

void TSlot::ReadRegistry(const QString& AValue) {
  if (!Savable()) return;
  // The saved text is noted before the value is set. Storing the same text then turns the registry
  // state to PastSame, so RegistryModified() answers false right after reading.
  SetPastValue(true, AValue);
  SetValue(AValue);
  if (DataType() == sviSlotDataType_OrderedList)
    if (TSafeStringList* list = StringValueList()) {
      // The saved text carries the user's order, so a string list is rebuilt from it. This comes
      // after SetValue because Entries() reads the new value.
      list->Clear();
      list->AddStrings(Entries());
    }
}

bool TSlot::RegistryModified() const {
  // The state is a quick way out; the texts are compared because a registry value with a state of
  // its own is not proof of a difference by itself.
  return Savable() && FRegistryState != PastSame && Value() != RegistryValue();
}

QString TSlot::AnteValue() const {
  return PastValue(false);
}

QString TSlot::RegistryValue() const {
  return PastValue(true);
}

void TSlot::SetRegistryValue(const QString& AValue) {
  SetPastValue(true, AValue);
}

bool TSlot::Equals(const TSlot* ASlot) const {
  return ASlot && ASlot->DataType() == DataType() && ASlot->Value() == Value();
}

bool TSlot::IsDate() const {
  const TALTFormatText& alt = ALTFormatText();
  // Reads the text as a date and writes it back: only a text already in storage form survives the
  // round trip, so a date in any other spelling answers false.
  return alt.DateToText(alt.TextToDate(Value())) == Value();
}

// ---- typed access ----

bool TSlot::TryValueToInteger(const QString& AValue, int& AInteger) {
  bool ok = false;
  // Read with 64 bits first, so that "2147483648" is recognized as too large instead of being cut
  // off. On failure AInteger is left untouched, which lets callers preset a default.
  const qlonglong value = AValue.trimmed().toLongLong(&ok);
  if (!ok || value < std::numeric_limits<qint32>::min() ||
      value > std::numeric_limits<qint32>::max())
    return false;
  AInteger = int(value);
  return true;
}

int TSlot::VIDInt() const {
  return ValueToIDInt(Value());
}

int TSlot::VInteger() const {
  // A boolean may be stored as "yes" or "true", which are no integer texts and would read as 0
  // without this case.
  if (DataType() == sviSlotDataType_Boolean) return BoolToInteger(VBoolean());
  return ValueToInteger(Value());
}

double TSlot::VFloat() const {
  try {
    return ALTFormatText().TextToFloat(Value());
  } catch (const EConvertError&) {
    return 0;
  }
}

void TSlot::SetVFloat(double AValue) {
  SetValue(ALTFormatText().FloatToText(AValue));
}

QString TSlot::VNumericText() const {
  if (DataType() == sviSlotDataType_Float) return GUIFormatText().FloatToText(VFloat());
  return Value();
}

QString TSlot::VFloatToText(QChar ADecimalSeparator) const {
  return FormatFloatGeneral(VFloat(), 15, 0, ADecimalSeparator);
}

QChar TSlot::VChar() const {
  const QString value = Value();
  return value.isEmpty() ? QChar(0) : value.at(0);
}

void TSlot::SetVDate(TDateTime AValue) {
  SetValue(ALTFormatText().DateToText(AValue));
}

void TSlot::SetVDateTime(TDateTime AValue) {
  SetValue(ALTFormatText().DateTimeToText(AValue));
}

void TSlot::SetVTime(TDateTime AValue) {
  SetValue(ALTFormatText().TimeToText(AValue));
}

QString TSlot::VDateYearQuarter() const {
  // The range test that follows is written as a negation so that NaN, which fails every
  // comparison, is refused as well. A date in November 2023 gives "2023-Q4", since (11 - 1) / 3 +
  // 1 is 4.
  const TDateTime date = VDate();
  // Beyond the years 1..9999 there is nothing to decode.
  if (!(date >= -693593.0 && date < 2958466.0)) return QStringLiteral("NA");
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  if (month < 1) return QStringLiteral("NA");
  return QString::number(year) + QLatin1String("-Q") + QString::number(MonthToQuarter(month));
}

namespace {
bool EndsWithSeparator(const QString& APath) {
  return APath.endsWith(QLatin1Char('/')) || APath.endsWith(QLatin1Char('\\'));
}
// One trailing separator goes; the root "/" stays, or the folder would vanish.
QString WithoutTrailingSeparator(const QString& APath) {
  // "data/" becomes "data", while a lone "/" is kept by the length test. Just one separator is
  // removed, so "data//" keeps one.
  if (APath.size() > 1 && EndsWithSeparator(APath)) return APath.left(APath.size() - 1);
  if (APath == QLatin1String("\\")) return QString();
  return APath;
}
} // namespace

QString TSlot::VFolder() const {
  return WithoutTrailingSeparator(Value());
}

void TSlot::SetVFolder(const QString& AValue) {
  SetValue(WithoutTrailingSeparator(AValue));
}

QString TSlot::VFilePath() const {
  const QString value = Value();
  // An empty path stays empty; with a separator added it would name the root folder.
  if (value.isEmpty() || EndsWithSeparator(value)) return value;
  return value + QLatin1Char('/');
}

int TSlot::VExcelColIndex() const {
  return TExcel2007::ColNameToIndex(Value());
}

void TSlot::SetVExcelColIndex(int AValue) {
  SetValue(TExcel2007::ColIndexToName(AValue));
}

void TSlot::SetVValueObject(const TValueObject* AValue) {
  if (!AValue || AValue->Invalid())
    SetValue(SlotNAText());
  else
    SetVFloat(AValue->Value());
}

TRecord* TSlot::VRecord() const {
  const TRecordList* records = RecordValueList();
  return records ? records->GetByID(Value()) : nullptr;
}

void TSlot::SetVRecord(const TRecord* ARecord) {
  SetValue(ARecord ? ARecord->ID() : QString());
}

TObject* TSlot::AgentByEntry(const QString& AEntry) const {
  // An entry means an agent ID where the list is uniform and an identity otherwise. SetVAgent and
  // ListEntry write by the same rule, and the three must be changed together.
  if (TSafeObjectList* uniform = UniformAgentValueList())
    return FindListAgent(uniform, AEntry, true);
  IAgentDirectory* directory = Directory();
  return directory && !AEntry.isEmpty() ? directory->AgentByIdentity(AEntry) : nullptr;
}

TObject* TSlot::VAgent() const {
  return AgentByEntry(Value());
}

void TSlot::SetVAgent(const TObject* AAgent) {
  const ISlotAgent* agent = AsSlotAgent(AAgent);
  if (!agent) {
    SetValue(QString());
    return;
  }
  if (TSafeObjectList* uniform = UniformAgentValueList()) {
    // An agent the list does not accept clears the value instead of storing an ID that could not
    // be found again.
    SetValue(AsAgentList(uniform)->IsAcceptableAgent(AAgent) ? agent->AgentID() : QString());
    return;
  }
  SetValue(agent->AgentIdentity());
}

TObject* TSlot::VObject() const {
  if (DataType() != sviSlotDataType_SelectList) return nullptr;
  TObject* list = ValueList();
  // FValueListType tells which static cast is right. Strings are found through ValueIndex,
  // ignoring letter case; agents are matched exactly by identity or, in a uniform list, by ID.
  switch (FValueListType) {
  case vltStringList:
    return static_cast<TSafeStringList*>(list)->SafeObjects(ValueIndex());
  case vltRecordList:
    return static_cast<TRecordList*>(list)->GetByID(Value());
  case vltAgentList:
    return FindListAgent(list, Value(), false);
  case vltUniformAgentList:
    return FindListAgent(list, Value(), true);
  default:
    return nullptr;
  }
}

int TSlot::ValueIndex() const {
  if (DataType() != sviSlotDataType_SelectList) return -1;
  return ListIndexOfEntry(ValueList(), Value());
}

void TSlot::SetValueIndex(int AValueIndex) {
  // An index outside the list clears the value.
  SetValue(IsValidValueIndex(AValueIndex) ? ListEntry(ValueList(), AValueIndex) : QString());
}

// ---- class-level conversions ----

bool TSlot::ValueToBool(const QString& AValue) {
  return AValue == QLatin1String("1") ||
         AValue.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
         AValue.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

int TSlot::ValueToInteger(const QString& AValue) {
  int value = 0;
  // Text that is no integer counts as 0 here, and as -1 in ValueToIDInt, where 0 may be a real ID.
  return TryValueToInteger(AValue, value) ? value : 0;
}

int TSlot::ValueToIDInt(const QString& AValue) {
  int value = 0;
  return TryValueToInteger(AValue, value) ? value : -1;
}

TDateTime TSlot::ValueToDate(const QString& AValue) {
  return ALTFormatText().TextToDate(AValue);
}

TDateTime TSlot::ValueToDateTime(const QString& AValue) {
  return ALTFormatText().TextToDateTime(AValue);
}

TDateTime TSlot::ValueToTime(const QString& AValue) {
  TDateTime time = 0;
  // The storage form is tried first; other spellings go to the general reader.
  if (TryStorageTime(AValue, time)) return time;
  return ALTFormatText().TextToTime(AValue);
}

TObject* TSlot::ValueSourceToList(TObject* AValueSource) {
  // A record store is replaced by its record list, so callers may pass either. Anything else is
  // taken as the list itself.
  if (auto* store = CachedCast<IRecordStore>(AValueSource)) return store->Records();
  return AValueSource;
}

int TSlot::ListValueType(const TObject* AList) {
  if (!AList) return vltNone;
  // An agent list is tested last and needs a further question, since uniform lists use IDs as
  // entries and mixed ones identities.
  if (CachedCast<const TSafeStringList>(AList)) return vltStringList;
  if (CachedCast<const TRecordList>(AList)) return vltRecordList;
  if (const ISlotAgentList* agents = AsAgentList(AList))
    return agents->IsUniformAgentList() ? vltUniformAgentList : vltAgentList;
  return vltNone;
}

int TSlot::ListCount(const TObject* AList) {
  if (const auto* objects = CachedCast<const TSafeObjectList>(AList)) return int(objects->Count());
  if (const auto* strings = CachedCast<const TSafeStringList>(AList)) return int(strings->Count());
  return 0;
}

QString TSlot::ListEntry(const TObject* AList, int AIndex) {
  // The entry is the text a slot value holds for a list item: the string itself, a record's ID, an
  // agent's ID in a uniform list and its identity in another. An index out of range or an item of
  // the wrong kind gives an empty text.
  if (AIndex < 0 || AIndex >= ListCount(AList)) return {};
  switch (ListValueType(AList)) {
  case vltStringList:
    return static_cast<const TSafeStringList*>(AList)->Strings(AIndex);
  case vltRecordList: {
    const TRecord* record = static_cast<const TRecordList*>(AList)->Records(AIndex);
    return record ? record->ID() : QString();
  }
  case vltAgentList:
  case vltUniformAgentList: {
    const ISlotAgent* agent =
        AsSlotAgent(static_cast<const TSafeObjectList*>(AList)->SafeObjects(AIndex));
    if (!agent) return {};
    return ListValueType(AList) == vltUniformAgentList ? agent->AgentID() : agent->AgentIdentity();
  }
  default:
    return {};
  }
}

int TSlot::ListIndexOfEntry(const TObject* AList, const QString& AEntry) {
  // An empty entry counts as absent even if the list contains an empty string. The search is
  // linear and asks ListEntry for each item, so it is costly inside a loop over a long list.
  if (!AList || AEntry.isEmpty()) return -1;
  const int count = ListCount(AList);
  for (int i = 0; i < count; ++i)
    if (ListEntry(AList, i).compare(AEntry, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TSlot::CheckAllList(const TObject* AList) {
  QStringList entries;
  const int count = ListCount(AList);
  // Takes every item without asking whether it is valid for a slot, unlike CheckAll.
  for (int i = 0; i < count; ++i)
    entries << ListEntry(AList, i);
  return EntriesToValueText(entries);
}

void TSlot::CheckRecordListByID(const TRecordList* ARecordList, const QString& AID,
                                QString& AValue) {
  // AValue is extended in place, at the end, and stays as it is when the record does not exist or
  // its ID is already there in any letter case.
  if (!ARecordList || !ARecordList->GetByID(AID)) return;
  QStringList entries = ValueTextToEntries(AValue);
  if (ContainsEntry(entries, AID)) return;
  entries << AID;
  AValue = EntriesToValueText(entries);
}

void TSlot::CheckRecordListByIDInt(const TRecordList* ARecordList, int AID, QString& AValue) {
  CheckRecordListByID(ARecordList, QString::number(AID), AValue);
}

QString TSlot::BooleanToValueText(bool AValue) const {
  // The list's first text stands for false and its second for true, so it needs at least two.
  // SlotTextToValue goes the other way by returning the position of the text.
  if (VLCount() >= 2) return VLStrings(AValue ? 1 : 0);
  return AValue ? QStringLiteral("yes") : QStringLiteral("no");
}

// ---- value list ----

bool TSlot::HasObjectValueList() const {
  const int type = ValueListType();
  return type == vltRecordList || type == vltAgentList || type == vltUniformAgentList;
}

TSafeStringList* TSlot::StringValueList() const {
  // Like the accessors below, answers nil when the list is of another kind, so callers can test
  // the pointer instead of the kind.
  return HasStringValueList() ? static_cast<TSafeStringList*>(ValueList()) : nullptr;
}

TRecordList* TSlot::RecordValueList() const {
  return ValueListType() == vltRecordList ? static_cast<TRecordList*>(ValueList()) : nullptr;
}

TSafeObjectList* TSlot::AgentValueList() const {
  const int type = ValueListType();
  return type == vltAgentList || type == vltUniformAgentList
             ? static_cast<TSafeObjectList*>(ValueList())
             : nullptr;
}

TSafeObjectList* TSlot::UniformAgentValueList() const {
  return ValueListType() == vltUniformAgentList ? static_cast<TSafeObjectList*>(ValueList())
                                                : nullptr;
}

QString TSlot::VLStrings(int AValueIndex) const {
  TObject* list = ValueList();
  if (!list || !IsValidValueIndex(AValueIndex)) return SlotNAText();
  QString text;
  switch (FValueListType) {
  case vltStringList:
    text = static_cast<TSafeStringList*>(list)->Strings(AValueIndex);
    break;
  case vltRecordList:
    if (const TRecord* record = static_cast<TRecordList*>(list)->Records(AValueIndex))
      text = record->Caption();
    break;
  case vltAgentList:
  case vltUniformAgentList:
    if (const ISlotAgent* agent =
            AsSlotAgent(static_cast<TSafeObjectList*>(list)->SafeObjects(AValueIndex)))
      text = agent->AgentName();
    break;
  default:
    break;
  }
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetVLString()) {
      // The handler starts with the list's own text and may replace it; if it leaves an empty
      // text, the list's own stays.
      QString replacement = text;
      handler(const_cast<TSlot*>(this), AValueIndex, replacement);
      if (!replacement.isEmpty()) text = replacement;
    }
  return text;
}

TObject* TSlot::VLObjects(int AIndex) const {
  TObject* list = ValueList();
  if (auto* strings = CachedCast<TSafeStringList>(list)) return strings->SafeObjects(AIndex);
  if (auto* objects = CachedCast<TSafeObjectList>(list)) return objects->SafeObjects(AIndex);
  return nullptr;
}

TRecord* TSlot::VLRecords(int AIndex) const {
  const TRecordList* records = RecordValueList();
  return records ? records->Records(AIndex) : nullptr;
}

int TSlot::IndexOfValueObject(const TObject* AValueObject) const {
  if (!AValueObject) return -1;
  TObject* list = ValueList();
  if (auto* strings = CachedCast<TSafeStringList>(list))
    return int(strings->IndexOfObject(AValueObject));
  if (HasObjectValueList())
    return int(static_cast<TSafeObjectList*>(list)->IndexOfAssigned(AValueObject));
  return -1;
}

QString TSlot::ValueObjectToInternalEntry(const TObject* AObject) const {
  // Mirrors ListEntry for an object at hand, without requiring that the object be in the list. An
  // object that does not fit the list's kind gives an empty text.
  switch (ValueListType()) {
  case vltRecordList:
    if (const auto* record = CachedCast<const TRecord>(AObject)) return record->ID();
    break;
  case vltUniformAgentList:
    if (const ISlotAgent* agent = AsSlotAgent(AObject)) return agent->AgentID();
    break;
  case vltAgentList:
    if (const ISlotAgent* agent = AsSlotAgent(AObject)) return agent->AgentIdentity();
    break;
  default:
    break;
  }
  return {};
}

void TSlot::ChangeValueList(TObject* AValueSource, const QString& ANewValue, bool ANotifyOff) {
  SetValueList(ValueSourceToList(AValueSource));
  if (!ANewValue.isEmpty()) {
    // With a new value, silence covers the logic step alone: basic and sync handlers still hear of
    // the change. In the other branch ANotifyOff silences the value change entirely.
    if (ANotifyOff) LogicOff();
    SetValue(ANewValue);
  } else {
    // An initial value naming an entry of the old list may mean nothing in the new one, so select
    // and check lists start empty. Other types return to their initial value.
    if (DataType() == sviSlotDataType_SelectList || DataType() == sviSlotDataType_CheckList)
      SetInitValue(QString());
    Initialize(ANotifyOff);
  }
  // Told after the value is settled, so the handler finds list and value belonging together.
  if (!ANotifyOff && FOwner)
    if (const TSlotEvent handler = FOwner->OnSlotValueListChanged()) handler(this);
}

void TSlot::ChangeValueList(TObject* AValueSource, bool ANotifyOff) {
  // The value is left alone even if the new list has no such entry; Validate is there to bring the
  // two together.
  SetValueList(ValueSourceToList(AValueSource));
  if (!ANotifyOff && FOwner)
    if (const TSlotEvent handler = FOwner->OnSlotValueListChanged()) handler(this);
}

void TSlot::ChangeValueList(TSafeStringList* AValueList, int ANewValueIndex, bool ANotifyOff) {
  const QString value = AValueList ? AValueList->SafeStrings(ANewValueIndex) : QString();
  ChangeValueList(AValueList, value, ANotifyOff);
}

void TSlot::ChangeDataType(int ADataType, const QString& AInitValue, TObject* AList) {
  // Type, initial value and list must all be in place before Initialize, which normalizes by the
  // type and may reorder the list. Handlers are told if the value changes.
  SetFact(&TSlotDefinition::DataType, ADataType);
  SetInitValue(AInitValue);
  SetValueList(ValueSourceToList(AList));
  Initialize(false);
}

void TSlot::ChangeDataType(int ADataType, int AInitValue, TObject* AList) {
  ChangeDataType(ADataType, QString::number(AInitValue), AList);
}

void TSlot::ChangeDataType(int ADataType, TObject* AList) {
  // The present value becomes the initial value of the new type: "abc" turned into an integer slot
  // ends as "0", "12" stays "12".
  ChangeDataType(ADataType, Value(), AList);
}

// ---- check lists ----

// Checks or unchecks one entry; entries keep the order in which they were checked.
void TSlot::SetEntryChecked(const QString& AEntry, bool AChecked) {
  // With "3,7,9" and 7 unchecked, the place is 1 and "3,9" remains; checking 7 again gives
  // "3,9,7". An entry already in the wanted state returns at once, so neither the previous value
  // nor the handlers are touched.
  const qsizetype index = IndexOfValueEntry(FValue, AEntry);
  if (AChecked == (index >= 0)) return;
  SetPastValue(false, FValue);
  QStringList entries = Entries();
  if (AChecked)
    entries << AEntry;
  else
    entries.removeAt(index);
  StoreValue(EntriesToValueText(entries));
  ValueChanged();
  // Does what SetValue does at its end, since this method stores the value without it.
  LogicOn();
}

bool TSlot::VChecked(int AValueIndex) const {
  const QString entry = ListEntry(ValueList(), AValueIndex);
  // An index without an entry would otherwise search for an empty text, which can match the empty
  // entry after a trailing comma.
  return !entry.isEmpty() && IndexOfValueEntry(FValue, entry) >= 0;
}

void TSlot::SetVChecked(int AValueIndex, bool AValue) {
  if (DataType() != sviSlotDataType_CheckList) return;
  const QString entry = ListEntry(ValueList(), AValueIndex);
  if (entry.isEmpty()) return;
  SetEntryChecked(entry, AValue);
}

bool TSlot::VIDChecked(const QString& AID) const {
  return !AID.isEmpty() && IndexOfValueEntry(FValue, AID) >= 0;
}

void TSlot::SetVIDChecked(const QString& AID, bool AValue) {
  if (DataType() != sviSlotDataType_CheckList || AID.isEmpty()) return;
  SetEntryChecked(AID, AValue);
}

bool TSlot::VAgentChecked(const TObject* AAgent) const {
  const ISlotAgent* agent = AsSlotAgent(AAgent);
  if (!agent) return false;
  if (TSafeObjectList* uniform = UniformAgentValueList())
    return AsAgentList(uniform)->IsAcceptableAgent(AAgent) && VIDChecked(agent->AgentID());
  return VIDChecked(agent->AgentIdentity());
}

void TSlot::SetVAgentChecked(const TObject* AAgent, bool AValue) {
  const ISlotAgent* agent = AsSlotAgent(AAgent);
  TSafeObjectList* agents = AgentValueList();
  // Without an agent list there is no telling whether ID or identity is the entry, so nothing is
  // done. SetVIDChecked then makes sure that the slot is a check list.
  if (!agent || !agents) return;
  if (TSafeObjectList* uniform = UniformAgentValueList()) {
    if (!AsAgentList(uniform)->IsAcceptableAgent(AAgent)) return;
    SetVIDChecked(agent->AgentID(), AValue);
    return;
  }
  SetVIDChecked(agent->AgentIdentity(), AValue);
}

void TSlot::CheckAll(bool ALogicOff) {
  if (DataType() != sviSlotDataType_CheckList && DataType() != sviSlotDataType_OrderedList) return;
  TObject* list = ValueList();
  // The validity question is put by text for strings and by object for records and agents, whose
  // text argument stays empty. A handler for OnSlotGetValid must cope with both forms;
  // VValidListCount asks the same way.
  const bool strings = FValueListType == vltStringList;
  QStringList entries;
  const int count = ListCount(list);
  for (int i = 0; i < count; ++i) {
    const QString entry = ListEntry(list, i);
    const bool valid =
        strings ? IsValidValue(entry, nullptr) : IsValidValue(QString(), VLObjects(i));
    if (valid) entries << entry;
  }
  if (ALogicOff) LogicOff();
  SetValue(EntriesToValueText(entries));
}

void TSlot::UnCheckAll(bool ALogicOff) {
  if (DataType() != sviSlotDataType_CheckList || !HasValueList()) return;
  if (ALogicOff) LogicOff();
  SetValue(QString());
}

int TSlot::VCheckedCount() const {
  // Counts the entries of the value, whether or not the list still has them.
  return int(Entries().size());
}

int TSlot::VValidListCount() const {
  TObject* list = ValueList();
  const bool strings = FValueListType == vltStringList;
  int result = 0;
  const int count = ListCount(list);
  for (int i = 0; i < count; ++i) {
    const bool valid =
        strings ? IsValidValue(ListEntry(list, i), nullptr) : IsValidValue(QString(), VLObjects(i));
    if (valid) ++result;
  }
  return result;
}

bool TSlot::FullyChecked() const {
  // Compares two counts and not the entries themselves, so it is meaningful for a value whose
  // entries all belong to the list, as Validate leaves it.
  return DataType() == sviSlotDataType_CheckList && VCheckedCount() == VValidListCount();
}

void TSlot::MergeValues(const TSlotValues* ASrcValues) {
  if (!ASrcValues) return;
  // Own entries keep their places and new ones follow in the source's order: "a,b" merged with
  // "B,c" gives "a,b,c", as letter case is ignored.
  QStringList entries = Entries();
  for (const QString& entry : ASrcValues->ToStringList())
    if (!ContainsEntry(entries, entry)) entries << entry;
  SetValue(EntriesToValueText(entries));
}

void TSlot::Wash() {
  TObject* list = ValueList();
  const QStringList entries = Entries();
  QStringList kept;
  // Drops entries whose record or agent no longer exists. Whether the handler finds them valid is
  // not asked, which is Validate's part. String lists and slots without a list are left alone.
  switch (FValueListType) {
  case vltRecordList:
    for (const QString& entry : entries)
      if (static_cast<TRecordList*>(list)->GetByID(entry)) kept << entry;
    break;
  case vltAgentList: {
    IAgentDirectory* directory = Directory();
    // Without a directory nothing can be judged, so every entry is kept.
    for (const QString& entry : entries)
      if (!directory || directory->IsDefinedIdentity(entry)) kept << entry;
    break;
  }
  case vltUniformAgentList: {
    // The ID is sought among the definition records rather than the agents in the list. With no
    // records at hand the value stays untouched instead of being emptied.
    const TRecordList* definitions = AsAgentList(list)->DefinitionRecords();
    if (!definitions) return;
    for (const QString& entry : entries)
      if (definitions->GetByID(entry)) kept << entry;
    break;
  }
  default:
    return;
  }
  SetValue(EntriesToValueText(kept));
}

void TSlot::Validate(bool ALogicOff) {
  if (ALogicOff) LogicOff();
  if (DataType() == sviSlotDataType_SelectList) {
    // A value missing from the list gives way to the first entry, or to an empty value when the
    // list is empty.
    if (ValueIndex() == -1) SetValue(ListEntry(ValueList(), 0));
  } else if (DataType() == sviSlotDataType_CheckList) {
    TObject* list = ValueList();
    QStringList kept;
    // Made to find the object behind each entry, which the validity handler receives along with
    // the text. An entry must be in the list and valid to stay.
    const TSlotValues lookup(const_cast<TSlot*>(this));
    for (const QString& entry : Entries())
      if (ListIndexOfEntry(list, entry) >= 0 &&
          IsValidValue(entry, lookup.GetValueObjectByEntry(entry)))
        kept << entry;
    SetValue(EntriesToValueText(kept));
  } else if (!IsValidValue(Value(), VObject())) {
    SetValue(QString());
  }
  // The branches may end without a SetValue, and then a LogicOff from above would last into the
  // next change.
  FExecuteLogic = true;
}

void TSlot::Update() {
  if (DataType() == sviSlotDataType_ListCount) SetVInteger(VValidListCount());
}

// ---- answers through the owner list ----

bool TSlot::Valid() const {
  // VObject() is nil for types other than a select list, so a handler must judge those by the
  // text.
  return IsValidValue(Value(), VObject());
}

bool TSlot::IsValidValue(const QString& AValue, TObject* AValueObject) const {
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetValid())
      return handler(const_cast<TSlot*>(this), AValue, AValueObject);
  // With a handler its answer is final. Without one everything passes but the text for a value not
  // available; limits are not looked at.
  return AValue != SlotNAText();
}

bool TSlot::AcceptsStoredValue(const QString& AValue) const {
  switch (DataType()) {
  case sviSlotDataType_Integer: {
    int value = 0;
    // Must be an integer and lie within the limits: with limits from 1 to 10, "11" is refused. The
    // validity handler is not asked anywhere in this method.
    return TryValueToInteger(AValue, value) && !IsOutOfRangeValue(value);
  }
  case sviSlotDataType_Float:
    try {
      return !IsOutOfRangeValue(ALTFormatText().TextToFloat(AValue));
    } catch (const EConvertError&) {
      return false;
    }
  case sviSlotDataType_Boolean:
    for (const char* text : {"1", "0", "true", "false", "yes", "no"})
      if (AValue.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return true;
    return false;
  case sviSlotDataType_SelectList:
    // Only a string list with entries can refuse a value. Empty values, record or agent lists and
    // lists not filled yet let the text through.
    if (AValue.isEmpty() || FValueListType != vltStringList || VLCount() == 0) return true;
    return ListIndexOfEntry(ValueList(), AValue) >= 0;
  default:
    return true;
  }
}

bool TSlot::Enabled() const {
  // Hidden wins over the handler, which is not asked in that case. Definitional does the same in
  // Savable.
  if (Hidden()) return false;
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetEnabled()) return handler(const_cast<TSlot*>(this));
  return true;
}

bool TSlot::Editable() const {
  // With nothing to check there is nothing to edit, whatever the handler would say.
  if (DataType() == sviSlotDataType_CheckList && VLCount() == 0) return false;
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetEditable()) return handler(const_cast<TSlot*>(this));
  return InitEditable();
}

bool TSlot::Savable() const {
  if (Definitional()) return false;
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetSavable()) return handler(const_cast<TSlot*>(this));
  return InitSavable();
}

bool TSlot::AutoAccept() const {
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetAutoAccept())
      return handler(const_cast<TSlot*>(this));
  return true;
}

QString TSlot::Caption() const {
  QString caption = FDefinition->Caption;
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetCaption()) handler(const_cast<TSlot*>(this), caption);
  // The handler may change or empty the text; an empty caption falls back to the slot's name.
  return caption.isEmpty() ? Name() : caption;
}

void TSlot::SetCaption(const QString& AValue) {
  // Compared with the shared text and not with Caption(), which a handler may have altered. The
  // agent is told to redraw only after a real change.
  if (AValue == FDefinition->Caption) return;
  TSlotDefinition definition = *FDefinition;
  definition.Caption = AValue;
  Redefine(definition);
  if (ISlotAgent* agent = Agent()) agent->AgentUpdateGUISlotCaption(FIndex);
}

bool TSlot::Expanded() const {
  if (!FGroupMaster) return true;
  // Members of a group answer with their master's state, and the master is its own master, which
  // ends the recursion. Slots outside a group count as expanded.
  if (FGroupMaster != this) return FGroupMaster->Expanded();
  if (FOwner)
    if (const auto handler = FOwner->OnSlotGetExpanded())
      return handler(const_cast<TSlot*>(this), FExpanded);
  return FExpanded;
}

void TSlot::SetExpanded(bool AValue) {
  // Compared with what Expanded() shows, handler included. The change is passed to the master, so
  // the flag is kept in one place and the handler hears of the master alone.
  if (!FGroupMaster || AValue == Expanded()) return;
  if (FGroupMaster != this) {
    FGroupMaster->SetExpanded(AValue);
    return;
  }
  FExpanded = AValue;
  if (FOwner)
    if (const auto handler = FOwner->OnSlotExpansionChanged()) handler(this);
}

// ---- limits ----

void TSlot::SetLimits(double ANumericMin, double ANumericMax, bool ANotify) {
  // Found out before Redefine replaces the old limits. The value is not moved into the new limits
  // here; EnforceLimits does that.
  const bool changed = ANumericMin != NumericMin() || ANumericMax != NumericMax();
  TSlotDefinition definition = *FDefinition;
  definition.NumericMin = ANumericMin;
  definition.NumericMax = ANumericMax;
  Redefine(definition);
  if (ANotify && changed && FOwner)
    if (const auto handler = FOwner->OnSlotLimitsChanged()) handler(this);
}

namespace {
int RoundedLimit(double AValue) {
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Results beyond the range of
  // int are cut to its ends, since converting them is undefined in C++; NaN fails the first
  // comparison and becomes the minimum.
  const double rounded = RoundHalfEven(AValue);
  if (!(rounded >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (rounded > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return int(rounded);
}
} // namespace

int TSlot::IntegerMin() const {
  return RoundedLimit(NumericMin());
}

int TSlot::IntegerMax() const {
  return RoundedLimit(NumericMax());
}

double TSlot::LimitedFloatValue(double AValue) const {
  if (!Limited()) return AValue;
  if (AValue < NumericMin()) return NumericMin();
  if (AValue > NumericMax()) return NumericMax();
  return AValue;
}

int TSlot::LimitedIntValue(int AValue) const {
  if (!Limited()) return AValue;
  // Measured against the rounded limits: a minimum of 0.6 lifts a value of 0 to 1.
  if (AValue < IntegerMin()) return IntegerMin();
  if (AValue > IntegerMax()) return IntegerMax();
  return AValue;
}

bool TSlot::IsOutOfRangeValue(double AValue) const {
  // NaN fails both comparisons and so counts as within the limits; EnforceLimits deals with it on
  // its own.
  return Limited() && (AValue < NumericMin() || AValue > NumericMax());
}

void TSlot::EnforceLimits(bool ALogicOff) {
  switch (DataType()) {
  case sviSlotDataType_Date:
    // Each bound reads the value anew, so the upper limit has the last word. LogicOff is repeated
    // before each setting because SetValue switches the logic on again.
    if (VDate() < NumericIntMin()) {
      if (ALogicOff) LogicOff();
      SetVDate(NumericIntMin());
    }
    if (VDate() > NumericIntMax()) {
      if (ALogicOff) LogicOff();
      SetVDate(NumericIntMax());
    }
    break;
  case sviSlotDataType_Integer:
    if (VInteger() < NumericIntMin()) {
      if (ALogicOff) LogicOff();
      SetVInteger(NumericIntMin());
    }
    if (VInteger() > NumericIntMax()) {
      if (ALogicOff) LogicOff();
      SetVInteger(NumericIntMax());
    }
    break;
  case sviSlotDataType_Float: {
    const double value = VFloat();
    // NaN compares false with any limit and would slip through, so it is named here and replaced
    // by the minimum.
    if (std::isnan(value) || value < NumericMin()) {
      if (ALogicOff) LogicOff();
      SetVFloat(NumericMin());
    }
    if (VFloat() > NumericMax()) {
      if (ALogicOff) LogicOff();
      SetVFloat(NumericMax());
    }
    break;
  }
  default:
    break;
  }
}

// ---- names, groups and places ----

bool TSlot::IsSlot(const QString& ASlotName, bool AcceptBase) const {
  // AcceptBase compares the name without its number, so it matches any of the slots that share a
  // base, such as "0-Base" and "1-Base".
  return (AcceptBase ? FDefinition->NameBase : FDefinition->Name) == ASlotName;
}

bool TSlot::IsIDSlot(const QString& AIDNameBase, int AID) const {
  return FDefinition->IDNameBase == AIDNameBase && NameIDInt() == AID;
}

bool TSlot::IsResult() const {
  return FOwner && FOwner->ResultSlot() == this;
}

bool TSlot::IsALTSlot() const {
  return FOwner && CachedCast<ISlotAgent>(FOwner->Owner()) != nullptr;
}

bool TSlot::IsFieldSlot(const TRecord* ARecord) const {
  return ARecord && ARecord->IsValidField(Name());
}

ISlotAgent* TSlot::Agent() const {
  return FOwner ? FOwner->Agent() : nullptr;
}

IAgentDirectory* TSlot::Directory() const {
  const ISlotAgent* agent = Agent();
  return agent ? agent->AgentDirectory() : nullptr;
}

void TSlot::SetNameID(const QString& AValue) {
  TSlotDefinition definition = *FDefinition;
  definition.NameID = AValue;
  // The ID is cut from the end of the name base by its length: "Field12" with the ID "12" gives
  // "Field". The name base is expected to end with the ID. An ID longer than the base gives an
  // empty text, and an empty ID leaves the ID base as it was.
  if (!AValue.isEmpty())
    definition.IDNameBase = definition.NameBase.left(
        std::max<qsizetype>(definition.NameBase.size() - AValue.size(), 0));
  Redefine(definition);
}

// Changes one fact by moving the slot to another definition, along a way taken before if there is
// one. Setting an equal value returns at once. The slot's initial value is kept even if the
// definition it reaches shares another.
template <class TValue> void TSlot::SetFact(TValue TSlotDefinition::*AFact, const TValue& AValue) {
  if (FDefinition->*AFact == AValue) return;
  TSlotDefinitions& definitions = TSlotDefinitions::Instance();
  const TSlotFactChange change = SlotFactChangeOf(AFact, AValue);
  const TSlotDefinition* previous = FDefinition;
  if (const TSlotDefinition* next = definitions.Follow(previous, change)) {
    FDefinition = next;
  } else {
    TSlotDefinition definition = *previous;
    definition.*AFact = AValue;
    FDefinition = definitions.Acquire(definition, previous);
    // Noted while both definitions are held; the release of the old one comes later.
    definitions.Remember(previous, change, FDefinition);
  }
  // Another fact leaves the initial value where it was (slots take several facts each, thousands
  // of slots at a time); only a new shared text makes the slot's own one be weighed again, the one
  // it had before: the previous definition's while shared, held until then.
  const QString& previousInit = previous->InitValue;
  const QString& nextInit = FDefinition->InitValue;
  const bool sameInit = (nextInit.constData() == previousInit.constData() &&
                         nextInit.size() == previousInit.size()) ||
                        nextInit == previousInit;
  QString init;
  // FDefinition is already the new one, so a shared initial value has to be taken from the old one
  // by name; InitValue() would read the new text. It is copied because the release below may
  // delete the old definition.
  if (!sameInit) init = FInitState == InitShared ? previousInit : InitValue();
  definitions.Release(previous);
  if (!sameInit) SetInitValue(init);
}

// A slot named or numbered from outside is numbered again when its list next names its base.
void TSlot::SetName(const QString& AValue) {
  if (FOwner && AValue != FDefinition->Name) FOwner->ForgetBaseCounts();
  SetFact(&TSlotDefinition::Name, AValue);
}
void TSlot::SetNameBase(const QString& AValue) {
  if (FOwner && AValue != FDefinition->NameBase) FOwner->ForgetBaseCounts();
  SetFact(&TSlotDefinition::NameBase, AValue);
}
void TSlot::SetInstance(int AValue) {
  if (FOwner && AValue != FDefinition->Instance) FOwner->ForgetBaseCounts();
  SetFact(&TSlotDefinition::Instance, AValue);
}
void TSlot::SetInitEditable(bool AValue) {
  SetFact(&TSlotDefinition::InitEditable, AValue);
}
void TSlot::SetInitSavable(bool AValue) {
  SetFact(&TSlotDefinition::InitSavable, AValue);
}
void TSlot::SetSection(const QString& AValue) {
  SetFact(&TSlotDefinition::Section, AValue);
}
void TSlot::SetSystem(bool AValue) {
  SetFact(&TSlotDefinition::System, AValue);
}
void TSlot::SetHidden(bool AValue) {
  SetFact(&TSlotDefinition::Hidden, AValue);
}
void TSlot::SetDefinitional(bool AValue) {
  SetFact(&TSlotDefinition::Definitional, AValue);
}
void TSlot::SetAllowNA(bool AValue) {
  SetFact(&TSlotDefinition::AllowNA, AValue);
}
void TSlot::SetNumericInc(double AValue) {
  SetFact(&TSlotDefinition::NumericInc, AValue);
}

void TSlot::SetGroupIndex(int AValue) {
  FGroupIndex = AValue;
  if (AValue < 0) {
    FGroupMaster = nullptr;
    return;
  }
  TSlot* master = FOwner ? FOwner->GetGroupMaster(AValue) : nullptr;
  // The first slot of a group becomes its master and has the child index -1.
  if (!master) {
    FGroupMaster = this;
    FGroupChildIndex = -1;
    return;
  }
  FGroupMaster = master;
  int children = 0;
  const qsizetype count = FOwner->Count();
  // Counts the slots behind the master, this one left out: with the master at 4 in a list of 7
  // that does not hold this slot yet, places 5 and 6 give the index 2. The group of the slots in
  // between is not looked at.
  for (qsizetype i = FOwner->IndexOfObject(master) + 1; i < count; ++i)
    if (FOwner->Objects(i) != this) ++children;
  FGroupChildIndex = children;
}

void TSlot::ForgetGroupMaster(const TSlot* AMaster) {
  // Called for a master about to go, as the pointer would otherwise outlive it. The slot keeps its
  // group index but counts as expanded until a master is set again.
  if (FGroupMaster == AMaster) FGroupMaster = nullptr;
}

QString TSlot::XMLHeader() const {
  // The entries must stay in this order, name, instance, optional ID, with the value after them,
  // because TXMLSlotList::IsRegistryLine accepts no other. The name is the ID base, as the ID has
  // an entry of its own.
  return TXMLParser::TaggedEntry(QStringLiteral("sn"), FDefinition->IDNameBase, false) +
         TXMLParser::TaggedEntry(QStringLiteral("si"), QString::number(FDefinition->Instance),
                                 false) +
         TXMLParser::TaggedEntry(QStringLiteral("sid"), FDefinition->NameID, true);
}

QString TSlot::XML() const {
  return XMLHeader() + TXMLSlotList::ValueEntry(Value());
}

void TSlot::WriteToRecord(TRecord* ARecord) const {
  // A slot called "Registry" is not written to the field of that name.
  if (!ARecord || Name() == QLatin1String("Registry")) return;
  TRecordField* field = ARecord->FieldsByName(Name());
  // An equal text is not set again, so an unchanged field is left alone. A slot without a matching
  // field is passed over.
  if (field && field->StrValue() != Value()) field->SetStrValue(Value());
}

// ---- display texts ----

QString SlotValueDisplayText(const TSlot* ASlot) {
  if (!ASlot) return {};
  const TGUIFormatText& gui = GUIFormatText();
  switch (ASlot->DataType()) {
  case sviSlotDataType_Date:
    // A date, date-time or time of zero stands for none and is shown as such.
    return ASlot->VDate() != 0 ? gui.DateToText(ASlot->VDate()) : NoneText();
  case sviSlotDataType_DateTime:
    return ASlot->VDateTime() != 0 ? gui.DateTimeToText(ASlot->VDateTime()) : NoneText();
  case sviSlotDataType_Time:
    return ASlot->VTime() != 0 ? gui.TimeToText(ASlot->VTime()) : NoneText();
  case sviSlotDataType_Float:
    return gui.FloatToTextVarDecimalDigits(ASlot->VFloat());
  case sviSlotDataType_Boolean:
    return ASlot->BooleanToValueText(ASlot->VBoolean());
  case sviSlotDataType_SelectList: {
    // Records are shown by caption and agents by name, while the value itself holds an ID or
    // identity. An entry that is not found shows as none rather than as the raw text.
    if (const TRecordList* records = ASlot->RecordValueList()) {
      const TRecord* record = records->GetByID(ASlot->Value());
      return record ? record->Caption() : NoneText();
    }
    if (ASlot->AgentValueList()) {
      const ISlotAgent* agent = AsSlotAgent(ASlot->VObject());
      return agent ? agent->AgentName() : NoneText();
    }
    QString text = ASlot->Value();
    const TSlotList* owner = ASlot->Owner();
    if (const TSlotVLStringEvent handler = ASlot->HasStringValueList() && owner
                                               ? owner->OnSlotGetVLString()
                                               : TSlotVLStringEvent()) {
      // Starts empty, unlike in VLStrings: the value's own text remains when the handler gives
      // nothing. The index passed is -1 for a value that is not in the list.
      QString replacement;
      handler(const_cast<TSlot*>(ASlot), ASlot->ValueIndex(), replacement);
      if (!replacement.isEmpty()) text = replacement;
    }
    return text;
  }
  case sviSlotDataType_CheckList: {
    // Tells a list with nothing to check apart from one where nothing is checked, which shows "0
    // checked entries".
    if (ASlot->VLCount() == 0) return QStringLiteral("<no entries>");
    const int count = ASlot->VCheckedCount();
    return QString::number(count) + QLatin1String(" checked ") +
           (count == 1 ? QLatin1String("entry") : QLatin1String("entries"));
  }
  case sviSlotDataType_Agent: {
    const ISlotAgent* agent = AsSlotAgent(ASlot->VAgent());
    return agent ? agent->AgentName() : NoneText();
  }
  case sviSlotDataType_OrderedList: {
    const int count = ASlot->VCheckedCount();
    if (count == 0) return QStringLiteral("<empty>");
    if (count == 1) return QStringLiteral("1 entry");
    return QString::number(count) + QLatin1String(" entries");
  }
  case sviSlotDataType_SeriesKey: {
    const TStoreCodeTables tables;
    return TSeries::KeyToText(&tables, ASlot->Value());
  }
  default:
    return ASlot->Value();
  }
}

QString SlotTextToValue(const TSlot* ASlot, const QString& AText) {
  if (!ASlot || ASlot->DataType() != sviSlotDataType_Boolean) return AText;
  if (const TSafeStringList* list = ASlot->StringValueList()) {
    // The position in the list is the value: with the texts "No" and "Yes", typing "yes" gives
    // "1". A text not in the list counts as the first one, "0". Slots of other types take the
    // typed text unchanged.
    for (qsizetype i = 0; i < list->Count(); ++i)
      if (list->Strings(i).compare(AText, Qt::CaseInsensitive) == 0) return QString::number(i);
    return QStringLiteral("0");
  }
  const bool yes = AText == QLatin1String("yes") || AText == QLatin1String("1") ||
                   AText == QLatin1String("true");
  return yes ? QStringLiteral("1") : QStringLiteral("0");
}

// Agents hold their slots by the hundred.
static_assert(sizeof(TSlot) <= 96, "a slot has grown");
