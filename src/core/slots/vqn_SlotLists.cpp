/*
 * Keeps an ordered list of slots whose entry texts follow the slot names, and turns slots into
 * registry lines and back. The adders build a slot, put it in place and then settle its name: a
 * base held by one slot is the name itself, while a shared base gets numbered names. That
 * numbering leans on marks kept per thread, which must be forgotten whenever slots leave or change
 * place. Changed values are passed to a handler set on the list, or else to its events. Smaller
 * classes split a slot's value into entries and read and write the registry lines.
 */
#include "core/slots/vqn_SlotLists.h"

#include "core/records/vqn_Records.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>

// ---- TSlotList ----

TSlotList::TSlotList(ISlotListOwner* AOwner) : FOwner(AOwner) {}

// The marks of this thread may still hold this list's address, and a list made later at the same
// address would be taken for this one. Slots that Clear only parks, because a change is still
// being told, are freed by the last line.
TSlotList::~TSlotList() {
  ForgetBaseCounts();
  TSlotList::Clear();
  qDeleteAll(FRetired);
}

// The slots are gathered first, so the loop that disposes of them does not depend on the list's
// entries.
void TSlotList::Clear() {
  ForgetBaseCounts();
  QList<TObject*> slotList;
  slotList.reserve(Count());
  for (qsizetype i = 0; i < Count(); ++i)
    slotList << Objects(i);
  FResultSlot = nullptr;
  for (TObject* slot : slotList)
    Dispose(static_cast<TSlot*>(slot));
  TReportingStringList::Clear();
}

void TSlotList::Delete(qsizetype AIndex) {
  // The slot is fetched before its entry goes, since afterwards the same index names the next
  // entry. Other slots drop their pointers to it before Dispose may free it.
  TSlot* slot = GetSlot(int(AIndex));
  if (!IsValidIndex(AIndex)) return;
  ForgetBaseCounts();
  ForgetSlot(slot);
  TReportingStringList::Delete(AIndex);
  Dispose(slot);
}

// Takes a slot over for good: it is freed at once, or parked in FRetired while FChanging is above
// zero. A null slot is accepted in both cases.
void TSlotList::Dispose(TSlot* ASlot) {
  // A slot whose change is being told may be among those that go: none is freed under it.
  if (FChanging > 0) {
    if (ASlot) {
      ASlot->FRetired = true;
      FRetired << ASlot;
    }
    return;
  }
  // Slots parked during a change have no moment of their own to go: the first Dispose after it
  // frees them, or else the destructor.
  qDeleteAll(FRetired);
  FRetired.clear();
  delete ASlot;
}

// Clears the pointers that would outlive the slot: the result slot, and the group master that
// other slots of the list may remember.
void TSlotList::ForgetSlot(const TSlot* ASlot) {
  if (FResultSlot == ASlot) FResultSlot = nullptr;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TSlot* slot = GetSlot(int(i))) slot->ForgetGroupMaster(ASlot);
}

// Tells whether the slot was appended, which decides the naming that must follow. An index that
// IsValidSlot refuses means the end of the list, so it is never an error.
bool TSlotList::PutSlot(TSlot* ASlot, const QString& AEntryText, int AIndex) {
  if (IsValidSlot(AIndex)) {
    Insert(AIndex, AEntryText, ASlot);
    return false;
  }
  AddObject(AEntryText, ASlot);
  return true;
}

// An append leaves all earlier places as they were, so the short path will do. An insertion shifts
// each slot behind it, and the full pass has to set their indexes again.
void TSlotList::NamePutSlot(bool AAppended, const QString& ABase) {
  if (AAppended)
    UpdateAppendedSlotName(ABase);
  else
    UpdateSlotNames(ABase);
}

// The entry text given to PutSlot is provisional. If the base is shared, the naming step replaces
// it: a second "Size" ends up as "1-Size", and the first becomes "0-Size".
TSlot* TSlotList::AddSlot(const QString& AName, const QString& ACaption, int ADataType,
                          TObject* AValueSource, const QString& AInitValue, bool AEditable,
                          int AIndex) {
  auto* slot = new TSlot(this, AName, ACaption, ADataType, AInitValue,
                         TSlot::ValueSourceToList(AValueSource), AEditable);
  NamePutSlot(PutSlot(slot, AName, AIndex), AName);
  return slot;
}

// The slot's full name is handed on as the base. Slots are renamed only if their base equals that
// text; for any other name the pass just renews the indexes, so a numbered slot keeps its number.
TSlot* TSlotList::AddSlot(TSlot* ASlot, int AIndex) {
  if (!ASlot) return nullptr;
  const QString name = ASlot->Name();
  NamePutSlot(PutSlot(ASlot, name, AIndex), name);
  return ASlot;
}

// AName is both the entry text and the base whose slots are counted again. Without a source slot
// the list stays unchanged and the result is null.
TSlot* TSlotList::AddSlotCopy(const QString& AName, const TSlot* ASlot, int AIndex) {
  if (!ASlot) return nullptr;
  auto* slot = new TSlot(this, ASlot);
  NamePutSlot(PutSlot(slot, AName, AIndex), AName);
  return slot;
}

// The typed adders from here on differ in the data type, the value source and the way the initial
// value becomes text. They all end in AddSlot, so placing and naming work the same for each.
TSlot* TSlotList::AddSlotText(const QString& AName, const QString& ACaption,
                              const QString& AInitValue, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Text, nullptr, AInitValue, AEditable, AIndex);
}

TSlot* TSlotList::AddSlotFolder(const QString& AName, const QString& ACaption,
                                const QString& AInitValue, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Folder, nullptr, AInitValue, AEditable, AIndex);
}

TSlot* TSlotList::AddSlotFile(const QString& AName, const QString& ACaption,
                              const QString& AInitValue, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_File, nullptr, AInitValue, AEditable, AIndex);
}

TSlot* TSlotList::AddSlotDate(const QString& AName, const QString& ACaption, TDateTime AInitValue,
                              bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Date, nullptr,
                 ALTFormatText().DateToText(AInitValue), AEditable, AIndex);
}

TSlot* TSlotList::AddSlotInteger(const QString& AName, const QString& ACaption, int AInitValue,
                                 bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Integer, nullptr, QString::number(AInitValue),
                 AEditable, AIndex);
}

TSlot* TSlotList::AddSlotFloat(const QString& AName, const QString& ACaption, double AInitValue,
                               bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Float, nullptr,
                 ALTFormatText().FloatToText(AInitValue), AEditable, AIndex);
}

TSlot* TSlotList::AddSlotBoolean(const QString& AName, const QString& ACaption, bool AInitValue,
                                 bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Boolean, nullptr, TSlot::BoolToValue(AInitValue),
                 AEditable, AIndex);
}

