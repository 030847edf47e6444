// The bath water's simulation: two ball sets stepped every fourth frame against the tub's frame.
#include "MapObj/BathWater.h"

#include <cmath>
#include <cstring>
#include <new>

#include "MapObj/HangingBridge.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/SceneNames.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

// Simulates hot water as balls in a spherical tub and lets them hit the hero. BathWater::perform
// looks for a ready tub until one can be bound, then calls step, which updates the wave and
// overflow sets, tests them and the water disc against the hero, spills drops while the tub drains
// and starts the splash sound. Within BathDropSet::update the drops move first, then walls, water
// level and neighbours write corrections into min and max bounds, and only then are the bounds
// applied. Drawing goes to either the ball or the surface renderer.
constexpr std::uint32_t kMsgHotHit = 10;
constexpr std::uint32_t kPlayerNoWaterHits = 0x400;
constexpr const char* kBallTexture = "/scene/map/map/ball.bti";
constexpr const char* kBallModel = "/scene/map/map/ball.bmd";
constexpr std::uint32_t kBallModelFlags = 0x10210000;

Vec scale(const Vec& a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// Enters a correction into the per-axis minimum (negative parts) and maximum (positive parts), so
// corrections in one direction do not add up.
void enterAxis(float& lo, float& hi, float v) {
  // The two bounds are added together later: pushes of 3 and 2 give 3, while 3 and -1 give 2.
  if (v < 0.0f) {
    lo = v < lo ? v : lo;
  } else {
    hi = v > hi ? v : hi;
  }
}
void enter(Vec& lo, Vec& hi, const Vec& v) {
  enterAxis(lo.x, hi.x, v.x);
  enterAxis(lo.y, hi.y, v.y);
  enterAxis(lo.z, hi.z, v.z);
}

float randomUnit(std::int32_t& state) {
  // The product is formed unsigned so that it wraps instead of overflowing. Its top 23 bits give a
  // value from 0 up to but not including 1; state 0 yields 1980281 / 8388608, about 0.236.
  const std::uint32_t x = static_cast<std::uint32_t>(state) * 1664525u + 1013904223u;
  state = static_cast<std::int32_t>(x);
  return static_cast<float>(x >> 9) * (1.0f / 8388608.0f);
}

// The hero flies off with velocity v (his knock-back along v at its own speed).
void launchHero(const Vec& v) { launchPlayer(v, std::sqrt(vec3Dot(v, v))); }

}  // namespace

void BathDropParams::clampCount() {
  bool clamped = false;
  numDrops.set(clampBathDropCount(numDrops.get(), &clamped));
  if (clamped)
    OSPrintReport("[port] %s: numDrops is outside 0..500 (the set's capacity); %d drops are used\n", mPath,
                  numDrops.get());
}

BathDropSet::BathDropSet(const char* name, BathDropParams* params) : HitActor(name), mParams(params) {
  std::memset(mDrops, 0, sizeof mDrops);
}

float BathDropSet::nextRandom() { return randomUnit(mRandom); }

// Lays slot k on a widening spiral, 18 degrees a slot and 20 slots a turn. Slot 0 sits on the
// tub's axis at the lowest point, waterDepth - r below the centre; slot 250 is halfway out and
// halfway up, and the last slots come close to the wall at the centre's height.
void BathDropSet::place(BathDrop& drop, std::int32_t k, const TubFrame& tub) {
  const float r = mParams->dropRadius.get();
  const float t = static_cast<float>(k) / static_cast<float>(kCapacity);
  const float theta = static_cast<float>(k) * 0.31415927f;
  const float s = (tub.radius - r) * t;
  const float h = -(tub.waterDepth - r) * (1.0f - t);
  drop.position =
      vec3Add(vec3Add(vec3Add(tub.position, scale(tub.axisX, s * std::sin(theta))), scale(tub.axisZ, s * std::cos(theta))),
          scale(tub.axisY, h));
  drop.velocity = drop.posMin = drop.posMax = drop.velMin = drop.velMax = {0.0f, 0.0f, 0.0f};
  drop.age = 0;
  drop.phase = nextRandom();
}

void BathDropSet::reset(const TubFrame& tub) {
  for (std::int32_t k = 0; k < kCapacity; ++k) place(mDrops[k], k, tub);
  mCount = mParams->numDrops.get();
  const float r = mParams->dropRadius.get();
  setupHit(0x4000025b, 0, 5, r, 2.0f * r, r, 2.0f * r);
  mHitFlags |= 5;
}

