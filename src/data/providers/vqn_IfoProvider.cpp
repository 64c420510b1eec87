/*
 * Turns the .xls workbooks of one ifo edition into a single CSV file with a line per series, and
 * updates the series code records from that file. Compile settles the edition and its folders,
 * unpacks a matching zip and hands each workbook to CompilePair, which joins it with the code
 * workbook of the same name, adds its series to the output and saves it again. TCompileRun carries
 * the output table, the failure flag and the supplement from pair to pair.
 * Response_UpdateSeriesCodes reads the output file from disk, so that file must exist before it
 * runs.
 */
#include "data/providers/vqn_IfoProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "data/providers/ComponentSheets.h"
#include "data/resources/vqn_ResourceAgent.h"

namespace {

// Rows count from 0 and describe a data sheet after PrepareDataSheet; before that the code row and
// the header row may be missing and all rows lie higher.
constexpr int CodeRow = 0;
constexpr int TitleRow = 2;
constexpr int HeaderRow = 3;
constexpr int FirstPeriodRow = 4;
// Industry (7 characters), activity (2), series tag (1) and the adjustment flag (1).
constexpr int SeriesCodeLength = 11;

const QString CodeText = QStringLiteral("Code");

// Every cell moves to the row ANewRow gives; a negative row drops it.
void MoveRows(TWorksheet* ASheet, const std::function<int(int ARow)>& ANewRow) {
  // The cells are copied out before the sheet is cleared. Moving them in place could overwrite a
  // cell that has not been moved yet.
  std::vector<std::tuple<int, int, TWorkbookCell>> cells;
  ASheet->ForEachCell([&cells](int ACol, int ARow, const TWorkbookCell& ACell) {
    cells.emplace_back(ACol, ARow, ACell);
  });
  ASheet->ClearCells();
  for (const auto& [col, row, cell] : cells)
    if (const int to = ANewRow(row); to >= 0) ASheet->LoadCell(col, to, cell);
}

void InsertRow(TWorksheet* ASheet, int ARow) {
  // Leaves row ARow empty: with ARow 3, row 2 stays and row 3 goes to 4.
  MoveRows(ASheet, [ARow](int ARowOf) { return ARowOf < ARow ? ARowOf : ARowOf + 1; });
}

// Rows removed all at once, as from the bottom up: a row that moves up is never passed over.
void DeleteRows(TWorksheet* ASheet, const QList<int>& ASortedRows) {
  if (ASortedRows.isEmpty()) return;
  MoveRows(ASheet, [&ASortedRows](int ARow) {
    // The search needs the rows in ascending order. The number of deleted rows above a row is how
    // far it moves up: with rows 5 and 8 deleted, row 7 goes to 6 and row 9 to 7.
    const auto below = std::lower_bound(ASortedRows.cbegin(), ASortedRows.cend(), ARow);
    if (below != ASortedRows.cend() && *below == ARow) return -1;
    return ARow - int(below - ASortedRows.cbegin());
  });
}

void CopyCell(const TWorksheet* AFrom, int AFromCol, TWorksheet* ATo, int AToCol, int ARow) {
  // An empty source cell clears the target, so whatever stood there is lost.
  const TWorkbookCell* cell = AFrom->Cell(AFromCol, ARow);
  if (!cell || cell->Kind == TWorkbookCellKind::Empty)
    ATo->ClearCell(AToCol, ARow);
  else
    ATo->LoadCell(AToCol, ARow, *cell);
}

} // namespace

// What one compile carries from workbook pair to workbook pair.
struct TIfoProvider::TCompileRun {
  QString EditionFolder;
  QString CodeFolder;
  TCSVFile Output;
  // The first period of the start year, in the running count that LabelPeriod returns.
  int FirstPeriod{0};
  // The system's decimal separator, used when cells are added to the output as numbers.
  QChar ReadSeparator;
  // A failure so far: workbooks are no longer written back.
  bool Failed{false};
  // Read once, on the first merge; nil after a failed read.
  std::unique_ptr<TWorkbook> Supplement;
  bool SupplementRead{false};
  QString SupplementError;
};

