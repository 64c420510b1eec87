// The lists of agents: the agent list with its indexes and watch of freed agents, the uniform
// agent list and the container of agent lists.
#include "core/agents/vqn_Agents.h"

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Services.h"
// ---- TAgentList ----

// The agents by class and by network interest, each run in list order (by the order they came
// in); counted by address, as an agent may be listed twice. An agent heeding several classes is
// in the run of each; the run of the empty name holds those that heed any. An agent heeding agents
// of a class by their IDs is in the run of each class and ID.
struct TAgentList::TAgentCensus {
  struct TEntry {
    const TAgentClass* Class{nullptr};
    QStringList Interests;
    QStringList InterestIDKeys;
    QString ID;
    quint64 Order{0};
    int Count{0};
  };
  using TRun = std::map<quint64, TAgent*>;
  using TRuns = QHash<const TAgentClass*, TRun>;
  using TNamedRuns = QHash<QString, TRun>;
  QHash<const TObject*, TEntry> Entries;
  TRuns ByClass;
  TNamedRuns ByInterest;
  TNamedRuns ByInterestID;
  // The classes heeded by ID, with how many ID keys name each.
  QHash<QString, int> IDClasses;
  // Kept only for lists looked up by ID: an agent's ID is fixed when it is made.
  bool WithIDs{false};
  QHash<QString, TRun> ByID;
  quint64 NextOrder{0};
  int Repeated{0};
  // The agents interested in a class by their interests alone, in list order, as last gathered:
  // thousands of agents of a class entering one after the other ask the same, and the runs change
  // only when an interested agent comes, goes or heeds others.
  QHash<const TAgentClass*, QList<TAgent*>> InterestedByClass;
  // The agents of a class and those inheriting from it, in list order, as last gathered: the
  // agents of a store entering the network one after the other each ask for their class's.
  QHash<const TAgentClass*, QList<TAgent*>> OfClass;
  // Entries came in elsewhere than at the end, or changed places: counted afresh when next asked.
  bool Stale{false};

