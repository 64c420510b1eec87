// Data items (TDataItem): one economic quantity of the "DataItem" table with its series in every
// series, display, frequency and CSA type for each open project, filled from resource files,
// project files and calculations; and their list (TDataItemList).
#pragma once

#include "core/agents/vqn_Containers.h"
#include "core/series/vqn_TimeData.h"
#include "data/items/vqn_ItemAgent.h"

#include <QString>

#include <memory>
#include <vector>

class TDataItem;
class TResourceBlock;
class TResourceBlockList;
class TSeries;
class TTimeSpan;

// Data items of the "DataItem" table.
class TDataItemList : public TItemAgentList {
public:
  TDataItemList(bool AOwnsAgents, IRecordStore* ADefinitionProxy);
  TObject* GetSafeObject(qsizetype AIndex) const override;
  TDataItem* GetDataItem(qsizetype AIndex) const;
  // Nil when absent.
  TDataItem* GetDataItemByID(const QString& AID) const;
};

// While one lives, the data items find their series locators through an index by item ID, taken
// once, rather than each searching the whole table: for making thousands of items at once, while
// the table does not change.
class TLocatorIndexScope {
public:
  TLocatorIndexScope();
  ~TLocatorIndexScope();
  TLocatorIndexScope(const TLocatorIndexScope&) = delete;
  TLocatorIndexScope& operator=(const TLocatorIndexScope&) = delete;
};

