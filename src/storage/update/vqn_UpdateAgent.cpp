/*
 * Looks for, downloads, checks and installs program updates over FTP, and on the developer's side
 * builds, signs and uploads them. A download lands in the temporary folder, is verified and
 * unpacked by StagePackage and then moves to the update store, from which InstallPackage stages it
 * once more before it starts the external updater. The flows share the loaded settings, the last
 * error text and one FTP client, so ReadSettings has to run before a transfer or a signature
 * check. Task messages start the flows; LookForUpdate can also run silently and then leaves its
 * result only in a slot.
 */
#include "storage/update/vqn_UpdateAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

#include <stdexcept>

#include "core/agents/vqn_ShellInterfaces.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Internet.h"
#include "core/system/all_Paths.h"
#include "core/system/all_System.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Progress.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"

namespace {

// A QPointer turns null by itself when the agent is destroyed, so Instance() returns null then and
// not a dangling pointer.
QPointer<TUpdateAgent> GUpdateAgent;

// The slot names are also the lookup keys: CreateSlots makes the slots under them, and Version,
// LatestVersion and LookForUpdate use the found slot at once. Those three therefore need
// CreateSlots to have run.
const QString SlotVersion = QStringLiteral("Version");
const QString SlotLatestVersion = QStringLiteral("Latest Version");
// A start-up check must not hold the start for long; the user's own check may wait longer.
constexpr int SilentTimeout = 5000;
constexpr int InteractiveTimeout = 30000;

// Replaces the list's content; without the clearing, lines of an earlier dialog would stay above
// the new ones.
void SetLines(TSafeStringList& AList, const QStringList& ALines) {
  AList.Clear();
  for (const QString& line : ALines)
    AList.Add(line);
}

// A Yes/No question of the modal dialog; true for the first answer.
bool AskConfirmation(const QStringList& AText, const QString& AYes, const QString& ANo) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  SetLines(dialog.Text(), AText);
  SetLines(dialog.TextYes(), {AYes});
  SetLines(dialog.TextNo(), {ANo});
  // Any result but the first answer counts as No, so the callers go on only after an explicit Yes.
  return dialog.AskYesNo(QStringLiteral("Confirmation")) == drFirst;
}

// Without an answer text the dialog shows its plain notice; with one, the text becomes the caption
// of the single answer. The result of Ask is dropped, as there is nothing to choose.
void Inform(const QStringList& AText, const QString& AAnswer = QString()) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  SetLines(dialog.Text(), AText);
  if (AAnswer.isEmpty()) {
    dialog.Inform(QStringLiteral("Information"));
    return;
  }
  SetLines(dialog.TextYes(), {AAnswer});
  dialog.Ask(QStringLiteral("Information"));
}

// True when the file is gone afterwards: a file that was never there is a success, and only a
// failed removal gives false.
bool RemoveIfThere(const QString& AFile) {
  return !QFileInfo::exists(AFile) || QFile::remove(AFile);
}

// Copies a file; the reason when it fails.
QString CopyInto(const QString& ASource, const QString& ATarget) {
  // CopyFileTo reports failure by an exception; it is turned into a text here, so that callers can
  // pass the reason on. An empty result means the copy was made.
  try {
    CopyFileTo(ASource, ATarget);
    return {};
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  }
}

} // namespace

const TAgentClass* TUpdateAgent::StaticAgentClass() {
  // The static local registers the class on the first call only; later calls return the same
  // pointer.
  static const TAgentClass* cls = RegisterAgentClass<TUpdateAgent, TAgent>();
  return cls;
}

TUpdateAgent::TUpdateAgent(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}

TUpdateAgent::~TUpdateAgent() = default;

// Null before ComposeIdentity has run and again after the agent is gone, so callers have to test
// it.
TUpdateAgent* TUpdateAgent::Instance() {
  return GUpdateAgent.data();
}

void TUpdateAgent::ComposeIdentity() {
  TAgent::ComposeIdentity();
  FName = QStringLiteral("Update Agent");
  GUpdateAgent = this;
}

void TUpdateAgent::InitializeProperties() {
  TAgent::InitializeProperties();
  FIconIndex = 7;
}