  void Add(const TObject* AObject) {
    TAgent* agent = AgentOf(AObject);
    if (!agent) return;
    if (const auto it = Entries.find(AObject); it != Entries.end()) {
      if (it->Count++ == 1) ++Repeated;
      return;
    }
    TEntry entry{agent->AgentClass(),   agent->NetworkInterests(),
                 InterestIDKeys(agent), WithIDs ? agent->ID() : QString(),
                 NextOrder++,           1};
    if (!agent->HeedsNetwork()) {
      entry.Interests.clear();
      entry.InterestIDKeys.clear();
    } else if (entry.Interests.isEmpty() && entry.InterestIDKeys.isEmpty()) {
      entry.Interests << QString();
    }
    Entries.insert(AObject, entry);
    ByClass[entry.Class].emplace(entry.Order, agent);
    OfClass.clear();
    if (!entry.Interests.isEmpty()) InterestedByClass.clear();
    for (const QString& interest : std::as_const(entry.Interests))
      ByInterest[interest].emplace(entry.Order, agent);
    AddIDKeys(entry, agent);
    if (WithIDs) ByID[entry.ID].emplace(entry.Order, agent);
  }
  // "class" LF "ID" for each ID the agent heeds, each once.
  static QStringList InterestIDKeys(const TAgent* AAgent) {
    const TAgent::TNetworkInterestIDs interest = AAgent->NetworkInterestIDs();
    QStringList keys;
    if (interest.ClassName.isEmpty()) return keys;
    for (const QString& id : interest.IDs)
      if (!id.isEmpty()) keys << IDKey(interest.ClassName, id);
    keys.removeDuplicates();
    return keys;
  }
  static QString IDKey(const QString& AClassName, const QString& AID) {
    return AClassName + QLatin1Char('\n') + AID;
  }
  static QString IDKeyClass(const QString& AKey) {
    return AKey.left(AKey.indexOf(QLatin1Char('\n')));
  }
  void AddIDKeys(const TEntry& AEntry, TAgent* AAgent) {
    for (const QString& key : AEntry.InterestIDKeys) {
      ByInterestID[key].emplace(AEntry.Order, AAgent);
      ++IDClasses[IDKeyClass(key)];
    }
  }
  void RemoveIDKeys(const TEntry& AEntry) {
    for (const QString& key : AEntry.InterestIDKeys) {
      Erase(ByInterestID, key, AEntry.Order);
      const auto counted = IDClasses.find(IDKeyClass(key));
      if (counted != IDClasses.end() && --*counted <= 0) IDClasses.erase(counted);
    }
  }
  // The agent heeds other IDs now: its place in list order stays.
  void Retarget(const TObject* AObject) {
    const auto it = Entries.find(AObject);
    TAgent* agent = AgentOf(AObject);
    if (it == Entries.end() || !agent || !agent->HeedsNetwork()) return;
    RemoveIDKeys(*it);
    const bool wasAny = it->Interests == QStringList{QString()};
    it->InterestIDKeys = InterestIDKeys(agent);
    // Heeding nothing by class and no ID now means heeding any, and back.
    const bool any = it->InterestIDKeys.isEmpty() && agent->NetworkInterests().isEmpty();
    if (wasAny != any) {
      InterestedByClass.clear();
      for (const QString& interest : std::as_const(it->Interests))
        Erase(ByInterest, interest, it->Order);
      it->Interests = any ? QStringList{QString()} : agent->NetworkInterests();
      for (const QString& interest : std::as_const(it->Interests))
        ByInterest[interest].emplace(it->Order, agent);
    }
    AddIDKeys(*it, agent);
  }
  void Remove(const TObject* AObject) {
    const auto it = Entries.find(AObject);
    if (it == Entries.end()) return;
    if (it->Count > 1) {
      // Which of the two went is not known here.
      if (--it->Count == 1) --Repeated;
      Stale = true;
      return;
    }
    Erase(ByClass, it->Class, it->Order);
    OfClass.clear();
    if (!it->Interests.isEmpty()) InterestedByClass.clear();
    for (const QString& interest : std::as_const(it->Interests))
      Erase(ByInterest, interest, it->Order);
    RemoveIDKeys(*it);
    if (WithIDs) Erase(ByID, it->ID, it->Order);
    Entries.erase(it);
  }
  template <class TKeyedRuns, class TKey>
  static void Erase(TKeyedRuns& ARuns, const TKey& AKey, quint64 AOrder) {
    const auto run = ARuns.find(AKey);
    if (run == ARuns.end()) return;
    run->erase(AOrder);
    if (run->empty()) ARuns.erase(run);
  }
  // The agents of the runs whose key passes and those of AAlso listed here, each once, in list
  // order.
  template <class TKeyedRuns, class TPass>
  bool Collect(const TKeyedRuns& ARuns, TPass APass, QList<TAgent*>& AAgents,
               const TAgentList* AAlso = nullptr, const TAgentClass* AIDClass = nullptr,
               const QString& AID = QString()) const {
    AAgents.clear();
    if (Repeated > 0) return false;
    std::vector<std::pair<quint64, TAgent*>> found;
    for (auto run = ARuns.cbegin(); run != ARuns.cend(); ++run)
      if (APass(run.key())) found.insert(found.end(), run->cbegin(), run->cend());
    AddHeedersOfIDAndAlso(found, AAlso, AIDClass, AID);
    // An agent in two runs, or in a run and AAlso, comes twice.
    InListOrder(found, AAgents);
    return true;
  }
  // Those that heed AID of AIDClass (or a class it inherits from), and the agents of AAlso listed
  // here, with their places in the list.
  void AddHeedersOfIDAndAlso(std::vector<std::pair<quint64, TAgent*>>& AFound,
                             const TAgentList* AAlso, const TAgentClass* AIDClass,
                             const QString& AID) const {
    if (AIDClass && !AID.isEmpty())
      for (auto heeded = IDClasses.cbegin(); heeded != IDClasses.cend(); ++heeded)
        if (AIDClass->InheritsFrom(heeded.key()))
          if (const auto run = ByInterestID.constFind(IDKey(heeded.key(), AID));
              run != ByInterestID.cend())
            AFound.insert(AFound.end(), run->cbegin(), run->cend());
    if (AAlso)
      for (const TObject* object : AAlso->Objects())
        if (const auto entry = Entries.constFind(object); entry != Entries.cend())
          AFound.emplace_back(entry->Order, AgentOf(object));
  }
  // The agents found, by their place in the list, each once.
  static void InListOrder(std::vector<std::pair<quint64, TAgent*>>& AFound,
                          QList<TAgent*>& AAgents) {
    std::sort(AFound.begin(), AFound.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    AFound.erase(std::unique(AFound.begin(), AFound.end(),
                             [](const auto& A, const auto& B) { return A.first == B.first; }),
                 AFound.end());
    AAgents.clear();
    AAgents.reserve(qsizetype(AFound.size()));
    for (const auto& entry : AFound)
      AAgents << entry.second;
  }
};

TAgentList::TAgentList(bool AOwnsAgents) : TIdentObjectList(AOwnsAgents) {}

TAgentList::~TAgentList() = default;

TAgentList::TAgentCensus* TAgentList::Census(bool AWithIDs) const {
  if (!FCensus || FCensus->Stale || (AWithIDs && !FCensus->WithIDs)) {
    const bool withIDs = AWithIDs || (FCensus && FCensus->WithIDs);
    FCensus = std::make_unique<TAgentCensus>();
    FCensus->WithIDs = withIDs;
    for (const TObject* object : Objects())
      FCensus->Add(object);
  }
  return FCensus.get();
}

namespace {
std::atomic<quint64> GAgentsComparedByID{0};
std::atomic<quint64> GAgentsWalkedToAdd{0};
std::atomic<quint64> GAgentsWalkedToFind{0};
std::atomic<quint64> GAgentInterestEntriesGathered{0};
// Below this length a walk of the list costs less than keeping its census.
constexpr qsizetype AgentListCensusFrom = 64;
} // namespace

quint64 TAgentList::AgentsComparedByID() {
  return GAgentsComparedByID.load(std::memory_order_relaxed);
}

quint64 TAgentList::AgentsWalkedToAdd() {
  return GAgentsWalkedToAdd.load(std::memory_order_relaxed);
}

quint64 TAgentList::AgentsWalkedToFind() {
  return GAgentsWalkedToFind.load(std::memory_order_relaxed);
}

quint64 TAgentList::InterestEntriesGathered() {
  return GAgentInterestEntriesGathered.load(std::memory_order_relaxed);
}

TAgent* TAgentList::FirstAgentWithID(const QString& AID) const {
  const TAgentCensus* census = Census(true);
  if (census->Repeated == 0) {
    GAgentsComparedByID.fetch_add(1, std::memory_order_relaxed);
    const auto run = census->ByID.constFind(AID);
    return run == census->ByID.cend() || run->empty() ? nullptr : run->begin()->second;
  }
  // An agent listed twice leaves the order of its entries unknown to the census.
  for (TObject* object : Objects()) {
    GAgentsComparedByID.fetch_add(1, std::memory_order_relaxed);
    if (TAgent* agent = AgentOf(object); agent && agent->ID() == AID) return agent;
  }
  return nullptr;
}

void TAgentList::ObjectAdded(TObject* AObject) {
  if (FCensus) FCensus->Add(AObject);
}

void TAgentList::ObjectRemoved(TObject* AObject) {
  if (FCensus) FCensus->Remove(AObject);
}

void TAgentList::ObjectsReordered() {
  if (FCensus) FCensus->Stale = true;
}

bool TAgentList::AgentsOfClass(const TAgentClass* AClass, QList<TAgent*>& AAgents) const {
  TAgentCensus* census = Census();
  if (census->Repeated == 0)
    if (const auto kept = census->OfClass.constFind(AClass); kept != census->OfClass.cend()) {
      AAgents = *kept;
      return true;
    }
  const auto inherits = [AClass](const TAgentClass* AKey) {
    return !AKey || !AClass || AKey->InheritsFrom(AClass);
  };
  if (!census->Collect(census->ByClass, inherits, AAgents)) return false;
  census->OfClass.insert(AClass, AAgents);
  return true;
}

bool TAgentList::AgentsInterestedIn(const TAgentClass* AClass, QList<TAgent*>& AAgents,
                                    const TAgentList* AAlso, const QString& AID) const {
  TAgentCensus* census = Census();
  AAgents.clear();
  if (census->Repeated > 0) return false;
  auto cut = census->InterestedByClass.constFind(AClass);
  if (cut == census->InterestedByClass.cend()) {
    QList<TAgent*> interested;
    census->Collect(
        census->ByInterest,
        [AClass](const QString& AKey) {
          return AKey.isEmpty() || !AClass || AClass->InheritsFrom(AKey);
        },
        interested);
    GAgentInterestEntriesGathered.fetch_add(quint64(interested.size()), std::memory_order_relaxed);
    cut = census->InterestedByClass.insert(AClass, interested);
  }
  // Those heeding the ID, and those of AAlso listed here, join the cut in list order.
  std::vector<std::pair<quint64, TAgent*>> found;
  census->AddHeedersOfIDAndAlso(found, AAlso, AClass, AID);
  if (found.empty()) {
    AAgents = *cut;
    return true;
  }
  found.reserve(found.size() + std::size_t(cut->size()));
  for (TAgent* agent : *cut)
    found.emplace_back(census->Entries.value(agent).Order, agent);
  TAgentCensus::InListOrder(found, AAgents);
  return true;
}

void TAgentList::NetworkInterestsChanged(TAgent* AAgent) {
  if (FCensus && AAgent) FCensus->Retarget(AAgent);
}

bool TAgentList::KeepListed(QList<TAgent*>& AAgents) const {
  const TAgentCensus* census = Census();
  if (census->Repeated > 0) return false;
  std::vector<std::pair<quint64, TAgent*>> listed;
  listed.reserve(std::size_t(AAgents.size()));
  for (TAgent* agent : std::as_const(AAgents))
    if (const auto entry = census->Entries.constFind(agent); entry != census->Entries.cend())
      listed.emplace_back(entry->Order, agent);
  TAgentCensus::InListOrder(listed, AAgents);
  return true;
}

TAgent* TAgentList::GetAgent(qsizetype AIndex) const {
  return AgentOf(GetSafeObject(AIndex));
}

TAgent* TAgentList::SelectedAgent() const {
  return AgentOf(SelectedObject());
}

QList<TAgent*> TAgentList::AgentsInOrder() const {
  QList<TAgent*> result;
  for (TObject* object : Objects())
    if (TAgent* agent = AgentOf(object)) result << agent;
  return result;
}

TAgent* TAgentList::FirstAgentOfClass(const QString& AClassName) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TAgent* agent = GetAgent(i);
        agent && agent->AgentClass() && agent->AgentClass()->InheritsFrom(AClassName))
      return agent;
  return nullptr;
}

