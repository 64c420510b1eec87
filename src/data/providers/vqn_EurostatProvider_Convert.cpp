// The bulk table's lines as resource lines: read and written in buffers, so memory follows the
// buffer and the longest line, not the file.
#include "data/providers/vqn_EurostatProvider.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include "core/files/vqn_CSV.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "data/providers/FileTools.h"

namespace {

constexpr qint64 ReadBufferSize = 1 << 20;
constexpr qint64 WriteBackSize = qint64(8) << 20;
// A line longer than this is taken for a damaged file.
constexpr qint64 MaxLineLength = qint64(256) << 20;
const char NA[] = "NA";

char ByteOf(QChar AChar) {
  const QByteArray bytes = EncodeWindows1252(QString(AChar));
  return bytes.isEmpty() ? ',' : bytes.front();
}

bool IsDigitByte(char AByte) {
  return AByte >= '0' && AByte <= '9';
}

// The end of the line that starts at ABegin: the first CR or LF; nil when the data end first.
const char* LineEnd(const char* ABegin, const char* AEnd) {
  const auto* lf = static_cast<const char*>(std::memchr(ABegin, '\n', size_t(AEnd - ABegin)));
  const char* stop = lf ? lf : AEnd;
  if (const auto* cr = static_cast<const char*>(std::memchr(ABegin, '\r', size_t(stop - ABegin))))
    return cr;
  return lf;
}

} // namespace

// ---- TEurostatLineConverter ----

TEurostatLineConverter::TEurostatLineConverter(const TEurostatConversion& AConversion)
    : FDecimalSeparator(ByteOf(AConversion.DecimalSeparator)), FMerge(AConversion.MergeMetadata),
      FReplace(AConversion.ReplaceMergedFields) {}

int TEurostatLineConverter::HeaderMetaCount(const char* ABegin, const char* AEnd) {
  const auto* tab = static_cast<const char*>(std::memchr(ABegin, '\t', size_t(AEnd - ABegin)));
  const char* cellEnd = tab ? tab : AEnd;
  if (cellEnd == ABegin) return 0;
  return int(std::count(ABegin, cellEnd, ',')) + 1;
}

int TEurostatLineConverter::OutputMetaCount() const {
  if (!FMerge || FMetaCount <= 1) return FMetaCount;
  return FReplace ? 1 : FMetaCount + 1;
}

void TEurostatLineConverter::Convert(const char* ABegin, const char* AEnd) {
  FFields.clear();
  FEntries.clear();
  const qsizetype length = AEnd - ABegin;
  // Converted entries never outgrow the line (a missing value is the literal "NA"), so pointers
  // into the scratch stay valid for the line.
  FScratch.resize(size_t(2 * length + 16));
  char* scratch = FScratch.data();

  // Fields: the first cell split at commas, every further cell at tabs; a closing tab adds none.
  const char* p = ABegin;
  const auto* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(length)));
  const char* cellEnd = tab ? tab : AEnd;
  if (cellEnd > p || tab) {
    while (true) {
      const auto* comma = static_cast<const char*>(std::memchr(p, ',', size_t(cellEnd - p)));
      const char* end = comma ? comma : cellEnd;
      FFields.push_back({p, end - p});
      if (!comma) break;
      p = comma + 1;
    }
  }
  p = cellEnd;
  while (p < AEnd) {
    ++p; // the tab
    if (p == AEnd) break;
    // Cells hold a few bytes each: a plain scan beats a library call per cell.
    const char* end = p;
    while (end < AEnd && *end != '\t')
      ++end;
    FFields.push_back({p, end - p});
    p = end;
  }

  const qsizetype fieldCount = qsizetype(FFields.size());
  const qsizetype meta = std::min<qsizetype>(FMetaCount, fieldCount);
  // Metadata, joined into one entry when asked and the line has all of them.
  if (FMerge && FMetaCount > 1 && fieldCount >= FMetaCount) {
    char* merged = scratch;
    for (qsizetype i = 0; i < FMetaCount; ++i) {
      std::memcpy(scratch, FFields[size_t(i)].Data, size_t(FFields[size_t(i)].Size));
      scratch += FFields[size_t(i)].Size;
    }
    FEntries.push_back({merged, scratch - merged});
    if (!FReplace) FEntries.insert(FEntries.end(), FFields.begin(), FFields.begin() + FMetaCount);
  } else {
    FEntries.insert(FEntries.end(), FFields.begin(), FFields.begin() + meta);
  }
  // Values, newest last: status flags and blanks behind a value go, an empty value is "NA", the
  // decimal point becomes the output's separator and blanks inside go.
  for (qsizetype i = fieldCount - 1; i >= meta; --i) {
    const TEntry& field = FFields[size_t(i)];
    qsizetype size = field.Size;
    while (size > 0 && !IsDigitByte(field.Data[size - 1]))
      --size;
    if (size == 0) {
      FEntries.push_back({NA, 2});
      continue;
    }
    // The first decimal point and any blank, in one pass.
    const char* dot = nullptr;
    bool blank = false;
    for (qsizetype k = 0; k < size; ++k) {
      const char c = field.Data[k];
      if (c == ' ')
        blank = true;
      else if (c == '.' && !dot)
        dot = field.Data + k;
    }
    if (!blank && (!dot || FDecimalSeparator == '.')) {
      FEntries.push_back({field.Data, size});
      continue;
    }
    char* value = scratch;
    for (qsizetype k = 0; k < size; ++k) {
      const char c = field.Data[k];
      if (c == ' ') continue;
      *scratch++ = field.Data + k == dot ? FDecimalSeparator : c;
    }
    FEntries.push_back({value, scratch - value});
  }
}

