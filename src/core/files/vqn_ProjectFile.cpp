#include "core/files/vqn_ProjectFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"

namespace {

const QChar ProjectDelimiter = QLatin1Char(';');
const QChar ProjectDecimalSeparator = QLatin1Char(',');
const QChar SettingsLineStart = QLatin1Char('<');
const QString LineEnd = QStringLiteral("\r\n");

// A damaged file can be mostly garbage; the first findings say enough.
constexpr qsizetype MaxProblems = 100;
// Findings quote at most this much of the line.
constexpr qsizetype MaxQuoted = 60;
// A file is written in pieces of about this size.
constexpr qsizetype ProjectFilePieceBytes = qsizetype(1) << 18;
// Dates run from year 1 to 9999; a larger day count is no move of a project's range.
constexpr double MaxDeltaDays = 3700000;

QString ProjectFileFileText(const QString& AFileName) {
  return QDir::toNativeSeparators(AFileName);
}

QString ProjectFileQuoted(const QString& AText) {
  return QLatin1Char('"') +
         (AText.size() > MaxQuoted ? AText.left(MaxQuoted) + QStringLiteral("...") : AText) +
         QLatin1Char('"');
}

// A slot registry line as the slots write it: name first, value last.
bool IsCompleteSettingsLine(const QString& AText) {
  return AText.startsWith(QLatin1String("<sn>")) && AText.contains(QLatin1String("</sn>")) &&
         ((AText.contains(QLatin1String("<sv>")) && AText.endsWith(QLatin1String("</sv>"))) ||
          (AText.contains(QLatin1String("<sve>")) && AText.endsWith(QLatin1String("</sve>"))));
}

// The series of the package a line's key leads to through the bundles; nil when a step finds none.
TSeries* SeriesOfLine(const TSeriesPackage* APackage, const TProjectLine* ALine) {
  if (!APackage || !ALine) return nullptr;
  const TCSATypeBundle* csa = APackage->BundleByCSAType(ALine->CSAType());
  const TSeriesTypeBundle* seriesType = csa ? csa->BySeriesType(ALine->SeriesType()) : nullptr;
  const TDisplayTypeBundle* displayType =
      seriesType ? seriesType->FindDisplayType(ALine->DisplayType()) : nullptr;
  return displayType ? displayType->ByFrequency(ALine->Frequency()) : nullptr;
}

// The file still holds the line (compared by address only: a line the file freed is never
// touched) and the line still belongs to the series, not to another line made at the same place.
bool FileHoldsLineOfSeries(const TProjectFile* AFile, const TProjectLine* ALine,
                           const TSeries* ASeries) {
  if (!AFile->HoldsLine(ALine)) return false;
  if (ALine->Header() == ASeries->Stamp()) return true;
  return ALine->ItemID() == ASeries->ItemID() &&
         SeriesOfLine(ASeries->SeriesPackage(), ALine) == ASeries;
}

} // namespace

// ---- TProjectLine ----

