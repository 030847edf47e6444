// Actor shadows: each frame actors hand simple shapes (circles, flat boxes, ships) to the shadow
// manager, which culls them by distance, places them on the ground as small volumes, gathers
// overlapping ones into groups, and darkens the scene surface inside each volume with the
// destination-alpha technique: the volume marks the pixels whose surface lies inside it, and the
// shadow colour is blended into exactly those.
//
// Threads: the game's main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "System/FrameMeter.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class TSharedModelData;
class Z3DModelResource;
class ZSPInputStream;

// One request as actors fill it (36 plain bytes: the frame interpolation and the redraw between
// logic frames copy them as such).
struct TShadowRequestRecord {
  enum : std::uint8_t { kCircle = 0, kFlatBox = 1, kSpecial = 2, kShip = 3 };
  float x, y, z;
  float radiusX, radiusZ;
  float angle;           // degrees about y
  float distance2;       // squared distance from the camera eye, written by the manager
  std::uint8_t kind;
  std::uint8_t inAir;    // 1: the manager probes the ground itself
  std::uint8_t pad[2];
  std::int32_t value;    // the requesting actor's hit kind word
};
static_assert(sizeof(TShadowRequestRecord) == 36 && std::is_trivial_v<TShadowRequestRecord>);

// The outline of a flat box swept along the light, as offsets from its unmoved centre.
struct TShadowFlatQuad {
  float corners[8][2] = {};  // (x, z), counter-clockwise seen from above
  std::uint32_t count = 0;
};

struct TShadowDrawRecord {
  float cullRadius = 0.0f;
  Mtx placement = {};           // shape to view
  float ground[4][3] = {};      // the request's rectangle at the ground height
  TShadowFlatQuad* flat = nullptr;
  TShadowRequestRecord* request = nullptr;
  TShadowDrawRecord* next = nullptr;
};

struct TShadowBox {
  float minX = 0.0f, groundY = 0.0f, minZ = 0.0f;
  float maxX = 0.0f, halfHeight = 0.0f, maxZ = 0.0f;
  float zero = 0.0f;
  TShadowBox* next = nullptr;
};

struct TShadowGroup {
  std::uint32_t passBit = 0;
  TShadowDrawRecord* first = nullptr;
  TShadowDrawRecord* last = nullptr;
  TShadowBox* firstBox = nullptr;
  TShadowBox* lastBox = nullptr;
};

struct TShadowSpecialRequest {
  float position[3] = {};
  std::uint8_t flag = 0;
  std::uint8_t present = 1;
  std::uint8_t pad[2] = {};
  float size = 0.01f;
};
static_assert(sizeof(TShadowSpecialRequest) == 20);

// The manager's draw-sync receiver: the stage registers it for the depth-ready token, which it
// hands on to the receiver the stage gives it (the sun's visibility sampling), if any.
// Lock rules: the target is set on the game thread and read on the draw-sync side.
class TShadowTokenReceiver : public TDrawSyncHandler {
public:
  void forwardTo(TDrawSyncHandler* target) { mTarget.store(target, std::memory_order_release); }
  TDrawSyncHandler* target() const { return mTarget.load(std::memory_order_acquire); }
  void onToken(std::uint16_t token) override {
    if (TDrawSyncHandler* t = target(); t != nullptr && t != this) t->onToken(token);
  }

private:
  std::atomic<TDrawSyncHandler*> mTarget{nullptr};
};

class TMBindShadowManager : public TViewObj {
public:
  static constexpr std::uint32_t kMaxRecords = 512;
  static constexpr std::uint32_t kRecordSize = sizeof(TShadowRequestRecord);
  static constexpr std::uint32_t kMaxGroups = 256;
  static constexpr std::uint32_t kMaxFlatQuads = 29;
  // Pass bits of the draw pass: actor shadows (their call also clears the frame's requests), and
  // the map objects' shadows.
  static constexpr std::uint32_t kPassActors = 0x20000000;
  static constexpr std::uint32_t kPassMapObjects = 0x40000000;
  static constexpr std::int32_t kPlayerValue = static_cast<std::int32_t>(0x80000001u);

  explicit TMBindShadowManager(const char* name);
  ~TMBindShadowManager() override;
  TMBindShadowManager(const TMBindShadowManager&) = delete;
  TMBindShadowManager& operator=(const TMBindShadowManager&) = delete;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // False when refused (too far, too small, off the map, not a number, no room).
  bool requestShadow(const TShadowRequestRecord& request, std::int32_t value);
  bool requestShadowAlways(const TShadowRequestRecord& request, std::int32_t value);
  // The frame's requests, flat quads, groups and special request are dropped.
  void clearRequests();

