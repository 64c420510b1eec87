/*
 * Runs an econometric model in steps: data is read in, a template program is copied to the model
 * folder, the modelling program is started on it and the results are read back. Names and paths
 * live in slots; UpdateFileSlots computes the paths in order, and SlotValueChangedLogic carries a
 * later change on to the slots that depend on it. The ticked links determine the data items, and
 * both are also held as weak pointers. Run sends its steps as messages with a common serial
 * number, by which RunStep skips the rest after a failure.
 */
#include "analysis/models/vqn_ModelAgent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "analysis/models/vqn_EviewsRun.h"
#include "analysis/models/vqn_ModelManager.h"
#include "analysis/models/vqn_Shells.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"

namespace MS = ModelSlot;

namespace {

// Returns a reference, so SetTemplateConfirmation can assign through it and ForeignProgramMayRun
// reads the same pointer.
ITemplateConfirmation*& Confirmation() {
  static ITemplateConfirmation* confirmation = nullptr;
  return confirmation;
}

// Adds one separator without looking for an existing one, so a folder that may end in one has to
// be trimmed first: "a/" and "b" would give "a//b".
QString JoinPath(const QString& AFolder, const QString& AName) {
  return AFolder + QLatin1Char('/') + AName;
}

// Removes all trailing separators, so "lib//" becomes "lib". The size test keeps a lone "/", which
// would otherwise turn into an empty path.
QString ModelAgentWithoutTrailingSeparator(QString APath) {
  APath = NormalizeSeparators(APath);
  while (APath.size() > 1 && APath.endsWith(QLatin1Char('/')))
    APath.chop(1);
  return APath;
}

} // namespace

const TAgentClass* TModelAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TModelAgent, TAgent>();
  return cls;
}

TModelAgent::TModelAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TModelAgent::~TModelAgent() = default;

// One pointer serves all models. It is not owned here, so the object must live as long as models
// may ask it. With null, ForeignProgramMayRun refuses a program whose author is another user.
void TModelAgent::SetTemplateConfirmation(ITemplateConfirmation* AConfirmation) {
  Confirmation() = AConfirmation;
}

// Accepts a name only if it can be a single path component: letters and digits of any script,
// blanks and -_.() are allowed, but no leading dot and no blanks at either end. "Model (2).prg"
// passes, "../x" fails on its first character and "a/b" on the slash.
bool TModelAgent::IsPlainName(const QString& AName) {
  if (AName.isEmpty() || AName.startsWith(QLatin1Char('.')) || AName.trimmed() != AName)
    return false;
  for (const QChar c : AName)
    if (!c.isLetterOrNumber() && !QStringLiteral(" -_.()").contains(c)) return false;
  return true;
}

// The general model knows no coding scheme for series, so it strips nothing and leaves the
// arguments untouched. The same holds for the series type below.
bool TModelAgent::StripCountryFromSeriesCode(const QString&, QString&, QString&) {
  return false;
}

bool TModelAgent::StripSeriesTypeFromSeriesCode(const QString&, QString&, QString&, int&) {
  return false;
}

// An empty ID is never contained, and neither is any ID while the slot does not exist.
bool TModelAgent::ContainsLink(const QString& ALinkID) const {
  const TSlot* links = SlotByName(MS::Links);
  return links && !ALinkID.isEmpty() && links->VIDChecked(ALinkID);
}

QStringList TModelAgent::LinkIDs() const {
  const TSlot* links = SlotByName(MS::Links);
  return links ? ValueTextToEntries(links->Value()) : QStringList();
}

QStringList TModelAgent::ItemIDs() const {
  const TSlot* items = SlotByName(MS::Items);
  return items ? ValueTextToEntries(items->Value()) : QStringList();
}

// Agents destroyed since the last CollectLinks are left out, so the result can be shorter than
// LinkIDs().
QList<TLinkAgent*> TModelAgent::LinkAgents() const {
  QList<TLinkAgent*> links;
  for (const QPointer<TLinkAgent>& link : FLinkAgents)
    if (link) links << link.data();
  return links;
}

QList<TDataItem*> TModelAgent::ItemAgents() const {
  QList<TDataItem*> items;
  for (const QPointer<TDataItem>& item : FItemAgents)
    if (item) items << item.data();
  return items;
}

// Walks the manager's list, so the result has the manager's order and leaves out ticked IDs that
// no link carries. Without a manager the list ends up empty.
void TModelAgent::CollectLinks() {
  FLinkAgents.clear();
  const TDataLinkManager* manager = TDataLinkManager::Instance();
  const TLinkAgentList* links = manager ? manager->GetLinks() : nullptr;
  for (qsizetype i = 0; links && i < links->Count(); ++i)
    if (TLinkAgent* link = links->GetLinkAgent(i); link && ContainsLink(link->ID()))
      FLinkAgents << link;
}

// Goes by the IDs in the Items slot instead, so the result keeps the order of that slot; an ID
// without an agent is passed over.
void TModelAgent::CollectItems() {
  FItemAgents.clear();
  const TDataItemManager* manager = TDataItemManager::Instance();
  const TDataItemList* items = manager ? manager->GetDataItems() : nullptr;
  for (const QString& id : ItemIDs())
    if (TDataItem* item = items ? items->GetDataItemByID(id) : nullptr) FItemAgents << item;
}

