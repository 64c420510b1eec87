// A test world for agents: the registry filled with fakes, a container as message directory,
// a clean info center and a sender outside any agent.
#pragma once

#include "FakeServices.h"
#include "TestUtils.h"
#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_Messages.h"

#include <QObject>
#include <QStringList>

#include <memory>

class TAgentWorldTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    System.Folder = HomePath() + QStringLiteral("/Ini");
    Services().SystemAgent = &System;
    Services().UserAgent = &User;
    Services().Stores = &Stores;
    Container = std::make_unique<TAgentContainer>();
    MessageCenter().SetDirectory(Container.get());
    InfoCenter().ClearInfos(nullptr, -1);
    FOutsideObject = std::make_unique<QObject>();
    Outside = std::make_unique<TMessenger>(FOutsideObject.get());
  }
  void TearDown() override {
    Container.reset();
    MessageCenter().SetDirectory(nullptr);
    Outside.reset();
    FOutsideObject.reset();
    InfoCenter().ClearInfos(nullptr, -1);
    TPemlaTest::TearDown();
  }

  TFakeSystemAgent System;
  TFakeUserAgent User{QStringLiteral("5")};
  TFakeStoreDirectory Stores;
  QStringList Log;
  std::unique_ptr<TAgentContainer> Container;
  std::unique_ptr<TMessenger> Outside;

private:
  std::unique_ptr<QObject> FOutsideObject;
};
