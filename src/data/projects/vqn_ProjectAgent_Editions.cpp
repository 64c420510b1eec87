// The resource editions of a project: one edition block per resource, the selection commands,
// the resource menus and the project's answers to changes of the resource library.
#include "data/projects/vqn_ProjectAgent.h"

#include <QAction>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_Progress.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceManager.h"

using namespace ProjectSlot;

namespace {

bool EditionsIsDataItem(QObject* AAgent) {
  return dynamic_cast<IDataItemAgent*>(AAgent) != nullptr;
}

// A missing manager or agent list gives nullptr, which the block constructor takes as a block
// without a resource.
TResourceAgent* ResourceAt(int AIndex) {
  const TResourceManager* resources = TResourceManager::Instance();
  return resources && resources->ResourceAgents()
             ? resources->ResourceAgents()->GetResourceAgent(AIndex)
             : nullptr;
}

// Compares the sender with the current manager by pointer. It is false when there is no manager,
// so a response that has passed this test may use the manager without a null test of its own, as
// Response_AgentAdded does.
bool SentByResourceManager(const TAgentMessage& AMessage) {
  const TResourceManager* resources = TResourceManager::Instance();
  return resources && AMessage.Sender.data() == resources;
}

// The begin date of the period before the one that holds ADate.
TDateTime PreviousPeriodBegin(int AFrequency, TDateTime ADate) {
  // One day before the begin of a period lies in the period before it, however long that one is.
  // With calendar years, 15 May 2024 gives 1 January 2024, the day before is 31 December 2023, and
  // the result is 1 January 2023.
  const TDateTime begin = DateToPeriodStartDate(AFrequency, ADate);
  return DateToPeriodStartDate(AFrequency, begin - 1);
}

} // namespace

// ---- TEditionBlock ----

TEditionBlock::TEditionBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {
  // The resource comes first because Frequency() reads it, and the edition code needs both the
  // frequency and FDate. Without a resource the constructor stops here, the ID stays unset and
  // CreateSlots makes only a placeholder row.
  FResourceAgent = ResourceAt(AIndex);
  if (!FResourceAgent) return;
  FResourceID = FResourceAgent->ID();
  const int frequency = Frequency();
  const TProjectAgent* project = Project();
  const TSlot* forecast = project ? project->Slots()->GetSlotByName(SlotForecastDate) : nullptr;
  // The default edition is the period before the one holding the forecast date: for a yearly
  // resource and a forecast date in 2024 that is 2023. Without a project or its forecast slot,
  // today's date is used.
  FDate = PreviousPeriodBegin(frequency, forecast ? forecast->VDate() : Now());
  FEdition = DateToTimeCode(frequency, true, FDate);
  // No release is known yet, so 0 is passed. FRelease is then taken from the name of the file that
  // was found, which keeps file and release in agreement.
  FFullFileName = FResourceAgent->FileByEdition(FEdition, 0);
  FFileName = QFileInfo(FFullFileName).fileName();
  FRelease = FileNameStamp(FFileName);
}

TProjectAgent* TEditionBlock::Project() const {
  return dynamic_cast<TProjectAgent*>(Agent());
}

int TEditionBlock::Frequency() const {
  // The yearly fallback gives callers a usable frequency even for a block without a resource.
  return FResourceAgent ? FResourceAgent->Frequency() : FrequencyYear;
}

TVersionBlock* TEditionBlock::Version() const {
  // The version is looked up by FDate at each call and not stored. Code that changes the edition
  // must therefore set FDate before it asks for the version, and must expect null when no version
  // covers the date.
  return FResourceAgent ? FResourceAgent->VersionBlockByDate(FDate) : nullptr;
}

TSafeStringList* TEditionBlock::Sheets() const {
  const TVersionBlock* version = Version();
  return version ? version->Sheets() : nullptr;
}

// The full slot name is the base plus the resource ID. With an empty ID only the base is left,
// which is also the name of the placeholder rows, so a slot counts only if it is bound to this
// very block.
TSlot* TEditionBlock::GetSlotByName(const QString& ANameBase) const {
  const TSlotList* slotList = Slots();
  if (!slotList) return nullptr;
  TSlot* slot = slotList->GetSlotByName(ANameBase + FResourceID);
  return slot && slot->Block() == this ? slot : nullptr;
}