void TAgentList::AgentAdded(TAgent* AAgent) {
  if (FOnAgentAdded) FOnAgentAdded(this, AAgent);
}

qsizetype TAgentList::AddAgent(TAgent* AAgent) {
  if (!AAgent) return -1;
  // A long list takes its census, which knows every listed agent: a new one is not looked for
  // along the list, which made filling a long list cost the square of its length.
  if (!FCensus && Count() >= AgentListCensusFrom) Census();
  const bool absent = FCensus && !FCensus->Stale && !FCensus->Entries.contains(AAgent);
  if (!absent) GAgentsWalkedToAdd.fetch_add(quint64(Count()), std::memory_order_relaxed);
  const qsizetype present = absent ? -1 : IndexOf(AAgent);
  if (present >= 0) return present;
  const qsizetype index = Add(AAgent);
  AgentAdded(AAgent);
  return index;
}

qsizetype TAgentList::InsertAgent(qsizetype AIndex, TAgent* AAgent) {
  if (!AAgent) return -1;
  if (!IsValidIndex(AIndex)) return AddAgent(AAgent);
  Insert(AIndex, AAgent);
  AgentAdded(AAgent);
  return AIndex;
}

qsizetype TAgentList::InsertUniqueAgent(qsizetype AIndex, TAgent* AAgent) {
  if (!AAgent || IndexOf(AAgent) >= 0) return -1;
  return InsertAgent(AIndex, AAgent);
}

