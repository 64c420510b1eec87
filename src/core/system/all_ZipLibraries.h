// libzip and libxlsxwriter, opened at their first call rather than when the program starts.
#pragma once

// Whether a zip or XLSX function has been called yet, and so its library opened.
bool ZipLibrariesOpened();
