// Equations as term blocks: the term block (TTermBlock), an equation link's list of them
// (TTermBlockList) with the parser of equation texts and the EViews code of terms and equations,
// and the term codes joined into an equation's explicit or implicit form (TEquation).
#pragma once

#include "core/slots/vqn_SlotBlocks.h"

#include <QString>
#include <QStringList>

class TEquation;
class TInformer;
class TRecord;
class TTermBlockList;
struct TTermCodeContext;

// Function types of a term (table "FunctionType").
inline constexpr int FunctionTypeItem = 0;
inline constexpr int FunctionTypeSum = 1;
inline constexpr int FunctionTypeProd = 2;
inline constexpr int FunctionTypePower = 3;
inline constexpr int FunctionTypeTrend = 4;
inline constexpr int FunctionTypeResid = 5;
inline constexpr int FunctionTypeMovAv = 6;
// The total function type the parser gives a right-hand side that holds further "=".
inline constexpr int FunctionTypeEquals = -1;
// Equation types (table "EquationType").
inline constexpr int EquationTypeIdentity = 1;
inline constexpr int EquationTypeEstimated = 2;
// The equation scope (table "EquationScope") whose terms are single series.
inline constexpr int EquationScopeSeries = 1;

// The slots of a term block (their instance is the block's index).
namespace TermSlot {
inline const QString BlockCaption = QStringLiteral("Block Caption");
inline const QString ParsedCode = QStringLiteral("Equation Parsed Code");
inline const QString FunctionType = QStringLiteral("Equation Function Type");
inline const QString Param1 = QStringLiteral("Equation Param1");
inline const QString Level = QStringLiteral("Equation Level");
inline const QString Inv = QStringLiteral("Equation Inv");
inline const QString Item = QStringLiteral("Equation Item");
inline const QString Lag = QStringLiteral("Equation Lag");
inline const QString CSAType = QStringLiteral("Equation CSA Type");
inline const QString SeriesType = QStringLiteral("Equation Series Type");
inline const QString DisplayType = QStringLiteral("Equation Display Type");
inline const QString Logarithm = QStringLiteral("Equation Logarithm");
inline const QString Difference = QStringLiteral("Equation Difference");
inline const QString Restricted = QStringLiteral("Equation Restricted");
inline const QString Coefficient = QStringLiteral("Equation Coefficient");
inline const QString ChartCSAType = QStringLiteral("Equation Chart CSA Type");
inline const QString ChartSeriesType = QStringLiteral("Equation Chart Series Type");
inline const QString ChartDisplayType = QStringLiteral("Equation Chart Display Type");
inline const QString ChartType = QStringLiteral("Equation Chart Type");
inline const QString ChartLeftAxis = QStringLiteral("Equation Chart Left Axis");
// The link's header in front of which block 0's slots go.
inline const QString Regressors = QStringLiteral("Regressors");
} // namespace TermSlot

// Finds the data item that a series code of the model programs names; the model manager answers
// for its active model class.
class ISeriesCodeResolver {
public:
  virtual ~ISeriesCodeResolver() = default;
  // The code without its series-type marks, the item's record ID and the series type the code
  // stands for; false when it names no item.
  virtual bool StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                             QString& AItemID, int& ASeriesType) const = 0;
  // What the user can change so that codes name items; empty when nothing.
  virtual QString UnresolvedCodeHint() const { return {}; }
};

// What the term blocks need of the equation link that owns them; the link answers from its slots.
class IEquationHost {
public:
  virtual ~IEquationHost() = default;
  // "Equation Type": 1 identity, 2 estimated.
  virtual int EquationType() const = 0;
  virtual void SetEquationType(int AValue) = 0;
  // "Equation Total Funtion Type": 1 sum, 2 product.
  virtual int TotalFunctionType() const = 0;
  virtual void SetTotalFunctionType(int AValue) = 0;
  // "Equation Scope".
  virtual int EquationScope() const = 0;
  // "Equation Long Run".
  virtual bool LongRun() const = 0;
  // "Equation Cointegration Method": 1 implicit long-run terms, 2 long-run residual.
  virtual int CointegrationMethod() const = 0;
  // "Equation Parameter Vector Name".
  virtual QString ParameterVectorName() const = 0;
  // "Convert Growth Rates to DLogs".
  virtual bool ConvertGrowthRatesToDLogs() const = 0;
  // The link's name, as the residual terms of other equations show it.
  virtual QString EquationLinkName() const = 0;
  // Where the parser tells what it could not read; nil tells nothing.
  virtual TInformer* EquationInformer() const = 0;
  // The resolver of the active model class; nil resolves no code.
  virtual const ISeriesCodeResolver* SeriesCodeResolver() const = 0;
  // The term blocks of the equation link that the "DataLink" record defines; nil when none.
  virtual TTermBlockList* EquationOfDefinition(const TRecord* ADefinition) const = 0;
  // "Equation Default Display Type" and "Equation Default Logarithm", for blocks made by an
  // editing command.
  virtual int DefaultDisplayType() const { return 0; }
  virtual bool DefaultLogarithm() const { return false; }
};

