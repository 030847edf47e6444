/*
 * Builds scenery objects from rows of a constant table and feeds rail sounds with the points
 * nearest the listener. A MapStaticObj reads its kind name in load, resolves it in afterLoad
 * through initFromKind, and from then on perform acts on the row's flags; without a row it does
 * nothing. Set-up creates the model, collision body, sound id, particle resource and group entry,
 * so a row may leave out whichever parts it does not need. MapObjSoundGroup copies a rail in
 * setRail, and each control pass turns it into one point per segment through soundRailPoints.
 * Sound, particle, mirror, camera and rail access go through static function pointers shared by
 * all objects of the class.
 */
#include "Map/objects/MapStaticObj.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Map/CollisionBody.h"
#include "Map/events/MapEventSupport.h"
#include "Map/objects/Mirror.h"
#include "Map/sky/Sky.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Zparticle/ZPAResource.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/region.h"

namespace {

// Cast to the signed mSoundId this becomes -1, the value perform tests before it plays anything.
constexpr std::uint32_t kNoSound = 0xffffffffu;
constexpr char kMapGroup[] = "\x83\x7D\x83\x62\x83\x76\x83\x4F\x83\x8B\x81\x5B\x83\x76";  // マップグループ
// Serves twice: as the actor kind given to setupHit and as the mark by which initFromKind and
// perform pick the object whose particles are enlarged.
constexpr std::uint32_t kSmokeActorKind = 0x40000024;

// clang-format off
constexpr TMapStaticObjKind kKinds[kMapStaticObjKindCount] = {
    {"SeaIndirect", 0, nullptr, "SeaIndirect", 0x11210000, nullptr, kNoSound, nullptr, 0, 0, 0x41},
    {"ReflectParts", 0, nullptr, "ReflectParts", 0x10210000, nullptr, kNoSound, nullptr, 0, 0, 0x10},
    {"ReflectSky", 0, nullptr, "ReflectSky", 0x10210000, nullptr, kNoSound, nullptr, 0, 0, 0x08},
    {"sun_mirror", 0, nullptr, "sun_mirror", 0x10220000, nullptr, kNoSound, nullptr, 0, 0, 0x62},
    {"sea", 0, kMapGroup, "sea", 0x10220000, nullptr, kNoSound, nullptr, 0, 0, 0x80},
    {"falls", 0, nullptr, nullptr, 0x10210000, nullptr, 0x3022, nullptr, 0, 0, 0},
    {"fountain", 0, nullptr, nullptr, 0x10210000, nullptr, 0x3000, nullptr, 0, 0, 0},
    {"TopOfVavido", kSmokeActorKind, nullptr, nullptr, 0x10210000, nullptr, kNoSound,
     "/scene/mapObj/ms_vavidosmoke.zpa", 326, 1, 0},
    {"RozereRiver", 0, nullptr, "RozereRiver", 0x10210000, nullptr, kNoSound, nullptr, 0, 0, 0x40},
    {"SoundObjRiver", 0, nullptr, nullptr, 0x10210000, nullptr, 0x500f, nullptr, 0, 0, 0},
    {"SoundObjWaterIntoWater", 0, nullptr, nullptr, 0x10210000, nullptr, 0x5010, nullptr, 0, 0, 0},
    {"RozereAirWall", 0, nullptr, nullptr, 0x10210000, "BiaAirWall", kNoSound, nullptr, 0, 0, 0x02},
    {"RozereBossEffectLight", 0, nullptr, nullptr, 0x10210000, nullptr, kNoSound,
     "/scene/map/map/ms_wmlin_light.zpa", 337, 1, 0},
    {"BiaWaterPollution", 0, nullptr, "BiaWaterPollution", 0x11220000, nullptr, kNoSound, nullptr, 0, 0, 0x40},
    {"redarSea", 0, nullptr, nullptr, 0x10210000, "redarSea", kNoSound, nullptr, 0, 0, 0},
    {"redarSeaPollutionS0", 0, nullptr, "redarSeaPollutionS0", 0x11210000, "redarSeaPollutionS0", kNoSound, nullptr, 0, 0, 0x40},
    {"redarSeaPollutionS1", 0, nullptr, "redarSeaPollutionS1", 0x11210000, "redarSeaPollutionS1", kNoSound, nullptr, 0, 0, 0x40},
    {"redarSeaPollutionS2", 0, nullptr, "redarSeaPollutionS2", 0x11210000, "redarSeaPollutionS2", kNoSound, nullptr, 0, 0, 0x40},
    {"redarSeaPollutionS3", 0, nullptr, "redarSeaPollutionS3", 0x11210000, "redarSeaPollutionS3", kNoSound, nullptr, 0, 0, 0x40},
    {"redarSeaPollutionS4", 0, nullptr, "redarSeaPollutionS4", 0x11210000, "redarSeaPollutionS4", kNoSound, nullptr, 0, 0, 0x40},
    {"MareFalls", 0, nullptr, nullptr, 0x10210000, nullptr, 0x3000, nullptr, 0, 0, 0},
    {"mareSeaPollutionS0", 0, nullptr, "mareSeaPollutionS0", 0x10210000, "mareSeaPollutionS0", kNoSound, nullptr, 0, 0, 0},
    {"mareSeaPollutionS12", 0, nullptr, "mareSeaPollutionS12", 0x10210000, "mareSeaPollutionS12", kNoSound, nullptr, 0, 0, 0},
    {"mareSeaPollutionS34567", 0, nullptr, nullptr, 0x10210000, "mareSeaPollutionS34567", kNoSound, nullptr, 0, 0, 0},
    {"Mare5ExGate", 0, nullptr, "Mare5ExGate", 0x10210000, nullptr, kNoSound, nullptr, 0, 0, 0x40},
    {"MonteRiver", 0, nullptr, "MonteRiver", 0x10210000, "MonteRiver", kNoSound, nullptr, 0, 0, 0x40},
    {"IndirectObj", 0, nullptr, "IndirectObj", 0x11210000, nullptr, kNoSound, nullptr, 0, 0, 0x41},
    {"TargetArrow", 0, nullptr, "TargetArrow", 0x10210000, nullptr, kNoSound, nullptr, 0, 0, 0x04},
};
// clang-format on

void playSound(std::uint32_t id, const Vec* position, std::int32_t sourceIndex) {
  // Index -1 means no sound source was registered, so the sound starts at the position. Any other
  // index goes to the source group, and the position is not used.
  if (sourceIndex == -1) {
    startSoundAtPos(id, position, 4, nullptr, 0, 4);
  } else {
    notifySoundSourceGroup(id, sourceIndex);
  }
}

ZPAParticleEmitter* emitParticle(std::uint16_t id, const Vec* position, std::uint8_t mode, MapStaticObj* owner) {
  return mapevent::emitParticle(id, position, mode, owner);
}

// Without a sound system the gate stays shut, so perform never reaches sPlaySound.
bool soundGate(std::uint32_t id) {
  RSound* sound = RSound::instance();
  return sound != nullptr && sound->passesGate(id);
}

}  // namespace

