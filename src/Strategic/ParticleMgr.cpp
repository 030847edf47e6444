/*
 * Starts particle effects by id and keeps some alive for an owner. One-shot modes (0 and 2) create
 * an emitter and let it run out; owned modes (1 and 3) record a request in a slot and reuse that
 * slot's emitter. Owned effects must be requested again between calculation passes: perform steps
 * the emitter system, then upkeep restarts effects still wanted and stops the rest. Bound emitters
 * are registered with mFollowers and read the caller's target through a callback. Owned modes need
 * initSlots and mEmitterSystem first. Modes 2 and 3 also take the shared screen image when one is
 * set.
 */
#include "Strategic/ParticleMgr.h"

#include <cmath>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/MathHelpers.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAMath.h"

RuvioParticleManager* gParticleManager = nullptr;

namespace {

// The follow callbacks read the target the emitter was bound with; one instance each serves all.
class TFollowPos : public ZPAEmitterCallback {
public:
  // The target is read again at each calculation, so the emitter tracks the caller's variable.
  // With a null target it keeps its last translation.
  void beforeCalc(ZPAParticleEmitter* e) override {
    if (const auto* p = static_cast<const Vec*>(e->followTarget())) e->mGlobalTranslation = *p;
  }
};
class TFollowMtx : public ZPAEmitterCallback {
public:
  void beforeCalc(ZPAParticleEmitter* e) override {
    if (const auto* m = static_cast<const float(*)[4]>(e->followTarget())) e->placeFromMatrix(m);
  }
};
class TFollowMtxScaled : public ZPAEmitterCallback {
public:
  void beforeCalc(ZPAParticleEmitter* e) override {
    if (const auto* m = static_cast<const float(*)[4]>(e->followTarget())) e->placeScaledFromMatrix(m);
  }
};
TFollowPos gFollowPos;
TFollowMtx gFollowMtx;
TFollowMtxScaled gFollowMtxScaled;

// Modes 0 and 2 are fire-and-forget, 1 and 3 need an owner's repeated request. A mode of 4 or more
// is neither, and the emit methods then return null.
bool oneShot(std::uint8_t mode) { return mode == 0 || mode == 2; }
bool owned(std::uint8_t mode) { return mode == 1 || mode == 3; }


// No more emission and no more life (stop bit, life -1); its particles finish. It drops its
// follow target and callbacks too: an owner that stopped asking may be gone before they would run.
void stopEmitter(ZPAParticleEmitter* e) { e->stopForLostOwner(); }

struct AreaColor {
  std::uint8_t first[3];
  std::uint8_t second[3];
};
// Indexed by the entry that areaColorEntry returns. Entry 6 is never read from here, because
// setEmitterColorByArea replaces it with the current area's entry first.
constexpr AreaColor kAreaColors[8] = {
    {{181, 132, 102}, {98, 14, 0}},  {{255, 227, 168}, {216, 48, 96}}, {{181, 132, 102}, {98, 14, 0}},
    {{110, 103, 87}, {0, 0, 0}},     {{239, 176, 46}, {183, 36, 8}},   {{176, 191, 48}, {0, 115, 108}},
    {{0, 0, 0}, {0, 0, 0}},          {{0, 0, 0}, {0, 0, 0}},
};

// Normalised, or zero for a vector too short to have a direction.
Vec particleDirection(Vec v) {
  const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  // The limit is on the squared length: 1/262144 is 1/512 squared, so vectors up to 1/512 long
  // give zero. This also keeps the division below away from zero.
  if (sq <= 1.0f / 262144.0f) return {0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(sq);
  return {v.x * inv, v.y * inv, v.z * inv};
}

}  // namespace

// One instance serves both setParticleScreenImage, which writes it, and createAt, which reads it
// for new emitters.
TParticleScreenImage& particleScreenImage() {
  static TParticleScreenImage image;
  return image;
}

void setParticleScreenImage(void* image, std::uint32_t size) {
  TParticleScreenImage& screen = particleScreenImage();
  // Publishing the same pointer again skips the restore, so textures already drawing it stay
  // swapped. The restore has to come before the old pointer is overwritten, since it finds the
  // textures by that pointer.
  if (screen.image != nullptr && screen.image != image && gParticleBank != nullptr)
    gParticleBank->mTextureBank.restoreOwnImages(screen.image);
  screen.image = image;
  screen.size = image != nullptr ? size : 0;
}

RuvioParticleManager::RuvioParticleManager(const char* name) : TViewObj(name) {}

RuvioParticleManager::~RuvioParticleManager() {
  // One-shot followers are in no slot, so freeSlots alone would miss them; mFollowers knows both
  // kinds.
  mFollowers.releaseEmitters();
  freeSlots();
  // Another manager may have been published since, and its pointer must survive this one's
  // destruction.
  if (gParticleManager == this) gParticleManager = nullptr;
}

// Stops the emitters still running in slots, then frees the arrays. The emitters must be stopped
// first, while the handles can still be reached. It can be called repeatedly and on half-allocated
// tables: deleted rows are set to null, and the slot count drops to 0, which makes ownedEmitter
// refuse requests.
void RuvioParticleManager::freeSlots() {
  // Without a system the handles have nothing left to resolve against.
  if (mEmitterSystem != nullptr) {
    for (Slot** rows : {mSlots, mScreenSlots}) {
      const std::uint32_t count = rows == mSlots ? kOwnedIds : kOwnedScreenIds;
      for (std::uint32_t row = 0; row < count; ++row) {
        for (std::int32_t i = 0; rows[row] != nullptr && i < mSlotsPerEffect; ++i) {
          if (ZPAParticleEmitter* e = rows[row][i].emitter.get()) stopEmitter(e);
        }
      }
    }
  }
  for (Slot*& s : mSlots) delete[] s, s = nullptr;
  for (Slot*& s : mScreenSlots) delete[] s, s = nullptr;
  mSlotsPerEffect = 0;
}

// All or nothing: if one row can't be allocated, every row is freed and the owned modes stay off.
// mSlotsPerEffect is set last, so on that path freeSlots only deletes the new rows, which hold no
// emitters yet.
void RuvioParticleManager::initSlots(std::uint32_t slotsPerEffect) {
  freeSlots();
  if (slotsPerEffect == 0) return;
  for (Slot*& s : mSlots) s = new (std::nothrow) Slot[slotsPerEffect]();
  for (Slot*& s : mScreenSlots) s = new (std::nothrow) Slot[slotsPerEffect]();
  for (Slot* s : mSlots) {
    if (s == nullptr) return freeSlots();
  }
  for (Slot* s : mScreenSlots) {
    if (s == nullptr) return freeSlots();
  }
  mSlotsPerEffect = static_cast<std::int32_t>(slotsPerEffect);
}

// Mode 1 covers ids 253 to 466 and mode 3 covers 486 to 504. For example, id 488 in mode 3 is row
// 2 of mScreenSlots, while the same id in mode 1 gives null.
RuvioParticleManager::Slot* RuvioParticleManager::slotsOf(std::int32_t id, std::uint8_t mode) const {
  if (mode == 1 && id >= kFirstOwnedId && id < kFirstOwnedId + static_cast<std::int32_t>(kOwnedIds)) {
    return mSlots[id - kFirstOwnedId];
  }
  if (mode == 3 && id >= kFirstOwnedScreenId && id < kFirstOwnedScreenId + static_cast<std::int32_t>(kOwnedScreenIds)) {
    return mScreenSlots[id - kFirstOwnedScreenId];
  }
  return nullptr;
}

// Every emitter of this manager is made here. The mode is handed on as the emitter's group, which
// is how perform later draws modes 2 and 3 apart from 0 and 1. Null without a system or when the
// system makes no emitter.
ZPAParticleEmitter* RuvioParticleManager::createAt(const Vec& position, std::int32_t id, std::uint8_t mode) {
  if (mEmitterSystem == nullptr) return nullptr;
  ZPAParticleEmitter* e = mEmitterSystem->createEmitterAtGroup(position, id, mode, 0, nullptr, nullptr);
  if (e != nullptr && (mode == 2 || mode == 3)) {
    const TParticleScreenImage& screen = particleScreenImage();
    if (screen.image != nullptr) e->swapTexture(screen.image, screen.size, e->textureIndexOf(0));
  }
  return e;
}

// A binding of 0 leaves the emitter where it was created. Otherwise the target pointer is kept,
// not its contents, so the caller's position or matrix must stay valid while the emitter is bound.
void RuvioParticleManager::follow(ZPAParticleEmitter* e, std::uint16_t binding, const void* target) {
  switch (binding) {
    case kFollowPos: e->mEmitterCallback = &gFollowPos; break;
    case kFollowMtxScaled: e->mEmitterCallback = &gFollowMtxScaled; break;
    case kFollowMtx: e->mEmitterCallback = &gFollowMtx; break;
    default: return;
  }
  e->bindOwner(&mFollowers, target);
}

// Makes the emitter a slot asks for, both on a first request and when upkeep restarts one. An
// unbound slot uses its copied position; its target pointer is then only tested for null and never
// read. On failure the handle is emptied, so upkeep tries again as long as the request is
// repeated.
ZPAParticleEmitter* RuvioParticleManager::createForSlot(std::int32_t id, Slot& slot, std::uint8_t mode) {
  const std::uint16_t binding = slot.flags & (kFollowPos | kFollowMtxScaled | kFollowMtx);
  ZPAParticleEmitter* e = nullptr;
  if (slot.target == nullptr) {
    slot.emitter = {};
    return nullptr;
  }
  if (binding == kFollowMtxScaled || binding == kFollowMtx) {
    e = createAt(mtxTranslation(static_cast<const float(*)[4]>(slot.target)), id, mode);
  } else if (binding == kFollowPos) {
    e = createAt(*static_cast<const Vec*>(slot.target), id, mode);
  } else {
    e = createAt(slot.position, id, mode);
  }
  if (e != nullptr) follow(e, binding, slot.target);
  slot.emitter = e != nullptr ? e->handle() : ZPAEmitterHandle{};
  return e;
}

// Picks a slot in three steps: the one where this owner already has a live emitter, then one with
// no emitter and no request this frame, then slot 0 as a last resort. A slot that is requested but
// has no emitter is passed over in the second step because another request has claimed it since
// the last upkeep.
ZPAParticleEmitter* RuvioParticleManager::ownedEmitter(std::int32_t id, const void* target, std::uint8_t mode,
                                                       const void* owner, std::uint16_t binding) {
  // Ids outside the owned tables have no slots: nothing is made for them.
  Slot* slots = slotsOf(id, mode);
  if (slots == nullptr || mSlotsPerEffect <= 0) return nullptr;
  const std::int32_t n = mSlotsPerEffect;
  Slot* chosen = nullptr;
  for (std::int32_t i = 0; i < n && chosen == nullptr; ++i) {
    if (slots[i].emitter.get() != nullptr && slots[i].owner == owner) chosen = &slots[i];
  }
  for (std::int32_t i = 0; i < n && chosen == nullptr; ++i) {
    if (slots[i].emitter.get() == nullptr && (slots[i].flags & kRequested) == 0) chosen = &slots[i];
  }
  if (chosen == nullptr) chosen = &slots[0];
  // kBindingBits includes kRequested, so the old request and binding are cleared together before
  // the new ones are set. Flags 0x0C (requested, kFollowPos) asked for again with kFollowMtx
  // become 0x24.
  chosen->flags = static_cast<std::uint16_t>((chosen->flags & ~kBindingBits) | kRequested | binding);
  chosen->target = target;
  chosen->owner = owner;
  // With binding 0 the target is always a Vec, since emit and emitWithUserData are the callers
  // that pass it.
  if (binding == 0) chosen->position = *static_cast<const Vec*>(target);
  // A running emitter is returned as it is. The position stored above counts only when the effect
  // is restarted.
  if (ZPAParticleEmitter* e = chosen->emitter.get()) return e;
  return createForSlot(id, *chosen, mode);
}

// The position is read during the call only, so a temporary is fine. The owner matters just for
// modes 1 and 3.
ZPAParticleEmitter* RuvioParticleManager::emit(std::int32_t id, const Vec* position, std::uint8_t mode,
                                               const void* owner) {
  if (position == nullptr) return nullptr;
  if (oneShot(mode)) return createAt(*position, id, mode);
  if (owned(mode)) return ownedEmitter(id, position, mode, owner, 0);
  return nullptr;
}

// One-shot modes only, because a slot has no room for angles and a restart would lose them.
ZPAParticleEmitter* RuvioParticleManager::emitWithRotation(std::int32_t id, const Vec* position, std::int16_t rx,
                                                           std::int16_t ry, std::int16_t rz, std::uint8_t mode) {
  if (position == nullptr || !oneShot(mode)) return nullptr;
  ZPAParticleEmitter* e = createAt(*position, id, mode);
  if (e == nullptr) return nullptr;
  e->mGlobalAngles[0] = rx;
  e->mGlobalAngles[1] = ry;
  e->mGlobalAngles[2] = rz;
  // The angles are passed as unsigned 16-bit values, so -16384 goes in as 49152. The matrix is
  // built from the same angles stored above, which keeps the two in step.
  ZPAEulerToMatrix(static_cast<std::uint16_t>(rx), static_cast<std::uint16_t>(ry), static_cast<std::uint16_t>(rz),
                   e->mGlobalRotation);
  return e;
}

// Unlike emit, this keeps the pointer: the position is read again at each calculation and has to
// outlive the binding.
ZPAParticleEmitter* RuvioParticleManager::emitAndBindToPos(std::int32_t id, const Vec* position, std::uint8_t mode,
                                                           const void* owner) {
  if (position == nullptr) return nullptr;
  if (owned(mode)) return ownedEmitter(id, position, mode, owner, kFollowPos);
  if (!oneShot(mode)) return nullptr;
  ZPAParticleEmitter* e = createAt(*position, id, mode);
  if (e != nullptr) follow(e, kFollowPos, position);
  return e;
}

ZPAParticleEmitter* RuvioParticleManager::emitAndBindToMtxPos(std::int32_t id, const float (*mtx)[4],
                                                              std::uint8_t mode, const void* owner) {
  if (mtx == nullptr) return nullptr;
  if (owned(mode)) return ownedEmitter(id, mtx, mode, owner, kFollowMtxScaled);
  if (!oneShot(mode)) return nullptr;
  ZPAParticleEmitter* e = createAt(mtxTranslation(mtx), id, mode);
  if (e != nullptr) follow(e, kFollowMtx, mtx);
  return e;
}

ZPAParticleEmitter* RuvioParticleManager::emitAndBindToMtx(std::int32_t id, const float (*mtx)[4], std::uint8_t mode,
                                                           const void* owner) {
  if (mtx == nullptr) return nullptr;
  if (owned(mode)) return ownedEmitter(id, mtx, mode, owner, kFollowMtx);
  if (!oneShot(mode)) return nullptr;
  ZPAParticleEmitter* e = createAt(mtxTranslation(mtx), id, mode);
  if (e != nullptr) follow(e, kFollowMtxScaled, mtx);
  return e;
}

// Places the emitter once and keeps no pointer, so a matrix on the caller's stack will do.
ZPAParticleEmitter* RuvioParticleManager::emitWithMtx(std::int32_t id, const float (*mtx)[4], std::uint8_t mode) {
  if (mtx == nullptr || !oneShot(mode)) return nullptr;
  ZPAParticleEmitter* e = createAt(mtxTranslation(mtx), id, mode);
  if (e != nullptr) e->placeFromMatrix(mtx);
  return e;
}

// The user data is written on each request. An emitter that upkeep restarts has none from here
// until the owner's next call.
ZPAParticleEmitter* RuvioParticleManager::emitWithUserData(std::int32_t id, const Vec* position, std::uint8_t mode,
                                                           void* userData, const void* owner) {
  if (position == nullptr || !owned(mode)) return nullptr;
  ZPAParticleEmitter* e = ownedEmitter(id, position, mode, owner, 0);
  if (e != nullptr) e->mUserData = userData;
  return e;
}

// Compares this frame's request with the previous one. Requested in both: the effect goes on, and
// is made again if it ran out. Requested only before: it is stopped and the slot released.
// Requested only now: nothing to do, as ownedEmitter has already made it. An owner that stops
// asking thus loses its effect at the first upkeep without a request.
void RuvioParticleManager::upkeep(Slot* slots, std::int32_t id, std::uint8_t mode) {
  if (slots == nullptr) return;
  for (std::int32_t i = 0; i < mSlotsPerEffect; ++i) {
    Slot& s = slots[i];
    ZPAParticleEmitter* e = s.emitter.get();
    if ((s.previousFlags & kRequested) != 0 && (s.flags & kRequested) != 0) {
      // An ended emitter may still have particles or children in flight; it is replaced only when
      // both lists are empty, so they are not cut short.
      if (e != nullptr && (e->mStatus & kZPAEmitterEnded) != 0 && e->mParticles.count() + e->mChildren.count() == 0) {
        stopEmitter(e);
        e = nullptr;
        s.emitter = {};
      }
      if (e == nullptr) createForSlot(id, s, mode);
    } else if ((s.previousFlags & kRequested) != 0) {
      if (e != nullptr) {
        stopEmitter(e);
        s.emitter = {};
        s.owner = nullptr;
        s.target = nullptr;
      }
    }
    // The request bit is cleared here and set again only by ownedEmitter; the binding bits stay,
    // because a restart needs them.
    s.previousFlags = s.flags;
    s.flags = static_cast<std::uint16_t>(s.flags & ~kRequested);
  }
}

void RuvioParticleManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassCalc) != 0) {
    if (mEmitterSystem != nullptr) {
      // The system advances in steps of a sixtieth of a second: a frame that spans two of them
      // calculates twice. Upkeep below still runs once per pass, after the steps, so an effect
      // that ran out in them restarts in the same pass.
      const std::int32_t steps = static_cast<std::int32_t>(getSixtiethsPerFrame());
      for (std::int32_t i = 0; i < steps; ++i) mEmitterSystem->calcAll();
    }
    for (std::uint32_t row = 0; row < kOwnedScreenIds; ++row) {
      upkeep(mScreenSlots[row], kFirstOwnedScreenId + static_cast<std::int32_t>(row), 3);
    }
    for (std::uint32_t row = 0; row < kOwnedIds; ++row) {
      upkeep(mSlots[row], kFirstOwnedId + static_cast<std::int32_t>(row), 1);
    }
  }
  if ((passFlags & kZSGPassDraw) != 0 && mEmitterSystem != nullptr) {
    if ((passFlags & 0x40000000u) != 0) {
      resetModelGXState();
      // The field of view and aspect here stand in only while there is no camera. Groups 0 and 1
      // below use fixed values regardless of the camera.
      ZPADrawView view = {context.view, 45.0f, 4.0f / 3.0f};
      if (gpCamera != nullptr) {
        view.fieldOfView = gpCamera->getFovy();
        view.aspect = gpCamera->getAspect();
      }
      mEmitterSystem->drawGroup(view, 2);
      mEmitterSystem->drawGroup(view, 3);
    }
    if ((passFlags & 0x80000000u) != 0) {
      const ZPADrawView view = {context.view, 45.0f, 1.218f};
      mEmitterSystem->drawGroup(view, 0);
      mEmitterSystem->drawGroup(view, 1);
    }
  }
}

