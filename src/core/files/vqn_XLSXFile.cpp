/*
 * Loads the cells of an XLSX package into a workbook, and writes changes back by editing only the
 * affected bytes of its parts. Both ways open the zip, follow relationships from the package root
 * to the workbook part, and from there to sheets, shared strings, styles and calculation chain.
 * Reading streams each worksheet through an XML reader. Patching first checks a part as
 * well-formed, scans it for tag offsets, collects edits against the original bytes and applies
 * them in one pass. Sheets come before styles, because they hand out the format numbers that the
 * extended style part must then supply.
 */
#include "core/files/vqn_XLSXFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <list>
#include <optional>
#include <set>

#include <zip.h>

#include "core/system/all_Text.h"
#include "core/system/all_ZipLibraries.h"

namespace {

// A part larger than this is taken for a damaged or hostile package.
constexpr qint64 MaxPartSize = qint64(512) * 1024 * 1024;
// All parts together, unpacked: beyond this a small file would take gigabytes of memory.
constexpr qint64 MaxPackageSize = qint64(1024) * 1024 * 1024;

// Used for the errors of ReadXLSX alone; PatchXLSX gets no file name and reports its errors
// without one.
QString XLSXFileWithFile(const QString& AFileName, const QString& AText) {
  return QDir::toNativeSeparators(AFileName) + QStringLiteral(": ") + AText;
}

// The caller may pass no error string. The inner functions therefore fill a local string through a
// reference, and the public functions copy it out here.
void SetError(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
}

QString SheetText(const QString& AName) {
  return QStringLiteral("sheet \"%1\"").arg(AName);
}

// Relationship types are compared by their last segment, because transitional and strict files use
// different address prefixes for the same type. The suffixes passed in start with a slash, so
// "/styles" does not match a type ending in "/tableStyles".
bool EndsWithType(const QString& AType, QLatin1String ASuffix) {
  return AType.endsWith(ASuffix);
}

// ---- the zip package ----

class TPackage {
public:
  TPackage() = default;
  ~TPackage() { Discard(); }
  // Both handles are released in the destructor, so a copy would release them twice.
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  // The bytes must outlive the package.
  bool Open(const QByteArray& AData, bool AWritable, QString& AError) {
    if (!ZipLibraryReady(&AError)) return false;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: the bytes stay with the caller and are not
    // copied.
    FSource = zip_source_buffer_create(AData.constData(), zip_uint64_t(AData.size()), 0, &error);
    if (!FSource) {
      AError = QString::fromUtf8(zip_error_strerror(&error));
      zip_error_fini(&error);
      return false;
    }
    // Reading asks libzip for its extra consistency checks of the zip directory; a package opened
    // for writing goes without them.
    FZip = zip_open_from_source(FSource, AWritable ? 0 : (ZIP_RDONLY | ZIP_CHECKCONS), &error);
    if (!FZip) {
      AError = QStringLiteral("not a valid zip package (%1)")
                   .arg(QString::fromUtf8(zip_error_strerror(&error)));
      zip_error_fini(&error);
      // The archive takes over the source only when the open succeeds, so after a failure it has
      // to be freed here. Clearing the pointer keeps Discard from freeing it again.
      zip_source_free(FSource);
      FSource = nullptr;
      return false;
    }
    zip_error_fini(&error);
    // The archive owns its source; a writable one keeps a reference to read the result.
    if (AWritable)
      zip_source_keep(FSource);
    else
      FSource = nullptr;
    // When the size check fails, the archive is still open; the destructor discards it.
    return CheckDeclaredSizes(AError);
  }

  // The sizes the entries declare, before a byte is inflated: a package that would unpack to more
  // than a workbook takes is refused at once. Reading then holds each part to its declared size.
  bool CheckDeclaredSizes(QString& AError) const {
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_init(&stat);
      // An entry that declares no size is passed over here. Read then holds it to MaxPartSize
      // instead of a declared size.
      if (zip_stat_index(FZip, zip_uint64_t(i), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
        continue;
      // Compared as unsigned before the cast below, so a huge declared size cannot turn negative.
      // With each part held to 512 MB and the sum checked after every addition, the total cannot
      // overflow either.
      if (stat.size > zip_uint64_t(MaxPartSize)) {
        AError = QStringLiteral("%1: the part is too large")
                     .arg(stat.valid & ZIP_STAT_NAME ? QString::fromUtf8(stat.name)
                                                     : QString::number(i));
        return false;
      }
      total += qint64(stat.size);
      if (total > MaxPackageSize) {
        // The shift by 20 turns bytes into megabytes: 1024 * 1024 * 1024 >> 20 gives 1024.
        AError = QStringLiteral("the package unpacks to more than %1 MB").arg(MaxPackageSize >> 20);
        return false;
      }
    }
    return true;
  }

  // A package in a file, changed in place by Close. Changes go through a file: libzip's memory
  // source frees memory it does not own when it keeps the unchanged start of a package.
  bool OpenFile(const QString& AFileName, QString& AError) {
    if (!ZipLibraryReady(&AError)) return false;
    // This open call reports a plain code and not an error object; it is turned into one below so
    // that both ways of opening give the same kind of message.
    int code = 0;
    FZip = zip_open(QFile::encodeName(AFileName).constData(), 0, &code);
    if (!FZip) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      AError = QStringLiteral("not a valid zip package (%1)")
                   .arg(QString::fromUtf8(zip_error_strerror(&error)));
      zip_error_fini(&error);
      return false;
    }
    // A non-empty file name is what makes Close read the result from the file and not from a
    // memory source.
    FFileName = AFileName;
    return true;
  }

  // Lends the handle for the replace, add and delete calls of PatchXLSX. The package keeps
  // ownership, and after a successful Close the handle is null.
  zip_t* Zip() const { return FZip; }

  // Part names of a package ignore letter case.
  qint64 IndexOf(const QString& APart) const {
    // The result is the index that the other libzip calls take, or -1 when the package has no such
    // part.
    const QByteArray name = APart.toUtf8();
    return zip_name_locate(FZip, name.constData(), ZIP_FL_NOCASE);
  }
  bool Has(const QString& APart) const { return IndexOf(APart) >= 0; }

  // Unpacks a whole part into AData. The declared size becomes the limit, so the sum checked by
  // CheckDeclaredSizes also holds for what is really unpacked. On failure AData may hold the
  // part's beginning and must not be used.
  bool Read(const QString& APart, QByteArray& AData, QString& AError) const {
    const qint64 index = IndexOf(APart);
    if (index < 0) {
      AError = QStringLiteral("%1: the part is missing").arg(APart);
      return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Stays at the general maximum when the entry declares no size; otherwise the smaller of the
    // two counts.
    qint64 limit = MaxPartSize;
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
      limit = std::min(limit, qint64(stat.size));
    zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(index), 0);
    if (!file) {
      AError = QStringLiteral("%1: %2").arg(APart, QString::fromUtf8(zip_strerror(FZip)));
      return false;
    }
    AData.clear();
    char buffer[65536];
    for (;;) {
      // A negative count is an error, zero is the end of the part.
      const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
      if (n < 0) {
        AError = QStringLiteral("%1: the part is damaged (%2)")
                     .arg(APart, QString::fromUtf8(zip_file_strerror(file)));
        zip_fclose(file);
        return false;
      }
      if (n == 0) break;
      // Checked before the chunk is appended, so AData never grows past the limit. A part that
      // declares 100 bytes but yields a first chunk of 65536 is refused at once. A limit below the
      // maximum can only come from the declared size, which decides between the two messages.
      if (AData.size() + n > limit) {
        AError =
            limit < MaxPartSize
                ? QStringLiteral("%1: the part is damaged (it unpacks to more than it declares)")
                      .arg(APart)
                : QStringLiteral("%1: the part is too large").arg(APart);
        zip_fclose(file);
        return false;
      }
      AData.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    return true;
  }

  // Writes the changed package; the result holds the new archive.
  bool Close(QByteArray& AResult, QString& AError) {
    // A failed close leaves the archive open, so FZip is kept and the destructor discards it.
    if (zip_close(FZip) < 0) {
      AError = QString::fromUtf8(zip_strerror(FZip));
      return false;
    }
    // The successful close has freed the handle. It must be null from here on, or Discard would
    // use it again.
    FZip = nullptr;
    AResult.clear();
    // In file mode libzip has written the new archive over the file, so the result is read back
    // from there.
    if (!FFileName.isEmpty()) {
      QFile file(FFileName);
      if (!file.open(QIODevice::ReadOnly)) {
        AError = file.errorString();
        return false;
      }
      AResult = file.readAll();
      return true;
    }
    // libzip deletes an archive that ends up without entries. The result then stays empty, which
    // counts as success.
    if (zip_source_is_deleted(FSource)) return true;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(FSource, &stat) < 0 || zip_source_open(FSource) < 0) {
      AError = QString::fromUtf8(zip_error_strerror(zip_source_error(FSource)));
      return false;
    }
    AResult.resize(qsizetype(stat.size));
    const zip_int64_t n = zip_source_read(FSource, AResult.data(), stat.size);
    zip_source_close(FSource);
    // A short read is a failure too: the resized array would otherwise end in bytes that were
    // never filled.
    if (n < 0 || zip_uint64_t(n) != stat.size) {
      AError = QStringLiteral("the new package could not be read back");
      return false;
    }
    return true;
  }

private:
  // Gives up the archive without writing its changes, then drops the extra source reference that
  // Open took for a writable memory package. Clearing both pointers makes a second call harmless.
  void Discard() {
    if (FZip) zip_discard(FZip);
    FZip = nullptr;
    if (FSource) zip_source_free(FSource);
    FSource = nullptr;
  }

