// Project groups: a series of projects of one kind at one frequency, one project per edition, with
// a common library folder, code and label.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QString>

class TProjectGroupAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TProjectGroupAgent(const TAgentCreateArgs& AArgs);

  // Properties.
  // The library folder, without trailing separator.
  QString Folder() const;
  // The "FrequencyID" value; -1 without the slot.
  int Frequency() const;
  // "DefCode"; empty without it.
  QString GroupCode() const;
  QString ProjectCode() const;
  QString ProjectLabel() const;
  // The code of the "AuthorityID" record, "-" and "DefCode", or whichever of them is there.
  QString DefaultName() const;

  // A project file: the extension is exactly ".plx".
  bool IsValidLibraryFile(const QString& AFileName) const override;
  // An edition: a valid time code of the group's frequency.
  bool IsValidLibrarySubFolder(const QString& AFolder) const override;

protected:
  void InitializeProperties() override;
  void CreateSlots() override;
  void ApplyAllSlots() override;
  void DoFinalize() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;

private:
  void UpdateFolder();
  QString SlotText(const QString& AName) const;
};

// The groups of the project group manager, over the "ProjectGroup" table.
class TProjectGroupAgentList : public TUniformAgentList {
public:
  TProjectGroupAgentList(const TAgentClass* ARootClass, IRecordStore* ADefinitionProxy)
      : TUniformAgentList(ARootClass, ADefinitionProxy) {}
  TObject* GetSafeObject(qsizetype AIndex) const override;
  // Nil when absent.
  TProjectGroupAgent* GetGroupByID(const QString& AID) const;
};
