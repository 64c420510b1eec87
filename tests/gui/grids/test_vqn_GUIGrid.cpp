/*
 * Drives the grid model, the grid widget with its frozen overlay views, and the tab-separated text
 * helpers. The model tests change a bare model and read it back through Qt roles, flags and
 * merges. The widget tests fill a grid with "row:column" texts, so a cell that was moved, skipped
 * or left alone can be told by its content, and then compare the main view with its overlays.
 * Tests that depend on scrolling, focus or painting show the window first and wait until it is
 * exposed. Signal spies count the notices, so a doubled signal fails a test just as a missing one
 * does.
 */
#include "gui/grids/vqn_GUIGrid.h"

#include "GridWheel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Collects the model tester's complaints, which it reports as warnings.
class TModelTesterLog {
public:
  // The static pointer is set before the handler goes in, because Qt takes a plain function, which
  // can find this object only through that pointer.
  TModelTesterLog() {
    FLog = this;
    FPrevious = qInstallMessageHandler(&TModelTesterLog::Handler);
  }
  // The previous handler goes back before the pointer is cleared; a message that met Handler with
  // a null pointer would be dropped. Two logs must not be alive at once, since the first to go
  // clears the pointer for both.
  ~TModelTesterLog() {
    qInstallMessageHandler(FPrevious);
    FLog = nullptr;
  }
  QStringList Messages;

private:
  // Every other message goes on to the handler before, which checks it.
  static void Handler(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
    // The category can be null, so it is tested before the comparison. Debug messages are passed
    // on even when they come from the tester.
    if (FLog && AType != QtDebugMsg && AContext.category &&
        QLatin1String(AContext.category) == QLatin1String("qt.modeltest"))
      FLog->Messages.append(AText);
    else if (FLog && FLog->FPrevious)
      FLog->FPrevious(AType, AContext, AText);
  }
  static inline TModelTesterLog* FLog = nullptr;
  QtMessageHandler FPrevious{nullptr};
};

// Writes "row:column" into the cells, so row 2, column 3 reads "2:3". The size is set inside the
// batch and the counts are new at once, which the loops need in order to write into existing
// cells.
void Fill(TGridModel* AModel, int ARows, int ACols) {
  AModel->BeginUpdate();
  AModel->SetSize(ARows, ACols);
  for (int r = 0; r < ARows; ++r)
    for (int c = 0; c < ACols; ++c)
      AModel->SetCellText(r, c, QStringLiteral("%1:%2").arg(r).arg(c));
  AModel->EndUpdate();
}

// The default window is far smaller than a 60 by 20 grid, so both scroll bars get a range. A
// failed ASSERT in a helper returns from the helper alone; the calling test still runs on.
void ShowGrid(TGrid& AGrid, int AWidth = 320, int AHeight = 200) {
  AGrid.resize(AWidth, AHeight);
  AGrid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&AGrid));
}

TEST(GridModel, KeepsItsContractThroughResizesBatchesMergesAndGroups) {
  // Declared before the tester, whose constructor already runs checks, and destroyed after it, so
  // warnings from its whole life are collected.
  TModelTesterLog log;
  TGridModel model;
  // The tester listens to the model's signals and checks the model after each change, so the steps
  // below need no checks of their own in between.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  Fill(&model, 5, 4);
  model.SetRowCount(8);
  model.SetColCount(2);
  model.SetCellText(7, 1, QStringLiteral("last"));
  // Row 1, column 0, three rows, two columns: the merge covers rows 1 to 3.
  model.SetSpan(1, 0, 3, 2);
  model.SetRowMaster(4, 3);
  model.ToggleRowGroup(3);
  model.ModifyStyle(0, 0, 7, 1, [](TGridCellStyle& AStyle) { AStyle.Bold = true; });
  // Leaves rows 0 to 2. The merge over rows 1 to 3 loses a row, and the collapsed group of master
  // 3 and child 4 goes entirely.
  model.SetRowCount(3);
  model.BeginUpdate();
  model.BeginUpdate();
  // Passing through an empty grid inside the nested batch checks that nothing from the old size
  // outlives it when the final 4 by 6 is announced.
  model.SetSize(0, 0);
  model.SetSize(4, 6);
  model.EndUpdate();
  EXPECT_EQ(model.rowCount(), 4); // still inside the outer batch, yet the counts are new
  model.EndUpdate();
  model.ClearCells();
  EXPECT_TRUE(log.Messages.isEmpty()) << log.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(model.columnCount(), 6);
  EXPECT_TRUE(model.Spans().isEmpty());
}

