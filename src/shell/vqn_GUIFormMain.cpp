#include "shell/vqn_GUIFormMain.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/devices/vqn_GUIFormCorrelDevice.h"
#include "analysis/devices/vqn_GUIFormDeviceAgent.h"
#include "analysis/devices/vqn_GUIFormPrismDevice.h"
#include "analysis/devices/vqn_GUIFormSplitterDevice.h"
#include "analysis/devices/vqn_GUIFormTabletAgent.h"
#include "analysis/devices/vqn_TabletManager.h"
#include "analysis/equations/vqn_EquationLink.h"
#include "analysis/equations/vqn_GUIFormEquationLink.h"
#include "analysis/guides/vqn_EvalAgents.h"
#include "analysis/guides/vqn_GUIFormEvalAgents.h"
#include "analysis/guides/vqn_GUIFormReasItem.h"
#include "analysis/guides/vqn_GuideManager.h"
#include "analysis/guides/vqn_ReasItem.h"
#include "analysis/macros/vqn_GUIFormMacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "analysis/models/vqn_GUIFormModelAgent.h"
#include "analysis/models/vqn_GUIFormModelManager.h"
#include "analysis/models/vqn_GUITemplateConfirmation.h"
#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "analysis/reports/vqn_GUIFormReportAgent.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "analysis/vqn_Applications.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Multimedia.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/links/vqn_GUIFormAbstractLinkAgent.h"
#include "data/links/vqn_GUIFormLinkAgent.h"
#include "data/links/vqn_GUIFormLinkManager.h"
#include "data/links/vqn_LinkManager.h"
#include "data/projects/vqn_GUIFormProjectAgent.h"
#include "data/projects/vqn_GUIFormProjectGroupAgent.h"
#include "data/projects/vqn_GUIFormProjectGroupManager.h"
#include "data/projects/vqn_GUIFormProjectManager.h"
#include "data/projects/vqn_ProjectGroupManager.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/providers/vqn_GUIFormBbkProvider.h"
#include "data/providers/vqn_GUIFormIfoProvider.h"
#include "data/providers/vqn_GUIFormProviderAgent.h"
#include "data/providers/vqn_GUIFormProviderManager.h"
#include "data/providers/vqn_GUIFormZAVProvider.h"
#include "data/providers/vqn_ProviderManager.h"
#include "data/resources/vqn_GUIFormResourceAgent.h"
#include "data/resources/vqn_GUIFormResourceManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_GUIFormThemeAgent.h"
#include "data/themes/vqn_ThemeManager.h"
#include "gui/dialogs/vqn_FormModalDialog.h"
#include "gui/dialogs/vqn_FormProgress.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "gui/forms/vqn_GUIFormPages.h"
#include "gui/support/ALed.h"
#include "gui/support/vqn_GUIActionHost.h"
#include "gui/support/vqn_GUIClasses.h"
#include "gui/support/vqn_GUIFonts.h"
#include "shell/vqn_DefaultTool.h"
#include "shell/vqn_GUIFormInfo.h"
#include "shell/vqn_GUIFormMain_Actions.h"
#include "shell/vqn_ToolManager.h"
#include "storage/admin/vqn_CodeAgent.h"
#include "storage/admin/vqn_DepotAgent.h"
#include "storage/admin/vqn_DivisionManager.h"
#include "storage/admin/vqn_GUIFormCodeAgent.h"
#include "storage/admin/vqn_GUIFormDepotAgent.h"
#include "storage/admin/vqn_GUIFormDivisionAgent.h"
#include "storage/builders/vqn_DesignAgent.h"
#include "storage/builders/vqn_GUIFormBuilder.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/update/vqn_UpdateAgent.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/vqn_GUIFormSystemAgent.h"
#include "storage/vqn_GUIFormUser.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_ProxyManager.h"
#include "storage/vqn_ShippedExample.h"
#include "storage/vqn_SystemAgent.h"
#include "storage/vqn_UserAgent.h"
#include "storage/windows/vqn_GUIFormProxy.h"
#include "storage/windows/vqn_GUIFormProxyManager.h"

using TTo = TMainAddressee;

namespace {

QPointer<TGUIFormMain>& FormMainCurrent() {
  static QPointer<TGUIFormMain> current;
  return current;
}

// A shown menu bar measures all its items again at every change of one of its actions, and the
// start-up changes many of them one by one. While this lives the bar takes the changes as one: it
// is told of the last when anything else reaches it (a paint, the mouse) and at the end. A bar of
// the platform's own menu is told of each, as it copies every action.
class TMenuBarChangesHeld : public QObject {
public:
  explicit TMenuBarChangesHeld(QMenuBar* ABar) : FBar(ABar) {
    if (FBar) FBar->installEventFilter(this);
  }
  ~TMenuBarChangesHeld() override {
    if (!FBar) return;
    FBar->removeEventFilter(this);
    Release();
  }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AWatched != FBar || FReleasing) return false;
    if (AEvent->type() == QEvent::ActionChanged && !FBar->isNativeMenuBar()) {
      FChanged = static_cast<QActionEvent*>(AEvent)->action();
      FPending = true;
      return true;
    }
    // An action coming or going has the bar lay out all its actions anyway.
    if (AEvent->type() == QEvent::ActionAdded || AEvent->type() == QEvent::ActionRemoved) {
      FPending = false;
      return false;
    }
    Release();
    return false;
  }

private:
  void Release() {
    if (!std::exchange(FPending, false)) return;
    // Any action of the bar does: the bar lays out all of them.
    QAction* action = FChanged;
    if (!action) {
      const QList<QAction*> actions = FBar->actions();
      if (actions.isEmpty()) return;
      action = actions.constLast();
    }
    const QScopedValueRollback releasing(FReleasing, true);
    QActionEvent event(QEvent::ActionChanged, action);
    QCoreApplication::sendEvent(FBar, &event);
  }

  QPointer<QMenuBar> FBar;
  QPointer<QAction> FChanged;
  bool FPending{false};
  bool FReleasing{false};
};

// The last line of a critical error about the data folder.
QString DataFolderHint() {
  return QStringLiteral("The environment variable PEMLA_HOME selects another data folder (now ") +
         TSystemAgent::DataFolder() + QStringLiteral(").");
}

} // namespace

