/*
 * Compiles time series of the Bundesbank server into one local table, with a line per series under
 * a shared header line. Slots hold the language, years and series; a change of language or years
 * recomposes the base URL, to which Download() adds one series code per request. AddSeries() turns
 * an answer's rows into a single line, pads it so that its values begin with the first period of
 * "Start Year", and appends it. The table is saved only if the user did not cancel and at least
 * one series came through. A separate task asks the server about the chosen codes and ticks those
 * that fail.
 */
#include "data/providers/vqn_BbkProvider.h"

#include <QUrl>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_CSV.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Internet.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "data/resources/vqn_ResourceAgent.h"

namespace {

const QString SlotLanguage = QStringLiteral("Language");
const QString SlotSeries = QStringLiteral("Series");
const QString SlotInvalidSeries = QStringLiteral("Invalid Series");
const QString SlotRemoveBlanks = QStringLiteral("Output Remove Blanks");
const QString SlotCodesOnly = QStringLiteral("Metadata Codes Only");

// Periods from 1 January of the year to the period that begins on the date.
int PeriodsSince(int AYear, int AFrequency, TDateTime ADate) {
  // The index within the year counts from 1, hence the minus one. Quarterly from 2001 to 1 April
  // 2002 gives 1 * 4 + 2 - 1 = 5 periods. The factor is kept at 1 or more, so that the years still
  // count when a frequency has none.
  const int factor = std::max(FrequencyFactor(AFrequency), 1);
  const int within = AFrequency == FrequencyYear ? 0 : DateToIntraYearIndex(AFrequency, ADate) - 1;
  return (YearOf(ADate) - AYear) * factor + within;
}

} // namespace

// The static local registers the class on the first call; later calls return the same pointer.
const TAgentClass* TBbkProvider::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TBbkProvider, TProviderAgent>();
  return cls;
}

TBbkProvider::TBbkProvider(const TAgentCreateArgs& AArgs) : TProviderAgent(AArgs) {}

TBbkProvider::~TBbkProvider() = default;

QString TBbkProvider::DefaultServer() const {
  return QStringLiteral("https://www.bundesbank.de");
}

void TBbkProvider::CreateObjects() {
  TProviderAgent::CreateObjects();
  // The provider's progress counts series, not bytes; a request still lets the window work and
  // ESC break off, so a stalled server cannot freeze the program until the time-out.
  HTTPDownload()->OnProgress = [](int, qint64, qint64, bool& ACancel) {
    ACancel = Progress().CheckBreakByUser();
  };
}

// The base class goes first, because the new slots are placed relative to slots looked up by name,
// such as "Server File" and "Header Content".
void TBbkProvider::CreateSlots() {
  TProviderAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  l->AddSlotSelectListID(SlotLanguage, SlotLanguage, MetadataRecords(QStringLiteral("Language")), 2,
                         true, int(l->IndexOfName(QStringLiteral("Server File"))) + 1);
  const int group = l->GroupHigh() + 1;
  const int content = int(l->IndexOfName(QStringLiteral("Header Content")));
  TRecordList* codes = MetadataRecords(QStringLiteral("SeriesCode"));
  // Both check lists draw on the same code records and share a new group number, one above the
  // highest in use.
  l->AddSlotCheckList(SlotSeries, SlotSeries, codes, QString(), true, content + 1)
      ->SetGroupIndex(group);
  l->AddSlotCheckList(SlotInvalidSeries, QStringLiteral("Invalid"), codes, QString(), false,
                      content + 2)
      ->SetGroupIndex(group);
  // Looked up only now: the slots added above can shift the positions of those behind them, so an
  // index taken earlier could be out of date.
  const int output = int(l->IndexOfName(QStringLiteral("Header Output")));
  l->AddSlotBoolean(SlotRemoveBlanks, QStringLiteral("Remove Blanks"), false, true, output + 1);
  l->AddSlotBoolean(SlotCodesOnly, QStringLiteral("Codes only"), false, true, output + 2);
  Slot(QStringLiteral("Server Directory"))->Reinitialize(QStringLiteral("/cae/servlet/"), true);
  Slot(QStringLiteral("Server File"))->Reinitialize(QStringLiteral("CsvDownload"), true);
}