// Sets one styled cell, one fixed row and one read-only cell, then reads them as a view would,
// through data() and flags().
TEST(GridModel, StylesReachTheViewsThroughTheirRoles) {
  TGridModel model;
  model.SetSize(3, 3);
  model.SetFixedRows(1);
  model.SetFixedColor(QColor(10, 20, 30));
  TGridCellStyle style;
  style.FontName = QStringLiteral("Courier New");
  style.FontSize = 8;
  style.Bold = true;
  style.TextColor = QColor(255, 128, 0);
  style.Background = QColor(204, 230, 230);
  style.Alignment = Qt::AlignRight | Qt::AlignVCenter;
  model.SetCellStyle(1, 1, style);
  model.SetCellHint(1, 1, QStringLiteral("Value state: new valid value"));
  model.SetCellObject(1, 1, QVariant(42));
  model.SetCellReadOnly(2, 2, true);

  const QModelIndex styled = model.index(1, 1);
  const QFont font = qvariant_cast<QFont>(styled.data(Qt::FontRole));
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_EQ(font.pointSize(), 8);
  // families() is a list in order of preference, so the name that was set has to be its first
  // entry.
  EXPECT_EQ(font.families().value(0), QStringLiteral("Courier New"));
  EXPECT_EQ(qvariant_cast<QBrush>(styled.data(Qt::ForegroundRole)).color(), QColor(255, 128, 0));
  EXPECT_EQ(qvariant_cast<QBrush>(styled.data(Qt::BackgroundRole)).color(), QColor(204, 230, 230));
  EXPECT_EQ(styled.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(styled.data(Qt::ToolTipRole).toString(),
            QStringLiteral("Value state: new valid value"));
  EXPECT_EQ(styled.data(int(TGridRole::Object)).toInt(), 42);
  // A style, a hint and an attached object do not lock a cell.
  EXPECT_TRUE(model.flags(styled) & Qt::ItemIsEditable);

  // A plain cell leaves font and colours to the view; a fixed one takes the fixed colour.
  const QModelIndex plain = model.index(2, 1);
  EXPECT_FALSE(plain.data(Qt::FontRole).isValid());
  EXPECT_FALSE(plain.data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(qvariant_cast<QBrush>(model.index(0, 2).data(Qt::BackgroundRole)).color(),
            QColor(10, 20, 30));
  // Two separate reasons for a locked cell: (0, 2) lies in the fixed row, while (2, 2) was marked
  // read-only by itself. The ReadOnly role is checked for the second.
  EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(2, 2)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model.index(2, 2).data(int(TGridRole::ReadOnly)).toBool());

  EXPECT_EQ(ColorToQColor(RGBToColor(255, 128, 0)), QColor(255, 128, 0));
  // A grey reads the same whatever the order of its channels, so it is the orange of the line
  // above that would show red and blue exchanged.
  EXPECT_EQ(QColorToColor(QColor(226, 226, 226)), RGBToColor(226, 226, 226));
  EXPECT_FALSE(ColorToQColor(0x1FFFFFFFu).isValid());
}

TEST(GridModel, MergesReplaceWhatTheyOverlapAndShrinkWithTheGrid) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 6, 5);
  grid.SetFrozenCols(1);
  // The arguments are row, column, number of rows, number of columns.
  model->SetSpan(1, 1, 1, 4); // a header row merged over columns 1 to 4
  model->SetSpan(2, 0, 3, 1); // a period run in the frozen column
  EXPECT_EQ(grid.columnSpan(1, 1), 4);
  EXPECT_EQ(grid.FrozenColsView()->rowSpan(2, 0), 3);
  EXPECT_TRUE(model->IsCoveredCell(1, 3));
  // A covered cell cannot be edited, as its text is hidden behind the merge's first cell.
  EXPECT_FALSE(model->flags(model->index(1, 3)) & Qt::ItemIsEditable);
  // QSize is width by height, so the four columns come first, the reverse of SetSpan's order.
  EXPECT_EQ(model->span(model->index(1, 1)), QSize(4, 1));

  // Covers rows 0 and 1 of column 2 and so meets the header merge at (1, 2). The older merge is
  // removed whole, not trimmed, which leaves this one and the period run.
  model->SetSpan(0, 2, 2, 1); // overlaps the header merge, which goes
  EXPECT_EQ(model->Spans().size(), 2);
  EXPECT_EQ(grid.columnSpan(1, 1), 1);
  EXPECT_EQ(grid.rowSpan(0, 2), 2);

  model->SetRowCount(3); // the period run loses its last row, the other merge stays
  // The rectangle is column, row, columns, rows. The run covered rows 2 to 4; with three rows left
  // it keeps row 2 alone and becomes a single cell.
  EXPECT_EQ(model->SpanAt(2, 0), QRect(0, 2, 1, 1));
  EXPECT_EQ(model->SpanAt(1, 2), QRect(2, 0, 1, 2));
  // Names the merge by its covered cell (1, 2), though it starts at (0, 2). The list is empty
  // afterwards, so the run cut down to one cell no longer counts as a merge.
  model->RemoveSpan(1, 2);
  EXPECT_TRUE(model->Spans().isEmpty());
  EXPECT_EQ(grid.rowSpan(0, 2), 1);
}

