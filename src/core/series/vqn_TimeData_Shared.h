// What the parts of the time data share: the settings read where no package or host gives any,
// and the sorted insert of the frequency, period and patch value lists.
#pragma once

#include <QString>

#include "core/series/vqn_TimeData.h"
#include "core/system/vqn_SafeLists.h"

namespace TimeDataParts {

inline const TTimeDataSettings DefaultSettings;

// Puts AText into a list kept in CompareStrings order, unless it is there; returns its position.
inline qsizetype InsertSorted(TSafeStringList& AList, const QString& AText,
                              TObject* AObject = nullptr) {
  qsizetype position = 0;
  while (position < AList.Count()) {
    const int order = AList.CompareStrings(AList.Strings(position), AText);
    if (order == 0) return position;
    if (order > 0) break;
    ++position;
  }
  AList.Insert(position, AText, AObject);
  return position;
}

} // namespace TimeDataParts
