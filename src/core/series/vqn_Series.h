// Series cells and series: compact value storage per series, the series key and per-series
// arithmetic.
#pragma once

#include "core/system/vqn_Classes.h"

#include <QAnyStringView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct TFormatSettings;
class ICodeTables;
class ITimeDataHost;
class TProjectLine;
class TRecord;
class TSeries;
class TSeriesPackage;
class TTimeAxis;
class TTimeSpan;
class TWorksheet;
class TCellBlock;

// Display types, series types and CSA types of the series key.
inline constexpr int SeriesTypeNominal = 1;
inline constexpr int SeriesTypeVolume = 2;
inline constexpr int SeriesTypePrice = 3;
inline constexpr int DisplayTypeAbs = 0;
inline constexpr int DisplayTypeIndex = 1;
inline constexpr int DisplayTypeRate = 2;
inline constexpr int DisplayTypeRateAnn = 3;
inline constexpr int DisplayTypeRateYear = 4;
inline constexpr int DisplayTypeDiff = 5;
inline constexpr int DisplayTypeDiffYear = 6;
inline constexpr int DisplayTypeShare = 7;
inline constexpr int DisplayTypeGrowthShare = 8;
inline constexpr int DisplayTypeAdjFactor = 9;
inline constexpr int CSATypeUnadjusted = 0;
inline constexpr int CSATypeSeasonal = 1;
inline constexpr int CSATypeCalendar = 2;
inline constexpr int CSATypeFull = 3;

// The cells of a series as plain arrays, for the conversions of the time-series model: the values
// and one validity bit per cell. A value is only meaningful where its bit is set.
struct TCellView {
  const double* V{nullptr};
  const std::uint64_t* K{nullptr};
  int N{0};

  bool Bit(int t) const { return (K[t >> 6] >> (t & 63)) & 1; }
  bool Ok(int t) const { return t >= 0 && t < N && Bit(t); }
  double At(int t) const { return V[t]; }
  // Every cell from AFirst to ALast exists and is valid (true for an empty range).
  bool AllValid(int AFirst, int ALast) const;
  // Some cell is valid.
  bool AnyValid() const {
    for (int w = 0; V && w < (N + 63) / 64; ++w)
      if (K[w]) return true;
    return false;
  }
  // No cell from AFirst to ALast holds 0.
  bool NoZero(int AFirst, int ALast) const {
    for (int t = AFirst; t <= ALast; ++t)
      if (V[t] == 0) return false;
    return true;
  }
};

struct TCellArrays {
  double* V{nullptr};
  std::uint64_t* K{nullptr};
  int N{0};

  operator TCellView() const { return {V, K, N}; }
  bool Bit(int t) const { return (K[t >> 6] >> (t & 63)) & 1; }
  bool Ok(int t) const { return t >= 0 && t < N && Bit(t); }
  double At(int t) const { return V[t]; }
  void Set(int t, double AValue, bool AValid) {
    const std::uint64_t bit = std::uint64_t(1) << (t & 63);
    if (AValid) {
      V[t] = AValue;
      K[t >> 6] |= bit;
    } else {
      V[t] = 0;
      K[t >> 6] &= ~bit;
    }
  }
  // The cell assignment: a missing result leaves the cell as it was when ignore-NA is on.
  void Assign(int t, double AValue, bool AValid, bool AIgnoreNA) {
    if (AValid || !AIgnoreNA) Set(t, AValue, AValid);
  }
  // Marks the cells from AFirst to ALast valid (their values are written by the caller).
  void SetValid(int AFirst, int ALast);
  // Where every input is there (AInputs), writes AValue(t) to each cell from AFirst to ALast in
  // one plain pass and returns true; otherwise returns false and leaves the cell-by-cell work to
  // the caller.
  template <class TValue> bool FillWhole(int AFirst, int ALast, bool AInputs, TValue AValue) {
    if (!AInputs) return false;
    for (int t = AFirst; t <= ALast; ++t)
      V[t] = AValue(t);
    SetValid(AFirst, ALast);
    return true;
  }
};

// Where the series of a package take their cells from: one large block at a time. A block lives
// as long as a series or the store still uses it.
class TCellStore {
public:
  TCellStore() = default;
  ~TCellStore();
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;

