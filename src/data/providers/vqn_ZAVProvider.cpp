/*
 * Builds one table of series from up to three local files and saves it as delimited text. Compile
 * drives the work: it checks the resource and the target folder, writes the time codes as the
 * table's first line, then lets each reader append its series to the same table. The readers
 * report failure through a return value and an error text, so one bad component does not stop the
 * rest. The slots naming the components sit beside "Component Folder" and follow it when it
 * changes.
 */
#include "data/providers/vqn_ZAVProvider.h"

#include <QFileInfo>

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Services.h"
#include "data/providers/ComponentSheets.h"

namespace {

const QString SlotAremos = QStringLiteral("AREMOS");
const QString SlotAdditions = QStringLiteral("Additions");
const QString SlotGovernmentAccount = QStringLiteral("Government Account");
const QString SheetGovernmentAccount = QStringLiteral("Staatskonto");

// The isFile test also turns away an empty path and a folder, which gives a plain message before
// the workbook loader is tried.
bool ReadWorkbook(const QString& AFile, TWorkbook& AWorkbook, QString& AError) {
  if (!QFileInfo(AFile).isFile()) {
    AError = QStringLiteral("File not found.");
    return false;
  }
  return AWorkbook.LoadFromFile(AFile, &AError);
}

} // namespace

const TAgentClass* TZAVProvider::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TZAVProvider, TProviderAgent>();
  return cls;
}

TZAVProvider::TZAVProvider(const TAgentCreateArgs& AArgs) : TProviderAgent(AArgs) {}

TZAVProvider::~TZAVProvider() = default;

void TZAVProvider::CreateSlots() {
  TProviderAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  // The base has to create its slots first, because the position is looked up among them. The
  // increment comes before each use: with the folder slot at 7, the three files go to 8, 9 and 10.
  int at = int(l->IndexOfName(QStringLiteral("Component Folder")));
  for (const QString& name : {SlotAremos, SlotAdditions, SlotGovernmentAccount})
    l->AddSlotFile(name, name, QString(), true, ++at);
}

void TZAVProvider::SlotValueChangedLogic(TSlot* ASlot) {
  TProviderAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot || ASlot->Name() != QLatin1String("Component Folder")) return;
  // The components keep their names and move into the new folder.
  const QString folder = ASlot->VFolder();
  // Only the file name survives the move: "old/a.tsd" with the new folder "new" becomes
  // "new/a.tsd". An empty slot or an empty folder leaves the value untouched, so clearing the
  // folder does not lose the components.
  for (const QString& name : {SlotAremos, SlotAdditions, SlotGovernmentAccount}) {
    TSlot* file = Slot(name);
    const QString fileName =
        file ? QFileInfo(NormalizeSeparators(file->Value())).fileName() : QString();
    if (!fileName.isEmpty() && !folder.isEmpty()) file->SetValue(JoinUnderRoot(folder, fileName));
  }
}

bool TZAVProvider::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  // A missing component is reported by the compile, which goes on with the others.
  if (ASlot && (ASlot->Name() == SlotAremos || ASlot->Name() == SlotAdditions ||
                ASlot->Name() == SlotGovernmentAccount))
    return true;
  return TProviderAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

// The extension is replaced, not appended: "data/zav.xlsx" gives "data/zav.csv". An empty output
// file stays empty instead of becoming a bare ".csv", and Compile relies on that to refuse the
// run.
QString TZAVProvider::CompiledFileName() const {
  const QString output = OutputFile();
  return output.isEmpty() ? QString() : RemoveFileExt(output) + QStringLiteral(".csv");
}

bool TZAVProvider::ReadAremos(const QString& AFile, TCSVFile& ATable, QString& AError) const {
  if (!QFileInfo(AFile).isFile()) {
    AError = QStringLiteral("File not found: ") + AFile;
    return false;
  }
  const TTimeAxis* axis = Services().TimeAxis;
  // The first year of the total time span is handed to the loader together with the provider's
  // frequency; without a time axis the year is 0.
  const int startYear = axis ? axis->TotalSpan()->BegYear() : 0;
  // The file's decimal point becomes the table's separator as the numbers are read.
  if (ATable.LoadFromTSDFile(AFile, false, startYear, FrequencyFactor(Frequency()))) return true;
  AError = ATable.LastError();
  return false;
}

bool TZAVProvider::ReadAdditions(const QString& AFile, TCSVFile& ATable, QString& AError) const {
  TWorkbook workbook;
  if (!ReadWorkbook(AFile, workbook, AError)) return false;
  const TWorksheet* sheet = workbook.Sheet(0);
  const QChar separator = SystemDecimalSeparator();
  // Here a series is a column: row 0 holds its name and the values follow from row 1. Series start
  // at column 2, and the first empty name ends the loop, so columns behind a gap are not read.
  // With a last row of 3, a line gets its name and then the cells of rows 1, 2 and 3.
  for (int col = 2; sheet && !sheet->AsText(col, 0).isEmpty(); ++col) {
    TCSVLine* line = ATable.AddLineCopy(nullptr);
    line->Add(sheet->AsText(col, 0));
    for (int row = 1; row <= sheet->LastRow(); ++row)
      AddCellAsNumber(*line, sheet, col, row, separator);
  }
  return true;
}

