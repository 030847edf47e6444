# Unity builds of the libraries (KVR_UNITY): each library's sources are compiled a batch at a time,
# so the headers they share are parsed once per batch instead of once per file. CI's trees turn it
# on (tools/dev.sh test); a developer's tree leaves it off, so that a one-file change recompiles
# one file. Programs, tests and tools are left alone: most of them are a single file.
option(KVR_UNITY "Compile the libraries' sources in batches (unity build)" OFF)
set(KVR_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")

# Sources compiled alone: their file-local names (anonymous namespaces, static helpers) clash with
# another source's of the same library, or they call a library theirs does not link and must stay
# an archive member of their own, which only the programs that use them pull in
# (port/movie_host.cpp, libs/Zorvane/src/Zstream/ZSPFileInputStream.cpp).
set(KVR_UNITY_ALONE
  port/movie_host.cpp
  libs/Zorvane/src/Zstream/ZSPFileInputStream.cpp
  libs/Zorvane/src/Zcore/ZCOAram.cpp
  libs/Zorvane/src/Zcore/ZCOAramArchive.cpp
  libs/Zorvane/src/Zcore/ZCOAramStream.cpp
  libs/Zorvane/src/Zcore/ZCODecompService.cpp
  libs/Zorvane/src/Zcore/ZCODecompStream.cpp
  libs/Zorvane/src/Zcore/ZCODvdArchive.cpp
  libs/Zorvane/src/Zcore/ZCODvdRipper.cpp
  libs/Zorvane/src/Zcore/ZCOExpHeapIndex.cpp
  libs/Zorvane/src/Zcore/ZCOHeap.cpp
  libs/Zorvane/src/Zcore/ZCOSolidHeap.cpp
  libs/Zorvane/src/Zcore/ZCOStdHeap.cpp
  libs/Zorvane/src/Zcore/ZCOThread.cpp
  libs/Zorvane/src/Zparticle/ZPAEmitter.cpp
  libs/Zorvane/src/Zscene/ZSGCamera.cpp
  libs/Zorvane/src/Zsound/ZSIAnimSound.cpp
  libs/Zorvane/src/Zsound/ZSIDspFrame.cpp
  libs/Zorvane/src/Zsound/ZSIDspVoice.cpp
  libs/Zorvane/src/Zsound/ZSIInitData.cpp
  libs/Zorvane/src/Zsound/ZSISeqTrack.cpp
  libs/Zorvane/src/Zsound/ZSIWaveSystem.cpp
  nimbus/card/card_raw_file.cpp
  nimbus/gfx/core.cpp
  nimbus/gfx/execute.cpp
  nimbus/gfx/frame_end.cpp
  nimbus/gfx/passes.cpp
  nimbus/gfx/pipeline_cache.cpp
  nimbus/gfx/registry.cpp
  nimbus/gx/gx_texture.cpp
  nimbus/gx/gx_vertex.cpp
  nimbus/gx/shader_gen.cpp
  nimbus/gx/shader_info.cpp
  nimbus/gx/shader_library.cpp
  nimbus/gx_gpu/texture_cache.cpp
  nimbus/input/pad_files.cpp
  nimbus/present.cpp
  nimbus/render_targets.cpp
  nimbus/surface.cpp
  nimbus/window.cpp
  port/audio/dsp_mixer_voices.cpp
  port/console/thp/thp_file.cpp
  src/MapObj/MapObjBase.cpp
  src/Strategic/gxstate/QuadBatch.cpp
  src/Strategic/gxstate/ViewHelpers.cpp
  src/Strategic/shadow/BindShadow.cpp
  src/Strategic/shadow/Markers.cpp
  src/System/LogoDirector.cpp
  src/System/RuvDirectorSetup.cpp
  src/System/RuvDirectorState.cpp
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

function(kvr_unity_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(source_dir DIRECTORY ${dir} PROPERTY SOURCE_DIR)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(sources ${t} SOURCES)
    list(LENGTH sources n)
    if((type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY") AND n GREATER 1)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KVR_UNITY_BATCH})
      foreach(s ${sources})
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${source_dir} NORMALIZE)
        cmake_path(RELATIVE_PATH s BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        if(s IN_LIST KVR_UNITY_ALONE)
          set_source_files_properties(${CMAKE_SOURCE_DIR}/${s} TARGET_DIRECTORY ${t}
                                      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    kvr_unity_directory(${d})
  endforeach()
endfunction()
