// The cells of a workbook as the independent reader (tests/fixtures/read_workbook.py, xlrd and
// openpyxl) sees them.
#pragma once

#include "TestUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// "sheet!row,col" -> "n:number" or "t:text" (a filled empty cell reads "t:"); fills as "RRGGBB".
using TCellMap = QMap<QString, QString>;

inline QString CellKey(const QString& ASheet, int ARow, int ACol) {
  return ASheet + QStringLiteral("!%1,%2").arg(ARow).arg(ACol);
}

inline QString NumberText(double AValue) {
  return QStringLiteral("n:") + QString::number(AValue, 'g', 12);
}

// AFills, when given, gets the fill colour of every filled cell.
inline TCellMap PeerCells(const QString& AFile, TCellMap* AFills = nullptr) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {FixturePath(QStringLiteral("read_workbook.py")), QStringLiteral("cells"), AFile});
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
  TCellMap cells;
  for (const QJsonValue& sheetValue :
       QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
    const QJsonObject sheet = sheetValue.toObject();
    const QString name = sheet.value(QStringLiteral("name")).toString();
    for (const QJsonValue& cellValue : sheet.value(QStringLiteral("cells")).toArray()) {
      const QJsonArray cell = cellValue.toArray();
      const QString key = CellKey(name, cell.at(0).toInt(), cell.at(1).toInt());
      const QJsonValue value = cell.at(3);
      cells.insert(key, value.isDouble() ? NumberText(value.toDouble())
                                         : QStringLiteral("t:") + value.toString());
      if (AFills && cell.at(4).isString()) AFills->insert(key, cell.at(4).toString());
    }
  }
  return cells;
}
