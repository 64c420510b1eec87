// Arbitrary bytes as a text file for the text-table readers: CSV both ways, TSV and TSD.
#include "core/files/vqn_CSV.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  QStringList lines;
  QString error;
  if (!DecodeTextFile(bytes, lines, error)) return 0;
  TCSVFile file;
  // The first byte picks the settings, so the corpus reaches the other delimiters too.
  const uint8_t selector = ASize > 0 ? AData[0] : 0;
  file.SetDelimiter((selector & 1) ? QLatin1Char(';') : QLatin1Char(','));
  file.SetQuoteChar((selector & 2) ? QLatin1Char('\'') : QLatin1Char('"'));
  file.SetDecimalSeparator((selector & 4) ? QLatin1Char(',') : QLatin1Char('.'));
  file.LoadFromText(lines, true, true);
  for (qsizetype i = 0; i < file.Count(); ++i) {
    TCSVLine* line = file.Lines(i);
    const QString text = line->TextLine();
    line->CountValidNumericValues();
    line->SetTextLine(text);
  }
  file.LoadFromText(lines, false, true);
  file.LoadFromTSVLines(lines, true);
  file.LoadFromTSDLines(lines, true, 2000, (selector & 8) ? 12 : 1);
  return 0;
}
