# Third-party components, all installed by tools/setup/setup-deps.sh.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

if(KVR_FUZZ)
  return()
endif()

find_package(SDL3 3.2 REQUIRED CONFIG)
find_package(fmt REQUIRED)
find_package(absl REQUIRED)
find_package(PNG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
if(KVR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KVR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Dawn: the pinned build, verified by checksum at set-up. Our webgpu.h is written against it.
set(KVR_DEPS_PREFIX "/opt/kvr_port-deps" CACHE PATH "Where setup-deps.sh puts Dawn and the private Mesa")
set(KVR_DAWN_LIBRARY "${KVR_DEPS_PREFIX}/dawn-0.1.7/libwebgpu_wrapper.so" CACHE FILEPATH "Dawn's libwebgpu_wrapper.so")
if(NOT EXISTS "${KVR_DAWN_LIBRARY}")
  message(FATAL_ERROR "Dawn not found at ${KVR_DAWN_LIBRARY}: run tools/setup/setup-deps.sh")
endif()
get_filename_component(KVR_DAWN_DIR "${KVR_DAWN_LIBRARY}" DIRECTORY)

# Software Vulkan (lavapipe) for the rendering tests: its ICD file and the folder of its libraries.
set(KVR_MESA_ICD "${KVR_DEPS_PREFIX}/mesa-lvp/lvp_icd.json" CACHE FILEPATH "Private lavapipe ICD file")
set(KVR_MESA_LIBDIR "${KVR_DEPS_PREFIX}/mesa-lvp/root/usr/lib/x86_64-linux-gnu" CACHE PATH "Private lavapipe libraries")

# Dear ImGui is a source tree: the project compiles the core and the back ends it uses.
set(KVR_IMGUI_DIR "/usr/local/src/imgui" CACHE PATH "Dear ImGui source tree")
if(NOT EXISTS "${KVR_IMGUI_DIR}/imgui.h")
  message(FATAL_ERROR "Dear ImGui not found in ${KVR_IMGUI_DIR}: run tools/setup/setup-deps.sh")
endif()