void (*MapStaticObj::sPlaySound)(std::uint32_t, const Vec*, std::int32_t) = &playSound;
ZPAParticleEmitter* (*MapStaticObj::sEmitParticle)(std::uint16_t, const Vec*, std::uint8_t, MapStaticObj*) = &emitParticle;
Z3DPacketBuffer* MapStaticObj::sSpecialBuffers[2] = {};
bool (*MapStaticObj::sMirrorActive)() = &TMirrorModelManager::hasCurrentMirror;
bool (*MapStaticObj::sSoundGate)(std::uint32_t) = &soundGate;

const TMapStaticObjKind* mapStaticObjKinds() { return kKinds; }

// The match is exact and case-sensitive, so "sea" and "SeaIndirect" are separate rows. Null is
// caught first because strcmp may not be given it.
const TMapStaticObjKind* findMapStaticObjKind(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TMapStaticObjKind& kind : kKinds) {
    if (std::strcmp(kind.mName, name) == 0) return &kind;
  }
  return nullptr;
}

void mapStaticObjModelPath(const TMapStaticObjKind& kind, char* out, std::uint32_t capacity) {
  // The common flag is tested first and wins if both folder flags are set. For example sun_mirror
  // has 0x62, which contains 0x02, and gives "/common/map/sun_mirror.bmd"; TargetArrow with 0x04
  // gives "/scene/mapObj/TargetArrow.bmd"; sea with 0x80 has neither and gives
  // "/scene/map/map/sea.bmd".
  const char* format = (kind.mDrawFlags & kStaticObjCommonModel) != 0   ? "/common/map/%s.bmd"
                       : (kind.mDrawFlags & kStaticObjSceneModel) != 0 ? "/scene/mapObj/%s.bmd"
                                                                        : "/scene/map/map/%s.bmd";
  // A row without a model would yield a bare ".bmd" name, so initFromKind checks mModel before
  // asking for a path.
  std::snprintf(out, capacity, format, kind.mModel != nullptr ? kind.mModel : "");
}

