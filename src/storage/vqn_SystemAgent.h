// The system agent: folders of the installation, settings file, number format, font, language, CSV
// conventions, backup.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/system/vqn_Services.h"

#include <QString>

#include <memory>

class QActionGroup;
class TGUIMenuComponentList;
class TSafeStringList;

class TSystemAgent : public TAgent, public ISystemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TSystemAgent(const TAgentCreateArgs& AArgs);
  ~TSystemAgent() override;
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }

  // Makes the agent in the owner list (it reads "pemla.ini" while it is built), then creates the
  // folders it keeps; each one that cannot be made is reported as failed. A configured folder
  // outside the data folder that is missing is made only when the user agrees; otherwise the
  // agent makes nothing and StartDeclined tells the caller to end the start.
  static TSystemAgent* Create(TAgentList* AOwner);
  // The live system agent; nil when there is none.
  static TSystemAgent* Instance();

  // The file beside the program that makes its folder the data folder (a portable installation).
  static QString PortableMarker() { return QStringLiteral("pemla.portable"); }
  // The folder the program keeps its data in: PEMLA_HOME when set, else the program's folder
  // when the portable marker lies beside the program, else $XDG_DATA_HOME/pemla.
  static QString DataFolder() { return DataFolderFor(ApplicationFolder()); }
  // The same for a program in AProgramFolder.
  static QString DataFolderFor(const QString& AProgramFolder);
  // The folder of the program file; the current folder without an application object.
  static QString ApplicationFolder();
  static QString ApplicationPath() { return ApplicationFolder() + QLatin1Char('/'); }
  // "2013-05-17 14-30-05 " + AFileName, from the registry clock.
  static QString TimeStampBackupFileName(const QString& AFileName);

  // True when every folder made by Create exists.
  bool FoldersReady() const { return FFoldersReady; }
  // True when the user chose at the start to leave rather than have missing folders made.
  bool StartDeclined() const { return FStartDeclined; }

  QString ProjectLibrary() const { return FolderOf(QStringLiteral("Project Library")); }
  QString ResourceLibrary() const { return FolderOf(QStringLiteral("Resource Library")); }
  QString ReportLibrary() const { return FolderOf(QStringLiteral("Report Library")); }
  QString ModelLibrary() const { return FolderOf(QStringLiteral("Model Library")); }
  QString DownloadFolder() const { return FolderOf(QStringLiteral("Download Folder")); }
  QString TemporaryFolder() const { return FolderOf(QStringLiteral("Temporary Folder")); }
  QString SetupFolder() const { return FolderOf(QStringLiteral("Setup Folder")); }
  QString UpdateFolder() const { return FolderOf(QStringLiteral("Update Folder")); }
  QString SystemMetadataBackupFolder() const {
    return FolderOf(QStringLiteral("System Metadata Backup Folder"));
  }
  QString UserMetadataBackupFolder() const {
    return FolderOf(QStringLiteral("User Metadata Backup Folder"));
  }
  QString SystemMetadataXMLFolder() const { return FSystemMetadataXMLFolder; }
  QString UserMetadataXMLFolder() const { return FUserMetadataXMLFolder; }
  QString UserDataFolder() const { return FUserDataFolder; }
  QString LibraryFolder() const { return FLibraryFolder; }
  QString RepositoryFolder() const { return FRepositoryFolder; }
  QString LastBackupFolder() const { return DataFolder() + QStringLiteral("/_system/LastBackup"); }
  int LanguageID() const { return FLanguageID; }
  void SetOnline(bool AValue);
  bool GetOffline() const { return !GetOnline(); }
  void SetOffline(bool AValue) { SetOnline(!AValue); }

  TGUIMenuComponentList* GUIComponentsLanguage() const { return FGUIComponentsLanguage.get(); }
  TGUIMenuComponentList* GUIComponentsIntegerDigits() const {
    return FGUIComponentsIntegerDigits.get();
  }
  TGUIMenuComponentList* GUIComponentsDecimalDigits() const {
    return FGUIComponentsDecimalDigits.get();
  }
  TGUIMenuComponentList* GUIComponentsDecimalSeparator() const {
    return FGUIComponentsDecimalSeparator.get();
  }
  TSafeStringList* ScreenFonts() const { return FScreenFonts.get(); }

  // Zips the metadata tables, the ini files and the settings and help files (not the program)
  // into DataFolder + stamp + " pemla-backup.zip", each entry named relative to the data folder;
  // false on a break or a failure (both reported).
  // AError takes the system's error of a failure (not of a break).
  bool BackupApplication(QString* AError = nullptr);
  // Removes what writes cut short left in the program's own folders, and only that: the
  // temporaries (IsAtomicWriteTemporary) of the table files in the metadata folders, of the ini
  // files, of "pemla.ini", of the remote stamp files, of the project files in the project
  // library's folders and theirs, and of any file in the resource library and the download folder
  // or a folder of theirs. For a start that holds the data folder's lock, when no other PEMLA
  // writes there. Returns the files removed, in no particular order.
  QStringList RemoveStaleTemporaries() const;
  // The archive BackupApplication wrote last; empty before.
  QString LastBackupFile() const { return FLastBackupFile; }

  void Finalize() override;

  // ISystemAgent
  bool GetOnline() const override;
  QString IniFolder() const override { return FIniFolder; }
  QString LanguageCode() const override { return FLanguageCode; }
  QChar GetDelimiter() const override;
  QChar GetDecimalSeparator() const override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void NotifyBuilt() override;
  void DoFinalize() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  QString GetIniFile() const override;
  void ReadSlotsFromRegistry() override;
  QString RegistryFileText() const override;
  void Response_SaveAgent(TAgentMessage& AMessage) override;
  void Response_SaveSlot(TAgentMessage& AMessage) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;
  // The folders of one edit are taken together: when one of them is refused, all of them keep
  // their former places.
  void ReapplyModifiedSlots() override;

