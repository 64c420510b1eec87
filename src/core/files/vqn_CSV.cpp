#include "core/files/vqn_CSV.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/files/vqn_Excel.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Memory.h"
#include "core/system/all_Parallel.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Progress.h"

namespace {

// Hardening against damaged TSD files: the empty periods in front of a range cost nothing in
// the file, so they are limited per range and per file.
constexpr qint64 MaxTSDMissingObservations = 100000;
constexpr qint64 MaxTSDMissingPerFile = 2000000;

QString FileText(const QString& AFileName) {
  return QDir::toNativeSeparators(AFileName);
}

QString CSVTextTooLarge() {
  return QStringLiteral("the file is larger than %1 MB, the most a text table may have")
      .arg(CSVTextMaxFileBytes >> 20);
}

bool IsDigit(QChar AChar) {
  return AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9');
}

// Reads a file's text lines; false with the reason for a file that exists but cannot be read.
bool ReadTextLines(const QString& AFileName, QStringList& ALines, QString& AError) {
  const QFileInfo info(AFileName);
  if (!info.isFile()) {
    AError = FileText(AFileName) + QStringLiteral(": not a file");
    return false;
  }
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    AError = FileText(AFileName) + QStringLiteral(": ") + file.errorString();
    return false;
  }
  if (file.size() > CSVTextMaxFileBytes) {
    AError = FileText(AFileName) + QStringLiteral(": ") + CSVTextTooLarge();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    AError = FileText(AFileName) + QStringLiteral(": ") + file.errorString();
    return false;
  }
  QString error;
  if (!DecodeTextFile(bytes, ALines, error)) {
    AError = FileText(AFileName) + QStringLiteral(", ") + error;
    return false;
  }
  return true;
}

bool FileExists(const QString& AFileName) {
  return !AFileName.isEmpty() && QFileInfo::exists(AFileName);
}

} // namespace

namespace {

// The whole text of a file as DecodeTextFile reads it.
bool DecodeText(const QByteArray& ABytes, QString& AText, QString& AError) {
  QString& text = AText;
  const bool le = ABytes.startsWith("\xFF\xFE");
  if (le || ABytes.startsWith("\xFE\xFF")) {
    const QByteArray body = ABytes.mid(2);
    const qsizetype units = body.size() / 2;
    text.resize(units);
    for (qsizetype i = 0; i < units; ++i) {
      const auto b0 = static_cast<unsigned char>(body.at(2 * i));
      const auto b1 = static_cast<unsigned char>(body.at(2 * i + 1));
      text[i] = QChar(char16_t(le ? (b0 | (b1 << 8)) : ((b0 << 8) | b1)));
    }
    if (body.size() % 2 != 0) {
      AError = QStringLiteral("line %1: the file ends inside a UTF-16 character")
                   .arg(text.count(QLatin1Char('\n')) + 1);
      return false;
    }
  } else {
    text = DecodeUtf8OrWindows1252(ABytes);
  }
  return true;
}

// Calls ALine(start, length) for each line of AText, as DecodeTextFile splits them.
template <class TText, class TLine> void ForEachLine(const TText& AText, TLine&& ALine) {
  const TText& text = AText;
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    ALine(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < n) ALine(start, n - start);
}

// ---- reading a text table in pieces ----

// A text table this large is read in pieces of about this size, one thread each. Smaller pieces
// gain no time: starting the threads and handing their text to the thread that reads the numbers
// costs about what reading them saves, and on a busy machine the wait for a helper costs more.
constexpr qsizetype CSVTextPieceBytes = qsizetype(1) << 21;
// A large file takes every core: its read is the part of a load that nothing else overlaps. The
// ceiling only keeps a very large machine from holding threads it hardly uses.
constexpr int CSVTextMostThreads = 16;

int CSVTextParts(qsizetype ASize) {
  // Asked once: a load reads its file in several stages.
  static const int threads = std::min(ParallelCores(), CSVTextMostThreads);
  return int(std::clamp<qsizetype>(ASize / CSVTextPieceBytes, 1, threads));
}

// AWork(part) for each of AParts parts side by side, part 0 on this thread.
template <class TWork> void CSVTextSideBySide(int AParts, const TWork& AWork) {
  if (AParts <= 1) {
    AWork(0);
    return;
  }
  RunSideBySide(AParts, [&AWork](int APart) { AWork(APart); });
}

// The whole content of an open file, as QFile::readAll gives it, read into huge pages when large.
// AAscii gets whether it is plain ASCII where the pieces read side by side found out, else stays
// unknown.
QByteArray ReadWholeFile(QFile& AFile, std::optional<bool>& AAscii) {
  const qint64 size = AFile.size();
  if (size <= 0 || size >= qint64(std::numeric_limits<qsizetype>::max() / 2))
    return AFile.readAll();
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  PreferHugePages(bytes.constData(), std::size_t(size));
  // A large file in pieces side by side: the copies and the fresh pages they fill are shared out.
  // A file that shrank meanwhile is read again from the start, one piece after the other.
  const int parts = CSVTextParts(qsizetype(size));
  const int handle = AFile.handle();
  if (parts > 1 && handle >= 0) {
    // Each piece is read and looked at for other than ASCII while it is at hand.
    std::vector<char> complete(std::size_t(parts), 0);
    std::vector<char> ascii(std::size_t(parts), 0);
    CSVTextSideBySide(parts, [&](int APart) {
      const qint64 from = size * APart / parts;
      const qint64 end = size * (APart + 1) / parts;
      for (qint64 at = from; at < end;) {
        const ssize_t got = ::pread(handle, bytes.data() + at, std::size_t(end - at), off_t(at));
        if (got <= 0) return;
        at += got;
      }
      complete[std::size_t(APart)] = 1;
      ascii[std::size_t(APart)] =
          IsAsciiText(QByteArrayView(bytes.constData() + from, end - from)) ? 1 : 0;
    });
    if (std::all_of(complete.begin(), complete.end(), [](char ADone) { return ADone != 0; }) &&
        AFile.seek(size)) {
      // A file that grew meanwhile: the rest as well.
      const QByteArray rest = AFile.readAll();
      AAscii = std::all_of(ascii.begin(), ascii.end(),
                           [](char AAsciiPart) { return AAsciiPart != 0; }) &&
               IsAsciiText(rest);
      bytes += rest;
      return bytes;
    }
    if (!AFile.seek(0)) return AFile.readAll();
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 got = AFile.read(bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += qsizetype(got);
  }
  bytes.truncate(done);
  // A file that grew meanwhile: the rest as well.
  if (done == qsizetype(size)) bytes += AFile.readAll();
  return bytes;
}

bool CSVTextIsBreak(QChar AChar) {
  return AChar == QLatin1Char('\r') || AChar == QLatin1Char('\n');
}

// Where the text line that runs through APosition ends, past its break (CR LF as one); AEnd when
// it runs to AEnd.
template <class TView>
qsizetype CSVTextPastBreak(TView AText, qsizetype APosition, qsizetype AEnd) {
  for (qsizetype i = APosition; i < AEnd; ++i) {
    const QChar c = AText.at(i);
    if (c == QLatin1Char('\n')) return i + 1;
    if (c == QLatin1Char('\r'))
      return i + 1 < AEnd && AText.at(i + 1) == QLatin1Char('\n') ? i + 2 : i + 1;
  }
  return AEnd;
}

// The characters of a text as code units.
const char* CSVTextUnits(QLatin1StringView AText) {
  return AText.data();
}
const char16_t* CSVTextUnits(QStringView AText) {
  return AText.utf16();
}
char16_t CSVTextUnit(char AUnit) {
  return char16_t(static_cast<unsigned char>(AUnit));
}
char16_t CSVTextUnit(char16_t AUnit) {
  return AUnit;
}
QLatin1StringView CSVTextView(const char* AFrom, const char* ATo) {
  return {AFrom, ATo};
}
QStringView CSVTextView(const char16_t* AFrom, const char16_t* ATo) {
  return {AFrom, ATo};
}

// The first CR or LF from AFrom on, AEnd when there is none. Lines of a table of series run to
// thousands of characters: single-byte text is looked through sixteen bytes at a time.
template <class TUnit> const TUnit* CSVTextNextBreak(const TUnit* AFrom, const TUnit* AEnd) {
  const TUnit* at = AFrom;
#if defined(__SSE2__)
  if constexpr (sizeof(TUnit) == 1) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; AEnd - at >= 16; at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const int found =
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
      if (found != 0) return at + __builtin_ctz(unsigned(found));
    }
  }
#endif
  while (at < AEnd && *at != TUnit('\r') && *at != TUnit('\n'))
    ++at;
  return at;
}

