#include "core/records/vqn_MemoryDataSet.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTime>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

bool IsDateTimeFieldType(TFieldType AType) {
  switch (AType) {
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftTimeStamp:
  case ftOraTimeStamp:
    return true;
  default:
    return false;
  }
}

// ---- TMemoryFieldDefs ----

const TMemoryFieldDef* TMemoryFieldDefs::Items(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < FItems.size() ? &FItems.at(AIndex) : nullptr;
}

qsizetype TMemoryFieldDefs::IndexOf(const QString& AName) const {
  for (qsizetype i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).Name == AName) return i;
  return -1;
}

// ---- TMemoryField ----

QString TMemoryField::FieldName() const {
  const TMemoryFieldDef* def = FDataSet->FieldDefs().Items(FIndex);
  return def ? def->Name : QString();
}

TFieldType TMemoryField::DataType() const {
  const TMemoryFieldDef* def = FDataSet->FieldDefs().Items(FIndex);
  return def ? def->DataType : ftUnknown;
}

int TMemoryField::Size() const {
  const TMemoryFieldDef* def = FDataSet->FieldDefs().Items(FIndex);
  return def ? def->Size : 0;
}

namespace {

// The cell CellValue gives, where it is, without the copy; nullptr where it gives an empty value.
const QVariant* CellAt(const QList<QVariant>* ARow, qsizetype AIndex) {
  return ARow && AIndex < ARow->size() ? &ARow->at(AIndex) : nullptr;
}

} // namespace

bool TMemoryField::IsNull() const {
  const QVariant* value = FDataSet->CellPlace(FIndex);
  return !value || value->isNull();
}

const QVariant* TMemoryField::Place() const {
  return FDataSet->CellPlace(FIndex);
}

QString TMemoryField::AsString() const {
  const QVariant* cell = FDataSet->CellPlace(FIndex);
  if (!cell || cell->isNull()) return QString();
  const QVariant& value = *cell;
  if (!IsDateTimeFieldType(DataType())) return value.toString();
  const TDateTime dateTime = value.toDouble();
  switch (DataType()) {
  case ftDate:
    return ALTFormatText().DateToText(dateTime);
  case ftTime:
    return ALTFormatText().TimeToText(dateTime);
  default:
    return ALTFormatText().DateTimeToText(dateTime);
  }
}

bool TMemoryField::SetAsString(const QString& AValue) {
  if (!IsDateTimeFieldType(DataType())) return FDataSet->SetCellValue(FIndex, AValue);
  // An empty text clears a date column; anything else is read in the storage form.
  if (AValue.isEmpty()) return FDataSet->SetCellValue(FIndex, QVariant());
  return SetAsDateTime(ALTFormatText().TextToDateTime(AValue));
}

TDateTime TMemoryField::AsDateTime() const {
  const QVariant value = FDataSet->CellValue(FIndex);
  if (value.isNull()) return 0;
  if (IsDateTimeFieldType(DataType())) return value.toDouble();
  return ALTFormatText().TextToDateTime(value.toString());
}

bool TMemoryField::SetAsDateTime(TDateTime AValue) {
  if (IsDateTimeFieldType(DataType())) return FDataSet->SetCellValue(FIndex, AValue);
  return FDataSet->SetCellValue(FIndex, ALTFormatText().DateTimeToText(AValue));
}

bool TMemoryField::Clear() {
  return FDataSet->SetCellValue(FIndex, QVariant());
}

// ---- TMemoryDataSet ----

TMemoryDataSet::TMemoryDataSet() = default;
TMemoryDataSet::~TMemoryDataSet() = default;

void TMemoryDataSet::ClearFieldDefs() {
  FFieldDefs.FItems.clear();
  RebuildFields();
}

void TMemoryDataSet::AddFieldDef(const QString& AName, TFieldType ADataType, int ASize,
                                 bool ARequired) {
  FFieldDefs.FItems.append({AName, ADataType, ASize, ARequired});
  // A field is only its place in the row: with one for every column before, only the new one is
  // made (a table is built column by column).
  if (qsizetype(FFields.size()) + 1 != FFieldDefs.Count()) {
    RebuildFields();
    return;
  }
  EmptyTable();
  FFields.push_back(std::make_unique<TMemoryField>(this, FFieldDefs.Count() - 1));
}

void TMemoryDataSet::AppendColumn(const QString& AName, TFieldType ADataType, int ASize) {
  FFieldDefs.FItems.append({AName, ADataType, ASize, false});
  for (QList<QVariant>& row : FRows)
    row.append(QVariant());
  if (FState != TState::Browse) FBuffer.append(QVariant());
  FFields.push_back(std::make_unique<TMemoryField>(this, FFieldDefs.Count() - 1));
}

void TMemoryDataSet::RebuildFields() {
  EmptyTable();
  FFields.clear();
  for (qsizetype i = 0; i < FFieldDefs.Count(); ++i)
    FFields.push_back(std::make_unique<TMemoryField>(this, i));
}

TMemoryField* TMemoryDataSet::Fields(qsizetype AIndex) const {
  return AIndex >= 0 && AIndex < qsizetype(FFields.size()) ? FFields[size_t(AIndex)].get()
                                                           : nullptr;
}

TMemoryField* TMemoryDataSet::FieldByName(const QString& AName) const {
  return Fields(FFieldDefs.IndexOf(AName));
}

qsizetype TMemoryDataSet::RecNo() const {
  if (FState == TState::Insert) return -1;
  return FCursor >= 0 && FCursor < FRows.size() ? FCursor : -1;
}

bool TMemoryDataSet::HasCurrentRow() const {
  return FState != TState::Browse || RecNo() >= 0;
}

void TMemoryDataSet::First() {
  Cancel();
  FCursor = 0;
}

void TMemoryDataSet::Next() {
  Cancel();
  if (FCursor < FRows.size()) ++FCursor;
}

