// Text tables: CSV, bulk-download TSV and AREMOS TSD files as lines of entries, and their export.
#pragma once

#include "core/system/all_Text.h"
#include "core/system/vqn_SafeLists.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVariant;
class TCSVFile;
class TWorksheet;

// A worksheet of a running spreadsheet application, as the automation form of
// TCSVFile::WriteToExcelSheet writes into it.
class ILiveWorksheet {
public:
  virtual ~ILiveWorksheet() = default;
  // One-based row and column (the automation's Cells.Item(row, column).Value).
  virtual void SetCellValue(int ARow, int ACol, const QVariant& AValue) = 0;
};

// Calls AEntry(start, length) for each entry of a line's text as TCSVLine::SetTextLine splits it:
// an entry that begins with the quote runs to the next quote-and-delimiter (or to a quote that
// ends the text), any other to the next delimiter.
template <class TView, class TEntry>
void ForEachCSVEntry(TView Value, QChar d, QChar q, TEntry&& AEntry) {
  const QString closing = QString(q) + d;
  const qsizetype n = Value.size();
  qsizetype pos = 0;
  // The next quote-and-delimiter; once none is left from some place, none is left further on.
  qsizetype nextClosing = -2;
  while (pos < n) {
    if (Value.at(pos) == q) {
      if (nextClosing == -2 || (nextClosing >= 0 && nextClosing < pos + 1))
        nextClosing = Value.indexOf(closing, pos + 1);
      qsizetype close = nextClosing;
      if (close < 0 && n - 1 > pos && Value.at(n - 1) == q) close = n - 1;
      if (close >= 0) {
        AEntry(pos + 1, close - pos - 1);
        pos = close + 2;
        continue;
      }
    }
    const qsizetype at = Value.indexOf(d, pos);
    if (at >= 0) {
      AEntry(pos, at - pos);
      pos = at + 1;
    } else {
      AEntry(pos, n - pos);
      pos = n;
    }
  }
}

class TCSVLine : public TSafeStringList {
public:
  explicit TCSVLine(TCSVFile* AOwner);

  TCSVFile* Owner() const { return FOwner; }

  // Empty out of range; a write out of range does nothing.
  QString Entries(qsizetype AIndex) const { return GetEntry(AIndex); }
  QString GetEntry(qsizetype AIndex) const;
  void SetEntry(qsizetype AIndex, const QString& AValue);
  QString EntriesAsNumeric(qsizetype AIndex) const { return GetEntryAsNumeric(AIndex); }
  QString GetEntryAsNumeric(qsizetype AIndex) const;
  void SetEntryAsNumeric(qsizetype AIndex, const QString& AValue);
  double NumEntries(qsizetype AIndex) const { return GetNumEntry(AIndex); }
  double GetNumEntry(qsizetype AIndex) const;
  void SetNumEntry(qsizetype AIndex, double AValue);
  QString Header() const { return GetEntry(0); }

  // The line as delimited text: every entry followed by the delimiter, an entry holding a
  // blank or the delimiter wrapped in the quote character.
  QString TextLine() const;
  // The same appended to AText.
  void AppendTextLine(QString& AText) const;
  // The same appended to ABytes in Windows-1252; false, with ABytes as it was, when a character
  // has no byte there.
  bool AppendTextLineWindows1252(QByteArray& ABytes) const;
  // An entry as a line's text holds it: quoted when it holds a blank or the delimiter, then the
  // delimiter.
  static void AppendEntryText(QString& AText, const QString& AEntry, QChar ADelimiter,
                              QChar AQuote);
  virtual void SetTextLine(const QString& Value);
  // Parses a line of a bulk-download TSV file.
  void SetTSVLine(const QString& Value);
  // Number to entry text: general form, up to 15 digits, the owner's decimal separator.
  virtual QString FloatToEntry(double AValue) const;

  void AddBlank();
  void AddMissingEntries(qsizetype AIndex);
  void AddNum(const QString& AString);
  void AddNum(double AValue);
  qsizetype InsertEntry(qsizetype AIndex, const QString& AEntry);
  bool EntryToFloat(qsizetype AIndex, double& AValue) const;
  bool IsValidNumericEntry(qsizetype AIndex) const;
  int CountValidNumericValues() const;
  void MergeEntries(qsizetype ABegIndex, qsizetype AEndIndex, bool AReplace);
  void ReadLine(const TSafeStringList* ASrc);

private:
  const TCSVFile& Settings() const;

  TCSVFile* FOwner{nullptr};
};

class TCSVFile : public TSafeObjectList {
public:
  TCSVFile();
  ~TCSVFile() override;

