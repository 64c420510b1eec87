/*
 * Keeps the program's configuration as a list of named settings and turns changes to them into
 * action. Settings start from defaults derived from the data folder, are overlaid by the lines of
 * "pemla.ini", and on a change first refresh cached values and then move files, message other
 * agents and save. A setting counts as saved only after the file was written, so a failed write is
 * tried again later. Lines that cannot be read are carried along unchanged until the user changes
 * their setting. Creating the agent also checks and makes the configured folders, and finalizing
 * it ties in the language records and the menus, which need the other agents' data. The agent
 * further removes leftover temporary files and writes a zip backup of tables and settings.
 */
#include "storage/vqn_SystemAgent.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QStandardPaths>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/agents/vqn_AdminManager.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/all_XMLParser.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_System.h"
#include "core/system/all_Text.h"
#include "core/system/all_ZipLibraries.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Variables.h"
#include "gui/grids/vqn_GUICellEditors.h"
#include "storage/vqn_LocalProxyManager.h"

namespace {

// These texts are keys: CreateSlots registers the settings under them, SlotByName looks them up,
// and a stored line names its setting by the same text. Changing one means that lines stored under
// the former text no longer find their setting.
const QString SlotUserDataFolder = QStringLiteral("User Data Folder");
const QString SlotLibraryFolder = QStringLiteral("Library Folder");
const QString SlotProjectLibrary = QStringLiteral("Project Library");
const QString SlotResourceLibrary = QStringLiteral("Resource Library");
const QString SlotReportLibrary = QStringLiteral("Report Library");
const QString SlotModelLibrary = QStringLiteral("Model Library");
const QString SlotRepositoryFolder = QStringLiteral("Repository Folder");
const QString SlotUserMetadataFolder = QStringLiteral("User Metadata Folder");
const QString SlotUserMetadataXMLFolder = QStringLiteral("User Metadata XML Folder");
const QString SlotUserMetadataBackupFolder = QStringLiteral("User Metadata Backup Folder");
const QString SlotIniFolder = QStringLiteral("Ini Folder");
const QString SlotDownloadFolder = QStringLiteral("Download Folder");
const QString SlotSystemMetadataFolder = QStringLiteral("System Metadata Folder");
const QString SlotSystemMetadataXMLFolder = QStringLiteral("System Metadata XML Folder");
const QString SlotSystemMetadataBackupFolder = QStringLiteral("System Metadata Backup Folder");
const QString SlotTemporaryFolder = QStringLiteral("Temporary Folder");
const QString SlotUseProxyServer = QStringLiteral("Use Proxy Server");
const QString SlotProxyHost = QStringLiteral("Proxy Host");
const QString SlotProxyPort = QStringLiteral("Proxy Port");
const QString SlotRemoteConnected = QStringLiteral("RemoteConnected");
const QString SlotMaxIntegerDigits = QStringLiteral("GUI MaxInteger Digits");
const QString SlotFixDecimalDigits = QStringLiteral("GUI Fix Decimal Digits");
const QString SlotGUIDecimalSeparator = QStringLiteral("GUI Decimal Separator");
const QString SlotFontName = QStringLiteral("Font Name");
const QString SlotFontSize = QStringLiteral("Font Size");
const QString SlotLanguage = QStringLiteral("Language");
const QString SlotLanguageCode = QStringLiteral("Language Code");
const QString SlotAutoSaveUserInterface = QStringLiteral("Auto Save User Interface");
const QString SlotDelimiter = QStringLiteral("Delimiter");
const QString SlotDecimalSeparator = QStringLiteral("Decimal Separator");

// Names of the section headers. IsSection tests settings against them, and by that decides who may
// edit a setting, whether it waits for confirmation, and which windows hear of a change.
const QString HeaderUserData = QStringLiteral("Header User Data");
const QString HeaderLibraries = QStringLiteral("Header Libraries");
const QString HeaderRepositories = QStringLiteral("Header Repositories");
const QString HeaderSystemFolders = QStringLiteral("Header System Folders");
const QString HeaderDevelopment = QStringLiteral("Header Development");
const QString HeaderGUINumberFormat = QStringLiteral("Header GUI Number Format");
const QString HeaderFont = QStringLiteral("Header Font");

// The settings "Save User Interface" writes; on exit only while Auto Save User Interface is on.
const QStringList& InterfaceSlots() {
  static const QStringList names = {SlotLanguage, SlotLanguageCode, SlotFontName, SlotFontSize};
  return names;
}

const QString RemoteHostDefault = QStringLiteral("https://www.pemla.org");
const QString ProjectFileType = QStringLiteral("PEMLA Project File");

QString Sub(const QString& AFolder, const QString& AName) {
  return RemoveTrailingBackslash(AFolder) + QLatin1Char('/') + AName;
}

// AFolder is ABase or lies below it (both clean and absolute).
bool IsInsideFolder(const QString& AFolder, const QString& ABase) {
  // The slash added to ABase keeps siblings apart: "/d/pemla2" starts with "/d/pemla" but does not
  // lie below it.
  return AFolder == ABase || AFolder.startsWith(ABase + QLatin1Char('/'));
}

// Brings a path into the form IsInsideFolder compares, with doubled separators and ".." resolved:
// "/a//b/../c" becomes "/a/c".
QString CleanFolder(const QString& AFolder) {
  return QDir::cleanPath(NormalizeSeparators(AFolder));
}

// The registry line with another value entry.
QString WithStoredValue(const QString& ALine, const QString& AValue) {
  // The line is cut where its value begins, under either of two tags, and a new value entry is put
  // there. Whatever followed the old value is dropped, so the value has to be the last entry of a
  // line. With neither tag found, the -1 is raised to 0, since left(-1) would return the whole
  // line.
  qsizetype start = ALine.indexOf(TXMLParser::StartTag(QStringLiteral("sv")));
  if (start < 0) start = ALine.indexOf(TXMLParser::StartTag(QStringLiteral("sve")));
  return ALine.left(std::max<qsizetype>(start, 0)) + TXMLSlotList::ValueEntry(AValue);
}

// The converted bytes are a temporary that lives until the call ends, so the pointer passed to
// fprintf stays valid for as long as it is used.
void PrintToStderr(const QString& AText) {
  std::fprintf(stderr, "PEMLA: %s\n", AText.toLocal8Bit().constData());
}

// Null while there is no store directory or no "Language" store in it; callers have to allow for
// that.
TRecordList* LanguageRecords() {
  IStoreDirectory* stores = Services().Stores;
  IRecordStore* store = stores ? stores->LocalStore(QStringLiteral("Language")) : nullptr;
  return store ? store->Records() : nullptr;
}

// Without a user agent nobody counts as administrator, so the settings guarded by this stay
// locked.
bool IsSysAdmin() {
  const IUserAgent* user = Services().UserAgent;
  return user && user->GetIsSysAdmin();
}

// Closes or discards the archive however the backup ends.
struct TZipDiscard {
  // Drops the pending changes and frees the archive without writing. After a successful zip_close
  // the pointer must be released first, as BackupApplication does, because the archive is freed by
  // then.
  void operator()(zip_t* AZip) const { zip_discard(AZip); }
};

} // namespace

// The static local makes the registration happen once, at the first call; later calls return the
// same class object.
const TAgentClass* TSystemAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TSystemAgent, TAgent>();
  return cls;
}

TSystemAgent::TSystemAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TSystemAgent::~TSystemAgent() {
  // Another agent may have taken this place in the meantime; its entry is then left alone.
  if (Services().SystemAgent == this) Services().SystemAgent = nullptr;
  // Slots pointing into the lists go before the lists.
  for (const QString& name :
       {SlotMaxIntegerDigits, SlotFixDecimalDigits, SlotFontName, SlotLanguage})
    if (TSlot* slot = SlotByName(name)) slot->ChangeValueList(static_cast<TObject*>(nullptr), true);
  FGUIComponentsLanguage.reset();
  FGUIComponentsIntegerDigits.reset();
  FGUIComponentsDecimalDigits.reset();
  FGUIComponentsDecimalSeparator.reset();
}

// The returned agent may be one whose start was declined: FStartDeclined is then set and
// CreateFolders has not run. The caller has to look at that flag before going on.
TSystemAgent* TSystemAgent::Create(TAgentList* AOwner) {
  auto* agent = MakeAgent<TSystemAgent>({.Owner = AOwner});
  // InitializeProperties set "EN"; the setting may hold another code by now, and Finalize uses the
  // cached one to find the language record when the stored language itself is not in the list.
  if (const TSlot* code = agent->SlotByName(SlotLanguageCode)) agent->FLanguageCode = code->Value();
  if (!agent->ConfirmMissingFolders()) {
    agent->FStartDeclined = true;
    return agent;
  }
  // False tells that at least one folder could not be made; the agent is returned and usable all
  // the same.
  agent->FFoldersReady = agent->CreateFolders();
  return agent;
}

// Null when no system agent is registered or the registered one is of another class.
TSystemAgent* TSystemAgent::Instance() {
  return dynamic_cast<TSystemAgent*>(Services().SystemAgent);
}

