/*
 * Makes an enemy that wanders along a rail graph without end. init puts the tracer on the graph
 * and starts the walk nerve, which picks a neighbour node at its step 0, walks there and queues
 * itself again. The ground hook made in the constructor takes part by swapping the walk target for
 * a detour when a wall is met, and the nerve's followWaypoints call ends that detour.
 */
#include "Enemy/TypicalEnemy.h"

#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Enemy/WalkerHook.h"
#include "System/NameRefGen.h"

namespace {

constexpr const char* kMainRail = "main";

TypicalEnemy& typicalOf(TSpineBase* spine) { return *static_cast<TypicalEnemy*>(spine->getOwner()); }

// A whole enemy (tracer, nerve machine and hook), else null: the stage heap may be full.
TypicalEnemy* makeWholeTypical(const char* name) {
  auto* enemy = new (std::nothrow) TypicalEnemy(name);
  if (enemy != nullptr && (!enemy->isWhole() || enemy->mGroundCheckHook == nullptr)) {
    delete enemy;
    return nullptr;
  }
  return enemy;
}

}  // namespace

TTypicalParams::TTypicalParams() : TGenericEnemyParams(kPath, false) { load(); }

TypicalEnemy::TypicalEnemy(const char* name) : TGenericEnemy(name) {
  mGroundCheckHook = new (std::nothrow) TWalkerGroundHook();
}

TypicalEnemy::~TypicalEnemy() {
  // The base destructor runs after this one, so the pointer is cleared once the hook is gone.
  delete mGroundCheckHook;
  mGroundCheckHook = nullptr;
}

TWalkerGroundHook* TypicalEnemy::getWalkerHook() const { return dynamic_cast<TWalkerGroundHook*>(mGroundCheckHook); }

void TypicalEnemy::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  // Without a conductor the tracer keeps the graph it has.
  if (gConductor != nullptr) mTracer->setGraph(gConductor->getGraphByName(kMainRail));
  mSpine->initNerve(TypicalEnemyNerveWalk::get());
  mTracer->mPrevious = -1;
  goToNextGraphNode();
}

TypicalManager::TypicalManager(const char* name) : EnemyManager(name) {}

TypicalManager::~TypicalManager() = default;

void TypicalManager::load(ZSPInputStream& stream) {
  // A block that is already there is kept; its constructor reads the file itself.
  if (mParams == nullptr) mParams = new (std::nothrow) TTypicalParams();
  EnemyManager::load(stream);
}

TGenericEnemy* TypicalManager::createEnemy() { return makeWholeTypical(TypicalEnemy::kDefaultName); }

bool TypicalEnemyNerveWalk::execute(TSpineBase* spine) const {
  TypicalEnemy& e = typicalOf(spine);
  // Chosen at step 0 alone, so the walk keeps to one node until it is near.
  if (spine->getStep() == 0) e.goToRandomNextGraphNode();
  if (!e.isNearCurPathNode()) {
    e.walkToTarget(e.mMoveSpeed, e.mTurnSpeed, 0.0f);
    // A detour round a wall ends as soon as the node can be reached directly.
    e.followWaypoints();
    return false;
  }
  // Again from step 0 next frame, toward a new node.
  spine->pushNerveAfter(TypicalEnemyNerveWalk::get());
  return true;
}

TNameRef* makeTypicalEnemy(const char* defaultName) { return makeWholeTypical(defaultName); }

TNameRef* makeTypicalManager(const char* defaultName) { return new (std::nothrow) TypicalManager(defaultName); }
