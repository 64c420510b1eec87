// Developer tools that write parts of the program's own source: the builder bases, the value-list
// builder (include files of the global text value lists) and the agent builder (a new agent unit,
// its window unit and form text).
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QString>
#include <QStringList>

#include <memory>

class TClassUnit;
class TSafeStringList;
class TTextValueListContainer;

class TBuilder : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TBuilder(const TAgentCreateArgs& AArgs);
  // A builder's network lists take no agent.
  bool HeedsNetwork() const override { return false; }
  static QString MakeIdentifier(const QString& AText);

protected:
  void InitializeProperties() override;
  void RegisterTaskEvents() override;
  virtual void DoDelete() {}
  virtual void DoModify() {}
  virtual void DoNew() {}
};

class TLocalBuilder : public TBuilder {
  PEMLA_AGENT_CLASS
public:
  explicit TLocalBuilder(const TAgentCreateArgs& AArgs);
  ~TLocalBuilder() override;

  const QStringList& WorkList() const { return FWorkList; }
  // "x.inc" is kept as "x.~nc": the character after the point becomes "~"; a name without an
  // extension gets ".~" appended.
  static QString BackupName(const QString& AFileName);
  // The old backup goes, the file becomes the backup and the work list is written in its place.
  // False with AError when a step fails; the build stops there.
  bool SaveWorkList(const QString& AFileName, QString* AError = nullptr);
  // Writes every file; false after the first that fails (reported).
  virtual bool BuildFiles() { return true; }
  // The text the file that a slot stands for would get.
  virtual QStringList PreviewText(const QString& ASlotName) {
    Q_UNUSED(ASlotName)
    return {};
  }

protected:
  void InitializeProperties() override;
  void Run() override;
  QStringList FWorkList;
};

class TSlotValueListBuilder : public TLocalBuilder {
  PEMLA_AGENT_CLASS
public:
  explicit TSlotValueListBuilder(const TAgentCreateArgs& AArgs);
  ~TSlotValueListBuilder() override;
  static TSlotValueListBuilder* Instance();

  TTextValueListContainer* WorkSlotValueLists() const { return FWorkSlotValueLists.get(); }
  // The three texts over every work list, into the work list.
  void BuildSVLConstants();
  void BuildSVLVariables();
  void BuildSVLImplementation();
  bool BuildFiles() override;
  // The constants and variables files for their slots; the initialisation for any other.
  QStringList PreviewText(const QString& ASlotName) override;
  void DeleteValueList();
  void ModifyValueList();
  void NewValueList();

protected:
  void ComposeIdentity() override;
  void CreateObjects() override;
  void CreateSlots() override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void DoDelete() override { DeleteValueList(); }
  void DoModify() override { ModifyValueList(); }
  void DoNew() override { NewValueList(); }

private:
  std::unique_ptr<TTextValueListContainer> FWorkSlotValueLists;
};

class TAgentBuilder : public TLocalBuilder {
  PEMLA_AGENT_CLASS
public:
  static constexpr int MaxSlots = 16;

  explicit TAgentBuilder(const TAgentCreateArgs& AArgs);
  ~TAgentBuilder() override;
  static TAgentBuilder* Instance();

  TSafeStringList* ALTClassList() const { return FALTClassList.get(); }
  // The texts, into the work list.
  void BuildALTUnit();
  void BuildGUIUnit();
  void BuildGUIForm();
  bool BuildFiles() override;
  // The window unit for the window's slots, the form text for "GUI-Form", else the agent unit.
  QStringList PreviewText(const QString& ASlotName) override;

protected:
  void ComposeIdentity() override;
  void CreateObjects() override;
  void CreateSlots() override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;

private:
  void BuildClassList();
  QString Text(const QString& ASlotName) const;
  TSlot* GroupSlot(const QString& ANameBase, int AGroup) const;
  // The checked message names of a check list slot, as identifiers.
  QStringList CheckedMessages(const QString& ASlotName) const;
  void UpdateFileNames();

  std::unique_ptr<TSafeStringList> FALTClassList;
};
