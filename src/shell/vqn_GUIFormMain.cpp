#include "vqn_GUIFormMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "all_Files.h"
#include "all_Text.h"
#include "vqn_Agents_Proxy.h"
#include "vqn_Applications.h"
#include "vqn_Classes.h"
#include "vqn_Containers.h"
#include "vqn_FormModalDialog.h"
#include "vqn_FormProgress.h"
#include "vqn_GUIActionHost.h"
#include "vqn_GUIAgentWindowFactory.h"
#include "vqn_GUIFonts.h"
#include "vqn_GUIFormInfo.h"
#include "vqn_GUIFormSystemAgent.h"
#include "vqn_GUIFormUser.h"
#include "vqn_Infos.h"
#include "vqn_LocalProxyManager.h"
#include "vqn_MessageIDs.h"
#include "vqn_Messages.h"
#include "vqn_ModalDialog.h"
#include "vqn_Progress.h"
#include "vqn_RemoteProxyManager.h"
#include "vqn_Services.h"
#include "vqn_SystemAgent.h"
#include "vqn_TimeAgent.h"
#include "vqn_UserAgent.h"
#include "vqn_Variables.h"

namespace {

QPointer<TGUIFormMain>& Current() {
  static QPointer<TGUIFormMain> current;
  return current;
}

QWidget* MakePanel(QWidget* AParent, const QString& AName) {
  auto* panel = new QWidget(AParent);
  panel->setObjectName(AName);
  return panel;
}

} // namespace

TGUIFormMain::TGUIFormMain(const QStringList& AArguments, QWidget* AOwner)
    : TGUIForm(AOwner), FArguments(AArguments) {
  Current() = this;
  SetIdentity(QStringLiteral("TGUIFormMain"));
  setWindowTitle(QStringLiteral("PEMLA"));
  SetHelpContext(1000000);

  // What windows, dialogs and progress reach the window system through; freed in reverse.
  Services().MainWindow = this;
  FWindowFactory = std::make_unique<TGUIAgentWindowFactory>();
  FWindowFactory->RegisterWindow(&TGUIFormSystemAgent::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormUser::MakeWindow);
  Services().AgentWindowFactory = FWindowFactory.get();
  FStores = std::make_unique<TStoreDirectory>();
  Services().Stores = FStores.get();
  FDialogPresenter = std::make_unique<TFormModalDialogPresenter>(this);
  Services().DialogPresenter = FDialogPresenter.get();
  FExcelShow = std::make_unique<TExcelApplicationShow>(this);
  FExcelWork = std::make_unique<TExcelApplicationWork>();
  Services().SpreadsheetViewer = FExcelShow.get();
  FProgressWindow = new TFormProgress(this);
  Progress().SetGUI(FProgressWindow.data());
  // No progress windows until the splash has gone.
  Progress().SetEnabled(false);

  FMenuBar = new QMenuBar(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(FMenuBar);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  FPanelToolsLeft = MakePanel(this, QStringLiteral("PanelToolsLeft"));
  FPanelDesktop = MakePanel(this, QStringLiteral("PanelDesktop"));
  FPanelDesktop->setAutoFillBackground(true);
  QPalette desktop = FPanelDesktop->palette();
  desktop.setColor(QPalette::Window, QColor(128, 128, 128));
  FPanelDesktop->setPalette(desktop);
  FPanelToolsRight = MakePanel(this, QStringLiteral("PanelToolsRight"));
  FPanelToolsBottom = MakePanel(this, QStringLiteral("PanelToolsBottom"));
  // The tool manager shows the panes that hold tools.
  for (QWidget* pane : {FPanelToolsLeft, FPanelToolsRight, FPanelToolsBottom})
    pane->hide();
  middle->addWidget(FPanelToolsLeft);
  middle->addWidget(FPanelDesktop, 1);
  middle->addWidget(FPanelToolsRight);
  layout->addLayout(middle, 1);
  layout->addWidget(FPanelToolsBottom);
  BuildMenus();

  // The splash: the about window, shown at once and painted before the start-up begins.
  FSplash = MakeGUIForm<TGUIFormInfo>(this);
  FSplash->show();
  FSplash->raise();
  FSplash->repaint();

  QFont global = GlobalFont();
  CopyFontAttributes(font(), global);
  global.setFamily(QStringLiteral("Tahoma"));
  global.setPointSize(9);
  GlobalFont() = global;

  FHelpFile = TSystemAgent::ApplicationPath() + QStringLiteral("pemla.chm");
  if (!QFileInfo(FHelpFile).isFile())
    Informer()->NotifyFailed(QStringLiteral("Help file not found: ") + FHelpFile);

  GUIFormatText().SetMaxIntegerDigits(5);
  GUIFormatText().SetFixDecimalDigits(2);
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
    QFont own = font();
    own.setFamily(QStringLiteral("Tahoma"));
    setFont(own);
  }
  // Without a window manager the maximized state alone leaves the window at its small default.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(screen->availableGeometry());
  setWindowState(Qt::WindowMaximized);
}

