// Value tables of an agent's series: TSeriesTable, the data item's TItemSeriesTable and the
// number-only cell editor.
#pragma once

#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeData.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/grids/vqn_GUIGrid.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TAgent;
class TAgentMessage;
class TFrequencyList;
class TSeriesPackage;
class TSlot;
class TTimeAxis;

using TEventSeriesCell = std::function<void(const TSeriesCell& ACell)>;
using TEventSeriesCellEdited =
    std::function<void(const TSeriesCell& ACell, double AOldValue, bool AOldValid)>;

// The saved table views of the defaults tool; the defaults tool implements it.
class ITableViewSource {
public:
  virtual ~ITableViewSource() = default;
  virtual int TableViewCount() const = 0;
  virtual QString TableViewName(int AIndex) const = 0;
  // The check-list values of "TimeData Table Series Types", "... Display Types", "... Frequencies".
  virtual QString TableViewSeriesTypes(int AIndex) const = 0;
  virtual QString TableViewDisplayTypes(int AIndex) const = 0;
  virtual QString TableViewFrequencies(int AIndex) const = 0;
};

class TSeriesTable;

// The in-place editor of a value cell: takes digits, one decimal separator and a leading "-".
class TSeriesCellEditor : public QLineEdit {
  Q_OBJECT

public:
  TSeriesCellEditor(TSeriesTable* ATable, QWidget* AParent);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  QPointer<TSeriesTable> FTable;
};

class TSeriesTable : public TGrid, public IGridEditorProvider {
  Q_OBJECT

public:
  // AOwner: the agent window whose agent's time data is shown; nil gives an empty table.
  TSeriesTable(TGUIFormAgent* AOwner, QWidget* AParent);
  ~TSeriesTable() override;
  Q_DISABLE_COPY(TSeriesTable)

  // A table of class T with its set-up steps run.
  template <class T> static T* Make(TGUIFormAgent* AOwner, QWidget* AParent) {
    auto* table = new T(AOwner, AParent);
    table->AfterConstruction();
    return table;
  }
  // The overridable set-up steps: the font, then the popup menu.
  virtual void AfterConstruction();

  // The package shown; nil while hidden.
  TSeriesPackage* SeriesPackage() const;
  bool SeriesInColumns() const { return FSeriesInColumns; }
  void SetSeriesInColumns(bool AValue);
  const TFrequencyList* Frequencies() const { return FFrequencies.get(); }
  // Number of period columns.
  int PeriodColCount() const;
  // The open in-place editor; nil while none is open.
  TSeriesCellEditor* SeriesCellEditor() const { return FSeriesCellEditor.data(); }
  QMenu* PopupMenu() const { return FPopupMenu; }

  TEventSeriesCellEdited OnSeriesCellEdited;
  TEventSeriesCell OnSeriesCellMarkAsIrregular;
  TEventSeriesCell OnSeriesCellMarkAsRegular;

  void Build();
  void UpdateBuild();
  void UpdateValues();
  void UpdateVisibleContent();
  void AssignValues();
  void UpdateFont();
  void UpdateSeriesHeaders();
  void UpdatePeriodColours();
  void GoToDate(TDateTime ADate);
  bool NewFrequencies() const;
  bool NewVisibleContent() const;
  virtual bool IsVisibleSlot(TSlot* ASlot) const;

  // What a grid cell stands for, looked up again in the live package; nil when it is gone.
  TSeries* SeriesAt(int ARow, int ACol) const;
  TSeriesCell SeriesCellAt(int ARow, int ACol) const;
  // The series cell of the current grid cell.
  TSeriesCell CurrentSeriesCell() const;
  // The cell under the mouse when the popup opened; (-1, -1) for none.
  QPoint PopupCell() const { return FPopupCell; }
  void SetPopupCell(int ARow, int ACol) { FPopupCell = QPoint(ACol, ARow); }

  // Commands of the popup menu.
  void CopyToClipboard();
  void CopyToClipboardTranspose();
  void PasteFromClipboard();
  void PasteFromClipboardTranspose();
  // The menu's paste: with the package's change response switched off.
  void PastePassive();
  void CopyToSelection();
  void CopyToEnd();
  void ClearSelection();
  void MarkAsRegular();
  void MarkAsIrregular();
  // The texts a copy puts on the clipboard, lines joined by ASeparator.
  QString CopyText(const QString& ASeparator) const;
  // Writes the texts into the series from the current cell on; returns the number written.
  int PasteTexts(const QStringList& ATexts);

  // Responses to the time messages the agent window passes on.
  void Response_ActivePeriodChanged(TAgentMessage& AMessage);
  void Response_ForecastDateChanged(TAgentMessage& AMessage);
  void Response_TimeDataScalingChanged(TAgentMessage& AMessage);
  void Response_TimeDataValuesChanged(TAgentMessage& AMessage);
  void Response_TimeDataChanged(TAgentMessage& AMessage);
  void Response_VisibleTimeSpanChanged(TAgentMessage& AMessage);

  // IGridEditorProvider
  QWidget* CreateCellEditor(QWidget* AParent, int ARow, int ACol) override;
  void LoadCellEditor(QWidget* AEditor, int ARow, int ACol) override;
  bool CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) override;

  QAction* MIMarkAsRegular() const { return FMIMarkAsRegular; }
  QAction* MIMarkAsIrregular() const { return FMIMarkAsIrregular; }
  QAction* MICopy() const { return FMICopy; }
  QAction* MICopyTranspose() const { return FMICopyTranspose; }
  QAction* MIPastePassive() const { return FMIPastePassive; }
  QAction* MIPasteTranspose() const { return FMIPasteTranspose; }
  QAction* MICopyToSelection() const { return FMICopyToSelection; }
  QAction* MICopyToEnd() const { return FMICopyToEnd; }
  QAction* MIInvalidate() const { return FMIInvalidate; }

  // Prepares the popup menu, as its opening does.
  virtual void PopupMenuPopup();

