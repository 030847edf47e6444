// The scenario select director over the synthetic disc's "select" archive, with its real loader
// thread and a scripted pad: the fade in after loading, the choice stored and the fade out, the
// areas without a choice, a reset during the fade-in, and a disc without the archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Screen/ScrnFader.h"
#include "Screen/SelectShine.h"
#include "System/AreaHelpers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/SelectDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "Zscene/ZSGDrawBuf.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os_thread.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/game_disc/select_archive.h"

namespace {

// The action bit the tests put in mActionsStarted to confirm a choice; they give it once the
// menu's mState is 6.
constexpr std::uint32_t kConfirm = 0x20;

// Runs once before the first test and leaves process-wide state behind: the root heap, the disc,
// the flag store and the loader's stack. Shines marked by one test stay marked for the next until
// resetAll is called.
class SelectDiscEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ZMathInitSinCosTable(12);
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    fixtures::disc::DiscLayout layout = fixtures::disc::sample_disc_layout("RQVE5X", 0x400000);
    layout.files.push_back({"data/select.arc", kvr::fixtures::select::select_archive()});
    setenv("KVR_PORT_DISC",
           disc_test::scratch_file("select_director.iso", fixtures::disc::make_plain_disc(layout).bytes).c_str(), 1);
    DVDPrepareEntryTable();
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
    // Static, because the tests' loader threads need it long after SetUp has returned. The 32
    // spare bytes pay for the alignment below.
    static std::vector<std::uint8_t> stack(0x10000 + 32);
    // Rounds the start up to a multiple of 32: an address 8 past one moves on by 24, an aligned
    // one by (32 - 0) % 32 = 0. At most 31 bytes are lost, so 0x10000 remain.
    gApplication.mLoaderStack = stack.data() + (32 - reinterpret_cast<std::uintptr_t>(stack.data()) % 32) % 32;
  }
};
// Registered while the globals are initialised, before the tests run; googletest owns the object
// and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SelectDiscEnvironment);

// One visit: the director's frame, then the root fader's update, as the application runs them.
struct Visit {
  // Members are initialised in the order of their declaration: previous records the old heap, heap
  // is made, and the comma expression makes it current before the director is allocated.
  explicit Visit(std::uint8_t area, const char* path = TSelectDirector::kArchivePath)
      : previous(ZCOHeap::currentHeap()),
        heap(ZCOExpHeap::create(0x1000000, ZCOHeap::rootHeap(), false)),
        director((ZCOHeap::makeCurrentHeap(heap), new TSelectDirector(path))) {
    gApplication.mFader = &fader;
    gApplication.mResetRequests = 0;
    // A marker value: a test that still finds 77 at the end knows that the director stored no
    // scenario.
    gApplication.mNextScenario = 77;
    director->setup(&display, &pad, area);
  }
  // The visit's objects live on a heap of their own, released with it as the application does.
  ~Visit() {
    // The director goes while its heap still exists, and the old heap is current again before this
    // one is destroyed. A test that has deleted the director itself leaves null here, which makes
    // this line do nothing.
    delete director;
    gApplication.mFader = nullptr;
    gApplication.mResetRequests = 0;
    ZCOHeap::makeCurrentHeap(previous);
    heap->destroy();
  }
  // The edges last for this one call. The result is taken before the fader moves, but the fader
  // state a test reads afterwards includes this frame's update.
  std::int32_t frame(std::uint32_t edges = 0) {
    pad.mActionsStarted = edges;
    const std::int32_t result = director->runFrame();
    pad.mActionsStarted = 0;
    fader.update();
    // A wipe ends in its drawing step; the plain fades in their update.
    if (fader.mKind < ScrnFader::kFadeIn && (fader.mState == ScrnFader::kClosing || fader.mState == ScrnFader::kOpening))
      fader.draw(0, 0, 640, 448);
    return result;
  }
  // Waiting for the loader thread first keeps the outcome independent of its speed. The result is
  // that of the one frame run after it: 0 with the archive, the stage's state without it.
  std::int32_t loaded() {
    OSWaitForThread(&gApplication.mLoaderThread, nullptr);
    return frame();
  }
  // Frames until the director's result is a next state (bounded).
  std::int32_t until(std::uint32_t edges = 0, int limit = 2000) {
    // Results 0 and 1 keep the loop going, and the same edges are given again in each frame.
    for (int i = 0; i < limit; ++i) {
      const std::int32_t r = frame(edges);
      if (r >= 2) return r;
    }
    // States returned above are at least 2, so -1 cannot pass for one and a stuck director fails
    // the caller's comparison.
    return -1;
  }

  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64);
  ZSGRenderMode initial{};
  TFrameDisplay display{2, buffer.data(), buffer.data(), initial};
  TPlayerPad pad{0};
  ScrnFader fader{0x000000FF, 30.0f, "<ScrnFader>"};
  // Keep previous, heap and director in this order; the constructor's initialisers rely on it.
  ZCOHeap* previous;
  ZCOExpHeap* heap;
  TSelectDirector* director;
};

