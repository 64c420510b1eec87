/*
 * Keeps the main window's commands in one constant table and turns its rows into actions, menus
 * and messages. Build makes the actions first and then nests them under the menu bar as the layout
 * text says. A triggered action enters Execute, which either handles the command itself or has
 * Send pass a message to the addressee that GlobalAgent finds in the service registry or the
 * container. UpdateActions walks the same table to enable, retitle and hide actions; it relies on
 * Build having run, because it fetches a few actions by name without testing them. HandOverMenus
 * gives each manager the menus it fills, once per manager.
 */
#include "shell/vqn_GUIFormMain_Actions.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QStyle>

#include <utility>

#include "core/agents/vqn_AgentManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/support/vqn_GUIActionHost.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/vqn_SystemAgent.h"

using TTo = TMainAddressee;

namespace {

// What running an action does beyond sending its message.
enum class TKind {
  // Has no step of its own: Execute goes straight to its common end, sends Message with both
  // options and Text1, and then Message2 if that is not 0. Prepared rows reach the same end after
  // their set-up; the other kinds return earlier.
  Send,          // the message (and the second one) to the addressee
  // The triggered signal still reaches Execute, which returns at once, so a row of this kind does
  // nothing until some other code connects to its action.
  Window,        // the main window connects its own handler
  // Build passes these over when it makes the actions and creates the QMenu only where the layout
  // names the row. A menu row missing from the layout would have neither menu nor action, and
  // Action and Menu would give null for it.
  SubMenu,       // a menu; a manager fills it when the addressee is set
  // UpdateActions copies the enabled state of the action named in Runs, so that row has to stand
  // earlier in the table; otherwise the state copied would be the one from the previous update.
  Runs,          // executes another action
  // Needs a row whose Check is set. Qt flips the mark of a checkable action before it emits
  // triggered; an action that is not checkable stays unchecked, and the message would carry 0 on
  // each click.
  FlipSend,      // the check mark flips first, then Option1 says whether it is set
  // Execute takes back the flip Qt has made, so after the click the mark moves only when other
  // code sets it.
  KeepCheck,     // sends the opposite of the mark it shows and leaves the mark alone
  // Suits rows that are alternatives of one setting: both package read modes write the same slot,
  // one with "0" and the other with "1", and a click moves neither mark.
  TagText,       // Text2 is the action's tag; the mark stays
  Prepared,      // the defaults tool is prepared first
  // The tag meant here is the object that travels with the message, not the integer Tag field of
  // TCommand.
  ClearTimeSpan, // Tag is the defaults tool's active time span
  // The direction comes from the action's current tag, which UpdateActions rewrites at each pass;
  // the Tag in the row is just the starting value. Going online asks the user first, going offline
  // does not.
  NetworkConnection,
  // Carries no message. The addressee of its row serves the enabling alone; the work is done by
  // the WashAgents method.
  WashAgents,
  // Its row is enabled without an addressee, so SpoolEmailsToFile itself has to cope with a
  // missing store.
  SpoolEmails,
  FirstOpenPackage,
  Test,
};

// When an action is enabled, beyond its addressee existing.
enum class TRule {
  // The default. A row without an addressee passes as well, since HasAddressee answers true for
  // None; that keeps the plain menus such as MenuFile enabled.
  Addressee,
  Always,
  // Needs the addressee and an online system agent, both at the time of the last UpdateActions.
  Online,
  // Looks at the user agent whatever the row's own addressee is, so the addressee test plays no
  // part here.
  UserVisible, // a user agent exists and is not hidden
  // Needs the row's addressee too: the memberships menu stays disabled without a division manager
  // even when a user is logged in.
  LoggedIn,
  // The addressee enables it itself once it exists (the menus a manager fills, the main macro).
  AddresseeEnables,
  // Asks the system and the user proxy managers; unsaved changes in one of them are enough.
  Modified, // a local database holds unsaved changes
  // Follows the flag that SetViewerConnected stores and asks for no addressee.
  ViewerConnected,
  // The row's addressee must offer IUpdateAgent; if it does not, the action stays disabled.
  Installable, // the update agent holds a package ready to install
};

// Three states, because "no mark at all" differs from "mark not set": NotCheckable leaves the
// action as it is, while the other two make it checkable and give it its first state.
enum TCheck { NotCheckable, Unchecked, Checked };

} // namespace

// One row of the command table. Rows use designated initializers, so they name just what differs
// from the defaults, and they must name the fields in the order declared here or they do not
// compile. The signal connections made in Build keep pointers to rows, which works because the
// table is a constant that lives as long as the program.
struct TMainActionList::TCommand {
  // The key that ties everything together: the layout, the hand-over table, Runs and the look-ups
  // by literal name in UpdateActions all use it. A renamed row has to be renamed in all of them.
  const char* Name;
  const char* Caption{nullptr}; // nil: image only
  // Zero becomes a null QChar, for which WithAccelerator adds no mark. The letter should occur in
  // the caption; the exact case is tried first.
  char Key{0};                  // the accelerator letter
  const char* Hint{nullptr};    // "short|long", or one text for both
  // Read by QKeySequence as text, for example "Ctrl+Shift+F4".
  const char* ShortCut{nullptr};
  TKind Kind{TKind::Send};
  TTo To{TTo::None};
  // Zero means that there is nothing to send: Send returns before it touches the messenger.
  qint32 Message{0};
  qint32 Option1{0};
  qint32 Option2{0};
  // Becomes an empty string when nil, as Latin maps a null pointer to one.
  const char* Text1{nullptr};
  // A second message, sent after the first.
  TTo To2{TTo::None};
  // Zero means no second message. It goes out without the options and the text of the first, so a
  // row cannot give it any.
  qint32 Message2{0};
  TRule Rule{TRule::Addressee};
  // The default stands for "no tag". Zero is a real tag, used for instance by the system metadata
  // menu, so tests on this field have to compare with >= 0.
  int Tag{-1};
  TCheck Check{NotCheckable};
  // New items: the activity chosen in the defaults tool (-1: none) and slots set there first.
  int Activity{-1};
  // Stock and Monetary are passed on together with Activity and have no effect while Activity is
  // -1.
  bool Stock{false};
  bool Monetary{false};
  // A slot of the defaults tool by name, and the text it is set to. Both pairs are optional; the
  // first is written before the second.
  const char* Preset1{nullptr};
  const char* Value1{nullptr};
  const char* Preset2{nullptr};
  const char* Value2{nullptr};
  // The Name of the row whose action is triggered instead; read for the kind Runs alone.
  const char* Runs{nullptr};
  int Icon{-1}; // a QStyle::StandardPixmap for actions shown as images
};

