// Series packages and their display-type, series-type and CSA-type bundles; time data, patches and
// tagged series.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/system/vqn_Classes.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class ICodeTables;
class TCSATypeBundle;
class TSeriesPackage;
class TSeriesPackageList;
class TSeriesTypeBundle;
class TTimeAxis;
class TTimeSpan;

// The settings of a time data that govern how its series are built and computed.
struct TTimeDataSettings {
  double FScalingFactor{1};
  bool FAdditiveCAVol{false};
  bool FAdditiveSAPrc{false};
  bool FAdditiveSAVol{false};
  int FDefSeriesType{-1};
  int FStockFlowType{2}; // 1 stock (averaged), 2 flow (summed)
  int FTimeDataType{-1}; // 1: nominal, volume and price series
  bool FIgnoreNACalc{false};
  bool FAdditiveCSAVolAbs{false};
  bool FAdditiveCSAPrcAbs{false};
  bool FAbsoluteNom{true};
  bool FAbsoluteVol{true};
  bool FAbsolutePrc{false};
  int FTopFrequency{-1};

  // The absolute flag of the default series type.
  bool AbsoluteDef() const;
  // The adjustment is done on absolute levels (never for nominal series).
  bool SeriesTypeHasAbsCSAFactor(int ASeriesType) const;
};

// What series packages need of the time data that owns them. The time data implements it.
class ITimeDataHost {
public:
  virtual ~ITimeDataHost() = default;
  virtual const TTimeDataSettings& TimeDataSettings() const = 0;
  virtual TTimeAxis* TimeAxis() const = 0;
  // A failure notice through the informer of the agent that owns the time data.
  virtual void ReportFailed(const QString& AText, const QString& ADetail) const = 0;
  // Begin date of the ex-ante span of the project at an index; false when there is none.
  virtual bool ProjectExAnteBegDate(int AProjectIndex, TDateTime& ADate) const = 0;
};

// The project settings a package takes over.
struct TProjectSettings {
  int FBaseYear{2000};
  int FCSAMethod{0};
  int FPAMethod{2};
};

// The series of one display type in the four frequencies; does not own them.
class TDisplayTypeBundle : public TObject {
public:
  TDisplayTypeBundle(TSeriesTypeBundle* AOwner, int ADisplayType);
  static void* operator new(std::size_t ASize) { return AllocatePackageObject(ASize); }
  static void operator delete(void* AObject, std::size_t ASize) {
    FreePackageObject(AObject, ASize);
  }

  TSeries* ByFrequency(int AFrequency) const;
  TSeries* Year() const { return FYear; }
  TSeries* HalfYear() const { return FHalfYear; }
  TSeries* Quarter() const { return FQuarter; }
  TSeries* Month() const { return FMonth; }
  int DisplayType() const { return FDisplayType; }
  int CSAType() const;
  TSeriesTypeBundle* Owner() const { return FOwner; }
  // Takes a series of the owner's series type and this display type when its CSA type is the
  // bundle's; the seasonally adjusted bundles also take the unadjusted yearly series and the
  // fully adjusted ones the calendar-adjusted yearly series (yearly data is never seasonally
  // adjusted). A later series replaces an earlier one.
  void Collect(TSeries* ASeries);
  // Aggregates the series of frequency AFrequency + 1 into that of AFrequency over the span:
  // sums, or means when AAverage.
  void Aggregate(int AFrequency, const TTimeSpan* ATimeSpan, bool AAverage);
  // Drops a series that is leaving the package.
  void Forget(const TSeries* ASeries);
  // Drops every series, for collecting them anew.
  void Clear();

private:
  TSeriesTypeBundle* FOwner{nullptr};
  TSeries* FYear{nullptr};
  TSeries* FQuarter{nullptr};
  TSeries* FHalfYear{nullptr};
  TSeries* FMonth{nullptr};
  int FDisplayType{0};
};

// The display types of one series type of one CSA-type bundle, and the conversions between them.
// AFrequency -1 means all four frequencies.
class TSeriesTypeBundle : public TObject {
public:
  TSeriesTypeBundle(TCSATypeBundle* AOwner, int ASeriesType);
  ~TSeriesTypeBundle() override;
  static void* operator new(std::size_t ASize) { return AllocatePackageObject(ASize); }
  static void operator delete(void* AObject, std::size_t ASize) {
    FreePackageObject(AObject, ASize);
  }