TSlot* TSlotList::AddSlotBoolean(const QString& AName, const QString& ACaption,
                                 TSafeStringList* ANoYesList, bool AInitValue, bool AEditable,
                                 int AIndex) {
  // Two entries are needed to name both states. A shorter list is dropped, and the slot is then
  // made as by the overload without a list.
  TSafeStringList* list = ANoYesList && ANoYesList->Count() >= 2 ? ANoYesList : nullptr;
  return AddSlot(AName, ACaption, sviSlotDataType_Boolean, list, TSlot::BoolToValue(AInitValue),
                 AEditable, AIndex);
}

TSlot* TSlotList::AddSlotSelectList(const QString& AName, const QString& ACaption,
                                    TObject* AValueSource, const QString& AInitValue,
                                    bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_SelectList, AValueSource, AInitValue, AEditable,
                 AIndex);
}

TSlot* TSlotList::AddSlotSelectListIndex(const QString& AName, const QString& ACaption,
                                         TObject* AValueSource, int AInitIndex, bool AEditable,
                                         int AIndex) {
  // The slot stores the entry, not its position: the index is used once, here, to look the entry
  // up in the value source.
  const QString initValue = TSlot::ListEntry(TSlot::ValueSourceToList(AValueSource), AInitIndex);
  return AddSlot(AName, ACaption, sviSlotDataType_SelectList, AValueSource, initValue, AEditable,
                 AIndex);
}

TSlot* TSlotList::AddSlotSelectListID(const QString& AName, const QString& ACaption,
                                      TObject* AValueSource, const QString& AInitID, bool AEditable,
                                      int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_SelectList, AValueSource, AInitID, AEditable,
                 AIndex);
}

// The number is taken as an ID and not as a position, so 42 is stored as "42" without looking into
// the value source.
TSlot* TSlotList::AddSlotSelectListID(const QString& AName, const QString& ACaption,
                                      TObject* AValueSource, int AInitID, bool AEditable,
                                      int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_SelectList, AValueSource,
                 QString::number(AInitID), AEditable, AIndex);
}

TSlot* TSlotList::AddSlotCheckList(const QString& AName, const QString& ACaption,
                                   TObject* AValueSource, const QString& AInitChecked,
                                   bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_CheckList, AValueSource, AInitChecked, AEditable,
                 AIndex);
}

TSlot* TSlotList::AddSlotAgent(const QString& AName, const QString& ACaption,
                               const TObject* AInitAgent, bool AEditable, int AIndex) {
  // An object that yields no agent gives a slot with an empty identity instead of a failure.
  const ISlotAgent* agent = AsSlotAgent(AInitAgent);
  return AddSlot(AName, ACaption, sviSlotDataType_Agent, nullptr,
                 agent ? agent->AgentIdentity() : QString(), AEditable, AIndex);
}

TSlot* TSlotList::AddSlotAgent(const QString& AName, const QString& ACaption,
                               const QString& AInitAgentIdentity, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Agent, nullptr, AInitAgentIdentity, AEditable,
                 AIndex);
}

// The list itself is the value source. The value starts as "0" and is not open to editing, since
// it is meant to follow the list.
TSlot* TSlotList::AddSlotListCount(const QString& AName, const QString& ACaption, TObject* AList,
                                   int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_ListCount, AList, QStringLiteral("0"), false,
                 AIndex);
}

namespace {
// Keeps the last text made on this thread and gives it again for any time within the same second,
// which saves formatting it anew.
QString SlotListStorageTextOfSecond(TDateTime AValue) {
  // The clock reads a new value for each agent, a millisecond or so apart; without milliseconds in
  // the patterns the text follows from the date and the time to the second, which agents made
  // within one second share.
  const TFormatSettings& settings = ALTFormatText().FormatSettings1();
  const auto showsMilliseconds = [](const QString& APattern) {
    return APattern.contains(QLatin1Char('z'), Qt::CaseInsensitive);
  };
  // With milliseconds in a pattern, two times of one second have different texts, so the kept text
  // must not be used.
  if (showsMilliseconds(settings.ShortDateFormat) || showsMilliseconds(settings.LongTimeFormat))
    return ALTFormatText().DateTimeToText(AValue);
  std::array<int, 7> fields{};
  DecodeDate(AValue, fields[0], fields[1], fields[2]);
  DecodeTime(AValue, fields[3], fields[4], fields[5], fields[6]);
  // Clearing the milliseconds makes 10:15:30.120 and 10:15:30.870 compare equal, and the second of
  // them gets the text kept for the first.
  fields[6] = 0;
  thread_local struct {
    std::array<int, 7> Fields{};
    QString Text;
    bool Known{false};
  } last;
  if (!last.Known || last.Fields != fields) {
    last.Text = ALTFormatText().DateTimeToText(AValue);
    last.Fields = fields;
    last.Known = true;
  }
  return last.Text;
}
} // namespace

QString TSlotList::StorageDateTimeText(TDateTime AValue) {
  // The storage form's date and time patterns are fixed, so a value gives one text for good. Two
  // are kept: an agent's clock reading comes between the record stamps of one agent and the next.
  struct TKnown {
    quint64 Bits{0};
    QString Text;
    // Zero bits can belong to a real value, so an unused place needs a flag of its own.
    bool Known{false};
  };
  thread_local struct {
    TKnown Texts[2];
    int Older{0};
  } last;
  // Comparing bits finds exactly the same value and nothing merely close to it. The cast needs a
  // TDateTime as wide as the 64-bit number.
  const auto bits = std::bit_cast<quint64>(AValue);
  for (int i = 0; i < 2; ++i)
    if (last.Texts[i].Known && last.Texts[i].Bits == bits) {
      // A hit makes the other text the older one. For the values A, B, A, C this means that C
      // takes the place of B, and A stays known.
      last.Older = 1 - i;
      return last.Texts[i].Text;
    }
  TKnown& known = last.Texts[last.Older];
  last.Older = 1 - last.Older;
  known.Text = SlotListStorageTextOfSecond(AValue);
  known.Bits = bits;
  known.Known = true;
  return known.Text;
}

TSlot* TSlotList::AddSlotDateTime(const QString& AName, const QString& ACaption,
                                  TDateTime AInitValue, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_DateTime, nullptr,
                 StorageDateTimeText(AInitValue), AEditable, AIndex);
}

TSlot* TSlotList::AddSlotOrderedList(const QString& AName, const QString& ACaption,
                                     TObject* AValueSource, const QString& AInitValue,
                                     bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_OrderedList, AValueSource, AInitValue, AEditable,
                 AIndex);
}

// A header has no value and cannot be edited. UpdateSections starts a new section at each one.
TSlot* TSlotList::AddSlotHeader(const QString& AName, const QString& ACaption, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Header, nullptr, QString(), false, AIndex);
}