// ---- files ----

namespace {

// The unpacked file.
class TBulkFileInput : public TBulkInput {
public:
  explicit TBulkFileInput(const QString& AFileName) : FFile(AFileName) {}
  bool Open(QString& AError) {
    if (FFile.open(QIODevice::ReadOnly)) return true;
    AError = FFile.fileName() + QStringLiteral(": ") + FFile.errorString();
    return false;
  }
  QString Name() const override { return FFile.fileName(); }
  qint64 Read(char* AData, qint64 AMax, QString& AError) override {
    const qint64 read = FFile.read(AData, AMax);
    if (read < 0) AError = FFile.fileName() + QStringLiteral(": ") + FFile.errorString();
    return read;
  }
  int Percent() const override {
    return int(100 * FFile.pos() / std::max<qint64>(FFile.size(), 1));
  }

private:
  QFile FFile;
};

// Reads a bulk table line by line in buffers; the first line sets the metadata count.
class TBulkReader {
public:
  explicit TBulkReader(TBulkInput& AInput) : FInput(AInput) {
    FBuffer.resize(size_t(ReadBufferSize));
  }
  // The bytes read so far.
  qint64 Position() const { return FRead; }

  // The next line; false at the end of the file or on an error (AError set).
  bool NextLine(const char*& ABegin, const char*& AEnd, QString& AError) {
    while (true) {
      const char* begin = FBuffer.data() + FStart;
      const char* dataEnd = FBuffer.data() + FFill;
      if (const char* end = LineEnd(begin, dataEnd)) {
        ABegin = begin;
        AEnd = end;
        FStart = end - FBuffer.data() + 1;
        // CR LF is one line end, also when the buffer ends between the two.
        if (*end == '\r') {
          if (FStart < FFill)
            FStart += FBuffer[size_t(FStart)] == '\n' ? 1 : 0;
          else
            FPendingCR = true;
        }
        return true;
      }
      if (FEof) {
        if (begin == dataEnd) return false;
        ABegin = begin;
        AEnd = dataEnd;
        FStart = FFill;
        return true;
      }
      if (!Refill(AError)) return false;
    }
  }

private:
  bool Refill(QString& AError) {
    // The unfinished line moves to the front; a line longer than the buffer makes it grow.
    const qint64 rest = FFill - FStart;
    if (FStart > 0) std::memmove(FBuffer.data(), FBuffer.data() + FStart, size_t(rest));
    FFill = rest;
    FStart = 0;
    if (FFill == qint64(FBuffer.size())) {
      if (FBuffer.size() >= size_t(MaxLineLength)) {
        AError =
            FInput.Name() + QStringLiteral(": a line is longer than %1 bytes").arg(MaxLineLength);
        return false;
      }
      FBuffer.resize(FBuffer.size() * 2);
    }
    const qint64 read = FInput.Read(FBuffer.data() + FFill, qint64(FBuffer.size()) - FFill, AError);
    if (read < 0) return false;
    if (read == 0) FEof = true;
    FRead += read;
    FFill += read;
    if (FFirstRead) {
      FFirstRead = false;
      // A UTF-8 byte-order mark is no part of the first entry.
      if (FFill >= 3 && std::memcmp(FBuffer.data(), "\xEF\xBB\xBF", 3) == 0) FStart = 3;
    }
    if (FPendingCR && FStart < FFill) {
      if (FBuffer[size_t(FStart)] == '\n') ++FStart;
      FPendingCR = false;
    }
    return true;
  }

private:
  TBulkInput& FInput;
  std::vector<char> FBuffer;
  qint64 FRead{0};
  qint64 FStart{0};
  qint64 FFill{0};
  bool FEof{false};
  bool FFirstRead{true};
  bool FPendingCR{false};
};

// Runs AEachLine over the converted lines of the file; false with the reason.
template <class TEachLine>
bool ConvertLines(TBulkInput& AInput, const TEurostatConversion& AConversion,
                  const QString& AProgressText, QString& AError, int& AMetaCount,
                  TEachLine&& AEachLine) {
  AError.clear();
  TBulkReader reader(AInput);
  TEurostatLineConverter converter(AConversion);
  const bool withProgress = !AProgressText.isEmpty();
  if (withProgress) Progress().Init(100, AProgressText);
  qint64 nextCheck = 0;
  bool first = true;
  bool ok = true;
  const char* begin = nullptr;
  const char* end = nullptr;
  while (true) {
    if (!reader.NextLine(begin, end, AError)) {
      ok = AError.isEmpty();
      break;
    }
    if (first) {
      first = false;
      converter.SetMetaCount(TEurostatLineConverter::HeaderMetaCount(begin, end));
      AMetaCount = converter.OutputMetaCount();
    }
    converter.Convert(begin, end);
    if (!AEachLine(converter.Entries())) {
      ok = false;
      break;
    }
    if (withProgress && reader.Position() >= nextCheck) {
      nextCheck = reader.Position() + ReadBufferSize;
      Progress().Update(AInput.Percent());
      if (Progress().CheckBreakByUser()) {
        AError = QStringLiteral("Break by user");
        ok = false;
        break;
      }
    }
  }
  if (withProgress) Progress().Stop();
  if (ok && first) {
    AError = AInput.Name() + QStringLiteral(": the file holds no lines");
    ok = false;
  }
  return ok;
}

} // namespace

