// The tool manager (TToolManager): the desktop tools, their positions around the desktop and the
// tool strips that dock them in the main window's three tool panes.
#pragma once

#include "core/agents/vqn_AgentManager.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_ToolAgent.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QSplitter;
class QTabWidget;
class TToolAgent;
class TToolAgentList;
class TToolStrip;

// The position names in slot order: 0 "Invisible", 1 "Left Top" ... 6 "Bottom Right".
const QStringList& ToolPositionNames();
// Position 1 to 6 as strip (0 left, 1 right, 2 bottom) and panel (1 first, 2 second); false for
// 0 and any other number.
bool ToolPositionPlace(int APosition, int& AStrip, int& APanel);

// One place of a strip: one tool shown directly, several as tabs.
class TToolPanel : public QFrame {
  Q_OBJECT

public:
  explicit TToolPanel(TToolStrip* AOwner);
  ~TToolPanel() override;

  TToolAgentList* Tools() const { return FTools.get(); }
  // The tabs of a panel with several tools, made when a second tool comes or a caller asks.
  QTabWidget* PageControl() const;
  // The tab whose sheet holds the tool becomes the active page.
  void BringToolToFront(TToolAgent* ATool);
  // The tool whose movable part a tab sheet holds; nil for none.
  TToolAgent* SheetToTool(const QWidget* ASheet) const;
  // The tab under a point of the tab bar opens its tool's desktop menu.
  void PageControlContextPopup(const QPoint& APosition);

protected:
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void ToolAdded(TToolAgent* ATool);
  void ToolRemoved(TToolAgent* ATool);
  // A tool freed while docked leaves the panel without a word.
  void ToolDestroyed(QObject* ATool);
  QWidget* AddSheet(TToolAgent* ATool);
  // Hands the tool's part over to AParent and notes the part.
  void Dock(TToolAgent* ATool, QWidget* AParent);
  QWidget* SheetOf(const TToolAgent* ATool) const;
  void UpdateTabbing();

  // How a tool is docked: its list entry, its moved part and its tab sheet (nil untabbed), by
  // the tool's address, so that a freed tool is still found.
  struct TDocked {
    TObject* Entry{nullptr};
    QPointer<QWidget> Component;
    QPointer<QWidget> Sheet;
  };
  // The one tool left of a tabbed set is docked directly again.
  void UntabLastTool();

  TToolStrip* FStrip{nullptr};
  QTabWidget* FPageControl{nullptr};
  std::unique_ptr<TToolAgentList> FTools;
  QHash<const QObject*, TDocked> FDocked;
};

// The content of one tool pane: two tool panels with a splitter between them.
class TToolStrip : public QFrame {
  Q_OBJECT

public:
  static constexpr int SpacerSize = 3;

  // Placed in APane (filling it) with the pane's show action.
  TToolStrip(QWidget* APane, QAction* AActionShowPane, bool AVertical);
  ~TToolStrip() override;

  QWidget* Pane() const { return FPane; }
  QAction* ActionShowPane() const { return FActionShowPane.data(); }
  bool Vertical() const { return FVertical; }
  TToolPanel* ToolPanel1() const { return FToolPanel1; }
  TToolPanel* ToolPanel2() const { return FToolPanel2; }
  QWidget* Spacer() const { return FSpacer; }
  QSplitter* Splitter() const { return FSplitter; }
  bool HoldsTool(const TToolAgent* ATool) const;
  bool HasTools() const;

  // APosition 1: the first panel, 2: the second.
  void AddTool(int APosition, TToolAgent* ATool);
  void RemoveTool(TToolAgent* ATool);
  void RemoveGuide();
  TToolAgent* RetrieveGuide() const;
  void BringToolToFront(TToolAgent* ATool);
  // Sizes the pane from the main window, while the pane is shown.
  void Arrange();
  void UpdatePanels();

protected:
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  // Half of the strip for the first panel when both hold tools.
  void HalvePanels();

  QPointer<QWidget> FPane;
  QPointer<QAction> FActionShowPane;
  bool FVertical{true};
  QWidget* FSpacer{nullptr};
  QSplitter* FSplitter{nullptr};
  TToolPanel* FToolPanel1{nullptr};
  TToolPanel* FToolPanel2{nullptr};
};

// The strips in pane order (0 left, 1 right, 2 bottom); it frees every strip it still holds.
class TToolStripList {
public:
  TToolStripList() = default;
  ~TToolStripList();
  Q_DISABLE_COPY(TToolStripList)

  void Add(TToolStrip* AStrip) { FStrips.append(AStrip); }
  int Count() const { return int(FStrips.size()); }
  // Nil outside the list (and for a strip freed with its pane).
  TToolStrip* GetToolStrip(int AIndex) const;
  void RemoveTool(TToolAgent* ATool);
  void RemoveGuide();
  TToolAgent* RetrieveGuide() const;

private:
  QList<QPointer<TToolStrip>> FStrips;
};

// Shows the tool manager's window; the strips and panels run it on a click.
void ShowToolManager();

class TToolManager : public TAgentManager, public IToolManager {
  PEMLA_AGENT_CLASS
public:
  explicit TToolManager(const TAgentCreateArgs& AArgs);
  ~TToolManager() override;

  static TToolManager* Instance();

  QWidget* DesktopPane() const { return FDesktopPane.data(); }
  TToolStripList* ToolStrips() const { return FToolStrips.get(); }
  TSafeStringList* ToolPositions() const { return FSVLToolPosition.get(); }

  // The panel the desktop tool fills.
  void AddDesktopPane(QWidget* APanel);
  // A strip in the pane; 0 left, 1 right and 2 bottom in the order of the calls.
  void AddToolPane(QWidget* APane, QAction* AActionShowPane, bool AVertical);
  // The desktop tool fills the desktop pane, every tool goes to its saved or default position.
  void ShowTools();

  // The tool a position slot places; nil when it names none.
  TToolAgent* SlotToTool(const TSlot* ASlot) const;
  TSlot* ToolToSlot(const TToolAgent* ATool) const;
  // A position slot's place as 0 to 6; 0 for anything else.
  static int PositionOf(const TSlot* ASlot);

  void ArrangeTools();

protected:
  QObject* CreateGUI() override;
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void AddEditSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool GetCanRefresh() const override { return false; }
  // The desktop, pool, tasks, scheme and monitor tools, then the defaults tool made before the
  // manager.
  virtual void CreateTools();

private:
  void PlaceTool(TSlot* ASlot);
  void ApplyPositionSlots();
  TToolAgent* DesktopTool() const;
  void Task_ArrangeTools(TAgentMessage& AMessage);
  void Task_AttachTool(TAgentMessage& AMessage);
  void Task_DetachTool(TAgentMessage& AMessage);
  void Task_GuideChanged(TAgentMessage& AMessage);
  void Task_BringToolToFront(TAgentMessage& AMessage);

  QPointer<QWidget> FDesktopPane;
  // Where the desktop tool's part sits inside the desktop pane, ahead of the bottom tool pane.
  QPointer<QWidget> FDesktopHolder;
  std::unique_ptr<TToolStripList> FToolStrips;
  std::unique_ptr<TSafeStringList> FSVLToolPosition;
};
