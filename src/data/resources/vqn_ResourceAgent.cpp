/*
 * Keeps one library resource: its folder, the file for a chosen edition and release, and the
 * version blocks that describe the file layout over time. Slot changes drive most of the work. A
 * new code or folder name leads to a new folder, the folder leads to a new file name, and a chosen
 * file name sets the edition and release in return, with LogicOff breaking the circle. Changes are
 * announced to projects and to resources that overload this one. The file also reads sheet lists
 * from workbooks and creates series locators from sheet names.
 */
#include "data/resources/vqn_ResourceAgent.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/vqn_LibraryAgents.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// Slots are looked up by these texts. The resource window uses "Resource Folder", "Resource File
// Name" and "Resource Edition" as literals of its own, so a name changed here must be changed
// there as well.
const QString SlotFrequencyID = QString(ResourceField::FrequencyID);
const QString SlotOverload = QStringLiteral("Resource Overload");
const QString ResourceAgentSlotFolderName = QStringLiteral("Resource Folder Name");
const QString SlotFolder = QStringLiteral("Resource Folder");
const QString ResourceAgentSlotEdition = QStringLiteral("Resource Edition");
const QString ResourceAgentSlotRelease = QStringLiteral("Resource Release");
const QString SlotFileName = QStringLiteral("Resource File Name");
const QString ResourceAgentSlotLibrary = QStringLiteral("Resource Library");

// Version slots whose editing is enabled by the file type and layout.
const QString ResourceAgentSlotDelimiter = QStringLiteral("Resource Delimiter");
const QString ResourceAgentSlotDecimalSeparator = QStringLiteral("Resource Decimal Separator");
const QString ResourceAgentSlotQuoteChar = QStringLiteral("Resource Quote Char");
const QString SlotFirstDataIndex = QStringLiteral("Resource First Data Index");
const QString ResourceAgentSlotStartCol = QStringLiteral("Resource Start Col");
const QString ResourceAgentSlotStartRow = QStringLiteral("Resource Start Row");
const QString SlotSheets = QStringLiteral("Resource Sheets");
const QString SlotValuesPerSheet = QStringLiteral("Resource Series Values Per Sheet");
const QString ResourceAgentSlotFirstDataSheet = QStringLiteral("Resource First Data Sheet");

TTimeAxis* ResourceAgentAxis() {
  return Services().TimeAxis;
}

// The period before the one that holds the forecast date, in a frequency.
int DefaultEditionIndex(int AFrequency) {
  // Without a time axis the result is -1, meaning no period. Otherwise it is one less than the
  // index of the forecast date: if that date falls in period 25, the default edition is 24.
  const TTimeAxis* axis = ResourceAgentAxis();
  if (!axis) return -1;
  const TTimeAgent* time = TTimeAgent::Instance();
  // The time agent's forecast date takes precedence; the axis supplies it while there is no time
  // agent.
  const TDateTime forecast = time ? time->ForecastDate() : axis->ForecastDate();
  return axis->DateToTimeIndex(AFrequency, forecast) - 1;
}

QObject* ProjectManagerObject() {
  return dynamic_cast<QObject*>(Services().ProjectManager);
}

} // namespace

const TAgentClass* TResourceAgent::StaticAgentClass() {
  // The static local makes the registration happen once, at the first call; later calls return the
  // same class.
  static const TAgentClass* cls = RegisterAgentClass<TResourceAgent, TAgent>();
  return cls;
}

TResourceAgent::TResourceAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TResourceAgent::~TResourceAgent() = default;

// ---- set-up ----

void TResourceAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 23;
  FCanRefresh = true;
  FCanRun = true;
}

void TResourceAgent::CreateObjects() {
  TAgent::CreateObjects();
  FExcel = std::make_unique<TExcel2007>();
  FCSVFile = std::make_unique<TCSVFile>();
  FText = std::make_unique<TCSVText>();
}

void TResourceAgent::CreateSlots() {
  TAgent::CreateSlots();
  // Read once here, because the edition's labels and its default index must be counted in the same
  // frequency.
  const int frequency = Frequency();
  if (Creating()) AddLibraryScopeSlots(FSlots.get(), FDefinition);
  FSlots->AddSlotHeader(QStringLiteral("Header Locate"), QStringLiteral("Locate"));
  FSlots->AddSlotSelectList(SlotOverload, QStringLiteral("Overload"),
                            MetadataRecords(QStringLiteral("Resource")), QString(), true);
  FSlots->AddSlotText(ResourceAgentSlotFolderName, QStringLiteral("Folder Name"), QString(), true);
  // The folder, edition, release and file name are worked out again by UpdateFolder,
  // UpdateFileName and the slot logic, so their initial values are marked as not to be saved.
  FSlots->AddSlotFolder(SlotFolder, QStringLiteral("Library Folder"), QString(), true)
      ->SetInitSavable(false);
  FSlots
      ->AddSlotSelectListIndex(ResourceAgentSlotEdition, QStringLiteral("Edition"),
                               ResourceTimeLabels(frequency), DefaultEditionIndex(frequency), true)
      ->SetInitSavable(false);
  FSlots->AddSlotDateTime(ResourceAgentSlotRelease, QStringLiteral("Release"), 0, true)
      ->SetInitSavable(false);
  FSlots->AddSlotFileName(SlotFileName, QStringLiteral("File Name"), QString(), true)
      ->SetInitSavable(false);
  FSlots->AddSlotHeader(QStringLiteral("Header Versions"), QStringLiteral("Versions"));
  // The period labels belong to the time agent: its slots must not show them once it is gone.
  ForgetTimeLabelsWithTimeAgent(this, [](const TSlot* ASlot) {
    return ASlot->Name() == ResourceAgentSlotEdition ||
           ASlot->NameBase() == QLatin1String("Block Caption");
  });
}

