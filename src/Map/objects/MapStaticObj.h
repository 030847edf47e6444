// Fixed scenery whose whole behaviour comes from one row of a kind table (model, collision, sound,
// particle, scene group, draw path), and the ambient sound rails that put a line of emitters
// nearest the camera.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"

class TAnmModel;
class TAnmModelData;
class TCollisionBodyList;
class ZPAParticleEmitter;
class RSSoundPointSet;
struct Z3DModelInstance;
class Z3DModelResource;
struct Z3DPacketBuffer;

// Draw flags of a kind row.
enum : std::uint32_t {
  kStaticObjIndirect = 0x01,
  kStaticObjCommonModel = 0x02,
  kStaticObjSceneModel = 0x04,
  kStaticObjMirrorSky = 0x08,
  kStaticObjMirrorOnly = 0x10,
  kStaticObjMirrorAlways = 0x20,
  kStaticObjInstanceFlags2 = 0x40,
  kStaticObjSpecialBuffers = 0x80,
};

struct TMapStaticObjKind {
  const char* mName;
  std::uint32_t mActorKind;
  const char* mGroup;  // Shift-JIS scene group name, or null
  const char* mModel;
  std::uint32_t mModelFlags;
  const char* mCollision;
  std::uint32_t mSound;  // 0xffffffff: none
  const char* mParticlePath;
  std::uint16_t mParticleId;
  std::uint8_t mEmitMode;
  std::uint32_t mDrawFlags;
};

inline constexpr std::int32_t kMapStaticObjKindCount = 28;
const TMapStaticObjKind* mapStaticObjKinds();
// Null for a name the table does not hold.
const TMapStaticObjKind* findMapStaticObjKind(const char* name);
// The model's path by the row's draw flags ("/common/map", "/scene/mapObj" or "/scene/map/map").
void mapStaticObjModelPath(const TMapStaticObjKind& kind, char* out, std::uint32_t capacity);
// The folder of the row's collision file.
const char* mapStaticObjCollisionFolder(const TMapStaticObjKind& kind);

class MapStaticObj : public HitActor {
public:
  explicit MapStaticObj(const char* name);
  ~MapStaticObj() override;

  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Also called by the map root for the objects it makes itself. A name not in the table leaves
  // the object inert (and says so).
  void initFromKind(const char* name);
  // The reflected sky: dressed in the sky's materials and recorded once into the mirror-sky buffers.
  void reflectSky();

  Z3DModelInstance* getModelInstance() const;
  // Draw flag 0x01: texture matrix 1 of the first material takes the camera's texture projection.
  void followCameraProjection();
  Z3DModelResource* getModelData() const;

  // The services the object reaches, replaceable by tests: a positional sound start (source index
  // -1) or a sound-source group notice, and a particle emission that returns the emitter (null
  // when nothing was emitted).
  static bool (*sSoundGate)(std::uint32_t id);
  static void (*sPlaySound)(std::uint32_t id, const Vec* position, std::int32_t sourceIndex);
  static ZPAParticleEmitter* (*sEmitParticle)(std::uint16_t id, const Vec* position, std::uint8_t mode, MapStaticObj* owner);
  // Whether a mirror is current; objects drawn only in mirrors read it.
  static bool (*sMirrorActive)();
  // The map-object manager's two special draw buffers (opaque, translucent) that objects of draw
  // flag 0x80 enter into; null until the manager makes them (the current buffers are used then).
  static Z3DPacketBuffer* sSpecialBuffers[2];

  const TMapStaticObjKind* mKind = nullptr;
  char* mKindName = nullptr;
  TAnmModel* mModel = nullptr;
  TAnmModelData* mAnmData = nullptr;  // the model's animations, owned here
  TCollisionBodyList* mCollision = nullptr;
  std::int32_t mSoundId = -1;
  std::int32_t mSoundSourceIndex = -1;
  float mParticleScale = 1.0f;
};

// One rail node as the sound rail reads it: its position and its link count.
struct TSoundRailNode {
  Vec mPoint;
  std::int16_t mLinkCount;
};

inline constexpr std::uint32_t kSoundRailMaxPoints = 256;

// The emitter points of a rail for a listener at `camera`: on each segment the point nearest the
// camera; a node with one link ends one piece of the rail, so no segment joins it to the next.
// Returns the number of points written (at most `capacity`).
std::uint32_t soundRailPoints(const TSoundRailNode* nodes, std::uint32_t count, const Vec& camera, Vec* out,
                              std::uint32_t capacity);

class MapObjSoundGroup : public TViewObj {
public:
  explicit MapObjSoundGroup(const char* name);
  ~MapObjSoundGroup() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Takes the rail's nodes (copied); a rail with fewer than two nodes gives no points.
  bool setRail(const char* railName, const TSoundRailNode* nodes, std::uint32_t count);

  // The stage's rail by name: its nodes and count, false for no rail or the null rail.
  static bool (*sFindRail)(const char* name, const TSoundRailNode** nodes, std::uint32_t* count);
  // The listener position; the game camera's unless replaced.
  static bool (*sCameraPosition)(Vec* out);
  // Where the emitter points go; the sound point set unless replaced.
  static void (*sSetPoints)(MapObjSoundGroup* group, const Vec* const* points, std::uint32_t count);

  RSSoundPointSet* mPointSet = nullptr;
  TSoundRailNode* mNodes = nullptr;
  std::uint32_t mNodeCount = 0;
  std::int32_t mSoundId = 0;
  Vec mPoints[kSoundRailMaxPoints] = {};
};
