// The shadow manager: which requests it takes, how it lays them on a synthetic ground and gathers
// them into groups, and, on the software Vulkan device, the shadow it blends into a flat ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/liveactor/LiveActor.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/shadow/Markers.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DPort.h"
#include "Zstream/ZSPStream.h"
#include "Zscene/ZSGCamera.h"
#include "Strategic/gxstate/Light.h"
#include "System/Application.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/font/texture_image.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/map/col_writer.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/state.h"

namespace {

using Request = TShadowRequestRecord;

Request circle(float x, float y, float z, float radius, std::uint8_t kind = Request::kCircle) {
  Request r{};
  r.x = x, r.y = y, r.z = z;
  r.radiusX = r.radiusZ = radius;
  r.kind = kind;
  return r;
}

// A map of 4 x 4 cells of 1024 (half extents 2048) with floors entered as fixed bodies, a camera,
// and a manager; the view is the identity unless a test sets one.
class ShadowScene {
public:
  ShadowScene() {
    z3dtest::resetLibraryState();
    mMap.mGrid.init(4, 4, 1024, 4096, 256);
    mCamera.mFinalEye = {0.0f, 0.0f, 0.0f};
    gpCamera = &mCamera;
  }
  ~ShadowScene() {
    if (gpCamera == &mCamera) gpCamera = nullptr;
  }
  void addFloor(float x0, float z0, float x1, float z1, float y, std::uint16_t kind = 0) {
    kvr::fixtures::ColFile floor;
    kvr::fixtures::col_add_floor(floor, kind, x0, z0, x1, z1, y);
    mFiles.push_back(kvr::fixtures::col_file(floor));
    auto body = std::make_unique<TFixedCollisionBody>();
    body->initFromData(mFiles.back().data(), static_cast<std::uint32_t>(mFiles.back().size()), "floor.col", 0,
                       nullptr);
    mBodies.push_back(std::move(body));
  }
  // The camera eye at squared distance d2 from the origin, along +x.
  void eyeAt(float d2) { mCamera.mFinalEye = {std::sqrt(d2), 0.0f, 0.0f}; }

