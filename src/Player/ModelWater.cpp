// The drop manager's life cycle, emission and movement pass.
#include "Player/ModelWater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "Camera/CameraKinds.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Player/Ruvio.h"
#include "Player/SplashManager.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "platform/malloc_scope.h"
#include "port/game_rand.h"

TModelWaterManager* TModelWaterManager::sCurrent = nullptr;
// Index of the drop whose water message is being delivered, since the message itself carries only
// the shared actor. It is meaningful during that call only, because removeDead moves drops to
// other indices.
std::int32_t TModelWaterManager::sDeliveredDrop = 0;
void (*TModelWaterManager::sSprayHook)(const TWaterEmitParams&, std::int32_t) = nullptr;
TDropInterpFrame (*TModelWaterManager::sInterpFrame)() = &TModelWaterManager::portInterpFrame;
// Without a splash manager this reports 0 free sprites, which also keeps remote drops from asking
// for a splash.
std::int32_t (*TModelWaterManager::sFreeSplashSprites)() = [] {
  const SplashManager* m = SplashManager::current();
  return m != nullptr ? m->freeCount() : 0;
};

namespace wdrop {

// The position in this list is the type number that emissions and drops carry, so the order must
// not change.
constexpr const char* kTypeFiles[TModelWaterManager::kTypeCount] = {
    "/Ruvio/WTP00_Normal.prm",    "/Ruvio/WTP01_Wide.prm",      "/Ruvio/WTP02_Bomb.prm",
    "/Ruvio/WTP03_TrgRocket.prm", "/Ruvio/WTP04_HHover.prm",    "/Ruvio/WTP05_Sinper.prm",
    "/Ruvio/WTP06_Tarbo.prm",     "/Ruvio/WTP07_Diving.prm",    "/Ruvio/WTP08_Bubble.prm",
    "/Ruvio/WTP09_Parasol.prm",   "/Ruvio/WTP10_Back.prm",      "/Ruvio/WTP11_Sprinkler.prm",
    "/Ruvio/WTP12_TarboMouth.prm", "/Ruvio/WTP13_Turbo.prm",    "/Ruvio/WTP14_Rocket.prm",
    "/Ruvio/WTP15_Hover.prm",     "/Ruvio/WTP16_SpRocket.prm"};

// The two surface classes: slippery floors keep their drops sliding longer and run them down walls
// faster, but dry them out twice as fast.
struct SurfaceClass {
  float friction;
  float runDown;
  float lifeLoss;
};
// A side speed of 10 on level ground becomes 9.3 after one frame here and 7 on a plain floor. 60
// frames of life last 30 here and 60 there.
constexpr SurfaceClass kSlippery = {0.93f, -3.0f, 2.0f};
constexpr SurfaceClass kPlain = {0.7f, -1.0f, 1.0f};
constexpr std::uint16_t kSlipperyKinds[] = {0x500, 0x4004, 0x8004, 0xC004};

const SurfaceClass& classOf(const TCollisionTriangle* t) {
  if (t != nullptr)
    for (std::uint16_t k : kSlipperyKinds)
      if (t->mKind == k) return kSlippery;
  return kPlain;
}

// The game's spread: a fresh game number's low byte as -1 .. 127/128.
float gameSpread(std::uint32_t&) { return static_cast<float>((port::game_rand() & 0xFF) - 128) * (1.0f / 128.0f); }
// A game number as a probability roll in 0 .. 1.
float gameRoll() { return static_cast<float>(port::game_rand()) * (1.0f / 32768.0f); }


// The drop's size is also its limit for horizontal speed; the vertical speed is left alone. Size
// 10 with (30, 40) has length 50, is scaled by 9.9 / 50 and becomes (5.94, 7.92).
void capSideSpeed(Vec& v, float size) {
  const float side = v.x * v.x + v.z * v.z;
  if (side > size * size) {
    const float scale = (size - 0.1f) / std::sqrt(side);
    v.x *= scale;
    v.z *= scale;
  }
}

// A flying drop's frame: its fall, then its move.
void fly(Vec& p, Vec& v, float gravity) {
  v.y += gravity;
  p.x += v.x;
  p.y += v.y;
  p.z += v.z;
}

HitActor* ownerOf(const TCollisionTriangle* t) { return t != nullptr ? static_cast<HitActor*>(t->mOwner) : nullptr; }

// Map queries can report no surface in two ways, as null or as the shared no-ground triangle, and
// both count here.
bool isNoTriangle(const TCollisionTriangle* t) { return t == nullptr || t == getNoGroundTriangle(); }

}  // namespace wdrop

