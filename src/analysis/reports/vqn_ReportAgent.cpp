/*
 * Keeps the settings of a report as slots and writes the report as a workbook or a delimited text
 * file, either once as a whole or once per chosen data item. Changing one slot recomposes the
 * slots that depend on it, so that folder, file name, full path and file type agree. A run checks
 * inputs, folder and spreadsheet engine first; then the target path is settled, the content is
 * filled in by WriteReportFile, and the file is saved and closed. The path, workbook and table in
 * work are members shared by these steps, so one report is written at a time. Failures are
 * reported through the informer and mark the running task as faulty, which later steps test before
 * going on.
 */
#include "analysis/reports/vqn_ReportAgent.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

#include "analysis/devices/vqn_DeviceManager.h"
#include "analysis/reports/vqn_ReportManager.h"
#include "analysis/vqn_Applications.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Excel.h"
#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"

using namespace ReportSlot;

// One list serves two places: CreateSlots makes a check box per name, and WriteReport counts the
// checked ones into FMetadataCount. CreateSlots cuts the length of "Metadata " off the front for
// the caption, so a name added here needs that prefix.
const QStringList& ReportSlot::MetadataSlots() {
  static const QStringList names{
      MetadataSeriesCode, MetadataName,        MetadataItemCode, MetadataItemID, MetadataCSAType,
      MetadataSeriesType, MetadataDisplayType, MetadataUnit,     MetadataScale,  MetadataBaseYear};
  return names;
}

namespace {

const QString DefaultFileName = QStringLiteral("Report.xls");

// Lets callers append "/" and a name without doubling the separator: "a/b//" becomes "a/b". A lone
// "/" stays, since cutting it would turn the root into an empty path.
QString WithoutTrailingSeparator(QString AFolder) {
  AFolder = NormalizeSeparators(AFolder);
  while (AFolder.size() > 1 && AFolder.endsWith(QLatin1Char('/')))
    AFolder.chop(1);
  return AFolder;
}

// "a/b/Report.xls" gives "a/b". A bare name has no folder and gives an empty text, which callers
// treat as "no folder" and not as the current one.
QString FolderOfFile(const QString& AFile) {
  const QString file = NormalizeSeparators(AFile);
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : file.left(slash);
}

// Without a slash lastIndexOf gives -1, and the +1 makes that 0, so a bare name comes back whole.
// A path that ends in "/" gives an empty name.
QString NameOfFile(const QString& AFile) {
  const QString file = NormalizeSeparators(AFile);
  return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension with its dot; empty when the name has none.
QString ExtensionOf(const QString& AFileName) {
  // The dot is looked for in the name alone, so a folder such as "v1.2" in "v1.2/Report" is not
  // taken for an extension.
  const QString name = NameOfFile(AFileName);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

// Cuts from the end of the full text, so a folder in front survives: "a/Report.xls" becomes
// "a/Report".
QString WithoutExtension(const QString& AFileName) {
  const QString extension = ExtensionOf(AFileName);
  return extension.isEmpty() ? AFileName : AFileName.left(AFileName.size() - extension.size());
}

// Null when there is no project manager yet or no project is active; callers have to test it.
TProjectAgent* ActiveProject() {
  const TProjectManager* projects = TProjectManager::Instance();
  return projects ? projects->ActiveProject() : nullptr;
}

// Empty without an active project or without its report folder slot. The composing methods and
// FolderPermitted take the empty text to mean that there is no such root.
QString ActiveReportFolder() {
  const TProjectAgent* project = ActiveProject();
  const TSlot* folder =
      project ? project->Slots()->GetSlotByName(ProjectSlot::SlotReportFolder) : nullptr;
  return folder ? WithoutTrailingSeparator(folder->Value()) : QString();
}

// Null for an unknown table, an empty ID or an ID the table does not hold.
const TRecord* ReportAgentRecordByID(const QString& ATable, const QString& AID) {
  const TRecordList* records = MetadataRecords(ATable);
  return records && !AID.isEmpty() ? records->GetByID(AID) : nullptr;
}

// The absolute path with the links of its existing part resolved; the part that does not exist
// yet follows as written.
QString ResolvedPath(const QString& APath) {
  QString path = QDir::cleanPath(QFileInfo(NormalizeSeparators(APath)).absoluteFilePath());
  QString rest;
  // Moves the last component from path to rest until something that exists is left. For
  // "/data/link/new/x" where "/data/link" exists, rest grows to "/x" and then "/new/x"; if the
  // link leads to "/srv", the result is "/srv/new/x".
  while (!QFileInfo::exists(path)) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Stops at the root or at a path without a slash; cutting further would leave nothing to
    // resolve.
    if (slash <= 0) break;
    rest.prepend(path.mid(slash));
    path.truncate(slash);
  }
  // canonicalFilePath is empty for a path that does not exist, which can happen when the loop
  // stopped early; the cleaned path is used then.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return (canonical.isEmpty() ? path : canonical) + rest;
}

// Whether a file-name pattern of one "*" wildcard each side matches.
bool MatchesItemPattern(const QString& AName, const QString& AMiddle, const QString& AExtension) {
  // The extension is compared without regard to case, the middle exactly. An empty extension
  // matches any name, because each text ends with an empty one.
  return AName.endsWith(AExtension, Qt::CaseInsensitive) && AName.contains(AMiddle);
}

} // namespace

// ---- TReportAgent ----

const TAgentClass* TReportAgent::StaticAgentClass() {
  // The static makes the registration happen once, on the first call; later calls return the same
  // class.
  static const TAgentClass* cls = RegisterAgentClass<TReportAgent, TAgent>();
  return cls;
}

TReportAgent::TReportAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TReportAgent::~TReportAgent() {
  // The value list of "Default Sheet" goes before the slots do.
  if (FSlots)
    if (TSlot* sheet = SlotByName(DefaultSheet))
      sheet->ChangeValueList(static_cast<TObject*>(nullptr), true);
}

// Has to run before CreateSlots, which reads the default dates from the two time spans and hands
// FSheetNames to the "Default Sheet" slot.
void TReportAgent::CreateObjects() {
  TAgent::CreateObjects();
  FWorkFileLoc.clear();
  FWorkBook.reset();
  FMetadataCount = 0;
  FSpoolingFiles = false;
  TTimeAxis* axis = Services().TimeAxis;
  FReadTimeSpan = std::make_unique<TTimeSpan>(nullptr, -1, axis);
  FWriteTimeSpan = std::make_unique<TTimeSpan>(nullptr, -1, axis);
  // Both spans start as the whole time axis; without an axis or a total span they stay as
  // constructed.
  if (axis && axis->TotalSpan()) {
    FReadTimeSpan->SetSpan(axis->TotalSpan());
    FWriteTimeSpan->SetSpan(axis->TotalSpan());
  }
  FExcel = std::make_unique<TExcel2007>();
  FTable = std::make_unique<TCSVFile>();
  FSheetNames = std::make_unique<TSafeStringList>();
  // Placeholder names give the sheet slot something to choose from before a file has been read.
  // ReadSheetNames falls back to the same three.
  for (int i = 1; i <= 3; ++i)
    FSheetNames->Add(QStringLiteral("Sheet%1").arg(i));
}

void TReportAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FCanRefresh = true;
  FCanRun = true;
}