  // Nil out of range.
  TCSVLine* Lines(qsizetype AIndex) const { return GetLine(AIndex); }
  TCSVLine* LinesByHeader(const QString& AHeader) const { return GetLineByHeader(AHeader); }
  TCSVLine* FirstLine() const { return GetLine(0); }

  QString Filename() const { return FFilename; }
  void SetFilename(const QString& AValue) { FFilename = AValue; }
  bool DataInRows() const { return FDataInRows; }
  void SetDataInRows(bool AValue) { FDataInRows = AValue; }
  int MetaEntryCount() const { return FMetaEntryCount; }
  void SetMetaEntryCount(int AValue) { FMetaEntryCount = AValue; }
  QChar InternalDecimalSeparator() const { return FInternalDecimalSeparator; }
  void SetInternalDecimalSeparator(QChar AValue) { FInternalDecimalSeparator = AValue; }
  QChar ExternalDecimalSeparator() const { return FExternalDecimalSeparator; }
  void SetExternalDecimalSeparator(QChar AValue) { FExternalDecimalSeparator = AValue; }
  QChar ImDelimiter() const { return FImDelimiter; }
  void SetImDelimiter(QChar AValue) { FImDelimiter = AValue; }
  QChar ExDelimiter() const { return FExDelimiter; }
  void SetExDelimiter(QChar AValue) { FExDelimiter = AValue; }
  QChar ImQuoteChar() const { return FImQuoteChar; }
  void SetImQuoteChar(QChar AValue) { FImQuoteChar = AValue; }
  QChar ExQuoteChar() const { return FExQuoteChar; }
  void SetExQuoteChar(QChar AValue) { FExQuoteChar = AValue; }
  const TFormatSettings& FormatSettings() const { return FFormatSettings; }
  void SetFormatSettings(const TFormatSettings& AValue) { FFormatSettings = AValue; }
  // Both decimal separators and the format setting's.
  void SetDecimalSeparator(QChar AValue);
  // Both delimiters.
  void SetDelimiter(QChar AValue);
  // Both quote characters.
  void SetQuoteChar(QChar AValue);

  // Why the last load or save failed: the file and, where known, the line; empty otherwise
  // (a missing file or folder is no failure, it changes nothing).
  QString LastError() const { return FLastError; }

  virtual TCSVLine* CreateLine();
  TCSVLine* AddLine(const QString& ALine, qsizetype AIndex = -1);
  TCSVLine* AddLine(qsizetype AIndex = -1) { return AddLine(QString(), AIndex); }
  TCSVLine* AddLineCopy(const TCSVLine* ALine, qsizetype AIndex = -1);
  TCSVLine* GetLine(qsizetype AIndex) const;
  TCSVLine* GetLineByHeader(const QString& AHeader) const;
  void InsertEntry(qsizetype AEntryIndex, const QString& AEntry);
  void DeleteEntry(qsizetype AEntryIndex);
  void MergeEntries(qsizetype ABegIndex, qsizetype AEndIndex, bool AReplace);
  void Balance(qsizetype AMaxCount = -1);
  void BeginFind() { FLastFindIndex = -1; }
  bool Find(const QString& ASearchText, bool ACaseSensitive, bool APerfectMatch,
            bool AMetaEntriesOnly, qsizetype& ALineIndex, qsizetype& AEntryIndex);

  // True when the file was read; false for a missing file (nothing changes) and for a file that
  // cannot be read (nothing changes, LastError tells why).
  virtual bool LoadFromFile(const QString& AFileName, bool ADataInRows, bool AReplace);
  bool LoadFromFile(bool ADataInRows, bool AReplace) {
    return LoadFromFile(FFilename, ADataInRows, AReplace);
  }
  bool LoadFromFile(bool AReplace) { return LoadFromFile(FFilename, FDataInRows, AReplace); }
  void LoadFromText(const QStringList& AText, bool ADataInRows, bool AReplace);
  bool LoadFromTSVFile(const QString& AFilename, bool AReplace);
  // The lines of a TSV file.
  void LoadFromTSVLines(const QStringList& ALines, bool AReplace);
  bool LoadFromTSDFile(const QString& AFileName, bool AReplace, int AStartYear,
                       int AObservationsPerYear);
  // The lines of a TSD file; false (table unchanged, LastError set) for a file whose ranges
  // would need an absurd number of observations.
  bool LoadFromTSDLines(const QStringList& ALines, bool AReplace, int AStartYear,
                        int AObservationsPerYear, const QString& AFileName = QString());

