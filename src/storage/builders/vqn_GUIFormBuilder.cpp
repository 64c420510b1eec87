/*
 * Window for the source builders, with a text preview and a file list as its pages. Selecting a
 * folder slot shows that folder's files; any other slot shows the text its builder would write.
 * The name of the last previewed slot is remembered, so a later value change can refresh the same
 * preview. The Run menu only sends messages to the agent.
 */
#include "storage/builders/vqn_GUIFormBuilder.h"

#include <QAction>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_Slots.h"
#include "storage/builders/vqn_BuilderAgents.h"

TGUIFormBuilder::TGUIFormBuilder(TAgent* AAgent) : TGUIFormAgent(AAgent) {
  setObjectName(QStringLiteral("GUIFormBuilder"));
  QMenu* run = PopupMenuRun();
  const struct {
    const char* Caption;
    qint32 Message;
  } items[] = {{"New", msgBuilderNew}, {"Modify", msgBuilderModify}, {"Delete", msgBuilderDelete}};
  for (const auto& item : items) {
    QAction* action = run->addAction(QString::fromLatin1(item.Caption));
    action->setObjectName(QStringLiteral("MIRun") + QString::fromLatin1(item.Caption));
    // A copy for the lambda, which runs long after the loop variable is gone.
    const qint32 message = item.Message;
    connect(action, &QAction::triggered, this, [this, message] { SendToAgent(message); });
  }
  FPagePreview = new QWidget(PageControlPages());
  FPagePreview->setObjectName(QStringLiteral("PagePreview"));
  auto* layout = new QVBoxLayout(FPagePreview);
  layout->setContentsMargins(0, 0, 0, 0);
  FPreview = new QPlainTextEdit(FPagePreview);
  FPreview->setObjectName(QStringLiteral("MemoPreview"));
  FPreview->setReadOnly(true);
  FPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
  FPreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(FPreview);
  InsertPage(0, FPagePreview, QStringLiteral("Preview"));

  FPageFiles = new QWidget(PageControlPages());
  FPageFiles->setObjectName(QStringLiteral("PageFiles"));
  auto* filesLayout = new QVBoxLayout(FPageFiles);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  // The model belongs to the window and not to the page, and is read-only so that files cannot be
  // renamed or deleted through the view.
  FFileModel = new QFileSystemModel(this);
  FFileModel->setReadOnly(true);
  FFileView = new QTreeView(FPageFiles);
  FFileView->setObjectName(QStringLiteral("FileView"));
  filesLayout->addWidget(FFileView);
  InsertPage(1, FPageFiles, QStringLiteral("Files"));
}

void TGUIFormBuilder::ConfigurePage(QWidget* APage) {
  TGUIFormAgent::ConfigurePage(APage);
  // Only the two pages made here keep a visible tab; for a null page the flag is false.
  SetPageTabVisible(APage, APage && (APage == FPagePreview || APage == FPageFiles));
}

void TGUIFormBuilder::ShowFiles(const QString& AFolder) {
  // The model watches only once it is asked for a folder.
  if (!FFileView->model()) FFileView->setModel(FFileModel);
  // setRootPath returns the index of the folder, which the view needs to show its contents and not
  // the whole file system.
  FFileView->setRootIndex(FFileModel->setRootPath(AFolder));
}

QObject* TGUIFormBuilder::MakeWindow(TAgent* AAgent) {
  // Null for an agent that is no local builder, since the preview depends on PreviewText.
  if (!dynamic_cast<TLocalBuilder*>(AAgent)) return nullptr;
  return MakeGUIForm<TGUIFormBuilder>(AAgent);
}

void TGUIFormBuilder::ShowPreview(const TSlot* ASlot) {
  auto* builder = dynamic_cast<TLocalBuilder*>(Agent());
  if (!builder) return;
  // A null slot means a refresh: the text is built again for the slot remembered from before.
  if (ASlot) FPreviewSlot = ASlot->Name();
  const QString text = builder->PreviewText(FPreviewSlot).join(QLatin1Char('\n'));
  // Setting the text resets the cursor and scroll position, so an unchanged text is left alone.
  if (FPreview->toPlainText() != text) FPreview->setPlainText(text);
}

void TGUIFormBuilder::SlotSelected(TSlot* ASlot) {
  TGUIFormAgent::SlotSelected(ASlot);
  if (!ASlot) return;
  // A folder is no file of its own: its files show instead.
  if (ASlot->DataType() == sviSlotDataType_Folder) {
    ShowFiles(ASlot->VFolder());
    SetActivePage(FPageFiles);
    return;
  }
  ShowPreview(ASlot);
  SetActivePage(FPagePreview);
}

void TGUIFormBuilder::DoSlotValueChangedLogic(TSlot* ASlot) {
  TGUIFormAgent::DoSlotValueChangedLogic(ASlot);
  // The changed slot may feed the text of another one, so the preview stays on the remembered slot
  // and does not switch to ASlot.
  ShowPreview(nullptr);
}