const TAgentClass* TIfoProvider::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TIfoProvider, TProviderAgent>();
  return cls;
}

TIfoProvider::TIfoProvider(const TAgentCreateArgs& AArgs) : TProviderAgent(AArgs) {}

TIfoProvider::~TIfoProvider() = default;

void TIfoProvider::RegisterTaskEvents() {
  TProviderAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgUpdateSeriesCodes,
                       [this](TAgentMessage& AMessage) { Response_UpdateSeriesCodes(AMessage); });
}

bool TIfoProvider::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  // The base class's refusal stands; this override only narrows the choice of activities further.
  if (!TProviderAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  if (ASlot->Name() == QLatin1String("Activity"))
    return ARecord->IntValuesByName(ActivityField::ActivityClassificationID) == 5;
  return true;
}

bool TIfoProvider::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  // The compile makes the edition folder; its library folder is what must exist.
  if (ASlot && ASlot->Name() == QLatin1String("Component Folder") && !AValue.isEmpty())
    return QFileInfo(QFileInfo(NormalizeSeparators(AValue)).absolutePath()).isDir();
  // Other slots, and an empty component folder, are left to the base class.
  return TProviderAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

// ---- codes and periods ----

QString TIfoProvider::DeriveSeriesCode(const QString& ACodeText, const QString& ALeftCode) {
  // A text with a colon names an unadjusted series: the part before the colon, the part from there
  // to "§" with a closing sign turned into its letter, then "U". So "C100000:KL+§1" gives
  // "C100000" + "KLP" + "U" = "C100000KLPU".
  const qsizetype colon = ACodeText.indexOf(QLatin1Char(':'));
  // Without a colon the column is the adjusted twin of the one on its left: "C100000KLPU" there
  // gives "C100000KLPS" here. No code on the left gives no code here.
  if (colon < 0) return ALeftCode.isEmpty() ? QString() : ALeftCode.chopped(1) + QLatin1Char('S');
  // Without "§" the part runs to the end of the text.
  const qsizetype section = ACodeText.indexOf(QChar(0x00A7), colon + 1);
  QString part = ACodeText.mid(colon + 1, section < 0 ? -1 : section - colon - 1);
  if (!part.isEmpty()) {
    // The two strings are read in step, so "+" becomes "P", "-" becomes "N" and "=" becomes "E".
    // Only the last character of the part is translated.
    static const QString signs = QStringLiteral("+-=");
    static const QString letters = QStringLiteral("PNE");
    if (const qsizetype sign = signs.indexOf(part.back()); sign >= 0)
      part.back() = letters.at(sign);
  }
  return ACodeText.left(colon) + part + QLatin1Char('U');
}

std::optional<int> TIfoProvider::LabelPeriod(const QString& ALabel, int AFrequency) {
  const int factor = FrequencyFactor(AFrequency);
  // A frequency without a positive number of periods a year cannot be counted, so no label is
  // valid for it.
  if (factor <= 0) return std::nullopt;
  // Accepts labels such as "3/2020" or " 03 / 2020 ", the period first and the year in four
  // digits.
  static const QRegularExpression numberOfYear(
      QStringLiteral("^\\s*(\\d{1,3})\\s*/\\s*(\\d{4})\\s*$"));
  int year = 0;
  int period = 0;
  if (const QRegularExpressionMatch match = numberOfYear.match(ALabel); match.hasMatch()) {
    period = match.captured(1).toInt();
    year = match.captured(2).toInt();
  } else if (IsValidTimeCode(ALabel.trimmed(), AFrequency)) {
    const QString code = ALabel.trimmed();
    year = code.left(4).toInt();
    // The number starts after the year and two more characters. Text that is no number reads as 0
    // and is refused below.
    period = AFrequency == FrequencyYear ? 1 : code.mid(6).toInt();
  }
  // A label that matched neither form still has year 0 and ends here, as does "13/2020" when the
  // year has 12 periods.
  if (year < 1 || period < 1 || period > factor) return std::nullopt;
  // Periods are counted through from year 0, so that two of them can be subtracted. With 12
  // periods a year "3/2020" gives 2020 * 12 + 3 - 1 = 24242.
  return year * factor + period - 1;
}

