// The remote connection without a server: where its settings come from and which are refused,
// the column types two sides are compared by, and a program with no server configured.
#include "ProxyFixture.h"

#include "core/bus/vqn_Infos.h"
#include "storage/remote/vqn_RemoteConnection.h"
#include "storage/remote/vqn_RemoteProxyManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks, with no server running, how connection settings are loaded, refused and saved, how
// column types are brought to one form, and how the manager behaves when nothing is configured.
// The settings tests write a file under the test's home folder or set environment variables, call
// Load, and compare the fields and the refusal it hands back. Environment variables belong to the
// whole process and outrank the file, so the fixture removes the ones it lists after each test; a
// leftover host would change what the next test loads.
class RemoteSettingsTest : public TProxyTest {
protected:
  void TearDown() override {
    for (const char* name : {"PEMLA_DB_HOST", "PEMLA_DB_PORT", "PEMLA_DB_NAME", "PEMLA_DB_USER",
                             "PEMLA_DB_PASSWORD", "PEMLA_DB_CA", "PEMLA_DB_CONFIG"})
      qunsetenv(name);
    TProxyTest::TearDown();
  }
  // The mode is set after closing, so the file ends with exactly the given permissions, whatever
  // the process's umask gave it at creation.
  void WriteConfig(const QString& AFile, QFileDevice::Permissions APermissions) {
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Host=db.example.org\nPort=3307\nDatabase=pemla\nUser=analyst\nPassword=s3cret\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(APermissions));
  }
};

TEST_F(RemoteSettingsTest, SettingsComeFromTheEnvironmentOrAFileOnlyItsOwnerMayRead) {
  // Nothing configured: no server, and nothing refused.
  QString refusal;
  // IsConfigured is false both when nothing is set and when a file is refused; only the refusal
  // text tells the two apart.
  EXPECT_FALSE(TRemoteSettings::Load(&refusal).IsConfigured());
  EXPECT_EQ(refusal, QString());

  const QString file = HomePath() + Q("/remote.conf");
  EXPECT_EQ(TRemoteSettings::ConfigFile(), file);
  WriteConfig(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  TRemoteSettings settings = TRemoteSettings::Load(&refusal);
  EXPECT_EQ(refusal, QString());
  EXPECT_EQ(settings.Host, Q("db.example.org"));
  // Not the default 3306, so a match proves that the file's line was read.
  EXPECT_EQ(settings.Port, 3307);
  EXPECT_EQ(settings.Database, Q("pemla"));
  EXPECT_EQ(settings.User, Q("analyst"));
  EXPECT_EQ(settings.Password, Q("s3cret"));
  EXPECT_EQ(settings.Check(), QString());

  // Readable by others: refused, and the reason names the file, never the password.
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
  // The content is the same as before; only the mode went from 0600 to 0644, so the refusal rests
  // on the permissions alone.
  settings = TRemoteSettings::Load(&refusal);
  EXPECT_FALSE(settings.IsConfigured());
  EXPECT_TRUE(refusal.contains(file));
  EXPECT_TRUE(refusal.contains(Q("0600")));
  EXPECT_FALSE(refusal.contains(Q("s3cret")));

  // The environment comes first.
  qputenv("PEMLA_DB_HOST", "127.0.0.1");
  qputenv("PEMLA_DB_NAME", "other");
  qputenv("PEMLA_DB_USER", "u");
  // The file still says port 3307 and is still readable by others, yet the settings load with
  // 3306: once the environment names a host, gaps are filled from defaults and not from the file.
  settings = TRemoteSettings::Load(&refusal);
  EXPECT_EQ(settings.Host, Q("127.0.0.1"));
  EXPECT_EQ(settings.Port, 3306);
  EXPECT_EQ(settings.Database, Q("other"));

  // Each case spoils one field, and Refusal is a fragment expected in the text from Check. Port
  // 70000, for instance, lies above 65535, the highest TCP port.
  const struct {
    const char* Name;
    void (*Change)(TRemoteSettings&);
    const char* Refusal;
  } checks[] = {
      {"database no plain name", [](TRemoteSettings& A) { A.Database = Q("x; DROP"); },
       "no plain name"},
      {"no account", [](TRemoteSettings& A) { A.User.clear(); }, "No account"},
      {"port", [](TRemoteSettings& A) { A.Port = 70000; }, "port"},
      {"option separator in the certificate", [](TRemoteSettings& A) { A.CAFile = Q("/a;b"); },
       "\";\""},
      {"missing certificate", [](TRemoteSettings& A) { A.CAFile = Q("/none/ca.pem"); },
       "not found"},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.Name);
    // A fresh copy for each case, so that one spoilt field does not cause the refusal of the next.
    TRemoteSettings changed = settings;
    c.Change(changed);
    EXPECT_TRUE(changed.Check().contains(Q(c.Refusal))) << changed.Check().toStdString();
  }
}

