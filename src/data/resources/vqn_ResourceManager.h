// The resource manager: the resource agents of the "Resource" table, the resource library folder,
// the active resources, packages of resources read and written together, and series-locator
// names.
#pragma once

#include "core/agents/vqn_AdminManager.h"

#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class TGUIMenuComponentList;
class TResourceAgent;
class TResourceAgentList;
class TSafeStringList;

class TResourceManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TResourceManager(const TAgentCreateArgs& AArgs);
  ~TResourceManager() override;

  // The live resource manager; nil when there is none.
  static TResourceManager* Instance();

  TResourceAgentList* ResourceAgents() const;
  // Nil when absent.
  TResourceAgent* GetResourceAgentByID(const QString& AResourceID) const;
  bool IsValidResourceID(const QString& AResourceID) const;
  // A record of the definition table that is checked in "Active Agents".
  bool IsActiveResource(const QString& AResourceID) const;
  QString GetLibraryFolder() const;
  // "High to Low" (0) or "Low to High" (1).
  int PackageReadMode() const;
  bool ReadWritePackages() const;

  // Resource code, " : ", then the codes of time span, CSA type, series type, display type and
  // frequency joined by ","; a missing part reads "<no ...>".
  QString ComposeSeriesLocatorName(const QString& AResourceID, int ATimeSpanID, int ACSATypeID,
                                   int ASeriesTypeID, int ADisplayTypeID, int AFrequencyID) const;
  // Names a record of the "SeriesLocator" table after its resource and its registry.
  void UpdateSeriesLocatorName(TRecord* ALinkRecord) const;

  // The switch menus (one checkable entry per resource) the main window registers.
  TGUIMenuComponentList* GUIComponentsSwitch() const { return FGUIComponentsSwitch.get(); }
  TGUIComponentList* GUIComponentList(const QString& AName) const override;
  // The main window's package actions, which follow "ReadWrite Packages" and "Package Read Mode".
  void SetPackageActions(QAction* AReadWrite, QAction* APackageReadMode, QAction* AHighToLow,
                         QAction* ALowToHigh);

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void DoFinalize() override;
  void NotifyBuilt() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;
  void Response_SystemSettingsSaved(TAgentMessage& AMessage) override;

private:
  void Response_BuildResourceSheets(TAgentMessage& AMessage);
  void Response_SwitchAllResources(TAgentMessage& AMessage);
  void Response_ImportResourceData(TAgentMessage& AMessage);
  void Response_UpdateSeriesLocatorNames(TAgentMessage& AMessage);
  void Response_WashSeriesLocators(TAgentMessage& AMessage);
  void Response_WriteResourcePackage(TAgentMessage& AMessage);

  // The managed-active members of a master's package, in list order or by frequency.
  QList<TResourceAgent*> PackageMembers(const TResourceAgent* AMaster) const;
  QList<TResourceAgent*> PackageReadOrder(const TResourceAgent* AMaster) const;
  void SendToDataItems(const TAgentMessage& AMessage, const QString& AResourceID,
                       const QString& AProgressText);
  void UpdatePackageActions();
  void PopulateSwitchMenus();

  std::unique_ptr<TSafeStringList> FReadModes;
  std::unique_ptr<TGUIMenuComponentList> FGUIComponentsSwitch;
  QPointer<QAction> FActionReadWrite;
  QPointer<QAction> FActionPackageReadMode;
  QPointer<QAction> FActionHighToLow;
  QPointer<QAction> FActionLowToHigh;
};