// The first source that applies decides: the PEMLA_HOME variable, then the program folder if it
// holds the portable marker, then the user's data directory. With neither of the first two and a
// home of "/home/u", the result is "/home/u/.local/share/pemla".
QString TSystemAgent::DataFolderFor(const QString& AProgramFolder) {
  // A relative value is taken from the current directory and made absolute here, so a later change
  // of that directory does not move the data.
  const QString home = qEnvironmentVariable("PEMLA_HOME");
  if (!home.isEmpty())
    return RemoveTrailingBackslash(QDir::cleanPath(QFileInfo(home).absoluteFilePath()));
  // Only a portable installation keeps its data beside the program: a build folder or an
  // installed program folder is no place for user data.
  if (!AProgramFolder.isEmpty() &&
      QFileInfo(QDir(AProgramFolder).filePath(PortableMarker())).isFile())
    return RemoveTrailingBackslash(AProgramFolder);
  // An unset or relative XDG_DATA_HOME is ignored in favour of the usual folder below the home
  // directory.
  QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (xdg.isEmpty() || !QDir::isAbsolutePath(xdg))
    xdg = QDir::homePath() + QStringLiteral("/.local/share");
  return RemoveTrailingBackslash(QDir::cleanPath(xdg)) + QStringLiteral("/pemla");
}

// Qt can tell the program's directory only once an application object exists; before that the
// current directory stands in.
QString TSystemAgent::ApplicationFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

QString TSystemAgent::TimeStampBackupFileName(const QString& AFileName) {
  return ALTFormatText().DateTimeToText(Now()) + QLatin1Char(' ') + AFileName;
}

// An unknown setting gives an empty string, the same as a setting without a value.
QString TSystemAgent::FolderOf(const QString& ASlotName) const {
  const TSlot* slot = SlotByName(ASlotName);
  return slot ? RemoveTrailingBackslash(slot->Value()) : QString();
}

// Deletes the temporary files that interrupted writes left behind and returns the paths really
// deleted. A file goes only if its name has the form of such a temporary and the file it was meant
// to become fits the place it lies in.
QStringList TSystemAgent::RemoveStaleTemporaries() const {
  // The stamps lie beside the folder of the user tables: ".../Metadata/userXML" gives
  // ".../Metadata/RemoteStamps". An empty table folder leaves this empty as well, and the loop
  // then skips the place.
  const QString stamps =
      FUserMetadataXMLFolder.isEmpty()
          ? QString()
          : QFileInfo(FUserMetadataXMLFolder).absolutePath() + QStringLiteral("/RemoteStamps");
  // Each folder with the ending of its targets' names (the whole name for "pemla.ini") and the
  // levels of sub-folders to look into: a project lies in a folder of its library
  // ("My Projects") or in an edition's folder of its group's folder.
  const struct {
    QString Folder;
    // What the target's name must end with, compared without regard to case; empty accepts a
    // target of any name.
    QString Ending;
    // The target must equal Ending exactly. The data folder is searched for the leftovers of
    // "pemla.ini" alone, not for those of other files ending that way.
    bool WholeName;
    // How many levels below Folder are searched too; 0 stays in the folder itself.
    int Levels;
  } places[] = {
      {FSystemMetadataXMLFolder, QStringLiteral(".xml"), false, 0},
      {FUserMetadataXMLFolder, QStringLiteral(".xml"), false, 0},
      {stamps, QStringLiteral(".txt"), false, 0},
      {FIniFolder, QStringLiteral(".ini"), false, 0},
      {DataFolder(), QStringLiteral("pemla.ini"), true, 0},
      {ProjectLibrary(), QStringLiteral(".plx"), false, 2},
      // Resource files of every kind lie in a folder of their resource; downloads of any name
      // in the download folder or one below it.
      {ResourceLibrary(), QString(), false, 1},
      {DownloadFolder(), QString(), false, 1},
  };
  QStringList removed;
  // Which file goes first does not matter: the folders are read unsorted, sparing a sort of every
  // folder's names at each start.
  for (const auto& place : places) {
    // An empty path would make QDir mean the current directory, and files would be deleted there.
    if (place.Folder.isEmpty()) continue;
    QStringList folders{place.Folder};
    // Goes down one level per pass. "from" carries on where the last pass stopped, so a pass opens
    // just the folders the pass before it added. A library of 3 folders with 2 folders each grows
    // the list from 1 to 4 and then to 10 entries.
    for (qsizetype level = 0, from = 0; level < place.Levels; ++level) {
      // Taken before the pass appends anything; reading the growing size instead would run on
      // through deeper levels.
      const qsizetype to = folders.size();
      for (; from < to; ++from) {
        // A copy of the entry, since appending to the list below may move its elements.
        const QDir folder(folders.at(from));
        for (const QString& name :
             folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                              QDir::Unsorted))
          folders << folder.filePath(name);
      }
    }
    for (const QString& path : folders) {
      const QDir folder(path);
      for (const QString& name :
           folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted)) {
        QString target;
        if (!IsAtomicWriteTemporary(name, &target)) continue;
        // The longer size demands a name in front of the ending: a target called just ".xml" is
        // not taken. With an empty ending this comes down to the target having a name at all.
        const bool ours = place.WholeName ? target == place.Ending
                                          : target.size() > place.Ending.size() &&
                                                target.endsWith(place.Ending, Qt::CaseInsensitive);
        const QString file = folder.filePath(name);
        // Configured folders may overlap, for example downloads kept inside a library; the test
        // lists a path once. A file that cannot be deleted is passed over and does not appear in
        // the result.
        if (ours && !removed.contains(file) && QFile::remove(file)) removed << file;
      }
    }
  }
  return removed;
}

// The result covers the folders listed here. The two folders of the database tables are not among
// them, so true says nothing about those.
bool TSystemAgent::CreateFolders() {
  bool ok = true;
  for (const QString& folder :
       {LastBackupFolder(), FIniFolder, TemporaryFolder(), SystemMetadataBackupFolder(),
        UserMetadataBackupFolder(), DownloadFolder(), ProjectLibrary(), ResourceLibrary(),
        ReportLibrary(), ModelLibrary()}) {
    // An unmounted drive or a folder without permission stops nothing; the user is told.
    QString problem;
    if (MakeFolder(folder, &problem)) continue;
    ok = false;
    FInformer->NotifyFailed(folder, problem, QStringLiteral("Creating folder"));
  }
  return ok;
}

// Asks before folders outside the data folder are made, since a missing one may just as well mean
// a drive that is not mounted. True when nothing is missing or the user agrees, even if a folder
// then cannot be made; false only when the user declines, and then no folder has been touched.
bool TSystemAgent::ConfirmMissingFolders() {
  const QString data = DataFolder();
  QStringList missing;
  for (qsizetype i = 0; i < FSlots->Count(); ++i) {
    const TSlot* slot = FSlots->GetSlot(int(i));
    // The development folders are only read, never made.
    if (!slot || slot->DataType() != sviSlotDataType_Folder || slot->IsSection(HeaderDevelopment))
      continue;
    const QString folder = CleanFolder(slot->Value());
    // Folders of the data folder are its own and made there; a plain file in the way is
    // reported when the folder cannot be made.
    if (slot->Value().isEmpty() || IsInsideFolder(folder, data) || QFileInfo::exists(folder))
      continue;
    missing << folder;
  }
  // Sorting puts a folder before those below it, so an entry has to be compared just with the
  // entries ahead of it. "/y", "/x/Ini", "/x" becomes "/x", "/x/Ini", "/y" and shrinks to "/x",
  // "/y". Equal paths count as inside one another, so duplicates go too.
  missing.sort();
  // A missing folder stands for the missing ones below it.
  for (qsizetype i = missing.size() - 1; i > 0; --i)
    for (qsizetype j = 0; j < i; ++j)
      if (IsInsideFolder(missing.at(i), missing.at(j))) {
        // Going from the end, the removal shifts just entries that were already tested. The break
        // is needed because index i now means another entry or none.
        missing.removeAt(i);
        break;
      }
  if (missing.isEmpty()) return true;
  for (const QString& folder : std::as_const(missing))
    PrintToStderr(QStringLiteral("a folder of the configuration does not exist: ") + folder);
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("These folders of the configuration do not exist:"));
  for (const QString& folder : std::as_const(missing))
    dialog.Text().Add(folder);
  dialog.Text().Add(QStringLiteral("Create them at these places?"));
  dialog.TextYes().Add(QStringLiteral("Yes, create the folders."));
  dialog.TextNo().Add(QStringLiteral("No, leave PEMLA without changing anything."));
  if (!dialog.Yes(QStringLiteral("Confirmation"))) {
    PrintToStderr(QStringLiteral("start ended; nothing was changed."));
    return false;
  }
  // A failure here is reported and does not end the start.
  for (const QString& folder : std::as_const(missing)) {
    QString problem;
    if (!MakeFolder(folder, &problem))
      FInformer->NotifyFailed(folder, problem, QStringLiteral("Creating folder"));
  }
  return true;
}

bool TSystemAgent::GetOnline() const {
  const TSlot* slot = SlotByName(SlotRemoteConnected);
  return slot && slot->VBoolean();
}

// There is no separate online flag: the setting is the state. SlotValueChangedLogic answers its
// change by telling the remote manager to connect or disconnect.
void TSystemAgent::SetOnline(bool AValue) {
  if (TSlot* slot = SlotByName(SlotRemoteConnected)) slot->SetVBoolean(AValue);
}