// LogicOff has to come directly before the write it is meant for. A slot that does not exist is
// passed over, so this may be called before CreateSlots or on a placeholder block.
void TEditionBlock::SetQuietly(const QString& ANameBase, const QString& AValue) {
  if (TSlot* slot = GetSlotByName(ANameBase)) {
    slot->LogicOff();
    slot->SetValue(AValue);
  }
}

void TEditionBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  // The link to the block is what GetSlotByName checks, and what SlotGetSavable and
  // EditionSlotChanged use to get from a slot back to its edition block.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  const TVersionBlock* version = Version();
  // Without a resource, or without a version for FDate, one row stands in for the five slots, for
  // index 3 with the caption "Resource 3: no valid versions". It gets no name ID, so
  // EditionSlotChanged ignores it.
  if (!FResourceAgent || !version) {
    const TResourceManager* resources = TResourceManager::Instance();
    const TAgent* agent = resources ? resources->GetResourceAgentByID(FResourceID) : nullptr;
    bind(ASlotList->AddSlotAgent(SlotResourceFile,
                                 QStringLiteral("Resource ") + QString::number(Index()) +
                                     QStringLiteral(": no valid versions"),
                                 agent, false))
        ->SetInitSavable(false);
    return;
  }
  // The name ID carries the resource ID. SlotGetSavable looks it up among the held editions, and
  // EditionSlotChanged skips slots that have none.
  const auto named = [this, &bind](TSlot* ASlot) {
    ASlot->SetNameID(FResourceID);
    return bind(ASlot);
  };
  // File name, version and file are marked as not savable because they can be found again from
  // edition and release. Those two keep the default, and SlotGetSavable decides about them.
  named(ASlotList->AddSlotFileName(SlotResourceFileName + FResourceID, FResourceAgent->Name(),
                                   FFileName, true))
      ->SetInitSavable(false);
  named(ASlotList->AddSlotSelectList(SlotResourceEdition + FResourceID, QStringLiteral("Edition"),
                                     ResourceTimeLabels(Frequency()), FEdition, true));
  named(ASlotList->AddSlotDateTime(SlotResourceRelease + FResourceID, QStringLiteral("Release"),
                                   FRelease, false));
  named(ASlotList->AddSlotText(SlotResourceVersion + FResourceID, QStringLiteral("Version"),
                               version->Caption(), false))
      ->SetInitSavable(false);
  named(ASlotList->AddSlotFile(SlotResourceFile + FResourceID, QStringLiteral("File"),
                               FFullFileName, false))
      ->SetInitSavable(false);
}

// Copies a slot's value into the block's fields. A file name changes only FFileName here; the full
// path is built in AssignFile.
void TEditionBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString base = ASlot->IDNameBase();
  if (base == SlotResourceFileName) {
    FFileName = ASlot->Value();
  } else if (base == SlotResourceRelease) {
    FRelease = ASlot->VDateTime();
  } else if (base == SlotResourceEdition) {
    FEdition = ASlot->Value();
    if (FResourceAgent) {
      // The date must be set before UpdateVersion, which finds the version through FDate.
      FDate = TimeCodeToDate(FEdition);
      UpdateVersion();
    }
  }
}

void TEditionBlock::UpdateVersion() {
  if (const TVersionBlock* version = Version()) SetQuietly(SlotResourceVersion, version->Caption());
}

// Brings path, file name, release and their slots into agreement. An empty name searches by the
// current edition and release, while a given name is placed in the resource's folder, so
// "other/a.xlsx" becomes "a.xlsx" in that folder.
void TEditionBlock::AssignFile(const QString& AFileName) {
  if (!FResourceAgent) return;
  if (AFileName.isEmpty())
    FFullFileName = FResourceAgent->FileByEdition(FEdition, FRelease);
  else
    // Only a file of the resource folder: the name's folder part is dropped.
    FFullFileName = JoinUnderRoot(FResourceAgent->Folder(),
                                  QFileInfo(NormalizeSeparators(AFileName)).fileName());
  FFileName = QFileInfo(FFullFileName).fileName();
  // The release is always read from the name of the chosen file, so it may differ from the one
  // that was searched for.
  FRelease = FileNameStamp(FFileName);
  SetQuietly(SlotResourceFileName, FFileName);
  if (TSlot* release = GetSlotByName(SlotResourceRelease)) {
    release->LogicOff();
    release->SetVDateTime(FRelease);
  }
  // This slot is written last and, unlike the two before it, without LogicOff. EditionSlotChanged
  // has a branch for it that refills the menus and informs the data items, and by now the fields
  // and the other slots already hold the new file.
  if (TSlot* file = GetSlotByName(SlotResourceFile)) file->SetValue(FFullFileName);
}

