/*
 * Runs three kinds of placed object: a particle spray, an invisible volume that sends a touch
 * message, and a basket that disappears with effects and sounds. Their stream data is read once in
 * load, and a record that ends early leaves the spray refused or the volume without its hit
 * set-up. After that the spray pushes its stored values into its emitter on each calcExtra, while
 * the volume looks at its hit list on each perform.
 */
#include "MapObj/MapObjSpray.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Sound/SoundEffect.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/os/os.h"

// Named, not anonymous: a unity batch puts other map objects' file-local helpers beside these.
namespace sprayobj {

constexpr char kCylinderFile[] = "/scene/mapObj/ms_shib_cyl1.zpa";
constexpr char kCubeFile[] = "/scene/mapObj/ms_shib_cub1.zpa";
// Kept as escaped bytes because the hash is taken over them; the same text in another encoding
// would not match.
constexpr char kMapGroup[] = "\x83\x7D\x83\x62\x83\x76\x83\x4F\x83\x8B\x81\x5B\x83\x76";  // マップグループ
constexpr std::uint32_t kPlayerCategory = 0x80000000;
constexpr std::uint8_t kOwnedEmitter = 1;

// An absent group, or an object of another type under that name, leaves the object unjoined
// without a message.
void joinMapGroup(TViewObj* object) {
  TNameRef* group = TNameRefFactory::searchRoot(TNameRef::hashName(kMapGroup), kMapGroup);
  if (auto* list = dynamic_cast<TViewObjPtrListT*>(group)) list->append(object);
}

}  // namespace sprayobj

// ---- Water spray ---------------------------------------------------------------------------------

MapObjWaterSpray::MapObjWaterSpray(const char* name) : MapObjBase(name) {}

void MapObjWaterSpray::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // Any other name, a null one included, takes the cube effect.
  const bool cylinder = mMapObjName != nullptr && std::strcmp(mMapObjName, "WaterSprayCylinder") == 0;
  mEffectId = cylinder ? kCylinderEffect : kCubeEffect;
  // Registered before the refusal test, so the effect file is requested even for a refused record.
  registerParticleOnce(cylinder ? sprayobj::kCylinderFile : sprayobj::kCubeFile, mEffectId);
  if (mRecordRefused) return;
  WaterSprayFields fields;
  const char* why = nullptr;
  if (!readWaterSprayFields(stream, &fields, &why)) {
    refuseMapObjRecord(*this, why);
    return;
  }
  mRate = fields.rate;
  // The record has a single scale, spread over the three axes; calcExtra passes on x and y.
  mEffectScale = {fields.effectScale, fields.effectScale, fields.effectScale};
  std::memcpy(mColour, fields.colour, sizeof mColour);
}

void MapObjWaterSpray::calcExtra() {
  if (gParticleManager == nullptr) return;
  // Called on each pass with this object as the owner; the emitter that comes back gets the
  // current values again, so later changes of rotation or scale show.
  ZPAParticleEmitter* emitter = gParticleManager->emit(mEffectId, &mPosition, sprayobj::kOwnedEmitter, this);
  if (emitter == nullptr) return;
  makeRotMtxDeg(emitter->mGlobalRotation, mRotation.x, mRotation.y, mRotation.z);
  emitter->mGlobalScale = mScale;
  emitter->mRate = mRate;
  emitter->mGlobalParticleScale[0] = mEffectScale.x;
  emitter->mGlobalParticleScale[1] = mEffectScale.y;
  emitter->mGlobalPrmColour = {mColour[0], mColour[1], mColour[2], mColour[3]};
}

// ---- Damage volume -------------------------------------------------------------------------------

DamageObj::DamageObj(const char* name) : HitActor(name) {}

void DamageObj::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  std::uint32_t kind = 0;
  if (!readDamageKind(stream, &kind)) {
    OSPrintReport("[mapobj] %s: the damage volume's record ends before its kind; it never hurts\n",
                  mName != nullptr ? mName : "");
    return;
  }
  // Kind 0 stands for a volume that never hurts: it gets no hit set-up and does not join the map
  // group.
  if (kind != 0) setupDamage(kind);
}

void DamageObj::setupDamage(std::uint32_t kind) {
  // The cylinder grows with the actor's scale: x 2 and y 3 give a radius of 100 and a height of
  // 300. The second pair of sizes is 0.
  setupHit(kind, 1, sprayobj::kPlayerCategory, mScale.x * 50.0f, mScale.y * 100.0f, 0.0f, 0.0f);
  mHitFlags &= ~kHitNoCheck;
  sprayobj::joinMapGroup(this);
}

void DamageObj::perform(std::uint32_t passFlags, TGfxContext& context) {
  HitActor::perform(passFlags, context);
  // Only the first actor in the list gets the message, and the test does not depend on the pass
  // flags.
  if (mHitCount != 0 && mHitList[0] != nullptr) mHitList[0]->receiveMessage(this, kMsgTouch);
}

// ---- Upside-down basket --------------------------------------------------------------------------

BasketReverse::BasketReverse(const char* name) : MapObjBase(name) {}

void BasketReverse::initMapObj() {
  // Raised before the base set-up, so whatever that derives from the position uses the raised one.
  mPosition.y += 200.0f;
  MapObjBase::initMapObj();
}

// Effects and sounds start while the basket is still alive at its position; makeObjDead comes
// last.
void BasketReverse::kill() {
  if (gParticleManager != nullptr) {
    for (const std::int32_t id : {229, 230}) gParticleManager->emitAndBindToPos(id, &mPosition, 0, this);
  }
  startMapObjSoundAt(14346, mPosition);
  startSoundNoPosGated(18505);
  makeObjDead();
}

TNameRef* makeMapObjWaterSpray(const char* defaultName) { return new (std::nothrow) MapObjWaterSpray(defaultName); }
TNameRef* makeDamageObj(const char* defaultName) { return new (std::nothrow) DamageObj(defaultName); }
TNameRef* makeBasketReverse(const char* defaultName) { return new (std::nothrow) BasketReverse(defaultName); }
