#pragma once

// Memory a unit keeps in blocks of its own (series cells, record fields) is poisoned under the
// address sanitizer while nothing lives there, so that a use of it is reported as for freed
// memory. Elsewhere these do nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define PEMLA_MEMORY_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEMLA_MEMORY_POISONED 1
#endif
#endif

#ifdef PEMLA_MEMORY_POISONED
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

inline void PoisonMemory(const void* AAddress, std::size_t ABytes) {
#ifdef PEMLA_MEMORY_POISONED
  ASAN_POISON_MEMORY_REGION(AAddress, ABytes);
#else
  (void)AAddress;
  (void)ABytes;
#endif
}

inline void UnpoisonMemory(const void* AAddress, std::size_t ABytes) {
#ifdef PEMLA_MEMORY_POISONED
  ASAN_UNPOISON_MEMORY_REGION(AAddress, ABytes);
#else
  (void)AAddress;
  (void)ABytes;
#endif
}