void TUpdateAgent::CreateSlots() {
  TAgent::CreateSlots();
  // The product version stands in when the application version is empty. The value chosen here is
  // what offered updates are compared with, and what BuildPackage signs a package for.
  QString version = GetApplicationVersion();
  if (version.isEmpty()) version = GetProductVersion();
  FSlots->AddSlotText(SlotVersion, QStringLiteral("Installed Version"), version, false)
      ->SetInitSavable(false);
  FSlots->AddSlotText(SlotLatestVersion, QStringLiteral("Latest Version"), QString(), false)
      ->SetInitSavable(false);
}

void TUpdateAgent::RegisterTaskEvents() {
  TAgent::RegisterTaskEvents();
  FTaskEvents->AddTask(msgLookForUpdate, [this](TAgentMessage&) { LookForUpdate(true); });
  // A package already kept and unpacked is installed without a download. Only when one of its
  // files is absent is the user asked whether to look on the internet.
  FTaskEvents->AddTask(msgInstallUpdate, [this](TAgentMessage&) {
    if (InstallablePackage())
      InstallPackage();
    else
      AskInstallFromInternet();
  });
  // The fetch does not end with the download: when the package passes its checks, FetchPackage
  // goes straight on to InstallPackage.
  FTaskEvents->AddTask(msgFetchAndInstallUpdate, [this](TAgentMessage&) { FetchPackage(); });
  FTaskEvents->AddTask(msgUploadUpdates, [this](TAgentMessage&) { UploadPackage(); });
  FTaskEvents->AddTask(msgBuildSetup, [this](TAgentMessage&) { BuildSetup(); });
}

QString TUpdateAgent::Version() const {
  return FSlots->GetSlotByName(SlotVersion)->Value();
}

QString TUpdateAgent::LatestVersion() const {
  return FSlots->GetSlotByName(SlotLatestVersion)->Value();
}

// An empty latest version means that no check has succeeded yet, which is not a new version. The
// offered version is the first argument of the comparison, the installed one the second.
bool TUpdateAgent::HasNewVersion() const {
  return !LatestVersion().isEmpty() && IsNewerVersion(LatestVersion(), Version());
}

QString TUpdateAgent::UpdateStore() {
  return TSystemAgent::DataFolder() + QStringLiteral("/_system/Update");
}

// Falls back to a folder under the data folder when there is no system agent or it names no
// folder. The trailing separator is cut because callers append their own slash.
QString TUpdateAgent::TemporaryFolder() const {
  const TSystemAgent* system = TSystemAgent::Instance();
  const QString folder = system ? system->TemporaryFolder() : QString();
  return RemoveTrailingBackslash(
      folder.isEmpty() ? TSystemAgent::DataFolder() + QStringLiteral("/_system/Temp") : folder);
}

// FetchPackage downloads to this same path, so a build and a download replace each other's
// package.
QString TUpdateAgent::BuiltPackage() const {
  return TemporaryFolder() + QLatin1Char('/') + UpdatePackage::PackageFileName;
}

QString TUpdateAgent::BuiltVersionFile() const {
  return TemporaryFolder() + QLatin1Char('/') + UpdatePackage::VersionFileName;
}

void TUpdateAgent::ShowError(const QStringList& ALines) {
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  SetLines(dialog.Text(), ALines);
  dialog.Inform(QStringLiteral("Error"));
}

// Loads the settings anew on each call and points the client at the download account. FError is
// written only on failure, so read it only after a false result. The call ends an open connection
// through ConfigureClient and must not come in the middle of a transfer.
bool TUpdateAgent::ReadSettings(bool AInteractive) {
  QString error;
  // FSettings is replaced before the checks, so it holds what was loaded even when the result is
  // false; BuildPackage uses it that way.
  FSettings = TUpdateSettings::Load(&error);
  if (error.isEmpty() && !FSettings.IsConfigured())
    error = QStringLiteral("No update server is configured (") + TUpdateSettings::ConfigFile() +
            QStringLiteral(").");
  if (error.isEmpty()) {
    ConfigureClient(FSettings.User, FSettings.Password, AInteractive);
    return true;
  }
  FError = error;
  return false;
}

