# Test helpers. One CTest entry per test program (or per run, see RUNS); labels say what a test needs:
#   console_memory  maps the console memory at 0x80000000 (not built with ASan, whose shadow covers it)
#   threads         runs host threads (also run in the TSan tree)
#   xvfb            needs an X server: run under an X server of its own (cmake/kvr_xvfb.sh)
#   lavapipe        renders on the private software Vulkan
# Cases run in a shuffled order whose seed each program prints; KVR_TEST_SEED=N (at test time, e.g.
# `KVR_TEST_SEED=N ctest -R name`) repeats the order of a run that failed, in a tree configured the
# same way: GoogleTest shuffles every case a program holds, so a CI tree's merged program (KVR_UNITY)
# orders an entry's cases differently from a developer tree's program for the same seed.

set(KVR_TEST_ROOT "${CMAKE_SOURCE_DIR}/tests")
# kvr_helper_compile_options(): for the folders of tests, benchmarks and fixture writers. g++
# collects its garbage whenever its heap has grown past 128 MB since the last collection; a unity
# batch of test files passes that many times. At 512 MB the largest batch took 0.92 of the
# processor time (1.2 GB at most instead of 0.9). The objects are the same but for the command
# line their debug information records; a compile that stays under 128 MB is not affected.
function(kvr_helper_compile_options)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=ggc-min-heapsize=524288)
  endif()
