# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread model:
# the win32 one has no std::thread in GCC 12). Libraries come from the cache that
# scripts/setup-windows fills; test programs run under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(castora_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${castora_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${castora_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${castora_triple}-windres)
set(CMAKE_AR ${castora_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${castora_triple}-ranlib CACHE FILEPATH "")

# The dependency cache: one folder per library (see scripts/lib/win-deps.sh).
if(NOT CASTORA_WIN_DEPS)
  if(DEFINED ENV{CASTORA_WIN_DEPS})
    set(CASTORA_WIN_DEPS $ENV{CASTORA_WIN_DEPS})
  else()
    set(CASTORA_WIN_DEPS /var/cache/castora/win-deps)
  endif()
endif()
set(CASTORA_WIN_DEPS ${CASTORA_WIN_DEPS} CACHE PATH "Windows libraries built by scripts/setup-windows")
file(GLOB castora_dep_prefixes LIST_DIRECTORIES true ${CASTORA_WIN_DEPS}/*)

set(CMAKE_FIND_ROOT_PATH /usr/${castora_triple} ${castora_dep_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only the cache's .pc files, never the host's.
set(castora_pc_dirs)
foreach(prefix ${castora_dep_prefixes})
  if(IS_DIRECTORY ${prefix}/lib/pkgconfig)
    list(APPEND castora_pc_dirs ${prefix}/lib/pkgconfig)
  endif()
endforeach()
string(REPLACE ";" ":" castora_pc_path "${castora_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${castora_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One self-contained program per target: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

get_filename_component(castora_source_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${castora_source_root}/scripts/wine-run)
