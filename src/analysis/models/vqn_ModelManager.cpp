/*
 * Runs the models as agents and keeps the settings they share in slots. CreateAgent picks a
 * model's type from its record, ConsolidateDefinitions gathers the link IDs of the ticked models
 * into one slot, and IsActiveLink answers from that slot, so link queries see a change only after
 * consolidation. Parsing of series codes is passed to static functions of the class chosen in the
 * active model class slot. Folder changes travel as messages between this manager, the system
 * agent and the models. During creation slot changes send nothing, and NotifyBuilt catches up
 * once.
 */
#include "analysis/models/vqn_ModelManager.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_NolVekModel.h"
#include "analysis/models/vqn_ZAVModel.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_SystemAgent.h"

namespace MgrS = ModelManagerSlot;

namespace {

const QString SlotActiveAgents = QStringLiteral("Active Agents");

// A QPointer turns null by itself when the object it watches is destroyed, so Instance gives no
// dangling pointer.
QPointer<TModelManager>& ModelManagerCurrent() {
  static QPointer<TModelManager> current;
  return current;
}

} // namespace

const TAgentClass* TModelManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TModelManager, TAdminManager>();
  return cls;
}

TModelManager::TModelManager(const TAgentCreateArgs& AArgs) : TAdminManager(AArgs) {}

TModelManager::~TModelManager() {
  // Another manager may have registered since; its entry has to stay.
  if (ModelManagerCurrent() == this) ModelManagerCurrent() = nullptr;
}

TModelManager* TModelManager::Instance() {
  return ModelManagerCurrent().data();
}

// CreateAgent relies on the null for an ID outside 1 to 3: such a record gets no agent.
const TAgentClass* TModelManager::ModelClass(int AClassID) {
  switch (AClassID) {
  case 1:
    return TModelAgent::StaticAgentClass();
  case 2:
    return TZAVModel::StaticAgentClass();
  case 3:
    return TNolVekModel::StaticAgentClass();
  default:
    return nullptr;
  }
}

TModelAgentList* TModelManager::GetModels() const {
  return dynamic_cast<TModelAgentList*>(FAgents.get());
}

QString TModelManager::LibraryFolder() const {
  const TSlot* slot = SlotByName(MgrS::ModelLibrary);
  QString folder = slot ? NormalizeSeparators(slot->Value()) : QString();
  // Several trailing separators go, but a lone / stays, as it is the root folder: /lib// gives
  // /lib.
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  return folder;
}

QString TModelManager::ModelingProgramFile(int ASoftwareID) const {
  const TSlot* slot = SlotByName(MgrS::ProgramFile + QString::number(ASoftwareID));
  return slot ? slot->Value() : QString();
}

bool TModelManager::IsActiveLink(const QString& ALinkID) const {
  const TSlot* consolidated = SlotByName(MgrS::Consolidated);
  // An empty ID counts as inactive without asking the slot.
  return consolidated && !ALinkID.isEmpty() && consolidated->VIDChecked(ALinkID);
}

int TModelManager::ActiveModelClassID() const {
  const TSlot* slot = SlotByName(MgrS::ActiveModelClass);
  // 0 is no model class ID, so without the slot both Strip methods take their default branch and
  // return false.
  return slot ? slot->VIDInt() : 0;
}

bool TModelManager::StripCountryFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                               QString& ACountryCode) const {
  // In the default branch the output arguments stay untouched, so callers have to look at the
  // result first.
  switch (ActiveModelClassID()) {
  case 2:
    return TZAVModel::StripCountryFromSeriesCode(ASeriesCode, AResidualCode, ACountryCode);
  case 1:
  case 3:
    return TModelAgent::StripCountryFromSeriesCode(ASeriesCode, AResidualCode, ACountryCode);
  default:
    return false;
  }
}