endfunction()
# A test program's own sources are compiled for debugging (-Og): they are mostly expectations and
# fixtures, -O2 costs them half again the compile time, and the code under test keeps its
# libraries' optimisation. Floating-point results do not depend on it (SSE arithmetic, no
# contraction).
set(KVR_TEST_OPTIMIZE -Og)
# The address sanitizer's tree with the fuzz targets (clang) takes its own optimisation for the
# tests' files too: clang's -Og is its -O1, which with the sanitizers costs more than twice -O0.
if(KVR_FUZZ_TARGETS AND KVR_FUZZ_OPTIMIZE)
  set(KVR_TEST_OPTIMIZE ${KVR_FUZZ_OPTIMIZE})
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp ${CMAKE_BINARY_DIR}/mesa-cache)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The standard headers that test files and fuzz units read most (the ranges algorithms, chrono,
# cmath's special functions and filesystem are the bulk of a test file's parsing beside GoogleTest).
set(KVR_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>)

# kvr_pch_readers(TARGET...): targets whose compiles make or read a precompiled header. ccache
# caches such compiles only with this sloppiness; none of their sources names the build date or
# time.
function(kvr_pch_readers)
  if(KVR_CCACHE)
    set_target_properties(${ARGN} PROPERTIES CXX_COMPILER_LAUNCHER
                          "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${KVR_CCACHE}")
  endif()
endfunction()

# kvr_pch_maker(TARGET): the target that makes a precompiled header (it reads it too). clang stamps
# the header with the times of the files it was made from, and ccache then hashes those times: a
# fresh tree over a warm cache (each CI run) made the header anew and missed every compile that
# reads it. Unstamped, the header is the same in every tree at the same path; ninja still remakes
# it whenever one of those files changes.
function(kvr_pch_maker name)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  kvr_pch_readers(${name})
endfunction()

# GoogleTest's header costs a test file more than most of its own code: the tree parses it and the
# standard headers above once, into a header that every test program reuses (a compiler that finds
# it unusable, say for other flags, reads the plain headers instead).
function(kvr_use_test_pch name)
  if(NOT TARGET kvr_test_pch)
    add_library(kvr_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/kvr_test_pch.cpp)
    target_link_libraries(kvr_test_pch PRIVATE GTest::gtest)
    target_compile_options(kvr_test_pch PRIVATE ${KVR_TEST_OPTIMIZE})
    target_precompile_headers(kvr_test_pch PRIVATE <gtest/gtest.h> ${KVR_PCH_STD_HEADERS})
    kvr_pch_maker(kvr_test_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM kvr_test_pch)
  kvr_pch_readers(${name})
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
#              [RUNS ...] [TIMEOUT s] [NO_GTEST_MAIN] [ALONE] [SPLIT])
# A test that a sanitizer tree leaves out is not defined there: set its properties through these
# arguments, not on the target afterwards. With RUNS, the program is built once and each value is
# a CTest entry of its own that passes the value as the program's argument: NAME "x_test" with
# RUNS a b gives the entries x_a_test and x_b_test.
# With SPLIT (a program that stays alone: DEFINITIONS, ALONE), each case its sources define
# (TEST, TEST_F, TEST_P) is a CTest entry of its own, NAME.Case, so that a program of several long
# cases runs them side by side instead of one after another. A GTEST_FILTER in ENV (a list of
# Suite.Case names) keeps the entries of those cases only.
#
# In CI's trees (KVR_UNITY) a folder's test programs are built as few programs as can share one
# without changing what any case runs, and a program's files are compiled in unity batches: a test
# file spends most of its compile time in the project's headers and GoogleTest's expansions, which
# a batch does once.
# Every CTest entry stays as it was and runs only its own files' cases (KVR_TEST_SOURCES, read by
# tests/support/merged_test_main.cpp). Programs share one when they bring the same things that act
# without being referenced (kvr_merge_key); the shared program links the union of their static
# libraries, and checks once linked that the union added no competing definition
# (tools/ci/check_merged_symbols.py). A program stays alone where sharing a process could change
# it: ALONE (its CMakeLists uses the target by name, or its files change the process's state from
# static initialisation: say so beside it), NO_GTEST_MAIN, DEFINITIONS, another region's build
# information, a source outside tests/ (its definitions would compete with its library's), or a
# source that registers something for the whole process (a global test environment, a test
# registered by hand) or that includes another source file. A file's request for the root heap
# (KVR_TEST_ROOT_HEAP, tests/libs/Zorvane/Zcore/root_heap_env.h) is no such thing: the heap is
# built only for an entry that selects a file that asked.
function(kvr_add_test name)
  cmake_parse_arguments(T "XVFB;LAVAPIPE;NO_GTEST_MAIN;ALONE;SPLIT" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEFINITIONS;RUNS" ${ARGN})
  if(KVR_SANITIZE STREQUAL "address" AND "console_memory" IN_LIST T_LABELS)
    return()
  endif()
  if(KVR_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST T_LABELS)
    return()
  endif()
  set(sources ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  set(merge OFF)
  set(batch OFF)
  if(KVR_UNITY)
    set(batch ON)
    if(NOT T_ALONE AND NOT T_SPLIT AND NOT T_NO_GTEST_MAIN AND NOT T_DEFINITIONS AND NOT "${T_LIBS}" MATCHES "kvr_build_info_(eu|jp)")
      set(merge ON)
    endif()
    set(files "")
    foreach(s ${sources})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      file(READ ${s} text)
      # A program that replaces the global operator new (itself or through the counting header)
      # would replace it for every program it shared a process with.
      if(text MATCHES "AddGlobalTestEnvironment|RegisterTest|[ :]main\\(|operator new|outside_scope_new\\.h")
        set(merge OFF)
      endif()
      # The cases of an included source file carry that file's name, which no entry selects; its
      # definitions are in the batch twice.
      if(text MATCHES "#[ \t]*include[ \t]*\"[^\"]*\\.(cpp|cc|cxx)\"")
        set(merge OFF)
        set(batch OFF)
      endif()
      # Named relative to the source tree: the clone's own path may hold ':' (KVR_TEST_SOURCES's
      # separator), ',' or '|' (the record's). A file outside the tree, or with those in its own
      # name, keeps its program alone.
      cmake_path(RELATIVE_PATH s BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if(relative MATCHES "^\\.\\./|[:,|]")
        set(merge OFF)
      endif()
      # A library's own source compiled into the test defines what the library's archive defines.
      if(NOT relative MATCHES "^tests/")
        set(merge OFF)
        set(batch OFF)
      endif()
      list(APPEND files ${relative})
    endforeach()
    if(merge)
      get_property(deferred DIRECTORY PROPERTY KVR_MERGED_TESTS)
      if(NOT deferred)
        cmake_language(DEFER CALL kvr_merge_folder_tests)
      endif()
      set_property(DIRECTORY APPEND PROPERTY KVR_MERGED_TESTS ${name})
      string(JOIN "," libs ${T_LIBS})
      string(JOIN "," files ${files})
      set_property(DIRECTORY PROPERTY KVR_MERGED_TEST_${name}
                   "${files}|${libs}|${T_XVFB}|${T_LAVAPIPE}|${T_TIMEOUT}")
      foreach(list LABELS ENV RUNS)
        set_property(DIRECTORY PROPERTY KVR_MERGED_TEST_${name}_${list} "${T_${list}}")
      endforeach()
      return()
    endif()
  endif()
  if(NOT batch)
    set(files "")
  endif()
  # An ALONE program's CMakeLists may change its compile by name: it compiles its own sources.
  set(share ON)
  if(T_ALONE)
    set(share OFF)
  endif()
  kvr_test_program(${name} "${sources}" "${T_LIBS}" "${T_NO_GTEST_MAIN}" "${T_DEFINITIONS}" "${files}" ${share})
  if(T_SPLIT)
    if(T_RUNS)
      message(FATAL_ERROR "kvr_add_test(${name}): SPLIT and RUNS do not go together")
    endif()
    kvr_split_cases(${name} "${sources}" "${T_ENV}")
    return()
  endif()
  kvr_test_entries(${name} ${name} "" "${T_LABELS}" "${T_ENV}" "${T_RUNS}" "${T_XVFB}" "${T_LAVAPIPE}"
                   "${T_TIMEOUT}")
endfunction()

# kvr_split_cases(NAME SOURCES ENV): a CTest entry NAME.Case per case of SOURCES, each picking its
# case by GTEST_FILTER (a parameterised case's every instance); reads the caller's T_ variables.
# Only the cases a GTEST_FILTER in ENV names, when it has one.
macro(kvr_split_cases name sources env)
  set(split_env "")
  set(split_only "")
  foreach(e ${env})
    if(e MATCHES "^GTEST_FILTER=(.*)$")
      string(REPLACE ":" ";" split_only "${CMAKE_MATCH_1}")
    else()
      list(APPEND split_env "${e}")
    endif()
  endforeach()
  set(split_count 0)
  set(split_only_left ${split_only})
  foreach(s ${sources})
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    # A case declared over more than one line would be left out of every entry: refused.
    file(STRINGS ${s} split_starts REGEX "^[ \t]*TEST(_F|_P)?\\(")
    file(STRINGS ${s} split_lines REGEX "^[ \t]*TEST(_F|_P)?\\([ \t]*[A-Za-z0-9_]+[ \t]*,[ \t]*[A-Za-z0-9_]+[ \t]*\\)")
    list(LENGTH split_starts split_n)
    list(LENGTH split_lines split_m)
    if(NOT split_n EQUAL split_m)
      message(FATAL_ERROR "kvr_add_test(${name}): SPLIT needs each case's TEST(Suite, Case) on one line in ${s}")
    endif()
    foreach(line ${split_lines})
      string(REGEX MATCH "TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)" _ "${line}")
      set(split_case "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      if(split_only AND NOT split_case IN_LIST split_only)
        continue()
      endif()
      list(REMOVE_ITEM split_only_left "${split_case}")
      set(split_filter "${split_case}")
      if(CMAKE_MATCH_1 STREQUAL "_P")
        set(split_filter "*/${split_case}/*")
      endif()
      kvr_test_entries(${name}.${CMAKE_MATCH_3} ${name} "" "${T_LABELS}" "${split_env};GTEST_FILTER=${split_filter}" ""
                       "${T_XVFB}" "${T_LAVAPIPE}" "${T_TIMEOUT}")
      math(EXPR split_count "${split_count} + 1")
    endforeach()
  endforeach()
  if(split_count EQUAL 0 OR split_only_left)
    message(FATAL_ERROR "kvr_add_test(${name}): SPLIT found no case in its sources, or none of ${split_only_left}")
  endif()
endmacro()

# kvr_test_program(TARGET SOURCES LIBS MAIN DEFINITIONS BATCH SHARE): a test program; MAIN is
# GoogleTest's main, MERGED the one that keeps the cases of KVR_TEST_SOURCES, ON (NO_GTEST_MAIN) none.
# BATCH, the files (relative to the source tree) to compile in unity batches, or none.
# With SHARE, programs of one folder that compile the same sources the same way (a test run once
# per region or behaviour) link the objects of the first of them instead of compiling them again:
# the same sources, definitions and batches, and libraries whose usage requirements reach the
# compile alike (the regions' build information differs only in what it links).
# kvr_check_shared_objects checks at the end of the configure run that nothing changed either
# program's compile afterwards.
function(kvr_test_program name sources libs main definitions batch share)
  set(implicit "")
  if(NOT "${libs}" MATCHES "kvr_build_info_")
    set(implicit kvr_build_info_us)
  endif()
  set(paths "")
  foreach(s ${sources})
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND paths ${s})
  endforeach()
  kvr_compile_facts(facts ${libs} ${implicit})
  string(SHA1 key "${paths}|${definitions}|${batch}|${facts}")
  set(owner "")
  if(share)
    get_property(owner DIRECTORY PROPERTY KVR_TEST_OBJECTS_${key})
  endif()
  if(owner)
    add_executable(${name} $<TARGET_OBJECTS:${owner}>)
    set_property(GLOBAL APPEND PROPERTY KVR_SHARED_TEST_OBJECTS "${owner}:${name}")
    get_property(checked GLOBAL PROPERTY KVR_SHARED_TEST_OBJECTS_CHECK)
    if(NOT checked)
      set_property(GLOBAL PROPERTY KVR_SHARED_TEST_OBJECTS_CHECK ON)
      cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kvr_check_shared_objects)
    endif()
  else()
    add_executable(${name} ${sources})
    if(share)
      set_property(DIRECTORY PROPERTY KVR_TEST_OBJECTS_${key} ${name})
    endif()
  endif()
  kvr_test_needs(${name})
  target_compile_options(${name} PRIVATE ${KVR_TEST_OPTIMIZE})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock)
  kvr_use_test_pch(${name})
  # The console layers ask which regional program they are part of; a test is the US program
  # unless it links another region's build information.
  if(NOT "${libs}" MATCHES "kvr_build_info_")
    target_link_libraries(${name} PRIVATE kvr_build_info_us)
  endif()
  if(main STREQUAL "MERGED")
    if(NOT TARGET kvr_merged_test_main)
      add_library(kvr_merged_test_main STATIC ${KVR_TEST_ROOT}/support/merged_test_main.cpp)
      target_link_libraries(kvr_merged_test_main PRIVATE GTest::gtest)
      target_include_directories(kvr_merged_test_main PRIVATE ${CMAKE_SOURCE_DIR})
    endif()
    target_link_libraries(${name} PRIVATE kvr_merged_test_main)
  elseif(NOT main)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(definitions)
    target_compile_definitions(${name} PRIVATE ${definitions})
  endif()
  kvr_batch_test_sources(${name} "${batch}")
endfunction()

# kvr_compile_facts(OUT LIBS...): what linking LIBS brings to a compile (kvr_link_closure's facts
# but for what only the link sees); a name that is no target yet counts by its name.
function(kvr_compile_facts out)
  kvr_link_closure(closure ${ARGN})
  list(FILTER closure_FACTS EXCLUDE REGEX
       "^(object|SHARED_LIBRARY|MODULE_LIBRARY|UNKNOWN_LIBRARY|flag|INTERFACE_LINK_[A-Z_]+):")
  set(${out} "${closure_FACTS}" PARENT_SCOPE)
endfunction()

# The compile of a program that links another's objects, as the properties and libraries that
# reach it.
function(kvr_program_compile out target)
  set(props "")
  foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
            SYSTEM_INCLUDE_DIRECTORIES PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM CXX_STANDARD
            CXX_EXTENSIONS POSITION_INDEPENDENT_CODE UNITY_BUILD UNITY_BUILD_BATCH_SIZE
            CXX_COMPILER_LAUNCHER)
    get_target_property(v ${target} ${p})
    list(APPEND props "${p}=${v}")
  endforeach()
  get_target_property(libs ${target} LINK_LIBRARIES)
  kvr_compile_facts(facts ${libs})
  set(${out} "${props}|${facts}" PARENT_SCOPE)
endfunction()

# Fails the configure run where a program that links another's objects (kvr_test_program) no
# longer compiles like it: a CMakeLists that changes one of them by name after kvr_add_test.
function(kvr_check_shared_objects)
  get_property(pairs GLOBAL PROPERTY KVR_SHARED_TEST_OBJECTS)
  foreach(pair ${pairs})
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 owner)
    list(GET pair 1 sharer)
    kvr_program_compile(a ${owner})
    kvr_program_compile(b ${sharer})
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "Test program ${sharer} links the objects of ${owner}, but their compiles differ now: "
                          "set what one of them needs through kvr_add_test's arguments, not on the target.")
    endif()
  endforeach()