// Runs the same sixtieth steps as the manager but draws every group, without looking at the two
// high pass bits.
void EmitterViewObj::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mSystem == nullptr) return;
  if ((passFlags & kZSGPassCalc) != 0) {
    const std::int32_t steps = static_cast<std::int32_t>(getSixtiethsPerFrame());
    for (std::int32_t i = 0; i < steps; ++i) mSystem->calcAll();
  }
  if ((passFlags & kZSGPassDraw) != 0) mSystem->drawAll({context.view, 45.0f, 1.218f});
}

// Area 1 is the one that depends on the scenario: 3 in scenario 5, otherwise 2. Unlisted areas
// give 0. The result is never 6, so setEmitterColorByArea can use it directly as a table index.
std::uint8_t areaColorEntry(std::uint8_t area, std::uint8_t scenario) {
  switch (area) {
    case 0: case 9: case 57: return 1;
    case 1: return scenario == 5 ? 3 : 2;
    case 2: case 55: return 2;
    case 3: return 3;
    case 6: case 7: case 14: case 56: return 5;
    case 8: return 4;
    default: return 0;
  }
}

void setEmitterColorByArea(ZPAParticleEmitter* emitter, std::uint8_t entry) {
  // An entry above 7 would read past the table; the emitter then keeps its colours.
  if (emitter == nullptr || entry > 7) return;
  if (entry == 6) {
    const TRuvDirector* director = TRuvDirector::current();
    entry = director != nullptr ? areaColorEntry(director->mArea, director->mScenario) : 0;
  }
  const AreaColor& c = kAreaColors[entry];
  emitter->mGlobalPrmColour.r = c.first[0];
  emitter->mGlobalPrmColour.g = c.first[1];
  emitter->mGlobalPrmColour.b = c.first[2];
  for (int i = 0; i < 3; ++i) emitter->mGlobalEnvColour[i] = c.second[i];
}

