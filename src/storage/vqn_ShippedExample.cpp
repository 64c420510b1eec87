/*
 * Brings the example into a new data folder in two ways: AddRecords merges its rows into tables
 * that are still in memory, and InstallFiles copies its files to disk, leaving any that are there.
 * Both read through FileBytes from the resources built into the program, where a file that cannot
 * be opened comes back as an empty array. Failures travel as texts, and an empty text or list
 * means success.
 */
#include "storage/vqn_ShippedExample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_VirtualRecordTable.h"
#include "core/system/all_Paths.h"
#include "core/system/vqn_Services.h"
#include "storage/vqn_Agents_LocalProxy.h"

namespace {

// The tables the example adds rows to; each file holds only the example's rows and columns.
const char* const Tables[] = {"Resource", "DataItem", "SeriesLocator", "Theme"};

QString ResourcePath(const QString& AName) {
  return QStringLiteral(":/examples/") + AName;
}

// Appends the example's rows of one table and moves the Defaults row's counter past their IDs.
QString AddRows(TMemoryDataSet& ATable, const QString& ATableName) {
  TMemoryDataSet rows;
  QString error;
  if (!rows.LoadFromXML(ShippedExample::FileBytes(ATableName + QStringLiteral(".xml")), &error))
    return QStringLiteral("Example table ") + ATableName + QStringLiteral(": ") + error;
  // Stays at -1 when the file has no rows, so a Defaults counter of 0 or more is then left alone.
  int counter = -1;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    ATable.Append();
    // Fields are matched by name, so the column order may differ; a column the table lacks is
    // passed over.
    for (qsizetype i = 0; i < rows.FieldCount(); ++i)
      if (TMemoryField* field = ATable.FieldByName(rows.Fields(i)->FieldName()))
        field->SetAsString(rows.Fields(i)->AsString());
    if (TMemoryField* modified = ATable.FieldByName(QStringLiteral("Modified")))
      modified->SetAsDateTime(Now());
    // The example is the user's own to change, whoever he is and whether or not he works online:
    // every user of the data folder holds the common domain.
    if (TMemoryField* write = ATable.FieldByName(QStringLiteral("PermWrite"));
        write && write->AsString().isEmpty())
      write->SetAsString(ShippedExample::CommonWritePermission);
    ATable.Post();
    // Field 0 has to be the ID, in the example's file as in the table itself.
    counter = std::max(counter, rows.Fields(0)->AsString().toInt());
  }
  for (ATable.First(); !ATable.Eof(); ATable.Next()) {
    const QString id = ATable.Fields(0)->AsString();
    if (!id.startsWith(QLatin1Char('_'))) continue;
    // The counter only grows: at 0 with a highest example ID of 1 it becomes 1, while one at 5
    // stays. Only the first row whose ID starts with "_" is looked at.
    if (TVirtualRecordTable::DecodeDefaultRecordID(id).toInt() < counter && ATable.Edit()) {
      ATable.Fields(0)->SetAsString(
          TVirtualRecordTable::EncodeDefaultRecordID(QString::number(counter)));
      ATable.Post();
    }
    break;
  }
  return {};
}

} // namespace

namespace ShippedExample {

QString AddRecords(std::vector<TShippedTable>& ATables) {
  for (const char* name : Tables) {
    const auto table =
        std::find_if(ATables.begin(), ATables.end(), [name](const TShippedTable& AEntry) {
          return AEntry.Name == QLatin1String(name);
        });
    if (table == ATables.end())
      return QStringLiteral("Example table ") + QLatin1String(name) +
             QStringLiteral(": not among the new tables");
    // Rows are added in place, so on a failure the tables handled earlier already hold theirs.
    if (const QString error = AddRows(*table->Data, table->Name); !error.isEmpty()) return error;
  }
  return {};
}

QByteArray FileBytes(const QString& AName) {
  QFile file(ResourcePath(AName));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString InstallFile(const QString& AName, const QString& AFolder) {
  return InstallFiles({{AName, AFolder}}).value(0);
}

QStringList InstallFiles(const QList<QPair<QString, QString>>& AFiles) {
  QStringList failures;
  QList<QPair<QString, QByteArray>> files;
  for (const auto& [name, folder] : AFiles) {
    const QString target = QDir(folder).filePath(name);
    if (QFileInfo::exists(target)) continue;
    if (!QDir().mkpath(folder)) {
      failures << QStringLiteral("Unable to create the folder ") + folder;
      continue;
    }
    const QByteArray bytes = FileBytes(name);
    // A missing file and an empty one look the same here; both count as failures.
    if (bytes.isEmpty()) {
      failures << QStringLiteral("The example holds no file ") + name;
      continue;
    }
    files.append({target, bytes});
  }
  // One wait for the disk for all of them.
  QString error;
  qsizetype failed = 0;
  qsizetype written = 0;
  // Files before written are in place. With three files, written 1 and failed 2, the second is
  // reported as not written with the third, and the third carries the error itself.
  if (!files.isEmpty() && !WriteFilesAtomically(files, &error, &failed, &written))
    for (qsizetype i = written; i < files.size(); ++i)
      failures << files.at(i).first + QStringLiteral(": ") +
                      (i == failed ? error
                                   : QStringLiteral("not written with ") + files.at(failed).first);
  return failures;
}

} // namespace ShippedExample