// Builds the slots section by section. Other methods find them by name and test the section of
// some, as SlotGetEnabled does with HeaderSpooling and HeaderReadTimeSpan, so moving a slot below
// another header can change when it is enabled.
void TReportAgent::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  // For slots whose value is composed from others: "Template Folder", "Template File" and "File"
  // are not saved, as their parts are and the whole is put together again from them.
  const auto fixed = [](TSlot* ASlot) { ASlot->SetInitSavable(false); };
  const QString reportFolder = ActiveReportFolder();
  // With the report folder "/p/reports" this is "/p/reports/Report.xls". Without one it is the
  // bare "Report.xls", and the "Folder" slot below starts empty.
  const QString file =
      (reportFolder.isEmpty() ? QString() : reportFolder + QLatin1Char('/')) + DefaultFileName;
  const TTimeSpan* span = FWriteTimeSpan.get();

  l->AddSlotHeader(HeaderMode, QStringLiteral("Mode"));
  l->AddSlotBoolean(Spooling, Spooling, false, true);
  l->AddSlotBoolean(Interactive, Interactive, false, true);
  l->AddSlotHeader(HeaderTemplate, QStringLiteral("Template"));
  l->AddSlotBoolean(UseTemplate, UseTemplate, false, true);
  l->AddSlotBoolean(ReuseExistingFiles, ReuseExistingFiles, true, true);
  l->AddSlotText(TemplateFolderName, QStringLiteral("Folder Name"), QString(), true);
  fixed(l->AddSlotFolder(TemplateFolder, QStringLiteral("Library Folder"), QString(), false));
  l->AddSlotFileName(TemplateFileName, QStringLiteral("File Name"), QString(), true);
  fixed(l->AddSlotFile(TemplateFile, QStringLiteral("File"), QString(), false));
  l->AddSlotHeader(HeaderFile, QStringLiteral("File"));
  l->AddSlotBoolean(SingleFile, SingleFile, true, true);
  l->AddSlotBoolean(AutoLocation, AutoLocation, true, true);
  l->AddSlotText(SubFolderName, SubFolderName, QString(), true);
  l->AddSlotBoolean(AutoNaming, AutoNaming, false, true);
  l->AddSlotBoolean(AutoNameProjectCode, QStringLiteral("Include Project Code"), true, true);
  l->AddSlotText(AutoNameLabel, QStringLiteral("Label"), QStringLiteral("Report"), true);
  l->AddSlotBoolean(DateStamp, DateStamp, true, true);
  l->AddSlotBoolean(TimeStamp, TimeStamp, true, true);
  fixed(l->AddSlotFile(File, File, file, false));
  l->AddSlotFolder(Folder, Folder, FolderOfFile(file), true);
  l->AddSlotFileName(FileName, FileName, DefaultFileName, true);
  // The default 2 is also the fallback in FileTypeID; change both together. ID 1 is the type that
  // uses the delimiter and the decimal separator.
  l->AddSlotSelectListID(FileType, FileType, MetadataRecords(QStringLiteral("DataFileType")), 2,
                         true);
  l->AddSlotText(Delimiter, Delimiter, QStringLiteral(";"), true);
  l->AddSlotText(DecimalSeparator, DecimalSeparator, QStringLiteral(","), true);
  l->AddSlotBoolean(ClearFile, ClearFile, false, true);
  l->AddSlotBoolean(IgnoreNASeries, IgnoreNASeries, true, true);
  l->AddSlotHeader(HeaderChartLayout, QStringLiteral("Layout"));
  l->AddSlotBoolean(ChartShowAll, QStringLiteral("Show All"), false, true);
  l->AddSlotBoolean(ChartSymmetric, QStringLiteral("Symmetric"), false, true);
  l->AddSlotInteger(ChartColCount, QStringLiteral("Columns"), 2, true)->SetLimits(0, 20, false);
  l->AddSlotInteger(ChartVisibleRows, QStringLiteral("Visible Rows"), 2, true)
      ->SetLimits(0, 20, false);
  l->AddSlotHeader(HeaderEdit, QStringLiteral("Edit"));
  l->AddSlotSelectListIndex(DragAndDrop, DragAndDrop,
                            MetadataRecords(QStringLiteral("ListOperation")), 0, true);
  l->AddSlotHeader(HeaderTimeSpan, QStringLiteral("Time"));
  l->AddSlotSelectListID(ReportSlot::TimeSpan, ReportSlot::TimeSpan,
                         MetadataRecords(QStringLiteral("TimeSpan")), 0, true);
  l->AddSlotDate(StartDate, StartDate, span->BegDate(), true);
  l->AddSlotDate(EndDate, EndDate, span->EndDate(), true);
  l->AddSlotSelectListIndex(ChartFrequency, QStringLiteral("Frequency"),
                            MetadataRecords(QStringLiteral("Frequency")), 0, true);
  l->AddSlotHeader(HeaderReadTimeSpan, QStringLiteral("Time (Reading)"));
  l->AddSlotSelectListID(ReadTimeSpan, ReadTimeSpan, MetadataRecords(QStringLiteral("TimeSpan")), 0,
                         true);
  l->AddSlotDate(ReadStartDate, ReadStartDate, FReadTimeSpan->BegDate(), true);
  l->AddSlotDate(ReadEndDate, ReadEndDate, FReadTimeSpan->EndDate(), true);
  l->AddSlotHeader(HeaderMetadata, QStringLiteral("Metadata"));
  l->AddSlotBoolean(MetadataHeaderLine, QStringLiteral("Header Line"), true, true);
  for (const QString& name : MetadataSlots())
    l->AddSlotBoolean(name, name.mid(QStringLiteral("Metadata ").size()), false, true);
  l->AddSlotHeader(HeaderChartShow, QStringLiteral("Show"));
  l->AddSlotSelectListIndex(ChartCSAType, QStringLiteral("CSA Type"),
                            MetadataRecords(QStringLiteral("CSAType")), 0, true);
  l->AddSlotSelectListIndex(ChartSeriesType, QStringLiteral("Series Type"),
                            MetadataRecords(QStringLiteral("SeriesType")), 0, true);
  l->AddSlotHeader(HeaderSeriesDefaults, QStringLiteral("Defaults"));
  l->AddSlotSelectListID(DefaultEntryType, QStringLiteral("Entry Type"),
                         MetadataRecords(QStringLiteral("ReportEntryType")), 1, true);
  l->AddSlotSelectListID(DefaultSubItem, QStringLiteral("Sub-Item"),
                         MetadataRecords(QStringLiteral("DataItem")), QString(), true);
  l->AddSlotSelectListID(DefaultCSAType, QStringLiteral("CSA Type"),
                         MetadataRecords(QStringLiteral("CSAType")), 0, true);
  l->AddSlotSelectListID(DefaultSeriesType, QStringLiteral("Series Type"),
                         MetadataRecords(QStringLiteral("SeriesType")), 1, true);
  l->AddSlotSelectListID(DefaultDisplayType, QStringLiteral("Display Type"),
                         MetadataRecords(QStringLiteral("DisplayType")), 0, true);
  l->AddSlotSelectListID(DefaultFrequency, QStringLiteral("Frequency"),
                         MetadataRecords(QStringLiteral("Frequency")), 0, true);
  l->AddSlotBoolean(DefaultScaled, QStringLiteral("Scaled"), true, true);
  l->AddSlotSelectListID(DefaultOrientation, DefaultOrientation,
                         MetadataRecords(QStringLiteral("Orientation")), 0, true);
  // The slot works on the agent's own list, which ReadSheetNames refills; the destructor takes the
  // list away from the slot before the members go.
  l->AddSlotSelectListIndex(DefaultSheet, QStringLiteral("Sheet"), FSheetNames.get(), 0, true);
  l->AddSlotText(DefaultCol, QStringLiteral("Col"), QStringLiteral("A"), true);
  l->AddSlotInteger(DefaultRow, QStringLiteral("Row"), 1, true);
  l->AddSlotHeader(HeaderSpooling, QStringLiteral("Spooling"));
  l->AddSlotCheckList(Items, Items, MetadataRecords(QStringLiteral("DataItem")), QString(), true);
  l->AddSlotHeader(HeaderEntries, QStringLiteral("Entries"));
  // Comes last because it changes "Default Frequency", created above as a select list. With the
  // default file type 2 the slot becomes a check list here.
  UpdateFileType();
}

