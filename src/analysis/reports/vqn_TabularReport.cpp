/*
 * Writes selected data items as a table, one line per series with its metadata in front and its
 * periods behind, into a text file or into one sheet per frequency. WriteReportFile picks the
 * route, and BuildLines walks items and series for one frequency at a time, pushing entries into a
 * TTableSink that makes table lines, CSV bytes or cells of them. What a direct route produced
 * waits in FText and FTextLines, or in FRowWriter, until the matching save method uses it up; when
 * nothing waits, the base class does the saving. Writing therefore has to come before saving.
 */
#include "analysis/reports/vqn_TabularReport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "analysis/vqn_Applications.h"
#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

using namespace ReportSlot;

namespace {

// A line without entries (the table's own AddLine starts every line with a blank one).
TCSVLine* AddEmptyLine(TCSVFile& ATable) {
  TCSVLine* line = ATable.AddLine();
  line->Clear();
  return line;
}

// The header captions of the metadata columns, in the order of ReportSlot::MetadataSlots.
const char* const MetadataCaptions[] = {"Code",     "Name",        "Item-Code",    "Item-ID",
                                        "CSA-Type", "Series-Type", "Display-Type", "Unit",
                                        "Scale",    "Base Year"};

// The records of a table, in table order, whose IDs the check list holds.
QList<const TRecord*> CheckedRecords(const QString& ATable, const TSlot* ASlot) {
  QList<const TRecord*> records;
  const TRecordList* list = MetadataRecords(ATable);
  if (!list || !ASlot) return records;
  const QStringList checked = ValueTextToEntries(ASlot->Value());
  // The loop runs over the table and not over the selection, so the order in which entries were
  // checked has no effect on the report, and a checked ID without a record simply drops out.
  for (qsizetype i = 0; i < list->Count(); ++i)
    if (const TRecord* record = list->Records(i); record && checked.contains(record->ID()))
      records << record;
  return records;
}

QString CodeOf(const TRecord* ARecord) {
  return ARecord ? ARecord->Code() : QString();
}

} // namespace

const TAgentClass* TTabularReport::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TTabularReport, TReportAgent>();
  return cls;
}

TTabularReport::TTabularReport(const TAgentCreateArgs& AArgs) : TReportAgent(AArgs) {}

TTabularReport::~TTabularReport() = default;

void TTabularReport::InitializeProperties() {
  TReportAgent::InitializeProperties();
  FCanRefresh = false;
}

void TTabularReport::CreateSlots() {
  TReportAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  // Both target positions count from this one reading of the index, so the orientation goes
  // directly behind "Clear File" and the scaling switch behind that.
  const int clear = SlotByName(ClearFile)->Index();
  l->MoveSlot(SlotByName(DefaultOrientation), clear + 1);
  l->MoveSlot(SlotByName(DefaultScaled), clear + 2);
  TSlot* spooling = SlotByName(Spooling);
  // The value is set before the snapshot so that true becomes the slot's initial value;
  // SlotGetEnabled then keeps the slot disabled.
  spooling->SetVBoolean(true);
  spooling->SnapInitValue();
  spooling->SetInitSavable(false);
  SlotByName(DefaultSheet)->SetInitSavable(false);
  for (const auto& [name, table] :
       {std::pair{DefaultCSAType, "CSAType"}, std::pair{DefaultSeriesType, "SeriesType"},
        std::pair{DefaultDisplayType, "DisplayType"}, std::pair{DefaultFrequency, "Frequency"}}) {
    TSlot* slot = SlotByName(name);
    // The old value is read before the type changes, because its first entry becomes the value the
    // new check list starts with.
    const QStringList values = ValueTextToEntries(slot->Value());
    slot->ChangeDataType(sviSlotDataType_CheckList, values.isEmpty() ? QString() : values.first(),
                         MetadataRecords(QLatin1String(table)));
  }
  const std::pair<const QString&, const char*> captions[] = {
      {HeaderSeriesDefaults, "Series Selection"},
      {DefaultCSAType, "CSA Type"},
      {DefaultSeriesType, "Series Type"},
      {DefaultDisplayType, "Display Type"},
      {DefaultFrequency, "Frequency"},
      {DefaultScaled, "Scaled"},
      {DefaultOrientation, "Orientation"},
      {DefaultSheet, "Reference Sheet"}};
  for (const auto& [name, caption] : captions)
    SlotByName(name)->SetCaption(QLatin1String(caption));
  // A CSV report holds one frequency.
  if (!IsExcelFileType()) {
    // The loop above made this slot a check list. Outside workbook types it becomes a single
    // choice again, keeping the first checked frequency or "0" when there was none; with several,
    // WriteReportFile would keep just the last table.
    TSlot* frequency = SlotByName(DefaultFrequency);
    const QStringList values = ValueTextToEntries(frequency->Value());
    frequency->ChangeDataType(sviSlotDataType_SelectList,
                              values.isEmpty() ? QStringLiteral("0") : values.first(),
                              MetadataRecords(QStringLiteral("Frequency")));
  }
}

