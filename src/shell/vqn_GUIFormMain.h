// The main window: construction, splash screen, the start-up sequence, the menu bar, the navigator
// bar with the time navigator, the tool panes, the status bar, the exit and the teardown.
#pragma once

#include "core/agents/vqn_ShellInterfaces.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QPointer>
#include <QSlider>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/system/all_Parallel.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLockFile;
class QMenu;
class QMenuBar;
class QRadioButton;
class QToolButton;
class TALed;
class TAgentContainer;
class TExcelApplicationShow;
class TExcelApplicationWork;
class TFormModalDialogPresenter;
class TFormProgress;
class TGUIAgentWindowFactory;
class TGUIFormInfo;
class THyperlinkPanel;
class TLocalProxyManager;
class TMainActionList;
class TRemoteProxyManager;
class TStoreDirectory;
class TSystemAgent;
class TSystemProxyManager;
class TUserAgent;
class TUserProxyManager;

// The time navigator's track bar: a slider that also marks a selected range (the forecast).
class TTimeTrackBar : public QSlider {
public:
  explicit TTimeTrackBar(QWidget* AParent = nullptr);
  int SelStart() const { return FSelStart; }
  int SelEnd() const { return FSelEnd; }
  void SetSelection(int AStart, int AEnd);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  int FSelStart{0};
  int FSelEnd{0};
};

// The three tool panes around the desktop.
enum class TToolPane { Left, Right, Bottom };

class TGUIFormMain : public TGUIForm, public IMainWindow {
  Q_OBJECT

public:
  // A pane narrower than this counts as closed (the splitters' minimum size).
  static constexpr int PaneMinSize = 30;

  // AArguments: the command line without the program (only the first entry counts).
  explicit TGUIFormMain(const QStringList& AArguments = {}, QWidget* AOwner = nullptr);
  ~TGUIFormMain() override;

  static TGUIFormMain* Instance();
  // Names the program to the toolkit; called once, before the window is made.
  static void SetUpApplication();

  // The panel child windows and the desktop tools are placed in.
  QWidget* GUIDesktop() const { return FPanelDesktop; }
  QWidget* PanelToolsLeft() const { return FPanelToolsLeft; }
  QWidget* PanelToolsRight() const { return FPanelToolsRight; }
  QWidget* PanelToolsBottom() const { return FPanelToolsBottom; }
  QWidget* PanelNavigator() const { return FPanelNavigator; }
  QWidget* PanelToolbarDefaults() const { return FPanelToolbarDefaults; }
  QWidget* PanelStatus() const { return FPanelStatus; }
  QMenuBar* MainMenu() const { return FMenuBar; }
  TAgentContainer* AgentContainer() const { return FAgentContainer.get(); }
  TGUIFormInfo* Splash() const;
  QString HelpFile() const { return FHelpFile; }
  // The spreadsheet application's working and viewing objects; they live as long as the window.
  TExcelApplicationWork* ExcelWork() const { return FExcelWork.get(); }
  TExcelApplicationShow* ExcelShow() const { return FExcelShow.get(); }

  // The commands of the menu bar.
  TMainActionList* Actions() const { return FActions; }
  QAction* Action(const QString& AName) const;
  QMenu* Menu(const QString& AName) const;

  // The navigator bar. The radio buttons by group (CSA type, frequency, time span), in the order
  // of the bar.
  QList<QRadioButton*> RadioButtons(int AGroup) const;
  QLabel* LabelFirstPeriod() const { return FLabelFirstPeriod; }
  QLabel* LabelLastPeriod() const { return FLabelLastPeriod; }
  QComboBox* ComboBoxTime() const { return FComboBoxTime; }
  TTimeTrackBar* TrackBarTime() const { return FTrackBarTime; }
  QToolButton* SpeedButtonTimeSpan() const { return FSpeedButtonTimeSpan; }

  // The status bar.
  QString StatusHintText() const;
  QString StatusMessagesText() const;
  QLabel* LabelStatusMessages() const { return FLabelStatusMessages; }
  // How often the message counts' text was measured to fit the status row.
  quint64 StatusCountsMeasured() const { return FCountsMeasured; }
  TALed* ALedInfos() const { return FALedInfos; }
  QFrame* PanelStatusNetwork() const { return FPanelStatusNetwork; }
  QFrame* PanelStatusUpdate() const { return FPanelStatusUpdate; }
  THyperlinkPanel* NetworkConnectionDisplay() const { return FNetworkConnectionDisplay; }
  THyperlinkPanel* NetworkUserDisplay() const { return FNetworkUserDisplay; }
  THyperlinkPanel* UpdateDisplay() const { return FUpdateDisplay; }

