// The proxy-manager windows: the agent-manager window with the database commands of the local
// (system, user) and the remote proxy managers.
#pragma once

#include "gui/forms/vqn_GUIFormAgentManager.h"

class TProxyManager;

class TGUIFormProxyManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormProxyManager(TAgent* AAgent);

  // The window of a proxy manager, the variant of its kind; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TProxyManager* ProxyManager() const;
  QAction* MIDataBackupDatabase() const { return FMIDataBackupDatabase; }

  void BackupDatabase();

protected:
  QAction* AddDataItem(const char* AName, const QString& ACaption);
  QAction* AddRunItem(const char* AName, const QString& ACaption, const QString& AHint = QString());
  bool IsSysAdmin() const;
  bool Connected() const;

  void ConfigureDataMenu() override;
  void ConfigureRunMenu() override;

private:
  QAction* FMIDataBackupDatabase{nullptr};
};

class TGUIFormLocalProxyManager : public TGUIFormProxyManager {
  Q_OBJECT

public:
  explicit TGUIFormLocalProxyManager(TAgent* AAgent);

  QAction* MIDataSaveDatabase() const { return FMIDataSaveDatabase; }

  // Asks for the name of a new table and has the manager make it.
  void MakeTable();
  void SaveDatabase();

protected:
  void ConfigureDataMenu() override;
  void ConfigureRunMenu() override;

private:
  QAction* FMIDataSaveDatabase{nullptr};
};

class TGUIFormSystemProxyManager : public TGUIFormLocalProxyManager {
  Q_OBJECT

public:
  explicit TGUIFormSystemProxyManager(TAgent* AAgent);

  QAction* MIRunBuildCodeConstants() const { return FMIRunBuildCodeConstants; }

protected:
  void ConfigureRunMenu() override;

private:
  QAction* FMIRunBuildCodeConstants{nullptr};
};

class TGUIFormUserProxyManager : public TGUIFormLocalProxyManager {
  Q_OBJECT

public:
  explicit TGUIFormUserProxyManager(TAgent* AAgent);

  QAction* MIRunUploadProxies() const { return FMIRunUploadProxies; }
  QAction* MIRunUpdateRemoteTableDefinitions() const { return FMIRunUpdateRemoteTableDefinitions; }

protected:
  void ConfigureRunMenu() override;

private:
  // The manager of the remote database; nil without one.
  TProxyManager* RemoteManager() const;

  QAction* FMIRunUploadProxies{nullptr};
  QAction* FMIRunUpdateRemoteTableDefinitions{nullptr};
};

class TGUIFormRemoteProxyManager : public TGUIFormProxyManager {
  Q_OBJECT

public:
  explicit TGUIFormRemoteProxyManager(TAgent* AAgent);

  QAction* MIRunConnect() const { return FMIRunConnect; }
  QAction* MIRunDisconnect() const { return FMIRunDisconnect; }
  QAction* MIRunUpdateTableDefinitions() const { return FMIRunUpdateTableDefinitions; }

  // Work online (1) or offline (0), as the system agent switches it.
  void ChangeNetworkConnection(int ATag);

protected:
  void ConfigureRunMenu() override;

private:
  void RunMenuPopup();

  QAction* FMIRunConnect{nullptr};
  QAction* FMIRunDisconnect{nullptr};
  QAction* FMIRunUpdateTableDefinitions{nullptr};
};
