/*
 * Holds time series as runs of values with one validity bit for each cell, and gives access to
 * them through TSeriesCell handles made of a series and an index. A level can be written at once,
 * while rates and differences may be put off: Defer leaves the computation in the pool of the
 * package, and RunDeferred takes it out and runs it when the cells are needed. Whatever changes
 * cells or their storage first has to run what is still pending on the series and on its readers,
 * or those would see the new cells instead of the old. Series of a package share its cell store,
 * settings and time axis, and a series without a package does without them. On top of this stand
 * texts, keys, arithmetic, statistics, changes of the time span and the conversion between
 * seasonal and calendar adjustments.
 */
#include "core/series/vqn_Series.h"

#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace {

// The position of a letter is the code it stands for, in both directions: DisplayTypeToKey reads
// the letter at the code, LetterCode searches for the letter and returns its position. Changing
// the order would change what existing keys mean.
const QString DisplayTypeLetters = QStringLiteral("AIRNYDZSCJ");
// Y, H, Q and M are the codes 0 to 3, the range that ClampBeg, ClampEnd and SetFrequency accept as
// known frequencies.
const QString FrequencyLetters = QStringLiteral("YHQM");
const QString CSATypeLetters = QStringLiteral("USCF");

// Twelve months split by the periods of a year: four quarters give 3. An unknown frequency gives
// 0, which IndexOfDate takes as a sign that no cell can be found.
int MonthsPerPeriod(int AFrequency) {
  const int factor = FrequencyFactor(AFrequency);
  return factor > 0 ? 12 / factor : 0;
}

// The sub-year number of a month: 1 for years, the half-year, quarter or month otherwise.
int SubYearOfMonth(int AFrequency, int AMonth) {
  switch (AFrequency) {
  case FrequencyYear:
    return 0;
  case FrequencyHalfYear:
    return AMonth > 6 ? 2 : 1;
  case FrequencyQuarter:
    // Integer division puts three months into each quarter: August gives (8 - 1) / 3 + 1 = 3.
    return (AMonth - 1) / 3 + 1;
  case FrequencyMonth:
    return AMonth;
  default:
    return -1;
  }
}

// Counts from 0, so that it can be subtracted from a cell index to reach the start of the year, as
// YearStart does. July is 1 for half-years, 2 for quarters and 6 for months; an unknown frequency
// stays at -1.
int IntraYearIndexOfMonth(int AFrequency, int AMonth) {
  if (AFrequency == FrequencyYear) return 0;
  const int subYear = SubYearOfMonth(AFrequency, AMonth);
  return subYear < 0 ? -1 : subYear - 1;
}

// The caller picks the column with a pointer to member, so one look-up serves codes, names,
// captions and symbols. Without tables the text is null and AFound, if given, is false.
QString RecordText(const ICodeTables* ATables, const QString& ATable, const QString& AID,
                   QString TCodeRecord::*AField, bool* AFound = nullptr) {
  if (!ATables) {
    if (AFound) *AFound = false;
    return QString();
  }
  return ATables->CodeRecordField(ATable, AID, AField, AFound);
}

// The tables are searched by text, so a numeric ID is turned into its decimal form first.
QString RecordText(const ICodeTables* ATables, const QString& ATable, int AID,
                   QString TCodeRecord::*AField, bool* AFound = nullptr) {
  return RecordText(ATables, ATable, QString::number(AID), AField, AFound);
}

// A factor cell; false when it is missing or invalid.
inline bool FactorAt(const TCellView& AFactor, int t, double& AValue) {
  // AValue keeps what it held when the cell is missing, so callers have to test the result before
  // they use it.
  if (!AFactor.Ok(t)) return false;
  AValue = AFactor.V[t];
  return true;
}

// First position of the year of cell t.
int YearStart(const TSeries* ASeries, int t) {
  int year = 0, month = 0;
  ASeries->CellYearMonth(t, year, month);
  // In a quarterly series that starts in January, cell 6 falls in July, has index 2 in its year
  // and leads back to cell 4. The result can be negative when the series begins inside a year:
  // starting in April, cell 0 gives -1.
  return t - IntraYearIndexOfMonth(ASeries->Frequency(), month);
}

// (sum of S over the year) / (sum of S with the seasonal factor applied).
bool InvAnnualSumAF(const TSeries* ASeries, const TCellView& ACells, int t,
                    const TSeries* ASAFactor, bool AAdditiveSA, double& AResult) {
  // An unknown frequency has no periods: the loop does not run, the divisor stays 0 and the
  // function fails.
  const int periods = FrequencyFactor(ASeries->Frequency());
  const int first = YearStart(ASeries, t);
  const TCellView factor = ViewOf(ASAFactor);
  double sum = 0, divisor = 0;
  for (int k = first; k < first + periods; ++k) {
    // One missing cell fails the whole year, since a ratio over part of a year would not fit the
    // rest of it.
    if (!ACells.Ok(k)) return false;
    const double value = ACells.V[k];
    sum += value;
    if (ASAFactor) {
      double f = 0;
      if (!FactorAt(factor, k, f)) return false;
      // For half-years of 100 and 100 with factors 0.9 and 1.2, the sum is 200, the divisor 90 +
      // 120 = 210 and the ratio about 0.952. Multiplying the factored values by it brings the year
      // back to 200.
      divisor += AAdditiveSA ? value + f : value * f;
    } else {
      // Without a factor both sums are the same and the ratio comes out as 1.
      divisor += value;
    }
  }
  if (divisor == 0) return false;
  AResult = sum / divisor;
  return true;
}

// Undoes ApplyFactor: subtracts an additive factor, divides by any other. When it returns false
// the value is unchanged.
inline bool RemoveFactor(double& AValue, const TCellView& AFactor, int t, bool AAdditive) {
  double f = 0;
  if (!FactorAt(AFactor, t, f)) return false;
  if (AAdditive) {
    AValue -= f;
    return true;
  }
  // Only division minds a zero factor; the additive case has already returned.
  if (f == 0) return false;
  AValue /= f;
  return true;
}

// A factor of 0 is allowed here because nothing is divided. RemoveFactor could not take such a
// value back.
inline bool ApplyFactor(double& AValue, const TCellView& AFactor, int t, bool AAdditive) {
  double f = 0;
  if (!FactorAt(AFactor, t, f)) return false;
  AValue = AAdditive ? AValue + f : AValue * f;
  return true;
}

// (sum over the year of T without both factors) / (sum of T without the calendar factor).
bool AnnualSumAF(const TSeries* ASeries, const TCellView& ACells, int t, const TSeries* ACAFactor,
                 const TSeries* ASAFactor, bool AAdditiveCA, bool AAdditiveSA, double& AResult) {
  const int periods = FrequencyFactor(ASeries->Frequency());
  const int first = YearStart(ASeries, t);
  const TCellView ca = ViewOf(ACAFactor);
  const TCellView sa = ViewOf(ASAFactor);
  const int last = first + periods - 1;
  // Every cell and factor there, and none that divides is 0: the same sums without a test per cell.
  const auto whole = [first, last](const TCellView& AFactor, bool AUsed, bool AAdditive) {
    // A factor that is not in use never stands in the way of the quick pass, and an additive one
    // may hold zeros because it is only subtracted.
    return !AUsed || (AFactor.AllValid(first, last) && (AAdditive || AFactor.NoZero(first, last)));
  };
  double adjusted = 0, calendar = 0;
  if (ACells.AllValid(first, last) && whole(ca, ACAFactor, AAdditiveCA) &&
      whole(sa, ASAFactor, AAdditiveSA)) {
    for (int k = first; k <= last; ++k) {
      double u = ACells.V[k];
      // The calendar factor goes first, so u is the value both sums start from and the ratio
      // measures only what removing the seasonal factor does to the year.
      if (ACAFactor) u = AAdditiveCA ? u - ca.V[k] : u / ca.V[k];
      double a = u;
      // Half-years of 110 and 90 with seasonal factors 1.1 and 0.8 become 100 and 112.5. Their
      // sum, 212.5, over 200 gives the ratio 1.0625, by which CalcFromCSAType divides to keep the
      // total of the year.
      if (ASAFactor) a = AAdditiveSA ? a - sa.V[k] : a / sa.V[k];
      adjusted += a;
      calendar += u;
    }
  } else {
    // The same operations in the same order as above, but tested cell by cell and given up at the
    // first missing cell, missing factor or zero divisor.
    for (int k = first; k <= last; ++k) {
      if (!ACells.Ok(k)) return false;
      double u = ACells.V[k];
      if (ACAFactor && !RemoveFactor(u, ca, k, AAdditiveCA)) return false;
      double a = u;
      if (ASAFactor && !RemoveFactor(a, sa, k, AAdditiveSA)) return false;
      adjusted += a;
      calendar += u;
    }
  }
  if (calendar == 0) return false;
  AResult = adjusted / calendar;
  return true;
}

// The factor series to use in a conversion, owned by the package. A null pointer means that this
// adjustment plays no part, and the conversions then skip its step instead of failing.
struct TFactors {
  const TSeries* CA{nullptr};
  const TSeries* SA{nullptr};
};

// The adjustment factors of a CSA type for a series type, of the frequency AFrequency.
TFactors FactorsOf(const TSeriesPackage* APackage, int ASeriesType, int ACSAType, int AFrequency) {
  TFactors factors;
  if (!APackage) return factors;
  // The full adjustment counts as both seasonal and calendar, so it picks up two factors where the
  // others pick up one.
  const bool seasonal = ACSAType == CSATypeSeasonal || ACSAType == CSATypeFull;
  const bool calendar = ACSAType == CSATypeCalendar || ACSAType == CSATypeFull;
  // Prices have a seasonal factor only: a calendar adjustment asked for a price series leaves CA
  // null and changes nothing.
  if (ASeriesType == SeriesTypePrice) {
    if (seasonal) factors.SA = APackage->SAFactorPrc();
  } else {
    if (calendar) factors.CA = APackage->CAFactorVol();
    if (seasonal) factors.SA = APackage->SAFactorVol();
  }
  // A factor of another frequency has no cell for these periods.
  if (factors.CA && factors.CA->Frequency() != AFrequency) factors.CA = nullptr;
  // Cells are matched by index, so a factor of another frequency would be read at the wrong dates.
  // Dropping it makes the conversion go on as if there were no such factor.
  if (factors.SA && factors.SA->Frequency() != AFrequency) factors.SA = nullptr;
  return factors;
}

void LoadOperand(const TSeriesCell& ACell, TValueObject& AValue) {
  ACell.LoadInto(AValue);
}

} // namespace

// ---- TSeriesCell ----

double TSeriesCell::Value() const {
  // A handle without a series reads as 0. Zero alone does not tell a missing cell, so Valid has to
  // be asked as well.
  return FSeries ? FSeries->CellValue(FIndex) : 0;
}

bool TSeriesCell::Valid() const {
  return FSeries && FSeries->CellValid(FIndex);
}

void TSeriesCell::SetValue(double AValue) {
  // Writing through a handle without a series is silently ignored, which lets callers chain
  // look-ups without testing each result.
  if (FSeries) FSeries->SetCell(FIndex, AValue);
}

void TSeriesCell::Invalidate() {
  if (FSeries) FSeries->ClearCell(FIndex);
}

void TSeriesCell::LoadInto(TValueObject& AValue) const {
  // The missing state is carried over as well, so an operation on the value object sees a missing
  // cell as missing and not as 0.
  if (Valid())
    AValue.SetValue(Value());
  else
    AValue.Invalidate();
}

void TSeriesCell::Store(const TValueObject& AValue) {
  if (AValue.Valid())
    SetValue(AValue.Value());
  else
    Invalidate();
}

// Copies a value under the ignore-NA setting, in contrast to Store, which clears the cell for a
// missing value in any case.
void TSeriesCell::Assign(const TValueObject* ASource) {
  if (!FSeries) return;
  if (ASource && ASource->Valid()) {
    SetValue(ASource->Value());
    return;
  }
  // With ignore-NA on, a missing source leaves the old value of this cell standing.
  if (FSeries->IgnoreNA()) return;
  Invalidate();
}

// Goes through a value object, so a handle without a series counts as a missing source and the
// ignore-NA rule applies to it too.
void TSeriesCell::Assign(const TSeriesCell& ASource) {
  TValueObject source;
  LoadOperand(ASource, source);
  Assign(&source);
}

// Reads the cell, lets AOp change the copy and writes the outcome back. Whether the cell ends up
// missing is decided by the value object alone; ignore-NA is not asked.
template <class TOp> void TSeriesCell::Operate(TOp AOp) {
  if (!FSeries) return;
  TValueObject v;
  LoadInto(v);
  AOp(v);
  Store(v);
}