// ALine(start, length) for each line from ABegin to AEnd, as ForEachLine splits a whole text;
// ABegin starts a line and AEnd follows a break or ends the text.
template <class TView, class TLine>
void CSVTextForEachLine(TView AText, qsizetype ABegin, qsizetype AEnd, TLine&& ALine) {
  const auto* units = CSVTextUnits(AText);
  qsizetype start = ABegin;
  for (qsizetype i = ABegin; i < AEnd; ++i) {
    i = CSVTextNextBreak(units + i, units + AEnd) - units;
    if (i == AEnd) break;
    const QChar c = AText.at(i);
    ALine(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < AEnd && AText.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < AEnd) ALine(start, AEnd - start);
}

// The first ACount (1 to 8) digits of eight bytes with each digit's code taken off ('0' exclusive
// or'ed away), first one lowest, as one number: pairs, then fours, then eights.
inline std::uint64_t CSVTextDigitRun(std::uint64_t AValues, int ACount) {
  std::uint64_t v = AValues << (8 * (8 - ACount));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

// The powers of ten a double holds exactly.
constexpr double CSVTextPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Where the entry from AFrom ends: at the next ADelimiter or at AEnd. With TNumber its number as
// TryTextToFloat reads it goes to ANumber, NaN when it holds none. A plain decimal whose digits a
// double holds exactly (at most 2^53, at most 22 decimals) is one division of two exact doubles,
// rounded correctly as the full reading rounds it; any other text takes the full reading.
template <bool TNumber, class TUnit>
const TUnit* CSVTextScanEntry(const TUnit* AFrom, const TUnit* AEnd, char16_t ADelimiter,
                              char16_t ASeparator, double& ANumber) {
  const TUnit* at = AFrom;
  if constexpr (!TNumber) {
    while (at < AEnd && CSVTextUnit(*at) != ADelimiter)
      ++at;
    return at;
  } else {
    constexpr std::uint64_t Exact = std::uint64_t(1) << 53;
    bool negative = false;
    if (at < AEnd && (CSVTextUnit(*at) == u'-' || CSVTextUnit(*at) == u'+')) {
      negative = CSVTextUnit(*at) == u'-';
      ++at;
    }
    // Digits first: a delimiter or separator that is a digit takes the full reading below.
    const bool digitMarks =
        (ADelimiter >= u'0' && ADelimiter <= u'9') || (ASeparator >= u'0' && ASeparator <= u'9');
    std::uint64_t digits = 0;
    int count = 0;  // digits read; past 19 the sum has wrapped and is not used
    int point = -1; // digits before the separator; none yet
    bool plain = !digitMarks;
    if constexpr (sizeof(TUnit) == 1) {
      // Eight bytes at a time while eight are left: the run of digits they start with goes into
      // the sum at once, as the loop below would add them one by one (wrapping alike). What ends
      // the run is left to that loop, but for the first separator.
      constexpr std::uint64_t Sevens = 0x7F7F7F7F7F7F7F7FULL;
      constexpr std::uint64_t Tops = 0x8080808080808080ULL;
      static constexpr std::uint64_t Scales[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
      while (!digitMarks && AEnd - at >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        // Digits become 0 to 9; a byte is none when its top bit is set or it is 10 or more.
        const std::uint64_t values = word ^ 0x3030303030303030ULL;
        const std::uint64_t others = (((values & Sevens) + 0x7676767676767676ULL) | values) & Tops;
        const int run = others != 0 ? __builtin_ctzll(others) >> 3 : 8;
        if (run > 0) {
          digits = digits * Scales[run] + CSVTextDigitRun(values, run);
          count += run;
          at += run;
        }
        if (run == 8) continue;
        const char16_t unit = CSVTextUnit(*at);
        if (unit == ADelimiter || unit != ASeparator || point >= 0) break;
        point = count;
        ++at;
      }
    }
    for (; at < AEnd; ++at) {
      const char16_t unit = CSVTextUnit(*at);
      const unsigned digit = unsigned(unit) - unsigned(u'0');
      if (digit < 10 && !digitMarks) {
        digits = digits * 10 + digit;
        ++count;
      } else if (unit == ADelimiter) {
        break;
      } else if (unit == ASeparator && point < 0 && !digitMarks) {
        point = count;
      } else {
        plain = false;
        while (at < AEnd && CSVTextUnit(*at) != ADelimiter)
          ++at;
        break;
      }
    }
    const int whole = point < 0 ? count : point;
    const int decimals = point < 0 ? -1 : count - point;
    plain = plain && count <= 19 && digits <= Exact;
    if (plain && whole > 0 && decimals != 0 && decimals <= 22) {
      const double value =
          decimals > 0 ? double(digits) / CSVTextPowersOfTen[decimals] : double(digits);
      ANumber = negative ? -value : value;
    } else if (double value = 0; TryTextToFloat(CSVTextView(AFrom, at), QChar(ASeparator), value)) {
      ANumber = value;
    } else {
      ANumber = std::numeric_limits<double>::quiet_NaN();
    }
    return at;
  }
}

// The marks of a text for CSVTextQuickEntry, each spread over a block. Usable where no mark is a
// digit or a sign, which the scan takes before the rest.
struct TCSVTextQuick {
  TCSVTextQuick(char16_t ADelimiter, char16_t ASeparator) {
    const auto plain = [](char16_t AMark) {
      return AMark != 0 && AMark < 0x80 && !(AMark >= u'0' && AMark <= u'9') && AMark != u'-' &&
             AMark != u'+';
    };
#if defined(__SSE2__)
    Usable = plain(ADelimiter) && plain(ASeparator);
    Delimiter = _mm_set1_epi8(char(ADelimiter));
    Separator = _mm_set1_epi8(char(ASeparator));
#else
    (void)plain;
#endif
  }
  bool Usable{false};
#if defined(__SSE2__)
  __m128i Delimiter;
  __m128i Separator;
#endif
};

// An entry from AFrom as CSVTextScanEntry<true> reads it, where it is a plain decimal of at most
// fifteen digits and sixteen characters: its number to ANumber and where it ends. Null where it
// is not, or cannot be told from the sixteen characters: CSVTextScanEntry reads it then. The
// text must hold 32 characters from AFrom (more than the entry: they may lie past AEnd), and
// AMarks must be usable. The scan's decisions are taken for all sixteen at once.
inline const char* CSVTextQuickEntry(const char* AFrom, const char* AEnd,
                                     const TCSVTextQuick& AMarks, double& ANumber) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AFrom));
  const __m128i values = _mm_sub_epi8(block, _mm_set1_epi8('0'));
  const unsigned digits =
      unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
  unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, AMarks.Delimiter)));
  const unsigned separators = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, AMarks.Separator)));
  const std::ptrdiff_t left = AEnd - AFrom;
  if (left < 16) ends |= 1u << left;
  if (ends == 0) return nullptr;
  const int end = __builtin_ctz(ends);
  const unsigned char head = static_cast<unsigned char>(*AFrom);
  const bool negative = head == '-';
  const int sign = int(negative | (head == '+'));
  // The places from past the sign to the end; a sign takes place 0.
  const unsigned others = ((1u << end) - 1) & ~unsigned(sign) & ~digits;
  // The first ACount (1 to 8) digits of a word, first one lowest, as one number.
  const auto digitsOf = [](std::uint64_t AWord, int ACount) {
    return CSVTextDigitRun(AWord ^ 0x3030303030303030ULL, ACount);
  };
  const auto wordAt = [](const char* AAt) {
    std::uint64_t word = 0;
    std::memcpy(&word, AAt, 8);
    return word;
  };
  const auto run = [&](const char* AAt, int ACount) { return digitsOf(wordAt(AAt), ACount); };
  double value = 0;
  if (others == 0) {
    // Whole digits alone.
    const int count = end - sign;
    if (count < 1 || count > 8) return nullptr;
    value = double(run(AFrom + sign, count));
  } else {
    // One separator with digits on both sides.
    if ((others & (others - 1)) != 0 || (others & separators) == 0) return nullptr;
    const int point = __builtin_ctz(others);
    const int whole = point - sign;
    const int decimals = end - point - 1;
    if (whole < 1 || whole > 8 || decimals < 1 || decimals > 8 || whole + decimals > 15)
      return nullptr;
    std::uint64_t number = 0;
    if (end - sign <= 8) {
      // Digits and separator in one word: the digits behind the separator move up to close it.
      const std::uint64_t word = wordAt(AFrom + sign);
      const std::uint64_t below = (std::uint64_t(1) << (8 * whole)) - 1;
      number = digitsOf((word & below) | ((word >> 8) & ~below), whole + decimals);
    } else {
      number = run(AFrom + sign, whole) * std::uint64_t(CSVTextPowersOfTen[decimals]) +
               run(AFrom + point + 1, decimals);
    }
    value = double(number) / CSVTextPowersOfTen[decimals];
  }
  ANumber = negative ? -value : value;
  return AFrom + end;
#else
  (void)AFrom;
  (void)AEnd;
  (void)AMarks;
  (void)ANumber;
  return nullptr;
#endif
}

// The number a whole entry holds, as CSVTextScanEntry reads it.
template <class TView> double CSVTextNumber(TView AEntry, QChar ASeparator) {
  const auto* from = CSVTextUnits(AEntry);
  const auto* end = from + AEntry.size();
  double number = 0;
  // A quoted entry may hold the delimiter: none stops the scan before the end.
  if (CSVTextScanEntry<true>(from, end, char16_t(0xFFFF), ASeparator.unicode(), number) == end)
    return number;
  return TryTextToFloat(AEntry, ASeparator, number) ? number
                                                    : std::numeric_limits<double>::quiet_NaN();
}

