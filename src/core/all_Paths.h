// Paths from outside text: confined to one component and kept under their root.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Outside text (a downloaded name, a code, an identity) as one safe file-name component:
// separators, control characters and characters no file system takes become "_";
// "", "." and ".." become "_".
QString ConfinePathComponent(const QString& AText);
// A stored "\" read as a separator.
QString NormalizeSeparators(const QString& APath);
// True when APath, made absolute and clean, lies inside ARoot (or is ARoot).
bool IsPathUnderRoot(const QString& ARoot, const QString& APath);
// ARoot + "/" + the confined component; empty when the result would leave ARoot.
QString JoinUnderRoot(const QString& ARoot, const QString& AComponent);
// Writes the file through a temporary in the same folder and renames it over the old one.
bool WriteFileAtomically(const QString& AFileName, const QByteArray& AData, QString* AError = nullptr);
// Writes several files as WriteFileAtomically does each, with their disk writes overlapping: every
// file reaches the disk before its temporary is renamed over it. Nothing is renamed unless all of
// them were written; a failed rename leaves the files before it written and none after. On failure
// AError holds the cause and AFailed the index of the file; AWritten counts the files renamed.
bool WriteFilesAtomically(const QList<QPair<QString, QByteArray>>& AFiles, QString* AError = nullptr,
                          qsizetype* AFailed = nullptr, qsizetype* AWritten = nullptr);
