/*
 * Turns a provider's slots into a download address and an output path, obtains the file and passes
 * the result on. CreateSlots defines the fields, ApplyAllSlots rebuilds the derived ones, and
 * SlotValueChangedLogic keeps them in step: server parts and edition feed the URL; edition, base,
 * type and release feed the filename; filename and folder feed the output path. Task messages
 * arrive at the Response_ methods, which download or call the provider's Compile and then refresh
 * the resource. FCompiledFile carries the written path from that step to AssignToProject, so it is
 * cleared before a run.
 */
#include "data/providers/vqn_ProviderAgent.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Internet.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Text.h"
#include "core/system/vqn_Variables.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/vqn_LibraryAgents.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// These names are lookup keys: CreateSlots adds slots under them, and the change, enabling and
// validity logic compares slot names and sections with them. A renamed slot must therefore be
// renamed here and not in a literal elsewhere.
const QString HeaderRemoteLocation = QStringLiteral("Header Remote Location");
const QString HeaderTimeSpan = QStringLiteral("Header Time Span");
const QString HeaderContent = QStringLiteral("Header Content");
const QString HeaderComponents = QStringLiteral("Header Components");
const QString SlotURL = QStringLiteral("URL");
const QString SlotServer = QStringLiteral("Server");
const QString SlotServerDirectory = QStringLiteral("Server Directory");
const QString SlotServerFile = QStringLiteral("Server File");
const QString SlotResource = QStringLiteral("Resource");
const QString SlotFrequency = QStringLiteral("Frequency");
const QString SlotEdition = QStringLiteral("Edition");
const QString SlotReleaseDate = QStringLiteral("Release Date");
const QString SlotReleaseTime = QStringLiteral("Release Time");
const QString SlotRelease = QStringLiteral("Release");
const QString SlotActivity = QStringLiteral("Activity");
const QString SlotComponentFolder = QStringLiteral("Component Folder");
const QString SlotOrientation = QStringLiteral("Output Orientation");
const QString SlotFileType = QStringLiteral("Output File Type");
const QString SlotDelimiter = QStringLiteral("Output Delimiter");
const QString SlotDecimalSeparator = QStringLiteral("Output Decimal Separator");
const QString SlotQuoteChar = QStringLiteral("Output Quote Char");
const QString SlotOutputFolder = QStringLiteral("Output Folder");
const QString SlotFilenameBase = QStringLiteral("Output Filename Base");
const QString SlotFilename = QStringLiteral("Output Filename");
const QString SlotOutputFile = QStringLiteral("Output File");
const QString ProviderAgentSlotMerge = QStringLiteral("Metadata Merge");
const QString ProviderAgentSlotReplaceMerged = QStringLiteral("Metadata Replace Merged Fields");

// Empty when there is no system agent; CreateSlots then starts with an empty output folder.
QString DownloadFolder() {
  const TSystemAgent* system = TSystemAgent::Instance();
  return system ? system->DownloadFolder() : QString();
}

// The manager's own record list is preferred; the "Resource" metadata table stands in when there
// is no manager or it has no list.
TObject* ResourceDefinitions() {
  if (const TResourceManager* manager = TResourceManager::Instance())
    if (TRecordList* records = manager->DefRecords()) return records;
  return MetadataRecords(QStringLiteral("Resource"));
}

// The last part of a server file name with its dot ("data.tsv.gz" gives ".gz").
QString Extension(const QString& AFileName) {
  const QString name = QFileInfo(NormalizeSeparators(AFileName)).fileName();
  // The folders are stripped first, so a dot in a directory name is not taken for the start of the
  // extension. A name without a dot gives an empty text.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

const TAgentClass* TProviderAgent::StaticAgentClass() {
  // The function-local static registers the class once, on the first call; later calls return the
  // same pointer.
  static const TAgentClass* cls = RegisterAgentClass<TProviderAgent, TAgent>();
  return cls;
}

TProviderAgent::TProviderAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TProviderAgent::~TProviderAgent() = default;

// Looks up a server address in the "Servers" group of providers.conf. An empty key or a missing
// file gives ADefault unchanged; an entry that is present but empty gives an empty address, not
// the default.
QString TProviderAgent::ConfiguredServer(const QString& AKey, const QString& ADefault) {
  const QString file = TSystemAgent::DataFolder() + QStringLiteral("/providers.conf");
  if (AKey.isEmpty() || !QFileInfo(file).isFile()) return ADefault;
  QSettings settings(file, QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("Servers"));
  return settings.value(AKey, ADefault).toString().trimmed();
}

// ---- set-up ----

void TProviderAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  // Set after the base call, so these values replace whatever the base class chose.
  FIconIndex = 35;
  FCanRefresh = true;
}

