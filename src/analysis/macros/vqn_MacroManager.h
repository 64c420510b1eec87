// The macro manager (TMacroManager): one macro per "Macro" record, the main macro the main window
// runs, the automatic macro that links and the scheme tool talk to, and the messages macros may
// send at all.
#pragma once

#include "core/agents/vqn_AdminManager.h"

#include <QPointer>
#include <QStringList>

class TMacroAgent;
class TMacroAgentList;

namespace MacroManagerSlot {
inline const QString AutoMacroAgent = QStringLiteral("Auto Macro Agent");
inline const QString MacroMessages = QStringLiteral("Macro Messages");
} // namespace MacroManagerSlot

class TMacroManager : public TAdminManager {
  PEMLA_AGENT_CLASS
public:
  explicit TMacroManager(const TAgentCreateArgs& AArgs);
  ~TMacroManager() override;

  // The live macro manager; nil when there is none.
  static TMacroManager* Instance();
  // The classes whose agents macros may address, in order; a class this program has not
  // registered is left out.
  static QList<const TAgentClass*> MacroEnabledClasses();
  // Whether any of those classes takes the message from a macro.
  static bool IsMacroEnabledByClasses(qint32 AMessageID);
  // The same against classes already taken from MacroEnabledClasses().
  static bool IsMacroEnabledByClasses(const QList<const TAgentClass*>& AClasses, qint32 AMessageID);

  TMacroAgentList* GetMacros() const;
  // The macro named by "Auto Macro Agent"; nil when none.
  TMacroAgent* AutoMacroAgent() const;
  // The automatic macro when there is one and it is in automatic mode; nil otherwise.
  TMacroAgent* ActiveAutoMacroAgent() const;
  // The message ID (as text) is ticked in "Macro Messages".
  bool IsValidMacroMessage(const QString& AMessageID) const;

  // What the scheme tool asks of the automatic macro; false without one in automatic mode.
  bool IsAutoMacroLink(const TAgent* ALink) const;
  bool IsAutoVarItem(const TAgent* AItem) const;
  bool IsAutoFixItem(const TAgent* AItem) const;
  bool IsAutoTriggerItem(const TAgent* AItem) const;
  bool IsAutoTriggerLink(const TAgent* ALink) const;

  void AgentsChanged() override;

protected:
  void ComposeIdentity() override;
  void InitializeProperties() override;
  void RegisterTaskEvents() override;
  void CreateAgentList() override;
  TAgent* CreateAgent(TRecord* ADefinition) override;
  void AddConfigureSlots() override;
  void AddStatusSlots() override;
  void SlotValueChangedBasic(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;

private:
  // Links tell the manager of a changed active origin; the automatic macro is the one to know.
  void Response_AutoMacroLinkChanged(TAgentMessage& AMessage);
  void FollowAutoMacroSlot();

  QPointer<TMacroAgent> FAutoMacroAgent;
};