void TModelAgent::CreateShell() {
  const TSlot* software = SlotByName(MS::Software);
  // Runs again whenever the Software slot changes, so that FShell fits the chosen program. A
  // missing slot counts as software 0.
  FShell = CreateEconometricShell(software ? software->VIDInt() : 0, nullptr);
}

// A missing slot and an empty one both read as empty text; callers cannot tell them apart.
QString TModelAgent::SlotText(const QString& AName) const {
  const TSlot* slot = SlotByName(AName);
  return slot ? slot->Value() : QString();
}

// A value equal to the present one is not written, so recomputing an unchanged path does not set
// the slot again. A missing slot is ignored.
void TModelAgent::SetSlotText(const QString& AName, const QString& AValue) {
  if (TSlot* slot = SlotByName(AName); slot && slot->Value() != AValue) slot->SetValue(AValue);
}

// Without an informer the failure goes unreported, so callers must still return their own result.
void TModelAgent::Fail(const QString& AText) {
  if (TInformer* informer = Informer()) informer->NotifyFailed(AText);
}

void TModelAgent::Fail(const QString& AArgument, const QString& AText) {
  if (TInformer* informer = Informer()) informer->NotifyFailed(AArgument, AText);
}

void TModelAgent::Fail(const QString& AArgument1, const QString& AArgument2, const QString& AText) {
  if (TInformer* informer = Informer()) informer->NotifyFailed(AArgument1, AArgument2, AText);
}

// Takes slot names and checks the values in them. It does not stop at the first bad value, so the
// user hears of each one in a single pass.
bool TModelAgent::CheckPlainNames(const QStringList& ANames) {
  bool plain = true;
  for (const QString& name : ANames)
    if (!IsPlainName(SlotText(name))) {
      Fail(SlotText(name), QStringLiteral("Invalid folder or file name."));
      plain = false;
    }
  return plain;
}

// ---- set-up ----

void TModelAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FCanRun = true;
}

// The order of the slots carries meaning: SlotGetEnabled takes the last header in front of a slot
// as its section. Moving a slot can therefore change when it is enabled. Theme, the two resources
// and the code lines come under "Header General" if the model has a definition, and otherwise
// under "Header Mode".
void TModelAgent::CreateSlots() {
  TAgent::CreateSlots();
  FSlots->AddSlotHeader(QStringLiteral("Header Components"), QStringLiteral("Components"));
  FSlots->AddSlotCheckList(MS::Links, MS::Links, MetadataRecords(QStringLiteral("DataLink")),
                           QString(), true);
  FSlots->AddSlotCheckList(MS::Items, MS::Items, MetadataRecords(QStringLiteral("DataItem")),
                           QString(), false);
  FSlots->AddSlotHeader(QStringLiteral("Header Appearance"), QStringLiteral("Appearance"));
  FSlots->AddSlotColor(MS::AgentColor, QStringLiteral("Color"), 0, true);
  FSlots->AddSlotHeader(QStringLiteral("Header Mode"), QStringLiteral("Mode"));
  FSlots->AddSlotBoolean(MS::ModeCalculate, QStringLiteral("Calculate"), false, true);
  if (const TRecord* definition = Definition()) {
    FSlots->AddSlotHeader(QStringLiteral("Header General"), QStringLiteral("General Settings"));
    FSlots
        ->AddSlotSelectListID(QStringLiteral("FrequencyID"), QStringLiteral("Frequency"),
                              MetadataRecords(QStringLiteral("Frequency")),
                              definition->StrValuesByName(QStringLiteral("FrequencyID")), true)
        ->SetDefinitional(true);
  }
  FSlots->AddSlotSelectListID(MS::Theme, MS::Theme, MetadataRecords(QStringLiteral("Theme")),
                              QString(), true);
  TRecordList* resources = MetadataRecords(QStringLiteral("Resource"));
  FSlots->AddSlotSelectListID(MS::OutputResource, MS::OutputResource, resources, QString(), true);
  FSlots->AddSlotSelectListID(MS::InputResource, MS::InputResource, resources, QString(), true);
  FSlots->AddSlotText(MS::FixedCode, QStringLiteral("Include Code Lines"), QString(), true);
  FSlots->AddSlotHeader(QStringLiteral("Header Modeling Software"),
                        QStringLiteral("Modeling Software"));
  FSlots->AddSlotSelectListID(MS::Software, QStringLiteral("Program"),
                              MetadataRecords(QStringLiteral("ModelingSoftware")), QString(), true);
  FSlots->AddSlotBoolean(MS::QuietMode, MS::QuietMode, true, true);
  FSlots->AddSlotBoolean(MS::ExitAfterExecution, MS::ExitAfterExecution, true, true);
  FSlots->AddSlotHeader(QStringLiteral("Header Template"), QStringLiteral("Template"));
  FSlots->AddSlotBoolean(MS::UseTemplate, MS::UseTemplate, true, true);
  FSlots->AddSlotText(MS::TemplateFolderName, QStringLiteral("Folder Name"), QString(), true);
  // The full paths, here and further down, are computed from the name slots, so they are marked as
  // not init-savable.
  FSlots->AddSlotFolder(MS::TemplateFolder, QStringLiteral("Folder"), QString(), false)
      ->SetInitSavable(false);
  FSlots->AddSlotText(MS::TemplateFileName, QStringLiteral("File Name"),
                      QStringLiteral("Model.prg"), true);
  FSlots->AddSlotFile(MS::TemplateFile, QStringLiteral("File"), QString(), false)
      ->SetInitSavable(false);
  FSlots->AddSlotHeader(QStringLiteral("Header Edition"),
                        QStringLiteral("Edition Files and Folders"));
  FSlots->AddSlotText(MS::MainFolderName, MS::MainFolderName, QString(), true);
  FSlots->AddSlotText(MS::ModelFolderName, QStringLiteral("Model"), QStringLiteral("Model"), true);
  FSlots->AddSlotText(MS::DataFolderName, QStringLiteral("Data"), QStringLiteral("Data"), true);
  for (const auto& [name, caption] : {std::pair{MS::MainFolder, MS::MainFolder},
                                      std::pair{MS::ModelFolder, QStringLiteral("Model")},
                                      std::pair{MS::DataFolder, QStringLiteral("Data")}})
    FSlots->AddSlotFolder(name, caption, QString(), false)->SetInitSavable(false);
  FSlots->AddSlotText(MS::ModelFileName, MS::ModelFileName, QStringLiteral("Model.prg"), true);
  FSlots->AddSlotText(MS::DataInputFileName, MS::DataInputFileName, QStringLiteral("Input.csv"),
                      true);
  FSlots->AddSlotText(MS::DataOutputFileName, MS::DataOutputFileName, QStringLiteral("Output.csv"),
                      true);
  for (const QString& name : {MS::ModelFile, MS::DataInputFile, MS::DataOutputFile})
    FSlots->AddSlotFile(name, name, QString(), false)->SetInitSavable(false);
}

void TModelAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // Casting a handler of this class to the base member type is valid as long as it is called on a
  // TModelAgent, which holds because the agent registers its own handlers.
  AddTask(msgBuildDataFile, static_cast<THandler>(&TModelAgent::Response_BuildDataFile));
  AddTask(msgBuildModel, static_cast<THandler>(&TModelAgent::Response_BuildModel));
  AddTask(msgIncludeAgent, static_cast<THandler>(&TModelAgent::Response_IncludeAgent));
  AddTask(msgCompileResourceFile,
          static_cast<THandler>(&TModelAgent::Response_CompileResourceFile));
  AddTask(msgCreateEditionFolders,
          static_cast<THandler>(&TModelAgent::Response_CreateEditionFolders));
  AddTask(msgRunModel, static_cast<THandler>(&TModelAgent::Response_RunModel));
  AddTask(msgLinkResources, static_cast<THandler>(&TModelAgent::Response_LinkResources));
  AddTask(msgLoadInputData, static_cast<THandler>(&TModelAgent::Response_LoadInputData));
  AddTask(msgLoadOutputData, static_cast<THandler>(&TModelAgent::Response_LoadOutputData));
  AddTask(msgProjectSettingsChanged,
          static_cast<THandler>(&TModelAgent::Response_ProjectSettingsChanged));
  AddTask(msgUpdateTheme, static_cast<THandler>(&TModelAgent::Response_UpdateTheme));
  AddTask(msgLibraryFolderChanged,
          static_cast<THandler>(&TModelAgent::Response_LibraryFolderChanged));
  TAgent::RegisterTaskEvents();
}

void TModelAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  FFixedCodeLines = SlotText(MS::FixedCode).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The name must be filled in before the two updates: UpdateTemplateFolder copies it to the main
  // folder name, and UpdateFileSlots builds the other paths on that.
  if (SlotText(MS::TemplateFolderName).isEmpty())
    SetSlotText(MS::TemplateFolderName, DefaultTemplateFolderName());
  UpdateTemplateFolder();
  UpdateFileSlots();
  CreateShell();
}

void TModelAgent::DoFinalize() {
  CollectLinks();
  // UpdateItems has to come before CollectItems, which resolves the IDs that UpdateItems writes to
  // the Items slot.
  UpdateItems();
  CollectItems();
  const TSlot* calculate = SlotByName(MS::ModeCalculate);
  const TSlot* useTemplate = SlotByName(MS::UseTemplate);
  // The template folder is made only for a calculating model that uses a template and has a plain
  // folder name. A failure is not reported here; BuildModel reports a template file it cannot
  // find.
  if (calculate && calculate->VBoolean() && useTemplate && useTemplate->VBoolean() &&
      IsPlainName(SlotText(MS::TemplateFolderName))) {
    const QString folder = SlotText(MS::TemplateFolder);
    if (!folder.isEmpty()) QDir().mkpath(folder);
  }
  TAgent::DoFinalize();
}

