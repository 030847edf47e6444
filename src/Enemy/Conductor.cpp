#include "Enemy/Conductor.h"

#include <new>

#include "Camera/PolarSubCamera.h"
#include "Enemy/RailGraph.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "Strategic/liveactor/LiveActor.h"

Conductor* gConductor = nullptr;

Conductor::Conductor(const char* name) : TViewObj(name) { mParams.load(); }

Conductor::~Conductor() {
  delete mRailGraphGroup;
  for (Ring& ring : mLists) {
    Node* n = ring.sentinel.next;
    while (n != &ring.sentinel) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    ring.sentinel.next = ring.sentinel.prev = &ring.sentinel;
    ring.count = 0;
  }
  if (gConductor == this) gConductor = nullptr;
}

void Conductor::append(List list, void* object) {
  if (object == nullptr) return;
  Node* node = new (std::nothrow) Node{nullptr, nullptr, object};
  if (node == nullptr) return;
  Ring& ring = mLists[list];
  node->next = &ring.sentinel;
  node->prev = ring.sentinel.prev;
  ring.sentinel.prev->next = node;
  ring.sentinel.prev = node;
  ++ring.count;
}

void Conductor::forget(const void* object) {
  if (object == nullptr) return;
  for (Ring& ring : mLists) {
    Node* n = ring.sentinel.next;
    while (n != &ring.sentinel) {
      Node* next = n->next;
      if (n->object == object) {
        --ring.count;
        if (mPerforming > 0) {
          n->object = nullptr;
          mEmptied = true;
        } else {
          n->prev->next = n->next;
          n->next->prev = n->prev;
          delete n;
        }
      }
      n = next;
    }
  }
}

void Conductor::dropEmptied() {
  mEmptied = false;
  for (Ring& ring : mLists) {
    Node* n = ring.sentinel.next;
    while (n != &ring.sentinel) {
      Node* next = n->next;
      if (n->object == nullptr) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        delete n;
      }
      n = next;
    }
  }
}

bool Conductor::holds(List list, const void* object) const {
  const Ring& ring = mLists[list];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next)
    if (n->object != nullptr && n->object == object) return true;
  return false;
}

TNameRef* Conductor::search(std::uint32_t key, const char* name) {
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (List list : {kManagers, kActors, kAreas, kOtherObjects}) {
    const Ring& ring = mLists[list];
    for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
      if (n->object == nullptr) continue;
      if (TNameRef* found = static_cast<TNameRef*>(n->object)->search(key, name)) return found;
    }
  }
  return nullptr;
}

LiveManager* Conductor::findManagerByName(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::uint16_t key = TNameRef::hashName(name);
  const Ring& ring = mLists[kManagers];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* manager = static_cast<LiveManager*>(n->object);
    if (manager != nullptr && manager->search(key, name) != nullptr) return manager;
  }
  return nullptr;
}

void Conductor::createRailGraphGroup(void* railData, std::uint32_t size) {
  delete mRailGraphGroup;
  mRailGraphGroup = new (std::nothrow) TRailGraphGroup(railData, size);
}

void Conductor::initRailGraphs() {
  if (mRailGraphGroup != nullptr) mRailGraphGroup->initGraphs();
}

TRailGraph* Conductor::getGraphByName(const char* name) const {
  return mRailGraphGroup != nullptr ? mRailGraphGroup->getGraph(name) : nullptr;
}

void Conductor::initManagerLinks() {
  // ナメクリ出現エリアマネージャー
  static constexpr char kAppearAreas[] =
      "\x83i\x83\x81\x83N\x83\x8A\x8F\x6F\x8C\xBB\x83G\x83\x8A\x83\x41\x83}\x83l\x81[\x83W\x83\x83\x81[";
  // The enemy managers make their enemies here once they exist; the appear areas are found now.
  mAppearAreaGroup = search(TNameRef::hashName(kAppearAreas), kAppearAreas);
}

void Conductor::performManagers(std::uint32_t passFlags, TGfxContext& context, bool withCollision) {
  const Ring& ring = mLists[kManagers];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* manager = static_cast<LiveManager*>(n->object);
    if (manager != nullptr && manager->firstActorHasBinder() == withCollision) TViewObj::runMasked(manager, passFlags, context);
  }
}

void Conductor::clipActors(const TGfxContext& context) {
  const CPolarSubCamera* camera = gpCamera;
  if (camera != nullptr) calcViewFrustumPlanes(camera->mFovy, camera->mAspect, context.nearZ, mParams.mEnemyFarClip.get());
  const Ring& ring = mLists[kActors];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* actor = static_cast<TLiveActor*>(n->object);
    if (actor == nullptr) continue;
    // Without a game camera there is no view to clip against: everything stays drawn.
    const bool tested = (actor->mLiveFlag & TLiveActor::LIVE_CLIP_TEST) != 0 && camera != nullptr;
    if (tested && !isSphereInViewFrustum(context, actor->mPosition, kActorClipRadius)) {
      actor->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    } else {
      actor->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED);
    }
  }
}

void Conductor::performActors(std::uint32_t passFlags, TGfxContext& context, bool withCollision) {
  const Ring& ring = mLists[kActors];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* actor = static_cast<TLiveActor*>(n->object);
    if (actor != nullptr && actor->hasBinder() == withCollision) TViewObj::runMasked(actor, passFlags, context);
  }
}

void Conductor::performViewObjs(List list, std::uint32_t passFlags, TGfxContext& context) {
  const Ring& ring = mLists[list];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    if (n->object != nullptr) TViewObj::runMasked(static_cast<TViewObj*>(n->object), passFlags, context);
  }
}

void Conductor::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Random generation on goop near the player comes with the enemy managers.
  ++mPerforming;
  for (const bool withCollision : {true, false}) {
    performManagers(passFlags, context, withCollision);
    if ((passFlags & kZSGPassCalc) != 0) clipActors(context);
    performActors(passFlags, context, withCollision);
  }
  performViewObjs(kGenerators, passFlags, context);
  performViewObjs(kOtherObjects, passFlags, context);
  performViewObjs(kAreas, passFlags, context);
  if ((passFlags & kZSGPassEntry) != 0) {
    for (TSharedModelData* shared : TSharedModelData::registry()) shared->drawShared();
  }
  if (--mPerforming == 0 && mEmptied) dropEmptied();
}
