// The desktop tools in a window of three tool panes around a desktop, with the tool manager,
// the defaults tool and the metadata tables they read.
#pragma once

#include "../core/AgentFakes.h"
#include "FakeServices.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "gui/forms/vqn_ToolAgent.h"
#include "shell/vqn_DefaultTool.h"
#include "shell/vqn_ToolManager.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <vector>

// A tool whose content is a coloured label with its name.
class TProbeToolForm : public TGUIFormToolAgent {
public:
  using TGUIFormToolAgent::TGUIFormToolAgent;
  // The label takes its text from the agent, not from the form, so it shows the name
  // ComposeIdentity gave the probe.
  void CreateToolContent() override {
    auto* label = new QLabel(TGUIFormToolAgent::Agent()->Name(), PanelToolContent());
    label->setAlignment(Qt::AlignCenter);
    // A QLabel leaves its background unpainted by default; without this the Window colour set
    // below would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(255, 230, 160));
    label->setPalette(palette);
    // The layout without margins makes the label cover the panel and follow its size.
    auto* layout = new QVBoxLayout(PanelToolContent());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
  }
};

class TProbeTool : public TToolAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TProbeTool(const TAgentCreateArgs& AArgs) : TToolAgent(AArgs) {}
  static inline int NextPosition = 0;

protected:
  QObject* CreateGUI() override { return MakeGUIForm<TProbeToolForm>(this); }
  // The assignment follows the base call, so the name the base composes gives way to the bare name
  // from Probes.
  void ComposeIdentity() override {
    TToolAgent::ComposeIdentity();
    FName = IntraClassName();
  }
  // Set after the base call, which could otherwise overwrite it. CreateTools relies on this
  // running inside MakeAgent, while NextPosition still holds this probe's position.
  void InitializeProperties() override {
    TToolAgent::InitializeProperties();
    FDefaultPosition = NextPosition;
  }
};

// The local static registers the class on the first call and gives the same pointer on later ones.
// The function is inline because several sources may include this header.
inline const TAgentClass* TProbeTool::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProbeTool, TToolAgent>();
  return cls;
}

// The tool manager with more tools than the program has yet: probes named and placed by
// Probes (name, default position).
class TProbeToolManager : public TToolManager {
  PEMLA_AGENT_CLASS
public:
  explicit TProbeToolManager(const TAgentCreateArgs& AArgs) : TToolManager(AArgs) {}
  // Fill this before MakeToolManager<TProbeToolManager>, whose CreateTools reads it. It is static,
  // so SetUp and TearDown clear it to keep one test's probes out of the next.
  static inline std::vector<std::pair<QString, int>> Probes;

protected:
  // The base makes the program's own tools first, then the probes join them in list order. An
  // entry {"A", 12} sets NextPosition to 12 and yields a probe named A with FDefaultPosition 12.
  void CreateTools() override {
    TToolManager::CreateTools();
    for (const auto& [name, position] : Probes) {
      TProbeTool::NextPosition = position;
      Agents()->AddAgent(
          ::MakeAgent<TProbeTool>({.Owner = OwnerList(), .Manager = this, .IntraClassName = name}));
    }
  }
};

inline const TAgentClass* TProbeToolManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProbeToolManager, TToolManager>();
  return cls;
}

// Left pane, desktop with the bottom pane at its foot, right pane; each pane with its show
// action, which shows or hides it.
struct TPaneHost {
  TPaneHost() {
    auto* row = new QHBoxLayout(&Window);
    row->setContentsMargins(0, 0, 0, 0);
    Left = new QWidget(&Window);
    Desktop = new QWidget(&Window);
    Right = new QWidget(&Window);
    row->addWidget(Left);
    // The stretch factor 1 gives the desktop the spare width; the side panes have none.
    row->addWidget(Desktop, 1);
    row->addWidget(Right);
    auto* column = new QVBoxLayout(Desktop);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch has to come before the bottom pane, as it takes the height above and pushes the
    // pane to the foot.
    column->addStretch(1);
    Bottom = new QWidget(Desktop);
    column->addWidget(Bottom);
    // This order must match Pane(): action 0 belongs to the left pane, 1 to the right, 2 to the
    // bottom.
    for (QWidget* pane : {Left, Right, Bottom}) {
      auto* action = new QAction(&Window);
      action->setCheckable(true);
      action->setChecked(true);
      // The triggered signal comes from trigger() or a user's click, not from setChecked(), so
      // checking an action in code leaves its pane as it is.
      QObject::connect(action, &QAction::triggered, pane,
                       [pane](bool AChecked) { pane->setVisible(AChecked); });
      Actions << action;
    }
    Window.resize(1000, 800);
  }
  // Any strip other than 0 and 1 gives the bottom pane; there is no range check.
  QWidget* Pane(int AStrip) const { return AStrip == 0 ? Left : AStrip == 1 ? Right : Bottom; }

  // The panes and actions are children of Window, directly or through Desktop, and are deleted
  // with it; the pointers below own nothing.
  QWidget Window;
  QWidget* Left{nullptr};
  QWidget* Right{nullptr};
  QWidget* Desktop{nullptr};
  QWidget* Bottom{nullptr};
  QList<QAction*> Actions;
};