  // Set after Open only for a writable memory package, where it holds a reference of its own;
  // otherwise null, because the archive alone owns its source.
  zip_source_t* FSource{nullptr};
  zip_t* FZip{nullptr};
  QString FFileName;
};

// The line number counts within the unpacked part. It is the place where the reader stopped, so
// this has to be called before the reader is used any further.
QString XmlErrorText(const QString& APart, const QXmlStreamReader& AReader) {
  return QStringLiteral("%1, line %2: %3")
      .arg(APart)
      .arg(AReader.lineNumber())
      .arg(AReader.errorString());
}

// Parts are changed by text surgery only once they are known to be well-formed.
bool CheckWellFormed(const QByteArray& AData, const QString& APart, QString& AError) {
  // Runs the reader over every token just to see whether it ends in an error. TTagScanner does not
  // check nesting or matching end tags and relies on this having been done.
  QXmlStreamReader xml(AData);
  while (!xml.atEnd())
    xml.readNext();
  if (!xml.hasError()) return true;
  AError = XmlErrorText(APart, xml);
  return false;
}

// "xl/workbook.xml" gives "xl". A part at the top level and the empty name both give "", which
// ResolveTarget takes for the package root.
QString PartFolder(const QString& APart) {
  const qsizetype slash = APart.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : APart.left(slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The empty name gives "_rels/.rels", the
// relationships of the package itself; ReadPackageInfo starts from there.
QString RelsPartOf(const QString& APart) {
  const qsizetype slash = APart.lastIndexOf(QLatin1Char('/'));
  return slash < 0
             ? QStringLiteral("_rels/%1.rels").arg(APart)
             : QStringLiteral("%1/_rels/%2.rels").arg(APart.left(slash), APart.mid(slash + 1));
}

// A relationship target relative to the folder of its source part; "" when it leaves the package.
QString ResolveTarget(const QString& AFolder, const QString& ATarget) {
  QStringList segments;
  QString target = ATarget;
  // A target with a leading slash counts from the package root, another one from the source part's
  // folder. With folder "xl", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while
  // "/xl/styles.xml" stays "xl/styles.xml".
  if (!target.startsWith(QLatin1Char('/')) && !AFolder.isEmpty())
    target = AFolder + QLatin1Char('/') + target;
  for (const QString& segment : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String(".")) continue;
    if (segment == QLatin1String("..")) {
      // A ".." with nothing left to remove would climb above the root. ReadPackageInfo refuses a
      // sheet whose target comes out empty.
      if (segments.isEmpty()) return {};
      segments.removeLast();
      continue;
    }
    segments << segment;
  }
  return segments.join(QLatin1Char('/'));
}

// For an external relationship Target holds the attribute as written and is no part name, so
// External has to be checked before Target is looked up in the package.
struct TRelationship {
  QString Target; // resolved part name
  QString Type;
  bool External{false};
};

bool ReadRelationships(const TPackage& APackage, const QString& ASourcePart,
                       QHash<QString, TRelationship>& ARels, QString& AError) {
  // Cleared first because ReadPackageInfo uses one map for the package's relationships and then
  // for those of the workbook part.
  ARels.clear();
  const QString relsPart = RelsPartOf(ASourcePart);
  // A part without a relationship part simply has no relationships; that is not an error.
  if (!APackage.Has(relsPart)) return true;
  QByteArray data;
  if (!APackage.Read(relsPart, data, AError)) return false;
  QXmlStreamReader xml(data);
  const QString folder = PartFolder(ASourcePart);
  while (!xml.atEnd()) {
    // Only the local name is compared, so the elements are found whatever namespace prefix the
    // writer chose.
    if (xml.readNext() != QXmlStreamReader::StartElement ||
        xml.name() != QLatin1String("Relationship"))
      continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    TRelationship rel;
    rel.Type = attributes.value(QLatin1String("Type")).toString();
    rel.External = attributes.value(QLatin1String("TargetMode")) == QLatin1String("External");
    rel.Target = rel.External
                     ? attributes.value(QLatin1String("Target")).toString()
                     : ResolveTarget(folder, attributes.value(QLatin1String("Target")).toString());
    // When an id occurs twice, the later entry replaces the earlier one.
    ARels.insert(attributes.value(QLatin1String("Id")).toString(), rel);
  }
  // An error also ends the loop above, so it can only be told from the normal end here. The other
  // readers below follow the same pattern.
  if (xml.hasError()) {
    AError = XmlErrorText(relsPart, xml);
    return false;
  }
  return true;
}

// Filled in two steps: name and sheet id come from the workbook part, the part name and the
// worksheet flag from its relationships.
struct TSheetEntry {
  QString Name;
  // Kept as text. The calculation chain names sheets by this id and not by their position, so
  // PatchXLSX uses it as the key for removed formulas.
  QString SheetId;
  QString Part; // resolved; empty when missing
  bool IsWorksheet{false};
};

// The shared strings, styles and calculation chain parts are optional, and their names stay empty
// when the workbook has no such relationship. Sheets follows the order of the workbook part;
// ReorderWorkbookSheets matches it by position with the sheet tags it finds there.
struct TPackageInfo {
  QString WorkbookPart;
  QString SharedStringsPart;
  QString StylesPart;
  QString CalcChainPart;
  QList<TSheetEntry> Sheets;
};

// Looks for an "id" with any non-empty namespace, so the namespaces of transitional and strict
// files both match. The result is only a view of the attribute's text: copy it while the
// attributes still exist.
QStringView RelationshipId(const QXmlStreamAttributes& AAttributes) {
  for (const QXmlStreamAttribute& attribute : AAttributes)
    if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
      return attribute.value();
  return {};
}

// Goes from the package relationships to the workbook part, reads the sheet list there, and then
// resolves each sheet's relationship id to a part. A worksheet without its part fails the whole
// package, so later code can count on the part being present.
bool ReadPackageInfo(const TPackage& APackage, TPackageInfo& AInfo, QString& AError) {
  QHash<QString, TRelationship> rels;
  if (!ReadRelationships(APackage, QString(), rels, AError)) return false;
  // The usual name serves when the package relationships name no main document.
  AInfo.WorkbookPart = QStringLiteral("xl/workbook.xml");
  for (const TRelationship& rel : std::as_const(rels))
    if (!rel.External && EndsWithType(rel.Type, QLatin1String("/officeDocument")))
      AInfo.WorkbookPart = rel.Target;
  if (!APackage.Has(AInfo.WorkbookPart)) {
    AError = QStringLiteral("the package holds no workbook part (not an XLSX file?)");
    return false;
  }
  QByteArray data;
  if (!APackage.Read(AInfo.WorkbookPart, data, AError)) return false;
  // Each entry waits here with its relationship id, because the relationships that resolve the ids
  // are read only afterwards.
  QList<QPair<TSheetEntry, QString>> sheets;
  {
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("sheet"))
        continue;
      TSheetEntry entry;
      entry.Name = xml.attributes().value(QLatin1String("name")).toString();
      entry.SheetId = xml.attributes().value(QLatin1String("sheetId")).toString();
      sheets.append({entry, RelationshipId(xml.attributes()).toString()});
    }
    if (xml.hasError()) {
      AError = XmlErrorText(AInfo.WorkbookPart, xml);
      return false;
    }
  }
  if (!ReadRelationships(APackage, AInfo.WorkbookPart, rels, AError)) return false;
  for (const TRelationship& rel : std::as_const(rels)) {
    if (rel.External) continue;
    if (EndsWithType(rel.Type, QLatin1String("/sharedStrings")))
      AInfo.SharedStringsPart = rel.Target;
    else if (EndsWithType(rel.Type, QLatin1String("/styles")))
      AInfo.StylesPart = rel.Target;
    else if (EndsWithType(rel.Type, QLatin1String("/calcChain")))
      AInfo.CalcChainPart = rel.Target;
  }
  for (auto& [entry, id] : sheets) {
    const auto it = rels.constFind(id);
    // An unknown id, an external target and a target that leaves the package are all refused.
    if (it == rels.constEnd() || it->External || it->Target.isEmpty()) {
      AError = QStringLiteral("%1: %2 refers to a missing part")
                   .arg(AInfo.WorkbookPart, SheetText(entry.Name));
      return false;
    }
    // Sheets of other types stay in the list with the flag off, so that sheet order and count
    // still match the workbook part.
    entry.IsWorksheet = EndsWithType(it->Type, QLatin1String("/worksheet"));
    entry.Part = it->Target;
    if (entry.IsWorksheet && !APackage.Has(entry.Part)) {
      AError =
          QStringLiteral("%1: the part of %2 is missing").arg(entry.Part, SheetText(entry.Name));
      return false;
    }
    AInfo.Sheets << entry;
  }
  return true;
}

// "_xHHHH_" at AAt, exactly four hex digits.
bool IsEscapeAt(const QString& AText, qsizetype AAt, char16_t& ACode) {
  // An escape is seven characters long, so the character at AAt + 6 has to exist. The "x" must be
  // lower case; the digits may have either case.
  if (AAt + 6 >= AText.size() || AText.at(AAt) != QLatin1Char('_') ||
      AText.at(AAt + 1) != QLatin1Char('x') || AText.at(AAt + 6) != QLatin1Char('_'))
    return false;
  char16_t code = 0;
  for (qsizetype i = AAt + 2; i < AAt + 6; ++i) {
    const char16_t c = AText.at(i).unicode();
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    // Four hex digits fit a char16_t exactly. "000D" goes 0, 0, 0, 13 and gives a carriage return.
    code = char16_t(code * 16 + digit);
  }
  ACode = code;
  return true;
}

// "_x000D_" and the like stand for characters XML cannot hold.
QString DecodeEscapes(const QString& AText) {
  // Most strings hold no escape and come back without being copied character by character.
  if (!AText.contains(QLatin1String("_x"))) return AText;
  QString result;
  result.reserve(AText.size());
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    char16_t code = 0;
    // Together with the loop's own step, the 6 skips the whole escape. The decoded character is
    // not looked at again, so "_x005F_x000D_" becomes the literal text "_x000D_" and not a
    // carriage return. EscapeXmlText depends on this.
    if (IsEscapeAt(AText, i, code)) {
      result += QChar(code);
      i += 6;
      continue;
    }
    result += AText.at(i);
  }
  return result;
}