// The casts store the handlers as members of TAgent. This holds because the tasks are added to
// this object, which is a TReportAgent.
void TReportAgent::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  AddTask(msgWriteReport, static_cast<THandler>(&TReportAgent::Response_WriteReport));
  AddTask(msgProjectSettingsChanged,
          static_cast<THandler>(&TReportAgent::Response_ProjectSettingsChanged));
  TAgent::RegisterTaskEvents();
}

// Fills only what the saved settings left empty, in the order of dependence: the folder name
// first, then the folder made from it, then the file inside that folder.
void TReportAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  ReapplyModifiedSlots();
  if (TSlot* name = SlotByName(TemplateFolderName); name && name->Empty())
    name->SetValue(DefaultTemplateFolderName());
  // Set without slot logic, so that opening a report does not start the chain that takes over the
  // template's file type and reads its sheet names.
  if (TSlot* folder = SlotByName(TemplateFolder); folder && folder->Empty())
    SetQuietly(folder, ComposeTemplateFolder());
  if (TSlot* file = SlotByName(TemplateFile); file && file->Empty())
    SetQuietly(file, ComposeTemplateFile());
}

// Makes the template folder on the first finalizing only, and only while "Use Template" is on and
// a folder name is set, so that the user finds a place to put the template. mkpath accepts a
// folder that is already there.
void TReportAgent::Finalize() {
  if (!Finalized() && SlotOn(UseTemplate))
    if (const TSlot* name = SlotByName(TemplateFolderName); name && name->NotEmpty())
      if (const QString folder = ComposeTemplateFolder(); !folder.isEmpty()) QDir().mkpath(folder);
  TAgent::Finalize();
}

// Tells in which folder the name of a file name slot is to be looked up: the template's name in
// "Template Folder", the report's in "Folder". Other slots are left to the base class.
QString TReportAgent::SlotToFolder(const QString& ASlotName) {
  if (ASlotName == TemplateFileName) return SlotByName(TemplateFolder)->Value();
  if (ASlotName == FileName) return SlotByName(Folder)->Value();
  return TAgent::SlotToFolder(ASlotName);
}

bool TReportAgent::IsValidLibraryFile(const QString& AFileName) const {
  const QString extension = ExtensionOf(AFileName).toLower();
  return extension == QLatin1String(".xls") || extension == QLatin1String(".xlsx");
}

// Any type but 1 counts as a spreadsheet, including the fallback 2 used when the slot is missing
// or empty.
bool TReportAgent::IsExcelFileType() const {
  return FileTypeID() != 1;
}

// A slot that does not exist counts as off, so callers can ask for options without testing for the
// slot first.
bool TReportAgent::SlotOn(const QString& AName) const {
  const TSlot* slot = SlotByName(AName);
  return slot && slot->VBoolean();
}

int TReportAgent::SlotIDInt(const QString& AName, int ADefault) const {
  const TSlot* slot = SlotByName(AName);
  return slot && !slot->Empty() ? slot->VIDInt() : ADefault;
}

int TReportAgent::FileTypeID() const {
  return SlotIDInt(FileType, 2);
}

QStringList TReportAgent::SheetNames() const {
  QStringList names;
  for (qsizetype i = 0; FSheetNames && i < FSheetNames->Count(); ++i)
    names << FSheetNames->Strings(i);
  return names;
}

// ---- naming ----

QString TReportAgent::DefaultTemplateFolderName() const {
  // Codes of shared records become a folder name: one component, whatever they hold.
  const TSlot* authority = SlotByName(QStringLiteral("AuthorityID"));
  const TRecord* record =
      authority ? ReportAgentRecordByID(QStringLiteral("Authority"), authority->Value()) : nullptr;
  const QString authorityCode =
      record ? record->StrValuesByName(QStringLiteral("Code")) : QString();
  const QString ownCode =
      FDefinition ? FDefinition->StrValuesByName(QStringLiteral("Code")) : QString();
  // Only codes that are present are joined: "AB" and "R1" give "AB-R1", a missing authority gives
  // "R1", and with neither the name stays empty.
  QStringList parts;
  for (const QString& part : {authorityCode, ownCode})
    if (!part.isEmpty()) parts << part;
  return parts.isEmpty() ? QString() : ConfinePathComponent(parts.join(QLatin1Char('-')));
}

// The folder name is first confined to one component, then stamped with this agent's ID, and last
// joined under the library folder. The ID keeps reports with the same name in folders of their
// own. Without a library folder there is no template folder.
QString TReportAgent::ComposeTemplateFolder() const {
  const TReportManager* manager = TReportManager::Instance();
  const QString library = manager ? manager->GetLibraryFolder() : QString();
  const TSlot* name = SlotByName(TemplateFolderName);
  const QString stamped = StampFolder(name ? ConfinePathComponent(name->Value()) : QString(), ID());
  if (library.isEmpty()) return QString();
  return JoinUnderRoot(library, stamped);
}

QString TReportAgent::ComposeTemplateFile() const {
  const TSlot* folder = SlotByName(TemplateFolder);
  const TSlot* name = SlotByName(TemplateFileName);
  const QString base = folder ? WithoutTrailingSeparator(folder->Value()) : QString();
  // With a folder but no file name the result is the folder with a trailing "/". It has no
  // extension and is no file, so the file type stays as it is and the sheet names fall back to the
  // defaults.
  if (base.isEmpty() || !name || name->Empty())
    return base.isEmpty() ? QString() : base + QLatin1Char('/');
  // Only the last component of the name is used: "sub/x.xls" or "../x.xls" both become "x.xls"
  // inside the template folder.
  return JoinUnderRoot(base, NameOfFile(name->Value()));
}

