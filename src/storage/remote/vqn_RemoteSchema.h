// The guarded layout of the remote database: the statements that make the schemas, the accounts'
// roles, the account procedures and, per table, the view and triggers through which every
// account reaches the rows the permissions let it reach.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TFieldDefinitionList;

// Three schemas per installation: the configured one holds one view per table (what the program
// and every account works with), "<name>_data" the tables behind them, "<name>_secret" the
// accounts with their password hashes and the routines that answer who is asking.
class TRemoteSchema {
public:
  explicit TRemoteSchema(const QString& ADatabase) : FDatabase(ADatabase) {}

  QString Views() const { return FDatabase; }
  QString Data() const { return FDatabase + QStringLiteral("_data"); }
  QString Secret() const { return FDatabase + QStringLiteral("_secret"); }
  // The server role of "admin", "analyst" or "reader".
  QString Role(const QString& ARole) const { return FDatabase + QLatin1Char('_') + ARole; }
  static QStringList Roles() {
    return {QStringLiteral("admin"), QStringLiteral("analyst"), QStringLiteral("reader")};
  }
  // The server's own count of a row's writes, kept by its triggers: 1 when the row is made, one
  // more with every change, whatever a writer sends. An upload compares it, not a stamp a
  // client's clock set. No field of the program's: the tables' definitions leave it alone.
  static QString VersionColumn() { return QStringLiteral("RowVersion"); }
  static QString VersionColumnType() { return QStringLiteral("bigint NOT NULL DEFAULT 0"); }

  // Which release's set-up made the routines. Raised whenever SetupStatements change, so that a
  // server set up before is offered the set-up again.
  static int SetupVersion() { return 3; }
  // The one value of the set-up's version; fails on a server set up before it was kept.
  QString SetupVersionQuery() const;
  // The mode the set-up's and the guards' statements are made in: routines and triggers keep it.
  static QString PinModeStatement();
  // The server's anonymous accounts, each as ''@'host': through them a client gets in under any
  // name it types, which the routines would take for that account's.
  static QString AnonymousAccountsQuery();
  // The routines' refusal while the name a client typed need not be the account it got in with.
  static QString AmbiguousAccountText() {
    return QStringLiteral("The server has an anonymous account or another account of this name: "
                          "PEMLA cannot tell who is connected.");
  }
  static QString ServerAccountTakenText() {
    return QStringLiteral("A server account of this name exists already.");
  }
  // What the server's own administrator runs once: schemas, roles, the account table made from
  // the local "User" definitions, the routines and the account view. Safe to run again.
  QStringList SetupStatements(const TFieldDefinitionList* AUserFields) const;
  // A table of the data schema whose rows own a library ("PermWriteLib"), by the table ID that
  // depot rows name it with.
  struct TLibraryTable {
    QString Name;
    QString TableID;
    bool HasUserID{false};
  };
  // The view and triggers of one table of the data schema, with the columns it has now; run by
  // the PEMLA administrator after the table was made or changed. The depot's guards read the
  // library tables there are now.
  QStringList GuardStatements(const QString& ATable, const QStringList& AColumns,
                              const QList<TLibraryTable>& ALibraries = {}) const;
  // The call that makes an account: account, password, role, password hash; the new user ID in
  // the variable @pemla_new_id.
  QString CreateAccountCall() const;
  // The call that writes an account row: ID, Name, Password, LastName, FirstName, DivisionID,
  // DivisionConf, DivisionPend, Info_EN.
  QString SaveAccountCall() const;
  static QStringList SaveAccountFields();
  // An account name as it is compared with the others: compatibility forms and case folded, so
  // that names that only look alike are one. The server takes only plain names besides.
  static QString FoldedAccountName(const QString& AName);
  // Whether the server takes the name: letters A to Z, digits and . _ + @ -.
  static bool IsPlainAccountName(const QString& AName);
  // The call that changes the caller's password on the server and his hash: password, hash.
  QString ChangePasswordCall() const;
  // The call that changes one division's token in one account: user ID, division ID, 1/0/NULL
  // for the confirmed membership, 0/NULL for the application.
  QString SaveMembershipCall() const;

private:
  QString Q(const QString& ASchema, const QString& AName) const;
  QString FDatabase;
};