namespace {

constexpr char ProjectDelimiterByte = ';';
constexpr char ProjectQuoteByte = '"';

// A text of the file is quoted when it holds a blank or the delimiter.
bool ProjectEntryNeedsQuotes(QByteArrayView AText) {
  for (const char c : AText)
    if (c == ' ' || c == ProjectDelimiterByte) return true;
  return false;
}

bool ProjectEntryNeedsQuotes(const QString& AText) {
  return AText.contains(QLatin1Char(' ')) || AText.contains(ProjectDelimiter);
}

// An entry as the line's text holds it, in UTF-8: quoted where needed, then the delimiter.
void AppendProjectEntry(QByteArray& AText, QByteArrayView AEntry) {
  const bool quoted = ProjectEntryNeedsQuotes(AEntry);
  if (quoted) AText.append(ProjectQuoteByte);
  AText.append(AEntry);
  if (quoted) AText.append(ProjectQuoteByte);
  AText.append(ProjectDelimiterByte);
}

bool ProjectFileIsAscii(QByteArrayView ABytes) {
  for (const char c : ABytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

} // namespace

TProjectLine::TProjectLine(TProjectFile* AOwner) : FOwner(AOwner) {}

QByteArrayView TProjectLine::EntryBytes(qsizetype AIndex) const {
  const qsizetype begin = EntryBegin(AIndex);
  QByteArrayView entry(FText.constData() + begin, EntryEnd(AIndex) - begin - 1);
  // Only a quoted entry holds a blank or the delimiter.
  if (ProjectEntryNeedsQuotes(entry)) entry = entry.sliced(1, entry.size() - 2);
  return entry;
}

QString TProjectLine::Entries(qsizetype AIndex) const {
  if (!IsValidIndex(AIndex)) return {};
  if (AIndex == 0) return FHeader;
  return QString::fromUtf8(EntryBytes(AIndex));
}

QStringList TProjectLine::ToStringList() const {
  QStringList entries;
  entries.reserve(Count());
  for (qsizetype i = 0; i < Count(); ++i)
    entries << Entries(i);
  return entries;
}

void TProjectLine::SetEntry(qsizetype AIndex, const QString& AValue) {
  if (!IsValidIndex(AIndex)) return;
  if (AIndex == 0) {
    const QString old = FHeader;
    FHeader = AValue;
    ParseHeader();
    HeaderChanged(old);
    return;
  }
  QByteArray text;
  AppendProjectEntry(text, AValue.toUtf8());
  ReplaceEntries(AIndex, AIndex, text, {quint32(text.size())});
}

QString TProjectLine::TextLine() const {
  if (!FHeaded) return {};
  QString text;
  TCSVLine::AppendEntryText(text, FHeader, ProjectDelimiter, QLatin1Char(ProjectQuoteByte));
  text += QString::fromUtf8(FText);
  return text;
}

bool TProjectLine::AppendTextLineWindows1252(QByteArray& ABytes) const {
  if (!FHeaded) return true;
  const qsizetype size = ABytes.size();
  const bool quoted = ProjectEntryNeedsQuotes(FHeader);
  if (quoted) ABytes.append(ProjectQuoteByte);
  bool encoded = AppendWindows1252(FHeader, ABytes);
  if (quoted) ABytes.append(ProjectQuoteByte);
  ABytes.append(ProjectDelimiterByte);
  // The entries are mostly plain ASCII, the same bytes in either encoding.
  if (encoded && ProjectFileIsAscii(FText))
    ABytes.append(FText);
  else if (encoded)
    encoded = AppendWindows1252(QString::fromUtf8(FText), ABytes);
  if (!encoded) ABytes.truncate(size);
  return encoded;
}

void TProjectLine::AssignText(QStringView AText) {
  FHeaded = false;
  FHeader.clear();
  FText.clear();
  FEnds.clear();
  ForEachCSVEntry(AText, ProjectDelimiter, QLatin1Char(ProjectQuoteByte),
                  [&](qsizetype AStart, qsizetype ALength) {
                    if (!FHeaded) {
                      FHeaded = true;
                      FHeader = AText.mid(AStart, ALength).toString();
                      return;
                    }
                    AppendProjectEntry(FText, AText.mid(AStart, ALength).toUtf8());
                    FEnds.push_back(quint32(FText.size()));
                  });
}

void TProjectLine::SetTextLine(const QString& Value) {
  const QString old = FHeader;
  AssignText(Value);
  ParseHeader();
  HeaderChanged(old);
}

void TProjectLine::SetFileText(QByteArrayView ABytes) {
  // The usual line, a quoted header and plain ASCII numbers each ended by the delimiter, is
  // taken as it is; any other is decoded and split as a whole.
  const qsizetype n = ABytes.size();
  qsizetype close = -1;
  if (n > 0 && ABytes.front() == ProjectQuoteByte) close = ABytes.indexOf(QByteArrayView("\";"), 1);
  bool plain = close > 0 && (n == close + 2 || ABytes.back() == ProjectDelimiterByte) &&
               ProjectFileIsAscii(ABytes.first(close));
  std::vector<quint32> ends;
  if (plain) {
    ends.reserve(
        std::size_t(std::count(ABytes.begin() + close + 2, ABytes.end(), ProjectDelimiterByte)));
    for (qsizetype i = close + 2; plain && i < n; ++i) {
      const char c = ABytes[i];
      if (c == ProjectDelimiterByte)
        ends.push_back(quint32(i - close - 1));
      else if (c == ProjectQuoteByte || c == ' ' || static_cast<unsigned char>(c) >= 0x80)
        plain = false;
    }
  }
  if (!plain) {
    SetTextLine(DecodeWindows1252(ABytes.toByteArray()));
    return;
  }
  const QString old = FHeader;
  FHeaded = true;
  FHeader = QString::fromLatin1(ABytes.sliced(1, close - 1));
  FText = ABytes.sliced(close + 2).toByteArray();
  FEnds = std::move(ends);
  ParseHeader();
  HeaderChanged(old);
}

void TProjectLine::ReplaceEntries(qsizetype AFirst, qsizetype ALast, QByteArrayView AText,
                                  const std::vector<quint32>& AEnds) {
  const qsizetype count = qsizetype(FEnds.size());
  const qsizetype begin = EntryBegin(std::min(AFirst, count + 1));
  const qsizetype last = std::min(ALast, count);
  const qsizetype end = last >= AFirst ? EntryEnd(last) : begin;
  const qsizetype replaced = std::max<qsizetype>(last - AFirst + 1, 0);
  const qsizetype added = qsizetype(AEnds.size());
  if (replaced == added && QByteArrayView(FText).sliced(begin, end - begin) == AText) return;
  const qint64 shift = qint64(AText.size()) - (end - begin);
  FText.replace(begin, end - begin, AText);
  const auto at = FEnds.begin() + (AFirst - 1);
  for (auto it = at + replaced; it != FEnds.end(); ++it)
    *it = quint32(qint64(*it) + shift);
  if (replaced != added) {
    FEnds.erase(at, at + replaced);
    FEnds.insert(FEnds.begin() + (AFirst - 1), std::size_t(added), 0);
  }
  for (qsizetype i = 0; i < added; ++i)
    FEnds[std::size_t(AFirst - 1 + i)] = quint32(begin + AEnds[std::size_t(i)]);
}

char TProjectLine::DecimalSeparatorByte() const {
  const QChar separator =
      FOwner ? FOwner->FormatSettings().DecimalSeparator : ProjectDecimalSeparator;
  // A separator that would make the entry quoted takes the general way.
  if (separator.unicode() >= 0x80 || separator == QLatin1Char(' ') || separator == ProjectDelimiter)
    return 0;
  return char(separator.unicode());
}

QString TProjectLine::FloatToEntry(double AValue) const {
  const QChar separator =
      FOwner ? FOwner->FormatSettings().DecimalSeparator : ProjectDecimalSeparator;
  return FormatFloatGeneral(AValue, 10, 0, separator);
}

bool TProjectLine::EntryToFloat(qsizetype AIndex, double& AValue) const {
  AValue = 0;
  if (AIndex < 1 || !IsValidIndex(AIndex)) return false;
  const QByteArrayView entry = EntryBytes(AIndex);
  if (entry.isEmpty()) return false;
  const QChar separator =
      FOwner ? FOwner->FormatSettings().DecimalSeparator : ProjectDecimalSeparator;
  double value = 0;
  const bool read =
      ProjectFileIsAscii(entry)
          ? TryTextToFloat(QLatin1StringView(entry.data(), entry.size()), separator, value)
          : TryTextToFloat(QString::fromUtf8(entry), separator, value);
  if (read) AValue = value;
  return read;
}

void TProjectLine::SetValueEntry(qsizetype AIndex, double AValue) {
  // Entry 0 is the header, never a value.
  if (AIndex < 1 || !IsValidIndex(AIndex)) return;
  SetEntry(AIndex, FloatToEntry(AValue));
}

void TProjectLine::SetValueEntries(qsizetype AFirst, const double* AValues, qsizetype ACount) {
  if (!FHeaded || AFirst < 1) return;
  // Built in the file's room, kept from line to line, so that a save of unchanged values takes
  // no memory.
  QByteArray ownText;
  std::vector<quint32> ownEnds;
  QByteArray& text = FOwner ? FOwner->FEntriesText : ownText;
  std::vector<quint32>& ends = FOwner ? FOwner->FEntriesEnds : ownEnds;
  text.resize(0);
  ends.clear();
  const qsizetype blanks = std::max<qsizetype>(AFirst - Count(), 0);
  // Written through a pointer into room for the longest entries: the values are millions.
  constexpr qsizetype room = FormatFloatGeneralRoom + 3;
  text.resize(blanks + ACount * room);
  ends.reserve(std::size_t(blanks + ACount));
  char* const start = text.data();
  char* at = start;
  for (qsizetype i = 0; i < blanks; ++i) {
    *at++ = ProjectDelimiterByte;
    ends.push_back(quint32(at - start));
  }
  const char separator = DecimalSeparatorByte();
  for (qsizetype i = 0; i < ACount; ++i) {
    const double value = AValues[i];
    if (std::isfinite(value)) {
      const int length = separator ? FormatFloatGeneralChars(value, 10, 0, '.', at) : -1;
      if (length >= 0) {
        // As FloatToEntry: the digits hold no point of their own, so the separator is the only one.
        std::replace(at, at + length, '.', separator);
        at += length;
      } else {
        // Ten digits, sign, separator and exponent are far less than the room.
        const QByteArray entry = FloatToEntry(value).toUtf8().left(FormatFloatGeneralRoom);
        const bool quoted = ProjectEntryNeedsQuotes(QByteArrayView(entry));
        if (quoted) *at++ = ProjectQuoteByte;
        at = std::copy(entry.cbegin(), entry.cend(), at);
        if (quoted) *at++ = ProjectQuoteByte;
      }
    }
    *at++ = ProjectDelimiterByte;
    ends.push_back(quint32(at - start));
  }
  text.resize(at - start);
  ReplaceEntries(AFirst - blanks, AFirst + ACount - 1, text, ends);
}

void TProjectLine::SetHeader(const QString& AHeader) {
  const QString old = FHeader;
  FHeaded = true;
  FHeader = AHeader;
  FText.clear();
  FEnds.clear();
  ParseHeader();
  HeaderChanged(old);
}

void TProjectLine::HeaderChanged(const QString& AOldHeader) {
  if (FOwner && (Count() == 0 || FHeader != AOldHeader))
    FOwner->LineHeaderChanged(this, AOldHeader);
}

void TProjectLine::ParseHeader() {
  // A line read again must not keep the key of its old text.
  FItemID.clear();
  FRefItemID.clear();
  FCSAType = FSeriesType = FDisplayType = FFrequency = -1;
  const QString& header = FHeader;
  if (header.isEmpty()) return;
  TSafeStringList parts;
  parts.SetDelimiter(ProjectDelimiter);
  parts.SetDelimitedText(header);
  if (parts.Count() > 0) FItemID = parts.Strings(0);
  if (parts.Count() > 1) FRefItemID = parts.Strings(1);
  int* const codes[] = {&FCSAType, &FSeriesType, &FDisplayType, &FFrequency};
  for (qsizetype k = 0; k < 4 && k + 2 < parts.Count(); ++k) {
    bool ok = false;
    const int code = parts.Strings(k + 2).toInt(&ok);
    if (!ok) break;
    *codes[k] = code;
  }
}

void TProjectLine::Resize(double ADeltaBegDays, double ADeltaEndDays) {
  if (Count() == 0) return; // no header, no series line
  const auto periods = [this](double ADays) {
    if (!std::isfinite(ADays)) return 0;
    return DaysToTimeCount(FFrequency, std::clamp(ADays, -MaxDeltaDays, MaxDeltaDays));
  };
  const int nb = periods(ADeltaBegDays);
  const int ne = periods(ADeltaEndDays);
  if (nb == 0 && ne == 0) return;
  const auto blanks = [](qsizetype ACount) {
    QByteArray text(ACount, ProjectDelimiterByte);
    std::vector<quint32> ends(static_cast<std::size_t>(ACount));
    for (qsizetype i = 0; i < ACount; ++i)
      ends[std::size_t(i)] = quint32(i + 1);
    return std::pair{text, ends};
  };
  const qsizetype entries = qsizetype(FEnds.size());
  if (nb > 0) {
    const auto [text, ends] = blanks(nb);
    ReplaceEntries(1, 0, text, ends);
  } else if (nb < 0) {
    ReplaceEntries(1, std::min<qsizetype>(-qsizetype(nb), entries), {}, {});
  }
  const qsizetype now = qsizetype(FEnds.size());
  if (ne > 0) {
    const auto [text, ends] = blanks(ne);
    ReplaceEntries(now + 1, now, text, ends);
  } else if (ne < 0) {
    ReplaceEntries(now - std::min<qsizetype>(-qsizetype(ne), now) + 1, now, {}, {});
  }
}

bool TProjectLine::HasKnownKey() const {
  return !FItemID.isEmpty() && FCSAType >= CSATypeUnadjusted && FCSAType <= CSATypeFull &&
         FSeriesType >= SeriesTypeNominal && FSeriesType <= SeriesTypePrice &&
         (FDisplayType == DisplayTypeAbs || FDisplayType == DisplayTypeIndex ||
          FDisplayType == DisplayTypeAdjFactor) &&
         FFrequency >= FrequencyYear && FFrequency <= FrequencyMonth;
}

// ---- TProjectFile ----

TProjectFile::TProjectFile(TSafeStringList* ARegistry)
    : FRegistry(ARegistry ? ARegistry : &FOwnRegistry) {
  SetDelimiter(ProjectDelimiter);
  SetDecimalSeparator(ProjectDecimalSeparator);
}

TProjectFile::~TProjectFile() = default;

bool TProjectFile::LoadFromFile(const QString& AFileName, bool ADataInRows, bool AReplace) {
  Q_UNUSED(ADataInRows)
  Q_UNUSED(AReplace)
  FError.clear();
  if (AFileName.isEmpty() || !QFileInfo::exists(AFileName)) return false;
  if (!QFileInfo(AFileName).isFile()) {
    FError = ProjectFileFileText(AFileName) + QStringLiteral(": not a file");
    return false;
  }
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    FError = ProjectFileFileText(AFileName) + QStringLiteral(": ") + file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    FError = ProjectFileFileText(AFileName) + QStringLiteral(": ") + file.errorString();
    return false;
  }
  LoadFromBytes(bytes, AFileName);
  return true;
}

void TProjectFile::LoadFromBytes(const QByteArray& ABytes, const QString& AFileName) {
  FFileName = AFileName;
  FProblems.clear();
  Clear();
  FRegistry->BeginUpdate();
  FRegistry->Clear();
  // Always Windows-1252: high bytes that happen to form UTF-8 are no UTF-8 here, so a file comes
  // back byte for byte. Line by line, so that the whole text is never held twice.
  const char* const bytes = ABytes.constData();
  const qsizetype n = ABytes.size();
  qsizetype start = 0;
  qsizetype number = 0;
  while (start < n) {
    qsizetype end = start;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
      ++end;
    const QByteArrayView lineBytes(bytes + start, end - start);
    ++number;
    const bool ended = end < n;
    if (ended && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n') ++end;
    start = end + 1;
    if (lineBytes.startsWith(SettingsLineStart.toLatin1())) {
      const QString lineText = DecodeWindows1252(lineBytes.toByteArray());
      FRegistry->Add(lineText);
      if (!ended)
        AddProblem(number, QStringLiteral("the file ends inside the line"));
      else if (!IsCompleteSettingsLine(lineText))
        AddProblem(number, QStringLiteral("the settings line is incomplete"));
      continue;
    }
    auto* line = new TProjectLine(this);
    line->SetFileText(lineBytes);
    line->SetFileLine(number);
    AddObject(line);
    if (lineBytes.isEmpty()) continue;
    if (!ended)
      AddProblem(number, QStringLiteral("the file ends inside the line"));
    else if (!lineBytes.endsWith(ProjectDelimiter.toLatin1()))
      AddProblem(number, QStringLiteral("the series line is cut off"));
    CheckLine(line);
  }
  FRegistry->EndUpdate();
}

void TProjectFile::CheckLine(const TProjectLine* ALine) {
  if (!ALine->HasKnownKey())
    AddProblem(ALine->FileLine(),
               QStringLiteral("unknown series key ") + ProjectFileQuoted(ALine->Header()));
  for (qsizetype i = 1; i < ALine->Count(); ++i) {
    double value = 0;
    if (ALine->EntryBytes(i).isEmpty() || ALine->EntryToFloat(i, value)) continue;
    AddProblem(ALine->FileLine(), QStringLiteral("entry %1: %2 is not a number")
                                      .arg(i)
                                      .arg(ProjectFileQuoted(ALine->Entries(i))));
  }
}

void TProjectFile::AddProblem(qsizetype ALine, const QString& AText) {
  if (FProblems.size() > MaxProblems) return;
  const QString file =
      FFileName.isEmpty() ? QString() : ProjectFileFileText(FFileName) + QStringLiteral(", ");
  if (FProblems.size() == MaxProblems) {
    FProblems << file + QStringLiteral("further findings not listed");
    return;
  }
  FProblems << file + QStringLiteral("line %1: %2").arg(ALine).arg(AText);
}

bool TProjectFile::SaveToBytes(QByteArray& ABytes, QString* AError) const {
  // Line by line into the bytes, without the whole text at twice its size (the save gives back
  // what it built); a character the file cannot hold is named by the plain way below.
  ABytes.clear();
  qsizetype size = 0;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TProjectLine* line = ProjectLines(i))
      size += line->FHeader.size() + line->FText.size() + 5;
  ABytes.reserve(size + FRegistry->Count() * 64);
  QString lineText;
  bool encoded = true;
  for (qsizetype i = 0; encoded && i < FRegistry->Count(); ++i) {
    lineText.clear();
    lineText += FRegistry->Strings(i);
    lineText += LineEnd;
    encoded = AppendWindows1252(lineText, ABytes);
  }
  for (qsizetype i = 0; encoded && i < Count(); ++i)
    if (const TProjectLine* line = ProjectLines(i)) {
      encoded = line->AppendTextLineWindows1252(ABytes);
      ABytes.append("\r\n", 2);
    }
  if (encoded) return true;
  QString text;
  for (qsizetype i = 0; i < FRegistry->Count(); ++i)
    text += FRegistry->Strings(i) + LineEnd;
  for (qsizetype i = 0; i < Count(); ++i)
    if (const TProjectLine* line = ProjectLines(i)) text += line->TextLine() + LineEnd;
  qsizetype bad = -1;
  if (TryEncodeWindows1252(text, ABytes, &bad)) return true;
  if (AError) {
    const QString code = QString::number(uint(text.at(bad).unicode()), 16)
                             .toUpper()
                             .rightJustified(4, QLatin1Char('0'));
    *AError = QStringLiteral("line %1 holds the character \"%2\" (U+%3), which a project file "
                             "(Windows-1252) cannot hold; nothing was saved")
                  .arg(text.left(bad).count(LineEnd) + 1)
                  .arg(text.at(bad))
                  .arg(code);
  }
  return false;
}

bool TProjectFile::SaveToFile(const QString& AFileName, bool ADataInRows) {
  Q_UNUSED(ADataInRows)
  FError.clear();
  if (AFileName.isEmpty()) return false;
  if (!QFileInfo(QFileInfo(AFileName).absolutePath()).isDir()) return false;
  // Written piece by piece into the temporary: the bytes of the whole file would be fresh memory
  // at every save, which costs more than making them.
  TAtomicFile file(AFileName);
  bool written = file.Open();
  bool encoded = true;
  QByteArray piece;
  piece.reserve(ProjectFilePieceBytes + 4096);
  const auto flush = [&] {
    if (written && !piece.isEmpty()) written = file.Write(piece) >= 0;
    piece.resize(0);
  };
  QString lineText;
  for (qsizetype i = 0; written && encoded && i < FRegistry->Count(); ++i) {
    lineText.clear();
    lineText += FRegistry->Strings(i);
    lineText += LineEnd;
    encoded = AppendWindows1252(lineText, piece);
  }
  for (qsizetype i = 0; written && encoded && i < Count(); ++i)
    if (const TProjectLine* line = ProjectLines(i)) {
      encoded = line->AppendTextLineWindows1252(piece);
      piece.append("\r\n", 2);
      if (piece.size() >= ProjectFilePieceBytes) flush();
    }
  QString error;
  if (!encoded) {
    // Nothing goes over the old file; the plain way names the line and character.
    file.Cancel();
    QByteArray bytes;
    SaveToBytes(bytes, &error);
  } else {
    flush();
    if (file.Commit(&error)) return true;
  }
  FError = ProjectFileFileText(AFileName) + QStringLiteral(": ") + error;
  return false;
}

TProjectLine* TProjectFile::AddProjectLine(qsizetype AIndex) {
  auto* line = new TProjectLine(this);
  if (IsValidIndex(AIndex))
    InsertObject(AIndex, line);
  else
    AddObject(line);
  return line;
}

void TProjectFile::ObjectAdded(TObject* AObject) {
  FHeld.insert(AObject);
  // An insertion elsewhere than at the end is followed by ObjectsReordered.
  if (FIndexed)
    if (auto* line = dynamic_cast<TProjectLine*>(AObject)) IndexLine(line);
}

void TProjectFile::ObjectRemoved(TObject* AObject) {
  FHeld.remove(AObject);
  FIndexed = false;
}

void TProjectFile::LineHeaderChanged(TProjectLine* ALine, const QString& AOldHeader) {
  if (!FIndexed || !FHeld.contains(ALine)) return;
  // The common case, a line appended and then headed, keeps the index; any other change of a
  // header may change which line comes first, and the index is built anew when next asked.
  if (AOldHeader.isEmpty() && !Objects().isEmpty() && Objects().constLast() == ALine)
    IndexLine(ALine);
  else
    FIndexed = false;
}

void TProjectFile::IndexLine(TProjectLine* ALine) const {
  if (ALine->Count() == 0) return;
  // The first line of a header wins, as a walk from the top would find it.
  if (const QString& header = ALine->Header(); !FByHeader.contains(header))
    FByHeader.insert(header, ALine);
  if (!ALine->ItemID().isEmpty()) FByItem[ALine->ItemID()].append(ALine);
}

void TProjectFile::BuildIndex() const {
  FByHeader.clear();
  FByItem.clear();
  FByHeader.reserve(Count());
  FIndexed = true;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TProjectLine* line = ProjectLines(i)) IndexLine(line);
}

