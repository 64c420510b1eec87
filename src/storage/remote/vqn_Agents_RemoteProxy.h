// The store of one table of the remote database (TRemoteProxy): reads what the user may read,
// writes what the user may write, moves files in and out of the "File" column and compares its
// structure with the local user table.
#pragma once

#include "core/records/vqn_FieldDefinitions.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/vqn_Agents_Proxy.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

class QSqlQuery;
class TFieldDefinition;
class TRemoteConnection;
struct TSQLStatement;
enum TFieldType : quint8;

// The server's type of a local field: its MySQL type, or the server's numbering for the ID of a
// table whose rows the server numbers.
QString RemoteColumnType(const QString& ATable, const TFieldDefinition* ADefinition,
                         qsizetype AIndex);

class TRemoteProxy : public TProxy {
  PEMLA_AGENT_CLASS
public:
  explicit TRemoteProxy(const TAgentCreateArgs& AArgs);
  ~TRemoteProxy() override;

  // The largest file the "File" column takes.
  static constexpr qint64 MaxFileSize = 5 * 1024 * 1024;
  // The memory a row read whole keeps, by its fields (one more for the record itself: the field,
  // its entry in the record and a short text, with the row's version kept), as the test of reads
  // measures it, with a little to spare: the heap grows ahead of many rows by this much for each.
  static constexpr std::size_t BytesPerReadField = 116;

  // "User" and "Division": read whole and written by their owners.
  bool IsAccountTable() const;
  // Of the "User" table: the name of another account (not AOwnID) that AName is one with once
  // compatibility forms and case are folded; empty when none.
  QString TakenAccountName(const QString& AName, const QString& AOwnID) const;
  // The user store manager's store of the same table (letter case ignored); nil when none.
  TProxy* LocalProxy() const;
  // The columns the server reported at the last opening, "File" included.
  const QList<TRemoteColumn>& Columns() const { return FColumns; }

