#include "core/system/all_LateLibraries.h"

#include <QtGlobal>

#include <dlfcn.h>
#include <freexl.h>
#include <nettle/arcfour.h>
#include <nettle/eddsa.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <atomic>

// Only the cipher, the passwords, update packages and XLS files need these libraries, and no start
// of the program does; loading and relocating them (hogweed brings GMP) cost every start. As with
// the zip libraries (all_ZipLibraries.cpp), the program does not link them: the functions it calls
// are defined here and forward to the library, which the first of them opens. A library that
// cannot be opened then is a broken installation, as a missing one at start-up was before: the
// program ends with the loader's reason. The definitions stay inside the program (it exports no
// symbols to the libraries), so hogweed's own calls into nettle never come back here.

void* OpenLateLibrary(const char* AFileName, std::atomic<bool>& AOpened) {
  void* handle = dlopen(AFileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) qFatal("PEMLA cannot open the library %s: %s", AFileName, dlerror());
  AOpened = true;
  return handle;
}

void* LateLibrarySymbol(void* ALibrary, const char* AName) {
  void* function = dlsym(ALibrary, AName);
  if (!function) qFatal("PEMLA cannot find %s in its library: %s", AName, dlerror());
  return function;
}

namespace {

std::atomic<bool> CryptoLibrariesAreOpen{false};
std::atomic<bool> XLSLibraryIsOpen{false};

void* NettleLibrary() {
  static void* const handle = OpenLateLibrary(PEMLA_NETTLE_LIBRARY, CryptoLibrariesAreOpen);
  return handle;
}

// Opens nettle with it, as its dependency.
void* HogweedLibrary() {
  static void* const handle = OpenLateLibrary(PEMLA_HOGWEED_LIBRARY, CryptoLibrariesAreOpen);
  return handle;
}

void* FreeXLLibrary() {
  static void* const handle = OpenLateLibrary(PEMLA_FREEXL_LIBRARY, XLSLibraryIsOpen);
  return handle;
}

} // namespace

bool CryptoLibrariesOpened() {
  return CryptoLibrariesAreOpen;
}

bool XLSLibraryOpened() {
  return XLSLibraryIsOpen;
}

// nettle's headers rename its functions by macros, so the real names are written.

// ---- nettle ----

PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_arcfour_set_key,
                   (arcfour_ctx * a, size_t b, const uint8_t* c), (a, b, c))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_arcfour_crypt,
                   (arcfour_ctx * a, size_t b, uint8_t* c, const uint8_t* d), (a, b, c, d))
PEMLA_LATE_FORWARD(NettleLibrary, int, nettle_memeql_sec, (const void* a, const void* b, size_t c),
                   (a, b, c))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_pbkdf2_hmac_sha256,
                   (size_t a, const uint8_t* b, unsigned c, size_t d, const uint8_t* e, size_t f,
                    uint8_t* g),
                   (a, b, c, d, e, f, g))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_sha1_init, (sha1_ctx * a), (a))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_sha1_update,
                   (sha1_ctx * a, size_t b, const uint8_t* c), (a, b, c))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_sha1_digest, (sha1_ctx * a, size_t b, uint8_t* c),
                   (a, b, c))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_sha256_init, (sha256_ctx * a), (a))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_sha256_update,
                   (sha256_ctx * a, size_t b, const uint8_t* c), (a, b, c))
PEMLA_LATE_FORWARD(NettleLibrary, void, nettle_sha256_digest,
                   (sha256_ctx * a, size_t b, uint8_t* c), (a, b, c))

// ---- hogweed ----

PEMLA_LATE_FORWARD(HogweedLibrary, void, nettle_ed25519_sha512_public_key,
                   (uint8_t * a, const uint8_t* b), (a, b))
PEMLA_LATE_FORWARD(HogweedLibrary, void, nettle_ed25519_sha512_sign,
                   (const uint8_t* a, const uint8_t* b, size_t c, const uint8_t* d, uint8_t* e),
                   (a, b, c, d, e))
PEMLA_LATE_FORWARD(HogweedLibrary, int, nettle_ed25519_sha512_verify,
                   (const uint8_t* a, size_t b, const uint8_t* c, const uint8_t* d), (a, b, c, d))

// ---- freexl ----

PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_open, (const char* a, const void** b), (a, b))
PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_close, (const void* a), (a))
PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_get_info,
                   (const void* a, unsigned short b, unsigned int* c), (a, b, c))
PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_get_worksheet_name,
                   (const void* a, unsigned short b, const char** c), (a, b, c))
PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_select_active_worksheet,
                   (const void* a, unsigned short b), (a, b))
PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_worksheet_dimensions,
                   (const void* a, unsigned int* b, unsigned short* c), (a, b, c))
PEMLA_LATE_FORWARD(FreeXLLibrary, int, freexl_get_cell_value,
                   (const void* a, unsigned int b, unsigned short c, FreeXL_CellValue* d),
                   (a, b, c, d))
