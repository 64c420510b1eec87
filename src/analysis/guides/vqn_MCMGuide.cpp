/*
 * Evaluates the blocks of a guide with data classifiers, works out the benchmark countries of a
 * chosen benchmark group and derives the data items they lack. Slots drive the flow: a change of
 * the checked groups can move the active group, which recomputes the country list, and the main
 * guide announces a changed list to the reasoning items and then to itself, whereupon it
 * evaluates. Results live in the blocks and are mirrored in their slots. The reasoning items read
 * the country list from the guide when the announcement arrives, so it has to be stored before the
 * message goes out.
 */
#include "analysis/guides/vqn_MCMGuide.h"

#include <QSet>

#include <deque>

#include "analysis/guides/vqn_ReasItem.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

using namespace MCMSlot;

namespace {

const QString Area1Field = QStringLiteral("Area1ID");

// Builds the names of the numbered slots, so "Data EvalAgent" and 2 give "Data EvalAgent2".
// Creating, reading and looking up such a slot must all go through here to agree on the name.
QString Indexed(const QString& ABase, int AIndex) {
  return ABase + QString::number(AIndex);
}

// Null stands for an absent table, an empty ID or an ID not found, so callers need one test for
// all three.
TRecord* RecordByID(const char* ATable, const QString& AID) {
  const TRecordList* records = MetadataRecords(QLatin1String(ATable));
  return records && !AID.isEmpty() ? records->GetByID(AID) : nullptr;
}

// The evaluation manager's evaluators as a slot's value source.
TObject* Evaluators() {
  const TEvalManager* manager = TEvalManager::Instance();
  return manager ? manager->EvalAgents() : nullptr;
}

// An item without a definition yields an empty string, the same as an empty area field.
QString ItemArea(const TAgent* AItem) {
  return AItem && AItem->Definition() ? AItem->Definition()->StrValuesByName(Area1Field)
                                      : QString();
}

// The slots complementing copies from the monitored country's item.
const QStringList& ComplementedSlots() {
  // Built once at the first call and shared afterwards. The names must match the slot names of the
  // data items exactly, since ComplementDataItems passes over a name it does not find on both
  // sides.
  static const QStringList names{QStringLiteral("TimeData Absolute Nominal"),
                                 QStringLiteral("TimeData Absolute Volume"),
                                 QStringLiteral("TimeData Absolute Price"),
                                 QStringLiteral("TimeData Unit"),
                                 QStringLiteral("TimeData Scaling Unit"),
                                 QStringLiteral("TimeData Scaling Factor"),
                                 QStringLiteral("TimeData Enabled"),
                                 QStringLiteral("TimeData Top Frequency"),
                                 QStringLiteral("TimeData Volume CA Calculus"),
                                 QStringLiteral("TimeData Volume SA Calculus"),
                                 QStringLiteral("TimeData Price SA Calculus")};
  return names;
}

} // namespace

