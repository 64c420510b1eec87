/*
 * Prepares the input of a NolVek model and the EViews program that processes it. BuildDataFile
 * merges the series of several resources into two source files, one for series the program still
 * has to adjust and one for series taken as they are, and fills the code lists. BuildModel turns
 * the ticked codes into a program that reads both files and writes an RE and an SE file. Once that
 * program has run, BuildIndustryDataFiles cuts its results into files per industry. Code lists,
 * record IDs and file names connect these steps, so they run in this order.
 */
#include "analysis/models/vqn_NolVekModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "analysis/models/vqn_Shells.h"
#include "analysis/models/vqn_ZAVModel.h"
#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_CSV.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"

namespace MS = ModelSlot;
namespace NS = NolVekSlot;

namespace {

QString NolVekModelQuoted(const QString& AText) {
  return QLatin1Char('"') + AText + QLatin1Char('"');
}

QString NolVekModelInFolder(const QString& AFolder, const QString& AName) {
  return AFolder + QLatin1Char('/') + AName;
}

const TRecord* NolVekModelRecordByID(const QString& ATable, const QString& AID) {
  const TRecordList* records = MetadataRecords(ATable);
  for (qsizetype i = 0; records && i < records->Count(); ++i)
    if (const TRecord* record = records->Records(i); record && record->ID() == AID) return record;
  return nullptr;
}

const TRecord* SourceOf(const TRecord* ARecord) {
  return ARecord ? NolVekModelRecordByID(QStringLiteral("Source"),
                                         ARecord->StrValuesByName(QStringLiteral("SourceID")))
                 : nullptr;
}

// Each entry is trimmed before its quotes are looked at, so a quoted A1 with blanks around it
// gives A1. The size check keeps a lone quote character from counting as both ends of a pair.
QStringList SplitEntries(const QString& ALine, QChar ADelimiter) {
  QStringList entries = ALine.split(ADelimiter);
  for (QString& entry : entries) {
    entry = entry.trimmed();
    if (entry.size() >= 2 && entry.startsWith(QLatin1Char('"')) && entry.endsWith(QLatin1Char('"')))
      entry = entry.mid(1, entry.size() - 2);
  }
  return entries;
}

} // namespace

// Moves the values so that the entry at AFirst belongs to the first period of the model. With
// AFirst 1 and shift 2 the entries 1 and 2 go, since the file starts two periods early; with shift
// -2 two empty entries come in before the old entry 1. Entries before AFirst, such as the code,
// stay in place.
void AlignSourceEntries(QStringList& AEntries, int AFirst, int AShift) {
  if (AFirst < 0 || AFirst > AEntries.size()) return;
  if (AShift > 0)
    AEntries.remove(AFirst, qMin<qsizetype>(AShift, AEntries.size() - AFirst));
  else
    for (int i = 0; i < -AShift; ++i)
      AEntries.insert(AFirst, QString());
}

// An entry that is no number becomes an empty string instead of being dropped, because the
// position in the list tells the period. With a decimal comma 1,5 is returned as 1.5 and counted,
// while n.a. gives an empty value and is not counted.
QStringList SourceValues(const QStringList& AEntries, int AFirst, QChar ADecimal, int& ANumbers) {
  QStringList values;
  ANumbers = 0;
  for (qsizetype i = qMax(AFirst, 0); i < AEntries.size(); ++i) {
    QString value = AEntries[i];
    if (ADecimal != QLatin1Char('.')) value.replace(ADecimal, QLatin1Char('.'));
    bool ok = false;
    value.toDouble(&ok);
    if (ok) ++ANumbers;
    values << (ok ? value : QString());
  }
  return values;
}

// Fills ASeries with one list of entries per series for both file layouts, so the caller need not
// know which one it was. ASeries is emptied first and stays empty on failure.
bool ReadSourceSeries(const QString& AFile, const TVersionBlock* AVersion,
                      QList<QStringList>& ASeries, QString& AError) {
  ASeries.clear();
  if (!QFileInfo(AFile).isFile()) {
    AError = QStringLiteral("File not found.");
    return false;
  }
  if (AVersion->DataInRows()) {
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly)) {
      AError = file.errorString();
      return false;
    }
    QStringList lines = DecodeUtf8OrWindows1252(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines) {
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      ASeries << SplitEntries(line, AVersion->Delimiter());
    }
    return true;
  }
  // Series down the columns come as the file's columns, so that each is one line as along rows.
  TCSVText text;
  if (!text.LoadFromFile(AFile, AVersion->Delimiter(), AVersion->QuoteChar(),
                         AVersion->DataInRows(), AError))
    return false;
  for (qsizetype i = 0; i < text.LineCount(); ++i) {
    QStringList entries;
    for (qsizetype j = 0; j < text.EntryCount(i); ++j)
      entries << text.Entry(i, j).toString().trimmed();
    ASeries << entries;
  }
  return true;
}

