// The base of every map object: the record it is described by (found by its object name), its
// own small life cycle (appeared, dead), its initial placement for resets, collision that follows
// it, sounds, animations by list entry and the touch and water-hit messages.
#pragma once

#include <cstdint>

#include "Strategic/liveactor/LiveActor.h"

struct MapObjData;
class TCollisionBodyList;
class TMirrorModel;

class MapObjBase : public TLiveActor {
public:
  // The loader flags of the model keeper a map object's models come from.
  static constexpr std::uint32_t kModelKeeperFlags = 0x10220000u;
  // Record flags (mMapObjFlags) the base acts on.
  enum : std::uint32_t {
    kFlagNeverClipped = 0x1,
    kFlagCollisionWhileTouched = 0x2,
    kFlagCollisionFull = 0x4,
    kFlagModelMtx = 0x8,
    kFlagMirror = 0x10,
    kFlagMirrorAlways = 0x20,
    kFlagHangable = 0x40,
    kFlagHitHeight = 0x80,
    kFlagAnimFrozen = 0x100,
    kFlagStopAtAnimEnd = 0x200,
    kFlagModelView = 0x400,
    kFlagStaticDraw = 0x800,
    kFlagDrawnByOther = 0x1000,
    kFlagShadowKind1 = 0x2000,
    kFlagSunLit = 0x4000,
    kFlagScreenTexture = 0x8000,
    kFlagLimitedLife = 0x40000,
    kFlagRideMode2 = 0x100000,
  };
  enum : std::uint16_t { kStateDead = 0, kStateAppeared = 1, kNone = 0xFFFF };
  enum : std::uint32_t { kMsgHang = 5, kMsgLost = 8, kMsgTouch = 14, kMsgWaterHit = 15 };
  static constexpr std::uint16_t kKeepCollisionFrames = 4;

  explicit MapObjBase(const char* name);
  ~MapObjBase() override;

  // The scene record after the actor fields: the object name, the derived fields, the hit height
  // (flag 0x80). Damaged data leaves the object dead, reported under its name.
  void load(ZSPInputStream& stream) override;
  // placeAfterLoad, then the object's place is traced.
  void afterLoad() override;
  // Probes the ground under the position.
  virtual void placeAfterLoad() { probeGround(); }
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  auto getRootMtx() const -> const float (*)[4] override;
  TLiveActor* getHolder() override;
  float getDamageRadius() const override { return mBodyRadius; }
  auto getTakeMtx() const -> const float (*)[4] override;
  void setModelBaseMtx() override;
  void executeState() override;
  std::uint8_t getShadowKind() const override;
  void kill() override { makeObjDead(); }

  // Collision follows the object (the live actor's binder step, after its movement).
  void updateBinder() override;
  virtual void appear() { makeObjAppeared(); }
  virtual void makeObjAppeared();
  virtual void makeObjDead();
  virtual void setPlacement(const Vec& position, const Vec& rotation, const Vec& scale);
  virtual void setMatrix(const Mtx matrix);
  virtual void setBaseMtxNoScale();
  virtual void updateCollisionMtx();
  virtual void setHitSize(std::uint32_t index);
  virtual void setModelMtx(const Mtx matrix);
  virtual void initMapObj();
  // Derived classes read their own scene fields here.
  virtual void loadExtra(ZSPInputStream&) {}
  virtual void initCollision();
  virtual void initModel();
  virtual std::uint32_t getModelFlags() const { return 3; }
  virtual void afterInitMapObj() {}
  virtual void calcExtra() {}
  virtual void drawExtra() {}
  virtual void controlWhileDead() {}
  virtual void touchActor(HitActor* actor);
  virtual void touchPlayer(HitActor* actor) { actor->receiveMessage(this, kMsgTouch); }
  // Water drops hitting the object (message 15); true when taken.
  virtual bool hitByWater(HitActor* sender) { return false; }
  virtual void touchEnemy(HitActor* actor) { actor->receiveMessage(this, kMsgTouch); }
  virtual void touchOther(HitActor* actor) { actor->receiveMessage(this, kMsgTouch); }
  virtual void resetToInitial();
  virtual std::uint16_t getMaxHits() const { return 5; }
  virtual float getExtraValue() const { return 0.0f; }

  // For objects made at run time: the name, initialisation, the record's view group.
  void initMapObjWithName(const char* name);
  void startAnim(std::uint16_t index);
  // startAnim, the entry's frame control then standing still at its first frame (rate 0); its
  // owner moves the frame itself.
  void startAnimHeld(std::uint16_t index);
  // The sound at the position when the joint animation's frame f has f <= frame < f + window (and
  // the gate lets it pass): sounds tied to a frame of an animation its owner steps by hand.
  void startSoundInWindow(std::uint32_t soundId, float frame, float window);
  bool hasAnimEntry(std::uint16_t index) const;
  bool hasAnimName(std::uint16_t index) const;
  bool isAnimEnd() const;
  void startMapObjSound(std::uint16_t index);
  void setCollision(std::uint16_t index);
  void removeCollision();
  void hideObj();
  void showObj();
  float distanceTo(const Vec& point) const;
  bool isDead() const { return mState == kStateDead && (mLiveFlag & LIVE_DEAD) != 0; }
  // The live flag of a hidden map object: 0x8000 in the European program, 0x4000 in the others.
  static std::uint32_t hiddenLiveFlag();

  char* mMapObjName = nullptr;
  std::uint32_t mMapObjFlags = 0;
  std::uint16_t mState = kStateAppeared;
  std::uint16_t mAnimIndex = kNone;
  std::uint16_t mLastSound = kNone;
  std::uint16_t mCollisionKeepFrames = 0;
  std::int32_t mTimer = 0;
  float mYOffset = 0.0f;
  Vec mInitialPos = {0.0f, 0.0f, 0.0f};
  Vec mInitialRot = {0.0f, 0.0f, 0.0f};
  Vec mInitialScale = {1.0f, 1.0f, 1.0f};
  const MapObjData* mObjData = nullptr;
  std::uint32_t mObjIndex = 0;
  // The binder: the record's collision bodies, null without collision.
  TCollisionBodyList* mCollision = nullptr;
  // The scene record was refused (reported); the object stays dead.
  bool mRecordRefused = false;
  // The model's double in the mirror scene (flags 0x10, 0x20); null without.
  TMirrorModel* mMirrorModel = nullptr;

protected:
  // Ground height and triangle under the position.
  void probeGround();
  // Records the model once into the manager's static buffers (sun or shadow by the ground below).
  void enterStaticDraw();
  // The collision origin: the position lowered by mYOffset.
  Vec collisionOrigin() const { return {mPosition.x, mPosition.y - mYOffset, mPosition.z}; }
  bool activeBodyRegistered() const;

private:
  void initJointAnim();
  void initJointModel();
  void initScreenTexture();
  void followJointAnim();
  // The object trace's line of a path-following object after its movement pass: the frame read
  // and the place it took.
  void tracePath() const;
  void releaseMapObjName();
  void startSoundId(std::uint16_t index);
  void stopCurrentAnim();
  void setPacketsEnabled(bool on);
  bool mPacketsEnabled = true;
};
