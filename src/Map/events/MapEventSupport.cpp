/*
 * Gives the map events access to the terrain, the goop and the game's services. Joint lookups walk
 * a model's node tree by index, for the terrain in terrainJoint and for a goop layer in goopJoint.
 * The service calls look up their director, flag store, sound or goop object anew each time and
 * keep no copy, so an absent one turns the call into nothing or a null, false or -1 result. The
 * one state kept here is the gFindObject hook.
 */
#include "Map/events/MapEventSupport.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "Camera/CameraQuake.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"

namespace mapevent {

namespace {

TJointModelNode* findJoint(TJointModelNode* node, std::int32_t index) {
  if (node == nullptr) return nullptr;
  // A node without a joint is passed over, but its children are still searched; the first match in
  // depth-first order wins.
  if (node->mJoint != nullptr && node->mJoint->mIndex == index) return node;
  for (std::int32_t i = 0; i < node->mChildCount; ++i) {
    if (TJointModelNode* found = findJoint(node->mChildren[i], index)) return found;
  }
  return nullptr;
}

TNameRef* searchStage(const char* name) { return TNameRefFactory::searchRoot(TNameRef::hashName(name), name); }

}  // namespace

TJointModelNode* terrainJoint(std::int32_t index) {
  TMap* map = TMap::current();
  if (map == nullptr || index < 0 || map->mModels.mModelCount < 1 || map->mModels.mModels == nullptr) return nullptr;
  return findJoint(map->mModels.mModels[0], index);
}

// The node and its joint must exist. Nodes from terrainJoint meet this, since findJoint matches
// only nodes with a joint.
Z3DTransformInfo& jointData(TJointModelNode* node) { return node->mJoint->mTransform; }

void loadBuildingBodies(TDynamicCollisionBody& moving, TSwitchableCollisionBody& fixed, std::int32_t building,
                        void* owner) {
  char path[64];
  // Building 7 gives building07.col. Both bodies read the same file, so their shapes agree.
  std::snprintf(path, sizeof path, "/scene/map/map/building%02d.col", static_cast<int>(building));
  moving.initFromFile(path, 0, owner);
  fixed.initFromFile(path, 0, owner);
}

void recalcTerrain() {
  // The terrain's draw computes its joint matrices from the transforms each frame; nothing is
  // cached between frames that a moved joint would leave stale.
}

TPollutionJoint* goopJoint(std::int32_t layer, std::int32_t joint) {
  TPollution* goop = TPollution::current();
  if (goop == nullptr || layer < 0 || layer >= goop->mModelCount) return nullptr;
  // The cast relies on the nodes of a goop layer's tree being TPollutionJoint objects; findJoint
  // does not check the type.
  return static_cast<TPollutionJoint*>(findJoint(goop->layer(layer), joint));
}

// For example, 1e9f - 3.0f rounds back to 1e9f, where neighbouring floats lie 64 apart, so the
// result is false. NaN and infinity fail isfinite.
bool stepped(float before, float after) { return std::isfinite(after) && after != before; }

std::int32_t goopLayerCount(std::int32_t layer) {
  TPollution* goop = TPollution::current();
  // -1 also stands for no goop and for a layer outside it; a caller that compares unsigned sees a
  // huge count.
  if (goop == nullptr || layer < 0 || layer >= goop->mModelCount) return -1;
  // The readback may store it from its own worker: one relaxed 32-bit access.
  return std::atomic_ref<std::int32_t>(goop->layer(layer)->mPollutedCount).load(std::memory_order_relaxed);
}

TNameRef* (*gFindObject)(const char* name) = &searchStage;

// A hook set to null finds nothing instead of being called.
TNameRef* findObject(const char* name) { return gFindObject != nullptr ? gFindObject(name) : nullptr; }

bool flagBit(std::uint32_t id) {
  TFlagStore* flags = TFlagStore::instance();
  return flags != nullptr && flags->getBit(id);
}

void setFlagValue(std::uint32_t id, std::int32_t value) {
  if (TFlagStore* flags = TFlagStore::instance()) flags->setValue(id, value);
}

std::uint8_t currentArea() { return gApplication.mCurArea; }

bool demoRunning() {
  TRuvDirector* director = TRuvDirector::current();
  // States 1 to 4 count as a demo; any other state, or no director, does not.
  return director != nullptr && director->mDemoState >= 1 && director->mDemoState <= 4;
}

void requestDemoCamera(const char* name, const float* target) {
  if (TRuvDirector* director = TRuvDirector::current())
    director->requestDemoCamera(name, target, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
}

void setDirectorStageFlag(std::uint16_t flag) {
  // ORed in, so flags already set stay set.
  if (TRuvDirector* director = TRuvDirector::current()) director->mStageFlags |= flag;
}

void rumble(std::int32_t type) {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->start(type, nullptr);
}
void rumbleLoop(std::int32_t type) {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(type, -1, nullptr);
}
void rumbleStop(std::int32_t type) {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->stop(type);
}
void rumbleClearAll() {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->clearAll();
}

void quake(float strength) {
  if (gpQuakeSet != nullptr) gpQuakeSet->startOrKeep(5, strength);
}

void soundAt(std::uint32_t id, const Vec* position) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, position, 0, nullptr, 0, 4);
}

void setGoopLayerFlag(std::int32_t layer, std::uint16_t bit, bool on) {
  TPollution* goop = TPollution::current();
  if (goop == nullptr || layer < 0 || layer >= goop->mModelCount) return;
  TPollutionLayer* l = goop->layer(layer);
  // The operators work on int, hence the cast back to 16 bits. With flags 5, switching mask 1 off
  // leaves 4; bits outside the mask keep their value.
  l->mFlags = static_cast<std::uint16_t>(on ? l->mFlags | bit : l->mFlags & ~bit);
}

void setAllGoopLayerFlag(std::uint16_t bit, bool on) {
  if (TPollution* goop = TPollution::current()) {
    for (std::int32_t i = 0; i < goop->mModelCount; ++i) setGoopLayerFlag(i, bit, on);
  }
}

void disableGoopLayer(std::int32_t layer) {
  if (TPollution* goop = TPollution::current()) goop->mRenderer.disableLayer(layer);
}

ZPAParticleEmitter* emitParticle(std::int32_t id, const Vec* position, std::uint8_t mode, const void* owner) {
  return gParticleManager != nullptr ? gParticleManager->emit(id, position, mode, owner) : nullptr;
}

ZPAParticleEmitter* emitParticleScaled(std::int32_t id, const Vec* position, std::uint8_t mode, const Vec& scale) {
  if (gParticleManager == nullptr) return nullptr;
  ZPAParticleEmitter* emitter = gParticleManager->emitWithRotation(id, position, 0, 0, 0, mode);
  // The scale can only be set once the emitter exists; a null emitter is returned as it is.
  if (emitter != nullptr) emitter->mGlobalScale = scale;
  return emitter;
}

}  // namespace mapevent