// Only the common flag matters here; the scene-model flag does not change the collision folder.
// RozereAirWall (0x02) has its collision in "/mapObj" although it has no model.
const char* mapStaticObjCollisionFolder(const TMapStaticObjKind& kind) {
  return (kind.mDrawFlags & kStaticObjCommonModel) != 0 ? "/mapObj" : "/map/map";
}

MapStaticObj::MapStaticObj(const char* name) : HitActor(name) {}

// The model was created with a pointer to mAnmData, so it is deleted while that data still exists.
// Parts that were never made are null, which delete accepts.
MapStaticObj::~MapStaticObj() {
  delete mCollision;
  delete mModel;
  delete mAnmData;
  delete[] mKindName;
}

// Reads the kind name but does not look it up; that waits for afterLoad. The old name is freed
// first, so loading again does not leak it.
void MapStaticObj::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  delete[] mKindName;
  mKindName = stream.readStringNew();
}

// An object already set up by a direct initFromKind call keeps its kind.
void MapStaticObj::afterLoad() {
  if (mKind == nullptr) initFromKind(mKindName);
}

void MapStaticObj::initFromKind(const char* name) {
  // Once only: a second set-up would leak the model and enter a second collision body.
  if (mKind != nullptr) return;
  // afterLoad passes mKindName itself. The pointer test keeps that string from being freed while
  // it is still needed for the lookup below. A name from elsewhere is copied, and since the lookup
  // uses the argument, a failed copy does not stop the set-up.
  if (name != mKindName) {
    delete[] mKindName;
    mKindName = nullptr;
    if (name != nullptr) {
      const std::size_t length = std::strlen(name);
      mKindName = new (std::nothrow) char[length + 1];
      if (mKindName != nullptr) std::memcpy(mKindName, name, length + 1);
    }
  }
  // On an unknown name mKind stays null. perform then returns at once, and a later call with a
  // valid name can still set the object up.
  const TMapStaticObjKind* kind = findMapStaticObjKind(name);
  if (kind == nullptr) {
    std::fprintf(stderr, "MapStaticObj: no kind \"%s\"; the object stays inert\n", name != nullptr ? name : "");
    return;
  }
  mKind = kind;
  setupHit(kind->mActorKind, 5, 0, 0.0f, 0.0f, 0.0f, 0.0f);

  if (kind->mModel != nullptr) {
    char path[128];
    mapStaticObjModelPath(*kind, path, sizeof path);
    const std::uint32_t instanceFlags = (kind->mDrawFlags & kStaticObjInstanceFlags2) != 0 ? 2 : 3;
    // The model's animations come from its own folder, like the model.
    char folder[128];
    // Cutting at the last slash turns "/scene/map/map/sea.bmd" into "/scene/map/map".
    std::snprintf(folder, sizeof folder, "%s", path);
    if (char* slash = std::strrchr(folder, '/')) *slash = '\0';
    mAnmData = new (std::nothrow) TAnmModelData();
    if (mAnmData != nullptr) mAnmData->load(folder, nullptr);
    mModel = createAnmModel(path, mAnmData, instanceFlags, kind->mModelFlags);
    if (mModel != nullptr) {
      char lower[64];
      // Animation files are looked up under the lower-case model name, so ReflectSky asks for
      // "reflectsky.bck", "reflectsky.brk" and so on. The cast to unsigned char is needed because
      // tolower is undefined for negative char values.
      std::snprintf(lower, sizeof lower, "%s", kind->mModel);
      for (char* c = lower; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      static constexpr std::pair<std::int32_t, const char*> kAnims[] = {
          {kAnmBck, "bck"}, {kAnmBrk, "brk"}, {kAnmBpk, "bpk"}, {kAnmBtp, "btp"}, {kAnmBtk, "btk"}};
      for (const auto& [anmKind, extension] : kAnims) {
        char file[80];
        std::snprintf(file, sizeof file, "%s.%s", lower, extension);
        // Each kind is optional and independent: a model may run several animations at once, and
        // one it lacks is passed over.
        if (mModel->hasAnm(file, anmKind)) mModel->setAnmByName(file, anmKind);
      }
    }
  }

  if (kind->mCollision != nullptr) {
    mCollision = new (std::nothrow) TCollisionBodyList(1, mapStaticObjCollisionFolder(*kind), nullptr);
    // The body is touched only after the load reports exactly one. Its matrix is filled before
    // enter, so it goes in at its final place. perform moves the model but never this body, so a
    // later change of position would leave the collision behind.
    if (mCollision != nullptr && mCollision->addFromFile(kind->mCollision, 0, nullptr) == 1) {
      TCollisionBody* body = mCollision->mBodies[0];
      makeSRTMtx(body->mMatrix, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y, mRotation.z,
                 mScale.x, mScale.y, mScale.z);
      body->enter();
    }
  }

  // The row's unsigned "none" value turns into -1 here, the same as the member's default.
  mSoundId = static_cast<std::int32_t>(kind->mSound);

  // Resources are shared by id, so a second object of the same kind finds the first one's entry
  // and does not register it again. The modes accepted here are the ones for which perform emits.
  if (kind->mParticlePath != nullptr && (kind->mEmitMode == 1 || kind->mEmitMode == 3) && gParticleBank != nullptr &&
      gParticleBank->mResources.find(kind->mParticleId) == nullptr) {
    gParticleBank->registerResource(kind->mParticlePath, kind->mParticleId);
  }

  if (kind->mGroup != nullptr) {
    TNameRef* group = TNameRefFactory::searchRoot(TNameRef::hashName(kind->mGroup), kind->mGroup);
    // The cast gives null both when the search finds nothing and when the name belongs to
    // something other than a list; in either case the object is simply not appended.
    if (auto* list = dynamic_cast<TViewObjPtrListT*>(group)) list->append(this);
  }

  if ((kind->mDrawFlags & kStaticObjIndirect) != 0 && mModel != nullptr) {
    // Swaps the model's placeholder texture for the screen texture. Failure is reported and the
    // object carries on with the model as loaded.
    if (gpScreenTexture == nullptr || !gpScreenTexture->replaceModelTexture(getModelData(), "indirectdummy")) {
      OSPrintReport("[map] static object %s: no screen texture for its indirect picture\n", kind->mName);
    }
  }

  // perform copies this value onto the emitter; other kinds keep 1.0 and their emitters are left
  // alone.
  if (kind->mActorKind == kSmokeActorKind) mParticleScale = 1.8f;

  // Must follow the model's creation, because it changes that model's materials and records it.
  if (std::strcmp(kind->mName, "ReflectSky") == 0 && mModel != nullptr) reflectSky();

  // Outside the Japanese behaviour some rows get another sound depending on the area.
  // SoundObjRiver changes its id alone and stays a positional sound, since its source index
  // remains -1.
  if (port::game_behaviour() != port::kBehaviourJapan) {
    const TApplication& app = gApplication;
    if (std::strcmp(kind->mName, "SoundObjRiver") == 0 && app.mCurArea == 13) mSoundId = 0x3000;
    if (std::strcmp(kind->mName, "MareFalls") == 0 && (app.mCurArea == 2 || app.mCurArea == 8)) {
      if (app.mCurArea == 2) {
        mSoundId = 0x5814;
      } else {
        const std::uint8_t s = app.mCurScenario;
        // In area 8 scenarios 0, 2, 4 and 6 give 0x5820 and any other gives 0x581b; scenario 3,
        // for instance, gets 0x581b.
        mSoundId = (s == 0 || s == 2 || s == 4 || s == 6) ? 0x5820 : 0x581b;
      }
      // Registered after the id is final, because the source is entered under that id. The
      // returned index makes playSound notify the source group instead of starting a sound at the
      // position.
      mSoundSourceIndex = addSoundSource(static_cast<std::uint32_t>(mSoundId), &mPosition);
    }
  }

  // Drawn from the recorded packets from now on; the entry pass only records the animated materials.
  if ((kind->mDrawFlags & kStaticObjMirrorAlways) != 0) entryModelToMirrorAlways(getModelInstance());
}

// Materials are exchanged before the recording, since the recorded packets are what gets drawn
// later. If the sky is missing or has no model, the reflection is still recorded, with its own
// materials. The caller makes sure mModel is not null.
void MapStaticObj::reflectSky() {
  // The sky's materials dress the reflection, which is recorded once into the mirror-sky buffers.
  static constexpr char kSkyName[] = "\x8B\xF3";  // 空
  const auto* sky = dynamic_cast<const TSky*>(TNameRefFactory::searchRoot(TNameRef::hashName(kSkyName), kSkyName));
  Z3DModelResource* own = getModelData();
  // Steps from the sky's animated model to its instance and then to the shared resource, checking
  // each link, as getModelInstance and getModelData do for this object.
  const Z3DModelResource* lent =
      sky != nullptr && sky->mModel != nullptr && sky->mModel->mModel != nullptr ? sky->mModel->mModel->mModel : nullptr;
  if (own != nullptr && lent != nullptr) {
    Z3DMaterialTable table;
    table.mMaterialCount = lent->mMaterialCount;
    table.mMaterials = lent->mMaterials;
    table.mTextures = lent->mTextures;
    table.mMaterialNames = lent->mMaterialNames;
    table.mTextureNames = lent->mTextureNames;
    own->applyMaterialTable(&table, 3);
    // The materials have just been replaced, so what was built from the old ones has to be rebuilt
    // before the model is recorded.
    mModel->rebuildStaticMaterials();
  }
  entryModelToDrawBuffers(getModelInstance(), "DrawBuf MirrorSky Opa", "DrawBuf MirrorSky Xlu");
}

Z3DModelInstance* MapStaticObj::getModelInstance() const { return mModel != nullptr ? mModel->mModel : nullptr; }

Z3DModelResource* MapStaticObj::getModelData() const {
  Z3DModelInstance* instance = getModelInstance();
  return instance != nullptr ? instance->mModel : nullptr;
}

// passFlags is a bit mask, so one call may carry several passes and the blocks run in order. Sound
// and particles come before the model check because rows such as falls or TopOfVavido have no
// model and must still be heard or seen.
void MapStaticObj::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mKind == nullptr) return;
  const std::uint32_t drawFlags = mKind->mDrawFlags;
  if ((passFlags & kZSGPassCalc) != 0) {
    if (mSoundId != -1 && sSoundGate(static_cast<std::uint32_t>(mSoundId))) {
      sPlaySound(static_cast<std::uint32_t>(mSoundId), &mPosition, mSoundSourceIndex);
    }
    if (mKind->mEmitMode == 1 || mKind->mEmitMode == 3) {
      // Emission is requested in every calc pass with this object as owner. The result may be
      // null, so the scale is written only to an emitter that was really returned, and again each
      // time.
      ZPAParticleEmitter* emitter = sEmitParticle(mKind->mParticleId, &mPosition, mKind->mEmitMode, this);
      if (emitter != nullptr && mKind->mActorKind == kSmokeActorKind) {
        emitter->mGlobalScale = {mParticleScale, mParticleScale, mParticleScale};
        emitter->mGlobalParticleScale[0] = emitter->mGlobalParticleScale[1] = mParticleScale;
      }
    }
  }
  if ((passFlags & kZSGPassViewCalc) != 0 && (drawFlags & kStaticObjIndirect) != 0) followCameraProjection();
  // These models were recorded once during set-up. Clearing the entry bit in the local copy keeps
  // them from being entered again, while the other passes in the mask still reach the model. It
  // also makes the two later entry tests false for them.
  if ((passFlags & kZSGPassEntry) != 0 && (drawFlags & (kStaticObjMirrorSky | kStaticObjMirrorAlways)) != 0) {
    if (mModel != nullptr) mModel->rebuildAnimatedMaterials();
    passFlags &= ~static_cast<std::uint32_t>(kZSGPassEntry);
  }
  // ReflectParts (0x10) is entered only while a mirror is current.
  if ((passFlags & kZSGPassEntry) != 0 && (drawFlags & kStaticObjMirrorOnly) != 0 && !sMirrorActive()) return;
  if (mModel == nullptr || mModel->mModel == nullptr) return;
  if ((passFlags & kZSGPassCalc) != 0) {
    // The matrix carries rotation and translation alone; scale is handed over separately in
    // mScale. The collision body differs, having all three in its one matrix.
    makeRotTransMtx(mModel->mModel->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                    degToAngle16(mRotation.y), degToAngle16(mRotation.z));
    mModel->mModel->mScale = mScale;
  }
  // Entry writes to whichever buffers gZ3DSys names, so they are exchanged around the call and put
  // back straight after; otherwise every later object would land in the special ones. Both must
  // exist, or the object enters the current buffers through the normal call below.
  if ((passFlags & kZSGPassEntry) != 0 && (drawFlags & kStaticObjSpecialBuffers) != 0 && sSpecialBuffers[0] != nullptr &&
      sSpecialBuffers[1] != nullptr) {
    Z3DPacketBuffer* const opaque = gZ3DSys.mOpaqueBuffer;
    Z3DPacketBuffer* const translucent = gZ3DSys.mTranslucentBuffer;
    gZ3DSys.mOpaqueBuffer = sSpecialBuffers[0];
    gZ3DSys.mTranslucentBuffer = sSpecialBuffers[1];
    mModel->perform(passFlags, &context);
    gZ3DSys.mOpaqueBuffer = opaque;
    gZ3DSys.mTranslucentBuffer = translucent;
    return;
  }
  mModel->perform(passFlags, &context);
}

