// The player's water backpack: six nozzles, the tank, the swap between the main nozzle and the
// second one, and the one emit record every nozzle fills before it hands drops to the drop
// manager. A plain game object owned by its player; game thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Player/ModelWater.h"
#include "Player/WaterGunParams.h"
#include "Strategic/gxstate/MtxEffect.h"
#include "port/console/mtx/mtx.h"

class TMirrorModel;
class TAnmModel;
class TAnmModelData;
class TRuvio;
struct TGfxContext;
struct TRuvioInput;
struct Z3DModelInstance;

class TWaterGun;

// Nozzle kinds: the index into the gun's nozzles and the model table.
enum : std::uint8_t {
  kNozzleSpray = 0, kNozzleRocket = 1, kNozzlePlain = 2, kNozzleTarboMouth = 3, kNozzleHover = 4, kNozzleTurbo = 5,
  kNozzleKinds = 6
};

// The plain nozzle (the diving nozzle uses it as it is).
class TWaterNozzle {
public:
  enum : std::int32_t { kPlain = 0, kTrigger = 1, kSpray = 3 };
  TWaterNozzle(TWaterGun& gun, const ruvio::TWaterNozzleParams& params) : mParams(&params), mGun(&gun) {}
  virtual ~TWaterNozzle();
  TWaterNozzle(const TWaterNozzle&) = delete;
  TWaterNozzle& operator=(const TWaterNozzle&) = delete;

  // On becoming the current nozzle.
  virtual void init();
  virtual std::int32_t getKind() const { return kPlain; }
  std::int16_t getAngle() const { return mElevation; }
  std::int16_t getSideAngle() const { return mSideAngle; }
  // Per-frame input: pressure from the right trigger, then the elevation.
  virtual void movement(const TRuvioInput& input);
  // Fills the gun's emit record for muzzle `muzzle`.
  void setupEmit(std::int32_t muzzle, TWaterEmitParams& record) const;
  // Sprays through one muzzle.
  virtual void emit(std::int32_t muzzle);
  // Whether this nozzle sprays now, before the tank and the regional rule.
  virtual bool spraying() const { return mSprayRatio > 0.0f; }
  // The nozzle model's animation this frame, with `kind` current (the plain machine runs only
  // for the diving nozzle).
  virtual void animate(std::int32_t kind);
  // The plain and trigger nozzles' machine: fire, hold, rest, and the two swap halves.
  void animateFiring();
  // Nozzle animation `index` (by the folder's name order) played on, or frozen at `share` of its
  // end.
  void playAnm(std::int32_t index);
  void freezeAnm(std::int32_t index, float share);
  // Whether the current animation has ended (passed its end less a tenth, or stopped).
  bool anmEnded() const;
  // In a frame whose emission took drops, the nozzle smoke at each of the first `muzzles` muzzles
  // that have a joint, each muzzle keeping an effect of its own.
  void emitMuzzleSmoke(std::int32_t muzzles) const;

  void calcAngle(const TRuvioInput& input);
  // The right trigger's pressure: the ratio is the rise of the counter this frame.
  void updatePressure(const TRuvioInput& input);

  const ruvio::TWaterNozzleParams* mParams;
  TWaterGun* mGun;
  std::uint16_t mAnmState = 0;
  std::int16_t mElevation = 0;
  std::int16_t mSideAngle = 0;
  std::uint16_t mPressure = 0;
  float mLastPressureStep = 0.0f;
  float mSprayRatio = 0.0f;
  float mDropCarry = 0.0f;
  Z3DModelInstance* mModel = nullptr;
  // The animations of the model's folder and their player over mModel (null: none).
  TAnmModelData* mAnmData = nullptr;
  TAnmModel* mAnm = nullptr;
};

// A nozzle that charges and fires (rocket, hover, turbo), and the burst part of a spraying nozzle,
// which fires on the jump button instead.
class TWaterNozzleTrigger : public TWaterNozzle {
public:
  enum : std::uint8_t { kIdle = 0, kFiring = 1, kSpent = 2 };
  using TWaterNozzle::TWaterNozzle;
  void init() override;
  std::int32_t getKind() const override { return kTrigger; }
  void movement(const TRuvioInput& input) override;
  void emit(std::int32_t muzzle) override;
  bool spraying() const override { return mFireState == kFiring; }
  void animate(std::int32_t kind) override;