void TUpdateAgent::ConfigureClient(const QString& AUser, const QString& APassword,
                                   bool AInteractive) {
  // Made for the first transfer: a start without an update server opens no transfer library.
  if (!FFTPClient) FFTPClient = std::make_unique<TFTPClient>();
  // A session opened under the earlier host or account is closed first, since the new values only
  // matter to the next Connect.
  FFTPClient->Disconnect();
  TFTPConnection& connection = FFTPClient->IdFTP();
  connection.Host = FSettings.Host;
  connection.Port = FSettings.Port;
  connection.Username = AUser;
  connection.Password = APassword;
  connection.RequireTLS = FSettings.RequireTLS;
  connection.CAFile = FSettings.CAFile;
  FFTPClient->SetTimeout(AInteractive ? InteractiveTimeout : SilentTimeout);
  // A silent check sets an empty handler, so that one left by an earlier interactive transfer does
  // not show progress during start-up.
  FFTPClient->OnProgress =
      AInteractive ? ProgressControllerHandler(Progress()) : TEventWorkProgress();
}

// ---- version check ----

void TUpdateAgent::LookForUpdate(bool AInteractive) {
  const QString versionFile = TemporaryFolder() + QLatin1Char('/') + UpdatePackage::VersionFileName;
  // The old version file and the slot's value go first: if this check fails, HasNewVersion answers
  // false and not from the last check's result.
  RemoveIfThere(versionFile);
  FSlots->GetSlotByName(SlotLatestVersion)->SetValue(QString());
  bool ok = ReadSettings(AInteractive);
  // Without an update server there is nothing to try again later.
  const bool configured = ok;
  // Holds the settings error for the case that no transfer is tried; once one has run, the
  // client's own error takes its place.
  QString error = FError;
  if (ok) {
    if (AInteractive)
      Progress().Init(100, QStringLiteral("Looking for updates"), false,
                      QStringLiteral("Connecting with PEMLA server ..."));
    ok = FFTPClient->Connect();
    if (ok) {
      if (AInteractive)
        Progress().UpdateInfo(QStringLiteral("Downloading version information file ..."));
      QDir().mkpath(TemporaryFolder());
      ok = FFTPClient->Download(FSettings.Folder, UpdatePackage::VersionFileName, versionFile);
    }
    // Read before Disconnect, which can fail with an error of its own and hide the reason of the
    // transfer. The error only counts when ok is false.
    error = FFTPClient->Error();
    FFTPClient->Disconnect();
    if (AInteractive) Progress().Stop();
  }
  // A silent check ends without a message. An interactive one advises a later try only when a
  // server was configured and the transfer failed.
  if (!ok) {
    if (AInteractive && configured)
      ShowError({QStringLiteral("Unable to run download:"), error,
                 QStringLiteral("Please try again later.")});
    else if (AInteractive)
      ShowError({QStringLiteral("Unable to look for updates."), error});
    return;
  }
  QString version;
  QByteArray signature;
  // The signature is read but not used here, because it covers the package, which has not been
  // fetched yet. The version serves only for the comparison and the question; StagePackage
  // verifies it before anything is unpacked.
  if (!UpdatePackage::ReadVersionFile(versionFile, version, signature)) {
    if (AInteractive)
      ShowError({QStringLiteral("Unable to retrieve update information."),
                 QStringLiteral("Please try again later.")});
    return;
  }
  FSlots->GetSlotByName(SlotLatestVersion)->SetValue(version);
  // A silent check stops at the filled slot; whoever started it can ask HasNewVersion.
  if (!AInteractive) return;
  if (HasNewVersion()) {
    if (AskConfirmation({QStringLiteral("A new version of PEMLA is available."),
                         QStringLiteral("Start download now?")},
                        QStringLiteral("Yes, download the latest version of PEMLA."),
                        QStringLiteral("No, do not download anything now.")))
      FetchPackage();
    return;
  }
  Inform({QStringLiteral("Congratulations, you are running the latest verion of PEMLA.")});
}

// ---- download ----

