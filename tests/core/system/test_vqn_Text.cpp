/*
 * Checks how a text parser replaces {%name%} placeholders: names are registered with Add, and a
 * handler supplies the text for each.
 */
#include "core/system/vqn_Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextParser, FillsEveryOccurrenceIgnoringCase) {
  TTextParser parser;
  parser.Add(QStringLiteral("name"));
  parser.Add(QStringLiteral("year"));
  int calls = 0;
  parser.OnConvertPlaceholder = [&calls](const QString& AName) {
    ++calls;
    return AName == QLatin1String("name") ? QStringLiteral("GDP") : QStringLiteral("2024");
  };
  // The handler runs once per occurrence, hence three calls. It compares with lower-case "name",
  // so it receives the name as registered, not as written.
  EXPECT_EQ(parser.Convert(QStringLiteral("{%NAME%} in {%year%}, {%Name%}")),
            QStringLiteral("GDP in 2024, GDP"));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(parser.Convert(QStringLiteral("{%other%}")), QStringLiteral("{%other%}"));
}

TEST(TextParser, WithoutHandlerTextIsUnchanged) {
  TTextParser parser;
  parser.Add(QStringLiteral("x"));
  EXPECT_EQ(parser.Convert(QStringLiteral("{%x%}")), QStringLiteral("{%x%}"));
}

TEST(TextParser, SelfReferencingReplacementStops) {
  TTextParser parser;
  parser.Add(QStringLiteral("x"));
  // The replacement is not searched again, or this would never end.
  parser.OnConvertPlaceholder = [](const QString&) { return QStringLiteral("{%x%}"); };
  EXPECT_EQ(parser.Convert(QStringLiteral("{%x%}")), QStringLiteral("{%x%}"));
}

} // namespace
