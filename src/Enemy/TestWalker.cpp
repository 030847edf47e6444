/*
 * Walks an enemy along its rail graph with two nerves and logs the run. Init aims a placed walker
 * at its first node, the walk nerve steers there, and on arrival the next node becomes the target.
 * Taking a branch pushes the wait nerve over the walk, which carries on once the wait ends.
 * Walkers made by the manager begin dead and share the first walker's graph.
 */
#include "Enemy/TestWalker.h"

#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "System/NameRefGen.h"
#include "port/automation.h"
#include "port/boss_bots.h"
#include "port/game_rand.h"

namespace {

// The cast is unchecked, so these nerves may run only on a spine owned by a TestWalker.
TestWalker& walkerOf(TSpineBase* spine) { return *static_cast<TestWalker*>(spine->getOwner()); }

std::uint32_t traceFrameNumber() { return port::automation::game().frame(); }

const char* railName(const TRailGraphTracer& tracer) {
  // The dash stands in for a missing graph or name, since the result goes to a %s.
  return tracer.mGraph != nullptr && tracer.mGraph->getName() != nullptr ? tracer.mGraph->getName() : "-";
}

}  // namespace

TestWalker::TestWalker(const char* name) : TGenericEnemy(name) {}

void TestWalker::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  getSpine()->initNerve(TTestWalkerNerveWalk::get());
  // Read once here, so mPooled must be set before init runs.
  if (mPooled) {
    mLiveFlag |= LIVE_DEAD;
  } else if (goToNextGraphNode() >= 0) {
    setCurGraphNodeTarget();
  }
}

void TestWalker::generateAt(const Vec& point) {
  if (port::boss::trace_enabled()) {
    port::automation::log(2, "[boss] f%u walker %u appears at %.3f %.3f %.3f rand %08x\n", traceFrameNumber(),
                          static_cast<unsigned>(mManagerIndex), point.x, point.y, point.z,
                          static_cast<unsigned>(port::game_rand_state()));
  }
  TGenericEnemy::generateAt(point);
}

void TestWalker::traceFrame(const char* nerve, std::int32_t step) {
  // One count serves both nerves and is not restarted on a later appearance; frames 0 to 599 are
  // logged.
  if (!port::boss::trace_enabled() || mTracedFrame >= kTracedFrames) return;
  port::automation::log(2, "[boss] walker %u t %d nerve %s step %d pos %.3f %.3f %.3f ry %.3f flags %x node %d prev %d\n",
                        static_cast<unsigned>(mManagerIndex), static_cast<int>(mTracedFrame), nerve,
                        static_cast<int>(step), mPosition.x, mPosition.y, mPosition.z, mRotation.y,
                        static_cast<unsigned>(mLiveFlag & ~static_cast<std::uint32_t>(LIVE_CLIPPED)), static_cast<int>(mTracer->mCurrent),
                        static_cast<int>(mTracer->mPrevious));
  ++mTracedFrame;
}

bool TestWalker::chooseNextNode() {
  if (port::boss::trace_enabled()) {
    port::automation::log(2, "[boss] f%u walker %u reaches node %d of %s at %.3f %.3f %.3f\n", traceFrameNumber(),
                          static_cast<unsigned>(mManagerIndex), static_cast<int>(mTracer->mCurrent),
                          railName(*mTracer), mPosition.x, mPosition.y, mPosition.z);
  }
  const bool branched = goToBranchGraphNode() >= 0;
  // The plain next node is tried only when no branch was taken. If the branch gives -1 and next
  // gives 5, the target moves but the result is false; if both are negative, the old target stays
  // and the result is also false.
  if (!branched && goToNextGraphNode() < 0) return false;
  setCurGraphNodeTarget();
  return branched;
}

bool TTestWalkerNerveWalk::execute(TSpineBase* spine) const {
  TestWalker& w = walkerOf(spine);
  w.traceFrame("walk", spine->getStep());
  // No rail: nothing to walk to.
  if (w.mTracer->mCurrent < 0) return false;
  w.walkToTarget(TestWalker::kWalkSpeed, TestWalker::kTurnLimit, 0.0f);
  // The order matters: chooseNextNode changes the target, so it may run only once the current node
  // is near.
  if (w.isNearCurPathNode() && w.chooseNextNode()) spine->pushNerve(TTestWalkerNerveWait::get());
  return false;
}

bool TTestWalkerNerveWait::execute(TSpineBase* spine) const {
  walkerOf(spine).traceFrame("wait", spine->getStep());
  // False for steps 0 to 19, true from 20, which ends the wait.
  return spine->getStep() >= TestWalker::kJunctionWaitFrames;
}

TestWalkerManager::TestWalkerManager(const char* name) : EnemyManager(name) {}

void TestWalkerManager::load(ZSPInputStream& stream) {
  mParams = new (std::nothrow) TGenericEnemyParams("/enemy/testwalker.prm");
  EnemyManager::load(stream);
}

TGenericEnemy* TestWalkerManager::createEnemy() {
  auto* walker = makeWhole<TestWalker>();
  if (walker == nullptr) return nullptr;
  walker->mPooled = true;
  // Only the graph pointer is shared; each walker keeps its own tracer and place on the rail. With
  // no first actor the graph is left as created.
  if (mCount > 0 && mActors[0] != nullptr) walker->mTracer->setGraph(static_cast<TGenericEnemy*>(mActors[0])->mTracer->mGraph);
  return walker;
}

TNameRef* makeTestWalker(const char* defaultName) {
  return makeWhole<TestWalker>(defaultName);
}
TNameRef* makeTestWalkerManager(const char* defaultName) { return new (std::nothrow) TestWalkerManager(defaultName); }
