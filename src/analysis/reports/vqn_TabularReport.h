// The tabular report (TTabularReport): one line per selected series of every selected data item,
// led by metadata columns and followed by one value per period; CSV text, or a workbook with one
// "<frequency>-Data" sheet per selected frequency.
#pragma once

#include "analysis/reports/vqn_ReportAgent.h"

#include <memory>

class TXLSXRowWriter;

class TTabularReport : public TReportAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TTabularReport(const TAgentCreateArgs& AArgs);
  ~TTabularReport() override;

  // The report always holds every entry of "Items"; the item ID is not used.
  void WriteReportFile(const QString& AItemID) override;
  // Every entry of "Items" a loaded data item, and a checked entry in each series selection.
  bool InputsPresent() override;
  // The text table of one frequency, as it goes into a CSV file.
  void BuildTable(int AFrequency, const TTimeSpan* ASpan);

  class TTableSink;

protected:
  // The lines of one frequency's table into a sink, with the progress shown under the caption.
  void BuildLines(int AFrequency, const TTimeSpan* ASpan, TTableSink& ASink,
                  const QString& AProgressCaption);
  bool SaveTextFile(QString& AError) override;
  bool SaveWorkbookFile(QString& AError) override;
  void InitializeProperties() override;
  void CreateSlots() override;
  void Refresh() override {}
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;

private:
  // The CSV text of a table in rows, written as the lines come (the text table would hold a
  // string per entry first); FTextLines is -1 when the text table holds the lines.
  QByteArray FText;
  qsizetype FTextLines{-1};
  // The workbook written as its rows came, until it is saved; nil when the open workbook holds
  // the cells.
  std::unique_ptr<TXLSXRowWriter> FRowWriter;
};
