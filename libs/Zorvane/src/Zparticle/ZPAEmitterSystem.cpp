// The particle world's pools, groups and banks; creation and deletion of emitters, and the
// group passes of calculation and drawing.
#include "Zparticle/ZPAEmitterSystem.h"

#include <initializer_list>
#include <new>

#include "Zcore/ZCOHeap.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAHeap.h"
#include "Zparticle/ZPAResource.h"

namespace {

// Rounds up to a multiple of 16: 0x51 gives 0x60, while 0x50 stays as it is.
constexpr std::uint32_t roundUp16(std::uint32_t n) { return (n + 15u) & ~15u; }

// A solid heap that holds exactly `count` records of T, each constructed, prepended to `list` and
// handed to `after`.
template <class T, class After>
ZPAPool* makePool(ZCOHeap* parent, std::uint32_t count, ZSPPtrList& list, After after) {
  // The size is computed in 64 bits so that a large count cannot wrap to a small heap; a total
  // above 0xFFFFFFF0 is refused before the narrowing cast below.
  const std::uint64_t bytes = std::uint64_t{ZPAPoolOverhead()} + std::uint64_t{count} * roundUp16(sizeof(T));
  if (bytes > 0xFFFFFFF0u) return nullptr;
  ZPAPool* heap = ZPAPoolCreate(parent, static_cast<std::uint32_t>(bytes));
  if (heap == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    void* record = ZPAPoolAlloc(heap, sizeof(T), 16);
    T* object = ::new (record) T();
    // Prepending leaves the list in reverse order of construction, so the record built last is the
    // first one handed out.
    list.prepend(&object->mLink);
    after(*object);
  }
  return heap;
}

// Destroys only the records that are in `list`, so each record in use must be back there before
// the call. A null heap is skipped, which lets a system with some pools missing be torn down. The
// link is embedded in its record and is therefore taken off the list before the destructor runs.
template <class T>
void dropPool(ZPAPool*& heap, ZSPPtrList& list) {
  if (heap == nullptr) return;
  while (ZSPPtrLink* link = list.first()) {
    list.remove(link);
    link->objectAs<T>()->~T();
  }
  ZPAPoolDestroy(heap);
  heap = nullptr;
}

}  // namespace

// One set of hooks for the process, constructed on the first call and shared by every system.
ZPAInterpolationHooks& ZPAInterpolation() {
  static ZPAInterpolationHooks hooks;
  return hooks;
}

ZPAEmitterSystem::ZPAEmitterSystem(ZPAResourceBank* bank, std::uint32_t particleCount, std::uint32_t emitterCount,
                                   std::uint32_t fieldCount, ZCOHeap* heap) {
  // Taken once: a pool made inside the root heap becomes the current heap.
  if (heap == nullptr) heap = ZPACurrentHeap();
  mBanks[0] = bank;
  // All three pools are attempted even if an earlier one fails. Capacities and mValid are set only
  // when all three exist; after a failure, the pools that were made stay until the destructor
  // drops them.
  mParticleHeap = makePool<ZPAParticle>(heap, particleCount, mParticleFreeList, [](ZPAParticle& p) { p.reset(); });
  mEmitterHeap = makePool<ZPAParticleEmitter>(heap, emitterCount, mEmitterFreeList, [](ZPAParticleEmitter&) {});
  mFieldHeap = makePool<ZPAField>(heap, fieldCount, mFieldFreeList, [](ZPAField&) {});
  if (mParticleHeap == nullptr || mEmitterHeap == nullptr || mFieldHeap == nullptr) {
    ZCOReportf("ZPAEmitterSystem: no memory for %u particles, %u emitters and %u fields\n", particleCount, emitterCount,
               fieldCount);
    return;
  }
  mParticleCapacity = particleCount;
  mEmitterCapacity = emitterCount;
  mFieldCapacity = fieldCount;
  mValid = true;
}

ZPAEmitterSystem::~ZPAEmitterSystem() {
  // Has to come first: it puts the emitters of every group back on the free list, together with
  // what they hold, and dropPool destroys only what it finds there.
  destroyAllEmitters();
  dropPool<ZPAParticle>(mParticleHeap, mParticleFreeList);
  dropPool<ZPAParticleEmitter>(mEmitterHeap, mEmitterFreeList);
  dropPool<ZPAField>(mFieldHeap, mFieldFreeList);
}