void TBbkProvider::RegisterTaskEvents() {
  TProviderAgent::RegisterTaskEvents();
  // The handler captures this, so it may be called only while the provider exists.
  FTaskEvents->AddTask(msgVerifySeriesCodes,
                       [this](TAgentMessage& AMessage) { Response_VerifySeriesCodes(AMessage); });
}

// Has to agree with AnswerDelimiter(): language 2 writes decimals with a comma and so parts its
// columns with a semicolon, while any other language, or none, uses a point and a comma.
QChar TBbkProvider::AnswerDecimalSeparator() const {
  const TSlot* language = Slot(SlotLanguage);
  return language && language->VIDInt() == 2 ? QLatin1Char(',') : QLatin1Char('.');
}

QChar TBbkProvider::AnswerDelimiter() const {
  const TSlot* language = Slot(SlotLanguage);
  return language && language->VIDInt() == 2 ? QLatin1Char(';') : QLatin1Char(',');
}

// Blanks are dropped before encoding, and reserved characters are escaped so that they cannot end
// the parameter: "AB 12/3" becomes "AB12%2F3". The result is pure ASCII, so Latin-1 loses nothing.
QString TBbkProvider::QueryCode(const QString& ACode) {
  return QString::fromLatin1(QUrl::toPercentEncoding(RemoveAllBlanks(ACode)));
}

// Builds the part that all requests share; the callers append the series code as a last parameter.
// The range runs over whole years: 2000 and 2010 give "its_from=2000-01" and "its_to=2010-12". A
// missing year slot counts as 0.
QString TBbkProvider::ComposeURL() {
  const TSlot* language = Slot(SlotLanguage);
  const TRecord* record = language ? language->VRecord() : nullptr;
  const TSlot* start = Slot(QStringLiteral("Start Year"));
  const TSlot* end = Slot(QStringLiteral("End Year"));
  return SlotText(QStringLiteral("Server")) + SlotText(QStringLiteral("Server Directory")) +
         SlotText(QStringLiteral("Server File")) + QStringLiteral("?mode=its&its_csvFormat=") +
         (record ? record->DefCode().toLower() : QString()) +
         QStringLiteral("&its_currency=hypothetical&its_dateFormat=default&its_from=") +
         QString::number(start ? start->VInteger() : 0) + QStringLiteral("-01&its_to=") +
         QString::number(end ? end->VInteger() : 0) + QStringLiteral("-12");
}

// Expects periods written as year, one separator and the two-digit first month, such as "2005-07".
QString TBbkProvider::PeriodToTimeCode(const QString& APeriod, int AFrequency) {
  const QString year = APeriod.left(4);
  const QString month = APeriod.mid(5, 2);
  switch (AFrequency) {
  case FrequencyHalfYear:
    // Only the last digit of the month decides: "2005-01" gives "2005-H1" and "2005-07" gives
    // "2005-H2".
    return year + QStringLiteral("-H") +
           (APeriod.size() > 6 && APeriod.at(6) == QLatin1Char('1') ? QLatin1Char('1')
                                                                    : QLatin1Char('2'));
  case FrequencyQuarter: {
    static const QStringList firstMonths{QStringLiteral("01"), QStringLiteral("04"),
                                         QStringLiteral("07"), QStringLiteral("10")};
    // "2005-04" stands at index 1 and gives "2005-Q2". A month that begins no quarter leaves the
    // number out, giving "2005-Q", and AddSeries() then puts the code to its validity test.
    const qsizetype quarter = firstMonths.indexOf(month);
    return year + QStringLiteral("-Q") + (quarter < 0 ? QString() : QString::number(quarter + 1));
  }
  case FrequencyMonth:
    return year + QStringLiteral("-M") + month;
  default:
    return APeriod;
  }
}

