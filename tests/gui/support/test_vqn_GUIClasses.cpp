/*
 * Covers the link panels, the radio group and the line edit with real widgets and simulated input.
 * The link tests follow one rule: activity decides colour, cursor, underline and whether a click
 * is signalled, and the file, folder and agent panels derive that activity from their target. The
 * layout tests work out the expected widths from font metrics and size hints, so they hold for
 * whatever font the platform supplies. Where a resize matters, events are processed before the
 * result is read.
 */
#include "AgentWindowFixture.h"

#include "gui/support/vqn_GUIClasses.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>

#include <string>

#include <gtest/gtest.h>

namespace {

QColor TextColor(const QLabel* ALabel) {
  return ALabel->palette().color(QPalette::WindowText);
}

class HyperlinkPanelTest : public TPemlaTest {
protected:
  // Returns the path of a one-byte file under HomePath(). The QFile closes when it goes out of
  // scope, so the file is complete on disk for the caller. EXPECT_TRUE is used because
  // GoogleTest's ASSERT macros cannot stand in a function that returns a value.
  QString MakeFile(const QString& AName) {
    const QString path = HomePath() + QLatin1Char('/') + AName;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return path;
  }
};

TEST_F(HyperlinkPanelTest, OnlyAnActiveLinkSignalsClicksAndTakesItsColour) {
  THyperlinkPanel panel;
  panel.SetText(Q("Status"));
  QSignalSpy clicks(&panel, &THyperlinkPanel::clicked);
  EXPECT_FALSE(panel.Active());
  QTest::mouseClick(panel.TextLabel(), Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 0);

  panel.SetActive(true);
  EXPECT_EQ(TextColor(panel.TextLabel()), QColor(Qt::blue));
  EXPECT_EQ(TextColor(panel.PointsLabel()), QColor(Qt::blue));
  EXPECT_EQ(panel.TextLabel()->cursor().shape(), Qt::PointingHandCursor);
  // The text and the dots are separate labels, and each must pass its click on, which gives two
  // signals.
  QTest::mouseClick(panel.TextLabel(), Qt::LeftButton);
  QTest::mouseClick(panel.PointsLabel(), Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 2);

  panel.SetActiveColor(QColor(Qt::red));
  EXPECT_EQ(TextColor(panel.TextLabel()), QColor(Qt::red));
  // The hover handlers are called directly, so the result does not depend on where the real
  // pointer is.
  panel.LinkMouseEnter();
  EXPECT_TRUE(panel.TextLabel()->font().underline());
  EXPECT_TRUE(panel.PointsLabel()->font().underline());
  panel.LinkMouseLeave();
  EXPECT_FALSE(panel.TextLabel()->font().underline());

  panel.SetActive(false);
  // The labels differ when inactive: the text turns gray but the dots go back to black.
  EXPECT_EQ(TextColor(panel.TextLabel()), QColor(Qt::gray));
  EXPECT_EQ(TextColor(panel.PointsLabel()), QColor(Qt::black));
  EXPECT_NE(panel.TextLabel()->cursor().shape(), Qt::PointingHandCursor);
  // A colour set while inactive waits for the next activation.
  panel.SetActiveColor(QColor(Qt::green));
  EXPECT_EQ(TextColor(panel.TextLabel()), QColor(Qt::gray));
  panel.LinkMouseEnter();
  EXPECT_FALSE(panel.TextLabel()->font().underline());
  panel.SetActive(true);
  EXPECT_EQ(TextColor(panel.TextLabel()), QColor(Qt::green));
}

TEST_F(HyperlinkPanelTest, DotsShowOnlyWhenTheLinkDoesNotFitAndCaptionCountsWhileShown) {
  THyperlinkPanel panel;
  panel.SetText(Q("A rather long status text"));
  panel.SetCaptionText(Q("Status:"));
  EXPECT_FALSE(panel.CaptionLabel()->isHidden());
  const int textWidth = QFontMetrics(panel.TextLabel()->font()).horizontalAdvance(panel.Text());
  const int captionWidth =
      QFontMetrics(panel.CaptionLabel()->font()).horizontalAdvance(Q("Status:"));
  EXPECT_EQ(panel.FullWidth(), textWidth + captionWidth + 2 * THyperlinkPanel::BorderWidth);

  panel.resize(panel.FullWidth() + 20, 23);
  panel.show();
  EXPECT_TRUE(panel.PointsLabel()->isHidden());
  // Five pixels short of text, caption and both borders, so the dots must appear.
  panel.resize(panel.FullWidth() - 5, 23);
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel.PointsLabel()->isHidden());