// The left overlay has to follow the grid vertically, the top one horizontally, and the corner
// neither way. They show the same model and differ in what they hide.
TEST(Grid, FrozenPartsFollowScrollingResizingAndTheCurrentCell) {
  TGrid grid;
  Fill(grid.Model(), 60, 20);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  for (int c = 0; c < 20; ++c)
    grid.SetColWidth(c, 60);
  ShowGrid(grid);

  QTableView* left = grid.FrozenColsView();
  QTableView* top = grid.FrozenRowsView();
  QTableView* corner = grid.FrozenCornerView();
  ASSERT_TRUE(left->isVisible() && top->isVisible() && corner->isVisible());
  EXPECT_EQ(left->width(), 60);
  EXPECT_EQ(top->height(), grid.rowHeight(0));
  // The left overlay hides the columns after the frozen one but keeps the rows; the top overlay
  // hides the rows after the fixed one.
  EXPECT_TRUE(left->isColumnHidden(1));
  EXPECT_FALSE(left->isRowHidden(30));
  EXPECT_TRUE(top->isRowHidden(1));

  // 150 is more than the 60 rows, so the bars have to run in pixels and not in items. 20 columns
  // of 60 pixels make 1200, which leaves room for 130 sideways.
  grid.verticalScrollBar()->setValue(150);
  grid.horizontalScrollBar()->setValue(130);
  EXPECT_EQ(left->verticalScrollBar()->value(), 150);
  EXPECT_EQ(top->horizontalScrollBar()->value(), 130);
  EXPECT_EQ(corner->verticalScrollBar()->value(), 0);

  // A new width must change two things in the overlay: its column and the overlay's own width, or
  // the column would be cut off.
  grid.SetColWidth(0, 90);
  EXPECT_EQ(left->width(), 90);
  EXPECT_EQ(left->columnWidth(0), 90);
  grid.SetRowHeight(0, 40);
  EXPECT_EQ(top->height(), 40);

  // A cell scrolled into view lands beside the frozen column, not under it; a frozen cell
  // made current leaves the scroll position alone.
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  grid.SetCurrentCell(10, 2);
  // visualRect is in viewport coordinates, so a cell left of FrozenWidth() or above FrozenHeight()
  // would lie hidden under an overlay.
  EXPECT_GE(grid.visualRect(grid.Model()->index(10, 2)).left(), grid.FrozenWidth());
  EXPECT_GE(grid.visualRect(grid.Model()->index(10, 2)).top(), grid.FrozenHeight());
  const int h = grid.horizontalScrollBar()->value();
  grid.SetCurrentCell(12, 0);
  EXPECT_EQ(grid.horizontalScrollBar()->value(), h);

  // One selection for all views; a press on the overlay is the grid's.
  QSignalSpy pressed(&grid, &TGrid::cellPressed);
  const QModelIndex frozenCell = grid.Model()->index(12, 0);
  QTest::mouseClick(left->viewport(), Qt::LeftButton, {}, left->visualRect(frozenCell).center());
  EXPECT_EQ(grid.CurrentRow(), 12);
  EXPECT_TRUE(left->selectionModel()->isSelected(frozenCell));
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed.at(0).at(0).toInt(), 12);
  int row = -1, col = -1;
  // The point comes from the overlay's viewport and is given to the grid unchanged, as both
  // viewports begin at the same corner. CellAt has to find the frozen cell and not the scrolled
  // one beneath it.
  ASSERT_TRUE(grid.CellAt(left->visualRect(frozenCell).center(), row, col));
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 0);
}

TEST(Grid, CollapsedGroupsHideTheirRowsInEveryView) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 6, 3);
  grid.SetFrozenCols(1);
  // The child row comes first, then its master: rows 2 and 3 belong to row 1, and row 4 belongs to
  // row 3.
  model->SetRowMaster(2, 1);
  model->SetRowMaster(3, 1);
  model->SetRowMaster(4, 3); // a group inside the group
  QSignalSpy toggled(&grid, &TGrid::groupToggled);

  // Row 4 has row 3 as its master, yet it must go as well, since hiding works down through nested
  // groups.
  ASSERT_TRUE(grid.ToggleRowGroup(1));
  for (int r : {2, 3, 4}) {
    SCOPED_TRACE(r);
    EXPECT_TRUE(grid.isRowHidden(r));
    EXPECT_TRUE(grid.FrozenColsView()->isRowHidden(r));
  }
  EXPECT_FALSE(grid.isRowHidden(1));
  EXPECT_FALSE(grid.isRowHidden(5));
  EXPECT_EQ(model->index(1, 0).data(int(TGridRole::GroupState)).toInt(),
            int(TGridGroupState::Collapsed));

  // Row 3 is hidden at this point, so collapsing it shows no effect yet. When row 1 opens again,
  // row 3 comes back and its child 4 stays hidden.
  model->SetRowExpanded(3, false);
  grid.ToggleRowGroup(1);
  EXPECT_FALSE(grid.isRowHidden(2));
  EXPECT_FALSE(grid.isRowHidden(3));
  EXPECT_TRUE(grid.isRowHidden(4));
  EXPECT_FALSE(grid.ToggleRowGroup(5)); // no children, nothing to toggle
  // The two toggles of row 1 are counted; SetRowExpanded and the refused toggle of row 5 send no
  // signal. The second argument is the new state: collapsed first, then expanded.
  ASSERT_EQ(toggled.count(), 2);
  EXPECT_FALSE(toggled.at(0).at(1).toBool());
  EXPECT_TRUE(toggled.at(1).at(1).toBool());

  // Collapsing survives a rebuild of the cells.
  grid.ToggleRowGroup(1);
  grid.BeginUpdate();
  model->SetCellText(0, 0, QStringLiteral("rebuilt"));
  grid.EndUpdate();
  EXPECT_TRUE(grid.isRowHidden(2));
}