  // Storage words (values and validity words) of ACount cells.
  static std::size_t WordsFor(int ACount) {
    return std::size_t(ACount) + (std::size_t(ACount) + 63) / 64;
  }
  // Makes sure that the present block has room for AWords; otherwise starts a block of ACapacity.
  void Reserve(std::size_t AWords, std::size_t ACapacity);
  // AWords words of the present block, or of a new one when it lacks room; ABlock gets a reference
  // that its holder gives back with ReleaseBlock. AZeroed, where given, tells whether the words
  // are all zero.
  std::byte* Take(std::size_t AWords, TCellBlock*& ABlock, bool* AZeroed = nullptr);
  static void ReleaseBlock(TCellBlock*& ABlock);
  // Gives the unused end of the present block back.
  void Trim();

private:
  TCellBlock* FCurrent{nullptr};
};

// One observation of a series: a handle (series and position) onto the series' compact storage,
// with the operations and semantics of a value object. A handle is only good until its series
// changes its frequency or its time span; keep the position, not the handle, across such changes.
class TSeriesCell {
public:
  TSeriesCell() = default;
  TSeriesCell(TSeries* ASeries, int AIndex) : FSeries(ASeries), FIndex(AIndex) {}

  bool Assigned() const { return FSeries != nullptr; }
  explicit operator bool() const { return Assigned(); }
  friend bool operator==(const TSeriesCell&, const TSeriesCell&) = default;

  // Value-object behaviour; a nil handle reads as invalid and ignores writes.
  double Value() const;
  bool Valid() const;
  bool Invalid() const { return !Valid(); }
  bool Zero() const { return Valid() && Value() == 0; }
  bool NonZero() const { return Valid() && Value() != 0; }
  void SetValue(double AValue);
  void Invalidate();
  // Copies a valid source; an invalid or missing one invalidates the cell, except that with the
  // time data's ignore-NA flag on the cell keeps its value.
  void Assign(const TValueObject* ASource);
  void Assign(const TSeriesCell& ASource);
  void Add(double AValue);
  void Add(const TSeriesCell& AValue);
  void Add(const TValueObject* AValue);
  void Subtract(double AValue);
  void Subtract(const TSeriesCell& AValue);
  void Subtract(const TValueObject* AValue);
  void Multiply(double AValue);
  void Multiply(const TSeriesCell& AValue);
  void Multiply(const TValueObject* AValue);
  void Divide(double AValue);
  void Divide(const TSeriesCell& AValue);
  void Divide(const TValueObject* AValue);
  void Grow(const TSeriesCell& AValue);
  void Grow(const TValueObject* AValue);
  // Copies the cell into a value object (for value-object arithmetic with cells).
  void LoadInto(TValueObject& AValue) const;

  TSeries* Series() const { return FSeries; }
  int TimeIndex() const { return FIndex; }
  int Frequency() const;
  TDateTime Date() const;
  TDateTime EndDate() const;
  int Year() const;
  int Month() const;
  int HalfYear() const { return Month() > 6 ? 2 : 1; }
  int Quarter() const;
  int SubYear() const;
  int IntraYearIndex() const;
  bool Estimated() const;
  bool Modified() const;
  TSeriesCell PreviousCell() const;
  TSeriesCell PreviousYearCell() const;
  int ProjectIndex() const;
  ITimeDataHost* TimeData() const;
  QString TimeLabel() const;
  QString TimeLabelSeriesType() const;
  double ScalingFactor() const;

  int ID() const;
  void SetID(int AID);
  int ProjectID() const;
  void SetProjectID(int AProjectID);
  double StoredValue() const;
  bool StoredValid() const;
  void SetStoredValue(double AValue);
  // The value for a value store (null when invalid); the stored copy becomes the present value.
  QVariant ValueForStorage();
  void LoadValue(const QVariant& AValue);