bool TUpdateAgent::FetchPackage() {
  const QString temporary = TemporaryFolder();
  const QString versionFile = temporary + QLatin1Char('/') + UpdatePackage::VersionFileName;
  const QString package = temporary + QLatin1Char('/') + UpdatePackage::PackageFileName;
  // The text steers the rest of the method: while it is empty the next step runs, and the first
  // reason that fills it leads to the clean-up below.
  QString error;
  if (!ReadSettings(true)) {
    error = FError;
  } else {
    Progress().Init(100, QStringLiteral("Downloading update package"), false,
                    QStringLiteral("Connecting with PEMLA server ..."));
    bool ok = FFTPClient->Connect();
    if (ok) {
      Progress().UpdateInfo(QStringLiteral("Transferring data ..."));
      QDir().mkpath(temporary);
      // The version file carries the package's signature.
      ok = FFTPClient->Download(FSettings.Folder, UpdatePackage::VersionFileName, versionFile) &&
           FFTPClient->Download(FSettings.Folder, UpdatePackage::PackageFileName, package);
      Progress().Inc();
    }
    if (!ok) error = FFTPClient->Error();
    // A failed disconnect also spoils the download, but it must not replace an earlier and more
    // telling error.
    if (!FFTPClient->Disconnect() && error.isEmpty()) error = FFTPClient->Error();
    Progress().Stop();
  }
  // Separates a package rejected for its content from a broken transfer or a local failure,
  // because only the latter are worth another try.
  bool refused = false;
  if (error.isEmpty()) error = StagePackage(package, versionFile, &refused);
  if (error.isEmpty()) {
    // The checked package is kept beside its staging folder, so that an install checks it again.
    const QString store = UpdateStore();
    for (const QString& name : {UpdatePackage::VersionFileName, UpdatePackage::PackageFileName}) {
      const QString kept = store + QLatin1Char('/') + name;
      // QFile::rename does not overwrite, so the file kept from an earlier update has to be
      // removed first. Where a plain rename is impossible, as between two drives, Qt copies the
      // file and deletes the source.
      if (!RemoveIfThere(kept) || !QFile::rename(temporary + QLatin1Char('/') + name, kept))
        error = QStringLiteral("Unable to keep ") + kept;
    }
  }
  if (!error.isEmpty()) {
    // A refused or broken download leaves nothing behind.
    RemoveIfThere(package);
    RemoveIfThere(versionFile);
    // The download worked: a package refused for what it is would be refused again.
    if (refused)
      ShowError({QStringLiteral("The downloaded update package was refused and deleted."),
                 QStringLiteral("Reason: ") + error,
                 QStringLiteral("Downloading it again will not help.")});
    else
      ShowError({QStringLiteral("Unable to run FTP download."), QStringLiteral("Error: ") + error,
                 QStringLiteral("Please try again later.")});
    return false;
  }
  // From here on the package is read from the store; the temporary files have been moved away.
  return InstallPackage();
}

// Returns an empty text on success, otherwise the reason. Verification needs FSettings.PublicKey,
// so ReadSettings comes first. ARefused becomes true only when the package itself is at fault, not
// when the version file cannot be read.
QString TUpdateAgent::StagePackage(const QString& APackage, const QString& AVersionFile,
                                   bool* ARefused) {
  bool refused = false;
  // InstallPackage passes no flag; the local one takes its place, so the code below can write
  // through the pointer without testing it.
  if (!ARefused) ARefused = &refused;
  *ARefused = false;
  QString version;
  QByteArray signature;
  QString error;
  if (!UpdatePackage::ReadVersionFile(AVersionFile, version, signature))
    return QStringLiteral("Unable to retrieve update information.");
  // The signature is checked before extraction, so nothing from an unverified package reaches the
  // staging folder.
  if (!UpdatePackage::Verify(APackage, version, signature, FSettings.PublicKey, &error)) {
    *ARefused = true;
    return error;
  }
  // The version is signed with the package: an older one is no update.
  if (!IsNewerVersion(version, Version())) {
    *ARefused = true;
    return QStringLiteral("The update package's version ") + version +
           QStringLiteral(" is not above the installed version ") + Version() + QLatin1Char('.');
  }
  // Extraction can fail because of the package or because of the disk. A refusal is returned as it
  // is, while other failures name the package and the folder, which is where the user has to look.
  if (!UpdatePackage::ExtractToStaging(APackage, StagingFolder(), &error, ARefused))
    return *ARefused ? error
                     : QStringLiteral("Failed to extract ") + APackage + QStringLiteral(" to ") +
                           StagingFolder() + QStringLiteral("; ") + error;
  return {};
}

