/*
 * Fetches one gzip-packed bulk table and turns it into the output file that the slots describe.
 * Download drives the run: it checks the address, loads the packed file, and then either converts
 * while a worker thread unpacks or unpacks first and hands the result to ConvertTable. The slots
 * supply the separators and merge options through Conversion, and the file type and orientation
 * decide which writer runs. Each step reports its own failure through FInformer and returns false
 * or an empty name, so callers pass the failure on without a second message. The compiled file is
 * set last, after a complete conversion.
 */
#include "data/providers/vqn_EurostatProvider.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <exception>

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Internet.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "data/providers/FileTools.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// Each name both creates its slot and looks it up later, so the two uses cannot drift apart.
const QString SlotMerge = QStringLiteral("Metadata Merge");
const QString SlotReplaceMerged = QStringLiteral("Metadata Replace Merged Fields");
const QString SlotCountrySheets = QStringLiteral("Output Create Country Sheets");

// A longer slot text counts with its first character only.
QChar FirstChar(const QString& AText, QChar ADefault) {
  return AText.isEmpty() ? ADefault : AText.front();
}

bool IsWorkbookType(int AType) {
  return AType == ResourceFileTypeExcel97 || AType == ResourceFileTypeExcel2007;
}

// A metadata entry as text, a value as a number where it reads as one.
void PutEntry(TWorksheet* ASheet, int ACol, int ARow, const QString& AEntry, bool AValue,
              QChar ADecimalSeparator) {
  // The separator must be the one the converter wrote into the values: with "," the entry "12,5"
  // becomes the number 12.5. "NA" stays text, and so does a metadata code made of digits, because
  // AValue is false for it.
  double number = 0;
  if (AValue && TryTextToFloat(AEntry, ADecimalSeparator, number) && std::isfinite(number))
    ASheet->SetNumber(ACol, ARow, number);
  else
    ASheet->SetText(ACol, ARow, AEntry);
}

// A valid sheet name for the text that no other sheet of the workbook has yet.
QString UniqueSheetName(const TWorkbook& ABook, const QString& AText) {
  // The suffix has to fit into Excel's limit of 31 characters, so the base is shortened, not the
  // suffix. With a base of 31 characters " (2)" leaves 27 of them, " (10)" leaves 26; a short base
  // stays whole.
  const QString base = ValidSheetName(AText);
  QString name = base;
  for (int n = 2; ABook.SheetByName(name); ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    name = base.left(31 - suffix.size()) + suffix;
  }
  return name;
}

} // namespace

// The registration runs on the first call only; later calls return the same pointer.
const TAgentClass* TEurostatProvider::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TEurostatProvider, TProviderAgent>();
  return cls;
}

TEurostatProvider::TEurostatProvider(const TAgentCreateArgs& AArgs) : TProviderAgent(AArgs) {}

TEurostatProvider::~TEurostatProvider() = default;

QString TEurostatProvider::DefaultServer() const {
  return QStringLiteral("https://epp.eurostat.ec.europa.eu");
}

// The inherited extension wins when there is one.
QString TEurostatProvider::DefaultOutputExtension() const {
  const QString extension = TProviderAgent::DefaultOutputExtension();
  return extension.isEmpty() ? QStringLiteral(".csv") : extension;
}

void TEurostatProvider::CreateSlots() {
  TProviderAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  // The base class's slots must exist by now, because the new ones are placed relative to them.
  // With "Header Output" at 10 the two merge slots ask for 11 and 12.
  const int output = int(l->IndexOfName(QStringLiteral("Header Output")));
  l->AddSlotBoolean(SlotMerge, QStringLiteral("Merge Metadata"), true, true, output + 1);
  l->AddSlotBoolean(SlotReplaceMerged, QStringLiteral("Replace Merged Fields"), false, true,
                    output + 2);
  // The folder's position is looked up after the two insertions above, so a shift they cause is
  // already counted.
  l->AddSlotBoolean(SlotCountrySheets, QStringLiteral("Create Country Sheets"), false, true,
                    int(l->IndexOfName(QStringLiteral("Output Folder"))));
  Slot(QStringLiteral("Server Directory"))
      ->Reinitialize(
          QStringLiteral("/NavTree_prod/everybody/BulkDownloadListing?sort=1&file=data%2F"), true);
}

