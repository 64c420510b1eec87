// Macros (TMacroAgent): job blocks replayed through the message center, nested macro calls, the
// automatic tasks along a model's links, the cast of addressed agents and the patches of a run.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/series/vqn_MacroPatches.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/system/vqn_SafeLists.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMacroAgent;

namespace MacroSlot {
inline const QString AutoMode = QStringLiteral("Auto Mode");
inline const QString AutoModel = QStringLiteral("Auto Model");
inline const QString AutoTriggerItem = QStringLiteral("Auto Trigger Item");
inline const QString AutoTriggerLink = QStringLiteral("Auto Trigger Link");
inline const QString AutoFixItems = QStringLiteral("Auto Fix Items");
inline const QString AutoVarItems = QStringLiteral("Auto Var Items");
inline const QString CoverTimeSpan = QStringLiteral("Cover Time Span");
inline const QString CoverCSATypes = QStringLiteral("Cover CSA Types");
inline const QString CoverSeriesTypes = QStringLiteral("Cover Series Types");
inline const QString CoverFrequencies = QStringLiteral("Cover Frequencies");
inline const QString CoverExogenous = QStringLiteral("Cover Exogenous");
inline const QString CoverEndogenous = QStringLiteral("Cover Endogenous");
inline const QString CoverPatchCount = QStringLiteral("Cover Patch Count");
inline const QString Message = QStringLiteral("Message");
inline const QString Address = QStringLiteral("Address");
inline const QString Option1 = QStringLiteral("Option1");
inline const QString Option2 = QStringLiteral("Option2");
inline const QString Text1 = QStringLiteral("Text1");
inline const QString Text2 = QStringLiteral("Text2");
} // namespace MacroSlot

// What a message makes of one parameter of a job block.
struct TJobParameter {
  QString Caption;
  QString NoneValue;
  int DataType{0};
  QString Table; // empty without value list
};

// One task: a message, its addressees (identities) and its four parameters.
class TJobBlock : public TSlotBlock {
public:
  TJobBlock(TSlotBlockList* AOwner, int AIndex);
  ~TJobBlock() override;

  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  TSlot* GetSlotByName(const QString& ASlotName) const override;

  TMacroAgent* Macro() const;
  const TAgentMessage& Message() const { return FMessage; }
  TAgentMessage& Message();
  qint32 MessageID() const { return FMessage.ID; }
  QString Addressees() const { return FAddressees; }
  const QStringList& AddresseeList() const { return FAddresseeList; }
  QString Option1() const { return FOption1; }
  QString Option2() const { return FOption2; }

  // The meaning a message gives a parameter ("Option1", "Option2", "Text1", "Text2").
  static TJobParameter Parameter(qint32 AMessageID, const QString& AParameter);
  // Grows whenever any job block is made, freed, changes its message or addressees, or enters,
  // leaves or moves within a list of blocks.
  static quint64 Edits();
  // The four parameters' slots follow the message: data type, value list and caption.
  void ApplyParameterKinds();

  // Fills the block as automatic mode writes it.
  void SetTask(const QString& ACaption, qint32 AMessageID, const QString& AText1,
               const QString& AAddressee);

private:
  void SetAddressees(const QString& AValue);

  QString FAddressees;
  QStringList FAddresseeList;
  QString FOption1;
  QString FOption2;
  TAgentMessage FMessage;
};

class TJobBlockList : public TSlotBlockList {
public:
  using TSlotBlockList::TSlotBlockList;
  // Nil outside the list.
  TJobBlock* GetJobBlock(int AIndex) const;

protected:
  // Blocks that come, go or change places count as edits (see TJobBlock::Edits).
  void ObjectAdded(TObject* AObject) override;
  void ObjectRemoved(TObject* AObject) override;
  void ObjectsReordered() override;
};

// The blocks one run sends, called macros expanded; holds them without owning them.
class TJobBlockStack : public TSafeObjectList {
public:
  TJobBlockStack() : TSafeObjectList(false) {}
  bool AcceptsObject(const TObject* AObject) const override;
  TJobBlock* GetJobBlock(qsizetype AIndex) const;
  // The identities of the blocks' addressees that name a live agent of the container.
  int ActiveAgentCalls(const TAgentList* AContainer) const;
};

class TMacroAgentList : public TUniformAgentList {
public:
  using TUniformAgentList::TUniformAgentList;
  TMacroAgent* GetMacroByID(const QString& AID) const;
};

class TMacroAgent : public TAgent, public IMacroPatches {
  PEMLA_AGENT_CLASS
public:
  explicit TMacroAgent(const TAgentCreateArgs& AArgs);
  ~TMacroAgent() override;