class TDataItem : public TItemAgent,
                  public ITimeDataItem,
                  public IDataItemAgent,
                  public ISeriesTableItem {
  PEMLA_AGENT_CLASS
public:
  explicit TDataItem(const TAgentCreateArgs& AArgs);
  ~TDataItem() override;

  // The time data type of an activity type and a deflator type (see the class comment in the
  // source); the default series type of a time data type.
  static int TimeDataTypeOf(int AActivityType, int ADeflatorType);
  // The activity type of the record's activity: 1 and false without record or activity; the result
  // says whether the "ActivityType" table holds that type.
  static bool ItemToActivityType(const TRecord* AItem, int& AActivityType);
  // 3 and false without record or activity; otherwise whether the "DeflatorType" table holds the
  // record's deflator type, and only then the time data type of the two.
  static bool ItemToTimeDataType(const TRecord* AItem, int& ATimeDataType);

  QString ItemID() const { return ID(); }
  QString ItemCode() const;
  TItemTimeData* ItemTimeData() const;
  TResourceBlockList* ResourceBlocks() const;
  TDataItemList* SubDataItems() const;
  TDataItemList* SuperDataItems() const;
  int DefSeriesType() const { return TimeDataTypeToDefSeriesType(FTimeDataType); }
  int ActivityType() const { return FActivityType; }
  int DeflatorType() const { return FDeflatorType; }
  bool IsComboTimeDataType() const override { return FIsComboTimeDataType; }
  // The resource blocks as the value table's resource commands list them.
  int ResourceBlockCount() const override;
  bool ResourceBlock(int ABlockIndex, TSeriesTableResource& ABlock) const override;
  bool IsItemTypeFlow() const { return FIsItemTypeFlow; }
  TAgentList* Satellites() const { return FSatellites.get(); }

  // An active locator points at the resource with the key's frequency, CSA type, display type
  // and series type.
  bool HasSeriesLocator(const QString& ASeriesKey, const QString& AResourceID) const;
  // The "SeriesLocator" table has unsaved changes, some of them this item's.
  bool HasModifiedSeriesLocators() const;
  // Checks the locators whose resource is active, unchecks the others.
  void RefreshActiveLocators(const QString& ASkipResourceID = QString());

  // Derives from a series: its siblings (level 1), the other series types of a combined item
  // (level 2), the lower frequencies (level 3). A period index other than -1 narrows the span to
  // the pair of periods that holds it; nil takes the active span.
  void DeriveSeries(TSeries* ASeries, const TTimeSpan* ATimeSpan, int APeriodIndex,
                    int ASeriesTypeToComplete, int ALevel);
  // Whether the one series a load read was derived over the whole axis as it was read, so that the
  // load's end has nothing left to derive of it. AWholeWindow: the block's own window, which the
  // read took without a span, covered the whole axis.
  bool DerivedWhenRead(const TSeries* ASeries, const TResourceBlock* ABlock,
                       const TTimeSpan* ATimeSpan, const TTimeSpan* ASpan, int AReads,
                       bool AWholeWindow) const;
  // Reads one block's series over the span (nil: the block's own window); nil when nothing was
  // read. AWholeWindow, when given, tells whether the block's own window covered the whole axis.
  TSeries* ReadBlockSeries(TResourceBlock* ABlock, const TTimeSpan* ATimeSpan,
                           bool* AWholeWindow = nullptr);
  bool WriteBlockSeries(TResourceBlock* ABlock, const TTimeSpan* ATimeSpan);
  // The blocks of a resource (all for empty) and CSA type, of one time span (-1: as they come).
  void LoadResourceSeries(const QString& AResourceID, int ACSAType, const TTimeSpan* ATimeSpan,
                          int ATimeSpanID);
  void WriteResourceSeries(const QString& AResourceID, const TTimeSpan* ATimeSpan);
  // The name of the item's transfer workbook: date, project code, the record's name, the ID stamp
  // and " V1.xls"; empty without definition record.
  QString GetTransferFile() const;

  // ITimeDataItem and IDataItemAgent
  int GetTimeDataType() const override { return FTimeDataType; }
  int GetStockFlowType() const override { return FStockFlowType; }
  QString GetItemID() const override { return ID(); }
  QString GetItemCode() const override { return ItemCode(); }

  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;
  bool IsRelatedRecord(const TRecord* ARecord, const IRecordStore* AProxy = nullptr) const override;
  QString SlotValueToText(TSlot* ASlot) override;

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateNetworkLists() override;
  void FreeNetworkLists() override;
  std::unique_ptr<TAgentList> CreateSubAgentList() override;
  std::unique_ptr<TAgentList> CreateSuperAgentList() override;
  std::unique_ptr<IAgentTimeData> CreateTimeData() override;
  void CreateSlots() override;
  void CreateDefinitionSlots() override;
  void RegisterTaskEvents() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void BuildSlotBlocks() override;
  void ApplyAllSlots() override;
  void NotifyBuilt() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  void SlotGetCaption(TSlot* ASlot, QString& ACaption) override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  // Only devices become satellites; the links follow their own way.
  const TAgentClass* NetworkInterest() const override;

  void Response_OpenProject(TAgentMessage& AMessage) override;
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  void Response_RecordModified(TAgentMessage& AMessage) override;
  void Response_ModifiedChanged(TAgentMessage& AMessage) override;
  void Response_AddSlotBlock(TAgentMessage& AMessage) override;
  void Response_DeleteSlotBlock(TAgentMessage& AMessage) override;
  // Another agent (a link, a device, a report) changed the item's values.
  void Response_TimeDataValuesChanged(TAgentMessage& AMessage) override;

private:
  // The checks, the transfer and its notices for both directions; a read also rebases an index
  // and derives. ATransferred says whether the file was read or written.
  TSeries* TransferBlockSeries(TResourceBlock* ABlock, const TTimeSpan* ATimeSpan, bool AWrite,
                               bool& ATransferred, bool* AWholeWindow = nullptr);
  void Response_SaveProject(TAgentMessage& AMessage);
  void Response_SaveProjectData(TAgentMessage& AMessage);
  void Response_ProjectBaseYearChanged(TAgentMessage& AMessage);
  void Response_ProjectCSAMethodChanged(TAgentMessage& AMessage);
  void Response_ProjectPAMethodChanged(TAgentMessage& AMessage);
  void Response_CalcDifferentials(TAgentMessage& AMessage);
  void Response_CalcAbsoluteVolumes(TAgentMessage& AMessage);
  void Response_CalcNominalValues(TAgentMessage& AMessage);
  void Response_CalcPriceIndices(TAgentMessage& AMessage);
  void Response_CalcIndices(TAgentMessage& AMessage);
  void Response_CalcDifferentialIndices(TAgentMessage& AMessage);
  void Response_DevelopData(TAgentMessage& AMessage);
  void Response_CalcLowerFrequencies(TAgentMessage& AMessage);
  // The source's valid cells in the span; none is told as a skipped aggregation.
  int ValuedCellsOrSkip(TSeries* ASeries, const TTimeSpan* ASpan);
  void Response_AggregateSeries(TAgentMessage& AMessage);
  void Response_SeriesValuesEdited(TAgentMessage& AMessage);
  void Response_InvalidateTimeSpan(TAgentMessage& AMessage);
  void Response_ConvertCSAType(TAgentMessage& AMessage);
  void Response_FullyConvertCSAType(TAgentMessage& AMessage);
  void Response_CopySeriesFromItem(TAgentMessage& AMessage);
  void Response_LoadResources(TAgentMessage& AMessage);
  void Response_LoadExPostData(TAgentMessage& AMessage);
  void Response_LoadCSAFactorResources(TAgentMessage& AMessage);
  void Response_ImportResourceData(TAgentMessage& AMessage);
  void Response_ImportResourceSeries(TAgentMessage& AMessage);
  void Response_WriteResourcePackage(TAgentMessage& AMessage);
  void Response_ResourcesChanged(TAgentMessage& AMessage);
  void Response_UpdateResourceEditions(TAgentMessage& AMessage);
  void Response_ResourceEditionChanged(TAgentMessage& AMessage);
  void Response_RemoveResourceBlock(TAgentMessage& AMessage);
  void Response_RebuildResourceBlocks(TAgentMessage& AMessage);
  void Response_RemoveInvalidResources(TAgentMessage& AMessage);
  void Response_AddLocatorVersion(TAgentMessage& AMessage);
  void Response_RemoveLocatorVersion(TAgentMessage& AMessage);
  void Response_LocateResourceSeriesCode(TAgentMessage& AMessage);
  void Response_ViewResourceSeries(TAgentMessage& AMessage);
  void Response_ExportTransferFile(TAgentMessage& AMessage);
  void Response_ImportTransferFile(TAgentMessage& AMessage);

  // Reads type, deflator and stock/flow from the record and its activity.
  void ReadItemType();
  // The slots that show the item's type and what the record and activity fix.
  void ShowItemType();
  TSlot* Slot(const QString& AName) const { return SlotByName(AName); }
  TItemTimeData* TD() const;
  // The time agent's span of an index (0 total, 1 ex-post, 2 ex-ante); else the active span.
  const TTimeSpan* SpanOf(int AIndex) const;
  const TTimeSpan* TotalSpan() const;
  // Whether the time data has nothing to work on; a handler that needs data then stops.
  bool NeedsData() const;
  // Tells the window; the active project counts the change as unsaved.
  void ValuesChanged();
  // Blocks follow "Series Locators": stale ones go, missing ones come in order.
  void FollowActiveLocators();
  void RebuildBlockSlots();
  void UpdateAllEditions(const QString& AResourceID);
  void CalcDifferentialMode();
  void SplitFirstForecastPeriod(TCSATypeBundle* ABundle, int AFrequency, int ASeriesType);
  bool HasValidSACalculus() const;
  void ConvertCSAType(TAgentMessage& AMessage, int AKind);
  // For a task of a macro: what a conversion read and wrote, into the macro's patch list.
  void RecordConversionPatches(const TTimeSpan* ASpan, int ASource, const QList<int>& ATargets);
  // A series of the active package by key; unnamed parts take the item's defaults.
  TSeries* ResolveSeries(const TItemTimeData* AData, const QString& AKey, int& AResolvedSeriesType,
                         QString& AResolvedKey) const;
  TResourceBlock* Block(int AIndex) const;
  // The block a slot belongs to; nil for the item's own slots.
  TResourceBlock* BlockOfSlot(const TSlot* ASlot) const;

  // During a load the rates and differences of the bundles it touches wait until its end, where
  // they are computed once.
  bool FDeferDifferentials{false};
  std::vector<TCSATypeBundle*> FPendingDifferentials;
  bool FIsItemTypeFlow{false};
  bool FIsComboTimeDataType{false};
  bool FIsItemTypeStock{true};
  int FTimeDataType{3};
  int FDeflatorType{0};
  int FActivityType{1};
  int FBuiltItemType{-1};
  bool FBuiltAbsolutePrice{false};
  int FBuiltTopFrequency{-1};
  int FStockFlowType{2};
  std::unique_ptr<TAgentList> FSatellites;
  std::unique_ptr<TTimeDataPatchParams> FPatchParams;
};
