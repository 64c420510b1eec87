/*
 * Fetches web addresses into memory, a file or a list of lines, and sends files to and from FTP
 * servers, using a libcurl opened at run time. Each client keeps one curl handle; a transfer
 * checks that the client is idle, resets the handle, sets its options and blocks in Perform.
 * Meanwhile libcurl calls back into this code: data goes to a byte array or a TAtomicFile, and
 * progress goes to OnProgress, which can cancel. FIdle is false during that time, so a handler
 * cannot start a second transfer on the same client. Failures come back as false with the reason
 * in FError.
 */
#include "core/system/all_Internet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>
#include <dlfcn.h>

#include <cmath>
#include <exception>
#include <type_traits>

#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Progress.h"

namespace {

// A long, because libcurl reads this option as a long from its variable arguments. FailureText
// names the same number.
constexpr long MaxRedirects = 100;

// libcurl, with the TLS and authentication libraries behind it, is opened when the program first
// transfers something: most starts never do, and loading them costs every start.
struct TCurlLibrary {
  CURLcode (*GlobalInit)(long){nullptr};
  CURL* (*EasyInit)(){nullptr};
  void (*EasyCleanup)(CURL*){nullptr};
  void (*EasyReset)(CURL*){nullptr};
  // Setopt and Getinfo stay variadic here as in libcurl; calling them through a fixed signature
  // would be undefined behaviour.
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...){nullptr};
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...){nullptr};
  CURLcode (*EasyPerform)(CURL*){nullptr};
};

