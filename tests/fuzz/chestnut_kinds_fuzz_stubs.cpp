// What the chestnut kinds reach in the enemy scene fuzz target beyond the walker's set: no model
// data (the tower managers find none to share), no moustache model, a player always in his cap, and
// no fruit or particle colours.
#include "Player/Ruvio.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/screenfx/Mirror.h"
#include "MapObj/MapObjUtil.h"

class ZPAParticleEmitter;
void setEmitterColorByArea(ZPAParticleEmitter*, std::uint8_t) {}

TModelDataList* TActorManagerBase::getModelDataList() { return mModelList; }
TAnmModelData* TActorManagerBase::getAnmModelData() { return mAnmData; }
bool TRuvio::hasCapOn() const { return true; }
bool isFruitIgnoredKind(const HitActor&) { return false; }

TMirrorActor::TMirrorActor(TLiveActor* actor, std::int32_t joint, const char*, std::uint32_t, std::uint32_t, const char* name)
    : TViewObj(name), mActor(actor), mJoint(joint) {}
TMirrorActor::TMirrorActor(TLiveActor* actor, std::int32_t joint, TSharedModelData*, std::uint32_t, const char* name)
    : TViewObj(name), mActor(actor), mJoint(joint) {}
TSharedModelData* createSharedModelData(const char*, std::uint32_t) { return nullptr; }
TMirrorActor::~TMirrorActor() = default;
const float (*TMirrorActor::getFollowMtx() const)[4] { return nullptr; }
void TMirrorActor::perform(std::uint32_t, TGfxContext&) {}