// Does nothing except on stage ticks divisible by 20, so it can be called every frame.
void emitEffectPairEvery20Frames(const Vec* position, const Vec* direction, bool withFirst) {
  const TRuvDirector* director = TRuvDirector::current();
  if (gParticleManager == nullptr || director == nullptr || position == nullptr || direction == nullptr) return;
  if (director->mTick % 20 != 0) return;
  const Vec d = *direction;
  // Builds two axes at right angles to the direction and to each other. Direction (0, 1, 0) gives
  // c2 = (0, 0, 1) and c0 = (1, 0, 0), so the matrix has no rotation. The direction itself goes in
  // as the second column unnormalised, so its length carries into the matrix.
  const Vec c2 = particleDirection({0.0f, -d.z, d.y});
  const Vec c0 = particleDirection({d.y * d.y + d.z * d.z, -d.x * d.y, -d.x * d.z});
  Mtx m = {{c0.x, d.x, c2.x, position->x}, {c0.y, d.y, c2.y, position->y}, {c0.z, d.z, c2.z, position->z}};
  if (withFirst) gParticleManager->emitWithMtx(472, m, 2);
  gParticleManager->emitWithMtx(473, m, 2);
}

bool emitEffectPair53(const Vec* position) {
  if (gParticleManager == nullptr) return false;
  // Both results are taken before they are combined, so the second effect starts even if the first
  // fails.
  const bool first = gParticleManager->emit(53, position, 0, nullptr) != nullptr;
  const bool second = gParticleManager->emit(54, position, 0, nullptr) != nullptr;
  return first && second;
}

namespace {
// Modes 3 and 1 are owned, so the caller must repeat this each frame with the same owner and a
// matrix that stays valid. All three effects are requested whatever the others return.
bool emitMtxSet(const float (*mtx)[4], const void* owner, std::int32_t screenId, std::int32_t a, std::int32_t b) {
  if (gParticleManager == nullptr) return false;
  const bool s = gParticleManager->emitAndBindToMtxPos(screenId, mtx, 3, owner) != nullptr;
  const bool x = gParticleManager->emitAndBindToMtxPos(a, mtx, 1, owner) != nullptr;
  const bool y = gParticleManager->emitAndBindToMtxPos(b, mtx, 1, owner) != nullptr;
  return s && x && y;
}
}  // namespace

bool emitMtxEffectSet489(const float (*mtx)[4], const void* owner) { return emitMtxSet(mtx, owner, 489, 266, 267); }
bool emitMtxEffectSet488(const float (*mtx)[4], const void* owner) { return emitMtxSet(mtx, owner, 488, 263, 264); }
