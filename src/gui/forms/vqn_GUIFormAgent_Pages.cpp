// The agent window's pages and their toolbars, buttons and menus, its folders, the admin commands,
// keys, and the drag of its agent.
#include "gui/forms/vqn_GUIFormAgent.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "core/series/vqn_TimeCodes.h"
#include "core/slots/vqn_SlotBlocks.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Services.h"
#include "core/system/vqn_Variables.h"
#include "gui/forms/vqn_GUIFormAgent_Shared.h"
#include "gui/support/vqn_GUIFonts.h"
#include "gui/support/vqn_GUIImages.h"

using namespace GUIFormAgentParts;

// Decides what the agent window offers at a given moment: which pages show, which tool buttons and
// menu items are visible or enabled, and how keys and mouse events act on the slot list. The
// Configure methods read the agent afresh and mostly run the TGUIFormPages version first, then
// refine its result. Two sets of slots are in play, the window's own FSlots, which hold edits, and
// the agent's, and several items depend on how they compare. Commands either go to the agent or
// its manager as messages or act directly, as with folders and the admin memo.
void TGUIFormAgent::ShowContentLeft() {
  TGUIFormPages::ShowContentLeft();
  BuildSlotListEditor();
  if (PanelForm()->parentWidget() == this)
    if (QWidget* control = GetDefaultControl()) control->setFocus();
}

void TGUIFormAgent::ActivePageChanged() {
  BuildSlotListEditor();
  if (FExternalSlotEditorControl) FExternalSlotEditorControl->RestoreDefault();
  UpdateHeader();
}

// Either argument may be null. One page that isn't null is enough for HasExchangePages to report
// split pages, which hides the combined exchange page and changes how the exchange buttons are
// set.
void TGUIFormAgent::SetExchangePages(QWidget* ADownload, QWidget* AUpload) {
  FPageExchangeDownload = ADownload;
  FPageExchangeUpload = AUpload;
}

bool TGUIFormAgent::HasExchangePages() const {
  return FPageExchangeDownload || FPageExchangeUpload;
}

// The base class is called even for a null page; the return after it also means that a page field
// still null can't match in the comparisons below. Without an agent the exchange tabs are hidden,
// and without a user the admin tab is.
void TGUIFormAgent::ConfigurePage(QWidget* APage) {
  TGUIFormPages::ConfigurePage(APage);
  if (!APage) return;
  const TAgent* agent = Agent();
  // The combined page gives way to the split ones: once HasExchangePages is true its tab stays
  // hidden, even when the agent has exchange enabled.
  if (APage == FPageExchange)
    SetPageTabVisible(APage, !HasExchangePages() && agent && agent->EnabledExchange());
  else if (APage == FPageExchangeDownload)
    SetPageTabVisible(APage, agent && agent->EnabledExchangeDownload());
  else if (APage == FPageExchangeUpload)
    SetPageTabVisible(APage, agent && agent->EnabledExchangeUpload());
  if (APage == FPageAdmin) SetPageTabVisible(APage, User() && User()->GetIsSysAdmin());
}

QWidget* TGUIFormAgent::GetPageToolbar(QWidget* APage) const {
  if (APage &&
      (APage == FPageExchange || APage == FPageExchangeDownload || APage == FPageExchangeUpload))
    return ToolbarPageExchange();
  if (APage && APage == FPageAdmin) return ToolbarPageAdmin();
  return nullptr;
}

bool TGUIFormAgent::ShowsSlotBlocksToolbar() const {
  // A tool bar of the window's own is made by the time it is named.
  const QWidget* toolbar = GetPageToolbar(GetActivePage());
  // The null test matters: a page without a tool bar gives null, which would equal a
  // FToolbarPageSlotBlocks that is itself still null and report a tool bar that isn't there.
  return toolbar && toolbar == FToolbarPageSlotBlocks;
}

