// The versions of a resource's file layout and the files of its library folder.
#include "data/resources/vqn_ResourceAgent.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include "core/files/vqn_Excel.h"
#include "core/files/vqn_FileStamps.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"

namespace {

// CreateSlots adds a slot under each of these base names and ReadSlot finds the field to fill by
// comparing NameBase() with the same constants, so both directions must keep using one spelling.
const QString SlotCaption = QStringLiteral("Block Caption");
const QString VersionsSlotFileType = QStringLiteral("Resource File Type");
const QString VersionsSlotDelimiter = QStringLiteral("Resource Delimiter");
const QString VersionsSlotDecimalSeparator = QStringLiteral("Resource Decimal Separator");
const QString VersionsSlotQuoteChar = QStringLiteral("Resource Quote Char");
const QString SlotBaseYear = QStringLiteral("Resource Base Year");
const QString SlotStartYear = QStringLiteral("Resource Start Year");
const QString VersionsSlotOrientation = QStringLiteral("Resource Orientation");
const QString SlotStartCol = QStringLiteral("Resource Start Col");
const QString SlotStartRow = QStringLiteral("Resource Start Row");
const QString VersionsSlotFirstDataIndex = QStringLiteral("Resource First Data Index");
const QString SlotInterYearSpan = QStringLiteral("Resource Inter Year Span");
const QString SlotIntraYearSpan = QStringLiteral("Resource Intra Year Span");
const QString VersionsSlotValuesPerSheet = QStringLiteral("Resource Series Values Per Sheet");
const QString VersionsSlotSheets = QStringLiteral("Resource Sheets");
const QString SlotFirstDataSheet = QStringLiteral("Resource First Data Sheet");

// Gives an empty string when the table is not there or holds no record of that ID. FileByEdition
// takes an empty extension as a reason to look for no file at all.
QString ExtensionOfFileType(int AFileType) {
  const TRecordList* types = MetadataRecords(QStringLiteral("DataFileType"));
  const TRecord* record = types ? types->GetByIDInt(AFileType) : nullptr;
  return record ? record->DefCode().toLower() : QString();
}

// A cleared slot keeps the current character, so the delimiter, the decimal separator and the
// quote character cannot be emptied by the user. Of a longer text only the first character counts:
// ";," gives ";".
QChar VersionsFirstChar(const TSlot* ASlot, QChar ACurrent) {
  const QString value = ASlot->Value();
  return value.isEmpty() ? ACurrent : value.at(0);
}

// Can be null, so each use below tests it before asking for a date or an index.
TTimeAxis* VersionsAxis() {
  return Services().TimeAxis;
}

// The file names of a folder, in name order.
QStringList FolderFiles(const QString& AFolder) {
  // QDir takes an empty path for the current working directory, so without this exit an unset
  // folder would list whatever files the program was started among.
  if (AFolder.isEmpty()) return {};
  return QDir(AFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString FullName(const QString& AFolder, const QString& AName) {
  return AddTrailingBackslash(AFolder) + AName;
}

} // namespace

// The period labels a slot of a frequency chooses from; nil without the time agent.
TObject* ResourceTimeLabels(int AFrequency) {
  const TTimeAgent* time = TTimeAgent::Instance();
  if (!time) return nullptr;
  const TRecordList* frequencies = MetadataRecords(QStringLiteral("Frequency"));
  // The label lists are asked for by the position of the frequency in its table, not by its ID. A
  // frequency with ID 4 in third place asks for list 2; if the table or the record is missing, the
  // ID itself serves as the position.
  const qsizetype position =
      frequencies ? frequencies->IndexOfRecordID(QString::number(AFrequency)) : -1;
  return time->TimeLabelList(int(position >= 0 ? position : AFrequency));
}

// ---- TVersionBlock ----

TVersionBlock::TVersionBlock(TSlotBlockList* AOwner, int AIndex)
    : TSlotBlock(AOwner, AIndex), FSheets(std::make_unique<TSafeStringList>()) {
  // A new version starts at the edition the resource shows.
  const TResourceAgent* resource = Resource();
  const TSlot* edition =
      resource ? resource->Slots()->GetSlotByName(QStringLiteral("Resource Edition")) : nullptr;
  // The position chosen in the edition slot is used directly as a time index of the resource's
  // frequency. Without a chosen edition the version starts at the first day of its start year, and
  // without a time axis neither branch runs.
  if (edition && VersionsAxis() && edition->ValueIndex() >= 0)
    SetStartEdition(VersionsAxis()->TimeIndexToBegDate(Frequency(), edition->ValueIndex()));
  else if (VersionsAxis())
    SetStartEdition(YearToDate(FStartYear));
}

TVersionBlock::~TVersionBlock() = default;

// Null when the block belongs to an agent of another class. The methods that go through here
// therefore fall back to a default, such as the yearly frequency or an empty text.
TResourceAgent* TVersionBlock::Resource() const {
  return dynamic_cast<TResourceAgent*>(Agent());
}

int TVersionBlock::Frequency() const {
  const TResourceAgent* resource = Resource();
  return resource ? resource->Frequency() : FrequencyYear;
}

QString TVersionBlock::Code() const {
  const TResourceAgent* resource = Resource();
  const TSlot* code =
      resource ? resource->Slots()->GetSlotByName(QStringLiteral("DefCode")) : nullptr;
  return code ? code->Value() : QString();
}

QString TVersionBlock::ID() const {
  const TResourceAgent* resource = Resource();
  return resource ? resource->ID() : QString();
}

TDateTime TVersionBlock::StartDate() const {
  return YearToDate(FStartYear);
}

int TVersionBlock::StartTimeIndex() const {
  return VersionsAxis() ? VersionsAxis()->DateToTimeIndex(Frequency(), StartDate()) : 0;
}

QString TVersionBlock::TimeCode() const {
  // Day 0 is no start edition, not a period of 1899.
  return FDate != 0 ? DateToTimeCode(Frequency(), true, FDate) : QString();
}

// Keeps the date, the time index and the caption in step, so the start edition should be changed
// through here. An index of -1 marks a version without an edition.
void TVersionBlock::SetStartEdition(TDateTime ADate) {
  const int frequency = Frequency();
  if (ADate == 0) {
    // A version made before its resource had a frequency has no start edition yet.
    FDate = 0;
    FTimeIndex = -1;
    FCaption.clear();
    return;
  }
  // The date is moved back to the start of its period: with a monthly frequency, 17 March becomes
  // 1 March. The index and the caption are taken from the moved date, and TimeCode() reads FDate,
  // so this assignment has to come first.
  FDate = DateToPeriodStartDate(frequency, ADate);
  FTimeIndex = VersionsAxis() ? VersionsAxis()->DateToTimeIndex(frequency, FDate) : 0;
  FCaption = TimeCode();
}

TSlot* TVersionBlock::BlockSlot(const QString& ANameBase) const {
  return OwnSlot(ANameBase);
}

TSlot* TVersionBlock::GetSlotByName(const QString& ASlotName) const {
  return BlockSlot(ASlotName);
}

// Does nothing when the block has no such slot or the slot already shows this value.
void TVersionBlock::ShowField(const QString& ANameBase, const QString& AValue) {
  if (TSlot* slot = BlockSlot(ANameBase); slot && slot->Value() != AValue) {
    slot->LogicOff();
    slot->SetValue(AValue);
    // Derived, not chosen: only a change from it is the user's.
    slot->SnapInitValue();
  }
}

void TVersionBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  // Marks a new slot as belonging to this block and its group, and hands it back so that further
  // settings can be chained, as the limits of the start row are.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  // The choices depend on the resource's frequency at the moment the slots are made. A version
  // without a start edition passes -1 and so has no label selected.
  bind(ASlotList->AddSlotSelectListIndex(SlotCaption, Name(), ResourceTimeLabels(Frequency()),
                                         FTimeIndex, true));
  bind(ASlotList->AddSlotSelectListID(VersionsSlotFileType, QStringLiteral("File Type"),
                                      MetadataRecords(QStringLiteral("DataFileType")), FFileType,
                                      true));
  bind(ASlotList->AddSlotText(VersionsSlotDelimiter, QStringLiteral("Delimiter"),
                              QString(FDelimiter), true));
  bind(ASlotList->AddSlotText(VersionsSlotDecimalSeparator, QStringLiteral("Decimal Separator"),
                              QString(FDecimalSeparator), true));
  bind(ASlotList->AddSlotText(VersionsSlotQuoteChar, QStringLiteral("Quote Char"),
                              QString(FQuoteChar), true));
  bind(ASlotList->AddSlotInteger(SlotBaseYear, QStringLiteral("Base Year"), FBaseYear, true));
  bind(ASlotList->AddSlotInteger(SlotStartYear, QStringLiteral("Start Year"), FStartYear, true));
  bind(ASlotList->AddSlotSelectListID(VersionsSlotOrientation, QStringLiteral("Orientation"),
                                      MetadataRecords(QStringLiteral("Orientation")), FOrientation,
                                      true));
  // The column is held as a number but shown by its Excel name; ReadSlot turns the name back into
  // a number.
  bind(ASlotList->AddSlotText(SlotStartCol, QStringLiteral("First Data Column"),
                              TExcel2007::ColIndexToName(FStartCol), true));
  bind(ASlotList->AddSlotInteger(SlotStartRow, QStringLiteral("First Data Row"), FStartRow, true))
      ->SetLimits(0, 65000, false);
  bind(ASlotList->AddSlotInteger(VersionsSlotFirstDataIndex, QStringLiteral("First Data Index"),
                                 FirstDataIndex(), true));
  bind(ASlotList->AddSlotInteger(SlotInterYearSpan, QStringLiteral("Inter Year Span"),
                                 FInterYearSpan, true));
  bind(ASlotList->AddSlotInteger(SlotIntraYearSpan, QStringLiteral("Intra Year Span"),
                                 FIntraYearSpan, true));
  bind(ASlotList->AddSlotInteger(VersionsSlotValuesPerSheet,
                                 QStringLiteral("Series Values Per Sheet"), FSeriesValuesPerSheet,
                                 true));
  // The block goes on owning FSheets; the slot is given a plain pointer to it, and the same
  // entries as its value text.
  bind(ASlotList->AddSlotOrderedList(VersionsSlotSheets, QStringLiteral("Sheets"), FSheets.get(),
                                     EntriesToValueText(FSheets->ToStringList()), true));
  bind(ASlotList->AddSlotText(SlotFirstDataSheet, QStringLiteral("First Data Sheet"),
                              FFirstDataSheet, true));
}

// Carries one slot's value into the matching field. A name without a branch here changes nothing
// in the block.
void TVersionBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (name == SlotCaption) {
    // A chosen label sets the index and the date, and an empty slot clears the start edition. Text
    // that matches no label leaves both as they were, and only the caption below takes it over.
    if (ASlot->ValueIndex() >= 0 && VersionsAxis()) {
      FTimeIndex = ASlot->ValueIndex();
      FDate = VersionsAxis()->TimeIndexToBegDate(Frequency(), FTimeIndex);
    } else if (ASlot->Empty()) {
      SetStartEdition(0);
    }
    FCaption = ASlot->Value();
  } else if (name == VersionsSlotFileType) {
    FFileType = ASlot->VIDInt();
    // The extension is derived from the type and must change with it, because FileByEdition
    // searches by the extension alone.
    FFileExtension = ExtensionOfFileType(FFileType);
  } else if (name == VersionsSlotDelimiter) {
    FDelimiter = VersionsFirstChar(ASlot, FDelimiter);
  } else if (name == VersionsSlotDecimalSeparator) {
    FDecimalSeparator = VersionsFirstChar(ASlot, FDecimalSeparator);
  } else if (name == VersionsSlotQuoteChar) {
    FQuoteChar = VersionsFirstChar(ASlot, FQuoteChar);
  } else if (name == SlotBaseYear) {
    FBaseYear = ASlot->VInteger();
  } else if (name == SlotStartYear) {
    FStartYear = ASlot->VInteger();
  } else if (name == VersionsSlotOrientation) {
    // Any ID other than 1 is read as orientation 0, so the field holds no third value.
    FOrientation = ASlot->VIDInt() == 1 ? 1 : 0;
  } else if (name == SlotStartCol) {
    // A negative column index is raised to 0, the lowest column the field accepts.
    FStartCol = std::max(0, ASlot->VExcelColIndex());
  } else if (name == SlotStartRow) {
    FStartRow = ASlot->VInteger();
  } else if (name == SlotInterYearSpan) {
    FInterYearSpan = ASlot->VInteger();
  } else if (name == SlotIntraYearSpan) {
    FIntraYearSpan = ASlot->VInteger();
  } else if (name == VersionsSlotValuesPerSheet) {
    FSeriesValuesPerSheet = ASlot->VInteger();
  } else if (name == SlotFirstDataSheet) {
    FFirstDataSheet = ASlot->Value();
  }
  // The derived index follows its sources.
  if (name == VersionsSlotOrientation || name == SlotStartCol || name == SlotStartRow)
    ShowField(VersionsSlotFirstDataIndex, QString::number(FirstDataIndex()));
}

