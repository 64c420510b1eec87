// The project file (*.plx): settings lines, then one series line per stored series; and the series
// side of it.
#pragma once

#include "core/files/vqn_CSV.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class TProjectFile;
class TSeries;
class TSeriesPackage;
class TTimeSpan;

// One series line: the series stamp as header, then one value per period from the file's
// begin date on. The entries after the header are kept as the line's text in the file (UTF-8,
// each entry followed by the delimiter, quoted where the file quotes it) in one buffer, with
// where each ends, rather than a string each: a team's project holds millions of them.
class TProjectLine : public TObject {
public:
  explicit TProjectLine(TProjectFile* AOwner);

  TProjectFile* ProjectFile() const { return FOwner; }
  QString ItemID() const { return FItemID; }
  QString RefItemID() const { return FRefItemID; }
  int CSAType() const { return FCSAType; }
  int DisplayType() const { return FDisplayType; }
  int Frequency() const { return FFrequency; }
  int SeriesType() const { return FSeriesType; }
  // 1-based line of the file the line was read from; 0 for a line made since.
  qsizetype FileLine() const { return FFileLine; }
  void SetFileLine(qsizetype AValue) { FFileLine = AValue; }

  // The entries with the header; 0 for an empty line.
  qsizetype Count() const { return FHeaded ? qsizetype(FEnds.size()) + 1 : 0; }
  bool IsValidIndex(qsizetype AIndex) const { return AIndex >= 0 && AIndex < Count(); }
  // Empty out of range.
  QString Entries(qsizetype AIndex) const;
  QString Strings(qsizetype AIndex) const { return Entries(AIndex); }
  const QString& Header() const { return FHeader; }
  QStringList ToStringList() const;
  // A write out of range does nothing; entry 0 is the header, and its key is read again.
  void SetEntry(qsizetype AIndex, const QString& AValue);

  // The line as delimited text: every entry followed by the delimiter, an entry holding a
  // blank or the delimiter wrapped in the quote character.
  QString TextLine() const;
  // The same appended to ABytes in Windows-1252; false, with ABytes as it was, when a character
  // has no byte there.
  bool AppendTextLineWindows1252(QByteArray& ABytes) const;
  // Splits the delimited line as a CSV line does, then reads the key from its header.
  void SetTextLine(const QString& Value);
  // The same from a line of the file in Windows-1252, without its line end.
  void SetFileText(QByteArrayView ABytes);
  // General form, 10 significant digits, the file's decimal separator.
  QString FloatToEntry(double AValue) const;
  // False for an empty, missing or unreadable entry and for the header.
  bool EntryToFloat(qsizetype AIndex, double& AValue) const;
  // Entry AIndex := FloatToEntry(AValue); entry 0, the header, is never written.
  void SetValueEntry(qsizetype AIndex, double AValue);
  // Entries AFirst on (at least 1) := FloatToEntry of ACount values, a value that is no finite
  // number as an empty entry; empty entries fill up to AFirst. Entries that already hold those
  // texts are left alone, so a save of unchanged values changes nothing.
  void SetValueEntries(qsizetype AFirst, const double* AValues, qsizetype ACount);
  // Empties the line; AHeader becomes its only entry and its key is read from it.
  void SetHeader(const QString& AHeader);
  // Moves the line's begin and end by whole periods of its frequency: empty entries are
  // inserted after the header or appended, or entries are taken away; the header stays.
  void Resize(double ADeltaBegDays, double ADeltaEndDays);
  // All four codes name a stored series (display types 0, 1 and 9) and the item is named.
  bool HasKnownKey() const;

private:
  friend class TProjectFile;
  // Where entry AIndex (1 on) lies in FText with its delimiter.
  qsizetype EntryBegin(qsizetype AIndex) const {
    return AIndex <= 1 ? 0 : qsizetype(FEnds[std::size_t(AIndex - 2)]);
  }
  qsizetype EntryEnd(qsizetype AIndex) const { return qsizetype(FEnds[std::size_t(AIndex - 1)]); }
  // Entry AIndex (1 on) as it is, without quotes and delimiter.
  QByteArrayView EntryBytes(qsizetype AIndex) const;
  // Takes the entries of a text split as a CSV line splits it, the first as header.
  void AssignText(QStringView AText);
  // Entries AFirst to ALast (1 on, ALast beyond the end allowed) replaced by the entries of
  // AText, which ends in AEnds (offsets in AText).
  void ReplaceEntries(qsizetype AFirst, qsizetype ALast, QByteArrayView AText,
                      const std::vector<quint32>& AEnds);
  // The decimal separator as the byte the quick number form writes; 0 where it cannot.
  char DecimalSeparatorByte() const;
  void ParseHeader();
  // Tells the file that the header may have changed from AOldHeader.
  void HeaderChanged(const QString& AOldHeader);

  TProjectFile* FOwner{nullptr};
  bool FHeaded{false};
  QString FHeader;
  QByteArray FText;
  std::vector<quint32> FEnds;
  QString FItemID;
  QString FRefItemID;
  int FCSAType{-1};
  int FDisplayType{-1};
  int FFrequency{-1};
  int FSeriesType{-1};
  qsizetype FFileLine{0};
};

// The text table of one project file. Settings lines (those beginning with "<") go to the
// registry list given by the creator, in file order, uninterpreted; every other line is a
// project line. Values are written with "," and ";" and the file as Windows-1252 with CR LF.
// Its lines are project lines, not CSV lines: reach them through ProjectLines and the calls below,
// never through the table's AddLine or Lines, which know nothing of them.
class TProjectFile : public TCSVFile {
public:
  // ARegistry is not owned; without one the file keeps the settings lines itself.
  explicit TProjectFile(TSafeStringList* ARegistry);
  ~TProjectFile() override;

