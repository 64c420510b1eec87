// Lines of tagged text ("<tag>text</tag>" entries found by plain text search; no nesting,
// no attributes, no escaping).
#pragma once

#include "core/system/vqn_SafeLists.h"

#include <QString>

class TWorksheet;

class TXMLParser : public TSafeStringList {
public:
  TXMLParser() = default;

  static QString StartTag(const QString& ATag);
  static QString EndTag(const QString& ATag);
  // The empty text instead when the entry is empty and AIgnoreEmptyEntry is set.
  static QString TaggedEntry(const QString& ATag, const QString& AEntry, bool AIgnoreEmptyEntry);
  // The text between the first start tag and the first end tag of the line; empty when either
  // is missing or the end tag comes first.
  static QString LineEntry(const QString& ALine, const QString& ATag);

  // The ATag entry of the first line holding the tagged entry ASearchTag/ASearchEntry.
  QString EntryByTaggedEntry(const QString& ASearchTag, const QString& ASearchEntry,
                             const QString& ATag) const;
  qsizetype IndexOfTaggedEntry(const QString& ASearchTag, const QString& ASearchEntry) const;

  // One line per row, from the first cell of each row up to the last used row.
  void LoadFromSheet(const TWorksheet* ASheet);
  void SaveToSheet(TWorksheet* ASheet) const;
};