bool TModelManager::StripSeriesTypeFromSeriesCode(const QString& ASeriesCode,
                                                  QString& AResidualCode, QString& AItemID,
                                                  int& ASeriesType) const {
  switch (ActiveModelClassID()) {
  case 2:
    return TZAVModel::StripSeriesTypeFromSeriesCode(ASeriesCode, AResidualCode, AItemID,
                                                    ASeriesType);
  case 1:
  case 3:
    return TModelAgent::StripSeriesTypeFromSeriesCode(ASeriesCode, AResidualCode, AItemID,
                                                      ASeriesType);
  default:
    return false;
  }
}

QString TModelManager::UnresolvedCodeHint() const {
  if (ActiveModelClassID() == 2) return {};
  return QStringLiteral(
      "Series codes name items only while the model manager's \"Active Model Class\" is "
      "\"ZAV Model\" (\"Links\" › \"Manage\" › \"Model Manager\").");
}

void TModelManager::ComposeIdentity() {
  TAdminManager::ComposeIdentity();
  FName = QStringLiteral("Model Manager");
  // From here on Instance returns this object; a manager composed later takes its place.
  ModelManagerCurrent() = this;
}

void TModelManager::InitializeProperties() {
  TAdminManager::InitializeProperties();
  FDefTable = QStringLiteral("Model");
  FClassTable = QStringLiteral("ModelClass");
  FRootClass = TModelAgent::StaticAgentClass();
  FCanActivateAgents = true;
  FExecuteMessage = msgRunModel;
}

void TModelManager::CreateObjects() {
  TAdminManager::CreateObjects();
  IRecordStore* links = UserOrAnyStore(QStringLiteral("DataLink"));
  FConsolProxy = links;
}

void TModelManager::CreateAgentList() {
  FAgents = std::make_unique<TModelAgentList>(false, FDefProxy.Get());
}

TAgent* TModelManager::CreateAgent(TRecord* ADefinition) {
  if (!ADefinition) return nullptr;
  const TAgentClass* cls = ModelClass(ADefinition->IntValuesByName(QStringLiteral("ClassID")));
  return cls ? cls->CreateAgent(DefinitionArgs(ADefinition)) : nullptr;
}

void TModelManager::AddConfigureSlots() {
  TAdminManager::AddConfigureSlots();
  if (TSlot* visible = SlotByName(QStringLiteral("Visible Agents")))
    visible->Reinitialize(QStringLiteral("0"), true);
}

// Program slots are named by prefix and software ID, Program File1 for ID 1, the same name
// ModelingProgramFile puts together from its number.
void TModelManager::CreateSlots() {
  TAdminManager::CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Modeling Software"),
                        QStringLiteral("Modeling Software"));
  // No program-files folder on this system: each program starts empty until the user names it.
  if (const TRecordList* software = MetadataRecords(QStringLiteral("ModelingSoftware")))
    for (qsizetype i = 0; i < software->Count(); ++i)
      if (const TRecord* record = software->Records(i))
        FSlots->AddSlotFile(MgrS::ProgramFile + record->ID(),
                            record->Caption() + QStringLiteral(" Program File"), QString(), true);
  FSlots->AddSlotHeader(QStringLiteral("Header Library"), QStringLiteral("Library"));
  const TSystemAgent* system = TSystemAgent::Instance();
  FSlots
      ->AddSlotFolder(MgrS::ModelLibrary, QStringLiteral("Main Folder"),
                      system ? system->ModelLibrary() : QString(), true)
      ->SetInitSavable(false);
  TRecordList* classes = MetadataRecords(QStringLiteral("ModelClass"));
  // The first class record is the default choice; with an empty table the default is an empty ID.
  const TRecord* first = classes && classes->Count() > 0 ? classes->Records(0) : nullptr;
  FSlots->AddSlotSelectListID(MgrS::ActiveModelClass, MgrS::ActiveModelClass, classes,
                              first ? first->ID() : QString(), true);
}

void TModelManager::RegisterTaskEvents() {
  AddManagerTask(msgLibraryFolderChanged, &TModelManager::Response_LibraryFolderChanged);
  AddManagerTask(msgSystemSettingsSaved, &TModelManager::Response_SystemSettingsSaved);
  TAdminManager::RegisterTaskEvents();
}