// The overlays of frozen cells come only with the first frozen column, and take the grid as it
// stands then; a rebuild afterwards keeps them in step.
TEST(Grid, OverlaysMadeLateTakeTheGridAsItStands) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 5, 4);
  model->SetRowMaster(3, 2);
  grid.ToggleRowGroup(2);
  // Sizes set with QTableView's own setters, not with SetColWidth and SetRowHeight, must reach the
  // overlays too.
  grid.setColumnWidth(0, 77);
  grid.setRowHeight(1, 33);
  model->SetSpan(0, 0, 1, 2);
  EXPECT_TRUE(grid.FrozenViews().isEmpty());
  // Views() counts the grid itself, so one means that there are no overlays yet.
  EXPECT_EQ(grid.Views().size(), 1);

  grid.SetFrozenCols(1);
  QTableView* left = grid.FrozenColsView();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->columnWidth(0), 77);
  EXPECT_EQ(left->rowHeight(1), 33);
  EXPECT_TRUE(left->isRowHidden(3));
  // The merge reaches from the frozen column into column 1, which this overlay hides, and still
  // keeps its full span of 2.
  EXPECT_EQ(left->columnSpan(0, 0), 2);

  // A rebuild resets every view; the grid's own handling comes after the overlays' again.
  grid.BeginUpdate();
  model->SetCellText(4, 0, QStringLiteral("rebuilt"));
  grid.EndUpdate();
  EXPECT_TRUE(left->isRowHidden(3));
  EXPECT_TRUE(left->isColumnHidden(2));
  EXPECT_EQ(left->columnSpan(0, 0), 2);
  grid.SetCurrentCell(4, 0);
  EXPECT_EQ(grid.ViewForCell(4, 0), left);
}

// Gives row 0 a combo box, row 1 a spin box and leaves the others to the grid.
class TTypedEditors : public IGridEditorProvider {
public:
  // AParent is the viewport of the view that shows the cell, which differs for frozen cells, so
  // the editor must be created in it. A null result tells the grid to make its own line edit.
  QWidget* CreateCellEditor(QWidget* AParent, int ARow, int ACol) override {
    Q_UNUSED(ACol);
    if (ARow == 0) {
      auto* combo = new QComboBox(AParent);
      combo->addItems({QStringLiteral("yes"), QStringLiteral("no")});
      return combo;
    }
    if (ARow == 1) return new QSpinBox(AParent);
    return nullptr;
  }
  void LoadCellEditor(QWidget* AEditor, int ARow, int ACol) override {
    Q_UNUSED(ARow);
    Q_UNUSED(ACol);
    // Counts how often the grid hands over an editor to be filled.
    ++Loads;
    if (auto* combo = qobject_cast<QComboBox*>(AEditor)) combo->setCurrentIndex(0);
  }
  // Returning false means that the editor has no text to give, and the grid then leaves the cell
  // alone. The combo box reports its text; the spin box ends up at the false.
  bool CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) override {
    Q_UNUSED(ARow);
    Q_UNUSED(ACol);
    if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
      AText = combo->currentText();
      return true;
    }
    return false;
  }
  int Loads{0};
};

TEST(Grid, PersistentEditorsComeFromTheProviderAndSurviveARebuild) {
  TGrid grid;
  TTypedEditors editors;
  grid.SetEditorProvider(&editors);
  Fill(grid.Model(), 4, 3);
  grid.SetFrozenCols(1);
  ShowGrid(grid);
  for (int r = 0; r < 3; ++r)
    grid.OpenPersistentEditor(r, 2);
  // Column 0 is frozen, so this editor has to open in the overlay.
  grid.OpenPersistentEditor(3, 0);

  EXPECT_NE(qobject_cast<QComboBox*>(grid.CellEditor(0, 2)), nullptr);
  EXPECT_NE(qobject_cast<QSpinBox*>(grid.CellEditor(1, 2)), nullptr);
  EXPECT_NE(qobject_cast<QLineEdit*>(grid.CellEditor(2, 2)), nullptr);
  // An editor in a frozen column sits in the view that shows that column.
  ASSERT_NE(grid.CellEditor(3, 0), nullptr);
  EXPECT_EQ(grid.CellEditor(3, 0)->parentWidget(), grid.FrozenColsView()->viewport());
  // Four editors are open, but the two line edits are the grid's own and do not pass through the
  // provider's load.
  EXPECT_EQ(editors.Loads, 2);

  grid.BeginUpdate();
  grid.Model()->SetCellText(0, 2, QStringLiteral("rebuilt"));
  grid.EndUpdate();
  // A reset makes a Qt item view drop its editors, so the grid has to remember which cells had one
  // and open them again.
  EXPECT_NE(qobject_cast<QComboBox*>(grid.CellEditor(0, 2)), nullptr);
  EXPECT_TRUE(grid.HasPersistentEditor(3, 0));

  QSignalSpy edited(&grid, &TGrid::cellEdited);
  // Changing the combo box writes nothing by itself; the text is fetched from the provider when
  // the editor closes.
  qobject_cast<QComboBox*>(grid.CellEditor(0, 2))->setCurrentIndex(1);
  grid.ClosePersistentEditor(0, 2);
  EXPECT_EQ(grid.CellEditor(0, 2), nullptr);
  EXPECT_EQ(grid.Model()->CellText(0, 2), QStringLiteral("no"));
  EXPECT_EQ(edited.count(), 1);
  grid.ClosePersistentEditor(1, 2); // the spin box reports no text: nothing is written
  EXPECT_EQ(grid.Model()->CellText(1, 2), QStringLiteral("1:2"));
}