void MapStaticObj::followCameraProjection() { followCameraTexProjection(getModelData()); }

// ---- Ambient sound rails ----------------------------------------------------------------------

std::uint32_t soundRailPoints(const TSoundRailNode* nodes, std::uint32_t count, const Vec& camera, Vec* out,
                              std::uint32_t capacity) {
  // A segment needs two nodes. The result is one point per segment: with nodes (0,0,0) and
  // (100,0,0) and the camera at (30,50,0), t is 3000 / 10000 = 0.3 and the point is (30,0,0). With
  // the camera at x = -20, t is -0.2, clamped to 0, which gives the first node.
  if (nodes == nullptr || count < 2) return 0;
  std::uint32_t written = 0;
  Vec a = nodes[0].mPoint;
  for (std::uint32_t i = 1; i < count && written < capacity; ++i) {
    const Vec b = nodes[i].mPoint;
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float lengthSq = dx * dx + dy * dy + dz * dz;
    float t = 0.0f;
    // Two nodes at the same place have length zero; t then stays 0 and the point is that node,
    // with no division by zero.
    if (lengthSq > 0.0f) t = ((camera.x - a.x) * dx + (camera.y - a.y) * dy + (camera.z - a.z) * dz) / lengthSq;
    // The negated form matters: every comparison with NaN is false, so a plain t < 0 would let it
    // through.
    if (!(t >= 0.0f)) t = 0.0f;  // also a NaN from a huge rail
    if (t > 1.0f) t = 1.0f;
    out[written++] = {a.x + t * dx, a.y + t * dy, a.z + t * dz};
    a = b;
    // With four nodes of one link each, segment 0-1 is written, node 1 ends the piece, and node 2
    // becomes the new start, so the next segment is 2-3 and two points result. The new start's own
    // link count is not tested, as it too may have one link. The bound on i keeps the last node
    // from stepping past the array.
    if (nodes[i].mLinkCount == 1 && i + 1 < count) {
      // One piece of the rail ends here; the next node starts another.
      ++i;
      a = nodes[i].mPoint;
    }
  }
  return written;
}

