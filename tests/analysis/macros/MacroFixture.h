// A world for macros: the model world with the "Message" table as the program ships it, the
// "Macro" table and the macro manager, and agents that note what macros send them.
#pragma once

#include "ModelFixture.h"

#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "core/bus/vqn_MessageIDs.h"

#include <QStringList>

// Notes "name:message:option1:option2:text1:text2:sender" of every message a macro may send it;
// on a develop message whose Text2 is another agent's identity it passes a show message on to
// that agent, a cascade of its own that must end before the next task.
class TMacroTestAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  using TAgent::TAgent;
  void MessageHandler(TAgentMessage& AMessage) override {
    const bool noted = AMessage.ID == msgDevelopData || AMessage.ID == msgCalcLowerFrequencies ||
                       AMessage.ID == msgShowAgent;
    if (noted && Log) {
      const TAgent* sender = AgentOf(AMessage.Sender.data());
      *Log << QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                  .arg(IntraClassName())
                  .arg(AMessage.ID)
                  .arg(AMessage.Option1)
                  .arg(AMessage.Option2)
                  .arg(AMessage.Text1, AMessage.Text2,
                       sender ? sender->Name() : QStringLiteral("-"));
    }
    if (AMessage.ID == msgDevelopData && !AMessage.Text2.isEmpty())
      if (TAgent* next = OwnerList() ? OwnerList()->GetByIdentity(AMessage.Text2) : nullptr)
        Messenger()->Send(msgShowAgent, next, 7, 7);
    if (AMessage.ID != msgShowAgent) TAgent::MessageHandler(AMessage);
  }
  static inline QStringList* Log{nullptr};
};

inline const TAgentClass* TMacroTestAgent::StaticAgentClass() {
  static const TAgentClass* cls =
      RegisterAgentClass<TMacroTestAgent, TAgent>([](qint32 AMessageID) {
        return AMessageID == msgDevelopData || AMessageID == msgCalcLowerFrequencies;
      });
  return cls;
}

class TMacroFixture : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    TMacroTestAgent::Log = &Log;
    TMemoryStore* messages = MakeStore(QStringLiteral("Message"), 17, TMemoryStore::TKind::Local,
                                       {"ID", "DefCode", "Name_EN"});
    for (const qint32 id : UsedMessageIDs())
      messages->AddRecord({QString::number(id), MessageName(id), MessageName(id)});
    Stores.LocalStores.insert(QStringLiteral("Message"), messages);
    TMemoryStore* classes = MakeStore(QStringLiteral("MacroClass"), 84, TMemoryStore::TKind::Local,
                                      {"ID", "DefCode", "Name_EN"});
    classes->AddRecord({"1", "Basic", "Basic"});
    Stores.LocalStores.insert(QStringLiteral("MacroClass"), classes);
    Macros =
        MakeUserStore(QStringLiteral("Macro"), 44,
                      {"ID", "DefCode", "Name_EN", "ClassID", "Registry", "PermRead", "PermWrite"});
  }
  void TearDown() override {
    TMacroTestAgent::Log = nullptr;
    TModelFixture::TearDown();
  }

  // One job block as it is stored: message, addressees and the four parameters.
  struct TTask {
    qint32 Message;
    QStringList Addressees;
    QString Option1;
    QString Option2;
    QString Text1;
    QString Text2;
  };
  static QString BlockSetting(const char* AName, int AInstance, const QString& AValue) {
    return QStringLiteral("<sn>%1</sn><si>%2</si><sv>%3</sv>")
        .arg(QLatin1String(AName))
        .arg(AInstance)
        .arg(AValue);
  }
  // A macro record whose settings hold the tasks.
  TRecord* DefineMacro(const char* AID, const char* AName, const QList<TTask>& ATasks,
                       const QStringList& AMore = {}) {
    QStringList lines{Setting(BlockCountSlotName(), QString::number(ATasks.size()))};
    for (int i = 0; i < ATasks.size(); ++i) {
      const TTask& task = ATasks.at(i);
      lines << BlockSetting("Block Caption", i, QStringLiteral("Step %1").arg(i))
            << BlockSetting("Message", i, QString::number(task.Message))
            << BlockSetting("Address", i, EntriesToValueText(task.Addressees))
            << BlockSetting("Option1", i, task.Option1) << BlockSetting("Option2", i, task.Option2)
            << BlockSetting("Text1", i, task.Text1) << BlockSetting("Text2", i, task.Text2);
    }
    lines << AMore;
    return Macros->AddRecord({QLatin1String(AID), QLatin1String(AName), QLatin1String(AName),
                              QStringLiteral("1"), lines.join(QStringLiteral("\r\n")), QString(),
                              QStringLiteral(",U5,")});
  }
  TMacroManager* MakeMacroManager() {
    MacroManager = MakeManager<TMacroManager>();
    return MacroManager;
  }
  TMacroAgent* Macro(const char* AID) const {
    return MacroManager ? MacroManager->GetMacros()->GetMacroByID(QLatin1String(AID)) : nullptr;
  }
  TMacroTestAgent* Noting(const char* AName) {
    return ::MakeAgent<TMacroTestAgent>(
        {.Owner = Container.get(), .IntraClassName = QLatin1String(AName)});
  }
  // The notices of a kind, "argument|text", oldest first.
  static QStringList Notices(int AInfoType) {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AInfoType)
        texts << info->Argument1() + QLatin1Char('|') + info->FreeText();
    return texts;
  }

  TMemoryStore* Macros{nullptr};
  TMacroManager* MacroManager{nullptr};
};
