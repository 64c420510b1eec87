// The tablet's window: the grid of its items' values under the time codes, "NA" where a series or
// a period is missing, rows of items that are not made, names that open their items, and a grid
// of a thousand items that is one view over a model.
#include "TabletFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

namespace {

class TTabletWindowTest : public TTabletFixture {
protected:
  static QStringList RowTexts(const TGUITabletGrid* AGrid, int ARow, int AFirst, int ACount) {
    QStringList texts;
    for (int col = AFirst; col < AFirst + ACount; ++col)
      texts << AGrid->Text(ARow, col);
    return texts;
  }
  // The cell of a series at a time code, as the table of the item shows it.
  QString Shown(const char* AItem, int ASeriesType, int ADisplayType, int AFrequency,
                const char* ACode) const {
    return Cell(Series(AItem, ASeriesType, ADisplayType, AFrequency), ACode).ScaledTextValue();
  }
};

TEST_F(TTabletWindowTest, TheGridShowsTheItemsValuesPerPeriodUnderTheTimeCodes) {
  LoadMonthlyProject();
  TTabletAgent* tablet = MakeTablet();
  auto* window = TWindowWorld::Open<TGUIFormTabletAgent>(tablet);
  ASSERT_NE(window, nullptr);
  window->resize(1100, 640);
  window->show();
  TGUITabletGrid* grid = window->TabletGrid();
  // No section: no grid, the panel's caption instead.
  EXPECT_FALSE(grid->isVisible());

  Frame(tablet, 2010, 2012, QStringLiteral("0,2"));
  // Nominal levels of exports and employment (a volume item: its own type stands in), and of
  // imports, whose record no active theme makes an item of.
  AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, QStringLiteral("1,2,4"));
  AddSection(tablet, SeriesTypePrice, DisplayTypeIndex, QStringLiteral("3"));
  // Exports have no shares.
  AddSection(tablet, SeriesTypeNominal, DisplayTypeShare, QStringLiteral("1"));
  Send(tablet, msgRunAgent);
  ASSERT_TRUE(grid->isVisible());
  ASSERT_EQ(grid->ColCount(), 16);
  ASSERT_EQ(grid->RowCount(), 1 + (3 + 1) + (1 + 1) + (1 + 1));
  EXPECT_EQ(RowTexts(grid, 0, 1, 5),
            (QStringList{QStringLiteral("2010"), QStringLiteral("2011"), QStringLiteral("2012"),
                         QStringLiteral("2010-Q1"), QStringLiteral("2010-Q2")}));
  EXPECT_EQ(grid->Text(0, 15), QStringLiteral("2012-Q4"));

  // A band row per section, its caption across the data columns; unnamed, it is called by its
  // place.
  EXPECT_EQ(tablet->GetTabletBlock(0)->Caption(), QString());
  EXPECT_EQ(grid->Text(1, 0), QString());
  EXPECT_EQ(grid->Text(1, 1), QStringLiteral("Section 1"));
  EXPECT_EQ(grid->columnSpan(0, 0), 15);
  EXPECT_EQ(grid->CellAgent(1, 0), nullptr);

