#include "vqn_RemoteSchema.h"

#include "vqn_Agents_RemoteProxy.h"
#include "vqn_FieldDefinitions.h"

namespace {

QString QI(const QString& AName) {
  return TSQLBuilder::QuoteIdentifier(AName);
}

// The owner of a row as the program reads it: its "UserID", else the part of its ID before "-",
// else the administrator.
QString OwnerOf(const QString& ARow, bool AHasUserID) {
  if (AHasUserID) return QStringLiteral("IFNULL(%1.`UserID`, '')").arg(ARow);
  return QStringLiteral("IF(LOCATE('-', %1.`ID`) > 0, SUBSTRING_INDEX(%1.`ID`, '-', 1), '1')")
      .arg(ARow);
}

QString Refuse(const QString& AText, const QString& AID) {
  return QStringLiteral("SET m = CONCAT('%1', IFNULL(%2, '')); SIGNAL SQLSTATE '45000' SET "
                        "MESSAGE_TEXT = m;")
      .arg(AText, AID);
}

} // namespace

QString TRemoteSchema::Q(const QString& ASchema, const QString& AName) const {
  return QI(ASchema) + QLatin1Char('.') + QI(AName);
}

QStringList TRemoteSchema::SaveAccountFields() {
  return {QStringLiteral("ID"),         QStringLiteral("Name"),         QStringLiteral("Password"),
          QStringLiteral("LastName"),   QStringLiteral("FirstName"),    QStringLiteral("DivisionID"),
          QStringLiteral("DivisionConf"), QStringLiteral("DivisionPend"), QStringLiteral("Info_EN")};
}

QString TRemoteSchema::CreateAccountCall() const {
  return QStringLiteral("CALL ") + Q(Secret(), QStringLiteral("CreateAccount")) +
         QStringLiteral("(?, ?, ?, ?, @pemla_new_id)");
}