  // Without caption the same width fits again.
  panel.SetCaptionText(QString());
  // The panel keeps its width of text + caption + borders - 5. Without the caption only text +
  // borders is needed, which fits as long as the caption was at least 5 pixels wide. No events are
  // processed here, so the dots cannot wait for the event loop to be updated.
  EXPECT_TRUE(panel.CaptionLabel()->isHidden());
  EXPECT_EQ(panel.FullWidth(), textWidth + 2 * THyperlinkPanel::BorderWidth);
  EXPECT_TRUE(panel.PointsLabel()->isHidden());
}

TEST_F(HyperlinkPanelTest, FullWidthFollowsTextAndFontChangesAndDotsShowExactlyWhenItDoesNotFit) {
  // A child, so that no window's least size holds the panel wider than asked.
  QWidget host;
  host.resize(800, 60);
  auto* panel = new THyperlinkPanel(&host);
  host.show();
  const QFont base = panel->font();
  struct TCase {
    const char* Text;
    const char* Caption;
    // Added to the point size the panel started with, not to that of the previous case, so the two
    // cases with 8 use the same size.
    int PointSizeStep;
  };
  // One panel goes through the cases in turn: each width follows the latest text and fonts,
  // also where only the font or only the text changes since the last width.
  const TCase cases[] = {
      {"Short", "", 0},       {"A much longer status text than the others", "", 0},
      {"Short", "", 0},       {"Short", "", 8},
      {"Short", "User:", 8},  {"Short", "User:", 0},
      {"Server", "User:", 0}, {"Server", "", -2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + c.Caption + " / " + std::to_string(c.PointSizeStep));
    QFont font = base;
    font.setPointSize(base.pointSize() + c.PointSizeStep);
    panel->setFont(font);
    panel->SetText(Q(c.Text));
    panel->SetCaptionText(Q(c.Caption));
    // Measured with each label's own font, since the sum must follow what the labels really draw
    // with. An empty caption adds 0.
    const int full = QFontMetrics(panel->TextLabel()->font()).horizontalAdvance(Q(c.Text)) +
                     QFontMetrics(panel->CaptionLabel()->font()).horizontalAdvance(Q(c.Caption)) +
                     2 * THyperlinkPanel::BorderWidth;
    EXPECT_EQ(panel->FullWidth(), full);
    // Tests the exact limit: with a full width of 100, the dots are hidden at 101 and 100, shown
    // at 99, and hidden again on the way back to 100.
    for (const int delta : {1, 0, -1, 0}) {
      panel->resize(full + delta, 23);
      QCoreApplication::processEvents();
      EXPECT_EQ(panel->PointsLabel()->isHidden(), delta >= 0) << "width " << full + delta;
    }
  }
}

TEST_F(HyperlinkPanelTest, FileAndFolderLinksAreActiveExactlyWhileTheirTargetExists) {
  const QString file = MakeFile(Q("data.xlsx"));
  const QString missing = HomePath() + Q("/missing.xlsx");
  const QString folder = HomePath();
  const QString noFolder = HomePath() + Q("/gone");

  TFileHyperlinkPanel fileLink;
  QSignalSpy clicks(&fileLink, &THyperlinkPanel::clicked);
  fileLink.SetFileName(missing);
  EXPECT_FALSE(fileLink.Active());
  EXPECT_EQ(fileLink.TextLabel()->text(), missing);
  EXPECT_EQ(TextColor(fileLink.TextLabel()), QColor(Qt::gray));
  QTest::mouseClick(fileLink.TextLabel(), Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 0);
  // The name is shown, not kept as the text: the next name shows as well.
  EXPECT_TRUE(fileLink.Text().isEmpty());
  fileLink.SetFileName(file);
  EXPECT_TRUE(fileLink.Active());
  EXPECT_EQ(fileLink.TextLabel()->text(), file);
  QTest::mouseClick(fileLink.TextLabel(), Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  // A text of its own stays; a folder is no file.
  fileLink.SetText(Q("Load file"));
  // The path exists, yet the link goes inactive, because a file link accepts only a file. The
  // folder link below refuses a file in the same way.
  fileLink.SetFileName(folder);
  EXPECT_FALSE(fileLink.Active());
  EXPECT_EQ(fileLink.TextLabel()->text(), Q("Load file"));

  TFolderHyperlinkPanel folderLink;
  folderLink.SetFolder(noFolder);
  EXPECT_FALSE(folderLink.Active());
  EXPECT_EQ(folderLink.TextLabel()->text(), noFolder);
  folderLink.SetFolder(folder);
  EXPECT_TRUE(folderLink.Active());
  EXPECT_EQ(folderLink.TextLabel()->text(), folder);
  folderLink.SetFolder(file);
  EXPECT_FALSE(folderLink.Active());
}

class AgentHyperlinkPanelTest : public TAgentWindowFixture {};

TEST_F(AgentHyperlinkPanelTest, TheFirstAgentNamesTheLinkAndAClickOpensItsWindow) {
  TAgentHyperlinkPanel link;
  link.SetAgent(nullptr);
  EXPECT_FALSE(link.Active());
  // With no agent set, a click must simply return.
  link.LinkClick();

  auto* first = Make<TEditAgent>({.IntraClassName = Q("GDP")});
  auto* second = Make<TEditAgent>({.IntraClassName = Q("CPI")});
  first->Finalize();
  second->Finalize();
  link.SetAgent(first);
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.Text(), first->Name());
  // The link now has a text, so the second agent does not rename it: it still reads as the first
  // agent's name while Agent() is the second.
  link.SetAgent(second);
  EXPECT_EQ(link.Text(), first->Name());
  EXPECT_EQ(link.Agent(), second);

  // No window exists before the click, so the one found afterwards was made by it. The first agent
  // must stay without one, which shows that the click follows Agent() and not the text.
  EXPECT_EQ(second->GUI(), nullptr);
  QTest::mouseClick(link.TextLabel(), Qt::LeftButton);
  ASSERT_NE(second->GUI(), nullptr);
  EXPECT_TRUE(qobject_cast<QWidget*>(second->GUI())->isVisible());
  EXPECT_EQ(first->GUI(), nullptr);

  // Nil makes it inactive again; a click does nothing.
  link.SetAgent(nullptr);
  EXPECT_FALSE(link.Active());
  link.LinkClick();
}