TSlot* TSlotList::AddSlotFileName(const QString& AName, const QString& ACaption,
                                  const QString& AInitValue, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_FileName, nullptr, AInitValue, AEditable, AIndex);
}

TSlot* TSlotList::AddSlotTime(const QString& AName, const QString& ACaption, TDateTime AInitValue,
                              bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Time, nullptr,
                 ALTFormatText().TimeToText(AInitValue), AEditable, AIndex);
}

TSlot* TSlotList::AddSlotColor(const QString& AName, const QString& ACaption, int AInitValue,
                               bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_Color, nullptr, QString::number(AInitValue),
                 AEditable, AIndex);
}

TSlot* TSlotList::AddSlotSeriesKey(const QString& AName, const QString& ACaption,
                                   const QString& AInitValue, bool AEditable, int AIndex) {
  return AddSlot(AName, ACaption, sviSlotDataType_SeriesKey, nullptr, AInitValue, AEditable,
                 AIndex);
}

// The base is copied out first, as Delete may free the slot. Then the remaining slots are counted
// again: if "0-Size" goes and only "1-Size" is left, that one is renamed to plain "Size".
void TSlotList::RemoveSlot(int ASlotIndex) {
  const TSlot* slot = GetSlot(ASlotIndex);
  if (!slot) return;
  const QString base = slot->NameBase();
  Delete(ASlotIndex);
  UpdateSlotNames(base);
}

// The new index counts in the list without the slot: moving A to 1 in A, B, C gives B, A, C. A
// slot that was not in the list is simply added.
void TSlotList::MoveSlot(TSlot* ASlot, int ANewIndex) {
  if (!ASlot) return;
  ForgetBaseCounts();
  const qsizetype index = IndexOfObject(ASlot);
  // The inherited Delete removes the entry alone. This class's own Delete would also dispose of
  // the slot that is about to be put back.
  if (index >= 0) TReportingStringList::Delete(index);
  AddSlot(ASlot, ANewIndex);
}

namespace {
// Which name bases the list last appended to holds among its first Counted slots, as bits of a
// small mark of each base: a base whose mark no slot had is held by the new slot alone, which is
// what slots added one after another mostly are, and it is named without a pass over the list.
// A mark that is taken may be another base's: then the list is counted as before. One set for
// all lists, so a list keeps no room for it.
// Names made from one text mostly share its buffer: no need to compare them letter by letter.
bool SlotListSameName(const QString& A, const QString& B) {
  return (A.constData() == B.constData() && A.size() == B.size()) || A == B;
}

struct TSlotBaseMarks {
  // Serves only to recognise the list and is never followed, so it does no harm to compare it with
  // another list's address.
  const TSlotList* List{nullptr};
  // The marks hold for an append only if this equals the number of slots that were there before
  // the new one.
  qsizetype Counted{0};
  // One bit for each of the 256 possible marks, in four words of 64 bits.
  quint64 Bits[4]{};
  // The base last numbered on append, how many slots hold it and the last of them: the next slot
  // of that base only adds a number while the count keeps its places.
  QString RunBase;
  qsizetype RunCount{0};
  // May be followed only after the list has been seen to hold this same slot at RunLastPlace,
  // which shows that it still exists.
  const TSlot* RunLast{nullptr};
  qsizetype RunLastPlace{-1};

  // Mixes the length with the first, middle and last letter into a number from 0 to 255. An empty
  // base has no letters to read and gets 0.
  static unsigned Mark(const QString& ABase) {
    const qsizetype size = ABase.size();
    if (size == 0) return 0;
    const QChar* text = ABase.constData();
    return (unsigned(size) * 131u + text[0].unicode() * 31u + text[size - 1].unicode() * 7u +
            text[size / 2].unicode()) &
           255u;
  }
  // Marks the base; whether its mark was taken before.
  bool Take(const QString& ABase) {
    const unsigned mark = Mark(ABase);
    // The upper two bits of the mark choose the word and the lower six the bit. "Size" gives 3926,
    // thus mark 86, which is bit 22 of word 1.
    quint64& bits = Bits[mark >> 6];
    const quint64 bit = quint64(1) << (mark & 63u);
    const bool taken = (bits & bit) != 0;
    bits |= bit;
    return taken;
  }
};

// Each thread has one set, so no lock is needed. Appending to two lists in turn makes the set be
// built anew at each switch between them.
TSlotBaseMarks& SlotBaseMarks() {
  thread_local TSlotBaseMarks marks;
  return marks;
}

// Whether AName is the name NumberSlots gives: the instance with leading zeros to ADigits places,
// "-", the base. Read in place, since the slots of a base are numbered again at each one appended
// and mostly keep their names.
// The places of the numbers of a base's ACount slots: those of the highest instance, ACount - 1.
int SlotListNumberPlaces(qsizetype ACount) {
  // Ten slots end with instance 9 and need one place; eleven end with instance 10 and need two.
  int digits = 1;
  for (qsizetype rest = (ACount - 1) / 10; rest > 0; rest /= 10)
    ++digits;
  return digits;
}

// For instance 3, two places and the base "Size" this accepts "03-Size" alone. Nothing is built
// for the comparison.
bool SlotListIsNumberedName(const QString& AName, int AInstance, int ADigits,
                            const QString& ABase) {
  int places = 1;
  for (int rest = AInstance / 10; rest > 0; rest /= 10)
    ++places;
  // Padding never cuts a number, so an instance with more digits than ADigits keeps its full
  // width.
  const int width = std::max(places, ADigits);
  // The length is compared first: it ensures that the position of the dash lies within the name
  // before it is read.
  if (AName.size() != width + 1 + ABase.size() || AName.at(width) != QLatin1Char('-') ||
      QStringView(AName).mid(width + 1) != ABase)
    return false;
  int value = AInstance;
  // The digits are compared from the right. Once the value is used up it stays 0, which is what
  // the leading zeros must match.
  for (int i = width - 1; i >= 0; --i, value /= 10)
    if (AName.at(i) != QLatin1Char(char('0' + value % 10))) return false;
  return true;
}
} // namespace

// Must run whenever slots leave or change place, because marks can be added but not taken back.
// Only this list's marks are dropped, and the next append builds them again.
void TSlotList::ForgetBaseCounts() const {
  TSlotBaseMarks& marks = SlotBaseMarks();
  if (marks.List == this) marks.List = nullptr;
}