void TMemoryDataSet::Append() {
  Cancel();
  FBuffer = QList<QVariant>(FFieldDefs.Count());
  FState = TState::Insert;
}

bool TMemoryDataSet::Edit() {
  if (FState == TState::Edit) return true;
  Cancel();
  if (RecNo() < 0) return false;
  FBuffer = FRows.at(FCursor);
  FState = TState::Edit;
  return true;
}

bool TMemoryDataSet::Post() {
  switch (FState) {
  case TState::Insert:
    FRows.append(FBuffer);
    FCursor = FRows.size() - 1;
    break;
  case TState::Edit:
    FRows[FCursor] = FBuffer;
    break;
  case TState::Browse:
    return false;
  }
  FBuffer.clear();
  FState = TState::Browse;
  return true;
}

void TMemoryDataSet::Cancel() {
  FBuffer.clear();
  FState = TState::Browse;
}

bool TMemoryDataSet::Delete() {
  Cancel();
  if (RecNo() < 0) return false;
  FRows.removeAt(FCursor);
  if (FCursor >= FRows.size() && FCursor > 0) FCursor = FRows.size() - 1;
  return true;
}

void TMemoryDataSet::EmptyTable() {
  Cancel();
  FRows.clear();
  FCursor = 0;
}

const QVariant* TMemoryDataSet::CellPlace(qsizetype AIndex) const {
  if (AIndex < 0 || AIndex >= FFieldDefs.Count()) return nullptr;
  if (FState != TState::Browse) return CellAt(&FBuffer, AIndex);
  if (RecNo() < 0) return nullptr;
  return CellAt(&FRows.at(FCursor), AIndex);
}

QVariant TMemoryDataSet::CellValue(qsizetype AIndex) const {
  if (AIndex < 0 || AIndex >= FFieldDefs.Count()) return {};
  if (FState != TState::Browse) return FBuffer.value(AIndex);
  if (RecNo() < 0) return {};
  return FRows.at(FCursor).value(AIndex);
}

bool TMemoryDataSet::SetCellValue(qsizetype AIndex, const QVariant& AValue) {
  if (FState == TState::Browse || AIndex < 0 || AIndex >= FBuffer.size()) return false;
  FBuffer[AIndex] = AValue;
  return true;
}

// ---- rowset persistence ----