// Maps the inferred value to red below 0.33, green above 0.66 and gray between, both limits
// included. Belief then sets how strong the colour is: full belief keeps the base colour, less
// belief moves it towards a pale one.
QColor EvaluationColor(const TEvalResult* AResult, int AEvalPatternID) {
  if (!AResult || AResult->Belief() == 0) return QColor(255, 255, 255);
  double v = AResult->InfResultValue();
  // Pattern 2 reverses the scale, so 0.9 becomes 0.1 and turns red. Pattern 3 favours the middle:
  // 0.5 becomes 1 (green), 0.25 becomes 0.5 (gray) and 0.1 becomes 0 (red). Any other pattern
  // leaves the value alone.
  if (AEvalPatternID == 2)
    v = 1 - v;
  else if (AEvalPatternID == 3)
    v = v < 1.0 / 6 || v > 5.0 / 6 ? 0 : (v < 1.0 / 3 || v > 2.0 / 3 ? 0.5 : 1);
  // Decided on the adjusted value, with the same limits as the base colour below. The two must
  // change together, or a gray would miss its brightening.
  const bool gray = v >= 0.33 && v <= 0.66;
  const TColor base = v < 0.33   ? RGBToColor(255, 0, 0)
                      : v > 0.66 ? RGBToColor(0, 255, 0)
                                 : RGBToColor(128, 128, 128);
  int hue = 0;
  int saturation = 0;
  int value = 0;
  ColorToHSV(base, hue, saturation, value);
  const double b = AResult->Belief();
  // Halves to even, as the colour conversion itself rounds.
  saturation = int(RoundHalfEvenToInt(saturation * b));
  // Gray has no saturation to reduce, so it fades through its brightness towards 240. At belief
  // 0.5 a value of 128 becomes 128 + 0.5 * 112 = 184; at belief 1 it stays 128.
  if (gray) value = int(RoundHalfEvenToInt(value + (1 - b) * (240 - value)));
  int red = 0;
  int green = 0;
  int blue = 0;
  SplitColorRGB(HSVToColor(hue, saturation, value), red, green, blue);
  return QColor(red, green, blue);
}

// ---- TMCMReasBlock ----

TMCMReasBlock::TMCMReasBlock(TSlotBlockList* AOwner, int AIndex) : TReasBlock(AOwner, AIndex) {
  // The three results exist for the whole life of the block, which is why the other methods use
  // them without a null test.
  for (auto& result : FEvalResults)
    result = std::make_unique<TEvalResult>();
}

QString TMCMReasBlock::GetEvalAgentID(int AIndex) const {
  return AIndex >= 0 && AIndex < 3 ? FEvalAgentIDs[size_t(AIndex)] : QString();
}

void TMCMReasBlock::SetEvalAgentID(int AIndex, const QString& AID) {
  if (AIndex >= 0 && AIndex < 3) FEvalAgentIDs[size_t(AIndex)] = AID;
}

// The block's own ID wins. An empty ID, or one the manager no longer knows, falls through to the
// guide's default. An index outside 0 to 2 ends as null, because GetEvalAgentID gives an empty ID
// and GetDataEvalAgent refuses the index.
TEvalAgent* TMCMReasBlock::GetEvalAgent(int AIndex) const {
  const TEvalManager* manager = TEvalManager::Instance();
  const QString id = GetEvalAgentID(AIndex);
  if (manager && !id.isEmpty())
    if (TEvalAgent* own = manager->EvalAgents()->GetEvalAgentByID(id)) return own;
  // The guide is reached through the list that owns the block. A block in another kind of list, or
  // under another kind of guide, has no default to fall back on.
  const auto* list = dynamic_cast<const TReasBlockList*>(Blocks());
  const auto* guide = list ? dynamic_cast<const TMCMGuide*>(list->Guide()) : nullptr;
  return guide ? guide->GetDataEvalAgent(AIndex) : nullptr;
}

TEvalResult* TMCMReasBlock::EvalResult(int AIndex) const {
  return AIndex >= 0 && AIndex < 3 ? FEvalResults[size_t(AIndex)].get() : nullptr;
}

// Differs from EvalResult in hiding a result when no evaluator can be found for the index. The
// result object itself still exists then and may hold values of an earlier run.
TEvalResult* TMCMReasBlock::GetEvalResult(int AIndex) const {
  return GetEvalAgent(AIndex) ? EvalResult(AIndex) : nullptr;
}