// ---- install ----

bool TUpdateAgent::InstallablePackage() const {
  // Tests only that the files are there: the kept pair in the store and each member in the staging
  // folder. What they contain is checked in InstallPackage.
  const QString store = UpdateStore();
  for (const QString& name : {UpdatePackage::VersionFileName, UpdatePackage::PackageFileName})
    if (!QFileInfo(store + QLatin1Char('/') + name).isFile()) return false;
  for (const QString& member : UpdatePackage::Members())
    if (!QFileInfo(StagingFolder() + QLatin1Char('/') + member).isFile()) return false;
  return true;
}

void TUpdateAgent::AskInstallFromInternet() {
  if (AskConfirmation({QStringLiteral("No local update files found."),
                       QStringLiteral("Check the internet for PEMLA updates?")},
                      QStringLiteral("Yes, look for new updates on the internet."),
                      QStringLiteral("No, abort update process.")))
    LookForUpdate(true);
}

bool TUpdateAgent::ConfirmBackup() {
  // A missing system agent counts as a failed backup. The update then goes on only if the user
  // agrees to do without one.
  TSystemAgent* system = TSystemAgent::Instance();
  if (system && system->BackupApplication()) return true;
  return AskConfirmation(
      {QStringLiteral("Application backup failed."), QStringLiteral("Continue update process?")},
      QStringLiteral("Yes, continue update process."), QStringLiteral("No, stop update process."));
}

bool TUpdateAgent::InstallPackage() {
  // What the updater gets is checked again now: the staged files are made anew from the kept
  // package once its signature holds.
  const QString store = UpdateStore();
  const QString package = store + QLatin1Char('/') + UpdatePackage::PackageFileName;
  // The settings come first because StagePackage verifies with the public key they carry; if they
  // fail, nothing is staged and their error is shown.
  QString error =
      ReadSettings(true)
          ? StagePackage(package, store + QLatin1Char('/') + UpdatePackage::VersionFileName)
          : FError;
  // A package can verify and unpack and still lack a member the updater needs, so the files are
  // counted after staging.
  if (error.isEmpty() && !InstallablePackage())
    error = QStringLiteral("The update package lacks some of its files.");
  else if (error.isEmpty() && FSettings.Updater.isEmpty())
    error = QStringLiteral("No updater program is configured.");
  if (!error.isEmpty()) {
    ShowError({QStringLiteral("Unable to run PEMLA update utility."), error,
               QStringLiteral("Update process terminates.")});
    return false;
  }
  // Saying No here or to the next question leaves the kept package and the staged files in place,
  // so a later install command finds them without a download.
  if (!ConfirmBackup()) return false;
  if (!AskConfirmation({QStringLiteral("PEMLA must shut down in order to install updates."),
                        QStringLiteral("All unsaved project data will be lost."),
                        QStringLiteral("Continue the update process?")},
                       QStringLiteral("Yes, close PEMLA and install updates now."),
                       QStringLiteral("No, abort update process.")))
    return false;
  // Detached, because the updater has to outlive this program, which is about to close. It gets
  // the staging folder first and the application folder second.
  if (!QProcess::startDetached(FSettings.Updater,
                               {StagingFolder(), TSystemAgent::ApplicationFolder()})) {
    ShowError({QStringLiteral("Unable to run PEMLA update utility."),
               QStringLiteral("Update process terminates.")});
    return false;
  }
  // The ordinary shutdown, once the running message cascade is over.
  if (IMainWindow* main = Services().MainWindow)
    if (QObject* window = main->MainWindowObject())
      QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
  // True means that the updater was started and the close requested, not that the update is
  // installed.
  return true;
}

// ---- developer commands ----

