/*
 * Shows a resource agent's slots together with a link to the selected file and a preview of it.
 * The constructor adds the link, the preview and extra menu items to what the base form has built.
 * Commands that change the resource go to the agent as messages, while RefreshFileView works on
 * the window's own widgets. It runs when the slots are refreshed, when the folder or file name
 * changes and when the agent reports changed files.
 */
#include "data/resources/vqn_GUIFormResourceAgent.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QUrl>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/system/all_Files.h"
#include "core/system/vqn_Services.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "gui/support/vqn_GUIClasses.h"

namespace {

QAction* FormResourceAgentAddItem(QMenu* AMenu, const char* AName, const QString& ACaption,
                                  const QString& AHint = QString()) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QString::fromLatin1(AName));
  item->setToolTip(AHint);
  item->setStatusTip(AHint);
  return item;
}

} // namespace

TGUIFormResourceAgent::TGUIFormResourceAgent(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormResourceAgent"));
  // The link and the preview fill the Design page below its editor switch.
  auto* design = static_cast<QVBoxLayout*>(PageDesign()->layout());
  FFileLink = new TFileHyperlinkPanel(PageDesign());
  FFileLink->setObjectName(QStringLiteral("FileLink"));
  FFileLink->SetCaptionText(QStringLiteral("File:"));
  FFileLink->setFixedHeight(23);
  // The link holds the path as the slots give it, so it is made absolute before it becomes a URL.
  // The system then opens it with its default program.
  connect(FFileLink, &THyperlinkPanel::clicked, this, [this] {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(FFileLink->FileName()).absoluteFilePath()));
  });
  auto* preview = new QGroupBox(QStringLiteral("Preview"), PageDesign());
  preview->setObjectName(QStringLiteral("PanelPreview"));
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->setContentsMargins(2, 2, 2, 2);
  FFileView = new TFileView(preview);
  FFileView->setObjectName(QStringLiteral("FileView"));
  previewLayout->addWidget(FFileView);
  // In place of the page's closing stretch.
  if (QLayoutItem* stretch = design->takeAt(design->count() - 1)) delete stretch;
  // The link keeps its fixed height, and the stretch factor of 1 gives the preview the height that
  // is left.
  design->addWidget(FFileLink);
  design->addWidget(preview, 1);

  QMenu* slotMenu = PopupMenuSlot();
  slotMenu->addSeparator();
  FMISortAscending = FormResourceAgentAddItem(slotMenu, "MISortVersionsAscending",
                                              QStringLiteral("Sort Versions (Ascending)"));
  FMISortDescending = FormResourceAgentAddItem(slotMenu, "MISortVersionsDescending",
                                               QStringLiteral("Sort Versions (Descending)"));
  // The agent sorts descending when the first option is 1 and ascending for other values, so the
  // two items differ just in that number.
  connect(FMISortAscending, &QAction::triggered, this, [this] { SendToAgent(msgSortVersions, 0); });
  connect(FMISortDescending, &QAction::triggered, this,
          [this] { SendToAgent(msgSortVersions, 1); });
  slotMenu->addSeparator();
  FMIViewUnHide = FormResourceAgentAddItem(slotMenu, "MIViewUnHide", QStringLiteral("UnHide"));
  connect(FMIViewUnHide, &QAction::triggered, this, [this] { FFileView->UnHide(); });
  // The number of versions can change while the window is open, so the items are enabled anew each
  // time the menu opens.
  connect(slotMenu, &QMenu::aboutToShow, this, [this] { SlotMenuPopup(); });

  FMIRunEstablishLocators = FormResourceAgentAddItem(PopupMenuRun(), "MIRunEstablishLocators",
                                                     QStringLiteral("Establish Locators"));
  connect(FMIRunEstablishLocators, &QAction::triggered, this,
          [this] { SendToAgent(msgEstablishLocators); });
  const QString runHint =
      QStringLiteral("Retrieve version sheet list(s) by scanning relevant resource files");
  MIRunRun()->setToolTip(runHint);
  MIRunRun()->setStatusTip(runHint);
  const QString refreshHint = QStringLiteral("Check library for selected resource file");
  SetButtonHint(hbRefresh, refreshHint);
  SetButtonStatusTip(hbRefresh, refreshHint);
  resize(1120, 680);
}

void TGUIFormResourceAgent::AfterConstruction() {
  TGUIFormAgent::AfterConstruction();
  MISlotRemoveAllBlocks()->setText(QStringLiteral("Remove All Optional Versions"));
}