bool BathDropSet::addDrop(const Vec& at, float upSpeed) {
  // Both limits are needed: numDrops is the wanted amount, kCapacity the end of the array.
  if (mCount >= mParams->numDrops.get() || mCount >= kCapacity) return false;
  BathDrop& d = mDrops[mCount++];
  std::memset(&d, 0, sizeof d);
  d.position = at;
  d.velocity = {0.0f, upSpeed, 0.0f};
  d.phase = nextRandom();
  return true;
}

// Writes this step's corrections without touching position or velocity, since update still has the
// neighbours to weigh. Beyond the outer shell a drop falls free; in the lower half it is held by
// the wall or lifted onto the water level; otherwise it flies. Falling and flying drops feed the
// count and position sum behind the splash.
void BathDropSet::constrainDrop(BathDrop& p, const TubFrame& tub, const Vec& accel, std::int32_t* flying) {
  const float r = mParams->dropRadius.get();
  const Vec rel = vec3Sub(p.position, tub.position);
  const float dist = std::sqrt(vec3Dot(rel, rel));
  bool fly = false;
  if (dist > tub.outerRadius + r) {
    const Vec fall = {0.0f, -mParams->gravity.get(), 0.0f};
    p.velMin = p.velMax = fall;
    fly = true;
  } else if (vec3Dot(tub.axisY, rel) < 0.0f) {
    if (dist >= tub.radius - r && dist > 0.0f) {
      const Vec n = scale(rel, 1.0f / dist);
      // With a tub radius of 100 and a drop radius of 10 a centre may lie 90 out; at 95 it is
      // pushed 5 back. Only outward speed is cancelled, so the drop can still slide along the
      // wall.
      enter(p.posMin, p.posMax, scale(n, -(dist - (tub.radius - r))));
      const float out = vec3Dot(p.velocity, n);
      if (out > 0.0f) enter(p.velMin, p.velMax, scale(n, -out));
      enter(p.velMin, p.velMax, {tub.wave0, tub.shake, tub.wave1});
    } else {
      // The water level acts as a floor: a drop's centre rests one drop radius above it, and its
      // vertical speed is brought to the tub's shake.
      const float level = tub.position.y - tub.waterDepth + r;
      if (p.position.y < level) {
        enter(p.posMin, p.posMax, {0.0f, level - p.position.y, 0.0f});
        enter(p.velMin, p.velMax, {0.0f, tub.shake - p.velocity.y, 0.0f});
      } else {
        fly = true;
      }
    }
  } else {
    fly = true;
  }
  if (fly) {
    ++*flying;
    mFlyingAverage = vec3Add(mFlyingAverage, p.position);
  }
  // The acceleration enters both bounds.
  const auto both = [](float& lo, float& hi, float v) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  };
  both(p.velMin.x, p.velMax.x, accel.x);
  both(p.velMin.y, p.velMax.y, accel.y);
  both(p.velMin.z, p.velMax.z, accel.z);
}

