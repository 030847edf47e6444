// The goop blobs: walkers that wander the rails and climb walls, crawl at the player when they see
// him, turn to face him, wind up with a flash and leap; the leap ends in a splat that destroys the
// blob. Left alone a blob lives a fixed time, swelling at the end, and dies. Water washes it away.
// Factory keys "NameKuriManager", "NameKuri" and "DiffusionNameKuriManager" (the same blob with its
// own parameter file).
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "nimbus/gx/objects.h"
#include "Strategic/script/SpineBase.h"

struct Z3DFramePlayer;
class TMirrorActor;

class NameKuriParams : public TMarchEnemyParams {
public:
  explicit NameKuriParams(const char* path);

  TParamT<std::int32_t> mSLAliveTime{this, "mSLAliveTime", 2000};
  TParamT<float> mSLLandHeight{this, "mSLLandHeight", 500.0f};
  TParamT<float> mSLJumpAttackGravity{this, "mSLJumpAttackGravity", 0.1f};
  TParamT<float> mSLJumpAttackSp{this, "mSLJumpAttackSp", 20.0f};
  TParamT<float> mSLJumpAttackTurnSp{this, "mSLJumpAttackTurnSp", 2.0f};
  // The next four are read with the file; nothing uses them.
  TParamT<std::int32_t> mSLJumpPrepareFrame{this, "mSLJumpPrepareFrame", 100};
  TParamT<float> mSLJumpMaxFrame{this, "mSLJumpMaxFrame", 30.0f};
  TParamT<float> mSLJumpMaxAngle{this, "mSLJumpMaxAngle", 30.0f};
  TParamT<float> mSLJumpMaxScale{this, "mSLJumpMaxScale", 0.2f};
  // Degrees a frame of the wind-up flash, colour units a frame of its fade.
  TParamT<std::int32_t> mSLColorChangeRate{this, "mSLColorChangeRate", 25};
  TParamT<float> mSLJumpAttackRadius{this, "mSLJumpAttackRadius", 400.0f};
  TParamT<float> mSLJumpAttackAngle{this, "mSLJumpAttackAngle", 180.0f};
};

// A TEV colour register value (r, g, b, a, signed 16-bit).
using NameKuriColour = GXColorS10;

class NameKuri : public TMarchEnemy {
public:
  // ナメクリ
  static constexpr const char* kDefaultName = "\x83\x69\x83\x81\x83\x4E\x83\x8A";
  static constexpr std::uint32_t kActorKind = 0x10000003;
  static constexpr std::uint32_t kBottleKind = 0x20000001;
  // The animation indices of "name.bmd".
  enum : std::int32_t {
    kAnmDefeat = 0,
    kAnmWashed = 1,
    kAnmSplat = 2,
    kAnmLeap = 3,
    kAnmLand = 4,
    kAnmAppear = 5,
    kAnmTurn = 6,
    kAnmCrawl = 7,
  };
  // The animation frame the leap leaves the ground on.
  static constexpr float kLeapFrame = 62.0f;
  // The blob swells over the last frames of its life.
  static constexpr std::int32_t kSwellFrames = 100;
  static constexpr float kSwellRate = 1.01f;

  explicit NameKuri(const char* name = kDefaultName);
  ~NameKuri() override;

  // Overridden, in the table order.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startWalk() override;
  void startWander() override;
  void startDefeat() override;
  void startFatalDamage() override;
  void setWaitAnm() override;
  void touchRuvio() override;
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;
  void endSpinJump() override;
  void emitDefeatEffect() override;
  void onFindRuvio() override;

  bool inNerve(const TNerveBase* nerve) const { return mSpine->getCurrentNerve() == nerve; }
  // The current joint animation's frame player; null without one.
  const Z3DFramePlayer* bckFrames() const;
  // The next body colour of the manager's cycle.
  void takeNextColour();

