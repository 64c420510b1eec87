/*
 * Builds and drives the window of a data item: a table, a chart and a resources page with a file
 * preview, plus entries in the run, data and slot menus. The commands mostly compute nothing here
 * but go as messages to the item, a link or a report. On the resources page a selected slot of a
 * block leads to ShowBlock, which fills the links, hands the block to the file view and keeps its
 * index in FShownBlockIndex for the buttons and the view's after-load event. The slot "TimeData
 * Enabled" decides whether the series pages and most of the added menu entries are visible.
 */
#include "data/items/vqn_GUIFormDataItem.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/files/vqn_Workbook.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/series/vqn_TimeData.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_ItemReports.h"
#include "data/items/vqn_ResourceBlock.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceManager.h"
#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/grids/vqn_GUISlotListEditor.h"
#include "gui/select/vqn_GUISelect.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"

namespace {

// Slots are found by exact text, so these strings must equal the names the item gives its slots.
const QString FormDataItemSlotEnabled = QStringLiteral("TimeData Enabled");
const QString FormDataItemSlotSeriesLocators = QStringLiteral("Series Locators");
const QString NoData = QStringLiteral("No data to display");

QAction* AddItem(QMenu* AMenu, const QString& ACaption, const QString& AHint = QString()) {
  QAction* item = AMenu->addAction(ACaption);
  item->setToolTip(AHint);
  item->setStatusTip(AHint);
  return item;
}

QToolButton* AddButton(QWidget* AParent, QBoxLayout* ALayout, const QString& ACaption,
                       const QString& AHint = QString()) {
  auto* button = new QToolButton(AParent);
  button->setText(ACaption);
  button->setToolTip(AHint);
  button->setStatusTip(AHint);
  button->setAutoRaise(true);
  ALayout->addWidget(button);
  return button;
}

// A page whose view lies over a "No data to display" caption: hiding the view shows it.
QWidget* MakeViewPage(QWidget* AParent, const char* AName) {
  auto* page = new QWidget(AParent);
  page->setObjectName(QString::fromLatin1(AName));
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(NoData, page);
  caption->setAlignment(Qt::AlignCenter);
  layout->addWidget(caption, 0, 0);
  return page;
}

// Puts the view into the grid cell that MakeViewPage gave the caption. The cast relies on the page
// having the QGridLayout made there, so pass no other kind of page.
void PlaceView(QWidget* APage, QWidget* AView) {
  static_cast<QGridLayout*>(APage->layout())->addWidget(AView, 0, 0);
}

// Every action of a menu and its submenus.
void CollectActions(const QMenu* AMenu, QList<QAction*>& AActions) {
  for (QAction* action : AMenu->actions()) {
    // The action that opens a submenu is listed ahead of the actions inside it, so a search by
    // caption meets the parent entry first.
    AActions << action;
    if (const QMenu* sub = action->menu()) CollectActions(sub, AActions);
  }
}

} // namespace

// ---- TResourceBlockFileView ----

void TResourceBlockFileView::SetBlock(TResourceBlock* ABlock) {
  // Stored before any load starts, because the after-load handler of the window asks for Block()
  // and must find the new one. With null it also makes that handler do nothing.
  FBlock = ABlock;
  if (!ABlock) {
    Clear();
    return;
  }
  // The layout settings reach the view before the load below, so that the load runs with them in
  // place. A block without a version leaves the view's earlier settings standing.
  if (const TVersionBlock* version = ABlock->Version()) {
    SetDataInRows(version->DataInRows());
    SetDecimalSeparator(version->DecimalSeparator());
    SetDelimiter(version->Delimiter());
    SetMetaEntryCount(version->FirstDataIndex());
    SetQuoteChar(version->QuoteChar());
  }
  // Shown again from the after-load event: the load has just run, with its outcome shown.
  if (Loading()) return;
  const QString file = ABlock->ResourceFile();
  // The load is skipped when the file name is unchanged and Open() answers true, so moving between
  // two blocks of one file does not load it again.
  if (file != FileName() || !Open()) {
    SetFileName(file);
    LoadFile();
  }
}

// Marks the block's cells in the preview. The area is refreshed first because its sheet name and
// cell bounds are read right after. The sheet name is turned into an index in the loaded workbook;
// without a display, a workbook or a sheet of that name, the index passed on is -1.
void TResourceBlockFileView::Select() {
  TResourceBlock* block = FBlock;
  if (!block) return;
  TResourceArea* area = block->Area();
  area->Refresh();
  const TWorkbookDisplay* display = WorkbookDisplay();
  const TWorkbook* workbook = display ? display->Workbook() : nullptr;
  const TWorksheet* sheet = workbook ? workbook->SheetByName(area->SheetName()) : nullptr;
  const int sheetIndex = sheet ? workbook->IndexOfSheet(sheet) : -1;
  TFileView::Select(sheetIndex, area->Col1(), area->Col2(), area->Row1(), area->Row2(),
                    block->SeriesCode());
}

// ---- TGUIFormDataItem ----