  // Pass 0x4: places the requests on the ground and gathers the groups (view: world to view).
  void prepare(const Mtx view);
  // Pass 0x8: draws the groups whose pass bit is in passFlags.
  void drawGroups(std::uint32_t passFlags, const Mtx view);

  std::uint32_t specialCount() const { return mCounters[0]; }
  std::uint32_t groupCount() const { return mCounters[1]; }
  std::uint32_t flatQuadCount() const { return mCounters[2]; }
  bool ready() const { return mFlags[0] != 0; }
  const TShadowGroup& group(std::uint32_t i) const { return mGroups[i]; }
  const TShadowDrawRecord& drawRecord(std::uint32_t i) const { return mDrawRecords[i]; }
  const TShadowBox& box(std::uint32_t i) const { return mBoxes[i]; }

  // The frame's requests; the redraw between logic frames saves and restores them with the counts.
  TShadowRequestRecord* mRecords = nullptr;
  std::uint32_t mCount = 0;
  std::uint32_t mCounters[3] = {};  // special requests held (0 or 1), groups, flat quads
  std::uint8_t mFlags[2] = {};      // ready, player done
  TShadowSpecialRequest mSpecialRequest;

  TShadowDrawRecord* mDrawRecords = nullptr;
  TShadowGroup* mGroups = nullptr;
  TShadowBox* mBoxes = nullptr;
  TShadowFlatQuad* mFlatQuads = nullptr;
  float mLightDir[3] = {0.0f, 1.0f, 0.0f};
  TSharedModelData* mModels[4] = {};
  GXColor mColor = {30, 50, 115, 180};
  float mProbeHeight = 30.0f;
  float mRatio = 0.5f;
  float mStretch = 1.55f;
  class TBindShadow* mBindShadows = nullptr;  // linked at the head
  std::int32_t mBindShadowCount = 0;
  TShadowTokenReceiver mDrawSync;

private:
  void releaseBuffers();
  bool store(const TShadowRequestRecord& request, std::int32_t value, float distance2);
  void updateLightDirection();
  void placeRecord(std::uint32_t i, const Mtx view);
  void gatherGroups();
  void drawShape(const TShadowDrawRecord& record, const TSharedModelData* circle) const;

  TShadowRequestRecord* mOwnedRecords = nullptr;
};

extern TMBindShadowManager* gShadowManager;

// The ground-lookup probes, shared with the bind shadows: the ground under (x, y, z) probed from
// `probe` above, through water to what lies under it. Without a map: no ground (-32767).
float shadowGroundBelow(float x, float y, float z, float probe);
// Every shape of a model under one placement matrix, with the GX state the caller set (no
// material of the model is applied; the shapes read the resource's own vertex arrays).
void drawModelShapes(const Z3DModelResource* model, const Mtx placement);

class HitActor;
struct Z3DModelInstance;
class TBindShadow;

// One limb of a bind shadow: the segment from a joint to its parent, projected along the light.
class TBindShadowPart {
public:
  // Requests the limb's shadow on the ground at height `ground`.
  void update(float ground);

  float mSize = 0.0f;
  TBindShadow* mOwner = nullptr;
  const char* mJointName = nullptr;
  const Mtx* mJoint = nullptr;   // world matrices of the joint and its parent
  const Mtx* mParent = nullptr;
  std::uint16_t mActive = 1;
  std::uint8_t mLong = 0;
  std::uint8_t mWide = 0;
};

// The shadow of an animated character with long limbs: one small request per joint segment.
class TBindShadow {
public:
  // One part per joint of kind 1 of the model (none without a model); linked into the manager.
  TBindShadow(HitActor* actor, Z3DModelInstance* model, float size);
  ~TBindShadow();
  TBindShadow(const TBindShadow&) = delete;
  TBindShadow& operator=(const TBindShadow&) = delete;

  TBindShadowPart& addPart(const Mtx* joint, const Mtx* parent, bool isLong, bool isWide, const char* name);
  // Finds the ground under the actor and updates every part on it.
  void updateGround();

  std::vector<TBindShadowPart> mParts;
  HitActor* mActor;
  const char* mActorName = nullptr;
  float mLongSize = 0.0f;
  float mShortSize = 0.0f;
  float mPartSize = 50.0f;
  TBindShadow* mNext = nullptr;
  TMBindShadowManager* mManager = nullptr;  // whose list it joined (null once that manager is gone)
};