// A zero state would stay zero for good, so the seed must not be zero; reset sets a nonzero one,
// and these steps never turn a nonzero state into zero.
std::uint32_t waterXorshiftStep(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Uses the top 24 bits, which a float holds exactly, so the result runs from 0 up to but not
// including 1.
float waterXorshiftValue(std::uint32_t& x) {
  return static_cast<float>(waterXorshiftStep(x) >> 8) * (1.0f / 16777216.0f);
}

float waterXorshiftSpread(std::uint32_t& x) { return 2.0f * waterXorshiftValue(x) - 1.0f; }

std::int32_t TWaterTypeParams::checkValues() {
  return keepFiniteFloats(TWaterTypeParams(mPath));
}

TModelWaterManager::TModelWaterManager(const char* name) : TViewObj(name) {
  // An allocation that fails leaves null in its slot, which loadTypes, lifeOfType and gravityOf
  // each test for.
  for (std::int16_t t = 0; t < kTypeCount; ++t) mTypes[t] = new (std::nothrow) TWaterTypeParams(wdrop::kTypeFiles[t]);
  reset();
}

TModelWaterManager::~TModelWaterManager() {
  for (TWaterTypeParams* t : mTypes) delete t;
  releaseAssets();
  if (sCurrent == this) sCurrent = nullptr;
}

HitActor* TModelWaterManager::waterHitActor() {
  // One per process: the drops of every stage speak through it. In host memory: its first use
  // comes with a stage's heap current, which goes with that stage.
  static HitActor* actor = [] {
    const platform::MallocScope scope;
    auto* a = new HitActor("HitActor");
    a->setupHit(0x01000001u, 1, 0x5C000000u, 50.0f, 80.0f, 50.0f, 80.0f);
    return a;
  }();
  return actor;
}

// Drops every drop and restarts the private random state from a fixed seed, so the same remote
// sprays after a reset spread in the same way.
void TModelWaterManager::reset() {
  mCount = 0;
  mRemoteCount = 0;
  mRandom = 0x2545F491u;
  mHitCheckFrame = 0;
  mQuadCount = 0;
  for (std::int32_t i = 0; i < kMaxDrops; ++i) {
    mLife[i] = 0.0f;
    mFlags[i] = 0;
    mAttack[i] = 0;
    mPos[i] = mVel[i] = Vec{0.0f, 0.0f, 0.0f};
    mSize[i] = 0.0f;
    mType[i] = 0;
    mTouched[i] = nullptr;
    mSurface[i] = nullptr;
    mEmitter[i] = nullptr;
    mDead[i] = false;
    for (Vec& h : mHistory[i]) h = Vec{0.0f, 0.0f, 0.0f};
  }
}

void TModelWaterManager::loadTypes() {
  for (TWaterTypeParams* t : mTypes) {
    if (t == nullptr) continue;
    t->load();
    t->checkValues();
  }
}

void TModelWaterManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  reset();
  waterHitActor();
  mQuads.init(kMaxDrops);
  loadAssets();
  loadTypes();
  // Done last, so that whoever asks for the current manager finds its quads, assets and types
  // already set up.
  makeCurrent();
}

void TModelWaterManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The box is calculated after update, so it encloses the drops where this frame's movement left
  // them.
  if ((passFlags & kZSGPassControl) != 0) {
    update();
    calcBoundingBox();
    ++mHitCheckFrame;
  }
  if ((passFlags & kZSGPassViewCalc) != 0) prepareDraw(context.view);
  if ((passFlags & kZSGPassDraw) != 0) drawStickers(context);
  if ((passFlags & kZSGPassSetup) != 0) drawDrops(context);
}

