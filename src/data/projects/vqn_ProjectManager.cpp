/*
 * Keeps the open projects as agents in one list and steers them through messages, with the
 * "Agents" slot deciding which of them is active. NewProject appends a project and selects it
 * through that slot; the slot handlers then store the index, refresh caption and menus and tell
 * the projects. Opening into an unused project, closing and clearing first settle unsaved changes.
 * If the user chooses to save, the manager sends itself the same request again with AfterSave, and
 * the second pass judges the result of the save. The recent files live in a list owned here and
 * shown through a slot, so changes to the list are followed by setting that slot.
 */
#include "data/projects/vqn_ProjectManager.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_ModalDialog.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "gui/dialogs/folderBrowse.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// "Agents" and "Agent Count" are not added in this file: CreateSlots looks them up once the
// inherited slots exist. The other names are added there.
const QString SlotAgents = QStringLiteral("Agents");
const QString SlotAgentCount = QStringLiteral("Agent Count");
// Also sent as the text of msgLibraryFolderChanged. Response_LibraryFolderChanged looks up the
// name it receives in both agents, so it has to be spelled alike in each.
const QString SlotProjectLibrary = QStringLiteral("Project Library");
const QString SlotRecentCount = QStringLiteral("Number of Recent Projects");
const QString SlotRecentProjects = QStringLiteral("Recent Projects");
const QString SlotDefaultPAMethod = QStringLiteral("Default PA-Method");
const QString SlotDefaultCSAMethod = QStringLiteral("Default CSA-Method");
// Used twice: as the upper limit CreateSlots puts on "Agent Count", and as the fallback of
// MaxProjects while that slot or its limits are absent.
constexpr int UpperProjectLimit = 20;
// Option2 of the close or open the manager sends itself to go on once a save has run.
constexpr int AfterSave = 1;

// The texts of the questions about a project's unsaved changes, by the way it is left.
struct TLeaveTexts {
  const char* Caption;
  const char* Question; // second line of the save question
  const char* Save;     // its first answer
  const char* Discard;  // its second answer, also the first after a failed save
  const char* GoOn;     // last line after a failed save
};

const TLeaveTexts& LeaveTexts(TProjectManager::TLeave ALeave) {
  // The rows are picked by the numeric value of TLeave, so they must stand in the order Exit,
  // Close, Clear, Open; TLeave::Clear is 2 and gives the third row. A new TLeave value needs its
  // row at the same position, or the index runs past the table.
  static const TLeaveTexts texts[] = {
      {"Exit", "Save them before exit?", "Yes, save them and exit.",
       "No, exit without saving changes to the project.", "Exit without saving it?"},
      {"Close Project", "Save them before closing it?", "Yes, save them and close the project.",
       "No, close the project without saving changes.", "Close it without saving?"},
      {"Clear Project", "Save them before clearing it?", "Yes, save them and clear the project.",
       "No, clear the project without saving changes.", "Clear it without saving?"},
      {"Open Project", "Save them before opening another project into it?",
       "Yes, save them and open the other project.",
       "No, open the other project without saving changes.",
       "Open the other project without saving it?"},
  };
  return texts[static_cast<int>(ALeave)];
}

// Prefers the value of the project's name slot and takes the agent's own name only when that slot
// does not exist.
QString ProjectTitle(const TProjectAgent* AProject) {
  const TSlot* name = AProject->Slots()->GetSlotByName(ProjectSlot::SlotName);
  return QStringLiteral("The project \"") + (name ? name->Value() : AProject->Name()) +
         QLatin1Char('"');
}

// Returns a reference so that ComposeIdentity and the destructor can assign to it. The QPointer
// turns null by itself when the manager's QObject is destroyed, so Instance() does not return a
// dangling pointer.
QPointer<TProjectManager>& ProjectManagerCurrent() {
  static QPointer<TProjectManager> current;
  return current;
}

// An empty function means that no replacement was set; both browse methods test for this and then
// use DesktopFileDialog.
TProjectFileDialog& FileDialog() {
  static TProjectFileDialog dialog;
  return dialog;
}

// Gives null without a main window or when its object is no widget. The file dialog then has no
// parent, and UpdateMainCaption does nothing.
QWidget* MainWindowWidget() {
  const IMainWindow* main = Services().MainWindow;
  return main ? qobject_cast<QWidget*>(main->MainWindowObject()) : nullptr;
}