endfunction()

# kvr_test_entries(NAME TARGET SELECT LABELS ENV RUNS XVFB LAVAPIPE TIMEOUT): the CTest entries of
# test NAME, run by program TARGET; SELECT, when set, is the KVR_TEST_SOURCES that picks its cases.
function(kvr_test_entries name target select labels extra_env runs xvfb lavapipe timeout)
  # Every program runs its cases shuffled, so a case that leans on an earlier one shows up.
  set(cmd sh ${CMAKE_SOURCE_DIR}/cmake/kvr_gtest_shuffled.sh $<TARGET_FILE:${target}>)
  # A crash log that a case does not ask for goes to the scratch folder, not beside the program.
  set(env "KVR_PORT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" "KVR_PORT_CRASH_LOG=${CMAKE_BINARY_DIR}/test-tmp/kvr_port_crash.log"
      ${extra_env})
  if(select)
    list(APPEND env "KVR_TEST_SOURCES=${select}")
  endif()
  if(lavapipe)
    list(APPEND labels lavapipe)
    list(APPEND env "VK_DRIVER_FILES=${KVR_MESA_ICD}" "VK_ICD_FILENAMES=${KVR_MESA_ICD}"
         "LD_LIBRARY_PATH=${KVR_MESA_LIBDIR}" "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-cache"
         "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime" "KVR_PORT_SOFTWARE_GPU=1"
         # The software rasteriser starts a thread per processor of the machine and hands each
         # frame's tiles to them; for frames of 640 x 480 the hand-over costs more than it spreads
         # (the program at the title took 0.72 of the processor time of two threads with none, the
         # tiles drawn on the driver's queue thread), and the tests already run several at once.
         "LP_NUM_THREADS=0")
  endif()
  if(KVR_SANITIZE STREQUAL "address" AND (lavapipe OR xvfb))
    # X11, D-Bus and the Vulkan driver keep allocations for the life of the process, and drivers
    # that are unloaded again leave leak reports that no suppression can name: leak checking stays
    # on for every other test.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(xvfb)
    list(APPEND labels xvfb)
    set(cmd sh ${CMAKE_SOURCE_DIR}/cmake/kvr_xvfb.sh ${cmd})
  endif()
  set(tests ${name})
  if(runs)
    string(REGEX REPLACE "_test$" "" stem ${name})
    set(tests "")
    foreach(run ${runs})
      add_test(NAME ${stem}_${run}_test COMMAND ${cmd} ${run})
      list(APPEND tests ${stem}_${run}_test)
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${cmd})
  endif()
  if(NOT timeout)
    set(timeout 300)
  endif()
  # The limit only guards against a hang (a run test's own waits give up on five minutes of
  # silence): a sanitizer's program runs several times slower, and on two processors shared by four
  # tests the thread sanitizer's longest run tests took more than the plain tree's limits.
  if(NOT KVR_SANITIZE STREQUAL "")
    math(EXPR timeout "${timeout} * 3")
  endif()
  # A clean clone has no record of what took long, and CTest starts the entries in order of COST
  # then: those with the longest limits, which are the long ones, start first, so that a run does
  # not end on one long entry started last with the other processors idle.
  set_tests_properties(${tests} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${timeout}
                       COST ${timeout})
