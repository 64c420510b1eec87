/*
 * Keeps one project's settings as slots, keeps the slots that depend on each other in step, and
 * reads and saves the project file together with the data items. A changed slot runs
 * SlotValueChangedLogic, which sets dependent slots and so runs again for them, down to file path,
 * time spans and messages. Reading goes from the file into the registry, then the slots, then
 * queued messages to the data items; saving goes from slots to registry, then the items' series,
 * and last a queued message that writes the file. Flags such as FLoaded and FPartlyRead carry the
 * outcome between these steps.
 */
#include "data/projects/vqn_ProjectAgent.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_FileStamps.h"
#include "core/files/vqn_ProjectFile.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/projects/vqn_ProjectGroupAgent.h"
#include "data/projects/vqn_ProjectGroupManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "storage/vqn_SystemAgent.h"

using namespace ProjectSlot;

namespace {

const QString NewProjectLabel = QStringLiteral("New Project");
const QString MyProjects = QStringLiteral("My Projects");

bool IsDataItem(QObject* AAgent) {
  return dynamic_cast<IDataItemAgent*>(AAgent) != nullptr;
}

// The time agent may be absent, so callers test the result and fall back to fixed defaults or
// leave the dependent slots alone.
TTimeAgent* Time() {
  return TTimeAgent::Instance();
}

// The slot switches, without its logic, to the period labels of a frequency at the period that
// holds ADate.
void SwitchPeriodLabels(TSlot* ASlot, TObject* ALabels, int AFrequency, TDateTime ADate) {
  if (!ASlot) return;
  const TTimeAgent* time = Time();
  // A date of 0 stands for no date. It gives index -1, as does a missing time agent, so that no
  // period is looked up for it.
  const int index = time && ADate != 0 ? time->DateToTimeIndex(AFrequency, ADate) : -1;
  ASlot->ChangeValueList(ALabels, TSlot::ListEntry(ALabels, index), true);
}

// A negative index means that no period is chosen and gives 0, the same value that
// SwitchPeriodLabels takes as no date.
TDateTime PeriodBegin(int AFrequency, int AIndex) {
  const TTimeAgent* time = Time();
  return time && AIndex >= 0 ? time->TimeIndexToBegDate(AFrequency, AIndex) : 0;
}

// A project file begins with its settings lines; anything else is no project file.
bool LooksLikeProjectFile(const QByteArray& ABytes) {
  // A UTF-8 byte order mark and blank lines may come before the settings. For a file starting with
  // the mark, CR, LF and "<sn>", start goes from 3 to 5 and the four bytes from there match. An
  // empty file yields an empty piece and is refused.
  qsizetype start = ABytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (start < ABytes.size() && (ABytes.at(start) == '\r' || ABytes.at(start) == '\n'))
    ++start;
  return ABytes.mid(start, 4) == "<sn>";
}

// The modal error of a project file that could not be read.
void InformReadError(const QString& AFile, const QString& AReason) {
  // The dialog is a shared object, so it is cleared first; lines of an earlier message would
  // otherwise appear above these.
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Unable to read project file."));
  dialog.Text().Add(QString());
  dialog.Text().Add(AFile);
  if (!AReason.isEmpty()) dialog.Text().Add(AReason);
  dialog.Inform(QStringLiteral("Error"));
}

} // namespace

const TAgentClass* TProjectAgent::StaticAgentClass() {
  // The static local runs the registration once, at the first call; later calls return the same
  // class pointer.
  static const TAgentClass* cls = RegisterAgentClass<TProjectAgent, TAgent>();
  return cls;
}

TProjectAgent::TProjectAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

// FSlots is tested first so that an agent without a slot list can be destroyed too.
TProjectAgent::~TProjectAgent() {
  // These value lists belong to the time agent and the manager, which may be gone already.
  for (const QString& name :
       {SlotEdition, SlotForecastLine, SlotBaselineProject, SlotComparativeProject})
    if (TSlot* slot = FSlots ? Slot(name) : nullptr)
      slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

// ---- set-up ----

void TProjectAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 11;
  FCanRefresh = true;
}

void TProjectAgent::CreateObjects() {
  TAgent::CreateObjects();
  TTimeAxis* axis = Services().TimeAxis;
  // The numbers 2, 1 and 0 are the same ones GetTimeSpan answers to: 0 for the total span, 1 for
  // ex-post, 2 for ex-ante. Both places have to change together.
  FExAnteSpan = std::make_unique<TTimeSpan>(this, 2, axis);
  FExPostSpan = std::make_unique<TTimeSpan>(this, 1, axis);
  FTotalSpan = std::make_unique<TTimeSpan>(this, 0, axis);
  // Over the agent's registry: reading puts the settings lines there, writing takes them.
  FDataFile = std::make_unique<TProjectFile>(FRegistry.get());
}

TObject* TProjectAgent::PeriodLabels(int AFrequency) {
  return ResourceTimeLabels(AFrequency);
}