TGUIFormMain::TGUIFormMain(const QStringList& AArguments, QWidget* AOwner)
    : TGUIForm(AOwner), FArguments(AArguments) {
  FormMainCurrent() = this;
  SetIdentity(QStringLiteral("TGUIFormMain"));
  setWindowTitle(QStringLiteral("PEMLA"));
  SetHelpContext(1000000);

  // What windows, dialogs and progress reach the window system through; freed in reverse.
  Services().MainWindow = this;
  FWindowFactory = std::make_unique<TGUIAgentWindowFactory>();
  FWindowFactory->RegisterWindow(&TGUIFormSystemAgent::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormUser::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormProxy::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormProxyManager::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormBuilder::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormDivisionAgent::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormDepotAgent::MakeWindow);
  FWindowFactory->RegisterWindow(&TGUIFormCodeAgent::MakeWindow);
  for (const auto maker :
       {&TGUIFormResourceAgent::MakeWindow,       &TGUIFormResourceManager::MakeWindow,
        &TGUIFormBbkProvider::MakeWindow,         &TGUIFormProviderAgent::MakeWindow,
        &TGUIFormIfoProvider::MakeWindow,         &TGUIFormZAVProvider::MakeWindow,
        &TGUIFormProviderManager::MakeWindow,     &TGUIFormProjectGroupAgent::MakeWindow,
        &TGUIFormProjectGroupManager::MakeWindow, &TGUIFormProjectAgent::MakeWindow,
        &TGUIFormProjectManager::MakeWindow,      &TGUIFormDataItem::MakeWindow,
        &TGUIFormAbstractLinkAgent::MakeWindow,   &TGUIFormLinkAgent::MakeWindow,
        &TGUIFormLinkManager::MakeWindow,         &TGUIFormThemeAgent::MakeWindow,
        &TGUIFormDeviceAgent::MakeWindow,         &TGUIFormCorrelDevice::MakeWindow,
        &TGUIFormPrismDevice::MakeWindow,         &TGUIFormSplitterDevice::MakeWindow,
        &TGUIFormTabletAgent::MakeWindow,         &TGUIFormReportAgent::MakeWindow,
        &TGUIFormTabularReport::MakeWindow,       &TGUIFormFreestyleReport::MakeWindow,
        &TGUIFormFreqLineReport::MakeWindow,      &TGUIFormReportManager::MakeWindow,
        &TGUIFormEquationLink::MakeWindow,        &TGUIFormModelAgent::MakeWindow,
        &TGUIFormModelManager::MakeWindow,        &TGUIFormReasItem::MakeWindow,
        &TGUIFormReasItemManager::MakeWindow,     &TGUIFormDataEval::MakeWindow,
        &TGUIFormEvalManager::MakeWindow,         &TGUIFormMacroAgent::MakeWindow})
    FWindowFactory->RegisterWindow(maker);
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

  BuildLayout();
  ConnectActions();
  // The hint line serves every window of the program (see eventFilter).
  QCoreApplication::instance()->installEventFilter(this);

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

  FALedInfos->SetFalseColor(Qt::white);
  InfoCenter().SetOnAfterChangeMaxInfoType(
      [this](int AInfoType) { InfoCenterMaxInfoTypeChanged(AInfoType); });

  // A missing help file is said when help is asked for, not at every start.
  FHelpFile = TSystemAgent::ApplicationPath() + QStringLiteral("pemla.chm");

  MessageCenter().OnPackageCounterChanged = [this](int ADone, int AQueued) {
    PackageCounterChanged(ADone, AQueued);
  };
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
  QCoreApplication::instance()->removeEventFilter(this);
  FormClose();
  delete FSplash.data();
  ReleaseServices();
  // The working object goes first, then the viewing one with its windows.
  if (TReportManager* reports = TReportManager::Instance()) reports->SetWorkingExcel(nullptr);
  FExcelWork.reset();
  FExcelShow.reset();
  if (FormMainCurrent() == this) FormMainCurrent() = nullptr;
}

TGUIFormMain* TGUIFormMain::Instance() {
  return FormMainCurrent().data();
}

void TGUIFormMain::SetUpApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("PEMLA"));
  // No display name: the window system would append it to every title, and the main window's
  // title names the program already.
}

TGUIFormInfo* TGUIFormMain::Splash() const {
  return FSplash.data();
}

void TGUIFormMain::ReleaseServices() {
  InfoCenter().SetOnAfterChangeMaxInfoType(nullptr);
  MessageCenter().OnPackageCounterChanged = nullptr;
  if (FExcelShow) FExcelShow->SetOnConnectedChanged(nullptr);
  if (Progress().GUI() == FProgressWindow.data()) Progress().SetGUI(nullptr);
  if (Services().DialogPresenter == FDialogPresenter.get()) Services().DialogPresenter = nullptr;
  if (Services().SpreadsheetViewer == FExcelShow.get()) Services().SpreadsheetViewer = nullptr;
  if (Services().AgentWindowFactory == FWindowFactory.get())
    Services().AgentWindowFactory = nullptr;
  if (Services().MainWindow == this) Services().MainWindow = nullptr;
  if (Services().Stores == FStores.get()) Services().Stores = nullptr;
  if (WaveOutput().Folder == TSystemAgent::DataFolder()) WaveOutput().Folder.clear();
}

// ---- commands ----

QAction* TGUIFormMain::Action(const QString& AName) const {
  return FActions ? FActions->Action(AName) : nullptr;
}

QMenu* TGUIFormMain::Menu(const QString& AName) const {
  return FActions ? FActions->Menu(AName) : nullptr;
}

