/*
 * Reads facts out of file names: a date or date-time at the end, a time code at the start and a
 * file type from the extension. The stamp functions drop folder and extension and let the text
 * formatter decide whether the last 19 or 10 characters are a date, with 0 meaning none.
 * StampFileName uses the text found that way to know how much to cut off. Time code and file type
 * also need the local record stores and come back empty without them.
 */
#include "core/files/vqn_FileStamps.h"

#include <cmath>

#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/system/all_Files.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace {

constexpr int DateTimeStampLength = 19; // "2013-05-17 14-30-00"
constexpr int DateStampLength = 10;     // "2013-05-17"

// The name without folder and extension.
QString BareName(const QString& AFileName) {
  // Without a folder lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
  const QString name = RemoveFileExt(AFileName);
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

IRecordStore* LocalStore(const QString& ATableName) {
  return Services().Stores ? Services().Stores->LocalStore(ATableName) : nullptr;
}

} // namespace

TDateTime FileNameStamp(const QString& AFileName) {
  const QString name = BareName(AFileName);
  if (name.size() < DateStampLength) return 0;
  TDateTime result = 0;
  if (name.size() >= DateTimeStampLength)
    result = ALTFormatText().TextToDateTime(name.right(DateTimeStampLength));
  // "A=2013-05-17" has 12 characters, too few for the long form, and is read only here.
  if (result == 0) result = ALTFormatText().TextToDate(name.right(DateStampLength));
  return result;
}

TDateTime FileNameStampDate(const QString& AFileName) {
  return std::trunc(FileNameStamp(AFileName));
}

// The fraction of the day; a date-only stamp and no stamp both give 0.
TDateTime FileNameStampTime(const QString& AFileName) {
  const TDateTime stamp = FileNameStamp(AFileName);
  return stamp - std::trunc(stamp);
}

QString FileNameStampText(const QString& AFileName) {
  const QString name = BareName(AFileName);
  if (name.size() >= DateTimeStampLength) {
    const QString text = name.right(DateTimeStampLength);
    const TDateTime stamp = ALTFormatText().TextToDateTime(text);
    if (stamp != 0 && stamp != std::trunc(stamp)) return text;
  }
  if (name.size() >= DateStampLength) {
    const QString text = name.right(DateStampLength);
    if (ALTFormatText().TextToDate(text) != 0) return text;
  }
  return {};
}

QString StampFileName(const QString& AFileName, TDateTime ADateTime) {
  const QString ext = ExtractFileExtNoDot(AFileName);
  QString name = RemoveFileExt(AFileName);
  const QString stamp = FileNameStampText(AFileName);
  // Cutting a stamp leaves the "=" before it, so only an unstamped name gains one: "A=2013-05-17"
  // is cut to "A=", "A" is extended to "A=".
  if (stamp.isEmpty())
    name += QLatin1Char('=');
  else
    name.chop(stamp.size());
  name += ALTFormatText().DateTimeToText(ADateTime);
  // A name that ends in a dot keeps it.
  if (!ext.isEmpty() || AFileName.endsWith(QLatin1Char('.'))) name += QLatin1Char('.') + ext;
  return name;
}

QString FileNameTimeCode(const QString& AFileName) {
  const QString name = BareName(AFileName);
  if (name.size() <= 3) return {};
  IRecordStore* store = LocalStore(QStringLiteral("Frequency"));
  // Only the number of records matters here: it bounds the frequency codes tried from 0 up.
  const qsizetype count = store && store->Records() ? store->Records()->Count() : 0;
  QString result;
  for (int frequency = 0; frequency < count; ++frequency) {
    const QString code = name.left(TimeCodeLength(frequency));
    if (!IsValidTimeCode(code, frequency)) continue;
    result = code;
    // A match at frequency 0 is kept provisionally; the first match at a higher one replaces it
    // and ends the search.
    if (frequency != 0) break;
  }
  return result;
}

QString FileTypeIDOfFile(const QString& AFileName) {
  IRecordStore* store = LocalStore(QStringLiteral("DataFileType"));
  if (!store || !store->Records()) return {};
  const TRecord* record = store->Records()->GetByDefCode(ExtractFileExtNoDot(AFileName));
  return record ? record->ID() : QString();
}