// -1 accepts a series whatever its gaps. Otherwise 40 periods with 37 numbers are 3 missing
// values, which pass with a limit of 3 and fail with a limit of 2.
bool AcceptsMissingValues(int ANumbers, int APeriods, int AAccepted) {
  return AAccepted == -1 || APeriods - ANumbers <= AAccepted;
}

// Cuts each entry at its first blank, so that a code followed by a description is reduced to the
// code; an entry without a blank is not written.
void TSeriesCodeList::Clean() {
  for (qsizetype i = 0; i < Count(); ++i) {
    const QString entry = Strings(i);
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    if (blank >= 0) SetSafeString(i, entry.left(blank));
  }
}

// These names go into the program text as they stand, so the check has to come before
// WriteNolVekProgram. The result holds each refused name once, and an empty list means the program
// may be written. FixedCodeLines are not checked here; BuildModel asks about them separately.
QStringList RefusedNolVekProgramNames(const TNolVekProgram& P) {
  QStringList refused;
  for (const QString& path : {P.ProgramFile, P.ModelFolder, P.REFile, P.SEFile})
    if (!IsProgramPath(path)) refused << path;
  if (!IsProgramWorkfile(P.Workfile)) refused << P.Workfile;
  for (const QStringList* codes : {&P.NetUA, &P.NetCSA})
    for (const QString& code : *codes)
      if (!IsProgramCode(code)) refused << code;
  refused.removeDuplicates();
  return refused;
}

// The order of the added lines is the order in which EViews runs them: workfile, unadjusted
// series, adjustment, adjusted series, tests, then the two outputs. P is used as given, so its
// names have to have passed RefusedNolVekProgramNames.
bool WriteNolVekProgram(TEviewsShell& AShell, const TNolVekProgram& P, TInformer* AInformer,
                        QString* AError) {
  AShell.SetFrequency(P.Frequency);
  auto* f = dynamic_cast<TEviewsProgFile*>(AShell.ProgFile());
  if (!f) return false;
  f->Clear();
  f->SetFileName(P.ProgramFile);
  f->SetTimeSpan(P.ModelSpan);
  f->AddHeader(QStringLiteral("NolVek Data Preprocessing"));
  f->AddBlank();
  f->AddModeLine(P.Quiet);
  f->AddBlank();
  for (const QString& line : P.FixedCodeLines)
    f->Add(line);
  f->AddBlank();
  f->AddCreateWorkfile(P.Workfile);
  f->AddChangeDirectory(P.ModelFolder);
  // Option t makes EViews read one series per line, and the number says how many series there are;
  // it has to match the lines of the source file.
  f->Add(QStringLiteral("read(t,t=dat) UASource.csv ") + QString::number(P.NetUA.size()));
  f->Add(QStringLiteral("group OutputSeries"));
  const QString d11 = NolVekModelQuoted(QStringLiteral("d11"));
  for (const QString& k : P.NetUA) {
    // Multiplicative adjustment needs positive values throughout, so a series with a zero or
    // negative value is adjusted additively.
    f->Add(QStringLiteral("if @min(") + k + QStringLiteral(") > 0 then"));
    f->Add(k + QStringLiteral(".x12(mode=m,save=") + d11 + QLatin1Char(')'));
    f->Add(QStringLiteral("else"));
    f->Add(k + QStringLiteral(".x12(mode=a,save=") + d11 + QLatin1Char(')'));
    f->Add(QStringLiteral("endif"));
    // X12 stores the d11 result under the name with _sa. Renaming it to the plain code after the
    // original is deleted lets the group and test lines below treat both code lists alike.
    f->Add(QStringLiteral("delete ") + k);
    f->Add(QStringLiteral("rename ") + k + QStringLiteral("_sa ") + k);
  }
  f->Add(QStringLiteral("read(t,t=dat) CSASource.csv ") + QString::number(P.NetCSA.size()));
  const QString pValue = QString::number(P.CriticalPValue, 'g', 15);
  for (const QStringList* codes : {&P.NetUA, &P.NetCSA})
    for (const QString& k : *codes) {
      f->Add(QStringLiteral("OutputSeries.add ") + k);
      if (!k.startsWith(QLatin1String("IFO")))
        f->Add(QStringLiteral("call URootTest(") + NolVekModelQuoted(k) + QLatin1Char(',') + k +
               QLatin1Char(',') + pValue + QLatin1Char(')'));
    }
  // The RE file has to be written before SmoothRaggedEdge is called, as both files come from the
  // same OutputSeries group. The sample is widened to the model span for the call and set back for
  // the second file.
  f->AddSmpl(P.OutputSpan);
  f->Add(QStringLiteral("write(t=txt,d=c) ") + NolVekModelQuoted(P.REFile) +
         QStringLiteral(" OutputSeries"));
  f->AddBlank();
  f->AddSmpl(P.ModelSpan);
  f->Add(QStringLiteral("call SmoothRaggedEdge"));
  f->AddSmpl(P.OutputSpan);
  f->Add(QStringLiteral("write(t=txt,d=c) ") + NolVekModelQuoted(P.SEFile) +
         QStringLiteral(" OutputSeries"));
  f->Add(QStringLiteral("wfsave ") + NolVekModelQuoted(P.Workfile + QStringLiteral(".wf1")));
  if (P.Exit) f->Add(QStringLiteral("exit"));
  return f->Save(AInformer, AError);
}