  std::uint8_t mBurst = 0;
  std::uint8_t mFireState = kIdle;
  std::int16_t mFireTimer = 0;
  float mCharge = 0.0f;
  std::int32_t mFireSound = -1;
};

// The spraying nozzle (main nozzle and the ride creature's mouth) with its burst part.
class TWaterNozzleDeform : public TWaterNozzle {
public:
  TWaterNozzleDeform(TWaterGun& gun, const ruvio::TWaterNozzleParams& params, const ruvio::TWaterNozzleParams& burst)
      : TWaterNozzle(gun, params), mBurstPart(gun, burst) {}
  std::int32_t getKind() const override { return kSpray; }
  void movement(const TRuvioInput& input) override;
  void emit(std::int32_t muzzle) override;
  void animate(std::int32_t kind) override;

  TWaterNozzleTrigger mBurstPart;
};

class TWaterGun {
public:
  explicit TWaterGun(TRuvio* player);
  virtual ~TWaterGun();
  TWaterGun(const TWaterGun&) = delete;
  TWaterGun& operator=(const TWaterGun&) = delete;

  // Once after the player's files are loaded: kinds, tank, pump, swap, then the models.
  void init();
  void loadAfter() {}
  // Pass 0x1 runs movement; the model passes follow the player's.
  virtual void perform(std::uint32_t passFlags, TGfxContext& context);
  void movement();
  // The animation pass's pump and housing: how far the housing is open and the body animation
  // that shows it, frozen. Makes this gun's player the one the joint callbacks read.
  void animateBody();
  // The body animation shown, frozen at `frame`, or at that share of its end (`ofEnd`); nothing
  // when the body has no such animation.
  void showBody(const char* name, float frame, bool ofEnd);
  // The gun whose joints the callbacks turn: the one whose body animated last (null: none).
  static TWaterGun* callbackOwner();
  static void setCallbackOwner(TWaterGun* gun);
  // The body and nozzle models from the hero archive, their joints looked up; what is missing is
  // left out (no model: no muzzle matrices).
  void loadModels();
  // The body's matrix effects: joint 0 hangs (a pendulum), "jnt_G_handle" swings; parameters
  // from "/Ruvio/WaterGun/MtxEffect<joint>.prm". Made once, with the body.
  void initHandleEffect();
  // The body on the player's back joint as it stands, untilted: where the body's first
  // calculation (the effects' starting state) finds it.
  void placeOnBack();
  // The pendulum of joint 0, the one effect the player switches.
  void setHandleEffectActive(bool on);
  // The nozzle's placeholder skin ("H_watergun_main_dummy") becomes the body's texture, and its
  // locked materials are recorded again to draw with it. False when either model or texture is
  // missing (the nozzle keeps its own).
  bool dressNozzle(TWaterNozzle& nozzle) const;
  // The body on the player's backpack joint, tilted by how far that joint leans sideways.
  void setBodyMatrix(const Mtx m);
  // The body, then the current nozzle on the body's "nozzle_center", then the muzzle positions.
  void calcModels();
  const Mtx* getMuzzleMatrix(std::int32_t muzzle) const;
  const Mtx* getNozzleMatrix() const;

  void readPad(const TRuvioInput& input);
  // Sprays this frame.
  void emit();
  // Refills from the water the player stands in; true when water was added.
  bool suck();
  bool loseWater();
  // Switches the current kind, rescaling the tank by its fill ratio (kind 3 takes the creature's
  // juice).
  void changeNozzle(std::int32_t kind, bool setProgress);
  // A water amount from a float: truncated, 0 when not finite or not positive, at most `tank`.
  static std::int32_t toWater(float amount, std::int32_t tank);
  void startNozzleSwap();
  void setWaterRatio(float ratio);
  void spinPropeller(float x);

