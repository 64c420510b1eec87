// The Eurostat provider: one gzip-packed bulk table downloaded, unpacked on a worker thread and
// converted into a resource file (delimited text, one sheet, or a sheet per country); and the
// conversion of the bulk table's lines.
#pragma once

#include "data/providers/vqn_ProviderAgent.h"

#include <QChar>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class TCSVFile;
class TGUnZipThread;

// How the bulk table becomes a resource table.
struct TEurostatConversion {
  QChar Delimiter{QLatin1Char(',')};
  QChar DecimalSeparator{QLatin1Char('.')};
  QChar QuoteChar{QLatin1Char('"')};
  bool MergeMetadata{false};
  bool ReplaceMergedFields{false};
};

// One line of the bulk table as entries of the resource line: the metadata (the comma-separated
// parts of the first cell, joined into one when asked), then the values of the further cells from
// the oldest period on, without status flags, "NA" where empty, with the output's decimal
// separator. Works on the bytes of the file, which pass through unchanged otherwise.
class TEurostatLineConverter {
public:
  struct TEntry {
    const char* Data;
    qsizetype Size;
  };

  explicit TEurostatLineConverter(const TEurostatConversion& AConversion);
  // The number of metadata entries the header line announces.
  static int HeaderMetaCount(const char* ABegin, const char* AEnd);
  void SetMetaCount(int AValue) { FMetaCount = AValue; }
  // The metadata entries of a converted line.
  int OutputMetaCount() const;
  // The entries stay valid until the next line.
  void Convert(const char* ABegin, const char* AEnd);
  const std::vector<TEntry>& Entries() const { return FEntries; }

private:
  char FDecimalSeparator{'.'};
  bool FMerge{false};
  bool FReplace{false};
  int FMetaCount{0};
  std::vector<TEntry> FFields;
  std::vector<TEntry> FEntries;
  std::string FScratch;
};

// Where the conversion reads the bulk table's bytes from.
class TBulkInput {
public:
  virtual ~TBulkInput() = default;
  // Names the input in messages.
  virtual QString Name() const = 0;
  // Up to AMax bytes; 0 at the end, -1 on an error with AError set.
  virtual qint64 Read(char* AData, qint64 AMax, QString& AError) = 0;
  // How much of the input was read, from 0 to 100.
  virtual int Percent() const = 0;
};

// Converts the bulk file into delimited text with series along lines, as the text table writes
// it (Windows-1252 bytes pass through as they are), through a temporary file renamed when
// complete. With a progress text, the progress controller shows it and ESC breaks off. False with
// the reason.
bool ConvertEurostatFile(const QString& ASource, const QString& ADest,
                         const TEurostatConversion& AConversion, const QString& AProgressText,
                         QString& AError);
bool ConvertEurostatFile(TBulkInput& AInput, const QString& ADest,
                         const TEurostatConversion& AConversion, const QString& AProgressText,
                         QString& AError);
// Unpacks the gzip file into AFolder on the worker thread and, while it unpacks, converts the
// unpacked bytes into ADest as ConvertEurostatFile does: the conversion is written only when the
// thread unpacked the whole file. AWhileWorking runs on the calling thread between buffers and
// may cancel the thread. AUnzipCode gets the thread's result code, AUnpacked the file it wrote;
// false with the reason in AError (for a failed unpacking, its code's text).
bool UnpackAndConvertEurostatFile(const QString& AGzipFile, const QString& AFolder,
                                  const QString& ADest, const TEurostatConversion& AConversion,
                                  const std::function<void(TGUnZipThread&)>& AWhileWorking,
                                  int& AUnzipCode, QString& AUnpacked, QString& AError);
// The converted lines as a text table (its metadata count set); false with the reason.
bool LoadEurostatTable(const QString& ASource, const TEurostatConversion& AConversion,
                       TCSVFile& ATable, const QString& AProgressText, QString& AError);

class TEurostatProvider : public TProviderAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TEurostatProvider(const TAgentCreateArgs& AArgs);
  ~TEurostatProvider() override;

  // The bytes of a buffer of the unpacking thread.
  static constexpr int UnzipBufferSize = 1 << 20;

  // Converts an unpacked bulk file into the output file by the output slots; the written file,
  // empty after a failure (reported).
  QString ConvertTable(const QString& ATSVFile);

protected:
  bool Download() override;
  QString ServerSettingKey() const override { return QStringLiteral("Eurostat"); }
  QString DefaultServer() const override;
  // The converted table is delimited text unless a workbook type is chosen.
  QString DefaultOutputExtension() const override;
  bool UsesOutputFileType() const override { return true; }
  bool UsesOutputOrientation() const override { return true; }

  void CreateSlots() override;
  bool SlotGetEnabled(TSlot* ASlot) override;

private:
  // Unpacks on the worker thread while the window stays responsive; the unpacked file, empty
  // after a failure (reported).
  QString Unpack(const QString& AFile);
  // The delimited text with series along lines is converted while the thread unpacks.
  bool ConvertsWhileUnpacking();
  // Unpacks and converts at once; the written file, empty after a failure (reported).
  QString UnpackAndConvert(const QString& AFile);
  TEurostatConversion Conversion() const;
  bool WriteCountrySheets(const QString& ATSVFile, const QString& AFile);
};
