/*
 * Chooses the current mirror, derives its plane and turns the game camera into a reflected one
 * whose image the mirror models show. The manager's load creates the entries and afterLoad points
 * their textures at the camera's image. From then on perform works by pass: control picks the
 * mirror, calc and view calc update its model, and entry refreshes plane, reflected view and
 * texture matrix. An entry hands its plane to the camera through mPlane, and the later steps build
 * on it, so their order matters. Free functions and the draw buffer reach the current mirror
 * through the static instance pointer.
 */
#include "Map/objects/Mirror.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/MapCollision.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DTexture.h"
#include "Zutil/ZTLTexture.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"

namespace {

constexpr char kMirrorCameraName[] = "\x8B\xBE\x83J\x83\x81\x83\x89";  // 鏡カメラ
constexpr std::uint32_t kAttrPosition = 9, kAttrNormal = 10;
constexpr std::uint32_t kTypeS16 = 3, kTypeF32 = 4;
constexpr std::uint32_t kPerspective = 0;
constexpr std::uint32_t kFormatRGB5A3 = 5;
constexpr std::uint32_t kWrapRepeat = 1, kFilterLinear = 1;
constexpr std::uint32_t kTexMatrix0 = 30, kTexMatrix3x4 = 0;
// More than any stage places; a count beyond it is damaged data.
constexpr std::uint32_t kMaxEntries = 64;

// A matrix scaled flat (or damaged) turns the normal into no direction: the mirror keeps its last
// plane rather than reflecting the view through NaN.
bool hasDirection(const Vec& v) {
  // NaN fails the first comparison, and components so large that the square overflows to infinity
  // fail the second.
  const float lengthSq = vec3Dot(v, v);
  return lengthSq > 0.0f && std::isfinite(lengthSq);
}

const Z3DVtxFormat* findFormat(const Z3DVertexData& data, std::uint32_t attr) { return data.format(attr); }

// What the mirror doubles of the mirror scene read: this stage's current mirror and planes, and the
// player's position.
std::int32_t stageCurrentMirror() {
  const TMirrorModelManager* manager = TMirrorModelManager::instance();
  return manager != nullptr ? manager->mCurrent : -1;
}

bool stageMirrorPlane(std::int32_t mirror, Vec* normal, float* constant) {
  const TMirrorModelManager* manager = TMirrorModelManager::instance();
  // The index comes from the caller, so both its range and an empty place are checked. On false
  // the outputs are left untouched.
  if (manager == nullptr || mirror < 0 || mirror >= manager->mCount || manager->mEntries[mirror] == nullptr) return false;
  *normal = *manager->mEntries[mirror]->getPlaneNormal();
  *constant = manager->mEntries[mirror]->getPlaneD();
  return true;
}

const float* stagePlayerPosition() { return gPlayerCurrent != nullptr ? &gPlayerCurrent->mPosition.x : nullptr; }

}  // namespace

Vec mirrorReflect(const TMirrorPlane& plane, const Vec& p) {
  // With a unit normal, k is twice the signed distance to the plane. For normal (0, 1, 0) and d =
  // -100, the point (0, 150, 0) gives k = 100 and lands at y = 50. A normal of another length
  // would put the image in the wrong place.
  const float k = 2.0f * (vec3Dot(plane.mNormal, p) + plane.mD);
  return {p.x - k * plane.mNormal.x, p.y - k * plane.mNormal.y, p.z - k * plane.mNormal.z};
}

Vec mirrorNormalFromS16(const std::int16_t stored[3]) {
  // 16384 is 2 to the 14th, so a stored 16384 becomes 1.0 and -8192 becomes -0.5.
  return {static_cast<float>(stored[0]) / 16384.0f, static_cast<float>(stored[1]) / 16384.0f,
          static_cast<float>(stored[2]) / 16384.0f};
}

