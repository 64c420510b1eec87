/*
 * Answers drag and drop events for a window's event filter, asking ACanDrop again on the drop
 * itself before ADrop gets the data.
 */
#include "gui/forms/vqn_GUIDropZone.h"

#include <QDragMoveEvent>
#include <QDropEvent>

bool FilterDropZoneEvent(QEvent* AEvent, const std::function<bool(const QMimeData*)>& ACanDrop,
                         const std::function<void(const QMimeData*)>& ADrop) {
  switch (AEvent->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
    auto* event = static_cast<QDragMoveEvent*>(AEvent);
    if (ACanDrop(event->mimeData()))
      event->acceptProposedAction();
    else
      event->ignore();
    return true;
  }
  case QEvent::Drop: {
    auto* event = static_cast<QDropEvent*>(AEvent);
    if (!ACanDrop(event->mimeData())) {
      event->ignore();
      return true;
    }
    event->acceptProposedAction();
    ADrop(event->mimeData());
    return true;
  }
  default:
    return false;
  }
}