QString TIfoProvider::PeriodTimeCode(int APeriod, int AFrequency) {
  // The reverse of LabelPeriod: with 12 periods a year 24242 splits into year 2020 and remainder
  // 2, the third period. At least 1 is used as the factor, since a zero would divide by zero.
  const int factor = std::max(FrequencyFactor(AFrequency), 1);
  const QString year = QStringLiteral("%1").arg(APeriod / factor, 4, 10, QLatin1Char('0'));
  return AFrequency == FrequencyYear
             ? year
             : year + QLatin1Char('-') + TimeSymbol(AFrequency, APeriod % factor);
}

// ---- compile ----

bool TIfoProvider::Compile() {
  const TResourceAgent* resource = ResourceAgent();
  if (!resource) {
    ModalDialog().Inform(QString(), QStringLiteral("Invalid Resource: ID = \"") +
                                        SlotText(QStringLiteral("Resource")) + QLatin1Char('"'));
    return false;
  }
  const int frequency = Frequency();
  const QString edition = SlotText(QStringLiteral("Edition"));
  // The edition is itself a period label, and its period is the last one in the output.
  const std::optional<int> lastPeriod = LabelPeriod(edition, frequency);
  const QString output = OutputFile();
  if (!lastPeriod || output.isEmpty()) {
    FInformer->NotifyFailed(edition, output.isEmpty() ? QStringLiteral("Invalid output file.")
                                                      : QStringLiteral("Invalid edition."));
    return false;
  }
  TCompileRun run;
  const TSlot* startYear = Slot(QStringLiteral("Start Year"));
  // Counted like LabelPeriod, at the first period of the year: 1991 with 12 periods a year gives
  // 23892. Without the slot the count starts at year 0.
  run.FirstPeriod = (startYear ? startYear->VInteger() : 0) * FrequencyFactor(frequency);
  TimeSpan()->SetSpan(
      YearToDate(startYear ? startYear->VInteger() : 0),
      DateToPeriodFinishDate(frequency, TimeCodeToDate(PeriodTimeCode(*lastPeriod, frequency))));
  run.EditionFolder = JoinUnderRoot(resource->Folder(), edition);
  run.CodeFolder = JoinUnderRoot(resource->Folder(), QStringLiteral("Codes"));
  run.ReadSeparator = SystemDecimalSeparator();
  QString problem;
  // An empty path is refused before MakeFolder is tried.
  if (run.EditionFolder.isEmpty() || !MakeFolder(run.EditionFolder, &problem, true)) {
    FInformer->NotifyFailed(run.EditionFolder, problem, QStringLiteral("Unable to create folder"));
    return false;
  }

  const QDir library(resource->Folder());
  // Matches archives whose name begins with the edition. Only the first by name is unpacked; with
  // none the compile goes on with what the edition folder already holds.
  const QStringList archives = library.entryList({edition + QStringLiteral("*.zip")}, QDir::Files,
                                                 QDir::Name | QDir::IgnoreCase);
  if (!archives.isEmpty()) {
    const QString archive = library.filePath(archives.first());
    QString error;
    // Entries that would leave the edition folder refuse the archive before anything is written.
    if (ExtractZipArchive(archive, run.EditionFolder, &error)) {
      FInformer->NotifyFree(archive, QStringLiteral("Extracted to ") + run.EditionFolder);
    } else {
      // The edition's components are not all there: a file compiled from the rest would pass
      // for the edition.
      FInformer->NotifyFailed(archive, error,
                              QStringLiteral("Unable to extract to ") + run.EditionFolder);
      return false;
    }
  }

  ConfigureOutputTable(run.Output);
  // The first line holds two captions and one label per period, both ends included: from 24240 to
  // 24242 that is 3 labels and 5 entries in all.
  TCSVLine* header = run.Output.AddLineCopy(nullptr);
  header->Add(CodeText);
  header->Add(QStringLiteral("Title"));
  for (int period = run.FirstPeriod; period <= *lastPeriod; ++period)
    header->Add(PeriodTimeCode(period, frequency));

  const QDir editionDir(run.EditionFolder);
  const QString root = editionDir.canonicalPath();
  const QStringList workbooks =
      editionDir.entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  int compiled = 0;
  for (const QString& name : workbooks) {
    // A link that leads out of the edition folder is no component: it would be written back.
    const QString canonical = QFileInfo(editionDir.filePath(name)).canonicalFilePath();
    if (!name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ||
        !IsPathUnderRoot(root, canonical))
      continue;
    // Counts the workbooks found, not those that could be read; whether any gave data shows later
    // in the number of output lines.
    ++compiled;
    CompilePair(name, run);
  }
  if (compiled == 0) {
    // A file of period labels only would replace the library's file of this edition.
    ModalDialog().Inform(QString(),
                         QStringLiteral("No ifo components found for edition ") + edition);
    return false;
  }

  // The period labels alone are no data: the library's file of the edition stays.
  if (run.Output.Count() <= 1) {
    FInformer->NotifyFailed(output,
                            QStringLiteral("No component could be read: data file not written."));
    return false;
  }
  if (!run.Output.SaveToFile(output, true)) {
    FInformer->NotifyFailed(output, run.Output.LastError(),
                            QStringLiteral("Unable to write to file."));
    return false;
  }
  // Set only once the file is written. A run in which some workbooks failed also gets here: each
  // failure was reported by itself, and the file holds the series that could be read.
  SetCompiledFile(output);
  FInformer->NotifyDone(output, QStringLiteral("Resource components successfully compiled."));
  return true;
}

