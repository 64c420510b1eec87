/*
 * Checks the folder browser's defaults, its flag word, and what a cancelled and an accepted run
 * leave behind. Execute blocks while its dialog is open, so each run queues its answer with
 * WhenDialogOpens first, and the answer then runs from inside the dialog's event loop.
 */
#include "gui/dialogs/folderBrowse.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the folder dialog as soon as it is open.
void WhenDialogOpens(std::function<void(QFileDialog*)> AAnswer) {
  // The timer fires once an event loop runs; while no file dialog is the active modal widget, it
  // queues itself again with a copy of the answer.
  QTimer::singleShot(0, [AAnswer] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
      AAnswer(dialog);
    else
      WhenDialogOpens(AAnswer);
  });
}

TEST(BrowseForFolderTest, Defaults) {
  TBrowseForFolder browser;
  EXPECT_EQ(browser.Caption(), QStringLiteral("Select Folder"));
  EXPECT_EQ(browser.StatusText(), QStringLiteral("Plase select folder"));
  EXPECT_EQ(browser.FolderName(), QDir::rootPath());
  EXPECT_EQ(browser.Root(), TBrowseLocation::bl_STANDART);
  EXPECT_TRUE(browser.RootFolder().isEmpty());
}

TEST(BrowseForFolderTest, FlagsAreTheShellFlagWord) {
  TBrowseForFolder browser;
  browser.SetFlags(bf_ReturnOnlyFSDIRS | bf_EditBox);
  EXPECT_EQ(browser.ShellFlags(), 0x11u);
  EXPECT_EQ(browser.Flags(), bf_ReturnOnlyFSDIRS | bf_EditBox);
  browser.SetFlags(bf_BrowseForPrinter);
  // The second SetFlags replaces the first word: adding to it would give 0x2011.
  EXPECT_EQ(browser.ShellFlags(), 0x2000u);
}

TEST(BrowseForFolderTest, ChoosingAndCancelling) {
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Reports")));
  const QString chosen = home.path() + QStringLiteral("/Reports");
  TBrowseForFolder browser;
  browser.SetFolderName(home.path());

  WhenDialogOpens([](QFileDialog* ADialog) { ADialog->reject(); });
  EXPECT_FALSE(browser.Execute());
  // Cancelling keeps the folder set before and fills in no display name.
  EXPECT_EQ(browser.FolderName(), home.path());
  EXPECT_TRUE(browser.DisplayName().isEmpty());

  QString title;
  QString start;
  WhenDialogOpens([&](QFileDialog* ADialog) {
    title = ADialog->windowTitle();
    start = ADialog->directory().absolutePath();
    ADialog->selectFile(chosen);
    // QFileDialog makes accept protected; the call through QDialog is allowed and, being virtual,
    // still runs the file dialog's own accept.
    static_cast<QDialog*>(ADialog)->accept();
  });
  EXPECT_TRUE(browser.Execute());
  EXPECT_EQ(title, QStringLiteral("Select Folder"));
  // Canonical paths on both sides, since a temporary directory may be reached through a symbolic
  // link.
  EXPECT_EQ(QDir(start).canonicalPath(), QDir(home.path()).canonicalPath())
      << "opens at the folder it holds";
  EXPECT_EQ(QDir(browser.FolderName()).canonicalPath(), QDir(chosen).canonicalPath());
  EXPECT_EQ(browser.DisplayName(), QStringLiteral("Reports"));
  EXPECT_TRUE(browser.ShellFlags() & 0x20u) << "names typed in are validated";
}

} // namespace