// Looks for names that begin with the edition code and end with the release text and the
// extension. Without a release the file with the latest stamp is chosen; with one, the stamp is
// already part of the suffix. The result is empty if there is no resource or no known extension.
QString TVersionBlock::FileByEdition(const QString& ATimeCode, TDateTime ARelease) const {
  const TResourceAgent* resource = Resource();
  if (!resource || FFileExtension.isEmpty()) return {};
  const QString folder = resource->Folder();
  const QString release = ARelease > 0 ? ALTFormatText().DateTimeToText(ARelease) : QString();
  // A literal prefix and suffix: no pattern is built from the edition or the extension.
  const QString suffix = release + QLatin1Char('.') + FFileExtension;
  QString best;
  TDateTime bestStamp = 0;
  for (const QString& name : FolderFiles(folder)) {
    // The length test keeps the prefix and the suffix from sharing characters: a code of 4
    // characters and the suffix ".csv" need a name of at least 8. An empty code is refused, as
    // every name begins with it.
    if (ATimeCode.isEmpty() || name.size() < ATimeCode.size() + suffix.size() ||
        !name.startsWith(ATimeCode) || !name.endsWith(suffix))
      continue;
    // The names come in name order, so if several fit the given release, the last of them stays.
    if (ARelease > 0) {
      best = name;
      continue;
    }
    const TDateTime stamp = FileNameStamp(name);
    // The first fitting file is taken whatever its stamp. On equal stamps the later name wins,
    // because the comparison includes equality.
    if (best.isEmpty() || stamp >= bestStamp) {
      best = name;
      bestStamp = stamp;
    }
  }
  return FullName(folder, best);
}