// One term of an equation: block 0 is the left-hand side, the others the right-hand-side terms
// and, one level deeper each, the sub-terms of sums, products and moving averages.
class TTermBlock : public TSlotBlock {
public:
  TTermBlock(TSlotBlockList* AOwner, int AIndex);

  // The item's code and caption, "Constant", or the function's name.
  QString MakeCaption() const override;
  // The block's slots as one group: block 0's in front of the header "Regressors", every other
  // block's in front of "Block Count".
  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  TSlot* GetSlotByName(const QString& ASlotName) const override;
  void ReadSlot(TSlot* ASlot) override;
  // A block made by an editing command takes the link's defaults.
  void ConfigureBlock();
  // Reads the parsed code into the fields; sums, products and moving averages get sub-blocks.
  void Parse();
  // Rebuilds the series code from the item record, the series type and the link's scope.
  void UpdateSeriesCode();
  // Blocks of level 0 and 1 only: the stored term code, or the code computed afresh without
  // coefficient.
  void AddSourceCodeTerms(TEquation& AEquation, bool AIgnoreCoefficients) const;
  // The short code for display: "SUM(...)" and the like stand for the body of compound terms.
  QString ExpressionCode() const;

  TTermBlockList* TermBlocks() const;
  // -1 for an inverse term, else 1.
  int Sign() const { return FInv ? -1 : 1; }
  // The "DataLink" record of a residual term, the "DataItem" record of any other; nil when absent.
  TRecord* ItemRec() const;
  QString ItemName() const;
  // The item's name, for "DataItem" records only.
  QString Hint() const;
  TTermBlock* NextBlock() const;
  // The nearest block before it, down to block 1, whose level is lower; nil when none.
  TTermBlock* ParentBlock() const;
  // 1 for block 0, the link's total function type at level 1, else the parent's (1 without one).
  int ParentFunctionType() const;
  bool HasSubBlocks() const;

  bool Logarithm() const { return FLogarithm; }
  void SetLogarithm(bool AValue) { FLogarithm = AValue; }
  int Difference() const { return FDifference; }
  void SetDifference(int AValue) { FDifference = AValue; }
  QString ItemID() const { return FItemID; }
  void SetItemID(const QString& AValue) { FItemID = AValue; }
  int DisplayType() const { return FDisplayType; }
  void SetDisplayType(int AValue) { FDisplayType = AValue; }
  int SeriesType() const { return FSeriesType; }
  void SetSeriesType(int AValue) { FSeriesType = AValue; }
  int CSAType() const { return FCSAType; }
  void SetCSAType(int AValue) { FCSAType = AValue; }
  double Coefficient() const { return FCoefficient; }
  void SetCoefficient(double AValue) { FCoefficient = AValue; }
  QString Lags() const { return FLags; }
  void SetLags(const QString& AValue) { FLags = AValue; }
  bool Restricted() const { return FRestricted; }
  void SetRestricted(bool AValue) { FRestricted = AValue; }
  bool Denominator() const { return FDenominator; }
  void SetDenominator(bool AValue) { FDenominator = AValue; }
  int Level() const { return FLevel; }
  void SetLevel(int AValue) { FLevel = AValue; }
  bool Inv() const { return FInv; }
  void SetInv(bool AValue) { FInv = AValue; }
  int FunctionType() const { return FFunctionType; }
  void SetFunctionType(int AValue) { FFunctionType = AValue; }
  int Lag() const { return FLag; }
  void SetLag(int AValue) { FLag = AValue; }
  QString TermCode() const { return FTermCode; }
  int ParamIndex() const { return FParamIndex; }
  QString SeriesCode() const { return FSeriesCode; }
  void SetSeriesCode(const QString& AValue) { FSeriesCode = AValue; }
  double Param1() const { return FParam1; }
  void SetParam1(double AValue) { FParam1 = AValue; }
  QString ParsedCode() const { return FParsedCode; }
  void SetParsedCode(const QString& AValue) { FParsedCode = AValue; }
  bool ChartLeftAxis() const { return FChartLeftAxis; }
  void SetChartLeftAxis(bool AValue) { FChartLeftAxis = AValue; }
  int ChartDisplayType() const { return FChartDisplayType; }
  void SetChartDisplayType(int AValue) { FChartDisplayType = AValue; }
  int ChartSeriesType() const { return FChartSeriesType; }
  void SetChartSeriesType(int AValue) { FChartSeriesType = AValue; }
  int ChartCSAType() const { return FChartCSAType; }
  void SetChartCSAType(int AValue) { FChartCSAType = AValue; }
  int ChartType() const { return FChartType; }
  void SetChartType(int AValue) { FChartType = AValue; }

private:
  friend class TTermBlockList;

