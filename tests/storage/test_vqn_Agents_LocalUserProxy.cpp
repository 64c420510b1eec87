// Tables of the user database exchanging records with their remote counterparts: downloads by
// the exchange modes, uploads with new permissions, and what a failed upload leaves behind.
#include "DatabaseFixture.h"
#include "HeapFigures.h"

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#endif

namespace {

// The remote table as the exchange sees it: a table of records read from a folder, written to
// in memory, refusing the IDs it is told to.
class TStandInRemote : public TLocalProxy {
  PEMLA_AGENT_CLASS
public:
  using TLocalProxy::TLocalProxy;
  QString SaveRecord(TRecord* ARecord) override {
    if (Refused.contains(ARecord->ID())) return QStringLiteral("Lost connection to server");
    if (TRecord* row = Records()->GetByID(ARecord->ID()))
      row->AdoptValues(ARecord);
    else
      Records()->AddRecordCopy(ARecord);
    Written << ARecord->ID();
    return {};
  }
  bool IsRemoteStore() const override { return true; }
  QStringList Refused;
  QStringList Written;
};

const TAgentClass* TStandInRemote::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TStandInRemote, TLocalProxy>();
  return cls;
}

// The store directory with stand-ins for the remote tables.
class TExchangeDirectory : public TStoreDirectory {
public:
  IRecordStore* GetRemoteProxyByTable(const QString& ATableName) const override {
    return Remote.value(ATableName);
  }
  QHash<QString, TProxy*> Remote;
};

class LocalUserProxyTest : public TDatabaseTest {
protected:
  void SetUp() override {
    TDatabaseTest::SetUp();
    Services().Stores = &Exchange;
    RemoteFolder = HomePath() + Q("/remote");
    QDir().mkpath(RemoteFolder);
    QDir().mkpath(UserFolder);
  }
  void TearDown() override {
    Container.reset();
    Services().Stores = nullptr;
    TDatabaseTest::TearDown();
  }
  // A fresh container and the server's rows of ACount themes "5-1" on, readable by all and
  // writable by user 5; their IDs in ASelection, in the rows' order or, with AReversed, the
  // opposite one.
  QList<QStringList> FreshServerThemes(int ACount, QStringList& ASelection, bool AReversed) {
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    QList<QStringList> remote{{Q("_0")}};
    for (int i = 1; i <= ACount; ++i) {
      const QString id = Q("5-") + QString::number(i);
      remote << QStringList{id, Q("theme ") + QString::number(i), Q("2013-03-02 10-00-00"),
                            Q(",D0,"), Q(",U5,")};
      if (AReversed)
        ASelection.prepend(id);
      else
        ASelection << id;
    }
    return remote;
  }
  // "Theme" locally and remotely, with rows of ID, Name_EN, Modified, PermRead, PermWrite and,
  // where asked, Subs.
  TLocalUserProxy* Open(const QList<QStringList>& ALocal, const QList<QStringList>& ARemote,
                        bool AWithSubs = false) {
    QStringList fields{Q("ID"), Q("Name_EN"), Q("Modified"), Q("PermRead"), Q("PermWrite")};
    if (AWithSubs) fields << Q("Subs");
    Folder = RemoteFolder;
    WriteTable(Q("Theme"), fields, ARemote);
    Remote =
        TLocalProxy::Create<TStandInRemote>(Container.get(), nullptr, Q("Theme"), RemoteFolder);
    Exchange.Remote.insert(Q("Theme"), Remote);
    Folder = UserFolder;
    WriteTable(Q("Theme"), fields, ALocal);
    TUserProxyManager* manager = OpenUser(false);
    auto* local = dynamic_cast<TLocalUserProxy*>(manager->GetProxyByTable(Q("Theme")));
    InfoCenter().ClearInfos(nullptr, -1);
    return local;
  }
  static void Set(TLocalUserProxy* AProxy, const QString& ASlot, const QString& AValue) {
    AProxy->Slots()->GetSlotByName(ASlot)->SetValue(AValue);
  }
  static QString Field(const TProxy* AProxy, const char* AID, const char* AField) {
    const TRecord* record = AProxy->Records()->GetByID(Q(AID));
    return record ? record->StrValuesByName(Q(AField)) : Q("<none>");
  }

  TExchangeDirectory Exchange;
  TStandInRemote* Remote{nullptr};
  QString RemoteFolder;
};

