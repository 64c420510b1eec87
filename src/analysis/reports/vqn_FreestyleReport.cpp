/*
 * Moves time series between data agents and the cells of a workbook, by a list of freely placed
 * entries. An entry holds its agent, series choice, sheet, start cell and orientation in plain
 * fields; its slots are filled from those fields and written back to them when a slot is read.
 * Writing and reading walk the list, with an entry belonging to one of the two passes, and lay out
 * a line of metadata cells followed by the values of the time span. In single-file spooling the
 * list is run once per item, on a sheet named after that item. The derived report at the end
 * replaces the writing of an entry by annual values followed by half-annual ones.
 */
#include "analysis/reports/vqn_FreestyleReport.h"

#include <QFileInfo>

#include <cmath>

#include "analysis/vqn_Applications.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/files/vqn_Excel.h"
#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Progress.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"

using namespace ReportSlot;
using namespace FreestyleSlot;

namespace {

// Fills a metadata cell that has no value, so the cell is still visibly taken and the cells after
// it keep their places.
const QString NAText = QStringLiteral("<NA>");

TRecordList* Table(const char* AName) {
  return MetadataRecords(QLatin1String(AName));
}

// No agent, an agent without TTimeData and time data without an active package all give null, so
// callers need a single test.
TSeriesPackage* ActivePackageOf(const TAgent* AAgent) {
  const auto* data = AAgent ? dynamic_cast<const TTimeData*>(AAgent->TimeData()) : nullptr;
  return data ? data->ActivePackage() : nullptr;
}

// Looks a record up by its position in the table, unlike CodeByID, which goes by the record's ID.
// The two differ as soon as a table's IDs are not simply 0, 1, 2 and so on, so they must not be
// swapped.
QString CodeAt(const char* ATable, int APosition) {
  const TRecordList* records = Table(ATable);
  const TRecord* record = records && APosition >= 0 && APosition < records->Count()
                              ? records->Records(APosition)
                              : nullptr;
  return record ? record->Code() : NAText;
}

// A missing table and an unknown ID both end as NAText, so the result can be written to a cell
// without a check.
QString CodeByID(const char* ATable, int AID) {
  const TRecordList* records = Table(ATable);
  const TRecord* record = records ? records->GetByID(QString::number(AID)) : nullptr;
  return record ? record->Code() : NAText;
}

// A 0-based column index from column letters; 0 for anything else.
int ColumnIndex(const QString& ALetters) {
  const QString letters = ALetters.trimmed().toUpper();
  if (letters.isEmpty()) return 0;
  // One character outside A to Z rejects the whole text: "ab" is read as "AB" and gives 27, while
  // "A1" gives 0, the same as column A.
  for (const QChar c : letters)
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return 0;
  return std::max(TExcel2007::ColNameToIndex(letters), 0);
}

// "[class caption] definition caption" of an identity, whether or not its agent is loaded; empty
// when the identity names no definition.
QString AgentCaption(const TAgentList* AContainer, const QString& AIdentity) {
  if (AIdentity.isEmpty() || !AContainer) return {};
  const auto* agents = dynamic_cast<const TAgentContainer*>(AContainer);
  const TAgent* agent = AContainer->GetByIdentity(AIdentity);
  const TRecord* definition = agent ? agent->Definition() : nullptr;
  // An agent that is not loaded has no object to ask, but the container can still find the
  // definition from the identity alone.
  if (!definition && agents) definition = agents->IdentityToDefinition(AIdentity);
  if (!definition) return {};
  QString classCaption = agent ? agent->ClassCaption() : QString();
  // Without an agent the definition can have come from the container alone, so agents is not null
  // in this branch.
  if (!agent) {
    // As an agent composes its own: the category alone when its manager keeps one class.
    const auto* manager = dynamic_cast<const IAgentManager*>(agents->IdentityToManager(AIdentity));
    const QString category = manager ? manager->CategoryCaption() : QString();
    const QString code = agents->IdentityToClassCaption(AIdentity);
    // With class caption "Line" and category "Report", a manager of two or more classes gives
    // "Line Report", and a manager of one class gives "Report". Without a manager the category is
    // empty and the class caption stands alone.
    if (!manager || manager->ManagedClassCount() < 2 || code.isEmpty())
      classCaption = category.isEmpty() ? code : category;
    else
      classCaption = category.isEmpty() ? code : code + QLatin1Char(' ') + category;
  }
  return QLatin1Char('[') + classCaption + QStringLiteral("] ") + definition->Caption();
}

// The step of one value: along the row (1), down the column (0), or none.
void Advance(int AOrientation, int& ACol, int& ARow) {
  // For any orientation other than 0 and 1 the cell stays where it is, so a following value lands
  // on the same cell.
  if (AOrientation == 1)
    ++ACol;
  else if (AOrientation == 0)
    ++ARow;
}

} // namespace

// ---- TFreestyleReportSlotBlock ----

