// TVerInfo: the version information of a program file, as the build embeds it in the program.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// The fixed part of the version information: thirteen 32-bit numbers, 52 bytes.
struct TFixedFileInfo {
  quint32 Signature{0}; // 0xFEEF04BD
  quint32 StrucVersion{0};
  quint32 FileVersionMS{0}; // major in the high half, minor in the low half
  quint32 FileVersionLS{0}; // release in the high half, build in the low half
  quint32 ProductVersionMS{0};
  quint32 ProductVersionLS{0};
  quint32 FileFlagsMask{0};
  quint32 FileFlags{0};
  quint32 FileOS{0};
  quint32 FileType{0};
  quint32 FileSubtype{0};
  quint32 FileDateMS{0};
  quint32 FileDateLS{0};
};
static_assert(sizeof(TFixedFileInfo) == 52);

// A version information that is there but cannot be read.
class EVerInfoError : public std::runtime_error {
public:
  explicit EVerInfoError(const QString& AMessage)
      : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
  const QString& Message() const { return FMessage; }

private:
  QString FMessage;
};

class TVerInfo {
public:
  // Reads the version information of the file. A file without any, or one that cannot be opened,
  // has none (HasVerInfo false);
  // one that is damaged raises EVerInfoError: "Can't load version information", "Can't read
  // fixed file information" or "Fixed file information record wrong size".
  explicit TVerInfo(const QString& AFileName);
  // The version information of the running program, as it carries it in memory: the same as its
  // file's, without scanning a file of many megabytes.
  static TVerInfo RunningProgram();

  bool HasVerInfo() const { return FHasVerInfo; }
  const TFixedFileInfo& FixedFileInfo() const { return FFixedFileInfo; }
  int TranslationCount() const { return int(FTransTable.size()); }
  // The language and code page of a translation as eight hexadecimal digits ("040904e4");
  // callers test HasVerInfo and the index first.
  QString Translations(int AIndex) const;
  // A text of a translation ("ProductName", "LegalCopyright" ...); empty when absent.
  QString Strings(const QString& ATrans, const QString& AName) const;

private:
  struct TTranslation {
    quint16 Language{0};
    quint16 CodePage{0};
  };
  TVerInfo() = default;
  // Reads the size field and what follows the marker in [AAfterMarker, AEnd).
  void ReadAfterMarker(const char* AAfterMarker, const char* AEnd);
  void Parse();

  TFixedFileInfo FFixedFileInfo;
  QList<TTranslation> FTransTable;
  bool FHasVerInfo{false};
  QByteArray FVerInfo;
  // Where the texts begin in FVerInfo.
  qsizetype FStringsOffset{0};
};

// The bytes that open the version information the build embeds; damaged copies in tests begin so.
QByteArray VersionInfoMarker();
// The running program's file.
QString ProgramFileName();
