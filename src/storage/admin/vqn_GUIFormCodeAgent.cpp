/*
 * Shows the records of one category table with their codes in one scheme and lets the codes be
 * edited in place. A changed scheme or category slot leads to UpdateTree, which passes both values
 * to the tree; the tree then filters anew or switches to another table's records. After filtering,
 * a callback rebuilds the tree and shows either it or the "No data to display" label. Edited codes
 * go straight to the agent through NewText, while the menu commands travel as messages.
 */
#include "storage/admin/vqn_GUIFormCodeAgent.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Services.h"
#include "storage/admin/vqn_CodeAgent.h"

// ---- TCodeRecordTree ----

TCodeRecordTree::TCodeRecordTree(QWidget* AOwner, QWidget* AParent, TCodeAgent* AAgent)
    : TRecordTree(AOwner, AParent), FAgent(AAgent) {
  setObjectName(QStringLiteral("CodeRecordTree"));
  SetTreeView(false);
  SetDetailsVisible(true);
  // Only the edit key opens an editor directly; mouse clicks go through the timer below.
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  FEditTimer = new QTimer(this);
  FEditTimer->setSingleShot(true);
  FEditTimer->setInterval(100);
  // The index is persistent, so it turns invalid if its row is removed during the wait, and no
  // editor opens.
  connect(FEditTimer, &QTimer::timeout, this, [this] {
    if (!FEditIndex.isValid()) return;
    setCurrentIndex(FEditIndex);
    edit(FEditIndex);
  });
  // A click on any cell of a node edits its code.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& AIndex) {
    TVirtualNode* node = IndexToNode(AIndex);
    if (!node || !GetColumnEditable(node, 0)) return;
    // Whichever cell was clicked, column 0 is the one edited. A click on another node within the
    // 100 ms replaces the index and restarts the wait, so only the last node opens.
    FEditIndex = NodeToIndex(node, 0);
    FEditTimer->start();
  });
  connect(this, &QAbstractItemView::doubleClicked, FEditTimer, &QTimer::stop);
}

// With a filter control the tree is not built here: the window's OnAfterFilter callback does that
// once the filter has run.
void TCodeRecordTree::RefreshFilter() {
  if (TFilterControl* control = FilterControl())
    control->Execute();
  else
    Build();
}

// The scheme is stored first because column 0 is read with it on either path. Going from category
// 5 to 5 with another scheme only filters anew, while going from 5 to 7 replaces the source
// records. FCategoryID starts at -1, so the first real category takes the longer path.
void TCodeRecordTree::UpdateSettings(int ACategoryID, const QString& ASchemeID) {
  FSchemeID = ASchemeID;
  if (ACategoryID == FCategoryID) {
    RefreshFilter();
    return;
  }
  FCategoryID = ACategoryID;
  IRecordStore* store = FAgent ? FAgent->CategoryStore() : nullptr;
  SetSourceRecords(store ? store->Records() : nullptr);
  Build();
}

TFieldDefinitionList* TCodeRecordTree::GetFieldDefinitions() {
  IRecordStore* store = FAgent ? FAgent->CategoryStore() : nullptr;
  return store ? store->FieldDefinitions() : nullptr;
}

// Two fixed columns come first and the table's fields follow. GetCellText relies on this offset of
// two, so a further fixed column has to be added in both places.
void TCodeRecordTree::BuildColumns() {
  QStringList captions{QStringLiteral("Scheme Code"), QStringLiteral("Name")};
  QList<int> widths{100, 200};
  if (const TFieldDefinitionList* definitions = GetFieldDefinitions())
    for (qsizetype i = 0; i < definitions->Count(); ++i)
      if (const TFieldDefinition* definition = definitions->FieldDefinitions(i)) {
        captions << definition->FieldName();
        widths << 0;
      }
  SetHeaderColumns(captions, widths);
}

void TCodeRecordTree::GetCellText(TVirtualNode* ANode, int AColumn, QString& AText) {
  AText.clear();
  TRecord* record = NodeToRecord(ANode);
  if (!record) return;
  if (AColumn == 0) {
    if (FAgent) AText = FAgent->SchemeCode(FSchemeID, FCategoryID, record->ID());
  } else if (AColumn == 1) {
    GetObjectCaption(record, nullptr, AText, ANode);
  } else {
    // Takes off the two fixed columns: column 2 reads field 0 and column 4 reads field 2.
    GetRecordFieldText(record, AColumn - 2, AText);
  }
}

bool TCodeRecordTree::GetColumnEditable(TVirtualNode* ANode, int AColumn) {
  return AColumn == 0 && NodeToRecord(ANode) && FAgent;
}

void TCodeRecordTree::NewText(TVirtualNode* ANode, int AColumn, const QString& AText) {
  const TRecord* record = NodeToRecord(ANode);
  if (AColumn != 0 || !record || !FAgent) return;
  // Blanks around the code are cut off, and an emptied cell is passed on as empty text. The scheme
  // is not among the arguments, so that choice rests with the agent.
  FAgent->UpdateCode(record, FCategoryID, AText.trimmed());
}

