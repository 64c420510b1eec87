/*
 * Exercises the exchange of definition records between local stores and their remote counterparts,
 * as a manager drives it through its slots and messages. The fixture sets up a widget table that
 * refers to three other tables, and each test adds the remote stores it needs. Selections in the
 * download and upload slots decide which records travel, and msgExchangeDownload or
 * msgExchangeUpload then passes them to the stores. Remote stores are normally made before the
 * manager, because selections of an existing manager are bound to new stores only by
 * msgRemoteConnectionNotify.
 */
#include "FakeManagers.h"

#include <gtest/gtest.h>

namespace {

// Holds the four local tables. A remote side is left out on purpose, so that a test decides which
// tables have one.
class ManagerExchangeTest : public TManagerFixture {
protected:
  void SetUp() override {
    TManagerFixture::SetUp();
    System.Online = true;
    // AreaID refers to Area, and Sector1ID and Sector2ID both refer to Sector. Area in turn has a
    // RegionID, so Region is reached only through Area.
    FWidgets = MakeUserStore(QStringLiteral("Widget"), 201,
                             {"ID", "Name_EN", "AreaID", "Sector1ID", "Sector2ID", "Registry",
                              "PermRead", "PermWrite", "Modified"});
    FAreas = MakeUserStore(QStringLiteral("Area"), 37,
                           {"ID", "Name_EN", "RegionID", "PermRead", "PermWrite"});
    FSectors =
        MakeUserStore(QStringLiteral("Sector"), 51, {"ID", "Name_EN", "PermRead", "PermWrite"});
    FRegions =
        MakeUserStore(QStringLiteral("Region"), 99, {"ID", "Name_EN", "PermRead", "PermWrite"});
  }
  // Takes the store as an argument, so that the same helper fills a local table and its remote
  // twin. The three reference fields and the registry stay empty.
  static TRecord* AddWidget(TMemoryStore* AStore, const char* AID, const char* AName,
                            const char* APermRead = ",", const char* APermWrite = ",",
                            const char* AModified = "2024-01-02 03-04-05") {
    return AStore->AddRecord({AID, AName, "", "", "", "", APermRead, APermWrite, AModified});
  }
  // Builds the selections from the stores known at this moment, so tables and remote twins belong
  // before this call.
  TWidgetManager* Manager() {
    auto* manager = MakeManager<TWidgetManager>();
    manager->Finalize();
    Send(manager, msgConsolidateDefinitions);
    return manager;
  }
  static QString SlotValue(const TAgent* AAgent, const QString& AName) {
    const TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    return slot ? slot->Value() : QStringLiteral("<none>");
  }