  QString OpenTable() override;
  void ReadFieldDefinitions() override;
  void ReadRecords() override;
  QString NewRecord(TRecord*& ARecord) override;
  QString SaveRecord(TRecord* ARecord) override;
  // What an upload knows of a record: the server's stamp of the row when the user last had it
  // (empty when never), its version where the server counts writes (see StampOf), else its
  // "Modified". A row changed on the server since is not overwritten: Conflict is set and
  // ServerStamp tells the server's stamp. With Overwrite the row is written whatever changed
  // before the check, but still not over a change after it. NewStamp is the row's stamp once
  // written.
  struct TUploadCheck {
    QString Base;
    bool Conflict{false};
    QString ServerStamp;
    bool Overwrite{false};
    QString NewStamp;
  };
  // The stamp of a row read with the table: "#" and the server's count of its writes where the
  // server keeps one, else the row's "Modified".
  QString StampOf(const TRecord* ARow) const;
  // The stamp a row the user inserted has on the server.
  QString StampOfNewRow(const TRecord* ARow) const;
  // The server's row of that ID into ARow (AFound) with its stamp.
  QString ReadRow(const QString& AID, TRecord* ARow, QString& AStamp, bool& AFound);
  QString SaveRecord(TRecord* ARecord, TUploadCheck* ACheck);
  // The server's rows of these IDs read at once for the saves that follow, instead of one read
  // per save; EndPrefetch forgets them.
  QString Prefetch(const QStringList& AIDs);
  void EndPrefetch();
  // Whether a record may go up in one statement with others: a new row, as the prefetch tells,
  // that the user may write, in a table whose IDs are the program's.
  bool CanInsertTogether(const TRecord* ARecord) const;
  // Inserts the records in one statement, a refusal leaving all of them out, in steps so that
  // the next rows are made ready while the server takes the last: the statement built without
  // the server, then sent, then its outcome waited for. Between StartInsert and FinishInsert the
  // connection takes no other statement.
  struct TInsertBatch {
    TSQLStatement Statement;
    // As the log shows it.
    QString Written;
    QStringList IDs;
  };
  TInsertBatch InsertBatch(const QList<const TRecord*>& ARecords) const;
  // Empty once sent; else why not (then there is nothing to finish).
  QString StartInsert(TInsertBatch ABatch);
  // Empty when the server holds every row of the oldest batch sent and not finished; else why
  // none went in. Batches are finished in the order they were sent.
  QString FinishInsert();
  // How many batches may be sent before the oldest is finished: 2 while the upload of many new
  // rows has a second session (opened by Prefetch, closed by EndPrefetch), else 1.
  int InsertsAtOnce() const;
  // The most rows InsertBatch takes in one statement.
  qsizetype RowsPerInsert() const;
  // Whether a record may go up with others over its row on the server: a row there, as the
  // prefetch tells, of a table that is no account table.
  bool CanUpdateTogether(const TRecord* ARecord) const;
  // Writes the records over their rows in one transaction, each as SaveRecord would with its
  // check: only while the row still has the stamp it was checked with. AResults gets each
  // record's outcome, as SaveRecord returns it. A failure of the whole is returned, and then no
  // row is written.
  QString UpdateTogether(const QList<TRecord*>& ARecords, QList<TUploadCheck>& AChecks,
                         QStringList& AResults);
  // A new row from the record, written by its owner; ANewID is the server's number for it.
  QString InsertNew(TRecord* ARecord, QString& ANewID);
  QString DeleteRecord(const QString& ARecordID) override;
  TMemoryDataSet* GetDataSet() const override { return nullptr; }
  QString LookupID(const QString& AFieldName, const QString& AValue, QString& AID) override;
  QString LookupID(const QStringList& AFieldNames, const TRecord* ARecord, QString& AID) override;
  QString LookupRec(const QString& AFieldName, const QString& AValue, TRecord* ARecord,
                    bool& ADone) override;
  QString LookupValueByID(const QString& AID, const QString& AValueFieldName, QString& AValue);
  QString UpdateRecord(TRecord* ARecord) override;
  QString UpdateRecord(const QString& AID, const QStringList& AFieldNames,
                       const TRecord* ASrcRecord) override;
  QString ReadFileFromField(const QString& AID, const QString& AFieldName,
                            const QString& AFile) override;
  QString WriteFileToField(const QString& AID, const QString& AFieldName,
                           const QString& AFile) override;
  // One division's token in one account of the "User" store, changed through the server's
  // procedure, which lets only the administrator and the division's administrator do it: AMember
  // 1 confirms, 0 removes the membership, -1 leaves it; APending 0 removes the application, -1
  // leaves it. The server's reason on refusal.
  QString SaveMembership(const QString& AUserID, const QString& ADivisionID, int AMember,
                         int APending);
  // Any statement, for the system administrator only.
  QString ExecuteSQLCommand(const QString& ACommand);
  // The highest counter among the IDs of the logged-in user (plain IDs for the administrator);
  // -1 when there are none.
  QString RetrieveIDCounter(int& ACounter);
  // Same fields in the same order with the same column types as the local user table (true when
  // there is none). A difference is told in the dialog with AErrorText when that is not empty.
  bool EqualsLocalDefinition(const QString& AErrorText);

