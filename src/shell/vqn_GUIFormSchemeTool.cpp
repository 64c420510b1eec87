#include "shell/vqn_GUIFormSchemeTool.h"

#include <QAbstractItemModel>
#include <QActionGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <array>

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkAgent.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUIImages.h"

namespace {

QVBoxLayout* TightColumn(QWidget* AWidget) {
  auto* layout = new QVBoxLayout(AWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Items are mostly plain data items: their exact type is checked before a cast.
TDataItem* DataItemOf(TObject* AObject) {
  return ObjectAs<TDataItem>(AObject);
}

} // namespace

// ---- TSchemeAgentTree ----

namespace {
quint64 SchemeTreeItemsRead = 0;
quint64 SchemeTreeLinkTargetsRead = 0;
quint64 SchemeTreeLinksRead = 0;
} // namespace

// What a build reads of the shown items and of the links that compute them. The tree is then made
// from these rows alone: a second and third look at the item and link objects, which lie scattered
// in memory, finds them out of the caches once the scheme is large.
struct TSchemeAgentTree::TBuildFacts {
  // One row per entry of BuildAgents(), in its order.
  struct TItemRow {
    // Nil for an agent that is not a shown data item.
    TDataItem* Item{nullptr};
    // A shown item that computes no shown item stands at the top.
    bool Top{false};
    // The entries of its incoming-link list, from FirstIncoming on in Incoming.
    qsizetype FirstIncoming{0};
    qsizetype IncomingCount{0};
    // The entries of its outgoing-link list, from FirstOutgoing on in Outgoing.
    qsizetype FirstOutgoing{0};
    qsizetype OutgoingCount{0};
  };
  // A link with an origin list: its entries from FirstOrigin on in Origins.
  struct TLinkRow {
    qsizetype FirstOrigin{0};
    qsizetype OriginCount{0};
  };
  // What a link stands for in the build: a link of an incoming list shows its origins below it, one
  // of an outgoing list tells whether its item computes a shown item.
  enum TLinkRole : char { IncomingRole = 1, OutgoingRole = 2 };
  std::vector<TItemRow> Items;
  // The incoming links as their lists give them: first as the lists hold them, then as agents.
  std::vector<TObject*> IncomingEntries;
  std::vector<TAgent*> Incoming;
  std::vector<TObject*> Outgoing;
  // The entries of the incoming and then the outgoing lists, each once, in the order first met,
  // with their roles; each entry of IncomingEntries and of Outgoing as its place there; by entry,
  // its place plus one.
  std::vector<TObject*> DistinctLinks;
  std::vector<char> LinkRoles;
  std::vector<qsizetype> IncomingPlaces;
  std::vector<qsizetype> OutgoingPlaces;
  QHash<const TObject*, qsizetype> LinkPlaceOf;
  // The link of each entry of DistinctLinks, nil for another agent, as the pass over them casts it.
  std::vector<TLinkAgent*> LinksAhead;
  std::vector<TLinkRow> Links;
  // Each origin as its row in Items; -1 for one outside the shown list.
  std::vector<qsizetype> Origins;
  QHash<const TObject*, qsizetype> LinkRows;
  // Whether the link of each entry of DistinctLinks in an outgoing list has a shown target: a link
  // is read once per build, however many shown items it computes from.
  std::vector<char> TargetShown;

  void Clear() {
    Items.clear();
    IncomingEntries.clear();
    Incoming.clear();
    Outgoing.clear();
    DistinctLinks.clear();
    LinkRoles.clear();
    IncomingPlaces.clear();
    OutgoingPlaces.clear();
    LinkPlaceOf.clear();
    LinksAhead.clear();
    Links.clear();
    Origins.clear();
    LinkRows.clear();
    TargetShown.clear();
  }
};

namespace {

// The links that a list of entries names, each cast once, with their memory asked for some places
// ahead of the one being read, in stages: the entry's class, the lists AListsOf gives of the link
// (nil for none), those lists' entries. Each stage reads only what the one before asked for, so the
// waits for links that lie apart in memory overlap rather than add up. Entries are read in order.
template <class TListsOf> class TSchemeTreeLinksAhead {
public:
  TSchemeTreeLinksAhead(const std::vector<TObject*>& AEntries, std::vector<TLinkAgent*>& ALinks,
                        TListsOf AListsOf)
      : FEntries(AEntries), FLinks(ALinks), FListsOf(AListsOf) {
    FLinks.resize(AEntries.size());
  }
  // The link of entry AAt; nil for another agent.
  TLinkAgent* At(std::size_t AAt) {
    if (AAt + 4 * Stage < FEntries.size() && FEntries[AAt + 4 * Stage])
      __builtin_prefetch(FEntries[AAt + 4 * Stage]);
    // The link's list pointers are read where it is cast: asking for the whole link, which spans
    // many lines, took longer than waiting for the one line.
    Cast(AAt + 3 * Stage);
    for (const TAgentList* list : ListsAt(AAt + 3 * Stage))
      if (list) __builtin_prefetch(list);
    for (const TAgentList* list : ListsAt(AAt + Stage))
      if (list) __builtin_prefetch(list->Objects().constData());
    return FLinks[AAt];
  }

private:
  static constexpr std::size_t Stage = 4;
  // Casts the entries up to AUpTo that are not cast yet.
  void Cast(std::size_t AUpTo) {
    for (; FCast <= AUpTo && FCast < FEntries.size(); ++FCast) {
      FLinks[FCast] = CachedCast<TLinkAgent>(FEntries[FCast]);
      if (FLinks[FCast]) ++SchemeTreeLinksRead;
    }
  }
  std::array<const TAgentList*, 2> ListsAt(std::size_t AAt) const {
    const TLinkAgent* link = AAt < FEntries.size() ? FLinks[AAt] : nullptr;
    return link ? FListsOf(link, AAt) : std::array<const TAgentList*, 2>{};
  }

  const std::vector<TObject*>& FEntries;
  std::vector<TLinkAgent*>& FLinks;
  TListsOf FListsOf;
  std::size_t FCast{0};
};

} // namespace

TSchemeAgentTree::TSchemeAgentTree(QWidget* AOwner, QWidget* AParent)
    : TAgentTree(AOwner, AParent), FFacts(std::make_unique<TBuildFacts>()) {
  setObjectName(QStringLiteral("SchemeAgentTree"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
}

TSchemeAgentTree::~TSchemeAgentTree() = default;

quint64 TSchemeAgentTree::ItemsRead() {
  return SchemeTreeItemsRead;
}

quint64 TSchemeAgentTree::LinkTargetsRead() {
  return SchemeTreeLinkTargetsRead;
}

quint64 TSchemeAgentTree::LinksRead() {
  return SchemeTreeLinksRead;
}

TLinkAgent* TSchemeAgentTree::NodeToLink(TVirtualNode* ANode) const {
  return ObjectAs<TLinkAgent>(NodeToTag(ANode));
}

TLinkAgent* TSchemeAgentTree::ParentLink(TVirtualNode* ANode) const {
  for (TVirtualNode* node = ANode ? ANode->Parent() : nullptr; node && !node->IsRoot();
       node = node->Parent())
    if (TLinkAgent* link = NodeToLink(node)) return link;
  return nullptr;
}

void TSchemeAgentTree::Build() {
  TAgentTree::Build();
  // The rows name agents that may go before the next build.
  FFacts->Clear();
}

void TSchemeAgentTree::BuildAgentsTaken(qsizetype AFirst, qsizetype AEnd) {
  // The facts serve the tree view alone.
  if (!TreeViewMode()) return;
  TBuildFacts& facts = *FFacts;
  if (AFirst == 0) facts.Clear();
  const QList<TAgent*>& agents = BuildAgents();
  facts.Items.resize(std::size_t(AEnd));
  // The items of the run and their link lists, while the build has just read the items' classes:
  // a large scheme's items lie on more pages than the processor keeps translated, and a pass over
  // all of them after all were taken would find every page anew.
  //
  // The items lie apart in memory, in no order the list follows, and each step from an item to its
  // link lists and on to their entries waits for memory. The steps of the items a few places ahead
  // are asked for in three stages (where the item keeps its lists, the lists, their entries), each
  // stage reading only what the one before asked for, so that these waits overlap rather than add
  // up.
  const auto itemAhead = [&](qsizetype AIndex) -> const TDataItem* {
    return AIndex >= AFirst && AIndex < AEnd && BuildAgentClass(AIndex) == &typeid(TDataItem)
               ? static_cast<const TDataItem*>(agents.at(AIndex))
               : nullptr;
  };
  constexpr qsizetype PlacesAhead = 16;
  constexpr qsizetype ListsAhead = 8;
  constexpr qsizetype EntriesAhead = 4;
  // From some places before the run, so that its first items are asked for ahead too.
  for (qsizetype i = AFirst - PlacesAhead; i < AEnd; ++i) {
    if (const TDataItem* ahead = itemAhead(i + PlacesAhead)) {
      // Both list pointers, which may straddle two lines.
      const char* place = static_cast<const char*>(ahead->LinkListsPlace());
      __builtin_prefetch(place);
      __builtin_prefetch(place + 2 * sizeof(void*) - 1);
    }
    if (const TDataItem* ahead = itemAhead(i + ListsAhead)) {
      __builtin_prefetch(ahead->IncomingLinks());
      __builtin_prefetch(ahead->OutgoingLinks());
    }
    if (const TDataItem* ahead = itemAhead(i + EntriesAhead))
      for (const TAgentList* list : {ahead->IncomingLinks(), ahead->OutgoingLinks()})
        if (list) __builtin_prefetch(list->Objects().constData());
    if (i < AFirst) continue;
    TAgent* agent = agents.at(i);
    // The class the build met spares a second look at the agent.
    TDataItem* item = *BuildAgentClass(i) == typeid(TDataItem) ? static_cast<TDataItem*>(agent)
                                                               : DataItemOf(agent);
    if (!item || !IsShownObject(agent)) continue;
    ++SchemeTreeItemsRead;
    TBuildFacts::TItemRow& row = facts.Items[std::size_t(i)];
    row.Item = item;
    const TAgentList* incoming = item->IncomingLinks();
    row.FirstIncoming = qsizetype(facts.IncomingEntries.size());
    row.IncomingCount = incoming ? incoming->Count() : 0;
    for (qsizetype k = 0; k < row.IncomingCount; ++k)
      facts.IncomingEntries.push_back(incoming->GetSafeObject(k));
    const TAgentList* outgoing = item->OutgoingLinks();
    row.FirstOutgoing = qsizetype(facts.Outgoing.size());
    if (outgoing)
      facts.Outgoing.insert(facts.Outgoing.end(), outgoing->Objects().cbegin(),
                            outgoing->Objects().cend());
    row.OutgoingCount = qsizetype(facts.Outgoing.size()) - row.FirstOutgoing;
  }
}

void TSchemeAgentTree::GatherBuildFacts() {
  TBuildFacts& facts = *FFacts;
  // The items were read as the build took them; a build of no items told no run.
  facts.Items.resize(std::size_t(BuildAgents().size()));
  // The links of the items' lists, in a pass of their own with its look ahead: a link is reached
  // only through an item's list, so a pass over the items would wait for it without asking ahead.
  // Each link is read once, for both its roles: a link mostly computes its target from several
  // items and shows its origins under that target, and a large scheme's other links take its
  // page's place long before it would come again.
  const auto placeOf = [&facts](TObject* AEntry, char ARole) {
    qsizetype& place = facts.LinkPlaceOf[AEntry];
    if (place == 0) {
      facts.DistinctLinks.push_back(AEntry);
      facts.LinkRoles.push_back(0);
      place = qsizetype(facts.DistinctLinks.size());
    }
    facts.LinkRoles[std::size_t(place - 1)] |= ARole;
    return place - 1;
  };
  facts.IncomingPlaces.resize(facts.IncomingEntries.size());
  for (std::size_t k = 0; k < facts.IncomingEntries.size(); ++k)
    facts.IncomingPlaces[k] = placeOf(facts.IncomingEntries[k], TBuildFacts::IncomingRole);
  facts.OutgoingPlaces.resize(facts.Outgoing.size());
  for (std::size_t k = 0; k < facts.Outgoing.size(); ++k)
    facts.OutgoingPlaces[k] = placeOf(facts.Outgoing[k], TBuildFacts::OutgoingRole);

  const std::vector<TObject*>& links = facts.DistinctLinks;
  const std::vector<char>& roles = facts.LinkRoles;
  facts.TargetShown.assign(links.size(), 0);
  TSchemeTreeLinksAhead ahead(
      links, facts.LinksAhead, [&roles](const TLinkAgent* ALink, std::size_t AAt) {
        return std::array<const TAgentList*, 2>{
            roles[AAt] & TBuildFacts::IncomingRole ? ALink->Origins() : nullptr,
            roles[AAt] & TBuildFacts::OutgoingRole ? ALink->Targets() : nullptr};
      });
  for (std::size_t d = 0; d < links.size(); ++d) {
    TLinkAgent* link = ahead.At(d);
    // A node through the link lists the link's origins below it.
    if (roles[d] & TBuildFacts::IncomingRole && link && link->Origins() &&
        !facts.LinkRows.contains(link)) {
      facts.LinkRows.insert(link, qsizetype(facts.Links.size()));
      const QList<TObject*>& origins = link->Origins()->Objects();
      facts.Links.push_back({qsizetype(facts.Origins.size()), origins.size()});
      for (const TObject* origin : origins)
        facts.Origins.push_back(BuildIndexOf(origin));
    }
    // Whether the items it computes from compute a shown item, as HasLinkedAgents answers.
    if (!(roles[d] & TBuildFacts::OutgoingRole)) continue;
    ++SchemeTreeLinkTargetsRead;
    const TAgentList* targets = link ? link->Targets() : nullptr;
    if (!targets) continue;
    for (TObject* target : targets->Objects())
      if (IsInShownList(target)) {
        facts.TargetShown[d] = 1;
        break;
      }
  }

  // The incoming links as agents: a link is the agent it is.
  facts.Incoming.resize(facts.IncomingEntries.size());
  for (std::size_t k = 0; k < facts.IncomingEntries.size(); ++k) {
    TLinkAgent* link = facts.LinksAhead[std::size_t(facts.IncomingPlaces[k])];
    facts.Incoming[k] = link ? link : CachedCast<TAgent>(facts.IncomingEntries[k]);
  }
  for (TBuildFacts::TItemRow& row : facts.Items) {
    if (!row.Item) continue;
    row.Top = true;
    for (qsizetype i = row.FirstOutgoing; i < row.FirstOutgoing + row.OutgoingCount; ++i)
      if (facts.TargetShown[std::size_t(facts.OutgoingPlaces[std::size_t(i)])]) {
        row.Top = false;
        break;
      }
  }
}

void TSchemeAgentTree::AddItemNodes(qsizetype ARow, TVirtualNode* AParent,
                                    TVirtualNodePointerList* AQueue) {
  const TBuildFacts::TItemRow& row = FFacts->Items[std::size_t(ARow)];
  const auto add = [this, AQueue, item = row.Item](TVirtualNode* AUnder, TAgent* ALink) {
    TVirtualNode* node = AddAgentNode(AUnder, item, ALink);
    if (!IsRepeatedOnPath(node)) AQueue->AddNode(node);
    return node;
  };
  TAgent* const* incoming = FFacts->Incoming.data() + row.FirstIncoming;
  if (row.IncomingCount < 2) {
    add(AParent, row.IncomingCount == 1 ? incoming[0] : nullptr);
    return;
  }
  TVirtualNode* group = add(AParent, nullptr);
  for (qsizetype i = 0; i < row.IncomingCount; ++i)
    add(group, incoming[i]);
}

void TSchemeAgentTree::AddTopLevelNodes(TVirtualNodePointerList* AQueue) {
  if (!TreeViewMode()) {
    TAgentTree::AddTopLevelNodes(AQueue);
    return;
  }
  GatherBuildFacts();
  for (std::size_t i = 0; i < FFacts->Items.size(); ++i)
    if (FFacts->Items[i].Item && FFacts->Items[i].Top) AddItemNodes(qsizetype(i), nullptr, AQueue);
}

void TSchemeAgentTree::AddLinkedChildren(TVirtualNode* ANode, TVirtualNodePointerList* AQueue) {
  // Nodes are made by a build in tree view, whose facts name every link a node stands for.
  const qsizetype link = FFacts->LinkRows.value(NodeToTag(ANode), -1);
  if (link < 0) return;
  const TBuildFacts::TLinkRow& row = FFacts->Links[std::size_t(link)];
  for (qsizetype i = row.FirstOrigin; i < row.FirstOrigin + row.OriginCount; ++i) {
    const qsizetype origin = FFacts->Origins[std::size_t(i)];
    if (origin >= 0 && FFacts->Items[std::size_t(origin)].Item) AddItemNodes(origin, ANode, AQueue);
  }
}

bool TSchemeAgentTree::HasLinkedAgents(TAgent* AAgent) {
  const auto* item = DataItemOf(AAgent);
  const TAgentList* outgoing = item ? item->OutgoingLinks() : nullptr;
  if (!outgoing) return false;
  for (TObject* entry : outgoing->Objects()) {
    // Mostly plain links: their exact type is checked before a cast.
    const auto* link = ObjectAs<TLinkAgent>(entry);
    const TAgentList* targets = link ? link->Targets() : nullptr;
    if (!targets) continue;
    for (TObject* target : targets->Objects())
      if (IsInShownList(target)) return true;
  }
  return false;
}

bool TSchemeAgentTree::DragItem() const {
  return !FMIDragItem || FMIDragItem->isChecked();
}

TAgent* TSchemeAgentTree::GetDragAgent() {
  if (DragItem()) return GetFocusedAgent();
  return NodeToLink(FocusedNode());
}

void TSchemeAgentTree::GetObjectCaption(TObject* AObject, TObject* ATag, QString& AText,
                                        TVirtualNode* ANode) {
  TAgentTree::GetObjectCaption(AObject, ATag, AText, ANode);
  const auto* link = dynamic_cast<const TLinkAgent*>(ATag);
  if (!link) {
    if (ANode && ANode->ChildCount() > 0) AText = QLatin1Char('[') + AText + QLatin1Char(']');
    return;
  }
  const TRecord* definition = link->Definition();
  const QString name = definition ? definition->MLName(TRecord::ActiveLanguageCode()) : QString();
  if (!name.isEmpty()) AText += QStringLiteral(": ") + name;
}

TFieldDefinitionList* TSchemeAgentTree::GetFieldDefinitions() {
  const TDataItemManager* manager = TDataItemManager::Instance();
  const TRecordList* records = manager ? manager->DefRecords() : nullptr;
  return records ? records->GetFieldDefinitions() : nullptr;
}

void TSchemeAgentTree::PaintNodeText(TVirtualNode* ANode, int AColumn, QFont& AFont,
                                     QColor& AColor) {
  Q_UNUSED(AColumn)
  const TLinkAgent* link = NodeToLink(ANode);
  if (!link && ANode && ANode->Parent() && !ANode->Parent()->IsRoot())
    link = NodeToLink(ANode->Parent());
  if (!link) return;
  // An equation that misses some of its origins cannot compute.
  if (dynamic_cast<const TEquationLink*>(link) && !link->HasAllOrigins()) AFont.setItalic(true);
  // The selection keeps its own colours.
  if (ANode == FocusedNode() && hasFocus()) return;
  // The automatic macro's links stand out against the rest of the scheme.
  const TMacroManager* macros = TMacroManager::Instance();
  if (!macros || !macros->ActiveAutoMacroAgent()) return;
  if (!macros->IsAutoMacroLink(link)) {
    AColor = QColor(128, 128, 128);
    return;
  }
  AColor = Qt::black;
  const TDataItem* item = DataItemOf(NodeToObject(ANode));
  if (!item) return;
  if (macros->IsAutoVarItem(item)) AColor = QColor(0, 128, 0);
  if (macros->IsAutoTriggerItem(item) && macros->IsAutoTriggerLink(link))
    AColor = QColor(255, 0, 0);
}

void TSchemeAgentTree::BuildMenu() {
  TAgentTree::BuildMenu();
  FMIShowAgent->setIcon(ControlImage(60));
  const QList<QAction*> base = FMenu->actions();
  // Ahead of the separator that follows "Show agent", and ahead of "Tree View".
  QAction* afterShow = base.value(1);
  QAction* treeView = FMITreeView;
  const auto item = [this](const char* AName, const QString& ACaption, QAction* ABefore) {
    auto* action = new QAction(ACaption, FMenu);
    action->setObjectName(QLatin1String(AName));
    FMenu->insertAction(ABefore, action);
    return action;
  };
  FMIShowLinkTargetOf = item("MIShowLinkTargetOf", QStringLiteral("Target of: "), afterShow);
  FMIShowLinkTargetOf->setToolTip(QStringLiteral("Show target link"));
  FMIShowLinkTargetOf->setStatusTip(QStringLiteral("Show target link"));
  FMIShowLinkTargetOf->setIcon(ControlImage(58));
  FMIShowLinkOriginOf = item("MIShowLinkOriginOf", QStringLiteral("Origin of: "), afterShow);
  FMIShowLinkOriginOf->setToolTip(QStringLiteral("Show origin link"));
  FMIShowLinkOriginOf->setStatusTip(QStringLiteral("Show origin link"));
  FMIShowLinkOriginOf->setIcon(ControlImage(59));
  FMIMakeTrigger = item("MIMakeTrigger", QStringLiteral("Make Trigger"), treeView);
  FMIRegisterAsActiveOrigin =
      item("MIRegisterAsActiveOrigin", QStringLiteral("Make Endogenous"), treeView);
  FMenu->insertSeparator(treeView);
  FMIAggregate = item("MIAggregate", QStringLiteral("Aggregate"), treeView);
  FMIAggregate->setData(msgAggregate);
  FMIDisaggregateToOrigin = new QMenu(QStringLiteral("Disaggregate to ..."), FMenu);
  FMIDisaggregateToOrigin->setObjectName(QStringLiteral("MIDisaggregateToOrigin"));
  FMenu->insertMenu(treeView, FMIDisaggregateToOrigin);
  FMIDisaggregateToActiveOrigin = item("MIDisaggregateToActiveOrigin",
                                       QStringLiteral("Disaggregate to Active Origin"), treeView);
  FMIDisaggregateToActiveOrigin->setData(msgDisaggregate);
  FMenu->insertSeparator(treeView);
  FMIFullExpandNode = item("MIFullExpandNode", QStringLiteral("Full Expand Node"), treeView);
  FMIFullCollapseNode = item("MIFullCollapseNode", QStringLiteral("Full Collapse Node"), treeView);
  FMenu->insertSeparator(treeView);
  FMIMenuOptions = FMenu->addMenu(QStringLiteral("Options"));
  FMIMenuOptions->setObjectName(QStringLiteral("MIMenuOptions"));
  auto* drag = new QActionGroup(FMIMenuOptions);
  FMIDragItem = FMIMenuOptions->addAction(QStringLiteral("Drag Item"));
  FMIDragItem->setObjectName(QStringLiteral("MIDragItem"));
  FMIDragLink = FMIMenuOptions->addAction(QStringLiteral("Drag Link"));
  FMIDragLink->setObjectName(QStringLiteral("MIDragLink"));
  for (QAction* action : {FMIDragItem, FMIDragLink}) {
    action->setCheckable(true);
    drag->addAction(action);
  }
  FMIDragItem->setChecked(true);

  connect(FMIShowLinkTargetOf, &QAction::triggered, this, [this] { ShowLinkTargetOf(); });
  connect(FMIShowLinkOriginOf, &QAction::triggered, this, [this] { ShowLinkOriginOf(); });
  connect(FMIMakeTrigger, &QAction::triggered, this, [this] { MakeTrigger(); });
  connect(FMIRegisterAsActiveOrigin, &QAction::triggered, this, [this] { ToggleActiveOrigin(); });
  connect(FMIAggregate, &QAction::triggered, this, [this] { Aggregate(); });
  connect(FMIDisaggregateToActiveOrigin, &QAction::triggered, this,
          [this] { DisaggregateToActiveOrigin(); });
  connect(FMIFullExpandNode, &QAction::triggered, this,
          [this] { ExpandNode(FocusedNode(), true); });
  connect(FMIFullCollapseNode, &QAction::triggered, this,
          [this] { ExpandNode(FocusedNode(), false); });
}

void TSchemeAgentTree::MenuPopup() {
  TAgentTree::MenuPopup();
  TVirtualNode* node = FocusedNode();
  TAgent* agent = GetFocusedAgent();
  TLinkAgent* link = NodeToLink(node);
  TLinkAgent* parentLink = ParentLink(node);
  const bool children = node && node->ChildCount() > 0;
  FMIFullExpandNode->setEnabled(children);
  FMIFullCollapseNode->setEnabled(children);
  FMIShowLinkTargetOf->setVisible(link != nullptr);
  if (link) FMIShowLinkTargetOf->setText(QStringLiteral("Target of: ") + link->Name());
  FMIShowLinkOriginOf->setVisible(parentLink != nullptr);
  if (parentLink) FMIShowLinkOriginOf->setText(QStringLiteral("Origin of: ") + parentLink->Name());
  const TMacroManager* macros = TMacroManager::Instance();
  FMIMakeTrigger->setEnabled(DataItemOf(agent) && (link || parentLink) && macros &&
                             macros->AutoMacroAgent());
  FMIRegisterAsActiveOrigin->setVisible(agent != nullptr);
  if (agent) {
    FMIShowAgent->setText(agent->Name());
    FMIRegisterAsActiveOrigin->setEnabled(parentLink != nullptr);
    const bool active = parentLink && parentLink->GetActiveOrigin() == agent;
    FMIRegisterAsActiveOrigin->setText(active ? QStringLiteral("Make Exogenous")
                                              : QStringLiteral("Make Endogenous"));
  }
  FMIAggregate->setVisible(link && link->IsExecutable(msgAggregate));
  const bool disaggregate = link && link->IsExecutable(msgDisaggregate);
  FMIDisaggregateToOrigin->menuAction()->setVisible(disaggregate);
  FMIDisaggregateToActiveOrigin->setVisible(disaggregate);
  FMIDisaggregateToOrigin->clear();
  if (!disaggregate) return;
  for (TAgent* origin : link->Origins() ? link->Origins()->AgentsInOrder() : QList<TAgent*>()) {
    QAction* entry = FMIDisaggregateToOrigin->addAction(origin->Name());
    const QString id = origin->ID();
    connect(entry, &QAction::triggered, this, [this, id] { DisaggregateTo(id); });
  }
  const TAgent* active = link->GetActiveOrigin();
  FMIDisaggregateToActiveOrigin->setEnabled(active != nullptr);
  FMIDisaggregateToActiveOrigin->setText(active
                                             ? QStringLiteral("Disaggregate to ") + active->Name()
                                             : QStringLiteral("Disaggregate to Active Origin"));
}

void TSchemeAgentTree::ExpandNode(TVirtualNode* ANode, bool AExpand) {
  if (!ANode) return;
  QList<TVirtualNode*> nodes{ANode};
  while (!nodes.isEmpty()) {
    TVirtualNode* node = nodes.takeLast();
    if (node->ChildCount() == 0) continue;
    SetNodeExpanded(node, AExpand);
    for (int i = 0; i < node->ChildCount(); ++i)
      nodes << node->Child(i);
  }
}

void TSchemeAgentTree::SendToLink(qint32 AMessageID, TLinkAgent* ALink, const QString& AText1,
                                  qint32 AOption1, qint32 AOption2) {
  TMessenger* messenger = GetMessenger();
  if (!messenger || !ALink) return;
  messenger->Send(AMessageID, TContact(ALink), AOption1, AOption2, nullptr, AText1);
}

void TSchemeAgentTree::ShowLinkTargetOf() {
  SendShowAgent(NodeToLink(FocusedNode()));
}

void TSchemeAgentTree::ShowLinkOriginOf() {
  SendShowAgent(ParentLink(FocusedNode()));
}

void TSchemeAgentTree::ToggleActiveOrigin() {
  TDataItem* item = DataItemOf(GetFocusedObject());
  TLinkAgent* parentLink = ParentLink(FocusedNode());
  if (!item || !parentLink) return;
  const bool active = parentLink->GetActiveOrigin() == item;
  SendToLink(msgSetActiveOrigin, parentLink, active ? QString() : item->ID(), 0, 0);
}

void TSchemeAgentTree::MakeTrigger() {
  TDataItem* item = DataItemOf(GetFocusedObject());
  TLinkAgent* link = NodeToLink(FocusedNode());
  if (!link) link = ParentLink(FocusedNode());
  const TMacroManager* macros = TMacroManager::Instance();
  TMacroAgent* macro = macros ? macros->AutoMacroAgent() : nullptr;
  TMessenger* messenger = GetMessenger();
  if (!item || !link || !macro || !messenger) return;
  messenger->Send(msgSetAutoTrigger, TContact(macro), 0, 0, nullptr, item->ID(), link->ID());
}

void TSchemeAgentTree::Aggregate() {
  SendToLink(msgAggregate, NodeToLink(FocusedNode()), QString(), -1, -1);
}

void TSchemeAgentTree::DisaggregateTo(const QString& AOriginID) {
  SendToLink(msgDisaggregate, NodeToLink(FocusedNode()), AOriginID, -1, -1);
}

void TSchemeAgentTree::DisaggregateToActiveOrigin() {
  TLinkAgent* link = NodeToLink(FocusedNode());
  if (link) DisaggregateTo(link->GetActiveOriginID());
}

// ---- TGUIFormSchemeTool ----

TGUIFormSchemeTool::TGUIFormSchemeTool(TAgent* AAgent) : TGUIFormToolAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormSchemeTool"));
  // No title: the tab or the pane names the tool, nor does its width count (hiding alone would
  // not hold: the docking shows the panel again).
  PanelToolControl()->setFixedHeight(0);
  PanelToolControl()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // The tree scrolls: it asks for no height of its own, so that the pane it shares with other
  // tools still fits the screen at large fonts.
  PanelToolContent()->setMinimumHeight(1);
  auto* layout = TightColumn(PanelToolContent());
  FGridPanelFilter = new QFrame(PanelToolContent());
  FGridPanelFilter->setObjectName(QStringLiteral("GridPanelFilter"));
  layout->addWidget(FGridPanelFilter);
  FPanelTree = new QFrame(PanelToolContent());
  FPanelTree->setObjectName(QStringLiteral("PanelTree"));
  layout->addWidget(FPanelTree, 1);
  FLabelNoEntries = new QLabel(QStringLiteral("No entries to display"), PanelToolContent());
  FLabelNoEntries->setObjectName(QStringLiteral("LabelNoEntries"));
  FLabelNoEntries->setAlignment(Qt::AlignCenter);
  layout->addWidget(FLabelNoEntries, 1);
  FSchemeAgentTree = MakeObjectTree<TSchemeAgentTree>(this, FPanelTree);
  if (!FPanelTree->layout()) TightColumn(FPanelTree);
  if (FPanelTree->layout()->indexOf(FSchemeAgentTree) < 0)
    FPanelTree->layout()->addWidget(FSchemeAgentTree);
  FFilterControl = new TFilterControl(FGridPanelFilter, FSchemeAgentTree->FilteredAgents());
  FFilterControl->OnReturnPressed = [this](TFilter*) { FilterReturnPressed(); };
  FSchemeAgentTree->SetFilterControl(FFilterControl);
  QAbstractItemModel* model = FSchemeAgentTree->model();
  connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateEmptyNote(); });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateEmptyNote(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateEmptyNote(); });
  UpdateSource();
  UpdateEmptyNote();
}