void TIfoProvider::CompilePair(const QString& AName, TCompileRun& ARun) {
  const QString dataFile = QDir(ARun.EditionFolder).filePath(AName);
  const QString codeFile = JoinUnderRoot(ARun.CodeFolder, AName);
  // Reports the failure and marks the whole run, so later pairs leave their workbooks unchanged
  // too. It returns nothing, which lets a caller report and leave in one statement.
  const auto fail = [this, &ARun](const QString& AFile, const QString& AError,
                                  const QString& AText) {
    FInformer->NotifyFailed(AFile, AError, AText);
    ARun.Failed = true;
  };
  if (!QFileInfo(dataFile).isFile())
    return fail(dataFile, QString(), QStringLiteral("Data file not found."));
  if (codeFile.isEmpty() || !QFileInfo(codeFile).isFile())
    return fail(codeFile, QString(), QStringLiteral("Code file not found."));
  TWorkbook data;
  TWorkbook codes;
  QString error;
  if (!data.LoadFromFile(dataFile, &error))
    return fail(dataFile, error, QStringLiteral("Unable to read data file."));
  if (!codes.LoadFromFile(codeFile, &error))
    return fail(codeFile, error, QStringLiteral("Unable to read code file."));
  TWorksheet* sheet = data.Sheet(0);
  const TWorksheet* codeSheet = codes.Sheet(0);
  if (!sheet) return fail(dataFile, QString(), QStringLiteral("Data sheet not found."));
  if (!codeSheet) return fail(codeFile, QString(), QStringLiteral("Code sheet not found."));

  // Has to come before AddSeriesLines, which reads the codes and the time codes that this step
  // writes into the sheet.
  PrepareDataSheet(sheet, codeSheet);
  // Runs even after an earlier pair has failed: the series still reach the output, only the
  // workbook is not saved.
  AddSeriesLines(sheet, ARun);
  // Only a compile without failures so far changes workbooks.
  if (ARun.Failed) return;
  // Changes the sheet that is saved below; the output lines of this workbook have already been
  // taken from it.
  if (Frequency() == FrequencyQuarter) MergeSupplement(sheet, ARun);
  // Read from the file before it is overwritten, so the workbook keeps the format version it had.
  data.SetVersion(TWorkbook::VersionOfFile(dataFile));
  if (data.SaveToFile(dataFile, &error))
    FInformer->NotifyDone(dataFile, QString());
  else
    fail(dataFile, error, QStringLiteral("Unable to write file."));
}

