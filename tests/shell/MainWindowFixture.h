// The program's main window started on a fresh data folder, with a recording dialog.
#pragma once

#include "FakeManagers.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "analysis/macros/vqn_MacroAgent.h"
#include "analysis/macros/vqn_MacroManager.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Messages.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "data/projects/vqn_ProjectManager.h"
#include "gui/support/vqn_GUIClasses.h"
#include "shell/vqn_GUIFormMain.h"
#include "shell/vqn_GUIFormMain_Actions.h"
#include "storage/vqn_ShippedExample.h"
#include "storage/vqn_ShippedTables.h"
#include "storage/vqn_SystemAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <optional>

// Pixels that differ from the colour at the centre of the left edge, inside a margin.
inline int InkPixels(QWidget* AWidget) {
  const QImage image = AWidget->grab().toImage();
  const QRect inner = image.rect().adjusted(4, 4, -4, -4);
  const QRgb background = image.pixel(inner.left(), inner.center().y());
  int ink = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x)
      if (image.pixel(x, y) != background) ++ink;
  return ink;
}

inline void SaveShot(QWidget* AWidget, const QString& AName) {
  const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  AWidget->grab().save(folder + QLatin1Char('/') + AName);
}

class TMainWindowTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    FSandbox.emplace();
    MessageRecorder().SetActive(true);
    // The notices of an earlier test of the same program are none of this one's.
    InfoCenter().ClearInfos(nullptr, -1);
  }
  void TearDown() override {
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MessageRecorder().SetActive(false);
    ApplicationClosing = false;
    ResetFormatters();
    InfoCenter().ClearInfos(nullptr, -1);
    FSandbox.reset();
    TPemlaTest::TearDown();
  }
  // Constructs the window, puts the recording dialog in place and shows it, which starts it up.
  // ABeforeShow runs between the construction and the start-up.
  TGUIFormMain* Start(const QStringList& AArguments = {},
                      const std::function<void()>& ABeforeShow = {}) {
    // Closing switches the recorder off and marks the program as ending; a restart is a new
    // program.
    MessageRecorder().SetActive(true);
    ApplicationClosing = false;
    Main = MakeGUIForm<TGUIFormMain>(AArguments);
    Services().DialogPresenter = &Dialog;
    if (ABeforeShow) ABeforeShow();
    Main->show();
    return Main;
  }
  // An entry of a menu of the main window, by its caption, the caption's start or a part of it.
  QAction* MenuEntry(const char* AMenu, const QString& ACaption) {
    return FindMenuEntry(AMenu, [&](const QString& AText) { return AText == ACaption; });
  }
  QAction* MenuEntryStartingWith(const char* AMenu, const QString& AText) {
    return FindMenuEntry(AMenu,
                         [&](const QString& ACaption) { return ACaption.startsWith(AText); });
  }
  QAction* MenuEntryContaining(const char* AMenu, const QString& AText) {
    return FindMenuEntry(AMenu, [&](const QString& ACaption) { return ACaption.contains(AText); });
  }
  // A menu's entries as the user sees them when it opens.
  QList<QAction*> OpenedMenu(const char* AMenu) {
    QMenu* menu = Main->Menu(Q(AMenu));
    Q_EMIT menu->aboutToShow();
    return menu->actions();
  }
  template <class TMatch> QAction* FindMenuEntry(const char* AMenu, TMatch AMatch) {
    for (QAction* action : OpenedMenu(AMenu))
      if (AMatch(action->text().remove(QLatin1Char('&')))) return action;
    return nullptr;
  }
  // "Tools" › "Manage" › "New Macro ...", named by AScript: the only macro there is, else nil.
  TMacroAgent* NewMacro(TScriptedDialog& AScript, const QString& AName) {
    QAction* newMacro = MenuEntryStartingWith("ActionMenuManageMacros", Q("New Macro"));
    if (!newMacro) return nullptr;
    AScript.Answers.clear();
    AScript.Answer(AName);
    newMacro->trigger();
    const TAgentList* macros = TMacroManager::Instance()->Agents();
    return macros->Count() == 1 ? dynamic_cast<TMacroAgent*>(macros->GetAgent(0)) : nullptr;
  }
  // Closes the program as its window's close does and starts it again on the same data folder.
  void Restart() {
    Main->close();
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Start();
  }
  // The splash reports: text, then position and maximum options when set. The recorder puts a
  // package at its place in the queue, so direct sends, each made on an empty queue, stand
  // newest first. Reports sent to the main window reach the splash through it and count once.
  QStringList SplashReports() const {
    QStringList reports;
    for (qsizetype i = MessageRecorder().Count() - 1; i >= 0; --i) {
      const TMessagePackage* package = MessageRecorder().GetMessagePackage(i);
      if (package->Msg.ID != msgStatusText) continue;
      if (package->Count() == 1 && package->Addressee(0) == Main.data()) continue;
      QString report = package->Msg.Text1;
      if (package->Msg.Option1 || package->Msg.Option2)
        report += QStringLiteral(" %1/%2").arg(package->Msg.Option1).arg(package->Msg.Option2);
      reports << report;
    }
    return reports;
  }

  // A slot's value by the slot's name; Write puts a file in place, its folder made.
  static void Set(TAgent* AAgent, const QString& AName, const QString& AValue) {
    TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    ASSERT_NE(slot, nullptr) << AName.toStdString();
    slot->SetValue(AValue);
  }
  static QString Get(const TAgent* AAgent, const QString& AName) {
    const TSlot* slot = AAgent->Slots()->GetSlotByName(AName);
    return slot ? slot->Value() : QString();
  }
  static void Write(const QString& AFile, const QByteArray& AText) {
    QDir().mkpath(QFileInfo(AFile).path());
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
  }

  // The system agent connected, as "Work Online" leaves it with a server. There is none here:
  // only the switch is set, without the connection it would start.
  void GoOnline() { SetOnlineSwitch(true); }
  void SetOnlineSwitch(bool AOnline) {
    TSlot* online = TSystemAgent::Instance()->Slots()->GetSlotByName(Q("RemoteConnected"));
    online->LogicOff();
    online->SetVBoolean(AOnline);
    online->LogicOn();
    Main->Actions()->UpdateActions();
    Main->UpdateNetworkDisplay();
  }

  // The tables of the fixture folders in the user database (a later folder's table wins) and
  // the monthly resource's library folder with its fixture file.
  bool FillResourceLibrary(const QStringList& AFolders) {
    const QString tables = HomePath() + Q("/Repositories/Metadata/userXML");
    QDir().mkpath(tables);
    for (const QString& folder : AFolders)
      for (const QFileInfo& table : QDir(FixturePath(folder)).entryInfoList({Q("*.xml")})) {
        QFile::remove(tables + Q("/") + table.fileName());
        if (!QFile::copy(table.filePath(), tables + Q("/") + table.fileName())) return false;
      }
    const QString library = HomePath() + Q("/Libraries/Resources/BBK-bbkm (ID7)");
    QDir().mkpath(library);
    return QFile::copy(FixturePath(Q("resource_library_bundesbank_monthly/")) + MonthlyFile,
                       library + Q("/") + MonthlyFile);
  }
  const QString MonthlyFile = Q("2012-M09=bbkm=2012-10-05 14-30-00.csv");

  // A window as it opened, framed by a window manager where it asked to be, with the title bar
  // and borders the manager adds (up to 16 by 40 pixels where the platform gives none): within the
  // free area of the screen, no edge lost.
  static void ExpectFramedWithinScreen(const QWidget* AWindow) {
    ASSERT_NE(AWindow, nullptr);
    SCOPED_TRACE(AWindow->metaObject()->className());
    const QRect area = AWindow->screen()->availableGeometry();
    const QRect frame = AWindow->frameGeometry();
    const QRect framed(frame.topLeft(), frame.size().expandedTo(AWindow->size() + QSize(16, 40)));
    EXPECT_TRUE(area.contains(framed))
        << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
  }

  std::optional<TDesktopSandbox> FSandbox;
  TRecordingDialog Dialog;
  QPointer<TGUIFormMain> Main;
};

