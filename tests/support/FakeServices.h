// Stand-ins for the user agent, the system agent, record stores and the store directory.
#pragma once

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& AText, std::ostream* AStream) {
  *AStream << '"' << AText.toStdString() << '"';
}

// Answers every dialog as closed and keeps its caption and its lines joined by "|".
class TRecordingDialog : public IDialogPresenter {
public:
  void ShowModal(TModalDialog& AControler) override {
    Captions << AControler.Caption();
    Texts << AControler.Text().ToStringList().join(QLatin1Char('|'));
  }
  QStringList Captions;
  QStringList Texts;
};

class TFakeUserAgent : public IUserAgent {
public:
  explicit TFakeUserAgent(const QString& AUserID = QStringLiteral("1")) : UserID(AUserID) {}
  QString GetUserID() const override { return UserID; }
  bool GetLoggedIn() const override { return LoggedIn; }
  bool IsMember(const QString& ADomainID) const override { return Divisions.contains(ADomainID); }
  bool CanChangePermission(const TRecord* ARecord) const override;
  bool CanWriteRecord(const TRecord* ARecord) const override;

  QString UserID;
  bool LoggedIn{true};
  QStringList Divisions;
  // The user's own permission list (the users whose records' permissions this user may change).
  QString Permissions;
};

class TFakeSystemAgent : public ISystemAgent {
public:
  bool GetOnline() const override { return Online; }
  QString IniFolder() const override { return Folder; }
  QString LanguageCode() const override { return Language; }
  QChar GetDelimiter() const override { return QLatin1Char(';'); }
  QChar GetDecimalSeparator() const override { return QLatin1Char(','); }

  bool Online{false};
  QString Folder;
  QString Language{QStringLiteral("EN")};
};

// One table's store: it owns its field definitions and records, and optionally an in-memory table.
class TFakeRecordStore : public IRecordStore {
public:
  enum class TKind { Local, LocalUser, Remote };

  TFakeRecordStore(const QString& ATableName, qint32 ATableID, TKind AKind = TKind::Local);
  ~TFakeRecordStore() override;

  QString GetTableName() const override { return FTableName; }
  qint32 TableID() const override { return FTableID; }
  TRecordList* Records() const override { return FRecords.get(); }
  TFieldDefinitionList* FieldDefinitions() const override { return FFieldDefinitions.get(); }
  QString RecordCaption(const TRecord* ARecord) const override;
  bool IsRemoteStore() const override { return FKind == TKind::Remote; }
  bool IsLocalUserStore() const override { return FKind == TKind::LocalUser; }
  TVirtualRecordTable* VTable() const override { return FVTable.get(); }
  IRecordStore* GetRemoteProxy() const override { return RemoteProxy; }

  // String fields of size 40, in order.
  void DefineFields(std::initializer_list<const char*> AFieldNames);
  // A record built from the definitions, filled while updating (so not modified), then appended.
  TRecord* AddRecord(std::initializer_list<const char*> AValues);
  // Makes the in-memory table (local stores have one).
  TVirtualRecordTable* MakeVTable();

  IRecordStore* RemoteProxy{nullptr};
  std::function<QString(const TRecord*)> OnGetRecordCaption;

private:
  QString FTableName;
  qint32 FTableID{-1};
  TKind FKind{TKind::Local};
  std::unique_ptr<TFieldDefinitionList> FFieldDefinitions;
  std::unique_ptr<TRecordList> FRecords;
  std::unique_ptr<TVirtualRecordTable> FVTable;
};

// The value lists that the list slots of window tests choose from.
struct TSampleValueLists {
  // Strings x, y, z; letters a, b, c; units 3 Euro, 5 Dollar, 7 Pound; items 1 One, 2 Two, 3 Three.
  void Fill();

  TSafeStringList Strings;
  TSafeStringList Letters;
  TFakeRecordStore Units{QStringLiteral("Unit"), 9};
  TFakeRecordStore Items{QStringLiteral("Item"), 11};
};

class TFakeStoreDirectory : public IStoreDirectory {
public:
  IRecordStore* GetSystemProxyByTable(const QString& ATableName) const override {
    return SystemStores.value(ATableName);
  }
  IRecordStore* GetProxyAllByTable(const QString& ATableName) const override;
  IRecordStore* LocalStore(const QString& ATableName) const override {
    return LocalStores.value(ATableName);
  }
  IRecordStore* GetUserProxyByTable(const QString& ATableName) const override {
    return ByTableIgnoringCase(UserStores, ATableName);
  }
  IRecordStore* GetRemoteProxyByTable(const QString& ATableName) const override {
    return ByTableIgnoringCase(RemoteStores, ATableName);
  }
  void RegisterLocalStore(IRecordStore* AStore) override;
  void UnregisterStore(IRecordStore* AStore) override;

  QHash<QString, IRecordStore*> SystemStores;
  QHash<QString, IRecordStore*> UserStores;
  QHash<QString, IRecordStore*> LocalStores;
  QHash<QString, IRecordStore*> RemoteStores;

private:
  static IRecordStore* ByTableIgnoringCase(const QHash<QString, IRecordStore*>& AStores,
                                           const QString& ATableName) {
    for (auto it = AStores.cbegin(); it != AStores.cend(); ++it)
      if (!ATableName.isEmpty() && it.key().compare(ATableName, Qt::CaseInsensitive) == 0)
        return it.value();
    return nullptr;
  }
};