protected:
  virtual void CreateMenuItems();
  virtual void GridSelectCell(int ARow, int ACol);

  TGUIFormAgent* OwnerWindow() const { return FOwner.data(); }
  // The user changed values of the series: its project holds them unsaved.
  static void ValuesEdited(const TSeries* ASeries);
  // A value typed into the cell would reach the project file; else the cell is not editable and
  // its hint says why.
  static bool Saves(const TSeriesCell& ACell);
  static QString UnsavedHint(const TSeriesCell& ACell);
  TAgent* WindowAgent() const;
  TSlot* WindowSlot(const QString& AName) const;
  TTimeAxis* Axis() const;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;

  QMenu* FPopupMenu{nullptr};
  QAction* FMICalcLowerFrequencies{nullptr};

private:
  void BuildSeriesInColumns();
  void FillSeriesColumn(int ASeriesIndex, int ATopFrequency);
  void UpdateColumnWidths();
  void UpdateHeaderHeight();
  // The series' name over the caption of its frequency.
  QString SeriesHeaderText(const TSeries* ASeries) const;
  void PaintValueCell(int ARow, int ACol);
  void GridCellExit(int ARow, int ACol, const QString& AOldText);
  // The distinct series cells of the selection, in column and row order.
  QList<TSeriesCell> SelectedSeriesCells() const;
  QStringList ColumnTexts(int ACol, bool AWithYear, bool ASelectedOnly) const;
  QStringList SplitPasteText(const QString& AText, bool ATransposed) const;
  TDateTime ActiveDate() const;
  int TopFrequency() const;

  QPointer<TGUIFormAgent> FOwner;
  // Checked against the time data's packages before every use: a rebuild frees it.
  TSeriesPackage* FSeriesPackage{nullptr};
  bool FSeriesInColumns{true};
  // The grid frees its editors when they close.
  QPointer<TSeriesCellEditor> FSeriesCellEditor;
  std::unique_ptr<TFrequencyList> FFrequencies;
  QPoint FMouseOverCell{-1, -1};
  QPoint FPopupCell{-1, -1};
  QAction* FMICopy{nullptr};
  QAction* FMICopyToEnd{nullptr};
  QAction* FMICopyToSelection{nullptr};
  QAction* FMICopyTranspose{nullptr};
  QAction* FMIMarkAsRegular{nullptr};
  QAction* FMIMarkAsIrregular{nullptr};
  QAction* FMIPaste{nullptr}; // kept empty: pasting goes through the passive paste
  QAction* FMIPastePassive{nullptr};
  QAction* FMIPasteTranspose{nullptr};
  QAction* FMIInvalidate{nullptr};
};

// The table of a data item's window: views, recalculation commands and resource series.
class TItemSeriesTable : public TSeriesTable {
  Q_OBJECT

public:
  using TSeriesTable::TSeriesTable;

  QMenu* MIView() const { return FMIView; }
  QAction* MIUpdateFrequency() const { return FMIUpdateFrequency; }
  // Act directly, or open their sub-items for an item of a combined time-data type.
  QAction* MIUpdateSeriesType() const { return FMIUpdateSeriesType; }
  QAction* MIDevelopFrequency() const { return FMIDevelopFrequency; }
  QAction* MICalcLowerFrequencies() const { return FMICalcLowerFrequencies; }
  QMenu* MIShowResource() const { return FMIShowResource; }
  QMenu* MIImportResource() const { return FMIImportResource; }
  QMenu* MIEditResource() const { return FMIEditResource; }

  void PopupMenuPopup() override;

  // Commands; ASeriesType is the sub-item's tag (0 without sub-items).
  void UpdateDisplayTypes();
  void AdjustSeriesType(int ASeriesType);
  void DevelopData(int ASeriesType);
  void AggregateTimewise();
  void ShowResource(int ABlockIndex);
  void ImportResource(int ABlockIndex);
  void EditResource(int ABlockIndex);
  void ApplyView(int AViewIndex);

protected:
  void CreateMenuItems() override;
  void GridSelectCell(int ARow, int ACol) override;

private:
  ISeriesTableItem* DataItem() const;
  void SendToAgent(qint32 AMessageID, qint32 AOption1, qint32 AOption2, TObject* ATag);
  void FillTypeSubItems(QMenu* AMenu, QAction* AAction, int ACurrentSeriesType,
                        const QStringList& ACaptions, const std::function<void(int)>& ARun);
  void FillResourceMenu(QMenu* AMenu, TSeries* ASeries, const std::function<void(int)>& ARun);

  QMenu* FMIView{nullptr};
  QAction* FMIViewAction{nullptr};
  QAction* FMIViewSeparator{nullptr};
  QAction* FMIItemSeparator{nullptr};
  QAction* FMIResourceSeparator{nullptr};
  QAction* FMIDevelopFrequency{nullptr};
  QMenu* FDevelopMenu{nullptr};
  QAction* FMIUpdateFrequency{nullptr};
  QAction* FMIUpdateSeriesType{nullptr};
  QMenu* FUpdateSeriesTypeMenu{nullptr};
  QMenu* FMIShowResource{nullptr};
  QMenu* FMIEditResource{nullptr};
  QMenu* FMIImportResource{nullptr};
};
