// Items and themes on the disk: a new item and the theme that takes it in are saved in one step or
// not at all, a start clears away what a killed save left and names an item no theme lists.
#include "MainWindowFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_Records.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/themes/vqn_ThemeAgent.h"
#include "data/themes/vqn_ThemeManager.h"
#include "gui/forms/vqn_GUIFormAgent.h"

#include <QRegularExpression>

namespace {

const QString OutsideEveryTheme =
    Q("No theme lists this item, so it is not made; check it in a theme's \"Items\".");

class TItemsAndThemesOnDiskTest : public TMainWindowTest {
protected:
  // Starts the program; its user tables' folder is kept for the times it does not run.
  void Run() {
    Start();
    ASSERT_FALSE(Main->CriticalError());
    FUserTables = TSystemAgent::Instance()->UserMetadataXMLFolder();
  }
  QString UserTables() const { return FUserTables; }
  QString Table(const QString& AName) const { return FUserTables + Q("/") + AName + Q(".xml"); }
  // "Items" › "New", named AName: the new item's ID; empty when none was made.
  QString NewItem(const QString& AName) {
    TScriptedDialog script;
    Services().DialogPresenter = &script;
    script.Answer(AName);
    Main->Action(Q("ActionNewItem"))->trigger();
    Services().DialogPresenter = &Dialog;
    const TRecord* record =
        TDataItemManager::Instance()->DefRecords()->GetByActiveLanguageName(AName);
    return record ? record->ID() : QString();
  }
  // The rows of the table's file as it is on the disk.
  QStringList RowsOnDisk(const QString& ATable) {
    TMemoryDataSet table;
    QStringList ids;
    if (!table.LoadFromXMLFile(Table(ATable))) return {Q("(unreadable)")};
    for (table.First(); !table.Eof(); table.Next())
      ids << table.Fields(0)->AsString();
    return ids;
  }
  // The items the theme's row in "Theme.xml" lists.
  QStringList ThemeItemsOnDisk(const QString& AThemeID) {
    TMemoryDataSet table;
    if (!table.LoadFromXMLFile(Table(Q("Theme")))) return {Q("(unreadable)")};
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.Fields(0)->AsString() != AThemeID) continue;
      const QRegularExpressionMatch items =
          QRegularExpression(Q("<sn>Items</sn><si>\\d+</si><sv>([^<]*)</sv>"))
              .match(table.FieldByName(Q("Registry"))->AsString());
      return items.hasMatch() ? items.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)
                              : QStringList();
    }
    return {Q("(no theme)")};
  }
  // Files beside the tables that are no tables.
  QStringList Leftovers() const {
    QStringList names = QDir(UserTables()).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString& AName) { return AName.endsWith(Q(".xml")); });
    return names;
  }
  // The program ends as its window's close ends it; Start runs it again on the same folder.
  void Stop() {
    Main->close();
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A row appended to the table's file while the program does not run.
  void AppendRow(const QString& ATable, const QByteArray& ARow) {
    QByteArray bytes = ReadBytes(Table(ATable));
    const qsizetype end = bytes.lastIndexOf("</rs:data>");
    ASSERT_GT(end, 0);
    bytes.insert(end, ARow + '\n');
    WriteBytes(Table(ATable), bytes);
  }
  static QStringList NamedOutsideEveryTheme() {
    QStringList named;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->FreeText() == OutsideEveryTheme)
        named << info->Argument1() + Q(" (") + info->Argument2() + Q(")");
    return named;
  }

  QString FUserTables;
};