TGUIFormSchemeTool::~TGUIFormSchemeTool() {
  // The tree lets go of the manager's list before the filter and the tree go.
  if (TSchemeAgentTree* tree = FSchemeAgentTree.data()) {
    disconnect(tree->model(), nullptr, this, nullptr);
    tree->SetSourceAgents(nullptr);
  }
}

void TGUIFormSchemeTool::UpdateEmptyNote() {
  const bool empty = !FSchemeAgentTree || FSchemeAgentTree->TopLevelCount() == 0;
  FLabelNoEntries->setVisible(empty);
  FPanelTree->setVisible(!empty);
}

void TGUIFormSchemeTool::UpdateSource() {
  if (ApplicationClosing || !FSchemeAgentTree) return;
  const TDataItemManager* manager = TDataItemManager::Instance();
  TAgentList* list = manager ? manager->Agents() : nullptr;
  if (FSchemeAgentTree->GetSourceList() == list) {
    if (FFilterControl) FFilterControl->Refresh();
  } else {
    FSchemeAgentTree->SetSourceAgents(list);
    // The manager's list dies with it, and this window may outlive it a little.
    disconnect(FManagerGone);
    if (manager)
      FManagerGone = connect(manager, &QObject::destroyed, FSchemeAgentTree.data(),
                             [tree = FSchemeAgentTree.data()] { tree->SetSourceAgents(nullptr); });
  }
  UpdateEmptyNote();
}