// Names a slot just added at the end by the cheapest way that holds: alone under its base, next in
// the run last numbered, or after counting all slots of the base. The caller must have put the
// slot last.
void TSlotList::UpdateAppendedSlotName(const QString& ABase) {
  const qsizetype last = Count() - 1;
  TSlot* slot = last >= 0 ? static_cast<TSlot*>(Objects(last)) : nullptr;
  // A slot named apart from its base (a copy) is counted by a full pass, as before.
  if (!slot || !SlotListSameName(slot->FDefinition->NameBase, ABase)) {
    UpdateSlotNames(ABase);
    return;
  }
  TSlotBaseMarks& marks = SlotBaseMarks();
  // The marks belong to another list, or slots were added without them. They are built from all
  // slots before the new one, whose indexes are set on the way.
  if (marks.List != this || marks.Counted != last) {
    marks = TSlotBaseMarks();
    marks.List = this;
    for (qsizetype i = 0; i < last; ++i)
      if (auto* other = static_cast<TSlot*>(Objects(i))) {
        other->SetIndex(int(i));
        marks.Take(other->FDefinition->NameBase);
      }
  }
  marks.Counted = Count();
  slot->SetIndex(int(last));
  // A free mark proves that no earlier slot has this base. A taken one proves nothing, since two
  // bases can share a mark, and the steps below find out.
  if (!marks.Take(ABase)) {
    NameOnlySlot(last, ABase);
    KeepRun(ABase, 1, last);
    return;
  }
  // The places found while counting are the ones numbered: the list is not walked twice.
  // One more slot of the base numbered last: the others keep their numbers unless the count
  // gains a place (10, 100, ...), when all are numbered again.
  const qsizetype count = marks.RunCount;
  // A run of one is left to the full count, because the first slot must then change from "Size" to
  // "0-Size". The object at the remembered place is compared before the remembered slot is asked
  // for its instance.
  if (count >= 2 && SlotListSameName(marks.RunBase, ABase) && marks.RunLastPlace < last &&
      Objects(marks.RunLastPlace) == marks.RunLast && marks.RunLast->Instance() == count - 1 &&
      SlotListNumberPlaces(count) == SlotListNumberPlaces(count + 1)) {
    // Instances start at 0, so the old count is the new slot's number: after "0-Size" and "1-Size"
    // comes "2-Size".
    NumberSlot(last, int(count), SlotListNumberPlaces(count + 1), ABase);
    KeepRun(ABase, count + 1, last);
    return;
  }
  TSlotPlaces places;
  for (qsizetype i = 0; i <= last; ++i)
    if (const auto* other = static_cast<TSlot*>(Objects(i));
        other && SlotListSameName(other->FDefinition->NameBase, ABase))
      places.append(i);
  // Only the new slot was found, so the taken mark came from another base and no number is needed.
  if (places.size() == 1)
    NameOnlySlot(last, ABase);
  else
    NumberSlots(ABase, places);
  KeepRun(ABase, places.size(), last);
}

void TSlotList::KeepRun(const QString& ABase, qsizetype ACount, qsizetype ALastPlace) {
  // The list's own renaming made the marks look stale: they still hold.
  TSlotBaseMarks& marks = SlotBaseMarks();
  marks.List = this;
  marks.Counted = Count();
  marks.RunBase = ABase;
  marks.RunCount = ACount;
  // The slot is looked up from the place, so that the two agree when the next append checks one
  // against the other.
  marks.RunLast = GetSlot(int(ALastPlace));
  marks.RunLastPlace = ALastPlace;
}

// The full pass: it renews the index of every slot and collects the places of the base. Renaming
// waits until all are known, since their number decides whether names are numbered and how wide.
void TSlotList::UpdateSlotNames(const QString& ABase) {
  ForgetBaseCounts();
  TSlotPlaces places;
  for (qsizetype i = 0; i < Count(); ++i) {
    auto* slot = static_cast<TSlot*>(Objects(i));
    if (!slot) continue;
    slot->SetIndex(int(i));
    if (slot->FDefinition->NameBase == ABase) places.append(i);
  }
  // No slot has this base, as after the last of them was removed. The indexes have been renewed
  // all the same.
  if (places.isEmpty()) return;
  if (places.size() == 1)
    NameOnlySlot(places.front(), ABase);
  else
    NumberSlots(ABase, places);
}

// The slot is redefined only if its name or instance differs. Either way the entry text is then
// set from the definition, as IndexOfName searches the texts and GetSlotByName the definitions.
void TSlotList::NameOnlySlot(qsizetype AIndex, const QString& ABase) {
  TSlot* slot = GetSlot(int(AIndex));
  if (slot->Instance() != 0 || !SlotListSameName(slot->FDefinition->Name, ABase)) {
    TSlotDefinition definition = *slot->FDefinition;
    definition.Instance = 0;
    definition.Name = ABase;
    slot->Redefine(definition);
  }
  SetStringAt(AIndex, slot->FDefinition->Name);
}

// Numbers follow the order of the places, so APlaces has to be ascending. All names get the same
// width: with eleven slots they run from "00-Size" to "10-Size".
void TSlotList::NumberSlots(const QString& ABase, const TSlotPlaces& APlaces) {
  const int digits = SlotListNumberPlaces(APlaces.size());
  int instance = 0;
  for (const qsizetype i : APlaces)
    NumberSlot(i, instance++, digits, ABase);
}

// Expects a slot at AIndex. ADigits must come from the count of the whole base, or the names of
// its slots would differ in width.
void TSlotList::NumberSlot(qsizetype AIndex, int AInstance, int ADigits, const QString& ABase) {
  auto* slot = static_cast<TSlot*>(Objects(AIndex));
  if (slot->Instance() != AInstance ||
      !SlotListIsNumberedName(slot->FDefinition->Name, AInstance, ADigits, ABase)) {
    TSlotDefinition definition = *slot->FDefinition;
    definition.Instance = AInstance;
    definition.Name = QString::number(AInstance).rightJustified(ADigits, QLatin1Char('0')) +
                      QLatin1Char('-') + ABase;
    slot->Redefine(definition);
  }
  // Slots numbered before mostly keep their names: the entry shares the name's text already.
  const QString& name = slot->FDefinition->Name;
  if (const QString& entry = StringAt(AIndex);
      entry.constData() != name.constData() || entry.size() != name.size())
    SetStringAt(AIndex, name);
}

// ---- finding slots ----

TSlot* TSlotList::GetSlot(int ASlotIndex) const {
  return IsValidSlot(ASlotIndex) ? static_cast<TSlot*>(Objects(ASlotIndex)) : nullptr;
}

TSlot* TSlotList::GetSlotByName(const QString& AName) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = static_cast<TSlot*>(Objects(i));
    if (slot && slot->FDefinition->Name == AName) return slot;
  }
  return nullptr;
}

TSlot* TSlotList::GetSlotByIDName(const QString& ASlotName, const QString& AID) const {
  return GetSlotByName(ASlotName + AID);
}

TSlot* TSlotList::GetSlotByIDIntName(const QString& ASlotName, int AID) const {
  return GetSlotByName(ASlotName + QString::number(AID));
}

