// Wheel steps sent to a grid's views, with what its scroll bars made of them.
#pragma once

#include "gui/grids/vqn_GUIGrid.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

// Counts the wheel events that reach the watched objects.
class TWheelDeliveries : public QObject {
public:
  int Count{0};

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Wheel) ++Count;
    return QObject::eventFilter(AWatched, AEvent);
  }
};

struct TGridWheel {
  int Moved{0};      // change of the scroll bar of the wheel's orientation
  int Deliveries{0}; // wheel events the grid's scroll bars received
};

// One notch of the wheel in the scroll bar's units: the desktop's lines per notch.
inline int GridWheelStep(const QScrollBar* ABar) {
  return QApplication::wheelScrollLines() * ABar->singleStep();
}

// Turns the wheel ANotches notches (negative: down or right) at APos of AOver, one of the grid's
// views' viewports; a grid that handled it once has passed it to one scroll bar once.
inline TGridWheel SendGridWheel(TGrid* AGrid, QWidget* AOver, const QPoint& APos,
                                Qt::Orientation AOrientation, int ANotches) {
  QScrollBar* bar =
      AOrientation == Qt::Vertical ? AGrid->verticalScrollBar() : AGrid->horizontalScrollBar();
  TWheelDeliveries deliveries;
  AGrid->verticalScrollBar()->installEventFilter(&deliveries);
  AGrid->horizontalScrollBar()->installEventFilter(&deliveries);
  const int before = bar->value();
  const QPoint delta =
      AOrientation == Qt::Vertical ? QPoint(0, 120 * ANotches) : QPoint(120 * ANotches, 0);
  QWheelEvent wheel(QPointF(APos), AOver->mapToGlobal(QPointF(APos)), QPoint(), delta, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(AOver, &wheel);
  AGrid->verticalScrollBar()->removeEventFilter(&deliveries);
  AGrid->horizontalScrollBar()->removeEventFilter(&deliveries);
  return {bar->value() - before, deliveries.Count};
}

// At either end of the scroll bar of the orientation, a notch towards the end moves nothing and
// one away from it moves one step (or what is left); each reaches a scroll bar exactly once.
inline void ExpectOneWheelStepFromEitherEnd(TGrid* AGrid, QWidget* AOver, const QPoint& APos,
                                            Qt::Orientation AOrientation) {
  SCOPED_TRACE(AOrientation == Qt::Vertical ? "vertical" : "horizontal");
  QScrollBar* bar =
      AOrientation == Qt::Vertical ? AGrid->verticalScrollBar() : AGrid->horizontalScrollBar();
  const int step = std::min(GridWheelStep(bar), bar->maximum() - bar->minimum());
  for (const bool atEnd : {false, true}) {
    SCOPED_TRACE(atEnd ? "at the end" : "at the start");
    bar->setValue(atEnd ? bar->maximum() : bar->minimum());
    const TGridWheel towards = SendGridWheel(AGrid, AOver, APos, AOrientation, atEnd ? -1 : 1);
    EXPECT_EQ(towards.Moved, 0);
    EXPECT_EQ(towards.Deliveries, 1);
    const TGridWheel away = SendGridWheel(AGrid, AOver, APos, AOrientation, atEnd ? 1 : -1);
    EXPECT_EQ(away.Moved, atEnd ? -step : step);
    EXPECT_EQ(away.Deliveries, 1);
  }
}