bool TTabularReport::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  // These slots are disabled whatever the base class would answer; the base decides for the rest.
  if (ASlot->Section() == HeaderMode || name == Spooling || name == Interactive ||
      name == SingleFile || name == DefaultEntryType || name == DefaultSubItem ||
      name == DefaultSheet || name == DefaultCol || name == DefaultRow)
    return false;
  return TReportAgent::SlotGetEnabled(ASlot);
}

bool TTabularReport::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (ASlot) {
    const QString name = ASlot->Name();
    // These five lists together select the series, and one empty list would leave no line to
    // write. InputsPresent tests the same five again before a write.
    if (name == Items || name == DefaultCSAType || name == DefaultSeriesType ||
        name == DefaultDisplayType || name == DefaultFrequency)
      return !ValueTextToEntries(AValue).isEmpty();
  }
  return TReportAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

// Where the lines of a table go: the text table, or straight into a worksheet.
class TTabularReport::TTableSink {
public:
  virtual ~TTableSink() = default;
  // Opens the line that the following entries belong to, so it has to come before the first of
  // them. Entries have no position of their own: the order of the calls is the order of the
  // columns.
  virtual void BeginLine() = 0;
  // A metadata entry: text as it stands.
  virtual void Text(const QString& AText) = 0;
  // A metadata number: the text table's entry text.
  virtual void MetaNumber(double AValue) = 0;
  // A period of the header; yearly codes read as numbers in a sheet.
  virtual void TimeCode(const QString& ACode) = 0;
  // A value; a missing one is "NA".
  virtual void Value(double AValue, bool AValid) = 0;
  // True when the lines that follow would go nowhere.
  virtual bool Stopped() const { return false; }
};