// Falls back to the plain name if no slot has both base and instance. A line saved for instance 2
// of "Size" thus still finds a slot that is now the only "Size".
TSlot* TSlotList::GetSlotByInstanceName(const QString& ASlotNameBase, int AInstance) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    if (slot && slot->Instance() == AInstance && slot->FDefinition->NameBase == ASlotNameBase)
      return slot;
  }
  return GetSlotByName(ASlotNameBase);
}

// Searches the entry texts and ignores case, unlike GetSlotByName, which compares the slots' own
// names exactly.
qsizetype TSlotList::IndexOfName(const QString& ASlotName) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (Strings(i).compare(ASlotName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The first match in list order wins, and case matters here.
int TSlotList::IndexOfFragName(const QString& ASlotNameFragment) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    const TSlot* slot = GetSlot(int(i));
    if (slot && slot->Name().contains(ASlotNameFragment)) return int(i);
  }
  return -1;
}

bool TSlotList::IsSlot(int ASlotIndex, const QString& ASlotName, bool AcceptBase) const {
  const TSlot* slot = GetSlot(ASlotIndex);
  return slot && slot->IsSlot(ASlotName, AcceptBase);
}

// Counts the system slots at the head of the list and stops at the first other slot, so one that
// stands further back is not counted.
int TSlotList::SystemSlotCount() const {
  int count = 0;
  while (count < Count() && GetSlot(count)->System())
    ++count;
  return count;
}

// ---- whole-list operations ----

void TSlotList::Initialize() {
  for (qsizetype i = 0; i < Count(); ++i)
    GetSlot(int(i))->Initialize(true);
}

void TSlotList::Reinitialize(bool ANotifyOff) {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    // Each slot is handed its own present value, so the values carry over into the new start.
    slot->Reinitialize(slot->Value(), ANotifyOff);
  }
}

void TSlotList::Reset() {
  for (qsizetype i = 0; i < Count(); ++i)
    GetSlot(int(i))->Reset();
}

void TSlotList::SnapRegistry() {
  for (qsizetype i = 0; i < Count(); ++i)
    GetSlot(int(i))->SnapRegistryValue();
}

// Disabled slots cannot hold the list back, however invalid their values are. An empty list is
// complete.
bool TSlotList::Complete() const {
  for (qsizetype i = 0; i < Count(); ++i) {
    const TSlot* slot = GetSlot(int(i));
    if (slot->Enabled() && !slot->Valid()) return false;
  }
  return true;
}

bool TSlotList::Modified() const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (GetSlot(int(i))->Modified()) return true;
  return false;
}

bool TSlotList::RegistryModified() const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (GetSlot(int(i))->RegistryModified()) return true;
  return false;
}

bool TSlotList::ModifiedAfterReset() const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (GetSlot(int(i))->ModifiedAfterReset()) return true;
  return false;
}

// Slots are paired by position and not by name, so both lists need the same order. Where the
// source is shorter, the remaining slots keep their content.
void TSlotList::AdoptContent(const TSlotList* ASrcSlots, bool AUpdating) {
  if (!ASrcSlots) return;
  // While the list is updating, the sync and logic notices return early, so slots do not report
  // one by one from a half adopted list.
  if (AUpdating) BeginUpdate();
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TSlot* source = ASrcSlots->GetSlot(int(i))) GetSlot(int(i))->AdoptContent(source);
  if (AUpdating) EndUpdate();
}

// The old slots go even if there is no source, which leaves an empty list.
void TSlotList::Clone(const TSlotList* ASrcSlots) {
  Clear();
  if (!ASrcSlots) return;
  for (qsizetype i = 0; i < ASrcSlots->Count(); ++i) {
    auto* slot = new TSlot(this, ASrcSlots->GetSlot(int(i)));
    // The copied names carry their numbers already, so the entry is added directly and no naming
    // pass runs.
    AddObject(slot->Name(), slot);
  }
}

// Carries the name of the last header forward. The header belongs to its own section, and slots
// before the first header get an empty one.
void TSlotList::UpdateSections() {
  QString section;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    if (slot->IsDataType(sviSlotDataType_Header)) section = slot->Name();
    slot->SetSection(section);
  }
}

// A master opens the next group and has child index -1; its children count from 0. Master, child,
// child, master, child gives groups 0, 0, 0, 1, 1 and child indexes -1, 0, 1, -1, 0.
void TSlotList::UpdateGroupIndexes() {
  int group = -1;
  int child = -1;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    if (slot->IsGroupMaster()) {
      ++group;
      child = -1;
    }
    // An ungrouped slot keeps its indexes and does not end the group around it.
    if (!slot->Grouped()) continue;
    slot->SetGroupIndex(group);
    if (!slot->IsGroupMaster()) ++child;
    slot->SetGroupChildIndex(child);
  }
}

void TSlotList::CollapseAll() {
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    if (slot->IsGroupMaster()) slot->Collapse();
  }
}

void TSlotList::WriteToRecord(TRecord* ARecord) const {
  if (!ARecord) return;
  for (qsizetype i = 0; i < Count(); ++i)
    GetSlot(int(i))->WriteToRecord(ARecord);
}

// Earlier lines are discarded first. Slots that are not savable leave no line, so positions in the
// text need not match those in the list.
void TSlotList::WriteToText(TSafeStringList* AText) const {
  if (!AText) return;
  AText->Clear();
  for (qsizetype i = 0; i < Count(); ++i) {
    const TSlot* slot = GetSlot(int(i));
    if (slot->Savable()) AText->Add(slot->XML());
  }
}

void TSlotList::ReadFromRegistry() {
  const ISlotAgent* agent = Agent();
  if (const TXMLSlotList* registry = agent ? agent->AgentRegistry() : nullptr)
    ReadFromRegistry(*registry);
}

// Lines are matched by name and instance, so their order is free, and a line that fits no slot is
// passed over.
void TSlotList::ReadFromRegistry(const TSafeStringList& ARegistry) {
  for (qsizetype i = 0; i < ARegistry.Count(); ++i) {
    const QString line = ARegistry.Strings(i);
    const QString name = TXMLParser::LineEntry(line, QStringLiteral("sn"));
    const QString id = TXMLParser::LineEntry(line, QStringLiteral("sid"));
    const int instance = TSlot::ValueToInteger(TXMLParser::LineEntry(line, QStringLiteral("si")));
    // The base of such a slot is its name and ID joined: a line with name "Limit", ID "7" and
    // instance 0 looks for instance 0 of "Limit7".
    if (TSlot* slot = GetSlotByInstanceName(name + id, instance))
      slot->ReadRegistry(TXMLSlotList::LineValue(line));
  }
}

// ---- groups ----

TSlot* TSlotList::GetGroupMaster(int AGroupIndex) const {
  if (AGroupIndex < 0) return nullptr;
  // Each slot of a group asks while an agent makes its slots: the places straight, not checked.
  const qsizetype count = Count();
  for (qsizetype i = 0; i < count; ++i) {
    auto* slot = static_cast<TSlot*>(Objects(i));
    if (slot && slot->GroupIndex() == AGroupIndex) return slot;
  }
  return nullptr;
}

