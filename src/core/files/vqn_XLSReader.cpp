/*
 * Reads an XLS file into the worksheets of a workbook, checking the file's structure before freexl
 * sees it. The bytes are first walked as a compound file that yields the workbook stream, then as
 * the records in that stream, and a mismatch ends the read with an error text. A second walk over
 * the same bytes collects the stored results of formula cells by sheet name, because freexl
 * delivers none. After that freexl opens the file by its path, its cells are loaded sheet by
 * sheet, and the formula results are laid over them. The formula walk checks little itself, so it
 * has to run after the structure check.
 */
#include "core/files/vqn_XLSReader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <vector>

#include "core/files/vqn_XLSXFile.h"
#include "core/system/all_LateLibraries.h"

#include <freexl.h>

namespace {

QString WithFile(const QString& AFileName, const QString& AText) {
  return QDir::toNativeSeparators(AFileName) + QStringLiteral(": ") + AText;
}

void XLSReaderSetError(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
}

QString XLSReaderSheetText(const QString& AName) {
  return QStringLiteral("sheet \"%1\"").arg(AName);
}

// Turns a freexl result code into a text for the user; codes with the same practical meaning share
// one text, and an unlisted code keeps its number in the message.
QString FreeXLErrorText(int ACode) {
  switch (ACode) {
  case FREEXL_FILE_NOT_FOUND:
    return QStringLiteral("file not found");
  case FREEXL_INSUFFICIENT_MEMORY:
    return QStringLiteral("not enough memory to read the file");
  case FREEXL_INVALID_CFBF_HEADER:
  case FREEXL_CFBF_INVALID_SIGNATURE:
  case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    return QStringLiteral("not an XLS file (invalid compound-file header)");
  case FREEXL_CFBF_READ_ERROR:
  case FREEXL_CFBF_SEEK_ERROR:
    return QStringLiteral("the file is truncated or damaged (read error)");
  case FREEXL_CFBF_EMPTY_FAT_CHAIN:
  case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
  case FREEXL_INVALID_MINI_STREAM:
  case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
    return QStringLiteral("the file's sector tables are damaged");
  case FREEXL_BIFF_INVALID_BOF:
    return QStringLiteral("the workbook stream has an invalid record");
  case FREEXL_BIFF_INVALID_SST:
  case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    return QStringLiteral("the workbook's string table is damaged");
  case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    return QStringLiteral("the file holds no workbook stream");
  case FREEXL_INVALID_CHARACTER:
  case FREEXL_UNSUPPORTED_CHARSET:
    return QStringLiteral("the file holds text in an unreadable character set");
  case FREEXL_ILLEGAL_RK_VALUE:
    return QStringLiteral("the file holds an unreadable number");
  case FREEXL_CRAFTED_FILE:
    return QStringLiteral("the file is severely damaged");
  default:
    return QStringLiteral("unreadable XLS file (error %1)").arg(ACode);
  }
}

// Reads at any alignment but does not test the range: the caller must know that AAt + 2 lies
// within the data, or AAt + 4 for U32.
quint16 U16(const QByteArray& AData, qsizetype AAt) {
  return qFromLittleEndian<quint16>(AData.constData() + AAt);
}
quint32 U32(const QByteArray& AData, qsizetype AAt) {
  return qFromLittleEndian<quint32>(AData.constData() + AAt);
}

// ---- the compound file ----

constexpr quint32 XLSReaderEndOfChain = 0xFFFFFFFE;
// Stands in a directory entry's link that leads to no other entry.
constexpr quint32 XLSReaderNoStream = 0xFFFFFFFF;

// Always answers false, so that a check can set the error and leave in one return statement.
bool Damaged(QString& AError, const QString& AWhat) {
  AError = QStringLiteral("the file is truncated or damaged (%1)").arg(AWhat);
  return false;
}

// Checks the compound file and hands out its workbook stream.
bool ReadCompoundFile(const QByteArray& AData, QByteArray& AStream, bool& ABiff5Name,
                      QString& AError) {
  // The 512 bytes cover every header field read below: the last of the 109 sector numbers starts
  // at 76 + 4 * 108 = 508.
  if (AData.size() < 512 || !AData.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    AError = QStringLiteral("not an XLS file (invalid compound-file header)");
    return false;
  }
  const quint16 major = U16(AData, 26);
  const quint16 shift = U16(AData, 30);
  // Version 3 goes with 512-byte sectors (shift 9) and version 4 with 4096 (shift 12). The mini
  // sector shift must be 6, since the code below counts mini sectors as 64 bytes.
  if (U16(AData, 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
      U16(AData, 32) != 6) {
    AError = QStringLiteral("not an XLS file (unknown compound-file version)");
    return false;
  }
  const qsizetype sectorSize = qsizetype(1) << shift;
  // In version 4 the header takes a whole 4096-byte sector, so the 512 bytes tested above are not
  // enough there.
  if (AData.size() < sectorSize) return Damaged(AError, QStringLiteral("header"));
  // Counts only whole sectors behind the header, so a number below sectorCount can be read to its
  // end. A file of 2000 bytes with 512-byte sectors has (2000 - 512) / 512 = 2 of them, and sector
  // 0 starts at byte 512.
  const quint32 sectorCount = quint32((AData.size() - sectorSize) / sectorSize);
  auto sectorAt = [&](quint32 ASector) { return sectorSize * (qsizetype(ASector) + 1); };
  const quint32 perSector = quint32(sectorSize / 4);

  // The sector table: 109 of its sectors named in the header, the rest in the DIFAT chain.
  const quint32 fatCount = U32(AData, 44);
  // The table cannot have more sectors than the file holds; this also keeps the reserve below in
  // proportion to the file's size.
  if (fatCount == 0 || fatCount > sectorCount)
    return Damaged(AError, QStringLiteral("sector table"));
  QList<quint32> fatSectors;
  for (quint32 i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
    fatSectors << U32(AData, 76 + 4 * i);
  quint32 difat = U32(AData, 68);
  for (quint32 n = 0; quint32(fatSectors.size()) < fatCount; ++n) {
    if (difat >= sectorCount || n > sectorCount)
      return Damaged(AError, QStringLiteral("sector table list"));
    // The last four bytes of a DIFAT sector name the next one, so a 512-byte sector gives at most
    // 127 table sectors, not 128.
    for (quint32 i = 0; i + 1 < perSector && quint32(fatSectors.size()) < fatCount; ++i)
      fatSectors << U32(AData, sectorAt(difat) + 4 * i);
    difat = U32(AData, sectorAt(difat) + sectorSize - 4);
  }
  // Indexed by sector number: the entry is the number of the sector that follows it in its chain,
  // or the end mark.
  std::vector<quint32> fat;
  fat.reserve(size_t(fatCount) * perSector);
  for (const quint32 sector : std::as_const(fatSectors)) {
    // The numbers gathered from the header and the DIFAT chain have not been compared with the
    // file's size until here.
    if (sector >= sectorCount) return Damaged(AError, QStringLiteral("sector table"));
    for (quint32 i = 0; i < perSector; ++i)
      fat.push_back(U32(AData, sectorAt(sector) + 4 * i));
  }
  // A chain: in range, without loops, properly ended.
  auto chain = [](quint32 AStart, const std::vector<quint32>& ATable, quint32 ALimit,
                  std::vector<quint32>& ASectors) {
    ASectors.clear();
    QSet<quint32> seen;
    for (quint32 sector = AStart; sector != XLSReaderEndOfChain; sector = ATable[sector]) {
      // Tested before the loop header looks up ATable[sector], which would otherwise read past the
      // table. With 5 leading to 9 and 9 to the end mark the result is 5, 9; if 9 led back to 5,
      // the second visit to 5 would fail. A start equal to the end mark gives an empty chain and
      // true, so callers compare the length with the size they need.
      if (sector >= ALimit || sector >= ATable.size() || seen.contains(sector)) return false;
      seen.insert(sector);
      ASectors.push_back(sector);
    }
    return true;
  };
  auto readChain = [&](const std::vector<quint32>& ASectors, quint64 ASize) {
    QByteArray data;
    data.reserve(qsizetype(std::min<quint64>(ASize, quint64(AData.size()))));
    for (const quint32 sector : ASectors)
      data += AData.mid(sectorAt(sector), sectorSize);
    // A stream rarely fills its last sector, and its chain may be longer than its size needs; the
    // surplus is cut off.
    data.truncate(qsizetype(ASize));
    return data;
  };

  std::vector<quint32> dirSectors;
  if (!chain(U32(AData, 48), fat, sectorCount, dirSectors))
    return Damaged(AError, QStringLiteral("directory"));
  std::vector<quint32> miniFat;
  std::vector<quint32> sectors;
  // A file without small streams has no mini sector table. miniFat then stays empty, and a small
  // stream that turns up all the same fails in chain.
  if (U32(AData, 60) != XLSReaderEndOfChain) {
    if (!chain(U32(AData, 60), fat, sectorCount, sectors))
      return Damaged(AError, QStringLiteral("mini sector table"));
    for (const quint32 sector : sectors)
      for (quint32 i = 0; i < perSector; ++i)
        miniFat.push_back(U32(AData, sectorAt(sector) + 4 * i));
  }
  // Streams below this size are kept in 64-byte pieces inside the root entry's stream instead of
  // in sectors of their own.
  const quint32 cutoff = U32(AData, 56);
  QByteArray miniStream;
  bool haveStream = false;
  const qsizetype entriesPerSector = sectorSize / 128;
  // The number of directory slots, used or not: 4 for each 512-byte sector, 32 for each 4096-byte
  // one. The links between entries must stay below it.
  const quint32 entryCount = quint32(dirSectors.size() * size_t(entriesPerSector));
  for (size_t d = 0; d < dirSectors.size(); ++d) {
    for (qsizetype e = 0; e < entriesPerSector; ++e) {
      const qsizetype at = sectorAt(dirSectors[d]) + 128 * e;
      const quint16 nameLength = U16(AData, at + 64);
      const auto type = uchar(AData[at + 66]);
      // The root is the very first entry. It is thus handled before the others, and miniStream is
      // filled by the time a small stream is cut out of it.
      const bool root = d == 0 && e == 0;
      // freexl converts every entry's name, the unused ones and the root included.
      if (nameLength > 64 || (root && type != 5))
        return Damaged(AError, QStringLiteral("directory entry"));
      if (type == 0) continue;
      // The name length counts bytes of UTF-16 and must be even. The types let through are 1 for a
      // storage, 2 for a stream and 5 for the root; the byte at 67 is the entry's colour, 0 or 1.
      if (nameLength % 2 != 0 || (type != 1 && type != 2 && type != 5) || uchar(AData[at + 67]) > 1)
        return Damaged(AError, QStringLiteral("directory entry"));
      // The left and right neighbours and the child of the entry.
      for (const qsizetype link : {at + 68, at + 72, at + 76})
        if (U32(AData, link) != XLSReaderNoStream && U32(AData, link) >= entryCount)
          return Damaged(AError, QStringLiteral("directory entry"));
      if (root != (type == 5)) return Damaged(AError, QStringLiteral("directory root"));
      if (type == 1) continue;
      // The upper half of the size counts in version 4 only; in version 3 it is ignored, whatever
      // it holds.
      const quint64 size =
          quint64(U32(AData, at + 120)) | (major == 4 ? quint64(U32(AData, at + 124)) << 32 : 0);
      // Besides refusing impossible sizes, this keeps the later casts to qsizetype in range.
      if (size > quint64(AData.size())) return Damaged(AError, QStringLiteral("stream size"));
      const quint32 start = U32(AData, at + 116);
      // The root's stream is the mini stream itself, so it is read through the normal sector table
      // however short it is.
      const bool mini = !root && size < cutoff;
      if (size == 0) {
        if (root) continue;
      } else if (mini) {
        // The chain must be well formed and also long enough. A stream of 150 bytes needs three
        // mini sectors, as 2 * 64 = 128 falls short.
        if (!chain(start, miniFat, quint32(miniStream.size() / 64), sectors) ||
            quint64(sectors.size()) * 64 < size)
          return Damaged(AError, QStringLiteral("stream chain"));
      } else if (!chain(start, fat, sectorCount, sectors) ||
                 quint64(sectors.size()) * quint64(sectorSize) < size) {
        return Damaged(AError, QStringLiteral("stream chain"));
      }
      if (root) {
        miniStream = readChain(sectors, size);
        continue;
      }
      QString name;
      // The length includes the closing zero character, which is left out: "Book" has length 10,
      // and i runs over 0, 2, 4 and 6.
      for (quint16 i = 0; i + 2 < nameLength; i += 2)
        name += QChar(U16(AData, at + i));
      const bool workbook = name == QLatin1String("Workbook");
      // Streams of other names have had their chains checked by now and are dropped here.
      // "Workbook" replaces a "Book" found earlier, and a "Book" found later does not replace it,
      // so the order in the directory does not matter between the two.
      if (type != 2 || (!workbook && name != QLatin1String("Book")) || (haveStream && !workbook))
        continue;
      if (size == 0) {
        AStream.clear();
      } else if (mini) {
        AStream.clear();
        // Mini sector numbers count 64-byte pieces of miniStream: number 3 starts at its byte 192.
        for (const quint32 sector : sectors)
          AStream += miniStream.mid(qsizetype(sector) * 64, 64);
        AStream.truncate(qsizetype(size));
      } else {
        AStream = readChain(sectors, size);
      }
      ABiff5Name = !workbook;
      haveStream = true;
    }
  }
  if (!haveStream) {
    AError = QStringLiteral("the file holds no workbook stream");
    return false;
  }
  return true;
}

// ---- the BIFF records ----

constexpr quint16 XLSReaderRecBOF = 0x0809;
constexpr quint16 XLSReaderRecEOF = 0x000A;
constexpr quint16 XLSReaderRecContinue = 0x003C;
constexpr quint16 XLSReaderRecFilePass = 0x002F;
constexpr quint16 XLSReaderRecCodepage = 0x0042;
constexpr quint16 XLSReaderRecDateMode = 0x0022;
constexpr quint16 XLSReaderRecBoundSheet = 0x0085;
constexpr quint16 XLSReaderRecSST = 0x00FC;
constexpr quint16 XLSReaderRecFormat = 0x041E;
constexpr quint16 XLSReaderRecFont = 0x0031;
constexpr quint16 XLSReaderRecXF = 0x00E0;
constexpr quint16 XLSReaderRecDimensions = 0x0200;
constexpr quint16 XLSReaderRecNumber = 0x0203;
constexpr quint16 XLSReaderRecRK = 0x027E;
constexpr quint16 XLSReaderRecLabel = 0x0204;
constexpr quint16 XLSReaderRecLabelSST = 0x00FD;
constexpr quint16 XLSReaderRecRString = 0x00D6;
constexpr quint16 XLSReaderRecBlank = 0x0201;
constexpr quint16 XLSReaderRecBoolErr = 0x0205;
constexpr quint16 XLSReaderRecFormula = 0x0006;
constexpr quint16 XLSReaderRecString = 0x0207;
constexpr quint16 XLSReaderRecMulRK = 0x00BD;
constexpr quint16 XLSReaderRecMulBlank = 0x00BE;
// The most data one BIFF8 record carries; anything longer runs on into CONTINUE records.
constexpr int XLSReaderMaxRecordData = 8224;
constexpr int MaxCellText = 32767;

// Pos is kept for error texts and for matching a sheet entry with the start record it points to.
struct TXLSReaderRecord {
  quint16 Type;
  qsizetype Pos; // of the record header
  QByteArray Data;
};

// Reads data that may run on into the CONTINUE records behind a record; a string's characters
// that run on start the next record with an option byte.
class TContinuedReader {
public:
  // Holds a reference to the records, so the vector must outlive the reader and must not grow
  // meanwhile. FEnd ends up one behind the last CONTINUE record that directly follows AFirst; the
  // reader does not go beyond it.
  TContinuedReader(const std::vector<TXLSReaderRecord>& ARecords, size_t AFirst)
      : FRecords(ARecords), FIndex(AFirst) {
    FEnd = AFirst + 1;
    while (FEnd < ARecords.size() && ARecords[FEnd].Type == XLSReaderRecContinue)
      ++FEnd;
  }
  qsizetype Left() const { return FRecords[FIndex].Data.size() - FOffset; }
  // Moves on to the next CONTINUE record when this one is used up.
  bool NextRecord() {
    if (FIndex + 1 >= FEnd) return false;
    ++FIndex;
    FOffset = 0;
    return true;
  }
  // Crosses record borders freely, with no regard to option bytes, so it suits counts and trailing
  // data but not characters. When the data runs out it answers false with the part before already
  // taken.
  bool Take(qsizetype ACount, QByteArray* AOut = nullptr) {
    while (ACount > 0) {
      if (Left() == 0 && !NextRecord()) return false;
      const qsizetype n = std::min(ACount, Left());
      if (AOut) *AOut += FRecords[FIndex].Data.mid(FOffset, n);
      FOffset += n;
      ACount -= n;
    }
    return true;
  }
  // For fields that must lie whole within one record. It moves on only when the current record is
  // used up; if no record follows, Left stays 0 and the next test fails, so the answer of
  // NextRecord is not needed.
  bool TakeHere(qsizetype ACount, QByteArray& AOut) {
    if (Left() == 0) NextRecord();
    if (Left() < ACount) return false;
    AOut = FRecords[FIndex].Data.mid(FOffset, ACount);
    FOffset += ACount;
    return true;
  }
  // A BIFF8 string with a 16-bit length: header, characters (re-flagged per record), runs,
  // extension.
  bool SkipString() {
    QByteArray head;
    if (!TakeHere(3, head)) return false;
    const quint16 length = U16(head, 0);
    const auto flags = uchar(head[2]);
    // The allowed option bits are 0x01 for 16-bit characters, 0x04 for an extension and 0x08 for
    // formatting runs.
    if (length > MaxCellText || (flags & 0xF2) != 0) return false;
    quint32 extra = 0;
    QByteArray counts;
    // The run count stands before the extension size, and the data of both comes behind the
    // characters. extra adds up that data: four bytes for each run plus the extension.
    if ((flags & 0x08) && !TakeHere(2, counts)) return false;
    if (flags & 0x08) extra += quint32(U16(counts, 0)) * 4;
    if ((flags & 0x04) && !TakeHere(4, counts)) return false;
    if (flags & 0x04) extra += U32(counts, 0);
    qsizetype chars = length;
    bool wide = flags & 0x01;
    while (chars > 0) {
      if (Left() == 0) {
        QByteArray option;
        // A continued string opens the new record with an option byte of its own, and the
        // character width may change there.
        if (!NextRecord() || !TakeHere(1, option) || (uchar(option[0]) & 0xFE) != 0) return false;
        wide = uchar(option[0]) & 0x01;
        continue;
      }
      // Takes the characters that fit into this record. With 10 wide characters to go and 12 bytes
      // left, 6 are taken here and 4 must come from the next record.
      const qsizetype fit = std::min<qsizetype>(chars, Left() / (wide ? 2 : 1));
      // A single byte left for a wide character: a character may not be split between two records.
      if (fit == 0) return false;
      FOffset += fit * (wide ? 2 : 1);
      chars -= fit;
    }
    // The size comes from the file, so it is first held against the most that the record and its
    // CONTINUE records could carry.
    return extra <= quint32(XLSReaderMaxRecordData) * quint32(FEnd - FIndex) &&
           Take(qsizetype(extra));
  }

private:
  const std::vector<TXLSReaderRecord>& FRecords;
  size_t FIndex;
  size_t FEnd;
  qsizetype FOffset{0};
};

// A string inside one record: ALengthBytes of length, then (BIFF8) an option byte and the
// characters, or (BIFF5) 8-bit characters. AAt moves behind it.
bool StringFits(const QByteArray& AData, qsizetype& AAt, int ALengthBytes, bool ABiff8,
                int AMaxLength) {
  if (AAt + ALengthBytes > AData.size()) return false;
  const int length = ALengthBytes == 1 ? int(uchar(AData[AAt])) : int(U16(AData, AAt));
  AAt += ALengthBytes;
  if (length > AMaxLength) return false;
  qsizetype bytes = length;
  if (ABiff8) {
    // An empty string at the very end of a record may come without its option byte.
    if (AAt + 1 > AData.size()) return length == 0;
    const auto flags = uchar(AData[AAt++]);
    if ((flags & 0xF2) != 0) return false;
    if (flags & 0x08) {
      if (AAt + 2 > AData.size()) return false;
      AAt += 2;
    }
    if (flags & 0x04) {
      if (AAt + 4 > AData.size()) return false;
      AAt += 4;
    }
    if (flags & 0x01) bytes *= 2;
  }
  // A wide string of 3 characters adds 6 bytes here. The data of runs and extension behind the
  // characters is neither counted nor skipped, so AAt stops behind the characters.
  AAt += bytes;
  return AAt <= AData.size();
}

// Works in two passes: the stream is cut into records first, then the records are checked in order
// against the state built up by earlier ones. Sheet starts must all be known before the sheet
// entries can be checked, as these come ahead of the sheets.
bool CheckBIFF(const QByteArray& AStream, QString& AError) {
  std::vector<TXLSReaderRecord> records;
  QSet<qsizetype> bofPositions;
  for (qsizetype pos = 0; pos < AStream.size();) {
    // Streams are padded with zeros behind the last record.
    if (AStream.size() - pos < 4 || (U16(AStream, pos) == 0 && U16(AStream, pos + 2) == 0)) {
      const QByteArray rest = AStream.mid(pos);
      // Four zero bytes end the walk only when nothing but zeros follows; otherwise they count as
      // an empty record of type 0 and the walk goes on.
      if (std::all_of(rest.cbegin(), rest.cend(), [](char C) { return C == 0; })) break;
      if (AStream.size() - pos < 4)
        return Damaged(AError, QStringLiteral("record cut off at offset %1").arg(pos));
    }
    const quint16 type = U16(AStream, pos);
    const quint16 length = U16(AStream, pos + 2);
    // Each record has a 4-byte header of type and length, and its data must end within the stream.
    if (length > XLSReaderMaxRecordData || pos + 4 + length > AStream.size())
      return Damaged(AError, QStringLiteral("record at offset %1").arg(pos));
    if (type == XLSReaderRecBOF) bofPositions.insert(pos);
    records.push_back({type, pos, AStream.mid(pos + 4, length)});
    pos += 4 + length;
  }
  if (records.empty() || records.front().Type != XLSReaderRecBOF || records.front().Data.size() < 8)
    return Damaged(AError, QStringLiteral("no workbook start record"));
  const quint16 version = U16(records.front().Data, 0);
  if (version != 0x0600 && version != 0x0500) {
    AError = QStringLiteral("only Excel 5 to 2003 workbooks can be read");
    return false;
  }
  const bool biff8 = version == 0x0600;

  quint32 stringCount = 0;
  // Substreams follow each other (globals, then the sheets); charts inside a sheet nest.
  int depth = 0;
  bool inSheet = false;
  bool haveDimensions = false;
  // The limits are one past the last row and column in use, taken from the sheet's dimensions
  // record.
  quint32 rowLimit = 0;
  quint32 colLimit = 0;
  auto bad = [&](const TXLSReaderRecord& ARecord, const QString& AWhat) {
    return Damaged(AError, QStringLiteral("%1 at offset %2").arg(AWhat).arg(ARecord.Pos));
  };
  // A cell must stand directly in a sheet, not in a nested chart, and behind the dimensions
  // record, since its position is held against those limits. With colLimit 3 the columns 0 to 2
  // pass. AMinLength must be at least 4, because row and column are read right after the length
  // test.
  auto cellInside = [&](const TXLSReaderRecord& ARecord, qsizetype AMinLength) {
    if (!inSheet || depth != 1 || !haveDimensions || ARecord.Data.size() < AMinLength) return false;
    return U16(ARecord.Data, 0) < rowLimit && U16(ARecord.Data, 2) < colLimit;
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const TXLSReaderRecord& record = records[i];
    const QByteArray& data = record.Data;
    switch (record.Type) {
    case XLSReaderRecBOF:
      if (data.size() < (biff8 ? 16 : 8)) return bad(record, QStringLiteral("start record"));
      ++depth;
      if (depth == 1) {
        // Type 5 is the workbook globals; a substream of another type counts as a sheet. The
        // dimensions are forgotten with each new one, so a sheet cannot pass its cells on the
        // limits of the sheet before.
        inSheet = U16(data, 2) != 0x0005;
        haveDimensions = false;
      }
      break;
    case XLSReaderRecEOF:
      if (depth == 1) inSheet = false;
      // A surplus end record leaves the depth at 0 instead of making it negative, which would
      // shift the nesting of what follows.
      depth = std::max(0, depth - 1);
      break;
    case XLSReaderRecFilePass:
      AError = QStringLiteral("the workbook is password-protected");
      return false;
    case XLSReaderRecCodepage:
    case XLSReaderRecDateMode:
      if (data.size() < 2) return bad(record, QStringLiteral("short record"));
      break;
    case XLSReaderRecBoundSheet: {
      // The name follows four bytes of stream position and two of options.
      qsizetype at = 6;
      if (data.size() < 7 || !StringFits(data, at, 1, biff8, 255))
        return bad(record, QStringLiteral("sheet entry"));
      // The entry must point at the header of a start record; ReadFormulaResults finds a sheet's
      // name by exactly this position.
      if (!bofPositions.contains(qsizetype(U32(data, 0))))
        return bad(record, QStringLiteral("sheet position"));
      break;
    }
    case XLSReaderRecSST: {
      if (!biff8 || data.size() < 8) return bad(record, QStringLiteral("string table"));
      // Later LABELSST cells must index below this count, so the table has to come before them;
      // without a table such cells are refused.
      stringCount = U32(data, 4);
      TContinuedReader reader(records, i);
      reader.Take(8);
      // A count larger than the table really holds ends at the first string that finds no data, as
      // each needs at least its 3-byte header.
      for (quint32 k = 0; k < stringCount; ++k)
        if (!reader.SkipString()) return bad(record, QStringLiteral("string table"));
      break;
    }
    case XLSReaderRecFormat: {
      qsizetype at = 2;
      if (!StringFits(data, at, biff8 ? 2 : 1, biff8, 255))
        return bad(record, QStringLiteral("number format"));
      break;
    }
    case XLSReaderRecFont: {
      // The font's fixed attributes take the first 14 bytes, its name follows.
      qsizetype at = 14;
      if (!StringFits(data, at, 1, biff8, 255)) return bad(record, QStringLiteral("font"));
      break;
    }
    case XLSReaderRecXF:
      if (data.size() < (biff8 ? 20 : 16)) return bad(record, QStringLiteral("cell format"));
      break;
    case XLSReaderRecDimensions: {
      if (!inSheet || depth != 1) break;
      if (data.size() < (biff8 ? 14 : 10)) return bad(record, QStringLiteral("sheet dimensions"));
      // BIFF8 stores rows in 32 bits and BIFF5 in 16, which also moves the column fields from byte
      // 4 to byte 8.
      const quint32 firstRow = biff8 ? U32(data, 0) : U16(data, 0);
      rowLimit = biff8 ? U32(data, 4) : U16(data, 2);
      const quint16 firstCol = U16(data, biff8 ? 8 : 4);
      colLimit = U16(data, biff8 ? 10 : 6);
      // Equal first and limit values are accepted, as an empty sheet has 0 for both.
      if (rowLimit > 65536 || colLimit > 256 || firstRow > rowLimit || firstCol > colLimit)
        return bad(record, QStringLiteral("sheet dimensions"));
      haveDimensions = true;
      break;
    }
    case XLSReaderRecNumber:
      // Cells begin with row, column and format, 6 bytes together. A double adds 8 to make 14; an
      // RK number in the next case adds 4 to make 10.
      if (!cellInside(record, 14)) return bad(record, QStringLiteral("cell"));
      break;
    case XLSReaderRecRK:
      if (!cellInside(record, 10)) return bad(record, QStringLiteral("cell"));
      break;
    case XLSReaderRecBlank:
      if (!cellInside(record, 6)) return bad(record, QStringLiteral("cell"));
      break;
    case XLSReaderRecBoolErr:
      if (!cellInside(record, 8)) return bad(record, QStringLiteral("cell"));
      break;
    case XLSReaderRecFormula:
      // Covers the 8-byte stored result at bytes 6 to 13, which ReadFormulaResults reads.
      if (!cellInside(record, 20)) return bad(record, QStringLiteral("cell"));
      break;
    case XLSReaderRecLabelSST:
      if (!cellInside(record, 10) || U32(data, 6) >= stringCount)
        return bad(record, QStringLiteral("cell"));
      break;
    case XLSReaderRecLabel:
    case XLSReaderRecRString: {
      qsizetype at = 6;
      if (!cellInside(record, 8) || !StringFits(data, at, 2, biff8, MaxCellText))
        return bad(record, QStringLiteral("cell"));
      break;
    }
    case XLSReaderRecString: {
      // In BIFF5 the text has to lie in this record; in BIFF8 it may run on into CONTINUE records
      // and goes through the reader.
      if (!biff8) {
        qsizetype at = 0;
        if (!StringFits(data, at, 2, false, MaxCellText))
          return bad(record, QStringLiteral("formula text"));
        break;
      }
      TContinuedReader reader(records, i);
      if (!reader.SkipString()) return bad(record, QStringLiteral("formula text"));
      break;
    }
    case XLSReaderRecMulRK:
    case XLSReaderRecMulBlank: {
      // A MULRK item is a format and a 4-byte number, a MULBLANK item a format alone. The other 6
      // bytes are row and first column in front and last column at the end. Three numbers in
      // columns 2 to 4 take 6 + 3 * 6 = 24 bytes: (24 - 6) / 6 = 3 items, which must equal 4 - 2 +
      // 1.
      const qsizetype item = record.Type == XLSReaderRecMulRK ? 6 : 2;
      if (!cellInside(record, 6) || (data.size() - 6) % item != 0)
        return bad(record, QStringLiteral("cells"));
      const qsizetype count = (data.size() - 6) / item;
      const quint16 firstCol = U16(data, 2);
      const quint16 lastCol = U16(data, data.size() - 2);
      if (count == 0 || lastCol < firstCol || qsizetype(lastCol - firstCol + 1) != count ||
          lastCol >= colLimit)
        return bad(record, QStringLiteral("cells"));
      break;
    }
    default:
      // Cell records of the BIFF2 to BIFF4 formats have no place in these files.
      if (inSheet && record.Type >= 0x0001 && record.Type <= 0x0005)
        return bad(record, QStringLiteral("old cell record"));
      if (inSheet && (record.Type == 0x0206 || record.Type == 0x0406 || record.Type == 0x007E))
        return bad(record, QStringLiteral("old cell record"));
      break;
    }
  }
  return true;
}

// ---- formula results ----

// A cell of a formula record, with the result the writing program stored.
struct TXLSReaderFormula {
  int Row;
  int Col;
  TWorkbookCell Cell;
};

QString XLSReaderErrorCode(quint8 ACode) {
  switch (ACode) {
  case 0x00:
    return QStringLiteral("#NULL!");
  case 0x07:
    return QStringLiteral("#DIV/0!");
  case 0x0F:
    return QStringLiteral("#VALUE!");
  case 0x17:
    return QStringLiteral("#REF!");
  case 0x1D:
    return QStringLiteral("#NAME?");
  case 0x24:
    return QStringLiteral("#NUM!");
  case 0x2A:
    return QStringLiteral("#N/A");
  default:
    // Also the text of a formula whose result could not be read: ReadFormulaResults passes 0xFF to
    // get here.
    return QStringLiteral("#ERROR!");
  }
}

// The text of a STRING or BOUNDSHEET string in one record: ALengthBytes of length, then (BIFF8)
// an option byte and Latin-1 or UTF-16 characters, or (BIFF5) 8-bit characters.
bool XLSReaderText(const QByteArray& AData, qsizetype AAt, int ALengthBytes, bool ABiff8,
                   QString& AText) {
  if (AAt + ALengthBytes > AData.size()) return false;
  const int length = ALengthBytes == 1 ? int(uchar(AData[AAt])) : int(U16(AData, AAt));
  AAt += ALengthBytes;
  bool wide = false;
  if (ABiff8 && length > 0) {
    if (AAt + 1 > AData.size()) return false;
    const auto flags = uchar(AData[AAt++]);
    wide = flags & 0x01;
    if (flags & 0x08) AAt += 2;
    if (flags & 0x04) AAt += 4;
  }
  // Tested after the optional fields are skipped, so it covers them as well. AText is not touched
  // before this point and keeps its old value when the answer is false.
  if (AAt + qsizetype(length) * (wide ? 2 : 1) > AData.size()) return false;
  AText.clear();
  for (int i = 0; i < length; ++i)
    AText += wide ? QChar(U16(AData, AAt + 2 * i)) : QChar(uchar(AData[AAt + i]));
  return true;
}

// freexl makes no cell of a formula record: the results stored in them, by sheet name.
QHash<QString, QList<TXLSReaderFormula>> ReadFormulaResults(const QByteArray& AFile) {
  QHash<QString, QList<TXLSReaderFormula>> results;
  QByteArray stream;
  bool biff5Name = false;
  QString error;
  // An unreadable file gives an empty result and no error; ReadXLSFile has already reported
  // structural damage through CheckXLSStructure.
  if (!ReadCompoundFile(AFile, stream, biff5Name, error)) return results;
  std::vector<TXLSReaderRecord> records;
  for (qsizetype pos = 0; pos + 4 <= stream.size();) {
    const quint16 length = U16(stream, pos + 2);
    // Stops at a record that overruns the stream and keeps those before it. Zero padding turns
    // into empty records of type 0, which the switch below ignores.
    if (pos + 4 + length > stream.size()) break;
    records.push_back({U16(stream, pos), pos, stream.mid(pos + 4, length)});
    pos += 4 + length;
  }
  if (records.empty() || records.front().Data.size() < 2) return results;
  const bool biff8 = U16(records.front().Data, 0) == 0x0600;
  // Sheet names by the stream position of the sheet's start record, filled from the sheet entries
  // in the globals.
  QHash<qsizetype, QString> sheetAt;
  QString sheet;
  int depth = 0;
  // A text result follows its formula in a STRING record: the index of that formula.
  qsizetype pendingText = -1;
  for (const TXLSReaderRecord& record : records) {
    const QByteArray& data = record.Data;
    switch (record.Type) {
    case XLSReaderRecBoundSheet: {
      QString name;
      if (data.size() >= 7 && XLSReaderText(data, 6, 1, biff8, name))
        sheetAt.insert(U32(data, 0), name);
      break;
    }
    case XLSReaderRecBOF:
      // Only an outermost start changes the sheet; a nested chart leaves the name as it is. The
      // globals have no entry of their own, so sheet is empty there and formulas are skipped.
      if (++depth == 1) sheet = sheetAt.value(record.Pos);
      pendingText = -1;
      break;
    case XLSReaderRecEOF:
      depth = std::max(0, depth - 1);
      pendingText = -1;
      break;
    case XLSReaderRecFormula: {
      if (depth != 1 || sheet.isEmpty() || data.size() < 20) break;
      TXLSReaderFormula formula{U16(data, 0), U16(data, 2), {}};
      formula.Cell.Formula = true;
      // The stored result takes bytes 6 to 13. When its last two bytes are 0xFFFF it is not a
      // number: byte 6 then tells the kind and byte 8 holds the boolean or the error code.
      if (U16(data, 12) != 0xFFFF) {
        formula.Cell.Kind = TWorkbookCellKind::Number;
        formula.Cell.Number = qFromLittleEndian<double>(data.constData() + 6);
      } else if (uchar(data[6]) == 1) {
        formula.Cell.Kind = TWorkbookCellKind::Boolean;
        formula.Cell.Number = uchar(data[8]) ? 1 : 0;
      } else if (uchar(data[6]) == 2) {
        formula.Cell.Kind = TWorkbookCellKind::Error;
        formula.Cell.Text = XLSReaderErrorCode(uchar(data[8]));
      } else if (uchar(data[6]) == 3) {
        // Kind 3 is an empty text, with no STRING record to follow.
        formula.Cell.Kind = TWorkbookCellKind::Text;
      } else {
        // Unreadable until the STRING record gives the text.
        formula.Cell.Kind = TWorkbookCellKind::Error;
        formula.Cell.Text = XLSReaderErrorCode(0xFF);
      }
      QList<TXLSReaderFormula>& cells = results[sheet];
      cells << formula;
      // Both tests are needed, since byte 6 is also zero in many plain numbers, 1.0 among them.
      // Other results set -1, so a stray STRING record cannot overwrite them.
      pendingText = uchar(data[6]) == 0 && U16(data, 12) == 0xFFFF ? cells.size() - 1 : -1;
      break;
    }
    case XLSReaderRecString:
      if (pendingText >= 0) {
        TWorkbookCell& cell = results[sheet][pendingText].Cell;
        // If the text cannot be read, the cell keeps the "#ERROR!" given to it above.
        if (XLSReaderText(data, 0, 2, biff8, cell.Text)) cell.Kind = TWorkbookCellKind::Text;
      }
      // One STRING record serves one formula. Records of other types in between leave the formula
      // waiting, except the start or end of a substream.
      pendingText = -1;
      break;
    default:
      break;
    }
  }
  return results;
}

} // namespace

// The records are examined only when the compound file gave up a workbook stream; AError comes
// from the step that failed.
bool CheckXLSStructure(const QByteArray& AFile, QString& AError) {
  QByteArray stream;
  bool biff5Name = false;
  return ReadCompoundFile(AFile, stream, biff5Name, AError) && CheckBIFF(stream, AError);
}

// Adds its sheets to AWorkbook as it goes, so after a failure some sheets may already be there;
// the caller should pass a fresh workbook and drop it when the answer is false.
bool ReadXLSFile(const QString& AFileName, TWorkbook& AWorkbook, QString* AError,
                 const TWorkbookProgress& AProgress) {
  QHash<QString, QList<TXLSReaderFormula>> formulas;
  {
    // The block closes the file and frees its bytes before freexl opens the same path; what lives
    // on is the list of formula results.
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
      XLSReaderSetError(AError, WithFile(AFileName, file.errorString()));
      return false;
    }
    const QByteArray bytes = file.readAll();
    QString structureError;
    if (!CheckXLSStructure(bytes, structureError)) {
      XLSReaderSetError(AError, WithFile(AFileName, structureError));
      return false;
    }
    formulas = ReadFormulaResults(bytes);
  }
  // Must come before the first freexl call below.
  if (QString libraryError; !XLSLibraryReady(&libraryError)) {
    XLSReaderSetError(AError, WithFile(AFileName, libraryError));
    return false;
  }
  const void* handle = nullptr;
  // freexl takes the path as a C string, so the name is encoded the way Qt encodes file names for
  // the system.
  const QByteArray path = QFile::encodeName(AFileName);
  const int rc = freexl_open(path.constData(), &handle);
  if (rc != FREEXL_OK || !handle) {
    // A failed open may still have given a handle, and the closer below does not exist yet.
    if (handle) freexl_close(handle);
    // freexl 1.0.6 answers "OK" without a handle for some files it cannot parse (a text
    // spanning more than two string-table records is one).
    XLSReaderSetError(
        AError,
        WithFile(AFileName, rc != FREEXL_OK
                                ? FreeXLErrorText(rc)
                                : QStringLiteral("the XLS reader cannot parse the workbook")));
    return false;
  }
  // Closes the handle on every return from here on, the early ones included.
  struct TCloser {
    const void* Handle;
    ~TCloser() { freexl_close(Handle); }
  } closer{handle};

  unsigned int info = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    XLSReaderSetError(AError,
                      WithFile(AFileName, QStringLiteral("the workbook is password-protected")));
    return false;
  }
  unsigned int sheetCount = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK) {
    XLSReaderSetError(
        AError, WithFile(AFileName, QStringLiteral("the workbook's sheet list is unreadable")));
    return false;
  }
  // freexl numbers sheets with an unsigned short, so the loop ends at 0xFFFF even if the count is
  // higher.
  for (unsigned int s = 0; s < sheetCount && s <= 0xFFFF; ++s) {
    const char* rawName = nullptr;
    int err = freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &rawName);
    if (err != FREEXL_OK) {
      XLSReaderSetError(
          AError,
          WithFile(AFileName, QStringLiteral("sheet %1: %2").arg(s + 1).arg(FreeXLErrorText(err))));
      return false;
    }
    TWorksheet* sheet = AWorkbook.AddSheet(rawName ? QString::fromUtf8(rawName) : QString());
    // The dimensions and cell values read below are those of the sheet selected here, so this must
    // come first for each sheet.
    err = freexl_select_active_worksheet(handle, static_cast<unsigned short>(s));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (err == FREEXL_OK) err = freexl_worksheet_dimensions(handle, &rows, &cols);
    if (err != FREEXL_OK) {
      XLSReaderSetError(AError,
                        WithFile(AFileName, XLSReaderSheetText(sheet->Name()) +
                                                QStringLiteral(": ") + FreeXLErrorText(err)));
      return false;
    }
    rows = std::min<unsigned int>(rows, WorkbookMaxRows);
    for (unsigned int r = 0; r < rows; ++r) {
      // Asked before each row; position and maximum refer to the current sheet and start again
      // with the next one.
      if (AProgress && AProgress(int(r), int(rows))) {
        XLSReaderSetError(AError, QStringLiteral("Break by user"));
        return false;
      }
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue value;
        err = freexl_get_cell_value(handle, r, c, &value);
        if (err != FREEXL_OK) {
          XLSReaderSetError(
              AError, WithFile(AFileName, XLSReaderSheetText(sheet->Name()) +
                                              QStringLiteral(", cell ") + CellReference(c, int(r)) +
                                              QStringLiteral(": ") + FreeXLErrorText(err)));
          return false;
        }
        TWorkbookCell cell;
        switch (value.type) {
        case FREEXL_CELL_INT:
          cell.Kind = TWorkbookCellKind::Number;
          cell.Number = value.value.int_value;
          break;
        case FREEXL_CELL_DOUBLE:
          cell.Kind = TWorkbookCellKind::Number;
          cell.Number = value.value.double_value;
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        // freexl hands out dates and times as formatted text, so they become text cells and not
        // numbers.
        case FREEXL_CELL_TIME:
          cell.Kind = TWorkbookCellKind::Text;
          cell.Text =
              value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
          break;
        default:
          // Goes on to the next column: an empty cell is not stored at all, so the sheet answers
          // nil for it.
          continue;
        }
        sheet->LoadCell(c, int(r), cell);
      }
    }
    // Done after the grid, so that a formula's stored result replaces whatever was loaded at its
    // place. The results are found by sheet name, which therefore has to read the same from freexl
    // as from the sheet entry; a sheet without formulas gets an empty list.
    for (const TXLSReaderFormula& formula : formulas.value(sheet->Name()))
      if (formula.Row < int(rows)) sheet->LoadCell(formula.Col, formula.Row, formula.Cell);
  }
  return true;
}