qsizetype TAgentList::RemoveAgent(TAgent* AAgent) {
  const qsizetype index = AAgent ? IndexOf(AAgent) : -1;
  if (index < 0) return -1;
  if (OwnsObjects()) {
    Delete(index);
    return index;
  }
  Extract(AAgent);
  if (FOnAgentRemoved) FOnAgentRemoved(this, AAgent);
  return index;
}

TAgent* TAgentList::GetByIdentity(const QString& AIdentity) const {
  if (AIdentity.isEmpty()) return nullptr;
  for (TObject* object : Objects())
    if (TAgent* agent = AgentOf(object); agent && agent->Identity() == AIdentity) return agent;
  return nullptr;
}

TAgent* TAgentList::GetByName(const QString& AName) const {
  for (TObject* object : Objects())
    if (TAgent* agent = AgentOf(object); agent && agent->Name() == AName) return agent;
  return nullptr;
}

TAgent* TAgentList::GetByID(const QString& AID) const {
  return AID.isEmpty() ? nullptr : FirstAgentWithID(AID);
}

TAgent* TAgentList::GetByCode(const QString& ACode) const {
  if (ACode.isEmpty()) return nullptr;
  for (TObject* object : Objects())
    if (TAgent* agent = AgentOf(object); agent && agent->Code() == ACode) return agent;
  return nullptr;
}

