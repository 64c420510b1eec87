// The update agent: compares the installed version with the one on the update server, fetches,
// checks and stages the signed package and hands over to the updater; for the developer it
// builds the setup folder and the package and uploads both files.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/agents/vqn_ShellInterfaces.h"
#include "storage/update/vqn_UpdatePackage.h"

#include <QString>

#include <memory>

class TFTPClient;

class TUpdateAgent : public TAgent, public IUpdateAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TUpdateAgent(const TAgentCreateArgs& AArgs);
  ~TUpdateAgent() override;
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }
  static TUpdateAgent* Instance();

  QString Version() const;
  QString LatestVersion() const;
  // Only a published version above the installed one is new.
  bool HasNewVersion() const;

  // The version check without any dialog or progress; an unreachable server leaves "Latest
  // Version" empty.
  void CheckVersion() { LookForUpdate(false); }
  void LookForUpdate(bool AInteractive);
  // Fetches the version file and the package, checks the signature and stages the package, then
  // installs it. False on any failure (told in a dialog).
  bool FetchPackage();
  // A checked package stands in the staging folder with all its members.
  bool InstallablePackage() const;
  bool HasInstallablePackage() const override { return InstallablePackage(); }
  // Checks the kept package again, backs up, asks, starts the updater and closes the program.
  bool InstallPackage();
  // Developer commands.
  bool BuildPackage();
  bool UploadPackage();
  bool BuildSetup();

  // Where downloaded packages are kept and staged: "_system/Update" in the data folder.
  static QString UpdateStore();
  static QString StagingFolder() { return UpdateStore() + QStringLiteral("/Staging"); }
  // The settings in use (read again before every transfer).
  const TUpdateSettings& Settings() const { return FSettings; }
  // The built package and version file (developer), in the temporary folder.
  QString BuiltPackage() const;
  QString BuiltVersionFile() const;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;

private:
  bool ReadSettings(bool AInteractive);
  void ConfigureClient(const QString& AUser, const QString& APassword, bool AInteractive);
  QString TemporaryFolder() const;
  // A dialog "Error" with the lines.
  void ShowError(const QStringList& ALines);
  void AskInstallFromInternet();
  bool ConfirmBackup();
  // Checks the package against its version file and the pinned key, then stages it; the reason
  // when it is refused or cannot be staged. ARefused tells a refusal of the package itself (its
  // signature, version or entries), which no second try mends.
  QString StagePackage(const QString& APackage, const QString& AVersionFile,
                       bool* ARefused = nullptr);

  std::unique_ptr<TFTPClient> FFTPClient;
  TUpdateSettings FSettings;
  QString FError;
};