QString TReportAgent::ComposeAutoFolder() const {
  const QString root = ActiveReportFolder();
  const TSlot* sub = SlotByName(SubFolderName);
  const QString subFolder = sub ? WithoutTrailingSeparator(sub->Value()) : QString();
  if (subFolder.isEmpty()) return root;
  // cleanPath resolves ".." before the test below. With the root "/p/reports", the sub folder
  // "2nd" gives "/p/reports/2nd", while "../other" gives "/p/other", which lies outside, so the
  // root itself is returned.
  const QString folder = QDir::cleanPath(root + QLatin1Char('/') + subFolder);
  // The sub folder stays inside the project's report folder.
  return root.isEmpty() || IsPathUnderRoot(root, folder) ? folder : root;
}

// Project code "P1", label "Report" and a type with the code "XLS" give "P1-Report.xls". The
// hyphen appears only between two parts that are both there, and "Report" stands in when both are
// empty.
QString TReportAgent::ComposeAutoFileName() const {
  const TProjectAgent* project = ActiveProject();
  QString name;
  if (SlotOn(AutoNameProjectCode) && project) name = project->ProjectCode();
  const TSlot* label = SlotByName(AutoNameLabel);
  const QString labelText = label ? label->Value() : QString();
  if (!name.isEmpty() && !labelText.isEmpty()) name += QLatin1Char('-');
  name += labelText;
  if (name.isEmpty()) name = QStringLiteral("Report");
  const TRecord* type =
      ReportAgentRecordByID(QStringLiteral("DataFileType"), SlotByName(FileType)->Value());
  if (type) name += QLatin1Char('.') + type->DefCode().toLower();
  // The project code and the label are free text, so the finished name is confined to a single
  // path component.
  return ConfinePathComponent(name);
}

// Date and time are taken from one reading of the clock, so they cannot fall on either side of
// midnight. With both options off the stamp is empty and StampFileName leaves the name as it is.
QString TReportAgent::FileStamp() const {
  const TDateTime now = Now();
  QString stamp;
  if (SlotOn(DateStamp)) stamp = ALTFormatText().DateToText(now);
  if (SlotOn(TimeStamp)) {
    if (!stamp.isEmpty()) stamp += QLatin1Char(' ');
    stamp += ALTFormatText().TimeToText(now);
  }
  return stamp;
}

// The stamp goes before the extension, behind "=": "Report.xls" with the stamp "S" becomes
// "Report=S.xls". ExistingItemFile searches for this same "=", so both must change together.
QString TReportAgent::StampFileName(const QString& AFileName, const QString& AStamp) {
  if (AStamp.isEmpty()) return AFileName;
  return WithoutExtension(AFileName) + QLatin1Char('=') + AStamp + ExtensionOf(AFileName);
}

// The path of an item's own report. For "Report.xls", an item with the caption "Gas" and the ID
// stamp "7" the name is "Report-Gas 7.xls". An empty or unknown ID gives the path in "File", which
// is how the report as a whole gets its name.
QString TReportAgent::ItemFile(const QString& AItemID) const {
  const TRecord* item = ReportAgentRecordByID(QStringLiteral("DataItem"), AItemID);
  if (!item) return SlotByName(File)->Value();
  const QString folder = WithoutTrailingSeparator(SlotByName(Folder)->Value());
  const QString fileName = NameOfFile(SlotByName(FileName)->Value());
  // The item's caption is outside text: it becomes one component inside "Folder" or nothing.
  const QString name = WithoutExtension(fileName) + QLatin1Char('-') + item->Caption() +
                       QLatin1Char(' ') + IDStamp(AItemID) + ExtensionOf(fileName);
  return JoinUnderRoot(folder, ConfinePathComponent(name));
}

// Finds an item's earlier report by its ID stamp and not by its caption, so that a file is found
// again after the item was renamed. AStamped lets the name hold more text after the ID; a given
// AStamp must then close the name.
QString TReportAgent::ExistingItemFile(const QString& AItemID, bool AStamped,
                                       const QString& AStamp) const {
  if (AItemID.isEmpty()) return {};
  const QString folder = WithoutTrailingSeparator(SlotByName(Folder)->Value());
  const QString extension = ExtensionOf(SlotByName(FileName)->Value());
  const QString middle = QLatin1Char(' ') + IDStamp(ConfinePathComponent(AItemID));
  // A stamped name holds the stamp before the extension: with a stamp only that stamp matches,
  // without one any stamp matches the pattern's "*".
  const QString stampEnd = AStamp.isEmpty() ? QString() : QLatin1Char('=') + AStamp;
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return {};
  // Sorted by name, so when several files match, the first in name order is taken on each call
  // alike. Hidden and system files are listed too.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names) {
    const QString stem = WithoutExtension(name);
    if (!MatchesItemPattern(name, middle, extension)) continue;
    if (!stampEnd.isEmpty() && !stem.endsWith(stampEnd)) continue;
    // For an unstamped search the ID must end the name or be followed directly by "=". With " 7"
    // as the middle, "Report-Gas 7" and "Report-Gas 7=S" pass and "Report-Gas 71" does not.
    if (!AStamped && !stem.endsWith(middle) && !stem.contains(middle + QLatin1Char('='))) continue;
    return JoinUnderRoot(folder, name);
  }
  return {};
}

// ---- writing ----

TExcelApplicationWork* TReportAgent::WorkingExcel() {
  // The report manager's engine is preferred, so reports share one connection. An own engine is
  // made on first need and kept for later calls.
  if (TReportManager* manager = TReportManager::Instance())
    if (TExcelApplicationWork* excel = manager->WorkingExcel()) return excel;
  if (!FOwnExcel) FOwnExcel = std::make_unique<TExcelApplicationWork>();
  return FOwnExcel.get();
}

// The fault state lives in the task. Without a task this is false and SetTaskFaulty does nothing.
bool TReportAgent::TaskFaulty() const {
  return FTask && FTask->Faulty();
}

void TReportAgent::SetTaskFaulty(bool AValue) {
  if (FTask) FTask->SetFaulty(AValue);
}

// Reports a failure and then marks the task, which makes WriteReport stop at its next test. A call
// with three empty texts is ignored and marks nothing.
void TReportAgent::Fail(const QString& AArgument1, const QString& AArgument2,
                        const QString& AText) {
  if (AArgument1.isEmpty() && AArgument2.isEmpty() && AText.isEmpty()) return;
  FInformer->NotifyFailed(AArgument1, AArgument2, AText);
  SetTaskFaulty(true);
}

// Changes a slot without running SlotValueChangedLogic for it. "File" and its parts are derived
// from each other, and this keeps one from rewriting the other halfway through.
void TReportAgent::SetQuietly(TSlot* ASlot, const QString& AValue) {
  if (!ASlot || ASlot->Value() == AValue) return;
  ASlot->LogicOff();
  ASlot->SetValue(AValue);
  ASlot->LogicOn();
}