// Entries without a record are left out, so the list can be shorter than the slot's selection; a
// missing slot gives an empty list.
QStringList TBbkProvider::SeriesCodes() const {
  QStringList codes;
  const TSlot* series = Slot(SlotSeries);
  const TSlotValues* values = series ? series->Values() : nullptr;
  for (qsizetype i = 0; values && i < values->Count(); ++i)
    if (const TRecord* record = values->GetValueRecordByIndex(i)) codes << record->DefCode();
  return codes;
}

bool TBbkProvider::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (!TProviderAgent::IsValidSlotRecord(ASlot, ARecord)) return false;
  const QString name = ASlot->Name();
  // Both series lists offer only codes of source 1 in the provider's current frequency, so the
  // accepted records change along with the frequency.
  if (name == SlotSeries || name == SlotInvalidSeries)
    return ARecord->StrValuesByName(SeriesCodeField::SourceID) == QLatin1String("1") &&
           ARecord->IntValuesByName(SeriesCodeField::FrequencyID) == Frequency();
  if (name == SlotLanguage)
    return ARecord->ID() == QLatin1String("1") || ARecord->ID() == QLatin1String("2");
  return true;
}

void TBbkProvider::SlotValueChangedLogic(TSlot* ASlot) {
  TProviderAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // These three slots are the ones read by ComposeURL() whose change is handled here; the URL slot
  // is overwritten with the new address.
  if (name == SlotLanguage || name == QLatin1String("Start Year") ||
      name == QLatin1String("End Year"))
    if (TSlot* url = Slot(QStringLiteral("URL"))) url->SetValue(ComposeURL());
  if (name == QLatin1String("CSA Type") || name == QLatin1String("Display Type") ||
      name == QLatin1String("Frequency") || name == QLatin1String("Series Type"))
    if (TSlot* series = Slot(SlotSeries)) series->Validate();
}

// ---- download ----