// The emitters a system holds, in the order made: the bank's resource id each came from and where.
struct Emitted {
  std::int32_t id;
  Vec at;
};
// An emitter is traced to its resource by comparing data pointers, since it is not asked for an id
// itself. A missing system or bank counts as no emitters.
std::vector<Emitted> emitted(const ZPAEmitterSystem* system, const ZPAResourceBank* bank) {
  std::vector<Emitted> list;
  if (system == nullptr || bank == nullptr) return list;
  for (const ZSPPtrList& group : system->mGroups) {
    for (ZSPPtrLink* l = group.first(); l != nullptr; l = l->next()) {
      const auto* e = l->objectAs<ZPAParticleEmitter>();
      std::int32_t id = -1;
      // Ids 0 to 8 cover both banks' expected emitters; one that matches none keeps -1 and so
      // fails the id checks.
      for (std::int32_t r = 0; r < 9; ++r) {
        const ZPAResource* res = bank->mResources.find(r);
        if (res != nullptr && res->mData[0] == e->mEmitterData) id = r;
      }
      list.push_back({id, e->mGlobalTranslation});
    }
  }
  return list;
}

void expectIdsAt(const std::vector<Emitted>& list, const std::vector<std::int32_t>& ids, const Vec& at,
                 const std::string& what) {
  // Stops this helper before it indexes past a shorter list; the calling test carries on.
  ASSERT_EQ(list.size(), ids.size()) << what;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(list[i].id, ids[i]) << what << " emitter " << i;
    EXPECT_NEAR(list[i].at.x, at.x, 0.5f) << what << " emitter " << i;
    EXPECT_NEAR(list[i].at.y, at.y, 12.0f) << what << " emitter " << i;  // the shines bob by 10
    EXPECT_NEAR(list[i].at.z, at.z, 0.5f) << what << " emitter " << i;
  }
}

// The confirm's menu particles, made in the frame of the confirm and not before: 5 for a
// collected scenario, else 4, then 6, 7 and 8, at (300, 244, 0). The shines' own emitters, in the
// shine system: 0, 1, 2 at a collected shine, 3 at an uncollected one.
struct ConfirmCase {
  const char* name;
  // Bit i set means that scenario i's shine is collected.
  std::uint32_t collected;
  // Where the menu must place its cursor by itself after loading.
  std::uint8_t cursor;
  std::int32_t first;
};

class SelectConfirm : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(SelectConfirm, EmitsTheMenuParticlesInItsFrame) {
  const ConfirmCase& c = GetParam();
  TFlagStore* flags = TFlagStore::instance();
  flags->resetAll();
  for (int i = 0; i < 8; ++i) {
    if ((c.collected >> i & 1u) != 0) flags->setShine(getScenarioShine(getAreaGroup(2), i));
  }
  Visit v(2);
  ASSERT_EQ(v.loaded(), 0);
  TSelectDirector& d = *v.director;
  ASSERT_EQ(d.mMenu->mCursor, c.cursor);
  // For newScenario 0b1 >> 1 & 1 is 0, so the cursor's shine is uncollected; for allCollected 0xFF
  // >> 7 & 1 is 1.
  const bool cursorCollected = (c.collected >> c.cursor & 1u) != 0;
  // The carousel turns back 40 degrees a scenario to bring the cursor's shine to the front: -40
  // for cursor 1, -280 for cursor 7.
  const TShinePlace place = selectShinePlace(c.cursor, -40 * c.cursor);
  std::vector<std::int32_t> shineIds;
  // Shines exist up to the cursor's scenario here. newScenario expects 0, 1, 2, 3; allCollected
  // expects 0, 1, 2 eight times, 24 emitters.
  for (int i = 0; i <= c.cursor; ++i) {
    if ((c.collected >> i & 1u) != 0) shineIds.insert(shineIds.end(), {0, 1, 2});
    else shineIds.push_back(3);
  }
  const std::vector<Emitted> shines = emitted(d.mShineParticles, d.mShineBank);
  ASSERT_EQ(shines.size(), shineIds.size());
  for (std::size_t i = 0; i < shines.size(); ++i) EXPECT_EQ(shines[i].id, shineIds[i]) << "shine emitter " << i;
  // The cursor's scenario is the last one made, so its emitters end the list. The size check above
  // guarantees that there are enough of them.
  const std::vector<Emitted> cursorShine(shines.end() - (cursorCollected ? 3 : 1), shines.end());
  expectIdsAt(cursorShine, cursorCollected ? std::vector<std::int32_t>{0, 1, 2} : std::vector<std::int32_t>{3},
              {place.x, place.y, place.z}, "the cursor's shine");

