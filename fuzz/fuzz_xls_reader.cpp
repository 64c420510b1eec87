// Arbitrary bytes as an XLS file for the freexl-based reader (freexl reads only from a path).
#include "core/files/vqn_XLSReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const QString fileName =
      QDir::tempPath() + QStringLiteral("/pemla-fuzz-xls-%1.xls").arg(qint64(getpid()));
  {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(reinterpret_cast<const char*>(AData), qint64(ASize));
  }
  TWorkbook workbook;
  workbook.ClearSheets();
  QString error;
  ReadXLSFile(fileName, workbook, &error);
  return 0;
}