// Gives the position, in the agent's block list, of the block that the active slot belongs to, or
// -1 when there is no agent, slot or block, or the block is no longer listed. The slot's block
// pointer is only compared, not followed, so a stale one does no harm here.
int TGUIFormAgent::ActiveBlockIndex() const {
  const TSlot* slot = GetActiveSlot();
  const TAgent* agent = Agent();
  const TSlotBlockList* blocks = agent ? agent->SlotBlocks() : nullptr;
  if (!slot || !slot->Block() || !blocks) return -1;
  // The copy may still name a block the agent has freed; only live blocks are compared.
  for (int i = 0; i < blocks->Count(); ++i)
    if (static_cast<const ISlotBlock*>(blocks->GetBlock(i)) == slot->Block()) return i;
  return -1;
}

// True as soon as one slot with this base name is both enabled and not empty, so several slots
// sharing the base name count together. A null list gives false.
bool HasFilledSlot(const TSlotList* ASlots, const QString& AIDNameBase) {
  for (qsizetype i = 0; ASlots && i < ASlots->Count(); ++i) {
    const TSlot* slot = ASlots->GetSlot(int(i));
    if (slot && slot->IDNameBase() == AIDNameBase && slot->Enabled() && !slot->Empty()) return true;
  }
  return false;
}

// Sets the buttons of the slot block and exchange tool bars from the agent's state. With no agent,
// only the exchange bar is touched, and only through ConfigureExchangePagesButtons.
void TGUIFormAgent::ConfigurePageToolbar(QWidget* AToolbarPage) {
  TGUIFormPages::ConfigurePageToolbar(AToolbarPage);
  const TAgent* agent = Agent();
  if (!AToolbarPage) return;
  if (!agent) {
    if (AToolbarPage == FToolbarPageExchange) ConfigureExchangePagesButtons();
    return;
  }
  if (AToolbarPage == FToolbarPageSlotBlocks) {
    const TSlotBlockList* blocks = agent->SlotBlocks();
    if (!GetActiveSlot() || !blocks) return;
    // Insert and delete need a block to act on, so they follow the active slot. Delete all needs
    // only one block anywhere in the list.
    const bool inBlock = ActiveBlockIndex() >= 0;
    FToolButtonBlockInsert->setEnabled(inBlock);
    FToolButtonBlockDelete->setEnabled(inBlock);
    FToolButtonBlockDeleteAll->setEnabled(blocks->Count() >= 1);
  } else if (AToolbarPage == FToolbarPageExchange) {
    const bool download = agent->EnabledExchangeDownload();
    const bool upload = agent->EnabledExchangeUpload();
    FToolButtonExchangeSnap->setEnabled(download);
    if (agent->CanExchangeMultiple()) {
      // An agent exchanging many records has no record of its own: what is chosen counts.
      FToolButtonExchangeDownload->setEnabled(
          download && HasFilledSlot(FSlots.get(), QStringLiteral("Download Records")));
      FToolButtonExchangeUpload->setEnabled(
          upload && HasFilledSlot(FSlots.get(), QStringLiteral("Upload Records")));
    } else {
      // For a single record the direction alone is not enough: downloading also needs a remote
      // definition, and uploading needs a user allowed to write the agent's own record.
      FToolButtonExchangeDownload->setEnabled(download && agent->RemoteDefinition());
      FToolButtonExchangeUpload->setEnabled(upload && User() &&
                                            User()->CanWriteRecord(agent->Definition()));
    }
    // Refresh is visible only if the agent has this slot at all, and enabled only while the slot's
    // value in the window is true.
    const TSlot* full = FSlots->GetSlotByName(QStringLiteral("Exchange Full Selection"));
    FToolButtonExchangeRefresh->setVisible(full != nullptr);
    FToolButtonExchangeRefresh->setEnabled(full && full->VBoolean());
    // Must stay last: with split pages it replaces the enabled states of the download and upload
    // buttons set above. Without them it returns at once and those states stand.
    ConfigureExchangePagesButtons();
  }
}