void BathDropSet::update(const TubFrame& tub) {
  const BathDropParams& P = *mParams;
  const float r = P.dropRadius.get();
  const bool overturned = tub.overturned != 0;
  // Gravity leans with the water normal by overGravity times the angle between them.
  Vec g = {0.0f, 1.0f, 0.0f};
  if (!overturned && P.overGravity.get() != 0.0f) {
    // Rounding can take the component just past 1, where acos gives NaN, so it is clamped first.
    const float c = tub.waterNormal.y > 1.0f ? 1.0f : (tub.waterNormal.y < -1.0f ? -1.0f : tub.waterNormal.y);
    // With overGravity 1 the pull follows the water normal; a normal leaning 10 degrees with
    // overGravity 2 tilts it by 20. A nearly level surface gives no usable direction, and gravity
    // stays vertical.
    const float angle = std::acos(c) * P.overGravity.get();
    const Vec side = {tub.waterNormal.x, 0.0f, tub.waterNormal.z};
    const float l2 = vec3Dot(side, side);
    if (l2 > kBathDegenerateLength2) {
      const Vec n = scale(side, 1.0f / std::sqrt(l2));
      g = vec3Add(scale({0.0f, 1.0f, 0.0f}, std::cos(angle)), scale(n, std::sin(angle)));
    }
  }
  const Vec accel = scale(g, -P.gravity.get());
  std::int32_t flying = 0;
  mFlyingAverage = {0.0f, 0.0f, 0.0f};
  for (std::int32_t i = 0; i < mCount; ++i) {
    BathDrop& d = mDrops[i];
    // The move uses the speed left by the last step. The bounds then start from zero, so no
    // earlier correction carries over.
    d.position = vec3Add(d.position, d.velocity);
    d.posMin = d.posMax = d.velMin = d.velMax = {0.0f, 0.0f, 0.0f};
    if (tub.axisY.y > 0.0f) {
      constrainDrop(d, tub, accel, &flying);
    } else {
      d.velMin = d.velMax = {0.0f, -P.gravity.get(), 0.0f};
      ++flying;
      mFlyingAverage = vec3Add(mFlyingAverage, d.position);
    }
  }
  // Splashing needs more than one drop in thirty in the air, which also rules out a division by
  // zero. Of 300 drops, 11 flying give sqrt(33 / 300), about 0.33; 100 or more give the full 1.
  if (mCount > 0 && mCount < 30 * flying) {
    mFlyingAverage = scale(mFlyingAverage, 1.0f / static_cast<float>(flying));
    const float v = std::sqrt(3.0f * static_cast<float>(flying) / static_cast<float>(mCount));
    mSplashVolume = v < 1.0f ? v : 1.0f;
  } else {
    mSplashVolume = 0.0f;
  }
  const std::int32_t n = P.intersects.get();
  if (n > 0) {
    const float reach = 2.0f * r;
    const float bxz = P.bounceXZ.get(), by = P.bounceY.get();
    for (std::int32_t i = 0; i < mCount; ++i) {
      BathDrop& a = mDrops[i];
      // Compares only drops whose indices differ by a multiple of n. With 500 drops, n = 1 tests
      // 124750 pairs and n = 4 tests 31000; 0 or less turns collisions off.
      for (std::int32_t j = i + n; j < mCount; j += n) {
        BathDrop& b = mDrops[j];
        const Vec e0 = vec3Sub(b.position, a.position);
        const float d2 = vec3Dot(e0, e0);
        if (d2 > reach * reach) continue;
        const float dist = std::sqrt(d2);
        // For a drop radius of 10 and centres 16 apart the overlap is 4, so a side-by-side pair
        // parts by 2 each. Coincident centres have no direction; up is taken, which lifts b.
        const float u = reach - dist;
        const Vec e = dist > 0.0f ? scale(e0, 1.0f / dist) : Vec{0.0f, 1.0f, 0.0f};
        const float h = 0.5f * u;
        // The upper drop of a stacked pair takes the whole overlap; the lower one stays.
        enter(b.posMin, b.posMax, {h * e.x, (e.y + 1.0f) * e.y * h, h * e.z});
        enter(a.posMin, a.posMax, {-h * e.x, (e.y - 1.0f) * e.y * h, -h * e.z});
        const Vec dv = {e.x * bxz * u, e.y * by * u, e.z * bxz * u};
        enter(b.velMin, b.velMax, dv);
        enter(a.velMin, a.velMax, scale(dv, -1.0f));
      }
    }
  }
  // Drops of an overturned tub may fall eight radii below its centre before they count as lost,
  // otherwise one.
  const float floor = tub.position.y - (overturned ? 8.0f * tub.radius : tub.radius);
  const bool supplies = P.suppliesDrops.get() != 0 && !overturned;
  const float damp = P.damp.get();
  std::int32_t respawned = 0;
  // The index stays put when a drop is removed, since the last drop has been moved into its slot
  // and still needs its own turn. With supplies on, lost drops restart on the spiral from slot 0
  // outwards.
  for (std::int32_t i = 0; i < mCount;) {
    BathDrop& d = mDrops[i];
    if (d.position.y >= floor) {
      d.position = vec3Add(d.position, vec3Add(d.posMin, d.posMax));
      d.velocity = vec3Add(scale(d.velocity, damp), vec3Add(d.velMin, d.velMax));
      ++i;
    } else if (!supplies) {
      d = mDrops[--mCount];
    } else {
      place(d, respawned++, tub);
      ++i;
    }
  }
  if (P.lifeTime.get() > 0) {
    for (std::int32_t i = 0; i < mCount;) {
      // A lifetime of 10 lets a drop live through ten updates and removes it on the eleventh.
      if (++mDrops[i].age > P.lifeTime.get()) {
        mDrops[i] = mDrops[--mCount];
      } else {
        ++i;
      }
    }
  }
  const std::int32_t target = P.numDrops.get();
  // A shortfall is made up by one drop an update, while a surplus is cut at once; a negative
  // target empties the set.
  if (mCount < target && supplies && mCount < kCapacity) place(mDrops[mCount++], respawned, tub);
  if (mCount > target) mCount = target < 0 ? 0 : target;
}

