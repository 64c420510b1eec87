/*
 * Ties a data item's series to places in resource files. A block stands for one series locator and
 * holds its settings as fields, as entries of a registry text that can keep a variant per resource
 * version, and as slots the user edits. ReadSlot carries an edited slot into field, registry and
 * record; SlotLogic derives dependent slots from the fields, so it relies on ReadSlot having run.
 * UpdateEdition goes the other way: it selects the registry version of the current edition and
 * brings its values back to fields and slots, with FShowing raised so they are not read in again.
 */
#include "data/items/vqn_ResourceBlock.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>

#include "core/bus/vqn_Infos.h"
#include "core/files/all_XMLParser.h"
#include "core/files/vqn_Excel.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Object.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/resources/vqn_ResourceManager.h"

using namespace ResourceBlockSlot;

namespace {

const QString ResourceBlockSlotSeriesLocators = QStringLiteral("Series Locators");

TRecordList* Locators() {
  return MetadataRecords(QStringLiteral("SeriesLocator"));
}

TTimeAxis* ResourceBlockAxis() {
  return Services().TimeAxis;
}

IResourceEditions* ActiveProjectEditions() {
  const IProjectManager* projects = Services().ProjectManager;
  // Asked several times for each block a load reads: the cast is kept for the project's class.
  return CachedCast<IResourceEditions>(projects ? projects->ActiveProjectAgent() : nullptr);
}

// The storage form of a number: "," before decimals.
QString StorageNumber(double AValue) {
  return ALTFormatText().FloatToText(AValue);
}

} // namespace

// ---- TSeriesLocatorRegistry ----

TSeriesLocatorRegistry::TSeriesLocatorRegistry()
    : FVersionList(std::make_unique<TSafeStringList>()), FVersionCode(DefaultVersion()) {
  SetDelimiter(QLatin1Char(','));
  SetQuoteChar(QLatin1Char('"'));
  SetStrictDelimiter(true);
  // The default version takes index 0, so an index in this list is also the number of the
  // version's block in the registry.
  FVersionList->Add(DefaultVersion());
}

TSeriesLocatorRegistry::~TSeriesLocatorRegistry() = default;

void TSeriesLocatorRegistry::AssignValues(const QString& ADelimitedText) {
  Clear();
  if (!ADelimitedText.isEmpty()) SetDelimitedText(ADelimitedText);
  // Must run after the text is split and before a version code is looked up, because
  // SetVersionCode searches this list and not the registry text.
  RebuildVersionList();
  SetVersionCode(FVersionCode);
}

void TSeriesLocatorRegistry::RebuildVersionList() {
  FVersionList->Clear();
  FVersionList->Add(DefaultVersion());
  // Only the header places count: a sheet name or code may hold a bracket too.
  for (qsizetype i = VersionSize - 1; i < Count(); i += VersionSize) {
    const QString header = Strings(i);
    // Drops the first and the last character, so "[ABC]" is listed as "ABC".
    if (header.startsWith(QLatin1Char('[')) && header.size() >= 2)
      FVersionList->Add(header.mid(1, header.size() - 2));
  }
}

int TSeriesLocatorRegistry::VersionOffset() const {
  const int offset = VersionSize * FVersionIndex;
  // The default version has index 0 and so offset 0. A registry too short for the active version's
  // block falls back to the default entries.
  return Count() < offset ? 0 : offset;
}

QString TSeriesLocatorRegistry::Entry(int AEntry) const {
  if (AEntry < 0 || AEntry >= EntryCount) return {};
  // Entries up to DisplayTypeEntry are shared by all versions and read from the front of the list;
  // the later ones (factor, code, sheet and position) come from the active version's block.
  return GetSafeString(AEntry <= DisplayTypeEntry ? AEntry : VersionOffset() + AEntry);
}

void TSeriesLocatorRegistry::SetEntry(int AEntry, const QString& AValue) {
  if (AEntry < 0 || AEntry >= EntryCount) return;
  const int index = AEntry <= DisplayTypeEntry ? AEntry : VersionOffset() + AEntry;
  // Fills up with empty entries, at least to a whole default block, so that the value lands at its
  // fixed index even in an empty registry.
  while (Count() < std::max<qsizetype>(EntryCount, index + 1))
    Add(QString());
  SetSafeString(index, AValue);
}

int TSeriesLocatorRegistry::IntEntry(int AEntry) const {
  return TSlot::ValueToInteger(Entry(AEntry));
}

double TSeriesLocatorRegistry::ScalingFactor() const {
  const QString text = Entry(ScalingFactorEntry).trimmed();
  double value = 0;
  // A decimal comma, the storage form, is tried first and then a decimal point. Text that neither
  // reading accepts gives 1, and so does a stored 0, so callers get a factor other than 0.
  if (!TryTextToFloat(text, QLatin1Char(','), value) &&
      !TryTextToFloat(text, QLatin1Char('.'), value))
    return 1;
  return value == 0 ? 1 : value;
}

void TSeriesLocatorRegistry::SetScalingFactor(double AValue) {
  SetEntry(ScalingFactorEntry, StorageNumber(AValue));
}