endfunction()

# Test sources compiled outside their program's unity batches: each defines, in its anonymous
# namespace, a name that another file of its program defines too (a helper, a probe type, a
# namespace alias for another fixture library).
set(KVR_TEST_UNITY_ALONE
  tests/libs/Zorvane/Z3D/Z3DBlocksTest.cpp
  tests/libs/Zorvane/Z3D/Z3DModelInstanceTest.cpp
  tests/libs/Zorvane/Z3D/Z3DPacketBufferTest.cpp
  tests/libs/Zorvane/Z3D/Z3DRoundTripTest.cpp
  tests/libs/Zorvane/Zcore/heap/ZCOSolidHeapTest.cpp
  tests/nimbus/core/gpu_null_test.cpp
  tests/nimbus/core/gpu_threads_test.cpp
  tests/nimbus/gfx/msaa_test.cpp
  tests/nimbus/gfx/recording_test.cpp
  tests/port/console/mtx/mtx_estimate_test.cpp
  tests/port/disc/read_failure_test.cpp
  tests/src/Enemy/area_cylinder_test.cpp
  tests/src/Enemy/enemy_manager_test.cpp
  tests/src/Enemy/generator_test.cpp
  tests/src/Enemy/generic_enemy_test.cpp
  tests/src/Enemy/launch_pad_test.cpp
  tests/src/Enemy/launcher_attack_test.cpp
  tests/src/Enemy/launcher_test.cpp
  tests/src/Enemy/rail_graph_test.cpp
  tests/src/Enemy/rolling_enemy_test.cpp
  tests/src/Enemy/thrown_obj_test.cpp
  tests/src/Map/map_held_movers_test.cpp
  tests/src/Map/map_mirror_test.cpp
  tests/src/Map/map_sky_models_test.cpp
  tests/src/Map/map_wire_fitting_test.cpp
  tests/src/MapObj/map_obj_base_test.cpp
  tests/src/MapObj/map_obj_general_test.cpp
  tests/src/Player/player_air_special_test.cpp
  tests/src/Player/player_air_test.cpp
  tests/src/Player/player_contact_test.cpp
  tests/src/Player/player_event_test.cpp
  tests/src/Player/player_pose_test.cpp
  tests/src/Player/player_sound_test.cpp
  tests/src/Player/player_special_test.cpp
  tests/src/Player/player_wait_test.cpp
  tests/src/Strategic/blend_test.cpp
  tests/src/Strategic/director_helpers_test.cpp
  tests/src/Strategic/event_stage_builtins_test.cpp
  tests/src/Strategic/links_test.cpp
  tests/src/Strategic/live_actor_model_test.cpp
  tests/src/Strategic/particle_manager_test.cpp
  tests/src/Strategic/script_test.cpp
  tests/src/Strategic/screenfx/mirror_test.cpp
  tests/src/Strategic/screenfx/screen_texture_model_test.cpp
  tests/src/Strategic/screenfx/silhouette_test.cpp
)