void TProviderAgent::CreateObjects() {
  TAgent::CreateObjects();
  FHTTPDownload = std::make_unique<THTTPDownload>();
  // Called while a transfer runs: it shows the percentage and hands the user's wish to stop back
  // through ACancel. It captures this, which holds because the agent owns the download object.
  FHTTPDownload->OnProgress = [this](int APercent, qint64, qint64, bool& ACancel) {
    UpdateDownloadProgress(APercent);
    ACancel = Progress().CheckBreakByUser();
  };
  FTimeSpan = std::make_unique<TTimeSpan>(nullptr, 0, Services().TimeAxis);
  FURLParser = std::make_unique<TTextParser>();
  // These are the names Placeholder answers; a new placeholder needs an entry both here and there.
  for (const char* name : {"Year", "HalfYear", "Quarter", "Month"})
    FURLParser->Add(QString::fromLatin1(name));
  FURLParser->OnConvertPlaceholder = [this](const QString& AName) { return Placeholder(AName); };
}

void TProviderAgent::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  l->AddSlotHeader(HeaderRemoteLocation, QStringLiteral("Source"));
  // A fresh group number, one above the highest in use, ties the four address slots together in
  // the loop below. That loop uses the lookup result unchecked, so each name in it must have been
  // added before.
  const int remoteGroup = l->GroupHigh() + 1;
  // The address is composed from the other slots and rebuilt by ApplyAllSlots, so it need not be
  // stored.
  l->AddSlotText(SlotURL, SlotURL, QStringLiteral("http://"), true)->SetInitSavable(false);
  // The address comes from this installation's settings, never from a shared record.
  TSlot* server = l->AddSlotText(
      SlotServer, SlotServer,
      ConfiguredServer(Identity(), ConfiguredServer(ServerSettingKey(), DefaultServer())), false);
  // The nested lookup gives an order of precedence: the entry under the agent's Identity, then the
  // one under ServerSettingKey, then DefaultServer. RereadServer repeats the same chain, and the
  // two must stay alike.
  server->SetInitSavable(false);
  l->AddSlotText(SlotServerDirectory, QStringLiteral("Directory"), QString(), true);
  l->AddSlotText(SlotServerFile, QStringLiteral("File"), QString(), true);
  for (const QString& name : {SlotURL, SlotServer, SlotServerDirectory, SlotServerFile})
    l->GetSlotByName(name)->SetGroupIndex(remoteGroup);
  l->AddSlotHeader(QStringLiteral("Header Resource"), QStringLiteral("Resource"));
  l->AddSlotSelectListIndex(SlotResource, SlotResource, ResourceDefinitions(), -1, true);
  l->AddSlotHeader(QStringLiteral("Header Edition Release"), QStringLiteral("Edition and Release"));
  l->AddSlotSelectListID(SlotFrequency, SlotFrequency, MetadataRecords(QStringLiteral("Frequency")),
                         FrequencyQuarter, true);
  // Quarterly labels match the default frequency above; ApplyAllSlots swaps in the labels of the
  // frequency that was actually read.
  l->AddSlotSelectListIndex(SlotEdition, SlotEdition, ResourceTimeLabels(FrequencyQuarter), 0,
                            true);
  l->AddSlotDate(SlotReleaseDate, SlotReleaseDate, 0, true);
  l->AddSlotTime(SlotReleaseTime, SlotReleaseTime, 0, true);
  // Not entered directly: SlotValueChangedLogic joins it from the release date and the release
  // time.
  l->AddSlotDateTime(SlotRelease, SlotRelease, 0, false);
  l->AddSlotHeader(HeaderTimeSpan, QStringLiteral("Time Span"));
  l->AddSlotInteger(QStringLiteral("Start Year"), QStringLiteral("Start Year"), 1991, true);
  l->AddSlotInteger(QStringLiteral("End Year"), QStringLiteral("End Year"), YearOf(Now()), true);
  l->AddSlotHeader(HeaderContent, QStringLiteral("Content"));
  l->AddSlotCheckList(SlotActivity, SlotActivity, MetadataRecords(QStringLiteral("Activity")),
                      QString(), true);
  l->AddSlotCheckList(QStringLiteral("CSA Type"), QStringLiteral("CSA Type"),
                      MetadataRecords(QStringLiteral("CSAType")), QStringLiteral("0"), true);
  // Both check lists start with all entries ticked, since the default value is built from the
  // whole record table.
  for (const char* table : {"SeriesType", "DisplayType"}) {
    TRecordList* records = MetadataRecords(QLatin1String(table));
    const QString name = QLatin1String(table) == QLatin1String("SeriesType")
                             ? QStringLiteral("Series Type")
                             : QStringLiteral("Display Type");
    l->AddSlotCheckList(name, name, records, TSlot::CheckAllList(TSlot::ValueSourceToList(records)),
                        true);
  }
  l->AddSlotHeader(HeaderComponents, QStringLiteral("Components"));
  l->AddSlotFolder(SlotComponentFolder, QStringLiteral("Folder"), QString(), true);
  l->AddSlotHeader(QStringLiteral("Header Output"), QStringLiteral("Output"));
  l->AddSlotSelectListID(SlotOrientation, QStringLiteral("Orientation"),
                         MetadataRecords(QStringLiteral("Orientation")), 1, true);
  // A second group of its own for the file type and the three text-format characters.
  const int fileGroup = l->GroupHigh() + 1;
  l->AddSlotSelectList(SlotFileType, QStringLiteral("File Type"),
                       MetadataRecords(QStringLiteral("DataFileType")), QString(), true);
  // The delimiter, decimal separator and quote character are enabled only for the text file type,
  // see SlotGetEnabled.
  l->AddSlotText(SlotDelimiter, QStringLiteral("Delimiter"), QStringLiteral(","), true);
  l->AddSlotText(SlotDecimalSeparator, QStringLiteral("Decimal Separator"), QStringLiteral("."),
                 true);
  l->AddSlotText(SlotQuoteChar, QStringLiteral("Quote Character"), QStringLiteral("\""), true);
  for (const QString& name : {SlotFileType, SlotDelimiter, SlotDecimalSeparator, SlotQuoteChar})
    l->GetSlotByName(name)->SetGroupIndex(fileGroup);
  l->AddSlotFolder(SlotOutputFolder, QStringLiteral("Folder"), DownloadFolder(), true);
  l->AddSlotText(SlotFilenameBase, QStringLiteral("Filename Base"), QString(), true);
  l->AddSlotFileName(SlotFilename, QStringLiteral("Filename"), QString(), true);
  // The starting path is only a default; UpdateOutputFile builds the real one from folder and
  // filename, which is why it is not stored.
  l->AddSlotFile(SlotOutputFile, QStringLiteral("File"),
                 JoinUnderRoot(DownloadFolder(), QStringLiteral("download.xls")), false)
      ->SetInitSavable(false);
  // The period labels belong to the time agent: the edition must not show them once it is gone.
  ForgetTimeLabelsWithTimeAgent(this,
                                [](const TSlot* ASlot) { return ASlot->Name() == SlotEdition; });
}

void TProviderAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  // Wraps a member function in a lambda bound to this agent. A derived class that overrides
  // RegisterTaskEvents has to call this version to keep the tasks below.
  const auto add = [this](qint32 AMessageID, void (TProviderAgent::*AHandler)(TAgentMessage&)) {
    FTaskEvents->AddTask(
        AMessageID, [this, AHandler](TAgentMessage& AMessage) { (this->*AHandler)(AMessage); });
  };
  add(msgCompileResource, &TProviderAgent::Response_CompileResource);
  add(msgCompileAndAssign, &TProviderAgent::Response_CompileAndAssign);
  add(msgCompileAndLoad, &TProviderAgent::Response_CompileAndLoad);
  add(msgDepotDownload, &TProviderAgent::Response_DepotDownload);
  add(msgProviderResourceTask, &TProviderAgent::Response_ProviderResourceTask);
  add(msgResourceEditionChanged, &TProviderAgent::Response_ResourceEditionChanged);
}

// Rebuilds the derived slots once the base class has applied the values. The order matters: the
// edition comes before the URL, whose placeholders take their date from it, and the filename base
// comes before the filename.
void TProviderAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  // The edition offers the labels of the provider's frequency; a read value stays.
  if (TSlot* edition = Slot(SlotEdition)) {
    // The value is taken before the list is exchanged and put back afterwards with the change
    // logic off, so a stored edition survives the new list without setting off the updates that
    // follow an edit.
    const QString value = edition->Value();
    edition->ChangeValueList(ResourceTimeLabels(Frequency()), true);
    edition->LogicOff();
    edition->SetValue(value);
    edition->LogicOn();
  }
  UpdateURL();
  if (TSlot* url = Slot(SlotURL)) url->SnapInitValue();
  // A file named by its edition alone is no resource file; a provider has its base name from
  // the start.
  if (TSlot* base = Slot(SlotFilenameBase);
      base && base->Empty() && !DefaultFilenameBase().isEmpty()) {
    // No change logic is needed here, because UpdateOutputFilename below rebuilds name and path in
    // any case.
    base->LogicOff();
    base->SetValue(DefaultFilenameBase());
    base->LogicOn();
  }
  UpdateOutputFilename();
}