  IEquationHost* Host() const;
  static QString CaptionOfItem(const TRecord* AItem);
  QString CaptionOfFunction() const;
  // The series code of that item record (the block's own, looked up once by the caller).
  void UpdateSeriesCode(const TRecord* AItem);
  // A level that fits the block's place (0 for the left-hand side, 1 up to the number of blocks
  // for the others) is taken; any other is told and replaced by the block's top level.
  void ReadLevel(TSlot* ASlot);
  // The parse of the block at AIndex, whose parent has AParentFunctionType.
  void ParseAt(int AIndex, int AParentFunctionType);
  // Inserts one block per piece directly after the block at AIndex, one level deeper.
  void AddSubBlocks(int AIndex, const QList<QStringView>& APieces);
  // The item record of the resolved code; nil when the code names none (after telling).
  const TRecord* ResolveItem(int AIndex, const QString& ACode);
  void RefuseLeftHandSide();
  void TellFailure(int AIndex, const QString& AText) const;
  // The term's code: full (program code) or short (display), with or without coefficient.
  QString MakeCode(const TTermCodeContext& AContext, bool AShort, bool AIgnoreCoefficient) const;
  QString MakeBody(const TTermCodeContext& AContext, bool AShort) const;
  QString ResidBody(bool AShort) const;

  bool FLogarithm{false};
  int FDifference{0};
  QString FItemID;
  int FDisplayType{0};
  int FSeriesType{2};
  int FCSAType{3};
  double FCoefficient{1.0};
  QString FLags{QStringLiteral("0")};
  bool FRestricted{false};
  bool FDenominator{false};
  int FLevel{1};
  bool FInv{false};
  int FFunctionType{FunctionTypeItem};
  int FLag{0};
  QString FTermCode;
  int FParamIndex{0};
  QString FSeriesCode;
  double FParam1{0};
  QString FParsedCode;
  bool FChartLeftAxis{true};
  int FChartDisplayType{1};
  int FChartSeriesType{2};
  int FChartCSAType{0};
  int FChartType{0};
};

// The term blocks of one equation link, named "Term 0", "Term 1" ...; block 0 always exists once
// the blocks are built.
class TTermBlockList : public TSlotBlockList {
public:
  TTermBlockList(ISlotAgent* AAgent, IEquationHost* AHost);

  int ReadBlockCount() const override;

  IEquationHost* Host() const { return FHost; }
  // Nil outside the list.
  TTermBlock* GetTermBlock(int AIndex) const;
  TTermBlock* LHSBlock() const { return GetTermBlock(0); }
  // The first block whose item ID is exactly AItemID; nil when none.
  TTermBlock* GetByItemID(const QString& AItemID) const;

  // Replaces the blocks by the parse of an equation text such as "ls y = C(1)*log(x(-1)) + z",
  // and sets the link's equation type and total function type from it.
  void ParseCode(const QString& AText);
  // Regenerates every term's code and the equation's program code.
  void UpdateSourceCode();
  // The level-0 and level-1 terms' codes in block order: stored, or afresh without coefficients.
  void AddSourceCodeTerms(TEquation& AEquation, bool AIgnoreCoefficients) const;
  QString SourceCode() const { return FSourceCode; }
  int ParamIndex() const { return FParamIndex; }
  // "eq_" ("eql_" for a long-run equation) and the left-hand side's series code.
  QString EquationName() const;
  // "rs_" ("rsl_" for a long-run equation) and the left-hand side's series code.
  QString ResidualName() const;

private:
  friend class TTermBlock;

  // What each block's code needs of the others, found in one pass over the list.
  QList<TTermCodeContext> CodeContexts() const;
  int HighestLevel() const;

  IEquationHost* FHost{nullptr};
  int FParamIndex{-1};
  QString FSourceCode;
  // Set while the code is generated, so that residual terms referring back in a circle stop.
  bool FGenerating{false};
};

// The generated codes of an equation's terms: block 0 first, then the level-1 terms in order.
class TEquation {
public:
  void Add(const QString& ACode) { FCodes.append(ACode); }
  void Clear() { FCodes.clear(); }
  qsizetype Count() const { return FCodes.size(); }
  const QStringList& Codes() const { return FCodes; }

  // lhs=rhs for a sum (1) or a product (2); empty for any other function type.
  QString ExplicitForm(int AFunctionType) const;
  // The explicit form appended to ATarget; nothing for any other function type.
  void AppendExplicitForm(QString& ATarget, int AFunctionType) const;
  // Room for the codes joined with their signs, in either form.
  qsizetype JoinedLength() const;
  // Everything on one side: the first code, then every other with its sign flipped.
  QString ImplicitForm() const;

private:
  QStringList FCodes;
};