# kvr_batch_test_sources(TARGET FILES): a test program of more than one file is compiled in unity
# batches, but for the files of KVR_TEST_UNITY_ALONE (FILES relative to the source tree).
function(kvr_batch_test_sources target files)
  list(LENGTH files count)
  if(count LESS 2)
    return()
  endif()
  kvr_unity_target(${target} "${files}" "${KVR_TEST_UNITY_ALONE}")
endfunction()

# kvr_link_closure(PREFIX ITEM...): what linking ITEMs brings, transitively. Sets in the caller
#   PREFIX_FACTS     what acts on a program without being referenced, sorted: OBJECT libraries
#                    (always linked whole), shared libraries and names that are no target (yet),
#                    link flags and options, and the usage requirements that reach the program's
#                    own compile (definitions, options, include folders, features, precompiled
#                    headers, sources);
#   PREFIX_ARCHIVES  the static archives, as paths or $<TARGET_LINKER_FILE:...>;
#   PREFIX_OBJECTS   the OBJECT libraries' objects, as $<TARGET_OBJECTS:...>.
# A private dependency ($<LINK_ONLY:...>) counts with its usage requirements too: it may split
# programs that could share, never the reverse. A name that is not a target yet (a library of a
# folder configured later) counts by its name alone.
function(kvr_link_closure prefix)
  set(facts "")
  set(archives "")
  set(objects "")
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:([^<>]+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    # ::@(...) and ::@ bracket the items a folder other than the target's linked: no library.
    if("${item}" IN_LIST seen OR item MATCHES "^::@")
      continue()
    endif()
    list(APPEND seen "${item}")
    if(item MATCHES "\\$<")
      list(APPEND facts "genex:${item}")
    elseif(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
        continue()
      endif()
      get_target_property(type ${item} TYPE)
      if(type STREQUAL "OBJECT_LIBRARY")
        list(APPEND facts "object:${item}")
        list(APPEND objects "$<TARGET_OBJECTS:${item}>")
      elseif(type STREQUAL "STATIC_LIBRARY")
        list(APPEND archives "$<TARGET_LINKER_FILE:${item}>")
      elseif(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND facts "${type}:${item}")
      endif()
      foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
                       INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                       INTERFACE_PRECOMPILE_HEADERS INTERFACE_SOURCES INTERFACE_POSITION_INDEPENDENT_CODE
                       INTERFACE_LINK_OPTIONS INTERFACE_LINK_DIRECTORIES INTERFACE_LINK_DEPENDS)
        get_target_property(values ${item} ${property})
        if(values)
          foreach(value ${values})
            list(APPEND facts "${property}:${value}")
          endforeach()
        endif()
      endforeach()
      get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
      if(deps)
        list(APPEND queue ${deps})
      endif()
    elseif(item MATCHES "^-")
      list(APPEND facts "flag:${item}")
    elseif(item MATCHES "\\.a$")
      list(APPEND archives "${item}")
    else()
      list(APPEND facts "library:${item}")
    endif()
  endwhile()
  list(SORT facts)
  list(REMOVE_DUPLICATES facts)
  set(${prefix}_FACTS "${facts}" PARENT_SCOPE)
  set(${prefix}_ARCHIVES "${archives}" PARENT_SCOPE)
  set(${prefix}_OBJECTS "${objects}" PARENT_SCOPE)
endfunction()

# kvr_merge_key(OUT LIBS): the group of a program that links LIBS: programs of one folder with the
# same key can share a program that links the union of their libraries, because what the union
# adds are static archives, whose members are linked only where a file references them, and
# shared libraries, which a shared program links as needed (kvr_merge_folder_tests), so that one
# is loaded only where a linked file references it too. The include folders do not count either:
# no header path is found under two of the project's. What reaches the compile otherwise
# (definitions, options) and OBJECT libraries still split programs.
function(kvr_merge_key out libs)
  set(implicit GTest::gtest GTest::gmock)
  if(NOT "${libs}" MATCHES "kvr_build_info_")
    list(APPEND implicit kvr_build_info_us)
  endif()
  kvr_link_closure(closure ${libs} ${implicit})
  list(FILTER closure_FACTS EXCLUDE REGEX
       "^(SHARED_LIBRARY|UNKNOWN_LIBRARY|library|INTERFACE_INCLUDE_DIRECTORIES|INTERFACE_SYSTEM_INCLUDE_DIRECTORIES):")
  string(SHA1 key "${closure_FACTS}")
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# Called at the end of a folder that recorded programs to merge: one program per group of
# kvr_merge_key (a program alone in its group keeps its own name and main).
function(kvr_merge_folder_tests)
  get_property(names DIRECTORY PROPERTY KVR_MERGED_TESTS)
  set(groups "")
  foreach(name ${names})
    get_property(record DIRECTORY PROPERTY KVR_MERGED_TEST_${name})
    string(REPLACE "|" ";" record "${record}")
    list(GET record 0 files_${name})
    list(GET record 1 libs)
    string(REPLACE "," ";" libs "${libs}")
    kvr_merge_key(key "${libs}")
    set(group group_${key})
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(${group} "")
      set(${group}_libs "")
    endif()
    list(APPEND ${group} ${name})
    list(APPEND ${group}_libs ${libs})
  endforeach()
  cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${KVR_TEST_ROOT} OUTPUT_VARIABLE folder)
  string(MAKE_C_IDENTIFIER "${folder}" folder)
  set(index 0)
  foreach(group ${groups})
    list(LENGTH ${group} count)
    if(count EQUAL 1)
      set(target ${${group}})
      set(main "")
    else()
      math(EXPR index "${index} + 1")
      set(target kvr_merged_${folder}_tests_${index})
      set(main MERGED)
    endif()
    set(all_files "")
    set(programs "")
    foreach(name ${${group}})
      string(REPLACE "," ";" files "${files_${name}}")
      list(APPEND all_files ${files})
      string(REPLACE "," ":" files "${files_${name}}")
      list(APPEND programs "${name}=${files}")
    endforeach()
    # The union, in the order the programs name them.
    set(libs ${${group}_libs})
    list(REMOVE_DUPLICATES libs)
    list(TRANSFORM all_files PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
    kvr_test_program(${target} "${paths}" "${libs}" "${main}" "" "${all_files}" ON)
    set(select "")
    if(main STREQUAL "MERGED")
      target_link_options(${target} PRIVATE -Wl,--as-needed)
      kvr_check_merged_symbols(${target} "${programs}")
    endif()
    foreach(name ${${group}})
      get_property(record DIRECTORY PROPERTY KVR_MERGED_TEST_${name})
      string(REPLACE "|" ";" record "${record}")
      list(GET record 2 xvfb)
      list(GET record 3 lavapipe)
      list(GET record 4 timeout)
      if(main STREQUAL "MERGED")
        string(REPLACE "," ":" select "${files_${name}}")
      endif()
      foreach(list LABELS ENV RUNS)
        get_property(${list} DIRECTORY PROPERTY KVR_MERGED_TEST_${name}_${list})
      endforeach()
      kvr_test_entries(${name} ${target} "${select}" "${LABELS}" "${ENV}" "${RUNS}" "${xvfb}" "${lavapipe}"
                       "${timeout}")
    endforeach()
  endforeach()
endfunction()

# kvr_check_merged_symbols(TARGET PROGRAMS): once TARGET links, fails its build if a strong symbol
# is defined in two of its inputs (its objects and every archive it links), or in one and also,
# weak, in another: the union of the libraries of PROGRAMS ("name=file:file..." each) would then
# change which definition one of them gets. The inputs are listed at the end of the configure
# run, when the libraries of folders configured after this one exist too.
function(kvr_check_merged_symbols target programs)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/ci/check_merged_symbols.py
            ${CMAKE_CURRENT_BINARY_DIR}/${target}.link-inputs ${CMAKE_BINARY_DIR}/merged-symbols
    VERBATIM)
  set_property(TARGET ${target} PROPERTY KVR_MERGED_FROM ${programs})
  get_property(targets GLOBAL PROPERTY KVR_MERGED_PROGRAMS)
  if(NOT targets)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kvr_write_merged_inputs)
  endif()
  set_property(GLOBAL APPEND PROPERTY KVR_MERGED_PROGRAMS ${target})