namespace {

// The default finder knows no rails, so load leaves a group silent until sFindRail is replaced or
// setRail is called directly.
bool noRail(const char*, const TSoundRailNode**, std::uint32_t*) { return false; }

bool gameCameraPosition(Vec* out) {
  if (gpCamera == nullptr) return false;
  gpCamera->getPosition(out);
  return true;
}

// The point set is null if its allocation failed; the points are then dropped.
void toPointSet(MapObjSoundGroup* group, const Vec* const* points, std::uint32_t count) {
  if (group->mPointSet != nullptr) group->mPointSet->setPoints(static_cast<std::uint32_t>(group->mSoundId), points, count);
}

}  // namespace

bool (*MapObjSoundGroup::sFindRail)(const char*, const TSoundRailNode**, std::uint32_t*) = &noRail;
bool (*MapObjSoundGroup::sCameraPosition)(Vec*) = &gameCameraPosition;
void (*MapObjSoundGroup::sSetPoints)(MapObjSoundGroup*, const Vec* const*, std::uint32_t) = &toPointSet;

MapObjSoundGroup::MapObjSoundGroup(const char* name) : TViewObj(name) {}

MapObjSoundGroup::~MapObjSoundGroup() {
  delete mPointSet;
  delete[] mNodes;
}

// Any failure, whether an unreadable name or an unknown rail, leaves mNodes as it was, and perform
// does nothing while that is null.
void MapObjSoundGroup::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  char railName[64];
  // A name cut short is no rail's name, though its first letters may be.
  if (stream.readString(railName, sizeof railName) == nullptr || stream.hasError()) return;
  const TSoundRailNode* nodes = nullptr;
  std::uint32_t count = 0;
  if (sFindRail(railName, &nodes, &count)) setRail(railName, nodes, count);
}