// Without a filter control the test for used records is made here; with one it is left to
// IsValidObject, which makes the same test.
bool TCodeRecordTree::IsShownObject(TObject* AObject) {
  if (!TRecordTree::IsShownObject(AObject)) return false;
  // With a filter panel the records are sifted while filtering.
  if (FilterControl()) return true;
  const auto* record = dynamic_cast<const TRecord*>(AObject);
  return !FAgent || FAgent->IsUsedRecord(record);
}

bool TCodeRecordTree::IsValidObject(TObject* AObject) {
  if (!TRecordTree::IsValidObject(AObject)) return false;
  const auto* record = dynamic_cast<const TRecord*>(AObject);
  // Once the agent is gone, every record the base class accepts passes.
  return !FAgent || FAgent->IsUsedRecord(record);
}

// ---- TGUIFormCodeAgent ----

TGUIFormCodeAgent::TGUIFormCodeAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormCodeAgent"));
  FPageEditor = new QWidget(PageControlPages());
  FPageEditor->setObjectName(QStringLiteral("PageEditor"));
  auto* layout = new QVBoxLayout(FPageEditor);
  layout->setContentsMargins(0, 0, 0, 0);
  FGridPanelFilter = new QFrame(FPageEditor);
  FGridPanelFilter->setObjectName(QStringLiteral("GridPanelFilter"));
  layout->addWidget(FGridPanelFilter);
  auto* panel = new QWidget(FPageEditor);
  panel->setObjectName(QStringLiteral("PanelTree"));
  layout->addWidget(panel, 1);
  FTree = new TCodeRecordTree(this, panel, dynamic_cast<TCodeAgent*>(AAgent));
  FEmpty = new QLabel(QStringLiteral("No data to display"), FPageEditor);
  FEmpty->setObjectName(QStringLiteral("LabelNoData"));
  FEmpty->setAlignment(Qt::AlignCenter);
  layout->addWidget(FEmpty, 1);
  // Works on the tree's own list of filtered records, so the tree has to exist first. Handing the
  // control to the tree next makes RefreshFilter take the filtering path.
  FFilterControl = new TFilterControl(FGridPanelFilter, FTree->FilteredRecords());
  FTree->SetFilterControl(FFilterControl);
  // The tree shows what the filter leaves; the word "none" only when nothing is left.
  FFilterControl->OnAfterFilter = [tree = QPointer<TCodeRecordTree>(FTree), this] {
    // The QPointer is null once the tree is destroyed, and the callback then stops before it
    // touches the window.
    if (!tree) return;
    tree->Build();
    ShowTreeOrEmpty();
  };
  InsertPage(0, FPageEditor, QStringLiteral("Edit"));
  FPageDownload = new QWidget(PageControlPages());
  FPageDownload->setObjectName(QStringLiteral("PageDownload"));
  FPageUpload = new QWidget(PageControlPages());
  FPageUpload->setObjectName(QStringLiteral("PageUpload"));
  InsertPage(1, FPageDownload, QStringLiteral("Download"));
  InsertPage(2, FPageUpload, QStringLiteral("Upload"));
  SetExchangePages(FPageDownload, FPageUpload);
  SetActivePage(FPageEditor);

  MIRunRun()->setText(QStringLiteral("Apply"));
  QMenu* run = PopupMenuRun();
  FMIRunApply = run->addAction(QStringLiteral("Apply Scheme"));
  FMIRunApply->setObjectName(QStringLiteral("MIRunApplyScheme"));
  FMIRunApply->setToolTip(QStringLiteral("Apply Selected Code Scheme"));
  connect(FMIRunApply, &QAction::triggered, this, [this] { SendToAgent(msgRunAgent); });
  FMIRunNew = run->addAction(QStringLiteral("New Scheme"));
  FMIRunNew->setObjectName(QStringLiteral("MIRunNewScheme"));
  connect(FMIRunNew, &QAction::triggered, this, [this] { SendToAgent(msgNewCodeScheme); });
  FMIDataSave = PopupMenuData()->addAction(QStringLiteral("Save Codes"));
  FMIDataSave->setObjectName(QStringLiteral("MIDataSaveCodes"));
  connect(FMIDataSave, &QAction::triggered, this, [this] {
    // The "Code" store is looked up each time the command is chosen, and without one nothing is
    // sent.
    const IStoreDirectory* stores = Services().Stores;
    if (auto* codes = dynamic_cast<QObject*>(
            stores ? stores->GetProxyAllByTable(QStringLiteral("Code")) : nullptr))
      Messenger()->Send(msgSaveRecords, codes);
  });
  // Comes last because it needs the tree, the filter control and the label in place.
  UpdateTree();
}

TGUIFormCodeAgent::~TGUIFormCodeAgent() {
  // Both live in their panels; they go before the window's own parts.
  delete FFilterControl.data();
  delete FTree;
  // The other methods test this pointer before they use the tree.
  FTree = nullptr;
}

// Gives null for an agent of another class, so a window made this way starts with a real code
// agent.
QObject* TGUIFormCodeAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TCodeAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormCodeAgent>(AAgent);
}