// The order of creation matters. The Compose methods read slots that must already exist: the code
// needs group and edition, the name needs code, label and release, the file name needs the name,
// and the full path needs folder and file name. A slot that is not there yet counts as empty, so
// moving one down would quietly give a wrong initial value.
void TProjectAgent::CreateSlots() {
  TAgent::CreateSlots();
  const TTimeAgent* time = Time();
  const TProjectManager* manager = dynamic_cast<TProjectManager*>(FManager.data());
  const TSlotList* timeSlots = time ? time->Slots() : nullptr;
  const auto timeSlot = [timeSlots](const QString& AName) {
    return timeSlots ? timeSlots->GetSlotByName(AName) : nullptr;
  };
  // Marks a slot as not kept in the file and hands it back for further settings. Such a slot also
  // does not raise the unsaved-changes mark, because SlotValueChangedBasic looks at Savable().
  const auto notSaved = [](TSlot* ASlot) {
    ASlot->SetInitSavable(false);
    return ASlot;
  };
  const int frequency = time ? time->Frequency() : FrequencyQuarter;
  const TDateTime forecast = time ? time->ForecastDate() : TTimeAxis::DefaultForecastDate(Now());
  // The edition is the period just before the one that holds the forecast date. With the forecast
  // in period 40 the edition is 39; with the forecast in period 0 it is -1, which means no
  // edition, and PeriodBegin then gives 0 for its date.
  const int editionIndex = time ? time->DateToTimeIndex(frequency, forecast) - 1 : -1;
  QString library = manager ? manager->LibraryFolder() : QString();
  if (library.isEmpty())
    if (const TSystemAgent* system = TSystemAgent::Instance()) library = system->ProjectLibrary();

  FSlots->AddSlotHeader(SlotHeaderOrganize, QStringLiteral("Organize"));
  FSlots
      ->AddSlotSelectList(SlotGroup, SlotGroup, MetadataRecords(QStringLiteral("ProjectGroup")),
                          QString(), true)
      ->SetAllowNA(true);
  FSlots->AddSlotSelectListIndex(SlotEdition, SlotEdition, PeriodLabels(frequency), editionIndex,
                                 true);
  FSlots->AddSlotDate(SlotEditionDate, SlotEditionDate, PeriodBegin(frequency, editionIndex), true)
      ->SetHidden(true);
  // The group number is taken once, before the folder slots are added, so that the project folder
  // and its four sub-folders share it. Asking GroupHigh() again for each slot could give each its
  // own group.
  const int folders = FSlots->GroupHigh() + 1;
  const QString folder = RemoveTrailingBackslash(library) + QLatin1Char('/') + MyProjects;
  notSaved(FSlots->AddSlotFolder(SlotFolder, SlotFolder, folder, true))->SetGroupIndex(folders);
  const auto subFolder = [&](const QString& AName, const char* ASub) {
    notSaved(
        FSlots->AddSlotFolder(AName, AName, folder + QLatin1Char('/') + QLatin1String(ASub), false))
        ->SetGroupIndex(folders);
  };
  // The four sub-folder names are repeated in the SlotFolder branch of SlotValueChangedLogic. A
  // name changed here alone would last only until the project folder changes.
  subFolder(SlotReportFolder, "Reports");
  subFolder(SlotModelFolder, "Models");
  subFolder(SlotExportFolder, "_Output");
  subFolder(SlotImportFolder, "_Input");
  FSlots->AddSlotText(SlotCode, SlotCode, ComposeProjectCode(), true);
  FSlots->AddSlotText(SlotLabel, SlotLabel, NewProjectLabel, true);
  // Without its time of day, today equals release date plus a release time of 0, so the three
  // release slots agree from the start.
  const TDateTime today = DateOf(Now());
  notSaved(FSlots->AddSlotDate(SlotReleaseDate, QStringLiteral("Release Date"), today, true));
  notSaved(FSlots->AddSlotTime(SlotReleaseTime, QStringLiteral("Release Time"), 0, true));
  notSaved(FSlots->AddSlotDateTime(SlotRelease, QStringLiteral("Release"), today, false))
      ->SetHidden(true);
  const int names = FSlots->GroupHigh() + 1;
  notSaved(FSlots->AddSlotText(SlotName, SlotName, ComposeProjectName(), false))
      ->SetGroupIndex(names);
  notSaved(FSlots->AddSlotFileName(SlotFileName, SlotFileName, ComposeProjectFileName(), false))
      ->SetGroupIndex(names);
  notSaved(FSlots->AddSlotFile(SlotFile, SlotFile, ComposeProjectFile(), false))
      ->SetGroupIndex(names);
  FSlots->AddSlotInteger(SlotFileVersion, SlotFileVersion, 2, false)->SetGroupIndex(names);
  FSlots
      ->AddSlotSelectList(SlotAuthor, QStringLiteral("Author"),
                          MetadataRecords(QStringLiteral("User")), QString(), false)
      ->SetGroupIndex(names);

  FSlots->AddSlotHeader(SlotHeaderTimeFrame, QStringLiteral("Time Frame"));
  FSlots->AddSlotSelectListID(ProjectSlot::SlotFrequency, ProjectSlot::SlotFrequency,
                              MetadataRecords(QStringLiteral("Frequency")), frequency, true);
  const TTimeSpan* total = time ? time->TotalSpan() : nullptr;
  const int starts = FSlots->GroupHigh() + 1;
  TSlot* startYear =
      FSlots->AddSlotInteger(SlotStartYear, SlotStartYear, total ? total->BegYear() : 1991, true);
  // The year limits come from the time agent's slot of the same name, so a project accepts the
  // same range as the time agent. Without a time agent no limits are set here and the years start
  // at 1991 and 2000.
  if (const TSlot* own = timeSlot(SlotStartYear))
    startYear->SetLimits(own->NumericMin(), own->NumericMax(), false);
  startYear->SetGroupIndex(starts);
  FSlots
      ->AddSlotDate(SlotStartDate, SlotStartDate, total ? total->BegDate() : YearToDate(1991),
                    false)
      ->SetGroupIndex(starts);
  TSlot* finishYear =
      FSlots->AddSlotInteger(SlotFinishYear, SlotFinishYear, total ? total->EndYear() : 2000, true);
  if (const TSlot* own = timeSlot(SlotFinishYear))
    finishYear->SetLimits(own->NumericMin(), own->NumericMax(), false);
  finishYear->SetGroupIndex(starts + 1);
  FSlots
      ->AddSlotDate(SlotFinishDate, SlotFinishDate,
                    total ? total->EndDate() : EncodeDate(2000, 12, 31), false)
      ->SetGroupIndex(starts + 1);
  // The forecast line is not saved because it follows from the forecast date and the frequency;
  // ReadSlotsFromRegistry works it out again after reading.
  notSaved(FSlots->AddSlotSelectListIndex(SlotForecastLine, SlotForecastLine,
                                          PeriodLabels(frequency), time ? time->ForecastLine() : -1,
                                          true));
  FSlots->AddSlotDate(SlotForecastDate, SlotForecastDate, forecast, true);

  FSlots->AddSlotHeader(SlotHeaderMode, QStringLiteral("Mode and Defaults"));
  // The manager's own list of projects serves as the value list of the baseline and comparative
  // slots. A position in it is therefore a project index, which ReferenceProjectIndex and
  // SlotGetValid rely on. The destructor takes the list away from both slots again.
  TUniformAgentList* projects = manager ? manager->Agents() : nullptr;
  notSaved(FSlots->AddSlotSelectList(SlotBaselineProject, SlotBaselineProject, projects, QString(),
                                     true))
      ->SetAllowNA(true);
  const int modes = FSlots->GroupHigh() + 1;
  FSlots->AddSlotBoolean(SlotDifferentialMode, SlotDifferentialMode, false, true)
      ->SetGroupIndex(modes);
  TSlot* comparative = FSlots->AddSlotSelectList(SlotComparativeProject, SlotComparativeProject,
                                                 projects, QString(), true);
  notSaved(comparative)->SetAllowNA(true);
  comparative->SetGroupIndex(modes);
  FSlots->AddSlotInteger(SlotBaseYear, SlotBaseYear, 2005, true);
  FSlots->AddSlotSelectListID(SlotPAMethod, SlotPAMethod,
                              MetadataRecords(QStringLiteral("PAMethod")),
                              manager ? manager->DefaultPAMethod() : 2, true);
  FSlots->AddSlotSelectListID(SlotCSAMethod, SlotCSAMethod,
                              MetadataRecords(QStringLiteral("CSAMethod")),
                              manager ? manager->DefaultCSAMethod() : 1, true);
  FSlots->AddSlotHeader(SlotHeaderResourceFiles, QStringLiteral("Files"));
}

void TProjectAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // AddTask takes handlers as members of TAgent, so the pointer is cast to the base class. That
  // holds because the tasks are registered on this object, which is a TProjectAgent.
  const auto add = [this](qint32 AMessageID, void (TProjectAgent::*AHandler)(TAgentMessage&)) {
    AddTask(AMessageID, static_cast<THandler>(AHandler));
  };
  // The project's numbers first: the first registration of a number wins.
  add(msgReplaceProject, &TProjectAgent::Response_ReplaceProject);
  add(msgHeaderCommand, &TProjectAgent::Response_ReadProjectFile);
  add(msgSaveProject, &TProjectAgent::Response_SaveProject);
  add(msgSaveProjectAs, &TProjectAgent::Response_SaveProjectAs);
  add(msgWriteProjectFile, &TProjectAgent::Response_WriteProjectFile);
  add(msgProjectFileOpened, &TProjectAgent::Response_ProjectFileRead);
  add(msgUseMostRecentEditions, &TProjectAgent::Response_UseMostRecentEditions);
  add(msgUseMatchingOrEarlierEditions, &TProjectAgent::Response_UseMatchingOrEarlierEditions);
  add(msgUseMatchingEditionsOnly, &TProjectAgent::Response_UseMatchingEditionsOnly);
  add(msgLoadResources, &TProjectAgent::Response_LoadResources);
  add(msgLoadCSAFactorResources, &TProjectAgent::Response_LoadCSAFactorResources);
  add(msgLoadExPostData, &TProjectAgent::Response_LoadExPostData);
  add(msgSetBaselineProject, &TProjectAgent::Response_SetBaselineProject);
  add(msgFrequencyChanged, &TProjectAgent::Response_FrequencyChanged);
  add(msgResourcesChanged, &TProjectAgent::Response_ResourcesChanged);
  add(msgResourceFileCompiled, &TProjectAgent::Response_ResourceFileCompiled);
  add(msgResourceEditionChanged, &TProjectAgent::Response_ResourceEditionChanged);
  // Both adopt messages share one handler, which tells them apart by the message ID. The first
  // concerns a single slot, given by its index in Option1; the second concerns the edited slots as
  // a whole.
  add(msgAdoptSlotContent, &TProjectAgent::Response_AdoptUserSlots);
  add(msgAdoptEditedSlots, &TProjectAgent::Response_AdoptUserSlots);
  TAgent::RegisterTaskEvents();
}

std::unique_ptr<TSlotBlockList> TProjectAgent::CreateSlotBlockList() {
  auto list = std::make_unique<TEditionBlockList>(
      this, [this](TSlotBlockList* AOwner, int AIndex) { return CreateSlotBlock(AOwner, AIndex); });
  list->SetBlockName(QStringLiteral("Resource"));
  return list;
}

std::unique_ptr<TSlotBlock> TProjectAgent::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TEditionBlock>(AOwner, AIndex);
}

void TProjectAgent::BuildSlotBlocks() {
  TAgent::BuildSlotBlocks();
  // The number of blocks follows the resources, never the file.
  if (TSlot* count = Slot(BlockCountSlotName())) count->SetInitSavable(false);
}

TEditionBlockList* TProjectAgent::EditionBlocks() const {
  // The cast is unchecked and rests on CreateSlotBlockList, which makes a TEditionBlockList. If
  // that factory returns another type, this has to change with it. A missing list stays null,
  // which callers such as ResourceEditionByID test for.
  return static_cast<TEditionBlockList*>(FSlotBlocks.get());
}

void TProjectAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  // The spans are brought up to date first because the next line reads the begin date from the
  // total span. Only during creation is the date handed to the data file here; later the
  // SlotStartDate branch and ReadSlotsFromRegistry do it.
  UpdateTimeSpans();
  if (Creating()) FDataFile->SetBegDate(FTotalSpan->BegDate());
}

// ---- properties ----

QString TProjectAgent::ProjectCode() const {
  const TSlot* code = Slot(SlotCode);
  return code ? code->Value() : QString();
}

QString TProjectAgent::ProjectFile() const {
  const TSlot* file = Slot(SlotFile);
  return file ? file->Value() : QString();
}

bool TProjectAgent::ProjectFileExists() const {
  const QString file = ProjectFile();
  return !file.isEmpty() && QFileInfo(file).isFile();
}

// Gives -1 when no baseline is chosen. The index is also checked against the number of projects,
// so callers can use a result of 0 or more directly as a project index.
int TProjectAgent::ReferenceProjectIndex() const {
  const TSlot* baseline = Slot(SlotBaselineProject);
  const TProjectManager* manager = TProjectManager::Instance();
  const int index = baseline ? baseline->ValueIndex() : -1;
  return manager && index >= 0 && index < manager->ProjectCount() ? index : -1;
}

TTimeSpan* TProjectAgent::GetTimeSpan(int AIndex) const {
  switch (AIndex) {
  case 0:
    return FTotalSpan.get();
  case 1:
    return FExPostSpan.get();
  case 2:
    return FExAnteSpan.get();
  default:
    return nullptr;
  }
}

void TProjectAgent::SetUnsavedChanges(bool AValue) {
  // An unchanged value returns early, so the caption is redrawn only when the mark really flips.
  // Code that needs a new caption for another reason has to ask for it itself, as
  // Response_ProjectFileRead does.
  if (FUnsavedChanges == AValue) return;
  FUnsavedChanges = AValue;
  // The caption's marker follows the active project's pending changes.
  if (IsActiveProject()) TProjectManager::Instance()->UpdateMainCaption();
}

bool TProjectAgent::IsActiveProject() const {
  const TProjectManager* manager = TProjectManager::Instance();
  return manager && manager->ActiveProject() == this;
}

TEditionBlock* TProjectAgent::ResourceEditionByID(const QString& AResourceID) const {
  const TEditionBlockList* blocks = EditionBlocks();
  return blocks && !AResourceID.isEmpty() ? blocks->GetByResourceID(AResourceID) : nullptr;
}

// Null means that the project belongs to no group, or that its group cannot be looked up. Callers
// take null as the case of a project with its own folder and frequency.
TProjectGroupAgent* TProjectAgent::Group() const {
  const TSlot* group = Slot(ProjectSlot::SlotGroup);
  const TProjectGroupManager* groups = TProjectGroupManager::Instance();
  if (!group || group->Empty() || !groups || !groups->GroupAgents()) return nullptr;
  return groups->GroupAgents()->GetGroupByID(group->Value());
}

// The frequency that the edition labels follow. A group's frequency goes before the project's own,
// and a negative one means that the group sets none. The edition and forecast indexes in the
// SlotEdition branch are counted in this frequency.
int TProjectAgent::EditionFrequency() const {
  if (const TProjectGroupAgent* group = Group(); group && group->Frequency() >= 0)
    return group->Frequency();
  const TSlot* frequency = Slot(ProjectSlot::SlotFrequency);
  return frequency ? frequency->VIDInt() : FrequencyQuarter;
}

QString TProjectAgent::GetCaption() const {
  return FName;
}

QString TProjectAgent::SlotToFolder(const QString& ASlotName) {
  if (ASlotName == SlotFileName) {
    const TSlot* folder = Slot(SlotFolder);
    return folder ? folder->VFolder() : QString();
  }
  // The slot for a resource's file name holds a name without a path, so the folder comes from the
  // resource of its block. A block without a resource agent gives an empty folder; a slot whose
  // block is not found is left to the base class.
  if (const TSlot* slot = Slot(ASlotName); slot && slot->IDNameBase() == SlotResourceFileName)
    if (const TEditionBlock* block = ResourceEditionByID(slot->NameID()))
      return block->ResourceAgent() ? block->ResourceAgent()->Folder() : QString();
  return TAgent::SlotToFolder(ASlotName);
}

// A project cannot be its own baseline or comparative project. SlotGetValid holds to the same rule
// by comparing the index with ProjectIndex().
bool TProjectAgent::IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) {
  if (ASlot && (ASlot->Name() == SlotBaselineProject || ASlot->Name() == SlotComparativeProject))
    return AAgent && AAgent != this && dynamic_cast<TProjectAgent*>(AAgent);
  return TAgent::IsValidSlotAgent(ASlot, AAgent);
}

// ---- derived names ----

QString TProjectAgent::ComposeProjectCode() const {
  const TSlot* edition = Slot(SlotEdition);
  QString code = edition ? edition->Value() : QString();
  // Edition "E1" and group code "GDP" make "E1=GDP". Without a group the code is "E1=", with the
  // separator left at the end, which ComposeProjectName allows for.
  if (!code.isEmpty()) code += QLatin1Char('=');
  if (const TProjectGroupAgent* group = Group()) code += group->ProjectCode();
  return code;
}

QString TProjectAgent::ComposeProjectName() const {
  const TSlot* codeSlot = Slot(SlotCode);
  const TSlot* labelSlot = Slot(SlotLabel);
  const TSlot* releaseSlot = Slot(SlotRelease);
  const QString code = codeSlot ? codeSlot->Value() : QString();
  const QString label = labelSlot ? labelSlot->Value() : QString();
  QString name = code;
  // The dash is added only where the code does not already end in a separator. Code "E1=GDP" with
  // label "Main" gives "E1=GDP-Main", code "E1=" gives "E1=Main", and an empty code gives just
  // "Main".
  if (!code.isEmpty() && !code.endsWith(QLatin1Char('-')) && !code.endsWith(QLatin1Char('=')))
    name += QLatin1Char('-');
  name += label.isEmpty() ? QStringLiteral("Project") : label;
  const TDateTime release = releaseSlot ? releaseSlot->VDateTime() : 0;
  // The release stamp goes last, after another "=". The SlotFile branch reads the release back
  // from the file name, so the name carries it although the release slots are not saved. A release
  // of 0 adds nothing.
  if (release != 0) name += QLatin1Char('=') + ALTFormatText().DateTimeToText(release);
  return name;
}

QString TProjectAgent::ComposeProjectFileName() const {
  const TSlot* name = Slot(SlotName);
  // SlotCode and label are the user's texts: the file name they make stays one path component.
  return ConfinePathComponent(name ? name->Value() : QString()) + QStringLiteral(".plx");
}

QString TProjectAgent::ComposeProjectFile() const {
  const TSlot* folder = Slot(SlotFolder);
  const TSlot* fileName = Slot(SlotFileName);
  // Also the case during CreateSlots, before both slots exist.
  if (!folder || !fileName) return {};
  return JoinUnderRoot(folder->VFolder(), fileName->Value());
}

void TProjectAgent::UpdateSystemName() {
  TSlot* systemName = Slot(QStringLiteral("SYSTEM Name"));
  const TSlot* name = Slot(SlotName);
  if (!systemName || !name) return;
  if (Creating()) systemName->LogicOff();
  systemName->SetValue(QStringLiteral("[Project ") + QString::number(ProjectIndex()) +
                       QStringLiteral("] ") + name->Value());
}

// ---- slots ----

void TProjectAgent::SetQuietly(const QString& AName, const QString& AValue) {
  if (TSlot* slot = Slot(AName)) {
    slot->LogicOff();
    slot->SetValue(AValue);
  }
}

void TProjectAgent::SlotValueChangedBasic(TSlot* ASlot) {
  TAgent::SlotValueChangedBasic(ASlot);
  if (!ASlot) return;
  // Only what the file keeps counts; the settings the program itself adjusts do not.
  if (FAdoptingUserEdits && ASlot->Savable()) SetUnsavedChanges(true);
  const QString name = ASlot->Name();
  if (name == SlotBaseYear)
    FBaseYear = ASlot->VInteger();
  else if (name == SlotCSAMethod)
    FCSAMethod = ASlot->VIDInt();
  else if (name == SlotPAMethod)
    FPAMethod = ASlot->VIDInt();
}