bool TEurostatProvider::SlotGetEnabled(TSlot* ASlot) {
  if (!TProviderAgent::SlotGetEnabled(ASlot)) return false;
  if (ASlot->Name() == SlotCountrySheets) {
    const TSlot* merge = Slot(SlotMerge);
    // The same conditions as in ConvertTable: a workbook type and unmerged metadata. A change to
    // one place needs the other changed too.
    return IsWorkbookType(OutputFileType()) && !(merge && merge->VBoolean());
  }
  return true;
}

TEurostatConversion TEurostatProvider::Conversion() const {
  TEurostatConversion conversion;
  conversion.Delimiter = FirstChar(SlotText(QStringLiteral("Output Delimiter")), QLatin1Char(','));
  conversion.DecimalSeparator =
      FirstChar(SlotText(QStringLiteral("Output Decimal Separator")), QLatin1Char('.'));
  conversion.QuoteChar = FirstChar(SlotText(QStringLiteral("Output Quote Char")), QLatin1Char('"'));
  // A slot that is not found counts as switched off.
  const TSlot* merge = Slot(SlotMerge);
  const TSlot* replace = Slot(SlotReplaceMerged);
  conversion.MergeMetadata = merge && merge->VBoolean();
  conversion.ReplaceMergedFields = replace && replace->VBoolean();
  return conversion;
}

// ---- download and unpacking ----

bool TEurostatProvider::Download() {
  const QString url = URL();
  const QString remote = QStringLiteral("Remote source: ") + url;
  if (const QString refusal = CheckURL(url); !refusal.isEmpty()) {
    FInformer->NotifyFailed(remote, refusal);
    return false;
  }
  const QString file = TemporaryDownloadFile();
  if (file.isEmpty()) {
    FInformer->NotifyFailed(remote, QStringLiteral("Unable to download file."));
    return false;
  }
  // An earlier file under this name would satisfy the isFile check below even if this download
  // wrote nothing.
  QFile::remove(file);
  Progress().Init(100, QStringLiteral("Downloading"));
  const bool ok = HTTPDownload()->DownloadToFile(url, file);
  Progress().Stop();
  if (!ok) {
    QString cause = HTTPDownload()->Error();
    // The sentence ends after the bracket, not inside it.
    while (cause.endsWith(QLatin1Char('.')))
      cause.chop(1);
    FInformer->NotifyFailed(remote, QStringLiteral("Unable to access remote source (") + cause +
                                        QStringLiteral(")."));
    return false;
  }
  if (!QFileInfo(file).isFile()) {
    FInformer->NotifyFailed(remote, QStringLiteral("Unable to download file."));
    return false;
  }
  QString written;
  // The first way makes one pass without waiting for the unpacked file; the second is needed where
  // ConvertTable has to build a workbook or turn the table.
  if (ConvertsWhileUnpacking()) {
    written = UnpackAndConvert(file);
  } else {
    const QString unpacked = Unpack(file);
    if (unpacked.isEmpty()) return false;
    written = ConvertTable(unpacked);
  }
  if (written.isEmpty()) return false;
  SetCompiledFile(written);
  return true;
}

QString TEurostatProvider::Unpack(const QString& AFile) {
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString folder = system ? system->DownloadFolder() : QString();
  try {
    TGUnZipThread thread(AFile, folder, true, UnzipBufferSize, QThread::NormalPriority);
    // At least 1, because the progress below divides by it.
    const qint64 size = std::max<qint64>(QFileInfo(AFile).size(), 1);
    Progress().Init(100, QStringLiteral("Unpacking"), false, QFileInfo(AFile).fileName());
    thread.Start();
    // The window keeps working while the thread unpacks; ESC asks it to stop.
    while (!thread.Done()) {
      if (Progress().CheckBreakByUser()) thread.CancelThread();
      if (IProgressWindow* window = Progress().GUI()) window->ProcessMessages();
      // Returns as soon as the thread ends, otherwise after 40 ms, so the loop neither spins nor
      // lets the window stall.
      thread.wait(QDeadlineTimer(40));
      // Capped at the packed size, so the bar never passes 100: 1,250,000 of 5,000,000 bytes show
      // as 25.
      Progress().Update(int(100 * std::min(thread.CTotal(), size) / size));
    }
    // The thread must have finished before its result is read and before it is destroyed at the
    // end of the block.
    thread.wait();
    Progress().Stop();
    if (const int code = thread.ErrorCode()) {
      FInformer->NotifyFailed(AFile,
                              QStringLiteral("Unable to unzip archive: ") + GzipResultText(code));
      return {};
    }
    return thread.OutputName();
  } catch (const std::exception& e) {
    Progress().Stop();
    FInformer->NotifyFailed(AFile, QStringLiteral("Unable to unzip archive."), &e);
    return {};
  }
}