// The text lines (CR LF as one break) and the delimiters from AFrom to ATo.
template <class TUnit>
void CSVTextCount(const TUnit* AFrom, const TUnit* ATo, char16_t ADelimiter, qsizetype& ALines,
                  qsizetype& ADelimiters) {
  qsizetype lines = 0;
  qsizetype delimiters = 0;
  const TUnit* at = AFrom;
#if defined(__SSE2__)
  if constexpr (sizeof(TUnit) == 1) {
    // Sixteen bytes at a time: each byte found takes one off its lane's count, and the lanes are
    // summed before any could wrap.
    if (ADelimiter < 0x80) {
      const __m128i cr = _mm_set1_epi8('\r');
      const __m128i lf = _mm_set1_epi8('\n');
      const __m128i delimiter = _mm_set1_epi8(char(ADelimiter));
      const __m128i zero = _mm_setzero_si128();
      const auto sum = [&zero](__m128i ALanes) {
        const __m128i halves = _mm_sad_epu8(ALanes, zero);
        return qsizetype(_mm_cvtsi128_si32(halves)) +
               qsizetype(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
      };
      while (ATo - at >= 17) {
        __m128i lineLanes = zero;
        __m128i delimiterLanes = zero;
        for (int round = 0; round < 255 && ATo - at >= 17; ++round, at += 16) {
          const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
          const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
          // CR LF counts as the LF alone.
          const __m128i breaks =
              _mm_or_si128(_mm_cmpeq_epi8(block, lf),
                           _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(block, cr)));
          lineLanes = _mm_sub_epi8(lineLanes, breaks);
          delimiterLanes = _mm_sub_epi8(delimiterLanes, _mm_cmpeq_epi8(block, delimiter));
        }
        lines += sum(lineLanes);
        delimiters += sum(delimiterLanes);
      }
    }
  }
#endif
  if constexpr (sizeof(TUnit) == 1) {
    // Eight bytes at a time: a byte equal to the one looked for is a zero byte of the exclusive or.
    if (ADelimiter < 0x80) {
      constexpr std::uint64_t Ones = 0x0101010101010101ULL;
      constexpr std::uint64_t Low = 0x7F7F7F7F7F7F7F7FULL;
      const auto zeros = [](std::uint64_t AWord) {
        return ~(((AWord & Low) + Low) | AWord) & ~Low;
      };
      // The top bits of the bytes counted by one multiplication: the sum lands in the top byte.
      const auto count = [](std::uint64_t ATops) { return qsizetype(((ATops >> 7) * Ones) >> 56); };
      const std::uint64_t cr = Ones * '\r';
      const std::uint64_t lf = Ones * '\n';
      const std::uint64_t delimiter = Ones * ADelimiter;
      for (; at + 9 <= ATo; at += 8) {
        std::uint64_t word = 0;
        std::uint64_t next = 0;
        std::memcpy(&word, at, 8);
        std::memcpy(&next, at + 1, 8);
        const std::uint64_t crs = zeros(word ^ cr);
        // CR LF counts as the LF alone.
        lines += count(crs & ~zeros(next ^ lf)) + count(zeros(word ^ lf));
        delimiters += count(zeros(word ^ delimiter));
      }
    }
  }
  for (; at < ATo; ++at) {
    const char16_t unit = CSVTextUnit(*at);
    if (unit == u'\n' || (unit == u'\r' && !(at + 1 < ATo && CSVTextUnit(at[1]) == u'\n'))) ++lines;
    if (unit == ADelimiter) ++delimiters;
  }
  // A last line without a break.
  if (ATo > AFrom && CSVTextUnit(ATo[-1]) != u'\n' && CSVTextUnit(ATo[-1]) != u'\r') ++lines;
  ALines = lines;
  ADelimiters = delimiters;
}

} // namespace

bool DecodeTextFile(const QByteArray& ABytes, QStringList& ALines, QString& AError) {
  QString text;
  if (!DecodeText(ABytes, text, AError)) return false;
  ALines.clear();
  ForEachLine(text,
              [&](qsizetype AStart, qsizetype ALength) { ALines << text.mid(AStart, ALength); });
  return true;
}

// ---- TCSVText ----

bool TCSVText::LoadFromFile(const QString& AFileName, QChar ADelimiter, QChar AQuoteChar,
                            bool ADataInRows, QString& AError, QChar ANumbersSeparator) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    AError = file.errorString();
    return false;
  }
  if (file.size() > CSVTextMaxFileBytes) {
    AError = CSVTextTooLarge();
    return false;
  }
  std::optional<bool> ascii;
  QByteArray bytes = ReadWholeFile(file, ascii);
  file.close();
  return LoadBytes(std::move(bytes), ascii, ADelimiter, AQuoteChar, ADataInRows, AError, 0,
                   ANumbersSeparator);
}

bool TCSVText::LoadFromBytes(QByteArray ABytes, QChar ADelimiter, QChar AQuoteChar,
                             bool ADataInRows, QString& AError, int AParts,
                             QChar ANumbersSeparator) {
  return LoadBytes(std::move(ABytes), std::nullopt, ADelimiter, AQuoteChar, ADataInRows, AError,
                   AParts, ANumbersSeparator);
}

bool TCSVText::LoadBytes(QByteArray ABytes, std::optional<bool> AAscii, QChar ADelimiter,
                         QChar AQuoteChar, bool ADataInRows, QString& AError, int AParts,
                         QChar ANumbersSeparator) {
  QByteArray bytes = std::move(ABytes);
  // A piece of the read that fails (out of memory) is an error of the read; the table is empty
  // then.
  const auto readPlaces = [&](auto AText) {
    try {
      return ReadPlaces(AText, ADelimiter, AQuoteChar, ADataInRows, AParts, AError,
                        ANumbersSeparator);
    } catch (const std::bad_alloc&) {
      AError = QStringLiteral("not enough memory to read the file");
    } catch (const std::exception& AFailure) {
      AError = QString::fromLocal8Bit(AFailure.what());
    }
    Clear();
    return false;
  };
  // A file of plain ASCII is kept as it was read: decoded it would take twice the room.
  if (AAscii ? *AAscii : IsAsciiText(bytes)) {
    if (!readPlaces(QLatin1StringView(bytes.constData(), bytes.size()))) return false;
    FText.clear();
    FAscii = std::move(bytes);
  } else {
    QString text;
    if (!DecodeText(bytes, text, AError)) return false;
    bytes.clear();
    if (!readPlaces(QStringView(text))) return false;
    FAscii.clear();
    FText = std::move(text);
  }
  // A file read again mostly holds the same series codes in the same lines: their look-up stays.
  bool sameHeaders = qsizetype(FHeaderLines.size()) == LineCount();
  for (qsizetype i = 0; sameHeaders && i < LineCount(); ++i)
    sameHeaders = QAnyStringView::equal(Entry(i, 0), FHeaderLines[std::size_t(i)]);
  if (!sameHeaders) {
    FHeaders.clear();
    FHeaders.reserve(LineCount());
    FHeaderLines.clear();
    FHeaderLines.reserve(std::size_t(LineCount()));
    for (qsizetype i = 0; i < LineCount(); ++i)
      FHeaderLines.push_back(Entry(i, 0).toString());
    // The first line of a header wins.
    for (qsizetype i = LineCount() - 1; i >= 0; --i)
      FHeaders.insert(FHeaderLines[std::size_t(i)], i);
    FUniqueHeaders = FHeaders.size() == LineCount();
  }
  return true;
}

qsizetype TCSVText::LineByHeader(const QString& AHeader, qsizetype AGuess) const {
  if (FUniqueHeaders && AGuess >= 0 && AGuess < LineCount() &&
      QAnyStringView::equal(Entry(AGuess, 0), AHeader))
    return AGuess;
  return LineByHeader(AHeader);
}