void TProviderAgent::DoFinalize() {
  TAgent::DoFinalize();
  // A chosen resource dictates frequency and folders, so it is brought in last, over the values
  // applied before.
  if (Slot(SlotResource) && Slot(SlotResource)->NotEmpty()) ResourceChanged();
}

// ---- properties ----

QString TProviderAgent::SlotText(const QString& AName) const {
  // A slot that does not exist reads as empty, so callers cannot tell a missing slot from an
  // unfilled one and need no null check.
  const TSlot* slot = Slot(AName);
  return slot ? slot->Value() : QString();
}

int TProviderAgent::Frequency() const {
  const TSlot* frequency = Slot(SlotFrequency);
  // Without the slot the answer is quarterly, the same default CreateSlots uses.
  return frequency ? frequency->VIDInt() : FrequencyQuarter;
}

QString TProviderAgent::URL() const {
  return SlotText(SlotURL);
}

TDateTime TProviderAgent::EditionDate() const {
  // An edition that yields the date 0 counts as having no date, see Placeholder.
  return TimeCodeToDate(SlotText(SlotEdition));
}

int TProviderAgent::OutputFileType() const {
  const TSlot* type = Slot(SlotFileType);
  // 0 means that no type has been chosen; ComposeOutputFileName then uses DefaultOutputExtension.
  return type && type->NotEmpty() ? type->VIDInt() : 0;
}

void TProviderAgent::ConfigureOutputTable(TCSVFile& ATable) const {
  // Only the first character of a slot counts, so "; " gives ";". An empty slot falls back to the
  // default: comma, point or double quote.
  const auto firstChar = [this](const QString& AName, QChar ADefault) {
    const QString text = SlotText(AName);
    return text.isEmpty() ? ADefault : text.front();
  };
  ATable.SetDelimiter(firstChar(SlotDelimiter, QLatin1Char(',')));
  ATable.SetDecimalSeparator(firstChar(SlotDecimalSeparator, QLatin1Char('.')));
  ATable.SetQuoteChar(firstChar(SlotQuoteChar, QLatin1Char('"')));
}

bool TProviderAgent::OutputDataInRows() const {
  const TSlot* orientation = Slot(SlotOrientation);
  // Orientation 1, the default from CreateSlots, means data in rows; any other value or a missing
  // slot gives false.
  return orientation && orientation->VIDInt() == 1;
}

// Null without a manager, without a chosen resource or when the manager finds no agent for the ID,
// so callers test the result.
TResourceAgent* TProviderAgent::ResourceAgent() const {
  const TResourceManager* manager = TResourceManager::Instance();
  const QString id = SlotText(SlotResource);
  return manager && !id.isEmpty() ? manager->GetResourceAgentByID(id) : nullptr;
}

bool TProviderAgent::ServesResource() const {
  const TSlot* resource = Slot(SlotResource);
  // Asks only for the record behind the slot; unlike ResourceAgent it does not need a resource
  // agent to be found.
  return resource && resource->VRecord() != nullptr;
}

QString TProviderAgent::ServerSettingKey() const {
  // Drops the first letter of the class name: "TIfoProvider" gives the key "IfoProvider".
  return ClassName().mid(1);
}