  TWaterNozzle* getCurrentNozzle() const { return mNozzles[mNozzle < kNozzleKinds ? mNozzle : 0]; }
  bool isEmitting() const;
  bool isTriggerNozzle() const { return getCurrentNozzle()->getKind() == TWaterNozzle::kTrigger; }
  bool isTriggerNozzleFiring() const;
  float getTriggerCharge() const;
  float getTriggerValue() const;
  bool hasWater() const { return mWater > 0; }
  std::int32_t tankSize() const { return currentNozzleParams().mAmountMax.get(); }
  // The current kind's parameter block.
  const ruvio::TWaterNozzleParams& currentNozzleParams() const { return *getCurrentNozzle()->mParams; }
  // The current nozzle's flight type (1: the spray lifts the player).
  std::uint8_t rocketType() const { return currentNozzleParams().mRocketType.get(); }
  // Muzzle `i`'s position, spray direction and the velocity the player lends the drops.
  void getEmitPosDirSpeed(std::int32_t muzzle, Vec* pos, Vec* dir, Vec* velocity) const;
  std::int32_t muzzleCount() const;
  // Applies a nozzle's drops accepted this emission: tank, rumble, recoil. `scale` is the
  // pressure or charge the recoil factor is interpolated by (plain nozzles: none).
  void afterEmit(std::int32_t accepted, float power, float reactionPow, bool plain, bool rumble);
  // The one door to the drop manager: the record as it stands, the drops it took.
  std::int32_t emitDrops();
  void playSound(std::uint32_t id, bool placed = true);
  void playSoundValue(std::uint32_t id, float value);

  std::uint16_t mFlags = 0;
  TRuvio* mPlayer;
  ruvio::TWaterGunParamSet mParams;
  TWaterNozzleDeform mNozzleSpray;
  TWaterNozzleTrigger mNozzleRocket;
  TWaterNozzle mNozzlePlain;
  TWaterNozzleDeform mNozzleTarboMouth;
  TWaterNozzleTrigger mNozzleHover;
  TWaterNozzleTrigger mNozzleTurbo;
  TWaterNozzle* mNozzles[kNozzleKinds] = {};
  std::int32_t mWater = 0;
  std::uint8_t mNozzle = kNozzleSpray;
  std::uint8_t mSecondNozzle = kNozzleHover;
  std::uint8_t mEmitted = 0;
  std::uint8_t mSuckInput = 0;
  Vec mMuzzlePos[3] = {};
  // Whether muzzle 0 has a joint to take its position from.
  bool mHasMuzzle = false;
  // Written by the player's hover states; the tilts follow them.
  std::int16_t mTiltTarget[2] = {};
  float mHoverTilt[2] = {};
  std::int16_t mPropellerAngle = 0;
  std::int16_t mPropellerSpeed = 0;
  float mPumpRatio = 1.0f;
  float mPumpReturnRate = 0.005f;
  std::int16_t mPumpDelay = 360;
  std::int16_t mPumpDelayTimer = 0;
  float mSwapProgress = 0.0f;
  float mSwapSpeed = 0.0f;
  std::int16_t mBodyTilt[2] = {0, -6144};
  // Part of the gun, so that a heap out of room cannot leave the gun without them; read once.
  TWaterEmitParams mEmitParams{"/Ruvio/GunEmit.prm"};
  bool mEmitParamsLoaded = false;
  Z3DModelInstance* mBody = nullptr;
  // The body's double in the mirror scene ("水鉄砲in鏡"), made once with the body.
  TMirrorModel* mMirror = nullptr;
  // The body's animations (the body folder's) and their player over mBody.
  TAnmModelData* mBodyAnmData = nullptr;
  TAnmModel* mBodyAnm = nullptr;
  std::uint8_t mNozzleCenter = kNoJoint;
  std::unique_ptr<TMtxEffectTable> mHandleEffect;
  std::uint8_t mHandleEffectTypes[2] = {1, 0};
  std::uint16_t mHandleEffectJoints[2] = {0, 0};
  // Per kind, the muzzle joints of its model (kNoJoint: none).
  std::uint8_t mMuzzleJoints[kNozzleKinds][3];
  static constexpr std::uint8_t kNoJoint = 255;
};

class Z3DNode;
namespace ruvio {
// In a joint callback: the joint being calculated turned by r (its children inherit it), or about
// its Z axis by a 16-bit angle.
void turnCalcJoint(Z3DNode* node, const Mtx r);
void turnCalcJointZ(Z3DNode* node, float angle16);
}  // namespace ruvio