  std::int32_t mLifeFrames = 0;
  std::uint8_t mKilledByAttack = 0;
  NameKuriParams* mParamsCache = nullptr;
  std::uint8_t mOnWall = 0;
  float mSavedScale = 1.0f;
  NameKuriColour mFlashColour = {0, 0, 0, 0};
  NameKuriColour mBodyColour = {0, 0, 0, 0};
  // The glowing brain, following joint 2 (made by the manager; the blob owns it).
  TMirrorActor* mBrainPart = nullptr;

  // The blob whose model is being set up (the joint callbacks read it).
  static NameKuri* sCurrent;
};

class DiffusionNameKuri : public NameKuri {
public:
  // 拡散ナメクリ
  static constexpr const char* kDefaultName = "\x8A\x67\x8E\x55\x83\x69\x83\x81\x83\x4E\x83\x8A";
  explicit DiffusionNameKuri(const char* name = kDefaultName) : NameKuri(name) {}
  ~DiffusionNameKuri() override;
};

class NameKuriManager : public TMinorEnemyManager {
public:
  // ナメクリマネージャー
  static constexpr const char* kDefaultName = "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  static constexpr const char* kParamPath = "/enemy/namekuri.prm";
  static constexpr std::int32_t kColourCount = 7;
  static const NameKuriColour kBodyColours[kColourCount];

  explicit NameKuriManager(const char* name = kDefaultName);
  ~NameKuriManager() override;

  void load(ZSPInputStream& stream) override;
  // The stamp texture, then one water bottle made so the item pool holds what a blob may leave.
  void afterLoad() override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // Body colours by index, written with the wind-up flash into the body material's colour
  // registers 1 and 2 each time it is drawn; each blob's brain part over the shared brain model,
  // its dummy texture replaced by the goop texture.
  void initEnemyGroup() override;

  virtual const char* paramPath() const { return kParamPath; }
  NameKuriParams* getNameKuriParams() const { return static_cast<NameKuriParams*>(mParams); }

  std::int32_t mColourCursor = 0;
};

class DiffusionNameKuriManager : public NameKuriManager {
public:
  // 拡散ナメクリマネージャー
  static constexpr const char* kDefaultName =
      "\x8A\x67\x8E\x55\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  static constexpr const char* kParamPath = "/enemy/diffusionnamekuri.prm";

  explicit DiffusionNameKuriManager(const char* name = kDefaultName) : NameKuriManager(name) {}
  ~DiffusionNameKuriManager() override;
  TGenericEnemy* createEnemy() override;
  const char* paramPath() const override { return kParamPath; }
};

// Script id 10: finishes at once.
struct NameKuriNerveNone : TNerveT<NameKuriNerveNone> {
  bool execute(TSpineBase* spine) const override;
};
// Script id 11: the landing after a long fall.
struct NameKuriNerveLand : TNerveT<NameKuriNerveLand> {
  bool execute(TSpineBase* spine) const override;
};
// Script id 12: wind-up, leap and splat.
struct NameKuriNerveJumpAttack : TNerveT<NameKuriNerveJumpAttack> {
  bool execute(TSpineBase* spine) const override;
};
// Script id 13: turn to face the player.
struct NameKuriNerveAim : TNerveT<NameKuriNerveAim> {
  bool execute(TSpineBase* spine) const override;
};
// Script id 14: shrink, then swell to twice the body size.
struct NameKuriNerveSwell : TNerveT<NameKuriNerveSwell> {
  bool execute(TSpineBase* spine) const override;
};
// Script id 15: until no longer airborne.
struct NameKuriNerveWaitFlag : TNerveT<NameKuriNerveWaitFlag> {
  bool execute(TSpineBase* spine) const override;
};
// Script id 16: crawl at the player until he is in the leap's reach.
struct NameKuriNerveApproach : TNerveT<NameKuriNerveApproach> {
  bool execute(TSpineBase* spine) const override;
};

// The blobs' script nerve ids (10 to 16), registered with the small-enemy ones at start-up.
void registerNameKuriNerves();

// "enemy5" trace lines of these families: a nerve's first frame and a key event, each with the
// object's name (hex) and position.
void traceEnemy5Nerve(const TLiveActor& actor, const char* nerve);
void traceEnemy5Event(const TLiveActor& actor, const char* event);