// Joins edition, base and release with "=" and adds the extension. Edition "1991-Q1", base "data",
// no release and a type with the code "CSV" give "1991-Q1=data.csv"; without an edition the name
// is "data.csv".
QString TProviderAgent::ComposeOutputFileName() const {
  QString name;
  const QString edition = SlotText(SlotEdition);
  if (!edition.isEmpty()) name = edition + QLatin1Char('=');
  // A provider that names no server file has no base of its own: its code, else its class's,
  // stands in, so that a file is never named by its edition alone ("1991-Q1=.csv").
  QString base = SlotText(SlotFilenameBase);
  if (base.isEmpty()) base = Code();
  if (base.isEmpty()) base = ClassCode();
  name += base;
  const TSlot* release = Slot(SlotRelease);
  // A release of 0 is left out of the name. A release time of 0 counts as not given, so the name
  // then carries the date alone.
  if (release && release->VDateTime() != 0) {
    const TSlot* time = Slot(SlotReleaseTime);
    name += QLatin1Char('=') + (time && time->VTime() != 0
                                    ? ALTFormatText().DateTimeToText(release->VDateTime())
                                    : ALTFormatText().DateToText(release->VDateTime()));
  }
  const TSlot* type = Slot(SlotFileType);
  const TRecord* record = type ? type->VRecord() : nullptr;
  // The default extension brings its own dot, while a type's code gets one here. A type value
  // without a record behind it adds no extension.
  if (!type || type->Empty())
    name += DefaultOutputExtension();
  else if (record)
    name += QLatin1Char('.') + record->DefCode().toLower();
  return name;
}

QString TProviderAgent::DefaultOutputExtension() const {
  return Extension(SlotText(SlotServerFile));
}

QString TProviderAgent::DefaultFilenameBase() const {
  const QString file = QFileInfo(NormalizeSeparators(SlotText(SlotServerFile))).fileName();
  // Cuts off exactly what Extension finds: "data.tsv.gz" leaves "data.tsv", so base and default
  // extension together give the server's file name again.
  return file.left(file.size() - Extension(file).size());
}

QString TProviderAgent::OutputFile() const {
  return SlotText(SlotOutputFile);
}

void TProviderAgent::MessageHandler(TAgentMessage& AMessage) {
  // Handling a message may destroy this agent. The QPointer turns null in that case, so it must be
  // tested before any member is used after the base call.
  const QPointer<TProviderAgent> self(this);
  TAgent::MessageHandler(AMessage);
  // Kept in the record, unsaved edits are unsaved items of the local database: the exit asks
  // about them as about every other record.
  if (self && TakesOverWindowEdits(AMessage) && FSlots->RegistryModified())
    Response_CleanRegistry(AMessage);
}

QString TProviderAgent::SlotToFolder(const QString& ASlotName) {
  // A bare output filename is resolved against the output folder; the other slots keep the base
  // class's folder.
  if (ASlotName == SlotFilename) {
    const TSlot* folder = Slot(SlotOutputFolder);
    return folder ? folder->VFolder() : QString();
  }
  return TAgent::SlotToFolder(ASlotName);
}

// Texts for the address placeholders, taken from the edition's date. A date in August 2012 gives
// Year "2012", HalfYear "2", Quarter "3" and Month "08". Without a date, or for an unknown name,
// the text is empty.
QString TProviderAgent::Placeholder(const QString& AName) const {
  const TDateTime date = EditionDate();
  if (date == 0) return {};
  const int month = MonthOf(date);
  if (AName == QLatin1String("Year")) return QString::number(YearOf(date));
  if (AName == QLatin1String("HalfYear")) return QString::number(month <= 6 ? 1 : 2);
  if (AName == QLatin1String("Quarter")) return QString::number(MonthToQuarter(month));
  if (AName == QLatin1String("Month"))
    return QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
  return {};
}

QString TProviderAgent::ComposeURL() {
  // The file name is one component of the address: a blank or "&" in it must not end it.
  const QString file = FURLParser->Convert(SlotText(SlotServerFile));
  // Placeholders are replaced before the encoding, so their values are encoded too: "a b.xls"
  // becomes "a%20b.xls" and a "/" in the file becomes "%2F". Server and directory stay unencoded
  // and are joined without a separator, so their texts must bring the slashes themselves.
  return FURLParser->Convert(SlotText(SlotServer) + SlotText(SlotServerDirectory)) +
         QString::fromLatin1(QUrl::toPercentEncoding(file));
}