// ---- folders and files ----

QString TModelAgent::DefaultTemplateFolderName() const {
  // Joins the authority's code and the model's own code: "CB" and "GDP" give "CB-GDP". If no
  // authority record matches, the result is just "GDP"; without a definition it is empty.
  const TRecord* definition = Definition();
  if (!definition) return {};
  QString authority;
  if (const TRecordList* authorities = MetadataRecords(QStringLiteral("Authority")))
    for (qsizetype i = 0; i < authorities->Count(); ++i)
      if (const TRecord* record = authorities->Records(i);
          record && record->ID() == definition->StrValuesByName(QStringLiteral("AuthorityID")))
        authority = record->Code();
  const QString code = definition->DefCode();
  return authority.isEmpty() ? code : authority + QLatin1Char('-') + code;
}

// For the project folder "D:/Models/" and the main folder name "CB-GDP" the result is
// "D:/Models/CB-GDP". Without an active project it is empty, which CreateModelFolders and
// CreateEditionFolders take as a reason to create nothing.
QString TModelAgent::GetMainFolderPath() const {
  const TProjectManager* projects = TProjectManager::Instance();
  const TProjectAgent* project = projects ? projects->ActiveProject() : nullptr;
  const TSlot* folder =
      project ? project->Slots()->GetSlotByName(ProjectSlot::SlotModelFolder) : nullptr;
  if (!folder) return {};
  return JoinPath(ModelAgentWithoutTrailingSeparator(folder->Value()),
                  SlotText(MS::MainFolderName));
}

// Reads the MainFolder slot instead of computing the main folder again, so that slot has to be up
// to date first. The getters below depend on their folder slots in the same way.
QString TModelAgent::GetModelFolderPath() const {
  return JoinPath(SlotText(MS::MainFolder), SlotText(MS::ModelFolderName));
}

QString TModelAgent::GetDataFolderPath() const {
  return JoinPath(SlotText(MS::MainFolder), SlotText(MS::DataFolderName));
}

QString TModelAgent::GetModelFilePath() const {
  return JoinPath(SlotText(MS::ModelFolder), SlotText(MS::ModelFileName));
}

QString TModelAgent::GetDataInputFilePath() const {
  return JoinPath(SlotText(MS::DataFolder), SlotText(MS::DataInputFileName));
}

// The output file takes its name from the active edition of the output resource: "D:/data/out.csv"
// gives "out.csv". The fallback is the slot's initial value, not its present one, so that removing
// the resource does not leave the name of its file behind.
QString TModelAgent::GetDataOutputFileName() const {
  const QString resourceID = SlotText(MS::OutputResource);
  const TResourceManager* resources = TResourceManager::Instance();
  const TResourceAgent* resource =
      resources && !resourceID.isEmpty() ? resources->GetResourceAgentByID(resourceID) : nullptr;
  if (resource) {
    const QString file = resource->ActiveEditionFile();
    if (!file.isEmpty()) return QFileInfo(file).fileName();
  }
  const TSlot* slot = SlotByName(MS::DataOutputFileName);
  return slot ? slot->InitValue() : QString();
}

// With the library "L:/Lib", the name "CB-GDP" and the ID 7, the template folder becomes
// "L:/Lib/CB-GDP (ID7)". The ID keeps models of the same name apart in the library. The main
// folder gets the name without the ID, and whatever stood in that slot is replaced.
void TModelAgent::UpdateTemplateFolder() {
  const TModelManager* manager = TModelManager::Instance();
  const QString name = ModelAgentWithoutTrailingSeparator(SlotText(MS::TemplateFolderName));
  SetSlotText(MS::TemplateFolder,
              JoinPath(manager ? manager->LibraryFolder() : QString(),
                       name + QStringLiteral(" (ID") + ID() + QLatin1Char(')')));
  SetSlotText(MS::MainFolderName, name);
  UpdateTemplateFile();
}

void TModelAgent::UpdateTemplateFile() {
  SetSlotText(MS::TemplateFile,
              JoinPath(ModelAgentWithoutTrailingSeparator(SlotText(MS::TemplateFolder)),
                       SlotText(MS::TemplateFileName)));
}

void TModelAgent::UpdateDataOutputFile() {
  SetSlotText(MS::DataOutputFile,
              JoinPath(SlotText(MS::DataFolder), SlotText(MS::DataOutputFileName)));
}

// The order matters, because each path is read from slots written just before: first the main
// folder, then the model and data folders in it, then the files in those.
void TModelAgent::UpdateFileSlots() {
  SetSlotText(MS::MainFolder, GetMainFolderPath());
  SetSlotText(MS::ModelFolder, GetModelFolderPath());
  SetSlotText(MS::DataFolder, GetDataFolderPath());
  SetSlotText(MS::ModelFile, GetModelFilePath());
  SetSlotText(MS::DataInputFile, GetDataInputFilePath());
  UpdateDataOutputFile();
}

