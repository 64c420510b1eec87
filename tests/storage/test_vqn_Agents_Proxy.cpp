// The record store base: the table schema, captions, making and erasing records, the record slots
// and the store's field commands.
#include "ProxyFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "storage/vqn_Agents_LocalUserProxy.h"

#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A store whose record 1 is protected.
class TGuardedProxy : public TLocalProxy {
  // The macro declares StaticAgentClass in the class, which is why the definition below has to
  // exist.
  PEMLA_AGENT_CLASS
public:
  using TLocalProxy::TLocalProxy;
  // The ID is compared as text, so exactly "1" is protected; an ID such as "5-1" can still be
  // erased.
  bool IsErasableRecord(const QString& ARecordID) const override {
    return ARecordID != QLatin1String("1");
  }
};

// The local static registers the class once, at the first call, with TLocalProxy as its parent;
// later calls hand back the same pointer.
const TAgentClass* TGuardedProxy::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TGuardedProxy, TLocalProxy>();
  return cls;
}

// Adds nothing but the name of the suite. GoogleTest makes a new fixture object for each TEST_F,
// so what the fixture holds as members does not carry over between tests.
class ProxyTest : public TProxyTest {};

TEST_F(ProxyTest, TableNamesMapToTheirNumbersExactly) {
  // Another letter case, a trailing blank, an empty name and an unknown one all give -1. 0 is a
  // real number here (ActivityType), so it must not be read as "no table".
  const struct {
    const char* Name;
    int ID;
  } cases[] = {{"DataItem", 43},    {"dataitem", -1}, {"", -1},     {"DataItem ", -1},
               {"ActivityType", 0}, {"Table", 56},    {"User", 78}, {"Division", 81},
               {"EvalPattern", 97}, {"Unknown", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(TProxy::TableNameToID(Q(c.Name)), c.ID) << c.Name;
  const QStringList names = TProxy::SchemaTableNames();
  EXPECT_EQ(names.size(), 91);
  // Two names sharing a number would leave the set smaller than the list of names.
  QSet<int> ids;
  for (const QString& name : names)
    ids.insert(TProxy::TableNameToID(name));
  EXPECT_EQ(ids.size(), 91);
  // From 0 (ActivityType) to 97 (EvalPattern) there are 98 numbers; without these seven gaps 91
  // remain, as many as there are names.
  for (int unused : {1, 4, 13, 53, 63, 66, 79})
    EXPECT_FALSE(ids.contains(unused)) << unused;
  EXPECT_EQ(Directory.TableNameToID(Q("Unit")), 31);
}

TEST_F(ProxyTest, AStoreIsNamedForItsTableAndFoundByIt) {
  TLocalProxy* units = Open(Q("Unit"));
  EXPECT_EQ(units->Identity(), Q("LocalProxy_Unit"));
  EXPECT_EQ(units->Name(), Q("Unit"));
  EXPECT_EQ(units->TableID(), 31);
  EXPECT_EQ(units->IconIndex(), 1);
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), units);
  EXPECT_EQ(Directory.GetProxyAllByTable(Q("Unit")), units);
  // LocalStore takes the name with its exact letter case.
  EXPECT_EQ(Directory.LocalStore(Q("unit")), nullptr);
  // The store made last answers for its table; a store that goes is forgotten.
  TLocalProxy* again = Open(Q("Unit"));
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), again);
  // The first Unit store is still in the container, yet the directory does not fall back on it
  // once the later one has gone.
  Container->RemoveAgent(again);
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), nullptr);
  // Stores of different classes each answer as themselves, asked in turn.
  TLocalProxy* guarded =
      TLocalProxy::Create<TGuardedProxy>(Container.get(), nullptr, Q("Unit"), Folder);
  TLocalProxy* areas = Open(Q("Area"));
  // The second round asks for each table again after the other one has answered, so an answer
  // remembered from the previous question would show.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Directory.LocalStore(Q("Unit")), guarded);
    EXPECT_EQ(Directory.LocalStore(Q("Area")), areas);
  }

  // Emptied first, so that the message found below can only come from opening the unknown table.
  // Nothing stands ahead of its bar, while the result of a command on a store starts with the
  // table, as in "Unit|1 record(s) removed."
  InfoCenter().ClearInfos(nullptr, -1);
  Open(Q("Widget"));
  EXPECT_TRUE(InfoTexts().contains(Q("|Invalid database table: Widget")))
      << InfoTexts().join(Q(" / ")).toStdString();
}