QString TRemoteSchema::SaveAccountCall() const {
  return QStringLiteral("CALL ") + Q(Secret(), QStringLiteral("SaveAccount")) +
         QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

QStringList TRemoteSchema::SetupStatements(const TFieldDefinitionList* AUserFields) const {
  const QString views = QI(Views());
  const QString data = QI(Data());
  const QString secret = QI(Secret());
  const QString me = Q(Secret(), QStringLiteral("Me"));
  const QString tokens = Q(Secret(), QStringLiteral("Tokens"));
  const QString shares = Q(Secret(), QStringLiteral("Shares"));
  const QString account = Q(Secret(), QStringLiteral("Account"));
  const QString users = Q(Secret(), QStringLiteral("User"));
  QStringList s;
  for (const QString& schema : {views, data, secret})
    s << QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + schema +
             QStringLiteral(" CHARACTER SET utf8mb4");
  for (const QString& role : Roles())
    s << QStringLiteral("CREATE ROLE IF NOT EXISTS ") + QI(Role(role));

  // Which server account is which PEMLA user, and in which role.
  s << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + account +
           QStringLiteral(" (`Account` varchar(80) NOT NULL, `UserID` int NOT NULL, `Role` "
                          "varchar(10) NOT NULL, PRIMARY KEY (`Account`)) DEFAULT "
                          "CHARSET=utf8mb4");
  QStringList columns;
  for (qsizetype i = 0; AUserFields && i < AUserFields->Count(); ++i) {
    const TFieldDefinition* field = AUserFields->FieldDefinitions(i);
    columns << QI(field->FieldName()) + QLatin1Char(' ') +
                   RemoteColumnType(QStringLiteral("User"), field, i);
  }
  s << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + users + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) +
           QStringLiteral(", PRIMARY KEY (`ID`), UNIQUE KEY (`Name`)) DEFAULT CHARSET=utf8mb4 "
                          "AUTO_INCREMENT=2");

  // The session's user: the account before the last "@" of USER(), which a definer's routine
  // still reports as the caller's.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + me +
           QStringLiteral("() RETURNS int READS SQL DATA SQL SECURITY DEFINER RETURN (SELECT "
                          "`UserID` FROM ") +
           account +
           QStringLiteral(" WHERE `Account` = SUBSTRING(USER(), 1, CHAR_LENGTH(USER()) - "
                          "LOCATE('@', REVERSE(USER()))))");
  // The caller's permission tokens: his own, the common division's and his confirmed ones.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + tokens +
           QStringLiteral("() RETURNS text READS SQL DATA SQL SECURITY DEFINER BEGIN "
                          "DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); DECLARE conf text DEFAULT NULL; "
                          "IF uid IS NULL THEN RETURN ''; END IF; "
                          "SELECT `DivisionConf` INTO conf FROM ") +
           users +
           QStringLiteral(" WHERE `ID` = uid LIMIT 1; SET conf = REPLACE(IFNULL(conf, ''), '\"', "
                          "''); RETURN CONCAT(',U', uid, ',D0,', IF(conf = '', '', CONCAT('D', "
                          "REPLACE(conf, ',', ',D'), ','))); END");
  // Whether a permission text names one of the caller's tokens.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + shares +
           QStringLiteral("(p_perm text) RETURNS tinyint READS SQL DATA SQL SECURITY DEFINER "
                          "BEGIN DECLARE rest text DEFAULT SUBSTRING(") +
           tokens +
           QStringLiteral("(), 2); DECLARE tok text; "
                          "IF p_perm IS NULL OR p_perm = '' THEN RETURN 0; END IF; "
                          "WHILE rest <> '' DO SET tok = SUBSTRING_INDEX(rest, ',', 1); "
                          "SET rest = SUBSTRING(rest, CHAR_LENGTH(tok) + 2); "
                          "IF tok <> '' AND LOCATE(CONCAT(',', tok, ','), CONCAT(',', p_perm, "
                          "',')) > 0 THEN RETURN 1; END IF; END WHILE; RETURN 0; END");
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + Q(Secret(), QStringLiteral("IsAdmin")) +
           QStringLiteral("() RETURNS tinyint READS SQL DATA SQL SECURITY DEFINER RETURN "
                          "IFNULL(") +
           me + QStringLiteral("() = 1, 0)");
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + Q(Secret(), QStringLiteral("MayRead")) +
           QStringLiteral("(p_id varchar(40), p_perm text) RETURNS tinyint READS SQL DATA SQL "
                          "SECURITY DEFINER BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); IF uid IS NULL THEN RETURN 0; END IF; IF uid = 1 THEN RETURN 1; "
                          "END IF; IF p_id LIKE CONCAT(uid, '-%') THEN RETURN 1; END IF; RETURN ") +
           shares + QStringLiteral("(p_perm); END");
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + Q(Secret(), QStringLiteral("MayWrite")) +
           QStringLiteral("(p_owner varchar(40), p_perm text) RETURNS tinyint READS SQL DATA SQL "
                          "SECURITY DEFINER BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); IF uid IS NULL THEN RETURN 0; END IF; IF uid = 1 THEN RETURN 1; "
                          "END IF; IF p_owner = CAST(uid AS char) THEN RETURN 1; END IF; RETURN ") +
           shares + QStringLiteral("(p_perm); END");

  // An account row written by its owner, or by the administrator; memberships are confirmed by
  // the administrator only, and a password hash is set by its owner only.
  s << QStringLiteral("CREATE OR REPLACE PROCEDURE ") + Q(Secret(), QStringLiteral("SaveAccount")) +
           QStringLiteral(
               "(IN p_id int, IN p_name varchar(200), IN p_password varchar(200), IN p_last "
               "varchar(100), IN p_first varchar(100), IN p_division varchar(20), IN p_conf "
               "text, IN p_pend text, IN p_info text) MODIFIES SQL DATA SQL SECURITY DEFINER "
               "BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); DECLARE found int DEFAULT 0; DECLARE old_conf text; DECLARE rest "
                          "text; DECLARE tok text; "
                          "IF uid IS NULL OR (uid <> 1 AND uid <> p_id) THEN SIGNAL SQLSTATE "
                          "'45000' SET MESSAGE_TEXT = 'No permission to change this account.'; "
                          "END IF; SELECT COUNT(*), MAX(IFNULL(`DivisionConf`, '')) INTO found, "
                          "old_conf FROM ") +
           users +
           QStringLiteral(" WHERE `ID` = p_id; IF found = 0 THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'Account not found.'; END IF; "
                          "IF uid <> 1 THEN SET rest = IFNULL(p_conf, ''); "
                          "WHILE rest <> '' DO SET tok = SUBSTRING_INDEX(rest, ',', 1); "
                          "SET rest = SUBSTRING(rest, CHAR_LENGTH(tok) + 2); "
                          "IF tok <> '' AND FIND_IN_SET(tok, old_conf) = 0 THEN SIGNAL SQLSTATE "
                          "'45000' SET MESSAGE_TEXT = 'Only the administrator confirms "
                          "memberships.'; END IF; END WHILE; END IF; UPDATE ") +
           users +
           QStringLiteral(" SET `Name` = p_name, `Password` = IF(p_id = uid AND IFNULL(p_password, "
                          "'') <> '', p_password, `Password`), `LastName` = p_last, `FirstName` "
                          "= p_first, `DivisionID` = p_division, `DivisionConf` = p_conf, "
                          "`DivisionPend` = p_pend, `Info_EN` = p_info, `Modified` = NOW() WHERE "
                          "`ID` = p_id; END");
  // A new account: its row, its server account with the password given, and its role. The
  // first account made is the administrator, user 1.
  const auto dynamic = [](const QString& AExpression) {
    return QStringLiteral("SET s = ") + AExpression +
           QStringLiteral("; PREPARE st FROM s; EXECUTE st; DEALLOCATE PREPARE st; ");
  };
  s << QStringLiteral("CREATE OR REPLACE PROCEDURE ") +
           Q(Secret(), QStringLiteral("CreateAccount")) +
           QStringLiteral("(IN p_account varchar(80), IN p_password text, IN p_role varchar(10), "
                          "IN p_hash varchar(200), OUT p_id int) MODIFIES SQL DATA SQL SECURITY "
                          "DEFINER BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); DECLARE n int DEFAULT 0; DECLARE s text; DECLARE r varchar(10) "
                          "DEFAULT p_role; SELECT COUNT(*) INTO n FROM ") +
           account +
           QStringLiteral("; IF n > 0 AND IFNULL(uid, 0) <> 1 THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'Only the administrator creates accounts.'; END IF; "
                          "IF n = 0 THEN SET r = 'admin'; ELSEIF r NOT IN ('analyst', 'reader') "
                          "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Unknown role.'; END "
                          "IF; IF IFNULL(p_account, '') = '' OR CHAR_LENGTH(p_account) > 80 OR "
                          "IFNULL(p_password, '') = '' THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'Account and password must not be empty.'; END IF; "
                          "IF EXISTS (SELECT 1 FROM ") +
           account + QStringLiteral(" WHERE `Account` = p_account) OR EXISTS (SELECT 1 FROM ") +
           users +
           QStringLiteral(" WHERE `Name` = p_account) THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'Account already exists.'; END IF; "
                          "IF n = 0 THEN INSERT INTO ") +
           users +
           QStringLiteral(" (`ID`, `Name`, `Password`, `DivisionID`, `DivisionConf`, `Modified`) "
                          "VALUES (1, p_account, p_hash, '0', '0', NOW()); SET p_id = 1; ELSE "
                          "INSERT INTO ") +
           users +
           QStringLiteral(" (`Name`, `Password`, `DivisionID`, `DivisionConf`, `Modified`) VALUES "
                          "(p_account, p_hash, '0', '0', NOW()); SET p_id = LAST_INSERT_ID(); END "
                          "IF; INSERT INTO ") +
           account + QStringLiteral(" VALUES (p_account, p_id, r); ") +
           dynamic(QStringLiteral("CONCAT('CREATE USER ', QUOTE(p_account), '@''%'' IDENTIFIED "
                                  "BY ', QUOTE(p_password))")) +
           // The database name is a plain identifier: the role's name needs no escaping.
           dynamic(QStringLiteral("CONCAT('GRANT `', '") + Views() +
                   QStringLiteral("_', r, '` TO ', QUOTE(p_account), '@''%''')")) +
           dynamic(QStringLiteral("CONCAT('SET DEFAULT ROLE `', '") + Views() +
                   QStringLiteral("_', r, '` FOR ', QUOTE(p_account), '@''%''')")) +
           QStringLiteral("END");

  // The account view: every name, but a password hash only to its owner.
  QStringList shown;
  for (qsizetype i = 0; AUserFields && i < AUserFields->Count(); ++i) {
    const QString name = AUserFields->FieldDefinitions(i)->FieldName();
    shown << (name == QLatin1String("Password")
                  ? QStringLiteral("IF(`ID` = ") + me + QStringLiteral("(), `Password`, NULL) AS "
                                                           "`Password`")
                  : QI(name));
  }
  // Made from a temporary table, so that no account writes through it: rows change only
  // through SaveAccount and CreateAccount.
  s << QStringLiteral("CREATE OR REPLACE ALGORITHM=TEMPTABLE SQL SECURITY DEFINER VIEW ") +
           Q(Views(), QStringLiteral("User")) + QStringLiteral(" AS SELECT ") +
           shown.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + users;

  // Every role reads the views and asks the routines who it is; analysts write through the
  // views; the administrator makes tables and accounts.
  const QString functions[] = {QStringLiteral("Me"), QStringLiteral("Tokens"),
                               QStringLiteral("Shares"), QStringLiteral("IsAdmin"),
                               QStringLiteral("MayRead"), QStringLiteral("MayWrite")};
  for (const QString& role : Roles()) {
    const QString to = QStringLiteral(" TO ") + QI(Role(role));
    for (const QString& function : functions)
      s << QStringLiteral("GRANT EXECUTE ON FUNCTION ") + Q(Secret(), function) + to;
    s << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") + Q(Secret(), QStringLiteral("SaveAccount")) +
             to;
    s << QStringLiteral("GRANT SELECT ON ") + views + QStringLiteral(".*") + to;
  }
  s << QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ") + views + QStringLiteral(".* TO ") +
           QI(Role(QStringLiteral("analyst")));
  const QString admin = QStringLiteral(" TO ") + QI(Role(QStringLiteral("admin")));
  s << QStringLiteral("GRANT ALL PRIVILEGES ON ") + views + QStringLiteral(".*") + admin;
  s << QStringLiteral("GRANT ALL PRIVILEGES ON ") + data + QStringLiteral(".*") + admin;
  s << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") +
           Q(Secret(), QStringLiteral("CreateAccount")) + admin;
  return s;
}