bool TBbkProvider::AddSeries(const QString& ACode, const QStringList& AAnswer, TCSVFile& AOutput,
                             QString& AReason) const {
  AReason.clear();
  // Five lines of code and metadata come before the first period, so a usable answer has at least
  // six, and its first line names the series asked for.
  if (AAnswer.size() <= 5 || !AAnswer.first().contains(ACode)) {
    AReason = QStringLiteral(
        "Series might be outdated and no longer be provided by the Bundesbank time series server.");
    return false;
  }
  // The answer's columns as lines: labels and periods, then the code, metadata and values.
  TCSVFile download;
  download.SetDelimiter(AnswerDelimiter());
  download.SetDecimalSeparator(AnswerDecimalSeparator());
  TCSVLine* labels = download.AddLineCopy(nullptr);
  TCSVLine* values = download.AddLineCopy(nullptr);
  // The row is tied to the download table and so takes its delimiter, which must be set before the
  // lines are split.
  TCSVLine row(&download);
  for (const QString& text : AAnswer) {
    row.SetTextLine(text);
    labels->Add(row.Entries(0));
    values->Add(row.Entries(1));
  }
  const TSlot* codesOnly = Slot(SlotCodesOnly);
  const bool onlyCodes = codesOnly && codesOnly->VBoolean();
  // Deletes at index 1 four times, because the entries behind move up each time. What remains is
  // the code at 0 and the first period at 1.
  if (onlyCodes)
    for (int k = 0; k < 4; ++k)
      download.DeleteEntry(1);
  // Entries at the end without a label belong to no period and are cut off.
  while (labels->Count() > 0 && labels->Strings(labels->Count() - 1).isEmpty())
    download.DeleteEntry(labels->Count() - 1);
  const int first = onlyCodes ? 1 : 5;
  const QString firstPeriod = labels->Entries(first);
  // An answer without any period is turned down with AReason left empty, and Download() gives no
  // notice for it.
  if (firstPeriod.isEmpty()) return false;
  const int frequency = Frequency();
  const QString timeCode = PeriodToTimeCode(firstPeriod, frequency);
  const TDateTime date = TimeCodeToDate(timeCode);
  // A zero date stands for a period that could not be read. Yearly periods are not put to the time
  // code test and rely on the date alone.
  if (date == 0 || (frequency != FrequencyYear && !IsValidTimeCode(timeCode, frequency))) {
    AReason = QStringLiteral("The first period \"%1\" is no period of the provider's frequency.")
                  .arg(firstPeriod);
    return false;
  }
  // The first value index stands for the first period of "Start Year".
  const TSlot* startYear = Slot(QStringLiteral("Start Year"));
  // Monthly data from "Start Year" 2000 whose first period is 2000-04 lack 3 periods: three blanks
  // go in at index 5, and the first value moves to index 8. Without the slot, the year of the
  // first period is the start.
  const int missing =
      PeriodsSince(startYear ? startYear->VInteger() : YearOf(date), frequency, date);
  for (int k = 0; k < missing; ++k)
    download.InsertEntry(first, QString());
  // Labels keep their index in the header line; a header still shorter is padded up to it, so a
  // first series that starts late does not shift the labels to the left.
  TCSVLine* header = AOutput.Lines(0);
  for (qsizetype j = 0; header && j < labels->Count(); ++j) {
    const QString label = labels->Strings(j);
    // The blanks inserted above have no label; skipping them keeps the labels that an earlier
    // series has already put there.
    if (label.isEmpty()) continue;
    header->AddMissingEntries(j);
    header->SetEntry(j, label);
  }
  const TSlot* removeBlanks = Slot(SlotRemoveBlanks);
  const QChar inSeparator = AnswerDecimalSeparator();
  const QChar outSeparator = AOutput.FormatSettings().DecimalSeparator;
  for (qsizetype j = 0; j < values->Count(); ++j) {
    QString entry = values->Strings(j);
    if (removeBlanks && removeBlanks->VBoolean()) entry.remove(QLatin1Char(' '));
    // Values take the output's decimal separator.
    double number = 0;
    // Code and metadata before the first value keep their text, and so does an entry that does not
    // read as a number. From comma to point, "1,5" becomes "1.5".
    if (j >= first && inSeparator != outSeparator && TryTextToFloat(entry, inSeparator, number))
      entry.replace(inSeparator, outSeparator);
    values->SetEntry(j, entry);
  }
  // The line belongs to the local download table, which ends with this method, so the output needs
  // a copy of its own.
  AOutput.AddLineCopy(values);
  return true;
}