TEST(Grid, CopiesASelectionAsSpreadsheetText) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 5, 5);
  model->SetCellText(2, 2, QStringLiteral("a\tb"));
  model->SetCellText(2, 3, QStringLiteral("say \"hi\""));
  model->SetCellText(1, 3, QStringLiteral("two\nlines"));
  grid.selectionModel()->select(QItemSelection(model->index(1, 1), model->index(2, 3)),
                                QItemSelectionModel::ClearAndSelect);

  // A text with a tab, a line break or a quote is put in quotes, and its own quotes are doubled:
  // say "hi" becomes "say ""hi""". The last row gets a line end as well.
  EXPECT_EQ(grid.SelectionText(),
            QStringLiteral("1:1\t1:2\t\"two\nlines\"\r\n2:1\t\"a\tb\"\t\"say \"\"hi\"\"\"\r\n"));
  // Just the ends of rows change; the line break inside the quoted cell stays as it was typed.
  EXPECT_EQ(grid.SelectionText(TGridLineEnd::LF),
            QStringLiteral("1:1\t1:2\t\"two\nlines\"\n2:1\t\"a\tb\"\t\"say \"\"hi\"\"\"\n"));

  // Hidden columns are left out; a merge gives its text once, its other cells stay empty.
  model->SetColHidden(2, true);
  // Merges rows 1 and 2 of column 1. The second row then begins with an empty field and its tab,
  // which keeps the later columns in line when the text is pasted.
  model->SetSpan(1, 1, 2, 1);
  EXPECT_EQ(grid.SelectionText(),
            QStringLiteral("1:1\t\"two\nlines\"\r\n\t\"say \"\"hi\"\"\"\r\n"));
}

