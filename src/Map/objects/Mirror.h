// Mirrors: the camera that renders the scene reflected in the current mirror plane into a 256 x 256
// texture, and the manager of the mirror models that chooses the current mirror from the mirror
// volumes around the player (the ground under the player when there is none).
#pragma once

#include <cstdint>

#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "nimbus/gx/objects.h"
#include "port/console/mtx/mtx.h"

class TAnmModel;
class TAnmModelData;
class TCollisionTriangle;
class TLiveActor;
struct Z3DVertexData;

struct TMirrorPlane {
  Vec mNormal{0.0f, 0.0f, 0.0f};
  float mD = 0.0f;
};

// p - 2 (n . p + d) n.
Vec mirrorReflect(const TMirrorPlane& plane, const Vec& p);
// A model's stored normal: 16-bit components are fixed point with 14 fraction bits.
Vec mirrorNormalFromS16(const std::int16_t stored[3]);
// A mirror model's plane from its first vertex: *point its position (left as it is without one),
// *normal its normal ((0, 1, 0) without one). Only arrays that hold three components are read.
void mirrorPlaneFromVertices(const Z3DVertexData& vertices, Vec* point, Vec* normal);
// The engine texture header of the mirror image: RGB5A3, 256 x 256, data right after the header.
void mirrorImageHeader(std::uint8_t out[32]);

class TMirrorCamera : public TSceneCamera {
public:
  static constexpr std::uint32_t kSize = 256;
  static constexpr std::uint32_t kImageBytes = 32 + kSize * kSize * 2;

  explicit TMirrorCamera(const char* name);
  ~TMirrorCamera() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The reflected eye and the mirror view: the game camera's eye, target and up reflected in the
  // plane.
  void updateReflectedView(const Vec& eye, const Vec& target, const Vec& up);
  // The texture projection of the mirror view: texture perspective (field of view x the factor,
  // s and t scaled by 0.5 and -0.5 around 0.5) x mirror view.
  void makeTexProjection(Mtx out) const;
  // Texture matrix 30 = the texture projection x model matrix, and the mirror image on map 0.
  void loadReflectionTexture(const Mtx model);

  Mtx mViewMatrix;
  GXTextureObject mTexObj{};
  float mFovFactor = 1.3f;
  TMirrorPlane mPlane;
  std::uint8_t* mImage = nullptr;  // header then texels, 32-byte aligned
  Vec mReflectedEye{0.0f, 0.0f, 0.0f};
};

class TMirrorEntry {
public:
  virtual ~TMirrorEntry();
  virtual bool init(const char* modelPath, TAnmModelData* data, TMirrorCamera* camera);
  virtual void calc() {}
  virtual void updatePlane();
  virtual const Vec* getPlaneNormal() const { return &mNormal; }
  virtual float getPlaneD() const { return mD; }

  // Texture matrix 0 of the first material becomes the camera's texture projection; the model is
  // entered for drawing.
  void entryWithMirrorTexture();

  TAnmModel* mModel = nullptr;
  TMirrorCamera* mCamera = nullptr;
  Vec mLocalPoint{0.0f, 0.0f, 0.0f};
  Vec mNormal{0.0f, 1.0f, 0.0f};
  float mD = 0.0f;
};

class TMirrorModelManager;

// A mirror carried by a map object: it moves with its owner's model and reflects in the plane
// through the owner's position across the owner matrix's Y axis.
class TFollowingMirrorEntry : public TMirrorEntry {
public:
  TFollowingMirrorEntry(TLiveActor* owner, TMirrorModelManager* manager) : mOwner(owner), mManager(manager) {}
  // Also takes a place of the manager, which then owns the entry; false (not added, the caller
  // keeps it) when the places are used up.
  bool init(const char* modelPath, TAnmModelData* data, TMirrorCamera* camera) override;
  void calc() override;
  void updatePlane() override;

  TLiveActor* mOwner;
  TMirrorModelManager* mManager;
};

class TMirrorModelManager : public TViewObj {
public:
  explicit TMirrorModelManager(const char* name);
  ~TMirrorModelManager() override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // For the mirror doubles of actors; asked only while a mirror is current (false otherwise).
  bool isInFront(const Vec& point) const;
  // Adds an entry carried by a map object; false when the places are used up.
  bool addEntry(TMirrorEntry* entry);

  // Whether the manager of the stage has a current mirror.
  static bool hasCurrentMirror() { return sInstance != nullptr && sInstance->mCurrent >= 0; }
  static TMirrorModelManager* instance() { return sInstance; }
  // A new stage: the last one's manager went with its heap, without its destructor.
  static void forgetCurrent();

  // Every entry's model shows the camera's image: its texture headers become the camera's.
  void pointTexturesAtCamera();

  // Model file of the n-th loaded entry in an area.
  static void modelPath(std::uint8_t area, std::int32_t n, char* out, std::uint32_t capacity);

  std::int32_t mCount = 0;
  std::int32_t mCapacity = 0;
  std::int32_t mCurrent = -1;
  TMirrorEntry** mEntries = nullptr;
  TAnmModelData* mAnmData = nullptr;
  TMirrorCamera* mCamera = nullptr;

private:
  void releaseEntries();

  static TMirrorModelManager* sInstance;
};

// The point lies in a mirror volume whose data value is not -1.
bool isPointInMirrorCube(const Vec& point);

// A draw buffer of the map seen in mirrors: it draws only while a mirror is current.
class MirrorMapDrawBuf : public TDrawBufObj {
public:
  MirrorMapDrawBuf() = default;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
};