void TSeriesLocatorRegistry::Encode(int ATimeSpan, int ACSAType, int ASeriesType, int ADisplayType,
                                    double AScalingFactor, const QString& ASeriesCode,
                                    const QString& ASheetName, int ACol, int AColShift, int ARow,
                                    int ARowShift) {
  // A series with a code is found by searching the sheet, so its position is stored as zeros: code
  // "X" with column 3 and row 9 keeps "X", 0 and 0. The sheet name is kept in both cases, since
  // the search needs it.
  const bool coded = !ASeriesCode.isEmpty();
  SetIntEntry(TimeSpanEntry, ATimeSpan);
  SetIntEntry(CSATypeEntry, ACSAType);
  SetIntEntry(SeriesTypeEntry, ASeriesType);
  SetIntEntry(DisplayTypeEntry, ADisplayType);
  SetScalingFactor(AScalingFactor);
  SetEntry(SeriesCodeEntry, ASeriesCode);
  SetEntry(SheetNameEntry, ASheetName);
  SetIntEntry(ColEntry, coded ? 0 : ACol);
  SetIntEntry(ColShiftEntry, coded ? 0 : AColShift);
  SetIntEntry(RowEntry, coded ? 0 : ARow);
  SetIntEntry(RowShiftEntry, coded ? 0 : ARowShift);
}

void TSeriesLocatorRegistry::SetVersionCode(const QString& ACode) {
  FVersionIndex = 0;
  FVersionCode = DefaultVersion();
  // Index 0 is the default version set above, so the search starts at 1, and a code that is not
  // found leaves the default active.
  for (qsizetype i = 1; i < FVersionList->Count(); ++i)
    if (FVersionList->Strings(i).compare(ACode, Qt::CaseInsensitive) == 0) {
      FVersionIndex = int(i);
      // Takes the spelling of the list, which may differ from the caller's in upper and lower
      // case.
      FVersionCode = FVersionList->Strings(i);
      return;
    }
}

bool TSeriesLocatorRegistry::AddVersion(const QString& ACode) {
  // The default version is the unnamed block at the front and cannot be added under its own code.
  if (ACode.isEmpty() || ACode == DefaultVersion()) return false;
  for (qsizetype i = 1; i < FVersionList->Count(); ++i)
    if (FVersionList->Strings(i).compare(ACode, Qt::CaseInsensitive) == 0) return false;
  while (Count() < EntryCount)
    Add(QString());
  // A version begins where the last one ends.
  while (Count() > EntryCount && (Count() - EntryCount) % VersionSize != 0)
    Add(QString());
  // The header lands on the place where RebuildVersionList looks for it, VersionSize * n - 1 for
  // version n.
  Add(QLatin1Char('[') + ACode + QLatin1Char(']'));
  // Copies the default block, not the active version's. The new version is listed but not made
  // active; UpdateEdition does that through SetVersionCode.
  for (int i = 0; i < EntryCount; ++i)
    Add(Strings(i));
  FVersionList->Add(ACode);
  return true;
}

bool TSeriesLocatorRegistry::RemoveActiveVersion() {
  if (FVersionIndex <= 0) return false;
  // The header stands one place before the version's entries. For version 1 it is at VersionSize -
  // 1, directly behind the default block.
  const int header = VersionSize * FVersionIndex - 1;
  // Deletes at the same index each time, because the following strings move up. The Count test
  // ends the loop early when the last block is incomplete.
  for (int i = 0; i < VersionSize && header < Count(); ++i)
    Delete(header);
  // Removed from both lists, so the versions behind it move up by one in each and their indexes
  // still agree.
  FVersionList->Delete(FVersionIndex);
  SetVersionCode(DefaultVersion());
  return true;
}

// ---- TResourceArea ----

void TResourceArea::Refresh() {
  FSheetName = QStringLiteral("Sheet1");
  // Without a version, a time axis or a span the area stays at this single first cell.
  FCol1 = FCol2 = FRow1 = FRow2 = 0;
  const TVersionBlock* version = FBlock ? FBlock->Version() : nullptr;
  const TTimeAxis* axis = ResourceBlockAxis();
  if (!version || !axis) return;
  const int f = FBlock->Frequency();
  const TTimeSpan* span = axis->GetTimeSpan(FBlock->TimeSpanID());
  // A time span the axis does not know is read as the project's total span.
  if (!span) span = axis->TotalSpan();
  if (!span) return;
  const int row = FBlock->Row();
  const int col = FBlock->Col();
  if (version->SingleSeriesSheet()) {
    FSheetName = FBlock->SheetName();
    // Counts the periods between the version's first year and the start of the total span. With a
    // factor of 4, a version from 1991 and a total span from 1995, a is 4 * 4 = 16.
    const int a = FrequencyFactor(f) * (axis->TotalSpan()->BegYear() - version->StartYear());
    if (version->Orientation() == 1) {
      FRow1 = FRow2 = row - 1;
      // Orientation 1 lays the periods along a row. With col 1, a 16 and a begin index of 8 the
      // area starts at column 1 + 16 + 8 = 25. A period before the version's first one would fall
      // left of the data, so the start column is the lower limit.
      FCol1 = std::max(col, col + a + span->BegIndex(f));
      FCol2 = std::max(col, col + a + span->EndIndex(f));
    } else {
      FCol1 = FCol2 = col;
      // The same reckoning downwards. Row counts from one and the area from zero, hence the row -
      // 1 in both the limit and the sum.
      FRow1 = std::max(row - 1, row - 1 + a + span->BegIndex(f));
      FRow2 = std::max(row - 1, row - 1 + a + span->EndIndex(f));
    }
    return;
  }
  // Sheets with several series take the sheet name from the version and span the periods of one
  // year, whatever the block's time span says.
  FSheetName = version->FirstDataSheet();
  if (version->Orientation() == 1) {
    FCol1 = col;
    // With a factor of 4, an IntraYearSpan of 2 and column 3, the last column is 3 * 2 + 3 + 1 =
    // 10.
    FCol2 = (FrequencyFactor(f) - 1) * version->IntraYearSpan() + FCol1 + 1;
    FRow1 = FRow2 = row - 1;
  } else {
    FRow1 = row - 1;
    FRow2 = (FrequencyFactor(f) - 1) * version->IntraYearSpan() + FRow1 + 1;
    FCol1 = FCol2 = col;
  }
}