// Reads the lines of a text and their entries' places in pieces of whole lines side by side: each
// piece is counted, the room of all is arranged at once, then each piece fills its own room. What
// a piece leaves unused stays between the pieces until the lines are closed up.
template <class TView> class TCSVText::TPlacesReader {
public:
  TPlacesReader(TView AText, QChar ADelimiter, QChar AQuoteChar, bool ADataInRows,
                QChar ANumbersSeparator)
      : FView(AText), FDelimiter(ADelimiter), FQuoteChar(AQuoteChar), FDataInRows(ADataInRows),
        // The numbers are read along with the places where ScanNumbers would read them ahead:
        // plain single-byte text in rows.
        FSeparator(std::is_same_v<TView, QLatin1StringView> && ADataInRows
                       ? ANumbersSeparator.unicode()
                       : 0),
        FQuick(ADelimiter.unicode(), FSeparator) {}

  // AParts pieces (0: as many as the size suits): each ends past a break, the last at the end of
  // the text. Blank lines at the end are no lines.
  int SplitAtLineBreaks(int AParts) {
    qsizetype end = FView.size();
    while (end > 0 && CSVTextIsBreak(FView.at(end - 1)))
      --end;
    const int parts = std::max(1, AParts > 0 ? AParts : CSVTextParts(end));
    FBounds.assign(std::size_t(parts) + 1, end);
    FBounds[0] = 0;
    for (std::size_t p = 1; p < std::size_t(parts); ++p)
      FBounds[p] =
          CSVTextPastBreak(FView, std::max(FBounds[p - 1], end / parts * qsizetype(p)), end);
    FPieces.resize(std::size_t(parts));
    return parts;
  }

  void CountPiece(int APart) {
    TPiece& piece = FPieces[std::size_t(APart)];
    const auto* units = CSVTextUnits(FView);
    qsizetype lines = 0;
    qsizetype delimiters = 0;
    CSVTextCount(units + FBounds[std::size_t(APart)], units + FBounds[std::size_t(APart) + 1],
                 FDelimiter.unicode(), lines, delimiters);
    piece.Lines = lines;
    piece.MostEntries = delimiters + lines;
  }

  // The pieces one after the other, each with room for its most entries.
  void ArrangeRoom(TCSVText& ATable) {
    for (TPiece& piece : FPieces) {
      piece.FirstLine = FLineCount;
      piece.Room = FRoom;
      FLineCount += piece.Lines;
      FRoom += piece.MostEntries;
    }
    TakeRoomOf(ATable);
    FCells.resize(std::size_t(FRoom));
    PreferHugePages(FCells.data(), FCells.size() * sizeof(quint32));
    if (FSeparator != 0) {
      FNumbers.resize(std::size_t(FRoom));
      PreferHugePages(FNumbers.data(), FNumbers.size() * sizeof(double));
    }
    FLineEnds.resize(std::size_t(FLineCount));
    FLines.resize(std::size_t(FLineCount));
  }

  void ParsePiece(int APart) {
    TPiece& piece = FPieces[std::size_t(APart)];
    std::size_t line = std::size_t(piece.FirstLine);
    std::size_t at = std::size_t(piece.Room);
    CSVTextForEachLine(FView, FBounds[std::size_t(APart)], FBounds[std::size_t(APart) + 1],
                       [&](qsizetype AStart, qsizetype ALength) {
                         const std::size_t first = at;
                         FLineEnds[line] = quint32(AStart + ALength);
                         at = ScanLine(piece, line, AStart, ALength, at);
                         FLines[line] = {qsizetype(first), qsizetype(at - first)};
                         ++line;
                       });
    piece.Entries = qsizetype(at) - piece.Room;
  }

  // Along rows: quoted delimiters leave room unused, and much of it is worth closing up.
  void CloseUp() {
    const qsizetype entryCount = EntryCount();
    const bool numbersRead = NumbersReadAlong();
    if (FRoom - entryCount > entryCount / 8) {
      qsizetype to = 0;
      for (const TPiece& piece : FPieces) {
        if (piece.Entries > 0 && to != piece.Room) {
          std::memmove(FCells.data() + to, FCells.data() + piece.Room,
                       std::size_t(piece.Entries) * sizeof(quint32));
          if (numbersRead)
            std::memmove(FNumbers.data() + to, FNumbers.data() + piece.Room,
                         std::size_t(piece.Entries) * sizeof(double));
        }
        for (qsizetype i = piece.FirstLine; i < piece.FirstLine + piece.Lines; ++i)
          FLines[std::size_t(i)].first -= piece.Room - to;
        to += piece.Entries;
      }
      FCells.resize(std::size_t(entryCount));
      FCells.shrink_to_fit();
      if (numbersRead) {
        FNumbers.resize(std::size_t(entryCount));
        FNumbers.shrink_to_fit();
      }
    }
    for (const TPiece& piece : FPieces)
      for (const TQuoted& entry : piece.Quoted)
        FQuoted.emplace_back(quint32(FLines[std::size_t(entry.Line)].first + entry.Index),
                             entry.Length);
  }

  // Down columns each text line's entries go to the columns' lines: entry j of row i is entry i
  // of line j. False with the reason where a text line holds other than as many as the first.
  bool Transpose(QString& AError) {
    if (FLineCount == 0) {
      FCells.clear();
      return true;
    }
    const qsizetype count = FLines[0].second;
    for (qsizetype i = 1; i < FLineCount; ++i) {
      const qsizetype found = FLines[std::size_t(i)].second;
      if (found != count) {
        AError = QStringLiteral("line %1 holds %2 entries where the first line holds %3")
                     .arg(i + 1)
                     .arg(found)
                     .arg(count);
        return false;
      }
    }
    const qsizetype rowCount = FLineCount;
    std::vector<quint32, TUncleared<quint32>> columns(static_cast<std::size_t>(EntryCount()));
    PreferHugePages(columns.data(), columns.size() * sizeof(quint32));
    const int turners = int(std::clamp<qsizetype>(count, 1, qsizetype(FPieces.size())));
    CSVTextSideBySide(turners, [&](int APart) {
      for (qsizetype j = count * APart / turners; j < count * (APart + 1) / turners; ++j)
        for (qsizetype i = 0; i < rowCount; ++i) {
          const std::size_t from = std::size_t(FLines[std::size_t(i)].first + j);
          const std::size_t to = std::size_t(j * rowCount + i);
          columns[to] = FCells[from];
        }
    });
    FCells = std::move(columns);
    FLines.resize(std::size_t(count));
    for (qsizetype j = 0; j < count; ++j)
      FLines[std::size_t(j)] = {j * rowCount, rowCount};
    for (const TPiece& piece : FPieces)
      for (const TQuoted& entry : piece.Quoted)
        FQuoted.emplace_back(quint32(entry.Index * rowCount + entry.Line), entry.Length);
    std::sort(FQuoted.begin(), FQuoted.end());
    return true;
  }

  // What was read becomes the table's.
  void Keep(TCSVText& ATable) {
    // Quoted entries leave the numbers to ScanNumbers, which reads none ahead for them.
    const bool numbersRead = NumbersReadAlong() && FQuoted.empty();
    ATable.FEntries = std::move(FCells);
    ATable.FQuotedLengths = std::move(FQuoted);
    ATable.FTextLineEnds = std::move(FLineEnds);
    ATable.FDelimiter = FDelimiter;
    ATable.FDataInRows = FDataInRows;
    ATable.FLines = std::move(FLines);
    if (numbersRead) ATable.FNumbers = std::move(FNumbers);
    ATable.FNumbersSeparator = numbersRead ? FSeparator : 0;
  }

private:
  using TUnit = std::conditional_t<std::is_same_v<TView, QLatin1StringView>, char, char16_t>;

  // A quoted entry: its line, its place in the line, its length.
  struct TQuoted {
    qsizetype Line;
    qsizetype Index;
    quint32 Length;
  };
  struct TPiece {
    qsizetype Lines{0};
    qsizetype MostEntries{0}; // a line holds at most one entry more than it has delimiters
    qsizetype FirstLine{0};
    qsizetype Room{0}; // where its entries start
    qsizetype Entries{0};
    std::vector<TQuoted> Quoted;
    bool NumbersLeft{false}; // a line whose numbers were not read along
  };

  // Along rows nothing fails once the room is arranged: the places of the table read before give
  // their room, which is mapped already, where it is about the size needed. Down columns the
  // lines may yet disagree, and the table read before stays then.
  void TakeRoomOf(TCSVText& ATable) {
    if (!FDataInRows) return;
    const auto reuse = [](auto& AOld, auto& ANew, std::size_t ASize) {
      if (AOld.capacity() >= ASize && AOld.capacity() / 2 <= ASize) ANew = std::move(AOld);
    };
    reuse(ATable.FEntries, FCells, std::size_t(FRoom));
    if (FSeparator != 0) reuse(ATable.FNumbers, FNumbers, std::size_t(FRoom));
    reuse(ATable.FTextLineEnds, FLineEnds, std::size_t(FLineCount));
    reuse(ATable.FLines, FLines, std::size_t(FLineCount));
  }

  // The places of a text line's entries from AAt on, with their numbers where they are read
  // along; returns where the next line's entries go. Without quotes every entry runs to the next
  // delimiter, and one at the line's end closes the last entry; a line with quotes is split as
  // the editable table splits it.
  std::size_t ScanLine(TPiece& APiece, std::size_t ALine, qsizetype AStart, qsizetype ALength,
                       std::size_t AAt) {
    const TUnit* units = CSVTextUnits(FView);
    const TUnit* from = units + AStart;
    const TUnit* end = from + ALength;
    if (ALength == 0) {
      // A blank line holds one empty entry along rows, none down columns.
      if (!FDataInRows) return AAt;
      FCells[AAt] = quint32(AStart);
      if (FSeparator != 0)
        CSVTextScanEntry<true>(from, from, FDelimiter.unicode(), FSeparator, FNumbers[AAt]);
      return AAt + 1;
    }
    if (FQuoteChar == FDelimiter || FView.mid(AStart, ALength).contains(FQuoteChar))
      return ScanQuotedLine(APiece, ALine, AStart, ALength, AAt);
    if (FSeparator == 0) return ScanEntries<false, false>(from, end, AAt);
    // A line with 32 characters behind it may be read quickly throughout.
    if constexpr (std::is_same_v<TView, QLatin1StringView>)
      if (FQuick.Usable && units + FView.size() - end >= 32)
        return ScanEntries<true, true>(from, end, AAt);
    return ScanEntries<true, false>(from, end, AAt);
  }

  // The entries from AFrom to AEnd, none of them quoted, from AAt on; returns where they end.
  // TQuick reads a plain decimal at once where it can be told from the characters ahead.
  template <bool TNumbers, bool TQuick>
  std::size_t ScanEntries(const TUnit* AFrom, const TUnit* AEnd, std::size_t AAt) {
    const TUnit* units = CSVTextUnits(FView);
    const char16_t delimiter = FDelimiter.unicode();
    const char16_t separator = FSeparator;
    quint32* places = FCells.data();
    double* numbers = FNumbers.data();
    double unread = 0;
    std::size_t at = AAt;
    for (const TUnit* from = AFrom; from < AEnd; ++at) {
      places[at] = quint32(from - units);
      double& number = TNumbers ? numbers[at] : unread;
      const TUnit* stop = nullptr;
      if constexpr (TQuick) stop = CSVTextQuickEntry(from, AEnd, FQuick, number);
      if (!stop) stop = CSVTextScanEntry<TNumbers>(from, AEnd, delimiter, separator, number);
      from = stop + 1;
    }
    return at;
  }

  // Only entries that do not run to the next delimiter or their line's end keep their length.
  std::size_t ScanQuotedLine(TPiece& APiece, std::size_t ALine, qsizetype AStart, qsizetype ALength,
                             std::size_t AAt) {
    APiece.NumbersLeft = true;
    const qsizetype lineEnd = AStart + ALength;
    std::size_t at = AAt;
    ForEachCSVEntry(
        FView.mid(AStart, ALength), FDelimiter, FQuoteChar,
        [&](qsizetype AEntry, qsizetype AEntryLength) {
          const qsizetype stop = AStart + AEntry + AEntryLength;
          const bool plain =
              FQuoteChar != FDelimiter && (stop == lineEnd || FView.at(stop) == FDelimiter);
          if (!plain)
            APiece.Quoted.push_back({qsizetype(ALine), qsizetype(at - AAt), quint32(AEntryLength)});
          FCells[at++] = quint32(AStart + AEntry);
        });
    return at;
  }

  qsizetype EntryCount() const {
    qsizetype count = 0;
    for (const TPiece& piece : FPieces)
      count += piece.Entries;
    return count;
  }

  bool NumbersReadAlong() const {
    return FSeparator != 0 && std::none_of(FPieces.begin(), FPieces.end(),
                                           [](const TPiece& APiece) { return APiece.NumbersLeft; });
  }

  const TView FView;
  const QChar FDelimiter;
  const QChar FQuoteChar;
  const bool FDataInRows;
  const char16_t FSeparator;
  const TCSVTextQuick FQuick;
  std::vector<qsizetype> FBounds;
  std::vector<TPiece> FPieces;
  qsizetype FLineCount{0};
  qsizetype FRoom{0};
  std::vector<quint32, TUncleared<quint32>> FCells;
  std::vector<double, TUncleared<double>> FNumbers;
  std::vector<quint32, TUncleared<quint32>> FLineEnds;
  std::vector<std::pair<qsizetype, qsizetype>> FLines;
  std::vector<std::pair<quint32, quint32>> FQuoted;
};

