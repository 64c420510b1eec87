// The division manager (TDivisionManager): the division agents of the remote "Division" records,
// shown to the system administrator, and the "Download by Division" menu.
#pragma once

#include "core/agents/vqn_AdminManager.h"

#include <QList>
#include <QPointer>

#include <memory>

class TProxy;

class TDivisionManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TDivisionManager(const TAgentCreateArgs& AArgs);
  ~TDivisionManager() override;
  static TDivisionManager* Instance();

  TGUIMenuComponentList* GUIComponentsDownload() const { return FGUIComponentsDownload.get(); }
  TGUIComponentList* GUIComponentList(const QString& AName) const override;
  // Asks every manager that may download for the records readable by the division.
  void SelectDivisionDownload(TAgent* ADivision);
  // Nothing to compile before the server's "Division" store is there.
  void CompileDefinitions() override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void BuildExchangeTables() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void DoFinalize() override;
  bool IsMenuAgentVisible(int AIndex, TObject* AEntry, IActionHost* AControl) override;
  void Response_UserProfileChanged(TAgentMessage& AMessage) override;
  void Response_UserChanged(TAgentMessage& AMessage) override;
  void Response_RemoteConnectionNotify(TAgentMessage& AMessage) override;
  void Response_RefreshDefinition(TAgentMessage& AMessage) override;

private:
  void FillDownloadMenu();
  void WatchStores();
  // The agents made anew from the remote "Division" records.
  void Recompile();

  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsDownload;
  QList<QPointer<TProxy>> FWatchedStores;
  bool FRecompileQueued{false};
};