void mirrorImageHeader(std::uint8_t out[32]) {
  std::memset(out, 0, 32);
  out[0] = 5;  // RGB5A3
  out[1] = 1;
  // Sizes are stored high byte first, so 256 becomes the bytes 1 and 0. pointTexturesAtCamera
  // reassembles them in the same order.
  out[2] = TMirrorCamera::kSize >> 8;
  out[3] = TMirrorCamera::kSize & 0xff;
  out[4] = TMirrorCamera::kSize >> 8;
  out[5] = TMirrorCamera::kSize & 0xff;
  out[20] = 1;
  out[21] = 1;
  out[24] = 1;
  out[31] = 32;  // data offset, big-endian
}

namespace {

// The first three components of an attribute's array, when its format is s16 or f32 and the array
// holds them; false otherwise.
bool firstComponents(const Z3DVertexData& data, std::uint32_t attr, std::uint32_t array, std::uint32_t sizeIndex,
                     Vec* out) {
  const Z3DVtxFormat* f = findFormat(data, attr);
  const auto* bytes = static_cast<const std::uint8_t*>(data.mArrays[array]);
  if (f == nullptr || bytes == nullptr) return false;
  // The sizes are in bytes: three s16 components need 6, three floats 12. Copying with memcpy
  // works whatever the alignment of the array.
  if (f->mType == kTypeS16 && data.mSizes[sizeIndex] >= 3 * sizeof(std::int16_t)) {
    std::int16_t s[3];
    std::memcpy(s, bytes, sizeof s);
    *out = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
    return true;
  }
  if (f->mType == kTypeF32 && data.mSizes[sizeIndex] >= 3 * sizeof(float)) {
    float v[3];
    std::memcpy(v, bytes, sizeof v);
    *out = {v[0], v[1], v[2]};
    return true;
  }
  return false;
}

}  // namespace

void mirrorPlaneFromVertices(const Z3DVertexData& vertices, Vec* point, Vec* normal) {
  firstComponents(vertices, kAttrPosition, Z3DVertexData::kPositions, Z3DVertexData::kSizePositions, point);
  Vec stored;
  *normal = {0.0f, 1.0f, 0.0f};
  // s16 normals are handled apart from firstComponents, which returns the raw integers without the
  // fixed-point scale and would make them 16384 times too long. If the array is too short, the
  // upward default stays.
  if (const Z3DVtxFormat* f = findFormat(vertices, kAttrNormal); f != nullptr && f->mType == kTypeS16) {
    std::int16_t s[3];
    if (vertices.mArrays[Z3DVertexData::kNormals] != nullptr && vertices.mSizes[Z3DVertexData::kSizeNormals] >= sizeof s) {
      std::memcpy(s, vertices.mArrays[Z3DVertexData::kNormals], sizeof s);
      *normal = mirrorNormalFromS16(s);
    }
  } else if (firstComponents(vertices, kAttrNormal, Z3DVertexData::kNormals, Z3DVertexData::kSizeNormals, &stored)) {
    *normal = stored;
  }
  // A zero (or damaged) normal makes no plane: the mirror keeps facing up.
  const float lengthSq = vec3Dot(*normal, *normal);
  // The comparison is negated so that a NaN length, which fails every comparison, also falls back
  // to facing up.
  if (!(lengthSq > 0.0f) || !std::isfinite(lengthSq)) *normal = {0.0f, 1.0f, 0.0f};
}

// ---- The mirror camera ------------------------------------------------------------------------

