/*
 * Makes map objects from a fixed table of names, finds or makes the object behind an item code,
 * and dresses new objects in shared material tables. A name is looked up, turned into an object of
 * the row's class, placed, and then initialised under that same name. Item codes go to the item
 * manager first, then to a scene search or back through creation by name. Material set-up is a
 * separate entry that switches on the actor kind, and its table cases all end in applyTable. No
 * state is kept here; the code relies on the global item manager and the shared tables.
 */
#include "MapObj/MapObjFactory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/AnimsByName.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjNames.h"
#include "Map/CollisionBody.h"
#include "StandIn/MapObjStandIn.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"

namespace {

// What a name is made as: the base itself, or a base standing in for a later class.
struct FactoryRow {
  // Compared with strcmp, so case and spelling must match the requested name exactly.
  const char* name;
  const char* className;  // null: a real MapObjBase
  const char* actorName;  // null: the name itself
};

// Written as escaped Shift-JIS bytes so that the strings do not depend on the encoding of the
// source file.
constexpr char kBaseName[] = "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA";  // 地形オブジェ基底
constexpr char kItemName[] = "\x83\x41\x83\x43\x83\x65\x83\x80";                                // アイテム
constexpr char kNozzleName[] = "\x83\x6D\x83\x59\x83\x8B";                                      // ノズル
constexpr char kResetFruitName[] = "\x96\xB3\x8C\xC0\x83\x74\x83\x8B\x81\x5B\x83\x63";          // 無限フルーツ
constexpr char kMushroomName[] = "\x82\x50\x82\x74\x82\x6F\x83\x4C\x83\x6D\x83\x52";            // １ＵＰキノコ
constexpr char kBridgeBoardName[] = "\x82\xC2\x82\xE8\x8B\xB4\x82\xCC\x94\xC2";                 // つり橋の板
constexpr char kChangeStageName[] = "\x83\x58\x83\x65\x81\x5B\x83\x57\x90\xD8\x82\xE8\x91\xD6\x82\xA6";

// clang-format off
constexpr FactoryRow kRows[] = {
    {"ruvio_cap", "Item", nullptr}, {"bottle_large", "Item", nullptr}, {"bottle_short", "Item", nullptr},
    {"GesoSurfBoardStatic", "Item", nullptr}, {"GesoSurfBoard", "Item", nullptr},
    {"sand_bird_test", "Item", kItemName},
    {"normal_nozzle_item", "ItemNozzle", kNozzleName}, {"back_nozzle_item", "ItemNozzle", kNozzleName},
    {"rocket_nozzle_item", "ItemNozzle", kNozzleName}, {"tarbo_whistle_item", "ItemNozzle", kNozzleName},
    {"FruitCoconut", "ResetFruit", kResetFruitName}, {"FruitPine", "ResetFruit", kResetFruitName},
    {"FruitDurian", "ResetFruit", kResetFruitName}, {"FruitPapaya", "ResetFruit", kResetFruitName},
    {"FruitBanana", "ResetFruit", kResetFruitName},
    {"coin_red", "CoinRed", "\x90\xD4\x83\x52\x83\x43\x83\x93"},    // 赤コイン
    {"coin_blue", "CoinBlue", "\x90\xC2\x83\x52\x83\x43\x83\x93"},  // 青コイン
    {"joint_coin", "Coin", "\x83\x52\x83\x43\x83\x93"},             // コイン
    {"breakable_block", "BreakableBlock", "\x89\xF3\x82\xEA\x82\xE9\x83\x75\x83\x8D\x83\x62\x83\x4E"},  // 壊れるブロック
    {"NormalBlock", nullptr, kBaseName}, {"SandBirdBlock", nullptr, kBaseName}, {"no_data", nullptr, kBaseName},
    {"maregate", nullptr, kBaseName}, {"craneCargoUpDown", nullptr, nullptr}, {"GateManta", nullptr, nullptr},
    {"bigWindmillBlock", nullptr, "\x95\x97\x8E\xD4\x82\xCC\x91\xE4"},                              // 風車の台
    {"FerrisGondola", nullptr, "\x8A\xCF\x97\x97\x8E\xD4\x83\x53\x83\x93\x83\x68\x83\x89"},         // 観覧車ゴンドラ
    {"merry_egg", nullptr, "\x83\x81\x83\x8A\x81\x5B\x83\x53\x81\x5B\x83\x89\x83\x93\x83\x68\x97\x70\x82\xBD\x82\xDC\x82\xB2"},
    {"JuiceBlock", "JuiceBlock", "\x83\x57\x83\x85\x81\x5B\x83\x58\x83\x75\x83\x8D\x83\x62\x83\x4E"},     // ジュースブロック
    {"TelesaBlock", "TelesaBlock", "\x83\x65\x83\x8C\x83\x54\x83\x75\x83\x8D\x83\x62\x83\x4E"},           // テレサブロック
    {"lean_block", "LeanBlock", "\x8C\x58\x82\xAD\x83\x75\x83\x8D\x83\x62\x83\x4E"},                     // 傾くブロック
    {"crane_cargo", "CraneCargo", "\x83\x4E\x83\x8C\x81\x5B\x83\x93\x90\xCF\x82\xDD\x89\xD7"},            // クレーン積み荷
    {"fence_revolve_inner", "FenceInner", "\x83\x74\x83\x46\x83\x93\x83\x58\x93\xE0\x91\xA4"},            // フェンス内側
    {"bambooFence_revolve_inner", "FenceInner", "\x92\x7C\x83\x74\x83\x46\x83\x93\x83\x58\x93\xE0\x91\xA4"},
    {"mushroom1up", "Mushroom1up", kMushroomName}, {"mushroom1upR", "Mushroom1up", kMushroomName},
    {"mushroom1upX", "Mushroom1up", kMushroomName},
    {"SandLeaf", "SandLeaf", "\x82\xB7\x82\xC8\x82\xE2\x82\xDC\x82\xCC\x89\xE8"},                         // すなやまの芽
    {"SandBomb", "SandBomb", "\x82\xB7\x82\xC8\x82\xE2\x82\xDC\x94\x9A\x92\x65"},                         // すなやま爆弾
    {"merry_pole", "MerryPole",
     "\x83\x81\x83\x8A\x81\x5B\x83\x53\x81\x5B\x83\x89\x83\x93\x83\x68\x97\x70\x83\x7C\x81\x5B\x83\x8B"},
    {"ChangeStage", "MapObjChangeStage", kChangeStageName},
    {"ChangeStageMerrygoround", "MapObjChangeStageMerrygoround",
     "\x83\x58\x83\x65\x81\x5B\x83\x57\x90\xD8\x82\xE8\x91\xD6\x82\xA6\x81\x69\x83\x81\x83\x8A\x81\x5B\x83\x53\x81\x5B"
     "\x83\x89\x83\x93\x83\x68\x97\x70\x81\x6A"},
    {"cogwheel_plate", "CogwheelPan", "\x93\x56\x94\x89\x8E\x4D"},         // 天秤皿
    {"cogwheel_pot", "CogwheelPan", "\x93\x56\x94\x89\x83\x7C\x83\x62\x83\x67"},  // 天秤ポット
    {"HangingBridgeBoard", "HangingBridgeBoard", kBridgeBoardName},
    {"RedazHangingBridgeBoard", "HangingBridgeBoard", kBridgeBoardName},
};
// clang-format on

const FactoryRow* findRow(const char* name) {
  // A linear search in which the first match wins, so a second row with the same name would never
  // be reached.
  for (const FactoryRow& row : kRows)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// The stage's one invisible coin the item manager lends out; null without an item manager.
MapObjBase* sharedCoin() { return gpItemManager != nullptr ? gpItemManager->mEmptyCoin : nullptr; }

// A row's object: the base itself, its landed class, or a base standing in for a later class.
MapObjBase* makeRowObject(const FactoryRow& row, const char* actorName) {
  if (row.className == nullptr) return new (std::nothrow) MapObjBase(actorName);
  // makeLandedClass returns a plain TNameRef, so the cast checks that it really is a map object.
  // If it is not, the new object is deleted here because no one else holds it, and the caller gets
  // null.
  if (categoryClassLanded(row.className)) {
    TNameRef* made = makeLandedClass(row.className, actorName);
    auto* object = dynamic_cast<MapObjBase*>(made);
    if (object == nullptr) delete made;
    return object;
  }
  return new (std::nothrow) TMapObjStandIn(row.className, actorName);
}

// ---- Material set-up ------------------------------------------------------------------------------

// Each of the first `count` keeper models in turn (count 0: the current model alone).
void applyToModels(MapObjBase& object, MapObjManager::MaterialTable which, std::uint32_t count, std::uint32_t mode,
                   bool unify) {
  Z3DMaterialTable* table = sharedMaterialTable(which);
  if (table == nullptr) return;  // said once; the models keep their own materials
  // Without a keeper there is no model list to walk, so a nonzero count also falls back to the
  // current model.
  if (count == 0 || object.mModelKeeper == nullptr) {
    applyTable(object.mAnmModel, table, mode, unify);
    return;
  }
  // Bounded by both numbers: a count of 2 on a keeper with five models dresses models 0 and 1, and
  // on a keeper with one model just that one.
  for (std::uint32_t i = 0; i < count && i < object.mModelKeeper->mCount; ++i)
    applyTable(object.mModelKeeper->mModels[i], table, mode, unify);
  // The walk ends with model 0 as the object's current model, whichever was current before.
  if (object.mModelKeeper->mCount != 0) object.mAnmModel = object.mModelKeeper->mModels[0];
}

// Kinds that share one set-up: the hill town table, mode 3, with textures unified. Kind 0x400000A0
// uses the same table without unifying, so it has its own case in setupMapObjMaterials and must
// stay out of this list.
bool hillTownKind(std::uint32_t kind) {
  switch (kind) {
    case 0x40000096: case 0x4000009A: case 0x4000009B: case 0x4000009E: case 0x4000009F:
    case 0x400000A1: case 0x400000A2: case 0x400000A3: case 0x400000A8:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Tolerates a missing link anywhere from the wrapper down to the model data, so callers can pass
// an object's model unchecked. The table goes on first, because the rebuild and the texture
// unification have to work on the new materials.
void applyTable(TAnmModel* model, Z3DMaterialTable* table, std::uint32_t mode, bool unify) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mModel == nullptr || table == nullptr) return;
  model->mModel->mModel->applyMaterialTable(table, mode);
  model->rebuildStaticMaterials();
  model->mModel->setPacketFlagAll();
  if (unify) unifyMaterialTexture(model->mModel);
}


MapObjBase* makeMapObjByName(const char* name, const Vec& position, const Vec& rotation, const Vec& scale) {
  if (name == nullptr) return nullptr;
  // Handled before the table, which has no "coin" row. The shared coin is not placed or
  // initialised here, so the three vectors are ignored for it.
  if (std::strcmp(name, "coin") == 0) return sharedCoin();
  const FactoryRow* row = findRow(name);
  if (row == nullptr) return nullptr;
  // A row without an actor name uses its own: "GateManta" stays "GateManta", while "FruitPine"
  // becomes the name shared by all five fruits.
  const char* actorName = row->actorName != nullptr ? row->actorName : row->name;
  MapObjBase* object = makeRowObject(*row, actorName);
  if (object == nullptr) return nullptr;
  // The placement is set before initialisation so that the set-up can already read position,
  // rotation and scale.
  object->mPosition = position;
  object->mRotation = rotation;
  object->mScale = scale;
  // Takes the requested name, not the actor name. Rows such as the five fruits share an actor
  // name, so only this one tells them apart.
  object->initMapObjWithName(name);
  return object;
}

// Must agree with makeItemByCode for the codes both know: 1003 gives 0x40000392 here and
// "FruitPine" there. Codes 2000 and 2001 make differently named objects but share one kind.
std::uint32_t getKindOfItemCode(std::uint32_t code) {
  // The code is unsigned, so a negative number passed in becomes a huge one and misses this range.
  // Code 49 matches, 50 yields 0.
  if (code <= 49 || code == 100) return 0x2000000E;
  switch (code) {
    case 200: return 0x2000000F;
    case 777: return 0x20000013;
    case 1000: return 0x40000394;
    case 1001: return 0x40000393;
    case 1002: return 0x40000391;
    case 1003: return 0x40000392;
    case 1004: return 0x40000390;
    case 2000: case 2001: return 0x20000005;
    default: return 0;
  }
}

MapObjBase* makeItemByCode(std::uint32_t code, const char* name) {
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  // The item manager's coin codes first: blue coins by number, the shared coin, the red coin.
  if (gpItemManager != nullptr) {
    // A null answer is not final: the code then goes on to the scene search and the names below.
    if (Coin* coin = gpItemManager->makeCoinOfCode(code)) return coin;
  }
  if (code == 777) {
    char sceneName[256];
    // A null name is formatted as an empty one. snprintf cuts an overlong result to fit the
    // buffer, and both the hash and the search then use the cut name.
    std::snprintf(sceneName, sizeof sceneName, mapobj_names::kShineNameFormat, name != nullptr ? name : "");
    // Looks up an object that is already in the scene tree instead of making one, so the caller
    // does not get a fresh object to own. The result is null when nothing is found or the match is
    // not a map object.
    return dynamic_cast<MapObjBase*>(TNameRefFactory::searchRoot(TNameRef::hashName(sceneName), sceneName));
  }
  const char* fruit = nullptr;
  switch (code) {
    case 1000: fruit = "FruitBanana"; break;
    case 1001: fruit = "FruitDurian"; break;
    case 1002: fruit = "FruitPapaya"; break;
    case 1003: fruit = "FruitPine"; break;
    case 1004: fruit = "FruitCoconut"; break;
    case 2000: fruit = "mushroom1up"; break;
    case 2001: fruit = "mushroom1upR"; break;
    default: return nullptr;
  }
  // Made at the origin, unrotated and at unit scale; placing it is left to the caller.
  return makeMapObjByName(fruit, zero, zero, one);
}


// In the calls below, the first number is how many keeper models are dressed (0 for the current
// one), the second is the mode handed to applyMaterialTable, and the flag asks for unified
// textures.
void setupMapObjMaterials(MapObjBase& object) {
  using M = MapObjManager;
  // An object without data gets kind 0, which matches no case and so leaves it unchanged.
  const std::uint32_t kind = object.mObjData != nullptr ? object.mObjData->actorKind : 0;
  if (hillTownKind(kind)) {
    applyToModels(object, M::kHillTown, 0, 3, true);
    return;
  }
  switch (kind) {
    case 0x400002C3: applyToModels(object, M::kWaterMelonBlock, 2, 3, false); break;
    case 0x400002C2: applyToModels(object, M::kBrickBlock, 2, 3, false); break;
    // This kind gets no table; its animations are started by the object's map name, which must
    // therefore be set by now.
    case 0x40000263: startAnimsByName(object.mAnmModel, object.mMapObjName); break;
    case 0x400000A0: applyToModels(object, M::kHillTown, 0, 3, false); break;
    case 0x400000CB: case 0x400000CD: case 0x400000CE: applyToModels(object, M::kSandBombBase, 0, 3, true); break;
    // Same table as the kinds above, but with mode 2 and without unifying, so the cases cannot be
    // merged.
    case 0x400000D3: applyToModels(object, M::kSandBombBase, 0, 2, false); break;
    case 0x4000009C: applyToModels(object, M::kLeafBoat, 0, 3, true); break;
    case 0x400000A5: applyToModels(object, M::kLeafBoat, 0, 3, false); break;
    case 0x4000001C: {
      applyToModels(object, M::kWoodBox, 2, 3, true);
      // On marked ground the box marks its own triangles the same.
      if ((object.mGroundPoly->mKind & 0x4000u) != 0 && object.mCollision != nullptr &&
          object.mCollision->mActive != nullptr)
        object.mCollision->mActive->setTriangleKind(0x4000);
      break;
    }
    case 0x4000001B: applyToModels(object, M::kArrowBoard, 0, 3, true); break;
    case 0x4000005A: applyToModels(object, M::kBarrel, 2, 3, true); break;
    case 0x40000048: applyToModels(object, M::kFlower, 0, 3, true); break;
    // Poses the model above its stored position: the object is lifted, the base matrix and the
    // model are calculated, and the position is lowered again. At a y scale of 2 the lift is 100
    // units. The calculation has to run between the two position changes, or the lift would not
    // reach the model.
    case 0x400000DB:
      if (object.mAnmModel != nullptr) {
        object.mPosition.y += 50.0f * object.mScale.y;
        object.setModelBaseMtx();
        object.mAnmModel->calc();
        object.mPosition.y -= 50.0f * object.mScale.y;
      }
      break;
    case 0x400000BA: applyToModels(object, M::kHarbourShip, 0, 3, true); break;
    // Only the light set changes for this kind, and likewise for 0x2000003C below, which takes set
    // 0 instead of 1.
    case 0x400000D0: if (object.mAnmModel != nullptr) object.mAnmModel->setLightSet(1); break;
    case 0x400000CF: applyToModels(object, M::kMirror, 0, 3, true); break;
    case 0x2000001F: case 0x20000022: case 0x20000026: case 0x2000002A:
      applyToModels(object, M::kNozzleItem, 0, 3, true);
      break;
    case 0x2000003C: if (object.mAnmModel != nullptr) object.mAnmModel->setLightSet(0); break;
    // The one case that dresses three keeper models.
    case 0x20000068: applyToModels(object, M::kNozzleBox, 3, 2, false); break;
    default: break;
  }
}