// Takes the first character, so ";x" counts as ";". An empty setting gives the null character,
// which the caller must be ready for.
QChar TSystemAgent::GetDelimiter() const {
  const TSlot* slot = SlotByName(SlotDelimiter);
  const QString value = slot ? slot->Value() : QString();
  return value.isEmpty() ? QChar() : value.at(0);
}

// This is the separator for CSV files; the one used on screen is a setting of its own, applied by
// ApplyNumberFormat.
QChar TSystemAgent::GetDecimalSeparator() const {
  const TSlot* slot = SlotByName(SlotDecimalSeparator);
  const QString value = slot ? slot->Value() : QString();
  return value.isEmpty() ? QChar() : value.at(0);
}

// The file lies in the data folder and not in the Ini folder, because the place of the Ini folder
// is itself a setting read from this file.
QString TSystemAgent::GetIniFile() const {
  return DataFolder() + QStringLiteral("/pemla.ini");
}

// ---- set-up ----

void TSystemAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("Configuration");
  // Makes the agent reachable through Instance(); the destructor takes the entry back.
  Services().SystemAgent = this;
}

void TSystemAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 7;
  // CreateSlots passes this code on as the default of the language code setting, so it has to be
  // set before the settings are made.
  FLanguageCode = QStringLiteral("EN");
  FLanguageID = 1;
}

void TSystemAgent::CreateObjects() {
  TAgent::CreateObjects();
  // The entries "0" to "9" sit at the index equal to their number. The digit menus rely on that:
  // the tag of the chosen entry is sent as the number of digits itself. The settings point into
  // this list and into the font list, so both must exist before CreateSlots and outlive the
  // settings.
  FNumberFormatDigits = std::make_unique<TSafeStringList>();
  for (int i = 0; i <= 9; ++i)
    FNumberFormatDigits->Add(QString::number(i));
  FScreenFonts = std::make_unique<TSafeStringList>();
  // Font families can be queried only with a GUI application; without one the list stays empty.
  if (QCoreApplication::instance() &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QStringList families;
    ListFontFamilies(&families);
    FScreenFonts->AddStrings(families);
    FScreenFonts->Sort();
  }
  FGUIComponentsLanguage = std::make_unique<TGUIMenuComponentList>();
  FGUIComponentsIntegerDigits = std::make_unique<TGUIMenuComponentList>();
  FGUIComponentsDecimalDigits = std::make_unique<TGUIMenuComponentList>();
  FGUIComponentsDecimalSeparator = std::make_unique<TGUIMenuComponentList>();
}

void TSystemAgent::CreateSlots() {
  TAgent::CreateSlots();
  TSlotList* l = FSlots.get();
  // The data folder; the user folders and the system folders below both start from it.
  const QString program = DataFolder();
  // Each default derives from the cached folder above it; "pemla.ini" replaces them afterwards.
  FUserDataFolder = program;
  // With a data folder "/d" the chain runs to "/d/Libraries" here, to "/d/Repositories" next, and
  // from there to "/d/Repositories/Metadata/userXML" and "/d/Repositories/Ini".
  FLibraryFolder = Sub(FUserDataFolder, QStringLiteral("Libraries"));
  FRepositoryFolder = Sub(FUserDataFolder, QStringLiteral("Repositories"));
  FUserMetadataXMLFolder = Sub(FRepositoryFolder, QStringLiteral("Metadata/userXML"));
  FIniFolder = Sub(FRepositoryFolder, QStringLiteral("Ini"));
  FSystemMetadataXMLFolder = Sub(program, QStringLiteral("_system/Metadata/systemXML"));

  l->AddSlotHeader(HeaderUserData, QStringLiteral("User Data"));
  l->AddSlotFolder(SlotUserDataFolder, QStringLiteral("Main Folder"), FUserDataFolder, true);
  l->AddSlotHeader(HeaderLibraries, QStringLiteral("Libraries"));
  l->AddSlotFolder(SlotLibraryFolder, QStringLiteral("Main Folder"), FLibraryFolder, true);
  l->AddSlotFolder(SlotProjectLibrary, QStringLiteral("Projects"),
                   Sub(FLibraryFolder, QStringLiteral("Projects")), true);
  l->AddSlotFolder(SlotResourceLibrary, QStringLiteral("Resources"),
                   Sub(FLibraryFolder, QStringLiteral("Resources")), true);
  l->AddSlotFolder(SlotReportLibrary, QStringLiteral("Reports (Templates)"),
                   Sub(FLibraryFolder, QStringLiteral("Reports")), true);
  l->AddSlotFolder(SlotModelLibrary, QStringLiteral("Models (Templates)"),
                   Sub(FLibraryFolder, QStringLiteral("Models")), true);
  l->AddSlotHeader(HeaderRepositories, QStringLiteral("Repositories"));
  l->AddSlotFolder(SlotRepositoryFolder, QStringLiteral("Main Folder"), FRepositoryFolder, true);
  l->AddSlotFolder(SlotUserMetadataFolder, QStringLiteral("User-defined Metadata"),
                   Sub(FRepositoryFolder, QStringLiteral("Metadata")), true)
      ->SetGroupIndex(0);
  l->AddSlotFolder(SlotUserMetadataXMLFolder, QStringLiteral("Database Tables"),
                   FUserMetadataXMLFolder, false)
      ->SetGroupIndex(0);
  l->AddSlotFolder(SlotUserMetadataBackupFolder, QStringLiteral("Backups"),
                   Sub(FRepositoryFolder, QStringLiteral("Metadata/Backups")), true)
      ->SetGroupIndex(0);
  l->AddSlotFolder(SlotIniFolder, QStringLiteral("Ini Files"), FIniFolder, true);
  l->AddSlotFolder(SlotDownloadFolder, QStringLiteral("Downloads"),
                   Sub(FRepositoryFolder, QStringLiteral("Downloads")), true);
  l->AddSlotHeader(HeaderSystemFolders, QStringLiteral("System Folders"));
  l->AddSlotFolder(SlotSystemMetadataFolder, QStringLiteral("System-defined Metadata"),
                   Sub(program, QStringLiteral("_system/Metadata")), true)
      ->SetGroupIndex(1);
  l->AddSlotFolder(SlotSystemMetadataXMLFolder, QStringLiteral("Database Tables"),
                   FSystemMetadataXMLFolder, true)
      ->SetGroupIndex(1);
  l->AddSlotFolder(SlotSystemMetadataBackupFolder, QStringLiteral("Backups"),
                   Sub(program, QStringLiteral("_system/Metadata/Backups")), true)
      ->SetGroupIndex(1);
  l->AddSlotFolder(SlotTemporaryFolder, QString(), Sub(program, QStringLiteral("_system/Temp")),
                   true);
  l->AddSlotHeader(HeaderDevelopment, QStringLiteral("Development"));
  l->AddSlotFolder(QStringLiteral("Setup Folder"), QString(), QString(), true);
  l->AddSlotFolder(QStringLiteral("Update Folder"), QString(), QString(), true);
  l->AddSlotHeader(QStringLiteral("Header Remote"), QStringLiteral("Remote Access"));
  l->AddSlotText(QStringLiteral("Remote Host"), QString(), RemoteHostDefault, false);
  l->AddSlotBoolean(SlotUseProxyServer, QString(), false, true);
  l->AddSlotText(SlotProxyHost, QString(), QString(), true);
  l->AddSlotInteger(SlotProxyPort, QString(), 8080, true);
  l->AddSlotBoolean(SlotRemoteConnected, QStringLiteral("Connected"), false, false);
  l->AddSlotHeader(HeaderGUINumberFormat, QStringLiteral("Numeric Display"));
  l->AddSlotSelectList(SlotMaxIntegerDigits, QStringLiteral("Integer Digits"),
                       FNumberFormatDigits.get(),
                       QString::number(GUIFormatText().MaxIntegerDigits()), true);
  l->AddSlotSelectList(SlotFixDecimalDigits, QStringLiteral("Decimal Digits"),
                       FNumberFormatDigits.get(),
                       QString::number(GUIFormatText().FixDecimalDigits()), true);
  l->AddSlotSelectListIndex(SlotGUIDecimalSeparator, QStringLiteral("Decimal Separator"),
                            SVLDecimalSeparator(), 0, true);
  l->AddSlotHeader(HeaderFont, QStringLiteral("Font"));
  l->AddSlotSelectList(SlotFontName, QStringLiteral("Name"), FScreenFonts.get(),
                       GlobalFont().family(), true);
  // A font sized in pixels reports -1 points; 9 is used then, which also lies within the limits of
  // 8 to 72 set on the next line.
  const int fontSize = GlobalFont().pointSize() > 0 ? GlobalFont().pointSize() : 9;
  l->AddSlotInteger(SlotFontSize, QStringLiteral("Size"), fontSize, true)->SetLimits(8, 72, false);
  l->AddSlotHeader(QStringLiteral("Header International"), QStringLiteral("International"));
  // The records are not at hand yet, so the setting starts without a list; Finalize supplies it.
  l->AddSlotSelectListIndex(SlotLanguage, QString(), static_cast<TObject*>(nullptr), 0, true);
  l->AddSlotText(SlotLanguageCode, QString(), FLanguageCode, false);
  l->AddSlotHeader(QStringLiteral("Header AutoSaveUserInterface"), QStringLiteral("Auto Save"));
  l->AddSlotBoolean(SlotAutoSaveUserInterface, QStringLiteral("User Interface"), true, true);
  l->AddSlotHeader(QStringLiteral("Header CSV"), QStringLiteral("CSV Files"));
  l->AddSlotText(SlotDelimiter, QString(), QStringLiteral(";"), true);
  l->AddSlotText(SlotDecimalSeparator, QString(), QStringLiteral(","), true);
  // Comes after the last setting, once headers and members are complete.
  l->UpdateSections();
}

void TSystemAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgBackupApplication,
                       [this](TAgentMessage& AMessage) { Response_BackupApplication(AMessage); });
  // An Option1 of 1 goes online, other values go offline.
  FTaskEvents->AddTask(msgChangeNetworkConnection,
                       [this](TAgentMessage& AMessage) { SetOnline(AMessage.Option1 == 1); });
  FTaskEvents->AddTask(msgFontChanged,
                       [this](TAgentMessage& AMessage) { Response_FontChanged(AMessage); });
  FTaskEvents->AddTask(msgSetNumberFormat,
                       [this](TAgentMessage& AMessage) { Response_SetNumberFormat(AMessage); });
  FTaskEvents->AddTask(msgRegisterProjectFiles, [this](TAgentMessage& AMessage) {
    Response_RegisterProjectFiles(AMessage);
  });
  FTaskEvents->AddTask(msgSaveUserInterface,
                       [this](TAgentMessage& AMessage) { Response_SaveUserInterface(AMessage); });
}

// ---- settings file ----

TSlot* TSystemAgent::SlotOfLine(const QString& ALine) const {
  // A line is matched by the instance name, put together from its "sn" and "sid" entries, and by
  // the index in "si". Null when the line has no name or no setting answers to it.
  const QString name = TXMLParser::LineEntry(ALine, QStringLiteral("sn"));
  if (name.isEmpty()) return nullptr;
  return FSlots->GetSlotByInstanceName(
      name + TXMLParser::LineEntry(ALine, QStringLiteral("sid")),
      TSlot::ValueToInteger(TXMLParser::LineEntry(ALine, QStringLiteral("si"))));
}

// Turns the stored folders into absolute ones in FRegistry before the settings are read;
// RegistryFileText does the reverse when saving. Two passes are needed: the first looks at the
// folder lines together to tell how the file was written, the second rewrites them accordingly.
void TSystemAgent::ResolveStoredFolders() {
  const QString data = DataFolder();
  QList<qsizetype> folderLines;
  // One relative value anywhere is enough to know the newer form. Absolute folders in such a file
  // were chosen elsewhere on purpose and must not be moved along.
  bool relative = false;
  QString former;
  for (qsizetype i = 0; i < FRegistry->Count(); ++i) {
    const QString line = FRegistry->Strings(i);
    if (!TXMLSlotList::IsRegistryLine(line)) continue;
    const TSlot* slot = SlotOfLine(line);
    if (!slot || slot->DataType() != sviSlotDataType_Folder) continue;
    folderLines << i;
    const QString value = NormalizeSeparators(TXMLSlotList::LineValue(line));
    if (!value.isEmpty() && QDir::isRelativePath(value))
      relative = true;
    else if (slot->Name() == SlotUserDataFolder && !value.isEmpty())
      former = QDir::cleanPath(value);
  }
  // A file written before folders were stored relative holds absolute folders only; its main
  // folder tells where the data folder was, and what lay below it now lies below this one.
  if (relative || former == data) former.clear();
  for (const qsizetype i : std::as_const(folderLines)) {
    const QString line = FRegistry->Strings(i);
    const QString value = NormalizeSeparators(TXMLSlotList::LineValue(line));
    if (value.isEmpty()) continue;
    // With data in "/new/pemla", a stored "Repositories/Ini" becomes "/new/pemla/Repositories/Ini"
    // and "." the data folder itself. In an older file whose main folder was "/old/pemla",
    // "/old/pemla/Libraries" loses its first 10 characters and becomes "/new/pemla/Libraries".
    // Other absolute folders stay as they are.
    QString folder;
    if (QDir::isRelativePath(value))
      folder = QDir::cleanPath(data + QLatin1Char('/') + value);
    else if (!former.isEmpty() && IsInsideFolder(QDir::cleanPath(value), former))
      folder = data + QDir::cleanPath(value).mid(former.size());
    else
      continue;
    FRegistry->SetSafeString(i, WithStoredValue(line, folder));
  }
}

// Sorts the lines of the file in two: those the settings can take are read, the others are
// remembered in FKeptLines and reported. FRegistry itself goes on holding both kinds, so saving
// does not lose what could not be understood.
void TSystemAgent::ReadSlotsFromRegistry() {
  ResolveStoredFolders();
  FKeptLines.clear();
  // Reading goes through this separate list, so that unreadable lines never reach the settings
  // while they stay in FRegistry.
  TXMLSlotList readable;
  for (qsizetype i = 0; i < FRegistry->Count(); ++i) {
    const QString line = FRegistry->Strings(i);
    if (line.trimmed().isEmpty()) continue;
    TSlot* slot = SlotOfLine(line);
    const QString value = TXMLSlotList::LineValue(line);
    // The installed font families differ between machines: a family missing here is no fault,
    // the desktop stands in for it.
    if (TXMLSlotList::IsRegistryLine(line) &&
        (!slot || slot->Name() == SlotFontName || slot->AcceptsStoredValue(value))) {
      readable.Add(line);
      continue;
    }
    // An empty name marks a line that belongs to no setting. The index is remembered so that
    // RestoreKeptLines can put the line back near its old place.
    FKeptLines.append({slot ? slot->Name() : QString(), line, i});
    ReportUnreadableLine(slot ? slot->Name() : TXMLParser::LineEntry(line, QStringLiteral("sn")), i,
                         line);
  }
  // With no stored lines the defaults from CreateSlots simply stay in force.
  if (FRegistry->IsEmpty()) return;
  FSlots->Reset();
  FSlots->BeginUpdate();
  FSlots->ReadFromRegistry(readable);
  FSlots->EndUpdate();
  // The default of an unread setting counts as saved: only a change by the user replaces its line.
  for (const TKeptLine& kept : std::as_const(FKeptLines))
    if (TSlot* slot = kept.SlotName.isEmpty() ? nullptr : SlotByName(kept.SlotName))
      slot->SnapRegistryValue();
}

void TSystemAgent::ReportUnreadableLine(const QString& ASlotName, qsizetype AIndex,
                                        const QString& ALine) {
  const QString text =
      ASlotName.isEmpty()
          ? QStringLiteral("Line ") + QString::number(AIndex + 1) +
                QStringLiteral(" holds no readable setting; it is kept as it is: ") + ALine
          : QStringLiteral("The setting \"") + ASlotName +
                QStringLiteral("\" cannot be read; its default applies and the line is kept as "
                               "it is: ") +
                ALine;
  FInformer->NotifyFailed(IniFile(), text, QStringLiteral("Reading settings"));
  PrintToStderr(IniFile() + QStringLiteral(": ") + text);
}

// Builds the text to be written without changing FRegistry, which keeps absolute folders while the
// program runs.
QString TSystemAgent::RegistryFileText() const {
  // Folders of the data folder are stored relative to it, so that a moved or copied data folder
  // keeps its own.
  const QString data = DataFolder();
  QString text;
  for (qsizetype i = 0; i < FRegistry->Count(); ++i) {
    QString line = FRegistry->Strings(i);
    const TSlot* slot = TXMLSlotList::IsRegistryLine(line) ? SlotOfLine(line) : nullptr;
    // Stays empty for lines that hold no folder or cannot be read; these are written out exactly
    // as they are.
    const QString value = slot && slot->DataType() == sviSlotDataType_Folder
                              ? NormalizeSeparators(TXMLSlotList::LineValue(line))
                              : QString();
    // With data in "/new/pemla", 10 characters long, "/new/pemla/Libraries" is cut after 11
    // characters and stored as "Libraries"; the data folder itself is stored as ".". Folders
    // elsewhere stay absolute.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
      const QString folder = QDir::cleanPath(value);
      if (IsInsideFolder(folder, data))
        line = WithStoredValue(line,
                               folder == data ? QStringLiteral(".") : folder.mid(data.size() + 1));
    }
    text += line + QStringLiteral("\r\n");
  }
  return text;
}

// Puts one setting's value into FRegistry. If the setting has a kept line, that line gives way
// only to a real change; without one the setting's line is simply replaced.
void TSystemAgent::TakeIntoRegistry(const TSlot* ASlot) {
  for (qsizetype i = 0; i < FKeptLines.size(); ++i) {
    if (FKeptLines.at(i).SlotName != ASlot->Name()) continue;
    // The setting still shows the default that stood in for the unreadable line; writing it would
    // overwrite what the user had stored.
    if (!ASlot->RegistryModified()) return;
    // The line stops being a kept one even if it is no longer found in FRegistry; the change is
    // then stored by ReplaceSlot below.
    const qsizetype index = FRegistry->IndexOf(FKeptLines.takeAt(i).Line);
    if (index >= 0) {
      FRegistry->SetSafeString(index, ASlot->XML());
      return;
    }
    break;
  }
  FRegistry->ReplaceSlot(ASlot);
}

