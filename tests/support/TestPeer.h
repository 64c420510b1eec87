// A Python test peer from the fixtures on a loopback port it picks: its first line names the
// ports ("PORT 4711 SILENT 4712"); it is stopped when the object goes.
#pragma once

#include "TestUtils.h"

#include <QProcess>
#include <QStringList>

class TPeer {
public:
  bool Start(const QString& AScript, const QStringList& AArguments) {
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{FixturePath(AScript)} + AArguments);
    if (!FProcess.waitForStarted(5000)) return false;
    while (!FProcess.canReadLine())
      if (!FProcess.waitForReadyRead(10000)) return false;
    FPorts = QString::fromLatin1(FProcess.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return true;
  }
  ~TPeer() {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  // The number after a word of the first line ("PORT", "SILENT").
  int Port(const char* AWord) const {
    const qsizetype at = FPorts.indexOf(QLatin1String(AWord));
    return at < 0 || at + 1 >= FPorts.size() ? 0 : FPorts.at(at + 1).trimmed().toInt();
  }

private:
  QProcess FProcess;
  QStringList FPorts;
};