// Runs the evaluators of index 0 to 2 one after the other, each writing into its own result
// object. An index without a data classifier is skipped, and both its result and its slot stay as
// they were.
void TMCMReasBlock::Evaluate() {
  const auto* list = dynamic_cast<const TReasBlockList*>(Blocks());
  const TGuideTool* guide = list ? list->Guide() : nullptr;
  for (int k = 0; k < 3; ++k) {
    auto* classifier = dynamic_cast<TDataClassifier*>(GetEvalAgent(k));
    // The norm goes to the evaluator of index 2 alone; the other two receive an empty one.
    if (!classifier) continue;
    // The problem stays in the result's error; the tree shows it.
    classifier->Process(ReasItem(), FSeriesKey, k == 2 ? FNorm : QString(),
                        guide ? guide->SampleSpan() : nullptr, EvalResult(k));
    // Copies the new value into the slot that CreateSlots made for it. A block whose slots do not
    // exist yet is still evaluated, and CreateSlots later takes the value from the result.
    if (TSlot* slot = GetSlotByName(Indexed(BlockEvalResult, k)))
      slot->SetVFloat(EvalResult(k)->InfResultValue());
  }
}

void TMCMReasBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  TReasBlock::CreateSlots(ASlotList, AGroupIndex);
  if (!ASlotList) return;
  // Ties a new slot to this block and its group. Each slot added below has to pass through it,
  // otherwise the slot could not be traced back to its block.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
  };
  // Two loops instead of one, so that the three evaluator choices come first and the three
  // evaluations follow them.
  for (int k = 0; k < 3; ++k)
    bind(ASlotList->AddSlotSelectListID(Indexed(BlockEvalAgent, k),
                                        QStringLiteral("Evaluator #") + QString::number(k),
                                        Evaluators(), FEvalAgentIDs[size_t(k)], true));
  for (int k = 0; k < 3; ++k)
    bind(ASlotList->AddSlotFloat(Indexed(BlockEvalResult, k),
                                 QStringLiteral("Evaluation #") + QString::number(k),
                                 FEvalResults[size_t(k)]->InfResultValue(), false));
}

// Takes a chosen evaluator over into the field that GetEvalAgent reads; until then the slot's new
// value has no effect on the evaluation. Names other than the three evaluator slots go to the base
// class.
void TMCMReasBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  for (int k = 0; k < 3; ++k)
    if (name == Indexed(BlockEvalAgent, k)) {
      FEvalAgentIDs[size_t(k)] = ASlot->Value();
      return;
    }
  TReasBlock::ReadSlot(ASlot);
}

QString TMCMReasBlock::MakeCaption() const {
  return ApplicationClosing ? QString() : TReasBlock::MakeCaption();
}

// Takes over evaluator choices and results as well, provided the source is a block of this class;
// from any other source just the base part is read.
void TMCMReasBlock::ReadBlock(const TReasBlock* ASrcBlock) {
  TReasBlock::ReadBlock(ASrcBlock);
  const auto* source = dynamic_cast<const TMCMReasBlock*>(ASrcBlock);
  if (!source) return;
  FEvalAgentIDs = source->FEvalAgentIDs;
  // The contents are copied into the existing objects, so each block keeps its own results and
  // pointers handed out by EvalResult stay valid.
  for (int k = 0; k < 3; ++k)
    FEvalResults[size_t(k)]->Read(source->FEvalResults[size_t(k)].get());
}

// ---- TMCMGuide ----

const TAgentClass* TMCMGuide::StaticAgentClass() {
  // The class is registered at the first call; later calls return the same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TMCMGuide, TGuideTool>();
  return cls;
}

TMCMGuide::TMCMGuide(const TAgentCreateArgs& AArgs) : TGuideTool(AArgs) {}

void TMCMGuide::InitializeProperties() {
  // The base class goes first, so the two values below stand whatever it sets.
  TGuideTool::InitializeProperties();
  FCanRun = true;
  FSubjectTypeID = 1;
}

TDataClassifier* TMCMGuide::GetDataEvalAgent(int AIndex) const {
  if (AIndex < 0 || AIndex > 2) return nullptr;
  const TSlot* slot = SlotByName(Indexed(DataEvalAgent, AIndex));
  const TEvalManager* manager = TEvalManager::Instance();
  if (!slot || slot->Empty() || !manager) return nullptr;
  // An ID that belongs to an evaluator of another kind also gives null, because the cast fails.
  return dynamic_cast<TDataClassifier*>(manager->EvalAgents()->GetEvalAgentByID(slot->Value()));
}

