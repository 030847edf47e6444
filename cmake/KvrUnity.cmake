# Unity builds of the libraries (KVR_UNITY): each library's sources are compiled a batch at a time,
# so the headers they share are parsed once per batch instead of once per file. CI's trees turn it
# on (tools/dev.sh test); a developer's tree leaves it off, so that a one-file change recompiles
# one file. Programs are left alone (most of them are a single file), test programs are batched by
# cmake/KvrTesting.cmake; the fixture writers' and tools' libraries under tools/ are batched like
# the others.
option(KVR_UNITY "Compile the libraries' sources in batches (unity build)" OFF)
# 16: the game library and what it links compiled cold in 0.67 of the processor time batches of 8
# took (210 s against 313; 32 gave 192), and CI's trees are compiled on as few as two processors.
set(KVR_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity build")

# Sources compiled alone: each spells a few GX register values as file-local enumerators whose
# names another of these (or the map sky's) also uses with other values; the positional sound
# handle's file-local pi meets the wipes' in a batch.
set(KVR_UNITY_ALONE
  src/Sound/PositionalHandle.cpp
  src/StandIn/ScreenFader.cpp
  src/Strategic/shadow/BindShadow.cpp
  src/Strategic/shadow/Markers.cpp
  src/System/DrawStateObj.cpp
  src/System/LogoDirector.cpp
)

# A source with options of its own (COMPILE_OPTIONS, COMPILE_DEFINITIONS...) is compiled alone by
# CMake and keeps them. A source that cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION.
function(kvr_unity_libraries)
  if(NOT KVR_UNITY)
    return()
  endif()
  foreach(dir ${ARGN})
    kvr_unity_directory(${dir})
  endforeach()
endfunction()

# kvr_unity_target(TARGET FILES ALONE): compiles TARGET's FILES (relative to the source tree) in
# batches, but for those in the list ALONE.
function(kvr_unity_target target files alone)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KVR_UNITY_BATCH})
  foreach(file ${files})
    if(file IN_LIST alone)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(kvr_unity_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(source_dir DIRECTORY ${dir} PROPERTY SOURCE_DIR)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(sources ${t} SOURCES)
    list(LENGTH sources n)
    if((type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY") AND n GREATER 1)
      set(files "")
      foreach(s ${sources})
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${source_dir} NORMALIZE)
        cmake_path(RELATIVE_PATH s BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        list(APPEND files ${s})
      endforeach()
      kvr_unity_target(${t} "${files}" "${KVR_UNITY_ALONE}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    kvr_unity_directory(${d})
  endforeach()
endfunction()
