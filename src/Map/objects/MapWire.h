// Tightropes: one wire per wire volume of the stage, running along the volume's local Z axis. A
// wire sags at rest, is pulled straight around the point where the player holds it, and bounces
// after release until the bounce dies away. Drawn as a ribbon and two side strips.
#pragma once

#include <cstdint>
#include <vector>

#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

struct TCubeBox;
class TFixedCollisionBody;

struct TMapWirePoint {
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
  TFixedCollisionBody* mFittingBodies[2] = {};
  std::uint16_t mPointCount = 0;
  std::uint16_t mBaseCount = 0;
  TMapWirePoint* mPoints = nullptr;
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

class MapWireManager : public TViewObj {
public:
  explicit MapWireManager(const char* name);
  ~MapWireManager() override;
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The point on wire `index` nearest `point`; false for a wire that does not exist.
  bool getPointOnWire(std::int32_t index, const Vec& point, Vec* out) const;
  // The wires from the wire volumes, at most the capacity.
  void buildWires();
  void draw(const Mtx view) const;

  static MapWireManager* instance() { return sInstance; }
  // A new stage: the last one's manager went with its heap, without its destructor.
  static void forgetCurrent();

  std::int32_t mWireCount = 0;
  std::uint32_t mWireCapacity = 0;
  TMapWire* mWires = nullptr;
  std::uint32_t mGripCapacity = 0;
  TMapWireLook mLook;

private:
  static MapWireManager* sInstance;
};

// The wire volume holding the point, -1 when none; the wire index equals the volume index.
std::int32_t findWireCube(const Vec& point);