// ---- TVersionBlockList ----

int TVersionBlockList::ReadBlockCount() const {
  // A stored count of 0 is read as 1, so a resource read this way has at least the one version
  // that VersionBlockByTimeIndex starts from.
  return std::max(1, TSlotBlockList::ReadBlockCount());
}

// ---- the agent's files and versions ----

TVersionBlock* TResourceAgent::VersionBlockByDate(TDateTime ADate) const {
  // Finds the version in force on a date: the latest one that starts on or before it. With
  // versions from 2010 and 2020, a date in 2015 gives the first, and so does one in 2005, since a
  // date before them all falls back to the earliest. Of two versions with the same date the first
  // in the list is kept. The result is null only when there are no versions.
  TVersionBlock* result = nullptr;
  TVersionBlock* earliest = nullptr;
  for (int i = 0; i < VersionCount(); ++i) {
    TVersionBlock* version = Version(i);
    if (!earliest || version->Date() < earliest->Date()) earliest = version;
    if (version->Date() <= ADate && (!result || version->Date() > result->Date())) result = version;
  }
  return result ? result : earliest;
}

TVersionBlock* TResourceAgent::VersionBlockByEdition(const QString& ATimeCode) const {
  return VersionBlockByDate(TimeCodeToDate(ATimeCode));
}