TEST_F(ProxyTest, AListFindsTheFirstStoreOfATableThroughEveryChange) {
  TLocalProxy* unit = Open(Q("Unit"));
  TLocalProxy* area = Open(Q("Area"));
  TLocalProxy* later = Open(Q("Unit"));
  TLocalProxy* sector = Open(Q("Sector"));
  // The stores are taken out of this list and added again further down, so the list must not
  // destroy what it drops.
  TProxyList list(false);
  // What a walk of the list in its order answers.
  const auto walk = [&list](const QString& AName) -> TProxy* {
    // An empty name finds nothing, whatever the list holds.
    if (AName.isEmpty()) return nullptr;
    for (TObject* entry : list.Objects())
      if (auto* proxy = dynamic_cast<TProxy*>(entry);
          proxy && proxy->TableName().compare(AName, Qt::CaseInsensitive) == 0)
        return proxy;
    return nullptr;
  };
  // The changes build on one another and must run in this order. After "inserted in front" the
  // list is sector, unit, area, later; removing unit makes later the answer for "Unit", inserting
  // unit at 1 makes it unit again, and moving it to the end gives later once more.
  const struct {
    const char* What;
    std::function<void()> Change;
  } changes[] = {
      {"empty", [] {}},
      {"added",
       [&] {
         list.AddAgent(unit);
         list.AddAgent(area);
       }},
      {"a second of a table added", [&] { list.AddAgent(later); }},
      {"inserted in front", [&] { list.InsertAgent(0, sector); }},
      {"the first of a table removed", [&] { list.RemoveAgent(unit); }},
      {"inserted ahead of its twin", [&] { list.InsertAgent(1, unit); }},
      {"moved behind", [&] { list.Move(1, list.Count() - 1); }},
      {"exchanged", [&] { list.Exchange(0, list.Count() - 1); }},
      {"sorted",
       [&] {
         list.Sort([](const TObject* A, const TObject* B) {
           const auto identity = [](const TObject* AEntry) {
             // The cast needs no check, because the list holds nothing but stores.
             return static_cast<const TAgent*>(AEntry)->Identity();
           };
           return identity(A) > identity(B);
         });
       }},
      {"extracted", [&] { list.Extract(later); }},
      {"deleted", [&] { list.Delete(0); }},
      {"cleared", [&] { list.Clear(); }},
      {"filled again",
       [&] {
         list.AddAgent(later);
         list.AddAgent(unit);
         list.AddAgent(sector);
       }},
  };
  // Two spellings of one table, one in capitals, an empty name and a table without a store: the
  // lookup has to ignore letter case and return null just where the walk does.
  const QStringList names{Q("Unit"), Q("unit"), Q("AREA"), Q("Sector"), Q(""), Q("Widget")};
  for (const auto& change : changes) {
    change.Change();
    // Every name is asked for after every change, so an answer kept from before the change would
    // differ from the walk.
    for (const QString& name : names)
      EXPECT_EQ(list.GetProxyByTable(name), walk(name))
          << change.What << " / " << name.toStdString();
  }
  // Both Unit stores are in the list again, but later was added ahead of unit this time. Checked
  // against the store itself and not against the walk.
  EXPECT_EQ(list.GetProxyByTable(Q("UNIT")), later);
}

TEST_F(ProxyTest, CaptionsNameMissingRecords) {
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_3", ""}, {"3", "Euro"}});
  TLocalProxy* units = Open(Q("Unit"));
  // The cast picks the overload for a record, as RecordCaption also takes a number and a text ID.
  // A null record has an empty caption, not an "Unknown" one.
  EXPECT_EQ(units->RecordCaption(static_cast<const TRecord*>(nullptr)), QString());
  EXPECT_EQ(units->RecordCaption(3), Q("Euro"));
  // A missing record is named by table and ID, whether the ID came as a number or as text.
  EXPECT_EQ(units->RecordCaption(999), Q("Unknown Unit ID (999)"));
  EXPECT_EQ(units->RecordCaption(Q("x")), Q("Unknown Unit ID (x)"));
  // Once set, the function decides the caption in place of the record's name: record 3 turns from
  // "Euro" into "#3".
  units->SetOnGetRecordCaption([](const TRecord* ARecord) { return Q("#") + ARecord->ID(); });
  EXPECT_EQ(units->RecordCaption(Q("3")), Q("#3"));
  // An ID is passed through only if its record exists; 4 is not in the table and gives -1.
  EXPECT_EQ(units->ScreenIDInt(3), 3);
  EXPECT_EQ(units->ScreenIDInt(Q("4")), -1);
}