TProjectLine* TProjectFile::ProjectLineByHeader(const QString& AHeader) const {
  if (!FIndexed) BuildIndex();
  TProjectLine* line = FByHeader.value(AHeader);
  if (!line || (line->Count() > 0 && line->Header() == AHeader)) return line;
  // The header was changed some other way than the line's own setters: look again.
  BuildIndex();
  return FByHeader.value(AHeader);
}

QList<TProjectLine*> TProjectFile::ProjectLinesOfItem(const QString& AItemID) const {
  if (!FIndexed) BuildIndex();
  return FByItem.value(AItemID);
}

void TProjectFile::Resize(double ADeltaBegDays, double ADeltaEndDays) {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TProjectLine* line = ProjectLines(i)) line->Resize(ADeltaBegDays, ADeltaEndDays);
}

// ---- series side ----

bool ProjectFileTimeGap(const TSeries* ASeries, const TProjectFile* AFile, int& AGap) {
  AGap = 0;
  if (!ASeries || !AFile) return false;
  const TTimeAxis* axis = ASeries->TimeAxis();
  const TTimeSpan* total = axis ? axis->TotalSpan() : nullptr;
  if (!total) return false;
  const TDateTime begDate = AFile->BegDate();
  if (!std::isfinite(begDate) || begDate < EncodeDate(1, 1, 1) ||
      begDate > EncodeDate(9999, 12, 31))
    return false;
  AGap = DaysToTimeCount(ASeries->Frequency(), begDate - total->BegDate());
  return true;
}