// The text of an <si> or <is> element: its <t> texts, without phonetic runs.
bool ReadRichText(QXmlStreamReader& AXml, QString& AText) {
  AText.clear();
  // The reader stands on the start tag of the element when this is called, which is the first
  // level. Reading a text and skipping a phonetic run both consume their end tags, so only other
  // elements change the depth. On success the reader is left on the element's own end tag.
  int depth = 1;
  while (depth > 0 && !AXml.atEnd()) {
    const auto token = AXml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (AXml.name() == QLatin1String("t")) {
        AText += AXml.readElementText(QXmlStreamReader::SkipChildElements);
      } else if (AXml.name() == QLatin1String("rPh")) {
        AXml.skipCurrentElement();
      } else {
        ++depth;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  AText = DecodeEscapes(AText);
  return !AXml.hasError();
}

// A cell refers to a string by its position, so every <si> adds one entry, even an empty one. A
// missing part gives an empty list; only a cell that refers to a shared string then fails, in
// ReadWorksheet.
bool ReadSharedStrings(const TPackage& APackage, const QString& APart, QStringList& AStrings,
                       QString& AError) {
  AStrings.clear();
  if (APart.isEmpty() || !APackage.Has(APart)) return true;
  QByteArray data;
  if (!APackage.Read(APart, data, AError)) return false;
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
      continue;
    QString text;
    // Leaves the loop for the common error report below.
    if (!ReadRichText(xml, text)) break;
    AStrings << text;
  }
  if (xml.hasError()) {
    AError = XmlErrorText(APart, xml);
    return false;
  }
  return true;
}

// Walks the sheet's tokens once, keeping the zero-based position of the latest row and cell, since
// both may leave out their reference and then follow the one before. Values are checked strictly:
// a bad number, string index, boolean or cell type ends the read with the cell named.
bool ReadWorksheet(const TPackage& APackage, const QString& APart, const QStringList& AStrings,
                   TWorksheet& ASheet, QString& AError) {
  QByteArray data;
  if (!APackage.Read(APart, data, AError)) return false;
  QXmlStreamReader xml(data);
  // Both start at -1, so that a first row or cell without a reference moves to 0.
  int row = -1;
  int col = -1;
  // Returns false so that the callers can report and leave in one statement. The position is held
  // at 0 or above, because CellReference needs indexes that are not negative.
  auto cellError = [&](const QString& AText) {
    AError = QStringLiteral("%1, %2, cell %3: %4")
                 .arg(APart, SheetText(ASheet.Name()),
                      CellReference(std::max(col, 0), std::max(row, 0)), AText);
    return false;
  };
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("row")) {
      const QStringView r = xml.attributes().value(QLatin1String("r"));
      if (r.isEmpty()) {
        // A row without a number follows the previous one: after r="5" (index 4) it gets index 5,
        // which is row 6.
        ++row;
      } else {
        bool ok = false;
        const int number = r.toInt(&ok);
        if (!ok || number < 1 || number > WorkbookMaxRows) {
          AError = QStringLiteral("%1, line %2: %3 has a bad row number \"%4\"")
                       .arg(APart)
                       .arg(xml.lineNumber())
                       .arg(SheetText(ASheet.Name()), r.toString());
          return false;
        }
        row = number - 1;
      }
      // Columns are counted afresh in every row.
      col = -1;
      continue;
    }
    if (xml.name() != QLatin1String("c")) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    // A cell's own reference sets the column and the row, so here it wins over the number of the
    // row element around it. ScanSheet is stricter and refuses a cell whose reference names
    // another row.
    const QStringView r = attributes.value(QLatin1String("r"));
    if (r.isEmpty()) {
      ++col;
      // Covers a cell that comes before any row has set the number.
      if (row < 0) row = 0;
      if (col >= WorkbookMaxCols) return cellError(QStringLiteral("the row has too many cells"));
    } else if (!ParseCellReference(r, col, row)) {
      AError = QStringLiteral("%1, line %2: %3 has a bad cell reference \"%4\"")
                   .arg(APart)
                   .arg(xml.lineNumber())
                   .arg(SheetText(ASheet.Name()), r.toString());
      return false;
    }
    const QString type = attributes.value(QLatin1String("t")).toString();
    QString value;
    bool hasValue = false;
    QString inlineText;
    bool hasInline = false;
    bool hasFormula = false;
    // The child elements are consumed up to their end tags below, so the only end tag seen in this
    // loop is the one of the cell.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
      const auto token = xml.readNext();
      if (token == QXmlStreamReader::StartElement) {
        if (xml.name() == QLatin1String("v")) {
          value = xml.readElementText(QXmlStreamReader::SkipChildElements);
          hasValue = true;
        } else if (xml.name() == QLatin1String("is")) {
          if (!ReadRichText(xml, inlineText)) break;
          hasInline = true;
        } else if (xml.name() == QLatin1String("f")) {
          hasFormula = true;
          // Only the presence of a formula is recorded; its text is not read. The cell takes its
          // value from the stored result.
          xml.skipCurrentElement();
        } else {
          xml.skipCurrentElement();
        }
      } else if (token == QXmlStreamReader::EndElement) {
        --depth;
      }
    }
    if (xml.hasError()) break;
    // Some writers (openpyxl) give a formula an empty result: it has none yet.
    if (hasFormula && hasValue && value.trimmed().isEmpty()) hasValue = false;
    TWorkbookCell cell;
    if (type.isEmpty() || type == QLatin1String("n")) {
      // A cell without a value is not loaded at all. This covers cells that have only a format and
      // formulas without a stored result, and the same test returns for the other types.
      if (!hasValue) continue;
      bool ok = false;
      cell.Number = QStringView(value).trimmed().toDouble(&ok);
      // Printed with 16 digits (as most writers do), the largest double rounds past the range.
      if (!ok) ok = RoundedPastLargestDouble(value.trimmed().toLatin1().constData(), cell.Number);
      if (!ok) return cellError(QStringLiteral("\"%1\" is not a number").arg(value));
      cell.Kind = TWorkbookCellKind::Number;
    } else if (type == QLatin1String("s")) {
      if (!hasValue) continue;
      bool ok = false;
      const qsizetype index = QStringView(value).trimmed().toLongLong(&ok);
      // An index outside the string list is an error and not an empty text, since the list would
      // then not match the sheet.
      if (!ok || index < 0 || index >= AStrings.size())
        return cellError(QStringLiteral("shared string \"%1\" does not exist").arg(value));
      cell.Kind = TWorkbookCellKind::Text;
      cell.Text = AStrings.at(index);
    } else if (type == QLatin1String("inlineStr")) {
      // The text normally stands in an <is> element; a plain value is taken when that is absent.
      if (!hasInline && !hasValue) continue;
      cell.Kind = TWorkbookCellKind::Text;
      // ReadRichText has already decoded the escapes of the inline text, the plain value is still
      // undecoded. Decoding twice would turn an escaped literal such as "_x005F_x000D_" into a
      // control character.
      cell.Text = hasInline ? inlineText : DecodeEscapes(value);
    } else if (type == QLatin1String("str") || type == QLatin1String("d")) {
      if (!hasValue) continue;
      cell.Kind = TWorkbookCellKind::Text;
      cell.Text = DecodeEscapes(value);
    } else if (type == QLatin1String("b")) {
      if (!hasValue) continue;
      const QString v = value.trimmed();
      // XML booleans may be written as digits or as words. Both end up as 1 or 0 in Number, which
      // CellXml later writes as a digit.
      if (v != QLatin1String("0") && v != QLatin1String("1") && v != QLatin1String("true") &&
          v != QLatin1String("false"))
        return cellError(QStringLiteral("\"%1\" is not a boolean").arg(value));
      cell.Kind = TWorkbookCellKind::Boolean;
      cell.Number = (v == QLatin1String("1") || v == QLatin1String("true")) ? 1 : 0;
    } else if (type == QLatin1String("e")) {
      if (!hasValue) continue;
      cell.Kind = TWorkbookCellKind::Error;
      // The error code, such as "#DIV/0!", is kept as text, so it can be written back unchanged.
      cell.Text = value;
    } else {
      // Refused and not skipped, so that no cell goes missing without notice.
      return cellError(QStringLiteral("unknown cell type \"%1\"").arg(type));
    }
    cell.Formula = hasFormula;
    ASheet.LoadCell(col, row, cell);
  }
  if (xml.hasError()) {
    AError = XmlErrorText(APart, xml);
    return false;
  }
  return true;
}

// ---- patching: a tag scanner that keeps every byte it does not change ----

struct TTag {
  // Other stands for comments, CDATA sections, processing instructions and declarations; the scans
  // that build layouts pass over it.
  enum class TKind { Start, End, Empty, Other };
  TKind Kind{TKind::Other};
  // Begin and End are byte offsets into the scanned data and form a half-open range, so End -
  // Begin is the length of the tag's text.
  qsizetype Begin{0};
  qsizetype End{0}; // one past '>'
  QByteArray QName;
  // Names are compared without their prefix, because a writer may use "x:row" as well as "row".
  QByteArray LocalName() const {
    const qsizetype colon = QName.indexOf(':');
    return colon < 0 ? QName : QName.mid(colon + 1);
  }
  // Includes the colon, so it can be put directly before a name: "x:" + "row". It is empty when
  // the tag has no prefix, and the same expression then still works.
  QByteArray Prefix() const {
    const qsizetype colon = QName.indexOf(':');
    return colon < 0 ? QByteArray() : QName.left(colon + 1);
  }
};

// Finds one tag after another by byte offset, without decoding or copying the text between them.
// It holds only a reference, so the data must outlive the scanner and stay unchanged while it
// runs.
class TTagScanner {
public:
  explicit TTagScanner(const QByteArray& AData) : FData(AData) {}

  // False at the end or on a broken tag (the text was checked as well-formed before).
  bool Next(TTag& ATag) {
    const qsizetype n = FData.size();
    const qsizetype lt = FData.indexOf('<', FPos);
    if (lt < 0) return false;
    // Starts from a fresh tag, so Kind is Other until a start or end tag is recognised; the
    // special forms below leave it that way.
    ATag = TTag();
    ATag.Begin = lt;
    auto skipTo = [&](const char* ATerminator) {
      const qsizetype end = FData.indexOf(ATerminator, lt + 1);
      if (end < 0) return false;
      ATag.End = end + qsizetype(qstrlen(ATerminator));
      FPos = ATag.End;
      return true;
    };
    // These forms may hold '<' and '>' in their content, as in "<!-- a > b -->", so each is
    // skipped up to its own terminator. The plain "<!" test comes last because it would match
    // comments and CDATA sections too.
    if (FData.mid(lt, 4) == "<!--") return skipTo("-->");
    if (FData.mid(lt, 9) == "<![CDATA[") return skipTo("]]>");
    if (FData.mid(lt, 2) == "<?") return skipTo("?>");
    if (FData.mid(lt, 2) == "<!") return skipTo(">");
    qsizetype i = lt + 1;
    ATag.Kind = TTag::TKind::Start;
    if (i < n && FData.at(i) == '/') {
      ATag.Kind = TTag::TKind::End;
      ++i;
    }
    const qsizetype nameBegin = i;
    while (i < n && !IsSpace(FData.at(i)) && FData.at(i) != '>' && FData.at(i) != '/')
      ++i;
    ATag.QName = FData.mid(nameBegin, i - nameBegin);
    // A '>' inside a quoted attribute value is legal XML and does not end the tag, so the quote
    // character that opened the value is remembered until it occurs again.
    char quote = 0;
    for (; i < n; ++i) {
      const char c = FData.at(i);
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (i >= n) return false;
    // Only a start tag can be self-closing. At this point FData.at(i) is the closing '>', so the
    // character before it decides.
    if (ATag.Kind == TTag::TKind::Start && FData.at(i - 1) == '/') ATag.Kind = TTag::TKind::Empty;
    ATag.End = i + 1;
    FPos = ATag.End;
    return true;
  }

  // The four white-space characters of XML. The attribute functions and PatchSheet use it too.
  static bool IsSpace(char AChar) {
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
  }

private:
  const QByteArray& FData;
  qsizetype FPos{0};
};

// The value of an attribute inside a tag's text (entities left as they are).
std::optional<QByteArray> TagAttribute(const QByteArray& ATagText, const QByteArray& AName) {
  // Starts behind the '<' and moves past the element name to the first attribute.
  qsizetype i = 1;
  const qsizetype n = ATagText.size();
  while (i < n && !TTagScanner::IsSpace(ATagText.at(i)) && ATagText.at(i) != '>' &&
         ATagText.at(i) != '/')
    ++i;
  for (;;) {
    while (i < n && TTagScanner::IsSpace(ATagText.at(i)))
      ++i;
    if (i >= n || ATagText.at(i) == '>' || ATagText.at(i) == '/') return std::nullopt;
    const qsizetype nameBegin = i;
    while (i < n && ATagText.at(i) != '=' && !TTagScanner::IsSpace(ATagText.at(i)))
      ++i;
    const QByteArray name = ATagText.mid(nameBegin, i - nameBegin);
    while (i < n && (TTagScanner::IsSpace(ATagText.at(i)) || ATagText.at(i) == '='))
      ++i;
    if (i >= n) return std::nullopt;
    const char quote = ATagText.at(i);
    if (quote != '"' && quote != '\'') return std::nullopt;
    const qsizetype close = ATagText.indexOf(quote, i + 1);
    if (close < 0) return std::nullopt;
    // The whole name is compared, so "r" does not match "x:r". From "<c r=\"B2\" s=\"3\">" the
    // name "s" gives "3". An attribute with an empty value gives an empty array, unlike an absent
    // one.
    if (name == AName) return ATagText.mid(i + 1, close - i - 1);
    // Continues behind the closing quote, so text inside a value is not taken for an attribute.
    i = close + 1;
  }
}

// Sets an attribute in a start tag's text: replaces its value or adds it before the tag's end.
QByteArray SetTagAttribute(const QByteArray& ATagText, const QByteArray& AName,
                           const QByteArray& AValue) {
  // The white space before the name is part of the pattern, so that "r" does not match the end of
  // a longer name. An attribute may be set off by any of these four characters, hence the four
  // tries.
  for (const char space : {' ', '\n', '\t', '\r'}) {
    const QByteArray pattern = space + AName + '=';
    const qsizetype at = ATagText.indexOf(pattern);
    if (at < 0) continue;
    const qsizetype quotePos = at + pattern.size();
    if (quotePos >= ATagText.size()) break;
    const char quote = ATagText.at(quotePos);
    const qsizetype close = ATagText.indexOf(quote, quotePos + 1);
    // Only the text between the quotes changes; the quotes and the rest of the tag keep their
    // bytes. AValue goes in as it is, so the caller must have escaped it.
    if ((quote == '"' || quote == '\'') && close > quotePos)
      return ATagText.left(quotePos + 1) + AValue + ATagText.mid(close);
  }
  // A new attribute goes before "/>" or ">": "<row/>" with r set to 3 becomes "<row r=\"3\"/>".
  const qsizetype end = ATagText.endsWith("/>") ? ATagText.size() - 2 : ATagText.size() - 1;
  return ATagText.left(end) + ' ' + AName + "=\"" + AValue + '"' + ATagText.mid(end);
}

// The counterpart of DecodeEscapes: text written with this reads back the same. Besides the XML
// special characters it escapes what XML cannot carry, and any underscore that would otherwise
// begin something that looks like an escape.
QByteArray EscapeXmlText(const QString& AText) {
  QString text;
  text.reserve(AText.size() + 16);
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = AText.at(i);
    const char16_t u = c.unicode();
    if (u == '&') {
      text += QLatin1String("&amp;");
    } else if (u == '<') {
      text += QLatin1String("&lt;");
    } else if (u == '>') {
      text += QLatin1String("&gt;");
    } else if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF) {
      // The code is padded to four digits because IsEscapeAt accepts exactly four: a bell
      // character becomes "_x0007_". Carriage return is included, since an XML parser would turn a
      // raw one into a line feed. Tab and line feed stay as they are.
      text += QStringLiteral("_x%1_").arg(
          QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    } else if (char16_t code; u == '_' && IsEscapeAt(AText, i, code)) {
      // A literal "_xHHHH_" keeps its meaning through an escaped underscore.
      text += QStringLiteral("_x005F_");
    } else {
      text += c;
    }
  }
  return text.toUtf8();
}

