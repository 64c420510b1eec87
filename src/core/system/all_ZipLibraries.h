// libzip and libxlsxwriter, opened at their first call rather than when the program starts.
#pragma once

#include <QString>

// Whether a zip or XLSX function has been called yet, and so its library opened.
bool ZipLibrariesOpened();
// Whether libzip (zip archives, XLSX packages) or libxlsxwriter (new XLSX files) can be called,
// as CryptoLibraryReady says it of nettle (all_LateLibraries.h); PEMLA_LIBZIP_LIBRARY and
// PEMLA_XLSXWRITER_LIBRARY name other files for them.
bool ZipLibraryReady(QString* AError = nullptr);
bool XLSXWriterLibraryReady(QString* AError = nullptr);