// Each branch sets the slots that depend on the changed one, and these sets come back here for
// their own branches. A new label thus sets the name, the name sets the file name, and the file
// name sets the path. Where a branch works against that direction it switches the logic off first.
// Before adding a set, check which branch it starts.
void TProjectAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  const TTimeAgent* time = Time();
  TProjectGroupAgent* group = Group();
  // Uses the group without testing it, so it may only be called when there is one; both calls
  // below check. The edition becomes a single path component, so separators in its text add no
  // further folder levels.
  const auto groupFolder = [this, group] {
    const TSlot* edition = Slot(SlotEdition);
    return RemoveTrailingBackslash(group->Folder()) + QLatin1Char('/') +
           ConfinePathComponent(edition ? edition->Value() : QString());
  };
  const auto setText = [this](const QString& AName, const QString& AValue) {
    if (TSlot* slot = Slot(AName)) slot->SetValue(AValue);
  };

  if (name == ProjectSlot::SlotGroup) {
    const TSlot* frequencySlot = Slot(ProjectSlot::SlotFrequency);
    const int frequency = group && group->Frequency() >= 0
                              ? group->Frequency()
                              : (frequencySlot ? frequencySlot->VIDInt() : FrequencyQuarter);
    const TSlot* editionDate = Slot(SlotEditionDate);
    // The edition gets its new labels before anything else because the folder and the code below
    // are built from its text. It switches without its logic, which is why folder and code are set
    // here explicitly. The edition date keeps the same point in time across a change of frequency.
    SwitchPeriodLabels(Slot(SlotEdition), PeriodLabels(frequency), frequency,
                       editionDate ? editionDate->VDate() : 0);
    QString library;
    if (const TProjectManager* manager = TProjectManager::Instance())
      library = manager->LibraryFolder();
    setText(SlotFolder, group ? groupFolder()
                              : RemoveTrailingBackslash(library) + QLatin1Char('/') + MyProjects);
    setText(SlotCode, ComposeProjectCode());
    setText(SlotLabel, group ? group->ProjectLabel() : NewProjectLabel);
    // The frequency comes last. Its branch leaves the edition alone while there is a group, since
    // the edition has just been set for that group's frequency.
    if (TSlot* slot = Slot(ProjectSlot::SlotFrequency)) slot->SetVIDInt(frequency);
  } else if (name == SlotEdition) {
    const int frequency = EditionFrequency();
    const int index = ASlot->ValueIndex();
    // With no edition chosen (index -1) the old edition date stays, so a later switch of labels
    // still has a date to look up.
    if (TSlot* date = Slot(SlotEditionDate); date && index >= 0)
      date->SetVDate(PeriodBegin(frequency, index));
    if (group) setText(SlotFolder, groupFolder());
    setText(SlotCode, ComposeProjectCode());
    if (index >= 0) {
      if (TSlot* line = Slot(SlotForecastLine)) {
        line->LogicOff();
        line->SetValueIndex(index + 1);
      }
      if (TSlot* forecast = Slot(SlotForecastDate); forecast && time) {
        const TDateTime begin = time->TimeIndexToBegDate(frequency, index + 1);
        const TDateTime end = time->TimeIndexToEndDate(frequency, index + 1);
        // Moves the forecast date only as far as needed to lie in the new period. For a quarter
        // from 1 April to 30 June, 15 May stays, 10 February becomes 1 April and 3 August becomes
        // 30 June.
        forecast->SetVDate(std::min(std::max(forecast->VDate(), begin), end));
      }
    }
  } else if (name == SlotFolder) {
    const QString folder = ASlot->VFolder();
    setText(SlotReportFolder, folder + QStringLiteral("/Reports"));
    setText(SlotModelFolder, folder + QStringLiteral("/Models"));
    setText(SlotExportFolder, folder + QStringLiteral("/_Output"));
    setText(SlotImportFolder, folder + QStringLiteral("/_Input"));
    setText(SlotFile, ComposeProjectFile());
  } else if (name == SlotReleaseDate || name == SlotReleaseTime) {
    const TSlot* date = Slot(SlotReleaseDate);
    const TSlot* timeOfDay = Slot(SlotReleaseTime);
    // Dates count whole days and times are a fraction of a day, so the sum is the full stamp: day
    // 45000 and time 0.25 give 45000.25, six in the morning of that day. The SlotFile branch
    // splits it again the same way.
    if (TSlot* release = Slot(SlotRelease))
      release->SetVDateTime((date ? date->VDate() : 0) + (timeOfDay ? timeOfDay->VTime() : 0));
  } else if (name == SlotLabel || name == SlotCode || name == SlotRelease) {
    setText(SlotName, ComposeProjectName());
  } else if (name == SlotName) {
    setText(SlotFileName, ComposeProjectFileName());
    UpdateSystemName();
    if (FManager) FMessenger->Send(msgProjectSettingsChanged, FManager.data());
  } else if (name == SlotFileName) {
    setText(SlotFile, ComposeProjectFile());
  } else if (name == SlotFile) {
    // The reverse direction: a path given from outside is taken apart into file name, release,
    // name and folder. Code and label are not touched here; when a file is opened they come from
    // its settings.
    const QString file = NormalizeSeparators(ASlot->Value());
    const QString part = QFileInfo(file).fileName();
    SetQuietly(SlotFileName, part);
    const TDateTime stamp = FileNameStamp(part);
    // The three release slots are set without logic. Their branches would compose the name anew
    // from the present code and label and so overwrite the name that the chosen file brings.
    if (TSlot* slot = Slot(SlotReleaseDate)) {
      slot->LogicOff();
      slot->SetVDate(std::trunc(stamp));
    }
    if (TSlot* slot = Slot(SlotReleaseTime)) {
      slot->LogicOff();
      slot->SetVTime(stamp - std::trunc(stamp));
    }
    if (TSlot* slot = Slot(SlotRelease)) {
      slot->LogicOff();
      slot->SetVDateTime(stamp);
    }
    // Set with its logic on, so that the system name and the manager follow the new name. The name
    // is the file name without its extension, which is what ComposeProjectFileName started from.
    setText(SlotName, RemoveFileExt(part));
    if (TSlot* folder = Slot(SlotFolder); folder && !file.isEmpty())
      folder->SetVFolder(ExtractFileFolder(file));
    if (FManager) FMessenger->Send(msgProjectIdentityChanged, FManager.data());
  } else if (name == SlotStartYear) {
    const int year = ASlot->VInteger();
    // The two years limit each other so that the finish is at least one year after the start. A
    // start of 1991 sets the lowest finish to 1992, and a finish of 2000 sets the highest start to
    // 1999.
    if (TSlot* finish = Slot(SlotFinishYear))
      finish->SetLimits(year + 1, finish->NumericMax(), true);
    if (TSlot* start = Slot(SlotStartDate)) start->SetVDate(YearToDate(year));
  } else if (name == SlotFinishYear) {
    const int year = ASlot->VInteger();
    if (TSlot* start = Slot(SlotStartYear)) start->SetLimits(start->NumericMin(), year - 1, true);
    if (TSlot* finish = Slot(SlotFinishDate)) finish->SetVDate(EncodeDate(year, 12, 31));
  } else if (name == SlotStartDate) {
    const TDateTime date = ASlot->VDate();
    // The previous date tells how many days the series gain or lose in front. Moving the start
    // from 1 January 1991 back to 1 January 1990 gives 365; moving it on to 1 January 1992 gives
    // -365. A previous date of 0 means that there was no span to resize.
    const TDateTime old = ASlot->AnteDate();
    FDataFile->SetBegDate(date);
    if (old != 0) FDataFile->Resize(old - date, 0);
  } else if (name == SlotFinishDate) {
    const TDateTime old = ASlot->AnteDate();
    // The same at the end, with the sign turned round: going from 31 December 2000 to 31 December
    // 2001 adds 365 days, and going back to 31 December 1999 takes 366 away.
    if (old != 0) FDataFile->Resize(0, ASlot->VDate() - old);
  } else if (name == ProjectSlot::SlotFrequency) {
    const int frequency = ASlot->VIDInt();
    // Within a group the edition counts in the group's periods, so only a project on its own has
    // its edition relabelled here.
    if (!group) {
      const TSlot* editionDate = Slot(SlotEditionDate);
      SwitchPeriodLabels(Slot(SlotEdition), PeriodLabels(frequency), frequency,
                         editionDate ? editionDate->VDate() : 0);
    }
    TSlot* forecast = Slot(SlotForecastDate);
    const TDateTime forecastDate = forecast ? forecast->VDate() : 0;
    SwitchPeriodLabels(Slot(SlotForecastLine), PeriodLabels(frequency), frequency, forecastDate);
    const TSlot* line = Slot(SlotForecastLine);
    // After the switch the forecast date is moved to the beginning of its new period. If the
    // periods become years, a forecast of 1 April 2024 becomes 1 January 2024. Its own branch then
    // chooses the resource editions again.
    if (forecast && line && line->ValueIndex() >= 0)
      forecast->SetVDate(PeriodBegin(frequency, line->ValueIndex()));
  } else if (name == SlotForecastLine) {
    if (TSlot* edition = Slot(SlotEdition); edition && ASlot->ValueIndex() >= 0)
      edition->SetValueIndex(ASlot->ValueIndex() - 1);
  } else if (name == SlotForecastDate) {
    if (TSlot* line = Slot(SlotForecastLine); line && time) {
      const TSlot* frequency = Slot(ProjectSlot::SlotFrequency);
      line->SetValueIndex(time->DateToTimeIndex(frequency ? frequency->VIDInt() : time->Frequency(),
                                                ASlot->VDate()));
    }
    FMessenger->Send(msgUseMatchingOrEarlierEditions, this);
  } else if (ASlot->IsBlockSlot()) {
    EditionSlotChanged(ASlot);
  }

  // Start, finish and forecast are date slots, so one test serves them and any other date slot.
  // For a date the spans do not use, UpdateTimeSpans sets the same spans again.
  if (ASlot->IsDataType(sviSlotDataType_Date)) UpdateTimeSpans();

  // Method ID 0 stands for no method, and the data items are not told of it. ConfirmMethodChanges
  // passes over 0 in the same way.
  if (name == SlotCSAMethod && ASlot->VIDInt() != 0)
    SendToDataItems(msgProjectCSAMethodChanged, 0, 0, nullptr, QString(), QString());
  else if (name == SlotPAMethod && ASlot->VIDInt() != 0)
    SendToDataItems(msgProjectPAMethodChanged, 0, 0, nullptr, QString(), QString());
  else if (name == SlotBaseYear) {
    FMessenger->Compose(msgProjectBaseYearChanged);
    FMessenger->AddressAll();
    FMessenger->Send();
  }

  // What follows concerns agents that work with the active project. A change in a project in the
  // background must not reach them, or they would take over settings of a project that is not on
  // show.
  if (!IsActiveProject()) return;
  if (name == SlotModelFolder) SendSettingsChanged({QStringLiteral("TModelAgent")});
  if (name == SlotCode || name == SlotReportFolder)
    SendSettingsChanged({QStringLiteral("TReportAgent")});
  if ((name == ProjectSlot::SlotFrequency || name == SlotForecastDate) && Services().TimeAgent)
    FMessenger->Send(msgProjectSettingsChanged, Services().TimeAgent);
  if (name == SlotDifferentialMode || name == SlotBaselineProject ||
      name == SlotComparativeProject) {
    // Differential mode, baseline and comparative project change what is compared, so the active
    // project is announced again although it is still the same one. A new baseline also sends its
    // own message below.
    FMessenger->Compose(msgActiveProjectChanged, ProjectIndex());
    FMessenger->AddressAll();
    FMessenger->Send();
  }
  if (name == SlotBaselineProject) {
    FMessenger->Compose(msgBaselineProjectChanged, ProjectIndex());
    FMessenger->AddressAll();
    FMessenger->Send();
  }
}