TFreestyleReportSlotBlock::TFreestyleReportSlotBlock(TSlotBlockList* AOwner, int AIndex)
    : TSlotBlock(AOwner, AIndex) {
  // A new entry starts from the report's defaults.
  const auto* report = dynamic_cast<const TReportAgent*>(AOwner ? AOwner->Agent() : nullptr);
  // Without a report as owner the fields keep the initial values of their declaration.
  if (!report) return;
  const auto value = [report](const QString& AName) {
    const TSlot* slot = report->Slots()->GetSlotByName(AName);
    return slot ? slot->Value() : QString();
  };
  FEntryType = report->SlotIDInt(DefaultEntryType, FEntryType);
  FSubItemID = value(DefaultSubItem);
  FCSAType = report->SlotIDInt(DefaultCSAType, FCSAType);
  FSeriesType = report->SlotIDInt(DefaultSeriesType, FSeriesType);
  FDisplayType = report->SlotIDInt(DefaultDisplayType, FDisplayType);
  FFrequency = report->SlotIDInt(DefaultFrequency, FFrequency);
  FScaled = report->SlotOn(DefaultScaled);
  // A sheet is kept by its name: the list of names changes as workbooks are scanned.
  FSheet = value(DefaultSheet);
  FOrientation = report->SlotIDInt(DefaultOrientation, FOrientation);
  // The column is kept 0-based and the row 1-based, as a user sees it. That is why the writing and
  // reading methods subtract 1 from the row and take the column as it is.
  FCol = ColumnIndex(value(DefaultCol));
  FRow = std::max(TSlot::ValueToInteger(value(DefaultRow)), 1);
}

TFreestyleReport* TFreestyleReportSlotBlock::Report() const {
  return dynamic_cast<TFreestyleReport*>(Agent());
}

// Builds the slots of one entry from its fields. The fields must therefore be final before this
// runs; a later change to a field does not reach a slot that already exists.
void TFreestyleReportSlotBlock::CreateSlots(TSlotList* ASlotList, int AGroupIndex) {
  TFreestyleReport* report = Report();
  if (!ASlotList || !report) return;
  // Ties a slot to its entry. The report's slot methods find the entry again through the slot's
  // Block(), so a slot added without this would be treated as one of the report's own.
  const auto bind = [this, AGroupIndex](TSlot* ASlot) {
    ASlot->SetGroupIndex(AGroupIndex);
    ASlot->SetBlock(this);
    return ASlot;
  };
  // The caption is derived from the other fields by MakeCaption, hence it is not marked as a value
  // to save.
  bind(ASlotList->AddSlotText(BlockCaption, Name(), MakeCaption(), false))->SetInitSavable(false);
  // The slot is created with 2, the value IsWriteEntry takes for writing; an entry that holds
  // another direction sets it right after.
  bind(ASlotList->AddSlotSelectListID(Direction, Direction, Table("DataDirection"), 2, true));
  if (TSlot* direction = GetSlotByName(Direction); direction && FDirection != 2)
    direction->SetVInteger(FDirection);
  bind(ASlotList->AddSlotSelectListID(EntryType, EntryType, Table("ReportEntryType"), FEntryType,
                                      true));
  // The agents of the container; those without time data are filtered out as invalid.
  bind(ASlotList->AddSlotSelectList(DataAgent, DataAgent, report->OwnerList(), FAgentID, true));
  bind(ASlotList->AddSlotSelectList(SubItem, SubItem, Table("DataItem"), FSubItemID, true));
  bind(ASlotList->AddSlotSelectListID(CSAType, CSAType, Table("CSAType"), FCSAType, true));
  bind(ASlotList->AddSlotSelectListID(SeriesType, SeriesType, Table("SeriesType"), FSeriesType,
                                      true));
  bind(ASlotList->AddSlotSelectListID(DisplayType, DisplayType, Table("DisplayType"), FDisplayType,
                                      true));
  bind(ASlotList->AddSlotSelectListID(Frequency, Frequency, Table("Frequency"), FFrequency, true));
  bind(ASlotList->AddSlotBoolean(Scaled, Scaled, FScaled, true));
  // The entries share the list of sheet names that belongs to the report's default sheet slot, so
  // they offer the same names as the report does.
  const TSlot* defaultSheet = report->Slots()->GetSlotByName(DefaultSheet);
  TObject* sheets = defaultSheet ? defaultSheet->ValueList() : nullptr;
  // The name itself, also one the list does not hold until its workbook is scanned.
  bind(ASlotList->AddSlotSelectListID(Sheet, Sheet, sheets, FSheet, true));
  bind(ASlotList->AddSlotSelectListID(Orientation, Orientation, Table("Orientation"), FOrientation,
                                      true));
  // The reverse of ColumnIndex: a stored 2 is shown as "C", and "C" is read back as 2.
  bind(ASlotList->AddSlotText(Col, Col, TExcel2007::ColIndexToName(FCol), true));
  bind(ASlotList->AddSlotInteger(Row, Row, FRow, true));
}

TSlot* TFreestyleReportSlotBlock::GetSlotByName(const QString& ANameBase) const {
  return OwnSlot(ANameBase);
}

// Takes the value of one slot into its field, then brings the caption up to date, since entry
// type, agent and sub-item all show in it. Out-of-range input is corrected in the field, not in
// the slot.
void TFreestyleReportSlotBlock::ReadSlot(TSlot* ASlot) {
  if (!ASlot) return;
  const QString name = ASlot->NameBase();
  if (name == Direction) {
    FDirection = ASlot->VIDInt();
  } else if (name == EntryType) {
    FEntryType = ASlot->VIDInt();
  } else if (name == DataAgent) {
    FAgentID = ASlot->Value();
  } else if (name == SubItem) {
    FSubItemID = ASlot->Value();
  } else if (name == CSAType) {
    FCSAType = ASlot->VIDInt();
  } else if (name == SeriesType) {
    FSeriesType = ASlot->VIDInt();
  } else if (name == DisplayType) {
    FDisplayType = ASlot->VIDInt();
  } else if (name == Frequency) {
    // The field is later used directly as the frequency in time axis and time span calls, so it is
    // held within 0 to 3.
    FFrequency = std::clamp(ASlot->VIDInt(), 0, 3);
  } else if (name == Scaled) {
    FScaled = ASlot->VBoolean();
  } else if (name == Sheet) {
    FSheet = ASlot->Value();
  } else if (name == Orientation) {
    FOrientation = ASlot->VIDInt();
  } else if (name == Col) {
    FCol = ColumnIndex(ASlot->Value());
  } else if (name == Row) {
    // At least 1, because the row is reduced by 1 before a cell is addressed and must not become
    // negative.
    FRow = std::max(ASlot->VInteger(), 1);
  }
  // The caption's own slot is left out, and the slot logic is off while the text is set, so the
  // update does not set off another round of slot handling. An unchanged caption is not set again.
  if (name != BlockCaption)
    if (TSlot* caption = GetSlotByName(BlockCaption);
        caption && caption->Value() != MakeCaption()) {
      caption->LogicOff();
      caption->SetValue(MakeCaption());
      caption->LogicOn();
    }
}

