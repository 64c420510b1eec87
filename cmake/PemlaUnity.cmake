# The libraries compile their sources a few at a time in one unit each (CMake's unity batches), so
# that Qt's headers are parsed and its templates instantiated once per batch rather than once per
# file: a clean build spends most of its time on the library sources. Helpers local to a source
# (an unnamed namespace or static) therefore need names that no other source of the same library
# uses: they are prefixed with their unit's concern (see ARCHITECTURE.md). A source that cannot
# share a unit is kept out with SKIP_UNITY_BUILD_INCLUSION and a comment giving the reason.
# The batched libraries have no precompiled headers: a batch parses Qt's headers once anyway, and
# building the header took 17-24 s of CPU per library while a batch compiled no faster with it.
set(PEMLA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch of a library (0: one batch)")

function(pemla_unity_library target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${PEMLA_UNITY_BATCH_SIZE})
  # In a batch only its first source counts as the main file, so GCC takes a class of another source
  # whose field has a type of that source's unnamed namespace for one declared in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
