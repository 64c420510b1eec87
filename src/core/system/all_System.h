// Document-type association with the program (freedesktop entry and MIME type), version text,
// registry defaults, room on the heap.
#pragma once

#include <QString>

#include <cstddef>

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

// Grows the heap once by ABytes (whole 2 MB pages, given as such where the system gives them on
// request) and has a helper thread map them ahead of the work; the heap keeps growing by that
// step afterwards. Returns the room free at the top of the heap, 0 where it did not grow.
std::size_t MakeHeapRoom(std::size_t ABytes);

// Room on the heap for work about to take about ABytes in many small pieces (thousands of agents
// made at once). On a fresh heap each new 4 KB page costs a fault at its first touch; while the
// room lives the heap has grown once by ABytes, in 2 MB pages where the system gives them on
// request, and a helper thread maps its pages ahead of the work. Afterwards the heap grows and
// shrinks in its usual steps again, and gives back what the work left unused.
class THeapRoom {
public:
  explicit THeapRoom(std::size_t ABytes);
  ~THeapRoom();
  THeapRoom(const THeapRoom&) = delete;
  THeapRoom& operator=(const THeapRoom&) = delete;

  // The room free at the top of the heap once it grew; 0 where it did not (asked for nothing, or
  // another allocator).
  std::size_t Room() const { return FRoom; }

private:
  std::size_t FRoom{0};
  bool FPadded{false};
};
