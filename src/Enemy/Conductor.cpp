/*
 * Keeps the stage's objects in rings of void pointers and performs them once per pass, in an order
 * that puts collision carriers first. The enemy manager ring is not performed itself: it marks
 * which live managers may be treated as enemy managers, so such a manager has to be in both rings
 * to be performed and to answer appearance requests. Removal during a perform only empties a node,
 * and the outermost perform unlinks it at its end, so each sweep must skip null objects. Random
 * generation runs at the head of the control pass and reads the world through replaceable function
 * pointers.
 */
#include "Enemy/Conductor.h"
#include "Enemy/SunflowerEvent.h"

#include <new>

#include "Camera/PolarSubCamera.h"
#include "Enemy/AreaCylinder.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "Enemy/StageEnemyInfo.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"

Conductor* gConductor = nullptr;

namespace {

// ヒノクリ２マネージャー
constexpr char kFireChestnut2Manager[] =
    "\x83\x71\x83\x6d\x83\x4e\x83\x8a\x82\x51\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";
// ボスゲッソーマネージャー
constexpr char kSquidBossManager[] =
    "\x83\x7b\x83\x58\x83\x51\x83\x62\x83\x5c\x81\x5b\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";
// ボスワンワンマネージャー
constexpr char kFireDogBossManager[] =
    "\x83\x7b\x83\x58\x83\x8f\x83\x93\x83\x8f\x83\x93\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";
// ナメクリ出現エリアマネージャー
constexpr char kAppearAreas[] =
    "\x83\x69\x83\x81\x83\x4e\x83\x8a\x8f\x6f\x8c\xbb\x83\x47\x83\x8a\x83\x41\x83\x7d\x83\x6c\x81\x5b\x83\x57\x83\x83\x81\x5b";

// The stage whose boss is the giant squid.
constexpr std::uint8_t kSquidBossArea = 3;
// Live-actor flag: the enemy may be taken for a new appearance while alive.
constexpr std::uint32_t kReusable = 0x800;
// makeEnemiesAppear compares these three bits as one value in its later steps, so a bit that a
// step does not name must be clear in the actor.
constexpr std::uint32_t kAppearFlags = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED | kReusable;

// Without a map the caller's own height comes back, so a point keeps its y.
float groundHeightOnMap(float x, float y, float z) {
  const TMap* map = TMap::current();
  if (map == nullptr) return y;
  const TCollisionTriangle* ground = nullptr;
  return map->checkGround(x, y, z, &ground);
}

bool isPollutedOnMap(float x, float y, float z) {
  const TPollution* goop = TPollution::current();
  return goop != nullptr && goop->isPolluted(x, y, z);
}

// The object's search may also match something it holds, so a manager can be recognised by the
// name of a member as well as by its own.
bool searchFinds(TNameRef* object, const char* name) {
  return object != nullptr && object->search(TNameRef::hashName(name), name) != nullptr;
}

// Draws one number in [0, 1).
float drawUnit() { return static_cast<float>(port::game_rand()) / 32768.0f; }

// The probability of the first cylinder of the appear areas that holds the point, when one does.
bool appearAreaProbability(const TNameRef* areas, const Vec& point, float* probability) {
  const TAreaCylinder* cylinder = TAreaCylinder::findContaining(dynamic_cast<const TAreaCylinderGroup*>(areas), point);
  if (cylinder == nullptr) return false;
  *probability = cylinder->mProbability;
  return true;
}

}  // namespace

// Generation reads these pointers at each call, so replacing one takes effect at the next attempt.
ConductorWorld gConductorWorld = {&currentPlayerPosition, &groundHeightOnMap, &isPollutedOnMap};

Conductor::Conductor(const char* name) : TViewObj(name) {
  mParams.load();
  // The NPCs' parameter set of a stage starts the sunflower event's count with it.
  resetSunflowerEvent();
  // Shared model data made before the conductor (earlier in the scene) register on its arrival,
  // in the order they were made.
  for (TSharedModelData* data : TSharedModelData::registry()) registerSharedModelData(data);
}

