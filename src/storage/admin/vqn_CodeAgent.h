// The code-scheme agent (TCodeAgent): the chosen scheme and category, the codes of one table
// edited at a time, and a scheme applied to the "Code" fields of every coded table.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class IRecordStore;
class TProxy;
class TRecord;
class TRecordList;

class TCodeAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TCodeAgent(const TAgentCreateArgs& AArgs);
  ~TCodeAgent() override;
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }
  static TCodeAgent* Instance();

  // A record of table "Table" that names a metadata table with codes of its own.
  static bool IsValidCategory(const TRecord* ATableRecord);
  // The categories for which "Used Records Only" means anything.
  static bool HasUsedRecords(int ACategoryID);

  // The record ID of the scheme chosen in "Scheme"; empty without one.
  QString SchemeID() const;
  // The scheme as "Scheme" shows it.
  QString SchemeText() const;
  int CategoryID() const;
  // The store of the chosen category's table; nil when it has none.
  IRecordStore* CategoryStore() const;
  bool UsedRecordsOnly() const;

  // The "Code" record of the scheme for the record of the table; nil without one.
  TRecord* FindCodeRecord(const QString& ASchemeID, qint32 ATableID,
                          const QString& ARecordID) const;
  QString SchemeCode(const QString& ASchemeID, qint32 ATableID, const QString& ARecordID) const;
  // The record's code in the current scheme written to the "Code" store: made, changed or
  // deleted; the same code again sends nothing.
  void UpdateCode(const TRecord* ARecord, qint32 ATableID, const QString& ACode);
  // Writes the scheme's codes into every coded table.
  void ApplyScheme();
  // Whether the record shows in the code tree under "Used Records Only".
  bool IsUsedRecord(const TRecord* ARecord) const;

  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool GetCanExchange() const override { return true; }
  void Run() override { ApplyScheme(); }
  // The chosen schemes and their codes from or to the shared database.
  void DownloadOwnRecord() override;
  void UploadOwnRecord() override;
  void TakeRemoteSnapshot() override;
  void Response_RemoteConnectionNotify(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_ModifiedChanged(TAgentMessage& AMessage) override;
  void Response_RefreshDefinition(TAgentMessage& AMessage) override;

private:
  IRecordStore* CodeStore() const;
  // The remote twin of the "CodeScheme" store lists the schemes to download.
  void WatchRemoteSchemes();
  // The code rows of the server that belong to the chosen schemes: written by someone who may
  // write the scheme; the others are told and left.
  QStringList SchemeCodeRowsToDownload(const QStringList& ASchemeIDs) const;
  // The first code of each (table, record) of the scheme.
  QHash<QString, QString> SchemeCodes(const QString& ASchemeID) const;

  QPointer<TProxy> FWatchedSchemes;
};
