// The service registry: the process-wide singletons that start-up fills and tests fake.
#pragma once

#include "core/system/vqn_Object.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TAgent;
class TRecord;
class TRecordList;
class TSlotList;
class TFieldDefinitionList;
class TVirtualRecordTable;
class TProjectFile;
class TTimeAxis;
class TTimeSpan;

// Interfaces filled by later subsystems; declared here so core can hold them.
class IDesktopTool;
class IMainWindow;
class IDialogPresenter;

// A project agent as the time-series model reads it.
class IProjectAgent {
public:
  virtual ~IProjectAgent() = default;
  // The project's index in the project manager's list.
  virtual int GetProjectIndex() const = 0;
  virtual int GetBaseYear() const = 0;
  virtual int GetCSAMethod() const = 0;
  // 1 plain, 2 chain-linked.
  virtual int GetPAMethod() const = 0;
  // The project's data range and forecast range; nil while it has none.
  virtual const TTimeSpan* GetTotalSpan() const = 0;
  virtual const TTimeSpan* GetExAnteSpan() const = 0;
  // The project file has been read.
  virtual bool GetLoaded() const = 0;
  // The project's file, owned by the project agent; nil without one.
  virtual TProjectFile* GetDataFile() const { return nullptr; }
  // The user changed series values of the project in a data item: unsaved until the next save.
  virtual void SeriesValuesEdited() {}
};

// The process-wide agents that the framework only recognises or addresses; each is an agent
// (a QObject) that implements its interface. Later subsystems add what they offer.
// The project manager's base answers are those of a manager without projects.
class IProjectManager {
public:
  virtual ~IProjectManager() = default;
  virtual int ActiveProjectIndex() const { return -1; }
  virtual int ProjectCount() const { return 0; }
  // In project-index order; nil outside the list.
  virtual IProjectAgent* ProjectAgent(int AIndex) const { return nullptr; }
  // Nil while no project is active.
  virtual IProjectAgent* ActiveProjectAgent() const { return nullptr; }
};
// What a new series locator of a data item starts with; the series layer encodes it as the
// locator's registry text.
struct TSeriesLocatorPreset {
  int TimeSpan{0};
  int CSAType{0};
  int RowShift{0};
  int Row{0};
  int ColShift{0};
  int Column{0};
  QString SheetName;
  double ScalingFactor{1};
  int DisplayType{0};
  int SeriesType{0};
};
using TSeriesLocatorEncoder = std::function<QString(const TSeriesLocatorPreset& APreset)>;

// The defaults tool: an agent whose slots hold the defaults of new agents.
class IDefaultTool {
public:
  virtual ~IDefaultTool() = default;
  // Applies the tool's settings to a newly made agent; nil does nothing.
  virtual void ConfigureAgent(TAgent* AAgent) {}
  // Fills default field values of a new definition record; nil does nothing.
  virtual void ConfigureDefinition(TRecord* ADefinition) {}
  // Chooses the activity record of new items: kind 0 value, 1 quantity, 2 price, 3 ratio.
  virtual void CustomizeActivity(int AKind, bool AStock, bool AMonetary) {}
  // The time span its settings make active; nil without one.
  virtual TTimeSpan* GetTimeSpan() const { return nullptr; }
  // Fills a new series locator record of a data item: its resource, frequency and, through
  // AEncode, its registry text. Nothing unless both are given.
  virtual void ConfigureSeriesLocatorRecord(TRecord* ALocator, TAgent* AItem,
                                            const TSeriesLocatorEncoder& AEncode) {}
};
// The store manager of a local database, as the exit and the metadata commands ask it.
class IProxyManager {
public:
  virtual ~IProxyManager() = default;
  // Some store of the database holds changes not yet saved.
  virtual bool HasModifiedProxies() const = 0;
  // Saves every modified store; the stores still unsaved afterwards, each as "<table>: <cause>",
  // empty when all were saved. Outside a message dispatch the saves have run when it returns.
  virtual QStringList SaveDatabase(bool AShowProgress) = 0;
};
class IToolManager {
public:
  virtual ~IToolManager() = default;
};
class ITasksTool {
public:
  virtual ~ITasksTool() = default;
};

