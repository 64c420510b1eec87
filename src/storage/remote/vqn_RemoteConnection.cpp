#include "vqn_RemoteConnection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <unistd.h>

#include "vqn_FieldDefinitions.h"
#include "vqn_MemoryDataSet.h"
#include "vqn_SystemAgent.h"

namespace {

constexpr qsizetype MaxLogLines = 5000;

// The driver's codes for a session that is gone: server gone away, lost during a query, lost
// while reading, killed, closed for inactivity.
bool IsLostSession(int ACode) {
  return ACode == 2006 || ACode == 2013 || ACode == 2055 || ACode == 1927 || ACode == 4031;
}

QString ErrorText(const QSqlError& AError) {
  const QString text = AError.text().trimmed();
  return text.isEmpty() ? QStringLiteral("Unknown database error.") : text;
}

// A value as a literal of the dump: NULL, a hexadecimal blob or a quoted text.
QString DumpLiteral(const QVariant& AValue) {
  if (AValue.isNull()) return QStringLiteral("NULL");
  switch (AValue.metaType().id()) {
  case QMetaType::QByteArray:
    return AValue.toByteArray().isEmpty()
               ? QStringLiteral("''")
               : QStringLiteral("0x") + QString::fromLatin1(AValue.toByteArray().toHex());
  case QMetaType::QDateTime:
    return QLatin1Char('\'') + AValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QLatin1Char('\'');
  case QMetaType::QDate:
    return QLatin1Char('\'') + AValue.toDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('\'');
  case QMetaType::QTime:
    return QLatin1Char('\'') + AValue.toTime().toString(QStringLiteral("HH:mm:ss")) +
           QLatin1Char('\'');
  case QMetaType::Double:
  case QMetaType::Float:
    return QString::number(AValue.toDouble(), 'g', 17);
  default:
    break;
  }
  QString text;
  const QString source = AValue.toString();
  text.reserve(source.size() + 2);
  text += QLatin1Char('\'');
  for (const QChar c : source) {
    switch (c.unicode()) {
    case 0:
      text += QStringLiteral("\\0");
      break;
    case '\n':
      text += QStringLiteral("\\n");
      break;
    case '\r':
      text += QStringLiteral("\\r");
      break;
    case 0x1a:
      text += QStringLiteral("\\Z");
      break;
    case '\\':
      text += QStringLiteral("\\\\");
      break;
    case '\'':
      text += QStringLiteral("\\'");
      break;
    default:
      text += c;
    }
  }
  text += QLatin1Char('\'');
  return text;
}

} // namespace

// ---- settings ----

QString TRemoteSettings::ConfigFile() {
  const QString file = qEnvironmentVariable("PEMLA_DB_CONFIG");
  return file.isEmpty() ? TSystemAgent::DataFolder() + QStringLiteral("/remote.conf") : file;
}

QString TRemoteSettings::Check() const {
  if (Host.isEmpty()) return QStringLiteral("No remote database is configured.");
  if (!IsSchemaIdentifier(Database))
    return QStringLiteral("The remote database name \"") + Database +
           QStringLiteral("\" is no plain name.");
  if (User.isEmpty()) return QStringLiteral("No account for the remote database is configured.");
  if (Port <= 0 || Port > 65535) return QStringLiteral("The remote database port is invalid.");
  // The driver reads its options as one text split at ";".
  if (CAFile.contains(QLatin1Char(';')))
    return QStringLiteral("The certificate file name must not contain \";\".");
  if (!CAFile.isEmpty() && !QFileInfo(CAFile).isFile())
    return QStringLiteral("Certificate file not found: ") + CAFile;
  return {};
}

TRemoteSettings TRemoteSettings::Load(QString* AError) {
  TRemoteSettings settings;
  if (AError) AError->clear();
  if (qEnvironmentVariableIsSet("PEMLA_DB_HOST")) {
    settings.Host = qEnvironmentVariable("PEMLA_DB_HOST");
    if (qEnvironmentVariableIsSet("PEMLA_DB_PORT"))
      settings.Port = qEnvironmentVariable("PEMLA_DB_PORT").toInt();
    settings.Database = qEnvironmentVariable("PEMLA_DB_NAME");
    settings.User = qEnvironmentVariable("PEMLA_DB_USER");
    settings.Password = qEnvironmentVariable("PEMLA_DB_PASSWORD");
    settings.CAFile = qEnvironmentVariable("PEMLA_DB_CA");
    return settings;
  }
  const QString file = ConfigFile();
  const QFileInfo info(file);
  if (!info.exists()) return settings;
  // The file holds a password: only its owner may read or change it.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (!info.isFile() || (info.permissions() & others) || info.ownerId() != ::getuid()) {
    if (AError)
      *AError = QStringLiteral("The remote database settings in ") + file +
                QStringLiteral(" are not used: the file must belong to you and be readable by "
                               "you only (mode 0600).");
    return settings;
  }
  QSettings values(file, QSettings::IniFormat);
  settings.Host = values.value(QStringLiteral("Host")).toString();
  settings.Port = values.value(QStringLiteral("Port"), 3306).toInt();
  settings.Database = values.value(QStringLiteral("Database")).toString();
  settings.User = values.value(QStringLiteral("User")).toString();
  settings.Password = values.value(QStringLiteral("Password")).toString();
  settings.CAFile = values.value(QStringLiteral("CA")).toString();
  return settings;
}