  // The tool panes: their width (height for the bottom pane), the size kept while hidden, and
  // their splitters. Setting a size is what a drag of the splitter does.
  int PaneSize(TToolPane APane) const;
  int PaneTag(TToolPane APane) const;
  void SetPaneSize(TToolPane APane, int ASize);
  QWidget* PaneSplitter(TToolPane APane) const;

  // The steps the start-up ran and passed over, by name, in their order.
  const QStringList& StartUpSteps() const { return FStartUpSteps; }
  const QStringList& SkippedSteps() const { return FSkippedSteps; }
  // A database could not be opened, or another program holds the data folder; the window closed
  // itself.
  bool CriticalError() const { return FCriticalError; }
  bool StartedUp() const { return FStartedUp; }

  // The start-up sequence; false after a critical error.
  bool RunStartUp();
  // The project file a command line names: a bare name is taken from the working folder when it
  // is there, else from AProgramFolder; empty without arguments.
  static QString CommandLineProjectFile(const QStringList& AArguments,
                                        const QString& AProgramFolder);

  // "Exit": asks its questions, saves the user's state and closes the window; false when the
  // user cancelled.
  bool Exit();
  // "Close Excel and Exit": closes the workbook windows first.
  bool CloseExcelExit();
  void ShowInfo();
  void OfflineHelp();
  void UpdateNetworkDisplay();
  // Captions, tags and enabling of the commands, or a note that they are due (see
  // FActionsRefreshHeld).
  void RefreshActions();
  void NetworkConnectionClick();
  void UpdateDisplayClick();
  void ALedInfosClick();
  void InfoCenterMaxInfoTypeChanged(int AInfoType);
  void PackageCounterChanged(int ADone, int AQueued);
  static QString MessageCountsText(int ADone, int AQueued);
  void ApplicationHint(const QString& AHint);
  // The time navigator's own changes: they move the active period.
  void ComboBoxTimeChange(int AIndex);
  void TrackBarTimeChange(int APosition);

  void MessageHandler(TAgentMessage& AMessage) override;