  // IRecordStore
  bool IsRemoteStore() const override { return true; }
  IRecordStore* GetLocalProxy() const override;

protected:
  void CreateTable() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void RegisterTaskEvents() override;
  QString GetClassCaption() const override;
  void Response_UserChanged(TAgentMessage& AMessage) override;

private:
  TRemoteConnection* Connection() const;
  bool Run(QSqlQuery& AQuery, const TSQLStatement& AStatement, const QString& AText,
           QString& AError) const;
  // A query on the manager's connection; one that fails at once when there is none.
  QSqlQuery NewQuery() const;
  // Sends the builder's select.
  bool RunSelect(QSqlQuery& AQuery, QString& AError) const;
  QVariant BindValue(const QString& AFieldName, const QString& AText) const;
  static QVariant BindTyped(TFieldType AType, const QString& AText);
  QString ValueText(const QString& AFieldName, const QVariant& AValue) const;
  // The builder's written form of a statement about the record, its password hidden.
  QString WrittenRecordText(const TRecord* ARecord, bool AInsert) const;
  // The row of that ID with the defined fields into ARecord; false when there is none. AVersion
  // gets the server's count of the row's writes, -1 when it keeps none.
  bool SelectRow(const QString& AID, TRecord& ARecord, QString& AError,
                 qint64* AVersion = nullptr) const;
  // What a read of the whole table is likely to bring: about as many rows as it had at its last
  // read, or as its local copy holds where that is more; and where it splits the rows between
  // sessions, the IDs between its parts in rising order (none where the rows are too few to be
  // worth it): one, the middle, for two parts, more for many rows of plain IDs.
  struct TReadGuess {
    qsizetype Rows{0};
    QStringList Splits;
  };
  TReadGuess GuessRead() const;
  // Whether the rows of a read are still in the table.
  bool RowsAtHand() const;
  // Whether the table counts its rows' writes.
  bool IsVersioned() const;
  // The select, the version column added before its FROM; AColumn its position (-1 when the
  // table has none).
  void AddVersionColumn(TSQLStatement& AStatement, int AFirstFree, int& AColumn) const;
  // The field's value in the first row whose fields equal the values; empty when there is none.
  QString SelectValue(const QString& AFieldName, const QList<std::pair<QString, QString>>& AWhere,
                      QString& AValue);
  // Why the user may not write the record over the server's row (nil for a new row); empty when
  // he may.
  QString WriteRefusal(const TRecord* ARecord, const TRecord* AServerRow) const;
  QString InsertRecord(TRecord* ARecord, QString& ANewID);
  // What SaveRecord checks before it writes: the server's row into ARow (AExists), the
  // permissions the user may not change taken from it, the refusal and, with ACheck, whether the
  // row changed since (AGuarded when the write must find the checked stamp). Empty when the
  // write may go.
  QString CheckWrite(TRecord* ARecord, TUploadCheck* ACheck, TRecord& ARow, bool& AExists,
                     bool& AGuarded);
  // The update of the record's row; a guarded one matches only the row with the checked stamp.
  TSQLStatement GuardedUpdate(const TRecord* ARecord, const TUploadCheck* ACheck,
                              bool AGuarded) const;
  // The row's stamp after an update that found it (guarded: with the checked stamp).
  static QString StampAfterUpdate(const TRecord* ARecord, const TUploadCheck& ACheck,
                                  bool AGuarded);
  // Writes an account row through the server's procedure.
  QString SaveAccount(const TRecord* ARecord);
  // The field types of the defined fields in their order.
  QList<TFieldType> ColumnTypes() const;
  // For a read of many rows: the texts the date and time fields were given, by the server's own
  // text of the value.
  struct TServedTexts {
    QList<QHash<QByteArray, QString>> Known;
  };
  // The row's values in the field order of the definitions, as texts of the given types.
  void FillRecord(TRecord* ARecord, const QSqlQuery& AQuery, const QList<TFieldType>& ATypes) const;
  // The same from a row as the server sent it; a value equal to ABefore's shares its text.
  void FillServedRecord(TRecord* ARecord, const TServedRow& ARow, const QList<TFieldType>& ATypes,
                        const TRecord* ABefore, TServedTexts& ATexts) const;
  bool HasColumn(const QString& AName) const;

  QList<TRemoteColumn> FColumns;
  // The prefetched rows by ID; a prefetched ID without a row has none on the server.
  std::map<QString, std::unique_ptr<TRecord>> FPrefetched;
  QHash<QString, qint64> FPrefetchedVersions;
  bool FPrefetching{false};
  // The IDs of the rows of each batch sent by StartInsert and not yet finished, oldest first.
  QList<QStringList> FInserting;
  // The write counts of the rows read with the table, by ID.
  QHash<QString, qint64> FVersions;
  // Whether the columns of the last opening count the rows' writes.
  bool FVersioned{false};
  // Whether the rows were read once, and how many the user's inserts added since the last read.
  bool FRead{false};
  qsizetype FInsertedSinceRead{0};
};