  QString TextValue() const;
  void SetTextValue(const QString& AText);
  double ScaledValue() const;
  void SetScaledValue(double AValue);
  QString ScaledTextValue() const;
  void SetScaledTextValue(const QString& AText);
  void ReadTextValue(const QString& AValue, double AScalingFactor);
  void ReadTextValue(QAnyStringView AValue, double AScalingFactor,
                     const TFormatSettings& AFormatSettings);
  void ReadExcelTextValue(const QString& AValue, double AScalingFactor);
  QString ScaledFormattedValue(double AScalingFactor, const TFormatSettings& AFormatSettings) const;
  void WriteToString(QString& AString, double AScalingFactor,
                     const TFormatSettings& AFormatSettings) const;
  // The scaled value as a number, else the text "NA"; a sheet that refuses the write stays as it
  // was.
  void WriteToExcelSheet(TWorksheet* ASheet, int ACol, int ARow, double AScalingFactor) const;
  void RemoveValue(double AValue);
  // value x (1 + r)^(1 / periods per year); invalid when r is missing or the power fails.
  void GrowAnnualized(const TSeriesCell& AValue);
  void GrowAnnualized(const TValueObject* AValue);
  // Annual-sum ratios of the adjustment conversions; AResult gets the ratio.
  void CalcCSAAnnualSumAF(const TSeries* ACAFactor, const TSeries* ASAFactor,
                          TValueObject* AResult) const;
  void CalcCSAInvAnnualSumAF(const TSeries* ASAFactor, TValueObject* AResult) const;
  bool Covers(const TSeriesCell& ASubCell) const;

private:
  // Runs AOp on the cell's value as a value object and stores the result.
  template <class TOp> void Operate(TOp AOp);
  void SetTextValueScaled(const QString& AText, bool AScaled);
  void Store(const TValueObject& AValue);

  TSeries* FSeries{nullptr};
  int FIndex{-1};
};

// A computation of a series' cells from up to two other series of its package, put off until the
// cells are first read or written, or until one of the other series changes: it then runs on the
// very cells it would have read at once, so the result is the same. Rates and differences, most
// of a package's cells, are often never read.
struct TDeferredCells {
  void (*Run)(TSeries* ATarget, const TDeferredCells& ACalc){nullptr};
  TSeries* Sources[2]{nullptr, nullptr};
  int First{0};
  int Last{-1};
  int Lag{1};
  int Periods{1};
  int Kind{0};
  bool IgnoreNA{false};
};

// The computations put off for the series of one package. A series holds the first of its own and
// each leads on to the next of the same series, in the order they were put off; free entries are
// used again, and the entries go once the last of them is done (their room is kept).
class TDeferredPool {
public:
  struct TEntry {
    TDeferredCells Calc;
    TSeries* Target{nullptr}; // nil while the entry is free
    std::int32_t Next{-1};    // the same series' next computation, or the next free entry
  };

  // AExpected: how many entries the pool may come to hold: the first entry makes room for that
  // many at once, where doubling the room entry by entry would copy the entries over and over and
  // leave up to half of the room unused.
  TDeferredPool() = default;
  ~TDeferredPool();
  TDeferredPool(const TDeferredPool&) = delete;
  TDeferredPool& operator=(const TDeferredPool&) = delete;

  std::int32_t Add(TSeries* ATarget, const TDeferredCells& ACalc, std::size_t AExpected = 0);
  void Release(std::int32_t AIndex);
  TEntry& Entry(std::int32_t AIndex) { return FEntries[std::size_t(AIndex)]; }
  const std::vector<TEntry>& Entries() const { return FEntries; }
  // How many entries the pool held when it last ran empty; 0 before.
  std::size_t LastHeld() const { return FLastHeld; }
  // Runs everything put off in this pool and in the pools that came to hold work after it, side
  // by side on the machine's threads, when many hold work: the packages of a project are mostly
  // read one after the other. A pool's computations read and write only its own package's series,
  // so pools are independent; false when nothing ran (one thread, or few pools waiting).
  bool SettleAhead();
  // Threads SettleAhead uses at most: 0 (the default) three, 1 none beside the caller's; never
  // more than the cores.
  static void SetThreadCount(int ACount);
  static int ThreadCount();

private:
  void RunAll();
  // Leaves the pools that hold work.
  void StopWaiting();

  std::vector<TEntry> FEntries;
  std::int32_t FFree{-1};
  std::int32_t FLive{0};
  std::size_t FLastHeld{0};
  // The pools that hold work, in the order they came to: linked while FLive > 0.
  TDeferredPool* FPrevWaiting{nullptr};
  TDeferredPool* FNextWaiting{nullptr};
  bool FWaiting{false};
};

// Memory for the small objects that come and go by the thousand with the packages (series and
// their bundles): slabs of huge pages whose pages are prepared ahead, as for the cells.
void* AllocatePackageObject(std::size_t ASize);
void FreePackageObject(void* AObject, std::size_t ASize);

// One series of one item in one project: one cell per period of the total span in its frequency,
// kept as contiguous values and validity bits in a block that the package shares among its series
// (taken on the first write: until then every cell is missing); the stored copy, IDs and project
// IDs are only allocated once a value store uses them.
class TSeries : public TReportingObject {
public:
  explicit TSeries(TSeriesPackage* AOwner);
  TSeries(TSeriesPackage* AOwner, const QString& AItemID, const QString& ARefItemID,
          int ASeriesType, int ADisplayType, int AFrequency, int ABaseYear, int APAID, int ASAID,
          int ACAID);
  ~TSeries() override;
  // Series come and go by the thousand with their packages: their objects share large blocks too.
  static void* operator new(std::size_t ASize);
  static void operator delete(void* AObject, std::size_t ASize);