TEST_F(ProxyTest, ErasingReportsMissingAndProtectedRecords) {
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_3", ""}, {"1", "a"}, {"2", "b"}, {"3", "c"}});
  auto* units = TLocalProxy::Create<TGuardedProxy>(Container.get(), nullptr, Q("Unit"), Folder);
  units->Finalize();

  // EraseRecord returns the reason for a refusal, and an empty text when the record was erased.
  EXPECT_EQ(units->EraseRecord(Q("999")), Q("Record not found (ID = 999)"));
  EXPECT_EQ(units->EraseRecord(Q("1")), Q("Record is protected for system integrity (ID = 1)"));
  EXPECT_TRUE(InfoCenter().HasInfoType(3));
  EXPECT_TRUE(InfoCenter().HasInfoType(2));
  // Neither refusal has touched the list. The leading row "_3" of the file is not among the
  // records either.
  EXPECT_EQ(IDs(units->Records()), (QStringList{"1", "2", "3"}));

  // The record after the erased one becomes the active record.
  EXPECT_EQ(units->EraseRecord(Q("2")), QString());
  EXPECT_EQ(IDs(units->Records()), (QStringList{"1", "3"}));
  // An erased record leaves Records but is kept in DeletedRecords.
  EXPECT_EQ(IDs(units->DeletedRecords()), QStringList{"2"});
  ASSERT_TRUE(units->ActiveRecord());
  EXPECT_EQ(units->ActiveRecord()->ID(), Q("3"));
  // "Field0" shows the ID of the active record, so it has to move on together with it.
  EXPECT_EQ(Value(units, Q("Field0")), Q("3"));
  EXPECT_TRUE(units->Modified());
  // Through the store interface.
  QString text;
  // The interface has its own form of the call: it returns whether the record was erased and hands
  // the reason out through the text. Record 2 now counts as missing, although it is still among
  // the deleted records.
  EXPECT_FALSE(static_cast<IRecordStore*>(units)->EraseRecord(Q("2"), text));
  EXPECT_EQ(text, Q("Record not found (ID = 2)"));
}

TEST_F(ProxyTest, FieldNamesLeadToTheTablesTheyReferTo) {
  // Only tables with an open store can be found, so these are opened before the field names are
  // asked for.
  for (const char* table : {"Area", "UnitClass"})
    Open(Q(table));
  TLocalProxy* units = Open(Q("Unit"));
  // A digit may stand between the table and "ID". "ClassID" is completed with the store's own
  // table, Unit, to UnitClass. "ID" alone names no table, "IDArea" does not end in "ID", and no
  // Sector store is open for "SectorID".
  const struct {
    const char* Field;
    const char* Table; // nullptr: none
  } cases[] = {{"AreaID", "Area"},       {"Area1ID", "Area"},  {"Area2ID", "Area"},
               {"ClassID", "UnitClass"}, {"ID", nullptr},      {"Name_EN", nullptr},
               {"IDArea", nullptr},      {"SectorID", nullptr}};
  for (const auto& c : cases) {
    const TProxy* proxy = units->FieldNameToProxy(Q(c.Field));
    // A missing store and an expected nullptr both become an empty text, so one comparison covers
    // both outcomes.
    EXPECT_EQ(proxy ? proxy->TableName() : QString(), c.Table ? Q(c.Table) : QString()) << c.Field;
  }
}

