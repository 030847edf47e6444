// The stand-in scene objects' few behaviours, their process-wide pointers, and the services of
// later subsystems that the in-stage director calls.
#include "StandIn/SceneObjects.h"

#include "Player/RuvioAccess.h"
#include "Screen/ScrnFader.h"
#include "System/Application.h"

#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/FrameMeter.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "System/StageTables.h"
#include "port/qol.h"

const TStandInMark* standInMarkOf(const TNameRef* object) { return dynamic_cast<const TStandInMark*>(object); }

void TNpcBase::afterLoad() {
  TLiveActor::afterLoad();
  TRuvDirector::pushReadableActor(this);
}


namespace standin {
namespace {

class TIdleReceiver : public TDrawSyncHandler {
public:
  void onToken(std::uint16_t) override {}
};

}  // namespace

std::int32_t fruitBasketCount(TNameRef*, std::int32_t) { return 0; }

void clearStageObjectPointers() {
  gShadowManager = nullptr;
  gSilhouette = nullptr;
  gpScreenTexture = nullptr;
  gpAfterEffect = nullptr;
  gTargetArrow = nullptr;
  gQuestionManager = nullptr;
  gLightManager = nullptr;
  forgetLightArrays();
  gParticleManager = nullptr;
  particleScreenImage() = {};  // the screen texture's image goes with the stage heap
  gConductor = nullptr;
  gpEffectObjManager = nullptr;
  // The strategy and its hit-check grid go with the stage heap, destroyed or not.
  gpStrategy = nullptr;
  gpHitCheckGrid = nullptr;
  clearPlayerGlobals();
  gpCamera = nullptr;
  gpQuakeSet = nullptr;
  gpCameraLookPoint = nullptr;
  for (TCubeVolumeSet*& set : gCubeSets) set = nullptr;
  gCameraMapToolTable = nullptr;
  gPositionHolder = nullptr;
}

TDrawSyncHandler* drawSyncReceiver() {
  static TIdleReceiver receiver;
  return &receiver;
}

// From the frame's options record: a replay replaces it, and online these options are off.
bool autoSave() { return port::qol::auto_save(); }
bool continueAfterShine() { return port::qol::continue_after_shine(); }
void showQolMessage(const char* text) { port::qol::show_message(text); }

bool mpIsConnected() { return false; }
bool mpWorldKeepsRunning(std::uint8_t) { return false; }
bool mpApplyingRemoteEvents() { return false; }
void mpPuppetFrame() {}
TViewObj* mpPuppetResetAll() { return nullptr; }
TViewObj* mpPlayerListView() { return nullptr; }
void mpOnShineCollected(std::int32_t) {}
void mpReportShine(std::int32_t) {}
bool mpVetoAreaChange(std::uint8_t) { return false; }
void registerCaterpillarBossParticles() {}

namespace {
SurfSquidCall gSurfSquidCalls[kSurfSquidCallCapacity];
std::size_t gSurfSquidCallCount = 0;
}  // namespace

void surfSquidModel(const SurfSquidCall& call) {
  gSurfSquidCalls[gSurfSquidCallCount % kSurfSquidCallCapacity] = call;
  ++gSurfSquidCallCount;
}
std::size_t surfSquidCallCount() { return gSurfSquidCallCount; }
const SurfSquidCall* surfSquidCallAt(std::size_t index) {
  if (index >= gSurfSquidCallCount || gSurfSquidCallCount - index > kSurfSquidCallCapacity) return nullptr;
  return &gSurfSquidCalls[index % kSurfSquidCallCapacity];
}
void clearSurfSquidCalls() { gSurfSquidCallCount = 0; }

}  // namespace standin

// The category factories of bosses, enemies, NPCs and map objects know no name yet.
