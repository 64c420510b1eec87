// The guarded layout of the remote database: the statements that make the schemas, the accounts'
// roles, the account procedures and, per table, the view and triggers through which every
// account reaches the rows the permissions let it reach.
#pragma once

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

  // What the server's own administrator runs once: schemas, roles, the account table made from
  // the local "User" definitions, the routines and the account view. Safe to run again.
  QStringList SetupStatements(const TFieldDefinitionList* AUserFields) const;
  // The view and triggers of one table of the data schema, with the columns it has now; run by
  // the PEMLA administrator after the table was made or changed.
  QStringList GuardStatements(const QString& ATable, const QStringList& AColumns) const;
  // The call that makes an account: account, password, role, password hash; the new user ID in
  // the variable @pemla_new_id.
  QString CreateAccountCall() const;
  // The call that writes an account row: ID, Name, Password, LastName, FirstName, DivisionID,
  // DivisionConf, DivisionPend, Info_EN.
  QString SaveAccountCall() const;
  static QStringList SaveAccountFields();

private:
  QString Q(const QString& ASchema, const QString& AName) const;
  QString FDatabase;
};