class TToolFixture : public TAgentFixture {
protected:
  void SetUp() override {
    TAgentFixture::SetUp();
    ApplicationClosing = false;
    TProbeToolManager::Probes.clear();
    AddTable("CSAType", {{"0", "Unadjusted"}, {"1", "Seasonal"}, {"2", "Calendar"}, {"3", "Full"}});
    AddTable("Frequency", {{"0", "Year"}, {"1", "Half-year"}, {"2", "Quarter"}, {"3", "Month"}});
    AddTable("TimeSpan", {{"0", "Total"}, {"1", "Ex Post"}, {"2", "Ex Ante"}});
    AddTable("SeriesType", {{"1", "Nominal"}, {"2", "Volume"}, {"3", "Price"}});
    AddTable("DisplayType", {{"0", "Absolute"}, {"1", "Index"}, {"2", "Rate"}});
    // The empty third value fills DefCode so that the fourth lands in Factor: Thousands gets 1000.
    // The tables above leave both at their defaults, "" and "0".
    AddTable("Quantity", {{"0", "Units", "", "1"},
                          {"1", "Thousands", "", "1000"},
                          {"2", "Millions", "", "1000000"}});
  }
  // The agents go before the panes they were given, so Container is reset ahead of Host. Defaults
  // and Manager must not be used after that.
  void TearDown() override {
    Container.reset();
    Host.reset();
    TProbeToolManager::Probes.clear();
    TAgentFixture::TearDown();
  }

  struct TRow {
    const char* ID;
    const char* Name;
    const char* DefCode{""};
    const char* Factor{"0"};
  };
  // The field names and the values added below must keep the same order. The returned store stays
  // owned by the fixture.
  TFakeRecordStore* AddTable(const char* ATable, std::initializer_list<TRow> ARows) {
    TFakeRecordStore* store = AddStore(ATable);
    store->DefineFields({"ID", "Name", "DefCode", "Factor"});
    for (const TRow& row : ARows)
      store->AddRecord({row.ID, row.Name, row.DefCode, row.Factor});
    return store;
  }
  // An empty local store of a table; the caller defines its fields.
  TFakeRecordStore* AddStore(const char* ATable) {
    auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), 0);
    // The directory gets the bare pointer. Moving the unique_ptr into FTables leaves the store at
    // its address, so the pointer stays good until the fixture is destroyed.
    Stores.LocalStores.insert(QLatin1String(ATable), store.get());
    FTables.push_back(std::move(store));
    return FTables.back().get();
  }

  TDefaultTool* MakeDefaultTool() {
    Defaults = MakeAgent<TDefaultTool>({.Owner = Container.get()});
    return Defaults;
  }
  // The defaults tool, then the manager, its panes and its tools at their places.
  template <class TManager = TToolManager> TManager* MakeToolManager(TPaneHost* AHost = nullptr) {
    if (!Defaults) MakeDefaultTool();
    auto* manager = MakeAgent<TManager>({.Owner = Container.get()});
    Manager = manager;
    // Without a host from the caller, a new one is made and kept in Host until TearDown.
    if (!AHost) {
      Host = std::make_unique<TPaneHost>();
      AHost = Host.get();
    }
    manager->AddDesktopPane(AHost->Desktop);
    // Pane and action share the index, and the last argument is true for the two side panes, false
    // for the bottom one. All panes are added before ShowTools.
    for (int i = 0; i < 3; ++i)
      manager->AddToolPane(AHost->Pane(i), AHost->Actions.at(i), i < 2);
    manager->ShowTools();
    return manager;
  }
  // Gives null when the lookup finds nothing or the agent found is not a tool.
  TToolAgent* Tool(const char* AClassName) const {
    return dynamic_cast<TToolAgent*>(Container->FirstAgentOfClass(QLatin1String(AClassName)));
  }
  TSlot* PositionSlot(const TToolAgent* ATool) const { return Manager->ToolToSlot(ATool); }
  // Where a tool is docked as strip * 10 + panel (11 left top ... 32 bottom right); 0 nowhere.
  int PlaceOf(const TToolAgent* ATool) const {
    // A tool in the second panel of strip 1, the right one, gives (1 + 1) * 10 + 2 = 22. Needs a
    // manager from MakeToolManager.
    for (int strip = 0; strip < Manager->ToolStrips()->Count(); ++strip) {
      const TToolStrip* s = Manager->ToolStrips()->GetToolStrip(strip);
      if (s->ToolPanel1()->Tools()->ContainsAgent(ATool)) return (strip + 1) * 10 + 1;
      if (s->ToolPanel2()->Tools()->ContainsAgent(ATool)) return (strip + 1) * 10 + 2;
    }
    return 0;
  }
  void SendTo(TAgent* ATo, qint32 AMessageID, TObject* ATag = nullptr) {
    Outside->Send(AMessageID, ATo, 0, 0, ATag);
  }

  std::unique_ptr<TPaneHost> Host;
  TDefaultTool* Defaults{nullptr};
  TToolManager* Manager{nullptr};

private:
  std::vector<std::unique_ptr<TFakeRecordStore>> FTables;
};
