/*
 * Checks how FilterDropZoneEvent treats the events of a window. RunDropZone passes one event
 * through it with two callbacks, one that judges the data and one that records a drop, and returns
 * what came of it. Drag and drop events are eaten whether or not the data fits, but they are
 * accepted only if it does.
 */
#include "gui/forms/vqn_GUIDropZone.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Runs an event through the filter with a drop zone that takes texts saying "item".
struct TDropZoneRun {
  bool Eaten{false};
  bool Accepted{false};
  QStringList Dropped;
};

TDropZoneRun RunDropZone(QEvent& AEvent) {
  TDropZoneRun run;
  // An event can start out accepted, so the flag is cleared first; if it is set afterwards, the
  // filter did it.
  AEvent.setAccepted(false);
  run.Eaten = FilterDropZoneEvent(
      &AEvent,
      [](const QMimeData* AData) { return AData && AData->text() == QLatin1String("item"); },
      [&run](const QMimeData* AData) { run.Dropped << AData->text(); });
  run.Accepted = AEvent.isAccepted();
  return run;
}

TEST(GUIDropZoneTest, DragsAndDropsAreTakenOnlyForDataTheZoneCanTake) {
  for (const char* text : {"item", "other"}) {
    SCOPED_TRACE(text);
    const bool takes = QLatin1String(text) == QLatin1String("item");
    QMimeData data;
    data.setText(QLatin1String(text));
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Entering and moving only ask whether the data would be taken, so nothing is dropped yet,
    // even for "item".
    for (QEvent* event : {static_cast<QEvent*>(&enter), static_cast<QEvent*>(&move)}) {
      const TDropZoneRun run = RunDropZone(*event);
      EXPECT_TRUE(run.Eaten);
      EXPECT_EQ(run.Accepted, takes);
      EXPECT_TRUE(run.Dropped.isEmpty());
    }
    const TDropZoneRun run = RunDropZone(drop);
    EXPECT_TRUE(run.Eaten);
    EXPECT_EQ(run.Accepted, takes);
    EXPECT_EQ(run.Dropped, takes ? QStringList{QStringLiteral("item")} : QStringList{});
  }
}

TEST(GUIDropZoneTest, OtherEventsAreLeftToTheWindow) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  const TDropZoneRun run = RunDropZone(press);
  EXPECT_FALSE(run.Eaten);
  EXPECT_TRUE(run.Dropped.isEmpty());
}

} // namespace