TAgent* TAgentList::GetByDefinition(const TRecord* ADefinition) const {
  if (!ADefinition) return nullptr;
  for (TObject* object : Objects())
    if (TAgent* agent = AgentOf(object); agent && agent->Definition() == ADefinition) return agent;
  return nullptr;
}

TAgent* TAgentList::GetByDefinitionID(const QString& AID) const {
  if (AID.isEmpty()) return nullptr;
  for (TObject* object : Objects()) {
    TAgent* agent = AgentOf(object);
    if (agent && agent->Definition() && agent->Definition()->ID() == AID) return agent;
  }
  return nullptr;
}

TAgent* TAgentList::GetByDefinitionValue(const QString& AFieldName,
                                         const QString& AFieldValue) const {
  if (AFieldName.isEmpty()) return nullptr;
  for (TObject* object : Objects()) {
    TAgent* agent = AgentOf(object);
    const TRecord* definition = agent ? agent->Definition() : nullptr;
    if (definition && definition->IsValidField(AFieldName) &&
        definition->StrValuesByName(AFieldName) == AFieldValue)
      return agent;
  }
  return nullptr;
}

TAgent* TAgentList::ByIntraClassIndex(const TAgentClass* AClass, int AIndex) const {
  if (!AClass) return nullptr;
  for (TObject* object : Objects()) {
    TAgent* agent = AgentOf(object);
    if (agent && agent->ClassName() == AClass->Name() && agent->IntraClassIndex() == AIndex)
      return agent;
  }
  return nullptr;
}

qsizetype TAgentList::IndexOfIdentity(const QString& AIdentity) const {
  if (AIdentity.isEmpty()) return -1;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TAgent* agent = GetAgent(i); agent && agent->Identity() == AIdentity) return i;
  return -1;
}

qsizetype TAgentList::IndexOfName(const QString& AName) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TAgent* agent = GetAgent(i); agent && agent->Name() == AName) return i;
  return -1;
}

bool TAgentList::ContainsAgent(const TAgent* AAgent) const {
  if (!AAgent) return false;
  // A long list answers from its census, which knows every listed agent even while its order is
  // out of date: asking along the list for each of its agents cost the square of its length.
  if (!FCensus && Count() >= AgentListCensusFrom) Census();
  if (FCensus) return FCensus->Entries.contains(AAgent);
  GAgentsWalkedToFind.fetch_add(quint64(Count()), std::memory_order_relaxed);
  return IndexOf(AAgent) >= 0;
}

int TAgentList::CountInstances(const QString& AClassName) const {
  int count = 0;
  for (TObject* object : Objects())
    if (object && AgentOf(object) && object->ClassName() == AClassName) ++count;
  return count;
}