QString TFreestyleReportSlotBlock::MakeCaption() const {
  switch (FEntryType) {
  case EntryPlaceholder:
    return QStringLiteral("Placeholder");
  case EntryTimeLabels:
    return QStringLiteral("Time Labels");
  case EntryTimeSpanType:
    return QStringLiteral("Time Span Type");
  default:
    break;
  }
  // Data entries, placeholders aside, are named after their agent. The container is asked for the
  // agent as well as for the caption, because a caption without a loaded agent is what marks an
  // entry as inactive. An agent captioned "[Report] Prices" that is not loaded gives "Inactive:
  // [Report] Prices", followed by the sub-item's caption if there is one.
  const TReportAgent* report = Report();
  const TAgentList* container = report ? report->OwnerList() : nullptr;
  const TAgent* agent =
      container && !FAgentID.isEmpty() ? container->GetByIdentity(FAgentID) : nullptr;
  QString caption = AgentCaption(container, FAgentID);
  if (caption.isEmpty()) return QStringLiteral("Unknown Data Agent");
  if (!agent) caption.prepend(QStringLiteral("Inactive: "));
  if (const TRecordList* items = Table("DataItem"); items && !FSubItemID.isEmpty())
    if (const TRecord* sub = items->GetByID(FSubItemID))
      caption += QStringLiteral(", ") + sub->Caption();
  return caption;
}

// Decides which pass handles the entry: WriteReportFile takes those for which this holds,
// ReadReportFile the others. A report that is not interactive writes all its entries, whatever
// their direction says, so a stored direction of 1 has an effect again once Interactive is
// switched on.
bool TFreestyleReportSlotBlock::IsWriteEntry() const {
  const TReportAgent* report = Report();
  return !report || !report->SlotOn(Interactive) || FDirection == 2;
}

// Null for an entry without time data, for an empty identity and for an agent that is not loaded;
// EntryAgent turns these cases into notices.
TAgent* TFreestyleReportSlotBlock::TimeDataAgent() const {
  if (!IsTimeDataEntry()) return nullptr;
  const TReportAgent* report = Report();
  const TAgentList* container = report ? report->OwnerList() : nullptr;
  return container && !FAgentID.isEmpty() ? container->GetByIdentity(FAgentID) : nullptr;
}

TSeries* TFreestyleReportSlotBlock::FetchSeries(const QString& AItemID, int ASeriesType) {
  // For a placeholder this changes the entry itself: the identity of the spooled item has to be in
  // FAgentID before TimeDataAgent looks the agent up.
  if (FEntryType == EntryPlaceholder) {
    const TDataItemManager* items = TDataItemManager::Instance();
    const TAgent* item =
        items && items->Agents() ? items->Agents()->GetAgentByID(AItemID) : nullptr;
    if (item) FAgentID = item->Identity();
  } else if (FEntryType != EntryDataAgent) {
    return nullptr;
  }
  const TSeriesPackage* package = ActivePackageOf(TimeDataAgent());
  if (!package) return nullptr;
  // A negative series type stands for the entry's own. Callers pass the package's default type in
  // a second attempt when the first one finds no series.
  return package->FetchSeries(FCSAType, ASeriesType < 0 ? FSeriesType : ASeriesType, FDisplayType,
                              FFrequency, FSubItemID);
}

// ---- TFreestyleReportSlotBlockList ----

TFreestyleReportSlotBlockList::TFreestyleReportSlotBlockList(
    ISlotAgent* AAgent, TEventCreateSlotBlock AOnCreateSlotBlock)
    : TSlotBlockList(AAgent, std::move(AOnCreateSlotBlock)) {
  SetBlockName(QStringLiteral("Entry"));
  SetEditable(true);
}

TFreestyleReportSlotBlock* TFreestyleReportSlotBlockList::Entry(int AIndex) const {
  return dynamic_cast<TFreestyleReportSlotBlock*>(GetBlock(AIndex));
}

// ---- TFreestyleReport ----

const TAgentClass* TFreestyleReport::StaticAgentClass() {
  // The static local registers the class once, on the first call, with TReportAgent as its parent.
  static const TAgentClass* cls = RegisterAgentClass<TFreestyleReport, TReportAgent>();
  return cls;
}

TFreestyleReport::TFreestyleReport(const TAgentCreateArgs& AArgs) : TReportAgent(AArgs) {}

TFreestyleReportSlotBlockList* TFreestyleReport::Entries() const {
  return dynamic_cast<TFreestyleReportSlotBlockList*>(SlotBlocks());
}