// The main window where the user opens the shipped example project through the menus and the
// questions of "New ..." are answered from a script.
class TExampleThroughMenusTest : public TMainWindowTest {
protected:
  void TearDown() override {
    TProjectManager::SetFileDialog({});
    TMainWindowTest::TearDown();
  }
  // "File" › "Open ..." on the example's project.
  void OpenExampleProject() {
    TProjectManager::SetFileDialog([](bool, const QString& AFolder, const QString&) {
      return QDir(AFolder).filePath(ShippedExample::ProjectFileName);
    });
    Main->Action(Q("ActionOpenProject"))->trigger();
  }
  // "File" › "Open ..." on the example's project, then "Load All Resources".
  void OpenExample() {
    OpenExampleProject();
    Main->Action(Q("ActionLoadAllResources"))->trigger();
  }
  // A started main window with the example's project open, its resources not loaded.
  void StartOnExampleProject() {
    Start();
    ASSERT_FALSE(Main->CriticalError());
    OpenExampleProject();
    ASSERT_NE(Project(), nullptr);
  }
  // A started main window on the example, its later questions answered from the script.
  void StartOnExample() {
    Start();
    ASSERT_FALSE(Main->CriticalError());
    OpenExample();
    Services().DialogPresenter = &Scripted;
  }
  TProjectAgent* Project() const { return TProjectManager::Instance()->ActiveProject(); }
  // The captions of a menu's entries, without separators.
  QStringList Entries(const char* AMenu) {
    QStringList texts;
    for (const QAction* action : OpenedMenu(AMenu))
      if (!action->isSeparator()) texts << action->text().remove(QLatin1Char('&'));
    return texts;
  }
  // The failed notices, "argument 1|text".
  static QStringList FailedNotices() {
    QStringList failed;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == itFailed)
        failed << info->Argument1() + Q("|") + info->FreeText();
    return failed;
  }
  // Answers the name and type questions of "New ...".
  TScriptedDialog Scripted;
};