bool TProjectAgent::SlotGetEditable(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEditable(ASlot);
  if (!ASlot) return result;
  const QString name = ASlot->Name();
  // In a group, folder and frequency are the group's to give, and the SlotGroup branch sets them.
  // Editing them by hand is left to projects without a group.
  if (name == SlotFolder || name == ProjectSlot::SlotFrequency) {
    const TSlot* group = Slot(ProjectSlot::SlotGroup);
    return result && (!group || group->Empty());
  }
  return result;
}

bool TProjectAgent::SlotGetEnabled(TSlot* ASlot) {
  const bool result = TAgent::SlotGetEnabled(ASlot);
  if (!ASlot) return result;
  const QString name = ASlot->Name();
  if (name == BlockCountSlotName() || name == SlotFileVersion) return false;
  const TSlot* differential = Slot(SlotDifferentialMode);
  const bool differentialMode = differential && differential->VBoolean();
  // The comparative project and the two adjustment methods exclude each other: the first is open
  // only in differential mode, the methods only outside it.
  if (name == SlotComparativeProject) return result && differentialMode;
  if (name == SlotPAMethod || name == SlotCSAMethod) return result && !differentialMode;
  if (ASlot->IsBlockSlot()) {
    const TEditionBlock* block = dynamic_cast<const TEditionBlock*>(ASlot->Block());
    const TResourceAgent* resource = block ? block->ResourceAgent() : nullptr;
    return result && resource && resource->ManagedActive();
  }
  return result;
}

bool TProjectAgent::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  const bool result = TAgent::SlotGetValid(ASlot, AValue, AValueObject);
  if (!ASlot) return result;
  const QString name = ASlot->Name();
  // Only the folder has to exist, since a project that is about to be saved may name a file that
  // is not there yet.
  if (name == SlotFile) return QFileInfo(ExtractFileFolder(AValue)).isDir();
  if (name == SlotBaselineProject || name == SlotComparativeProject) {
    if (AValue.isEmpty()) return true;
    // The value in question is looked up in the list rather than taking the slot's ValueIndex,
    // because it need not be the value the slot holds now. An empty value is fine and means no
    // such project.
    const int index = TSlot::ListIndexOfEntry(ASlot->ValueList(), AValue);
    const TProjectManager* manager = TProjectManager::Instance();
    return manager && index >= 0 && index < manager->ProjectCount() && index != ProjectIndex();
  }
  if (ASlot->IDNameBase() == SlotResourceFileName) {
    const TEditionBlock* block = ResourceEditionByID(ASlot->NameID());
    const TResourceAgent* resource = block ? block->ResourceAgent() : nullptr;
    const QString file = resource ? JoinUnderRoot(resource->Folder(), AValue) : QString();
    return !AValue.isEmpty() && !file.isEmpty() && QFileInfo(file).isFile();
  }
  return result;
}

// The reasons go with the rules in SlotGetValid, in the same order; a changed rule there needs its
// text changed here.
QString TProjectAgent::SlotInvalidReason(const TSlot* ASlot) const {
  if (!ASlot) return {};
  const QString name = ASlot->Name();
  if (name == SlotFile) return QStringLiteral("The folder of the file does not exist.");
  if (name == SlotBaselineProject || name == SlotComparativeProject)
    return QStringLiteral("The project is not open, or it is this project.");
  if (ASlot->IDNameBase() == SlotResourceFileName)
    return ASlot->Value().isEmpty()
               ? QStringLiteral("No file is given.")
               : QStringLiteral("The file is not in the folder of the resource.");
  return TAgent::SlotInvalidReason(ASlot);
}

// ---- time spans ----

void TProjectAgent::UpdateTimeSpans() {
  const TSlot* start = Slot(SlotStartDate);
  const TSlot* finish = Slot(SlotFinishDate);
  const TSlot* forecast = Slot(SlotForecastDate);
  if (!start || !finish || !forecast) return;
  // The day before the forecast is the last ex-post day, so the two spans meet without sharing a
  // day. With a start of 1 January 1991, a forecast of 1 April 1999 and a finish of 31 December
  // 2000, ex-post ends on 31 March 1999 and ex-ante runs from 1 April.
  FExPostSpan->SetSpan(start->VDate(), forecast->VDate() - 1);
  FExAnteSpan->SetSpan(forecast->VDate(), finish->VDate());
  // Only a change of the total span is announced. Moving the forecast shifts the border between
  // the other two and sends nothing from here, and during creation nothing is sent at all.
  if (!FTotalSpan->SetSpan(start->VDate(), finish->VDate()) || Creating()) return;
  FMessenger->Compose(msgProjectTimeSpanChanged);
  FMessenger->AddressAll();
  FMessenger->Send();
}

// ---- sending ----