TGUIFormMain::~TGUIFormMain() {
  FormClose();
  delete FSplash.data();
  ReleaseServices();
  // The working object goes first, then the viewing one with its windows.
  FExcelWork.reset();
  FExcelShow.reset();
  if (Current() == this) Current() = nullptr;
}

TGUIFormMain* TGUIFormMain::Instance() {
  return Current().data();
}

TGUIFormInfo* TGUIFormMain::Splash() const {
  return FSplash.data();
}

void TGUIFormMain::ReleaseServices() {
  if (Progress().GUI() == FProgressWindow.data()) Progress().SetGUI(nullptr);
  if (Services().DialogPresenter == FDialogPresenter.get()) Services().DialogPresenter = nullptr;
  if (Services().SpreadsheetViewer == FExcelShow.get()) Services().SpreadsheetViewer = nullptr;
  if (Services().AgentWindowFactory == FWindowFactory.get())
    Services().AgentWindowFactory = nullptr;
  if (Services().MainWindow == this) Services().MainWindow = nullptr;
  if (Services().Stores == FStores.get()) Services().Stores = nullptr;
}

// ---- menus ----

QAction* TGUIFormMain::AddAction(QMenu* AMenu, const QString& ACaption, const QString& AHint) {
  QAction* action = AMenu->addAction(ACaption);
  if (!AHint.isEmpty()) {
    action->setStatusTip(AHint);
    action->setToolTip(AHint);
  }
  return action;
}

