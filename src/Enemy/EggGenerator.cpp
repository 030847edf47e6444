#include "Enemy/EggGenerator.h"

#include <new>

#include "Enemy/MinorEnemy.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Player/Tarbo.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "port/route.h"

namespace {

constexpr char kEggGenTrace[] = "enemy8";
constexpr char kEggGenModel[] = "gene_egg_model1.bmd";
constexpr char kEggGenParamsPath[] = "/enemy/egggen.prm";

// Whether the player's ride creature has come out (any state but absent).
bool eggGenTarboOut() {
  const TTarbo* tarbo = getPlayerTarbo();
  return tarbo != nullptr && tarbo->mState != TTarbo::kStateAbsent;
}

}  // namespace

EggGenerator::EggGenerator(const char* name) : TGenericEnemy(name) {
  mLiveFlag |= LIVE_NO_SHADOW | LIVE_NO_GROUND_CHECK;
}

void EggGenerator::init(TActorManagerBase* manager) {
  // The live actor's part only: joining the manager and a keeper of one model (not the generic
  // sizes from the parameter block).
  if (mModelKeeper == nullptr && manager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kEggGenModel, 0);
  TLiveActor::init(manager);
  setupHit(kActorKind, 1, kHitFlags, kHitSize, kHitSize, kHitSize, kHitSize);
  if (mAnmModel != nullptr) mAnmModel->setBckByIndex(0);
  // One wrap, not steps of a turn: a scene yaw far out of one turn (or infinite) never gets there.
  mRotation.y = wrapDegrees360(mRotation.y + kSceneYawOffset);
}

void EggGenerator::executeState() {
  const Vec* hero = currentPlayerPosition();
  if (hero == nullptr) return;
  if (!(VECDistanceSquared(&mPosition, hero) < kRestartDistSq) || eggGenTarboOut()) return;
  if (mAnmModel != nullptr) mAnmModel->setBckByIndex(0);
  ++mRestarts;
  if (port::trace_family_on(kEggGenTrace)) {
    char hex[96];
    enemyNameHex(mName, hex, sizeof hex);
    port::trace_family(kEggGenTrace, "restart %s at %.3f %.3f %.3f", hex, mPosition.x, mPosition.y, mPosition.z);
  }
}

EggGenManager::EggGenManager(const char* name) : EnemyManager(name) {}

EggGenManager::~EggGenManager() {
  resetParams();
}

void EggGenManager::load(ZSPInputStream& stream) {
  resetParams(new (std::nothrow) TGenericEnemyParams(kEggGenParamsPath));
  EnemyManager::load(stream);
}

void EggGenManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kEggGenModel, 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}