bool IsSchemaIdentifier(const QString& AName) {
  if (AName.isEmpty() || AName.size() > 64) return false;
  for (qsizetype i = 0; i < AName.size(); ++i) {
    const char16_t c = AName.at(i).unicode();
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'_';
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

namespace {

const QString NsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString NsDataType = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString NsRowset = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString NsRow = QStringLiteral("#RowsetSchema");
// The length a long column declares; read back as size 0.
constexpr qint64 LongLength = 2147483647;
// The longest value a column of a declared length takes when read, whatever length it declares:
// such columns hold codes, names and captions, and a huge one stalls every window that shows it.
constexpr qsizetype MaxSizedTextLength = 32767;

// How a column type is declared: the data type, the database type and the long, fixed-length
// and auto-increment flags.
struct TXMLColumnType {
  TFieldType Type;
  const char* DataType;
  const char* DbType;
  bool Long;
  bool Fixed;
  bool AutoIncrement;
};

const TXMLColumnType XMLColumnTypes[] = {
    {ftString, "string", "str", false, false, false},
    {ftWideString, "string", "", false, false, false},
    {ftFixedChar, "string", "str", false, true, false},
    {ftFixedWideChar, "string", "", false, true, false},
    {ftMemo, "string", "str", true, false, false},
    {ftWideMemo, "string", "", true, false, false},
    {ftSmallint, "i2", "", false, false, false},
    {ftInteger, "int", "", false, false, false},
    {ftAutoInc, "int", "", false, false, true},
    {ftWord, "ui2", "", false, false, false},
    {ftLargeint, "i8", "", false, false, false},
    {ftBoolean, "boolean", "", false, false, false},
    {ftFloat, "float", "", false, false, false},
    {ftCurrency, "number", "currency", false, false, false},
    {ftBCD, "number", "numeric", false, false, false},
    {ftFMTBcd, "number", "decimal", false, false, false},
    {ftDate, "date", "", false, false, false},
    {ftTime, "time", "", false, false, false},
    {ftDateTime, "dateTime", "variantdate", false, false, false},
    {ftTimeStamp, "dateTime", "timestamp", false, false, false},
    {ftBytes, "bin.hex", "", false, true, false},
    {ftVarBytes, "bin.hex", "", false, false, false},
    {ftBlob, "bin.hex", "", true, false, false},
    {ftGuid, "uuid", "", false, false, false},
};

// A column whose type was never set is kept as a text column.
const TXMLColumnType* ColumnTypeOf(TFieldType AType) {
  if (AType == ftUnknown) AType = ftWideString;
  for (const TXMLColumnType& type : XMLColumnTypes)
    if (type.Type == AType) return &type;
  return nullptr;
}

// The exact declaration first; a file from elsewhere may spell a type with fewer marks, so the
// data type and the long flag alone decide then.
const TXMLColumnType* ColumnTypeOf(const QString& ADataType, const QString& ADbType, bool ALong,
                                   bool AFixed, bool AAutoIncrement) {
  for (const TXMLColumnType& type : XMLColumnTypes)
    if (ADataType == QLatin1String(type.DataType) && ADbType == QLatin1String(type.DbType) &&
        ALong == type.Long && AFixed == type.Fixed && AAutoIncrement == type.AutoIncrement)
      return &type;
  for (const TXMLColumnType& type : XMLColumnTypes)
    if (ADataType == QLatin1String(type.DataType) && ALong == type.Long) return &type;
  return nullptr;
}

// Names beginning with "xml" belong to XML itself: "xmlns" would declare a namespace instead.
bool IsColumnName(const QString& AName) {
  return IsSchemaIdentifier(AName) && !AName.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// Characters XML 1.0 can carry at all (escaped or not).
bool IsXMLText(const QString& AText) {
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText.at(i).unicode();
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= AText.size() || !QChar::isLowSurrogate(AText.at(i + 1).unicode())) return false;
      ++i;
      continue;
    }
    if (QChar::isLowSurrogate(c)) return false;
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// AText as an attribute value in UTF-8, escaped as QXmlStreamWriter escapes it: the markup
// characters and the line and tab characters as references. False, with the text cut short, for
// a character XML cannot carry (see IsXMLText): the check goes along with the copy.
bool AppendEscapedAttribute(QByteArray& AData, QStringView AText) {
  const char16_t* at = AText.utf16();
  const qsizetype size = AText.size();
  // Values are mostly plain ASCII: each run of characters kept as they are goes in one step.
  const auto plain = [](char16_t AChar) {
    return AChar >= 0x20 && AChar < 0x80 && AChar != u'<' && AChar != u'>' && AChar != u'&' &&
           AChar != u'"';
  };
  for (qsizetype i = 0; i < size;) {
    if (plain(at[i])) {
      qsizetype end = i + 1;
      while (end < size && plain(at[end]))
        ++end;
      const qsizetype from = AData.size();
      AData.resize(from + (end - i));
      char* out = AData.data() + from;
      for (; i < end; ++i)
        *out++ = char(at[i]);
      continue;
    }
    const char16_t c = at[i];
    if (c >= 0x80) {
      // A surrogate pair lies within the run: both halves are beyond ASCII.
      qsizetype end = i;
      for (; end < size && at[end] >= 0x80; ++end) {
        const char16_t wide = at[end];
        if (QChar::isHighSurrogate(wide)) {
          if (end + 1 >= size || !QChar::isLowSurrogate(at[end + 1])) return false;
          ++end;
        } else if (QChar::isLowSurrogate(wide) || wide == 0xFFFE || wide == 0xFFFF) {
          return false;
        }
      }
      AData += AText.sliced(i, end - i).toUtf8();
      i = end;
      continue;
    }
    switch (c) {
    case u'<':
      AData += "&lt;";
      break;
    case u'>':
      AData += "&gt;";
      break;
    case u'&':
      AData += "&amp;";
      break;
    case u'"':
      AData += "&quot;";
      break;
    case u'\t':
      AData += "&#9;";
      break;
    case u'\n':
      AData += "&#10;";
      break;
    case u'\r':
      AData += "&#13;";
      break;
    default:
      return false; // the other control characters
    }
    ++i;
  }
  return true;
}

QString DateText(TDateTime AValue) {
  int year = 0, month = 0, day = 0;
  DecodeDate(AValue, year, month, day);
  QString text;
  text.reserve(10);
  AppendPadded(text, year, 4);
  text += QLatin1Char('-');
  AppendPadded(text, month, 2);
  text += QLatin1Char('-');
  AppendPadded(text, day, 2);
  return text;
}

QString TimeText(TDateTime AValue) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(AValue, hour, minute, second, msec);
  QString text;
  text.reserve(12);
  AppendPadded(text, hour, 2);
  text += QLatin1Char(':');
  AppendPadded(text, minute, 2);
  text += QLatin1Char(':');
  AppendPadded(text, second, 2);
  if (msec != 0) {
    text += QLatin1Char('.');
    AppendPadded(text, msec, 3);
  }
  return text;
}

// The schema's forms: date "yyyy-MM-dd", time "HH:mm:ss[.zzz]", date-time both joined by "T".
QString DateTimeValueText(TFieldType AType, TDateTime AValue) {
  switch (AType) {
  case ftDate:
    return DateText(AValue);
  case ftTime:
    return TimeText(AValue);
  default:
    return DateText(AValue) + QLatin1Char('T') + TimeText(AValue);
  }
}

// The number of ACount digits at AAt of AText; -1 when one of them is no ASCII digit.
int FixedDigits(const QString& AText, qsizetype AAt, int ACount) {
  int value = 0;
  for (int i = 0; i < ACount; ++i) {
    const char16_t c = AText.at(AAt + i).unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + int(c - u'0');
  }
  return value;
}

// Every row of a table has its dates in the storage form: those are read digit by digit, and
// anything else as before through the format.
bool ParseTime(const QString& AText, TDateTime& ATime) {
  const bool withMSecs = AText.size() == 12 && AText.at(8) == QLatin1Char('.');
  if ((AText.size() == 8 || withMSecs) && AText.at(2) == QLatin1Char(':') &&
      AText.at(5) == QLatin1Char(':')) {
    const int hour = FixedDigits(AText, 0, 2);
    const int minute = FixedDigits(AText, 3, 2);
    const int second = FixedDigits(AText, 6, 2);
    const int msec = withMSecs ? FixedDigits(AText, 9, 3) : 0;
    if (hour >= 0 && minute >= 0 && second >= 0 && msec >= 0)
      return QTime::isValid(hour, minute, second, msec) &&
             TryEncodeTime(hour, minute, second, msec, ATime);
  }
  const QTime time =
      QTime::fromString(AText, AText.contains(QLatin1Char('.')) ? QStringLiteral("HH:mm:ss.zzz")
                                                                : QStringLiteral("HH:mm:ss"));
  return time.isValid() &&
         TryEncodeTime(time.hour(), time.minute(), time.second(), time.msec(), ATime);
}

bool ParseDate(const QString& AText, TDateTime& ADate) {
  if (AText.size() == 10 && AText.at(4) == QLatin1Char('-') && AText.at(7) == QLatin1Char('-')) {
    const int year = FixedDigits(AText, 0, 4);
    const int month = FixedDigits(AText, 5, 2);
    const int day = FixedDigits(AText, 8, 2);
    if (year >= 0 && month >= 0 && day >= 0)
      return QDate::isValid(year, month, day) && TryEncodeDate(year, month, day, ADate);
  }
  const QDate date = QDate::fromString(AText, QStringLiteral("yyyy-MM-dd"));
  return date.isValid() && TryEncodeDate(date.year(), date.month(), date.day(), ADate);
}

bool ParseDateTimeValue(TFieldType AType, const QString& AText, TDateTime& AValue) {
  switch (AType) {
  case ftDate:
    return ParseDate(AText, AValue);
  case ftTime:
    return ParseTime(AText, AValue);
  default: {
    const qsizetype at = AText.indexOf(QLatin1Char('T'));
    TDateTime date = 0;
    TDateTime time = 0;
    if (at < 0) {
      if (!ParseDate(AText, date)) return false;
    } else if (!ParseDate(AText.left(at), date) || !ParseTime(AText.mid(at + 1), time)) {
      return false;
    }
    // Days before the epoch count backwards while the time of day still runs forwards.
    AValue = date < 0 ? date - time : date + time;
    return true;
  }
  }
}

QString LineText(const QXmlStreamReader& AReader) {
  return QStringLiteral(" (line ") + QString::number(AReader.lineNumber()) + QLatin1Char(')');
}

// The most attributes one element and the most columns a table may have. Qt's reader compares each
// attribute of an element with every one before it, so a crowded element costs the square of its
// attributes; no table comes near these.
constexpr qsizetype MaxTableAttributes = 1024;
constexpr qsizetype MaxTableColumns = 1024;

// The line of the byte at AOffset.
qsizetype LineAtOffset(QByteArrayView AData, qsizetype AOffset) {
  return AData.first(AOffset).count('\n') + 1;
}

// The offset of the first element with more than AMost attributes; -1 when there is none. Counts
// the "=" of a tag outside its quoted values, past comments, character data and instructions.
qsizetype CrowdedElementOffset(QByteArrayView AData, qsizetype AMost) {
  const char* const begin = AData.data();
  const char* const end = begin + AData.size();
  const auto skipPast = [end](const char* AFrom, QByteArrayView AClose) {
    const qsizetype at = QByteArrayView(AFrom, end - AFrom).indexOf(AClose);
    return at < 0 ? end : AFrom + at + AClose.size();
  };
  for (const char* p = begin; p < end;) {
    p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
    if (!p) break;
    const char* const tag = p++;
    const QByteArrayView rest(p, end - p);
    if (rest.startsWith("!--")) {
      p = skipPast(p + 3, "-->");
      continue;
    }
    if (rest.startsWith("![CDATA[")) {
      p = skipPast(p + 8, "]]>");
      continue;
    }
    if (rest.startsWith("?")) {
      p = skipPast(p + 1, "?>");
      continue;
    }
    qsizetype attributes = 0;
    while (p < end && *p != '>') {
      const char c = *p++;
      if (c == '"' || c == '\'') {
        const void* close = std::memchr(p, c, std::size_t(end - p));
        p = close ? static_cast<const char*>(close) + 1 : end;
      } else if (c == '=' && ++attributes > AMost) {
        return tag - begin;
      } else if (c == '<') {
        // A tag left open: the reader reports it.
        --p;
        break;
      }
    }
  }
  return -1;
}

// The offset of the first byte that is not part of valid UTF-8; -1 when all are.
qsizetype InvalidUtf8Offset(QByteArrayView AData) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(AData.data());
  const qsizetype n = AData.size();
  const auto continues = [&](qsizetype AAt, unsigned char ALow, unsigned char AHigh) {
    return AAt < n && bytes[AAt] >= ALow && bytes[AAt] <= AHigh;
  };
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = bytes[i];
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (b < 0x80)
      length = 1;
    else if (b >= 0xC2 && b <= 0xDF)
      length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (length > 1 && !continues(i + 1, low, high)) return i;
    for (qsizetype k = 2; k < length; ++k)
      if (!continues(i + k, 0x80, 0xBF)) return i;
    i += length;
  }
  return -1;
}