QString TResourceArea::Range() const {
  // One negative bound makes the whole area fall back to the first cell, as it could not be
  // written as a cell name. Rows gain 1 below because the area counts them from zero.
  if (FCol1 < 0 || FCol2 < 0 || FRow1 < 0 || FRow2 < 0) return QStringLiteral("A1:A1");
  return TExcel2007::ColIndexToName(FCol1) + QString::number(FRow1 + 1) + QLatin1Char(':') +
         TExcel2007::ColIndexToName(FCol2) + QString::number(FRow2 + 1);
}

// ---- TResourceBlock ----

TResourceBlock::TResourceBlock(TSlotBlockList* AOwner, int AIndex)
    : TSlotBlock(AOwner, AIndex), FArea(std::make_unique<TResourceArea>(this)),
      FSerLocReg(std::make_unique<TSeriesLocatorRegistry>()) {
  FCaption = QStringLiteral("Resource Link ") + QString::number(AIndex);
  const TDataItem* item = Item();
  // A starting value for a new block; a locator assigned below replaces it with the type from its
  // registry.
  if (item) FSeriesTypeID = item->DefSeriesType();
  const TSlot* active =
      item ? item->Slots()->GetSlotByName(ResourceBlockSlotSeriesLocators) : nullptr;
  // The item's slot holds the locator IDs in block order, so block 2 takes the entry at index 2. A
  // block beyond the stored entries begins without a locator.
  const QStringList entries = active ? ValueTextToEntries(active->Value()) : QStringList();
  const TRecordList* locators = Locators();
  if (locators && AIndex >= 0 && AIndex < entries.size())
    AssignSeriesLocator(locators->GetByID(entries.at(AIndex)));
}

TResourceBlock::~TResourceBlock() = default;

TDataItem* TResourceBlock::Item() const {
  return dynamic_cast<TDataItem*>(Agent());
}

TRecord* TResourceBlock::SeriesLocator() const {
  const TRecordList* locators = Locators();
  // Looked up by ID on each call, so the block holds no pointer to a record that may go away in
  // the meantime.
  return locators && !FSeriesLocatorID.isEmpty() ? locators->GetByID(FSeriesLocatorID) : nullptr;
}

void TResourceBlock::AssignSeriesLocator(TRecord* ALocator) {
  if (!ALocator) return;
  FCaption = ALocator->MLValue(QStringLiteral("Name"), true);
  FSeriesLocatorID = ALocator->ID();
  FResourceID = ALocator->StrValuesByName(SeriesLocatorField::ResourceID);
  FFrequencyID = ALocator->IntValuesByName(SeriesLocatorField::FrequencyID);
  // The registry has to be filled before ReadRegistry reads the fields from it, and UpdateEdition
  // comes last, since it replaces the position, code and factor by those of the current edition.
  FSerLocReg->AssignValues(ALocator->Registry());
  ReadRegistry();
  if (IsValidResource()) UpdateEdition();
}

void TResourceBlock::ReadRegistry() {
  using R = TSeriesLocatorRegistry;
  // A negative column is read as the first one; the row and the shifts are taken as they are.
  FCol = std::max(0, FSerLocReg->IntEntry(R::ColEntry));
  FColShift = FSerLocReg->IntEntry(R::ColShiftEntry);
  FCSATypeID = FSerLocReg->IntEntry(R::CSATypeEntry);
  FDisplayTypeID = FSerLocReg->IntEntry(R::DisplayTypeEntry);
  FRow = FSerLocReg->IntEntry(R::RowEntry);
  FRowShift = FSerLocReg->IntEntry(R::RowShiftEntry);
  FScalingFactor = FSerLocReg->ScalingFactor();
  // The unit is not stored but found from the factor; 0 means that no unit has this factor.
  const TItemTimeData* data = Item() ? Item()->ItemTimeData() : nullptr;
  const TRecord* unit = data ? data->ScalingRecordByFactor(FScalingFactor) : nullptr;
  FScalingUnitID = unit ? unit->IDInt() : 0;
  FSeriesCode = FSerLocReg->Entry(R::SeriesCodeEntry);
  FSeriesTypeID = FSerLocReg->IntEntry(R::SeriesTypeEntry);
  FSheetName = FSerLocReg->Entry(R::SheetNameEntry);
  FTimeSpanID = FSerLocReg->IntEntry(R::TimeSpanEntry);
}

void TResourceBlock::Configure(const QString& AResourceID, int AFrequency, int ATimeSpan,
                               double AScalingFactor, int ADisplayType, int ASeriesType,
                               int ACSAType, const QString& ASeriesCode) {
  // The frequency has no registry entry. It is kept in a field of the locator record, next to the
  // resource ID.
  FFrequencyID = AFrequency;
  FTimeSpanID = ATimeSpan;
  FScalingFactor = AScalingFactor;
  FDisplayTypeID = ADisplayType;
  FSeriesTypeID = ASeriesType;
  FCSATypeID = ACSAType;
  FSeriesCode = ASeriesCode;
  // The edition reads code and factor back from the registry.
  FSerLocReg->Encode(ATimeSpan, ACSAType, ASeriesType, ADisplayType, AScalingFactor, ASeriesCode,
                     FSheetName, FCol, FColShift, FRow, FRowShift);
  // Last, because a valid resource sets off UpdateEdition. Sheet, column, row and shifts are not
  // parameters here and go into the registry as the block has them.
  SetResourceID(AResourceID);
}