namespace {

// Fills the text table in memory. BuildTable uses it for tables whose data do not run in rows,
// which TCSVTextSink does not lay out.
class TTextTableSink : public TTabularReport::TTableSink {
public:
  explicit TTextTableSink(TCSVFile& ATable) : FTable(ATable) {}
  void BeginLine() override { FLine = AddEmptyLine(FTable); }
  void Text(const QString& AText) override { FLine->Add(AText); }
  void MetaNumber(double AValue) override { FLine->AddNum(AValue); }
  void TimeCode(const QString& ACode) override { FLine->Add(ACode); }
  void Value(double AValue, bool AValid) override {
    if (AValid)
      FLine->AddNum(AValue);
    else
      FLine->Add(QStringLiteral("NA"));
  }

private:
  TCSVFile& FTable;
  // Null until the first BeginLine, and replaced by each later one.
  TCSVLine* FLine{nullptr};
};

// The lines as the text table writes them into a CSV file (TCSVFile::SaveToFile, data in rows):
// every entry followed by the delimiter, quoted when it holds a blank or the delimiter, numbers
// as the table's entries read (FormatFloatGeneral to 15 digits), each line ending with CR LF, all
// in Windows-1252 when it holds every text. Written as bytes straight away: a report has millions
// of numbers.
class TCSVTextSink : public TTabularReport::TTableSink {
public:
  // FPlainNumbers means that separator, delimiter and quote are all ASCII. Such characters are the
  // same single byte in Windows-1252 and in UTF-8, so numbers can be appended as raw bytes and
  // stay right even if the table changes its encoding later.
  TCSVTextSink(QByteArray& AText, const TCSVFile& AFormat)
      : FText(AText), FDelimiter(AFormat.ImDelimiter()), FQuote(AFormat.ImQuoteChar()),
        FSeparator(AFormat.FormatSettings().DecimalSeparator),
        FPlainNumbers(FSeparator.unicode() < 0x80 && FDelimiter.unicode() < 0x80 &&
                      FQuote.unicode() < 0x80),
        FMissing(EntryBytes(QStringLiteral("NA"))) {
    // Numbers hold digits, "-", "E" and the separator: most delimiters never quote them.
    const char delimiter = char(FDelimiter.unicode());
    // With ";" as delimiter and "," as separator no number needs quotes and Number takes its short
    // path. With "," for both, 1.5 reads as 1,5 and would split into two entries, so each number
    // has to be looked at.
    FQuotesNumbers = (delimiter >= '0' && delimiter <= '9') || delimiter == '-' ||
                     delimiter == 'E' || FDelimiter == FSeparator || FSeparator == QLatin1Char(' ');
  }
  void BeginLine() override {
    // The line break is written ahead of each line but the first, so a line needs no closing call;
    // Finish supplies the last break.
    if (FLines > 0) FText.append("\r\n", 2);
    ++FLines;
  }
  void Text(const QString& AText) override { Entry(AText); }
  void MetaNumber(double AValue) override { Number(AValue); }
  void TimeCode(const QString& ACode) override { Entry(ACode); }
  void Value(double AValue, bool AValid) override {
    if (AValid)
      Number(AValue);
    else
      FText += FMissing;
  }
  // Ends the last line; the number of lines.
  qsizetype Finish() {
    if (FLines > 0) FText.append("\r\n", 2);
    // The byte-order mark can go in only now, since the encoding may change at any entry. Finish
    // must run once, after the last line, or the mark and the break would appear twice.
    if (FUtf8) FText.prepend("\xEF\xBB\xBF");
    return FLines;
  }

private:
  // A text Windows-1252 cannot hold (a code "EX.東京") turns the whole table into UTF-8, to be
  // written with its byte-order mark, rather than into "?"; the reader takes both.
  QByteArray EntryBytes(const QString& AEntry) {
    QString entry;
    TCSVLine::AppendEntryText(entry, AEntry, FDelimiter, FQuote);
    QByteArray bytes;
    if (FUtf8) return entry.toUtf8();
    if (TryEncodeWindows1252(entry, bytes)) return bytes;
    // The switch happens once and is never undone. The text so far and the prepared "NA" entry are
    // both converted here, because bytes of two encodings in one file would make it unreadable.
    FUtf8 = true;
    FText = DecodeWindows1252(FText).toUtf8();
    FMissing = DecodeWindows1252(FMissing).toUtf8();
    return entry.toUtf8();
  }
  // EntryBytes may replace the whole of FText before it returns; its result is appended to the
  // text as it stands after that, so old and new bytes share one encoding.
  void Entry(const QString& AEntry) { FText += EntryBytes(AEntry); }
  void Number(double AValue) {
    if (FPlainNumbers && !FQuotesNumbers && std::isfinite(AValue)) {
      // Straight onto the end of the text.
      const qsizetype at = FText.size();
      // Makes room for the longest number plus its delimiter, writes in place and then cuts the
      // text to the real length. The pointer is taken after the resize because growing can move
      // the buffer.
      FText.resize(at + FormatFloatGeneralRoom + 1);
      char* out = FText.data() + at;
      const int length = GeneralDigits(AValue, out);
      out[length] = char(FDelimiter.unicode());
      FText.resize(at + length + 1);
      return;
    }
    char text[48];
    const int length = FPlainNumbers ? GeneralDigits(AValue, text) : -1;
    // Values written as a word, and all numbers when a format character is not ASCII, go through
    // Entry, which does the encoding and quoting.
    if (length < 0) {
      Entry(FormatFloatGeneral(AValue, 15, 0, FSeparator));
      return;
    }
    const char delimiter = char(FDelimiter.unicode());
    // For 1.5 with "," as both separator and delimiter the digits are 1,5: the delimiter is found,
    // and the entry becomes "1,5" in quotes, followed by the delimiter.
    if (std::memchr(text, delimiter, size_t(length)) || std::memchr(text, ' ', size_t(length))) {
      FText.append(char(FQuote.unicode())).append(text, length).append(char(FQuote.unicode()));
    } else {
      FText.append(text, length);
    }
    FText.append(delimiter);
  }
  // FormatFloatGeneral(AValue, 15, 0, separator) into AText; -1 for what it writes as a word.
  int GeneralDigits(double AValue, char* AText) const {
    return FormatFloatGeneralChars(AValue, 15, 0, char(FSeparator.unicode()), AText);
  }

