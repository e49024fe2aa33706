# How much debugging information the objects carry: "full" (the build type's own), "lines"
# (line tables only: enough for a sanitizer's or a debugger's stack trace with file and
# line) or "none". Test-only trees build faster and link far faster with less.
set(CASTORA_DEBUG_INFO full CACHE STRING "Debugging information: full, lines or none")
set_property(CACHE CASTORA_DEBUG_INFO PROPERTY STRINGS full lines none)
if(CASTORA_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g1>)
elseif(CASTORA_DEBUG_INFO STREQUAL "none")
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g0>)
elseif(NOT CASTORA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "CASTORA_DEBUG_INFO is full, lines or none, not ${CASTORA_DEBUG_INFO}")
endif()

if(CASTORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CASTORA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# libFuzzer targets, built only in a clang tree configured with -DCASTORA_FUZZ=ON
# (CC=clang CXX=clang++); scripts/run-fuzz builds and runs them. Every parser of peer
# input also has a deterministic random-input test in the normal suite, so the gcc builds
# exercise the same code. The whole tree is compiled with the fuzzer's coverage and the
# address and undefined-behaviour checks, so the libraries the targets link are seen too.
option(CASTORA_FUZZ "Build libFuzzer targets (clang only)" OFF)
if(CASTORA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every fuzz target, for `cmake --build <tree> --target castora_fuzz`.
  add_custom_target(castora_fuzz)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
endif()
# castora_fuzz_target(NAME name SOURCES a.cpp LIBS lib1 [CORPUS dir])
# CORPUS: the committed seed inputs (default: fuzz/corpus/<name> beside the caller, when it
# exists). Each target is listed in <tree>/fuzz/targets.txt as "name<TAB>corpus folder".
function(castora_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(CASTORA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    castora_warnings(${F_NAME})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(castora_fuzz ${F_NAME})
    if(NOT F_CORPUS AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
      set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
    endif()
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${F_NAME}\t${F_CORPUS}\n")
  endif()
endfunction()