void TGUIFormMain::BuildMenus() {
  QMenu* file = FMenuBar->addMenu(QStringLiteral("&File"));
  FActionExit = AddAction(file, QStringLiteral("&Exit"), QStringLiteral("Exit PEMLA"));
  connect(FActionExit, &QAction::triggered, this, &QWidget::close);

  // The tables of each database, listed by table type (the tag of the menu's own item).
  QMenu* metadata = FMenuBar->addMenu(QStringLiteral("&Metadata"));
  FMenuSystemMetadata = metadata->addMenu(QStringLiteral("&System-defined"));
  FMenuSystemMetadata->menuAction()->setStatusTip(QStringLiteral("Show metadata defined by system"));
  SetActionTag(FMenuSystemMetadata->menuAction(), 0);
  FMenuUserMetadata = metadata->addMenu(QStringLiteral("&User-defined"));
  FMenuUserMetadata->menuAction()->setStatusTip(QStringLiteral("Show metadata defined by user"));
  SetActionTag(FMenuUserMetadata->menuAction(), 2);
  for (QMenu* menu : {FMenuSystemMetadata, FMenuUserMetadata})
    menu->setEnabled(false);
  metadata->addSeparator();
  FActionSaveMetadata = AddAction(metadata, QStringLiteral("S&ave"), QStringLiteral("Save Metadata"));
  FActionSaveMetadata->setEnabled(false);
  connect(FActionSaveMetadata, &QAction::triggered, this,
          [this] { SendToLocalManagers(msgSaveMetadata); });
  FActionBackupMetadata = AddAction(metadata, QStringLiteral("&Backup"));
  connect(FActionBackupMetadata, &QAction::triggered, this,
          [this] { SendToLocalManagers(msgBackupDatabase); });

  QMenu* options = FMenuBar->addMenu(QStringLiteral("Optio&ns"));
  QMenu* numbers = options->addMenu(QStringLiteral("&Numbers"));
  FMenuDecimalDigits = numbers->addMenu(QStringLiteral("&Decimal Digits"));
  FMenuIntegerDigits = numbers->addMenu(QStringLiteral("&Integer Digits"));
  numbers->addSeparator();
  FMenuDecimalSeparator = numbers->addMenu(QStringLiteral("D&ecimal Separator"));
  QMenu* fonts = options->addMenu(QStringLiteral("&Font"));
  FActionFonts[0] = AddAction(fonts, QStringLiteral("&Standard"));
  FActionFonts[1] = AddAction(fonts, QStringLiteral("&Presentation"));
  fonts->addSeparator();
  FActionFonts[2] = AddAction(fonts, QStringLiteral("&Customize"));
  for (int tag = 0; tag < 3; ++tag)
    connect(FActionFonts[tag], &QAction::triggered, this,
            [this, tag] { SendToSystemAgent(msgFontChanged, tag); });
  options->addSeparator();
  FMenuLanguage = options->addMenu(QStringLiteral("&Language"));
  options->addSeparator();
  FActionSaveUserInterface =
      AddAction(options, QStringLiteral("S&ave User Interface"),
                QStringLiteral(
                    "Safe desktop settings, language, font, and visibility/state of administrative "
                    "components (themes, models, resources etc.)"));
  connect(FActionSaveUserInterface, &QAction::triggered, this,
          [this] { SendToSystemAgent(msgSaveUserInterface); });
  options->addSeparator();
  FActionShowSystemAgent = AddAction(options, QStringLiteral("&Configuration"));
  connect(FActionShowSystemAgent, &QAction::triggered, this,
          [this] { SendToSystemAgent(msgShowAgent); });
  // The system agent fills these when it is finalized; until then they stay empty and disabled.
  for (QMenu* menu : {FMenuDecimalDigits, FMenuIntegerDigits, FMenuDecimalSeparator, FMenuLanguage})
    menu->setEnabled(false);

  QMenu* exchange = FMenuBar->addMenu(QStringLiteral("&Exchange"));
  FActionChangeNetworkConnection = AddAction(exchange, QStringLiteral("&Work Online"));
  connect(FActionChangeNetworkConnection, &QAction::triggered, this,
          &TGUIFormMain::ChangeNetworkConnection);
  FActionLogin = AddAction(exchange, QStringLiteral("&Login"));
  connect(FActionLogin, &QAction::triggered, this, [this] { SendToUserAgent(msgLogin); });
  FActionLogout = AddAction(exchange, QStringLiteral("Log&out"));
  connect(FActionLogout, &QAction::triggered, this, [this] { SendToUserAgent(msgLogout); });
  exchange->addSeparator();
  FActionNewAccount = AddAction(exchange, QStringLiteral("&New Account"));
  connect(FActionNewAccount, &QAction::triggered, this, [this] { SendToUserAgent(msgNewAccount); });
  FActionModifyAccount = AddAction(exchange, QStringLiteral("Mo&dify Account"));
  connect(FActionModifyAccount, &QAction::triggered, this,
          [this] { SendToUserAgent(msgShowAgent); });
  exchange->addSeparator();
  FActionRemoteSnapshot = AddAction(exchange, QStringLiteral("&Remote Snapshot"));
  connect(FActionRemoteSnapshot, &QAction::triggered, this, [this] {
    if (FRemoteProxyManager) Messenger()->Send(msgRefresh, FRemoteProxyManager.data());
  });
  // The server's tables follow the local ones; the administrator's command until the store
  // managers have windows of their own.
  FActionUpdateRemoteDefinitions =
      AddAction(exchange, QStringLiteral("&Update Remote Table Definitions"),
                QStringLiteral("Create or alter remote table definition"));
  connect(FActionUpdateRemoteDefinitions, &QAction::triggered, this, [this] {
    if (FRemoteProxyManager)
      Messenger()->Send(msgUpdateTableDefinitions, FRemoteProxyManager.data());
  });
  UpdateNetworkActions();

  QMenu* help = FMenuBar->addMenu(QStringLiteral("&Help"));
  FActionOfflineHelp = AddAction(help, QStringLiteral("&Offline Help"));
  FActionOfflineHelp->setShortcut(QKeySequence(Qt::Key_F1));
  connect(FActionOfflineHelp, &QAction::triggered, this, &TGUIFormMain::OfflineHelp);
  help->addSeparator();
  FActionBackupApplication = AddAction(help, QStringLiteral("&Backup Application"));
  connect(FActionBackupApplication, &QAction::triggered, this,
          [this] { SendToSystemAgent(msgBackupApplication); });
  help->addSeparator();
  FActionInfo = AddAction(help, QStringLiteral("I&nfo"));
  connect(FActionInfo, &QAction::triggered, this, &TGUIFormMain::ShowInfo);
  addActions({FActionOfflineHelp});
}

