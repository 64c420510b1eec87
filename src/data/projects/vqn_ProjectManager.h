// The project manager: the open projects (at most 20), the active one, opening, closing and
// clearing project files, the recently used files and the defaults new projects take.
#pragma once

#include "core/agents/vqn_AgentManager.h"
#include "core/system/vqn_Services.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class TGUIMenuComponentList;
class TProjectAgent;
class TProjectAgentList;
class TSafeObjectList;
class TSafeStringList;

// Asks the user for a project file: to open (ASave false) or to save under (ASave true), starting
// in AFolder at AFile; the chosen file, empty on Cancel.
using TProjectFileDialog =
    std::function<QString(bool ASave, const QString& AFolder, const QString& AFile)>;

class TProjectManager : public TAgentManager, public IProjectManager {
  PEMLA_AGENT_CLASS
public:
  // "PEMLA - " and the active project's name, with a star while it has unsaved changes.
  void UpdateMainCaption();
  explicit TProjectManager(const TAgentCreateArgs& AArgs);
  ~TProjectManager() override;

  // The live project manager; nil when there is none.
  static TProjectManager* Instance();
  // The desktop's file dialogs unless set; tests answer through their own.
  static void SetFileDialog(TProjectFileDialog ADialog);
  // The dialog filter of project files, in the desktop's notation.
  static QString FileDialogFilter();

  // Properties.
  TProjectAgentList* ProjectAgents() const;
  TProjectAgent* Project(int AIndex) const;
  TProjectAgent* ActiveProject() const;
  // Below the upper limit of "Agent Count" (20).
  bool AllowMoreProjects() const;
  int MaxProjects() const;
  // "Project Library" without trailing separator.
  QString LibraryFolder() const;
  TSafeStringList* RecentProjects() const { return FRecentProjects.get(); }
  // The default price and calendar/seasonal adjustment methods of new projects.
  int DefaultPAMethod() const;
  int DefaultCSAMethod() const;

  // The open dialog, in AFolder or else the project library; empty on Cancel.
  QString BrowseOpenProject(const QString& AFolder) const;
  // The save dialog at AFile in AFolder; empty on Cancel.
  QString BrowseSaveProject(const QString& AFolder, const QString& AFile) const;
  // A new project, made active; nil (after telling the user) when no more are allowed.
  TProjectAgent* NewProject();

  // How a project with unsaved changes is left: by the exit, closed, cleared, or replaced by
  // the file opened into it.
  enum class TLeave { Exit, Close, Clear, Open };
  // Asks whether to save the project's unsaved changes before it is left: drFirst saves,
  // drSecond discards them, anything else (Cancel, the dialog closed) keeps the project.
  int AskToSave(const TProjectAgent* AProject, TLeave ALeave) const;
  // Once a save has run: true when nothing is unsaved any more, else the failure is shown and
  // true only when the user chooses to go on without saving.
  bool AcceptUnsaved(const TProjectAgent* AProject, TLeave ALeave) const;
  // Asks, saves and checks in one go; only outside a message dispatch, where the save is
  // complete when it returns (the exit). True to go on leaving the project.
  bool SettleUnsavedChanges(TProjectAgent* AProject, TLeave ALeave);
  // The last open project whose "Project File" is exactly AFileName; -1 when none.
  int IndexOfProjectFile(const QString& AFileName) const;
  // Puts a file first in the recent projects and trims the list to its length.
  void AddRecentProject(const QString& AFileName = QString());
  // The inherited menus, the main window's caption, the active project's resource menus and the
  // recent projects.
  void PopulateMenus();

  // The menu components the main window registers (recent projects and resource menus).
  TGUIMenuComponentList* GUIComponentsRecentProjects() const {
    return FGUIComponentsRecentProjects.get();
  }
  TGUIMenuComponentList* ReadResourceMenus() const { return FReadResourceMenus.get(); }
  TGUIMenuComponentList* ReadResourceExAnteMenus() const { return FReadResourceExAnteMenus.get(); }
  TGUIMenuComponentList* ReadResourceExPostMenus() const { return FReadResourceExPostMenus.get(); }
  TGUIMenuComponentList* ReadResourceTotalMenus() const { return FReadResourceTotalMenus.get(); }
  TGUIMenuComponentList* WriteResourceMenus() const { return FWriteResourceMenus.get(); }
  TGUIMenuComponentList* WriteResourceExAnteMenus() const {
    return FWriteResourceExAnteMenus.get();
  }
  TGUIMenuComponentList* WriteResourceExPostMenus() const {
    return FWriteResourceExPostMenus.get();
  }
  TGUIMenuComponentList* WriteResourceTotalMenus() const { return FWriteResourceTotalMenus.get(); }
  // The lists above and the inherited ones by name, as the main window hands its menus over.
  TGUIComponentList* GUIComponentList(const QString& AName) const override;
  // The main window's Close action, captioned "Clear" while one project is open.
  void SetCloseProjectAction(QAction* AAction);

  // IProjectManager
  int ActiveProjectIndex() const override { return FActiveProjectIndex; }
  int ProjectCount() const override;
  IProjectAgent* ProjectAgent(int AIndex) const override;
  IProjectAgent* ActiveProjectAgent() const override;

  bool IsValidAgentName(const QString& AName) override;
  void ExitAgent(TAgent* AAgent) override;
  void DisconnectAgent(const QString& AID) override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateAgentList() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void NotifyBuilt() override;
  void DoFinalize() override;
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool GetCanRefresh() const override { return false; }
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;
  void Response_SystemSettingsSaved(TAgentMessage& AMessage) override;

private:
  void Response_OpenProject(TAgentMessage& AMessage) override;
  void Response_NewProject(TAgentMessage& AMessage);
  void Response_CloseProject(TAgentMessage& AMessage) override;
  void Response_ProjectFileListed(TAgentMessage& AMessage);
  void Response_ClearHistory(TAgentMessage& AMessage);
  void Response_UpdateProjectList(TAgentMessage& AMessage);
  void Response_ProjectIdentityChanged(TAgentMessage& AMessage) {}
  void Response_ProjectSettingsChanged(TAgentMessage& AMessage);

  // "Agents" at the project of that index, its logic on or off.
  void SetActiveProject(int AIndex, bool ALogic);
  // Clears the only project or closes the active one of several, without asking.
  void CloseActiveProject(TProjectAgent* AProject);
  void PopulateRecentProjects();
  // Sends to every open project.
  void SendToProjects(qint32 AMessageID, qint32 AOption1 = 0);
  TSlot* Slot(const QString& AName) const { return SlotByName(AName); }

  int FActiveProjectIndex{0};
  std::unique_ptr<TSafeStringList> FRecentProjects;
  std::unique_ptr<TGUIMenuComponentList> FReadResourceMenus;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsRecentProjects;
  std::unique_ptr<TGUIMenuComponentList> FWriteResourceMenus;
  std::unique_ptr<TGUIMenuComponentList> FWriteResourceExAnteMenus;
  std::unique_ptr<TGUIMenuComponentList> FWriteResourceExPostMenus;
  std::unique_ptr<TGUIMenuComponentList> FWriteResourceTotalMenus;
  std::unique_ptr<TGUIMenuComponentList> FReadResourceExAnteMenus;
  std::unique_ptr<TGUIMenuComponentList> FReadResourceExPostMenus;
  std::unique_ptr<TGUIMenuComponentList> FReadResourceTotalMenus;
  QPointer<QAction> FCloseProjectAction;
};