// Gives the folder that belongs to a file name slot. For the output file this is the folder of the
// resource's active edition once a resource is chosen, and the data folder otherwise. An unknown
// resource or another slot gives an empty text.
QString TModelAgent::SlotToFolder(const QString& ASlotName) {
  if (ASlotName == MS::ModelFileName) return SlotText(MS::ModelFolder);
  if (ASlotName == MS::DataInputFileName) return SlotText(MS::DataFolder);
  if (ASlotName == MS::DataOutputFileName) {
    const QString resourceID = SlotText(MS::OutputResource);
    if (resourceID.isEmpty()) return SlotText(MS::DataFolder);
    const TResourceManager* resources = TResourceManager::Instance();
    const TResourceAgent* resource =
        resources ? resources->GetResourceAgentByID(resourceID) : nullptr;
    return resource ? QFileInfo(resource->ActiveEditionFile()).path() : QString();
  }
  return {};
}

// On failure AError holds either a message or the folder that could not be made; RunModel shows it
// in front of its own text. The data folder is not created here.
bool TModelAgent::CreateModelFolders(QString& AError) {
  if (SlotText(MS::MainFolder).isEmpty() ||
      !CheckPlainNames({MS::MainFolderName, MS::ModelFolderName})) {
    AError = QStringLiteral("No valid main folder.");
    return false;
  }
  for (const QString& folder : {SlotText(MS::MainFolder), SlotText(MS::ModelFolder)})
    if (!QDir().mkpath(folder)) {
      AError = folder;
      return false;
    }
  return true;
}

// Includes the data folder and, unlike CreateModelFolders, carries on after a failure, so each
// folder that cannot be made is reported.
void TModelAgent::CreateEditionFolders() {
  if (SlotText(MS::MainFolder).isEmpty() ||
      !CheckPlainNames({MS::MainFolderName, MS::ModelFolderName, MS::DataFolderName}))
    return;
  for (const QString& folder :
       {SlotText(MS::MainFolder), SlotText(MS::ModelFolder), SlotText(MS::DataFolder)})
    if (!QDir().mkpath(folder)) Fail(folder, QStringLiteral("Unable to create folder."));
}

// ---- the run ----

void TModelAgent::Run() {
  // The new serial goes out with each step and ties the steps of this run together. Their order is
  // the order of the work. msgBuildModel is not among them, since RunModel calls BuildModel
  // itself.
  const qint32 run = ++FRunSerial;
  for (const qint32 message :
       {msgLinkResources, msgLoadInputData, msgBuildDataFile, msgRunModel, msgLoadOutputData})
    FMessenger->Send(message, this, 0, 0, nullptr, QString(), QString(), run);
}

// Mode 0 stands for a step outside a numbered run: it is always carried out, and its failure is
// not remembered. If run 3 fails while building the data file, FFailedRun becomes 3 and the later
// steps with Mode 3 do nothing, whereas run 4 starts afresh.
void TModelAgent::RunStep(const TAgentMessage& AMessage, const std::function<bool()>& AStep) {
  if (AMessage.Mode != 0 && AMessage.Mode == FFailedRun) return;
  if (!AStep() && AMessage.Mode != 0) FFailedRun = AMessage.Mode;
}

bool TModelAgent::ForeignProgramMayRun(const QString& AFile, const std::function<QString()>& AText,
                                       const QString& ARefusal) {
  const TRecord* definition = Definition();
  const IUserAgent* user = Services().UserAgent;
  const QString author = definition ? definition->UserID() : QString();
  if (!definition || !user || author == user->GetUserID()) return true;
  // The text is passed as a function, so the file is read only if the question is really asked.
  // Without a registered confirmation nobody can agree, and the program is refused.
  ITemplateConfirmation* confirmation = Confirmation();
  if (confirmation && confirmation->ConfirmForeignTemplate(AFile, author, AText())) return true;
  Fail(AFile, ARefusal);
  return false;
}

