// The store windows on the shipped local databases: both managers connected over their folders,
// the windows made by the store and manager window factories, a scripted dialog.
#pragma once

#include "../../gui/FormFakes.h"
#include "DatabaseFixture.h"

#include "core/system/vqn_Progress.h"
#include "gui/forms/vqn_GUIAgentWindowFactory.h"
#include "storage/windows/vqn_GUIFormProxy.h"
#include "storage/windows/vqn_GUIFormProxyManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTabBar>

class TProxyWindowTest : public TDatabaseTest {
protected:
  void SetUp() override {
    TDatabaseTest::SetUp();
    ApplicationClosing = false;
    Progress().SetBreakPosition(-1);
    Services().DesktopTool = &DesktopTool;
    Services().MainWindow = &Main;
    Factory.RegisterWindow(&TGUIFormProxy::MakeWindow);
    Factory.RegisterWindow(&TGUIFormProxyManager::MakeWindow);
    Services().AgentWindowFactory = &Factory;
    Main.setGeometry(100, 100, 1200, 800);
  }
  void TearDown() override {
    TGUIFormProxy::SetSaveDialog({});
    Container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDatabaseTest::TearDown();
  }

  // Both shipped databases, connected.
  void OpenDatabases() {
    SystemManager = OpenSystem();
    UserManager = OpenUser();
  }
  template <class T> static T* Show(TAgent* AAgent) {
    AAgent->Show(0, false);
    return qobject_cast<T*>(AAgent->GUI());
  }
  static QStringList TabCaptions(const TGUIFormPages* AWindow) {
    QStringList captions;
    for (int i = 0; i < AWindow->TabControlPages()->count(); ++i)
      captions << AWindow->TabControlPages()->tabText(i);
    return captions;
  }
  // The visible items of a menu after the window configured its buttons.
  static QStringList VisibleItems(TGUIFormHeader* AWindow, QMenu* AMenu) {
    AWindow->ConfigureButtons();
    QStringList items;
    for (const QAction* action : AMenu->actions())
      if (action->isVisible() && !action->isSeparator()) items << action->text();
    return items;
  }
  static TSlot* Copy(const TGUIFormAgent* AWindow, const QString& AName) {
    return AWindow->Slots()->GetSlotByName(AName);
  }
  // The "Field" slot of a field of the store (by name); nil when there is none.
  static TSlot* FieldSlot(const TGUIFormAgent* AWindow, const TProxy* AProxy,
                          const QString& AFieldName) {
    const qsizetype index = AProxy->FieldDefinitions()->IndexOfFieldName(AFieldName);
    return index < 0 ? nullptr : Copy(AWindow, QStringLiteral("Field") + QString::number(index));
  }

  TFakeDesktopTool DesktopTool;
  TFakeMainWindow Main;
  TGUIAgentWindowFactory Factory;
  TSystemProxyManager* SystemManager{nullptr};
  TUserProxyManager* UserManager{nullptr};
};
