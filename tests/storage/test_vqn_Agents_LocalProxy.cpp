// Local tables: the rowset files they load from and save to, the ID counter in the Defaults row,
// saving records and whole tables, damaged files, the shipped content and structuring.
#include "ProxyFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_TableFields.h"
#include "core/records/vqn_VirtualRecordTable.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A table of the user database: the standard table carries the permission fields.
class TUserTableProxy : public TLocalProxy {
  PEMLA_AGENT_CLASS
public:
  using TLocalProxy::TLocalProxy;

protected:
  // With this true, the standard table made for a missing file ends with PermRead and PermWrite
  // after its usual seven fields.
  bool HasPermissionFields() const override { return true; }
};

const TAgentClass* TUserTableProxy::StaticAgentClass() {
  // The static local registers the class on the first call only; later calls return the same
  // pointer.
  static const TAgentClass* cls = RegisterAgentClass<TUserTableProxy, TLocalProxy>();
  return cls;
}

// Gives the tests two views of a table: the field names as the proxy holds them in memory, and the
// row IDs as they stand on disk, read through a data set of its own so that nothing a proxy keeps
// in memory can hide what was written.
class LocalProxyTest : public TProxyTest {
protected:
  QStringList FieldNames(const TProxy* AProxy) const {
    QStringList names;
    for (qsizetype i = 0; i < AProxy->FieldDefinitions()->Count(); ++i)
      names << AProxy->FieldDefinitions()->FieldDefinitions(i)->FieldName();
    return names;
  }
  // The IDs of the file's rows, Defaults row included.
  QStringList FileRowIDs(const QString& ATable) const {
    TMemoryDataSet table;
    QStringList ids;
    // An unreadable file yields a marker instead of an empty list, so a failed comparison shows
    // the reason and is not taken for a table without rows.
    if (!table.LoadFromXMLFile(TableFile(ATable))) return {Q("<unreadable>")};
    for (table.First(); !table.Eof(); table.Next())
      ids << table.Fields(0)->AsString();
    return ids;
  }
};

TEST_F(LocalProxyTest, AMissingFileMakesTheStandardTableWrittenAtTheNextSave) {
  TLocalProxy* units = Open(Q("Unit"));
  EXPECT_EQ(FieldNames(units),
            (QStringList{"ID", "Code", "DefCode", "Name_EN", "Name_DE", "Name_FR", "Modified"}));
  // The new table holds one record besides the Defaults row. Both carry ID 1, so the counter
  // already accounts for that record and the next one would get 2.
  EXPECT_EQ(IDs(units->Records()), QStringList{"1"});
  EXPECT_EQ(units->FieldDefinitions()->Defaults()->ID(), Q("1"));
  EXPECT_EQ(units->Records()->Records(0)->StrValuesByName(Q("Modified")), Q("2023-03-15 12-00-00"));
  // So far the table exists in memory only. The modified flag stands for the pending write, which
  // the save message below carries out and then clears.
  EXPECT_TRUE(units->Modified());
  EXPECT_FALSE(QFileInfo::exists(TableFile(Q("Unit"))));

  Outside->Send(msgSaveRecords, units);
  EXPECT_FALSE(units->Modified());
  EXPECT_EQ(FileBytes(TableFile(Q("Unit"))),
            FileBytes(FixturePath(Q("xmltable_unit_standard_empty.xml"))));

  auto* users =
      TLocalProxy::Create<TUserTableProxy>(Container.get(), nullptr, Q("Division"), Folder);
  // The seven standard fields checked above are skipped, which leaves the permission fields at
  // indexes 7 and 8.
  EXPECT_EQ(FieldNames(users).mid(7), (QStringList{"PermRead", "PermWrite"}));
  EXPECT_EQ(users->FieldDefinitions()->FieldDefinitions(7)->FieldType(), ftMemo);
}