// ---- TNolVekModel ----

const TAgentClass* TNolVekModel::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TNolVekModel, TModelAgent>();
  return cls;
}

TNolVekModel::TNolVekModel(const TAgentCreateArgs& AArgs) : TModelAgent(AArgs) {}

TNolVekModel::~TNolVekModel() = default;

// The code is the source's DefCode followed by the record ID, with each hyphen turned into an
// underscore: DefCode IFO and ID 12-3 give IFO12_3. A record without a source gives an empty
// string.
QString TNolVekModel::SeriesCodeOfRecord(const TRecord* ARecord) {
  const TRecord* source = SourceOf(ARecord);
  if (!ARecord || !source) return {};
  QString code = source->DefCode() + ARecord->ID();
  return code.replace(QLatin1Char('-'), QLatin1Char('_'));
}

// Undoes SeriesCodeOfRecord: three characters are cut off as the source code and underscores
// become hyphens, so IFO12_3 leads to ID 12-3. This holds as long as source codes have three
// characters and record IDs contain no underscore.
const TRecord* TNolVekModel::RecordOfSeriesCode(const QString& ACode) {
  if (ACode.size() <= 3) return nullptr;
  return NolVekModelRecordByID(QStringLiteral("SeriesCode"),
                               ACode.mid(3).replace(QLatin1Char('_'), QLatin1Char('-')));
}

void TNolVekModel::CreateObjects() {
  TModelAgent::CreateObjects();
  FModelTimeSpan = std::make_unique<TTimeSpan>(nullptr, 7, nullptr);
  FOutputDataTimeSpan = std::make_unique<TTimeSpan>(nullptr, 8, nullptr);
  // CreateSlots passes these lists to the ordered list slots through CodeListOf, so they have to
  // exist before it runs.
  FGrossUASeriesCodes = std::make_unique<TSeriesCodeList>();
  FGrossCSASeriesCodes = std::make_unique<TSeriesCodeList>();
  FNetUASeriesCodes = std::make_unique<TSeriesCodeList>();
  FNetCSASeriesCodes = std::make_unique<TSeriesCodeList>();
}

void TNolVekModel::CreateSlots() {
  TModelAgent::CreateSlots();
  // Several input resources.
  const int input = FSlots->IndexOfName(MS::InputResource);
  if (input >= 0) {
    FSlots->RemoveSlot(input);
    FSlots->AddSlotCheckList(MS::InputResource, MS::InputResource,
                             MetadataRecords(QStringLiteral("Resource")), QString(), true, input);
  }
  FSlots->AddSlotHeader(QStringLiteral("Header Series Selection"),
                        QStringLiteral("Series Selection"));
  for (const QString& name : {NS::GrossUA, NS::GrossCSA, NS::NetUA, NS::NetCSA})
    FSlots->AddSlotOrderedList(name, name, CodeListOf(name), QString(), true);
  FSlots->AddSlotFloat(NS::CriticalPValue, NS::CriticalPValue, 0.1, true);
  FSlots->AddSlotInteger(NS::AcceptedMissing, NS::AcceptedMissing, -1, true);
  const char* captions[] = {"Series TOTAL", "Series VG",  "Series Bau",
                            "Series HGV",   "Series UDL", "Series PDL"};
  // The slot names end in 0 to 5, and BuildIndustryDataFiles walks the same numbers. A further
  // industry needs a caption here and a higher bound in this loop and in both loops there.
  for (int i = 0; i < 6; ++i)
    FSlots->AddSlotCheckList(NS::IndustrySeries + QString::number(i), QLatin1String(captions[i]),
                             MetadataRecords(QStringLiteral("SeriesCode")), QString(), true);
}

void TNolVekModel::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgBuildSeriesLists, static_cast<THandler>(&TNolVekModel::Response_BuildSeriesLists));
  AddTask(msgBuildIndustryDataFiles,
          static_cast<THandler>(&TNolVekModel::Response_BuildIndustryDataFiles));
  TModelAgent::RegisterTaskEvents();
}