std::unique_ptr<TSlotBlockList> TResourceAgent::CreateSlotBlockList() {
  // The list calls back into CreateSlotBlock for its blocks, so the block type is decided in one
  // place. The callback captures this agent, which therefore has to outlive the list.
  auto blocks = std::make_unique<TVersionBlockList>(
      this, [this](TSlotBlockList* AOwner, int AIndex) { return CreateSlotBlock(AOwner, AIndex); });
  blocks->SetBlockName(QStringLiteral("Version"));
  blocks->SetEditable(true);
  return blocks;
}

std::unique_ptr<TSlotBlock> TResourceAgent::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TVersionBlock>(AOwner, AIndex);
}

void TResourceAgent::BuildSlotBlocks() {
  TAgent::BuildSlotBlocks();
  if (TSlot* count = Slot(BlockCountSlotName()))
    count->SetCaption(QStringLiteral("Number of Versions"));
}

void TResourceAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  const auto add = [this](qint32 AMessageID, void (TResourceAgent::*AHandler)(TAgentMessage&)) {
    // The handler is a member pointer, so the lambda binds it to this agent; the tasks must not be
    // run after the agent is gone.
    FTaskEvents->AddTask(
        AMessageID, [this, AHandler](TAgentMessage& AMessage) { (this->*AHandler)(AMessage); });
  };
  add(msgBuildResourceSheets, &TResourceAgent::Response_BuildResourceSheets);
  add(msgEstablishLocators, &TResourceAgent::Response_EstablishLocators);
  add(msgReadResourceFile, &TResourceAgent::Response_ReadResourceFile);
  add(msgWriteResourceFile, &TResourceAgent::Response_WriteResourceFile);
  add(msgSortVersions, &TResourceAgent::Response_SortVersions);
  add(msgResourceEditionChanged, &TResourceAgent::Response_ResourceEditionChanged);
}

void TResourceAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  if (TSlot* name = Slot(ResourceAgentSlotFolderName); name && name->Empty()) {
    // With the logic on, the new name would already start UpdateFolder through
    // SlotValueChangedLogic. The update is done once below instead, for given and derived names
    // alike.
    name->LogicOff();
    name->SetValue(DefaultFolderName());
    // Derived, not chosen: only a change from it is the user's.
    name->SnapInitValue();
  }
  // The folder comes first because the file name belongs to it.
  UpdateFolder();
  UpdateFileName();
}

void TResourceAgent::DoFinalize() {
  TAgent::DoFinalize();
  // An overloading resource uses its master's folder, which may not be known yet.
  const TSlot* name = Slot(ResourceAgentSlotFolderName);
  const TSlot* overload = Slot(SlotOverload);
  // A folder is created just for a resource with a name of its own, no master and a known path.
  // Missing parent folders are created too, and an existing folder is left as it is.
  if (name && name->NotEmpty() && overload && overload->Empty() && !Folder().isEmpty())
    QDir().mkpath(Folder());
}

void TResourceAgent::Refresh() {
  UpdateFolder();
  // The readers drop their file names before the name is derived again, so they do not stay tied
  // to the former file. The closing message makes an open window reload its preview.
  FCSVFile->SetFilename(QString());
  FExcel->SetFilename(QString());
  UpdateFileName();
  MessageToGUI(msgFilesChanged);
}

void TResourceAgent::Run() {
  BuildSheets(true);
}

// ---- properties ----

QString TResourceAgent::Folder() const {
  const TSlot* folder = Slot(SlotFolder);
  return folder ? folder->VFolder() : QString();
}

int TResourceAgent::Frequency() const {
  // The slot wins over the definition because it can hold an unsaved choice. During construction
  // the slot list or the slot may not exist yet, so the definition answers, and years serve when
  // there is neither.
  if (const TSlot* frequency = FSlots ? Slot(SlotFrequencyID) : nullptr) return frequency->VIDInt();
  return FDefinition ? FDefinition->IntValuesByName(SlotFrequencyID) : FrequencyYear;
}