void TIfoProvider::PrepareDataSheet(TWorksheet* AData, const TWorksheet* ACodes) const {
  // Workbooks are saved in prepared form, so a later compile meets sheets that already have this
  // row. The check keeps it from inserting a second one; the header row below is guarded the same
  // way.
  if (AData->AsText(0, CodeRow) != CodeText) {
    InsertRow(AData, CodeRow);
    AData->SetText(0, CodeRow, CodeText);
  }
  if (AData->AsText(0, HeaderRow) != ACodes->AsText(0, 1)) InsertRow(AData, HeaderRow);
  // Columns go from left to right because a text without a colon takes its code from the column
  // before it, which must be written by then.
  for (int col = 0; col <= ACodes->LastCol(); ++col) {
    const QString text = ACodes->AsText(col, 1);
    if (text.isEmpty())
      AData->ClearCell(col, HeaderRow);
    else
      AData->SetText(col, HeaderRow, text);
    // Column 0 holds the captions and period labels and gets no series code.
    if (col == 0) continue;
    const QString code = DeriveSeriesCode(text, AData->AsText(col - 1, CodeRow));
    if (code.isEmpty())
      AData->ClearCell(col, CodeRow);
    else
      AData->SetText(col, CodeRow, code);
  }
  const int frequency = Frequency();
  QList<int> unlabelled;
  // Readable labels are rewritten as time codes, a form that LabelPeriod accepts again on the next
  // compile. The other rows are gathered in ascending order, as DeleteRows requires.
  for (int row = FirstPeriodRow; row <= AData->LastRow(); ++row) {
    if (const std::optional<int> period = LabelPeriod(AData->AsText(0, row), frequency))
      AData->SetText(0, row, PeriodTimeCode(*period, frequency));
    else
      unlabelled << row;
  }
  // Deleted after the loop, so the row numbers gathered in it still hold.
  DeleteRows(AData, unlabelled);
}

void TIfoProvider::AddSeriesLines(const TWorksheet* AData, TCompileRun& ARun) const {
  const int lastRow = AData->LastRow();
  // Only the first period's label is read here; the rows after it are taken to follow one period
  // at a time.
  const std::optional<int> first = lastRow >= FirstPeriodRow
                                       ? LabelPeriod(AData->AsText(0, FirstPeriodRow), Frequency())
                                       : std::nullopt;
  // A sheet that starts later is padded; periods before "Start Year" are left out, so the
  // first value always stands for the first period of the time span.
  const int padding = first ? std::max(*first - ARun.FirstPeriod, 0) : 0;
  // At most one of the two shifts is above 0. With the span starting at 24240, a sheet from 24242
  // gets 2 blanks and is read from row 4, while a sheet from 24228 gets none and is read from row
  // 4 + 12 = 16.
  const int fromRow = FirstPeriodRow + (first ? std::max(ARun.FirstPeriod - *first, 0) : 0);
  for (int col = 1; col <= AData->LastCol(); ++col) {
    TCSVLine* line = ARun.Output.AddLineCopy(nullptr);
    line->Add(AData->AsText(col, CodeRow));
    line->Add(AData->AsText(col, TitleRow));
    // A sheet without period rows still gives each series a line, with its code and title but no
    // values.
    if (!first) continue;
    for (int k = 0; k < padding; ++k)
      line->AddBlank();
    for (int row = fromRow; row <= lastRow; ++row)
      AddCellAsNumber(*line, AData, col, row, ARun.ReadSeparator);
  }
}