TEST_F(RemoteSettingsTest, AValueIsEverythingAfterTheFirstEqualsSign) {
  const QString file = HomePath() + Q("/remote.conf");
  const char* passwords[] = {"a,b",         "semi;colon", "#hash",    "\"quoted\"",
                             "back\\slash", "x=y==",      " spaced ", ",;#\"\\="};
  for (const char* password : passwords) {
    SCOPED_TRACE(password);
    {
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      // The lines around the password matter: the spaces around the equals sign after Host must go
      // while those inside " spaced " stay, no carriage return may cling to a value, and the
      // Timeout line shows that the password ends at its own line. From "Password=x=y==" the value
      // is "x=y==".
      out.write(QByteArray("# the team's server\r\nHost = db.example.org\r\nDatabase=pemla\r\n"
                           "User=anna@team\r\nPassword=") +
                password + "\r\nTimeout=12\r\n");
      out.close();
      ASSERT_TRUE(out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QString refusal;
    TRemoteSettings settings = TRemoteSettings::Load(&refusal);
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(settings.Host, Q("db.example.org"));
    EXPECT_EQ(settings.User, Q("anna@team"));
    EXPECT_EQ(settings.Password, Q(password));
    EXPECT_EQ(settings.Timeout, 12);
    // Written back as it is read.
    ASSERT_TRUE(settings.Save(refusal)) << refusal.toStdString();
    EXPECT_EQ(TRemoteSettings::Load().Password, Q(password));
    // The mask keeps only the two read bits: a file saved as 0644 would leave both and fail here,
    // and the next Load would refuse it.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
  }
  // Without a time-out the settings wait 30 seconds.
  qputenv("PEMLA_DB_HOST", "127.0.0.1");
  // The last round's file, written with a time-out of 12, is still there; 30 shows that it is not
  // mixed into settings from the environment.
  EXPECT_EQ(TRemoteSettings::Load().Timeout, 30);
}

TEST_F(RemoteSettingsTest, ColumnTypesAreComparedInOneForm) {
  // An integer's width in brackets is only for display and is dropped, while a varchar's is its
  // real length and stays. tinyint(1) keeps its width because bool is stored as that type, so it
  // remains distinct from tinyint(4), which becomes tinyint.
  const struct {
    const char* Type;
    const char* Normal;
  } cases[] = {
      {"int(11)", "int"},        {"INT(11) unsigned", "int unsigned"},
      {"bool", "tinyint(1)"},    {"tinyint(1)", "tinyint(1)"},
      {"tinyint(4)", "tinyint"}, {"smallint(5) unsigned", "smallint unsigned"},
      {"bigint(20)", "bigint"},  {"varchar(40)", "varchar(40)"},
      {"  Text ", "text"},       {"int(11) auto_increment", "int auto_increment"},
      {"datetime", "datetime"},  {"integer", "int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    EXPECT_EQ(NormalizeColumnType(Q(c.Type)), Q(c.Normal));
  }
}

TEST_F(RemoteSettingsTest, WithoutAServerTheProgramSaysSoOnceAndDoesNotWait) {
  // While the system is offline, Connect makes no attempt and leaves no error, so there would be
  // nothing to check.
  System.Online = true;
  auto* remote = ::MakeAgent<TRemoteProxyManager>({.Owner = Container.get()});
  QElapsedTimer clock;
  clock.start();
  remote->Connect();
  // The second call must not repeat the notice: the count below stays at one.
  remote->Connect();
  // Both calls together get two seconds, far less than the default time-out of 30, so waiting for
  // a server even once would show.
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_FALSE(remote->Connected());
  EXPECT_EQ(remote->ConnectionError(), Q("No remote database is configured."));
  EXPECT_EQ(InfoTexts().filter(Q("No remote database is configured.")).size(), 1);
  EXPECT_TRUE(InfoTexts()
                  .filter(Q("No remote database"))
                  .first()
                  .contains(Q("PEMLA works on its local databases.")));
  // The notice's line names the action; the sentence of the reason is not followed by its ending.
  QStringList lines;
  for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
    if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() == itSkipped)
      lines << info->ActionText() + Q("|") + info->Argument1();
  // The whole list is compared, so a second skipped notice of any wording fails as well.
  EXPECT_EQ(lines, QStringList{Q("Connecting to the remote database skipped.|No remote database is "
                                 "configured. PEMLA works on its local databases.")});
  EXPECT_FALSE(remote->CheckConnection(true));
  EXPECT_EQ(Dialogs.Captions.last(), Q("Remote connection failed"));
}

} // namespace
