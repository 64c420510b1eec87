// The answer of a window's event filter to drags and drops on one of its drop zones.
#pragma once

#include <functional>

class QEvent;
class QMimeData;

// A drag that enters or moves over the zone is accepted when ACanDrop holds for its data and
// ignored otherwise; a drop is accepted and handed to ADrop when ACanDrop holds, else ignored.
// True for these events, which the filter then eats; false for any other event.
bool FilterDropZoneEvent(QEvent* AEvent, const std::function<bool(const QMimeData*)>& ACanDrop,
                         const std::function<void(const QMimeData*)>& ADrop);