// Makes an agent's window; the window layer registers one. Without it agents have no window.
class IAgentWindowFactory {
public:
  virtual ~IAgentWindowFactory() = default;
  // A new window for the agent (the main window owns it); nil when the agent gets none.
  virtual QObject* CreateAgentWindow(TAgent* AAgent) = 0;
};

// Shows a workbook to the user at a sheet and range.
class ISpreadsheetViewer {
public:
  virtual ~ISpreadsheetViewer() = default;
  // Empty on success, else the failure text.
  virtual QString Show(const QString& AFileLoc, const QString& ASheetName,
                       const QString& ARange) = 0;
};

class IClock {
public:
  virtual ~IClock() = default;
  virtual TDateTime Now() const = 0;
};

// The logged-in user as the framework asks about it.
class IUserAgent {
public:
  virtual ~IUserAgent() = default;
  virtual QString GetUserID() const = 0;
  // The account name shown to the user; empty for none.
  virtual QString GetUserName() const { return QString(); }
  virtual bool GetLoggedIn() const = 0;
  // Administrator rights need a password verified in this run; an ID restored from the
  // settings alone does not give them.
  bool GetIsSysAdmin() const { return GetUserID() == QLatin1String("1") && GetLoggedIn(); }
  bool GetIsAnonymous() const { return GetUserID() == QLatin1String("0"); }
  virtual bool IsMember(const QString& ADomainID) const = 0;
  virtual bool CanChangePermission(const TRecord* ARecord) const = 0;
  virtual bool CanWriteRecord(const TRecord* ARecord) const = 0;
};

class ISystemAgent {
public:
  virtual ~ISystemAgent() = default;
  virtual bool GetOnline() const = 0;
  virtual QString IniFolder() const = 0;
  virtual QString LanguageCode() const = 0; // "EN", "DE", "FR"
  virtual QChar GetDelimiter() const = 0;
  virtual QChar GetDecimalSeparator() const = 0;
};

// One metadata table's store, local or remote, as records and lists see it.
class IRecordStore {
public:
  virtual ~IRecordStore() = default;
  virtual QString GetTableName() const = 0;
  virtual qint32 TableID() const = 0;
  virtual TRecordList* Records() const = 0;
  virtual TFieldDefinitionList* FieldDefinitions() const = 0;
  // The caption of a record of this store; empty for nil.
  virtual QString RecordCaption(const TRecord* ARecord) const = 0;
  virtual bool IsRemoteStore() const { return false; }
  virtual bool IsLocalUserStore() const { return false; }
  // The in-memory table of a local store; nil for others.
  virtual TVirtualRecordTable* VTable() const { return nullptr; }
  // A local user store answers the remote store of its table.
  virtual IRecordStore* GetRemoteProxy() const { return nullptr; }
  // The caption of the record with that ID; "Unknown " + table + " ID (" + ID + ")" when absent.
  virtual QString RecordCaptionByID(const QString& AID) const;
  // Reloads the record from the store by its ID: empty on success, else the error text. The base
  // takes the values of the store's record of that ID.
  virtual QString LoadRecord(TRecord* ARecord);
  // A new record through the store's factory; false with a nil record when none is made.
  virtual bool MakeRecord(TRecord* ASuperRecord, TRecord*& ARecord, QString& AError);
  // Erases a record by ID; false when nothing was erased.
  virtual bool EraseRecord(const QString& ARecordID, QString& AText);
  // A local user store exchanges the records chosen in its "Download Records" and
  // "Upload Records" slots with the remote store; the base does nothing.
  virtual void DownloadRecords(bool AShowProgress) {}
  virtual void UploadRecords(bool AShowProgress) {}
  // A remote store answers the local user store of its table; nil for others.
  virtual IRecordStore* GetLocalProxy() const { return nullptr; }
  // The slots a transfer reads ("Download Records", "Upload Records", the exchange mode and the
  // permission slots); a store that is an agent answers its slot list, others nil.
  virtual TSlotList* ExchangeSlots() const { return nullptr; }
  // What the last download brought: records new to the store, and records it changed.
  virtual TRecordList* DownloadedNewRecords() const { return nullptr; }
  virtual TRecordList* DownloadedModifiedRecords() const { return nullptr; }
};

