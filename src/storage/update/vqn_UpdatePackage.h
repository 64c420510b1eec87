// Program update packages: the installation's update settings, version numbers, the Ed25519
// signature over version and package, and the checked extraction into a staging folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Where updates come from and how they are trusted. Read from the installation, never from the
// program: the file PEMLA_UPDATE_CONFIG names, else "update.conf" in the data folder, with the
// keys Host, Port, Folder, User, Password (enciphered with the program's key; empty for an
// anonymous account), RequireTLS, CA, PublicKey (Base64 of the pinned Ed25519 key), Updater (the
// program that installs a staged update) and, for the developer, SigningKey (a file readable by
// its owner only that holds the Base64 private key). Only the owner (or root) may write the file.
struct TUpdateSettings {
  QString Host;
  int Port{21};
  QString Folder{QStringLiteral("/html/pemla/bin/update")};
  QString User{QStringLiteral("anonymous")};
  QString Password;
  bool RequireTLS{false};
  QString CAFile;
  QByteArray PublicKey;
  QString Updater;
  QString SigningKeyFile;

  bool IsConfigured() const { return !Host.isEmpty(); }
  static QString ConfigFile();
  // Not configured when there is no file; AError tells why a file or value was refused.
  static TUpdateSettings Load(QString* AError = nullptr);
};

// Dotted versions compared part by part as numbers ("2.10" is above "2.9"); missing parts count
// as 0. False in AOk when either is no such version.
int CompareVersions(const QString& A, const QString& B, bool* AOk = nullptr);
// Only a version above the installed one is new.
bool IsNewerVersion(const QString& ALatest, const QString& AInstalled);

namespace UpdatePackage {
inline const QString VersionFileName = QStringLiteral("pemla_update.ver");
inline const QString PackageFileName = QStringLiteral("pemla_update.zip");
// The members an installable package holds.
QStringList Members();

// What is signed: the version and the package's SHA-256, so that neither can be swapped alone.
QByteArray Statement(const QString& AVersion, const QByteArray& ASha256);
bool FileSha256(const QString& AFileName, QByteArray& ADigest, QString* AError = nullptr);
// The 32-byte public key of a 32-byte private key; empty without the signature library.
QByteArray PublicKeyOf(const QByteArray& APrivateKey);
// A private key from a file that only its owner may read; empty with AError otherwise.
QByteArray ReadPrivateKey(const QString& AFileName, QString* AError = nullptr);
// The signature of the package for that version; empty with AError when the file is unreadable.
QByteArray Sign(const QString& APackage, const QString& AVersion, const QByteArray& APrivateKey,
                QString* AError = nullptr);
bool Verify(const QString& APackage, const QString& AVersion, const QByteArray& ASignature,
            const QByteArray& APublicKey, QString* AError = nullptr);

// The version file's two registry lines: the slot "Version" and the package's "Signature".
QByteArray VersionFileText(const QString& AVersion, const QByteArray& ASignature);
// False when the file cannot be read; empty fields when it lacks them.
bool ReadVersionFile(const QString& AFileName, QString& AVersion, QByteArray& ASignature);

// Every entry checked first: an absolute name, a drive, a ".." part or a link refuses the whole
// archive. Then every file goes into a new folder beside AStagingFolder, which replaces it when
// all are written; on any failure nothing of the archive is left.
// ARefused is set when an entry refused the archive.
bool ExtractToStaging(const QString& APackage, const QString& AStagingFolder,
                      QString* AError = nullptr, bool* ARefused = nullptr);
} // namespace UpdatePackage
