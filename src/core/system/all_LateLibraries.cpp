#include "core/system/all_LateLibraries.h"

#include <QByteArray>
#include <QFile>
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
#include <map>

// Only the cipher, the passwords, update packages and XLS files need these libraries, and no start
// of the program does; loading and relocating them (hogweed brings GMP) cost every start. As with
// the zip libraries (all_ZipLibraries.cpp), the program does not link them: the functions it calls
// are defined here and forward to the library, which the first of them opens. A library that
// cannot be opened then fails the action that needs it, with the library's name, and not the
// program with the user's unsaved work: the entry points ask the library's Ready function first.
// The definitions stay inside the program (it exports no symbols to the libraries), so hogweed's
// own calls into nettle never come back here.

void* OpenLateLibrary(const char* AFileName, std::atomic<bool>& AOpened, const char* AOverride,
                      QString* AError) {
  const QByteArray file = AOverride && qEnvironmentVariableIsSet(AOverride) ? qgetenv(AOverride)
                                                                            : QByteArray(AFileName);
  void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    if (AError)
      *AError = QStringLiteral("PEMLA cannot open the library %1: %2")
                    .arg(QFile::decodeName(file), QString::fromLocal8Bit(reason ? reason : ""));
    return nullptr;
  }
  AOpened = true;
  return handle;
}

void* LateLibrarySymbol(void* ALibrary, const char* AName) {
  // dlsym of nil would search this program and find the forwarder itself.
  return ALibrary ? dlsym(ALibrary, AName) : nullptr;
}

std::vector<const char*>& LateLibraryFunctions(TLateLibrary ALibrary) {
  // Filled while the program's statics are made, before any thread runs; read-only afterwards.
  static std::map<TLateLibrary, std::vector<const char*>> functions;
  return functions[ALibrary];
}

bool LateLibraryReady(TLateLibrary ALibrary, const QString& AOpenError, const char* AFileName,
                      QString* AError) {
  QString error;
  void* const library = ALibrary();
  if (!library)
    error = AOpenError;
  else
    for (const char* name : LateLibraryFunctions(ALibrary))
      if (!dlsym(library, name)) {
        error = QStringLiteral("PEMLA cannot find %1 in the library %2")
                    .arg(QLatin1String(name), QFile::decodeName(AFileName));
        break;
      }
  if (error.isEmpty()) return true;
  if (AError) *AError = error;
  return false;
}

namespace {

std::atomic<bool> CryptoLibrariesAreOpen{false};
std::atomic<bool> XLSLibraryIsOpen{false};

// Why a library could not be opened: written once while its handle is made, read only after
// asking for the handle, so the guard of the handle's initialisation orders both.
QString NettleError;
QString HogweedError;
QString FreeXLError;

void* NettleLibrary() {
  static void* const handle = OpenLateLibrary(PEMLA_NETTLE_LIBRARY, CryptoLibrariesAreOpen,
                                              "PEMLA_NETTLE_LIBRARY", &NettleError);
  return handle;
}

// Opens nettle with it, as its dependency.
void* HogweedLibrary() {
  static void* const handle = OpenLateLibrary(PEMLA_HOGWEED_LIBRARY, CryptoLibrariesAreOpen,
                                              "PEMLA_HOGWEED_LIBRARY", &HogweedError);
  return handle;
}

void* FreeXLLibrary() {
  static void* const handle =
      OpenLateLibrary(PEMLA_FREEXL_LIBRARY, XLSLibraryIsOpen, "PEMLA_FREEXL_LIBRARY", &FreeXLError);
  return handle;
}

} // namespace

bool CryptoLibrariesOpened() {
  return CryptoLibrariesAreOpen;
}

bool XLSLibraryOpened() {
  return XLSLibraryIsOpen;
}

bool CryptoLibraryReady(QString* AError) {
  return LateLibraryReady(NettleLibrary, NettleError, PEMLA_NETTLE_LIBRARY, AError);
}

bool SignatureLibraryReady(QString* AError) {
  return CryptoLibraryReady(AError) &&
         LateLibraryReady(HogweedLibrary, HogweedError, PEMLA_HOGWEED_LIBRARY, AError);
}

bool XLSLibraryReady(QString* AError) {
  return LateLibraryReady(FreeXLLibrary, FreeXLError, PEMLA_FREEXL_LIBRARY, AError);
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