  // True when written; nothing is written for a missing folder or an empty table.
  virtual bool SaveToFile(const QString& AFileName, bool ADataInRows);
  bool SaveToFile(bool ADataInRows) { return SaveToFile(FFilename, ADataInRows); }
  bool SaveToFile() { return SaveToFile(FFilename, FDataInRows); }
  // Sheet 0 of a new workbook (XLSX for ".xlsx", else XLS); a break by the user writes no file.
  bool SaveToExcelFile(const QString& AFileName, bool ADataInRows, const QString& AProgressText,
                       QString& AError);
  bool SaveToExcelFile(const QString& AFileName, bool ADataInRows);
  bool SaveToExcelFile(const QString& AFileName) { return SaveToExcelFile(AFileName, FDataInRows); }
  bool WriteToExcelSheet(TWorksheet* ASheet, bool ADataInRows, const QString& AProgressText,
                         QString& AError);
  void WriteToExcelSheet(ILiveWorksheet* ASheet, bool ADataInRows, const QString& AProgressText);

private:
  QString FFilename;
  bool FDataInRows{true};
  QChar FInternalDecimalSeparator{QLatin1Char('.')};
  QChar FExternalDecimalSeparator{QLatin1Char('.')};
  QChar FImDelimiter{QLatin1Char(',')};
  QChar FExDelimiter{QLatin1Char(',')};
  TFormatSettings FFormatSettings;
  QChar FImQuoteChar{QLatin1Char('"')};
  QChar FExQuoteChar{QLatin1Char('"')};
  int FMetaEntryCount{1};
  qsizetype FLastFindIndex{-1};
  QString FLastError;
};

// The largest text table file read: the whole text is held in memory while it is read, and a
// larger file is refused with a reason that names this size.
constexpr qint64 CSVTextMaxFileBytes = qint64(1) << 30;

// A text table read for reading only: the file's text once, with the places of the entries that
// TCSVFile::LoadFromFile would make, rather than a string per entry. A large file is read in
// pieces of whole lines side by side.
class TCSVText {
public:
  // As TCSVFile::LoadFromFile(AFileName, ADataInRows, true) with these delimiter and quote
  // characters; false with the reason for a file that cannot be read. A file that cannot be
  // opened, is too large or cannot be decoded, or whose lines down columns differ in length,
  // leaves the table as it was; a read that runs out of memory on the way leaves it empty. Given a
  // decimal separator, the numbers are read as well, as ScanNumbers reads them, in the same pass.
  bool LoadFromFile(const QString& AFileName, QChar ADelimiter, QChar AQuoteChar, bool ADataInRows,
                    QString& AError, QChar ANumbersSeparator = QChar());
  // The same from the file's bytes, in AParts pieces (0: as many as the size and the machine
  // suit), failing alike.
  bool LoadFromBytes(QByteArray ABytes, QChar ADelimiter, QChar AQuoteChar, bool ADataInRows,
                     QString& AError, int AParts = 0, QChar ANumbersSeparator = QChar());

  qsizetype LineCount() const { return qsizetype(FLines.size()); }
  qsizetype EntryCount(qsizetype ALine) const;
  // Empty out of range; Latin-1 when the file is plain ASCII.
  QAnyStringView Entry(qsizetype ALine, qsizetype AIndex) const;
  // The entry as a number, as TryTextToFloat reads it with ADecimalSeparator; NaN for an entry
  // that holds none and out of range.
  double Number(qsizetype ALine, qsizetype AIndex, QChar ADecimalSeparator) const;
  // The numbers of ACount entries of ALine from AFirst on into AValues, each as Number reads it.
  void Numbers(qsizetype ALine, qsizetype AFirst, qsizetype ACount, QChar ADecimalSeparator,
               double* AValues) const;
  // The same numbers where they were read ahead with ADecimalSeparator and the line holds all
  // ACount entries from AFirst on (AFirst at least 0): where they lie, valid until the text
  // changes; null otherwise (Numbers copies them then).
  const double* ReadNumbers(qsizetype ALine, qsizetype AFirst, qsizetype ACount,
                            QChar ADecimalSeparator) const;
  // Reads every entry's number with ADecimalSeparator at once, in AParts pieces side by side (0: as
  // many as the size and the machine suit), for Numbers to hand out with that separator until the
  // text changes. Only a plain single-byte text in rows is read ahead; the numbers are the same.
  void ScanNumbers(QChar ADecimalSeparator, int AParts = 0);
  // The first line whose first entry is AHeader; -1 when none.
  qsizetype LineByHeader(const QString& AHeader) const { return FHeaders.value(AHeader, -1); }
  // The same, tried first at AGuess (any line, or none): the series of a file are mostly read in
  // its order, and comparing one entry costs less than looking the header up.
  qsizetype LineByHeader(const QString& AHeader, qsizetype AGuess) const;
  // The same lines and entries in ATable (its settings kept), for editing.
  void CopyTo(TCSVFile& ATable) const;
  void Clear();

private:
  // Room that is not cleared when it is made: every element is written before it is read.
  template <class T> struct TUncleared : std::allocator<T> {
    template <class U> struct rebind { using other = TUncleared<U>; };
    using std::allocator<T>::allocator;
    template <class U> void construct(U* AAt) noexcept { ::new (static_cast<void*>(AAt)) U; }
    template <class U, class... TArgs> void construct(U* AAt, TArgs&&... AArgs) {
      ::new (static_cast<void*>(AAt)) U(std::forward<TArgs>(AArgs)...);
    }
  };