void TNolVekModel::Response_BuildSeriesLists(TAgentMessage&) {
  BuildSeriesLists();
}
void TNolVekModel::Response_BuildIndustryDataFiles(TAgentMessage&) {
  BuildIndustryDataFiles();
}

bool TNolVekModel::SlotGetEnabled(TSlot* ASlot) {
  if (ASlot) {
    const QString name = ASlot->Name();
    if (name == MS::DataInputFile || name == MS::OutputResource ||
        name == QStringLiteral("Header Template") || name == MS::UseTemplate ||
        name.startsWith(QStringLiteral("Template ")))
      return false;
  }
  return TModelAgent::SlotGetEnabled(ASlot);
}

// FSeriesRecordIDs decides which records the industry slots accept, so they accept none until
// BuildDataFile or BuildSeriesLists has filled it.
bool TNolVekModel::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (ASlot && ARecord && ASlot->Name() == MS::Software) return ARecord->ID() == QLatin1String("1");
  // The industries choose among the series taken into the sources.
  if (ASlot && ARecord && ASlot->Name().startsWith(NS::IndustrySeries))
    return FSeriesRecordIDs.contains(ARecord->ID());
  return TModelAgent::IsValidSlotRecord(ASlot, ARecord);
}

// Model and data folder are the same here, and the program depends on it: it changes to the model
// folder and reads UASource.csv and CSASource.csv, which BuildDataFile puts into the data folder.
QString TNolVekModel::GetModelFolderPath() const {
  return SlotText(MS::MainFolder);
}

QString TNolVekModel::GetDataFolderPath() const {
  return SlotText(MS::MainFolder);
}

void TNolVekModel::UpdateSpans() {
  const TTimeAgent* time = TTimeAgent::Instance();
  const TTimeSpan* expost = time ? time->ExPostSpan() : nullptr;
  if (!expost || !FModelTimeSpan) return;
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  TDateTime end = expost->EndDate();
  if (frequency && frequency->VIDInt() == FrequencyQuarter) {
    int year = 0, month = 0, day = 0;
    DecodeDate(end, year, month, day);
    // Integer division finds the quarter: May gives (5 - 1) / 3 * 3 + 3 = 6, so the end moves to
    // 30 June. December gives 12 and stays.
    month = (month - 1) / 3 * 3 + 3;
    end = EncodeDate(year, month, DaysInMonth(year, month));
  }
  FModelTimeSpan->SetSpan(EncodeDate(expost->BegYear(), 1, 1), end);
  // The output starts one year after the model span: with data from 2000 the program works from
  // January 2000 and writes from January 2001.
  FOutputDataTimeSpan->SetSpan(EncodeDate(expost->BegYear() + 1, 1, 1), end);
}

QString TNolVekModel::GetDataOutputFileName() const {
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  return SlotText(QStringLiteral("DefCode")) + QStringLiteral("-Data_") +
         TEviewsProgFile::EviewsFileRangeCode(frequency ? frequency->VIDInt() : -1,
                                              FOutputDataTimeSpan.get()) +
         QStringLiteral(".csv");
}

QString TNolVekModel::GetModelFilePath() const {
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  return SlotText(QStringLiteral("DefCode")) + QStringLiteral("-Prog_") +
         TEviewsProgFile::EviewsFileRangeCode(frequency ? frequency->VIDInt() : -1,
                                              FModelTimeSpan.get()) +
         QStringLiteral(".prg");
}

// The order matters: the spans go into the file names, and the file path joins the folder slot
// with the name slot set just before. REFile and SEFile take their names from that path.
void TNolVekModel::UpdateFileSlots() {
  UpdateSpans();
  TModelAgent::UpdateFileSlots();
  SetSlotText(MS::DataOutputFileName, GetDataOutputFileName());
  SetSlotText(MS::DataOutputFile,
              NolVekModelInFolder(SlotText(MS::DataFolder), SlotText(MS::DataOutputFileName)));
}

void TNolVekModel::SlotValueChangedLogic(TSlot* ASlot) {
  TModelAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot || Creating()) return;
  const QString name = ASlot->Name();
  if (name == QStringLiteral("DefCode") || name == MS::ModelFolder || name == MS::OutputResource ||
      name == MS::MainFolder || name == QStringLiteral("FrequencyID"))
    UpdateFileSlots();
}

// completeBaseName cuts at the last dot only, so a dot inside the name survives: a.b.csv gives
// a.b_RE.csv. The .csv ending matters to BuildIndustryDataFiles, which cuts off four characters.
QString TNolVekModel::REFile() const {
  return NolVekModelInFolder(SlotText(MS::DataFolder),
                             QFileInfo(SlotText(MS::DataOutputFile)).completeBaseName() +
                                 QStringLiteral("_RE.csv"));
}

