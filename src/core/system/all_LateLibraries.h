// nettle, hogweed (with GMP behind it) and freexl, opened at their first call rather than when the
// program starts; and the means the zip libraries share for the same.
#pragma once

#include <QString>

#include <atomic>
#include <vector>

// Whether a hash, cipher or signature function has been called yet, and so nettle opened.
bool CryptoLibrariesOpened();
// Whether an XLS file has been read yet, and so freexl opened.
bool XLSLibraryOpened();

// Whether the library can be called: nettle for the cipher, passwords and hashes, hogweed (with
// nettle) for signatures, freexl for XLS files. The first ask opens it. A library that cannot be
// opened gives false and, in AError, its name and the loader's reason: the action that needs it
// fails and the program goes on. Callers ask before the first call of the library's functions.
// The environment variable PEMLA_NETTLE_LIBRARY, PEMLA_HOGWEED_LIBRARY or PEMLA_FREEXL_LIBRARY
// names another file for the library.
bool CryptoLibraryReady(QString* AError = nullptr);
bool SignatureLibraryReady(QString* AError = nullptr);
bool XLSLibraryReady(QString* AError = nullptr);

// Opens a library that the program calls through forwarders and sets AOpened; the environment
// variable AOverride, when set, names the file instead. Nil when the library cannot be opened,
// with AError naming it and giving the loader's reason.
void* OpenLateLibrary(const char* AFileName, std::atomic<bool>& AOpened,
                      const char* AOverride = nullptr, QString* AError = nullptr);
// A function that opens its library once and gives its handle (nil where it cannot be opened).
using TLateLibrary = void* (*)();
// The names of the functions forwarded to ALibrary: each forwarder lists its own as the program
// starts, so the list cannot miss one.
std::vector<const char*>& LateLibraryFunctions(TLateLibrary ALibrary);
// Whether ALibrary, as opened by OpenLateLibrary (nil with AOpenError), holds every function
// forwarded to it; false with AError naming the library otherwise.
bool LateLibraryReady(TLateLibrary ALibrary, const QString& AOpenError, const char* AFileName,
                      QString* AError);
// The library's own function of that name, looked up in the library's scope, never this
// program's; nil without library or where the library lacks it.
void* LateLibrarySymbol(void* ALibrary, const char* AName);

// Defines NAME to forward to the function of that name in LIBRARY() (a function that opens the
// library once), looked up at the first call; the declarations of the library's headers keep the
// signature and the C name. Without the library or the function the call does nothing and gives
// the value-initialised result (nil, 0), which the entry functions' callers read as a failure;
// callers ask the library's Ready function first. The forwarder lists itself for that ask.
#define PEMLA_LATE_FORWARD(LIBRARY, RESULT, NAME, PARAMETERS, ARGUMENTS)                           \
  RESULT NAME PARAMETERS {                                                                         \
    static decltype(NAME)* const function =                                                        \
        reinterpret_cast<decltype(NAME)*>(LateLibrarySymbol(LIBRARY(), #NAME));                    \
    using TForwardResult = RESULT;                                                                 \
    if (!function) return TForwardResult();                                                        \
    return function ARGUMENTS;                                                                     \
  }                                                                                                \
  [[maybe_unused]] static const bool PemlaLateListed_##NAME =                                      \
      (LateLibraryFunctions(LIBRARY).push_back(#NAME), true);