ZPAParticleEmitter* ZPAEmitterSystem::createEmitter(std::int32_t resourceId, std::uint32_t group, std::uint32_t bank,
                                                    ZPAEmitterCallback* emitterCallback,
                                                    ZPAParticleCallback* particleCallback) {
  // All checks precede the removal from the free list, so a refused call leaves the pools and
  // groups unchanged.
  if (group >= kGroups || bank >= kBanks || mBanks[bank] == nullptr) return nullptr;
  ZPAResource* resource = mBanks[bank]->mResources.find(resourceId);
  ZSPPtrLink* link = mEmitterFreeList.first();
  if (resource == nullptr || link == nullptr) return nullptr;
  mEmitterFreeList.remove(link);
  auto* e = link->objectAs<ZPAParticleEmitter>();
  // The record is destroyed and rebuilt in place to reset every field, but its generation has to
  // survive. A handle taken at generation 4 goes stale when the emitter is freed and the count
  // becomes 5; restarting at 0 could let old handles match again.
  const std::uint32_t generation = e->mGeneration;
  e->~ZPAParticleEmitter();
  e = ::new (static_cast<void*>(e)) ZPAParticleEmitter();
  e->mGeneration = generation;
  mGroups[group].append(&e->mLink);

  ZPAEmitterData* data = resource->mData[0];
  e->readEmitterBlock(*data->mEmitterBlock);
  e->mGroup = static_cast<std::uint8_t>(group);
  e->mSystem = this;
  e->mGlobalPrmColour = {255, 255, 255, 255};
  e->mGlobalEnvColour[0] = e->mGlobalEnvColour[1] = e->mGlobalEnvColour[2] = 255;
  // Must be set before the loop below, because the fields come from the system's shared pool.
  e->mFieldList.mFreeList = &mFieldFreeList;
  for (std::uint32_t i = 0; i < data->mFieldCount; ++i) {
    const ZPADataBlock& block = *data->mFields[i];
    ZPAField* field = e->mFieldList.createField(block.mData[0x0c]);
    // A field that cannot be created is skipped, and the emitter is still returned with the fields
    // it did get.
    if (field != nullptr) field->readFieldBlock(block);
  }
  e->mEmitterData = data;
  e->mHasChildren = data->mChild != nullptr ? 1 : 0;
  // Relies on readEmitterBlock having filled mRateStep. A step of 2 gives 1/3 plus a tiny excess,
  // about 0.3333334, so three additions reach 1 instead of stopping just short through rounding. A
  // step of 0 gives exactly 1.
  e->mStepFactor = e->mRateStep != 0 ? 1.0f / static_cast<float>(e->mRateStep + 1) + 0.0000001f : 1.0f;
  e->mDraw.init(e, &mBanks[bank]->mTextureBank);
  e->mEmitterCallback = emitterCallback;
  e->mParticleCallback = particleCallback;
  return e;
}

ZPAParticleEmitter* ZPAEmitterSystem::createEmitterAtGroup(const Vec& position, std::int32_t resourceId,
                                                           std::uint32_t group, std::uint32_t bank,
                                                           ZPAEmitterCallback* emitterCallback,
                                                           ZPAParticleCallback* particleCallback) {
  ZPAParticleEmitter* e = createEmitter(resourceId, group, bank, emitterCallback, particleCallback);
  if (e != nullptr) e->mGlobalTranslation = position;
  return e;
}

ZPAParticleEmitter* ZPAEmitterSystem::createEmitterAtPosition(const Vec& position, std::int32_t resourceId,
                                                              ZPAEmitterCallback* emitterCallback,
                                                              ZPAParticleCallback* particleCallback) {
  return createEmitterAtGroup(position, resourceId, 0, 0, emitterCallback, particleCallback);
}

bool ZPAEmitterSystem::createEmitterAt(const Vec& position, std::int32_t resourceId, ZPAEmitterCallback* emitterCallback,
                                       ZPAParticleCallback* particleCallback) {
  ZPAParticleEmitter* e = createEmitterAtGroup(position, resourceId, 0, 0, emitterCallback, particleCallback);
  // On failure the last-created record keeps naming the previous emitter.
  if (e == nullptr) return false;
  mLastCreatedValid = 1;
  mLastCreated = e;
  return true;
}

// Returns particles and fields to their pools, then moves the record from its group to the free
// list. The record stays constructed there until createEmitter rebuilds it or dropPool destroys
// it. mGroup must still name the list the emitter is in.
void ZPAEmitterSystem::freeEmitter(ZPAParticleEmitter* e) {
  e->freeAllParticles();
  e->mFieldList.freeAll();
  e->mOwnerLink.unlink();
  mGroups[e->mGroup].remove(&e->mLink);
  mEmitterFreeList.prepend(&e->mLink);
  // From here on, handles taken earlier no longer match this record.
  ++e->mGeneration;
  if (mLastCreated == e) {
    // The pointer would name whatever emitter the record becomes next.
    mLastCreated = nullptr;
    mLastCreatedValid = 0;
  }
}

void ZPAEmitterSystem::destroyEmitter(ZPAParticleEmitter* emitter) {
  // An emitter already freed sits on the free list, not in its group, so a second call does
  // nothing. A record reused since then passes this test; ZPAEmitterHandle tells the two apart.
  if (emitter == nullptr || emitter->mLink.list() != &mGroups[emitter->mGroup]) return;
  freeEmitter(emitter);
}

