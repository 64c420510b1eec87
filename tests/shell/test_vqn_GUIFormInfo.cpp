// The about window: the splash's progress reports and the modal about box.
#include "vqn_GUIFormInfo.h"
#include "vqn_MessageIDs.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
  EXPECT_TRUE(info->LabelVersion()->text().startsWith(QStringLiteral("Version 2013 Beta, Built ")));
  EXPECT_EQ(info->size(), QSize(402, 232));

  const struct {
    int Option1;
    int Option2;
    int Value;
    int Maximum;
  } cases[] = {
      {0, 24, 0, 24}, {0, 0, 1, 24},  {0, 0, 2, 24},  {20, 0, 20, 24}, {0, 0, 21, 24},
      {0, 0, 22, 24}, {0, 0, 23, 24}, {0, 0, 24, 24}, {0, 0, 24, 24}, // beyond the maximum the bar
                                                                      // stays full
      {1, 1, 1, 1},                                                   // a critical error fills it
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

TEST(GUIFormInfo, AboutBoxShowsOkModallyAndReturnsWhenItIsClicked) {
  QPointer<TGUIFormInfo> info = MakeGUIForm<TGUIFormInfo>();
  bool okVisible = false;
  bool barVisible = true;
  bool modal = false;
  QTimer::singleShot(0, info, [&] {
    okVisible = info->ButtonOk()->isVisible();
    barVisible = info->ProgressBar()->isVisible();
    modal = info->isModal();
    QTest::mouseClick(info->ButtonOk(), Qt::LeftButton);
  });
  info->ShowModal();
  EXPECT_TRUE(okVisible);
  EXPECT_FALSE(barVisible);
  EXPECT_TRUE(modal);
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
  // The splash takes no keys.
  QPointer<TGUIFormInfo> splash = MakeGUIForm<TGUIFormInfo>();
  splash->show();
  QTest::keyClick(splash, Qt::Key_Escape);
  EXPECT_TRUE(splash->isVisible());
  delete splash.data();
}

} // namespace