  // The bundle of a display type, made on first use: most series types of a package have
  // series of a few display types only. Nil for a display type without bundle.
  TDisplayTypeBundle* ByDisplayType(int ADisplayType) const;
  // The same, nil where none was made yet (it would hold no series).
  TDisplayTypeBundle* FindDisplayType(int ADisplayType) const;
  TDisplayTypeBundle* Abs() const { return Made(FAbs, DisplayTypeAbs); }
  TDisplayTypeBundle* Idx() const { return Made(FIdx, DisplayTypeIndex); }
  TDisplayTypeBundle* Rate() const { return Made(FRate, DisplayTypeRate); }
  TDisplayTypeBundle* RateAnn() const { return ByDisplayType(DisplayTypeRateAnn); }
  TDisplayTypeBundle* RateYear() const { return ByDisplayType(DisplayTypeRateYear); }
  TDisplayTypeBundle* Diff() const { return Made(FDiff, DisplayTypeDiff); }
  TDisplayTypeBundle* DiffYear() const { return ByDisplayType(DisplayTypeDiffYear); }
  TDisplayTypeBundle* AdjFact() const { return ByDisplayType(DisplayTypeAdjFactor); }
  TCSATypeBundle* Owner() const { return FOwner; }
  int SeriesType() const { return FSeriesType; }
  int CSAType() const;
  TSeriesPackage* SeriesPackage() const;
  ITimeDataHost* TimeData() const;
  bool HasAbs() const;

