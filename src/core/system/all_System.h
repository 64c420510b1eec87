// Document-type association with the program (freedesktop entry and MIME type), version text,
// registry defaults.
#pragma once

#include <QString>

// The association goes to the user's data folder ($XDG_DATA_HOME, else ~/.local/share), never
// system-wide: a MIME type with the glob of AExt and a hidden desktop entry that opens it with
// AProgram. ADocParam "%1" stands for the document. False for an empty extension or a file
// that cannot be written. An extension without a leading "." gets one.
bool RegisterFileAssociation(const QString& AExt, const QString& ATypeName,
                             const QString& ADescription, int AIconIndex, const QString& ADocParam,
                             const QString& AProgram);
// Removes the entry and the MIME type registered for AExt; false when there is none.
bool UnregisterFileAssociation(const QString& AExt);
// The type name registered for AExt; empty when none.
QString GetFileAssociation(const QString& AExt);

// "major.minor.release.build" from the program file's version information; empty without it.
QString GetApplicationVersion();
// The version the build's project gives ("0.1.0") and the build's date ("2025-06-30").
QString GetProductVersion();
QString GetBuildDate();

// The registry roots the Windows original read values from.
enum class TRegistryRoot { ClassesRoot, CurrentUser, LocalMachine };
// Linux has no registry: the values the program's defaults read from it come from a fixed table
// ("ProgramFilesDir" of \Software\Microsoft\Windows\CurrentVersion under the local machine is
// /usr/bin); empty for any other key or name, as for a missing registry value.
QString ReadRegistryString(TRegistryRoot ARoot, const QString& AKey, const QString& AName);
