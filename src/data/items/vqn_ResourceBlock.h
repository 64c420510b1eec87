// Where a data item's series lie in resource files: the series locator's registry
// (TSeriesLocatorRegistry) with its versions, the data item's block per active locator
// (TResourceBlock), the block list and the cell area a block covers (TResourceArea).
#pragma once

#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/vqn_SafeLists.h"
#include "data/resources/vqn_ResourceAgent.h"

#include <QString>

#include <memory>
#include <optional>

class TDataItem;
class TRecord;
class TRecordList;
class TResourceBlock;
class TSeries;
class TTimeSpan;

// The coordinates of one series in a resource: eleven entries of the default version, then per
// version a header "[time code]" and its own eleven entries. Time span, CSA type, series type and
// display type are shared by all versions; the other entries belong to the active version.
class TSeriesLocatorRegistry : public TSafeStringList {
public:
  enum TEntry {
    TimeSpanEntry,
    CSATypeEntry,
    SeriesTypeEntry,
    DisplayTypeEntry,
    ScalingFactorEntry,
    SeriesCodeEntry,
    SheetNameEntry,
    ColEntry,
    ColShiftEntry,
    RowEntry,
    RowShiftEntry,
    EntryCount
  };
  static constexpr int VersionSize = EntryCount + 1;
  static QString DefaultVersion() { return QStringLiteral("<Default>"); }

  TSeriesLocatorRegistry();
  ~TSeriesLocatorRegistry() override;

  // Takes a delimited text and rebuilds the version list from its headers; the active version is
  // kept when the text still has it.
  void AssignValues(const QString& ADelimitedText);
  QString Values() const { return DelimitedText(); }

  // An entry of the active version (shared entries from the default one); empty outside.
  QString Entry(int AEntry) const;
  void SetEntry(int AEntry, const QString& AValue);
  int IntEntry(int AEntry) const;
  void SetIntEntry(int AEntry, int AValue) { SetEntry(AEntry, QString::number(AValue)); }
  // Read as 1 when empty, 0 or no number.
  double ScalingFactor() const;
  void SetScalingFactor(double AValue);

  // The eleven entries in the active version; a series code sets the four position entries to 0.
  void Encode(int ATimeSpan, int ACSAType, int ASeriesType, int ADisplayType, double AScalingFactor,
              const QString& ASeriesCode, const QString& ASheetName, int ACol, int AColShift,
              int ARow, int ARowShift);

  TSafeStringList* VersionList() const { return FVersionList.get(); }
  int VersionIndex() const { return FVersionIndex; }
  QString VersionCode() const { return FVersionCode; }
  // Selects the version of that code (letter case ignored), else the default one.
  void SetVersionCode(const QString& ACode);
  // Appends a version that starts as a copy of the default entries, unless the code is listed.
  bool AddVersion(const QString& ACode);
  // Deletes the active version (never the default one) and returns to the default.
  bool RemoveActiveVersion();

private:
  int VersionOffset() const;
  void RebuildVersionList();

  std::unique_ptr<TSafeStringList> FVersionList;
  int FVersionIndex{0};
  QString FVersionCode;
};

// The cells of the resource file a block covers over its time window, for showing them.
class TResourceArea {
public:
  explicit TResourceArea(TResourceBlock* ABlock) : FBlock(ABlock) {}
  void Refresh();
  // First and last cell as "A1:B2"; "A1:A1" when it cannot be formed.
  QString Range() const;
  QString SheetName() const { return FSheetName; }
  int Col1() const { return FCol1; }
  int Col2() const { return FCol2; }
  int Row1() const { return FRow1; }
  int Row2() const { return FRow2; }

private:
  TResourceBlock* FBlock{nullptr};
  int FCol1{0};
  int FCol2{0};
  int FRow1{0};
  int FRow2{0};
  QString FSheetName;
};

// The slot names of a resource block; each slot's name carries the block's instance.
namespace ResourceBlockSlot {
inline const QString SlotSeriesCaption = QStringLiteral("Resource Series Caption");
inline const QString SlotResource = QStringLiteral("Resource");
inline const QString SlotFrequency = QStringLiteral("Resource Frequency");
inline const QString SlotVersion = QStringLiteral("Resource Series Locator Version");
inline const QString SlotTimeSpan = QStringLiteral("Resource Time Span");
inline const QString SlotCSAType = QStringLiteral("Resource CSA Type");
inline const QString SlotSeriesType = QStringLiteral("Resource Series Type");
inline const QString SlotDisplayType = QStringLiteral("Resource Display Type");
inline const QString SlotScalingUnit = QStringLiteral("Resource Scaling Unit");
inline const QString SlotScalingFactor = QStringLiteral("Resource Scaling Factor");
inline const QString SlotSeriesCode = QStringLiteral("Resource Series Code");
inline const QString SlotSheet = QStringLiteral("Resource Sheet");
inline const QString SlotColumn = QStringLiteral("Resource Column");
inline const QString SlotColShift = QStringLiteral("Resource Col Shift");
inline const QString SlotRow = QStringLiteral("Resource Row");
inline const QString SlotRowShift = QStringLiteral("Resource Row Shift");
} // namespace ResourceBlockSlot