// Settles FWorkFileLoc and sets up the table or workbook object for it. With a template the target
// is a stamped name and may be filled with a copy of the template; without one an earlier file of
// the item is taken again, or a new name is made. False means that the failure has been reported.
bool TReportAgent::PrepareReportFile(const QString& AItemID) {
  FWorkFileLoc.clear();
  if (SlotOn(UseTemplate)) {
    // The stamp is taken once, because the new name and the search for an existing file below must
    // agree even if the clock moves on between them.
    const QString stamp = FileStamp();
    FWorkFileLoc = ItemFile(AItemID);
    if (!FWorkFileLoc.isEmpty()) FWorkFileLoc = StampFileName(FWorkFileLoc, stamp);
    const bool reuse = SlotOn(ReuseExistingFiles);
    // The exact name may be missing only because the item's caption changed; a file with the same
    // ID and the same stamp is then used in its place.
    if (!AItemID.isEmpty() && !QFileInfo::exists(FWorkFileLoc) && reuse)
      if (const QString existing = ExistingItemFile(AItemID, true, stamp); !existing.isEmpty())
        FWorkFileLoc = existing;
    // The template is copied when the target is not there yet, or when existing files are not to
    // be reused, in which case the copy replaces the old report.
    if (!FWorkFileLoc.isEmpty() && (!QFileInfo::exists(FWorkFileLoc) || !reuse)) {
      const QString templateFile = SlotByName(TemplateFile)->Value();
      // Through a temporary file: the report written earlier stays until the copy is whole.
      try {
        if (!QFileInfo(templateFile).isFile())
          throw EFOpenError(QStringLiteral("Cannot open file %1").arg(templateFile));
        CopyFileTo(templateFile, FWorkFileLoc);
      } catch (const std::exception& exception) {
        FInformer->NotifyFailed(QStringLiteral("Template file: ") + templateFile,
                                QStringLiteral("Report file: ") + FWorkFileLoc,
                                QStringLiteral("Unable to create report file from template."),
                                &exception);
        SetTaskFaulty(true);
        FWorkFileLoc.clear();
        return false;
      }
      // Adds write access for the owner to whatever rights the copy has, so that a read-only copy
      // can still be saved over.
      QFile::setPermissions(FWorkFileLoc, QFile::permissions(FWorkFileLoc) | QFile::WriteOwner);
    }
  } else {
    // No stamp is made without a template, but an item file that carries one in its name is still
    // recognized and written again.
    const QString existing = ExistingItemFile(AItemID, false);
    FWorkFileLoc = existing.isEmpty() ? ItemFile(AItemID) : existing;
  }
  if (FWorkFileLoc.isEmpty()) {
    Fail(QStringLiteral("Report file: ") + ItemFile(AItemID), QString(),
         QStringLiteral("Unable to create report file."));
    return false;
  }
  const QString delimiter = SlotByName(Delimiter)->Value();
  const QString separator = SlotByName(ReportSlot::DecimalSeparator)->Value();
  // Only the first character of each setting counts: "||" works as "|". Empty settings fall back
  // to ";" and ",".
  FTable->SetDelimiter(delimiter.isEmpty() ? QLatin1Char(';') : delimiter.front());
  FTable->SetDecimalSeparator(separator.isEmpty() ? QLatin1Char(',') : separator.front());
  FTable->SetDataInRows(SlotIDInt(DefaultOrientation, 0) == 1);
  if (!IsWorkbookType()) {
    FTable->SetFilename(FWorkFileLoc);
    return true;
  }
  FExcel->SetFilenameAutoVersion(FWorkFileLoc);
  return true;
}

// Called before WriteReport, so that when the engine is missing no template has been copied yet.
// Text reports need no engine and pass at once; otherwise one attempt is made to open it, and the
// connection is then tested anew.
bool TReportAgent::EnsureExcel() {
  if (!IsWorkbookType()) return true;
  TExcelApplicationWork* excel = WorkingExcel();
  if (!excel->Connected()) excel->Open();
  if (excel->Connected()) return true;
  Fail(QString(), QString(),
       QStringLiteral("Unable to run Excel via OLE (check Excel installation)."));
  return false;
}

bool TReportAgent::SaveTextFile(QString& AError) {
  // Nothing to report (no item gave a line): an empty file, as the lines would have replaced it.
  if (FTable->Count() == 0) return WriteFileAtomically(FWorkFileLoc, QByteArray(), &AError);
  if (FTable->SaveToFile(FWorkFileLoc, FTable->DataInRows())) return true;
  AError = FTable->LastError();
  return false;
}

// Writes one report, for the item with the given ID or for the whole report when it is empty. True
// means that the file was saved; trouble with the closing or with reading results back is reported
// but does not change that.
bool TReportAgent::WriteReport(const QString& AItemID) {
  // Counted afresh for each report, as the check boxes may have changed since the last one.
  FMetadataCount = 0;
  for (const QString& name : MetadataSlots())
    if (SlotOn(name)) ++FMetadataCount;
  if (!PrepareReportFile(AItemID) || TaskFaulty()) return false;
  FWorkBook.reset();
  TExcelApplicationWork* excel = WorkingExcel();
  const bool workbook = IsWorkbookType();
  QString error;
  // Asked after PrepareReportFile, so a fresh copy of the template counts as existing, and before
  // the save, after which the answer would tell nothing.
  const bool existed = QFileInfo::exists(FWorkFileLoc);
  if (workbook && !excel->NewWorkBook(FWorkFileLoc, FWorkBook, error)) {
    Fail(FWorkFileLoc, QString(), error);
    return false;
  }
  // Each return further down runs this first, so the workbook does not stay open. A close error is
  // reported without going through Fail, as the result is already settled by then.
  const auto close = [this, excel] {
    QString closeError;
    excel->CloseWorkBook(FWorkBook, closeError);
    if (!closeError.isEmpty())
      FInformer->NotifyFailed(FWorkFileLoc, QStringLiteral("Unable to close workbook"), closeError);
  };
  try {
    WriteReportFile(AItemID);
  } catch (const std::exception&) {
    Fail(FWorkFileLoc, QString(), QStringLiteral("Unable to write to report file."));
    close();
    return false;
  }
  // WriteReportFile can also fail without an exception, by marking the task. The workbook is then
  // closed unsaved.
  if (TaskFaulty()) {
    close();
    return false;
  }
  bool saved = false;
  if (workbook) {
    // The first sheet is the one shown on opening.
    saved = SaveWorkbookFile(error);
  } else {
    saved = SaveTextFile(error);
  }
  if (!saved) {
    Fail(FWorkFileLoc, error, QStringLiteral("Unable to save report file."));
    close();
    return false;
  }
  FInformer->NotifyDone(FWorkFileLoc, QString());
  // At most one of the two notes is given. The second needs an old-format file that existed before
  // the save, since a newly made one had no formulas or formats to lose.
  if (workbook && FWorkBook && FWorkBook->ConvertedByEngine())
    FInformer->NotifyFree(FWorkFileLoc,
                          QStringLiteral("The spreadsheet engine converted the XLS report file, so "
                                         "that its formulas and formats are kept."));
  else if (workbook && existed &&
           TWorkbook::VersionOfFile(FWorkFileLoc) == TWorkbookVersion::Excel97)
    FInformer->NotifyFree(FWorkFileLoc,
                          QStringLiteral("No spreadsheet engine: the XLS report file keeps its "
                                         "values, but not its formulas and formats."));
  // Runs after the save, so the file on disk is complete whether or not the recalculation works.
  if (SlotOn(Interactive) && workbook && FWorkBook) {
    // Without fresh results nothing is read back: the template's stored values would enter
    // the data items.
    if (excel->Calculate(*FWorkBook, error))
      ReadReportFile(AItemID);
    else
      FInformer->NotifyFailed(FWorkFileLoc, error,
                              QStringLiteral("Unable to recalculate report file."));
  }
  close();
  return true;
}

