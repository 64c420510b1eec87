// The main window's commands: every action of its menu bar, what each sends to whom, the rules
// that enable, check and show them, and the hand-over of menus to the managers that fill them.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class TTimeSpan;
class QMenu;
class QMenuBar;
class QStyle;
class TAgent;
class TAgentContainer;
class TInformer;
class TMessenger;
class TObject;

// Who a command goes to. The single addressees are the program's global agents: the service
// registry's entry where it holds one, else the first agent of the class in the agent container.
// A command whose addressee does not exist is disabled and sends nothing.
enum class TMainAddressee : int {
  None, // the window's own handler
  SystemAgent,
  UserAgent,
  TimeAgent,
  DefaultTool,
  ToolManager,
  TasksTool,
  DesktopTool,
  MonitorTool,
  PoolTool,
  SystemProxyManager,
  UserProxyManager,
  RemoteProxyManager,
  DivisionManager,
  ProjectManager,
  ActiveProject,
  ProjectGroupManager,
  DataItemManager,
  ThemeManager,
  DataLinkManager,
  ModelManager,
  MacroManager,
  DeviceManager,
  TabletManager,
  ReportManager,
  ResourceManager,
  ProviderManager,
  ReasItemManager,
  ReasLinkManager,
  EvalManager,
  GuideManager,
  CodeAgent,
  DepotAgent,
  DesignAgent,
  UpdateAgent,
  AgentBuilder,
  SlotValueListBuilder,
  MessageProxy, // the system database's store of the table "Message"
  EveryAgent,
  EveryManager,
  EveryDataItem, // the agent list of the data-item manager
  EveryForm,     // every window of the program at once
};

// Hints are "short|long": the tool tip shows the short part, the status bar the long one; a hint
// without "|" is both. For actions and widgets alike.
template <class T> void SetShortLongHint(T* AObject, const QString& AHint) {
  if (AHint.isEmpty()) return;
  const qsizetype bar = AHint.indexOf(QLatin1Char('|'));
  AObject->setToolTip(bar < 0 ? AHint : AHint.left(bar));
  AObject->setStatusTip(bar < 0 ? AHint : AHint.mid(bar + 1));
}

class TMainActionList : public QObject {
  Q_OBJECT

public:
  // One row of the command table.
  struct TCommand;

  // Makes the commands' icons for the next list built with AStyle ahead of it: they need no
  // fonts, so the program makes them while the font configuration is still being read.
  static void PrepareIcons(QStyle* AStyle);

  // Builds the menus into AMenuBar; AMessenger (the main window's) sends every command and
  // AInformer reports what the developer commands did.
  TMainActionList(QMenuBar* AMenuBar, TMessenger* AMessenger, TInformer* AInformer,
                  QObject* AParent = nullptr);
  ~TMainActionList() override;

  // Nil for a name that is no action of the list.
  QAction* Action(const QString& AName) const;
  // The menu of a submenu action, with its entries; nil for other names.
  QMenu* Menu(const QString& AName) const;
  // Every action by name, in the order of their table.
  QStringList ActionNames() const;

  // The agents commands go to; nil until the start-up makes them, and again at shutdown.
  void SetContainer(TAgentContainer* AContainer) { FContainer = AContainer; }
  TAgentContainer* Container() const { return FContainer; }
  // The global agent of a class name of the table above; nil for none (and for the lists).
  QObject* GlobalAgent(TMainAddressee AAddressee) const;
  // The addressee exists: for the lists, the thing they are taken from.
  bool HasAddressee(TMainAddressee AAddressee) const;
  // Who the action sends to first; None for the window's own actions.
  TMainAddressee AddresseeOf(const QString& AName) const;
  // The message it sends first; 0 for the window's own actions.
  qint32 MessageOf(const QString& AName) const;

  // The viewing spreadsheet application holds workbook windows ("Close Excel and Exit").
  void SetViewerConnected(bool AValue);
  // Enabling, captions and visibility from the addressees and the program's state.
  void UpdateActions();

  // The managers take the menus they fill; each is handed over once.
  void HandOverMenus(TMainAddressee AManager);
  void HandOverAllMenus();

  // "Logout (" + this + ")": the name, cut after its first at sign unless that is the first
  // character.
  static QString ShortUserName(const QString& AUserName);
  // The caption with an accelerator before the first occurrence of the key ("&" doubled).
  static QString WithAccelerator(const QString& ACaption, QChar AKey);

  // The developer commands that are no single message.
  // "Clear All Values" names the span and the number of items it clears before it does.
  bool ConfirmClearValues(const TTimeSpan* ASpan) const;
  void WashAgents();
  void SpoolEmailsToFile();
  void FirstOpenMessagePackage();
  // Where "Spool Emails to File" writes.
  static QString EmailsFileName();

private:
  void Build(QMenuBar* AMenuBar);
  // Gives a menu the entries the layout holds for it, once.
  void FillMenu(QMenu* AMenu) const;
  void Execute(const TCommand& ACommand, QAction* AAction);
  // One message to an addressee; nothing when it does not exist.
  void Send(TMainAddressee ATo, qint32 AMessage, qint32 AOption1 = 0, qint32 AOption2 = 0,
            const QString& AText1 = QString(), const QString& AText2 = QString(),
            TObject* ATag = nullptr);
  void ChangeNetworkConnection(QAction* AAction);
  void PrepareDefaultTool(const TCommand& ACommand);
  bool UserOnline() const;

  TMessenger* FMessenger{nullptr};
  TInformer* FInformer{nullptr};
  TAgentContainer* FContainer{nullptr};
  QHash<QString, QPointer<QAction>> FActions;
  QHash<QString, QPointer<QMenu>> FMenus;
  // The layout's entries of the menus not filled yet, in order. Most menus are never opened in a
  // run, and each entry costs its menu work when added and again when the menu is deleted.
  struct TLateEntry {
    QPointer<QAction> Action; // an action deleted meanwhile is left out, as a menu drops it
    bool Separator{false};
  };
  mutable QHash<QMenu*, QList<TLateEntry>> FLateEntries;
  QStringList FNames;
  QList<TMainAddressee> FHandedOver;
  QSet<QString> FDisabledForAddressee;
  bool FViewerConnected{false};
};
