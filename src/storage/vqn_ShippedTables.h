// The metadata tables a new installation starts with: which local database holds each table of
// the schema, the table's columns and the records shipped with the program.
#pragma once

#include "core/records/vqn_MemoryDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum class TLocalDatabase { System, User };

struct TShippedColumn {
  QString Name;
  TFieldType Type{ftUnknown};
  int Size{0};
};

// The table type the "Table" table gives a table: 0 and 1 for the system database, 2 and 3 for
// the user database; -1 for a name outside the schema.
int ShippedTableType(const QString& ATableName);
// The tables of one database, in the order of their numbers.
QStringList ShippedTableNames(TLocalDatabase ADatabase);
// The columns of a table of the schema, "ID" first; empty for other names.
QList<TShippedColumn> ShippedColumns(const QString& ATableName);
// The server numbers the rows of these tables (accounts, divisions, shared files): their "ID" is an
// auto-increment column there, while the local copies keep the IDs as text.
bool IsServerNumberedTable(const QString& ATableName);

// A table of the schema as a new installation starts it, made in memory for its file.
struct TShippedTable {
  QString Name;
  QString FileName;
  std::unique_ptr<TMemoryDataSet> Data;
};

// The tables of the database whose file is missing in AFolder (made when missing), in the order
// of their numbers: the columns, the Defaults row and the shipped rows. Nothing is written. Empty,
// with the cause in AError, when the folder cannot be made or is a file.
std::vector<TShippedTable> MissingShippedTables(const QString& AFolder, TLocalDatabase ADatabase,
                                                QString* AError);
// Writes the tables' files together. Empty on success, else the failure (the file and the cause);
// AWritten lists the tables written.
QString WriteShippedTables(const std::vector<TShippedTable>& ATables,
                           QStringList* AWritten = nullptr);
// Writes "<folder>/<table>.xml" for every table of the database whose file is missing: the
// columns, the Defaults row and the shipped rows. Existing files are left alone. Empty on success,
// else the failure (the file and the cause); AWritten lists the tables written.
QString InstallShippedTables(const QString& AFolder, TLocalDatabase ADatabase,
                             QStringList* AWritten = nullptr);