TMCMReasBlock* TMCMGuide::GetMCMBlock(int AIndex) const {
  return dynamic_cast<TMCMReasBlock*>(GetReasBlock(AIndex));
}

bool TMCMGuide::FullEvaluation() const {
  // The qualifier is needed: inside the class the plain name means this method, not the slot name.
  // A missing slot counts as true, which is also the value the slot is created with.
  const TSlot* slot = SlotByName(MCMSlot::FullEvaluation);
  return !slot || slot->VBoolean();
}

void TMCMGuide::CreateSubjectSlots() {
  TGuideTool::CreateSubjectSlots();
  // Both group slots share this list of subjects. The first one checks the groups on offer, the
  // second picks the active one among them; IsValidSlotRecord enforces that limit.
  TRecordList* subjects = MetadataRecords(QStringLiteral("Subject"));
  FSlots->AddSlotCheckList(RefSubjects, QStringLiteral("Benchmark Groups"), subjects, QString(),
                           true);
  FSlots->AddSlotSelectListID(RefSubject, QStringLiteral("Benchmark Group"), subjects, QString(),
                              true);
  FSlots->AddSlotOrderedList(RefAreas, QStringLiteral("Benchmark Countries"),
                             MetadataRecords(QStringLiteral("Area")), QString(), false);
}

void TMCMGuide::CreateEvaluateSlots() {
  TGuideTool::CreateEvaluateSlots();
  FSlots->AddSlotBoolean(MCMSlot::FullEvaluation, QStringLiteral("Full Evaluation"), true, true);
  for (int k = 0; k < 3; ++k)
    FSlots->AddSlotSelectListID(Indexed(DataEvalAgent, k),
                                QStringLiteral("Default Data Evaluator #") + QString::number(k),
                                Evaluators(), QString(), true);
}

// The base class fills in its caption first, then three of the captions are replaced by ones that
// speak of countries.
void TMCMGuide::SlotGetCaption(TSlot* ASlot, QString& ACaption) {
  TGuideTool::SlotGetCaption(ASlot, ACaption);
  if (!ASlot) return;
  if (ASlot->Name() == QLatin1String("Header Configure"))
    ACaption = QStringLiteral("Subject and Benchmarks");
  else if (ASlot->Name() == GuideSlot::Subjects)
    ACaption = QStringLiteral("Country Set");
  else if (ASlot->Name() == GuideSlot::Subject)
    ACaption = QStringLiteral("Active Country");
}

// The list and CreateSlotBlock must both produce TMCMReasBlock. With another block class
// GetMCMBlock would return null, and Evaluate would pass over the block.
std::unique_ptr<TSlotBlockList> TMCMGuide::CreateSlotBlockList() {
  return std::make_unique<TReasBlockList>(
      this, [](TSlotBlockList* AOwner, int AIndex) -> std::unique_ptr<TSlotBlock> {
        return std::make_unique<TMCMReasBlock>(AOwner, AIndex);
      });
}

std::unique_ptr<TSlotBlock> TMCMGuide::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TMCMReasBlock>(AOwner, AIndex);
}

void TMCMGuide::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The reasoning items handle this message too. Here it serves as the guide's signal to itself to
  // evaluate after the benchmark countries have changed.
  AddTask(msgRefSubjectsChanged,
          static_cast<THandler>(&TMCMGuide::Response_RefSubjectsChangedSelf));
  AddTask(msgComplementDataItems, static_cast<THandler>(&TMCMGuide::Response_ComplementDataItems));
  TGuideTool::RegisterTaskEvents();
}

void TMCMGuide::BuildSlotBlocks() {
  TGuideTool::BuildSlotBlocks();
  // Blocks just built are evaluated at once, so they do not wait for the next slot change. While
  // the guide is still being created this is left out.
  if (!Creating()) Evaluate();
}