TEST_F(ProxyTest, RecordSlotsShowTheActiveRecordAndWriteIntoIt) {
  // Each AreaID in the Unit table below points at one of these records.
  WriteTable(Q("Area"), {"ID", "Name_EN"}, {{"_2", ""}, {"1", "Germany"}, {"2", "France"}});
  WriteTable(
      Q("Unit"), {"ID", "Name_EN", "AreaID", "Subs", "Modified"},
      {{"_5-2", "", "", "", ""}, {"5-1", "Euro", "1", "", ""}, {"1", "Admin's", "2", "", ""}});
  // AreaID can only lead to its table while a store for that table is open.
  Open(Q("Area"));
  TLocalProxy* units = Open(Q("Unit"));
  units->Finalize();
  // A field that refers to a table offers its records.
  const TSlot* area = units->Slots()->GetSlotByName(Q("Field2"));
  ASSERT_TRUE(area);
  EXPECT_EQ(area->RecordValueList(), Directory.LocalStore(Q("Area"))->Records());
  // The slots are numbered by column from 0: "Field0" is ID, "Field1" Name_EN, "Field2" AreaID,
  // "Field3" Subs and "Field4" Modified.
  EXPECT_EQ(Value(units, Q("Field0")), Q("5-1"));
  EXPECT_EQ(Value(units, Q("Field1")), Q("Euro"));
  EXPECT_EQ(Value(units, Q("Field Name2")), Q("AreaID"));
  EXPECT_EQ(Value(units, Q("Field Size1")), Q("40"));
  EXPECT_FALSE(units->Slots()->GetSlotByName(Q("Field3"))->Enabled());

  // User 5 edits his own record, not the administrator's.
  units->Slots()->GetSlotByName(Q("Field1"))->SetValue(Q("Euro area"));
  EXPECT_EQ(units->Records()->GetByID(Q("5-1"))->Name(), Q("Euro area"));
  EXPECT_TRUE(units->Records()->GetByID(Q("5-1"))->Modified());
  EXPECT_TRUE(units->Slots()->GetSlotByName(Q("Field1"))->Editable());
  // Modified stays closed to editing even in the user's own record.
  EXPECT_FALSE(units->Slots()->GetSlotByName(Q("Field4"))->Editable());
  // Writing an ID into "Field0" does not rename the record; it makes the record with that ID
  // active, and the other slots then show its values.
  units->Slots()->GetSlotByName(Q("Field0"))->SetValue(Q("1"));
  EXPECT_EQ(Value(units, Q("Field1")), Q("Admin's"));
  EXPECT_FALSE(units->Slots()->GetSlotByName(Q("Field1"))->Editable());
  // Only the administrator edits the definitions.
  EXPECT_FALSE(units->Slots()->GetSlotByName(Q("Field Name1"))->Editable());
  // User "1" is the administrator. The slots are not built again here: a change of user shows the
  // next time Editable is asked.
  User.UserID = Q("1");
  EXPECT_TRUE(units->Slots()->GetSlotByName(Q("Field Name1"))->Editable());
  EXPECT_TRUE(units->Slots()->GetSlotByName(Q("Field1"))->Editable());
  // Administrator rights need a verified password.
  User.LoggedIn = false;
  EXPECT_FALSE(units->Slots()->GetSlotByName(Q("Field Name1"))->Editable());
}

// A finalized store puts its record slots off with its first record active. Built anew before
// anyone asked (as a field command builds them), they stay as built: asking for the list later
// makes nothing again, so a record chosen meanwhile stays in "Field0" and active.
TEST_F(ProxyTest, RecordSlotsPutOffAtTheFinalizingAreMadeOnce) {
  User.UserID = Q("1");
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_3", ""}, {"1", "Euro"}, {"2", "Dollar"}});
  TLocalProxy* units = Open(Q("Unit"));
  units->Finalize();
  // The active record is set although the slots are still put off, so it does not depend on them.
  EXPECT_TRUE(units->SlotsPutOff());
  ASSERT_TRUE(units->ActiveRecord());
  EXPECT_EQ(units->ActiveRecord()->ID(), Q("1"));

  units->BuildRecordSlots();
  EXPECT_FALSE(units->SlotsPutOff());
  Outside->Send(msgInsertField, units, 1, 1);
  TRecord* made = nullptr;
  // MakeRecord returns an error text, empty on success, and hands the new record out through its
  // second argument. The null first argument means that there is no super record.
  ASSERT_EQ(units->MakeRecord(nullptr, made), QString());
  ASSERT_TRUE(made);
  EXPECT_EQ(units->ActiveRecord(), made);
  EXPECT_EQ(Value(units, Q("Field0")), made->ID());
  EXPECT_EQ(Value(units, Q("Field Name1")), Q("<new field>"));
  // Counted one by one, because GetSlotByName returns a single slot and would not reveal a second
  // set built on top of the first.
  int values = 0;
  for (qsizetype i = 0; i < units->Slots()->Count(); ++i)
    if (units->Slots()->GetSlot(int(i))->Name() == Q("Field1")) ++values;
  EXPECT_EQ(values, 1);
}