std::unique_ptr<TSlotBlockList> TFreestyleReport::CreateSlotBlockList() {
  // The list creates its blocks through the report's CreateSlotBlock. The function holds a pointer
  // to this report, so the list must not outlive it.
  return std::make_unique<TFreestyleReportSlotBlockList>(
      this, [this](TSlotBlockList* AOwner, int AIndex) { return CreateSlotBlock(AOwner, AIndex); });
}

std::unique_ptr<TSlotBlock> TFreestyleReport::CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) {
  return std::make_unique<TFreestyleReportSlotBlock>(AOwner, AIndex);
}

void TFreestyleReport::RegisterTaskEvents() {
  using THandler = void (TAgent::*)(TAgentMessage&);
  // The task table takes handlers as members of TAgent. The cast is sound as long as the handler
  // is called on an object of this class, which holds for tasks an agent registers for itself.
  AddTask(msgRestoreSlotValue, static_cast<THandler>(&TFreestyleReport::Response_RestoreSlotValue));
  AddTask(msgPreviewSeriesLocation,
          static_cast<THandler>(&TFreestyleReport::Response_PreviewSeriesLocation));
  TReportAgent::RegisterTaskEvents();
}

// All items go into one workbook, a sheet for each. CanExportItemReport is the other form of
// spooling; without Spooling both are false.
bool TFreestyleReport::SingleFileSpooling() const {
  return SlotOn(Spooling) && SlotOn(SingleFile);
}

bool TFreestyleReport::CanExportItemReport() const {
  return SlotOn(Spooling) && !SlotOn(SingleFile);
}

void TFreestyleReport::Response_AddSlotBlock(TAgentMessage& AMessage) {
  TFreestyleReportSlotBlockList* entries = Entries();
  if (!entries) return;
  // The slots are taken down before the list changes and built again after the new entry has its
  // agent and place, because CreateSlots copies the fields as they are at that moment.
  RemoveBlockSlots();
  auto* block = dynamic_cast<TFreestyleReportSlotBlock*>(entries->AddBlock(AMessage.Option1));
  if (block) {
    if (const auto* agent = dynamic_cast<const TAgent*>(AMessage.Tag))
      block->FAgentID = agent->Identity();
    // A new entry goes next to the one in the last-but-one place.
    if (entries->Count() > 1)
      if (const TFreestyleReportSlotBlock* neighbour = entries->Entry(int(entries->Count()) - 2);
          neighbour && neighbour != block) {
        // An entry that runs along its row goes one row below the neighbour, any other one column
        // to the right. With the neighbour at column C, row 5, the new entry gets row 6 in the
        // first case and column D in the second; its other coordinate stays at the report's
        // default.
        if (block->FOrientation == 1)
          block->FRow = neighbour->FRow + 1;
        else
          block->FCol = neighbour->FCol + 1;
      }
  }
  entries->CreateBlockSlots();
  MessageToGUI(msgRefreshSlots);
}

void TFreestyleReport::Response_RestoreSlotValue(TAgentMessage& AMessage) {
  // Of the report's defaults, the sheet alone is handed on to the existing entries here; other
  // slot names are ignored.
  if (AMessage.Text1 != DefaultSheet) return;
  const TSlot* source = SlotByName(DefaultSheet);
  TFreestyleReportSlotBlockList* entries = Entries();
  if (!source || !entries) return;
  for (int i = 0; i < entries->Count(); ++i)
    if (TSlot* sheet = entries->Entry(i)->GetSlotByName(Sheet)) sheet->SetValue(source->Value());
}

// Gives the range of an entry's time span in worksheet notation, or an empty text without an entry
// or a time axis.
QString TFreestyleReport::EntryRange(const TFreestyleReportSlotBlock* ABlock) const {
  const TTimeAxis* axis = Services().TimeAxis;
  if (!ABlock || !axis) return {};
  const int f = ABlock->FFrequency;
  // The difference of the two time indexes is one less than the number of periods, which is just
  // the distance from the first cell to the last. Eight quarters from C5 along the row give 7 and
  // so "C5:J5". An end before the start counts as 0 and gives a single cell.
  const int n = axis->DateToTimeIndex(f, SlotByName(EndDate)->VDate()) -
                axis->DateToTimeIndex(f, SlotByName(StartDate)->VDate());
  const int col = ABlock->FCol + (ABlock->FOrientation != 0 ? std::max(n, 0) : 0);
  const int row = ABlock->FRow + (ABlock->FOrientation == 0 ? std::max(n, 0) : 0);
  return TExcel2007::ColIndexToName(ABlock->FCol) + QString::number(ABlock->FRow) +
         QLatin1Char(':') + TExcel2007::ColIndexToName(col) + QString::number(row);
}

void TFreestyleReport::Response_PreviewSeriesLocation(TAgentMessage& AMessage) {
  const TFreestyleReportSlotBlockList* entries = Entries();
  const TFreestyleReportSlotBlock* block = entries ? entries->Entry(AMessage.Option1) : nullptr;
  if (!block) return;
  ShowExcelRange(SlotByName(File)->Value(), block->FSheet, EntryRange(block));
}

// ---- slot states ----

QString TFreestyleReport::SlotValueToText(TSlot* ASlot) {
  // The slot's value is an identity, which tells a user little, so its caption is shown. An
  // identity the container cannot resolve is shown as it is, so that it can still be recognised.
  if (ASlot && ASlot->Block() && ASlot->NameBase() == DataAgent) {
    const QString caption = AgentCaption(OwnerList(), ASlot->Value());
    return caption.isEmpty() ? QStringLiteral("Unknown Data Agent:") + ASlot->Value() : caption;
  }
  return TReportAgent::SlotValueToText(ASlot);
}

