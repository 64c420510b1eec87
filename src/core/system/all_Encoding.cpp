#include "core/system/all_Encoding.h"

#include <algorithm>

#include <QHash>
#include <QStringDecoder>

#include <cstring>

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr char16_t High1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const QHash<char16_t, char>& Reverse1252() {
  static const QHash<char16_t, char> table = [] {
    QHash<char16_t, char> t;
    for (int i = 0; i < 32; ++i)
      if (High1252[i]) t.insert(High1252[i], char(0x80 + i));
    return t;
  }();
  return table;
}

// The byte of a character in Windows-1252; -1 when it has none.
int Windows1252Byte(char16_t AChar) {
  if (AChar < 0x80 || (AChar >= 0xA0 && AChar <= 0xFF)) return AChar;
  const auto it = Reverse1252().constFind(AChar);
  if (it != Reverse1252().constEnd()) return static_cast<unsigned char>(*it);
  // Bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D are read as the C1 controls of the same value.
  if (AChar < 0xA0 && High1252[AChar - 0x80] == 0) return AChar;
  return -1;
}
} // namespace

bool IsWindows1252Text(const QString& AText) {
  for (QChar c : AText)
    if (Windows1252Byte(c.unicode()) < 0) return false;
  return true;
}

namespace {
// The bytes of AText in Windows-1252, written in place, with AMissing for a character that has
// none; false (and the bytes unfinished) at the first such character when AMissing is nil.
bool WriteWindows1252(const QString& AText, QByteArray& ABytes, const char* AMissing) {
  if (AText.isEmpty()) {
    ABytes.reserve(0);
    return true;
  }
  ABytes.resize(AText.size());
  char* out = ABytes.data();
  for (QChar c : AText) {
    const int byte = Windows1252Byte(c.unicode());
    if (byte < 0 && !AMissing) return false;
    *out++ = byte < 0 ? *AMissing : char(byte);
  }
  return true;
}
} // namespace

QByteArray EncodeWindows1252OrUtf8(const QString& AText) {
  // One pass: a settings file is mostly written in Windows-1252.
  QByteArray bytes;
  if (WriteWindows1252(AText, bytes, nullptr)) return bytes;
  return QByteArray("\xEF\xBB\xBF") + AText.toUtf8();
}

QByteArray EncodeWindows1252(const QString& AText) {
  QByteArray bytes;
  WriteWindows1252(AText, bytes, "?");
  return bytes;
}

namespace {
// The bytes of AText written from AOut on (room for one a character); the index of the first
// character without a byte, or -1.
qsizetype Windows1252Bytes(QStringView AText, char* AOut) {
  const char16_t* in = AText.utf16();
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = in[i];
    // Project files are nearly all ASCII: no table look-up for it.
    if (c < 0x80) {
      AOut[i] = char(c);
      continue;
    }
    const int byte = Windows1252Byte(c);
    if (byte < 0) return i;
    AOut[i] = char(byte);
  }
  return -1;
}
} // namespace

bool TryEncodeWindows1252(const QString& AText, QByteArray& ABytes, qsizetype* ABad) {
  ABytes.resize(AText.size());
  const qsizetype bad = Windows1252Bytes(AText, ABytes.data());
  if (bad < 0) return true;
  if (ABad) *ABad = bad;
  ABytes.clear();
  return false;
}

bool AppendWindows1252(QStringView AText, QByteArray& ABytes) {
  const qsizetype size = ABytes.size();
  // Grown by halves at least, so that a file written line by line is not copied at every line.
  if (ABytes.capacity() < size + AText.size())
    ABytes.reserve(std::max(size + AText.size(), size + size / 2));
  ABytes.resize(size + AText.size());
  if (Windows1252Bytes(AText, ABytes.data() + size) < 0) return true;
  ABytes.truncate(size);
  return false;
}

QString DecodeWindows1252(const QByteArray& ABytes) {
  QString text(ABytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (char ch : ABytes) {
    const auto b = static_cast<unsigned char>(ch);
    *out++ =
        b >= 0x80 && b < 0xA0 && High1252[b - 0x80] ? char16_t(High1252[b - 0x80]) : char16_t(b);
  }
  return text;
}

bool IsAsciiText(QByteArrayView ABytes) {
  const char* data = ABytes.data();
  const qsizetype size = ABytes.size();
  qsizetype i = 0;
  quint64 high = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 word = 0;
    std::memcpy(&word, data + i, 8);
    high |= word;
  }
  for (; i < size; ++i)
    high |= quint64(static_cast<unsigned char>(data[i]));
  return (high & 0x8080808080808080ULL) == 0;
}

namespace {
// The text of valid UTF-8, as QString::fromUtf8 gives it (a leading byte-order mark kept); false
// for anything else.
bool TryDecodeUtf8(QByteArrayView ABytes, QString& AText) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(ABytes);
  if (decoder.hasError()) return false;
  AText = std::move(text);
  return true;
}
} // namespace

bool IsValidUtf8(const QByteArray& ABytes) {
  QString text;
  return IsAsciiText(ABytes) || TryDecodeUtf8(ABytes, text);
}

QString DecodeUtf8OrWindows1252(const QByteArray& ABytes) {
  // Decoded once: checking first and decoding then would read a large file twice.
  if (ABytes.isEmpty()) return QString::fromUtf8(ABytes);
  if (IsAsciiText(ABytes)) return QString::fromLatin1(ABytes);
  QString text;
  if (ABytes.startsWith("\xEF\xBB\xBF") && TryDecodeUtf8(QByteArrayView(ABytes).sliced(3), text))
    return text;
  if (TryDecodeUtf8(ABytes, text)) return text;
  return DecodeWindows1252(ABytes);
}