TGUIFormDataItem::TGUIFormDataItem(TAgent* AAgent) : TGUIFormItemAgent(AAgent) {
  // The widgets and the fixed menu entries are created once, here. The Configure methods later
  // change their visibility and enabled state, and refill the aggregate and report submenus.
  setObjectName(QStringLiteral("GUIFormDataItem"));
  FPageTable = MakeViewPage(PageControlPages(), "PageTable");
  FPageChart = MakeViewPage(PageControlPages(), "PageChart");

  FPageResources = new QWidget(PageControlPages());
  FPageResources->setObjectName(QStringLiteral("PageResources"));
  auto* resources = new QVBoxLayout(FPageResources);
  resources->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(2, 2, 2, 2);
  resources->addLayout(buttons);
  FButtonSelect =
      AddButton(FPageResources, buttons, QStringLiteral("Select series in resource file"));
  FButtonSnapPos = AddButton(FPageResources, buttons, QStringLiteral("Snap Pos"),
                             QStringLiteral("Snap data position"));
  FButtonFocus = AddButton(FPageResources, buttons, QStringLiteral("Focus"),
                           QStringLiteral("Focus selected data"));
  FButtonSnapCode = AddButton(FPageResources, buttons, QStringLiteral("Snap Code"),
                              QStringLiteral("Snap data code"));
  FButtonUnHide = AddButton(FPageResources, buttons, QStringLiteral("UnHide"));
  FResourceEditSearch = new TVQNEdit(FPageResources);
  FResourceEditSearch->setObjectName(QStringLiteral("ResourceEditSearch"));
  FResourceEditSearch->setToolTip(QStringLiteral("Search in resource file"));
  FResourceEditSearch->setPlaceholderText(QStringLiteral("Search in resource file"));
  buttons->addWidget(FResourceEditSearch, 1);
  FCheckBoxSearchAll = new QCheckBox(QStringLiteral("All"), FPageResources);
  FCheckBoxSearchAll->setToolTip(QStringLiteral("Search in all sheets"));
  buttons->addWidget(FCheckBoxSearchAll);

  auto* resourcePanel = new QGroupBox(QStringLiteral("Resource"), FPageResources);
  resourcePanel->setObjectName(QStringLiteral("PanelResource"));
  auto* links = new QHBoxLayout(resourcePanel);
  links->setContentsMargins(2, 2, 2, 2);
  FResourceFileHyperlink = new TFileHyperlinkPanel(resourcePanel);
  FResourceFileHyperlink->setObjectName(QStringLiteral("ResourceFileHyperlink"));
  FResourceAgentHyperlink = new TAgentHyperlinkPanel(resourcePanel);
  FResourceAgentHyperlink->setObjectName(QStringLiteral("ResourceAgentHyperlink"));
  FResourceAgentHyperlink->SetCaptionText(QStringLiteral("Definition"));
  FResourceAgentHyperlink->setFixedWidth(62);
  links->addWidget(FResourceFileHyperlink, 1);
  links->addWidget(FResourceAgentHyperlink);
  resources->addWidget(resourcePanel);

  auto* preview = new QGroupBox(QStringLiteral("Preview"), FPageResources);
  preview->setObjectName(QStringLiteral("PanelPreview"));
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->setContentsMargins(2, 2, 2, 2);
  FResourceFileView = new TResourceBlockFileView(preview);
  FResourceFileView->setObjectName(QStringLiteral("ResourceFileView"));
  previewLayout->addWidget(FResourceFileView);
  resources->addWidget(preview, 1);

  // Before the item window's pages.
  InsertPage(0, FPageTable, QStringLiteral("Table"));
  InsertPage(1, FPageChart, QStringLiteral("Chart"));
  InsertPage(2, FPageResources, QStringLiteral("Resources"));

  // The index is read at the click, not when the handler is connected. While it is -1, ShowBlock
  // looks for the first block with a valid resource.
  connect(FButtonSelect, &QToolButton::clicked, this, [this] { ShowBlock(FShownBlockIndex); });
  connect(FButtonSnapPos, &QToolButton::clicked, this, [this] { SnapPosition(); });
  connect(FButtonFocus, &QToolButton::clicked, this,
          [this] { FResourceFileView->FocusSelection(); });
  connect(FButtonSnapCode, &QToolButton::clicked, this, [this] { SnapCode(); });
  connect(FButtonUnHide, &QToolButton::clicked, this, [this] { FResourceFileView->UnHide(); });
  FResourceEditSearch->SetOnExecute([this] { SearchResourceFile(); });
  // Asks the item to view the series of the block shown in the preview. With no valid block the
  // index is -1 and the click is ignored.
  connect(FResourceFileHyperlink, &THyperlinkPanel::clicked, this, [this] {
    if (FShownBlockIndex >= 0) SendToItem(msgViewResourceSeries, FShownBlockIndex, 0);
  });
  // After a load the block is shown once more, so that buttons and selection are worked out from
  // the loaded file. A view without a block is left alone.
  FResourceFileView->SetOnAfterLoadFile([this] {
    if (FResourceFileView->Block()) ShowBlock(FShownBlockIndex);
  });

  // Run menu.
  QMenu* run = PopupMenuRun();
  // Makes an entry that sends one message with fixed options and files it under FRunItems or
  // FComboRunItems. ConfigureRunMenu goes through these lists: the first needs enabled time data,
  // the second a combo time data type as well. A new entry that is in neither list would stay
  // visible whatever the item's state.
  const auto runItem = [this, run](const QString& ACaption, const QString& AHint, qint32 AMessageID,
                                   qint32 AOption1, qint32 AOption2, bool ACombo = false) {
    QAction* item = AddItem(run, ACaption, AHint);
    connect(item, &QAction::triggered, this,
            [this, AMessageID, AOption1, AOption2] { SendToItem(AMessageID, AOption1, AOption2); });
    (ACombo ? FComboRunItems : FRunItems) << item;
    return item;
  };
  runItem(QStringLiteral("Clear Active Time Span"), QString(), msgInvalidateTimeSpan, -1, -1);
  runItem(QStringLiteral("Calculate Differentials"),
          QStringLiteral("Computes growth rates and differences"), msgCalcDifferentials, 0, 0);
  runItem(QStringLiteral("Calculate Indices"),
          QStringLiteral("Computes indices from absolute values"), msgCalcIndices, 0, 0);
  runItem(QStringLiteral("Calculate Absolute Volumes"),
          QStringLiteral("Input: Volume index, nominal value (base year)"), msgCalcAbsoluteVolumes,
          0, 0, true);
  // The item reads a span index here: the active span goes, not the frequency.
  QAction* prices = AddItem(run, QStringLiteral("Calculate Price Indices"),
                            QStringLiteral("Input: Volume Value, Current Value"));
  // The span is read at the click, so the message carries the one that is active then; without the
  // slot it carries -1.
  connect(prices, &QAction::triggered, this, [this] {
    const TSlot* span = ItemSlot(QStringLiteral("TimeData Active Time Span"));
    SendToItem(msgCalcPriceIndices, span ? span->VInteger() : -1, -1);
  });
  // This entry does not go through runItem, so it has to be listed by hand to be hidden for items
  // without a combo type.
  FComboRunItems << prices;
  runItem(QStringLiteral("Calculate Nominal Values"),
          QStringLiteral("Input: Absolute volume value, price index"), msgCalcNominalValues, 0, 0);
  runItem(QStringLiteral("Develop Data"),
          QStringLiteral(
              "Computes full set of times series based on Volume Index and Nominal Absolute values "
              "(Active Frequency upwards, Active CSA type and Active Time Span only)"),
          msgDevelopData, -1, -1);
  // The position in this list is the type number the messages carry: UA is 0, SA 1, CA 2 and FA 3.
  // A new order here would change what the conversions ask for.
  const QStringList types{QStringLiteral("UA"), QStringLiteral("SA"), QStringLiteral("CA"),
                          QStringLiteral("FA")};
  QMenu* convert = run->addMenu(QStringLiteral("Convert"));
  convert->menuAction()->setToolTip(QStringLiteral("Converts a CSA-type of data to another one"));
  // A submenu is hidden through its menu action, so that action goes into the list; the entries
  // inside disappear with it.
  FRunItems << convert->menuAction();
  for (int source = 0; source < 4; ++source) {
    QMenu* from = convert->addMenu(types.at(source) + QStringLiteral("-Type to"));
    from->menuAction()->setToolTip(QStringLiteral("Converts ") + types.at(source) +
                                   QStringLiteral(" to other CSA types"));
    for (int target = 0; target < 4; ++target) {
      // A type is not converted to itself, which leaves three targets for each of the four
      // sources, twelve entries together.
      if (target == source) continue;
      QAction* item = AddItem(from, types.at(target),
                              QStringLiteral("Converts a CSA-type of data to another one"));
      // The source travels as the second option and the target as text. SA to FA, for example,
      // sends the options -1 and 1 and the text "3".
      connect(item, &QAction::triggered, this, [this, source, target] {
        SendToItem(msgConvertCSAType, -1, source, QString::number(target));
      });
    }
  }
  QMenu* fully = run->addMenu(QStringLiteral("Completely Convert"));
  fully->menuAction()->setToolTip(QStringLiteral(
      "Converts selected calendar and seasonally adjusted data to all other CSA-types of data"));
  FRunItems << fully->menuAction();
  for (int source = 0; source < 4; ++source) {
    QAction* item =
        AddItem(fully, types.at(source) + QStringLiteral("-Type"),
                QStringLiteral("Converts ") + types.at(source) +
                    (source == 0 ? QStringLiteral(" (unadjusted data) to SA, CA, and FA")
                                 : QStringLiteral(" to all other CSA-types")));
    connect(item, &QAction::triggered, this,
            [this, source] { SendToItem(msgFullyConvertCSAType, -1, source); });
  }
  // The same message as the four entries above, with -1 in place of a type number from 0 to 3.
  runItem(QStringLiteral("Completely Convert Active CSA-Type"), QString(), msgFullyConvertCSAType,
          -1, -1);
  run->addSeparator();
  // The aggregate and disaggregate entries stay out of FRunItems, because ConfigureRunMenu sets
  // their visibility separately, for aggregation also from the item's links.
  FMIRunAggregateTo = run->addMenu(QStringLiteral("Aggregate ..."));
  FMIRunAggregate = AddItem(run, QStringLiteral("Aggregate"));
  // The target is the link that ConfigureAggregateItems chose when the menu was last configured.
  // It is tested again here, since there may be none.
  connect(FMIRunAggregate, &QAction::triggered, this, [this] {
    if (FAggregateLink) Messenger()->Send(msgAggregate, TContact(FAggregateLink.data()), -1, -1);
  });
  FMIRunDisaggregateTo = run->addMenu(QStringLiteral("Disaggregate to ..."));
  FMIRunDisaggregate = AddItem(run, QStringLiteral("Disaggregate"));

  // Data menu.
  QMenu* data = PopupMenuData();
  // The counterpart of runItem for the data menu. Its entries go into one list, FDataItems, which
  // ConfigureDataMenu shows or hides as a whole.
  const auto dataItem = [this, data](const QString& ACaption, qint32 AMessageID, qint32 AOption1,
                                     qint32 AOption2) {
    QAction* item = AddItem(data, ACaption);
    connect(item, &QAction::triggered, this,
            [this, AMessageID, AOption1, AOption2] { SendToItem(AMessageID, AOption1, AOption2); });
    FDataItems << item;
    return item;
  };
  // Separators are listed too; otherwise their lines would remain in the menu after the entries
  // around them are hidden.
  FDataItems << data->addSeparator();
  FMIDataLoadProject = dataItem(QStringLiteral("Load Project Data"), msgOpenProject, 0, 0);
  FMIDataSaveProject = dataItem(QStringLiteral("Save Project Data"), msgSaveProjectData, 0, 0);
  FDataItems << data->addSeparator();
  // The first option follows the type order of the convert menus: 0 for UA here and 3 for FA in
  // the next entry.
  dataItem(QStringLiteral("Load UA Ex-post Resources"), msgLoadExPostData, 0, 0);
  dataItem(QStringLiteral("Load FA Ex-post Resources"), msgLoadExPostData, 3, 0);
  dataItem(QStringLiteral("Load CSA Factor Resources"), msgLoadCSAFactorResources, 0, 0);
  // In the three load entries from here on the second option picks the range: 1 for ex post, 2 for
  // ex ante and -1 for everything.
  dataItem(QStringLiteral("Load Ex-post Resources"), msgLoadResources, -1, 1);
  dataItem(QStringLiteral("Load Ex-ante Resources"), msgLoadResources, -1, 2);
  dataItem(QStringLiteral("Load All Resources"), msgLoadResources, -1, -1);
  FDataItems << data->addSeparator();
  // For transfer files the range is in the first option instead: 0 is the total, 1 ex post and 2
  // ex ante. Reading has entries for all three, writing for the first two.
  dataItem(QStringLiteral("Write Transfer File (Ex post)"), msgExportTransferFile, 1, 0);
  dataItem(QStringLiteral("Write Transfer File (Total)"), msgExportTransferFile, 0, 0);
  dataItem(QStringLiteral("Read Transfer File (Ex post)"), msgImportTransferFile, 1, 0);
  dataItem(QStringLiteral("Read Transfer File (Ex ante)"), msgImportTransferFile, 2, 0);
  dataItem(QStringLiteral("Read Transfer File (Total)"), msgImportTransferFile, 0, 0);
  FDataItems << data->addSeparator();
  // Both report menus start empty; PopulateReportMenus fills them whenever the data menu is
  // configured.
  FMIDataWriteReport = data->addMenu(QStringLiteral("Write Report"));
  FMIDataWriteReport->setObjectName(QStringLiteral("MIDataWriteReport"));
  FMIDataShowReport = data->addMenu(QStringLiteral("Show Report"));
  FMIDataShowReport->setObjectName(QStringLiteral("MIDataShowReport"));
  FDataItems << FMIDataWriteReport->menuAction() << FMIDataShowReport->menuAction();

  // Slot menu of the Resources page.
  QMenu* slotMenu = PopupMenuSlot();
  slotMenu->addSeparator();
  // Makes an entry that acts on one resource block. The block index is asked for at the click, so
  // it belongs to the slot that is active then, and is -1 when that slot belongs to no block.
  const auto blockItem = [this, slotMenu](const QString& ACaption, qint32 AMessageID) {
    QAction* item = AddItem(slotMenu, ACaption);
    connect(item, &QAction::triggered, this,
            [this, AMessageID] { SendToItem(AMessageID, ActiveSlotBlockIndex(), 0); });
    return item;
  };
  FMISlotDeleteInvalid =
      blockItem(QStringLiteral("Delete Invalid Links"), msgRemoveInvalidResources);
  FMISlotAddVersion = blockItem(QStringLiteral("Add Locator Version"), msgAddLocatorVersion);
  FMISlotRemoveVersion =
      blockItem(QStringLiteral("Remove Locator Version"), msgRemoveLocatorVersion);
  FMISlotLocateCode =
      blockItem(QStringLiteral("Locate Resource Series Code"), msgLocateResourceSeriesCode);
  FMISlotViewSeries = blockItem(QStringLiteral("View Resource Series"), msgViewResourceSeries);
  // The item reads a span index here: the active span goes, not the frequency.
  FMISlotImportActive =
      AddItem(slotMenu, QStringLiteral("Import Resource Series (Active Time Span)"));
  connect(FMISlotImportActive, &QAction::triggered, this, [this] {
    const TSlot* span = ItemSlot(QStringLiteral("TimeData Active Time Span"));
    SendToItem(msgImportResourceSeries, ActiveSlotBlockIndex(), span ? span->VInteger() : -1);
  });
  // Sends the same message as the entry before it, with -1 where that one sends the index of the
  // active span.
  FMISlotImportResource =
      AddItem(slotMenu, QStringLiteral("Import Resource Series (Resource Time Span)"));
  connect(FMISlotImportResource, &QAction::triggered, this,
          [this] { SendToItem(msgImportResourceSeries, ActiveSlotBlockIndex(), -1); });
  // Set up before each opening, because which entries apply depends on the page and the slot that
  // are active at that moment.
  connect(slotMenu, &QMenu::aboutToShow, this, [this] { ConfigureSlotMenu(); });

  // The slot-block tool bar of the Resources page.
  auto* toolbar = static_cast<QBoxLayout*>(ToolbarPageSlotBlocks()->layout());
  FButtonSave = AddButton(ToolbarPageSlotBlocks(), toolbar, QStringLiteral("Save"));
  FButtonActivateAll = AddButton(ToolbarPageSlotBlocks(), toolbar, QStringLiteral("Activate All"));
  FButtonDeactivate = AddButton(ToolbarPageSlotBlocks(), toolbar, QStringLiteral("Deactivate"));
  FButtonDeactivateAll =
      AddButton(ToolbarPageSlotBlocks(), toolbar, QStringLiteral("Deactivate All"));
  FButtonTest = AddButton(ToolbarPageSlotBlocks(), toolbar, QStringLiteral("Test"));
  // The request goes to the proxy behind the SeriesLocator records, not to the item. A message
  // needs a QObject as its address, hence the cast; without records, or with a proxy that is no
  // QObject, nothing is sent.
  connect(FButtonSave, &QToolButton::clicked, this, [this] {
    const TRecordList* locators = MetadataRecords(QStringLiteral("SeriesLocator"));
    if (auto* store = dynamic_cast<QObject*>(locators ? locators->Proxy() : nullptr))
      Messenger()->Send(msgStoreResourceRecords, TContact(store));
  });
  connect(FButtonActivateAll, &QToolButton::clicked, this, [this] { ActivateAllLocators(true); });
  connect(FButtonDeactivate, &QToolButton::clicked, this, [this] { DeactivateActiveLocator(); });
  connect(FButtonDeactivateAll, &QToolButton::clicked, this,
          [this] { ActivateAllLocators(false); });
  connect(FButtonTest, &QToolButton::clicked, this, [this] { ShowIdentity(); });
  resize(1120, 680);
}

