/*
 * Builds program files for econometric software. A shell picked by software number creates the
 * program file object, which collects lines as a string list and saves them as Windows-1252 text.
 * The EViews variant adds that language's statements and turns dates into period codes at the
 * shell's frequency. A folder must be set before saving, or nothing is written.
 */
#include "analysis/models/vqn_Shells.h"

#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/system/all_Encoding.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

QString NormalizedPath(const QString& APath) {
  QString path = APath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path;
}

// A lone "/" is kept, so the root folder does not turn into an empty path; "/m/a//" becomes
// "/m/a".
QString WithoutTrailingSeparator(const QString& APath) {
  QString path = NormalizedPath(APath);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  return path;
}

// An empty folder gives the bare name, not "/name", which would point to the root.
QString JoinPath(const QString& AFolder, const QString& AName) {
  if (AFolder.isEmpty()) return AName;
  if (AFolder.endsWith(QLatin1Char('/'))) return AFolder + AName;
  return AFolder + QLatin1Char('/') + AName;
}

// A quoted path in a program line ends at a double quote; a line break would start a new line.
bool IsQuotablePath(const QString& APath) {
  for (const QChar c : APath)
    if (c == QLatin1Char('"') || c.category() == QChar::Other_Control) return false;
  return true;
}

} // namespace

TEconometricShell::TEconometricShell(TObject* AOwner) : TShell(AOwner) {}

TEconometricShell::~TEconometricShell() = default;

std::unique_ptr<TProgFile> TEconometricShell::CreateProgFile() {
  return std::make_unique<TProgFile>(this);
}

std::unique_ptr<TProgFile> TEviewsShell::CreateProgFile() {
  return std::make_unique<TEviewsProgFile>(this);
}

// An unknown number still yields a shell, the plain one, whose program file has no EViews
// statements.
std::unique_ptr<TEconometricShell> CreateEconometricShell(int ASoftwareID, TObject* AOwner) {
  switch (ASoftwareID) {
  case 1:
    return TEconometricShell::Create<TEviewsShell>(AOwner);
  case 2:
    return TEconometricShell::Create<TOxShell>(AOwner);
  default:
    return TEconometricShell::Create<TEconometricShell>(AOwner);
  }
}

// TProgFile

void TProgFile::SetFileName(const QString& AValue) {
  FFileName = NormalizedPath(AValue);
  const qsizetype slash = FFileName.lastIndexOf(QLatin1Char('/'));
  // The slash stays in the part handed over so that "/x.prg" gives the folder "/" and not an empty
  // one. A name without a slash clears the folder.
  FFolder = slash < 0 ? QString() : WithoutTrailingSeparator(FFileName.left(slash + 1));
  FSimpleFileName = slash < 0 ? FFileName : FFileName.mid(slash + 1);
}

void TProgFile::SetFolder(const QString& AValue) {
  FFolder = WithoutTrailingSeparator(AValue);
  FFileName = JoinPath(FFolder, FSimpleFileName);
}

void TProgFile::SetSimpleFileName(const QString& AValue) {
  // Unlike SetFileName, this leaves the folder alone: a slash in the name is not split off.
  FSimpleFileName = NormalizedPath(AValue);
  FFileName = JoinPath(FFolder, FSimpleFileName);
}

int TProgFile::Frequency() const {
  return FShell ? FShell->Frequency() : -1;
}

void TProgFile::AddBlank() {
  Add(QString());
}

void TProgFile::AddLines(const QString& AText) {
  TSafeStringList lines;
  lines.SetText(AText);
  AddStrings(lines);
}

// Empty for the base folder itself. The prefix ends in a slash so that "/m/ab" is not taken to lie
// below "/m/a"; "/m/a/b" gives "b".
QString TProgFile::RelativeFolder(const QString& AFolder) const {
  const QString base = WithoutTrailingSeparator(FFolder);
  const QString folder = WithoutTrailingSeparator(AFolder);
  if (folder == base) return {};
  // Stored folders may carry a drive letter that no Linux folder has, so plain text first.
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  if (folder.startsWith(prefix)) return folder.mid(prefix.size());
  return QDir(base).relativeFilePath(folder);
}

bool TProgFile::Save(TInformer* AInformer, QString* AError) const {
  // A missing folder counts as success with nothing written, so true does not prove that a file
  // exists.
  if (FFolder.isEmpty() || !QFileInfo(FFolder).isDir()) return true;
  QString error;
  QByteArray bytes;
  qsizetype bad = -1;
  // The whole text is encoded before the file is touched, so a character that does not fit leaves
  // an earlier file as it was.
  if (!TryEncodeWindows1252(Text(), bytes, &bad)) {
    error = QStringLiteral(
                "The program holds a character that Windows-1252 cannot hold (at character %1).")
                .arg(bad + 1);
  } else {
    WriteFileAtomically(FFileName, bytes, &error);
  }
  // The error text alone decides the outcome, for the encoding and the writing alike.
  if (error.isEmpty()) return true;
  if (AError) *AError = error;
  if (AInformer)
    AInformer->NotifyFailed(FFileName, error, QStringLiteral("Unable to write program file."));
  return false;
}

