// The data road as a new user walks it, through the program's own windows and tables from a fresh
// data folder: a series code table filled by pasting, a resource, a Bundesbank provider against a
// loopback server, an item with its series locator, the project's edition, "Load All Resources",
// a save, a restart and a second load.
#include "MainWindowFixture.h"
#include "TestPeer.h"

#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/providers/vqn_BbkProvider.h"
#include "data/providers/vqn_GUIFormBbkProvider.h"
#include "data/providers/vqn_ProviderManager.h"
#include "data/resources/vqn_GUIFormResourceAgent.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"
#include "gui/grids/vqn_GUIGridModel.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"
#include "shell/vqn_DefaultTool.h"
#include "storage/vqn_Agents_Proxy.h"
#include "storage/windows/vqn_GUIFormProxy.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Takes one fixture through a whole user session: tables are filled by import, the IDs of the new
// records are read back, and those IDs then go into the slots of the item, the provider and the
// project. IDs and file names are what link the stages, because the application is restarted twice
// and agents have to be looked up afresh after each start. Helpers do the table import and compare
// loaded quarters, the latter once after the first load and once after the project is reopened. A
// second, independent test creates resources and checks that unset periods stay blank.
class TDataRoadTest : public TMainWindowTest {
protected:
  // "Metadata" › "User-defined" › the table: rows pasted into its Import page and imported.
  TProxy* ImportIntoTable(const char* ATable,
                          const QList<QList<QPair<const char*, const char*>>>& ARows) {
    // Each failed step returns nullptr for the caller to assert on, because gtest's fatal
    // assertions can only be used in functions returning void.
    QAction* entry = MenuEntry("ActionMenuShowUserMetadata", Q(ATable));
    if (!entry) return nullptr;
    entry->trigger();
    auto* proxy = dynamic_cast<TProxy*>(Services().Stores->GetUserProxyByTable(Q(ATable)));
    auto* window = proxy ? qobject_cast<TGUIFormProxy*>(proxy->GUI()) : nullptr;
    if (!window) return nullptr;
    window->SetActivePage(window->PageImport());
    const auto* fields = proxy->FieldDefinitions();
    QList<QStringList> rows;
    for (const auto& values : ARows) {
      // A row is as wide as the table's field list and each value goes to its field's position, so
      // callers may name fields in any order and the rest stay empty. A name must be a field of
      // the table, since its index is used unchecked.
      QStringList cells(int(fields->Count()));
      for (const auto& [name, value] : values)
        cells[int(fields->IndexOfFieldName(Q(name)))] = Q(value);
      rows << cells;
    }
    // The paste action takes its input from the clipboard, so the text must be there before the
    // action is triggered.
    QApplication::clipboard()->setText(GridRowsToTsv(rows));
    window->MIImportPaste()->trigger();
    // The buttons are brought up to date by hand before the import action's enabled state is read
    // as the sign that the pasted rows can be imported.
    window->ConfigureButtons();
    if (!window->MIRunImportRecords()->isEnabled()) return nullptr;
    window->MIRunImportRecords()->trigger();
    window->SetActivePage(window->PageEdit());
    window->resize(1000, 600);
    QApplication::processEvents();
    SaveShot(window, Q("road_table_") + Q(ATable) + Q(".png"));
    return proxy;
  }
  // The assertion leaves only this helper: a missing slot is recorded as a failure, but the
  // calling test runs on.
  static void Set(TAgent* AAgent, const QString& ASlot, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(ASlot);
    ASSERT_NE(slot, nullptr) << ASlot.toStdString();
    slot->SetValue(AValue);
  }
  // The item's quarterly series holds the server's values of BBK01.QUA1993, nothing before.
  static void CheckLoadedValues(const QString& AItemID) {
    // The item is looked up by ID on every call, so the same check works before and after a
    // restart, when the agent is a different object.
    auto* item =
        dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(AItemID));
    ASSERT_NE(item, nullptr);
    TSeries* series =
        item->ItemTimeData()->ActivePackage()->FetchSeries(0, 2, 0, FrequencyQuarter, QString());
    ASSERT_NE(series, nullptr);
    const TTimeAxis* axis = TTimeAgent::Instance()->Axis();
    // The first quarter lies just before the data and must be empty, which tells a missing value
    // from a stored zero. Its 0 is only a filler and is not compared.
    const struct {
      const char* Quarter;
      double Value;
      bool Empty;
    } cases[] = {{"1992-Q4", 0, true},
                 {"1993-Q1", 10, false},
                 {"1993-Q2", 11.5, false},
                 {"1994-Q4", 17.75, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Quarter);
      // A quarter such as 1993-Q2 is turned into a position on the shared time axis, and that
      // position addresses the cell. The checks do not stop the loop, so one run reports every
      // wrong quarter.
      const TSeriesCell cell = series->Cells(axis->TimeCodeToTimeIndex(Q(c.Quarter)));
      EXPECT_EQ(cell.Valid(), !c.Empty);
      if (!c.Empty) EXPECT_DOUBLE_EQ(cell.Value(), c.Value);
    }
  }
  // Declared before the server, so it is destroyed after it: the folder still exists while the
  // server object is being torn down.
  QTemporaryDir Served;
  std::unique_ptr<TPeer> Server;
};