  for (int i = 0; i < 600 && d.mMenu->mState != 6; ++i) ASSERT_EQ(v.frame(), 1);
  ASSERT_EQ(d.mMenu->mState, 6);
  EXPECT_TRUE(emitted(d.mMenuParticles, d.mMenuBank).empty()) << "nothing before the confirm";
  ASSERT_EQ(v.frame(kConfirm), 1);
  // Checks the table row against its own mask, not the director.
  EXPECT_EQ(c.first, cursorCollected ? 5 : 4);
  expectIdsAt(emitted(d.mMenuParticles, d.mMenuBank), {c.first, 6, 7, 8}, {300.0f, 244.0f, 0.0f}, "confirm");
  // A second frame without the button must add nothing; fewer than four is accepted, as emitters
  // may have ended.
  ASSERT_EQ(v.frame(), 1);
  EXPECT_LE(emitted(d.mMenuParticles, d.mMenuBank).size(), 4u) << "made once";
}

INSTANTIATE_TEST_SUITE_P(Table, SelectConfirm,
                         ::testing::Values(ConfirmCase{"newScenario", 0b1, 1, 4}, ConfirmCase{"allCollected", 0xFF, 7, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectDirector, FadesInThenStoresTheChoiceAndFadesOut) {
  TFlagStore* flags = TFlagStore::instance();
  flags->resetAll();
  // With only scenario 0 collected, scenario 1 is offered too, which gives the two offered and the
  // stored choice of 1 below.
  flags->setShine(getScenarioShine(getAreaGroup(2), 0));
  Visit v(2);
  EXPECT_EQ(v.frame(), 0);
  EXPECT_EQ(v.fader.mState, ScrnFader::kClosed);
  ASSERT_EQ(v.loaded(), 0);
  EXPECT_EQ(v.pad.mMode, TSelectDirector::kPadSelectFlag);
  EXPECT_NE(ZCOFileLoader::volumeByName("select"), nullptr);
  EXPECT_EQ(v.fader.mKind, ScrnFader::kFadeIn);
  EXPECT_EQ(v.fader.mColor.r, 0);
  TSelectMenu& menu = *v.director->mMenu;
  EXPECT_EQ(menu.mOffered, 2);
  for (int i = 0; i < 600 && menu.mState != 6; ++i) ASSERT_EQ(v.frame(), 1);
  ASSERT_EQ(menu.mState, 6);
  EXPECT_EQ(v.frame(kConfirm), 1);
  // No edges are passed: the single confirm above has to carry the director through the fade out.
  EXPECT_EQ(v.until(), TApplication::kStateStage);
  EXPECT_EQ(gApplication.mNextScenario, 1);
  EXPECT_EQ(flags->getValue(0x40003), 1);
  EXPECT_EQ(v.fader.mKind, ScrnFader::kFadeOut);
  // The fader's colour limit: white fades through grey 210.
  EXPECT_EQ(v.fader.mColor.r, 210);
  // Deleted by hand to see what its destructor undoes; the null afterwards keeps the visit's
  // destructor from deleting it again.
  delete v.director;
  v.director = nullptr;
  EXPECT_EQ(ZCOFileLoader::volumeByName("select"), nullptr) << "the archive goes with the screen";
  EXPECT_EQ(v.pad.mMode, 0);
}

TEST(SelectDirector, AreasWithoutAChoiceFadeInAndOutWith255) {
  // Each area gets a visit of its own, torn down before the next begins. Only area 1 is followed
  // to the end, where kNoScenario must have replaced the 77.
  for (std::uint8_t area : {1, 9}) {
    Visit v(area);
    ASSERT_EQ(v.loaded(), 0);
    EXPECT_EQ(v.fader.mColor.r, area == 9 ? 210 : 0) << "area " << int(area);
    if (area == 1) {
      EXPECT_EQ(v.until(), TApplication::kStateStage);
      EXPECT_EQ(gApplication.mNextScenario, kNoScenario);
    }
  }
}

TEST(SelectDirector, AResetInTheFadeInClosesWithCornersAndReturns4) {
  TFlagStore::instance()->resetAll();
  Visit v(2);
  ASSERT_EQ(v.loaded(), 0);
  // One frame past loading, so that the reset arrives while the fader is still opening.
  ASSERT_EQ(v.frame(), 1);
  ASSERT_EQ(v.fader.mState, ScrnFader::kOpening);
  gApplication.mResetRequests = 1;
  EXPECT_EQ(v.frame(), 1);
  EXPECT_EQ(v.fader.mKind, ScrnFader::kWipeCornerClose);
  EXPECT_NE(v.director->mMoveRoot->mPassMask & (kZSGPassControl | kZSGPassCalc), 0) << "everything freezes";
  EXPECT_EQ(v.until(), TApplication::kStateOpening);
  EXPECT_EQ(gApplication.mNextScenario, 77) << "no choice stored";
}

TEST(SelectDirector, WithoutItsArchiveGoesOnToTheStage) {
  ::testing::internal::CaptureStdout();
  // The disc has no such file, so the first frame after the loader ends already returns the next
  // state, with no menu and no stored scenario.
  Visit v(2, "/data/no_select.arc");
  const std::int32_t r = v.loaded();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, TApplication::kStateStage);
  EXPECT_EQ(gApplication.mNextScenario, 77);
}

}  // namespace
