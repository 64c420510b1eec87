// Project agents: one open working set with its time frame, folders, adjustment settings and its
// choice of edition and release per resource (TEditionBlock), read from and written to a project
// file (*.plx).
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/vqn_Services.h"
#include "data/resources/vqn_ResourceAgent.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class TSeriesPackage;

class QAction;
class TProjectAgent;
class TProjectFile;
class TProjectGroupAgent;
class TTimeSpan;

// The names of the project's slots, shared with its window and manager.
namespace ProjectSlot {
inline const QString SlotHeaderOrganize = QStringLiteral("Header Organize");
inline const QString SlotGroup = QStringLiteral("Project Group");
inline const QString SlotEdition = QStringLiteral("Project Edition");
inline const QString SlotEditionDate = QStringLiteral("Project Edition Date");
inline const QString SlotFolder = QStringLiteral("Project Folder");
inline const QString SlotReportFolder = QStringLiteral("Report Folder");
inline const QString SlotModelFolder = QStringLiteral("Model Folder");
inline const QString SlotExportFolder = QStringLiteral("Transfer Export Folder");
inline const QString SlotImportFolder = QStringLiteral("Transfer Import Folder");
inline const QString SlotCode = QStringLiteral("Project Code");
inline const QString SlotLabel = QStringLiteral("Project Label");
inline const QString SlotReleaseDate = QStringLiteral("Project Release Date");
inline const QString SlotReleaseTime = QStringLiteral("Project Release Time");
inline const QString SlotRelease = QStringLiteral("Project Release");
inline const QString SlotName = QStringLiteral("Project Name");
inline const QString SlotFileName = QStringLiteral("Project File Name");
inline const QString SlotFile = QStringLiteral("Project File");
inline const QString SlotFileVersion = QStringLiteral("Project File Version");
inline const QString SlotAuthor = QStringLiteral("Project Author");
inline const QString SlotHeaderTimeFrame = QStringLiteral("Header Time Frame");
inline const QString SlotFrequency = QStringLiteral("Frequency");
inline const QString SlotStartYear = QStringLiteral("Start Year");
inline const QString SlotStartDate = QStringLiteral("Start Date");
inline const QString SlotFinishYear = QStringLiteral("Finish Year");
inline const QString SlotFinishDate = QStringLiteral("Finish Date");
inline const QString SlotForecastLine = QStringLiteral("Forecast Line");
inline const QString SlotForecastDate = QStringLiteral("Forecast Date");
inline const QString SlotHeaderMode = QStringLiteral("Header Mode and Defaults");
inline const QString SlotBaselineProject = QStringLiteral("Baseline Project");
inline const QString SlotDifferentialMode = QStringLiteral("Differential Mode");
inline const QString SlotComparativeProject = QStringLiteral("Comparative Project");
inline const QString SlotBaseYear = QStringLiteral("Base Year");
inline const QString SlotPAMethod = QStringLiteral("Price Adjustment Method");
inline const QString SlotCSAMethod = QStringLiteral("Calendar/Seasonal Adjustment Method");
inline const QString SlotHeaderResourceFiles = QStringLiteral("Header Resource Files");
// The bases of the edition block slots; each slot's name adds the resource ID.
inline const QString SlotResourceFileName = QStringLiteral("Resource File Name");
inline const QString SlotResourceEdition = QStringLiteral("Resource Edition");
inline const QString SlotResourceRelease = QStringLiteral("Resource Release");
inline const QString SlotResourceVersion = QStringLiteral("Resource Version");
inline const QString SlotResourceFile = QStringLiteral("Resource File");
} // namespace ProjectSlot

// The edition and release of one resource that a project uses. Its version is looked up when
// asked, since the resource rebuilds its versions whenever they change.
class TEditionBlock : public TSlotBlock, public IResourceEdition {
public:
  TEditionBlock(TSlotBlockList* AOwner, int AIndex);

  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  // The block's slot of a base name ("Resource Edition"); nil when it has none.
  TSlot* GetSlotByName(const QString& ANameBase) const override;

