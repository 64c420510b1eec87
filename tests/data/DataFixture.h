// A world for the resource library: code tables and definition stores, the system agent with its
// folders in a temporary home, the time agent, a project whose editions the tests choose, data
// items that move their series through the resource agents, and a resource block.
#pragma once

#include "FakeManagers.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "storage/vqn_SystemAgent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <memory>

// A project's choice of one resource's edition.
class TTestEdition : public IResourceEdition {
public:
  // File and VersionBlock are plain fields, so a test can switch the edition at any point and the
  // next call sees the change.
  QString FullFileName() const override { return File; }
  TVersionBlock* Version() const override { return VersionBlock; }
  QString File;
  TVersionBlock* VersionBlock{nullptr};
};

// A loaded project with the plain settings and no time spans.
class TPlainProject : public IProjectAgent {
public:
  int GetProjectIndex() const override { return 0; }
  int GetBaseYear() const override { return 2000; }
  int GetCSAMethod() const override { return 1; }
  int GetPAMethod() const override { return 1; }
  // Null stands for no span, so code under test has to cope with a project that sets no limits in
  // time.
  const TTimeSpan* GetTotalSpan() const override { return nullptr; }
  const TTimeSpan* GetExAnteSpan() const override { return nullptr; }
  bool GetLoaded() const override { return true; }
};

// The active project: only its editions count here.
class TTestProject : public TPlainProject, public IResourceEditions {
public:
  // A resource without an entry gives null, meaning the project has chosen no edition of it.
  IResourceEdition* ResourceEditionByID(const QString& AResourceID) const override {
    return Editions.value(AResourceID);
  }
  QHash<QString, TTestEdition*> Editions;
};

// Offers exactly one project at index 0, and null for other indexes. The project is pointed to,
// not owned, and has to be set before use.
class TTestProjects : public IProjectManager {
public:
  int ActiveProjectIndex() const override { return 0; }
  int ProjectCount() const override { return 1; }
  IProjectAgent* ProjectAgent(int AIndex) const override { return AIndex == 0 ? Project : nullptr; }
  IProjectAgent* ActiveProjectAgent() const override { return Project; }
  TTestProject* Project{nullptr};
};

// Where a series lies: found by its code on the sheet, or at a fixed cell.
class TTestBlock : public IResourceBlock {
public:
  QString SeriesCode() const override { return Code; }
  QString SheetName() const override { return Sheet; }
  int Row() const override { return BlockRow; }
  int Col() const override { return BlockCol; }
  int Frequency() const override { return BlockFrequency; }
  double ScalingFactor() const override { return Scaling; }
  IResourceEdition* Edition() const override { return EditionOf; }
  // Finds the series before it is moved. False means the code is not on the sheet, and the
  // position then stays as it was.
  bool LocateResourceSeries(const TWorksheet* ASheet) override {
    // Without a code the block stands for a fixed cell, and the preset row and column hold.
    if (Code.isEmpty()) return true;
    int col = 0;
    int row = 0;
    if (!TResourceAgent::FindSeriesCode(ASheet, Code, col, row)) return false;
    // Orientation 1 means that series lie in rows. A code found at row 4, column 2 then sets
    // BlockRow to 5 and leaves BlockCol alone; otherwise BlockCol becomes 2 and BlockRow stays. A
    // missing edition or version is treated like columns.
    const TVersionBlock* version = EditionOf ? EditionOf->Version() : nullptr;
    if (version && version->Orientation() == 1)
      BlockRow = row + 1;
    else
      BlockCol = col;
    return true;
  }

  QString Code;
  QString Sheet;
  int BlockRow{1};
  int BlockCol{0};
  int BlockFrequency{FrequencyQuarter};
  double Scaling{1};
  IResourceEdition* EditionOf{nullptr};
};

