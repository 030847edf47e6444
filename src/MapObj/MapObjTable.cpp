// The object-data table: the game's 359 map-object names in table order and their records. The
// records known in full are written out below; a name whose kind another part of the
// game relies on gets that kind; every other name has the plain form of "no_data" (the
// terrain-object manager, the object group, no model, one zero hit size) under its own name and
// a kind of its own.
#include <cstring>
#include <iterator>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"

namespace {

using namespace mapobj_names;

// The position here is the index of the record in the finished table. It also gives names without
// a fixed kind their kind number, so inserting or moving a name changes the kinds of the plain
// names after it. The number of names must equal kMapObjRecordCount, which buildTable checks at
// compile time.
constexpr const char* kRecordNames[] = {
    "bottle_large", "bottle_short", "WaterRecoverObj", "watergun_item", "normal_nozzle_item",
    "rocket_nozzle_item", "back_nozzle_item", "tarbo_whistle_item", "NozzleBox", "coin", "invisible_coin",
    "coin_red", "coin_blue", "shine", "ruvio_cap", "mushroom1up", "mushroom1upR", "mushroom1upX", "jumpbase",
    "eggTarbo", "eggTarboEvent", "FruitCoconut", "FruitPapaya", "FruitPine", "FruitDurian", "FruitBanana",
    "RedPepper", "FruitCoverPine", "wood_barrel", "wood_barrel_once", "barrel_float", "barrel_oil",
    "drum_can", "football", "football_goal", "baloonball", "coconut_ball", "watermelon", "WatermelonStatic",
    "BananaTree", "fruitTree", "Moyasi", "palmNormal", "palmOugi", "palmSago", "palmNatume", "palmLeaf",
    "plantFlower", "flowerOrange", "flowerPink", "flowerPurple", "flowerRed", "flowerYellow",
    "flowerSunflower", "Fluff", "FluffManager", "PoleNormal", "dptlight", "monte_chair", "door", "doorHotel",
    "manhole", "cloud", "ChipShine", "star_sign", "GraskJrSignM", "SignCircle", "SignCross", "SignTriangle",
    "lamptrapspike", "lamptrapiron", "ArrowBoardLR", "ArrowBoardUp", "ArrowBoardDown", "WoodBox", "MapSmoke",
    "GeneralHitObj", "billboard_nautilo", "billboard_sun", "billboard_restaurant", "billboard_fish",
    "fence_normal", "fence3x3", "fence_revolve", "fence_revolve_inner", "fenceInnerGreen", "FenceWaterH",
    "FenceWaterV", "RailFence", "bambooRailFence", "bambooFence_revolve_inner", "bambooFence_revolve_outer",
    "HideObj", "WaterHitHideObj", "FruitHitHideObj", "HipDropHideObj", "FruitBasket", "BasketReverse",
    "CoconutJuice", "Pile", "ObjSwitch", "RedCoinSwitch", "bucket", "ChangeStage", "ChangeStageMerrygoround",
    "StartDemo", "WaterSprayCylinder", "WaterSprayBox", "airplane", "AirportPole", "ice_car", "Buoy",
    "dptCannon", "bztKing", "GraskJrSubmarine", "monumentshine", "bellbrenzo", "dptWeathercock",
    "dptMonteFence", "dptVavidoFence", "maregate", "demoCannon", "nozzleDoor", "DokanGate", "crane",
    "crane180Scene1", "crane90Scene2", "craneUpDown", "craneCargoUpDown", "tank", "container", "submarine",
    "redarShip", "redarShipLog", "redarShipBrz", "redarYachtS", "redarYachtL", "redarBoatS", "redarBoatL",
    "redarShipFish", "redarShipGeso", "redarPole", "redarLog", "GesoSurfBoard", "GesoSurfBoardStatic",
    "redarWatermill", "redarBasket", "redarGangway", "redarSwitch", "redarSwitchShine", "redarFenceMaze",
    "redarStand", "redarGrille", "redarArrow", "redarStreetStall", "redarHericopter", "SurfGesoRed",
    "SurfGesoYellow", "SurfGesoGreen", "lampRozere", "bigWindmill", "bigWindmillBlock", "windmill_far",
    "MiniWindmillL", "MiniWindmillS", "WindmillRoof", "rootPaku", "PolluterPakkun", "BiaBell",
    "BiaWatermill00", "BiaWatermill01", "BiaWatermillVertical", "BiaTurnBridge", "LeafBoat",
    "LeafBoatRotten", "LampSeesaw", "BiaDoor", "BiaBridge", "SandBird", "SandBirdBlock", "SkyIsland",
    "SandLeaf", "SandLeafBase00", "SandLeafBase01", "SandLeafBase02", "SandLeafBase03", "SandBomb",
    "SandBombBase00", "SandBombBaseMushroom", "SandBombBasePyramid", "SandBombBaseShit", "SandBombBaseStar",
    "SandBombBaseTurtle", "SandBombBaseFoot", "SandBombBaseHand", "SandBombBaseStairs", "mirrorL", "mirrorM",
    "mirrorS", "SandCastle", "RozuvBlockRotate", "SandEggNormal", "SandEggBroken", "ShiningStone",
    "RozuvSurfboard00", "RozuvSurfboard01", "RozuvSurfboard02", "RozuvSurfboard03", "RozuvSurfboardStand",
    "RozuvYacht00", "RozuvYacht01", "RozuvYacht02", "coral00", "coral01", "GoalWatermelon", "TeethOfJuicer",
    "SandEggrepair", "merry", "merry_egg", "merry_pole", "FerrisWheel", "FerrisLOD", "FerrisGondola",
    "viking", "RedazDoor", "RedazDoorOpen", "ZezozeGate", "balloonGraskJr", "ShellCup", "Gateshell",
    "RedazHangingBridgeBoard", "GateManta", "amiking", "RedazSunFlower", "Coaster", "rulet00", "rulet01",
    "rulet02", "casinorulet", "srotdram", "srotRulet", "Donchou", "pazul", "GlassBreak", "Closet",
    "ChestRevolve", "PosterRudoza", "PictureRudoza", "PanelBreak", "PanelRevolve", "ZezozeBlockBreak",
    "SakuCasino", "ZezozebossWall", "ZezozeCasinoRoof", "ZezozeShop", "SimiHotel", "cogwheel",
    "cogwheel_plate", "cogwheel_pot", "ukisima", "StopRock", "ElasticCode", "WireBellPurple", "MuddyBoat",
    "Puncher", "HatoPop", "mareWaterJump", "MareEventBumpyWall", "exBottle", "CoinFish", "mareFall",
    "MareCork", "MonteRoot", "JumpMushroom", "MonteGoalFlag", "HangingBridge", "HangingBridgeBoard",
    "SwingBoard", "bath", "stand", "stand_break", "normallift", "exrollcube", "exkickboard", "railblockr",
    "railblocky", "railblockb", "rollblockr", "rollblocky", "rollblockb", "umaibou", "kamaboko", "getag",
    "getao", "uirou", "hikidashi", "castella", "tarboblock", "MapObjNail", "MapObjPachinkoNail",
    "ex1_turn_lift", "EXskyTumiki", "EXskyWindow", "EXskySenro", "zTurnDisk", "yTurnLift", "FileLoadBlockA",
    "FileLoadBlockB", "FileLoadBlockC", "NormalBlock", "IceBlock", "breakable_block", "superruvio_block",
    "move_block", "fall_slow_block", "expand_block", "spread_block", "sand_block", "water_roll_block",
    "water_power_lift", "water_power_inertial_lift", "water_power_ship", "lean_direct_block",
    "lean_indirect_block", "lean_block", "skate_block", "MoveCoin", "joint_coin", "cluster_block",
    "BrickBlock", "WaterMelonBlock", "TelesaBlock", "JuiceBlock", "SuperHipDropBlock", "WoodBlockTriangle",
    "WoodBlockPyramid", "WoodBlockPole", "WoodBlockLong", "WoodBlockLarge", "WoodBlockCone", "WoodBlockL",
    "WoodBlockBridge", "WoodBlockCube", "normalvariant0", "normalvariant1", "normalvariant2",
    "normalvariant3", "normalvariant4", "railvariant0", "railvariant1", "railvariant2", "railvariant3",
    "railvariant4", "rollvariant0", "rollvariant1", "rollvariant2", "rollvariant3", "rollvariant4",
    "no_data",
};

// Fills the slots of a sound list that have no id. A zero would not do the same, since the lists
// mark their unused slots with this value.
constexpr std::uint32_t kNo = 0xFFFFFFFFu;

// ---- The end record ----------------------------------------------------------------------------
constexpr MapObjAnimInfo kEmptyAnim = {0, 0, nullptr};
// One row of zeros, so that a hit info with a count of 1 still has a row to point at.
constexpr MapObjHitSize kZeroSize[] = {{0.0f, 0.0f, 0.0f, 0.0f}};
// The first number is the count of size rows and must match the array; the second holds the
// categories the hit looks for, here none.
constexpr MapObjHitInfo kZeroHit = {1, 0, 0.0f, kZeroSize};
// The null name is what marks it as the end; its other pointers still lead to valid empty data. It
// stands behind the last real record and is not counted in kMapObjRecordCount.
constexpr MapObjData kEndRecord = {.name = nullptr, .actorKind = 0, .anim = &kEmptyAnim, .hit = &kZeroHit};

// ---- Records given in full ---------------------------------------------------------------------
constexpr MapObjHitSize kBottleSize[] = {{40.0f, 40.0f, 0.0f, 0.0f}};
// 0x80000000 is the player's category, the same bit that the damage volume uses.
constexpr MapObjHitInfo kBottleHit = {1, 0x80000000u, 0.0f, kBottleSize};
// No animation list is given, only the hit, the shadow and the flags. Kind 0x20000002 is also the
// one kQuotedKinds gives "WaterRecoverObj", so the kind alone does not tell the two apart.
constexpr MapObjData kBottleLarge = {.name = "bottle_large", .actorKind = 0x20000002, .managerName = kItemManager,
                                     .groupName = kItemGroup, .hit = &kBottleHit, .shadowSize = 40.0f,
                                     .flags = 0xA040100};

constexpr MapObjAnimEntry kNozzleBoxEntries[] = {
    {"nozzleBox.bmd", nullptr, 0, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
    {"nozzleBoxCrash.bmd", "nozzleboxcrash", 0, nullptr, nullptr},
    {"nozzleBoxAlpha.bmd", nullptr, 0, nullptr, nullptr},
};
// The first number counts the entries, the second the different model files among them: four
// entries here, three of which name a model. Entry 1 is empty but must stay, because it keeps the
// crash entry at index 2.
constexpr MapObjAnimInfo kNozzleBoxAnim = {4, 3, kNozzleBoxEntries};
// Two radius and height pairs: 200 by 200, then 100 by 200.
constexpr MapObjHitSize kNozzleBoxSize[] = {{200.0f, 200.0f, 100.0f, 200.0f}};
constexpr MapObjHitInfo kNozzleBoxHit = {1, 0x80000000u, 0.0f, kNozzleBoxSize};
// An item by manager, group and kind alike; the kind has the 0x20000000 bit that buildTable also
// takes as the sign of an item.
constexpr MapObjData kNozzleBox = {.name = "NozzleBox", .actorKind = 0x20000068, .managerName = kItemManager,
                                   .groupName = kItemGroup, .anim = &kNozzleBoxAnim, .hit = &kNozzleBoxHit,
                                   .flags = 0x14000000};

// Shared by the nozzle items, the coins, the shine and the mushrooms, so a change here resizes the
// hit of them all.
constexpr MapObjHitSize kItemSize[] = {{70.0f, 100.0f, 70.0f, 100.0f}};
constexpr MapObjHitInfo kItemHit = {1, 0x80000000u, 0.0f, kItemSize};

// The nozzle items: spinning with the shared rotation, carried by the player, falling and bouncing
// when a box launches them. Their models are named after the records.
constexpr float kNozzleItemParams[kMapObjPhysicalCount] = {0.35f, 0.5f, 0.6f, 1.0f, 0.5f, 0.95f, 0.99f};
// The list above gives seven numbers. The language fills the rest up to kMapObjPhysicalCount with
// zeros; the count is at least 13, since the barrels list that many.
constexpr MapObjPhysicalInfo kNozzleItemPhysical = {kMapObjPhysicalCount, kNozzleItemParams, 0};
// Leaves the animation list out, which is how a model named after the record is asked for. A list
// of no entries, as in kEmptyAnim, is used for objects without a model instead.
constexpr MapObjData nozzleItemRecord(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = kItemManager, .groupName = kItemGroup, .hit = &kItemHit,
          .physical = &kNozzleItemPhysical, .shadowSize = 50.0f, .flags = 0x8100100};
}
// The three nozzles differ only in name and kind, so each kind must stay distinct for code that
// tells them apart by it.
constexpr MapObjData kNormalNozzleItem = nozzleItemRecord("normal_nozzle_item", 0x20000026);
constexpr MapObjData kRocketNozzleItem = nozzleItemRecord("rocket_nozzle_item", 0x20000022);
constexpr MapObjData kBackNozzleItem = nozzleItemRecord("back_nozzle_item", 0x2000002A);

// The creature's egg: carried by the player, falling when dropped. The model is "eggTarbo.bmd".
constexpr MapObjAnimEntry kEggEntries[] = {{"eggTarbo.bmd", nullptr, 0, nullptr, nullptr}};
// One entry and one model, shared by both egg records; this is why "eggTarboEvent" shows the model
// of "eggTarbo" and needs no file of its own name.
constexpr MapObjAnimInfo kEggAnim = {1, 1, kEggEntries};
constexpr MapObjHitSize kEggSize[] = {{80.0f, 120.0f, 80.0f, 120.0f}};
// Its attack meets the player and the map objects: a fruit carried, thrown or lying against it
// is what it checks.
constexpr MapObjHitInfo kEggHit = {1, 0xC0000000u, 0.0f, kEggSize};
// Like the coins' numbers except for the second and third, which are 0 here and 0.5 and 0.6 there.
constexpr float kEggParams[kMapObjPhysicalCount] = {0.35f, 0.0f, 0.0f, 1.0f, 0.5f, 0.95f, 0.99f};
constexpr MapObjPhysicalInfo kEggPhysical = {kMapObjPhysicalCount, kEggParams, 0};
// Both eggs have kind 0x20000009, so countObjOfKind counts them together; only the name separates
// them.
constexpr MapObjData eggRecord(const char* name) {
  return {.name = name, .actorKind = 0x20000009, .managerName = kItemManager, .groupName = kItemGroup,
          .anim = &kEggAnim, .hit = &kEggHit, .physical = &kEggPhysical, .shadowSize = 80.0f, .flags = 0x100000};
}
constexpr MapObjData kEggTarbo = eggRecord("eggTarbo");
constexpr MapObjData kEggTarboEvent = eggRecord("eggTarboEvent");
// Only slot 4 has a sound. The unused slots are written out, because slots left off the end would
// become 0 and not kNo.
constexpr std::uint32_t kCoinSoundIds[kMapObjSoundCount] = {kNo, kNo, kNo, kNo, 18498, kNo, kNo, kNo, kNo, kNo};
constexpr MapObjSoundInfo kCoinSounds = {kMapObjSoundCount, kCoinSoundIds};
// The same numbers as the nozzle items', but in an array of their own, so the coins can be tuned
// without touching the nozzles.
constexpr float kCoinParams[kMapObjPhysicalCount] = {0.35f, 0.5f, 0.6f, 1.0f, 0.5f, 0.95f, 0.99f};
constexpr MapObjPhysicalInfo kCoinPhysical = {kMapObjPhysicalCount, kCoinParams, 0};
// Compared with a nozzle item, a coin adds the sound list and the flags 0x44000: 0x8100100 plus
// 0x44000 is 0x8144100.
constexpr MapObjData coinRecord(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = kItemManager, .groupName = kItemGroup, .hit = &kItemHit,
          .sound = &kCoinSounds, .physical = &kCoinPhysical, .shadowSize = 50.0f, .flags = 0x8144100};
}
// The same value as HideObjInfo::kCoinKind. An appearance point limits the life of items of this
// kind only, so the red and blue kinds below keep their own life time.
constexpr MapObjData kCoin = coinRecord("coin", 0x2000000E);
// The red and blue coins as the yellow one, under their own kinds; their models are named after the
// records ("coin_red.bmd", "coin_blue.bmd"). The plain form would leave them without a model and
// without hit flags, so that nothing could ever take them.
constexpr MapObjData kCoinRed = coinRecord("coin_red", 0x2000000F);
constexpr MapObjData kCoinBlue = coinRecord("coin_blue", 0x20000010);
// In the item group with the items' hit size, yet under the shine manager. A given record is
// copied as it stands, so buildTable does not move it to the item manager despite its item kind.
constexpr MapObjData kShine = {.name = "shine", .actorKind = 0x20000013, .managerName = kShineManager,
                               .groupName = kItemGroup, .anim = &kEmptyAnim, .hit = &kItemHit,
                               .shadowSize = 50.0f, .flags = 0x4000};