TVersionBlockList* TResourceAgent::Versions() const {
  return dynamic_cast<TVersionBlockList*>(FSlotBlocks.get());
}

int TResourceAgent::VersionCount() const {
  const TVersionBlockList* versions = Versions();
  return versions ? int(versions->Count()) : 0;
}

TVersionBlock* TResourceAgent::Version(int AIndex) const {
  const TVersionBlockList* versions = Versions();
  return versions ? versions->Version(AIndex) : nullptr;
}

// The result is never null: a resource that overloads nothing, or whose master cannot be found, is
// its own master. Just one step is followed. If C overloads B and B overloads A, the master of C
// is B, not A.
TResourceAgent* TResourceAgent::GetMaster() const {
  const TSlot* overload = Slot(SlotOverload);
  const TResourceManager* manager = TResourceManager::Instance();
  TResourceAgent* master = overload && manager && overload->NotEmpty()
                               ? manager->GetResourceAgentByID(overload->Value())
                               : nullptr;
  return master ? master : const_cast<TResourceAgent*>(this);
}

int TResourceAgent::CountActivePackageMembers() const {
  const TResourceManager* manager = TResourceManager::Instance();
  const TResourceAgentList* agents = manager ? manager->ResourceAgents() : nullptr;
  const TResourceAgent* master = GetMaster();
  int count = 0;
  // Counts the active resources that share this one's master, the master itself included. If B and
  // C overload A and all three are active, each of them gets 3; with C inactive they get 2.
  for (qsizetype i = 0; agents && i < agents->Count(); ++i)
    if (const TResourceAgent* agent = agents->GetResourceAgent(i);
        agent && agent->ManagedActive() && agent->GetMaster() == master)
      ++count;
  return count;
}

IResourceEdition* TResourceAgent::ActiveEdition() const {
  const IProjectManager* projects = Services().ProjectManager;
  const auto* editions =
      projects ? dynamic_cast<IResourceEditions*>(projects->ActiveProjectAgent()) : nullptr;
  return editions ? editions->ResourceEditionByID(ID()) : nullptr;
}

QString TResourceAgent::ActiveEditionFile() const {
  const IResourceEdition* edition = ActiveEdition();
  return edition ? edition->FullFileName() : QString();
}

// A missing edition and an edition without a version are reported with different texts, but both
// return null. Callers need not report the failure again.
TVersionBlock* TResourceAgent::ActiveVersion(const QString& AFile) const {
  const IResourceEdition* edition = ActiveEdition();
  if (!edition) {
    FInformer->NotifyFailed(AFile,
                            QStringLiteral("No valid resource edition found in active project."));
    return nullptr;
  }
  if (!edition->Version())
    FInformer->NotifyFailed(AFile,
                            QStringLiteral("No valid resource version found in active project."));
  return edition->Version();
}

bool TResourceAgent::ReadSheetList(const QString& AFile, TExcel2007& AWorkbook) const {
  QString error;
  if (AWorkbook.LoadFromFile(AFile, &error)) return true;
  // The failure is reported here with the reader's own reason, so callers simply skip the file
  // when the result is false.
  FInformer->NotifyFailed(AFile, error, QStringLiteral("Unable to read sheet list."));
  return false;
}

QString TResourceAgent::DefaultFolderName() const {
  return AuthorityCodeName(FSlots.get());
}

bool TResourceAgent::FindSeriesCode(const TWorksheet* ASheet, const QString& ACode, int& ACol,
                                    int& ARow) {
  if (!ASheet || ACode.isEmpty()) return false;
  bool found = false;
  // ForEachCell is not stopped early, so the flag makes it ignore the cells after the first match.
  // The match is exact, including case, and covers text cells alone. The column and row keep the
  // caller's values when nothing is found.
  ASheet->ForEachCell([&](int ACellCol, int ACellRow, const TWorkbookCell& ACell) {
    if (found || ACell.Kind != TWorkbookCellKind::Text || ACell.Text != ACode) return;
    found = true;
    ACol = ACellCol;
    ARow = ACellRow;
  });
  return found;
}

QString TResourceAgent::SlotValueToText(TSlot* ASlot) {
  // A count below 1 stands for no limit and is shown in words instead of as a number.
  if (ASlot && ASlot->NameBase() == SlotValuesPerSheet && ASlot->VInteger() < 1)
    return QStringLiteral("All Values");
  return TAgent::SlotValueToText(ASlot);
}

void TResourceAgent::MessageHandler(TAgentMessage& AMessage) {
  // Handling a message may delete this agent. The guarded pointer turns null in that case, and the
  // test below must come before any access to a member.
  const QPointer<TResourceAgent> self(this);
  TAgent::MessageHandler(AMessage);
  // Kept in the record, unsaved edits are unsaved items of the local database: the exit asks
  // about them as about every other record.
  if (self && TakesOverWindowEdits(AMessage) && FSlots->RegistryModified())
    Response_CleanRegistry(AMessage);
}