namespace {
// Runs AOp with the value object of another cell; nil for a nil handle.
template <class TOp> void WithOperand(const TSeriesCell& ACell, TOp AOp) {
  // The operand is a copy made before the target is written, so a cell may be combined with
  // itself. It lives only during the call, and AOp must not keep the pointer.
  TValueObject operand;
  LoadOperand(ACell, operand);
  AOp(ACell.Assigned() ? &operand : nullptr);
}
} // namespace

// Each operation gets three overloads. The one for a cell turns it into a value object and calls
// the overload for value objects, so the rules for missing operands are kept in one place.
#define PEMLA_CELL_OPERATION(Name)                                                                 \
  void TSeriesCell::Name(double AValue) {                                                          \
    Operate([AValue](TValueObject& v) { v.Name(AValue); });                                        \
  }                                                                                                \
  void TSeriesCell::Name(const TValueObject* AValue) {                                             \
    Operate([AValue](TValueObject& v) { v.Name(AValue); });                                        \
  }                                                                                                \
  void TSeriesCell::Name(const TSeriesCell& AValue) {                                              \
    WithOperand(AValue, [this](const TValueObject* AOperand) { Name(AOperand); });                 \
  }

PEMLA_CELL_OPERATION(Add)
PEMLA_CELL_OPERATION(Subtract)
PEMLA_CELL_OPERATION(Multiply)
PEMLA_CELL_OPERATION(Divide)
#undef PEMLA_CELL_OPERATION

void TSeriesCell::Grow(const TValueObject* AValue) {
  // Written out by hand because Grow has no overload for a plain number, which the macro would
  // have made.
  Operate([AValue](TValueObject& v) { v.Grow(AValue); });
}

void TSeriesCell::Grow(const TSeriesCell& AValue) {
  WithOperand(AValue, [this](const TValueObject* AOperand) { Grow(AOperand); });
}

// The -1 of a handle without a series is no known frequency, so SubYear and IntraYearIndex answer
// -1 for it too.
int TSeriesCell::Frequency() const {
  return FSeries ? FSeries->Frequency() : -1;
}

TDateTime TSeriesCell::Date() const {
  return FSeries ? FSeries->CellDate(FIndex) : 0;
}

TDateTime TSeriesCell::EndDate() const {
  // The last day of the period that starts at Date. Estimated and Covers compare this day, not the
  // start.
  return FSeries ? DateToPeriodFinishDate(FSeries->Frequency(), Date()) : 0;
}

int TSeriesCell::Year() const {
  if (!FSeries) return 0;
  int year = 0, month = 0;
  FSeries->CellYearMonth(FIndex, year, month);
  return year;
}

int TSeriesCell::Month() const {
  if (!FSeries) return 0;
  int year = 0, month = 0;
  FSeries->CellYearMonth(FIndex, year, month);
  return month;
}

int TSeriesCell::Quarter() const {
  // Worked from the calendar month at which the period starts, whatever the frequency: a half-year
  // that begins in July gives (7 - 1) / 3 + 1 = 3.
  return (Month() - 1) / 3 + 1;
}

int TSeriesCell::SubYear() const {
  const int frequency = Frequency();
  if (frequency == FrequencyYear) return 0;
  return SubYearOfMonth(frequency, Month());
}

int TSeriesCell::IntraYearIndex() const {
  return IntraYearIndexOfMonth(Frequency(), Month());
}

// A series outside any project is measured against the forecast date of the axis, one in a project
// against the ex-ante begin of that project. The end of the period decides: with a forecast date
// of 15 August, the quarter from July to September ends on 30 September and is estimated, though
// it began earlier.
bool TSeriesCell::Estimated() const {
  if (!FSeries) return false;
  const TDateTime endDate = EndDate();
  const int projectIndex = ProjectIndex();
  if (projectIndex == -1) {
    const TTimeAxis* axis = FSeries->TimeAxis();
    return axis && endDate >= axis->ForecastDate();
  }
  TDateTime exAnteBegin = 0;
  const ITimeDataHost* host = TimeData();
  // When the host is missing or cannot name a date, the cell counts as not estimated.
  return host && host->ProjectExAnteBegDate(projectIndex, exAnteBegin) && endDate >= exAnteBegin;
}

bool TSeriesCell::Modified() const {
  if (!FSeries) return false;
  // Two missing sides are equal whatever numbers lie beneath them, so this comes before the values
  // are compared.
  if (!StoredValid() && !Valid()) return false;
  if (Value() != StoredValue()) return true;
  // A valid 0 and a missing stored value, which is kept as 0, do not differ in value, only in
  // validity.
  return Valid() != StoredValid();
}

TSeriesCell TSeriesCell::PreviousCell() const {
  return FSeries ? FSeries->Cells(FIndex - 1) : TSeriesCell();
}

TSeriesCell TSeriesCell::PreviousYearCell() const {
  if (!FSeries) return {};
  const int periods = FrequencyFactor(FSeries->Frequency());
  // The cells of the first year have no predecessor. In a quarterly series cells 0 to 3 give an
  // empty handle and cell 4 leads to cell 0.
  if (FIndex < periods) return {};
  return FSeries->Cells(FIndex - periods);
}

int TSeriesCell::ProjectIndex() const {
  return FSeries ? FSeries->ProjectIndex() : -1;
}

ITimeDataHost* TSeriesCell::TimeData() const {
  return FSeries ? FSeries->TimeData() : nullptr;
}

QString TSeriesCell::TimeLabel() const {
  return FSeries ? DateToTimeCode(FSeries->Frequency(), true, Date()) : QString();
}

QString TSeriesCell::TimeLabelSeriesType() const {
  if (!FSeries) return QString();
  return TimeLabel() + QLatin1Char('_') +
         RecordText(FSeries->CodeTables(), QStringLiteral("SeriesType"), FSeries->SeriesType(),
                    &TCodeRecord::Code);
}

double TSeriesCell::ScalingFactor() const {
  const double factor = FSeries ? FSeries->ScalingFactor() : 1;
  // A factor of 0 is replaced by 1, so that ScaledValue can divide by it without a test.
  return factor == 0 ? 1 : factor;
}

int TSeriesCell::ID() const {
  // Reading never creates the store. Until something is stored the ID is 0, the same as the value
  // Store fills in, so making the store does not change the answer.
  if (!FSeries || !FSeries->StoreData()) return 0;
  return FSeries->StoreData()->IDs[FIndex];
}

void TSeriesCell::SetID(int AID) {
  // Store makes the arrays for the whole series when the first ID is set, at a cost in memory for
  // every cell.
  if (FSeries) FSeries->Store().IDs[FIndex] = AID;
}

int TSeriesCell::ProjectID() const {
  // The answer without a store, -1, is also what Store fills in for a cell that belongs to no
  // project.
  if (!FSeries || !FSeries->StoreData()) return -1;
  return FSeries->StoreData()->ProjectIDs[FIndex];
}

void TSeriesCell::SetProjectID(int AProjectID) {
  if (FSeries) FSeries->Store().ProjectIDs[FIndex] = AProjectID;
}

double TSeriesCell::StoredValue() const {
  if (!FSeries || !FSeries->StoreData()) return 0;
  return FSeries->StoreData()->StoredValues[FIndex];
}

bool TSeriesCell::StoredValid() const {
  return FSeries && FSeries->StoreData() && FSeries->StoreData()->StoredValid[FIndex];
}

// Changes only the remembered value, not the live one. The cell therefore counts as modified
// afterwards unless both happen to agree.
void TSeriesCell::SetStoredValue(double AValue) {
  if (!FSeries) return;
  TSeries::TStoreData& store = FSeries->Store();
  store.StoredValues[FIndex] = AValue;
  store.StoredValid[FIndex] = 1;
}

// More than a getter: it also takes the live state as the stored one, after which Modified is
// false. Call it only when the value really is being written out. A missing cell gives a null
// variant.
QVariant TSeriesCell::ValueForStorage() {
  if (!FSeries) return QVariant();
  TSeries::TStoreData& store = FSeries->Store();
  store.StoredValues[FIndex] = Value();
  store.StoredValid[FIndex] = Valid() ? 1 : 0;
  return Valid() ? QVariant(Value()) : QVariant();
}

// Sets the stored and the live state together, so a freshly loaded cell is not modified.
void TSeriesCell::LoadValue(const QVariant& AValue) {
  if (!FSeries) return;
  TSeries::TStoreData& store = FSeries->Store();
  bool ok = false;
  // For a null variant ok stays false, and a variant that is not a number sets it to false: both
  // load as missing.
  const double value = AValue.isNull() ? 0 : AValue.toDouble(&ok);
  store.StoredValues[FIndex] = ok ? value : 0;
  store.StoredValid[FIndex] = ok ? 1 : 0;
  if (ok)
    SetValue(value);
  else
    Invalidate();
}

QString TSeriesCell::TextValue() const {
  return Valid() ? GUIFormatText().FloatToText(Value()) : QStringLiteral("NA");
}

void TSeriesCell::SetTextValue(const QString& AText) {
  SetTextValueScaled(AText, false);
}

// Stored values are divided for display: a rate held as 0.05 with a factor of 0.01 shows as 5.
// SetScaledValue multiplies and so takes the 5 back to 0.05.
double TSeriesCell::ScaledValue() const {
  return Value() / ScalingFactor();
}

void TSeriesCell::SetScaledValue(double AValue) {
  SetValue(AValue * ScalingFactor());
}

QString TSeriesCell::ScaledTextValue() const {
  const double factor = ScalingFactor();
  if (!Valid() || factor == 0) return QStringLiteral("NA");
  return GUIFormatText().FloatToText(Value() / factor);
}

void TSeriesCell::SetScaledTextValue(const QString& AText) {
  SetTextValueScaled(AText, true);
}

void TSeriesCell::SetTextValueScaled(const QString& AText, bool AScaled) {
  if (!FSeries) return;
  // Taken before anything is written, since the handler below is told what the cell held before.
  const double oldValue = Value();
  const bool oldValid = Valid();
  // An emptied cell is a missing value, not the zero the screen form would make of it.
  if (AText.trimmed().isEmpty()) {
    // Clearing the cell this way ends here: the handler of the package is not called, and the same
    // holds for text that is no number.
    Invalidate();
    return;
  }
  double number = 0;
  try {
    number = GUIFormatText().TextToFloat(AText);
  } catch (const EConvertError&) {
    Invalidate();
    return;
  }
  // The typed number is brought to storage units before the comparison, as the old value is in
  // those units too: 5 typed into a rate becomes 0.05.
  if (AScaled) number *= ScalingFactor();
  // An unchanged number causes no write and no call of the handler. A missing cell goes on even
  // when the number equals the one beneath it, since it becomes valid.
  if (oldValid && number == oldValue) return;
  SetValue(number);
  // Called after the write, so the handler reads the new value from the cell and gets the old one
  // as arguments.
  TSeriesPackage* package = FSeries->SeriesPackage();
  if (package && package->OnCellTextValueChanged && package->RespondToCellTextValueChanged())
    package->OnCellTextValueChanged(*this, oldValue, oldValid);
}

// For text from outside the screen forms: it uses the alternative format, scales by the factor
// passed in instead of the one of the series, and tells no handler. Empty or unreadable text makes
// the cell missing.
void TSeriesCell::ReadTextValue(const QString& AValue, double AScalingFactor) {
  if (!FSeries) return;
  if (AValue.isEmpty() || !ALTFormatText().IsValidFloat(AValue)) {
    Invalidate();
    return;
  }
  SetValue(ALTFormatText().TextToFloat(AValue) * AScalingFactor);
}

// Does the same with the decimal separator of the caller and on a view of the text, so that
// reading many cells need not build a string for each.
void TSeriesCell::ReadTextValue(QAnyStringView AValue, double AScalingFactor,
                                const TFormatSettings& AFormatSettings) {
  if (!FSeries) return;
  double value = 0;
  const auto read = [&](auto AView) {
    // UTF-16 and Latin-1 views are parsed as they are. The remaining kind that QAnyStringView can
    // hold, UTF-8, is converted to a QString first.
    if constexpr (std::is_same_v<decltype(AView), QStringView> ||
                  std::is_same_v<decltype(AView), QLatin1StringView>)
      return TryTextToFloat(AView, AFormatSettings.DecimalSeparator, value);
    else
      return TryTextToFloat(AView.toString(), AFormatSettings.DecimalSeparator, value);
  };
  if (AValue.isEmpty() || !AValue.visit(read)) {
    Invalidate();
    return;
  }
  SetValue(value * AScalingFactor);
}

void TSeriesCell::ReadExcelTextValue(const QString&, double) {}

QString TSeriesCell::ScaledFormattedValue(double AScalingFactor,
                                          const TFormatSettings& AFormatSettings) const {
  // A missing cell and a factor of 0 both give NA, so the division below never has a zero divisor.
  if (!Valid() || AScalingFactor == 0) return QStringLiteral("NA");
  return FormatFloatGeneral(Value() / AScalingFactor, 15, 0, AFormatSettings.DecimalSeparator);
}