// Needed after WriteToText has rewritten FRegistry from the settings, which know nothing of the
// kept lines. It must run before the settings are marked as saved, since it tells changed ones by
// RegistryModified.
void TSystemAgent::RestoreKeptLines() {
  for (qsizetype i = 0; i < FKeptLines.size();) {
    const TKeptLine& kept = FKeptLines.at(i);
    const TSlot* slot = kept.SlotName.isEmpty() ? nullptr : SlotByName(kept.SlotName);
    // The user gave this setting a new value: that value stands and the old line is given up. The
    // index is not advanced, because the next entry has moved into this place.
    if (slot && slot->RegistryModified()) {
      FKeptLines.removeAt(i);
      continue;
    }
    // A setting that wrote its own line gets it replaced by the kept one; otherwise the line is
    // inserted at its old index, or at the end when there are fewer lines now: index 12 in a list
    // of 9 goes in at 9. The kept lines are in rising order, so earlier ones are in place before
    // later indexes are used.
    const qsizetype index = slot ? FRegistry->IndexOfSlot(slot) : -1;
    if (index >= 0)
      FRegistry->SetSafeString(index, kept.Line);
    else
      FRegistry->Insert(qMin(kept.Index, FRegistry->Count()), kept.Line);
    ++i;
  }
}

void TSystemAgent::SaveTakenSettings() {
  // Reading the settings at the start writes nothing.
  if (Creating() || Building() || !Finalized()) return;
  // While Auto Save User Interface is off, or its setting is missing, language and font are left
  // out here.
  const TSlot* autoSave = SlotByName(SlotAutoSaveUserInterface);
  const QList<TSlot*> taken = TakeChangedSettings(autoSave && autoSave->VBoolean());
  // A failure is reported; the settings stay unsaved, so the next take or the exit tries again.
  if (taken.isEmpty() || !SaveRegistryToIniFile()) return;
  // Marked as saved only now that the file is written; doing it earlier would lose the changes if
  // the write failed.
  for (TSlot* slot : taken)
    slot->SnapRegistryValue();
  UpdateModified();
}

// ---- slots ----

void TSystemAgent::ApplyAllSlots() {
  TAgent::ApplyAllSlots();
  if (const TSlot* language = SlotByName(SlotLanguage)) {
    // Before Finalize has supplied the language records there may be no record; the ID set earlier
    // then stays.
    if (const TRecord* record = language->VRecord()) FLanguageID = record->IDInt();
  }
  ApplyNumberFormat();
}

void TSystemAgent::ApplyNumberFormat() {
  TGUIFormatText& format = GUIFormatText();
  if (const TSlot* slot = SlotByName(SlotMaxIntegerDigits))
    format.SetMaxIntegerDigits(slot->VInteger());
  if (const TSlot* slot = SlotByName(SlotFixDecimalDigits))
    format.SetFixDecimalDigits(slot->VInteger());
  if (const TSlot* slot = SlotByName(SlotGUIDecimalSeparator)) {
    // The index follows the order of the separator list: 0 is the comma, 1 the point. Another
    // index leaves the separator as it was.
    if (slot->ValueIndex() == 0)
      format.SetDecimalSeparator(QLatin1Char(','));
    else if (slot->ValueIndex() == 1)
      format.SetDecimalSeparator(QLatin1Char('.'));
  }
}

// Updates just what this agent keeps at hand: the cached folders, the language and the global
// font. Moving files and telling others belongs to SlotValueChangedLogic.
void TSystemAgent::SlotValueChangedBasic(TSlot* ASlot) {
  TAgent::SlotValueChangedBasic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  const QString folder = RemoveTrailingBackslash(ASlot->Value());
  if (name == SlotSystemMetadataXMLFolder)
    FSystemMetadataXMLFolder = folder;
  else if (name == SlotUserMetadataXMLFolder)
    FUserMetadataXMLFolder = folder;
  else if (name == SlotUserDataFolder)
    FUserDataFolder = folder;
  else if (name == SlotLibraryFolder)
    FLibraryFolder = folder;
  else if (name == SlotRepositoryFolder)
    FRepositoryFolder = folder;
  else if (name == SlotIniFolder)
    FIniFolder = folder;
  else if (name == SlotLanguage) {
    if (const TRecord* record = ASlot->VRecord()) {
      FLanguageCode = record->DefCode();
      FLanguageID = record->IDInt();
    }
  } else if (name == SlotFontName) {
    if (!ASlot->Value().isEmpty()) GlobalFont().setFamily(ASlot->Value());
  } else if (name == SlotFontSize) {
    // QFont accepts point sizes above 0 only, so an empty or zero setting leaves the font as it
    // is.
    const int size = ASlot->VInteger();
    if (size > 0) GlobalFont().setPointSize(size);
  }
}

// Carries a change out to the disk and to other agents. Each branch may refuse the value and
// restore the former one; saving comes last, so that what reaches the file is the value that
// finally stands.
void TSystemAgent::SlotValueChangedLogic(TSlot* ASlot) {
  TAgent::SlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == SlotProjectLibrary) {
    FMessenger->Compose(msgLibraryFolderChanged, 0, 0, nullptr, name);
    // Starts from an empty list of addressees; the managers found are added one by one, and with
    // none found nothing is sent.
    FMessenger->Clear();
    if (TAgent* projects = AgentOfClass(QStringLiteral("TProjectManager")))
      FMessenger->Address(projects, false);
    if (TAgent* groups = AgentOfClass(QStringLiteral("TProjectGroupManager")))
      FMessenger->AddressManagedAgents(groups, false);
    if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
  } else if (name == SlotResourceLibrary || name == SlotReportLibrary || name == SlotModelLibrary) {
    // One message serves three libraries: the setting's name travels as its text, and by it the
    // manager finds its own setting of that name, as FollowSystemLibraryFolder shows.
    const QString manager = name == SlotResourceLibrary ? QStringLiteral("TResourceManager")
                            : name == SlotReportLibrary ? QStringLiteral("TReportManager")
                                                        : QStringLiteral("TModelManager");
    if (TAgent* agent = AgentOfClass(manager))
      FMessenger->Send(msgLibraryFolderChanged, agent, 0, 0, name);
  } else if (name == SlotMaxIntegerDigits || name == SlotFixDecimalDigits ||
             name == SlotGUIDecimalSeparator) {
    ApplyNumberFormat();
  } else if (name == SlotRemoteConnected) {
    if (TAgent* remote = AgentOfClass(QStringLiteral("TRemoteProxyManager")))
      FMessenger->Send(msgConnectRemote, remote, ASlot->VBoolean() ? 1 : 0);
    FMessenger->SendToGUIMain(msgMainSettingsChanged);
  } else if (name == SlotSystemMetadataFolder || name == SlotUserMetadataFolder) {
    const bool system = name == SlotSystemMetadataFolder;
    CreateFolderOrRestore(ASlot,
                          system ? QStringLiteral("Unable to create new System Metadata folder:")
                                 : QStringLiteral("Unable to create new User Metadata folder:"));
    // Setting the table folder runs this method again for that setting, and its branch moves the
    // tables: "/m" leads to "/m/systemXML". If the main folder was refused, ASlot already holds
    // the former value here, so the table folder is derived from that one.
    if (TSlot* xml = SlotByName(system ? SlotSystemMetadataXMLFolder : SlotUserMetadataXMLFolder))
      xml->SetValue(
          Sub(ASlot->Value(), system ? QStringLiteral("systemXML") : QStringLiteral("userXML")));
  } else if (name == SlotSystemMetadataXMLFolder || name == SlotUserMetadataXMLFolder) {
    const bool system = name == SlotSystemMetadataXMLFolder;
    const QString failure = system ? QStringLiteral("Unable to transfer System Database files to:")
                                   : QStringLiteral("Unable to transfer User Database files to:");
    // The database's tables go to the new folder first; the manager then works there.
    if (CreateFolderOrRestore(ASlot, failure)) {
      auto* manager = dynamic_cast<TLocalProxyManager*>(AgentOfClass(
          system ? QStringLiteral("TSystemProxyManager") : QStringLiteral("TUserProxyManager")));
      // Empty means success, and also that there is no manager; then nothing is copied or sent and
      // the new folder simply stays.
      const QString error = manager ? manager->SaveToFolder(ASlot->Value()) : QString();
      if (!error.isEmpty()) {
        ModalDialog().Clear();
        ModalDialog().Text().Add(failure);
        ModalDialog().Text().Add(RemoveTrailingBackslash(ASlot->Value()));
        ModalDialog().Text().Add(error);
        ModalDialog().Text().Add(QStringLiteral("The former setting will be restored."));
        ModalDialog().Inform();
        RestoreFormerValue(ASlot);
      } else if (manager) {
        // While a task is running the message joins the task's own list instead of being sent at
        // once.
        if (FTask->Active())
          FTask->MessagesToAgents()->AddAddressedMessage(msgLibraryFolderChanged, manager, 0, 0,
                                                         nullptr, name);
        else
          FMessenger->Send(msgLibraryFolderChanged, manager, 0, 0, name);
      }
    }
  } else if (name == SlotIniFolder) {
    const QString former = RemoveTrailingBackslash(ASlot->AnteValue());
    const QString folder = RemoveTrailingBackslash(ASlot->Value());
    bool ok = QDir().mkpath(folder);
    // The canonical paths see through links and different spellings, so that the files are not
    // copied onto themselves. A former folder that no longer exists has nothing to bring along and
    // is no failure.
    if (ok && !former.isEmpty() && QFileInfo(former).isDir() &&
        QFileInfo(former).canonicalFilePath() != QFileInfo(folder).canonicalFilePath()) {
      try {
        CopyFolderFiles(former, folder, QStringLiteral("*.ini"));
      } catch (const EFileError&) {
        ok = false;
      }
    }
    if (!ok) {
      ModalDialog().Clear();
      ModalDialog().Text().Add(QStringLiteral("Unable to transfer Ini-Files to:"));
      ModalDialog().Text().Add(folder);
      ModalDialog().Text().Add(QStringLiteral("The former setting will be restored."));
      ModalDialog().Inform();
      RestoreFormerValue(ASlot);
    }
  } else if (name == SlotLanguage) {
    // The language code has no choice of its own; it follows the record of the chosen language.
    if (const TRecord* record = ASlot->VRecord())
      if (TSlot* code = SlotByName(SlotLanguageCode)) code->SetValue(record->DefCode());
    FMessenger->SetProgressText(QStringLiteral("Applying language settings ..."));
    FMessenger->Compose(msgLanguageChanged);
    FMessenger->AddressAll();
    FMessenger->Send();
  }
  if (ASlot->IsSection(HeaderGUINumberFormat)) SendToOpenWindows(msgNumberFormatChanged);
  if (ASlot->IsSection(HeaderFont))
    SendToOpenWindows(msgFontChanged, QStringLiteral("Applying font settings ..."));
  // A taken setting survives a crash; the online switch is kept only by an explicit save.
  if (name != SlotRemoteConnected) SaveTakenSettings();
}

