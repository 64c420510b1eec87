// The report windows: the common report window (TGUIFormReportAgent) with its "Content" page and
// its "Chart" page of small charts that data items are dropped onto, the tabular and freestyle
// reports' windows and the report manager's window.
#pragma once

#include "gui/forms/vqn_GUIFormAdminManager.h"
#include "gui/forms/vqn_GUIFormAgent.h"

class QLabel;
class QMimeData;
class TFreestyleReport;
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
  virtual void RemoveChartBlock(TSeriesChartBlock* ABlock);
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
  void ToolButtonRefreshClick() override;
  bool GetIsConfirmed() const override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void SlotsRefreshed() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  // Whether the slot's section rebuilds the grid when a value changes.
  virtual bool RebuildsGrid(TSlot* ASlot) const;
  // A drag over the chart page and its drop; ABlockIndex is the chart block, -1 outside a block.
  virtual bool CanDropOnChart(const QMimeData* AData) const;
  virtual void DropOnChart(const QMimeData* AData, int ABlockIndex);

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

class TGUIFormFreestyleReport : public TGUIFormReportAgent {
  Q_OBJECT

public:
  explicit TGUIFormFreestyleReport(TAgent* AAgent);
  static QObject* MakeWindow(TAgent* AAgent);

  QLabel* PanelContentDrop() const { return FPanelContentDrop; }
  QAction* MISlotPreviewSeriesLocation() const { return FMISlotPreviewSeriesLocation; }
  QAction* MISlotRestoreDefaultValue() const { return FMISlotRestoreDefaultValue; }
  // A data agent dropped for the entry AEntry (-1 for none) by the "Drag-and-Drop" choice: 1
  // appends an entry, 2 inserts one before AEntry, 3 makes AEntry show the agent; on the chart
  // page only its "Data Agent" is set.
  void DropAgent(TAgent* AAgent, int AEntry, bool AOnChart);
  // Opens the block's entry in the slot grid at its "Row".
  void ChartBlockClick(TSeriesChartBlock* ABlock);
  void RemoveChartBlock(TSeriesChartBlock* ABlock) override;
  // Shows and enables the window's own items of the slot menu.
  void ConfigureSlotMenu();

protected:
  void BuildChartBlocks(TSeriesChartBlockList* AList) override;
  void CompileChartBlockSeries(TSeriesChartBlock* ABlock, TTaggedSeriesList* AList) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  bool CanDropOnChart(const QMimeData* AData) const override;
  void DropOnChart(const QMimeData* AData, int ABlockIndex) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TFreestyleReport* Freestyle() const;
  // The entry of the active slot; -1 when it belongs to none.
  int ActiveEntryIndex() const;
  // The entry a chart block shows; -1 for none.
  int EntryIndexOf(int ABlockIndex) const;
  bool ChartTakesAgents() const;

  QLabel* FPanelContentDrop{nullptr};
  QAction* FMISlotPreviewSeriesLocation{nullptr};
  QAction* FMISlotRestoreDefaultValue{nullptr};
};

// The frequency-line report's window: the freestyle window as it stands.
class TGUIFormFreqLineReport : public TGUIFormFreestyleReport {
  Q_OBJECT

public:
  using TGUIFormFreestyleReport::TGUIFormFreestyleReport;
  static QObject* MakeWindow(TAgent* AAgent);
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