void TSeriesCell::WriteToString(QString& AString, double AScalingFactor,
                                const TFormatSettings& AFormatSettings) const {
  AString = ScaledFormattedValue(AScalingFactor, AFormatSettings);
}

void TSeriesCell::WriteToExcelSheet(TWorksheet* ASheet, int ACol, int ARow,
                                    double AScalingFactor) const {
  if (!ASheet) return;
  // Valid cells go out as numbers the sheet can calculate with. A missing one is written as text,
  // because an empty or zero cell could not be told from a real value.
  if (Valid() && AScalingFactor != 0)
    ASheet->SetNumber(ACol, ARow, Value() / AScalingFactor);
  else
    ASheet->SetText(ACol, ARow, QStringLiteral("NA"));
}

void TSeriesCell::RemoveValue(double AValue) {
  SetValue(Value() - AValue);
}

// Grows the cell by one period's part of an annual rate: for half-years and a rate of 0.21 the
// factor is 1.21 to the power of 1/2, which is 1.1, and two such steps give the full 1.21.
void TSeriesCell::GrowAnnualized(const TValueObject* AValue) {
  if (!FSeries) return;
  const int periods = FrequencyFactor(FSeries->Frequency());
  // A missing rate makes the cell missing, also when it held a value and whatever ignore-NA says.
  if (!AValue || !AValue->Valid() || periods == 0) {
    Invalidate();
    return;
  }
  const double factor = std::pow(1 + AValue->Value(), 1.0 / periods);
  // A rate below -1 makes the base negative, and its fractional power is not a number. The cell is
  // cleared so that no NaN gets into the values.
  if (!std::isfinite(factor)) {
    Invalidate();
    return;
  }
  // A missing cell stays missing: there is no level to grow from.
  if (Valid()) SetValue(Value() * factor);
}

void TSeriesCell::GrowAnnualized(const TSeriesCell& AValue) {
  WithOperand(AValue, [this](const TValueObject* AOperand) { GrowAnnualized(AOperand); });
}

// Offers the ratio used by the adjusting half of CalcFromCSAType for a single cell, with the
// additive flags of its own series. A year that is incomplete or sums to 0 makes the result
// missing.
void TSeriesCell::CalcCSAAnnualSumAF(const TSeries* ACAFactor, const TSeries* ASAFactor,
                                     TValueObject* AResult) const {
  if (!AResult) return;
  double ratio = 0;
  if (FSeries && AnnualSumAF(FSeries, ViewOf(FSeries), FIndex, ACAFactor, ASAFactor,
                             FSeries->AdditiveCA(), FSeries->AdditiveSA(), ratio))
    AResult->SetValue(ratio);
  else
    AResult->Invalidate();
}

// The counterpart for the unadjusting half. The calendar factor is no parameter, as it has no part
// in this ratio.
void TSeriesCell::CalcCSAInvAnnualSumAF(const TSeries* ASAFactor, TValueObject* AResult) const {
  if (!AResult) return;
  double ratio = 0;
  if (FSeries &&
      InvAnnualSumAF(FSeries, ViewOf(FSeries), FIndex, ASAFactor, FSeries->AdditiveSA(), ratio))
    AResult->SetValue(ratio);
  else
    AResult->Invalidate();
}

// Both ends are compared, so May lies in the second quarter while a year does not lie in any of
// its quarters. A cell covers itself, and an empty handle on either side gives false.
bool TSeriesCell::Covers(const TSeriesCell& ASubCell) const {
  return FSeries && ASubCell && ASubCell.Date() >= Date() && EndDate() >= ASubCell.EndDate();
}

// ---- TSeries: keys ----

QString TSeries::SeriesTypeToKey(int ACode) {
  // An unknown type becomes X, which the reading side does not know: it comes back as 255, not as
  // the original code.
  switch (ACode) {
  case SeriesTypeNominal:
    return QStringLiteral("N");
  case SeriesTypeVolume:
    return QStringLiteral("V");
  case SeriesTypePrice:
    return QStringLiteral("P");
  default:
    return QStringLiteral("X");
  }
}

QString TSeries::DisplayTypeToKey(int ACode) {
  return ACode >= 0 && ACode < DisplayTypeLetters.size() ? QString(DisplayTypeLetters.at(ACode))
                                                         : QStringLiteral("X");
}

QString TSeries::FrequencyToKey(int ACode) {
  return ACode >= 0 && ACode < FrequencyLetters.size() ? QString(FrequencyLetters.at(ACode))
                                                       : QStringLiteral("X");
}

QString TSeries::CSATypeToKey(int ACode) {
  return ACode >= 0 && ACode < CSATypeLetters.size() ? QString(CSATypeLetters.at(ACode))
                                                     : QStringLiteral("X");
}

// The four letters have fixed places that the KeyTo functions rely on: series type, display type,
// frequency, adjustment. A nominal series with the codes 0, 2 and 0 gets the key NAQU.
QString TSeries::ComposeKey(int ASeriesType, int ADisplayType, int AFrequency, int ACSAType) {
  return SeriesTypeToKey(ASeriesType) + DisplayTypeToKey(ADisplayType) +
         FrequencyToKey(AFrequency) + CSATypeToKey(ACSAType);
}

QString TSeries::ComposeKey(const TRecord* ASeriesType, const TRecord* ADisplayType,
                            const TRecord* AFrequency, const TRecord* ACSAType) {
  // A missing record counts as code -1 and so puts an X into its place in the key.
  const auto code = [](const TRecord* ARecord) { return ARecord ? ARecord->IDInt() : -1; };
  return ComposeKey(code(ASeriesType), code(ADisplayType), code(AFrequency), code(ACSAType));
}

int TSeries::KeyToSeriesType(const QString& AKey) {
  // 255 stands for an unreadable key in all four KeyTo functions, which tells it from the codes,
  // as these start at 0.
  if (AKey.isEmpty()) return 255;
  switch (AKey.at(0).unicode()) {
  case 'N':
    return SeriesTypeNominal;
  case 'V':
    return SeriesTypeVolume;
  case 'P':
    return SeriesTypePrice;
  default:
    return 255;
  }
}

namespace {
// Returns the position of the key's letter in ALetters: from NAQU, place 2 holds Q, found at
// position 2 of YHQM. A key that is too short, a lower-case letter and the X of an unknown code
// all give 255.
int LetterCode(const QString& AKey, int APosition, const QString& ALetters) {
  if (AKey.size() <= APosition) return 255;
  const qsizetype index = ALetters.indexOf(AKey.at(APosition), 0, Qt::CaseSensitive);
  return index < 0 ? 255 : int(index);
}
} // namespace

int TSeries::KeyToDisplayType(const QString& AKey) {
  return LetterCode(AKey, 1, DisplayTypeLetters);
}

int TSeries::KeyToFrequency(const QString& AKey) {
  return LetterCode(AKey, 2, FrequencyLetters);
}

int TSeries::KeyToCSAType(const QString& AKey) {
  return LetterCode(AKey, 3, CSATypeLetters);
}

QString TSeries::ComposeKeyText(const ICodeTables* ATables, int ASeriesType, int ADisplayType,
                                int AFrequency, int ACSAType) {
  // A code without a record is shown as a placeholder in angle brackets, so the text keeps its
  // four parts whatever is missing.
  const auto caption = [ATables](const char* ATable, int AID, const char* AMissing) {
    bool found = false;
    const QString text =
        RecordText(ATables, QLatin1String(ATable), AID, &TCodeRecord::Caption, &found);
    return found ? text : QString(QLatin1String(AMissing));
  };
  return caption("SeriesType", ASeriesType, "<Series Type>") + QLatin1Char(',') +
         caption("DisplayType", ADisplayType, "<Display Type>") + QLatin1Char(',') +
         caption("Frequency", AFrequency, "<Frequency>") + QLatin1Char(',') +
         caption("CSAType", ACSAType, "<CSA-Type>");
}

QString TSeries::KeyToText(const ICodeTables* ATables, const QString& AKey) {
  return ComposeKeyText(ATables, KeyToSeriesType(AKey), KeyToDisplayType(AKey),
                        KeyToFrequency(AKey), KeyToCSAType(AKey));
}

// ---- TSeries: construction and storage ----

TSeries::TSeries(TSeriesPackage* AOwner) : FOwner(AOwner) {
  // The base year of the package is only the default; the longer constructor overwrites it with
  // its own argument.
  if (FOwner) FBaseYear = std::int16_t(FOwner->BaseYear());
}

// Delegates to the short constructor so that the owner is in place before SetFrequency asks it for
// the time axis. Otherwise the series would start without cells.
TSeries::TSeries(TSeriesPackage* AOwner, const QString& AItemID, const QString& ARefItemID,
                 int ASeriesType, int ADisplayType, int AFrequency, int ABaseYear, int APAID,
                 int ASAID, int ACAID)
    : TSeries(AOwner) {
  // Item IDs are kept as pointers to shared texts, since many series carry the same ones.
  FItemID = SharedText(AItemID);
  FRefItemID = SharedText(ARefItemID);
  FSeriesType = std::int16_t(ASeriesType);
  FDisplayType = std::int16_t(ADisplayType);
  SetFrequency(AFrequency);
  FBaseYear = std::int16_t(ABaseYear);
  FPAID = APAID;
  FSAID = ASAID;
  FCAID = ACAID;
  // Comes last because the stamp takes over the frequency that was set above.
  UpdateStamp();
}

// Pending computations are dropped rather than run, since nobody can read their results any more.
// It must happen here, as the entries in the pool point at this series.
TSeries::~TSeries() {
  DropDeferred();
  ReleaseCells();
}

// ---- TDeferredPool ----

namespace {
// The pools that hold work, oldest first, and how many; guarded by DeferredWaitingLock, since the
// threads of SettleAhead empty pools side by side.
std::mutex DeferredWaitingLock;
// A doubly linked list that runs through the pools themselves, so joining and leaving it costs no
// allocation and no search.
TDeferredPool* DeferredWaitingFirst = nullptr;
TDeferredPool* DeferredWaitingLast = nullptr;
// Kept beside the list so that SettleAhead can tell whether a batch pays without walking it.
std::size_t DeferredWaitingCount = 0;
// 0 means that no number was set and SettleAheadThreads applies.
std::atomic<int> DeferredThreadSetting{0};
// Set on a thread while it runs pools for SettleAhead: what it runs starts no other batch.
thread_local bool SettlingAhead = false;
// Pools each thread takes at least in one batch: fewer would cost more to hand out than they save.
constexpr std::size_t SettleAheadPerThread = 48;
// Pools a thread takes at a time from the batch.
constexpr std::size_t SettleAheadChunk = 4;
// Threads a batch uses unless told otherwise, the caller's among them. Each helper pulls the series
// it settles into its own cache, and the main thread misses on them again when it reads them: past
// three, a batch costs clearly more CPU and ends no sooner.
constexpr int SettleAheadThreads = 3;

} // namespace

// A pool that is destroyed must leave the list, or its neighbours would keep pointers to it.
TDeferredPool::~TDeferredPool() {
  StopWaiting();
}

void TDeferredPool::StopWaiting() {
  if (!FWaiting) return;
  // At either end of the list there is no neighbour to relink, so the first or last pointer of the
  // list is changed in its place.
  const std::lock_guard<std::mutex> guard(DeferredWaitingLock);
  (FPrevWaiting ? FPrevWaiting->FNextWaiting : DeferredWaitingFirst) = FNextWaiting;
  (FNextWaiting ? FNextWaiting->FPrevWaiting : DeferredWaitingLast) = FPrevWaiting;
  FPrevWaiting = FNextWaiting = nullptr;
  --DeferredWaitingCount;
  FWaiting = false;
}

// Negative counts are taken as 0 and bring back the default.
void TDeferredPool::SetThreadCount(int ACount) {
  DeferredThreadSetting = std::max(ACount, 0);
}

int TDeferredPool::ThreadCount() {
  const int setting = DeferredThreadSetting;
  // The setting is capped by the cores available, so on a single core SettleAhead finds fewer than
  // two threads and does nothing.
  return std::min(setting > 0 ? setting : SettleAheadThreads, ParallelCores());
}

// Returns the index under which the entry can be found until it is released. Keep the index and
// not a reference, because the vector may move its entries when it grows.
std::int32_t TDeferredPool::Add(TSeries* ATarget, const TDeferredCells& ACalc,
                                std::size_t AExpected) {
  // The pool joins the waiting list with its first entry and leaves it in Release with the last,
  // so the list holds only pools that have work.
  if (FLive == 0 && !FWaiting) {
    const std::lock_guard<std::mutex> guard(DeferredWaitingLock);
    FPrevWaiting = DeferredWaitingLast;
    FNextWaiting = nullptr;
    (DeferredWaitingLast ? DeferredWaitingLast->FNextWaiting : DeferredWaitingFirst) = this;
    DeferredWaitingLast = this;
    ++DeferredWaitingCount;
    FWaiting = true;
  }
  // Released slots are used again first, which keeps the indices of the other entries as they are.
  std::int32_t index = FFree;
  if (index >= 0) {
    FFree = FEntries[std::size_t(index)].Next;
  } else {
    // AExpected matters only for an empty vector: one allocation of the right size takes the place
    // of repeated growth.
    if (FEntries.empty()) FEntries.reserve(AExpected);
    index = std::int32_t(FEntries.size());
    FEntries.emplace_back();
  }
  TEntry& entry = FEntries[std::size_t(index)];
  entry.Calc = ACalc;
  entry.Target = ATarget;
  // The field has two uses: for an entry in use it links the computations of one series, with -1
  // at the end, and for a released one it links the free slots.
  entry.Next = -1;
  ++FLive;
  return index;
}