bool TZAVProvider::ReadGovernmentAccount(const QString& AFile, TCSVFile& ATable,
                                         QString& AError) const {
  TWorkbook workbook;
  if (!ReadWorkbook(AFile, workbook, AError)) return false;
  // The sheet is found by name, so its place in the workbook does not matter. The check comes
  // before any line is added, so a failure leaves the table unchanged.
  const TWorksheet* sheet = workbook.SheetByName(SheetGovernmentAccount);
  if (!sheet) {
    AError = QStringLiteral("Sheet \"") + SheetGovernmentAccount +
             QStringLiteral("\" not found in ") + AFile;
    return false;
  }
  const QChar separator = SystemDecimalSeparator();
  // The layout is turned round compared with the additions: a series is a row, with its name in
  // column 0 and its values from column 1. The first empty name ends the reading.
  for (int row = 1; !sheet->AsText(0, row).isEmpty(); ++row) {
    TCSVLine* line = ATable.AddLineCopy(nullptr);
    line->Add(sheet->AsText(0, row));
    for (int col = 1; col <= sheet->LastCol(); ++col)
      AddCellAsNumber(*line, sheet, col, row, separator);
  }
  return true;
}

bool TZAVProvider::Compile() {
  if (!ServesResource()) {
    FInformer->NotifyFailed(SlotText(QStringLiteral("Resource")),
                            QStringLiteral("Invalid Resource."));
    return false;
  }
  const QString file = CompiledFileName();
  const QString folder = QFileInfo(file).absolutePath();
  // The empty name needs its own test, as the folder derived from it says nothing about a target.
  if (file.isEmpty() || !QFileInfo(folder).isDir()) {
    FInformer->NotifyFailed(folder, QStringLiteral("Folder not found."));
    return false;
  }
  TCSVFile table;
  ConfigureOutputTable(table);
  // This line must be added before any component, so that the time codes head the table and the
  // series follow in the order of the components array.
  TCSVLine* timeCodes = table.AddLineCopy(nullptr);
  timeCodes->Add(QStringLiteral("TimeCode"));
  if (const TTimeAxis* axis = Services().TimeAxis)
    for (const QString& code : axis->TimeLabels(Frequency()))
      timeCodes->Add(code);

  // A component that cannot be read is reported and left out; the others still compile.
  const struct {
    const QString& Slot;
    // A member function pointer lets one loop call the three readers, which therefore must keep
    // the same signature.
    bool (TZAVProvider::*Read)(const QString&, TCSVFile&, QString&) const;
  } components[] = {{SlotAremos, &TZAVProvider::ReadAremos},
                    {SlotAdditions, &TZAVProvider::ReadAdditions},
                    {SlotGovernmentAccount, &TZAVProvider::ReadGovernmentAccount}};
  const TSlot* folderSlot = Slot(QStringLiteral("Component Folder"));
  const QString componentFolder = folderSlot ? folderSlot->VFolder() : QString();
  int read = 0;
  for (const auto& component : components) {
    // Separators are normalized first so that the test for "/" recognizes a path. With the folder
    // "D:/zav", "a.tsd" becomes "D:/zav/a.tsd", while "sub/a.tsd" is left as it is. An empty name
    // is passed on, fails in the reader and is reported under its slot's name.
    QString name = NormalizeSeparators(SlotText(component.Slot));
    // A name without a folder lies in the components folder, not where the program was started.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !componentFolder.isEmpty())
      name = JoinUnderRoot(componentFolder, name);
    QString error;
    if ((this->*component.Read)(name, table, error))
      ++read;
    else
      FInformer->NotifyFailed(name.isEmpty() ? component.Slot : name, error);
  }
  // The time codes alone are no data: the earlier file stays.
  if (read == 0) {
    FInformer->NotifyFailed(file,
                            QStringLiteral("No component could be read: data file not written."));
    return false;
  }

  if (!table.SaveToFile(file, OutputDataInRows())) {
    FInformer->NotifyFailed(file, table.LastError(), QStringLiteral("Unable to save file."));
    return false;
  }
  // Recorded only after a successful save, so a failed compile does not present its target as the
  // compiled file.
  SetCompiledFile(file);
  FInformer->NotifyDone(file, QString::number(table.Count()) +
                                  QStringLiteral(" series compiled to data file."));
  return true;
}