std::int16_t TModelWaterManager::lifeOfType(std::int32_t type) const {
  if (type < 0 || type >= kTypeCount || mTypes[type] == nullptr) return 0;
  const float alive = mTypes[type]->mAlive.get();
  if (!(alive > 0.0f)) return 0;  // also NaN
  // Clipped before the cast, because a float beyond the 16-bit range has no defined result: 40000
  // gives 32767, and 12.7 gives 12.
  return static_cast<std::int16_t>(std::min(alive, 32767.0f));
}

float TModelWaterManager::gravityOf(std::int32_t type) const {
  // In a movement-locked area one gravity replaces those of all types.
  if (TRuvDirector::isMovementLockedArea()) return mLockedGravity;
  return mTypes[type] != nullptr ? mTypes[type]->mGravity.get() : -0.4f;
}

// Appends one drop at index mCount. The caller must have checked that there is room and that the
// inputs are finite. The generator r is given mRandom, but gameSpread ignores it and draws from
// the game's own numbers, so only remote drops advance the private state.
bool TModelWaterManager::addDrop(const float pos[3], const float dir[3], const float vel[3], float dirTremble,
                                 float pow, float powTremble, float size, float sizeTremble, float life,
                                 std::uint16_t flags, std::int16_t attack, std::uint8_t type,
                                 float (*r)(std::uint32_t&)) {
  const std::int32_t i = mCount++;
  mLife[i] = life;
  mFlags[i] = flags;
  mAttack[i] = attack;
  mPos[i] = Vec{pos[0], pos[1], pos[2]};
  // The three spreads are drawn in x, y, z order, then the power's, then the size's.
  const float rx = r(mRandom);
  const float ry = r(mRandom);
  const float rz = r(mRandom);
  // The spread turns the direction without changing the speed, because the result is brought to
  // length 1. Direction (0, 1, 0) with tremble 0.5 and draws 1, 0, -1 gives (0.5, 1, -0.5), which
  // is then divided by about 1.22.
  Vec d{rx * dirTremble + dir[0], ry * dirTremble + dir[1], rz * dirTremble + dir[2]};
  // A zero vector has no direction to normalise, so such a drop is sent straight down.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.y = -1.0f;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length > 0.0f) {
    d.x /= length;
    d.y /= length;
    d.z /= length;
  }
  const float speed = r(mRandom) * powTremble + pow;
  // The emitter's own velocity is added after the spread, so the tremble does not scatter it.
  mVel[i] = Vec{d.x * speed + vel[0], d.y * speed + vel[1], d.z * speed + vel[2]};
  mSize[i] = r(mRandom) * sizeTremble + size;
  // Finite values can still multiply past the float range: such a drop is not kept.
  const float made[] = {mVel[i].x, mVel[i].y, mVel[i].z, mSize[i]};
  if (!allFinite(made, 4)) {
    // Giving back the index is enough, as the next addDrop overwrites every field of the slot.
    --mCount;
    return false;
  }
  mType[i] = type;
  mTouched[i] = nullptr;
  mSurface[i] = nullptr;
  mEmitter[i] = nullptr;
  mDead[i] = false;
  // All history points start at the drop itself; otherwise those of the slot's former drop would
  // remain.
  for (Vec& h : mHistory[i]) h = mPos[i];
  return true;
}

