/*
 * Keeps one process-wide service registry and reads the time through its replaceable clock, else
 * the system's.
 */
#include "vqn_Services.h"

#include "all_Text.h"

#include <QDateTime>

TServices& Services() {
  static TServices services;
  return services;
}

TDateTime SystemNow() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

TDateTime Now() {
  if (const IClock* clock = Services().Clock) return clock->Now();
  return SystemNow();
}
