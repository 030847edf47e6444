#include "Enemy/SunflowerEvent.h"

#include <cstdio>

#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"

namespace {

constexpr char kSunflowerName[] = "\x82\xD0\x82\xDC\x82\xED\x82\xE8";  // ひまわり
constexpr char kSunflowerCamera[] = "\x82\xD0\x82\xDC\x82\xED\x82\xE8\x83\x4A\x83\x81\x83\x89";  // ひまわりカメラ
constexpr char kSunflowerShine[] = "\x82\xD0\x82\xDC\x82\xED\x82\xE8\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93";  // ひまわり用シャイン
constexpr char kSunflowerShineCamera[] =
    "\x82\xD0\x82\xDC\x82\xED\x82\xE8\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";  // ひまわりシャインカメラ
constexpr float kSunflowerShineRise = 500.0f;
constexpr std::uint32_t kSunflowerWokenSound = 0x8808;
constexpr std::uint32_t kSunflowerLastSound = 0x4847;

// One global of the stage, as the NPCs' parameter set keeps it.
std::int32_t gSunflowersAsleep = 0;
// The camera names by entry, kept for the demo ring (which holds the pointer).
// Room for any entry number: the names used end in one digit.
char gSunflowerCameraNames[kSunflowerCount][sizeof kSunflowerCamera + 11] = {};

TLiveActor* findSunflower(std::int32_t k) {
  char name[sizeof kSunflowerName + 11];
  std::snprintf(name, sizeof name, "%s%d", kSunflowerName, static_cast<int>(k));
  return dynamic_cast<TLiveActor*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

// The end of a sunflower's camera: on its first call the sunflower opens, with the sound of a
// wake or, after the last, of the event's end.
void sunflowerCameraDone(void* context, std::int32_t) {
  auto* sunflower = static_cast<TLiveActor*>(context);
  auto* npc = dynamic_cast<TNpcBase*>(sunflower);
  if (sunflower == nullptr || (npc != nullptr && npc->mHappy)) return;
  if (npc != nullptr) npc->mHappy = true;
  startMapObjSoundAt(gSunflowersAsleep > 0 ? kSunflowerWokenSound : kSunflowerLastSound, sunflower->mPosition);
}

}  // namespace

void resetSunflowerEvent() {
  const TFlagStore* flags = TFlagStore::instance();
  gSunflowersAsleep = flags != nullptr && flags->getBit(kSunflowersAsleepFlag) ? kSunflowerCount : 0;
}

std::int32_t sunflowersAsleep() { return gSunflowersAsleep; }

void advanceSunflowers() {
  if (gSunflowersAsleep < 1) return;
  const std::int32_t k = kSunflowerCount - gSunflowersAsleep;
  TLiveActor* sunflower = findSunflower(k);
  --gSunflowersAsleep;
  if (sunflower == nullptr) {
    OSPrintReport("[enemy] sunflower %d is not in the scene; its wake is skipped\n", static_cast<int>(k));
  } else if (TRuvDirector* director = TRuvDirector::current()) {
    std::snprintf(gSunflowerCameraNames[k], sizeof gSunflowerCameraNames[k], "%s%d", kSunflowerCamera, static_cast<int>(k));
    director->requestDemoCamera(gSunflowerCameraNames[k], &sunflower->mPosition.x, -1, 0.0f, true, &sunflowerCameraDone,
                                sunflower, sunflower, nullptr);
  }
  if (gSunflowersAsleep != 0) return;
  if (gpItemManager != nullptr && sunflower != nullptr) {
    gpItemManager->makeShineAppearWithDemo(kSunflowerShine, kSunflowerShineCamera, sunflower->mPosition.x,
                                           sunflower->mPosition.y + kSunflowerShineRise, sunflower->mPosition.z);
  }
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(0, kSunflowersAsleepFlag);
}