// Returns the first drop in array order, not the nearest, whose scaled ball reaches the hero's
// upright cylinder, or -1. The height range is widened by the ball at both ends.
std::int32_t BathDropSet::dropReaching(const Vec& feet, float height, float radius) const {
  const float r = mParams->dropRadius.get();
  const float g = mParams->hitScale.get() * r;
  const float reach = radius + g;
  for (std::int32_t i = 0; i < mCount; ++i) {
    const Vec& p = mDrops[i].position;
    const float above = p.y - feet.y;
    if (above < -g || above > height + g) continue;
    const float dx = p.x - feet.x, dz = p.z - feet.z;
    if (dx * dx + dz * dz < reach * reach) return i;
  }
  return -1;
}

// Finds the velocity that carries the hero to a ring 4150 units from the tub's axis. The jump is
// played through to count its frames, and the horizontal distance is divided by them. Starting at
// the ring's own height with gravity 10 it takes 22 frames, so a target 2200 away gives 100 a
// frame. A hero 4500 or more units out goes straight up at the jump speed.
Vec bathThrowOutVelocity(const TubFrame& tub, const Vec& hero, float jump, float gravity) {
  const Vec rel = vec3Sub(hero, tub.position);
  const float rx = vec3Dot(rel, tub.axisX), rz = vec3Dot(rel, tub.axisZ);
  const float len = std::sqrt(rx * rx + rz * rz);
  if (!(len < 4500.0f)) return {0.0f, jump, 0.0f};
  // On the axis itself any direction is as good; the tub's third axis is taken.
  const Vec dir = len > 0.0f ? scale(vec3Add(scale(tub.axisX, rx), scale(tub.axisZ, rz)), 1.0f / len) : tub.axisZ;
  const Vec target = vec3Add(tub.position, scale(dir, 4150.0f));
  float y = hero.y + 100.0f, v = 100.0f;
  std::int32_t frames = 0;
  // The jump ends once it comes down below the ring's height (a hero in the water starts below it,
  // so the rise counts too); a gravity of zero never comes down and stops after a minute of frames.
  do {
    y += v;
    v -= gravity;
    if (v < -75.0f) v = -75.0f;
    ++frames;
  } while (!(v < 0.0f && y < target.y + 120.0f) && frames < 1800);
  return {(target.x - hero.x) / static_cast<float>(frames), 100.0f, (target.z - hero.z) / static_cast<float>(frames)};
}

BathWater::BathWater(const char* name)
    : TViewObj(name), mWave("<BathDropSet>", &mWaveParams), mOverflow("<BathDropSet>", &mOverflowParams) {}

void BathWater::load(ZSPInputStream& stream) {
  TViewObj::load(stream);
  mParamsFound = mParams.load();
  mParams.keepFiniteFloats(BathWaterParams());
  for (BathDropParams* p : {&mWaveParams, &mOverflowParams}) {
    p->load();
    p->keepFiniteFloats(BathDropParams(p->mPath));
  }
  // Has to happen before bind, because reset takes numDrops as the live count without checking it
  // against the array.
  mWaveParams.clampCount();
  mOverflowParams.clampCount();
  bool clamped = false;
  mParams.meshTexWidth.set(clampBathMeshTexWidth(mParams.meshTexWidth.get(), &clamped));
  if (clamped)
    OSPrintReport("[port] %s: meshTexWidth is outside 4..128; %d is used\n", mParams.mPath, mParams.meshTexWidth.get());
}