  TProjectLine* ProjectLines(qsizetype AIndex) const { return SafeAs<TProjectLine>(AIndex); }
  TDateTime BegDate() const { return FBegDate; }
  void SetBegDate(TDateTime ADate) { FBegDate = ADate; }
  TSafeStringList* Registry() const { return FRegistry; }

  // Nothing (false) for a missing file; false with LastError for a file that cannot be read,
  // and then nothing changes. Otherwise lines and registry are replaced by the file's, and
  // Problems tells what looked damaged; the rows and replace flags do not apply.
  bool LoadFromFile(const QString& AFileName, bool ADataInRows, bool AReplace) override;
  // Nothing (false) for a missing folder; false with LastError when the write fails or a text
  // cannot be written in Windows-1252, and then the old file is untouched. The rows flag does
  // not apply.
  bool SaveToFile(const QString& AFileName, bool ADataInRows) override;
  using TCSVFile::LoadFromFile;
  using TCSVFile::SaveToFile;

  // The file's bytes as LoadFromFile and SaveToFile read and write them: Windows-1252 both ways.
  // AFileName only names the file in Problems. Saving is refused (false, AError naming the line
  // and character) when a character has no Windows-1252 byte, rather than replaced.
  void LoadFromBytes(const QByteArray& ABytes, const QString& AFileName = QString());
  bool SaveToBytes(QByteArray& ABytes, QString* AError = nullptr) const;

  // Why the last load or save failed, naming the file; empty otherwise.
  QString LastError() const { return FError; }
  // What the last load found damaged, one text per finding naming the file and line (cut or
  // incomplete lines, unknown series keys, values that are no numbers); the lines were taken
  // all the same.
  QStringList Problems() const { return FProblems; }

  // An empty line at AIndex, appended for -1 or an invalid index.
  TProjectLine* AddProjectLine(qsizetype AIndex = -1);
  // The first line whose header is exactly AHeader; nil when none.
  TProjectLine* ProjectLineByHeader(const QString& AHeader) const;
  // The lines of an item, in file order.
  QList<TProjectLine*> ProjectLinesOfItem(const QString& AItemID) const;
  // The file holds the line; compared by address only, so a line the file freed is never touched.
  bool HoldsLine(const TProjectLine* ALine) const { return FHeld.contains(ALine); }
  // TProjectLine::Resize on every line.
  void Resize(double ADeltaBegDays, double ADeltaEndDays);

protected:
  void ObjectAdded(TObject* AObject) override;
  void ObjectRemoved(TObject* AObject) override;
  void ObjectsReordered() override { FIndexed = false; }

private:
  friend class TProjectLine;
  void AddProblem(qsizetype ALine, const QString& AText);
  void CheckLine(const TProjectLine* ALine);
  // A line's header changed through SetTextLine or SetHeader.
  void LineHeaderChanged(TProjectLine* ALine, const QString& AOldHeader);
  void BuildIndex() const;
  void IndexLine(TProjectLine* ALine) const;

  TSafeStringList FOwnRegistry;
  TSafeStringList* FRegistry{nullptr};
  TDateTime FBegDate{0};
  QString FFileName;
  QString FError;
  QStringList FProblems;
  // A file of thousands of items is read and written series by series: each finds its line
  // through these instead of walking every line. Built when first asked, kept while lines are
  // appended, and built anew after lines went out or moved.
  mutable QHash<QString, TProjectLine*> FByHeader;
  mutable QHash<QString, QList<TProjectLine*>> FByItem;
  mutable bool FIndexed{false};
  QSet<const TObject*> FHeld;
  // Where a line builds the entries it writes.
  QByteArray FEntriesText;
  std::vector<quint32> FEntriesEnds;
};

// The series side: series and packages read their values from a project file and write them
// into it. Entry t - gap + 1 of a line holds the cell with time index t, gap being the periods
// between the total span's begin and the file's begin date.

// Periods of AFrequency from the total span's begin of the series' axis to the file's begin
// date; false when there is no axis or the begin date lies outside the calendar.
bool ProjectFileTimeGap(const TSeries* ASeries, const TProjectFile* AFile, int& AGap);
// The line the series was read from or last written to, while the file still holds it; else
// the line headed by the series' stamp; else a new line. The series remembers it.
TProjectLine* ProjectLineOfSeries(TSeries* ASeries, TProjectFile* AFile);
// Writes the series' cells of the span into its line; entries outside the span stay.
// False when nothing could be written (no file, no axis, begin date outside the calendar).
bool WriteToProjectFile(TSeries* ASeries, TProjectFile* AFile, const TTimeSpan* ATimeSpan);
void WriteToProjectLine(TSeries* ASeries, TProjectLine* ALine, const TTimeSpan* ATimeSpan,
                        int AGap);
// Every series of display type 0, 1 or 9, in package order.
void WriteToProjectFile(TSeriesPackage* APackage, TProjectFile* AFile, const TTimeSpan* ATimeSpan);
// Invalidates the package over the span, then reads every line of the item whose key leads
// through the bundles to a series; other lines are skipped. False when the begin date places
// no line (the package is then only invalidated).
bool ReadFromProjectFile(TSeriesPackage* APackage, const QString& AItemID, TProjectFile* AFile,
                         const TTimeSpan* ATimeSpan);
// Cells ABegIndex to AEndIndex (within the series) from the line; an empty, missing or
// unreadable entry makes the cell invalid. The series remembers the line, even nil.
void ReadFromProjectLine(TSeries* ASeries, TProjectLine* ALine, int ATimeGap, int ABegIndex,
                         int AEndIndex);
