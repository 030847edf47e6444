# Fuzz target of the material factory over MAT3 and MAT2 blocks, compiled from the model library's
# units with the display-list writer, the matrix library and the GX decoder (no GX API, no console
# OS: tests/fuzz/z3d_fuzz_stubs.cpp). Seeds: tools/fixtures/model (make_fuzz_seeds.sh).
find_package(fmt REQUIRED)
set(z3d ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Z3D)
set(gx ${CMAKE_SOURCE_DIR}/nimbus/gx)
set(mtx ${CMAKE_SOURCE_DIR}/port/console/mtx)
kvr_add_fuzzer(z3d_material SOURCES z3d_material.cpp z3d_fuzz_stubs.cpp nimbus_fuzz_config.cpp
  ${z3d}/Z3DBlockFactory.cpp ${z3d}/Z3DChannelBlock.cpp ${z3d}/Z3DDisplayList.cpp ${z3d}/Z3DGDWriters.cpp
  ${z3d}/Z3DIndirectBlock.cpp ${z3d}/Z3DLight.cpp ${z3d}/Z3DMaterial.cpp ${z3d}/Z3DMatReader.cpp
  ${z3d}/Z3DPacket.cpp ${z3d}/Z3DPixelBlock.cpp ${z3d}/Z3DPort.cpp ${z3d}/Z3DSys.cpp ${z3d}/Z3DTevBlock.cpp
  ${z3d}/Z3DTevStage.cpp ${z3d}/Z3DTexCoordBlock.cpp ${z3d}/Z3DTexMatrix.cpp ${z3d}/Z3DTexture.cpp
  ${z3d}/Z3DTransform.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zmath/ZMath.cpp ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCOErrorText.cpp
  ${CMAKE_SOURCE_DIR}/port/console/gd/gd.cpp ${CMAKE_SOURCE_DIR}/port/console/gd/gd_state.cpp
  ${mtx}/mtx.cpp ${mtx}/mtx_projection.cpp ${mtx}/vec.cpp ${mtx}/rsqrt_estimate.cpp
  ${gx}/decode.cpp ${gx}/encode.cpp ${gx}/processor_calls.cpp ${gx}/state.cpp ${gx}/stream.cpp ${gx}/viewport.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/log.cpp
  LIBS fmt::fmt)
target_include_directories(z3d_material PRIVATE ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
set_tests_properties(z3d_material PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
