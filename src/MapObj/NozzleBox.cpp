#include "MapObj/NozzleBox.h"

#include "MapObj/Item.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ParticleMgr.h"
#include "port/region.h"

namespace {

constexpr std::int32_t kReopenEffect = 228;
constexpr std::uint32_t kReopenSound = 14461;

}  // namespace

NozzleBox::NozzleBox(const char* name) : MapObjGeneral(name) {}

void NozzleBox::close() {
  makeObjAppeared();
  mHitFlags &= ~kHitNotTarget;
  mIsClosed = 1;
}

void ItemManager::reopenNozzleBoxes(std::int32_t nozzleKind) {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    if (actor == nullptr || actor->mActorKind != kNozzleBoxKind) continue;
    auto* box = static_cast<NozzleBox*>(actor);
    if (box->mNozzleKind != nozzleKind) continue;
    if (box->isDead()) {
      if (gParticleManager != nullptr) {
        if (ZPAParticleEmitter* emitter = gParticleManager->emit(kReopenEffect, &box->mPosition, 0, box))
          emitter->mGlobalScale = {2.0f, 2.0f, 2.0f};
      }
      // Only the Japanese release plays the reopening sound.
      RSound* sound = RSound::instance();
      if (port::game_behaviour() == port::kBehaviourJapan && sound != nullptr && sound->passesGate(kReopenSound))
        startSoundAtPos(kReopenSound, &box->mPosition, 4, nullptr, 0, 4);
    }
    box->close();
  }
}
