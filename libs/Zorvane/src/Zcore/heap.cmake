# The kernel's heaps: the heap tree and its kinds (expanded, solid, OS-backed).
target_sources(kvr_zcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZCOExpHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOExpHeapIndex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOHeapOS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOSolidHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOStdHeap.cpp
)
target_link_libraries(kvr_zcore PUBLIC kvr_zcontainer kvr_platform kvr_console_os kvr_console_osheap)
# Engine and game code test the result of new against null (heaps never throw): keep the compiler
# from assuming that a replaceable operator new cannot return null.
target_compile_options(kvr_zcore PUBLIC $<$<CXX_COMPILER_ID:GNU>:-fcheck-new>)

# The global operator new and delete of the game programs. An object library, so that its
# definitions always replace the runtime's in the programs that link it, and only there.
add_library(kvr_zcore_global_new OBJECT ${CMAKE_CURRENT_LIST_DIR}/ZCOGlobalNew.cpp)
target_link_libraries(kvr_zcore_global_new PUBLIC kvr_zcore)
