/*
 * Lets the rest of the program call libzip and libxlsxwriter by their usual C names, with the
 * libraries opened on demand. Each forwarder in the two lists below names the handle function of
 * its library, ZipLibrary or XLSXWriterLibrary, and so reaches the one handle kept there. Handles
 * and error texts are separate for the two libraries, while the flag that tells of an opening is
 * shared. The forwarders keep the signatures of the library headers, so calling code is written as
 * if it were linked with them. A library function newly used elsewhere needs a forwarder here too,
 * since the linker finds it nowhere else.
 */
#include "core/system/all_ZipLibraries.h"

#include "core/system/all_LateLibraries.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <atomic>

// Both libraries bring OpenSSL's libcrypto with them, whose loading and relocation cost every start
// of the program, while most starts never touch a zip or XLSX file. The program therefore does not
// link them: the functions it calls are defined here and forward to the library, which the first
// of them opens. A library that cannot be opened then fails the action that needs it, with the
// library's name: the entry points ask ZipLibraryReady or XLSXWriterLibraryReady first.

namespace {

// Handed to both openings below, so it can tell that one of the libraries was asked for, but not
// which one. It is atomic because the question may come from another thread than the one that
// opens.
std::atomic<bool> ZipLibrariesAreOpen{false};

// Why a library could not be opened: written once while its handle is made, read only after
// asking for the handle.
QString ZipLibraryError;
// Kept apart from the text for libzip, so that a failure of one library is not reported as the
// reason for the other.
QString XLSXWriterLibraryError;

// The handle is a function-local static: C++ runs its initialiser at the first call only, and
// threads that arrive meanwhile wait for it. Whatever the first attempt gave is kept until the
// program ends, so a library put in place after a failed attempt is not found before the next
// start.
void* ZipLibrary() {
  // The macro stands here twice on purpose. Without quotes it expands to the library the build
  // names; within quotes the preprocessor leaves it alone, so the word itself is passed, as the
  // name under which another file can be given.
  static void* const handle = OpenLateLibrary(PEMLA_LIBZIP_LIBRARY, ZipLibrariesAreOpen,
                                              "PEMLA_LIBZIP_LIBRARY", &ZipLibraryError);
  return handle;
}

// Has a static of its own, so work on zip archives alone does not open libxlsxwriter, and the
// other way round.
void* XLSXWriterLibrary() {
  static void* const handle = OpenLateLibrary(PEMLA_XLSXWRITER_LIBRARY, ZipLibrariesAreOpen,
                                              "PEMLA_XLSXWRITER_LIBRARY", &XLSXWriterLibraryError);
  return handle;
}

} // namespace

// Only reads the flag and opens nothing, so asking does not change the answer.
bool ZipLibrariesOpened() {
  return ZipLibrariesAreOpen;
}

// ZipLibrary is passed as a function and not as its result: nothing is opened while the arguments
// are put together, and the error text can be read after the handle was asked for, when it has
// been written.
bool ZipLibraryReady(QString* AError) {
  return LateLibraryReady(ZipLibrary, ZipLibraryError, PEMLA_LIBZIP_LIBRARY, AError);
}

// Speaks for libxlsxwriter alone. An action that reads one package through libzip and writes
// another through libxlsxwriter has to ask both functions, as either library can be absent while
// the other opens.
bool XLSXWriterLibraryReady(QString* AError) {
  return LateLibraryReady(XLSXWriterLibrary, XLSXWriterLibraryError, PEMLA_XLSXWRITER_LIBRARY,
                          AError);
}

// ---- libzip ----