void TGUIFormMain::ConnectActions() {
  FActions = new TMainActionList(FMenuBar, Messenger(), Informer(), this);
  connect(Action(QStringLiteral("ActionExit")), &QAction::triggered, this, [this] { Exit(); });
  connect(Action(QStringLiteral("ActionCloseExcelExit")), &QAction::triggered, this,
          [this] { CloseExcelExit(); });
  connect(Action(QStringLiteral("ActionShowNavigator")), &QAction::triggered, this,
          [this](bool AChecked) { FNavigatorBox->setVisible(AChecked); });
  const struct {
    const char* Name;
    TToolPane Pane;
  } panes[] = {{"ActionShowDesktopToolPaneLeft", TToolPane::Left},
               {"ActionShowDesktopToolPaneRight", TToolPane::Right},
               {"ActionShowDesktopToolPaneBottom", TToolPane::Bottom}};
  for (const auto& pane : panes) {
    QAction* action = Action(QString::fromLatin1(pane.Name));
    Pane(pane.Pane).Action = action;
    const TToolPane which = pane.Pane;
    connect(action, &QAction::triggered, this,
            [this, which](bool AChecked) { ShowToolPaneExecute(which, AChecked); });
  }
  connect(Action(QStringLiteral("ActionViewDevelop")), &QAction::triggered, FActions,
          &TMainActionList::UpdateActions);
  connect(Action(QStringLiteral("ActionOfflineHelp")), &QAction::triggered, this,
          &TGUIFormMain::OfflineHelp);
  connect(Action(QStringLiteral("ActionWebCenter")), &QAction::triggered, this,
          [] { TGUIFormInfo::OpenWebPage(); });
  connect(Action(QStringLiteral("ActionInfo")), &QAction::triggered, this, &TGUIFormMain::ShowInfo);
  FSpeedButtonTimeSpan->setDefaultAction(Action(QStringLiteral("ActionShowTimeAgentNoCaption")));
  // Short-cuts work from anywhere in the window, menus open or not.
  for (const QString& name : FActions->ActionNames())
    if (QAction* action = Action(name); action && !action->shortcut().isEmpty()) addAction(action);
  FExcelShow->SetOnConnectedChanged(
      [this](bool AConnected) { FActions->SetViewerConnected(AConnected); });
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
  TGUIForm::MessageHandler(AMessage);
  switch (AMessage.ID) {
  case msgActiveDateChanged:
    Response_ActiveDateChanged();
    break;
  case msgMainForecastChanged:
    Response_ForecastChanged();
    break;
  case msgPoolStateChanged:
  case msgPoolMarkChanged:
  case msgReSubmittedChanged:
  case msgVisitedChanged:
    if (QObject* pool = FActions->GlobalAgent(TTo::PoolTool)) Messenger()->Forward(AMessage, pool);
    break;
  case msgLibraryFolderChanged:
    Response_LibraryFolderChanged(AMessage);
    break;
  case msgStatusText:
    // Progress lines reach the splash while it lives and are dropped afterwards.
    if (FSplash) Messenger()->Forward(AMessage, FSplash.data());
    break;
  case msgUserChanged:
  case msgUserProfileChanged:
  case msgMainSettingsChanged:
  case msgUserInfoChanged:
  case msgConnectionChanged:
    UpdateNetworkDisplay();
    break;
  case msgModifiedChanged:
    // "Save" of the metadata follows the local databases' unsaved changes.
    RefreshActions();
    break;
  case msgTimeSpanChanged:
    Response_TimeSpanChanged();
    break;
  case msgProjectFileSaved: {
    const QString saved = QStringLiteral("Project saved: ") + AMessage.Text1;
    ApplicationHint(saved);
    // A window the save was started from may cover the status bar: it says so itself.
    if (auto* window = qobject_cast<TGUIFormPages*>(QApplication::activeWindow()))
      window->ShowStatusText(saved);
    break;
  }
  default:
    break;
  }
}

void TGUIFormMain::Response_LibraryFolderChanged(const TAgentMessage& AMessage) {
  // The theme manager reports its "Include All Linked Items" this way; the mark follows it.
  QObject* themes = FActions->GlobalAgent(TTo::ThemeManager);
  if (!themes || AMessage.Sender.data() != themes ||
      AMessage.Text1 != QLatin1String("Include All Linked Items"))
    return;
  Action(QStringLiteral("ActionIncludeAllLinkedItems"))
      ->setChecked(TSlot::ValueToBool(AMessage.Text2));
}

QRect TGUIFormMain::GUIDesktopRect() const {
  if (!FPanelDesktop) return {};
  return QRect(FPanelDesktop->mapToGlobal(QPoint(0, 0)), FPanelDesktop->size());
}

bool TGUIFormMain::event(QEvent* AEvent) {
  // Menu items and controls hint at what they do in the status bar.
  if (AEvent->type() == QEvent::StatusTip) {
    ApplicationHint(static_cast<QStatusTipEvent*>(AEvent)->tip());
    return true;
  }
  return TGUIForm::event(AEvent);
}

// ---- status bar ----

void TGUIFormMain::ApplicationHint(const QString& AHint) {
  FPanelStatusHint->setText(QLatin1Char(' ') + AHint);
}

void TGUIFormMain::PackageCounterChanged(int ADone, int AQueued) {
  // A long task passes here per message, and setting and measuring the text each time cost more
  // than many a message: the counts are kept, shown and measured once the window's events run
  // again (nothing is painted or laid out before), and the row is shared out again only when they
  // need another width.
  FCountsDone = ADone;
  FCountsOpen = AQueued;
  if (FCountsFitQueued) return;
  FCountsFitQueued = true;
  QTimer::singleShot(0, this, [this] {
    FCountsFitQueued = false;
    FLabelStatusMessages->setText(MessageCountsText(FCountsDone, FCountsOpen));
    ++FCountsMeasured;
    if (FLabelStatusMessages->fontMetrics().horizontalAdvance(FLabelStatusMessages->text()) !=
        FFittedCountsWidth)
      FitStatusPanels();
  });
}

QString TGUIFormMain::MessageCountsText(int ADone, int AQueued) {
  return QStringLiteral("  Done: %1  Open: %2").arg(ADone).arg(AQueued);
}