TEST(GridTsv, ReadsWhatSpreadsheetsWrite) {
  struct TCase {
    const char* Name;
    QString Text;
    QList<QStringList> Rows;
  };
  // A line end closes a row and does not open another, so a final one adds nothing, while a lone
  // one still gives a row with one empty cell. A quote has a meaning only as the first character
  // of a cell. QString compares null and empty as equal, so QString() matches an empty cell.
  const TCase cases[] = {
      {"crlf with trailing line end",
       QStringLiteral("a\tb\r\nc\t\r\n"),
       {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QString()}}},
      {"lf, no last line end",
       QStringLiteral("1\n2"),
       {{QStringLiteral("1")}, {QStringLiteral("2")}}},
      {"cr only", QStringLiteral("1\r2\r"), {{QStringLiteral("1")}, {QStringLiteral("2")}}},
      {"quoted tab, line break and quotes",
       QStringLiteral("\"a\tb\"\t\"x\r\ny\"\t\"say \"\"hi\"\"\"\r\n"),
       {{QStringLiteral("a\tb"), QStringLiteral("x\r\ny"), QStringLiteral("say \"hi\"")}}},
      {"quote inside a cell is kept",
       QStringLiteral("5\" tall\r\n"),
       {{QStringLiteral("5\" tall")}}},
      {"one empty cell", QStringLiteral("\r\n"), {{QString()}}},
      {"nothing", QString(), {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(GridTsvToRows(test.Text), test.Rows);
    // What we write reads back the same.
    EXPECT_EQ(GridTsvToRows(GridRowsToTsv(test.Rows)), test.Rows);
  }
}

TEST(Grid, PastesTabSeparatedTextFromTheCurrentCellThroughTheValidator) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 4, 4);
  model->SetCellReadOnly(2, 2, true);
  model->SetRowHidden(1, true);
  QList<TGrid::TEditSource> asked;
  // Notes the source of each question. The message is filled in even for accepted texts; it
  // matters only when the first member is false.
  grid.SetValidator([&asked](int, int, const QString& AText, TGrid::TEditSource ASource) {
    asked.append(ASource);
    return TGrid::TValidation{AText != QStringLiteral("bad"), QStringLiteral("Not a number")};
  });
  QSignalSpy edited(&grid, &TGrid::cellEdited);
  QSignalSpy rejected(&grid, &TGrid::editRejected);
  grid.SetCurrentCell(0, 1);

  // Line 2 skips the hidden row 1; the read-only cell and the text beyond the last column are
  // dropped; so is the line beyond the last row.
  const int written =
      grid.PasteText(QStringLiteral("\"a\tb\"\tbad\r\nx\ty\tz\tover\r\n3:1\r\nlost\r\n"));
  // The three writes are the text with the tab at (0, 1), x at (2, 1) and z at (2, 3).
  EXPECT_EQ(written, 3);
  EXPECT_EQ(model->CellText(0, 1), QStringLiteral("a\tb"));
  EXPECT_EQ(model->CellText(0, 2), QStringLiteral("0:2"));
  EXPECT_EQ(model->CellText(1, 1), QStringLiteral("1:1"));
  EXPECT_EQ(model->CellText(2, 1), QStringLiteral("x"));
  EXPECT_EQ(model->CellText(2, 2), QStringLiteral("2:2"));
  EXPECT_EQ(model->CellText(2, 3), QStringLiteral("z"));
  EXPECT_EQ(model->CellText(3, 1), QStringLiteral("3:1")); // unchanged: no notice
  ASSERT_EQ(edited.count(), 3);
  // Argument 2 is the text before the change and argument 3 tells where the change came from.
  EXPECT_EQ(edited.at(0).at(2).toString(), QStringLiteral("0:1"));
  EXPECT_EQ(edited.at(0).at(3).value<TGrid::TEditSource>(), TGrid::TEditSource::Paste);
  ASSERT_EQ(rejected.count(), 1);
  EXPECT_EQ(rejected.at(0).at(3).toString(), QStringLiteral("Not a number"));
  // The validator saw the three written texts and "bad". The read-only cell, the surplus texts and
  // the unchanged "3:1" were dropped before it was asked.
  EXPECT_EQ(asked.size(), 4);

  // A grid that grows on paste keeps every line.
  grid.SetPasteAddsRows(true);
  grid.SetCurrentCell(3, 0);
  // Starting at row 3 of 4, three lines need rows 3, 4 and 5, so two rows are added.
  EXPECT_EQ(grid.PasteText(QStringLiteral("p\r\nq\r\nr\r\n")), 3);
  EXPECT_EQ(model->RowCount(), 6);
  EXPECT_EQ(model->CellText(5, 0), QStringLiteral("r"));

  QApplication::clipboard()->setText(QStringLiteral("clip"));
  grid.SetCurrentCell(0, 0);
  // Clipboard text without a line end is one row with one cell, hence one write.
  EXPECT_EQ(grid.PasteFromClipboard(), 1);
  EXPECT_EQ(model->CellText(0, 0), QStringLiteral("clip"));
}

TEST(Grid, ValidatorRefusesAnEditAndTheCellKeepsItsText) {
  TGrid grid;
  Fill(grid.Model(), 3, 3);
  grid.SetFrozenCols(1);
  ShowGrid(grid);
  grid.SetValidator([](int, int, const QString& AText, TGrid::TEditSource) {
    bool ok = false;
    AText.toInt(&ok);
    return TGrid::TValidation{ok, ok ? QString() : QStringLiteral("Enter a whole number")};
  });
  QSignalSpy edited(&grid, &TGrid::cellEdited);
  QSignalSpy rejected(&grid, &TGrid::editRejected);

  ASSERT_TRUE(grid.EditCell(1, 1));
  auto* line = qobject_cast<QLineEdit*>(grid.ActiveEditor());
  ASSERT_NE(line, nullptr);
  line->setText(QStringLiteral("twelve"));
  // EndEdit commits unless told otherwise. A refused text still closes the editor and is reported
  // through editRejected alone, not through cellEdited.
  grid.EndEdit();
  EXPECT_FALSE(grid.IsEditing());
  EXPECT_EQ(grid.Model()->CellText(1, 1), QStringLiteral("1:1"));
  ASSERT_EQ(rejected.count(), 1);
  EXPECT_EQ(rejected.at(0).at(3).toString(), QStringLiteral("Enter a whole number"));
  EXPECT_EQ(edited.count(), 0);

  ASSERT_TRUE(grid.EditCell(1, 1));
  QTest::keyClicks(grid.ActiveEditor(), QStringLiteral("12"));
  grid.EndEdit(false); // cancelled: nothing is written
  EXPECT_EQ(grid.Model()->CellText(1, 1), QStringLiteral("1:1"));

  // Typing on a frozen cell opens its editor in the frozen view, where it can be seen.
  grid.SetCurrentCell(2, 0);
  // The key is sent to the grid and not to the overlay, so the grid has to find the view that
  // shows the current cell.
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_F2);
  ASSERT_NE(grid.ActiveEditor(), nullptr);
  EXPECT_EQ(grid.ActiveEditor()->parentWidget(), grid.FrozenColsView()->viewport());
  qobject_cast<QLineEdit*>(grid.ActiveEditor())->setText(QStringLiteral("7"));
  QTest::keyClick(grid.ActiveEditor(), Qt::Key_Return);
  QCoreApplication::processEvents(); // the delegate commits on Enter through a queued call
  EXPECT_EQ(grid.Model()->CellText(2, 0), QStringLiteral("7"));
  // One notice for the whole test: neither the refused edit nor the cancelled one was reported as
  // an edit.
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(3).value<TGrid::TEditSource>(), TGrid::TEditSource::Editor);
}