TEST_F(ProxyTest, NamesThatAreNoIdentifiersAreRefused) {
  User.UserID = Q("1");
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_1", ""}, {"1", "Euro"}});
  TLocalProxy* units = Open(Q("Unit"));
  units->Finalize();
  // The pointer is used again after each refused value, so a refusal must leave this slot in
  // place.
  TSlot* fieldName = units->Slots()->GetSlotByName(Q("Field Name1"));
  // A blank inside, path characters, a leading digit and an empty text. Each is refused by leaving
  // the old name in the slot.
  for (const char* bad : {"Name EN", "../x", "1st", ""}) {
    fieldName->SetValue(Q(bad));
    EXPECT_EQ(fieldName->Value(), Q("Name_EN")) << bad;
  }
  EXPECT_EQ(units->FieldDefinitions()->FieldDefinitions(1)->FieldName(), Q("Name_EN"));
  // An accepted name has to reach the definition, the field names that the records report and the
  // caption of the value slot.
  fieldName->SetValue(Q("Label"));
  EXPECT_EQ(units->FieldDefinitions()->FieldDefinitions(1)->FieldName(), Q("Label"));
  EXPECT_EQ(units->Records()->Records(0)->FieldNames(1), Q("Label"));
  EXPECT_EQ(units->Slots()->GetSlotByName(Q("Field1"))->Caption(), Q("Label"));

  TSlot* tableName = units->Slots()->GetSlotByName(Q("Table Name"));
  // The table name also determines the name of the file, so a path must be refused before either
  // of them changes.
  tableName->SetValue(Q("../../etc/passwd"));
  EXPECT_EQ(units->TableName(), Q("Unit"));
  EXPECT_EQ(units->TableFileName(), TableFile(Q("Unit")));
  tableName->SetValue(Q("Measure"));
  EXPECT_EQ(units->TableFileName(), TableFile(Q("Measure")));
  // The directory follows the new name at once, and the old name no longer finds this store.
  EXPECT_EQ(Directory.LocalStore(Q("Measure")), units);
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), nullptr);
}

TEST_F(ProxyTest, AStoreThatGoesLeavesTheOtherStoresListed) {
  TLocalProxy* units = Open(Q("Unit"));
  TLocalProxy* again = Open(Q("Unit"));
  TLocalProxy* areas = Open(Q("Area"));
  // The earlier store of a table goes: the later one still answers for it.
  Container->RemoveAgent(units);
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), again);
  EXPECT_EQ(Directory.LocalStore(Q("Area")), areas);
  // A renamed store is forgotten under its new name; the store that took its old name stays.
  again->Slots()->GetSlotByName(Q("Table Name"))->SetValue(Q("Measure"));
  // Takes the name that the renamed store gave up, so removing that store under the name it had at
  // first would strike out this one.
  TLocalProxy* fresh = Open(Q("Unit"));
  EXPECT_EQ(Directory.LocalStore(Q("Measure")), again);
  Container->RemoveAgent(again);
  EXPECT_EQ(Directory.LocalStore(Q("Measure")), nullptr);
  // GetUserProxyByTable ignores letter case, unlike LocalStore, so both ways of looking up have to
  // forget the store.
  EXPECT_EQ(Directory.GetUserProxyByTable(Q("measure")), nullptr);
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), fresh);
  EXPECT_EQ(Directory.GetUserProxyByTable(Q("unit")), fresh);
  EXPECT_EQ(Directory.LocalStore(Q("Area")), areas);
  Container->RemoveAgent(fresh);
  EXPECT_EQ(Directory.LocalStore(Q("Unit")), nullptr);
  EXPECT_EQ(Directory.GetUserProxyByTable(Q("UNIT")), nullptr);
}

TEST_F(ProxyTest, MakingARecordUnderASuperRecord) {
  // The leading row and the only record both stand at 5-1, so the next record made is 5-2.
  WriteTable(Q("Sector"), {"ID", "Name_EN", "Subs"}, {{"_5-1", "", ""}, {"5-1", "Top", ""}});
  TLocalProxy* sectors = Open(Q("Sector"));
  sectors->Finalize();
  TRecord* top = sectors->Records()->GetByID(Q("5-1"));
  TRecord* record = nullptr;
  // The new record is entered in the Subs of its super record and becomes the active one.
  EXPECT_EQ(sectors->MakeRecord(top, record), QString());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ID(), Q("5-2"));
  EXPECT_EQ(top->Subs(), Q("5-2"));
  EXPECT_EQ(sectors->ActiveRecord(), record);
  EXPECT_EQ(Value(sectors, Q("Field0")), Q("5-2"));
  // Through a message, naming the super record.
  Outside->Send(msgAddRecord, sectors, 0, 0, nullptr, Q("5-2"));
  EXPECT_EQ(IDs(sectors->Records()), (QStringList{"5-1", "5-2", "5-3"}));
  EXPECT_EQ(sectors->Records()->GetByID(Q("5-2"))->Subs(), Q("5-3"));
}

