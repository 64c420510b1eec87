// nettle, hogweed (with GMP behind it) and freexl, opened at their first call rather than when the
// program starts.
#pragma once

// Whether a hash, cipher or signature function has been called yet, and so nettle opened.
bool CryptoLibrariesOpened();
// Whether an XLS file has been read yet, and so freexl opened.
bool XLSLibraryOpened();
