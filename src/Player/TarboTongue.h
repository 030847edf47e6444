// The ride creature's tongue: a hit actor of its own that flies out of the creature's mouth, homes
// in on the nearest edible actor, asks it to be eaten, pulls it back while it shrinks and reports
// its kind to the creature. The creature drives it (move, placeModels, viewCalc, entry); game
// thread only.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "port/console/mtx/mtx.h"

class TTarbo;
class TMirrorModel;
class TLiveActor;
struct Z3DModelInstance;

class TTarboTongue : public HitActor {
public:
  enum : std::int16_t { kStateIdle = 0, kStateShooting = 1, kStateHolding = 2, kStatePulling = 3 };
  // Messages to the target: asked to be eaten (1: yes), then on swallowing let go and eaten.
  enum : std::uint32_t { kMsgAskEat = 4, kMsgRelease = 8, kMsgEaten = 11 };
  static constexpr std::uint32_t kTongueKind = 0x8000083;
  static constexpr std::uint32_t kCatchSound = 31008;
  static constexpr const char* kTonguePath = "/ruvio/bmd/tarbo_tongue.bmd";
  static constexpr const char* kTipPath = "/ruvio/bmd/tarbo_tongue_tip.bmd";

  // Loads both models (hidden) and sets up the hit cylinders; a missing model is left out with one
  // report naming its file, and the tongue still catches.
  explicit TTarboTongue(TTarbo* creature);
  ~TTarboTongue() override;
  TTarboTongue(const TTarboTongue&) = delete;
  TTarboTongue& operator=(const TTarboTongue&) = delete;

  // Joins the scene's enemy group (so the hit-check grid sees it) and makes the mirror doubles.
  void joinScene();
  // Starts a shot from `origin` along `direction` with the creature's velocity; only when idle.
  void shoot(const Vec& origin, const Vec& direction, const Vec& creatureVelocity);
  // The frame's movement (the actor's control).
  void move();
  // Mouth and direction from the mouth joint's matrix, then both models along the tongue.
  void placeModels(const Mtx mouth);
  // The view pass and draw entry of both models; nothing while idle.
  void viewCalc();
  void entry();
  // The nearest edible actor of the hit list, or null (the Japanese behaviour also cancels the shot
  // when a refusing kind touches the tongue).
  HitActor* findTarget(bool eatMode, bool frontOnly);
  // Back to idle at once (the creature's get-off): a catch is let go (message 8) and forgotten, so
  // that the next shot neither starts holding it nor swallows it from afar.
  void cancel();
  // Repeats `value` into the high half of the hit flags for the next 3 frames.
  void setFlash(std::int16_t value);

  // Empties the list of tongues alive: a stage's tongues go with its heap, released whole without
  // their destructors, and the next stage's may be made where they lay.
  static void forgetAll();

  // The first joint matrix of the tongue model (null without it).
  virtual const float (*getRootMtx() const)[4];
  // The per-frame hooks live actors run in these places (the end of move, the start of
  // placeModels); the tongue needs neither.
  virtual void frameHook() {}
  virtual void setModelBaseMtx() {}

  TTarbo* mCreature = nullptr;
  Z3DModelInstance* mTongueModel = nullptr;
  Z3DModelInstance* mTipModel = nullptr;
  std::int16_t mState = kStateIdle;
  std::uint16_t mFrame = 0;
  std::uint16_t mShootFrames = 60;
  float mSpeed = 10.0f;
  float mHomingRate = 0.05f;
  float mPullRate = 0.7f;
  float mSwallowDistance = 80.0f;
  float mShrinkDistance = 580.0f;
  float mShrinkRate = 0.8f;
  Vec mMouth = {0.0f, 0.0f, 0.0f};
  Vec mDirection = {0.0f, 0.0f, 0.0f};
  Vec mTip = {0.0f, 0.0f, 0.0f};
  Vec mVelocity = {0.0f, 0.0f, 0.0f};
  // The last swallowed actor's kind; the creature eats it and clears it.
  std::uint32_t mCaughtKind = 0;
  std::int16_t mFlashCounter = 0;
  std::int16_t mFlashValue = 0;
  HitActor* mCaught = nullptr;
  TMirrorModel* mTongueMirror = nullptr;
  TMirrorModel* mTipMirror = nullptr;

private:
  void setState(std::int16_t state);
  // False when the tip came behind the mouth or touches a wall; otherwise keeps it off ground and roof.
  bool checkTip();
  // Forgets a caught actor that died (or was destroyed) so it is never messaged again.
  void dropDeadCatch();
  static void actorGone(TLiveActor* actor);

  TTarboTongue* mNextTongue = nullptr;  // the tongues alive
};
