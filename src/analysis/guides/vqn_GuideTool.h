// Guides (TGuideTool): desktop tools that arrange reasoning items into a reasoning tree along an
// ordered list of reasoning links (nodes: TReasBlock), choose the subject whose data the sensors
// read and hold the sample period of evaluations; the CFD guide (TCFDGuide) and the list of
// guides (TGuideToolList).
#pragma once

#include "core/slots/vqn_SlotBlocks.h"
#include "gui/forms/vqn_ToolAgent.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDataItem;
class TDataItemList;
class TGuideTool;
class TLinkAgentList;
class TReasItem;
class TReasItemList;
class TSafeStringList;
class TTimeSpan;

namespace GuideSlot {
inline const QString ActiveNodeSlotsOnly = QStringLiteral("GUI ActiveNodeSlotsOnly");
inline const QString Subjects = QStringLiteral("Subjects");
inline const QString Subject = QStringLiteral("Subject");
inline const QString SampleMode = QStringLiteral("Eval Sample Interval Mode");
inline const QString SampleLength = QStringLiteral("Eval Sample Interval Length");
inline const QString SampleInterval = QStringLiteral("Eval Sample Interval");
inline const QString SampleBeg = QStringLiteral("Eval Sample Interval Beg");
inline const QString SampleEnd = QStringLiteral("Eval Sample Interval End");
inline const QString Links = QStringLiteral("Links");
inline const QString GuidedLinks = QStringLiteral("Guided Links");
inline const QString GuidedLinksOrder = QStringLiteral("Guided Links Order");
inline const QString CustomLinks = QStringLiteral("Custom Links");
inline const QString CustomLinksOrder = QStringLiteral("Custom Links Order");
inline const QString LinkAgents = QStringLiteral("Link Agents");
inline const QString ItemAgents = QStringLiteral("Item Agents");
inline const QString BlockItem = QStringLiteral("Block Item");
inline const QString BlockOutLink = QStringLiteral("Block OutLink");
inline const QString BlockInLinks = QStringLiteral("Block InLinks");
inline const QString BlockSeriesKey = QStringLiteral("Block SeriesKey");
inline const QString BlockNorm = QStringLiteral("Block Norm");
inline const QString BlockPattern = QStringLiteral("Block Evaluation Pattern");
} // namespace GuideSlot

// One node of the reasoning tree.
class TReasBlock : public TSlotBlock {
public:
  TReasBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {}

  QString ItemID() const { return FItemID; }
  QString OutLinkID() const { return FOutLinkID; }
  const QStringList& InLinkIDs() const { return FInLinkIDs; }
  const QStringList& OriginIDs() const { return FOriginIDs; }
  TReasBlock* Parent() const { return FParent; }
  QString SeriesKey() const { return FSeriesKey; }
  void SetSeriesKey(const QString& AValue) { FSeriesKey = AValue; }
  // The limits as slot value text.
  QString Norm() const { return FNorm; }
  void SetNorm(const QString& AValue) { FNorm = AValue; }
  int EvalPatternID() const { return FEvalPatternID; }
  void SetEvalPatternID(int AValue) { FEvalPatternID = AValue; }
  TReasItem* ReasItem() const;
  TDataItem* DataItem() const;
  // Item, out-link and in-links identify a node.
  bool IsNode(const QString& AItemID, const QString& AOutLinkID,
              const QStringList& AInLinkIDs) const;
  bool IsDescendant(const TReasBlock* AAncestor) const;
  TReasBlock* LastChild() const;
  TReasBlock* LastDesendant() const;

  TSlot* GetSlotByName(const QString& ANameBase) const override;
  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  QString MakeCaption() const override;
  // Takes over the user's settings of another node.
  virtual void ReadBlock(const TReasBlock* ASrcBlock);

protected:
  friend class TReasBlockList;
  QString FItemID;
  QString FOutLinkID;
  QStringList FInLinkIDs;
  QStringList FOriginIDs;
  TReasBlock* FParent{nullptr};
  QString FSeriesKey;
  QString FNorm;
  int FEvalPatternID{1};
};

class TReasBlockList : public TSlotBlockList {
public:
  TReasBlockList(TGuideTool* AAgent, TEventCreateSlotBlock AOnCreate);
  explicit TReasBlockList(TGuideTool* AAgent);

  TGuideTool* Guide() const { return FGuide; }
  TReasBlock* GetReasBlock(int AIndex) const;
  // Builds the nodes from the links in order, keeping the settings of nodes that stay.
  void BuildTree(const QStringList& ALinkIDs);
  TReasBlock* GetByNode(const QString& AItemID, const QString& AOutLinkID,
                        const QStringList& AInLinkIDs) const;
  bool NodeBlockExists(const QString& AItemID, const QString& AOutLinkID,
                       const QStringList& AInLinkIDs) const {
    return GetByNode(AItemID, AOutLinkID, AInLinkIDs) != nullptr;
  }
  TReasBlock* GetByParentedItemID(const TReasBlock* AParent, const QString& AItemID) const;
  int ReadBlockCount() const override;

private:
  TReasBlock* NewNode(int AIndex, const QString& AItemID, TReasBlock* AParent,
                      const QString& AOutLinkID, const QStringList& AInLinkIDs);
  TGuideTool* FGuide{nullptr};
};

