/*
 * Embeds a version record in the program and reads such records back, from a file or from the
 * running program's own memory. A reader first locates the marker, then copies the sized block
 * behind it, and last splits that block into the fixed record, the translation table and the
 * texts. Both sources share the same parsing, so the record's layout and the parser must change
 * together. Text lookups search the copied block later, from the offset that parsing leaves
 * behind.
 */
#include "core/system/UVerInfoClass.h"

#include <QFile>
#include <QFileInfo>

#include <string.h>

#include <algorithm>
#include <cstring>

#include "all_Version.h"

namespace {

// Must spell Language and CodePage of the record below in lower-case hex, since Strings lowers the
// translation it is given and then compares bytes exactly.
#define PEMLA_VERSION_TRANSLATION "040904e4"
// The closing "\0" stays a separate literal: escapes are resolved before literals are joined, so
// the digits of the next entry cannot become part of it.
#define PEMLA_VERSION_STRING(AName, AValue) PEMLA_VERSION_TRANSLATION "\\" AName "=" AValue "\0"
#define PEMLA_VERSION_STRINGS                                                                      \
  PEMLA_VERSION_STRING("CompanyName", PEMLA_COMPANY_NAME)                                          \
  PEMLA_VERSION_STRING("FileDescription", PEMLA_FILE_DESCRIPTION)                                  \
  PEMLA_VERSION_STRING("FileVersion", PEMLA_VERSION_TEXT)                                          \
  PEMLA_VERSION_STRING("InternalName", "pemla")                                                    \
  PEMLA_VERSION_STRING("LegalCopyright", PEMLA_COPYRIGHT)                                          \
  PEMLA_VERSION_STRING("OriginalFilename", "pemla")                                                \
  PEMLA_VERSION_STRING("ProductName", PEMLA_PRODUCT_NAME)                                          \
  PEMLA_VERSION_STRING("ProductVersion", PEMLA_VERSION_TEXT)

constexpr int MarkerSize = 16;

// The version information in the program file: a marker, the size of what follows, the fixed
// record with its size, the translations and the texts ("translation\name=value", each ended by
// a zero byte), all numbers little-endian as the machine writes them.
struct TEmbeddedVersionInfo {
  char Marker[MarkerSize];
  // Counts the bytes after this field, including any padding at the end of the struct.
  quint32 Size;
  quint32 FixedSize;
  TFixedFileInfo Fixed;
  quint32 TranslationCount;
  quint16 Language;
  quint16 CodePage;
  char Strings[sizeof(PEMLA_VERSION_STRINGS)];
};

// Both parts must lie in 0..65535, or the halves mix; (2, 5) gives 0x00020005.
constexpr quint32 VersionWord(int AHigh, int ALow) {
  return (quint32(AHigh) << 16) | quint32(ALow);
}

// Kept in the program file, where TVerInfo finds it; only its marker is read in place.
[[gnu::used]] const TEmbeddedVersionInfo PemlaVersionInfo = {
    {'P', 'E', 'M', 'L', 'A', 0x7F, 'v', 'e', 'r', 'i', 'n', 'f', 'o', 0x7F, 0x01, 0x02},
    quint32(sizeof(TEmbeddedVersionInfo) - MarkerSize - sizeof(quint32)),
    quint32(sizeof(TFixedFileInfo)),
    {0xFEEF04BD, 0x00010000, VersionWord(PEMLA_VERSION_MAJOR_NUMBER, PEMLA_VERSION_MINOR_NUMBER),
     VersionWord(PEMLA_VERSION_PATCH_NUMBER, PEMLA_VERSION_TWEAK_NUMBER),
     VersionWord(PEMLA_VERSION_MAJOR_NUMBER, PEMLA_VERSION_MINOR_NUMBER),
     VersionWord(PEMLA_VERSION_PATCH_NUMBER, PEMLA_VERSION_TWEAK_NUMBER), 0x3F, 0, 0, 1, 0, 0, 0},
    1,
    0x0409,
    0x04E4,
    PEMLA_VERSION_STRINGS,
};

} // namespace

QByteArray VersionInfoMarker() {
  return QByteArray(PemlaVersionInfo.Marker, MarkerSize);
}

QString ProgramFileName() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