void ZPAEmitterSystem::destroyAllEmitters() {
  for (ZSPPtrList& group : mGroups) {
    while (ZSPPtrLink* link = group.first()) freeEmitter(link->objectAs<ZPAParticleEmitter>());
  }
}

// Steps or frees each emitter of the group, then advances the system tick. An empty group returns
// early without touching the tick, so calcAll moves it once per non-empty group: three such groups
// give three steps.
void ZPAEmitterSystem::calcGroup(std::uint32_t group) {
  if (group >= kGroups) return;
  ZSPPtrList& list = mGroups[group];
  if (list.isEmpty()) return;
  ZSPPtrLink* next;
  for (ZSPPtrLink* link = list.first(); link != nullptr; link = next) {
    // Read before the emitter can be freed, since freeing relinks it into the free list. An
    // emitter appended while the last one calculates waits for the next pass, as `next` is already
    // null.
    next = link->next();
    auto* e = link->objectAs<ZPAParticleEmitter>();
    if (!e->waitForStart()) continue;
    // An ended emitter is still calculated while particles or children live, and is freed on a
    // later pass once both lists are empty.
    if (e->checkEnd() && e->mParticles.isEmpty() && e->mChildren.isEmpty()) {
      freeEmitter(e);
      continue;
    }
    e->calc();
  }
  const float tick = mSystemTick + mSystemTickStep;
  // The tick never goes below zero: 0.5 with a step of -1 gives 0.
  mSystemTick = tick > 0.0f ? tick : 0.0f;
}

void ZPAEmitterSystem::calcAll() {
  for (std::uint32_t g = 0; g < kGroups; ++g) calcGroup(g);
}

void ZPAEmitterSystem::calcGroupChecked(std::uint32_t group) {
  if (group < kGroups) calcGroup(group);
}

void ZPAEmitterSystem::drawGroup(const ZPADrawView& view, std::uint32_t group) {
  ZPACalcContext& c = ZPACalcContext::current();
  // The view values are stored before the group check, so they change even when the group is out
  // of range and nothing is drawn.
  c.viewFieldOfView = view.fieldOfView;
  c.viewAspect = view.aspect;
  if (group >= kGroups) return;
  const ZPAInterpolationHooks& hooks = ZPAInterpolation();
  for (ZSPPtrLink* link = mGroups[group].first(); link != nullptr; link = link->next()) {
    auto* e = link->objectAs<ZPAParticleEmitter>();
    if ((e->mStatus & kZPAEmitterStopDraw) != 0) continue;
    if (hooks.interpolate != nullptr) {
      for (ZSPPtrList* l : {&e->mParticles, &e->mChildren}) {
        for (ZSPPtrLink* p = l->first(); p != nullptr; p = p->next()) {
          ZPAParticle* particle = p->objectAs<ZPAParticle>();
          // The particle's address identifies it to the hook, which also gets its position and
          // age. This has to precede the emitter's draw.
          hooks.interpolate(particle, &particle->mGlobalPosition.x, particle->mAge);
        }
      }
    }
    e->mDraw.draw(view.viewMtx);
    // Runs after each drawn emitter, before the next one's particles are passed to the interpolate
    // hook.
    if (hooks.restore != nullptr) hooks.restore();
  }
}

void ZPAEmitterSystem::drawAll(const ZPADrawView& view) {
  for (std::uint32_t g = 0; g < kGroups; ++g) drawGroup(view, g);
}

void ZPAEmitterSystem::drawGroupChecked(const ZPADrawView& view, std::uint32_t group) {
  if (group < kGroups) drawGroup(view, group);
}

void ZPAEmitterSystem::drawAllDefaultView(const float (*viewMtx)[4]) { drawAll({viewMtx, 45.0f, 1.218f}); }

// Counts the emitters linked in the groups, including those still waiting, stopped or ended with
// live particles.
std::uint32_t ZPAEmitterSystem::countEmitters() const {
  std::uint32_t n = 0;
  for (const ZSPPtrList& g : mGroups) n += g.count();
  return n;
}

// Child particles are left out here; countChildParticles adds those up.
std::uint32_t ZPAEmitterSystem::countParticles() const {
  std::uint32_t n = 0;
  for (const ZSPPtrList& g : mGroups) {
    for (ZSPPtrLink* l = g.first(); l != nullptr; l = l->next()) n += l->objectAs<ZPAParticleEmitter>()->mParticles.count();
  }
  return n;
}

std::uint32_t ZPAEmitterSystem::countChildParticles() const {
  std::uint32_t n = 0;
  for (const ZSPPtrList& g : mGroups) {
    for (ZSPPtrLink* l = g.first(); l != nullptr; l = l->next()) n += l->objectAs<ZPAParticleEmitter>()->mChildren.count();
  }
  return n;
}