TEST_F(LocalProxyTest, ATableWrittenReadBackAndWrittenAgainGivesTheSameBytes) {
  // The accounts of the login tests: every kind of value a table holds.
  const QString golden = FixturePath(Q("xmltable_user_two_accounts.xml"));
  ASSERT_TRUE(QFile::copy(golden, TableFile(Q("User"))));
  TLocalProxy* users = Open(Q("User"));
  ASSERT_EQ(users->LoadError(), QString());
  EXPECT_EQ(IDs(users->Records()), (QStringList{"1", "2"}));
  const TRecord* anna = users->Records()->GetByID(Q("2"));
  // Quotes, ampersand and angle brackets have a meaning of their own in XML, so they come back
  // unchanged only if writing and reading agree on the escaping.
  EXPECT_EQ(anna->StrValuesByName(Q("LastName")), Q("O'Neil & <Sons> \"Ltd\""));
  EXPECT_EQ(anna->StrValuesByName(Q("FirstName")), Q("J\xc3\xbcrgen"));
  EXPECT_EQ(anna->StrValuesByName(Q("Info_EN")), Q("line 1\r\nline 2\ttab"));
  EXPECT_EQ(anna->StrValuesByName(Q("Modified")), Q("2013-05-17 14-30-05"));
  EXPECT_TRUE(users->Records()->GetByID(Q("1"))->StrValuesByName(Q("LastName")).isEmpty());

  EXPECT_EQ(users->SaveTable(), QString());
  EXPECT_EQ(FileBytes(TableFile(Q("User"))), FileBytes(golden));

  // The same table made record by record gives the same file.
  QFile::remove(TableFile(Q("User")));
  WriteTable(Q("Seed"), {"ID"}, {{"_1"}});
  // The table takes its fields from the proxy's definitions. BuildFields has to come before the
  // first Append, as the rows are filled field by field.
  TVirtualRecordTable made(users);
  made.BuildFields();
  made.Append();
  made.WriteRecordToTable(users->FieldDefinitions()->Defaults());
  // In memory the Defaults record has the plain ID 2, the same as the last account. The underscore
  // that marks the Defaults row in the file is therefore put on by hand, after the record's values
  // are written and before the row is posted.
  made.Fields(0)->SetAsString(Q("_2"));
  made.Post();
  for (qsizetype i = 0; i < users->Records()->Count(); ++i) {
    made.Append();
    made.WriteRecordToTable(users->Records()->Records(i));
    made.Post();
  }
  EXPECT_EQ(made.SaveToXML(), FileBytes(golden));
}

TEST_F(LocalProxyTest, NewRecordsCountOnFromTheDefaultsRow) {
  // The new number is the one in the Defaults row plus one, and the prefix comes from the current
  // user, not from the counter: "41" gives user 17 the ID "17-42", while user 1 gets plain "42".
  // Numbers already taken are passed over: from "5-1" the next would be "5-2", but that and "5-3"
  // are present, so "5-4" is given.
  const struct {
    const char* User;
    const char* Defaults;
    QStringList Present;
    const char* NewID;
  } cases[] = {
      {"17", "17-41", {}, "17-42"},
      {"1", "41", {}, "42"},
      {"17", "41", {}, "17-42"},
      // a counter left behind by a hand-edited file hands out no ID twice
      {"5", "5-1", {"5-2", "5-3"}, "5-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NewID);
    // Set before NewRecord is called, because the prefix of the new ID depends on it.
    User.UserID = Q(c.User);
    QList<QStringList> rows = {{Q("_") + Q(c.Defaults), Q("")}};
    for (const QString& id : c.Present)
      rows << QStringList{id, Q("present")};
    WriteTable(Q("Unit"), {"ID", "Name_EN"}, rows);
    TLocalProxy* units = Open(Q("Unit"));
    TRecord* record = nullptr;
    EXPECT_EQ(units->NewRecord(record), QString());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ID(), Q(c.NewID));
    // The counter moves on as soon as the record is made, before anything is saved.
    EXPECT_EQ(units->FieldDefinitions()->Defaults()->ID(), Q(c.NewID));
    EXPECT_TRUE(units->Modified());
    record->SetName(Q("new"));
    EXPECT_EQ(units->SaveRecord(record), QString());
    EXPECT_FALSE(record->Modified());
    // Saving the single record also writes the advanced counter into the Defaults row and puts the
    // new row last. In the fourth case the file then reads _5-4, 5-2, 5-3, 5-4.
    QStringList expected = QStringList{Q("_") + Q(c.NewID)} + c.Present + QStringList{Q(c.NewID)};
    EXPECT_EQ(FileRowIDs(Q("Unit")), expected);
    // The proxy leaves the container before the next pass writes its own Unit file, so no pass
    // works with the records or counter of an earlier one.
    Container->RemoveAgent(units);
  }
}