bool TFreestyleReport::IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) {
  if (ASlot && ARecord) {
    if (ASlot->Name() == FileType && ARecord->IDInt() == 1) return false;
    // A placeholder stands for the item being spooled, so it can be chosen only while Spooling is
    // on.
    if (ASlot->NameBase() == EntryType &&
        ARecord->IDInt() == TFreestyleReportSlotBlock::EntryPlaceholder)
      return SlotOn(Spooling);
  }
  return TReportAgent::IsValidSlotRecord(ASlot, ARecord);
}

// Keeps agents without time data out of the choice of an entry's agent, and agents that are no
// data items out of the choice of its sub-item.
bool TFreestyleReport::IsValidSlotAgent(TSlot* ASlot, TAgent* AAgent) {
  if (ASlot && ASlot->NameBase() == DataAgent) return AAgent && AAgent->HasTimeData();
  if (ASlot && ASlot->NameBase() == SubItem) return dynamic_cast<TDataItem*>(AAgent) != nullptr;
  return TReportAgent::IsValidSlotAgent(ASlot, AAgent);
}

bool TFreestyleReport::SlotGetEnabled(TSlot* ASlot) {
  if (!ASlot) return false;
  const QString name = ASlot->Name();
  if (name == ClearFile || name == IgnoreNASeries || name == MetadataHeaderLine) return false;
  if (name == Interactive) return true;
  const auto* block = dynamic_cast<const TFreestyleReportSlotBlock*>(ASlot->Block());
  const QString base = ASlot->NameBase();
  if (block) {
    if (base == Sheet) return !(SlotOn(Spooling) && !SlotOn(SingleFile));
    // The direction has no use for labels and the time span type: ReadBlock leaves such entries
    // out, as there is nothing in them to read back.
    if (base == Direction && !block->IsTimeDataEntry()) return false;
    // A placeholder gets its agent from the spooled item, so neither agent nor sub-item can be set
    // by hand there.
    if (base == DataAgent || base == SubItem)
      return block->FEntryType == TFreestyleReportSlotBlock::EntryDataAgent;
    if (base == CSAType || base == SeriesType || base == DisplayType || base == Scaled)
      return block->IsTimeDataEntry();
  }
  return TReportAgent::SlotGetEnabled(ASlot);
}

bool TFreestyleReport::SlotGetEditable(TSlot* ASlot) {
  if (const auto* block =
          ASlot ? dynamic_cast<const TFreestyleReportSlotBlock*>(ASlot->Block()) : nullptr;
      block && ASlot->NameBase() == DataAgent)
    return block->FEntryType == TFreestyleReportSlotBlock::EntryDataAgent;
  return TReportAgent::SlotGetEditable(ASlot);
}

bool TFreestyleReport::SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) {
  // The sub-item passes without the base class's check, whatever it holds, in an entry as well as
  // in the report's default.
  if (ASlot && (ASlot->NameBase() == SubItem || ASlot->Name() == DefaultSubItem)) return true;
  return TReportAgent::SlotGetValid(ASlot, AValue, AValueObject);
}

void TFreestyleReport::SlotGetCaption(TSlot* ASlot, QString& ACaption) {
  // The base class goes first, because the captions set below are meant to replace its result.
  TReportAgent::SlotGetCaption(ASlot, ACaption);
  if (!ASlot) return;
  if (ASlot->Name() == HeaderTimeSpan) {
    ACaption = SlotOn(Interactive) ? QStringLiteral("Time (Writing)") : QStringLiteral("Time");
  } else if (ASlot->NameBase() == BlockCaption) {
    if (const auto* block = dynamic_cast<const TFreestyleReportSlotBlock*>(ASlot->Block())) {
      ACaption = block->Name();
      // Direction is shown just for an interactive report; otherwise all entries are written and
      // the suffix would tell nothing.
      if (SlotOn(Interactive))
        ACaption += block->IsWriteEntry() ? QStringLiteral(" (Write)") : QStringLiteral(" (Read)");
    }
  }
}

// ---- writing and reading ----

TWorksheet* TFreestyleReport::WorkSheet(const QString& ASheetName) const {
  return FWorkBook && !ASheetName.isEmpty() ? FWorkBook->Book().SheetByName(ASheetName) : nullptr;
}

void TFreestyleReport::SkippedNotice(const TFreestyleReportSlotBlock* ABlock,
                                     const QString& AMessage, const QString& ADetail) {
  FInformer->NotifySkippedCompact(ABlock->Name(), AMessage, ADetail);
}

bool TFreestyleReport::InputsPresent() {
  // Without an entry, a write would only copy the template over an earlier report.
  if (const TFreestyleReportSlotBlockList* entries = Entries(); entries && entries->Count() > 0)
    return true;
  FInformer->NotifySkipped(QStringLiteral("Entries"), QStringLiteral("No entry: nothing written."));
  return false;
}

