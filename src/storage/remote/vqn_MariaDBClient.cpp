#include "storage/remote/vqn_MariaDBClient.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlResult>

#include <type_traits>

#include <dlfcn.h>
#include <sys/socket.h>

// The library's own header, where it is installed, checks what this unit writes down by hand.
#if __has_include(<mysql.h>)
#include <mysql.h>
#define PEMLA_MARIADB_HEADER 1
#endif

namespace {

// The library's numbers of the two options (enum mysql_option): encryption demanded, and the
// server's certificate checked against the host name.
constexpr int MariaDBOptionVerifyServerCert = 21;
constexpr int MariaDBOptionEnforceTLS = 38;

// The library the driver loaded: the session's own functions are reached there.
void* MariaDBFunction(const char* AName) {
  if (void* next = ::dlsym(RTLD_NEXT, AName)) return next;
  void* library = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* function = ::dlvsym(library, AName, "libmysqlclient_18");
  if (!function) function = ::dlsym(library, AName);
  // The driver keeps the library loaded; this reference need not stay.
  ::dlclose(library);
  return function;
}

template <typename TFunction> TFunction MariaDBCall(const char* AName) {
  return reinterpret_cast<TFunction>(MariaDBFunction(AName));
}

// The driver's prepared statement keeps its values in a protected list of Qt's result.
struct TMariaDBBoundValues : QSqlResult {
  static QVariantList& Of(const QSqlResult& AResult) {
    return (AResult.*&TMariaDBBoundValues::boundValues)();
  }
};

} // namespace

#ifdef PEMLA_MARIADB_HEADER
static_assert(MariaDBOptionVerifyServerCert == MYSQL_OPT_SSL_VERIFY_SERVER_CERT);
static_assert(MariaDBOptionEnforceTLS == MYSQL_OPT_SSL_ENFORCE);
static_assert(std::is_same_v<TMariaDBClient::TQuery, decltype(&mysql_real_query)>);
static_assert(std::is_same_v<TMariaDBClient::TUseResult, decltype(&mysql_use_result)>);
static_assert(std::is_same_v<TMariaDBClient::TFieldCount, decltype(&mysql_field_count)>);
static_assert(std::is_same_v<TMariaDBClient::TNumFields, decltype(&mysql_num_fields)>);
static_assert(std::is_same_v<TMariaDBClient::TFetchRow, decltype(&mysql_fetch_row)>);
static_assert(std::is_same_v<TMariaDBClient::TFetchLengths, decltype(&mysql_fetch_lengths)>);
static_assert(std::is_same_v<TMariaDBClient::TFreeResult, decltype(&mysql_free_result)>);
static_assert(std::is_same_v<TMariaDBClient::TErrno, decltype(&mysql_errno)>);
static_assert(std::is_same_v<TMariaDBClient::TError, decltype(&mysql_error)>);
static_assert(std::is_same_v<TMariaDBClient::TGetSocket, decltype(&mysql_get_socket)>);
// What the library's own call answers; the driver does not look at it.
using TMariaDBSslSetResult =
    decltype(mysql_ssl_set(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
#else
using TMariaDBSslSetResult = int;
#endif

// Qt's driver hands a CA to the client library but asks for neither encryption nor the server's
// name: a server without TLS would be used in plain text, and any certificate of that CA taken.
// The driver's call that passes the CA comes here first (the program exports it, see the
// library's CMakeLists.txt); with a CA both are demanded.
extern "C" __attribute__((visibility("default"))) TMariaDBSslSetResult
mysql_ssl_set(st_mysql* AMySQL, const char* AKey, const char* ACert, const char* ACA,
              const char* ACAPath, const char* ACipher) {
  using TSslSet = TMariaDBSslSetResult (*)(st_mysql*, const char*, const char*, const char*,
                                           const char*, const char*);
  // The option passed as its number: the library's enumeration is not known without its header.
  using TOptions = int (*)(st_mysql*, int, const void*);
  static const auto real = MariaDBCall<TSslSet>("mysql_ssl_set");
  static const auto options = MariaDBCall<TOptions>("mysql_options");
  if (!real) return 1;
  const TMariaDBSslSetResult result = real(AMySQL, AKey, ACert, ACA, ACAPath, ACipher);
  if (((ACA && *ACA) || (ACAPath && *ACAPath)) && options) {
    const char on = 1;
    options(AMySQL, MariaDBOptionEnforceTLS, &on);
    options(AMySQL, MariaDBOptionVerifyServerCert, &on);
  }
  return result;
}

bool TMariaDBClient::CanReadRows() const {
  return Query && UseResult && FieldCount && NumFields && FetchRow && FetchLengths && FreeResult &&
         Errno && Error;
}

const TMariaDBClient& TMariaDBClient::Calls() {
  static const TMariaDBClient calls{
      .Query = MariaDBCall<TQuery>("mysql_real_query"),
      .UseResult = MariaDBCall<TUseResult>("mysql_use_result"),
      .FieldCount = MariaDBCall<TFieldCount>("mysql_field_count"),
      .NumFields = MariaDBCall<TNumFields>("mysql_num_fields"),
      .FetchRow = MariaDBCall<TFetchRow>("mysql_fetch_row"),
      .FetchLengths = MariaDBCall<TFetchLengths>("mysql_fetch_lengths"),
      .FreeResult = MariaDBCall<TFreeResult>("mysql_free_result"),
      .Errno = MariaDBCall<TErrno>("mysql_errno"),
      .Error = MariaDBCall<TError>("mysql_error"),
      .GetSocket = MariaDBCall<TGetSocket>("mysql_get_socket"),
  };
  return calls;
}

st_mysql* TMariaDBClient::Handle(const QSqlDatabase& ADatabase) {
  const QVariant handle =
      ADatabase.isValid() && ADatabase.driver() ? ADatabase.driver()->handle() : QVariant();
  if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
    return nullptr;
  return *static_cast<st_mysql* const*>(handle.constData());
}

void TMariaDBClient::ShutSocket(st_mysql* ASession) {
  if (!ASession || !Calls().GetSocket) return;
  const int socket = Calls().GetSocket(ASession);
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

QVariantList& TMariaDBClient::BoundValues(const QSqlResult& AResult) {
  return TMariaDBBoundValues::Of(AResult);
}