QAction* TGUIFormMain::ActionFont(int ATag) const {
  return ATag >= 0 && ATag < 3 ? FActionFonts[ATag] : nullptr;
}

void TGUIFormMain::SendToSystemAgent(qint32 AMessageID, qint32 AOption1) {
  // Without the system agent the command has no addressee and sends nothing.
  if (FSystemAgent) Messenger()->Send(AMessageID, FSystemAgent, AOption1);
}

void TGUIFormMain::SendToUserAgent(qint32 AMessageID) {
  if (FUserAgent) Messenger()->Send(AMessageID, FUserAgent.data());
}

void TGUIFormMain::SendToLocalManagers(qint32 AMessageID) {
  if (FSystemProxyManager) Messenger()->Send(AMessageID, FSystemProxyManager.data());
  if (FUserProxyManager) Messenger()->Send(AMessageID, FUserProxyManager.data());
}

void TGUIFormMain::ChangeNetworkConnection() {
  const int tag = ActionTag(FActionChangeNetworkConnection);
  if (tag == 1) {
    TModalDialog& dialog = ModalDialog();
    dialog.SetDefaults();
    dialog.Text().Add(QStringLiteral("Connection to remote server may take up to 30 seconds."));
    dialog.Text().Add(QStringLiteral("During this time PEMLA will not respond to any other actions."));
    dialog.Text().Add(QStringLiteral("Connect anyway?"));
    dialog.TextYes().Clear();
    dialog.TextYes().Add(QStringLiteral("Yes, no problem, I'll wait."));
    dialog.TextNo().Clear();
    dialog.TextNo().Add(QStringLiteral("No, abort connection process."));
    if (!dialog.Yes(QStringLiteral("Remote Connection"))) return;
  }
  SendToSystemAgent(msgChangeNetworkConnection, tag);
  UpdateNetworkActions();
}

void TGUIFormMain::UpdateNetworkActions() {
  const bool online = FSystemAgent && FSystemAgent->GetOnline();
  SetActionTag(FActionChangeNetworkConnection, online ? 0 : 1);
  FActionChangeNetworkConnection->setText(online ? QStringLiteral("&Work Offline")
                                                 : QStringLiteral("&Work Online"));
  const QString hint = online ? QStringLiteral("Disconnect from remote server")
                              : QStringLiteral("Connect to remote server");
  FActionChangeNetworkConnection->setStatusTip(hint);
  FActionChangeNetworkConnection->setToolTip(hint);
  FActionRemoteSnapshot->setEnabled(online);
  const IUserAgent* user = Services().UserAgent;
  FActionUpdateRemoteDefinitions->setVisible(user && user->GetIsSysAdmin());
  FActionUpdateRemoteDefinitions->setEnabled(FRemoteProxyManager && FRemoteProxyManager->Connected());
}

void TGUIFormMain::UpdateSaveMetadata() {
  FActionSaveMetadata->setEnabled((FSystemProxyManager && FSystemProxyManager->HasModifiedProxies()) ||
                                  (FUserProxyManager && FUserProxyManager->HasModifiedProxies()));
}

void TGUIFormMain::ShowInfo() {
  QPointer<TGUIFormInfo> info = MakeGUIForm<TGUIFormInfo>(this);
  info->ShowModal();
  delete info.data();
}

void TGUIFormMain::OfflineHelp() {
  if (QFileInfo(FHelpFile).isFile()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(FHelpFile));
    return;
  }
  ModalDialog().Inform(QStringLiteral("Help"), QStringLiteral("No help file is installed (") +
                                                   FHelpFile + QLatin1Char(')'));
}

// ---- messages ----

void TGUIFormMain::MessageHandler(TAgentMessage& AMessage) {
  if (AMessage.ID == msgStatusText) {
    // Progress lines reach the splash while it lives and are dropped afterwards.
    if (FSplash) Messenger()->Forward(AMessage, FSplash.data());
    return;
  }
  switch (AMessage.ID) {
  case msgMainSettingsChanged:
  case msgConnectionChanged:
  case msgUserChanged:
  case msgUserProfileChanged:
    UpdateNetworkActions();
    break;
  case msgModifiedChanged:
    UpdateSaveMetadata();
    break;
  default:
    break;
  }
  TGUIForm::MessageHandler(AMessage);
}