namespace {

using TCommand = TMainActionList::TCommand;

// clang-format off
const TCommand Commands[] = {
  // ---- File ----
  {.Name = "MenuFile", .Caption = "File", .Key = 'F', .Kind = TKind::SubMenu},
  {.Name = "ActionNewProject", .Caption = "New", .Key = 'N', .Hint = "Create a new project", .To = TTo::ProjectManager, .Message = msgNewProject},
  {.Name = "ActionOpenProject", .Caption = "Open ...", .Key = 'O', .Hint = "Open existing project file", .To = TTo::ProjectManager, .Message = msgOpenProject},
  {.Name = "ActionMenuRecentProjects", .Caption = "Reopen", .Key = 'R', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionCloseProject", .Caption = "Close", .Key = 'C', .Hint = "Close active project (this drops all unsaved configuration and time series data)", .To = TTo::ProjectManager, .Message = msgCloseProject},
  {.Name = "ActionSaveProject", .Caption = "Save", .Key = 'S', .Hint = "Save active project", .To = TTo::ActiveProject, .Message = msgSaveProject},
  {.Name = "ActionSaveProjectAs", .Caption = "Save as ...", .Key = 'a', .Hint = "Save active project under a different file name", .To = TTo::ActiveProject, .Message = msgSaveProjectAs},
  {.Name = "ActionShowTimeAgent", .Caption = "Time Range", .Key = 'i', .ShortCut = "F9", .To = TTo::TimeAgent, .Message = msgShowAgent},
  {.Name = "ActionShowTimeAgentNoCaption", .Hint = "Time Range", .To = TTo::TimeAgent, .Message = msgShowAgent, .Icon = QStyle::SP_FileDialogDetailedView},
  {.Name = "ActionMenuShowProjectGroups", .Caption = "Project Groups", .Key = 'P', .Kind = TKind::SubMenu, .To = TTo::ProjectGroupManager},
  {.Name = "ActionMenuManageProjectGroups", .Caption = "Manage Project Groups", .Key = 'M', .Kind = TKind::SubMenu, .To = TTo::ProjectGroupManager},
  {.Name = "ActionMenuShowProjects", .Caption = "Projects", .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionShowActiveProject", .Caption = "Active Project", .Key = 't', .To = TTo::ActiveProject, .Message = msgShowAgent},
  {.Name = "ActionShowProjectManager", .Caption = "Project Manager", .Key = 'j', .To = TTo::ProjectManager, .Message = msgShowAgent},
  {.Name = "ActionCloseExcelExit", .Caption = "Close Excel and Exit", .Key = 'l', .Kind = TKind::Window, .Rule = TRule::ViewerConnected},
  {.Name = "ActionExit", .Caption = "Exit", .Key = 'E', .Hint = "Exit PEMLA", .Kind = TKind::Window, .Rule = TRule::Always},

  // ---- View ----
  {.Name = "MenuView", .Caption = "View", .Key = 'V', .Kind = TKind::SubMenu},
  {.Name = "ActionShowNavigator", .Caption = "Navigator", .Key = 'N', .ShortCut = "F2", .Kind = TKind::Window, .Rule = TRule::Always, .Check = Checked},
  {.Name = "ActionShowDesktopToolManager", .Caption = "Desktop Tool Manager", .Key = 'D', .ShortCut = "F3", .To = TTo::ToolManager, .Message = msgShowAgent},
  {.Name = "ActionMenuDesktopToolPanes", .Caption = "Desktop Tool Panes", .Key = 'e', .Kind = TKind::SubMenu},
  {.Name = "ActionShowDesktopToolPaneLeft", .Caption = "Left", .Key = 'L', .Hint = "Show/hide left desktop tool pane", .Kind = TKind::Window, .Rule = TRule::Always, .Check = Checked},
  {.Name = "ActionShowDesktopToolPaneRight", .Caption = "Right", .Key = 'R', .Hint = "Show/hide right desktop tool pane", .Kind = TKind::Window, .Rule = TRule::Always, .Check = Checked},
  {.Name = "ActionShowDesktopToolPaneBottom", .Caption = "Bottom", .Key = 'B', .Hint = "Show/hide bottom desktop tool pane", .Kind = TKind::Window, .Rule = TRule::Always, .Check = Checked},
  {.Name = "ActionViewArrange", .Caption = "Arrange", .Key = 'r', .To = TTo::ToolManager, .Message = msgArrangeTools},
  {.Name = "ActionSaveDesktop", .Caption = "Save Desktop", .Key = 'a', .Hint = "Save visibility and configuration of desktop tools", .To = TTo::TasksTool, .Message = msgSaveAgent, .To2 = TTo::ToolManager, .Message2 = msgSaveAgent},
  {.Name = "ActionShowDesktop", .Caption = "Desktop", .Key = 's', .ShortCut = "F4", .To = TTo::DesktopTool, .Message = msgShowDesktop},
  {.Name = "ActionShowBrowser", .Caption = "Browser", .Key = 'B', .ShortCut = "F5", .To = TTo::DesktopTool, .Message = msgShowBrowser},
  {.Name = "ActionViewCompact", .Caption = "Compact", .Key = 'C', .ShortCut = "F6", .Kind = TKind::FlipSend, .To = TTo::EveryForm, .Message = msgViewCompact, .Check = Unchecked},
  {.Name = "ActionViewSlotEditors", .Caption = "Slot Editors", .Key = 'l', .ShortCut = "F7", .Kind = TKind::FlipSend, .To = TTo::EveryForm, .Message = msgViewSlotEditors, .Check = Checked},
  {.Name = "ActionViewDevelop", .Caption = "Develop", .Key = 'v', .Kind = TKind::Window, .Rule = TRule::Always, .Check = Checked},
  {.Name = "ActionMenuWindows", .Caption = "Windows", .Key = 'W', .Kind = TKind::SubMenu},
  {.Name = "ActionMinimizeAllWindows", .Caption = "Minimize All", .Key = 'M', .ShortCut = "Shift+F4", .To = TTo::EveryAgent, .Message = msgMinimizeAllWindows},
  {.Name = "ActionCloseAllWindows", .Caption = "Close All", .Key = 'C', .ShortCut = "Ctrl+Shift+F4", .To = TTo::EveryAgent, .Message = msgCloseAllWindows},
  {.Name = "ActionTabulateAllWindows", .Caption = "Tabulate All", .To = TTo::EveryAgent, .Message = msgTileAllWindows},

  // ---- Metadata ----
  {.Name = "MenuMetadata", .Caption = "Metadata", .Key = 'M', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuShowSystemMetadata", .Caption = "System-defined", .Key = 'S', .Hint = "Show metadata defined by system", .Kind = TKind::SubMenu, .To = TTo::SystemProxyManager, .Tag = 0},
  {.Name = "ActionMenuShowUserMetadata", .Caption = "User-defined", .Key = 'U', .Hint = "Show metadata defined by user", .Kind = TKind::SubMenu, .To = TTo::UserProxyManager, .Tag = 2},
  {.Name = "ActionShowCodeSchemes", .Caption = "Code Schemes", .Key = 'C', .To = TTo::CodeAgent, .Message = msgShowAgent},
  {.Name = "ActionSaveMetadata", .Caption = "Save", .Key = 'a', .Hint = "Save Metadata", .To = TTo::SystemProxyManager, .Message = msgSaveMetadata, .To2 = TTo::UserProxyManager, .Message2 = msgSaveMetadata, .Rule = TRule::Modified},
  {.Name = "ActionBackupMetadata", .Caption = "Backup", .Key = 'B', .To = TTo::SystemProxyManager, .Message = msgBackupDatabase, .To2 = TTo::UserProxyManager, .Message2 = msgBackupDatabase},

  // ---- Items ----
  {.Name = "MenuItems", .Caption = "Items", .Key = 'I', .Kind = TKind::SubMenu},
  {.Name = "ActionShowItemManager", .Caption = "Manager", .Key = 'a', .Hint = "Show Item Manager", .To = TTo::DataItemManager, .Message = msgShowAgent},
  {.Name = "ActionNewItem", .Caption = "New", .Key = 'N', .Hint = "Create new item", .To = TTo::DataItemManager, .Message = msgMakeAgent},
  {.Name = "ActionMenuNewValueItem", .Caption = "New Value", .Key = 'e', .Hint = "Create new value item", .Kind = TKind::SubMenu},
  {.Name = "ActionMenuNewValueItemFlow", .Caption = "Flow", .Key = 'F', .Kind = TKind::SubMenu},
  {.Name = "ActionNewValueItemFlowNoDeflator", .Caption = "No Deflator", .Key = 'N', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 0, .Preset1 = "DeflatorTypeID", .Value1 = "0"},
  {.Name = "ActionNewValueItemFlowExternalDeflator", .Caption = "External Deflator", .Key = 'E', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 0, .Preset1 = "DeflatorTypeID", .Value1 = "2"},
  {.Name = "ActionNewValueItemFlowGenericDeflator", .Caption = "Generic Deflator", .Key = 'G', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 0, .Preset1 = "DeflatorTypeID", .Value1 = "1"},
  {.Name = "ActionMenuNewValueItemStock", .Caption = "Stock", .Key = 'S', .Kind = TKind::SubMenu},
  {.Name = "ActionNewValueItemStockNoDeflator", .Caption = "No Deflator", .Key = 'N', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 0, .Stock = true, .Preset1 = "DeflatorTypeID", .Value1 = "0"},
  {.Name = "ActionNewValueItemStockExternalDeflator", .Caption = "External Deflator", .Key = 'E', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 0, .Stock = true, .Preset1 = "DeflatorTypeID", .Value1 = "2"},
  {.Name = "ActionNewValueItemStockGenericDeflator", .Caption = "Generic Deflator", .Key = 'G', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 0, .Stock = true, .Preset1 = "DeflatorTypeID", .Value1 = "1"},
  {.Name = "ActionMenuNewQuantityItem", .Caption = "New Quantity", .Key = 'w', .Hint = "Create new quantity item", .Kind = TKind::SubMenu},
  {.Name = "ActionNewQuantityItemFlow", .Caption = "Flow", .Key = 'F', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 1},
  {.Name = "ActionNewQuantityItemStock", .Caption = "Stock", .Key = 'S', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 1, .Stock = true},
  {.Name = "ActionMenuNewPriceItem", .Caption = "New Price", .Key = 'P', .Hint = "Create new price item", .Kind = TKind::SubMenu},
  {.Name = "ActionNewPriceItemIndexOnly", .Caption = "Index Only", .Key = 'I', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 2, .Preset1 = "TimeData Absolute Price", .Value1 = "0"},
  {.Name = "ActionNewPriceItemAbsolutePrice", .Caption = "Absolute Price", .Key = 'A', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 2, .Preset1 = "TimeData Absolute Price", .Value1 = "1"},
  {.Name = "ActionMenuNewRatioItem", .Caption = "New Ratio", .Key = 'R', .Hint = "Create new ratio item", .Kind = TKind::SubMenu},
  {.Name = "ActionMenuNewRatioItemFlow", .Caption = "Flow", .Key = 'F', .Kind = TKind::SubMenu},
  {.Name = "ActionNewRatioItemFlowMonetary", .Caption = "Monetary", .Key = 'M', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 3, .Monetary = true},
  {.Name = "ActionNewRatioItemFlowNonMonetary", .Caption = "Non-Monetary", .Key = 'N', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 3},
  {.Name = "ActionMenuNewRatioItemStock", .Caption = "Stock", .Key = 'S', .Kind = TKind::SubMenu},
  {.Name = "ActionNewRatioItemStockMonetary", .Caption = "Monetary", .Key = 'M', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 3, .Stock = true, .Monetary = true},
  {.Name = "ActionNewRatioItemStockNonMonetary", .Caption = "Non-Monetary", .Key = 'N', .Kind = TKind::Prepared, .To = TTo::DataItemManager, .Message = msgMakeAgent, .Activity = 3, .Stock = true},
  {.Name = "ActionClearActiveTimeSpan", .Caption = "Clear All Values", .Key = 'C', .Hint = "Clear all time series values in active time span", .Kind = TKind::ClearTimeSpan, .To = TTo::EveryDataItem, .Message = msgInvalidateTimeSpan, .Option1 = -1, .Option2 = -1},
  {.Name = "ActionMenuConvertAllItems", .Caption = "Convert", .Key = 'o', .Kind = TKind::SubMenu},
  {.Name = "ActionAdjustCSA", .Caption = "UA to CSA", .Key = 'U', .Hint = "Calculate calendar- and seasonal adjusted time series values in active time span", .To = TTo::EveryDataItem, .Message = msgConvertCSAType, .Option1 = -1, .Option2 = 0, .Text1 = "3"},
  {.Name = "ActionUnadjustCSA", .Caption = "CSA to UA", .Key = 'C', .Hint = "Calculate unadjusted time series values in active time span", .To = TTo::EveryDataItem, .Message = msgConvertCSAType, .Option1 = -1, .Option2 = 3, .Text1 = "0"},
  {.Name = "ActionSaveAllItems", .Caption = "Save All Metadata", .Key = 'S', .Hint = " ", .To = TTo::DataItemManager, .Message = msgSaveManagedAgents},
  {.Name = "ActionIncludeAllLinkedItems", .Caption = "All Linked Items", .Key = 'l', .Hint = "Create all items that are linked by active models", .Kind = TKind::KeepCheck, .To = TTo::ThemeManager, .Message = msgSetSlotValue, .Text1 = "Include All Linked Items", .Check = Unchecked},
  {.Name = "ActionMenuShowThemes", .Caption = "Themes", .Key = 'T', .Hint = "Show Theme", .Kind = TKind::SubMenu, .To = TTo::ThemeManager},
  {.Name = "ActionMenuManageThemes", .Caption = "Manage Themes", .Key = 'M', .Hint = " ", .Kind = TKind::SubMenu, .To = TTo::ThemeManager},

  // ---- Links ----
  {.Name = "MenuLinks", .Caption = "Links", .Key = 'L', .Kind = TKind::SubMenu},
  {.Name = "ActionShowDataLinkManager", .Caption = "Manager", .Key = 'M', .Hint = "Show Data Link Manager", .To = TTo::DataLinkManager, .Message = msgShowAgent},
  {.Name = "ActionRefreshLinkNetwork", .Caption = "Refresh Network", .Key = 'R', .To = TTo::DataLinkManager, .Message = msgRefreshLinkNetwork},
  {.Name = "ActionNewBasicDataLink", .Caption = "New Link", .Key = 'L', .Hint = "Create new basic link", .Kind = TKind::Prepared, .To = TTo::DataLinkManager, .Message = msgNewDefinition, .Preset1 = "Link Class", .Value1 = "0"},
  {.Name = "ActionNewEquation", .Caption = "New Equation", .Key = 'N', .Hint = "Create new default equation", .Kind = TKind::Prepared, .To = TTo::DataLinkManager, .Message = msgNewDefinition, .Preset1 = "Link Class", .Value1 = "1"},
  {.Name = "ActionNewDefinition", .Caption = "New Definition", .Key = 'e', .Hint = "Create new definitional equation", .Kind = TKind::Prepared, .To = TTo::DataLinkManager, .Message = msgNewDefinition, .Preset1 = "Link Class", .Value1 = "1", .Preset2 = "Equation Type", .Value2 = "1"},
  {.Name = "ActionNewEstimation", .Caption = "New Estimation", .Key = 'w', .Hint = "Create new estimating equation", .Kind = TKind::Prepared, .To = TTo::DataLinkManager, .Message = msgNewDefinition, .Preset1 = "Link Class", .Value1 = "1", .Preset2 = "Equation Type", .Value2 = "2"},
  {.Name = "ActionSaveLinks", .Caption = "Save All Links", .Key = 'S', .To = TTo::DataLinkManager, .Message = msgSaveManagedAgents},
  {.Name = "ActionMenuShowModels", .Caption = "Show Model", .Key = 'o', .Kind = TKind::SubMenu, .To = TTo::ModelManager},
  {.Name = "ActionMenuExecuteModels", .Caption = "Run Model", .Key = 'u', .Kind = TKind::SubMenu, .To = TTo::ModelManager},
  {.Name = "ActionMenuManageModels", .Caption = "Manage", .Key = 'a', .Hint = "Manage Models: make, delete and rename models", .Kind = TKind::SubMenu, .To = TTo::ModelManager},

  // ---- Resources ----
  {.Name = "MenuResources", .Caption = "Resources", .Key = 'R', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuShowResources", .Caption = "Show", .Key = 'S', .Kind = TKind::SubMenu, .To = TTo::ResourceManager},
  {.Name = "ActionMenuManageResources", .Caption = "Manage", .Key = 'M', .Hint = "Manage Resources: make, delete and rename resources", .Kind = TKind::SubMenu, .To = TTo::ResourceManager},
  {.Name = "ActionMenuSwitchAllResources", .Caption = "Switch All", .Key = 'w', .Kind = TKind::SubMenu},
  {.Name = "ActionSwitchAllResourcesOn", .Caption = "On", .Key = 'O', .To = TTo::ResourceManager, .Message = msgSwitchAllResources, .Option1 = 1},
  {.Name = "ActionSwitchAllResourcesOff", .Caption = "Off", .Key = 'f', .To = TTo::ResourceManager, .Message = msgSwitchAllResources, .Option1 = 0},
  {.Name = "ActionMenuSwitchResource", .Caption = "Switch", .Key = 'i', .Kind = TKind::SubMenu, .To = TTo::ResourceManager},
  {.Name = "ActionSaveResourceConfiguration", .Caption = "Save Configuration", .Key = 'v', .Hint = "Save selection of visible and active resources", .To = TTo::ResourceManager, .Message = msgSaveAgent},
  {.Name = "ActionMenuUseEditions", .Caption = "Use Editions", .Key = 'U', .Kind = TKind::SubMenu},
  {.Name = "ActionUseMostRecentResourceEditions", .Caption = "Most Recent", .Key = 'M', .To = TTo::ActiveProject, .Message = msgUseMostRecentEditions},
  {.Name = "ActionUseMatchingOrEarlierResourceEditions", .Caption = "Matching or Earlier", .Key = 'a', .To = TTo::ActiveProject, .Message = msgUseMatchingOrEarlierEditions},
  {.Name = "ActionUseMatchingResourceEditionsOnly", .Caption = "Matching Only", .Key = 't', .To = TTo::ActiveProject, .Message = msgUseMatchingEditionsOnly},
  {.Name = "ActionLoadAllResources", .Caption = "Load All Resources", .Key = 'L', .Hint = "Load time series data from all active resources", .To = TTo::ActiveProject, .Message = msgLoadResources, .Option1 = -1, .Option2 = -1},
  {.Name = "ActionLoadExPostResources", .Caption = "Load Ex-post Data", .Key = 'o', .Hint = "Load ex-post time series data from all active resources", .To = TTo::ActiveProject, .Message = msgLoadResources, .Option1 = -1, .Option2 = 1},
  {.Name = "ActionLoadExAnteResources", .Caption = "Load Ex-ante Data", .Key = 'd', .Hint = "Load ex-ante time series data from all active resources", .To = TTo::ActiveProject, .Message = msgLoadResources, .Option1 = -1, .Option2 = 2},
  {.Name = "ActionLoadCSAFactorResources", .Caption = "Load CSA Factors", .Hint = "Load seasonal and calendar factor values from all active resources", .To = TTo::ActiveProject, .Message = msgLoadCSAFactorResources},
  {.Name = "ActionMenuLoadResources", .Caption = "Load Resource", .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionReadWriteResourcePackages", .Caption = "Read/Write Packages", .Key = 'R', .Kind = TKind::KeepCheck, .To = TTo::ResourceManager, .Message = msgSetSlotValue, .Text1 = "ReadWrite Packages", .Check = Unchecked},
  {.Name = "ActionMenuPackageReadMode", .Caption = "Package Read Mode", .Key = 'c', .Kind = TKind::SubMenu, .Rule = TRule::AddresseeEnables},
  {.Name = "ActionResourcePackageReadModeHighToLow", .Caption = "High to Low Frequencies", .Key = 'H', .Kind = TKind::TagText, .To = TTo::ResourceManager, .Message = msgSetSlotValue, .Text1 = "Package Read Mode", .Tag = 0, .Check = Checked},
  {.Name = "ActionResourcePackageReadModeLowToHigh", .Caption = "Low to High Frequencies", .Key = 'L', .Kind = TKind::TagText, .To = TTo::ResourceManager, .Message = msgSetSlotValue, .Text1 = "Package Read Mode", .Tag = 1, .Check = Unchecked},
  {.Name = "ActionMenuReadResource", .Caption = "Read Resource", .Key = 'e', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuReadResourceLocatorDefined", .Caption = "Locator-defined", .Key = 'L', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuReadResourceExPost", .Caption = "Ex-post", .Key = 'E', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuReadResourceExAnte", .Caption = "Ex-ante", .Key = 'x', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuReadResourceTotal", .Caption = "Total", .Key = 'T', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuWriteResource", .Caption = "Write Resource", .Key = 't', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuWriteResourceLocatorDefined", .Caption = "Locator-defined", .Key = 'L', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuWriteResourceExPost", .Caption = "Ex-post", .Key = 'E', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuWriteResourceExAnte", .Caption = "Ex-ante", .Key = 'x', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuWriteResourceTotal", .Caption = "Total", .Key = 'T', .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionMenuShowProviders", .Caption = "Providers", .Key = 'P', .Kind = TKind::SubMenu, .To = TTo::ProviderManager},
  {.Name = "ActionMenuManageProviders", .Caption = "Manage", .Key = 'a', .Hint = "Manage Providers: make, delete and rename providers", .Kind = TKind::SubMenu, .To = TTo::ProviderManager},

  // ---- Tools ----
  {.Name = "MenuTools", .Caption = "Tools", .Key = 'T', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuShowMacros", .Caption = "Show Macro", .Key = 'M', .Kind = TKind::SubMenu, .To = TTo::MacroManager},
  {.Name = "ActionMenuExecuteMacros", .Caption = "Run Macro", .Key = 'u', .Kind = TKind::SubMenu, .To = TTo::MacroManager},
  {.Name = "ActionMenuManageMacros", .Caption = "Manage", .Key = 'a', .Hint = "Manage Macros: make, delete and rename macros", .Kind = TKind::SubMenu, .To = TTo::MacroManager},
  {.Name = "ActionMenuShowDevices", .Caption = "Devices", .Key = 'D', .Kind = TKind::SubMenu, .To = TTo::DeviceManager},
  {.Name = "ActionMenuManageDevices", .Caption = "Manage", .Key = 'n', .Hint = "Manage Devices: make, delete and rename devices", .Kind = TKind::SubMenu, .To = TTo::DeviceManager},
  {.Name = "ActionMenuShowTablets", .Caption = "Tablets", .Key = 'T', .Kind = TKind::SubMenu, .To = TTo::TabletManager},
  {.Name = "ActionMenuManageTablets", .Caption = "Manage", .Key = 'g', .Hint = "Manage Tablets: make, delete and rename tablets", .Kind = TKind::SubMenu, .To = TTo::TabletManager},
  {.Name = "ActionMenuShowReports", .Caption = "Reports", .Key = 'R', .Kind = TKind::SubMenu, .To = TTo::ReportManager},
  {.Name = "ActionMenuManageReports", .Caption = "Manage", .Key = 'e', .Hint = "Manage Reports: make, delete and rename reports", .Kind = TKind::SubMenu, .To = TTo::ReportManager},

  // ---- Inference ----
  {.Name = "MenuInference", .Caption = "Inference", .Key = 'c', .Kind = TKind::SubMenu},
  {.Name = "ActionShowReasLinkManager", .Caption = "Reasoning Link Manager", .Key = 'R', .To = TTo::ReasLinkManager, .Message = msgShowAgent},
  {.Name = "ActionNewReasItem", .Caption = "New Reasoning Item", .Key = 'N', .To = TTo::ReasItemManager, .Message = msgNewDefinition},
  {.Name = "ActionShowReasItemManager", .Caption = "Reasoning Item Manager", .Key = 'e', .To = TTo::ReasItemManager, .Message = msgShowAgent},
  {.Name = "ActionNewBasicReasLink", .Caption = "New Reasoning Link", .Key = 'w', .Kind = TKind::Prepared, .To = TTo::ReasLinkManager, .Message = msgNewDefinition, .Preset1 = "Link Class", .Value1 = "0"},
  {.Name = "ActionMenuShowGuides", .Caption = "Guides", .Key = 'G', .Kind = TKind::SubMenu, .To = TTo::GuideManager},
  {.Name = "ActionMenuManageGuides", .Caption = "Manage", .Key = 'M', .Hint = "Manage Guides: make, delete and rename guides", .Kind = TKind::SubMenu, .To = TTo::GuideManager},
  {.Name = "ActionShowEvalManager", .Caption = "Evaluation Manager", .Key = 'v', .To = TTo::EvalManager, .Message = msgShowAgent},

  // ---- Options ----
  {.Name = "MenuOptions", .Caption = "Options", .Key = 'n', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuNumberFormat", .Caption = "Numbers", .Key = 'N', .Kind = TKind::SubMenu},
  {.Name = "ActionMenuDecimalDigits", .Caption = "Decimal Digits", .Key = 'D', .Kind = TKind::SubMenu, .To = TTo::SystemAgent},
  {.Name = "ActionMenuIntegerDigits", .Caption = "Integer Digits", .Key = 'I', .Kind = TKind::SubMenu, .To = TTo::SystemAgent},
  {.Name = "ActionMenuDecimalSeparator", .Caption = "Decimal Separator", .Key = 'e', .Kind = TKind::SubMenu, .To = TTo::SystemAgent},
  {.Name = "ActionMenuFont", .Caption = "Font", .Key = 'F', .Kind = TKind::SubMenu},
  {.Name = "ActionFontStandard", .Caption = "Standard", .Key = 'S', .To = TTo::SystemAgent, .Message = msgFontChanged, .Option1 = 0, .Tag = 0},
  {.Name = "ActionFontPresentation", .Caption = "Presentation", .Key = 'P', .To = TTo::SystemAgent, .Message = msgFontChanged, .Option1 = 1, .Tag = 1},
  {.Name = "ActionFontCustomize", .Caption = "Customize", .Key = 'C', .To = TTo::SystemAgent, .Message = msgFontChanged, .Option1 = 2, .Tag = 2},
  {.Name = "ActionMenuLanguage", .Caption = "Language", .Key = 'L', .Kind = TKind::SubMenu, .To = TTo::SystemAgent},
  {.Name = "ActionSaveDefaultAgent", .Caption = "Save Defaults", .Key = 'S', .To = TTo::DefaultTool, .Message = msgSaveAgent},
  {.Name = "ActionSaveUserInterface", .Caption = "Save User Interface", .Key = 'a', .Hint = "Safe desktop settings, language, font, and visibility/state of administrative components (themes, models, resources etc.)", .To = TTo::SystemAgent, .Message = msgSaveUserInterface},
  {.Name = "ActionShowSystemAgent", .Caption = "Configuration", .Key = 'C', .To = TTo::SystemAgent, .Message = msgShowAgent},

  // ---- Exchange ----
  {.Name = "MenuExchange", .Caption = "Exchange", .Key = 'E', .Kind = TKind::SubMenu},
  {.Name = "ActionChangeNetworkConnection", .Caption = "Work Online", .Key = 'W', .Kind = TKind::NetworkConnection, .To = TTo::SystemAgent, .Message = msgChangeNetworkConnection, .Tag = 1},
  {.Name = "ActionLogin", .Caption = "Login", .Key = 'L', .To = TTo::UserAgent, .Message = msgLogin, .Rule = TRule::Online},
  {.Name = "ActionLogout", .Caption = "Logout", .Key = 'o', .To = TTo::UserAgent, .Message = msgLogout, .Rule = TRule::LoggedIn},
  // Offline too: the shared database's first administrator is made before anyone can connect.
  {.Name = "ActionNewAccount", .Caption = "New Account", .Key = 'N', .To = TTo::UserAgent, .Message = msgNewAccount},
  {.Name = "ActionModifyAccount", .Caption = "Modify Account", .Key = 'd', .To = TTo::UserAgent, .Message = msgShowAgent, .Rule = TRule::UserVisible},
  {.Name = "ActionMenuShowMemberships", .Caption = "Memberships", .Key = 'M', .Kind = TKind::SubMenu, .To = TTo::DivisionManager, .Rule = TRule::LoggedIn},
  {.Name = "ActionRemoteSnapshot", .Caption = "Remote Snapshot", .Key = 'R', .To = TTo::RemoteProxyManager, .Message = msgRefresh, .Rule = TRule::Online},
  {.Name = "ActionMenuDownload", .Caption = "Download Metadata", .Key = 'a', .Kind = TKind::SubMenu, .Rule = TRule::Online},
  {.Name = "ActionDownloadFull", .Caption = "Full", .Key = 'F', .Hint = "Download all available meta- and orgadata", .To = TTo::RemoteProxyManager, .Message = msgRefresh, .To2 = TTo::EveryManager, .Message2 = msgSelectFullDownload},
  {.Name = "ActionDownloadRefresh", .Caption = "Refresh", .Key = 'R', .To = TTo::RemoteProxyManager, .Message = msgRefresh, .To2 = TTo::EveryManager, .Message2 = msgSelectRefreshDownload},
  {.Name = "ActionUploadFull", .Caption = "Full", .Hint = "Upload all meta- and orgadata", .To = TTo::UserProxyManager, .Message = msgUploadFull},
  {.Name = "ActionMenuDownloadByDivision", .Caption = "Download by Division", .Key = 'b', .Kind = TKind::SubMenu, .To = TTo::DivisionManager},
  {.Name = "ActionShowDepot", .Caption = "File Sharing", .Key = 'F', .To = TTo::DepotAgent, .Message = msgShowAgent, .Rule = TRule::Online},
  {.Name = "ActionDepotDownloadAll", .Caption = "Download All Files", .Key = 'i', .Hint = "Download all files for agent libraries (modified only)", .To = TTo::DepotAgent, .Message = msgSelectRefreshDownload, .Rule = TRule::Online},

  // ---- Develop ----
  {.Name = "ActionDevelop", .Caption = "Develop", .Key = 'D', .Kind = TKind::SubMenu},
  {.Name = "ActionShowDesignAgent", .Caption = "Design Agent", .Key = 'D', .To = TTo::DesignAgent, .Message = msgShowAgent},
  {.Name = "ActionShowSystemProxyManager", .Caption = "System Proxy Manager", .Key = 'S', .To = TTo::SystemProxyManager, .Message = msgShowAgent},
  {.Name = "ActionMenuShowSystemVaduroza", .Caption = "System Vaduroza", .Key = 'y', .Kind = TKind::SubMenu, .To = TTo::SystemProxyManager, .Tag = 1},
  {.Name = "ActionShowUserProxyManager", .Caption = "User Proxy Manager", .Key = 'U', .To = TTo::UserProxyManager, .Message = msgShowAgent},
  {.Name = "ActionMenuShowUserVaduroza", .Caption = "User Vaduroza", .Key = 'e', .Kind = TKind::SubMenu, .To = TTo::UserProxyManager, .Tag = 3},
  {.Name = "ActionShowRemoteProxyManager", .Caption = "Remote Proxy Manager", .Key = 'R', .To = TTo::RemoteProxyManager, .Message = msgShowAgent},
  {.Name = "ActionMenuShowRemoteMetadata", .Caption = "Remote Metadata", .Key = 'm', .Kind = TKind::SubMenu, .To = TTo::RemoteProxyManager},
  // The remote tables follow the local ones; here until the store managers have windows.
  {.Name = "ActionUpdateRemoteTableDefinitions", .Caption = "Update Remote Table Definitions", .Key = 'f', .Hint = "Create or alter remote table definition", .To = TTo::RemoteProxyManager, .Message = msgUpdateTableDefinitions, .Rule = TRule::Online},
  {.Name = "ActionShowAgentBuilder", .Caption = "Agent Builder", .Key = 'A', .To = TTo::AgentBuilder, .Message = msgShowAgent},
  {.Name = "ActionShowSlotValueListBuilder", .Caption = "SlotValueList Builder", .Key = 'l', .To = TTo::SlotValueListBuilder, .Message = msgShowAgent},
  {.Name = "ActionShowMessageBuilder", .Caption = "Message Builder", .Key = 'g', .To = TTo::MessageProxy, .Message = msgShowAgent},
  {.Name = "ActionWashAgents", .Caption = "Wash Agents", .Key = 'W', .Kind = TKind::WashAgents, .To = TTo::EveryAgent},
  {.Name = "ActionCleanRegistries", .Caption = "Clean Registries", .Key = 'C', .To = TTo::EveryAgent, .Message = msgCleanRegistry},
  {.Name = "ActionSaveAllAgents", .Caption = "Save All Agents", .Key = 'v', .To = TTo::EveryAgent, .Message = msgSaveAgent, .Text1 = "Saving agents ..."},
  {.Name = "ActionBuildSetup", .Caption = "Build Setup", .Key = 'B', .To = TTo::UpdateAgent, .Message = msgBuildSetup},
  {.Name = "ActionUploadUpdates", .Caption = "Upload Updates", .Key = 'p', .To = TTo::UpdateAgent, .Message = msgUploadUpdates},
  {.Name = "ActionSpoolEmailsToFile", .Caption = "Spool Emails to File", .Key = 'o', .Kind = TKind::SpoolEmails, .Rule = TRule::Always},
  {.Name = "ActionFirstOpenMessagePackage", .Caption = "First Open Message Package", .Key = 'F', .Kind = TKind::FirstOpenPackage, .Rule = TRule::Always},
  {.Name = "ActionTest", .Caption = "Test", .Key = 'T', .Kind = TKind::Test, .Rule = TRule::Always},

  // ---- Help ----
  {.Name = "MenuHelp", .Caption = "Help", .Key = 'H', .Kind = TKind::SubMenu},
  {.Name = "ActionOfflineHelp", .Caption = "Offline Help", .Key = 'O', .ShortCut = "F1", .Kind = TKind::Window, .Rule = TRule::Always},
  {.Name = "ActionWebCenter", .Caption = "WebCenter", .Key = 'W', .Kind = TKind::Window, .Rule = TRule::Always},
  {.Name = "ActionBackupApplication", .Caption = "Backup Application", .Key = 'B', .To = TTo::SystemAgent, .Message = msgBackupApplication},
  {.Name = "ActionLookForUpdate", .Caption = "Look for Updates", .Key = 'L', .To = TTo::UpdateAgent, .Message = msgLookForUpdate},
  {.Name = "ActionInstallUpdate", .Caption = "Install Updates", .Key = 'I', .To = TTo::UpdateAgent, .Message = msgInstallUpdate, .Rule = TRule::Installable},
  {.Name = "ActionInfo", .Caption = "Info", .Key = 'n', .Kind = TKind::Window, .Rule = TRule::Always},

  // ---- the tail of the menu bar ----
  {.Name = "ActionMenuProjects", .Caption = "Projects", .Key = 'P', .Hint = "Select active project", .Kind = TKind::SubMenu, .To = TTo::ProjectManager},
  {.Name = "ActionShowActiveProjectNoCaption", .Hint = "Active Project", .Kind = TKind::Runs, .Runs = "ActionShowActiveProject", .Icon = QStyle::SP_FileIcon},
  {.Name = "ActionShowProjectManagerNoCaption", .Hint = "Project Manager", .Kind = TKind::Runs, .Runs = "ActionShowProjectManager", .Icon = QStyle::SP_DirIcon},
  {.Name = "ActionItemStatus", .Caption = "50 (300)", .Key = '5', .Hint = "Number of compiled (available) items", .To = TTo::DataItemManager, .Message = msgShowAgent},
  {.Name = "ActionLinkStatus", .Caption = "20+30 (400)", .Key = '2', .Hint = "Number of compiled (available) links: complete + incomplete", .To = TTo::DataLinkManager, .Message = msgShowAgent},
  {.Name = "ActionExecuteMainMacro", .Hint = "Execute main macro", .To = TTo::MacroManager, .Message = msgExecuteMainAgent, .Rule = TRule::AddresseeEnables, .Icon = QStyle::SP_MediaPlay},
  {.Name = "ActionExecuteListedMacro", .Hint = "Execute Macro", .Kind = TKind::SubMenu, .To = TTo::MacroManager, .Icon = QStyle::SP_MediaSeekForward},
};

// The menu bar: two blanks per level; "-" a separator; "name|caption|key" an item of its own
// caption that runs the named action.
const char* const MenuBarLayout = R"(
MenuFile
  ActionNewProject
  ActionOpenProject
  ActionMenuRecentProjects
  ActionCloseProject
  -
  ActionSaveProject
  ActionSaveProjectAs
  -
  ActionShowTimeAgent
  -
  ActionMenuShowProjectGroups
  ActionMenuManageProjectGroups
  -
  ActionMenuShowProjects
  ActionShowActiveProject
  ActionShowProjectManager
  -
  ActionCloseExcelExit
  ActionExit
MenuView
  ActionShowNavigator
  -
  ActionShowDesktopToolManager
  ActionMenuDesktopToolPanes
    ActionShowDesktopToolPaneLeft
    ActionShowDesktopToolPaneRight
    ActionShowDesktopToolPaneBottom
  ActionViewArrange
  ActionSaveDesktop
  -
  ActionShowDesktop
  ActionShowBrowser
  -
  ActionViewCompact
  ActionViewSlotEditors
  -
  ActionViewDevelop
  -
  ActionMenuWindows
    ActionMinimizeAllWindows
    ActionCloseAllWindows
MenuMetadata
  ActionMenuShowSystemMetadata
  ActionMenuShowUserMetadata
  -
  ActionShowCodeSchemes
  -
  ActionSaveMetadata
  ActionBackupMetadata
MenuItems
  ActionShowItemManager
  -
  ActionNewItem
  ActionMenuNewValueItem
    ActionMenuNewValueItemFlow
      ActionNewValueItemFlowNoDeflator
      ActionNewValueItemFlowExternalDeflator
      ActionNewValueItemFlowGenericDeflator
    ActionMenuNewValueItemStock
      ActionNewValueItemStockNoDeflator
      ActionNewValueItemStockExternalDeflator
      ActionNewValueItemStockGenericDeflator
  ActionMenuNewQuantityItem
    ActionNewQuantityItemFlow
    ActionNewQuantityItemStock
  ActionMenuNewPriceItem
    ActionNewPriceItemIndexOnly
    ActionNewPriceItemAbsolutePrice
  ActionMenuNewRatioItem
    ActionMenuNewRatioItemFlow
      ActionNewRatioItemFlowMonetary
      ActionNewRatioItemFlowNonMonetary
    ActionMenuNewRatioItemStock
      ActionNewRatioItemStockMonetary
      ActionNewRatioItemStockNonMonetary
  -
  ActionClearActiveTimeSpan
  ActionMenuConvertAllItems
    ActionAdjustCSA
    ActionUnadjustCSA
  ActionSaveAllItems
  -
  ActionIncludeAllLinkedItems
  ActionMenuShowThemes
  ActionMenuManageThemes
MenuLinks
  ActionShowDataLinkManager
  ActionRefreshLinkNetwork
  -
  ActionNewBasicDataLink
  ActionNewEquation
  ActionNewDefinition
  ActionNewEstimation
  -
  ActionSaveLinks
  -
  ActionMenuShowModels
  ActionMenuExecuteModels
  ActionMenuManageModels
MenuResources
  ActionMenuShowResources
  ActionMenuManageResources
  -
  ActionMenuSwitchAllResources
    ActionSwitchAllResourcesOn
    ActionSwitchAllResourcesOff
  ActionMenuSwitchResource
  -
  ActionSaveResourceConfiguration
  -
  ActionMenuUseEditions
    ActionUseMostRecentResourceEditions
    ActionUseMatchingOrEarlierResourceEditions
    ActionUseMatchingResourceEditionsOnly
  -
  ActionLoadAllResources
  ActionLoadExPostResources
  ActionLoadExAnteResources
  ActionMenuLoadResources
  -
  ActionReadWriteResourcePackages
  ActionMenuPackageReadMode
    ActionResourcePackageReadModeHighToLow
    ActionResourcePackageReadModeLowToHigh
  ActionMenuReadResource
    ActionMenuReadResourceLocatorDefined
    -
    ActionMenuReadResourceExPost
    ActionMenuReadResourceExAnte
    ActionMenuReadResourceTotal
  ActionMenuWriteResource
    ActionMenuWriteResourceLocatorDefined
    -
    ActionMenuWriteResourceExPost
    ActionMenuWriteResourceExAnte
    ActionMenuWriteResourceTotal
  -
  ActionMenuShowProviders
  ActionMenuManageProviders
MenuTools
  ActionMenuShowMacros
  ActionMenuExecuteMacros
  ActionMenuManageMacros
  -
  ActionMenuShowDevices
  ActionMenuManageDevices
  -
  ActionMenuShowTablets
  ActionMenuManageTablets
  -
  ActionMenuShowReports
  ActionMenuManageReports
MenuInference
  ActionShowReasLinkManager
  ActionNewReasItem
  -
  ActionShowReasItemManager
  ActionNewBasicReasLink
  -
  ActionMenuShowGuides
  ActionMenuManageGuides
  -
  ActionShowEvalManager
MenuOptions
  ActionMenuNumberFormat
    ActionMenuDecimalDigits
    ActionMenuIntegerDigits
    -
    ActionMenuDecimalSeparator
  ActionMenuFont
    ActionFontStandard
    ActionFontPresentation
    -
    ActionFontCustomize
  -
  ActionMenuLanguage
  -
  ActionSaveDefaultAgent
  -
  ActionSaveUserInterface
  -
  ActionShowSystemAgent
MenuExchange
  ActionChangeNetworkConnection
  ActionLogin
  ActionLogout
  -
  ActionNewAccount
  ActionModifyAccount
  ActionMenuShowMemberships
  -
  ActionRemoteSnapshot
  -
  ActionMenuDownload
    ActionDownloadFull
    ActionDownloadRefresh
  ActionMenuDownloadByDivision
  -
  ActionShowDepot
  ActionDepotDownloadAll
ActionDevelop
  ActionShowDesignAgent
  -
  ActionShowSystemProxyManager
  ActionMenuShowSystemVaduroza
  -
  ActionShowUserProxyManager
  ActionMenuShowUserVaduroza
  -
  ActionShowRemoteProxyManager
  ActionMenuShowRemoteMetadata
  ActionUpdateRemoteTableDefinitions
  -
  ActionShowAgentBuilder
  ActionShowSlotValueListBuilder
  ActionShowMessageBuilder
  -
  ActionWashAgents
  ActionCleanRegistries
  ActionSaveAllAgents
  -
  ActionBuildSetup
  ActionUploadUpdates
  -
  ActionSpoolEmailsToFile
  ActionFirstOpenMessagePackage
  ActionTest
  -
  ActionShowReasItemManager
  ActionShowReasLinkManager|Reasoning Link Manager|i
  ActionNewBasicReasLink|New Reasoning Link|N
MenuHelp
  ActionOfflineHelp
  -
  ActionWebCenter
  -
  ActionBackupApplication
  -
  ActionLookForUpdate
  ActionInstallUpdate
  -
  ActionInfo
-
ActionMenuProjects
ActionShowActiveProjectNoCaption
ActionShowProjectManagerNoCaption
-
ActionItemStatus
ActionLinkStatus
ActionExecuteMainMacro
ActionExecuteListedMacro
)";

// Which manager takes which menu (or action) into which of its lists at start-up.
struct THandOver {
  // The rows of one manager need not stand together, as HandOverMenus scans the whole table for
  // each manager.
  TTo Manager;
  // Names one of the manager's component lists, except for "StatusAction", which HandOverMenus
  // treats apart: that action goes to SetStatusAction and into no list.
  const char* List;
  // Looked up as a menu first and, if there is none of that name, as a plain action.
  const char* Action;
};

// A list may receive several entries, and they are added in row order: the project manager's
// "ReadResourceMenus" gets the load menu first and then the locator-defined read menu.
const THandOver HandOvers[] = {
  {TTo::SystemProxyManager, "GUIComponentsShow", "ActionMenuShowSystemMetadata"},
  {TTo::SystemProxyManager, "GUIComponentsShow", "ActionMenuShowSystemVaduroza"},
  {TTo::UserProxyManager, "GUIComponentsShow", "ActionMenuShowUserMetadata"},
  {TTo::UserProxyManager, "GUIComponentsShow", "ActionMenuShowUserVaduroza"},
  {TTo::RemoteProxyManager, "GUIComponentsShow", "ActionMenuShowRemoteMetadata"},
  {TTo::DataItemManager, "StatusAction", "ActionItemStatus"},
  {TTo::DataLinkManager, "StatusAction", "ActionLinkStatus"},
  {TTo::DivisionManager, "GUIComponentsShow", "ActionMenuShowMemberships"},
  {TTo::DivisionManager, "GUIComponentsDownload", "ActionMenuDownloadByDivision"},
  {TTo::ProjectGroupManager, "ManageControls", "ActionMenuManageProjectGroups"},
  {TTo::ProjectGroupManager, "GUIComponentsShow", "ActionMenuShowProjectGroups"},
  {TTo::ThemeManager, "ManageControls", "ActionMenuManageThemes"},
  {TTo::ThemeManager, "GUIComponentsShow", "ActionMenuShowThemes"},
  {TTo::ModelManager, "ManageControls", "ActionMenuManageModels"},
  {TTo::ModelManager, "GUIComponentsShow", "ActionMenuShowModels"},
  {TTo::ModelManager, "GUIComponentsExecute", "ActionMenuExecuteModels"},
  {TTo::MacroManager, "ManageControls", "ActionMenuManageMacros"},
  {TTo::MacroManager, "GUIComponentsShow", "ActionMenuShowMacros"},
  {TTo::MacroManager, "GUIComponentsExecute", "ActionMenuExecuteMacros"},
  {TTo::MacroManager, "GUIComponentsExecute", "ActionExecuteListedMacro"},
  {TTo::MacroManager, "GUIComponentsExecuteMain", "ActionExecuteMainMacro"},
  {TTo::TabletManager, "ManageControls", "ActionMenuManageTablets"},
  {TTo::TabletManager, "GUIComponentsShow", "ActionMenuShowTablets"},
  {TTo::ReportManager, "ManageControls", "ActionMenuManageReports"},
  {TTo::ReportManager, "GUIComponentsShow", "ActionMenuShowReports"},
  {TTo::DeviceManager, "ManageControls", "ActionMenuManageDevices"},
  {TTo::DeviceManager, "GUIComponentsShow", "ActionMenuShowDevices"},
  {TTo::ProjectManager, "GUIComponentsShow", "ActionMenuShowProjects"},
  {TTo::ProjectManager, "GUIComponentsSelect", "ActionMenuProjects"},
  {TTo::ProjectManager, "GUIComponentsRecentProjects", "ActionMenuRecentProjects"},
  {TTo::ProjectManager, "ReadResourceMenus", "ActionMenuLoadResources"},
  {TTo::ProjectManager, "ReadResourceMenus", "ActionMenuReadResourceLocatorDefined"},
  {TTo::ProjectManager, "ReadResourceExAnteMenus", "ActionMenuReadResourceExAnte"},
  {TTo::ProjectManager, "ReadResourceExPostMenus", "ActionMenuReadResourceExPost"},
  {TTo::ProjectManager, "ReadResourceTotalMenus", "ActionMenuReadResourceTotal"},
  {TTo::ProjectManager, "WriteResourceMenus", "ActionMenuWriteResourceLocatorDefined"},
  {TTo::ProjectManager, "WriteResourceExAnteMenus", "ActionMenuWriteResourceExAnte"},
  {TTo::ProjectManager, "WriteResourceExPostMenus", "ActionMenuWriteResourceExPost"},
  {TTo::ProjectManager, "WriteResourceTotalMenus", "ActionMenuWriteResourceTotal"},
  {TTo::ResourceManager, "ManageControls", "ActionMenuManageResources"},
  {TTo::ResourceManager, "GUIComponentsShow", "ActionMenuShowResources"},
  {TTo::ResourceManager, "GUIComponentsSwitch", "ActionMenuSwitchResource"},
  {TTo::ProviderManager, "ManageControls", "ActionMenuManageProviders"},
  {TTo::ProviderManager, "GUIComponentsShow", "ActionMenuShowProviders"},
  {TTo::GuideManager, "GUIComponentsShow", "ActionMenuShowGuides"},
  {TTo::GuideManager, "ManageControls", "ActionMenuManageGuides"},
};
// clang-format on

// The class whose first agent in the container is the addressee.
const std::pair<TTo, const char*> ClassNames[] = {
    {TTo::SystemAgent, "TSystemAgent"},
    {TTo::UserAgent, "TUserAgent"},
    {TTo::TimeAgent, "TTimeAgent"},
    {TTo::DefaultTool, "TDefaultTool"},
    {TTo::ToolManager, "TToolManager"},
    {TTo::TasksTool, "TTasksTool"},
    {TTo::DesktopTool, "TDesktopTool"},
    {TTo::MonitorTool, "TMonitorTool"},
    {TTo::PoolTool, "TPoolTool"},
    {TTo::SystemProxyManager, "TSystemProxyManager"},
    {TTo::UserProxyManager, "TUserProxyManager"},
    {TTo::RemoteProxyManager, "TRemoteProxyManager"},
    {TTo::DivisionManager, "TDivisionManager"},
    {TTo::ProjectManager, "TProjectManager"},
    {TTo::ProjectGroupManager, "TProjectGroupManager"},
    {TTo::DataItemManager, "TDataItemManager"},
    {TTo::ThemeManager, "TThemeManager"},
    {TTo::DataLinkManager, "TDataLinkManager"},
    {TTo::ModelManager, "TModelManager"},
    {TTo::MacroManager, "TMacroManager"},
    {TTo::DeviceManager, "TDeviceManager"},
    {TTo::TabletManager, "TTabletManager"},
    {TTo::ReportManager, "TReportManager"},
    {TTo::ResourceManager, "TResourceManager"},
    {TTo::ProviderManager, "TProviderManager"},
    {TTo::ReasItemManager, "TReasItemManager"},
    {TTo::ReasLinkManager, "TReasLinkManager"},
    {TTo::EvalManager, "TEvalManager"},
    {TTo::GuideManager, "TGuideManager"},
    {TTo::CodeAgent, "TCodeAgent"},
    {TTo::DepotAgent, "TDepotAgent"},
    {TTo::DesignAgent, "TDesignAgent"},
    {TTo::UpdateAgent, "TUpdateAgent"},
    {TTo::AgentBuilder, "TAgentBuilder"},
    {TTo::SlotValueListBuilder, "TSlotValueListBuilder"},
};

// Empty for the addressees that are no single global agent.
QString ClassNameOf(TTo AAddressee) {
  // A linear search is enough here: the table is short, and GlobalAgent comes this far only when
  // the registry gave nothing.
  for (const auto& [addressee, name] : ClassNames)
    if (addressee == AAddressee) return QString::fromLatin1(name);
  return QString();
}

// The process-wide agents the service registry holds, when it holds them as agents.
QObject* RegisteredAgent(TTo AAddressee) {
  // A null result is not the last word: GlobalAgent then looks for an agent of the matching class
  // in the container.
  const TServices& services = Services();
  switch (AAddressee) {
  case TTo::SystemAgent:
    // The registry holds an interface pointer, so the cast goes sideways to the QObject of the
    // same instance. It gives null for a null entry and also for an implementation that is no
    // QObject; both count as "not registered".
    return dynamic_cast<QObject*>(services.SystemAgent);
  case TTo::UserAgent:
    return dynamic_cast<QObject*>(services.UserAgent);
  case TTo::TimeAgent:
    // Returned without a cast, because this entry's type converts to QObject by itself.
    return services.TimeAgent;
  case TTo::DefaultTool:
    return dynamic_cast<QObject*>(services.DefaultTool);
  case TTo::ToolManager:
    return dynamic_cast<QObject*>(services.ToolManager);
  case TTo::TasksTool:
    return dynamic_cast<QObject*>(services.TasksTool);
  case TTo::DesktopTool:
    // This interface hands out its object itself, so the entry has to be tested for null before
    // the call.
    return services.DesktopTool ? services.DesktopTool->DesktopToolObject() : nullptr;
  case TTo::ProjectManager:
    return dynamic_cast<QObject*>(services.ProjectManager);
  default:
    // The other addressees, such as the theme or model manager, are found by class name.
    return nullptr;
  }
}

// Tells whether UpdateActions leaves the enabling to the addressee. That holds for rows with the
// rule itself and for menus that have an addressee and no other rule. ActionMenuShowModels
// qualifies; ActionMenuShowMemberships does not, since its rule is LoggedIn; MenuFile does not
// either, since it has no addressee.
bool AddresseeEnables(const TCommand& ACommand) {
  return ACommand.Rule == TRule::AddresseeEnables ||
         (ACommand.Kind == TKind::SubMenu && ACommand.To != TTo::None &&
          ACommand.Rule == TRule::Addressee);
}

// Returns the first row of that name, or null for an unknown one. Build keeps the first row of a
// name too, so both agree on which row counts.
const TCommand* FindCommand(const QString& AName) {
  for (const TCommand& command : Commands)
    if (AName == QLatin1String(command.Name)) return &command;
  return nullptr;
}

// Lets the table leave texts out: a null pointer gives an empty string, which callers pass on
// without a test. The bytes are read as Latin-1, so a character outside it cannot be written in
// the table.
QString Latin(const char* AText) {
  return AText ? QString::fromLatin1(AText) : QString();
}

// A style's standard image whose disabled form is faded: the style greys dark images only
// slightly, and the image-only commands of the menu bar must look disabled.
QIcon MakeActionIcon(QStyle* AStyle, int AStandardPixmap) {
  // The number comes from the Icon field. Callers test it for >= 0 first, as -1 stands for "no
  // image" and is no standard pixmap.
  const QIcon standard = AStyle->standardIcon(static_cast<QStyle::StandardPixmap>(AStandardPixmap));
  QIcon icon;
  // Each size gets its own pair of images, so that the icon has a drawn disabled form at all three
  // sizes and Qt need not derive one from the normal image.
  for (const int size : {16, 24, 32}) {
    const QPixmap normal = standard.pixmap(QSize(size, size));
    QPixmap faded(normal.size());
    // The sizes are in device pixels. At a ratio of 2 a request for 16 may return 32 by 32 pixels;
    // without the same ratio on the copy, the drawing below would cover only its upper left
    // quarter.
    faded.setDevicePixelRatio(normal.devicePixelRatio());
    // A new QPixmap holds undefined content, and the faint drawing would let it show through.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    // Applies to what is drawn from here on, so it has to be set before drawPixmap.
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, normal);
    // The painter has to let go of the pixmap before it is copied into the icon; otherwise the
    // pixmap would still be a paint device in use.
    painter.end();
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(faded, QIcon::Disabled);
  }
  return icon;
}

// Icons made ahead for a style, while the icon themes stay as they were then: the style may take
// an icon from the theme, and turn arrows for the text direction.
struct TPreparedIcons {
  // A guarded pointer: it turns null when the style is deleted, so a new style that happens to get
  // the same address is not taken for the old one.
  QPointer<QStyle> Style;
  // This and the next three members record the surroundings the icons were made in. They are
  // compared with the current ones in MadeFor and are not used to make anything.
  QString Theme;
  QString FallbackTheme;
  QStringList SearchPaths;
  Qt::LayoutDirection Direction{Qt::LeftToRight};
  // Keyed by the standard pixmap number, so commands that share an image share one entry.
  QHash<int, QIcon> Icons;

  // True only if the style is alive, is the same object, and the theme, the fallback theme, the
  // search paths and the text direction are all unchanged. One difference rejects the whole set,
  // and the icons are then made anew one by one.
  bool MadeFor(const QStyle* AStyle) const {
    return Style && Style == AStyle && Theme == QIcon::themeName() &&
           FallbackTheme == QIcon::fallbackThemeName() &&
           SearchPaths == QIcon::themeSearchPaths() &&
           Direction == QGuiApplication::layoutDirection();
  }
};

// The one store shared by PrepareIcons, which fills it, and Build, which reads it through
// ActionIcon and empties it on leaving. Before the first PrepareIcons its style is null, so
// MadeFor answers false.
TPreparedIcons& PreparedIcons() {
  static TPreparedIcons prepared;
  return prepared;
}

// Takes the prepared icon if there is one and makes it on the spot otherwise, so PrepareIcons can
// be left out: that costs time in Build but changes no result.
QIcon ActionIcon(QStyle* AStyle, int AStandardPixmap) {
  const TPreparedIcons& prepared = PreparedIcons();
  if (prepared.MadeFor(AStyle))
    if (const auto it = prepared.Icons.constFind(AStandardPixmap); it != prepared.Icons.constEnd())
      return *it;
  return MakeActionIcon(AStyle, AStandardPixmap);
}

// The table values that decide what the agent's check lists may hold.
bool IsWashedTable(const TSlot* ASlot) {
  // A slot may be missing and a slot may have no record list; in both cases the answer is false
  // and WashAgents leaves the slot alone.
  const TRecordList* records = ASlot ? ASlot->RecordValueList() : nullptr;
  if (!records) return false;
  const QString table = records->TableName();
  return table == QLatin1String("DisplayType") || table == QLatin1String("SeriesType");
}

} // namespace

// ---- building ----

TMainActionList::TMainActionList(QMenuBar* AMenuBar, TMessenger* AMessenger, TInformer* AInformer,
                                 QObject* AParent)
    : QObject(AParent), FMessenger(AMessenger), FInformer(AInformer) {
  // Build has to come first, since UpdateActions fetches the actions it retitles and hides without
  // testing for null.
  Build(AMenuBar);
  // Gives the new actions their first state. An action whose addressee cannot be found yet is
  // disabled here and enabled by a later update.
  UpdateActions();
}

TMainActionList::~TMainActionList() = default;

// Puts Qt's & before the accelerator letter. "Save as ..." with 'a' gives "S&ave as ..."; a letter
// that the caption lacks leaves the caption without a mark.
QString TMainActionList::WithAccelerator(const QString& ACaption, QChar AKey) {
  QString text = ACaption;
  // An ampersand in the caption itself has to be doubled to show as one. This must happen before
  // the accelerator is inserted, or that mark would be doubled as well. It also covers texts from
  // outside the table, such as the user name in the logout caption.
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  if (AKey.isNull()) return text;
  // The exact case wins, which lets the table choose between places: in "Show Macro" the key 'M'
  // marks the capital of the second word. Only if the exact letter is absent is the other case
  // accepted, so 'X' would mark the x in "Exit".
  qsizetype at = text.indexOf(AKey, 0, Qt::CaseSensitive);
  if (at < 0) at = text.indexOf(AKey, 0, Qt::CaseInsensitive);
  if (at >= 0) text.insert(at, QLatin1Char('&'));
  return text;
}

// Can be called ahead of the constructor to draw the image-only commands' icons early. Build uses
// the result only if it works with the same style under unchanged themes and direction, and drops
// it afterwards.
void TMainActionList::PrepareIcons(QStyle* AStyle) {
  TPreparedIcons& prepared = PreparedIcons();
  // Replaces the whole record, so icons made for an earlier style are gone before the loop adds
  // new ones.
  prepared = {AStyle,
              QIcon::themeName(),
              QIcon::fallbackThemeName(),
              QIcon::themeSearchPaths(),
              QGuiApplication::layoutDirection(),
              {}};
  for (const TCommand& command : Commands)
    if (command.Icon >= 0 && !prepared.Icons.contains(command.Icon))
      prepared.Icons.insert(command.Icon, MakeActionIcon(AStyle, command.Icon));
}

// Works in two passes: first an action for each row that is no menu, then the menus in the order
// of the layout. The second pass can thus refer to an action anywhere, even before its own section
// or in two menus at once; ActionShowReasItemManager stands under both Inference and Develop.
void TMainActionList::Build(QMenuBar* AMenuBar) {
  QStyle* style = AMenuBar->style();
  // Icons made ahead serve this list only.
  const auto forgetPrepared = qScopeGuard([] { PreparedIcons() = {}; });
  // The menu layout names its entries by command: the first row of each name, found at once.
  QHash<QString, const TCommand*> rows;
  // Sized for the table at once, so that the hash does not grow again and again while it is
  // filled.
  rows.reserve(qsizetype(std::size(Commands)));
  // Every action that is no menu, in table order.
  for (const TCommand& command : Commands) {
    const QString name = Latin(command.Name);
    // Taken before menus are skipped, so ActionNames lists them too, in table order.
    FNames << name;
    if (!rows.contains(name)) rows.insert(name, &command);
    // A menu's action belongs to its QMenu and can exist only once the layout pass has made that
    // menu.
    if (command.Kind == TKind::SubMenu) continue;
    // Made whether or not the layout shows it: an action outside the menus can still be fetched
    // with Action and used elsewhere.
    auto* action = new QAction(this);
    action->setObjectName(name);
    // Image-only rows have no caption and keep an empty text.
    if (command.Caption)
      action->setText(WithAccelerator(Latin(command.Caption), QLatin1Char(command.Key)));
    if (command.Icon >= 0) action->setIcon(ActionIcon(style, command.Icon));
    SetShortLongHint(action, Latin(command.Hint));
    if (command.ShortCut) action->setShortcut(QKeySequence(Latin(command.ShortCut)));
    if (command.Tag >= 0) SetActionTag(action, command.Tag);
    if (command.Check != NotCheckable) {
      // Has to precede setChecked, as Qt ignores a check state for an action that is not
      // checkable.
      action->setCheckable(true);
      action->setChecked(command.Check == Checked);
    }
    // Captured as a pointer to the table row instead of the loop variable's name; the row outlives
    // the action, so the connection can use it at any later click.
    const TCommand* row = &command;
    connect(action, &QAction::triggered, this, [this, row, action] { Execute(*row, action); });
    // From here on the action is found by name, by the layout pass below as well as by Action.
    FActions.insert(name, action);
  }

  // The menus, as the layout nests them; level 0 is the bar.
  QList<QWidget*> levels{AMenuBar};
  // The text begins and ends with a line break, so the split yields empty lines, which the loop
  // skips.
  const QStringList lines = QString::fromLatin1(MenuBarLayout).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const QString entry = line.trimmed();
    if (entry.isEmpty()) continue;
    // The depth follows from the leading blanks: "    ActionShowDesktopToolPaneLeft" has four,
    // which makes level 2. An odd number would be rounded down.
    const int level = int(line.indexOf(entry)) / 2;
    // Cuts the path back to this line's depth. After the desktop tool panes the path is bar, View,
    // Panes; ActionViewArrange is at level 1, so Panes drops off and View is the parent. A line
    // may be deeper than the one before only by one level and only right below a menu, since a
    // longer jump would leave a null parent.
    levels.resize(level + 1);
    QWidget* parent = levels.at(level);
    // Just one of these two casts succeeds: the parent is the bar at level 0 and a menu below
    // that.
    auto* bar = qobject_cast<QMenuBar*>(parent);
    auto* menu = qobject_cast<QMenu*>(parent);
    if (entry == QLatin1String("-")) {
      // The bar takes its entries at once, while those of a menu are stored and added by FillMenu.
      if (bar) bar->addSeparator();
      if (menu) FLateEntries[menu] << TLateEntry{nullptr, true};
      continue;
    }
    // A plain line gives one part; a line with its own caption gives three: the command name, the
    // caption and the accelerator letter.
    const QStringList parts = entry.split(QLatin1Char('|'));
    const TCommand* command = rows.value(parts.first());
    // Stops a debug build at a layout name that the table does not know. In a release build the
    // line is skipped, and entries nested under it would lack their parent.
    Q_ASSERT(command);
    if (!command) continue;
    QAction* item = nullptr;
    if (parts.size() == 3) {
      // An item of its own caption that runs an action shown elsewhere as well.
      QAction* target = FActions.value(parts.first());
      // A separate action is needed because one QAction has one text: the Inference menu shows the
      // table's caption and letter, while the Develop menu needs another letter for the same
      // command. It is not put into FActions, so Action still returns the original.
      item = new QAction(WithAccelerator(parts.at(1), parts.at(2).at(0)), this);
      item->setObjectName(parts.first() + QStringLiteral("Item"));
      // Triggering the target instead of calling Execute keeps one path for the command, including
      // whatever else is connected to the target.
      connect(item, &QAction::triggered, target, &QAction::trigger);
      // Copies the state whenever the target changes. Nothing is copied at creation, when both are
      // enabled and visible; the UpdateActions call after Build brings the first differences. The
      // item is the context object, so the connection ends with it.
      connect(target, &QAction::changed, item, [item, target] {
        item->setEnabled(target->isEnabled());
        item->setVisible(target->isVisible());
      });
    } else if (command->Kind == TKind::SubMenu) {
      auto* sub = new QMenu(parent);
      sub->setObjectName(parts.first());
      // The entry that stands for the menu in its parent. It is registered under the same name as
      // the menu, so that UpdateActions can enable it like any other action.
      QAction* own = sub->menuAction();
      own->setObjectName(parts.first());
      if (command->Caption)
        own->setText(WithAccelerator(Latin(command->Caption), QLatin1Char(command->Key)));
      if (command->Icon >= 0) own->setIcon(ActionIcon(style, command->Icon));
      SetShortLongHint(own, Latin(command->Hint));
      if (command->Tag >= 0) SetActionTag(own, command->Tag);
      FMenus.insert(parts.first(), sub);
      FActions.insert(parts.first(), own);
      // The entries come before anything sees the menu: a bar or menu hovers the item before it
      // asks the menu's size to place it; a menu opened by a call announces itself first.
      connect(own, &QAction::hovered, this, [this, sub] { FillMenu(sub); });
      // Both signals may come for one opening; the second call finds nothing left to add.
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { FillMenu(sub); });
      // Only the menus on the bar refresh the states, and that covers their submenus, since
      // UpdateActions goes through the whole table. The connection is made after the one to
      // FillMenu, so the entries are in place by then.
      if (level == 0) connect(sub, &QMenu::aboutToShow, this, &TMainActionList::UpdateActions);
      // Makes this menu the parent for lines one level deeper. The resize above removes it again
      // at the next line of the same or a lower level.
      levels << sub;
      item = own;
    } else {
      // Made in the first pass. The same action may be added to more than one menu, and its state
      // and text then change in all of them together.
      item = FActions.value(parts.first());
    }
    if (menu)
      FLateEntries[menu] << TLateEntry{item};
    else
      parent->addAction(item);
  }
  // A bar the desktop shows in its own place takes the menus' entries from the start.
  if (AMenuBar->isNativeMenuBar())
    for (const QPointer<QMenu>& menu : std::as_const(FMenus))
      FillMenu(menu);
}

// Adds the stored entries of a menu on first use and does nothing from then on. A menu without
// stored entries, or one filled already, is simply not found in FLateEntries.
void TMainActionList::FillMenu(QMenu* AMenu) const {
  const auto late = FLateEntries.constFind(AMenu);
  if (late == FLateEntries.constEnd()) return;
  // Copied, because the erase below ends the life of the stored list.
  const QList<TLateEntry> entries = *late;
  // Erased before anything is added, so a nested call for the same menu finds no entries and
  // cannot add them twice.
  FLateEntries.erase(late);
  for (const TLateEntry& entry : entries) {
    if (entry.Separator)
      AMenu->addSeparator();
    else if (entry.Action)
      AMenu->addAction(entry.Action);
  }
}

// Gives null for an unknown name, for a menu that the layout does not show, and for an action that
// has been deleted since.
QAction* TMainActionList::Action(const QString& AName) const {
  return FActions.value(AName).data();
}

// Fills the menu before handing it out: the caller may look at its entries or add its own, and the
// layout's entries are to come first.
QMenu* TMainActionList::Menu(const QString& AName) const {
  QMenu* menu = FMenus.value(AName).data();
  if (menu) FillMenu(menu);
  return menu;
}

// The names of all rows, menus included, in table order. A name in this list may still have no
// action, as with a menu that the layout leaves out.
QStringList TMainActionList::ActionNames() const {
  return FNames;
}

// ---- addressees ----

QObject* TMainActionList::GlobalAgent(TMainAddressee AAddressee) const {
  // Without a container even the agents in the service registry count as missing, so commands that
  // need an addressee stay disabled and Send does nothing.
  if (!FContainer) return nullptr;
  switch (AAddressee) {
  case TTo::ActiveProject: {
    // Goes through the project manager, found by this same function. No manager and no active
    // project both end in null.
    const auto* projects = dynamic_cast<IProjectManager*>(GlobalAgent(TTo::ProjectManager));
    return projects ? dynamic_cast<QObject*>(projects->ActiveProjectAgent()) : nullptr;
  }
  case TTo::MessageProxy: {
    // The proxy is chosen by its table name, not by class, so the class list has no entry for it.
    const IStoreDirectory* stores = Services().Stores;
    return stores ? dynamic_cast<QObject*>(stores->GetSystemProxyByTable(QStringLiteral("Message")))
                  : nullptr;
  }
  default:
    // The registry goes first, so a registered agent wins over another one of its class in the
    // container.
    if (QObject* registered = RegisteredAgent(AAddressee)) return registered;
    const QString name = ClassNameOf(AAddressee);
    // Addressees without a class name, among them the Every... ones, end in null here; Send and
    // HasAddressee deal with those before they would call this.
    return name.isEmpty() ? nullptr : FContainer->FirstAgentOfClass(name);
  }
}

// Answers for UpdateActions whether a command could go out. It is looser than Send in places: the
// item manager suffices for EveryDataItem even when it holds no items, in which case Send may find
// nobody to address.
bool TMainActionList::HasAddressee(TMainAddressee AAddressee) const {
  switch (AAddressee) {
  case TTo::None:
    return true;
  case TTo::EveryAgent:
  case TTo::EveryManager:
  case TTo::EveryForm:
    return FContainer != nullptr;
  case TTo::EveryDataItem:
    return GlobalAgent(TTo::DataItemManager) != nullptr;
  // Enabled with the project manager; nothing goes out while no project is active.
  case TTo::ActiveProject:
    return GlobalAgent(TTo::ProjectManager) != nullptr;
  default:
    return GlobalAgent(AAddressee) != nullptr;
  }
}

// An unknown name gives None, the same answer as a row without an addressee, so the result does
// not tell the two apart.
TMainAddressee TMainActionList::AddresseeOf(const QString& AName) const {
  const TCommand* command = FindCommand(AName);
  return command ? command->To : TTo::None;
}

// Zero stands both for an unknown name and for a row that sends nothing, such as a menu.
qint32 TMainActionList::MessageOf(const QString& AName) const {
  const TCommand* command = FindCommand(AName);
  return command ? command->Message : 0;
}

// Clears the messenger, collects the addressees, composes one message for them and sends it. A
// missing messenger or container, a zero message or an empty set of addressees ends it silently;
// callers learn nothing about that.
void TMainActionList::Send(TMainAddressee ATo, qint32 AMessage, qint32 AOption1, qint32 AOption2,
                           const QString& AText1, const QString& AText2, TObject* ATag) {
  if (!FMessenger || !FContainer || AMessage == 0) return;
  // The messenger is kept between calls, so addressees left from an earlier use would otherwise
  // receive this message too.
  FMessenger->Clear();
  switch (ATo) {
  case TTo::EveryAgent:
    FMessenger->AddressAll();
    break;
  case TTo::EveryManager:
    // Each manager is addressed by itself, in the container's order; the one message then goes to
    // all of them.
    for (TAgent* manager : FContainer->Managers().AgentsInOrder())
      FMessenger->Address(TContact(manager), false);
    break;
  case TTo::EveryDataItem:
    if (QObject* items = GlobalAgent(TTo::DataItemManager))
      FMessenger->AddressManagedAgents(TContact(items));
    break;
  case TTo::EveryForm:
    // One message with every window of the program as addressee.
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* form = qobject_cast<TGUIForm*>(widget)) FMessenger->Address(TContact(form), false);
    break;
  default:
    // One agent. ActiveProject also lands here: the action is enabled once a project manager
    // exists, and with no active project the look-up gives null and nothing is sent.
    if (QObject* agent = GlobalAgent(ATo)) FMessenger->Address(TContact(agent));
    break;
  }
  // Returning here leaves nothing behind, as the messenger was cleared above and has received no
  // addressee since.
  if (FMessenger->Addressees().isEmpty()) return;
  FMessenger->Compose(AMessage, AOption1, AOption2, ATag, AText1, AText2);
  FMessenger->Send();
  // Drops the addressees and the message, so that the next user of the messenger does not start
  // with them.
  FMessenger->Clear();
}

// ---- running ----

void TMainActionList::Execute(const TCommand& ACommand, QAction* AAction) {
  // Kinds that return here are done; those that break out of the switch go on to the common
  // sending at the end. A new kind has to choose one of the two deliberately.
  switch (ACommand.Kind) {
  case TKind::Window:
  // A menu's own action is not connected to Execute by Build; the case keeps the switch complete.
  case TKind::SubMenu:
    return;
  case TKind::Runs:
    // The target runs with its own row, so the shortcut image and the menu entry behave alike.
    if (QAction* target = Action(Latin(ACommand.Runs)); target && target->isEnabled())
      target->trigger();
    return;
  case TKind::FlipSend:
    // The mark has flipped already; the message carries the new state.
    Send(ACommand.To, ACommand.Message, AAction->isChecked() ? 1 : 0);
    return;
  case TKind::KeepCheck: {
    // The mark follows the addressee's answer, not the click.
    const bool shown = !AAction->isChecked();
    // Puts back the mark from before the click. Example: the mark is off, the click turns it on,
    // so shown is false; the mark goes off again and the message asks for true. setChecked does
    // not emit triggered, so this does not run the command again.
    AAction->setChecked(shown);
    Send(ACommand.To, ACommand.Message, 0, 0, Latin(ACommand.Text1), TSlot::BoolToValue(!shown));
    return;
  }
  case TKind::TagText:
    // Undoes the flip as above. Choosing "Low to High Frequencies" therefore sends the slot name
    // "Package Read Mode" with the text "1" and leaves both marks as they were.
    AAction->setChecked(!AAction->isChecked());
    Send(ACommand.To, ACommand.Message, 0, 0, Latin(ACommand.Text1),
         QString::number(ActionTag(AAction)));
    return;
  case TKind::Prepared:
    // The defaults tool has to be set before the message goes out at the end, since the preset
    // values are meant for the item or link that the message asks for.
    PrepareDefaultTool(ACommand);
    break;
  case TKind::ClearTimeSpan: {
    // No tool or no active span leaves span null. The question then speaks of the active time
    // span, and the message carries a null tag.
    const auto* tool = dynamic_cast<IDefaultTool*>(GlobalAgent(TTo::DefaultTool));
    TTimeSpan* span = tool ? tool->GetTimeSpan() : nullptr;
    // Also ends here, without a question, when there are no items at all.
    if (!ConfirmClearValues(span)) return;
    Send(ACommand.To, ACommand.Message, ACommand.Option1, ACommand.Option2, QString(), QString(),
         span);
    return;
  }
  case TKind::NetworkConnection:
    ChangeNetworkConnection(AAction);
    return;
  case TKind::WashAgents:
    WashAgents();
    return;
  case TKind::SpoolEmails:
    SpoolEmailsToFile();
    return;
  case TKind::FirstOpenPackage:
    FirstOpenMessagePackage();
    return;
  case TKind::Test:
    // The dialog object is shared, so texts from its last use have to go before it is shown again.
    ModalDialog().Clear();
    ModalDialog().Inform(QString(), QStringLiteral("TEST"));
    return;
  case TKind::Send:
    break;
  }
  // Reached by Send and Prepared rows.
  Send(ACommand.To, ACommand.Message, ACommand.Option1, ACommand.Option2, Latin(ACommand.Text1));
  // Always after the first message, so the table decides the order: a full download first
  // refreshes the remote proxy manager and then tells every manager to select. If one of two
  // single addressees is missing, its Send does nothing and the other still runs.
  if (ACommand.Message2) Send(ACommand.To2, ACommand.Message2);
}

// Applies the row's settings to the defaults tool before the message is sent. For a stock value
// item with an external deflator it calls CustomizeActivity(0, true, false) and then sets the slot
// DeflatorTypeID to "2". A missing tool is not an error: Execute sends the message all the same.
void TMainActionList::PrepareDefaultTool(const TCommand& ACommand) {
  QObject* tool = GlobalAgent(TTo::DefaultTool);
  if (!tool) return;
  // Link rows keep Activity at -1 and skip this, so the activity chosen in the tool stays as it
  // is; they use the presets alone.
  if (ACommand.Activity >= 0)
    if (auto* defaults = dynamic_cast<IDefaultTool*>(tool))
      defaults->CustomizeActivity(ACommand.Activity, ACommand.Stock, ACommand.Monetary);
  TAgent* agent = AgentOf(tool);
  // The activity may already have been set at this point; without slots just the presets are
  // dropped.
  if (!agent || !agent->Slots()) return;
  // The presets follow the activity, so their values stand last. A pair without a name is skipped,
  // and so is a name that the tool has no slot for.
  for (const auto& [name, value] :
       {std::pair{ACommand.Preset1, ACommand.Value1}, std::pair{ACommand.Preset2, ACommand.Value2}})
    if (name)
      if (TSlot* slot = agent->Slots()->GetSlotByName(Latin(name))) slot->SetValue(Latin(value));
}

// Goes by the action's tag: 1 asks to connect, 0 to disconnect. Connecting first checks that a
// server is configured and then lets the user decline the wait; disconnecting sends the message at
// once.
void TMainActionList::ChangeNetworkConnection(QAction* AAction) {
  const int tag = ActionTag(AAction);
  if (tag == 1) {
    // Without a server there is nothing to wait for: say so, and where it is set.
    QString refusal;
    // Load may put a reason into refusal. If it does, that reason is shown; if it stays empty, the
    // general sentence about a missing configuration takes its place.
    if (!TRemoteSettings::Load(&refusal).IsConfigured()) {
      TModalDialog& dialog = ModalDialog();
      dialog.Clear();
      dialog.Text().Add(refusal.isEmpty() ? QStringLiteral("No remote database is configured.")
                                          : refusal);
      dialog.Text().Add(QStringLiteral("Set the server in the file ") +
                        TRemoteSettings::ConfigFile() +
                        QStringLiteral(" (readable by you only), or start PEMLA with the "
                                       "environment variable PEMLA_DB_HOST set."));
      dialog.Inform(QStringLiteral("Remote Connection"));
      // Nothing is sent, so the action keeps its tag and caption and can be tried again once a
      // server is set.
      return;
    }
    // The wait is the settings' time-out; the windows stay live meanwhile.
    const int seconds = TRemoteSettings::Load().Timeout;
    TModalDialog& dialog = ModalDialog();
    // Used here in place of Clear because this dialog asks a question and replaces the texts of
    // both answers just below.
    dialog.SetDefaults();
    // The second argument makes the plural: 1 gives "1 second", 5 gives "5 seconds".
    dialog.Text().Add(QStringLiteral("Connection to remote server may take up to %1 second%2.")
                          .arg(seconds)
                          .arg(seconds == 1 ? QString() : QStringLiteral("s")));
    dialog.Text().Add(QStringLiteral("Meanwhile the windows stay live, and Esc cancels the wait."));
    dialog.Text().Add(QStringLiteral("Connect anyway?"));
    dialog.TextYes().Clear();
    dialog.TextYes().Add(QStringLiteral("Yes, no problem, I'll wait."));
    dialog.TextNo().Clear();
    dialog.TextNo().Add(QStringLiteral("No, abort connection process."));
    // Only the first answer goes on; any other result leaves the connection as it is.
    if (dialog.AskYesNo(QStringLiteral("Remote Connection")) != drFirst) return;
  }
  // The tag travels as Option1 and tells the system agent the direction. Tag and caption are not
  // changed here; UpdateActions sets them from the online state it finds.
  Send(TTo::SystemAgent, msgChangeNetworkConnection, tag);
}

// ---- enabling ----

void TMainActionList::SetViewerConnected(bool AValue) {
  // Stored because UpdateActions has no agent to ask for this. The update has to follow, or the
  // command that depends on the flag would keep its old state until the next refresh.
  FViewerConnected = AValue;
  UpdateActions();
}

// Without a system agent the answer is false, so the commands that need a connection are disabled
// and the network command offers to connect.
bool TMainActionList::UserOnline() const {
  const auto* system = dynamic_cast<ISystemAgent*>(GlobalAgent(TTo::SystemAgent));
  return system && system->GetOnline();
}

// Shortens a name to the part before the @ for the logout caption: "user@host" becomes "user@...".
// A name without an @, or with nothing before it, is returned whole.
QString TMainActionList::ShortUserName(const QString& AUserName) {
  const qsizetype at = AUserName.indexOf(QLatin1Char('@'));
  if (at <= 0) return AUserName;
  return AUserName.left(at + 1) + QStringLiteral("...");
}

// Brings all actions in line with the current state. It takes nothing from the last run except
// FDisabledForAddressee, so it can be called as often as needed; the constructor, each opening of
// a menu on the bar and SetViewerConnected do so.
void TMainActionList::UpdateActions() {
  const bool online = UserOnline();
  QObject* userObject = GlobalAgent(TTo::UserAgent);
  // The same agent seen in two ways: the interface tells about the login, the TAgent whether it is
  // hidden. Either may be null, so both are tested where they are used.
  const auto* user = dynamic_cast<IUserAgent*>(userObject);
  const TAgent* userAgent = AgentOf(userObject);
  const bool loggedIn = user && user->GetLoggedIn();
  // Found once before the loop, since it is the same for every row that has the Modified rule.
  bool modified = false;
  for (TTo manager : {TTo::SystemProxyManager, TTo::UserProxyManager})
    if (const auto* proxies = dynamic_cast<IProxyManager*>(GlobalAgent(manager)))
      modified = modified || proxies->HasModifiedProxies();

  // Many commands share an addressee; each is looked for once.
  QHash<int, bool> found;
  const auto hasAddressee = [this, &found](TTo ATo) {
    const auto it = found.constFind(int(ATo));
    // Inserting returns an iterator to the new entry, so the answer is stored and returned in one
    // step.
    return it != found.constEnd() ? *it : *found.insert(int(ATo), HasAddressee(ATo));
  };
  for (const TCommand& command : Commands) {
    QAction* action = Action(Latin(command.Name));
    // Skips menu rows that the layout does not show and actions deleted in the meantime.
    if (!action) continue;
    // Two single addressees (save both tools, both databases): the command runs while either
    // exists and skips the missing one. A broadcast that follows a first message needs it.
    const bool secondAlone = command.Message2 && command.To2 < TTo::EveryAgent;
    // The test behind secondAlone relies on TMainAddressee listing the single addressees before
    // EveryAgent. Saving the desktop is thus possible with the tool manager alone, while a full
    // download still needs the remote proxy manager, because its second addressee is a broadcast.
    const bool exists = hasAddressee(command.To) || (secondAlone && hasAddressee(command.To2));
    // The starting value; rules that set nothing in the switch keep it.
    bool enabled = exists;
    switch (command.Rule) {
    case TRule::Addressee:
      break;
    case TRule::Always:
      enabled = true;
      break;
    case TRule::Online:
      enabled = exists && online;
      break;
    case TRule::LoggedIn:
      enabled = exists && loggedIn;
      break;
    case TRule::UserVisible:
      // Replaces the addressee test, as the user agent is itself what the command shows.
      enabled = userAgent && !userAgent->Hidden();
      break;
    case TRule::Modified:
      enabled = exists && modified;
      break;
    case TRule::ViewerConnected:
      enabled = FViewerConnected;
      break;
    case TRule::AddresseeEnables:
      break;
    case TRule::Installable: {
      // Asked anew on each update, so the command appears enabled once the agent reports a package
      // and goes back when it no longer does.
      const auto* update = dynamic_cast<const IUpdateAgent*>(GlobalAgent(command.To));
      enabled = exists && update && update->HasInstallablePackage();
      break;
    }
    }
    // Overrides the rule. It reads the state set earlier in this same loop, which is why the
    // target's row has to come first.
    if (command.Kind == TKind::Runs) {
      const QAction* target = Action(Latin(command.Runs));
      enabled = target && target->isEnabled();
    }
    // These actions are not simply set to the computed value: the manager may have disabled one
    // for reasons of its own, and each refresh would undo that.
    if (AddresseeEnables(command)) {
      // Disabled while the addressee is missing; what its arrival gives back is only what was
      // taken here, the rest is the addressee's.
      const QString name = Latin(command.Name);
      if (!exists) {
        // Noted only if the action was enabled. One that its manager had disabled already is not
        // noted, so it stays disabled when the manager comes back.
        if (action->isEnabled()) FDisabledForAddressee.insert(name);
        action->setEnabled(false);
      } else if (FDisabledForAddressee.remove(name)) {
        // Happens once per arrival, as the name leaves the set with it. Example: without a model
        // manager the model menu is disabled and noted; the first update that finds the manager
        // enables it; if the manager disables it later, further updates leave it alone.
        action->setEnabled(true);
      }
      continue;
    }
    action->setEnabled(enabled);
  }

  // The look-ups from here on are not tested, so the rows they name have to stay in the table, and
  // ActionDevelop in the layout too.
  QAction* network = Action(QStringLiteral("ActionChangeNetworkConnection"));
  // The tag is what the next click will ask for, not the current state: 0 while online, 1 while
  // offline. ChangeNetworkConnection reads it.
  SetActionTag(network, online ? 0 : 1);
  network->setText(WithAccelerator(
      online ? QStringLiteral("Work Offline") : QStringLiteral("Work Online"), QLatin1Char('W')));
  SetShortLongHint(network, online ? QStringLiteral("Disconnect from remote server")
                                   : QStringLiteral("Connect to remote server"));

  QAction* logout = Action(QStringLiteral("ActionLogout"));
  // The user pointer can be used without a test in the first branch, because loggedIn is true only
  // when it is not null.
  logout->setText(WithAccelerator(
      loggedIn ? QStringLiteral("Logout (") + ShortUserName(user->GetUserName()) + QLatin1Char(')')
               : QStringLiteral("Logout"),
      QLatin1Char('o')));

  // Without a user agent this is false, so the developer entries are hidden.
  const bool sysAdmin = user && user->GetIsSysAdmin();
  QAction* viewDevelop = Action(QStringLiteral("ActionViewDevelop"));
  // The switch for the Develop menu is itself shown to system administrators alone.
  viewDevelop->setVisible(sysAdmin);
  // Needs both the right and the mark. The mark starts as set, so an administrator sees the menu
  // until the mark is taken away.
  Action(QStringLiteral("ActionDevelop"))->setVisible(sysAdmin && viewDevelop->isChecked());
}

// ---- menus handed to the managers ----

void TMainActionList::HandOverMenus(TMainAddressee AManager) {
  // A second hand-over would add the same menus to the manager's lists again.
  if (FHandedOver.contains(AManager)) return;
  // Looks through the agent to its manager class; null when the agent does not exist yet or is no
  // manager.
  auto* manager = dynamic_cast<TAgentManager*>(AgentOf(GlobalAgent(AManager)));
  if (!manager) return;
  // Noted only after the manager was found, so a call that came too early can be repeated later
  // and will then work.
  FHandedOver << AManager;
  for (const THandOver& row : HandOvers) {
    if (row.Manager != AManager) continue;
    const QString name = Latin(row.Action);
    // The one row type that names no list. It has to be caught before the list look-up below.
    if (qstrcmp(row.List, "StatusAction") == 0) {
      manager->SetStatusAction(Action(name));
      continue;
    }
    // A list the manager does not offer is skipped, and the other rows are still handled.
    TGUIComponentList* list = manager->GUIComponentList(Latin(row.List));
    if (!list) continue;
    // Menu also fills the menu with its layout entries first, so what the manager adds comes after
    // them. The host object made for the menu passes into the list's ownership. A name that is no
    // menu, such as the main macro's, goes in as a plain action.
    if (QMenu* menu = Menu(name))
      list->AddControl(std::make_unique<TMenuActionHost>(menu));
    else
      list->Add(Action(name));
  }
}

// Managers occur in several rows, so HandOverMenus is called repeatedly for them; after the first
// success the further calls return at once.
void TMainActionList::HandOverAllMenus() {
  for (const THandOver& row : HandOvers)
    HandOverMenus(row.Manager);
}

// ---- developer commands ----

bool TMainActionList::ConfirmClearValues(const TTimeSpan* ASpan) const {
  // Any missing link in this chain counts as zero items.
  const IMessageAgent* manager = MessageAgentOf(GlobalAgent(TTo::DataItemManager));
  const TSafeObjectList* items = manager ? manager->ManagedAgentList() : nullptr;
  const qsizetype count = items ? items->Count() : 0;
  // Nothing to clear means no question and no message, as Execute sends only after a true answer.
  if (count == 0) return false;
  // Without a span of the defaults tool the items clear their own active span.
  const QString span = ASpan ? ASpan->Caption() : QStringLiteral("the active time span");
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  // The noun follows the count: "in 1 item" but "in 2 items".
  return dialog.Yes(QStringLiteral("Confirmation"),
                    QStringLiteral("Clear all values of %1 in %2 %3?")
                        .arg(span)
                        .arg(count)
                        .arg(count == 1 ? QStringLiteral("item") : QStringLiteral("items")));
}

// Goes through the check lists of all agents and removes entries that are no longer valid for
// their slot. Only slots on the two tables named in IsWashedTable are touched, and only those that
// lose an entry are written.
void TMainActionList::WashAgents() {
  if (!FContainer) return;
  // Works on a list of its own, taken once, which also gives the progress bar its total.
  const QList<TAgent*> agents = FContainer->AgentsInOrder();
  Progress().Init(int(agents.size()), QStringLiteral("Washing agents"));
  for (TAgent* agent : agents) {
    // Counted before the agent is handled, so agents without slots advance the bar as well.
    Progress().Inc();
    // May be null for a missing agent or one without slots; the loop condition tests it, so such
    // an agent is passed over.
    TSlotList* slotList = agent ? agent->Slots() : nullptr;
    for (int i = 0; slotList && i < slotList->Count(); ++i) {
      TSlot* slot = slotList->GetSlot(i);
      if (!slot || slot->DataType() != sviSlotDataType_CheckList || !IsWashedTable(slot)) continue;
      TSlotValues checked(slot);
      // Loads the slot's present entries. The second object is not read from the slot, as it
      // gathers just the entries that pass the test below.
      checked.ReadSlot();
      TSlotValues kept(slot);
      for (qsizetype e = 0; e < checked.Count(); ++e) {
        // Validity is judged for the entry together with its value object, as the slot defines it.
        // A rejected entry is reported when there is an informer and is dropped either way.
        const QString entry = checked.GetEntry(e);
        if (slot->IsValidValue(entry, checked.GetValueObjectByEntry(entry))) {
          kept.Add(entry);
        } else if (FInformer) {
          FInformer->NotifyFree(agent->Caption(), slot->Caption() + QStringLiteral(" washed."));
        }
      }
      // Entries are only left out, never added or changed, so equal counts mean equal lists and
      // the slot need not be set. Example: three entries of which one is invalid give two against
      // three, and the two are written back.
      if (kept.Count() != checked.Count()) slot->SetValue(kept.Value());
    }
    // Esc ends the washing after the agent at hand.
    if (Progress().CheckBreakByUser()) break;
  }
  // Reached after a full run and after Esc alike, so the progress display is closed in both cases.
  // What was washed before the break stays washed.
  Progress().Stop();
}

// The one place that builds this path; SpoolEmailsToFile uses it for writing and in its notices.
QString TMainActionList::EmailsFileName() {
  return TSystemAgent::DataFolder() + QStringLiteral("/emails.txt");
}

// Writes the names of the local user records that contain an @, one per line. Without stores, a
// user store or its records it returns without a notice.
void TMainActionList::SpoolEmailsToFile() {
  const IStoreDirectory* stores = Services().Stores;
  const IRecordStore* users = stores ? stores->LocalStore(QStringLiteral("User")) : nullptr;
  const TRecordList* records = users ? users->Records() : nullptr;
  if (!records) return;
  QStringList names;
  for (qsizetype i = 0; i < records->Count(); ++i)
    if (const TRecord* record = records->Records(i);
        record && record->Name().contains(QLatin1Char('@')))
      names << record->Name();
  const QString fileName = EmailsFileName();
  // The whole text is put together first and written in one call. With no matching name it is
  // empty, and the file is then written empty.
  QByteArray text;
  for (const QString& name : names)
    text += (name + QLatin1Char('\n')).toUtf8();
  QString error;
  // On failure the reason goes into the notice and the method ends, so the notice of success below
  // is not shown as well.
  if (!WriteFileAtomically(fileName, text, &error)) {
    if (FInformer)
      FInformer->NotifyFailed(fileName, QStringLiteral("Unable to write the email addresses (") +
                                            error + QStringLiteral(")."));
    return;
  }
  // The informer may be missing; the file is written all the same, just without a notice.
  if (FInformer)
    FInformer->NotifyDone(fileName, QStringLiteral("Community email addresses spooled to file."));
}

// Shows what the message centre has at hand: first the message of the active package, then the
// caption of the last addressee if that is an agent. Without an active package it shows nothing.
void TMainActionList::FirstOpenMessagePackage() {
  const TMessagePackage* package = MessageCenter().ActivePackage();
  if (!package) return;
  // Null when no record belongs to the number; the dialog then shows the bare number, so the
  // message can still be identified.
  const TRecord* record = MessageRecordOf(package->Msg.ID);
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Inform(QString(), record ? record->Name() : QString::number(package->Msg.ID));
  // Asked only after the first dialog has been closed, so it tells the last addressee at that
  // moment.
  if (const TAgent* agent = AgentOf(MessageCenter().LastAddressee())) {
    dialog.Clear();
    dialog.Inform(QString(), agent->Caption());
  }
}
