// The in-memory data set's rowset persistence: schema and rows out and back, refusals, damaged and
// foreign documents.
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/records/vqn_MemoryDataSet.h"
#include "core/system/all_Text.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QXmlStreamWriter>

#include <string>

#include <gtest/gtest.h>

namespace {

// The length runs to the first NUL, so text that holds one has to be built another way. Having a
// QByteArray as the left operand makes the later + join bytes instead of adding to a pointer.
QByteArray B(const char* AText) {
  return QByteArray(AText);
}

// One row per entry: column values as text, nullptr for a null cell.
void AddRow(TMemoryDataSet& ATable, std::initializer_list<const char*> AValues) {
  // Cells are filled from the left, and a list shorter than the table leaves the rest unset, so
  // AddRow(table, {}) posts a row of nulls. The result of SetAsString is not looked at: a text the
  // column does not take leaves the cell as it was, and the row is posted all the same.
  ATable.Append();
  qsizetype i = 0;
  for (const char* value : AValues) {
    if (value) ATable.Fields(i)->SetAsString(Q(value));
    ++i;
  }
  ATable.Post();
}

// The walk moves the table's own cursor and leaves it past the last row, so a caller that wants to
// read cells afterwards has to call First again. Null and empty text give different strings: the
// cells "1", "" and null become "1||<null>".
QStringList RowTexts(TMemoryDataSet& ATable) {
  QStringList rows;
  for (ATable.First(); !ATable.Eof(); ATable.Next()) {
    QStringList cells;
    for (qsizetype i = 0; i < ATable.FieldCount(); ++i)
      cells << (ATable.Fields(i)->IsNull() ? Q("<null>") : ATable.Fields(i)->AsString());
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

// The head of a document with the rowset namespaces under the given prefixes.
QByteArray Document(const char* ASchemaPrefix, const char* ABody) {
  // Just the schema prefix varies; a body has to use dt, rs and z as bound here. There is no XML
  // declaration and the attributes stand in single quotes, which sets these documents apart from
  // those SaveToXML writes. A body ends at its first NUL.
  const QByteArray s(ASchemaPrefix);
  return B("<xml xmlns:") + s +
         B("='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
           "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
           "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>") +
         ABody + B("</xml>");
}

class MemoryDataSetXMLTest : public TPemlaTest {};

// The rowset document of a table without date or time columns as QXmlStreamWriter writes it
// (automatic formatting, indent 2): the form every table file has had.
QByteArray WrittenByStreamWriter(TMemoryDataSet& ATable) {
  // The result serves as the expected bytes for SaveToXML, so the order of the writer calls below
  // is part of the format: an attribute moved up or down changes the bytes and fails the
  // comparison.
  const QString s = Q("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  const QString dt = Q("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
  const QString rs = Q("urn:schemas-microsoft-com:rowset");
  const QString z = Q("#RowsetSchema");
  QByteArray data;
  QXmlStreamWriter w(&data);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  // Namespaces declared before an element is open are put on the next start element, here the
  // root. From then on the writer picks the prefix by URI; without these calls it would make up
  // prefixes of its own.
  w.writeNamespace(s, Q("s"));
  w.writeNamespace(dt, Q("dt"));
  w.writeNamespace(rs, Q("rs"));
  w.writeNamespace(z, Q("z"));
  w.writeStartElement(Q("xml"));
  w.writeStartElement(s, Q("Schema"));
  w.writeAttribute(Q("id"), Q("RowsetSchema"));
  w.writeStartElement(s, Q("ElementType"));
  w.writeAttribute(Q("name"), Q("row"));
  w.writeAttribute(Q("content"), Q("eltOnly"));
  w.writeAttribute(rs, Q("updatable"), Q("true"));
  // Type, database type, long, fixed and auto-increment by column type, as the files declare.
  const QHash<TFieldType, std::tuple<const char*, const char*, bool, bool, bool>> types = {
      {ftString, {"string", "str", false, false, false}},
      {ftWideString, {"string", "", false, false, false}},
      {ftFixedChar, {"string", "str", false, true, false}},
      {ftMemo, {"string", "str", true, false, false}},
      {ftWideMemo, {"string", "", true, false, false}},
      {ftInteger, {"int", "", false, false, false}},
      {ftAutoInc, {"int", "", false, false, true}},
      {ftFloat, {"float", "", false, false, false}},
      {ftBoolean, {"boolean", "", false, false, false}},
      {ftBlob, {"bin.hex", "", true, false, false}},
  };
  for (qsizetype i = 0; i < ATable.FieldCount(); ++i) {
    const TMemoryFieldDef* def = ATable.FieldDefs().Items(i);
    // A type without an entry in the table above would give null pointers, and *dbType below reads
    // through one. A column type newly used in a comparison therefore needs its entry first.
    const auto [type, dbType, isLong, fixed, autoInc] = types.value(def->DataType);
    w.writeStartElement(s, Q("AttributeType"));
    w.writeAttribute(Q("name"), def->Name);
    w.writeAttribute(rs, Q("number"), QString::number(i + 1));
    w.writeAttribute(rs, Q("write"), Q("true"));
    if (autoInc) w.writeAttribute(rs, Q("autoincrement"), Q("true"));
    // An empty element still takes attributes until something else is written, so the calls that
    // follow land on the datatype element and not on the AttributeType around it.
    w.writeEmptyElement(s, Q("datatype"));
    w.writeAttribute(dt, Q("type"), QLatin1String(type));
    if (*dbType) w.writeAttribute(rs, Q("dbtype"), QLatin1String(dbType));
    // A size wins over the long flag. With the columns of the byte comparison test, the memo of
    // size 0 gets 2147483647, the wide memo of size 14 gets 14, and the string of size 0 gets no
    // maxLength at all.
    if (def->Size > 0 || isLong)
      w.writeAttribute(dt, Q("maxLength"),
                       QString::number(def->Size > 0 ? qint64(def->Size) : 2147483647));
    w.writeAttribute(rs, Q("maybenull"), def->Required ? Q("false") : Q("true"));
    if (isLong) w.writeAttribute(rs, Q("long"), Q("true"));
    if (fixed) w.writeAttribute(rs, Q("fixedlength"), Q("true"));
    w.writeEndElement();
  }
  // The extends element comes after the last column but still inside ElementType; the two end
  // calls then close ElementType and Schema, in that order.
  w.writeEmptyElement(s, Q("extends"));
  w.writeAttribute(Q("type"), Q("rs:rowbase"));
  w.writeEndElement();
  w.writeEndElement();
  // With no rows this element is closed while its start tag is still open, and the writer shortens
  // it to a single empty tag.
  w.writeStartElement(rs, Q("data"));
  // A null cell gets no attribute, whereas empty text gets an attribute with an empty value; the
  // two stay distinguishable in the document by that alone. The loop uses the table's cursor and
  // leaves it past the last row.
  for (ATable.First(); !ATable.Eof(); ATable.Next()) {
    w.writeEmptyElement(z, Q("row"));
    for (qsizetype i = 0; i < ATable.FieldCount(); ++i)
      if (!ATable.Fields(i)->IsNull())
        w.writeAttribute(ATable.Fields(i)->FieldName(), ATable.Fields(i)->AsString());
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return data;
}

// Builds one column for each listed type, saves, loads and saves again. Some values sit where a
// wrong conversion would show: 9007199254740993 is 2^53 + 1, which a double rounds to ...992, and
// 65535 does not fit a signed 16-bit number.
TEST_F(MemoryDataSetXMLTest, EveryColumnTypeComesBackWithItsSizeAndValues) {
  const struct {
    TFieldType Type;
    int Size;
    const char* Value;
  } cases[] = {
      {ftString, 20, "plain"},
      {ftWideString, 40, "wide \xc3\xa4"},
      {ftFixedChar, 3, "abc"},
      {ftFixedWideChar, 2, "xy"},
      {ftMemo, 0, "line 1\r\nline 2\ttab"},
      {ftWideMemo, 0, "  spaced  "},
      {ftSmallint, 2, "-5"},
      {ftInteger, 4, "123"},
      {ftAutoInc, 4, "7"},
      {ftWord, 2, "65535"},
      {ftLargeint, 8, "9007199254740993"},
      {ftBoolean, 0, "True"},
      {ftFloat, 0, "1.25"},
      {ftCurrency, 0, "3.5"},
      {ftBCD, 4, "2.5"},
      {ftFMTBcd, 6, "0.001"},
      {ftDate, 0, "2013-05-17"},
      {ftTime, 0, "14-30-05"},
      {ftDateTime, 0, "2013-05-17 14-30-05"},
      {ftTimeStamp, 0, "1899-12-30 00-00-01"},
      {ftBytes, 4, "0A0B"},
      {ftVarBytes, 8, "FF"},
      {ftBlob, 0, "00"},
      {ftGuid, 38, "{00000000-0000-0000-0000-000000000001}"},
      {ftUnknown, 10, "kept as text"},
  };
  TMemoryDataSet table;
  int n = 0;
  for (const auto& c : cases) {
    // Even columns are required and odd ones are not, so both states of the flag go through the
    // document and a fixed answer on loading would fail for half of the columns.
    table.AddFieldDef(Q("F") + QString::number(n), c.Type, c.Size, n % 2 == 0);
    ++n;
  }
  table.Append();
  n = 0;
  // Each value must be taken by its column first. If a refused one left a null on the way in, the
  // comparison of the two tables would find null on both sides and prove nothing.
  for (const auto& c : cases)
    ASSERT_TRUE(table.Fields(n++)->SetAsString(Q(c.Value)));
  table.Post();
  AddRow(table, {});

  QString error;
  // An empty result is the sign of a failed save, with the reason in error. It cannot be mistaken
  // for an empty table, since even one without columns gives a document.
  const QByteArray saved = table.SaveToXML(&error);
  ASSERT_FALSE(saved.isEmpty()) << error.toStdString();
  TMemoryDataSet loaded;
  ASSERT_TRUE(loaded.LoadFromXML(saved, &error)) << error.toStdString();
  ASSERT_EQ(loaded.FieldCount(), table.FieldCount());
  for (qsizetype i = 0; i < table.FieldCount(); ++i) {
    SCOPED_TRACE(int(i));
    const TMemoryFieldDef* def = loaded.FieldDefs().Items(i);
    // A column of no known type is kept as a text column.
    EXPECT_EQ(def->DataType, cases[i].Type == ftUnknown ? ftWideString : cases[i].Type);
    EXPECT_EQ(def->Size, cases[i].Size);
    EXPECT_EQ(def->Required, table.FieldDefs().Items(i)->Required);
  }
  EXPECT_EQ(RowTexts(loaded), RowTexts(table));
  // Written again, the same bytes.
  EXPECT_EQ(loaded.SaveToXML(), saved);
}

// A save writes the document byte for byte as the stream writer did: the markup and line
// characters escaped, every other character of XML text as it is (the whole Basic Multilingual
// Plane and pairs beyond it), empty tables, rows and values in their short forms.
TEST_F(MemoryDataSetXMLTest, SavedBytesAreTheStreamWritersBytes) {
  // The loop leaves out control characters other than tab, line feed and return, and the
  // surrogates, which are no characters by themselves. That leaves 63457 characters: 90 chunks of
  // 700 and a rest of 457, which goes on into the line with the pairs.
  QStringList sweep;
  QString chunk;
  for (char32_t c = 0x9; c <= 0xFFFD; ++c) {
    if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || (c >= 0xD800 && c <= 0xDFFF)) continue;
    chunk += QChar(char16_t(c));
    // std::exchange hands the full chunk to the list and puts an empty string in its place, so the
    // next character starts a new chunk.
    if (chunk.size() == 700) sweep << std::exchange(chunk, QString());
  }
  // U+10000 is the first character beyond the 16-bit range and U+10FFFD lies near its far end.
  // Each becomes two UTF-16 units, a surrogate pair that has to be written as one four-byte UTF-8
  // sequence.
  for (const char32_t c : {U'\U0001F600', U'\U00010000', U'\U0010FFFD'})
    chunk += QString::fromUcs4(&c, 1);
  sweep << chunk << Q("a \"quoted\" <tag> & 'apostrophe'\r\n\t end") << QString();

  TMemoryDataSet texts;
  texts.AddFieldDef(Q("ID"), ftString, 20, true);
  texts.AddFieldDef(Q("Text"), ftWideMemo, 0);
  texts.AddFieldDef(Q("Note"), ftMemo, 0);
  // The row number goes into ID, which helps to find the chunk when the bytes differ. The texts
  // are set directly and not through AddRow, because AddRow takes C strings.
  for (qsizetype i = 0; i < sweep.size(); ++i) {
    texts.Append();
    texts.Fields(0)->SetAsString(QString::number(i));
    texts.Fields(1)->SetAsString(sweep.at(i));
    texts.Post();
  }
  AddRow(texts, {});

  TMemoryDataSet columns;
  const TFieldType kinds[] = {ftString,  ftWideString, ftFixedChar, ftMemo,    ftWideMemo,
                              ftInteger, ftAutoInc,    ftFloat,     ftBoolean, ftBlob};
  int n = 0;
  for (const TFieldType kind : kinds) {
    // Sizes and flags follow n so that they mix: every third column has size 0, the others 10 + n,
    // and the odd ones are required. C3, a memo, gets 0 and is required; C4, a wide memo, gets 14
    // and is not.
    columns.AddFieldDef(Q("C") + QString::number(n), kind, n % 3 == 0 ? 0 : 10 + n, n % 2 == 1);
    ++n;
  }
  AddRow(columns, {"x", "y", "abc", "memo", "wide", "12", "3", "1.5", "True", "0A"});
  AddRow(columns, {nullptr, "", nullptr, "", nullptr, "-7", nullptr, "0", "False", nullptr});

  // The two bare tables are the edges of the format: a data element without rows, and a row
  // without attributes under a schema without columns.
  TMemoryDataSet noRows;
  noRows.AddFieldDef(Q("ID"), ftString, 20);
  TMemoryDataSet noColumns;
  AddRow(noColumns, {});

  // The expected bytes come from the same table right after its save, so a difference lies in the
  // writing and not in how the table was filled.
  for (TMemoryDataSet* table : {&texts, &columns, &noRows, &noColumns}) {
    QString error;
    const QByteArray saved = table->SaveToXML(&error);
    ASSERT_FALSE(saved.isEmpty()) << error.toStdString();
    EXPECT_EQ(saved, WrittenByStreamWriter(*table));
  }
}

// What a document holds, or why it was refused.
QString ReadResult(const QByteArray& AData) {
  // ReadXML fills a plain content structure and needs no table, so what is compared is the
  // reader's own result. A refusal becomes text too, which lets one string comparison cover
  // columns, cells and error messages alike.
  TMemoryTableContent content;
  QString error;
  if (!TMemoryDataSet::ReadXML(AData, content, &error)) return Q("refused: ") + error;
  QStringList lines;
  for (const TMemoryFieldDef& def : content.FieldDefs)
    lines << Q("%1 %2 %3 %4").arg(def.Name).arg(int(def.DataType)).arg(def.Size).arg(def.Required);
  for (const QList<QVariant>& row : content.Rows) {
    // The type name tells a number from the same digits kept as text. Escaping turns a text that
    // reads "<null>" into "&lt;null&gt;", so it cannot pass for the null mark, and a null string
    // inside a cell is marked apart from an empty one.
    QStringList cells;
    for (const QVariant& cell : row)
      cells << (cell.isNull()
                    ? Q("<null>")
                    : Q("%1:%2%3").arg(cell.typeName(), cell.toString().toHtmlEscaped(),
                                       cell.toString().isNull() ? Q("(null text)") : QString()));
    lines << cells.join(QLatin1Char('|'));
  }
  return lines.join(QLatin1Char('\n'));
}

// Our own documents are read past the general XML reader; whatever they hold, and however they
// were changed by hand, the columns, rows and refusals are those the general reader gives. A
// comment before the root makes a document foreign and leaves its lines where they were.
TEST_F(MemoryDataSetXMLTest, OwnDocumentsReadAsTheGeneralReaderReadsThem) {
  TMemoryDataSet table;
  const TFieldType kinds[] = {ftString,  ftWideMemo, ftFixedChar, ftInteger,
                              ftAutoInc, ftFloat,    ftBoolean,   ftDate,
                              ftTime,    ftDateTime, ftBlob,      ftWideString};
  int n = 0;
  for (const TFieldType kind : kinds) {
    // The sizes give the edits below something to aim at: every third column has 0, the others 5 +
    // n, so C1 is the one column of length 6. The type "int" stands twice, for C3 and C4, and an
    // edit of it changes both.
    table.AddFieldDef(Q("C") + QString::number(n), kind, n % 3 == 0 ? 0 : 5 + n, n % 2 == 1);
    ++n;
  }
  // The second value mixes markup, line ends, a byte order mark in mid-text and characters of two
  // and four UTF-8 bytes. C0 is kept to a bare "x" because most of the edits below search for it.
  AddRow(table, {"x", "a \"b\" <c> & d'\r\n\te \xef\xbb\xbf\xf0\x9f\x98\x80 \xc3\xa9", "abc", "12",
                 "3", "1.5", "True", "2013-05-17", "14-30-05", "2013-05-17 14-30-05", "0A", ""});
  // The literal is split after the byte order mark because a hex escape takes in as many hex
  // digits as follow, and the b of "bom" is one.
  AddRow(table, {"\xef\xbb\xbf"
                 "bom first",
                 nullptr, "", nullptr, "-7", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr});
  AddRow(table, {});
  const QByteArray own = table.SaveToXML();
  ASSERT_FALSE(own.isEmpty());
  TMemoryDataSet empty;
  empty.AddFieldDef(Q("ID"), ftString, 20, true);

  // Works on a copy, so each case starts from the untouched document. Every occurrence is
  // replaced, not just the first, and a pattern that is not found gives the document back
  // unchanged.
  const auto replaced = [&own](const char* AFrom, const QByteArray& ATo) {
    QByteArray changed = own;
    return changed.replace(AFrom, ATo);
  };
  const struct {
    const char* Case;
    QByteArray Document;
  } cases[] = {
      {"as written", own},
      {"no rows", empty.SaveToXML()},
      {"no columns", TMemoryDataSet().SaveToXML()},
      {"raw tab and line end in a value", replaced("C0=\"x\"", "C0=\"x\ty\nz\"")},
      {"unknown reference", replaced("C0=\"x\"", "C0=\"&nbsp;\"")},
      {"numeric reference", replaced("C0=\"x\"", "C0=\"&#65;\"")},
      {"invalid UTF-8", replaced("C0=\"x\"", "C0=\"\xc3\x28\"")},
      {"character XML cannot carry", replaced("C0=\"x\"", "C0=\"\xef\xbf\xbe\"")},
      {"columns out of order",
       replaced("<z:row C0=\"x\" C1=", "<z:row C1=")
           .replace("\"/>\n    <z:row C0=", "\" C0=\"late\"/>\n    <z:row C0=")},
      {"unknown and duplicate attributes", replaced("C0=\"x\"", "C0=\"x\" Other=\"1\" C0=\"y\"")},
      {"invalid date", replaced("C7=\"2013-05-17\"", "C7=\"2013-13-17\"")},
      {"too long for a sized column",
       replaced("C1=\"a", "C2=\"" + QByteArray(40000, 'z') + "\" C1=\"a")},
      {"changed declaration", replaced("dt:maxLength=\"6\"", "dt:maxLength=\"2147483647\"")},
      {"unknown type", replaced("dt:type=\"int\"", "dt:type=\"quad\"")},
      {"empty database type", replaced("dt:type=\"int\"", "dt:type=\"int\" rs:dbtype=\"\"")},
      {"database type of another type", replaced("rs:dbtype=\"str\"", "rs:dbtype=\"numeric\"")},
      {"length with a leading zero", replaced("dt:maxLength=\"6\"", "dt:maxLength=\"06\"")},
      {"length of nought", replaced("dt:maxLength=\"6\"", "dt:maxLength=\"0\"")},
      {"negative length", replaced("dt:maxLength=\"6\"", "dt:maxLength=\"-6\"")},
      {"empty length", replaced("dt:maxLength=\"6\"", "dt:maxLength=\"\"")},
      {"length beyond any column", replaced("dt:maxLength=\"6\"", "dt:maxLength=\"99999999999\"")},
      {"length dropped from a long column", replaced(" dt:maxLength=\"6\"", "")},
      {"parts in another order", replaced(" rs:maybenull=\"true\" rs:long=\"true\"",
                                          " rs:long=\"true\" rs:maybenull=\"true\"")},
      {"column numbered wrongly", replaced("rs:number=\"2\"", "rs:number=\"5\"")},
      {"nullability spelled otherwise", replaced("rs:maybenull=\"true\"", "rs:maybenull=\"1\"")},
      {"long flag on a short column",
       replaced("dt:type=\"int\" rs:maybenull=\"false\"",
                "dt:type=\"int\" rs:maybenull=\"false\" rs:long=\"true\"")},
      {"auto-increment declared on the type",
       replaced(" rs:autoincrement=\"true\">\n        <s:datatype dt:type=\"int\"",
                ">\n        <s:datatype dt:type=\"int\" rs:autoincrement=\"true\"")},
      {"duplicate column", replaced("name=\"C1\"", "name=\"C0\"")},
      {"column name with a blank", replaced("name=\"C1\"", "name=\"C 1\"")},
      {"schema prefix bound elsewhere",
       replaced("xmlns:s=\"uuid:BDC6E3F0", "xmlns:s=\"uuid:ADC6E3F0")},
      {"column cut inside", replaced("      </s:AttributeType>\n      <s:AttributeType name=\"C3\"",
                                     "      <s:AttributeType name=\"C3\"")},
      {"single quotes", replaced("C0=\"x\"", "C0='x'")},
      {"cut short", own.left(own.size() - 8)},
      {"trailing text", own + "<more/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The string_view compares the characters; two const char pointers would be compared by
    // address. The check catches an edit whose pattern no longer occurs after the format or the
    // columns have changed, which would otherwise repeat the first case unnoticed.
    if (std::string_view(c.Case) != "as written")
      EXPECT_NE(c.Document, own) << "the case changes nothing";
    // The comment goes in on the root's own line, so the line numbers in refusals agree as well.
    // If the root tag were not found, both reads would take the same path and agree for no reason,
    // hence the assertion.
    QByteArray foreign = c.Document;
    foreign.replace("<xml ", "<!-- by hand --><xml ");
    ASSERT_NE(foreign, c.Document);
    EXPECT_EQ(ReadResult(c.Document), ReadResult(foreign));
  }
  // The table itself comes back whole.
  TMemoryDataSet loaded;
  ASSERT_TRUE(loaded.LoadFromXML(own));
  EXPECT_EQ(RowTexts(loaded), RowTexts(table));
  EXPECT_EQ(loaded.SaveToXML(), own);
}

TEST_F(MemoryDataSetXMLTest, DatesAndTimesAreWrittenInTheSchemaForms) {
  TMemoryDataSet table;
  table.AddFieldDef(Q("Day"), ftDate, 0);
  table.AddFieldDef(Q("Clock"), ftTime, 0);
  table.AddFieldDef(Q("Stamp"), ftDateTime, 0);
  // A day and a time of day add up to one stamp. The three cover single digits that need padding,
  // milliseconds that are written (12 becomes .012) or left out when zero, a year of three digits,
  // and midnight without a time part.
  const TDateTime stamps[] = {EncodeDate(2013, 5, 7) + EncodeTime(4, 3, 5, 12),
                              EncodeDate(1987, 11, 30) + EncodeTime(23, 59, 59),
                              EncodeDate(987, 1, 2)};
  for (const TDateTime stamp : stamps) {
    table.Append();
    // The same full stamp goes into all three columns, so the expected rows also show that a date
    // column writes the day alone and a time column the clock alone.
    for (qsizetype i = 0; i < 3; ++i)
      table.Fields(i)->SetAsDateTime(stamp);
    table.Post();
  }
  const QByteArray saved = table.SaveToXML();
  for (const char* row :
       {"<z:row Day=\"2013-05-07\" Clock=\"04:03:05.012\" Stamp=\"2013-05-07T04:03:05.012\"/>",
        "<z:row Day=\"1987-11-30\" Clock=\"23:59:59\" Stamp=\"1987-11-30T23:59:59\"/>",
        "<z:row Day=\"0987-01-02\" Clock=\"00:00:00\" Stamp=\"0987-01-02T00:00:00\"/>"})
    EXPECT_TRUE(saved.contains(row)) << row << "\n" << saved.constData();

  // A stamp that repeats, comes back after another, or differs by a millisecond.
  TMemoryDataSet repeated;
  repeated.AddFieldDef(Q("Modified"), ftDateTime, 0);
  const TDateTime noon = EncodeDate(2026, 12, 17) + EncodeTime(12, 0, 0, 5);
  // The order matters: the second noon repeats its neighbour, the fourth comes back after another
  // stamp, and the last differs by one millisecond. A result carried over from an earlier row
  // without a full comparison would show in one of them.
  for (const TDateTime stamp : {noon, noon, stamps[1], noon, noon + EncodeTime(0, 0, 0, 1)}) {
    repeated.Append();
    repeated.Fields(0)->SetAsDateTime(stamp);
    repeated.Post();
  }
  const QByteArray rows = repeated.SaveToXML();
  // The whole end of the document is compared, not single rows, so a missing, doubled or misplaced
  // row shows too.
  EXPECT_TRUE(rows.endsWith("  <rs:data>\n"
                            "    <z:row Modified=\"2026-12-17T12:00:00.005\"/>\n"
                            "    <z:row Modified=\"2026-12-17T12:00:00.005\"/>\n"
                            "    <z:row Modified=\"1987-11-30T23:59:59\"/>\n"
                            "    <z:row Modified=\"2026-12-17T12:00:00.005\"/>\n"
                            "    <z:row Modified=\"2026-12-17T12:00:00.006\"/>\n"
                            "  </rs:data>\n</xml>\n"))
      << rows.constData();
  // Read back together, each row has the stamp it has read alone.
  const auto readStamps = [](const QByteArray& ADocument) {
    TMemoryTableContent content;
    EXPECT_TRUE(TMemoryDataSet::ReadXML(ADocument, content));
    QList<double> read;
    for (const QList<QVariant>& row : content.Rows)
      read << row.at(0).toDouble();
    return read;
  };
  // Each stamp is saved and read in a document of its own, where no earlier row can have an
  // influence. These values are the measure for the five read together.
  QList<double> alone;
  for (const TDateTime stamp : {noon, noon, stamps[1], noon, noon + EncodeTime(0, 0, 0, 1)}) {
    TMemoryDataSet one;
    one.AddFieldDef(Q("Modified"), ftDateTime, 0);
    one.Append();
    one.Fields(0)->SetAsDateTime(stamp);
    one.Post();
    alone << readStamps(one.SaveToXML());
  }
  // The doubles are compared exactly, with no tolerance. The second check makes sure that the
  // millisecond between the last two survives reading; without it, both lists could have lost it
  // and still be equal.
  EXPECT_EQ(readStamps(rows), alone);
  EXPECT_NE(alone.at(3), alone.at(4));
}

// A cell reads empty wherever the data set holds no value for it: no row yet, past the last row,
// a new row before its value is set; elsewhere it reads the value of the row under the cursor.
TEST_F(MemoryDataSetXMLTest, CellsReadEmptyWhereNoValueIsHeld) {
  TMemoryDataSet table;
  table.AddFieldDef(Q("ID"), ftString, 20);
  table.AddFieldDef(Q("Stamp"), ftDateTime, 0);
  const auto expectEmpty = [&table](const char* AWhere) {
    for (qsizetype i = 0; i < table.FieldCount(); ++i) {
      EXPECT_TRUE(table.Fields(i)->IsNull()) << AWhere << " " << i;
      EXPECT_EQ(table.Fields(i)->AsString(), QString()) << AWhere << " " << i;
    }
  };
  // First on a table without rows must be harmless and leave the cells readable as null, not fail.
  table.First();
  expectEmpty("no row");
  table.Append();
  expectEmpty("new row");
  // A value can be read back before Post, while the other cell of the new row is still null.
  table.Fields(0)->SetAsString(Q("7"));
  EXPECT_EQ(table.Fields(0)->AsString(), Q("7"));
  EXPECT_TRUE(table.Fields(1)->IsNull());
  table.Post();
  AddRow(table, {"8", nullptr});
  table.First();
  EXPECT_EQ(table.Fields(0)->AsString(), Q("7"));
  table.Next();
  EXPECT_EQ(table.Fields(0)->AsString(), Q("8"));
  EXPECT_FALSE(table.Fields(0)->IsNull());
  // The table holds two rows, so this second Next steps off the end. The cells must then read
  // empty and not go on showing the "8" of the last row.
  table.Next();
  expectEmpty("past the last row");
}

TEST_F(MemoryDataSetXMLTest, EmptyTextAndNullStayApart) {
  TMemoryDataSet table;
  table.AddFieldDef(Q("ID"), ftString, 20);
  table.AddFieldDef(Q("Name"), ftString, 20);
  table.AddFieldDef(Q("Stamp"), ftDateTime, 0);
  AddRow(table, {"1", "", nullptr});
  // Empty text is a value for a text column but no date, so the Stamp cell stays null. The first
  // row has the opposite pair, empty text in Name and an untouched Stamp.
  AddRow(table, {"2", nullptr, ""});
  TMemoryDataSet loaded;
  ASSERT_TRUE(loaded.LoadFromXML(table.SaveToXML()));
  EXPECT_EQ(RowTexts(loaded), (QStringList{"1||<null>", "2|<null>|<null>"}));
  // RowTexts has left the cursor past the last row, where each cell reads as null; without First
  // the check below would fail for that reason.
  loaded.First();
  EXPECT_FALSE(loaded.Fields(1)->IsNull());
}

TEST_F(MemoryDataSetXMLTest, SavingRefusesWhatTheFormCannotHold) {
  // A column name has to be a valid attribute name, so a blank or a leading digit is refused, and
  // so are names beginning with xml in either case, which XML reserves. Rows are counted from 1 in
  // the messages, and an unsupported type is given by its number.
  const struct {
    const char* Name;
    TFieldType Type;
    const char* Value;
    const char* Error;
  } cases[] = {
      {"Bad Name", ftString, "x", "Invalid field name \"Bad Name\"."},
      {"1st", ftString, "x", "Invalid field name \"1st\"."},
      {"xmlns", ftString, "x", "Invalid field name \"xmlns\"."},
      {"XMLData", ftString, "x", "Invalid field name \"XMLData\"."},
      {"ok", ftADT, "x", "Field \"ok\" has a type that cannot be saved (26)."},
      {"ok", ftString, "bell\x07",
       "The value of field \"ok\" in row 1 holds a character that cannot be saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    TMemoryDataSet table;
    table.AddFieldDef(Q(c.Name), c.Type, 10);
    AddRow(table, {c.Value});
    QString error;
    EXPECT_TRUE(table.SaveToXML(&error).isEmpty());
    EXPECT_EQ(error, Q(c.Error));
  }
  // Saved without a single row: the columns are checked on their own account, so a table with no
  // data in it is refused just the same.
  TMemoryDataSet twice;
  twice.AddFieldDef(Q("A"), ftString, 1);
  twice.AddFieldDef(Q("A"), ftString, 1);
  QString error;
  EXPECT_TRUE(twice.SaveToXML(&error).isEmpty());
  EXPECT_EQ(error, Q("Duplicate field name \"A\"."));
}

// A value is refused for any character XML cannot carry, wherever it stands among plain, escaped
// and wider characters; the characters next to those refused are written.
TEST_F(MemoryDataSetXMLTest, SavingRefusesEveryCharacterXMLCannotCarry) {
  // Together these two units form U+1F600. The cases take them apart or swap them, and a unit
  // without its partner has no UTF-8 form. The values are built as lists of units, so that a zero
  // can stand inside the text.
  const char16_t high = 0xD83D, low = 0xDE00;
  const struct {
    const char* Case;
    std::u16string Value;
    bool Saved;
  } cases[] = {
      {"nul", {u'a', 0x0, u'b'}, false},
      {"unit separator after markup", {u'<', 0x1F}, false},
      {"bell after a wide character", {u'\u00e9', 0x7}, false},
      {"tab, line feed, return", {u'\t', u'\n', u'\r'}, true},
      {"space and the last ASCII", {0x20, 0x7F}, true},
      {"pair", {u'x', high, low, u'y'}, true},
      {"pair among wide characters", {u'\u00e9', high, low, u'\u00e9'}, true},
      {"high surrogate at the end", {u'x', high}, false},
      {"high surrogate before ASCII", {high, u'x'}, false},
      {"high surrogate before a wide character", {high, u'\u00e9'}, false},
      {"two high surrogates", {high, high, low}, false},
      {"low surrogate alone", {u'\u00e9', low}, false},
      {"low before high", {low, high}, false},
      {"U+FFFE", {u'a', 0xFFFE}, false},
      {"U+FFFF after a pair", {high, low, 0xFFFF}, false},
      {"U+FFFD", {0xFFFD}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TMemoryDataSet table;
    table.AddFieldDef(Q("ID"), ftString, 10);
    table.AddFieldDef(Q("Text"), ftWideMemo, 0);
    // The harmless first row puts the tested value in row 2, so the message has to name the right
    // row and not simply the first.
    AddRow(table, {"1", "plain"});
    table.Append();
    table.Fields(0)->SetAsString(Q("2"));
    table.Fields(1)->SetAsString(QString::fromStdU16String(c.Value));
    table.Post();
    QString error;
    const QByteArray saved = table.SaveToXML(&error);
    // A refusal gives no bytes at all, not the part before the bad character. A value that is
    // accepted must match the stream writer's bytes, and the error text must stay empty.
    if (c.Saved) {
      EXPECT_EQ(saved, WrittenByStreamWriter(table));
      EXPECT_TRUE(error.isEmpty());
    } else {
      EXPECT_TRUE(saved.isEmpty());
      EXPECT_EQ(error,
                Q("The value of field \"Text\" in row 2 holds a character that cannot be saved."));
    }
  }
}

TEST_F(MemoryDataSetXMLTest, ForeignPrefixesAndUnknownAttributesAreRead) {
  // Namespaces count by their URI; what a writer adds beyond the columns is passed over.
  const QByteArray data =
      Document("sch", "<sch:Schema id='RowsetSchema'><sch:ElementType name='row' content='eltOnly'>"
                      "<sch:AttributeType name='ID' rs:number='1'><sch:datatype dt:type='string' "
                      "dt:maxLength='20'/></sch:AttributeType>"
                      "<sch:AttributeType name='Stamp'><sch:datatype dt:type='dateTime' "
                      "rs:dbtype='variantdate'/></sch:AttributeType>"
                      "<sch:extends type='rs:rowbase'/></sch:ElementType></sch:Schema>"
                      "<rs:data><z:row ID='_1' Other='x' rs:forgotten='y'/><z:row ID='7' "
                      "Stamp='2013-05-17T14:30:05.250'/></rs:data>");
  TMemoryDataSet table;
  QString error;
  ASSERT_TRUE(table.LoadFromXML(data, &error)) << error.toStdString();
  // The string column has no rs:dbtype of "str", the mark that sets ftString apart from
  // ftWideString in the written form, so it is read as wide text.
  EXPECT_EQ(table.FieldDefs().Items(0)->DataType, ftWideString);
  EXPECT_EQ(table.FieldDefs().Items(1)->DataType, ftDateTime);
  table.First();
  table.Next();
  int h, m, s, ms;
  // The milliseconds are checked through the stamp itself because the text form ends at the
  // seconds: 14:30:05.250 reads as "14-30-05".
  DecodeTime(table.Fields(1)->AsDateTime(), h, m, s, ms);
  EXPECT_EQ(ms, 250);
  EXPECT_EQ(RowTexts(table), (QStringList{"_1|<null>", "7|2013-05-17 14-30-05"}));
}

TEST_F(MemoryDataSetXMLTest, DamagedDocumentsAreRefusedAndChangeNothing) {
  // A sound schema of one text and one date column, shared by the cases whose fault lies
  // elsewhere: in a row, or in a document cut after 200 bytes, which is still within the schema.
  const char* schema = "<s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                       "<s:AttributeType name='ID'><s:datatype dt:type='string' "
                       "dt:maxLength='20'/></s:AttributeType>"
                       "<s:AttributeType name='Day'><s:datatype "
                       "dt:type='date'/></s:AttributeType></s:ElementType></s:Schema>";
  const struct {
    QByteArray Data;
    const char* Error; // the start of the error text
  } cases[] = {
      {B(""), ""},
      {B("<table/>"), "Not a rowset document"},
      {Document("s", schema).left(200), ""},
      {B("<!DOCTYPE xml [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>") +
           Document("s", "<rs:data><z:row ID='&e;'/></rs:data>"),
       "Document type declarations are not allowed"},
      {Document("s", "<rs:data><z:row ID='1'/></rs:data>"), "A row comes before the schema"},
      {Document("s", (QByteArray(schema) + "<rs:data><z:row ID='1' Day='17.05.2013'/></rs:data>")
                         .constData()),
       "Invalid date \"17.05.2013\" in field \"Day\""},
      {Document("s", "<s:Schema><s:ElementType name='row'><s:AttributeType name='a "
                     "b'/></s:ElementType></s:Schema>"),
       "Invalid field name \"a b\""},
      {Document("s", "<s:Schema><s:ElementType name='row'><s:AttributeType name='A'><s:datatype "
                     "dt:type='vector'/>"
                     "</s:AttributeType></s:ElementType></s:Schema>"),
       "Unknown type \"vector\" of field \"A\""},
      {Document("s", "<s:Schema><s:ElementType name='row'><s:AttributeType name='A'><s:datatype "
                     "dt:type='int'/>"
                     "</s:AttributeType><s:AttributeType name='A'><s:datatype "
                     "dt:type='int'/></s:AttributeType>"
                     "</s:ElementType></s:Schema>"),
       "Duplicate field name \"A\""},
      // A name no window can show: its field declares a length, a long text field takes it.
      {Document("s", (QByteArray(schema) + "<rs:data><z:row ID='1'/><z:row ID='" +
                      QByteArray(32768, 'n') + "'/></rs:data>")
                         .constData()),
       "The value of field \"ID\" in row 2 is longer than 32767 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    // The table starts with a column and a row of its own, so a load that cleared or filled it
    // before meeting the fault would be seen. The document has to be read to its end before
    // anything is replaced.
    TMemoryDataSet table;
    table.AddFieldDef(Q("Kept"), ftString, 5);
    AddRow(table, {"old"});
    QString error;
    EXPECT_FALSE(table.LoadFromXML(c.Data, &error));
    // Comparing just the start leaves the rest of the message free, such as the line number at its
    // end; the check after it asks for some text in every case.
    EXPECT_TRUE(error.startsWith(Q(c.Error))) << error.toStdString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(table.FieldDefs().Items(0)->Name, Q("Kept"));
    EXPECT_EQ(RowTexts(table), QStringList{"old"});
  }
}

// A row crowded with attributes is refused at once, not after a parse that grows with their square;
// a fault of the encoding is named at its own line. Each document has one line per element.
TEST_F(MemoryDataSetXMLTest, CrowdedOrBadlyEncodedDocumentsNameTheirLine) {
  const QByteArray schema =
      "<s:Schema id='RowsetSchema'><s:ElementType name='row'>\n"
      "<s:AttributeType name='ID'><s:datatype dt:type='string' dt:maxLength='20'/>"
      "</s:AttributeType></s:ElementType></s:Schema>\n";
  const auto document = [&](const QByteArray& ARows) {
    return Document(
        "s", (QByteArray("\n") + schema + "<rs:data>\n" + ARows + "</rs:data>\n").constData());
  };
  // The attribute names all differ and the row is well formed, so the refusal can come from their
  // number alone and not from a duplicate or a syntax error.
  QByteArray crowded = "<z:row ID='1'";
  for (int i = 0; i < 100000; ++i)
    crowded += " a" + QByteArray::number(i) + "='1'";
  crowded += "/>\n";
  QByteArray wide = "<s:Schema id='RowsetSchema'><s:ElementType name='row'>\n";
  for (int i = 0; i < 1025; ++i)
    wide += "<s:AttributeType name='c" + QByteArray::number(i) +
            "'><s:datatype dt:type='int'/></s:AttributeType>\n";
  wide += "</s:ElementType></s:Schema>\n";
  // The encoding cases differ in kind: FF never occurs in UTF-8, C0 80 is an overlong form of NUL,
  // ED A0 80 encodes a lone surrogate, and the last C3 starts a two-byte character but is followed
  // by the closing tag.
  const struct {
    QByteArray Data;
    const char* Error; // the start of the error text
    int Line;
  } cases[] = {
      {document("<z:row ID='1'/>\n" + crowded), "An element holds more than 1024 attributes", 6},
      {Document("s", ("\n" + wide).constData()), "The table has more than 1024 fields", 1027},
      {document("<z:row ID='1'/>\n<z:row ID='\xFF'/>\n"), "", 6},
      {document("<z:row ID='\xC0\x80'/>\n"), "", 5},
      {document("<z:row ID='\xED\xA0\x80'/>\n<z:row ID='2'/>\n"), "", 5},
      {document("<z:row ID='1'/>\n<z:row ID='2'/>\n<z:row ID='\xC3"), "", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    TMemoryDataSet table;
    QString error;
    EXPECT_FALSE(table.LoadFromXML(c.Data, &error));
    EXPECT_TRUE(error.startsWith(Q(c.Error))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(" (line %1)").arg(c.Line))) << error.toStdString();
  }
  // Signs of markup inside values and comments count for nothing.
  TMemoryDataSet table;
  QString error;
  // Each run of equal signs is longer than 1024, so counting the signs instead of the attributes
  // would refuse the document. The second value also ends in '> inside double quotes, where
  // neither character closes anything. The ID of 2000 characters is read although its column
  // declares 20.
  ASSERT_TRUE(table.LoadFromXML(document("<!-- " + QByteArray(2000, '=') + " -->\n<z:row ID='" +
                                         QByteArray(2000, '=') + "' Other=\"" +
                                         QByteArray(3000, '=') + "'>\"/>\n"),
                                &error))
      << error.toStdString();
  EXPECT_EQ(RowTexts(table), QStringList{QString(2000, QLatin1Char('='))});
}

TEST_F(MemoryDataSetXMLTest, FilesAreReplacedOnlyByACompleteWrite) {
  const QString folder = HomePath() + Q("/db");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + Q("/T.xml");
  TMemoryDataSet table;
  table.AddFieldDef(Q("ID"), ftString, 20);
  AddRow(table, {"1"});
  QString error;
  ASSERT_TRUE(table.SaveToXMLFile(file, &error)) << error.toStdString();
  // The file is opened inside the lambda, so it is closed again before the next save has to
  // replace it.
  const QByteArray before = [&] {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();

  // A value the form cannot hold: refused, the file stays as it was.
  AddRow(table, {"\x01"});
  EXPECT_FALSE(table.SaveToXMLFile(file, &error));
  EXPECT_TRUE(error.startsWith(Q("Unable to save ") + file + Q(": "))) << error.toStdString();
  QFile after(file);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);

  // A damaged file names itself.
  QFile damaged(folder + Q("/D.xml"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("<xml><unclosed>");
  // Closing writes the buffered bytes out; the reader opens the file by name and might otherwise
  // find it still empty.
  damaged.close();
  TMemoryDataSet reader;
  EXPECT_FALSE(reader.LoadFromXMLFile(damaged.fileName(), &error));
  EXPECT_TRUE(error.startsWith(Q("Unable to read ") + damaged.fileName() + Q(": ")))
      << error.toStdString();
  EXPECT_FALSE(reader.LoadFromXMLFile(folder + Q("/missing.xml"), &error));
}

TEST_F(MemoryDataSetXMLTest, SaveCutShortKeepsTheOldTable) {
  const QString file = HomePath() + Q("/T.xml");
  TMemoryDataSet old;
  old.AddFieldDef(Q("ID"), ftString, 20);
  old.AddFieldDef(Q("Name"), ftMemo, 0);
  AddRow(old, {"1", "kept"});
  QString error;
  ASSERT_TRUE(old.SaveToXMLFile(file, &error)) << error.toStdString();
  const QByteArray before = ReadBytes(file);
  for (const TShortWriteCase& c : ShortWriteCases()) {
    SCOPED_TRACE(testing::Message() << c.Size << " bytes, limit " << c.Limit);
    TMemoryDataSet table;
    table.AddFieldDef(Q("ID"), ftString, 20);
    table.AddFieldDef(Q("Name"), ftMemo, 0);
    table.Append();
    table.Fields(0)->SetAsString(Q("1"));
    table.Fields(1)->SetAsString(QString(c.Size, QLatin1Char('n')));
    table.Post();
    // Declared outside the block to outlive the limit, and set to true so that the expectation
    // below can be met by the save's own answer alone.
    bool saved = true;
    {
      // The block ends the life of the limit right after the save, before the checks below read
      // the file and the folder.
      const TFileSizeLimit limit(c.Limit);
      saved = table.SaveToXMLFile(file, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.endsWith(Q(": File too large"))) << error.toStdString();
    EXPECT_EQ(ReadBytes(file), before);
    // Hidden files are listed too, so a temporary file left behind by the broken save would be
    // found, whatever its name begins with.
    EXPECT_EQ(QDir(HomePath()).entryList(QDir::Files | QDir::Hidden), QStringList{Q("T.xml")});
  }
  // With room, the longest of them is saved and read back: a long text field has no length limit.
  TMemoryDataSet table;
  table.AddFieldDef(Q("ID"), ftString, 20);
  table.AddFieldDef(Q("Name"), ftMemo, 0);
  AddRow(table, {"1", nullptr});
  table.First();
  // Edit changes the row under the cursor, which AddRow had moved off for good once posted, so
  // First comes before it. Setting a value this way fills the null cell and adds no second row.
  table.Edit();
  // 100000 characters lie well above the 32767 at which a column with a declared length is refused
  // on reading; the memo declares size 0 and is read whole.
  table.Fields(1)->SetAsString(QString(100000, QLatin1Char('n')));
  table.Post();
  ASSERT_TRUE(table.SaveToXMLFile(file, &error)) << error.toStdString();
  TMemoryDataSet reader;
  ASSERT_TRUE(reader.LoadFromXMLFile(file, &error)) << error.toStdString();
  reader.First();
  EXPECT_EQ(reader.Fields(1)->AsString().size(), 100000);
}

TEST_F(MemoryDataSetXMLTest, IdentifiersAreLettersDigitsAndUnderscores) {
  // The first character has to be a letter, so "_a" and "1a" fail although both characters may
  // stand further on. Letters are those of ASCII, as the refused a-umlaut shows, and a dot or a
  // slash is not taken at all.
  const struct {
    const char* Name;
    bool Valid;
  } cases[] = {{"DataItem", true}, {"Name_EN", true}, {"a", true},        {"Area1ID", true},
               {"", false},        {"1a", false},     {"_a", false},      {"a-b", false},
               {"a.xml", false},   {"../x", false},   {"\xc3\xa4", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsSchemaIdentifier(Q(c.Name)), c.Valid) << c.Name;
  // The limit is 64 characters inclusive: 64 pass and 65 fail.
  EXPECT_TRUE(IsSchemaIdentifier(QString(64, QLatin1Char('a'))));
  EXPECT_FALSE(IsSchemaIdentifier(QString(65, QLatin1Char('a'))));
}

// Columns added one by one: every column keeps its field (fields taken before still read their
// own column), the rows go as before, and a table whose columns came whole takes more the same way.
TEST_F(MemoryDataSetXMLTest, AddedColumnsKeepTheFieldsBeforeThemAndEmptyTheRows) {
  TMemoryDataSet table;
  table.AddFieldDef(Q("ID"), ftString, 20);
  // The pointer is kept across the two later AddFieldDef calls on purpose. It must go on naming
  // the same field, so adding a column may not rebuild the fields already there.
  TMemoryField* id = table.Fields(0);
  table.AddFieldDef(Q("Name"), ftString, 40);
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.Fields(0), id);
  AddRow(table, {"1", "one"});
  // Rows stored for two columns do not fit three, and the table drops them instead of widening
  // them: the row "1|one" is gone, and the next one starts the table anew.
  table.AddFieldDef(Q("Count"), ftInteger, 0);
  EXPECT_TRUE(RowTexts(table).isEmpty());
  AddRow(table, {"2", "two", "5"});
  EXPECT_EQ(RowTexts(table), QStringList{Q("2|two|5")});
  table.First();
  // Read through the pointer taken when the table had a single column and no rows; it has to
  // follow the cursor to the new row.
  EXPECT_EQ(id->AsString(), Q("2"));
  EXPECT_EQ(table.FieldByName(Q("Count"))->Index(), 2);

  TMemoryDataSet read;
  ASSERT_TRUE(read.LoadFromXML(table.SaveToXML()));
  // The three columns before this one came from the document in one go, not through AddFieldDef.
  // Their indexes must still run from 0 to 3 with the new one, and the row that was loaded is
  // dropped in the same way.
  read.AddFieldDef(Q("Extra"), ftString, 10);
  ASSERT_EQ(read.FieldCount(), 4);
  for (qsizetype i = 0; i < read.FieldCount(); ++i)
    EXPECT_EQ(read.Fields(i)->Index(), i);
  EXPECT_TRUE(RowTexts(read).isEmpty());
  AddRow(read, {"3", "three", "7", "x"});
  EXPECT_EQ(RowTexts(read), QStringList{Q("3|three|7|x")});
}

} // namespace
