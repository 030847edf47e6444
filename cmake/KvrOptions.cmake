# Compiler flags and build options shared by every target.
option(KVR_BUILD_TESTS "Build the GoogleTest suites" ON)
option(KVR_BUILD_BENCH "Build the Google Benchmark programs" ON)
option(KVR_FUZZ "Build only the libFuzzer targets (needs clang)" OFF)
set(KVR_SANITIZE "" CACHE STRING "Sanitizer build: '' (none), 'address' (ASan+UBSan) or 'thread' (TSan)")
set_property(CACHE KVR_SANITIZE PROPERTY STRINGS "" address thread)
option(KVR_FUZZ_TARGETS "In an address-sanitizer tree (clang): coverage everywhere and the libFuzzer targets too" OFF)
set(KVR_FUZZ_OPTIMIZE "" CACHE STRING "Optimisation option after the others for a fuzz tree or an address-sanitizer tree with the fuzz targets (CI: -O0)")
option(KVR_LINE_TABLES_ONLY "Debug information as line tables only, in every tree (CI)" OFF)

# Game arithmetic must be bit-identical between runs and builds (replays depend on it): no
# fast-math, no contraction of a*b+c into fused multiply-adds.
add_compile_options(-ffp-contract=off -fno-fast-math -fno-strict-aliasing
                    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-psabi)
endif()
# Bounds checks in the standard library stay on in every build.
add_compile_definitions(_GLIBCXX_ASSERTIONS)

if(KVR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # -Og after the build type's -O2: the instrumented tree compiles in 0.82 of the time it takes at
  # -O1 (1,195 s of processor time against 1,458, cold), and its tests, which are few and short,
  # spend 33 s more: the compile is most of this tree's cost.
  add_compile_options(-Og)
  if(KVR_FUZZ_TARGETS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "KVR_FUZZ_TARGETS needs clang (configure with CMAKE_CXX_COMPILER=clang++-14)")
    endif()
    # Coverage on every object, so that the fuzz targets link this tree's libraries instead of
    # compiling the parsers again; the fuzzer main goes into the fuzz targets alone.
    add_compile_options(-fsanitize=fuzzer-no-link)
    # clang at -O0 compiles a batch of the game with these sanitizers in 0.4 of its time at -Og
    # (6.6 and 6.2 s against 17.0 and 17.8; g++ at -Og took 10.6 and 13.4), and the fuzz targets
    # run over their seeds, bounded by time.
    if(KVR_FUZZ_OPTIMIZE)
      add_compile_options(${KVR_FUZZ_OPTIMIZE})
    endif()
  endif()
elseif(KVR_SANITIZE STREQUAL "thread")
  # -O1, not the build type's -O2: ten of the libraries' batches compiled in 0.70 of the processor
  # time, and the tree's 194 test entries ran in the same time (577 and 579 s of processor time),
  # the sanitizer's own work being most of it.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
elseif(NOT KVR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KVR_SANITIZE must be '', 'address' or 'thread', not '${KVR_SANITIZE}'")
endif()

# The sanitizer and fuzz trees are CI's, and so is the plain tree in a CI run: their reports need
# file and line, not variables, and line tables alone take about a quarter less compile time than
# full debug information.
if(NOT KVR_SANITIZE STREQUAL "" OR KVR_FUZZ OR KVR_LINE_TABLES_ONLY)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()

if(KVR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KVR_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Every object in a fuzz tree gets coverage; the fuzzer main is linked into fuzz targets only.
  # Any sanitizer report ends the run, so the fuzzer keeps the input that caused it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  # CI runs each target over its seeds and 2 s more (tools/dev.sh test passes -O0): little running
  # for a lot of compiling. Cold, the tree took 582 and 688 s of processor time at -O0 against 770
  # and 832 at the build type's -O2 (built alternately on a shared machine). A tree for long
  # fuzzing runs keeps the default.
  if(KVR_FUZZ_OPTIMIZE)
    add_compile_options(${KVR_FUZZ_OPTIMIZE})
  endif()
endif()

# lld links the test programs in less than half the time of the default linker, and CI links
# well over a hundred of them per tree.
find_program(KVR_LLD ld.lld)
if(KVR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# ccache; tools/dev.sh points it at a cache folder outside the clone and makes paths relative to
# the clone (CCACHE_BASEDIR, CCACHE_NOHASHDIR), so CI's fresh clone in another folder reuses it.
find_program(KVR_CCACHE ccache)
if(KVR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KVR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KVR_CCACHE})
endif()

# Adds every subfolder of the current folder that has a CMakeLists.txt (except those named in
# EXCEPT), so a new feature folder joins the build without editing its parent.
function(kvr_add_all_subdirs)
  cmake_parse_arguments(S "" "" "EXCEPT" ${ARGN})
  file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d ${subdirs})
    get_filename_component(n ${d} NAME)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt AND NOT n IN_LIST S_EXCEPT)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