// With split pages both directions share one tool bar, so the active page picks the buttons: snap
// and download on the download page, upload on the upload page, and none of the three elsewhere.
void TGUIFormAgent::ConfigureExchangePagesButtons() {
  if (!HasExchangePages()) return;
  const QWidget* page = GetActivePage();
  const bool download = page == FPageExchangeDownload;
  FToolButtonExchangeSnap->setVisible(download);
  FToolButtonExchangeDownload->setVisible(download);
  FToolButtonExchangeUpload->setVisible(page == FPageExchangeUpload);
  // The pages show only while their direction is enabled; here the chosen records alone count.
  FToolButtonExchangeDownload->setEnabled(
      HasFilledSlot(FSlots.get(), QStringLiteral("Download Records")));
  FToolButtonExchangeUpload->setEnabled(
      HasFilledSlot(FSlots.get(), QStringLiteral("Upload Records")));
}

// Command 0 adds a block with index -1, naming no existing block. Command 1 passes the active
// block's index; if no block is active that index is -1 too, and the message equals that of
// command 0. Every other number deletes the active block.
void TGUIFormAgent::BlockCommand(int ACommand) {
  switch (ACommand) {
  case 0:
    SendToAgent(msgAddSlotBlock, -1);
    break;
  case 1:
    SendToAgent(msgAddSlotBlock, ActiveBlockIndex());
    break;
  default:
    // Unlike adding, deleting has no meaning for -1, so nothing is sent when no block is active.
    if (const int block = ActiveBlockIndex(); block >= 0) SendToAgent(msgDeleteSlotBlock, block);
    break;
  }
}

// -- menus --

void TGUIFormAgent::ConfigureManageButton() {
  // The items are set before the button is updated, so that the update meets their current state.
  // ConfigureDataButton keeps the same order.
  ConfigureManageMenu();
  UpdateMenuButton(hbManage);
}

void TGUIFormAgent::ConfigureDataButton() {
  ConfigureDataMenu();
  UpdateMenuButton(hbData);
}

void TGUIFormAgent::ConfigureManageMenu() {
  TGUIFormPages::ConfigureManageMenu();
  const TAgent* agent = Agent();
  // The one item tested here stands for all the manage items used below, which are not tested
  // again.
  if (!agent || !FMIManageManager) return;
  const TAgent* manager = agent->Manager();
  FMIManageManager->setVisible(manager && !manager->Hidden());
  if (manager) FMIManageManager->setText(manager->Name());
  const IRecordStore* proxy = agent->DefinitionProxy();
  const TAgent* store = StoreAgent(proxy);
  FMIManageMetadata->setVisible(store && !store->Hidden());
  // Rename, clone and erase are offered only when the definition lives in a local user store and
  // the user is not anonymous. Rename is also withheld when the agent names itself, as
  // AutomaticNaming reports.
  const bool local = proxy && proxy->IsLocalUserStore();
  const bool named = User() && !User()->GetIsAnonymous();
  FMIManageRename->setVisible(local && named && !agent->AutomaticNaming());
  FMIManageClone->setVisible(local && named);
  FMIManageErase->setVisible(local && named);
  // The visible and active items mirror two slots of the window: each item shows only if its slot
  // exists and is ticked when that slot's value is true.
  const TSlot* visible =
      FSlots ? FSlots->GetSlotByName(QStringLiteral("Managed Visible")) : nullptr;
  FMIManageVisible->setVisible(visible != nullptr);
  FMIManageVisible->setChecked(visible && visible->VBoolean());
  const TSlot* active = FSlots ? FSlots->GetSlotByName(QStringLiteral("Managed Active")) : nullptr;
  FMIManageActive->setVisible(active != nullptr);
  FMIManageActive->setChecked(active && active->VBoolean());
}

