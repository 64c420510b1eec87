// The MCM guide (TMCMGuide): countries as subjects, benchmark countries of a benchmark group,
// every node judged by up to three data classifiers (TMCMReasBlock), the colours of the results,
// and the complement of data items that the benchmark countries lack.
#pragma once

#include "analysis/guides/vqn_EvalAgents.h"
#include "analysis/guides/vqn_GuideTool.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TDataClassifier;

namespace MCMSlot {
inline const QString RefSubjects = QStringLiteral("RefSubjects");
inline const QString RefSubject = QStringLiteral("RefSubject");
inline const QString RefAreas = QStringLiteral("RefAreas");
inline const QString FullEvaluation = QStringLiteral("Guide Full Evaluation");
inline const QString DataEvalAgent = QStringLiteral("Data EvalAgent");            // + 0, 1, 2
inline const QString BlockEvalAgent = QStringLiteral("Block EvalAgent");          // + 0, 1, 2
inline const QString BlockEvalResult = QStringLiteral("Guide Block Eval Result"); // + 0, 1, 2
} // namespace MCMSlot

class TMCMReasBlock : public TReasBlock {
public:
  TMCMReasBlock(TSlotBlockList* AOwner, int AIndex);

  QString GetEvalAgentID(int AIndex) const;
  void SetEvalAgentID(int AIndex, const QString& AID);
  // The node's own evaluator, else the guide's default of that index.
  TEvalAgent* GetEvalAgent(int AIndex) const;
  // The node's result when there is an evaluator of that index.
  TEvalResult* GetEvalResult(int AIndex) const;
  TEvalResult* EvalResult(int AIndex) const;
  void Evaluate();

  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  QString MakeCaption() const override;
  void ReadBlock(const TReasBlock* ASrcBlock) override;

private:
  std::array<QString, 3> FEvalAgentIDs;
  std::array<std::unique_ptr<TEvalResult>, 3> FEvalResults;
};

class TMCMGuide : public TGuideTool {
  PEMLA_AGENT_CLASS
public:
  explicit TMCMGuide(const TAgentCreateArgs& AArgs);

  // Nil for an index other than 0 to 2 or when none is chosen.
  TDataClassifier* GetDataEvalAgent(int AIndex) const;
  TMCMReasBlock* GetMCMBlock(int AIndex) const;
  bool FullEvaluation() const;

  // The benchmark countries of "RefSubject": a breadth-first walk from its area to the areas of
  // extension 6.
  // AWhyEmpty, when given, takes the reason of an empty list for a chosen benchmark group.
  QStringList ComputeRefAreas(QString* AWhyEmpty = nullptr) const;
  void ApplySubjects() override;
  void Evaluate() override;
  bool IsRefSensor(const TDataItem* ASensor) const override;
  bool IsSensorPoolCandidate(const TReasItem* AReasItem, const TDataItem* ASensor) const override;
  TDataItem* SubjectToSensor(const QString& ASubjectID,
                             const TDataItemList* ASensorPool) const override;
  // Derives the data items the benchmark countries lack; their number.
  int ComplementDataItems();

protected:
  void InitializeProperties() override;
  void CreateSubjectSlots() override;
  void CreateEvaluateSlots() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void RegisterTaskEvents() override;
  void BuildSlotBlocks() override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;
  void SlotGetCaption(TSlot* ASlot, QString& ACaption) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Run() override { Evaluate(); }

private:
  void Response_RefSubjectsChangedSelf(TAgentMessage& AMessage);
  void Response_ComplementDataItems(TAgentMessage& AMessage);
  void UpdateRefAreas();
};

// The colour of a result: the crisp value adjusted by the evaluation pattern gives red, gray or
// green; the belief fades it. White without a result or with belief 0.
QColor EvaluationColor(const TEvalResult* AResult, int AEvalPatternID);