// Where a document read as UTF-8 breaks its encoding: the reader decodes the whole text before it
// parses and so names line 1 for a fault anywhere. -1 for a document in another declared encoding
// or without such a fault.
qsizetype Utf8FaultOffset(QByteArrayView AData) {
  if (AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF")) return -1;
  if (AData.startsWith("<?xml")) {
    const qsizetype close = AData.indexOf("?>");
    const QByteArray declaration =
        AData.first(close < 0 ? AData.size() : close).toByteArray().toLower();
    const qsizetype at = declaration.indexOf("encoding");
    if (at >= 0 && !declaration.mid(at).contains("utf-8")) return -1;
  }
  return InvalidUtf8Offset(AData);
}

// Writes into room made beforehand: the texts of a head are short and mostly fixed.
struct THeadWriter {
  char* At;
  void Put(std::string_view AText) {
    std::memcpy(At, AText.data(), AText.size());
    At += AText.size();
  }
  void Put(char AChar) { *At++ = AChar; }
  void PutLatin1(const QString& AText) {
    for (const QChar c : AText)
      *At++ = c.unicode() > 0xFF ? '?' : char(c.unicode());
  }
  void PutNumber(qint64 AValue) { At = std::to_chars(At, At + 24, AValue).ptr; }
};

// The document up to its rows for the columns ADefs (valid names, types that can be saved).
void AppendRowsetHead(QByteArray& AData, const QList<TMemoryFieldDef>& ADefs) {
  using namespace std::string_view_literals;
  // Made for every table read and written: the head is put together in room made for the
  // longest it can be, then cut to its length.
  qsizetype room = 512 + NsSchema.size() + NsDataType.size() + NsRowset.size() + NsRow.size();
  for (const TMemoryFieldDef& def : ADefs)
    room += 400 + def.Name.size();
  const qsizetype start = AData.size();
  AData.resize(start + room);
  THeadWriter out{AData.data() + start};
  out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml xmlns:s=\""sv);
  out.PutLatin1(NsSchema);
  out.Put("\" xmlns:dt=\""sv);
  out.PutLatin1(NsDataType);
  out.Put("\" xmlns:rs=\""sv);
  out.PutLatin1(NsRowset);
  out.Put("\" xmlns:z=\""sv);
  out.PutLatin1(NsRow);
  out.Put("\">\n"
          "  <s:Schema id=\"RowsetSchema\">\n"
          "    <s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">\n"sv);
  for (qsizetype i = 0; i < ADefs.size(); ++i) {
    const TMemoryFieldDef* def = &ADefs.at(i);
    const TXMLColumnType* type = ColumnTypeOf(def->DataType);
    out.Put("      <s:AttributeType name=\""sv);
    out.PutLatin1(def->Name);
    out.Put("\" rs:number=\""sv);
    out.PutNumber(i + 1);
    out.Put("\" rs:write=\"true\""sv);
    if (type->AutoIncrement) out.Put(" rs:autoincrement=\"true\""sv);
    out.Put(">\n        <s:datatype dt:type=\""sv);
    out.Put(type->DataType);
    out.Put('"');
    if (*type->DbType) {
      out.Put(" rs:dbtype=\""sv);
      out.Put(type->DbType);
      out.Put('"');
    }
    if (def->Size > 0 || type->Long) {
      out.Put(" dt:maxLength=\""sv);
      out.PutNumber(def->Size > 0 ? qint64(def->Size) : LongLength);
      out.Put('"');
    }
    out.Put(def->Required ? " rs:maybenull=\"false\""sv : " rs:maybenull=\"true\""sv);
    if (type->Long) out.Put(" rs:long=\"true\""sv);
    if (type->Fixed) out.Put(" rs:fixedlength=\"true\""sv);
    out.Put("/>\n      </s:AttributeType>\n"sv);
  }
  out.Put("      <s:extends type=\"rs:rowbase\"/>\n"
          "    </s:ElementType>\n"
          "  </s:Schema>\n"sv);
  AData.truncate(out.At - AData.constData());
}

// Walks a document we wrote, one expected piece after the other.
struct TOwnCursor {
  QByteArrayView Data;
  qsizetype At{0};
  // Past AText when it comes next.
  bool Skip(const char* AText, qsizetype ASize) {
    if (Data.size() - At < ASize || std::memcmp(Data.data() + At, AText, std::size_t(ASize)) != 0)
      return false;
    At += ASize;
    return true;
  }
  bool Skip(const QByteArray& AText) { return Skip(AText.constData(), AText.size()); }
  // The literals' lengths are known when compiling.
  template <std::size_t N> bool Skip(const char (&AText)[N]) {
    return Skip(AText, qsizetype(N - 1));
  }
  // The text up to the next quote, and past that quote.
  bool Quoted(QByteArrayView& AValue) {
    const void* close = std::memchr(Data.data() + At, '"', std::size_t(Data.size() - At));
    if (!close) return false;
    const qsizetype end = static_cast<const char*>(close) - Data.data();
    AValue = Data.sliced(At, end - At);
    At = end + 1;
    return true;
  }
};

// The declaration exactly as our writer writes it for a column type.
const TXMLColumnType* OwnColumnTypeOf(QByteArrayView ADataType, QByteArrayView ADbType, bool ALong,
                                      bool AFixed, bool AAutoIncrement) {
  // The flags and a first letter rule out most types before any text is compared.
  const char first = ADataType.isEmpty() ? '\0' : ADataType.front();
  for (const TXMLColumnType& type : XMLColumnTypes)
    if (ALong == type.Long && AFixed == type.Fixed && AAutoIncrement == type.AutoIncrement &&
        first == type.DataType[0] && ADataType == type.DataType && ADbType == type.DbType)
      return &type;
  return nullptr;
}

// An attribute value of a document we wrote, unescaped; false for anything our writer does not
// write (other references, raw line characters, a "<", invalid UTF-8, characters XML cannot
// carry), which the full reader then judges.
bool OwnRowsetText(QByteArrayView AValue, QString& AText) {
  const char* const begin = AValue.data();
  const qsizetype size = AValue.size();
  bool plain = true;
  for (qsizetype i = 0; i < size && plain; ++i) {
    const uchar c = uchar(begin[i]);
    plain = c >= 0x20 && c < 0x80 && c != '&' && c != '<';
  }
  if (plain) {
    AText = QString::fromLatin1(AValue);
    return true;
  }
  AText.clear();
  AText.reserve(size);
  for (qsizetype i = 0; i < size;) {
    const uchar c = uchar(begin[i]);
    if (c >= 0x80) {
      qsizetype end = i + 1;
      while (end < size && uchar(begin[end]) >= 0x80)
        ++end;
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                       QStringDecoder::Flag::ConvertInitialBom);
      AText += decoder.decode(AValue.sliced(i, end - i));
      if (decoder.hasError()) return false;
      i = end;
      continue;
    }
    if (c < 0x20 || c == '<') return false;
    if (c != '&') {
      AText += QLatin1Char(char(c));
      ++i;
      continue;
    }
    static const struct {
      const char* Reference;
      char16_t Character;
    } references[] = {{"&lt;", u'<'},    {"&gt;", u'>'},  {"&amp;", u'&'},  {"&quot;", u'"'},
                      {"&apos;", u'\''}, {"&#9;", u'\t'}, {"&#10;", u'\n'}, {"&#13;", u'\r'}};
    bool known = false;
    for (const auto& reference : references)
      if (AValue.sliced(i).startsWith(reference.Reference)) {
        AText += QChar(reference.Character);
        i += qsizetype(std::strlen(reference.Reference));
        known = true;
        break;
      }
    if (!known) return false;
  }
  return IsXMLText(AText);
}