int TAgentList::CountInstances(const TAgentClass* AClass) const {
  return AClass ? CountInstances(AClass->Name()) : 0;
}

bool TAgentList::IsCandidate(TAgent* AAgent) {
  return FOnIsCandidate ? FOnIsCandidate(this, AAgent) : false;
}

void TAgentList::Finalize() {
  for (TAgent* agent : AgentsInOrder())
    agent->Finalize();
}

void TAgentList::UpdateIntraClassIndexes() {
  for (TAgent* agent : AgentsInOrder())
    agent->UpdateIntraClassIndex();
}

void TAgentList::ConfigureAction(QAction* AAction) {
  if (!AAction) return;
  if (const TAgent* agent = GetAgent(ActionTag(AAction))) AAction->setText(agent->Name());
}

QString TAgentList::GetObjectName(qsizetype AIndex) const {
  const TAgent* agent = GetAgent(AIndex);
  return agent ? agent->Name() : QString();
}

namespace {
// A caption in small letters when it is plain ASCII, for the collator of the C locale: that one
// compares ignoring case letter by letter, which for ASCII is comparing the small letters, and
// thousands of agents sorted make its comparisons a good part of a download.
struct TAgentListSortCaption {
  QString Caption;
  QByteArray Lowered;
  bool Plain{false};
};

TAgentListSortCaption AgentListSortCaption(const QString& ACaption, bool APlainAllowed) {
  TAgentListSortCaption result{ACaption, {}, false};
  if (!APlainAllowed) return result;
  QByteArray lowered(ACaption.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < ACaption.size(); ++i) {
    const char16_t c = ACaption.at(i).unicode();
    if (c >= 0x80) return result;
    lowered[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  result.Lowered = std::move(lowered);
  result.Plain = true;
  return result;
}
} // namespace

void TAgentList::SortByName() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const bool plainAllowed = collator.locale().language() == QLocale::C;
  // Each entry's caption once, kept beside it: the comparisons of thousands of entries then look
  // nothing up (a store's caption looks its table up).
  const QList<TObject*>& items = Objects();
  const TAgentListSortCaption none = AgentListSortCaption(QString(), plainAllowed);
  std::vector<TAgentListSortCaption> captions;
  captions.reserve(std::size_t(items.size()));
  struct TEntry {
    TObject* Object;
    const TAgentListSortCaption* Caption;
  };
  std::vector<TEntry> entries;
  entries.reserve(std::size_t(items.size()));
  for (TObject* entry : items) {
    const TAgentListSortCaption* caption = &none;
    if (const TAgent* agent = AgentOf(entry)) {
      captions.push_back(AgentListSortCaption(agent->Caption(), plainAllowed));
      caption = &captions.back();
    }
    entries.push_back({entry, caption});
  }
  const auto less = [&collator](const TEntry& A, const TEntry& B) {
    const TAgentListSortCaption& captionA = *A.Caption;
    const TAgentListSortCaption& captionB = *B.Caption;
    if (captionA.Plain && captionB.Plain) return captionA.Lowered < captionB.Lowered;
    return collator.compare(captionA.Caption, captionB.Caption) < 0;
  };
  // A list in order already (as after the agents were added in order, or sorted before) stays
  // as it is, and what is kept of its order stays good.
  if (std::is_sorted(entries.begin(), entries.end(), less)) return;
  std::stable_sort(entries.begin(), entries.end(), less);
  QList<TObject*> sorted;
  sorted.reserve(qsizetype(entries.size()));
  for (const TEntry& entry : entries)
    sorted.append(entry.Object);
  Reorder(std::move(sorted));
}

QString TAgentList::EntryKey(const TAgent* AAgent) const {
  return AAgent ? AAgent->Identity() : QString();
}

QString TAgentList::GetDelimitedIDText() const {
  QString text;
  for (TObject* object : Objects())
    text += QLatin1Char(',') + EntryKey(AgentOf(object));
  return text;
}

void TAgentList::SortByIDList(const QString& ADelimitedIDText) {
  if (ADelimitedIDText.isEmpty()) return;
  TSafeStringList entries;
  entries.SetQuoteChar(QLatin1Char('"'));
  entries.SetDelimiter(QLatin1Char(','));
  entries.SetStrictDelimiter(true);
  entries.SetDelimitedText(ADelimitedIDText);
  for (qsizetype i = 0; i < entries.Count() && i < Count(); ++i) {
    for (qsizetype j = 0; j < Count(); ++j) {
      if (EntryKey(GetAgent(j)) != entries.Strings(i)) continue;
      Exchange(i, j);
      break;
    }
  }
}

bool TAgentList::IsAcceptableAgent(const TObject* AAgent) const {
  return AgentOf(AAgent) != nullptr;
}

QObject* TAgentList::AgentAt(qsizetype AIndex) const {
  return GetAgent(AIndex);
}

QString TAgentList::AgentNameAt(qsizetype AIndex) const {
  return GetObjectName(AIndex);
}

qsizetype TAgentList::IndexOfAgent(const QObject* AAgent) const {
  const TAgent* agent = AgentOf(AAgent);
  return agent ? IndexOf(agent) : -1;
}

qsizetype TAgentList::InsertAgent(qsizetype AIndex, QObject* AAgent) {
  TAgent* agent = AgentOf(AAgent);
  if (!agent) return -1;
  if (IsValidIndex(AIndex)) return InsertAgent(AIndex, agent);
  return AddAgent(agent);
}

bool TAgentList::RemoveAgent(QObject* AAgent) {
  return RemoveAgent(AgentOf(AAgent)) >= 0;
}

// ---- TUniformAgentList ----

TUniformAgentList::TUniformAgentList(bool AOwnsAgents, const TAgentClass* ARootClass,
                                     IRecordStore* ADefinitionProxy)
    : TAgentList(AOwnsAgents), FRootClass(ARootClass), FDefinitionProxy(ADefinitionProxy) {}

TUniformAgentList::TUniformAgentList(const TAgentClass* ARootClass, IRecordStore* ADefinitionProxy)
    : TUniformAgentList(false, ARootClass, ADefinitionProxy) {}

TRecordList* TUniformAgentList::Definitions() const {
  return FDefinitionProxy ? FDefinitionProxy->Records() : nullptr;
}

bool TUniformAgentList::IsAcceptable(const TAgent* AAgent) const {
  if (!AAgent) return false;
  const TAgentClass* root = FRootClass ? FRootClass : TAgent::StaticAgentClass();
  const TAgentClass* cls = AAgent->AgentClass();
  return cls && cls->InheritsFrom(root) && AAgent->DefinitionProxy() == FDefinitionProxy;
}

qsizetype TUniformAgentList::AddAcceptableAgent(TAgent* AAgent) {
  return IsAcceptable(AAgent) ? AddAgent(AAgent) : -1;
}

void TUniformAgentList::AddAcceptableAgents(const TAgentList* AAgents) {
  if (!AAgents) return;
  for (TAgent* agent : AAgents->AgentsInOrder())
    AddAcceptableAgent(agent);
}

TAgent* TUniformAgentList::GetAgentByID(const QString& AID) const {
  return FirstAgentWithID(AID);
}

qsizetype TUniformAgentList::IndexOfID(const QString& AID) const {
  const TAgent* agent = FirstAgentWithID(AID);
  return agent ? IndexOf(agent) : -1;
}

bool TUniformAgentList::IsAcceptableAgent(const TObject* AAgent) const {
  return IsAcceptable(AgentOf(AAgent));
}

QString TUniformAgentList::EntryKey(const TAgent* AAgent) const {
  return AAgent ? AAgent->ID() : QString();
}

// ---- TAgentListContainer ----

void TAgentListContainer::AddAgentList(TAgentList* AAgentList) {
  if (!AAgentList) return;
  Add(AAgentList);
  if (OnAddAgentList) OnAddAgentList(AAgentList);
}

bool TAgentListContainer::ContainsAgent(const TAgent* AAgent) const {
  if (!AAgent) return false;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TAgentList* list = GetAgentList(i); list && list->ContainsAgent(AAgent)) return true;
  return false;
}