template <class TView>
bool TCSVText::ReadPlaces(TView AText, QChar ADelimiter, QChar AQuoteChar, bool ADataInRows,
                          int AParts, QString& AError, QChar ANumbersSeparator) {
  // The places are 32 bits wide.
  if (AText.size() > qsizetype(std::numeric_limits<quint32>::max())) {
    AError = QStringLiteral("the file is too large");
    return false;
  }
  TPlacesReader<TView> reader(AText, ADelimiter, AQuoteChar, ADataInRows, ANumbersSeparator);
  const int parts = reader.SplitAtLineBreaks(AParts);
  CSVTextSideBySide(parts, [&reader](int APart) { reader.CountPiece(APart); });
  try {
    reader.ArrangeRoom(*this);
    CSVTextSideBySide(parts, [&reader](int APart) { reader.ParsePiece(APart); });
  } catch (...) {
    // What the table held may have given its room.
    Clear();
    throw;
  }
  if (ADataInRows)
    reader.CloseUp();
  else if (!reader.Transpose(AError))
    return false;
  reader.Keep(*this);
  return true;
}

qsizetype TCSVText::EntryCount(qsizetype ALine) const {
  if (ALine < 0 || ALine >= LineCount()) return 0;
  return FLines[std::size_t(ALine)].second;
}

qsizetype TCSVText::EntryLength(std::size_t APosition, quint32 AStart, qsizetype ATextLine) const {
  if (!FQuotedLengths.empty()) {
    const auto quoted = std::lower_bound(FQuotedLengths.begin(), FQuotedLengths.end(),
                                         std::pair<quint32, quint32>(quint32(APosition), 0));
    if (quoted != FQuotedLengths.end() && quoted->first == APosition) return quoted->second;
  }
  const qsizetype end = FTextLineEnds[std::size_t(ATextLine)];
  if (!FAscii.isNull()) {
    const char* from = FAscii.constData() + AStart;
    const auto* at = static_cast<const char*>(
        std::memchr(from, FDelimiter.toLatin1(), std::size_t(end - AStart)));
    return at ? at - from : end - AStart;
  }
  const qsizetype at = QStringView(FText).mid(AStart, end - AStart).indexOf(FDelimiter);
  return at >= 0 ? at : end - AStart;
}

double TCSVText::Number(qsizetype ALine, qsizetype AIndex, QChar ADecimalSeparator) const {
  if (AIndex < 0 || AIndex >= EntryCount(ALine)) return std::numeric_limits<double>::quiet_NaN();
  // An entry that is not quoted runs to the next delimiter: one scan finds its end and its number.
  if (FQuotedLengths.empty()) {
    const std::size_t position = std::size_t(FLines[std::size_t(ALine)].first + AIndex);
    const quint32 start = FEntries[position];
    const quint32 end = FTextLineEnds[std::size_t(FDataInRows ? ALine : AIndex)];
    double number = 0;
    if (!FAscii.isNull())
      CSVTextScanEntry<true>(FAscii.constData() + start, FAscii.constData() + end,
                             FDelimiter.unicode(), ADecimalSeparator.unicode(), number);
    else
      CSVTextScanEntry<true>(QStringView(FText).utf16() + start, QStringView(FText).utf16() + end,
                             FDelimiter.unicode(), ADecimalSeparator.unicode(), number);
    return number;
  }
  return Entry(ALine, AIndex).visit([ADecimalSeparator](auto AView) {
    if constexpr (std::is_same_v<decltype(AView), QStringView> ||
                  std::is_same_v<decltype(AView), QLatin1StringView>)
      return CSVTextNumber(AView, ADecimalSeparator);
    else
      return CSVTextNumber(QStringView(AView.toString()), ADecimalSeparator);
  });
}

void TCSVText::Numbers(qsizetype ALine, qsizetype AFirst, qsizetype ACount, QChar ADecimalSeparator,
                       double* AValues) const {
  // The entries that are there, from..to; the others are NaN.
  const qsizetype last = AFirst + std::max<qsizetype>(ACount, 0);
  const qsizetype from = std::clamp<qsizetype>(0, AFirst, last);
  const qsizetype to = std::clamp<qsizetype>(EntryCount(ALine), from, last);
  std::fill(AValues, AValues + (from - AFirst), std::numeric_limits<double>::quiet_NaN());
  std::fill(AValues + (to - AFirst), AValues + (last - AFirst),
            std::numeric_limits<double>::quiet_NaN());
  if (from >= to) return;
  if (FNumbersSeparator != 0 && FNumbersSeparator == ADecimalSeparator.unicode()) {
    const double* numbers = FNumbers.data() + FLines[std::size_t(ALine)].first;
    std::copy(numbers + from, numbers + to, AValues + (from - AFirst));
    return;
  }
  // Along a line of plain single-byte text the entries share their line's end and the checks that
  // Number makes for each.
  if (FQuotedLengths.empty() && FDataInRows && !FAscii.isNull()) {
    const std::size_t first = std::size_t(FLines[std::size_t(ALine)].first);
    const char* text = FAscii.constData();
    const char* end = text + FTextLineEnds[std::size_t(ALine)];
    const char16_t delimiter = FDelimiter.unicode();
    const char16_t separator = ADecimalSeparator.unicode();
    for (qsizetype k = from; k < to; ++k)
      CSVTextScanEntry<true>(text + FEntries[first + std::size_t(k)], end, delimiter, separator,
                             AValues[k - AFirst]);
    return;
  }
  for (qsizetype k = from; k < to; ++k)
    AValues[k - AFirst] = Number(ALine, k, ADecimalSeparator);
}

const double* TCSVText::ReadNumbers(qsizetype ALine, qsizetype AFirst, qsizetype ACount,
                                    QChar ADecimalSeparator) const {
  if (FNumbersSeparator == 0 || FNumbersSeparator != ADecimalSeparator.unicode() || AFirst < 0 ||
      ACount < 0 || AFirst + ACount > EntryCount(ALine))
    return nullptr;
  return FNumbers.data() + FLines[std::size_t(ALine)].first + AFirst;
}

