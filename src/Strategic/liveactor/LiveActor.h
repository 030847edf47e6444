// The base of every moving game actor: gravity, the ground probe against the map, wall push-out,
// riding on moving ground, holding and being held, and the flag word that managers clip, freeze
// and kill by.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"

class TActorManagerBase;
class TActorAnmSound;
class TAnmModel;
class TAnmModelKeeper;
class TAnmSwitchTable;
class TCollisionTriangle;
class TSpcInterpreter;
class TSpineBase;
struct Z3DModelInstance;

// What a binder ties an actor to: each frame after its movement the actor's position, rotation and
// scale pass through bind, which may overwrite them.
class TLiveActorBindObj {
public:
  virtual ~TLiveActorBindObj() = default;
  virtual void bind(Vec* position, Vec* rotation, Vec* scale) = 0;
};

// The binder record subclasses make; only its bind object is read here. The record owns it.
struct TLiveActorBinder {
  TLiveActorBinder() = default;
  ~TLiveActorBinder() { delete mBindObj; }
  TLiveActorBinder(const TLiveActorBinder&) = delete;
  TLiveActorBinder& operator=(const TLiveActorBinder&) = delete;
  void* mReserved[2] = {nullptr, nullptr};
  TLiveActorBindObj* mBindObj = nullptr;
};

class TLiveActor : public HitActor {
public:
  enum : std::uint32_t {
    LIVE_DEAD = 0x1,
    LIVE_HIDDEN = 0x2,
    LIVE_CLIPPED = 0x4,
    LIVE_NO_SHADOW = 0x8,
    LIVE_NO_GROUND_CHECK = 0x10,
    LIVE_KILLED = 0x40,
    LIVE_AIRBORNE = 0x80,
    LIVE_CLIP_TEST = 0x100,
    LIVE_FROZEN = 0x200,
    LIVE_SHADOW_ALWAYS = 0x400,
    LIVE_GROUND_IGNORE_WATER = 0x1000,
    LIVE_CUBE_CULL = 0x2000,
    LIVE_WHOLE_FRAME_POSE = 0x4000,
  };
  static constexpr float kMaxFallSpeed = -40.0f;

  explicit TLiveActor(const char* name);
  // Frees what the actor made: its sound animation (stopping its sounds), switch table and keeper
  // with the model, and what its subclass handed it: the nerve machine, interpreter and binder.
  ~TLiveActor() override;
  // Called first as any live actor is destroyed, so that objects following one (without owning
  // it) let go; up to four (a fifth is fatal), game thread only. A hook given twice takes one place.
  using GoneHook = void (*)(TLiveActor* actor);
  static bool addGoneHook(GoneHook hook);
  // Tells the gone hooks now. A derived class whose own members others may point into (triangles it
  // owns) calls it first in its destructor, before those members go; the base's destructor tells
  // them again, which is harmless: the hooks only forget the actor.
  void tellGone();
  TLiveActor(const TLiveActor&) = delete;
  TLiveActor& operator=(const TLiveActor&) = delete;
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The model's base matrix, null without a model.
  virtual const float (*getRootMtx() const)[4];