bool TReportAgent::SaveWorkbookFile(QString& AError) {
  return FWorkBook && FWorkBook->SaveAs(FWorkFileLoc, AError);
}

// Another user's record is recognized only when both the definition and the current user are known
// and their IDs differ; in all other cases the report counts as the user's own.
bool TReportAgent::ForeignRecord() const {
  const IUserAgent* user = Services().UserAgent;
  return FDefinition && user && FDefinition->UserID() != user->GetUserID();
}

bool TReportAgent::FolderPermitted(const QString& AFolder) {
  // A record of another user travels through the shared database: its saved "Folder" must not
  // choose where this user's files are written.
  if (!ForeignRecord()) return true;
  const TReportManager* manager = TReportManager::Instance();
  // Links are resolved on both sides before comparing. If "/p/reports/out" is a link to "/x", the
  // folder is judged as "/x" and is not under "/p/reports".
  const QString folder = ResolvedPath(AFolder);
  for (const QString& root :
       {ActiveReportFolder(), manager ? manager->GetLibraryFolder() : QString()})
    if (!root.isEmpty() && !AFolder.isEmpty() && IsPathUnderRoot(ResolvedPath(root), folder))
      return true;
  Fail(AFolder, QString(),
       QStringLiteral("The report of another user may write only into the report folders."));
  return false;
}

// The folder check comes before mkpath, so a refused folder is not created either. Unlike
// Response_WriteReport, which expects the folder to be there, this creates a missing one.
void TReportAgent::Run() {
  const QString folder = SlotByName(Folder)->Value();
  if (!InputsPresent() || !FolderPermitted(folder)) return;
  if (!QFileInfo(folder).isDir()) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      Fail(folder, QString(), QStringLiteral("Unable to create report folder."));
      return;
    }
    FInformer->NotifyFree(folder, QStringLiteral("Report folder created."));
  }
  if (!EnsureExcel()) return;
  // With spooling, WriteReport runs once per checked item and FSpoolingFiles is on for that time.
  // Otherwise a single call with an empty ID writes the whole report to the path in "File".
  if (CanExportItemReport()) {
    FSpoolingFiles = true;
    const TSlot* items = SlotByName(Items);
    const QStringList ids = items ? ValueTextToEntries(items->Value()) : QStringList();
    Progress().Init(int(ids.size()), QStringLiteral("Spooling report files"));
    for (const QString& id : ids) {
      // WriteReport gives up when the task is already faulty, so the mark of the previous item is
      // cleared; otherwise one failed item would stop the rest.
      SetTaskFaulty(false);
      const TRecord* record = ReportAgentRecordByID(QStringLiteral("DataItem"), id);
      // The caption is shown as progress, or the bare ID when the item no longer has a record. A
      // break by the user ends the loop before this item is written.
      if (Progress().IncCheckBreakByUser(record ? record->Caption() : id)) break;
      WriteReport(id);
    }
    Progress().Stop();
    FSpoolingFiles = false;
  } else {
    FSpoolingFiles = false;
    WriteReport(QString());
  }
}

// Writes a single report on request: Text1 is the item's ID, empty for the whole report, and
// Option1 equal to 1 asks for the file to be shown afterwards. Only a workbook that was written
// and exists is opened.
void TReportAgent::Response_WriteReport(TAgentMessage& AMessage) {
  const QString folder = SlotByName(Folder)->Value();
  if (!InputsPresent() || !FolderPermitted(folder)) return;
  if (!QFileInfo(folder).isDir()) {
    Fail(folder, QString(), QStringLiteral("Report folder not found."));
    return;
  }
  if (!EnsureExcel()) return;
  FSpoolingFiles = false;
  const bool written = WriteReport(AMessage.Text1);
  if (written && AMessage.Option1 == 1 && IsWorkbookType() && QFileInfo::exists(FWorkFileLoc))
    ShowReportFile(FWorkFileLoc);
}

// The application's own viewer has precedence; without one the file goes to the program the
// desktop has for its type.
void TReportAgent::ShowReportFile(const QString& AFileName) {
  if (Services().SpreadsheetViewer) {
    ShowExcelRange(AFileName, QString(), QString());
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName)))
    FInformer->NotifyFailed(AFileName, QStringLiteral("Unable to open the report file."));
}

// ---- cells ----

void TReportAgent::WriteCellValue(TWorksheet* ASheet, int ACol, bool AScaled,
                                  const TSeriesCell& ACell, int ARow) {
  // Without a sheet or a cell nothing is written, so what a template holds at that place stays.
  if (!ASheet || !ACell) return;
  // An invalid cell still has a text, which is written in place of a number.
  if (ACell.Invalid()) {
    ASheet->SetText(ACol, ARow, ACell.TextValue());
    return;
  }
  const double value = AScaled ? ACell.ScaledValue() : ACell.Value();
  // NaN and infinity cannot stand in a number cell, so they are written as the text "NA".
  if (std::isfinite(value))
    ASheet->SetNumber(ACol, ARow, value);
  else
    ASheet->SetText(ACol, ARow, QStringLiteral("NA"));
}

void TReportAgent::WriteCellText(TWorksheet* ASheet, int ACol, const QString& AText, int ARow) {
  // Always a text cell: a text that starts with "=" never becomes a formula.
  if (ASheet) ASheet->SetText(ACol, ARow, AText);
}

void TReportAgent::ReadCellValue(const TWorksheet* ASheet, int ACol, bool AScaled,
                                 TSeriesCell ACell, int ARow) {
  // The counterpart of WriteCellValue for reading results back. AScaled has to be the same as at
  // writing, or the value comes back at the wrong scale.
  if (!ASheet || !ACell) return;
  double value = 0;
  bool ok = false;
  switch (ASheet->CellKind(ACol, ARow)) {
  case TWorkbookCellKind::Number:
    ok = ASheet->AsFloat(ACol, ARow, value);
    break;
  case TWorkbookCellKind::Text: {
    // A number typed as text is accepted with "." as decimal sign, whatever "Decimal Separator"
    // says: that setting is for text files.
    const QString text = ASheet->AsText(ACol, ARow).trimmed();
    ok = !text.isEmpty() && TryTextToFloat(text, QLatin1Char('.'), value);
    break;
  }
  default:
    break;
  }
  // Empty cells, other cell kinds, unreadable text and non-finite numbers make the series cell
  // invalid, so an old value does not pass for a result.
  if (!ok || !std::isfinite(value)) {
    ACell.Invalidate();
    return;
  }
  if (AScaled)
    ACell.SetScaledValue(value);
  else
    ACell.SetValue(value);
}