TMirrorCamera::TMirrorCamera(const char* name) : TSceneCamera(name) {
  const std::uint32_t texels = GXComputeTexDataSize(kSize, kSize, kFormatRGB5A3, false, 0);
  // Header and texels share one block. As the header fills exactly 32 bytes, the texels also start
  // on a 32-byte boundary, which GX needs for texture data.
  mImage = static_cast<std::uint8_t*>(ZCOHeap::alloc(32 + texels, 32, nullptr));
  if (mImage != nullptr) {
    std::memset(mImage, 0, 32 + texels);
    mirrorImageHeader(mImage);
    GXSetupTexObj(&mTexObj, mImage + 32, kSize, kSize, kFormatRGB5A3, kWrapRepeat, kWrapRepeat, false);
    GXSetupTexObjLOD(&mTexObj, kFilterLinear, kFilterLinear, 0.0f, 0.0f, 0.0f, false, false, 0);
  }
  // These values give mViewMatrix a usable content until the first updateReflectedView replaces
  // it.
  const Vec eye = {10000.0f, 10000.0f, 10000.0f};
  const Vec target = {20000.0f, 20000.0f, 20000.0f};
  const Vec up = {0.0f, 1.0f, 0.0f};
  MTXMakeViewMatrix(mViewMatrix, &eye, &up, &target);
}

TMirrorCamera::~TMirrorCamera() {
  if (mImage != nullptr) ZCOHeap::free(mImage, nullptr);
}

void TMirrorCamera::updateReflectedView(const Vec& eye, const Vec& target, const Vec& up) {
  // mPlane must already hold the plane to reflect in, with a unit normal: an entry's updatePlane
  // or the ground case in the manager's perform sets it beforehand.
  mReflectedEye = mirrorReflect(mPlane, eye);
  const Vec reflectedTarget = mirrorReflect(mPlane, target);
  // The up value is reflected like a point, as the view has always been made.
  const Vec reflectedUp = mirrorReflect(mPlane, up);
  MTXMakeViewMatrix(mViewMatrix, &mReflectedEye, &reflectedUp, &reflectedTarget);
}

void TMirrorCamera::makeTexProjection(Mtx out) const {
  // Field of view, factor and aspect have to match those in perform, or the image would slide
  // against the mirror's surface. With the fallback of 45 and a factor of 1.3 both use 58.5.
  const float fovy = gpCamera != nullptr ? gpCamera->getFovy() : 45.0f;
  const float aspect = gpCamera != nullptr ? gpCamera->getAspect() : 4.0f / 3.0f;
  Mtx projection;
  // The scales and offsets move projected coordinates from -1..1 into the texture's 0..1: for s,
  // -1 x 0.5 + 0.5 = 0 and 1 x 0.5 + 0.5 = 1. The negative t scale turns the picture over, as
  // texture rows run from the top down.
  MTXMakeTexturePerspective(projection, fovy * mFovFactor, aspect, 0.5f, -0.5f, 0.5f, 0.5f);
  MTXMultiplyMatrix(projection, mViewMatrix, out);
}

void TMirrorCamera::loadReflectionTexture(const Mtx model) {
  Mtx projection, m;
  makeTexProjection(projection);
  // The model matrix is applied first, then the mirror view and projection, so the loaded matrix
  // takes positions in model space.
  MTXMultiplyMatrix(projection, model, m);
  GXUploadTexMatrix(m, kTexMatrix0, kTexMatrix3x4);
  if (mImage != nullptr) GXUploadTexObj(&mTexObj, 0);
}

void TMirrorCamera::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Either of the two passes is enough to go on; in others the context is left as it is.
  if ((passFlags & (kZSGPassViewCalc | kZSGPassProjection)) == 0) return;
  float fovy = 45.0f, aspect = 4.0f / 3.0f;
  if (gpCamera != nullptr) {
    fovy = gpCamera->getFovy();
    aspect = gpCamera->getAspect();
    // Near and far are members, so without a game camera the last values stay in use, while field
    // of view and aspect fall back to the constants above.
    mNearZ = gpCamera->getNear();
    mFarZ = gpCamera->getFar();
  }
  Mtx44 projection;
  MTXMakePerspectiveProjection(projection, fovy * mFovFactor, aspect, mNearZ, mFarZ);
  // Whatever reads the context's view after this sees the scene from the reflected eye. The matrix
  // is the one left by the latest updateReflectedView.
  MTXCopyMatrix(mViewMatrix, context.view);
  setProjection(passFlags, context, projection, kPerspective);
  GXEnableAlphaWrite(true);
}