// Writes the writing entries in one of two ways: in single-file spooling for the listed items,
// ignoring AItemID, otherwise once for AItemID on the sheets the entries name.
void TFreestyleReport::WriteReportFile(const QString& AItemID) {
  TFreestyleReportSlotBlockList* entries = Entries();
  if (!entries || !FWorkBook) return;
  TExcelApplicationWork* excel = WorkingExcel();
  QString error;
  if (SingleFileSpooling()) {
    const TSlot* items = SlotByName(Items);
    const QStringList ids = ValueTextToEntries(items ? items->Value() : QString());
    Progress().Init(int(ids.size()), QStringLiteral("Writing report file"), true);
    for (const QString& id : ids) {
      if (Progress().IncCheckBreakByUser()) break;
      // Item 17 gets the sheet "ID17". ReadReportFile builds the same name to find the item again,
      // so the two must be changed together.
      const QString sheet = QStringLiteral("ID") + id;
      excel->InsertSheet(FWorkBook.get(), sheet, error);
      for (int i = 0; i < entries->Count(); ++i)
        if (TFreestyleReportSlotBlock* block = entries->Entry(i); block && block->IsWriteEntry())
          WriteBlock(block, id, sheet);
    }
    Progress().Stop();
    return;
  }
  // While files are being spooled, the progress display is neither started, counted nor stopped
  // here, and the user cannot break off between two entries of a file.
  const bool progress = !FSpoolingFiles;
  if (progress)
    Progress().Init(int(entries->Count()), QStringLiteral("Writing data to report file"));
  // The sheets are set up only if there is no file at the location yet. A failure is reported, but
  // the entries are still tried, and those without a sheet give their own notice.
  if (!QFileInfo::exists(FWorkFileLoc)) {
    const QStringList names = SheetNames();
    if (!excel->ReplaceSheets(FWorkBook.get(), &names, error)) Fail(FWorkFileLoc, QString(), error);
  }
  for (int i = 0; i < entries->Count(); ++i) {
    if (progress && Progress().IncCheckBreakByUser()) break;
    if (TFreestyleReportSlotBlock* block = entries->Entry(i); block && block->IsWriteEntry())
      WriteBlock(block, AItemID, QString());
  }
  if (progress) Progress().Stop();
}

namespace {

// A placeholder entry stands for the item being spooled.
void TakeSpooledItem(TFreestyleReportSlotBlock* ABlock, const QString& AItemID) {
  if (ABlock->FEntryType != TFreestyleReportSlotBlock::EntryPlaceholder) return;
  const TDataItemManager* items = TDataItemManager::Instance();
  const TAgent* item = items && items->Agents() ? items->Agents()->GetAgentByID(AItemID) : nullptr;
  // An unknown item clears the identity. Otherwise the agent of the item spooled before would stay
  // in the entry and its values would appear under the wrong item.
  ABlock->FAgentID = item ? item->Identity() : QString();
}

} // namespace

// Finds the agent of an entry and reports why there is none. A result that is not null has an
// active package, and both WriteBlock and ReadBlock rely on this when they take the package's
// default series type without a check.
TAgent* TFreestyleReport::EntryAgent(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                                     bool AReading) {
  TakeSpooledItem(ABlock, AItemID);
  // Only reading tells an empty identity apart; in writing it falls through to the notice for an
  // inactive agent.
  if (AReading && ABlock->FAgentID.isEmpty()) {
    SkippedNotice(ABlock, QStringLiteral("Unknwon agent"), ABlock->FAgentID);
    return nullptr;
  }
  TAgent* agent = ABlock->TimeDataAgent();
  if (!agent) {
    SkippedNotice(ABlock, QStringLiteral("Inactive agent"), ABlock->FAgentID);
    return nullptr;
  }
  if (!ActivePackageOf(agent)) {
    if (AReading)
      FInformer->NotifyDefect(ABlock->Name(), agent->Caption(),
                              QStringLiteral("Missing active TimeData."));
    else
      FInformer->NotifyDefect(ABlock->Name(), ABlock->FAgentID, QStringLiteral("Missing TimeData"));
    return nullptr;
  }
  return agent;
}