// Keys typed on a locked cell change nothing and move nowhere: without this the view looks the
// text up in the column and moves to the next cell that starts with it, where the following keys
// open an editor over that cell's value.
TEST(Grid, KeysTypedOnALockedCellChangeNothingAndMoveNowhere) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 5, 3);
  grid.SetFrozenCols(1);
  // Rows 3 and 4 hold decoys that begin with a 7 and with a space, which a search for the typed
  // keys would find. Column 0 gets the same ones for the frozen view.
  model->SetCellText(3, 1, QStringLiteral("790,5"));
  model->SetCellText(4, 1, QStringLiteral(" 1"));
  model->SetCellText(3, 0, QStringLiteral("790,5"));
  model->SetCellText(4, 0, QStringLiteral(" 1"));
  for (const int c : {0, 1}) {
    model->SetCellReadOnly(1, c, true);
    model->SetCellHint(1, c, QStringLiteral("Not editable here"));
  }
  ShowGrid(grid);
  QSignalSpy edited(&grid, &TGrid::cellEdited);
  // A space is tried alone and within a text, and the last case repeats the check in the frozen
  // column.
  const struct {
    int Col;
    const char* Keys;
  } cases[] = {{1, "700"}, {1, "a b"}, {1, " "}, {0, "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("column ") + std::to_string(c.Col) + " keys '" + c.Keys + "'");
    grid.SetCurrentCell(1, c.Col);
    grid.setFocus();
    QTest::keyClicks(&grid, QString::fromLatin1(c.Keys));
    // Enter would commit an editor the keys had opened; the queued events are then run, so that a
    // late commit shows up in the checks below.
    QTest::keyClick(&grid, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.CurrentRow(), 1);
    EXPECT_EQ(grid.CurrentCol(), c.Col);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(model->CellText(3, c.Col), QStringLiteral("790,5"));
    EXPECT_EQ(model->CellText(4, c.Col), QStringLiteral(" 1"));
  }
  EXPECT_EQ(edited.count(), 0);
  // Moving on and typing on an open cell still work.
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.CurrentRow(), 2);
  QTest::keyClicks(&grid, QStringLiteral("8"));
  ASSERT_TRUE(grid.IsEditing());
  QTest::keyClick(grid.ActiveEditor(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(model->CellText(2, 0), QStringLiteral("8"));
}

TEST(Grid, AlwaysShownEditorFollowsTheCurrentCellAcrossViews) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 4, 3);
  // A read-only cell gets no editor even in this mode; the end of the test moves there.
  model->SetCellReadOnly(3, 2, true);
  grid.SetFrozenCols(1);
  ShowGrid(grid);
  grid.SetAlwaysShowEditor(true);

  grid.SetCurrentCell(1, 0);
  auto* line = qobject_cast<QLineEdit*>(grid.ActiveEditor());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->parentWidget(), grid.FrozenColsView()->viewport());
  // Put in without Enter, so the move to the next cell is what has to commit it.
  line->setText(QStringLiteral("x"));
  // Within the same frozen view: the old editor writes and closes, a new one opens.
  grid.SetCurrentCell(2, 0);
  EXPECT_EQ(model->CellText(1, 0), QStringLiteral("x"));
  ASSERT_NE(grid.ActiveEditor(), nullptr);
  EXPECT_EQ(grid.CellEditor(1, 0), nullptr);
  grid.SetCurrentCell(2, 2);
  ASSERT_NE(grid.ActiveEditor(), nullptr);
  // Going from the frozen column to a scrolled one moves the editor from the overlay's viewport to
  // the grid's own.
  EXPECT_EQ(grid.ActiveEditor()->parentWidget(), grid.viewport());
  grid.SetCurrentCell(3, 2);
  EXPECT_EQ(grid.ActiveEditor(), nullptr);
  EXPECT_FALSE(grid.IsEditing());
}