bool TProjectAgent::SendToDataItems(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                                    TObject* ATag, const QString& AText1,
                                    const QString& AProgressText) {
  FMessenger->Compose(AMessageID, AOption1, AOption2, ATag, AText1);
  FMessenger->AddressAgentsWhere(&IsDataItem, true);
  // False tells the caller that there is no data item and so no progress run. WriteProjectFile
  // passes this on, because a cancelled state then cannot come from its own items.
  if (FMessenger->Addressees().isEmpty()) return false;
  FMessenger->SetProgressText(AProgressText);
  FMessenger->Send();
  return true;
}

void TProjectAgent::SendSettingsChanged(const QStringList& AClassNames) {
  FMessenger->Compose(msgProjectSettingsChanged);
  FMessenger->AddressAgentsWhere(
      [&AClassNames](QObject* AAgent) {
        const TAgent* agent = AgentOf(AAgent);
        if (!agent) return false;
        // Classes are matched by name and through inheritance, so agents of derived classes are
        // reached as well. Objects that are not agents are passed over.
        for (const QString& name : AClassNames)
          if (agent->AgentClass()->InheritsFrom(name)) return true;
        return false;
      },
      true);
  if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
}

void TProjectAgent::SendToAgentsWithTimeData(qint32 AMessageID, qint32 AOption1) {
  FMessenger->Compose(AMessageID, AOption1);
  FMessenger->AddressAgentsWhere(
      [](QObject* AAgent) {
        const TAgent* agent = AgentOf(AAgent);
        return agent && agent->HasTimeData();
      },
      true);
  if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
}

// ---- reading and writing the project file ----

void TProjectAgent::ReloadDefinition() {
  ReadProjectFile();
}

// Each failure returns before anything is loaded, which leaves slots, registry and FLoaded as they
// were; Response_OpenProject uses this to tell success from failure. Past the check of the first
// bytes the reading goes through to the end, even if lines are damaged.
void TProjectAgent::ReadProjectFile() {
  const QString file = ProjectFile();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    FInformer->NotifyFailed(file, QStringLiteral("Project file not found."));
    return;
  }
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) {
    FInformer->NotifyFailed(file, source.errorString(),
                            QStringLiteral("Unable to read project file."));
    InformReadError(file, source.errorString());
    return;
  }
  // The whole file is taken into memory and closed at once, so that it is not held open while the
  // slots and the data items read.
  const QByteArray bytes = source.readAll();
  source.close();
  // A file of another kind would leave the project with nonsense settings and, once saved,
  // would be overwritten: it is refused and the project stays as it was.
  if (!LooksLikeProjectFile(bytes)) {
    const QString reason = QStringLiteral("The file holds no project settings.");
    FInformer->NotifyFailed(file, reason, QStringLiteral("Unable to read project file."));
    InformReadError(file, reason);
    return;
  }
  // Loading puts the settings lines into the registry that ReadSlotsFromRegistry reads below, so
  // it has to come first. Damaged lines do not stop the reading: each is reported to the informer,
  // and the dialog shows up to three.
  FDataFile->LoadFromBytes(bytes, file);
  const QStringList problems = FDataFile->Problems();
  for (const QString& problem : problems)
    FInformer->NotifyFailed(file, problem);
  if (!problems.isEmpty()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Project file read with damaged lines:"));
    dialog.Text().Add(file);
    for (qsizetype i = 0; i < std::min<qsizetype>(problems.size(), 3); ++i)
      dialog.Text().Add(problems.at(i));
    dialog.Inform(QStringLiteral("Error"));
  }
  SetQuietly(SlotFileVersion, QStringLiteral("1"));
  ReadSlotsFromRegistry();
  UpdateModified();
  MessageToGUI(msgRefreshSlots);
  const TSlot* fileName = Slot(SlotFileName);
  // Cleared before the items are asked to read, since a mark from an earlier broken reading says
  // nothing about this one. Response_ProjectFileRead sets it again if this reading is broken off.
  FPartlyRead = false;
  {
    // The check of the items' reading goes right behind them, even outside a dispatch, so that
    // nothing that runs in between can start another progress run.
    MessageCenter().Hold();
    const bool sent = SendToDataItems(msgOpenProject, 0, 0, nullptr, QString(),
                                      QStringLiteral("Reading project file: ") +
                                          (fileName ? fileName->Value() : QString()));
    // Sent only if there are items to wait for. The path travels in the message, so the later
    // report names the file that was read even if SlotFile has changed since.
    if (sent) FMessenger->Send(msgProjectFileOpened, this, 0, 0, nullptr, file);
    // The data items read behind this task, with the file loaded.
    FLoaded = true;
    SetUnsavedChanges(false);
    MessageCenter().Release();
  }
  SendSettingsChanged({QStringLiteral("TDeviceAgent"), QStringLiteral("TReportAgent"),
                       QStringLiteral("TTabletAgent"), QStringLiteral("TModelAgent")});
  if (FManager) FMessenger->Send(msgProjectFileOpened, FManager.data());
}

void TProjectAgent::ReadSlotsFromRegistry() {
  // While the agent is being created the slots keep the defaults that CreateSlots gave them.
  if (Creating()) return;
  if (TSlot* group = Slot(ProjectSlot::SlotGroup)) group->Clear(true);
  FSlots->Reset();
  // Before reading: the lines of a block the project does not hold would be passed over.
  HoldEditionsOfRegistry();
  FSlots->BeginUpdate();
  FSlots->ReadFromRegistry();
  FSlots->EndUpdate();
  // The file's edition was read against the labels the slot had at that moment. Now that the group
  // is known, the labels of its frequency take their place, at the period of the edition date.
  if (const TProjectGroupAgent* group = Group(); group && group->Frequency() >= 0) {
    const TSlot* editionDate = Slot(SlotEditionDate);
    SwitchPeriodLabels(Slot(SlotEdition), PeriodLabels(group->Frequency()), group->Frequency(),
                       editionDate ? editionDate->VDate() : 0);
  }
  const TSlot* frequency = Slot(ProjectSlot::SlotFrequency);
  const TSlot* forecast = Slot(SlotForecastDate);
  if (frequency && forecast)
    SwitchPeriodLabels(Slot(SlotForecastLine), PeriodLabels(frequency->VIDInt()),
                       frequency->VIDInt(), forecast->VDate());
  Refresh();
  // The spans come before the data file's begin date, which is read from the total span.
  UpdateTimeSpans();
  FDataFile->SetBegDate(FTotalSpan->BegDate());
  if (IsActiveProject() && Services().TimeAgent)
    FMessenger->Send(msgProjectSettingsChanged, Services().TimeAgent);
}

// Asked by each way of saving, because the items that did not read hold no series of this file and
// writing would lose them. The reason is kept in FLastSaveError even when no dialog is shown.
bool TProjectAgent::RefusedAsPartlyRead(bool AShow) {
  if (!FPartlyRead) return false;
  RefuseSave({QStringLiteral("The project file was read only in part (Break by user):"),
              ProjectFile(),
              QStringLiteral("Nothing was saved, so that the series not read are not overwritten. "
                             "Open the file again to read it whole.")},
             AShow);
  return true;
}

void TProjectAgent::Response_ProjectFileRead(TAgentMessage& AMessage) {
  if (AMessage.Sender.data() != this) return;
  // The items run under one progress run that ESC may break off: those after the break did not
  // read, and hold no values of this file.
  if (!Progress().Canceled() || !FLoaded) return;
  FPartlyRead = true;
  FInformer->NotifySkipped(AMessage.Text1,
                           QStringLiteral("Break by user. The project is read only in part."));
  // The caption is asked for directly: FUnsavedChanges does not change here, so SetUnsavedChanges
  // would not redraw it.
  if (IsActiveProject()) TProjectManager::Instance()->UpdateMainCaption();
  MessageToGUI(msgRefreshSlots);
}

// True means that the saving is under way, not that the file is written. The items write first and
// Response_WriteProjectFile follows as a queued task; its outcome shows in FLastSaveError and in
// the unsaved-changes mark.
bool TProjectAgent::WriteProjectFile(bool AShowRefusal) {
  if (RefusedAsPartlyRead(AShowRefusal)) return false;
  const QString file = ProjectFile();
  SetQuietly(SlotFileVersion, QStringLiteral("2"));
  // Without a login there is no author to name: the file keeps the one it had.
  if (const IUserAgent* user = Services().UserAgent; user && user->GetLoggedIn())
    SetQuietly(SlotAuthor, user->GetUserID());
  // Edition lines for which the project has no slots are collected before the slots are written
  // into the registry and added again after it. The slots cannot write them, so they would drop
  // out of the file on saving.
  const QStringList kept = EditionLinesWithoutSlots();
  FSlots->WriteToText(FRegistry.get());
  for (const QString& line : kept)
    FRegistry->Add(line);
  // Queued right behind the data items, which write their series first; held so that it stays
  // right behind them outside a dispatch too.
  MessageCenter().Hold();
  const bool sent = SendToDataItems(msgSaveProject, ProjectIndex(), 0, nullptr, QString(),
                                    QStringLiteral("Writing project data to file: ") +
                                        QFileInfo(file).fileName());
  // Everything the later task needs travels in the message: whether items were asked, whether the
  // save is part of leaving, and the path. FSavingToLeave in particular is back at its old value
  // by the time StartSave has returned.
  FMessenger->Send(msgWriteProjectFile, this, sent ? 1 : 0, FSavingToLeave ? 1 : 0, nullptr, file);
  MessageCenter().Release();
  return true;
}