// A document in exactly the form SaveToXML writes, read without the general XML reader, which
// took most of the start-up's reading: the same columns and rows the full reader finds in it.
// False for any other document, which the full reader then reads.
bool ReadOwnRowset(QByteArrayView AData, TMemoryTableContent& AContent) {
  // The writer's head without columns: what comes before them and what follows them.
  static const struct TOwnHead {
    QByteArray Before;
    QByteArray After;
    TOwnHead() {
      QByteArray head;
      AppendRowsetHead(head, {});
      const qsizetype columns = head.indexOf("      <s:extends ");
      Before = head.first(columns);
      After = head.sliced(columns);
    }
  } ownHead;
  if (!AData.startsWith(ownHead.Before)) return false;
  qsizetype p = ownHead.Before.size();
  QList<TMemoryFieldDef> defs;
  // The names as the document spells them; the document outlives the reading.
  QVarLengthArray<QByteArrayView, 64> names;
  // Each column exactly as our writer writes it: every part in its order and form, so that the
  // head is the writer's for these columns.
  TOwnCursor in{AData, p};
  while (in.Skip("      <s:AttributeType name=\"")) {
    if (defs.size() == MaxTableColumns) return false;
    QByteArrayView name, number, dataType, dbType, length, maybeNull;
    char ordinal[24];
    const char* const ordinalEnd =
        std::to_chars(ordinal, ordinal + sizeof ordinal, defs.size() + 1).ptr;
    if (!in.Quoted(name) || !in.Skip(" rs:number=\"") || !in.Quoted(number) ||
        number != QByteArrayView(ordinal, ordinalEnd - ordinal) || !in.Skip(" rs:write=\"true\""))
      return false;
    const bool autoIncrement = in.Skip(" rs:autoincrement=\"true\"");
    if (!in.Skip(">\n        <s:datatype dt:type=\"") || !in.Quoted(dataType)) return false;
    if (in.Skip(" rs:dbtype=\"") && (!in.Quoted(dbType) || dbType.isEmpty())) return false;
    const bool sized = in.Skip(" dt:maxLength=\"");
    if (sized && !in.Quoted(length)) return false;
    if (!in.Skip(" rs:maybenull=\"") || !in.Quoted(maybeNull) ||
        (maybeNull != "true" && maybeNull != "false"))
      return false;
    const bool isLong = in.Skip(" rs:long=\"true\"");
    const bool fixed = in.Skip(" rs:fixedlength=\"true\"");
    if (!in.Skip("/>\n      </s:AttributeType>\n")) return false;
    TMemoryFieldDef def;
    def.Name = QString::fromLatin1(name);
    if (!IsColumnName(def.Name) || names.contains(name)) return false;
    const TXMLColumnType* column = OwnColumnTypeOf(dataType, dbType, isLong, fixed, autoIncrement);
    if (!column) return false;
    quint64 size = 0;
    if (sized) {
      const char* const end = length.data() + length.size();
      const auto read = std::from_chars(length.data(), end, size);
      // The writer's number: no leading nought, and one it writes for this type.
      if (length.isEmpty() || length.front() == '0' || read.ec != std::errc() || read.ptr != end ||
          size > quint64(LongLength) || (size == quint64(LongLength) && !column->Long))
        return false;
    } else if (column->Long) {
      return false;
    }
    def.DataType = column->Type;
    def.Size = size == quint64(LongLength) ? 0 : int(size);
    def.Required = maybeNull == "false";
    defs.append(def);
    names.append(name);
  }
  if (!in.Skip(ownHead.After)) return false;
  p = in.At;
  QList<QList<QVariant>> rows;
  const QByteArrayView rest = AData.sliced(p);
  if (rest == "  <rs:data/>\n</xml>\n") {
    AContent.FieldDefs = std::move(defs);
    AContent.Rows = std::move(rows);
    return true;
  }
  if (!rest.startsWith("  <rs:data>\n")) return false;
  p += 12;
  const qsizetype size = AData.size();
  const char* const data = AData.data();
  QString text;
  struct {
    bool Known{false};
    TFieldType Type{};
    QString Text;
    TDateTime Value{0};
  } lastDate;
  while (AData.sliced(p).startsWith("    <z:row")) {
    p += 10;
    QList<QVariant> cells(defs.size());
    qsizetype next = 0;
    for (;;) {
      if (p + 3 <= size && data[p] == '/' && data[p + 1] == '>' && data[p + 2] == '\n') {
        p += 3;
        break;
      }
      if (p >= size || data[p] != ' ') return false;
      ++p;
      const qsizetype equals = AData.indexOf('=', p);
      if (equals < 0 || equals + 1 >= size || data[equals + 1] != '"') return false;
      const QByteArrayView name = AData.sliced(p, equals - p);
      // Our writer keeps the columns' order.
      while (next < defs.size() && names.at(next) != name)
        ++next;
      if (next == defs.size()) return false;
      const qsizetype column = next++;
      p = equals + 2;
      const void* close = std::memchr(data + p, '"', std::size_t(size - p));
      if (!close) return false;
      const qsizetype end = static_cast<const char*>(close) - data;
      if (!OwnRowsetText(AData.sliced(p, end - p), text)) return false;
      p = end + 1;
      const TMemoryFieldDef& def = defs.at(column);
      if (def.Size > 0 && text.size() > MaxSizedTextLength) return false;
      if (!IsDateTimeFieldType(def.DataType)) {
        cells[column] = text;
        continue;
      }
      // Rows written together share their stamps: the same text of the same type is read once.
      if (!lastDate.Known || lastDate.Type != def.DataType || lastDate.Text != text) {
        TDateTime value = 0;
        if (!ParseDateTimeValue(def.DataType, text, value)) return false;
        lastDate = {true, def.DataType, text, value};
      }
      cells[column] = lastDate.Value;
    }
    rows.append(std::move(cells));
  }
  if (AData.sliced(p) != "  </rs:data>\n</xml>\n") return false;
  AContent.FieldDefs = std::move(defs);
  AContent.Rows = std::move(rows);
  return true;
}

} // namespace

