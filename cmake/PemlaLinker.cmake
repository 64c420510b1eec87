# Every test program and benchmark links whole static libraries full of debug information. The
# default linker (ld.bfd) took 11 s of CPU for test_gui alone; gold takes 4 s and lld 3 s for the
# same program, so the quickest one installed links everything (gold comes with binutils).
include(CheckLinkerFlag)
foreach(linker lld gold)
  check_linker_flag(CXX -fuse-ld=${linker} PEMLA_LINKER_${linker})
  if(PEMLA_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()