TSlot* TSlotList::GetGroupMasterByBlock(const ISlotBlock* ABlock) const {
  if (!ABlock) return nullptr;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    if (slot->Block() == ABlock) return slot;
  }
  return nullptr;
}

// Judges by the neighbour: a grouped slot is a master if the slot before it has another group
// index. Index 0 is tested first, as there is no slot before it.
bool TSlotList::IsGroupMasterSlot(int ASlotIndex) const {
  const TSlot* slot = GetSlot(ASlotIndex);
  if (!slot || !slot->Grouped()) return false;
  return ASlotIndex == 0 || GetSlot(ASlotIndex - 1)->GroupIndex() != slot->GroupIndex();
}

bool TSlotList::GetGroupExpansion(int AGroupIndex) const {
  const TSlot* master = GetGroupMaster(AGroupIndex);
  return master && master->Expanded();
}

// Sets the state on all slots of the group, not on the master alone.
void TSlotList::SetGroupExpansion(int AGroupIndex, bool AValue) {
  if (AGroupIndex < 0) return;
  for (qsizetype i = 0; i < Count(); ++i) {
    TSlot* slot = GetSlot(int(i));
    if (slot->GroupIndex() == AGroupIndex) slot->SetExpanded(AValue);
  }
}

// Counts from behind the master up to the first slot of another group. The slots of a group must
// therefore stand together, and the master itself is not counted.
int TSlotList::GetEnabledGroupChildCount(int AGroupIndex) const {
  const TSlot* master = GetGroupMaster(AGroupIndex);
  if (!master) return 0;
  int count = 0;
  for (qsizetype i = IndexOfObject(master) + 1; i < Count(); ++i) {
    const TSlot* slot = GetSlot(int(i));
    if (slot->GroupIndex() != AGroupIndex) break;
    if (slot->Enabled()) ++count;
  }
  return count;
}

// Counts runs of equal group index, skipping ungrouped slots: 0, 0, 1, 1 makes two groups, while
// 0, 1, 0 makes three.
int TSlotList::GroupCount() const {
  int count = 0;
  bool first = true;
  int previous = -1;
  for (qsizetype i = 0; i < Count(); ++i) {
    const TSlot* slot = GetSlot(int(i));
    if (!slot->Grouped()) continue;
    // The flag is needed because the first grouped slot may itself have index -1, the value that
    // previous starts with.
    if (first || slot->GroupIndex() != previous) ++count;
    first = false;
    previous = slot->GroupIndex();
  }
  return count;
}

// Gives -1 for an empty list, so the result plus one is always an index that no slot uses yet.
int TSlotList::GroupHigh() const {
  int high = -1;
  const qsizetype count = Count();
  for (qsizetype i = 0; i < count; ++i)
    high = std::max(high, static_cast<TSlot*>(Objects(i))->GroupIndex());
  return high;
}

// ---- handlers ----

void TSlotList::SlotValueChangedBasic(TSlot* ASlot) {
  if (!ASlot) return;
  if (const TSlotEvent* handler = Handler(&THandlers::ValueChangedBasic))
    (*handler)(ASlot);
  else if (FEvents)
    FEvents->SlotEventValueChangedBasic(ASlot);
}

// A change made during an update is dropped here and not kept for later, so whoever ends the
// update must refresh what depends on it.
void TSlotList::SlotValueChangedSync(TSlot* ASlot) {
  if (!ASlot || Updating()) return;
  if (const TSlotEvent* handler = Handler(&THandlers::ValueChangedSync))
    (*handler)(ASlot);
  else if (FEvents)
    FEvents->SlotEventValueChangedSync(ASlot);
}

void TSlotList::SlotValueChangedLogic(TSlot* ASlot) {
  if (!ASlot || Updating()) return;
  if (const TSlotEvent* handler = Handler(&THandlers::ValueChangedLogic))
    (*handler)(ASlot);
  else if (FEvents)
    FEvents->SlotEventValueChangedLogic(ASlot);
}

// The handler set, else the events' answer bound to this list's events; empty for neither.
#define PEMLA_SLOT_LIST_HANDLER(AGetter, AType, AField, AEvent)                                    \
  AType TSlotList::AGetter() const {                                                               \
    if (const AType* handler = Handler(&THandlers::AField)) return *handler;                       \
    if (ISlotListEvents* events = FEvents)                                                         \
      return [events](auto&&... AArgs) { return events->AEvent(AArgs...); };                       \
    return {};                                                                                     \
  }

// A bound answer keeps the events pointer as it was when asked for, so it must not be used after
// those events are gone. The result can be empty and has to be tested before it is called.
PEMLA_SLOT_LIST_HANDLER(OnSlotGetEditable, TSlotBoolEvent, GetEditable, SlotEventGetEditable)
PEMLA_SLOT_LIST_HANDLER(OnSlotGetEnabled, TSlotBoolEvent, GetEnabled, SlotEventGetEnabled)
PEMLA_SLOT_LIST_HANDLER(OnSlotGetValid, TSlotValidEvent, GetValid, SlotEventGetValid)
PEMLA_SLOT_LIST_HANDLER(OnSlotValueChangedLogic, TSlotEvent, ValueChangedLogic,
                        SlotEventValueChangedLogic)
PEMLA_SLOT_LIST_HANDLER(OnSlotValueChangedBasic, TSlotEvent, ValueChangedBasic,
                        SlotEventValueChangedBasic)
PEMLA_SLOT_LIST_HANDLER(OnSlotGetCaption, TSlotCaptionEvent, GetCaption, SlotEventGetCaption)
PEMLA_SLOT_LIST_HANDLER(OnSlotLimitsChanged, TSlotEvent, LimitsChanged, SlotEventLimitsChanged)
PEMLA_SLOT_LIST_HANDLER(OnSlotValueChangedSync, TSlotEvent, ValueChangedSync,
                        SlotEventValueChangedSync)
PEMLA_SLOT_LIST_HANDLER(OnSlotGetAutoAccept, TSlotBoolEvent, GetAutoAccept, SlotEventGetAutoAccept)
PEMLA_SLOT_LIST_HANDLER(OnSlotGetSavable, TSlotBoolEvent, GetSavable, SlotEventGetSavable)
PEMLA_SLOT_LIST_HANDLER(OnSlotGetVLString, TSlotVLStringEvent, GetVLString, SlotEventGetVLString)

#undef PEMLA_SLOT_LIST_HANDLER

// Windows alone ask of expansion: no event answers it.
TSlotEvent TSlotList::OnSlotExpansionChanged() const {
  const TSlotEvent* handler = Handler(&THandlers::ExpansionChanged);
  return handler ? *handler : TSlotEvent();
}