Conductor::~Conductor() {
  delete mRailGraphGroup;
  for (Ring& ring : mLists) {
    Node* n = ring.sentinel.next;
    // The next pointer is read before the node is deleted; the ring ends at the embedded sentinel,
    // which is not heap memory and must not be deleted.
    while (n != &ring.sentinel) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    ring.sentinel.next = ring.sentinel.prev = &ring.sentinel;
    ring.count = 0;
  }
  // Clears the global only while it still points here, so destroying an older conductor leaves a
  // newer one in place.
  if (gConductor == this) gConductor = nullptr;
}

// Links the object in at the tail, so sweeps follow registration order, and one added during a
// sweep of the same ring is still reached by it. Null is refused because a null object marks an
// emptied node. Duplicates are not checked for: an object registered twice has two nodes and is
// performed twice.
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

// Removes every node of the object from all rings, duplicates included. The count drops at once
// even when the node stays linked until the perform ends; an emptied node no longer matches, so a
// second call cannot count it down again.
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

// Leaves the ring counts alone, because forget already lowered them when it emptied the nodes. It
// may run only when no sweep is under way.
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

// The conductor's own name wins, then managers, actors, areas and other objects in that order,
// each by registration. The static cast from void relies on the name base lying at the very
// address that was registered.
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

TNameRef* Conductor::searchAreas(std::uint32_t key, const char* name, bool (*accept)(const TNameRef*)) const {
  const Ring& ring = mLists[kAreas];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    if (n->object == nullptr) continue;
    TNameRef* found = static_cast<TNameRef*>(n->object)->search(key, name);
    // A match that accept refuses does not end the search; the next registered area is asked.
    if (found != nullptr && (accept == nullptr || accept(found))) return found;
  }
  return nullptr;
}

LiveManager* Conductor::findManagerByName(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::uint16_t key = TNameRef::hashName(name);
  const Ring& ring = mLists[kManagers];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* manager = static_cast<LiveManager*>(n->object);
    // The manager is returned even when the match was something inside it, so callers get the
    // holder and not the named object.
    if (manager != nullptr && manager->search(key, name) != nullptr) return manager;
  }
  return nullptr;
}

void Conductor::createRailGraphGroup(void* railData, std::uint32_t size) {
  delete mRailGraphGroup;
  // A failed allocation leaves null, which initRailGraphs and getGraphByName both check for.
  mRailGraphGroup = new (std::nothrow) TRailGraphGroup(railData, size);
}

void Conductor::initRailGraphs() {
  if (mRailGraphGroup != nullptr) mRailGraphGroup->initGraphs();
}

TRailGraph* Conductor::getGraphByName(const char* name) const {
  return mRailGraphGroup != nullptr ? mRailGraphGroup->getGraph(name) : nullptr;
}

void Conductor::initManagerLinks() {
  // The two boss managers make their enemies themselves.
  const Ring& ring = mLists[kEnemyManagers];
  // Managers have to be registered before this runs, since one that comes later gets no enemies
  // from here.
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* manager = static_cast<EnemyManager*>(n->object);
    if (manager == nullptr || searchFinds(manager, kFireChestnut2Manager) || searchFinds(manager, kSquidBossManager))
      continue;
    manager->createEnemies(static_cast<std::int32_t>(manager->mCapacity));
  }
  // Looked up once and kept, so the appear areas must be registered by now. When nothing is found,
  // generation uses the plain probability from the parameters.
  mAppearAreaGroup = search(TNameRef::hashName(kAppearAreas), kAppearAreas);
}

bool Conductor::isBossManagerDone() const {
  const TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr && director->mArea == kSquidBossArea) {
    const EnemyManager* squid = enemyManagerOf(findManagerByName(kSquidBossManager));
    // The squid's manager also counts as done when it is not in the enemy manager ring, because
    // enemyManagerOf then gives null.
    return squid == nullptr || squid->countAliveEnemies() == 0;
  }
  const LiveManager* chestnuts = findManagerByName(kFireChestnut2Manager);
  if (chestnuts == nullptr) return true;
  for (std::uint32_t i = 0; i < chestnuts->mCount; ++i) {
    // Looks at the killed flag and not the dead one: a single actor without it keeps the answer
    // false, while a manager with no actors gives true.
    if ((chestnuts->mActors[i]->mLiveFlag & TLiveActor::LIVE_KILLED) == 0) return false;
  }
  return true;
}

