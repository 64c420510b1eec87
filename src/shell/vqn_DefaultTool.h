// The defaults tool (TDefaultTool): the active CSA type, frequency and time span the series
// displays follow, the named table and chart views (TViewList), and the settings new items,
// links, equations and series locators start with.
#pragma once

#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_ToolAgent.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"

#include <memory>

class TGUIComponentList;
class TTimeSpan;

// Named views: "name [S:series types;D:display types;F:frequencies]", each part the value text
// of its check list.
class TViewList : public TSafeStringList {
public:
  // The name, or "View " and the index when it is empty; an index outside the list reads as an
  // empty entry.
  QString Name(qsizetype AIndex) const;
  QString SeriesType(qsizetype AIndex) const { return ViewPart(AIndex, QStringLiteral("S:")); }
  QString DisplayType(qsizetype AIndex) const { return ViewPart(AIndex, QStringLiteral("D:")); }
  QString Frequency(qsizetype AIndex) const { return ViewPart(AIndex, QStringLiteral("F:")); }
  // The text after the key up to the next ";" or "]"; empty when the key is absent.
  QString ViewPart(qsizetype AIndex, const QString& AKey) const;
  // A view's name shows as the caption of its command.
  void ConfigureAction(QAction* AAction) override;

  static QString ComposeViewEntry(const QString& AName, qsizetype AIndex,
                                  const QString& ASeriesTypes, const QString& ADisplayTypes,
                                  const QString& AFrequencies);
};

class TDefaultTool : public TToolAgent,
                     public IDefaultTool,
                     public ITableViewSource,
                     public IChartViewSource {
  PEMLA_AGENT_CLASS
public:
  // The three radio-button groups of the navigator bar.
  enum class TActiveGroup { CSAType, Frequency, TimeSpan };

  explicit TDefaultTool(const TAgentCreateArgs& AArgs);
  ~TDefaultTool() override;

  static TDefaultTool* Instance();

  TViewList* TableViews() const { return FTableViews.get(); }
  TViewList* ChartViews() const { return FChartViews.get(); }
  // The navigator bar's radio buttons of a group, tagged with record IDs.
  TGUIComponentList* GUIComponents(TActiveGroup AGroup) const;
  TGUIComponentList* GUIComponentsCSAType() const { return FGUIComponentsCSAType.get(); }
  TGUIComponentList* GUIComponentsFrequency() const { return FGUIComponentsFrequency.get(); }
  TGUIComponentList* GUIComponentsTimeSpan() const { return FGUIComponentsTimeSpan.get(); }

  // IDefaultTool
  void ConfigureAgent(TAgent* AAgent) override;
  void ConfigureDefinition(TRecord* ADefinition) override;
  void CustomizeActivity(int AKind, bool AStock, bool AMonetary) override;
  TTimeSpan* GetTimeSpan() const override;
  void ConfigureSeriesLocatorRecord(TRecord* ALocator, TAgent* AItem,
                                    const TSeriesLocatorEncoder& AEncode) override;
  // The values a series locator of the item starts with; the resource and frequency go into
  // the record.
  TSeriesLocatorPreset SeriesLocatorPreset(TRecord* ALocator, TAgent* AItem) const;
  void ConfigureItemDefinition(TRecord* ADefinition) const;
  void ConfigureLinkDefinition(TRecord* ADefinition) const;

  TAgent* GetModelAgent() const;
  TAgent* GetThemeAgent() const;
  TAgent* GetResourceAgent() const;

  // ITableViewSource and IChartViewSource
  int TableViewCount() const override { return int(FTableViews->Count()); }
  QString TableViewName(int AIndex) const override { return FTableViews->Name(AIndex); }
  QString TableViewSeriesTypes(int AIndex) const override {
    return FTableViews->SeriesType(AIndex);
  }
  QString TableViewDisplayTypes(int AIndex) const override {
    return FTableViews->DisplayType(AIndex);
  }
  QString TableViewFrequencies(int AIndex) const override { return FTableViews->Frequency(AIndex); }
  int ChartViewCount() const override { return int(FChartViews->Count()); }
  QString ChartViewName(int AIndex) const override { return FChartViews->Name(AIndex); }
  QString ChartViewSeriesType(int AIndex) const override { return FChartViews->SeriesType(AIndex); }
  QString ChartViewDisplayTypes(int AIndex) const override {
    return FChartViews->DisplayType(AIndex);
  }
  QString ChartViewFrequency(int AIndex) const override { return FChartViews->Frequency(AIndex); }

  // "Add View" and "Delete View" of the view list a slot chooses from; false for other slots.
  bool AddView(const TSlot* ASlot);
  bool DeleteView(const TSlot* ASlot);
  // The view list a slot chooses from; nil for other slots.
  TViewList* ViewListOf(const TSlot* ASlot) const;

  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  QObject* CreateGUI() override;
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void DoFinalize() override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_ApplyDefaultSetting(TAgentMessage& AMessage) override;

private:
  // The slots of one view group: "Table View" or "Chart View" and its name and parts.
  struct TViewSlots;
  TViewSlots ViewSlots(const QString& ABase) const;
  void ViewSelected(const QString& ABase);
  void ViewEdited(const QString& ABase);
  void ViewListReordered(const QString& ABase);
  // The view list's entries become the value of its ordered list, which is what is saved.
  void StoreViewList(const QString& ABase);
  void SetActive(TActiveGroup AGroup, int AID);
  void QueueApplyDefaultSetting(TSlot* ASlot);
  void Task_SetActiveCSAType(TAgentMessage& AMessage);
  void Task_SetActiveFrequency(TAgentMessage& AMessage);
  void Task_SetActiveTimeSpan(TAgentMessage& AMessage);
  void Task_RestoreSlotValue(TAgentMessage& AMessage);

  std::unique_ptr<TViewList> FTableViews;
  std::unique_ptr<TViewList> FChartViews;
  std::unique_ptr<TGUIComponentList> FGUIComponentsCSAType;
  std::unique_ptr<TGUIComponentList> FGUIComponentsFrequency;
  std::unique_ptr<TGUIComponentList> FGUIComponentsTimeSpan;
};
