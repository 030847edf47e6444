// The wire fuzzer's stage, over the factory's stub world (no map, no box sets: the wire volumes
// reach the wires directly): the GX calls of the wires' strips that the world leaves out.
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DModelInstance.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "port/later_subsystems.h"

void GXBegin(std::uint8_t, std::uint8_t, std::uint16_t) {}
void GXEnd() {}
void GXConfigureColorChannel(std::uint32_t, bool, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t) {}
void GXDefineVtxAttrFormat(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t) {}
void GXDescribeVtxAttr(std::uint32_t, std::uint32_t) {}
void GXResetVtxDescriptor() {}
void GXSetAlphaTest(std::uint32_t, std::uint8_t, std::uint32_t, std::uint32_t, std::uint8_t) {}
void GXSetBlendState(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void GXSetColorChannelCount(std::uint32_t) {}
void GXSetFaceCulling(std::uint32_t) {}
void GXSetLineThickness(std::uint8_t, std::uint32_t) {}
void GXSetTevStageCount(std::uint32_t) {}
void GXSetTevStagePreset(std::uint32_t, std::uint32_t) {}
void GXSetTexGenCount(std::uint32_t) {}

// No command block: every vertex write takes the slow path, which drops it.
namespace nimbus::gx::fifo::detail {
Producer g_producer;
void write_slow(const void*, uint32_t) {}
}  // namespace nimbus::gx::fifo::detail

// No models on the fuzzer's disc: the wires' fittings are never made, so their instance class is
// only declared for the linker.
Z3DModelInstance* createModel(const char*, std::uint32_t) { return nullptr; }
bool entryModelToDrawBuffers(Z3DModelInstance*, const char*, const char*) { return false; }
bool Z3DModelInstance::setup(Z3DModelResource*, std::uint32_t, std::uint32_t, bool) { return false; }
void Z3DModelInstance::calcJoints() {}
void Z3DModelInstance::submit() {}
void Z3DModelInstance::calcJointsAlt() {}
void Z3DModelInstance::calcView() {}

namespace port::interp {
bool capture_points(const void*, float*, std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
void restore_points(const void*, float*) {}
}  // namespace port::interp