void TResourceBlock::SetResourceID(const QString& AValue) {
  // Stored even when it is not a valid ID; the fields then keep their values, as there is no
  // edition to read for.
  FResourceID = AValue;
  if (IsValidResource()) UpdateEdition();
}

TResourceAgent* TResourceBlock::ResourceAgent() const {
  const TResourceManager* resources = TResourceManager::Instance();
  return resources && !FResourceID.isEmpty() ? resources->GetResourceAgentByID(FResourceID)
                                             : nullptr;
}

bool TResourceBlock::IsValidResource() const {
  const TResourceManager* resources = TResourceManager::Instance();
  return resources && resources->IsValidResourceID(FResourceID);
}

bool TResourceBlock::IsAvailableResource() const {
  const QString file = ResourceFile();
  // Asks for the file on disk, which Usable does not: a block can have a version while its file is
  // missing.
  return !file.isEmpty() && QFileInfo(file).isFile();
}

IResourceEdition* TResourceBlock::Edition() const {
  // The edition belongs to the active project, so the same block can point to another file and
  // version once the project changes.
  const IResourceEditions* project = ActiveProjectEditions();
  return project && !FResourceID.isEmpty() ? project->ResourceEditionByID(FResourceID) : nullptr;
}

TVersionBlock* TResourceBlock::Version() const {
  const IResourceEdition* edition = Edition();
  return edition ? edition->Version() : nullptr;
}

bool TResourceBlock::Usable() const {
  return Version() && IsValidResource();
}

QString TResourceBlock::ResourceFile() const {
  const IResourceEdition* edition = IsValidResource() ? Edition() : nullptr;
  return edition ? edition->FullFileName() : QString();
}

TSafeStringList* TResourceBlock::ResourceFileSheets() const {
  const TVersionBlock* version = IsValidResource() ? Version() : nullptr;
  return version ? version->Sheets() : nullptr;
}

TSeries* TResourceBlock::Series() const {
  const TDataItem* item = Item();
  const TItemTimeData* data = item ? item->ItemTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  return package ? package->FetchSeries(FCSATypeID, FSeriesTypeID, FDisplayTypeID, FFrequencyID,
                                        QString())
                 : nullptr;
}

TDateTime TResourceBlock::StartDate() const {
  const TTimeAxis* axis = ResourceBlockAxis();
  const TDateTime begin = axis && axis->TotalSpan() ? axis->TotalSpan()->BegDate() : 0;
  const IResourceEdition* edition = Edition();
  // Time span 2 starts on the day after the edition's period ends, and span 1 in FinishDate stops
  // on that day. For an edition that ends on 31 March they meet without overlap at 31 March and 1
  // April.
  if (FTimeSpanID == 2 && axis && edition && !edition->EditionCode().isEmpty())
    return axis->TimeCodeToFinishDate(edition->EditionCode()) + 1;
  return begin;
}

TDateTime TResourceBlock::FinishDate() const {
  const TTimeAxis* axis = ResourceBlockAxis();
  const TDateTime end = axis && axis->TotalSpan() ? axis->TotalSpan()->EndDate() : 0;
  const IResourceEdition* edition = Edition();
  // The counterpart of the test in StartDate. Any other span, or an edition without a code, runs
  // to the end of the total span.
  if (FTimeSpanID == 1 && axis && edition && !edition->EditionCode().isEmpty())
    return axis->TimeCodeToFinishDate(edition->EditionCode());
  return end;
}

// ---- slots ----

void TResourceBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  if (!ASlotList) return;
  // Group index and block mark a slot as belonging to this block. Several blocks use the same slot
  // names, and GetSlotByName tells them apart by the block.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    // The locator record keeps these values, not the item's settings.
    ASlot->SetInitSavable(false);
    return ASlot;
  };
  const int index = Index() >= 0 ? Index() : 0;
  bind(ASlotList->AddSlotSelectList(SlotSeriesCaption,
                                    QStringLiteral("Locator #") + QString::number(index),
                                    Locators(), FSeriesLocatorID, false));
  bind(ASlotList->AddSlotSelectList(
      SlotResource, SlotResource, MetadataRecords(QStringLiteral("Resource")), FResourceID, true));
  bind(ASlotList->AddSlotSelectListID(SlotFrequency, QStringLiteral("Frequency"),
                                      MetadataRecords(QStringLiteral("Frequency")), FFrequencyID,
                                      true));
  bind(ASlotList->AddSlotText(SlotVersion, QStringLiteral("Version"), FSerLocReg->VersionCode(),
                              false));
  bind(ASlotList->AddSlotSelectListID(SlotTimeSpan, QStringLiteral("Time Span"),
                                      MetadataRecords(QStringLiteral("TimeSpan")), FTimeSpanID,
                                      true));
  bind(ASlotList->AddSlotSelectListID(SlotCSAType, QStringLiteral("CSA Type"),
                                      MetadataRecords(QStringLiteral("CSAType")), FCSATypeID,
                                      true));
  bind(ASlotList->AddSlotSelectListID(SlotSeriesType, QStringLiteral("Series Type"),
                                      MetadataRecords(QStringLiteral("SeriesType")), FSeriesTypeID,
                                      true));
  bind(ASlotList->AddSlotSelectListID(SlotDisplayType, QStringLiteral("Display Type"),
                                      MetadataRecords(QStringLiteral("DisplayType")),
                                      FDisplayTypeID, true));
  bind(ASlotList->AddSlotSelectListID(SlotScalingUnit, QStringLiteral("Scaling Unit"),
                                      MetadataRecords(QStringLiteral("Quantity")), FScalingUnitID,
                                      true));
  bind(ASlotList->AddSlotFloat(SlotScalingFactor, QStringLiteral("Scaling Factor"), FScalingFactor,
                               true));
  bind(ASlotList->AddSlotText(SlotSeriesCode, QStringLiteral("Series Code"), FSeriesCode, true));
  // Null without a valid resource and version; UpdateEdition puts in the version's sheets later.
  TSafeStringList* sheets = ResourceFileSheets();
  bind(ASlotList->AddSlotSelectList(SlotSheet, QStringLiteral("Sheet"), sheets, FSheetName, true));
  // Shown as column letters; ReadSlot turns them back into the index that FCol holds.
  bind(ASlotList->AddSlotText(SlotColumn, QStringLiteral("Column"),
                              TExcel2007::ColIndexToName(FCol), true));
  bind(ASlotList->AddSlotInteger(SlotColShift, QStringLiteral("Column Shift"), FColShift, true));
  bind(ASlotList->AddSlotInteger(SlotRow, QStringLiteral("Row"), FRow, true));
  bind(ASlotList->AddSlotInteger(SlotRowShift, QStringLiteral("Row Shift"), FRowShift, true));
}

