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

TProjectLine::TProjectLine(TProjectFile* AOwner) : TCSVLine(AOwner) {}

TProjectFile* TProjectLine::ProjectFile() const {
  return static_cast<TProjectFile*>(Owner());
}

void TProjectLine::SetTextLine(const QString& Value) {
  const QString old = Header();
  TCSVLine::SetTextLine(Value);
  ParseHeader();
  HeaderChanged(old);
}

QString TProjectLine::FloatToEntry(double AValue) const {
  const QChar separator =
      Owner() ? Owner()->FormatSettings().DecimalSeparator : ProjectDecimalSeparator;
  return FormatFloatGeneral(AValue, 10, 0, separator);
}

void TProjectLine::SetValueEntry(qsizetype AIndex, double AValue) {
  // Entry 0 is the header, never a value.
  if (AIndex < 1 || !IsValidIndex(AIndex)) return;
  const QChar separator =
      Owner() ? Owner()->FormatSettings().DecimalSeparator : ProjectDecimalSeparator;
  char text[FormatFloatGeneralRoom];
  const int length = separator.unicode() < 0x80 && std::isfinite(AValue)
                         ? FormatFloatGeneralChars(AValue, 10, 0, '.', text)
                         : -1;
  if (length < 0) {
    SetEntry(AIndex, FloatToEntry(AValue));
    return;
  }
  // As FloatToEntry: the digits hold no point of their own, so the separator is the only one.
  std::replace(text, text + length, '.', char(separator.unicode()));
  const QLatin1StringView entry(text, length);
  if (StringAt(AIndex) != entry) SetEntry(AIndex, QString(entry));
}

void TProjectLine::SetHeader(const QString& AHeader) {
  const QString old = Header();
  Clear();
  Add(AHeader);
  ParseHeader();
  HeaderChanged(old);
}

void TProjectLine::HeaderChanged(const QString& AOldHeader) {
  if (TProjectFile* file = ProjectFile(); file && (Count() == 0 || StringAt(0) != AOldHeader))
    file->LineHeaderChanged(this, AOldHeader);
}

void TProjectLine::ParseHeader() {
  // A line read again must not keep the key of its old text.
  FItemID.clear();
  FRefItemID.clear();
  FCSAType = FSeriesType = FDisplayType = FFrequency = -1;
  const QString header = Header();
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
  // Rebuilt in one go: a move over decades of months would be slow entry by entry.
  QStringList entries = ToStringList();
  if (nb > 0) {
    entries.insert(1, nb, QString());
  } else if (nb < 0) {
    entries.remove(1, std::min<qsizetype>(-qsizetype(nb), entries.size() - 1));
  }
  if (ne > 0) {
    entries.insert(entries.size(), ne, QString());
  } else if (ne < 0) {
    const qsizetype count = std::min<qsizetype>(-qsizetype(ne), entries.size() - 1);
    entries.remove(entries.size() - count, count);
  }
  Clear();
  AddStrings(entries);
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

TCSVLine* TProjectFile::CreateLine() {
  return new TProjectLine(this);
}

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
  // back byte for byte.
  const QString text = DecodeWindows1252(ABytes);
  const qsizetype n = text.size();
  qsizetype start = 0;
  qsizetype number = 0;
  while (start < n) {
    qsizetype end = start;
    while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
      ++end;
    const QString lineText = text.mid(start, end - start);
    ++number;
    const bool ended = end < n;
    if (ended && text.at(end) == QLatin1Char('\r') && end + 1 < n &&
        text.at(end + 1) == QLatin1Char('\n'))
      ++end;
    start = end + 1;
    if (lineText.startsWith(SettingsLineStart)) {
      FRegistry->Add(lineText);
      if (!ended)
        AddProblem(number, QStringLiteral("the file ends inside the line"));
      else if (!IsCompleteSettingsLine(lineText))
        AddProblem(number, QStringLiteral("the settings line is incomplete"));
      continue;
    }
    auto* line = new TProjectLine(this);
    line->SetTextLine(lineText);
    line->SetFileLine(number);
    AddObject(line);
    if (lineText.isEmpty()) continue;
    if (!ended)
      AddProblem(number, QStringLiteral("the file ends inside the line"));
    else if (!lineText.endsWith(ProjectDelimiter))
      AddProblem(number, QStringLiteral("the series line is cut off"));
    CheckLine(line);
  }
  FRegistry->EndUpdate();
}

void TProjectFile::CheckLine(const TProjectLine* ALine) {
  if (!ALine->HasKnownKey())
    AddProblem(ALine->FileLine(),
               QStringLiteral("unknown series key ") + ProjectFileQuoted(ALine->Header()));
  const QChar separator = FormatSettings().DecimalSeparator;
  for (qsizetype i = 1; i < ALine->Count(); ++i) {
    const QString& entry = ALine->StringAt(i);
    double value = 0;
    if (entry.isEmpty() || TryTextToFloat(entry, separator, value)) continue;
    AddProblem(ALine->FileLine(),
               QStringLiteral("entry %1: %2 is not a number").arg(i).arg(ProjectFileQuoted(entry)));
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
  QByteArray bytes;
  QString error;
  if (!SaveToBytes(bytes, &error) || !WriteFileAtomically(AFileName, bytes, &error)) {
    FError = ProjectFileFileText(AFileName) + QStringLiteral(": ") + error;
    return false;
  }
  return true;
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
  if (const QString& header = ALine->StringAt(0); !FByHeader.contains(header)) FByHeader.insert(header, ALine);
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
  if (!line || (line->Count() > 0 && line->StringAt(0) == AHeader)) return line;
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
  const qint64 first = qint64(b) - AGap + 1;
  // Room for the span at once; a list grown entry by entry costs more than the values.
  if (const qint64 last = qint64(std::min(e, ASeries->Count() - 1)) - AGap + 1; last >= ALine->Count())
    ALine->Reserve(std::max(last, first) + 1);
  while (ALine->Count() < first)
    ALine->AddBlank();
  for (int t = std::max(b, 0); t <= std::min(e, ASeries->Count() - 1); ++t) {
    const qint64 entry = qint64(t) - AGap + 1;
    if (entry < 1) continue;
    ALine->AddMissingEntries(entry);
    const TSeriesCell cell = ASeries->Cells(t);
    // A value that is no number is written as missing, which is how it would read back.
    const bool number = cell.Valid() && std::isfinite(cell.Value());
    if (number)
      ALine->SetValueEntry(entry, cell.Value());
    else
      ALine->SetEntry(entry, QString());
  }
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
