# Test programs: castora_test() adds one and registers its cases with CTest.

# The test programs of an unoptimised tree (the sanitizer trees) share one precompiled header
# (tests/support/precompiled_test_headers.h), built once per tree by a program of its own:
# there reading the test frameworks' headers is most of a test's compile. With optimisation
# GCC 12 reports false array-bound warnings from the standard library's inlined code read
# through a precompiled header, and reading headers is a smaller share of the compile. A precompiled header serves only compiles
# with its code-model flags and the definitions its headers test: test programs that link
# Qt must be compiled position independent (-fPIC) and those that link the sound library
# get _REENTRANT from it, so on Linux every test program and the header's own have both;
# every test program links the platform library, whose definitions choose the Windows API.
function(castora_test_precompiled_header_flags target)
  if(NOT WIN32)
    target_compile_options(${target} PRIVATE -fPIC)
    target_compile_definitions(${target} PRIVATE _REENTRANT)
  endif()
endfunction()
option(CASTORA_TEST_PRECOMPILED_HEADER "Test programs share a precompiled header (unoptimised trees)" OFF)
function(castora_test_precompiled_headers target)
  if(NOT CASTORA_TEST_PRECOMPILED_HEADER)
    return()
  endif()
  if(NOT TARGET castora_test_precompiled_headers)
    add_executable(castora_test_precompiled_headers ${PROJECT_SOURCE_DIR}/tests/support/precompiled_test_headers.cpp)
    castora_warnings(castora_test_precompiled_headers)
    target_link_libraries(castora_test_precompiled_headers PRIVATE castora_platform GTest::gtest GTest::gmock
                                                                   Threads::Threads)
    target_precompile_headers(castora_test_precompiled_headers
      PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/precompiled_test_headers.h)
    castora_test_precompiled_header_flags(castora_test_precompiled_headers)
  endif()
  target_precompile_headers(${target} REUSE_FROM castora_test_precompiled_headers)
  castora_test_precompiled_header_flags(${target})
endfunction()

# Adds a GoogleTest executable and registers its cases with CTest.
# castora_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [LOCKS r1 r2] [SERIAL])
# LOCKS names the shared resources of the test run that the cases use, so that no test of
# another program uses one of them at the same time (ctest -j2); tests that share none
# run side by side. One lock per resource:
#   receiver_ports  the receiver's fixed ports on 127.0.0.1 (touch, control, audio, video,
#                   reverse touch, the LAN search, the manager service, the query server)
#   sound_server    the default device and sinks of the run's shared sound server
#   single_instance the program's single-instance guard and the user's peer-message socket
#   display_layout  the outputs of the run's Xorg with the dummy driver (switched on and off)
#   app_data_folder the settings file in the user's app-data folder
#   win_pointer     the pointer and the foreground window of the Wine desktop (Windows)
#   loopback_ports  Windows tests only: every service of the run at once (receiver ports,
#                   sound, the single-instance guard, the debugger output's one monitor)
# SERIAL: each case runs with no other test beside it.
# OPENH264: the test loads the OpenH264 library; on Windows the DLL from the dependency
# cache is put beside the test programs, where the loader finds it.
function(castora_test)
  cmake_parse_arguments(T "OPENH264;SERIAL" "NAME" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  if(WIN32)
    # Windows test programs start Winsock in their own main and carry the version resource.
    add_executable(${T_NAME} ${T_SOURCES} ${CASTORA_VERSION_RC})
    set(test_main castora_win_test_main)
  else()
    add_executable(${T_NAME} ${T_SOURCES})
    set(test_main GTest::gtest_main)
  endif()
  castora_warnings(${T_NAME})
  castora_test_precompiled_headers(${T_NAME})
  if(WIN32 AND T_OPENH264)
    if(NOT TARGET castora_openh264_dll)
      add_custom_target(castora_openh264_dll
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CASTORA_WIN_DEPS}/openh264/bin/libopenh264.dll
                ${CMAKE_BINARY_DIR}/tests/libopenh264.dll)
    endif()
    add_dependencies(${T_NAME} castora_openh264_dll)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} castora_app_data_sandbox GTest::gtest ${test_main} GTest::gmock
                                           Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Empty values are left out: an empty LABELS would swallow the next property's name.
  set(T_PROPERTIES TIMEOUT 300)
  if(T_LABELS)
    list(APPEND T_PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND T_PROPERTIES RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES} TEST_LIST ${T_NAME}_cases)
  if(T_LOCKS)
    # gtest_discover_tests hands its properties on as one flat list, which would split a
    # list of locks into names and values; so the locks are set by a file of their own that
    # CTest reads after the discovered cases (it names them in ${T_NAME}_cases).
    set(locks_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_locks.cmake")
    file(WRITE "${locks_file}"
      "if(${T_NAME}_cases)\n"
      "  set_tests_properties(\${${T_NAME}_cases} PROPERTIES RESOURCE_LOCK \"${T_LOCKS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${locks_file}")
  endif()
endfunction()