// The lambda may capture the path by reference because ForeignProgramMayRun calls it before it
// returns.
bool TModelAgent::TemplateMayRun(const QString& ATemplateFile) {
  return ForeignProgramMayRun(
      ATemplateFile,
      [&ATemplateFile] {
        QFile file(ATemplateFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
      },
      QStringLiteral("Template of another user not confirmed."));
}

// Copies the template to the model file after a series of checks. The question about another
// user's template comes last, so nobody is asked about a copy that could not be made anyway. Each
// way out with false has already reported its reason, and callers need not add one.
bool TModelAgent::BuildModel() {
  const QString templateFile = SlotText(MS::TemplateFile);
  if (!QFileInfo(templateFile).isFile()) {
    Fail(templateFile, QStringLiteral("Template file not found."));
    return false;
  }
  const QString modelFile = SlotText(MS::ModelFile);
  const QString modelFolder = QFileInfo(modelFile).path();
  if (!QFileInfo(modelFolder).isDir()) {
    Fail(modelFolder, QStringLiteral("Model folder not found."));
    return false;
  }
  // These are the names from which the two paths are composed; a separator in one of them would
  // lead to another folder.
  if (!CheckPlainNames({MS::MainFolderName, MS::ModelFolderName, MS::TemplateFolderName,
                        MS::TemplateFileName, MS::ModelFileName}))
    return false;
  const TModelManager* manager = TModelManager::Instance();
  // The names alone say nothing about the path that the TemplateFile slot holds now, so the path
  // itself is checked against the library folder. Without a manager there is no such folder, and
  // the build fails.
  if (!manager || !IsPathUnderRoot(manager->LibraryFolder(), templateFile)) {
    Fail(templateFile, QStringLiteral("Invalid folder or file name."));
    return false;
  }
  if (!TemplateMayRun(templateFile)) return false;
  QFile source(templateFile);
  QByteArray program;
  QString error;
  if (source.open(QIODevice::ReadOnly))
    program = source.readAll();
  else
    error = source.errorString();
  // The file is written only if the template was read. Both failures end up in the same text, so
  // one report below covers reading and writing.
  if (error.isEmpty()) WriteFileAtomically(modelFile, program, &error);
  if (!error.isEmpty()) {
    Fail(templateFile, modelFile, QStringLiteral("Unable to copy file: ") + error);
    return false;
  }
  MessageToGUI(msgFilesChanged);
  return true;
}

bool TModelAgent::RunModel() {
  QString error;
  // The folders come first, since BuildModel fails when the model folder does not exist.
  if (!CreateModelFolders(error)) {
    Fail(error, QStringLiteral("Unable to create model folders."));
    return false;
  }
  if (!BuildModel()) return false;
  // The program file is looked up after the copy, so the model file has already been written when
  // no program is found.
  const int software = SlotByName(MS::Software) ? SlotByName(MS::Software)->VIDInt() : 0;
  const TModelManager* manager = TModelManager::Instance();
  const QString program = manager ? manager->ModelingProgramFile(software) : QString();
  if (program.isEmpty()) {
    Fail(QStringLiteral("Unable to locate program file for SoftwareID=") +
         QString::number(software));
    return false;
  }
  const QString parameter =
      JoinPath(SlotText(MS::ModelFolder), QFileInfo(SlotText(MS::ModelFile)).fileName());
  // This call returns only when the modelling program has ended. A failed start and a refusal
  // because of another run both count as failure.
  return RunEviewsProgram(program, parameter, Informer()) == TOutsideRunResult::Finished;
}

void TModelAgent::LoadData(const QString& AResourceSlot, const QString& AProgressText,
                           const QString& AFile) {
  TResourceManager* resources = TResourceManager::Instance();
  // A NolVek model checks several input resources: each is read in turn.
  QList<TResourceAgent*> read;
  QStringList unknown;
  for (const QString& id : ValueTextToEntries(SlotText(AResourceSlot))) {
    if (id.isEmpty()) continue;
    if (TResourceAgent* resource = resources ? resources->GetResourceAgentByID(id) : nullptr)
      read << resource;
    else
      unknown << id;
  }
  TInformer* informer = Informer();
  // Having nothing to read is reported as skipped, not as failed. Resources that are found are
  // still read when other IDs in the slot are unknown.
  if (read.isEmpty()) {
    if (informer)
      informer->NotifySkipped(AResourceSlot,
                              QStringLiteral("No resource to read: no data loaded."));
    return;
  }
  if (informer && !unknown.isEmpty())
    informer->NotifySkipped(AResourceSlot, QStringLiteral("No resource with the ID ") +
                                               unknown.join(QStringLiteral(", ")) +
                                               QStringLiteral(": not read."));
  const QStringList ids = ItemIDs();
  // The filter below tests every candidate object against these IDs; the set keeps that quick for
  // long lists.
  const QSet<QString> items(ids.cbegin(), ids.cend());
  for (TResourceAgent* resource : std::as_const(read)) {
    // This has to go out before Compose: from there on the messenger gathers the message, its
    // addressees and the progress text until the Send() without arguments.
    FMessenger->Send(msgRefresh, resource);
    FMessenger->Compose(msgImportResourceData, -1, -1, nullptr, resource->ID(), AFile);
    // Only agents that are data items of this model receive the import. If there are none, the
    // message is not sent.
    FMessenger->AddressAgentsWhere(
        [&items](QObject* AObject) {
          const auto* item = dynamic_cast<const IDataItemAgent*>(AObject);
          return item && items.contains(item->GetItemID());
        },
        true);
    FMessenger->SetProgressText(AProgressText);
    if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
  }
}

// Rebuilds the Items slot from the ticked links, taking each link's target and then its origins.
// An ID counts once, at its first place: target 10 with origins 20 and 10 gives 10, 20. The links
// are read from the manager, not from FLinkAgents, so CollectLinks need not have run.
void TModelAgent::UpdateItems() {
  const TDataLinkManager* manager = TDataLinkManager::Instance();
  const TLinkAgentList* links = manager ? manager->GetLinks() : nullptr;
  QStringList ids;
  const auto take = [&ids](const QString& AID) {
    if (!AID.isEmpty() && !ids.contains(AID)) ids << AID;
  };
  for (qsizetype i = 0; links && i < links->Count(); ++i) {
    const TLinkAgent* link = links->GetLinkAgent(i);
    if (!link || !ContainsLink(link->ID())) continue;
    take(link->TargetID());
    for (const QString& origin : ValueTextToEntries(link->OriginIDs()))
      take(origin);
  }
  TSlot* items = SlotByName(MS::Items);
  if (!items) return;
  const QString value = EntriesToValueText(ids);
  // Setting the slot only on a real change avoids needless slot logic, which would collect the
  // item agents again.
  if (items->Value() != value) items->SetValue(value);
  // The theme chosen for the model gets the same item list if it has an Items slot.
  if (TThemeManager* themes = TThemeManager::Instance())
    if (TAgent* theme = themes->Agents()->GetByDefinitionID(SlotText(MS::Theme)))
      if (TSlot* themeItems = theme->Slots()->GetSlotByName(MS::Items);
          themeItems && themeItems->Value() != value)
        themeItems->SetValue(value);
}

// Addresses the agents of the link manager, not just the links ticked here, so a link that was
// unticked a moment ago can hear of it too.
void TModelAgent::TellLinks(qint32 AMessageID) {
  TDataLinkManager* manager = TDataLinkManager::Instance();
  if (!manager) return;
  FMessenger->Compose(AMessageID);
  FMessenger->AddressManagedAgents(manager);
  if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
}

// ---- slot logic ----

void TModelAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  // During creation nothing is derived here; ApplyAllSlots fills the dependent slots. Later a
  // change runs down a chain: the template folder name sets the template folder and the main
  // folder name, that sets the main folder, then the model and data folders follow, and finally
  // the files in them.
  if (!ASlot || Creating()) return;
  const QString name = ASlot->Name();
  if (name == QStringLiteral("DefCode") || name == QStringLiteral("AuthorityID")) {
    SetSlotText(MS::TemplateFolderName, DefaultTemplateFolderName());
  } else if (name == MS::TemplateFolderName) {
    UpdateTemplateFolder();
  } else if (name == MS::TemplateFolder || name == MS::TemplateFileName) {
    UpdateTemplateFile();
  } else if (name == MS::OutputResource) {
    // The name is set before the path, because UpdateDataOutputFile reads it from its slot.
    SetSlotText(MS::DataOutputFileName, GetDataOutputFileName());
    UpdateDataOutputFile();
  } else if (name == MS::MainFolderName) {
    SetSlotText(MS::MainFolder, GetMainFolderPath());
  } else if (name == MS::MainFolder || name == MS::ModelFolderName || name == MS::DataFolderName) {
    SetSlotText(MS::ModelFolder, GetModelFolderPath());
    SetSlotText(MS::DataFolder, GetDataFolderPath());
  } else if (name == MS::ModelFolder || name == MS::ModelFileName || name == MS::TemplateFile) {
    SetSlotText(MS::ModelFile, GetModelFilePath());
  } else if (name == MS::FixedCode) {
    FFixedCodeLines = ASlot->Value().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  } else if (name == MS::Links) {
    if (TAgent* manager = Manager()) FMessenger->Send(msgManagedAgentModified, manager);
    // Until CollectLinks has run, ContainsLink() already answers from the new value, while
    // LinkAgents() still gives the former set.
    TellLinks(msgModelLinksChanged);
    CollectLinks();
    UpdateItems();
  } else if (name == MS::Items) {
    CollectItems();
  } else if (name == MS::Software) {
    CreateShell();
  } else if (name == QStringLiteral("Managed Active")) {
    TellLinks(msgModelActiveChanged);
  }
  // Kept apart from the chain above and from each other, because a change of the data folder
  // affects both the input and the output file.
  if (name == MS::DataFolder || name == MS::DataInputFileName)
    SetSlotText(MS::DataInputFile, GetDataInputFilePath());
  if (name == MS::DataFolder || name == MS::DataOutputFileName) UpdateDataOutputFile();
}