TEST_F(TDataRoadTest, ANewUserGetsBundesbankSeriesIntoAnItemAndBackAfterARestart) {
  // The server comes first because its port is known only once it runs, and the settings below
  // need that port before the application starts.
  Server = std::make_unique<TPeer>();
  ASSERT_TRUE(Server->Start(Q("provider_test_server.py"), {Served.path()}));
  {
    // The block ends the life of the settings object, whose destructor writes pending changes to
    // the file, so the entry is on disk when the program starts.
    QSettings servers(HomePath() + Q("/providers.conf"), QSettings::IniFormat);
    servers.setValue(Q("Servers/Bundesbank"), Q("http://127.0.0.1:%1").arg(Server->Port("PORT")));
  }
  Start();
  ASSERT_FALSE(Main->CriticalError());

  // The series codes, the resource and the provider are pasted into their tables' windows.
  TProxy* codes = ImportIntoTable("SeriesCode", {{{"DefCode", "BBK01.QUA1991"},
                                                  {"Name_EN", "Quarterly from 1991"},
                                                  {"SourceID", "1"},
                                                  {"FrequencyID", "2"}},
                                                 {{"DefCode", "BBK01.QUA1993"},
                                                  {"Name_EN", "Quarterly from 1993"},
                                                  {"SourceID", "1"},
                                                  {"FrequencyID", "2"}}});
  ASSERT_NE(codes, nullptr);
  TProxy* resourceTable = ImportIntoTable(
      "Resource",
      {{{"DefCode", "bbkq"}, {"Name_EN", "Bundesbank quarterly"}, {"FrequencyID", "2"}}});
  ASSERT_NE(resourceTable, nullptr);
  // The class ID decides which kind of provider is made; the later cast to TBbkProvider succeeds
  // only if this value yields that class.
  TProxy* providerTable =
      ImportIntoTable("Provider", {{{"Name_EN", "Bundesbank"}, {"ClassID", "3"}}});
  ASSERT_NE(providerTable, nullptr);
  // The pasted rows carry no ID, so the records are found by their codes and the IDs they were
  // given are read from them.
  const TRecord* quarterly1991 = codes->Records()->GetByDefCode(Q("BBK01.QUA1991"));
  const TRecord* quarterly1993 = codes->Records()->GetByDefCode(Q("BBK01.QUA1993"));
  ASSERT_NE(quarterly1991, nullptr);
  ASSERT_NE(quarterly1993, nullptr);
  // IDs are kept as strings of their own because they are needed long after the restart, when the
  // record pointers are no longer used.
  const QString code1991 = quarterly1991->ID();
  const QString code1993 = quarterly1993->ID();
  const TRecord* resourceRecord = resourceTable->Records()->GetByDefCode(Q("bbkq"));
  ASSERT_NE(resourceRecord, nullptr);
  const QString resourceID = resourceRecord->ID();
  // The provider's row has no DefCode, so it is found by its name instead.
  const TRecord* providerRecord =
      providerTable->Records()->GetByActiveLanguageName(Q("Bundesbank"));
  ASSERT_NE(providerRecord, nullptr);
  const QString providerID = providerRecord->ID();

  // "Items" › "New" makes the item in the defaults tool's theme; its window's slot menu adds a
  // series locator of the resource, quarterly, for the code.
  TDefaultTool::Instance()->Slots()->GetSlotByName(Q("Theme"))->SetValue(Q("0"));
  {
    // The scripted dialog lives only in this block. Its answer is queued before the action asks
    // for it, and the fixture's dialog is put back before the block ends, or the services would
    // keep a pointer to a destroyed object.
    TScriptedDialog script;
    Services().DialogPresenter = &script;
    script.Answer(Q("Bundesbank series"));
    Main->Action(Q("ActionNewItem"))->trigger();
    Services().DialogPresenter = &Dialog;
  }
  TDataItemManager* items = TDataItemManager::Instance();
  QString locatorID;
  // The definition record and the agent share one ID: the record is found by name, and its ID then
  // leads to the agent.
  const TRecord* itemRecord = items->DefRecords()->GetByActiveLanguageName(Q("Bundesbank series"));
  ASSERT_NE(itemRecord, nullptr);
  const QString itemID = itemRecord->ID();
  auto* newItem = dynamic_cast<TDataItem*>(items->Agents()->GetAgentByID(itemID));
  ASSERT_NE(newItem, nullptr);
  // Showing goes through the messenger, and pending events are processed before the agent is asked
  // for its window.
  Main->Messenger()->Send(msgShowAgent, TContact(newItem));
  QApplication::processEvents();
  auto* itemWindow = qobject_cast<TGUIFormDataItem*>(newItem->GUI());
  ASSERT_NE(itemWindow, nullptr);
  itemWindow->MISlotAddBlock()->trigger();
  QApplication::processEvents();
  // The slot lists the item's locator blocks, so a value here proves that the menu action added
  // one.
  locatorID = newItem->Slots()->GetSlotByName(Q("Series Locators"))->Value();
  ASSERT_FALSE(locatorID.isEmpty());
  // The locator takes the series code as its text, whereas the provider's Series slot further down
  // takes record IDs.
  for (const auto& [slot, value] : {std::pair{"Resource", resourceID},
                                    {"Resource Frequency", Q("2")},
                                    {"Resource Series Code", Q("BBK01.QUA1993")}}) {
    // Slots inside a block are matched by their base name, and the block test passes over slots of
    // the item itself. The search stops at the first match, which is enough as only one locator
    // was added.
    TSlot* target = nullptr;
    for (qsizetype i = 0; i < newItem->Slots()->Count() && !target; ++i)
      if (TSlot* candidate = newItem->Slots()->GetSlot(int(i));
          candidate->NameBase() == Q(slot) && candidate->Block())
        target = candidate;
    ASSERT_NE(target, nullptr) << slot;
    target->SetValue(value);
  }
  // Without this save the item and its locator would not be there to find after the restart.
  Main->Action(Q("ActionSaveMetadata"))->trigger();

  // The managers compile the new definitions at the next start.
  Restart();
  ASSERT_FALSE(Main->CriticalError());

  // The restart replaced the managers and agents, so everything from here on is fetched again by
  // ID and earlier pointers such as newItem are left alone.
  TResourceManager* resources = TResourceManager::Instance();
  Main->Action(Q("ActionSwitchAllResourcesOn"))->trigger();
  TResourceAgent* resource = resources->GetResourceAgentByID(resourceID);
  ASSERT_NE(resource, nullptr);

  // The locator comes before the resource has any file: the item's Resources page shows it, and
  // that its file cannot be shown yet, when its slot is clicked.
  {
    auto* early =
        dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(itemID));
    ASSERT_NE(early, nullptr);
    Main->Messenger()->Send(msgShowAgent, TContact(early));
    QApplication::processEvents();
    auto* window = qobject_cast<TGUIFormDataItem*>(early->GUI());
    ASSERT_NE(window, nullptr);
    window->SetActivePage(window->PageResources());
    QApplication::processEvents();
    // The 0 selects the first block's instance of the slot, the only locator the item has.
    TSlot* locatorSlot = window->Slots()->GetSlotByInstanceName(Q("Resource Series Caption"), 0);
    ASSERT_NE(locatorSlot, nullptr);
    window->SetActiveSlot(locatorSlot);
    QApplication::processEvents();
    // The locator's block is shown although there is no file, so the file view stays closed and
    // nothing can be selected from it.
    EXPECT_EQ(window->ShownBlockIndex(), 0);
    EXPECT_FALSE(window->ResourceFileView()->Open());
    EXPECT_FALSE(window->ButtonSelect()->isEnabled());
    window->resize(1000, 600);
    QApplication::processEvents();
    SaveShot(window, Q("road_item_without_files.png"));
    // Cancelling closes the step without applying anything from the window to the item.
    window->DoCancel();
    QApplication::processEvents();
  }
  // "Resources" › "Resources" opens its window, where the layout of the provider's workbook is
  // set: a text file, a series a row, values from the sixth column on.
  const QList<QAction*> manageResources = Main->Menu(Q("ActionMenuManageResources"))->actions();
  ASSERT_FALSE(manageResources.isEmpty());
  manageResources.first()->trigger();
  // The resource is made visible before the menu is opened, because the menu entry searched for
  // next depends on it.
  resources->Slots()->GetSlotByName(Q("Visible Agents"))->SetValue(resourceID);
  QApplication::processEvents();
  QAction* showResource = nullptr;
  for (QAction* action : OpenedMenu("ActionMenuShowResources"))
    if (action->text().contains(Q("Bundesbank quarterly"))) showResource = action;
  ASSERT_NE(showResource, nullptr);
  showResource->trigger();
  auto* resourceWindow = qobject_cast<TGUIFormResourceAgent*>(resource->GUI());
  ASSERT_NE(resourceWindow, nullptr);
  // The first data index is open for a text file of series along rows once those are taken.
  for (const auto& settings :
       {QList<std::pair<const char*, const char*>>{{"Resource File Type", "1"},
                                                   {"Resource Orientation", "1"}},
        QList<std::pair<const char*, const char*>>{{"Resource First Data Index", "5"}}}) {
    // The window has its own slot list, parallel to the agent's. The slot is found by name in the
    // resource's first version, and its index then picks the window's counterpart. The data index
    // counts from zero, so 5 means the sixth column.
    for (const auto& [slot, value] : settings)
      resourceWindow->Slots()
          ->GetSlot(resource->Version(0)->GetSlotByName(Q(slot))->Index())
          ->SetValue(Q(value));
    // Run once per group, so the file type and orientation have reached the resource before the
    // second pass sets the data index.
    resourceWindow->DoOk();
  }
  resourceWindow->resize(1000, 600);
  QApplication::processEvents();
  SaveShot(resourceWindow, Q("road_resource.png"));
  TProviderManager* providers = TProviderManager::Instance();
  // Ticked among the visible providers in the provider manager's window, "Resources" ›
  // "Providers" lists it by class and name and opens its window.
  const QList<QAction*> manageProviders = Main->Menu(Q("ActionMenuManageProviders"))->actions();
  ASSERT_FALSE(manageProviders.isEmpty());
  manageProviders.first()->trigger();
  ASSERT_NE(qobject_cast<TGUIFormAgentManager*>(providers->GUI()), nullptr);
  providers->Slots()->GetSlotByName(Q("Visible Agents"))->SetValue(providerID);
  QApplication::processEvents();
  QAction* showBbk = MenuEntry("ActionMenuShowProviders", Q("[Bbk] Bundesbank"));
  ASSERT_NE(showBbk, nullptr);
  showBbk->trigger();
  auto* bbk = dynamic_cast<TBbkProvider*>(providers->Agents()->GetAgentByID(providerID));
  ASSERT_NE(bbk, nullptr);
  auto* bbkWindow = qobject_cast<TGUIFormBbkProvider*>(bbk->GUI());
  ASSERT_NE(bbkWindow, nullptr);
  // A click into the provider's "<none>" Resource and out again chooses nothing.
  {
    TSlotListEditor* grid = bbkWindow->SlotListEditor();
    ASSERT_NE(grid, nullptr);
    const int row = grid->RowOfSlot(bbkWindow->Slots()->GetSlotByName(Q("Resource")));
    ASSERT_GE(row, 0);
    grid->SetCurrentCell(row, TSlotListEditor::ColValue);
    ASSERT_TRUE(grid->EditCell(row, TSlotListEditor::ColValue));
    grid->SetCurrentCell(grid->RowOfSlot(bbkWindow->Slots()->GetSlotByName(Q("Edition"))),
                         TSlotListEditor::ColValue);
    QApplication::processEvents();
    bbkWindow->DoOk();
    EXPECT_EQ(bbk->Slots()->GetSlotByName(Q("Resource"))->Value(), QString());
  }
  // These values are set on the agent directly, not through the window. Series takes both record
  // IDs joined by a comma, so the file covers two series while the item's locator picks just one
  // of them.
  Set(bbk, Q("Resource"), resourceID);
  Set(bbk, Q("Edition"), Q("2012-Q3"));
  Set(bbk, Q("End Year"), Q("1994"));
  Set(bbk, Q("Output File Type"), Q("1"));
  Set(bbk, Q("Series"), code1991 + Q(",") + code1993);
  // The slots changed behind the window's back, so its buttons are refreshed before the run action
  // is tested and triggered.
  bbkWindow->ConfigureButtons();
  ASSERT_TRUE(bbkWindow->MIRunCompileAndAssign()->isEnabled());
  bbkWindow->MIRunCompileAndAssign()->trigger();
  // The file name is read straight after the trigger, with no waiting. If it is empty, the
  // collected messages are printed to show why.
  const QString compiled = bbk->CompiledFile();
  ASSERT_FALSE(compiled.isEmpty()) << InfoTexts().join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(compiled).isFile());
  bbkWindow->resize(1000, 640);
  QApplication::processEvents();
  SaveShot(bbkWindow, Q("road_provider.png"));

  // The active project takes the file as the resource's edition; "Load All Resources" fills the
  // item's quarterly series from it.
  TProjectAgent* project = TProjectManager::Instance()->ActiveProject();
  ASSERT_NE(project, nullptr);
  // The project keeps one such slot per resource, named with the resource's ID at the end, and it
  // holds the bare file name without its folder.
  EXPECT_EQ(project->Slots()->GetSlotByName(Q("Resource File Name") + resourceID)->Value(),
            QFileInfo(compiled).fileName());
  InfoCenter().ClearInfos(nullptr, -1);
  Main->Action(Q("ActionLoadAllResources"))->trigger();
  CheckLoadedValues(itemID);
  SaveShot(Main, Q("road_main.png"));

  // "File" › "Save As", exit, start again, "File" › "Open", "Load All Resources": the same values.
  const QString projectFile = HomePath() + Q("/bundesbank.plx");
  TProjectManager::SetFileDialog(
      [&projectFile](bool, const QString&, const QString&) { return projectFile; });
  Main->Action(Q("ActionSaveProjectAs"))->trigger();
  ASSERT_TRUE(QFileInfo(projectFile).isFile());
  {
    // "File" › "Exit" asks to save the changed tables and agents: yes.
    TScriptedDialog script;
    Services().DialogPresenter = &script;
    // Two answers are queued, one for the tables and one for the agents; only the first dialog's
    // text is checked.
    script.Answers << TScriptedDialog::TAnswer{drFirst} << TScriptedDialog::TAnswer{drFirst};
    Main->Action(Q("ActionExit"))->trigger();
    ASSERT_FALSE(script.Shown.isEmpty());
    EXPECT_EQ(script.Shown.first().Text.value(0),
              Q("There are unsaved items in the local database."));
    // An empty container shows that the exit went through and was not cancelled.
    ASSERT_EQ(Main->AgentContainer(), nullptr);
  }
  // The old window must be gone before a new one starts. Objects handed to deleteLater wait for an
  // event loop, so their deletion is forced here.
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Start();
  ASSERT_FALSE(Main->CriticalError());
  Main->Action(Q("ActionOpenProject"))->trigger();
  TProjectManager::SetFileDialog({});
  // The variable is assigned anew because the earlier project object belonged to the session that
  // has ended.
  project = TProjectManager::Instance()->ActiveProject();
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(project->ProjectFile(), projectFile);
  EXPECT_EQ(project->Slots()->GetSlotByName(Q("Resource File Name") + resourceID)->Value(),
            QFileInfo(compiled).fileName());
  Main->Action(Q("ActionLoadAllResources"))->trigger();
  // The item is a new object by now, so these values can only come from what was stored on disk
  // and from the load just run.
  CheckLoadedValues(itemID);
  auto* item =
      dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(itemID));
  ASSERT_NE(item, nullptr);
  // The visible years span all the quarters checked above, from 1992-Q4 to 1994-Q4, so the table
  // in the picture has numbers to show.
  for (const auto& [slot, value] :
       {std::pair{"Visible Start Year", "1992"}, std::pair{"Visible Finish Year", "1995"}})
    Main->Messenger()->Send(msgSetSlotValue, TContact(TTimeAgent::Instance()), 0, 0, nullptr,
                            QLatin1String(slot), QLatin1String(value));
  Main->Messenger()->Send(msgShowAgent, TContact(item));
  QApplication::processEvents();
  auto* loadedWindow = qobject_cast<TGUIFormDataItem*>(item->GUI());
  ASSERT_NE(loadedWindow, nullptr);
  loadedWindow->resize(1000, 600);
  QApplication::processEvents();
  SaveShot(loadedWindow, Q("road_item.png"));
  // A rough threshold for painted content: an empty table would stay below it, and exact pixels
  // are not compared.
  EXPECT_GT(InkPixels(loadedWindow->SeriesTable()), 2000);
}

} // namespace