class TGuideTool : public TToolAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TGuideTool(const TAgentCreateArgs& AArgs);
  ~TGuideTool() override;
  // Its lists take reasoning links and reasoning items, unlike other tools.
  bool HeedsNetwork() const override { return true; }
  QStringList NetworkInterests() const override;

  TReasItemList* ReasItems() const { return FReasItems.get(); }
  TLinkAgentList* ReasLinks() const { return FReasLinks.get(); }
  // Nil without a time axis.
  const TTimeSpan* SampleSpan() const { return FSampleSpan.get(); }
  int SampleFirstYear() const { return FSampleFirst; }
  int SampleLastYear() const { return FSampleLast; }
  int SampleIntervalMode() const { return FSampleIntervalMode; }
  int SubjectTypeID() const { return FSubjectTypeID; }
  TReasBlockList* ReasBlocks() const;
  TReasBlock* GetReasBlock(int AIndex) const;
  // The current year as the slots were made.
  int CurrentYear() const { return FCurrentYear; }

  virtual void ApplySubjects();
  virtual void Evaluate() {}
  virtual bool IsRefSensor(const TDataItem* ASensor) const { return false; }
  virtual bool IsSensorPoolCandidate(const TReasItem* AReasItem, const TDataItem* ASensor) const {
    return false;
  }
  virtual TDataItem* SubjectToSensor(const QString& ASubjectID,
                                     const TDataItemList* ASensorPool) const {
    return nullptr;
  }
  // Removes the node slots, builds the tree from "Links" and makes the slots of the new nodes.
  void RebuildTree();
  bool IsMainGuide() const;
  void Attach() override;
  QString EditTextToSlotValue(TSlot* ASlot, const QString& AEditText) override;
  QString SlotValueToEditText(TSlot* ASlot) override;
  QString SlotValueToText(TSlot* ASlot) override;

protected:
  QObject* CreateGUI() override;
  void InitializeProperties() override;
  void CreateNetworkLists() override;
  void FreeNetworkLists() override;
  void CreateSlots() override;
  virtual void CreateSubjectSlots();
  virtual void CreateEvaluateSlots();
  virtual void CreateReasoningSlots();
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void BuildSlotBlocks() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotGetVLString(TSlot* ASlot, int AValueIndex, QString& AText) override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Refresh() override;
  void Response_ActiveDateChanged(TAgentMessage& AMessage) override;
  virtual void Response_EnforceInference(TAgentMessage& AMessage);
  // The messages a guide sends; they wait for the end of a running task.
  void SendToReasItems(qint32 AMessageID, const QString& AText1 = QString());
  void SendToSelf(qint32 AMessageID, const QString& AText1 = QString());
  void SendToObject(qint32 AMessageID, QObject* AAddressee, TObject* ATag = nullptr);

  int FSampleFirst{1991};
  int FSampleLast{1991};
  int FSampleIntervalMode{0};
  int FSubjectTypeID{-1};
  int FCurrentYear{0};

private:
  void Response_AdminNetworkRefreshed(TAgentMessage& AMessage);
  void Response_SubjectsChangedSelf(TAgentMessage& AMessage);
  void SetSampleInterval(int AFirst, int ALast);
  void ApplyMovingWindow();
  // Brings an order list in line with its check list.
  static void FollowChecks(const TSlot* AChecks, TSlot* AOrder);

  std::unique_ptr<TReasItemList> FReasItems;
  std::unique_ptr<TLinkAgentList> FReasLinks;
  std::unique_ptr<TTimeSpan> FSampleSpan;
  std::unique_ptr<TSafeStringList> FSampleModes;
  bool FRebuilding{false};
};

class TCFDGuide : public TGuideTool {
  PEMLA_AGENT_CLASS
public:
  explicit TCFDGuide(const TAgentCreateArgs& AArgs) : TGuideTool(AArgs) {}
};

class TGuideToolList : public TUniformAgentList {
public:
  using TUniformAgentList::TUniformAgentList;
  TGuideTool* GetGuide(qsizetype AIndex) const;
};

// The moving window: (Y - L + 1) to Y.
void MovingSampleWindow(int AYear, int ALength, int& AFirst, int& ALast);
// A new start year B: B to max(B + 1, last); a new end year E: min(first, E - 1) to E.
void SampleWithStart(int AStart, int& AFirst, int& ALast);
void SampleWithEnd(int AEnd, int& AFirst, int& ALast);