// The wooden barrels: normal and broken models, the break with its sound animation, the roll.
constexpr MapObjAnimEntry kBarrelEntries[] = {
    {"barrel_normal.bmd", nullptr, 0, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
    {"barrel_crash.bmd", "barrel_crash", 0, nullptr, "/scene/mapObj/barrel_crash.bas"},
    {nullptr, nullptr, 0, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
    {"barrel_normal.bmd", "barrel_rot", 0, nullptr, "/scene/mapObj/barrel_rot.bas"},
    {nullptr, nullptr, 0, nullptr, nullptr},
};
// Seven entries but two models, because "barrel_normal.bmd" stands in both entry 0 and entry 5.
// The break is entry 2 and the roll entry 5; the empty entries hold these positions.
constexpr MapObjAnimInfo kBarrelAnim = {7, 2, kBarrelEntries};
// Standing, carried, and the sinking sizes (entry 2: how deep it sinks, the goop it cleans).
constexpr MapObjHitSize kBarrelSizes[] = {
    {80.0f, 130.0f, 80.0f, 130.0f}, {80.0f, 130.0f, 80.0f, 130.0f}, {120.0f, 100.0f, 80.0f, 150.0f}};
// The count of 3 must match the rows above: the sinking size is the third row, and a count of 2
// would leave it out.
constexpr MapObjHitInfo kBarrelHit = {3, 0x80000000u, 0.0f, kBarrelSizes};
// The same collision file twice, as two kinds of body: 2 is the kind that the bridge boards use
// for a body moved each frame, 1 the kind of the blocks and switches.
constexpr MapObjCollisionEntry kBarrelBodies[] = {{"barrel", 2}, {"barrel", 1}};
constexpr MapObjCollisionInfo kBarrelCollision = {2, 2, kBarrelBodies};
// Slots 1, 2, 5 and 8 are filled. Slots 2 and 5 have the same positions as the break and roll
// entries of the animation list, and 14346 is also the sound of the bursting basket.
constexpr std::uint32_t kBarrelSoundIds[kMapObjSoundCount] = {kNo, 14338, 14346, kNo, kNo, 14347, kNo, kNo, 14354, kNo};
constexpr MapObjSoundInfo kBarrelSounds = {kMapObjSoundCount, kBarrelSoundIds};
// The one list with thirteen numbers. The last two, 3.5 and 20, are the ones that the shorter
// lists leave at 0.
constexpr float kBarrelParams[kMapObjPhysicalCount] = {0.35f, 0.0f, 0.0f, 0.0f, 0.95f, 0.95f, 1.0f,
                                                       0.0f,  0.0f, 0.0f, 0.0f, 3.5f,  20.0f};
constexpr MapObjPhysicalInfo kBarrelPhysical = {kMapObjPhysicalCount, kBarrelParams, 0};
// Names the standing model again, so a renamed barrel model has to be changed here as well as in
// the animation list.
constexpr MapObjFloatInfo kBarrelFloat = {0.25f, 10.0f, "barrel_normal.bmd"};
// Not const: initMapObj fills the run-time members.
MapObjJointModelInfo kBarrelJointModel = {"/scene/mapObj/barrel_offset.bmd", "barrel_center"};
// The three barrels share every part, the changeable joint model included, so what is filled in
// there for one barrel is seen by the others. Only the name, kind, manager and flags differ.
constexpr MapObjData barrelRecord(const char* name, std::uint32_t kind, const char* manager, std::uint32_t flags) {
  return {.name = name, .actorKind = kind, .managerName = manager, .groupName = kEnemyGroup, .anim = &kBarrelAnim,
          .hit = &kBarrelHit, .collision = &kBarrelCollision, .sound = &kBarrelSounds,
          .physical = &kBarrelPhysical, .floatInfo = &kBarrelFloat, .jointModel = &kBarrelJointModel,
          .shadowSize = 80.0f, .flags = flags};
}
// 0x1390000 is 0x1310000 plus 0x80000, the bit that brings the barrel back.
constexpr MapObjData kWoodBarrel = barrelRecord("wood_barrel", 0x4000005A, kRideManager, 0x1390000);
// Without 0x80000: it does not come back.
constexpr MapObjData kWoodBarrelOnce = barrelRecord("wood_barrel_once", 0x4000005A, kRideManager, 0x1310000);
// A kind and a manager of its own, but the flags of the barrel that does not come back.
constexpr MapObjData kBarrelOil = barrelRecord("barrel_oil", 0x4000005C, kTerrainManager, 0x1310000);

constexpr MapObjAnimEntry kBananaTreeEntries[] = {{"BananaTree.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBananaTreeAnim = {1, 1, kBananaTreeEntries};
// The first pair is a wide cylinder of 700 by 1600, the second a narrow one of 80 by 700.
constexpr MapObjHitSize kBananaTreeSize[] = {{700.0f, 1600.0f, 80.0f, 700.0f}};
// Sizes without any category bit: unlike the palm of leaves, the tree does not look for the player
// with its hit.
constexpr MapObjHitInfo kBananaTreeHit = {1, 0, 0.0f, kBananaTreeSize};
// Body kind 2, as for the bridge boards, and not the kind 1 of the blocks.
constexpr MapObjCollisionEntry kBananaTreeBodies[] = {{"BananaTree", 2}};
constexpr MapObjCollisionInfo kBananaTreeCollision = {1, 1, kBananaTreeBodies};
// The tree manager is named outright, because the plain form would put the tree under the terrain
// manager.
constexpr MapObjData kBananaTree = {.name = "BananaTree", .actorKind = 0x40000039, .managerName = kTreeManager,
                                    .groupName = kObjectGroup, .anim = &kBananaTreeAnim, .hit = &kBananaTreeHit,
                                    .collision = &kBananaTreeCollision, .flags = 0x4D40};

// Only the third number, a radius of 10, is above 0; the heights are left at 0.
constexpr MapObjHitSize kPoleSize[] = {{0.0f, 0.0f, 10.0f, 0.0f}};
constexpr MapObjHitInfo kPoleHit = {1, 0, 0.0f, kPoleSize};
constexpr MapObjData kPoleNormal = {.name = "PoleNormal", .actorKind = 0x4000002F, .managerName = kTerrainManager,
                                    .groupName = kObjectGroup, .anim = &kEmptyAnim, .hit = &kPoleHit,
                                    .flags = 0x1C0};

constexpr MapObjHitSize kCraneSize[] = {{2050.0f, 1700.0f, 0.0f, 0.0f}};
// The player's bit together with 0x10000000, and 600 as the third number, which is 0 in every
// other hit info here.
constexpr MapObjHitInfo kCraneHit = {1, 0x90000000u, 600.0f, kCraneSize};
constexpr MapObjCollisionEntry kCraneBodies[] = {{"crane", 1}};
constexpr MapObjCollisionInfo kCraneCollision = {1, 1, kCraneBodies};
// The kind is shared with "crane180Scene1", "crane90Scene2" and "craneUpDown", which take it from
// kQuotedKinds. Those three get plain records, so the hit and the collision belong to "crane"
// alone.
constexpr MapObjData kCrane = {.name = "crane", .actorKind = 0x400000B4, .managerName = kTerrainManager,
                               .groupName = kObjectGroup, .hit = &kCraneHit, .collision = &kCraneCollision,
                               .flags = 0x907};

constexpr MapObjAnimEntry kDokanGateEntries[] = {{"efDokanGate.bmd", "efdokangate", 4, nullptr, nullptr}};
// Its single entry has a model and an animation, and a 4 where every other entry in these lists
// has 0.
constexpr MapObjAnimInfo kDokanGateAnim = {1, 1, kDokanGateEntries};
// No hit info is given at all, in contrast to records that point to the zero hit.
constexpr MapObjData kDokanGate = {.name = "DokanGate", .actorKind = 0x40000084, .managerName = kTerrainManager,
                                   .groupName = kObjectGroup, .anim = &kDokanGateAnim, .flags = 0x8000};

constexpr MapObjAnimEntry kTurnLiftEntries[] = {{"TurnLift.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kTurnLiftAnim = {1, 1, kTurnLiftEntries};
// The body has the model's name without the extension; renaming one does not rename the other.
constexpr MapObjCollisionEntry kTurnLiftBodies[] = {{"TurnLift", 1}};
constexpr MapObjCollisionInfo kTurnLiftCollision = {1, 1, kTurnLiftBodies};
// Not const: initMapObj fills the run-time members.
MapObjJointAnimInfo kTurnLiftPath = {"/scene/mapObj/TurnLift.bck"};
// The record is constant but points to a changeable path info. Copying the record into the table
// copies the pointer, so what is filled in later reaches the one shared object.
constexpr MapObjData kTurnLift = {.name = "ex1_turn_lift", .actorKind = 0x40000262, .managerName = kTerrainManager,
                                  .groupName = kObjectGroup, .anim = &kTurnLiftAnim,
                                  .collision = &kTurnLiftCollision, .jointAnim = &kTurnLiftPath, .flags = 0x801};

// The block a hip drop breaks: its model, a box of collision the player stands on, and a hit
// cylinder reaching above its top, so that the player landing there touches it.
constexpr MapObjAnimEntry kBreakableBlockEntries[] = {{"breakable_block.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBreakableBlockAnim = {1, 1, kBreakableBlockEntries};
// The height of 250 is the part that has to stay above the top of the block; lower it to the top
// or below, and a player standing there no longer touches the hit.
constexpr MapObjHitSize kBreakableBlockSize[] = {{150.0f, 250.0f, 0.0f, 0.0f}};
constexpr MapObjHitInfo kBreakableBlockHit = {1, 0x80000000u, 0.0f, kBreakableBlockSize};
constexpr MapObjCollisionEntry kBreakableBlockBodies[] = {{"breakable_block", 1}};
constexpr MapObjCollisionInfo kBreakableBlockCollision = {1, 1, kBreakableBlockBodies};
// "superruvio_block" and "sand_block" have the same kind but no record here, so they get the plain
// form, without model or collision.
constexpr MapObjData kBreakableBlock = {.name = "breakable_block", .actorKind = 0x400002BC,
                                        .managerName = kTerrainManager, .groupName = kObjectGroup,
                                        .anim = &kBreakableBlockAnim, .hit = &kBreakableBlockHit,
                                        .collision = &kBreakableBlockCollision};

// The final arena's tub: its model and the three steps of its overturn; never clipped (wider than
// any clip sphere).
constexpr MapObjAnimEntry kBathEntries[] = {
    {"bath.bmd", nullptr, 0, nullptr, nullptr},
    {nullptr, "bath_overturn1", 0, nullptr, nullptr},
    {nullptr, "bath_overturn2", 0, nullptr, nullptr},
    {nullptr, "bath_overturn3", 0, nullptr, nullptr},
};
// Four entries with one model: the three steps name only an animation, to be played on the model
// of entry 0.
constexpr MapObjAnimInfo kBathAnim = {4, 1, kBathEntries};
// Kind 0 is a placeholder. No fixed kind is listed for "bath", so buildTable gives it
// kPlainKindBase plus its position among the names.
constexpr MapObjData kBath = {.name = "bath", .actorKind = 0, .managerName = kTerrainManager,
                              .groupName = kObjectGroup, .anim = &kBathAnim, .hit = &kZeroHit, .flags = 0x1};
// The tub's grips: the tub makes, moves and draws them on its manager's files, so they join no
// manager of their own; their standing and break poses.
constexpr MapObjAnimEntry kStandBreakEntries[] = {
    {"stand_break.bmd", "stand_break0", 0, nullptr, nullptr}, {nullptr, "stand_break1", 0, nullptr, nullptr},
    {nullptr, "stand_break2", 0, nullptr, nullptr},           {nullptr, "stand_break3", 0, nullptr, nullptr},
    {nullptr, "stand_break4", 0, nullptr, nullptr},
};
// As with the tub, only the first entry has the model; the other four poses name their animation
// alone.
constexpr MapObjAnimInfo kStandBreakAnim = {5, 1, kStandBreakEntries};
// Leaves the manager and the group out on purpose. As a given record it is copied unchanged, so
// buildTable does not fill them in as it does for the plain form.
constexpr MapObjData kStandBreak = {.name = "stand_break", .actorKind = 0, .anim = &kStandBreakAnim, .hit = &kZeroHit,
                                    .flags = 0x1};

// The red-coin switch: its model with the press animation, and the collision the hip drop lands on
// (the landing presses it through the ground's owner).
constexpr MapObjAnimEntry kRedCoinSwitchEntries[] = {{"RedCoinSwitch.bmd", nullptr, 0, nullptr, nullptr}};
// The entry names no animation: RedCoinSwitch starts "redcoinswitch" by name when it is pressed,
// so the switch stands still until then.
constexpr MapObjAnimInfo kRedCoinSwitchAnimList = {1, 1, kRedCoinSwitchEntries};
// 120 wide and 150 high; the second pair is 0.
constexpr MapObjHitSize kRedCoinSwitchSize[] = {{120.0f, 150.0f, 0.0f, 0.0f}};
constexpr MapObjHitInfo kRedCoinSwitchHit = {1, 0x80000000u, 0.0f, kRedCoinSwitchSize};
// Body kind 1. RedCoinSwitch takes the collision away once it is pressed, so this body exists only
// until then.
constexpr MapObjCollisionEntry kRedCoinSwitchBodies[] = {{"RedCoinSwitch", 1}};
constexpr MapObjCollisionInfo kRedCoinSwitchCollision = {1, 1, kRedCoinSwitchBodies};
// The kind is also in kQuotedKinds with the same value. The one written here is used, so a change
// has to be made in both places to keep them equal.
constexpr MapObjData kRedCoinSwitch = {.name = "RedCoinSwitch", .actorKind = 0x40000022,
                                       .managerName = kTerrainManager, .groupName = kObjectGroup,
                                       .anim = &kRedCoinSwitchAnimList, .hit = &kRedCoinSwitchHit,
                                       .collision = &kRedCoinSwitchCollision};

// The invisible stage exit: no model, a hit cylinder the player walks into.
constexpr MapObjHitSize kChangeStageSize[] = {{150.0f, 300.0f, 0.0f, 0.0f}};
// The player's bit is what makes the exit work: with no model and no collision, the hit is its
// only contact with the player.
constexpr MapObjHitInfo kChangeStageHit = {1, 0x80000000u, 0.0f, kChangeStageSize};
// "ChangeStageMerrygoround" has the same kind, but it gets a plain record with a zero hit.
constexpr MapObjData kChangeStage = {.name = "ChangeStage", .actorKind = 0x40000050, .managerName = kTerrainManager,
                                     .groupName = kObjectGroup, .anim = &kEmptyAnim, .hit = &kChangeStageHit};

// The coconut: its model, a hit cylinder the player lifts it by, the ball's physics; it checks walls
// and can be taken (0x10000, 0x100000).
constexpr MapObjAnimEntry kCoconutEntries[] = {{"FruitCoconut.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kCoconutAnim = {1, 1, kCoconutEntries};
// The first pair, 60 by 80, is wider than the second, 40 by 80.
constexpr MapObjHitSize kCoconutSize[] = {{60.0f, 80.0f, 40.0f, 80.0f}};
constexpr MapObjHitInfo kCoconutHit = {1, 0x80000000u, 0.0f, kCoconutSize};
constexpr float kCoconutParams[kMapObjPhysicalCount] = {0.35f, 0.5f, 0.6f, 1.0f, 0.5f, 0.95f, 0.99f};
// The zero after the list stands in every physical info here; the count is the full array length,
// so the zeros at its end are included.
constexpr MapObjPhysicalInfo kCoconutPhysical = {kMapObjPhysicalCount, kCoconutParams, 0};
// 0x110000 is just the two bits named above added together.
constexpr MapObjData kFruitCoconut = {.name = "FruitCoconut", .actorKind = 0x40000390, .managerName = kTerrainManager,
                                      .groupName = kObjectGroup, .anim = &kCoconutAnim, .hit = &kCoconutHit,
                                      .physical = &kCoconutPhysical, .flags = 0x110000};
// The durian: the coconut's hit and physics with a model of its own.
constexpr MapObjAnimEntry kDurianEntries[] = {{"FruitDurian.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kDurianAnim = {1, 1, kDurianEntries};
// Points to the coconut's hit and physics and does not copy them, so tuning the coconut changes
// the durian too.
constexpr MapObjData kFruitDurian = {.name = "FruitDurian", .actorKind = 0x40000393, .managerName = kTerrainManager,
                                     .groupName = kObjectGroup, .anim = &kDurianAnim, .hit = &kCoconutHit,
                                     .physical = &kCoconutPhysical, .flags = 0x110000};

// The slot machine: no model of its own here, a hit cylinder the player walks into (its damage
// radius gives the drums' width) and the kind the slot drums are made for.
constexpr MapObjHitSize kSlotDrumSize[] = {{120.0f, 300.0f, 300.0f, 300.0f}};
// Looks for the player by the first pair, 120 by 300, while the third number, 300, is the width
// used for the drums. The two can be changed independently.
constexpr MapObjHitInfo kSlotDrumHit = {1, 0x80000000u, 0.0f, kSlotDrumSize};
constexpr MapObjData kSlotDrum = {.name = "srotdram", .actorKind = 0x4000019B, .managerName = kTerrainManager,
                                  .groupName = kObjectGroup, .anim = &kEmptyAnim, .hit = &kSlotDrumHit};

// The harbour's water mill: a hit cylinder the player runs in.
constexpr MapObjHitSize kRedarWatermillSize[] = {{250.0f, 400.0f, 0.0f, 0.0f}};
// The cylinder, 250 by 400, looks for the player only; the second pair is 0.
constexpr MapObjHitInfo kRedarWatermillHit = {1, 0x80000000u, 0.0f, kRedarWatermillSize};
constexpr MapObjData kRedarWatermill = {.name = "redarWatermill", .actorKind = 0x400000BD,
                                        .managerName = kTerrainManager, .groupName = kObjectGroup,
                                        .anim = &kEmptyAnim, .hit = &kRedarWatermillHit};

// The bridge's boards: a plank model, the plank's collision the player walks on (a per-frame body,
// moved as the board bobs) and a hit cylinder over it. Kind 0: the table gives the name's own kind.
constexpr MapObjAnimEntry kBridgeBoardEntries[] = {{"HangingBridgeBoard.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBridgeBoardAnim = {1, 1, kBridgeBoardEntries};
// Wide and low, 300 by 100, to cover the plank and the space just above it.
constexpr MapObjHitSize kBridgeBoardSize[] = {{300.0f, 100.0f, 0.0f, 0.0f}};
constexpr MapObjHitInfo kBridgeBoardHit = {1, 0x80000000u, 0.0f, kBridgeBoardSize};
// The 2 is what makes the body follow the board. With a 1, as the fixed blocks have, it would not
// be the per-frame kind.
constexpr MapObjCollisionEntry kBridgeBoardBodies[] = {{"HangingBridgeBoard", 2}};
constexpr MapObjCollisionInfo kBridgeBoardCollision = {1, 1, kBridgeBoardBodies};
// No fixed kind is listed for this name, so it gets one from its position in kRecordNames and
// keeps it only as long as the names before it stay in place.
constexpr MapObjData kHangingBridgeBoard = {.name = "HangingBridgeBoard", .actorKind = 0,
                                            .managerName = kTerrainManager, .groupName = kObjectGroup,
                                            .anim = &kBridgeBoardAnim, .hit = &kBridgeBoardHit,
                                            .collision = &kBridgeBoardCollision};

// The palm of leaves alone: no model or trunk collision (its leaves load their own bodies), a hit
// cylinder reaching over the leaves, so that the player standing on one touches the tree.
constexpr MapObjHitSize kPalmLeafSize[] = {{700.0f, 1000.0f, 20.0f, 1000.0f}};
// The first pair spreads 700 around the trunk, the second only 20, both 1000 high.
constexpr MapObjHitInfo kPalmLeafHit = {1, 0x80000000u, 0.0f, kPalmLeafSize};
// The kind is written here and in kQuotedKinds with the same value; the record's own, not being 0,
// is the one taken.
constexpr MapObjData kPalmLeaf = {.name = "palmLeaf", .actorKind = 0x40000038, .managerName = kTerrainManager,
                                  .groupName = kObjectGroup, .anim = &kEmptyAnim, .hit = &kPalmLeafHit};

// The coin fish: its model, whose joints carry the items.
constexpr MapObjAnimEntry kCoinFishEntries[] = {{"CoinFish.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kCoinFishAnim = {1, 1, kCoinFishEntries};
// The zero hit means that the fish itself never looks for the player.
constexpr MapObjData kCoinFish = {.name = "CoinFish", .actorKind = 0x40000232, .managerName = kTerrainManager,
                                  .groupName = kObjectGroup, .anim = &kCoinFishAnim, .hit = &kZeroHit};

// The one-up mushrooms as the items they are: the plain form would leave them without hit flags,
// so that the player could never take them. Their models are named after the records.
constexpr MapObjData mushroomRecord(const char* name) {
  // The three mushrooms share one kind, so counting by kind gives their total and only the name
  // says which one it is. Physics, sounds and flags are left out, unlike for the coins.
  return {.name = name, .actorKind = 0x20000005, .managerName = kItemManager, .groupName = kItemGroup,
          .hit = &kItemHit, .shadowSize = 50.0f};
}
constexpr MapObjData kMushroom1up = mushroomRecord("mushroom1up");
constexpr MapObjData kMushroom1upR = mushroomRecord("mushroom1upR");
constexpr MapObjData kMushroom1upX = mushroomRecord("mushroom1upX");

// The title's file blocks: ready and locked (entries 0 and 1) show their model; the hero's jump
// from below meets their cylinder.
constexpr MapObjHitSize kFileBlockSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
// Both pairs are 100 by 100, unlike the blocks above, whose second pair is 0.
constexpr MapObjHitInfo kFileBlockHit = {1, 0x80000000u, 0.0f, kFileBlockSize};
constexpr MapObjAnimEntry kFileBlockAEntries[] = {{"FileLoadBlockA.bmd", nullptr, 0, nullptr, nullptr},
                                                  {"FileLoadBlockA.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimEntry kFileBlockBEntries[] = {{"FileLoadBlockB.bmd", nullptr, 0, nullptr, nullptr},
                                                  {"FileLoadBlockB.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimEntry kFileBlockCEntries[] = {{"FileLoadBlockC.bmd", nullptr, 0, nullptr, nullptr},
                                                  {"FileLoadBlockC.bmd", nullptr, 0, nullptr, nullptr}};
// The model is listed in both entries so that the block shows in either state; being the same
// file, it counts as one model, hence 2 and 1.
constexpr MapObjAnimInfo kFileBlockAnims[] = {{2, 1, kFileBlockAEntries}, {2, 1, kFileBlockBEntries},
                                              {2, 1, kFileBlockCEntries}};
// The index i picks the animation list and must be 0, 1 or 2. No kind is written, so each block
// gets one from its position in the names, and the three kinds differ.
constexpr MapObjData fileBlockRecord(const char* name, int i) {
  return {.name = name, .managerName = kTerrainManager, .groupName = kObjectGroup, .anim = &kFileBlockAnims[i],
          .hit = &kFileBlockHit, .flags = 0x1};
}
constexpr MapObjData kFileLoadBlockA = fileBlockRecord("FileLoadBlockA", 0);
constexpr MapObjData kFileLoadBlockB = fileBlockRecord("FileLoadBlockB", 1);
constexpr MapObjData kFileLoadBlockC = fileBlockRecord("FileLoadBlockC", 2);

// Serves twice: as the record of "no_data" itself and as the pattern for every name without a
// given record. It has no group; buildTable adds one to the copies, while "no_data" keeps none.
constexpr MapObjData kNoData = {.name = "no_data", .actorKind = 0x40000023, .managerName = kTerrainManager,
                                .anim = &kEmptyAnim, .hit = &kZeroHit};

// The hiding object: no model, a cylinder the player jumps into from below. The wood box: its
// model and collision box, broken by a hip drop on it.
constexpr MapObjHitSize kHideObjSize[] = {{120.0f, 100.0f, 120.0f, 100.0f}};
// Both pairs are 120 by 100, and the player's bit is set, because this cylinder is the only way to
// find the object.
constexpr MapObjHitInfo kHideObjHit = {1, 0x80000000u, 0.0f, kHideObjSize};
// Kind 0 with no fixed kind listed for the name, so the position decides it. "WaterHitHideObj" and
// the other hiding names are not given here and get the plain form.
constexpr MapObjData kHideObj = {.name = "HideObj", .actorKind = 0, .managerName = kTerrainManager,
                                 .groupName = kObjectGroup, .anim = &kEmptyAnim, .hit = &kHideObjHit};
constexpr MapObjAnimEntry kWoodBoxEntries[] = {{"WoodBox.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kWoodBoxAnim = {1, 1, kWoodBoxEntries};
constexpr MapObjHitSize kWoodBoxSize[] = {{100.0f, 120.0f, 0.0f, 0.0f}};
constexpr MapObjHitInfo kWoodBoxHit = {1, 0x80000000u, 0.0f, kWoodBoxSize};
constexpr MapObjCollisionEntry kWoodBoxBodies[] = {{"WoodBox", 1}};
constexpr MapObjCollisionInfo kWoodBoxCollision = {1, 1, kWoodBoxBodies};
// Kind 0 again, but here kQuotedKinds has an entry, and the finished record gets 0x4000001C.
constexpr MapObjData kWoodBox = {.name = "WoodBox", .actorKind = 0, .managerName = kTerrainManager,
                                 .groupName = kObjectGroup, .anim = &kWoodBoxAnim, .hit = &kWoodBoxHit,
                                 .collision = &kWoodBoxCollision};

// A record counts only when it is listed here; one left out still compiles, but its name then gets
// the plain form. The order is free, because the search goes by name and takes the first match.
constexpr const MapObjData* kGiven[] = {&kBottleLarge, &kNozzleBox, &kCoin,        &kShine,     &kWoodBarrel,
                                        &kWoodBarrelOnce, &kBarrelOil, &kBananaTree, &kPoleNormal, &kCrane,
                                        &kDokanGate,   &kTurnLift, &kNoData, &kBath, &kStandBreak, &kNormalNozzleItem, &kRocketNozzleItem,
                                        &kBackNozzleItem, &kEggTarbo, &kEggTarboEvent, &kCoinRed, &kCoinBlue,
                                        &kBreakableBlock, &kRedCoinSwitch, &kChangeStage, &kFruitCoconut, &kFruitDurian,
                                        &kSlotDrum, &kRedarWatermill, &kHangingBridgeBoard, &kPalmLeaf,
                                        &kCoinFish, &kHideObj, &kWoodBox, &kMushroom1up, &kMushroom1upR, &kMushroom1upX,
                                        &kFileLoadBlockA, &kFileLoadBlockB, &kFileLoadBlockC};

// ---- Kinds other parts of the game rely on -----------------------------------------------------
struct QuotedKind {
  // Must match the spelling in kRecordNames exactly, upper and lower case included; an entry that
  // matches no name has no effect.
  const char* name;
  std::uint32_t kind;
};
// Used when a name has no given record, or one with kind 0; a kind written in a given record wins
// over this list. Several names may share a kind, as the six flowers do. If a name stood here
// twice, the later entry would count, because the search does not stop at the first match.
constexpr QuotedKind kQuotedKinds[] = {
    {"ruvio_cap", 0x2000003C},
    {"palmNormal", 0x40000034}, {"palmOugi", 0x40000035}, {"palmSago", 0x40000036}, {"palmNatume", 0x40000037},
    {"palmLeaf", 0x40000038}, {"CoinFish", 0x40000232},
    {"merry", 0x4000012C}, {"FerrisWheel", 0x4000012D}, {"FerrisGondola", 0x4000012E}, {"viking", 0x4000012F},
    {"RedazDoor", 0x40000130}, {"RedazDoorOpen", 0x40000130}, {"balloonGraskJr", 0x40000132},
    {"ShellCup", 0x40000133}, {"merry_egg", 0x40000135}, {"merry_pole", 0x40000136}, {"Coaster", 0x40000139},
    {"ChangeStageMerrygoround", 0x40000050}, {"amiking", 0x10000034}, {"WaterRecoverObj", 0x20000002},
    {"bottle_short", 0x20000001},
    {"mushroom1up", 0x20000005}, {"mushroom1upR", 0x20000005}, {"mushroom1upX", 0x20000005},
    {"FruitCoconut", 0x40000390}, {"FruitPapaya", 0x40000391}, {"FruitPine", 0x40000392},
    {"FruitDurian", 0x40000393}, {"FruitBanana", 0x40000394}, {"RedPepper", 0x40000395},
    {"FruitCoverPine", 0x40000396}, {"football", 0x40000064}, {"coconut_ball", 0x40000064}, {"manhole", 0x4000000B},
    {"WoodBox", 0x4000001C}, {"ArrowBoardLR", 0x4000001B}, {"ArrowBoardUp", 0x4000001B},
    {"ArrowBoardDown", 0x4000001B}, {"Moyasi", 0x4000003C}, {"flowerOrange", 0x40000048},
    {"flowerPink", 0x40000048}, {"flowerPurple", 0x40000048}, {"flowerRed", 0x40000048},
    {"flowerYellow", 0x40000048}, {"flowerSunflower", 0x40000048}, {"fence_revolve_inner", 0x4000006A},
    {"MiniWindmillL", 0x400000A0}, {"MiniWindmillS", 0x400000A0}, {"LeafBoat", 0x4000009C},
    {"LeafBoatRotten", 0x400000A5}, {"watermelon", 0x400000D0}, {"WatermelonStatic", 0x400000DB},
    {"mirrorL", 0x400000CF}, {"mirrorM", 0x400000CF}, {"mirrorS", 0x400000CF}, {"SandCastle", 0x400000D3},
    {"SandLeaf", 0x400000CA}, {"SandLeafBase00", 0x400000CB}, {"SandLeafBase01", 0x400000CB},
    {"SandLeafBase02", 0x400000CB}, {"SandLeafBase03", 0x400000CB}, {"SandBomb", 0x400000CC},
    {"SandBombBase00", 0x400000CD}, {"SandBombBaseMushroom", 0x400000CD}, {"SandBombBasePyramid", 0x400000CD},
    {"SandBombBaseShit", 0x400000CD}, {"SandBombBaseStar", 0x400000CD}, {"SandBombBaseTurtle", 0x400000CD},
    {"SandBombBaseFoot", 0x400000CE}, {"SandBombBaseHand", 0x400000CE}, {"SandBombBaseStairs", 0x400000CE},
    {"EXskyTumiki", 0x40000263}, {"EXskyWindow", 0x40000263}, {"EXskySenro", 0x40000263},
    {"breakable_block", 0x400002BC}, {"superruvio_block", 0x400002BC}, {"sand_block", 0x400002BC},
    {"lean_block", 0x400002BF}, {"lean_direct_block", 0x400002BF}, {"lean_indirect_block", 0x400002BF},
    {"IceBlock", 0x400002C1}, {"TelesaBlock", 0x400002C4}, {"JuiceBlock", 0x400002C6},
    {"SuperHipDropBlock", 0x400002C8}, {"BrickBlock", 0x400002C2}, {"WaterMelonBlock", 0x400002C3}, {"dptWeathercock", 0x4000007E},
    {"ChangeStage", 0x40000050}, {"door", 0x4000002C}, {"doorHotel", 0x4000002C}, {"ObjSwitch", 0x40000021},
    {"RedCoinSwitch", 0x40000022},
    {"casinorulet", 0x4000019A}, {"rulet00", 0x4000019A}, {"rulet01", 0x4000019A}, {"rulet02", 0x4000019A},
    {"srotdram", 0x4000019B}, {"pazul", 0x4000019C}, {"Closet", 0x4000019F}, {"ChestRevolve", 0x400001A0},
    {"PictureRudoza", 0x400001A2}, {"PanelRevolve", 0x400001A4}, {"Donchou", 0x400001A7},
    {"SakuCasino", 0x400001A8}, {"ZezozebossWall", 0x400001A8}, {"ZezozeCasinoRoof", 0x400001A8},
    {"crane180Scene1", 0x400000B4}, {"crane90Scene2", 0x400000B4}, {"craneUpDown", 0x400000B4},
    {"redarWatermill", 0x400000BD}, {"redarSwitch", 0x400000C1}, {"redarSwitchShine", 0x400000C2},
    {"SurfGesoRed", 0x400000C5}, {"SurfGesoYellow", 0x400000C6}, {"SurfGesoGreen", 0x400000C7},
    {"ShiningStone", 0x400000D1}, {"RozuvBlockRotate", 0x400000D4}, {"RozuvYacht00", 0x400000D8},
    {"RozuvYacht01", 0x400000D8}, {"RozuvYacht02", 0x400000D8}, {"SandBird", 0x400000C9},
    {"SandBirdBlock", 0x400002C9}, {"GoalWatermelon", 0x400000DA}, {"SandEggNormal", 0x400000D5},
    {"SandEggBroken", 0x400000D5},
    {"ChipShine", 0x40000012}, {"GraskJrSignM", 0x40000013}, {"SignCircle", 0x40000018}, {"SignCross", 0x40000019},
    {"SignTriangle", 0x4000001A}, {"star_sign", 0x40000020}, {"PosterRudoza", 0x400001A1},
    {"lamptrapspike", 0x4000001E}, {"lamptrapiron", 0x4000001D},
};

// Kinds of the names nothing relies on: one each, apart from every kind the game names.
constexpr std::uint32_t kPlainKindBase = 0x40001000;

// The records and the list of pointers to them in one object, so both live equally long.
struct Table {
  MapObjData records[kMapObjRecordCount];
  // One more than the records, for the end record.
  const MapObjData* pointers[kMapObjRecordCount + 1];
};

// Compares the text and not the pointers, as the two names are separate literals. Null tells
// buildTable to use the plain form.
const MapObjData* givenRecord(const char* name) {
  for (const MapObjData* r : kGiven)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

// Goes through the names once and joins three sources: the given records, the fixed kinds and the
// plain form. Each name ends up with a record and a nonzero kind, whether or not anything is known
// about it.
Table* buildTable() {
  // Static, so the pointers handed out stay valid until the program ends, and the large table does
  // not sit on the stack.
  static Table table;
  // Catches a name added or lost without a change of the count; fewer names would leave null
  // pointers, more would be cut off.
  static_assert(std::size(kRecordNames) == kMapObjRecordCount);
  for (std::uint32_t i = 0; i < kMapObjRecordCount; ++i) {
    const char* name = kRecordNames[i];
    // The start value, kept when no fixed kind is found. "watergun_item" is at index 3 and in
    // neither list, so it gets 0x40001003.
    std::uint32_t kind = kPlainKindBase + i;
    for (const QuotedKind& q : kQuotedKinds) {
      if (std::strcmp(q.name, name) == 0) kind = q.kind;
    }
    if (const MapObjData* given = givenRecord(name)) {
      table.records[i] = *given;
      // 0 means that the record leaves its kind open. A nonzero kind stays, even if kQuotedKinds
      // says something else.
      if (given->actorKind == 0) table.records[i].actorKind = kind;
    } else {
      // A fresh copy for each name, so the changes below do not reach kNoData.
      MapObjData r = kNoData;
      r.name = name;
      r.actorKind = kind;
      r.groupName = kObjectGroup;
      // The bit marks items, which need the item manager and group. "bottle_short" with 0x20000001
      // has it and moves over; "amiking" with 0x10000034 and the plain kinds from 0x40001000 do
      // not and stay with the terrain.
      if ((r.actorKind & 0x20000000u) != 0) {
        r.managerName = kItemManager;
        r.groupName = kItemGroup;
      }
      table.records[i] = r;
    }
    // Points into the static array, whose elements do not move, so the address holds as soon as it
    // is taken.
    table.pointers[i] = &table.records[i];
  }
  // Lets a reader walk the pointers until it meets a null name, without knowing the count.
  table.pointers[kMapObjRecordCount] = &kEndRecord;
  return &table;
}

}  // namespace

// Gives the pointers in the order of kRecordNames, ended by a record whose name is null. The
// caller does not own them and must not free them.
const MapObjData* const* builtInMapObjTable() {
  // Built on the first call and then reused; the language guarantees that this happens once, even
  // if two threads call at the same time.
  static const Table* const table = buildTable();
  return table->pointers;
}