  // Exports: nothing in 2010, then the years and quarters as read.
  EXPECT_EQ(grid->Text(2, 0), Items->Records()->GetByID(QStringLiteral("1"))->Caption());
  EXPECT_EQ(grid->CellAgent(2, 0), Item("1"));
  EXPECT_EQ(RowTexts(grid, 2, 1, 3), (QStringList{QStringLiteral("NA"), Number(78), Number(156)}));
  EXPECT_EQ(RowTexts(grid, 2, 8, 5),
            (QStringList{Number(6), Number(15), Number(24), Number(33), Number(12)}));
  EXPECT_EQ(grid->GridModel()
                ->data(grid->GridModel()->index(1, 1), Qt::TextAlignmentRole)
                .value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  // Employment is a volume item: its volumes stand in for the section's nominal values.
  EXPECT_EQ(grid->Text(3, 2), Shown("2", SeriesTypeVolume, DisplayTypeAbs, FrequencyYear, "2011"));
  EXPECT_NE(grid->Text(3, 2), QStringLiteral("NA"));
  // Imports: the caption alone, no link, no values.
  EXPECT_EQ(grid->Text(4, 0), Items->Records()->GetByID(QStringLiteral("4"))->Caption());
  EXPECT_EQ(grid->CellAgent(4, 0), nullptr);
  EXPECT_EQ(RowTexts(grid, 4, 1, 15), QStringList(15, QString()));
  const QHeaderView* names = grid->verticalHeader();
  EXPECT_EQ(grid->GridModel()->headerData(1, Qt::Vertical, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::blue));
  EXPECT_EQ(grid->GridModel()->headerData(3, Qt::Vertical, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::black));
  EXPECT_EQ(names->width(), 180);

  // Export prices as indices; exports without shares: "NA" in every period.
  EXPECT_EQ(grid->Text(6, 3), Shown("3", SeriesTypePrice, DisplayTypeIndex, FrequencyYear, "2012"));
  EXPECT_EQ(RowTexts(grid, 8, 1, 15), QStringList(15, QStringLiteral("NA")));
  QTest::qWait(50);
  if (const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR"); !folder.isEmpty())
    window->grab().save(folder + QStringLiteral("/tablet_grid.png"));

  // A value changed in the item is what the grid shows.
  Cell(Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyYear), "2012").SetValue(200);
  EXPECT_EQ(grid->Text(2, 3), Number(200));
}

TEST_F(TTabletWindowTest, ANameOpensItsItemAndIsUnderlinedUnderTheMouse) {
  LoadMonthlyProject();
  TTabletAgent* tablet = MakeTablet();
  Frame(tablet, 2011, 2012, QStringLiteral("0"));
  AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, QStringLiteral("1,4"));
  auto* window = TWindowWorld::Open<TGUIFormTabletAgent>(tablet);
  window->resize(900, 500);
  window->show();
  QTest::qWait(20);
  TGUITabletGrid* grid = window->TabletGrid();
  ASSERT_TRUE(grid->isVisible());
  QWidget* names = grid->NameColumn();

  // Over a live item's name: underlined, the hand cursor; over the band and a caption-only row not.
  QTest::mouseMove(names, grid->NameRect(2).center());
  EXPECT_EQ(grid->GridModel()->HoveredRow(), 1);
  EXPECT_TRUE(
      grid->GridModel()->headerData(1, Qt::Vertical, Qt::FontRole).value<QFont>().underline());
  EXPECT_EQ(names->cursor().shape(), Qt::PointingHandCursor);
  for (const int row : {1, 3}) {
    QTest::mouseMove(names, grid->NameRect(row).center());
    EXPECT_EQ(grid->GridModel()->HoveredRow(), -1) << row;
    EXPECT_EQ(names->cursor().shape(), Qt::ArrowCursor) << row;
  }
  QTest::mouseMove(names, grid->NameRect(2).center());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(names, &leave);
  EXPECT_EQ(grid->GridModel()->HoveredRow(), -1);

  // A click on a caption-only row opens nothing; on the item's name its window.
  QTest::mouseClick(names, Qt::LeftButton, {}, grid->NameRect(3).center());
  EXPECT_EQ(Item("1")->GUI(), nullptr);
  QTest::mouseClick(names, Qt::LeftButton, {}, grid->NameRect(2).center());
  EXPECT_NE(qobject_cast<TGUIFormDataItem*>(Item("1")->GUI()), nullptr);
}

TEST_F(TTabletWindowTest, ATabletOfAThousandItemsOverThirtyYearsIsOneViewOverAModel) {
  QStringList ids;
  for (int i = 1; i <= 1000; ++i) {
    const QByteArray id = QByteArray::number(i);
    DefineItem(id.constData(), ("Item " + id).constData(), "1");
    ids << QString::fromLatin1(id);
  }
  TTabletAgent* tablet = MakeTablet();
  Frame(tablet, 1991, 2020, QStringLiteral("0,2,3"));
  AddSection(tablet, SeriesTypeNominal, DisplayTypeAbs, ids.join(QLatin1Char(',')));
  auto* window = TWindowWorld::Open<TGUIFormTabletAgent>(tablet);
  window->resize(1000, 600);
  window->show();
  Send(tablet, msgRunAgent);
  TGUITabletGrid* grid = window->TabletGrid();
  ASSERT_TRUE(grid->isVisible());
  EXPECT_EQ(grid->ColCount(), 1 + 30 * (1 + 4 + 12));
  EXPECT_EQ(grid->RowCount(), 1 + 1000 + 1);
  EXPECT_EQ(grid->Text(1001, 0), Items->Records()->GetByID(QStringLiteral("1000"))->Caption());
  // Cells are drawn from the model: no widget stands for a cell.
  EXPECT_LT(grid->findChildren<QWidget*>().size(), 40);
  grid->scrollTo(grid->GridModel()->index(999, 509));
  QTest::qWait(20);
  EXPECT_LT(grid->findChildren<QWidget*>().size(), 40);
}

} // namespace