TSlot* TResourceBlock::GetSlotByName(const QString& ANameBase) const {
  const TSlotList* slotList = Slots();
  if (!slotList) return nullptr;
  // Block slots come after the item's own, and a block has one slot of each name: looked for
  // from the end.
  for (qsizetype i = slotList->Count() - 1; i >= 0; --i)
    if (TSlot* slot = slotList->GetSlot(int(i));
        slot && slot->Block() == this && slot->NameBase() == ANameBase)
      return slot;
  return nullptr;
}

// Shows a value that the block worked out itself. FShowing makes ReadSlot return at once and the
// slot's logic is switched off, so the value is neither written to the record nor used to derive
// other slots. Without a slot, or with an equal value, nothing happens.
void TResourceBlock::ShowSlot(const QString& ANameBase, const QString& AValue) {
  TSlot* slot = GetSlotByName(ANameBase);
  if (!slot || slot->Value() == AValue) return;
  const QScopedValueRollback guard(FShowing, true);
  slot->LogicOff();
  slot->SetValue(AValue);
  slot->LogicOn();
}

void TResourceBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot || FShowing) return;
  using R = TSeriesLocatorRegistry;
  const QString name = ASlot->NameBase();
  // Empty for the slots that are not saved, such as the scaling unit; these skip the permission
  // test and its message.
  const std::optional<QString> stored = StoredSlotValue(name);
  if (stored && !MayWriteSeriesLocatorRecord()) {
    // Refused: the slot shows the stored value again, or the next load would read what was never
    // written.
    const QScopedValueRollback guard(FShowing, true);
    ASlot->LogicOff();
    ASlot->SetValue(*stored);
    ASlot->LogicOn();
    return;
  }
  if (name == SlotResource) {
    // Also runs UpdateEdition for a valid resource, so position, code and factor are those of its
    // edition before the record is written below.
    SetResourceID(ASlot->Value());
  } else if (name == SlotFrequency) {
    // No registry entry to set; WriteSeriesLocatorRecord puts the frequency into its own field.
    FFrequencyID = ASlot->VIDInt();
  } else if (name == SlotTimeSpan) {
    FTimeSpanID = ASlot->VIDInt();
    FSerLocReg->SetIntEntry(R::TimeSpanEntry, FTimeSpanID);
  } else if (name == SlotCSAType) {
    FCSATypeID = ASlot->VIDInt();
    FSerLocReg->SetIntEntry(R::CSATypeEntry, FCSATypeID);
  } else if (name == SlotSeriesType) {
    FSeriesTypeID = ASlot->VIDInt();
    FSerLocReg->SetIntEntry(R::SeriesTypeEntry, FSeriesTypeID);
  } else if (name == SlotDisplayType) {
    FDisplayTypeID = ASlot->VIDInt();
    FSerLocReg->SetIntEntry(R::DisplayTypeEntry, FDisplayTypeID);
  } else if (name == SlotScalingUnit) {
    FScalingUnitID = ASlot->VIDInt();
    // The unit is a way to pick a factor. SlotLogic sets the factor slot from it, and the factor
    // is what gets stored.
    return;
  } else if (name == SlotScalingFactor) {
    FScalingFactor = ASlot->VFloat();
    FSerLocReg->SetScalingFactor(FScalingFactor);
  } else if (name == SlotSeriesCode) {
    FSeriesCode = ASlot->Value();
    FSerLocReg->SetEntry(R::SeriesCodeEntry, FSeriesCode);
  } else if (name == SlotSheet) {
    FSheetName = ASlot->Value();
    FSerLocReg->SetEntry(R::SheetNameEntry, FSheetName);
  } else if (name == SlotColumn) {
    // Text that yields a negative index becomes the first column, in the field as well as in the
    // registry.
    FCol = std::max(0, ASlot->VExcelColIndex());
    FSerLocReg->SetIntEntry(R::ColEntry, FCol);
  } else if (name == SlotColShift) {
    FColShift = ASlot->VInteger();
    FSerLocReg->SetIntEntry(R::ColShiftEntry, FColShift);
  } else if (name == SlotRow) {
    FRow = ASlot->VInteger();
    FSerLocReg->SetIntEntry(R::RowEntry, FRow);
  } else if (name == SlotRowShift) {
    FRowShift = ASlot->VInteger();
    FSerLocReg->SetIntEntry(R::RowShiftEntry, FRowShift);
  } else {
    // Names without a stored setting leave before the record is written.
    return;
  }
  WriteSeriesLocatorRecord();
}