QString TResourceAgent::SlotToFolder(const QString& ASlotName) {
  // The file name is chosen among the files of the resource folder.
  if (ASlotName == SlotFileName) return Folder();
  return TAgent::SlotToFolder(ASlotName);
}

// ---- folder and file ----

void TResourceAgent::UpdateFolder() {
  TSlot* folder = Slot(SlotFolder);
  if (!folder) return;
  // The library folder comes from the manager, or from the system agent while the manager has
  // none. A resource without a master gets its own folder below it, made from the folder name and
  // the ID. One with a master takes over the master's folder.
  const TResourceManager* manager = TResourceManager::Instance();
  QString library = manager ? manager->GetLibraryFolder() : QString();
  if (library.isEmpty())
    if (const TSystemAgent* system = TSystemAgent::Instance()) library = system->ResourceLibrary();
  const TSlot* overload = Slot(SlotOverload);
  const QString overloadID = overload ? overload->Value() : QString();
  QString path;
  if (overloadID.isEmpty()) {
    const TSlot* name = Slot(ResourceAgentSlotFolderName);
    path = JoinUnderRoot(library, StampFolder(name ? name->Value() : QString(), ID()));
  } else if (const TResourceAgent* master =
                 manager ? manager->GetResourceAgentByID(overloadID) : nullptr;
             master && master != this) {
    path = master->Folder();
  } else {
    // The master is unknown, or the resource names itself. The path then carries the word MISSING
    // and the wanted ID, so it cannot be mistaken for the resource's own folder. It is replaced
    // once UpdateFolder runs with the master present.
    path = JoinUnderRoot(library, StampFolder(QStringLiteral("MISSING "), overloadID));
  }
  // Setting the path runs the slot logic, which derives the file name again and tells the other
  // agents. Resources that overload this one update their folders on that message.
  folder->SetVFolder(path);
}

void TResourceAgent::UpdateFileName() {
  TSlot* fileName = Slot(SlotFileName);
  const TSlot* edition = Slot(ResourceAgentSlotEdition);
  const TSlot* release = Slot(ResourceAgentSlotRelease);
  if (!fileName || !edition || !release) return;
  const QString file = FileByEdition(edition->Value(), release->VDateTime());
  // Only a chosen file name sets the edition and release; a derived one (also none) does not.
  fileName->LogicOff();
  // When no file fits the edition and release, the path is empty and so is the name, which clears
  // the slot.
  fileName->SetValue(QFileInfo(file).fileName());
}

void TResourceAgent::FrequencyChanged() {
  const int frequency = Frequency();
  TObject* labels = ResourceTimeLabels(frequency);
  for (int i = 0; i < VersionCount(); ++i) {
    TVersionBlock* version = Version(i);
    // Each version's start is set again from its date under the new frequency. This has to precede
    // the caption, which takes its value from the version's time code.
    version->SetStartEdition(version->Date());
    if (TSlot* caption = version->BlockSlot(QStringLiteral("Block Caption")))
      caption->ChangeValueList(labels, version->TimeCode(), true);
  }
  if (TSlot* edition = Slot(ResourceAgentSlotEdition); edition && ResourceAgentAxis()) {
    const TSlot* former = Slot(SlotFrequencyID);
    // The edition's index still counts periods of the former frequency, so it is turned into a
    // date with that frequency first. An edition of May 2020 becomes the first of May 2020, and
    // the time code for the new frequency is then made from that date.
    const int formerFrequency = former ? TSlot::ValueToIDInt(former->AnteValue()) : frequency;
    // Without a former frequency the shown edition names no period: the default one follows.
    const TDateTime date =
        edition->ValueIndex() >= 0 && formerFrequency >= 0
            ? ResourceAgentAxis()->TimeIndexToBegDate(formerFrequency, edition->ValueIndex())
            : ResourceAgentAxis()->TimeIndexToBegDate(frequency, DefaultEditionIndex(frequency));
    edition->ChangeValueList(labels, DateToTimeCode(frequency, true, date), true);
  }
  // The edition now has another code, so the file is looked up again before the others are told.
  UpdateFileName();
  FMessenger->Compose(msgResourceEditionChanged, 0, 0, nullptr, ID());
  FMessenger->AddressAll();
  FMessenger->Send();
}

// ---- slots ----

void TResourceAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  if (ASlot->IsBlockSlot()) {
    auto* version = dynamic_cast<TVersionBlock*>(ASlot->Block());
    if (version && ASlot->NameBase() == SlotFirstDataIndex) {
      // The first data index of a text file is mirrored into the start position used for sheets.
      // Indexes count from 0 and rows from 1: index 3 gives row 4, and a negative index is taken
      // as 0 and gives row 1. With orientation 1 the column is set instead, by its name.
      const int index = std::max(0, ASlot->VInteger());
      if (version->Orientation() == 1) {
        if (TSlot* col = version->BlockSlot(ResourceAgentSlotStartCol))
          col->SetValue(TExcel2007::ColIndexToName(index));
      } else if (TSlot* row = version->BlockSlot(ResourceAgentSlotStartRow)) {
        row->SetVInteger(index + 1);
      }
    }
    NotifyProjectsOfEditionChange();
    return;
  }
  const QString name = ASlot->Name();
  // This sets off a chain: the new folder name runs the branch below, which sets the folder, which
  // in turn derives the file name.
  if (name == QLatin1String("DefCode") || name == QLatin1String("AuthorityID")) {
    if (TSlot* folderName = Slot(ResourceAgentSlotFolderName))
      folderName->SetValue(DefaultFolderName());
  } else if (name == SlotOverload || name == ResourceAgentSlotFolderName) {
    UpdateFolder();
  } else if (name == SlotFolder) {
    UpdateFileName();
    if (!Creating()) {
      // Addressed to all agents and not just to projects, because overloading resources have to
      // follow the new folder. While the agent is being created there is nothing to announce yet.
      FMessenger->Compose(msgResourceEditionChanged, 0, 0, nullptr, ID());
      FMessenger->AddressAll();
      FMessenger->Send();
    }
  } else if (name == ResourceAgentSlotEdition || name == ResourceAgentSlotRelease) {
    UpdateFileName();
  } else if (name == SlotFileName) {
    if (TSlot* edition = Slot(ResourceAgentSlotEdition)) {
      // The edition and release are read from the chosen name. With their logic on, each would
      // call UpdateFileName and could replace the name that was just chosen.
      edition->LogicOff();
      edition->SetValue(FileEditionCode(ASlot->Value()));
    }
    if (TSlot* release = Slot(ResourceAgentSlotRelease)) {
      release->LogicOff();
      release->SetVDateTime(FileNameStamp(ASlot->Value()));
    }
  } else if (name == SlotFrequencyID) {
    FrequencyChanged();
  }
}

bool TResourceAgent::SlotGetAutoAccept(TSlot* ASlot) {
  if (ASlot &&
      (ASlot->Name() == SlotFolder || ASlot->Name() == SlotFrequencyID || ASlot->IsBlockSlot()))
    return false;
  return TAgent::SlotGetAutoAccept(ASlot);
}

bool TResourceAgent::SlotGetEnabled(TSlot* ASlot) {
  // The base class can forbid editing, and nothing below overrules it.
  if (!TAgent::SlotGetEnabled(ASlot) || !ASlot) return false;
  if (ASlot->Name() == ResourceAgentSlotFolderName) {
    const TSlot* overload = Slot(SlotOverload);
    // An overloading resource takes its master's folder, so a folder name of its own would have no
    // effect.
    return !overload || overload->Empty();
  }
  if (ASlot->Name() == BlockCountSlotName()) return false;
  // For version slots the layout decides. A version with sheets and orientation 0 opens the start
  // row and locks the start column; orientation 1 does the reverse. The first data sheet matters
  // just when the number of values per sheet is limited, that is, above 0.
  const auto* version = dynamic_cast<const TVersionBlock*>(ASlot->Block());
  if (!version) return true;
  const QString base = ASlot->NameBase();
  const bool text = version->FileType() == ResourceFileTypeText;
  const bool sheets = version->HasSheets();
  if (base == ResourceAgentSlotDelimiter || base == ResourceAgentSlotDecimalSeparator ||
      base == ResourceAgentSlotQuoteChar || base == SlotFirstDataIndex)
    return text;
  if (base == ResourceAgentSlotStartRow) return sheets && version->Orientation() == 0;
  if (base == ResourceAgentSlotStartCol) return sheets && version->Orientation() == 1;
  if (base == SlotSheets || base == SlotValuesPerSheet) return sheets;
  if (base == ResourceAgentSlotFirstDataSheet) return sheets && version->SeriesValuesPerSheet() > 0;
  return true;
}

bool TResourceAgent::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (ASlot && ASlot->Name() == SlotFileName) {
    // The name must be that of an existing file directly in the resource folder. The last test
    // refuses names with a path: "old/data.csv" has the file name "data.csv", which differs from
    // the value, so it is invalid even if that file exists.
    const QString folder = Folder();
    return !AValue.isEmpty() && !folder.isEmpty() &&
           QFileInfo(AddTrailingBackslash(folder) + AValue).isFile() &&
           QFileInfo(AValue).fileName() == AValue;
  }
  // The test for an empty value leaves the choice of no master to the base class, even while the
  // resource's own ID is empty.
  if (ASlot && ASlot->Name() == SlotOverload && AValue == ID() && !AValue.isEmpty()) return false;
  return TAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