QString DesktopFileDialog(bool ASave, const QString& AFolder, const QString& AFile) {
  // exec() runs its own event loop, in which the parent window can be destroyed and take the
  // dialog with it. The QPointer notices that, where a plain pointer would be left dangling.
  QPointer<QFileDialog> dialog = new QFileDialog(MainWindowWidget(), QString(), AFolder);
  // The dialog must outlive its closing, because the chosen files are read from it after exec()
  // returns.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setNameFilter(TProjectManager::FileDialogFilter());
  // When saving, a name typed without a suffix gets this one: "budget" comes back as "budget.plx".
  dialog->setDefaultSuffix(QStringLiteral("plx"));
  FitFileDialogColumns(dialog);
  if (ASave) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!AFile.isEmpty()) dialog->selectFile(AFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  // The pointer is tested after exec() on purpose: && evaluates left to right, so this sees
  // whether the dialog survived.
  const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
  const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
  delete dialog.data();
  // value(0) yields an empty string for an empty list, which is how Cancel reaches the callers.
  return chosen.value(0);
}

} // namespace

const TAgentClass* TProjectManager::StaticAgentClass() {
  // The static initializer registers the class on the first call only; later calls return the same
  // pointer.
  static const TAgentClass* cls = RegisterAgentClass<TProjectManager, TAgentManager>();
  return cls;
}

TProjectManager::TProjectManager(const TAgentCreateArgs& AArgs) : TAgentManager(AArgs) {}