void TGUIFormAgent::EraseAgent() {
  TAgent* agent = Agent();
  if (!agent || !agent->Manager()) return;
  TModalDialog& dialog = ModalDialog();
  dialog.Clear();
  dialog.Text().Add(QStringLiteral("Destroy this agent and delete its local metadata definition?"));
  dialog.TextYes().Add(QStringLiteral("Yes, remove this agent from local database."));
  dialog.TextNo().Add(QStringLiteral("No, keep this agent."));
  // Any answer other than the first, including whatever closing the dialog returns, leaves the
  // agent alone.
  if (dialog.Ask(QStringLiteral("Confirmation")) != drFirst) return;
  // The dialog may have outlived the agent.
  if (TAgent* still = Agent(); still && still->Manager())
    Messenger()->Send(msgDeleteAgent, TContact(still->Manager()), 0, 0,
                      static_cast<TObject*>(still));
}

void TGUIFormAgent::ConfigureDataMenu() {
  TGUIFormPages::ConfigureDataMenu();
  const TAgent* agent = Agent();
  if (!agent) return;
  try {
    const bool can = agent->CanSave();
    const bool modified = agent->Modified();
    MIDataSave()->setVisible(can);
    MIDataSave()->setEnabled(modified);
    MIDataLoad()->setVisible(can);
    // Loading makes sense only when there are changes to replace and something to load. With an
    // ini file named but absent on disk the inner test is true and the item is disabled; an agent
    // without an ini file needs only to be modified.
    MIDataLoad()->setEnabled(modified &&
                             !(agent->HasIniFile() && !QFileInfo::exists(agent->IniFile())));
  } catch (const std::exception&) {
    // If asking the agent throws, both items are hidden, since states set before the exception may
    // be only half of the answer.
    MIDataSave()->setVisible(false);
    MIDataLoad()->setVisible(false);
  }
}

// A folder slot gives its own folder and any other slot the folder part of its value, so a file
// slot stands for the folder its file goes in. An empty result means that no folder is set.
QString TGUIFormAgent::SlotFolder(const TSlot* ASlot) {
  if (!ASlot) return {};
  if (ASlot->IsDataType(sviSlotDataType_Folder)) return ASlot->VFolder();
  return ExtractFileFolder(ASlot->Value());
}

// Collects the enabled, visible folder and file slots that name a folder, whether or not it
// exists. ConfigureRunMenu and CreateFolders both use this list, so the menu item and the command
// agree on what counts. The pointers belong to FSlots and must not be kept beyond it.
QList<TSlot*> TGUIFormAgent::FolderSlots() const {
  QList<TSlot*> found;
  for (qsizetype i = 0; FSlots && i < FSlots->Count(); ++i) {
    TSlot* slot = FSlots->GetSlot(int(i));
    if (!slot || !slot->Enabled()) continue;
    if (!slot->IsDataType(sviSlotDataType_Folder) && !slot->IsDataType(sviSlotDataType_File))
      continue;
    // An unset folder is not a missing one: nothing could be made for it.
    if (SlotFolder(slot).isEmpty()) continue;
    // The cast lets this const method call IsVisibleSlot on the window.
    if (const_cast<TGUIFormAgent*>(this)->IsVisibleSlot(slot)) found << slot;
  }
  return found;
}

void TGUIFormAgent::ConfigureRunMenu() {
  TGUIFormPages::ConfigureRunMenu();
  const TAgent* agent = Agent();
  MIRunRun()->setVisible(agent && agent->CanRun());
  if (!FMIRunCreateFolders) return;
  FMIRunCreateFolders->setVisible(false);
  FMIRunCreateFolders->setEnabled(false);
  // While new values wait to be confirmed the item stays hidden, because the folders named in the
  // window may not be those the agent has.
  if (HasNewValues()) return;
  for (const TSlot* slot : FolderSlots()) {
    // One folder slot is enough to show the item, and one missing folder to enable it. With three
    // slots of which the second lacks its folder, the first pass shows the item, the second
    // enables it and the loop ends; if all three exist it shows but stays disabled.
    FMIRunCreateFolders->setVisible(true);
    if (!FolderExists(SlotFolder(slot))) {
      FMIRunCreateFolders->setEnabled(true);
      break;
    }
  }
}

