// HTTP downloads and FTP transfers that report failures as text, with a progress event that can
// cancel.
#pragma once

#include "core/system/vqn_Object.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

typedef void CURL; // as libcurl declares it
class TProgress;

using TEventWorkProgress = std::function<void(int APercentDone, qint64 ATotalBytes,
                                              qint64 ATransferedBytes, bool& ACancel)>;

// A progress handler that moves the progress controller to the percentage done and cancels the
// transfer when the user breaks off there (ESC). The caller runs Init (100 steps) and Stop.
TEventWorkProgress ProgressControllerHandler(TProgress& AProgress);

// No operation raises: a failure leaves its message in Error and gives false.
class TTCPObject : public TObject {
public:
  TTCPObject();
  ~TTCPObject() override;

  QString Error() const { return FError; }
  bool Idle() const { return FIdle; }
  TEventWorkProgress OnProgress;
  // Milliseconds allowed for connecting and for a stall without data before a transfer gives up.
  int Timeout() const { return FTimeout; }
  void SetTimeout(int AMilliseconds) { FTimeout = AMilliseconds; }

protected:
  // Runs the transfer prepared on AHandle; the progress handling and the error text live here.
  bool Perform(CURL* AHandle, bool AUploading);
  void ApplyCommonOptions(CURL* AHandle);
  // What went wrong, in the program's words.
  QString FailureText(CURL* AHandle, int ACode) const;

  QString FError;
  bool FIdle{true};
  qint64 FMaxBytes{1};
  int FTimeout{60000};

private:
  friend struct TCurlCallbacks;
  bool FUploading{false};
  QString FHandlerError;
};

class THTTPDownload : public TTCPObject {
public:
  THTTPDownload();
  ~THTTPDownload() override;
  THTTPDownload(const THTTPDownload&) = delete;
  THTTPDownload& operator=(const THTTPDownload&) = delete;

  QString URL() const { return FURL; }
  void SetURL(const QString& AValue) { FURL = AValue; }
  QString Filename() const { return FFilename; }
  void SetFilename(const QString& AValue) { FFilename = AValue; }
  // The body of the last DownloadToStrings (a download to a file goes straight to the file).
  const QByteArray& Content() const { return FContent; }

  // The file is replaced only by a complete download.
  bool DownloadToFile(const QString& AURL, const QString& AFilename);
  bool DownloadToFile() { return DownloadToFile(FURL, FFilename); }
  // A byte-order mark chooses the encoding; else UTF-8 when valid, else Windows-1252.
  bool DownloadToStrings(const QString& AURL, QStringList& AStrings);
  bool DownloadToStrings(QStringList& AStrings) { return DownloadToStrings(FURL, AStrings); }

private:
  // Busy guard; clears the last error and content.
  bool ReadyForTransfer();
  // The body of AURL, piece by piece, to AWrite with ATarget as libcurl calls a write function.
  bool Get(const QString& AURL, std::size_t (*AWrite)(char*, std::size_t, std::size_t, void*),
           void* ATarget);
  bool GetContent(const QString& AURL);

  CURL* FHTTPClient{nullptr};
  QByteArray FContent;
  QString FURL;
  QString FFilename;
};

// What the caller sets before connecting.
struct TFTPConnection {
  QString Host;
  int Port{21};
  QString Username;
  QString Password;
  // Explicit TLS (AUTH TLS) is taken whenever the server offers it; with RequireTLS a server
  // without it is refused. CAFile names the certificates to trust besides the system's.
  bool RequireTLS{false};
  QString CAFile;
};

class TFTPClient : public TTCPObject {
public:
  TFTPClient();
  ~TFTPClient() override;
  TFTPClient(const TFTPClient&) = delete;
  TFTPClient& operator=(const TFTPClient&) = delete;

  TFTPConnection& IdFTP() { return FIdFTP; }
  bool Connected() const { return FConnected; }

  bool Connect();
  // The connection stays open after a transfer; callers disconnect.
  bool Disconnect();
  // An empty folder stays in the login folder; "/" at its start counts from the server's root.
  // The local file is replaced only by a complete download.
  bool Download(const QString& ASrcFolder, const QString& ASrcFilename, const QString& ADstFile);
  // An empty remote name takes the local file's name.
  bool Upload(const QString& ASrcFile, const QString& ADstFolder, const QString& ADstFilename);

private:
  // Busy guard, then a connection when there is none yet.
  bool ReadyForTransfer();
  void ResetHandle();
  QByteArray FolderURL(const QString& AFolder) const;

  CURL* FHandle{nullptr};
  TFTPConnection FIdFTP;
  bool FConnected{false};
};