// When this was the last live entry the vector is cleared. Callers therefore have to copy the
// computation and the next index out of an entry before they release it.
void TDeferredPool::Release(std::int32_t AIndex) {
  TEntry& entry = FEntries[std::size_t(AIndex)];
  entry.Target = nullptr;
  entry.Next = FFree;
  FFree = AIndex;
  if (--FLive > 0) return;
  // Nothing left put off: the entries go, their room stays. A package derived again puts off as
  // many as before, and the pool empties on whichever thread ran its last computation: room given
  // back there waits on the allocator's lock with the other threads and comes back in pieces.
  FLastHeld = FEntries.size();
  // Clearing a vector keeps its capacity, and the free list has to be emptied with it because its
  // indices no longer exist.
  FEntries.clear();
  FFree = -1;
  StopWaiting();
}

void TDeferredPool::RunAll() {
  // Collected first: each series that runs changes the entries, and the last one frees them.
  static thread_local std::vector<TSeries*> targets;
  // The list is shared by all calls on one thread. A nested call would empty it under the loop,
  // which SettleAhead avoids by refusing to start a batch inside a batch.
  targets.clear();
  // A series with several entries is listed once, as settling it runs its whole chain. Entries
  // without a target are free slots.
  for (const TEntry& entry : FEntries)
    if (entry.Target && std::find(targets.begin(), targets.end(), entry.Target) == targets.end()) {
      // Asked for all at once: most are out of the cache, and each would be waited for in turn.
      __builtin_prefetch(entry.Target);
      targets.push_back(entry.Target);
    }
  for (TSeries* target : targets)
    target->Settle();
}

// Runs this pool and the ones that joined the list after it on several threads. True means that a
// batch was run, so the caller has to look again whether its own computation is still pending.
bool TDeferredPool::SettleAhead() {
  if (SettlingAhead) return false;
  const int threads = ThreadCount();
  if (threads < 2) return false;
  std::vector<TDeferredPool*> pools;
  {
    const std::lock_guard<std::mutex> guard(DeferredWaitingLock);
    // A batch needs work for at least two threads: with 48 pools for each, fewer than 96 waiting
    // pools are left to be run one by one as they are read.
    if (!FWaiting || DeferredWaitingCount < 2 * SettleAheadPerThread) return false;
    // Caps the batch at a full share for each thread, 144 pools for three. What waits beyond that
    // is left for a later read.
    const std::size_t most = std::size_t(threads) * SettleAheadPerThread;
    pools.reserve(most);
    // Starts at this pool, so the package being read is in the batch. Pools that waited before it
    // are not taken, so fewer may come together than the count suggested.
    for (TDeferredPool* pool = this; pool && pools.size() < most; pool = pool->FNextWaiting)
      pools.push_back(pool);
  }
  // Rounded up to whole shares: 100 pools give (100 + 47) / 48 = 3 threads, 48 give one. With a
  // single thread there is nothing to gain, and the caller goes on alone.
  const int used = int(std::min<std::size_t>(
      std::size_t(threads), (pools.size() + SettleAheadPerThread - 1) / SettleAheadPerThread));
  if (used < 2) return false;
  // The counter and the list live on this stack and are shared by reference, so no thread may
  // still use them once RunShared has returned.
  std::atomic<std::size_t> next{0};
  const std::function<void()> work = [&pools, &next] {
    // Set in the work itself, so it holds for the helpers and the calling thread alike, and taken
    // back when each of them is done.
    const QScopedValueRollback<bool> ahead(SettlingAhead, true);
    for (;;) {
      // Each call hands out the next four pools to exactly one thread without a lock, and a thread
      // that meets small pools simply comes back sooner.
      const std::size_t from = next.fetch_add(SettleAheadChunk);
      if (from >= pools.size()) break;
      for (std::size_t i = from; i < std::min(from + SettleAheadChunk, pools.size()); ++i)
        pools[i]->RunAll();
    }
  };
  // Helpers that start after the caller took the last pool do nothing: they are left out.
  RunShared(used - 1, work);
  return true;
}

namespace {
// A computation that writes every cell the earlier one wrote (ignore-NA off), from the same series,
// leaves nothing of the earlier one's result: it may take its place.
bool Supersedes(const TDeferredCells& ALater, const TDeferredCells& AEarlier) {
  // A later run over cells 0 to 19 can replace one over 4 to 11, but not the other way round. With
  // ignore-NA on it could not, because a missing result leaves the cell as the earlier run wrote
  // it.
  return ALater.Run == AEarlier.Run && ALater.Sources[0] == AEarlier.Sources[0] &&
         ALater.Sources[1] == AEarlier.Sources[1] && !ALater.IgnoreNA &&
         ALater.First <= AEarlier.First && ALater.Last >= AEarlier.Last;
}

bool IsDifferential(int ADisplayType) {
  // A range test that relies on the display type constants: all rates and differences have to stay
  // together between these two.
  return ADisplayType >= DisplayTypeRate && ADisplayType <= DisplayTypeDiffYear;
}
} // namespace

namespace {
// One switch for each thread, so putting off levels on one thread does not affect what others
// write.
thread_local bool SeriesLevelsPutOff = false;
} // namespace

// Remembers the state it found, so these objects can be nested: an inner one that ends leaves the
// outer one in force.
TSeries::TLevelsPutOff::TLevelsPutOff() : FOuter(std::exchange(SeriesLevelsPutOff, true)) {}

TSeries::TLevelsPutOff::~TLevelsPutOff() {
  SeriesLevelsPutOff = FOuter;
}

bool TSeries::LevelsPutOff() {
  return SeriesLevelsPutOff;
}

void TSeries::Defer(const TDeferredCells& ACalc) {
  // Computations put off that read this series see it as it is now.
  if (FReadByPending) SettleReaders();
  // Only series of the same package can be followed, since SettleReaders looks for readers in the
  // pool of the owner. A source from elsewhere could change without this computation being run
  // first.
  bool followed = FOwner != nullptr;
  for (const TSeries* source : ACalc.Sources)
    if (source && source != this && source->FOwner != FOwner) followed = false;
  if (!followed) {
    // What was put off earlier runs first, so the order of the computations is the same as if none
    // had been put off.
    Settle();
    ACalc.Run(this, ACalc);
    return;
  }
  TDeferredPool& pool = FOwner->DeferredPool();
  // Only a lone pending entry is replaced. In a longer chain, later computations may build on what
  // the earlier ones leave.
  if (FPending >= 0 && pool.Entry(FPending).Next < 0 &&
      Supersedes(ACalc, pool.Entry(FPending).Calc)) {
    pool.Entry(FPending).Calc = ACalc;
  } else {
    // What is put off are the rates and differences, one computation for each as a rule.
    // A package derived again puts off as many as the last time: that number is kept, where
    // counting goes through every series of the package, most of them out of the cache by then.
    std::size_t expected = pool.Entries().empty() ? pool.LastHeld() : 0;
    // The series are counted only when no earlier number is known. Too low an estimate does no
    // harm, as the vector grows.
    if (pool.Entries().empty() && expected == 0)
      for (qsizetype i = 0; i < FOwner->Count(); ++i)
        if (const TSeries* series = FOwner->Series(i);
            series && IsDifferential(series->FDisplayType))
          ++expected;
    const std::int32_t added = pool.Add(this, ACalc, expected);
    // Further computations go to the end of the chain, because RunDeferred has to run them in the
    // order in which they were put off.
    if (FPending < 0) {
      FPending = added;
    } else {
      std::int32_t last = FPending;
      while (pool.Entry(last).Next >= 0)
        last = pool.Entry(last).Next;
      pool.Entry(last).Next = added;
    }
  }
  // Marks the sources so that a change to one of them runs its readers first. A series that reads
  // itself is left out, since its own pending chain already covers that case.
  for (TSeries* source : ACalc.Sources)
    if (source && source != this) source->FReadByPending = true;
}

namespace {
// The series whose computation put off is running on this thread, while it runs.
thread_local TSeries* RunningDeferred = nullptr;
// The pool whose entries this thread asked for last.
thread_local const TDeferredPool* FetchedDeferredPool = nullptr;

// Asks for every entry of the pool at once when a computation of another pool than the last one
// runs: the series of a package are mostly read one after the other, and their entries then come
// at hand together rather than each waited for in turn.
void FetchDeferredPool(const TDeferredPool& APool) {
  // Consecutive reads from the same package skip the prefetch, whose effect is already there.
  if (&APool == FetchedDeferredPool) return;
  FetchedDeferredPool = &APool;
  const auto& entries = APool.Entries();
  const char* at = reinterpret_cast<const char*>(entries.data());
  const char* const end = at + entries.size() * sizeof(TDeferredPool::TEntry);
  // Steps by 64 bytes, the usual size of a cache line, so each line is asked for once.
  for (; at < end; at += 64)
    __builtin_prefetch(at);
}
} // namespace

void TSeries::RunDeferred() {
  // Taken off the pool first: what runs may settle other series of the package.
  TDeferredPool& pool = FOwner->DeferredPool();
  // The first read of a package that is not inside another computation: many packages waiting
  // are most likely read one after the other, and run side by side ahead of their reads.
  if (&pool != FetchedDeferredPool && !RunningDeferred && pool.SettleAhead()) {
    FetchedDeferredPool = &pool;
    // The batch includes this pool and so normally has run this series already.
    if (FPending < 0) return;
  }
  FetchDeferredPool(pool);
  // Cleared before anything runs. Reads of this series from inside its own computation would
  // otherwise start it again.
  std::int32_t at = std::exchange(FPending, -1);
  // Copies, not references: the release below may empty the vector.
  const TDeferredCells first = pool.Entry(at).Calc;
  std::int32_t next = pool.Entry(at).Next;
  pool.Release(at);
  TSeries* const outer = std::exchange(RunningDeferred, this);
  // The outer series is put back even when a computation throws. Computations nest when one of
  // them reads a source that is itself pending.
  const auto restore = qScopeGuard([outer] { RunningDeferred = outer; });
  // Nearly every series has a single computation put off, and that case needs no list.
  if (next < 0) {
    first.Run(this, first);
    return;
  }
  std::vector<TDeferredCells> pending{first};
  // The whole chain is copied and released before the first computation runs, since running may
  // add or release entries in the same pool.
  while (next >= 0) {
    const TDeferredPool::TEntry& entry = pool.Entry(next);
    pending.push_back(entry.Calc);
    const std::int32_t following = entry.Next;
    pool.Release(next);
    next = following;
  }
  for (const TDeferredCells& calc : pending)
    calc.Run(this, calc);
}

void TSeries::SettleLinks() {
  // While this series is running its own computation, its readers are left waiting: they are to
  // see the finished result, and settling them now would come back here.
  Settle();
  // What reads this series was put off after what this series runs now (putting a computation off
  // runs its readers first): they are to see its result, not the cells before it.
  if (FReadByPending && RunningDeferred != this) SettleReaders();
}

void TSeries::SettleReaders() {
  // Cleared first, so that a reader that comes back to this series while it is settled does not
  // start the search again.
  FReadByPending = false;
  if (!FOwner) return;
  // Collected first: settling them changes the pool.
  std::vector<TSeries*> readers;
  // The readers are not listed anywhere, so all entries of the pool are searched. The flag spares
  // that search for the many series that nobody waits on.
  for (const TDeferredPool::TEntry& entry : FOwner->DeferredPool().Entries()) {
    if (!entry.Target || entry.Target == this) continue;
    if (entry.Calc.Sources[0] != this && entry.Calc.Sources[1] != this) continue;
    if (std::find(readers.begin(), readers.end(), entry.Target) == readers.end())
      readers.push_back(entry.Target);
  }
  for (TSeries* reader : readers)
    reader->Settle();
}

// Throws away the chain without computing it. A pending index implies an owner, as Defer puts
// nothing off for a series without one.
void TSeries::DropDeferred() {
  if (FPending < 0) return;
  TDeferredPool& pool = FOwner->DeferredPool();
  for (std::int32_t at = std::exchange(FPending, -1); at >= 0;) {
    // Read before the release, which overwrites the link.
    const std::int32_t next = pool.Entry(at).Next;
    pool.Release(at);
    at = next;
  }
}