TCodeAgent* TGUIFormCodeAgent::Code() const {
  return dynamic_cast<TCodeAgent*>(Agent());
}

void TGUIFormCodeAgent::UpdateTree() {
  const TCodeAgent* code = Code();
  if (!code || !FTree) return;
  const TSlotList* working = WorkingSlots();
  const TSlot* category = working ? working->GetSlotByName(QStringLiteral("Category")) : nullptr;
  // The "Category" slot among the working slots wins over the agent's own category, which serves
  // only when there is no such slot. The scheme comes from the agent in both cases.
  FTree->UpdateSettings(category ? category->VIDInt() : code->CategoryID(), code->SchemeID());
  ShowTreeOrEmpty();
}

void TGUIFormCodeAgent::ShowTreeOrEmpty() {
  if (!FTree || !FEmpty) return;
  const bool empty = !FTree->Records() || FTree->Records()->Count() == 0;
  FEmpty->setVisible(empty);
  FTree->setVisible(!empty);
}

// On the three pages of this window the base class is not asked: a slot has to match one of the
// rules below or it stays hidden.
bool TGUIFormCodeAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!ASlot) return false;
  const QWidget* page = GetActivePage();
  const bool exchange = page == FPageDownload || page == FPageUpload;
  // Other pages (Admin) show what they always show.
  if (page != FPageEditor && !exchange) return TGUIFormAgent::IsVisibleSlot(ASlot);
  // Matches a slot by its section or by its own name, so a header and the slots beneath it appear
  // together.
  const auto in = [ASlot](std::initializer_list<const char*> AHeaders) {
    for (const char* header : AHeaders)
      if (ASlot->Section() == QLatin1String(header) || ASlot->Name() == QLatin1String(header))
        return true;
    return false;
  };
  if (in({"Header View"})) return page == FPageEditor;
  // Single slots are tested before the exchange sections. "Download Records" thus stays on the
  // download page even if its section is one that shows on both exchange pages.
  if (ASlot->Name() == QLatin1String("Upload Records")) return page == FPageUpload;
  if (ASlot->Name() == QLatin1String("Download Records") ||
      ASlot->Name() == QLatin1String("Exchange Refresh Only"))
    return page == FPageDownload;
  if (in({"Header Reading Permission", "Header Writing Permission"})) return page == FPageUpload;
  if (in({"Header Exchange Mode", "Header Exchange Filter", "Header Exchange Select"}))
    return exchange;
  return false;
}

bool TGUIFormCodeAgent::IsSortedSlot(TSlot* ASlot) {
  return (ASlot && ASlot->Name() == QLatin1String("Category")) ||
         TGUIFormAgent::IsSortedSlot(ASlot);
}

bool TGUIFormCodeAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && (APage == FPageDownload || APage == FPageUpload)) return true;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}

// Scheme and category may change what the tree lists, so they go through UpdateTree. "Used Records
// Only" keeps the source records and needs just a new filter run.
void TGUIFormCodeAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == QLatin1String("Scheme") || name == QLatin1String("Category")) {
    UpdateTree();
  } else if (name == QLatin1String("Used Records Only") && FTree) {
    FTree->RefreshFilter();
    ShowTreeOrEmpty();
  }
}

void TGUIFormCodeAgent::Response_RefreshWindow(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_RefreshWindow(AMessage);
  // New or changed records of the category, or a changed list of data items: filtered anew.
  if (FTree) FTree->RefreshFilter();
  // Follows a changed category or scheme too, and settles whether the tree or the label is
  // visible.
  UpdateTree();
  ConfigureDataMenu();
}

void TGUIFormCodeAgent::Response_CodesChanged(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_CodesChanged(AMessage);
  // GetCellText asks the agent for the code each time, so painting the cells again is enough and
  // the nodes can stay.
  if (FTree) FTree->RepaintNodes();
}

void TGUIFormCodeAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  // "Apply Scheme" is the run command of this window.
  MIRunRun()->setVisible(false);
}

void TGUIFormCodeAgent::ConfigurePage(QWidget* APage) {
  TGUIFormAgent::ConfigurePage(APage);
  // The codes are edited in the tree and exchanged on their own pages.
  if (APage && (APage == PageDesign() || APage == PageExchange())) SetPageTabVisible(APage, false);
}

void TGUIFormCodeAgent::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  TGUIFormAgent::SetButtonCaption(AButton, AItem);
  // Set after the base class so that this caption replaces the one it chose for the run button,
  // whichever action is behind it.
  if (AButton == hbRun) SetButtonText(AButton, QStringLiteral("Apply"));
}

void TGUIFormCodeAgent::ConfigureDataMenu() {
  TGUIFormAgent::ConfigureDataMenu();
  // The action is made late in the constructor; a call before that ends here.
  if (!FMIDataSave) return;
  const IStoreDirectory* stores = Services().Stores;
  const auto* codes = dynamic_cast<const TAgent*>(
      stores ? stores->GetProxyAllByTable(QStringLiteral("Code")) : nullptr);
  // Saving is offered only while the "Code" store is there and has changes.
  FMIDataSave->setEnabled(codes && codes->Modified());
}
