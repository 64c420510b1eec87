// The ZAV provider: the input data of the ZAV model compiled from three local component files (an
// AREMOS TSD file, the "Additions" workbook and the government account workbook) into one
// delimited-text resource file.
#pragma once

#include "data/providers/vqn_ProviderAgent.h"

#include <QString>

class TCSVFile;

class TZAVProvider : public TProviderAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TZAVProvider(const TAgentCreateArgs& AArgs);
  ~TZAVProvider() override;

  // "Output File" with the extension ".csv": the file a compile writes.
  QString CompiledFileName() const;

protected:
  bool Compile() override;
  // The compiled file is delimited text whatever the file type says.
  QString DefaultOutputExtension() const override { return QStringLiteral(".csv"); }
  bool GetHasComponents() const override { return true; }
  bool GetHasRemoteLocation() const override { return false; }
  void CreateSlots() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;

private:
  // Each appends its series to the table; false with the reason when the component is not read.
  bool ReadAremos(const QString& AFile, TCSVFile& ATable, QString& AError) const;
  bool ReadAdditions(const QString& AFile, TCSVFile& ATable, QString& AError) const;
  bool ReadGovernmentAccount(const QString& AFile, TCSVFile& ATable, QString& AError) const;
};