bool ConvertEurostatFile(const QString& ASource, const QString& ADest,
                         const TEurostatConversion& AConversion, const QString& AProgressText,
                         QString& AError) {
  TBulkFileInput input(ASource);
  if (!input.Open(AError)) return false;
  return ConvertEurostatFile(input, ADest, AConversion, AProgressText, AError);
}

bool ConvertEurostatFile(TBulkInput& AInput, const QString& ADest,
                         const TEurostatConversion& AConversion, const QString& AProgressText,
                         QString& AError) {
  TAtomicFile output(ADest);
  if (!output.Open()) {
    AError = ADest + QStringLiteral(": ") + output.ErrorString();
    return false;
  }
  const char delimiter = ByteOf(AConversion.Delimiter);
  const char quote = ByteOf(AConversion.QuoteChar);
  std::vector<char> buffer(size_t(ReadBufferSize + 4096));
  qint64 fill = 0;
  bool writeFailed = false;
  qint64 sinceWriteBack = 0;
  const auto flush = [&] {
    if (fill > 0 && output.Write(buffer.data(), fill) != fill) writeFailed = true;
    sinceWriteBack += fill;
    fill = 0;
    // The disk works while the lines are converted, and the last flush waits for less.
    if (sinceWriteBack >= WriteBackSize) {
      output.StartWriteBack();
      sinceWriteBack = 0;
    }
  };
  int metaCount = 0;
  const bool ok = ConvertLines(AInput, AConversion, AProgressText, AError, metaCount,
                               [&](const std::vector<TEurostatLineConverter::TEntry>& AEntries) {
                                 // Room for every entry quoted, its delimiter and the line end.
                                 qint64 need = 2;
                                 for (const auto& entry : AEntries)
                                   need += entry.Size + 3;
                                 if (fill + need > qint64(buffer.size())) {
                                   flush();
                                   if (need > qint64(buffer.size())) buffer.resize(size_t(need));
                                 }
                                 char* out = buffer.data() + fill;
                                 // As the text table writes a line: every entry followed by the
                                 // delimiter, an entry holding a blank or the delimiter between
                                 // quote characters.
                                 for (const auto& entry : AEntries) {
                                   // Entries are short: copied byte by byte while looking for
                                   // what needs quotes, and moved behind one when it is found.
                                   char* start = out;
                                   bool quoted = false;
                                   for (qsizetype k = 0; k < entry.Size; ++k) {
                                     const char c = entry.Data[k];
                                     quoted = quoted || c == ' ' || c == delimiter;
                                     *out++ = c;
                                   }
                                   if (quoted) {
                                     std::memmove(start + 1, start, size_t(entry.Size));
                                     *start = quote;
                                     ++out;
                                     *out++ = quote;
                                   }
                                   *out++ = delimiter;
                                 }
                                 *out++ = '\r';
                                 *out++ = '\n';
                                 fill = out - buffer.data();
                                 if (fill >= ReadBufferSize) flush();
                                 return !writeFailed;
                               });
  if (ok) flush();
  if (!ok || writeFailed) {
    if (AError.isEmpty()) AError = ADest + QStringLiteral(": ") + output.ErrorString();
    output.Cancel();
    return false;
  }
  QString error;
  if (!output.Commit(&error)) {
    AError = ADest + QStringLiteral(": ") + error;
    return false;
  }
  return true;
}