bool TUpdateAgent::BuildPackage() {
  // Picks the NotifyFailed overload by the number of lines, one, two or three, and returns false
  // so that a step can report and leave in one statement. A cause is passed on only when its text
  // is not empty.
  const auto fail = [this](const QStringList& ALines, const QString& ACause = QString()) {
    const std::runtime_error cause(ACause.toStdString());
    if (ALines.size() == 1)
      FInformer->NotifyFailed(ALines.at(0), ACause.isEmpty() ? nullptr : &cause);
    else if (ALines.size() == 2)
      FInformer->NotifyFailed(ALines.at(0), ALines.at(1), ACause.isEmpty() ? nullptr : &cause);
    else
      FInformer->NotifyFailed(ALines.at(0), ALines.at(1), ALines.at(2),
                              ACause.isEmpty() ? nullptr : &cause);
    return false;
  };
  TSystemAgent* system = TSystemAgent::Instance();
  if (!system) return fail({QStringLiteral("No system agent.")});
  const QString updateFolder = RemoveTrailingBackslash(NormalizeSeparators(system->UpdateFolder()));
  // The program, the help file and the user database are taken from this folder, which BuildSetup
  // fills; run that first, or the package gets what an earlier set-up left there.
  const QString setupFolder = RemoveTrailingBackslash(NormalizeSeparators(system->SetupFolder()));
  // An empty folder would be the current folder, which the build empties.
  if (updateFolder.isEmpty())
    return fail({QStringLiteral("No \"Update Folder\" is set."),
                 QStringLiteral("Unable to force and clean folder.")});
  if (setupFolder.isEmpty()) return fail({QStringLiteral("No \"Setup Folder\" is set.")});
  QString error;
  // The result is not used: a build needs only the signing key and the updater's path from
  // FSettings, and a missing key is reported by the next step.
  ReadSettings(true);
  // The key is read before the update folder is touched, so a missing key does not cost the files
  // of the last build.
  const QByteArray privateKey = UpdatePackage::ReadPrivateKey(FSettings.SigningKeyFile, &error);
  if (privateKey.isEmpty()) return fail({QStringLiteral("Unable to create version file.")}, error);

  if (!MakeFolder(updateFolder, &error, true))
    return fail({QStringLiteral("Unable to force and clean folder.")}, error);
  // Zipping a whole program takes its time: the steps are shown, the package's by its share.
  Progress().Init(100, QStringLiteral("Building update package"), false,
                  QStringLiteral("Zipping the system database ..."));
  // The destructor closes the progress display on every return below, the failing ones included.
  const struct TStopProgress {
    ~TStopProgress() { Progress().Stop(); }
  } stopProgress;
  // The whole folder is zipped later, so a file left from an earlier build would end up in the new
  // package.
  DeleteFolderFiles(updateFolder);
  // A dynamic_cast of null gives null, so a missing list, a missing agent and an agent of another
  // type all end in the same failure below.
  auto* systemProxies = dynamic_cast<TLocalProxyManager*>(
      OwnerList() ? OwnerList()->FirstAgentOfClass(QStringLiteral("TSystemProxyManager"))
                  : nullptr);
  if (!systemProxies ||
      !systemProxies->SaveToZip(updateFolder + QStringLiteral("/systemxml.zip"), &error))
    return fail({QStringLiteral("Unable to create system database zip file.")}, error);
  Progress().Update(5, QStringLiteral("Zipping the user database ..."));
  if (!ZipFolder(setupFolder + QStringLiteral("/Repositories/Metadata/userXML"),
                 updateFolder + QStringLiteral("/defuserxml.zip"), &error))
    return fail({QStringLiteral("Unable to create user database zip file.")}, error);
  Progress().Update(10, QStringLiteral("Copying the program files ..."));
  // BuildSetup copies the running program under its own file name, so the same name finds it in
  // the setup folder; the package holds it under a fixed one.
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  struct TCopy {
    QString Source;
    QString Target;
    bool Optional;
  };
  const TCopy copies[] = {
      {FSettings.Updater, updateFolder + QStringLiteral("/pemla_update.exe"), false},
      {setupFolder + QLatin1Char('/') + program, updateFolder + QStringLiteral("/pemla1.exe"),
       false},
      // Linux installations may have no help file.
      {setupFolder + QStringLiteral("/pemla.chm"), updateFolder + QStringLiteral("/pemla.chm"),
       true}};
  for (const TCopy& copy : copies) {
    // Only an optional file may be absent. A missing required file goes on to the copy, which
    // fails and gives the reason.
    if (copy.Optional && !QFileInfo::exists(copy.Source)) continue;
    if (const QString cause = copy.Source.isEmpty() ? QStringLiteral("No source file.")
                                                    : CopyInto(copy.Source, copy.Target);
        !cause.isEmpty())
      return fail({QStringLiteral("Source: ") + copy.Source,
                   QStringLiteral("Destination: ") + copy.Target,
                   QStringLiteral("Unable to copy file.")},
                  cause);
  }
  QDir().mkpath(TemporaryFolder());
  Progress().Update(15, QStringLiteral("Zipping the update package ..."));
  // The zipping takes the range from 15 to 95 of the display: a share of 0.5 gives 15 + 40 = 55,
  // and a share of 1 gives 95, where the signing step goes on.
  if (!ZipFolder(updateFolder, BuiltPackage(), &error,
                 [](double AShare) { Progress().Update(15 + int(AShare * 80)); }))
    return fail({QStringLiteral("Folder: ") + updateFolder,
                 QStringLiteral("Destination: ") + BuiltPackage(),
                 QStringLiteral("Unable to zip folder.")},
                error);
  Progress().Update(95, QStringLiteral("Signing the update package ..."));
  // The signature covers the running program's version, while the packed program comes from the
  // setup folder, so both have to be of the same version.
  const QByteArray signature = UpdatePackage::Sign(BuiltPackage(), Version(), privateKey, &error);
  // The version file is written only when there is a signature; the order of the two tests sees to
  // that.
  if (signature.isEmpty() ||
      !WriteFileAtomically(BuiltVersionFile(), UpdatePackage::VersionFileText(Version(), signature),
                           &error))
    return fail({QStringLiteral("Unable to create version file.")}, error);
  // The public half is what installations pin.
  FInformer->NotifyDone(BuiltPackage(),
                        QStringLiteral("Signed for version ") + Version() +
                            QStringLiteral("; public key: ") +
                            QString::fromLatin1(UpdatePackage::PublicKeyOf(privateKey).toBase64()));
  return true;
}

