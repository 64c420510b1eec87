// The depot agent (TDepotAgent): the library files of resources, reports, models and project
// groups shared through the remote "Depot" table, one zipped file per row, uploaded, downloaded
// and deleted per library.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TFileRecordList;
class TRecord;
class TRemoteProxy;
class TSafeStringList;

// One library agent's files: the remote ones in the depot and the local ones in its folder.
struct TLibraryBlock {
  QPointer<TAgent> Library;
  int ManagerIndex{-1};
  QString TableID;
  std::unique_ptr<TFileRecordList> LocalFiles;
  QString RemoteSlot;
  QString LocalSlot;
};

class TDepotAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TDepotAgent(const TAgentCreateArgs& AArgs);
  ~TDepotAgent() override;
  // Its network lists take no agent.
  bool HeedsNetwork() const override { return false; }
  static TDepotAgent* Instance();

  // The library managers by class, in page order.
  static QStringList LibraryManagerClasses();
  static constexpr qint64 MaxArchiveSize = 5 * 1024 * 1024;

  bool RemoteSource() const { return FRemoteSource; }
  bool TransferMode() const { return FTransferMode; }
  bool UploadMode() const { return !FRemoteSource && FTransferMode; }
  bool DownloadMode() const { return FRemoteSource && FTransferMode; }
  bool DeleteMode() const { return !FTransferMode; }

  const std::vector<std::unique_ptr<TLibraryBlock>>& Blocks() const { return FBlocks; }
  // The library folder of a library agent: its "Resource Folder", "Template Folder" or "Folder".
  static QString LibraryFolder(const TAgent* ALibrary);
  // Where one file of the block lies: the library folder, for a project group the sub-folder of
  // the file name's time code; empty when the name is no plain file name.
  QString FileFolder(const TLibraryBlock& ABlock, const QString& AName) const;

  // Checked entries of the enabled file slots of a manager's blocks (all blocks for -1).
  int CountSelectedFiles(int AManager) const;
  int CountEnabledLibraries(int AManager) const;
  void RebuildLibraryBlocks();
  void ScanLocalFiles(TLibraryBlock& ABlock);
  void RefreshUpload();
  void UploadFiles(int AManager);
  void DownloadFiles(int AManager);
  void DeleteFiles(int AManager);
  void DownloadAllFiles();
  void SelectAll(int AManager, bool AChecked);
  // Reading or writing permission on the library, read again from the server's row.
  bool ConfirmPermission(const TLibraryBlock& ABlock, bool AWriting);
  // Whether the user of that ID may write a library with that owner and "PermWriteLib": his
  // divisions are those the remote account table names.
  static bool MayWriteLibraryAs(const QString& AUserID, const QString& AOwner,
                                const QString& APermissions);

  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void DoFinalize() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool GetHidden() const override;
  void Refresh() override;
  void Run() override;
  void Response_AgentAdded(TAgentMessage& AMessage) override;
  void Response_AgentDisconnected(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_UserProfileChanged(TAgentMessage& AMessage) override;
  void Response_UserChanged(TAgentMessage& AMessage) override;
  void Response_RemoteConnectionNotify(TAgentMessage& AMessage) override;
  void Response_RefreshDefinition(TAgentMessage& AMessage) override;

private:
  TAgent* LibraryManager(int AIndex) const;
  bool IsLibraryManager(const QObject* AObject) const;
  TRemoteProxy* DepotStore() const;
  bool CanRead(const TLibraryBlock& ABlock) const;
  bool CanWrite(const TLibraryBlock& ABlock) const;
  bool BlockSlotEnabled(const TLibraryBlock& ABlock, bool ARemote) const;
  TLibraryBlock* BlockOfSlot(const TSlot* ASlot) const;
  // The temporary folder, or a failure told and empty.
  QString Preconditions();
  void UncheckFiles(bool ARemote, bool ALocal);
  // A permission field of the library's definition as the server has it (AFound), else as the
  // local definition has it; false, told, when the server could not be asked.
  bool ServerPermission(const TLibraryBlock& ABlock, const QString& AField, QString& AValue,
                        bool& AFound);
  QString ComposedPerms(const TLibraryBlock& ABlock, bool AWriting) const;
  void WatchDepot();

  bool FRemoteSource{true};
  bool FTransferMode{true};
  bool FTransferModifiedOnly{true};
  std::unique_ptr<TSafeStringList> FSVLSource;
  std::unique_ptr<TSafeStringList> FSVLAction;
  std::vector<std::unique_ptr<TLibraryBlock>> FBlocks;
  QPointer<TRemoteProxy> FWatchedDepot;
};
