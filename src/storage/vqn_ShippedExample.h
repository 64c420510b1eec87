// The example a new user database starts with: a quarterly resource with its file, three items
// on it, a theme of them and a project, all from the examples folder built into the program.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

#include "storage/vqn_ShippedTables.h"

namespace ShippedExample {

// The example's records in the user database.
inline const QString ResourceID = QStringLiteral("1");
inline const QString ThemeID = QStringLiteral("1");
// The write permission of the example's records: the domain every user belongs to.
inline const QString CommonWritePermission = QStringLiteral(",D0,");
// The example's resource file and project file.
inline const QString ResourceFileName = QStringLiteral("2023-Q4=example.csv");
inline const QString ProjectFileName = QStringLiteral("2023-Q4=Example.plx");
// The settings the resource and theme managers start with: the example's resource and theme are
// visible and active.
inline const QString ResourceSettingsFileName = QStringLiteral("ResourceManager-IN-0.ini");
inline const QString ThemeSettingsFileName = QStringLiteral("ThemeManager-IN-0.ini");

// Adds the example's records to the tables of a user database made new, before they are written;
// the counters of the tables move past them. Empty on success, else the failure.
QString AddRecords(std::vector<TShippedTable>& ATables);
// The bytes of a file of the example (a table, a settings file, the resource file or the project
// file).
QByteArray FileBytes(const QString& AName);
// Writes a file of the example into the folder, made when missing, unless a file of that name is
// already there. Empty on success or when the file was there, else the failure.
QString InstallFile(const QString& AName, const QString& AFolder);
// InstallFile for several files (each a name and its folder), written to the disk together: the
// failures, one for each file not installed.
QStringList InstallFiles(const QList<QPair<QString, QString>>& AFiles);

} // namespace ShippedExample
