// Callbacks that destroy emitters while the system walks them: the walk goes on over the emitters
// that are still live, and no record is lost from its pool or used once it is free.
#include <algorithm>
#include <functional>
#include <iterator>

#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;

// Runs one table of cases, each pairing a point in the calc or draw walk with the emitters to
// destroy from there. Each case builds a fresh system with three emitters, hangs the one-shot
// callback on the first, and calculates once while the callback is still unarmed. It then arms the
// callback and runs three frames of calc and draw, so that the walk is cut into once and then
// repeated over what is left. Afterwards handles show who survived, and the sums of live and free
// records show whether the pools are whole.
enum class At { kBeforeCalc, kAfterCalc, kParticleCalc, kEmitterDraw, kParticleDraw };

// Runs its action once, at the point it is set for.
struct Reentry : ZPAEmitterCallback, ZPAParticleCallback {
  At at = At::kBeforeCalc;
  std::function<void()> action;
  // The action is moved into a local and the member cleared before the call, so a callback reached
  // from inside the action finds nothing to run. The explicit null is needed because a moved-from
  // std::function is left in an unspecified state. With no action set this does nothing.
  void fire(At where) {
    if (where != at || !action) return;
    auto once = std::move(action);
    action = nullptr;
    once();
  }
  void beforeCalc(ZPAParticleEmitter*) override { fire(At::kBeforeCalc); }
  void afterCalc(ZPAParticleEmitter*) override { fire(At::kAfterCalc); }
  void atDraw(ZPAParticleEmitter*) override { fire(At::kEmitterDraw); }
  void atCalc(ZPAParticleEmitter*, ZPAParticle*) override { fire(At::kParticleCalc); }
  void atDraw(ZPAParticleEmitter*, ZPAParticle*) override { fire(At::kParticleDraw); }
};

// Counts the particles a draw list is handed that are not live (on the free list).
int& deadDrawn() {
  static int n = 0;
  return n;
}
// A live particle is linked into one of its emitter's two lists, so a link held by another list,
// or by none, counts as dead.
void checkLive(ZPADrawWork& work, ZPAParticle& p) {
  if (p.mLink.list() != &work.emitter->mParticles && p.mLink.list() != &work.emitter->mChildren) ++deadDrawn();
}

class ReentryTest : public ParticleTest {};

TEST_F(ReentryTest, CallbacksThatDestroyEmittersLeaveThePoolsWhole) {
  enum Victim { kSelf, kNext, kAll };
  const struct {
    const char* what;
    At at;
    Victim victim;
  } cases[] = {
      {"before calc, itself", At::kBeforeCalc, kSelf},
      {"before calc, the next emitter", At::kBeforeCalc, kNext},
      {"before calc, every emitter", At::kBeforeCalc, kAll},
      {"after calc, itself", At::kAfterCalc, kSelf},
      {"after calc, the next emitter", At::kAfterCalc, kNext},
      {"a particle's calc, its emitter", At::kParticleCalc, kSelf},
      {"a particle's calc, the next emitter", At::kParticleCalc, kNext},
      {"a particle's calc, every emitter", At::kParticleCalc, kAll},
      {"draw, itself", At::kEmitterDraw, kSelf},
      {"draw, the next emitter", At::kEmitterDraw, kNext},
      {"a particle's draw, its emitter", At::kParticleDraw, kSelf},
      {"a particle's draw, every emitter", At::kParticleDraw, kAll},
  };
  constexpr std::uint32_t kParticles = 40, kEmitters = 4;
  const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -10}};
  fx::ParticleFile f;
  f.emitter->rate = 3;
  f.emitter->lifetime = 50;
  add(f, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Dropping the last case's system first gives this case full pools.
    mSystem.reset();
    ZPAEmitterSystem& sys = system(kParticles, kEmitters, 8);
    Reentry callback;
    // One object serves as both emitter and particle callback. The other two emitters have none,
    // so the action always starts from a.
    ZPAParticleEmitter* a = sys.createEmitter(3, 0, 0, &callback, &callback);
    ZPAParticleEmitter* b = sys.createEmitter(3, 0, 0, nullptr, nullptr);
    ZPAParticleEmitter* last = sys.createEmitter(3, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(a != nullptr && b != nullptr && last != nullptr);
    ZPAEmitterDraw& draw = a->mDraw;
    // Guards the shift below, which writes one entry past the present count.
    ASSERT_LT(draw.particleDrawCount, std::size(draw.particleDrawList));
    // First, so that it sees each particle before the callback can free it.
    std::copy_backward(draw.particleDrawList, draw.particleDrawList + draw.particleDrawCount,
                       draw.particleDrawList + draw.particleDrawCount + 1);
    draw.particleDrawList[0] = &checkLive;
    ++draw.particleDrawCount;
    deadDrawn() = 0;
    // Handles are taken while all three live; once a record is freed its raw pointer can no longer
    // tell whether the emitter exists.
    const ZPAEmitterHandle ha = a->handle(), hb = b->handle(), hl = last->handle();
    sys.calcGroup(0);  // every emitter has particles before the callback acts
    callback.at = c.at;
    callback.action = [&, victim = c.victim] {
      if (victim == kAll) sys.destroyAllEmitters();
      else sys.destroyEmitter(victim == kSelf ? a : b);
    };
    const std::uint32_t lastBefore = last->mParticles.count();
    for (int frame = 0; frame < 3; ++frame) {
      sys.calcGroup(0);
      sys.drawGroup({view, 45, 1}, 0);
    }
    // Firing empties the action, so one still set means that the walk never reached the point
    // under test.
    EXPECT_FALSE(callback.action) << "the callback ran";

    const bool all = c.victim == kAll;
    EXPECT_EQ(ha.get() != nullptr, c.victim == kNext);
    EXPECT_EQ(hb.get() != nullptr, c.victim == kSelf);
    ASSERT_EQ(hl.get() != nullptr, !all);
    // After a alone is destroyed, 2 live and 2 free records must add up to 4; a lost record lowers
    // the sum.
    EXPECT_EQ(sys.countEmitters() + sys.mEmitterFreeList.count(), kEmitters) << "emitter records";
    EXPECT_EQ(sys.countParticles() + sys.countChildParticles() + sys.mParticleFreeList.count(), kParticles)
        << "particle records";
    EXPECT_EQ(deadDrawn(), 0) << "free particles were drawn";
    for (ZSPPtrLink* l = sys.mParticleFreeList.first(); l != nullptr; l = l->next()) {
      const ZPAParticle& p = *l->objectAs<ZPAParticle>();
      // A step taken after the release would leave its mark here, as freed records must read zero
      // in both fields.
      EXPECT_TRUE(p.mStatus == 0 && p.mAge == 0.0f) << "a free particle was stepped";
    }
    for (ZSPPtrLink* l = sys.mEmitterFreeList.first(); l != nullptr; l = l->next()) {
      EXPECT_TRUE(l->objectAs<ZPAParticleEmitter>()->mParticles.isEmpty()) << "a free emitter holds particles";
    }
    if (!all) {
      EXPECT_GT(last->mParticles.count(), lastBefore) << "the emitter after the victims went on";
    }
  }
}

}  // namespace