TVerInfo::TVerInfo(const QString& AFileName) {
  QFile file(AFileName);
  // A file that cannot be opened has no version information, as one without any.
  if (!file.open(QIODevice::ReadOnly)) return;
  const qint64 size = file.size();
  const uchar* data = size > 0 ? file.map(0, size) : nullptr;
  // Declared out here because data may point into it until parsing is done.
  QByteArray read;
  if (size > 0 && !data) {
    read = file.readAll();
    data = reinterpret_cast<const uchar*>(read.constData());
  }
  if (!data) return;
  const char* begin = reinterpret_cast<const char*>(data);
  // A length-bound search, as the file holds zero bytes and the marker has no terminator; the
  // first match is used.
  const void* marker = memmem(begin, std::size_t(size), PemlaVersionInfo.Marker, MarkerSize);
  if (!marker) return;
  ReadAfterMarker(static_cast<const char*>(marker) + MarkerSize, begin + size);
}

TVerInfo TVerInfo::RunningProgram() {
  TVerInfo info;
  const char* begin = reinterpret_cast<const char*>(&PemlaVersionInfo);
  info.ReadAfterMarker(begin + MarkerSize, begin + sizeof PemlaVersionInfo);
  return info;
}

void TVerInfo::ReadAfterMarker(const char* AAfterMarker, const char* AEnd) {
  const char* sizeField = AAfterMarker;
  quint32 length = 0;
  if (AEnd - sizeField < qint64(sizeof length))
    throw EVerInfoError(QStringLiteral("Can't load version information"));
  // Copied rather than read through a pointer, because the marker can sit at an unaligned address
  // in a file.
  std::memcpy(&length, sizeField, sizeof length);
  FHasVerInfo = length > 0;
  if (!FHasVerInfo) return;
  const char* resource = sizeField + sizeof length;
  if (AEnd - resource < qint64(length))
    throw EVerInfoError(QStringLiteral("Can't load version information"));
  // A deep copy, so the texts outlive the file mapping, which ends with the constructor.
  FVerInfo = QByteArray(resource, qsizetype(length));
  Parse();
}

void TVerInfo::Parse() {
  const char* at = FVerInfo.constData();
  const char* end = at + FVerInfo.size();
  quint32 fixedSize = 0;
  if (end - at < qint64(sizeof fixedSize))
    throw EVerInfoError(QStringLiteral("Can't read fixed file information"));
  std::memcpy(&fixedSize, at, sizeof fixedSize);
  at += sizeof fixedSize;
  if (end - at < qint64(fixedSize))
    throw EVerInfoError(QStringLiteral("Can't read fixed file information"));
  // Checked before the copy below, which always takes 52 bytes.
  if (fixedSize != sizeof(TFixedFileInfo))
    throw EVerInfoError(QStringLiteral("Fixed file information record wrong size"));
  std::memcpy(&FFixedFileInfo, at, sizeof FFixedFileInfo);
  at += fixedSize;
  quint32 count = 0;
  // A block that ends after the fixed record is accepted and has no translations.
  if (end - at >= qint64(sizeof count)) {
    std::memcpy(&count, at, sizeof count);
    at += sizeof count;
  }
  // As many entries as the table's length holds.
  count = std::min<quint32>(count, quint32((end - at) / 4));
  for (quint32 i = 0; i < count; ++i, at += 4) {
    TTranslation translation;
    std::memcpy(&translation.Language, at, 2);
    std::memcpy(&translation.CodePage, at + 2, 2);
    FTransTable.append(translation);
  }
  // For the embedded record this is 4 + 52 + 4 + 4 = 64.
  FStringsOffset = at - FVerInfo.constData();
}

// Zero padding keeps each half four digits wide: 0x0409 and 0x04E4 give "040904e4", the form
// Strings expects.
QString TVerInfo::Translations(int AIndex) const {
  const TTranslation& entry = FTransTable.at(AIndex);
  return QStringLiteral("%1%2")
      .arg(entry.Language, 4, 16, QLatin1Char('0'))
      .arg(entry.CodePage, 4, 16, QLatin1Char('0'));
}

QString TVerInfo::Strings(const QString& ATrans, const QString& AName) const {
  // The "=" makes the whole name match, so "Product" does not find "ProductName"; the case of
  // AName counts.
  const QByteArray key = (ATrans.toLower() + QLatin1Char('\\') + AName + QLatin1Char('=')).toUtf8();
  for (const QByteArray& entry : FVerInfo.mid(FStringsOffset).split('\0'))
    if (entry.startsWith(key)) return QString::fromUtf8(entry.mid(key.size()));
  return {};
}