void TProjectAgent::Response_WriteProjectFile(TAgentMessage& AMessage) {
  if (AMessage.Sender.data() != this) return;
  const QString file = AMessage.Text1;
  // ESC broke the items' writing off: some wrote their series, the rest did not, so the file
  // is not written at all and the project keeps its changes.
  if (AMessage.Option1 == 1 && Progress().Canceled()) {
    // The mark for unsaved changes is deliberately left standing here and after a failed write
    // below, so that the user can save again.
    FInformer->NotifySkipped(file,
                             QStringLiteral("Break by user. The project file was not written."));
    FLastSaveError = file + QStringLiteral(": the save was cancelled; the file was not written.");
    return;
  }
  if (!FDataFile->SaveToFile(file, false)) {
    // SaveToFile can fail without leaving an error text; that case is reported as a missing
    // folder.
    const QString error = FDataFile->LastError().isEmpty()
                              ? QStringLiteral("The folder does not exist.")
                              : FDataFile->LastError();
    FInformer->NotifyFailed(file, error, QStringLiteral("Unable to write project file."));
    // The file's own error names the file already.
    FLastSaveError = FDataFile->LastError().isEmpty() ? file + QStringLiteral(": ") + error : error;
    return;
  }
  FLastSaveError.clear();
  // Only from here on is the file known to be complete, so the changes count as saved now and not
  // when the save was asked for.
  SetUnsavedChanges(false);
  FSlots->SnapRegistry();
  UpdateModified();
  if (FManager) FMessenger->Send(msgProjectFileSaved, FManager.data());
  MessageToGUI(msgProjectFileSaved);
  // The main window's status bar says that the save happened and where.
  FMessenger->Clear();
  FMessenger->AddressGUIMain();
  if (!FMessenger->Addressees().isEmpty()) {
    FMessenger->Compose(msgProjectFileSaved, 0, 0, nullptr, file);
    FMessenger->Send();
  }
  FMessenger->Clear();
  TellStaleDerivations(AMessage.Option2 != 0);
}

QStringList
TProjectAgent::ItemsWhosePackage(const std::function<bool(const TSeriesPackage&)>& ATest) const {
  QStringList names;
  const TDataItemManager* manager = TDataItemManager::Instance();
  const TAgentList* items = manager ? manager->Agents() : nullptr;
  // Looks in each data item for the package of this project, by ProjectIndex(). Items without time
  // data, or without a package for it, are left out. The result is captions, ready to be shown to
  // the user.
  for (qsizetype i = 0; items && i < items->Count(); ++i) {
    const auto* item = dynamic_cast<const TDataItem*>(items->GetAgent(i));
    const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
    const TSeriesPackage* package = data ? data->Packages()->Packages(ProjectIndex()) : nullptr;
    if (package && ATest(*package)) names << item->Caption();
  }
  return names;
}

QStringList TProjectAgent::ItemsWithStaleDerivations() const {
  return ItemsWhosePackage(
      [](const TSeriesPackage& APackage) { return APackage.HasStaleDerivations(); });
}

void TProjectAgent::TellStaleDerivations(bool ALeaving) {
  // The file holds what the windows show, typed values with lines that were not derived from
  // them: the user learns it while the values are fresh in mind.
  const QStringList names = ItemsWithStaleDerivations();
  if (names.isEmpty()) return;
  // The file was written: the save is done, with a note on what it holds.
  FInformer->NotifyDone(names.join(QStringLiteral(", ")),
                        QStringLiteral("Derived lines are older than the values typed into them."));
  // When the project is being left, the informer's note is enough; a dialog would hold up the
  // leaving.
  if (ALeaving) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(
      QStringLiteral("Saved with derived lines older than the values typed into them:"));
  dialog.Text().Add(names.join(QStringLiteral(", ")));
  dialog.Text().Add(QStringLiteral("Right-click a typed value in the item's table and choose "
                                   "\"Develop Data\", then save again."));
  dialog.Inform(QStringLiteral("Save Project"));
}

bool TProjectAgent::StartSave(bool AShowRefusal, bool ALeaving) {
  // The flag holds only for the length of this call and returns to its old value on every way out.
  // WriteProjectFile copies it into its message during that time.
  const QScopedValueRollback leaving(FSavingToLeave, ALeaving);
  FLastSaveError.clear();
  // Tested here as well as in SaveAs and WriteProjectFile, since those are also called directly.
  if (RefusedAsPartlyRead(AShowRefusal)) return false;
  if (!ProjectFileExists()) return SaveAs(AShowRefusal);
  return WriteProjectFile(AShowRefusal);
}

// Keeps the reason for the caller in one line of text; the dialog is optional, so a caller that
// asked for no dialog can report the refusal itself.
void TProjectAgent::RefuseSave(const QStringList& ALines, bool AShow) {
  FLastSaveError = ALines.join(QLatin1Char(' '));
  if (!AShow) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  for (const QString& line : ALines)
    dialog.Text().Add(line);
  dialog.Inform(QStringLiteral("Error"));
}

bool TProjectAgent::SaveAs(bool AShowRefusal) {
  FLastSaveError.clear();
  if (RefusedAsPartlyRead(AShowRefusal)) return false;
  const TProjectManager* manager = TProjectManager::Instance();
  const TSlot* folder = Slot(SlotFolder);
  const QString proposed = folder ? folder->VFolder() : QString();
  // A new project proposes a folder nobody made yet ("My Projects"): it is made, so that the
  // dialog opens there. One that cannot be made is checked again once a file is chosen.
  if (!proposed.isEmpty()) MakeFolder(proposed);
  const QString chosen = manager ? manager->BrowseSaveProject(proposed, ProjectFile()) : QString();
  // Cancelling the choice returns false with FLastSaveError empty, so a caller can tell it from a
  // refusal, which leaves a reason there.
  if (chosen.isEmpty()) return false;
  // The old file stays until the new one is complete (the file is written through a temporary
  // and renamed); a folder or a file that cannot take it is refused before anything is written.
  const QFileInfo target(chosen);
  QString problem;
  if (!MakeFolder(target.absolutePath(), &problem, true)) {
    RefuseSave({QStringLiteral("Unable to save the project in the folder:"), target.absolutePath(),
                problem},
               AShowRefusal);
    return false;
  }
  if (target.exists() && !target.isWritable()) {
    RefuseSave({QStringLiteral("Unable to write to file (lock violation):"), chosen}, AShowRefusal);
    return false;
  }
  // Setting the path runs the SlotFile branch, so name, release and folder follow the chosen file
  // before the settings are written into it.
  if (TSlot* file = Slot(SlotFile)) file->SetValue(chosen);
  return WriteProjectFile(AShowRefusal);
}

void TProjectAgent::Clear() {
  // Agents with time data drop this project's series, found by its index. The flags are reset
  // afterwards: with nothing loaded there is no half-read file left to protect.
  SendToAgentsWithTimeData(msgClearProject, ProjectIndex());
  FLoaded = false;
  FPartlyRead = false;
  SetUnsavedChanges(false);
  SendSettingsChanged({QStringLiteral("TTabletAgent")});
}