bool TModelAgent::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  // UpdateItems computes this list from the links, so it is not open to editing.
  if (name == MS::Items) return false;
  const bool calculate = SlotByName(MS::ModeCalculate) && SlotByName(MS::ModeCalculate)->VBoolean();
  static const QStringList sections{
      QStringLiteral("Header General"), QStringLiteral("Header Modeling Software"),
      QStringLiteral("Header Template"), QStringLiteral("Header Edition")};
  // The section a slot belongs to: the last header in front of it.
  QString section;
  // The search starts at the slot itself and goes backwards. From QuietMode it passes the Software
  // slot and stops at "Header Modeling Software", so QuietMode is disabled while Calculate is off.
  // A slot that is not found leaves the section empty, and no section rule applies.
  for (qsizetype i = FSlots->IndexOfName(name); i >= 0; --i)
    if (const TSlot* slot = FSlots->GetSlot(int(i));
        slot && slot->Name().startsWith(QStringLiteral("Header "))) {
      section = slot->Name();
      break;
    }
  if (sections.contains(section) && !calculate) return false;
  // For the four template slots UseTemplate has the last word, and the base class is not asked.
  if (name == MS::TemplateFolderName || name == MS::TemplateFolder ||
      name == MS::TemplateFileName || name == MS::TemplateFile)
    return SlotByName(MS::UseTemplate) && SlotByName(MS::UseTemplate)->VBoolean();
  return TAgent::SlotGetEnabled(ASlot);
}