// Writes one entry as a line: first a cell for each metadata slot that is on, then the periods of
// the write span. Data, label and time span type entries keep to this order, so entries that start
// at the same place line up period by period.
void TFreestyleReport::WriteBlock(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                                  const QString& ASheetName) {
  if (!ABlock) return;
  // A sheet name handed in, as in single-file spooling, takes precedence over the entry's own.
  const QString sheetName = ASheetName.isEmpty() ? ABlock->FSheet : ASheetName;
  TWorksheet* sheet = WorkSheet(sheetName);
  if (!sheet) {
    SkippedNotice(ABlock, QStringLiteral("Worksheet not found"), sheetName);
    return;
  }
  const TTimeAxis* axis = Services().TimeAxis;
  if (!axis) return;
  TSeries* series = nullptr;
  TAgent* agent = nullptr;
  if (ABlock->IsTimeDataEntry()) {
    agent = EntryAgent(ABlock, AItemID, false);
    if (!agent) return;
    series = ABlock->FetchSeries(AItemID);
    // If the package has no series of the entry's type, its default type is tried before the entry
    // is skipped.
    if (!series) series = ABlock->FetchSeries(AItemID, ActivePackageOf(agent)->DefSeriesType());
    if (!series) {
      SkippedNotice(ABlock, QStringLiteral("Series not found"), agent->Caption());
      return;
    }
  }
  const int f = ABlock->FFrequency;
  const int orientation = ABlock->FOrientation;
  int col = ABlock->FCol;
  // From the 1-based row of the entry to the 0-based row of the cell methods: row 5 becomes 4.
  int row = ABlock->FRow - 1;
  const auto text = [&](const QString& AText) {
    WriteCellText(sheet, col, AText, row);
    Advance(orientation, col, row);
  };
  const QStringList& metadata = MetadataSlots();
  const int first = FWriteTimeSpan->BegIndex(f);
  const int last = FWriteTimeSpan->EndIndex(f);
  switch (ABlock->FEntryType) {
  case TFreestyleReportSlotBlock::EntryTimeLabels: {
    // The order of these labels must match both the order of MetadataSlots and the cases of the
    // switch further down, since all three are addressed by the same k. The list of slots must
    // hold at least these ten.
    static const char* const Labels[] = {"Series Code", "Name",        "Item Code",    "Item ID",
                                         "CSA Type",    "Series Type", "Display Type", "Unit",
                                         "Scale",       "Base Year"};
    for (int k = 0; k < 10; ++k)
      if (SlotOn(metadata.at(k))) text(QLatin1String(Labels[k]));
    for (int t = first; t <= last; ++t)
      text(axis->TimeIndexToTimeCode(f, t, true));
    return;
  }
  case TFreestyleReportSlotBlock::EntryTimeSpanType: {
    // This entry has no metadata of its own but passes over the cells that the data entries fill
    // with theirs.
    for (const QString& name : metadata)
      if (SlotOn(name)) Advance(orientation, col, row);
    const TTimeSpan* expost = axis->GetTimeSpan(1);
    // A period gets "1" if the first time span of the axis contains it fully. One that is only
    // partly inside gets "2", as does every period when there is no such span.
    for (int t = first; t <= last; ++t)
      text(expost && expost->FullyContains(f, t) ? QStringLiteral("1") : QStringLiteral("2"));
    return;
  }
  default:
    break;
  }
  if (!series) return;
  for (int k = 0; k < 10; ++k) {
    if (!SlotOn(metadata.at(k))) continue;
    QString value = NAText;
    switch (k) {
    case 1:
      value = agent->Name();
      break;
    case 2:
      value = agent->Code();
      break;
    case 3:
      value = agent->ID();
      break;
    case 4:
      value = CodeAt("CSAType", ABlock->FCSAType);
      break;
    case 5:
      // Taken from the series, not from the entry, because the series may be of the package's
      // default type after the second attempt.
      value = CodeByID("SeriesType", series->SeriesType());
      break;
    case 6:
      value = CodeAt("DisplayType", ABlock->FDisplayType);
      break;
    case 7: {
      const TSlot* unit = agent->Slots()->GetSlotByName(QStringLiteral("TimeData Unit"));
      const TRecord* record = unit ? unit->VRecord() : nullptr;
      if (record) value = record->Code();
      break;
    }
    case 8:
      // The factor is written only if the values are scaled too; otherwise "1" says that they
      // stand as they are.
      value = ABlock->FScaled ? FormatFloatGeneral(series->ScalingFactor(), 15, 0,
                                                   GUIFormatText().DecimalSeparator())
                              : QStringLiteral("1");
      break;
    case 9:
      value = QString::number(series->BaseYear());
      break;
    default:
      break;
    }
    if (value.isEmpty()) value = NAText;
    text(value);
  }
  for (int t = first; t <= last; ++t) {
    const TSeriesCell cell = series->Cells(t);
    if (!cell) continue;
    WriteCellValue(sheet, col, ABlock->FScaled, cell, row);
    Advance(orientation, col, row);
  }
}

// Reads the entries that are not written, following the same two ways as WriteReportFile. Breaking
// off keeps what the items before have already read into their series.
void TFreestyleReport::ReadReportFile(const QString& AItemID) {
  TFreestyleReportSlotBlockList* entries = Entries();
  if (!QFileInfo::exists(FWorkFileLoc)) {
    Fail(FWorkFileLoc, QString(), QStringLiteral("Report file not found."));
    return;
  }
  if (!entries) return;
  if (SingleFileSpooling()) {
    const TSlot* items = SlotByName(Items);
    const QStringList ids = ValueTextToEntries(items ? items->Value() : QString());
    Progress().Init(int(ids.size()), QStringLiteral("Reading report file"), true);
    for (const QString& id : ids) {
      if (Progress().IncCheckBreakByUser()) break;
      for (int i = 0; i < entries->Count(); ++i)
        if (TFreestyleReportSlotBlock* block = entries->Entry(i); block && !block->IsWriteEntry())
          ReadBlock(block, id, QStringLiteral("ID") + id);
    }
    Progress().Stop();
    return;
  }
  for (int i = 0; i < entries->Count(); ++i)
    if (TFreestyleReportSlotBlock* block = entries->Entry(i); block && !block->IsWriteEntry())
      ReadBlock(block, AItemID, QString());
}

// The counterpart of WriteBlock: sheet, agent, series and start cell are found in the same way, so
// the values return to the series they came from. A change to the layout in one method has to be
// made in the other.
void TFreestyleReport::ReadBlock(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                                 const QString& ASheetName) {
  if (!ABlock) return;
  const QString sheetName = ASheetName.isEmpty() ? ABlock->FSheet : ASheetName;
  const TWorksheet* sheet = WorkSheet(sheetName);
  if (!sheet) {
    SkippedNotice(ABlock, QStringLiteral("Worksheet not found for reading."), sheetName);
    return;
  }
  // Labels and time span types hold nothing that could go back into a series.
  if (!ABlock->IsTimeDataEntry()) return;
  TAgent* agent = EntryAgent(ABlock, AItemID, true);
  if (!agent) return;
  TSeries* series = ABlock->FetchSeries(AItemID);
  if (!series) series = ABlock->FetchSeries(AItemID, ActivePackageOf(agent)->DefSeriesType());
  if (!series) {
    SkippedNotice(ABlock, QStringLiteral("Series not found"), agent->Caption());
    return;
  }
  const int f = ABlock->FFrequency;
  int col = ABlock->FCol;
  int row = ABlock->FRow - 1;
  // Passes over the metadata cells. An entry at row 5 that runs down its column, with three
  // metadata slots on, starts at index 4 and finds its first value at index 7, which is row 8 of
  // the sheet.
  for (const QString& name : MetadataSlots())
    if (SlotOn(name)) Advance(ABlock->FOrientation, col, row);
  // The periods come from the read span, which is separate from the span used for writing, so the
  // sheet must hold its values from the begin of the read span on.
  for (int t = FReadTimeSpan->BegIndex(f); t <= FReadTimeSpan->EndIndex(f); ++t) {
    const TSeriesCell cell = series->Cells(t);
    if (!cell) continue;
    ReadCellValue(sheet, col, ABlock->FScaled, cell, row);
    Advance(ABlock->FOrientation, col, row);
  }
  TAgentMessage message;
  // Sent once after all cells are read, not for each value, so the agent reacts to the complete
  // series.
  message.ID = msgTimeDataValuesChanged;
  FMessenger->SendTo(message, agent);
}