  QByteArray& FText;
  QChar FDelimiter;
  QChar FQuote;
  QChar FSeparator;
  bool FPlainNumbers;
  bool FQuotesNumbers{true};
  // Before FMissing, which is made by EntryBytes.
  bool FUtf8{false};
  // The finished entry for a missing value, made once because it may be needed for a great many
  // cells.
  QByteArray FMissing;
  qsizetype FLines{0};
};

// The cells the text table would make of its lines (TCSVFile::WriteToExcelSheet), without the
// text between: metadata are text, entries after them numbers where they read as one, and a
// number is what its 15-digit entry text reads back as.
class TSheetSink : public TTabularReport::TTableSink {
public:
  TSheetSink(const TCSVFile& AFormat, bool ADataInRows)
      : FSeparator(AFormat.FormatSettings().DecimalSeparator), FDataInRows(ADataInRows) {}
  void BeginLine() override {
    ++FLine;
    FEntry = -1;
  }
  void Text(const QString& AText) override { Put(AText); }
  // Goes in as text although it is a number, so the metadata columns of a sheet hold one kind of
  // cell.
  void MetaNumber(double AValue) override { Put(FormatFloatGeneral(AValue, 15, 0, FSeparator)); }
  void TimeCode(const QString& ACode) override {
    double value = 0;
    // A code such as "2020" becomes the number 2020; one that does not read as a finite number
    // stays text.
    if (TryTextToFloat(ACode, FSeparator, value) && std::isfinite(value))
      PutNumber(value);
    else
      Put(ACode);
  }
  void Value(double AValue, bool AValid) override {
    if (!AValid) {
      Put(QStringLiteral("NA"));
      return;
    }
    // One digit before the point and 14 after it make 15 significant digits. A sum stored as
    // 0.30000000000000004 is written as 3.00000000000000e-01 and reads back as 0.3, so the sheet
    // shows the same value as the text report.
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific, 14);
    double rounded = AValue;
    std::from_chars(buffer, written.ptr, rounded);
    PutNumber(rounded);
  }
  bool Fits() const { return FFits; }

protected:
  virtual void WriteText(int ACol, int ARow, const QString& AText) = 0;
  virtual void WriteNumber(int ACol, int ARow, double AValue) = 0;

private:
  bool Next(int& ACol, int& ARow) {
    ++FEntry;
    ACol = FDataInRows ? FEntry : FLine;
    ARow = FDataInRows ? FLine : FEntry;
    if (ACol < WorkbookMaxCols && ARow < WorkbookMaxRows) return true;
    FFits = false;
    return false;
  }
  void Put(const QString& AText) {
    int col = 0;
    int row = 0;
    if (Next(col, row)) WriteText(col, row, AText);
  }
  void PutNumber(double AValue) {
    int col = 0;
    int row = 0;
    if (Next(col, row)) WriteNumber(col, row, AValue);
  }

  QChar FSeparator;
  bool FDataInRows;
  int FLine{-1};
  int FEntry{-1};
  bool FFits{true};
};