// Renames the general entries of the base window to fit a data item: a slot block is a resource
// here, and the plain load and save entries concern metadata, as opposed to the project data
// entries added in the constructor.
void TGUIFormDataItem::AfterConstruction() {
  TGUIFormItemAgent::AfterConstruction();
  MIDataLoad()->setText(QStringLiteral("Load Metadata"));
  MIDataSave()->setText(QStringLiteral("Save Metadata"));
  MISlotAddBlock()->setText(QStringLiteral("Add Resource"));
  MISlotInsertBlock()->setText(QStringLiteral("Insert Resource"));
  MISlotRemoveBlock()->setText(QStringLiteral("Remove Resource"));
  MISlotRemoveAllBlocks()->setText(QStringLiteral("Remove All Resources"));
  if (const TAgent* agent = Agent(); agent && agent->Definition())
    UpdateCaption(agent->Definition()->Caption());
  // Locators of a switched-off resource stay listed, so they do not look lost.
  TSlotCheckListBoxes* boxes =
      ExternalSlotEditorControl() ? ExternalSlotEditorControl()->CheckListEditor() : nullptr;
  // If the window has no external editor, no check list or no control in it, the hook is not set
  // and the captions stay as they are.
  if (TCheckListSlotFilterControl* control = boxes ? boxes->Control() : nullptr)
    control->OnGetSlotObjectCaption = [](TSlot* ASlot, TObject* AObject, QString& AText) {
      const auto* locator = dynamic_cast<const TRecord*>(AObject);
      const TResourceManager* resources = TResourceManager::Instance();
      // Captions of other slots, and of objects that are not records, pass through unchanged.
      // Without a resource manager it cannot be told what is inactive, so nothing is added then
      // either.
      if (!ASlot || ASlot->Name() != FormDataItemSlotSeriesLocators || !locator || !resources)
        return;
      if (!resources->IsActiveResource(locator->StrValuesByName(SeriesLocatorField::ResourceID)))
        AText += QStringLiteral(" (inactive)");
    };
}