  // Key letters and codes.
  static QString SeriesTypeToKey(int ACode);
  static QString DisplayTypeToKey(int ACode);
  static QString FrequencyToKey(int ACode);
  static QString CSATypeToKey(int ACode);
  static QString ComposeKey(int ASeriesType, int ADisplayType, int AFrequency, int ACSAType);
  // The same from the code records; a missing record counts as -1.
  static QString ComposeKey(const TRecord* ASeriesType, const TRecord* ADisplayType,
                            const TRecord* AFrequency, const TRecord* ACSAType);
  // 255 for a letter outside the table or a key too short.
  static int KeyToSeriesType(const QString& AKey);
  static int KeyToDisplayType(const QString& AKey);
  static int KeyToFrequency(const QString& AKey);
  static int KeyToCSAType(const QString& AKey);
  static QString ComposeKeyText(const ICodeTables* ATables, int ASeriesType, int ADisplayType,
                                int AFrequency, int ACSAType);
  static QString KeyToText(const ICodeTables* ATables, const QString& AKey);

  int Count() const { return FCount; }
  TSeriesCell Cells(int AIndex) {
    return AIndex >= 0 && AIndex < Count() ? TSeriesCell(this, AIndex) : TSeriesCell();
  }
  TSeriesCell CellsByDate(TDateTime ADate);
  TSeriesCell CellsBySerialDate(int AStartIndex, TDateTime ADate);
  TSeriesCell CellsBySubCell(const TSeriesCell& ASubCell);
  TSeriesCell QuartersByYear(int AYear, int AQuarter);
  TSeries* CorrespondingQuarters() const;

  TSeriesPackage* SeriesPackage() const { return FOwner; }
  // Moves the cells into the new package's storage.
  void SetSeriesPackage(TSeriesPackage* AOwner);
  ITimeDataHost* TimeData() const;
  TTimeAxis* TimeAxis() const;
  const ICodeTables* CodeTables() const;
  int Index() const;
  int ProjectIndex() const;
  bool AdditiveCA() const;
  bool AdditiveSA() const;
  double ScalingFactor() const;

