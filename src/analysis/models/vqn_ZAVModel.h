// The ZAV model (TZAVModel): the program's own macroeconometric model, its edition folders, its
// naming of series codes, its data file and the five program files its master program includes.
#pragma once

#include "analysis/models/vqn_ModelAgent.h"

#include <array>
#include <vector>

class TEviewsProgFile;
class TEviewsShell;
class TInformer;
class TTimeSpan;

// Names that reach a program the econometric program executes. A code is a plain identifier; a
// path that holds a double quote or a line break would end its quotes and start a command.
bool IsProgramCode(const QString& ACode);
bool IsProgramPath(const QString& APath);
// A workfile name is written bare: letters, digits, "_", "-" and "." (a range, a date).
bool IsProgramWorkfile(const QString& AName);

// One series the data file takes: its code and values (NaN missing), each times AFactor; value j
// goes to entry AFirstEntry + j of its line.
struct TDataFileSeries {
  QString Code;
  std::vector<double> Values;
  double Factor{1};
  int FirstEntry{1};
};

// Writes each series into the line of the table (one series a line, code first, "," between
// entries) that starts with its code, the line growing as needed; a series whose code has no
// line is left out (its code goes into AMissing when given). Lines end with CR LF.
QByteArray MergeSeriesIntoDataTable(const QByteArray& ATable,
                                    const std::vector<TDataFileSeries>& ASeries,
                                    QStringList* AMissing = nullptr);

// A name an equation link writes into a program, and what it comes from there ("item ..." for a
// series code).
struct TProgramCodeSource {
  QString Code;
  QString Source;
};

// One equation link of the model as the programs need it.
struct TZAVEquation {
  QString ID;
  QString Code;         // its program code, possibly of many lines
  QString EquationName; // "eq_..." or "eql_..."
  int EquationType{1};  // 1 identity, 2 estimated
  bool LongRun{false};
  int CointegrationMethod{1};
  QStringList LongRunIDs;                // the model's long-run links it uses in a residual term
  QString Link;                          // its caption, for notices
  std::vector<TProgramCodeSource> Codes; // every name its code holds that a record chose
};

// Everything the five programs are written from.
struct TZAVPrograms {
  QString ModelFolder;
  QString EquationFolder;
  QString OutputFolder;
  QString DocuFolder;
  QString DataInputFile;
  qsizetype DataInputLines{-1}; // -1: the file is missing
  QString DataOutputFile;
  QString Workfile;
  int Frequency{-1};
  const TTimeSpan* TotalSpan{nullptr};
  const TTimeSpan* ExPostSpan{nullptr};
  const TTimeSpan* ExAnteSpan{nullptr};
  bool Quiet{true};
  bool Exit{true};
  // "Docu Estimation Output" ... "Run Scenarios", in the order of their slots.
  std::array<bool, 6> Docu{true, true, true, true, true, true};
  bool WageRule{false};
  bool TaylorRule{false};
  std::vector<TZAVEquation> Equations; // in the model's link order
  QStringList OutputCodes;
};

// The names of the programs that are no plain code or path, a code of an equation with what it
// comes from and its link; empty when all may be written.
QStringList RefusedZAVProgramNames(const TZAVPrograms& APrograms);
// The five programs through the shell's program file into the model folder (nothing when it does
// not exist); false with the reason when one cannot be written. The file keeps the last program.
bool WriteZAVPrograms(TEviewsShell& AShell, const TZAVPrograms& APrograms, TInformer* AInformer,
                      QString* AError = nullptr);

namespace ZAVSlot {
inline const QString EquationFolder = QStringLiteral("Equation Folder");
inline const QString OutputFolder = QStringLiteral("Output Folder");
inline const QString DocuFolder = QStringLiteral("Docu Folder");
inline const QString WageRule = QStringLiteral("Wage Setting Rule");
inline const QString TaylorRule = QStringLiteral("Taylor Rule");
inline const std::array<const char*, 6> Docu{"Docu Estimation Output",  "Docu Estimation Equations",
                                             "Docu Diagnostic Tests",   "Docu Simulation Graphs",
                                             "Docu Simulations Tables", "Run Scenarios"};
} // namespace ZAVSlot

class TZAVModel : public TModelAgent {
  PEMLA_AGENT_CLASS
public:
  using TModelAgent::TModelAgent;

  static bool StripCountryFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                         QString& ACountryCode);
  static bool StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                            QString& AItemID, int& ASeriesType);

  bool BuildDataFile() override;
  bool BuildModel() override;
  // Not without a series of the output resource: the results file would be written empty.
  bool RunModel() override;
  void CreateEditionFolders() override;
  bool CreateModelFolders(QString& AError) override;
  // Every item of the model reads from the input and writes to the output resource by the
  // model's naming of series codes.
  bool LinkResources() override;
  void UpdateFileSlots() override;
  QString GetDataFolderPath() const override;
  QString GetModelFolderPath() const override;

  // What the programs are written from, gathered from the model, its links, items and project.
  TZAVPrograms GatherPrograms();
  // The docu folder's four sub-folders.
  QStringList DocuSubFolders() const;

protected:
  void CreateSlots() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

private:
  void UpdateZAVFolders();
  QString SubFolder(const char* AName) const;
};