// Answers null for an agent that is not a TDataItem, so that no window of this kind is made for
// it.
QObject* TGUIFormDataItem::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TDataItem*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormDataItem>(AAgent);
}

// The agent is cast anew on each call, so a caller must expect null when there is no agent or it
// is of another class.
TDataItem* TGUIFormDataItem::DataItem() const {
  return dynamic_cast<TDataItem*>(Agent());
}

// Searches the slots of the agent itself, whereas OpenBlockSlots works on the list from the
// window's own Slots(). Gives null without an agent or a slot list, so the result has to be tested
// before use.
TSlot* TGUIFormDataItem::ItemSlot(const QString& AName) const {
  const TAgent* agent = Agent();
  return agent && agent->Slots() ? agent->Slots()->GetSlotByName(AName) : nullptr;
}

// A missing slot counts as switched off, so the pages and menu entries for series stay hidden for
// such an item.
bool TGUIFormDataItem::TimeDataEnabled() const {
  const TSlot* enabled = ItemSlot(FormDataItemSlotEnabled);
  return enabled && enabled->VBoolean();
}

// Callers pass -1 for "no block" and rely on getting null back, so the lookup has to answer null
// for an index outside its range.
TResourceBlock* TGUIFormDataItem::BlockAt(int AIndex) const {
  const TDataItem* item = DataItem();
  return item && item->ResourceBlocks() ? item->ResourceBlocks()->GetResourceBlock(AIndex)
                                        : nullptr;
}

// Finds the block the active slot belongs to. A block slot carries the block's number in
// Instance(), which is returned only if the item still has a block there. A slot left over from a
// removed block therefore gives -1, just as a slot outside the blocks does.
int TGUIFormDataItem::ActiveSlotBlockIndex() const {
  const TSlot* slot = GetActiveSlot();
  if (!slot || !slot->IsBlockSlot()) return -1;
  return BlockAt(slot->Instance()) ? slot->Instance() : -1;
}