QString NormalizeColumnType(const QString& AType) {
  QString type = AType.trimmed().toLower().simplified();
  if (type == QLatin1String("bool") || type == QLatin1String("boolean"))
    return QStringLiteral("tinyint(1)");
  static const QRegularExpression integer(
      QStringLiteral("^(tinyint|smallint|mediumint|integer|int|bigint)(\\(\\d+\\))?(.*)$"));
  const QRegularExpressionMatch match = integer.match(type);
  if (match.hasMatch()) {
    QString base = match.captured(1);
    if (base == QLatin1String("integer")) base = QStringLiteral("int");
    // tinyint(1) is how the server spells a boolean.
    if (base == QLatin1String("tinyint") && match.captured(2) == QLatin1String("(1)"))
      base = QStringLiteral("tinyint(1)");
    type = base + match.captured(3);
  }
  return type.simplified();
}

// ---- connection ----

TRemoteConnection::TRemoteConnection(const QString& AConnectionName) : FName(AConnectionName) {}

TRemoteConnection::~TRemoteConnection() {
  Close();
  FDatabase = QSqlDatabase();
  if (QSqlDatabase::contains(FName)) QSqlDatabase::removeDatabase(FName);
}

bool TRemoteConnection::Open(const TRemoteSettings& ASettings, QString& AError) {
  AError = ASettings.Check();
  if (!AError.isEmpty()) return false;
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
    AError = QStringLiteral("The MariaDB driver of Qt SQL is not installed (libqt6sql6-mysql).");
    return false;
  }
  Close();
  FSettings = ASettings;
  FDatabase = QSqlDatabase::contains(FName)
                  ? QSqlDatabase::database(FName, false)
                  : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FName);
  FDatabase.setHostName(ASettings.Host);
  FDatabase.setPort(ASettings.Port);
  FDatabase.setDatabaseName(ASettings.Database);
  FDatabase.setUserName(ASettings.User);
  FDatabase.setPassword(ASettings.Password);
  QString options = QStringLiteral("CLIENT_COMPRESS;MYSQL_OPT_CONNECT_TIMEOUT=10;"
                                   "MYSQL_OPT_READ_TIMEOUT=120;MYSQL_OPT_WRITE_TIMEOUT=120");
  if (!ASettings.CAFile.isEmpty()) options += QStringLiteral(";SSL_CA=") + ASettings.CAFile;
  FDatabase.setConnectOptions(options);
  if (!FDatabase.open()) {
    AError = ErrorText(FDatabase.lastError());
    FDatabase.setPassword(QString());
    return false;
  }
  return true;
}

void TRemoteConnection::Close() {
  if (FDatabase.isValid() && FDatabase.isOpen()) FDatabase.close();
}

bool TRemoteConnection::IsOpen() const {
  return FDatabase.isValid() && FDatabase.isOpen();
}

void TRemoteConnection::Log(const QString& AText) {
  FLog << AText;
  if (FLog.size() > MaxLogLines) FLog.remove(0, FLog.size() - MaxLogLines);
  if (OnLog) OnLog(AText);
}

bool TRemoteConnection::CheckLost(const QString& AError, int ANativeCode) {
  if (!IsLostSession(ANativeCode)) return false;
  if (OnConnectionLost) OnConnectionLost(AError);
  return true;
}

bool TRemoteConnection::Exec(QSqlQuery& AQuery, const TSQLStatement& AStatement,
                             const QString& AText, QString& AError) {
  AError.clear();
  if (AStatement.IsEmpty()) {
    AError = QStringLiteral("Statement refused: a table or field name outside the definitions.");
    return false;
  }
  if (!IsOpen()) {
    AError = QStringLiteral("Remote database disconnected.");
    return false;
  }
  Log(AText);
  bool ok = AQuery.prepare(AStatement.Sql);
  if (ok) {
    for (const QVariant& value : AStatement.Values)
      AQuery.addBindValue(value);
    ok = AQuery.exec();
  }
  if (ok) return true;
  AError = ErrorText(AQuery.lastError());
  CheckLost(AError, AQuery.lastError().nativeErrorCode().toInt());
  return false;
}