  TMap mMap{"map"};
  CPolarSubCamera mCamera{"camera"};
  std::deque<std::vector<std::uint8_t>> mFiles;
  std::vector<std::unique_ptr<TCollisionBody>> mBodies;
  TMBindShadowManager mShadows{"<TMBindShadowManager>"};
  Mtx mView = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// ---- Requests ------------------------------------------------------------------------------------

TEST(ShadowRequest, DistanceSizeAndMapDecideAdmission) {
  struct Case {
    const char* what;
    float d2;
    Request request;
    bool stored;   // counted as a request
    bool special;  // held as the special request
  } cases[] = {
      {"circle at 1.5e8", 1.5e8f, circle(0, 0, 0, 10), false, false},
      {"circle at 1.1e8", 1.1e8f, circle(0, 0, 0, 10), true, false},
      {"ship at 1.5e8", 1.5e8f, circle(0, 0, 0, 10, Request::kShip), false, false},
      {"flat box at 2.1e7", 2.1e7f, circle(0, 0, 0, 10, Request::kFlatBox), false, false},
      {"flat box at 1.9e7", 1.9e7f, circle(0, 0, 0, 10, Request::kFlatBox), true, false},
      {"special at 1.5e8", 1.5e8f, circle(0, 0, 0, 10, Request::kSpecial), false, true},
      {"special at 2.1e8", 2.1e8f, circle(0, 0, 0, 10, Request::kSpecial), false, false},
      {"radius 0.005", 0, circle(0, 0, 0, 0.005f), false, false},
      {"second radius 0.005", 0, [] { Request r = circle(0, 0, 0, 10); r.radiusZ = 0.005f; return r; }(), false, false},
      {"radius 0.01", 0, circle(0, 0, 0, 0.01f), true, false},
      {"off the map", 0, circle(2100, 0, 0, 10), false, false},
      {"x not a number", 0, circle(NAN, 0, 0, 10), false, false},
      {"z not a number", 0, circle(0, 0, NAN, 10), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowScene scene;
    scene.eyeAt(c.d2);
    TMBindShadowManager& m = scene.mShadows;
    EXPECT_EQ(m.requestShadow(c.request, 77), c.stored || c.special);
    EXPECT_EQ(m.mCount, c.stored ? 1u : 0u);
    EXPECT_EQ(m.specialCount(), c.special ? 1u : 0u);
    if (c.stored) {
      EXPECT_EQ(m.mRecords[0].value, 77);
      EXPECT_NEAR(m.mRecords[0].distance2, c.d2, c.d2 * 1e-6f);
    }
  }
}

TEST(ShadowRequest, OneSpecialAFrameAndRoomForFiveHundredTwelve) {
  ShadowScene scene;
  TMBindShadowManager& m = scene.mShadows;
  EXPECT_TRUE(m.requestShadow(circle(5, 6, 7, 3, Request::kSpecial), 0));
  EXPECT_FALSE(m.requestShadow(circle(50, 60, 70, 30, Request::kSpecial), 0));
  EXPECT_EQ(m.mSpecialRequest.position[0], 5.0f);
  EXPECT_EQ(m.mSpecialRequest.position[2], 7.0f);
  EXPECT_EQ(m.mCount, 0u);

  for (int i = 0; i < 512; ++i) ASSERT_TRUE(m.requestShadow(circle(float(i), 0, 0, 10), i)) << i;
  EXPECT_FALSE(m.requestShadow(circle(1, 0, 0, 10), 0));
  EXPECT_FALSE(m.requestShadowAlways(circle(1, 0, 0, 10), 0));
  EXPECT_EQ(m.mCount, 512u);
  EXPECT_EQ(m.mRecords[511].value, 511);

  // The always-path skips every test but the room.
  m.clearRequests();
  EXPECT_EQ(m.specialCount(), 0u);
  scene.eyeAt(5e8f);
  EXPECT_TRUE(m.requestShadowAlways(circle(9000, 0, NAN, 0.001f), 3));
  EXPECT_EQ(m.mCount, 1u);
  EXPECT_TRUE(m.ready());
}

TEST(ShadowRequest, ColourFollowsTheArea) {
  struct Case {
    std::uint8_t area;
    GXColor colour;
  } cases[] = {{1, {30, 50, 115, 180}}, {6, {9, 9, 28, 116}}, {7, {45, 40, 60, 90}}, {8, {30, 50, 115, 180}}};
  const std::uint8_t saved = gApplication.mCurArea;
  for (const Case& c : cases) {
    gApplication.mCurArea = c.area;
    TMBindShadowManager m("shadows");
    EXPECT_EQ(gShadowManager, &m);
    EXPECT_EQ(m.mColor.r, c.colour.r) << int(c.area);
    EXPECT_EQ(m.mColor.g, c.colour.g) << int(c.area);
    EXPECT_EQ(m.mColor.b, c.colour.b) << int(c.area);
    EXPECT_EQ(m.mColor.a, c.colour.a) << int(c.area);
  }
  EXPECT_EQ(gShadowManager, nullptr);
  gApplication.mCurArea = saved;
}

// ---- Preparation ---------------------------------------------------------------------------------

TEST(ShadowPreparation, RadiiShrinkAndCullRadiusIsCapped) {
  struct Case {
    float radius;
    std::uint8_t kind;
    float scaled, cull;
  } cases[] = {{300, Request::kCircle, 240, 220}, {200, Request::kCircle, 160, 176},
               {250, Request::kCircle, 200, 220}, {300, Request::kShip, 0.8f, 0.88f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    ShadowScene scene;
    ASSERT_TRUE(scene.mShadows.requestShadow(circle(0, 0, 0, c.radius, c.kind), 0));
    scene.mShadows.prepare(scene.mView);
    EXPECT_FLOAT_EQ(scene.mShadows.mRecords[0].radiusX, c.scaled);
    EXPECT_FLOAT_EQ(scene.mShadows.mRecords[0].radiusZ, c.scaled);
    EXPECT_FLOAT_EQ(scene.mShadows.drawRecord(0).cullRadius, c.cull);
  }
}

TEST(ShadowPreparation, AirborneRequestsFindTheGroundUnderWater) {
  struct Case {
    const char* what;
    bool water;
    std::uint8_t kind;
    float y;  // the request's height after the preparation
  } cases[] = {{"over land", false, Request::kCircle, 0.0f},
               {"over water", true, Request::kCircle, 0.0f},
               {"flat box keeps its height", true, Request::kFlatBox, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowScene scene;
    scene.addFloor(-500, -500, 500, 500, 0);
    if (c.water) scene.addFloor(-500, -500, 500, 500, 50, 256);
    Request r = circle(10, 100, 10, 20, c.kind);
    r.inAir = 1;
    ASSERT_TRUE(scene.mShadows.requestShadow(r, 0));
    scene.mShadows.prepare(scene.mView);
    EXPECT_EQ(scene.mShadows.mRecords[0].y, c.y);
    EXPECT_EQ(scene.mShadows.drawRecord(0).ground[0][1], 0.0f) << "the rectangle lies on the ground";
  }
}

TEST(ShadowPreparation, TouchingBoxesGroupWhenCloseInHeight) {
  struct Case {
    float gap;  // second shadow's height above the first
    std::int32_t secondValue;
    std::uint32_t groups;
    std::uint32_t passBit;  // of the group holding the first record
  } cases[] = {{40, 0, 1, 0x20000000}, {50, 0, 1, 0x20000000}, {60, 0, 2, 0x20000000},
               {40, 0x40000000, 1, 0x40000000}, {-40, 0, 1, 0x20000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    ShadowScene scene;
    TMBindShadowManager& m = scene.mShadows;
    // Radius 100 shrinks to 80: [-80, 80] and [80, 240] touch at x = 80.
    ASSERT_TRUE(m.requestShadow(circle(0, 0, 0, 100), 0));
    ASSERT_TRUE(m.requestShadow(circle(160, c.gap, 0, 100), c.secondValue));
    m.prepare(scene.mView);
    std::uint32_t live = 0;
    for (std::uint32_t i = 0; i < m.groupCount(); ++i) {
      const TShadowGroup& g = m.group(i);
      if (g.first == nullptr) continue;
      ++live;
      std::uint32_t members = 0;
      bool holdsFirst = false;
      for (const TShadowDrawRecord* d = g.first; d != nullptr; d = d->next) {
        ++members;
        holdsFirst |= d == &m.drawRecord(0);
      }
      EXPECT_EQ(members, 3 - c.groups);
      if (holdsFirst) {
        EXPECT_EQ(g.passBit, c.passBit);
      }
      if (c.groups == 1) {
        EXPECT_EQ(g.firstBox->minX, -80.0f);
        EXPECT_EQ(g.firstBox->maxX, 240.0f);
        EXPECT_EQ(g.firstBox->minZ, -80.0f);
        EXPECT_EQ(g.firstBox->maxZ, 80.0f);
        EXPECT_EQ(g.firstBox->groundY, std::min(0.0f, c.gap));
        EXPECT_FLOAT_EQ(g.firstBox->halfHeight, 88.0f + 20.0f);
      }
    }
    EXPECT_EQ(live, c.groups);
  }
}

TEST(ShadowPreparation, RecordsPastTwoHundredFiftySixGetNoGroup) {
  ShadowScene scene;
  TMBindShadowManager& m = scene.mShadows;
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(m.requestShadow(circle(-1900.0f + 12.0f * i, 0, 0, 5), 0));
  m.prepare(scene.mView);
  EXPECT_EQ(m.groupCount(), 256u);
  for (std::uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(m.group(i).first, &m.drawRecord(i));
    EXPECT_EQ(m.group(i).first->next, nullptr);
  }
}

TEST(ShadowPreparation, FlatBoxesSweepAwayFromTheLight) {
  struct Case {
    const char* what;
    float light[3];
    float minX, maxX, minZ, maxZ;  // the outline's extent around the unmoved position
    float movedX;
  } cases[] = {
      {"light from +x", {0.6f, 0.8f, 0.0f}, -100, 40, -20, 20, -50},
      {"light from -x: unit half sizes", {-0.6f, 0.8f, 0.0f}, -1, 61, -1, 1, 70},
      {"light from above", {0.0f, 1.0f, 0.0f}, -40, 40, -20, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowScene scene;
    TMBindShadowManager& m = scene.mShadows;
    for (int k = 0; k < 3; ++k) m.mLightDir[k] = c.light[k];
    Request r = circle(10, 0, 0, 50, Request::kFlatBox);
    r.radiusZ = 25;
    ASSERT_TRUE(m.requestShadow(r, 0));
    m.prepare(scene.mView);
    ASSERT_EQ(m.flatQuadCount(), 1u);
    const TShadowFlatQuad* q = m.drawRecord(0).flat;
    ASSERT_NE(q, nullptr);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (std::uint32_t i = 0; i < q->count; ++i)
      for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], q->corners[i][a]), hi[a] = std::max(hi[a], q->corners[i][a]);
    EXPECT_EQ(q->count, 4u);
    EXPECT_FLOAT_EQ(lo[0], c.minX);
    EXPECT_FLOAT_EQ(hi[0], c.maxX);
    EXPECT_FLOAT_EQ(lo[1], c.minZ);
    EXPECT_FLOAT_EQ(hi[1], c.maxZ);
    EXPECT_FLOAT_EQ(m.mRecords[0].x, c.movedX);
    // The shape sits at the unmoved position.
    EXPECT_FLOAT_EQ(m.drawRecord(0).placement[0][3], 10.0f);
  }
}

TEST(ShadowPreparation, TwentyNineFlatQuadsAFrame) {
  ShadowScene scene;
  TMBindShadowManager& m = scene.mShadows;
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(m.requestShadow(circle(-1500.0f + 100.0f * i, 0, 0, 10, Request::kFlatBox), 0));
  Request lifted = circle(1800, 50, 0, 10, Request::kFlatBox);
  lifted.inAir = 1;  // above no ground: not lying on it
  ASSERT_TRUE(m.requestShadow(lifted, 0));
  m.prepare(scene.mView);
  EXPECT_EQ(m.flatQuadCount(), 29u);
  for (int i = 0; i < 29; ++i) EXPECT_NE(m.drawRecord(i).flat, nullptr) << i;
  EXPECT_EQ(m.drawRecord(29).flat, nullptr);
  EXPECT_EQ(m.drawRecord(30).flat, nullptr);
  EXPECT_EQ(m.drawRecord(31).flat, nullptr);
}


// The redraw between logic frames prepares the same requests again (restored as they were
// requested); every flat box that lay on the ground keeps its swept outline.
TEST(ShadowPreparation, PreparingTheFrameAgainKeepsEveryFlatQuad) {
  ShadowScene scene;
  TMBindShadowManager& m = scene.mShadows;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(m.requestShadow(circle(-1500.0f + 100.0f * i, 0, 0, 10, Request::kFlatBox), 0));
  std::vector<Request> saved(m.mRecords, m.mRecords + m.mCount);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    std::copy(saved.begin(), saved.end(), m.mRecords);
    m.prepare(scene.mView);
    EXPECT_EQ(m.flatQuadCount(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_NE(m.drawRecord(i).flat, nullptr) << i;
  }
}

// A request with a coordinate that is not a number (the unchecked path takes it as it comes) gathers
// no other shadow into its group: its box compares as neither near nor overlapping.
// A record whose box is not finite (a coordinate or radius not a number or infinite) is drawn in
// no group: an infinite box would swallow every shadow near its height into one group.
TEST(ShadowPreparation, NonFiniteBoxesJoinNoGroup) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  Request wide = circle(1000, 0, 0, 100);
  wide.radiusZ = inf;
  struct Case {
    const char* what;
    Request bad;
  } cases[] = {
      {"x", circle(nan, 0, 0, 100)},
      {"height", circle(-1000, nan, 0, 100)},
      {"radius", circle(1000, 0, 0, nan)},
      {"infinite radius", circle(0, 0, 0, inf)},
      {"infinite radius z", wide},
      {"infinite height", circle(0, -inf, 0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowScene scene;
    TMBindShadowManager& m = scene.mShadows;
    ASSERT_TRUE(m.requestShadow(circle(-1000, 0, 0, 100), 0));
    ASSERT_TRUE(m.requestShadow(circle(1000, 0, 0, 100), 0));
    m.requestShadowAlways(c.bad, 0);
    m.prepare(scene.mView);
    for (std::uint32_t r = 0; r < 2; ++r) {
      const TShadowGroup* holder = nullptr;
      for (std::uint32_t i = 0; i < m.groupCount(); ++i)
        for (const TShadowDrawRecord* d = m.group(i).first; d != nullptr; d = d->next)
          if (d == &m.drawRecord(r)) holder = &m.group(i);
      ASSERT_NE(holder, nullptr) << r;
      EXPECT_EQ(holder->first->next, nullptr) << r << " shares its group";
      EXPECT_EQ(holder->firstBox->minX, r == 0 ? -1080.0f : 920.0f);
      EXPECT_EQ(holder->firstBox->groundY, 0.0f);
    }
    for (std::uint32_t i = 0; i < m.groupCount(); ++i)
      for (const TShadowDrawRecord* d = m.group(i).first; d != nullptr; d = d->next)
        EXPECT_NE(d, &m.drawRecord(2)) << "the bad record is drawn in group " << i;
  }
}

// The light direction is the unit vector of the first light's position, taken at each preparation;
// a sun that gives no direction (at the origin, not a number, infinitely far) leaves the last one.
TEST(ShadowPreparation, LightDirectionFromTheSun) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    Vec sun;
    float want[3];
  } cases[] = {
      {"straight down", {0.0f, -7.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
      {"slanted", {3.0f, 4.0f, 0.0f}, {0.6f, 0.8f, 0.0f}},
      {"far away", {3e20f, 0.0f, 4e20f}, {0.6f, 0.0f, 0.8f}},
      {"very near", {0.0f, -3e-30f, 4e-30f}, {0.0f, -0.6f, 0.8f}},
      {"at the origin", {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"not a number", {nan, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"infinitely far", {INFINITY, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLightAry lights;
    lights.mName = "Light Group";
    lights.mKey = TNameRef::hashName(lights.mName);
    lights.resize(1);
    lights.mLights[0].mPosition = c.sun;
    TNameRefPtrListT root;
    root.append(&lights);
    TNameRefFactory factory;
    factory.mRoot = &root;
    TNameRefFactory::setInstance(&factory);
    TLightCommon light;
    light.afterLoad();
    ASSERT_EQ(getSunPosition(), &lights.mLights[0].mPosition);
    TMBindShadowManager m{"<TMBindShadowManager>"};
    TGfxContext context;
    m.perform(kZSGPassViewCalc, context);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.mLightDir[k], c.want[k], 1e-6f) << k;
    TNameRefFactory::setInstance(nullptr);
    forgetLightArrays();
    root.mChildren.clear();
    delete[] lights.mLights;
    lights.mLights = nullptr;
  }
}

// ---- The depth-ready token --------------------------------------------------------------------

// The receiver the manager hands the token on to (the sun's visibility sampling in a stage).
class TokenCount : public TDrawSyncHandler {
public:
  void onToken(std::uint16_t token) override { tokens.push_back(token); }
  std::vector<std::uint16_t> tokens;
};

TDrawSyncManager* quietDrawSync() {
  TDrawSyncManager* sync = TDrawSyncManager::create(5, 40, 15);
  if (sync != nullptr) sync->mFlags |= TDrawSyncManager::kNoPosting;
  return sync;
}

TEST(ShadowDepthToken, NoTokenReachesAManagerThatIsGone) {
  TDrawSyncManager* sync = quietDrawSync();
  ASSERT_NE(sync, nullptr);
  TokenCount sun;
  auto m = std::make_unique<TMBindShadowManager>("<TMBindShadowManager>");
  sync->setHandler(1, 125, 125, &m->mDrawSync);
  m->mDrawSync.forwardTo(&sun);
  TDrawSyncManager::tokenCallback(125);
  EXPECT_EQ(sun.tokens, std::vector<std::uint16_t>{125});
  m.reset();
  EXPECT_EQ(sync->mHandlers[1].handler, nullptr);
  TDrawSyncManager::tokenCallback(125);
  EXPECT_EQ(sun.tokens.size(), 1u);
  sync->setHandler(1, 0, 0, nullptr);
}

// The token arrives on the graphics side while the game thread lets go of the stage: clearing the
// handler waits for the delivery under way, so the manager (and the sun behind it) outlive it.
TEST(ShadowDepthToken, TeardownWaitsForATokenBeingDelivered) {
  TDrawSyncManager* sync = quietDrawSync();
  ASSERT_NE(sync, nullptr);
  class SlowSun : public TDrawSyncHandler {
  public:
    void onToken(std::uint16_t) override {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      // Stays inside the delivery a while: a teardown that does not wait for it shows here.
      sawTeardown = changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return tornDown; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, tornDown = false, sawTeardown = false;
  } sun;
  auto m = std::make_unique<TMBindShadowManager>("<TMBindShadowManager>");
  sync->setHandler(1, 125, 125, &m->mDrawSync);
  m->mDrawSync.forwardTo(&sun);
  std::thread graphics([] { TDrawSyncManager::tokenCallback(125); });
  {
    std::unique_lock<std::mutex> lock(sun.mutex);
    sun.changed.wait(lock, [&] { return sun.entered; });
  }
  // As the director does when the stage ends: the handler cleared, then the stage's objects go.
  sync->setHandler(1, 0, 0, nullptr);
  m.reset();
  {
    const std::lock_guard<std::mutex> lock(sun.mutex);
    sun.tornDown = true;
  }
  sun.changed.notify_all();
  graphics.join();
  EXPECT_FALSE(sun.sawTeardown);
}

// ---- Bind shadows --------------------------------------------------------------------------------

struct Placed {
  Mtx m;
};
Placed at(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }

TEST(BindShadow, SizesFollowTheActorKind) {
  struct Case {
    std::uint32_t kind;
    float longSize, shortSize, partSize;
  } cases[] = {{0x8000001, 140, 25, 50}, {0x8000002, 19, 9, 25}, {0x80000001, 19, 9, 25}, {0x4000010, 25, 25, 50}};
  for (const Case& c : cases) {
    TLiveActor actor("<live>");
    actor.mActorKind = c.kind;
    TMBindShadowManager shadows("shadows");
    TBindShadow bind(&actor, nullptr, 0.5f);
    EXPECT_EQ(bind.mLongSize, c.longSize) << std::hex << c.kind;
    EXPECT_EQ(bind.mShortSize, c.shortSize) << std::hex << c.kind;
    EXPECT_EQ(bind.mPartSize, c.partSize) << std::hex << c.kind;
    EXPECT_EQ(shadows.mBindShadows, &bind);
    EXPECT_EQ(shadows.mBindShadowCount, 1);
  }
}

// A bind shadow leaves the list of the manager it joined, whichever manager is current when it
// goes; one whose manager went first has no list to leave.
TEST(BindShadow, LeavesTheListItJoined) {
  TLiveActor actor("<live>");
  auto first = std::make_unique<TMBindShadowManager>("first");
  auto early = std::make_unique<TBindShadow>(&actor, nullptr, 1.0f);
  auto second = std::make_unique<TMBindShadowManager>("second");
  auto late = std::make_unique<TBindShadow>(&actor, nullptr, 1.0f);
  early.reset();
  EXPECT_EQ(first->mBindShadows, nullptr);
  EXPECT_EQ(first->mBindShadowCount, 0);
  EXPECT_EQ(second->mBindShadows, late.get());
  EXPECT_EQ(second->mBindShadowCount, 1);
  auto third = std::make_unique<TMBindShadowManager>("third");
  second.reset();
  late.reset();  // after its manager
  EXPECT_EQ(third->mBindShadows, nullptr);
  EXPECT_EQ(third->mBindShadowCount, 0);
}

TEST(BindShadow, LimbsProjectAlongTheLightAndStretchAlongTheirLength) {
  struct Case {
    const char* what;
    std::uint32_t kind;
    float light[3];
    float actorY;
    bool isLong, isWide;
    float x, z, radiusX, radiusZ, angle;
    Vec parent = {130, 50, 80};
  } cases[] = {
      // Joint (100, 50, 0), parent (130, 50, 80), light from above, short size 25: the segment
      // is 40 long by 15 wide round (115, 40), so 40 x 1.55 = 62 along and 25 across, headed
      // from +z toward +x at atan2(-30, -80).
      {"plain limb", 0, {0, 1, 0}, 0, false, false, 115, 40, 25, 62, -159.4440f},
      {"small actors keep angle 0", 0x8000002, {0, 1, 0}, 0, false, false, 115, 40, 9, 62, 0},
      {"a long limb is not stretched", 0, {0, 1, 0}, 0, true, false, 115, 40, 25, 40, 0},
      {"a wide limb takes the part size", 0x8000002, {0, 1, 0}, 0, false, true, 115, 40, 25, 40, 0},
      // Actor 10 above the ground: both ends 50 - 10 = 40 above it move 0.6 x 40 = 24 toward -x.
      {"light from +x", 0, {0.6f, 0.8f, 0}, 10, false, false, 91, 40, 25, 62, -159.4440f},
      // Parent (180, 50, 30): 15 along z by 40 along x round (140, 15): stretched across to 62,
      // and the heading atan2(-80, -30) turned back by 90 degrees.
      {"a limb across", 0, {0, 1, 0}, 0, false, false, 140, 15, 62, 25, -200.5560f, {180, 50, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowScene scene;
    for (int k = 0; k < 3; ++k) scene.mShadows.mLightDir[k] = c.light[k];
    TLiveActor actor("<live>");
    actor.mActorKind = c.kind;
    actor.mPosition = {100, c.actorY, 0};
    TBindShadow bind(&actor, nullptr, 0.5f);
    const Placed joint = at(100, 50, 0), parent = at(c.parent.x, c.parent.y, c.parent.z);
    bind.addPart(&joint.m, &parent.m, c.isLong, c.isWide, "limb").update(0.0f);
    ASSERT_EQ(scene.mShadows.mCount, 1u);
    const Request& r = scene.mShadows.mRecords[0];
    EXPECT_FLOAT_EQ(r.x, c.x);
    EXPECT_FLOAT_EQ(r.y, 0.0f);
    EXPECT_FLOAT_EQ(r.z, c.z);
    EXPECT_FLOAT_EQ(r.radiusX, c.radiusX);
    EXPECT_FLOAT_EQ(r.radiusZ, c.radiusZ);
    EXPECT_NEAR(r.angle, c.angle, 0.01f);
    EXPECT_EQ(r.kind, Request::kCircle);
    EXPECT_EQ(r.inAir, 1);
    EXPECT_EQ(r.value, static_cast<std::int32_t>(c.kind));
  }
}

TEST(BindShadow, TheGroundUnderTheActorAndThePlayerOnceAFrame) {
  ShadowScene scene;
  scene.addFloor(-500, -500, 500, 500, 0);
  scene.addFloor(-500, -500, 500, 500, 80, 256);  // water 20 below the actor
  TRuvio player;
  player.mPosition = {10, 100, 10};
  gPlayerCurrent = &player;
  TLiveActor actor("<live>");
  actor.mPosition = player.mPosition;
  TBindShadow first(&actor, nullptr, 1.0f), second(&actor, nullptr, 1.0f);
  const Placed joint = at(10, 120, 10), parent = at(10, 110, 10);
  first.addPart(&joint.m, &parent.m, false, false, "a");
  second.addPart(&joint.m, &parent.m, false, false, "b");
  first.updateGround();
  second.updateGround();
  ASSERT_EQ(scene.mShadows.mCount, 1u) << "only the first bind shadow at the player's position";
  EXPECT_EQ(scene.mShadows.mRecords[0].y, 0.0f) << "through the water to the floor";
  // An inactive part requests nothing; away from the player every shadow updates.
  scene.mShadows.clearRequests();
  first.mParts[0].mActive = 0;
  first.updateGround();
  actor.mPosition.x += 1.0f;
  second.updateGround();
  second.updateGround();
  EXPECT_EQ(scene.mShadows.mCount, 2u);
  // Over no ground nothing happens.
  actor.mPosition = {1500, 100, 0};
  scene.mShadows.clearRequests();
  second.updateGround();
  EXPECT_EQ(scene.mShadows.mCount, 0u);
  gPlayerCurrent = nullptr;
}

// ---- Drawing on the software device ------------------------------------------------------------

// The camera looks straight down from 500 above the ground: world (x, y, z) is pixel (x, -z) at
// depth (500 - y) / 1000.
constexpr Mtx kTopView = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, -500}};
constexpr float kTopProjection[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -1.0f / 1000.0f, -1.0f}, {0, 0, 0, 1.0f}};
constexpr std::uint8_t kGround[4] = {200, 200, 200, 255};
constexpr std::uint8_t kRoof[4] = {60, 160, 60, 255};
constexpr std::uint8_t kHalfAlphaGround[4] = {200, 200, 200, 128};

class ShadowGpuTest : public gxgpu::GxGpuTest {
protected:
  // A level quad over [x0, x1] x [z0, z1] at height y, depth-tested and written, whatever a shadow
  // drawn before left in the colour, alpha, blend and culling state.
  void drawLevelQuad(float y, float x0, float x1, float z0, float z1, const std::uint8_t rgba[4]) {
    GXSetFaceCulling(0);
    GXSetBlendState(0, 1, 0, 0);
    GXEnableColorWrite(true);
    GXSetDestAlphaConst(false, 0);
    GXSetProjectionMatrix(kTopProjection, 1);
    GXUploadPosMatrix(kTopView, 0);
    GXSelectPosMatrix(0);
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);  // the vertex colour and alpha
    GXSetDepthTest(true, 3, true);
    GXEnableAlphaWrite(true);
    GXBegin(GX_QUADS, 0, 4);
    const float corners[4][2] = {{x0, z1}, {x1, z1}, {x1, z0}, {x0, z0}};
    for (const auto& c : corners) {
      GXVtxPos3f32(c[0], y, c[1]);
      GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    GXEnd();
  }
};

// ground x (1 - a) + shadow x a, with a the shadow's alpha.
int blend(int ground, int shadow, int alpha) { return (ground * (255 - alpha) + shadow * alpha + 127) / 255; }

TEST_F(ShadowGpuTest, FlatShadowDarkensTheGroundInsideItsRectangle) {
  ShadowScene scene;
  TMBindShadowManager& m = scene.mShadows;
  m.mColor = {30, 50, 115, 180};
  // Radii 50 x 25 shrink to 40 x 20: pixels x 280..359, y 220..259. The second shadow belongs to
  // the map objects and waits for their pass. A roof 100 above the ground over x 340..399 hides
  // the ground there: its surface is above the shadow's volume, so it stays lit.
  Request actor = circle(320, 0, -240, 50, Request::kFlatBox);
  actor.radiusZ = 25;
  ASSERT_TRUE(m.requestShadow(actor, 0));
  ASSERT_TRUE(m.requestShadow(circle(100, 0, -100, 25, Request::kFlatBox), 0x40000000));
  const gxgpu::Image image = draw_frame([&] {
    drawLevelQuad(0.0f, 0, 640, -480, 0, kGround);
    drawLevelQuad(100.0f, 340, 400, -300, -180, kRoof);
    TGfxContext context;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) context.view[r][c] = kTopView[r][c];
    m.perform(kZSGPassViewCalc, context);
    m.perform(kZSGPassDraw | TMBindShadowManager::kPassActors, context);
  });
  ASSERT_EQ(image.width, 640u);
  const int shaded[3] = {blend(200, 30, 180), blend(200, 50, 180), blend(200, 115, 180)};
  struct Probe {
    std::uint32_t x, y;
    bool inside;  // inside the shadow's box
    const std::uint8_t* surface;  // null: shaded ground
  } probes[] = {{320, 240, true, nullptr},  {280, 240, true, nullptr},   {339, 240, true, nullptr},
                {320, 220, true, nullptr},  {320, 259, true, nullptr},   {279, 240, false, kGround},
                {320, 219, false, kGround}, {320, 260, false, kGround},  {100, 100, false, kGround},
                {20, 20, false, kGround},   {350, 240, true, kRoof},     {359, 259, true, kRoof},
                {360, 240, false, kRoof},   {350, 200, false, kRoof}};
  for (const Probe& p : probes) {
    const std::uint8_t* px = image.at(p.x, p.y);
    for (int ch = 0; ch < 3; ++ch) {
      const int want = p.surface == nullptr ? shaded[ch] : p.surface[ch];
      EXPECT_NEAR(px[ch], want, 1) << "(" << p.x << ", " << p.y << ") channel " << ch << ": " << image.pixel(p.x, p.y);
    }
    // The box's destination alpha is cleared again; the rest keeps the ground's.
    EXPECT_EQ(px[3], p.inside ? 0 : 255) << "(" << p.x << ", " << p.y << ")";
  }
  EXPECT_EQ(m.mCount, 0u) << "the actors' pass clears the frame's requests";
  EXPECT_TRUE(m.ready());
  EXPECT_TRUE(problems().empty());
}

// The redraw between logic frames runs the preparation a second time; a flat shadow past the
// first frame's count of flat quads still darkens its ground in the redrawn picture.
TEST_F(ShadowGpuTest, RedrawnFrameStillDrawsLateFlatShadows) {
  ShadowScene scene;
  TMBindShadowManager& m = scene.mShadows;
  m.mColor = {30, 50, 115, 180};
  // Twenty flat boxes off screen (z > 0), then the one in view: 40 x 20 after the shrink.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(m.requestShadow(circle(-1500.0f + 100.0f * i, 0, 500, 10, Request::kFlatBox), 0));
  Request actor = circle(320, 0, -240, 50, Request::kFlatBox);
  actor.radiusZ = 25;
  ASSERT_TRUE(m.requestShadow(actor, 0));
  const std::vector<Request> saved(m.mRecords, m.mRecords + m.mCount);
  const gxgpu::Image image = draw_frame([&] {
    drawLevelQuad(0.0f, 0, 640, -480, 0, kGround);
    TGfxContext context;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) context.view[r][c] = kTopView[r][c];
    m.perform(kZSGPassViewCalc, context);
    std::copy(saved.begin(), saved.end(), m.mRecords);
    m.perform(kZSGPassViewCalc, context);
    m.perform(kZSGPassDraw | TMBindShadowManager::kPassActors, context);
  });
  const int shaded[3] = {blend(200, 30, 180), blend(200, 50, 180), blend(200, 115, 180)};
  for (const auto& p : {std::pair<std::uint32_t, std::uint32_t>{320, 240}, {285, 225}, {355, 255}}) {
    const std::uint8_t* px = image.at(p.first, p.second);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], shaded[ch], 1) << image.pixel(p.first, p.second);
  }
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(image.at(320, 300)[ch], kGround[ch]);
  EXPECT_TRUE(problems().empty());
}

// The manager's four models, written by the model writer and loaded by the manager as a stage
// loads them. Model units: 12.5 is one radius (the manager scales circles and cubes by
// radius x 0.08), the ship 625 (x 0.0016). The circle is a 16-sided prism, the low circle a square
// (so the two differ at the corners), the cube a square; the three stand along z. The ship is an
// upright box 250 x 125 across and 100 high (half sizes).
class ShadowModels {
public:
  // `keep`: the files cut to their first `keep` bytes; 0: left out of the archive.
  explicit ShadowModels(std::size_t keep = SIZE_MAX) : mCommon(archive(keep)) {
    const std::uint8_t block[] = {0x12, 0x34, 0x00, 0x01, '?'};
    ZSPMemoryInputStream stream(block, sizeof block);
    mScene.mShadows.load(stream);
  }
  ~ShadowModels() {
    for (TSharedModelData*& shared : mScene.mShadows.mModels) {
      if (shared == nullptr) continue;
      Z3DModelResource* model = shared->mModel;
      delete shared;
      Z3DDisposeModelResource(model);
      shared = nullptr;
    }
  }
  ShadowModels(const ShadowModels&) = delete;
  ShadowModels& operator=(const ShadowModels&) = delete;
  ShadowScene mScene;  // first: the library's state is fresh for the load

private:
  static kvr::fixtures::ArchiveBuilder archive(std::size_t keep) {
    namespace fx = kvr::fixtures::model;
    std::vector<std::array<float, 2>> circle;
    for (int k = 0; k < 16; ++k) {
      const double a = 2.0 * 3.14159265358979 * k / 16.0;
      circle.push_back({static_cast<float>(12.5 * std::cos(a)), static_cast<float>(12.5 * std::sin(a))});
    }
    const std::vector<std::array<float, 2>> square = {{-12.5f, -12.5f}, {12.5f, -12.5f}, {12.5f, 12.5f}, {-12.5f, 12.5f}};
    const std::vector<std::array<float, 2>> hull = {{-250, -125}, {250, -125}, {250, 125}, {-250, 125}};
    // Archives hold their names in lower case; the game's mixed-case paths find them.
    kvr::fixtures::ArchiveBuilder b("common");
    auto add = [&](const char* name, std::vector<std::uint8_t> file) {
      if (keep == 0) return;
      file.resize(std::min(file.size(), keep));
      b.addFile(0, name, file);
    };
    add("shadowcircle.bmd", fx::model_file(fx::closed_prism(circle, 12.5f, true)));
    add("shadowcirclelow.bmd", fx::model_file(fx::closed_prism(square, 12.5f, true)));
    add("shadowcube.bmd", fx::model_file(fx::closed_prism(square, 12.5f, true)));
    add("shipshadow.bmd", fx::model_file(fx::closed_prism(hull, 100.0f, false)));
    if (keep == 0) b.addFile(0, "other.bmd", fx::model_file(fx::closed_prism(square, 12.5f, true)));
    return b;
  }
  Mounted mCommon;
};

// The circle, cube and ship shapes darken the ground inside their volumes; pixels are (x, -z) of
// the top view. Each request stands at (320, y, -240), pixel (320, 240).
TEST_F(ShadowGpuTest, ModelShadowsDarkenTheGroundInsideTheirShapes) {
  struct Probe {
    std::int32_t dx, dy;  // from (320, 240)
    bool shaded;
  };
  struct Case {
    const char* what;
    std::uint8_t kind;
    float y, radiusX, radiusZ;
    std::int32_t value;
    float eye2;  // squared distance of the camera eye from the origin, along +x
    std::vector<Probe> probes;
  } cases[] = {
      // Radius 50: the 16-sided circle of radius 50 (the group box is only the shrunk 40).
      {"near circle", Request::kCircle, 0, 50, 50, 0, 0,
       {{0, 0, true}, {45, 0, true}, {0, -45, true}, {30, 30, true}, {38, 38, false}, {53, 0, false}, {0, 53, false}}},
      // Seen from farther than the square root of 2e7 the low circle, a square of 50, is used.
      {"far circle", Request::kCircle, 0, 50, 50, 0, 3e7f, {{0, 0, true}, {38, 38, true}, {45, -45, true}, {54, 0, false}}},
      // A flat box 40 above its ground lays no flat quad: the cube, 50 x 25, from y -10 to 90.
      {"raised flat box", Request::kFlatBox, 40, 50, 25, 0, 0,
       {{0, 0, true}, {45, 0, true}, {-45, -22, true}, {0, 22, true}, {55, 0, false}, {0, 28, false}, {0, -28, false}}},
      // The ship's x follows radius z and its z radius x: 100 x 50 makes 20 x 20 (not 40 x 10).
      {"ship", Request::kShip, 0, 100, 50, 0, 0, {{0, 0, true}, {15, 0, true}, {0, 15, true}, {25, 0, false}, {0, 25, false}}},
      // The player's ship is 1.5 times as long along z: 20 x 30.
      {"player's ship", Request::kShip, 0, 100, 50, TMBindShadowManager::kPlayerValue, 0,
       {{15, 0, true}, {0, 27, true}, {0, -27, true}, {25, 0, false}, {0, 34, false}}},
  };
  const int shaded[3] = {blend(200, 30, 180), blend(200, 50, 180), blend(200, 115, 180)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowModels models;
    TMBindShadowManager& m = models.mScene.mShadows;
    for (int i = 0; i < 4; ++i) ASSERT_NE(m.mModels[i], nullptr) << "model " << i;
    models.mScene.addFloor(-2000, -2000, 2000, 2000, 0);
    models.mScene.eyeAt(c.eye2);
    m.mColor = {30, 50, 115, 180};
    Request r = circle(320, c.y, -240, c.radiusX, c.kind);
    r.radiusZ = c.radiusZ;
    r.inAir = c.y != 0.0f ? 1 : 0;
    ASSERT_TRUE(m.requestShadowAlways(r, c.value));
    const gxgpu::Image image = draw_frame([&] {
      Z3DPort().callDisplayList = GXInvokeDisplayList;  // as the PC layer runs the models' lists
      drawLevelQuad(0.0f, 0, 640, -480, 0, kGround);
      TGfxContext context;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) context.view[row][col] = kTopView[row][col];
      m.perform(kZSGPassViewCalc, context);
      m.perform(kZSGPassDraw | TMBindShadowManager::kPassActors, context);
    });
    for (const Probe& p : c.probes) {
      const auto x = static_cast<std::uint32_t>(320 + p.dx), y = static_cast<std::uint32_t>(240 + p.dy);
      const std::uint8_t* px = image.at(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(px[ch], p.shaded ? shaded[ch] : kGround[ch], 1)
            << "(" << x << ", " << y << ") channel " << ch << ": " << image.pixel(x, y);
      }
      // The shading leaves no destination alpha behind.
      if (p.shaded) {
        EXPECT_EQ(px[3], 0) << "(" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(image.at(20, 20)[3], 255);
    EXPECT_TRUE(problems().empty());
  }
}

// Shadow models missing from the archive or cut short: the manager loads without them, and the
// circle, cube and ship shadows draw nothing (the ground keeps its colour); nothing is drawn from
// another model's data.
TEST_F(ShadowGpuTest, MissingOrDamagedModelsDrawNoShadowOfTheirKind) {
  for (const std::size_t keep : {std::size_t{0}, std::size_t{16}, std::size_t{200}}) {
    SCOPED_TRACE(keep);
    ShadowModels models(keep);
    TMBindShadowManager& m = models.mScene.mShadows;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.mModels[i], nullptr) << "model " << i;
    models.mScene.addFloor(-2000, -2000, 2000, 2000, 0);
    m.mColor = {30, 50, 115, 180};
    Request raised = circle(480, 40, -240, 30, Request::kFlatBox);
    raised.inAir = 1;
    ASSERT_TRUE(m.requestShadowAlways(circle(160, 0, -240, 30), 0));
    ASSERT_TRUE(m.requestShadowAlways(circle(320, 0, -240, 100, Request::kShip), 0));
    ASSERT_TRUE(m.requestShadowAlways(raised, 0));
    const gxgpu::Image image = draw_frame([&] {
      Z3DPort().callDisplayList = GXInvokeDisplayList;
      drawLevelQuad(0.0f, 0, 640, -480, 0, kGround);
      TGfxContext context;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) context.view[row][col] = kTopView[row][col];
      m.perform(kZSGPassViewCalc, context);
      m.perform(kZSGPassDraw | TMBindShadowManager::kPassActors, context);
    });
    for (const std::uint32_t x : {160u, 320u, 480u}) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(image.at(x, 240)[ch], kGround[ch]) << x << " channel " << ch;
    }
    EXPECT_TRUE(problems().empty());
  }
}

// ---- Markers -------------------------------------------------------------------------------------

// A question manager loaded from a block of key and name, with a player at (px, 0, pz) and the
// silhouette's fade value given.
class MarkScene {
public:
  explicit MarkScene(float fade, float px = 0.0f, float pz = 0.0f) {
    z3dtest::resetLibraryState();
    const std::uint8_t block[] = {0x12, 0x34, 0x00, 0x01, '?'};
    ZSPMemoryInputStream stream(block, sizeof block);
    mMarks.load(stream);
    mPlayer.mPosition = {px, 0.0f, pz};
    gPlayerCurrent = &mPlayer;
    mSilhouette.mFade = fade;
    gSilhouette = &mSilhouette;
  }
  ~MarkScene() {
    gPlayerCurrent = nullptr;
    gSilhouette = nullptr;
  }
  TRuvio mPlayer;
  TSilhouette mSilhouette{"silhouette"};
  QuestionManager mMarks{"<TViewObj>"};
};

TEST(QuestionMarks, RequestsNearThePlayerUpToThirtyTwo) {
  struct Case {
    const char* what;
    Vec point;
    bool taken;
  } cases[] = {
      {"inside the radius", {2999.0f, 900.0f, 4000.0f}, true},  // horizontal distance 4999.4
      {"exactly at the radius", {3000.0f, 0.0f, 4000.0f}, false},
      {"height does not count", {0.0f, 90000.0f, 10.0f}, true},
      {"beyond the radius", {0.0f, 0.0f, -5001.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkScene scene(1.0f, 100.0f, -50.0f);
    const Vec point = {c.point.x + 100.0f, c.point.y, c.point.z - 50.0f};
    EXPECT_EQ(scene.mMarks.request(point, 10.0f), c.taken);
    EXPECT_EQ(scene.mMarks.mCount, c.taken ? 1 : 0);
  }
  MarkScene scene(1.0f);
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(scene.mMarks.request({float(i), 0.0f, 0.0f}, 5.0f)) << i;
  EXPECT_FALSE(scene.mMarks.request({0.0f, 0.0f, 0.0f}, 5.0f)) << "the 33rd, right at the player";
  EXPECT_EQ(scene.mMarks.mCount, 32);
  // Loaded again: an empty frame of marks, nothing of the first load kept (the address sanitizer
  // sees a leak otherwise).
  const std::uint8_t block[] = {0x12, 0x34, 0x00, 0x01, '?'};
  ZSPMemoryInputStream again(block, sizeof block);
  scene.mMarks.load(again);
  EXPECT_EQ(scene.mMarks.mCount, 0);
  EXPECT_TRUE(scene.mMarks.request({0.0f, 0.0f, 0.0f}, 5.0f));
  gPlayerCurrent = nullptr;
  scene.mMarks.mCount = 0;
  EXPECT_FALSE(scene.mMarks.request({0.0f, 0.0f, 0.0f}, 5.0f)) << "no player, nothing is near it";
}

// A stage's heap is freed without destructors: tearing the stage down forgets its markers and its
// shadow manager, so the next stage never reaches into freed memory through them.
TEST(QuestionMarks, StageTeardownForgetsTheMarkersAndShadows) {
  MarkScene scene(1.0f);
  TMBindShadowManager shadows{"<TMBindShadowManager>"};
  TTargetArrow arrow{"?"};
  gTargetArrow = &arrow;
  ASSERT_EQ(gQuestionManager, &scene.mMarks);
  ASSERT_EQ(gShadowManager, &shadows);
  standin::clearStageObjectPointers();
  EXPECT_EQ(gQuestionManager, nullptr);
  EXPECT_EQ(gShadowManager, nullptr);
  EXPECT_EQ(gTargetArrow, nullptr);
  EXPECT_EQ(gSilhouette, nullptr);
}

TEST(QuestionMarks, BuiltInViewSpaceOnlyWhileTheSilhouetteFadesIn) {
  struct Case {
    float fade;
    bool built;
  } cases[] = {{0.5f, true}, {0.0f, false}, {-1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fade);
    MarkScene scene(c.fade);
    ASSERT_TRUE(scene.mMarks.request({10.0f, 20.0f, 30.0f}, 5.0f));
    ASSERT_TRUE(scene.mMarks.request({-10.0f, 0.0f, 0.0f}, 2.0f));
    TGfxContext context;
    // The view moves the world 100 away from the eye along -z and doubles nothing.
    const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -100}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) context.view[r][k] = view[r][k];
    scene.mMarks.perform(kZSGPassViewCalc, context);
    EXPECT_EQ(scene.mMarks.mCount, 0) << "the frame's requests are dropped either way";
    EXPECT_EQ((scene.mMarks.mFlags & QuestionManager::kBuilt) != 0, c.built);
    if (!c.built) continue;
    ASSERT_EQ(scene.mMarks.mQuads.quadCount(), 2);
    // Centre (10, 25, -70): the square of half side 5 round it, then the second mark's.
    const float want[8][3] = {{5, 30, -70}, {15, 30, -70}, {15, 20, -70}, {5, 20, -70},
                              {-12, 4, -100}, {-8, 4, -100}, {-8, 0, -100}, {-12, 0, -100}};
    float got[8][3];
    std::memcpy(got, scene.mMarks.mQuads.positions(scene.mMarks.mQuads.bufferIndex()), sizeof got);
    for (int v = 0; v < 8; ++v)
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(got[v][a], want[v][a]) << v << "," << a;
  }
}

TEST(TargetArrow, WithoutItsModelFileItStaysEmptyAndDrawsNothing) {
  z3dtest::resetLibraryState();
  TTargetArrow arrow("?");
  arrow.afterLoad();
  EXPECT_EQ(arrow.mModel, nullptr);
  arrow.mShown = 1;
  arrow.setPos({1.0f, 2.0f, 3.0f});
  TGfxContext context;
  arrow.perform(kZSGPassDraw | kZSGPassEntry, context);
  EXPECT_EQ(arrow.mModel, nullptr);
}

// Marks behind scene geometry show through it; marks in front of it are left out.
TEST_F(ShadowGpuTest, QuestionMarksShowWhereGeometryHidesThem) {
  kvr::fixtures::TextureImageSpec white;
  white.format = 1;  // I8: every channel the intensity
  white.width = 8, white.height = 4;
  white.image.assign(32, 0xFF);
  std::vector<std::uint8_t> image = kvr::fixtures::texture_image(white);
  MarkScene scene(1.0f, 300.0f, -240.0f);
  auto* texture = new ZTLTexture();
  ASSERT_TRUE(texture->setImage(image.data(), static_cast<std::uint32_t>(image.size())));
  scene.mMarks.mTexture = texture;
  // Squares of half side 20 round pixels (200, 240) and (450, 240): the first 130 below the
  // ground, the second 170 above it.
  ASSERT_TRUE(scene.mMarks.request({200.0f, -150.0f, -240.0f}, 20.0f));
  ASSERT_TRUE(scene.mMarks.request({450.0f, 150.0f, -240.0f}, 20.0f));
  const gxgpu::Image frame = draw_frame([&] {
    drawLevelQuad(0.0f, 0, 640, -480, 0, kHalfAlphaGround);
    GXSetProjectionMatrix(kTopProjection, 1);
    TGfxContext context;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) context.view[r][c] = kTopView[r][c];
    scene.mMarks.perform(kZSGPassViewCalc, context);
    scene.mMarks.perform(kZSGPassDraw, context);
  });
  ASSERT_EQ(frame.width, 640u);
  const std::uint8_t kWhite[3] = {255, 255, 255};
  struct Probe {
    std::uint32_t x, y;
    const std::uint8_t* colour;
  } probes[] = {{200, 240, kWhite}, {181, 221, kWhite}, {218, 258, kWhite}, {178, 240, kGround},
                {222, 240, kGround}, {200, 262, kGround}, {450, 240, kGround}, {300, 100, kGround}};
  for (const Probe& p : probes) {
    const std::uint8_t* px = frame.at(p.x, p.y);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(px[ch], p.colour[ch], 1) << "(" << p.x << ", " << p.y << "): " << frame.pixel(p.x, p.y);
    EXPECT_EQ(px[3], 128) << "alpha writes are off";
  }
  const nimbus::gx::DecodedGXState& state = nimbus::gx::decoded_state();
  EXPECT_EQ(state.depthFunc, 4u);  // GREATER
  EXPECT_EQ(state.depthUpdateEnabled, 0);
  EXPECT_EQ(state.depthBeforeTex, 1);
  EXPECT_EQ(state.cullMode, 0u);
  EXPECT_EQ(state.blendSrcFactor, 4u);
  EXPECT_EQ(state.blendDstFactor, 5u);
  EXPECT_EQ(state.dstAlpha, -1);
  EXPECT_TRUE(problems().empty());
}

}  // namespace