// Returns how many drops were really added, which can be fewer than asked for when a limit is
// reached. An unknown type or a non-finite number gives 0 before anything changes, and then the
// hook is not called either.
std::int32_t TModelWaterManager::emitWater(const TWaterEmitParams& e) {
  const std::int32_t type = e.mType.get();
  if (type < 0 || type >= kTypeCount) return 0;
  const TParamVec& dir = e.mDir.get();
  const TParamVec& pos = e.mPos.get();
  const TParamVec& vel = e.mV.get();
  const float dirs[3] = {dir.x, dir.y, dir.z}, poss[3] = {pos.x, pos.y, pos.z}, vels[3] = {vel.x, vel.y, vel.z};
  const float spreads[] = {e.mDirTremble.get(), e.mPow.get(), e.mPowTremble.get(), e.mSize.get(), e.mSizeTremble.get()};
  if (!allFinite(dirs, 3) || !allFinite(poss, 3) || !allFinite(vels, 3) || !allFinite(spreads, 5)) return 0;
  std::int32_t added = 0;
  const std::uint16_t flags = static_cast<std::uint16_t>(e.mFlag.get() | 1);
  // A drop out of the float range ends the emission: the record's numbers are that large.
  for (std::int32_t n = e.mNum.get(); added < n && mCount < kMaxDrops && localCount() < mLocalLimit; ++added) {
    if (!addDrop(poss, dirs, vels, e.mDirTremble.get(), e.mPow.get(), e.mPowTremble.get(), e.mSize.get(),
                 e.mSizeTremble.get(), static_cast<float>(e.mAlive.get()), flags, e.mAttack.get(),
                 static_cast<std::uint8_t>(type), &wdrop::gameSpread))
      break;
    // Only the address of the record is kept, not a copy of its values.
    mEmitter[mCount - 1] = &e;
  }
  // Also called when the limits left no room, with a count of 0.
  if (sSprayHook != nullptr) sSprayHook(e, added);
  return added;
}

// Adds drops that take part in the movement but carry attack 0, send no water messages and clean
// no goop. They use the private random state, so they leave the game's random sequence as it was.
std::int32_t TModelWaterManager::addRemoteDrops(const TWaterRemoteSpray& s, std::int32_t n, std::int32_t preSteps) {
  if (s.mType >= kTypeCount) return 0;
  const float spreads[] = {s.mDirTremble, s.mPow, s.mPowTremble, s.mSize, s.mSizeTremble};
  if (!allFinite(s.mPos, 3) || !allFinite(s.mDir, 3) || !allFinite(s.mV, 3) || !allFinite(spreads, 5)) return 0;
  preSteps = std::clamp(preSteps, 0, kMaxPreSteps);
  // Keeps bits 4 to 14 of the sender's flags, sets the low four bits to the flying state and sets
  // the top bit that marks a remote drop: 0x1234 becomes 0x9231.
  const std::uint16_t flags = static_cast<std::uint16_t>((s.mFlag & 0x7FF0) | 0x8001);
  const float gravity = gravityOf(s.mType);
  std::int32_t added = 0;
  for (; added < n && mRemoteCount <= kMaxRemote - 1 && mCount <= kMaxDrops - 1; ++added) {
    if (!addDrop(s.mPos, s.mDir, s.mV, s.mDirTremble, s.mPow, s.mPowTremble, s.mSize, s.mSizeTremble,
                 static_cast<float>(s.mAlive), flags, 0, s.mType, &waterXorshiftSpread))
      break;
    ++mRemoteCount;
    const std::int32_t i = mCount - 1;
    // Moves the drop ahead by the same steps update uses for flight, but without collision. With
    // gravity -0.4 and upward speed 10, three steps rise 9.6 + 9.2 + 8.8 = 27.6.
    for (std::int32_t step = 0; step < preSteps; ++step) {
      wdrop::capSideSpeed(mVel[i], mSize[i]);
      wdrop::fly(mPos[i], mVel[i], gravity);
    }
    // Set again after the steps ahead, so the history does not reach back to the spray's origin.
    for (Vec& h : mHistory[i]) h = mPos[i];
  }
  return added;
}

// Adds delta to the velocity and leaves the positions as they are, so the effect lasts beyond one
// frame. Sliding and sticking drops are tied to a surface and are skipped.
void TModelWaterManager::shiftDrops(const Vec& delta) {
  for (std::int32_t i = 0; i < mCount; ++i) {
    if ((mFlags[i] & kStateMask) != kFlying) continue;
    mVel[i].x += delta.x;
    mVel[i].y += delta.y;
    mVel[i].z += delta.z;
  }
}