// Offers a subject as the active benchmark group just when it is checked among the benchmark
// groups. The base class still decides on the records that pass.
bool TMCMGuide::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (ASlot && ARecord && ASlot->Name() == RefSubject) {
    const TSlot* groups = SlotByName(RefSubjects);
    if (groups && !groups->VIDChecked(ARecord->ID())) return false;
  }
  return TGuideTool::IsValidSlotRecord(ASlot, ARecord);
}

// Checks the group, its area and the area's level in turn and leaves with an empty list at the
// first that fails. Having no group chosen is no error and gives no reason, so the caller stays
// silent.
QStringList TMCMGuide::ComputeRefAreas(QString* AWhyEmpty) const {
  QStringList areas;
  const auto why = [AWhyEmpty](const QString& AReason) {
    if (AWhyEmpty) *AWhyEmpty = AReason;
  };
  // Clears the caller's text first, so a reason from an earlier call cannot be taken for one of
  // this call.
  why(QString());
  const TSlot* group = SlotByName(RefSubject);
  const TRecord* subject = group ? RecordByID("Subject", group->Value()) : nullptr;
  if (!subject) return areas;
  const TRecord* area = RecordByID("Area", subject->StrValuesByName(Area1Field));
  if (!area) {
    why(QStringLiteral("The benchmark group ") + subject->Caption() +
        QStringLiteral(" names no area."));
    return areas;
  }
  const TRecord* reference = RecordByID("Extension", QStringLiteral("6"));
  if (!reference) {
    // The extensions are system records: a user cannot add the missing one himself.
    why(QStringLiteral(
        "The table \"Extension\" holds no record 6, the extension of a country, so no area "
        "counts as a country. Extensions are system records: ask the system administrator "
        "to add it."));
    return areas;
  }
  const TRecord* extension =
      RecordByID("Extension", area->StrValuesByName(QStringLiteral("ExtensionID")));
  const QString level = QStringLiteral("Level");
  // An equal level passes. A group whose area is itself a country therefore yields a list with
  // that one country.
  if (!extension || extension->IntValuesByName(level) < reference->IntValuesByName(level)) {
    why(QStringLiteral("The area ") + area->Caption() + QStringLiteral(" of the benchmark group ") +
        subject->Caption() + QStringLiteral(" lies below the level of a country."));
    return areas;
  }
  // Breadth first; an area met twice (a cycle in "Subs") is examined once.
  std::deque<const TRecord*> queue;
  QSet<QString> seen;
  // Puts a country into the result and does not look below it; other areas are queued to have
  // their parts examined. If the start area has the parts A (country) and B (region), and B has A
  // and C (country), the result is A, C: A is found again under B but already seen.
  const auto examine = [&](const TRecord* ARecord) {
    if (!ARecord || seen.contains(ARecord->ID())) return;
    seen.insert(ARecord->ID());
    if (ARecord->StrValuesByName(QStringLiteral("ExtensionID")) == QLatin1String("6"))
      areas << ARecord->ID();
    else
      queue.push_back(ARecord);
  };
  examine(area);
  while (!queue.empty()) {
    const TRecord* next = queue.front();
    queue.pop_front();
    for (const QString& sub : ValueTextToEntries(next->Subs()))
      examine(RecordByID("Area", sub));
  }
  if (areas.isEmpty())
    why(QStringLiteral("No area under ") + area->Caption() +
        QStringLiteral(" has the extension of a country."));
  return areas;
}

void TMCMGuide::UpdateRefAreas() {
  if (TSlot* slot = SlotByName(RefAreas)) {
    QString whyEmpty;
    const QString value = EntriesToValueText(ComputeRefAreas(&whyEmpty));
    // An unchanged list is not set again, so it does not set off the messages and the evaluation
    // that belong to a change of this slot.
    if (slot->Value() != value) slot->SetValue(value);
    // An empty list with no word looks like a fault of the guide. The notice is headed by what is
    // missing: the informer would head it by the message being delivered, which for a group chosen
    // in the window is the one that took the group.
    if (!whyEmpty.isEmpty()) {
      TInfo* info = InfoCenter().AddInfo(this, itSkipped, -1, whyEmpty, QString(),
                                         QStringLiteral("Benchmark Countries"), QString());
      MessageToGUI(msgInfoAdded, 0, 0, info);
    }
  }
}

