// The guide's window (TGUIFormGuideTool): the reasoning tree (TReasTree) in the tool's content,
// with the MCM guide's country boxes and coloured evaluation boxes.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"

#include <QPointer>
#include <QTreeWidget>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class TGuideTool;
class TReasBlock;

class TReasTree : public QTreeWidget {
  Q_OBJECT
public:
  explicit TReasTree(QWidget* AParent);
  // One node per block in list order, nested under its parent's node.
  void Build(TGuideTool* AGuide);
  TReasBlock* BlockOf(const QTreeWidgetItem* AItem) const;
  QTreeWidgetItem* ItemAt(const QModelIndex& AIndex) const { return itemFromIndex(AIndex); }
  TGuideTool* Guide() const;
  bool FullEvaluation() const { return FFullEvaluation; }
  void SetFullEvaluation(bool AValue);
  QMenu* PopupMenu() const { return FPopupMenu; }
  // The block of the focused node; nil when none.
  TReasBlock* FocusedBlock() const { return BlockOf(currentItem()); }
  // Focuses the node of the block with that index (none for -1), raising the selection.
  void FocusBlock(int AIndex);

signals:
  // A node was selected by the user or by FocusBlock, not by a rebuild.
  void reasBlockSelected(TReasBlock* ABlock);

private:
  void Style(QTreeWidgetItem* AItem, const TReasBlock* ABlock) const;
  QPointer<TAgent> FGuide;
  QMenu* FPopupMenu{nullptr};
  bool FFullEvaluation{true};
  bool FBuilding{false};
  // Item, out-link and in-links of the focused node.
  QStringList FFocusedNode;
};

class TGUIFormGuideTool : public TGUIFormToolAgent {
  Q_OBJECT
public:
  explicit TGUIFormGuideTool(TAgent* AAgent);
  static QObject* MakeWindow(TAgent* AAgent);
  // Adds "Active Node Slots Only" to the options menu.
  void AfterConstruction() override;

  TReasTree* Tree() const { return FTree; }
  QLabel* LabelNoBlocks() const { return FLabelNoBlocks; }
  QComboBox* ComboBoxArea() const { return FComboBoxArea; }
  QComboBox* ComboBoxRefArea() const { return FComboBoxRefArea; }
  QWidget* PanelCountries() const { return FPanelCountries; }
  QAction* MIOptionsActiveNodeSlotsOnly() const { return FMIOptionsActiveNodeSlotsOnly; }
  // "GUI ActiveNodeSlotsOnly": node slots only for the focused node.
  bool ActiveNodeSlotsOnly() const;
  void BuildToolContent() override;
  void ToolTitleClick() override;
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void SlotsRefreshed() override;
  // "Header Configure" and "Header Reasoning" (with the nodes) belong to the Tool page.
  bool IsVisibleSlot(TSlot* ASlot) override;
  // The reasoning tree opens slot groups through the editor whether the list shows or not.
  bool DefersSlotListEditor() const override { return false; }
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ReasBlockSelected(TReasBlock* ABlock);
  // The country boxes stand where the panel's first box puts them.
  void LayoutCountryPanel();
  void FillCombos();
  void ComboChosen(QComboBox* ABox, const QString& ASlotName);

  TReasTree* FTree{nullptr};
  QLabel* FLabelNoBlocks{nullptr};
  QComboBox* FComboBoxArea{nullptr};
  QComboBox* FComboBoxRefArea{nullptr};
  QFrame* FPanelCountries{nullptr};
  QAction* FMIOptionsActiveNodeSlotsOnly{nullptr};
  bool FFilling{false};
};