  // The file of the edition and release, or the named file of the resource folder.
  void AssignFile(const QString& AFileName = QString());
  // The resource changed its editions: the edition slot follows its frequency.
  void Update();
  void SelectMostRecentFile();
  void SelectMatchingOrEarlierFile(const QString& AEditionText, TDateTime AReleaseLimit);
  // The edition of the period before the one holding ADate; false without version.
  bool SelectMatchingEdition(TDateTime ADate);
  void UpdateVersion();

  QString Edition() const { return FEdition; }
  QString FullFileName() const override { return FFullFileName; }
  QString EditionCode() const override { return FEdition; }
  // The version valid for the edition's date; nil without resource agent.
  TVersionBlock* Version() const override;
  QString ResourceID() const { return FResourceID; }
  TResourceAgent* ResourceAgent() const { return FResourceAgent.data(); }
  // The sheet list of the version; nil without one.
  TSafeStringList* Sheets() const;
  TDateTime Date() const { return FDate; }
  TDateTime Release() const { return FRelease; }
  QString FileName() const { return FFileName; }
  TProjectAgent* Project() const;

private:
  int Frequency() const;
  void SetQuietly(const QString& ANameBase, const QString& AValue);

  QString FEdition;
  QString FFullFileName;
  QString FResourceID;
  QPointer<TResourceAgent> FResourceAgent;
  TDateTime FDate{0};
  TDateTime FRelease{0};
  QString FFileName;
};

// One block per resource of the resource manager, whatever the settings say.
class TEditionBlockList : public TSlotBlockList {
public:
  TEditionBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock);
  int ReadBlockCount() const override;
  TEditionBlock* GetEditionBlock(int AIndex) const;
  // The first block of exactly that resource ID; nil when none.
  TEditionBlock* GetByResourceID(const QString& AResourceID) const;
  // By the resources' names, letter case ignored; a block without agent counts as "".
  void SortByResourceName();
  // A resource menu entry of the block at the action's tag.
  void ConfigureAction(QAction* AAction) const;
};

class TProjectAgent : public TAgent, public IProjectAgent, public IResourceEditions {
  PEMLA_AGENT_CLASS
public:
  explicit TProjectAgent(const TAgentCreateArgs& AArgs);
  ~TProjectAgent() override;
  // A project's network lists take no agent.
  bool HeedsNetwork() const override { return false; }

  // Properties.
  int ProjectIndex() const { return IntraClassIndex(); }
  QString ProjectCode() const;
  // The open project chosen in "Baseline Project"; -1 when it names none.
  int ReferenceProjectIndex() const;
  TTimeSpan* GetTimeSpan(int AIndex) const;
  bool Loaded() const { return FLoaded; }
  bool ProjectFileExists() const;
  QString ProjectFile() const;
  TProjectFile* DataFile() const { return FDataFile.get(); }
  TEditionBlockList* EditionBlocks() const;
  // The resource menus of the project manager, filled from the blocks; active project only.
  void PopulateResourceMenus();
  bool IsActiveProject() const;
  // Series values the user changed in its items, or settings edited in its window, since the
  // project was last read, saved or cleared.
  bool HasUnsavedChanges() const { return FUnsavedChanges; }
  // ESC broke off the items' reading of the project file: the items after the break hold none
  // of its values, so every save is refused until the file is read again or the project cleared.
  bool PartlyRead() const { return FPartlyRead; }
  // Why the last save wrote nothing; empty after a save that wrote the file and when the user
  // cancelled the file dialog.
  QString LastSaveError() const { return FLastSaveError; }
  // Saves as File > Save does: into the project file when it exists, else under the file the
  // user chooses. The file is written once the data items have written their series: before
  // this returns when called outside a message dispatch, else behind the messages queued now.
  // False when nothing will be written (the dialog cancelled, or the file refused: then
  // LastSaveError says why and, with AShowRefusal, an error dialog too).
  // ALeaving: the project is being left (the program ends, the project closes), so the save
  // gives no advice that needs another save.
  bool StartSave(bool AShowRefusal = true, bool ALeaving = false);