// ---- sheet names ----

void TReportAgent::ReadSheetNames() {
  // Refills the choices of "Default Sheet" from the template, or from the report file when no
  // template is used. The choice is carried over by name, because a sheet can have another
  // position in the new file.
  TSlot* sheet = SlotByName(DefaultSheet);
  // The slot holds the sheet's name.
  const QString keptName =
      sheet ? (Building() ? sheet->RegistryValue() : sheet->Value()) : QString();
  // The chosen name has to be read before this, since the slot's value list is this same list.
  FSheetNames->Clear();
  const QString file =
      SlotOn(UseTemplate) ? SlotByName(TemplateFile)->Value() : SlotByName(File)->Value();
  if (IsWorkbookType() && QFileInfo(file).isFile()) {
    QString error;
    FExcel->SetFilename(file);
    if (FExcel->Read(&error)) {
      for (const QString& name : FExcel->SheetNames())
        FSheetNames->Add(name);
    } else {
      FInformer->NotifyFailed(file, QStringLiteral("Unable to read file."));
    }
    // Only the names are kept.
    FExcel->ClearSheets();
  }
  // Reached with an empty list for text reports, for a file that does not exist yet and after a
  // failed read; the slot needs at least one choice.
  if (FSheetNames->Count() == 0)
    for (int i = 1; i <= 3; ++i)
      FSheetNames->Add(QStringLiteral("Sheet%1").arg(i));
  if (!sheet) return;
  // If "Data" was chosen and the file now has "Cover", "Notes", "Data", the index is 2. A name
  // that is gone gives -1, which the max below turns into 0, the first sheet.
  const qsizetype index = keptName.isEmpty() ? -1 : FSheetNames->IndexOf(keptName);
  sheet->ChangeValueList(FSheetNames.get(), int(std::max<qsizetype>(index, 0)), true);
  UpdateGUISlot(sheet->Index(), true);
}

void TReportAgent::Refresh() {
  ReadSheetNames();
}

// ---- slots ----

void TReportAgent::UpdateFileType() {
  // A workbook can take several frequencies, so the slot is a check list there; a text file takes
  // one, so it is a select list. Going from workbook to text, "1,3" keeps only "1"; an empty
  // choice becomes "0" either way. The type is changed only when it differs, so calling this again
  // keeps the choice.
  TSlot* frequency = SlotByName(DefaultFrequency);
  if (!frequency) return;
  TRecordList* records = MetadataRecords(QStringLiteral("Frequency"));
  const QStringList values = ValueTextToEntries(frequency->Value());
  if (IsExcelFileType()) {
    if (frequency->DataType() != sviSlotDataType_CheckList)
      frequency->ChangeDataType(
          sviSlotDataType_CheckList,
          values.isEmpty() ? QStringLiteral("0") : values.join(QLatin1Char(',')), records);
  } else if (frequency->DataType() != sviSlotDataType_SelectList) {
    frequency->ChangeDataType(sviSlotDataType_SelectList,
                              values.isEmpty() ? QStringLiteral("0") : values.first(), records);
  }
  UpdateGUISlot(frequency->Index(), true);
}

// Carries a change on to the slots that depend on it. Setting a slot runs this method again for
// that slot, so a new authority goes on to the template's folder name, its folder, its file and at
// last the file type.
void TReportAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  // Skipping equal values is what ends the chain: "File Name" sets "File", which sets "File Name"
  // to the value it already has.
  const auto set = [this](const QString& AName, const QString& AValue) {
    if (TSlot* slot = SlotByName(AName); slot && slot->Value() != AValue) slot->SetValue(AValue);
  };
  if (name == QLatin1String("AuthorityID") || name == QLatin1String("DefCode")) {
    set(TemplateFolderName, DefaultTemplateFolderName());
  } else if (name == TemplateFolderName) {
    set(TemplateFolder, ComposeTemplateFolder());
  } else if (name == TemplateFolder || name == TemplateFileName) {
    set(TemplateFile, ComposeTemplateFile());
  }
  // While a template is in use it decides the file type: mid(1) turns ".xlsx" into "xlsx", which
  // is compared with the type codes without regard to case. A template without an extension leaves
  // the type alone.
  if ((name == TemplateFile || name == UseTemplate) && SlotOn(UseTemplate)) {
    const QString extension = ExtensionOf(SlotByName(TemplateFile)->Value()).mid(1);
    if (const TRecordList* types = MetadataRecords(QStringLiteral("DataFileType")))
      for (qsizetype i = 0; i < types->Count(); ++i)
        if (const TRecord* type = types->Records(i);
            type && !extension.isEmpty() &&
            type->DefCode().compare(extension, Qt::CaseInsensitive) == 0)
          set(FileType, type->ID());
    Refresh();
  }
  // Acts when the option is switched on or one of its inputs changes. Switching it off leaves the
  // last composed value as a start for editing by hand.
  if ((name == AutoLocation && ASlot->VBoolean()) ||
      (name == SubFolderName && SlotOn(AutoLocation))) {
    set(Folder, ComposeAutoFolder());
  } else if ((name == AutoNaming && ASlot->VBoolean()) ||
             ((name == AutoNameLabel || name == AutoNameProjectCode) && SlotOn(AutoNaming))) {
    set(FileName, ComposeAutoFileName());
  } else if (name == SingleFile) {
    if (TSlot* fileName = SlotByName(FileName)) {
      fileName->SetCaption(ASlot->VBoolean() ? QStringLiteral("File Namebase") : FileName);
      UpdateGUISlotCaption(fileName->Index());
    }
  } else if (name == File) {
    // A new full path is taken apart into type, name and folder. The parts are set quietly,
    // because the logic of each would compose "File" again while the others still hold old values.
    const QString file = ASlot->Value();
    const QString extension = ExtensionOf(file).mid(1);
    if (const TRecordList* types = MetadataRecords(QStringLiteral("DataFileType")))
      for (qsizetype i = 0; i < types->Count(); ++i)
        if (const TRecord* type = types->Records(i);
            type && !extension.isEmpty() &&
            type->DefCode().compare(extension, Qt::CaseInsensitive) == 0) {
          SetQuietly(SlotByName(FileType), type->ID());
          // Called by hand, as the quiet setting above skips the branch that would do it for "File
          // Type".
          UpdateFileType();
        }
    SetQuietly(SlotByName(FileName), NameOfFile(file));
    SetQuietly(SlotByName(Folder), FolderOfFile(file));
    // With a template the sheet names come from the template, so a new report path does not affect
    // them.
    if (!SlotOn(UseTemplate)) Refresh();
  } else if (name == FileType) {
    // Swaps the extension in "File": "Report.csv" becomes "Report.xlsx" for a type with the code
    // "XLSX". Without a record "xls" is used.
    const TRecord* type = ASlot->VRecord();
    const QString extension = type ? type->DefCode().toLower() : QStringLiteral("xls");
    const QString file = SlotByName(File)->Value();
    set(File, WithoutExtension(file) + QLatin1Char('.') + extension);
    // Needed even when "File" already had the right extension, because nothing is set then and no
    // other branch runs.
    UpdateFileType();
  } else if (name == FileName) {
    set(File,
        FolderOfFile(SlotByName(File)->Value()) + QLatin1Char('/') + NameOfFile(ASlot->Value()));
  } else if (name == Folder) {
    // "File Name" rather than the name in "File": while the saved settings are applied, "File"
    // still holds the default name, which would overwrite the saved name and type.
    const TSlot* fileName = SlotByName(FileName);
    const QString name = fileName && fileName->NotEmpty() ? NameOfFile(fileName->Value())
                                                          : NameOfFile(SlotByName(File)->Value());
    set(File, WithoutTrailingSeparator(ASlot->Value()) + QLatin1Char('/') + name);
  } else if ((name == ReportSlot::TimeSpan && !Building()) || name == ReadTimeSpan) {
    // Choosing a named span copies its dates into the date slots, whose own branches below pass
    // them on to the time spans. While the agent is being built a "Time Span" value leaves the
    // start and end dates alone. An unknown span or a missing axis changes nothing.
    const TTimeAxis* axis = Services().TimeAxis;
    if (const TTimeSpan* span = axis ? axis->GetTimeSpan(ASlot->VIDInt()) : nullptr) {
      const bool read = name == ReadTimeSpan;
      SlotByName(read ? ReadStartDate : StartDate)->SetVDate(span->BegDate());
      SlotByName(read ? ReadEndDate : EndDate)->SetVDate(span->EndDate());
    }
  } else if (name == StartDate || name == EndDate) {
    // Both dates are read on each change. When a named span sets the start first, the span briefly
    // joins the new start with the old end until the end date follows.
    FWriteTimeSpan->SetSpan(SlotByName(StartDate)->VDate(), SlotByName(EndDate)->VDate());
  } else if (name == ReadStartDate || name == ReadEndDate) {
    FReadTimeSpan->SetSpan(SlotByName(ReadStartDate)->VDate(), SlotByName(ReadEndDate)->VDate());
  }
}

