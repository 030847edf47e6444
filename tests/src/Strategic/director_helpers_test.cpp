// Helpers that read the in-stage director: the zone code of area 8, and the effect pair made every
// 20th frame along a direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Strategic/ActorHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGNameRef.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"

namespace {

using namespace zpa_test;

// An in-stage director, current while it lives.
struct Director {
  // Members initialise in declaration order, so this must stay above director: it keeps the
  // instance that was in place before the new director existed.
  TNameRefFactory* saved = TNameRefFactory::instance();
  TRuvDirector* director = new TRuvDirector();
  Director() = default;
  // The destructor deletes a raw pointer, so a copy would delete the same director twice.
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;
  ~Director() {
    // The director goes first and the saved instance is put back last, so whatever its destructor
    // does to the current instance does not outlast this object.
    delete director;
    TNameRefFactory::setInstance(saved);
  }
};

TEST(Area8Zone, TheAreaTheCameraKindAndTheFastCubeDecide) {
  // This call has to come before stage is constructed. The result 4 is shared with the row for
  // another area, so it means "not area 8" as well as "no stage".
  EXPECT_EQ(getArea8Zone(), 4) << "no stage";
  Director stage;
  CPolarSubCamera camera("camera");
  TCubeVolumeSet* const saved = gCubeSets[kCubeFastC];
  auto fast = std::make_unique<TCubeIndexedSet>("fast", "table");
  // The slot holds a raw pointer into fast, so it must be reset before fast is destroyed at the
  // end of the test.
  gCubeSets[kCubeFastC] = fast.get();
  // The rows also fix the precedence. Area 7 gives 4 although the camera kind is 51, so the area
  // outranks the kind; kind 51 with cube 1 gives 1 where kind 52 with the same cube gives 0, so
  // the kind outranks the cube.
  struct Case {
    const char* what;
    std::uint8_t area;
    std::int32_t cameraKind;
    std::int32_t cube;
    std::int32_t zone;
  } cases[] = {
      {"another area", 7, 51, 0, 4},
      {"area 8, camera kind 51", 8, 51, 1, 1},
      {"cube 0", 8, 50, 0, 2},
      {"cube 1", 8, 52, 1, 0},
      {"cube 2", 8, 50, 2, 3},
      {"no current cube", 8, 50, -1, 3},
  };
  for (const Case& c : cases) {
    stage.director->mArea = c.area;
    camera.mKind = c.cameraKind;
    fast->mCurrent = c.cube;
    EXPECT_EQ(getArea8Zone(), c.zone) << c.what;
  }
  // The last row left area 8 and camera kind 50 in place, so the result 3 shows that a null set
  // counts like a set with no current cube.
  gCubeSets[kCubeFastC] = nullptr;
  EXPECT_EQ(getArea8Zone(), 3) << "area 8 without the fast cube set";
  gCubeSets[kCubeFastC] = saved;
}

constexpr std::int32_t kFirst = 472, kSecond = 473;
// The lifetimes differ so that an emitter found later can be traced to the file it was made from.
constexpr std::int16_t kFirstLifetime = 7, kSecondLifetime = 9;

class EffectPairTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    fx::ParticleFile first, second;
    first.emitter->lifetime = kFirstLifetime;
    second.emitter->lifetime = kSecondLifetime;
    add(first, kFirst);
    add(second, kSecond);
    mManager.mEmitterSystem = &system(64, 16, 8);
    mManager.initSlots(2);
    gParticleManager = &mManager;
  }
  void TearDown() override {
    // The global points at a member of this fixture, so it is cleared before the fixture goes
    // away, and the borrowed emitter system is dropped before the base class tears down.
    gParticleManager = nullptr;
    mManager.mEmitterSystem = nullptr;
    ParticleTest::TearDown();
  }
  // Walks the linked list of each group, so emitters come out in group order, not in the order
  // they were made.
  std::vector<ZPAParticleEmitter*> emitters() {
    std::vector<ZPAParticleEmitter*> out;
    for (const ZSPPtrList& group : system().mGroups)
      for (ZSPPtrLink* l = group.first(); l != nullptr; l = l->next()) out.push_back(l->objectAs<ZPAParticleEmitter>());
    return out;
  }

  RuvioParticleManager mManager{"RuvioParticleManager"};
};

// The emitter's frame: column 1 along the direction, column 2 = (1, 0, 0) x d, column 0 = d x
// column 2, all of unit length; placed at the position.
TEST_F(EffectPairTest, EveryTwentiethFrameAlongTheDirection) {
  Director stage;
  gParticleManager = &mManager;  // a new stage forgets the one before
  struct Case {
    const char* what;
    std::uint32_t tick;
    bool withFirst;
    Vec d;
    // Traced for d = (0.6, 0.8, 0): (1, 0, 0) x d = (0, 0, 0.8), scaled to (0, 0, 1); d x (0, 0,
    // 1) = (0.8, -0.6, 0).
    float columns[3][3];  // columns 0, 1, 2
    std::vector<std::int16_t> lifetimes;
  } cases[] = {
      {"frame 40, both", 40, true, {0, 0.6f, 0.8f}, {{1, 0, 0}, {0, 0.6f, 0.8f}, {0, -0.8f, 0.6f}},
       {kFirstLifetime, kSecondLifetime}},
      {"frame 0, second only", 0, false, {0.6f, 0.8f, 0}, {{0.8f, -0.6f, 0}, {0.6f, 0.8f, 0}, {0, 0, 1}},
       {kSecondLifetime}},
      {"frame 41", 41, true, {0, 1, 0}, {}, {}},
      {"frame 30", 30, true, {0, 1, 0}, {}, {}},
  };
  const Vec p = {10, -20, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emitters of the row before would otherwise be counted in this one.
    system().destroyAllEmitters();
    stage.director->mTick = c.tick;
    emitEffectPairEvery20Frames(&p, &c.d, c.withFirst);
    const std::vector<ZPAParticleEmitter*> made = emitters();
    // The count is asserted first; rows that expect nothing then skip the loop below, which is why
    // their columns can stay empty.
    ASSERT_EQ(made.size(), c.lifetimes.size());
    std::vector<std::int16_t> lifetimes;
    for (const ZPAParticleEmitter* e : made) {
      lifetimes.push_back(e->mLifetime);
      EXPECT_EQ(e->mGroup, 2);
      EXPECT_FLOAT_EQ(e->mGlobalTranslation.x, p.x);
      EXPECT_FLOAT_EQ(e->mGlobalTranslation.y, p.y);
      EXPECT_FLOAT_EQ(e->mGlobalTranslation.z, p.z);
      // The table is indexed by column first, the matrix by row first, hence the swapped indices.
      for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
          EXPECT_NEAR(e->mGlobalRotation[row][col], c.columns[col][row], 1e-6f) << "row " << row << " column " << col;
    }
    // Sorting makes the comparison independent of list order; the expected lists are written in
    // ascending order.
    std::sort(lifetimes.begin(), lifetimes.end());
    EXPECT_EQ(lifetimes, c.lifetimes);
  }
  // Without a direction or a position: nothing.
  system().destroyAllEmitters();
  // Tick 20 is a frame that emits, so an empty result can be put down to the null arguments alone.
  stage.director->mTick = 20;
  const Vec d = {0, 1, 0};
  emitEffectPairEvery20Frames(nullptr, &d, true);
  emitEffectPairEvery20Frames(&p, nullptr, true);
  EXPECT_TRUE(emitters().empty());
}

}  // namespace
