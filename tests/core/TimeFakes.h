// Code-table stores, a main window, projects and a project manager for the time agent and time-data
// tests.
#pragma once

#include "AgentFakes.h"

#include "core/files/vqn_ProjectFile.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeData.h"
#include "core/system/all_Multimedia.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Variables.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

// A main window that only logs what it is sent.
class TFakeMainWindow : public QObject, public IMessageWindow {
public:
  TFakeMainWindow() : FMessenger(std::make_unique<TGUIFormMessenger>(this)) {}
  // Only the number is kept, so a test can check which messages arrived and in what order, but not
  // their contents.
  void MessageHandler(TAgentMessage& AMessage) override { Received << AMessage.ID; }
  QString WindowIdentity() const override { return QStringLiteral("GUI: main"); }
  TMessenger* Messenger() const override { return FMessenger.get(); }

  QList<qint32> Received;

private:
  std::unique_ptr<TGUIFormMessenger> FMessenger;
};

// A project agent with the two slots the time agent reads and its own data range.
class TFakeProjectAgent : public TProbeAgent, public IProjectAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TFakeProjectAgent(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {}

  int GetProjectIndex() const override { return ProjectIndex; }
  int GetBaseYear() const override { return BaseYear; }
  int GetCSAMethod() const override { return CSAMethod; }
  int GetPAMethod() const override { return PAMethod; }
  // Null until SetRange has been called, and the same holds for the ex ante span.
  const TTimeSpan* GetTotalSpan() const override { return FTotalSpan.get(); }
  const TTimeSpan* GetExAnteSpan() const override { return FExAnteSpan.get(); }
  bool GetLoaded() const override { return Loaded; }
  TProjectFile* GetDataFile() const override { return DataFile.get(); }

  // The project's data range on the live time axis.
  void SetRange(TDateTime ABegDate, TDateTime AEndDate, TDateTime AForecastDate) {
    // The spans are built on the axis the services hold at this moment, so it must be in place
    // before the call. A second call replaces both spans, and pointers fetched earlier are then no
    // longer valid.
    FTotalSpan = std::make_unique<TTimeSpan>(nullptr, 10, Services().TimeAxis);
    FTotalSpan->SetSpan(ABegDate, AEndDate);
    FExAnteSpan = std::make_unique<TTimeSpan>(nullptr, 11, Services().TimeAxis);
    // The ex ante part begins at the forecast date and shares the end. A range from 2015 to 2025
    // with a forecast date in 2020 gives an ex ante span from 2020 to 2025.
    FExAnteSpan->SetSpan(AForecastDate, AEndDate);
    DataFile->SetBegDate(ABegDate);
  }

  int ProjectIndex{0};
  int BaseYear{2000};
  int CSAMethod{1};
  int PAMethod{2};
  bool Loaded{true};
  // Made without an owner object and present from the start, so SetRange can write the begin date
  // into it without a check.
  std::unique_ptr<TProjectFile> DataFile{std::make_unique<TProjectFile>(nullptr)};

protected:
  void CreateSlots() override {
    // The base class creates its slots first, and the two slots of this class are then added to
    // the same FSlots.
    TProbeAgent::CreateSlots();
    // The record list is read when the slots are created, so FrequencyRecords has to be set before
    // the first project is made. The fixture's SetUp sees to that.
    FSlots->AddSlotSelectListID(QStringLiteral("Frequency"), QString(), FrequencyRecords,
                                FrequencyQuarter, true);
    // SetRange does not touch this slot. A test that needs the slot and the ex ante span to agree
    // has to set both.
    FSlots->AddSlotDate(QStringLiteral("Forecast Date"), QString(), EncodeDate(2020, 1, 1), true);
  }

public:
  // Static because the slots are created without a chance to hand the list to a single agent. It
  // is not owned and points into the fixture's "Frequency" table.
  static inline TRecordList* FrequencyRecords = nullptr;

private:
  std::unique_ptr<TTimeSpan> FTotalSpan;
  std::unique_ptr<TTimeSpan> FExAnteSpan;
};

// The local static registers the class once, on the first call. The function is inline because it
// is defined in a header that several test sources may include.
inline const TAgentClass* TFakeProjectAgent::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TFakeProjectAgent, TProbeAgent>();
  return cls;
}

// The project manager: its projects in index order and the active index.
class TFakeProjectManager : public TProbeAgent, public IProjectManager {
  PEMLA_AGENT_CLASS
public:
  explicit TFakeProjectManager(const TAgentCreateArgs& AArgs) : TProbeAgent(AArgs) {}

