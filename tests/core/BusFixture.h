// Message-bus fixture: named fake agents and windows, directory, progress window, delivery and
// defect log.
#pragma once

#include "BusFakes.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include <QMap>

#include <initializer_list>
#include <memory>

// Agents and windows are made on first mention and returned again under the same name. They are
// not entered in Directory, so a test that needs them found there adds them to its lists itself.
class TBusFixture : public TPemlaTest {
public:
  // Names starting with "Mac" are macro agents.
  TFakeAgent* Agent(const QString& AName) {
    // A name never used and a name whose agent was freed both give a null pointer here, so asking
    // for a freed agent makes a new one.
    if (FAgents.value(AName).isNull())
      FAgents.insert(AName, new TFakeAgent(AName, &Log, AName.startsWith(QStringLiteral("Mac"))));
    return FAgents.value(AName).data();
  }
  TFakeWindow* Window(const QString& AName) {
    if (FWindows.value(AName).isNull()) FWindows.insert(AName, new TFakeWindow(AName, &Log));
    return FWindows.value(AName).data();
  }
  // Looks without creating, unlike Agent(). The answer is also false for a name that was never
  // used.
  bool Alive(const QString& AName) const { return !FAgents.value(AName).isNull(); }
  // Frees an agent as the container would, without telling the message center.
  void Free(const QString& AName) { delete FAgents.value(AName).data(); }

  // Sends from an agent ("" = from outside any agent) to named agents.
  void Send(const QString& AFrom, qint32 AMessageID, std::initializer_list<const char*> ATo,
            const QString& AProgressText = QString()) {
    // Naming a sender that does not exist yet creates it, and the same goes for the addressees
    // below.
    TMessenger* messenger = AFrom.isEmpty() ? FOutside.get() : Agent(AFrom)->Messenger();
    // The messenger is reused from call to call, so it is cleared before new addressees are
    // entered.
    messenger->Clear();
    for (const char* name : ATo)
      messenger->Address(Agent(QLatin1String(name)), false);
    messenger->Compose(AMessageID);
    messenger->SetProgressText(AProgressText);
    messenger->Send();
  }
  // The user presses ESC on the progress window while time runs on.
  void PressEscape() {
    // The flag alone does nothing until the progress window processes messages. It is set before
    // the clock moves, so it is already waiting when time has run on.
    ProgressWindow.PendingBreak = true;
    Advance(1000);
  }
  // The clock counts in days and a day has 86400000 milliseconds, so 1000 adds one second, about
  // 0.0000116 days.
  void Advance(qint64 AMSecs) { FClock.Set(FClock.Now() + double(AMSecs) / 86400000.0); }
  // A local "Message" table in the registry, with records of ID, "DefCode" and "Name".
  void AddMessageRecord(const char* AID, const char* ADefCode, const char* AName) {
    // Only the first record builds the table and hooks the stores into the services. Tests that
    // never call this run without a message table.
    if (!FMessages) {
      FMessages = std::make_unique<TFakeRecordStore>(QStringLiteral("Message"), 17);
      FMessages->DefineFields({"ID", "DefCode", "Name"});
      FStores.LocalStores.insert(QStringLiteral("Message"), FMessages.get());
      Services().Stores = &FStores;
    }
    FMessages->AddRecord({AID, ADefCode, AName});
  }
  void DropMessageTable() {
    // The services let go of the stores before the table is freed. As FMessages is null again, a
    // later AddMessageRecord builds a fresh table.
    Services().Stores = nullptr;
    FMessages.reset();
  }
  // The center's counters run on between tests, so only the difference from the value taken in
  // SetUp belongs to this one.
  int DoneDelta() const { return MessageCenter().DonePackageCounter() - FDone0; }
  int TotalDelta() const { return MessageCenter().TotalPackageCounter() - FTotal0; }

  QStringList Log;
  TFakeDirectory Directory;
  TFakeProgressWindow ProgressWindow;

protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    FOutsideObject = std::make_unique<QObject>();
    FOutside = std::make_unique<TMessenger>(FOutsideObject.get());
    MessageCenter().SetDirectory(&Directory);
    MessageCenter().OnPackageCounterChanged = nullptr;
    InfoCenter().ClearInfos(nullptr, -1);
    // The handler captures this fixture, so TearDown has to remove it. Only defects are logged;
    // other kinds of info pass unnoticed.
    InfoCenter().OnAfterAddInfo = [this](TInfo* AInfo) {
      if (AInfo->InfoType() != itDefect) return;
      // The cast gives null for a sender that is no fake agent, a window for example, and the line
      // then shows "-". Agent "A" with message 5 and text "x" gives "defect A 5 x".
      const auto* agent = dynamic_cast<TFakeAgent*>(AInfo->Sender());
      QString line = QStringLiteral("defect ") + (agent ? agent->Name() : QStringLiteral("-")) +
                     QLatin1Char(' ') + QString::number(AInfo->MessageID()) + QLatin1Char(' ') +
                     AInfo->FreeText();
      if (AInfo->HasException()) line += QLatin1Char(' ') + AInfo->ExceptionText();
      Log << line;
    };
    Progress().SetGUI(&ProgressWindow);
    Progress().SetEnabled(true);
    Progress().SetBreakPosition(-1);
    // The baselines are taken last, so nothing done during the setup counts as part of the test.
    FDone0 = MessageCenter().DonePackageCounter();
    FTotal0 = MessageCenter().TotalPackageCounter();
  }
  void TearDown() override {
    // Progress is stopped while its window is still attached. The shared centers are then detached
    // from this fixture's members before agents and windows are deleted.
    Progress().Stop();
    Progress().SetEnabled(false);
    Progress().SetGUI(nullptr);
    MessageCenter().SetDirectory(nullptr);
    MessageCenter().OnPackageCounterChanged = nullptr;
    InfoCenter().OnAfterAddInfo = nullptr;
    InfoCenter().ClearInfos(nullptr, -1);
    // Deleting null does nothing, so agents already released through Free need no special care.
    for (const QPointer<TFakeAgent>& agent : FAgents)
      delete agent.data();
    for (const QPointer<TFakeWindow>& window : FWindows)
      delete window.data();
    // The messenger was made for FOutsideObject, so it goes before the object it refers to.
    FOutside.reset();
    FOutsideObject.reset();
    DropMessageTable();
    TPemlaTest::TearDown();
  }

private:
  QMap<QString, QPointer<TFakeAgent>> FAgents;
  QMap<QString, QPointer<TFakeWindow>> FWindows;
  std::unique_ptr<QObject> FOutsideObject;
  std::unique_ptr<TMessenger> FOutside;
  TFakeStoreDirectory FStores;
  std::unique_ptr<TFakeRecordStore> FMessages;
  int FDone0{0};
  int FTotal0{0};
};