  TMemoryStore* FWidgets{nullptr};
  TMemoryStore* FAreas{nullptr};
  TMemoryStore* FSectors{nullptr};
  TMemoryStore* FRegions{nullptr};
};

// Sector appears once although two fields refer to it, and Region comes last because it is found
// through Area: first the definition table, then its own references, then theirs.
TEST_F(ManagerExchangeTest, ExchangeTablesAreTheDefinitionTableAndTheTablesItReferences) {
  TWidgetManager* manager = Manager();
  EXPECT_EQ(manager->ExchangeTableNames(), (QStringList{"Widget", "Area", "Sector", "Region"}));
  QStringList numbers;
  for (qsizetype i = 0; i < manager->ExchangeTableRecords()->Count(); ++i)
    numbers << manager->ExchangeTableRecords()->Records(i)->ID();
  EXPECT_EQ(numbers, (QStringList{"201", "37", "51", "99"}));
  EXPECT_TRUE(manager->CanExchange());

  // Per table one download and one upload selection, named by the table's number.
  QStringList names;
  const TSlotList* slotList = manager->Slots();
  const qsizetype header = slotList->IndexOfName(QStringLiteral("Header Exchange Select"));
  // An ASSERT, since a missing header would give -1 and the loop would read unrelated slots from
  // the start of the list.
  ASSERT_GE(header, 0);
  // Four tables with two directions make the 8 slots that follow the header, all downloads first.
  for (qsizetype i = header + 1; i <= header + 8; ++i)
    names << slotList->GetSlot(int(i))->Name();
  EXPECT_EQ(names, (QStringList{"Download Records201", "Download Records37", "Download Records51",
                                "Download Records99", "Upload Records201", "Upload Records37",
                                "Upload Records51", "Upload Records99"}));
  const TSlot* download = manager->Slot(QStringLiteral("Download Records201"));
  EXPECT_EQ(download->IDNameBase(), QStringLiteral("Download Records"));
  EXPECT_EQ(download->NameID(), QStringLiteral("201"));
  EXPECT_EQ(download->Caption(), QStringLiteral("Widget-Set"));
  EXPECT_FALSE(download->Savable());

  TSlot* categories = manager->Slot(QStringLiteral("Exchange Categories"));
  EXPECT_EQ(categories->Value(), QStringLiteral("201,37,51,99"));
  EXPECT_EQ(categories->Caption(), QStringLiteral("Categories"));
  EXPECT_TRUE(categories->Savable());
  EXPECT_TRUE(categories->Enabled());
  // Unchecking one table closes both of its directions and leaves the other tables as they were.
  categories->SetVIDChecked(QStringLiteral("37"), false);
  EXPECT_FALSE(manager->Slot(QStringLiteral("Download Records37"))->Enabled());
  EXPECT_FALSE(manager->Slot(QStringLiteral("Upload Records37"))->Enabled());
  EXPECT_TRUE(manager->Slot(QStringLiteral("Upload Records201"))->Enabled());
}

// With a single table there is nothing to choose, so the slot exists but is disabled. Without any
// definition table the slot is absent altogether.
TEST_F(ManagerExchangeTest, OneExchangeTableLeavesTheCategoriesDisabledAndUnsaved) {
  MakeUserStore(QStringLiteral("Plain"), 202, {"ID", "Name_EN", "Registry"});
  TWidgetManager::Next.DefTable = QStringLiteral("Plain");
  TWidgetManager* manager = Manager();
  EXPECT_EQ(manager->ExchangeTableNames(), QStringList{QStringLiteral("Plain")});
  const TSlot* categories = manager->Slot(QStringLiteral("Exchange Categories"));
  ASSERT_NE(categories, nullptr);
  EXPECT_FALSE(categories->Enabled());
  EXPECT_FALSE(categories->Savable());

  TWidgetManager::Next.DefTable.clear();
  auto* without = MakeManager<TWidgetManager>();
  EXPECT_FALSE(without->CanExchange());
  EXPECT_EQ(without->Slot(QStringLiteral("Exchange Categories")), nullptr);
}

// Own record 5-1 may be uploaded, 7-2 too because its writing permission names U5, but 7-1 grants
// writing to nobody. Downloading asks for no writing permission, so all three remote records
// qualify.
TEST_F(ManagerExchangeTest, SelectionsHoldOnlyRecordsTheFiltersAndTheWritingPermissionAllow) {
  AddWidget(FWidgets, "5-1", "Own");
  AddWidget(FWidgets, "7-1", "Locked", ",", ",");
  AddWidget(FWidgets, "7-2", "Shared", ",", ",U5,");
  TMemoryStore* remote = MakeRemoteTwin(FWidgets);
  AddWidget(remote, "7-1", "Locked", ",D2,");
  AddWidget(remote, "7-3", "Elsewhere", ",D3,");
  AddWidget(remote, "7-4", "Nowhere", ",");
  TWidgetManager* manager = Manager();
  TSlot* upload = manager->Slot(QStringLiteral("Upload Records201"));
  TSlot* download = manager->Slot(QStringLiteral("Download Records201"));

  // Full selection checks every valid record of every selection at once.
  manager->Slot(QStringLiteral("Exchange Full Selection"))->SetVBoolean(true);
  EXPECT_EQ(upload->Value(), QStringLiteral("5-1,7-2"));
  EXPECT_EQ(download->Value(), QStringLiteral("7-1,7-3,7-4"));

  // A division filter lets through only what is published to a checked division; emptied, all.
  TSlot* published = manager->Slot(QStringLiteral("Exchange Select Readable By Domain"));
  // Only 7-1 lists D2 among its readers. 7-3 lists D3, and 7-4 lists none.
  published->SetValue(QStringLiteral("2"));
  EXPECT_EQ(download->Value(), QStringLiteral("7-1"));
  published->SetValue(QString());
  EXPECT_EQ(download->Value(), QStringLiteral("7-1,7-3,7-4"));

  // Without full selection a filter only drops what is no longer valid.
  manager->Slot(QStringLiteral("Exchange Full Selection"))->SetVBoolean(false);
  // Chosen by hand and readable by D3 only. The filter for division 2 drops it and does not add
  // 7-1 in its place, which full selection would have done.
  download->SetValue(QStringLiteral("7-3"));
  published->SetValue(QStringLiteral("2"));
  EXPECT_EQ(download->Value(), QString());
}

// Record 5-1 exists on both sides with a later date on the remote one, and 7-1 is remote only. One
// agent is therefore rebuilt under its new name and one is made anew.
TEST_F(ManagerExchangeTest, DownloadCompilesNewAgentsAndRebuildsChangedOnes) {
  AddWidget(FWidgets, "5-1", "Alpha");
  TMemoryStore* remote = MakeRemoteTwin(FWidgets);
  AddWidget(remote, "5-1", "Alpha New", ",", ",", "2024-02-02 03-04-05");
  AddWidget(remote, "7-1", "Beta");
  TWidgetManager* manager = Manager();
  ASSERT_EQ(Names(manager->Agents()), QStringList{QStringLiteral("Alpha")});

  manager->Slot(QStringLiteral("Download Records201"))->SetValue(QStringLiteral("5-1,7-1"));
  manager->Slot(QStringLiteral("Exchange Modified Only"))->SetVBoolean(true);
  Send(manager, msgExchangeDownload);
  // The manager hands selection and options over by setting slots of the same name on the local
  // store, so the store is where they are checked.
  EXPECT_EQ(SlotValue(FWidgets, QStringLiteral("Download Records")), QStringLiteral("5-1,7-1"));
  EXPECT_EQ(SlotValue(FWidgets, QStringLiteral("Exchange Modified Only")), QStringLiteral("1"));
  EXPECT_EQ(SlotValue(FWidgets, QStringLiteral("Exchange Refresh Only")), QStringLiteral("0"));
  EXPECT_EQ(Names(manager->Agents()), (QStringList{"Alpha New", "Beta"}));
  EXPECT_EQ(manager->Slot(QStringLiteral("Agent Count"))->VInteger(), 2);

  // Offline nothing is downloaded.
  System.Online = false;
  AddWidget(remote, "7-2", "Gamma");
  manager->Slot(QStringLiteral("Download Records201"))->SetValue(QStringLiteral("7-2"));
  Send(manager, msgExchangeDownload);
  EXPECT_EQ(manager->Agents()->Count(), 2);
}

// Writing permission is tested twice, when the selection is made and again when the upload starts.
// The second test catches a permission that changed in between.
TEST_F(ManagerExchangeTest, UploadPassesSelectionAndPermissionsAndChecksWritingAgain) {
  AddWidget(FWidgets, "5-1", "Own");
  TRecord* shared = AddWidget(FWidgets, "7-2", "Shared", ",", ",U5,");
  TMemoryStore* remote = MakeRemoteTwin(FWidgets);
  TWidgetManager* manager = Manager();

  manager->Slot(QStringLiteral("Upload Records201"))->SetValue(QStringLiteral("5-1,7-2"));
  manager->Slot(QStringLiteral("Modify Reading Permission"))->SetVBoolean(true);
  manager->Slot(QStringLiteral("Reading Permission User"))->SetValue(QStringLiteral("9"));
  manager->Slot(QStringLiteral("Reading Permission Domain"))->SetValue(QStringLiteral("2"));
  // The owner takes the writing permission back after the selection was made.
  shared->SetPermWrite(QStringLiteral(","));
  Send(manager, msgExchangeUpload);

  // The ID text has a comma before each entry, unlike the value of a selection slot.
  EXPECT_EQ(remote->Records()->DelimitedIDText(), QStringLiteral(",5-1"));
  // The chosen user 9 and division 2 become ",U9,D2," and replace the empty reading permission on
  // the remote record.
  EXPECT_EQ(remote->Records()->GetByID(QStringLiteral("5-1"))->PermRead(),
            QStringLiteral(",U9,D2,"));
  EXPECT_EQ(SlotValue(FWidgets, QStringLiteral("Upload Records")), QStringLiteral("5-1"));
  EXPECT_EQ(SlotValue(FWidgets, QStringLiteral("Modify Reading Permission")), QStringLiteral("1"));
  EXPECT_EQ(SlotValue(FWidgets, QStringLiteral("Reading Permission User")), QStringLiteral("9"));
  EXPECT_TRUE(InfoTexts().contains(QStringLiteral("Shared|No permission to upload record.")));

  // Not logged in: no upload.
  User.LoggedIn = false;
  shared->SetPermWrite(QStringLiteral(",U5,"));
  manager->Slot(QStringLiteral("Upload Records201"))->SetValue(QStringLiteral("7-2"));
  Send(manager, msgExchangeUpload);
  EXPECT_EQ(remote->Records()->Count(), 1);
}

// Tables are handled from the last to the first, referenced ones before those that refer to them.
// Region is done, Sector has no remote store and is passed over, Area stops the run, and Widget is
// not reached.
TEST_F(ManagerExchangeTest, ATableWithoutLocalStoreStopsTheTransferThere) {
  TMemoryStore* widgets = MakeRemoteTwin(FWidgets);
  AddWidget(widgets, "7-1", "Beta");
  // The area's remote store has no local store; the sector has no remote store at all.
  TMemoryStore* areas = MakeStore(QStringLiteral("Area"), 37, TMemoryStore::TKind::Remote, {});
  areas->DefineFields(FAreas->FieldNames());
  Stores.RemoteStores.insert(QStringLiteral("Area"), areas);
  TMemoryStore* regions = MakeRemoteTwin(FRegions);
  regions->AddRecord({"r1", "North", ",", ","});
  TWidgetManager* manager = Manager();

  manager->Slot(QStringLiteral("Download Records201"))->SetValue(QStringLiteral("7-1"));
  manager->Slot(QStringLiteral("Download Records99"))->SetValue(QStringLiteral("r1"));
  Send(manager, msgExchangeDownload);
  // The record that arrived before the stop stays: the transfer is not rolled back.
  EXPECT_EQ(FRegions->Records()->DelimitedIDText(), QStringLiteral(",r1"));
  EXPECT_EQ(FWidgets->Records()->Count(), 0);
  EXPECT_EQ(manager->Agents()->Count(), 0);
  // The stop is reported as a failure naming the table, for the download and the upload alike.
  const QString notice =
      QStringLiteral("Area|No local store for this table: the exchange stops here.");
  EXPECT_EQ(InfoTexts().count(notice), 1) << InfoTexts().join(QLatin1Char('\n')).toStdString();
  Send(manager, msgExchangeUpload);
  EXPECT_EQ(InfoTexts().count(notice), 2);
}

// Runs the selection commands from a table of cases. Each case gives the command, an optional
// division, the selection expected in the slot and the IDs expected in the local store afterwards.
TEST_F(ManagerExchangeTest, SelectionCommandsChooseTheRecordsAndDownload) {
  struct TCase {
    const char* Label;
    qint32 Command;
    const char* Division;
    bool Online;
    const char* Selection;
    const char* Downloaded;
  };
  const TCase cases[] = {
      {"offline", msgSelectFullDownload, "", false, "", ""},
      {"full", msgSelectFullDownload, "", true, "7-1,7-3", ",7-1,7-3"},
      {"refresh only", msgSelectRefreshDownload, "", true, "7-1,7-3", ""},
      {"division", msgSelectDivisionDownload, "3", true, "7-3", ",7-3"},
  };
  int table = 400;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    System.Online = c.Online;
    // A table of its own for each case, Widget401 to Widget404, so that records downloaded in one
    // case cannot count in the next. Table number and name both use the raised counter.
    const QString name = QStringLiteral("Widget") + QString::number(++table);
    TMemoryStore* local = MakeUserStore(name, table, {"ID", "Name_EN", "PermRead", "PermWrite"});
    TMemoryStore* remote = MakeRemoteTwin(local);
    remote->AddRecord({"7-1", "Beta", ",D2,", ","});
    remote->AddRecord({"7-3", "Gamma", ",D3,", ","});
    TWidgetManager::Next.DefTable = name;
    TWidgetManager* manager = Manager();
    // An author filter left from earlier use. The command has to clear it, which the last check of
    // the loop confirms.
    manager->Slot(QStringLiteral("Exchange Select Authored By User"))
        ->SetValue(QStringLiteral("7"));

    Send(manager, c.Command, 0, QLatin1String(c.Division));
    EXPECT_EQ(manager->Slot(QStringLiteral("Download Records") + QString::number(table))->Value(),
              QLatin1String(c.Selection));
    // For "refresh only" both records are selected but none arrives, since the local table holds
    // neither of them and a refresh adds nothing new.
    EXPECT_EQ(local->Records()->DelimitedIDText(), QLatin1String(c.Downloaded));
    EXPECT_EQ(manager->Agents()->Count(), local->Records()->Count());
    // Offline the command ends before it sets the options, so the checks below apply to the other
    // cases.
    if (!c.Online) continue;
    EXPECT_EQ(SlotValue(manager, QStringLiteral("Exchange Full Selection")), QStringLiteral("1"));
    EXPECT_EQ(SlotValue(manager, QStringLiteral("Exchange Refresh Only")),
              c.Command == msgSelectRefreshDownload ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(SlotValue(manager, QStringLiteral("Exchange Select Readable By Domain")),
              QLatin1String(c.Division));
    EXPECT_EQ(SlotValue(manager, QStringLiteral("Exchange Select Authored By User")), QString());
  }
}

// Only Widget and Region have a remote store here. The checked tables without one are passed over
// and do not stop the command.
TEST_F(ManagerExchangeTest, RemoteSnapshotGoesToTheCheckedRemoteStores) {
  TMemoryStore* widgets = MakeRemoteTwin(FWidgets);
  TMemoryStore* regions = MakeRemoteTwin(FRegions);
  TWidgetManager* manager = Manager();
  Send(manager, msgExchangeSnap);
  EXPECT_EQ(widgets->Received, QStringList{QStringLiteral("33099")});
  EXPECT_EQ(regions->Received, QStringList{QStringLiteral("33099")});

  // Unchecking Region leaves it at the one message from before, while Widget gets its second.
  manager->Slot(QStringLiteral("Exchange Categories"))->SetVIDChecked(QStringLiteral("99"), false);
  Send(manager, msgExchangeSnap);
  EXPECT_EQ(widgets->Received.size(), 2);
  EXPECT_EQ(regions->Received.size(), 1);
}

// The remote store appears only after the manager was built, so the selections have to be bound
// again and not just refilled.
TEST_F(ManagerExchangeTest, RemoteConnectionBindsTheSelectionsToTheNewStores) {
  AddWidget(FWidgets, "5-1", "Own");
  TWidgetManager* manager = Manager();
  TSlot* download = manager->Slot(QStringLiteral("Download Records201"));
  TSlot* upload = manager->Slot(QStringLiteral("Upload Records201"));
  EXPECT_EQ(download->VLCount(), 0);
  // Empty although the local table holds 5-1: without a remote store there is nowhere to upload
  // to, so nothing is offered.
  EXPECT_EQ(upload->VLCount(), 0);

  TMemoryStore* remote = MakeRemoteTwin(FWidgets);
  AddWidget(remote, "7-1", "Beta");
  AddWidget(remote, "7-3", "Gamma");
  Send(manager, msgRemoteConnectionNotify);
  // Index 0 is the definition table, the first of the exchange tables.
  EXPECT_EQ(manager->ExchangeProxy(0), remote);
  EXPECT_EQ(download->RecordValueList(), remote->Records());
  // The directions differ in their source: a download chooses among the remote records, an upload
  // among the local ones.
  EXPECT_EQ(upload->RecordValueList(), FWidgets->Records());
  EXPECT_EQ(download->VLCount(), 2);
}

} // namespace