// Makes the arrays on first use, one element for each cell. The reference holds only until
// ResizeCells drops the store.
TSeries::TStoreData& TSeries::Store() {
  if (!FSide) FSide = std::make_unique<TSideData>();
  if (!FSide->Store) {
    auto store = std::make_unique<TStoreData>();
    const std::size_t count = std::size_t(FCount);
    store->StoredValues.assign(count, 0);
    store->StoredValid.assign(count, 0);
    store->IDs.assign(count, 0);
    // These defaults match what the cell getters answer without a store, so creating it is not
    // visible from outside.
    store->ProjectIDs.assign(count, -1);
    FSide->Store = std::move(store);
  }
  return *FSide->Store;
}

void TSeries::SetProjectLine(TProjectLine* ALine) {
  // Clearing a line that was never set must not create the side data.
  if (!FSide && !ALine) return;
  if (!FSide) FSide = std::make_unique<TSideData>();
  FSide->ProjectLine = ALine;
}

// Gives equal texts the same address. A null text becomes a null pointer, while an empty one that
// is not null is kept as a text of its own.
const QString* TSeries::SharedText(const QString& AText) {
  if (AText.isNull()) return nullptr;
  struct THash {
    std::size_t operator()(const QString& AKey) const { return qHash(AKey); }
  };
  // Kept for the life of the process: the texts are few and short.
  static std::mutex lock;
  static auto* texts = new std::unordered_set<QString, THash>;
  // Series are mostly made in runs that share their texts.
  thread_local const QString* last = nullptr;
  // The last text of each thread is tried first, which avoids both the hash and the lock in a run
  // of equal IDs.
  if (last && *last == AText) return last;
  const std::lock_guard<std::mutex> guard(lock);
  // The address stays good because the nodes of an unordered_set do not move when it grows and
  // nothing is ever taken out.
  last = &*texts->insert(AText).first;
  return last;
}

void TSeries::SetName(const QString& AName) {
  FName = SharedText(AName);
}

TCellStore& TSeries::OwnerStore(TCellStore& AFallback) const {
  // A series without a package gets the store of the caller. That one may be short-lived, since
  // blocks are given back through FBlock and not through a store.
  return FOwner ? FOwner->CellStore() : AFallback;
}

void TSeries::TakeCells(TCellStore& AStore) {
  bool zeroed = false;
  // The slice holds one word for each value and the validity bits behind them: 70 cells take 70
  // words for values and two for bits.
  std::byte* slice = AStore.Take(TCellStore::WordsFor(FCount), FBlock, &zeroed);
  FValues = reinterpret_cast<double*>(slice);
  // The values are written before they are read; only the validity bits start cleared. Fresh
  // memory is clear already, and writing it here would fetch a cold line for every series long
  // before its values are written next to it.
  if (!zeroed) std::fill_n(ValidityWords(), (FCount + 63) / 64, std::uint64_t(0));
}

void TSeries::ReleaseCells() {
  // Computations put off may still read these cells, so they run before the block goes. The number
  // of cells is not changed here, only their storage.
  BeforeWrite();
  TCellStore::ReleaseBlock(FBlock);
  FValues = nullptr;
}

void TSeries::AttachCells() {
  // A series has no storage until something is written to it, and without storage all its cells
  // are missing.
  if (FValues || FCount == 0) return;
  if (!FOwner) {
    TCellStore store;
    TakeCells(store);
    return;
  }
  std::size_t words = TCellStore::WordsFor(FCount);
  // Series of one adjustment (and the adjustment factors apart) are written together; the others
  // of the package may never be, and stay without cells until they are. Rates and differences
  // are computed from the levels when they are read, and most never are: written levels leave
  // them without cells. A written rate or difference derives its levels at once, so they come
  // with it. A series whose computation was put off takes its cells when that runs, if it leaves
  // any, together with those of the same frequency still put off (a table shows one frequency).
  const int csaType = CSAType();
  const bool factor = FDisplayType == DisplayTypeAdjFactor;
  const bool deferred = RunningDeferred == this;
  const bool level = !IsDifferential(FDisplayType);
  const auto pending = [this, csaType, factor, deferred, level](const TSeries* ASeries) {
    // Left out are series that already have storage, have no cells or belong to another
    // adjustment. Adjustment factors go only with factors.
    if (!ASeries || ASeries == this || ASeries->FValues || ASeries->FCount == 0 ||
        ASeries->CSAType() != csaType || (ASeries->FDisplayType == DisplayTypeAdjFactor) != factor)
      return false;
    // While a put-off computation writes, only pending series of its own frequency come along.
    if (deferred) return ASeries->FPending >= 0 && ASeries->FFrequency == FFrequency;
    return ASeries->FPending < 0 && !(level && IsDifferential(ASeries->FDisplayType));
  };
  // Those that come along, in package order (a series not added yet comes last), found in one
  // pass: taking cells changes no other series' standing.
  QVarLengthArray<TSeries*, 256> taking;
  // Stays false for a series that is being built and is not in the package yet. It is then
  // appended after the loop, as it must get its cells in any case.
  bool placed = false;
  for (qsizetype i = 0; i < FOwner->Count(); ++i) {
    TSeries* series = FOwner->Series(i);
    if (series == this) {
      placed = true;
      taking.append(series);
    } else if (pending(series)) {
      taking.append(series);
      words += TCellStore::WordsFor(series->FCount);
    }
  }
  if (!placed) taking.append(this);
  // Some room to spare for series that are added later, such as the adjustment factors.
  TCellStore& store = FOwner->CellStore();
  // Asks for an eighth more than needed: 800 words of cells ask for 900.
  store.Reserve(words, words + words / 8);
  for (TSeries* series : taking)
    series->TakeCells(store);
}

void TSeries::ResizeCells(int ACount) {
  // Goes before the new count is set, because pending computations still work with the old number
  // of cells. The old values are lost; MoveCells is the way to keep them.
  ReleaseCells();
  FCount = std::max(ACount, 0);
  // The stored arrays have the old length, so they are dropped and made anew when next needed.
  if (FSide) FSide->Store.reset();
}

// Changes the number of cells and moves cell i to i + AShift in fresh storage. With a shift of -4
// the old cell 4 becomes cell 0; what falls outside the new range is lost, and positions without
// an old cell are missing.
void TSeries::MoveCells(int ACount, int AShift, TCellStore& AStore) {
  BeforeWrite();
  const int oldCount = FCount;
  const double* oldValues = FValues;
  const std::uint64_t* oldValid = FValues ? ValidityWords() : nullptr;
  TCellBlock* oldBlock = FBlock;
  // The old block is only detached here and given back after the copy, since the values are still
  // read from it.
  FBlock = nullptr;
  FValues = nullptr;
  FCount = std::max(ACount, 0);
  if (oldValues && FCount > 0) {
    TakeCells(AStore);
    for (int t = std::max(AShift, 0); t < FCount && t - AShift < oldCount; ++t) {
      const int old = t - AShift;
      // The bits are packed 64 to a word: cell 70 is bit 6 of word 1. Only valid cells are copied,
      // as the new bits start cleared.
      if ((oldValid[old >> 6] >> (old & 63)) & 1) SetCell(t, oldValues[old]);
    }
  }
  TCellStore::ReleaseBlock(oldBlock);
  if (TStoreData* store = StoreData()) {
    // The stored arrays take the same shift, so each cell keeps its ID, project and stored value.
    // New positions get the defaults that Store uses.
    const auto move = [&](auto& AVector, auto AFill) {
      using TVector = std::remove_reference_t<decltype(AVector)>;
      TVector moved(std::size_t(FCount), AFill);
      for (int t = std::max(AShift, 0); t < FCount && t - AShift < int(AVector.size()); ++t)
        moved[std::size_t(t)] = AVector[std::size_t(t - AShift)];
      AVector.swap(moved);
    };
    move(store->StoredValues, 0.0);
    move(store->StoredValid, std::uint8_t(0));
    move(store->IDs, std::int32_t(0));
    move(store->ProjectIDs, std::int32_t(-1));
  }
}

void TSeries::SetSeriesPackage(TSeriesPackage* AOwner) {
  if (AOwner == FOwner) return;
  // What was put off is kept by the package: it runs before the series leaves.
  BeforeWrite();
  TCellStore fallback;
  FOwner = AOwner;
  // The values go over to the store of the new package, so they do not depend on the block of the
  // old one. A series without storage has nothing to move.
  if (FValues) MoveCells(FCount, 0, OwnerStore(fallback));
}

// The day is dropped: periods start on the first of a month, and CellDate builds its dates
// accordingly.
void TSeries::SetFirstDate(TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  FFirstYear = std::int16_t(year);
  FFirstMonth = std::int8_t(month);
}

TDateTime TSeries::CellDate(int AIndex) const {
  int year = 0, month = 0;
  CellYearMonth(AIndex, year, month);
  return EncodeDate(year, month, 1);
}

int TSeries::IndexOfDate(TDateTime ADate) const {
  const int step = MonthsPerPeriod(FFrequency);
  if (step == 0 || FCount == 0) return -1;
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  // The distance in whole months: from January 2010 to July 2011 it is 12 + 6 = 18, which is cell
  // 6 of a quarterly series.
  const int months = (year - FFirstYear) * 12 + month - FFirstMonth;
  // August 2011 would be 19 months away, which is no multiple of 3 and so no start of a quarter.
  if (months < 0 || months % step != 0) return -1;
  const int index = months / step;
  // The day has not been looked at so far, so 15 July would pass up to here. Comparing with the
  // date of the cell accepts only the exact start of a period.
  if (index >= Count() || CellDate(index) != ADate) return -1;
  return index;
}

std::size_t TSeries::CellMemory() const {
  std::size_t bytes = FValues ? TCellStore::WordsFor(FCount) * sizeof(std::uint64_t) : 0;
  if (const TStoreData* store = StoreData())
    bytes += store->StoredValues.capacity() * sizeof(double) + store->StoredValid.capacity() +
             (store->IDs.capacity() + store->ProjectIDs.capacity()) * sizeof(std::int32_t);
  return bytes;
}

int TSeries::ClampBeg(const TTimeSpan* ATimeSpan) const {
  // An unknown frequency gives 0 here and -1 in ClampEnd, so every loop between the two runs zero
  // times.
  if (FFrequency < 0 || FFrequency > 3) return 0;
  return std::max(ATimeSpan->BegIndex(FFrequency), 0);
}

int TSeries::ClampEnd(const TTimeSpan* ATimeSpan) const {
  if (FFrequency < 0 || FFrequency > 3) return -1;
  // A span that lies outside the series gives an end before the beginning, and loops over it do
  // nothing. The span itself must not be null in either function.
  return std::min(ATimeSpan->EndIndex(FFrequency), Count() - 1);
}

bool TSeries::IgnoreNA() const {
  const ITimeDataHost* host = TimeData();
  // A series without a host works as if ignore-NA were off.
  return host && host->TimeDataSettings().FIgnoreNACalc;
}

void TSeries::NotifyPackageChanged() {
  if (FOwner) FOwner->PackageChanged();
}

// ---- TSeries: look-ups ----

TSeriesCell TSeries::CellsByDate(TDateTime ADate) {
  // Accepts any date by going back to the start of its period first: 15 May in a quarterly series
  // finds the cell of 1 April.
  return Cells(IndexOfDate(DateToPeriodStartDate(FFrequency, ADate)));
}

// Unlike CellsByDate it takes only the exact start of a period. AStartIndex is a lower limit for
// the answer; a date that is not found gives -1 and fails the same test.
TSeriesCell TSeries::CellsBySerialDate(int AStartIndex, TDateTime ADate) {
  const int index = IndexOfDate(ADate);
  return index >= std::max(AStartIndex, 0) ? Cells(index) : TSeriesCell();
}

TSeriesCell TSeries::CellsBySubCell(const TSeriesCell& ASubCell) {
  if (!ASubCell) return {};
  const TSeriesCell cell = CellsByDate(ASubCell.Date());
  // The look-up goes by the start date alone. This test turns away a longer period, such as a year
  // looked up in a quarterly series, which starts with the first quarter but is not contained in
  // it.
  return cell.Covers(ASubCell) ? cell : TSeriesCell();
}

TSeriesCell TSeries::QuartersByYear(int AYear, int AQuarter) {
  if (FFrequency != FrequencyQuarter || AQuarter < 1 || AQuarter > 4) return {};
  return Cells(IndexOfDate(EncodeDate(AYear, QuarterToMonth(AQuarter, false), 1)));
}

TSeries* TSeries::CorrespondingQuarters() const {
  if (!FOwner) return nullptr;
  // Returns the first quarterly series of the package with the same adjustment, series type and
  // display type, which is this series itself if it is quarterly and comes first. Reference items
  // are not compared.
  for (qsizetype i = 0; i < FOwner->Count(); ++i) {
    TSeries* series = FOwner->Series(i);
    if (series && series->CSAType() == CSAType() && series->FSeriesType == FSeriesType &&
        series->FDisplayType == FDisplayType && series->FFrequency == FrequencyQuarter)
      return series;
  }
  return nullptr;
}