  // IMainWindow
  QObject* MainWindowObject() const override { return const_cast<TGUIFormMain*>(this); }
  QRect GUIDesktopRect() const override;

protected:
  void DoShow() override;
  void FontApplied() override;
  void closeEvent(QCloseEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildLayout();
  void BuildNavigator();
  void BuildStatusBar();
  void ConnectActions();
  void SplashText(const QString& AText, qint32 AOption1 = 0, qint32 AOption2 = 0);
  void FormClose();
  void ReleaseServices();
  // Steps 1 to 5 of the exit; false when the user cancelled.
  bool ConfirmExit();
  // The edits that the agents of every manager took from their windows but did not save go into
  // their records, so that the question about the local database covers them.
  void TakeOverManagedEdits();
  // The local database could not be saved: shows why; true when the user exits all the same.
  bool ConfirmExitWithoutSaving(const QStringList& AFailures);
  void ShowToolPaneExecute(TToolPane APane, bool AChecked);
  void PaneResized(TToolPane APane);
  void LayoutTimeNavigator();
  // The sizes of the bars' controls that their texts decide.
  void SizeBarsToFont();
  // Shares the status bar's row among its panels by what their texts need.
  void FitStatusPanels();
  // The message counts in the row's font, or in the largest smaller size that fits ARoom.
  void FitCountsFont(int ARoom);
  // The menu in the menus' font, or in the largest smaller size that shows it in one column
  // within the screen.
  void FitMenuIntoScreen(QMenu* AMenu);
  void Response_TimeSpanChanged();
  void Response_ActiveDateChanged();
  void Response_ForecastChanged();
  // Marks the forecast periods on the track bar, starting APeriodsBefore the forecast line.
  void MarkForecast(int APeriodsBefore);
  void Response_LibraryFolderChanged(const TAgentMessage& AMessage);
  // The first visible period's time index on the active frequency's axis.
  int VisibleBeginIndex() const;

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
  bool StepDefaultsTool();
  bool StepTimeAgent();
  bool StepResourceManager();
  bool StepProviderManager();
  bool StepProjectGroupManager();
  bool StepProjectManager();
  bool StepDataItemManager();
  bool StepThemeManager();
  bool StepReasLinkManager();
  bool StepDataLinkManager();
  bool StepModelManager();
  bool StepMacroManager();
  bool StepDeviceManager();
  bool StepReasItemManager();
  bool StepEvalManager();
  bool StepGuideManager();
  bool StepTabletManager();
  bool StepReportManager();
  bool StepScanningResources();
  bool StepMostRecentEditions();
  bool StepCustomizingUserInterface();
  bool StepManagerMenus();
  bool StepNetworkDisplay();
  bool StepInitializingProject();
  bool StepTimeSpanChanged();
  bool StepProjectActions();
  bool StepDefaultsBar();
  bool StepFinalizing();
  bool StepLookingForUpdate();
  bool StepToolManager();
  bool StepDesignAgent();
  bool StepUpdateAgent();
  bool StepDivisionManager();
  bool StepDepotAgent();
  bool StepCodeAgent();
  bool StepUpdateCheck();
  bool StepConfiguringDesktop();
  bool StepToolPanes();
  // The manager's shipped tables are put in place where missing and its database connected;
  // false after the critical error.
  bool OpenLocalDatabase(TLocalProxyManager* AManager, const QString& ASplashText,
                         const QString& AConnectText);
  // A new user database got the example's records: its files and settings follow.
  bool ExampleInstalled() const;
  void InstallExampleFiles(const QList<QPair<QString, QString>>& AFiles);
  // Shows the lines as the critical error, prints them on stderr and closes the window.
  void CriticalErrorExit(const QStringList& ALines);
  // Takes the data folder's lock file; false after the critical error when another running
  // program holds it.
  bool LockDataFolder();

  struct TPane {
    QWidget* Panel{nullptr};
    QWidget* Splitter{nullptr};
    QAction* Action{nullptr};
    int Size{0};
    int Tag{0};
  };
  TPane& Pane(TToolPane APane);
  const TPane& Pane(TToolPane APane) const;

  QStringList FArguments;
  QString FHelpFile;
  QStringList FStartUpSteps;
  QStringList FSkippedSteps;
  bool FCriticalError{false};
  bool FStartedUp{false};
  bool FClosed{false};
  bool FExiting{false};
  bool FExitConfirmed{false};
  bool FNavigatorLoading{false};
  // During the start-up the commands' enabling is refreshed once, at its "Project Actions" step:
  // what asks for it before only notes that it is due.
  bool FActionsRefreshHeld{false};
  bool FActionsRefreshDue{false};
  // Held while the program runs, so that a second program on the same data folder does not
  // overwrite what this one saves.
  std::unique_ptr<QLockFile> FDataFolderLock;
  // Writes the start-up sound into a fresh data folder beside the database steps; joined before
  // the time agent that plays it is made (and at the latest as the window goes, before the lock).
  TLaterWork FStartupSoundWriter;
  // Where the example's resource file goes on a first start, once its resource is made.
  QString FExampleResourceFolder;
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
  TMainActionList* FActions{nullptr};
  QMenuBar* FMenuBar{nullptr};
  QWidget* FNavigatorBox{nullptr};
  QWidget* FPanelNavigator{nullptr};
  QWidget* FPanelToolbarDefaults{nullptr};
  QWidget* FPanelToolbarTimeNavigator{nullptr};
  QList<QRadioButton*> FRadioButtons[3];
  QLabel* FLabelFirstPeriod{nullptr};
  QLabel* FLabelLastPeriod{nullptr};
  QToolButton* FSpeedButtonTimeSpan{nullptr};
  QComboBox* FComboBoxTime{nullptr};
  TTimeTrackBar* FTrackBarTime{nullptr};
  QWidget* FPanelDesktop{nullptr};
  QWidget* FPanelToolsLeft{nullptr};
  QWidget* FPanelToolsRight{nullptr};
  QWidget* FPanelToolsBottom{nullptr};
  TPane FPanes[3];
  QWidget* FPanelStatus{nullptr};
  QLabel* FPanelStatusHint{nullptr};
  QFrame* FPanelStatusMessages{nullptr};
  QLabel* FLabelStatusMessages{nullptr};
  // The width of the counts' text when the status row was last fitted.
  int FFittedCountsWidth{-1};
  // The texts the status row is fitted to, measured again only in another font or wording.
  TKeptTextWidth FCountsTextWidth;
  TKeptTextWidth FUpdateTextWidth;
  TKeptTextWidth FOfflineTextWidth;
  TKeptTextWidth FOnlineTextWidth;
  bool FCountsFitQueued{false};
  int FCountsDone{0};
  int FCountsOpen{0};
  quint64 FCountsMeasured{0};
  QFrame* FPanelDiagnosis{nullptr};
  TALed* FALedInfos{nullptr};
  QFrame* FPanelStatusNetwork{nullptr};
  QFrame* FPanelNetworkConnection{nullptr};
  QFrame* FPanelNetworkUser{nullptr};
  QFrame* FPanelStatusUpdate{nullptr};
  THyperlinkPanel* FUpdateDisplay{nullptr};
  THyperlinkPanel* FNetworkConnectionDisplay{nullptr};
  THyperlinkPanel* FNetworkUserDisplay{nullptr};
};