  int Frequency() const { return FFrequency; }
  // Frees every cell and makes one invalid cell per period of the total span.
  void SetFrequency(int AFrequency);
  int SAID() const { return FSAID; }
  void SetSAID(int AID);
  int CAID() const { return FCAID; }
  void SetCAID(int AID);
  int PAID() const { return FPAID; }
  void SetPAID(int AID);
  int CSAType() const;
  int SeriesType() const { return FSeriesType; }
  int DisplayType() const { return FDisplayType; }
  int BaseYear() const { return FBaseYear; }
  void SetBaseYear(int AYear) { FBaseYear = std::int16_t(AYear); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  QString Name() const { return TextOf(FName); }
  void SetName(const QString& AName);
  QString ItemID() const { return TextOf(FItemID); }
  QString RefItemID() const { return TextOf(FRefItemID); }
  // Item, reference item, CSA type, series type, display type and frequency, separated by ";";
  // empty for a series made without a key.
  QString Stamp() const;
  TProjectLine* ProjectLine() const { return FSide ? FSide->ProjectLine : nullptr; }
  void SetProjectLine(TProjectLine* ALine);

  QString KeyText() const;
  QString Description() const;
  QString Hint() const;
  QString Info() const;
  QString TextValues(const TTimeSpan* ATimeSpan);

  // Per cell of the span; nothing when the span or the other series is missing or the
  // frequencies differ.
  void CalcEquate(const TSeries* ASrc, const TTimeSpan* ATimeSpan);
  void CalcMultiply(const TSeries* AFactor, const TTimeSpan* ATimeSpan);
  void CalcDivide(const TSeries* AFactor, const TTimeSpan* ATimeSpan);
  void PasteConstantValue(double AValue);
  void Invalidate(const TTimeSpan* ATimeSpan);
  void InverseInvalidate(const TTimeSpan* ATimeSpan);

  // Statistics: each returns an error text, empty on success.
  QString ComputeSum(const TTimeSpan* ATimeSpan, TValueObject* ASum, int& ACount) const;
  QString ComputeMean(const TTimeSpan* ATimeSpan, TValueObject* AResult, int& ACount) const;
  QString ComputeMeanStdDev(const TTimeSpan* ATimeSpan, TValueObject* AMean, TValueObject* AStdDev,
                            int& ACount) const;
  QString ComputeSumOfSquaredDeviations(const TTimeSpan* ATimeSpan, const TValueObject* ARef,
                                        TValueObject* ASum, int& ACount) const;
  void CalcYearSum(int AYear, TValueObject* AResult) const;
  double Maximum() const;
  double Minimum() const;
  double TimeSpanMaximum(const TTimeSpan* ATimeSpan) const;
  double TimeSpanMinimum(const TTimeSpan* ATimeSpan) const;
  bool IsNA(const TTimeSpan* ATimeSpan) const;
  bool HasValidValues(const TTimeSpan* ATimeSpan) const;
  int CountFreeCells(int AYear);
  bool FullyContainsYear(int AYear) const;

  QString Rebase(int ABaseYear, const TTimeSpan* ATimeSpan);
  void AdjustTimeSpan(const TTimeSpan* ATimeSpan);
  void UpdateName();
  void UpdateAutoName();
  void UpdateStamp();
  void Transfer(TSeriesPackage* ASrcPackage, TSeriesPackage* ADstPackage);
  void UnloadProject(int AProjectID);
  // Converts ASrc of another CSA type into this series with the package's adjustment factors.
  void CalcFromCSAType(const TSeries* ASrc, const TTimeSpan* ATimeSpan);
  // Aggregates into the lower frequencies and derives their other levels and, unless the caller
  // computes them later itself (ADifferentials off), their rates and differences.
  void CalcLowerFrequencies(const TTimeSpan* ATimeSpan, bool ADifferentials = true);

  // The cells as arrays, for the conversions of the time-series model. Writable arrays make the
  // series take its storage; a view of a series that has none yet shows no valid cell.
  TCellArrays CellArrays() {
    // Cells first: what is put off and reads this series sees no valid cell either way, and the
    // cells it takes leave out series whose own computation is still put off.
    AttachCells();
    BeforeWrite();
    return {FValues, ValidityWords(), FCount};
  }
  TCellView CellView() const {
    Settle();
    if (!FValues) return {};
    return {FValues, ValidityWords(), FCount};
  }
  // Calendar year and month of a cell's first day, without going through dates.
  void CellYearMonth(int AIndex, int& AYear, int& AMonth) const {
    const int months = FFirstMonth - 1 + AIndex * FMonthsPerPeriod;
    const int years = months >= 0 ? months / 12 : -((11 - months) / 12);
    AYear = FFirstYear + years;
    AMonth = months - years * 12 + 1;
  }
  TDateTime CellDate(int AIndex) const;
  // Position of the cell whose first day is ADate; -1 when none.
  int IndexOfDate(TDateTime ADate) const;
  // Bytes held by the cells (values, validity bits and, once used, the stored copy).
  std::size_t CellMemory() const;
  // Takes storage for the cells when they have none, together with every other series of the
  // package and the same adjustment that has none yet, so that these cells come in one block.
  void AttachCells();
  // Puts ACalc off (after any computation already put off for this series). Only computations
  // from series of the same package are put off; others run at once.
  void Defer(const TDeferredCells& ACalc);
  // While one lives on a thread, levels derived from other levels of their package (indices from
  // levels, lower frequencies from higher ones) are put off until read, as a load puts off rates
  // and differences: a load that reads many packages leaves them to run side by side.
  class TLevelsPutOff {
  public:
    TLevelsPutOff();
    ~TLevelsPutOff();
    TLevelsPutOff(const TLevelsPutOff&) = delete;
    TLevelsPutOff& operator=(const TLevelsPutOff&) = delete;

  private:
    bool FOuter{false};
  };
  static bool LevelsPutOff();
  // Runs what was put off for this series.
  void Settle() const {
    if (FPending >= 0) const_cast<TSeries*>(this)->RunDeferred();
  }
  // Forgets what was put off for this series without running it (the series goes with its
  // package).
  void DropDeferred();

private:
  // Each value with the other's at the same index; a missing value on either side, or a pair
  // the operation refuses, leaves the value missing.
  void CombineWith(const TSeries* AOther, const TTimeSpan* ATimeSpan, bool (*AOp)(double&, double));

  friend class TSeriesCell;

  void RunDeferred();
  // Before the cells change: what was put off for this series runs, and so does what other series
  // put off that reads these cells.
  void BeforeWrite() {
    if (FPending >= 0 || FReadByPending) SettleLinks();
  }
  void SettleLinks();
  // Runs what the other series of the package put off that reads this one.
  void SettleReaders();

  struct TStoreData {
    std::vector<double> StoredValues;
    std::vector<std::uint8_t> StoredValid;
    std::vector<std::int32_t> IDs;
    std::vector<std::int32_t> ProjectIDs;
  };
  // What few series use: made on first use.
  struct TSideData {
    TProjectLine* ProjectLine{nullptr};
    std::unique_ptr<TStoreData> Store;
  };

  // The texts of the series (names and item IDs) repeat across many series: each is kept once
  // and the series hold its address; nil for a null text.
  static const QString* SharedText(const QString& AText);
  static QString TextOf(const QString* AText) { return AText ? *AText : QString(); }

  TStoreData& Store();
  TStoreData* StoreData() const { return FSide ? FSide->Store.get() : nullptr; }
  std::uint64_t* ValidityWords() const {
    return reinterpret_cast<std::uint64_t*>(FValues + FCount);
  }
  bool CellValid(int AIndex) const {
    Settle();
    return FValues && ((ValidityWords()[AIndex >> 6] >> (AIndex & 63)) & 1);
  }
  double CellValue(int AIndex) const { return CellValid(AIndex) ? FValues[AIndex] : 0; }
  void SetCell(int AIndex, double AValue) {
    AttachCells();
    BeforeWrite();
    FValues[AIndex] = AValue;
    ValidityWords()[AIndex >> 6] |= std::uint64_t(1) << (AIndex & 63);
  }
  void ClearCell(int AIndex) {
    BeforeWrite();
    if (!FValues) return;
    FValues[AIndex] = 0;
    ValidityWords()[AIndex >> 6] &= ~(std::uint64_t(1) << (AIndex & 63));
  }
  void TakeCells(TCellStore& AStore);
  void ReleaseCells();
  // ACount missing cells in place of the present ones.
  void ResizeCells(int ACount);
  // ACount cells, cell i taking the value of the present cell i - AShift; the others are missing.
  void MoveCells(int ACount, int AShift, TCellStore& AStore);
  TCellStore& OwnerStore(TCellStore& AFallback) const;
  void SetFirstDate(TDateTime ADate);
  // Sum of ATerm(value) over the valid cells of the span; ACount gets their number.
  template <class TTerm>
  double SumOverSpan(const TTimeSpan* ATimeSpan, int& ACount, TTerm ATerm) const;
  int ClampBeg(const TTimeSpan* ATimeSpan) const;
  int ClampEnd(const TTimeSpan* ATimeSpan) const;
  bool IgnoreNA() const;
  void NotifyPackageChanged();

  // Ordered and sized so that a series fits the smaller slab slot (a package holds many).
  const QString* FName{nullptr};
  const QString* FRefItemID{nullptr};
  const QString* FItemID{nullptr};
  TSeriesPackage* FOwner{nullptr};
  // The values, followed by the validity words (ValidityWords).
  double* FValues{nullptr};
  TCellBlock* FBlock{nullptr};
  std::unique_ptr<TSideData> FSide;
  // The first computation put off for this series in the package's pool; -1 when none.
  std::int32_t FPending{-1};
  int FFrequency{-1};
  int FSAID{0};
  int FPAID{0};
  int FCAID{0};
  int FCount{0};
  // The frequency as the stamp was last made (the stamp follows the CSA methods, not a later
  // change of frequency); NoStamp until the stamp is first made.
  static constexpr int NoStamp = std::numeric_limits<int>::min();
  int FStampFrequency{NoStamp};
  // Years and type codes are small numbers.
  std::int16_t FBaseYear{0};
  // Cell i covers the period that starts FFirstMonth + i x (12 / periods per year) months after
  // January of FFirstYear.
  std::int16_t FFirstYear{0};
  std::int16_t FSeriesType{SeriesTypeVolume};
  std::int16_t FDisplayType{DisplayTypeAbs};
  std::int8_t FFirstMonth{1};
  std::int8_t FMonthsPerPeriod{0};
  bool FVisible{true};
  // Some computation put off in the package may read this series (set until its readers settle).
  bool FReadByPending{false};
};

// The cells of a series to read; no valid cell without a series.
inline TCellView ViewOf(const TSeries* ASeries) {
  return ASeries ? ASeries->CellView() : TCellView();
}