TProjectManager::~TProjectManager() {
  // Each global pointer is cleared only while it still names this object, so a manager that has
  // registered itself since then stays reachable.
  if (ProjectManagerCurrent() == this) ProjectManagerCurrent() = nullptr;
  if (Services().ProjectManager == this) Services().ProjectManager = nullptr;
  // The slot refers to FRecentProjects, a member that is destroyed right after this body, while
  // the inherited slots live on until the base destructor. The list is therefore taken out of the
  // slot here.
  if (TSlot* recent = FSlots ? Slot(SlotRecentProjects) : nullptr)
    recent->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

TProjectManager* TProjectManager::Instance() {
  return ProjectManagerCurrent().data();
}

void TProjectManager::SetFileDialog(TProjectFileDialog ADialog) {
  FileDialog() = std::move(ADialog);
}

QString TProjectManager::FileDialogFilter() {
  return QStringLiteral("PEMLA project files (*.plx *.PLX);;All files (*)");
}

// ---- set-up ----

void TProjectManager::ComposeIdentity() {
  TAgentManager::ComposeIdentity();
  FName = QStringLiteral("Project Manager");
  // Both registrations replace whatever stood there before, and the destructor undoes them.
  ProjectManagerCurrent() = this;
  Services().ProjectManager = this;
}

void TProjectManager::InitializeProperties() {
  TAgentManager::InitializeProperties();
  FIconIndex = 10;
  FRootClass = TProjectAgent::StaticAgentClass();
  // Projects keep the order in which they were made: their position is their index.
  FSorted = false;
}

void TProjectManager::CreateObjects() {
  // CreateSlots passes the raw pointer of this list to a slot, so the list has to exist before the
  // slots are made.
  FRecentProjects = std::make_unique<TSafeStringList>();
  for (auto* menus :
       {&FReadResourceMenus, &FGUIComponentsRecentProjects, &FWriteResourceMenus,
        &FWriteResourceExAnteMenus, &FWriteResourceExPostMenus, &FWriteResourceTotalMenus,
        &FReadResourceExAnteMenus, &FReadResourceExPostMenus, &FReadResourceTotalMenus})
    *menus = std::make_unique<TGUIMenuComponentList>();
  TAgentManager::CreateObjects();
}

void TProjectManager::CreateAgentList() {
  FAgents = std::make_unique<TProjectAgentList>(FRootClass);
}

void TProjectManager::CreateSlots() {
  TAgentManager::CreateSlots();
  if (TSlot* agents = Slot(SlotAgents)) agents->SetCaption(QStringLiteral("Active Project"));
  if (TSlot* count = Slot(SlotAgentCount)) {
    count->SetCaption(QStringLiteral("Number of Projects"));
    // MaxProjects reads this upper limit back, so it is what actually restricts the number of
    // projects.
    count->SetLimits(1, UpperProjectLimit, false);
  }
  FSlots->AddSlotHeader(QStringLiteral("Header Library"), QStringLiteral("Library"));
  // Without a system agent the folder starts empty. Later changes on that side arrive through
  // Response_LibraryFolderChanged.
  const TSystemAgent* system = TSystemAgent::Instance();
  FSlots
      ->AddSlotFolder(SlotProjectLibrary, QStringLiteral("Main Folder"),
                      system ? system->ProjectLibrary() : QString(), true)
      ->SetInitSavable(false);
  FSlots->AddSlotHeader(QStringLiteral("Header History"), QStringLiteral("History"));
  // The default of 4 is repeated in AddRecentProject as the length to use when the slot is
  // missing; change both together.
  FSlots->AddSlotInteger(SlotRecentCount, SlotRecentCount, 4, true)->SetLimits(1, 10, false);
  // The slot gets a plain pointer, while the manager keeps ownership through FRecentProjects.
  FSlots->AddSlotOrderedList(SlotRecentProjects, SlotRecentProjects, FRecentProjects.get(),
                             QString(), true);
  FSlots->AddSlotHeader(QStringLiteral("Header Defaults"), QStringLiteral("Defaults"));
  // The default IDs, 2 here and 1 for the next slot, are repeated as fallbacks in DefaultPAMethod
  // and DefaultCSAMethod and have to match them.
  FSlots->AddSlotSelectListID(SlotDefaultPAMethod, QStringLiteral("Price Adjustment"),
                              MetadataRecords(QStringLiteral("PAMethod")), 2, true);
  FSlots->AddSlotSelectListID(SlotDefaultCSAMethod,
                              QStringLiteral("Seasonal and Calendar Adjustment"),
                              MetadataRecords(QStringLiteral("CSAMethod")), 1, true);
}

void TProjectManager::RegisterTaskEvents() {
  // The handlers for opening and closing a project are not in this list: they override virtual
  // methods inherited from the base class.
  AddManagerTask(msgNewProject, &TProjectManager::Response_NewProject);
  AddManagerTask(msgProjectFileOpened, &TProjectManager::Response_ProjectFileListed);
  AddManagerTask(msgProjectFileSaved, &TProjectManager::Response_ProjectFileListed);
  AddManagerTask(msgClearHistory, &TProjectManager::Response_ClearHistory);
  AddManagerTask(msgUpdateProjectList, &TProjectManager::Response_UpdateProjectList);
  AddManagerTask(msgProjectIdentityChanged, &TProjectManager::Response_ProjectIdentityChanged);
  AddManagerTask(msgProjectSettingsChanged, &TProjectManager::Response_ProjectSettingsChanged);
  TAgentManager::RegisterTaskEvents();
}

void TProjectManager::NotifyBuilt() {
  TAgentManager::NotifyBuilt();
  // The start-up relies on the first, empty project being there at once.
  if (Creating() && ProjectCount() == 0) NewProject();
}

void TProjectManager::DoFinalize() {
  // The inherited DoFinalize is not skipped: PopulateMenus calls it, provided the agent list and
  // the slots exist.
  PopulateMenus();
}

void TProjectManager::ApplyAllSlots() {
  TAgentManager::ApplyAllSlots();
  if (!Creating()) ReapplyModifiedSlots();
}

// ---- properties ----

TProjectAgentList* TProjectManager::ProjectAgents() const {
  // The unchecked cast relies on CreateAgentList, which fills FAgents with a TProjectAgentList.
  return static_cast<TProjectAgentList*>(FAgents.get());
}

TProjectAgent* TProjectManager::Project(int AIndex) const {
  return FAgents ? ProjectAgents()->GetProject(AIndex) : nullptr;
}

TProjectAgent* TProjectManager::ActiveProject() const {
  // Looked up by index on each call instead of keeping a pointer, so no reference to a closed
  // project can linger. The index itself is maintained by SlotValueChangedBasic.
  return Project(FActiveProjectIndex);
}

int TProjectManager::ProjectCount() const {
  return FAgents ? int(FAgents->Count()) : 0;
}

IProjectAgent* TProjectManager::ProjectAgent(int AIndex) const {
  return Project(AIndex);
}

IProjectAgent* TProjectManager::ActiveProjectAgent() const {
  return ActiveProject();
}

int TProjectManager::MaxProjects() const {
  const TSlot* count = FSlots ? Slot(SlotAgentCount) : nullptr;
  // Takes the slot's upper limit, not its value: with 3 projects open and a limit of 20 the result
  // is 20.
  return count && count->Limited() ? count->IntegerMax() : UpperProjectLimit;
}

bool TProjectManager::AllowMoreProjects() const {
  return ProjectCount() < MaxProjects();
}

QString TProjectManager::LibraryFolder() const {
  const TSlot* library = FSlots ? Slot(SlotProjectLibrary) : nullptr;
  return library ? library->VFolder() : QString();
}

int TProjectManager::DefaultPAMethod() const {
  const TSlot* slot = FSlots ? Slot(SlotDefaultPAMethod) : nullptr;
  return slot ? slot->VIDInt() : 2;
}

int TProjectManager::DefaultCSAMethod() const {
  const TSlot* slot = FSlots ? Slot(SlotDefaultCSAMethod) : nullptr;
  return slot ? slot->VIDInt() : 1;
}

bool TProjectManager::IsValidAgentName(const QString&) {
  // No name is accepted, whatever it is; NewProject makes its agents from the class and an index,
  // without a name.
  return false;
}

TGUIComponentList* TProjectManager::GUIComponentList(const QString& AName) const {
  // Built on each call because the pointers belong to this instance. Names are compared exactly,
  // including letter case, and a name not found here is passed on to the base class.
  const struct {
    const char* Name;
    TGUIMenuComponentList* List;
  } lists[] = {
      {"GUIComponentsRecentProjects", FGUIComponentsRecentProjects.get()},
      {"ReadResourceMenus", FReadResourceMenus.get()},
      {"ReadResourceExAnteMenus", FReadResourceExAnteMenus.get()},
      {"ReadResourceExPostMenus", FReadResourceExPostMenus.get()},
      {"ReadResourceTotalMenus", FReadResourceTotalMenus.get()},
      {"WriteResourceMenus", FWriteResourceMenus.get()},
      {"WriteResourceExAnteMenus", FWriteResourceExAnteMenus.get()},
      {"WriteResourceExPostMenus", FWriteResourceExPostMenus.get()},
      {"WriteResourceTotalMenus", FWriteResourceTotalMenus.get()},
  };
  for (const auto& list : lists)
    if (AName == QLatin1String(list.Name)) return list.List;
  return TAgentManager::GUIComponentList(AName);
}

void TProjectManager::SetCloseProjectAction(QAction* AAction) {
  FCloseProjectAction = AAction;
  // Gives the action its caption at once. Before the agent list and slots exist this does nothing,
  // and DoFinalize catches up later.
  PopulateMenus();
}

// ---- dialogs ----

QString TProjectManager::BrowseOpenProject(const QString& AFolder) const {
  // Only opening falls back to the library; BrowseSaveProject passes its folder on as it is, even
  // when empty.
  const QString folder = AFolder.isEmpty() ? LibraryFolder() : AFolder;
  const TProjectFileDialog& dialog = FileDialog();
  return dialog ? dialog(false, folder, QString()) : DesktopFileDialog(false, folder, QString());
}

QString TProjectManager::BrowseSaveProject(const QString& AFolder, const QString& AFile) const {
  const TProjectFileDialog& dialog = FileDialog();
  return dialog ? dialog(true, AFolder, AFile) : DesktopFileDialog(true, AFolder, AFile);
}

// ---- projects ----

TProjectAgent* TProjectManager::NewProject() {
  if (!AllowMoreProjects()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Too many projects."));
    dialog.Text().Add(QStringLiteral("Number of open projects is limited to ") +
                      QString::number(MaxProjects()) + QLatin1Char('.'));
    dialog.Inform();
    return nullptr;
  }
  // The count before adding is the position the new project will take, since the list is unsorted:
  // with projects 0 to 2 open, the new one gets index 3, and SetActiveProject below selects 3.
  const int index = ProjectCount();
  TAgentCreateArgs args;
  args.Owner = OwnerList();
  args.Manager = this;
  args.IntraClassIndex = index;
  auto* project = ::MakeAgent<TProjectAgent>(args);
  FAgents->AddAgent(project);
  project->Finalize();
  UpdateCounts();
  // The first project is not announced as an addition; from the second one on, all agents are
  // told.
  if (ProjectCount() > 1) {
    FMessenger->Compose(msgAgentAdded, 0, 0, project);
    FMessenger->AddressAll();
    FMessenger->Send();
  }
  SetActiveProject(index, true);
  return project;
}

int TProjectManager::AskToSave(const TProjectAgent* AProject, TLeave ALeave) const {
  const TLeaveTexts& texts = LeaveTexts(ALeave);
  TModalDialog& dialog = ModalDialog();
  // The dialog object is shared by all questions, so lines left from an earlier one have to go
  // before new ones are added.
  dialog.Clear();
  dialog.Text().Add(ProjectTitle(AProject) + QStringLiteral(" has unsaved changes."));
  dialog.Text().Add(QLatin1String(texts.Question));
  dialog.TextYes().Add(QLatin1String(texts.Save));
  dialog.TextNo().Add(QLatin1String(texts.Discard));
  return dialog.AskCancel(QLatin1String(texts.Caption));
}

bool TProjectManager::AcceptUnsaved(const TProjectAgent* AProject, TLeave ALeave) const {
  // Judges by the project's state, not by what the save reported: if nothing is unsaved, no dialog
  // appears.
  if (!AProject->HasUnsavedChanges()) return true;
  const TLeaveTexts& texts = LeaveTexts(ALeave);
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(ProjectTitle(AProject) + QStringLiteral(" could not be saved:"));
  dialog.Text().Add(AProject->LastSaveError().isEmpty()
                        ? QStringLiteral("The file was not written.")
                        : AProject->LastSaveError());
  dialog.Text().Add(QLatin1String(texts.GoOn));
  dialog.TextYes().Add(QLatin1String(texts.Discard));
  // Going on is never the default: closed without an answer, the project stays as it is.
  dialog.TextCancel().Add(QStringLiteral("No, cancel and keep the unsaved changes."));
  // Here the first answer means discarding the changes, whereas in AskToSave the first answer
  // saves and the second discards. The two results must not be mixed up.
  return dialog.Ask(QLatin1String(texts.Caption)) == drFirst;
}

bool TProjectManager::SettleUnsavedChanges(TProjectAgent* AProject, TLeave ALeave) {
  if (!AProject || !AProject->HasUnsavedChanges()) return true;
  const int answer = AskToSave(AProject, ALeave);
  if (answer == drSecond) return true;
  if (answer != drFirst) return false;
  // A cancelled file dialog cancels the leaving too; a refused file counts as a failed save.
  if (!AProject->StartSave(false, true) && AProject->LastSaveError().isEmpty()) return false;
  // Reached after a successful save as well, where it returns true without asking. After a failed
  // one it shows the error and leaves the decision to the user.
  return AcceptUnsaved(AProject, ALeave);
}

int TProjectManager::IndexOfProjectFile(const QString& AFileName) const {
  // Searches from the end so that the latest copy wins: if projects 1 and 3 hold the same file,
  // the result is 3. The names are compared as stored, without resolving paths.
  for (int i = ProjectCount() - 1; i >= 0; --i)
    if (const TProjectAgent* project = Project(i); project && project->ProjectFile() == AFileName)
      return i;
  return -1;
}

void TProjectManager::SetActiveProject(int AIndex, bool ALogic) {
  TSlot* agents = Slot(SlotAgents);
  if (!agents) return;
  // With ALogic false the caller has to announce the change itself, as DisconnectAgent does.
  if (!ALogic) agents->LogicOff();
  // Must be read before the index is set; read afterwards, it would equal the current value on
  // every call and the comparison below would mean nothing.
  const QString before = agents->Value();
  agents->SetValueIndex(AIndex);
  // The same identity may now stand for another project; the change counts all the same.
  if (ALogic && agents->Value() == before) agents->ValueChanged();
}

void TProjectManager::SendToProjects(qint32 AMessageID, qint32 AOption1) {
  FMessenger->Compose(AMessageID, AOption1);
  FMessenger->AddressList(FAgents.get(), true);
  // With no project in the list there is no addressee, and the composed message is not sent.
  if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
}

void TProjectManager::ExitAgent(TAgent* AAgent) {
  TAgentManager::ExitAgent(AAgent);
  const auto* project = dynamic_cast<const TProjectAgent*>(AAgent);
  // Agents that are not projects end here, without a broadcast.
  if (!project) return;
  // The time data drop the closed project's package.
  FMessenger->Compose(msgCloseProject, project->ProjectIndex());
  FMessenger->AddressAll();
  FMessenger->Send();
}

void TProjectManager::DisconnectAgent(const QString& AID) {
  TAgentManager::DisconnectAgent(AID);
  // Once a project is gone, those behind it move up while still holding their old index. After
  // closing project 1 of 0, 1 and 2, the last one sits at position 1 but still says 2, and is
  // corrected here before anything is selected.
  for (int i = 0; i < ProjectCount(); ++i)
    if (TProjectAgent* project = Project(i); project && project->ProjectIndex() != i)
      project->UpdateIntraClassIndex();
  TSlot* agents = Slot(SlotAgents);
  if (!agents) return;
  // The first project becomes the active one. The notification is held back and then given
  // explicitly, so it also goes out when the slot's value reads the same as before.
  SetActiveProject(0, false);
  agents->ValueChanged();
}

// ---- recent projects and menus ----

void TProjectManager::AddRecentProject(const QString& AFileName) {
  // An empty name adds nothing and only trims the list, which is how a change of "Number of Recent
  // Projects" takes effect.
  if (!AFileName.isEmpty()) {
    // File names on this system differ by letter case, so entries compare exactly.
    if (FRecentProjects->Count() > 0 && FRecentProjects->Strings(0) == AFileName) return;
    // Runs backwards so that a deletion does not shift entries still to be visited. Adding C to
    // the list A, B, C gives C, A, B.
    for (qsizetype i = FRecentProjects->Count() - 1; i >= 0; --i)
      if (FRecentProjects->Strings(i) == AFileName) FRecentProjects->Delete(i);
    FRecentProjects->Insert(0, AFileName);
  }
  const TSlot* count = Slot(SlotRecentCount);
  const int length = count ? count->VInteger() : 4;
  // The oldest entries are at the end and go first. Raising a negative length to 0 lets the loop
  // stop once the list is empty.
  while (FRecentProjects->Count() > std::max(length, 0))
    FRecentProjects->Delete(FRecentProjects->Count() - 1);
  // The menu is not rebuilt here; SlotValueChangedLogic does that for this slot.
  if (TSlot* recent = Slot(SlotRecentProjects))
    recent->SetValue(TSlot::CheckAllList(FRecentProjects.get()));
}

void TProjectManager::UpdateMainCaption() {
  // A project "Sales" with unsaved changes whose reading was broken off shows as "PEMLA - Sales*
  // (partly read)".
  const TProjectAgent* project = ActiveProject();
  if (QWidget* main = MainWindowWidget(); main && project) {
    // A star after the name, as Qt's own changed-marker shows: the active project has changes
    // no save has written yet.
    // A project whose reading was broken off says so, since its items after the break are empty.
    main->setWindowTitle(QStringLiteral("PEMLA - ") + project->Name() +
                         (project->HasUnsavedChanges() ? QStringLiteral("*") : QString()) +
                         (project->PartlyRead() ? QStringLiteral(" (partly read)") : QString()));
  }
}

void TProjectManager::PopulateRecentProjects() {
  // The handler runs when an entry is clicked, perhaps long after the menu was built, so it checks
  // the index again and reads the file name only then. The message goes to this manager and
  // arrives in Response_OpenProject.
  FGUIComponentsRecentProjects->PopulateControls(FRecentProjects.get(), [this](QAction* AAction) {
    const int index = ActionTag(AAction);
    if (index >= 0 && index < FRecentProjects->Count())
      FMessenger->Send(msgOpenProject, this, 0, 0, nullptr, FRecentProjects->Strings(index));
  });
}

void TProjectManager::PopulateMenus() {
  // SetCloseProjectAction may call this before the manager is fully built.
  if (!FAgents || !FSlots) return;
  // Named with its class on purpose: a virtual call would reach this class's DoFinalize, which
  // calls PopulateMenus again without end.
  TAgentManager::DoFinalize();
  if (TProjectAgent* project = ActiveProject()) {
    UpdateMainCaption();
    project->PopulateResourceMenus();
  }
  PopulateRecentProjects();
  if (FCloseProjectAction)
    FCloseProjectAction->setText(ProjectCount() < 2 ? QStringLiteral("Clear")
                                                    : QStringLiteral("Close"));
}

// ---- slots ----

void TProjectManager::SlotValueChangedBasic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedBasic(ASlot);
  // A negative index, as for no selection, becomes 0. SlotValueChangedLogic depends on this value
  // being up to date, since the caption, the menus and the message to the projects all use it.
  if (ASlot && ASlot->Name() == SlotAgents) FActiveProjectIndex = std::max(ASlot->ValueIndex(), 0);
}