// Nil when the library cannot be opened; every handle then fails to be made.
const TCurlLibrary* Curl() {
  // Runs once, at the first call. A failure is remembered too, so a library that could not be
  // opened is not tried again during the run.
  static const TCurlLibrary* library = []() -> const TCurlLibrary* {
    // RTLD_NOW resolves the library's symbols at once, so a missing one shows here and not in the
    // middle of a transfer. RTLD_LOCAL keeps its names out of the lookup for libraries loaded
    // later. The handle is not closed after success, since the table points into the library.
    void* handle = dlopen(PEMLA_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static TCurlLibrary functions;
    // Casts the address to the type of the pointer it fills, so a new function needs a field and a
    // line below. One missing name makes the whole library count as absent, which spares callers a
    // check of single pointers.
    const auto bind = [handle](auto& AFunction, const char* AName) {
      AFunction =
          reinterpret_cast<std::remove_reference_t<decltype(AFunction)>>(dlsym(handle, AName));
      return AFunction != nullptr;
    };
    if (!bind(functions.GlobalInit, "curl_global_init") ||
        !bind(functions.EasyInit, "curl_easy_init") ||
        !bind(functions.EasyCleanup, "curl_easy_cleanup") ||
        !bind(functions.EasyReset, "curl_easy_reset") ||
        !bind(functions.EasySetopt, "curl_easy_setopt") ||
        !bind(functions.EasyGetinfo, "curl_easy_getinfo") ||
        !bind(functions.EasyPerform, "curl_easy_perform"))
      return nullptr;
    // Must come before the first easy handle. That holds because the table is handed out only
    // after this call.
    functions.GlobalInit(CURL_GLOBAL_DEFAULT);
    return &functions;
  }();
  return library;
}

// Null when there is no library or no handle could be made; the clients report that as "Failed
// initialization" when they are used.
CURL* CurlInit() {
  const TCurlLibrary* curl = Curl();
  return curl ? curl->EasyInit() : nullptr;
}

void CurlCleanup(CURL* AHandle) {
  if (const TCurlLibrary* curl = Curl(); curl && AHandle) curl->EasyCleanup(AHandle);
}

// A reset clears the options but keeps open connections, which lets an FTP login serve several
// transfers.
void CurlReset(CURL* AHandle) {
  if (const TCurlLibrary* curl = Curl(); curl && AHandle) curl->EasyReset(AHandle);
}

// The value goes through unchanged, so its type must be the one libcurl expects for the option: 1L
// and not 1 for a number, curl_off_t for a _LARGE option.
template <class T> CURLcode CurlSetopt(CURL* AHandle, CURLoption AOption, T AValue) {
  const TCurlLibrary* curl = Curl();
  return curl ? curl->EasySetopt(AHandle, AOption, AValue) : CURLE_FAILED_INIT;
}

// libcurl writes through the pointer, so T must match the information asked for: long for the
// response code, curl_off_t for the _T sizes, char* for the address.
template <class T> CURLcode CurlGetinfo(CURL* AHandle, CURLINFO AInfo, T* AValue) {
  const TCurlLibrary* curl = Curl();
  return curl ? curl->EasyGetinfo(AHandle, AInfo, AValue) : CURLE_FAILED_INIT;
}

CURLcode CurlPerform(CURL* AHandle) {
  const TCurlLibrary* curl = Curl();
  return curl ? curl->EasyPerform(AHandle) : CURLE_FAILED_INIT;
}

// libcurl takes any count other than the one it passed as a failed write. Exceptions are caught
// because they must not pass through its C code.
size_t AppendToArray(char* AData, size_t ASize, size_t ACount, void* AClient) {
  try {
    static_cast<QByteArray*>(AClient)->append(AData, qsizetype(ASize * ACount));
    return ASize * ACount;
  } catch (...) {
    return 0; // the transfer ends with a write error
  }
}

size_t WriteToFile(char* AData, size_t ASize, size_t ACount, void* AClient) {
  const qint64 written = static_cast<TAtomicFile*>(AClient)->Write(AData, qint64(ASize * ACount));
  // 0 for data that was not empty ends the transfer with CURLE_WRITE_ERROR. The file keeps the
  // cause, which the download adds to its message.
  return written < 0 ? 0 : size_t(written);
}

size_t ReadFromFile(char* AData, size_t ASize, size_t ACount, void* AClient) {
  const qint64 read = static_cast<QFile*>(AClient)->read(AData, qint64(ASize * ACount));
  // 0 would mean the end of the file, so a read error needs the abort code; otherwise a half-read
  // file would pass for a complete one.
  return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

QString TextOf(const std::exception& AError) {
  return QString::fromLocal8Bit(AError.what());
}

// Lines split at CR LF, LF or CR; a last line end adds no empty line.
QStringList SplitLines(const QString& AText) {
  // "a\r\nb\n\nc" gives "a", "b", "" and "c": CR LF counts as one line end, and an empty line in
  // the middle is kept.
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << AText.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < AText.size() && AText.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < AText.size()) lines << AText.mid(start);
  return lines;
}

QString DecodeContent(const QByteArray& AData) {
  // The two-byte mark names the byte order and is cut off, so it does not end up in the first
  // line. Content without either mark goes to DecodeUtf8OrWindows1252.
  if (AData.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(AData.mid(2));
  if (AData.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(AData.mid(2));
  return DecodeUtf8OrWindows1252(AData);
}

QByteArray EncodedSegment(const QString& ASegment) {
  // Encodes "/" as well, so a segment stays one part of the path: "a b#1.txt" becomes
  // "a%20b%231.txt". Unencoded, the "#" would cut the address short.
  return QUrl::toPercentEncoding(ASegment);
}

} // namespace

// The handler keeps a reference, so AProgress must live as long as the handler is in use.
TEventWorkProgress ProgressControllerHandler(TProgress& AProgress) {
  return [&AProgress](int APercentDone, qint64, qint64, bool& ACancel) {
    AProgress.Update(APercentDone);
    ACancel = AProgress.CheckBreakByUser();
  };
}

// The C callbacks reach the progress handling through here.
struct TCurlCallbacks {
  static int Progress(void* AClient, curl_off_t ADlTotal, curl_off_t ADlNow, curl_off_t AUlTotal,
                      curl_off_t AUlNow) {
    auto* self = static_cast<TTCPObject*>(AClient);
    // libcurl reports both directions in one call; FUploading, set by Perform, picks the pair that
    // belongs to this transfer.
    const qint64 total = self->FUploading ? AUlTotal : ADlTotal;
    const qint64 now = self->FUploading ? AUlNow : ADlNow;
    // The size is unknown until the server announces it; the percentage is then against 1 byte.
    self->FMaxBytes = total < 2 ? 1 : total;
    // FMaxBytes is brought up to date even when nobody listens.
    if (!self->OnProgress) return 0;
    bool cancel = false;
    try {
      // 300 of 1200 bytes gives 25.
      const int percent = int(std::lround(100.0 * double(now) / double(self->FMaxBytes)));
      self->OnProgress(percent, self->FMaxBytes, now, cancel);
    } catch (const std::exception& e) {
      // The exception stops here because it must not cross libcurl. Its text is kept for Perform,
      // and returning 1 makes libcurl end the transfer.
      self->FHandlerError = TextOf(e);
      return 1;
    } catch (...) {
      self->FHandlerError = QStringLiteral("Operation aborted");
      return 1;
    }
    // Any value but 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    return cancel ? 1 : 0;
  }
};

TTCPObject::TTCPObject() = default;

TTCPObject::~TTCPObject() = default;

void TTCPObject::ApplyCommonOptions(CURL* AHandle) {
  // libcurl takes these two limits in whole seconds, so milliseconds are rounded up and kept at 1
  // or more: 2500 gives 3, and 0 gives 1.
  const long seconds = std::max(1L, long(std::ceil(FTimeout / 1000.0)));
  // Keeps libcurl from using signals for its timeouts, which would reach the whole process.
  CurlSetopt(AHandle, CURLOPT_NOSIGNAL, 1L);
  CurlSetopt(AHandle, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, FTimeout)));
  // A server that stops sending (or never starts) is given up after the timeout.
  CurlSetopt(AHandle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit of 1 byte per second this measures silence, not total time: a long
  // download goes on as long as data keeps arriving.
  CurlSetopt(AHandle, CURLOPT_LOW_SPEED_TIME, seconds);
  CurlSetopt(AHandle, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  // Progress is off by default in libcurl; without this line the callback is not called and a
  // transfer could not be cancelled.
  CurlSetopt(AHandle, CURLOPT_NOPROGRESS, 0L);
  CurlSetopt(AHandle, CURLOPT_XFERINFOFUNCTION, &TCurlCallbacks::Progress);
  CurlSetopt(AHandle, CURLOPT_XFERINFODATA, this);
}

bool TTCPObject::Perform(CURL* AHandle, bool AUploading) {
  // Cleared before each run, so a message from an earlier handler cannot be taken for the cause of
  // this failure.
  FHandlerError.clear();
  FUploading = AUploading;
  FMaxBytes = 1;
  // Blocks until the transfer ends. Handlers called meanwhile see FIdle as false, and the clients'
  // entry checks turn them away.
  FIdle = false;
  const CURLcode code = CurlPerform(AHandle);
  FIdle = true;
  if (code == CURLE_OK) return true;
  // A handler's own message goes first: libcurl would report just that a callback aborted. FError
  // is not touched on success, so callers clear it beforehand.
  FError = FHandlerError.isEmpty() ? FailureText(AHandle, int(code)) : FHandlerError;
  return false;
}

QString TTCPObject::FailureText(CURL* AHandle, int ACode) const {
  // libcurl's own texts speak of its internals ("Callback aborted"); the user is told what
  // happened instead.
  char* effective = nullptr;
  // The text belongs to the handle and is copied at once. After redirects it is the last address
  // used, which may differ from the one asked for.
  CurlGetinfo(AHandle, CURLINFO_EFFECTIVE_URL, &effective);
  const QString url = effective ? QString::fromUtf8(effective) : QString();
  const QUrl parsed(url);
  const QString server = parsed.port() > 0
                             ? parsed.host() + QLatin1Char(':') + QString::number(parsed.port())
                             : parsed.host();
  switch (ACode) {
  // Reached when the handler asked to cancel; one that threw has left its own text, which Perform
  // prefers.
  case CURLE_ABORTED_BY_CALLBACK:
    return FUploading ? QStringLiteral("Upload cancelled.") : QStringLiteral("Download cancelled.");
  case CURLE_OPERATION_TIMEDOUT: {
    // Rounded as in ApplyCommonOptions, so the message names the limit that was in force: 1500 ms
    // reads "2 seconds", 1000 ms "1 second".
    const int seconds = std::max(1, int(std::ceil(FTimeout / 1000.0)));
    return QStringLiteral("The server did not answer within %1 second%2.")
        .arg(seconds)
        .arg(seconds == 1 ? QLatin1String("") : QLatin1String("s"));
  }
  case CURLE_UNSUPPORTED_PROTOCOL:
    return QStringLiteral("Unsupported address: ") + url;
  case CURLE_URL_MALFORMAT:
    return QStringLiteral("Invalid address: ") + url;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return QStringLiteral("Unknown server: ") + (server.isEmpty() ? url : server);
  case CURLE_COULDNT_CONNECT:
    return QStringLiteral("No connection to the server ") + (server.isEmpty() ? url : server) +
           QLatin1Char('.');
  // Comes from CURLOPT_FAILONERROR, which turns a status of 400 or more into a failure.
  case CURLE_HTTP_RETURNED_ERROR: {
    long status = 0;
    CurlGetinfo(AHandle, CURLINFO_RESPONSE_CODE, &status);
    return QStringLiteral("The server refused the request (status %1).").arg(status);
  }
  case CURLE_PARTIAL_FILE: {
    // Stays -1 when the server announced no length. With 1000 announced and 600 received the text
    // names 400 missing bytes; without a usable length it gives no number.
    curl_off_t announced = -1;
    curl_off_t received = 0;
    CurlGetinfo(AHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    CurlGetinfo(AHandle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (announced > received)
      return QStringLiteral("The transfer broke off with %1 bytes still missing.")
          .arg(qint64(announced - received));
    return QStringLiteral("The transfer broke off before its end.");
  }
  case CURLE_TOO_MANY_REDIRECTS:
    return QStringLiteral("The server redirected the request more than %1 times.")
        .arg(MaxRedirects);
  case CURLE_GOT_NOTHING:
    return QStringLiteral("The server closed the connection without an answer.");
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
    return QStringLiteral("The connection to the server broke off.");
  case CURLE_LOGIN_DENIED:
    return QStringLiteral("The server refused the user name or password.");
  case CURLE_REMOTE_FILE_NOT_FOUND:
  case CURLE_FTP_COULDNT_RETR_FILE:
    return QStringLiteral("The file is not on the server: ") + url;
  case CURLE_REMOTE_ACCESS_DENIED:
    return QStringLiteral("The server refused access to ") + url;
  case CURLE_UPLOAD_FAILED:
    return QStringLiteral("The server refused the upload.");
  case CURLE_WRITE_ERROR:
    return QStringLiteral("The received data could not be stored.");
  case CURLE_READ_ERROR:
    return QStringLiteral("The file to send could not be read.");
  case CURLE_USE_SSL_FAILED:
    // Refused before any login: no password went out in the clear.
    return QStringLiteral("The server ") + (server.isEmpty() ? url : server) +
           QStringLiteral(" offers no TLS, and RequireTLS is set: nothing was sent.");
  // A certificate that is not accepted, a failed handshake and an unreadable certificate file
  // share one text.
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CACERT_BADFILE:
    return QStringLiteral("No secure connection to the server ") +
           (server.isEmpty() ? url : server) + QLatin1Char('.');
  default:
    return QStringLiteral("The transfer failed (error %1).").arg(ACode);
  }
}

THTTPDownload::THTTPDownload() {
  FHTTPClient = CurlInit();
}

THTTPDownload::~THTTPDownload() {
  if (FHTTPClient) CurlCleanup(FHTTPClient);
}

bool THTTPDownload::Get(const QString& AURL, size_t (*AWrite)(char*, size_t, size_t, void*),
                        void* ATarget) {
  // Starts from libcurl's defaults, so the address, target and callbacks of the last download
  // cannot reach into this one.
  CurlReset(FHTTPClient);
  const QByteArray url = AURL.toUtf8();
  CurlSetopt(FHTTPClient, CURLOPT_URL, url.constData());
  // The second list covers redirects: a server cannot send the download on to another protocol,
  // such as a file address.
  CurlSetopt(FHTTPClient, CURLOPT_PROTOCOLS_STR, "http,https");
  CurlSetopt(FHTTPClient, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  CurlSetopt(FHTTPClient, CURLOPT_FOLLOWLOCATION, 1L);
  CurlSetopt(FHTTPClient, CURLOPT_MAXREDIRS, MaxRedirects);
  // Without this the server's error page would be stored as if it were the requested content.
  CurlSetopt(FHTTPClient, CURLOPT_FAILONERROR, 1L);
  CurlSetopt(FHTTPClient, CURLOPT_WRITEFUNCTION, AWrite);
  // libcurl keeps just the pointer, so the target must live until Perform returns; both callers
  // hold it that long.
  CurlSetopt(FHTTPClient, CURLOPT_WRITEDATA, ATarget);
  ApplyCommonOptions(FHTTPClient);
  return Perform(FHTTPClient, false);
}

bool THTTPDownload::ReadyForTransfer() {
  // A download started from the progress handler would pull the running one's target away.
  if (!FIdle) {
    FError = QStringLiteral("HTTP client is busy.");
    return false;
  }
  // Cleared after the busy check, because FContent may be the target of the running download.
  FError.clear();
  FContent.clear();
  if (!FHTTPClient) {
    FError = QStringLiteral("Failed initialization");
    return false;
  }
  return true;
}

bool THTTPDownload::GetContent(const QString& AURL) {
  if (!ReadyForTransfer()) return false;
  try {
    // The body stays in FContent until the next transfer. After a failure it is emptied below, so
    // a partial body is not left for the caller.
    if (Get(AURL, &AppendToArray, &FContent)) return true;
  } catch (const std::exception& e) {
    FError = TextOf(e);
  }
  FContent.clear();
  return false;
}

bool THTTPDownload::DownloadToFile(const QString& AURL, const QString& AFilename) {
  if (!ReadyForTransfer()) return false;
  try {
    // Each piece goes to the temporary as it arrives: a download of any size holds no more than a
    // piece in memory.
    TAtomicFile file(NormalizeSeparators(AFilename));
    // Opened before the request, so a target that cannot be written costs no transfer.
    if (!file.Open()) {
      FError = file.ErrorString();
      return false;
    }
    if (!Get(AURL, &WriteToFile, &file)) {
      // A write that failed ended the transfer: its cause is the one to tell.
      if (!file.ErrorString().isEmpty())
        FError += QStringLiteral(" (") + file.ErrorString() + QLatin1Char(')');
      file.Cancel();
      return false;
    }
    // The target gets the new content here, after the whole body has arrived. A failed commit puts
    // its reason into FError.
    return file.Commit(&FError);
  } catch (const std::exception& e) {
    FError = TextOf(e);
    return false;
  }
}

bool THTTPDownload::DownloadToStrings(const QString& AURL, QStringList& AStrings) {
  FError.clear();
  if (!GetContent(AURL)) return false;
  try {
    // Assigned after decoding and splitting have succeeded, so on failure the caller's list keeps
    // what it had.
    AStrings = SplitLines(DecodeContent(FContent));
    return true;
  } catch (const std::exception& e) {
    FError = TextOf(e);
    return false;
  }
}

TFTPClient::TFTPClient() {
  FHandle = CurlInit();
}

TFTPClient::~TFTPClient() {
  if (FHandle) CurlCleanup(FHandle);
}

void TFTPClient::ResetHandle() {
  // Passive mode and binary transfers are libcurl's defaults for FTP.
  CurlReset(FHandle);
  // The reset has wiped the account and limits along with the address, so they are set again for
  // each use. Callers set the address and transfer options after this call; set earlier, they
  // would be lost.
  CurlSetopt(FHandle, CURLOPT_PROTOCOLS_STR, "ftp");
  const QByteArray user = FIdFTP.Username.toUtf8();
  const QByteArray password = FIdFTP.Password.toUtf8();
  CurlSetopt(FHandle, CURLOPT_USERNAME, user.constData());
  CurlSetopt(FHandle, CURLOPT_PASSWORD, password.constData());
  // The account never travels in the clear to a server that can protect it.
  CurlSetopt(FHandle, CURLOPT_USE_SSL, long(FIdFTP.RequireTLS ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  // Without a file of its own the client uses libcurl's default certificates.
  if (!FIdFTP.CAFile.isEmpty()) {
    const QByteArray ca = QFile::encodeName(FIdFTP.CAFile);
    CurlSetopt(FHandle, CURLOPT_CAINFO, ca.constData());
  }
  ApplyCommonOptions(FHandle);
}

QByteArray TFTPClient::FolderURL(const QString& AFolder) const {
  QString host = FIdFTP.Host;
  // An IPv6 address needs brackets, or its colons would run into the port: "::1" becomes "[::1]".
  if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
    host = QLatin1Char('[') + host + QLatin1Char(']');
  QByteArray url = "ftp://" + host.toUtf8() + ':' + QByteArray::number(FIdFTP.Port) + '/';
  const QString folder = NormalizeSeparators(AFolder);
  // "%2F" makes the path count from the root instead of the login folder.
  if (folder.startsWith(QLatin1Char('/'))) url += "%2F";
  for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    url += EncodedSegment(part) + '/';
  return url;
}

bool TFTPClient::Connect() {
  if (!FIdle) {
    FError = QStringLiteral("FTP client is busy.");
    return false;
  }
  FError.clear();
  // Remembers an earlier login and does not ask the server again.
  if (FConnected) return true;
  if (!FHandle) {
    FError = QStringLiteral("Failed initialization");
    return false;
  }
  try {
    ResetHandle();
    const QByteArray url = FolderURL(QString());
    CurlSetopt(FHandle, CURLOPT_URL, url.constData());
    // Logs in without fetching a listing, so a wrong account or server shows before any file is
    // touched.
    CurlSetopt(FHandle, CURLOPT_NOBODY, 1L);
    FConnected = Perform(FHandle, false);
  } catch (const std::exception& e) {
    FError = TextOf(e);
    FConnected = false;
  }
  return FConnected;
}

bool TFTPClient::Disconnect() {
  // Freeing the connection inside its own progress handler would pull it from under the transfer.
  if (!FIdle) {
    FError = QStringLiteral("FTP client is busy.");
    return false;
  }
  FError.clear();
  if (!FConnected) return true;
  // Freeing the handle is what closes the connection; a reset would keep it open. A new handle
  // follows at once, so the client can connect again.
  if (FHandle) CurlCleanup(FHandle);
  FHandle = CurlInit();
  // Set before the new handle is checked, since the old connection is gone either way.
  FConnected = false;
  if (!FHandle) {
    FError = QStringLiteral("Failed initialization");
    return false;
  }
  return true;
}

bool TFTPClient::ReadyForTransfer() {
  FError.clear();
  if (!FIdle) {
    FError = QStringLiteral("FTP client is busy.");
    return false;
  }
  // Connects on first use, so callers need not call Connect themselves. FConnected says that a
  // login once succeeded; if the server has closed the connection since, libcurl opens another for
  // the transfer.
  return FConnected || Connect();
}

bool TFTPClient::Download(const QString& ASrcFolder, const QString& ASrcFilename,
                          const QString& ADstFile) {
  if (!ReadyForTransfer()) return false;
  try {
    // Created after the connection is there, so a failed login leaves no temporary behind.
    TAtomicFile file(NormalizeSeparators(ADstFile));
    if (!file.Open()) {
      FError = file.ErrorString();
      return false;
    }
    // Also clears the CURLOPT_NOBODY that Connect set; with it still on, no file content would
    // arrive.
    ResetHandle();
    const QByteArray url = FolderURL(ASrcFolder) + EncodedSegment(ASrcFilename);
    CurlSetopt(FHandle, CURLOPT_URL, url.constData());
    CurlSetopt(FHandle, CURLOPT_WRITEFUNCTION, &WriteToFile);
    CurlSetopt(FHandle, CURLOPT_WRITEDATA, &file);
    if (!Perform(FHandle, false)) {
      // A write that failed ended the transfer: its cause is the one to tell.
      if (!file.ErrorString().isEmpty())
        FError += QStringLiteral(" (") + file.ErrorString() + QLatin1Char(')');
      file.Cancel();
      return false;
    }
    // An existing target is left as it was until this point, so a broken transfer does not damage
    // it.
    return file.Commit(&FError);
  } catch (const std::exception& e) {
    FError = TextOf(e);
    return false;
  }
}

bool TFTPClient::Upload(const QString& ASrcFile, const QString& ADstFolder,
                        const QString& ADstFilename) {
  if (!ReadyForTransfer()) return false;
  try {
    // Must stay open until Perform returns, since ReadFromFile reads from it piece by piece; it
    // closes when the function is left.
    QFile file(NormalizeSeparators(ASrcFile));
    if (!file.open(QIODevice::ReadOnly)) {
      FError = file.errorString();
      return false;
    }
    // Without a name for the server the file keeps its own: "/out/a.csv" arrives as "a.csv".
    const QString name =
        ADstFilename.isEmpty() ? QFileInfo(file.fileName()).fileName() : ADstFilename;
    ResetHandle();
    const QByteArray url = FolderURL(ADstFolder) + EncodedSegment(name);
    CurlSetopt(FHandle, CURLOPT_URL, url.constData());
    CurlSetopt(FHandle, CURLOPT_UPLOAD, 1L);
    CurlSetopt(FHandle, CURLOPT_READFUNCTION, &ReadFromFile);
    CurlSetopt(FHandle, CURLOPT_READDATA, &file);
    // Tells libcurl the size in advance, which gives the progress callback a total to count
    // against.
    CurlSetopt(FHandle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    // True makes the progress handler use the upload counters, and a cancel then reads "Upload
    // cancelled."
    return Perform(FHandle, true);
  } catch (const std::exception& e) {
    FError = TextOf(e);
    return false;
  }
}