QString TResourceAgent::SlotInvalidReason(const TSlot* ASlot) const {
  if (ASlot && ASlot->Name() == SlotFileName) {
    // The questions follow the conditions of SlotGetValid. Once an empty value, a path and a
    // missing folder are excluded, the remaining cause is that the file is not there. A condition
    // added there needs its text here.
    const QString value = ASlot->Value();
    if (value.isEmpty()) return QStringLiteral("No file is given.");
    if (QFileInfo(value).fileName() != value)
      return QStringLiteral("Give the file's name alone, without a folder.");
    if (Folder().isEmpty()) return QStringLiteral("The resource has no folder.");
    return QStringLiteral("The file is not in the folder of the resource.");
  }
  return TAgent::SlotInvalidReason(ASlot);
}

bool TResourceAgent::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  // A resource cannot overload itself.
  if (ASlot && ARecord && ASlot->Name() == SlotOverload && ARecord->ID() == ID()) return false;
  return TAgent::IsValidSlotRecord(ASlot, ARecord);
}

// ---- versions ----

void TResourceAgent::NotifyProjectsOfEditionChange() {
  // A resource still being created is not yet in use by a project. Later the message goes to the
  // agents under the project manager alone, and it is not sent when there are none.
  if (Creating()) return;
  QObject* projects = ProjectManagerObject();
  if (!projects) return;
  FMessenger->Compose(msgResourceEditionChanged, 0, 0, nullptr, ID());
  FMessenger->AddressManagedAgents(projects);
  if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
}

void TResourceAgent::VersionsChanged() {
  MessageToGUI(msgRefreshSlots);
  NotifyProjectsOfEditionChange();
}

void TResourceAgent::Response_AddSlotBlock(TAgentMessage& AMessage) {
  TAgent::Response_AddSlotBlock(AMessage);
  NotifyProjectsOfEditionChange();
}

void TResourceAgent::Response_DeleteSlotBlock(TAgentMessage& AMessage) {
  TVersionBlockList* versions = Versions();
  if (!versions) return;
  // The slots mirror the blocks, so they are taken away before the blocks change and built anew
  // afterwards.
  RemoveBlockSlots();
  // Every resource keeps its first version.
  if (versions->GetBlock(AMessage.Option1) && versions->Count() > 1)
    versions->RemoveBlock(AMessage.Option1);
  else
    while (versions->Count() > 1)
      versions->RemoveBlock(int(versions->Count()) - 1);
  versions->CreateBlockSlots();
  VersionsChanged();
}

void TResourceAgent::SortVersions(bool ADescending) {
  TVersionBlockList* versions = Versions();
  if (!versions) return;
  const int count = int(versions->Count());
  // Adjacent swaps, one pass per version: equal dates keep their order.
  for (int pass = 0; pass < count; ++pass)
    for (int i = 0; i + 1 < count; ++i) {
      const TDateTime current = versions->Version(i)->Date();
      const TDateTime next = versions->Version(i + 1)->Date();
      // The strict comparison leaves equal dates alone. Ascending, the dates 2020, 2018, 2019
      // become 2018, 2020, 2019 after the first swap and 2018, 2019, 2020 after the second, all in
      // one pass.
      if (ADescending ? next > current : next < current) versions->Exchange(i, i + 1);
    }
  // The blocks have changed places, so their slots are rebuilt to follow the new order.
  RemoveBlockSlots();
  versions->CreateBlockSlots();
}

void TResourceAgent::Response_SortVersions(TAgentMessage& AMessage) {
  SortVersions(AMessage.Option1 == 1);
  MessageToGUI(msgRefreshSlots);
}

// ---- messages ----

void TResourceAgent::Response_ResourceEditionChanged(TAgentMessage& AMessage) {
  const TSlot* overload = Slot(SlotOverload);
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  // Reacts just to the direct master and ignores the agent's own broadcast. If the folder changes
  // as a result, the slot logic sends a message in turn, so a chain of overloading resources is
  // updated link by link.
  if (sender && sender != this && overload && overload->NotEmpty() &&
      sender->ID() == overload->Value() && dynamic_cast<const TResourceAgent*>(sender))
    UpdateFolder();
}

void TResourceAgent::Response_ShowAgent(TAgentMessage& AMessage) {
  // Choosing the file sets the edition and release it names (slot logic).
  const QString file = GUI() ? QString() : ActiveEditionFile();
  TSlot* fileName = Slot(SlotFileName);
  if (fileName && !file.isEmpty() && QFileInfo(file).isFile() &&
      QFileInfo(file).absolutePath() == QDir(Folder()).absolutePath() &&
      fileName->Value() != QFileInfo(file).fileName())
    fileName->SetValue(QFileInfo(file).fileName());
  TAgent::Response_ShowAgent(AMessage);
}

void TResourceAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  // A master may have been added or removed in the manager's list, so the folder is resolved
  // again, to or from the MISSING path.
  if (AMessage.Sender.data() && AMessage.Sender.data() == Manager()) UpdateFolder();
}