void TModelManager::NotifyBuilt() {
  TAdminManager::NotifyBuilt();
  // The flag lets the creation step run once, however often the notification comes.
  // ConsolidateDefinitions does not queue while Creating, so the link manager is told here.
  if (!Creating() || FConsolidatedOnCreation) return;
  FConsolidatedOnCreation = true;
  ConsolidateDefinitions();
  QueueLinkConsolidation();
}

void TModelManager::ConsolidateDefinitions() {
  TSlot* consolidated = SlotByName(MgrS::Consolidated);
  if (!consolidated) return;
  // Two models may use the same link; the set keeps its ID from being listed twice.
  QSet<QString> taken;
  QStringList ids;
  for (TAgent* agent : CheckedAgents(SlotActiveAgents))
    if (const auto* model = dynamic_cast<const TModelAgent*>(agent))
      for (const QString& id : model->LinkIDs())
        if (!id.isEmpty() && !taken.contains(id)) {
          taken.insert(id);
          ids << id;
        }
  // Sorting makes the text independent of the order of the models, so the comparison below sees
  // real changes only.
  std::sort(ids.begin(), ids.end());
  const QString value = EntriesToValueText(ids);
  if (value == consolidated->Value()) return;
  // The slot's logic is off while the value is set, and the link manager is told by the explicit
  // call below.
  consolidated->LogicOff();
  consolidated->SetValue(value);
  consolidated->LogicOn();
  if (!Creating()) QueueLinkConsolidation();
}

void TModelManager::QueueLinkConsolidation() {
  if (QObject* links = TDataLinkManager::Instance()) QueueTo(msgConsolidateDefinitions, links);
}

void TModelManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAdminManager::SlotValueChangedLogic(ASlot);
  // Values set while the manager is being created start no messages; NotifyBuilt does the one
  // consolidation needed then.
  if (!ASlot || Creating()) return;
  const QString name = ASlot->Name();
  if (name == MgrS::ModelLibrary) {
    // The slot name travels with the message: Response_LibraryFolderChanged looks up the slot of
    // that name on both sides.
    if (auto* system = TSystemAgent::Instance())
      FMessenger->Send(msgLibraryFolderChanged, system, 0, 0, nullptr, name);
    for (qsizetype i = 0; i < FAgents->Count(); ++i)
      if (TAgent* model = FAgents->GetAgent(i))
        FMessenger->Send(msgLibraryFolderChanged, model, 0, 0, nullptr, name);
  } else if (name == MgrS::Consolidated) {
    QueueLinkConsolidation();
  }
}

bool TModelManager::SlotGetEnabled(TSlot* ASlot) {
  // These slots stay enabled whatever the base class would answer.
  if (ASlot && (ASlot->Name().startsWith(MgrS::ProgramFile) || ASlot->Name() == SlotActiveAgents ||
                ASlot->Name() == MgrS::Consolidated))
    return true;
  return TAdminManager::SlotGetEnabled(ASlot);
}

void TModelManager::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  const TSystemAgent* system = TSystemAgent::Instance();
  // Messages from senders other than the system agent are ignored, as the manager sends the same
  // ID itself.
  if (!system || AMessage.Sender.data() != system) return;
  TSlot* own = SlotByName(AMessage.Text1);
  const TSlot* theirs = system->Slots()->GetSlotByName(AMessage.Text1);
  // Writing only a differing value ends the exchange: SetValue can lead to SlotValueChangedLogic,
  // which sends the folder change to the system agent again.
  if (own && theirs && own->Value() != theirs->Value()) own->SetValue(theirs->Value());
}

void TModelManager::Response_SystemSettingsSaved(TAgentMessage& AMessage) {
  if (AMessage.Sender.data() == TSystemAgent::Instance()) MessageToGUI(msgSystemSettingsSaved);
}