// The cells into a worksheet of the open workbook.
class TWorksheetSink : public TSheetSink {
public:
  TWorksheetSink(TWorksheet* ASheet, const TCSVFile& AFormat, bool ADataInRows)
      : TSheetSink(AFormat, ADataInRows), FSheet(ASheet) {}

protected:
  void WriteText(int ACol, int ARow, const QString& AText) override {
    FSheet->SetText(ACol, ARow, AText);
  }
  void WriteNumber(int ACol, int ARow, double AValue) override {
    FSheet->SetNumber(ACol, ARow, AValue);
  }

private:
  TWorksheet* FSheet;
};

// The cells of a table in rows straight into the package being written: a report of millions
// of values is not held a second time on its way out.
class TRowWriterSink : public TSheetSink {
public:
  // The orientation is fixed to rows, so Next hands out cells row by row and from left to right,
  // in the order in which the writer sends them out.
  TRowWriterSink(TXLSXRowWriter& AWriter, int ASheet, const TCSVFile& AFormat)
      : TSheetSink(AFormat, true), FWriter(AWriter), FSheet(ASheet) {}
  // Once the writer has an error, BuildLines stops at the next item instead of computing series
  // that nobody receives.
  bool Stopped() const override { return !FWriter.Error().isEmpty(); }

protected:
  void WriteText(int ACol, int ARow, const QString& AText) override {
    FWriter.SetText(FSheet, ACol, ARow, AText);
  }
  void WriteNumber(int ACol, int ARow, double AValue) override {
    FWriter.SetNumber(FSheet, ACol, ARow, AValue);
  }

private:
  TXLSXRowWriter& FWriter;
  int FSheet;
};

} // namespace

// Clears the table first, so with several frequencies just the last one remains in it.
void TTabularReport::BuildTable(int AFrequency, const TTimeSpan* ASpan) {
  FTable->Clear();
  FTable->SetMetaEntryCount(FMetadataCount);
  TTextTableSink sink(*FTable);
  BuildLines(AFrequency, ASpan, sink, QStringLiteral("Writing report file"));
}