bool TModelWaterManager::hasSlidingDropNear(const Vec& p) const {
  for (std::int32_t i = 0; i < mCount; ++i) {
    if ((mFlags[i] & kRemote) != 0 || (mFlags[i] & kStateMask) != kSliding) continue;
    // Adds up the three axis distances instead of taking the straight one: a drop 100 away on each
    // axis sums to 300 and is just too far, though it is only about 173 away.
    if (std::fabs(mPos[i].x - p.x) + std::fabs(mPos[i].y - p.y) + std::fabs(mPos[i].z - p.z) < 300.0f) return true;
  }
  return false;
}

void TModelWaterManager::findTouchedActors() {
  if (gpHitCheckGrid == nullptr) return;
  HitActor* water = waterHitActor();
  for (std::int32_t i = 0; i < mCount; ++i) {
    // The mask covers the state and the remote bit together, so only local drops in flight look
    // for an actor. The actor is just noted here; update sends the message.
    if ((mFlags[i] & 0x800F) != kFlying) continue;
    const THitCheckGrid::Range range = THitCheckGrid::calcRange(mPos[i], water->mBoundRadius);
    if (range.first == range.end) continue;
    mTouched[i] = THitCheckGrid::findTargetAt(mPos[i], gpHitCheckGrid->bucket(range.first));
  }
}

namespace wdrop {

// Delivers the water message for drop i from the shared actor placed at the drop.
bool deliver(HitActor* target, const Vec& at, std::int32_t drop) {
  if (target == nullptr) return false;
  HitActor* water = TModelWaterManager::waterHitActor();
  // The receiver sees only the shared actor, so its position must be this drop's before the
  // message goes out.
  water->mPosition = at;
  TModelWaterManager::sDeliveredDrop = drop;
  return target->receiveMessage(water, TModelWaterManager::kMessageWater);
}

void sound(std::uint32_t id, const Vec& at) { standin::playerCall("dropSound", id, &at); }
// Every splash the drops leave starts with the one vertical speed the hit on an actor names.
void splash(const Vec& at) {
  if (SplashManager* m = SplashManager::current()) m->add(at, 5.0f);
}

}  // namespace wdrop

// Moves all drops first, then collides the local ones, then the remote ones, and compacts the
// arrays last. Until then a finished drop is only marked in mDead, so indices stay valid through
// the whole call.
void TModelWaterManager::update() {
  const TRuvio* player = gPlayerCurrent;
  for (std::int32_t i = 0; i < mCount; ++i) {
    mDead[i] = false;
    if (mTouched[i] != nullptr) {
      // A receiver that accepts the water uses up the drop before it moves; one that refuses lets
      // it fly on.
      if (wdrop::deliver(mTouched[i], mPos[i], i)) {
        wdrop::sound(kSoundHit, mPos[i]);
        if (wdrop::gameRoll() < mSplashActorChance) wdrop::splash(mPos[i]);
        mDead[i] = true;
        continue;
      }
    }
    // Tests x and z separately and ignores height, so the kept area is a square: with a limit of
    // 1000, a drop 900 away on both axes stays.
    if (player != nullptr && (std::fabs(mPos[i].x - player->mPosition.x) > mPlayerDistance ||
                              std::fabs(mPos[i].z - player->mPosition.z) > mPlayerDistance)) {
      mDead[i] = true;
      continue;
    }
    Vec& v = mVel[i];
    Vec& p = mPos[i];
    // Holding the side speed to the drop's size keeps one flying step no longer than the radius of
    // the wall check in collidePass, so a thin wall is not skipped.
    wdrop::capSideSpeed(v, mSize[i]);
    const float gravity = gravityOf(mType[i]);
    switch (mFlags[i] & kStateMask) {
      case kFlying:
        wdrop::fly(p, v, gravity);
        break;
      case kSliding: {
        const wdrop::SurfaceClass& c = wdrop::classOf(mSurface[i]);
        const TMapVec n = mSurface[i] != nullptr ? mSurface[i]->mNormal : TMapVec{0.0f, 1.0f, 0.0f};
        // The floor's normal pushes the drop downhill while friction slows it: on a plain floor
        // with n.x 0.5, a speed of 10 becomes 7.5 and finally settles near 1.67.
        v.x = v.x * c.friction + n.x;
        // Set and not accumulated: a steady downward speed keeps the floor query in collidePass
        // running without letting the drop gather speed.
        v.y = gravity;
        v.z = v.z * c.friction + n.z;
        p.x += v.x;
        p.y += v.y;
        p.z += v.z;
        break;
      }
      case kSticking:
        p.y += wdrop::classOf(mSurface[i]).runDown;
        break;
      default:
        break;
    }
    // Spray thrown to the far end of the float range goes before it reaches a map query.
    const float moved[] = {p.x, p.y, p.z, v.x, v.y, v.z};
    if (!allFinite(moved, 6)) mDead[i] = true;
  }
  collidePass(false);
  if (mRemoteCount > 0) collidePass(true);
  removeDead();
}

