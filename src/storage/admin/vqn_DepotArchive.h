// The depot's archives: one library file zipped alone, and the one expected file taken out of a
// downloaded archive without letting its entries reach anywhere else.
#pragma once

#include <QString>

// A plain file name: one path component, no separator, not "." or "..", nothing a file system
// refuses. Names from the shared depot must be this before they become a path.
bool IsPlainFileName(const QString& AName);

// Zips AFile alone into AArchive (made anew), as an entry named after the file without its folder.
// False with the cause.
bool ZipSingleFile(const QString& AFile, const QString& AArchive, QString& AError);

// Takes the entry named AName (a plain file name, matched exactly) out of AArchive and writes it
// as AFolder/AName through a temporary file; every other entry is ignored. An entry that is a
// link, a folder or larger than AMaxSize is refused. False with the cause; nothing is written
// then.
bool ExtractSingleEntry(const QString& AArchive, const QString& AName, const QString& AFolder,
                        QString& AError, qint64 AMaxSize = qint64(1) << 32);