// One active series locator of a data item as slots, with the project's edition of its resource.
class TResourceBlock : public TSlotBlock, public IResourceBlock {
public:
  TResourceBlock(TSlotBlockList* AOwner, int AIndex);
  ~TResourceBlock() override;

  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  TSlot* GetSlotByName(const QString& ANameBase) const override;

  // Takes the locator record's values; nil keeps the defaults.
  void AssignSeriesLocator(TRecord* ALocator);
  void Configure(const QString& AResourceID, int AFrequency, int ATimeSpan, double AScalingFactor,
                 int ADisplayType, int ASeriesType, int ACSAType, const QString& ASeriesCode);

  // IResourceBlock
  QString SeriesCode() const override { return FSeriesCode; }
  QString SheetName() const override { return FSheetName; }
  int Row() const override { return FRow; }
  int Col() const override { return FCol; }
  int Frequency() const override { return FFrequencyID; }
  double ScalingFactor() const override { return FScalingFactor; }
  // The active project's edition of the block's resource; nil when it has none.
  IResourceEdition* Edition() const override;
  bool LocateResourceSeries(const TWorksheet* ASheet) override;
  // From the resource file: true without code, for a file that is no workbook or is missing.
  bool LocateResourceSeries();

  QString ResourceID() const { return FResourceID; }
  void SetResourceID(const QString& AValue);
  int CSATypeID() const { return FCSATypeID; }
  int SeriesTypeID() const { return FSeriesTypeID; }
  int DisplayTypeID() const { return FDisplayTypeID; }
  int TimeSpanID() const { return FTimeSpanID; }
  int ColShift() const { return FColShift; }
  int RowShift() const { return FRowShift; }
  int ScalingUnitID() const { return FScalingUnitID; }
  QString SeriesLocatorID() const { return FSeriesLocatorID; }
  TRecord* SeriesLocator() const;
  TSeriesLocatorRegistry* Registry() const { return FSerLocReg.get(); }
  TResourceArea* Area() const { return FArea.get(); }
  TDataItem* Item() const;

  TResourceAgent* ResourceAgent() const;
  bool IsValidResource() const;
  bool IsAvailableResource() const;
  // The edition's version; nil without edition.
  TVersionBlock* Version() const;
  // An edition with a version and a valid resource.
  bool Usable() const;
  QString ResourceFile() const;
  TSafeStringList* ResourceFileSheets() const;
  // The owning item's active-package series of the block's kind; nil when it has none.
  TSeries* Series() const;
  // The first and last day the block reads: the edition splits history from forecast.
  TDateTime StartDate() const;
  TDateTime FinishDate() const;

  void UpdateEdition();
  void UpdateLinkName();
  bool CanAddSeriesLocatorVersion() const;
  bool CanRemoveSeriesLocatorVersion() const;
  bool AddSeriesLocatorVersion();
  bool RemoveSeriesLocatorVersion();
  void SnapPosition(const QString& ASheetName, int ACol, int ARow);
  void SnapSeriesCode(const QString& ACode);
  // The item's logic for a block slot that changed; the states of the block's slots.
  void SlotLogic(TSlot* ASlot);
  bool SlotEnabled(const TSlot* ASlot) const;
  bool SlotEditable(const TSlot* ASlot) const;
  // Writes resource, frequency and registry into the locator record; false (after telling) when
  // the user may not write it.
  bool WriteSeriesLocatorRecord();

private:
  // A block slot's value without its logic.
  void ShowSlot(const QString& ANameBase, const QString& AValue);
  // False, after telling, when the block has a locator the user may not write: a change that
  // would be written there is refused before the block takes it.
  bool MayWriteSeriesLocatorRecord() const;
  // The value a slot the locator record keeps has in the block; none for the other slots.
  std::optional<QString> StoredSlotValue(const QString& ANameBase) const;
  void ReadRegistry();

  QString FResourceID;
  int FCSATypeID{0};
  int FSeriesTypeID{2};
  int FDisplayTypeID{1};
  int FFrequencyID{0};
  int FScalingUnitID{6};
  double FScalingFactor{0.01};
  QString FSheetName;
  int FColShift{0};
  int FCol{0};
  int FRow{1};
  int FRowShift{0};
  int FTimeSpanID{1};
  QString FSeriesCode;
  QString FSeriesLocatorID;
  // Set while the block shows its own values: they are no edits to write back.
  bool FShowing{false};
  std::unique_ptr<TResourceArea> FArea;
  std::unique_ptr<TSeriesLocatorRegistry> FSerLocReg;
};

class TResourceBlockList : public TSlotBlockList {
public:
  TResourceBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock);
  // The entries checked in the item's "Series Locators".
  int ReadBlockCount() const override;
  TResourceBlock* GetResourceBlock(int AIndex) const;
  TResourceBlock* AddResourceBlock();
  // From the end: every block without resource, or every block of the resource.
  void RemoveInvalidBlocks();
  void RemoveResource(const QString& AResourceID);
  // Every block of the resource, or every block for an empty ID.
  void UpdateEdition(const QString& AResourceID);
};
