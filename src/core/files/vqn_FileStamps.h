// File-name stamps: the date-time after "=" at the end of a name, the time-code prefix, the file
// type.
#pragma once

#include "core/system/vqn_Object.h"

#include <QString>

// The stamp at the end of the name without folder and extension (storage form,
// "2013-05-17 14-30-00" or "2013-05-17"); 0 when there is none.
TDateTime FileNameStamp(const QString& AFileName);
TDateTime FileNameStampDate(const QString& AFileName);
TDateTime FileNameStampTime(const QString& AFileName);
// The stamp's characters; empty when there is none. A midnight stamp is the date alone.
QString FileNameStampText(const QString& AFileName);
// The name with ADateTime as its stamp: an existing stamp is replaced, else "=" and the stamp are
// put before the extension.
QString StampFileName(const QString& AFileName, TDateTime ADateTime);
// The time code at the start of the name; a sub-year code wins over the year read from the same
// name. Tries every frequency of the "Frequency" table.
QString FileNameTimeCode(const QString& AFileName);
// The ID of the "DataFileType" record whose DefCode is the extension without the dot; empty when
// none.
QString FileTypeIDOfFile(const QString& AFileName);