// Goes through the run, data and slot menus in that order and returns the first action with
// exactly this caption. Captions such as "SA" occur in several submenus, so for these the first
// match is all a caller can get.
QAction* TGUIFormDataItem::MenuItem(const QString& ACaption) const {
  QList<QAction*> actions;
  for (const QMenu* menu : {PopupMenuRun(), PopupMenuData(), PopupMenuSlot()})
    CollectActions(menu, actions);
  for (QAction* action : actions)
    if (action->text() == ACaption) return action;
  return nullptr;
}

void TGUIFormDataItem::SendToItem(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                                  const QString& AText1) {
  SendToAgent(AMessageID, AOption1, AOption2, nullptr, AText1);
}

// -- the series views --

TSeriesTable* TGUIFormDataItem::CreateSeriesTable() {
  auto* table = TSeriesTable::Make<TItemSeriesTable>(this, FPageTable);
  table->setObjectName(QStringLiteral("ItemSeriesTable"));
  PlaceView(FPageTable, table);
  return table;
}

TSeriesChart* TGUIFormDataItem::CreateSeriesChart() {
  auto* chart = MakeSeriesChart<TItemSeriesChart>(this, nullptr, FPageChart);
  chart->setObjectName(QStringLiteral("ItemSeriesChart"));
  PlaceView(FPageChart, chart);
  // The paired series of the reference project, when the item compares with one.
  chart->OnGetRefDataSeries = [this](TSeries* ASeries) -> TSeries* {
    const TSlot* compare = ItemSlot(QStringLiteral("TimeData Chart Reference Differentials"));
    const TProjectManager* projects = TProjectManager::Instance();
    const TProjectAgent* active = projects ? projects->ActiveProject() : nullptr;
    const TDataItem* item = DataItem();
    // The comparison has to be switched on in its slot; without it, an active project or an item
    // there is no second series.
    if (!ASeries || !compare || !compare->VBoolean() || !active || !item) return nullptr;
    // The active project's reference index selects the package in the item's time data, and a
    // negative index means there is no reference. CSA type, series type, display type and
    // frequency are taken from the given series, so the two can be compared point by point.
    const int reference = active->ReferenceProjectIndex();
    const TTimeData* data = item->ItemTimeData();
    const TSeriesPackage* package =
        reference >= 0 && data ? data->Packages()->Packages(reference) : nullptr;
    return package ? package->FetchSeries(ASeries->CSAType(), ASeries->SeriesType(),
                                          ASeries->DisplayType(), ASeries->Frequency(), QString())
                   : nullptr;
  };
  return chart;
}

// Gives the chart one series for each display type checked in its slot. They come from the active
// package and share one CSA type, series type and frequency. Without a package, the display type
// slot or the display type records, the list is left untouched.
void TGUIFormDataItem::CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) {
  Q_UNUSED(AChart)
  const TDataItem* item = DataItem();
  const TTimeData* data = item ? item->ItemTimeData() : nullptr;
  const TSeriesPackage* package = data ? data->ActivePackage() : nullptr;
  const TSlot* displayTypes = ItemSlot(QStringLiteral("TimeData Chart Display Types"));
  const TSlot* csaType = ItemSlot(QStringLiteral("TimeData Active CSA Type"));
  const TSlot* frequencySlot = ItemSlot(QStringLiteral("TimeData Chart Frequency"));
  const TSlot* seriesTypeSlot = ItemSlot(QStringLiteral("TimeData Chart Series Type"));
  const TRecordList* records = MetadataRecords(QStringLiteral("DisplayType"));
  if (!package || !displayTypes || !records) return;
  const int csa = csaType ? csaType->VInteger() : 0;
  const int frequency = frequencySlot ? frequencySlot->VInteger() : 0;
  // The series type falls back to volume both when the slot is missing and when it has no record
  // chosen, while CSA type and frequency fall back to 0 without their slots.
  const int seriesType =
      seriesTypeSlot && seriesTypeSlot->VRecord() ? seriesTypeSlot->VInteger() : SeriesTypeVolume;
  const auto checked = [displayTypes](int AType) { return displayTypes->VIDIntChecked(AType); };
  // Runs from the last record to the first, so the series enter the list in reverse record order.
  for (qsizetype i = records->Count() - 1; i >= 0; --i) {
    const TRecord* record = records->Records(i);
    if (!record || !displayTypes->VIDChecked(record->ID())) continue;
    int type = record->IDInt();
    // A yearly chart has no separate yearly or annualised rates or yearly differences.
    if (frequency == FrequencyYear) {
      // A type is replaced by its plain form only if nothing else already brings that form in, or
      // the same series would be added twice. With yearly and annualised rates checked but not the
      // plain rate, the yearly one becomes the plain rate and the annualised one stays as it is.
      if (type == DisplayTypeRateYear && !checked(DisplayTypeRate)) type = DisplayTypeRate;
      if (type == DisplayTypeRateAnn && !checked(DisplayTypeRate) && !checked(DisplayTypeRateYear))
        type = DisplayTypeRate;
      if (type == DisplayTypeDiffYear && !checked(DisplayTypeDiff)) type = DisplayTypeDiff;
    }
    AList->AddTaggedSeries(package->FetchSeries(csa, seriesType, type, frequency, QString()),
                           nullptr);
  }
}

// -- pages --

void TGUIFormDataItem::ConfigurePage(QWidget* APage) {
  TGUIFormItemAgent::ConfigurePage(APage);
  // The three series pages lose their tabs while the time data is off; what the other pages do is
  // left to the base.
  if (APage == FPageTable || APage == FPageChart || APage == FPageResources)
    SetPageTabVisible(APage, TimeDataEnabled());
}

// The table page has no tab while the time data is off, so the window then has to start on the
// design page.
QWidget* TGUIFormDataItem::GetDefaultPage() const {
  return TimeDataEnabled() ? FPageTable : PageDesign();
}

QWidget* TGUIFormDataItem::GetPageToolbar(QWidget* APage) const {
  if (APage && APage == FPageResources) return ToolbarPageSlotBlocks();
  return TGUIFormItemAgent::GetPageToolbar(APage);
}

// The button states depend on the active slot, on the checked locators and on unsaved changes, so
// this is called again after a slot is selected and after the modified state changes.
void TGUIFormDataItem::ConfigurePageToolbar(QWidget* AToolbarPage) {
  TGUIFormItemAgent::ConfigurePageToolbar(AToolbarPage);
  if (AToolbarPage != ToolbarPageSlotBlocks()) return;
  const TDataItem* item = DataItem();
  const TSlot* locators = ItemSlot(FormDataItemSlotSeriesLocators);
  const int blocks = item && item->ResourceBlocks() ? item->ResourceBlocks()->Count() : 0;
  FButtonSave->setEnabled(item && item->HasModifiedSeriesLocators());
  FButtonActivateAll->setEnabled(locators && !locators->FullyChecked());
  FButtonDeactivate->setEnabled(ActiveSlotBlockIndex() >= 0);
  FButtonDeactivateAll->setEnabled(blocks > 0);
}