// Writes the edition again in the resource's current frequency after the resource has changed. If
// a resource went from years to quarters, the old code is turned into a date and that date into a
// quarter code.
void TEditionBlock::Update() {
  TSlot* edition = GetSlotByName(SlotResourceEdition);
  if (!edition || !FResourceAgent) return;
  // The date is taken from the old text first, because the value list and the text are replaced
  // below.
  FDate = TimeCodeToDate(edition->Value());
  const int frequency = Frequency();
  TObject* labels = ResourceTimeLabels(frequency);
  edition->ChangeValueList(labels, QString(), true);
  edition->LogicOff();
  // A date of 0 means there is no edition, so the text becomes empty instead of a code for day 0.
  edition->SetValue(FDate != 0 ? DateToTimeCode(frequency, true, FDate) : QString());
  // The change is raised even when the text stayed, so the block reads it again.
  ReadSlot(edition);
  if (const TVersionBlock* version = Version())
    if (TSlot* file = GetSlotByName(SlotResourceFile))
      file->SetCaption(QStringLiteral("Resource File (") + version->Code() + QLatin1Char(')'));
}

// Writes only the file name slot, and does so without LogicOff: edition, release and path follow
// from the name in EditionSlotChanged. A file that is not on disk is treated like no file and
// gives an empty name.
void TEditionBlock::SelectMostRecentFile() {
  TSlot* name = GetSlotByName(SlotResourceFileName);
  if (!FResourceAgent || !name) return;
  const QString file = FResourceAgent->MostRecentFile();
  name->SetValue(!file.isEmpty() && QFileInfo(file).isFile() ? QFileInfo(file).fileName()
                                                             : QString());
}

// Takes the newest period of the resource that still ends within the project's edition. For a
// yearly project edition 2024 and a monthly resource, the end is 31 December 2024 and the search
// starts from the code of December 2024.
void TEditionBlock::SelectMatchingOrEarlierFile(const QString& AEditionText,
                                                TDateTime AReleaseLimit) {
  TSlot* name = GetSlotByName(SlotResourceFileName);
  if (!FResourceAgent || !name) return;
  // The project's edition may be of another frequency: the resource's editions up to its end.
  const TDateTime end =
      DateToPeriodFinishDate(TimeCodeToFrequency(AEditionText), TimeCodeToDate(AEditionText));
  // An empty project edition is passed on as an empty code, not as the code of a zero date.
  const QString edition =
      AEditionText.isEmpty() ? QString() : DateToTimeCode(Frequency(), true, end);
  const QString file = FResourceAgent->MatchingOrEarlierFile(edition, AReleaseLimit);
  name->SetValue(!file.isEmpty() && QFileInfo(file).isFile() ? QFileInfo(file).fileName()
                                                             : QString());
}

// The result tells whether an edition could be set, not whether a file was found: it is false only
// when the edition slot or the version is missing.
bool TEditionBlock::SelectMatchingEdition(TDateTime ADate) {
  TSlot* edition = GetSlotByName(SlotResourceEdition);
  const TVersionBlock* version = Version();
  if (!edition || !version) return false;
  // The code is built with the frequency of the version valid at the block's present date, read
  // before the edition changes.
  const int frequency = version->Frequency();
  edition->SetValue(DateToTimeCode(frequency, true, PreviousPeriodBegin(frequency, ADate)));
  // Called directly so that the file is searched again even if the edition text was already the
  // right one.
  AssignFile();
  return true;
}

// ---- TEditionBlockList ----

TEditionBlockList::TEditionBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock)
    : TSlotBlockList(AAgent, std::move(AOnCreateSlotBlock)) {}