TEST_F(LocalProxyTest, SavingARecordOverwritesItsRowAndLeavesTheOthers) {
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_5-2", ""}, {"5-1", "Euro"}, {"5-2", "Dollar"}});
  TLocalProxy* units = Open(Q("Unit"));
  TRecord* dollar = units->Records()->GetByID(Q("5-2"));
  // This change stays in memory. It would turn up in the file if saving one record wrote the whole
  // table.
  units->Records()->GetByID(Q("5-1"))->SetName(Q("changed, not saved"));
  dollar->SetName(Q("US Dollar"));
  // The message carries the ID of one record as its text, and only that record is saved. The
  // second proxy then loads the file afresh, so the captions below come from disk.
  Outside->Send(msgCheckDefinition, units, 0, 0, nullptr, Q("5-2"));
  TLocalProxy* reread = Open(Q("Unit"));
  EXPECT_EQ(reread->RecordCaption(Q("5-1")), Q("Euro"));
  EXPECT_EQ(reread->RecordCaption(Q("5-2")), Q("US Dollar"));
  // A record saved unchanged writes nothing.
  EXPECT_EQ(units->SaveRecord(dollar), QString());
}

TEST_F(LocalProxyTest, AFileOfAnEarlierVersionGainsTheNewFieldsAndKeepsItsOwn) {
  // Locators as an earlier version wrote them: without item and frequency, with a column the
  // program does not know.
  WriteTable(Q("SeriesLocator"), {"ID", "Name_EN", "ResourceID", "Registry", "Legacy"},
             {{"_7", "", "", "", ""}, {"7", "BBK : UA", "3", "0,0,1", "kept"}});
  TLocalProxy* locators = Open(Q("SeriesLocator"));
  ASSERT_EQ(locators->LoadError(), QString());
  TRecord* locator = locators->Records()->GetByID(Q("7"));
  ASSERT_NE(locator, nullptr);
  // Fields that the definition has and the file lacks are added to the loaded records with empty
  // values.
  for (const QLatin1StringView field :
       {SeriesLocatorField::ItemID, SeriesLocatorField::FrequencyID}) {
    EXPECT_TRUE(locator->IsValidField(field)) << field.data();
    EXPECT_EQ(locator->StrValuesByName(field), QString());
  }
  EXPECT_EQ(locator->Name(), Q("BBK : UA"));
  EXPECT_EQ(locator->StrValuesByName(Q("Legacy")), Q("kept"));
  EXPECT_EQ(locators->FieldDefinitions()->Defaults()->ID(), Q("7"));
  // Loading alone changes nothing; the next save writes the new fields beside the old ones.
  EXPECT_FALSE(locators->Modified());
  locator->SetValuesByName(SeriesLocatorField::ItemID, Q("12"));
  Outside->Send(msgSaveRecords, locators);
  EXPECT_FALSE(locators->Modified());
  TMemoryDataSet file;
  ASSERT_TRUE(file.LoadFromXMLFile(TableFile(Q("SeriesLocator"))));
  QStringList rows;
  for (file.First(); !file.Eof(); file.Next()) {
    QStringList values;
    for (const char* column :
         {"ID", "Name_EN", "ResourceID", "Registry", "Legacy", "ItemID", "FrequencyID"})
      values << (file.FieldByName(QLatin1String(column))
                     ? file.FieldByName(QLatin1String(column))->AsString()
                     : Q("<none>"));
    rows << values.join(QLatin1Char('|'));
  }
  // The Defaults row has its ID and six empty values. Record 7 keeps its unknown Legacy column,
  // has 12 as its item and ends with an empty frequency.
  EXPECT_EQ(rows, (QStringList{"_7||||||", "7|BBK : UA|3|0,0,1|kept|12|"}));
}