// Ring membership stands in for a type check and is what makes the downcast valid, so only true
// enemy managers may be registered in that ring.
EnemyManager* Conductor::enemyManagerOf(LiveManager* manager) const {
  return manager != nullptr && holds(kEnemyManagers, manager) ? static_cast<EnemyManager*>(manager) : nullptr;
}

TGenericEnemy* Conductor::makeOneEnemyAppear(const Vec& point, const char* managerName, std::int32_t mode) {
  const EnemyManager* manager = enemyManagerOf(findManagerByName(managerName));
  if (manager == nullptr) return nullptr;
  TLiveActor* candidate = manager->findActorWithFlag(TLiveActor::LIVE_DEAD);
  if (candidate == nullptr && mode != 0) {
    for (std::uint32_t i = 0; i < manager->mCount && candidate == nullptr; ++i) {
      // Either bit is enough here, unlike in makeEnemiesAppear: an enemy that is clipped but not
      // reusable is taken by mode 1 here and by no mode there.
      if ((manager->mActors[i]->mLiveFlag & (kReusable | TLiveActor::LIVE_CLIPPED)) != 0)
        candidate = manager->mActors[i];
    }
  }
  // The last resort takes the first actor whatever its state, so an enemy that is alive and in
  // view can be moved to the point.
  if (candidate == nullptr && mode != 0 && mode != 1 && manager->mCount > 0) candidate = manager->mActors[0];
  if (candidate == nullptr) return nullptr;
  auto* enemy = static_cast<TGenericEnemy*>(candidate);
  enemy->generateAt(point);
  return enemy;
}

std::int32_t Conductor::makeEnemiesAppear(const Vec& point, const char* managerName, std::int32_t most,
                                          std::int32_t mode) {
  const EnemyManager* manager = enemyManagerOf(findManagerByName(managerName));
  if (manager == nullptr) return 0;
  std::int32_t made = 0;
  // Each step: the enemies whose flags & 0x805 equal the step's value.
  const std::uint32_t steps[] = {TLiveActor::LIVE_DEAD, kReusable | TLiveActor::LIVE_CLIPPED,
                                 kReusable};
  const std::int32_t stepCount = mode == 0 ? 1 : mode == 1 ? 2 : 3;
  for (std::int32_t step = 0; step < stepCount; ++step) {
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      if (made >= most) return made;
      TLiveActor* actor = manager->mActors[i];
      const std::uint32_t flags = actor->mLiveFlag;
      // Step 0 needs only the dead bit; the later steps need an exact match. An actor that is both
      // dead and reusable is taken in step 0 but fails step 2, where the dead bit must be clear.
      const bool takes = step == 0 ? (flags & TLiveActor::LIVE_DEAD) != 0 : (flags & kAppearFlags) == steps[step];
      if (!takes) continue;
      static_cast<TGenericEnemy*>(actor)->generateAt(point);
      ++made;
    }
  }
  return made;
}

void Conductor::killEnemiesAround(const Vec& point, float radius) {
  const Ring& ring = mLists[kEnemyManagers];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* manager = static_cast<EnemyManager*>(n->object);
    if (manager == nullptr || searchFinds(manager, kFireDogBossManager)) continue;
    manager->killEnemiesWithin(point, radius);
  }
}