// One block is wanted per resource agent, since the block constructor uses its index to fetch the
// resource. Without a manager or list the count is 0.
int TEditionBlockList::ReadBlockCount() const {
  const TResourceManager* resources = TResourceManager::Instance();
  return resources && resources->ResourceAgents() ? int(resources->ResourceAgents()->Count()) : 0;
}

TEditionBlock* TEditionBlockList::GetEditionBlock(int AIndex) const {
  return dynamic_cast<TEditionBlock*>(GetBlock(AIndex));
}

TEditionBlock* TEditionBlockList::GetByResourceID(const QString& AResourceID) const {
  // The search goes by ID because after SortByResourceName a block's position need not match its
  // resource's position in the manager's list.
  for (int i = 0; i < Count(); ++i)
    if (TEditionBlock* block = GetEditionBlock(i); block && block->ResourceID() == AResourceID)
      return block;
  return nullptr;
}

// Case is ignored, and blocks without a resource sort as an empty name, ahead of the named ones.
// The slots still have the old order afterwards, so the caller has to create them again.
void TEditionBlockList::SortByResourceName() {
  const auto name = [](const TObject* ABlock) {
    const auto* block = dynamic_cast<const TEditionBlock*>(ABlock);
    const TResourceAgent* resource = block ? block->ResourceAgent() : nullptr;
    return resource ? resource->Name() : QString();
  };
  Sort([&name](const TObject* A, const TObject* B) {
    return name(A).compare(name(B), Qt::CaseInsensitive) < 0;
  });
}

void TEditionBlockList::ConfigureAction(QAction* AAction) const {
  if (!AAction) return;
  // The action's tag is the block's index in this list, so an action belongs to the list order at
  // the time its menu was filled.
  const TEditionBlock* block = GetEditionBlock(ActionTag(AAction));
  const TResourceAgent* resource = block ? block->ResourceAgent() : nullptr;
  if (!resource) {
    AAction->setText(SlotNAText());
    AAction->setEnabled(false);
    return;
  }
  AAction->setText(resource->Name());
  AAction->setToolTip(block->FullFileName());
  AAction->setStatusTip(block->FullFileName());
  // Visibility follows the resource's active state, whereas enabling depends on the file being on
  // disk when the menu is configured. An active resource without a file is thus shown but greyed
  // out.
  AAction->setVisible(resource->ManagedActive());
  AAction->setEnabled(QFileInfo(block->FullFileName()).isFile());
}

// ---- TProjectAgentList ----

TObject* TProjectAgentList::GetSafeObject(qsizetype AIndex) const {
  return GetProject(AIndex);
}

TProjectAgent* TProjectAgentList::GetProject(qsizetype AIndex) const {
  // The base class is named explicitly: an unqualified GetSafeObject would come back here through
  // the override and never end.
  return dynamic_cast<TProjectAgent*>(TUniformAgentList::GetSafeObject(AIndex));
}

QString TProjectAgentList::EntryKey(const TAgent* AAgent) const {
  return AAgent ? AAgent->Identity() : QString();
}

// ---- the project's editions ----

void TProjectAgent::Refresh() {
  // Edition and release stay as they are; only the matching files are searched again.
  ForEachBlock(QStringLiteral("Scanning resource files"),
               [](TEditionBlock* ABlock) { ABlock->AssignFile(); });
}

// Common loop of the refresh and the selection commands, run in list order with a progress
// display.
void TProjectAgent::ForEachBlock(const QString& AProgressText,
                                 const std::function<void(TEditionBlock*)>& AStep) {
  const TEditionBlockList* blocks = EditionBlocks();
  if (!blocks) return;
  const TResourceManager* resources = TResourceManager::Instance();
  const TRecordList* definitions = resources ? resources->DefRecords() : nullptr;
  TProgress& progress = Progress();
  progress.Init(definitions ? int(definitions->Count()) - 1 : int(blocks->Count()), AProgressText);
  for (int i = 0; i < blocks->Count(); ++i) {
    // A break leaves the blocks already handled with their new files and the rest untouched. Stop
    // below is reached either way.
    if (progress.IncCheckBreakByUser()) break;
    if (TEditionBlock* block = blocks->GetEditionBlock(i)) AStep(block);
  }
  progress.Stop();
}