// Returns the reason for refusing an address, or an empty text when it may be used. The server
// slot must hold an http or https address with a host, and the URL has to agree with it in scheme,
// host and port and carry no user information.
QString TProviderAgent::CheckURL(const QString& AURL) const {
  const QUrl server(SlotText(SlotServer));
  const QString scheme = server.scheme().toLower();
  if (server.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return QStringLiteral("No http or https server is configured for this provider.");
  const QUrl url(AURL);
  // QUrl reports port -1 when none is written, so an address that spells out the default port does
  // not match a server given without one.
  if (!url.isValid() || url.scheme().toLower() != scheme ||
      url.host().compare(server.host(), Qt::CaseInsensitive) != 0 || url.port() != server.port() ||
      !url.userInfo().isEmpty())
    return QStringLiteral("The address leaves the configured server ") + server.toDisplayString() +
           QLatin1Char('.');
  return {};
}

QString TProviderAgent::TemporaryDownloadFile() const {
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString file = SlotText(SlotServerFile);
  // Empty without a system agent or a server file; callers have to test for that before they
  // write.
  return system && !file.isEmpty() ? JoinUnderRoot(system->TemporaryFolder(), file) : QString();
}

// ---- the acquire steps ----

void TProviderAgent::UpdateDownloadProgress(int APosition) {
  Progress().Update(APosition);
}

bool TProviderAgent::Download() {
  const QString file = OutputFile();
  const QString url = URL();
  // The slot's text is checked at the moment of use, because it is this text, not a freshly
  // composed address, that goes into the request.
  if (const QString refusal = CheckURL(url); !refusal.isEmpty()) {
    FInformer->NotifyFailed(file, url, refusal);
    return false;
  }
  if (file.isEmpty()) {
    FInformer->NotifyFailed(SlotText(SlotFilename), QStringLiteral("Invalid output file."));
    return false;
  }
  Progress().Init(100, QStringLiteral("Downloading"));
  const bool ok = FHTTPDownload->DownloadToFile(url, file);
  // Ends the progress display before the result is looked at, so that a failed transfer closes it
  // as well.
  Progress().Stop();
  if (!ok) {
    FInformer->NotifyFailed(file, FHTTPDownload->Error());
    return false;
  }
  // Recorded only after a complete download; after a failure the path stays as the caller left it,
  // which is empty.
  SetCompiledFile(file);
  FInformer->NotifyDone(file, QString());
  return true;
}

void TProviderAgent::Acquire() {
  // Forgets the file of an earlier run, so that AssignToProject cannot pass on an outdated path.
  FCompiledFile.clear();
  if (HasRemoteLocation()) {
    // Has to come before Download: a changed server sets off the change logic, which recomposes
    // the URL that Download then reads.
    RereadServer();
    Download();
  } else {
    Compile();
  }
}

// Takes over a server entry that was edited in the settings file since the slots were created. The
// slot is set only when the address differs, so an unchanged one causes no update.
void TProviderAgent::RereadServer() {
  TSlot* server = Slot(SlotServer);
  if (!server) return;
  const QString configured =
      ConfiguredServer(Identity(), ConfiguredServer(ServerSettingKey(), DefaultServer()));
  if (configured != server->Value()) server->SetValue(configured);
}

void TProviderAgent::Response_ShowAgent(TAgentMessage& AMessage) {
  // Read before the base class shows the agent, so that the window opens with the current server.
  RereadServer();
  TAgent::Response_ShowAgent(AMessage);
}

void TProviderAgent::RefreshResource() {
  if (TResourceAgent* resource = ResourceAgent()) FMessenger->Send(msgRefresh, resource);
}

void TProviderAgent::AssignToProject() {
  const IProjectManager* projects = Services().ProjectManager;
  // The active project comes as an interface, while the messenger needs the object behind it. No
  // project manager or no active project gives null, and nothing is sent.
  auto* project = projects ? dynamic_cast<QObject*>(projects->ActiveProjectAgent()) : nullptr;
  if (!project) return;
  // The file the step wrote; a provider that converts may write another name than "Output File".
  const QString file = FCompiledFile.isEmpty() ? OutputFile() : FCompiledFile;
  FMessenger->Send(msgResourceFileCompiled, project, 0, 0, nullptr, SlotText(SlotResource), file);
}

void TProviderAgent::Response_CompileResource(TAgentMessage&) {
  Acquire();
  RefreshResource();
}

void TProviderAgent::Response_CompileAndAssign(TAgentMessage&) {
  Acquire();
  RefreshResource();
  AssignToProject();
}

// The order carries the data along: the file is written, the resource refreshed, the project told,
// and only then are the data items asked to import.
void TProviderAgent::Response_CompileAndLoad(TAgentMessage&) {
  Acquire();
  RefreshResource();
  AssignToProject();
  TResourceAgent* resource = ResourceAgent();
  // Only the import needs a live resource agent; the project has already been told by now.
  if (!resource) return;
  FMessenger->Send(msgSetManagedActive, resource, 1);
  // Composes the message with the resource's ID first, then picks its receivers by the
  // IsDataItemAgent test; the final Send without arguments delivers it.
  FMessenger->Compose(msgImportResourceData, -1, -1, nullptr, resource->ID());
  FMessenger->AddressAgentsWhere(&IsDataItemAgent, true);
  FMessenger->SetProgressText(QStringLiteral("Importing resource data"));
  FMessenger->Send();
}

// Downloads directly, without asking HasRemoteLocation as Acquire does, and leaves the project
// untouched.
void TProviderAgent::Response_DepotDownload(TAgentMessage&) {
  FCompiledFile.clear();
  RereadServer();
  Download();
  RefreshResource();
}

// The counterpart of the depot task: it compiles directly, even for a provider with a remote
// location, and does not assign the file to the project.
void TProviderAgent::Response_ProviderResourceTask(TAgentMessage&) {
  FCompiledFile.clear();
  Compile();
  RefreshResource();
}

void TProviderAgent::Response_ResourceEditionChanged(TAgentMessage& AMessage) {
  const TSlot* resource = Slot(SlotResource);
  // The message names the resource in Text1; a provider set to another resource, or to none,
  // ignores it.
  if (resource && resource->NotEmpty() && AMessage.Text1 == resource->Value()) ResourceChanged();
}

// ---- slot logic ----

void TProviderAgent::UpdateURL() {
  if (TSlot* url = Slot(SlotURL)) url->SetValue(ComposeURL());
}

void TProviderAgent::UpdateOutputFilename() {
  if (TSlot* name = Slot(SlotFilename)) name->SetValue(ComposeOutputFileName());
  // The change logic of the filename slot leads here as well; the direct call makes the path
  // follow even when setting the name triggers nothing.
  UpdateOutputFile();
}

void TProviderAgent::UpdateOutputFile() {
  TSlot* file = Slot(SlotOutputFile);
  const TSlot* folder = Slot(SlotOutputFolder);
  const QString name = SlotText(SlotFilename);
  if (!file || !folder) return;
  // The name comes from records and server names: one component, inside the output folder.
  file->SetValue(name.isEmpty() ? QString() : JoinUnderRoot(folder->VFolder(), name));
}

// Resource folder "R" and edition "1991-Q1" give "R/1991-Q1"; without an edition it is the
// resource folder itself. Without a resource the user's own folder stays.
void TProviderAgent::UpdateComponentFolder() {
  const TResourceAgent* resource = ResourceAgent();
  TSlot* components = Slot(SlotComponentFolder);
  if (!resource || !components) return;
  const QString edition = SlotText(SlotEdition);
  components->SetValue(edition.isEmpty() ? resource->Folder()
                                         : JoinUnderRoot(resource->Folder(), edition));
}

// Takes frequency and folders from the chosen resource. Without a resource agent only the output
// folder changes, back to the download folder.
void TProviderAgent::ResourceChanged() {
  TSlot* folder = Slot(SlotOutputFolder);
  if (const TResourceAgent* resource = ResourceAgent()) {
    // The frequency goes first, because it can change the edition through FrequencyChanged, and
    // the component folder below contains the edition.
    if (TSlot* frequency = Slot(SlotFrequency)) frequency->SetVIDInt(resource->Frequency());
    if (folder) folder->SetVFolder(resource->Folder());
    UpdateComponentFolder();
  } else if (folder) {
    folder->SetVFolder(DownloadFolder());
  }
}

void TProviderAgent::FrequencyChanged() {
  TSlot* edition = Slot(SlotEdition);
  TObject* labels = ResourceTimeLabels(Frequency());
  // An unchanged label list means the edition still fits and is kept. With a new list the old time
  // code would belong to another frequency, so the edition moves to the current period.
  if (!edition || edition->ValueList() == TSlot::ValueSourceToList(labels)) return;
  edition->ChangeValueList(labels, DateToTimeCode(Frequency(), true, Now()), false);
}

// Passes a change on to the slots that depend on it. Setting one of those comes back here under
// its own name, so chains such as server file, filename base, filename, output file run step by
// step. The tests are separate ifs because one slot can have several effects: an edition changes
// the URL, the component folder and the filename.
void TProviderAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotServerFile) {
    const QString file = QFileInfo(NormalizeSeparators(ASlot->Value())).fileName();
    // Only an empty base is filled from the server file, so a base the user has typed is kept.
    if (TSlot* base = Slot(SlotFilenameBase); base && base->Empty())
      base->SetValue(file.left(file.size() - Extension(file).size()));
    // The type follows the server file's extension only while the slot is disabled, that is, while
    // the user cannot choose it.
    if (TSlot* type = Slot(SlotFileType); type && type->Disabled())
      type->SetValue(FileTypeIDOfFile(file));
  }
  if (name == SlotServer || name == SlotServerDirectory || name == SlotServerFile ||
      name == SlotEdition)
    UpdateURL();
  if (name == SlotFrequency) FrequencyChanged();
  if (name == SlotEdition) UpdateComponentFolder();
  // Either part rebuilds the whole release, and the release slot's own change then renews the
  // filename.
  if (name == SlotReleaseDate || name == SlotReleaseTime) {
    const TSlot* date = Slot(SlotReleaseDate);
    const TSlot* time = Slot(SlotReleaseTime);
    if (TSlot* release = Slot(SlotRelease); release && date && time)
      release->SetVDateTime(DateOf(date->VDate()) + TimeOf(time->VTime()));
  }
  if (name == SlotEdition || name == SlotFilenameBase || name == SlotFileType ||
      name == SlotRelease)
    UpdateOutputFilename();
  if (name == SlotFilename || name == SlotOutputFolder) UpdateOutputFile();
  if (name == SlotResource) ResourceChanged();
}

