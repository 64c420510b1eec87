// The service registry: the process-wide singletons that start-up fills and tests fake.
#pragma once

#include "vqn_Object.h"

#include <QString>

class TRecord;
class TRecordList;
class TFieldDefinitionList;
class TVirtualRecordTable;

// Interfaces filled by later subsystems; declared here so core can hold them.
class IProjectManager;
class IDefaultTool;
class IToolManager;
class IDesktopTool;
class IMainWindow;
class IDialogPresenter;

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
  virtual bool GetLoggedIn() const = 0;
  bool GetIsSysAdmin() const { return GetUserID() == QLatin1String("1"); }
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
};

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
};

TServices& Services();

// "Now" for the whole program, through the registry's clock.
TDateTime Now();

// The system clock as a TDateTime in local time.
TDateTime SystemNow();

// Sets the registry for a scope and puts the old one back afterwards (tests, start-up).
class TScopedServices {
public:
  explicit TScopedServices(const TServices& AServices) : FSaved(Services()) { Services() = AServices; }
  ~TScopedServices() { Services() = FSaved; }
  TScopedServices(const TScopedServices&) = delete;
  TScopedServices& operator=(const TScopedServices&) = delete;

private:
  TServices FSaved;
};