  // Rates and differences from the levels.
  void CalcRate(int AFrequency, const TTimeSpan* ATimeSpan) {
    CalcRateKind(TRateKind::Period, FRate, AFrequency, ATimeSpan);
  }
  void CalcRateAnn(int AFrequency, const TTimeSpan* ATimeSpan) {
    CalcRateKind(TRateKind::Annualised, FindDisplayType(DisplayTypeRateAnn), AFrequency, ATimeSpan);
  }
  void CalcRateYear(int AFrequency, const TTimeSpan* ATimeSpan) {
    CalcRateKind(TRateKind::Year, FindDisplayType(DisplayTypeRateYear), AFrequency, ATimeSpan);
  }
  void CalcDiff(int AFrequency, const TTimeSpan* ATimeSpan) {
    CalcDiffKind(false, AFrequency, ATimeSpan);
  }
  void CalcDiffYear(int AFrequency, const TTimeSpan* ATimeSpan) {
    CalcDiffKind(true, AFrequency, ATimeSpan);
  }
  void CalcAllRates(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAllDifferences(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcDifferentials(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcIndexFromAbs(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAbsFromIndex(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAbsFromRate(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAbsFromRateAnn(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAbsFromRateYear(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAbsFromDiff(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcAbsFromDiffYear(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcIndexFromRate(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcIndexFromRateAnn(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcIndexFromRateYear(int AFrequency, const TTimeSpan* ATimeSpan);
  double CalcBaseYearIndex() const;
  // The base year's index is 1 whatever the cells hold.
  bool BaseYearIndexFixed() const;
  void CalcLowerFrequencies(int ASrcFrequency, const TTimeSpan* ATimeSpan);

  // Collects (or forgets) a series in the matching display-type bundle; Clear drops them all.
  void Collect(TSeries* ASeries);
  void Forget(const TSeries* ASeries);
  void Clear();

private:
  TDisplayTypeBundle* Made(TDisplayTypeBundle*& ABundle, int ADisplayType) const;
  // The field that holds the bundle of a display type; nil for a display type without bundle, and
  // for one of the display types kept apart while none of them is made, unless AMake.
  TDisplayTypeBundle** Field(int ADisplayType, bool AMake) const;
  // Every field, for going through the bundles made.
  template <class TVisit> void ForEachField(TVisit AVisit) const;
  enum class TRateKind { Period, Annualised, Year };
  void CalcRateKind(TRateKind AKind, TDisplayTypeBundle* ATarget, int AFrequency,
                    const TTimeSpan* ATimeSpan);
  enum class TGrowthKind { Rate, RateAnn, RateYear, Diff, DiffYear };
  // Levels or indices (ATarget) from the rates or differences of AKind.
  void CalcFromGrowth(TGrowthKind AKind, TDisplayTypeBundle* ATarget, int AFrequency,
                      const TTimeSpan* ATimeSpan);
  void CalcDiffKind(bool AYear, int AFrequency, const TTimeSpan* ATimeSpan);
  // Runs AStep(frequency, index, levels, base-year mean valid, mean) for every frequency with
  // both an index and a level series.
  template <class TStep> void ForEachIndexAndLevels(int AFrequency, TStep AStep);
  bool BaseYearMean(const TSeries* AAbs, const TSeries* AIdx, int AFrequency, double& AMean) const;

  // The bundles of the display types that many series types have none of, kept apart so that a
  // series type bundle fits the small slab slot (a package holds a dozen of them).
  struct TRareDisplayTypes {
    static void* operator new(std::size_t ASize) { return AllocatePackageObject(ASize); }
    static void operator delete(void* AObject, std::size_t ASize) {
      FreePackageObject(AObject, ASize);
    }
    TDisplayTypeBundle* RateAnn{nullptr};
    TDisplayTypeBundle* RateYear{nullptr};
    TDisplayTypeBundle* DiffYear{nullptr};
    TDisplayTypeBundle* AdjFact{nullptr};
  };

  int FSeriesType{0};
  // Made on first use (nil until then).
  mutable TDisplayTypeBundle* FAbs{nullptr};
  mutable TDisplayTypeBundle* FRate{nullptr};
  mutable TDisplayTypeBundle* FIdx{nullptr};
  TCSATypeBundle* FOwner{nullptr};
  mutable TDisplayTypeBundle* FDiff{nullptr};
  // Made with the first of its bundles.
  mutable std::unique_ptr<TRareDisplayTypes> FRare;
};

// The nominal, volume and price series of one CSA type, and the conversions that cross series
// types or CSA types.
class TCSATypeBundle : public TObject {
public:
  TCSATypeBundle(TSeriesPackage* AOwner, int ACSAType);
  ~TCSATypeBundle() override;
  static void* operator new(std::size_t ASize) { return AllocatePackageObject(ASize); }
  static void operator delete(void* AObject, std::size_t ASize) {
    FreePackageObject(AObject, ASize);
  }

  TSeriesTypeBundle* BySeriesType(int ASeriesType) const;
  TSeriesTypeBundle* ValNom() const { return FValNom; }
  TSeriesTypeBundle* ValVol() const { return FValVol; }
  TSeriesTypeBundle* ValPrc() const { return FValPrc; }
  TSeriesTypeBundle* ValDef() const;
  int CSAType() const { return FCSAType; }
  TSeriesPackage* SeriesPackage() const { return FOwner; }
  ITimeDataHost* TimeData() const;
  TSeries* SAFactorPrc() const;
  TSeries* SAFactorVol() const;
  TSeries* SAFactorDef() const;
  TSeries* CAFactorVol() const;
  TSeries* CAFactorDef() const;
  TSeries* CompShare(const QString& ASubItemID, int AFrequencyID) const;
  TSeries* CompGrowthShare(const QString& ASubItemID, int AFrequencyID) const;

  void Build();
  bool Contains(const TSeries* ASeries) const;
  TSeries* FetchSeries(int ASeriesType, int ADisplayType, int AFrequency,
                       const QString& ARefItemID) const;
  void Invalidate(const TTimeSpan* ATimeSpan);
  void CalcIndices(const TTimeSpan* ATimeSpan);
  void CalcDifferentials(const TTimeSpan* ATimeSpan);
  void CalcNominal(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcVolume(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcPrice(int AFrequency, const TTimeSpan* ATimeSpan);
  void CalcVolumeAbs_ChainLinked(int AFrequency, const TTimeSpan* ATimeSpan);
  // Without ADifferentials the rates and differences are left to the caller, who computes them
  // over a wider span afterwards.
  // With AVolumesGiven the volumes are an input as they stand (typed ones, say): they are
  // aggregated and indexed, never derived anew from the volume index or from nominal and prices.
  void CalcDevelopFrequency(int AFrequency, const TTimeSpan* ATimeSpan, bool ADifferentials = true,
                            bool AVolumesGiven = false);
  void CalcFromCSAType(int ASrcCSAType, const TTimeSpan* ATimeSpan);
  void CalcFromCSATypeViaPrevYear(int ASrcCSAType, const TTimeSpan* ATimeSpan, int AFrequency,
                                  bool AUseDiff);

  void Collect(TSeries* ASeries);
  void Forget(const TSeries* ASeries);

private:
  enum class TRelation { Nominal, Volume, Price };
  void CalcRelation(TRelation ARelation, int AFrequency, const TTimeSpan* ATimeSpan);
  TCSATypeBundle* CheckSource(int ASrcCSAType, const TTimeSpan* ATimeSpan,
                              const QString& AUnassignedText);
  void ReportFailed(const QString& AText, const QString& ADetail) const;

  TSeriesTypeBundle* FValNom{nullptr};
  TSeriesTypeBundle* FValPrc{nullptr};
  TSeriesTypeBundle* FValVol{nullptr};
  int FCSAType{0};
  TSeriesPackage* FOwner{nullptr};
};

// Sorted frequency IDs as decimal text, duplicates ignored.
class TFrequencyList : public TSafeStringList {
public:
  void AddFrequency(int AFrequency);
  // 0, then the frequency of every visible series of the package.
  void BuildVisible(const TSeriesPackage* ASeriesPackage);
  QString Captions(qsizetype AIndex, const ICodeTables* ATables) const;
  int GetID(qsizetype AIndex) const;
  int TopID() const;
};

// Sorted labels of irregular periods ("2012-Q3_" and the series type's code), duplicates ignored.
class TPeriodList : public TReportingStringList {
public:
  void AddPeriodByCell(const TSeriesCell& ACell);
  void RemovePeriodByCell(const TSeriesCell& ACell);
  bool ContainsPeriodByCell(const TSeriesCell& ACell) const;
};

using TPackageChangedEvent = std::function<void(TSeriesPackage* APackage)>;
using TCellTextValueChangedEvent =
    std::function<void(const TSeriesCell& ACell, double AOldValue, bool AOldValid)>;

// All series of one item for one project; owns its series and its four CSA-type bundles.
class TSeriesPackage : public TReportingStringList {
public:
  // A package outside a list (no project) has no time data; it is given the time axis directly.
  explicit TSeriesPackage(TSeriesPackageList* AOwner = nullptr, TTimeAxis* AAxis = nullptr);
  ~TSeriesPackage() override;

  TSeries* Series(qsizetype AIndex) const;
  qsizetype SeriesCount() const { return Count(); }
  TCSATypeBundle* BundleByCSAType(int ACSAType) const;
  TCSATypeBundle* BundleUA() const { return FBundleUA; }
  TCSATypeBundle* BundleSA() const { return FBundleSA; }
  TCSATypeBundle* BundleCA() const { return FBundleCA; }
  TCSATypeBundle* BundleCSA() const { return FBundleCSA; }
  TSeries* SAFactorPrc() const { return FSAFactorPrc; }
  TSeries* SAFactorVol() const { return FSAFactorVol; }
  TSeries* SAFactorDef() const { return FSAFactorDef; }
  TSeries* CAFactorVol() const { return FCAFactorVol; }
  TSeries* CAFactorDef() const { return FCAFactorDef; }
  int BaseYear() const { return FBaseYear; }
  int PAMethod() const { return FPAMethod; }
  int CSAMethod() const { return FCSAMethod; }
  TFrequencyList* Frequencies() { return &FFrequencies; }
  TSeriesPackageList* SeriesPackageList() const { return FOwner; }
  ITimeDataHost* TimeData() const;
  TTimeAxis* TimeAxis() const;
  // The time data's settings; the defaults without a time data.
  const TTimeDataSettings& Settings() const;
  int DefSeriesType() const { return Settings().FDefSeriesType; }
  bool AdditiveCAVol() const { return Settings().FAdditiveCAVol; }
  bool AdditiveSAPrc() const { return Settings().FAdditiveSAPrc; }
  bool AdditiveSAVol() const { return Settings().FAdditiveSAVol; }
  bool Empty() const { return Count() == 0; }
  int MaxObservationsPerSeries() const;
  int MaxVisibleObservationsPerSeries() const;
  int TopVisibleFrequency() const;
  int VisibleCount() const;
  int ProjectIndex() const;

  TPackageChangedEvent OnPackageChanged;
  TCellTextValueChangedEvent OnCellTextValueChanged;
  bool RespondToCellTextValueChanged() const;
  void SetRespondToCellTextValueChanged(bool AValue);

  void Clear() override;
  TSeries* AddSeries(TSeries* ASeries);
  void RegisterSeries(TSeries* ASeries);
  void UnregisterSeries(TSeries* ASeries);
  void RemoveSeries(TSeries* ASeries);
  void Build();
  void CreateCSASeries(const QString& AItemID, int ASeriesTypeID, int ADisplayTypeID,
                       const QString& ASubItemID);
  void CreateCSAFactors(const QString& AItemID, int ACSAType, int ASeriesType);
  TSeries* FetchSeries(int ACSAType, int ASeriesType, int ADisplayType, int AFrequency,
                       const QString& ARefItemID) const;
  TSeries* FetchSeriesByKey(const QString& AKey, const QString& ARefItemID) const;
  bool ContainsDisplayType(int ADisplayType) const;
  bool ContainsSeriesType(int ASeriesType) const;
  void UpdateSeriesNames();
  void UpdateAutoNames();
  void BuildFrequencies();

  // Rebases to the project's base year, then takes its CSA and PA methods. Returns the rebase
  // error text for the caller to report through the time agent's informer.
  QString AssignProject(const TProjectSettings& AProject);
  void ChangeCSAMethod(int AMethodID);
  void ChangePAMethod(int AMethodID);
  // Some value of the package would be cleared by a change to that method.
  bool ClearedByCSAMethod(int AMethodID) const;
  bool ClearedByPAMethod(int AMethodID) const;
  QString Rebase(int ABaseYear);
  void Invalidate(const TTimeSpan* ATimeSpan);
  void InverseInvalidate(const TTimeSpan* ATimeSpan);
  void AdjustTimeSpan(const TTimeSpan* ATimeSpan);
  void UnloadProject(int AProjectID);

  // Called by a series whose cells were rebuilt.
  void PackageChanged();
  // The user changed values of the package in a window: the project of a data item's package
  // learns that it holds unsaved values.
  void EditedByUser() const;
  // The periods a save writes into the project file: the project's data range for a data item's
  // package; nil where the package is not saved there.
  const TTimeSpan* SavedSpan() const;
  // A value put into the cell would be written by the next save. The file's series lines begin
  // at the project's first period and are read back over its range only, so a value outside it
  // would be lost: such cells are not for the user to change.
  bool SavesCell(const TSeriesCell& ACell) const;
  // Values typed into a series leave its derived lines (lower frequencies, other display and
  // series types) older than it until a command derives from it, or from every series (nil).
  void ValuesTyped(const TSeries* ASeries);
  void DerivedFrom(const TSeries* ASeries);
  bool HasStaleDerivations() const { return !FTypedKeys.isEmpty(); }
  // Where the series of the package take their cells from.
  TCellStore& CellStore() { return FCells; }
  // What is put off for the series of the package.
  TDeferredPool& DeferredPool() { return FDeferred; }

private:
  void DropSeries(TSeries* ASeries);
  void RecordFactor(TSeries* ASeries);

  TSeriesPackageList* FOwner{nullptr};
  TTimeAxis* FAxis{nullptr};
  TCellStore FCells;
  TDeferredPool FDeferred;
  TFrequencyList FFrequencies;
  bool FRespondToCellTextValueChanged{false};
  int FBaseYear{2000};
  TCSATypeBundle* FBundleSA{nullptr};
  TCSATypeBundle* FBundleUA{nullptr};
  TCSATypeBundle* FBundleCSA{nullptr};
  TCSATypeBundle* FBundleCA{nullptr};
  TSeries* FSAFactorPrc{nullptr};
  TSeries* FSAFactorVol{nullptr};
  TSeries* FSAFactorDef{nullptr};
  TSeries* FCAFactorVol{nullptr};
  TSeries* FCAFactorDef{nullptr};
  int FPAMethod{2};
  int FCSAMethod{0};
  // The keys of the series typed into since their lines were last derived.
  QSet<QString> FTypedKeys;
};

// One package per project, at the project's index; owns its packages.
class TSeriesPackageList : public TReportingObjectList {
public:
  explicit TSeriesPackageList(ITimeDataHost* AOwner);

  TSeriesPackage* Packages(qsizetype AIndex) const { return SafeAs<TSeriesPackage>(AIndex); }
  qsizetype PackageCount() const { return Count(); }
  ITimeDataHost* TimeData() const { return FOwner; }
  TPackageChangedEvent OnChanged;
  TCellTextValueChangedEvent OnCellTextValueChanged;
  bool RespondToCellTextValueChanged() const { return FRespondToCellTextValueChanged; }
  void SetRespondToCellTextValueChanged(bool AValue) { FRespondToCellTextValueChanged = AValue; }

  TSeriesPackage* AddPackage();
  void RemovePackage(qsizetype APackageIndex);
  void AdjustTimeSpan(const TTimeSpan* ATimeSpan);
  void UpdateSeriesNames();

private:
  ITimeDataHost* FOwner{nullptr};
  bool FRespondToCellTextValueChanged{false};
};

// ---- time data ----

class IProjectAgent;
class TRecord;
class TRecordList;
class TSlot;
class TTimeData;

// A data item as its time data reads it; the data item class implements it.
class ITimeDataItem {
public:
  virtual ~ITimeDataItem() = default;
  // 1: nominal, volume and price series.
  virtual int GetTimeDataType() const = 0;
  // 1 stock, 2 flow.
  virtual int GetStockFlowType() const = 0;
};

// A resource block of a data item as the item table reads it.
struct TSeriesTableResource {
  int SeriesTypeID{-1};
  int CSATypeID{-1};
  int FrequencyID{-1};
  int DisplayTypeID{-1};
  // Empty when the block has no resource agent.
  QString ResourceAgentName;
  bool Available{false};
};

// A data item as the value tables and charts of its window ask it; the data item class
// implements it.
class ISeriesTableItem {
public:
  virtual ~ISeriesTableItem() = default;
  // The item's time data combines nominal, volume and price series.
  virtual bool IsComboTimeDataType() const = 0;
  virtual int ResourceBlockCount() const = 0;
  // False outside the list.
  virtual bool ResourceBlock(int ABlockIndex, TSeriesTableResource& ABlock) const = 0;
};

// The default series type of a time-data type: 2 gives 1 (nominal), 4 gives 3 (price), any other 2.
int TimeDataTypeToDefSeriesType(int ATimeDataType);

// An agent's series model: one series package per open project, the settings that govern how
// its series are built and shown (also as slots of the agent), and its reactions to project and
// time-axis messages. Windows learn of changes by message through the agent.
class TTimeData : public TReportingObject, public IAgentTimeData, public ITimeDataHost {
public:
  // Takes its active CSA type and frequency from the defaults tool when there is one.
  explicit TTimeData(TAgent* AOwner);
  ~TTimeData() override;
  TTimeData(const TTimeData&) = delete;
  TTimeData& operator=(const TTimeData&) = delete;

  TAgent* Agent() const { return FOwner; }
  TSeriesPackageList* Packages() const { return FPackages.get(); }
  // The package at the active project's index, else package 0; nil without a project manager.
  TSeriesPackage* ActivePackage() const;
  // The time agent's span chosen in "TimeData Active Time Span": 0 total, 1 ex post, 2 ex ante.
  TTimeSpan* ActiveTimeSpan() const;
  int ActiveCSAType() const { return FActiveCSAType; }
  int ActiveFrequency() const { return FActiveFrequency; }
  double ScalingFactor() const { return FSettings.FScalingFactor; }
  bool AdditiveCAVol() const { return FSettings.FAdditiveCAVol; }
  bool AdditiveSAPrc() const { return FSettings.FAdditiveSAPrc; }
  bool AdditiveSAVol() const { return FSettings.FAdditiveSAVol; }
  bool AdditiveCSAVolAbs() const { return FSettings.FAdditiveCSAVolAbs; }
  bool AdditiveCSAPrcAbs() const { return FSettings.FAdditiveCSAPrcAbs; }
  bool AbsoluteNom() const { return FSettings.FAbsoluteNom; }
  bool AbsoluteVol() const { return FSettings.FAbsoluteVol; }
  bool AbsolutePrc() const { return FSettings.FAbsolutePrc; }
  bool AbsoluteDef() const { return FSettings.AbsoluteDef(); }
  int DefSeriesType() const { return FSettings.FDefSeriesType; }
  int StockFlowType() const { return FSettings.FStockFlowType; }
  int TimeDataType() const { return FSettings.FTimeDataType; }
  bool IgnoreNACalc() const { return FSettings.FIgnoreNACalc; }
  int TopFrequency() const { return FSettings.FTopFrequency; }
  TPeriodList* IrregularPeriods() const { return FIrregularPeriods.get(); }
  const TPackageChangedEvent& OnCalcPackage() const { return FOnCalcPackage; }
  void SetOnCalcPackage(TPackageChangedEvent AValue) { FOnCalcPackage = std::move(AValue); }
  bool Building() const { return FBuilding; }
  bool Enabled() const { return FEnabled; }
  bool Disabled() const { return !FEnabled; }
  // No active package, or one without series.
  bool Inactive() const;

  // Rebuilds every package, then tells the window.
  void Build() override;
  // A project was added: appends its package and builds it.
  void NewPackage() override { AppendPackage(); }
  TSeriesPackage* AppendPackage();
  void CalcPackage(int AIndex);
  void CalcActivePackage();
  // -1 stands for the active CSA type; nil without an active package.
  TCSATypeBundle* ActiveCSABundle(int ACSAType) const;
  // The bundle of ABundle's CSA type in AAgent's package of ABundle's project.
  static TCSATypeBundle* ExternalCSABundle(const TAgent* AAgent, const TCSATypeBundle* ABundle);
  TSeries* FetchSeriesByKey(const QString& AKey, const QString& ARefItemID) const;
  bool SeriesTypeHasAbsCSAFactor(int ASeriesType) const {
    return FSettings.SeriesTypeHasAbsCSAFactor(ASeriesType);
  }
  // "[" and the codes of CSA type, span kind, frequency, series type and display type, "]".
  QString OperationStamp(int ACSAType, const TTimeSpan* ATimeSpan, int AFrequency, int ASeriesType,
                         int ADisplayType) const;
  static QString ProcessText(const TTimeSpan* ATimeSpan);
  // Position of the first "Quantity" record with that "Factor"; 0 when none.
  static int ScalingIndexByFactor(double AQuantityFactor);
  TRecord* ScalingRecordByFactor(double AQuantityFactor) const;
  // True for nil; a non-empty text is reported as a failure through the owner's informer.
  bool IsMissing(const void* AObject, const QString& AText) const;
  // Shows the active package's series that the table's check lists select.
  void UpdateVisibility();

  // Steps that the item and device time data change.
  virtual void BuildPackage(int AIndex);
  virtual void RebuildPackages();
  virtual void ReadPackage(int AIndex, const TTimeSpan* ATimeSpan) {}
  // Adds the settings to the owner's slots; the owning family calls it from its CreateSlots.
  virtual void CreateSlots();

  // Slot hooks, run by the owner.
  void DoSlotGetEnabled(TSlot* ASlot, bool& AResult) override;
  void DoSlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject,
                      bool& AResult) override;
  void DoSlotValueChangedBasic(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord, bool& AResult) override;
  void SlotValueToText(TSlot* ASlot, QString& AResult) override;

  // Message responses, run by the owner's handlers.
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  void Response_ClearProject(TAgentMessage& AMessage) override;
  void Response_CloseProject(TAgentMessage& AMessage) override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  void Response_OpenProject(TAgentMessage& AMessage) override;
  void Response_ProjectTimeSpanChanged(TAgentMessage& AMessage) override;
  void Response_TotalTimeSpanChanged(TAgentMessage& AMessage) override;
  // Called by the data item when its project's base year, CSA method or PA method changed.
  void Response_ProjectBaseYearChanged(TAgentMessage& AMessage);
  void Response_ProjectCSAMethodChanged(TAgentMessage& AMessage);
  void Response_ProjectPAMethodChanged(TAgentMessage& AMessage);

  // ITimeDataHost
  const TTimeDataSettings& TimeDataSettings() const override { return FSettings; }
  TTimeAxis* TimeAxis() const override;
  void ReportFailed(const QString& AText, const QString& ADetail) const override;
  bool ProjectExAnteBegDate(int AProjectIndex, TDateTime& ADate) const override;

protected:
  TSlot* Slot(const QString& AName) const;
  bool SlotBoolean(const QString& AName, bool ADefault) const;
  int SlotIDInt(const QString& AName, int ADefault) const;
  void MessageToGUI(qint32 AMessageID) const;
  // -1 without a project manager.
  static int ActiveProjectIndex();
  static IProjectAgent* ProjectAgent(int AIndex);
  static IProjectAgent* SenderProject(const TAgentMessage& AMessage);
  static bool IsActiveProjectSender(const TAgentMessage& AMessage);

  qint32 FActiveCSAType{0};
  qint32 FActiveFrequency{FrequencyQuarter};
  TAgent* FOwner{nullptr};
  std::unique_ptr<TPeriodList> FIrregularPeriods;
  TPackageChangedEvent FOnCalcPackage;
  TTimeDataSettings FSettings;
  bool FBuilding{false};
  bool FEnabled{true};
  std::unique_ptr<TSeriesPackageList> FPackages;
};

// The time data of a data item: every display type and CSA type of the item's series, read
// from the project files.
class TItemTimeData : public TTimeData {
public:
  explicit TItemTimeData(TAgent* AOwner);
  QString ItemID() const { return FItemID; }

  void BuildPackage(int AIndex) override;
  // Does nothing while the item's switch, type, top frequency and absolute flags are unchanged.
  void RebuildPackages() override;
  void ReadPackage(int AIndex, const TTimeSpan* ATimeSpan) override;

private:
  void CreateItemSeries(TSeriesPackage* APackage);
  void SetViewDefaults(const TSeriesPackage* APackage);

  QString FItemID;
};

// The time data of the prism device: the shares and growth contributions of the components of
// its master item, which the device computes (OnCalcPackage).
class TPrismTimeData : public TTimeData {
public:
  using TTimeData::TTimeData;
  void BuildPackage(int AIndex) override;
  void CreateSlots() override;
};

// ---- patches ----

// Record IDs as decimal text, sorted and each once, over one metadata table's records.
class TTimeDataPatchParamValue : public TSafeStringList {
public:
  explicit TTimeDataPatchParamValue(TRecordList* ARecords);
  qsizetype Add(const QString& AString) override;
  qsizetype AddObject(const QString& AString, TObject* AObject) override;
  void AddID(int AID) { Add(QString::number(AID)); }
  // Every entry of AOther is here; an empty AOther is contained.
  bool ContainsAll(const TTimeDataPatchParamValue& AOther) const;
  TRecordList* Records() const { return FRecords; }
  // The codes of the listed records, joined by ","; "<none>" when none results, "Unknown"
  // without a record list.
  QString CodeString() const;

private:
  TRecordList* FRecords{nullptr};
};

// What a patch covers: a span kind ("TimeSpan" record ID; -1 not set) and the CSA types,
// frequencies and series types.
class TTimeDataPatchParams : public TOwnedObject {
public:
  explicit TTimeDataPatchParams(TObject* AOwner = nullptr,
                                const TTimeDataPatchParams* AValues = nullptr);

  TTimeDataPatchParamValue* CSATypes() const { return FCSATypes.get(); }
  TTimeDataPatchParamValue* Frequencies() const { return FFrequencies.get(); }
  TTimeDataPatchParamValue* SeriesTypes() const { return FSeriesTypes.get(); }
  int TimeSpan() const { return FTimeSpan; }
  void SetTimeSpan(int AValue) { FTimeSpan = AValue; }

  void Clear();
  // 0 to ATopFrequency.
  void AllFrequencies(int ATopFrequency);
  // 1, 2, 3 for a time data of type 1, else its default series type.
  void AllSeriesTypes(const TTimeData* ATimeData);

private:
  std::unique_ptr<TTimeDataPatchParamValue> FCSATypes;
  std::unique_ptr<TTimeDataPatchParamValue> FFrequencies;
  std::unique_ptr<TTimeDataPatchParamValue> FSeriesTypes;
  int FTimeSpan{-1};
};

// The series of one item that an operation took over (exogenous) or computed (endogenous).
class TTimeDataPatch : public TOwnedObject {
public:
  TTimeDataPatch(TObject* AOwner, const QString& AItemID, bool AExogenous,
                 const TTimeDataPatchParams* AParams);

  QString ItemID() const { return FItemID; }
  bool Exogenous() const { return FExogenous; }
  TTimeDataPatchParams* Params() const { return FParams.get(); }
  // The live data item of that ID; nil when there is none.
  TAgent* ItemAgent() const;

  bool CoversTimeSpan(int ATimeSpan) const {
    return FParams->TimeSpan() == 0 || FParams->TimeSpan() == ATimeSpan;
  }
  bool Covers(const QString& AItemID, bool AExogenous, const TTimeDataPatchParams* AParams) const;
  bool EqualsParams(const TTimeDataPatchParams* AParams, bool ACheckTimeSpan, bool ACheckCSATypes,
                    bool ACheckSeriesTypes, bool ACheckFrequencies) const;
  // Takes the parameters in when they differ from its own in one part only; false otherwise.
  bool MergePatch(const TTimeDataPatchParams* AParams);

private:
  QString FItemID;
  bool FExogenous{false};
  std::unique_ptr<TTimeDataPatchParams> FParams;
};

// The patches a macro's tasks made; owns them. A patch that an earlier one covers is not added.
class TTimeDataPatchList : public TSafeObjectList {
public:
  TTimeDataPatchList() : TSafeObjectList(true) {}
  TTimeDataPatch* Patches(qsizetype AIndex) const { return SafeAs<TTimeDataPatch>(AIndex); }
  void AddEndogenousPatch(const QString& AItemID, const TTimeDataPatchParams* AParams);
  void AddExogenousPatch(const QString& AItemID, const TTimeDataPatchParams* AParams);
  bool CoversPatch(const QString& AItemID, bool AExogenous,
                   const TTimeDataPatchParams* AParams) const;
  bool CoversPatch(const QString& AItemID, const TTimeDataPatchParams* AParams) const;

private:
  void AddPatch(const QString& AItemID, bool AExogenous, const TTimeDataPatchParams* AParams);
};

// ---- tagged series ----

// A series to draw and the tag a chart keeps with it; owns neither.
class TTaggedSeries : public TObject {
public:
  TTaggedSeries(TSeries* ASeries, TObject* ATag) : Series(ASeries), Tag(ATag) {}
  TSeries* Series{nullptr};
  TObject* Tag{nullptr};
};

class TTaggedSeriesList : public TSafeObjectList {
public:
  TTaggedSeriesList() : TSafeObjectList(true) {}
  // A nil series is ignored.
  void AddTaggedSeries(TSeries* ASeries, TObject* ATag);
  TTaggedSeries* TaggedSeries(qsizetype AIndex) const { return SafeAs<TTaggedSeries>(AIndex); }
};