void TCSVText::ScanNumbers(QChar ADecimalSeparator, int AParts) {
  // Read along with the places already.
  if (FNumbersSeparator != 0 && FNumbersSeparator == ADecimalSeparator.unicode()) return;
  FNumbersSeparator = 0;
  const char16_t separator = ADecimalSeparator.unicode();
  const bool plain = FQuotedLengths.empty() && FDataInRows && !FAscii.isNull() && separator != 0;
  // The room of the numbers read before is used again unless it is far too large; entries between
  // pieces are never read.
  if (!plain || FEntries.size() < FNumbers.capacity() / 2) decltype(FNumbers)().swap(FNumbers);
  if (!plain) return;
  FNumbers.resize(FEntries.size());
  PreferHugePages(FNumbers.data(), FNumbers.size() * sizeof(double));
  const qsizetype lineCount = LineCount();
  const int parts = int(std::clamp<qsizetype>(AParts > 0 ? AParts : CSVTextParts(FAscii.size()), 1,
                                              std::max<qsizetype>(lineCount, 1)));
  // Pieces of about as many entries each, whole lines; each thread writes the numbers of its own.
  std::vector<qsizetype> bounds(std::size_t(parts) + 1, lineCount);
  bounds[0] = 0;
  const qsizetype total = FLines.empty() ? 0 : FLines.back().first + FLines.back().second;
  for (int p = 1; p < parts; ++p) {
    const qsizetype want = total / parts * p;
    bounds[std::size_t(p)] =
        std::partition_point(
            FLines.begin(), FLines.end(),
            [want](const std::pair<qsizetype, qsizetype>& ALine) { return ALine.first < want; }) -
        FLines.begin();
  }
  const char* text = FAscii.constData();
  const char16_t delimiter = FDelimiter.unicode();
  CSVTextSideBySide(parts, [&](int APart) {
    for (qsizetype i = bounds[std::size_t(APart)]; i < bounds[std::size_t(APart) + 1]; ++i) {
      const auto [first, count] = FLines[std::size_t(i)];
      const char* end = text + FTextLineEnds[std::size_t(i)];
      for (qsizetype k = first; k < first + count; ++k)
        CSVTextScanEntry<true>(text + FEntries[std::size_t(k)], end, delimiter, separator,
                               FNumbers[std::size_t(k)]);
    }
  });
  FNumbersSeparator = separator;
}

QAnyStringView TCSVText::Entry(qsizetype ALine, qsizetype AIndex) const {
  if (AIndex < 0 || AIndex >= EntryCount(ALine)) return {};
  const std::size_t position = std::size_t(FLines[std::size_t(ALine)].first + AIndex);
  const quint32 start = FEntries[position];
  const qsizetype length = EntryLength(position, start, FDataInRows ? ALine : AIndex);
  if (!FAscii.isNull()) return QLatin1StringView(FAscii.constData() + start, length);
  return QStringView(FText).mid(start, length);
}

void TCSVText::CopyTo(TCSVFile& ATable) const {
  ATable.Clear();
  for (qsizetype i = 0; i < LineCount(); ++i) {
    TCSVLine* line = ATable.CreateLine();
    for (qsizetype j = 0; j < EntryCount(i); ++j)
      line->Add(Entry(i, j).toString());
    ATable.AddObject(line);
  }
}

void TCSVText::Clear() {
  FText.clear();
  FAscii.clear();
  FEntries.clear();
  FQuotedLengths.clear();
  FTextLineEnds.clear();
  FLines.clear();
  FNumbers.clear();
  FNumbersSeparator = 0;
  FHeaders.clear();
  FHeaderLines.clear();
  FUniqueHeaders = false;
}

// ---- TCSVLine ----

TCSVLine::TCSVLine(TCSVFile* AOwner) : FOwner(AOwner) {}

const TCSVFile& TCSVLine::Settings() const {
  static const TCSVFile defaults;
  return FOwner ? *FOwner : defaults;
}

QString TCSVLine::GetEntry(qsizetype AIndex) const {
  return IsValidIndex(AIndex) ? Strings(AIndex) : QString();
}

void TCSVLine::SetEntry(qsizetype AIndex, const QString& AValue) {
  if (IsValidIndex(AIndex)) SetSafeString(AIndex, AValue);
}

QString TCSVLine::GetEntryAsNumeric(qsizetype AIndex) const {
  return GetEntry(AIndex);
}

void TCSVLine::SetEntryAsNumeric(qsizetype AIndex, const QString& AValue) {
  if (!IsValidIndex(AIndex)) return;
  QString value = AValue;
  const QChar external = Settings().ExternalDecimalSeparator();
  const QChar internal = Settings().InternalDecimalSeparator();
  if (external != internal) {
    const qsizetype at = value.indexOf(external);
    if (at >= 0) value[at] = internal;
  }
  SetSafeString(AIndex, value);
}

double TCSVLine::GetNumEntry(qsizetype AIndex) const {
  double value = 0;
  if (!TryTextToFloat(GetEntry(AIndex), Settings().FormatSettings().DecimalSeparator, value))
    return 0;
  return value;
}

void TCSVLine::SetNumEntry(qsizetype AIndex, double AValue) {
  SetEntry(AIndex, FloatToEntry(AValue));
}

QString TCSVLine::TextLine() const {
  QString text;
  AppendTextLine(text);
  return text;
}

void TCSVLine::AppendTextLine(QString& AText) const {
  const QChar d = Settings().ImDelimiter();
  const QChar q = Settings().ImQuoteChar();
  for (qsizetype i = 0; i < Count(); ++i)
    AppendEntryText(AText, StringAt(i), d, q);
}

namespace {
// An entry holding a blank or the delimiter is wrapped in quotes.
bool CSVEntryNeedsQuotes(const QString& AEntry, QChar ADelimiter) {
  for (const QChar c : AEntry)
    if (c == QLatin1Char(' ') || c == ADelimiter) return true;
  return false;
}
} // namespace

void TCSVLine::AppendEntryText(QString& AText, const QString& AEntry, QChar ADelimiter,
                               QChar AQuote) {
  const bool quoted = CSVEntryNeedsQuotes(AEntry, ADelimiter);
  if (quoted) AText += AQuote;
  AText += AEntry;
  if (quoted) AText += AQuote;
  AText += ADelimiter;
}

bool TCSVLine::AppendTextLineWindows1252(QByteArray& ABytes) const {
  const QChar d = Settings().ImDelimiter();
  const QChar q = Settings().ImQuoteChar();
  if (d.unicode() >= 0x80 || q.unicode() >= 0x80) {
    QString text;
    AppendTextLine(text);
    return AppendWindows1252(text, ABytes);
  }
  const qsizetype size = ABytes.size();
  // Entry by entry, without the line's text: a project file writes millions of entries.
  for (qsizetype i = 0; i < Count(); ++i) {
    const QString& entry = StringAt(i);
    const bool quoted = CSVEntryNeedsQuotes(entry, d);
    if (quoted) ABytes.append(char(q.unicode()));
    if (!AppendWindows1252(entry, ABytes)) {
      ABytes.truncate(size);
      return false;
    }
    if (quoted) ABytes.append(char(q.unicode()));
    ABytes.append(char(d.unicode()));
  }
  return true;
}

void TCSVLine::SetTextLine(const QString& Value) {
  Clear();
  // Room for every entry at once: a line of many values would otherwise grow its list step by step.
  Reserve(Value.count(Settings().ExDelimiter()) + 1);
  ForEachCSVEntry(Value, Settings().ExDelimiter(), Settings().ExQuoteChar(),
                  [&](qsizetype AStart, qsizetype ALength) { Add(Value.mid(AStart, ALength)); });
}

void TCSVLine::SetTSVLine(const QString& Value) {
  Clear();
  const QChar d = Settings().ExDelimiter();
  const QChar q = Settings().ExQuoteChar();
  if (!Value.contains(QLatin1Char(' ')) || Value.contains(q)) {
    TSafeStringList split;
    split.SetDelimiter(d);
    split.SetQuoteChar(q);
    split.SetStrictDelimiter(false);
    split.SetDelimitedText(Value);
    for (qsizetype i = 0; i < split.Count(); ++i)
      Add(split.Strings(i));
    return;
  }
  const int metaCount = Settings().MetaEntryCount();
  const qsizetype n = Value.size();
  qsizetype pos = 0;
  int index = 0;
  while (pos < n) {
    QString field;
    qsizetype at = Value.indexOf(d, pos);
    if (at < 0) at = Value.indexOf(QLatin1Char('\t'), pos);
    if (at >= 0) {
      field = Value.mid(pos, at - pos);
      pos = at + 1;
    } else {
      field = Value.mid(pos);
      pos = n;
    }
    if (index++ < metaCount) {
      Add(field);
      continue;
    }
    // Status flags and blanks behind a value go.
    while (!field.isEmpty() && !IsDigit(field.back()))
      field.chop(1);
    if (field.isEmpty()) field = QStringLiteral("NA");
    AddNum(field);
  }
}

QString TCSVLine::FloatToEntry(double AValue) const {
  return FormatFloatGeneral(AValue, 15, 0, Settings().FormatSettings().DecimalSeparator);
}

void TCSVLine::AddBlank() {
  Add(QString());
}

void TCSVLine::AddMissingEntries(qsizetype AIndex) {
  while (Count() < AIndex + 1)
    Add(QString());
}

void TCSVLine::AddNum(const QString& AString) {
  QString value = AString;
  const QChar external = Settings().ExternalDecimalSeparator();
  const QChar internal = Settings().InternalDecimalSeparator();
  if (external != internal) {
    const qsizetype at = value.indexOf(external);
    if (at >= 0) value[at] = internal;
  }
  value.remove(QLatin1Char(' '));
  Add(value);
}

