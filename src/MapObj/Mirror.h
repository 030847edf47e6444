// The beach's tilting mirrors, the sun stone they light and the operator that hides the parts of the
// terrain seen in a mirror that the active mirror view cannot show. A mirror tilts under the player
// and some enemies; solved, it turns by itself until its face points at the stone, which lights in
// the mirror's colour, and the third light wakes the sleeping boss.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "Strategic/HitActor.h"
#include "Zscene/ZSGViewObj.h"

class TAnmModel;
class TMirrorModel;
class ZPAParticleEmitter;
class Z3DMaterial;
class ShiningStone;

// What an enemy that tilts the mirrors carries: the flower enemy sets the byte at construction and
// clears it when it no longer weighs on a mirror. Declared here so that the enemy, which comes
// later, can take part without the mirror knowing its class.
class LeanMirrorPusher {
public:
  virtual ~LeanMirrorPusher() = default;
  std::uint8_t mPushesMirror = 1;
};

class LeanMirror : public MapObjBase {
public:
  enum : std::uint16_t { kStateTilting = 1, kStateTurning = 2, kStateLighting = 3, kStateFixed = 4 };
  enum : std::uint32_t { kMsgPush0 = 0, kMsgPush1 = 1, kMsgPush3 = 3, kMsgSolvedHit = 8 };
  // The scenario of the stage in which the mirrors can turn.
  static constexpr std::uint8_t kTurnScenario = 1;
  static constexpr std::uint32_t kFlowerKind = 0x10000016;
  static constexpr std::int32_t kTurnFrames = 600;
  static constexpr std::int32_t kLightingFrames = 480;
  static constexpr float kBossAbove = 1100.0f;
  static constexpr std::uint32_t kMusic = 0x80010011;
  static constexpr std::uint32_t kTiltSound = 12360, kTurnSound = 12362, kBounceSound = 14409;
  static constexpr std::int32_t kBalloonOneLight = 50, kBalloonTwoLights = 51;
  // |velocity|² at or below this is a mirror at rest.
  static constexpr float kRestSpeed2 = 1.0f / 262144.0f;

  explicit LeanMirror(const char* name);
  ~LeanMirror() override;
  // The base load with the mirror's fields; the top model; outside the turning scenario the
  // mirror is fixed from the start.
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  void initMapObj() override;
  // The stone and the way to it.
  void afterLoad() override;
  void touchPlayer(HitActor* actor) override;
  void touchEnemy(HitActor* actor) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  // The beam along the mirror's normal.
  void drawExtra() override;
  std::uint32_t getModelFlags() const override { return 0; }
  // The model takes the mirror's own tilted matrix.
  void setModelBaseMtx() override;

  // The tilt pushed from `p` with weight `w`.
  void push(const Vec& p, float w);
  // One frame of tilting, and the turn to the stone.
  void tiltStep();
  void startTurn();
  void turnStep();
  void endLighting();
  // The mirror's normal: its matrix's y axis.
  Vec normal() const { return {mMtx[0][1], mMtx[1][1], mMtx[2][1]}; }
  // 0 for "mirrorS", 1 "mirrorM", 2 "mirrorL"; -1 for another name.
  std::int32_t mirrorIndex() const;

  float mHalfSizeX = 0.0f, mHalfSizeZ = 0.0f;
  Vec mTiltVel = {0.0f, 0.0f, 0.0f};
  float mTiltFactor = 0.03f;
  float mDamping = 0.999f;
  float mPlayerWeight = 0.0001f;
  float mMsg0Weight = 0.004f;
  float mMsg1Weight = 1.0f;
  float mEnemyWeight = 0.0002f;
  float mMsg3Weight = 0.0001f;
  float mTiltLimit = 0.865f;
  float mBounce = 0.5f;
  // Not owned: the stage's stone, null when it has none.
  ShiningStone* mStone = nullptr;
  Vec mToStone = {0.0f, 0.0f, 0.0f};
  Vec mTurnAxis = {0.0f, 0.0f, 0.0f};
  float mTurnStep = 0.0f;
  std::int32_t mHitsLeft = 2;
  Vec mSolvedPos = {0.0f, 0.0f, 0.0f};
  std::uint8_t mMusicOn = 0;
  // The mirror's matrix (rotation and translation) and the last one inside the tilt limit.
  Mtx mMtx;
  Mtx mPrevMtx;
  // Why the record's fields were refused; null when they were not.
  const char* mFieldsRefused = nullptr;

private:
  void makeTopModel();
  void passOnToFlowers(std::uint32_t message);
  bool mMtxReady = false;
};

class ShiningStone : public HitActor {
public:
  enum : std::int32_t { kGreen, kBlue, kRed, kWhite, kModelCount };
  static constexpr std::uint32_t kModelLoaderFlags = 0x10020000;
  static constexpr std::uint16_t kMirrorModelMode = 26;
  static constexpr std::int32_t kGlowParticles[3] = {323, 324, 325};
  static constexpr std::int32_t kFlashParticle = 86;
  static constexpr std::uint32_t kLightSounds[3] = {10387, 10388, 10389};
  static constexpr float kGlowStrength[3] = {3.0f, 0.4f, 0.0f};
  static constexpr float kGlowAfter[3] = {1.5f, 0.2f, 0.0f};

  explicit ShiningStone(const char* name);
  ~ShiningStone() override;
  ShiningStone(const ShiningStone&) = delete;
  ShiningStone& operator=(const ShiningStone&) = delete;
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The light of mirror 0 (S), 1 (M) or 2 (L); each is given once.
  void lightFor(std::int32_t mirror);
  bool allLit() const { return mAllLit != 0; }

  TAnmModel* mMirrorModels[kModelCount] = {};
  TMirrorModel* mMirrorDoubles[kModelCount] = {};
  TAnmModel* mModel = nullptr;
  std::uint8_t mLitS = 0, mLitM = 0, mLitL = 0, mAllLit = 0;
  std::int32_t mLitCount = 0;
  // The glow's strength (its scale) and the strength it takes when the lighting ends.
  float mGlowStrength = 0.0f;
  float mGlowAfter = 0.0f;
  ZPAParticleEmitter* mGlow = nullptr;
};

class MirrorMapOperator : public TViewObj {
public:
  static constexpr std::int32_t kParts = 8;
  static constexpr float kRadiusMargin = 2000.0f, kMaxRadius = 3000.0f;

  explicit MirrorMapOperator(const char* name) : TViewObj(name) {}
  // The mirrors' places and the terrain parts; a model with fewer parts than eight keeps only those.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Shows or hides the parts for the active mirror view (-1: none) seen from `camera`.
  void updateParts(std::int32_t mirror, const Vec& camera);

  struct Part {
    Z3DMaterial* shapes = nullptr;
    Vec centre = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    bool shown = true;
  };
  Vec mMirrorPos[3] = {};
  Part mParts[kParts];
  std::int32_t mPartCount = 0;

private:
  void setShown(Part& part, bool shown);
};

TNameRef* makeLeanMirror(const char* defaultName);
TNameRef* makeShiningStone(const char* defaultName);
TNameRef* makeMirrorMapOperator(const char* defaultName);