TProjectLine* ProjectLineOfSeries(TSeries* ASeries, TProjectFile* AFile) {
  if (!ASeries || !AFile) return nullptr;
  TProjectLine* line = ASeries->ProjectLine();
  if (!line || !FileHoldsLineOfSeries(AFile, line, ASeries)) {
    line = AFile->ProjectLineByHeader(ASeries->Stamp());
    if (!line) line = AFile->AddProjectLine();
  }
  ASeries->SetProjectLine(line);
  return line;
}

bool WriteToProjectFile(TSeries* ASeries, TProjectFile* AFile, const TTimeSpan* ATimeSpan) {
  int gap = 0;
  if (!ASeries || !AFile || !ATimeSpan || !ProjectFileTimeGap(ASeries, AFile, gap)) return false;
  WriteToProjectLine(ASeries, ProjectLineOfSeries(ASeries, AFile), ATimeSpan, gap);
  return true;
}

void WriteToProjectLine(TSeries* ASeries, TProjectLine* ALine, const TTimeSpan* ATimeSpan,
                        int AGap) {
  if (!ASeries || !ALine || !ATimeSpan) return;
  const int frequency = ASeries->Frequency();
  if (frequency < FrequencyYear || frequency > FrequencyMonth) return;
  const int b = ATimeSpan->BegIndex(frequency);
  const int e = ATimeSpan->EndIndex(frequency);
  if (ALine->Count() < 2) ALine->SetHeader(ASeries->Stamp());
  // Entry t - gap + 1 holds cell t; entry 0 is the header.
  const int last = std::min(e, ASeries->Count() - 1);
  const int from = std::max({b, 0, AGap});
  std::vector<double> values;
  if (from <= last) values.reserve(std::size_t(last - from + 1));
  for (int t = from; t <= last; ++t) {
    const TSeriesCell cell = ASeries->Cells(t);
    // A value that is no number is written as missing, which is how it would read back.
    values.push_back(cell.Valid() && std::isfinite(cell.Value()) ? cell.Value() : std::nan(""));
  }
  // Before the span the line is filled up to its begin, even where the series has no cells.
  const qint64 first = qint64(b) - AGap + 1;
  if (values.empty()) {
    if (first > ALine->Count()) ALine->SetValueEntries(first, nullptr, 0);
    return;
  }
  ALine->SetValueEntries(qint64(from) - AGap + 1, values.data(), qsizetype(values.size()));
}