// A data item: on the read and write messages of the resource manager it moves its series of the
// named resource through the resource agent, as the data items do.
class TTestDataItem : public TAgent, public IDataItemAgent {
  // Declares StaticAgentClass, which is defined below the class.
  PEMLA_AGENT_CLASS
public:
  explicit TTestDataItem(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  QString GetItemID() const override { return ID(); }
  QString GetItemCode() const override { return Name(); }

  // Ties a series to its place in one resource. Block and Series are only pointed to, so the test
  // has to keep them alive while messages are delivered.
  struct TLink {
    QString ResourceID;
    TTestBlock* Block{nullptr};
    TSeries* Series{nullptr};
  };
  QList<TLink> Links;
  // Handed on as it is to each read and write; null unless a test sets it.
  const TTimeSpan* Span{nullptr};
  // "number|Text1|progress text" of each message received.
  QStringList Log;
  QStringList Errors;

  // Logs each message before acting on it, so messages that move no data show up too and their
  // order can be checked.
  void MessageHandler(TAgentMessage& AMessage) override {
    const TMessagePackage* package = MessageCenter().ActivePackage();
    Log << QString::number(AMessage.ID) + QLatin1Char('|') + AMessage.Text1 + QLatin1Char('|') +
               (package ? package->ProgressText : QString());
    // Import reads from the resource into the series and the write message goes the other way;
    // other messages are just logged and passed on.
    const bool read = AMessage.ID == msgImportResourceData;
    if (read || AMessage.ID == msgWriteResourcePackage)
      for (const TLink& link : std::as_const(Links)) {
        // Text1 carries the ID of the resource, so one item can hold links to several resources
        // and move only those concerned.
        if (link.ResourceID != AMessage.Text1) continue;
        // The result is used without a check, so a linked ID has to belong to a defined resource.
        TResourceAgent* resource =
            TResourceManager::Instance()->GetResourceAgentByID(link.ResourceID);
        const QString error = read ? resource->ReadSeries(link.Series, link.Block, Span)
                                   : resource->WriteSeries(link.Series, link.Block, Span);
        // Errors are collected instead of asserted, which lets a test expect a failure and compare
        // its text.
        if (!error.isEmpty()) Errors << error;
      }
    TAgent::MessageHandler(AMessage);
  }
};

inline const TAgentClass* TTestDataItem::StaticAgentClass() {
  // A static local registers the class on the first call only; later calls return the same
  // pointer.
  static const TAgentClass* cls = RegisterAgentClass<TTestDataItem, TAgent>();
  return cls;
}

class TResourceFixture : public TManagerFixture {
protected:
  // The base comes first because it provides the container and stores used here. Code tables are
  // filled before any resource is made, and the project is published last.
  void SetUp() override {
    TManagerFixture::SetUp();
    // Made before the system agent and released after the container, so the agents live entirely
    // within the sandbox.
    FSandbox = std::make_unique<TDesktopSandbox>();
    SystemAgent = TSystemAgent::Create(Container.get());
    // The number is the table's ID. Each row gives ID, DefCode, Name_EN and Code in that order.
    AddCodeTable("Frequency", 12,
                 {{"0", "Y", "Year", "Y"},
                  {"1", "H", "Half-year", "H"},
                  {"2", "Q", "Quarter", "Q"},
                  {"3", "M", "Month", "M"}});
    AddCodeTable(
        "DataFileType", 68,
        {{"1", "CSV", "Text", ""}, {"2", "XLS", "Excel 97", ""}, {"3", "XLSX", "Excel 2007", ""}});
    AddCodeTable("Orientation", 20, {{"0", "COL", "Columns", ""}, {"1", "ROW", "Rows", ""}});
    // The code of authority 2 would lead up a folder if it were used in a path unchanged, which
    // lets tests check how folder names are formed.
    Authorities = AddCodeTable("Authority", 39,
                               {{"1", "BBK", "Bundesbank", ""}, {"2", "../up", "Elsewhere", ""}});
    AddCodeTable(
        "TimeSpan", 30,
        {{"0", "TOT", "Total", ""}, {"1", "EXP", "Ex Post", ""}, {"2", "EXA", "Ex Ante", ""}});
    AddCodeTable("CSAType", 7,
                 {{"0", "UA", "Unadjusted", ""}, {"1", "SA", "Seasonally adjusted", ""}});
    AddCodeTable(
        "SeriesType", 26,
        {{"1", "NOM", "Nominal", ""}, {"2", "VOL", "Volume", ""}, {"3", "PRC", "Price", ""}});
    AddCodeTable("DisplayType", 9, {{"0", "ABS", "Absolute", ""}, {"1", "IDX", "Index", ""}});
    Time = ::MakeAgent<TTimeAgent>({.Owner = Container.get(), .IntraClassIndex = 0});
    // Starts without records; DefineResource adds them.
    ResourceStore =
        MakeUserStore(QStringLiteral("Resource"), 49,
                      {"ID", "DefCode", "Name_EN", "AuthorityID", "FrequencyID", "Registry"});
    // Entered among the local stores under its name, though made as a user store, so that a lookup
    // there finds it.
    Stores.LocalStores.insert(QStringLiteral("Resource"), ResourceStore);
    Projects.Project = &Project;
    // The service points to members of this fixture, and through Projects to Project, whose
    // editions the tests fill.
    Services().ProjectManager = &Projects;
  }
  void TearDown() override {
    // The container goes first, so that its agents are gone before the editions they may refer to
    // are deleted.
    Container.reset();
    for (TTestEdition* edition : std::as_const(Project.Editions))
      delete edition;
    FSandbox.reset();
    TManagerFixture::TearDown();
  }

