// The equation link's window (TGUIFormEquationLink): the equation editor with the left-hand side as
// a drop target, the right-hand side as an expression tree (TExpressionTreeView) with a menu for
// every term operation, the long-run equations of the same item, the data items to drag from,
// the equation's code with "Parse", and a chart of the terms' series.
#pragma once

#include "data/links/vqn_GUIFormLinkAgent.h"

#include <QPointer>
#include <QTreeWidget>

#include <memory>
#include <vector>

class QActionGroup;
class QLineEdit;
class QListWidget;
class QSplitter;
class TDragObjectMimeData;
class TEquationLink;
class TGUIFormEquationLink;
class TRecord;
class TRecordTree;
class TFilterControl;
class TTermBlock;
class TTermChartTag;

// The right-hand side of an equation: one node per block from 1 on, placed under the last node one
// level up; every node carries its block's index. Read-only; every change is a message to the link.
class TExpressionTreeView : public QTreeWidget {
  Q_OBJECT

public:
  TExpressionTreeView(TGUIFormEquationLink* AAgentGUI, QWidget* AParent);

  TEquationLink* Agent() const;
  void Build();
  // The selected node's block; -1 without a selection.
  int SelectedBlockIndex() const;
  void SelectBlock(int AIndex);
  QTreeWidgetItem* NodeOfBlock(int AIndex) const;
  // The block of the node at a viewport position; -1 over empty space.
  int BlockIndexAt(const QPoint& APos) const;
  // Whether the dragged object may be dropped on that block's node (-1: empty space).
  bool CanDrop(const TDragObjectMimeData* AData, int ABlockIndex) const;
  void Drop(const TDragObjectMimeData* AData, int ABlockIndex);

  QMenu* PopupMenu() const { return FPopupMenu; }
  // Sets texts, ticks and enabled states as before the menu opens.
  void PreparePopupMenu();
  QAction* MenuItem(const char* AName) const;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

private:
  void BuildPopupMenu();
  TTermBlock* SelectedBlock() const;
  // Sets a slot of the selected block through the window's copy, which passes it on to the link.
  void SetSelectedSlot(const QString& ASlotName, const QString& AValue);
  void ToggleSelectedSlot(const QString& ASlotName);
  void Send(qint32 AMessageID, qint32 AOption1, qint32 AOption2 = 0, const QString& AText1 = {});

  QPointer<TGUIFormEquationLink> FAgentGUI;
  QTreeWidgetItem* FLastHintNode{nullptr};
  QMenu* FPopupMenu{nullptr};
  QMenu* FMIFunction{nullptr};
  QMenu* FMILag{nullptr};
  QMenu* FMIDifference{nullptr};
  QMenu* FMIAddEndogenousRegressor{nullptr};
  QMenu* FMIDuplicate{nullptr};
  QMenu* FMIAddFunction{nullptr};
  QActionGroup* FFunctionGroup{nullptr};
  QActionGroup* FLagGroup{nullptr};
  QActionGroup* FDifferenceGroup{nullptr};
};

class TGUIFormEquationLink : public TGUIFormLinkAgent {
  Q_OBJECT

public:
  explicit TGUIFormEquationLink(TAgent* AAgent);
  ~TGUIFormEquationLink() override;

  // The window of an equation link, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TEquationLink* EquationLink() const;
  // The record a drag carries: the record itself, or the definition of a dragged agent.
  static TRecord* DraggedRecord(const TDragObjectMimeData* AData);
  static bool IsDataItemRecord(const TRecord* ARecord);
  static bool IsEquationLinkRecord(const TRecord* ARecord);

  // The block's slot of the window's copy; nil when none.
  TSlot* BlockSlot(int ABlockIndex, const QString& ASlotName) const;
  // Sets a slot of the window's copy, which passes it on to the link.
  void SetBlockSlot(int ABlockIndex, const QString& ASlotName, const QString& AValue);
  void ExpandBlock(int ABlockIndex);
  // A message to the link: Option1, Option2 and Text1 as given.
  void SendToLink(qint32 AMessageID, qint32 AOption1, qint32 AOption2 = 0,
                  const QString& AText1 = QString());
  // "Parse": the code editor's lines joined without separator go to the link.
  void Parse();
  void ShowAvailableItems();
  // The regressand box takes a "DataItem" record for block 0.
  bool CanDropRegressand(const TDragObjectMimeData* AData) const;
  void DropRegressand(const TDragObjectMimeData* AData);

  QWidget* PageChart() const { return FPageChart; }
  QFrame* PanelEditor() const { return FPanelEditor; }
  QFrame* PanelEditorRegressorsLR() const { return FPanelEditorRegressorsLR; }
  QFrame* PanelEditorItems() const { return FPanelEditorItems; }
  QLineEdit* EditEditorRegressand() const { return FEditEditorRegressand; }
  TExpressionTreeView* ExpressionTree() const { return FExpressionTree; }
  QListWidget* LongRunList() const { return FLongRunList; }
  TRecordTree* ItemsTree() const { return FItemsTree; }
  QToolButton* ToolButtonParse() const { return FToolButtonParse; }
  QAction* MIOptionsShowItems() const { return FMIOptionsShowItems; }

  void UpdateContent() override;

protected:
  TSeriesChart* CreateSeriesChart() override;
  void CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  void ConfigurePageToolbar(QWidget* AToolbarPage) override;
  void ConfigureRunMenu() override;
  void ConfigureOptionsMenu() override;
  void ConfigureRefreshButton() override;
  void ConfigureDisplayControl() override;
  void DisplayChanged() override;
  void DisplayStateChanged(int AState) override;
  int GetDisplayControlWidth() const override { return 128; }
  QString GetCustomDisplayText() override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void GetSlotFontColor(TSlot* ASlot, int ACol, bool AIsActiveSlot, QColor& AColor) override;
  void SlotSelected(TSlot* ASlot) override;
  void SlotsRefreshed() override;
  void SlotsReloaded() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void ActivePageChanged() override;
  void DoShow() override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildEditor();
  void CreateItemsTree();
  // The block a slot of the copy belongs to; -1 for the link's own slots.
  int BlockIndexOfSlot(const TSlot* ASlot) const;
  bool SlotOn(const QString& ASlotName) const;
  void RebuildLongRunList();
  // What follows a refresh or a logical change of the slots.
  void EditorChanged();
  void RebuildChart();
  void ShowDisplayButtons(bool ACode);

  QWidget* FPageChart{nullptr};
  QFrame* FPanelChart{nullptr};
  QLabel* FLabelChart{nullptr};
  QFrame* FPanelEditor{nullptr};
  QSplitter* FSplitterEditor{nullptr};
  QFrame* FPanelEditorEquation{nullptr};
  QLineEdit* FEditEditorRegressand{nullptr};
  QSplitter* FPanelEditorRegressors{nullptr};
  QFrame* FPanelEditorRegressorsSR{nullptr};
  QFrame* FPanelEditorRegressorsLR{nullptr};
  QFrame* FPanelEditorItems{nullptr};
  QFrame* FGridPanelEditorFilter{nullptr};
  TExpressionTreeView* FExpressionTree{nullptr};
  QListWidget* FLongRunList{nullptr};
  TRecordTree* FItemsTree{nullptr};
  TFilterControl* FItemsFilterControl{nullptr};
  QToolButton* FToolButtonParse{nullptr};
  QAction* FMIOptionsShowItems{nullptr};
  bool FShownOnce{false};
  // The chart's tags, one per block index, kept while the window lives.
  std::vector<std::unique_ptr<TTermChartTag>> FChartTags;
};
