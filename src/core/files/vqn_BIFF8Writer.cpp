/*
 * Builds an Excel 97 (BIFF8) workbook in memory and wraps it in a compound file.
 * WriteBIFF8Workbook goes over the cells twice: the first pass gathers the distinct texts and fill
 * colours, from which the string table, the palette and the cell formats are numbered; the second
 * writes the cells, which refer to those numbers. TStreamWriter collects the records in one
 * stream, and BuildCompoundFile lays that stream out in sectors. The order of records matters,
 * since formats and strings are known by their position and a sheet's offset is filled in when its
 * turn comes.
 */
#include "core/files/vqn_BIFF8Writer.h"

#include <QHash>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "core/system/all_Text.h"

namespace {

constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
// Has the value of FreeSect but is used for links between directory entries, not for sectors.
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int MiniStreamCutoff = 4096;

// BIFF8 records hold at most this many data bytes; longer data goes on in CONTINUE records.
constexpr int MaxRecordData = 8224;

constexpr quint16 RecBOF = 0x0809;
constexpr quint16 RecEOF = 0x000A;
constexpr quint16 RecCodepage = 0x0042;
constexpr quint16 RecWindow1 = 0x003D;
constexpr quint16 RecDateMode = 0x0022;
constexpr quint16 RecFont = 0x0031;
constexpr quint16 RecXF = 0x00E0;
constexpr quint16 RecStyle = 0x0293;
constexpr quint16 RecPalette = 0x0092;
constexpr quint16 RecBoundSheet = 0x0085;
constexpr quint16 RecSST = 0x00FC;
constexpr quint16 RecContinue = 0x003C;
constexpr quint16 RecExtSST = 0x00FF;
constexpr quint16 RecDimensions = 0x0200;
constexpr quint16 RecWindow2 = 0x023E;
constexpr quint16 RecLabelSST = 0x00FD;
constexpr quint16 RecNumber = 0x0203;
constexpr quint16 RecBlank = 0x0201;
constexpr quint16 RecBoolErr = 0x0205;

// The cell format of plain cells: the first cell format after the 15 style formats.
constexpr quint16 DefaultXF = 15;

// Excel 97's standard colours for palette indexes 8 to 63, as 0xRRGGBB.
constexpr quint32 StandardPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

class TBytes {
public:
  void U8(quint8 AValue) { FData.append(char(AValue)); }
  void U16(quint16 AValue) {
    char b[2];
    qToLittleEndian(AValue, b);
    FData.append(b, 2);
  }
  void U32(quint32 AValue) {
    char b[4];
    qToLittleEndian(AValue, b);
    FData.append(b, 4);
  }
  void F64(double AValue) {
    quint64 bits;
    std::memcpy(&bits, &AValue, 8);
    char b[8];
    qToLittleEndian(bits, b);
    FData.append(b, 8);
  }
  void Bytes(const QByteArray& AData) { FData.append(AData); }
  void Zeros(qsizetype ACount) { FData.append(ACount, '\0'); }
  qsizetype Size() const { return FData.size(); }
  QByteArray& Data() { return FData; }

private:
  QByteArray FData;
};

bool IsCompressible(const QString& AText) {
  for (QChar c : AText)
    if (c.unicode() > 0xFF) return false;
  return true;
}

// Characters of a string: one byte each when all fit, else UTF-16LE.
QByteArray StringChars(const QString& AText, bool ACompressed) {
  // With ACompressed the upper byte of a character is dropped, so callers pass the result of
  // IsCompressible() for the same text.
  QByteArray bytes;
  bytes.reserve(AText.size() * (ACompressed ? 1 : 2));
  for (QChar c : AText) {
    if (ACompressed) {
      bytes.append(char(c.unicode()));
    } else {
      bytes.append(char(c.unicode() & 0xFF));
      bytes.append(char(c.unicode() >> 8));
    }
  }
  return bytes;
}

class TStreamWriter {
public:
  // Writes the 4-byte head, type and length, and then the data. Nothing is split here: the caller
  // keeps AData within MaxRecordData.
  void Record(quint16 AType, const QByteArray& AData) {
    FStream.U16(AType);
    FStream.U16(quint16(AData.size()));
    FStream.Bytes(AData);
  }
  qsizetype Position() const { return FStream.Size(); }
  QByteArray& Data() { return FStream.Data(); }

private:
  TBytes FStream;
};

QByteArray Payload(const std::function<void(TBytes&)>& AFill) {
  TBytes bytes;
  AFill(bytes);
  return bytes.Data();
}

// A short string (8-bit length) as sheet and font names use it.
void ShortString(TBytes& AOut, const QString& AText) {
  // Cut to 255 because the length is written in one byte.
  const QString text = AText.left(255);
  const bool compressed = IsCompressible(text);
  AOut.U8(quint8(text.size()));
  AOut.U8(compressed ? 0 : 1);
  AOut.Bytes(StringChars(text, compressed));
}

void WriteBOF(TStreamWriter& AWriter, quint16 AKind) {
  AWriter.Record(RecBOF, Payload([&](TBytes& b) {
                   b.U16(0x0600);
                   b.U16(AKind);
                   b.U16(0x0DBB);
                   b.U16(0x07CC);
                   b.U32(0);
                   b.U32(0x00000006);
                 }));
}

QByteArray XFRecord(quint16 AFont, quint16 ATypeProt, quint8 AUsed, quint32 AFillPattern,
                    quint16 AFillColors) {
  // The fields come to 20 bytes, the fixed size of a BIFF8 XF record. A cell refers to the record
  // by its position among the XF records.
  return Payload([&](TBytes& b) {
    b.U16(AFont);
    b.U16(0); // format "General"
    b.U16(ATypeProt);
    b.U8(0x20); // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(AUsed);
    b.U32(0); // no borders
    b.U32(AFillPattern);
    b.U16(AFillColors);
  });
}

// The shared string table, split into CONTINUE records where it exceeds a record; a long
// string's characters run on into the next record, which then starts with its own option byte.
void WriteSST(TStreamWriter& AWriter, const QStringList& AStrings, quint32 ATotal) {
  // Where a bucket of strings begins: counted from the start of the stream, and from the start of
  // its record, head included.
  struct TBucket {
    quint32 StreamPos;
    quint16 RecordOffset;
  };
  std::vector<TBucket> buckets;
  // Keeps the number of buckets at 128 or less, so that their index fits one record: 1,000 strings
  // give 7 + 1 = 8 per bucket, 5,000 give 39 + 1 = 40, and both make 125 buckets.
  const int perBucket = std::max(8, int(AStrings.size() / 128) + 1);

  QByteArray record;
  quint16 recordType = RecSST;
  qsizetype recordStart = AWriter.Position();
  // Writes what is gathered and starts a CONTINUE record. recordStart moves along, as the bucket
  // positions below are counted from it.
  auto flush = [&]() {
    AWriter.Record(recordType, record);
    record.clear();
    recordType = RecContinue;
    recordStart = AWriter.Position();
  };
  record += Payload([&](TBytes& b) {
    b.U32(ATotal);
    b.U32(quint32(AStrings.size()));
  });
  for (qsizetype i = 0; i < AStrings.size(); ++i) {
    const QString& text = AStrings.at(i);
    const bool compressed = IsCompressible(text);
    // Three bytes of head and the characters are weighed against the limit: with 8,000 bytes
    // gathered, 300 one-byte characters need 303, and 8,303 is over 8,224, so a new record starts.
    // An SST record holding just its 8 bytes of counts is not flushed, as that would gain almost
    // no room.
    const int charSize = compressed ? 1 : 2;
    // A string that does not fit into what is left starts a record of its own, so that it
    // spans as few records as it can (freexl reads no string spread over more than two).
    if (record.size() + 3 + text.size() * charSize > MaxRecordData && record.size() > 0 &&
        !(recordType == RecSST && record.size() == 8))
      flush();
    // Taken after a possible flush, which changes both values; the 4 covers the record's head. The
    // first string lies 12 bytes into the SST record.
    if (i % perBucket == 0)
      buckets.push_back({quint32(recordStart + 4 + record.size()), quint16(4 + record.size())});
    record += Payload([&](TBytes& b) {
      b.U16(quint16(text.size()));
      b.U8(compressed ? 0 : 1);
    });
    QByteArray chars = StringChars(text, compressed);
    // Runs a long string on over records. With 20,000 one-byte characters in a fresh record, 8,221
    // follow the 3 bytes of head, 8,223 follow the option byte of the next record and 3,556 that
    // of the third.
    while (!chars.isEmpty()) {
      qsizetype room = MaxRecordData - record.size();
      // Keeps both bytes of a wide character in one record: 7 bytes of room count as 6.
      room -= room % charSize;
      if (room <= 0) {
        flush();
        record += char(compressed ? 0 : 1);
        continue;
      }
      record += chars.left(room);
      chars.remove(0, room);
    }
  }
  flush();
  AWriter.Record(RecExtSST, Payload([&](TBytes& b) {
                   b.U16(quint16(perBucket));
                   for (const TBucket& bucket : buckets) {
                     b.U32(bucket.StreamPos);
                     b.U16(bucket.RecordOffset);
                     b.U16(0);
                   }
                 }));
}

struct TPaletteChoice {
  std::map<quint32, quint16> IndexOfColor; // 0xRRGGBB -> palette index
  quint32 Palette[56];
  bool Changed{false};
};

quint32 ToRGB(TWorkbookColor AColor) {
  // Swaps the outer bytes, as a TWorkbookColor keeps red in the lowest one: 0x0000FF becomes
  // 0xFF0000.
  return ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

int ColorDistance(quint32 A, quint32 B) {
  const int dr = int((A >> 16) & 0xFF) - int((B >> 16) & 0xFF);
  const int dg = int((A >> 8) & 0xFF) - int((B >> 8) & 0xFF);
  const int db = int(A & 0xFF) - int(B & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// Standard colours keep their index; other colours take slots from the end of the palette;
// beyond its 56 slots a colour takes the nearest one.
TPaletteChoice ChoosePalette(const std::vector<quint32>& AColors) {
  // AColors should hold no colour twice, or a non-standard one would take two slots. Standard
  // colours are settled for the whole list first, so that a custom colour cannot replace one in
  // use.
  TPaletteChoice choice;
  std::copy(std::begin(StandardPalette), std::end(StandardPalette), choice.Palette);
  std::vector<bool> used(56, false);
  std::vector<quint32> custom;
  for (const quint32 color : AColors) {
    bool standard = false;
    // The first match counts, as some colours stand in the table twice: 0x0000FF is in slots 4 and
    // 31 and gets index 12.
    for (int i = 0; i < 56 && !standard; ++i)
      if (StandardPalette[i] == color) {
        choice.IndexOfColor[color] = quint16(8 + i);
        used[size_t(i)] = true;
        standard = true;
      }
    if (!standard) custom.push_back(color);
  }
  int slot = 55;
  for (const quint32 color : custom) {
    while (slot >= 0 && used[size_t(slot)])
      --slot;
    if (slot >= 0) {
      choice.Palette[slot] = color;
      choice.IndexOfColor[color] = quint16(8 + slot);
      used[size_t(slot)] = true;
      choice.Changed = true;
      --slot;
      continue;
    }
    // The search covers replaced slots too, and of equally near ones the lowest wins.
    int best = 0;
    for (int i = 1; i < 56; ++i)
      if (ColorDistance(choice.Palette[i], color) < ColorDistance(choice.Palette[best], color))
        best = i;
    choice.IndexOfColor[color] = quint16(8 + best);
  }
  return choice;
}

} // namespace

QByteArray BuildCompoundFile(const QString& AStreamName, const QByteArray& AStream) {
  QByteArray stream = AStream;
  // Padded so that the stream may live in ordinary sectors and no mini FAT is needed.
  if (stream.size() < MiniStreamCutoff) stream.append(MiniStreamCutoff - stream.size(), '\0');
  const quint32 streamSectors = quint32((stream.size() + SectorSize - 1) / SectorSize);
  stream.append(qsizetype(streamSectors) * SectorSize - stream.size(), '\0');

  // Sectors: the stream, one directory sector, the FAT, then DIFAT sectors when the FAT
  // needs more than the header's 109 entries.
  quint32 fatSectors = 1;
  quint32 difatSectors = 0;
  // The FAT has to describe its own sectors too, so the counts are raised until they agree. A
  // stream of 127 sectors gives 127 + 1 + 1 = 129 entries, which need 2 FAT sectors; the 130
  // entries of the next round still fit 2 and the loop ends.
  for (;;) {
    const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
    const quint32 needFat = (total + 127) / 128;
    // 127 and not 128, because the last entry of a DIFAT sector links to the next: 110 FAT sectors
    // need 1, 237 need 2.
    const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  // Sector numbers start after the header, so the stream begins at sector 0 and the directory
  // follows it.
  const quint32 dirSector = streamSectors;
  const quint32 firstFat = dirSector + 1;
  const quint32 firstDifat = firstFat + fatSectors;

  TBytes out;
  // Header.
  out.Bytes(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  out.Zeros(16);
  out.U16(0x003E);
  out.U16(0x0003);
  out.U16(0xFFFE);
  // Sector size as a power of two: 2^9 = 512, to be kept in step with SectorSize.
  out.U16(0x0009);
  out.U16(0x0006);
  out.Zeros(6);
  out.U32(0); // directory sectors (version 3)
  out.U32(fatSectors);
  out.U32(dirSector);
  out.U32(0);
  out.U32(MiniStreamCutoff);
  out.U32(EndOfChain); // no mini FAT
  out.U32(0);
  out.U32(difatSectors ? firstDifat : EndOfChain);
  out.U32(difatSectors);
  // The fields above take 76 bytes and these 109 entries 436, which makes the header exactly 512.
  for (quint32 i = 0; i < 109; ++i)
    out.U32(i < fatSectors ? firstFat + i : FreeSect);

  out.Bytes(stream);

  // Directory: the root, the stream, two unused entries.
  auto entry = [&](const QString& AName, quint8 AType, quint32 AChild, quint32 AStart,
                   quint32 ASize) {
    // 31 characters and a closing zero fill the 64-byte name field.
    const QString name = AName.left(31);
    for (QChar c : name)
      out.U16(c.unicode());
    out.Zeros(64 - name.size() * 2);
    // The length counts the closing zero: "Workbook" gives 18 bytes. An entry is 128 bytes in all,
    // so four fill the directory sector.
    out.U16(AName.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    out.U8(AType);
    out.U8(AName.isEmpty() ? 0 : 1); // black
    out.U32(NoStream);
    out.U32(NoStream);
    out.U32(AChild);
    out.Zeros(16 + 4 + 8 + 8);
    out.U32(AStart);
    out.U32(ASize);
    out.U32(0);
  };
  // Type 5 is the root, and its child is entry 1, the stream, which has type 2 and starts at
  // sector 0.
  entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
  // The size leaves out the fill of the last sector but not the padding to 4,096: a smaller size
  // would send readers to the mini stream.
  entry(AStreamName, 2, NoStream, 0,
        quint32(std::max<qsizetype>(AStream.size(), MiniStreamCutoff)));
  entry(QString(), 0, NoStream, 0, 0);
  entry(QString(), 0, NoStream, 0, 0);

  // FAT.
  std::vector<quint32> fat(size_t(fatSectors) * 128, FreeSect);
  for (quint32 i = 0; i < streamSectors; ++i)
    fat[i] = i + 1 < streamSectors ? i + 1 : EndOfChain;
  fat[dirSector] = EndOfChain;
  for (quint32 i = 0; i < fatSectors; ++i)
    fat[firstFat + i] = FatSect;
  for (quint32 i = 0; i < difatSectors; ++i)
    fat[firstDifat + i] = DifSect;
  for (const quint32 value : fat)
    out.U32(value);

  // DIFAT sectors: 127 FAT locations and the next DIFAT sector each.
  for (quint32 d = 0; d < difatSectors; ++d) {
    for (quint32 k = 0; k < 127; ++k) {
      // The first 109 FAT locations are in the header, so the first DIFAT sector starts with
      // number 109.
      const quint32 fatIndex = 109 + d * 127 + k;
      out.U32(fatIndex < fatSectors ? firstFat + fatIndex : FreeSect);
    }
    out.U32(d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
  }
  return out.Data();
}

bool WriteBIFF8Workbook(const TWorkbook& AWorkbook, QByteArray& AData, QString* AError,
                        const TWorkbookProgress& AProgress) {
  // Strings and fill colours of all sheets.
  QStringList strings;
  QHash<QString, quint32> stringIndex;
  quint32 totalStrings = 0;
  std::vector<quint32> colors;
  std::map<quint32, bool> seenColors;
  qsizetype totalCells = 0;
  // Decides for both passes which cells are written as strings; if the passes differed, the second
  // would look up a text that has no index.
  auto textOf = [](const TWorkbookCell& ACell) -> std::optional<QString> {
    // An empty text is written as no string: Excel writes none, and the XLS reader refuses them.
    if (ACell.Kind == TWorkbookCellKind::Text && ACell.Text.isEmpty()) return std::nullopt;
    if (ACell.Kind == TWorkbookCellKind::Text || ACell.Kind == TWorkbookCellKind::Error)
      return ACell.Text;
    if (ACell.Kind == TWorkbookCellKind::Number && !std::isfinite(ACell.Number))
      return FormatFloatGeneral(ACell.Number, 15, 0, QLatin1Char('.'));
    return std::nullopt;
  };
  for (int s = 0; s < AWorkbook.SheetCount(); ++s) {
    AWorkbook.Sheet(s)->ForEachCell([&](int, int, const TWorkbookCell& ACell) {
      ++totalCells;
      if (const auto text = textOf(ACell)) {
        // Counts uses, not texts: cells "a", "a" and "b" give 3 uses of 2 strings.
        ++totalStrings;
        if (!stringIndex.contains(*text)) {
          stringIndex.insert(*text, quint32(strings.size()));
          strings << *text;
        }
      }
      // Passes a colour on once, as ChoosePalette() expects, in the order of first use.
      if (ACell.HasFill && seenColors.try_emplace(ToRGB(ACell.FillColor), true).second)
        colors.push_back(ToRGB(ACell.FillColor));
    });
  }
  const TPaletteChoice palette = ChoosePalette(colors);
  // One fill format per palette index, numbered in index order as they are written.
  std::map<quint16, quint16> xfOfPaletteIndex;
  // Beyond 56 colours some share an index, and with it one format.
  for (const auto& [color, index] : palette.IndexOfColor)
    xfOfPaletteIndex.try_emplace(index, 0);
  // Must follow the order in which the XF records are written below: indexes 10 and 63 get formats
  // 16 and 17.
  quint16 nextXF = DefaultXF + 1;
  for (auto& [index, xf] : xfOfPaletteIndex)
    xf = nextXF++;

  TStreamWriter w;
  WriteBOF(w, 0x0005);
  w.Record(RecCodepage, Payload([](TBytes& b) { b.U16(0x04B0); }));
  w.Record(RecWindow1, Payload([](TBytes& b) {
             b.U16(0);
             b.U16(0);
             b.U16(0x3A5C);
             b.U16(0x23BE);
             b.U16(0x0038);
             b.U16(0);
             b.U16(0);
             b.U16(1);
             b.U16(0x0258);
           }));
  w.Record(RecDateMode, Payload([](TBytes& b) { b.U16(0); }));
  const QByteArray font = Payload([](TBytes& b) {
    b.U16(200); // 10 points
    b.U16(0);
    b.U16(0x7FFF);
    b.U16(400);
    b.U16(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    ShortString(b, QStringLiteral("Arial"));
  });
  // Font index 4 does not exist in BIFF; four fonts cover 0 to 3.
  for (int i = 0; i < 4; ++i)
    w.Record(RecFont, font);
  // Formats 0 to 14 are the style formats, the next record is DefaultXF, and the fills follow from
  // 16 on. An extra XF record among them would shift the numbers the cells use.
  for (int i = 0; i < 15; ++i)
    w.Record(RecXF, XFRecord(0, 0xFFF5, i == 0 ? 0x00 : 0xF4, 0, 0x20C0));
  w.Record(RecXF, XFRecord(0, 0x0001, 0x00, 0, 0x20C0));
  // The palette index takes the low 7 bits, a second colour index the bits above: index 10 gives
  // 0x2080 | 0x0A = 0x208A.
  for (const auto& [paletteIndex, xf] : xfOfPaletteIndex)
    w.Record(RecXF, XFRecord(0, 0x0001, 0x40, 0x04000000, quint16(paletteIndex | (0x41 << 7))));
  w.Record(RecStyle, Payload([](TBytes& b) {
             b.U16(0x8000);
             b.U8(0);
             b.U8(0xFF);
           }));
  if (palette.Changed)
    w.Record(RecPalette, Payload([&](TBytes& b) {
               b.U16(56);
               for (const quint32 color : palette.Palette) {
                 b.U8(quint8(color >> 16));
                 b.U8(quint8(color >> 8));
                 b.U8(quint8(color));
                 b.U8(0);
               }
             }));
  std::vector<qsizetype> boundSheetPos;
  for (int s = 0; s < AWorkbook.SheetCount(); ++s) {
    // Steps over the record's 4-byte head to the offset field that is filled in later. A position
    // is kept and not a pointer, as the buffer can move when it grows.
    boundSheetPos.push_back(w.Position() + 4);
    w.Record(RecBoundSheet, Payload([&](TBytes& b) {
               b.U32(0); // the sheet's stream position, set below
               b.U8(0);
               b.U8(0);
               ShortString(b, AWorkbook.Sheet(s)->Name());
             }));
  }
  WriteSST(w, strings, totalStrings);
  w.Record(RecEOF, {});

  qsizetype done = 0;
  const int maxPos = int(std::min<qsizetype>(totalCells, INT_MAX));
  for (int s = 0; s < AWorkbook.SheetCount(); ++s) {
    const TWorksheet* sheet = AWorkbook.Sheet(s);
    // Must come before the sheet's BOF record is written, as the offset is that of this record.
    qToLittleEndian(quint32(w.Position()), w.Data().data() + boundSheetPos[size_t(s)]);
    WriteBOF(w, 0x0010);
    const int lastRow = sheet->LastRow();
    const int lastCol = sheet->LastCol();
    // A negative last row means no cells; the first row and column are then written as 0.
    int firstRow = 0, firstCol = 0;
    if (lastRow >= 0) {
      firstRow = INT_MAX;
      firstCol = INT_MAX;
      sheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell&) {
        firstRow = std::min(firstRow, ARow);
        firstCol = std::min(firstCol, ACol);
      });
    }
    w.Record(RecDimensions, Payload([&](TBytes& b) {
               b.U32(lastRow >= 0 ? quint32(firstRow) : 0);
               b.U32(quint32(lastRow + 1));
               b.U16(lastRow >= 0 ? quint16(firstCol) : 0);
               b.U16(quint16(lastCol + 1));
               b.U16(0);
             }));
    w.Record(RecWindow2, Payload([&](TBytes& b) {
               b.U16(s == 0 ? 0x06B6 : 0x00B6);
               b.U16(0);
               b.U16(0);
               b.U16(0x0040);
               b.U16(0);
               b.U16(0);
               b.U16(0);
               b.U32(0);
             }));
    bool canceled = false;
    sheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
      if (canceled) return;
      // Asked at the first cell and then once per 1,024 cells over all sheets; a true answer
      // cancels. With done at 0 the test passes and the increment makes the reported position 1,
      // the next 1,025.
      if (AProgress && (done++ % 1024) == 0 &&
          AProgress(int(std::min<qsizetype>(done, INT_MAX)), maxPos)) {
        canceled = true;
        return;
      }
      // at() finds an entry for any fill, as the first pass put the fill colours through the same
      // ToRGB().
      const quint16 xf = ACell.HasFill
                             ? xfOfPaletteIndex.at(palette.IndexOfColor.at(ToRGB(ACell.FillColor)))
                             : DefaultXF;
      auto head = [&](TBytes& b) {
        b.U16(quint16(ARow));
        b.U16(quint16(ACol));
        b.U16(xf);
      };
      // Tested before the kind, so that a non-finite number goes out as a string and not as a
      // NUMBER record.
      if (const auto text = textOf(ACell)) {
        w.Record(RecLabelSST, Payload([&](TBytes& b) {
                   head(b);
                   b.U32(stringIndex.value(*text));
                 }));
      } else if (ACell.Kind == TWorkbookCellKind::Number) {
        w.Record(RecNumber, Payload([&](TBytes& b) {
                   head(b);
                   b.F64(ACell.Number);
                 }));
      } else if (ACell.Kind == TWorkbookCellKind::Boolean) {
        w.Record(RecBoolErr, Payload([&](TBytes& b) {
                   head(b);
                   b.U8(ACell.Number != 0 ? 1 : 0);
                   b.U8(0);
                 }));
      } else if (ACell.HasFill) {
        // Reached by filled cells without a value or with an empty text; without a fill such cells
        // write nothing.
        w.Record(RecBlank, Payload(head));
      }
    });
    if (canceled) {
      if (AError) *AError = QStringLiteral("Break by user");
      return false;
    }
    w.Record(RecEOF, {});
  }
  // AData is set here for the first time, so a canceled run leaves it as it was.
  AData = BuildCompoundFile(QStringLiteral("Workbook"), w.Data());
  return true;
}