void TCSVLine::AddNum(double AValue) {
  Add(FloatToEntry(AValue));
}

qsizetype TCSVLine::InsertEntry(qsizetype AIndex, const QString& AEntry) {
  if (IsValidIndex(AIndex)) {
    Insert(AIndex, AEntry);
    return AIndex;
  }
  return Add(AEntry);
}

bool TCSVLine::EntryToFloat(qsizetype AIndex, double& AValue) const {
  AValue = 0;
  if (!IsValidIndex(AIndex)) return false;
  const QString& entry = StringAt(AIndex);
  if (entry.isEmpty()) return false;
  double value = 0;
  if (!TryTextToFloat(entry, Settings().FormatSettings().DecimalSeparator, value)) return false;
  AValue = value;
  return true;
}

bool TCSVLine::IsValidNumericEntry(qsizetype AIndex) const {
  double value;
  return EntryToFloat(AIndex, value);
}

int TCSVLine::CountValidNumericValues() const {
  int count = 0;
  for (qsizetype i = std::max<qsizetype>(Settings().MetaEntryCount(), 0); i < Count(); ++i)
    if (IsValidNumericEntry(i)) ++count;
  return count;
}

void TCSVLine::MergeEntries(qsizetype ABegIndex, qsizetype AEndIndex, bool AReplace) {
  if (ABegIndex == AEndIndex || !IsValidIndex(ABegIndex) || !IsValidIndex(AEndIndex)) return;
  QString merged;
  for (qsizetype i = ABegIndex; i <= AEndIndex; ++i)
    merged += Strings(i);
  if (AReplace) {
    SetSafeString(ABegIndex, merged);
    for (qsizetype i = AEndIndex; i > ABegIndex; --i)
      Delete(i);
  } else {
    Insert(ABegIndex, merged);
  }
}

void TCSVLine::ReadLine(const TSafeStringList* ASrc) {
  if (!ASrc) return;
  for (qsizetype i = 0; i < ASrc->Count(); ++i) {
    if (IsValidIndex(i))
      SetSafeString(i, ASrc->Strings(i));
    else
      Add(ASrc->Strings(i));
  }
}

// ---- TCSVFile ----

TCSVFile::TCSVFile() : TSafeObjectList(true) {
  FFormatSettings.DecimalSeparator = FInternalDecimalSeparator;
}

TCSVFile::~TCSVFile() = default;

void TCSVFile::SetDecimalSeparator(QChar AValue) {
  FInternalDecimalSeparator = AValue;
  FExternalDecimalSeparator = AValue;
  FFormatSettings.DecimalSeparator = AValue;
}

void TCSVFile::SetDelimiter(QChar AValue) {
  FImDelimiter = AValue;
  FExDelimiter = AValue;
}

void TCSVFile::SetQuoteChar(QChar AValue) {
  FImQuoteChar = AValue;
  FExQuoteChar = AValue;
}

TCSVLine* TCSVFile::CreateLine() {
  return new TCSVLine(this);
}

TCSVLine* TCSVFile::AddLine(const QString& ALine, qsizetype AIndex) {
  TCSVLine* line = CreateLine();
  if (ALine.isEmpty())
    line->AddBlank();
  else
    line->SetTextLine(ALine);
  if (IsValidIndex(AIndex))
    InsertObject(AIndex, line);
  else
    AddObject(line);
  return line;
}

TCSVLine* TCSVFile::AddLineCopy(const TCSVLine* ALine, qsizetype AIndex) {
  TCSVLine* line = CreateLine();
  if (ALine)
    for (qsizetype i = 0; i < ALine->Count(); ++i)
      line->Add(ALine->Strings(i));
  if (IsValidIndex(AIndex))
    InsertObject(AIndex, line);
  else
    AddObject(line);
  return line;
}

TCSVLine* TCSVFile::GetLine(qsizetype AIndex) const {
  return SafeAs<TCSVLine>(AIndex);
}

TCSVLine* TCSVFile::GetLineByHeader(const QString& AHeader) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    TCSVLine* line = GetLine(i);
    if (line && line->Count() > 0 && line->Strings(0) == AHeader) return line;
  }
  return nullptr;
}

void TCSVFile::InsertEntry(qsizetype AEntryIndex, const QString& AEntry) {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TCSVLine* line = GetLine(i); line && line->IsValidIndex(AEntryIndex))
      line->Insert(AEntryIndex, AEntry);
}

void TCSVFile::DeleteEntry(qsizetype AEntryIndex) {
  for (qsizetype i = 0; i < Count(); ++i)
    if (TCSVLine* line = GetLine(i); line && line->IsValidIndex(AEntryIndex))
      line->Delete(AEntryIndex);
}

void TCSVFile::MergeEntries(qsizetype ABegIndex, qsizetype AEndIndex, bool AReplace) {
  if (ABegIndex == AEndIndex) return;
  for (qsizetype i = 0; i < Count(); ++i)
    if (TCSVLine* line = GetLine(i)) line->MergeEntries(ABegIndex, AEndIndex, AReplace);
}

void TCSVFile::Balance(qsizetype AMaxCount) {
  if (AMaxCount < 0) {
    AMaxCount = 0;
    for (qsizetype i = 0; i < Count(); ++i)
      if (const TCSVLine* line = GetLine(i)) AMaxCount = std::max(AMaxCount, line->Count());
  }
  for (qsizetype i = 0; i < Count(); ++i) {
    TCSVLine* line = GetLine(i);
    if (!line) continue;
    while (line->Count() > AMaxCount)
      line->Delete(line->Count() - 1);
    while (line->Count() < AMaxCount)
      line->AddBlank();
  }
}

bool TCSVFile::Find(const QString& ASearchText, bool ACaseSensitive, bool APerfectMatch,
                    bool AMetaEntriesOnly, qsizetype& ALineIndex, qsizetype& AEntryIndex) {
  ALineIndex = -1;
  AEntryIndex = -1;
  const QString search = ACaseSensitive ? ASearchText : ASearchText.toLower();
  for (qsizetype i = std::max<qsizetype>(FLastFindIndex + 1, 0); i < Count(); ++i) {
    const TCSVLine* line = GetLine(i);
    if (!line) continue;
    const qsizetype last =
        AMetaEntriesOnly ? std::min<qsizetype>(line->Count(), FMetaEntryCount) : line->Count();
    for (qsizetype j = 0; j < last; ++j) {
      const QString entry = ACaseSensitive ? line->Strings(j) : line->Strings(j).toLower();
      if (APerfectMatch ? entry == search : entry.contains(search)) {
        AEntryIndex = j;
        ALineIndex = i;
        FLastFindIndex = i;
        return true;
      }
    }
  }
  return false;
}

bool TCSVFile::LoadFromFile(const QString& AFileName, bool ADataInRows, bool AReplace) {
  FLastError.clear();
  if (!FileExists(AFileName)) return false;
  QStringList lines;
  if (!ReadTextLines(AFileName, lines, FLastError)) return false;
  LoadFromText(lines, ADataInRows, AReplace);
  return true;
}

void TCSVFile::LoadFromText(const QStringList& AText, bool ADataInRows, bool AReplace) {
  if (AReplace) Clear();
  if (AText.isEmpty()) return;
  if (ADataInRows) {
    for (const QString& text : AText)
      AddLine(text);
    return;
  }
  TCSVLine work(this);
  work.SetTextLine(AText.first());
  const qsizetype first = Count();
  for (qsizetype j = 0; j < work.Count(); ++j)
    AddLine(work.Strings(j));
  for (qsizetype i = 1; i < AText.size(); ++i) {
    work.SetTextLine(AText.at(i));
    for (qsizetype j = 0; j < work.Count(); ++j)
      if (TCSVLine* line = GetLine(first + j); line && first + j < Count())
        line->Add(work.Strings(j));
  }
}

bool TCSVFile::LoadFromTSVFile(const QString& AFilename, bool AReplace) {
  FLastError.clear();
  if (!FileExists(AFilename)) return false;
  QStringList lines;
  if (!ReadTextLines(AFilename, lines, FLastError)) return false;
  LoadFromTSVLines(lines, AReplace);
  return true;
}

void TCSVFile::LoadFromTSVLines(const QStringList& ALines, bool AReplace) {
  if (AReplace) Clear();
  if (ALines.isEmpty()) return;
  TSafeStringList fields;
  fields.SetDelimiter(QLatin1Char('\t'));
  fields.SetDelimitedText(ALines.first());
  TSafeStringList names;
  names.SetDelimiter(QLatin1Char(','));
  names.SetDelimitedText(fields.Count() > 0 ? fields.Strings(0) : QString());
  FMetaEntryCount = int(names.Count());
  for (const QString& text : ALines) {
    TCSVLine* line = CreateLine();
    AddObject(line);
    line->SetTSVLine(text);
  }
}

bool TCSVFile::LoadFromTSDFile(const QString& AFileName, bool AReplace, int AStartYear,
                               int AObservationsPerYear) {
  FLastError.clear();
  if (!FileExists(AFileName)) return false;
  QStringList lines;
  if (!ReadTextLines(AFileName, lines, FLastError)) return false;
  return LoadFromTSDLines(lines, AReplace, AStartYear, AObservationsPerYear, AFileName);
}