void TProjectAgent::Response_UseMostRecentEditions(TAgentMessage&) {
  // The flag lets EditionSlotChanged tell a selection command from a choice of the user. The
  // rollback object restores the former value on every way out, so it must live until the loop is
  // done.
  const QScopedValueRollback searching(FSearchingEditions, true);
  ForEachBlock(QStringLiteral("Retrieving most recent edition files"),
               [](TEditionBlock* ABlock) { ABlock->SelectMostRecentFile(); });
}

void TProjectAgent::Response_UseMatchingOrEarlierEditions(TAgentMessage&) {
  const TSlot* edition = Slot(SlotEdition);
  const TSlot* forecast = Slot(SlotForecastDate);
  const QString editionText = edition ? edition->Value() : QString();
  // The release limit is the day before the forecast date: a forecast on 10 March admits releases
  // up to 9 March. Without the slot the limit is 0.
  const TDateTime limit = forecast ? forecast->VDate() - 1 : 0;
  const QScopedValueRollback searching(FSearchingEditions, true);
  ForEachBlock(
      QStringLiteral("Retrieving matching or earlier edition files"),
      [&](TEditionBlock* ABlock) { ABlock->SelectMatchingOrEarlierFile(editionText, limit); });
}

void TProjectAgent::Response_UseMatchingEditionsOnly(TAgentMessage&) {
  const TSlot* forecast = Slot(SlotForecastDate);
  const TDateTime date = forecast ? forecast->VDate() : 0;
  const QScopedValueRollback searching(FSearchingEditions, true);
  ForEachBlock(QStringLiteral("Retrieving matching edition files"),
               [date](TEditionBlock* ABlock) { ABlock->SelectMatchingEdition(date); });
}

// An edition or release is saved only for a resource in FHeldEditions. A default worked out by the
// block constructor is therefore not stored as if it had been chosen, and other slots keep the
// base class's answer.
bool TProjectAgent::SlotGetSavable(TSlot* ASlot) {
  if (!TAgent::SlotGetSavable(ASlot)) return false;
  if (!dynamic_cast<const TEditionBlock*>(ASlot->Block())) return true;
  const QString base = ASlot->IDNameBase();
  if (base != SlotResourceEdition && base != SlotResourceRelease) return true;
  return FHeldEditions.contains(ASlot->NameID());
}

// Rebuilds the held set from the saved lines, where "sn" is the slot name and "sid" the resource
// ID. An edition or a release line alone is enough to hold a resource, and a missing registry
// leaves the set empty.
void TProjectAgent::HoldEditionsOfRegistry() {
  FHeldEditions.clear();
  const TXMLSlotList* registry = AgentRegistry();
  for (qsizetype i = 0; registry && i < registry->Count(); ++i) {
    const QString line = registry->Strings(i);
    const QString name = TXMLParser::LineEntry(line, QStringLiteral("sn"));
    const QString id = TXMLParser::LineEntry(line, QStringLiteral("sid"));
    if ((name == SlotResourceEdition || name == SlotResourceRelease) && !id.isEmpty())
      FHeldEditions.insert(id);
  }
}

// Collects the saved edition and release lines of resources that have no such slots at present,
// for example because the resource is absent or has only a placeholder row. The lines are returned
// unchanged, so a caller can keep them.
QStringList TProjectAgent::EditionLinesWithoutSlots() const {
  QStringList lines;
  const TXMLSlotList* registry = AgentRegistry();
  for (qsizetype i = 0; registry && i < registry->Count(); ++i) {
    const QString line = registry->Strings(i);
    const QString name = TXMLParser::LineEntry(line, QStringLiteral("sn"));
    const QString id = TXMLParser::LineEntry(line, QStringLiteral("sid"));
    if ((name == SlotResourceEdition || name == SlotResourceRelease) && !id.isEmpty() &&
        !Slot(name + id))
      lines << line;
  }
  return lines;
}