void TResourceAgent::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  TAgent::Response_LibraryFolderChanged(AMessage);
  // The manager may report other folders as well; the slot name in the text tells whether the
  // resource library is meant.
  if (AMessage.Sender.data() && AMessage.Sender.data() == Manager() &&
      AMessage.Text1 == ResourceAgentSlotLibrary)
    UpdateFolder();
}

void TResourceAgent::Response_BuildResourceSheets(TAgentMessage& AMessage) {
  // Progress only for a command addressed to this resource alone.
  const TMessagePackage* package = MessageCenter().ActivePackage();
  BuildSheets(package && package->Count() == 1);
  Q_UNUSED(AMessage)
}

// For each version with sheets, finds one sample file and takes the sheet names from it. A failure
// concerns one version, and the others are still built. A break by the user leaves the remaining
// versions with the lists they had.
void TResourceAgent::BuildSheets(bool AShowProgress) {
  const TSlot* defCode = Slot(QStringLiteral("DefCode"));
  if (AShowProgress)
    Progress().Init(VersionCount(), QStringLiteral("Reading file structure for ") +
                                        (defCode ? defCode->Value() : Name()));
  // Sorted by name, so the same folder content gives the same sample file each time.
  const QStringList files = QDir(Folder()).entryList(QDir::Files, QDir::Name);
  for (int i = 0; i < VersionCount(); ++i) {
    if (AShowProgress && Progress().IncCheckBreakByUser()) break;
    TVersionBlock* version = Version(i);
    // Cleared before the search, so a version without a readable sample ends with an empty list
    // and not with outdated names.
    version->Sheets()->Clear();
    if (!version->HasSheets()) continue;
    QString sample;
    for (const QString& name : files) {
      const QString code = FileEditionCode(name);
      if (code.isEmpty() || ExtractFileExtNoDot(name) != version->FileExtension() ||
          !ResourceAgentAxis())
        continue;
      // A file belongs to the version in force at its edition. The extension alone does not settle
      // that, since several versions can share it.
      if (VersionBlockByTimeIndex(
              ResourceAgentAxis()->DateToTimeIndex(Frequency(), TimeCodeToDate(code))) != version)
        continue;
      sample = AddTrailingBackslash(Folder()) + name;
      break;
    }
    if (sample.isEmpty()) {
      FInformer->NotifyFailedCompact(
          version->Name(),
          QStringLiteral("No resource file found for building sheet list of version ") +
              version->TimeCode(),
          QString());
      continue;
    }
    TExcel2007 workbook;
    if (!ReadSheetList(sample, workbook)) continue;
    for (const QString& sheet : workbook.SheetNames())
      version->Sheets()->Add(sheet);
    if (TSlot* sheets = version->BlockSlot(SlotSheets)) {
      // The former selection is not kept: the new value names all sheets just read, and all of
      // them are checked.
      sheets->ChangeValueList(version->Sheets(),
                              EntriesToValueText(version->Sheets()->ToStringList()), true);
      sheets->CheckAll(true);
    }
  }
  if (AShowProgress) Progress().Stop();
}

namespace {

TSensorPoolLookup& SensorPools() {
  // One lookup for the whole program, created on first use and empty until SetSensorPoolLookup
  // fills it.
  static TSensorPoolLookup lookup;
  return lookup;
}

IRecordStore* LocatorStore() {
  return UserOrAnyStore(QStringLiteral("SeriesLocator"));
}

// A locator of the default version over the whole edition: the code places the series.
QString EncodeLocator(int ACSAType, int ASeriesType, int ADisplayType, const QString& ACode,
                      const QString& ASheet) {
  TSeriesLocatorRegistry registry;
  registry.Encode(1, ACSAType, ASeriesType, ADisplayType, 1, ACode, ASheet, 0, 0, 0, 0);
  return registry.Values();
}

} // namespace

void SetSensorPoolLookup(TSensorPoolLookup ALookup) {
  // Until this has been called, EstablishLocators creates nothing and returns 0.
  SensorPools() = std::move(ALookup);
}

void TResourceAgent::Response_EstablishLocators(TAgentMessage&) {
  const TVersionBlock* first = Version(0);
  // The same condition disables the menu item, so the command ends quietly here. A missing file,
  // by contrast, is reported below.
  if (!first || !first->HasSheets()) return;
  const TSlot* fileName = Slot(SlotFileName);
  const QString file = AddTrailingBackslash(Folder()) + (fileName ? fileName->Value() : QString());
  if (!fileName || fileName->Empty() || !QFileInfo(file).isFile()) {
    FInformer->NotifyFailedCompact(
        Name(), QStringLiteral("No resource file found for establishing resource locators"),
        QString());
    return;
  }
  TExcel2007 workbook;
  if (!ReadSheetList(file, workbook)) return;
  const int made = EstablishLocators(workbook);
  // The number of new locators is shown even when it is 0, for instance when they all existed
  // before.
  ModalDialog().Inform(QStringLiteral("Information"), QString::number(made));
}