QRect TGUIFormMain::GUIDesktopRect() const {
  if (!FPanelDesktop) return {};
  return QRect(FPanelDesktop->mapToGlobal(QPoint(0, 0)), FPanelDesktop->size());
}

QIcon TGUIFormMain::WindowImage(int AIconIndex) const {
  Q_UNUSED(AIconIndex)
  return windowIcon();
}

// ---- show and start-up ----

QString TGUIFormMain::CommandLineProjectFile(const QStringList& AArguments,
                                             const QString& AProgramFolder) {
  if (AArguments.isEmpty()) return {};
  const QString name = AArguments.first();
  if (QFileInfo(name).fileName() == name) return QDir(AProgramFolder).filePath(name);
  return name;
}

void TGUIFormMain::DoShow() {
  TGUIForm::DoShow();
  if (FStartedUp) return;
  FStartedUp = true;
  const QScreen* screen = this->screen();
  const QSize size = screen ? screen->size() : QSize(1280, 1024);
  FPanelToolsLeft->setFixedWidth(size.width() / 5);
  FPanelToolsRight->setFixedWidth(size.width() / 5);
  FPanelToolsBottom->setFixedHeight(qMin(size.height() / 5, 200));

  const bool started = RunStartUp();
  if (FSplash) {
    FSplash->close();
    delete FSplash.data();
  }
  Progress().SetEnabled(true);
  if (!started) {
    // Closing inside the show event would leave the window half shown; close right after it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  const QString project = CommandLineProjectFile(FArguments, TSystemAgent::ApplicationFolder());
  if (!project.isEmpty())
    if (auto* projects = dynamic_cast<QObject*>(Services().ProjectManager))
      Messenger()->Send(msgOpenProject, projects, 0, 0, project);
}

void TGUIFormMain::SplashText(const QString& AText, qint32 AOption1, qint32 AOption2) {
  if (FSplash) Messenger()->Send(msgStatusText, FSplash.data(), AOption1, AOption2, AText);
}

bool TGUIFormMain::RunStartUp() {
  struct TStartUpStep {
    const char* Name;
    bool (TGUIFormMain::*Run)();
  };
  // The start-up in its fixed order. A step without a function belongs to a manager or agent
  // that does not exist yet: it is passed over until that is built and its step written here.
  static const TStartUpStep steps[] = {
      {"Initializing", &TGUIFormMain::StepInitializing},
      {"Agent Container", &TGUIFormMain::StepAgentContainer},
      {"System Agent", &TGUIFormMain::StepSystemAgent},
      {"Main Window Font", &TGUIFormMain::StepMainWindowFont},
      {"User Agent", &TGUIFormMain::StepUserAgent},
      {"System Proxy Manager", &TGUIFormMain::StepSystemDatabase},
      {"User Proxy Manager", &TGUIFormMain::StepUserDatabase},
      {"User Database Version", &TGUIFormMain::StepUserDatabaseVersion},
      {"Remote Proxy Manager", &TGUIFormMain::StepRemoteDatabase},
      {"Division Manager", nullptr},
      {"Creating system agents", &TGUIFormMain::StepCreatingSystemAgents},
      {"System Agent Menus", &TGUIFormMain::StepSystemAgentMenus},
      {"Defaults Tool", nullptr},
      {"Time Agent", &TGUIFormMain::StepTimeAgent},
      {"Reasoning Item Manager", nullptr},
      {"Reasoning Link Manager", nullptr},
      {"Evaluation Manager", nullptr},
      {"Resource Manager", nullptr},
      {"Provider Manager", nullptr},
      {"Project Group Manager", nullptr},
      {"Project Manager", nullptr},
      {"Data Item Manager", nullptr},
      {"Theme Manager", nullptr},
      {"Data Link Manager", nullptr},
      {"Model Manager", nullptr},
      {"Macro Manager", nullptr},
      {"Device Manager", nullptr},
      {"Tablet Manager", nullptr},
      {"Report Manager", nullptr},
      {"Code Agent", nullptr},
      {"Depot Agent", nullptr},
      {"Guide Manager", nullptr},
      {"Tool Manager", nullptr},
      {"Design Agent", nullptr},
      {"Update Agent", nullptr},
      {"Scanning resources", &TGUIFormMain::StepScanningResources},
      {"Most Recent Editions", &TGUIFormMain::StepMostRecentEditions},
      {"Customizing user interface", &TGUIFormMain::StepCustomizingUserInterface},
      {"Manager Menus", nullptr},
      {"Network Display", nullptr},
      {"Initializing project", &TGUIFormMain::StepInitializingProject},
      {"Time Span Changed", &TGUIFormMain::StepTimeSpanChanged},
      {"Project Actions", nullptr},
      {"Defaults Bar", nullptr},
      {"Finalizing", &TGUIFormMain::StepFinalizing},
      {"Looking for program update", &TGUIFormMain::StepLookingForUpdate},
      {"Update Check", nullptr},
      {"Configuring desktop", &TGUIFormMain::StepConfiguringDesktop},
      {"Tool Panes", nullptr},
  };
  FStartUpSteps.clear();
  FSkippedSteps.clear();
  for (const TStartUpStep& step : steps) {
    const QString name = QString::fromLatin1(step.Name);
    if (!step.Run) {
      FSkippedSteps << name;
      continue;
    }
    FStartUpSteps << name;
    if (!(this->*step.Run)()) return false;
  }
  return true;
}

bool TGUIFormMain::StepInitializing() {
  SplashText(QStringLiteral("Initializing ..."), 0, 24);
  return true;
}

bool TGUIFormMain::StepAgentContainer() {
  FAgentContainer = std::make_unique<TAgentContainer>(this);
  MessageCenter().SetDirectory(FAgentContainer.get());
  return true;
}

bool TGUIFormMain::StepSystemAgent() {
  FSystemAgent = TSystemAgent::Create(FAgentContainer.get());
  return true;
}

bool TGUIFormMain::StepMainWindowFont() {
  QFont own = font();
  CopyFontAttributes(GlobalFont(), own);
  setFont(DesktopFont(own));
  return true;
}

bool TGUIFormMain::StepUserAgent() {
  FUserAgent = MakeAgent<TUserAgent>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::OpenLocalDatabase(TLocalProxyManager* AManager, const QString& ASplashText,
                                     const QString& AConnectText) {
  // Only the database folders and their tables stop the start; the system agent reports the
  // other folders. A new installation starts with the shipped tables; existing tables stay as
  // they are.
  const QString folder = AManager->DatabaseFolder();
  QString problem;
  if (MakeFolder(folder, &problem, true)) {
    problem = AManager->InstallShippedTables();
    if (problem.isEmpty()) AManager->Connect();
    if (problem.isEmpty() && !AManager->Connected()) problem = AManager->ConnectionError();
    // A damaged table file is kept as it is; the program would run without its records.
    if (const QStringList damaged = problem.isEmpty() ? AManager->UnreadableTables() : QStringList();
        !damaged.isEmpty())
      problem = QStringLiteral("Table files that cannot be read: ") +
                damaged.join(QStringLiteral("; "));
    if (problem.isEmpty()) return true;
  }
  SplashText(ASplashText, 1, 1);
  CriticalErrorExit({AConnectText, AManager->DatabaseCaption(), folder, problem,
                     QStringLiteral("PEMLA must shut down."),
                     QStringLiteral("The environment variable PEMLA_HOME selects another data "
                                    "folder (now ") +
                         TSystemAgent::DataFolder() + QStringLiteral(").")});
  return false;
}

bool TGUIFormMain::StepSystemDatabase() {
  FSystemProxyManager = MakeAgent<TSystemProxyManager>({.Owner = FAgentContainer.get()});
  FSystemProxyManager->GUIComponentsShow()->AddControl(
      std::make_unique<TMenuActionHost>(FMenuSystemMetadata));
  return OpenLocalDatabase(FSystemProxyManager, QStringLiteral("System database not found ... closing PEMLA"),
                           QStringLiteral("Unable to connect with system database:"));
}

bool TGUIFormMain::StepUserDatabase() {
  FUserProxyManager = MakeAgent<TUserProxyManager>({.Owner = FAgentContainer.get()});
  FUserProxyManager->GUIComponentsShow()->AddControl(
      std::make_unique<TMenuActionHost>(FMenuUserMetadata));
  return OpenLocalDatabase(FUserProxyManager, QStringLiteral("User database not found ... closing PEMLA"),
                           QStringLiteral("Unable to connect with user database:"));
}

bool TGUIFormMain::StepUserDatabaseVersion() {
  const QString error = FUserProxyManager->UpdateVersion();
  if (error.isEmpty()) return true;
  CriticalErrorExit({QStringLiteral("Unable to update local user database."),
                     QStringLiteral("Error: ") + error, QStringLiteral("PEMLA must shut down."),
                     QStringLiteral("Please contact the PEMLA support team.")});
  return false;
}

bool TGUIFormMain::StepRemoteDatabase() {
  // Being offline is an ordinary state: a failed connection does not stop the start.
  FRemoteProxyManager = MakeAgent<TRemoteProxyManager>({.Owner = FAgentContainer.get()});
  FRemoteProxyManager->Connect();
  UpdateNetworkActions();
  return true;
}

void TGUIFormMain::CriticalErrorExit(const QStringList& ALines) {
  FCriticalError = true;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  for (const QString& line : ALines)
    dialog.Text().Add(line);
  dialog.Inform(QStringLiteral("Critical Error"));
  FormClose();
}

bool TGUIFormMain::StepCreatingSystemAgents() {
  SplashText(QStringLiteral("Creating system agents ..."));
  return true;
}

bool TGUIFormMain::StepSystemAgentMenus() {
  FSystemAgent->GUIComponentsDecimalDigits()->AddControl(
      std::make_unique<TMenuActionHost>(FMenuDecimalDigits));
  FSystemAgent->GUIComponentsIntegerDigits()->AddControl(
      std::make_unique<TMenuActionHost>(FMenuIntegerDigits));
  FSystemAgent->GUIComponentsDecimalSeparator()->AddControl(
      std::make_unique<TMenuActionHost>(FMenuDecimalSeparator));
  FSystemAgent->GUIComponentsLanguage()->AddControl(
      std::make_unique<TMenuActionHost>(FMenuLanguage));
  FSystemAgent->Finalize();
  return true;
}

bool TGUIFormMain::StepTimeAgent() {
  MakeAgent<TTimeAgent>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepScanningResources() {
  SplashText(QStringLiteral("Scanning resources ..."));
  return true;
}

bool TGUIFormMain::StepMostRecentEditions() {
  // A project named on the command line is opened after the start-up instead.
  if (!FArguments.isEmpty()) return true;
  const IProjectManager* projects = Services().ProjectManager;
  if (auto* first = projects ? dynamic_cast<QObject*>(projects->ProjectAgent(0)) : nullptr)
    Messenger()->Send(msgUseMostRecentEditions, first);
  return true;
}

bool TGUIFormMain::StepCustomizingUserInterface() {
  SplashText(QStringLiteral("Customizing user interface ..."));
  return true;
}

bool TGUIFormMain::StepInitializingProject() {
  SplashText(QStringLiteral("Initializing project ..."));
  return true;
}

bool TGUIFormMain::StepTimeSpanChanged() {
  Messenger()->Send(msgTimeSpanChanged, this);
  return true;
}

bool TGUIFormMain::StepFinalizing() {
  SplashText(QStringLiteral("Finalizing ..."));
  FAgentContainer->Finalize();
  return true;
}

bool TGUIFormMain::StepLookingForUpdate() {
  SplashText(QStringLiteral("Looking for program update ..."));
  return true;
}

bool TGUIFormMain::StepConfiguringDesktop() {
  SplashText(QStringLiteral("Configuring desktop ..."));
  return true;
}

// ---- close ----

void TGUIFormMain::closeEvent(QCloseEvent* AEvent) {
  FormClose();
  TGUIForm::closeEvent(AEvent);
}

void TGUIFormMain::FormClose() {
  if (FClosed) return;
  FClosed = true;
  ApplicationClosing = true;
  if (FSystemAgent && !FCriticalError) Messenger()->Send(msgSaveUserInterface, FSystemAgent);
  if (FUserAgent && !FCriticalError) Messenger()->Send(msgSaveAgent, FUserAgent.data());
  // Agents and their windows go before the registry entries they use.
  FSystemAgent = nullptr;
  if (MessageCenter().Directory() == FAgentContainer.get()) MessageCenter().SetDirectory(nullptr);
  FAgentContainer.reset();
}