// Keeps edition, release and file of one block consistent, whichever of them changed. At the end
// the resource becomes held, except when a selection command left it without an existing file. A
// user's choice is held even if its file is missing.
void TProjectAgent::EditionSlotChanged(TSlot* ASlot) {
  const QString base = ASlot->IDNameBase();
  TEditionBlock* block = dynamic_cast<TEditionBlock*>(ASlot->Block());
  if (!block || ASlot->NameID().isEmpty()) return;
  if (base == SlotResourceEdition) {
    // The old release belongs to the former edition, so it is cleared before a file is searched
    // for the new one.
    if (TSlot* release = block->GetSlotByName(SlotResourceRelease)) {
      release->LogicOff();
      release->SetVDateTime(0);
    }
    block->AssignFile();
  } else if (base == SlotResourceFileName) {
    const TResourceAgent* resource = block->ResourceAgent();
    const QString file = ASlot->Value();
    // Here the file name leads: edition and release are both derived from it. They are written
    // after LogicOff, since the edition branch above would otherwise clear the release and start
    // its own search.
    if (TSlot* edition = block->GetSlotByName(SlotResourceEdition)) {
      edition->LogicOff();
      edition->SetValue(resource ? resource->FileEditionCode(file) : QString());
    }
    if (TSlot* release = block->GetSlotByName(SlotResourceRelease)) {
      release->LogicOff();
      release->SetVDateTime(FileNameStamp(file));
    }
    block->AssignFile(file);
  } else if (base == SlotResourceFile && IsActiveProject()) {
    PopulateResourceMenus();
    SendToDataItems(msgResourceEditionChanged, 0, 0, nullptr, block->ResourceID(), QString());
  }
  // A choice of the user or a compiled file: the project holds it now. A selection command
  // holds only what it found a file for; a search that found none chose nothing.
  if ((base == SlotResourceEdition || base == SlotResourceFileName) &&
      (!FSearchingEditions || QFileInfo(block->FullFileName()).isFile()))
    FHeldEditions.insert(block->ResourceID());
}

void TProjectAgent::RebuildEditionSlots(bool ARebuildBlocks) {
  TEditionBlockList* blocks = EditionBlocks();
  if (!blocks) return;
  // Slots point to their blocks, so they are removed before the blocks are built anew and created
  // again afterwards. With false the blocks and their editions survive and only the slots are
  // renewed.
  RemoveBlockSlots();
  if (ARebuildBlocks) blocks->BuildBlocks();
  blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
}

void TProjectAgent::PopulateResourceMenus() {
  TProjectManager* manager = TProjectManager::Instance();
  TEditionBlockList* blocks = EditionBlocks();
  // The menus belong to the project manager and are shared, so only the active project may fill
  // them.
  if (!manager || !blocks || !IsActiveProject()) return;
  const TTimeAgent* time = TTimeAgent::Instance();
  const auto configure = [blocks](QAction* AAction) { blocks->ConfigureAction(AAction); };
  const auto fill = [&](TGUIMenuComponentList* AMenus, qint32 AMessageID, int AOption,
                        TTimeSpan* ASpan) {
    if (!AMenus) return;
    // The actions can outlive the project, so they hold a guarded pointer that turns null when the
    // project is deleted.
    const QPointer<TProjectAgent> self(this);
    AMenus->PopulateControls(
        blocks,
        [self, AMessageID, AOption, ASpan](QAction* AAction) {
          TResourceManager* resources = TResourceManager::Instance();
          // The block is looked up when the action is triggered, not when the menu is filled, so
          // no pointer to a block that has since been replaced is kept.
          const TEditionBlock* block =
              self && self->EditionBlocks()
                  ? self->EditionBlocks()->GetEditionBlock(ActionTag(AAction))
                  : nullptr;
          if (!resources || !block) return;
          self->Messenger()->Send(AMessageID, resources, AOption, AOption, ASpan,
                                  block->ResourceID());
        },
        configure);
  };
  TTimeSpan* exAnte = time ? time->ExAnteSpan() : nullptr;
  TTimeSpan* exPost = time ? time->ExPostSpan() : nullptr;
  TTimeSpan* total = time ? time->TotalSpan() : nullptr;
  // The import and write groups each have four menus that differ only in the time span sent along.
  // The first of each group sends none, and without a time agent the other spans are null too.
  fill(manager->ReadResourceMenus(), msgImportResourceData, -1, nullptr);
  fill(manager->ReadResourceExAnteMenus(), msgImportResourceData, -1, exAnte);
  fill(manager->ReadResourceExPostMenus(), msgImportResourceData, -1, exPost);
  fill(manager->ReadResourceTotalMenus(), msgImportResourceData, -1, total);
  fill(manager->WriteResourceMenus(), msgWriteResourcePackage, 0, nullptr);
  fill(manager->WriteResourceExAnteMenus(), msgWriteResourcePackage, 0, exAnte);
  fill(manager->WriteResourceExPostMenus(), msgWriteResourcePackage, 0, exPost);
  fill(manager->WriteResourceTotalMenus(), msgWriteResourcePackage, 0, total);
}

