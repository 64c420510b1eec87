// The main window: construction, splash screen, the start-up sequence, the menus built so far and
// the teardown.
#pragma once

#include "vqn_GUIForm.h"
#include "vqn_ShellInterfaces.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class TAgentContainer;
class TExcelApplicationShow;
class TExcelApplicationWork;
class TFormModalDialogPresenter;
class TFormProgress;
class TGUIAgentWindowFactory;
class TGUIFormInfo;
class TLocalProxyManager;
class TRemoteProxyManager;
class TStoreDirectory;
class TSystemProxyManager;
class TUserProxyManager;
class TSystemAgent;
class TUserAgent;

class TGUIFormMain : public TGUIForm, public IMainWindow {
  Q_OBJECT

public:
  // AArguments: the command line without the program (only the first entry counts).
  explicit TGUIFormMain(const QStringList& AArguments = {}, QWidget* AOwner = nullptr);
  ~TGUIFormMain() override;

  static TGUIFormMain* Instance();

  // The panel child windows and the desktop tools are placed in.
  QWidget* GUIDesktop() const { return FPanelDesktop; }
  QWidget* PanelToolsLeft() const { return FPanelToolsLeft; }
  QWidget* PanelToolsRight() const { return FPanelToolsRight; }
  QWidget* PanelToolsBottom() const { return FPanelToolsBottom; }
  QMenuBar* MainMenu() const { return FMenuBar; }
  TAgentContainer* AgentContainer() const { return FAgentContainer.get(); }
  TGUIFormInfo* Splash() const;
  QString HelpFile() const { return FHelpFile; }
  // The spreadsheet application's working and viewing objects; they live as long as the window.
  TExcelApplicationWork* ExcelWork() const { return FExcelWork.get(); }
  TExcelApplicationShow* ExcelShow() const { return FExcelShow.get(); }

  // The steps the start-up ran and passed over, by name, in their order.
  const QStringList& StartUpSteps() const { return FStartUpSteps; }
  const QStringList& SkippedSteps() const { return FSkippedSteps; }
  // A database could not be opened; the window closed itself.
  bool CriticalError() const { return FCriticalError; }
  bool StartedUp() const { return FStartedUp; }

  // The start-up sequence; false after a critical error.
  bool RunStartUp();
  // The project file a command line names: a bare name is taken from AProgramFolder; empty
  // without arguments.
  static QString CommandLineProjectFile(const QStringList& AArguments,
                                        const QString& AProgramFolder);

  QAction* ActionExit() const { return FActionExit; }
  QAction* ActionShowSystemAgent() const { return FActionShowSystemAgent; }
  QAction* ActionSaveUserInterface() const { return FActionSaveUserInterface; }
  QAction* ActionOfflineHelp() const { return FActionOfflineHelp; }
  QAction* ActionBackupApplication() const { return FActionBackupApplication; }
  QAction* ActionInfo() const { return FActionInfo; }
  QAction* ActionLogin() const { return FActionLogin; }
  QAction* ActionLogout() const { return FActionLogout; }
  QAction* ActionNewAccount() const { return FActionNewAccount; }
  QAction* ActionModifyAccount() const { return FActionModifyAccount; }
  QAction* ActionChangeNetworkConnection() const { return FActionChangeNetworkConnection; }
  QAction* ActionRemoteSnapshot() const { return FActionRemoteSnapshot; }
  QAction* ActionUpdateRemoteDefinitions() const { return FActionUpdateRemoteDefinitions; }
  QAction* ActionSaveMetadata() const { return FActionSaveMetadata; }
  QAction* ActionBackupMetadata() const { return FActionBackupMetadata; }
  QMenu* MenuSystemMetadata() const { return FMenuSystemMetadata; }
  QMenu* MenuUserMetadata() const { return FMenuUserMetadata; }
  QAction* ActionFont(int ATag) const;
  QMenu* MenuDecimalDigits() const { return FMenuDecimalDigits; }
  QMenu* MenuIntegerDigits() const { return FMenuIntegerDigits; }
  QMenu* MenuDecimalSeparator() const { return FMenuDecimalSeparator; }
  QMenu* MenuLanguage() const { return FMenuLanguage; }

  // Action handlers.
  void ShowInfo();
  void OfflineHelp();

  void MessageHandler(TAgentMessage& AMessage) override;