bool TRemoteConnection::ExecText(QSqlQuery& AQuery, const QString& ASql, const QString& AText,
                                 QString& AError) {
  AError.clear();
  if (!IsOpen()) {
    AError = QStringLiteral("Remote database disconnected.");
    return false;
  }
  Log(AText);
  if (AQuery.exec(ASql)) return true;
  AError = ErrorText(AQuery.lastError());
  CheckLost(AError, AQuery.lastError().nativeErrorCode().toInt());
  return false;
}

bool TRemoteConnection::ExecDefinition(const QString& ASql, const QString& AText, QString& AError) {
  QSqlQuery query(FDatabase);
  return ExecText(query, ASql, AText, AError);
}

QStringList TRemoteConnection::Tables(QString* AError) {
  QStringList tables;
  QSqlQuery query(FDatabase);
  QString error;
  const TSQLStatement statement{
      QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA=? AND "
                     "TABLE_TYPE='BASE TABLE' ORDER BY TABLE_NAME"),
      {FSettings.Database}};
  if (Exec(query, statement, QStringLiteral("SHOW TABLES"), error))
    while (query.next())
      tables << query.value(0).toString();
  if (AError) *AError = error;
  return tables;
}

QList<TRemoteColumn> TRemoteConnection::Columns(const QString& ATable, QString* AError) {
  QList<TRemoteColumn> columns;
  QSqlQuery query(FDatabase);
  QString error;
  const TSQLStatement statement{
      QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE, EXTRA FROM INFORMATION_SCHEMA.COLUMNS "
                     "WHERE TABLE_SCHEMA=? AND TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
      {FSettings.Database, ATable}};
  if (Exec(query, statement, QStringLiteral("SHOW COLUMNS FROM ") + ATable, error))
    while (query.next()) {
      TRemoteColumn column;
      column.Name = query.value(0).toString();
      column.AutoIncrement =
          query.value(2).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
      column.Type = NormalizeColumnType(query.value(1).toString()) +
                    (column.AutoIncrement ? QStringLiteral(" auto_increment") : QString());
      columns << column;
    }
  if (AError) *AError = error;
  return columns;
}

bool TRemoteConnection::Dump(const QString& AFileName,
                             const std::function<void(int APercent)>& AProgress, QString& AError) {
  QString error;
  const QStringList tables = Tables(&error);
  if (!error.isEmpty()) {
    AError = error;
    return false;
  }
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly)) {
    AError = file.errorString();
    return false;
  }
  // Rows hold password hashes: the dump is for its owner's eyes only.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QString database = TSQLBuilder::QuoteIdentifier(FSettings.Database);
  QString head = QStringLiteral("-- PEMLA dump of the remote database ") + database +
                 QStringLiteral(", ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                 QStringLiteral("\nSET NAMES utf8mb4;\nCREATE DATABASE IF NOT EXISTS ") + database +
                 QStringLiteral(";\nUSE ") + database + QStringLiteral(";\n");
  file.write(head.toUtf8());
  for (qsizetype t = 0; t < tables.size(); ++t) {
    const QString table = tables.at(t);
    const QString quoted = TSQLBuilder::QuoteIdentifier(table);
    QSqlQuery create(FDatabase);
    if (!ExecText(create, QStringLiteral("SHOW CREATE TABLE ") + quoted,
                  QStringLiteral("SHOW CREATE TABLE ") + table, error) ||
        !create.next()) {
      AError = error.isEmpty() ? QStringLiteral("No definition of table ") + table : error;
      return false;
    }
    QString text = QStringLiteral("\nDROP TABLE IF EXISTS ") + quoted + QStringLiteral(";\n") +
                   create.value(1).toString() + QStringLiteral(";\n");
    QSqlQuery rows(FDatabase);
    rows.setForwardOnly(true);
    if (!ExecText(rows, QStringLiteral("SELECT * FROM ") + quoted,
                  QStringLiteral("SELECT * FROM ") + table, error)) {
      AError = error;
      return false;
    }
    const QSqlRecord record = rows.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
      columns << TSQLBuilder::QuoteIdentifier(record.fieldName(i));
    const QString insert = QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") +
                           columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (");
    while (rows.next()) {
      QStringList values;
      for (int i = 0; i < record.count(); ++i)
        values << DumpLiteral(rows.value(i));
      text += insert + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
      if (text.size() > (1 << 20)) {
        file.write(text.toUtf8());
        text.clear();
      }
    }
    file.write(text.toUtf8());
    if (AProgress) AProgress(int((t + 1) * 100 / tables.size()));
  }
  if (!file.commit()) {
    AError = file.errorString();
    return false;
  }
  return true;
}
