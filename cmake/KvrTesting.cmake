# Test helpers. One CTest entry per test program (or per run, see RUNS); labels say what a test needs:
#   console_memory  maps the console memory at 0x80000000 (not built with ASan, whose shadow covers it)
#   threads         runs host threads (also run in the TSan tree)
#   xvfb            needs an X server: run under an X server of its own (cmake/kvr_xvfb.sh)
#   lavapipe        renders on the private software Vulkan
# Cases run in a shuffled order whose seed each program prints; KVR_TEST_SEED=N (at test time, e.g.
# `KVR_TEST_SEED=N ctest -R name`) repeats the order of a run that failed.

set(KVR_TEST_ROOT "${CMAKE_SOURCE_DIR}/tests")
# A test program's own sources are compiled for debugging (-Og): they are mostly expectations and
# fixtures, -O2 costs them half again the compile time, and the code under test keeps its
# libraries' optimisation. Floating-point results do not depend on it (SSE arithmetic, no
# contraction).
set(KVR_TEST_OPTIMIZE -Og)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp ${CMAKE_BINARY_DIR}/mesa-cache)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# GoogleTest's header costs a test file more than most of its own code: the tree parses it once,
# into a header that every test program reuses (a compiler that finds it unusable, say for other
# flags, reads the plain header instead). ccache caches such files only with the sloppiness below;
# it is set for the test programs alone, whose sources name no build date or time.
function(kvr_use_test_pch name)
  if(NOT TARGET kvr_test_pch)
    add_library(kvr_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/kvr_test_pch.cpp)
    target_link_libraries(kvr_test_pch PRIVATE GTest::gtest)
    target_compile_options(kvr_test_pch PRIVATE ${KVR_TEST_OPTIMIZE})
    target_precompile_headers(kvr_test_pch PRIVATE <gtest/gtest.h>)
    if(KVR_CCACHE)
      set_target_properties(kvr_test_pch PROPERTIES CXX_COMPILER_LAUNCHER
                            "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${KVR_CCACHE}")
    endif()
  endif()
  target_precompile_headers(${name} REUSE_FROM kvr_test_pch)
  if(KVR_CCACHE)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
                          "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${KVR_CCACHE}")
  endif()
endfunction()

# kvr_test_needs(TARGET...): what the tests of this tree run. The target kvr_tests builds exactly
# that, so a sanitizer tree builds no program or tool that none of its tests runs; a test that runs
# a program or tool by path names it here (or in add_dependencies of its test program).
function(kvr_test_needs)
  if(NOT TARGET kvr_tests)
    add_custom_target(kvr_tests)
  endif()
  add_dependencies(kvr_tests ${ARGN})
endfunction()

# kvr_add_test(NAME SOURCES... [LIBS ...] [LABELS ...] [DEFINITIONS ...] [XVFB] [LAVAPIPE] [ENV ...]
#              [RUNS ...])
# A test that a sanitizer tree leaves out is not defined there: set its properties through these
# arguments, not on the target afterwards. With RUNS, the program is built once and each value is
# a CTest entry of its own that passes the value as the program's argument: NAME "x_test" with
# RUNS a b gives the entries x_a_test and x_b_test.
function(kvr_add_test name)
  cmake_parse_arguments(T "XVFB;LAVAPIPE;NO_GTEST_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEFINITIONS;RUNS" ${ARGN})
  if(KVR_SANITIZE STREQUAL "address" AND "console_memory" IN_LIST T_LABELS)
    return()
  endif()
  if(KVR_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  kvr_test_needs(${name})
  target_compile_options(${name} PRIVATE ${KVR_TEST_OPTIMIZE})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  kvr_use_test_pch(${name})
  # The console layers ask which regional program they are part of; a test is the US program
  # unless it links another region's build information.
  if(NOT "${T_LIBS}" MATCHES "kvr_build_info_")
    target_link_libraries(${name} PRIVATE kvr_build_info_us)
  endif()
  if(NOT T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  # Every program runs its cases shuffled, so a case that leans on an earlier one shows up.
  set(cmd sh ${CMAKE_SOURCE_DIR}/cmake/kvr_gtest_shuffled.sh $<TARGET_FILE:${name}>)
  set(env "KVR_PORT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" ${T_ENV})
  if(T_LAVAPIPE)
    list(APPEND T_LABELS lavapipe)
    list(APPEND env "VK_DRIVER_FILES=${KVR_MESA_ICD}" "VK_ICD_FILENAMES=${KVR_MESA_ICD}"
         "LD_LIBRARY_PATH=${KVR_MESA_LIBDIR}" "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-cache"
         "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime" "KVR_PORT_SOFTWARE_GPU=1")
  endif()
  if(KVR_SANITIZE STREQUAL "address" AND (T_LAVAPIPE OR T_XVFB))
    # X11, D-Bus and the Vulkan driver keep allocations for the life of the process, and drivers
    # that are unloaded again leave leak reports that no suppression can name: leak checking stays
    # on for every other test.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(T_XVFB)
    list(APPEND T_LABELS xvfb)
    set(cmd sh ${CMAKE_SOURCE_DIR}/cmake/kvr_xvfb.sh ${cmd})
  endif()
  set(tests ${name})
  if(T_RUNS)
    string(REGEX REPLACE "_test$" "" stem ${name})
    set(tests "")
    foreach(run ${T_RUNS})
      add_test(NAME ${stem}_${run}_test COMMAND ${cmd} ${run})
      list(APPEND tests ${stem}_${run}_test)
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${cmd})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# kvr_add_fuzzer(NAME SOURCES... LIBS ... CORPUS dir): a libFuzzer target and a short smoke run
# over its seed corpus (tests/fuzz/corpus/<name>).
function(kvr_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  kvr_test_needs(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${KVR_TEST_ROOT}/fuzz/corpus/${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=5 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   ${CMAKE_BINARY_DIR}/fuzz-work/${name} ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