std::int32_t BathWater::gridSize() const {
  bool clamped = false;
  // Clearing the low two bits rounds down to a multiple of four, so 30 becomes 28; the lower clamp
  // of 4 keeps the result above 0.
  return clampBathMeshTexWidth(mParams.meshTexWidth.get(), &clamped) & ~3;
}

void BathWater::bind(Bathtub* tub) {
  mTub = tub;
  mWave.reset(tub->mTubFrame);
  mOverflow.reset(tub->mTubFrame);
  // Lets the drops leave the spiral and settle before step first runs; 200 updates equal 800
  // control passes.
  for (int i = 0; i < 200; ++i) {
    mWave.update(tub->mTubFrame);
    mOverflow.update(tub->mTubFrame);
  }
  traceMapObj("mapobj6", "bathwater-bound", *this, tub->mTubFrame.position);
  port::trace_family("mapobj6", "bathwater drawing %s (%s)", mParams.displaysMesh.get() != 0 ? "surface" : "balls",
                     mParamsFound ? mParams.mPath : "no parameter file");
}

float BathWater::getHeightAt(float x, float z) const {
  if (mTub == nullptr) return 0.0f;
  // Until the surface renderer has a grid, the water counts as flat at its level.
  if (mSurfaceRenderer != nullptr && mSurfaceRenderer->mSize > 0) return mSurfaceRenderer->heightAt(x, z);
  const TubFrame& f = mTub->mTubFrame;
  return f.position.y - f.waterDepth;
}

void BathWater::step() {
  const TubFrame& tub = mTub->mTubFrame;
  // Tested before the increment, so past the return below mFrame is a multiple of four. The drain
  // test relies on that: mFrame % 8 == 4 picks every other simulated frame.
  const bool simulate = (mFrame & 3) == 3;
  ++mFrame;
  if (!simulate) return;
  mWave.update(tub);
  mOverflow.update(tub);
  if (tub.overturned != 0) return;
  TRuvio* hero = getPlayerActor();
  const bool heroOpen = hero != nullptr && (hero->mFlags & kPlayerNoWaterHits) == 0;
  if (heroOpen) {
    for (BathDropSet* set : {&mWave, &mOverflow}) {
      if (set->mParams->checksRuvio.get() == 0) continue;
      const std::int32_t i = set->dropReaching(hero->mPosition, hero->mDamageHeight, hero->mDamageRadius);
      if (i < 0) continue;
      const float r = set->mParams->dropRadius.get();
      // The set is one hit actor for all its drops, so it is moved to the bottom of the drop that
      // struck before the message goes out.
      set->mPosition = {set->mDrops[i].position.x, set->mDrops[i].position.y - r, set->mDrops[i].position.z};
      if (hero->receiveMessage(set, kMsgHotHit))
        launchHero(bathThrowOutVelocity(tub, hero->mPosition, set->mParams->jump.get(), getPlayerGravity()));
    }
    // The cap: the disc of water at the water level.
    const float R = tub.radius, d = tub.waterDepth;
    // The water level cuts the sphere in a circle: radius 1000 and depth 600 give 800. A level
    // below the sphere gives 0, and the strict distance test then hits nobody.
    const float w = std::sqrt(R * R - d * d > 0.0f ? R * R - d * d : 0.0f);
    const Vec& p = hero->mPosition;
    const float dx = p.x - tub.position.x, dz = p.z - tub.position.z;
    const float bottom = tub.position.y - d - (R - d);
    if (p.y <= tub.position.y - d && p.y >= bottom - hero->mDamageHeight && dx * dx + dz * dz < w * w) {
      mWave.mPosition = {tub.position.x, bottom, tub.position.z};
      if (hero->receiveMessage(&mWave, kMsgHotHit))
        launchHero(bathThrowOutVelocity(tub, p, mWaveParams.jump.get(), getPlayerGravity()));
    }
  }
  if (mFrame % 8 == 4 && tub.draining != 0) {
    const Vec side = {tub.axisY.x, 0.0f, tub.axisY.z};
    const float l2 = vec3Dot(side, side);
    if (l2 > kBathDegenerateLength2) {
      Vec dir = scale(side, 1.0f / std::sqrt(l2));
      // Swings the spill direction by up to 0.18 of its length, about 10 degrees to either side;
      // this lengthens the vector, so it is normalised again.
      const float turn = randomUnit(mRandom) * 0.36f - 0.18f;
      dir = {dir.x - dir.z * turn, 0.0f, dir.z + dir.x * turn};
      dir = scale(dir, 1.0f / std::sqrt(vec3Dot(dir, dir)));
      const float r = mOverflowParams.dropRadius.get();
      const Vec at = vec3Add(
          vec3Add({tub.position.x, tub.position.y - tub.waterDepth, tub.position.z}, scale(dir, (tub.radius - r) * 0.9f)),
          {0.0f, r, 0.0f});
      if (mOverflow.addDrop(at, randomUnit(mRandom) * 10.0f)) OSPrintReport("BathWaterManager.cpp(%d): ...\n", 655);
    }
  }
  // The volume only decides whether the sound starts. mFlyingAverage is a true mean only while the
  // volume is above zero; otherwise it is left as a plain sum.
  if (mWave.mSplashVolume > 0.0f) {
    RSound* sound = RSound::instance();
    if (sound != nullptr && sound->passesGate(33181)) startSoundAtPos(33181, &mWave.mFlyingAverage, 4, nullptr, 0, 4);
  }
}