// TEviewsProgFile

void TEviewsProgFile::AddComment(const QString& AText) {
  TSafeStringList lines;
  lines.SetText(AText);
  // Empty text still gives one line, a bare apostrophe.
  if (lines.IsEmpty()) lines.Add(QString());
  for (qsizetype i = 0; i < lines.Count(); ++i)
    Add(QLatin1Char('\'') + lines.Strings(i));
}

void TEviewsProgFile::AddHeader(const QString& AText) {
  const QString stars(85, QLatin1Char('*'));
  AddComment(stars);
  AddComment(QStringLiteral("* ") + AText + QStringLiteral(", created by PEMLA (") +
             GUIFormatText().DateTimeToText(Now()) + QLatin1Char(')'));
  AddComment(stars);
}

void TEviewsProgFile::AddModeLine(bool AQuiet) {
  Add(AQuiet ? QStringLiteral("mode quiet") : QStringLiteral("mode verbose"));
}

bool TEviewsProgFile::AddChangeDirectory(const QString& AFolder) {
  // A refused path adds no line, so the caller has to look at the result.
  if (!IsQuotablePath(AFolder)) return false;
  Add(QStringLiteral("cd \"") + AFolder + QLatin1Char('"'));
  return true;
}

bool TEviewsProgFile::AddInclude(const QString& AFileName) {
  if (!IsQuotablePath(AFileName)) return false;
  Add(QStringLiteral("include ") + AFileName);
  return true;
}

void TEviewsProgFile::InsertIncludeFile(const QString& AFileName) {
  QFile file(NormalizedPath(AFileName));
  // A file that is absent or cannot be opened adds nothing and raises no error.
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
  TSafeStringList lines;
  lines.SetText(DecodeUtf8OrWindows1252(file.readAll()));
  AddStrings(lines);
}

void TEviewsProgFile::AddCreateWorkfile(const QString& AWorkfileName) {
  Add(QStringLiteral("wfcreate (wf=") + AWorkfileName + QStringLiteral(") ") + FrequencyCode() +
      QLatin1Char(' ') + Range(TimeSpan()));
}

void TEviewsProgFile::AddSmpl(const TTimeSpan* ATimeSpan) {
  Add(QStringLiteral("smpl ") + Range(ATimeSpan));
}

QString TEviewsProgFile::EviewsFrequencyCode(int AFrequency) {
  switch (AFrequency) {
  case FrequencyYear:
    return QStringLiteral("a");
  case FrequencyHalfYear:
    return QStringLiteral("s");
  case FrequencyQuarter:
    return QStringLiteral("q");
  case FrequencyMonth:
    return QStringLiteral("m");
  default:
    return {};
  }
}

// The code of the period holding ADate, empty before 1900. With AFinish an incomplete last period
// is dropped: at quarterly frequency 15 May 2020 lies before 30 June, so the date moves to 31
// March and gives "2020q1", while 30 June itself gives "2020q2".
QString TEviewsProgFile::EviewsTimeCode(bool AFinish, int AFrequency, TDateTime ADate) {
  const double day = std::floor(ADate);
  if (day < EncodeDate(1900, 1, 1)) return {};
  const int factor = FrequencyFactor(AFrequency);
  double date = day;
  // A range only ever ends on a complete period.
  if (AFinish && factor > 0 && day < DateToPeriodFinishDate(AFrequency, day))
    date = DateToPeriodStartDate(AFrequency, day) - 1;
  // Read from the moved date, because the step back can cross a year: a quarterly finish of 10
  // February 2020 becomes 31 December 2019, hence "2019q4".
  const QString year = QString::number(DateToYear(date));
  if (factor <= 1) return year;
  const int number = DateToIntraYearIndex(AFrequency, date);
  // Months are padded to two digits, as in "2020m03"; other periods are not, as in "2020q1".
  return year + EviewsFrequencyCode(AFrequency) +
         (AFrequency == FrequencyMonth ? QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'))
                                       : QString::number(number));
}

// Only the end is cut back to a complete period; a begin date inside a period still names that
// period.
QString TEviewsProgFile::Range(const TTimeSpan* ATimeSpan) const {
  if (!ATimeSpan) return {};
  return TimeCode(false, ATimeSpan->BegDate()) + QLatin1Char(' ') +
         TimeCode(true, ATimeSpan->EndDate());
}

// Without a span of its own the call falls back on the file's; the static function has no such
// fallback and returns empty text. The hyphen makes one word of it, such as "2000q1-2010q4".
QString TEviewsProgFile::FileRangeCode(const TTimeSpan* ATimeSpan) const {
  return EviewsFileRangeCode(Frequency(), ATimeSpan ? ATimeSpan : TimeSpan());
}

QString TEviewsProgFile::EviewsFileRangeCode(int AFrequency, const TTimeSpan* ATimeSpan) {
  if (!ATimeSpan) return {};
  return EviewsTimeCode(false, AFrequency, ATimeSpan->BegDate()) + QLatin1Char('-') +
         EviewsTimeCode(true, AFrequency, ATimeSpan->EndDate());
}
