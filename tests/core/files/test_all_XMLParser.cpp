/*
 * Checks a small parser for lines made of flat tag pairs, such as "<sn>A</sn><sv>1</sv>". Static
 * functions build a tagged entry and cut the text out of one again. A parser object holds many
 * such lines, finds one by a complete tagged entry, and exchanges them with the first column of a
 * worksheet, one line per row.
 */
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/files/all_XMLParser.h"
#include "core/files/vqn_Workbook.h"

namespace {

TEST(XMLParser, TaggedEntries) {
  EXPECT_EQ(TXMLParser::StartTag(QStringLiteral("sn")), QStringLiteral("<sn>"));
  EXPECT_EQ(TXMLParser::EndTag(QStringLiteral("sn")), QStringLiteral("</sn>"));
  EXPECT_EQ(TXMLParser::TaggedEntry(QStringLiteral("sv"), QStringLiteral("a b"), true),
            QStringLiteral("<sv>a b</sv>"));
  EXPECT_EQ(TXMLParser::TaggedEntry(QStringLiteral("sv"), QString(), false),
            QStringLiteral("<sv></sv>"));
  // The last argument decides about empty entries: with true they vanish completely, with false
  // the bare pair of tags is written.
  EXPECT_EQ(TXMLParser::TaggedEntry(QStringLiteral("sid"), QString(), true), QString());
  // Characters of two and three UTF-8 bytes, which have to survive building and cutting unchanged.
  const QString entry = QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC 12");
  const QString line = TXMLParser::TaggedEntry(QStringLiteral("Header"), entry, true);
  EXPECT_EQ(line, QStringLiteral("<Header>") + entry + QStringLiteral("</Header>"));
  EXPECT_EQ(TXMLParser::LineEntry(line, QStringLiteral("Header")), entry);
}

TEST(XMLParser, LineEntryTakesTheTextBetweenTheFirstTags) {
  struct TCase {
    const char* Line;
    const char* Tag;
    const char* Expected;
  };
  // A missing or misplaced tag gives the same empty string as an empty entry, so a caller cannot
  // tell the two apart from the result.
  const TCase cases[] = {
      {"<sn>Start Year</sn><si>0</si><sv>1991</sv>", "sv", "1991"},
      {"<sn>Start Year</sn><si>0</si><sv>1991</sv>", "si", "0"},
      {"<sn>A</sn><sv></sv>", "sv", ""},
      {"<sn>A</sn><sv>1", "sv", ""},          // end tag missing
      {"<sn>A</sn>1</sv>", "sv", ""},         // start tag missing
      {"</sv>", "sv", ""},                    // only the end tag
      {"</sv><sv>x", "sv", ""},               // end tag before the start tag
      {"<sv>a</sv><sv>b</sv>", "sv", "a"},    // first occurrences
      {"<sv>a<sv>b</sv>", "sv", "a<sv>b"},    // no nesting
      {"<sid>12</sid><si>3</si>", "si", "3"}, // "<sid>" is no "<si>"
      {"<SV>a</SV>", "sv", ""},               // tags are case-sensitive
      {"<sv> a , \"b\" </sv>", "sv", " a , \"b\" "},
      {"<>x</>", "", "x"}, // an empty tag is still a pair of tags
      {"<a-tag-longer-than-the-room-kept-for-it-on-the-stack>v</"
       "a-tag-longer-than-the-room-kept-for-it-on-the-stack>",
       "a-tag-longer-than-the-room-kept-for-it-on-the-stack", "v"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(TXMLParser::LineEntry(QString::fromUtf8(c.Line), QString::fromUtf8(c.Tag)),
              QString::fromUtf8(c.Expected));
  }
}

TEST(XMLParser, FindsLinesByWholeTaggedEntries) {
  TXMLParser parser;
  // Stands first on purpose. A search for the beginning "<sn>Start Year" alone would stop here at
  // index 0, but the end tag belongs to the match and the answer is 1.
  parser.Add(QStringLiteral("<sn>Start Year Offset</sn><si>0</si><sv>4</sv>"));
  parser.Add(QStringLiteral("<sn>Start Year</sn><si>0</si><sv>1991</sv>"));
  // Matches the same name again. The lookup below still gives "1991", because the first matching
  // line wins.
  parser.Add(QStringLiteral("<sn>Start Year</sn><si>1</si><sv>1992</sv>"));
  EXPECT_EQ(parser.IndexOfTaggedEntry(QStringLiteral("sn"), QStringLiteral("Start Year")), 1);
  EXPECT_EQ(parser.EntryByTaggedEntry(QStringLiteral("sn"), QStringLiteral("Start Year"),
                                      QStringLiteral("sv")),
            QStringLiteral("1991"));
  // A name that only begins a longer name is not found.
  EXPECT_EQ(parser.IndexOfTaggedEntry(QStringLiteral("sn"), QStringLiteral("Start")), -1);
  // A name that is not found gives an empty string.
  EXPECT_EQ(parser.EntryByTaggedEntry(QStringLiteral("sn"), QStringLiteral("Start"),
                                      QStringLiteral("sv")),
            QString());
}

TEST(XMLParser, SheetRoundTripKeepsGapsAsEmptyLines) {
  TWorksheet sheet(QStringLiteral("Registry"));
  sheet.SetText(0, 0, QStringLiteral("<sn>A</sn>"));
  // Cells are given as column, then row. This one makes row 1 exist while its first cell stays
  // empty, which must become an empty line so that later lines keep their row.
  sheet.SetText(1, 1, QStringLiteral("only the first cell counts"));
  sheet.SetText(0, 2, QStringLiteral("<sn>B</sn>"));
  TXMLParser parser;
  // Must be gone after loading: the sheet replaces the lines and does not add to them.
  parser.Add(QStringLiteral("old"));
  parser.LoadFromSheet(&sheet);
  EXPECT_EQ(parser.ToStringList(),
            (QStringList{QStringLiteral("<sn>A</sn>"), QString(), QStringLiteral("<sn>B</sn>")}));

  TWorksheet target(QStringLiteral("Target"));
  // This cell and the next lie outside the three rows and the one column being saved. The last row
  // of 2 and last column of 0 checked below show that saving clears the sheet first.
  target.SetText(0, 7, QStringLiteral("stale"));
  target.SetText(3, 0, QStringLiteral("stale too"));
  parser.SaveToSheet(&target);
  EXPECT_EQ(target.LastRow(), 2);
  EXPECT_EQ(target.LastCol(), 0);
  EXPECT_EQ(target.AsText(0, 2), QStringLiteral("<sn>B</sn>"));

  // Without a sheet nothing happens. In particular the three lines are not cleared as they would
  // be by a real load.
  parser.LoadFromSheet(nullptr); // nothing
  parser.SaveToSheet(nullptr);
  EXPECT_EQ(parser.Count(), 3);
}

} // namespace