// ---- Mirror entries -----------------------------------------------------------------------------

namespace {

Z3DMaterial* firstMaterial(const TAnmModel* model) {
  if (model == nullptr || model->mModel == nullptr) return nullptr;
  const Z3DModelResource* resource = model->mModel->mModel;
  if (resource == nullptr || resource->mMaterialCount == 0 || resource->mMaterials == nullptr) return nullptr;
  return resource->mMaterials[0];
}

}  // namespace

// The entry owns its model; the camera is only borrowed and outlives this call.
TMirrorEntry::~TMirrorEntry() { delete mModel; }

bool TMirrorEntry::init(const char* modelPath, TAnmModelData* data, TMirrorCamera* camera) {
  mModel = createAnmModel(modelPath, data, 2, 0x10210000);
  mCamera = camera;
  // The camera is stored before this test, and the other methods check the model for null, so an
  // entry that failed here can still sit in the manager's list.
  if (mModel == nullptr || mModel->mModel == nullptr || mModel->mModel->mModel == nullptr) return false;
  // With an identity matrix the mirror stands where its vertices say. A plain entry's calc does
  // nothing, so nothing in this class moves it later.
  MTXMakeIdentity(mModel->mModel->mBaseMatrix);
  mModel->calc();
  if (Z3DMaterial* first = firstMaterial(mModel)) first->markChanged();
  mirrorPlaneFromVertices(mModel->mModel->mModel->mVertexData, &mLocalPoint, &mNormal);
  return true;
}

void TMirrorEntry::updatePlane() {
  if (mModel == nullptr || mModel->mModel == nullptr) return;
  Vec point, normal;
  // The point is transformed with the matrix's translation and the normal without it, since a
  // direction has no place.
  MTXTransformPoint(mModel->mModel->mBaseMatrix, &mLocalPoint, &point);
  MTXTransformVector(mModel->mModel->mBaseMatrix, &mNormal, &normal);
  if (!hasDirection(normal)) return;
  VECMakeUnit(&normal, &normal);
  // d is chosen so that n . p + d is zero on the plane: a normal of (0, 1, 0) through a point at y
  // = 200 gives d = -200.
  const float d = -vec3Dot(normal, point);
  // The camera gets the transformed normal. mNormal itself stays in model space, because the next
  // call transforms it again.
  if (mCamera != nullptr) mCamera->mPlane = {normal, d};
  mD = d;
}

void TMirrorEntry::entryWithMirrorTexture() {
  if (mModel == nullptr) return;
  Z3DMaterial* first = firstMaterial(mModel);
  if (first != nullptr && mCamera != nullptr) {
    first->markChanged();
    Z3DTexMatrix* tm = first->mTexCoordBlock != nullptr ? first->mTexCoordBlock->getTexMatrix(0) : nullptr;
    if (tm != nullptr) {
      Mtx m;
      mCamera->makeTexProjection(m);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) tm->mInfo.mEffect[r][c] = m[r][c];
      // The texture projection has three rows; the row 0, 0, 0, 1 completes it to the 4 x 4 effect
      // matrix.
      tm->mInfo.mEffect[3][0] = tm->mInfo.mEffect[3][1] = tm->mInfo.mEffect[3][2] = 0.0f;
      tm->mInfo.mEffect[3][3] = 1.0f;
    }
  }
  // The model is entered even when there was no camera or texture matrix to write.
  mModel->entry();
}

bool TFollowingMirrorEntry::init(const char* modelPath, TAnmModelData* data, TMirrorCamera* camera) {
  TMirrorEntry::init(modelPath, data, camera);
  return mManager != nullptr && mManager->addEntry(this);
}

void TFollowingMirrorEntry::calc() {
  const Z3DModelInstance* owner = mOwner != nullptr ? mOwner->getModel() : nullptr;
  if (owner == nullptr || mModel == nullptr || mModel->mModel == nullptr) return;
  // The owner's whole matrix is copied, so position, rotation and scale follow it. The manager
  // runs this in the calc pass, ahead of the model's viewCalc.
  MTXCopyMatrix(owner->mBaseMatrix, mModel->mModel->mBaseMatrix);
}