PEMLA_LATE_FORWARD(ZipLibrary, int, zip_close, (zip_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_delete, (zip_t * a, zip_uint64_t b), (a, b))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_discard, (zip_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_error_fini, (zip_error_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_error_init, (zip_error_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_error_init_with_code, (zip_error_t * a, int b), (a, b))
PEMLA_LATE_FORWARD(ZipLibrary, const char*, zip_error_strerror, (zip_error_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_fclose, (zip_file_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, zip_int64_t, zip_file_add,
                   (zip_t * a, const char* b, zip_source_t* c, zip_flags_t d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, zip_error_t*, zip_file_get_error, (zip_file_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_file_get_external_attributes,
                   (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t* d, zip_uint32_t* e),
                   (a, b, c, d, e))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_file_replace,
                   (zip_t * a, zip_uint64_t b, zip_source_t* c, zip_flags_t d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, const char*, zip_file_strerror, (zip_file_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, zip_file_t*, zip_fopen_index,
                   (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, zip_int64_t, zip_fread, (zip_file_t * a, void* b, zip_uint64_t c),
                   (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, zip_error_t*, zip_get_error, (zip_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, const char*, zip_get_name,
                   (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
PEMLA_LATE_FORWARD(ZipLibrary, zip_int64_t, zip_name_locate,
                   (zip_t * a, const char* b, zip_flags_t c), (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, zip_t*, zip_open, (const char* a, int b, int* c), (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, zip_t*, zip_open_from_source,
                   (zip_source_t * a, int b, zip_error_t* c), (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_register_progress_callback_with_state,
                   (zip_t * a, double b, zip_progress_callback c, void (*d)(void*), void* e),
                   (a, b, c, d, e))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_set_file_compression,
                   (zip_t * a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, zip_source_t*, zip_source_buffer,
                   (zip_t * a, const void* b, zip_uint64_t c, int d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, zip_source_t*, zip_source_buffer_create,
                   (const void* a, zip_uint64_t b, int c, zip_error_t* d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_source_close, (zip_source_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, zip_error_t*, zip_source_error, (zip_source_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, zip_source_t*, zip_source_file,
                   (zip_t * a, const char* b, zip_uint64_t c, zip_int64_t d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_source_free, (zip_source_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_source_is_deleted, (zip_source_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_source_keep, (zip_source_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_source_open, (zip_source_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, zip_int64_t, zip_source_read,
                   (zip_source_t * a, void* b, zip_uint64_t c), (a, b, c))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_source_stat, (zip_source_t * a, zip_stat_t* b), (a, b))
PEMLA_LATE_FORWARD(ZipLibrary, int, zip_stat_index,
                   (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d), (a, b, c, d))
PEMLA_LATE_FORWARD(ZipLibrary, void, zip_stat_init, (zip_stat_t * a), (a))
PEMLA_LATE_FORWARD(ZipLibrary, const char*, zip_strerror, (zip_t * a), (a))

// ---- libxlsxwriter ----

PEMLA_LATE_FORWARD(XLSXWriterLibrary, void, format_set_bg_color, (lxw_format * a, lxw_color_t b),
                   (a, b))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, void, format_set_pattern, (lxw_format * a, uint8_t b), (a, b))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, char*, lxw_strerror, (lxw_error a), (a))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_format*, workbook_add_format, (lxw_workbook * a), (a))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_worksheet*, workbook_add_worksheet,
                   (lxw_workbook * a, const char* b), (a, b))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_error, workbook_close, (lxw_workbook * a), (a))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_workbook*, workbook_new_opt,
                   (const char* a, lxw_workbook_options* b), (a, b))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, void, lxw_worksheet_write_single_row, (lxw_worksheet * a),
                   (a))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_error, worksheet_write_blank,
                   (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, lxw_format* d), (a, b, c, d))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_error, worksheet_write_boolean,
                   (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, int d, lxw_format* e),
                   (a, b, c, d, e))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_error, worksheet_write_number,
                   (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, double d, lxw_format* e),
                   (a, b, c, d, e))
PEMLA_LATE_FORWARD(XLSXWriterLibrary, lxw_error, worksheet_write_string,
                   (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, const char* d, lxw_format* e),
                   (a, b, c, d, e))