void TMCMGuide::ApplySubjects() {
  TGuideTool::ApplySubjects();
  // The order matters: the items rebuild their reference sensors by asking IsRefSensor, which
  // reads the country list, so the list is renewed before they are told. The message is sent even
  // if the list stayed the same, as the subjects may have changed.
  UpdateRefAreas();
  SendToReasItems(msgRefSubjectsChanged);
}

// Reads the country list from the slot at each call, so the answer follows the slot without a copy
// to keep up to date. TReasItem::RefreshRefSensors asks this for each item of its pool.
bool TMCMGuide::IsRefSensor(const TDataItem* ASensor) const {
  const TSlot* areas = SlotByName(RefAreas);
  return ASensor && areas && ValueTextToEntries(areas->Value()).contains(ItemArea(ASensor));
}

// Sets no condition of its own on the area, so one pool can serve many countries. The choice by
// area follows later, in SubjectToSensor and IsRefSensor.
bool TMCMGuide::IsSensorPoolCandidate(const TReasItem* AReasItem, const TDataItem* ASensor) const {
  return AReasItem && ASensor && ASensor->MatchesClassification(AReasItem, Area1Field);
}

// Finds the pool item whose area is that of the subject. If several match, the first in list order
// wins; null means an unknown subject, no pool or no match.
TDataItem* TMCMGuide::SubjectToSensor(const QString& ASubjectID,
                                      const TDataItemList* ASensorPool) const {
  const TRecord* subject = RecordByID("Subject", ASubjectID);
  if (!ASensorPool || !subject) return nullptr;
  const QString area = subject->StrValuesByName(Area1Field);
  for (TAgent* agent : ASensorPool->AgentsInOrder())
    if (auto* item = dynamic_cast<TDataItem*>(agent); item && ItemArea(item) == area) return item;
  return nullptr;
}

void TMCMGuide::SlotValueChangedLogic(TSlot* ASlot) {
  TGuideTool::SlotValueChangedLogic(ASlot);
  // The base class sees each change, but the reactions below wait until the guide has been
  // created.
  if (!ASlot || Creating()) return;
  const QString name = ASlot->Name();
  if (name == RefSubjects) {
    TSlot* group = SlotByName(RefSubject);
    // The active group stays as long as it is still checked; otherwise the first checked group
    // takes its place. With A and B checked and C active, A becomes active; with nothing checked,
    // the active group becomes empty.
    if (group && (group->Empty() || !ASlot->VIDChecked(group->Value())))
      group->SetValue(ValueTextToEntries(ASlot->Value()).value(0));
  } else if (name == GuideSlot::Subject) {
    Evaluate();
  } else if (name == RefSubject) {
    UpdateRefAreas();
  } else if (name == RefAreas) {
    // The reasoning items consult the main guide, so a message from another guide would make them
    // refresh from a list that did not change. They are told before the guide sends itself the
    // message that makes it evaluate.
    if (IsMainGuide()) {
      SendToReasItems(msgRefSubjectsChanged, ASlot->Value());
      SendToSelf(msgRefSubjectsChanged);
    }
  } else if (name.startsWith(DataEvalAgent)) {
    // The prefix covers all three default evaluators. Blocks without an evaluator of their own
    // depend on these, hence the full run.
    Evaluate();
  } else if (name == MCMSlot::FullEvaluation) {
    // No result depends on this switch here, so the window is notified and nothing is computed
    // again.
    MessageToGUI(msgEvaluationProgress);
  }
}