bool TBbkProvider::Download() {
  const QString output = OutputFile();
  const QString url = URL();
  // CheckURL() answers with the reason for a refusal; an empty text lets the address pass.
  if (const QString refusal = CheckURL(url); !refusal.isEmpty()) {
    FInformer->NotifyFailed(QStringLiteral("Remote source: ") + url, refusal);
    return false;
  }
  if (output.isEmpty()) {
    FInformer->NotifyFailed(SlotText(QStringLiteral("Output Filename")),
                            QStringLiteral("Invalid output file."));
    return false;
  }
  const bool dataInRows = OutputDataInRows();
  const TSlot* codesOnly = Slot(SlotCodesOnly);
  TCSVFile table;
  ConfigureOutputTable(table);
  table.SetDataInRows(dataInRows);
  // Must match the entries that AddSeries() leaves before the first value: the code alone, or the
  // code with four metadata entries.
  table.SetMetaEntryCount(codesOnly && codesOnly->VBoolean() ? 1 : 5);
  // The header line at index 0. AddSeries() writes the labels there, so it has to exist before the
  // first series is added.
  table.AddLine();
  const QStringList codes = SeriesCodes();
  Progress().Init(int(codes.size()), QStringLiteral("Downloading data for ") + Name());
  int added = 0;
  for (const QString& code : codes) {
    if (Progress().IncCheckBreakByUser()) break;
    const QString what = QStringLiteral("Unable to download series \"%1\"").arg(code);
    QStringList answer;
    if (!HTTPDownload()->DownloadToStrings(url + QStringLiteral("&tsId=") + QueryCode(code),
                                           answer)) {
      // A failed request may be the user's break, which ends the loop without blaming the series;
      // other failures skip this series and go on with the next.
      if (Progress().Canceled()) break;
      FInformer->NotifySkipped(what, HTTPDownload()->Error());
      continue;
    }
    QString reason;
    if (AddSeries(code, answer, table, reason))
      ++added;
    else if (!reason.isEmpty())
      FInformer->NotifySkipped(what, reason);
  }
  const bool cancelled = Progress().Canceled();
  Progress().Stop();
  // A cut-short or empty table must not replace the file the library holds.
  if (cancelled) {
    FInformer->NotifyFailed(output, QStringLiteral("Download cancelled."));
    return false;
  }
  // Also reached when no series is selected. If only some series fail, the table is saved with the
  // others.
  if (added == 0) {
    FInformer->NotifyFailed(output, QStringLiteral("No series could be downloaded; the file is "
                                                   "left as it was."));
    return false;
  }
  QString error;
  const bool ok = OutputFileType() == ResourceFileTypeText
                      ? table.SaveToFile(output, dataInRows)
                      : table.SaveToExcelFile(output, dataInRows, QString(), error);
  // The two writers report differently: the Excel one fills error itself, while the text one
  // leaves its message in the table.
  if (OutputFileType() == ResourceFileTypeText) error = table.LastError();
  if (!ok) {
    FInformer->NotifyFailed(output, QStringLiteral("Unable to write to target file."), error);
    return false;
  }
  // Only a file written in full is announced as the compiled one; each earlier return leaves that
  // setting alone.
  SetCompiledFile(output);
  FInformer->NotifyDone(output, QString());
  return true;
}

// ---- verify ----

void TBbkProvider::Response_VerifySeriesCodes(TAgentMessage&) {
  TSlot* invalid = Slot(SlotInvalidSeries);
  const TSlot* series = Slot(SlotSeries);
  if (!invalid || !series) return;
  const QString url = URL();
  // Without a fit server nothing can be checked: the codes are left as they are.
  if (const QString refusal = CheckURL(url); !refusal.isEmpty()) {
    FInformer->NotifyFailed(QStringLiteral("Remote source: ") + url, refusal);
    return;
  }
  // The old marks go only after the address has passed, so a refused one does not wipe the last
  // result.
  invalid->Clear();
  const TSlotValues* values = series->Values();
  Progress().Init(int(values->Count()), QStringLiteral("Verifying Bundesbank series codes ..."));
  QStringList invalidIDs;
  for (qsizetype i = 0; i < values->Count(); ++i) {
    if (Progress().IncCheckBreakByUser()) break;
    const TRecord* record = values->GetValueRecordByIndex(i);
    const QString code = record ? record->DefCode() : QString();
    QStringList lines;
    // An empty code fails without a request. Otherwise the request has to succeed and bring at
    // least one line.
    const bool valid =
        !code.isEmpty() &&
        HTTPDownload()->DownloadToStrings(url + QStringLiteral("&tr=") + QueryCode(code), lines) &&
        !lines.isEmpty();
    // A request broken off by the user tells nothing about the code.
    if (Progress().Canceled()) break;
    // Keeps the slot's entry and not the series code, since the marks below are set by entry ID.
    if (!valid) invalidIDs << values->GetEntry(i);
  }
  Progress().Stop();
  // The marks are set after the loop, so a check the user broke off still shows the invalid codes
  // found up to then.
  for (const QString& id : std::as_const(invalidIDs))
    invalid->SetVIDChecked(id, true);
  UpdateGUISlot(invalid->Index(), true);
  FInformer->NotifyDone(QString::number(invalidIDs.size()) +
                        QStringLiteral(" invalid series codes found."));
}