// The field's value in the text form its slot uses: a column as letters, IDs and shifts as whole
// numbers. The names must match the saving branches of ReadSlot. One left out here would skip the
// permission test there, and the block would take a change that the record then refuses.
std::optional<QString> TResourceBlock::StoredSlotValue(const QString& ANameBase) const {
  if (ANameBase == SlotResource) return FResourceID;
  if (ANameBase == SlotFrequency) return QString::number(FFrequencyID);
  if (ANameBase == SlotTimeSpan) return QString::number(FTimeSpanID);
  if (ANameBase == SlotCSAType) return QString::number(FCSATypeID);
  if (ANameBase == SlotSeriesType) return QString::number(FSeriesTypeID);
  if (ANameBase == SlotDisplayType) return QString::number(FDisplayTypeID);
  if (ANameBase == SlotScalingFactor) return ALTFormatText().FloatToText(FScalingFactor);
  if (ANameBase == SlotSeriesCode) return FSeriesCode;
  if (ANameBase == SlotSheet) return FSheetName;
  if (ANameBase == SlotColumn) return TExcel2007::ColIndexToName(FCol);
  if (ANameBase == SlotColShift) return QString::number(FColShift);
  if (ANameBase == SlotRow) return QString::number(FRow);
  if (ANameBase == SlotRowShift) return QString::number(FRowShift);
  return std::nullopt;
}

bool TResourceBlock::MayWriteSeriesLocatorRecord() const {
  const TRecord* locator = SeriesLocator();
  // Without a record there is nothing to protect, so the block may be changed in memory;
  // WriteSeriesLocatorRecord then returns false.
  if (!locator) return true;
  const IUserAgent* user = Services().UserAgent;
  // Another user's locator is not written over, whatever the slots show.
  if (user && user->CanWriteRecord(locator)) return true;
  // Each refusal tells the user, so this is more than a query. Callers ask it once before they
  // change anything.
  if (const TDataItem* item = Item(); item && item->Informer())
    item->Informer()->NotifyFailed(FCaption,
                                   QStringLiteral("No permission to write the series locator."));
  return false;
}

bool TResourceBlock::WriteSeriesLocatorRecord() {
  TRecord* locator = SeriesLocator();
  if (!locator || !MayWriteSeriesLocatorRecord()) return false;
  const auto write = [locator](const QString& AField, const QString& AValue) {
    // Equal values are not set again, so a write that changes nothing leaves the record's fields
    // alone and still returns true.
    if (locator->StrValuesByName(AField) != AValue) locator->SetValuesByName(AField, AValue);
  };
  write(SeriesLocatorField::ResourceID, FResourceID);
  write(SeriesLocatorField::FrequencyID, QString::number(FFrequencyID));
  write(SeriesLocatorField::Registry, FSerLocReg->Values());
  return true;
}

void TResourceBlock::UpdateLinkName() {
  const TResourceManager* resources = TResourceManager::Instance();
  if (!resources) return;
  // The block takes the new caption even when the record may not be written. The permission is
  // tested directly here, so no message appears, unlike in MayWriteSeriesLocatorRecord.
  FCaption = resources->ComposeSeriesLocatorName(FResourceID, FTimeSpanID, FCSATypeID,
                                                 FSeriesTypeID, FDisplayTypeID, FFrequencyID);
  TRecord* locator = SeriesLocator();
  const IUserAgent* user = Services().UserAgent;
  if (locator && user && user->CanWriteRecord(locator) &&
      locator->MLValue(QStringLiteral("Name"), true) != FCaption)
    locator->SetName(FCaption);
}

void TResourceBlock::UpdateEdition() {
  using R = TSeriesLocatorRegistry;
  const TVersionBlock* version = Version();
  if (!Edition() || !version) return;
  // Has to come before the entries are read, since Entry looks them up in the active version's
  // block. An edition without a version of its own gets the default entries.
  FSerLocReg->SetVersionCode(version->TimeCode());
  ShowSlot(SlotVersion, FSerLocReg->VersionCode());
  // Just the entries that differ by version are read again. Time span, CSA type, series type and
  // display type are shared by all versions and keep their fields.
  FScalingFactor = FSerLocReg->ScalingFactor();
  FSeriesCode = FSerLocReg->Entry(R::SeriesCodeEntry);
  FSheetName = FSerLocReg->Entry(R::SheetNameEntry);
  FCol = std::max(0, FSerLocReg->IntEntry(R::ColEntry));
  FColShift = FSerLocReg->IntEntry(R::ColShiftEntry);
  FRow = FSerLocReg->IntEntry(R::RowEntry);
  FRowShift = FSerLocReg->IntEntry(R::RowShiftEntry);
  // The coordinate that runs with time follows from the version: with orientation 1, a start
  // column of 2 and a shift of 3 give column 5. The other coordinate picks the series and stays as
  // stored.
  if (version->Orientation() == 1)
    FCol = version->StartCol() + FColShift;
  else if (version->Orientation() == 0)
    FRow = version->StartRow() + FRowShift;
  ShowSlot(SlotScalingFactor, ALTFormatText().FloatToText(FScalingFactor));
  ShowSlot(SlotSeriesCode, FSeriesCode);
  ShowSlot(SlotColumn, TExcel2007::ColIndexToName(FCol));
  ShowSlot(SlotColShift, QString::number(FColShift));
  ShowSlot(SlotRow, QString::number(FRow));
  ShowSlot(SlotRowShift, QString::number(FRowShift));
  if (TSlot* sheet = GetSlotByName(SlotSheet)) {
    // Raised by hand because ShowSlot sets a value alone, while here the list of sheets is
    // replaced as well.
    const QScopedValueRollback guard(FShowing, true);
    sheet->ChangeValueList(version->Sheets(), FSheetName, true);
    if (version->Sheets() && version->Sheets()->Count() > 0) sheet->Validate(true);
    // Read back after validation, which may have settled on another sheet than the stored one.
    FSheetName = sheet->Value();
  }
}

