// The ifo provider: the ifo institute's survey workbooks, delivered as zip archives, paired with
// their code workbooks and compiled into one delimited-text resource file; the "SeriesCode" table
// kept in step with the compiled series codes.
#pragma once

#include "data/providers/vqn_ProviderAgent.h"

#include <QString>

#include <optional>

class TCSVFile;
class TWorkbook;
class TWorksheet;

class TIfoProvider : public TProviderAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TIfoProvider(const TAgentCreateArgs& AArgs);
  ~TIfoProvider() override;

  // The series code of a code-sheet text: "KLIMA:G+§x" gives "KLIMAGPU"; a text without ":" the
  // code at its left with the last character replaced by "S".
  static QString DeriveSeriesCode(const QString& ACodeText, const QString& ALeftCode);
  // The period of a row label ("3 / 2012", or a time code of the frequency) counted from year 0
  // (year * periods per year + period - 1); none when it names no period of the frequency.
  static std::optional<int> LabelPeriod(const QString& ALabel, int AFrequency);
  // The time code (with year) of a period counted from year 0.
  static QString PeriodTimeCode(int APeriod, int AFrequency);

  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  bool Compile() override;
  // The compiled file is delimited text whatever the file type says.
  QString DefaultOutputExtension() const override { return QStringLiteral(".csv"); }
  bool GetHasComponents() const override { return true; }
  bool GetHasRemoteLocation() const override { return false; }
  bool GetHasTimeSpan() const override { return true; }
  bool UsesOutputOrientation() const override { return true; }
  void RegisterTaskEvents() override;

private:
  struct TCompileRun;

  void Response_UpdateSeriesCodes(TAgentMessage& AMessage);
  // One data workbook with its code workbook: its series lines into the output, the workbook
  // restructured, merged with the supplement and written back.
  void CompilePair(const QString& AName, TCompileRun& ARun);
  // Rows 0 and 3 in place, the codes and code texts from the code sheet, the labels as time
  // codes (rows without a period removed).
  void PrepareDataSheet(TWorksheet* AData, const TWorksheet* ACodes) const;
  void AddSeriesLines(const TWorksheet* AData, TCompileRun& ARun) const;
  // Quarterly providers: the supplement's cells where the data sheet holds no number.
  void MergeSupplement(TWorksheet* AData, TCompileRun& ARun);
};
