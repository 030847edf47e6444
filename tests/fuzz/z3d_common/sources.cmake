# The model library's units with what they need below them (display-list writer, matrix library,
# name tables, the GX decoder) for its fuzz targets, which list them ahead of their own units and
# link fmt::fmt for the log; the console OS, the FIFO and the few GX calls of a shape draw are the
# stubs of tests/fuzz/z3d_fuzz_stubs.cpp.
include_guard(GLOBAL)
set(z3d ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Z3D)
set(gx ${CMAKE_SOURCE_DIR}/nimbus/gx)
set(mtx ${CMAKE_SOURCE_DIR}/port/console/mtx)
set(kvr_z3d_fuzz_units
  ${CMAKE_CURRENT_LIST_DIR}/../z3d_fuzz_stubs.cpp ${CMAKE_CURRENT_LIST_DIR}/../nimbus_fuzz_quiet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../nimbus_fuzz_config.cpp
  ${z3d}/Z3DAnimation.cpp ${z3d}/Z3DAnimLoader.cpp ${z3d}/Z3DBlockFactory.cpp ${z3d}/Z3DChannelBlock.cpp
  ${z3d}/Z3DDeformer.cpp ${z3d}/Z3DDisplayList.cpp
  ${z3d}/Z3DFifoWriters.cpp ${z3d}/Z3DGDWriters.cpp ${z3d}/Z3DIndirectBlock.cpp ${z3d}/Z3DJointCalc.cpp
  ${z3d}/Z3DLight.cpp ${z3d}/Z3DMaterial.cpp ${z3d}/Z3DMatReader.cpp ${z3d}/Z3DModelInstance.cpp
  ${z3d}/Z3DModelLoader.cpp ${z3d}/Z3DModelResource.cpp ${z3d}/Z3DPacket.cpp ${z3d}/Z3DPacketBuffer.cpp
  ${z3d}/Z3DPixelBlock.cpp ${z3d}/Z3DPort.cpp ${z3d}/Z3DShape.cpp ${z3d}/Z3DSwap.cpp ${z3d}/Z3DSys.cpp
  ${z3d}/Z3DTevBlock.cpp ${z3d}/Z3DTevStage.cpp ${z3d}/Z3DTexCoordBlock.cpp ${z3d}/Z3DTexMatrix.cpp
  ${z3d}/Z3DTexture.cpp ${z3d}/Z3DTransform.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zmath/ZMath.cpp ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zcore/ZCOErrorText.cpp
  ${CMAKE_SOURCE_DIR}/libs/Zorvane/src/Zutil/ZTLNameTable.cpp
  ${CMAKE_SOURCE_DIR}/port/console/gd/gd.cpp ${CMAKE_SOURCE_DIR}/port/console/gd/gd_state.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/input/address.cpp
  ${mtx}/mtx.cpp ${mtx}/mtx_projection.cpp ${mtx}/vec.cpp ${mtx}/rsqrt_estimate.cpp
  ${gx}/decode.cpp ${gx}/encode.cpp ${gx}/processor_calls.cpp ${gx}/state.cpp ${gx}/stream.cpp ${gx}/viewport.cpp
  ${CMAKE_SOURCE_DIR}/nimbus/log.cpp)

# The fixture writers, for the models that fuzz targets bind animations to.
set(fixtures ${CMAKE_SOURCE_DIR}/tools/fixtures)
set(kvr_z3d_fuzz_fixture_units ${fixtures}/model/model_writer.cpp ${fixtures}/model/mat_writer.cpp
  ${fixtures}/model/tex_writer.cpp ${fixtures}/model/anim_writer.cpp ${fixtures}/font/texture_image.cpp
  ${fixtures}/scene/tables_writer.cpp ${fixtures}/gx/gx_texels.cpp)