bool TResourceBlock::CanAddSeriesLocatorVersion() const {
  const TVersionBlock* version = Version();
  // After UpdateEdition the active code equals the edition's when the registry has a version for
  // it. A difference therefore means that the edition still uses the default entries.
  return version &&
         version->TimeCode().compare(FSerLocReg->VersionCode(), Qt::CaseInsensitive) != 0;
}

bool TResourceBlock::CanRemoveSeriesLocatorVersion() const {
  const TVersionBlock* version = Version();
  // The index test protects the default version; the code test allows removal just of the version
  // that belongs to the current edition.
  return version && FSerLocReg->VersionIndex() > 0 &&
         version->TimeCode().compare(FSerLocReg->VersionCode(), Qt::CaseInsensitive) == 0;
}

bool TResourceBlock::AddSeriesLocatorVersion() {
  if (!CanAddSeriesLocatorVersion() || !MayWriteSeriesLocatorRecord()) return false;
  // AddVersion copies the default block. Encoding the present fields first gives a new locator's
  // version these values instead of blanks.
  if (FSerLocReg->Count() == 0)
    FSerLocReg->Encode(FTimeSpanID, FCSATypeID, FSeriesTypeID, FDisplayTypeID, FScalingFactor,
                       FSeriesCode, FSheetName, FCol, FColShift, FRow, FRowShift);
  if (!FSerLocReg->AddVersion(Version()->TimeCode())) return false;
  // Makes the new version the active one, so that later edits go into its block and leave the
  // default entries alone.
  UpdateEdition();
  // The new version lives in the record, or it would be gone with the next build.
  WriteSeriesLocatorRecord();
  return true;
}

bool TResourceBlock::RemoveSeriesLocatorVersion() {
  if (!CanRemoveSeriesLocatorVersion() || !MayWriteSeriesLocatorRecord()) return false;
  FSerLocReg->RemoveActiveVersion();
  // The edition's code is no longer listed, so this returns fields and slots to the default
  // entries before the record is written.
  UpdateEdition();
  WriteSeriesLocatorRecord();
  return true;
}

bool TResourceBlock::LocateResourceSeries(const TWorksheet* ASheet) {
  // Without a code the stored position is the answer, and no search is needed.
  if (FSeriesCode.isEmpty()) return true;
  const TVersionBlock* version = Version();
  if (!ASheet || !version) return false;
  int col = 0;
  int row = 0;
  if (!TResourceAgent::FindSeriesCode(ASheet, FSeriesCode, col, row)) return false;
  // The position found stands for the code; the locator keeps the code, not the cell.
  if (version->Orientation() == 1) {
    // The row found counts from zero and FRow from one: index 11 becomes row 12. Just the
    // coordinate that picks the series is taken; the one along time still comes from the version's
    // start and the shift.
    FRow = row + 1;
    ShowSlot(SlotRow, QString::number(FRow));
  } else {
    FCol = col;
    ShowSlot(SlotColumn, TExcel2007::ColIndexToName(FCol));
  }
  return true;
}

bool TResourceBlock::LocateResourceSeries() {
  if (FSeriesCode.isEmpty()) return true;
  const QString file = ResourceFile();
  // Nothing to search in a file that is no workbook or is not there, and that does not count as a
  // failure. False is left for a workbook that cannot be loaded or does not yield the code.
  if (!IsExcelFile(file) || !QFileInfo(file).isFile()) return true;
  TExcel2007 workbook;
  if (!workbook.LoadFromFile(file, nullptr)) return false;
  const TWorksheet* sheet = workbook.SheetByName(FSheetName);
  // In a workbook with a single sheet that one is taken, whatever its name.
  if (!sheet && workbook.SheetCount() == 1) sheet = workbook.Sheet(0);
  return LocateResourceSeries(sheet);
}

void TResourceBlock::SnapPosition(const QString& ASheetName, int ACol, int ARow) {
  if (TSlot* sheet = GetSlotByName(SlotSheet)) sheet->SetValue(ASheetName);
  const TVersionBlock* version = Version();
  // Sets the coordinate that picks the series, the row for orientation 1 and otherwise the column.
  // The slots are set with their logic on, unlike in ShowSlot. ARow counts from zero, so 11 shows
  // as row 12.
  if (version && version->Orientation() == 1) {
    if (TSlot* row = GetSlotByName(SlotRow)) row->SetVInteger(ARow + 1);
  } else if (TSlot* column = GetSlotByName(SlotColumn)) {
    column->SetVExcelColIndex(ACol);
  }
}

void TResourceBlock::SnapSeriesCode(const QString& ACode) {
  if (TSlot* code = GetSlotByName(SlotSeriesCode)) code->SetValue(ACode);
}

// ---- TResourceBlockList ----

TResourceBlockList::TResourceBlockList(ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock)
    : TSlotBlockList(AAgent, std::move(AOnCreateSlotBlock)) {
  SetBlockName(QStringLiteral("Locator"));
  SetEditable(true);
}

int TResourceBlockList::ReadBlockCount() const {
  const TSlotList* slotList = Agent() ? Agent()->AgentSlots() : nullptr;
  const TSlot* active =
      slotList ? slotList->GetSlotByName(ResourceBlockSlotSeriesLocators) : nullptr;
  // Counts the same entries that the block constructor reads by index, so block and locator ID
  // stay in step.
  return active ? int(ValueTextToEntries(active->Value()).size()) : 0;
}