// ---- TFreqLineReport ----

const TAgentClass* TFreqLineReport::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TFreqLineReport, TFreestyleReport>();
  return cls;
}

TFreqLineReport::TFreqLineReport(const TAgentCreateArgs& AArgs) : TFreestyleReport(AArgs) {}

void TFreqLineReport::CreateSlots() {
  // The base class has to create the slots first, or there would be no orientation to set. New
  // entries then take 1, along the row, from this default, and snapping makes it the slot's
  // initial value.
  TFreestyleReport::CreateSlots();
  if (TSlot* orientation = SlotByName(DefaultOrientation)) {
    orientation->SetVInteger(1);
    orientation->SnapInitValue();
  }
}

// Writes annual values and, directly behind them, half-annual ones on the same line. There are no
// metadata cells, and the entry's own frequency is not used. Reading is left to the base class.
void TFreqLineReport::WriteBlock(TFreestyleReportSlotBlock* ABlock, const QString& AItemID,
                                 const QString& ASheetName) {
  if (!ABlock) return;
  TakeSpooledItem(ABlock, AItemID);
  const QString sheetName = ASheetName.isEmpty() ? ABlock->FSheet : ASheetName;
  TWorksheet* sheet = WorkSheet(sheetName);
  if (!sheet) {
    SkippedNotice(ABlock, QStringLiteral("Worksheet not found"), sheetName);
    return;
  }
  const TAgentList* container = OwnerList();
  TAgent* agent = container && !ABlock->FAgentID.isEmpty()
                      ? container->GetByIdentity(ABlock->FAgentID)
                      : nullptr;
  if (!agent) {
    // EntryAgent is not used here, so an agent that is not loaded can be named in the notice by
    // the caption of its definition; its bare identity appears when even that is unknown.
    const auto* agents = dynamic_cast<const TAgentContainer*>(container);
    const TRecord* definition = agents ? agents->IdentityToDefinition(ABlock->FAgentID) : nullptr;
    if (definition)
      SkippedNotice(ABlock, QStringLiteral("Inactive agent"), definition->Caption());
    else
      SkippedNotice(ABlock, QStringLiteral("Inactive, unknwon agent"), ABlock->FAgentID);
    return;
  }
  const TSeriesPackage* package = ActivePackageOf(agent);
  if (!package) {
    FInformer->NotifyDefect(ABlock->Name(), agent->Caption(),
                            QStringLiteral("Missing active TimeData."));
    return;
  }
  // The choice between the entry's series type and the package's default is made for each
  // frequency on its own.
  const auto fetch = [&](int AFrequency) {
    TSeries* series = package->FetchSeries(ABlock->FCSAType, ABlock->FSeriesType,
                                           ABlock->FDisplayType, AFrequency, ABlock->FSubItemID);
    return series ? series
                  : package->FetchSeries(ABlock->FCSAType, package->DefSeriesType(),
                                         ABlock->FDisplayType, AFrequency, ABlock->FSubItemID);
  };
  TTimeSpan span(nullptr, -1, Services().TimeAxis);
  // The span comes directly from the report's start and end dates, not from the write span that
  // the base class uses.
  span.SetSpan(SlotByName(StartDate)->VDate(), SlotByName(EndDate)->VDate());
  // Writes the span's values at one frequency, beginning AOffset cells after the entry's start.
  // The cell is computed from the step, so a period's place does not depend on the cells before
  // it.
  const auto put = [&](TSeries* ASeries, int AFrequency, int AOffset) {
    const int first = span.BegIndex(AFrequency);
    for (int t = first; t <= span.EndIndex(AFrequency); ++t) {
      const int step = AOffset + t - first;
      const bool along = ABlock->FOrientation != 0;
      WriteCellValue(sheet, ABlock->FCol + (along ? step : 0), ABlock->FScaled, ASeries->Cells(t),
                     ABlock->FRow - 1 + (along ? 0 : step));
    }
  };
  TSeries* years = fetch(0);
  if (!years) {
    SkippedNotice(ABlock, QStringLiteral("Annual series not found"), agent->Caption());
    return;
  }
  // The annual values are written before the half-annual series is looked for, so they stay in the
  // sheet if that one is missing. That case is reported as failed, not as skipped.
  put(years, 0, 0);
  TSeries* halves = fetch(1);
  if (!halves) {
    FInformer->NotifyFailedCompact(ABlock->Name(), QStringLiteral("Half-annual series not found"),
                                   agent->Caption());
    return;
  }
  // Starts after as many cells as the span has years. For three years the annual values take steps
  // 0 to 2 and the six half-years steps 3 to 8.
  put(halves, 1, span.Count(0));
}
