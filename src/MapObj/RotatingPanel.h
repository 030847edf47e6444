// Objects made of panels that the player sets spinning: each panel turns about one axis of its own
// joint, slows down and snaps to a face. The slot machines pay out, the panel gate opens and the
// closet opens its doors when every panel shows the wanted face.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "nimbus/gx/objects.h"

class TDynamicCollisionBody;
class Z3DNode;

class RotatingPanelObj : public MapObjBase {
public:
  // What one frame of motion did to a panel.
  enum class PanelStep : std::uint8_t { kStill, kMoved, kStopped };

  explicit RotatingPanelObj(const char* name);
  ~RotatingPanelObj() override;

  virtual float getPanelRotX(std::int32_t index) const { return 0.0f; }
  virtual float getPanelRotY(std::int32_t index) const { return 0.0f; }
  virtual float getPanelRotZ(std::int32_t index) const { return 0.0f; }

  // The same touch as the base's, with the answer whether the contact was handled.
  void touchPlayer(HitActor* actor) override { (void)kickFrom(*actor); }
  virtual bool kickFrom(const HitActor& player) { return false; }

  // One frame of a panel's motion with the face step; a held panel neither brakes nor stops while
  // crawling. `wrapped` tells whether its angle passed 0/360.
  PanelStep stepPanel(std::int32_t i, float step, bool held, bool* wrapped = nullptr);
  // Speed += kick, its magnitude limited to mMaxSpeed in the direction of mKickDir.
  void kickPanel(std::int32_t i, float kick);

  // The panel whose model is being calculated; its joints turn by the getters.
  static RotatingPanelObj* sCalcPanelObj;
  static void calcPanelJoint(Z3DNode* node, std::int32_t pass);

  float* mSpeed = nullptr;
  float* mAngle = nullptr;
  float mPanelW = 0.0f;
  float mPanelH = 0.0f;
  std::int32_t mCount = 0;
  float mBodyOffset = 0.0f;
  float mBaseY = 0.0f;
  float mKick = 1.0f;
  float mMaxSpeed = 10.0f;
  float mBrake = 0.1f;
  float mSlowSpeed = 0.2f;
  std::int16_t mKickDir = 1;

protected:
  struct Constants {
    std::int32_t count;
    float bodyOffset, kick, maxSpeed, brake, slowSpeed;
  };
  // The kind's constants, the arrays (every angle `initialAngle`), the base's initialisation and
  // the joint callbacks on joints 1 to mCount.
  void initPanels(const Constants& c, const float* initialAngles);
  // The base matrix at the given height, this object the one being calculated.
  void setPanelBaseMtx(float y);
};

// The three-drum slot machine: cleared when all drums stop on face 0.
class SlotDrum : public RotatingPanelObj {
public:
  static constexpr std::int32_t kFaceStep = 90;
  static constexpr std::uint32_t kTickSounds[3] = {14478, 14480, 14479};
  static constexpr std::uint32_t kFaceZeroSound = 18505;
  static constexpr std::uint32_t kClearMusic = 0x80010025u;
  static constexpr GXColorS10 kNeonLit = {255, 255, 70, 255};
  static constexpr GXColorS10 kNeonDim = {120, 230, 255, 255};

  explicit SlotDrum(const char* name) : RotatingPanelObj(name) {}
  void initMapObj() override;
  void setModelBaseMtx() override;
  void control() override;
  bool kickFrom(const HitActor& player) override;
  float getPanelRotX(std::int32_t index) const override;
  virtual void initNeon();

  // Face of a drum angle: 0 below 89, 1 below 179, 2 below 269, else 3.
  static std::int32_t faceOf(float angle);
  // The drum a player at z turns (the machine's z and y rotation, the margin's panel width).
  std::int32_t drumAt(float playerZ) const;
  // The drum's turn since its last tick; ticks at 4 degrees (Japanese) or 90 (the others).
  void accumulateTick(std::int32_t i);
  void tickOnStop(std::int32_t i);
  void setNeon(std::int32_t i);

  std::int32_t mFaceStep = kFaceStep;
  GXColorS10 mNeon[3] = {kNeonDim, kNeonDim, kNeonDim};
  float mTickAcc[3] = {0.0f, 0.0f, 0.0f};
  std::uint8_t mCleared = 0;

protected:
  // The panel loop of the plain machine.
  void stepDrums();
  void moveBody();
};

// The slot machine that starts a game on contact and pays by the faces shown.
class ItemSlotDrum : public SlotDrum {
public:
  static constexpr std::uint32_t kStopSound = 10540;
  static constexpr std::uint32_t kSpinSound = 12429;
  static constexpr std::uint32_t kLoseSound = 18493;
  static constexpr std::uint32_t kCoinKind = 0x2000000Eu;
  static constexpr std::int32_t kPredictRounds = 10001;

  explicit ItemSlotDrum(const char* name);
  void afterLoad() override;
  void control() override;
  void setModelBaseMtx() override;
  bool kickFrom(const HitActor& player) override;

  // The face the drum would stop on braking from its angle and speed now.
  std::int32_t predictStopFace(std::int32_t i) const;
  // Pays by the faces of the three drums.
  void evaluate();

  std::int32_t mTargetFace = 0;
  std::uint8_t mStopReq[3] = {0, 0, 0};
  std::uint8_t mHold[3] = {1, 1, 1};
  std::uint8_t mIdle = 1;
  std::int32_t mAutoStopTimer = 0;
  float mLuck = 5.0f;

private:
  void payCoins(std::int32_t count);
};

// Sixteen tiles in four rows of four: the gate opens when every tile rests at 180 or more.
class CasinoPanelGate : public RotatingPanelObj {
public:
  static constexpr std::uint32_t kWrapSound = 14494;
  static constexpr std::uint32_t kOpenSound = 18505;
  static constexpr std::uint32_t kOpenMusic = 0x80010025u;
  static constexpr std::uint32_t kTurnSound = 16472;
  static constexpr std::uint32_t kEndSound = 18509;

  explicit CasinoPanelGate(const char* name) : RotatingPanelObj(name) {}
  void initMapObj() override;
  void setModelBaseMtx() override;
  void control() override;
  bool kickFrom(const HitActor& player) override;
  float getPanelRotX(std::int32_t index) const override;

  // The tile a player at (x, y) turns and the sign of the kick.
  std::int32_t tileAt(float x, float y, std::int16_t* sign) const;

  std::uint8_t mEndSoundDone = 0;
  std::uint8_t mOpen = 0;

private:
  void open();
};

// Four doors turning about Y: the closet opens when they all rest below 180.
class Closet : public RotatingPanelObj {
public:
  static constexpr std::uint32_t kWrapSound = 14492;
  static constexpr std::uint32_t kOpenSound = 18509;
  static constexpr std::int32_t kOpenDelay = 60;

  explicit Closet(const char* name) : RotatingPanelObj(name) {}
  ~Closet() override;
  void initMapObj() override;
  void setModelBaseMtx() override;
  void control() override;
  bool kickFrom(const HitActor& player) override;
  float getPanelRotY(std::int32_t index) const override;

  std::int32_t doorAt(float playerZ) const;

  TDynamicCollisionBody* mDoorCollision = nullptr;
  std::uint8_t mOpen = 0;
  std::uint8_t mOpenDelay = 0;
  bool mDoorsPlaying = false;
  bool mDoorsGone = false;
};