private:
  QString FolderOf(const QString& ASlotName) const;
  bool CreateFolders();
  void ApplyNumberFormat();
  void Response_FontChanged(TAgentMessage& AMessage);
  void Response_SetNumberFormat(TAgentMessage& AMessage);
  void Response_RegisterProjectFiles(TAgentMessage& AMessage);
  void Response_SaveUserInterface(TAgentMessage& AMessage);
  void Response_BackupApplication(TAgentMessage& AMessage);
  // Writes the changed savable slots into the registry, the interface settings only with
  // AWithInterface; returns them.
  QList<TSlot*> TakeChangedSettings(bool AWithInterface);
  // Writes "pemla.ini" with what the exit would write, once the start is over.
  void SaveTakenSettings();
  // The slot's line into the registry; a line kept as it was read stays until the user changes
  // its setting.
  void TakeIntoRegistry(const TSlot* ASlot);
  // Puts the kept lines back into a registry rebuilt from the slots.
  void RestoreKeptLines();
  TSlot* SlotOfLine(const QString& ALine) const;
  // Stored folder values become absolute: relative ones lie in the data folder, and a file from
  // before they were stored so is taken from the current data folder when that has moved.
  void ResolveStoredFolders();
  void ReportUnreadableLine(const QString& ASlotName, qsizetype AIndex, const QString& ALine);
  // Asks whether to make the missing configured folders outside the data folder; false when the
  // user chose to leave.
  bool ConfirmMissingFolders();
  void SendToOpenWindows(qint32 AMessageID, const QString& AProgressText = QString());
  void SendToManagers(qint32 AMessageID);
  // Creates the folder of the slot; on failure tells the user and puts the former value back.
  bool CreateFolderOrRestore(TSlot* ASlot, const QString& AFailureText);
  void RestoreFormerValue(TSlot* ASlot);
  // The folders the last edit changed, with the values they had before it.
  QList<TSlot*> EditedFolders() const;
  TAgent* AgentOfClass(const QString& AClassName) const;

  QString FUserDataFolder;
  QString FLibraryFolder;
  QString FRepositoryFolder;
  QString FIniFolder;
  QString FUserMetadataXMLFolder;
  QString FSystemMetadataXMLFolder;
  QString FLanguageCode{QStringLiteral("EN")};
  int FLanguageID{1};
  bool FFoldersReady{false};
  bool FStartDeclined{false};
  // A folder of the edit being taken was refused and put back.
  bool FFolderRefused{false};
  // Lines of "pemla.ini" that could not be taken: written back as they were read until the user
  // changes their setting (no setting name: the line named no known slot).
  struct TKeptLine {
    QString SlotName;
    QString Line;
    qsizetype Index{0};
  };
  QList<TKeptLine> FKeptLines;
  QString FLastBackupFile;
  QString FFailedBackupFile;
  std::unique_ptr<TSafeStringList> FNumberFormatDigits;
  std::unique_ptr<TSafeStringList> FScreenFonts;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsLanguage;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsIntegerDigits;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsDecimalDigits;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsDecimalSeparator;
  std::unique_ptr<QActionGroup> FLanguageGroup;
  std::unique_ptr<QActionGroup> FIntegerDigitsGroup;
  std::unique_ptr<QActionGroup> FDecimalDigitsGroup;
  std::unique_ptr<QActionGroup> FDecimalSeparatorGroup;
};

// Whether the system agent sent the message (a library folder changed, the settings saved).
bool SentBySystemAgent(const TAgentMessage& AMessage);
// How a manager that keeps a library folder beside the system agent's (reports, resources)
// follows it: on the system agent's library-folder message the manager's slot that Text1 names
// adopts the system agent's value; a message of any other sender changes nothing.
void FollowSystemLibraryFolder(TAgent* AManager, const TAgentMessage& AMessage);