endfunction()

function(kvr_write_merged_inputs)
  get_property(targets GLOBAL PROPERTY KVR_MERGED_PROGRAMS)
  foreach(target ${targets})
    get_target_property(libs ${target} LINK_LIBRARIES)
    kvr_link_closure(closure ${libs})
    get_target_property(dir ${target} BINARY_DIR)
    get_target_property(programs ${target} KVR_MERGED_FROM)
    string(JOIN "\n" programs ${programs})
    set(objects "$<TARGET_OBJECTS:${target}>" ${closure_OBJECTS})
    file(GENERATE OUTPUT ${dir}/${target}.link-inputs
         CONTENT "[program]\n${target}\n$<TARGET_FILE:${target}>\n[build]\n${CMAKE_BINARY_DIR}\n[merged]\n${programs}\n[objects]\n$<JOIN:${objects},\n>\n[archives]\n$<JOIN:${closure_ARCHIVES},\n>\n")
  endforeach()
endfunction()

# kvr_add_fuzzer(NAME SOURCES... LIBS ... CORPUS dir): a libFuzzer target and a short smoke run
# over its seed corpus (tests/fuzz/corpus/<name>). The run executes every seed, then mutates them
# until 2 s have passed: the seeds are what a run must pass (all 85 targets' seeds take 7 s of
# processor time together), the mutation a quick look further; the run is bounded by time, so
# each second more is a processor-second more for every target of CI's tree.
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
           COMMAND ${name} -max_total_time=2 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   ${CMAKE_BINARY_DIR}/fuzz-work/${name} ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
