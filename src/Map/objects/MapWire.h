// Tightropes: one wire per wire volume of the stage, running along the volume's local Z axis. A
// wire sags at rest, is pulled straight around the point where the player holds it, and bounces
// after release until the bounce dies away. Drawn as a ribbon and two side strips.
#pragma once

#include <cstdint>
#include <vector>

#include "Strategic/liveactor/LiveActor.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

struct TCubeBox;
class TFixedCollisionBody;
class TMapWire;
class TMapWireGrip;
class MapWireManager;
struct Z3DModelInstance;

struct TMapWireNode {
  Vec mPosition;
  Vec mRestPosition;
  float mParam;
  float mRestParam;
  float mStep;
};

struct TMapWireLook {
  float mHalfWidth = 5.0f;
  float mEndDrop = 6.0f;
  std::uint8_t mColor1[4] = {120, 120, 120, 255};
  std::uint8_t mColor2[4] = {50, 50, 50, 255};
};

class TMapWire {
public:
  enum : std::int32_t { kRest = 0, kHeld = 1, kBouncing = 2 };
  // Points beyond this many are damaged data (a wire 50 units per point, far longer than any stage).
  static constexpr std::uint32_t kMaxPoints = 2048;

  TMapWire() = default;
  ~TMapWire();
  TMapWire(const TMapWire&) = delete;
  TMapWire& operator=(const TMapWire&) = delete;

  // From a wire volume; false when its length asks for more points than a wire can have.
  bool setUp(const TCubeBox& box);
  float projectPoint(const Vec& point) const;
  void getPositionAt(float t, Vec* out) const;
  void press(const Mtx playerMatrix);
  // Vertical speed and speed of the player as it lets go.
  void release(float verticalSpeed, float speed);
  void bounceStep();

  // Triangle-strip vertices: 0 the ribbon, 1 and 2 the side strips.
  void stripVertices(std::int32_t strip, const TMapWireLook& look, std::vector<Vec>* out) const;

  Vec mStart{0, 0, 0}, mEnd{0, 0, 0}, mDelta{0, 0, 0};
  float mLength = 0.0f;
  float mYaw = 0.0f;
  float mSag = 0.0f;
  Mtx mFittingMatrix[2];
  // The second fitting shares the first one's model data.
  Z3DModelInstance* mFittings[2] = {};
  TFixedCollisionBody* mFittingBodies[2] = {};
  std::uint16_t mPointCount = 0;
  std::uint16_t mBaseCount = 0;
  TMapWireNode* mPoints = nullptr;
  float mT0 = 0.0f;
  Vec mContact{0, 0, 0};
  float mPhase = 0.0f;
  float mAmplitude = 0.0f;
  float mGain = 0.0f;
  float mDecay = 0.0f;
  float mSideX = 0.0f, mSideZ = 0.0f;
  float mLeftBend = 0.0f, mRightBend = 0.0f;
  std::int32_t mState = kRest;

private:
  float profileY(float t) const;
  void heldY(float t, float* y) const;
};

// What the player's hit check touches to take hold of a wire: it follows the player while the
// player is inside a wire volume and is switched off for hit checks otherwise. A live actor only so
// that the player's hold link (a live actor) can name it; it performs as a plain hit actor.
class TMapWireGripActor : public TLiveActor {
public:
  static constexpr std::uint32_t kActorKind = 0x40000098;
  static constexpr float kRadius = 200.0f;
  explicit TMapWireGripActor(TMapWireGrip* grip);
  void perform(std::uint32_t passFlags, TGfxContext& context) override { HitActor::perform(passFlags, context); }
  // Message 8 from the attached actor: it lets go.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  TMapWireGrip* mGrip;
};

// One actor's hold on the wires: which wire volume it is in, who holds on, and when a wire is
// pressed or let go.
class TMapWireGrip {
public:
  enum : std::uint32_t { kMessageTake = 4, kMessageLetGo = 8 };
  static constexpr std::uint32_t kPlayerKind = 0x80000001;

  explicit TMapWireGrip(HitActor* owner);
  TMapWireGrip(const TMapWireGrip&) = delete;
  TMapWireGrip& operator=(const TMapWireGrip&) = delete;

  // Each movement pass, before the wires move.
  void update(MapWireManager& manager);
  // The hit actor on for hit checks at the player while a wire is current, off otherwise.
  void placeHit();
  // The projected parameter of the grip on its current wire (0 without one).
  float getWireParam() const;
  // The current wire's ends; false (nothing written) without a current wire.
  bool getWireEnds(Vec* start, Vec* end) const;

  HitActor* mOwner;
  TMapWireGripActor mHit;
  HitActor* mAttached = nullptr;
  bool mReleased = false;
  TMapWire* mWire = nullptr;
};

class MapWireManager : public TViewObj {
public:
  explicit MapWireManager(const char* name);
  ~MapWireManager() override;
  void load(ZSPInputStream& stream) override;
  // The grip for the current player.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Appends a grip for `owner`; null when there is no room left.
  TMapWireGrip* addGrip(HitActor* owner);
  // The grip whose hit actor is `hit`, null for none: an actor offered a wire by message finds it.
  TMapWireGrip* gripOfHit(const HitActor* hit) const {
    for (std::int32_t i = 0; i < mGripCount; ++i) {
      if (mGrips[i] != nullptr && static_cast<const HitActor*>(&mGrips[i]->mHit) == hit) return mGrips[i];
    }
    return nullptr;
  }
  // The wire of volume `index`, null for none.
  TMapWire* wireAt(std::int32_t index) const {
    return index >= 0 && index < mWireCount ? &mWires[index] : nullptr;
  }
  // The volume index of one of the manager's wires, -1 for another.
  std::int32_t indexOf(const TMapWire* wire) const {
    for (std::int32_t i = 0; i < mWireCount; ++i)
      if (&mWires[i] == wire) return i;
    return -1;
  }

  // The point on wire `index` nearest `point`; false for a wire that does not exist.
  bool getPointOnWire(std::int32_t index, const Vec& point, Vec* out) const;
  // The wires from the wire volumes, at most the capacity.
  void buildWires();
  void draw(const Mtx view) const;
  // The draw pass: the points of a display frame between logic frames are drawn, then the logic
  // frame's put back.
  void drawInterpolated(const Mtx view);

  // The display-frame interpolation of the point arrays, replaceable by tests.
  static bool (*sCapturePoints)(const void* key, float* points, std::uint32_t count, std::uint32_t stride,
                                std::uint32_t flags);
  static void (*sRestorePoints)(const void* key, float* points);

  static MapWireManager* instance() { return sInstance; }
  // A new stage: the last one's manager went with its heap, without its destructor.
  static void forgetCurrent();

  std::int32_t mWireCount = 0;
  std::uint32_t mWireCapacity = 0;
  TMapWire* mWires = nullptr;
  std::int32_t mGripCount = 0;
  std::uint32_t mGripCapacity = 0;
  TMapWireGrip** mGrips = nullptr;
  TMapWireLook mLook;

private:
  void clearGrips();
  // The two fitting models at the wire's ends, entered once into the static draw buffers.
  void makeFittings(TMapWire& wire);
  static MapWireManager* sInstance;
};

// The wire volume holding the point, -1 when none; the wire index equals the volume index.
std::int32_t findWireCube(const Vec& point);