void TMCMGuide::Evaluate() {
  const TReasBlockList* blocks = ReasBlocks();
  // Leaves before the progress display and the slot update are opened, so both stay paired with
  // their closing calls below.
  if (!blocks) return;
  Progress().Init(int(blocks->Count()), QStringLiteral("Evaluation"), false,
                  QStringLiteral("Processing nodes"));
  // Each block writes up to three result slots; the bracket around the loop treats them as one
  // update.
  FSlots->BeginUpdate();
  for (int i = 0; i < blocks->Count(); ++i) {
    TMCMReasBlock* block = GetMCMBlock(i);
    if (!block) continue;
    block->Evaluate();
    Progress().IncCheckBreakByUser(block->Caption());
  }
  FSlots->EndUpdate();
  Progress().Stop();
  MessageToGUI(msgEvaluationProgress);
}

void TMCMGuide::Response_RefSubjectsChangedSelf(TAgentMessage& AMessage) {
  // Reacts to the guide's own message, sent when its country list changes. The same message from
  // another sender is ignored.
  if (AMessage.Sender.data() == this) Evaluate();
}

void TMCMGuide::Response_ComplementDataItems(TAgentMessage&) {
  const int count = ComplementDataItems();
  ModalDialog().Clear();
  ModalDialog().Inform(QString(), QStringLiteral("Done: ") + QString::number(count));
}

// For each reasoning item, takes the monitored country's data item as the template and derives one
// for each benchmark country that has none. With two such items, three countries and one data item
// already present, it returns 5. Without a manager or a known subject it returns 0.
int TMCMGuide::ComplementDataItems() {
  TDataItemManager* items = TDataItemManager::Instance();
  const TReasItemManager* reasoning = TReasItemManager::Instance();
  const TSlot* subjectSlot = SlotByName(GuideSlot::Subject);
  const TRecord* subject = subjectSlot ? RecordByID("Subject", subjectSlot->Value()) : nullptr;
  if (!items || !reasoning || !subject) return 0;
  const QString monitored = subject->StrValuesByName(Area1Field);
  const TSlot* areasSlot = SlotByName(RefAreas);
  const QStringList areas = areasSlot ? ValueTextToEntries(areasSlot->Value()) : QStringList();
  int count = 0;
  for (TAgent* r : reasoning->ReasItems()->AgentsInOrder()) {
    const auto* reasItem = dynamic_cast<const TReasItem*>(r);
    if (!reasItem) continue;
    TDataItem* source = nullptr;
    for (TAgent* agent : items->Agents()->AgentsInOrder())
      if (auto* item = dynamic_cast<TDataItem*>(agent);
          item && item->MatchesClassification(reasItem, Area1Field) && ItemArea(item) == monitored)
        source = item;
    if (!source) continue;
    for (const QString& area : areas) {
      bool present = false;
      // Looks through the manager's items anew for each country. If the monitored country is
      // itself in the list, its template counts as present and is not derived again.
      for (TAgent* agent : items->Agents()->AgentsInOrder())
        if (const auto* item = dynamic_cast<const TDataItem*>(agent);
            item && item->MatchesClassification(reasItem, Area1Field) && ItemArea(item) == area)
          present = true;
      if (present) continue;
      // The right is asked right before each derivation: an earlier answer may be stale.
      const IUserAgent* user = Services().UserAgent;
      if (!user || !user->CanWriteRecord(source->Definition())) {
        Informer()->NotifySkipped(source->Caption(), QStringLiteral("No write permission."));
        continue;
      }
      TAgent* derived = items->DeriveAgent(source, Area1Field, area);
      if (!derived) continue;
      // Copies the values one by one into the derived item; a slot missing on either side is left
      // out.
      for (const QString& name : ComplementedSlots()) {
        const TSlot* from = source->Slots()->GetSlotByName(name);
        TSlot* to = derived->Slots()->GetSlotByName(name);
        if (from && to) to->SetValue(from->Value());
      }
      // Reached after a successful derivation, so skipped countries and failed derivations do not
      // count.
      ++count;
    }
  }
  return count;
}
