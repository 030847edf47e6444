// The game's particle manager: effects started by id at a position or matrix, one-shot or kept
// alive per owner for as long as the owner asks for them every frame, over the main emitter
// system; and the view object of the 2D screen effects' emitter system.
#pragma once

#include <cstdint>

#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class ZPAEmitterSystem;

class RuvioParticleManager : public TViewObj {
public:
  // Effect ids with owner slots: mode 1 ids, then mode 3 ids.
  static constexpr std::int32_t kFirstOwnedId = 253;
  static constexpr std::uint32_t kOwnedIds = 214;
  static constexpr std::int32_t kFirstOwnedScreenId = 486;
  static constexpr std::uint32_t kOwnedScreenIds = 19;

  // Slot flag bits.
  enum : std::uint16_t {
    kRequested = 0x04,
    kFollowPos = 0x08,
    kFollowMtxScaled = 0x10,
    kFollowMtx = 0x20,
    kBindingBits = 0x3C,
  };

  struct Slot {
    const void* owner;
    const void* target;  // three f32, or a 3x4 matrix
    std::uint16_t previousFlags;
    std::uint16_t flags;
    // Resolves to null once the system has freed the emitter (it ended on its own).
    ZPAEmitterHandle emitter;
    // An unbound request's position by value: callers may pass a temporary, gone by the upkeep
    // that restarts an effect which ran out.
    Vec position;
  };

  explicit RuvioParticleManager(const char* name = "RuvioParticleManager");
  ~RuvioParticleManager() override;

  // n slots per owned id; n of 0 leaves the owned modes nothing to choose and they make nothing.
  // Emitters of slots made before are stopped: nothing else would ever stop them.
  void initSlots(std::uint32_t slotsPerEffect);

  ZPAParticleEmitter* emit(std::int32_t id, const Vec* position, std::uint8_t mode, const void* owner);
  ZPAParticleEmitter* emitWithRotation(std::int32_t id, const Vec* position, std::int16_t rx, std::int16_t ry,
                                       std::int16_t rz, std::uint8_t mode);
  ZPAParticleEmitter* emitAndBindToPos(std::int32_t id, const Vec* position, std::uint8_t mode, const void* owner);
  ZPAParticleEmitter* emitAndBindToMtxPos(std::int32_t id, const float (*mtx)[4], std::uint8_t mode, const void* owner);
  ZPAParticleEmitter* emitAndBindToMtx(std::int32_t id, const float (*mtx)[4], std::uint8_t mode, const void* owner);
  ZPAParticleEmitter* emitWithMtx(std::int32_t id, const float (*mtx)[4], std::uint8_t mode);
  ZPAParticleEmitter* emitWithUserData(std::int32_t id, const Vec* position, std::uint8_t mode, void* userData,
                                       const void* owner);

  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The slot array of an owned id in a mode (1 or 3); null outside the tables or before initSlots.
  Slot* slotsOf(std::int32_t id, std::uint8_t mode) const;

  Slot* mSlots[kOwnedIds] = {};
  Slot* mScreenSlots[kOwnedScreenIds] = {};
  std::int32_t mSlotsPerEffect = 0;
  ZPAEmitterSystem* mEmitterSystem = nullptr;

private:
  ZPAParticleEmitter* ownedEmitter(std::int32_t id, const void* target, std::uint8_t mode, const void* owner,
                                   std::uint16_t binding);
  ZPAParticleEmitter* createForSlot(std::int32_t id, Slot& slot, std::uint8_t mode);
  ZPAParticleEmitter* createAt(const Vec& position, std::int32_t id, std::uint8_t mode);
  void follow(ZPAParticleEmitter* emitter, std::uint16_t binding, const void* target);
  void upkeep(Slot* slots, std::int32_t id, std::uint8_t mode);
  void freeSlots();

  // Emitters that read a target through their follow callback; stopped when the manager goes.
  ZPAEmitterOwner mFollowers;
};
extern RuvioParticleManager* gParticleManager;

// Calculates and draws another emitter system (the 2D screen effects).
class EmitterViewObj : public TViewObj {
public:
  EmitterViewObj(ZPAEmitterSystem* system, const char* name = "<EmitterViewObj>") : TViewObj(name), mSystem(system) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  ZPAEmitterSystem* mSystem;
};

// The image that screen-textured effects draw with (the frame-buffer copy); null leaves their
// own texture. Set by the screen texture when it makes its image.
struct TParticleScreenImage {
  void* image = nullptr;
  std::uint32_t size = 0;
};
TParticleScreenImage& particleScreenImage();
// Publishes the screen image (null: none). The bank textures drawing the image it replaces get
// their own back first: the swap is made in the shared bank and would outlive the image.
void setParticleScreenImage(void* image, std::uint32_t size);

// An emitter's two colours from the area colour table; entry 6 picks the current area's entry.
void setEmitterColorByArea(ZPAParticleEmitter* emitter, std::uint8_t entry);
// The table entry of an area in a scenario.
std::uint8_t areaColorEntry(std::uint8_t area, std::uint8_t scenario);
// Effects 472 (with `withFirst`) and 473 every twentieth stage frame, along the direction.
void emitEffectPairEvery20Frames(const Vec* position, const Vec* direction, bool withFirst);
bool emitEffectPair53(const Vec* position);
bool emitMtxEffectSet489(const float (*mtx)[4], const void* owner);
bool emitMtxEffectSet488(const float (*mtx)[4], const void* owner);
