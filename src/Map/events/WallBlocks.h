// The moving wall blocks of area 9: rocks that sink into the wall once their goop is washed off,
// and three sequences of blocks that push out when their switch is hit and return one by one.
#pragma once

#include <cstdint>

#include "Map/CollisionBody.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zscene/ZSGViewObj.h"

class TJointModelNode;
class TViewObjPtrListT;

class TMareWallRock : public TLiveActor {
public:
  enum : std::int32_t { kWaiting = 0, kInWall = 1, kSinking = 2 };
  TMareWallRock();
  // The rock of index i (0 to 6): its joint, bodies and effect row. False when the stage lacks them.
  bool setUp(std::int32_t index);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void move();

  std::int32_t mIndex = 0;
  std::int32_t mRockState = kWaiting;
  TJointModelNode* mJoint = nullptr;
  float mExtension = 0.0f;
  TDynamicCollisionBody mMovingBody;
  TSwitchableCollisionBody mStaticBody;
  Vec mEffectScale = {1.0f, 1.0f, 1.0f};
  Vec mEffectPosition = {};
};

class TMareEventWallRock : public TViewObj {
public:
  static constexpr std::int32_t kRockCount = 7;
  explicit TMareEventWallRock(const char* name) : TViewObj(name) {}
  void afterLoad() override;
  // The rocks run in the movement pass of the group their event object sits in.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  std::int32_t mRockCount = kRockCount;
  TMareWallRock mRocks[kRockCount];
  bool mReady = false;
};

class TMareDentWallSequence : public TViewObj {
public:
  enum : std::int32_t { kIdle = 0, kPushing = 1, kWaiting = 2, kReturning = 3, kResting = 4 };
  static constexpr std::int32_t kMaxBlocks = 15;

  struct Block {
    std::int32_t mWaitFrames = 0;
    float mLimit = 0.0f;
    std::uint8_t mDirection = 1;
    bool mAtLimit = false;
    TSwitchableCollisionBody mStaticBody;
    TDynamicCollisionBody mMovingBody;
    TJointModelNode* mJoint = nullptr;
    Vec mCentre = {};
    Vec mEffectScale = {};
    float mEffectSize = 0.0f;
    float mEffectValue = 0.0f;
  };

  // Sequence 0 to 2 of the table.
  explicit TMareDentWallSequence(std::int32_t sequence);
  ~TMareDentWallSequence() override;
  // Bodies, joints and effect values of every block; false (reported) when the stage lacks them.
  bool setUp();
  bool start();
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void move();
  // The switch object that starts the sequence.
  const char* switchName() const { return mSwitchName; }

  const char* mSwitchName = "";
  std::int32_t mBlockCount = 0;
  std::int32_t mFirstBuilding = 0;
  Block* mBlocks = nullptr;
  std::int32_t mSeqState = kIdle;
  std::int32_t mCurrentBlock = 0;
  std::int32_t mSeqTimer = 0;
  bool mReady = false;

private:
  static constexpr std::int32_t kDustEffect = 347;
  void dustAt(const Block& block);
  float signedLimit(const Block& block) const { return block.mDirection == 1 ? block.mLimit : -block.mLimit; }
};

// The three sequences of the cliff stage, set up and appended to the map's group.
void createDentWallSequences(TViewObjPtrListT* group);