void TIfoProvider::MergeSupplement(TWorksheet* AData, TCompileRun& ARun) {
  const QString file = JoinUnderRoot(ARun.CodeFolder, QStringLiteral("qelextra.xls"));
  if (!ARun.SupplementRead) {
    // Set before the attempt, so a file that cannot be read is tried once and not again for each
    // workbook.
    ARun.SupplementRead = true;
    ARun.Supplement = std::make_unique<TWorkbook>();
    if (!QFileInfo(file).isFile())
      ARun.SupplementError = QStringLiteral("File not found.");
    else
      ARun.Supplement->LoadFromFile(file, &ARun.SupplementError);
    // The workbook is kept only if it has a first sheet; the error text stays empty when just the
    // sheet is missing.
    if (!ARun.SupplementError.isEmpty() || !ARun.Supplement->Sheet(0)) ARun.Supplement.reset();
  }
  const TWorksheet* supplement = ARun.Supplement ? ARun.Supplement->Sheet(0) : nullptr;
  // Reported for each workbook that wanted the supplement. It does not mark the run as failed, so
  // the workbook is still saved.
  if (!supplement) {
    FInformer->NotifyFailed(file, ARun.SupplementError,
                            QStringLiteral("Unable to import supplementary data."));
    return;
  }
  for (int from = 1; from <= supplement->LastCol(); ++from) {
    const QString code = supplement->AsText(from, CodeRow);
    // An empty code would match each data column that has none.
    if (code.isEmpty()) continue;
    for (int to = 1; to <= AData->LastCol(); ++to) {
      if (AData->AsText(to, CodeRow) != code) continue;
      // Cells are paired by row number, not by label, so both sheets must have the same period in
      // the same row. Numbers already in the data sheet win; only cells of another kind are
      // replaced.
      for (int row = FirstPeriodRow; row <= supplement->LastRow(); ++row)
        if (AData->CellKind(to, row) != TWorkbookCellKind::Number)
          CopyCell(supplement, from, AData, to, row);
    }
  }
  FInformer->NotifyFree(file, QStringLiteral("Supplementary data imported."));
}

// ---- series codes ----