// Produces the whole table for one frequency: an optional caption line, then a line for each
// series found under every combination of item, CSA type, series type and display type. It knows
// nothing of the target and calls the sink strictly in column order.
void TTabularReport::BuildLines(int AFrequency, const TTimeSpan* ASpan, TTableSink& ASink,
                                const QString& AProgressCaption) {
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ASpan || !axis || AFrequency < 0 || AFrequency > 3) return;
  // Both ends are included in the loops below. The caption line and the value lines use the same
  // range, which keeps each value under its period.
  const int first = ASpan->BegIndex(AFrequency);
  const int last = ASpan->EndIndex(AFrequency);
  const QStringList& metadata = MetadataSlots();
  // The switches are read once, and captions and entries both follow this array, so a metadata
  // column that is off disappears from every line alike.
  bool on[10];
  for (int k = 0; k < 10; ++k)
    on[k] = SlotOn(metadata.at(k));

  if (SlotOn(MetadataHeaderLine)) {
    ASink.BeginLine();
    for (int k = 0; k < 10; ++k)
      if (on[k]) ASink.Text(QLatin1String(MetadataCaptions[k]));
    for (int t = first; t <= last; ++t)
      ASink.TimeCode(axis->TimeIndexToTimeCode(AFrequency, t, true));
  }

  const TDataItemManager* manager = TDataItemManager::Instance();
  const TUniformAgentList* agents = manager ? manager->Agents() : nullptr;
  const QList<const TRecord*> csaTypes =
      CheckedRecords(QStringLiteral("CSAType"), SlotByName(DefaultCSAType));
  const QList<const TRecord*> seriesTypes =
      CheckedRecords(QStringLiteral("SeriesType"), SlotByName(DefaultSeriesType));
  const QList<const TRecord*> displayTypes =
      CheckedRecords(QStringLiteral("DisplayType"), SlotByName(DefaultDisplayType));
  const TRecordList* displayTable = MetadataRecords(QStringLiteral("DisplayType"));
  // The second record of the display type table is taken as the index type, whose entries below
  // also carry the base year. This depends on the order of that table.
  const TRecord* indexDisplayType = displayTable ? displayTable->Records(1) : nullptr;
  const bool scaled = SlotOn(DefaultScaled);
  const bool ignoreNA = SlotOn(IgnoreNASeries);
  const TSlot* items = SlotByName(Items);
  const QStringList ids = ValueTextToEntries(items ? items->Value() : QString());
  Progress().Init(int(ids.size()), AProgressCaption);

  for (const QString& id : ids) {
    // Tested once per item, so the series of an item are never cut in half. After a break the
    // lines already written stay in the sink, and the progress display is still closed below.
    if (ASink.Stopped() || Progress().IncCheckBreakByUser()) break;
    auto* item = agents ? dynamic_cast<TDataItem*>(agents->GetAgentByID(id)) : nullptr;
    const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
    const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
    // An item that is not loaded or has no active package adds no line. InputsPresent has already
    // refused the first case before a normal write.
    if (!package) continue;
    const TSlot* unitSlot = item->Slots()->GetSlotByName(QStringLiteral("TimeData Unit"));
    const TRecord* unit = unitSlot ? unitSlot->VRecord() : nullptr;
    for (const TRecord* csa : csaTypes)
      for (const TRecord* seriesType : seriesTypes)
        for (const TRecord* displayType : displayTypes) {
          TSeries* series = package->FetchSeries(csa->IDInt(), seriesType->IDInt(),
                                                 displayType->IDInt(), AFrequency, QString());
          // A combination the package does not hold is normal and leaves no gap in the table.
          if (!series) continue;
          const TCellView cells = series->CellView();
          // Only the report's own span counts: a series with values before or after it, but none
          // inside, is left out too.
          if (ignoreNA) {
            bool any = false;
            for (int t = first; t <= last && !any; ++t)
              any = cells.Ok(t);
            if (!any) continue;
          }
          double factor = scaled ? series->ScalingFactor() : 1;
          // A scaling factor of zero counts as 1, which protects the division below. With a factor
          // of 1000 the value 2500 is written as 2.5 and the scale column shows 1000.
          if (factor == 0) factor = 1;
          ASink.BeginLine();
          for (int k = 0; k < 10; ++k) {
            if (!on[k]) continue;
            switch (k) {
            case 0:
              // The entry is empty but must still be written, or all later entries of the line
              // would move one column to the left of their captions.
              ASink.Text(QString());
              break;
            case 1:
              ASink.Text(item->Name());
              break;
            case 2:
              ASink.Text(item->Definition() ? CodeOf(item->Definition()) : item->Code());
              break;
            case 3:
              ASink.Text(item->ID());
              break;
            case 4:
              ASink.Text(CodeOf(csa));
              break;
            case 5:
              ASink.Text(CodeOf(seriesType));
              break;
            case 6:
              // The index type is recognised by comparing record pointers, which works because
              // both come from the same table. With base year 2010 its code is followed by "
              // (2010)".
              ASink.Text(displayType == indexDisplayType
                             ? CodeOf(displayType) + QStringLiteral(" (") +
                                   QString::number(series->BaseYear()) + QLatin1Char(')')
                             : CodeOf(displayType));
              break;
            case 7:
              ASink.Text(unit ? CodeOf(unit) : QStringLiteral("NA"));
              break;
            case 8:
              ASink.MetaNumber(scaled ? factor : 1.0);
              break;
            case 9:
              ASink.MetaNumber(double(series->BaseYear()));
              break;
            }
          }
          for (int t = first; t <= last; ++t) {
            // A missing cell becomes NAN, so the one test for a finite value below catches it
            // together with infinite results; both end up as "NA".
            const double value = cells.Ok(t) ? cells.At(t) / factor : NAN;
            ASink.Value(value, std::isfinite(value));
          }
        }
  }
  Progress().Stop();
}