TEST_F(ProxyTest, DuplicatesAreErasedFromTheEndOfTheList) {
  WriteTable(Q("Unit"), {"ID", "Code"}, {{"_3", ""}, {"1", "a"}, {"2", "b"}, {"3", "a"}});
  TLocalProxy* units = Open(Q("Unit"));
  units->Finalize();
  // The field to compare is named in the message. Records 1 and 3 share the code "a"; going from
  // the end, 3 is met first and stays, and 1 is removed as its duplicate.
  Outside->Send(msgEraseDuplicates, units, 0, 0, nullptr, Q("Code"));
  EXPECT_EQ(IDs(units->Records()), (QStringList{"2", "3"}));
  EXPECT_TRUE(InfoTexts().contains(Q("Unit|1 record(s) removed.")))
      << InfoTexts().join(Q(" / ")).toStdString();
  InfoCenter().ClearInfos(nullptr, -1);
  // A field name the table does not have is reported, and this message carries no table ahead of
  // the bar.
  Outside->Send(msgEraseDuplicates, units, 0, 0, nullptr, Q("Nope"));
  EXPECT_TRUE(InfoTexts().contains(Q("|Invalid FieldName: Nope")));
}

TEST_F(ProxyTest, TrailingBlanksAreCleanedFromOneField) {
  WriteTable(Q("Unit"), {"ID", "Code"}, {{"_3", ""}, {"1", "a  "}, {"2", " b"}, {"3", "c "}});
  TLocalProxy* units = Open(Q("Unit"));
  units->Finalize();
  // Only blanks at the end go: "a  " and "c " are shortened, while " b" keeps its leading blank
  // and is not counted, which makes two cleaned records.
  Outside->Send(msgCleanFieldValues, units, 0, 0, nullptr, Q("Code"));
  QStringList codes;
  for (qsizetype i = 0; i < units->Records()->Count(); ++i)
    codes << units->Records()->Records(i)->Code();
  EXPECT_EQ(codes, (QStringList{"a", " b", "c"}));
  EXPECT_TRUE(InfoTexts().contains(Q("Unit|2 record(s) cleaned")));
  EXPECT_TRUE(units->Modified());
}

TEST_F(ProxyTest, DuplicatedRecordsTakeTheFilledRecordSlots) {
  WriteTable(Q("Unit"), {"ID", "Code", "DefCode", "Name_EN"},
             {{"_5-2", "", "", ""}, {"5-1", "E", "EUR", "Euro"}, {"5-2", "D", "USD", "Dollar"}});
  TLocalProxy* units = Open(Q("Unit"));
  units->Finalize();
  // No record shown, one override.
  units->Slots()->GetSlotByName(Q("Field0"))->SetValue(QString());
  units->Slots()->GetSlotByName(Q("Field3"))->SetValue(Q("x"));
  // The records to copy are given as a list of IDs separated by commas.
  units->Slots()->GetSlotByName(Q("Records"))->SetValue(Q("5-1,5-2"));
  Outside->Send(msgDuplicateRecords, units);
  ASSERT_EQ(IDs(units->Records()), (QStringList{"5-1", "5-2", "5-3", "5-4"}));
  const TRecord* first = units->Records()->GetByID(Q("5-3"));
  const TRecord* second = units->Records()->GetByID(Q("5-4"));
  // Code and DefCode were left empty in the slots, so each copy keeps the values of its source;
  // only Name_EN, which is "Field3", is replaced by "x" in both.
  EXPECT_EQ(first->Code(), Q("E"));
  EXPECT_EQ(first->DefCode(), Q("EUR"));
  EXPECT_EQ(first->StrValuesByName(Q("Name_EN")), Q("x"));
  EXPECT_EQ(second->Code(), Q("D"));
  EXPECT_EQ(second->StrValuesByName(Q("Name_EN")), Q("x"));
  // The copy made last is the one shown afterwards.
  EXPECT_EQ(Value(units, Q("Field0")), Q("5-4"));
}