TResourceBlock* TResourceBlockList::GetResourceBlock(int AIndex) const {
  return dynamic_cast<TResourceBlock*>(GetBlock(AIndex));
}

TResourceBlock* TResourceBlockList::AddResourceBlock() {
  return dynamic_cast<TResourceBlock*>(AddBlock(-1));
}

void TResourceBlockList::RemoveInvalidBlocks() {
  // Backwards, because removing a block moves the later ones down. Just an empty resource ID
  // counts here; an ID that is set but unknown keeps its block.
  for (int i = int(Count()) - 1; i >= 0; --i)
    if (const TResourceBlock* block = GetResourceBlock(i); block && block->ResourceID().isEmpty())
      RemoveBlock(i);
}

void TResourceBlockList::RemoveResource(const QString& AResourceID) {
  for (int i = int(Count()) - 1; i >= 0; --i)
    if (const TResourceBlock* block = GetResourceBlock(i);
        block && block->ResourceID() == AResourceID)
      RemoveBlock(i);
}

void TResourceBlockList::UpdateEdition(const QString& AResourceID) {
  for (int i = 0; i < Count(); ++i)
    if (TResourceBlock* block = GetResourceBlock(i);
        block && (AResourceID.isEmpty() || block->ResourceID() == AResourceID))
      block->UpdateEdition();
}

// ---- the item's slot logic ----

void TResourceBlock::SlotLogic(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  const TVersionBlock* version = Version();
  if (version && IsValidResource()) {
    // Sets values with the slots' logic on, so a derived value can set off further steps. The test
    // for an equal value ends such a chain.
    const auto set = [this](const QString& ANameBase, const QString& AValue) {
      if (TSlot* slot = GetSlotByName(ANameBase); slot && slot->Value() != AValue)
        slot->SetValue(AValue);
    };
    // Worked out from the fields, so ReadSlot must have taken a changed shift before. With a start
    // column of 2 and a shift of 4 the column is index 6.
    const QString column = TExcel2007::ColIndexToName(version->StartCol() + FColShift);
    const QString row = QString::number(version->StartRow() + FRowShift);
    if (name == SlotResource) {
      // A new resource fixes just the coordinate that runs with time; the one that picks the
      // series stays as the user set it.
      if (version->Orientation() == 1) set(SlotColumn, column);
      if (version->Orientation() == 0) set(SlotRow, row);
    } else if (name == SlotColShift) {
      set(SlotColumn, column);
    } else if (name == SlotRowShift) {
      set(SlotRow, row);
    } else if (name == SlotScalingUnit && ASlot->VIDInt() > 0) {
      if (const TRecord* unit = ASlot->VRecord())
        set(SlotScalingFactor,
            ALTFormatText().FloatToText(unit->FloatValuesByName(QuantityField::Factor)));
    } else if (name == SlotScalingFactor) {
      const TItemTimeData* data = Item() ? Item()->ItemTimeData() : nullptr;
      const TRecord* unit = data ? data->ScalingRecordByFactor(FScalingFactor) : nullptr;
      if (TSlot* slot = GetSlotByName(SlotScalingUnit); slot && unit) {
        // Logic off, or the unit would set the factor again and the two slots would answer each
        // other. A factor that fits no unit leaves the unit slot as it was.
        slot->LogicOff();
        slot->SetVRecord(unit);
        slot->LogicOn();
      }
    } else if (name == SlotSheet && ASlot->ValueIndex() < 0 && ASlot->VLCount() > 0) {
      // The chosen sheet is not in the version's list, so the first one replaces it.
      ASlot->SetValueIndex(0);
    }
  }
  // These six settings make up the composed name. The test stands outside the version check, so
  // the name is also renewed for a block without an edition.
  if (name == SlotResource || name == SlotFrequency || name == SlotTimeSpan ||
      name == SlotCSAType || name == SlotDisplayType || name == SlotSeriesType) {
    UpdateLinkName();
    if (TDataItem* item = Item(); item && GetSlotByName(SlotSeriesCaption))
      item->UpdateGUISlot(GetSlotByName(SlotSeriesCaption)->Index(), true);
  }
}

bool TResourceBlock::SlotEnabled(const TSlot* ASlot) const {
  if (!ASlot) return false;
  const QString name = ASlot->NameBase();
  // These two stay enabled without a valid resource, or there would be no way to choose one.
  if (name == SlotSeriesCaption || name == SlotResource) return true;
  if (!IsValidResource()) return false;
  const TVersionBlock* version = Version();
  if (name == SlotColumn || name == SlotRow) return version && version->HasSheets();
  // A shift moves the start along time, so the column shift belongs to orientation 1 and the row
  // shift to orientation 0.
  if (name == SlotColShift) return version && version->Orientation() == 1;
  if (name == SlotRowShift) return version && version->Orientation() == 0;
  // With several series on a sheet the sheet comes from the version, so there is nothing to
  // choose.
  if (name == SlotSheet) return version && version->HasSheets() && version->SingleSeriesSheet();
  return true;
}

bool TResourceBlock::SlotEditable(const TSlot* ASlot) const {
  if (!ASlot) return false;
  const QString name = ASlot->NameBase();
  const TVersionBlock* version = Version();
  // Without a version this is false, and column and row are then not editable either.
  const bool several = version && !version->SingleSeriesSheet();
  // With a series code the position is found by search and not typed. Otherwise the user sets the
  // coordinate that picks the series, the column for orientation 0 and the row for orientation 1,
  // or both when a sheet holds several series.
  if (name == SlotColumn)
    return FSeriesCode.isEmpty() && version && (version->Orientation() == 0 || several);
  if (name == SlotRow)
    return FSeriesCode.isEmpty() && version && (version->Orientation() == 1 || several);
  return true;
}