QString TNolVekModel::SEFile() const {
  return NolVekModelInFolder(SlotText(MS::DataFolder),
                             QFileInfo(SlotText(MS::DataOutputFile)).completeBaseName() +
                                 QStringLiteral("_SE.csv"));
}

TSeriesCodeList* TNolVekModel::CodeListOf(const QString& ASlot) const {
  if (ASlot == NS::GrossUA) return FGrossUASeriesCodes.get();
  if (ASlot == NS::GrossCSA) return FGrossCSASeriesCodes.get();
  if (ASlot == NS::NetUA) return FNetUASeriesCodes.get();
  if (ASlot == NS::NetCSA) return FNetCSASeriesCodes.get();
  return nullptr;
}

// Reads the ticked codes from the slot, not the whole list behind it; the program is therefore
// built from what the user left ticked.
QStringList TNolVekModel::CodeList(const QString& ASlot) const {
  const TSlot* slot = SlotByName(ASlot);
  return slot ? ValueTextToEntries(slot->Value()) : QStringList();
}

void TNolVekModel::TickAll(const QString& ASlot) {
  if (TSlot* slot = SlotByName(ASlot)) {
    slot->UnCheckAll();
    slot->CheckAll();
  }
}

// Everything in the new list is ticked, so a fresh merge takes part in the program in full until
// the user unticks codes. An unknown slot name changes nothing.
void TNolVekModel::SetCodeList(const QString& ASlot, const QStringList& ACodes) {
  TSeriesCodeList* list = CodeListOf(ASlot);
  if (!list) return;
  list->Clear();
  list->AddStrings(ACodes);
  TickAll(ASlot);
}

// Only a list that is still empty is filled, so codes already merged are not replaced by the
// ticked subset. It happens before the base class applies the slots.
void TNolVekModel::ApplyAllSlots() {
  // Saved settings hold the ticked codes only: they become the lists again.
  for (const QString& name : {NS::GrossUA, NS::GrossCSA, NS::NetUA, NS::NetCSA})
    if (TSeriesCodeList* list = CodeListOf(name); list && list->IsEmpty())
      list->AddStrings(CodeList(name));
  TModelAgent::ApplyAllSlots();
}

void TNolVekModel::CleanCodeLists() {
  for (const QString& name : {NS::GrossUA, NS::GrossCSA}) {
    TSeriesCodeList* list = CodeListOf(name);
    if (!list) continue;
    // The ticks are taken away while the list still has its old texts, because Clean shortens the
    // entries; TickAll then ticks the shortened ones.
    if (TSlot* slot = SlotByName(name)) slot->UnCheckAll();
    list->Clean();
    TickAll(name);
  }
}

// An empty folder has to be refused too: paths are made by adding / and a name, so the files would
// land in the root folder.
bool TNolVekModel::MainFolderIsPlain() {
  return CheckPlainNames({MS::MainFolderName}) && !SlotText(MS::MainFolder).isEmpty();
}