void TGUIFormAgent::SetButtonCaption(THeaderButton AButton, QAction* AItem) {
  if (AButton == hbRun) {
    // AItem is tested first because a null item would equal a FMIRunCreateFolders that was not
    // made, and the button would read "Create" instead of "Run".
    SetButtonText(AButton, AItem && AItem == FMIRunCreateFolders ? QStringLiteral("Create")
                                                                 : QStringLiteral("Run"));
    return;
  }
  TGUIFormPages::SetButtonCaption(AButton, AItem);
}

void TGUIFormAgent::ConfigureRefreshButton() {
  const TAgent* agent = Agent();
  SetButtonVisible(hbRefresh, agent && agent->CanRefresh());
}

void TGUIFormAgent::CreateFolders() {
  bool failed = false;
  for (const TSlot* slot : FolderSlots()) {
    try {
      // mkpath makes missing parent folders as well and succeeds for a folder that already exists,
      // so the slots need no check beforehand. A failure is only noted, and the remaining folders
      // are still tried.
      if (!QDir().mkpath(SlotFolder(slot))) failed = true;
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) {
    ModalDialog().Inform(QStringLiteral("Problem"),
                         QStringLiteral("Failed to create all folders."));
    for (qsizetype i = 0; i < FSlots->Count(); ++i)
      if (TSlot* slot = FSlots->GetSlot(int(i)); slot && slot->IsDataType(sviSlotDataType_Folder))
        slot->Expand();
  }
  // Runs after success and failure alike: the editor and both buttons are brought up to date with
  // the folders now on disk.
  BuildSlotListEditor();
  ConfigureDataButton();
  ConfigureRunButton();
}

void TGUIFormAgent::PopupMenuSlotPopup() {
  // The menu must exist before its items are touched. The three items below are hidden first, so
  // they stay hidden if there is no slot or agent and the method returns early.
  MakeSlotMenu();
  FMISlotShowRecordProxy->setVisible(false);
  FMISlotCreateFolder->setVisible(false);
  FMISlotWash->setVisible(false);
  TSlot* slot = GetActiveSlot();
  TAgent* agent = Agent();
  if (!slot || !agent) return;
  const bool editable = slot->Editable();
  const bool checkList = slot->IsDataType(sviSlotDataType_CheckList);
  // Clear and the two check items exclude each other: a check list gets check all and uncheck all,
  // other editable slots get clear. A slot that is not editable gets none of them.
  FMISlotClear->setVisible(editable && !checkList);
  FMISlotCheckAll->setVisible(editable && checkList);
  FMISlotUncheckAll->setVisible(editable && checkList);
  FMISlotPaste->setVisible(editable && slot->IsDataType(sviSlotDataType_OrderedList));
  if (slot->IsDataType(sviSlotDataType_Folder)) {
    FMISlotCreateFolder->setVisible(true);
    FMISlotCreateFolder->setEnabled(!FolderExists(slot->VFolder()));
  }
  FMISlotWash->setVisible(true);
  FMISlotWash->setEnabled(editable);
  const TRecordList* records = slot->RecordValueList();
  const TAgent* store = records ? StoreAgent(records->Proxy()) : nullptr;
  // Offered only if the slot's records come from a store that is itself an agent, visible and
  // different from this one; otherwise there would be nowhere else to go.
  FMISlotShowRecordProxy->setVisible(store && store != agent && !store->Hidden());
  const TSlot* own = agent->Slots()->GetSlot(slot->Index());
  // The window's slot must equal the agent's slot at the same index. An edit not yet taken over by
  // the agent makes them differ and disables both synchronize items, as does having no sub-agents.
  const bool synchronize =
      own && own->Equals(slot) && agent->SubAgents() && agent->SubAgents()->Count() > 0;
  FMISlotSynchronizeSubs->setEnabled(synchronize);
  FMISlotSynchronizeDownstream->setEnabled(synchronize);
  const TSlotBlockList* blocks = agent->SlotBlocks();
  const bool blockItems = blocks && blocks->Editable() && ShowsSlotBlocksToolbar();
  for (QAction* item :
       {FMISlotAddBlock, FMISlotInsertBlock, FMISlotRemoveBlock, FMISlotRemoveAllBlocks})
    item->setVisible(blockItems);
  FMISlotRemoveAllBlocks->setEnabled(blocks && blocks->Count() > 1);
}

// -- admin tool bar --

void TGUIFormAgent::AdminSlotsToXML() {
  MemoAdmin()->clear();
  QStringList lines;
  for (qsizetype i = 0; i < FSlots->Count(); ++i)
    if (const TSlot* slot = FSlots->GetSlot(int(i))) lines << slot->XML();
  MemoAdmin()->setPlainText(lines.join(QLatin1Char('\n')));
}

void TGUIFormAgent::AdminRegistry() {
  const TAgent* agent = Agent();
  MemoAdmin()->setPlainText(agent && agent->Registry() ? agent->Registry()->Text() : QString());
}

// Lists the agent's own slots that report RegistryModified, one per line, as name, current value
// and registry value. A slot Depth of 5 with 3 in the registry reads "Depth: 5 | 3". No such slot
// leaves the memo empty.
void TGUIFormAgent::AdminHelpFile() {
  MemoAdmin()->clear();
  const TSlotList* own = GetAgentSlots();
  QStringList lines;
  for (qsizetype i = 0; own && i < own->Count(); ++i) {
    const TSlot* slot = own->GetSlot(int(i));
    if (slot && slot->RegistryModified())
      lines << slot->Name() + QStringLiteral(": ") + slot->Value() + QStringLiteral(" | ") +
                   slot->RegistryValue();
  }
  MemoAdmin()->setPlainText(lines.join(QLatin1Char('\n')));
}

// -- keys, mouse and drags --

void TGUIFormAgent::SlotListEditorKeyPreview(QObject* ASender, int& AKey,
                                             Qt::KeyboardModifiers AShift) {
  Q_UNUSED(ASender)
  const Qt::KeyboardModifiers shift =
      AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (shift == Qt::ControlModifier && AKey == Qt::Key_S) {
    if (MIDataSave()->isVisible() && MIDataSave()->isEnabled()) {
      DoSave();
      AKey = 0;
    }
    // Ctrl+S ends here even when saving is not possible; the key then keeps its value and goes on
    // unused.
    return;
  }
  HandleEditorKey(AKey, AShift);
}

void TGUIFormAgent::HandleEditorKey(int& AKey, Qt::KeyboardModifiers AShift) {
  Q_UNUSED(AShift)
  if (!FSlotListEditor || FSlotListEditor->EditMode()) return;
  if (AKey == Qt::Key_Space) {
    FSlotListEditor->SetEditMode(true);
    AKey = 0;
  } else if (IsEnterKey(AKey)) {
    // Enter is used up even if nothing follows, as on a read-only row or with no current row.
    AKey = 0;
    // Enter confirms what waits for Ok; it never closes the window, which Esc and Close do.
    if (ButtonState(hbOk).Enabled) {
      DoOk();
    } else {
      const int row = FSlotListEditor->CurrentRow();
      if (row >= 0 && !FSlotListEditor->Model()->IsCellReadOnly(row, TSlotListEditor::ColValue)) {
        FSlotListEditor->SetCurrentCell(row, TSlotListEditor::ColValue);
        FSlotListEditor->SetEditMode(true);
      }
    }
  } else if (AKey == Qt::Key_Escape) {
    AKey = 0;
    DoCancel();
  }
}

// Shows the button's caption only if it fits in a quarter of the header, counting a space on
// either side. With a header 400 wide the limit is 100: a caption of 100 still shows as text, one
// of 101 turns the button into an icon.
void TGUIFormAgent::FitShowExternalEditorButton() {
  QToolButton* button = FSpeedButtonShowExternalSlotEditor;
  const QFontMetrics metrics = button->fontMetrics();
  const int caption =
      metrics.horizontalAdvance(button->text()) + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  // The columns' heads keep three quarters of the list's header.
  const bool iconOnly = caption > FPanelSlotListEditorHeader->width() / 4;
  button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
}

void TGUIFormAgent::HeaderColumnsMoved() {
  // Needs no editor, so it comes before the test. Below, the slot column is fitted before its
  // width is read, or the editor would be given the old width.
  FitShowExternalEditorButton();
  if (!FSlotListEditor) return;
  FitSlotColumn();
  FSlotListEditor->HeaderResized(FPanelHeadSlotColumn->width());
  FSlotListEditor->UpdateSize();
}

// QDrag takes ownership of the mime data, and Qt deletes the drag object itself, so neither is
// freed here. The agent is only pointed to. exec returns once the drag has ended.
void TGUIFormAgent::StartAgentDrag() {
  TAgent* agent = Agent();
  if (!agent) return;
  auto* data = new TDragObjectMimeData;
  data->DragAgent = agent;
  data->Source = this;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction | Qt::LinkAction);
}

