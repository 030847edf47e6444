// The base of every actor that belongs to an enemy manager: a nerve machine, a walker on the
// stage's rail graphs, a walk target with a small stack of waypoints, hit points, the distance to
// the player, and the steering its nerves call (walk toward the target at a limited turn rate,
// turn in place, choose the next rail node, test sight).
//
// Angles are degrees; yaw is the rotation about y, heading (sin yaw, 0, cos yaw).
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "Strategic/liveactor/LiveActor.h"
#include "System/ParamBlock.h"

class EnemyManager;
class TCollisionTriangle;
class TRailGraphTracer;
class TSpineBase;
class TAnmModel;

// The parameter block every enemy family's manager loads (derived blocks append their own keys).
class TGenericEnemyParams : public TParamBlock {
public:
  // Loads `path` at once. Derived blocks pass loadNow = false and load after their own entries.
  explicit TGenericEnemyParams(const char* path, bool loadNow = true);
  // Managers hold and delete a family's block through this type.
  virtual ~TGenericEnemyParams() = default;
  TGenericEnemyParams(const TGenericEnemyParams&) = delete;
  TGenericEnemyParams& operator=(const TGenericEnemyParams&) = delete;
  TParamT<float> mSLHeadHeight{this, "mSLHeadHeight", 120.0f};
  TParamT<float> mSLBodyRadius{this, "mSLBodyRadius", 30.0f};
  TParamT<float> mSLWallRadius{this, "mSLWallRadius", 50.0f};
  TParamT<float> mSLClipRadius{this, "mSLClipRadius", 300.0f};
  TParamT<float> mSLFarClip{this, "mSLFarClip", 10000.0f};
  TParamT<std::uint8_t> mSLHitPointMax{this, "mSLHitPointMax", 1};
  TParamT<std::uint8_t> mSLInstanceNum{this, "mSLInstanceNum", 100};
  TParamT<std::uint8_t> mSLActiveEnemyNum{this, "mSLActiveEnemyNum", 10};
};

// A waypoint: an actor's position when the actor is set, else the point. Any hit actor can be
// one (the player is not a live actor).
struct TEnemyWaypoint {
  HitActor* mActor = nullptr;
  Vec mPoint = {0.0f, 0.0f, 0.0f};
};

class TEnemyWaypointStack {
public:
  static constexpr std::int32_t kCapacity = 4;
  virtual ~TEnemyWaypointStack() = default;
  // False (nothing kept) when full.
  bool push(HitActor* actor, const Vec& point) {
    if (mCount >= mCapacity) return false;
    mEntries[mCount].mActor = actor;
    mEntries[mCount].mPoint = point;
    ++mCount;
    return true;
  }
  std::int32_t mCapacity = kCapacity;
  std::int32_t mCount = 0;
  TEnemyWaypoint mEntries[kCapacity];
};

// Ground an enemy dies on (attribute bit 0x10; the map's no-ground triangle has it too).
bool isDeadlyTriangle(const TCollisionTriangle* t);

// The turn-circle radius of walking at speed v while turning a degrees a frame: v cos(a/2) / sin(a);
// 0 when a >= 90, 100000 when sin(a) is 0.
float calcTurnRadius(float v, float a);
// The turn per frame (degrees) that walks a circle of radius r at speed v: acos(1 - v^2 / (2 r^2));
// 0 when r is 0 or the cosine's argument is 1 or above, 180 when it is -1 or below.
float calcTurnAngleForRadius(float v, float r);

// A scene record's name string (big-endian u16 length, then the bytes) into `out`, terminated.
// False when the record ends inside it or the name does not fit in `capacity` bytes with its
// terminator; the records of enemies and of what feeds them refuse such names.
bool readEnemyRecordName(ZSPInputStream& stream, char* out, std::uint32_t capacity);
// Reads and drops a stored string whatever its length (the record's fields an object does not use).
void skipEnemyRecordString(ZSPInputStream& stream);

class TGenericEnemy : public TLiveActor {
public:
  // Distance below which the path-node target counts as reached.
  static constexpr float kNearPathNodeDistance = 100.0f;
  // Longest manager or rail name a scene record may give (terminator included).
  static constexpr std::uint32_t kMaxRecordName = 256;
  // Set on every appearance (European numbering; see regionalLiveFlag).
  static constexpr std::uint32_t kAppearedFlagEurope = 0x10000;

  // A flag-word bit by its European number: the other builds have no whole-frame bit (0x4000) and
  // number every bit above it one lower.
  static std::uint32_t regionalLiveFlag(std::uint32_t europeanBit);