// Reads each sheet name as a series key and a pool name, then looks in the sheet for the area code
// of each item in that pool. An item that is found gets a locator record unless it has one
// already. The result is the number of records made; without a locator store or a pool lookup it
// is 0.
int TResourceAgent::EstablishLocators(const TWorkbook& AWorkbook) {
  IRecordStore* store = LocatorStore();
  TRecordList* locators = store ? store->Records() : nullptr;
  const TRecordList* areas = MetadataRecords(QStringLiteral("Area"));
  if (!locators || !SensorPools()) return 0;
  const TResourceManager* manager = TResourceManager::Instance();
  int made = 0;
  // Every skip below stays inside the loops, so this is always matched by EndUpdate. An early
  // return added between them would leave the list in its update state.
  locators->BeginUpdate();
  for (int s = 0; s < AWorkbook.SheetCount(); ++s) {
    const TWorksheet* sheet = AWorkbook.Sheet(s);
    // The first underscore divides the name: "AB_X_Y" gives the key "AB" and the pool "X_Y".
    // Sheets without an underscore are not series sheets and are passed over.
    const qsizetype underscore = sheet->Name().indexOf(QLatin1Char('_'));
    if (underscore < 0) continue;
    const QString key = sheet->Name().left(underscore);
    const int seriesType = TSeries::KeyToSeriesType(key);
    const int displayType = TSeries::KeyToDisplayType(key);
    const int frequency = TSeries::KeyToFrequency(key);
    const int csaType = TSeries::KeyToCSAType(key);
    // A key that names no series cannot place one.
    if (seriesType == 255 || displayType == 255 || frequency == 255 || csaType == 255) continue;
    for (TAgent* item : SensorPools()(sheet->Name().mid(underscore + 1))) {
      const TRecord* definition = item ? item->Definition() : nullptr;
      const TRecord* area = definition && areas
                                ? areas->GetByID(definition->StrValuesByName(ItemField::Area1ID))
                                : nullptr;
      const QString code = area ? area->Code() : QString();
      bool found = false;
      // The area code is sought in row 0, columns 1 to 100; column 0 is not examined. An empty
      // code must skip the loop, since it would match the first empty cell.
      for (int col = 1; col <= 100 && !code.isEmpty() && !found; ++col)
        found = sheet->AsText(col, 0) == code;
      if (!found) continue;
      bool present = false;
      // A locator counts as present when item, resource, frequency and the three types agree, so
      // running the command twice does not double it. The sheet name is not compared.
      for (qsizetype i = 0; i < locators->Count() && !present; ++i) {
        const TRecord* locator = locators->Records(i);
        if (!locator || locator->StrValuesByName(SeriesLocatorField::ItemID) != item->ID() ||
            locator->StrValuesByName(SeriesLocatorField::ResourceID) != ID() ||
            locator->IntValuesByName(SeriesLocatorField::FrequencyID) != frequency)
          continue;
        // Entries 1 to 3 are the types in the order in which EncodeLocator passes them. An entry
        // missing from a short registry reads as 0.
        const QStringList entries = locator->Registry().split(QLatin1Char(','));
        present = entries.value(1).toInt() == csaType && entries.value(2).toInt() == seriesType &&
                  entries.value(3).toInt() == displayType;
      }
      TRecord* record = nullptr;
      QString error;
      // The order of the tests matters: the store is asked for a new record just when no locator
      // is present. If it cannot make one, the item is skipped and not counted.
      if (present || !store->MakeRecord(nullptr, record, error) || !record) continue;
      record->SetValuesByName(SeriesLocatorField::Version, 1);
      record->SetValuesByName(SeriesLocatorField::ItemID, item->ID());
      record->SetValuesByName(SeriesLocatorField::ResourceID, ID());
      record->SetValuesByName(SeriesLocatorField::FrequencyID, frequency);
      record->SetRegistry(EncodeLocator(csaType, seriesType, displayType, code, sheet->Name()));
      if (manager)
        record->SetName(manager->ComposeSeriesLocatorName(ID(), 1, csaType, seriesType, displayType,
                                                          frequency));
      ++made;
    }
  }
  locators->EndUpdate();
  // Reported once after the update has ended, and not at all when nothing was added.
  if (made > 0) locators->RecordsModified(QString());
  return made;
}

// ---- the list ----

TObject* TResourceAgentList::GetSafeObject(qsizetype AIndex) const {
  // An entry of another class comes back as null, so code that walks the list has to test each
  // result.
  return dynamic_cast<TResourceAgent*>(TUniformAgentList::GetSafeObject(AIndex));
}

TResourceAgent* TResourceAgentList::GetResourceAgent(qsizetype AIndex) const {
  return dynamic_cast<TResourceAgent*>(TUniformAgentList::GetSafeObject(AIndex));
}