TEST(Grid, PaintsFrozenCellsOverScrolledOnes) {
  TGrid grid;
  TGridModel* model = grid.Model();
  Fill(model, 40, 12);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  model->SetFixedColor(QColor(0, 0, 255));
  // The range runs from (1, 1) to (39, 11), both included, which is the whole grid apart from the
  // fixed row and column.
  model->ModifyStyle(1, 1, 39, 11, [](TGridCellStyle& AStyle) {
    AStyle.Background = QColor(255, 255, 0);
    AStyle.Alignment = Qt::AlignRight | Qt::AlignVCenter;
  });
  model->SetCellBackground(5, 3, QColor(204, 230, 230));
  model->ModifyCellStyle(3, 2, [](TGridCellStyle& AStyle) {
    AStyle.Bold = true;
    AStyle.BorderLeft = {6, QColor(255, 0, 0)};
  });
  model->SetSpan(1, 4, 4, 1);
  grid.SetGridLines(true, QColor(128, 128, 128));
  ShowGrid(grid, 400, 260);
  grid.verticalScrollBar()->setValue(120);
  grid.horizontalScrollBar()->setValue(150);

  const QImage image = grid.grab().toImage();
  // Setting this variable to a file name saves the picture, so that it can be looked at.
  if (qEnvironmentVariableIsSet("PEMLA_GRID_SNAPSHOT"))
    image.save(qEnvironmentVariable("PEMLA_GRID_SNAPSHOT"));
  // The picture covers the whole widget with its frame, while the frozen sizes count from the
  // viewport, so the viewport's corner is added to the probe points.
  const QPoint origin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
  // The fixed column shows its colour at the left edge though the cells scrolled sideways.
  const QPoint inFixedCol = origin + QPoint(4, grid.FrozenHeight() + 60);
  EXPECT_EQ(image.pixelColor(inFixedCol), QColor(0, 0, 255));
  const QPoint inFixedRow = origin + QPoint(grid.FrozenWidth() + 4, 3);
  // Yellow belongs to the cells outside the fixed row and column, so yellow at this point would
  // mean that a scrolled cell was painted over the fixed row.
  EXPECT_EQ(image.pixelColor(inFixedRow), QColor(0, 0, 255));
  const QPoint inCells = origin + QPoint(grid.FrozenWidth() + 40, grid.FrozenHeight() + 60);
  EXPECT_EQ(image.pixelColor(inCells), QColor(255, 255, 0));
}

// Counts the popup requests that reach the grid.
class TPopupCountingGrid : public TGrid {
public:
  int Requests{0};

protected:
  // Accepting the event stops Qt from passing it on to a parent widget. A request delivered twice
  // would raise the count by two.
  void contextMenuEvent(QContextMenuEvent* AEvent) override {
    ++Requests;
    AEvent->accept();
  }
};

TEST(Grid, WheelPopupMouseAndKeysOverEveryViewReachTheGridOnce) {
  TPopupCountingGrid grid;
  Fill(grid.Model(), 60, 20);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  for (int c = 0; c < 20; ++c)
    grid.SetColWidth(c, 60);
  ShowGrid(grid);
  const int frozenWidth = grid.FrozenWidth();
  const int frozenHeight = grid.FrozenHeight();
  ASSERT_TRUE(grid.FrozenCornerView()->isVisible());
  // Points in viewport coordinates, which the overlays' viewports share.
  const struct {
    const char* Name;
    QTableView* View;
    QPoint Pos;
  } views[] = {
      {"cells", &grid, QPoint(frozenWidth + 30, frozenHeight + 30)},
      {"frozen columns", grid.FrozenColsView(), QPoint(5, frozenHeight + 30)},
      {"frozen rows", grid.FrozenRowsView(), QPoint(frozenWidth + 30, 5)},
      {"corner", grid.FrozenCornerView(), QPoint(5, 5)},
  };
  for (const auto& view : views) {
    SCOPED_TRACE(view.Name);
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
      QScrollBar* bar =
          orientation == Qt::Vertical ? grid.verticalScrollBar() : grid.horizontalScrollBar();
      ASSERT_GT(GridWheelStep(bar), 0);
      // With room for more than two steps, a step taken from either end is not cut short by the
      // other end.
      ASSERT_GT(bar->maximum(), 2 * GridWheelStep(bar));
      ExpectOneWheelStepFromEitherEnd(&grid, view.View->viewport(), view.Pos, orientation);
      // The overlays follow.
      EXPECT_EQ(grid.FrozenColsView()->verticalScrollBar()->value(),
                grid.verticalScrollBar()->value());
      EXPECT_EQ(grid.FrozenRowsView()->horizontalScrollBar()->value(),
                grid.horizontalScrollBar()->value());
    }
    // Back to the start, so that the click below lands on a cell near the top and has a row
    // beneath it to move to.
    grid.verticalScrollBar()->setValue(0);
    grid.horizontalScrollBar()->setValue(0);

    const int requests = grid.Requests;
    QContextMenuEvent popup(QContextMenuEvent::Mouse, view.Pos,
                            view.View->viewport()->mapToGlobal(view.Pos));
    QApplication::sendEvent(view.View->viewport(), &popup);
    EXPECT_EQ(grid.Requests, requests + 1);

    // New spies for each view, so the counts start at zero.
    QSignalSpy pressed(&grid, &TGrid::cellPressed);
    QSignalSpy moved(&grid, &TGrid::currentCellChanged);
    QTest::mouseClick(view.View->viewport(), Qt::LeftButton, {}, view.Pos);
    ASSERT_EQ(pressed.count(), 1);
    const int row = grid.CurrentRow();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.CurrentRow(), row + 1);
    // One move comes from the click and one from Down. This needs the click to land on a cell
    // other than the current one, which the order of the views gives.
    EXPECT_EQ(moved.count(), 2);
  }
}

} // namespace
