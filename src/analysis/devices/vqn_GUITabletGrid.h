// The tablet's grid (TGUITabletGrid) and its model (TTabletGridModel): the time codes head the
// columns, the item names head the rows, and each cell reads its value from the item's series when
// it is drawn. Nothing is copied into a cell store and no cell has a widget, so a tablet of
// thousands of items and hundreds of periods builds at once.
#pragma once

#include "analysis/devices/vqn_TabletAgent.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <vector>

class TSeries;

// Model rows are the grid's rows below the header, model columns its columns after the names; the
// header row and the name column are the model's header data.
class TTabletGridModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit TTabletGridModel(QObject* AParent = nullptr);

  // A new layout, its items looked up among the live data items; one reset.
  void SetLayout(const TTabletLayout& ALayout);
  const TTabletLayout& Layout() const { return FLayout; }

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation,
                      int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  // The live data item of a row; nil for band rows, items without agent and rows outside.
  TAgent* RowAgent(int ARow) const;
  bool IsBandRow(int ARow) const;
  // The text of a cell of the model: the series cell's scaled text, "NA" without series or cell,
  // empty for rows without item; the caption in a band row's first cell.
  QString CellText(int ARow, int ACol) const;
  // The row whose name is underlined; -1 for none.
  int HoveredRow() const { return FHoveredRow; }
  void SetHoveredRow(int ARow);

private:
  struct TRowItem {
    QPointer<TAgent> Item;
    int SeriesType{0};
    // Per frequency of the layout: where the series stood in the package when last found, with
    // the key it had; looked up again when the package changed.
    mutable std::vector<int> SeriesAt;
  };
  // The series of a row at a frequency of the layout; nil when there is none.
  TSeries* RowSeries(int ARow, int AFrequencyIndex) const;

  TTabletLayout FLayout;
  std::vector<TRowItem> FItems;
  int FHoveredRow{-1};
};

class TGUITabletGrid : public QTableView {
  Q_OBJECT

public:
  explicit TGUITabletGrid(QWidget* AParent = nullptr);

  TTabletGridModel* GridModel() const { return FModel; }
  // Fills the grid from a layout: the model, the band rows merged across the data columns.
  void Build(const TTabletLayout& ALayout);

  // The grid as a whole, the header row and the name column counted.
  int RowCount() const { return FModel->rowCount() + 1; }
  int ColCount() const { return FModel->columnCount() + 1; }
  // A cell's text in grid coordinates: row 0 the time codes, column 0 the names.
  QString Text(int ARow, int ACol) const;
  // The agent a cell carries (a live item's name cell); nil for every other cell.
  TAgent* CellAgent(int ARow, int ACol) const;
  // The rectangle of a name cell in the name column's coordinates.
  QRect NameRect(int ARow) const;
  QWidget* NameColumn() const;

signals:
  // A name was clicked and its item's window shown.
  void agentShown(TAgent* AAgent);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void NameClicked(int ARow);
  void HoverName(int ARow);

  TTabletGridModel* FModel{nullptr};
};