void TFollowingMirrorEntry::updatePlane() {
  const Z3DModelInstance* owner = mOwner != nullptr ? mOwner->getModel() : nullptr;
  if (owner == nullptr) return;
  // The second column of the matrix is the owner's Y axis in world space; an unrotated owner gives
  // (0, 1, 0). The column carries the owner's scale, so it is made a unit vector below.
  Vec normal = {owner->mBaseMatrix[0][1], owner->mBaseMatrix[1][1], owner->mBaseMatrix[2][1]};
  if (!hasDirection(normal)) return;
  VECMakeUnit(&normal, &normal);
  // Unlike in the base class, mNormal holds the world normal here, as this method never transforms
  // it again.
  mNormal = normal;
  mD = -vec3Dot(normal, mOwner->mPosition);
  if (mCamera != nullptr) mCamera->mPlane = {mNormal, mD};
}

// ---- The manager --------------------------------------------------------------------------------

TMirrorModelManager* TMirrorModelManager::sInstance = nullptr;

namespace {

// A map object carrying a mirror may be destroyed before the stage's manager.
void followingOwnerGone(TLiveActor* actor) {
  TMirrorModelManager* manager = TMirrorModelManager::instance();
  if (manager == nullptr) return;
  for (std::int32_t i = 0; i < manager->mCount; ++i) {
    if (auto* following = dynamic_cast<TFollowingMirrorEntry*>(manager->mEntries[i])) {
      // The entry keeps its place so that the indexes of the others do not shift. With a null
      // owner its calc and updatePlane return early, and the last plane stays.
      if (following->mOwner == actor) following->mOwner = nullptr;
    }
  }
}

}  // namespace

TMirrorModelManager::TMirrorModelManager(const char* name) : TViewObj(name) {
  sInstance = this;
  TLiveActor::addGoneHook(&followingOwnerGone);
  // These are free functions that ask for the instance at each call, so they hold no pointer to
  // this manager and give "no mirror" answers once there is none.
  gMirrorSources = {&stageCurrentMirror, &stageMirrorPlane, &stagePlayerPosition};
}

TMirrorModelManager::~TMirrorModelManager() {
  releaseEntries();
  // A newer manager may already have taken the pointer, and destroying the older one must not
  // clear it.
  if (sInstance == this) sInstance = nullptr;
}

void TMirrorModelManager::forgetCurrent() { sInstance = nullptr; }

void TMirrorModelManager::releaseEntries() {
  // This also deletes the entries that map objects handed over through addEntry.
  for (std::int32_t i = 0; i < mCount; ++i) delete mEntries[i];
  delete[] mEntries;
  mEntries = nullptr;
  // The animation data goes after the entries, whose models were created with it.
  delete mAnmData;
  mAnmData = nullptr;
  // Zero counts and no current mirror make the manager ready for another load, and a second call
  // harmless.
  mCount = mCapacity = 0;
  mCurrent = -1;
}

void TMirrorModelManager::modelPath(std::uint8_t area, std::int32_t n, char* out, std::uint32_t capacity) {
  // Area 7 names its one mirror by a table of names.
  static constexpr const char* kArea7Names[] = {"205"};
  if (area == 7) {
    // The index n plays no part here, so every n gives the same file. Elsewhere n = 3 gives
    // mirror03.bmd.
    std::snprintf(out, capacity, "/scene/map/mirror/mirror%s.bmd", kArea7Names[0]);
  } else {
    std::snprintf(out, capacity, "/scene/map/mirror/mirror%02d.bmd", static_cast<int>(n));
  }
}

void TMirrorModelManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  const std::uint32_t files = ZSGReadU32(stream);
  const std::uint32_t extra = ZSGReadU32(stream);
  const std::uint32_t pairs = ZSGReadU32(stream);
  // A second block replaces the places of the first.
  releaseEntries();
  // One test after the three reads covers them all; a stream cut short leaves the manager without
  // places.
  if (stream.hasError()) return;
  // The sum is made in 64 bits, since in 32 bits 0xffffffff files and 2 extra would wrap to 1 and
  // pass the limit. For 2 files, 1 extra and 3 pairs it gives 9 places: 2 are filled below and 7
  // wait for addEntry.
  const std::uint64_t capacity = std::uint64_t{files} + extra + 2ull * pairs;
  if (capacity > kMaxEntries) {
    std::fprintf(stderr, "MirrorModelManager: %llu mirror places in the scene file, more than %u: no mirrors\n",
                 static_cast<unsigned long long>(capacity), kMaxEntries);
    return;
  }
  mCapacity = static_cast<std::int32_t>(capacity);
  if (mCapacity == 0) return;
  // The trailing parentheses set each place to null, so a place not yet filled can be recognised.
  mEntries = new (std::nothrow) TMirrorEntry*[mCapacity]();
  mAnmData = new (std::nothrow) TAnmModelData();
  if (mEntries == nullptr) {
    mCapacity = 0;
    return;
  }
  if (mCamera == nullptr) mCamera = dynamic_cast<TMirrorCamera*>(TNameRefFactory::searchRoot(TNameRef::hashName(kMirrorCameraName), kMirrorCameraName));
  // Area 7 has a single file name, so further files would only load the same model again. The
  // capacity still counts them.
  const std::uint32_t loaded = gApplication.mCurArea == 7 && files > 1 ? 1 : files;
  for (std::uint32_t n = 0; n < loaded; ++n) {
    char path[64];
    modelPath(gApplication.mCurArea, static_cast<std::int32_t>(n), path, sizeof path);
    auto* entry = new (std::nothrow) TMirrorEntry();
    if (entry == nullptr) break;
    // An entry whose model did not load keeps its place all the same, so index n still matches the
    // number a mirror volume names.
    entry->init(path, mAnmData, mCamera);
    mEntries[mCount++] = entry;
  }
}

bool TMirrorModelManager::addEntry(TMirrorEntry* entry) {
  if (mCount >= mCapacity) return false;
  mEntries[mCount++] = entry;
  return true;
}

void TMirrorModelManager::afterLoad() {
  // The search is repeated for a camera that could not be found by name during load.
  if (mCamera == nullptr) mCamera = dynamic_cast<TMirrorCamera*>(TNameRefFactory::searchRoot(TNameRef::hashName(kMirrorCameraName), kMirrorCameraName));
  pointTexturesAtCamera();
}

void TMirrorModelManager::pointTexturesAtCamera() {
  if (mCamera == nullptr || mCamera->mImage == nullptr) return;
  // Through the texture table, which every reader of texels asks: the camera's image may lie
  // anywhere, and a texture pointed elsewhere before is pointed here all the same.
  // The camera's header in host order, as the tables keep theirs.
  const std::uint8_t* b = mCamera->mImage;
  ZTLImageHeader header{};
  header.format = b[0];
  header.transparency = b[1];
  header.width = static_cast<std::uint16_t>(b[2] << 8 | b[3]);
  header.height = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
  header.minFilter = b[20];
  header.magFilter = b[21];
  header.imageCount = b[24];
  header.hostOrder = 0x5A;
  header.imageOffset = 32;
  // Only entries present at the time of the call are reached. Those without a model or textures
  // are passed over.
  for (std::int32_t i = 0; i < mCount; ++i) {
    const TMirrorEntry* entry = mEntries[i];
    if (entry == nullptr || entry->mModel == nullptr || entry->mModel->mModel == nullptr) continue;
    Z3DModelResource* resource = entry->mModel->mModel->mModel;
    if (resource == nullptr || resource->mTextures == nullptr) continue;
    for (std::uint32_t t = 0; t < resource->mTextures->mCount; ++t) {
      // A texture that cannot be replaced is reported, and the loop goes on with the rest.
      if (!resource->mTextures->replace(t, header, mCamera->mImage + 32, nullptr)) {
        std::fprintf(stderr, "MirrorModelManager: mirror %d cannot show the mirror image\n", static_cast<int>(i));
      }
    }
  }
}

