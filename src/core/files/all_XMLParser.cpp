/*
 * Builds lines of tagged text, finds entries in them by plain substring search and moves the lines
 * to and from the first column of a worksheet. Lookup goes in two steps: IndexOfTaggedEntry finds
 * the first line holding one tag and value, and LineEntry cuts another tag's text out of that
 * line.
 */
#include "core/files/all_XMLParser.h"

#include "core/files/vqn_Workbook.h"

#include <QVarLengthArray>

#include <algorithm>

QString TXMLParser::StartTag(const QString& ATag) {
  return QLatin1Char('<') + ATag + QLatin1Char('>');
}

QString TXMLParser::EndTag(const QString& ATag) {
  return QLatin1String("</") + ATag + QLatin1Char('>');
}

QString TXMLParser::TaggedEntry(const QString& ATag, const QString& AEntry,
                                bool AIgnoreEmptyEntry) {
  if (AEntry.isEmpty() && AIgnoreEmptyEntry) return {};
  // "<tag>entry</tag>" made in one piece: a save writes thousands of settings lines of a few each.
  const qsizetype tag = ATag.size();
  // The 5 is for the brackets and the slash: a tag of 1 character and an entry of 1 give 2 + 1 + 5
  // = 8. The text starts uninitialized, so the writes below must fill it exactly.
  QString text(2 * tag + AEntry.size() + 5, Qt::Uninitialized);
  QChar* out = text.data();
  *out++ = QLatin1Char('<');
  out = std::copy_n(ATag.constData(), tag, out);
  *out++ = QLatin1Char('>');
  out = std::copy_n(AEntry.constData(), AEntry.size(), out);
  *out++ = QLatin1Char('<');
  *out++ = QLatin1Char('/');
  out = std::copy_n(ATag.constData(), tag, out);
  *out = QLatin1Char('>');
  return text;
}

QString TXMLParser::LineEntry(const QString& ALine, const QString& ATag) {
  // The settings' lines are read by the thousand at start-up: both tags are put together on the
  // stack, "<tag>" followed by "</tag>", instead of as texts of their own.
  const qsizetype size = ATag.size();
  QVarLengthArray<QChar, 64> tags(2 * size + 5);
  QChar* startTag = tags.data();
  // For the tag "ab" the start tag fills places 0 to 3 and the end tag places 4 to 8, which makes
  // 2 * 2 + 5 = 9.
  QChar* endTag = startTag + size + 2;
  startTag[0] = QLatin1Char('<');
  std::copy_n(ATag.constData(), size, startTag + 1);
  startTag[size + 1] = QLatin1Char('>');
  endTag[0] = QLatin1Char('<');
  endTag[1] = QLatin1Char('/');
  std::copy_n(ATag.constData(), size, endTag + 2);
  endTag[size + 2] = QLatin1Char('>');
  const qsizetype start = ALine.indexOf(QStringView(startTag, size + 2));
  // Searched from the start of the line, so it can lie ahead of the start tag; the check below
  // catches that.
  const qsizetype end = ALine.indexOf(QStringView(endTag, size + 3));
  if (start < 0 || end < 0) return {};
  const qsizetype textStart = start + size + 2;
  if (end < textStart) return {};
  return ALine.mid(textStart, end - textStart);
}

QString TXMLParser::EntryByTaggedEntry(const QString& ASearchTag, const QString& ASearchEntry,
                                       const QString& ATag) const {
  const qsizetype index = IndexOfTaggedEntry(ASearchTag, ASearchEntry);
  return index < 0 ? QString() : LineEntry(Strings(index), ATag);
}

qsizetype TXMLParser::IndexOfTaggedEntry(const QString& ASearchTag,
                                         const QString& ASearchEntry) const {
  // With false an empty value is searched as an empty pair of tags; an empty text would be found
  // in any line.
  const QString entry = TaggedEntry(ASearchTag, ASearchEntry, false);
  for (qsizetype i = 0; i < Count(); ++i)
    if (Strings(i).contains(entry)) return i;
  return -1;
}

void TXMLParser::LoadFromSheet(const TWorksheet* ASheet) {
  // A null sheet leaves the present lines as they are.
  if (!ASheet) return;
  Clear();
  const int lastRow = ASheet->LastRow();
  for (int row = 0; row <= lastRow; ++row)
    Add(ASheet->AsText(0, row));
}

void TXMLParser::SaveToSheet(TWorksheet* ASheet) const {
  if (!ASheet) return;
  // Cleared first, so that rows beyond the new line count do not keep old text.
  ASheet->ClearCells();
  for (qsizetype i = 0; i < Count(); ++i)
    ASheet->SetText(0, int(i), Strings(i));
}
