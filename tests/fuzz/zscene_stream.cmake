# Fuzz target of scene streams (block headers, the factory, every engine type's class data and the
# frame passes), compiled from the scene units with empty answers from the layers below.
# Seeds: tools/fixtures/scene (kvr_mkscene tests/fuzz/corpus/zscene_stream tests/fuzz/corpus/zutil_tables).
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
kvr_add_fuzz_target(zscene_stream SOURCES zscene_stream.cpp UNITS zscene_fuzz_stubs.cpp
  ${zsrc}/Zscene/ZSGActor.cpp ${zsrc}/Zscene/ZSGCamera.cpp ${zsrc}/Zscene/ZSGDrawBuf.cpp
  ${zsrc}/Zscene/ZSGFactory.cpp ${zsrc}/Zscene/ZSGNameRef.cpp ${zsrc}/Zscene/ZSGPort.cpp
  ${zsrc}/Zscene/ZSGRenderMode.cpp ${zsrc}/Zscene/ZSGViewObj.cpp
  ${zsrc}/Zstream/ZSPStream.cpp ${zsrc}/Zcontainer/ZGTNodeList.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/mtx_projection.cpp
  ${CMAKE_SOURCE_DIR}/port/console/mtx/vec.cpp ${CMAKE_SOURCE_DIR}/port/console/mtx/rsqrt_estimate.cpp)
set_tests_properties(zscene_stream PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