bool TUpdateAgent::UploadPackage() {
  // Each upload makes its package anew. The build also loads FSettings, from which the host and
  // the target folder are taken below.
  if (!BuildPackage()) return false;
  // The upload account is asked each time and kept only for this upload.
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  SetLines(dialog.Text(), {QStringLiteral("Account on the PEMLA update server:")});
  dialog.SetEditCaption1(QStringLiteral("Account"));
  // Cancelling the login ends the upload, but the built package stays in the temporary folder.
  if (dialog.InputLogin(QStringLiteral("Upload Updates"), QString()) != drFirst) return false;
  const QString user = dialog.EditValue1();
  QString password = dialog.EditValue2();
  // The dialog outlives this call, so the typed password is taken out of it at once.
  dialog.SetEditValue2(QString());
  // Has to follow BuildPackage, whose ReadSettings sets the client to the download account; the
  // other way round, the upload would run under that one.
  ConfigureClient(user, password, true);
  password.fill(QLatin1Char(' '));
  password.clear();

  Progress().Init(100, QStringLiteral("Uploading PEMLA files 0/2"), false,
                  QStringLiteral("Connecting with PEMLA server ..."));
  bool ok = FFTPClient->Connect();
  // The package goes first: a version file never announces a package that is not there yet.
  const struct {
    QString File;
    const char* Caption;
  } files[] = {{BuiltPackage(), "Uploading PEMLA files 1/2"},
               {BuiltVersionFile(), "Uploading PEMLA files 2/2"}};
  for (const auto& file : files) {
    // After a failed connection or a failed package the rest is skipped, so the version file is
    // not sent without its package.
    if (!ok) break;
    Progress().Update(100, 0, QString::fromLatin1(file.Caption), file.File);
    ok = FFTPClient->Upload(file.File, FSettings.Folder, QString());
  }
  // Taken before Disconnect, whose own outcome could replace the reason of the failed upload.
  QString error = ok ? QString() : FFTPClient->Error();
  FFTPClient->Disconnect();
  // The client is kept for later transfers, so the upload password is removed from it. The next
  // ReadSettings enters the download account again.
  FFTPClient->IdFTP().Password.clear();
  Progress().Stop();
  if (!ok) {
    ShowError({QStringLiteral("Unable to upload system files."), QStringLiteral("Error: ") + error,
               QStringLiteral("Please try again later.")});
    return false;
  }
  Inform({QStringLiteral("PEMLA successfully uploaded.")},
         QStringLiteral("Great! Thanks for letting me know."));
  return true;
}

