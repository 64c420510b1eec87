// The guide's window (TGUIFormGuideTool): the reasoning tree (TReasTree) in the tool's content,
// with the MCM guide's country boxes and coloured evaluation boxes.
#pragma once

#include "vqn_GUIFormToolAgent.h"

#include <QPointer>
#include <QTreeWidget>

class QComboBox;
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

private:
  void Style(QTreeWidgetItem* AItem, const TReasBlock* ABlock) const;
  QPointer<TAgent> FGuide;
  QMenu* FPopupMenu{nullptr};
  bool FFullEvaluation{true};
};

class TGUIFormGuideTool : public TGUIFormToolAgent {
  Q_OBJECT
public:
  explicit TGUIFormGuideTool(TAgent* AAgent);
  static QObject* MakeWindow(TAgent* AAgent);

  TReasTree* Tree() const { return FTree; }
  QLabel* LabelNoBlocks() const { return FLabelNoBlocks; }
  QComboBox* ComboBoxArea() const { return FComboBoxArea; }
  QComboBox* ComboBoxRefArea() const { return FComboBoxRefArea; }
  void BuildToolContent() override;
  void ToolTitleClick() override;
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void SlotsRefreshed() override;

private:
  void FillCombos();
  void ComboChosen(QComboBox* ABox, const QString& ASlotName);

  TReasTree* FTree{nullptr};
  QLabel* FLabelNoBlocks{nullptr};
  QComboBox* FComboBoxArea{nullptr};
  QComboBox* FComboBoxRefArea{nullptr};
  bool FFilling{false};
};