TEST_F(LocalProxyTest, ADeletedRecordLeavesTheFileAtTheWholeTableSave) {
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_3", ""}, {"1", "a"}, {"2", "b"}, {"3", "c"}});
  TLocalProxy* units = Open(Q("Unit"));
  // Erasing takes the record out of memory; the file follows only with the save of the whole
  // table, which also empties the list of deleted records. The counter stays at 3.
  EXPECT_EQ(units->EraseRecord(Q("2")), QString());
  // Until the table is saved, the row stays.
  EXPECT_EQ(FileRowIDs(Q("Unit")), (QStringList{"_3", "1", "2", "3"}));
  Outside->Send(msgSaveRecords, units);
  EXPECT_EQ(FileRowIDs(Q("Unit")), (QStringList{"_3", "1", "3"}));
  EXPECT_TRUE(units->DeletedRecords()->IsEmpty());
  EXPECT_FALSE(units->Modified());
}

TEST_F(LocalProxyTest, ADamagedFileIsReportedAndNeverWrittenOver) {
  const QByteArray damaged = "<xml><s:Schema";
  {
    // The enclosing block closes the file, and so flushes it, before the proxy reads it.
    QFile file(TableFile(Q("Unit")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  WriteTable(Q("Area"), {"ID", "Name_EN"}, {{"_1", ""}, {"1", "Germany"}});
  TLocalProxy* units = Open(Q("Unit"));
  TLocalProxy* areas = Open(Q("Area"));
  // Only the start of the message is compared, since the reader's own description of the damage
  // follows the colon.
  EXPECT_TRUE(units->LoadError().startsWith(Q("Unable to read ") + TableFile(Q("Unit")) + Q(": ")))
      << units->LoadError().toStdString();
  EXPECT_TRUE(InfoTexts().join(Q("\n")).contains(TableFile(Q("Unit"))));
  EXPECT_TRUE(units->Records()->IsEmpty());
  // After a failed load the proxy holds no records, so writing it out would replace the damaged
  // content with an empty table. Both the direct call and the save message have to leave the bytes
  // alone.
  EXPECT_TRUE(
      units->SaveTable().startsWith(Q("The table file could not be read and is not written over")));
  Outside->Send(msgSaveRecords, units);
  EXPECT_EQ(FileBytes(TableFile(Q("Unit"))), damaged);
  // The other tables are untouched by it.
  EXPECT_EQ(areas->RecordCaption(1), Q("Germany"));
}

TEST_F(LocalProxyTest, AFolderNamedLikeTheTableFileIsAnUnreadableTable) {
  // Makes a directory at the very path where the table file is expected.
  ASSERT_TRUE(QDir().mkpath(TableFile(Q("Unit"))));
  TLocalProxy* units = Open(Q("Unit"));
  EXPECT_EQ(units->LoadError(), Q("Unable to read ") + TableFile(Q("Unit")) + Q(": Not a file"));
  EXPECT_TRUE(InfoTexts().join(Q("\n")).contains(TableFile(Q("Unit"))));
  EXPECT_TRUE(
      units->SaveTable().startsWith(Q("The table file could not be read and is not written over")));
  EXPECT_TRUE(QFileInfo(TableFile(Q("Unit"))).isDir());
}

TEST_F(LocalProxyTest, ATableNameThatIsNoIdentifierNeverBecomesAPath) {
  for (const char* name : {"../Unit", "Unit.xml", "a b", ""}) {
    SCOPED_TRACE(name);
    TLocalProxy* proxy = Open(Q(name));
    EXPECT_EQ(proxy->TableFileName(), QString());
    EXPECT_FALSE(proxy->LoadError().isEmpty());
    EXPECT_FALSE(proxy->SaveTable().isEmpty());
  }
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList());
  // The home folder is searched as well, because a name such as "../Unit" would lead out of the
  // table folder.
  EXPECT_EQ(QDir(HomePath()).entryList(QDir::Files), QStringList());
}

TEST_F(LocalProxyTest, AFailedWriteLosesNothing) {
  WriteTable(Q("Unit"), {"ID", "Name_EN"}, {{"_1", ""}, {"1", "Euro"}});
  const QByteArray before = FileBytes(TableFile(Q("Unit")));
  TLocalProxy* units = Open(Q("Unit"));
  TRecord* euro = units->Records()->GetByID(Q("1"));
  euro->SetName(Q("Euro area"));
  // The folder cannot take the temporary file: the write fails whoever runs the test.
  units->Slots()->GetSlotByName(Q("Table Name"));
  // The real file moves away with its folder, and a directory then takes the place of Unit.xml in
  // a new one. The original bytes are compared at the moved path at the end.
  ASSERT_TRUE(QFile::rename(Folder, Folder + Q(".moved")));
  ASSERT_TRUE(QDir().mkpath(TableFile(Q("Unit"))));
  EXPECT_TRUE(units->SaveRecord(euro).startsWith(Q("Unable to save ")));
  // Record and table both stay marked as modified after the failure, so the change is still known
  // as unsaved.
  EXPECT_TRUE(euro->Modified());
  Outside->Send(msgSaveRecords, units);
  EXPECT_TRUE(units->Modified());
  EXPECT_TRUE(InfoTexts().join(Q("\n")).contains(Q("Unable to save ")));
  EXPECT_EQ(FileBytes(Folder + Q(".moved/Unit.xml")), before);
}

TEST_F(LocalProxyTest, LookupsScanTheRowsAfterTheDefaults) {
  WriteTable(Q("User"), {"ID", "Name"}, {{"_2", "anna"}, {"1", "admin"}, {"2", "anna"}});
  TLocalProxy* users = Open(Q("User"));
  TRecord record(nullptr, users->FieldDefinitions());
  record.Build();
  bool done = false;
  // The Defaults row comes first and is named anna too, yet the lookup has to give record 2.
  EXPECT_EQ(users->LookupRec(Q("Name"), Q("anna"), &record, done), QString());
  EXPECT_TRUE(done);
  EXPECT_EQ(record.ID(), Q("2"));
  // Finding nothing is no error: the text stays empty and done, still true from the lookup before,
  // goes back to false. An error text is kept for an unknown field or an unusable record.
  EXPECT_EQ(users->LookupRec(Q("Name"), Q("bert"), &record, done), QString());
  EXPECT_FALSE(done);
  EXPECT_EQ(users->LookupRec(Q("Nickname"), Q("x"), &record, done),
            Q("Invalid field name \"Nickname\"."));
  TRecord narrow(nullptr, nullptr);
  EXPECT_EQ(users->LookupRec(Q("Name"), Q("anna"), &narrow, done), Q("Invalid Lookup Record."));
  EXPECT_EQ(users->LookupRec(Q("Name"), Q("anna"), nullptr, done), Q("Invalid Lookup Record."));
  // Reloading a record takes the stored values back.
  TRecord* stored = users->Records()->GetByID(Q("2"));
  stored->SetValuesByName(Q("Name"), Q("changed"));
  EXPECT_EQ(users->LoadRecord(stored), QString());
  EXPECT_EQ(stored->StrValuesByName(Q("Name")), Q("anna"));
  EXPECT_FALSE(stored->Modified());
}

TEST_F(LocalProxyTest, TheShippedContentGoesToAnotherFolderOnly) {
  WriteTable(Q("Theme"), {"ID", "Name_EN"}, {{"_9", "template"}, {"3", "Mine"}});
  WriteTable(Q("Activity"), {"ID", "Name_EN"},
             {{"_800", ""}, {"748", "a"}, {"749", "b"}, {"750", "c"}});
  TLocalProxy* themes = Open(Q("Theme"));
  TLocalProxy* activities = Open(Q("Activity"));
  const QByteArray before = FileBytes(TableFile(Q("Theme")));
  // The trailing slash must not make the table folder pass for a different one.
  themes->SaveBody(Folder + Q("/"));
  EXPECT_EQ(FileBytes(TableFile(Q("Theme"))), before);
  EXPECT_TRUE(
      InfoTexts().contains(Folder + Q("/|Folder for saving xml body equals database folder.")))
      << InfoTexts().join(Q(" / ")).toStdString();

  const QString setup = HomePath() + Q("/setup");
  ASSERT_TRUE(QDir().mkpath(setup));
  themes->SaveBody(setup);
  activities->SaveBody(setup);
  TMemoryDataSet body;
  ASSERT_TRUE(body.LoadFromXMLFile(setup + Q("/Theme.xml")));
  QStringList rows;
  for (body.First(); !body.Eof(); body.Next())
    rows << body.Fields(0)->AsString() + Q(":") + body.Fields(1)->AsString();
  // The body holds the shipped record, not the user's own "Mine". The Defaults row keeps its
  // values, but its counter starts again at 1 instead of 9.
  EXPECT_EQ(rows, (QStringList{"_1:template", "0:Trial Theme"}));
  ASSERT_TRUE(body.LoadFromXMLFile(setup + Q("/Activity.xml")));
  rows.clear();
  for (body.First(); !body.Eof(); body.Next())
    rows << body.Fields(0)->AsString();
  // Here the table's own rows are shipped, except 749, and the counter is again set back to 1.
  EXPECT_EQ(rows, (QStringList{"_1", "748", "750"}));
  // Nothing for a folder that does not exist.
  themes->SaveBody(HomePath() + Q("/none"));
  EXPECT_FALSE(QFileInfo::exists(HomePath() + Q("/none")));
}

TEST_F(LocalProxyTest, CodesGrowingByOneCharacterFormATree) {
  WriteTable(Q("Sector"), {"ID", "DefCode", "SectorClassificationID", "Subs"},
             {{"_6", "", "", ""},
              {"1", "1", "7", ""},
              {"2", "11", "7", ""},
              {"3", "12", "7", ""},
              {"4", "2", "7", ""},
              {"5", "21", "7", ""},
              {"6", "22", "8", ""}});
  TLocalProxy* sectors = Open(Q("Sector"));
  Outside->Send(msgStructureRecords, sectors, 0, 0, nullptr, Q("7"));
  QStringList subs;
  for (qsizetype i = 0; i < sectors->Records()->Count(); ++i)
    subs << sectors->Records()->Records(i)->Subs();
  // A record's subs are those of the given classification whose code is its own plus one
  // character. Code 1 gets 11 and 12, which are records 2 and 3; code 2 gets 21, record 5. Code 22
  // belongs to classification 8 and is left out.
  EXPECT_EQ(subs, (QStringList{"2,3", "", "", "5", "", ""}));
  // Without a classification ID in the message there is nothing to structure by, and this is
  // reported.
  Outside->Send(msgStructureRecords, sectors);
  EXPECT_TRUE(InfoTexts().contains(Q("Sector|No ClassificationID")));
}

TEST_F(LocalProxyTest, InsertedAndDeletedFieldsReachEveryRecord) {
  User.UserID = Q("1");
  // A table without fields of its own beyond the names.
  WriteTable(Q("Side"), {"ID", "Name_EN"}, {{"_1", ""}, {"1", "Uses"}});
  TLocalProxy* units = Open(Q("Side"));
  units->Finalize();
  // The field goes in at index 1 and pushes Name_EN to index 2, in the definitions and in the
  // existing record alike.
  Outside->Send(msgInsertField, units, 1, 1);
  EXPECT_EQ(FieldNames(units), (QStringList{"ID", "<new field>", "Name_EN"}));
  EXPECT_EQ(units->FieldDefinitions()->FieldDefinitions(1)->FieldSize(), 20);
  EXPECT_EQ(units->Records()->Records(0)->FieldNames(1), Q("<new field>"));
  EXPECT_EQ(Value(units, Q("Field Name1")), Q("<new field>"));
  EXPECT_TRUE(units->Modified());
  // A field without an identifier as name is not saved.
  EXPECT_EQ(units->SaveTable().contains(Q("Invalid field name")), true);
  // The slot's number is the field's index, so this renames the inserted field. Symbol is a valid
  // identifier, and the save that was refused before now succeeds.
  units->Slots()->GetSlotByName(Q("Field Name1"))->SetValue(Q("Symbol"));
  EXPECT_EQ(units->SaveTable(), QString());
  Outside->Send(msgDeleteField, units, 1);
  EXPECT_EQ(FieldNames(units), (QStringList{"ID", "Name_EN"}));
  // The record's values have to keep step with the definitions: two after the deletion, four once
  // the permission fields are added at the end.
  EXPECT_EQ(units->Records()->Records(0)->Count(), 2);
  Outside->Send(msgAddPermissionFields, units);
  EXPECT_EQ(FieldNames(units), (QStringList{"ID", "Name_EN", "PermRead", "PermWrite"}));
  EXPECT_EQ(units->Records()->Records(0)->Count(), 4);
}

} // namespace