// Look-ups over all record stores.
class IStoreDirectory {
public:
  virtual ~IStoreDirectory() = default;
  // A store of the system store manager by table name (exact); nil when none.
  virtual IRecordStore* GetSystemProxyByTable(const QString& ATableName) const = 0;
  // System stores first, then user stores; nil when none.
  virtual IRecordStore* GetProxyAllByTable(const QString& ATableName) const = 0;
  // The local store of a table that the framework reads ("Message", "User", "Frequency" ...).
  virtual IRecordStore* LocalStore(const QString& ATableName) const = 0;
  // The user store manager's store of a table, letter case ignored; nil when none.
  virtual IRecordStore* GetUserProxyByTable(const QString& ATableName) const { return nullptr; }
  // The remote store manager's store of a table, letter case ignored; nil when none.
  virtual IRecordStore* GetRemoteProxyByTable(const QString& ATableName) const { return nullptr; }
  // The fixed number of a table (exact name); -1 for any other name. The base reads the "Table"
  // table, whose records carry the number as ID and the name as "DefCode".
  virtual qint32 TableNameToID(const QString& ATableName) const;
  // A local store announces itself under its table name when it is made and withdraws when it
  // goes; a table both local databases hold answers the store announced last. The base keeps
  // none.
  virtual void RegisterLocalStore(IRecordStore* AStore) {}
  virtual void UnregisterStore(IRecordStore* AStore) {}
};

// The records of a metadata table as slots choose from them: the local store, else any store of
// the table; nil while no store has it.
TRecordList* MetadataRecords(const QString& ATableName);

// The user store of a table, else any store of it; nil while no store has it.
IRecordStore* UserOrAnyStore(const QString& ATableName);

struct TServices {
  ISystemAgent* SystemAgent{nullptr};
  IUserAgent* UserAgent{nullptr};
  IStoreDirectory* Stores{nullptr};
  IProjectManager* ProjectManager{nullptr};
  IDefaultTool* DefaultTool{nullptr};
  IToolManager* ToolManager{nullptr};
  IDesktopTool* DesktopTool{nullptr};
  IMainWindow* MainWindow{nullptr};
  IDialogPresenter* DialogPresenter{nullptr};
  IClock* Clock{nullptr}; // nil: the system clock
  ITasksTool* TasksTool{nullptr};
  IAgentWindowFactory* AgentWindowFactory{nullptr};
  ISpreadsheetViewer* SpreadsheetViewer{nullptr};
  // The one time agent and its time axis; the time agent sets both while it lives.
  TAgent* TimeAgent{nullptr};
  TTimeAxis* TimeAxis{nullptr};
};

TServices& Services();

// "Now" for the whole program, through the registry's clock.
TDateTime Now();

// The system clock as a TDateTime in local time.
TDateTime SystemNow();

// Sets the registry for a scope and puts the old one back afterwards (tests, start-up).
class TScopedServices {
public:
  explicit TScopedServices(const TServices& AServices) : FSaved(Services()) {
    Services() = AServices;
  }
  ~TScopedServices() { Services() = FSaved; }
  TScopedServices(const TScopedServices&) = delete;
  TScopedServices& operator=(const TScopedServices&) = delete;

private:
  TServices FSaved;
};
