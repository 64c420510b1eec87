// The about window: the splash's progress reports and the modal about box.
#include "core/bus/vqn_MessageIDs.h"
#include "shell/vqn_GUIFormInfo.h"

#include <QDate>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <future>
#include <memory>

#include <gtest/gtest.h>

namespace {

void Report(TGUIFormInfo& AInfo, int AOption1, int AOption2, const QString& AText) {
  TAgentMessage message;
  message.ID = msgStatusText;
  message.Option1 = AOption1;
  message.Option2 = AOption2;
  message.Text1 = AText;
  AInfo.MessageHandler(message);
}

TEST(GUIFormInfo, ReportsSetTheMaximumAdvanceTheBarAndStopWhenFull) {
  QPointer<TGUIFormInfo> info = MakeGUIForm<TGUIFormInfo>();
  EXPECT_EQ(TGUIFormInfo::Instance(), info.data());
  EXPECT_FALSE(info->ProgressBar()->isVisibleTo(info));
  EXPECT_FALSE(info->ButtonOk()->isVisibleTo(info));
  // The project's version and the build's date.
  const QRegularExpressionMatch version =
      QRegularExpression(QStringLiteral("^Version ") +
                         QRegularExpression::escape(QStringLiteral(PEMLA_PROJECT_VERSION_TEXT)) +
                         QStringLiteral(", Built (\\d{4}-\\d{2}-\\d{2})$"))
          .match(info->LabelVersion()->text());
  ASSERT_TRUE(version.hasMatch()) << info->LabelVersion()->text().toStdString();
  const QDate built = QDate::fromString(version.captured(1), Qt::ISODate);
  EXPECT_TRUE(built.isValid());
  EXPECT_LE(built, QDate::currentDate().addDays(1));
  EXPECT_EQ(info->size(), QSize(402, 232));

  const struct {
    int Option1;
    int Option2;
    int Value;
    int Maximum;
  } cases[] = {
      {0, 24, 0, 24},
      {0, 0, 1, 24},
      {0, 0, 2, 24},
      {20, 0, 20, 24},
      {0, 0, 21, 24},
      {0, 0, 22, 24},
      {0, 0, 23, 24},
      {0, 0, 24, 24},
      {0, 0, 24, 24}, // beyond the maximum the bar
                      // stays full
      {1, 1, 1, 1},   // a critical error fills it
  };
  int step = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(step);
    const QString text = QStringLiteral("Step %1 ...").arg(step++);
    Report(*info, c.Option1, c.Option2, text);
    EXPECT_EQ(info->ProgressBar()->value(), c.Value);
    EXPECT_EQ(info->ProgressBar()->maximum(), c.Maximum);
    EXPECT_EQ(info->LabelAction()->text(), text);
    EXPECT_TRUE(info->ProgressBar()->isVisibleTo(info));
  }
  delete info.data();
  EXPECT_EQ(TGUIFormInfo::Instance(), nullptr);
}

// The splash's picture, painted ahead on a helper thread, is the one the window paints itself,
// pixel for pixel and in the same format; the next window, with nothing painted ahead, paints its
// own.
TEST(GUIFormInfo, PicturePaintedAheadIsThePictureTheWindowPaints) {
  const auto picture = [](TGUIFormInfo& AInfo) { return AInfo.LabelPicture()->pixmap().toImage(); };
  QImage own;
  {
    const std::unique_ptr<TGUIFormInfo> info(MakeGUIForm<TGUIFormInfo>());
    own = picture(*info);
  }
  ASSERT_EQ(own.size(), QSize(400, 185));
  // The title is drawn: white pixels where the gradient has none.
  int white = 0;
  for (int y = 14; y < 74; ++y)
    for (int x = 20; x < 200; ++x)
      white += own.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_GT(white, 100);

  std::promise<void> fonts;
  TGUIFormInfo::PaintPictureAhead(fonts.get_future().share());
  fonts.set_value();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::unique_ptr<TGUIFormInfo> info(MakeGUIForm<TGUIFormInfo>());
    const QImage shown = picture(*info);
    EXPECT_EQ(shown.format(), own.format());
    EXPECT_TRUE(shown == own);
  }
}

TEST(GUIFormInfo, AboutBoxShowsOkModallyOverItsOwnerAndReturnsWhenItIsClicked) {
  QWidget owner;
  owner.setGeometry(300, 200, 600, 400);
  owner.show();
  QPointer<TGUIFormInfo> info = MakeGUIForm<TGUIFormInfo>(&owner);
  bool okVisible = false;
  bool barVisible = true;
  bool modal = false;
  QPoint centre;
  QTimer::singleShot(0, info, [&] {
    okVisible = info->ButtonOk()->isVisible();
    barVisible = info->ProgressBar()->isVisible();
    modal = info->isModal();
    centre = info->frameGeometry().center();
    QTest::mouseClick(info->ButtonOk(), Qt::LeftButton);
  });
  info->ShowModal();
  EXPECT_TRUE(okVisible);
  EXPECT_FALSE(barVisible);
  EXPECT_TRUE(modal);
  EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->isVisible());
  delete info.data();
}

TEST(GUIFormInfo, AboutBoxClosesWithEnterAndEscape) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    QPointer<TGUIFormInfo> info = MakeGUIForm<TGUIFormInfo>();
    bool pressed = false;
    QTimer::singleShot(0, info, [&] {
      pressed = true;
      // The key goes where the user's focus is: the Ok button.
      QTest::keyClick(info->ButtonOk(), key);
    });
    info->ShowModal();
    EXPECT_TRUE(pressed);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isVisible());
    delete info.data();
  }
  // The splash takes no keys. Before its owner shows, it stands in the middle of the screen.
  QWidget owner;
  QPointer<TGUIFormInfo> splash = MakeGUIForm<TGUIFormInfo>(&owner);
  splash->show();
  QTest::keyClick(splash, Qt::Key_Escape);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_LE((splash->frameGeometry().center() -
             QGuiApplication::primaryScreen()->availableGeometry().center())
                .manhattanLength(),
            2);
  delete splash.data();
}

} // namespace
