/*
 * Fills the hook tables of the 3D, particle and scene libraries with functions of the PC layer and
 * small adapters, so those libraries can call out without knowing the other side. The model and
 * particle entries forward to port::interp, while most scene entries write straight into the
 * global gZ3DSys. Two of the install functions share the table returned by Z3DPort() but set
 * different entries, so either may run first.
 */
#include "System/GXHooks.h"

#include <cstring>
#include <new>

#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zscene/ZSGPort.h"
#include "port/interp_joints.h"
#include "port/interp_particles.h"
#include "port/interp_texmtx.h"
#include "port/main.h"

void installModelDisplayLists() { Z3DPort().callDisplayList = &port::call_display_list; }

void installModelInterpolation() {
  // The model arrives as an untyped pointer, so the cast holds only while captures register a
  // Z3DModelInstance, as the hooks below do.
  port::interp::set_joint_parent_path([](const void* model, std::int32_t* out, std::uint32_t capacity) {
    return static_cast<const Z3DModelInstance*>(model)->jointIndexPath(out, capacity);
  });
  Z3DPortHooks& hooks = Z3DPort();
  hooks.captureModelJoints = [](Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount, Mtx* envelopes,
                                std::uint32_t envelopeCount) {
    return port::interp::capture_model_joints(model, joints, jointCount, envelopes, envelopeCount);
  };
  hooks.restoreModelJoints = [](Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount, Mtx* envelopes,
                                std::uint32_t envelopeCount) {
    port::interp::copy_saved_matrices(model, joints, jointCount, envelopes, envelopeCount);
  };

  // Texture matrices: stored while materials record their lists, patched in display frames.
  port::interp::set_texmtx_recalc([](const void* texmtx, const float (*effect)[4], const float (*view)[4], bool flag,
                                     const port::interp::TexTransform* previous,
                                     const port::interp::TexTransform& transform, float weight, float out[12]) {
    // The two transform types are unrelated, so their bytes are copied across. The assert catches
    // a change of size, but not two fields of equal size changing places.
    static_assert(sizeof(Z3DTexSRT) == sizeof(port::interp::TexTransform));
    Z3DTexSRT from{}, to{};
    if (previous != nullptr) std::memcpy(&from, previous->data(), sizeof from);
    std::memcpy(&to, transform.data(), sizeof to);
    // The calculation puts the record back bit for bit after it.
    auto* matrix = const_cast<Z3DTexMatrix*>(static_cast<const Z3DTexMatrix*>(texmtx));
    // Without a previous transform a null goes in, not the zeroed `from`, so calcBlended can tell
    // a missing start from a transform of zeros.
    matrix->calcBlended(effect, view, flag ? 1u : 0u, previous != nullptr ? &from : nullptr, to, weight, out);
  });
  hooks.setTexMtxModelMatrix = [](const Mtx model) { port::interp::note_texmtx_effect(model); };
  hooks.setTexMtxRecording = [](std::uint32_t flag) { port::interp::set_texmtx_capture(flag != 0); };
  hooks.captureTexMatrix = [](const Z3DModelInstance* model, const Z3DTexMatrix* record, const void* words,
                              std::uint32_t floatCount, bool useModel, const Z3DTexSRT* srt, const Mtx result,
                              const Mtx view) {
    port::interp::capture_state(model, record, words, floatCount, useModel, srt, &result[0][0], view);
  };
  hooks.applyInterpolationState = [](Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount, Z3DSys* sys) {
    // The view matrix is read from `sys` at the moment of the call, not when the hook is
    // installed.
    port::interp::apply_state(model, joints, jointCount, sys->mViewMatrix);
  };
}

void installParticleInterpolation() {
  ZPAInterpolation() = {[](void* particle, float position[3], float age) {
                          port::interp::interpolate_particles(particle, position, age);
                        },
                        &port::interp::restore_particles};
}

namespace {

// A buffer that cannot get its buckets is no buffer: the draw buffer keeps null and draws nothing.
Z3DPacketBuffer* newPacketBuffer(std::uint32_t buckets) {
  // No reference is kept here: the caller gets either a buffer whose setup succeeded or null.
  auto* buffer = new (std::nothrow) Z3DPacketBuffer();
  if (buffer != nullptr && !buffer->setup(buckets)) {
    delete buffer;
    buffer = nullptr;
  }
  return buffer;
}

}  // namespace

void installSceneDrawBuffers() {
  ZSGModelLibrary& lib = ZSGModels();
  // The clear and draw entries dereference their buffer unchecked, so the null that
  // newPacketBuffer can return must not reach them.
  lib.newPacketBuffer = &newPacketBuffer;
  lib.clearPacketBuffer = [](Z3DPacketBuffer* buffer) { buffer->clear(); };
  lib.drawPacketBuffer = [](Z3DPacketBuffer* buffer) { buffer->drawAll(); };
  // Just the pointer is stored, so the buffer has to outlive its use by gZ3DSys or be replaced
  // first. The view matrix below is copied instead.
  lib.setOpaqueBuffer = [](Z3DPacketBuffer* buffer) { gZ3DSys.mOpaqueBuffer = buffer; };
  lib.setTranslucentBuffer = [](Z3DPacketBuffer* buffer) { gZ3DSys.mTranslucentBuffer = buffer; };
  lib.setDrawMode = [](std::uint32_t mode) { gZ3DSys.mDrawMode = mode; };
  lib.setViewMatrix = [](const Mtx view) { MTXCopyMatrix(view, gZ3DSys.mViewMatrix); };
  lib.resetDrawState = [] { gZ3DSys.resetDrawState(); };
}