// ---- changes of the resource library ----

void TProjectAgent::Response_ResourcesChanged(TAgentMessage&) {
  // ConfigureAction reads names, active state and files only while a menu is filled, so a change
  // of the resources needs a new fill.
  PopulateResourceMenus();
  MessageToGUI(msgRefreshSlots);
}

void TProjectAgent::Response_ResourceFileCompiled(TAgentMessage& AMessage) {
  // Text1 is the resource ID and Text2 the compiled file. Writing the name slot is enough, because
  // edition, release and path follow from it in EditionSlotChanged.
  if (TSlot* name = Slot(SlotResourceFileName + AMessage.Text1)) name->SetValue(AMessage.Text2);
}

void TProjectAgent::Response_ResourceEditionChanged(TAgentMessage& AMessage) {
  // The project sends this same message to its data items, so only one that comes from a resource
  // agent is handled.
  if (!dynamic_cast<TResourceAgent*>(AMessage.Sender.data())) return;
  if (TEditionBlock* block = ResourceEditionByID(AMessage.Text1)) block->Update();
  SendToDataItems(msgResourceEditionChanged, 0, 0, nullptr, AMessage.Text1, QString());
}

void TProjectAgent::Response_AgentAdded(TAgentMessage& AMessage) {
  TAgent::Response_AgentAdded(AMessage);
  const TResourceManager* resources = TResourceManager::Instance();
  TEditionBlockList* blocks = EditionBlocks();
  if (!SentByResourceManager(AMessage) || !blocks) return;
  const qsizetype index = resources->ResourceAgents()->IndexOfID(AMessage.Text1);
  if (index < 0) return;
  // The old slots go before the block list changes, and all are created again so that the new
  // block's slots take their place among them.
  RemoveBlockSlots();
  blocks->AddBlock(int(index));
  blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
  if (IsActiveProject())
    SendToDataItems(msgUpdateResourceEditions, 0, 0, nullptr, AMessage.Text1, QString());
}

void TProjectAgent::Response_AgentDisconnected(TAgentMessage& AMessage) {
  TEditionBlockList* blocks = EditionBlocks();
  if (!SentByResourceManager(AMessage) || !blocks) return;
  const TEditionBlock* block = blocks->GetByResourceID(AMessage.Text1);
  if (!block) return;
  RemoveBlockSlots();
  // The index is read from the block before it is removed. After this call the block must not be
  // used, which is why the message below takes the ID from AMessage.
  blocks->RemoveBlock(block->Index());
  blocks->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
  if (IsActiveProject())
    SendToDataItems(msgRemoveResourceBlock, 0, 0, nullptr, AMessage.Text1, QString());
}

void TProjectAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  if (!SentByResourceManager(AMessage)) return;
  // Every project rebuilds its own blocks, but only the active one tells the data items to do the
  // same.
  RebuildEditionSlots(true);
  if (IsActiveProject())
    SendToDataItems(msgRebuildResourceBlocks, 0, 0, nullptr, QString(), QString());
}

void TProjectAgent::Response_ManagedAgentsCompiled(TAgentMessage& AMessage) {
  TAgent::Response_ManagedAgentsCompiled(AMessage);
  TEditionBlockList* blocks = EditionBlocks();
  if (!SentByResourceManager(AMessage) || !blocks) return;
  blocks->SortByResourceName();
  // The blocks were just sorted, so only their slots are created again, now in name order.
  RebuildEditionSlots(false);
}
