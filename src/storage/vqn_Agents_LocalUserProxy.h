// The store of one table of the local user database (TLocalUserProxy): a local table that
// exchanges its records with the remote table of the same name and keeps its structure current.
#pragma once

#include "storage/vqn_Agents_LocalProxy.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>

class TRecordList;

class TLocalUserProxy : public TLocalProxy {
  PEMLA_AGENT_CLASS
public:
  explicit TLocalUserProxy(const TAgentCreateArgs& AArgs);
  ~TLocalUserProxy() override;

  // What a downloaded new record keeps per field (one more for the record itself: the field, its
  // value and their share of the lists, with the stamp kept of its row), as the test of downloads
  // measures it: the heap grows ahead of thousands of new records by this much for each. Room
  // short of it leaves the last copies to fault in fresh pages one by one.
  static constexpr std::size_t BytesPerCopiedField = 128;

  // The structure version its records carry, for a table with the field "Version".
  static int CurrentVersion(const QString& ATableName);

  // Remote to local: the ticked "Download Records"; local to remote: the ticked "Upload Records".
  void DownloadRecords(bool AShowProgress) override;
  void UploadRecords(bool AShowProgress) override;
  // Brings the records to the current structure version and saves a changed table; empty on
  // success, else "<table>(<cause>)".
  QString UpdateVersion();
  // The server's "Modified" of a record as this installation last had it (downloaded or
  // uploaded); empty when never.
  QString RemoteStamp(const QString& AID);
  // The ID counter raised to the highest of the user's local and remote records; false with the
  // failure reported.
  bool ApplyUserProfile();

  void Finalize() override;
  bool IsErasableRecord(const QString& ARecordID) const override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;
  TProxy* GetRemoteProxyStore() const override;

  // IRecordStore
  bool IsLocalUserStore() const override { return true; }
  TRecordList* DownloadedNewRecords() const override { return FDownloadedNewRecords.get(); }
  TRecordList* DownloadedModifiedRecords() const override {
    return FDownloadedModifiedRecords.get();
  }

protected:
  void CreateObjects() override;
  void CreateExchangeSelectSlots() override;
  void RegisterTaskEvents() override;
  bool HasPermissionFields() const override { return true; }
  bool GetCanExchange() const override { return true; }
  void DownloadOwnRecord() override { DownloadRecords(true); }
  void UploadOwnRecord() override { UploadRecords(true); }
  void TakeRemoteSnapshot() override;
  void Response_RemoteConnectionNotify(TAgentMessage& AMessage) override;

private:
  void Response_ApplyUserProfile(TAgentMessage& AMessage);
  void Response_TakeRemoteSnapshot(TAgentMessage& AMessage);
  void Response_UploadRecords(TAgentMessage& AMessage);

  void SetRemoteStamp(const QString& AID, const QString& AStamp);
  QString RemoteStampFile() const;
  void LoadRemoteStamps();
  void SaveRemoteStamps();
  // Records another user changed on the server since: downloaded or overwritten as the user
  // chooses, else left.
  void ResolveConflicts(const QStringList& AIDs);

  QHash<QString, QString> FRemoteStamps;
  bool FRemoteStampsLoaded{false};
  bool FRemoteStampsChanged{false};
  std::unique_ptr<TRecordList> FDownloadedModifiedRecords;
  std::unique_ptr<TRecordList> FDownloadedNewRecords;
};

// The delimited text of a series locator from its eleven values, in this order: time span, CSA
// type, series type, display type, scaling factor (storage number form), series code, sheet,
// column (zero-based), column shift, row, row shift. With a series code the four position
// entries are written as 0.
QString EncodeSeriesLocator(const QStringList& AValues);
// Turns every "SeriesLocator" record of structure version 0 or less, whose registry still holds
// the old slot lines, into an encoded locator of version 1; the number of records changed.
int MigrateSeriesLocatorRecords(TRecordList* ARecords);