QByteArray NumberText(double AValue) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return QByteArray(buffer, result.ptr - buffer);
}

// One cell of the existing sheet as offsets into its bytes. Begin to End covers the whole element
// with its content, which is the range PatchSheet replaces.
struct TCellInfo {
  int Col{0};
  qsizetype Begin{0};
  qsizetype NameEnd{0}; // just behind the element name
  qsizetype End{0};
  qsizetype StartTagEnd{0};
  // When false, Col was worked out by counting and the tag has no reference yet; PatchSheet then
  // writes one.
  bool HasR{true};
  // The attribute's text, empty when the cell names no format. The difference matters because
  // CellXml writes a format attribute only when there was one.
  std::optional<QByteArray> Style;
  bool HasFormula{false};
  bool FormulaSpansCells{false}; // a shared formula's master or a multi-cell array formula
};

struct TRowInfo {
  // Zero-based, while the row numbers in the file start at 1.
  int Row{0};
  TTag Open;
  qsizetype CloseBegin{-1}; // -1 for a self-closing row
  bool HasR{true};
  // In the order of the file. PatchSheet inserts before the first cell with a greater column and
  // so relies on rising columns.
  std::vector<TCellInfo> Cells;
};

// What PatchSheet needs to know about an existing sheet, with offsets into the bytes that were
// scanned. It is valid only for those bytes, not for the patched result.
struct TSheetLayout {
  std::optional<TTag> Dimension;
  TTag SheetDataOpen;
  qsizetype SheetDataCloseBegin{-1}; // -1 for a self-closing sheetData
  bool HasSheetData{false};
  std::vector<TRowInfo> Rows;
  // The prefix of the sheetData tag, colon included; new rows and cells take it so that they land
  // in the same namespace.
  QByteArray Prefix;
};

// Collects rows and cells between the sheetData tags and leaves everything outside alone except
// the dimension tag, so elements with the same names elsewhere in the sheet do not count. The
// scanner is shared with the inner loop over a cell's content, so the outer loop resumes behind
// that cell.
bool ScanSheet(const QByteArray& AData, TSheetLayout& ALayout, QString& AError) {
  TTagScanner scanner(AData);
  TTag tag;
  bool inSheetData = false;
  // Points into ALayout.Rows, which may move its elements when it grows. The pointer is therefore
  // taken anew after each push and dropped at the end of the row.
  TRowInfo* row = nullptr;
  int nextRow = 0;
  int nextCol = 0;
  while (scanner.Next(tag)) {
    if (tag.Kind == TTag::TKind::Other) continue;
    const QByteArray local = tag.LocalName();
    if (!inSheetData) {
      if (local == "dimension" && tag.Kind != TTag::TKind::End) {
        ALayout.Dimension = tag;
      } else if (local == "sheetData" && tag.Kind != TTag::TKind::End) {
        ALayout.HasSheetData = true;
        ALayout.SheetDataOpen = tag;
        ALayout.Prefix = tag.Prefix();
        // A self-closing sheetData has no end tag, so the scan stays outside and
        // SheetDataCloseBegin keeps its -1.
        inSheetData = tag.Kind == TTag::TKind::Start;
      }
      continue;
    }
    if (local == "sheetData" && tag.Kind == TTag::TKind::End) {
      ALayout.SheetDataCloseBegin = tag.Begin;
      inSheetData = false;
      continue;
    }
    const QByteArray tagText = AData.mid(tag.Begin, tag.End - tag.Begin);
    if (local == "row" && tag.Kind != TTag::TKind::End) {
      TRowInfo info;
      info.Open = tag;
      const auto r = TagAttribute(tagText, "r");
      info.HasR = r.has_value();
      bool ok = true;
      // Turns the file's number into an index: r="5" gives 4. Text that is no number clears ok,
      // and "0" gives -1; both are refused below. A row without a number takes the one after the
      // previous row.
      info.Row = r ? r->toInt(&ok) - 1 : nextRow;
      if (!ok || info.Row < 0 || info.Row >= WorkbookMaxRows) {
        AError = QStringLiteral("bad row number \"%1\"").arg(QString::fromUtf8(*r));
        return false;
      }
      nextRow = info.Row + 1;
      nextCol = 0;
      ALayout.Rows.push_back(info);
      row = &ALayout.Rows.back();
      // A self-closing row can hold no cells, so there is nothing to collect for it.
      if (tag.Kind == TTag::TKind::Empty) row = nullptr;
    } else if (local == "row" && tag.Kind == TTag::TKind::End) {
      if (row) row->CloseBegin = tag.Begin;
      row = nullptr;
    } else if (local == "c" && tag.Kind != TTag::TKind::End && row) {
      TCellInfo cell;
      cell.Begin = tag.Begin;
      // One byte for '<' plus the name with its prefix. A missing reference is inserted at this
      // offset, before the other attributes.
      cell.NameEnd = tag.Begin + 1 + tag.QName.size();
      cell.StartTagEnd = tag.End;
      const auto r = TagAttribute(tagText, "r");
      cell.HasR = r.has_value();
      int cellRow = row->Row;
      if (r) {
        // A reference to another row is refused: PatchSheet looks cells up through their row and
        // would miss this one.
        if (!ParseCellReference(QString::fromUtf8(*r), cell.Col, cellRow) || cellRow != row->Row) {
          AError = QStringLiteral("bad cell reference \"%1\"").arg(QString::fromUtf8(*r));
          return false;
        }
      } else {
        cell.Col = nextCol;
      }
      nextCol = cell.Col + 1;
      cell.Style = TagAttribute(tagText, "s");
      if (tag.Kind == TTag::TKind::Empty) {
        cell.End = tag.End;
      } else {
        // Up to the matching end tag; a cell holds no cells.
        TTag inner;
        bool closed = false;
        while (scanner.Next(inner)) {
          if (inner.Kind == TTag::TKind::Other) continue;
          const QByteArray innerLocal = inner.LocalName();
          if (innerLocal == "f" && inner.Kind != TTag::TKind::End) {
            cell.HasFormula = true;
            const QByteArray fText = AData.mid(inner.Begin, inner.End - inner.Begin);
            const auto type = TagAttribute(fText, "t");
            const auto ref = TagAttribute(fText, "ref");
            // A shared formula with a range belongs to the master cell; the cells that merely use
            // it carry no range and may be overwritten. An array formula counts only when its
            // range has a colon: "A1:A3" covers other cells, "A1" alone does not.
            if (type && ref && (*type == "shared" || (*type == "array" && ref->contains(':'))))
              cell.FormulaSpansCells = true;
          } else if (innerLocal == "c" && inner.Kind == TTag::TKind::End) {
            cell.End = inner.End;
            closed = true;
            break;
          }
        }
        // Without the end tag the extent of the cell is unknown, and replacing it could cut into
        // what follows.
        if (!closed) {
          AError = QStringLiteral("a cell is not closed");
          return false;
        }
      }
      row->Cells.push_back(cell);
    }
  }
  if (!ALayout.HasSheetData) {
    AError = QStringLiteral("the sheet has no sheetData element");
    return false;
  }
  return true;
}

// Replaces the bytes from Begin up to End by Text. Equal offsets make an insertion, an empty Text
// a deletion. Offsets refer to the original data, so edits can be collected in any order without
// adjusting each other.
struct TEdit {
  qsizetype Begin;
  qsizetype End;
  QByteArray Text;
};

QByteArray ApplyEdits(const QByteArray& AData, std::vector<TEdit> AEdits) {
  // Inserts (empty ranges) go before a replacement starting at the same place.
  std::stable_sort(AEdits.begin(), AEdits.end(), [](const TEdit& A, const TEdit& B) {
    // The sort is stable, so several insertions at one offset keep the order in which they were
    // collected. PatchSheet needs this for new cells and new rows that land at the same place.
    if (A.Begin != B.Begin) return A.Begin < B.Begin;
    return (A.End - A.Begin) < (B.End - B.Begin);
  });
  QByteArray result;
  result.reserve(AData.size() + 1024);
  qsizetype pos = 0;
  for (const TEdit& edit : AEdits) {
    if (edit.Begin < pos) continue; // overlapping edits are never made
    // Copies the untouched bytes up to the edit, then its text, and goes on behind the replaced
    // range. For "abcdef" with 1 to 3 replaced by "X" and "Y" inserted at 4, the result is
    // "aXdYef".
    result += AData.mid(pos, edit.Begin - pos);
    result += edit.Text;
    pos = edit.End;
  }
  result += AData.mid(pos);
  return result;
}

// A fill colour on a cell of base format BaseXf needs a new cell format in the style part.
struct TStyleRequest {
  int BaseXf{0};
  TWorkbookColor Color{0};
  // The order makes a request usable as a map key, so that the same colour on the same base format
  // is asked for only once.
  bool operator<(const TStyleRequest& A) const {
    return std::tie(BaseXf, Color) < std::tie(A.BaseXf, A.Color);
  }
};

