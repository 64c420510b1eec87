// The entry of the test programs against a private MariaDB server: it is started once for the
// program and stopped at its end, also when tests fail.
#include "MariaDBServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TMariaDBServer>& Server() {
  static std::unique_ptr<TMariaDBServer> server;
  return server;
}

class TServerEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    Server() = std::make_unique<TMariaDBServer>();
    QString error;
    if (!Server()->Start(error)) {
      Server().reset();
      FAIL() << error.toStdString();
    }
  }
  void TearDown() override { Server().reset(); }
};

} // namespace

TMariaDBServer* RemoteServer() {
  return Server().get();
}

int main(int argc, char** argv) {
  // Offscreen unless asked for a display (to look at the windows under Xvfb).
  if (!qEnvironmentVariableIsSet("PEMLA_TEST_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TServerEnvironment);
  return RUN_ALL_TESTS();
}
