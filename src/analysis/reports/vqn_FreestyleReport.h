// The freestyle report (TFreestyleReport): entries that write series, time labels and
// ex-post/ex-ante flags at chosen cells of a workbook, usually a copy of a template, and that an
// interactive report reads back after the workbook was recalculated.
#pragma once

#include "analysis/reports/vqn_ReportAgent.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "gui/series/vqn_GUITimeDataCharts.h"

class TSeries;
class TWorksheet;

namespace FreestyleSlot {
inline const QString BlockCaption = QStringLiteral("Block Caption");
inline const QString Direction = QStringLiteral("Direction");
inline const QString EntryType = QStringLiteral("Entry Type");
inline const QString DataAgent = QStringLiteral("Data Agent");
inline const QString SubItem = QStringLiteral("Sub-Item");
inline const QString CSAType = QStringLiteral("CSA Type");
inline const QString SeriesType = QStringLiteral("Series Type");
inline const QString DisplayType = QStringLiteral("Display Type");
inline const QString Frequency = QStringLiteral("Frequency");
inline const QString Scaled = QStringLiteral("Scaled");
inline const QString Sheet = QStringLiteral("Sheet");
inline const QString Orientation = QStringLiteral("Orientation");
inline const QString Col = QStringLiteral("Col");
inline const QString Row = QStringLiteral("Row");
} // namespace FreestyleSlot

class TFreestyleReport;

// One entry: what goes where.
class TFreestyleReportSlotBlock : public TSlotBlock, public IFreestyleReportSlotBlock {
public:
  enum TEntryType {
    EntryDataAgent = 1,
    EntryPlaceholder = 2,
    EntryTimeLabels = 3,
    EntryTimeSpanType = 4
  };

  TFreestyleReportSlotBlock(TSlotBlockList* AOwner, int AIndex);

  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  TSlot* GetSlotByName(const QString& ANameBase) const override;
  QString MakeCaption() const override;

  bool IsTimeDataEntry() const {
    return FEntryType == EntryDataAgent || FEntryType == EntryPlaceholder;
  }
  // Direction 2 writes; in a report that is not interactive every entry writes.
  bool IsWriteEntry() const;
  // The series of the entry's agent (for a placeholder the item's, whose identity is then kept);
  // nil when the agent is missing or has no time data. ASeriesType -1: the entry's own.
  TSeries* FetchSeries(const QString& AItemID, int ASeriesType = -1);
  // For a time-data entry the agent of its identity in the agent container, else nil.
  TAgent* TimeDataAgent() const;
  TFreestyleReport* Report() const;
  // What the report's chart blocks show of the entry.
  TAgent* BlockAgent() const override { return TimeDataAgent(); }
  QString BlockAgentID() const override { return FAgentID; }

  int FDirection{2};
  int FEntryType{EntryDataAgent};
  QString FAgentID;
  QString FSubItemID;
  int FCSAType{0};
  int FSeriesType{1};
  int FDisplayType{0};
  int FFrequency{0};
  bool FScaled{true};
  QString FSheet;
  int FOrientation{0};
  int FCol{0};
  int FRow{1};
};

class TFreestyleReportSlotBlockList : public TSlotBlockList {
public:
  TFreestyleReportSlotBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock);
  TFreestyleReportSlotBlock* Entry(int AIndex) const;
};

class TFreestyleReport : public TReportAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TFreestyleReport(const TAgentCreateArgs& AArgs);

  void WriteReportFile(const QString& AItemID) override;
  // At least one entry.
  bool InputsPresent() override;
  void ReadReportFile(const QString& AItemID) override;
  bool IsExcelFileType() const override { return false; }
  bool CanExportItemReport() const override;
  // An empty sheet name means the entry's own sheet.
  virtual void ReadBlock(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                         const QString& ASheetName);
  virtual void WriteBlock(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                          const QString& ASheetName);

  TFreestyleReportSlotBlockList* Entries() const;
  // The entry's cells from "Start Date" to "End Date", metadata cells not counted ("B2:D2").
  QString EntryRange(const TFreestyleReportSlotBlock* ABlock) const;
  // The sheet of that name in the open workbook; nil when there is none.
  TWorksheet* WorkSheet(const QString& ASheetName) const;

  bool IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;
  QString SlotValueToText(TSlot* ASlot) override;

protected:
  void RegisterTaskEvents() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void Response_AddSlotBlock(TAgentMessage& AMessage) override;
  void SlotGetCaption(TSlot* ASlot, QString& ACaption) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;

  // The block's loaded agent with an active package for entry AName; nil (reported) otherwise.
  TAgent* EntryAgent(TFreestyleReportSlotBlock* ABlock, const QString& AItemID, bool AReading);
  void SkippedNotice(const TFreestyleReportSlotBlock* ABlock, const QString& AMessage,
                     const QString& ADetail);
  bool SingleFileSpooling() const;

private:
  void Response_RestoreSlotValue(TAgentMessage& AMessage);
  void Response_PreviewSeriesLocation(TAgentMessage& AMessage);
};

// A freestyle report whose entries write a yearly series and then the half-yearly series of the
// same agent on one line.
class TFreqLineReport : public TFreestyleReport {
  PEMLA_AGENT_CLASS
public:
  explicit TFreqLineReport(const TAgentCreateArgs& AArgs);
  void WriteBlock(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                  const QString& ASheetName) override;

protected:
  void CreateSlots() override;
};