ITimeDataHost* TSeries::TimeData() const {
  return FOwner ? FOwner->TimeData() : nullptr;
}

TTimeAxis* TSeries::TimeAxis() const {
  return FOwner ? FOwner->TimeAxis() : nullptr;
}

const ICodeTables* TSeries::CodeTables() const {
  const TTimeAxis* axis = TimeAxis();
  // The tables are reached through the time axis, so a series without one has texts with
  // placeholders or gaps instead of names.
  return axis ? axis->CodeTables() : nullptr;
}

int TSeries::Index() const {
  return FOwner ? int(FOwner->IndexOfObject(this)) : -1;
}

int TSeries::ProjectIndex() const {
  return FOwner ? FOwner->ProjectIndex() : -1;
}

bool TSeries::AdditiveCA() const {
  return FOwner && FOwner->Settings().FAdditiveCAVol;
}

bool TSeries::AdditiveSA() const {
  if (!FOwner) return false;
  // Prices and the other series types have separate switches for seasonal factors. AdditiveCA has
  // only one, because FactorsOf gives prices no calendar factor.
  return FSeriesType == SeriesTypePrice ? FOwner->Settings().FAdditiveSAPrc
                                        : FOwner->Settings().FAdditiveSAVol;
}

double TSeries::ScalingFactor() const {
  if (!FOwner) return 1;
  const TTimeDataSettings& settings = FOwner->Settings();
  switch (FDisplayType) {
  case DisplayTypeAbs:
  case DisplayTypeDiff:
  case DisplayTypeDiffYear:
    return settings.FScalingFactor;
  // These are kept as fractions and shown in percent: dividing 0.05 by 0.01 shows 5.
  case DisplayTypeIndex:
  case DisplayTypeRate:
  case DisplayTypeRateAnn:
  case DisplayTypeRateYear:
  case DisplayTypeShare:
  case DisplayTypeGrowthShare:
    return 0.01;
  // An additive factor is an amount and scales like the level it is added to; a multiplying one is
  // a ratio and is shown in percent.
  case DisplayTypeAdjFactor: {
    const int csaType = CSAType();
    const bool volume = FSeriesType == SeriesTypeVolume;
    const bool additive =
        (volume && settings.FAdditiveCAVol && csaType == CSATypeCalendar) ||
        (volume && settings.FAdditiveSAVol && csaType == CSATypeSeasonal) ||
        (FSeriesType == SeriesTypePrice && settings.FAdditiveSAPrc && csaType == CSATypeSeasonal);
    return settings.SeriesTypeHasAbsCSAFactor(FSeriesType) && additive ? settings.FScalingFactor
                                                                       : 0.01;
  }
  default:
    return 1;
  }
}

// ---- TSeries: settings ----

void TSeries::SetFrequency(int AFrequency) {
  // The cells are lost when the frequency does change, because they stand for other periods. The
  // stamp keeps the old frequency until UpdateStamp is called.
  if (AFrequency == FFrequency) return;
  FFrequency = AFrequency;
  FMonthsPerPeriod = std::int8_t(MonthsPerPeriod(AFrequency));
  const TTimeAxis* axis = TimeAxis();
  const bool known = AFrequency >= 0 && AFrequency <= 3;
  // The series gets one cell for each period of the whole axis. Without an axis or with an unknown
  // frequency it gets none, and later reads and writes over a span do nothing.
  ResizeCells(axis && known ? axis->TotalSpan()->Count(AFrequency) : 0);
  if (axis && known) SetFirstDate(axis->TimeIndexToBegDate(AFrequency, 0));
  NotifyPackageChanged();
}

// The ID decides what CSAType reports, so the old values no longer fit the series and all are made
// missing. Setting the same ID again leaves them alone.
void TSeries::SetSAID(int AID) {
  if (AID == FSAID) return;
  FSAID = AID;
  UpdateStamp();
  Invalidate(nullptr);
}

void TSeries::SetCAID(int AID) {
  if (AID == FCAID) return;
  FCAID = AID;
  UpdateStamp();
  Invalidate(nullptr);
}

// The stamp does not contain this ID, so only the values have to go.
void TSeries::SetPAID(int AID) {
  if (AID == FPAID) return;
  FPAID = AID;
  Invalidate(nullptr);
}

int TSeries::CSAType() const {
  // An ID of 0 means no adjustment of that kind: both 0 is unadjusted, one set is that adjustment
  // alone, both set is full.
  if (FSAID == 0) return FCAID == 0 ? CSATypeUnadjusted : CSATypeCalendar;
  return FCAID == 0 ? CSATypeSeasonal : CSATypeFull;
}

// ---- TSeries: texts ----

QString TSeries::KeyText() const {
  return ComposeKeyText(CodeTables(), FSeriesType, FDisplayType, FFrequency, CSAType());
}

QString TSeries::Description() const {
  const ICodeTables* tables = CodeTables();
  return RecordText(tables, QStringLiteral("CSAType"), CSAType(), &TCodeRecord::Code) +
         QLatin1Char(',') +
         RecordText(tables, QStringLiteral("SeriesType"), FSeriesType, &TCodeRecord::Code) +
         QLatin1Char(',') +
         RecordText(tables, QStringLiteral("DisplayType"), FDisplayType, &TCodeRecord::Code) +
         QLatin1Char(',') +
         RecordText(tables, QStringLiteral("Frequency"), FFrequency, &TCodeRecord::Code);
}

QString TSeries::Hint() const {
  const ICodeTables* tables = CodeTables();
  const QString separator = QStringLiteral("\n\r");
  return QStringLiteral("Index: ") + QString::number(Index()) + separator +
         QStringLiteral("Frequency: ") +
         RecordText(tables, QStringLiteral("Frequency"), FFrequency, &TCodeRecord::Name) +
         separator + QStringLiteral("SA: ") +
         RecordText(tables, QStringLiteral("CSAMethod"), FSAID, &TCodeRecord::Name) + separator +
         QStringLiteral("CA: ") +
         RecordText(tables, QStringLiteral("CSAMethod"), FCAID, &TCodeRecord::Name) + separator +
         QStringLiteral("PA: ") +
         RecordText(tables, QStringLiteral("PAMethod"), FPAID, &TCodeRecord::Name);
}

QString TSeries::Info() const {
  const ICodeTables* tables = CodeTables();
  const QString lineEnd = QStringLiteral("\r\n");
  const auto line = [&](const char* ALabel, const char* ANoneLabel, const char* ATable,
                        const QString& AID) {
    bool found = false;
    const QString name = RecordText(tables, QLatin1String(ATable), AID, &TCodeRecord::Name, &found);
    return (found ? QLatin1String(ALabel) + name
                  : QLatin1String(ANoneLabel) + QStringLiteral("<none>")) +
           lineEnd;
  };
  return QStringLiteral("Index: ") + QString::number(Index()) + lineEnd +
         line("Item: ", "Item: ", "DataItem", ItemID()) +
         line("Reference Item: ", "Reference Item: ", "DataItem", RefItemID()) +
         QStringLiteral("Base Year: ") + QString::number(FBaseYear) + lineEnd +
         line("CSA Type: ", "CSA Type: ", "CSAType", QString::number(CSAType())) +
         line("Seasonal Adjustment: ", "Sesonal Adjustment: ", "CSAMethod",
              QString::number(FSAID)) +
         line("Calendar Adjustment: ", "Calendar Adjustment: ", "CSAMethod",
              QString::number(FCAID)) +
         line("Series Type: ", "Series Type: ", "SeriesType", QString::number(FSeriesType)) +
         line("Price Adjustment: ", "Price Adjustment: ", "PAMethod", QString::number(FPAID)) +
         line("Display Type: ", "Display Type: ", "DisplayType", QString::number(FDisplayType)) +
         line("Frequency: ", "Frequency: ", "Frequency", QString::number(FFrequency));
}

QString TSeries::TextValues(const TTimeSpan* ATimeSpan) {
  const int first = ATimeSpan ? ClampBeg(ATimeSpan) : 0;
  const int last = ATimeSpan ? ClampEnd(ATimeSpan) : Count() - 1;
  QString text;
  // One line for each cell, with NA for the missing ones, so the lines stay in step with the
  // periods.
  for (int t = first; t <= last; ++t)
    text += Cells(t).TextValue() + QStringLiteral("\r\n");
  return text;
}

// ---- TSeries: arithmetic ----

void TSeries::CalcEquate(const TSeries* ASrc, const TTimeSpan* ATimeSpan) {
  // Cells are matched by index, so besides the frequency both series have to start at the same
  // date.
  if (!ASrc || !ATimeSpan || ASrc->FFrequency != FFrequency) return;
  const bool ignoreNA = IgnoreNA();
  const int last = ClampEnd(ATimeSpan);
  const TCellView source = ASrc->CellView();
  TCellArrays cells = CellArrays();
  for (int t = ClampBeg(ATimeSpan); t <= last; ++t) {
    const bool ok = source.Ok(t);
    // With ignore-NA on, a missing source cell leaves the old value in place; with it off, the
    // target becomes missing too.
    cells.Assign(t, ok ? source.At(t) : 0, ok, ignoreNA);
  }
}

void TSeries::CombineWith(const TSeries* AOther, const TTimeSpan* ATimeSpan,
                          bool (*AOp)(double&, double)) {
  if (!AOther || !ATimeSpan || AOther->FFrequency != FFrequency) return;
  const int last = ClampEnd(ATimeSpan);
  const TCellView other = AOther->CellView();
  TCellArrays cells = CellArrays();
  for (int t = ClampBeg(ATimeSpan); t <= last; ++t) {
    double value = 0;
    // Both operands have to be there, and AOp may still refuse. In either case the cell becomes
    // missing; ignore-NA has no say here, unlike in CalcEquate.
    bool ok = cells.Bit(t) && other.Ok(t);
    if (ok) {
      value = cells.At(t);
      ok = AOp(value, other.At(t));
    }
    cells.Set(t, value, ok);
  }
}

void TSeries::CalcMultiply(const TSeries* AFactor, const TTimeSpan* ATimeSpan) {
  CombineWith(AFactor, ATimeSpan, [](double& AValue, double AFactor) {
    AValue *= AFactor;
    return true;
  });
}

void TSeries::CalcDivide(const TSeries* AFactor, const TTimeSpan* ATimeSpan) {
  CombineWith(AFactor, ATimeSpan, [](double& AValue, double ADivisor) {
    // Refusing makes the cell missing, where a division would leave an infinite value or NaN
    // behind.
    if (ADivisor == 0) return false;
    AValue /= ADivisor;
    return true;
  });
}

void TSeries::PasteConstantValue(double AValue) {
  TCellArrays cells = CellArrays();
  // A series without cells would give SetValid a last index of -1.
  if (FCount <= 0) return;
  std::fill(cells.V, cells.V + FCount, AValue);
  cells.SetValid(0, FCount - 1);
}

void TSeries::Invalidate(const TTimeSpan* ATimeSpan) {
  // Runs first, because a computation still pending would write its values into the cleared cells
  // when it runs later.
  BeforeWrite();
  // A series without storage has only missing cells.
  if (!FValues) return;
  const int first = ATimeSpan ? ClampBeg(ATimeSpan) : 0;
  // No span means the whole series here, while InverseInvalidate does nothing without one.
  const int last = ATimeSpan ? ClampEnd(ATimeSpan) : Count() - 1;
  for (int t = first; t <= last; ++t)
    ClearCell(t);
}

void TSeries::InverseInvalidate(const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan || FFrequency < 0 || FFrequency > 3) return;
  const int first = ATimeSpan->BegIndex(FFrequency);
  const int last = ATimeSpan->EndIndex(FFrequency);
  for (int t = 0; t < Count(); ++t) {
    // Two negative indices mark a span that has no period in this series, and then everything is
    // cleared. With a span from 4 to 11 only those eight cells survive.
    if ((first < 0 && last < 0) || t < first || t > last) ClearCell(t);
  }
}

// ---- TSeries: statistics ----

template <class TTerm>
double TSeries::SumOverSpan(const TTimeSpan* ATimeSpan, int& ACount, TTerm ATerm) const {
  double sum = 0;
  ACount = 0;
  const int last = ClampEnd(ATimeSpan);
  for (int t = ClampBeg(ATimeSpan); t <= last; ++t) {
    // Asked before FValues is used, which is null as long as nothing was written and holds no
    // meaningful number for a missing cell.
    if (!CellValid(t)) continue;
    sum += ATerm(FValues[t]);
    ++ACount;
  }
  return sum;
}