// Works in two stages: it first reads and merges into local lists and byte arrays, then replaces
// the members, slots and files. Without a usable resource or a merged series it returns false
// before the stored lists and source files change.
bool TNolVekModel::BuildDataFile() {
  if (!MainFolderIsPlain()) return false;
  QStringList grossUA, grossCSA, netUA, netCSA, recordIDs;
  const TSlot* frequencySlot = SlotByName(QStringLiteral("FrequencyID"));
  const int frequency = frequencySlot ? frequencySlot->VIDInt() : FrequencyQuarter;
  const TTimeAgent* time = TTimeAgent::Instance();
  const TTimeAxis* axis = time ? time->Axis() : nullptr;
  // Both ends count, hence the + 1: indexes 100 to 139 are 40 periods.
  const int periods = axis ? axis->DateToTimeIndex(frequency, FModelTimeSpan->EndDate()) -
                                 axis->DateToTimeIndex(frequency, FModelTimeSpan->BegDate()) + 1
                           : 0;
  const int accepted =
      SlotByName(NS::AcceptedMissing) ? SlotByName(NS::AcceptedMissing)->VInteger() : -1;

  struct TInput {
    QString File;
    const TVersionBlock* Version;
  };
  QList<TInput> inputs;
  const TResourceManager* resources = TResourceManager::Instance();
  const TSlot* inputSlot = SlotByName(MS::InputResource);
  for (const QString& id : inputSlot ? ValueTextToEntries(inputSlot->Value()) : QStringList()) {
    const TResourceAgent* resource = resources ? resources->GetResourceAgentByID(id) : nullptr;
    const IResourceEdition* edition = resource ? resource->ActiveEdition() : nullptr;
    const TVersionBlock* version = edition ? edition->Version() : nullptr;
    if (version) inputs << TInput{edition->FullFileName(), version};
  }
  if (inputs.isEmpty()) {
    Fail(MS::InputResource,
         QStringLiteral(
             "No input resource with a version in the active project: no series merged."));
    return false;
  }
  // Source lines name their series by DefCode, so the records are indexed by it once. If two
  // records share a DefCode, the later one replaces the earlier.
  QHash<QString, const TRecord*> recordOfDefCode;
  if (const TRecordList* records = MetadataRecords(QStringLiteral("SeriesCode")))
    for (qsizetype i = 0; i < records->Count(); ++i)
      if (const TRecord* record = records->Records(i))
        recordOfDefCode.insert(record->DefCode(), record);

  // Every file is read first: the progress runs over all their series but the headers.
  QList<QList<QStringList>> inputLines;
  int steps = 0;
  for (const TInput& input : inputs) {
    QList<QStringList> lines;
    QString error;
    if (ReadSourceSeries(input.File, input.Version, lines, error))
      steps += qMax(int(lines.size()) - 1, 0);
    else
      Fail(input.File, error, QStringLiteral("Unable to open resource file."));
    // A file that failed still adds its empty list, which keeps inputLines in step with inputs for
    // the index k below.
    inputLines << lines;
  }
  QByteArray ua, csa;
  TProgress& progress = Progress();
  progress.Init(steps, QStringLiteral("Merging resource series"));
  bool cancelled = false;
  for (qsizetype k = 0; k < inputs.size() && !cancelled; ++k) {
    const TInput& input = inputs[k];
    const int first = input.Version->FirstDataIndex();
    // Distance in periods from the file's start to the model's: model index 100 and file index 96
    // give 4 entries to drop, while a file starting at 103 gives -3, three empty entries to
    // insert.
    const int shift = axis ? axis->DateToTimeIndex(frequency, FModelTimeSpan->BegDate()) -
                                 axis->DateToTimeIndex(frequency, input.Version->StartDate())
                           : 0;
    const QChar decimal = input.Version->DecimalSeparator();
    for (QStringList entries : inputLines[k]) {
      if (progress.IncCheckBreakByUser()) {
        cancelled = true;
        break;
      }
      // Entry 0 is read as the series code below, so values can start at index 1 at the earliest.
      if (entries.isEmpty() || first < 1 || first > entries.size()) continue;
      AlignSourceEntries(entries, first, shift);
      const TRecord* record = recordOfDefCode.value(entries.first());
      if (!record) continue;
      const QString tag = record->StrValuesByName(QStringLiteral("SeriesTagID"));
      // A record without a source has to go as well, because SeriesCodeOfRecord would give it an
      // empty code.
      if (tag == QLatin1String("1") || tag == QLatin1String("2") || tag == QLatin1String("3") ||
          !SourceOf(record))
        continue;
      const QString code = SeriesCodeOfRecord(record);
      recordIDs << record->ID();
      const int csaType = record->IntValuesByName(QStringLiteral("CSATypeID"));
      const bool adjusted = csaType == 1 || csaType == 3;
      (adjusted ? grossCSA : grossUA) << code;
      int numbers = 0;
      const QStringList values = SourceValues(entries, first, decimal, numbers);
      // Gross lists hold what was found, net lists what has few enough gaps. Code and line are
      // added together from here on, as the program reads as many lines as it is given net codes.
      if (!AcceptsMissingValues(numbers, periods, accepted)) continue;
      (adjusted ? netCSA : netUA) << code;
      const QByteArray out = (QStringList{code} + values).join(QLatin1Char(',')).toUtf8();
      (adjusted ? csa : ua) += out + "\r\n";
    }
  }
  progress.Stop();
  // Source files without a series would run the program on nothing: the lists and files stay.
  if (ua.isEmpty() && csa.isEmpty()) {
    if (TInformer* informer = Informer())
      informer->NotifySkipped(
          MS::InputResource,
          grossUA.isEmpty() && grossCSA.isEmpty()
              ? QStringLiteral("No line of the input resources names a series code record: "
                               "no series merged.")
              : QStringLiteral("No series has few enough missing values: no series merged."));
    return false;
  }
  QString error;
  if (!CreateModelFolders(error)) {
    Fail(error, QStringLiteral("Unable to create model folders."));
    return false;
  }
  FSeriesRecordIDs = recordIDs;
  SetCodeList(NS::GrossUA, grossUA);
  SetCodeList(NS::GrossCSA, grossCSA);
  SetCodeList(NS::NetUA, netUA);
  SetCodeList(NS::NetCSA, netCSA);
  const QString folder = SlotText(MS::DataFolder);
  const struct {
    QString Name;
    const QByteArray& Bytes;
    const char* Done;
    const char* Failed;
  } files[] = {{QStringLiteral("UASource.csv"), ua, "UA source file compiled.",
                "Unable to save UA Source file."},
               {QStringLiteral("CSASource.csv"), csa, "CSA source file compiled.",
                "Unable to save CSA source file."}};
  bool written = true;
  for (const auto& file : files) {
    const QString path = NolVekModelInFolder(folder, file.Name);
    // An empty file is written all the same: the program reads both, and no older series may stay.
    if (WriteFileAtomically(path, file.Bytes, &error)) {
      if (TInformer* informer = Informer()) {
        if (file.Bytes.isEmpty())
          informer->NotifySkipped(path,
                                  QStringLiteral("No series merged: the file is left empty."));
        else
          informer->NotifyFree(path, QLatin1String(file.Done));
      }
    } else {
      Fail(path, error + QLatin1Char(' ') + QLatin1String(file.Failed));
      written = false;
    }
  }
  MessageToGUI(msgFilesChanged);
  return written;
}

