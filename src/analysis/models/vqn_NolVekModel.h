// The NolVek model (TNolVekModel): survey and indicator series merged from several resources into
// an unadjusted and an adjusted source file, a program that adjusts, tests and smooths them, and
// the results split into files per industry.
#pragma once

#include "analysis/models/vqn_ModelAgent.h"

#include <QStringList>

#include "core/system/vqn_SafeLists.h"

#include <memory>

class TEviewsShell;
class TInformer;
class TRecord;
class TTimeSpan;
class TVersionBlock;

// A list of series codes; Clean cuts every entry at its first blank ("IFO12_3 Industry total"
// becomes "IFO12_3").
class TSeriesCodeList : public TSafeStringList {
public:
  void Clean();
};

// A resource line (code first) aligned to the model span: AShift > 0 deletes that many entries at
// the first value position AFirst, AShift < 0 inserts as many empty ones there.
void AlignSourceEntries(QStringList& AEntries, int AFirst, int AShift);
// The values from AFirst on as the source files hold them: numbers with "." before decimals,
// anything else empty; ANumbers counts the numbers.
QStringList SourceValues(const QStringList& AEntries, int AFirst, QChar ADecimal, int& ANumbers);
// A series with ANumbers numbers over APeriods periods misses at most AAccepted (-1: any number).
bool AcceptsMissingValues(int ANumbers, int APeriods, int AAccepted);
// The series of an input resource's file, one list of entries each (its code first), whether the
// version holds them down the columns or along the rows; false with the reason when unreadable.
bool ReadSourceSeries(const QString& AFile, const TVersionBlock* AVersion,
                      QList<QStringList>& ASeries, QString& AError);

namespace NolVekSlot {
inline const QString GrossUA = QStringLiteral("Gross Unadjusted Series");
inline const QString GrossCSA = QStringLiteral("Gross Adjusted Series");
inline const QString NetUA = QStringLiteral("Net Unadjusted Series");
inline const QString NetCSA = QStringLiteral("Net Adjusted Series");
inline const QString CriticalPValue = QStringLiteral("Critical P-Value");
inline const QString AcceptedMissing = QStringLiteral("Accepted Missing Values");
inline const QString IndustrySeries = QStringLiteral("Industry Series");
} // namespace NolVekSlot

// What the program of the model is written from.
struct TNolVekProgram {
  QString ProgramFile;
  QString ModelFolder;
  QString Workfile; // DefCode and the range of the model span
  QString REFile;
  QString SEFile;
  int Frequency{-1};
  const TTimeSpan* ModelSpan{nullptr};
  const TTimeSpan* OutputSpan{nullptr};
  bool Quiet{true};
  bool Exit{true};
  QStringList FixedCodeLines;
  QStringList NetUA;
  QStringList NetCSA;
  double CriticalPValue{0.1};
};

// The names of the program that are no plain code or path; empty when it may be written.
QStringList RefusedNolVekProgramNames(const TNolVekProgram& AProgram);
// The program's lines in the shell's program file, written to its file (nothing when its folder
// does not exist).
bool WriteNolVekProgram(TEviewsShell& AShell, const TNolVekProgram& AProgram, TInformer* AInformer,
                        QString* AError = nullptr);

class TNolVekModel : public TModelAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TNolVekModel(const TAgentCreateArgs& AArgs);
  ~TNolVekModel() override;

  // The series code of a "SeriesCode" record: its source's DefCode and its ID, "-" made "_".
  static QString SeriesCodeOfRecord(const TRecord* ARecord);
  // The record a code of the lists names: its ID is the code without the source's three letters,
  // "_" read back as "-".
  static const TRecord* RecordOfSeriesCode(const QString& ACode);

  bool BuildDataFile() override;
  bool BuildModel() override;
  void UpdateFileSlots() override;
  QString GetDataFolderPath() const override;
  QString GetModelFolderPath() const override;
  // A name: the program is written into the model folder.
  QString GetModelFilePath() const override;
  QString GetDataOutputFileName() const override;

  void BuildSeriesLists();
  void BuildIndustryDataFiles();
  // Cuts the entries of the gross lists at their first blank.
  void CleanCodeLists();

  const TTimeSpan* ModelTimeSpan() const { return FModelTimeSpan.get(); }
  const TTimeSpan* OutputDataTimeSpan() const { return FOutputDataTimeSpan.get(); }
  QString REFile() const;
  QString SEFile() const;
  QStringList SeriesRecordIDs() const { return FSeriesRecordIDs; }
  TNolVekProgram GatherProgram() const;

protected:
  void CreateObjects() override;
  void CreateSlots() override;
  void ApplyAllSlots() override;
  void RegisterTaskEvents() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

private:
  void Response_BuildSeriesLists(TAgentMessage& AMessage);
  void Response_BuildIndustryDataFiles(TAgentMessage& AMessage);
  void UpdateSpans();
  // Every file of the model goes below the main folder: its name is one plain component (told
  // when it is not) and a project is active.
  bool MainFolderIsPlain();
  QStringList CodeList(const QString& ASlot) const;
  // The list behind a code list slot; its entries are offered, the ticked ones are the slot's
  // value.
  TSeriesCodeList* CodeListOf(const QString& ASlot) const;
  // The entries become the list's, all ticked.
  void SetCodeList(const QString& ASlot, const QStringList& ACodes);
  void TickAll(const QString& ASlot);

  std::unique_ptr<TSeriesCodeList> FGrossUASeriesCodes;
  std::unique_ptr<TSeriesCodeList> FGrossCSASeriesCodes;
  std::unique_ptr<TSeriesCodeList> FNetUASeriesCodes;
  std::unique_ptr<TSeriesCodeList> FNetCSASeriesCodes;
  QStringList FSeriesRecordIDs;
  std::unique_ptr<TTimeSpan> FModelTimeSpan;
  std::unique_ptr<TTimeSpan> FOutputDataTimeSpan;
};