TEST_F(LocalUserProxyTest, DownloadsFollowTheExchangeModes) {
  const struct {
    const char* Name;
    bool ModifiedOnly;
    bool RefreshOnly;
    QString LocalStamp;
    QString RemoteStamp;
    QString Name1;
    bool New3;
    QString Done;
  } cases[] = {
      {"local newer, modified only", true, false, Q("2013-03-02 10-00-00"),
       Q("2013-03-01 10-00-00"), Q("mine"), true, Q("1 record(s) downloaded: 1 new, 0 modified")},
      {"remote newer, modified only", true, false, Q("2013-03-01 10-00-00"),
       Q("2013-03-02 10-00-00"), Q("theirs"), true, Q("2 record(s) downloaded: 1 new, 1 modified")},
      {"refresh only", false, true, Q("2013-03-02 10-00-00"), Q("2013-03-01 10-00-00"), Q("theirs"),
       false, Q("1 record(s) downloaded: 0 new, 1 modified")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    TLocalUserProxy* local = Open(
        {{Q("_5-2")}, {Q("5-1"), Q("mine"), c.LocalStamp}, {Q("5-2"), Q("same"), c.LocalStamp}},
        {{Q("_0")},
         {Q("5-1"), Q("theirs"), c.RemoteStamp},
         {Q("5-2"), Q("same"), c.RemoteStamp},
         {Q("5-3"), Q("new"), c.RemoteStamp},
         {Q("5-4"), Q("unticked"), c.RemoteStamp}});
    Set(local, Q("Exchange Modified Only"), TSlot::BoolToValue(c.ModifiedOnly));
    Set(local, Q("Exchange Refresh Only"), TSlot::BoolToValue(c.RefreshOnly));
    Set(local, Q("Download Records"), Q("5-1,5-2,5-3,9-9"));
    local->DownloadRecords(false);
    EXPECT_EQ(Field(local, "5-1", "Name_EN"), c.Name1);
    EXPECT_EQ(local->Records()->GetByID(Q("5-3")) != nullptr, c.New3);
    EXPECT_EQ(local->Records()->GetByID(Q("5-4")), nullptr);
    // Equal values but for the stamp: neither new nor modified.
    EXPECT_FALSE(local->DownloadedModifiedRecords()->Contains(Q("5-2")));
    EXPECT_EQ(local->DownloadedNewRecords()->Count(), c.New3 ? 1 : 0);
    EXPECT_TRUE(InfoTexts().contains(Q("Theme|") + c.Done))
        << InfoTexts().join(Q("\n")).toStdString();
    // Downloaded records wait for the next save.
    EXPECT_TRUE(local->Modified());
  }
}

TEST_F(LocalUserProxyTest, ADownloadOfThousandsCopiesAsOneOfAFew) {
  // From a thousand records on the heap grows ahead of the copies; what they hold is the same.
  for (const int count : {3, 1200}) {
    SCOPED_TRACE(count);
    // Taken in the opposite order of the server's rows.
    QStringList selection;
    const QList<QStringList> remote = FreshServerThemes(count, selection, true);
    TLocalUserProxy* local =
        Open({{Q("_5-2")}, {Q("5-1"), Q("mine"), Q("2013-03-01 10-00-00")}}, remote);
    Set(local, Q("Download Records"), selection.join(QLatin1Char(',')));
    local->DownloadRecords(false);
    ASSERT_EQ(local->Records()->Count(), count);
    for (int i = 1; i <= count; ++i) {
      const QByteArray id = "5-" + QByteArray::number(i);
      ASSERT_EQ(Field(local, id.constData(), "Name_EN"), Q("theme ") + QString::number(i));
      ASSERT_EQ(Field(local, id.constData(), "PermWrite"), Q(",U5,"));
    }
    EXPECT_EQ(IDs(local->DownloadedNewRecords()), selection.mid(0, count - 1));
    EXPECT_EQ(IDs(local->DownloadedModifiedRecords()), QStringList{Q("5-1")});
  }
}

// A download of thousands of new records grows the heap ahead by what their copies keep: not short
// of it, nor far beyond.
TEST_F(LocalUserProxyTest, ADownloadedRecordKeepsWhatTheHeapIsGrownByPerField) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap is glibc's own here only";
#else
  constexpr int Count = 4000;
  QStringList selection;
  const QList<QStringList> remote = FreshServerThemes(Count, selection, false);
  TLocalUserProxy* local = Open({{Q("_0")}}, remote);
  Set(local, Q("Download Records"), selection.join(QLatin1Char(',')));
  const double perField =
      HeapBytesKeptPer(double(Count) * double(local->FieldDefinitions()->Count() + 1),
                       [&] { local->DownloadRecords(false); });
  ASSERT_EQ(local->DownloadedNewRecords()->Count(), Count);
  RecordProperty("BytesPerCopiedField", int(perField));
  ExpectHeapFigureFits(perField, TLocalUserProxy::BytesPerCopiedField);
#endif
}