void TGUIFormMain::InfoCenterMaxInfoTypeChanged(int AInfoType) {
  const TColor color = TInfo::InfoColor(AInfoType);
  FALedInfos->SetTrueColor(
      QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
  FALedInfos->ChangeValue(AInfoType != -1);
  FALedInfos->setToolTip(AInfoType == -1
                             ? QStringLiteral("There are no active notifications. Click to show "
                                              "monitor.")
                             : QStringLiteral("There are active notifications. Click to show "
                                              "monitor."));
  FALedInfos->setStatusTip(FALedInfos->toolTip());
}

void TGUIFormMain::ALedInfosClick() {
  if (QObject* monitor = FActions->GlobalAgent(TTo::MonitorTool))
    Messenger()->Send(msgBringToolToFront, monitor);
}

void TGUIFormMain::UpdateDisplayClick() {
  if (QObject* update = FActions->GlobalAgent(TTo::UpdateAgent))
    Messenger()->Send(msgFetchAndInstallUpdate, update);
}

void TGUIFormMain::UpdateNetworkDisplay() {
  const auto* system = dynamic_cast<ISystemAgent*>(FActions->GlobalAgent(TTo::SystemAgent));
  const bool online = system && system->GetOnline();
  // Whole texts: a user name may hold any character.
  const auto SetPlainHint = [](QWidget* AWidget, const QString& AHint) {
    AWidget->setToolTip(AHint);
    AWidget->setStatusTip(AHint);
  };
  FNetworkConnectionDisplay->SetActive(true);
  FNetworkConnectionDisplay->SetText(online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
  SetPlainHint(FNetworkConnectionDisplay,
               QStringLiteral("Connection status (remote database server).") +
                   (online ? QStringLiteral(" Click to disconnect.")
                           : QStringLiteral(" Click to connect.")));
  // Captions, tags and enabling of the commands.
  RefreshActions();

  QObject* userObject = FActions->GlobalAgent(TTo::UserAgent);
  if (const auto* user = dynamic_cast<IUserAgent*>(userObject)) {
    const QString name = user->GetUserName();
    QString hint = QStringLiteral("Active user: ") + name;
    FNetworkUserDisplay->SetText(name);
    if (user->GetLoggedIn()) {
      FNetworkUserDisplay->SetActiveColor(QColor(0, 128, 0));
      hint += QStringLiteral(" (logged in). Click to change active user.");
    } else {
      FNetworkUserDisplay->SetActiveColor(Qt::black);
      if (!user->GetIsAnonymous())
        hint += QStringLiteral(" (logged out). Click to login or change active user.");
    }
    SetPlainHint(FNetworkUserDisplay, hint);
    FNetworkUserDisplay->SetActive(online);
  } else {
    FNetworkUserDisplay->SetText(QStringLiteral("Anonymous"));
    SetPlainHint(FNetworkUserDisplay, QStringLiteral("No active user"));
    FNetworkUserDisplay->SetActive(false);
  }
  FitStatusPanels();
}

void TGUIFormMain::NetworkConnectionClick() {
  const auto* system = dynamic_cast<ISystemAgent*>(FActions->GlobalAgent(TTo::SystemAgent));
  if (system && system->GetOnline()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.TextYes().Add(QStringLiteral("Yes, disconnect and work offline."));
    dialog.TextNo().Add(QStringLiteral("No, continue working online."));
    if (dialog.AskYesNo(QStringLiteral("Confirmation"),
                        QStringLiteral("Disconnect from remote server?")) == drSecond)
      return;
  }
  Action(QStringLiteral("ActionChangeNetworkConnection"))->trigger();
}

// ---- time navigator ----

int TGUIFormMain::VisibleBeginIndex() const {
  const TTimeAgent* time = TTimeAgent::Instance();
  const TTimeSpan* visible = time ? time->VisibleSpan() : nullptr;
  return visible ? time->DateToTimeIndex(visible->BegDate()) : 0;
}

void TGUIFormMain::Response_TimeSpanChanged() {
  TTimeAgent* time = TTimeAgent::Instance();
  const TSlot* period =
      time ? time->Slots()->GetSlotByName(QStringLiteral("Active Period")) : nullptr;
  if (!period) return;
  QStringList items;
  for (int i = 0; i < period->VLCount(); ++i)
    items << period->VLStrings(i);
  {
    // Our own filling moves nothing.
    const QSignalBlocker comboGuard(FComboBoxTime);
    const QSignalBlocker trackGuard(FTrackBarTime);
    FComboBoxTime->clear();
    FComboBoxTime->addItems(items);
    FComboBoxTime->setCurrentIndex(period->ValueIndex());
    FLabelFirstPeriod->setText(items.value(0));
    FLabelLastPeriod->setText(items.isEmpty() ? QString() : items.last());
    const int maximum = int(items.size()) - 1;
    FTrackBarTime->setMaximum(qMax(maximum, 0));
    FTrackBarTime->setValue(FComboBoxTime->currentIndex());
    MarkForecast(0);
    static constexpr int periodsPerYear[] = {1, 2, 4, 12};
    const int frequency = time->Frequency();
    FTrackBarTime->setPageStep(frequency >= 0 && frequency < 4 ? periodsPerYear[frequency] : 1);
  }
  LayoutTimeNavigator();
}

void TGUIFormMain::Response_ActiveDateChanged() {
  const TTimeAgent* time = TTimeAgent::Instance();
  if (!time) return;
  const QSignalBlocker comboGuard(FComboBoxTime);
  const QSignalBlocker trackGuard(FTrackBarTime);
  FComboBoxTime->setCurrentIndex(time->ActivePeriod());
  FTrackBarTime->setValue(time->ActivePeriod());
}

void TGUIFormMain::Response_ForecastChanged() {
  // One period less than after a change of the span: the mark starts before the forecast line.
  MarkForecast(1);
}

void TGUIFormMain::MarkForecast(int APeriodsBefore) {
  const TTimeAgent* time = TTimeAgent::Instance();
  // A time agent without a forecast line (no frequency records) marks nothing, not everything.
  if (!time || time->ForecastLine() < 0) {
    FTrackBarTime->SetSelection(0, -1);
    return;
  }
  FTrackBarTime->SetSelection(time->ForecastLine() - APeriodsBefore - VisibleBeginIndex(),
                              FTrackBarTime->maximum());
}

void TGUIFormMain::ComboBoxTimeChange(int AIndex) {
  if (QObject* time = FActions->GlobalAgent(TTo::TimeAgent))
    Messenger()->Send(msgNavigateTime, time, AIndex);
}

void TGUIFormMain::TrackBarTimeChange(int APosition) {
  if (QObject* time = FActions->GlobalAgent(TTo::TimeAgent))
    Messenger()->Send(msgNavigateTime, time, APosition);
}

// ---- show and start-up ----

QString TGUIFormMain::CommandLineProjectFile(const QStringList& AArguments,
                                             const QString& AProgramFolder) {
  if (AArguments.isEmpty() || AArguments.first().isEmpty()) return {};
  const QString name = AArguments.first();
  if (QFileInfo(name).fileName() != name) return name;
  // Started from a shell, a bare name means the working folder; only a name that is not there
  // is taken from the program's folder.
  if (QFileInfo(QDir::current().filePath(name)).isFile())
    return QDir::current().absoluteFilePath(name);
  return QDir(AProgramFolder).filePath(name);
}

void TGUIFormMain::DoShow() {
  TGUIForm::DoShow();
  if (FStartedUp) return;
  FStartedUp = true;
  const QScreen* screen = this->screen();
  const QSize size = screen ? screen->size() : QSize(1280, 1024);
  SetPaneSize(TToolPane::Left, size.width() / 5);
  SetPaneSize(TToolPane::Right, size.width() / 5);
  SetPaneSize(TToolPane::Bottom, qMin(size.height() / 5, 200));

  const bool started = RunStartUp();
  // Every widget made asks to be polished once the event loop runs. The ones on the screen are
  // polished already by their showing; the others (menus, pages and windows not shown) are
  // polished when they first show or are measured, so the requests would only do that work early
  // for widgets that may never show.
  QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest);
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
  // Opened once the window is on the screen, so that a message about the file stands over it.
  const QString project = CommandLineProjectFile(FArguments, TSystemAgent::ApplicationFolder());
  if (!project.isEmpty())
    QMetaObject::invokeMethod(
        this,
        [this, project] {
          if (QObject* projects = FActions->GlobalAgent(TTo::ProjectManager))
            Messenger()->Send(msgOpenProject, projects, 0, 0, project);
        },
        Qt::QueuedConnection);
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
      {"Division Manager", &TGUIFormMain::StepDivisionManager},
      {"Creating system agents", &TGUIFormMain::StepCreatingSystemAgents},
      {"System Agent Menus", &TGUIFormMain::StepSystemAgentMenus},
      {"Defaults Tool", &TGUIFormMain::StepDefaultsTool},
      {"Time Agent", &TGUIFormMain::StepTimeAgent},
      {"Reasoning Item Manager", &TGUIFormMain::StepReasItemManager},
      {"Reasoning Link Manager", &TGUIFormMain::StepReasLinkManager},
      {"Evaluation Manager", &TGUIFormMain::StepEvalManager},
      {"Resource Manager", &TGUIFormMain::StepResourceManager},
      {"Provider Manager", &TGUIFormMain::StepProviderManager},
      {"Project Group Manager", &TGUIFormMain::StepProjectGroupManager},
      {"Project Manager", &TGUIFormMain::StepProjectManager},
      {"Data Item Manager", &TGUIFormMain::StepDataItemManager},
      {"Theme Manager", &TGUIFormMain::StepThemeManager},
      {"Data Link Manager", &TGUIFormMain::StepDataLinkManager},
      {"Model Manager", &TGUIFormMain::StepModelManager},
      {"Macro Manager", &TGUIFormMain::StepMacroManager},
      {"Device Manager", &TGUIFormMain::StepDeviceManager},
      {"Tablet Manager", &TGUIFormMain::StepTabletManager},
      {"Report Manager", &TGUIFormMain::StepReportManager},
      {"Code Agent", &TGUIFormMain::StepCodeAgent},
      {"Depot Agent", &TGUIFormMain::StepDepotAgent},
      {"Guide Manager", &TGUIFormMain::StepGuideManager},
      {"Tool Manager", &TGUIFormMain::StepToolManager},
      {"Design Agent", &TGUIFormMain::StepDesignAgent},
      {"Update Agent", &TGUIFormMain::StepUpdateAgent},
      {"Scanning resources", &TGUIFormMain::StepScanningResources},
      {"Most Recent Editions", &TGUIFormMain::StepMostRecentEditions},
      {"Customizing user interface", &TGUIFormMain::StepCustomizingUserInterface},
      {"Manager Menus", &TGUIFormMain::StepManagerMenus},
      {"Network Display", &TGUIFormMain::StepNetworkDisplay},
      {"Initializing project", &TGUIFormMain::StepInitializingProject},
      {"Time Span Changed", &TGUIFormMain::StepTimeSpanChanged},
      {"Project Actions", &TGUIFormMain::StepProjectActions},
      {"Defaults Bar", &TGUIFormMain::StepDefaultsBar},
      {"Finalizing", &TGUIFormMain::StepFinalizing},
      {"Looking for program update", &TGUIFormMain::StepLookingForUpdate},
      {"Update Check", &TGUIFormMain::StepUpdateCheck},
      {"Configuring desktop", &TGUIFormMain::StepConfiguringDesktop},
      {"Tool Panes", &TGUIFormMain::StepToolPanes},
  };
  FStartUpSteps.clear();
  FSkippedSteps.clear();
  FActionsRefreshHeld = true;
  const TMenuBarChangesHeld barChanges(FMenuBar);
  // A start-up that ends before its "Project Actions" step still leaves the commands refreshed.
  const auto release = qScopeGuard([this] {
    FActionsRefreshHeld = false;
    if (std::exchange(FActionsRefreshDue, false)) FActions->UpdateActions();
  });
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

void TGUIFormMain::RefreshActions() {
  if (FActionsRefreshHeld) {
    FActionsRefreshDue = true;
    return;
  }
  FActions->UpdateActions();
}

bool TGUIFormMain::StepInitializing() {
  SplashText(QStringLiteral("Initializing ..."), 0, 24);
  return true;
}

bool TGUIFormMain::StepAgentContainer() {
  FAgentContainer = std::make_unique<TAgentContainer>(this);
  MessageCenter().SetDirectory(FAgentContainer.get());
  FActions->SetContainer(FAgentContainer.get());
  return true;
}

bool TGUIFormMain::StepSystemAgent() {
  // The system agent is the first to read and write the data folder.
  if (!LockDataFolder()) return false;
  FSystemAgent = TSystemAgent::Create(FAgentContainer.get());
  if (!FSystemAgent->StartDeclined()) {
    // What a killed program left half written goes before anything reads the folders; only with
    // the lock held is no other PEMLA writing there.
    if (FDataFolderLock) FSystemAgent->RemoveStaleTemporaries();
    // Only now: the clean-up above would take the sound's temporary for a stale one. A sound that
    // cannot be written is only missed.
    try {
      FStartupSoundWriter.Start([data = TSystemAgent::DataFolder()] { ProvideStartupSound(data); });
    } catch (const std::system_error&) {
      // Without a thread the sound is only missed.
    }
    return true;
  }
  // The user chose to leave over missing folders: the program ends as after a critical error,
  // without saving anything.
  FCriticalError = true;
  FormClose();
  return false;
}

bool TGUIFormMain::LockDataFolder() {
  const QString folder = TSystemAgent::DataFolder();
  // A folder that cannot be made or written to is no danger to share; the database steps report
  // it.
  if (!QDir().mkpath(folder)) return true;
  auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("pemla.lock")));
  // Held as long as the program runs: only the death of its owner makes a lock stale, never its
  // age.
  lock->setStaleLockTime(0);
  if (lock->tryLock()) {
    FDataFolderLock = std::move(lock);
    return true;
  }
  if (lock->error() != QLockFile::LockFailedError) return true;
  qint64 pid = 0;
  QString host;
  QString program;
  const QString owner =
      lock->getLockInfo(&pid, &host, &program)
          ? QStringLiteral("Process %1 (%2) on host %3 holds its lock file %4.")
                .arg(pid)
                .arg(program, host, lock->fileName())
          : QStringLiteral("Another program holds its lock file %1.").arg(lock->fileName());
  CriticalErrorExit({QStringLiteral("Another PEMLA uses this data folder:"), folder, owner,
                     QStringLiteral("PEMLA must shut down."), DataFolderHint()});
  return false;
}