bool TTabularReport::InputsPresent() {
  // A report that would leave out what it names says so and writes nothing: an earlier report
  // is not replaced by one that lacks a part.
  for (const QString& name :
       {Items, DefaultCSAType, DefaultSeriesType, DefaultDisplayType, DefaultFrequency}) {
    // The first empty selection ends the check, so a single notice is given and not one for each
    // list.
    const TSlot* slot = SlotByName(name);
    if (slot && !ValueTextToEntries(slot->Value()).isEmpty()) continue;
    FInformer->NotifySkipped(name, QStringLiteral("No entry selected: nothing written."));
    return false;
  }
  const TDataItemManager* manager = TDataItemManager::Instance();
  const TUniformAgentList* agents = manager ? manager->Agents() : nullptr;
  // The slot needs no null test here, since the loop above has already returned if it was missing
  // or empty.
  for (const QString& id : ValueTextToEntries(SlotByName(Items)->Value())) {
    if (agents && dynamic_cast<TDataItem*>(agents->GetAgentByID(id))) continue;
    FInformer->NotifySkipped(QStringLiteral("Data item ") + id,
                             QStringLiteral("The data item is not loaded: nothing written."));
    return false;
  }
  return true;
}

// Chooses between four routes: the text table, CSV bytes, an XLSX package written row by row, or
// cells in the open workbook. Nothing reaches the disk here; the save methods do that afterwards.
void TTabularReport::WriteReportFile(const QString&) {
  // Drops whatever an earlier run left behind. A line count of -1 means that no finished text
  // waits, which differs from 0, a finished report without lines.
  FTextLines = -1;
  FText = QByteArray();
  FRowWriter.reset();
  TExcelApplicationWork* excel = WorkingExcel();
  TExcelWorkBook* workbook = IsWorkbookType() ? FWorkBook.get() : nullptr;
  TTimeSpan span(nullptr, -1, Services().TimeAxis);
  // One span serves all frequencies; BuildLines asks it for the first and last period of the
  // frequency at hand.
  span.SetSpan(SlotByName(StartDate)->VDate(), SlotByName(EndDate)->VDate());
  const QStringList frequencies = ValueTextToEntries(SlotByName(DefaultFrequency)->Value());
  if (!workbook) {
    for (const QString& frequencyID : frequencies) {
      const int frequency = TSlot::ValueToIDInt(frequencyID);
      // For data in columns FTextLines stays at -1, which makes SaveTextFile leave the saving of
      // the table to the base class.
      if (!FTable->DataInRows()) {
        BuildTable(frequency, &span);
        continue;
      }
      // Each frequency's table replaces the one before, as in the text table.
      FText.clear();
      TCSVTextSink sink(FText, *FTable);
      BuildLines(frequency, &span, sink, QStringLiteral("Writing report file"));
      FTextLines = sink.Finish();
    }
    return;
  }

  // The sheets first, each new one in front, then the cells of each.
  QStringList toRemove;
  QString error;
  // A workbook made new for this run holds only the empty sheets every new workbook has: they
  // are no part of the report, whatever "Clear File" says.
  if (SlotOn(ClearFile) || !QFileInfo::exists(WorkFile()))
    excel->RetrieveSheetList(workbook, toRemove, error);
  const TRecordList* frequencyRecords = MetadataRecords(QStringLiteral("Frequency"));
  struct TReportSheet {
    int Frequency;
    QString Name;
    QString Progress;
  };
  QList<TReportSheet> sheets;
  for (qsizetype f = 0; f < frequencies.size(); ++f) {
    const TRecord* record =
        frequencyRecords ? frequencyRecords->GetByID(frequencies.at(f)) : nullptr;
    const QString sheetName =
        (record ? record->DefCode() : frequencies.at(f)) + QStringLiteral("-Data");
    if (!excel->InsertSheet(workbook, sheetName, error) ||
        !workbook->Book().SheetByName(sheetName)) {
      Fail(QString(), QString(),
           QStringLiteral("Excel OLE | Unable to insert/select worksheet \"") + sheetName +
               QStringLiteral("\"."));
      // A sheet that could not be made is reported and left out, while the remaining frequencies
      // still get theirs.
      continue;
    }
    // A sheet the report is about to fill must not be deleted as an old one. Case is ignored
    // because Excel treats names that differ in case alone as the same sheet.
    for (qsizetype i = toRemove.size() - 1; i >= 0; --i)
      if (toRemove.at(i).compare(sheetName, Qt::CaseInsensitive) == 0) toRemove.removeAt(i);
    sheets.append(
        {TSlot::ValueToIDInt(frequencies.at(f)), sheetName,
         QStringLiteral("Writing data to Excel sheet %1/%2").arg(f + 1).arg(frequencies.size())});
  }
  // Old sheets go only after the new ones are in, since an Excel workbook must keep at least one
  // sheet.
  if (!toRemove.isEmpty() && !excel->DeleteSheets(workbook, &toRemove, error))
    Fail(QString(), QString(), error);

  // A new XLSX file of tables in rows goes out as its rows come, unless a text needs the
  // workbook whole.
  const TWorkbook& book = workbook->Book();
  // The row writer is used only if nothing from the open workbook could be lost: no package it was
  // loaded from, no cell in any sheet, and a target that is an XLSX file.
  bool blank = book.SourcePackage().isEmpty() && !SlotOn(Interactive) && FTable->DataInRows() &&
               TWorkbook::VersionOfFile(WorkFile()) == TWorkbookVersion::Excel2007;
  for (int i = 0; i < book.SheetCount() && blank; ++i)
    blank = book.Sheet(i)->CellCount() == 0;
  if (blank) {
    auto writer = std::make_unique<TXLSXRowWriter>(book);
    for (const TReportSheet& sheet : sheets) {
      TRowWriterSink sink(*writer, book.IndexOfSheet(book.SheetByName(sheet.Name)), *FTable);
      BuildLines(sheet.Frequency, &span, sink, sheet.Progress);
      // Ends this route as soon as a text requires shared strings. The half-filled writer is then
      // dropped, and the loop further down builds every sheet again from its first line; the
      // workbook's own cells have not been touched until then.
      if (writer->NeedsSharedStrings()) break;
      if (!sink.Fits())
        Fail(WorkFile(), sheet.Name, QStringLiteral("The table does not fit on a worksheet."));
    }
    if (!writer->NeedsSharedStrings()) {
      // The finished writer is kept for SaveWorkbookFile only while no failure has flagged the
      // task.
      if (!TaskFaulty()) FRowWriter = std::move(writer);
      return;
    }
  }
  for (const TReportSheet& sheet : sheets) {
    // The sheet is looked up by name again, which finds it because sheets that failed to appear
    // never entered the list.
    TWorksheetSink sink(workbook->Book().SheetByName(sheet.Name), *FTable, FTable->DataInRows());
    BuildLines(sheet.Frequency, &span, sink, sheet.Progress);
    if (!sink.Fits())
      Fail(WorkFile(), sheet.Name, QStringLiteral("The table does not fit on a worksheet."));
  }
}