// UnpackAndConvert builds its file name without checking it, so an empty output file must go the
// other way, where ConvertTable reports it. Orientation 1 means series along lines, the only
// layout that can be written line by line.
bool TEurostatProvider::ConvertsWhileUnpacking() {
  const TSlot* orientation = Slot(QStringLiteral("Output Orientation"));
  return !OutputFile().isEmpty() && !IsWorkbookType(OutputFileType()) && orientation &&
         orientation->VIDInt() == 1;
}

QString TEurostatProvider::UnpackAndConvert(const QString& AFile) {
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString folder = system ? system->DownloadFolder() : QString();
  const QString csv = RemoveFileExt(OutputFile()) + QStringLiteral(".csv");
  const qint64 size = std::max<qint64>(QFileInfo(AFile).size(), 1);
  int code = 0;
  QString unpacked;
  QString error;
  bool ok = false;
  try {
    // This is the only progress display of the run: the conversion is called without a progress
    // text and so starts none of its own.
    Progress().Init(100, QStringLiteral("Unpacking"), false, QFileInfo(AFile).fileName());
    // The window keeps working between buffers; ESC asks the thread to stop.
    ok = UnpackAndConvertEurostatFile(
        AFile, folder, csv, Conversion(),
        [&](TGUnZipThread& AThread) {
          if (Progress().CheckBreakByUser()) AThread.CancelThread();
          if (IProgressWindow* window = Progress().GUI()) window->ProcessMessages();
          Progress().Update(int(100 * std::min(AThread.CTotal(), size) / size));
        },
        code, unpacked, error);
    Progress().Stop();
  } catch (const std::exception& e) {
    Progress().Stop();
    FInformer->NotifyFailed(AFile, QStringLiteral("Unable to unzip archive."), &e);
    return {};
  }
  // Tested before ok, since a failed unpacking also clears ok. This way the message names the
  // packed file, and the next test is left with failures of the conversion itself.
  if (code) {
    FInformer->NotifyFailed(AFile,
                            QStringLiteral("Unable to unzip archive: ") + GzipResultText(code));
    return {};
  }
  if (!ok) {
    FInformer->NotifyFailed(csv, error, QStringLiteral("Unable to save transformed CSV file."));
    return {};
  }
  FInformer->NotifyDone(csv, QString());
  return csv;
}

// ---- conversion ----