// Also true for a folder that already exists. An empty path is refused like one that cannot be
// made; on false the setting already holds its former value.
bool TSystemAgent::CreateFolderOrRestore(TSlot* ASlot, const QString& AFailureText) {
  const QString folder = RemoveTrailingBackslash(ASlot->Value());
  if (!folder.isEmpty() && QDir().mkpath(folder)) return true;
  ModalDialog().Clear();
  ModalDialog().Text().Add(AFailureText);
  ModalDialog().Text().Add(folder);
  ModalDialog().Text().Add(QStringLiteral("The former setting will be restored."));
  ModalDialog().Inform();
  RestoreFormerValue(ASlot);
  return false;
}

// With the logic off, going back does not start another transfer or another dialog. The flag lets
// ReapplyModifiedSlots know that part of an edit was refused.
void TSystemAgent::RestoreFormerValue(TSlot* ASlot) {
  FFolderRefused = true;
  ASlot->LogicOff();
  ASlot->SetValue(ASlot->AnteValue());
  ASlot->LogicOn();
}

// The folder settings of the current edit whose value really differs from the one before; a folder
// retyped unchanged is left out.
QList<TSlot*> TSystemAgent::EditedFolders() const {
  QList<TSlot*> folders;
  for (qsizetype i = 0; i < FSlots->Count(); ++i)
    if (TSlot* slot = FSlots->GetSlot(int(i)); slot && slot->DataType() == sviSlotDataType_Folder &&
                                               slot->ModifiedAfterReset() &&
                                               slot->Value() != slot->AnteValue())
      folders << slot;
  return folders;
}

void TSystemAgent::ReapplyModifiedSlots() {
  // A folder that cannot be made refuses the whole edit before anything moves: the folders an
  // edit rewrote lie below one another, and half of them at a new place would leave the rest
  // pointing where nothing can be.
  const QList<TSlot*> edited = EditedFolders();
  for (TSlot* slot : edited) {
    const QString folder = RemoveTrailingBackslash(slot->Value());
    if (folder.isEmpty()) continue;
    // Climbs to the nearest folder that exists: for "/mnt/x/y" with just "/mnt" present, "/mnt" is
    // tested for being a writable directory. At the root a path is its own parent, which ends the
    // loop.
    QFileInfo existing(QDir::cleanPath(folder));
    while (!existing.exists() && existing.absoluteFilePath() != existing.absolutePath())
      existing = QFileInfo(existing.absolutePath());
    if (existing.isDir() && existing.isWritable()) continue;
    ModalDialog().Clear();
    ModalDialog().Text().Add(QStringLiteral("Unable to create folder:"));
    ModalDialog().Text().Add(folder);
    ModalDialog().Text().Add(QStringLiteral("The former setting will be restored."));
    ModalDialog().Inform();
    // The logic is off and the settings are reset, so that the call of the base class below finds
    // no folder change left to carry out.
    for (TSlot* restored : edited) {
      restored->LogicOff();
      restored->SetValue(restored->AnteValue());
      restored->LogicOn();
      restored->Reset();
    }
    // The whole edit has been undone, so testing the other folders would only repeat the dialog.
    break;
  }
  // Cleared first, so that after the call it reports just refusals met while these settings were
  // applied.
  FFolderRefused = false;
  TAgent::ReapplyModifiedSlots();
  if (FFolderRefused) {
    // Refused only while it was taken: the others of the edit go back as well.
    for (TSlot* slot : EditedFolders())
      RestoreFormerValue(slot);
    // The settings were put back with the logic off, which skips the saving at its end; without
    // this the file could keep folders that were given up.
    SaveTakenSettings();
  }
  FFolderRefused = false;
}

// A folder must be confirmed before it takes effect, since taking it can move files. The folders
// of one edit then arrive together in ReapplyModifiedSlots, which can refuse them as a whole.
bool TSystemAgent::SlotGetAutoAccept(TSlot* ASlot) {
  for (const QString& section : {HeaderUserData, HeaderLibraries, HeaderRepositories,
                                 HeaderSystemFolders, HeaderDevelopment})
    if (ASlot->IsSection(section)) return false;
  return TAgent::SlotGetAutoAccept(ASlot);
}

// System folders are for administrators, with the temporary folder as the exception. The base
// class can still refuse on top of that; being an administrator does not override it.
bool TSystemAgent::SlotGetEditable(TSlot* ASlot) {
  if (ASlot->IsSection(HeaderSystemFolders) && ASlot->Name() != SlotTemporaryFolder &&
      ASlot->DataType() != sviSlotDataType_Header)
    return IsSysAdmin() && TAgent::SlotGetEditable(ASlot);
  return TAgent::SlotGetEditable(ASlot);
}

bool TSystemAgent::SlotGetEnabled(TSlot* ASlot) {
  bool result = TAgent::SlotGetEnabled(ASlot);
  // A refusal by the base class is final, and settings marked as system are spared the tests
  // below.
  if (!result || ASlot->System()) return result;
  if (ASlot->IsSection(HeaderDevelopment)) return IsSysAdmin();
  // Host and port can be edited only while the proxy is switched on.
  if (ASlot->Name() == SlotProxyHost || ASlot->Name() == SlotProxyPort) {
    const TSlot* useProxy = SlotByName(SlotUseProxyServer);
    return useProxy && useProxy->VBoolean();
  }
  return result;
}

// ---- messages ----

void TSystemAgent::SendToOpenWindows(qint32 AMessageID, const QString& AProgressText) {
  FMessenger->Compose(AMessageID);
  FMessenger->AddressFormsWhere([](QObject*) { return true; }, true);
  // The main window is an open window too: its bars take the font like every other window.
  FMessenger->AddressGUIMain(false);
  // Without an open window there is nothing to redraw, and no progress text appears either.
  if (FMessenger->Addressees().isEmpty()) return;
  if (!AProgressText.isEmpty()) FMessenger->SetProgressText(AProgressText);
  FMessenger->Send();
}

// Does nothing unless the agent's owner is a container with at least one manager in it.
void TSystemAgent::SendToManagers(qint32 AMessageID) {
  const auto* container = dynamic_cast<const TAgentContainer*>(OwnerList());
  if (!container || container->Managers().Count() == 0) return;
  FMessenger->Compose(AMessageID);
  FMessenger->Clear();
  for (TAgent* manager : container->Managers().AgentsInOrder())
    FMessenger->Address(manager, false);
  FMessenger->Send();
}

// Searches by class name among the agents of the same owner. Null when there is none, so each
// caller tests the result.
TAgent* TSystemAgent::AgentOfClass(const QString& AClassName) const {
  const TAgentList* agents = OwnerList();
  return agents ? agents->FirstAgentOfClass(AClassName) : nullptr;
}

void TSystemAgent::NotifyBuilt() {
  TAgent::NotifyBuilt();
  // While the agent is being created nothing is sent; a later rebuild may have changed the font,
  // so the windows are told.
  if (!Creating()) SendToOpenWindows(msgFontChanged);
}

void TSystemAgent::Response_SaveAgent(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  // As every agent saves, but lines kept as they were read stay.
  if (FSlots->RegistryModified()) {
    // Writes the settings over the text in FRegistry, so the kept lines have to be put back before
    // the file is written.
    FSlots->WriteToText(FRegistry.get());
    RestoreKeptLines();
  }
  if (SaveRegistryToIniFile()) {
    FSlots->SnapRegistry();
    UpdateModified();
  }
  // Goes out whether or not the file could be written, and so does the one in Response_SaveSlot.
  SendToManagers(msgSystemSettingsSaved);
}

