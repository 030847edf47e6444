// The particle world: fixed pools of particles, emitters and fields made once, eight groups of
// live emitters, and up to eight resource banks that emitters are created from by id.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "port/console/mtx/mtx.h"

class ZCOHeap;
class ZPAPool;
class ZPAResourceBank;
class ZPAParticleEmitter;
class ZPAEmitterCallback;
class ZPAParticleCallback;

struct ZPADrawView {
  const float (*viewMtx)[4];
  float fieldOfView;  // degrees, vertical
  float aspect;
};

// Hooks of the display-frame interpolation, installed by the PC layer's interpolation when it
// runs; without them the logic positions are drawn. `interpolate` may replace the position in
// place; `restore` puts back every position replaced since its last call.
struct ZPAInterpolationHooks {
  void (*interpolate)(void* particle, float position[3], float age) = nullptr;
  void (*restore)() = nullptr;
};
ZPAInterpolationHooks& ZPAInterpolation();

class ZPAEmitterSystem {
public:
  static constexpr std::uint32_t kGroups = 8;
  static constexpr std::uint32_t kBanks = 8;

  // Null heap: the current heap. Check valid(): false when a pool could not be made.
  ZPAEmitterSystem(ZPAResourceBank* bank, std::uint32_t particleCount, std::uint32_t emitterCount,
                   std::uint32_t fieldCount, ZCOHeap* heap);
  // Frees every emitter, destroys the records and gives the pools back to their heap.
  ~ZPAEmitterSystem();
  ZPAEmitterSystem(const ZPAEmitterSystem&) = delete;
  ZPAEmitterSystem& operator=(const ZPAEmitterSystem&) = delete;

  bool valid() const { return mValid; }
  void setBank(std::uint32_t slot, ZPAResourceBank* bank) {
    if (slot < kBanks) mBanks[slot] = bank;
  }

  ZPAParticleEmitter* createEmitter(std::int32_t resourceId, std::uint32_t group, std::uint32_t bank,
                                    ZPAEmitterCallback* emitterCallback, ZPAParticleCallback* particleCallback);
  ZPAParticleEmitter* createEmitterAtGroup(const Vec& position, std::int32_t resourceId, std::uint32_t group,
                                           std::uint32_t bank, ZPAEmitterCallback* emitterCallback,
                                           ZPAParticleCallback* particleCallback);
  ZPAParticleEmitter* createEmitterAtPosition(const Vec& position, std::int32_t resourceId,
                                              ZPAEmitterCallback* emitterCallback, ZPAParticleCallback* particleCallback);
  bool createEmitterAt(const Vec& position, std::int32_t resourceId, ZPAEmitterCallback* emitterCallback,
                       ZPAParticleCallback* particleCallback);
  void destroyEmitter(ZPAParticleEmitter* emitter);
  void destroyAllEmitters();

  void calcGroup(std::uint32_t group);
  void calcAll();
  void calcGroupChecked(std::uint32_t group);
  void drawGroup(const ZPADrawView& view, std::uint32_t group);
  void drawAll(const ZPADrawView& view);
  void drawGroupChecked(const ZPADrawView& view, std::uint32_t group);
  void drawAllDefaultView(const float (*viewMtx)[4]);

  std::uint32_t countEmitters() const;
  std::uint32_t countParticles() const;
  std::uint32_t countChildParticles() const;

  ZSPPtrList mParticleFreeList;
  ZPAPool* mParticleHeap = nullptr;
  std::uint32_t mParticleCapacity = 0;
  ZSPPtrList mEmitterFreeList;
  ZPAPool* mEmitterHeap = nullptr;
  std::uint32_t mEmitterCapacity = 0;
  ZSPPtrList mFieldFreeList;
  ZPAPool* mFieldHeap = nullptr;
  std::uint32_t mFieldCapacity = 0;
  float mSystemTick = 0;
  float mSystemTickStep = 1;
  ZSPPtrList mGroups[kGroups];
  ZPAResourceBank* mBanks[kBanks] = {};
  std::int32_t mLastCreatedValid = 0;
  ZPAParticleEmitter* mLastCreated = nullptr;

private:
  // The emitter's particles and fields back to the free lists, out of its group, to the head of
  // the free emitters. No callback is called.
  void freeEmitter(ZPAParticleEmitter* emitter);

  bool mValid = false;
};