TEST_F(LocalUserProxyTest, TheStampsSeenOfTheServerHoldEachDownloadedRecordOnceWithItsLastStamp) {
  // Two downloads one after the other: the second sees one record again with a new stamp and one
  // for the first time. The file keeps every record once, with the stamp last seen, and a new
  // session reads the same from it.
  const QString first = Q("2013-03-01 10-00-00");
  const QString second = Q("2013-03-02 11-30-00");
  const struct {
    const char* Download;
    QString Stamp2;
    QMap<QString, QString> Expected;
  } steps[] = {
      {"5-1,5-2", first, {{Q("5-1"), first}, {Q("5-2"), first}}},
      {"5-2,5-3", second, {{Q("5-1"), first}, {Q("5-2"), second}, {Q("5-3"), first}}},
  };
  Container = std::make_unique<TAgentContainer>();
  MessageCenter().SetDirectory(Container.get());
  TLocalUserProxy* local = Open({{Q("_0")}}, {{Q("_0")},
                                              {Q("5-1"), Q("one"), first},
                                              {Q("5-2"), Q("two"), first},
                                              {Q("5-3"), Q("three"), first}});
  ASSERT_NE(local, nullptr);
  const auto fileLines = [this] {
    QStringList lines;
    QDirIterator files(HomePath(), {Q("Theme.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString name = files.next();
      if (!name.contains(Q("/RemoteStamps/"))) continue;
      QFile file(name);
      if (file.open(QIODevice::ReadOnly))
        lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    lines.sort();
    return lines;
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Download);
    if (TRecord* row = Remote->Records()->GetByID(Q("5-2")))
      row->SetValuesByName(Q("Modified"), step.Stamp2);
    Set(local, Q("Download Records"), Q(step.Download));
    local->DownloadRecords(false);
    QStringList expected;
    for (auto it = step.Expected.cbegin(); it != step.Expected.cend(); ++it) {
      expected << it.key() + QLatin1Char('\t') + it.value();
      EXPECT_EQ(local->RemoteStamp(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(fileLines(), expected);
  }
  // Read back by a new session of the same table (the remote stand-in went with the old one).
  Exchange.Remote.clear();
  Remote = nullptr;
  Container = std::make_unique<TAgentContainer>();
  MessageCenter().SetDirectory(Container.get());
  auto* again = dynamic_cast<TLocalUserProxy*>(OpenUser(false)->GetProxyByTable(Q("Theme")));
  ASSERT_NE(again, nullptr);
  for (auto it = steps[1].Expected.cbegin(); it != steps[1].Expected.cend(); ++it)
    EXPECT_EQ(again->RemoteStamp(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(LocalUserProxyTest, ADownloadLinksSubRecordsAfreshOnlyWhereTheLinksMayHaveChanged) {
  const QString stamp = Q("2013-03-01 10-00-00");
  const struct {
    const char* Name;
    const char* Download;
    QString Subs1;
    QStringList WithSuper;
    bool Walked;
  } cases[] = {
      // A name changed, the links stand: the many other records are left alone.
      {"same links", "5-1", Q("5-2"), {Q("5-2")}, false},
      {"untouched record", "5-3", Q("5-2"), {Q("5-2")}, false},
      {"other links", "5-1", Q("5-3"), {Q("5-3")}, true},
      {"new record", "5-1,5-9", Q("5-2"), {Q("5-2"), Q("5-3")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    QList<QStringList> local{{Q("_0")},
                             {Q("5-1"), Q("mine"), stamp, {}, {}, Q("5-2")},
                             {Q("5-2"), Q("two"), stamp},
                             {Q("5-3"), Q("three"), stamp}};
    for (int i = 100; i < 400; ++i)
      local.append({Q("5-") + QString::number(i), Q("filler"), stamp});
    TLocalUserProxy* proxy = Open(local,
                                  {{Q("_0")},
                                   {Q("5-1"), Q("theirs"), stamp, {}, {}, c.Subs1},
                                   {Q("5-3"), Q("three again"), stamp},
                                   {Q("5-9"), Q("nine"), stamp, {}, {}, Q("5-3")}},
                                  true);
    proxy->Records()->Network();
    Set(proxy, Q("Download Records"), Q(c.Download));
    const quint64 before = TRecordList::RecordsNetworked();
    proxy->DownloadRecords(false);
    EXPECT_EQ(TRecordList::RecordsNetworked() - before > 0, c.Walked);
    QStringList withSuper;
    for (qsizetype i = 0; i < proxy->Records()->Count(); ++i)
      if (const TRecord* record = proxy->Records()->Records(i); record->HasSuperRecord())
        withSuper << record->ID();
    EXPECT_EQ(withSuper, c.WithSuper);
    EXPECT_EQ(Field(proxy, "5-1", "Subs"), c.Subs1);
  }
}

TEST_F(LocalUserProxyTest, ADownloadIntoADifferentStructureIsRefused) {
  TLocalUserProxy* local = Open({{Q("_0")}}, {{Q("_0")}, {Q("5-1"), Q("theirs")}});
  Remote->FieldDefinitions()->AddFieldDefinition(Q("Extra"), ftString, 20);
  Set(local, Q("Download Records"), Q("5-1"));
  local->DownloadRecords(false);
  EXPECT_EQ(local->Records()->Count(), 0);
  EXPECT_TRUE(
      InfoTexts().join(Q("\n")).contains(Q("Structure of local user database is outdated")));
}

TEST_F(LocalUserProxyTest, UploadsSetNewPermissionsOnlyWhereTheUserMayAndOnlyOnceTheServerHasThem) {
  // User 5 owns 5-1 and 5-2; 7-1 belongs to user 7.
  TLocalUserProxy* local = Open({{Q("_5-2")},
                                 {Q("5-1"), Q("one"), QString(), Q(",U5,"), Q(",U5,")},
                                 {Q("5-2"), Q("two"), QString(), Q(",U5,"), Q(",U5,")},
                                 {Q("7-1"), Q("other"), QString(), Q(",U7,"), Q(",U5,U7,")}},
                                {{Q("_0")}});
  Remote->Refused << Q("5-2");
  Set(local, Q("Modify Reading Permission"), TSlot::BoolToValue(true));
  Set(local, Q("Reading Permission Domain"), Q("3"));
  Set(local, Q("Upload Records"), Q("5-1,5-2,7-1"));
  local->UploadRecords(false);
  EXPECT_EQ(Remote->Written, (QStringList{Q("5-1"), Q("7-1")}));
  EXPECT_EQ(Field(Remote, "5-1", "PermRead"), Q(",D3,"));
  EXPECT_EQ(Field(local, "5-1", "PermRead"), Q(",D3,"));
  // Not his record: the permissions stay as they were, here and there.
  EXPECT_EQ(Field(Remote, "7-1", "PermRead"), Q(",U7,"));
  EXPECT_EQ(Field(local, "7-1", "PermRead"), Q(",U7,"));
  // The failed one is reported with its name and left as it was here.
  EXPECT_EQ(Field(local, "5-2", "PermRead"), Q(",U5,"));
  EXPECT_TRUE(InfoTexts().contains(Q("two|Lost connection to server")));
  EXPECT_TRUE(InfoTexts().contains(Q("Theme|2 record(s) uploaded")));
}

TEST_F(LocalUserProxyTest, TheManagersUploadTicksEverythingAndTheOwnUploadOnlyTheSelection) {
  TLocalUserProxy* local =
      Open({{Q("_5-2")}, {Q("5-1"), Q("one")}, {Q("5-2"), Q("two")}}, {{Q("_0")}});
  auto* manager = dynamic_cast<TUserProxyManager*>(local->Manager());
  Set(local, Q("Upload Records"), Q("5-2"));
  Outside->Send(msgUploadRecords, manager);
  EXPECT_EQ(Remote->Written, (QStringList{Q("5-1"), Q("5-2")}));
  EXPECT_TRUE(local->Slots()->GetSlotByName(Q("Exchange Modified Only"))->VBoolean());
  Remote->Written.clear();
  Set(local, Q("Upload Records"), Q("5-2"));
  // From the table's own window: the selection as it stands.
  TAgentMessage own;
  own.ID = msgUploadRecords;
  own.Agent = local;
  local->MessageHandler(own);
  EXPECT_EQ(Remote->Written, QStringList{Q("5-2")});
}

} // namespace