  // IProjectAgent
  int GetProjectIndex() const override { return ProjectIndex(); }
  int GetBaseYear() const override { return FBaseYear; }
  int GetCSAMethod() const override { return FCSAMethod; }
  int GetPAMethod() const override { return FPAMethod; }
  const TTimeSpan* GetTotalSpan() const override { return FTotalSpan.get(); }
  const TTimeSpan* GetExAnteSpan() const override { return FExAnteSpan.get(); }
  bool GetLoaded() const override { return FLoaded; }
  TProjectFile* GetDataFile() const override { return FDataFile.get(); }
  void SeriesValuesEdited() override { SetUnsavedChanges(true); }
  // IResourceEditions
  TEditionBlock* ResourceEditionByID(const QString& AResourceID) const override;

  QString SlotToFolder(const QString& ASlotName) override;
  bool IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) override;

  // The derived names.
  QString ComposeProjectCode() const;
  QString ComposeProjectName() const;
  QString ComposeProjectFileName() const;
  QString ComposeProjectFile() const;

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void BuildSlotBlocks() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void ApplyAllSlots() override;
  void ReloadDefinition() override;
  void ReadSlotsFromRegistry() override;
  void UpdateSystemName() override;
  void Refresh() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  QString SlotInvalidReason(const TSlot* ASlot) const override;
  // Of the edition blocks, only the choices the project holds are saved.
  bool SlotGetSavable(TSlot* ASlot) override;
  // Projects keep their settings in their project file, never in an ini file.
  QString GetIniFile() const override { return {}; }
  QString GetCaption() const override;

  void Response_OpenProject(TAgentMessage& AMessage) override;
  void Response_ClearProject(TAgentMessage& AMessage) override;
  void Response_SaveAgent(TAgentMessage& AMessage) override;
  void Response_ForecastChanged(TAgentMessage& AMessage) override;
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentDisconnected(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_ManagedAgentsCompiled(TAgentMessage& AMessage) override;

private:
  void Response_ReplaceProject(TAgentMessage& AMessage);
  void Response_ReadProjectFile(TAgentMessage& AMessage);
  void Response_SaveProject(TAgentMessage& AMessage);
  void Response_SaveProjectAs(TAgentMessage& AMessage);
  void Response_WriteProjectFile(TAgentMessage& AMessage);
  // Sent to itself behind the items' reading: notes a reading that ESC broke off.
  void Response_ProjectFileRead(TAgentMessage& AMessage);
  void Response_UseMostRecentEditions(TAgentMessage& AMessage);
  void Response_UseMatchingOrEarlierEditions(TAgentMessage& AMessage);
  void Response_UseMatchingEditionsOnly(TAgentMessage& AMessage);
  void Response_LoadResources(TAgentMessage& AMessage);
  void Response_LoadCSAFactorResources(TAgentMessage& AMessage);
  void Response_LoadExPostData(TAgentMessage& AMessage);
  void Response_SetBaselineProject(TAgentMessage& AMessage);
  void Response_FrequencyChanged(TAgentMessage& AMessage);
  void Response_ResourcesChanged(TAgentMessage& AMessage);
  void Response_ResourceFileCompiled(TAgentMessage& AMessage);
  void Response_ResourceEditionChanged(TAgentMessage& AMessage);

  // Reads the file named by "Project File" into the project.
  void ReadProjectFile();
  // False when refused before anything is sent (a project read only in part).
  bool WriteProjectFile(bool AShowRefusal);
  // A partly read project refuses to be saved: true, with the refusal kept (and shown when asked).
  bool RefusedAsPartlyRead(bool AShow);
  // The data items whose typed values are newer than their derived lines in this project.
  QStringList ItemsWithStaleDerivations() const;
  // ALeaving: only the notice; the advice to save again would come too late.
  void TellStaleDerivations(bool ALeaving);
  bool SaveAs(bool AShowRefusal);
  // The save refused before anything is written: kept for LastSaveError, shown when asked.
  void RefuseSave(const QStringList& ALines, bool AShow);
  // The window's edits of the settings: what they change is unsaved.
  void Response_AdoptUserSlots(TAgentMessage& AMessage);
  // A new price or calendar/seasonal adjustment method among the window's edits that would clear
  // values of items is asked about first; a No puts the window's old method back (ARefused).
  // True when a Yes let such a change through.
  bool ConfirmMethodChanges(const TAgentMessage& AMessage, bool& ARefused);
  // The data items whose values of this project a change to the method of that slot clears.
  QStringList ItemsClearedByMethod(const QString& ASlotName, int AMethodID) const;
  // The captions of the data items whose series package of this project meets the test.
  QStringList ItemsWhosePackage(const std::function<bool(const TSeriesPackage&)>& ATest) const;
  void Clear();
  void UpdateTimeSpans();
  // Edition blocks anew from the resource manager's list, their slots rebuilt.
  void RebuildEditionSlots(bool ARebuildBlocks);
  // Each block in order under the progress controller; ESC stops before the next block.
  void ForEachBlock(const QString& AProgressText, const std::function<void(TEditionBlock*)>& AStep);
  void EditionSlotChanged(TSlot* ASlot);
  // The resources whose edition lines the registry (the project file read) holds.
  void HoldEditionsOfRegistry();
  // The registry's edition lines of resources without edition slots (not in the library, or
  // without a version): kept as they are, since nothing else writes them.
  QStringList EditionLinesWithoutSlots() const;
  // The period labels a project slot chooses from at a frequency.
  static TObject* PeriodLabels(int AFrequency);
  // The group's frequency, or "Frequency" without group.
  int EditionFrequency() const;
  TProjectGroupAgent* Group() const;
  TSlot* Slot(const QString& AName) const { return SlotByName(AName); }
  void SetQuietly(const QString& AName, const QString& AValue);
  // Sends to the data items (every agent that is one); nothing without any.
  bool SendToDataItems(qint32 AMessageID, qint32 AOption1, qint32 AOption2, TObject* ATag,
                       const QString& AText1, const QString& AProgressText);
  void SendToAgentsWithTimeData(qint32 AMessageID, qint32 AOption1);
  // "Project settings changed" to every agent of the named classes (or classes derived from
  // them), which may live in a library above this one; nothing when there is none.
  void SendSettingsChanged(const QStringList& AClassNames);
  QObject* ManagerObjectOf() const { return FManager.data(); }

  std::unique_ptr<TTimeSpan> FExAnteSpan;
  std::unique_ptr<TTimeSpan> FExPostSpan;
  std::unique_ptr<TTimeSpan> FTotalSpan;
  bool FLoaded{false};
  int FBaseYear{2005};
  int FCSAMethod{1};
  int FPAMethod{2};
  std::unique_ptr<TProjectFile> FDataFile;
  // The resource IDs whose edition and release the project holds: read from its file or chosen
  // since. A block that only shows its resource's default edition is not written to the file.
  QSet<QString> FHeldEditions;
  // Set while a selection command searches the resources' editions: what it finds no file for
  // the project does not hold.
  bool FSearchingEditions{false};
  bool FUnsavedChanges{false};
  bool FPartlyRead{false};
  bool FSavingToLeave{false};
  void SetUnsavedChanges(bool AValue);
  QString FLastSaveError;
  // Set while the slots take what the user edited in the project's window.
  bool FAdoptingUserEdits{false};
};

// The project manager's list of open projects, in project-index order. Projects have no record
// IDs, so slots choose them by identity.
class TProjectAgentList : public TUniformAgentList {
public:
  TProjectAgentList(const TAgentClass* ARootClass) : TUniformAgentList(ARootClass, nullptr) {}
  bool IsUniformAgentList() const override { return false; }
  TObject* GetSafeObject(qsizetype AIndex) const override;
  TProjectAgent* GetProject(qsizetype AIndex) const;

protected:
  QString EntryKey(const TAgent* AAgent) const override;
};
