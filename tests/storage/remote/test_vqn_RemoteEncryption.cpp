// A connection with a CA named: encrypted or none, and only to the server the certificate names.
// The certificates are made here with openssl; a second server speaks TLS.
#include "MariaDBServer.h"
#include "TestUtils.h"
#include "storage/remote/vqn_RemoteConnection.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opens connections to two real servers to check that settings naming a CA refuse a server that
// does not encrypt or whose certificate names another host. The single test runs in a fixed order:
// make the CA, sign a certificate for the wrong name, start the second server with it, expect the
// refusals, then sign one for the right name, have the server reload it and expect an encrypted
// session. Keys and certificates all lie in Folder, which is also openssl's working directory, so
// its relative file names and the server's full paths meet.
class RemoteEncryptionTest : public TPemlaTest {
protected:
  static QString Q(const char* AText) { return QString::fromUtf8(AText); }

  bool OpenSSL(const QStringList& AArguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(Folder.path());
    process.start(QStandardPaths::findExecutable(Q("openssl")), AArguments);
    // The exit code counts only once the process has finished; a failed start or 30 seconds
    // without an end is a failure too. Merged channels put openssl's error text into the failure
    // message.
    const bool ok = process.waitForFinished(30000) && process.exitCode() == 0;
    if (!ok) ADD_FAILURE() << process.readAll().toStdString();
    return ok;
  }
  // A test CA, and a server certificate it signs for the names given.
  bool MakeCA() {
    // The option -nodes leaves the key without a passphrase, so openssl does not stop to ask for
    // one.
    return OpenSSL({Q("req"), Q("-x509"), Q("-newkey"), Q("ec"), Q("-pkeyopt"),
                    Q("ec_paramgen_curve:prime256v1"), Q("-nodes"), Q("-keyout"), Q("ca.key"),
                    Q("-out"), Q("ca.pem"), Q("-days"), Q("2"), Q("-subj"),
                    Q("/CN=PEMLA test CA")});
  }
  bool MakeServerCertificate(const QString& ACommonName, const QString& AAltNames) {
    // The alternative names go through an extension file because signing a request does not copy
    // its extensions by default.
    QFile extensions(Folder.path() + Q("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) return false;
    extensions.write((Q("subjectAltName=") + AAltNames + Q("\n")).toUtf8());
    extensions.close();
    // Signing reads the request that the first command writes, hence the order. A second call
    // overwrites the same key and certificate files, which the running server was started with.
    return OpenSSL({Q("req"), Q("-newkey"), Q("ec"), Q("-pkeyopt"),
                    Q("ec_paramgen_curve:prime256v1"), Q("-nodes"), Q("-keyout"), Q("server.key"),
                    Q("-out"), Q("server.csr"), Q("-subj"), Q("/CN=") + ACommonName}) &&
           OpenSSL({Q("x509"), Q("-req"), Q("-in"), Q("server.csr"), Q("-CA"), Q("ca.pem"),
                    Q("-CAkey"), Q("ca.key"), Q("-CAcreateserial"), Q("-out"), Q("server.pem"),
                    Q("-days"), Q("2"), Q("-extfile"), Q("server.ext")});
  }
  TRemoteSettings Settings(int APort) const {
    TRemoteSettings settings;
    settings.Host = Q("127.0.0.1");
    settings.Port = APort;
    settings.Database = Q("pemla");
    settings.User = RemoteServer()->Writer();
    settings.Password = RemoteServer()->Password();
    settings.CAFile = Folder.path() + Q("/ca.pem");
    settings.Timeout = 10;
    return settings;
  }
  // Whether the session is encrypted, as the server tells it.
  static QString Cipher(TRemoteConnection& AConnection) {
    QSqlQuery query(AConnection.Database());
    // Empty for an unencrypted session and for a failed query alike, so a non-empty result proves
    // encryption.
    if (!query.exec(Q("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) || !query.next()) return {};
    return query.value(1).toString();
  }

  QTemporaryDir Folder;
};

TEST_F(RemoteEncryptionTest, WithACANamedTheServerMustEncryptAndBeTheOneItNames) {
  ASSERT_NE(RemoteServer(), nullptr);
  ASSERT_TRUE(Folder.isValid());
  ASSERT_TRUE(MakeCA());
  // The same CA's certificate for another host.
  ASSERT_TRUE(MakeServerCertificate(Q("db.other.example"), Q("DNS:db.other.example")));
  TMariaDBServer secure;
  secure.SetExtraArguments({Q("--ssl-ca=") + Folder.path() + Q("/ca.pem"),
                            Q("--ssl-cert=") + Folder.path() + Q("/server.pem"),
                            Q("--ssl-key=") + Folder.path() + Q("/server.key")});
  QString error;
  ASSERT_TRUE(secure.Start(error)) << error.toStdString();
  // Were TLS not active here, the second case below would be refused for missing encryption and
  // not for the name in the certificate.
  ASSERT_EQ(secure.Query(Q("SELECT @@have_ssl")), QStringList{Q("YES")});

  struct TCase {
    const char* Name;
    int Port;
    const char* Cause;
  };
  const TCase refused[] = {
      {"a server without encryption", RemoteServer()->Port(), "encrypt"},
      {"a certificate for another host", secure.Port(), "certificate"},
  };
  for (const TCase& test : refused) {
    SCOPED_TRACE(test.Name);
    TRemoteConnection connection(Q("encryption-refused"));
    TRemoteSettings settings = Settings(test.Port);
    // Each server has its own password; with the wrong one, a failed login could hide the cause
    // being tested.
    settings.Password = test.Port == secure.Port() ? secure.Password() : settings.Password;
    EXPECT_FALSE(connection.Open(settings, error));
    EXPECT_FALSE(connection.IsOpen());
    // The cause is checked as well as the refusal, so a connection that fails for some other
    // reason does not pass.
    EXPECT_TRUE(error.contains(Q(test.Cause), Qt::CaseInsensitive)) << error.toStdString();
  }

  // Its own certificate: encrypted.
  ASSERT_TRUE(MakeServerCertificate(Q("127.0.0.1"), Q("IP:127.0.0.1,DNS:localhost")));
  // The running server keeps the certificate it has loaded until told to read the files again;
  // without this it would still present the one for the other host.
  ASSERT_TRUE(secure.Exec({Q("FLUSH SSL")}, &error)) << error.toStdString();
  TRemoteConnection connection(Q("encryption-accepted"));
  TRemoteSettings settings = Settings(secure.Port());
  settings.Password = secure.Password();
  ASSERT_TRUE(connection.Open(settings, error)) << error.toStdString();
  // Opening alone does not prove encryption, so the server is asked about this very session.
  EXPECT_NE(Cipher(connection), QString());
  connection.Close();
  secure.Stop();
}

} // namespace