QByteArray TMemoryDataSet::SaveToXML(QString* AError) const {
  const auto fail = [AError](const QString& AText) {
    if (AError) *AError = AText;
    return QByteArray();
  };
  for (qsizetype i = 0; i < FFieldDefs.Count(); ++i) {
    const TMemoryFieldDef* def = FFieldDefs.Items(i);
    if (!IsColumnName(def->Name))
      return fail(QStringLiteral("Invalid field name \"") + def->Name + QStringLiteral("\"."));
    if (FFieldDefs.IndexOf(def->Name) != i)
      return fail(QStringLiteral("Duplicate field name \"") + def->Name + QStringLiteral("\"."));
    if (!ColumnTypeOf(def->DataType))
      return fail(QStringLiteral("Field \"") + def->Name +
                  QStringLiteral("\" has a type that cannot be saved (") +
                  QString::number(int(def->DataType)) + QStringLiteral(")."));
  }
  // The text is put together here, byte for byte as QXmlStreamWriter writes it with automatic
  // formatting (indent 2): a writer call per value cost most of a save.
  QByteArray data;
  data.reserve(1024 + FFieldDefs.Count() * 256 + FRows.size() * FFieldDefs.Count() * 24);
  AppendRowsetHead(data, FFieldDefs.FItems);
  if (FRows.isEmpty()) {
    data += "  <rs:data/>\n</xml>\n";
    return data;
  }
  data += "  <rs:data>\n";
  QList<QByteArray> names;
  for (qsizetype i = 0; i < FFieldDefs.Count(); ++i)
    names << ' ' + FFieldDefs.Items(i)->Name.toLatin1() + "=\"";
  // The rows of a table mostly carry the same time stamp: its text is kept while it repeats.
  struct TStampText {
    TFieldType Type{ftUnknown};
    quint64 Bits{0};
    QString Text;
  } stamp;
  for (qsizetype row = 0; row < FRows.size(); ++row) {
    data += "    <z:row";
    const QList<QVariant>& cells = FRows.at(row);
    for (qsizetype i = 0; i < FFieldDefs.Count(); ++i) {
      const QVariant cell = cells.value(i);
      // A null cell has no attribute; an empty text has an empty one.
      if (cell.isNull()) continue;
      const TMemoryFieldDef* def = FFieldDefs.Items(i);
      QString text;
      if (IsDateTimeFieldType(def->DataType)) {
        const double value = cell.toDouble();
        const quint64 bits = std::bit_cast<quint64>(value);
        if (stamp.Type != def->DataType || stamp.Bits != bits || stamp.Text.isNull())
          stamp = {def->DataType, bits, DateTimeValueText(def->DataType, value)};
        text = stamp.Text;
      } else {
        text = cell.toString();
      }
      data += names.at(i);
      if (!AppendEscapedAttribute(data, text))
        return fail(QStringLiteral("The value of field \"") + def->Name +
                    QStringLiteral("\" in row ") + QString::number(row + 1) +
                    QStringLiteral(" holds a character that cannot be saved."));
      data += '"';
    }
    data += "/>\n";
  }
  data += "  </rs:data>\n</xml>\n";
  return data;
}

