// Arbitrary bytes as a local table file: whatever reads is written and reads back the same.
#include "core/records/vqn_MemoryDataSet.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  TMemoryDataSet table;
  if (!table.LoadFromXML(bytes)) return 0;
  const QByteArray written = table.SaveToXML();
  // A table the reader took may still hold what the writer refuses (a value XML cannot carry).
  if (written.isEmpty()) return 0;
  TMemoryDataSet again;
  if (!again.LoadFromXML(written) || again.SaveToXML() != written) std::abort();
  return 0;
}
