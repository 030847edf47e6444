// The game's object factory: scene data's type names to objects, by the game's own keys in five
// groups, the category factories between them, and the engine's factory last.
#pragma once

#include <cstdint>

#include "Zscene/ZSGNameRef.h"

class TRuvNameRefGen : public TNameRefFactory {
public:
  // The first object any factory makes for the name (compared byte for byte); null when none
  // knows it or the allocation failed.
  TNameRef* create(const char* typeName) override;

  // A row of the game's own keys.
  struct Row {
    const char* typeName;
    TNameRef* (*make)();
  };
  // The own keys of group 1 to 5, in table order.
  static const Row* ownKeys(int group, unsigned* count);
};

// The category factories asked between the groups of own keys: null for a name they do not know.
TNameRef* makeBossObject(const char* typeName);
TNameRef* makeEnemyObject(const char* typeName);
TNameRef* makeNpcObject(const char* typeName);
TNameRef* makeMapSceneObject(const char* typeName);
TNameRef* makeMapObjObject(const char* typeName);

struct TCategoryRow;
// The rows of the category factories, in table order: 0 boss, 1 enemy, 2 NPC, 3 map scene, 4 map
// object; null for other numbers.
const TCategoryRow* categoryRows(int factory, unsigned* count);
// Whether a category row's class has landed (its rows make the class, not a stand-in).
bool categoryClassLanded(const char* className);
// The landed base a row's class is a factory-only variant of, made in its place until the class
// itself lands; null when there is none.
const char* categoryVariantBaseLanded(const TCategoryRow& row);
// A new object of a landed class with the given default name; null when the class has not landed
// (or takes a row's further argument).
TNameRef* makeLandedClass(const char* className, const char* defaultName);
// The map's classes of the map-scene factory, made with the row's default name.
TNameRef* makeMapRoot(const char* defaultName);
TNameRef* makeMapDrawWall(const char* defaultName);
TNameRef* makePollution(const char* defaultName);
TNameRef* makePollutionTest(const char* defaultName);
// The map events (src/Map/events).
enum TMapEventKind : int {
  kMapEventSinkInPollution,
  kMapEventSinkInPollutionReset,
  kMapEventSinkShadowRuvio,
  kMapEventZezozeSink,
  kMapEventSinkRozere,
  kBrenzoEventRozereGate,
  kBrenzoEventRedarGate,
  kMareEventWallRock,
  kMareEventBumpyWall,
};
TNameRef* makeMapEvent(TMapEventKind kind, const char* defaultName);
TNameRef* makeSky(const char* defaultName);
TNameRef* makeShimmer(const char* defaultName);
TNameRef* makeMarineSnow(const char* defaultName);
TNameRef* makeSunMgr(const char* defaultName);
TNameRef* makeSunModel(const char* defaultName, std::int32_t sunset);
// Static map objects and ambient sound rails of the map-object factory.
TNameRef* makeMapStaticObj(const char* defaultName);
TNameRef* makeMapObjSoundGroup(const char* defaultName);
TNameRef* makeMapWireManager(const char* defaultName);
// The map-object base (src/MapObj).
TNameRef* makeMapObjBase(const char* defaultName);
TNameRef* makeMapObjGeneral(const char* defaultName);
TNameRef* makeMapObjManager(const char* defaultName);
TNameRef* makeMapObjBaseManager(const char* defaultName);
TNameRef* makeWoodBarrel(const char* defaultName);
// The enemy manager base (src/Enemy).
TNameRef* makeEnemyManager(const char* defaultName);
// Items, the item manager and the coins.
TNameRef* makeItem(const char* defaultName);
TNameRef* makeItemManager(const char* defaultName);
TNameRef* makeCoin(const char* defaultName);
TNameRef* makeFlowerCoin(const char* defaultName);
TNameRef* makeCoinRed(const char* defaultName);
TNameRef* makeCoinBlue(const char* defaultName);
// The creature's egg, the nozzle box and its nozzle item.
TNameRef* makeEggTarbo(const char* defaultName);
TNameRef* makeNozzleBox(const char* defaultName);
TNameRef* makeItemNozzle(const char* defaultName);
TNameRef* makeShine(const char* defaultName);
// The water-turned object; the merry-go-round pole, made by name at run time (no scene key).
TNameRef* makeBrzWeathercock(const char* defaultName);
TNameRef* makeMerryPole(const char* defaultName);
// Stage exits, the stage end, doors, manholes, switches and their appearance points, water
// sprays, damage volumes and the upside-down basket.
TNameRef* makeMapObjChangeStage(const char* defaultName);
TNameRef* makeMapObjChangeStageHipDrop(const char* defaultName);
TNameRef* makeMapObjStartDemo(const char* defaultName);
TNameRef* makeDoor(const char* defaultName);
TNameRef* makeManhole(const char* defaultName);
TNameRef* makeMapObjSwitch(const char* defaultName);
TNameRef* makeRedCoinSwitch(const char* defaultName);
TNameRef* makeHideObjInfo(const char* defaultName);
TNameRef* makeMapObjWaterSpray(const char* defaultName);
TNameRef* makeDamageObj(const char* defaultName);
TNameRef* makeBasketReverse(const char* defaultName);
TNameRef* makeBillboard(const char* defaultName);
// The balls, the fruit and the giant melon.
TNameRef* makeFootball(const char* defaultName);
TNameRef* makeResetFruit(const char* defaultName);
TNameRef* makeRandomFruit(const char* defaultName);
TNameRef* makeCoverFruit(const char* defaultName);
TNameRef* makeWaterMelon(const char* defaultName);
TNameRef* makeBreakableBlock(const char* defaultName);
TNameRef* makeSandBlock(const char* defaultName);
TNameRef* makeLeanBlock(const char* defaultName);
TNameRef* makeIceBlock(const char* defaultName);
TNameRef* makeBrickBlock(const char* defaultName);
TNameRef* makeJuiceBlock(const char* defaultName);
TNameRef* makeTelesaBlock(const char* defaultName);
TNameRef* makeSuperHipDropBlock(const char* defaultName);
// The hill's windmills, water wheels, bells, leaf boats and lamp seesaws.
TNameRef* makeBigWindmill(const char* defaultName);
TNameRef* makeMapObjRootPakkun(const char* defaultName);
TNameRef* makeMiniWindmill(const char* defaultName);
TNameRef* makeBiaWatermill(const char* defaultName);
TNameRef* makeBiaWatermillVertical(const char* defaultName);
TNameRef* makeBiaBell(const char* defaultName);
TNameRef* makeBellWatermill(const char* defaultName);
TNameRef* makeLeafBoat(const char* defaultName);
TNameRef* makeLeafBoatRotten(const char* defaultName);
TNameRef* makeLampSeesawMain(const char* defaultName);
TNameRef* makeLampSeesaw(const char* defaultName);
TNameRef* makeRedarLog(const char* defaultName);
// The casino's panel objects (slot machines, the panel gate, the closet) and its other objects.
TNameRef* makeSlotDrum(const char* defaultName);
TNameRef* makeItemSlotDrum(const char* defaultName);
TNameRef* makeCasinoPanelGate(const char* defaultName);
TNameRef* makeCloset(const char* defaultName);
// The rail platforms and the turning board.
TNameRef* makeNormalLift(const char* defaultName);
TNameRef* makeRailBlock(const char* defaultName);
TNameRef* makeWoodBlock(const char* defaultName);
TNameRef* makeRollBlock(const char* defaultName);
TNameRef* makeCasinoRoulette(const char* defaultName);
TNameRef* makeDonchou(const char* defaultName);
TNameRef* makeSakuCasino(const char* defaultName);
TNameRef* makeWarpArea(const char* defaultName);
TNameRef* makeZezozebossWall(const char* defaultName);
TNameRef* makeZezozeCasinoRoof(const char* defaultName);
TNameRef* makeChestRevolve(const char* defaultName);
TNameRef* makePanelRevolve(const char* defaultName);
// The harbour's cranes, cargo, water mill, fruit switches and launcher, and surfing squids.
TNameRef* makeCraneRotY(const char* defaultName);
TNameRef* makeCraneUpDown(const char* defaultName);
TNameRef* makeCraneCargo(const char* defaultName);
TNameRef* makeRedarWatermill(const char* defaultName);
TNameRef* makeRedarSwitch(const char* defaultName);
TNameRef* makeRedarSwitchShine(const char* defaultName);
TNameRef* makeSurfGesoRed(const char* defaultName);
// The beach's sand sprouts, bombs and castle (the plant and the bomb also made by name at run time).
TNameRef* makeSandLeafBase(const char* defaultName);
TNameRef* makeSandLeaf(const char* defaultName);
TNameRef* makeSandBombBase(const char* defaultName);
TNameRef* makeSandBomb(const char* defaultName);
TNameRef* makeSandCastle(const char* defaultName);
// Rope bridges and their boards, the swing board, palm trees, the growing tree and the coin fish.
TNameRef* makeHangingBridge(const char* defaultName);
TNameRef* makeHangingBridgeBoard(const char* defaultName);
TNameRef* makeSwingBoard(const char* defaultName);
TNameRef* makePalmTree(const char* defaultName);
TNameRef* makeMapObjTreeScale(const char* defaultName);
TNameRef* makeCoinFish(const char* defaultName);
// The amusement park's rides and gadgets and the four small devices (balance, cord, tree, bell).
TNameRef* makeFerrisWheel(const char* defaultName);
TNameRef* makeViking(const char* defaultName);
TNameRef* makeMerrygoround(const char* defaultName);
TNameRef* makeMapObjChangeStageMerrygoround(const char* defaultName);
TNameRef* makeShellCup(const char* defaultName);
TNameRef* makeAmiKing(const char* defaultName);
TNameRef* makeRedazCoaster(const char* defaultName);
TNameRef* makeBalloonGraskJr(const char* defaultName);
TNameRef* makeRedazDoor(const char* defaultName);
TNameRef* makeWaterRecoverObj(const char* defaultName);
TNameRef* makeGateShadow(const char* defaultName);
TNameRef* makeCogwheel(const char* defaultName);
TNameRef* makeCogwheelPan(const char* defaultName);
TNameRef* makeMapObjElasticCode(const char* defaultName);
TNameRef* makeMapObjGrowTree(const char* defaultName);
TNameRef* makeWireBell(const char* defaultName);
// The beach's tilting mirrors, sun stone and mirror terrain; its tower block, yacht, sand bird,
// melon goal, fixed melon and sand egg.
TNameRef* makeLeanMirror(const char* defaultName);
TNameRef* makeShiningStone(const char* defaultName);
TNameRef* makeMirrorMapOperator(const char* defaultName);
TNameRef* makeRozuvBlockRotate(const char* defaultName);
TNameRef* makeRozuvYacht(const char* defaultName);
TNameRef* makeSandBird(const char* defaultName);
TNameRef* makeGoalWatermelon(const char* defaultName);
TNameRef* makeWatermelonStatic(const char* defaultName);
TNameRef* makeSandEgg(const char* defaultName);
// The rock and sand planes.
TNameRef* makeRockPlane(const char* defaultName);
TNameRef* makeSandPlane(const char* defaultName);
// The rideable cloud.
TNameRef* makeRideCloud(const char* defaultName);
// The mud boat, the puncher and the bay's waterfall, cork and event points.
TNameRef* makeMuddyBoat(const char* defaultName);
TNameRef* makePuncher(const char* defaultName);
TNameRef* makeMareFall(const char* defaultName);
TNameRef* makeMareCork(const char* defaultName);
TNameRef* makeMareEventPoint(const char* defaultName);
// The fire manager and the fires, the placed particle fountains and the effect actors' managers.
TNameRef* makeEffectObjManager(const char* defaultName);
TNameRef* makeEffectFire(const char* defaultName);
TNameRef* makeEffectRedazFunsui(const char* defaultName);
TNameRef* makeEffectRozereFunsui(const char* defaultName);
TNameRef* makeEffectColumWaterManager(const char* defaultName);
TNameRef* makeEffectBombColumWaterManager(const char* defaultName);
TNameRef* makeEffectColumSandManager(const char* defaultName);
TNameRef* makeEffectExplosionManager(const char* defaultName);
// The small-enemy base's manager (Enemy/MinorEnemy.h), the base of factory-only variants.
TNameRef* makeMinorEnemyManager(const char* defaultName);
// The walker base, for the factory-only variants of it (Enemy/MarchEnemy.h).
TNameRef* makeMarchEnemy(const char* defaultName);
// The rail-walking test family (Enemy/TestWalker.h).
TNameRef* makeTestWalker(const char* defaultName);
TNameRef* makeTestWalkerManager(const char* defaultName);
// What feeds enemies into a stage: generators, area cylinders (both keys), launchers and the fish
// launch pads, with their managers (src/Enemy).
TNameRef* makeGenerator(const char* defaultName);
TNameRef* makeOneShotGenerator(const char* defaultName);
TNameRef* makeAreaCylinder(const char* defaultName);
TNameRef* makeHamukuriLauncher(const char* defaultName);
TNameRef* makeNamekuriLauncher(const char* defaultName);
TNameRef* makeCommonLauncher(const char* defaultName);
TNameRef* makeLauncherManager(const char* defaultName);
TNameRef* makeCommonLauncherManager(const char* defaultName);
TNameRef* makeTobiPukuLaunchPad(const char* defaultName);
TNameRef* makeMoePukuLaunchPad(const char* defaultName);
TNameRef* makeTobiPukuLaunchPadManager(const char* defaultName);
TNameRef* makeMoePukuLaunchPadManager(const char* defaultName);
// The jumping fish and their managers (Enemy/TobiPuku.h).
TNameRef* makeTobiPukuManager(const char* defaultName);
TNameRef* makeMoePukuManager(const char* defaultName);
TNameRef* makePukuPuku(const char* defaultName);
TNameRef* makeMoePuku(const char* defaultName);
// The rail-patrol biting fish and its manager (Enemy/TabePuku.h).
TNameRef* makeTabePukuManager(const char* defaultName);
TNameRef* makeTabePuku(const char* defaultName);
// The typical enemy and its manager (Enemy/TypicalEnemy.h).
TNameRef* makeTypicalEnemy(const char* defaultName);
TNameRef* makeTypicalManager(const char* defaultName);
// The biting plants and their manager (Enemy/Pakkun.h).
TNameRef* makePakkunManager(const char* defaultName);
TNameRef* makePakkun(const char* defaultName);
TNameRef* makeStayPakkun(const char* defaultName);
// The electric shell walker and its manager (Enemy/ElecNokonoko.h).
TNameRef* makeElecNokonokoManager(const char* defaultName);
TNameRef* makeElecNokonoko(const char* defaultName);
// The goop blobs and their managers (Enemy/NameKuri.h), the small squid and its manager (Enemy/MameGesso.h).
TNameRef* makeNameKuriManager(const char* defaultName);
TNameRef* makeDiffusionNameKuriManager(const char* defaultName);
TNameRef* makeNameKuri(const char* defaultName);
TNameRef* makeMameGessoManager(const char* defaultName);
TNameRef* makeMameGesso(const char* defaultName);
// The ghosts, their decoy and the fat ghost (Enemy/Telesa.h, KageRuvioModoki.h, DebuTelesa.h).
TNameRef* makeTelesaManager(const char* defaultName);
TNameRef* makeTelesa(const char* defaultName);
TNameRef* makeSeeTelesa(const char* defaultName);
TNameRef* makeLoopTelesa(const char* defaultName);
TNameRef* makeBoxTelesa(const char* defaultName);
TNameRef* makeRuvioModokiTelesa(const char* defaultName);
TNameRef* makeKageRuvioModokiManager(const char* defaultName);
TNameRef* makeKageRuvioModoki(const char* defaultName);
TNameRef* makeDebuTelesaManager(const char* defaultName);
TNameRef* makeDebuTelesa(const char* defaultName);
// The walker-base test family (Enemy/TestMarcher.h).
TNameRef* makeTestMarcher(const char* defaultName);
TNameRef* makeTestMarcherManager(const char* defaultName);
// The chestnut walker and the burning chestnut (Enemy/HamuKuri.h, Enemy/FireHamuKuri.h).
TNameRef* makeHamuKuri(const char* defaultName);
TNameRef* makeHamuKuriManager(const char* defaultName);
TNameRef* makeFireHamuKuri(const char* defaultName);
TNameRef* makeFireHamuKuriManager(const char* defaultName);
// The walking flowers and their managers (Enemy/ChuuHana.h, Enemy/PoiHana.h).
TNameRef* makeChuuHanaManager(const char* defaultName);
TNameRef* makePoiHanaManager(const char* defaultName);
TNameRef* makePoiHana(const char* defaultName);
TNameRef* makePoiHanaRed(const char* defaultName);
TNameRef* makeSleepPoiHana(const char* defaultName);
// The rolling spiked ball and boulder managers (Enemy/Igaiga.h, Enemy/Gorogoro.h).
TNameRef* makeIgaigaManager(const char* defaultName);
TNameRef* makeGorogoroManager(const char* defaultName);
// The squids and their manager (Enemy/Gesso.h).
TNameRef* makeGesso(const char* defaultName);
TNameRef* makeLandGesso(const char* defaultName);
TNameRef* makeSurfGesso(const char* defaultName);
TNameRef* makeGessoManager(const char* defaultName);
// The winged, stacked and mud chestnuts and their managers (Enemy/HaneHamuKuri.h,
// Enemy/DangoHamuKuri.h, Enemy/DoroHamuKuri.h).
TNameRef* makeHaneHamuKuri(const char* defaultName);
TNameRef* makeHaneHamuKuri2(const char* defaultName);
TNameRef* makeDoroHaneKuri(const char* defaultName);
TNameRef* makeHaneHamuKuriManager(const char* defaultName);
TNameRef* makeDoroHaneKuriManager(const char* defaultName);
TNameRef* makeBossDangoHamuKuri(const char* defaultName);
TNameRef* makeDangoHamuKuriManager(const char* defaultName);
TNameRef* makeBossDangoHamuKuriManager(const char* defaultName);
TNameRef* makeDoroHamuKuri(const char* defaultName);
TNameRef* makeDoroHamuKuriManager(const char* defaultName);
// The walking bombs and the cannon's bullets (Enemy/BombHei.h, Enemy/Killer.h).
TNameRef* makeBombHei(const char* defaultName);
TNameRef* makeBombHeiManager(const char* defaultName);
TNameRef* makeKiller(const char* defaultName);
TNameRef* makeKillerManager(const char* defaultName);
// The burrowers and the rail hook (Enemy/TamaNoko.h, Enemy/RedarHook.h).
TNameRef* makeTamaNoko(const char* defaultName);
TNameRef* makeTamaNokoManager(const char* defaultName);
TNameRef* makeRedarHook(const char* defaultName);
TNameRef* makeRedarHookManager(const char* defaultName);
TNameRef* makeCannon(const char* defaultName);
TNameRef* makeCannonManager(const char* defaultName);
TNameRef* makeRocket(const char* defaultName);
TNameRef* makeRocketManager(const char* defaultName);
TNameRef* makeRode(const char* defaultName);
TNameRef* makeRodeManager(const char* defaultName);
// The wire trap and the fence crawler (Enemy/WireTrap.h, Enemy/AmiNoko.h).
TNameRef* makeWireTrap(const char* defaultName);
TNameRef* makeWireTrapManager(const char* defaultName);
TNameRef* makeAmiNoko(const char* defaultName);
TNameRef* makeAmiNokoManager(const char* defaultName);
// The player's copy as an enemy (Enemy/ERuvio.h).
TNameRef* makeERuvio(const char* defaultName);
TNameRef* makeERuvioManager(const char* defaultName);
// The big walker with its mask and leg calculator (Enemy/HinoKuri2.h).
TNameRef* makeHinoKuri2(const char* defaultName);
TNameRef* makeHinoKuri2Manager(const char* defaultName);
// The crawling spider (Enemy/Kumokun.h).
TNameRef* makeKumokun(const char* defaultName);
TNameRef* makeKumokunManager(const char* defaultName);
// The orange flowers and the flower-headed enemies (Enemy/SamboFlower.h, Enemy/HanaSambo.h,
// Enemy/SamboHead.h).
TNameRef* makeSamboFlower(const char* defaultName);
TNameRef* makeSamboFlowerManager(const char* defaultName);
TNameRef* makeHanaSambo(const char* defaultName);
TNameRef* makeHanaSamboManager(const char* defaultName);
TNameRef* makeSamboHead(const char* defaultName);
TNameRef* makeSamboHeadManager(const char* defaultName);
// The wind spirits and the beam manager (Enemy/Kazekun.h, Enemy/BeamManager.h).
TNameRef* makeKazekun(const char* defaultName);
TNameRef* makeKazekunManager(const char* defaultName);
TNameRef* makeBeamManager(const char* defaultName);
TNameRef* makeYumbo(const char* defaultName);
TNameRef* makeYumboManager(const char* defaultName);
TNameRef* makeOrangeSeal(const char* defaultName);
TNameRef* makeSealManager(const char* defaultName);
TNameRef* makeEffectEnemy(const char* defaultName);
TNameRef* makeEffectEnemyManager(const char* defaultName);
TNameRef* makeHauntLegManager(const char* defaultName);
// The fruit cargo ships (the manager's row argument is its kind) and the egg machine.
TNameRef* makeFruitsBoat(const char* defaultName);
TNameRef* makeFruitsBoatManager(const char* defaultName, std::int32_t kind);
TNameRef* makeEggGenerator(const char* defaultName);
TNameRef* makeEggGenManager(const char* defaultName);
// The dropping bird and the water strider (Enemy/Kukku.h, Enemy/Amenbo.h).
TNameRef* makeKukku(const char* defaultName);
TNameRef* makeKukkuManager(const char* defaultName);
TNameRef* makeAmenbo(const char* defaultName);
TNameRef* makeAmenboManager(const char* defaultName);
// The waving flags and their manager.
TNameRef* makeMapObjFlag(const char* defaultName);
TNameRef* makeMapObjFlagManager(const char* defaultName);
// Grass, the pole manager and the goop-drawing objects.
TNameRef* makeMapObjGrassManager(const char* defaultName);
TNameRef* makeMapObjGrassGroup(const char* defaultName);
TNameRef* makeMapObjPoleManager(const char* defaultName);
TNameRef* makePolluterBase(const char* defaultName);
TNameRef* makeMapObjRevivalPollution(const char* defaultName);
// The fences, the pools and the pool manager.
TNameRef* makeFence(const char* defaultName);
TNameRef* makeFenceRevolve(const char* defaultName);
TNameRef* makeFenceInner(const char* defaultName);
TNameRef* makeFenceWaterH(const char* defaultName);
TNameRef* makeFenceWaterV(const char* defaultName);
TNameRef* makeRailFence(const char* defaultName);
TNameRef* makePool(const char* defaultName);
TNameRef* makePoolManager(const char* defaultName);
TNameRef* makeMapObjWave(const char* defaultName);
// The file blocks, the fluff, the airport's switch and event, the town's statue and bells.
TNameRef* makeFileLoadBlock(const char* defaultName);
TNameRef* makeFluffManager(const char* defaultName);
TNameRef* makeAirportSwitch(const char* defaultName);
TNameRef* makeAirportEventSink(const char* defaultName);
TNameRef* makeMonumentShine(const char* defaultName);
TNameRef* makeBellBrenzo(const char* defaultName, std::int32_t kind);
TNameRef* makeMapObjFloatOnSea(const char* defaultName);
// The final arena's tub and its water.
TNameRef* makeBathtub(const char* defaultName);
TNameRef* makeBathWater(const char* defaultName);
// Mirrors of the map, and the screen effects.
TNameRef* makeMirrorCamera(const char* defaultName);
TNameRef* makeMirrorModelManager(const char* defaultName);
// The mirror map's draw buffer, with the draw buffer's default name.
TNameRef* makeMirrorMapDrawBuf();
TNameRef* makeAfterEffect(const char* defaultName);
TNameRef* makeScreenTexture(const char* defaultName);
TNameRef* makeSilhouette(const char* defaultName);
// The beam manager the enemy factory made last (null when that allocation failed).
extern TNameRef* gpBeamManager;
// The item-hiding triggers, the fruit baskets, the pictures and the breakable boxes.
TNameRef* makeHideObj(const char* defaultName);
TNameRef* makeWaterHitHideObj(const char* defaultName);
TNameRef* makeFruitHitHideObj(const char* defaultName);
TNameRef* makeHipDropHideObj(const char* defaultName);
TNameRef* makeFruitBasket(const char* defaultName);
TNameRef* makeFruitBasketEvent(const char* defaultName);
TNameRef* makeWaterHitPictureHideObj(const char* defaultName);
TNameRef* makeHideObjPictureTwin(const char* defaultName);
TNameRef* makePictureRudoza(const char* defaultName);
TNameRef* makeWatermelonBlock(const char* defaultName);
TNameRef* makeWoodBox(const char* defaultName);
// The lamp traps.
TNameRef* makeLampTrapSpike(const char* defaultName);
TNameRef* makeLampTrapIron(const char* defaultName);
// The small gimmicks, the one-up mushroom (its variant from the row), the springboard, the model gate.
TNameRef* makeDemoCannon(const char* defaultName);
TNameRef* makeTurboNozzleDoor(const char* defaultName);
TNameRef* makeDptMonteFence(const char* defaultName);
TNameRef* makeMareGate(const char* defaultName);
TNameRef* makeMapObjSmoke(const char* defaultName);
TNameRef* makeMapObjSteam(const char* defaultName);
TNameRef* makeMapObjNail(const char* defaultName);
TNameRef* makeMonteRoot(const char* defaultName);
TNameRef* makeJumpMushroom(const char* defaultName);
TNameRef* makeGoalFlag(const char* defaultName);
TNameRef* makeMushroom1up(const char* defaultName);
TNameRef* makeMushroom1upVariant(const char* defaultName, std::int32_t variant);
TNameRef* makeJumpBase(const char* defaultName);
TNameRef* makeModelGate(const char* defaultName);