// From a fresh data folder the shipped items are all in the example's theme: the start names none.
// A new item is saved with the theme that takes it in. The user's item that the themes let go is
// named at the next start; a shipped item let go and an item of another user, which comes from the
// shared database on its own, are not.
TEST_F(TItemsAndThemesOnDiskTest, ANewItemIsSavedInItsThemeAndAStartNamesAnItemNoThemeLists) {
  ASSERT_NO_FATAL_FAILURE(Run());
  EXPECT_EQ(NamedOutsideEveryTheme(), QStringList());
  EXPECT_EQ(ThemeItemsOnDisk(Q("1")), (QStringList{Q("1"), Q("2"), Q("3")}));

  const QString id = NewItem(Q("Exports"));
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(RowsOnDisk(Q("DataItem")).contains(id));
  EXPECT_EQ(ThemeItemsOnDisk(Q("0")), QStringList{id});
  EXPECT_EQ(Leftovers(), QStringList());

  // The themes let the new item and item 3 go, as their "Items" lists do when unchecked.
  for (const auto& [theme, item] : {std::pair{Q("0"), id}, {Q("1"), Q("3")}}) {
    TAgent* agent = TThemeManager::Instance()->Agents()->GetByDefinitionID(theme);
    ASSERT_NE(agent, nullptr) << qPrintable(theme);
    Main->Messenger()->Send(msgIncludeAgent, TContact(agent), 0, 0, nullptr, item);
  }
  EXPECT_EQ(ThemeItemsOnDisk(Q("0")), QStringList());
  EXPECT_EQ(ThemeItemsOnDisk(Q("1")), (QStringList{Q("1"), Q("2")}));
  TDataItemManager* items = TDataItemManager::Instance();
  const QString caption = items->ComposeItemCaption(items->DefRecords()->GetByID(id));
  ASSERT_FALSE(caption.isEmpty());
  Stop();
  AppendRow(Q("DataItem"), "<z:row ID=\"17-5\" Name_EN=\"Shared by user 17\"/>");
  InfoCenter().ClearInfos(nullptr, -1);
  ASSERT_NO_FATAL_FAILURE(Run());
  EXPECT_EQ(NamedOutsideEveryTheme(), QStringList{caption + Q(" (ID ") + id + Q(")")});
}

// The items a theme's window sets, taken with Ok, are asked about at the exit and kept by a Yes.
// So are the edits of every other manager's agents: the exit walks the managers the program runs.
TEST_F(TItemsAndThemesOnDiskTest,
       EditsTakenFromTheWindowsOfEveryManagersAgentsAreAskedAboutAtExitAndKept) {
  ASSERT_NO_FATAL_FAILURE(Run());
  TAgent* theme = TThemeManager::Instance()->Agents()->GetByDefinitionID(Q("1"));
  ASSERT_NE(theme, nullptr);
  Main->Messenger()->Send(msgShowAgent, TContact(theme));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(theme->GUI());
  ASSERT_NE(window, nullptr);
  window->Slots()->GetSlotByName(Q("Items"))->SetValue(Q("1,2"));
  window->DoOk();
  ASSERT_EQ(dynamic_cast<TThemeAgent*>(theme)->ItemIDs(), (QStringList{Q("1"), Q("2")}));

  // One agent of every other manager that has one, changed as its window's Ok changes it: the first
  // check box it saves is turned over.
  struct TProbe {
    QString Identity;
    QString Slot;
    QString Value;
  };
  QList<TProbe> probes;
  QStringList managers;
  for (TAgent* manager : Main->AgentContainer()->Managers().AgentsInOrder()) {
    const auto* managing = dynamic_cast<const IAgentManager*>(manager);
    if (!managing || manager == TThemeManager::Instance()) continue;
    TUniformAgentList* agents = managing->GetAgents();
    for (qsizetype i = 0; agents && i < agents->Count() && !managers.contains(manager->ClassName());
         ++i) {
      TAgent* agent = agents->GetAgent(i);
      if (!agent || !agent->Definition() || !agent->CanSave()) continue;
      for (qsizetype k = 0; k < agent->Slots()->Count(); ++k) {
        TSlot* slot = agent->Slots()->GetSlot(int(k));
        if (!slot->Savable() || slot->Definitional() || !slot->IsDataType(sviSlotDataType_Boolean))
          continue;
        slot->LogicOff();
        slot->SetVBoolean(!slot->VBoolean());
        probes << TProbe{agent->Identity(), slot->Name(), slot->Value()};
        managers << manager->ClassName();
        break;
      }
    }
  }

  TScriptedDialog script;
  Services().DialogPresenter = &script;
  script.Answers << TScriptedDialog::TAnswer{drFirst};
  Main->Action(Q("ActionExit"))->trigger();
  ASSERT_FALSE(script.Shown.isEmpty());
  EXPECT_EQ(script.Shown.first().Text.value(0),
            Q("There are unsaved items in the local database."));
  EXPECT_EQ(ThemeItemsOnDisk(Q("1")), (QStringList{Q("1"), Q("2")}));
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Services().DialogPresenter = &Dialog;

  ASSERT_NO_FATAL_FAILURE(Run());
  theme = TThemeManager::Instance()->Agents()->GetByDefinitionID(Q("1"));
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(dynamic_cast<TThemeAgent*>(theme)->ItemIDs(), (QStringList{Q("1"), Q("2")}));
  for (const TProbe& probe : probes) {
    SCOPED_TRACE((probe.Identity + Q(" ") + probe.Slot).toStdString());
    const auto* agent =
        dynamic_cast<TAgent*>(Main->AgentContainer()->AgentByIdentity(probe.Identity));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->Slots()->GetSlotByName(probe.Slot)->Value(), probe.Value);
  }
  EXPECT_FALSE(managers.isEmpty());
}