void TProjectManager::SlotValueChangedLogic(TSlot* ASlot) {
  TAgentManager::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotAgents) {
    UpdateMainCaption();
    PopulateMenus();
    SendToProjects(msgActiveProjectChanged, FActiveProjectIndex);
  } else if (name == SlotAgentCount) {
    SendToProjects(msgSetBaselineProject);
  } else if (name == SlotProjectLibrary) {
    // The system agent is known here only by its interface, so it is cast across to the QObject
    // the messenger needs as addressee.
    if (auto* system = dynamic_cast<QObject*>(Services().SystemAgent))
      FMessenger->Send(msgLibraryFolderChanged, system, 0, 0, nullptr, SlotProjectLibrary);
  } else if (name == SlotRecentCount) {
    // Called without a name, this shortens the list to the new length.
    AddRecentProject();
  } else if (name == SlotRecentProjects) {
    // While the manager is being created the menus are left alone; DoFinalize fills them.
    if (!Creating()) PopulateMenus();
    FMessenger->SendToGUIMain(msgUpdateMainCaption);
  }
}

// ---- messages ----

void TProjectManager::Response_OpenProject(TAgentMessage& AMessage) {
  QString name = AMessage.Text1;
  // An empty name passes this check, because it stands for a file that is still to be chosen.
  if (!name.isEmpty() && !QFileInfo(name).isFile()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Project file not found:"));
    dialog.Text().Add(QString());
    dialog.Text().Add(name);
    dialog.Inform(QStringLiteral("Error"));
    return;
  }
  TProjectAgent* active = ActiveProject();
  // A project that has not loaded a file is reused, so opening one at the start does not leave the
  // empty first project beside it.
  if (active && !active->Loaded()) {
    // The file replaces what the project holds: its unsaved changes are settled first.
    if (AMessage.Sender.data() == this && AMessage.Option2 == AfterSave) {
      // The sender alone does not mark this second pass: the recent projects menu also sends from
      // the manager, but without AfterSave, and such a request must go through the question below.
      if (!AcceptUnsaved(active, TLeave::Open)) return;
    } else if (active->HasUnsavedChanges()) {
      const int answer = AskToSave(active, TLeave::Open);
      if (answer != drFirst && answer != drSecond) return;
      if (answer == drFirst) {
        // The save need not be finished when StartSave returns true, so the opening is not
        // continued here but handed to a later message.
        if (active->StartSave(false)) {
          // Queued behind the save: the file is written by then.
          FMessenger->Send(msgOpenProject, this, 0, AfterSave, nullptr, name);
          return;
        }
        // False with no error text means that the user cancelled the file dialog, which cancels
        // the opening too. With an error text the user decides whether to go on.
        if (active->LastSaveError().isEmpty() || !AcceptUnsaved(active, TLeave::Open)) return;
      }
    }
    FMessenger->Send(msgReplaceProject, active, 0, 0, nullptr, name);
    return;
  }
  // Tested before the file dialog, so that nobody picks a file that could not be opened anyway.
  if (!AllowMoreProjects()) {
    ModalDialog().Inform(
        QString(), QStringLiteral("Too many projects. Number of open projects is limited to ") +
                       QString::number(MaxProjects()));
    return;
  }
  if (name.isEmpty()) name = BrowseOpenProject(LibraryFolder());
  if (name.isEmpty()) return;
  if (const int n = IndexOfProjectFile(name); n != -1) {
    TModalDialog& dialog = ModalDialog();
    dialog.SetDefaults();
    if (!dialog.Yes(QStringLiteral("Confirmation"),
                    QStringLiteral("File is already loaded (Project ") + QString::number(n) +
                        QStringLiteral("). Open a new copy?")))
      return;
  }
  // The loading is left to the new project, which receives the file name by message. Without a
  // project nothing is sent.
  if (TProjectAgent* project = NewProject())
    FMessenger->Send(msgOpenProject, project, 0, 0, nullptr, name);
}