void TIfoProvider::Response_UpdateSeriesCodes(TAgentMessage&) {
  const QString file = OutputFile();
  TCSVFile table;
  ConfigureOutputTable(table);
  // The compiled file always holds its series along lines, whatever the orientation slot says.
  if (!table.LoadFromFile(file, true, true)) {
    FInformer->NotifyFailed(file, table.LastError(), QStringLiteral("Unable to read file."));
    return;
  }
  IRecordStore* store = UserOrAnyStore(QStringLiteral("SeriesCode"));
  // Change messages need the store as a QObject. A store that is none still has its records
  // updated, but no messages are sent.
  auto* storeAgent = dynamic_cast<QObject*>(store);
  TRecordList* seriesCodes = store ? store->Records() : nullptr;
  if (!seriesCodes) {
    FInformer->NotifyFailed(QStringLiteral("SeriesCode"), QStringLiteral("Table not found."));
    return;
  }
  // A list that cannot be had is null; the codes are then skipped below as if their part were not
  // found.
  const TRecordList* industries = MetadataRecords(QStringLiteral("Industry"));
  const TRecordList* activities = MetadataRecords(QStringLiteral("Activity"));
  const TRecordList* tags = MetadataRecords(QStringLiteral("SeriesTag"));
  const IUserAgent* user = Services().UserAgent;
  const QString frequency = QString::number(Frequency());

  Progress().Init(int(table.Count()), QStringLiteral("Updating Series Codes"));
  for (qsizetype i = 0; i < table.Count(); ++i) {
    // Stopping keeps the records updated so far; the remaining lines are left alone.
    if (Progress().IncCheckBreakByUser()) break;
    const QString code = table.Lines(i)->Entries(0);
    // Only the first line can be the caption line.
    if (i == 0 && code == CodeText) continue;
    // The parts and the flag at index 10 are cut by position, so a shorter code cannot be taken
    // apart. A longer one passes and is stored whole.
    if (code.size() < SeriesCodeLength) {
      FInformer->NotifySkippedCompact(code, QStringLiteral("Series code too short"),
                                      QString::number(code.size()) +
                                          QStringLiteral(" of 11 characters"));
      continue;
    }
    // "C100000KLPU" is cut into industry "C100000", activity "KL" and tag "P"; the "U" at index 10
    // is read further down.
    const struct {
      const TRecordList* Records;
      QString Part;
      const char* Missing;
    } parts[] = {{industries, code.mid(0, 7), "Industry code not found"},
                 {activities, code.mid(7, 2), "Activity code not found"},
                 {tags, code.mid(9, 1), "SeriesTag code not found"}};
    const TRecord* found[3]{};
    bool complete = true;
    // Stops at the first part not found, so a code is reported once even if several parts are
    // unknown.
    for (int k = 0; k < 3 && complete; ++k) {
      found[k] = parts[k].Records ? parts[k].Records->GetByDefCode(parts[k].Part) : nullptr;
      if (!found[k]) {
        FInformer->NotifySkippedCompact(code, QLatin1String(parts[k].Missing), parts[k].Part);
        complete = false;
      }
    }
    if (!complete) continue;
    // The order must stay that of the parts table above.
    const auto [industry, activity, tag] = std::tuple(found[0], found[1], found[2]);

    TRecord* record = seriesCodes->GetByDefCode(code);
    // Kept apart because MakeRecord fills in the record pointer; the messages at the end still
    // need to know which case it was.
    const bool existing = record != nullptr;
    // Records are written only where the user may write them.
    if (!user || (existing && !user->CanWriteRecord(record))) {
      FInformer->NotifySkippedCompact(code,
                                      QStringLiteral("No permission to write the series code"),
                                      existing ? record->ID() : QStringLiteral("new record"));
      continue;
    }
    if (!existing) {
      QString error;
      if (!store->MakeRecord(nullptr, record, error) || !record) {
        FInformer->NotifyFailed(QStringLiteral("SeriesCode"), code, error);
        continue;
      }
    }
    // Fields that the record does not have are passed over without a message.
    const auto set = [record](const QString& AField, const QString& AValue) {
      if (record->IsValidField(AField)) record->SetValuesByName(AField, AValue);
    };
    set(QStringLiteral("DefCode"), code);
    set(SeriesCodeField::ActivityID, activity->ID());
    set(SeriesCodeField::Industry1ID, industry->ID());
    set(SeriesCodeField::CSATypeID,
        code.at(10) == QLatin1Char('S') ? QStringLiteral("1") : QStringLiteral("0"));
    set(SeriesCodeField::SeriesTypeID, QStringLiteral("2"));
    set(SeriesCodeField::FrequencyID, frequency);
    set(SeriesCodeField::DisplayTypeID, QStringLiteral("0"));
    set(SeriesCodeField::SourceID, QStringLiteral("2"));
    set(SeriesCodeField::SeriesTagID, tag->ID());
    // Set for existing records as well, so each run replaces a name that was changed by hand.
    record->SetName(activity->Name() + QStringLiteral(", ") + industry->Name());
    if (storeAgent)
      FMessenger->Send(existing ? msgRecordChanged : msgRecordCreated, storeAgent, -1, -1, nullptr,
                       record->ID());
  }
  // Reached after a stop by the user too; the early returns all lie before Init.
  Progress().Stop();
}
