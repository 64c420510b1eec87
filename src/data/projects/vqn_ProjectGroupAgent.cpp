/*
 * Holds the slots of a project group and derives its default name and library folder from them. A
 * change of authority or code sets the folder name and project code, a change of the folder name
 * moves the folder path, and so does a change of the project library. The path is computed, never
 * typed, so each route ends in UpdateFolder. The directory itself is created only when the agent
 * is finalized. The list class at the end returns its entries as project groups.
 */
#include "data/projects/vqn_ProjectGroupAgent.h"

#include <QDir>
#include <QFileInfo>

#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Services.h"
#include "data/vqn_LibraryAgents.h"
#include "storage/vqn_SystemAgent.h"

namespace {

const QString ProjectGroupAgentSlotFrequencyID = QString(LibraryField::FrequencyID);
const QString SlotFolderName = QStringLiteral("Folder Name");
const QString ProjectGroupAgentSlotFolder = QStringLiteral("Folder");
const QString SlotProjectCode = QStringLiteral("Project Code");
const QString SlotProjectLabel = QStringLiteral("Project Label");
const QString ProjectGroupAgentSlotProjectLibrary = QStringLiteral("Project Library");

} // namespace

const TAgentClass* TProjectGroupAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProjectGroupAgent, TAgent>();
  return cls;
}

TProjectGroupAgent::TProjectGroupAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

void TProjectGroupAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 25;
}

void TProjectGroupAgent::CreateSlots() {
  TAgent::CreateSlots();
  // The scope slots are added only while a new group is being created. Code that reads slots by
  // name must therefore cope with a missing one, as the getters below do.
  if (Creating()) AddLibraryScopeSlots(FSlots.get(), FDefinition);
  FSlots->AddSlotHeader(QStringLiteral("Header Locate"), QStringLiteral("Locate"));
  FSlots->AddSlotText(SlotFolderName, SlotFolderName, QString(), true);
  // Not saved, because UpdateFolder works the path out again from the library and the folder name.
  FSlots
      ->AddSlotFolder(ProjectGroupAgentSlotFolder, QStringLiteral("Library Folder"), QString(),
                      false)
      ->SetInitSavable(false);
  FSlots->AddSlotHeader(QStringLiteral("Header Naming"), QStringLiteral("Project Naming"));
  FSlots->AddSlotText(SlotProjectCode, QStringLiteral("Code"), QString(), true);
  FSlots->AddSlotText(SlotProjectLabel, QStringLiteral("Label"), QString(), true);
}

QString TProjectGroupAgent::SlotText(const QString& AName) const {
  // The test of FSlots makes the text getters usable before the slots exist; they then give an
  // empty text.
  const TSlot* slot = FSlots ? SlotByName(AName) : nullptr;
  return slot ? slot->Value() : QString();
}

QString TProjectGroupAgent::Folder() const {
  const TSlot* folder = SlotByName(ProjectGroupAgentSlotFolder);
  return folder ? folder->VFolder() : QString();
}

int TProjectGroupAgent::Frequency() const {
  const TSlot* frequency = SlotByName(ProjectGroupAgentSlotFrequencyID);
  return frequency ? frequency->VIDInt() : -1;
}

QString TProjectGroupAgent::GroupCode() const {
  return SlotText(QStringLiteral("DefCode"));
}

QString TProjectGroupAgent::ProjectCode() const {
  return SlotText(SlotProjectCode);
}

QString TProjectGroupAgent::ProjectLabel() const {
  return SlotText(SlotProjectLabel);
}

QString TProjectGroupAgent::DefaultName() const {
  return AuthorityCodeName(FSlots.get());
}

bool TProjectGroupAgent::IsValidLibraryFile(const QString& AFileName) const {
  return AFileName.endsWith(QLatin1String(".plx"), Qt::CaseSensitive);
}

bool TProjectGroupAgent::IsValidLibrarySubFolder(const QString& AFolder) const {
  return IsValidTimeCode(AFolder, Frequency());
}

void TProjectGroupAgent::UpdateFolder() {
  TSlot* folder = SlotByName(ProjectGroupAgentSlotFolder);
  if (!folder) return;
  const TSystemAgent* system = TSystemAgent::Instance();
  // Without a system agent the library root is empty, and the path is still built from the folder
  // name alone.
  const QString library = system ? system->ProjectLibrary() : QString();
  // The name comes from records and the user: it stays one folder under the library.
  folder->SetVFolder(JoinUnderRoot(library, StampFolder(SlotText(SlotFolderName), ID())));
}

void TProjectGroupAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  // A default is filled in only if the folder name is empty, so a stored name is kept. It is
  // written after LogicOff, hence the direct UpdateFolder call below, which is needed for stored
  // names as well.
  if (TSlot* name = SlotByName(SlotFolderName); name && name->Empty()) {
    name->LogicOff();
    name->SetValue(DefaultName());
  }
  UpdateFolder();
}

void TProjectGroupAgent::DoFinalize() {
  TAgent::DoFinalize();
  // Without a folder name or path nothing is created. The call also makes missing parent folders
  // and accepts a folder that is already there.
  if (!SlotText(SlotFolderName).isEmpty() && !Folder().isEmpty()) QDir().mkpath(Folder());
}

void TProjectGroupAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == QLatin1String("Name")) {
    UpdateSystemName();
  } else if (name == QLatin1String("AuthorityID") || name == QLatin1String("DefCode")) {
    const QString defaultName = DefaultName();
    // Both names are overwritten, even if the user had changed them. This write leaves the change
    // logic on, so the folder name branch below can update the path.
    if (TSlot* folderName = SlotByName(SlotFolderName)) folderName->SetValue(defaultName);
    if (TSlot* code = SlotByName(SlotProjectCode)) code->SetValue(defaultName);
  } else if (name == SlotFolderName) {
    UpdateFolder();
  }
}

void TProjectGroupAgent::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  TAgent::Response_LibraryFolderChanged(AMessage);
  // Text1 names the library that changed, and only the project library is the root of this folder.
  if (AMessage.Text1 == ProjectGroupAgentSlotProjectLibrary) UpdateFolder();
}

// ---- the list ----

TObject* TProjectGroupAgentList::GetSafeObject(qsizetype AIndex) const {
  // The explicit base call avoids endless recursion, and the cast gives null for an agent of
  // another class.
  return dynamic_cast<TProjectGroupAgent*>(TUniformAgentList::GetSafeObject(AIndex));
}

TProjectGroupAgent* TProjectGroupAgentList::GetGroupByID(const QString& AID) const {
  return dynamic_cast<TProjectGroupAgent*>(GetAgentByID(AID));
}