void TProjectManager::Response_NewProject(TAgentMessage&) {
  NewProject();
}

void TProjectManager::Response_CloseProject(TAgentMessage& AMessage) {
  const bool single = ProjectCount() < 2;
  const TLeave leave = single ? TLeave::Clear : TLeave::Close;
  // ExitAgent broadcasts the same message ID for a project already closed. It carries no
  // AfterSave, so it is ignored here and not taken for a new request.
  if (AMessage.Sender.data() == this) {
    // The close that waited for the save of the project with that index.
    if (AMessage.Option2 != AfterSave) return;
    // The index was noted when the save began. If another project has become active since then, or
    // none has that index, nothing is closed.
    TProjectAgent* project = Project(AMessage.Option1);
    if (project && project == ActiveProject() && AcceptUnsaved(project, leave))
      CloseActiveProject(project);
    return;
  }
  TProjectAgent* active = ActiveProject();
  if (!active) return;
  // The question about saving takes the place of the plain confirmation further down, so the user
  // is asked one or the other, not both.
  if (active->HasUnsavedChanges()) {
    const int answer = AskToSave(active, leave);
    if (answer == drSecond) {
      CloseActiveProject(active);
    } else if (answer == drFirst) {
      if (active->StartSave(false))
        // Queued behind the save: the file is written by then.
        FMessenger->Send(msgCloseProject, this, active->ProjectIndex(), AfterSave);
      else if (!active->LastSaveError().isEmpty() && AcceptUnsaved(active, leave))
        CloseActiveProject(active);
    }
    return;
  }
  TModalDialog& dialog = ModalDialog();
  dialog.SetDefaults();
  // Only a Yes discards the project: a dialog closed without an answer keeps it.
  const int answer = dialog.Ask(QStringLiteral("Confirmation"),
                                single ? QStringLiteral("Really clear current project?")
                                       : QStringLiteral("Really close active project?"));
  if (answer == drFirst) CloseActiveProject(active);
}