// Builds the complete element for one cell. An empty result means that there is nothing to write,
// and PatchSheet then deletes the existing element. The reference is always written, so the
// element does not depend on its neighbours.
QByteArray CellXml(const QByteArray& APrefix, int ACol, int ARow,
                   const std::optional<QByteArray>& AStyle, const TWorkbookCell* ACell) {
  const QByteArray c = APrefix + "c";
  QByteArray head = '<' + c + " r=\"" + CellReference(ACol, ARow).toLatin1() + '"';
  if (AStyle) head += " s=\"" + *AStyle + '"';
  // An emptied cell with a format stays as a self-closing element, so that its formatting
  // survives; without a format it disappears.
  if (!ACell || ACell->Kind == TWorkbookCellKind::Empty) return AStyle ? head + "/>" : QByteArray();
  auto valueElement = [&](const QByteArray& AText) {
    return '<' + APrefix + "v>" + AText + "</" + APrefix + "v>";
  };
  switch (ACell->Kind) {
  case TWorkbookCellKind::Text: {
    // White space at either end, line breaks and tabs could be dropped by a program reading the
    // file unless the element asks to preserve them.
    const bool preserve =
        !ACell->Text.isEmpty() &&
        (ACell->Text.front().isSpace() || ACell->Text.back().isSpace() ||
         ACell->Text.contains(QLatin1Char('\n')) || ACell->Text.contains(QLatin1Char('\t')));
    const QByteArray t = APrefix + "t";
    // Text is stored in the cell itself, so the shared strings part need not be changed or
    // extended.
    return head + " t=\"inlineStr\"><" + APrefix + "is><" + t +
           (preserve ? " xml:space=\"preserve\">" : ">") + EscapeXmlText(ACell->Text) + "</" + t +
           "></" + APrefix + "is></" + c + '>';
  }
  case TWorkbookCellKind::Number:
    // The number format of a sheet has no infinities or NaN, so they are written as the texts
    // "INF", "-INF" and "NAN". The call repeats itself only once, because the replacement is a
    // text cell.
    if (!std::isfinite(ACell->Number)) {
      TWorkbookCell text;
      text.Kind = TWorkbookCellKind::Text;
      text.Text = std::isnan(ACell->Number)
                      ? QStringLiteral("NAN")
                      : (ACell->Number < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
      return CellXml(APrefix, ACol, ARow, AStyle, &text);
    }
    return head + '>' + valueElement(NumberText(ACell->Number)) + "</" + c + '>';
  case TWorkbookCellKind::Boolean:
    return head + " t=\"b\">" + valueElement(ACell->Number != 0 ? "1" : "0") + "</" + c + '>';
  case TWorkbookCellKind::Error:
    return head + " t=\"e\">" + valueElement(EscapeXmlText(ACell->Text)) + "</" + c + '>';
  case TWorkbookCellKind::Empty:
    break;
  }
  return {};
}

// Gives zero-based corners: "A1:C5" becomes 0, 0 and 2, 4. A single reference is a range of one
// cell. After a failure some outputs may have been written already, so they count only when the
// result is true.
bool ParseRange(const QByteArray& ARef, int& AC1, int& AR1, int& AC2, int& AR2) {
  const QList<QByteArray> parts = ARef.split(':');
  if (parts.size() == 1) {
    if (!ParseCellReference(QString::fromLatin1(parts[0]), AC1, AR1)) return false;
    AC2 = AC1;
    AR2 = AR1;
    return true;
  }
  return parts.size() == 2 && ParseCellReference(QString::fromLatin1(parts[0]), AC1, AR1) &&
         ParseCellReference(QString::fromLatin1(parts[1]), AC2, AR2);
}

struct TSheetPatch {
  // The complete new sheet part, not only the changed pieces.
  QByteArray Data;
  QSet<QByteArray> RemovedFormulaCells; // cell references whose formula went
};

// Rewrites the changed cells of one sheet part. Fill colours become style requests; their final
// format indexes are filled in through AStyleIndex once the style part is extended.
bool PatchSheet(
    const QByteArray& AData, const TWorksheet& ASheet,
    const std::function<std::optional<int>(int ABaseXf, TWorkbookColor AColor)>& AStyleIndex,
    TSheetPatch& APatch, QString& AError) {
  if (!CheckWellFormed(AData, ASheet.SourcePart(), AError)) return false;
  // The XML reader accepts UTF-16 and so lets such a part pass the check before, but the tag
  // scanner and the inserted text work on single bytes.
  if (AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF")) {
    AError = QStringLiteral("%1: only UTF-8 sheet parts can be changed").arg(ASheet.SourcePart());
    return false;
  }
  TSheetLayout layout;
  if (!ScanSheet(AData, layout, AError)) {
    AError =
        QStringLiteral("%1, %2: %3").arg(ASheet.SourcePart(), SheetText(ASheet.Name()), AError);
    return false;
  }
  const QByteArray& prefix = layout.Prefix;
  std::vector<TEdit> edits;
  // Copied and sorted, so that the output does not depend on the order of the container. Cells of
  // one row are joined in this order below, which therefore needs keys that rise with the column
  // within a row.
  QList<qint64> changed(ASheet.ChangedCells().cbegin(), ASheet.ChangedCells().cend());
  std::sort(changed.begin(), changed.end());

  // Chooses the format for a written cell. It keeps the old one unless the cell has a fill; then
  // it asks for a copy of the old format with that colour, based on format 0 when the cell had
  // none. Fails only when the format cannot be supplied.
  auto styleFor = [&](const TCellInfo* AExisting, const TWorkbookCell* ACell,
                      std::optional<QByteArray>& AStyle) -> bool {
    AStyle = AExisting ? AExisting->Style : std::nullopt;
    if (!ACell || !ACell->HasFill) return true;
    const int base = AStyle ? AStyle->toInt() : 0;
    const std::optional<int> index = AStyleIndex(base, ACell->FillColor);
    if (!index) return false;
    AStyle = QByteArray::number(*index);
    return true;
  };

  // Leads from a zero-based row number to its place in layout.Rows. If a number occurs twice, the
  // first row is used.
  std::map<int, size_t> rowIndex;
  for (size_t i = 0; i < layout.Rows.size(); ++i)
    rowIndex.try_emplace(layout.Rows[i].Row, i);
  // New cells per existing row (by insertion point), and new rows.
  std::map<size_t, std::vector<std::pair<int, QByteArray>>> rowInserts;
  // Keyed by row number and kept sorted, so that new rows come out in rising order.
  std::map<int, QByteArray> newRows;
  // The bounds of the cells that are really written; they start out empty and widen the dimension
  // further down. Deleted cells do not count.
  int minCol = INT_MAX, maxCol = -1, minRow = INT_MAX, maxRow = -1;

  for (const qint64 key : changed) {
    const int col = TWorksheet::KeyCol(key);
    const int rowNumber = TWorksheet::KeyRow(key);
    const TWorkbookCell* cell = ASheet.Cell(col, rowNumber);
    const auto rowIt = rowIndex.find(rowNumber);
    const TCellInfo* existing = nullptr;
    // Finds the element that already stands for this cell, if there is one. It decides between
    // replacing and inserting, and gives the format to start from.
    if (rowIt != rowIndex.end())
      for (const TCellInfo& info : layout.Rows[rowIt->second].Cells)
        if (info.Col == col) existing = &info;
    const QString where =
        QStringLiteral("%1, cell %2").arg(SheetText(ASheet.Name()), CellReference(col, rowNumber));
    std::optional<QByteArray> style;
    if (!styleFor(existing, cell, style)) {
      AError = where + QStringLiteral(": the fill colour cannot be added");
      return false;
    }
    const QByteArray xml = CellXml(prefix, col, rowNumber, style, cell);
    if (existing) {
      // This cell holds the definition that other cells depend on. Overwriting it would leave them
      // without their formula, so the whole patch is refused.
      if (existing->FormulaSpansCells) {
        AError = where + QStringLiteral(": the cell holds a formula that other cells share");
        return false;
      }
      // Remembered because the calculation chain lists each formula cell and must not go on naming
      // this one.
      if (existing->HasFormula)
        APatch.RemovedFormulaCells.insert(CellReference(col, rowNumber).toLatin1());
      // With an empty text this edit deletes the old element.
      edits.push_back({existing->Begin, existing->End, xml});
    } else if (!xml.isEmpty()) {
      // Cells for an existing row wait under that row's place in the layout; cells for a missing
      // row are joined into the content of a new one.
      if (rowIt != rowIndex.end())
        rowInserts[rowIt->second].push_back({col, xml});
      else
        newRows[rowNumber] += xml;
    }
    if (!xml.isEmpty()) {
      minCol = std::min(minCol, col);
      maxCol = std::max(maxCol, col);
      minRow = std::min(minRow, rowNumber);
      maxRow = std::max(maxRow, rowNumber);
    }
  }

  // Explicit references everywhere, so that inserted cells and rows shift nothing.
  for (TRowInfo& row : layout.Rows)
    for (const TCellInfo& cell : row.Cells)
      if (!cell.HasR && !std::any_of(edits.begin(), edits.end(),
                                     [&](const TEdit& E) { return E.Begin == cell.Begin; }))
        edits.push_back({cell.NameEnd, cell.NameEnd,
                         " r=\"" + CellReference(cell.Col, row.Row).toLatin1() + '"'});

  for (size_t i = 0; i < layout.Rows.size(); ++i) {
    const TRowInfo& row = layout.Rows[i];
    // Changes to the start tag gather in this copy. It is compared with the original at the end,
    // so an untouched row causes no edit and keeps its bytes.
    QByteArray open = AData.mid(row.Open.Begin, row.Open.End - row.Open.Begin);
    const QByteArray original = open;
    if (!row.HasR) open = SetTagAttribute(open, "r", QByteArray::number(row.Row + 1));
    const auto inserts = rowInserts.find(i);
    if (inserts != rowInserts.end()) {
      // The attribute names the columns in use, counted from 1. It is widened to one range over
      // the old and the new cells: "1:3" with a cell added in column E becomes "1:5", and "1:2
      // 4:6" with one added in column C becomes "1:6".
      if (const auto spans = TagAttribute(open, "spans")) {
        int lo = INT_MAX, hi = -1;
        for (const QByteArray& part : spans->split(' '))
          for (const QByteArray& number : part.split(':')) {
            bool ok = false;
            const int v = number.toInt(&ok);
            if (ok) {
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
          }
        for (const auto& [col, xml] : inserts->second) {
          lo = std::min(lo, col + 1);
          hi = std::max(hi, col + 1);
        }
        if (hi >= lo)
          open =
              SetTagAttribute(open, "spans", QByteArray::number(lo) + ':' + QByteArray::number(hi));
      }
      if (row.CloseBegin < 0) {
        // A self-closing row opens to take its cells.
        QByteArray cells;
        for (const auto& [col, xml] : inserts->second)
          cells += xml;
        // Cuts off the "/>" and any space before it, so "<row r=\"2\" />" can go on as "<row
        // r=\"2\">" with cells and an end tag.
        open.chop(2);
        while (!open.isEmpty() && TTagScanner::IsSpace(open.back()))
          open.chop(1);
        edits.push_back(
            {row.Open.Begin, row.Open.End, open + '>' + cells + "</" + prefix + "row>"});
        // The edit above already holds the changed start tag; the one at the end of the loop would
        // cover the same range again.
        continue;
      }
      // A new cell goes before the first cell with a greater column, otherwise before the row's
      // end tag. Several may share one offset and keep their order through the stable sort.
      for (const auto& [col, xml] : inserts->second) {
        qsizetype at = row.CloseBegin;
        for (const TCellInfo& cell : row.Cells)
          if (cell.Col > col) {
            at = cell.Begin;
            break;
          }
        edits.push_back({at, at, xml});
      }
    }
    if (open != original) edits.push_back({row.Open.Begin, row.Open.End, open});
  }

  for (const auto& [rowNumber, cells] : newRows) {
    const QByteArray xml = '<' + prefix + "row r=\"" + QByteArray::number(rowNumber + 1) + "\">" +
                           cells + "</" + prefix + "row>";
    // Same rule as for cells: before the first row with a greater number, otherwise at the end of
    // the sheet data. With rows 1, 3 and 5 present, a new row 4 goes in front of row 5.
    qsizetype at = layout.SheetDataCloseBegin;
    for (const TRowInfo& row : layout.Rows)
      if (row.Row > rowNumber) {
        at = row.Open.Begin;
        break;
      }
    // With a self-closing sheetData there is neither an end tag nor a row, so no offset exists to
    // insert at.
    if (layout.SheetDataCloseBegin < 0 && at < 0) {
      // A self-closing sheetData: collected below.
      continue;
    }
    edits.push_back({at, at, xml});
  }
  // All new rows go into one edit that turns the self-closing tag into a start tag, the rows and
  // an end tag.
  if (layout.SheetDataCloseBegin < 0 && !newRows.empty()) {
    QByteArray open = AData.mid(layout.SheetDataOpen.Begin,
                                layout.SheetDataOpen.End - layout.SheetDataOpen.Begin);
    open.chop(2);
    while (!open.isEmpty() && TTagScanner::IsSpace(open.back()))
      open.chop(1);
    QByteArray rows;
    for (const auto& [rowNumber, cells] : newRows)
      rows += '<' + prefix + "row r=\"" + QByteArray::number(rowNumber + 1) + "\">" + cells + "</" +
              prefix + "row>";
    edits.push_back({layout.SheetDataOpen.Begin, layout.SheetDataOpen.End,
                     open + '>' + rows + "</" + prefix + "sheetData>"});
  }

  // The dimension only grows, and only when something was written; clearing cells does not shrink
  // it. A sheet without the tag does not get one.
  if (layout.Dimension && maxCol >= 0) {
    const QByteArray tagText =
        AData.mid(layout.Dimension->Begin, layout.Dimension->End - layout.Dimension->Begin);
    const auto ref = TagAttribute(tagText, "ref");
    int c1, r1, c2, r2;
    if (ref && ParseRange(*ref, c1, r1, c2, r2)) {
      // A sheet without rows still declares "A1". That cell is not in use, so the bounds are taken
      // from the new cells alone: writing C3 to D5 gives "C3:D5" and not "A1:D5".
      const bool emptySheet = layout.Rows.empty() && *ref == "A1";
      const int nc1 = emptySheet ? minCol : std::min(c1, minCol),
                nr1 = emptySheet ? minRow : std::min(r1, minRow);
      const int nc2 = emptySheet ? maxCol : std::max(c2, maxCol),
                nr2 = emptySheet ? maxRow : std::max(r2, maxRow);
      QByteArray newRef = CellReference(nc1, nr1).toLatin1();
      if (nc1 != nc2 || nr1 != nr2) newRef += ':' + CellReference(nc2, nr2).toLatin1();
      if (newRef != *ref)
        edits.push_back({layout.Dimension->Begin, layout.Dimension->End,
                         SetTagAttribute(tagText, "ref", newRef)});
    }
  }
  APatch.Data = ApplyEdits(AData, std::move(edits));
  return true;
}

// Where the fills and the cell formats stand in the style part. Both are referred to by position,
// so the number of existing elements is also the index of the first one added.
struct TStylesLayout {
  std::optional<TTag> FillsOpen, XfsOpen;
  qsizetype FillsClose{-1}, XfsClose{-1};
  // Counted from the elements themselves and not taken from the count attribute, which might not
  // match them.
  int FillCount{0};
  std::vector<std::pair<qsizetype, qsizetype>> Xfs; // element ranges inside cellXfs
};

// Follows the tags with a small state: outside, within the fills or within the cell formats.
// Inside a list, depth tells its direct children from what they contain, so nested elements are
// not counted. Other lists that also hold xf elements are passed over, since only those of cellXfs
// count for cells.
bool ScanStyles(const QByteArray& AData, TStylesLayout& ALayout, QString& AError) {
  TTagScanner scanner(AData);
  TTag tag;
  enum class TIn { None, Fills, CellXfs } in = TIn::None;
  int depth = 0;
  qsizetype xfBegin = -1;
  while (scanner.Next(tag)) {
    if (tag.Kind == TTag::TKind::Other) continue;
    const QByteArray local = tag.LocalName();
    if (in == TIn::None) {
      if (local == "fills" && tag.Kind == TTag::TKind::Start) {
        ALayout.FillsOpen = tag;
        in = TIn::Fills;
        depth = 0;
      } else if (local == "cellXfs" && tag.Kind == TTag::TKind::Start) {
        ALayout.XfsOpen = tag;
        in = TIn::CellXfs;
        depth = 0;
      }
      continue;
    }
    // An end tag at depth 0 belongs to the list itself, since every element opened inside it has
    // raised the depth.
    if (tag.Kind == TTag::TKind::End && depth == 0) {
      (in == TIn::Fills ? ALayout.FillsClose : ALayout.XfsClose) = tag.Begin;
      in = TIn::None;
      continue;
    }
    if (depth == 0 && tag.Kind != TTag::TKind::End) {
      if (in == TIn::Fills && local == "fill") ++ALayout.FillCount;
      if (in == TIn::CellXfs && local == "xf") {
        // A format may be self-closing or have children such as an alignment. In the second case
        // its range is completed at the matching end tag, so that a copy takes the children along.
        if (tag.Kind == TTag::TKind::Empty)
          ALayout.Xfs.push_back({tag.Begin, tag.End});
        else
          xfBegin = tag.Begin;
      }
    }
    if (tag.Kind == TTag::TKind::Start) ++depth;
    if (tag.Kind == TTag::TKind::End) {
      --depth;
      if (depth == 0 && in == TIn::CellXfs && local == "xf" && xfBegin >= 0) {
        ALayout.Xfs.push_back({xfBegin, tag.End});
        xfBegin = -1;
      }
    }
  }
  // At least one format has to exist, because ExtendStyles copies new formats from existing ones.
  // A self-closing list counts as lacking, as it offers no place to insert at.
  if (!ALayout.FillsOpen || !ALayout.XfsOpen || ALayout.FillsClose < 0 || ALayout.XfsClose < 0 ||
      ALayout.Xfs.empty()) {
    AError = QStringLiteral("the style part lacks its fills or cell formats");
    return false;
  }
  return true;
}

// Adds one solid fill per colour and, per request in order, a copy of its base cell format
// using that fill; request k gets the format index (existing formats) + k.
QByteArray ExtendStyles(const QByteArray& AData, const TStylesLayout& ALayout,
                        const std::vector<TStyleRequest>& ARequests) {
  const QByteArray prefix = ALayout.FillsOpen->Prefix();
  QByteArray newFills;
  QByteArray newXfs;
  std::map<TWorkbookColor, int> fillIndex;
  for (const TStyleRequest& request : ARequests) {
    // A colour gets one fill however many formats use it. The size is taken before the insertion:
    // with two existing fills the first colour gets index 2 and the second 3.
    const auto [it, inserted] =
        fillIndex.try_emplace(request.Color, ALayout.FillCount + int(fillIndex.size()));
    if (inserted) {
      // The workbook colour has red in its lowest byte, the file wants alpha, red, green, blue
      // from the top down. Red 0x0000FF thus becomes FFFF0000, with alpha set to opaque.
      const quint32 argb = 0xFF000000u | ((request.Color & 0xFF) << 16) | (request.Color & 0xFF00) |
                           ((request.Color >> 16) & 0xFF);
      // In a solid pattern the visible colour is the foreground colour, not the background colour.
      newFills += '<' + prefix + "fill><" + prefix + "patternFill patternType=\"solid\"><" +
                  prefix + "fgColor rgb=\"" + QByteArray::number(argb, 16).toUpper() + "\"/><" +
                  prefix + "bgColor indexed=\"64\"/></" + prefix + "patternFill></" + prefix +
                  "fill>";
    }
    // A format index that does not exist, such as one taken from an incorrect cell attribute,
    // falls back to format 0.
    const int base =
        request.BaseXf >= 0 && request.BaseXf < int(ALayout.Xfs.size()) ? request.BaseXf : 0;
    const auto& [begin, end] = ALayout.Xfs[size_t(base)];
    const QByteArray element = AData.mid(begin, end - begin);
    // Splits the copied format behind its start tag. Only the attributes of that tag change;
    // children and end tag follow unmodified.
    const qsizetype startEnd = element.indexOf('>') + 1;
    QByteArray start = element.left(startEnd);
    start = SetTagAttribute(start, "fillId", QByteArray::number(it->second));
    // Marks the fill as belonging to this format, so that it is applied and not left to the
    // underlying cell style.
    start = SetTagAttribute(start, "applyFill", "1");
    newXfs += start + element.mid(startEnd);
  }
  std::vector<TEdit> edits;
  const QByteArray fillsTag =
      AData.mid(ALayout.FillsOpen->Begin, ALayout.FillsOpen->End - ALayout.FillsOpen->Begin);
  // The counts are set to what the lists hold afterwards, which also corrects a count that did not
  // match before. The new elements go right before the end tags, so the existing indexes stay
  // valid.
  edits.push_back({ALayout.FillsOpen->Begin, ALayout.FillsOpen->End,
                   SetTagAttribute(fillsTag, "count",
                                   QByteArray::number(ALayout.FillCount + int(fillIndex.size())))});
  edits.push_back({ALayout.FillsClose, ALayout.FillsClose, newFills});
  const QByteArray xfsTag =
      AData.mid(ALayout.XfsOpen->Begin, ALayout.XfsOpen->End - ALayout.XfsOpen->Begin);
  edits.push_back(
      {ALayout.XfsOpen->Begin, ALayout.XfsOpen->End,
       SetTagAttribute(xfsTag, "count",
                       QByteArray::number(qsizetype(ALayout.Xfs.size() + ARequests.size())))});
  edits.push_back({ALayout.XfsClose, ALayout.XfsClose, newXfs});
  return ApplyEdits(AData, std::move(edits));
}

// Drops the calculation-chain entries of cells whose formula was overwritten; false in
// AKeepPart when no entry is left.
QByteArray PatchCalcChain(const QByteArray& AData,
                          const QHash<QByteArray, QSet<QByteArray>>& ARemoved, bool& AKeepPart) {
  // An entry may leave out its sheet id and then takes the one of the entry before it. Removing an
  // entry can therefore take the id away from those behind it, which is repaired below.
  TTagScanner scanner(AData);
  TTag tag;
  std::vector<TEdit> edits;
  QByteArray sheetId;     // effective id of the current entry
  QByteArray keptSheetId; // effective id of the last kept entry
  int kept = 0;
  while (scanner.Next(tag)) {
    if (tag.Kind == TTag::TKind::Other || tag.LocalName() != "c" || tag.Kind == TTag::TKind::End)
      continue;
    const QByteArray text = AData.mid(tag.Begin, tag.End - tag.Begin);
    const auto id = TagAttribute(text, "i");
    if (id) sheetId = *id;
    const auto ref = TagAttribute(text, "r");
    // The removed cells are grouped under the sheet id as text, the same form the attribute has
    // here.
    if (ref && ARemoved.value(sheetId).contains(*ref)) {
      edits.push_back({tag.Begin, tag.End, {}});
      continue;
    }
    ++kept;
    // Restores an id that was lost with a removed entry. With A1 carrying i="1" and A2 carrying
    // none, removing A1 leaves A2 with i="1" written out. When the last kept entry already has the
    // same id, nothing needs to change.
    if (!id && sheetId != keptSheetId)
      edits.push_back({tag.Begin, tag.End, SetTagAttribute(text, "i", sheetId)});
    keptSheetId = sheetId;
  }
  AKeepPart = kept > 0;
  return ApplyEdits(AData, std::move(edits));
}

// Removes the elements named ALocalName whose attribute AAttribute (after AMap) equals AValue.
QByteArray RemoveElements(const QByteArray& AData, const QByteArray& ALocalName,
                          const QByteArray& AAttribute,
                          const std::function<bool(const QByteArray&)>& AMatches) {
  TTagScanner scanner(AData);
  TTag tag;
  std::vector<TEdit> edits;
  while (scanner.Next(tag)) {
    // Considers self-closing elements only, since removing a single tag is then enough. Which
    // values match is up to the callback; elements without the attribute stay.
    if (tag.Kind != TTag::TKind::Empty || tag.LocalName() != ALocalName) continue;
    const auto value = TagAttribute(AData.mid(tag.Begin, tag.End - tag.Begin), AAttribute);
    if (value && AMatches(*value)) edits.push_back({tag.Begin, tag.End, {}});
  }
  return ApplyEdits(AData, std::move(edits));
}

// ---- sheets the package does not hold yet ----

const QByteArray WorksheetRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const QByteArray RelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// For values in double quotes, where a quote character would end the value early.
QByteArray EscapeXmlAttribute(const QString& AText) {
  return EscapeXmlText(AText).replace('"', "&quot;");
}

// A worksheet part of the sheet's cells; fills take their formats through AStyleIndex.
bool NewSheetXml(
    const TWorksheet& ASheet,
    const std::function<std::optional<int>(int ABaseXf, TWorkbookColor AColor)>& AStyleIndex,
    QByteArray& AXml) {
  // Builds the part from nothing, without a namespace prefix, which is why CellXml gets an empty
  // one. Text and numbers thus take the same form as in a patched sheet.
  AXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
      RelationshipsNamespace + "\"><sheetData>";
  // The row that is open, or -1 for none. A new row starts whenever the number changes, so the
  // cells must arrive row by row, with rising columns.
  int row = -1;
  bool ok = true;
  ASheet.ForEachCell([&](int ACol, int ARow, const TWorkbookCell& ACell) {
    // The callback cannot stop the walk, so after a failure the remaining cells are ignored.
    if (!ok) return;
    std::optional<QByteArray> style;
    if (ACell.HasFill) {
      const std::optional<int> index = AStyleIndex(0, ACell.FillColor);
      if (!index) {
        ok = false;
        return;
      }
      style = QByteArray::number(*index);
    }
    const QByteArray cell = CellXml(QByteArray(), ACol, ARow, style, &ACell);
    // Comes before the row is opened, so a row whose cells produce nothing leaves no empty
    // element.
    if (cell.isEmpty()) return;
    if (ARow != row) {
      if (row >= 0) AXml += "</row>";
      row = ARow;
      AXml += "<row r=\"" + QByteArray::number(ARow + 1) + "\">";
    }
    AXml += cell;
  });
  if (row >= 0) AXml += "</row>";
  AXml += "</sheetData></worksheet>";
  // False means that a format could not be supplied. The text is then incomplete, and the reason
  // is left with whoever gave AStyleIndex.
  return ok;
}

// Puts AText in front of the closing tag of the element ALocalName.
bool InsertBeforeEnd(QByteArray& AData, const QByteArray& ALocalName, const QByteArray& AText) {
  TTagScanner scanner(AData);
  TTag tag;
  // The last matching end tag counts, which for a root element is its own. A self-closing element
  // has none, and the function then returns false with AData unchanged.
  qsizetype at = -1;
  while (scanner.Next(tag))
    if (tag.Kind == TTag::TKind::End && tag.LocalName() == ALocalName) at = tag.Begin;
  if (at < 0) return false;
  AData.insert(at, AText);
  return true;
}

// Describes a sheet that the package does not have yet. PatchXLSX fills these in before any sheet
// is written, and keeps them under the case-folded sheet name.
struct TAddedSheet {
  QString Name;
  QString Part;
  // Ties the sheet's entry in the workbook part to its relationship; both are written from this
  // value.
  QByteArray RelId;
  int SheetId{0};
};

// The workbook part with its sheets in the workbook's order: the package's own sheet tags as
// they were, new ones between them; sheet-local names and the view follow their sheets.
bool ReorderWorkbookSheets(QByteArray& AData, const TWorkbook& AWorkbook,
                           const QList<TSheetEntry>& AOld,
                           const QHash<QString, TAddedSheet>& AAdded, QString& AError) {
  // One scan collects the range between the sheets tags, the text of each sheet tag and the tags
  // that refer to sheets by position. The list is then built anew in workbook order, and the
  // positions are translated. AData changes only at the very end, so the collected offsets stay
  // valid until then.
  TTagScanner scanner(AData);
  TTag tag;
  qsizetype sheetsBegin = -1;
  qsizetype sheetsEnd = -1;
  QByteArray prefix;
  QList<QByteArray> oldTags;
  std::vector<TEdit> edits;
  QList<TTag> remapped;
  while (scanner.Next(tag)) {
    const QByteArray local = tag.LocalName();
    if (local == "sheets" && tag.Kind == TTag::TKind::Start) {
      sheetsBegin = tag.End;
      prefix = tag.Prefix();
    } else if (local == "sheets" && tag.Kind == TTag::TKind::End) {
      sheetsEnd = tag.Begin;
    } else if (local == "sheet" && sheetsBegin >= 0 && sheetsEnd < 0) {
      // Each entry is moved as the text of a single tag, which works only when it is self-closing.
      if (tag.Kind != TTag::TKind::Empty) {
        AError = QStringLiteral("a sheet entry of the workbook part has content");
        return false;
      }
      oldTags << AData.mid(tag.Begin, tag.End - tag.Begin);
    } else if ((local == "definedName" || local == "workbookView") &&
               (tag.Kind == TTag::TKind::Start || tag.Kind == TTag::TKind::Empty)) {
      remapped << tag;
    }
  }
  // Old tags and old entries are matched by position, so their numbers must agree; otherwise a
  // name could be joined with another sheet's tag.
  if (sheetsBegin < 0 || sheetsEnd < sheetsBegin || oldTags.size() != AOld.size()) {
    AError = QStringLiteral("the sheet list of the workbook part cannot be read");
    return false;
  }
  // Sheet names are compared without regard to case, here as in PatchXLSX.
  QHash<QString, int> oldIndex;
  for (qsizetype i = 0; i < AOld.size(); ++i)
    oldIndex.insert(AOld.at(i).Name.toCaseFolded(), int(i));
  QByteArray list;
  QList<int> newIndexOfOld(AOld.size(), 0);
  for (int i = 0; i < AWorkbook.SheetCount(); ++i) {
    const QString name = AWorkbook.Sheet(i)->Name();
    if (const auto it = oldIndex.constFind(name.toCaseFolded()); it != oldIndex.constEnd()) {
      list += oldTags.at(*it);
      newIndexOfOld[*it] = i;
      continue;
    }
    // PatchXLSX has created an entry for each sheet whose name the package does not know, under
    // the same folded name.
    const TAddedSheet& added = AAdded.value(name.toCaseFolded());
    // The entry declares the namespace of its relationship itself: the others may do so too.
    list += '<' + prefix + "sheet xmlns:r=\"" + RelationshipsNamespace + "\" name=\"" +
            EscapeXmlAttribute(name) + "\" sheetId=\"" + QByteArray::number(added.SheetId) +
            "\" r:id=\"" + added.RelId + "\"/>";
  }
  edits.push_back({sheetsBegin, sheetsEnd, list});
  for (const TTag& t : std::as_const(remapped)) {
    QByteArray text = AData.mid(t.Begin, t.End - t.Begin);
    const QByteArray original = text;
    // All three attributes are positions in the sheet list. When a new sheet goes in front of two
    // old ones, those move to 1 and 2, so activeTab="1" becomes "2" and the same sheet stays
    // active. A value outside the old list is left as it is.
    for (const QByteArray attribute :
         {QByteArray("localSheetId"), QByteArray("activeTab"), QByteArray("firstSheet")}) {
      const std::optional<QByteArray> value = TagAttribute(text, attribute);
      bool ok = false;
      const int index = value ? value->toInt(&ok) : -1;
      if (ok && index >= 0 && index < newIndexOfOld.size())
        text = SetTagAttribute(text, attribute, QByteArray::number(newIndexOfOld.at(index)));
    }
    if (text != original) edits.push_back({t.Begin, t.End, text});
  }
  AData = ApplyEdits(AData, std::move(edits));
  return true;
}
} // namespace

// Reads references such as "AB12" or "$AB$12" with upper-case letters into zero-based indexes. The
// outputs are written only on success, so callers such as ReadWorksheet keep their position after
// a failure.
bool ParseCellReference(QStringView AText, int& ACol, int& ARow) {
  qsizetype i = 0;
  const qsizetype n = AText.size();
  if (i < n && AText.at(i) == QLatin1Char('$')) ++i;
  qint64 col = 0;
  int letters = 0;
  while (i < n && AText.at(i) >= QLatin1Char('A') && AText.at(i) <= QLatin1Char('Z') &&
         letters < 4) {
    // The letters count from 1 with no zero digit: "AB" is 1 * 26 + 2 = 28, which is index 27. At
    // most four letters and eight digits are taken, so neither number can overflow.
    col = col * 26 + (AText.at(i).unicode() - 'A' + 1);
    ++i;
    ++letters;
  }
  if (letters == 0) return false;
  if (i < n && AText.at(i) == QLatin1Char('$')) ++i;
  qint64 row = 0;
  int digits = 0;
  while (i < n && AText.at(i) >= QLatin1Char('0') && AText.at(i) <= QLatin1Char('9') &&
         digits < 8) {
    row = row * 10 + (AText.at(i).unicode() - '0');
    ++i;
    ++digits;
  }
  // Characters left over, including letters or digits beyond those limits, make the reference
  // invalid.
  if (digits == 0 || i != n || row < 1 || row > WorkbookMaxRows || col > WorkbookMaxCols)
    return false;
  ACol = int(col - 1);
  ARow = int(row - 1);
  return true;
}

// The inverse of ParseCellReference. Because the letters have no zero, 1 is subtracted at each
// step: index 27 starts with 28, gives "B", goes on with 1 and gives "A", so the result is "AB".
QString CellReference(int ACol, int ARow) {
  QString letters;
  for (int n = ACol + 1; n > 0; n = (n - 1) / 26)
    letters.prepend(QChar(char16_t('A' + (n - 1) % 26)));
  return letters + QString::number(ARow + 1);
}

// Reads the whole workbook. The shared strings come before the sheets, because cells are resolved
// against them while reading. On a failure or a stop, AWorkbook keeps the sheets added up to then,
// so the caller must not use it.
bool ReadXLSX(const QByteArray& AData, const QString& AFileName, TWorkbook& AWorkbook,
              QString* AError, const TWorkbookProgress& AProgress) {
  TPackage package;
  QString error;
  TPackageInfo info;
  QStringList strings;
  if (!package.Open(AData, false, error) || !ReadPackageInfo(package, info, error) ||
      !ReadSharedStrings(package, info.SharedStringsPart, strings, error)) {
    SetError(AError, XLSXFileWithFile(AFileName, error));
    return false;
  }
  for (qsizetype i = 0; i < info.Sheets.size(); ++i) {
    // The callback gets the index and the number of sheets; a true result stops the work.
    if (AProgress && AProgress(int(i), int(info.Sheets.size()))) {
      SetError(AError, QStringLiteral("Break by user"));
      return false;
    }
    const TSheetEntry& entry = info.Sheets.at(i);
    // Every entry gets a sheet, even one without cells, so that the workbook's order matches the
    // package.
    TWorksheet* sheet = AWorkbook.AddSheet(entry.Name);
    if (!entry.IsWorksheet) continue; // chart and dialog sheets hold no cells
    // PatchXLSX finds the part to change through this name.
    sheet->SetSourcePart(entry.Part);
    if (!ReadWorksheet(package, entry.Part, strings, *sheet, error)) {
      SetError(AError, XLSXFileWithFile(AFileName, error));
      return false;
    }
  }
  return true;
}

// Works in stages that build on each other: new sheets get names and ids, the changed sheets are
// patched, then the style part, the calculation chain and the workbook part follow. Only when all
// new contents exist is a copy of the package opened and changed, so a failure in an earlier stage
// leaves nothing half written. ASource itself is not modified.
bool PatchXLSX(const QByteArray& ASource, const TWorkbook& AWorkbook, QByteArray& AResult,
               QString* AError, const TWorkbookProgress& AProgress,
               QHash<QString, QString>* ANewParts) {
  TPackage reader;
  QString error;
  TPackageInfo info;
  if (!reader.Open(ASource, false, error) || !ReadPackageInfo(reader, info, error)) {
    SetError(AError, error);
    return false;
  }
  // Keyed in lower case, because part names ignore letter case.
  QHash<QString, QString> sheetIds; // part -> sheetId
  for (const TSheetEntry& entry : std::as_const(info.Sheets))
    sheetIds.insert(entry.Part.toLower(), entry.SheetId);

  // Fill colours need new cell formats; they are numbered as the sheets ask for them.
  const bool haveStyles = !info.StylesPart.isEmpty() && reader.Has(info.StylesPart);
  QByteArray styles;
  TStylesLayout stylesLayout;
  bool stylesScanned = false;
  QString styleError;
  // The order of this list fixes the format numbers already handed out: ExtendStyles appends one
  // format per request in the same order. Entries must not be reordered or removed.
  std::vector<TStyleRequest> wanted;
  std::map<TStyleRequest, int> wantedIndex;
  // Gives the number of the format that a fill will have once the style part is extended. The
  // style part is read at the first request, so a patch without fills neither needs nor touches
  // it.
  auto styleIndex = [&](int ABaseXf, TWorkbookColor AColor) -> std::optional<int> {
    if (!haveStyles) {
      styleError = QStringLiteral("the workbook has no style part for a fill colour");
      return std::nullopt;
    }
    if (!stylesScanned) {
      QString partError;
      if (!reader.Read(info.StylesPart, styles, partError) ||
          !CheckWellFormed(styles, info.StylesPart, partError)) {
        styleError = partError;
        return std::nullopt;
      }
      if (!ScanStyles(styles, stylesLayout, partError)) {
        styleError = QStringLiteral("%1: %2").arg(info.StylesPart, partError);
        return std::nullopt;
      }
      stylesScanned = true;
    }
    const TStyleRequest request{ABaseXf, AColor};
    // With five existing formats the first request gets 5 and the next different one 6; a repeated
    // request gets its old number back. The number is stored at the first request and stays fixed.
    const auto [it, inserted] =
        wantedIndex.try_emplace(request, int(stylesLayout.Xfs.size() + wanted.size()));
    if (inserted) wanted.push_back(request);
    return it->second;
  };

  // Holds the bytes of each new part until the package is written. The maps below and the zip
  // sources point into it, so it must be a container that does not move its elements when it
  // grows.
  std::list<QByteArray> newParts;
  // Inserting under a name that is already present redirects it to newer bytes, which is how a
  // later stage builds on an earlier one.
  QMap<QString, QByteArray*> replaced;
  QMap<QString, QByteArray*> addedParts;
  // Grouped by sheet id, the form in which the calculation chain refers to sheets.
  QHash<QByteArray, QSet<QByteArray>> removedFormulas;
  // Sheets the package lacks get parts, relationships and content types of their own.
  QSet<QString> oldNames;
  int maxSheetId = 0;
  for (const TSheetEntry& entry : std::as_const(info.Sheets)) {
    oldNames.insert(entry.Name.toCaseFolded());
    maxSheetId = std::max(maxSheetId, entry.SheetId.toInt());
  }
  QHash<QString, TAddedSheet> added;
  const QString workbookFolder = PartFolder(info.WorkbookPart);
  const QString sheetFolder =
      (workbookFolder.isEmpty() ? QString() : workbookFolder + QLatin1Char('/')) +
      QStringLiteral("worksheets/");
  // Kept across all new sheets. The package does not know the names given out here, so the number
  // has to move on by itself: with sheet1 and sheet2 present, two new sheets become sheet3 and
  // sheet4.
  int partNumber = 1;
  for (int s = 0; s < AWorkbook.SheetCount(); ++s) {
    const QString name = AWorkbook.Sheet(s)->Name();
    if (oldNames.contains(name.toCaseFolded())) continue;
    TAddedSheet sheet;
    sheet.Name = name;
    while (reader.Has(sheetFolder + QStringLiteral("sheet%1.xml").arg(partNumber)))
      ++partNumber;
    sheet.Part = sheetFolder + QStringLiteral("sheet%1.xml").arg(partNumber++);
    // One above the highest id in use, so no existing id is taken a second time.
    sheet.SheetId = ++maxSheetId;
    // The prefix keeps the new id apart from the plain numbered ids that writers commonly use.
    sheet.RelId = "rIdPemla" + QByteArray::number(sheet.SheetId);
    added.insert(name.toCaseFolded(), sheet);
  }
  for (int s = 0; s < AWorkbook.SheetCount(); ++s) {
    const TWorksheet* sheet = AWorkbook.Sheet(s);
    if (AProgress && AProgress(s, AWorkbook.SheetCount())) {
      SetError(AError, QStringLiteral("Break by user"));
      return false;
    }
    if (const auto it = added.constFind(sheet->Name().toCaseFolded()); it != added.constEnd()) {
      QByteArray xml;
      if (!NewSheetXml(*sheet, styleIndex, xml)) {
        SetError(AError, styleError);
        return false;
      }
      newParts.push_back(xml);
      addedParts.insert(it->Part, &newParts.back());
      if (ANewParts) ANewParts->insert(sheet->Name(), it->Part);
      continue;
    }
    // An unchanged sheet is not even read; its part stays in the package as it was.
    if (!sheet->HasChanges()) continue;
    QByteArray data;
    if (!reader.Read(sheet->SourcePart(), data, error)) {
      SetError(AError, error);
      return false;
    }
    TSheetPatch patch;
    if (!PatchSheet(data, *sheet, styleIndex, patch, error)) {
      // When a fill was the cause, the reason noted by styleIndex says more than the general
      // message of PatchSheet.
      SetError(AError, styleError.isEmpty() ? error : styleError);
      return false;
    }
    newParts.push_back(patch.Data);
    replaced.insert(sheet->SourcePart(), &newParts.back());
    if (!patch.RemovedFormulaCells.isEmpty())
      removedFormulas[sheetIds.value(sheet->SourcePart().toLower()).toUtf8()].unite(
          patch.RemovedFormulaCells);
  }
  // Only now have all sheets made their requests, so the list of new formats is complete.
  if (!wanted.empty()) {
    newParts.push_back(ExtendStyles(styles, stylesLayout, wanted));
    replaced.insert(info.StylesPart, &newParts.back());
  }
  bool dropCalcChain = false;
  // The chain matters only when a formula was overwritten, and a package may do without one.
  if (!removedFormulas.isEmpty() && !info.CalcChainPart.isEmpty() &&
      reader.Has(info.CalcChainPart)) {
    QByteArray chain;
    if (!reader.Read(info.CalcChainPart, chain, error) ||
        !CheckWellFormed(chain, info.CalcChainPart, error)) {
      SetError(AError, error);
      return false;
    }
    bool keep = true;
    newParts.push_back(PatchCalcChain(chain, removedFormulas, keep));
    if (keep) {
      replaced.insert(info.CalcChainPart, &newParts.back());
    } else {
      // An empty chain is invalid: the part, its relationship and its content type go.
      dropCalcChain = true;
      const QString relsPart = RelsPartOf(info.WorkbookPart);
      QByteArray rels, types;
      const QString typesPart = QStringLiteral("[Content_Types].xml");
      if (!reader.Read(relsPart, rels, error) || !CheckWellFormed(rels, relsPart, error) ||
          !reader.Read(typesPart, types, error) || !CheckWellFormed(types, typesPart, error)) {
        SetError(AError, error);
        return false;
      }
      const QString folder = PartFolder(info.WorkbookPart);
      const QString chainPart = info.CalcChainPart;
      // A target may be relative or start at the root, so it is resolved in the same way as on
      // reading before it is compared.
      newParts.push_back(
          RemoveElements(rels, "Relationship", "Target", [&](const QByteArray& ATarget) {
            return ResolveTarget(folder, QString::fromUtf8(ATarget))
                       .compare(chainPart, Qt::CaseInsensitive) == 0;
          }));
      replaced.insert(relsPart, &newParts.back());
      // Content types name parts by their absolute path, so the comparison puts a slash in front.
      newParts.push_back(
          RemoveElements(types, "Override", "PartName", [&](const QByteArray& AName) {
            return QString::fromUtf8(AName).compare(QLatin1Char('/') + chainPart,
                                                    Qt::CaseInsensitive) == 0;
          }));
      replaced.insert(QStringLiteral("[Content_Types].xml"), &newParts.back());
    }
  }

  if (!added.isEmpty()) {
    const QString relsPart = RelsPartOf(info.WorkbookPart);
    const QString typesPart = QStringLiteral("[Content_Types].xml");
    QByteArray workbook, rels, types;
    // A part that an earlier step replaced is changed further.
    const auto current = [&](const QString& APart, QByteArray& AData) {
      if (const auto it = replaced.constFind(APart); it != replaced.constEnd()) {
        AData = **it;
        return true;
      }
      // A part read fresh from the package still has to pass the check that the tag scanner relies
      // on.
      return reader.Read(APart, AData, error) && CheckWellFormed(AData, APart, error);
    };
    if (!current(info.WorkbookPart, workbook) || !current(relsPart, rels) ||
        !current(typesPart, types)) {
      SetError(AError, error);
      return false;
    }
    if (!ReorderWorkbookSheets(workbook, AWorkbook, info.Sheets, added, error)) {
      SetError(AError, QStringLiteral("%1: %2").arg(info.WorkbookPart, error));
      return false;
    }
    QByteArray relations, overrides;
    for (const TAddedSheet& sheet : std::as_const(added)) {
      // The target is relative to the workbook part's folder, so the folder is cut from the part
      // name: "xl/worksheets/sheet3.xml" is written as "worksheets/sheet3.xml". The content type
      // below needs the full path instead.
      relations += "<Relationship Id=\"" + sheet.RelId + "\" Type=\"" + WorksheetRelType +
                   "\" Target=\"worksheets/" + sheet.Part.mid(sheetFolder.size()).toUtf8() + "\"/>";
      overrides += "<Override PartName=\"/" + sheet.Part.toUtf8() +
                   "\" "
                   "ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    if (!InsertBeforeEnd(rels, "Relationships", relations) ||
        !InsertBeforeEnd(types, "Types", overrides)) {
      SetError(AError, QStringLiteral(
                           "the relationships or content types of the package cannot be extended"));
      return false;
    }
    // Replaces the entries that the calculation chain stage may have made for the same parts;
    // their contents are already included, because current started from them.
    for (auto [part, data] : {std::pair{info.WorkbookPart, &workbook}, std::pair{relsPart, &rels},
                              std::pair{typesPart, &types}}) {
      newParts.push_back(*data);
      replaced.insert(part, &newParts.back());
    }
  }

  // Declared after newParts and so destroyed before it: the archive is gone before the bytes that
  // its sources point to.
  TPackage writer;
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/pemla-patch-XXXXXX"));
  const QString workFile = work.filePath(QStringLiteral("package.zip"));
  bool opened = false;
  {
    // The block closes the file before libzip opens it. The flush belongs to the test, since a
    // write error may show only when buffered data reaches the disk.
    QFile file(workFile);
    opened = work.isValid() && file.open(QIODevice::WriteOnly) &&
             file.write(ASource) == ASource.size() && file.flush();
    file.close();
    if (!opened)
      error = QStringLiteral("no temporary file for the package: ") + file.errorString();
    else
      opened = writer.OpenFile(workFile, error);
  }
  if (!opened) {
    SetError(AError, error);
    return false;
  }
  for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
    const qint64 index = writer.IndexOf(it.key());
    // With 0 as the last argument libzip neither copies nor frees the bytes. It reads them when
    // the package is closed, so they have to stay in newParts until then.
    zip_source_t* source = zip_source_buffer(writer.Zip(), it.value()->constData(),
                                             zip_uint64_t(it.value()->size()), 0);
    if (index < 0 || !source ||
        zip_file_replace(writer.Zip(), zip_uint64_t(index), source, 0) < 0) {
      // libzip takes over the source only on success. After a failure it still belongs to this
      // function.
      if (source) zip_source_free(source);
      SetError(AError, QStringLiteral("%1: %2").arg(it.key(),
                                                    QString::fromUtf8(zip_strerror(writer.Zip()))));
      return false;
    }
    zip_set_file_compression(writer.Zip(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
  }
  for (auto it = addedParts.cbegin(); it != addedParts.cend(); ++it) {
    zip_source_t* source = zip_source_buffer(writer.Zip(), it.value()->constData(),
                                             zip_uint64_t(it.value()->size()), 0);
    // The flag marks the name as UTF-8. Without an overwrite flag, adding a name that already
    // exists fails.
    const zip_int64_t index =
        source ? zip_file_add(writer.Zip(), it.key().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8)
               : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      SetError(AError, QStringLiteral("%1: %2").arg(it.key(),
                                                    QString::fromUtf8(zip_strerror(writer.Zip()))));
      return false;
    }
    zip_set_file_compression(writer.Zip(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
  }
  if (dropCalcChain) {
    // Deleting only marks the entry; the package changes when it is closed. The part goes together
    // with its relationship and content type, which were removed from their parts above.
    const qint64 index = writer.IndexOf(info.CalcChainPart);
    if (index >= 0) zip_delete(writer.Zip(), zip_uint64_t(index));
  }
  // Only here is the archive written, with all replacements, additions and deletions together, and
  // then read back into AResult.
  if (!writer.Close(AResult, error)) {
    SetError(AError, QStringLiteral("the package could not be written: ") + error);
    return false;
  }
  return true;
}