// With blocks at time indexes 5, 10 and 20, index 12 gives the block at 10. Index 3 gives the
// first block, which is the answer whenever no other block qualifies.
TVersionBlock* TResourceAgent::VersionBlockByTimeIndex(int ATimeIndex) const {
  TVersionBlock* result = Version(0);
  for (int i = 1; i < VersionCount(); ++i) {
    TVersionBlock* version = Version(i);
    if (version->TimeIndex() <= ATimeIndex && version->TimeIndex() > result->TimeIndex())
      result = version;
  }
  return result;
}

// The date comes from the start year of the version found, not from the edition at which that
// version begins; it is 0 if there is no version.
TDateTime TResourceAgent::StartDateByEdition(const QString& ATimeCode) const {
  const TVersionBlock* version = VersionBlockByEdition(ATimeCode);
  return version ? version->StartDate() : 0;
}

QString TResourceAgent::DateToEditionCode(TDateTime ADate) const {
  return DateToTimeCode(Frequency(), true, ADate);
}

// Reads the edition from the front of the bare file name, cut to the code length of the resource's
// frequency. A name that does not open with a valid code gives an empty string, which callers take
// as "not a file of this library".
QString TResourceAgent::FileEditionCode(const QString& AFile) const {
  const QString name = QFileInfo(NormalizeSeparators(AFile)).fileName();
  const int frequency = Frequency();
  const QString code = name.left(TimeCodeLength(frequency));
  return IsValidTimeCode(code, frequency) ? code : QString();
}