void TProjectManager::CloseActiveProject(TProjectAgent* AProject) {
  // The last project is emptied instead of deleted, since the rest of the manager counts on one
  // being there.
  if (ProjectCount() < 2)
    FMessenger->Send(msgClearProject, AProject);
  else
    FMessenger->Send(msgDeleteAgent, this, -1, -1, AProject);
}

void TProjectManager::Response_ProjectFileListed(TAgentMessage& AMessage) {
  // The file name comes from the sending project, not from the message; other senders are ignored.
  if (const auto* project = dynamic_cast<TProjectAgent*>(AMessage.Sender.data()))
    AddRecentProject(project->ProjectFile());
}

void TProjectManager::Response_ClearHistory(TAgentMessage&) {
  FRecentProjects->Clear();
  // Emptying the list alone would leave the slot with its old value.
  if (TSlot* recent = Slot(SlotRecentProjects)) recent->SetValue(QString());
}

void TProjectManager::Response_UpdateProjectList(TAgentMessage& AMessage) {
  SetActiveProject(AMessage.Option1, true);
}

void TProjectManager::Response_ProjectSettingsChanged(TAgentMessage& AMessage) {
  if (!dynamic_cast<TProjectAgent*>(AMessage.Sender.data())) return;
  PopulateMenus();
  if (const TSlot* agents = Slot(SlotAgents)) UpdateGUISlot(agents->Index(), true);
  ForwardToGUI(AMessage);
}

void TProjectManager::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  // Only the system agent may change the folder from outside.
  if (!dynamic_cast<TSystemAgent*>(AMessage.Sender.data())) return;
  TSlot* own = Slot(AMessage.Text1);
  const TSystemAgent* system = TSystemAgent::Instance();
  const TSlot* source = system ? system->Slots()->GetSlotByName(AMessage.Text1) : nullptr;
  if (!own || !source) return;
  // The value comes from the system agent, so the logic is switched off first; otherwise
  // SlotValueChangedLogic would send the change straight back to it.
  own->LogicOff();
  own->SetValue(source->Value());
}

void TProjectManager::Response_SystemSettingsSaved(TAgentMessage& AMessage) {
  if (dynamic_cast<TSystemAgent*>(AMessage.Sender.data())) ForwardToGUI(AMessage);
}
