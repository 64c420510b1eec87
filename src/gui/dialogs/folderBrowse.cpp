/*
 * Runs a modal folder dialog and keeps what was chosen, together with a word of browse flags.
 * Callers set caption, status text, starting folder and root first, then call Execute, and read
 * the folder and its display name when it returns true. The root counts only when the starting
 * folder is empty or not a directory. The column fitting is a free function that works on other
 * file dialogs too.
 */
#include "gui/dialogs/folderBrowse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QStandardPaths>
#include <QTreeView>

namespace {

// Invalid names typed into the dialog keep it open.
constexpr quint32 BIF_VALIDATE = 0x20;

// The bits that callers may read and set; BIF_VALIDATE is not among them.
constexpr quint32 AllBrowseFlags = bf_BrowseForComputer | bf_BrowseForPrinter |
                                   bf_DontGoBelowDomain | bf_statustext | bf_ReturnFSanceStors |
                                   bf_ReturnOnlyFSDIRS | bf_EditBox;

QString StandardFolder(QStandardPaths::StandardLocation ALocation) {
  return QStandardPaths::writableLocation(ALocation);
}

} // namespace

void FitFileDialogColumns(QFileDialog* ADialog) {
  // Qt's own dialog sizes its columns once, for the font it is made with and a short date, and
  // cuts captions and dates to dots; the columns follow what they hold instead.
  auto* view = ADialog ? ADialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
  if (!view) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

TBrowseForFolder::TBrowseForFolder(QObject* AOwner)
    : QObject(AOwner), FStatusText(QStringLiteral("Plase select folder")),
      FFolderName(QDir::rootPath()), FCaption(QStringLiteral("Select Folder")) {}

TBrowseFlags TBrowseForFolder::Flags() const {
  return TBrowseFlags::fromInt(FShellFlags & AllBrowseFlags);
}

// Replaces only the callers' bits. After Execute the word holds 0x20 as well, so setting
// bf_EditBox (0x10) then gives 0x30, while Flags still returns 0x10.
void TBrowseForFolder::SetFlags(TBrowseFlags AValue) {
  FShellFlags = (FShellFlags & ~AllBrowseFlags) | (AValue.toInt() & AllBrowseFlags);
}

// Several locations share one desktop folder, and those without a case of their own, such as
// bl_PRINTERS, give the home folder.
QString TBrowseForFolder::RootFolder() const {
  using enum TBrowseLocation;
  switch (FORoot) {
  case bl_STANDART:
    return {};
  case bl_CUSTOM:
    return FRoot;
  case bl_DESKTOP:
  case bl_DESKTOPDIRECTORY:
  case bl_COMMON_DESKTOPDIRECTORY:
    return StandardFolder(QStandardPaths::DesktopLocation);
  case bl_PROGRAMS:
  case bl_STARTMENU:
  case bl_COMMON_STARTMENU:
  case bl_COMMON_PROGRAMS:
    return StandardFolder(QStandardPaths::ApplicationsLocation);
  case bl_PERSONAL:
    return StandardFolder(QStandardPaths::DocumentsLocation);
  case bl_FONTS:
    return StandardFolder(QStandardPaths::FontsLocation);
  case bl_APPDATA:
    return StandardFolder(QStandardPaths::GenericDataLocation);
  case bl_DRIVES:
  case bl_NETWORK:
  case bl_NETHOOD:
    return QDir::rootPath();
  default:
    return StandardFolder(QStandardPaths::HomeLocation);
  }
}

bool TBrowseForFolder::Execute() {
  FShellFlags |= BIF_VALIDATE;
  auto* ownerWidget = qobject_cast<QWidget*>(parent());
  QString start = FFolderName;
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = RootFolder();
  QPointer<QFileDialog> dialog =
      new QFileDialog(ownerWidget ? ownerWidget->window() : nullptr, FCaption, start);
  // The dialog must outlive exec, since the selection is read from it afterwards; it is deleted by
  // hand below.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  if (!FStatusText.isEmpty()) dialog->setLabelText(QFileDialog::LookIn, FStatusText);
  FitFileDialogColumns(dialog);
  // The owner window can be destroyed while exec runs and takes the dialog with it; the QPointer
  // is then null and the call counts as cancelled.
  const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
  const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
  delete dialog.data();
  if (chosen.isEmpty()) return false;
  FFolderName = QDir::cleanPath(chosen.first());
  // "/data/maps" gives "maps"; the root "/" has no file name, so the whole path becomes the
  // display name.
  const QString name = QFileInfo(FFolderName).fileName();
  FDisplayName = name.isEmpty() ? FFolderName : name;
  return true;
}
