#include "vqn_GUIFormCodeAgent.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "vqn_CodeAgent.h"
#include "vqn_FieldDefinitions.h"
#include "vqn_MessageIDs.h"
#include "vqn_Records.h"
#include "vqn_Services.h"
#include "vqn_SlotLists.h"
#include "vqn_Slots.h"

// ---- TCodeRecordTree ----

TCodeRecordTree::TCodeRecordTree(QWidget* AOwner, QWidget* AParent, TCodeAgent* AAgent)
    : TRecordTree(AOwner, AParent), FAgent(AAgent) {
  setObjectName(QStringLiteral("CodeRecordTree"));
  SetTreeView(false);
  SetDetailsVisible(true);
  setEditTriggers(QAbstractItemView::AllEditTriggers);
}

void TCodeRecordTree::UpdateSettings(int ACategoryID, const QString& ASchemeID) {
  FSchemeID = ASchemeID;
  if (ACategoryID == FCategoryID) {
    Build();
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
    GetRecordFieldText(record, AColumn - 2, AText);
  }
}

bool TCodeRecordTree::GetColumnEditable(TVirtualNode* ANode, int AColumn) {
  return AColumn == 0 && NodeToRecord(ANode) && FAgent;
}

void TCodeRecordTree::NewText(TVirtualNode* ANode, int AColumn, const QString& AText) {
  const TRecord* record = NodeToRecord(ANode);
  if (AColumn != 0 || !record || !FAgent) return;
  FAgent->UpdateCode(record, FCategoryID, AText.trimmed());
}

bool TCodeRecordTree::IsShownObject(TObject* AObject) {
  if (!TRecordTree::IsShownObject(AObject)) return false;
  const auto* record = dynamic_cast<const TRecord*>(AObject);
  return !FAgent || FAgent->IsUsedRecord(record);
}

// ---- TGUIFormCodeAgent ----

TGUIFormCodeAgent::TGUIFormCodeAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormCodeAgent"));
  FPageEditor = new QWidget(PageControlPages());
  FPageEditor->setObjectName(QStringLiteral("PageEditor"));
  auto* layout = new QVBoxLayout(FPageEditor);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QWidget(FPageEditor);
  panel->setObjectName(QStringLiteral("PanelTree"));
  layout->addWidget(panel, 1);
  FTree = new TCodeRecordTree(this, panel, dynamic_cast<TCodeAgent*>(AAgent));
  FEmpty = new QLabel(QStringLiteral("No data to display"), FPageEditor);
  FEmpty->setObjectName(QStringLiteral("LabelNoData"));
  FEmpty->setAlignment(Qt::AlignCenter);
  layout->addWidget(FEmpty);
  InsertPage(0, FPageEditor, QStringLiteral("Edit"));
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
    const IStoreDirectory* stores = Services().Stores;
    if (auto* codes = dynamic_cast<QObject*>(
            stores ? stores->GetProxyAllByTable(QStringLiteral("Code")) : nullptr))
      Messenger()->Send(msgSaveRecords, codes);
  });
  UpdateTree();
}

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
  FTree->UpdateSettings(category ? category->VIDInt() : code->CategoryID(), code->SchemeID());
  const bool empty = !FTree->Records() || FTree->Records()->Count() == 0;
  FEmpty->setVisible(empty);
  FTree->setVisible(!empty);
}

bool TGUIFormCodeAgent::IsVisibleSlot(TSlot* ASlot) {
  if (!TGUIFormAgent::IsVisibleSlot(ASlot)) return false;
  if (GetActivePage() != FPageEditor || !ASlot) return true;
  return ASlot->Section() == QLatin1String("Header View") ||
         ASlot->Name() == QLatin1String("Header View");
}

void TGUIFormCodeAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (!ASlot) return;
  const QString name = ASlot->Name();
  if (name == QLatin1String("Scheme") || name == QLatin1String("Category") ||
      name == QLatin1String("Used Records Only"))
    UpdateTree();
}

void TGUIFormCodeAgent::Response_RefreshWindow(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_RefreshWindow(AMessage);
  UpdateTree();
  ConfigureDataMenu();
}

void TGUIFormCodeAgent::Response_CodesChanged(TAgentMessage& AMessage) {
  TGUIFormAgent::Response_CodesChanged(AMessage);
  if (FTree) FTree->RepaintNodes();
}

void TGUIFormCodeAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  // "Apply Scheme" is the run command of this window.
  MIRunRun()->setVisible(false);
}

void TGUIFormCodeAgent::ConfigurePage(QWidget* APage) {
  TGUIFormAgent::ConfigurePage(APage);
  // The codes are edited in the tree; the generic pages have nothing to add.
  if (APage && (APage == PageDesign() || APage == PageExchange())) SetPageTabVisible(APage, false);
}

void TGUIFormCodeAgent::SetButtonCaption(QToolButton* AButton, QAction* AItem) {
  TGUIFormAgent::SetButtonCaption(AButton, AItem);
  if (AButton && AButton == ToolButtonRun()) AButton->setText(QStringLiteral("Apply"));
}

void TGUIFormCodeAgent::ConfigureDataMenu() {
  TGUIFormAgent::ConfigureDataMenu();
  if (!FMIDataSave) return;
  const IStoreDirectory* stores = Services().Stores;
  const auto* codes = dynamic_cast<const TAgent*>(
      stores ? stores->GetProxyAllByTable(QStringLiteral("Code")) : nullptr);
  FMIDataSave->setEnabled(codes && codes->Modified());
}