void TGUIFormDataItem::ActivePageChanged() {
  TGUIFormItemAgent::ActivePageChanged();
  // On entering the page without an active block slot, ShowBlock searches for a block by itself.
  // With one active, the preview is left as it was.
  if (GetActivePage() == FPageResources && ActiveSlotBlockIndex() < 0) ShowBlock(-1);
  ConfigureRunButton();
}

// The active page decides which slots are listed: the table and chart answer for their own pages,
// the resources and design pages go by section name, and other pages follow the base. Sections are
// compared by exact text, so a slot whose section is renamed disappears from its page.
bool TGUIFormDataItem::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  // As long as the view has not been created, no slot is visible on its page.
  if (page == FPageTable) return SeriesTable() && SeriesTable()->IsVisibleSlot(ASlot);
  if (page == FPageChart) return SeriesChart() && SeriesChart()->IsVisibleSlot(ASlot);
  const QString section = ASlot->Section();
  if (page == FPageResources)
    return section == QLatin1String("Header Series Locators Select") ||
           section == QLatin1String("Header Series Locators Edit");
  if (page == PageDesign())
    return section == QLatin1String("TimeData Frame") ||
           section == QLatin1String("TimeData Header Measuring") ||
           section == QLatin1String("TimeData Header Adjustment") ||
           section == QLatin1String("Header Passport") ||
           section == QLatin1String("Header Properties") ||
           section == QLatin1String("Header Classification");
  return TGUIFormItemAgent::IsVisibleSlot(ASlot);
}

bool TGUIFormDataItem::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  // The locator check list gets the external editor on whatever page is asked about; that editor
  // is also where the "(inactive)" captions from AfterConstruction appear.
  if (ASlot && ASlot->Name() == FormDataItemSlotSeriesLocators) return true;
  return TGUIFormItemAgent::GetMustShowExternalEditor(ASlot, APage);
}

// -- menus --

void TGUIFormDataItem::ConfigureRunMenu() {
  TGUIFormItemAgent::ConfigureRunMenu();
  const bool enabled = TimeDataEnabled();
  const TDataItem* item = DataItem();
  const bool combo = item && item->IsComboTimeDataType();
  for (QAction* action : FRunItems)
    action->setVisible(enabled);
  for (QAction* action : FComboRunItems)
    action->setVisible(enabled && combo);
  // This call makes the aggregate entries visible by itself, so hiding them for switched-off time
  // data has to come after it.
  ConfigureAggregateItems();
  if (!enabled) {
    FMIRunAggregateTo->menuAction()->setVisible(false);
    FMIRunAggregate->setVisible(false);
  }
  FMIRunDisaggregateTo->menuAction()->setVisible(enabled);
  FMIRunDisaggregate->setVisible(false);
}

// Rebuilds the submenu with one entry per incoming link agent and picks the target of the plain
// "Aggregate" entry, which is the last workable link. With links A, B and C of which B is not
// workable, B is greyed in the submenu, and the plain entry reads "Aggregate (C)" and sends to C.
// Without a workable link the plain entry is hidden.
void TGUIFormDataItem::ConfigureAggregateItems() {
  FMIRunAggregateTo->clear();
  // Cleared before the search, so that a link which has gone or is no longer workable does not
  // stay the target.
  FAggregateLink = nullptr;
  const TDataItem* item = DataItem();
  const TAgentList* links = item ? item->IncomingLinks() : nullptr;
  for (qsizetype i = 0; links && i < links->Count(); ++i) {
    TAgent* agent = links->GetAgent(i);
    auto* link = dynamic_cast<TLinkAgent*>(agent);
    if (!link) continue;
    const QString caption = link->Definition() ? link->Definition()->Caption() : link->Caption();
    QAction* entry = FMIRunAggregateTo->addAction(caption);
    const bool workable = link->GetWorkable();
    entry->setEnabled(workable);
    // The entry can outlive the link. The guarded pointer becomes null when the agent is deleted,
    // and the click then does nothing.
    const QPointer<TAgent> target = agent;
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target) Messenger()->Send(msgAggregate, TContact(target.data()), -1, -1);
    });
    if (workable) {
      FAggregateLink = agent;
      FMIRunAggregate->setText(QStringLiteral("Aggregate (") + caption + QLatin1Char(')'));
    }
  }
  FMIRunAggregateTo->menuAction()->setVisible(true);
  FMIRunAggregate->setVisible(FAggregateLink != nullptr);
}

void TGUIFormDataItem::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  TGUIFormItemAgent::SetButtonCaption(AButton, AItem);
  // Runs after the base has set its caption, so that a drop-down data button keeps the fixed text
  // "Data" instead of taking over an entry's caption.
  if (AButton == hbData && IsDropDown(AButton)) SetButtonText(AButton, QStringLiteral("Data"));
}

void TGUIFormDataItem::ConfigureDataMenu() {
  TGUIFormItemAgent::ConfigureDataMenu();
  const bool enabled = TimeDataEnabled();
  for (QAction* action : FDataItems)
    action->setVisible(enabled);
  const TProjectManager* projects = TProjectManager::Instance();
  const TProjectAgent* project = projects ? projects->ActiveProject() : nullptr;
  const TDataItem* item = DataItem();
  // Saving builds on the same condition as loading, so a project without a file offers neither.
  // Saving further needs time data that is not inactive.
  const bool load = project && project->ProjectFileExists();
  FMIDataLoadProject->setEnabled(load);
  FMIDataSaveProject->setEnabled(load && item && item->ItemTimeData() &&
                                 !item->ItemTimeData()->Inactive());
  PopulateReportMenus();
}

// Finds the report manager in the list that owns the item and collects its visible reports that
// can export an item report. Both report menus are then refilled from FItemReports. If the manager
// or the list is missing, the collection stays empty and both menus are disabled.
void TGUIFormDataItem::PopulateReportMenus() {
  FItemReports.clear();
  const TDataItem* item = DataItem();
  const TAgentList* agents = item ? item->OwnerList() : nullptr;
  const auto* manager = dynamic_cast<const IAgentManager*>(
      agents ? agents->FirstAgentOfClass(QStringLiteral("TReportManager")) : nullptr);
  const TUniformAgentList* reports = manager ? manager->GetAgents() : nullptr;
  for (qsizetype i = 0; reports && i < reports->Count(); ++i) {
    TAgent* report = reports->GetAgent(i);
    // The same agent is seen through a second type: the interface tells whether it can report on
    // an item, while the agent pointer supplies the caption and the message address.
    const auto* itemReport = dynamic_cast<const IItemReportAgent*>(report);
    if (report && itemReport && report->ManagedVisible() && itemReport->CanExportItemReport())
      FItemReports << report;
  }
  // Both menus offer the same reports and send the same message; they differ in the first option,
  // which is 0 for writing and 1 for showing.
  for (const auto& [menu, show] :
       {std::pair{FMIDataWriteReport, 0}, std::pair{FMIDataShowReport, 1}}) {
    menu->clear();
    for (const QPointer<TAgent>& report : std::as_const(FItemReports)) {
      QAction* entry = menu->addAction(report->Caption());
      // The report is held by a guarded pointer and the item is looked up at the click, so an
      // entry whose report or item has gone sends nothing.
      connect(entry, &QAction::triggered, this, [this, report, show] {
        const TDataItem* target = DataItem();
        if (report && target)
          Messenger()->Send(msgWriteReport, TContact(report.data()), show, 0, nullptr,
                            target->ID());
      });
    }
    menu->setEnabled(!FItemReports.isEmpty());
  }
}

