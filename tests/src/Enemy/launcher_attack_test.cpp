// Common launchers aimed at what no scene should aim them at: their own manager, with themselves
// and a broken launcher in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Enemy/Launcher.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/feeder_test_support.h"

namespace {

using namespace feeder_test;

KVR_TEST_ROOT_HEAP();
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// A common launcher without a model whose launch animation lasts 70 frames; it counts what it
// makes appear of itself.
class Launcher : public CommonLauncher {
public:
  Launcher() : CommonLauncher("launcher") {}
  bool isStateAnmEnd() const override { return mCurAnm != kAnmLaunch || mStateFrames + 1 >= 70; }
  void generateAtWithPose(const Vec& point, const Vec& rotation, const Vec& scale, const Vec& velocity) override {
    ++generated;
    CommonLauncher::generateAtWithPose(point, rotation, scale, velocity);
  }
  int generated = 0;
};

// The launchers' own manager, holding the given launchers.
class Launchers : public EnemyManager {
public:
  explicit Launchers(std::uint32_t n) : EnemyManager("launchers") {
    mCapacity = n;
    mActors = new TLiveActor*[n]{};
    for (std::uint32_t i = 0; i < n; ++i) {
      made.push_back(std::make_unique<Launcher>());
      Launcher& l = *made.back();
      l.mTargetManagerName = new char[10]{"launchers"};
      l.mLaunchPeriod = 5;
      l.init(this);
      l.mLaunchTimer = 2;
    }
  }
  ~Launchers() override {
    for (auto& l : made) l->mManager = nullptr;
    mCount = 0;
  }
  std::vector<std::unique_ptr<Launcher>> made;
};

// A launcher whose target is its own manager: a broken launcher there and the launcher itself
// (off screen and reusable) are no enemies to throw; it throws none and goes on waiting.
TEST(LauncherAttack, ALauncherAimedAtLaunchersThrowsNone) {
  ASSERT_TRUE(kSineTable);
  for (int self = 0; self < 2; ++self) {
    SCOPED_TRACE(self != 0 ? "itself, off screen" : "a broken one");
    Stage stage;
    Launchers m(2);
    Launcher& a = *m.made[0];
    Launcher& b = *m.made[1];
    if (self != 0) {
      m.mCount = 1;
      a.mLiveFlag |= 0x804u;
    } else {
      b.mLiveFlag |= TLiveActor::LIVE_DEAD;
    }
    ASSERT_EQ(m.getReusableEnemy(), self != 0 ? &a : &b);
    TGfxContext context;
    for (int f = 0; f < 300; ++f) a.perform(0x1, context);
    EXPECT_EQ(a.generated + b.generated, 0);
    if (self == 0) { EXPECT_NE(b.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "the broken one stays so"; }
    EXPECT_NE(a.mState, TLauncher::kLaunching) << "nothing to launch: it waits";
    EXPECT_EQ(a.mHitPoints, CommonLauncher::kHitPoints);
    if (self != 0) a.mLiveFlag &= ~0x804u;
  }
}

}  // namespace