// Handles four things: hints from menus, resizing of the list's panels, double clicks in the list,
// and dragging the agent from the widget named ToolBarMenu. Only a started drag is swallowed;
// everything else still reaches the base class.
bool TGUIFormAgent::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The event type is tested before the editor pointer: while the editor is being destroyed its
  // viewport still sends events, and reading the pointer then downcasts a half-destroyed widget.
  const QEvent::Type type = AEvent->type();
  if (type == QEvent::StatusTip && qobject_cast<QMenu*>(AWatched)) {
    ShowStatusHint(AEvent);
  } else if ((AWatched == FPanelSlotListEditor || AWatched == FPanelHeadSlotColumn) &&
             type == QEvent::Resize) {
    HeaderColumnsMoved();
  } else if (type == QEvent::MouseButtonDblClick && FSlotListEditor &&
             AWatched == FSlotListEditor->viewport()) {
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    int row = -1;
    int col = -1;
    // CellAt takes viewport coordinates, which fit because the watched object is the viewport.
    // Clicks outside the cells, or on a row without a slot, are passed over.
    if (mouse->button() == Qt::LeftButton &&
        FSlotListEditor->CellAt(mouse->position().toPoint(), row, col))
      if (TSlot* slot = FSlotListEditor->SlotOfRow(row)) {
        TShiftState shift;
        shift.Keys =
            mouse->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        shift.Buttons = mouse->buttons() | mouse->button();
        shift.Double = true;
        SlotClick(slot, shift);
      }
  } else if (AWatched->objectName() == QLatin1String("ToolBarMenu")) {
    if (type == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(AEvent);
      // A press only arms the drag and notes where it began. A press with another button disarms
      // it, and so does a release.
      FDragArmed = mouse->button() == Qt::LeftButton;
      FDragStart = mouse->position().toPoint();
    } else if (type == QEvent::MouseMove && FDragArmed) {
      const auto* mouse = static_cast<QMouseEvent*>(AEvent);
      // The distance is the sum of the horizontal and vertical moves: with a start distance of 10,
      // moving 6 across and 4 down begins the drag, while 5 and 4 does not.
      if ((mouse->buttons() & Qt::LeftButton) &&
          (mouse->position().toPoint() - FDragStart).manhattanLength() >=
              QApplication::startDragDistance()) {
        // Disarmed before the drag starts, because the drag runs its own event loop and further
        // mouse moves must not start a second one.
        FDragArmed = false;
        StartAgentDrag();
        return true;
      }
    } else if (type == QEvent::MouseButtonRelease) {
      FDragArmed = false;
    }
  }
  return TGUIFormPages::eventFilter(AWatched, AEvent);
}
