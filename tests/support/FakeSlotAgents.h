// Stand-ins for agents, agent lists and the agent directory as slots see them.
#pragma once

#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"

#include <QStringList>

#include <memory>

// Identity, ID, name and directory are plain fields that the getters read on each call, so a test
// can change them at any time.
class TFakeSlotAgent : public TObject, public ISlotAgent {
public:
  TFakeSlotAgent(const QString& AIdentity, const QString& AID, const QString& AName)
      : Identity(AIdentity), ID(AID), Name(AName), Slots(std::make_unique<TSlotList>(this)) {}

  QString AgentIdentity() const override { return Identity; }
  QString AgentID() const override { return ID; }
  QString AgentName() const override { return Name; }
  TSlotList* AgentSlots() const override { return Slots.get(); }
  // Inside a const method the member is const, while the interface wants a mutable pointer. Slots
  // needs no cast, as a unique_ptr does not pass its const on.
  TXMLSlotList* AgentRegistry() const override { return const_cast<TXMLSlotList*>(&Registry); }
  IAgentDirectory* AgentDirectory() const override { return Directory; }
  void AgentUpdateGUISlotCaption(int ASlotIndex) override { CaptionRedraws << ASlotIndex; }

  QString Identity;
  QString ID;
  QString Name;
  std::unique_ptr<TSlotList> Slots;
  TXMLSlotList Registry;
  IAgentDirectory* Directory{nullptr};
  QList<int> CaptionRedraws;
};

// A plain or uniform agent list; the uniform one accepts only agents whose ID is not "x".
class TFakeSlotAgentList : public TSafeObjectList, public ISlotAgentList {
public:
  explicit TFakeSlotAgentList(bool AUniform) : TSafeObjectList(false), Uniform(AUniform) {}

  bool IsUniformAgentList() const override { return Uniform; }
  bool IsAcceptableAgent(const TObject* AAgent) const override {
    // An object that is no slot agent is refused too. Uniform is not consulted, so a plain list
    // answers the same.
    const ISlotAgent* agent = AsSlotAgent(AAgent);
    return agent && agent->AgentID() != QLatin1String("x");
  }
  // Only notes the request; the agents keep their order.
  void SortByIDList(const QString& ADelimitedIDText) override { SortedBy << ADelimitedIDText; }
  TRecordList* DefinitionRecords() const override { return Definitions; }

  bool Uniform{false};
  TRecordList* Definitions{nullptr};
  QStringList SortedBy;
};

class TFakeAgentDirectory : public IAgentDirectory {
public:
  TObject* AgentByIdentity(const QString& AIdentity) const override {
    // The first match wins. Each entry must be a slot agent, as the cast is used unchecked.
    for (TObject* object : Agents)
      if (AsSlotAgent(object)->AgentIdentity() == AIdentity) return object;
    return nullptr;
  }
  bool IsDefinedIdentity(const QString& AIdentity) const override {
    // An identity counts as defined unless listed, even when AgentByIdentity finds no agent for
    // it.
    return !Undefined.contains(AIdentity);
  }

  QList<TObject*> Agents;
  QStringList Undefined;
};
