// A world for models: the link world with the model tables, a project whose model folder lies in
// the test's home, the model library and the model manager over the "Model" records.
#pragma once

#include "LinkFixture.h"

#include "analysis/models/vqn_ModelAgent.h"
#include "analysis/models/vqn_ModelManager.h"
#include "storage/vqn_SystemAgent.h"

#include <QFile>

// A model that notes the messages it receives.
class TNotingModel : public TModelAgent {
  PEMLA_AGENT_CLASS
public:
  using TModelAgent::TModelAgent;
  // The ID is noted before the message is handled, so messages that reach this model during the
  // handling stand after the one that caused them.
  void MessageHandler(TAgentMessage& AMessage) override {
    Received << AMessage.ID;
    TModelAgent::MessageHandler(AMessage);
  }
  QList<qint32> Received;
};

// The static local registers the class once, on the first call, with TModelAgent as its parent;
// inline lets several test files include this header.
inline const TAgentClass* TNotingModel::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TNotingModel, TModelAgent>();
  return cls;
}

// Answers the question about a foreign template as told and keeps what it was shown.
class TScriptedTemplateConfirmation : public ITemplateConfirmation {
public:
  bool ConfirmForeignTemplate(const QString& ATemplateFile, const QString& AAuthorID,
                              const QString& AProgramText) override {
    Shown << ATemplateFile + QLatin1Char('|') + AAuthorID + QLatin1Char('|') + AProgramText;
    return Answer;
  }
  // A foreign template is refused unless the test sets this before the question comes.
  bool Answer{false};
  QStringList Shown;
};

// SetUp makes only the stores and the library folder. A test then adds its records with
// DefineModel and calls MakeModelManager, before which Model gives null.
class TModelFixture : public TLinkFixture {
protected:
  void SetUp() override {
    TLinkFixture::SetUp();
    TMemoryStore* classes = MakeStore(QStringLiteral("ModelClass"), 163, TMemoryStore::TKind::Local,
                                      {"ID", "DefCode", "Name_EN"});
    for (const auto& [id, name] :
         {std::pair{"1", "Basic"}, std::pair{"2", "ZAV"}, std::pair{"3", "NolVek"}})
      classes->AddRecord({id, name, name});
    Stores.LocalStores.insert(QStringLiteral("ModelClass"), classes);
    TMemoryStore* software = MakeStore(QStringLiteral("ModelingSoftware"), 164,
                                       TMemoryStore::TKind::Local, {"ID", "DefCode", "Name_EN"});
    software->AddRecord({"1", "EViews", "EViews"});
    software->AddRecord({"2", "Ox", "Ox"});
    Stores.LocalStores.insert(QStringLiteral("ModelingSoftware"), software);
    TMemoryStore* authorities =
        MakeStore(QStringLiteral("Authority"), 165, TMemoryStore::TKind::Local,
                  {"ID", "Code", "DefCode", "Name_EN"});
    authorities->AddRecord({"1", "Own", "Own", "Own Calculations"});
    Stores.LocalStores.insert(QStringLiteral("Authority"), authorities);
    // Left empty here. DefineModel fills the columns by position, so a change of this list has to
    // be made there too.
    Models = MakeUserStore(QStringLiteral("Model"), 166,
                           {"ID", "DefCode", "Name_EN", "ClassID", "FrequencyID", "AuthorityID",
                            "UserID", "Registry"});
    Library = HomePath() + QStringLiteral("/Library/Models");
    QDir().mkpath(Library);
  }
  void TearDown() override {
    // The confirmation is set on the class, not on one model, so it would outlast the test and
    // could point to an object that is gone.
    TModelAgent::SetTemplateConfirmation(nullptr);
    TLinkFixture::TearDown();
  }
  // A model record of user 5 (the test's user) unless told otherwise; ASettings are its slots.
  TRecord* DefineModel(const char* AID, const char* ACode, const char* AClassID,
                       const QStringList& ASettings = {}, const char* AUserID = "5") {
    // Frequency 3 and authority 1, the "Own" record from SetUp, are the same for each model. The
    // settings go into Registry, one per line.
    return Models->AddRecord({QLatin1String(AID), QLatin1String(ACode), QLatin1String(ACode),
                              QLatin1String(AClassID), QStringLiteral("3"), QStringLiteral("1"),
                              QLatin1String(AUserID), ASettings.join(QStringLiteral("\r\n"))});
  }
  // The library slot is set here because the folder lies in the test's home and its path is known
  // only at run time.
  TModelManager* MakeModelManager() {
    ModelManager = MakeManager<TModelManager>();
    ModelManager->Slots()->GetSlotByName(ModelManagerSlot::ModelLibrary)->SetValue(Library);
    return ModelManager;
  }
  TModelAgent* Model(const char* AID) const {
    return ModelManager ? ModelManager->GetModels()->GetModelByID(QLatin1String(AID)) : nullptr;
  }
  static QString Slot(const TAgent* AAgent, const QString& AName) {
    const TSlot* slot = AAgent ? AAgent->Slots()->GetSlotByName(AName) : nullptr;
    return slot ? slot->Value() : QStringLiteral("<none>");
  }
  // Unlike Slot, this needs an agent and a slot that exist.
  static void SetSlot(TAgent* AAgent, const QString& AName, const QString& AValue) {
    AAgent->Slots()->GetSlotByName(AName)->SetValue(AValue);
  }
  // The failed notices' "argument|text", oldest first.
  static QStringList Failures() {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itFailed)
        texts << info->Argument1() + QLatin1Char('|') + info->FreeText();
    return texts;
  }
  // A failed assertion leaves only this function, and the calling test goes on. An existing file
  // is overwritten.
  static void WriteTemplate(const QString& AFile, const QByteArray& AText) {
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(AFile).path());
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when the function ends, so the text can be read from disk as soon as the
    // call returns.
    file.write(AText);
  }

  TMemoryStore* Models{nullptr};
  // Null until MakeModelManager has run.
  TModelManager* ModelManager{nullptr};
  QString Library;
};
