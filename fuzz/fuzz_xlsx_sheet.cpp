// Arbitrary bytes as the sheet part of a valid XLSX package: the sheet reader and the patcher get
// past the zip check that mutated packages mostly fail.
#include "FuzzXLSXRoundTrip.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <utility>

#include <zip.h>

namespace {

// The part names and the relationship targets below have to agree with the names Package() gives
// the parts; the sheet made from the fuzz input goes in as xl/worksheets/sheet1.xml.
const char* const ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/"
    ">"
    "</Types>";
const char* const RootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
const char* const Workbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Fuzz\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// rId1 is the id that the sheet element of Workbook refers to, so the two change together. Targets
// are relative to xl/, the folder of the workbook part.
const char* const WorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
// Three entries, so shared string indexes 0 to 2 resolve: two plain texts and one rich text run.
// An index of 3 or more in the fuzzed sheet points past the table.
const char* const SharedStrings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" "
    "uniqueCount=\"3\"><si><t>Label</t></si><si><t>Old text</t></si>"
    "<si><r><rPr><b/></rPr><t>Rich</t></r></si></sst>";

// The package around ASheet, its parts stored; empty when libzip fails.
QByteArray Package(const QByteArray& ASheet) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty buffer in memory that libzip grows as it writes, so no temporary file is needed.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!buffer) return {};
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  if (!zip) {
    // A failed open leaves the source with the caller, which has to free it.
    zip_source_free(buffer);
    return {};
  }
  // Closing or discarding the archive drops its reference to the buffer. This extra one keeps the
  // buffer readable afterwards, until the zip_source_free() at the end.
  zip_source_keep(buffer);
  // libzip does not copy these bytes and reads them only in zip_close(), so the array has to live
  // until then.
  const std::pair<const char*, QByteArray> parts[] = {
      {"[Content_Types].xml", ContentTypes},   {"_rels/.rels", RootRels},
      {"xl/workbook.xml", Workbook},           {"xl/_rels/workbook.xml.rels", WorkbookRels},
      {"xl/sharedStrings.xml", SharedStrings}, {"xl/worksheets/sheet1.xml", ASheet}};
  bool ok = true;
  for (const auto& [name, data] : parts) {
    zip_source_t* part = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t index = part ? zip_file_add(zip, name, part, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add() takes over the part only when it succeeds; after a failure it still belongs
      // to this function.
      if (part) zip_source_free(part);
      ok = false;
      break;
    }
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  QByteArray result;
  // A failed zip_close() leaves the archive open, so it is discarded just as after a failed part.
  // After a successful close the handle is gone and must not be touched.
  if (!ok || zip_close(zip) < 0) {
    zip_discard(zip);
  } else {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
      result.resize(qsizetype(stat.size));
      // A short read or an error (-1) gives an empty result rather than a cut package.
      if (zip_source_read(buffer, result.data(), stat.size) != zip_int64_t(stat.size))
        result.clear();
      zip_source_close(buffer);
    }
  }
  zip_source_free(buffer);
  return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray bytes =
      Package(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)));
  // Empty input still makes a package, with an empty sheet part, so only a libzip failure ends
  // here.
  if (bytes.isEmpty()) return 0;
  FuzzXLSXRoundTrip(bytes);
  return 0;
}