bool TModelAgent::SlotGetAutoAccept(TSlot* ASlot) {
  // The links are taken over as a whole, with Ok.
  if (ASlot && ASlot->Name() == MS::Links) return false;
  return TAgent::SlotGetAutoAccept(ASlot);
}

void TModelAgent::Refresh() {
  // The paths are brought up to date before the window is told that files have changed.
  UpdateFileSlots();
  MessageToGUI(msgFilesChanged);
}

// ---- tasks and responses ----

void TModelAgent::Response_BuildDataFile(TAgentMessage& AMessage) {
  RunStep(AMessage, [this] { return BuildDataFile(); });
}
void TModelAgent::Response_BuildModel(TAgentMessage&) {
  // Called without RunStep, since Run() does not send this message: a failure is reported but
  // stops no numbered run.
  BuildModel();
}
void TModelAgent::Response_CompileResourceFile(TAgentMessage&) {
  DoCompileResourceFile();
}
void TModelAgent::Response_CreateEditionFolders(TAgentMessage&) {
  CreateEditionFolders();
}
void TModelAgent::Response_RunModel(TAgentMessage& AMessage) {
  RunStep(AMessage, [this] { return DoRunModel(); });
}
void TModelAgent::Response_LinkResources(TAgentMessage& AMessage) {
  RunStep(AMessage, [this] { return LinkResources(); });
}
void TModelAgent::Response_ProjectSettingsChanged(TAgentMessage&) {
  UpdateFileSlots();
}
void TModelAgent::Response_UpdateTheme(TAgentMessage&) {
  // UpdateItems also passes the item list on to the chosen theme.
  UpdateItems();
}

void TModelAgent::Response_LoadInputData(TAgentMessage& AMessage) {
  RunStep(AMessage, [this] {
    LoadData(MS::InputResource, QStringLiteral("Importing data (model input)"));
    // Success even if nothing was read: a model without an input resource still goes through the
    // remaining steps.
    return true;
  });
}

void TModelAgent::Response_LoadOutputData(TAgentMessage& AMessage) {
  RunStep(AMessage, [this] {
    // The results are where the model program wrote them, the data folder, laid out as the output
    // resource's edition; without that file the edition itself is read.
    const QString written = SlotText(MS::DataOutputFile);
    LoadData(MS::OutputResource, QStringLiteral("Importing data (model output)"),
             !written.isEmpty() && QFileInfo(written).isFile() ? written : QString());
    return true;
  });
}

void TModelAgent::Response_IncludeAgent(TAgentMessage& AMessage) {
  TSlot* links = SlotByName(MS::Links);
  if (!links) return;
  // Option2 of 1 keeps the slot's logic from running for this change. The collecting and updating
  // is therefore done explicitly below, as SlotValueChangedLogic may not have done it.
  if (AMessage.Option2 == 1) links->LogicOff();
  // Option1 of 1 ticks the link named in Text1; any other value unticks it.
  links->SetVIDChecked(AMessage.Text1, AMessage.Option1 == 1);
  links->LogicOn();
  CollectLinks();
  UpdateItems();
  FMessenger->Send(msgSaveAgent, this);
}

void TModelAgent::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  // The template folder lies in the library, so it moves with it. Notices from other senders or
  // about other slots are ignored.
  if (AMessage.Sender.data() == Manager() && AMessage.Text1 == ModelManagerSlot::ModelLibrary)
    UpdateTemplateFolder();
}

void TModelAgent::Response_ActiveProjectChanged(TAgentMessage& AMessage) {
  TAgent::Response_ActiveProjectChanged(AMessage);
  // The main folder lies in the active project's model folder, so all paths built on it change
  // with the project.
  UpdateFileSlots();
}

void TModelAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  // Before that, DoFinalize has yet to collect the links and items itself.
  if (!Finalized()) return;
  if (AMessage.Sender.data() == TDataLinkManager::Instance()) {
    // New or removed links can change which items the model uses, so both are redone. A change in
    // the item list only calls for new pointers.
    CollectLinks();
    UpdateItems();
  } else if (AMessage.Sender.data() == TDataItemManager::Instance()) {
    CollectItems();
  }
}

// ---- the list ----

TModelAgentList::TModelAgentList(bool AOwnsAgents, IRecordStore* ADefinitionProxy)
    : TUniformAgentList(AOwnsAgents, TModelAgent::StaticAgentClass(), ADefinitionProxy) {}

// The cast gives null for an agent of another class, so callers have to test the result.
TModelAgent* TModelAgentList::GetModelByID(const QString& AID) const {
  return dynamic_cast<TModelAgent*>(GetAgentByID(AID));
}

// An index outside the list gives null instead of reaching GetAgent.
TModelAgent* TModelAgentList::GetSafeAgent(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? dynamic_cast<TModelAgent*>(GetAgent(AIndex)) : nullptr;
}