void WriteToProjectFile(TSeriesPackage* APackage, TProjectFile* AFile, const TTimeSpan* ATimeSpan) {
  if (!APackage || !AFile) return;
  for (qsizetype i = 0; i < APackage->SeriesCount(); ++i) {
    TSeries* series = APackage->Series(i);
    if (!series) continue;
    const int displayType = series->DisplayType();
    if (displayType == DisplayTypeAbs || displayType == DisplayTypeIndex ||
        displayType == DisplayTypeAdjFactor)
      WriteToProjectFile(series, AFile, ATimeSpan);
  }
}

bool ReadFromProjectFile(TSeriesPackage* APackage, const QString& AItemID, TProjectFile* AFile,
                         const TTimeSpan* ATimeSpan) {
  if (!APackage || !ATimeSpan) return true;
  APackage->Invalidate(ATimeSpan);
  if (!AFile) return true;
  bool placed = true;
  const QList<TProjectLine*> lines = AFile->ProjectLinesOfItem(AItemID);
  for (TProjectLine* line : lines) {
    TSeries* series = SeriesOfLine(APackage, line);
    if (!series) continue;
    int gap = 0;
    if (!ProjectFileTimeGap(series, AFile, gap)) {
      placed = false;
      continue;
    }
    const int frequency = series->Frequency();
    ReadFromProjectLine(series, line, gap, ATimeSpan->BegIndex(frequency),
                        ATimeSpan->EndIndex(frequency));
  }
  return placed;
}

void ReadFromProjectLine(TSeries* ASeries, TProjectLine* ALine, int ATimeGap, int ABegIndex,
                         int AEndIndex) {
  if (!ASeries) return;
  ASeries->SetProjectLine(ALine);
  for (int t = std::max(ABegIndex, 0); t <= std::min(AEndIndex, ASeries->Count() - 1); ++t) {
    TSeriesCell cell = ASeries->Cells(t);
    const qint64 entry = qint64(t) - ATimeGap + 1;
    double value = 0;
    // Entry 0 is the header, never a value.
    if (ALine && entry >= 1 && ALine->EntryToFloat(entry, value))
      cell.SetValue(value);
    else
      cell.Invalidate();
  }
}