  explicit TGenericEnemy(const char* name);
  ~TGenericEnemy() override;
  // Whether its tracer and nerve machine found room (the stage heap gives null when full); an
  // enemy that is not whole is deleted by whoever made it.
  bool isWhole() const { return mTracer != nullptr && mSpine != nullptr; }

  // Overridden, in the live actor's table order.
  void load(ZSPInputStream& stream) override;
  // The rest of load after the actor's record: the manager's and the rail's names, the rail and
  // init. A record without them is refused ("<name>: <record> has no usable ...; <subject> stays
  // dead") and gives false. `railName` holds kMaxRecordName bytes and keeps the rail's name.
  bool loadManagerAndRail(ZSPInputStream& stream, char* railName, const char* record, const char* subject);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;

  // Appended, in order.
  // Back onto the rail, reusable, the nerve chain emptied with the default nerve queued; the
  // current nerve keeps running.
  virtual void reset();
  // Brought (back) into play at `point`; the first nerve runs at once.
  virtual void generateAt(const Vec& point);
  virtual void generateAtWithPose(const Vec& point, const Vec& rotation, const Vec& scale, const Vec& velocity);
  virtual TGenericEnemyParams* getParams() const;
  virtual float getHeadingOffset() const { return 0.0f; }
  virtual bool isNearCurPathNode() const;

  // The model's base matrix from the angles (mode 0), the ground normal (1) or the alignment
  // polygon (2); its scale from the actor's.
  void calcDefaultModelMtx();
  void updateDistToRuvio();

  // Steering.
  void walkToTarget(float speed, float turnLimit, float headingOffset);
  void walkToTargetSway(float speed, float turnLimit, float swayLength, float swayAmplitude);
  bool turnToTarget(float turnLimit);
  void followWaypoints();
  bool isInSight(const Vec& point, float range, float viewAngle, float nearRadius) const;
  // The walk target's position (its actor's if set).
  Vec getWalkTargetPos() const;

  // Rail node choice.
  void setWalkTarget(const Vec& point);
  std::int32_t goToNextGraphNode();
  void goToRandomNextGraphNode();
  void goToGraphNodeAwayFromRuvio();
  void goToFreeRandomNextGraphNode();
  void goToGraphNodeToward(const Vec& direction);
  void goToGraphNodeAhead(float coneAngle);
  std::int32_t goToBranchGraphNode();
  void setCurGraphNodeTarget();

  // Animation helpers (kind: the animation kind of TAnmModel).
  float getAnmFrameValue(std::int32_t kind) const;
  bool isAnmEnd(std::int32_t kind) const;

  EnemyManager* getEnemyManager() const;
  TSpineBase* getSpine() const { return mSpine; }

  HitActor* mWalkTargetActor = nullptr;
  Vec mWalkTargetPoint = {0.0f, 0.0f, 0.0f};
  HitActor* mPathNodeTargetActor = nullptr;
  Vec mPathNodeTargetPoint = {0.0f, 0.0f, 0.0f};
  TEnemyWaypointStack mWaypoints;
  TRailGraphTracer* mTracer;
  std::int32_t mFramesWithoutProgress = 0;
  float mLastTargetDist = 0.0f;
  std::uint8_t mModelMtxMode = 0;
  float mDistToRuvio = 0.0f;
  const TCollisionTriangle* mAlignPolygon = nullptr;
  std::uint8_t mHitPoints = 1;
  float mMoveSpeed = 1.0f;
  float mTurnSpeed = 5.0f;
  float mBodyScale = 1.0f;
  float mWallRadius = 1.0f;
  // The scene record was refused: the enemy stays dead.
  bool mRecordRefused = false;

private:
  // Without a current node the tracer is set to the node nearest to the enemy (false); true when
  // it already had one. Needs a graph.
  bool enterGraph();
  // The current node becomes the walk target (as setWalkTarget); -1 without one, else 0.
  std::int32_t targetCurrentNode();
  // The yaw step of walkToTarget's steps 5 to 7 once the turn is known.
  void applyWalkStep(float speed, float turn, float dist);
  // The model whose frame control holds the current animation of `kind`: a shared set's copy when
  // the enemy plays one, else its own; null without either.
  TAnmModel* anmModelFor(std::int32_t kind) const;

  // The manager init joined, as an enemy manager (checked against mManager before use).
  EnemyManager* mEnemyManager = nullptr;
};

// Makes an enemy on the current heap: null when the heap has no room for it or for its tracer and
// nerve machine (a part-made enemy is deleted here, so no maker hands one out).
template <class T, class... Args>
T* makeWhole(Args&&... args) {
  T* enemy = new (std::nothrow) T(std::forward<Args>(args)...);
  if (enemy != nullptr && !enemy->isWhole()) {
    delete enemy;
    return nullptr;
  }
  return enemy;
}