TEST(RadioGroupTest, ButtonsStandInOneRowWhereItFitsAndWrapIntoMoreRowsWhereItDoesNot) {
  QWidget window;
  auto* group = new TRadioGroup(&window);
  QFont large = group->font();
  large.setPointSize(40);
  group->setFont(large);
  for (const char* caption : {"Year", "Half-Year", "Quarter", "Month"})
    group->AddButton(Q(caption), Q(caption));
  ASSERT_EQ(group->Buttons().size(), 4);
  int widths = 0;
  int widest = 0;
  for (const QRadioButton* button : group->Buttons()) {
    widths += button->sizeHint().width();
    widest = std::max(widest, button->sizeHint().width());
  }
  const int frame = 2 * group->frameWidth();
  // Four buttons have 3 gaps of 4 between them and a margin of 4 at either end. With button widths
  // 100, 180, 150 and 130 and a frame of 2 this gives 560 + 12 + 8 + 2 = 582.
  const int row = widths + 3 * 4 + 2 * 4 + frame;
  const int height = group->Buttons().first()->sizeHint().height();
  // One row is as wide as the buttons side by side; the group can shrink to its widest button.
  EXPECT_EQ(group->sizeHint().width(), row);
  EXPECT_EQ(group->minimumSizeHint().width(), widest + 2 * 4 + frame);
  window.resize(row + 100, 4 * height + 100);
  window.show();
  const struct {
    int Width;
    // One pixel less than a full row pushes a button into a second row. At the least width no two
    // neighbours fit side by side, so each of the four gets its own row.
    int Rows;
  } cases[] = {{row, 1}, {row - 1, 2}, {widest + 2 * 4 + frame, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    // Only the gaps between rows and the frame are added; unlike the width, the height has no
    // outer margin of 4. Two rows take 2 * height + 4 + frame.
    const int rowsHeight = c.Rows * height + (c.Rows - 1) * 4 + frame;
    EXPECT_EQ(group->heightForWidth(c.Width), rowsHeight);
    group->setGeometry(0, 0, c.Width, rowsHeight);
    QCoreApplication::processEvents();
    // Buttons in one row share their top, so the number of distinct tops is the number of rows.
    QSet<int> tops;
    for (const QRadioButton* button : group->Buttons()) {
      EXPECT_TRUE(group->contentsRect().contains(button->geometry()));
      tops << button->y();
    }
    EXPECT_EQ(tops.size(), c.Rows);
  }
}

TEST(VQNEditTest, EnterRunsOnExecuteAndNeverReachesTheBox) {
  TVQNEdit edit;
  int executed = 0;
  QSignalSpy returns(&edit, &QLineEdit::returnPressed);
  QTest::keyClicks(&edit, Q("gdp"));
  // Without a handler both Enter keys are still swallowed: the text stays and returnPressed is not
  // emitted.
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClick(&edit, Qt::Key_Enter);
  EXPECT_EQ(edit.text(), Q("gdp"));
  EXPECT_EQ(returns.count(), 0);
  // Set only after the two presses above, so a count of 1 also shows that earlier presses are not
  // made up for.
  edit.SetOnExecute([&] { ++executed; });
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClicks(&edit, Q("x"));
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(edit.text(), Q("gdpx"));
  EXPECT_EQ(returns.count(), 0);
}

} // namespace