// The old nodes are freed before the new ones are read, so the argument must not point into
// mNodes. The count is zeroed with them, so a failed allocation leaves an empty group instead of a
// count without nodes.
bool MapObjSoundGroup::setRail(const char* railName, const TSoundRailNode* nodes, std::uint32_t count) {
  delete[] mNodes;
  mNodes = nullptr;
  mNodeCount = 0;
  // 257 nodes form at most 256 segments, which is exactly what mPoints can hold.
  if (count > kSoundRailMaxPoints + 1) {
    // The emitter buffer holds one point per segment.
    std::fprintf(stderr, "MapObjSoundGroup: rail \"%s\" has %u nodes, more than %u; only the first %u are heard\n",
                 railName, count, kSoundRailMaxPoints + 1, kSoundRailMaxPoints + 1);
    count = kSoundRailMaxPoints + 1;
  }
  // At least one element is allocated, so an empty rail still counts as set and perform passes on
  // zero points.
  mNodes = new (std::nothrow) TSoundRailNode[count > 0 ? count : 1];
  if (mNodes == nullptr) return false;
  for (std::uint32_t i = 0; i < count; ++i) mNodes[i] = nodes[i];
  mNodeCount = count;
  // Rails with other names get id 0, and their points are still computed and sent under it.
  mSoundId = std::strcmp(railName, "ms_sea") == 0 ? 0x5000 : std::strcmp(railName, "ms_harbor") == 0 ? 0x5003 : 0;
  // Created once and kept when the rail is replaced.
  if (mPointSet == nullptr) mPointSet = new (std::nothrow) RSSoundPointSet();
  return true;
}

void MapObjSoundGroup::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) == 0 || mNodes == nullptr) return;
  Vec camera = {0.0f, 0.0f, 0.0f};
  // Without a listener position nothing is sent, so the receiver keeps the points of the previous
  // pass.
  if (!sCameraPosition(&camera)) return;
  const std::uint32_t count = soundRailPoints(mNodes, mNodeCount, camera, mPoints, kSoundRailMaxPoints);
  // This array ends with the call, while the points it refers to live in mPoints and are
  // overwritten in the next control pass. A replacement for sSetPoints must not hold on to the
  // array itself.
  const Vec* pointers[kSoundRailMaxPoints];
  for (std::uint32_t i = 0; i < count; ++i) pointers[i] = &mPoints[i];
  sSetPoints(this, pointers, count);
}
