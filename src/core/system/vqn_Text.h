// Fills placeholders "{%NAME%}" in a text.
#pragma once

#include "core/system/vqn_SafeLists.h"

#include <functional>

using TEventStringToString = std::function<QString(const QString& AString)>;

class TTextParser : public TSafeStringList {
public:
  TTextParser() = default;
  TEventStringToString OnConvertPlaceholder;
  QString Convert(const QString& AString) const;
  // Guard against a handler whose text holds its own placeholder.
  static constexpr int MaxReplacements = 100000;
};
