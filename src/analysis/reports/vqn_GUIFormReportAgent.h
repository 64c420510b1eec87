// The report windows: the common report window (TGUIFormReportAgent) with its "Content" page and
// its "Chart" page of small charts that data items are dropped onto, the tabular report's window
// and the report manager's window.
#pragma once

#include "vqn_GUIFormAdminManager.h"
#include "vqn_GUIFormAgent.h"

class QLabel;
class TRecord;
class TReportAgent;
class TSeriesChartBlock;
class TSeriesChartBlockList;
class TSeriesChartGrid;

class TGUIFormReportAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormReportAgent(TAgent* AAgent);

  // The window of a report, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageContent() const { return FPageContent; }
  QWidget* PageChart() const { return FPageChart; }
  TSeriesChartGrid* SeriesChartGrid() const { return FSeriesChartGrid; }

  // Whether a dragged data item (its record) may be dropped onto the chart page: only while
  // "Spooling" is on and the item is not yet in "Items".
  bool CanDropItem(const TRecord* ARecord) const;
  // Changes the window's copy of "Items" by the "Drag-and-Drop" choice; ABlockIndex is the chart
  // block dropped on, -1 outside a block.
  void DropItem(const TRecord* ARecord, int ABlockIndex);
  // Unchecks the block's item in the window's copy of "Items".
  void RemoveChartBlock(TSeriesChartBlock* ABlock);
  void RebuildChartGrid();

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  // The chart blocks and their series; none in the base.
  virtual void BuildChartBlocks(TSeriesChartBlockList* AList);
  virtual void CompileChartBlockSeries(TSeriesChartBlock* ABlock, TTaggedSeriesList* AList);
  // A slot of the window's copy.
  TSlot* WorkingSlot(const QString& AName) const;
  TReportAgent* Report() const;

  void ConfigureRefreshButton() override;
  bool GetIsConfirmed() const override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void SlotsRefreshed() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  // Whether the slot's section rebuilds the grid when a value changes.
  virtual bool RebuildsGrid(TSlot* ASlot) const;

private:
  void ApplyGridLayout();
  // The index of the chart block that holds the widget; -1 for none.
  int BlockIndexOf(const QObject* AWidget) const;
  void WatchDrops();

  QWidget* FPageContent{nullptr};
  QWidget* FPageChart{nullptr};
  QLabel* FLabelChart{nullptr};
  TSeriesChartGrid* FSeriesChartGrid{nullptr};
};

class TGUIFormTabularReport : public TGUIFormReportAgent {
  Q_OBJECT

public:
  explicit TGUIFormTabularReport(TAgent* AAgent);
  static QObject* MakeWindow(TAgent* AAgent);

protected:
  void BuildChartBlocks(TSeriesChartBlockList* AList) override;
  void CompileChartBlockSeries(TSeriesChartBlock* ABlock, TTaggedSeriesList* AList) override;
  bool GetIsConfirmed() const override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  QString GetSlotCaptionText(TSlot* ASlot) override;
  bool RebuildsGrid(TSlot* ASlot) const override;
};

class TGUIFormReportManager : public TGUIFormAdminManager {
  Q_OBJECT

public:
  explicit TGUIFormReportManager(TAgent* AAgent);
  static QObject* MakeWindow(TAgent* AAgent);

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ConfigureDataMenu() override;
  void DoSave() override;
};