QString TSeries::ComputeSum(const TTimeSpan* ATimeSpan, TValueObject* ASum, int& ACount) const {
  if (!ASum) return QStringLiteral("ASum is NIL in \"TSeries.ComputeSum\"");
  if (!ATimeSpan) return QStringLiteral("ATimeSpan is NIL in \"TSeries.ComputeSum\"");
  // Missing cells are skipped and only lower ACount. With no valid cell the sum is a valid 0, so
  // callers have to look at the count to tell that case.
  ASum->SetValue(SumOverSpan(ATimeSpan, ACount, [](double AValue) { return AValue; }));
  return QString();
}

QString TSeries::ComputeMean(const TTimeSpan* ATimeSpan, TValueObject* AResult, int& ACount) const {
  if (!AResult) return QStringLiteral("AResult is NIL in \"TSeries.ComputeMean\"");
  if (!ATimeSpan) return QStringLiteral("ATimeSpan is NIL in \"TSeries.ComputeMean\"");
  TValueObject sum;
  ComputeSum(ATimeSpan, &sum, ACount);
  // A mean of nothing is missing rather than 0, and it spares the division by 0.
  if (ACount == 0)
    AResult->Invalidate();
  else
    AResult->SetValue(sum.Value() / ACount);
  return QString();
}

QString TSeries::ComputeMeanStdDev(const TTimeSpan* ATimeSpan, TValueObject* AMean,
                                   TValueObject* AStdDev, int& ACount) const {
  const QString error = ComputeMean(ATimeSpan, AMean, ACount);
  if (!error.isEmpty()) return error;
  if (!AStdDev) return QStringLiteral("AStdDev is NIL in \"TSeries.ComputeMeanStdDev\"");
  TValueObject squares;
  int count = 0;
  // A second pass over the same cells, measured from the mean just found. If that mean is missing,
  // so is the sum of squares, and the deviation with it.
  ComputeSumOfSquaredDeviations(ATimeSpan, AMean, &squares, count);
  if (!squares.Valid() || count == 0) {
    AStdDev->Invalidate();
    return QString();
  }
  // Divides by the count and not by one less: for 2, 4 and 6 the squares sum to 8, and the root of
  // 8 / 3 is about 1.63.
  AStdDev->SetValue(std::sqrt(squares.Value() / count));
  return QString();
}

QString TSeries::ComputeSumOfSquaredDeviations(const TTimeSpan* ATimeSpan, const TValueObject* ARef,
                                               TValueObject* ASum, int& ACount) const {
  if (!ASum) return QStringLiteral("ASum is NIL in \"TSeries.ComputeSumOfSquaredDeviations\"");
  if (!ARef) return QStringLiteral("ARef is NIL in \"TSeries.ComputeSumOfSquaredDeviations\"");
  if (!ATimeSpan)
    return QStringLiteral("ATimeSpan is NIL in \"TSeries.ComputeSumOfSquaredDeviations\"");
  const double sum = SumOverSpan(ATimeSpan, ACount, [ARef](double AValue) {
    const double deviation = AValue - ARef->Value();
    return deviation * deviation;
  });
  // The sum is taken in any case, so ACount is filled, but without a valid reference the result is
  // missing.
  if (ARef->Valid())
    ASum->SetValue(sum);
  else
    ASum->Invalidate();
  return QString();
}

void TSeries::CalcYearSum(int AYear, TValueObject* AResult) const {
  if (!AResult) {
    if (const ITimeDataHost* host = TimeData())
      host->ReportFailed(QStringLiteral("Unassigned Result in TSeries.CalcYearSum"), QString());
    return;
  }
  const TTimeAxis* axis = TimeAxis();
  const int periods = FrequencyFactor(FFrequency);
  if (!axis || periods == 0) {
    AResult->Invalidate();
    return;
  }
  const int first = axis->YearToTimeIndex(AYear, FFrequency);
  double sum = 0;
  for (int t = first; t < first + periods; ++t) {
    // A single missing period, or one outside the series, makes the whole sum missing, as a
    // partial sum could not be told from a full one.
    if (t < 0 || t >= Count() || !CellValid(t)) {
      AResult->Invalidate();
      return;
    }
    sum += FValues[t];
  }
  AResult->SetValue(sum);
}

namespace {
template <class TBetter>
double Extreme(const TCellView& ACells, int AFirst, int ALast, TBetter ABetter) {
  bool found = false;
  double result = 0;
  for (int t = AFirst; t <= ALast; ++t) {
    if (!ACells.Ok(t)) continue;
    // The first valid cell is always taken, so the starting 0 never competes: the maximum of -5
    // and -3 is -3. Without any valid cell the result is 0.
    if (!found || ABetter(ACells.At(t), result)) result = ACells.At(t);
    found = true;
  }
  return result;
}
} // namespace

double TSeries::Maximum() const {
  return Extreme(CellView(), 0, Count() - 1, std::greater<double>());
}

double TSeries::Minimum() const {
  return Extreme(CellView(), 0, Count() - 1, std::less<double>());
}

double TSeries::TimeSpanMaximum(const TTimeSpan* ATimeSpan) const {
  if (!ATimeSpan) return 0;
  return Extreme(CellView(), ClampBeg(ATimeSpan), ClampEnd(ATimeSpan), std::greater<double>());
}

double TSeries::TimeSpanMinimum(const TTimeSpan* ATimeSpan) const {
  if (!ATimeSpan) return 0;
  return Extreme(CellView(), ClampBeg(ATimeSpan), ClampEnd(ATimeSpan), std::less<double>());
}

// True when no valid cell is found, so an empty span counts as missing too.
bool TSeries::IsNA(const TTimeSpan* ATimeSpan) const {
  const int first = ATimeSpan ? ClampBeg(ATimeSpan) : 0;
  const int last = ATimeSpan ? ClampEnd(ATimeSpan) : Count() - 1;
  for (int t = first; t <= last; ++t)
    if (CellValid(t)) return false;
  return true;
}

bool TSeries::HasValidValues(const TTimeSpan* ATimeSpan) const {
  // Without a span the answer is false, whereas IsNA would look at the whole series.
  return ATimeSpan && !IsNA(ATimeSpan);
}

int TSeries::CountFreeCells(int AYear) {
  int count = 0;
  for (int t = 0; t < Count(); ++t) {
    int year = 0, month = 0;
    CellYearMonth(t, year, month);
    // Counts the cells of the year that are estimated, by the rule in Estimated, whether or not
    // they hold a value.
    if (year == AYear && Cells(t).Estimated()) ++count;
  }
  return count;
}

bool TSeries::FullyContainsYear(int AYear) const {
  if (FCount == 0) return false;
  // The year has to lie between the first day of the first cell and the last day of the last one,
  // so a series that starts in April does not contain its first year.
  return CellDate(0) <= EncodeDate(AYear, 1, 1) &&
         DateToPeriodFinishDate(FFrequency, CellDate(Count() - 1)) >= EncodeDate(AYear, 12, 31);
}

// ---- TSeries: other operations ----

QString TSeries::Rebase(int ABaseYear, const TTimeSpan* ATimeSpan) {
  // The new base year is recorded first, also for series whose values do not depend on it and when
  // an error text is returned below.
  FBaseYear = std::int16_t(ABaseYear);
  if (FDisplayType != DisplayTypeIndex) return QString();
  if (!ATimeSpan) return QStringLiteral("Invalid TimeSpan.");
  if (!ATimeSpan->FullyContainsYear(ABaseYear))
    return QStringLiteral("New base year is not fully included in TimeSpan (") + ATimeSpan->Text() +
           QStringLiteral(").");
  const TTimeAxis* axis = TimeAxis();
  const int periods = FrequencyFactor(FFrequency);
  if (!axis || periods == 0) return QString();
  // The values are divided directly in FValues further down, past SetCell, so pending computations
  // have to be run here.
  BeforeWrite();
  const int first = axis->YearToTimeIndex(ABaseYear, FFrequency);
  bool valid = true;
  double sum = 0;
  for (int t = first; t < first + periods; ++t) {
    if (t < 0 || t >= Count() || !CellValid(t)) {
      valid = false;
      break;
    }
    sum += FValues[t];
  }
  // The mean of the base year becomes 1: quarters of 1.1, 1.2, 1.3 and 1.4 have the mean 1.25, and
  // a later 1.5 turns into 1.2.
  const double mean = sum / periods;
  const int last = ClampEnd(ATimeSpan);
  for (int t = ClampBeg(ATimeSpan); t <= last; ++t) {
    // Without a complete base year, or with a mean of 0, the whole span is cleared, since values
    // left on the old base would look like rebased ones.
    if (valid && mean != 0 && CellValid(t))
      FValues[t] /= mean;
    else
      ClearCell(t);
  }
  return QString();
}

void TSeries::AdjustTimeSpan(const TTimeSpan* ATimeSpan) {
  const TTimeAxis* axis = TimeAxis();
  if (!ATimeSpan || !axis || FFrequency < 0 || FFrequency > 3) return;
  const auto rebuild = [&] {
    ResizeCells(ATimeSpan->Count(FFrequency));
    SetFirstDate(axis->TimeIndexToBegDate(FFrequency, 0));
  };
  if (FCount == 0) {
    rebuild();
    return;
  }
  // Positive when the span starts before the series, which then needs that many cells in front;
  // negative when that many have to be cut.
  const int front = DaysToTimeCount(FFrequency, CellDate(0) - ATimeSpan->BegDate());
  // Cell i moves to i + shift; the cells are dated anew from the first one.
  int shift = front;
  if (front > 0) {
    SetFirstDate(axis->TimeIndexToBegDate(FFrequency, 0));
  } else if (front < 0) {
    const int removed = std::min(-front, Count());
    // Nothing of the old series lies in the new span, so it is set up empty instead of being
    // moved.
    if (removed == Count()) {
      rebuild();
      return;
    }
    int year = 0, month = 0;
    // The date of the first cell that stays is read while the old first date still holds, then
    // becomes the new first date. With four cells cut, cell 4 becomes cell 0 and the shift is -4.
    CellYearMonth(removed, year, month);
    FFirstYear = std::int16_t(year);
    FFirstMonth = std::int8_t(month);
    shift = -removed;
  }
  const int count = Count() + shift;
  // Counted from the new first date, which is why it has to be set before.
  const TDateTime lastEnd = DateToPeriodFinishDate(FFrequency, CellDate(count - 1));
  // Negative when the series reaches past the span. Twenty cells with 4 added in front make 24,
  // and a value of -2 here leaves 22.
  const int back = DaysToTimeCount(FFrequency, ATimeSpan->EndDate() - lastEnd);
  TCellStore fallback;
  MoveCells(std::max(count + back, 0), shift, OwnerStore(fallback));
}

void TSeries::UpdateName() {
  const ICodeTables* tables = CodeTables();
  // Without both tables the old name stays, instead of being replaced by one with gaps.
  if (!tables || !tables->IsTableLoaded(QStringLiteral("SeriesType")) ||
      !tables->IsTableLoaded(QStringLiteral("DisplayType")))
    return;
  QString name =
      RecordText(tables, QStringLiteral("SeriesType"), FSeriesType, &TCodeRecord::Symbol) +
      QLatin1Char('\r');
  if (FDisplayType == DisplayTypeAdjFactor)
    name += RecordText(tables, QStringLiteral("CSAType"), CSAType(), &TCodeRecord::Code) +
            QLatin1Char('-');
  name += RecordText(tables, QStringLiteral("DisplayType"), FDisplayType, &TCodeRecord::Symbol);
  // A share needs its reference item to be understood, so that is added on a line of its own, or
  // Rest when there is none.
  if (FDisplayType == DisplayTypeShare || FDisplayType == DisplayTypeGrowthShare)
    name += QLatin1Char('\r') + (RefItemID().isEmpty()
                                     ? QStringLiteral("Rest")
                                     : RecordText(tables, QStringLiteral("DataItem"), RefItemID(),
                                                  &TCodeRecord::Caption));
  SetName(name);
}

void TSeries::UpdateAutoName() {
  // Only an empty name or one that starts like an automatic one is replaced, so a name given on
  // purpose survives when the index changes.
  if (!FName || FName->isEmpty() || FName->startsWith(QStringLiteral("Series ")))
    SetName(QStringLiteral("Series ") + QString::number(Index()));
}

// Made when asked: a text per series would cost an allocation for each of the millions of series
// that large projects hold.
QString TSeries::Stamp() const {
  // Empty until UpdateStamp has been called once. The other parts are read as they are now, only
  // the frequency is the one of the last update.
  if (FStampFrequency == NoStamp) return {};
  const QChar separator = QLatin1Char(';');
  QString stamp;
  const QString itemID = ItemID();
  const QString refItemID = RefItemID();
  stamp.reserve(itemID.size() + refItemID.size() + 16);
  stamp.append(itemID).append(separator).append(refItemID).append(separator);
  for (int code : {CSAType(), int(FSeriesType), int(FDisplayType)})
    stamp.append(QString::number(code)).append(separator);
  return stamp.append(QString::number(FStampFrequency));
}

