// Arbitrary bytes as an XLSX package: the reader, then the patcher on what was read.
#include "FuzzXLSXRoundTrip.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  FuzzXLSXRoundTrip(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
  return 0;
}
