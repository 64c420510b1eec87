// The user types a value into a cell of a series table and presses Enter.
#pragma once

#include "gui/series/vqn_GUITimeDataTables.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

inline void TypeIntoSeriesCell(TSeriesTable* ATable, int ARow, int ACol, const QString& AText) {
  ASSERT_TRUE(ATable->EditCell(ARow, ACol));
  auto* editor = qobject_cast<TSeriesCellEditor*>(ATable->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, AText);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}