  // Reads a text's places step by step, its pieces side by side.
  template <class TView> class TPlacesReader;

  // LoadFromBytes, told whether the bytes are plain ASCII where that is known already.
  bool LoadBytes(QByteArray ABytes, std::optional<bool> AAscii, QChar ADelimiter, QChar AQuoteChar,
                 bool ADataInRows, QString& AError, int AParts, QChar ANumbersSeparator);
  // The lines and their entries' places in the text; false (nothing changed) with the reason
  // where the text is too large or its lines down columns differ in length. Throws where a step
  // runs out of memory; LoadBytes empties the table then, whose room the read may have taken.
  template <class TView>
  bool ReadPlaces(TView AText, QChar ADelimiter, QChar AQuoteChar, bool ADataInRows, int AParts,
                  QString& AError, QChar ANumbersSeparator);
  // The length of the entry at APosition of FEntries, which starts at AStart.
  qsizetype EntryLength(std::size_t APosition, quint32 AStart, qsizetype ATextLine) const;

  // The file's text: its bytes when they are plain ASCII, else decoded.
  QByteArray FAscii;
  QString FText;
  // Where each entry starts in the text, by line. An entry runs to the next delimiter or the end of
  // its text line, except a quoted one: its length is among FQuotedLengths.
  std::vector<quint32, TUncleared<quint32>> FEntries;
  std::vector<std::pair<quint32, quint32>> FQuotedLengths; // by position in FEntries
  // Where each text line ends.
  std::vector<quint32, TUncleared<quint32>> FTextLineEnds;
  // Where each line's entries begin in FEntries, and how many it holds. The entries of a file read
  // in pieces may leave room between the pieces.
  std::vector<std::pair<qsizetype, qsizetype>> FLines;
  // The entries' numbers by position in FEntries, once ScanNumbers (or the load) has read them
  // with FNumbersSeparator (none: not read).
  std::vector<double, TUncleared<double>> FNumbers;
  char16_t FNumbersSeparator{0};
  QHash<QString, qsizetype> FHeaders;
  // The header of each line, as FHeaders was made from them.
  std::vector<QString> FHeaderLines;
  // No header is on more than one line: a line that bears a header is its first.
  bool FUniqueHeaders{false};
  QChar FDelimiter{QLatin1Char(',')};
  bool FDataInRows{true};
};

// The AREMOS TSD reading rules.
class TTSDFile : public TSafeStringList {
public:
  TTSDFile(int AStartYear, int AObservationsPerYear)
      : FStartYear(AStartYear), FObservationsPerYear(AObservationsPerYear) {}

  int StartYear() const { return FStartYear; }
  void SetStartYear(int AValue) { FStartYear = AValue; }
  int ObservationsPerYear() const { return FObservationsPerYear; }
  void SetObservationsPerYear(int AValue) { FObservationsPerYear = AValue; }

  static QString ExtractVariable(const QString& ALine);
  static bool IsRangeLine(const QString& ALine);
  static bool IsNumLine(const QString& ALine);
  // Periods between the start of StartYear and the first period of the range line.
  qint64 MissingStartObservations(const QString& ARangeLine) const;
  static void FillNumList(const QString& ALine, TSafeStringList* AList, QChar ADecimalSeparator);

private:
  int FStartYear{0};
  int FObservationsPerYear{0};
};

// A text file's lines: a byte-order mark selects UTF-8 or UTF-16, else valid UTF-8 is read as
// UTF-8 and anything else as Windows-1252; lines end at CR LF, LF or CR. False (with the
// reason) for UTF-16 text cut inside a character.
bool DecodeTextFile(const QByteArray& ABytes, QStringList& ALines, QString& AError);