  // Drops hold links that are no longer mutual; returns mHolder as it was before its check.
  virtual TLiveActor* getHolder();
  virtual bool moveRequest(const Vec& position);
  virtual float getDamageRadius() const { return mDamageRadius; }
  virtual bool isOnRideableGround() const;
  // The matrix riders follow; null: the actor's own scale-rotation-translation matrix.
  virtual const float (*getTakeMtx() const)[4] { return nullptr; }
  virtual void init(TActorManagerBase* manager);
  // The model's base matrix from the rotation (Z·Y·X of the angles in degrees) and position; its
  // scale from the actor's.
  virtual void setModelBaseMtx();
  // The frame's shadow (and question mark) through the shadow manager; nothing while dead, hidden
  // or shadowless, and only the always-path while clipped or frozen.
  virtual void requestShadow();
  // The shadow shape asked for (the shadow request's kinds).
  virtual std::uint8_t getShadowKind() const { return 0; }
  // One step of the script while it has budget and the nerve machine has nothing to run, else one
  // step of the nerve machine; an actor with neither does nothing here.
  virtual void executeState();
  // Passes position, rotation and scale through the binder's bind object, if any.
  virtual void updateBinder();
  virtual void checkGroundCollision();
  virtual void control();
  virtual void entryModel(TGfxContext& context);
  // The perform passes without movement, sound or frame advance.
  virtual void performView(std::uint32_t passFlags, TGfxContext& context);
  virtual void kill() { mLiveFlag |= LIVE_DEAD | LIVE_KILLED; }
  virtual float getGravity() const { return mGravity; }
  virtual bool hasBinder() const { return mBinder != nullptr; }
  virtual void getFocusPos(Vec* out) const { *out = mPosition; }
  // Plays the sound keys the joint animation crossed this frame.
  virtual void updateAnmSound();
  // The .bas path of each joint animation of the model, by index; null: none.
  virtual const char* const* getAnmSoundTable() const { return nullptr; }
  // The director's talk check; talking actors answer for themselves.
  virtual bool canTalk() const { return mTalkable; }

  // The model instance; the caller guarantees a model.
  Z3DModelInstance* getModel() const;
  void createAnmSound();
  // Binds the .bas at `path` (null: none) from its first key, forwards; stops the program when
  // the actor has no sound animation.
  void setAnmSound(const char* path);
  void setAnmSoundFromBck();
  void stopAnmSound();
  // Joint n's position (the actor's while clipped); -1 without a model.
  std::int32_t getJointPos(std::int32_t n, Vec* out) const;
  // Made once; later calls do nothing.
  void initAnmSwitchTable(const std::int32_t* table, std::int32_t column, float value);

  void updateRide();
  // mRideLocalPos from the current position; subclasses call it after placing the actor.
  void calcRideLocalPos();

  TLiveActor* mHolder = nullptr;
  TLiveActor* mHeldObj = nullptr;
  TActorManagerBase* mManager = nullptr;
  TAnmModel* mAnmModel = nullptr;
  TAnmModelKeeper* mModelKeeper = nullptr;
  std::uint16_t mManagerIndex = 0;
  TActorAnmSound* mAnmSound = nullptr;
  const char* mAnmSoundName = nullptr;
  TGroundCheckHook* mGroundCheckHook = nullptr;
  // Made by subclasses (with new: the actor deletes them).
  TSpineBase* mSpine = nullptr;
  TSpcInterpreter* mScript = nullptr;
  Vec mFrameMove = {0.0f, 0.0f, 0.0f};
  Vec mFrameTurn = {0.0f, 0.0f, 0.0f};
  Vec mVelocity = {0.0f, 0.0f, 0.0f};
  float mShadowRadius = 10.0f;
  float mBodyRadius = 25.0f;
  float mBodyHeight = 50.0f;
  const TCollisionTriangle* mGroundPoly;
  float mGroundHeight = 0.0f;
  float mGravity = 0.15f;
  TAnmSwitchTable* mAnmSwitchTable = nullptr;
  TLiveActor* mRideActor = nullptr;
  Vec mRideLocalPos = {0.0f, 0.0f, 0.0f};
  float mRideYaw = 0.0f;
  std::uint8_t mRideMode = 1;
  TLiveActorBinder* mBinder = nullptr;
  std::uint32_t mLiveFlag = LIVE_CLIP_TEST;

  // What the in-stage director's talk and event code reads; talking actors fill them.
  std::uint16_t mEventIndex = 0;
  bool mTalkable = true;
  float mTalkCursorPos[3] = {};

private:
  // The ridden actor's matrix: its take matrix, else its scale-rotation-translation matrix.
  static void rideMatrix(const TLiveActor& owner, Mtx out);
};