  // A local code table with ID, DefCode, Name_EN and Code.
  TMemoryStore* AddCodeTable(const char* AName, qint32 AID,
                             std::initializer_list<std::initializer_list<const char*>> ARows) {
    // AID identifies the store, not a record; the records' own IDs are the first value of each
    // row.
    TMemoryStore* store = MakeStore(QLatin1String(AName), AID, TMemoryStore::TKind::Local,
                                    {"ID", "DefCode", "Name_EN", "Code"});
    for (const auto& row : ARows)
      store->AddRecord(row);
    Stores.LocalStores.insert(QLatin1String(AName), store);
    return store;
  }
  // A definition record of the "Resource" table.
  void DefineResource(const char* AID, const char* ACode, const char* AAuthorityID, int AFrequency,
                      const QString& ARegistry = QString()) {
    // The values follow the field order given in SetUp. The code fills both DefCode and Name_EN,
    // so a resource's name equals its code.
    ResourceStore->AddRecord(QStringList{QLatin1String(AID), QLatin1String(ACode),
                                         QLatin1String(ACode), QLatin1String(AAuthorityID),
                                         QString::number(AFrequency), ARegistry});
  }
  // Has to be called before Resource, which goes through Manager and finds null there until then.
  TResourceManager* MakeResourceManager() {
    Manager = MakeManager<TResourceManager>();
    return Manager;
  }
  TResourceAgent* Resource(const QString& AID) const { return Manager->GetResourceAgentByID(AID); }
  // The slot of a version (counted from 0).
  static TSlot* VersionSlot(TResourceAgent* AResource, const QString& ANameBase, int AVersion = 0) {
    return AResource->Version(AVersion)->GetSlotByName(ANameBase);
  }
  // The project works with this file of the resource.
  TTestEdition* UseEdition(TResourceAgent* AResource, const QString& AFile) {
    // A reference into the hash, so a new edition is stored there at once. A second call for the
    // same resource changes the existing object, and pointers handed out earlier see the new file.
    TTestEdition*& edition = Project.Editions[AResource->ID()];
    if (!edition) edition = new TTestEdition;
    edition->File = AFile;
    // Set to the first version on each call; a test that wants another must assign it afterwards.
    edition->VersionBlock = AResource->Version(0);
    return edition;
  }
  static void WriteText(const QString& AFile, const QByteArray& AText) {
    // Creates missing folders on the way, so tests can write straight into a resource's folder.
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    QFile file(AFile);
    // A failure here ends this helper only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
  }
  static QByteArray ReadBytes(const QString& AFile) {
    QFile file(AFile);
    // An unreadable file gives the same empty bytes as an empty one, so a test that cares must
    // check that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  std::unique_ptr<TDesktopSandbox> FSandbox;
  TSystemAgent* SystemAgent{nullptr};
  TTimeAgent* Time{nullptr};
  TMemoryStore* ResourceStore{nullptr};
  TMemoryStore* Authorities{nullptr};
  TResourceManager* Manager{nullptr};
  TTestProject Project;
  TTestProjects Projects;
};