// Collects the settings from the slots, so that checking and writing work on one set of values.
// The two spans are borrowed pointers to the model's own objects; the result must not outlive the
// model.
TNolVekProgram TNolVekModel::GatherProgram() const {
  TNolVekProgram p;
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  p.Frequency = frequency ? frequency->VIDInt() : -1;
  p.ModelFolder = SlotText(MS::ModelFolder);
  p.ProgramFile = NolVekModelInFolder(p.ModelFolder, SlotText(MS::ModelFile));
  p.Workfile = SlotText(QStringLiteral("DefCode")) +
               TEviewsProgFile::EviewsFileRangeCode(p.Frequency, FModelTimeSpan.get());
  p.REFile = REFile();
  p.SEFile = SEFile();
  p.ModelSpan = FModelTimeSpan.get();
  p.OutputSpan = FOutputDataTimeSpan.get();
  p.Quiet = SlotByName(MS::QuietMode) && SlotByName(MS::QuietMode)->VBoolean();
  p.Exit = SlotByName(MS::ExitAfterExecution) && SlotByName(MS::ExitAfterExecution)->VBoolean();
  p.FixedCodeLines = FixedCodeLines();
  p.NetUA = CodeList(NS::NetUA);
  p.NetCSA = CodeList(NS::NetCSA);
  if (const TSlot* pValue = SlotByName(NS::CriticalPValue)) p.CriticalPValue = pValue->VFloat();
  return p;
}

// Checks come first and the file last: names, folder, shell, codes and paths, then consent for
// include lines. A shell that is no TEviewsShell counts as success with nothing written.
bool TNolVekModel::BuildModel() {
  if (!MainFolderIsPlain()) return false;
  // The program's name comes from the record's code.
  if (!IsPlainName(SlotText(MS::ModelFile))) {
    Fail(SlotText(MS::ModelFile), QStringLiteral("Invalid folder or file name."));
    return false;
  }
  const QString folder = SlotText(MS::ModelFolder);
  if (!QDir().mkpath(folder)) {
    Fail(folder, QStringLiteral("Unable to create program file path."));
    return false;
  }
  // The program is written through the model's own shell, at the model's frequency; another
  // program than EViews gets nothing written.
  const TSlot* frequency = SlotByName(QStringLiteral("FrequencyID"));
  if (TEconometricShell* shell = Shell()) shell->SetFrequency(frequency ? frequency->VIDInt() : -1);
  auto* eviews = dynamic_cast<TEviewsShell*>(Shell());
  if (!eviews) return true;
  const TNolVekProgram program = GatherProgram();
  const QStringList refused = RefusedNolVekProgramNames(program);
  for (const QString& name : refused)
    Fail(name, QStringLiteral("Invalid code or path in a model program."));
  if (!refused.isEmpty()) return false;
  // The include lines run in the program as they stand, like a template does.
  if (!program.FixedCodeLines.isEmpty() &&
      !ForeignProgramMayRun(
          program.ProgramFile,
          [&program] { return program.FixedCodeLines.join(QLatin1Char('\n')); },
          QStringLiteral("Include code lines of another user not confirmed.")))
    return false;
  QString error;
  if (!WriteNolVekProgram(*eviews, program, nullptr, &error)) {
    Fail(program.ProgramFile, error + QStringLiteral(" Unable to save program file."));
    return false;
  }
  MessageToGUI(msgFilesChanged);
  return true;
}

// Rebuilds the record IDs from the ticked gross codes, for when no merge has filled them. Codes
// that lead to no record are left out.
void TNolVekModel::BuildSeriesLists() {
  FSeriesRecordIDs.clear();
  const QStringList codes = CodeList(NS::GrossUA) + CodeList(NS::GrossCSA);
  TProgress& progress = Progress();
  progress.Init(int(codes.size()), QStringLiteral("Building series record list"));
  for (const QString& code : codes) {
    if (progress.IncCheckBreakByUser()) break;
    if (const TRecord* record = RecordOfSeriesCode(code)) FSeriesRecordIDs << record->ID();
  }
  progress.Stop();
  MessageToGUI(msgFilesChanged);
}