QString TResourceAgent::FileByEdition(const QString& AEditionCode, TDateTime ARelease) const {
  const TVersionBlock* version = VersionBlockByEdition(AEditionCode);
  return version ? version->FileByEdition(AEditionCode, ARelease) : QString();
}

// The type must be the one of the version in force at the file's own edition. A type that only an
// earlier or later version uses does not pass.
bool TResourceAgent::IsValidLibraryFile(const QString& AFileName) const {
  const QString code = FileEditionCode(AFileName);
  const TVersionBlock* version = code.isEmpty() ? nullptr : VersionBlockByEdition(code);
  return version && FileTypeIDOfFile(AFileName) == QString::number(version->FileType());
}

namespace {

// Keeps both sort keys beside the name, so ChooseFile can compare a new file with the best one
// without reading that name again.
struct TFileChoice {
  QString Name;
  TDateTime Edition{0};
  TDateTime Release{0};
};

} // namespace

// The best file: the latest edition, of it the latest release; with limits, none after them.
static QString ChooseFile(const TResourceAgent* AResource, bool ALimited, TDateTime ALastDay,
                          TDateTime ARelease) {
  // Empty until a file qualifies, which keeps "nothing found" apart from a chosen file whose
  // release is 0.
  std::optional<TFileChoice> best;
  const QString folder = AResource->Folder();
  for (const QString& name : FolderFiles(folder)) {
    const QString code = AResource->FileEditionCode(name);
    if (code.isEmpty()) continue;
    const TDateTime edition = TimeCodeToDate(code);
    // Each file is judged by the version of its own edition, so a folder may mix types: if the
    // layout changed from csv to xlsx with 2020, a csv file of 2019 and an xlsx file of 2021 both
    // qualify.
    const TVersionBlock* version = AResource->VersionBlockByDate(edition);
    if (!version || FileTypeIDOfFile(name) != QString::number(version->FileType())) continue;
    const TDateTime release = FileNameStamp(name);
    // Both limits are inclusive, and a release limit of 0 means that any release will do.
    if (ALimited && (edition > ALastDay || (ARelease != 0 && release > ARelease))) continue;
    // The edition outranks the release: a March file beats a February file that was released
    // later. On a full tie the first in name order stays.
    if (!best || edition > best->Edition || (edition == best->Edition && release > best->Release))
      best = TFileChoice{name, edition, release};
  }
  return best ? FullName(folder, best->Name) : QString();
}

QString TResourceAgent::MatchingOrEarlierFile(const QString& AEditionCode,
                                              TDateTime ARelease) const {
  const TDateTime first = TimeCodeToDate(AEditionCode);
  // A code that gives no date sets no limit to search under, so no file is returned.
  if (first == 0) return {};
  // The limit is the last day of the period, so files of the edition itself are included: for a
  // yearly edition 2024 it is 31 December 2024. Earlier editions are reached only when that one
  // has no fitting file.
  return ChooseFile(this, true, DateToPeriodFinishDate(Frequency(), first), ARelease);
}

QString TResourceAgent::MostRecentFile() const {
  return ChooseFile(this, false, 0, 0);
}