bool LoadEurostatTable(const QString& ASource, const TEurostatConversion& AConversion,
                       TCSVFile& ATable, const QString& AProgressText, QString& AError) {
  ATable.Clear();
  TBulkFileInput input(ASource);
  if (!input.Open(AError)) return false;
  int metaCount = 0;
  const bool ok = ConvertLines(
      input, AConversion, AProgressText, AError, metaCount,
      [&](const std::vector<TEurostatLineConverter::TEntry>& AEntries) {
        TCSVLine* line = ATable.CreateLine();
        ATable.AddObject(line);
        for (const auto& entry : AEntries)
          line->Add(DecodeUtf8OrWindows1252(QByteArray::fromRawData(entry.Data, entry.Size)));
        return true;
      });
  ATable.SetMetaEntryCount(metaCount);
  if (!ok) ATable.Clear();
  return ok;
}

namespace {

// The bytes of an unpacking thread as it writes them.
class TUnpackingInput : public TBulkInput {
public:
  TUnpackingInput(TGUnZipThread& AThread, TUnpackedStream& AStream, qint64 APackedSize,
                  const std::function<void(TGUnZipThread&)>& AWhileWorking)
      : FThread(AThread), FStream(AStream), FPackedSize(std::max<qint64>(APackedSize, 1)),
        FWhileWorking(AWhileWorking) {}
  QString Name() const override { return FThread.SourceName(); }
  qint64 Read(char* AData, qint64 AMax, QString& AError) override {
    while (true) {
      TUnpackedStream::TState state = TUnpackedStream::TState::Waiting;
      const qint64 read = FStream.Read(AData, AMax, 40, state);
      if (FWhileWorking) FWhileWorking(FThread);
      switch (state) {
      case TUnpackedStream::TState::Data:
        return read;
      case TUnpackedStream::TState::End:
        return 0;
      case TUnpackedStream::TState::Broken:
        FThread.wait();
        AError = FThread.SourceName() + QStringLiteral(": ") + GzipResultText(FThread.ErrorCode());
        return -1;
      case TUnpackedStream::TState::Waiting:
        break;
      }
    }
  }
  int Percent() const override {
    return int(100 * std::min(FThread.CTotal(), FPackedSize) / FPackedSize);
  }

private:
  TGUnZipThread& FThread;
  TUnpackedStream& FStream;
  qint64 FPackedSize;
  const std::function<void(TGUnZipThread&)>& FWhileWorking;
};

} // namespace

bool UnpackAndConvertEurostatFile(const QString& AGzipFile, const QString& AFolder,
                                  const QString& ADest, const TEurostatConversion& AConversion,
                                  const std::function<void(TGUnZipThread&)>& AWhileWorking,
                                  int& AUnzipCode, QString& AUnpacked, QString& AError) {
  TUnpackedStream stream;
  TGUnZipThread thread(AGzipFile, AFolder, true, TEurostatProvider::UnzipBufferSize,
                       QThread::NormalPriority);
  thread.SetStream(&stream);
  thread.Start();
  TUnpackingInput input(thread, stream, QFileInfo(AGzipFile).size(), AWhileWorking);
  bool ok = ConvertEurostatFile(input, ADest, AConversion, QString(), AError);
  // A conversion that failed early leaves the thread to unpack the rest on its own.
  stream.StopReading();
  thread.wait();
  AUnzipCode = thread.ErrorCode();
  AUnpacked = thread.OutputName();
  if (AUnzipCode != 0) {
    AError = GzipResultText(AUnzipCode);
    ok = false;
  }
  return ok;
}