// A new resource that gets its frequency in its window shows no period of day 0: its edition is
// the period before the forecast date's, its first version has no start edition yet, and the
// active project's edition of it names no version of 1899.
TEST_F(TDataRoadTest, ANewResourceShowsNoPeriodWhereNoneIsSet) {
  // No server or provider is needed here, as nothing is downloaded.
  Start();
  ASSERT_FALSE(Main->CriticalError());
  // Both cases run in one session and the resource is found by name, so the names have to differ:
  // the second search also meets the first case's resource.
  const struct {
    const char* Name;
    int Frequency;
  } cases[] = {{"Quarterly", FrequencyQuarter}, {"Monthly", FrequencyMonth}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedDialog script;
    Services().DialogPresenter = &script;
    script.Answer(Q(c.Name));
    QAction* newResource = MenuEntryStartingWith("ActionMenuManageResources", Q("New Resource"));
    ASSERT_NE(newResource, nullptr);
    newResource->trigger();
    Services().DialogPresenter = &Dialog;
    TAgent* resource = nullptr;
    const TAgentList* resources = TResourceManager::Instance()->Agents();
    for (qsizetype i = 0; i < resources->Count(); ++i)
      if (resources->GetAgent(i)->Name() == Q(c.Name)) resource = resources->GetAgent(i);
    ASSERT_NE(resource, nullptr);
    Main->Messenger()->Send(msgShowAgent, TContact(resource));
    QApplication::processEvents();
    auto* window = qobject_cast<TGUIFormResourceAgent*>(resource->GUI());
    ASSERT_NE(window, nullptr);
    // The frequency is set in the window's slots and reaches the resource only through OK, which
    // the assertion below confirms before any period is judged.
    window->Slots()->GetSlotByName(Q("FrequencyID"))->SetValue(QString::number(c.Frequency));
    window->DoOk();
    QApplication::processEvents();
    ASSERT_EQ(Get(resource, Q("FrequencyID")), QString::number(c.Frequency));

    const TDateTime forecast = TTimeAgent::Instance()->ForecastDate();
    // One day before the start of the current period falls in the period before it. With a
    // forecast date of 15 May 2024, the quarter starts on 1 April, the day before is 31 March, and
    // the edition is the first quarter of 2024; by months it is April.
    const QString edition =
        DateToTimeCode(c.Frequency, true, DateToPeriodStartDate(c.Frequency, forecast) - 1);
    // The resource and its window keep separate slot lists, so both are checked: one could be
    // right while the other still shows an old value.
    for (const TSlotList* list : {resource->Slots(), window->Slots()}) {
      EXPECT_EQ(list->GetSlotByName(Q("Resource Edition"))->Value(), edition);
      EXPECT_EQ(list->GetSlotByName(Q("Block Caption"))->Value(), QString());
    }
    // A TDateTime of zero is 30 December 1899, so an unset date written out as a period would
    // begin with that year. The check applies only if a project is active and has a version slot
    // for this resource.
    if (const TProjectAgent* project = TProjectManager::Instance()->ActiveProject())
      if (const TSlot* version =
              project->Slots()->GetSlotByName(Q("Resource Version") + resource->ID()))
        EXPECT_FALSE(version->Value().startsWith(Q("1899"))) << qPrintable(version->Value());
  }
}
