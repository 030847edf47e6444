// The wire fuzzer's stage: no box sets (the wire volumes reach the wires directly) and GX calls
// that draw nothing.
#include "Camera/CubeVolume.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"

TCubeVolumeSet* gCubeSets[kCubeKindCount] = {};
TCubeVolumeSet::~TCubeVolumeSet() = default;
void TCubeVolumeSet::load(ZSPInputStream&) {}
const TCubeVolumeSet::Box* TCubeVolumeSet::cube(std::int32_t) const { return nullptr; }
std::int32_t TCubeVolumeSet::findCube(const Vec&) const { return -1; }

void GXBegin(std::uint8_t, std::uint8_t, std::uint16_t) {}
void GXEnd() {}
void GXConfigureColorChannel(std::uint32_t, bool, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t) {}
void GXDefineVtxAttrFormat(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t) {}
void GXDescribeVtxAttr(std::uint32_t, std::uint32_t) {}
void GXResetVtxDescriptor() {}
void GXSelectPosMatrix(std::uint32_t) {}
void GXSetAlphaTest(std::uint32_t, std::uint8_t, std::uint32_t, std::uint32_t, std::uint8_t) {}
void GXSetBlendState(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void GXSetChannelMaterial(std::uint32_t, GXColor) {}
void GXSetColorChannelCount(std::uint32_t) {}
void GXSetFaceCulling(std::uint32_t) {}
void GXSetLineThickness(std::uint8_t, std::uint32_t) {}
void GXSetTevStageCount(std::uint32_t) {}
void GXSetTevStagePreset(std::uint32_t, std::uint32_t) {}
void GXSetTevStageSources(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void GXSetTexGenCount(std::uint32_t) {}
void GXUploadPosMatrix(const float (*)[4], std::uint32_t) {}

// No command block: every vertex write takes the slow path, which drops it.
namespace nimbus::gx::fifo::detail {
Producer g_producer;
void write_slow(const void*, uint32_t) {}
}  // namespace nimbus::gx::fifo::detail
