// The managers of the local databases, folders of table files: the base (TLocalProxyManager), the
// system database's (TSystemProxyManager) and the user database's (TUserProxyManager).
#pragma once

#include "storage/vqn_ProxyManager.h"
#include "storage/vqn_ShippedTables.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/records/vqn_MemoryDataSet.h"
#include "core/system/all_Parallel.h"

// Reads and parses table files on threads of its own, in the order given, while the tables'
// stores are being made one after the other; a store then takes its file's content from here.
class TTableReadAhead {
public:
  // AReaders threads read; 0 for as many as the machine suits.
  explicit TTableReadAhead(const QStringList& AFiles, int AReaders = 0);
  // Stops after the file being read; what was not taken is dropped.
  ~TTableReadAhead();
  Q_DISABLE_COPY(TTableReadAhead)

  // The content of a file, or the error of reading it as TMemoryDataSet::ReadXMLFile gives it;
  // waits for the file when it is still to come. False when the file was not read ahead, was
  // taken before, or changed since it was read: the caller reads it itself then.
  bool Take(const QString& AFileName, TMemoryTableContent& AContent, QString& AError);
  int Taken() const { return FTaken; }

private:
  // What a look at a file tells of a change: whether it is there, its size and its time of
  // change to the nanosecond, read without making a date of it.
  struct TFileStamp {
    bool Exists{false};
    qint64 Size{0};
    qint64 Seconds{0};
    qint64 Nanoseconds{0};
    static TFileStamp Of(const QString& AFileName);
    bool operator==(const TFileStamp&) const = default;
  };
  struct TEntry {
    bool Done{false};
    bool Ok{false};
    TMemoryTableContent Content;
    QString Error;
    TFileStamp Stamp;
  };
  // One reader: the next file still to read, until none is left.
  void Run();

  std::mutex FMutex;
  std::condition_variable FReady;
  const QStringList FFiles;
  QHash<QString, TEntry> FEntries;
  qsizetype FNext{0};
  bool FStop{false};
  int FTaken{0};
  int FReaders{0}; // readers under way; one that failed leaves its files to the caller
  // Last: it waits for the readers before the rest goes.
  TLaterWork FReading;
};

class TLocalProxyManager : public TProxyManager {
  PEMLA_AGENT_CLASS
public:
  explicit TLocalProxyManager(const TAgentCreateArgs& AArgs);
  ~TLocalProxyManager() override;

  // "Database Folder" without a trailing separator.
  QString DatabaseFolder() const;
  void SetDatabaseFolder(const QString& AFolder);
  virtual TLocalDatabase Database() const = 0;

  // Makes the folder when missing and writes the shipped tables it lacks; empty on success,
  // else the failure. A user database made new gets the example's records too.
  QString InstallShippedTables();
  // This start made the user database new with the example's records.
  bool ExampleInstalled() const { return FExampleInstalled; }
  // The tables whose files could not be read, each as "<file> (<cause>)"; empty when all were.
  QStringList UnreadableTables() const;
  // A new zip archive of the database folder's files; false with the cause.
  bool SaveToZip(const QString& AZipFile, QString* AError = nullptr);
  // Copies the table files into another folder; the folder itself changes nothing. Only table
  // files are replaced there, and a folder that holds other files is refused. Empty on success,
  // else the failures.
  QString SaveToFolder(const QString& AFolder);
  // The shipped content of every table into another folder. Empty on success, else the tables
  // that failed with their causes.
  QString SaveBodyToFolder(const QString& AFolder);

  // A table file's content read ahead while the stores are made (see TTableReadAhead::Take).
  bool TakeReadAhead(const QString& AFileName, TMemoryTableContent& AContent, QString& AError);
  // How many tables of the last compile took their content from the read-ahead.
  int TablesReadAhead() const { return FTablesReadAhead; }

  TProxy* GetProxyAllByTable(const QString& ATableName) const override;
  void ConnectDatabase() override;
  bool CheckConnected() override;
  void BuildTableList() override;
  QStringList SaveDatabase(bool AShowProgress) override;
  void BackupDatabase() override;

protected:
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void CompileProxies() override;
  bool IsMenuAgentVisible(int AIndex, TObject* AEntry, IActionHost* AControl) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;
  // The system agent's folder slot this database lives in, its backup folder and archive name.
  virtual QString FolderSlotName() const = 0;
  virtual QString BackupFolder() const = 0;
  virtual QString BackupFileName() const = 0;

private:
  void Response_MakeTable(TAgentMessage& AMessage);
  // The files of the folder's tables in table order, from the names of the folder's files.
  static QStringList TableFiles(const QString& AFolder, const QStringList& AFiles);

  bool FExampleInstalled{false};
  // The folder's entries of table files' names, listed by a compile together with its files:
  // its table list takes them rather than listing the folder again.
  std::optional<QStringList> FListedTableEntries;
  std::unique_ptr<TTableReadAhead> FReadAhead;
  int FTablesReadAhead{0};
};

class TSystemProxyManager : public TLocalProxyManager {
  PEMLA_AGENT_CLASS
public:
  explicit TSystemProxyManager(const TAgentCreateArgs& AArgs);

  TLocalDatabase Database() const override { return TLocalDatabase::System; }
  TProxy* CreateProxy(const QString& ATableName) override;
  QString GetDatabaseCaption() const override { return QStringLiteral("systemXML"); }
  QString ProgressCaption() const override {
    return QStringLiteral("Reading local system database");
  }
  // Writes the four generated include files of the schema; false with the failure reported.
  bool BuildCodeConstants();

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  QString FolderSlotName() const override { return QStringLiteral("System Metadata XML Folder"); }
  QString BackupFolder() const override;
  QString BackupFileName() const override { return QStringLiteral("systemxml.zip"); }
};

class TUserProxyManager : public TLocalProxyManager {
  PEMLA_AGENT_CLASS
public:
  explicit TUserProxyManager(const TAgentCreateArgs& AArgs);

  TLocalDatabase Database() const override { return TLocalDatabase::User; }
  TProxy* CreateProxy(const QString& ATableName) override;
  QString GetDatabaseCaption() const override { return QStringLiteral("userXML"); }
  QString ProgressCaption() const override { return QStringLiteral("Reading local user database"); }
  // Brings every table to the current structure, stopping at the first failure; empty on
  // success, else the failure.
  QString UpdateVersion();
  QString AppliedUserID() const { return FAppliedUserID; }

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void Response_UserChanged(TAgentMessage& AMessage) override;
  void Response_UserProfileChanged(TAgentMessage& AMessage) override;
  QString FolderSlotName() const override { return QStringLiteral("User Metadata XML Folder"); }
  QString BackupFolder() const override;
  QString BackupFileName() const override { return QStringLiteral("userxml.zip"); }

private:
  void ApplyUserProfile();
  void Response_UploadRecords(TAgentMessage& AMessage);

  QString FAppliedUserID;
};