// Adding a resource needs the resources page, while inserting or removing one needs a block under
// the active slot. The version and code entries vanish without such a block; the view and import
// entries stay visible on the resources page but are greyed.
void TGUIFormDataItem::ConfigureSlotMenu() {
  const bool resources = GetActivePage() == FPageResources;
  const int block = ActiveSlotBlockIndex();
  const TResourceBlock* active = BlockAt(block);
  const TDataItem* item = DataItem();
  const int blocks = item && item->ResourceBlocks() ? item->ResourceBlocks()->Count() : 0;
  MISlotAddBlock()->setVisible(resources);
  MISlotAddBlock()->setEnabled(resources);
  MISlotInsertBlock()->setVisible(resources);
  MISlotInsertBlock()->setEnabled(active != nullptr);
  MISlotRemoveBlock()->setVisible(resources);
  MISlotRemoveBlock()->setEnabled(active != nullptr);
  MISlotRemoveAllBlocks()->setVisible(resources);
  MISlotRemoveAllBlocks()->setEnabled(resources && blocks > 0);
  // Not tied to a block: it can be chosen without an active block slot, and the message then
  // carries -1.
  FMISlotDeleteInvalid->setVisible(resources);
  FMISlotAddVersion->setVisible(active != nullptr);
  FMISlotAddVersion->setEnabled(active && active->CanAddSeriesLocatorVersion());
  FMISlotRemoveVersion->setVisible(active != nullptr);
  FMISlotRemoveVersion->setEnabled(active && active->CanRemoveSeriesLocatorVersion());
  FMISlotLocateCode->setVisible(active != nullptr);
  for (QAction* action : {FMISlotViewSeries, FMISlotImportActive, FMISlotImportResource}) {
    action->setVisible(resources);
    action->setEnabled(active != nullptr);
  }
}

// -- the Resources page --

void TGUIFormDataItem::ShowBlock(int ABlockIndex) {
  // Without a chosen block the page shows the first one that reads a resource, so that the file
  // the item's series come from is there at once.
  const TDataItem* item = DataItem();
  const int blocks = item && item->ResourceBlocks() ? int(item->ResourceBlocks()->Count()) : 0;
  // Setting ABlockIndex ends the loop, since its condition asks for a negative index. If block 0
  // has no valid resource and block 1 has one, -1 becomes 1; if none has, it stays -1 and the page
  // is emptied below. An index given by the caller is not searched for, even when its resource is
  // invalid.
  for (int i = 0; ABlockIndex < 0 && i < blocks; ++i)
    if (const TResourceBlock* candidate = BlockAt(i); candidate && candidate->IsValidResource())
      ABlockIndex = i;
  TResourceBlock* block = BlockAt(ABlockIndex);
  if (block && block->IsValidResource()) {
    FResourceAgentHyperlink->SetText(QString());
    FResourceAgentHyperlink->SetAgent(block->ResourceAgent());
    // Must be set before SetBlock, which may load the file: the after-load event calls ShowBlock
    // with this index and would otherwise go back to the block shown before.
    FShownBlockIndex = ABlockIndex;
    FResourceFileView->SetBlock(block);
    FResourceFileHyperlink->SetText(QString());
    FResourceFileHyperlink->SetFileName(block->ResourceFile());
  } else {
    FResourceAgentHyperlink->SetAgent(nullptr);
    FResourceAgentHyperlink->SetText(QString());
    FResourceFileHyperlink->SetFileName(QString());
    FResourceFileHyperlink->SetText(QStringLiteral("No valid resource file"));
    FShownBlockIndex = -1;
    FResourceFileView->SetBlock(nullptr);
  }
  ConfigureResourceButtons();
  // Select returns at once when the view has no block, so this call suits both branches.
  FResourceFileView->Select();
}

// The view itself says what is possible at the moment, so this has to run again whenever its block
// or file has changed.
void TGUIFormDataItem::ConfigureResourceButtons() {
  const TFileView* view = FResourceFileView;
  FButtonSelect->setEnabled(view->CanSelect());
  FButtonFocus->setEnabled(view->CanFocusSelection());
  FButtonUnHide->setEnabled(view->CanUnHide());
  FButtonSnapPos->setEnabled(view->CanSnapPosition());
  FButtonSnapCode->setEnabled(view->CanSnapText());
  FCheckBoxSearchAll->setEnabled(view->CanSearchAll());
  FResourceEditSearch->setEnabled(view->CanSearch());
}

// The reverse of selecting: the cell active in the preview becomes the position of the block. It
// concerns the block shown, not the one under the active slot; the two differ when ShowBlock has
// picked the first valid block by itself.
void TGUIFormDataItem::SnapPosition() {
  if (TResourceBlock* block = BlockAt(FShownBlockIndex))
    block->SnapPosition(FResourceFileView->ActiveSheetName(), FResourceFileView->ActiveCol(),
                        FResourceFileView->ActiveRow());
}

void TGUIFormDataItem::SnapCode() {
  if (TResourceBlock* block = BlockAt(FShownBlockIndex))
    block->SnapSeriesCode(FResourceFileView->ActiveText());
}

void TGUIFormDataItem::SearchResourceFile() {
  FResourceFileView->Search(FResourceEditSearch->text(), FCheckBoxSearchAll->isChecked());
}

// Sets the whole check list with a single value: the IDs of the valid locators, or an empty list,
// which unchecks them all. The slot thus changes once rather than once per locator.
void TGUIFormDataItem::ActivateAllLocators(bool AActive) {
  TDataItem* item = DataItem();
  TSlot* locators = ItemSlot(FormDataItemSlotSeriesLocators);
  if (!item || !locators) return;
  QStringList ids;
  if (AActive)
    for (int i = 0; i < locators->VLCount(); ++i) {
      const TRecord* record = locators->VLRecords(i);
      // Records the item does not accept for this slot are left out, so "all" means all valid
      // ones. The cast is there because the check takes a non-const record.
      if (record && item->IsValidSlotRecord(locators, const_cast<TRecord*>(record)))
        ids << record->ID();
    }
  locators->SetValue(EntriesToValueText(ids));
}