TSlotExpandedEvent TSlotList::OnSlotGetExpanded() const {
  const TSlotExpandedEvent* handler = Handler(&THandlers::GetExpanded);
  return handler ? *handler : TSlotExpandedEvent();
}

TSlotEvent TSlotList::OnSlotValueListChanged() const {
  // An update silences this notice by handing out an empty handler, where the sync and logic
  // notices return early instead.
  if (Updating()) return {};
  if (const TSlotEvent* handler = Handler(&THandlers::ValueListChanged)) return *handler;
  if (ISlotListEvents* events = FEvents)
    return [events](TSlot* ASlot) { events->SlotEventValueListChanged(ASlot); };
  return {};
}

// ---- TSlotValues ----

TSlotValues::TSlotValues(TSlot* ASlot, TObject* AValueList) : FSlot(ASlot), FValueList(AValueList) {
  SetUp();
}

TSlotValues::TSlotValues(TSlot* ASlot) : FSlot(ASlot) {
  SetUp();
}

TSlotValues::TSlotValues(TObject* AValueList) : FValueList(AValueList) {
  SetUp();
}

TSlotValues::TSlotValues() {
  SetUp();
}

// All four constructors end here, so the separator, quote and strict settings do not depend on how
// the list was made.
void TSlotValues::SetUp() {
  SetDelimiter(QLatin1Char(','));
  SetQuoteChar(QLatin1Char('"'));
  SetStrictDelimiter(true);
}

QString TSlotValues::Value() const {
  return EntriesToValueText(ToStringList());
}

void TSlotValues::SetValue(const QString& AValue) {
  // Clearing and filling count as one update, so the empty state in between is not told as a
  // change of its own.
  BeginUpdate();
  Clear();
  AddStrings(ValueTextToEntries(AValue));
  EndUpdate();
}

// The slot's own list comes first. The one given to a constructor counts only when there is no
// slot.
TObject* TSlotValues::ValueList() const {
  return FSlot ? FSlot->ValueList() : FValueList;
}

void TSlotValues::SetEntry(qsizetype AIndex, const QString& AValue) {
  if (IsValidIndex(AIndex)) SetSafeString(AIndex, AValue);
}

int TSlotValues::GetIntEntry(qsizetype AIndex) const {
  return TSlot::ValueToInteger(GetEntry(AIndex));
}

// What an entry means depends on the kind of list: a record's ID, the agent's ID in a uniform
// agent list, or the agent's identity in a mixed one. An empty entry, a missing list or no match
// gives null.
TObject* TSlotValues::GetValueObjectByEntry(const QString& AEntry) const {
  TObject* list = ValueList();
  if (AEntry.isEmpty() || !list) return nullptr;
  switch (TSlot::ListValueType(list)) {
  case vltRecordList:
    return static_cast<TRecordList*>(list)->GetByID(AEntry);
  case vltAgentList:
  case vltUniformAgentList: {
    const bool byID = TSlot::ListValueType(list) == vltUniformAgentList;
    for (TObject* object : static_cast<TSafeObjectList*>(list)->Objects()) {
      const ISlotAgent* agent = AsSlotAgent(object);
      if (agent && (byID ? agent->AgentID() : agent->AgentIdentity()) == AEntry) return object;
    }
    return nullptr;
  }
  default:
    break;
  }
  // Other kinds of list may still be a store that holds records. A store without a record list
  // finds nothing.
  if (const auto* store = dynamic_cast<const IRecordStore*>(list))
    return store->Records() ? store->Records()->GetByID(AEntry) : nullptr;
  return nullptr;
}

TRecord* TSlotValues::GetValueRecordByEntry(const QString& AEntry) const {
  return dynamic_cast<TRecord*>(GetValueObjectByEntry(AEntry));
}

// Gives a text to show: the record's caption, the agent's name, or the entry itself if it leads to
// neither.
QString TSlotValues::GetValueStringByEntry(const QString& AEntry) const {
  TObject* object = GetValueObjectByEntry(AEntry);
  if (const auto* record = dynamic_cast<const TRecord*>(object)) return record->Caption();
  if (const ISlotAgent* agent = AsSlotAgent(object)) return agent->AgentName();
  return AEntry;
}

void TSlotValues::RemoveEntry(qsizetype AIndex) {
  if (IsValidIndex(AIndex)) Delete(AIndex);
}

void TSlotValues::RemoveEntry(const QString& AEntry) {
  const qsizetype index = IndexOf(AEntry);
  if (index >= 0) Delete(index);
}

// The entries are a working copy: changes reach the slot when they are written back here. Without
// a slot, both this and ReadSlot do nothing.
void TSlotValues::WriteSlot() const {
  if (FSlot) FSlot->SetValue(Value());
}

void TSlotValues::ReadSlot() {
  if (FSlot) SetValue(FSlot->Value());
}

// ---- TXMLSlotList ----

void TXMLSlotList::AddSlot(const TSlot* ASlot) {
  if (ASlot) Add(ASlot->XML());
}

// A line already there is replaced in its place, so the order of the lines stays; otherwise the
// slot's line goes to the end.
void TXMLSlotList::ReplaceSlot(const TSlot* ASlot) {
  if (!ASlot) return;
  const qsizetype index = IndexOfSlot(ASlot);
  if (index >= 0)
    SetSafeString(index, ASlot->XML());
  else
    Add(ASlot->XML());
}

// Lines are compared by the header they begin with, so a saved line is found even if the slot's
// value has changed since.
qsizetype TXMLSlotList::IndexOfSlot(const TSlot* ASlot) const {
  if (!ASlot) return -1;
  const QString header = ASlot->XMLHeader();
  for (qsizetype i = 0; i < Count(); ++i)
    if (Strings(i).startsWith(header)) return i;
  return -1;
}

// Looks at the name alone, not at ID or instance. An empty result can mean a missing line as well
// as an empty value.
QString TXMLSlotList::SlotValue(const QString& ASlotName) const {
  const qsizetype index = IndexOfTaggedEntry(QStringLiteral("sn"), ASlotName);
  return index < 0 ? QString() : LineValue(Strings(index));
}

namespace {
const QString PlainValueTag = QStringLiteral("sv");
const QString EscapedValueTag = QStringLiteral("sve");

// Whether a text holds one of a registry line's tags, "</?s(n|i|id|v|ve)>", looked for by hand:
// making the expression would cost more than all values written with it.
bool HoldsLineTag(QStringView AText) {
  // Each opening bracket is tried in turn. The tag name must be followed at once by the closing
  // bracket, so a longer name such as "svg" does not count.
  for (qsizetype at = AText.indexOf(u'<'); at >= 0; at = AText.indexOf(u'<', at + 1)) {
    QStringView rest = AText.sliced(at + 1);
    if (rest.startsWith(u'/')) rest = rest.sliced(1);
    if (!rest.startsWith(u's')) continue;
    rest = rest.sliced(1);
    for (const char16_t* name : {u"n>", u"i>", u"id>", u"v>", u"ve>"})
      if (rest.startsWith(QStringView(name))) return true;
  }
  return false;
}

} // namespace