// Works in three steps: reads both result files into columns by code, turns each industry's ticked
// record IDs into codes, and writes the columns found to one RE and one SE file per industry. The
// program BuildModel wrote has to have run beforehand.
void TNolVekModel::BuildIndustryDataFiles() {
  if (!MainFolderIsPlain()) return;
  const QString re = REFile(), se = SEFile();
  for (const QString& file : {re, se})
    if (!QFileInfo(file).isFile()) {
      Fail(file, QStringLiteral("Data file not found."));
      return;
    }
  // With no IDs IsValidSlotRecord would turn down every series record of the industry slots.
  if (FSeriesRecordIDs.isEmpty()) BuildSeriesLists();
  // The program writes one series per column, its code on top; rows of empty entries count.
  const auto readColumns = [](const QString& AFile) {
    QHash<QString, QStringList> columns;
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly)) return columns;
    QList<QByteArray> rows = file.readAll().split('\n');
    // Only the piece behind the final line break goes; an empty row further up is a period and has
    // to stay.
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    QStringList codes;
    for (qsizetype r = 0; r < rows.size(); ++r) {
      QByteArray row = rows[r];
      if (row.endsWith('\r')) row.chop(1);
      const QStringList entries = SplitEntries(DecodeUtf8OrWindows1252(row), QLatin1Char(','));
      if (r == 0) {
        codes = entries;
        for (const QString& code : codes)
          columns.insert(code, {});
        continue;
      }
      // value(j) gives an empty string when a row is short, so the columns stay equally long and
      // row r is the same period in each.
      for (qsizetype j = 0; j < codes.size(); ++j)
        columns[codes[j]] << entries.value(j);
    }
    return columns;
  };
  const QHash<QString, QStringList> reColumns = readColumns(re), seColumns = readColumns(se);
  int total = 0;
  for (int n = 0; n < 6; ++n)
    if (const TSlot* slot = SlotByName(NS::IndustrySeries + QString::number(n)))
      total += int(ValueTextToEntries(slot->Value()).size());
  TProgress& progress = Progress();
  progress.Init(total, QStringLiteral("Building industry-specific data files"));
  for (int n = 0; n < 6; ++n) {
    const TSlot* slot = SlotByName(NS::IndustrySeries + QString::number(n));
    if (!slot) continue;
    QStringList reCodes, seCodes;
    bool cancelled = false;
    for (const QString& id : ValueTextToEntries(slot->Value())) {
      if (progress.IncCheckBreakByUser()) {
        cancelled = true;
        break;
      }
      const QString code =
          SeriesCodeOfRecord(NolVekModelRecordByID(QStringLiteral("SeriesCode"), id));
      if (code.isEmpty()) continue;
      if (reColumns.contains(code)) reCodes << code;
      if (seColumns.contains(code)) seCodes << code;
    }
    // A cancelled industry is not written with half of its series; files of earlier industries
    // stay. Leaving by break still reaches progress.Stop.
    if (cancelled) break;
    const QString suffix =
        QStringLiteral("-Industry") + QString::number(n) + QStringLiteral(".csv");
    const auto columnText = [](const QStringList& ACodes,
                               const QHash<QString, QStringList>& AColumns) {
      QByteArray text;
      if (ACodes.isEmpty()) return text;
      qsizetype rows = 0;
      for (const QString& code : ACodes)
        rows = qMax(rows, AColumns.value(code).size());
      text += ACodes.join(QLatin1Char(',')).toUtf8() + "\r\n";
      for (qsizetype r = 0; r < rows; ++r) {
        QStringList row;
        for (const QString& code : ACodes)
          row << AColumns.value(code).value(r);
        text += row.join(QLatin1Char(',')).toUtf8() + "\r\n";
      }
      return text;
    };
    for (const auto& [file, bytes] : {std::pair{re, columnText(reCodes, reColumns)},
                                      std::pair{se, columnText(seCodes, seColumns)}}) {
      // The last four characters are .csv by the way REFile and SEFile build their names: x_RE.csv
      // becomes x_RE-Industry0.csv.
      const QString path = file.left(file.size() - 4) + suffix;
      // An industry without a series of the file gets no empty file that looks built.
      if (bytes.isEmpty()) {
        if (TInformer* informer = Informer())
          informer->NotifySkipped(
              path,
              QStringLiteral(
                  "No series of the industry in the data file: no industry data file written."));
        continue;
      }
      QString error;
      if (WriteFileAtomically(path, bytes, &error)) {
        if (TInformer* informer = Informer())
          informer->NotifyDone(path, QStringLiteral("Industry data file built."));
      } else {
        Fail(path, error + QStringLiteral(" Unable to build industry data file."));
      }
    }
  }
  progress.Stop();
}