// The series types an item window's "View" shows, set there, are asked about at the exit and kept
// by a Yes: the next start shows the item as it was left.
TEST_F(TItemsAndThemesOnDiskTest, AnItemWindowsViewIsKeptOverARestart) {
  const QString slot = Q("TimeData Table Series Types");
  ASSERT_NO_FATAL_FAILURE(Run());
  TAgent* item = TDataItemManager::Instance()->Agents()->GetAgentByID(Q("1"));
  ASSERT_NE(item, nullptr);
  const QString shown = item->Slots()->GetSlotByName(slot)->Value();
  const QString chosen = shown == Q("1,2") ? Q("2") : Q("1,2");
  Main->Messenger()->Send(msgShowAgent, TContact(item));
  QApplication::processEvents();
  auto* window = qobject_cast<TGUIFormAgent*>(item->GUI());
  ASSERT_NE(window, nullptr);
  // The window takes a view setting as it is chosen, without an Ok.
  window->Slots()->GetSlotByName(slot)->SetValue(chosen);
  QApplication::processEvents();
  ASSERT_EQ(item->Slots()->GetSlotByName(slot)->Value(), chosen);

  TScriptedDialog script;
  Services().DialogPresenter = &script;
  for (int i = 0; i < 4; ++i)
    script.Answers << TScriptedDialog::TAnswer{drFirst};
  Main->Action(Q("ActionExit"))->trigger();
  ASSERT_FALSE(script.Shown.isEmpty());
  EXPECT_EQ(script.Shown.first().Text.value(0),
            Q("There are unsaved items in the local database."));
  delete Main.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Services().DialogPresenter = &Dialog;

  ASSERT_NO_FATAL_FAILURE(Run());
  item = TDataItemManager::Instance()->Agents()->GetAgentByID(Q("1"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Slots()->GetSlotByName(slot)->Value(), chosen);
}

// A save cut short (here by a file-size limit) on either of the two tables: neither file changes,
// nothing is left beside them, the table that failed says so, and the next save writes both.
class TNewItemSaveCutShortTest : public TItemsAndThemesOnDiskTest,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(TNewItemSaveCutShortTest, LeavesBothTablesAsTheyWere) {
  const QString bulky = QString::fromLatin1(GetParam());
  ASSERT_NO_FATAL_FAILURE(Run());
  Stop();
  // Rows of bulk make this table's file too big for the limit below; the other one stays small.
  for (int row = 90; row < 100; ++row)
    AppendRow(bulky, "<z:row ID=\"" + QByteArray::number(row) + "\" Name_EN=\"" +
                         QByteArray(30000, 'x') + "\"/>");
  ASSERT_NO_FATAL_FAILURE(Run());
  const QByteArray items = ReadBytes(Table(Q("DataItem")));
  const QByteArray themes = ReadBytes(Table(Q("Theme")));
  ASSERT_LT(std::min(items.size(), themes.size()), 100000);
  QString id;
  {
    const TFileSizeLimit limit(150000);
    id = NewItem(Q("Exports"));
  }
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(ReadBytes(Table(Q("DataItem"))) == items) << "DataItem.xml changed";
  EXPECT_TRUE(ReadBytes(Table(Q("Theme"))) == themes) << "Theme.xml changed";
  EXPECT_EQ(Leftovers(), QStringList());
  const TInfo* failed = FindNotice(itFailed, bulky);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->FreeText().contains(Q("File too large"))) << qPrintable(failed->FreeText());

  // Still unsaved: "Data" › "Save" writes the item and its theme.
  Main->Action(Q("ActionSaveMetadata"))->trigger();
  EXPECT_TRUE(RowsOnDisk(Q("DataItem")).contains(id));
  EXPECT_EQ(ThemeItemsOnDisk(Q("0")), QStringList{id});
}