QString TEurostatProvider::ConvertTable(const QString& ATSVFile) {
  const QString output = OutputFile();
  // There is no file name to report here, so the message shows the slot's text instead.
  if (output.isEmpty()) {
    FInformer->NotifyFailed(SlotText(QStringLiteral("Output Filename")),
                            QStringLiteral("Invalid output file."));
    return {};
  }
  const TSlot* orientation = Slot(QStringLiteral("Output Orientation"));
  const bool dataInRows = orientation && orientation->VIDInt() == 1;
  const TEurostatConversion conversion = Conversion();
  // Shared by the single-sheet workbook and the text with series in columns; it reports its own
  // failure.
  const auto loadTable = [&](TCSVFile& ATable) {
    ATable.SetDelimiter(conversion.Delimiter);
    ATable.SetDecimalSeparator(conversion.DecimalSeparator);
    ATable.SetQuoteChar(conversion.QuoteChar);
    QString error;
    if (LoadEurostatTable(ATSVFile, conversion, ATable,
                          QStringLiteral("Reading ") + QFileInfo(ATSVFile).fileName(), error))
      return true;
    FInformer->NotifyFailed(ATSVFile, error, QStringLiteral("Unable to read the bulk file."));
    return false;
  };
  if (IsWorkbookType(OutputFileType())) {
    const TSlot* sheets = Slot(SlotCountrySheets);
    // Tested again although the slot is disabled while merging, since its value may still be set.
    // Merging puts a joined entry in front of the fields or in place of them, so the country would
    // no longer be found at its position.
    if (sheets && sheets->VBoolean() && !conversion.MergeMetadata) {
      if (!WriteCountrySheets(ATSVFile, output)) return {};
    } else {
      TCSVFile table;
      if (!loadTable(table)) return {};
      QString error;
      if (!table.SaveToExcelFile(output, dataInRows, QFileInfo(output).fileName(), error)) {
        FInformer->NotifyFailed(output, error, QStringLiteral("Unable to save file."));
        return {};
      }
    }
    FInformer->NotifyDone(output, QString());
    return output;
  }
  const QString csv = RemoveFileExt(output) + QStringLiteral(".csv");
  QString error;
  bool ok = false;
  // Series along lines stream through a buffer. Series in columns need the whole table in memory,
  // because the first output line already takes an entry from every series.
  if (dataInRows) {
    ok = ConvertEurostatFile(ATSVFile, csv, conversion,
                             QStringLiteral("Converting ") + QFileInfo(ATSVFile).fileName(), error);
  } else {
    TCSVFile table;
    if (!loadTable(table)) return {};
    ok = table.SaveToFile(csv, false);
    error = table.LastError();
  }
  if (!ok) {
    FInformer->NotifyFailed(csv, error, QStringLiteral("Unable to save transformed CSV file."));
    return {};
  }
  FInformer->NotifyDone(csv, QString());
  return csv;
}

// The first sheet takes the full table with series along rows; each country sheet holds its series
// in columns, whatever the orientation slot says. Failures are reported here, success by
// ConvertTable.
bool TEurostatProvider::WriteCountrySheets(const QString& ATSVFile, const QString& AFile) {
  const TEurostatConversion conversion = Conversion();
  TCSVFile table;
  QString error;
  // The empty progress text means that loading shows no progress and cannot be broken off; both
  // begin with the loop below.
  if (!LoadEurostatTable(ATSVFile, conversion, table, QString(), error)) {
    FInformer->NotifyFailed(ATSVFile, error, QStringLiteral("Unable to read the bulk file."));
    return false;
  }
  const int meta = table.MetaEntryCount();
  const QChar separator = conversion.DecimalSeparator;
  TExcel2007 book;
  book.SetFilenameAutoVersion(AFile);
  TWorksheet* all = book.Sheet(0);
  const TCSVLine* header = table.Lines(0);
  QHash<QString, TWorksheet*> countries;
  Progress().Init(int(table.Count()), QStringLiteral("Creating Excel file"));
  bool broken = false;
  for (qsizetype i = 0; i < table.Count() && !broken; ++i) {
    if (Progress().IncCheckBreakByUser()) {
      broken = true;
      break;
    }
    const TCSVLine* line = table.Lines(i);
    for (qsizetype j = 0; j < line->Count(); ++j)
      PutEntry(all, int(j), int(i), line->Strings(j), j >= meta, separator);
    if (i == 0) continue;
    // The country (entry 3) names the sheet: a valid name, unique in the workbook.
    const QString country = line->Entries(3);
    // A reference into the hash: a new country starts as null, and assigning the new sheet below
    // stores it for that country's later lines. It must not be used after another insertion into
    // the hash.
    TWorksheet*& sheet = countries[country];
    if (!sheet) {
      sheet = book.AddSheet(UniqueSheetName(book, country));
      for (qsizetype j = 0; header && j < header->Count(); ++j)
        sheet->SetText(0, int(j), header->Strings(j));
    }
    // The labels fill column 0, so a country's first series goes into column 1 and its next into
    // column 2. Countries need not stand together in the table.
    const int col = sheet->LastCol() + 1;
    for (qsizetype j = 0; j < line->Count(); ++j)
      PutEntry(sheet, col, int(j), line->Strings(j), j >= meta, separator);
  }
  Progress().Stop();
  // A break returns before Write, so a partly filled workbook is not saved.
  if (broken) {
    FInformer->NotifyFailed(AFile, QStringLiteral("Break by user"),
                            QStringLiteral("Unable to save file."));
    return false;
  }
  if (!book.Write(&error)) {
    FInformer->NotifyFailed(AFile, error, QStringLiteral("Unable to save file."));
    return false;
  }
  return true;
}