// Chooses the random source for one collision pass, so that remote drops never consume game random
// numbers.
struct TModelWaterManager::Pass {
  bool remote;
  std::uint32_t& state;
  float roll() { return remote ? waterXorshiftValue(state) : wdrop::gameRoll(); }
  bool splashes(float chance, std::int32_t freeSprites) {
    // The roll is drawn before the sprite count is looked at, so the random sequence does not
    // depend on how many sprites are free. Remote drops splash only with at least 17 free, which
    // leaves the rest to local ones.
    if (roll() >= chance) return false;
    return !remote || freeSprites > 16;
  }
};

// Handles either the local or the remote drops. Each drop is tested against the floor, then walls,
// then the roof, and changes between flying, sliding and sticking accordingly; after that it loses
// life and may merge. previous belongs to one call, so local and remote drops never merge with
// each other.
void TModelWaterManager::collidePass(bool remote) {
  const TMap* map = TMap::current();
  Pass pass{remote, mRandom};
  const float slideChance =
      gpCamera != nullptr && isLNormalKind(gpCamera->mKind) ? mSlideChanceLNormal : mSlideChance;
  std::int32_t previous[2] = {-1, -1};  // the last surviving sliding and sticking drops
  for (std::int32_t i = 0; i < mCount; ++i) {
    if (((mFlags[i] & kRemote) != 0) != remote || mDead[i]) continue;
    Vec& p = mPos[i];
    Vec& v = mVel[i];
    const TWaterTypeParams& type = *mTypes[mType[i]];
    const float gravity = gravityOf(mType[i]);
    std::uint16_t state = mFlags[i] & kStateMask;
    const auto setState = [&](std::uint16_t s) {
      state = s;
      mFlags[i] = static_cast<std::uint16_t>((mFlags[i] & ~kStateMask) | s);
    };
    const bool falling = v.y < 0.0f;
    bool solidFloor = false;
    bool reachesFloor = false;
    float floorY = TMapCollisionGrid::kNoGroundHeight;
    const TCollisionTriangle* floor = nullptr;
    if (falling && map != nullptr) {
      // Asks from the height before this frame's fall, so a fast drop that has already passed the
      // floor still finds it. A drop going from 20 to -10 asks from 20, finds a floor at 0 and
      // counts as having reached it.
      floorY = map->checkGroundForDrops(p.x, p.y - v.y, p.z, &floor);
      solidFloor = !wdrop::isNoTriangle(floor) && (floor->mFlags & TCollisionTriangle::kFlagNoGround) == 0;
      reachesFloor = solidFloor && p.y <= floorY + 1.0f;
    }
    if (!reachesFloor) {
      const TCollisionTriangle* wall = nullptr;
      TWallCheck check;
      check.mX = p.x;
      check.mY = p.y + mSize[i] * 0.5f;
      check.mZ = p.z;
      check.mRadius = mSize[i];
      check.mMaxResults = 1;
      check.mFlags = TWallCheck::kDropMode;
      check.mResults = &wall;
      if (map != nullptr && map->checkWalls(check) && check.mResultCount > 0 && wall != nullptr) {
        // A sliding drop ends at a wall, and so does one too low to stick: with the floor at 0,
        // size 10 and magnification 2, any drop below 20 is removed.
        if (state == kSliding || (solidFloor && floorY + mSize[i] * type.mMagnify.get() > p.y)) {
          mDead[i] = true;
          continue;
        }
        if (!remote) wdrop::deliver(wdrop::ownerOf(wall), p, i);
        // The signed distance from the wall's plane; taking it off along the normal puts the drop
        // on the plane. Normal (1, 0, 0), mD -100 and x 103 give 3, so x becomes 100.
        const float along = wall->mNormal.x * p.x + wall->mNormal.y * p.y + wall->mNormal.z * p.z + wall->mD;
        p.x -= along * wall->mNormal.x;
        p.y -= along * wall->mNormal.y;
        p.z -= along * wall->mNormal.z;
        if (state == kFlying) {
          if (pass.splashes(mSplashWallChance, sFreeSplashSprites()))
            wdrop::splash(Vec{p.x + wall->mNormal.x * mSize[i], p.y + wall->mNormal.y * mSize[i],
                       p.z + wall->mNormal.z * mSize[i]});
          if (!remote) wdrop::sound(kSoundHit, p);
          mSize[i] *= type.mMagnify.get();
          if (pass.roll() < mStickChance) {
            setState(kSticking);
            mSurface[i] = wall;
          } else {
            mDead[i] = true;
            continue;
          }
        } else if (state == kSticking) {
          // Running down can bring the drop onto another triangle, whose surface class then sets
          // its speed and drying.
          mSurface[i] = wall;
        }
      } else {
        if (!falling && map != nullptr) {
          const TCollisionTriangle* roof = nullptr;
          const float roofY = map->checkRoofForDrops(p.x, p.y, p.z, &roof);
          if (!wdrop::isNoTriangle(roof) && roofY < TMapCollisionGrid::kNoRoofHeight) {
            if (!remote) wdrop::deliver(wdrop::ownerOf(roof), p, i);
            if (roofY < p.y + mSize[i]) {
              // Placed one size under the roof and stopped, so that gravity alone brings it down
              // from there.
              p.y = roofY - mSize[i];
              v = Vec{0.0f, 0.0f, 0.0f};
            }
          }
        }
        // With neither floor nor wall the drop is in the air again, for example after sliding over
        // an edge.
        setState(kFlying);
      }
    } else if (TCollisionTriangle::isWaterKind(floor->mKind)) {
      // The roll decides only about the effect; the drop ends in the water either way.
      if (pass.roll() < mSplashWaterChance) {
        emitEffectPair53(&p);
      }
      mDead[i] = true;
      if (!remote) wdrop::sound(kSoundWater, p);
      continue;
    } else {
      // Raised by one frame of gravity, which the next sliding step takes away again: floor 100
      // and gravity -0.4 store 100.4, and the next move lands on 100, within the tolerance of the
      // floor test.
      p.y = floorY - gravity;
      if (state == kFlying) {
        if (pass.splashes(mSplashLandChance, sFreeSplashSprites())) wdrop::splash(p);
        if (!remote) wdrop::sound(kSoundHit, p);
        // Done only on leaving flight, so a drop that keeps sliding does not grow in every frame.
        mSize[i] *= type.mMagnify.get();
        if (pass.roll() < slideChance) {
          setState(kSliding);
        } else {
          mDead[i] = true;
          continue;
        }
      } else if (state == kSticking) {
        mDead[i] = true;
        continue;
      }
      // Renewed in each frame, since a sliding drop can cross onto a floor of the other surface
      // class. The life loss below reads it.
      mSurface[i] = floor;
      if (!remote && wdrop::deliver(wdrop::ownerOf(floor), p, i)) {
        mDead[i] = true;
        continue;
      }
    }
    // Life.
    if (state == kFlying) {
      mLife[i] -= 1.0f;
    } else {
      // The cap can shorten a life but never extend it: with a cap of 60, a drop with 200 left
      // goes down to 60 and one with 20 left keeps 20.
      mLife[i] = std::min(mLife[i], state == kSliding ? mSlideLifeCap : mStickLifeCap);
      if (!remote && state == kSliding) wdrop::sound(kSoundSlide, p);
      mLife[i] -= wdrop::classOf(mSurface[i]).lifeLoss;
      if (!remote)
        if (TPollution* goop = TPollution::current()) goop->clean(p.x, p.y, p.z, type.mCleanSize.get() * 32.0f);
      if (mLife[i] > 0.0f && (mDrawFlags & kMerge) != 0) {
        // Only the last survivor of the same state is compared, so merging costs one test per drop
        // and depends on array order.
        std::int32_t& prev = previous[state == kSliding ? 0 : 1];
        if (prev >= 0) {
          const float dx = p.x - mPos[prev].x, dy = p.y - mPos[prev].y, dz = p.z - mPos[prev].z;
          // Two drops of size 10 with a factor of 0.5 merge when closer than 10. The earlier one
          // keeps its place and takes over the later one's size and life.
          if ((mSize[i] + mSize[prev]) * mMergeFactor > std::sqrt(dx * dx + dy * dy + dz * dz)) {
            mSize[prev] = mSize[i];
            mLife[prev] = mLife[i];
            mDead[i] = true;
            continue;
          }
        }
        prev = i;
      }
    }
    if (mLife[i] <= 0.0f) mDead[i] = true;
  }
}