void TGUIFormDataItem::DeactivateActiveLocator() {
  const TResourceBlock* block = BlockAt(ActiveSlotBlockIndex());
  TSlot* locators = ItemSlot(FormDataItemSlotSeriesLocators);
  // Takes away the check mark of this one locator and leaves the other marks as they are.
  if (block && locators) locators->SetVIDChecked(block->SeriesLocatorID(), false);
}

void TGUIFormDataItem::ShowIdentity() {
  const TAgent* agent = Agent();
  // The time data may be absent or of another class, and the dialog then shows the fixed text
  // instead of an identity.
  const auto* data = agent ? dynamic_cast<const TTimeData*>(agent->TimeData()) : nullptr;
  ModalDialog().Inform(QStringLiteral("Test"),
                       data ? data->Identity() : QStringLiteral("NOT HasTimeData"));
}

// Leads the user from the series table to the slots of one block. Nothing happens, not even a
// change of page, when the item has no block at this index.
void TGUIFormDataItem::OpenBlockSlots(int ABlockIndex) {
  TSlotList* copy = Slots();
  TSlotListEditor* editor = SlotListEditor();
  if (!copy || !editor || !BlockAt(ABlockIndex)) return;
  // The page comes first, because IsVisibleSlot judges by the active page and the block's slots
  // are listed on this one.
  SetActivePage(FPageResources);
  // Closes the groups so that the wanted block is the one left open after the expansion below.
  for (qsizetype i = 0; i < copy->Count(); ++i)
    if (TSlot* slot = copy->GetSlot(int(i)); slot && slot->IsGroupMaster())
      slot->SetExpanded(false);
  TSlot* first = copy->GetSlotByInstanceName(ResourceBlockSlot::SlotSeriesCaption, ABlockIndex);
  if (!first) return;
  editor->ExpandSlotGroup(first);
  // Rebuilt after the group is opened and before the slot is made active, so that the selection
  // falls on the new layout.
  editor->Build();
  SetActiveSlot(first);
}

void TGUIFormDataItem::SlotSelected(TSlot* ASlot) {
  TGUIFormItemAgent::SlotSelected(ASlot);
  // A slot outside the blocks leaves the preview as it is. The tool bar is brought up to date in
  // either case, because its Deactivate button depends on whether a block slot is active.
  if (ASlot && ASlot->IsBlockSlot() && GetActivePage() == FPageResources)
    ShowBlock(ActiveSlotBlockIndex());
  if (GetActivePage() == FPageResources) ConfigurePageToolbar(ToolbarPageSlotBlocks());
}

void TGUIFormDataItem::SlotsRefreshed() {
  TGUIFormItemAgent::SlotsRefreshed();
  // The blocks may have changed along with the slots, so the block is looked up afresh by its
  // index.
  if (GetActivePage() == FPageResources) ShowBlock(ActiveSlotBlockIndex());
}

void TGUIFormDataItem::SlotDragOver(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                                    TObject* ADragAgent, bool& AAccept) {
  // SlotDragDrop tests the same condition, and the two have to be changed together: otherwise a
  // record accepted here would be dropped into the base handling.
  if (ASlot && ADragRecord && ASlot->IsBlockSlot() &&
      ASlot->Name() == ResourceBlockSlot::SlotSeriesCode &&
      ADragRecord->TableName() == QLatin1String("SeriesCode")) {
    AAccept = true;
    return;
  }
  TGUIFormItemAgent::SlotDragOver(ASlot, ADragSlot, ADragRecord, ADragAgent, AAccept);
}

void TGUIFormDataItem::SlotDragDrop(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                                    TObject* ADragAgent) {
  if (!(ASlot && ADragRecord && ASlot->IsBlockSlot() &&
        ASlot->Name() == ResourceBlockSlot::SlotSeriesCode &&
        ADragRecord->TableName() == QLatin1String("SeriesCode"))) {
    TGUIFormItemAgent::SlotDragDrop(ASlot, ADragSlot, ADragRecord, ADragAgent);
    return;
  }
  // The block comes from the slot under the drop, which need not be the active one.
  TResourceBlock* block = BlockAt(ASlot->Instance());
  if (!block) return;
  // Empty values and missing slots are skipped, so a record without, say, a display type leaves
  // the block's present one in place.
  const auto set = [block](const QString& ABase, const QString& AValue) {
    if (TSlot* slot = block->GetSlotByName(ABase); slot && !AValue.isEmpty())
      slot->SetValue(AValue);
  };
  set(ResourceBlockSlot::SlotSeriesCode, ADragRecord->Code());
  set(ResourceBlockSlot::SlotCSAType, ADragRecord->StrValuesByName(SeriesCodeField::CSATypeID));
  set(ResourceBlockSlot::SlotSeriesType,
      ADragRecord->StrValuesByName(SeriesCodeField::SeriesTypeID));
  set(ResourceBlockSlot::SlotDisplayType,
      ADragRecord->StrValuesByName(SeriesCodeField::DisplayTypeID));
}

// -- messages --

void TGUIFormDataItem::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormItemAgent::MessageHandler(AMessage);
  switch (AMessage.ID) {
  case msgResourceEditionChanged:
    // Needed just while the page is open, since the block is looked up again when a slot is
    // selected there.
    if (GetActivePage() == FPageResources) ShowBlock(ActiveSlotBlockIndex());
    break;
  case msgSeriesTableCommand:
    // The first option carries the index of the block to open; OpenBlockSlots ignores one that
    // does not exist.
    OpenBlockSlots(AMessage.Option1);
    break;
  default:
    break;
  }
}

void TGUIFormDataItem::UpdateSlot(int ASlotIndex, bool ARefresh) {
  TGUIFormItemAgent::UpdateSlot(ASlotIndex, ARefresh);
  // The index counts within the agent's slots, so the slot is taken from that list, after the base
  // has carried out the update.
  const TSlotList* own = GetAgentSlots();
  const TSlot* slot = own ? own->GetSlot(ASlotIndex) : nullptr;
  // Switching the time data on or off brings the series pages or takes them away.
  if (slot && slot->Name() == FormDataItemSlotEnabled) {
    // Pages, run button and data button each depend on this slot, so all three are set up again;
    // otherwise they would keep showing the state from before the switch.
    UpdatePages();
    ConfigureRunButton();
    ConfigureDataButton();
  }
}

void TGUIFormDataItem::Response_ModifiedChanged(TAgentMessage& AMessage) {
  TGUIFormItemAgent::Response_ModifiedChanged(AMessage);
  // Keeps the Save button in step, as it is enabled only while the item has modified series
  // locators.
  ConfigurePageToolbar(ToolbarPageSlotBlocks());
}
