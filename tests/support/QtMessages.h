// Qt warnings during a test are faults: a message handler fails the running test on each one
// that the test did not declare.
#pragma once

#include <QString>

// Installs the handler; every test program's main calls it before making its application.
// Messages still reach the previous handler (stderr). A process without XDG_RUNTIME_DIR gets a
// private one, since Qt warns without it.
void InstallQtMessageCheck();
// Warnings, criticals and fatals that arrived while no test ran; main fails on them.
int QtMessagesOutsideTests();

// While it lives, warnings containing APattern are expected: they fail nothing, and the guard
// fails the test when none of them came.
class TExpectedQtWarning {
public:
  explicit TExpectedQtWarning(const QString& APattern);
  ~TExpectedQtWarning();
  TExpectedQtWarning(const TExpectedQtWarning&) = delete;
  TExpectedQtWarning& operator=(const TExpectedQtWarning&) = delete;

  const QString& Pattern() const { return FPattern; }
  int Count() const { return FCount; }
  void Seen() { ++FCount; }

private:
  QString FPattern;
  int FCount{0};
};