bool TGUIFormMain::StepMainWindowFont() {
  QFont own = font();
  CopyFontAttributes(GlobalFont(), own);
  setFont(DesktopFont(own));
  FontApplied();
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
    if (const QStringList damaged =
            problem.isEmpty() ? AManager->UnreadableTables() : QStringList();
        !damaged.isEmpty())
      problem =
          QStringLiteral("Table files that cannot be read: ") + damaged.join(QStringLiteral("; "));
    if (problem.isEmpty()) return true;
  }
  SplashText(ASplashText, 1, 1);
  CriticalErrorExit({AConnectText, AManager->DatabaseCaption(), folder, problem,
                     QStringLiteral("PEMLA must shut down."), DataFolderHint()});
  return false;
}

bool TGUIFormMain::StepSystemDatabase() {
  FSystemProxyManager = MakeAgent<TSystemProxyManager>({.Owner = FAgentContainer.get()});
  return OpenLocalDatabase(FSystemProxyManager,
                           QStringLiteral("System database not found ... closing PEMLA"),
                           QStringLiteral("Unable to connect with system database:"));
}

bool TGUIFormMain::StepUserDatabase() {
  FUserProxyManager = MakeAgent<TUserProxyManager>({.Owner = FAgentContainer.get()});
  return OpenLocalDatabase(FUserProxyManager,
                           QStringLiteral("User database not found ... closing PEMLA"),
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
  return true;
}

void TGUIFormMain::CriticalErrorExit(const QStringList& ALines) {
  FCriticalError = true;
  // Also for a start from a terminal, and for the log of a start that nobody watches.
  std::fputs(qUtf8Printable(QStringLiteral("PEMLA: Critical Error\n") +
                            ALines.join(QLatin1Char('\n')) + QLatin1Char('\n')),
             stderr);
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
  const struct {
    TGUIMenuComponentList* List;
    const char* Menu;
  } menus[] = {
      {FSystemAgent->GUIComponentsDecimalDigits(), "ActionMenuDecimalDigits"},
      {FSystemAgent->GUIComponentsIntegerDigits(), "ActionMenuIntegerDigits"},
      {FSystemAgent->GUIComponentsDecimalSeparator(), "ActionMenuDecimalSeparator"},
      {FSystemAgent->GUIComponentsLanguage(), "ActionMenuLanguage"},
  };
  for (const auto& menu : menus)
    menu.List->AddControl(std::make_unique<TMenuActionHost>(Menu(QString::fromLatin1(menu.Menu))));
  FSystemAgent->Finalize();
  return true;
}

bool TGUIFormMain::StepDefaultsTool() {
  MakeAgent<TDefaultTool>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepTimeAgent() {
  // The time agent's start-up sound lives in the data folder, made there the first time (see
  // StepSystemAgent).
  WaveOutput().Folder = TSystemAgent::DataFolder();
  try {
    FStartupSoundWriter.Wait();
  } catch (...) {
    // A sound that could not be written is only missed.
  }
  MakeAgent<TTimeAgent>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepResourceManager() {
  // The settings the resource and theme managers start with, written together before either is
  // made.
  if (ExampleInstalled())
    InstallExampleFiles({{ShippedExample::ResourceSettingsFileName, FSystemAgent->IniFolder()},
                         {ShippedExample::ThemeSettingsFileName, FSystemAgent->IniFolder()}});
  auto* manager = MakeAgent<TResourceManager>({.Owner = FAgentContainer.get()});
  // Its menus are handed over with the other managers'; the package actions follow its slots.
  manager->SetPackageActions(Action(QStringLiteral("ActionReadWriteResourcePackages")),
                             Action(QStringLiteral("ActionMenuPackageReadMode")),
                             Action(QStringLiteral("ActionResourcePackageReadModeHighToLow")),
                             Action(QStringLiteral("ActionResourcePackageReadModeLowToHigh")));
  // The resource's file goes to the disk with the project's (see StepProjectManager); nothing
  // reads it before.
  if (ExampleInstalled())
    if (const TResourceAgent* example = manager->GetResourceAgentByID(ShippedExample::ResourceID))
      FExampleResourceFolder = example->Folder();
  return true;
}

bool TGUIFormMain::ExampleInstalled() const {
  return FUserProxyManager && FUserProxyManager->ExampleInstalled();
}

void TGUIFormMain::InstallExampleFiles(const QList<QPair<QString, QString>>& AFiles) {
  for (const QString& error : ShippedExample::InstallFiles(AFiles))
    Informer()->NotifyFailed(QStringLiteral("Example not installed: ") + error);
}

bool TGUIFormMain::StepProviderManager() {
  MakeAgent<TProviderManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepProjectGroupManager() {
  MakeAgent<TProjectGroupManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepProjectManager() {
  auto* manager = MakeAgent<TProjectManager>({.Owner = FAgentContainer.get()});
  manager->SetCloseProjectAction(Action(QStringLiteral("ActionCloseProject")));
  // "File" › "Open ..." starts in the project library, where the example's project waits.
  if (ExampleInstalled()) {
    QList<QPair<QString, QString>> files;
    if (!FExampleResourceFolder.isEmpty())
      files.append({ShippedExample::ResourceFileName, FExampleResourceFolder});
    files.append({ShippedExample::ProjectFileName, manager->LibraryFolder()});
    InstallExampleFiles(files);
  }
  return true;
}

bool TGUIFormMain::StepDataItemManager() {
  MakeAgent<TDataItemManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepThemeManager() {
  // Its themes decide which data items are made.
  // The example's theme is active from the first start on (its settings: StepResourceManager).
  auto* themes = MakeAgent<TThemeManager>({.Owner = FAgentContainer.get()});
  // An item no theme lists is never made: the user hears of it rather than miss it.
  themes->NoticeItemsOutsideEveryTheme();
  return true;
}

bool TGUIFormMain::StepReasItemManager() {
  MakeAgent<TReasItemManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepEvalManager() {
  MakeAgent<TEvalManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepGuideManager() {
  MakeAgent<TGuideManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepReasLinkManager() {
  MakeAgent<TReasLinkManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepDataLinkManager() {
  // Its links of class 1 are equation links.
  TEquationLink::StaticAgentClass();
  MakeAgent<TDataLinkManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepModelManager() {
  static TGUITemplateConfirmation confirmation;
  TModelAgent::SetTemplateConfirmation(&confirmation);
  MakeAgent<TModelManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepMacroManager() {
  MakeAgent<TMacroManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepDeviceManager() {
  MakeAgent<TDeviceManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepTabletManager() {
  MakeAgent<TTabletManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepReportManager() {
  auto* reports = MakeAgent<TReportManager>({.Owner = FAgentContainer.get()});
  reports->SetWorkingExcel(FExcelWork.get());
  return true;
}

bool TGUIFormMain::StepScanningResources() {
  SplashText(QStringLiteral("Scanning resources ..."));
  return true;
}

bool TGUIFormMain::StepMostRecentEditions() {
  // A project named on the command line is opened after the start-up instead.
  if (!FArguments.isEmpty()) return true;
  const auto* projects = dynamic_cast<IProjectManager*>(FActions->GlobalAgent(TTo::ProjectManager));
  if (auto* first = projects ? dynamic_cast<QObject*>(projects->ProjectAgent(0)) : nullptr)
    Messenger()->Send(msgUseMostRecentEditions, first);
  return true;
}

bool TGUIFormMain::StepCustomizingUserInterface() {
  SplashText(QStringLiteral("Customizing user interface ..."));
  return true;
}

bool TGUIFormMain::StepManagerMenus() {
  FActions->HandOverAllMenus();
  return true;
}

bool TGUIFormMain::StepNetworkDisplay() {
  UpdateNetworkDisplay();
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

bool TGUIFormMain::StepProjectActions() {
  FActionsRefreshHeld = false;
  FActionsRefreshDue = false;
  FActions->UpdateActions();
  // The defaults bar sets the defaults tool's settings; without it the buttons would do nothing.
  FPanelToolbarDefaults->setEnabled(FActions->GlobalAgent(TTo::DefaultTool) != nullptr);
  return true;
}

bool TGUIFormMain::StepDefaultsBar() {
  TDefaultTool* tool = TDefaultTool::Instance();
  if (!tool) return true;
  using TGroup = TDefaultTool::TActiveGroup;
  // In the order the tool takes them; the tag is the record ID the button stands for.
  const struct {
    TGroup Group;
    const char* Name;
    int Tag;
  } buttons[] = {{TGroup::CSAType, "RadioButtonUA", 0},
                 {TGroup::CSAType, "RadioButtonSA", 1},
                 {TGroup::CSAType, "RadioButtonCA", 2},
                 {TGroup::CSAType, "RadioButtonFA", 3},
                 {TGroup::Frequency, "RadioButtonYear", 0},
                 {TGroup::Frequency, "RadioButtonHalfYear", 1},
                 {TGroup::Frequency, "RadioButtonQuarter", 2},
                 {TGroup::Frequency, "RadioButtonMonth", 3},
                 {TGroup::TimeSpan, "RadioButtonExPostSpan", 1},
                 {TGroup::TimeSpan, "RadioButtonExAnteSpan", 2},
                 {TGroup::TimeSpan, "RadioButtonTotalSpan", 0}};
  for (const auto& entry : buttons) {
    auto* button = FPanelToolbarDefaults->findChild<QRadioButton*>(QLatin1String(entry.Name));
    if (!button) continue;
    SetComponentTag(button, entry.Tag);
    tool->GUIComponents(entry.Group)->Add(button);
  }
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

bool TGUIFormMain::StepDesignAgent() {
  TDesignAgent::Create(FAgentContainer.get());
  return true;
}

bool TGUIFormMain::StepDivisionManager() {
  MakeAgent<TDivisionManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepCodeAgent() {
  MakeAgent<TCodeAgent>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepDepotAgent() {
  MakeAgent<TDepotAgent>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepUpdateAgent() {
  MakeAgent<TUpdateAgent>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepUpdateCheck() {
  // Silent: an unreachable server only leaves the panel hidden.
  TUpdateAgent* update = TUpdateAgent::Instance();
  if (!update) return true;
  update->CheckVersion();
  FPanelStatusUpdate->setVisible(update->HasNewVersion());
  // The update panel takes its share of the status bar.
  SizeBarsToFont();
  return true;
}

bool TGUIFormMain::StepToolManager() {
  MakeAgent<TToolManager>({.Owner = FAgentContainer.get()});
  return true;
}

bool TGUIFormMain::StepConfiguringDesktop() {
  SplashText(QStringLiteral("Configuring desktop ..."));
  TToolManager* tools = TToolManager::Instance();
  if (!tools) return true;
  tools->AddDesktopPane(FPanelDesktop);
  tools->AddToolPane(FPanelToolsLeft, Pane(TToolPane::Left).Action, true);
  tools->AddToolPane(FPanelToolsRight, Pane(TToolPane::Right).Action, true);
  tools->AddToolPane(FPanelToolsBottom, Pane(TToolPane::Bottom).Action, false);
  tools->ShowTools();
  return true;
}

bool TGUIFormMain::StepToolPanes() {
  // The tool manager docks the tools and closes the panes that stay empty; without it every
  // pane is empty.
  if (FActions->GlobalAgent(TTo::ToolManager)) return true;
  for (const TPane& pane : FPanes)
    if (pane.Action->isChecked()) pane.Action->trigger();
  return true;
}

// ---- exit and close ----

namespace {

// Settings taken from the agent's window that its record does not hold yet. A setting the record
// never held (a shipped record holds few) is an edit only where it left its initial value.
bool HoldsUnsavedEdits(const TAgent* AAgent) {
  const TSlotList* list = AAgent->Slots();
  const TXMLSlotList* registry = AAgent->Registry();
  for (qsizetype i = 0; list && i < list->Count(); ++i) {
    const TSlot* slot = list->GetSlot(int(i));
    if (!slot || !slot->RegistryModified()) continue;
    const bool held = registry && registry->IndexOfSlot(slot) >= 0;
    if (held || slot->Value() != slot->InitValue()) return true;
  }
  return false;
}

// What the exit's database question names: per modified store its table and the records
// changed in it, a few at most, as the dialog has room for.
QStringList UnsavedDatabaseLines(const QList<IProxyManager*>& ADatabases) {
  constexpr int kShownRecords = 4;
  QStringList lines;
  for (const IProxyManager* database : ADatabases) {
    const auto* manager = dynamic_cast<const TProxyManager*>(database);
    const TAgentList* proxies = manager ? manager->ModifiedProxies() : nullptr;
    for (qsizetype i = 0; proxies && i < proxies->Count(); ++i) {
      const auto* proxy = dynamic_cast<const TProxy*>(proxies->GetAgent(i));
      if (!proxy) continue;
      QStringList names;
      int more = 0;
      const TRecordList* records = proxy->Records();
      for (qsizetype r = 0; records && r < records->Count(); ++r) {
        const TRecord* record = records->Records(r);
        if (!record || !record->Modified()) continue;
        if (names.size() < kShownRecords)
          names << QLatin1Char('"') + record->Caption() + QLatin1Char('"');
        else
          ++more;
      }
      if (more > 0) names << QStringLiteral("%1 more").arg(more);
      lines << (names.isEmpty()
                    ? proxy->TableName()
                    : proxy->TableName() + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
    }
  }
  return lines;
}

} // namespace

void TGUIFormMain::TakeOverManagedEdits() {
  if (!FAgentContainer) return;
  // Every manager the container knows, so that a family added later cannot be left out.
  for (TAgent* manager : FAgentContainer->Managers().AgentsInOrder()) {
    const auto* managing = dynamic_cast<const IAgentManager*>(manager);
    const TAgentList* agents = managing ? managing->GetAgents() : nullptr;
    for (qsizetype i = 0; agents && i < agents->Count(); ++i)
      if (TAgent* agent = agents->GetAgent(i);
          agent && agent->Definition() && agent->CanSave() && HoldsUnsavedEdits(agent))
        Messenger()->Send(msgCleanRegistry, agent);
  }
}

bool TGUIFormMain::ConfirmExit() {
  TModalDialog& dialog = ModalDialog();
  TakeOverManagedEdits();
  const QList<IProxyManager*> databases{
      dynamic_cast<IProxyManager*>(FActions->GlobalAgent(TTo::SystemProxyManager)),
      dynamic_cast<IProxyManager*>(FActions->GlobalAgent(TTo::UserProxyManager))};
  bool modified = false;
  for (const IProxyManager* database : databases)
    modified = modified || (database && database->HasModifiedProxies());
  if (modified) {
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("There are unsaved items in the local database."));
    const QStringList unsaved = UnsavedDatabaseLines(databases);
    for (qsizetype i = 0; i < std::min<qsizetype>(unsaved.size(), 3); ++i)
      dialog.Text().Add(unsaved.at(i));
    if (unsaved.size() > 3) dialog.Text().Add(QStringLiteral("..."));
    dialog.Text().Add(QStringLiteral("Save these items before exit?"));
    dialog.TextYes().Add(QStringLiteral("Yes, save them and exit."));
    dialog.TextNo().Add(QStringLiteral("No, exit without saving changes to the local database."));
    const int answer = dialog.AskCancel(QStringLiteral("Exit"));
    if (answer != drFirst && answer != drSecond) return false;
    if (answer == drFirst) {
      QStringList failures;
      for (IProxyManager* database : databases)
        if (database) failures << database->SaveDatabase(true);
      if (!failures.isEmpty() && !ConfirmExitWithoutSaving(failures)) return false;
    }
  }

  // Project data is saved only where the user says so; an exit never drops it unasked.
  if (auto* projects = dynamic_cast<TProjectManager*>(FActions->GlobalAgent(TTo::ProjectManager)))
    for (int i = 0; i < projects->ProjectCount(); ++i)
      if (!projects->SettleUnsavedChanges(projects->Project(i), TProjectManager::TLeave::Exit))
        return false;

  if (FExcelShow->Connected()) {
    dialog.Clear();
    dialog.Text().Add(QStringLiteral(
        "PEMLA is running Excel as a server application for resource file viewing."));
    dialog.Text().Add(QStringLiteral(
        "Close all resource files opened during this program session (recommended)?"));
    dialog.TextYes().Add(QStringLiteral("Yes, close these files (without saving) and exit."));
    dialog.TextNo().Add(QStringLiteral("No, exit but leave all resource files open."));
    const int answer = dialog.AskCancel(QStringLiteral("Exit"));
    if (answer != drFirst && answer != drSecond) return false;
    if (answer == drFirst) FExcelShow->Close();
  }

  FExcelWork->Close();
  if (QObject* projects = FActions->GlobalAgent(TTo::ProjectManager))
    Messenger()->Send(msgSaveSlot, projects, 0, 0, QStringLiteral("Recent Projects"));
  if (QObject* user = FActions->GlobalAgent(TTo::UserAgent)) Messenger()->Send(msgSaveAgent, user);
  return true;
}

bool TGUIFormMain::ConfirmExitWithoutSaving(const QStringList& AFailures) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("The local database could not be saved:"));
  // The dialog has room for a few; the monitor lists every failure.
  for (qsizetype i = 0; i < std::min<qsizetype>(AFailures.size(), 3); ++i)
    dialog.Text().Add(AFailures.at(i));
  if (AFailures.size() > 3) dialog.Text().Add(QStringLiteral("..."));
  dialog.Text().Add(QStringLiteral("Exit without saving these items?"));
  dialog.TextYes().Add(QStringLiteral("Yes, exit without saving changes to the local database."));
  // Going on is never the default: closed without an answer, the program keeps running.
  dialog.TextCancel().Add(QStringLiteral("No, cancel exit and keep the unsaved items."));
  return dialog.Ask(QStringLiteral("Exit")) == drFirst;
}

bool TGUIFormMain::Exit() {
  if (FExiting || FClosed) return false;
  {
    const QScopedValueRollback guard(FExiting, true);
    if (!ConfirmExit()) return false;
  }
  FExitConfirmed = true;
  close();
  return true;
}

bool TGUIFormMain::CloseExcelExit() {
  FExcelShow->Close();
  return Exit();
}

void TGUIFormMain::closeEvent(QCloseEvent* AEvent) {
  // The close box, Alt+F4 and the window menu run the exit with its questions.
  if (!FExitConfirmed && !FClosed) {
    if (FExiting) {
      AEvent->ignore();
      return;
    }
    const QScopedValueRollback guard(FExiting, true);
    if (!ConfirmExit()) {
      AEvent->ignore();
      return;
    }
    FExitConfirmed = true;
  }
  FormClose();
  TGUIForm::closeEvent(AEvent);
}

void TGUIFormMain::FormClose() {
  if (FClosed) return;
  FClosed = true;
  ApplicationClosing = true;
  if (FSystemAgent && !FCriticalError) Messenger()->Send(msgSaveUserInterface, FSystemAgent);
  MessageRecorder().SetActive(false);
  // Agents and their windows go before the registry entries they use.
  FSystemAgent = nullptr;
  if (FActions) FActions->SetContainer(nullptr);
  if (MessageCenter().Directory() == FAgentContainer.get()) MessageCenter().SetDirectory(nullptr);
  FAgentContainer.reset();
}
