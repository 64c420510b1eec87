// The folder picker: asks the user for a folder with the desktop's folder dialog; and the columns
// of the program's file dialogs.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

// The flags keep the values of the shell's browse flags, so that a set of them is the flag word.
enum TBrowseFlag : quint32 {
  bf_BrowseForComputer = 0x1000,
  bf_BrowseForPrinter = 0x2000,
  bf_DontGoBelowDomain = 0x2,
  bf_statustext = 0x4,
  bf_ReturnFSanceStors = 0x8,
  bf_ReturnOnlyFSDIRS = 0x1,
  bf_EditBox = 0x10,
};
Q_DECLARE_FLAGS(TBrowseFlags, TBrowseFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBrowseFlags)

// Where browsing starts: the default, a folder of our own, or a special folder of the desktop.
enum class TBrowseLocation {
  bl_STANDART,
  bl_CUSTOM,
  bl_DESKTOP,
  bl_PROGRAMS,
  bl_CONTROLS,
  bl_PRINTERS,
  bl_PERSONAL,
  bl_FAVORITES,
  bl_STARTUP,
  bl_RECENT,
  bl_SENDTO,
  bl_BITBUCKET,
  bl_STARTMENU,
  bl_DESKTOPDIRECTORY,
  bl_DRIVES,
  bl_NETWORK,
  bl_NETHOOD,
  bl_FONTS,
  bl_TEMPLATES,
  bl_COMMON_STARTMENU,
  bl_COMMON_PROGRAMS,
  bl_COMMON_STARTUP,
  bl_COMMON_DESKTOPDIRECTORY,
  bl_APPDATA,
  bl_PRINTHOOD,
};

class QFileDialog;

// The file dialog's detailed list gives each column what its caption and entries ask, at any font,
// and scrolls sideways where the columns outgrow it. Nothing for a desktop's own dialog.
void FitFileDialogColumns(QFileDialog* ADialog);

class TBrowseForFolder : public QObject {
  Q_OBJECT

public:
  // The owner's window, when the owner is a widget, owns the dialog.
  explicit TBrowseForFolder(QObject* AOwner = nullptr);

  // Shows the dialog modally; true when the user chose a folder, whose path and name are then
  // in FolderName and DisplayName. Cancelling leaves both unchanged.
  bool Execute();

  QString DisplayName() const { return FDisplayName; }
  QString StatusText() const { return FStatusText; }
  void SetStatusText(const QString& AValue) { FStatusText = AValue; }
  QString FolderName() const { return FFolderName; }
  void SetFolderName(const QString& AValue) { FFolderName = AValue; }
  TBrowseFlags Flags() const;
  void SetFlags(TBrowseFlags AValue);
  // The whole flag word, with the flags Execute adds.
  quint32 ShellFlags() const { return FShellFlags; }
  TBrowseLocation Root() const { return FORoot; }
  void SetRoot(TBrowseLocation AValue) { FORoot = AValue; }
  // The folder used as root for bl_CUSTOM.
  void SetRoot(const QString& AFolder) { FRoot = AFolder; }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AValue) { FCaption = AValue; }

  // The folder a location stands for on this desktop; empty for bl_STANDART.
  QString RootFolder() const;

private:
  quint32 FShellFlags{0};
  QString FRoot;
  QString FDisplayName;
  QString FStatusText;
  QString FFolderName;
  TBrowseLocation FORoot{TBrowseLocation::bl_STANDART};
  QString FCaption;
};