void TGUIFormSchemeTool::FilterReturnPressed() {
  if (!FFilterControl || FFilterControl->SearchMode() || !FSchemeAgentTree) return;
  if (TAgent* first = AgentOf(FSchemeAgentTree->FirstObject()))
    Messenger()->Send(msgShowAgent, TContact(first));
}

void TGUIFormSchemeTool::MessageHandler(TAgentMessage& AMessage) {
  const QPointer<TGUIFormSchemeTool> self(this);
  TGUIFormToolAgent::MessageHandler(AMessage);
  if (!self || ApplicationClosing || !FSchemeAgentTree) return;
  switch (AMessage.ID) {
  case msgNetworkRefreshed:
  case msgNetworkChanged:
    UpdateSource();
    break;
  case msgAutoMacroChanged:
    FSchemeAgentTree->RepaintNodes();
    break;
  default:
    break;
  }
}

void TGUIFormSchemeTool::Response_AgentRenamed(TAgentMessage& AMessage) {
  const TAgent* agent = AgentOf(AMessage.Sender.data());
  if (FSchemeAgentTree && agent) FSchemeAgentTree->UpdateObject(agent->AgentIdentity());
}

void TGUIFormSchemeTool::Response_AgentRemoved(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  UpdateSource();
}

void TGUIFormSchemeTool::Response_AgentListChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  UpdateSource();
}

void TGUIFormSchemeTool::Response_AgentColorChanged(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  if (FSchemeAgentTree) FSchemeAgentTree->RepaintNodes();
}

void TGUIFormSchemeTool::Response_LanguageChanged(TAgentMessage& AMessage) {
  TGUIFormToolAgent::Response_LanguageChanged(AMessage);
  if (FSchemeAgentTree) FSchemeAgentTree->RepaintNodes();
}

void TGUIFormSchemeTool::ToolFontChanged() {
  if (!FSchemeAgentTree) return;
  FSchemeAgentTree->setFont(DesktopFont(GlobalFont()));
  FSchemeAgentTree->UpdateFont();
}
