// The stage's item manager: the shared rotation of spinning items, the pool of run-time coins, the
// shared invisible coin and the searches for free items. The shine appearances live with the
// shine, the reopening of nozzle boxes with the box.
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "Zmath/ZMath.h"
#include "Strategic/MathHelpers.h"
#include "port/console/os/os.h"

ItemManager* gpItemManager = nullptr;

namespace {

constexpr char kCoinName[] = "\x83\x52\x83\x43\x83\x93";                      // コイン
constexpr char kEmptyCoinName[] = "\x8B\xF3\x83\x52\x83\x43\x83\x93";          // 空コイン
constexpr std::uint32_t kBottles = 2;
constexpr float kFullTurn = 360.0f;
// The ground is probed from a little above the drop point.
constexpr float kGroundProbeLift = 5.0f;
constexpr std::uint32_t kFirstBlueCode = 0, kLastBlueCode = 49, kEmptyCoinCode = 100, kRedCoinCode = 200;

}  // namespace

ItemManager::ItemManager(const char* name) : MapObjBaseManager(name) {
  // One per stage. A scene with two keeps the first: the items find their manager by name, which
  // names the first, so the second would hold no pooled coin and every drop would find nothing.
  if (gpItemManager == nullptr) {
    gpItemManager = this;
  } else {
    OSPrintReport("[mapobj] a second item manager (%s) in the stage; the first stays the stage's\n",
                  name != nullptr ? name : "");
  }
}

ItemManager::~ItemManager() {
  if (gpItemManager == this) gpItemManager = nullptr;
  // The shared coin joins no manager; the item manager alone holds it.
  delete mEmptyCoin;
}

void ItemManager::load(ZSPInputStream& stream) {
  MapObjBaseManager::load(stream);
  if (mEmptyCoin != nullptr) return;
  mEmptyCoin = new (std::nothrow) EmptyCoin(kEmptyCoinName);
  if (mEmptyCoin != nullptr) mEmptyCoin->setupHit(kCoinKind, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);
}

void ItemManager::afterLoad() {
  TNameRef::afterLoad();
  // The items placed by the scene come first; the pool follows them.
  mPlacedCount = mCount;
  // TODO: the multiplayer layer's shared-objective coin reports and its object-sync stage reset
  // take mPlacedCount as their first pooled index; neither hook exists in the PC layer yet.
  for (std::uint32_t i = 0; i < kPooledCoins; ++i) makeCoin();
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  for (std::uint32_t i = 0; i < kBottles; ++i) makeMapObjByName("bottle_large", zero, zero, one);
}

void ItemManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    mRotationAngle += mRotationSpeed;
    if (mRotationAngle > kFullTurn) mRotationAngle -= kFullTurn;
    const std::int16_t a = degToAngle16(mRotationAngle);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float rows[3][4] = {{c, 0.0f, s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-s, 0.0f, c, 0.0f}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) mSharedRotation[r][k] = rows[r][k];
  }
  LiveManager::perform(passFlags, context);
}

bool ItemManager::isFreeItemOfKind(const TLiveActor* item, std::uint32_t kind) {
  if (item == nullptr || item->mActorKind != kind) return false;
  const auto* object = dynamic_cast<const MapObjBase*>(item);
  if (object == nullptr || (object->mMapObjFlags & MapObjGeneral::kFlagRespawn) != 0) return false;
  if ((item->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) return false;
  // An invisible coin has no model: it is never dropped.
  return kind != kCoinKind || item->mAnmModel != nullptr;
}

Item* ItemManager::findFreeItemOfKind(std::uint32_t kind) const {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* actor = mActors[i];
    if (!isFreeItemOfKind(actor, kind)) continue;
    if (auto* item = dynamic_cast<Item*>(actor)) return item;
  }
  return nullptr;
}

Item* ItemManager::takeFreeItemOfKind(std::uint32_t kind) const {
  Item* item = findFreeItemOfKind(kind);
  // A pooled coin serves every dropper in turn: the owner an earlier drop gave it must not be told
  // of this one's end (it would release its item again).
  if (item != nullptr && kind == kCoinKind) item->mOwner = nullptr;
  return item;
}

bool ItemManager::dropHeight(float x, float* y, float z, bool toGround) const {
  if (!toGround) return true;
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) h = map->checkGround(x, *y + kGroundProbeLift, z, &ground);
  if (ground != nullptr && (ground->mFlags & kGroundNoDrop) != 0) return false;
  *y = h;
  return true;
}

Item* ItemManager::makeItemAppearAt(float x, float y, float z, std::uint32_t kind, bool toGround) {
  if (!dropHeight(x, &y, z, toGround)) return nullptr;
  Item* item = takeFreeItemOfKind(kind);
  if (item == nullptr) return nullptr;
  item->mPosition = {x, y, z};
  item->appear();
  return item;
}

MapObjBase* ItemManager::findFreeObjOfKind(std::uint32_t kind) const {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    if (isFreeItemOfKind(mActors[i], kind)) return static_cast<MapObjBase*>(mActors[i]);
  }
  return nullptr;
}

MapObjBase* ItemManager::makeObjAppearAt(float x, float y, float z, std::uint32_t kind, bool toGround) {
  if (kind == kCoinKind) return makeItemAppearAt(x, y, z, kind, toGround);  // a pooled coin forgets its owner
  if (!dropHeight(x, &y, z, toGround)) return nullptr;
  MapObjBase* object = findFreeObjOfKind(kind);
  if (object == nullptr) return nullptr;
  object->mPosition = {x, y, z};
  object->appear();
  return object;
}

Item* ItemManager::appearItemOfKind(std::uint32_t kind) {
  Item* item = takeFreeItemOfKind(kind);
  if (item != nullptr) item->appear();
  return item;
}

Item* ItemManager::makeItemAppearedOfKind(std::uint32_t kind) {
  Item* item = takeFreeItemOfKind(kind);
  if (item != nullptr) item->makeObjAppeared();
  return item;
}

Coin* ItemManager::makeCoinOfCode(std::uint32_t code) {
  if (code == kEmptyCoinCode) {
    if (mEmptyCoin != nullptr) mEmptyCoin->mObjIndex = code;
    return mEmptyCoin;
  }
  const char* name = nullptr;
  if (code >= kFirstBlueCode && code <= kLastBlueCode) {
    name = "coin_blue";
  } else if (code == kRedCoinCode) {
    name = "coin_red";
  } else {
    return nullptr;
  }
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  auto* coin = dynamic_cast<Coin*>(makeMapObjByName(name, zero, zero, one));
  if (coin != nullptr) coin->mObjIndex = code;
  return coin;
}

Coin* ItemManager::makeCoin() {
  auto* coin = new (std::nothrow) Coin(kCoinName);
  if (coin != nullptr) coin->initMapObjWithName("coin");
  return coin;
}

TNameRef* makeItemManager(const char* defaultName) { return new (std::nothrow) ItemManager(defaultName); }