  int ActiveProjectIndex() const override { return ActiveIndex; }
  int ProjectCount() const override { return int(Projects.size()); }
  IProjectAgent* ProjectAgent(int AIndex) const override {
    // An index outside the list gives null. ActiveProjectAgent relies on this: with ActiveIndex at
    // -1 there is no active project.
    return AIndex >= 0 && AIndex < Projects.size() ? Projects.at(AIndex) : nullptr;
  }
  IProjectAgent* ActiveProjectAgent() const override { return ProjectAgent(ActiveIndex); }

  // Plain pointers that this class never deletes. The position in the list must match the
  // ProjectIndex of the project.
  QList<TFakeProjectAgent*> Projects;
  int ActiveIndex{-1};
};

inline const TAgentClass* TFakeProjectManager::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TFakeProjectManager, TProbeAgent>();
  return cls;
}

// The code tables the time agent and the time data read, a main window and a container that
// knows it, and the sound switched off.
class TTimeFixture : public TAgentFixture {
protected:
  void SetUp() override {
    TAgentFixture::SetUp();
    // The switch is global, so TearDown turns it on again for the tests that follow.
    WaveOutput().Enabled = false;
    // The container is given the main window and then becomes the directory the message center
    // asks for its receivers.
    Container = std::make_unique<TAgentContainer>(&MainWindow);
    MessageCenter().SetDirectory(Container.get());
    AddTable(
        "Frequency",
        {{"0", "Year", "Y"}, {"1", "Half-year", "H"}, {"2", "Quarter", "Q"}, {"3", "Month", "M"}});
    AddTable("TimeSpan", {{"0", "Total", "TOT"}, {"1", "Ex Post", "EXP"}, {"2", "Ex Ante", "EXA"}});
    // The "Frequency" table must exist by now, as its records are fetched from the stores by name.
    TFakeProjectAgent::FrequencyRecords =
        Stores.LocalStores.value(QStringLiteral("Frequency"))->Records();
  }
  void TearDown() override {
    // The container goes before the record list is cleared and before the base class tears down,
    // so the tables are still there while it is destroyed.
    Container.reset();
    TFakeProjectAgent::FrequencyRecords = nullptr;
    WaveOutput().Enabled = true;
    TAgentFixture::TearDown();
  }

  struct TRow {
    const char* ID;
    const char* Name;
    const char* Code;
    // Rows may leave the factor out: {"0", "Year", "Y"} is stored with the factor "0".
    const char* Factor{"0"};
  };
  TFakeRecordStore* AddTable(const char* ATable, std::initializer_list<TRow> ARows) {
    auto store = std::make_unique<TFakeRecordStore>(QLatin1String(ATable), 0);
    store->DefineFields({"ID", "Name", "Code", "Factor"});
    for (const TRow& row : ARows)
      store->AddRecord({row.ID, row.Name, row.Code, row.Factor});
    // The stores get a plain pointer, while FTables keeps the ownership. Moving the unique_ptr
    // does not move the table, so this pointer and the returned one stay valid when the vector
    // grows.
    Stores.LocalStores.insert(QLatin1String(ATable), store.get());
    FTables.push_back(std::move(store));
    return FTables.back().get();
  }
  TTimeAgent* MakeTimeAgent() { return Make<TTimeAgent>({.IntraClassIndex = 0}); }
  TFakeProjectManager* MakeProjectManager() {
    auto* manager = Make<TFakeProjectManager>({.IntraClassName = QStringLiteral("Projects")});
    // From here on code that asks the services for the project manager gets this one.
    Services().ProjectManager = manager;
    return manager;
  }
  TFakeProjectAgent* AddProject(TFakeProjectManager* AManager, const QString& AName) {
    auto* project = Make<TFakeProjectAgent>({.IntraClassName = AName});
    // Taken before the project is appended, so the first project gets 0 and the second 1, which is
    // also their position in the list.
    project->ProjectIndex = int(AManager->Projects.size());
    AManager->Projects << project;
    // Only the first project becomes active by itself. Later ones leave the active index as the
    // test has set it.
    if (AManager->ActiveIndex < 0) AManager->ActiveIndex = 0;
    return project;
  }
  // Sends a slot value as a task of the agent, so its queued messages go out when it ends.
  void SetSlot(TAgent* AAgent, const QString& ASlotName, const QString& AValue) {
    Send(AAgent, msgSetSlotValue, 0, ASlotName, AValue);
  }
  static QString DateText(TDateTime ADate) { return ALTFormatText().DateToText(ADate); }

  TFakeMainWindow MainWindow;

private:
  std::vector<std::unique_ptr<TFakeRecordStore>> FTables;
};