INSTANTIATE_TEST_SUITE_P(EitherTable, TNewItemSaveCutShortTest,
                         ::testing::Values("Theme", "DataItem"));

// A start removes the temporaries a killed save or download left in the program's own folders,
// beside the projects of its library, in the resource library and in the download folder, and
// nothing else: not a user's copy named like a table or settings file and a few letters, not a file
// of another name, not one in another folder.
TEST_F(TItemsAndThemesOnDiskTest, AStartRemovesOnlyTheTemporariesItsOwnSavesLeft) {
  ASSERT_NO_FATAL_FAILURE(Run());
  const QString ini = TSystemAgent::Instance()->IniFolder();
  const QString system = TSystemAgent::Instance()->SystemMetadataXMLFolder();
  const QString data = TSystemAgent::DataFolder();
  const QString projects = TSystemAgent::Instance()->ProjectLibrary();
  const QString edition = projects + Q("/Forecasts/2023-Q4");
  const QString resources = TSystemAgent::Instance()->ResourceLibrary();
  const QString resource = resources + Q("/Exports [1]");
  const QString downloads = TSystemAgent::Instance()->DownloadFolder();
  const QString provider = downloads + Q("/Bundesbank");
  Stop();
  for (const QString& folder : {edition, resource, provider})
    ASSERT_TRUE(QDir().mkpath(folder));
  const struct {
    QString Folder;
    const char* Name;
    bool Removed;
  } cases[] = {
      {UserTables(), "Theme.xml.~pemla~Ab12Cd", true},
      {UserTables(), "DataItem.xml.~pemla~zz99ZZ", true},
      {system, "Table.xml.~pemla~q1W2e3", true},
      {ini, "ThemeManager-IN-0.ini.~pemla~Q1w2E3", true},
      {data, "pemla.ini.~pemla~Q1w2E3", true},
      {projects, "Outlook.plx.~pemla~Ab12Cd", true},
      {edition, "2023-Q4=Example.plx.~pemla~x9Y8z7", true},
      {resource, "2011-01 2012-05-31.csv.~pemla~Ab12Cd", true},
      {resources, "Exports.xlsx.~pemla~Ab12Cd", true},
      {downloads, "BBK01.zip.~pemla~Zz9Yy8", true},
      {provider, "its_series.csv.~pemla~Zz9Yy8", true},
      {resource, "2011-01 2012-05-31.csv", false},
      {resource, "2011-01.csv.~pemla~Ab12C", false},
      {downloads, "BBK01.zip.part", false},
      {provider, "its_series.csv.Zz9Yy8", false},
      {data, "pemla.ini.backup", false},
      {UserTables(), "DataItem.xml.backup", false},
      {UserTables(), "Theme.xml.2024v1", false},
      {ini, "UserAgent-IN-0.ini.old123", false},
      {edition, "2023-Q4=Example.plx.before", false},
      {UserTables(), "Theme.xml.Ab12Cd", false},
      {UserTables(), "Theme.xml.bak", false},
      {UserTables(), "Theme.xml.~pemla~Ab12C", false},
      {UserTables(), "Theme.xml.~pemla~Ab-2Cd", false},
      {UserTables(), "notes.txt.~pemla~Ab12Cd", false},
      {UserTables(), ".xml.~pemla~Ab12Cd", false},
      {data, "other.ini.~pemla~Q1w2E3", false},
      {projects, "Model.xml.~pemla~Ab12Cd", false},
  };
  for (const auto& c : cases)
    WriteBytes(c.Folder + Q("/") + QLatin1String(c.Name), "half written");
  ASSERT_NO_FATAL_FAILURE(Run());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(QFileInfo::exists(c.Folder + Q("/") + QLatin1String(c.Name)), !c.Removed);
  }
}

} // namespace