void Conductor::generateEnemyAroundRuvio() {
  if (mGenerationEnabled == 0 || mStageEnemyInfoTable == nullptr) return;
  const TRuvDirector* director = TRuvDirector::current();
  const Vec* player = gConductorWorld.playerPosition();
  if (director == nullptr || player == nullptr) return;
  // A period of 0 or less never comes round (and cannot divide).
  const std::int32_t period = mParams.mGenerateTime.get();
  // With the default period of 300 this passes at step counts 1, 301 and 601. The remainder must
  // be able to reach 1, so the period has to be at least 2.
  if (period <= 0 || director->mCalcSteps % period != 1) return;
  const TStageEnemyInfo* entry = mStageEnemyInfoTable->pickEntry(1);
  if (entry == nullptr) return;
  const EnemyManager* manager = enemyManagerOf(findManagerByName(entry->mManagerName));
  if (manager == nullptr) return;

  const float low = mParams.mGenerateRadiusMin.get();
  const float high = mParams.mGenerateRadiusMax.get();
  // With the default radii of 200 and 1000, a draw of 0.5 gives 600. Angle 0 points along +z and
  // 90 degrees along +x, so the point then lies 600 from the player on x.
  const float radius = low + (high - low) * drawUnit();
  const float degrees = drawUnit() * 360.0f;
  const std::int16_t angle = degToAngle16(degrees);
  Vec point = {player->x + ZMathSinS16(angle) * radius, player->y, player->z + ZMathCosS16(angle) * radius};
  // The ground probe starts from the player's height, and the result is raised by 1 before the
  // goop test, so goop is tested at the spot where the enemy would appear.
  point.y = gConductorWorld.groundHeight(point.x, point.y, point.z) + 1.0f;
  if (!gConductorWorld.isPolluted(point.x, point.y, point.z)) return;

  float probability = mParams.mGenerateProp.get();
  if (mAppearAreaGroup != nullptr) {
    // Another object of the name may have been found first; the areas' own group is the one.
    const TNameRef* areas = mAppearAreaGroup;
    if (dynamic_cast<const TAreaCylinderGroup*>(areas) == nullptr) areas = TAreaCylinderGroup::find(*this, kAppearAreas);
    // A cylinder that holds the point replaces the parameter's probability and does not scale it;
    // outside them all the parameter stands.
    appearAreaProbability(areas, point, &probability);
  }
  // With the default of 0.01 the draws from 0 to 327 out of 32768 pass, about one in a hundred.
  // This comes last, after the goop test, so the chance applies only to points on goop.
  if (drawUnit() > probability) return;

  TGenericEnemy* enemy = manager->getReusableEnemy();
  if (enemy == nullptr) return;
  enemy->generateAt(point);
  // The base matrix is set after the enemy is placed and before the joints are calculated, which
  // keeps that calculation from using the matrix of its former place.
  enemy->setModelBaseMtx();
  if (enemy->mAnmModel != nullptr && enemy->mAnmModel->mModel != nullptr) enemy->mAnmModel->mModel->calcJointsAlt();
}

void Conductor::performManagers(std::uint32_t passFlags, TGfxContext& context, bool withCollision) {
  const Ring& ring = mLists[kManagers];
  for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
    auto* manager = static_cast<LiveManager*>(n->object);
    // The first actor decides for the whole manager. The two calls from perform split the managers
    // by this answer, so each runs in one of them as long as the answer holds between the calls.
    if (manager != nullptr && manager->firstActorHasBinder() == withCollision) TViewObj::runMasked(manager, passFlags, context);
  }
}

void Conductor::clipActors(const TGfxContext& context) {
  const CPolarSubCamera* camera = gpCamera;
  // The planes are set once, before the loop, and the sphere tests below depend on them. The far
  // distance comes from the conductor's parameters, not from the camera.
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
      // The flag is cleared as well as set, so an actor that returns to view, or no longer asks
      // for the test, is not left clipped.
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
  // Counts nesting depth, not just a yes or no, because forget must keep nodes linked while any
  // perform is on the stack.
  ++mPerforming;
  if ((passFlags & kZSGPassControl) != 0) {
    const TRuvDirector* director = TRuvDirector::current();
    if (director != nullptr && director->mDemoState == TRuvDirector::kDemoNone) generateEnemyAroundRuvio();
  }
  // Managers and then actors with collision run first, followed by both kinds without. Clipping
  // comes before each actor sweep, so the actors see fresh clip flags in the calc pass.
  for (const bool withCollision : {true, false}) {
    performManagers(passFlags, context, withCollision);
    if ((passFlags & kZSGPassCalc) != 0) clipActors(context);
    performActors(passFlags, context, withCollision);
  }
  performViewObjs(kGenerators, passFlags, context);
  performViewObjs(kOtherObjects, passFlags, context);
  performViewObjs(kAreas, passFlags, context);
  // The shared batches are drawn after all other rings, once every object has had its turn in this
  // pass.
  if ((passFlags & kZSGPassEntry) != 0) {
    const Ring& ring = mLists[kSharedModelData];
    for (const Node* n = ring.sentinel.next; n != &ring.sentinel; n = n->next) {
      if (n->object != nullptr) static_cast<TSharedModelData*>(n->object)->drawShared();
    }
  }
  // Only the outermost perform unlinks; doing it in a nested one could free the node an outer
  // sweep is standing on.
  if (--mPerforming == 0 && mEmptied) dropEmptied();
}
