/*
 * Tests the read-only workbook window against a workbook saved to disk. The fixture writes a
 * two-sheet book into the test's home folder and loads it into a new window, so each test starts
 * from a freshly opened file. The tests then drive the window through ShowRange and its open
 * command, and read the result back from the display, from the desktop's URL handler or from the
 * pixels of a grabbed image.
 */
#include "TestUtils.h"

#include "core/files/vqn_Workbook.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/forms/vqn_GUIFormWorkbook.h"
#include "gui/grids/vqn_GUIGrid.h"
#include "gui/grids/vqn_GUIGridModel.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTabBar>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Takes the URLs the desktop is asked to open for files.
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  // The desktop service calls this by its name "Open", so renaming it or making it a plain method
  // would break the handler.
  void Open(const QUrl& AUrl) { Urls << AUrl; }
};

class WorkbookWindowTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // "Data": numbers in A1:C4; "Notes": a text in A2.
    TWorkbook book;
    TWorksheet* data = book.Sheet(0);
    data->SetName(Q("Data"));
    // C4, column 2 and row 3, gets 32 and is the last used cell; the range cases below count on
    // that corner.
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col)
        data->SetNumber(col, row, row * 10 + col);
    book.AddSheet(Q("Notes"))->SetText(0, 1, Q("revised"));
    File = HomePath() + Q("/book.xlsx");
    QString error;
    ASSERT_TRUE(book.SaveToFile(File, &error)) << error.toStdString();
    Window = MakeGUIForm<TGUIFormWorkbook>();
    Window->resize(640, 420);
    ASSERT_TRUE(Window->LoadFile(File, error)) << error.toStdString();
  }
  void TearDown() override {
    // The QPointer is null if the window has already gone, and deleting null does nothing.
    delete Window.data();
    TPemlaTest::TearDown();
  }
  TWorkbookDisplay* Display() const { return Window->FileView()->WorkbookDisplay(); }
  // Gives column, row, width and height counted from 0, or a null rectangle when nothing is
  // selected.
  QRect Selection() const {
    QRect area;
    return Display()->FirstSelectedArea(area) ? area : QRect();
  }

  QString File;
  QPointer<TGUIFormWorkbook> Window;
};

TEST_F(WorkbookWindowTest, ShowsTheNamedSheetWithTheRangeCutToTheUsedCells) {
  EXPECT_EQ(Window->windowTitle(), Q("book.xlsx (read-only)"));
  struct TCase {
    const char* Sheet;
    const char* Range;
    int SheetIndex;
    QRect Area;
  };
  // "$C$3:b2" has its corners swapped and reads as B2:C3, so (1, 1, 2, 2); "B3:Z99" is cut at C4,
  // which leaves two columns and two rows from (1, 2).
  const TCase cases[] = {
      {"data", "B2", 0, QRect(1, 1, 1, 1)},
      {"Data", "$C$3:b2", 0, QRect(1, 1, 2, 2)},
      {"Data", "B3:Z99", 0, QRect(1, 2, 2, 2)},
      // Beyond the used cells nothing is selected anew.
      {"Data", "E9", 0, QRect(1, 2, 2, 2)},
      {"Notes", "A2", 1, QRect(0, 1, 1, 1)},
      {"", "B2", 0, QRect(0, 0, 1, 1)},
  };
  // The order matters: all cases share one window, and "E9" expects the rectangle left by the case
  // before it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Sheet) + " " + c.Range);
    QString error;
    EXPECT_TRUE(Window->ShowRange(Q(c.Sheet), Q(c.Range), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(Display()->ActiveSheetIndex(), c.SheetIndex);
    EXPECT_EQ(Selection(), c.Area);
  }
  // "E9" is well formed and succeeds without a new selection; these texts are no range at all, so
  // the call fails and quotes them.
  for (const char* range : {"B2:", "A1:B2:C3", "1A", "B0", "Data!A1"}) {
    SCOPED_TRACE(range);
    QString error;
    EXPECT_FALSE(Window->ShowRange(Q("Data"), Q(range), error));
    EXPECT_EQ(error, Q("Unable to select range \"%1\".").arg(Q(range)));
  }
}

TEST_F(WorkbookWindowTest, TheCommandOpensTheFileInTheDesktopsProgram) {
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler(Q("file"), &catcher, "Open");
  Window->ActionOpenExternal()->trigger();
  // The handler is registered for the whole process, so it is removed before the local catcher
  // goes out of scope.
  QDesktopServices::unsetUrlHandler(Q("file"));
  EXPECT_EQ(catcher.Urls, QList<QUrl>{QUrl::fromLocalFile(File)});
  EXPECT_EQ(Window->ActionOpenExternal()->text(), Q("Open in Spreadsheet Program"));
}

TEST_F(WorkbookWindowTest, ScreenshotShowsTheSelectedRangeUnderTheCommandBar) {
  Window->show();
  QString error;
  ASSERT_TRUE(Window->ShowRange(Q("Data"), Q("B2:C3"), error));
  const QImage image = Window->grab().toImage();
  const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath(Q("workbook-window.png")));

  TGrid* grid = Display()->Grid();
  // Maps a cell to window coordinates, which are those of the grabbed image at a device pixel
  // ratio of 1.
  const auto cellPoint = [&](int ARow, int ACol) {
    const QRect cell = grid->visualRect(grid->Model()->index(ARow, ACol));
    // Left of the right-aligned numbers.
    return grid->viewport()->mapTo(Window.data(), QPoint(cell.left() + 3, cell.center().y()));
  };
  const QColor selected = image.pixelColor(cellPoint(1, 1));
  const QColor plain = image.pixelColor(cellPoint(3, 0));
  const QPalette palette = grid->palette();
  // Whether the shown window has become active depends on the platform, so either highlight colour
  // will do.
  EXPECT_TRUE(selected == palette.color(QPalette::Active, QPalette::Highlight) ||
              selected == palette.color(QPalette::Inactive, QPalette::Highlight))
      << selected.name().toStdString();
  EXPECT_EQ(image.pixelColor(cellPoint(2, 2)), selected);
  EXPECT_NE(plain, selected);
  // The command bar stands above the grid, the sheet tabs below it.
  const QToolBar* bar = Window->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_LT(bar->geometry().bottom(), grid->mapTo(Window.data(), QPoint(0, 0)).y());
  EXPECT_GT(Display()->SheetTabs()->mapTo(Window.data(), QPoint(0, 0)).y(), cellPoint(3, 0).y());
  EXPECT_EQ(Display()->SheetTabs()->count(), 2);
}

} // namespace

#include "test_vqn_GUIFormWorkbook.moc"