namespace {

// Checks the links from both ends: a store that items refers to is among its sub agents and has
// items among its super agents, and must not have items as a sub agent as well.
void ExpectItemsReferToUnitsAndClassesOnly(TLocalProxy* items, TLocalProxy* units,
                                           TLocalProxy* classes, TLocalProxy* frequencies) {
  EXPECT_TRUE(items->SubAgents()->ContainsAgent(units));
  EXPECT_TRUE(items->SubAgents()->ContainsAgent(classes));
  EXPECT_FALSE(items->SubAgents()->ContainsAgent(frequencies));
  EXPECT_TRUE(units->SuperAgents()->ContainsAgent(items));
  EXPECT_FALSE(units->SubAgents()->ContainsAgent(items));
  EXPECT_FALSE(classes->SubAgents()->ContainsAgent(items));
}

} // namespace

TEST_F(ProxyTest, StoresOfReferencedTablesAreSubAgents) {
  // The references come from the names of the columns, so the table needs no records.
  WriteTable(Q("DataItem"), {"ID", "UnitID", "ClassID"}, {{"_1", "", ""}});
  TLocalProxy* items = Open(Q("DataItem"));
  TLocalProxy* units = Open(Q("Unit"));
  TLocalProxy* classes = Open(Q("DataItemClass"));
  // Items have no field that refers to the frequencies.
  TLocalProxy* frequencies = Open(Q("Frequency"));
  // Refreshed only when all four are open, since items was opened before the stores it refers to.
  for (TLocalProxy* proxy : {items, units, classes, frequencies})
    proxy->RefreshNetwork();
  ExpectItemsReferToUnitsAndClassesOnly(items, units, classes, frequencies);
}

TEST_F(ProxyTest, StoresReadingTheirReferencesOnceFindTheSameNetwork) {
  // "<table>ID", "<table>1ID" and "<table>2ID" refer; a name that goes on after "ID" does not.
  WriteTable(Q("DataItem"), {"ID", "Unit2ID", "ClassID", "FrequencyIDs"}, {{"_1", "", "", ""}});
  // Stores of one class, and user stores among system ones.
  for (const bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "mixed classes" : "one class");
    // In the mixed round units and classes are user stores, while items and frequencies stay
    // system stores, so the references cross from one class to the other.
    const auto open = [this, mixed](const char* ATable) -> TLocalProxy* {
      return mixed
                 ? TLocalProxy::Create<TLocalUserProxy>(Container.get(), nullptr, Q(ATable), Folder)
                 : Open(Q(ATable));
    };
    TLocalProxy* items = Open(Q("DataItem"));
    TLocalProxy* units = open("Unit");
    TLocalProxy* classes = open("DataItemClass");
    TLocalProxy* frequencies = Open(Q("Frequency"));
    {
      // Lives to the end of the block, so it covers all four refreshes, while the network is
      // checked after it has ended.
      const TProxyReferenceScope once;
      for (TLocalProxy* proxy : {items, units, classes, frequencies})
        proxy->RefreshNetwork();
    }
    ExpectItemsReferToUnitsAndClassesOnly(items, units, classes, frequencies);
    for (TLocalProxy* proxy : {items, units, classes, frequencies}) {
      // Each store leaves the network and the container, so that the second round does not meet
      // stores of the first.
      proxy->ExitNetwork();
      Container->RemoveAgent(proxy);
    }
  }
}

// Stores take only stores into their networks: another agent entering tells none of them, however
// many there are, while a store entering is still taken by those that refer to it.
TEST_F(ProxyTest, OnlyStoresEnteringTheNetworkTellTheStores) {
  WriteTable(Q("DataItem"), {"ID", "UnitID", "ClassID"}, {{"_1", "", ""}});
  TLocalProxy* units = Open(Q("Unit"));
  TLocalProxy* classes = Open(Q("DataItemClass"));
  TLocalProxy* frequencies = Open(Q("Frequency"));
  for (TLocalProxy* proxy : {units, classes, frequencies})
    proxy->EnterNetwork();
  // The count keeps running across agents, so only the difference from a value taken just before
  // says anything.
  quint64 before = TAgent::NetworkNotices();
  TAgent* other = MakeAgent<TAgent>({.Owner = Container.get(), .IntraClassName = Q("other")});
  other->EnterNetwork();
  EXPECT_EQ(TAgent::NetworkNotices() - before, 0U);
  // It heeds any agent itself: gone, so that only the stores hear of the next one.
  other->ExitNetwork();
  Container->RemoveAgent(other);

  TLocalProxy* items = Open(Q("DataItem"));
  before = TAgent::NetworkNotices();
  items->EnterNetwork();
  // One notice for each of the three stores already in the network. Frequencies is told as well,
  // though it does not take items.
  EXPECT_EQ(TAgent::NetworkNotices() - before, 3U);
  EXPECT_TRUE(units->SuperAgents()->ContainsAgent(items));
  EXPECT_TRUE(classes->SuperAgents()->ContainsAgent(items));
  EXPECT_FALSE(frequencies->SuperAgents()->ContainsAgent(items));
  EXPECT_TRUE(items->SubAgents()->ContainsAgent(units));
}

