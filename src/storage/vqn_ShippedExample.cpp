#include "vqn_ShippedExample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "all_Paths.h"
#include "vqn_Agents_LocalProxy.h"
#include "vqn_MemoryDataSet.h"
#include "vqn_Services.h"
#include "vqn_VirtualRecordTable.h"

namespace {

// The tables the example adds rows to; each file holds only the example's rows and columns.
const char* const Tables[] = {"Resource", "DataItem", "SeriesLocator", "Theme"};

QString ResourcePath(const QString& AName) {
  return QStringLiteral(":/examples/") + AName;
}

// Appends the example's rows of one table to its file and moves the Defaults row's counter past
// their IDs.
QString AddRows(const QString& AFolder, const QString& ATable) {
  TMemoryDataSet rows;
  QString error;
  if (!rows.LoadFromXML(ShippedExample::FileBytes(ATable + QStringLiteral(".xml")), &error))
    return QStringLiteral("Example table ") + ATable + QStringLiteral(": ") + error;
  const QString file = TableFileIn(AFolder, ATable);
  TMemoryDataSet table;
  if (!table.LoadFromXMLFile(file, &error)) return file + QStringLiteral(": ") + error;
  int counter = -1;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    table.Append();
    for (qsizetype i = 0; i < rows.FieldCount(); ++i)
      if (TMemoryField* field = table.FieldByName(rows.Fields(i)->FieldName()))
        field->SetAsString(rows.Fields(i)->AsString());
    if (TMemoryField* modified = table.FieldByName(QStringLiteral("Modified")))
      modified->SetAsDateTime(Now());
    table.Post();
    counter = std::max(counter, rows.Fields(0)->AsString().toInt());
  }
  for (table.First(); !table.Eof(); table.Next()) {
    const QString id = table.Fields(0)->AsString();
    if (!id.startsWith(QLatin1Char('_'))) continue;
    if (TVirtualRecordTable::DecodeDefaultRecordID(id).toInt() < counter && table.Edit()) {
      table.Fields(0)->SetAsString(
          TVirtualRecordTable::EncodeDefaultRecordID(QString::number(counter)));
      table.Post();
    }
    break;
  }
  if (!table.SaveToXMLFile(file, &error))
    return file + QStringLiteral(": ") + (error.isEmpty() ? QStringLiteral("not written") : error);
  return {};
}

} // namespace

namespace ShippedExample {

QString InstallRecords(const QString& AFolder) {
  for (const char* table : Tables)
    if (const QString error = AddRows(AFolder, QLatin1String(table)); !error.isEmpty())
      return error;
  return {};
}

QByteArray FileBytes(const QString& AName) {
  QFile file(ResourcePath(AName));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString InstallFile(const QString& AName, const QString& AFolder) {
  const QString target = QDir(AFolder).filePath(AName);
  if (QFileInfo::exists(target)) return {};
  if (!QDir().mkpath(AFolder)) return QStringLiteral("Unable to create the folder ") + AFolder;
  const QByteArray bytes = FileBytes(AName);
  if (bytes.isEmpty()) return QStringLiteral("The example holds no file ") + AName;
  QString error;
  if (!WriteFileAtomically(target, bytes, &error)) return target + QStringLiteral(": ") + error;
  return {};
}

} // namespace ShippedExample
