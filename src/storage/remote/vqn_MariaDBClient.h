// The MariaDB client library beneath Qt's MySQL driver, reached where the driver offers no way:
// the session's handle, the library's own calls (a row-by-row read, the session's socket), the
// values the driver sends with a prepared statement, and the driver's call that hands the
// library a CA, answered here first.
#pragma once

#include <QVariantList>

class QSqlDatabase;
class QSqlResult;
// The library's session and result, as its header names them.
struct st_mysql;
struct st_mysql_res;

// The library's calls, as the library the driver loaded has them; null where it lacks one.
struct TMariaDBClient {
  using TQuery = int (*)(st_mysql*, const char*, unsigned long);
  using TUseResult = st_mysql_res* (*)(st_mysql*);
  using TFieldCount = unsigned int (*)(st_mysql*);
  using TNumFields = unsigned int (*)(st_mysql_res*);
  using TFetchRow = char** (*)(st_mysql_res*);
  using TFetchLengths = unsigned long* (*)(st_mysql_res*);
  using TFreeResult = void (*)(st_mysql_res*);
  using TErrno = unsigned int (*)(st_mysql*);
  using TError = const char* (*)(st_mysql*);
  using TGetSocket = int (*)(st_mysql*);

  TQuery Query{nullptr};
  TUseResult UseResult{nullptr};
  TFieldCount FieldCount{nullptr};
  TNumFields NumFields{nullptr};
  TFetchRow FetchRow{nullptr};
  TFetchLengths FetchLengths{nullptr};
  TFreeResult FreeResult{nullptr};
  TErrno Errno{nullptr};
  TError Error{nullptr};
  TGetSocket GetSocket{nullptr};

  // Whether every call of a row-by-row read is there.
  bool CanReadRows() const;

  // The calls, looked up at the first use. Asked for only once a session is open: before, the
  // driver may not have loaded the library yet.
  static const TMariaDBClient& Calls();
  // The session's handle in the library; null without an open session of the MySQL driver.
  static st_mysql* Handle(const QSqlDatabase& ADatabase);
  // Shuts the session's socket, so that a call that waits for the server ends at once.
  static void ShutSocket(st_mysql* ASession);
  // The values the driver sends with a prepared statement: the very list it reads when it
  // executes, which the result keeps from one execution to the next. Filled as a whole, it
  // spares naming and looking up each placeholder.
  static QVariantList& BoundValues(const QSqlResult& AResult);
};