bool TMirrorModelManager::isInFront(const Vec& point) const {
  if (mCurrent < 0 || mCurrent >= mCount || mEntries[mCurrent] == nullptr) return false;
  const TMirrorEntry& entry = *mEntries[mCurrent];
  // The sum is the signed distance for a unit normal, and up to 50 units behind the plane still
  // count as in front: -30 passes, -60 does not.
  return vec3Dot(*entry.getPlaneNormal(), point) + entry.getPlaneD() >= -50.0f;
}

void TMirrorModelManager::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) != 0) {
    // The choice is made afresh in each control pass, so leaving a volume or having no player ends
    // the current mirror.
    mCurrent = -1;
    if (gPlayerCurrent != nullptr) {
      const Vec& at = gPlayerCurrent->mPosition;
      if (const TCubeVolumeSet* set = gCubeSets[kCubeMirror]) {
        const std::int32_t cube = set->findCube(at);
        // The volume's value is the index into mEntries; a value of 0xffffffff becomes -1, no
        // mirror.
        if (cube >= 0) mCurrent = static_cast<std::int32_t>(set->getCubeValue(cube));
      }
      // A volume naming a mirror the stage does not have (or a negative one) counts as none.
      if (mCurrent >= mCount || mCurrent < 0) mCurrent = -1;
      const TCollisionTriangle* ground = gPlayerCurrent->mGroundPoly;
      // With no current mirror the view is reflected in the ground under the player. mCurrent
      // stays -1, so the method returns below without touching an entry.
      if (mCurrent < 0 && mCamera != nullptr && ground != nullptr && ground != getNoGroundTriangle() && gpCamera != nullptr) {
        mCamera->mPlane = {{ground->mNormal.x, ground->mNormal.y, ground->mNormal.z}, ground->mD};
        mCamera->updateReflectedView(gpCamera->mPosition, gpCamera->mTarget, gpCamera->mUp);
      }
    }
  }
  if (mCurrent < 0) return;
  TMirrorEntry* entry = mEntries[mCurrent];
  if (entry == nullptr) return;
  if ((passFlags & kZSGPassCalc) != 0) entry->calc();
  if ((passFlags & kZSGPassViewCalc) != 0 && entry->mModel != nullptr) entry->mModel->viewCalc();
  if ((passFlags & kZSGPassEntry) != 0) {
    // updatePlane writes the camera's plane, updateReflectedView makes the view from it, and
    // entryWithMirrorTexture builds the texture matrix from that view. In another order the mirror
    // would show the image with the previous frame's values.
    entry->updatePlane();
    if (mCamera != nullptr && gpCamera != nullptr) {
      mCamera->updateReflectedView(gpCamera->mPosition, gpCamera->mTarget, gpCamera->mUp);
    }
    entry->entryWithMirrorTexture();
  }
}

bool isPointInMirrorCube(const Vec& point) {
  const TCubeVolumeSet* set = gCubeSets[kCubeMirror];
  if (set == nullptr) return false;
  const std::int32_t cube = set->findCube(point);
  // The value is unsigned, so 0xffffffff is the -1 that marks a volume without a mirror. It is not
  // compared with the number of entries here.
  return cube >= 0 && set->getCubeValue(cube) != 0xffffffffu;
}

void MirrorMapDrawBuf::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Only the draw bit is removed, so the other passes still reach the buffer while no mirror is
  // current.
  if (!TMirrorModelManager::hasCurrentMirror()) passFlags &= ~static_cast<std::uint32_t>(kZSGPassDraw);
  TDrawBufObj::perform(passFlags, context);
}