// Closes the gaps while keeping the drops in order, which merging relies on. Every per-drop array
// has to be copied here, or its values would end up with another drop. The remote count is taken
// afresh from the flags.
void TModelWaterManager::removeDead() {
  std::int32_t kept = 0;
  std::int16_t remote = 0;
  for (std::int32_t i = 0; i < mCount; ++i) {
    if (mDead[i] || mLife[i] <= 0.0f) continue;
    if (kept != i) {
      mLife[kept] = mLife[i];
      mFlags[kept] = mFlags[i];
      mAttack[kept] = mAttack[i];
      mPos[kept] = mPos[i];
      mVel[kept] = mVel[i];
      mSize[kept] = mSize[i];
      mType[kept] = mType[i];
      mTouched[kept] = mTouched[i];
      mSurface[kept] = mSurface[i];
      mEmitter[kept] = mEmitter[i];
      for (int h = 0; h < 3; ++h) mHistory[kept][h] = mHistory[i][h];
    }
    mDead[kept] = false;
    if ((mFlags[kept] & kRemote) != 0) ++remote;
    ++kept;
  }
  mCount = static_cast<std::int16_t>(kept);
  mRemoteCount = remote;
}

void TModelWaterManager::calcBoundingBox() {
  // With no drops there is no first position to start from, so a box 2 units wide around the
  // player, or around the origin, stands in.
  if (mCount == 0) {
    const Vec p = gPlayerCurrent != nullptr ? gPlayerCurrent->mPosition : Vec{0.0f, 0.0f, 0.0f};
    mBoxMin = Vec{p.x - 1.0f, p.y - 1.0f, p.z - 1.0f};
    mBoxMax = Vec{p.x + 1.0f, p.y + 1.0f, p.z + 1.0f};
    return;
  }
  mBoxMin = mBoxMax = mPos[0];
  for (std::int32_t i = 1; i < mCount; ++i) {
    mBoxMin = Vec{std::min(mBoxMin.x, mPos[i].x), std::min(mBoxMin.y, mPos[i].y), std::min(mBoxMin.z, mPos[i].z)};
    mBoxMax = Vec{std::max(mBoxMax.x, mPos[i].x), std::max(mBoxMax.y, mPos[i].y), std::max(mBoxMax.z, mPos[i].z)};
  }
  // A margin of 200 on every side: a single drop at x 500 gives a box from 300 to 700.
  mBoxMin = Vec{mBoxMin.x - 200.0f, mBoxMin.y - 200.0f, mBoxMin.z - 200.0f};
  mBoxMax = Vec{mBoxMax.x + 200.0f, mBoxMax.y + 200.0f, mBoxMax.z + 200.0f};
}