QStringList TRemoteSchema::GuardStatements(const QString& ATable,
                                           const QStringList& AColumns) const {
  // The accounts are the setup's matter.
  if (ATable == QLatin1String("User")) return {};
  const QString table = Q(Data(), ATable);
  const QString view = Q(Views(), ATable);
  const bool hasUserID = AColumns.contains(QStringLiteral("UserID"));
  const bool hasPermRead = AColumns.contains(QStringLiteral("PermRead"));
  const bool hasPermWrite = AColumns.contains(QStringLiteral("PermWrite"));
  const bool division = ATable == QLatin1String("Division");
  const QString isAdmin = Q(Secret(), QStringLiteral("IsAdmin")) + QStringLiteral("()");
  const QString me = QStringLiteral("CAST(") + Q(Secret(), QStringLiteral("Me")) +
                     QStringLiteral("() AS char)");
  QStringList s;
  QString select = QStringLiteral("CREATE OR REPLACE DEFINER=CURRENT_ROLE SQL SECURITY DEFINER VIEW ") + view +
                   QStringLiteral(" AS SELECT * FROM ") + table;
  // The divisions are read whole, like the accounts.
  if (hasPermRead && !division)
    select += QStringLiteral(" WHERE ") + Q(Secret(), QStringLiteral("MayRead")) +
              QStringLiteral("(`ID`, `PermRead`) WITH CASCADED CHECK OPTION");
  s << select;

  const auto trigger = [&](const QString& AName, const QString& AEvent, const QString& ABody) {
    return QStringLiteral("CREATE OR REPLACE DEFINER=CURRENT_ROLE TRIGGER ") +
           Q(Data(), ATable + AName) +
           QLatin1Char(' ') + AEvent + QStringLiteral(" ON ") + table +
           QStringLiteral(" FOR EACH ROW BEGIN DECLARE m varchar(300); ") + ABody +
           QStringLiteral(" END");
  };
  const QString writeRefused = QStringLiteral("No writing permission for ID = ");
  if (division) {
    s << trigger(QStringLiteral("_guard_insert"), QStringLiteral("BEFORE INSERT"),
                 QStringLiteral("IF NOT ") + isAdmin + QStringLiteral(" THEN ") +
                     Refuse(writeRefused, QStringLiteral("NEW.`ID`")) + QStringLiteral(" END IF;"));
    s << trigger(QStringLiteral("_guard_update"), QStringLiteral("BEFORE UPDATE"),
                 QStringLiteral("IF NOT ") + isAdmin + QStringLiteral(" AND NOT (OLD.`AdminID` <=> ") +
                     me +
                     QStringLiteral(" AND NEW.`AdminID` <=> OLD.`AdminID` AND NEW.`ID` <=> "
                                    "OLD.`ID`) THEN ") +
                     Refuse(writeRefused, QStringLiteral("OLD.`ID`")) + QStringLiteral(" END IF;"));
    s << trigger(QStringLiteral("_guard_delete"), QStringLiteral("BEFORE DELETE"),
                 QStringLiteral("IF NOT ") + isAdmin + QStringLiteral(" THEN ") +
                     Refuse(writeRefused, QStringLiteral("OLD.`ID`")) + QStringLiteral(" END IF;"));
    return s;
  }
  const QString oldOwner = OwnerOf(QStringLiteral("OLD"), hasUserID);
  const QString newOwner = OwnerOf(QStringLiteral("NEW"), hasUserID);
  // A table without writing permissions is open to every writer.
  const QString mayWriteOld =
      hasPermWrite ? Q(Secret(), QStringLiteral("MayWrite")) + QStringLiteral("(") + oldOwner +
                         QStringLiteral(", OLD.`PermWrite`)")
                   : QStringLiteral("1");
  QStringList permissionColumns;
  for (const char* name : {"PermRead", "PermWrite", "PermWriteLib"})
    if (AColumns.contains(QLatin1String(name)))
      permissionColumns << QStringLiteral("NOT (NEW.`%1` <=> OLD.`%1`)").arg(QLatin1String(name));
  s << trigger(QStringLiteral("_guard_insert"), QStringLiteral("BEFORE INSERT"),
               QStringLiteral("IF NOT ") + isAdmin + QStringLiteral(" AND NOT (") + newOwner +
                   QStringLiteral(" <=> ") + me + QStringLiteral(") THEN ") +
                   Refuse(writeRefused, QStringLiteral("NEW.`ID`")) + QStringLiteral(" END IF;"));
  QString update = QStringLiteral("IF NOT ") + mayWriteOld + QStringLiteral(" THEN ") +
                   Refuse(writeRefused, QStringLiteral("OLD.`ID`")) +
                   QStringLiteral(" END IF; IF NOT ") + isAdmin +
                   QStringLiteral(" THEN IF NOT (NEW.`ID` <=> OLD.`ID`) OR NOT (") + newOwner +
                   QStringLiteral(" <=> ") + oldOwner + QStringLiteral(") THEN ") +
                   Refuse(QStringLiteral("The owner of a record cannot change: ID = "),
                          QStringLiteral("OLD.`ID`")) +
                   QStringLiteral(" END IF;");
  if (!permissionColumns.isEmpty())
    update += QStringLiteral(" IF NOT (") + oldOwner + QStringLiteral(" <=> ") + me +
              QStringLiteral(") AND (") + permissionColumns.join(QStringLiteral(" OR ")) +
              QStringLiteral(") THEN ") +
              Refuse(QStringLiteral("No permission to change the permissions of ID = "),
                     QStringLiteral("OLD.`ID`")) +
              QStringLiteral(" END IF;");
  update += QStringLiteral(" END IF;");
  s << trigger(QStringLiteral("_guard_update"), QStringLiteral("BEFORE UPDATE"), update);
  s << trigger(QStringLiteral("_guard_delete"), QStringLiteral("BEFORE DELETE"),
               QStringLiteral("IF NOT ") + mayWriteOld + QStringLiteral(" THEN ") +
                   Refuse(writeRefused, QStringLiteral("OLD.`ID`")) + QStringLiteral(" END IF;"));
  return s;
}