bool TTabularReport::SaveWorkbookFile(QString& AError) {
  if (!FRowWriter) return TReportAgent::SaveWorkbookFile(AError);
  // Taking the writer out of the field uses it up even when saving fails, so a later call goes to
  // the base class and cannot finish the same package twice.
  const std::unique_ptr<TXLSXRowWriter> writer = std::move(FRowWriter);
  QByteArray data;
  QString error;
  if (writer->Finish(data, &error) && WriteFileAtomically(WorkFile(), data, &error)) return true;
  AError = QDir::toNativeSeparators(WorkFile()) + QStringLiteral(": ") + error;
  return false;
}

bool TTabularReport::SaveTextFile(QString& AError) {
  if (FTextLines < 0) return TReportAgent::SaveTextFile(AError);
  // The text and its line count are taken together and the fields reset, which frees the large
  // buffer on return and keeps a second save from writing old lines.
  const QByteArray text = std::exchange(FText, QByteArray());
  const qsizetype lines = std::exchange(FTextLines, -1);
  if (lines == 0) return WriteFileAtomically(FWorkFileLoc, QByteArray(), &AError);
  // A missing folder returns false without touching AError, so the caller can tell it from a
  // failed write, whose message names the file.
  if (!QFileInfo(QFileInfo(FWorkFileLoc).absolutePath()).isDir()) return false;
  QString error;
  if (WriteFileAtomically(FWorkFileLoc, text, &error)) return true;
  AError = QDir::toNativeSeparators(FWorkFileLoc) + QStringLiteral(": ") + error;
  return false;
}