// Fills the setup folder from the running installation: the program, its help file and both
// databases as XML. It stops at the first failure and leaves what was copied until then.
// BuildPackage later takes its program and user database from here.
bool TUpdateAgent::BuildSetup() {
  TSystemAgent* system = TSystemAgent::Instance();
  const QString setup =
      system ? RemoveTrailingBackslash(NormalizeSeparators(system->SetupFolder())) : QString();
  QString error;
  // The empty name is tested first, so MakeFolder never gets one; the message then names the
  // missing setting and not a folder.
  if (setup.isEmpty() || !MakeFolder(setup, &error, true)) {
    FInformer->NotifyFailed(setup.isEmpty() ? QStringLiteral("No \"Setup Folder\" is set.") : setup,
                            QStringLiteral("Unable to create folder."));
    return false;
  }
  const QString program = QCoreApplication::applicationFilePath();
  const QString help = TSystemAgent::ApplicationPath() + QStringLiteral("pemla.chm");
  for (const QString& source : {program, help}) {
    // Only the help file may be missing; without the program itself the set-up fails at the copy.
    if (source == help && !QFileInfo::exists(help)) continue;
    const QString target = setup + QLatin1Char('/') + QFileInfo(source).fileName();
    if (const QString cause = CopyInto(source, target); !cause.isEmpty()) {
      const std::runtime_error exception(cause.toStdString());
      FInformer->NotifyFailed(QStringLiteral("Source: ") + source,
                              QStringLiteral("Destination: ") + target,
                              QStringLiteral("Unable to copy file."), &exception);
      return false;
    }
  }
  // Executable as the running program is.
  QFile::setPermissions(setup + QLatin1Char('/') + QFileInfo(program).fileName(),
                        QFileInfo(program).permissions());
  const TAgentList* agents = OwnerList();
  auto* systemProxies = dynamic_cast<TLocalProxyManager*>(
      agents ? agents->FirstAgentOfClass(QStringLiteral("TSystemProxyManager")) : nullptr);
  const QString systemXML = setup + QStringLiteral("/_system/Metadata/systemXML");
  // The tests run in order: nothing is saved without a proxy manager and an existing folder.
  // SaveToFolder returns its reason, which is kept in error; if an earlier test fails, error stays
  // empty and no cause is reported.
  if (!systemProxies || !QDir().mkpath(systemXML) ||
      !(error = systemProxies->SaveToFolder(systemXML)).isEmpty()) {
    const std::runtime_error cause(error.toStdString());
    FInformer->NotifyFailed(systemXML, QStringLiteral("Unable to copy system database to folder."),
                            error.isEmpty() ? nullptr : &cause);
    return false;
  }
  auto* userProxies = dynamic_cast<TLocalProxyManager*>(
      agents ? agents->FirstAgentOfClass(QStringLiteral("TUserProxyManager")) : nullptr);
  const QString userXML = setup + QStringLiteral("/Repositories/Metadata/userXML");
  if (!userProxies || !QDir().mkpath(userXML)) {
    FInformer->NotifyFailed(userXML,
                            QStringLiteral("Unable to copy user database body to folder."));
    return false;
  }
  // Emptied first, so that files of an earlier set-up do not stay among the new ones; BuildPackage
  // zips this folder as it is.
  DeleteFolderFiles(userXML);
  // An empty text means that the save succeeded; otherwise it is the reason and goes into the
  // report.
  if (const QString failure = userProxies->SaveBodyToFolder(userXML); !failure.isEmpty()) {
    const std::runtime_error cause(failure.toStdString());
    FInformer->NotifyFailed(userXML, QStringLiteral("Unable to copy user database body to folder."),
                            &cause);
    return false;
  }
  FInformer->NotifyDone(QStringLiteral("Setup folder: ") + setup);
  return true;
}