QObject* TGUIFormResourceAgent::MakeWindow(TAgent* AAgent) {
  if (!dynamic_cast<TResourceAgent*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormResourceAgent>(AAgent);
}

TResourceAgent* TGUIFormResourceAgent::Resource() const {
  return dynamic_cast<TResourceAgent*>(Agent());
}

int TGUIFormResourceAgent::VersionCount() const {
  const TResourceAgent* resource = Resource();
  return resource ? resource->VersionCount() : 0;
}

// The folder, name and edition are read from the window's slots, but the version blocks from the
// agent itself. Without a resource agent or a slot list the former display stays.
void TGUIFormResourceAgent::RefreshFileView() {
  const TResourceAgent* resource = Resource();
  const TSlotList* slotList = Slots();
  if (!resource || !slotList) return;
  const TSlot* folder = slotList->GetSlotByName(QStringLiteral("Resource Folder"));
  const TSlot* name = slotList->GetSlotByName(QStringLiteral("Resource File Name"));
  // With an empty name the path stays empty too, so the link reads "No resource file" rather than
  // pointing at the folder.
  const QString file = folder && name && name->NotEmpty()
                           ? AddTrailingBackslash(folder->VFolder()) + name->Value()
                           : QString();
  const TSlot* edition = slotList->GetSlotByName(QStringLiteral("Resource Edition"));
  // The edition's index selects the version whose layout applies, with index 0 when the slot is
  // missing. The layout is passed on before SetFileName below, so the view has it when it gets the
  // name.
  if (const TVersionBlock* version =
          resource->VersionBlockByTimeIndex(edition ? edition->ValueIndex() : 0)) {
    FFileView->SetDataInRows(version->DataInRows());
    FFileView->SetDelimiter(version->Delimiter());
    FFileView->SetDecimalSeparator(version->DecimalSeparator());
    FFileView->SetMetaEntryCount(version->FirstDataIndex());
    FFileView->SetQuoteChar(version->QuoteChar());
  }
  FFileLink->SetFileName(file);
  FFileLink->SetText(file.isEmpty() ? QStringLiteral("No resource file")
                                    : QFileInfo(file).fileName());
  FFileView->SetFileName(file);
}

void TGUIFormResourceAgent::MessageHandler(TAgentMessage& AMessage) {
  TGUIFormAgent::MessageHandler(AMessage);
  // The agent sends this message at the end of its Refresh, when the files may differ although no
  // slot has changed.
  if (AMessage.ID == msgFilesChanged) RefreshFileView();
}

void TGUIFormResourceAgent::SlotsRefreshed() {
  TGUIFormAgent::SlotsRefreshed();
  RefreshFileView();
}

void TGUIFormResourceAgent::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  if (ASlot && (ASlot->Name() == QLatin1String("Resource File Name") ||
                ASlot->Name() == QLatin1String("Resource Folder")))
    RefreshFileView();
}

void TGUIFormResourceAgent::SlotSelected(TSlot* ASlot) {
  TGUIFormAgent::SlotSelected(ASlot);
  const TResourceAgent* resource = Resource();
  if (!ASlot || !ASlot->IsBlockSlot() || !resource || !Slots()) return;
  // The slot of the copy belongs to the same block position as the agent's.
  const TVersionBlock* version = resource->Version(ASlot->Instance());
  TSlot* edition = Slots()->GetSlotByName(QStringLiteral("Resource Edition"));
  // Selecting a slot of a version moves the edition to that version's time code, so the edition
  // and the version being looked at agree.
  if (version && edition) edition->SetValue(version->TimeCode());
}

void TGUIFormResourceAgent::SlotMenuPopup() {
  // A resource keeps at least one version, so removal needs a second one; sorting a single version
  // would change nothing.
  const bool several = VersionCount() > 1;
  const TResourceAgent* resource = Resource();
  const bool editable = resource && resource->SlotBlocks() && resource->SlotBlocks()->Editable();
  MISlotRemoveBlock()->setEnabled(editable && several);
  MISlotRemoveAllBlocks()->setEnabled(editable && several);
  FMISortAscending->setEnabled(several);
  FMISortDescending->setEnabled(several);
  FMIViewUnHide->setEnabled(FFileView->CanUnHide());
}

void TGUIFormResourceAgent::ConfigurePageToolbar(QWidget* AToolbarPage) {
  TGUIFormAgent::ConfigurePageToolbar(AToolbarPage);
  if (AToolbarPage != ToolbarPageSlotBlocks()) return;
  const bool several = VersionCount() > 1;
  // The base class has just set these buttons, and its state is read back here: a button it
  // disabled stays disabled, and one it enabled also needs a second version.
  ToolButtonBlockDelete()->setEnabled(ToolButtonBlockDelete()->isEnabled() && several);
  ToolButtonBlockDeleteAll()->setEnabled(ToolButtonBlockDeleteAll()->isEnabled() && several);
}

QWidget* TGUIFormResourceAgent::GetPageToolbar(QWidget* APage) const {
  // The Design page borrows the block toolbar, so the version buttons are at hand beside the
  // preview.
  if (APage && APage == PageDesign()) return ToolbarPageSlotBlocks();
  return TGUIFormAgent::GetPageToolbar(APage);
}

void TGUIFormResourceAgent::ConfigureRunMenu() {
  TGUIFormAgent::ConfigureRunMenu();
  const TResourceAgent* resource = Resource();
  const TVersionBlock* first = resource ? resource->Version(0) : nullptr;
  // The agent ignores the command when its first version is missing or has no sheets, so the item
  // is disabled by the same test.
  if (FMIRunEstablishLocators) FMIRunEstablishLocators->setEnabled(first && first->HasSheets());
}

bool TGUIFormResourceAgent::GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && APage == PageDesign()) return false;
  return TGUIFormAgent::GetDefaultShowExternalEditor(ASlot, APage);
}

bool TGUIFormResourceAgent::GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) {
  if (APage && APage == PageDesign()) return false;
  return TGUIFormAgent::GetMustShowExternalEditor(ASlot, APage);
}
