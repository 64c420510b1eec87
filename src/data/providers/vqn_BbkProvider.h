// The Bundesbank provider: chosen time series downloaded one request each from the Bundesbank's
// time-series server and joined into one resource file; the check of its series codes.
#pragma once

#include "data/providers/vqn_ProviderAgent.h"

#include <QString>
#include <QStringList>

class TCSVFile;

class TBbkProvider : public TProviderAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TBbkProvider(const TAgentCreateArgs& AArgs);
  ~TBbkProvider() override;

  // A period label of the server (year, "-", the two-digit first month) as a time code of the
  // frequency; yearly labels stay as they are.
  static QString PeriodToTimeCode(const QString& APeriod, int AFrequency);
  // The DefCodes of the records checked in "Series", in slot order.
  QStringList SeriesCodes() const;
  // The answer for one series as the output's series line: false (with the reason, empty for a
  // series dropped without notice) when it is not used. Pads the series and the header line to
  // the first period of "Start Year".
  bool AddSeries(const QString& ACode, const QStringList& AAnswer, TCSVFile& AOutput,
                 QString& AReason) const;

  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

protected:
  bool Download() override;
  QString ComposeURL() override;
  QString ServerSettingKey() const override { return QStringLiteral("Bundesbank"); }
  QString DefaultServer() const override;
  // Without a file type the series go into an Excel 97 workbook.
  QString DefaultOutputExtension() const override { return QStringLiteral(".xls"); }
  bool GetHasContent() const override { return true; }
  bool GetHasTimeSpan() const override { return true; }
  bool UsesOutputFileType() const override { return true; }
  bool UsesOutputOrientation() const override { return true; }
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void Refresh() override {}
  void SlotValueChangedLogic(TSlot* ASlot) override;

private:
  void Response_VerifySeriesCodes(TAgentMessage& AMessage);
  // The server's separators: "," and ";" for language record 2, else "." and ",".
  QChar AnswerDecimalSeparator() const;
  QChar AnswerDelimiter() const;
  // A code as the query sends it: without blanks, percent-encoded.
  static QString QueryCode(const QString& ACode);
};