void TSystemAgent::Response_SaveSlot(TAgentMessage& AMessage) {
  if (TSlot* slot = SlotByName(AMessage.Text1)) {
    // This is the explicit save of one setting. It takes the online switch too, which
    // TakeChangedSettings leaves out.
    if (slot->Savable()) TakeIntoRegistry(slot);
    if (SaveRegistryToIniFile()) {
      slot->SnapRegistryValue();
      UpdateModified();
    }
  }
  SendToManagers(msgSystemSettingsSaved);
}

// The way back of the library folders: when a manager's own setting changes, the setting of the
// same name here takes its value. FollowSystemLibraryFolder handles the opposite direction.
void TSystemAgent::Response_LibraryFolderChanged(TAgentMessage& AMessage) {
  TSlot* slot = SlotByName(AMessage.Text1);
  const TAgent* sender = AgentOf(AMessage.Sender.data());
  if (!slot || !sender || !sender->AgentClass()) return;
  // Messages of other senders are ignored, even if they name a setting that exists here.
  static const QStringList senders = {
      QStringLiteral("TProjectManager"), QStringLiteral("TResourceManager"),
      QStringLiteral("TReportManager"), QStringLiteral("TModelManager")};
  if (!senders.contains(sender->AgentClass()->Name())) return;
  if (const TSlot* source = sender->Slots()->GetSlotByName(AMessage.Text1))
    slot->AdoptValue(source);
}

// False as well for a message whose sender is gone, since the cast of a null pointer gives null.
bool SentBySystemAgent(const TAgentMessage& AMessage) {
  return dynamic_cast<const TSystemAgent*>(AMessage.Sender.data()) != nullptr;
}

// For managers that hold a setting of the same name as the system agent. Nothing happens when the
// message comes from someone else or when one side lacks the setting.
void FollowSystemLibraryFolder(TAgent* AManager, const TAgentMessage& AMessage) {
  const auto* system = dynamic_cast<const TSystemAgent*>(AMessage.Sender.data());
  TSlotList* own = AManager ? AManager->Slots() : nullptr;
  TSlot* slot = own ? own->GetSlotByName(AMessage.Text1) : nullptr;
  if (!system || !slot) return;
  if (const TSlot* source = system->Slots()->GetSlotByName(AMessage.Text1))
    slot->AdoptValue(source);
}

// Option1 picks the way: 0 sets 9 points, 1 sets 14 points, 2 asks the user in a dialog. Other
// values leave the font alone and just bring settings and windows in line with it.
void TSystemAgent::Response_FontChanged(TAgentMessage& AMessage) {
  QFont& font = GlobalFont();
  // Tahoma is set only where it is installed; elsewhere the family in use stays and just size and
  // style change.
  const bool hasTahoma = FScreenFonts->IndexOf(QStringLiteral("Tahoma")) >= 0;
  if (AMessage.Option1 == 0 || AMessage.Option1 == 1) {
    if (hasTahoma) font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSize(AMessage.Option1 == 0 ? 9 : 14);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (AMessage.Option1 == 0) font.setStyleHint(QFont::AnyStyle);
  } else if (AMessage.Option1 == 2) {
    bool accepted = false;
    const QFont chosen =
        QFontDialog::getFont(&accepted, font, nullptr, QString(), QFontDialog::DontUseNativeDialog);
    // The dialog offers sizes beyond the slot's limits; such a size is refused like a typed one.
    const TSlot* size = SlotByName(SlotFontSize);
    if (accepted && size && size->IsOutOfRangeValue(chosen.pointSize())) {
      InformOutOfRange(size);
      accepted = false;
    }
    if (accepted) {
      font.setFamily(chosen.family());
      font.setPointSize(chosen.pointSize());
    }
  }
  // The global font was changed directly above, so the two settings are brought up to it here.
  // After a cancelled dialog they simply receive the values already in force.
  FSlots->BeginUpdate();
  TSlot* name = SlotByName(SlotFontName);
  TSlot* size = SlotByName(SlotFontSize);
  if (name) name->SetValue(font.family());
  if (size) size->SetVInteger(font.pointSize());
  FSlots->EndUpdate();
  // The update held back the window's notices; its cells show the font now in force.
  for (const TSlot* slot : {name, size})
    if (slot) UpdateGUISlot(slot->Index(), false);
  SaveTakenSettings();
  SendToOpenWindows(msgFontChanged);
}

// Option1 names the setting and Option2 carries the choice; an unknown Option1 ends without
// effect.
void TSystemAgent::Response_SetNumberFormat(TAgentMessage& AMessage) {
  const QString slotName = AMessage.Option1 == 1   ? SlotMaxIntegerDigits
                           : AMessage.Option1 == 2 ? SlotFixDecimalDigits
                           : AMessage.Option1 == 3 ? SlotGUIDecimalSeparator
                                                   : QString();
  TSlot* slot = slotName.isEmpty() ? nullptr : SlotByName(slotName);
  if (!slot) return;
  // For the separator Option2 is a position in the list. For the digits it is the number itself:
  // Option1 2 with Option2 3 sets three decimal digits.
  if (AMessage.Option1 == 3)
    slot->SetValueIndex(AMessage.Option2);
  else
    slot->SetValue(QString::number(AMessage.Option2));
}

void TSystemAgent::Response_RegisterProjectFiles(TAgentMessage& AMessage) {
  if (AMessage.Option1 == 1) {
    // Without an application object Qt cannot name the running program, so its path is put
    // together from the program folder.
    const QString program = QCoreApplication::instance()
                                ? QCoreApplication::applicationFilePath()
                                : ApplicationPath() + QStringLiteral("pemla");
    if (RegisterFileAssociation(QStringLiteral(".plx"), ProjectFileType, ProjectFileType, 0,
                                QStringLiteral("%1"), program))
      ModalDialog().Inform(QString(), QStringLiteral("PEMLA project files (*.plx) registered."));
  } else if (UnregisterFileAssociation(QStringLiteral(".plx"))) {
    ModalDialog().Inform(QString(), QStringLiteral("PEMLA project files (*.plx) unregistered."));
  }
}

// Copies the changed settings into FRegistry in memory and returns them. It does not mark them as
// saved: the caller does that once the file has been written.
QList<TSlot*> TSystemAgent::TakeChangedSettings(bool AWithInterface) {
  QList<TSlot*> taken;
  for (qsizetype i = 0; i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    if (!slot || !slot->Savable() || !slot->RegistryModified()) continue;
    // The online switch is no confirmed setting: the last explicit save decides the next start.
    if (slot->Name() == SlotRemoteConnected) continue;
    if (!AWithInterface && InterfaceSlots().contains(slot->Name())) continue;
    TakeIntoRegistry(slot);
    taken << slot;
  }
  return taken;
}

void TSystemAgent::Response_SaveUserInterface(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  const TSlot* autoSave = SlotByName(SlotAutoSaveUserInterface);
  const bool closing = ApplicationClosing;
  // False in one case alone: the program is closing and the automatic saving is switched off. A
  // save asked for by the user includes the interface even then.
  const bool withInterface = !(closing && autoSave && !autoSave->VBoolean());
  // What the user confirmed outlives the exit without "Storage" > "Save".
  const QList<TSlot*> changed = closing ? TakeChangedSettings(withInterface) : QList<TSlot*>();
  // Leaves the file untouched when there is nothing to put into it.
  if (!withInterface && changed.isEmpty()) return;
  if (withInterface) {
    // The task tool, the tool manager and the administration managers are asked to save as well.
    FMessenger->Compose(msgSaveAgent);
    FMessenger->Clear();
    if (auto* tasks = dynamic_cast<QObject*>(Services().TasksTool))
      FMessenger->Address(tasks, false);
    if (auto* tools = dynamic_cast<QObject*>(Services().ToolManager))
      FMessenger->Address(tools, false);
    // Cast by the class last met: the agents come in runs of one class.
    FMessenger->AddressAgentsWhere(
        [](QObject* AAgent) { return CachedCast<TAdminManager>(AAgent) != nullptr; }, false);
    if (!FMessenger->Addressees().isEmpty()) FMessenger->Send();
    // Taken whether changed or not; a kept unreadable line still survives, because
    // TakeIntoRegistry protects it.
    for (const QString& name : InterfaceSlots())
      if (const TSlot* slot = SlotByName(name)) TakeIntoRegistry(slot);
  }
  QString error;
  if (SaveRegistryToIniFile(&error)) {
    for (TSlot* slot : changed)
      slot->SnapRegistryValue();
    UpdateModified();
  } else if (closing) {
    // Nothing shows the notice once the window is gone.
    ModalDialog().Clear();
    ModalDialog().Text().Add(QStringLiteral("Unable to save the settings:"));
    ModalDialog().Text().Add(IniFile());
    ModalDialog().Text().Add(QStringLiteral("Error: ") + error);
    ModalDialog().Inform(QStringLiteral("Error"));
  }
}

void TSystemAgent::Response_BackupApplication(TAgentMessage& AMessage) {
  Q_UNUSED(AMessage)
  // The user asked for it: the outcome is told at once, beside the notice in the log.
  QString error;
  // There are three outcomes: success names the file, a failure shows its cause, and a backup
  // stopped by the user returns false without an error and shows nothing here.
  if (BackupApplication(&error)) {
    ModalDialog().Inform(QStringLiteral("Information"),
                         QStringLiteral("Application backup written to:"), FLastBackupFile);
  } else if (!error.isEmpty()) {
    ModalDialog().Clear();
    ModalDialog().Text().Add(QStringLiteral("Unable to create application backup zip file."));
    ModalDialog().Text().Add(FFailedBackupFile);
    ModalDialog().Text().Add(QStringLiteral("Error: ") + error);
    ModalDialog().Inform(QStringLiteral("Error"));
  }
}