void TProjectAgent::Response_AdoptUserSlots(TAgentMessage& AMessage) {
  // Edits count as the user's only if the message comes from the window. The second test is needed
  // because sender and window could both be null and would then compare equal.
  const QScopedValueRollback adopting(FAdoptingUserEdits, AMessage.Sender.data() == GUI() && GUI());
  bool refused = false;
  // Has to run before the slots are adopted. It compares the window's copy with the project's own
  // slots, and after adopting the two would be the same.
  const bool reload = FAdoptingUserEdits && ConfirmMethodChanges(AMessage, refused);
  // For the whole set a refused method has already been put back in the window's copy, so the
  // other edits are still adopted. For a single slot the refused one was all there was; nothing is
  // adopted and the window is refreshed to show the old method.
  if (AMessage.ID == msgAdoptEditedSlots)
    AdoptEditedSlots(AMessage);
  else if (!refused)
    Response_AdoptSlotContent(AMessage);
  else
    MessageToGUI(msgRefreshSlots);
  // The items take the new method first (their messages are queued), then what the resources hold.
  if (reload && IsActiveProject())
    SendToDataItems(msgLoadResources, -1, -1, nullptr, QString(),
                    QStringLiteral("Reading resource files ..."));
}

QStringList TProjectAgent::ItemsClearedByMethod(const QString& ASlotName, int AMethodID) const {
  const bool priceMethod = ASlotName == SlotPAMethod;
  return ItemsWhosePackage([priceMethod, AMethodID](const TSeriesPackage& APackage) {
    return priceMethod ? APackage.ClearedByPAMethod(AMethodID)
                       : APackage.ClearedByCSAMethod(AMethodID);
  });
}

// Returns true if the user agreed to at least one change that clears values; the caller then loads
// the resources again. ARefused is set if one was declined. With both methods edited at once, both
// results can be true.
bool TProjectAgent::ConfirmMethodChanges(const TAgentMessage& AMessage, bool& ARefused) {
  const IAgentWindow* window = Window();
  TSlotList* copy = window ? window->WorkingSlots() : nullptr;
  if (!copy) return false;
  bool changed = false;
  for (const QString& name : {SlotPAMethod, SlotCSAMethod}) {
    const TSlot* own = Slot(name);
    TSlot* edited = own ? copy->GetSlot(own->Index()) : nullptr;
    // A message for a single slot names it by index in Option1, so the question about the other
    // method is not asked.
    if (!edited || (AMessage.ID == msgAdoptSlotContent && AMessage.Option1 != own->Index()))
      continue;
    const int method = edited->VIDInt();
    if (method == 0 || method == own->VIDInt()) continue;
    const QStringList items = ItemsClearedByMethod(name, method);
    // No item would lose values, so there is nothing to ask; the change goes through and nothing
    // needs loading again.
    if (items.isEmpty()) continue;
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(
        name == SlotPAMethod
            ? QStringLiteral("A new price adjustment method clears the volume and price values of:")
            : QStringLiteral(
                  "A new calendar and seasonal adjustment method clears the adjusted values of:"));
    // The dialog has room for a few; the rest are counted.
    const qsizetype shown = std::min<qsizetype>(items.size(), 8);
    QString listed = items.mid(0, shown).join(QStringLiteral(", "));
    // Eleven items show eight captions followed by "and 3 more"; eight or fewer are shown in full.
    if (items.size() > shown) listed += QStringLiteral(" and %1 more").arg(items.size() - shown);
    dialog.Text().Add(listed);
    if (IsActiveProject())
      dialog.Text().Add(QStringLiteral("What the resources hold is loaded again."));
    dialog.Text().Add(QStringLiteral("Change the method?"));
    dialog.TextYes().Add(QStringLiteral("Yes, change the method."));
    dialog.TextNo().Add(QStringLiteral("No, keep the method and the values."));
    if (dialog.Ask(QStringLiteral("Confirmation")) == drFirst) {
      changed = true;
      continue;
    }
    // Any answer but the first counts as no. The window's copy takes back the project's own
    // method, without logic, so that adopting the copy changes nothing for it.
    ARefused = true;
    edited->LogicOff();
    edited->SetValue(own->Value());
  }
  return changed;
}

// ---- message responses ----

void TProjectAgent::Response_OpenProject(TAgentMessage& AMessage) {
  TSlot* file = Slot(SlotFile);
  if (!file) return;
  const QString previous = file->Value();
  // ReadProjectFile takes its path from this slot, so the new path is set first, and the names and
  // folder that follow from it change with it.
  file->SetValue(AMessage.Text1);
  const bool wasLoaded = FLoaded;
  // Cleared so that FLoaded afterwards tells whether this reading worked and not an earlier one.
  // On failure the old flag and the old path return, and setting the path derives the names from
  // it again.
  FLoaded = false;
  ReadProjectFile();
  if (FLoaded) return;
  // A file that could not be read must not take the place of the project's own file.
  FLoaded = wasLoaded;
  file->SetValue(previous);
}

void TProjectAgent::Response_ReplaceProject(TAgentMessage& AMessage) {
  QString name = AMessage.Text1;
  if (name.isEmpty()) {
    const TProjectManager* manager = TProjectManager::Instance();
    QString folder = ExtractFileFolder(ProjectFile());
    // The dialog opens in the folder of the present project if that still exists, otherwise in the
    // library. Cancelling leaves the project untouched.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
      folder = manager ? manager->LibraryFolder() : QString();
    name = manager ? manager->BrowseOpenProject(folder) : QString();
    if (name.isEmpty()) return;
  }
  AMessage.Text1 = name;
  Response_OpenProject(AMessage);
}

void TProjectAgent::Response_ReadProjectFile(TAgentMessage&) {
  ReadProjectFile();
}

void TProjectAgent::Response_SaveAgent(TAgentMessage&) {
  WriteProjectFile(true);
}

void TProjectAgent::Response_SaveProject(TAgentMessage&) {
  StartSave();
}

void TProjectAgent::Response_SaveProjectAs(TAgentMessage&) {
  SaveAs(true);
}

void TProjectAgent::Response_ClearProject(TAgentMessage& AMessage) {
  // Clear sends this same message to the agents with time data. Ignoring the project's own keeps
  // it from clearing itself again in answer.
  if (AMessage.Sender.data() != this) Clear();
}

void TProjectAgent::Response_LoadResources(TAgentMessage& AMessage) {
  // Passed on with its ID and options unchanged, so the data items get the request as it was made,
  // under one progress text.
  SendToDataItems(AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Tag, AMessage.Text1,
                  QStringLiteral("Reading resource files ..."));
}

void TProjectAgent::Response_LoadCSAFactorResources(TAgentMessage& AMessage) {
  SendToDataItems(AMessage.ID, AMessage.Option1, AMessage.Option2, AMessage.Tag, AMessage.Text1,
                  QStringLiteral("Reading CSA files ..."));
}

void TProjectAgent::Response_LoadExPostData(TAgentMessage& AMessage) {
  SendToDataItems(AMessage.ID, AMessage.Option1, AMessage.Option2, nullptr, QString(),
                  QStringLiteral("Reading ex-post data files ..."));
}

void TProjectAgent::Response_SetBaselineProject(TAgentMessage&) {
  TSlot* baseline = Slot(SlotBaselineProject);
  const TProjectManager* manager = TProjectManager::Instance();
  if (!baseline || !manager) return;
  // A baseline needs a second project. With at least two, an empty baseline becomes the first
  // other one: project 0 takes project 1, and the rest take project 0. A baseline already chosen
  // is kept.
  if (manager->ProjectCount() < 2) {
    baseline->Clear();
  } else if (baseline->Empty()) {
    baseline->SetValueIndex(ProjectIndex() == 0 ? 1 : 0);
  }
  UpdateGUISlot(baseline->Index(), true);
}

void TProjectAgent::Response_FrequencyChanged(TAgentMessage&) {
  const TTimeAgent* time = Time();
  // Set with its logic on, so edition labels, forecast line and forecast date follow the time
  // agent's frequency.
  if (TSlot* frequency = Slot(ProjectSlot::SlotFrequency); frequency && time)
    frequency->SetVIDInt(time->Frequency());
}

void TProjectAgent::Response_ForecastChanged(TAgentMessage& AMessage) {
  TAgent::Response_ForecastChanged(AMessage);
  const TTimeAgent* time = Time();
  // Only the active project follows the time agent's forecast; the others keep the date of their
  // own files.
  if (!IsActiveProject() || !time) return;
  if (TSlot* forecast = Slot(SlotForecastDate)) forecast->SetVDate(time->ForecastDate());
}

void TProjectAgent::Response_ActiveProjectChanged(TAgentMessage& AMessage) {
  // The active project answers by announcing its own index to all. Its own announcement has the
  // same message ID, so without the test of the sender it would answer itself without end.
  if (AMessage.Sender.data() == this || !IsActiveProject()) return;
  FMessenger->Compose(msgActiveProjectChanged, ProjectIndex());
  FMessenger->AddressAll();
  FMessenger->Send();
}