QString TXMLSlotList::ValueEntry(const QString& AValue) {
  // Only a line break or a text that reads as one of the line's tags would break the line; any
  // other text is written as it always was. A text with surrogates goes to the expression, which
  // finds nothing in one with a broken pair.
  const bool surrogates =
      std::any_of(AValue.cbegin(), AValue.cend(), [](QChar c) { return c.isSurrogate(); });
  static const QRegularExpression lineTag(QStringLiteral("</?s(n|i|id|v|ve)>"));
  if (!AValue.contains(QLatin1Char('\n')) && !AValue.contains(QLatin1Char('\r')) &&
      !(surrogates ? AValue.contains(lineTag) : HoldsLineTag(AValue)))
    return TaggedEntry(PlainValueTag, AValue, false);
  // The ampersand is escaped as well, so a text that already looks like an escape comes back as it
  // was. With both brackets escaped, the value cannot contain a tag of the line.
  QString escaped;
  escaped.reserve(AValue.size() + 16);
  for (const QChar c : AValue) {
    switch (c.unicode()) {
    case '&':
      escaped += QLatin1String("&amp;");
      break;
    case '<':
      escaped += QLatin1String("&lt;");
      break;
    case '>':
      escaped += QLatin1String("&gt;");
      break;
    case '\n':
      escaped += QLatin1String("&#10;");
      break;
    case '\r':
      escaped += QLatin1String("&#13;");
      break;
    default:
      escaped += c;
    }
  }
  return TaggedEntry(EscapedValueTag, escaped, false);
}

QString TXMLSlotList::LineValue(const QString& ALine) {
  // A line that holds an "sv" entry reads as it always read, whatever its text.
  if (ALine.contains(StartTag(PlainValueTag)) || !ALine.contains(StartTag(EscapedValueTag)))
    return LineEntry(ALine, PlainValueTag);
  // An escaped value holds no opening bracket, so the test above cannot mistake part of it for a
  // plain value tag.
  const QString escaped = LineEntry(ALine, EscapedValueTag);
  static const std::pair<QLatin1String, QChar> Escapes[] = {
      {QLatin1String("&amp;"), QLatin1Char('&')},
      {QLatin1String("&lt;"), QLatin1Char('<')},
      {QLatin1String("&gt;"), QLatin1Char('>')},
      {QLatin1String("&#10;"), QLatin1Char('\n')},
      {QLatin1String("&#13;"), QLatin1Char('\r')}};
  QString value;
  value.reserve(escaped.size());
  // One pass from left to right, and what was decoded is not read again. An escaped ampersand
  // followed by "lt;" therefore stays those four characters and does not become a bracket.
  for (qsizetype i = 0; i < escaped.size();) {
    bool replaced = false;
    if (escaped.at(i) == QLatin1Char('&'))
      for (const auto& [code, character] : Escapes)
        if (QStringView(escaped).mid(i).startsWith(code)) {
          value += character;
          i += code.size();
          replaced = true;
          break;
        }
    // Also copies an ampersand that begins none of the known escapes.
    if (!replaced) value += escaped.at(i++);
  }
  return value;
}

// The default stands in whenever the text found is not accepted as an integer.
int TXMLSlotList::VIntegerByName(const QString& ASlotName, int ADefaultValue) const {
  int value = 0;
  return TSlot::TryValueToInteger(SlotValue(ASlotName), value) ? value : ADefaultValue;
}

namespace {

// The value part that ends a registry line: "<sv>...</sv>", or "<sve>...</sve>" without a "<".
bool IsRegistryValuePart(QStringView AText) {
  // Nine is the length of both tags together, so they cannot overlap and an empty value still
  // passes. For the escaped form below the sum is eleven.
  if (AText.size() >= 9 && AText.startsWith(u"<sv>") && AText.endsWith(u"</sv>")) return true;
  return AText.size() >= 11 && AText.startsWith(u"<sve>") && AText.endsWith(u"</sve>") &&
         !AText.sliced(5, AText.size() - 11).contains(u'<');
}

// What follows "</si>": an optional "<sid>...</sid>", then the value part.
bool IsRegistryLineTail(QStringView AText) {
  if (IsRegistryValuePart(AText)) return true;
  if (!AText.startsWith(u"<sid>")) return false;
  // An ID may contain its own closing tag, so each one is tried as the end. The search starts
  // behind the five characters of the opening tag.
  for (qsizetype at = AText.indexOf(u"</sid>", 5); at >= 0; at = AText.indexOf(u"</sid>", at + 1))
    if (IsRegistryValuePart(AText.sliced(at + 6))) return true;
  return false;
}

// Line breaks, where "." and "$" have rules of their own, and surrogates, which the expression
// checks for broken pairs.
bool NeedsExpression(QStringView AText) {
  return std::any_of(AText.begin(), AText.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return c.isSurrogate() || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 ||
           u == 0x2028 || u == 0x2029;
  });
}

} // namespace

bool TXMLSlotList::IsRegistryLine(const QString& ALine) {
  // The form "^<sn>.*</sn><si>-?[0-9]+</si>(<sid>.*</sid>)?(<sv>.*</sv>|<sve>[^<]*</sve>)$" is
  // checked by hand: making the expression cost more at start-up than all lines read with it.
  if (NeedsExpression(ALine)) {
    static const QRegularExpression form(QStringLiteral(
        "^<sn>.*</sn><si>-?[0-9]+</si>(<sid>.*</sid>)?(<sv>.*</sv>|<sve>[^<]*</sve>)$"));
    return form.match(ALine).hasMatch();
  }
  const QStringView line(ALine);
  if (!line.startsWith(u"<sn>")) return false;
  // A name may hold "</sn><si>" itself: every place it occurs is tried.
  for (qsizetype at = line.indexOf(u"</sn><si>", 4); at >= 0;
       at = line.indexOf(u"</sn><si>", at + 1)) {
    // Nine characters were matched. For name "A", instance 0 and value "x" the match is at 5, the
    // digit at 14, and the tail starts at 20.
    qsizetype i = at + 9;
    if (i < line.size() && line[i] == u'-') ++i;
    const qsizetype digits = i;
    while (i < line.size() && line[i] >= u'0' && line[i] <= u'9')
      ++i;
    // No digit, or something other than the closing tag behind the digits, rules out this place
    // only; a later one may still fit.
    if (i == digits || !line.sliced(i).startsWith(u"</si>")) continue;
    if (IsRegistryLineTail(line.sliced(i + 5))) return true;
  }
  return false;
}