// ---- finalize ----

void TSystemAgent::Finalize() {
  if (Finalized()) return;
  if (TSlot* language = SlotByName(SlotLanguage)) {
    // The value read from the file is passed along with the list, so that it can now be matched to
    // a record.
    language->ChangeValueList(LanguageRecords(), language->Value(), true);
    if (const TRecord* record = language->VRecord()) {
      if (TSlot* code = SlotByName(SlotLanguageCode)) code->SetValue(record->DefCode());
    } else if (const TRecordList* records = LanguageRecords()) {
      // The stored language is not in the list, so the cached code decides, without regard to
      // case: "en" finds "EN". If that fails too, the setting stays without a record.
      for (qsizetype i = 0; i < records->Count(); ++i) {
        const TRecord* record = records->Records(i);
        if (record && record->DefCode().compare(FLanguageCode, Qt::CaseInsensitive) == 0) {
          language->SetValueIndex(int(i));
          break;
        }
      }
    }
  }
  // Comes last: until the agent is finalized, SaveTakenSettings returns at once, so settling the
  // language above does not write the file.
  TAgent::Finalize();
}

void TSystemAgent::DoFinalize() {
  TAgent::DoFinalize();
  // Used for four menus. The group is made with the first entry, and because an action group is
  // exclusive by default, checking one entry unchecks the others. It is captured by value below,
  // since the callbacks outlive this method.
  const auto checkable = [](std::unique_ptr<QActionGroup>& AGroup, QAction* AAction,
                            bool AChecked) {
    if (!AGroup) AGroup = std::make_unique<QActionGroup>(nullptr);
    AAction->setCheckable(true);
    AAction->setActionGroup(AGroup.get());
    AAction->setChecked(AChecked);
  };
  FGUIComponentsLanguage->PopulateControls(
      LanguageRecords(),
      [this](QAction* AAction) {
        if (TSlot* slot = SlotByName(SlotLanguage)) slot->SetValueIndex(ActionTag(AAction));
      },
      [this, checkable](QAction* AAction) {
        const TSlot* slot = SlotByName(SlotLanguage);
        checkable(FLanguageGroup, AAction, slot && slot->ValueIndex() == ActionTag(AAction));
      });
  // The three number menus differ just in these fields; Group is the Option1 that
  // Response_SetNumberFormat expects.
  const struct {
    TGUIMenuComponentList* List;
    TObject* Entries;
    int Group;
    QString SlotName;
    std::unique_ptr<QActionGroup>* ActionGroup;
  } numberMenus[] = {
      {FGUIComponentsIntegerDigits.get(), FNumberFormatDigits.get(), 1, SlotMaxIntegerDigits,
       &FIntegerDigitsGroup},
      {FGUIComponentsDecimalDigits.get(), FNumberFormatDigits.get(), 2, SlotFixDecimalDigits,
       &FDecimalDigitsGroup},
      {FGUIComponentsDecimalSeparator.get(), SVLDecimalSeparator(), 3, SlotGUIDecimalSeparator,
       &FDecimalSeparatorGroup},
  };
  for (const auto& menu : numberMenus) {
    // Copied out of the table because the callbacks may run long after this method and its table
    // are gone. The pointer to the action group stays good: it leads to a member of the agent.
    const int group = menu.Group;
    const QString slotName = menu.SlotName;
    std::unique_ptr<QActionGroup>* actionGroup = menu.ActionGroup;
    menu.List->PopulateControls(
        menu.Entries,
        [this, group](QAction* AAction) {
          FMessenger->Send(msgSetNumberFormat, this, group, ActionTag(AAction));
        },
        [this, slotName, actionGroup, checkable](QAction* AAction) {
          const TSlot* slot = SlotByName(slotName);
          checkable(*actionGroup, AAction, slot && slot->ValueIndex() == ActionTag(AAction));
        });
  }
}

// ---- backup ----

bool TSystemAgent::BackupApplication(QString* AError) {
  const QString archive =
      DataFolder() + QLatin1Char('/') + TimeStampBackupFileName(QStringLiteral("pemla-backup.zip"));
  // Entries are named relative to the data folder, so that a backup restores anywhere. A folder
  // from elsewhere goes in under its own name, a single file from elsewhere at the top.
  const QString data = CleanFolder(DataFolder());
  // With data in "/d", the file "/d/Repositories/Ini/a.ini" is stored as "Repositories/Ini/a.ini".
  // From a folder "/x/Ini" elsewhere, "/x/Ini/a.ini" is stored as "Ini/a.ini". For a single file
  // AFile and ARoot are the same, so just its name is left.
  const auto entryOf = [&data](const QString& AFile, const QString& ARoot) {
    const QString file = CleanFolder(QFileInfo(AFile).absoluteFilePath());
    if (IsInsideFolder(file, data)) return file.mid(data.size() + 1);
    const QString root = CleanFolder(QFileInfo(ARoot).absoluteFilePath());
    return QFileInfo(root).fileName() + file.mid(root.size());
  };
  // files and entries run in step: the entry name at an index belongs to the file at that index,
  // so both must be appended together.
  QStringList files;
  QStringList entries;
  QStringList folders;
  for (const QString& folder : {FSystemMetadataXMLFolder, FUserMetadataXMLFolder, FIniFolder}) {
    // Only folders that exist are expanded; the expansion stops at the first entry that is none.
    if (!QFileInfo(folder).isDir() || folders.contains(folder)) continue;
    folders << folder;
    QStringList below{folder};
    ExpandFolderList(below);
    for (const QString& file : std::as_const(below)) {
      files << file;
      entries << entryOf(file, folder);
    }
  }
  // The program itself is no data: it is reinstalled, not restored.
  for (const QString& file : {DataFolder() + QStringLiteral("/pemla.ini"),
                              ApplicationPath() + QStringLiteral("pemla.chm")})
    if (QFileInfo(file).isFile()) {
      files << file;
      entries << entryOf(file, file);
    }

  Progress().Init(int(files.size()), QStringLiteral("Application Backup"), false,
                  QStringLiteral("Compressing files ..."));
  QString error;
  // Without libzip nothing is opened and the error names the library.
  const bool zipReady = ZipLibraryReady(&error);
  int code = 0;
  // An archive that already has this name starts empty. The pointer owns the archive, so each way
  // out before the release below discards it.
  std::unique_ptr<zip_t, TZipDiscard> zip(
      zipReady ? zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code)
               : nullptr);
  bool broken = false;
  if (!zip && zipReady) {
    // zip_open returned no archive to ask, so the message has to be made from the code it
    // reported.
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, code);
    error = QString::fromLocal8Bit(zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
  }
  for (qsizetype i = 0; zip && error.isEmpty() && i < files.size(); ++i) {
    if (Progress().IncCheckBreakByUser()) {
      broken = true;
      break;
    }
    const QString file = QFileInfo(files.at(i)).absoluteFilePath();
    const QString& entry = entries.at(i);
    // Offset 0 and length -1 mean the whole file. libzip reads it only during zip_close, so the
    // file must still be there then, and a read error shows up at that point.
    zip_source_t* source = zip_source_file(zip.get(), QFile::encodeName(file).constData(), 0, -1);
    const zip_int64_t index = source ? zip_file_add(zip.get(), entry.toUtf8().constData(), source,
                                                    ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                     : -1;
    // The archive takes over the source only when adding succeeds; after a failure it still
    // belongs to this code and has to be freed. The error ends the loop at its next test.
    if (index < 0) {
      if (source) zip_source_free(source);
      error = QString::fromLocal8Bit(zip_strerror(zip.get()));
    }
  }
  if (zip && !broken && error.isEmpty()) {
    if (files.isEmpty()) {
      // libzip writes no file for an archive without entries.
      error = QStringLiteral("No files to back up.");
    } else if (zip_close(zip.get()) != 0) {
      error = QString::fromLocal8Bit(zip_strerror(zip.get()));
    } else {
      // zip_close has written and freed the archive, so the pointer must not discard it again. If
      // zip_close fails, the archive stays open and the reset below disposes of it.
      zip.release();
    }
  }
  // The archive is let go before the incomplete file is removed further down.
  zip.reset();
  Progress().Stop();

  const QString argument = QStringLiteral("Backup file: ") + archive;
  if (broken) {
    QFile::remove(archive);
    FInformer->NotifySkipped(argument, QStringLiteral("Break by user."));
    return false;
  }
  if (!error.isEmpty()) {
    QFile::remove(archive);
    // Never thrown; it just carries the cause to the log in the form NotifyFailed takes.
    const std::runtime_error exception(error.toStdString());
    FInformer->NotifyFailed(
        archive, QStringLiteral("Unable to create application backup zip file."), &exception);
    // Response_BackupApplication shows this path. FLastBackupFile is left alone, so it goes on
    // naming the last backup that succeeded.
    FFailedBackupFile = archive;
    if (AError) *AError = error;
    return false;
  }
  FLastBackupFile = archive;
  FInformer->NotifyDone(argument);
  return true;
}
