// nettle, hogweed (with GMP behind it) and freexl, opened at their first call rather than when the
// program starts; and the means the zip libraries share for the same.
#pragma once

#include <atomic>

// Whether a hash, cipher or signature function has been called yet, and so nettle opened.
bool CryptoLibrariesOpened();
// Whether an XLS file has been read yet, and so freexl opened.
bool XLSLibraryOpened();

// Opens a library that the program calls through forwarders and sets AOpened. A library that
// cannot be opened is a broken installation, as a missing one at start-up was: the program ends
// with the loader's reason.
void* OpenLateLibrary(const char* AFileName, std::atomic<bool>& AOpened);
// The library's own function of that name, looked up in the library's scope, never this
// program's; the program ends where the library lacks it.
void* LateLibrarySymbol(void* ALibrary, const char* AName);

// Defines NAME to forward to the function of that name in LIBRARY() (a function that opens the
// library once), looked up at the first call; the declarations of the library's headers keep the
// signature and the C name.
#define PEMLA_LATE_FORWARD(LIBRARY, RESULT, NAME, PARAMETERS, ARGUMENTS)                           \
  RESULT NAME PARAMETERS {                                                                         \
    static decltype(NAME)* const function =                                                        \
        reinterpret_cast<decltype(NAME)*>(LateLibrarySymbol(LIBRARY(), #NAME));                    \
    return function ARGUMENTS;                                                                     \
  }
