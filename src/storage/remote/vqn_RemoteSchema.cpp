#include "storage/remote/vqn_RemoteSchema.h"

#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "storage/remote/vqn_Agents_RemoteProxy.h"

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

// A text as a quoted literal in a statement a routine builds and prepares, right in whatever
// mode the routine was made in: the quote is doubled, which every mode reads as one, and a
// backslash is doubled only where the mode makes it an escape. QUOTE() escapes the quote with a
// backslash, which NO_BACKSLASH_ESCAPES reads as a plain character that ends the literal.
QString RoutineLiteral(const QString& AExpression) {
  const QString quote = QStringLiteral("CHAR(39 USING utf8mb4)");
  const QString backslash = QStringLiteral("CHAR(92 USING utf8mb4)");
  return QStringLiteral("CONCAT(%1, REPLACE(IF(FIND_IN_SET('NO_BACKSLASH_ESCAPES', "
                        "@@SESSION.sql_mode) > 0, %3, REPLACE(%3, %2, CONCAT(%2, %2))), %1, "
                        "CONCAT(%1, %1)), %1)")
      .arg(quote, backslash, AExpression);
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

QString TRemoteSchema::FoldedAccountName(const QString& AName) {
  return AName.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

bool TRemoteSchema::IsPlainAccountName(const QString& AName) {
  if (AName.isEmpty()) return false;
  for (const QChar c : AName) {
    const char16_t u = c.unicode();
    const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                       (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'+' ||
                       u == u'@' || u == u'-';
    if (!plain) return false;
  }
  return true;
}

QStringList TRemoteSchema::SaveAccountFields() {
  return {
      QStringLiteral("ID"),           QStringLiteral("Name"),         QStringLiteral("Password"),
      QStringLiteral("LastName"),     QStringLiteral("FirstName"),    QStringLiteral("DivisionID"),
      QStringLiteral("DivisionConf"), QStringLiteral("DivisionPend"), QStringLiteral("Info_EN")};
}

QString TRemoteSchema::PinModeStatement() {
  // The server's own default: no NO_BACKSLASH_ESCAPES, no ANSI_QUOTES.
  return QStringLiteral("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,"
                        "NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION'");
}

QString TRemoteSchema::SetupVersionQuery() const {
  return QStringLiteral("SELECT ") + Q(Secret(), QStringLiteral("SetupVersion")) +
         QStringLiteral("()");
}

QString TRemoteSchema::AnonymousAccountsQuery() {
  return QStringLiteral("SELECT CONCAT('''''@''', `Host`, '''') FROM `mysql`.`global_priv` WHERE "
                        "`User` = '' ORDER BY `Host`");
}

QString TRemoteSchema::CreateAccountCall() const {
  return QStringLiteral("CALL ") + Q(Secret(), QStringLiteral("CreateAccount")) +
         QStringLiteral("(?, ?, ?, ?, @pemla_new_id)");
}

QString TRemoteSchema::ChangePasswordCall() const {
  return QStringLiteral("CALL ") + Q(Secret(), QStringLiteral("ChangePassword")) +
         QStringLiteral("(?, ?)");
}

QString TRemoteSchema::SaveMembershipCall() const {
  return QStringLiteral("CALL ") + Q(Secret(), QStringLiteral("SaveMembership")) +
         QStringLiteral("(?, ?, ?, ?)");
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
  const QString sessions = Q(Secret(), QStringLiteral("Session"));
  QStringList s;
  // Routines keep the mode they were made in, and the texts below are read in it.
  s << PinModeStatement();
  for (const QString& schema : {views, data, secret})
    s << QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + schema +
             QStringLiteral(" CHARACTER SET utf8mb4");
  for (const QString& role : Roles())
    s << QStringLiteral("CREATE ROLE IF NOT EXISTS ") + QI(Role(role));

  // Which server account is which PEMLA user, and in which role.
  // Server account names are told apart by case: so are the names here, also in a table an
  // earlier set-up made case-blind.
  const QString accountColumn =
      QStringLiteral("`Account` varchar(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL");
  s << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + account + QStringLiteral(" (") +
           accountColumn +
           QStringLiteral(", `UserID` int NOT NULL, `Role` varchar(10) NOT NULL, PRIMARY KEY "
                          "(`Account`)) DEFAULT CHARSET=utf8mb4");
  s << QStringLiteral("ALTER TABLE ") + account + QStringLiteral(" MODIFY ") + accountColumn;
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
  // still reports as the caller's. That is the name the client typed, not the account the
  // server let it in with, which no definer's routine can ask for: the two are one only while no
  // other server account could take a client of that name, so an anonymous account, or one of
  // that name at a host of its own, leaves nobody known. The server keeps a session open when
  // its account is dropped, so a session is judged once and the verdict kept in a table only
  // this routine writes: one found ambiguous stays nobody, and so do the sessions open then that
  // have not called yet. A verdict is kept for one run of the server (connection numbers start
  // again with it), and a session's own verdict also carries a token only that session holds,
  // which a change of user clears. Its first refusal answers nobody rather than failing, as a
  // failing statement would take the verdict back with it.
  s << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + sessions +
           QStringLiteral(" (`ConnectionID` bigint unsigned NOT NULL, `Caller` char(64) CHARACTER "
                          "SET ascii NULL, `Token` char(64) CHARACTER SET ascii NULL, `Refused` "
                          "tinyint NOT NULL DEFAULT 0, `Started` bigint NOT NULL DEFAULT 0, "
                          "`Stamp` datetime(6) NULL, PRIMARY KEY (`ConnectionID`)) "
                          "ENGINE=InnoDB");
  // When the server started, to the second: what tells one run from another.
  const QString started = QStringLiteral(
      "UNIX_TIMESTAMP() - (SELECT `VARIABLE_VALUE` FROM `information_schema`.`GLOBAL_STATUS` "
      "WHERE `VARIABLE_NAME` = 'UPTIME')");
  // Verdicts of earlier runs go whenever the set-up runs.
  s << QStringLiteral("DELETE FROM ") + sessions + QStringLiteral(" WHERE ABS(`Started` - (") +
           started + QStringLiteral(")) > 2");
  // A name is ambiguous while an anonymous account exists or one of that name at a host other
  // than the one PEMLA makes its accounts at. Names compare byte for byte, as the server does.
  const auto ambiguous = [](const QString& AName) {
    return QStringLiteral("EXISTS (SELECT 1 FROM `mysql`.`global_priv` g WHERE g.`User` = '' OR "
                          "(CAST(g.`User` AS BINARY) = CAST(%1 AS BINARY) AND g.`Host` <> '%'))")
        .arg(AName);
  };
  const QString sameRun = QStringLiteral("ABS(`Started` - VALUES(`Started`)) <= 2");
  // Declared as reading only: a server with a binary log refuses to make a function that says it
  // writes, and the verdicts are the function's own bookkeeping.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + me +
           QStringLiteral("() RETURNS int READS SQL DATA SQL SECURITY DEFINER BEGIN DECLARE acc "
                          "varchar(80) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT "
                          "SUBSTRING(USER(), 1, CHAR_LENGTH(USER()) - LOCATE('@', "
                          "REVERSE(USER()))); DECLARE v_caller char(64) CHARACTER SET ascii "
                          "DEFAULT SHA2(USER(), 256); DECLARE v_refused tinyint DEFAULT NULL; "
                          "DECLARE v_known tinyint DEFAULT NULL; DECLARE v_started bigint DEFAULT "
                          "NULL; DECLARE v_marked bigint DEFAULT NULL; DECLARE v_stamp "
                          "datetime(6) DEFAULT NULL; "
                          "SELECT MAX(`Refused`), MAX(`Caller` <=> v_caller AND `Token` <=> "
                          "@pemla_session), MAX(`Started`), MAX(`Stamp`) INTO v_refused, v_known, "
                          "v_marked, v_stamp FROM ") +
           sessions +
           QStringLiteral(" WHERE `ConnectionID` = CONNECTION_ID(); IF v_refused = 0 AND v_known "
                          "= 1 THEN RETURN (SELECT `UserID` FROM ") +
           account +
           // Refused by this very statement, which must not fail, or before in this run.
           QStringLiteral(" WHERE `Account` = acc); END IF; IF v_refused = 1 AND v_stamp <=> "
                          "NOW(6) THEN RETURN NULL; END IF; SET v_started = ") +
           started +
           QStringLiteral("; IF v_refused = 1 AND ABS(v_marked - v_started) <= 2 THEN SIGNAL "
                          "SQLSTATE '45000' SET MESSAGE_TEXT = '") +
           AmbiguousAccountText() + QStringLiteral("'; END IF; IF ") +
           ambiguous(QStringLiteral("acc")) + QStringLiteral(" THEN INSERT INTO ") + sessions +
           QStringLiteral(" VALUES (CONNECTION_ID(), v_caller, NULL, 1, v_started, NOW(6)) ON "
                          "DUPLICATE KEY UPDATE `Caller` = VALUES(`Caller`), `Token` = NULL, "
                          "`Refused` = 1, `Stamp` = VALUES(`Stamp`), `Started` = "
                          "VALUES(`Started`); INSERT INTO ") +
           sessions +
           QStringLiteral(" SELECT p.`ID`, NULL, NULL, 1, v_started, NOW(6) FROM "
                          "`information_schema`.`PROCESSLIST` p WHERE ") +
           ambiguous(QStringLiteral("p.`USER`")) +
           // A session judged before in this run keeps its verdict.
           QStringLiteral(" ON DUPLICATE KEY UPDATE `Caller` = IF(%1, `Caller`, NULL), `Token` = "
                          "IF(%1, `Token`, NULL), `Refused` = IF(%1, `Refused`, 1), `Stamp` = "
                          "IF(%1, `Stamp`, VALUES(`Stamp`)), `Started` = VALUES(`Started`); "
                          "RETURN NULL; END IF; SET @pemla_session = SHA2(CONCAT(UUID(), RAND(), "
                          "CONNECTION_ID()), 256); INSERT INTO ")
               .arg(sameRun) +
           sessions +
           QStringLiteral(" VALUES (CONNECTION_ID(), v_caller, @pemla_session, 0, v_started, "
                          "NOW(6)) ON DUPLICATE KEY UPDATE `Caller` = VALUES(`Caller`), `Token` = "
                          "VALUES(`Token`), `Refused` = 0, `Stamp` = VALUES(`Stamp`), `Started` "
                          "= VALUES(`Started`); RETURN (SELECT `UserID` FROM ") +
           account + QStringLiteral(" WHERE `Account` = acc); END");
  // Which release's set-up made the routines: an older one's are made again.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + Q(Secret(), QStringLiteral("SetupVersion")) +
           QStringLiteral("() RETURNS int DETERMINISTIC NO SQL SQL SECURITY DEFINER RETURN ") +
           QString::number(SetupVersion());
  // A user's permission tokens: his own, the common division's and his confirmed ones. Asked
  // for the caller Me() found, so that each row asks who the caller is once.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + tokens +
           QStringLiteral("(uid int) RETURNS text READS SQL DATA SQL SECURITY DEFINER BEGIN "
                          "DECLARE conf text DEFAULT NULL; "
                          "IF uid IS NULL THEN RETURN ''; END IF; "
                          "SELECT `DivisionConf` INTO conf FROM ") +
           users +
           QStringLiteral(" WHERE `ID` = uid LIMIT 1; SET conf = REPLACE(IFNULL(conf, ''), '\"', "
                          "''); RETURN CONCAT(',U', uid, ',D0,', IF(conf = '', '', CONCAT('D', "
                          "REPLACE(conf, ',', ',D'), ','))); END");
  // Whether a permission text names one of the user's tokens.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + shares +
           QStringLiteral("(uid int, p_perm text) RETURNS tinyint READS SQL DATA SQL SECURITY "
                          "DEFINER BEGIN DECLARE rest text DEFAULT SUBSTRING(") +
           tokens +
           QStringLiteral("(uid), 2); DECLARE tok text; "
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
           shares + QStringLiteral("(uid, p_perm); END");
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + Q(Secret(), QStringLiteral("MayWrite")) +
           QStringLiteral("(p_owner varchar(40), p_perm text) RETURNS tinyint READS SQL DATA SQL "
                          "SECURITY DEFINER BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); IF uid IS NULL THEN RETURN 0; END IF; IF uid = 1 THEN RETURN 1; "
                          "END IF; IF p_owner = CAST(uid AS char) THEN RETURN 1; END IF; RETURN ") +
           shares + QStringLiteral("(uid, p_perm); END");

  // Whether a user (not the caller) may write what a permission text guards for its owner: the
  // administrator, the owner, or an account whose own or confirmed division's token it names.
  s << QStringLiteral("CREATE OR REPLACE FUNCTION ") + Q(Secret(), QStringLiteral("MayWriteAs")) +
           QStringLiteral("(p_uid varchar(40), p_owner varchar(40), p_perm text) RETURNS tinyint "
                          "READS SQL DATA SQL SECURITY DEFINER BEGIN DECLARE n int DEFAULT 0; "
                          "DECLARE conf text DEFAULT NULL; DECLARE rest text; DECLARE tok text; "
                          "IF IFNULL(p_uid, '') = '' THEN RETURN 0; END IF; "
                          "IF p_uid = '1' THEN RETURN 1; END IF; "
                          "SELECT COUNT(*), MAX(IFNULL(`DivisionConf`, '')) INTO n, conf FROM ") +
           users +
           QStringLiteral(" WHERE CAST(`ID` AS char) = p_uid; IF n = 0 THEN RETURN 0; END IF; "
                          "IF p_owner <=> p_uid THEN RETURN 1; END IF; "
                          "IF IFNULL(p_perm, '') = '' THEN RETURN 0; END IF; "
                          "SET conf = REPLACE(conf, '\"', ''); "
                          "SET rest = CONCAT('U', p_uid, ',D0', IF(conf = '', '', CONCAT(',D', "
                          "REPLACE(conf, ',', ',D')))); "
                          "WHILE rest <> '' DO SET tok = SUBSTRING_INDEX(rest, ',', 1); "
                          "SET rest = SUBSTRING(rest, CHAR_LENGTH(tok) + 2); "
                          "IF tok NOT IN ('', 'D') AND LOCATE(CONCAT(',', tok, ','), CONCAT(',', "
                          "p_perm, ',')) > 0 THEN RETURN 1; END IF; END WHILE; RETURN 0; END");

  // Account names the server can compare safely: letters of the plain alphabet, digits and the
  // marks of a mail address. Names that only look alike (a Cyrillic "a" for a Latin one,
  // compatibility forms) cannot be told apart without Unicode folding, which the server lacks.
  const auto plainName = [](const QString& AName) {
    return QStringLiteral("(CAST(") + AName +
           QStringLiteral(" AS BINARY) REGEXP '^[A-Za-z0-9._+@-]+$')");
  };
  const QString plainRefusal =
      QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'An account name may hold only "
                     "the letters A to Z, digits and . _ + @ -.'; ");
  // An account row written by its owner, or by the administrator; memberships are confirmed by
  // the administrator only, and a password hash is set by its owner only. A new name must be
  // plain and unlike every other name but for case.
  s << QStringLiteral("CREATE OR REPLACE PROCEDURE ") + Q(Secret(), QStringLiteral("SaveAccount")) +
           QStringLiteral(
               "(IN p_id int, IN p_name varchar(200), IN p_password varchar(200), IN p_last "
               "varchar(100), IN p_first varchar(100), IN p_division varchar(20), IN p_conf "
               "text, IN p_pend text, IN p_info text) MODIFIES SQL DATA SQL SECURITY DEFINER "
               "BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); DECLARE found int DEFAULT 0; DECLARE old_conf text; DECLARE "
                          "old_name varchar(200); DECLARE rest text; DECLARE tok text; "
                          "IF uid IS NULL OR (uid <> 1 AND uid <> p_id) THEN SIGNAL SQLSTATE "
                          "'45000' SET MESSAGE_TEXT = 'No permission to change this account.'; "
                          "END IF; SELECT COUNT(*), MAX(IFNULL(`DivisionConf`, '')), MAX(`Name`) "
                          "INTO found, old_conf, old_name FROM ") +
           users +
           QStringLiteral(" WHERE `ID` = p_id; IF found = 0 THEN SIGNAL SQLSTATE '45000' SET "
                          "MESSAGE_TEXT = 'Account not found.'; END IF; "
                          "IF NOT (CAST(p_name AS BINARY) <=> CAST(old_name AS BINARY)) THEN "
                          "IF p_name IS NULL OR NOT ") +
           plainName(QStringLiteral("p_name")) + QStringLiteral(" THEN ") + plainRefusal +
           QStringLiteral("END IF; IF EXISTS (SELECT 1 FROM ") + users +
           QStringLiteral(" WHERE LOWER(`Name`) = LOWER(p_name) "
                          "AND `ID` <> p_id) THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                          "'Account already exists.'; END IF; END IF; "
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
  // One division's token in one account's confirmed and pending lists, changed by the
  // administrator or by the administrator the division's own row names at this moment. p_member
  // 1 adds the token once to "DivisionConf", 0 removes it, NULL leaves it; p_pending 0 removes
  // it from "DivisionPend", NULL leaves it.
  const auto dropToken = [](const QString& AList) {
    return QStringLiteral("WHILE LOCATE(CONCAT(',', p_division, ','), CONCAT(',', %1, ',')) > 0 "
                          "DO SET %1 = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', %1, ','), "
                          "CONCAT(',', p_division, ','), ',')); END WHILE; ")
        .arg(AList);
  };
  s << QStringLiteral("CREATE OR REPLACE PROCEDURE ") +
           Q(Secret(), QStringLiteral("SaveMembership")) +
           QStringLiteral("(IN p_id int, IN p_division varchar(20), IN p_member tinyint, IN "
                          "p_pending tinyint) MODIFIES SQL DATA SQL SECURITY DEFINER BEGIN "
                          "DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); DECLARE found int DEFAULT 0; DECLARE conf text; DECLARE pend "
                          "text; IF uid IS NULL THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                          "'No permission to change the members of this division.'; END IF; "
                          "IF IFNULL(p_division, '') = '' OR LOCATE(',', p_division) > 0 OR "
                          "CHAR_LENGTH(p_division) <> CHAR_LENGTH(TRIM(p_division)) THEN "
                          "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Invalid division.'; END "
                          "IF; IF uid <> 1 AND NOT EXISTS (SELECT 1 FROM ") +
           Q(Data(), QStringLiteral("Division")) +
           QStringLiteral(" WHERE CAST(`ID` AS char) = p_division AND CAST(`AdminID` AS char) = "
                          "CAST(uid AS char)) THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                          "'No permission to change the members of this division.'; END IF; "
                          "SELECT COUNT(*), MAX(IFNULL(`DivisionConf`, '')), "
                          "MAX(IFNULL(`DivisionPend`, '')) INTO found, conf, pend FROM ") +
           users +
           QStringLiteral(" WHERE `ID` = p_id; IF found = 0 THEN SIGNAL SQLSTATE "
                          "'45000' SET MESSAGE_TEXT = 'Account not found.'; END IF; "
                          "IF p_member IS NOT NULL THEN ") +
           dropToken(QStringLiteral("conf")) +
           QStringLiteral("IF p_member = 1 THEN SET conf = IF(conf = '', p_division, CONCAT(conf, "
                          "',', p_division)); END IF; END IF; IF p_pending = 0 THEN ") +
           dropToken(QStringLiteral("pend")) + QStringLiteral("END IF; UPDATE ") + users +
           QStringLiteral(" SET `DivisionConf` = conf, `DivisionPend` = pend, `Modified` = NOW() "
                          "WHERE `ID` = p_id; END");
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
                          "IF NOT ") +
           plainName(QStringLiteral("p_account")) + QStringLiteral(" THEN ") + plainRefusal +
           QStringLiteral("END IF; IF EXISTS (SELECT 1 FROM ") + account +
           QStringLiteral(" WHERE LOWER(`Account`) = LOWER(p_account)) OR EXISTS (SELECT 1 FROM ") +
           users +
           QStringLiteral(
               " WHERE LOWER(`Name`) = LOWER(p_account)) THEN SIGNAL SQLSTATE '45000' SET "
               "MESSAGE_TEXT = 'Account already exists.'; END IF; ") +
           // A server account of the name at some other host would take its clients, or the
           // server's own sessions would count as the new user.
           QStringLiteral("IF EXISTS (SELECT 1 FROM `mysql`.`global_priv` WHERE "
                          "LOWER(CONVERT(`User` USING utf8mb4)) = LOWER(p_account)) THEN SIGNAL "
                          "SQLSTATE '45000' SET MESSAGE_TEXT = '") +
           ServerAccountTakenText() + QStringLiteral("'; END IF; ") +
           // The server account first: when its name is taken nothing else was written, and
           // when a later step fails it goes again with the rows.
           dynamic(QStringLiteral("CONCAT('CREATE USER ', ") +
                   RoutineLiteral(QStringLiteral("p_account")) +
                   QStringLiteral(", '@''%'' IDENTIFIED BY ', ") +
                   RoutineLiteral(QStringLiteral("p_password")) + QLatin1Char(')')) +
           QStringLiteral("BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN DELETE FROM ") +
           account + QStringLiteral(" WHERE `Account` = p_account; DELETE FROM ") + users +
           QStringLiteral(" WHERE `Name` = p_account; ") +
           dynamic(QStringLiteral("CONCAT('DROP USER IF EXISTS ', ") +
                   RoutineLiteral(QStringLiteral("p_account")) + QStringLiteral(", '@''%''')")) +
           QStringLiteral("RESIGNAL; END; "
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
           // The database name is a plain identifier: the role's name needs no escaping.
           dynamic(QStringLiteral("CONCAT('GRANT `', '") + Views() +
                   QStringLiteral("_', r, '` TO ', ") +
                   RoutineLiteral(QStringLiteral("p_account")) + QStringLiteral(", '@''%''')")) +
           dynamic(QStringLiteral("CONCAT('SET DEFAULT ROLE `', '") + Views() +
                   QStringLiteral("_', r, '` FOR ', ") +
                   RoutineLiteral(QStringLiteral("p_account")) + QStringLiteral(", '@''%''')")) +
           QStringLiteral("END; END");

  // The caller's own password, on the server and as the program's hash, both or neither: the
  // server account changes last, and when it refuses the old hash comes back.
  s << QStringLiteral("CREATE OR REPLACE PROCEDURE ") +
           Q(Secret(), QStringLiteral("ChangePassword")) +
           QStringLiteral("(IN p_password text, IN p_hash varchar(200)) MODIFIES SQL DATA SQL "
                          "SECURITY DEFINER BEGIN DECLARE uid int DEFAULT ") +
           me +
           QStringLiteral("(); DECLARE acc varchar(80) DEFAULT NULL; DECLARE "
                          "old_hash varchar(200); DECLARE s text; "
                          "IF uid IS NOT NULL THEN SELECT MAX(`Account`) INTO acc FROM ") +
           account +
           QStringLiteral(" WHERE `UserID` = uid; END IF; "
                          "IF acc IS NULL THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No "
                          "PEMLA account.'; END IF; IF IFNULL(p_password, '') = '' OR "
                          "IFNULL(p_hash, '') = '' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT "
                          "= 'The password must not be empty.'; END IF; "
                          "SELECT MAX(`Password`) INTO old_hash FROM ") +
           users + QStringLiteral(" WHERE `ID` = uid; UPDATE ") + users +
           QStringLiteral(" SET `Password` = p_hash WHERE `ID` = uid; BEGIN DECLARE EXIT HANDLER "
                          "FOR SQLEXCEPTION BEGIN UPDATE ") +
           users + QStringLiteral(" SET `Password` = old_hash WHERE `ID` = uid; RESIGNAL; END; ") +
           dynamic(QStringLiteral("CONCAT('ALTER USER ', ") +
                   RoutineLiteral(QStringLiteral("acc")) +
                   QStringLiteral(", '@''%'' IDENTIFIED BY ', ") +
                   RoutineLiteral(QStringLiteral("p_password")) + QLatin1Char(')')) +
           QStringLiteral("END; END");

  // The account view: every name, but a password hash only to its owner.
  QStringList shown;
  for (qsizetype i = 0; AUserFields && i < AUserFields->Count(); ++i) {
    const QString name = AUserFields->FieldDefinitions(i)->FieldName();
    shown << (name == QLatin1String("Password") ? QStringLiteral("IF(`ID` = ") + me +
                                                      QStringLiteral("(), `Password`, NULL) AS "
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
  // Tokens and Shares answer for any user they are given: only the routines ask them.
  const QString functions[] = {QStringLiteral("Me"),         QStringLiteral("IsAdmin"),
                               QStringLiteral("MayRead"),    QStringLiteral("MayWrite"),
                               QStringLiteral("MayWriteAs"), QStringLiteral("SetupVersion")};
  for (const QString& role : Roles()) {
    const QString to = QStringLiteral(" TO ") + QI(Role(role));
    for (const QString& function : functions)
      s << QStringLiteral("GRANT EXECUTE ON FUNCTION ") + Q(Secret(), function) + to;
    s << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") +
             Q(Secret(), QStringLiteral("SaveAccount")) + to;
    s << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") +
             Q(Secret(), QStringLiteral("SaveMembership")) + to;
    s << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") +
             Q(Secret(), QStringLiteral("ChangePassword")) + to;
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

QStringList TRemoteSchema::GuardStatements(const QString& ATable, const QStringList& AColumns,
                                           const QList<TLibraryTable>& ALibraries) const {
  // The accounts are the setup's matter.
  if (ATable == QLatin1String("User")) return {};
  const QString table = Q(Data(), ATable);
  const QString view = Q(Views(), ATable);
  const bool hasUserID = AColumns.contains(QStringLiteral("UserID"));
  const bool hasPermRead = AColumns.contains(QStringLiteral("PermRead"));
  const bool hasPermWrite = AColumns.contains(QStringLiteral("PermWrite"));
  const bool division = ATable == QLatin1String("Division");
  // The row's version follows its writes, set here so that no writer chooses it.
  const bool versioned = AColumns.contains(VersionColumn());
  const QString version = QI(VersionColumn());
  const QString versionInsert =
      versioned ? QStringLiteral("SET NEW.%1 = 1; ").arg(version) : QString();
  const QString versionUpdate =
      versioned ? QStringLiteral("SET NEW.%1 = IFNULL(OLD.%1, 0) + 1; ").arg(version) : QString();
  const QString isAdmin = Q(Secret(), QStringLiteral("IsAdmin")) + QStringLiteral("()");
  const QString me =
      QStringLiteral("CAST(") + Q(Secret(), QStringLiteral("Me")) + QStringLiteral("() AS char)");
  QStringList s;
  QString select =
      QStringLiteral("CREATE OR REPLACE DEFINER=CURRENT_ROLE SQL SECURITY DEFINER VIEW ") + view +
      QStringLiteral(" AS SELECT * FROM ") + table;
  // The divisions are read whole, like the accounts.
  // A row that names its owner (a depot file) is always its owner's to read.
  if (hasPermRead && !division)
    select += QStringLiteral(" WHERE (") + Q(Secret(), QStringLiteral("MayRead")) +
              QStringLiteral("(`ID`, `PermRead`)") +
              (hasUserID ? QStringLiteral(" OR `UserID` <=> ") + me : QString()) +
              QStringLiteral(") WITH CASCADED CHECK OPTION");
  s << select;

  // A depot row is a file of one library: its uploader, and whoever writes it now, must be
  // allowed to write that library as its row on the server says.
  const bool depot = ATable == QLatin1String("Depot") &&
                     AColumns.contains(QStringLiteral("TableID")) &&
                     AColumns.contains(QStringLiteral("RecordID")) && hasUserID;
  const auto trigger = [&](const QString& AName, const QString& AEvent, const QString& ABody) {
    return QStringLiteral("CREATE OR REPLACE DEFINER=CURRENT_ROLE TRIGGER ") +
           Q(Data(), ATable + AName) + QLatin1Char(' ') + AEvent + QStringLiteral(" ON ") + table +
           QStringLiteral(" FOR EACH ROW BEGIN DECLARE m varchar(300); ") +
           (depot ? QStringLiteral("DECLARE n int DEFAULT 0; DECLARE lib_owner varchar(40); "
                                   "DECLARE lib_perm text; ")
                  : QString()) +
           ABody + QStringLiteral(" END");
  };
  // The library right of the row as it is written (NEW) or deleted (OLD). Who deletes a file
  // needs it as who writes one does; only a written file's uploader needs it too.
  const auto libraryRight = [&](const QString& ARow) {
    if (!depot) return QString();
    QString right;
    // Only the tables there are: a trigger cannot name a missing one.
    QStringList branches;
    for (const TLibraryTable& library : ALibraries) {
      if (!IsSchemaIdentifier(library.Name)) continue;
      branches << ARow + QStringLiteral(".`TableID` = ") +
                      TSQLBuilder::FieldValueToQuotedText(library.TableID) +
                      QStringLiteral(" THEN SELECT COUNT(*), MAX(") +
                      OwnerOf(QStringLiteral("r"), library.HasUserID) +
                      QStringLiteral("), MAX(r.`PermWriteLib`) INTO n, lib_owner, lib_perm FROM ") +
                      Q(Data(), library.Name) + QStringLiteral(" r WHERE r.`ID` = ") + ARow +
                      QStringLiteral(".`RecordID`;");
    }
    // Each check starts afresh: a row of no library table finds none.
    right = QStringLiteral("SET n = 0, lib_owner = NULL, lib_perm = NULL; ");
    if (!branches.isEmpty())
      right += QStringLiteral("IF ") + branches.join(QStringLiteral(" ELSEIF ")) +
               QStringLiteral(" END IF; ");
    const QString mayWriteAs = Q(Secret(), QStringLiteral("MayWriteAs"));
    // A file whose library is gone is written by nobody; the administrator clears it away.
    if (ARow == QLatin1String("NEW"))
      right += QStringLiteral("IF n = 0 OR NOT ") + mayWriteAs +
               QStringLiteral("(IFNULL(NEW.`UserID`, ''), lib_owner, lib_perm) OR ");
    else
      right += QStringLiteral("IF (n = 0 AND NOT ") + isAdmin + QStringLiteral(") OR ");
    right += QStringLiteral("NOT ") + mayWriteAs + QStringLiteral("(IFNULL(") + me +
             QStringLiteral(", ''), lib_owner, lib_perm) THEN ") +
             Refuse(QStringLiteral("No permission to write the library of the file ID = "),
                    ARow + QStringLiteral(".`ID`")) +
             QStringLiteral(" END IF;");
    return right;
  };
  const QString writeRefused = QStringLiteral("No writing permission for ID = ");
  // The server compares texts without their trailing blanks ('4 ' equals '4'), the program does
  // not: an owner or a division's administrator with blanks at its ends would pass here as
  // someone it is not there.
  const auto blanks = [](const QString& AValue) {
    return QStringLiteral("IF CHAR_LENGTH(%1) <> CHAR_LENGTH(TRIM(%1)) THEN ").arg(AValue) +
           Refuse(QStringLiteral("An owner or administrator with blanks at its ends: ID = "),
                  QStringLiteral("NEW.`ID`")) +
           QStringLiteral(" END IF; ");
  };
  if (division) {
    const QString admin = blanks(QStringLiteral("IFNULL(NEW.`AdminID`, '')"));
    s << trigger(QStringLiteral("_guard_insert"), QStringLiteral("BEFORE INSERT"),
                 versionInsert + admin + QStringLiteral("IF NOT ") + isAdmin +
                     QStringLiteral(" THEN ") + Refuse(writeRefused, QStringLiteral("NEW.`ID`")) +
                     QStringLiteral(" END IF;"));
    s << trigger(QStringLiteral("_guard_update"), QStringLiteral("BEFORE UPDATE"),
                 versionUpdate + admin + QStringLiteral("IF NOT ") + isAdmin +
                     QStringLiteral(" AND NOT (OLD.`AdminID` <=> ") + me +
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
  const QString mayWriteOld = hasPermWrite
                                  ? Q(Secret(), QStringLiteral("MayWrite")) + QStringLiteral("(") +
                                        oldOwner + QStringLiteral(", OLD.`PermWrite`)")
                                  : QStringLiteral("1");
  QStringList permissionColumns;
  for (const char* name : {"PermRead", "PermWrite", "PermWriteLib"})
    if (AColumns.contains(QLatin1String(name)))
      permissionColumns << QStringLiteral("NOT (NEW.`%1` <=> OLD.`%1`)").arg(QLatin1String(name));
  s << trigger(QStringLiteral("_guard_insert"), QStringLiteral("BEFORE INSERT"),
               versionInsert + blanks(newOwner) + QStringLiteral("IF NOT ") + isAdmin +
                   QStringLiteral(" AND NOT (") + newOwner + QStringLiteral(" <=> ") + me +
                   QStringLiteral(") THEN ") + Refuse(writeRefused, QStringLiteral("NEW.`ID`")) +
                   QStringLiteral(" END IF; ") + libraryRight(QStringLiteral("NEW")));
  QString update = versionUpdate + blanks(newOwner) + QStringLiteral("IF NOT ") + mayWriteOld +
                   QStringLiteral(" THEN ") + Refuse(writeRefused, QStringLiteral("OLD.`ID`")) +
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
  update += QStringLiteral(" END IF; ") + libraryRight(QStringLiteral("NEW"));
  // A file that leaves its library leaves it as a deleted one would: with that library's right.
  if (depot)
    update += QStringLiteral(" IF NOT (NEW.`TableID` <=> OLD.`TableID`) OR NOT (NEW.`RecordID` "
                             "<=> OLD.`RecordID`) THEN ") +
              libraryRight(QStringLiteral("OLD")) + QStringLiteral(" END IF;");
  s << trigger(QStringLiteral("_guard_update"), QStringLiteral("BEFORE UPDATE"), update);
  s << trigger(QStringLiteral("_guard_delete"), QStringLiteral("BEFORE DELETE"),
               QStringLiteral("IF NOT ") + mayWriteOld + QStringLiteral(" THEN ") +
                   Refuse(writeRefused, QStringLiteral("OLD.`ID`")) + QStringLiteral(" END IF; ") +
                   libraryRight(QStringLiteral("OLD")));
  return s;
}