void BathWater::afterLoad() {
  TViewObj::afterLoad();
  // Created only when absent, so a repeated call keeps the existing renderers. A failed allocation
  // leaves null, which the draw methods test for.
  if (mBallRenderer == nullptr) mBallRenderer = new (std::nothrow) BathBallRenderer();
  if (mSurfaceRenderer == nullptr) mSurfaceRenderer = new (std::nothrow) BathSurfaceRenderer();
  if (mBallRenderer != nullptr && mBallRenderer->mBall == nullptr)
    mBallRenderer->mBall = makeRopeTexture(ZCOFileLoader::getResourceByPath(kBallTexture));
  if (BathSurfaceRenderer* s = mSurfaceRenderer) {
    if (s->mBallModel == nullptr) s->mBallModel = loadModelResource(kBallModel, kBallModelFlags);
    const auto texture = [this](ZTLTexture*& t, const char* path) {
      if (t == nullptr) t = makeRopeTexture(ZCOFileLoader::getResourceByPath(path));
      if (t == nullptr) OSPrintReport("[port] %s: %s is not on the disc or not a texture\n", mName, path);
    };
    texture(s->mBall, kBallTexture);
    texture(s->mWaterBall, "/scene/map/map/water_ball.bti");
    texture(s->mWaterWarp, "/scene/map/map/water_warp.bti");
    auto* screen = dynamic_cast<ScreenTexture*>(
        TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
    s->mScreen = screen != nullptr ? screen->mTexture : nullptr;
  }
  if (mBallRenderer == nullptr || mSurfaceRenderer == nullptr || mBallRenderer->mCopy == nullptr ||
      !mSurfaceRenderer->ready())
    OSPrintReport("[port] %s: no room for the water's copy buffers; it is not drawn\n", mName);
  else if (mBallRenderer->mBall == nullptr)
    OSPrintReport("[port] %s: %s is not on the disc or not a texture; the balls add nothing\n", mName, kBallTexture);
}

BathWater::~BathWater() {
  delete mBallRenderer;
  delete mSurfaceRenderer;
}

void BathWater::draw(const Mtx view) {
  if (mTub == nullptr) return;
  if (mParams.displaysMesh.get() == 0) {
    if (mBallRenderer != nullptr) mBallRenderer->draw(*this, view);
    return;
  }
  if (mSurfaceRenderer != nullptr) mSurfaceRenderer->draw(*this, view);
}

void BathWater::drawDepth() {
  if (mTub == nullptr || mParams.displaysMesh.get() == 0 || mSurfaceRenderer == nullptr) return;
  mSurfaceRenderer->drawDepth(*this);
}

void BathWaterView::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassDraw) != 0) mWater->drawDepth();
}

void BathWater::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Drawing comes first, so a call carrying both flags shows the water as the previous step left
  // it.
  if ((passFlags & kZSGPassDraw) != 0) draw(context.view);
  if ((passFlags & kZSGPassControl) == 0) return;
  if (mTub == nullptr) {
    // The pass that binds does not step; until a tub is ready, each control pass tries again.
    if (Bathtub* tub = findReadyBathtub()) bind(tub);
    return;
  }
  step();
}

TNameRef* makeBathWater(const char* defaultName) { return new (std::nothrow) BathWater(defaultName); }