TEST_F(ProxyTest, ConstantsCodeListsTheRecordsUnderTheTablePrefix) {
  // A row describes the table named in its DefCode. Frequency has a row but no prefix, and Area,
  // opened further down, has no row.
  WriteTable(Q("Table"), {"ID", "DefCode", "TableTypeID", "ConstantPrefix"},
             {{"_56", "", "", ""}, {"31", "Unit", "0", "cUnit"}, {"12", "Frequency", "1", ""}});
  WriteTable(Q("Unit"), {"ID", "DefCode"}, {{"_2", ""}, {"1", "Euro"}, {"2", "Dollar"}});
  WriteTable(Q("Frequency"), {"ID", "DefCode"}, {{"_1", ""}, {"1", "Y"}});
  Open(Q("Table"));
  TLocalProxy* units = Open(Q("Unit"));
  TLocalProxy* frequencies = Open(Q("Frequency"));
  // Each record gives the prefix, its DefCode and its ID: "cUnit" and "Euro" of record 1 become
  // "cUnitEuro = 1;". Line breaks stand between the lines, with none at the end.
  EXPECT_EQ(units->ConstantsCode(), Q("cUnitEuro = 1;\ncUnitDollar = 2;"));
  // Without a prefix there is no code, even though the table has a record.
  EXPECT_EQ(frequencies->ConstantsCode(), QString());
  EXPECT_EQ(units->TableTypeID(), 0);
  EXPECT_EQ(frequencies->TableTypeID(), 1);
  EXPECT_EQ(units->ClassCaption(), Q("Metadata"));
  EXPECT_EQ(frequencies->ClassCaption(), Q("Vaduroza"));
  // A table without a row gives empty code and type -1, and the failed search is reported.
  TLocalProxy* areas = Open(Q("Area"));
  EXPECT_EQ(areas->ConstantsCode(), QString());
  EXPECT_EQ(areas->TableTypeID(), -1);
  EXPECT_TRUE(InfoTexts().contains(Q("|Invalid TableName: Area")));
}

// A compile finds each table's record through an index: the same record the search by DefCode
// finds (the first, letter case ignored, then taken only under the exact name), also after the
// table records change.
TEST_F(ProxyTest, TableTypesFoundThroughTheIndexAreThoseOfTheSearch) {
  WriteTable(Q("Table"), {"ID", "DefCode", "TableTypeID"},
             {{"_56", "", ""},
              {"30", "unit", "3"},
              {"31", "Unit", "0"},
              {"12", "Frequency", "1"},
              {"13", "FREQUENCY", "2"},
              {"15", "Area", "2"}});
  TLocalProxy* tables = Open(Q("Table"));
  const QList<TLocalProxy*> stores = {Open(Q("Unit")), Open(Q("Frequency")), Open(Q("Area")),
                                      Open(Q("Region"))};
  // "Unit" meets record 30, "unit", first and is refused for its letter case, so it gives -1
  // although record 31 would match exactly. Frequency takes record 12 and not 13, Area takes 15,
  // and Region has no row.
  const QList<int> searched = {-1, 1, 2, -1};
  QList<int> types;
  for (const TLocalProxy* store : stores)
    types << store->TableTypeID();
  EXPECT_EQ(types, searched);
  // Stays alive to the end of the test, so the changes to the records below happen while the index
  // is in use.
  const TProxyReferenceScope scope;
  types.clear();
  for (const TLocalProxy* store : stores)
    types << store->TableTypeID();
  EXPECT_EQ(types, searched);
  // A record put in front takes the place of a later one of the same code.
  TRecordList* records = tables->Records();
  // The copy keeps the DefCode "Frequency" and goes in at position 0, ahead of record 12; its type
  // is then set to 3 to tell the two apart.
  TRecord* front = records->AddRecordCopy(records->GetByID(Q("12")), 0);
  front->SetValuesByName(Q("TableTypeID"), 3);
  EXPECT_EQ(stores.at(1)->TableTypeID(), 3);
  // With the copy gone, record 12 is the first match again, so the index must follow removals as
  // well as additions.
  records->RemoveRecord(front);
  EXPECT_EQ(stores.at(1)->TableTypeID(), 1);
}

} // namespace