  // IMainWindow
  QObject* MainWindowObject() const override { return const_cast<TGUIFormMain*>(this); }
  QRect GUIDesktopRect() const override;
  QIcon WindowImage(int AIconIndex) const override;

protected:
  void DoShow() override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void BuildMenus();
  QAction* AddAction(QMenu* AMenu, const QString& ACaption, const QString& AHint = QString());
  void SendToSystemAgent(qint32 AMessageID, qint32 AOption1 = 0);
  void SendToUserAgent(qint32 AMessageID);
  // Sends to the system proxy manager, then to the user proxy manager.
  void SendToLocalManagers(qint32 AMessageID);
  void ChangeNetworkConnection();
  // The online command's caption, hint and tag, and what needs the server, follow the state.
  void UpdateNetworkActions();
  void UpdateSaveMetadata();
  void SplashText(const QString& AText, qint32 AOption1 = 0, qint32 AOption2 = 0);
  void FormClose();
  void ReleaseServices();

  // Start-up steps; false ends the sequence.
  bool StepInitializing();
  bool StepAgentContainer();
  bool StepSystemAgent();
  bool StepMainWindowFont();
  bool StepUserAgent();
  bool StepSystemDatabase();
  bool StepUserDatabase();
  bool StepUserDatabaseVersion();
  bool StepRemoteDatabase();
  bool StepCreatingSystemAgents();
  bool StepSystemAgentMenus();
  bool StepTimeAgent();
  bool StepScanningResources();
  bool StepMostRecentEditions();
  bool StepCustomizingUserInterface();
  bool StepInitializingProject();
  bool StepTimeSpanChanged();
  bool StepFinalizing();
  bool StepLookingForUpdate();
  bool StepConfiguringDesktop();
  // The manager's shipped tables are put in place where missing and its database connected;
  // false after the critical error.
  bool OpenLocalDatabase(TLocalProxyManager* AManager, const QString& ASplashText,
                         const QString& AConnectText);
  void CriticalErrorExit(const QStringList& ALines);

  QStringList FArguments;
  QString FHelpFile;
  QStringList FStartUpSteps;
  QStringList FSkippedSteps;
  bool FCriticalError{false};
  bool FStartedUp{false};
  bool FClosed{false};
  std::unique_ptr<TAgentContainer> FAgentContainer;
  TSystemAgent* FSystemAgent{nullptr};
  QPointer<TUserAgent> FUserAgent;
  QPointer<TSystemProxyManager> FSystemProxyManager;
  QPointer<TUserProxyManager> FUserProxyManager;
  QPointer<TRemoteProxyManager> FRemoteProxyManager;
  std::unique_ptr<TStoreDirectory> FStores;
  std::unique_ptr<TGUIAgentWindowFactory> FWindowFactory;
  std::unique_ptr<TFormModalDialogPresenter> FDialogPresenter;
  std::unique_ptr<TExcelApplicationShow> FExcelShow;
  std::unique_ptr<TExcelApplicationWork> FExcelWork;
  QPointer<TFormProgress> FProgressWindow;
  QPointer<TGUIFormInfo> FSplash;
  QMenuBar* FMenuBar{nullptr};
  QWidget* FPanelDesktop{nullptr};
  QWidget* FPanelToolsLeft{nullptr};
  QWidget* FPanelToolsRight{nullptr};
  QWidget* FPanelToolsBottom{nullptr};
  QMenu* FMenuDecimalDigits{nullptr};
  QMenu* FMenuIntegerDigits{nullptr};
  QMenu* FMenuDecimalSeparator{nullptr};
  QMenu* FMenuLanguage{nullptr};
  QMenu* FMenuSystemMetadata{nullptr};
  QMenu* FMenuUserMetadata{nullptr};
  QAction* FActionExit{nullptr};
  QAction* FActionShowSystemAgent{nullptr};
  QAction* FActionSaveUserInterface{nullptr};
  QAction* FActionOfflineHelp{nullptr};
  QAction* FActionBackupApplication{nullptr};
  QAction* FActionInfo{nullptr};
  QAction* FActionLogin{nullptr};
  QAction* FActionLogout{nullptr};
  QAction* FActionNewAccount{nullptr};
  QAction* FActionModifyAccount{nullptr};
  QAction* FActionChangeNetworkConnection{nullptr};
  QAction* FActionRemoteSnapshot{nullptr};
  QAction* FActionUpdateRemoteDefinitions{nullptr};
  QAction* FActionSaveMetadata{nullptr};
  QAction* FActionBackupMetadata{nullptr};
  QAction* FActionFonts[3]{};
};