  bool IsMacroAgent() const override { return true; }
  bool Automatic() const { return FAutomatic; }
  TJobBlockList* JobBlocks() const;
  TJobBlockStack* JobBlockStack() const { return FJobBlockStack.get(); }
  TTimeDataPatchList* TimeDataPatches() override { return FTimeDataPatches.get(); }

  // Questions of the scheme tool; false for nil.
  bool IsAutoMacroLink(const TAgent* ALink) const;
  bool IsAutoTriggerItem(const TAgent* AItem) const;
  bool IsAutoTriggerLink(const TAgent* ALink) const;
  bool IsAutoFixItem(const TAgent* AItem) const;
  bool IsAutoVarItem(const TAgent* AItem) const;
  // Whether the macro manager (or, without one, the class list) lets macros send the message.
  static bool IsValidMacroMessage(qint32 AMessageID);

  // Appends this macro's blocks and those of the macros it calls; APath holds the macros being
  // expanded, so a macro that calls back into its own expansion is skipped, not repeated. The
  // skipped blocks are told only with ANotify.
  void PopulateJobBlockStack(TJobBlockStack* AStack, QList<const TMacroAgent*>& APath,
                             bool ANotify = true);
  void ExecuteMacro();
  void BuildAutoTasks();
  void UpdateCast();

  bool IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;
  QString SlotValueToText(TSlot* ASlot) override;

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void BuildSlotBlocks() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void ApplyAllSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void Refresh() override;
  void Run() override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;

private:
  void Response_RunMacro(TAgentMessage& AMessage);
  void Response_BuildAutoTasks(TAgentMessage& AMessage);
  void Response_AutoMacroLinkChanged(TAgentMessage& AMessage);
  void Response_SetAutoTrigger(TAgentMessage& AMessage);
  // The live agent of an identity in the container; nil when there is none.
  TAgent* LiveAgent(const QString& AIdentity) const;
  // While indexed, the place of the identity's live agent in the container's order; -1 for none.
  qsizetype LiveAgentAt(const QString& AIdentity) const;
  // The message ID is a record of the "Message" table.
  bool IsMessageRecord(qint32 AMessageID);
  // While a run or a refresh looks up thousands of addressees, the container's agents by identity.
  void IndexLiveAgents(bool AOn);
  TAgent* AutoModel() const;
  bool SlotHoldsID(const QString& ASlotName, const TAgent* AAgent) const;
  void SendAutoMacroChanged();

  // One addressee of the stack's blocks, in order: the block's place in the stack and the place
  // of its live agent (see LiveAgentAt), -1 where it is to be looked up.
  struct TResolvedAddressee {
    qsizetype Block{0};
    qsizetype Agent{-1};
  };
  // The cast from the stack; AResolved, when given, holds every addressee of the stack's blocks.
  void UpdateCast(const std::vector<TResolvedAddressee>* AResolved);

  // A block the expansion of the stack skipped, as its macro told it.
  struct TSkippedBlock {
    QPointer<TMacroAgent> Macro;
    QString Text;
    QString Reason;
  };
  // ATop: the macro whose run or refresh expands the stack; it looks up records and agents for
  // every macro expanded. ASkipped, when given, keeps the skipped blocks.
  void PopulateJobBlockStack(TJobBlockStack* AStack, QList<const TMacroAgent*>& APath, bool ANotify,
                             TMacroAgent& ATop, std::vector<TSkippedBlock>* ASkipped);

  // What a run resolved, kept for the refresh that closes it and, while nothing changed, for the
  // next run.
  struct TRunResolution {
    bool Valid{false};
    QList<TAgent*> Agents; // the container's, in order
    QStringList Identities;
    quint64 BlockEdits{0};
    QHash<QString, qsizetype> Index;
    QHash<qint32, bool> Messages;
    QList<TObject*> Stack;
    std::vector<TResolvedAddressee> Addressees;
    std::vector<TSkippedBlock> Skipped;
  };
  // Whether the container holds the agents of the run, in order and under the same identities.
  bool SameAgentsAsRun() const;
  // The live-agent index the run before kept, taken over while the container holds the same
  // agents; else the agents are indexed anew.
  void TakeRunIndex(bool ASameAgents);
  // Hands the live-agent index to the run's record for the refresh or run that follows.
  void KeepIndexForRun();
  // Whether the stack of the run stands as it was: no block changed and the messages checked
  // still give the same answers.
  bool SameStackAsRun();

  std::unique_ptr<TJobBlockStack> FJobBlockStack;
  std::unique_ptr<TTimeDataPatchList> FTimeDataPatches;
  bool FAutomatic{false};
  QHash<QString, qsizetype> FLiveAgents;
  QHash<qint32, bool> FKnownMessages;
  bool FLiveAgentsIndexed{false};
  QList<TAgent*> FIndexedAgents;
  QStringList FIndexedIdentities;
  TRunResolution FRun;
};