bool TProviderAgent::SlotGetEditable(TSlot* ASlot) {
  if (!TAgent::SlotGetEditable(ASlot)) return false;
  const QString name = ASlot->Name();
  // With a resource chosen, these three are set by ResourceChanged, and an edit would be
  // overwritten; they are open only while no resource is selected.
  if (name == SlotFrequency || name == SlotOutputFolder || name == SlotComponentFolder) {
    const TSlot* resource = Slot(SlotResource);
    return !resource || resource->Empty();
  }
  return true;
}

bool TProviderAgent::SlotGetSavable(TSlot* ASlot) {
  if (!TAgent::SlotGetSavable(ASlot)) return false;
  // Folders that come from a resource are not stored, since DoFinalize fetches them again; the
  // user's own folders are.
  if (ASlot->Name() == SlotOutputFolder || ASlot->Name() == SlotComponentFolder)
    return SlotGetEditable(ASlot);
  return true;
}

// Enabling goes by section first and by slot name second. The content section returns early only
// on a refusal, so that a slot in it, such as the activity, still reaches its own test below.
bool TProviderAgent::SlotGetEnabled(TSlot* ASlot) {
  if (!TAgent::SlotGetEnabled(ASlot)) return false;
  const QString name = ASlot->Name();
  const QString section = ASlot->Section();
  if (section == HeaderRemoteLocation) return HasRemoteLocation();
  if (section == HeaderTimeSpan) return HasTimeSpan();
  if (section == HeaderContent && !HasContent()) return false;
  if (section == HeaderComponents) return HasComponents();
  if (name == SlotActivity) return UsesActivity();
  if (name == SlotFileType) return UsesOutputFileType();
  if (name == SlotOrientation) return UsesOutputOrientation();
  if (name == SlotDelimiter || name == SlotDecimalSeparator || name == SlotQuoteChar)
    return OutputFileType() == ResourceFileTypeText;
  // Replacing merged fields makes sense only while merging is itself enabled and switched on;
  // without a merge slot the answer is false.
  if (name == ProviderAgentSlotReplaceMerged) {
    TSlot* merge = Slot(ProviderAgentSlotMerge);
    return merge && merge->Enabled() && merge->VBoolean();
  }
  return true;
}

bool TProviderAgent::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  if (!ASlot) return false;
  // The output file is yet to be written: its folder is what must exist.
  if (ASlot->Name() == SlotOutputFile)
    return !AValue.isEmpty() &&
           QFileInfo(QFileInfo(NormalizeSeparators(AValue)).absolutePath()).isDir();
  // A provider without components does not use this folder, so a missing one must not make the
  // slot invalid.
  if (ASlot->Name() == SlotComponentFolder && !HasComponents()) return true;
  return TAgent::SlotGetValid(ASlot, AValue, AValueObject);
}
