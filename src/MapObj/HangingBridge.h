// Rope bridges and the swing board: the bridge manager places its bobbing boards between two end
// points fixed per area, links each to its neighbours and draws posts and sagging ropes straight
// with GX; the swing board hangs from a pivot on two ropes and swings like a pendulum, pushed by
// the player's spray while standing on it.
#pragma once

#include <cstdint>

#include "MapObj/Blocks.h"
#include "MapObj/MapObjBase.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Zscene/ZSGViewObj.h"

class HangingBridge;
class ZTLTexture;
class ZSISoundHandle;

// An area's bridge: board count 0 in every area without one.
struct HangingBridgeSetup {
  std::int32_t boards = 0;
  Vec start = {0.0f, 0.0f, 0.0f};
  Vec end = {0.0f, 0.0f, 0.0f};
  float ropeHeight = 0.0f;
  float halfWidth = 0.0f;
  float nearPush = 0.0f;
  float farPush = 0.0f;
  Vec rotation = {0.0f, 0.0f, 0.0f};
  // The end points the ropes are drawn between (they differ from the boards' line).
  Vec drawStart = {0.0f, 0.0f, 0.0f};
  Vec drawEnd = {0.0f, 0.0f, 0.0f};
  // The posts and lower ropes hang 60 lower (area 13 outside the Japanese build).
  bool lowered = false;
};
HangingBridgeSetup hangingBridgeSetup(std::uint8_t area, bool japanese);

// Area 8's boards at rest: height, z and x rotation (x 0).
struct BridgeBoardRest {
  float y, z, xRot;
};
inline constexpr std::int32_t kArea8Boards = 19;
extern const BridgeBoardRest kArea8BoardRest[kArea8Boards];

class HangingBridgeBoard : public LeanBlock {
public:
  static constexpr float kHeroPush = 0.15f;
  static constexpr float kCreaturePush = 2.0f;
  static constexpr float kSpring = 0.005f;
  static constexpr float kDamping = 0.98f;
  static constexpr float kRopeRaise = 70.0f;

  explicit HangingBridgeBoard(const char* name) : LeanBlock(name) {}
  void initMapObj() override;
  void executeState() override;
  // Takes `p` off its own bob speed and passes the bridge's shares to the neighbours.
  void push(float p);
  // Rest at the placement now: its matrix kept, no bob, height at rest.
  void reset();
  // One frame of the vertical spring, then the rope points.
  void stepSpring();
  void updateRopePoints();

  HangingBridge* mBridge = nullptr;
  HangingBridgeBoard* mPrev = nullptr;
  HangingBridgeBoard* mNext = nullptr;
  HangingBridgeBoard* mPrev2 = nullptr;
  HangingBridgeBoard* mNext2 = nullptr;
  Vec mLeftRope = {0.0f, 0.0f, 0.0f};
  Vec mRightRope = {0.0f, 0.0f, 0.0f};
  Mtx mRestMtx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  // Kept apart from the live actor's velocity, which its movement would add to the position again.
  float mBobSpeed = 0.0f;
  bool mHeroOn = false;
};

class HangingBridge : public TViewObj {
public:
  static constexpr std::int32_t kSagSteps = 10;
  static constexpr float kSagDepth = 50.0f;
  static constexpr float kRopeHalf = 10.0f;
  static constexpr float kLowered = 60.0f;

  explicit HangingBridge(const char* name);
  ~HangingBridge() override;
  // Loaded by name only.
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The area's set-up: boards made, placed, linked (the current area and build when called by
  // afterLoad).
  void build(std::uint8_t area, bool japanese);
  void draw(const Mtx view);
  // The GX state of the posts and ropes, shared with the swing board and the balance's and bell's
  // ropes; the rope texture on map 0 (none: the texture map is left as it is); `cull` the GX cull
  // mode (back faces unless a caller draws both sides).
  static void setRenderState(const Mtx view, ZTLTexture* rope, std::uint32_t cull = gxc::kCullBack);
  // A three-sided post as a strip of 8 vertices from `bottom` up to `top` at (x, z); texture t
  // from `tBottom` to `tTop`.
  static void drawPost(float x, float z, float bottom, float top, float tBottom, float tTop);

  std::int32_t mBoardCount = 0;
  HangingBridgeBoard** mBoards = nullptr;
  Vec mStart = {0.0f, 0.0f, 0.0f};
  Vec mEnd = {0.0f, 0.0f, 0.0f};
  float mSideX = 0.0f, mSideZ = 0.0f;
  float mSag[kSagSteps] = {};
  float mHalfWidth = 0.0f;
  float mNearPush = 0.0f, mFarPush = 0.0f;
  bool mLowered = false;
  // Made from the stage's rope image at the first draw; null without one.
  ZTLTexture* mRope = nullptr;
  // Height of the upper rope above a board, for every bridge of the process.
  static float sRopeHeight;

private:
  void drawRopes(float yOffset, std::int32_t steps);
  void drawRopeSide(float yOffset, std::int32_t steps, float sign);
};

class SwingBoard : public MapObjBase {
public:
  static constexpr float kDefaultRopeLength = 5000.0f;
  static constexpr float kDefaultPushFactor = 0.003f;
  static constexpr float kRopeApart = 315.0f;
  static constexpr std::uint32_t kCreakForward = 14439, kCreakBack = 14440;

  explicit SwingBoard(const char* name) : MapObjBase(name) {}
  ~SwingBoard() override;
  // The record's rope length and push factor.
  void loadExtra(ZSPInputStream& stream) override;
  void initMapObj() override;
  void executeState() override;
  // Keeps the draw pass's view for the ropes.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void drawExtra() override;
  // One frame of the pendulum after any push: angle, speed, creak, matrices.
  void swing();

  float mRopeLength = kDefaultRopeLength;
  float mSwingAngle = 0.0f;
  float mPushFactor = kDefaultPushFactor;
  float mSwingSpeed = 0.0f;
  float mMaxSpeed = 0.0f;
  Mtx mBaseMatrix = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  Vec mPivot = {0.0f, 0.0f, 0.0f};
  Mtx mSwingMtx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  ZSISoundHandle* mCreak = nullptr;
  Mtx mDrawView = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  ZTLTexture* mRope = nullptr;
};

// A texture of the map-object manager's bridge rope image (null without the image or a manager);
// the caller owns it.
ZTLTexture* makeRopeTexture();
// The same of a loaded image (null without one).
ZTLTexture* makeRopeTexture(void* image);

TNameRef* makeHangingBridge(const char* defaultName);
TNameRef* makeHangingBridgeBoard(const char* defaultName);
TNameRef* makeSwingBoard(const char* defaultName);