// Values the agent composes itself cannot be edited by hand. The name stays editable when "Auto
// Naming" is checked but disabled, the same test ProjectSettingsChanged makes before it overwrites
// the name.
bool TReportAgent::SlotGetEditable(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  if (name == Folder) return !SlotOn(AutoLocation);
  if (name == FileName) return !SlotOn(AutoNaming) || !SlotByName(AutoNaming)->Enabled();
  if (name == FileType) return !SlotOn(UseTemplate);
  // Columns are fixed only when "Show All" and "Symmetric" are both on, whereas the visible rows
  // can be edited only when both are off. With just one of them on, the user sets the columns and
  // not the rows.
  if (name == ChartColCount) return !(SlotOn(ChartShowAll) && SlotOn(ChartSymmetric));
  if (name == ChartVisibleRows) return !SlotOn(ChartShowAll) && !SlotOn(ChartSymmetric);
  return TAgent::SlotGetEditable(ASlot);
}

// The first matching rule decides, so the special cases stand before the base class's answer.
bool TReportAgent::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  const QString base = ASlot->NameBase();
  if (name == SubFolderName) return SlotOn(AutoLocation);
  if (name == AutoNameProjectCode || name == AutoNameLabel)
    return SlotOn(AutoNaming) && SlotOn(UseTemplate);
  if (name == Interactive || base == QLatin1String("Block Count")) return false;
  if (base == QLatin1String("Direction") || ASlot->Section() == HeaderReadTimeSpan)
    return SlotOn(Interactive);
  if (ASlot->Section() == HeaderSpooling || name == SingleFile || name == ChartFrequency)
    return SlotOn(Spooling);
  if (name == ReuseExistingFiles || name == TemplateFolderName || name == TemplateFolder ||
      name == TemplateFileName || name == TemplateFile || name == DateStamp || name == TimeStamp)
    return SlotOn(UseTemplate);
  if (name == File) return SlotOn(SingleFile);
  if (name == Delimiter || name == ReportSlot::DecimalSeparator) return FileTypeID() == 1;
  return TAgent::SlotGetEnabled(ASlot);
}

// A folder or name that is composed automatically is not saved, as it follows the active project
// and would be stale in another one.
bool TReportAgent::SlotGetSavable(TSlot* ASlot) {
  if (ASlot && (ASlot->Name() == Folder || ASlot->Name() == FileName) && !SlotGetEditable(ASlot))
    return false;
  return TAgent::SlotGetSavable(ASlot);
}

bool TReportAgent::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  // Only the folder has to exist, since the file itself may be made by the report. A bare name has
  // an empty folder and is not valid.
  if (ASlot && ASlot->Name() == File) return QFileInfo(FolderOfFile(AValue)).isDir();
  return TAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

// ---- messages ----

void TReportAgent::ProjectSettingsChanged() {
  if (SlotOn(AutoLocation))
    if (TSlot* folder = SlotByName(Folder)) folder->SetValue(ComposeAutoFolder());
  if (SlotOn(AutoNaming) && SlotByName(AutoNaming)->Enabled())
    if (TSlot* fileName = SlotByName(FileName)) fileName->SetValue(ComposeAutoFileName());
  MessageToGUI(msgProjectSettingsChanged);
}

void TReportAgent::Response_ActiveProjectChanged(TAgentMessage& AMessage) {
  TAgent::Response_ActiveProjectChanged(AMessage);
  ProjectSettingsChanged();
}

void TReportAgent::Response_ProjectSettingsChanged(TAgentMessage& AMessage) {
  const TProjectAgent* project = ActiveProject();
  // Settings of a project that is not the active one do not affect this report.
  if (!project || AMessage.Sender.data() != project) return;
  ProjectSettingsChanged();
}

void TReportAgent::Response_AgentListChanged(TAgentMessage& AMessage) {
  TAgent::Response_AgentListChanged(AMessage);
  const QObject* sender = AMessage.Sender.data();
  // Only the lists of data items and devices make the window refresh its slots; changes in other
  // agent lists are passed over.
  if (sender && (sender == TDataItemManager::Instance() || sender == TDeviceManager::Instance()))
    MessageToGUI(msgRefreshSlots);
}

void TReportAgent::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  TAgent::Response_LibraryFolderChanged(AMessage);
  // Reacts only to this agent's own manager and, of its folders, only to the report library.
  if (!FManager || AMessage.Sender.data() != FManager.data()) return;
  if (AMessage.Text1 != QLatin1String("Report Library")) return;
  // Set with slot logic on, so "Template File" is composed anew from the moved folder, and with a
  // template in use the sheet names are read again.
  if (TSlot* folder = SlotByName(TemplateFolder)) folder->SetValue(ComposeTemplateFolder());
}