bool TCSVFile::LoadFromTSDLines(const QStringList& ALines, bool AReplace, int AStartYear,
                                int AObservationsPerYear, const QString& AFileName) {
  FLastError.clear();
  const TTSDFile tsd(AStartYear, AObservationsPerYear);
  // New lines are staged, so a damaged file leaves the table as it was.
  std::vector<std::unique_ptr<TCSVLine>> staged;
  QSet<QString> headers;
  if (!AReplace)
    for (qsizetype i = 0; i < Count(); ++i)
      if (const TCSVLine* line = GetLine(i); line && line->Count() > 0)
        headers.insert(line->Strings(0));
  auto fail = [&](qsizetype ALine, const QString& AText) {
    FLastError = (AFileName.isEmpty() ? QString() : FileText(AFileName) + QStringLiteral(", ")) +
                 QStringLiteral("line %1: %2").arg(ALine + 1).arg(AText);
    return false;
  };
  TCSVLine* current = nullptr;
  TSafeStringList values;
  qint64 missingInFile = 0;
  for (qsizetype i = 0; i < ALines.size(); ++i) {
    const QString& text = ALines.at(i);
    const QString name = TTSDFile::ExtractVariable(text);
    if (!name.isEmpty()) {
      current = nullptr;
      if (!headers.contains(name)) {
        staged.emplace_back(CreateLine());
        current = staged.back().get();
        current->SetTextLine(name);
        if (current->Count() > 0) headers.insert(current->Strings(0));
      }
      continue;
    }
    if (!current) continue;
    if (TTSDFile::IsRangeLine(text)) {
      const qint64 missing = tsd.MissingStartObservations(text);
      if (missing > MaxTSDMissingObservations)
        return fail(
            i, QStringLiteral("the range starts %1 periods after the start year").arg(missing));
      missingInFile += std::max<qint64>(missing, 0);
      if (missingInFile > MaxTSDMissingPerFile)
        return fail(i, QStringLiteral("the ranges start too far after the start year"));
      for (qint64 k = 0; k < missing; ++k)
        current->AddBlank();
    } else if (TTSDFile::IsNumLine(text)) {
      TTSDFile::FillNumList(text, &values, FInternalDecimalSeparator);
      double number = 0;
      for (qsizetype k = 0; k < values.Count(); ++k)
        // A damaged number field would pass into the series as text.
        if (!TryTextToFloat(values.Strings(k), FInternalDecimalSeparator, number))
          return fail(
              i, QStringLiteral("field %1 is no number: \"%2\"").arg(k + 1).arg(values.Strings(k)));
      for (qsizetype k = 0; k < values.Count(); ++k)
        current->Add(values.Strings(k));
    }
  }
  if (AReplace) Clear();
  for (auto& line : staged)
    AddObject(line.release());
  return true;
}

bool TCSVFile::SaveToFile(const QString& AFileName, bool ADataInRows) {
  FLastError.clear();
  if (AFileName.isEmpty() || Count() == 0) return false;
  if (!QFileInfo(QFileInfo(AFileName).absolutePath()).isDir()) return false;
  QString text;
  if (ADataInRows) {
    for (qsizetype i = 0; i < Count(); ++i)
      if (const TCSVLine* line = GetLine(i)) text += line->TextLine() + QStringLiteral("\r\n");
  } else {
    const TCSVLine* first = GetLine(0);
    TCSVLine work(this);
    for (qsizetype j = 0; first && j < first->Count(); ++j) {
      work.Clear();
      for (qsizetype i = 0; i < Count(); ++i) {
        const TCSVLine* line = GetLine(i);
        work.Add(line ? line->GetEntry(j) : QString());
      }
      text += work.TextLine() + QStringLiteral("\r\n");
    }
  }
  // A text Windows-1252 cannot hold (a code "EX.東京") goes out as UTF-8 with its byte-order
  // mark rather than with "?" in place of its characters; the reader takes both.
  QString error;
  if (!WriteFileAtomically(AFileName, EncodeWindows1252OrUtf8(text), &error)) {
    FLastError = FileText(AFileName) + QStringLiteral(": ") + error;
    return false;
  }
  return true;
}

bool TCSVFile::SaveToExcelFile(const QString& AFileName, bool ADataInRows,
                               const QString& AProgressText, QString& AError) {
  TExcel2007 excel;
  excel.SetFilenameAutoVersion(AFileName);
  if (!WriteToExcelSheet(excel.Sheet(0), ADataInRows, AProgressText, AError)) return false;
  return excel.Write(&AError);
}

bool TCSVFile::SaveToExcelFile(const QString& AFileName, bool ADataInRows) {
  QString error;
  return SaveToExcelFile(AFileName, ADataInRows, QString(), error);
}

bool TCSVFile::WriteToExcelSheet(TWorksheet* ASheet, bool ADataInRows, const QString& AProgressText,
                                 QString& AError) {
  AError.clear();
  if (!ASheet) {
    AError = QStringLiteral("Invalid Excel sheet");
    return false;
  }
  const bool withProgress = !AProgressText.isEmpty();
  if (withProgress)
    Progress().Init(int(Count()), QStringLiteral("Writing Excel file"), false, AProgressText);
  const QChar separator = FFormatSettings.DecimalSeparator;
  for (qsizetype i = 0; i < Count() && AError.isEmpty(); ++i) {
    if (withProgress && Progress().IncCheckBreakByUser()) {
      AError = QStringLiteral("Break by user");
      break;
    }
    const TCSVLine* line = GetLine(i);
    for (qsizetype j = 0; line && j < line->Count(); ++j) {
      const qsizetype row = ADataInRows ? i : j;
      const qsizetype col = ADataInRows ? j : i;
      if (row >= WorkbookMaxRows || col >= WorkbookMaxCols) {
        AError = QStringLiteral("Line %1 does not fit on a worksheet").arg(i + 1);
        break;
      }
      const QString entry = line->Strings(j);
      double value = 0;
      if (j >= FMetaEntryCount && TryTextToFloat(entry, separator, value) && std::isfinite(value))
        ASheet->SetNumber(int(col), int(row), value);
      else
        ASheet->SetText(int(col), int(row), entry);
    }
  }
  if (withProgress) Progress().Stop();
  return AError.isEmpty();
}

void TCSVFile::WriteToExcelSheet(ILiveWorksheet* ASheet, bool ADataInRows,
                                 const QString& AProgressText) {
  if (!ASheet) return;
  const bool withProgress = !AProgressText.isEmpty();
  if (withProgress) Progress().Init(int(Count()), AProgressText, false, QString());
  const QChar separator = FFormatSettings.DecimalSeparator;
  for (qsizetype i = 0; i < Count(); ++i) {
    if (withProgress && Progress().IncCheckBreakByUser()) break;
    const TCSVLine* line = GetLine(i);
    for (qsizetype j = 0; line && j < line->Count(); ++j) {
      const int row = int(ADataInRows ? i : j) + 1;
      const int col = int(ADataInRows ? j : i) + 1;
      const QString entry = line->Strings(j);
      double value = 0;
      if (j >= FMetaEntryCount && TryTextToFloat(entry, separator, value) && std::isfinite(value))
        ASheet->SetCellValue(row, col, QVariant(value));
      else
        ASheet->SetCellValue(row, col, QVariant(entry));
    }
  }
  if (withProgress) Progress().Stop();
}

// ---- TTSDFile ----

QString TTSDFile::ExtractVariable(const QString& ALine) {
  if (ALine.isEmpty() || ALine.front() == QLatin1Char(' ') || ALine.front() == QLatin1Char('-'))
    return {};
  const qsizetype blank = ALine.indexOf(QLatin1Char(' '));
  return blank < 0 ? ALine : ALine.left(blank);
}

bool TTSDFile::IsRangeLine(const QString& ALine) {
  return ALine.size() >= 2 && ALine.startsWith(QLatin1String("  "));
}

bool TTSDFile::IsNumLine(const QString& ALine) {
  return ALine.size() >= 3 &&
         (ALine.front() == QLatin1Char(' ') || ALine.front() == QLatin1Char('-')) &&
         ALine.at(1) != QLatin1Char(' ');
}

qint64 TTSDFile::MissingStartObservations(const QString& ARangeLine) const {
  const qsizetype at = ARangeLine.indexOf(QLatin1String("80800"));
  if (at < 0) return 0;
  const QString behind = ARangeLine.mid(at + 5, 6);
  if (behind.size() < 6) return 0;
  for (QChar c : behind)
    if (!IsDigit(c)) return 0;
  const qint64 year = behind.left(4).toLongLong();
  const qint64 period = behind.mid(4, 2).toLongLong();
  return period + (year - FStartYear) * qint64(FObservationsPerYear) - 1;
}

void TTSDFile::FillNumList(const QString& ALine, TSafeStringList* AList, QChar ADecimalSeparator) {
  if (!AList) return;
  AList->Clear();
  const qsizetype n = ALine.size();
  for (qsizetype pos = 0; n - pos > 14; pos += 15) {
    QString field = ALine.mid(pos, 15);
    if (field.at(1) == QLatin1Char(' ')) break;
    field[2] = ADecimalSeparator; // the file's decimal point sits there
    if (field.front() == QLatin1Char(' ')) field.remove(0, 1);
    AList->Add(field);
  }
}
