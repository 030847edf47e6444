# Fuzz targets of the 2D library: screen layouts with their resources (z2d_layout) and fonts with
# text through the text writer (z2d_font), compiled from the library's units, the utility units
# they use and the GX API with its decoder; the layers below answer from z2d_fuzz_env.cpp.
# Seeds: tools/fixtures/layout (kvr_mklayout seeds tests/fuzz/corpus/z2d_layout tests/fuzz/corpus/z2d_font).
find_package(fmt REQUIRED)
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
set(gx ${CMAKE_SOURCE_DIR}/nimbus/gx)
set(mtx ${CMAKE_SOURCE_DIR}/port/console/mtx)
set(kvr_z2d_fuzz_sources
  z2d_fuzz_env.cpp nimbus_fuzz_quiet.cpp nimbus_fuzz_config.cpp
  ${zsrc}/Z2D/Z2DDrawContext.cpp ${zsrc}/Z2D/Z2DLayoutRead.cpp ${zsrc}/Z2D/Z2DPaneNode.cpp
  ${zsrc}/Z2D/Z2DPicturePane.cpp ${zsrc}/Z2D/Z2DScreen.cpp ${zsrc}/Z2D/Z2DTextBoxPane.cpp
  ${zsrc}/Z2D/Z2DTextWriter.cpp ${zsrc}/Z2D/Z2DWindowPane.cpp
  ${zsrc}/Zutil/ZTLTexture.cpp ${zsrc}/Zutil/ZTLResFont.cpp ${zsrc}/Zutil/ZTLFontData.cpp ${zsrc}/Zutil/ZTLFontGX.cpp
  ${zsrc}/Zutil/ZTLFontBase.cpp ${zsrc}/Zutil/ZTLResourceRef.cpp
  ${zsrc}/Zstream/ZSPStream.cpp ${zsrc}/Zcontainer/ZSPPtrList.cpp ${zsrc}/Zscene/ZSGNameRef.cpp ${zsrc}/Zcontainer/ZGTNodeList.cpp
  ${zsrc}/Zcore/ZCOArchivePri.cpp ${zsrc}/Zcore/ZCOErrorText.cpp
  ${mtx}/mtx.cpp ${mtx}/mtx_projection.cpp ${mtx}/vec.cpp ${mtx}/rsqrt_estimate.cpp
  ${gx}/fifo.cpp ${gx}/gx_copy.cpp ${gx}/gx_query.cpp ${gx}/gx_shapes.cpp ${gx}/gx_startup.cpp ${gx}/gx_tev.cpp
  ${gx}/gx_texture.cpp ${gx}/gx_transform.cpp ${gx}/gx_vertex.cpp
  ${gx}/decode.cpp ${gx}/encode.cpp ${gx}/processor_calls.cpp ${gx}/state.cpp ${gx}/stream.cpp ${gx}/viewport.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/log.cpp ${CMAKE_SOURCE_DIR}/nimbus/thread_options.cpp)
foreach(target z2d_layout z2d_font)
  kvr_add_fuzz_target(${target} SOURCES ${target}.cpp UNITS ${kvr_z2d_fuzz_sources} LIBS kvr_platform fmt::fmt)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