void TSeries::UpdateStamp() {
  FStampFrequency = FFrequency;
}

void TSeries::Transfer(TSeriesPackage* ASrcPackage, TSeriesPackage* ADstPackage) {
  // The owner changes first, so pending computations still run in the old package and the values
  // are moved before either list of series changes.
  SetSeriesPackage(ADstPackage);
  if (ADstPackage) ADstPackage->RegisterSeries(this);
  if (ASrcPackage) ASrcPackage->UnregisterSeries(this);
}

void TSeries::UnloadProject(int AProjectID) {
  // Without a store every cell has the project ID -1.
  if (!StoreData() && AProjectID != -1) return;
  TStoreData& store = Store();
  for (int t = 0; t < Count(); ++t) {
    // Only cells loaded for this project are cleared, and with them their IDs. Cells of other
    // projects in the same series keep all they have.
    if (store.ProjectIDs[std::size_t(t)] != AProjectID) continue;
    ClearCell(t);
    store.IDs[std::size_t(t)] = -1;
    store.ProjectIDs[std::size_t(t)] = -1;
  }
}

void TSeries::CalcFromCSAType(const TSeries* ASrc, const TTimeSpan* ATimeSpan) {
  // A source with the same adjustment needs no conversion, and cells are matched by index, which
  // requires the same frequency.
  if (!ASrc || !ATimeSpan || ASrc->CSAType() == CSAType() || ASrc->FFrequency != FFrequency) return;
  const TTimeAxis* axis = TimeAxis();
  const int periods = FrequencyFactor(FFrequency);
  if (!axis || periods == 0) return;
  const int exPostEnd = axis->ExPostSpan()->EndIndex(FFrequency);
  const int first = ClampBeg(ATimeSpan);
  const int last = ClampEnd(ATimeSpan);
  const TCellView source = ViewOf(ASrc);
  const int srcCSAType = ASrc->CSAType();
  // Both sets of factors come from the package of this series: the first to take the source back
  // to unadjusted values, the second to adjust these for the target.
  const TFactors srcFactors = FactorsOf(FOwner, ASrc->FSeriesType, srcCSAType, FFrequency);
  const TFactors ownFactors = FactorsOf(FOwner, FSeriesType, CSAType(), FFrequency);
  const bool ignoreNA = IgnoreNA();
  // With ignore-NA on, the conversion runs on a working copy that is assigned at the end, so that a
  // cell whose result is missing keeps its old value instead of being converted a second time; the
  // same when this series is one of the factors it reads. Otherwise it runs in place.
  const bool inPlace = !ignoreNA && this != srcFactors.CA && this != srcFactors.SA &&
                       this != ownFactors.CA && this != ownFactors.SA;
  TCellArrays cells = CellArrays();
  std::vector<std::uint64_t> copy;
  TCellArrays work = cells;
  if (!inPlace) {
    // The copy has the layout of a series slice, values first and bits behind them, so the same
    // code can write to either.
    copy.resize(TCellStore::WordsFor(FCount));
    std::memcpy(copy.data(), cells.V, copy.size() * sizeof(std::uint64_t));
    work = {reinterpret_cast<double*>(copy.data()), copy.data() + FCount, FCount};
  }
  // A year whose last period lies outside the span or that holds the end of the ex-post data
  // takes the ratio of the previous year; without that year's cell the last ratio stays.
  const auto completeYear = [&](int AYearStart) {
    const int yearEnd = AYearStart + periods - 1;
    // For the quarters 8 to 11, ex-post data that end at 9 split the year, and it borrows a ratio.
    // An end at 11 or at 7 leaves it whole, either all ex post or all ex ante.
    return ATimeSpan->Contains(FFrequency, yearEnd) &&
           !(exPostEnd >= AYearStart && exPostEnd <= yearEnd - 1);
  };
  // The cells of a year share one ratio; where every cell and factor of that stretch is there,
  // AWhole converts it in one plain pass (the same operations in the same order), otherwise
  // AConvert takes it cell by cell.
  const auto convert = [&](int ARatioCount, auto ARatio, auto AConvert, auto AWhole) {
    // A first year that is incomplete and has no year before it keeps these values, so it is
    // converted by the factors alone.
    bool ratioValid = true;
    double ratio = 1;
    // Each cell is one period on: the year starts again every `periods` cells from the first's.
    int nextYear = first <= last ? YearStart(this, first) : 0;
    for (int t = first; t <= last;) {
      if (t == first || t == nextYear) {
        // The span may begin inside a year: with quarters from January and a first cell of 6, the
        // year starts at 4, the next at 8, and the first stretch is 6 to 7.
        const int start = t == first ? nextYear : t;
        nextYear = start + periods;
        if (completeYear(start))
          ratioValid = ARatio(t, ratio);
        else if (t - periods >= 0 && t - periods < ARatioCount)
          ratioValid = ARatio(t - periods, ratio);
      }
      const int to = std::min(last, nextYear - 1);
      // A refusal has written nothing, so the same stretch can then be taken cell by cell.
      if (t <= to && AWhole(t, to, ratioValid, ratio)) {
        t = to + 1;
        continue;
      }
      for (; t <= to; ++t) {
        double value = 0;
        const bool ok = AConvert(t, ratioValid, ratio, value);
        work.Set(t, value, ok);
      }
    }
  };
  // Every factor cell from AFrom to ATo is there, and none is 0 where it divides.
  const auto factorsWhole = [](const TCellView& AFactor, bool AUsed, bool AAdditive, int AFrom,
                               int ATo) {
    return !AUsed || (AFactor.AllValid(AFrom, ATo) && (AAdditive || AFactor.NoZero(AFrom, ATo)));
  };

  const bool additiveCA = AdditiveCA(), additiveSA = AdditiveSA();
  // Each conversion goes through unadjusted values: this half makes them, the second half adjusts
  // them. Going from seasonal to calendar uses both.
  if (srcCSAType != CSATypeUnadjusted) {
    // Unadjusting: the source values of a year scaled by the ratio, then the factors applied.
    const TCellView ca = ViewOf(srcFactors.CA), sa = ViewOf(srcFactors.SA);
    convert(
        ASrc->Count(),
        [&](int k, double& ARatio) {
          return InvAnnualSumAF(ASrc, source, k, srcFactors.SA, ASrc->AdditiveSA(), ARatio);
        },
        [&](int t, bool ARatioValid, double ARatio, double& AValue) {
          bool ok = source.Ok(t) && ARatioValid;
          // The ratio comes first, then the seasonal and then the calendar factor, the reverse of
          // the order in which the adjusting half takes them off.
          if (ok) AValue = source.At(t) * ARatio;
          if (ok && srcFactors.SA) ok = ApplyFactor(AValue, sa, t, additiveSA);
          if (ok && srcFactors.CA) ok = ApplyFactor(AValue, ca, t, additiveCA);
          return ok;
        },
        [&](int AFrom, int ATo, bool ARatioValid, double ARatio) {
          const bool withSA = srcFactors.SA, withCA = srcFactors.CA;
          // Passing true as the additive flag skips the search for zeros, as factors are only
          // added or multiplied here.
          if (!ARatioValid || !source.AllValid(AFrom, ATo) ||
              !factorsWhole(sa, withSA, true, AFrom, ATo) ||
              !factorsWhole(ca, withCA, true, AFrom, ATo))
            return false;
          for (int t = AFrom; t <= ATo; ++t) {
            double value = source.V[t] * ARatio;
            if (withSA) value = additiveSA ? value + sa.V[t] : value * sa.V[t];
            if (withCA) value = additiveCA ? value + ca.V[t] : value * ca.V[t];
            work.V[t] = value;
          }
          work.SetValid(AFrom, ATo);
          return true;
        });
  } else if (first <= last && source.AllValid(first, last)) {
    // An unadjusted source needs no factor or ratio, so a stretch without gaps is copied as one
    // piece.
    std::memmove(work.V + first, source.V + first, std::size_t(last - first + 1) * sizeof(double));
    work.SetValid(first, last);
  } else {
    for (int t = first; t <= last; ++t)
      work.Set(t, source.Ok(t) ? source.At(t) : 0, source.Ok(t));
  }

  if (CSAType() != CSATypeUnadjusted) {
    // Adjusting: the factors removed, then the values of a year divided by the ratio, which reads
    // the cells converted so far.
    const TCellView ca = ViewOf(ownFactors.CA), sa = ViewOf(ownFactors.SA);
    convert(
        FCount,
        [&](int k, double& ARatio) {
          // Asked when a year begins, before its cells are changed, so for a complete year it sums
          // unadjusted values although the work may run in place.
          return AnnualSumAF(this, work, k, ownFactors.CA, ownFactors.SA, additiveCA, additiveSA,
                             ARatio);
        },
        [&](int t, bool ARatioValid, double ARatio, double& AValue) {
          bool ok = work.Ok(t);
          if (ok) AValue = work.At(t);
          if (ok && ownFactors.CA) ok = RemoveFactor(AValue, ca, t, additiveCA);
          if (ok && ownFactors.SA) ok = RemoveFactor(AValue, sa, t, additiveSA);
          // A missing or zero ratio makes the cell missing, even if its own value and factors are
          // there.
          if (ok) ok = ARatioValid && ARatio != 0;
          if (ok) AValue /= ARatio;
          return ok;
        },
        [&](int AFrom, int ATo, bool ARatioValid, double ARatio) {
          const bool withCA = ownFactors.CA, withSA = ownFactors.SA;
          if (!ARatioValid || ARatio == 0 || !TCellView(work).AllValid(AFrom, ATo) ||
              !factorsWhole(ca, withCA, additiveCA, AFrom, ATo) ||
              !factorsWhole(sa, withSA, additiveSA, AFrom, ATo))
            return false;
          for (int t = AFrom; t <= ATo; ++t) {
            double value = work.V[t];
            if (withCA) value = additiveCA ? value - ca.V[t] : value / ca.V[t];
            if (withSA) value = additiveSA ? value - sa.V[t] : value / sa.V[t];
            // The half-years of 110 and 90 with factors 1.1 and 0.8 become 100 and 112.5, and
            // divided by 1.0625 about 94.1 and 105.9: together 200, as before. No bit has to be
            // set, since the stretch was valid already.
            work.V[t] = value / ARatio;
          }
          return true;
        });
  }

  if (inPlace) return;
  // Brings the copy back under the ignore-NA rule: a missing result keeps the old value when the
  // setting is on and clears the cell when it is off.
  for (int t = first; t <= last; ++t)
    cells.Assign(t, work.Bit(t) ? work.At(t) : 0, work.Bit(t), ignoreNA);
}

void TSeries::CalcLowerFrequencies(const TTimeSpan* ATimeSpan, bool ADifferentials) {
  const ITimeDataHost* host = TimeData();
  if (!ATimeSpan) {
    if (host)
      host->ReportFailed(QStringLiteral("Unassigned TimeSpan for TSeries.CalcLowerFrequencies"),
                         QString());
    return;
  }
  // Only levels are aggregated. Rates and differences of the lower frequencies are worked out from
  // the aggregated levels when ADifferentials asks for them.
  if (FDisplayType != DisplayTypeAbs && FDisplayType != DisplayTypeIndex) return;
  TCSATypeBundle* csaBundle = FOwner ? FOwner->BundleByCSAType(CSAType()) : nullptr;
  TSeriesTypeBundle* typeBundle = csaBundle ? csaBundle->BySeriesType(FSeriesType) : nullptr;
  TDisplayTypeBundle* bundle = typeBundle ? typeBundle->FindDisplayType(FDisplayType) : nullptr;
  if (!bundle) return;
  // An index is a ratio to its base and has to be averaged; summing four quarters near 1 would
  // give a year near 4. Other levels are averaged only with a stock-flow type of 1.
  const bool average = FOwner->Settings().FStockFlowType == 1 || FDisplayType == DisplayTypeIndex;
  // Goes down one step at a time, and each step reads the result of the one before: months make
  // quarters, quarters half-years, half-years years. The order cannot be turned round.
  for (int f = FFrequency - 1; f >= 0; --f) {
    // A step needs both its source and its target. Without quarters, both the step that makes them
    // and the one that reads them are skipped.
    if (!bundle->ByFrequency(f + 1) || !bundle->ByFrequency(f)) continue;
    bundle->Aggregate(f, ATimeSpan, average);
    if (ADifferentials) typeBundle->CalcDifferentials(f, ATimeSpan);
    // The other kind of level at this frequency is derived from the one just aggregated, so the
    // two stay in agreement.
    if (FDisplayType == DisplayTypeAbs)
      typeBundle->CalcIndexFromAbs(f, ATimeSpan);
    else
      typeBundle->CalcAbsFromIndex(f, ATimeSpan);
  }
}

// Stops the build when new members push a series past 128 bytes. Rarely used data belongs in the
// side data, which costs one pointer until it is needed.
static_assert(sizeof(TSeries) <= 128, "a series no longer fits the smaller slab slot");