bool TMemoryDataSet::LoadFromXML(const QByteArray& AData, QString* AError) {
  TMemoryTableContent content;
  if (!ReadXML(AData, content, AError)) return false;
  SetContent(std::move(content));
  return true;
}

void TMemoryDataSet::SetContent(TMemoryTableContent AContent) {
  FFieldDefs.FItems = std::move(AContent.FieldDefs);
  RebuildFields();
  FRows = std::move(AContent.Rows);
  FCursor = 0;
}

bool TMemoryDataSet::ReadXML(const QByteArray& AData, TMemoryTableContent& AContent,
                             QString* AError) {
  if (ReadOwnRowset(AData, AContent)) return true;
  if (const qsizetype crowded = CrowdedElementOffset(AData, MaxTableAttributes); crowded >= 0) {
    if (AError)
      *AError = QStringLiteral("An element holds more than %1 attributes (line %2)")
                    .arg(MaxTableAttributes)
                    .arg(LineAtOffset(AData, crowded));
    return false;
  }
  QXmlStreamReader reader(AData);
  QList<TMemoryFieldDef> defs;
  QHash<QString, qsizetype> columns;
  QList<QList<QVariant>> rows;
  bool schemaRead = false;
  bool rootSeen = false;
  QString error;
  const auto attribute = [](const QXmlStreamAttributes& AAttributes, const QString& ANamespace,
                            const QString& AName) {
    for (const QXmlStreamAttribute& item : AAttributes)
      if (item.namespaceUri() == ANamespace && item.name() == AName) return item.value().toString();
    return QString();
  };
  const auto isTrue = [](const QString& AText) {
    return AText == QLatin1String("true") || AText == QLatin1String("1");
  };

  while (error.isEmpty() && !reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
      error = QStringLiteral("Document type declarations are not allowed") + LineText(reader);
      break;
    case QXmlStreamReader::EntityReference:
      error = QStringLiteral("Unknown entity \"") + reader.name().toString() + QLatin1Char('"') +
              LineText(reader);
      break;
    case QXmlStreamReader::StartElement: {
      const QString ns = reader.namespaceUri().toString();
      const QString name = reader.name().toString();
      const QXmlStreamAttributes attributes = reader.attributes();
      if (!rootSeen) {
        rootSeen = true;
        if (!ns.isEmpty() || name != QLatin1String("xml"))
          error = QStringLiteral("Not a rowset document") + LineText(reader);
        break;
      }
      if (ns == NsSchema && name == QLatin1String("AttributeType")) {
        TMemoryFieldDef def;
        def.Name = attribute(attributes, QString(), QStringLiteral("name"));
        if (!IsColumnName(def.Name)) {
          error = QStringLiteral("Invalid field name \"") + def.Name + QLatin1Char('"') +
                  LineText(reader);
          break;
        }
        if (columns.contains(def.Name)) {
          error = QStringLiteral("Duplicate field name \"") + def.Name + QLatin1Char('"') +
                  LineText(reader);
          break;
        }
        if (defs.size() == MaxTableColumns) {
          error = QStringLiteral("The table has more than %1 fields").arg(MaxTableColumns) +
                  LineText(reader);
          break;
        }
        bool autoIncrement =
            isTrue(attribute(attributes, NsRowset, QStringLiteral("autoincrement")));
        QString dataType, dbType, length;
        bool isLong = false, fixed = false, required = false;
        // The declaration of the column's data sits in the child element.
        while (reader.readNextStartElement()) {
          if (reader.namespaceUri() == NsSchema && reader.name() == QLatin1String("datatype")) {
            const QXmlStreamAttributes types = reader.attributes();
            dataType = attribute(types, NsDataType, QStringLiteral("type"));
            dbType = attribute(types, NsRowset, QStringLiteral("dbtype"));
            length = attribute(types, NsDataType, QStringLiteral("maxLength"));
            isLong = isTrue(attribute(types, NsRowset, QStringLiteral("long")));
            fixed = isTrue(attribute(types, NsRowset, QStringLiteral("fixedlength")));
            required =
                attribute(types, NsRowset, QStringLiteral("maybenull")) == QLatin1String("false");
            autoIncrement = autoIncrement ||
                            isTrue(attribute(types, NsRowset, QStringLiteral("autoincrement")));
          }
          reader.skipCurrentElement();
        }
        const TXMLColumnType* type = ColumnTypeOf(dataType, dbType, isLong, fixed, autoIncrement);
        if (!type) {
          error = QStringLiteral("Unknown type \"") + dataType + QStringLiteral("\" of field \"") +
                  def.Name + QLatin1Char('"') + LineText(reader);
          break;
        }
        bool ok = true;
        const qint64 size = length.isEmpty() ? 0 : length.toLongLong(&ok);
        if (!ok || size < 0 || size > LongLength) {
          error = QStringLiteral("Invalid length of field \"") + def.Name + QLatin1Char('"') +
                  LineText(reader);
          break;
        }
        def.DataType = type->Type;
        def.Size = size == LongLength ? 0 : int(size);
        def.Required = required;
        columns.insert(def.Name, defs.size());
        defs.append(def);
        schemaRead = true;
      } else if (ns == NsRow && name == QLatin1String("row")) {
        if (!schemaRead) {
          error = QStringLiteral("A row comes before the schema") + LineText(reader);
          break;
        }
        QList<QVariant> cells(defs.size());
        qsizetype next = 0;
        for (const QXmlStreamAttribute& item : attributes) {
          // Only plain attributes name columns; anything else a writer added is passed over.
          if (!item.namespaceUri().isEmpty()) continue;
          // The attributes come in the columns' order as a rule; the look-up serves the rest.
          const qsizetype column = next < defs.size() && defs.at(next).Name == item.name()
                                       ? next
                                       : columns.value(item.name().toString(), -1);
          if (column < 0) continue;
          next = column + 1;
          if (defs.at(column).Size > 0 && item.value().size() > MaxSizedTextLength) {
            error = QStringLiteral("The value of field \"") + defs.at(column).Name +
                    QStringLiteral("\" in row ") + QString::number(rows.size() + 1) +
                    QStringLiteral(" is longer than %1 characters").arg(MaxSizedTextLength) +
                    LineText(reader);
            break;
          }
          const QString text = item.value().toString();
          const TFieldType type = defs.at(column).DataType;
          if (!IsDateTimeFieldType(type)) {
            cells[column] = text;
            continue;
          }
          TDateTime value = 0;
          if (!ParseDateTimeValue(type, text, value)) {
            error = QStringLiteral("Invalid date \"") + text + QStringLiteral("\" in field \"") +
                    defs.at(column).Name + QLatin1Char('"') + LineText(reader);
            break;
          }
          cells[column] = value;
        }
        rows.append(cells);
      }
      break;
    }
    default:
      break;
    }
  }
  if (error.isEmpty() && reader.hasError()) {
    const qsizetype fault = Utf8FaultOffset(AData);
    error = reader.errorString() +
            (fault >= 0 ? QStringLiteral(" (line %1)").arg(LineAtOffset(AData, fault))
                        : LineText(reader));
  }
  if (!error.isEmpty()) {
    if (AError) *AError = error;
    return false;
  }
  AContent.FieldDefs = std::move(defs);
  AContent.Rows = std::move(rows);
  return true;
}

bool TMemoryDataSet::SaveToXMLFile(const QString& AFileName, QString* AError) const {
  QString error;
  const QByteArray data = SaveToXML(&error);
  if (data.isEmpty() || !WriteFileAtomically(AFileName, data, &error)) {
    if (AError)
      *AError = QStringLiteral("Unable to save ") + AFileName + QStringLiteral(": ") + error;
    return false;
  }
  return true;
}

bool TMemoryDataSet::LoadFromXMLFile(const QString& AFileName, QString* AError) {
  TMemoryTableContent content;
  if (!ReadXMLFile(AFileName, content, AError)) return false;
  SetContent(std::move(content));
  return true;
}

bool TMemoryDataSet::ReadXMLFile(const QString& AFileName, TMemoryTableContent& AContent,
                                 QString* AError) {
  QFile file(AFileName);
  QString error;
  if (!file.open(QIODevice::ReadOnly))
    error = file.errorString();
  else if (!ReadXML(file.readAll(), AContent, &error) && error.isEmpty())
    error = QStringLiteral("Unreadable file");
  if (error.isEmpty()) return true;
  if (AError)
    *AError = QStringLiteral("Unable to read ") + AFileName + QStringLiteral(": ") + error;
  return false;
}
