// The five category factories the game's factory asks in turn: bosses, enemies (with gimmicks and
// animals), NPCs, map-scene objects and map objects. Each row names the object a type name makes,
// its default name and its further constructor argument. A row whose class has landed makes it;
// every other row makes a stand-in of its class (see StandIn/CategoryStandIn.h), never a silent null.
#include <cstring>
#include <iterator>
#include <new>

#include "StandIn/CategoryStandIn.h"
#include "System/NameRefGen.h"

TNameRef* gpBeamManager = nullptr;

namespace {

// clang-format off
constexpr TCategoryRow kBossRows[] = {
    {"ERuvio", "ERuvio", nullptr, "\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C", 0, 0, 0, 0}, // ルヴィオモドキ
    {"ERuvioManager", "ERuvioManager", nullptr, "\x93\x54\x8C\x5E\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // 典型敵マネージャ
    {"BossHanachan", "BossHanachan", nullptr, "?", 0, 0, 0, 0},
    {"BossHanachanManager", "BossHanachanManager", nullptr, "?", 0, 0, 0, 0},
    {"SleepBossHanachan", "SleepBossHanachan", "TGenericEnemy", "?", 0, 0, 0, 0},
    {"SleepBossHanachanManager", "SleepBossHanachanManager", "EnemyManager", "?", 0, 0, 0, 0},
    {"BossEel", "BossEel", nullptr, "?", 0, 0, 0, 0},
    {"BossEelManager", "BossEelManager", "EnemyManager", "?", 0, 0, 0, 0},
    {"BEelTearsManager", "BEelTearsManager", nullptr, "\x82\xDF\x82\xA8\x82\xC6\x83\x45\x83\x69\x83\x4D\x97\xDC\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // めおとウナギ涙マネージャー
    {"Grask", "Grask", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E", 0, 0, 0, 0}, // グラスク
    {"GraskManager", "GraskManager", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // グラスクマネージャー
    {"HinoKuri2", "HinoKuri2", nullptr, "\x83\x71\x83\x6D\x83\x4E\x83\x8A\x82\x51", 0, 0, 0, 0}, // ヒノクリ２
    {"HinoKuri2Manager", "HinoKuri2Manager", nullptr, "\x83\x71\x83\x6D\x83\x4E\x83\x8A\x82\x51\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // ヒノクリ２マネージャ
    {"BossGesso", "BossGesso", nullptr, "\x83\x7B\x83\x58\x83\x51\x83\x62\x83\x5C\x81\x5B", 0, 0, 0, 0}, // ボスゲッソー
    {"BossGessoManager", "BossGessoManager", nullptr, "\x83\x7B\x83\x58\x83\x51\x83\x62\x83\x5C\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // ボスゲッソーマネージャ
    {"TinGrask", "TinGrask", nullptr, "\x83\x81\x83\x4A\x83\x4F\x83\x89\x83\x58\x83\x4E", 0, 0, 0, 0}, // メカグラスク
    {"TinGraskManager", "TinGraskManager", nullptr, "\x83\x81\x83\x4A\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // メカグラスクマネージャ
    {"CoasterKillerManager", "CoasterKillerManager", nullptr, "\x83\x52\x81\x5B\x83\x58\x83\x5E\x81\x5B\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // コースターキラーマネージャー
    {"CoasterKiller", "CoasterKiller", nullptr, "\x83\x52\x81\x5B\x83\x58\x83\x5E\x81\x5B\x83\x4C\x83\x89\x81\x5B", 0, 0, 0, 0}, // コースターキラー
    {"GraskJrManager", "GraskJrManager", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x57\x83\x85\x83\x6A\x83\x41\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // グラスクジュニアマネージャー
    {"GraskJr", "GraskJr", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x57\x83\x85\x83\x6A\x83\x41", 0, 0, 0, 0}, // グラスクジュニア
    {"GraskJrSubmarineManager", "GraskJrSubmarineManager", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x57\x83\x85\x83\x6A\x83\x41\x83\x54\x83\x75\x83\x7D\x83\x8A\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // グラスクジュニアサブマリンマネージャー
    {"GraskJrSubmarine", "GraskJrSubmarine", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x57\x83\x85\x83\x6A\x83\x41\x83\x54\x83\x75\x83\x7D\x83\x8A\x83\x93", 0, 0, 0, 0}, // グラスクジュニアサブマリン
    {"LimitGraskJrManager", "LimitGraskJrManager", nullptr, "\x83\x8A\x83\x7E\x83\x62\x83\x67\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x57\x83\x85\x83\x6A\x83\x41\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // リミットグラスクジュニアマネージャー
    {"LimitGraskJr", "LimitGraskJr", nullptr, "\x83\x8A\x83\x7E\x83\x62\x83\x67\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x57\x83\x85\x83\x6A\x83\x41", 0, 0, 0, 0}, // リミットグラスクジュニア
    {"LimitGraskManager", "LimitGraskManager", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // グラスクマネージャー
    {"LimitGrask", "LimitGrask", nullptr, "\x83\x4F\x83\x89\x83\x58\x83\x4E", 0, 0, 0, 0}, // グラスク
    {"BathtubKillerManager", "BathtubKillerManager", nullptr, "\x83\x6F\x83\x58\x83\x5E\x83\x75\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // バスタブキラーマネージャー
    {"BathtubKiller", "BathtubKiller", nullptr, "\x83\x6F\x83\x58\x83\x5E\x83\x75\x83\x4C\x83\x89\x81\x5B", 0, 0, 0, 0}, // バスタブキラー
    {"BathtubCelandineManager", "BathtubCelandineManager", nullptr, "\x83\x6F\x83\x58\x83\x5E\x83\x75\x83\x5A\x83\x89\x83\x93\x83\x66\x83\x42\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // バスタブセランディンマネージャー
    {"BathtubCelandine", "BathtubCelandine", nullptr, "\x83\x6F\x83\x58\x83\x5E\x83\x75\x83\x5A\x83\x89\x83\x93\x83\x66\x83\x42\x83\x93", 0, 0, 0, 0}, // バスタブセランディン
    {"BossWanwan", "BossWanwan", nullptr, "\x83\x7B\x83\x58\x83\x8F\x83\x93\x83\x8F\x83\x93", 0, 0, 0, 0}, // ボスワンワン
    {"BossWanwanManager", "BossWanwanManager", nullptr, "\x83\x7B\x83\x58\x83\x8F\x83\x93\x83\x8F\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // ボスワンワンマネージャ
    {"BossPakkun", "BossPakkun", nullptr, "\x83\x7B\x83\x58\x83\x70\x83\x62\x83\x4E\x83\x93\x89\xFC", 0, 0, 0, 0}, // ボスパックン改
    {"KBossPakkun", "BossPakkun", nullptr, "\x83\x7B\x83\x58\x83\x70\x83\x62\x83\x4E\x83\x93\x8C\x79", 0, 0, 0, 0}, // ボスパックン軽
    {"BossPakkunManager", "BossPakkunManager", nullptr, "\x83\x7B\x83\x58\x83\x70\x83\x62\x83\x4E\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 1, 0, 0}, // ボスパックンマネージャー
    {"KBossPakkunManager", "BossPakkunManager", nullptr, "\x83\x7B\x83\x58\x83\x70\x83\x62\x83\x4E\x83\x93\x8C\x79\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 1, 1, 0, 0}, // ボスパックン軽マネージャ
    {"BossTelesa", "BossTelesa", nullptr, "\x83\x7B\x83\x58\x83\x65\x83\x8C\x83\x54", 0, 0, 0, 0}, // ボステレサ
    {"BossTelesaManager", "BossTelesaManager", nullptr, "\x83\x7B\x83\x58\x83\x65\x83\x8C\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ボステレサマネージャー
    {"BubbleManager", "BubbleManager", nullptr, "\x83\x6F\x83\x75\x83\x8B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // バブルマネージャー
    {"OilBall", "OilBall", "BEelTears", "\x96\xFB\x83\x5F\x83\x7D", 0, 0, 0, 0}, // 油ダマ
    {"BossManta", "BossManta", nullptr, "\x83\x7B\x83\x58\x83\x7D\x83\x93\x83\x5E", 0, 0, 0, 0}, // ボスマンタ
    {"BossMantaManager", "BossMantaManager", nullptr, "\x83\x7B\x83\x58\x83\x7D\x83\x93\x83\x5E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // ボスマンタマネージャ
};

// Several keys share one class, and arg is what tells them apart for a maker that takes it:
// FruitsBoatManager, FruitsBoatManagerB, FruitsBoatManagerC and FruitsBoatManagerD hand 0, 1, 2
// and 3 to makeFruitsBoatManager. The rows FruitsBoat to FruitsBoatD differ in nothing but the
// key, and the key is not passed on, so makeFruitsBoat gets the same call for all four. The key
// BeamManager is also matched by text in makeEnemyObject, so a new spelling here must be carried
// over there or gpBeamManager is no longer set.
constexpr TCategoryRow kEnemyRows[] = {
    {"TypicalEnemy", "TypicalEnemy", nullptr, "\x93\x54\x8C\x5E\x93\x47", 0, 0, 0, 0}, // 典型敵
    {"TypicalManager", "TypicalManager", nullptr, "\x93\x54\x8C\x5E\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // 典型敵マネージャ
    {"RedarHook", "RedarHook", nullptr, "\x83\x74\x83\x62\x83\x4E", 0, 0, 0, 0}, // フック
    {"RedarHookManager", "RedarHookManager", nullptr, "\x83\x74\x83\x62\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // フックマネージャ
    {"EnemyManager", "EnemyManager", nullptr, "\x83\x47\x83\x6C\x83\x7E\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x8A\xEE\x92\xEA\x8C\x5E", 0, 0, 0, 0}, // エネミーマネージャ基底型
    {"FruitsBoat", "FruitsBoat", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44", 0, 0, 0, 0}, // フルーツ運搬船
    {"FruitsBoatB", "FruitsBoat", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44", 0, 0, 0, 0}, // フルーツ運搬船
    {"FruitsBoatC", "FruitsBoat", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44", 0, 0, 0, 0}, // フルーツ運搬船
    {"FruitsBoatD", "FruitsBoat", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44", 0, 0, 0, 0}, // フルーツ運搬船
    {"FruitsBoatManager", "FruitsBoatManager", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 1, 1, 0}, // フルーツ運搬船マネージャ
    {"FruitsBoatManagerB", "FruitsBoatManager", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 1, 1, 1, 0}, // フルーツ運搬船マネージャ
    {"FruitsBoatManagerC", "FruitsBoatManager", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 2, 1, 1, 0}, // フルーツ運搬船マネージャ
    {"FruitsBoatManagerD", "FruitsBoatManager", nullptr, "\x83\x74\x83\x8B\x81\x5B\x83\x63\x89\x5E\x94\xC0\x91\x44\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 3, 1, 1, 0}, // フルーツ運搬船マネージャ
    {"AnimalMew", "AnimalMew", nullptr, "?", 0x800001, 1, 1, 0},
    {"MewManager", "MewManager", "TMewManagerBase", "?", 0, 0, 0, 0},
    {"AnimalBird", "AnimalBird", nullptr, "\x28\x8D\x4B\x82\xB9\x82\xCC\x90\xC2\x82\xA2\x29\x92\xB9", 0, 0, 0, 0}, // (幸せの青い)鳥
    {"AnimalBirdManager", "AnimalBirdManager", nullptr, "\x28\x8D\x4B\x82\xB9\x82\xCC\x90\xC2\x82\xA2\x29\x92\xB9\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // (幸せの青い)鳥マネージャー
    {"FishoidA", "Fishoid", nullptr, "\x89\xF1\x97\x56\x8B\x9B\x82\x60", 0, 1, 1, 0}, // 回遊魚Ａ
    {"FishoidB", "Fishoid", nullptr, "\x89\xF1\x97\x56\x8B\x9B\x82\x61", 1, 1, 1, 0}, // 回遊魚Ｂ
    {"FishoidC", "Fishoid", nullptr, "\x89\xF1\x97\x56\x8B\x9B\x82\x62", 2, 1, 1, 0}, // 回遊魚Ｃ
    {"FishoidD", "Fishoid", nullptr, "\x89\xF1\x97\x56\x8B\x9B\x82\x63", 3, 1, 1, 0}, // 回遊魚Ｄ
    {"FishoidManager", "FishoidManager", nullptr, "\x89\xF1\x97\x56\x8B\x9B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // 回遊魚マネージャー
    {"BeeHive", "BeeHive", nullptr, "\x83\x6E\x83\x60\x82\xCC\x91\x83\x82\xC6\x83\x6E\x83\x60", 0, 0, 0, 0}, // ハチの巣とハチ
    {"BeeHiveManager", "BeeHiveManager", nullptr, "\x83\x6E\x83\x60\x82\xCC\x91\x83\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ハチの巣マネージャー
    {"Butterfly", "Butterfly", nullptr, "\x92\xB1\x82\x60", 0, 1, 1, 0}, // 蝶Ａ
    {"ButterflyB", "Butterfly", nullptr, "\x92\xB1\x82\x61", 1, 1, 1, 0}, // 蝶Ｂ
    {"ButterflyC", "Butterfly", nullptr, "\x92\xB1\x82\x62", 2, 1, 1, 0}, // 蝶Ｃ
    {"ButterflyManager", "ButterflyManager", nullptr, "", 0, 0, 0, 0},
    {"EggGenerator", "EggGenerator", nullptr, "\x83\x5E\x83\x7D\x83\x53\x83\x57\x83\x46\x83\x6C\x83\x8C\x81\x5B\x83\x5E", 0, 0, 0, 0}, // タマゴジェネレータ
    {"WickedEggGenerator", "EggGenerator", nullptr, "\x83\x5E\x83\x7D\x83\x53\x83\x57\x83\x46\x83\x6C\x83\x8C\x81\x5B\x83\x5E", 0, 0, 0, 0}, // タマゴジェネレータ
    {"EggGenManager", "EggGenManager", nullptr, "\x83\x5E\x83\x7D\x83\x53\x83\x57\x83\x46\x83\x6C\x83\x8C\x81\x5B\x83\x5E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // タマゴジェネレータマネージャ
    {"EffectColumWaterManager", "EffectColumWaterManager", nullptr, "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x90\x85\x92\x8C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // エフェクト水柱マネージャー
    {"EffectBombColumWaterManager", "EffectBombColumWaterManager", nullptr, "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD\x90\x85\x92\x8C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // エフェクト爆発水柱マネージャー
    {"EffectColumSandManager", "EffectColumSandManager", nullptr, "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x8D\xBB\x92\x8C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // エフェクト砂柱マネージャー
    {"EffectExplosionManager", "EffectExplosionManager", nullptr, "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // エフェクト爆発マネージャー
    {"EffectEnemyManager", "EffectEnemyManager", "TMinorEnemyManager", "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // エフェクト敵マネージャー
    {"EffectEnemy", "EffectEnemy", nullptr, "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x93\x47", 0, 0, 0, 0}, // エフェクト敵
    {"HauntLegManager", "HauntLegManager", nullptr, "\x83\x6E\x83\x93\x83\x67\x83\x8C\x83\x62\x83\x4F\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ハントレッグマネージャー
    {"HamuKuriManager", "HamuKuriManager", nullptr, "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ハムクリマネージャー
    {"HamuKuri", "HamuKuri", nullptr, "\x83\x6E\x83\x80\x83\x4E\x83\x8A", 0, 0, 0, 0}, // ハムクリ
    {"HaneHamuKuriManager", "HaneHamuKuriManager", nullptr, "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // はねハムクリマネージャー
    {"HaneHamuKuri", "HaneHamuKuri", nullptr, "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A", 0, 0, 0, 0}, // はねハムクリ
    {"HaneHamuKuri2", "HaneHamuKuri2", nullptr, "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x32", 0, 0, 0, 0}, // はねハムクリ2
    {"DoroHaneKuriManager", "DoroHaneKuriManager", nullptr, "\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ドロハネクリマネージャー
    {"DoroHaneKuri", "DoroHaneKuri", nullptr, "\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A", 0, 0, 0, 0}, // ドロハネクリ
    {"DangoHamuKuriManager", "DangoHamuKuriManager", nullptr, "\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // だんごハムクリマネージャー
    {"BossDangoHamuKuriManager", "BossDangoHamuKuriManager", nullptr, "\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ボスだんごハムクリマネージャー
    {"BossDangoHamuKuri", "BossDangoHamuKuri", nullptr, "\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A", 0, 0, 0, 0}, // ボスだんごハムクリ
    {"FireHamuKuriManager", "FireHamuKuriManager", nullptr, "\x83\x84\x83\x4C\x83\x4F\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ヤキグリマネージャー
    {"FireHamuKuri", "FireHamuKuri", nullptr, "\x83\x84\x83\x4C\x83\x4F\x83\x8A", 0, 0, 0, 0}, // ヤキグリ
    {"DoroHamuKuriManager", "DoroHamuKuriManager", nullptr, "\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // どろハムクリマネージャー
    {"DoroHamuKuri", "DoroHamuKuri", nullptr, "\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A", 0, 0, 0, 0}, // どろハムクリ
    {"NameKuriManager", "NameKuriManager", nullptr, "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ナメクリマネージャー
    {"NameKuri", "NameKuri", nullptr, "\x83\x69\x83\x81\x83\x4E\x83\x8A", 0, 0, 0, 0}, // ナメクリ
    {"DiffusionNameKuriManager", "DiffusionNameKuriManager", "NameKuriManager", "\x8A\x67\x8E\x55\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // 拡散ナメクリマネージャー
    {"PakkunManager", "PakkunManager", nullptr, "\x83\x70\x83\x62\x83\x4E\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // パックンマネージャー
    {"Pakkun", "Pakkun", nullptr, "\x83\x70\x83\x62\x83\x4E\x83\x93", 0, 0, 0, 0}, // パックン
    {"StayPakkun", "StayPakkun", "Pakkun", "\x8C\xC5\x92\xE8\x83\x70\x83\x62\x83\x4E\x83\x93", 0, 0, 0, 0}, // 固定パックン
    {"HanaSamboManager", "HanaSamboManager", nullptr, "\x83\x6E\x83\x69\x83\x54\x83\x93\x83\x7B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ハナサンボマネージャー
    {"HanaSambo", "HanaSambo", nullptr, "\x83\x6E\x83\x69\x83\x54\x83\x93\x83\x7B", 0, 0, 0, 0}, // ハナサンボ
    {"SamboHeadManager", "SamboHeadManager", nullptr, "\x83\x54\x83\x93\x83\x7B\x83\x77\x83\x62\x83\x68\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // サンボヘッドマネージャー
    {"SamboHead", "SamboHead", nullptr, "\x83\x54\x83\x93\x83\x7B\x83\x77\x83\x62\x83\x68", 0, 0, 0, 0}, // サンボヘッド
    {"YumboManager", "YumboManager", nullptr, "\x83\x86\x83\x93\x83\x7B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ユンボマネージャー
    {"SamboFlowerManager", "SamboFlowerManager", "EnemyManager", "\x83\x54\x83\x93\x83\x7B\x83\x74\x83\x89\x83\x8F\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // サンボフラワーマネージャー
    {"SamboFlower", "SamboFlower", "TGenericEnemy", "\x83\x54\x83\x93\x83\x7B\x83\x74\x83\x89\x83\x8F\x81\x5B", 0, 0, 0, 0}, // サンボフラワー
    {"RodeManager", "RodeManager", nullptr, "\x83\x7C\x83\x7C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ポポマネージャー
    {"Rode", "Rode", nullptr, "\x83\x7C\x83\x7C", 0, 0, 0, 0}, // ポポ
    {"GorogoroManager", "GorogoroManager", nullptr, "\x83\x53\x83\x8D\x83\x53\x83\x8D\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ゴロゴロマネージャー
    {"GessoManager", "GessoManager", nullptr, "\x83\x51\x83\x62\x83\x5C\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ゲッソーマネージャー
    {"Gesso", "Gesso", nullptr, "\x83\x51\x83\x62\x83\x5C\x81\x5B", 0, 0, 0, 0}, // ゲッソー
    {"SurfGesso", "SurfGesso", "Gesso", "\x83\x54\x81\x5B\x83\x74\x83\x51\x83\x62\x83\x5C\x81\x5B", 0, 0, 0, 0}, // サーフゲッソー
    {"LandGesso", "LandGesso", "Gesso", "\x95\xBD\x92\x6E\x83\x51\x83\x62\x83\x5C\x81\x5B", 0, 0, 0, 0}, // 平地ゲッソー
    {"MameGessoManager", "MameGessoManager", nullptr, "\x82\xDC\x82\xDF\x83\x51\x83\x62\x83\x5C\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // まめゲッソーマネージャー
    {"MameGesso", "MameGesso", nullptr, "\x82\xDC\x82\xDF\x83\x51\x83\x62\x83\x5C\x81\x5B", 0, 0, 0, 0}, // まめゲッソー
    {"ElecNokonokoManager", "ElecNokonokoManager", nullptr, "\x93\x64\x8B\x43\x83\x6D\x83\x52\x83\x6D\x83\x52\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // 電気ノコノコマネージャー
    {"ElecNokonoko", "ElecNokonoko", nullptr, "\x93\x64\x8B\x43\x83\x6D\x83\x52\x83\x6D\x83\x52", 0, 0, 0, 0}, // 電気ノコノコ
    {"TelesaManager", "TelesaManager", nullptr, "\x83\x65\x83\x8C\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // テレサマネージャー
    {"Telesa", "Telesa", nullptr, "\x83\x65\x83\x8C\x83\x54", 0, 0, 0, 0}, // テレサ
    {"SeeTelesa", "SeeTelesa", nullptr, "\x89\xC2\x8E\x8B\x83\x65\x83\x8C\x83\x54", 0, 0, 0, 0}, // 可視テレサ
    {"LoopTelesa", "LoopTelesa", nullptr, "\x83\x8B\x81\x5B\x83\x76\x83\x65\x83\x8C\x83\x54", 0, 0, 0, 0}, // ループテレサ
    {"BoxTelesa", "BoxTelesa", nullptr, "\x94\xA0\x83\x65\x83\x8C\x83\x54", 0, 0, 0, 0}, // 箱テレサ
    {"RuvioModokiTelesa", "RuvioModokiTelesa", nullptr, "\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C\x83\x65\x83\x8C\x83\x54", 0, 0, 0, 0}, // ルヴィオモドキテレサ
    {"DebuTelesaManager", "DebuTelesaManager", nullptr, "\x83\x66\x83\x75\x83\x65\x83\x8B\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // デブテルサマネージャー
    {"DebuTelesa", "DebuTelesa", nullptr, "\x83\x66\x83\x75\x83\x65\x83\x8B\x83\x54", 0, 0, 0, 0}, // デブテルサ
    {"PoiHanaManager", "PoiHanaManager", nullptr, "\x83\x7C\x83\x43\x83\x6E\x83\x69\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ポイハナマネージャー
    {"PoiHana", "PoiHana", nullptr, "\x83\x7C\x83\x43\x83\x6E\x83\x69", 0, 0, 0, 0}, // ポイハナ
    {"PoiHanaRed", "PoiHanaRed", "PoiHana", "\x83\x7C\x83\x43\x83\x6E\x83\x69\x90\xD4", 0, 0, 0, 0}, // ポイハナ赤
    {"SleepPoiHana", "SleepPoiHana", nullptr, "\x8B\x8F\x96\xB0\x82\xE8\x83\x7C\x83\x43\x83\x6E\x83\x69", 0, 0, 0, 0}, // 居眠りポイハナ
    {"ChuuHanaManager", "ChuuHanaManager", nullptr, "\x83\x60\x83\x85\x83\x45\x83\x6E\x83\x69\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // チュウハナマネージャー
    {"FireWanwanManager", "FireWanwanManager", nullptr, "\x83\x74\x83\x40\x83\x43\x83\x41\x81\x5B\x82\xED\x82\xF1\x82\xED\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ファイアーわんわんマネージャー
    {"FireWanwan", "FireWanwan", nullptr, "\x83\x74\x83\x40\x83\x43\x83\x41\x81\x5B\x82\xED\x82\xF1\x82\xED\x82\xF1", 0, 0, 0, 0}, // ファイアーわんわん
    {"TobiPukuLaunchPadManager", "TobiPukuLaunchPadManager", nullptr, "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // とびプク発射台マネージャー
    {"TobiPukuLaunchPad", "TobiPukuLaunchPad", nullptr, "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4", 0, 0, 0, 0}, // とびプク発射台
    {"MoePukuLaunchPadManager", "MoePukuLaunchPadManager", "TobiPukuLaunchPadManager", "\x83\x82\x83\x47\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // モエプク発射台マネージャー
    {"MoePukuLaunchPad", "MoePukuLaunchPad", "TobiPukuLaunchPad", "\x83\x82\x83\x47\x83\x76\x83\x4E\x94\xAD\x8E\xCB\x91\xE4", 0, 0, 0, 0}, // モエプク発射台
    {"TobiPukuManager", "TobiPukuManager", nullptr, "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // とびプクマネージャー
    {"MoePukuManager", "MoePukuManager", "TobiPukuManager", "\x83\x82\x83\x47\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // モエプクマネージャー
    {"PukuPuku", "PukuPuku", nullptr, "\x83\x76\x83\x4E\x83\x76\x83\x4E", 0, 0, 0, 0}, // プクプク
    {"MoePuku", "MoePuku", "TobiPuku", "\x83\x82\x83\x47\x83\x76\x83\x4E", 0, 0, 0, 0}, // モエプク
    {"TabePukuManager", "TabePukuManager", nullptr, "\x83\x76\x83\x4E\x83\x76\x83\x4E\x28\x83\x8C\x81\x5B\x83\x8B\x8F\x84\x89\xF1\x29\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // プクプク(レール巡回)マネージャー
    {"TabePuku", "TabePuku", nullptr, "\x83\x76\x83\x4E\x83\x76\x83\x4E\x28\x83\x8C\x81\x5B\x83\x8B\x8F\x84\x89\xF1\x29", 0, 0, 0, 0}, // プクプク(レール巡回)
    {"WireTrapManager", "WireTrapManager", nullptr, "\x93\x64\x90\xFC\x83\x67\x83\x89\x83\x62\x83\x76\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // 電線トラップマネージャー
    {"WireTrap", "WireTrap", nullptr, "\x93\x64\x90\xFC\x83\x67\x83\x89\x83\x62\x83\x76", 0, 0, 0, 0}, // 電線トラップ
    {"RocketManager", "RocketManager", nullptr, "\x83\x8D\x83\x50\x83\x62\x83\x67\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ロケットマネージャー
    {"Rocket", "Rocket", nullptr, "\x83\x8D\x83\x50\x83\x62\x83\x67", 0, 0, 0, 0}, // ロケット
    {"Yumbo", "Yumbo", nullptr, "\x83\x86\x83\x93\x83\x7B", 0, 0, 0, 0}, // ユンボ
    {"CannonManager", "CannonManager", nullptr, "\x96\x43\x91\xE4\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // 砲台マネージャー
    {"Cannon", "Cannon", nullptr, "\x96\x43\x91\xE4", 0, 0, 0, 0}, // 砲台
    {"BombHeiManager", "BombHeiManager", nullptr, "\x83\x7B\x83\x80\x95\xBA\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ボム兵マネージャー
    {"BombHei", "BombHei", nullptr, "\x83\x7B\x83\x80\x95\xBA", 0, 0, 0, 0}, // ボム兵
    {"KillerManager", "KillerManager", nullptr, "\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // キラーマネージャー
    {"Killer", "Killer", nullptr, "\x83\x4C\x83\x89\x81\x5B", 0, 0, 0, 0}, // キラー
    {"AmiNokoManager", "AmiNokoManager", nullptr, "\x83\x41\x83\x7E\x83\x6D\x83\x52\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // アミノコマネージャー
    {"AmiNoko", "AmiNoko", nullptr, "\x83\x41\x83\x7E\x83\x6D\x83\x52", 0, 0, 0, 0}, // アミノコ
    {"KageRuvioModokiManager", "KageRuvioModokiManager", nullptr, "\x83\x4A\x83\x51\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // カゲルヴィオモドキマネージャー
    {"KageRuvioModoki", "KageRuvioModoki", nullptr, "\x83\x4A\x83\x51\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C", 0, 0, 0, 0}, // カゲルヴィオモドキ
    {"CommonLauncher", "CommonLauncher", nullptr, "\x83\x52\x83\x82\x83\x93\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B", 0, 0, 0, 0}, // コモンランチャー
    {"CommonLauncherManager", "CommonLauncherManager", nullptr, "\x83\x52\x83\x82\x83\x93\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // コモンランチャーマネージャー
    {"GateKeeper", "GateKeeper", nullptr, "\x76\x61\x72\x75\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B", 0, 0, 0, 0}, // varuゲートキーパー
    {"GateKeeperManager", "GateKeeperManager", nullptr, "\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ゲートキーパーマネージャー
    {"OrangeSeal", "OrangeSeal", nullptr, "\x83\x56\x81\x5B\x83\x8B", 0, 0, 0, 0}, // シール
    {"SealManager", "SealManager", nullptr, "\x83\x56\x81\x5B\x83\x8B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // シールマネージャ
    {"HamukuriLauncher", "HamukuriLauncher", "TLauncher", "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B", 0, 0, 0, 0}, // ハムクリランチャー
    {"HamukuriLauncherManager", "HamukuriLauncherManager", "TLauncherManager", "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ハムクリランチャーマネージャー
    {"NamekuriLauncher", "NamekuriLauncher", "TLauncher", "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B", 0, 0, 0, 0}, // ナメクリランチャー
    {"NamekuriLauncherManager", "NamekuriLauncherManager", "TLauncherManager", "\x83\x69\x83\x81\x83\x4E\x83\x8A\x83\x89\x83\x93\x83\x60\x83\x83\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // ナメクリランチャーマネージャー
    {"IgaigaManager", "IgaigaManager", nullptr, "\x83\x43\x83\x4B\x83\x43\x83\x4B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // イガイガマネージャー
    {"TamaNokoManager", "TamaNokoManager", nullptr, "\x83\x5E\x83\x7D\x83\x6D\x83\x52\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // タマノコマネージャー
    {"TamaNoko", "TamaNoko", nullptr, "\x83\x5E\x83\x7D\x83\x6D\x83\x52", 0, 0, 0, 0}, // タマノコ
    {"BeamManager", "BeamManager", nullptr, "\x83\x72\x81\x5B\x83\x80\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // ビームマネージャ
    {"KukkuManager", "KukkuManager", nullptr, "\x83\x4E\x83\x62\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // クックマネージャー
    {"Kukku", "Kukku", nullptr, "\x83\x4E\x83\x62\x83\x4E", 0, 0, 0, 0}, // クック
    {"KumokunManager", "KumokunManager", nullptr, "\x82\xAD\x82\xE0\x82\xAD\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // くもくんマネージャー
    {"Kumokun", "Kumokun", nullptr, "\x82\xAD\x82\xE0\x82\xAD\x82\xF1", 0, 0, 0, 0}, // くもくん
    {"AmenboManager", "AmenboManager", nullptr, "\x83\x41\x83\x81\x83\x93\x83\x7B\x82\xAD\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // アメンボくんマネージャー
    {"Amenbo", "Amenbo", nullptr, "\x83\x41\x83\x81\x83\x93\x83\x7B\x82\xAD\x82\xF1", 0, 0, 0, 0}, // アメンボくん
    {"KazekunManager", "KazekunManager", nullptr, "\x82\xA9\x82\xBA\x82\xAD\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83", 0, 0, 0, 0}, // かぜくんマネージャ
    {"Kazekun", "Kazekun", nullptr, "\x82\xA9\x82\xBA\x82\xAD\x82\xF1", 0, 0, 0, 0}, // かぜくん
    {"EffectRedazFunsui", "EffectRedazFunsui", nullptr, "\x83\x73\x83\x93\x83\x69\x95\xAC\x90\x85\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67", 0, 0, 0, 0}, // ピンナ噴水エフェクト
    {"EffectRozereFunsui", "EffectRozereFunsui", nullptr, "\x76\x61\x72\x75\x95\xAC\x90\x85\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67", 0, 0, 0, 0}, // varu噴水エフェクト
    // The rail-walking test family of the synthetic enemy stage (Enemy/TestWalker.h).
    {"TestWalkerManager", "TestWalkerManager", nullptr, "<TestWalkerManager>", 0, 0, 0, 0},
    {"TestWalker", "TestWalker", nullptr, "<TestWalker>", 0, 0, 0, 0},
    // The walker-base test family of the synthetic walkers' stage (Enemy/TestMarcher.h).
    {"TestMarcherManager", "TestMarcherManager", nullptr, "<TestMarcherManager>", 0, 0, 0, 0},
    {"TestMarcher", "TestMarcher", nullptr, "<TestMarcher>", 0, 0, 0, 0},
};

constexpr TCategoryRow kMapSceneRows[] = {
    {"Map", "TMap", nullptr, "\x83\x7D\x83\x62\x83\x76", 0, 0, 0, 0}, // マップ
    {"MapDrawWall", "TMapDrawWall", nullptr, "\x83\x4A\x83\x81\x83\x89\x90\x48\x82\xA2\x8D\x9E\x82\xDD\x95\xC7", 0, 0, 0, 0}, // カメラ食い込み壁
    {"Sky", "TSky", nullptr, "\x8B\xF3", 0, 0, 0, 0}, // 空
    {"Shimmer", "Shimmer", nullptr, "<Shimmer>", 0, 0, 0, 0},
    {"Pollution", "TPollution", nullptr, "\x97\x8E\x8F\x91\x82\xAB\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // 落書き管理
    {"PollutionTest", "PollutionTest", nullptr, "\x97\x8E\x8F\x91\x82\xAB\x83\x65\x83\x58\x83\x67", 0, 0, 0, 0}, // 落書きテスト
    {"SunMgr", "TSunMgr", nullptr, "<TSunMgr>", 0, 0, 0, 0},
    {"SunModel", "TSunModel", nullptr, "<TSunModel>", 0, 1, 1, 0},
    {"SunsetModel", "TSunModel", nullptr, "<TSunModel>", 1, 1, 1, 0},
    {"MarineSnow", "TMarineSnow", nullptr, "MarineSnow", 0, 0, 0, 0},
    {"StickyStain", "StickyStain", nullptr, "<TViewObj>", 0, 0, 0, 0},
    {"BathWater", "BathWater", nullptr, "\x83\x6F\x83\x58\x83\x5E\x83\x75\x82\xCC\x90\x85", 0, 0, 0, 0}, // バスタブの水
};

constexpr TCategoryRow kNpcRows[] = {
    {"NPCMonteM", "TNpcBase", nullptr, "?", 0x4000001, 1, 1, 0},
    {"NPCMonteMA", "TNpcBase", nullptr, "?", 0x4000002, 1, 1, 0},
    {"NPCMonteMB", "TNpcBase", nullptr, "?", 0x4000003, 1, 1, 0},
    {"NPCMonteMC", "TNpcBase", nullptr, "?", 0x4000004, 1, 1, 0},
    {"NPCMonteMD", "TNpcBase", nullptr, "?", 0x4000005, 1, 1, 0},
    {"NPCMonteME", "TNpcBase", nullptr, "?", 0x4000006, 1, 1, 0},
    {"NPCMonteMF", "TNpcBase", nullptr, "?", 0x4000007, 1, 1, 0},
    {"NPCMonteMG", "TNpcBase", nullptr, "?", 0x4000008, 1, 1, 0},
    {"NPCMonteMH", "TNpcBase", nullptr, "?", 0x4000009, 1, 1, 0},
    {"NPCMonteW", "TNpcBase", nullptr, "?", 0x400000a, 1, 1, 0},
    {"NPCMonteWA", "TNpcBase", nullptr, "?", 0x400000b, 1, 1, 0},
    {"NPCMonteWB", "TNpcBase", nullptr, "?", 0x400000c, 1, 1, 0},
    {"NPCMonteWC", "TNpcBase", nullptr, "?", 0x400000d, 1, 1, 0},
    {"NPCMareM", "TNpcBase", nullptr, "?", 0x400000e, 1, 1, 0},
    {"NPCMareMA", "TNpcBase", nullptr, "?", 0x400000f, 1, 1, 0},
    {"NPCMareMB", "TNpcBase", nullptr, "?", 0x4000010, 1, 1, 0},
    {"NPCMareMC", "TNpcBase", nullptr, "?", 0x4000011, 1, 1, 0},
    {"NPCMareMD", "TNpcBase", nullptr, "?", 0x4000012, 1, 1, 0},
    {"NPCMareW", "TNpcBase", nullptr, "?", 0x4000013, 1, 1, 0},
    {"NPCMareWA", "TNpcBase", nullptr, "?", 0x4000014, 1, 1, 0},
    {"NPCMareWB", "TNpcBase", nullptr, "?", 0x4000015, 1, 1, 0},
    {"NPCFungel", "TNpcBase", nullptr, "?", 0x4000016, 1, 1, 0},
    {"NPCFungjii", "TNpcBase", nullptr, "?", 0x4000017, 1, 1, 0},
    {"NPCCelandine", "TNpcBase", nullptr, "?", 0x4000018, 1, 1, 0},
    {"NPCRaccoonDog", "TNpcBase", nullptr, "?", 0x4000019, 1, 1, 0},
    {"NPCSunflowerL", "TNpcBase", nullptr, "?", 0x400001a, 1, 1, 0},
    {"NPCSunflowerS", "TNpcBase", nullptr, "?", 0x400001b, 1, 1, 0},
    {"NPCDummy", "TNpcBase", nullptr, "?", 0x400001c, 1, 1, 0},
    {"NPCBoard", "TNpcBase", nullptr, "?", 0x400001d, 1, 1, 0},
    {"MonteMManager", "MonteMManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMAManager", "MonteMAManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMBManager", "MonteMBManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMCManager", "MonteMCManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMDManager", "MonteMDManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMEManager", "MonteMEManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMFManager", "MonteMFManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMGManager", "MonteMGManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteMHManager", "MonteMHManager", "TNpcMonteMManager", "?", 0, 0, 0, 0},
    {"MonteWManager", "MonteWManager", "TNpcMonteWManager", "?", 0, 0, 0, 0},
    {"MonteWAManager", "MonteWAManager", "TNpcMonteWManager", "?", 0, 0, 0, 0},
    {"MonteWBManager", "MonteWBManager", "TNpcMonteWManager", "?", 0, 0, 0, 0},
    {"MonteWCManager", "MonteWCManager", "TNpcMonteWManager", "?", 0, 0, 0, 0},
    {"MareMManager", "MareMManager", "TNpcMareMManager", "?", 0, 0, 0, 0},
    {"MareMAManager", "MareMAManager", "TNpcMareMManager", "?", 0, 0, 0, 0},
    {"MareMBManager", "MareMBManager", "TNpcMareMManager", "?", 0, 0, 0, 0},
    {"MareMCManager", "MareMCManager", "TNpcMareMManager", "?", 0, 0, 0, 0},
    {"MareMDManager", "MareMDManager", "TNpcMareMManager", "?", 0, 0, 0, 0},
    {"MareWManager", "MareWManager", "TNpcMareWManager", "?", 0, 0, 0, 0},
    {"MareWAManager", "MareWAManager", "TNpcMareWManager", "?", 0, 0, 0, 0},
    {"MareWBManager", "MareWBManager", "TNpcMareWManager", "?", 0, 0, 0, 0},
    {"FungelManager", "FungelManager", "TNpcManagerBase", "?", 0, 0, 0, 0},
    {"FungjiiManager", "FungjiiManager", "TNpcManagerBase", "?", 0, 0, 0, 0},
    {"CelandineManager", "CelandineManager", "TNpcManagerBase", "?", 0, 0, 0, 0},
    {"RaccoonDogManager", "RaccoonDogManager", "TNpcManagerBase", "?", 0, 0, 0, 0},
    {"SunflowerLManager", "SunflowerLManager", "TNpcManagerBase", "?", 0, 0, 0, 0},
    {"SunflowerSManager", "SunflowerSManager", "TNpcManagerBase", "?", 0, 0, 0, 0},
    {"MareJellyFish", "MareJellyFish", nullptr, "?", 0, 0, 0, 0},
    {"BoardNpcManager", "BoardNpcManager", "LiveManager", "?", 0, 0, 0, 0},
};

constexpr TCategoryRow kMapObjRows[] = {
    {"MapObjBase", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"MapObjGeneral", "MapObjGeneral", nullptr, "\x94\xC4\x97\x70\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 汎用地形オブジェ
    {"Item", "Item", nullptr, "\x83\x41\x83\x43\x83\x65\x83\x80", 0, 0, 0, 0}, // アイテム
    {"Fruit", "ResetFruit", nullptr, "\x96\xB3\x8C\xC0\x83\x74\x83\x8B\x81\x5B\x83\x63", 0, 0, 0, 0}, // 無限フルーツ
    {"ResetFruit", "ResetFruit", nullptr, "\x96\xB3\x8C\xC0\x83\x74\x83\x8B\x81\x5B\x83\x63", 0, 0, 0, 0}, // 無限フルーツ
    {"RandomFruit", "RandomFruit", nullptr, "\x83\x89\x83\x93\x83\x5F\x83\x80\x83\x74\x83\x8B\x81\x5B\x83\x63", 0, 0, 0, 0}, // ランダムフルーツ
    {"CoverFruit", "CoverFruit", "MapObjBase", "\x83\x74\x83\x5E\x82\xCC\x83\x74\x83\x8B\x81\x5B\x83\x63", 0, 0, 0, 0}, // フタのフルーツ
    {"MapStaticObj", "MapStaticObj", nullptr, "\x8A\xC8\x88\xD5\x83\x7D\x83\x62\x83\x76\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 簡易マップオブジェ
    {"MapObjSoundGroup", "MapObjSoundGroup", nullptr, "\x8A\xC2\x8B\xAB\x89\xB9\x83\x65\x83\x58\x83\x67", 0, 0, 0, 0}, // 環境音テスト
    {"MapObjManager", "MapObjManager", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // 地形オブジェ管理
    {"MapObjBaseManager", "MapObjBaseManager", nullptr, "\x92\x6E\x8C\x60\x8A\xEE\x92\xEA\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // 地形基底オブジェ管理
    {"ItemManager", "ItemManager", nullptr, "\x83\x41\x83\x43\x83\x65\x83\x80\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // アイテムマネージャー
    {"PoolManager", "PoolManager", nullptr, "\x90\x85\x8F\xEA\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B", 0, 0, 0, 0}, // 水場マネージャー
    {"MapWireManager", "MapWireManager", nullptr, "\x83\x8F\x83\x43\x83\x84\x81\x5B\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // ワイヤー管理
    {"MapObjFlagManager", "MapObjFlagManager", nullptr, "\x8A\xF8\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // 旗管理
    {"MapObjPoleManager", "MapObjPoleManager", nullptr, "\x8A\xF8\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // 旗管理
    {"MapObjWave", "MapObjWave", nullptr, "\x94\x67\x82\xCC\x95\x5C\x8C\xBB", 0, 0, 0, 0}, // 波の表現
    {"MapObjFlag", "MapObjFlag", nullptr, "\x8A\xF8", 0, 0, 0, 0}, // 旗
    {"RockPlane", "RockPlane", "MapObjPlane", "\x8A\xE2\x95\xBD\x96\xCA", 0, 0, 0, 0}, // 岩平面
    {"SandPlane", "SandPlane", "MapObjPlane", "\x8D\xBB\x95\xBD\x96\xCA", 0, 0, 0, 0}, // 砂平面
    {"MapObjGrassManager", "MapObjGrassManager", nullptr, "\x91\x90\x8A\xC7\x97\x9D", 0, 0, 0, 0}, // 草管理
    {"MapObjGrassGroup", "MapObjGrassGroup", "HitActor", "HitActor", 0, 0, 0, 0},
    {"MirrorMapOperator", "MirrorMapOperator", nullptr, "\x8B\xBE\x93\xE0\x92\x6E\x8C\x60\x91\x80\x8D\xEC", 0, 0, 0, 0}, // 鏡内地形操作
    {"MapObjChangeStage", "MapObjChangeStage", "MapObjBase", "\x83\x58\x83\x65\x81\x5B\x83\x57\x90\xD8\x82\xE8\x91\xD6\x82\xA6", 0, 0, 0, 0}, // ステージ切り替え
    {"MapObjChangeStageHipDrop", "MapObjChangeStageHipDrop", "MapObjBase", "\x83\x58\x83\x65\x81\x5B\x83\x57\x90\xD8\x82\xE8\x91\xD6\x82\xA6\x81\x69\x83\x71\x83\x62\x83\x76\x83\x68\x83\x8D\x83\x62\x83\x76\x81\x6A", 0, 0, 0, 0}, // ステージ切り替え（ヒップドロップ）
    {"MapObjStartDemo", "MapObjStartDemo", "MapObjBase", "\x83\x66\x83\x82\x8A\x4A\x8E\x6E\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // デモ開始オブジェ
    {"DamageObj", "DamageObj", "HitActor", "\x83\x5F\x83\x81\x81\x5B\x83\x57\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // ダメージオブジェ
    {"MapObjSmoke", "MapObjSmoke", "HideObjBase", "\x8D\x95\x89\x8C", 0, 0, 0, 0}, // 黒煙
    {"MapObjWaterSpray", "MapObjWaterSpray", nullptr, "\x94\xC4\x97\x70\x90\x85\x82\xB5\x82\xD4\x82\xAB", 0, 0, 0, 0}, // 汎用水しぶき
    {"JuiceBlock", "JuiceBlock", "MapObjBase", "\x83\x57\x83\x85\x81\x5B\x83\x58\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // ジュースブロック
    {"Billboard", "Billboard", "HideObjBase", "\x8A\xC5\x94\xC2", 0, 0, 0, 0}, // 看板
    {"MapObjFloatOnSea", "MapObjFloatOnSea", nullptr, "\x8A\x43\x82\xC9\x95\x82\x82\xAD\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 海に浮くオブジェ
    {"WoodBarrel", "WoodBarrel", nullptr, "\x96\xD8\x92\x4D", 0, 0, 0, 0}, // 木樽
    {"Door", "Door", nullptr, "\x83\x68\x83\x41", 0, 0, 0, 0}, // ドア
    {"Fence", "Fence", "MapObjBase", "\x83\x74\x83\x46\x83\x93\x83\x58", 0, 0, 0, 0}, // フェンス
    {"FenceRevolve", "FenceRevolve", "MapObjBase", "\x83\x74\x83\x46\x83\x93\x83\x58\x8A\x4F\x91\xA4", 0, 0, 0, 0}, // フェンス外側
    {"FenceInner", "FenceInner", "MapObjBase", "\x83\x74\x83\x46\x83\x93\x83\x58\x93\xE0\x91\xA4", 0, 0, 0, 0}, // フェンス内側
    {"FenceWaterH", "FenceWaterH", "MapObjBase", "\x90\x85\x89\xF1\x93\x5D\x83\x74\x83\x46\x83\x93\x83\x58\x81\x69\x90\x85\x95\xBD\x81\x6A", 0, 0, 0, 0}, // 水回転フェンス（水平）
    {"FenceWaterV", "FenceWaterV", "MapObjBase", "\x90\x85\x89\xF1\x93\x5D\x83\x74\x83\x46\x83\x93\x83\x58\x81\x69\x90\x82\x92\xBC\x81\x6A", 0, 0, 0, 0}, // 水回転フェンス（垂直）
    {"RailFence", "RailFence", nullptr, "\x83\x8C\x81\x5B\x83\x8B\x83\x74\x83\x46\x83\x93\x83\x58", 0, 0, 0, 0}, // レールフェンス
    {"Football", "Football", nullptr, "\x83\x7B\x81\x5B\x83\x8B", 0, 0, 0, 0}, // ボール
    {"Manhole", "Manhole", nullptr, "\x83\x7D\x83\x93\x83\x7A\x81\x5B\x83\x8B", 0, 0, 0, 0}, // マンホール
    {"Pool", "Pool", nullptr, "\x90\x85\x8F\xEA", 0, 0, 0, 0}, // 水場
    {"WaterHitPictureHideObj", "WaterHitPictureHideObj", nullptr, "\x83\x49\x83\x75\x83\x57\x83\x46\x8F\x6F\x8C\xBB\x82\xCC\x8A\x47", 0, 0, 0, 0}, // オブジェ出現の絵
    {"MapObjSwitch", "MapObjSwitch", nullptr, "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x58\x83\x43\x83\x62\x83\x60", 0, 0, 0, 0}, // オブジェスイッチ
    {"RedCoinSwitch", "RedCoinSwitch", nullptr, "\x90\xD4\x83\x52\x83\x43\x83\x93\x83\x58\x83\x43\x83\x62\x83\x60", 0, 0, 0, 0}, // 赤コインスイッチ
    {"HideObjInfo", "HideObjInfo", nullptr, "\x83\x49\x83\x75\x83\x57\x83\x46\x8F\x6F\x8C\xBB\x8F\xEE\x95\xF1", 0, 0, 0, 0}, // オブジェ出現情報
    {"FruitBasket", "FruitBasket", "HideObjBase", "\x83\x6F\x83\x58\x83\x50\x83\x62\x83\x67", 0, 0, 0, 0}, // バスケット
    {"BasketReverse", "BasketReverse", "MapObjBase", "\x82\xB3\x82\xA9\x82\xB3\x83\x6F\x83\x58\x83\x50\x83\x62\x83\x67", 0, 0, 0, 0}, // さかさバスケット
    {"FruitBasketEvent", "FruitBasketEvent", nullptr, "\x83\x6F\x83\x58\x83\x50\x83\x62\x83\x67\x81\x69\x83\x43\x83\x78\x83\x93\x83\x67\x97\x70\x81\x6A", 0, 0, 0, 0}, // バスケット（イベント用）
    {"JumpBase", "JumpBase", nullptr, "\x88\xDA\x93\xAE\x83\x57\x83\x83\x83\x93\x83\x76\x91\xE4", 0, 0, 0, 0}, // 移動ジャンプ台
    {"LampTrapIron", "LampTrapIron", nullptr, "\x93\x53\x94\xC2\x83\x89\x83\x93\x83\x76", 0, 0, 0, 0}, // 鉄板ランプ
    {"LampTrapSpike", "LampTrapSpike", nullptr, "\x83\x67\x83\x51\x83\x89\x83\x93\x83\x76", 0, 0, 0, 0}, // トゲランプ
    {"MapObjSteam", "MapObjSteam", "HideObjBase", "\x90\x85\x8F\xF6\x8B\x43", 0, 0, 0, 0}, // 水蒸気
    {"BananaTree", "BananaTree", nullptr, "\x96\xD8", 0, 0, 0, 0}, // 木
    {"Palm", "BananaTree", nullptr, "\x96\xD8", 0, 0, 0, 0}, // 木
    {"PalmOugi", "BananaTree", nullptr, "\x96\xD8", 0, 0, 0, 0}, // 木
    {"PalmSago", "BananaTree", nullptr, "\x96\xD8", 0, 0, 0, 0}, // 木
    {"PalmNatume", "BananaTree", nullptr, "\x96\xD8", 0, 0, 0, 0}, // 木
    {"FruitTree", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"MapObjTreeScale", "MapObjTreeScale", nullptr, "\x83\x58\x83\x50\x81\x5B\x83\x8B\x82\xCC\x96\xD8", 0, 0, 0, 0}, // スケールの木
    {"RideCloud", "RideCloud", nullptr, "\x8F\xE6\x82\xEA\x82\xE9\x89\x5F", 0, 0, 0, 0}, // 乗れる雲
    {"AirportSwitch", "AirportSwitch", nullptr, "\x90\x85\x8F\xEA\x83\x58\x83\x43\x83\x62\x83\x60", 0, 0, 0, 0}, // 水場スイッチ
    {"AirportPool", "Pool", nullptr, "\x90\x85\x8F\xEA", 0, 0, 0, 0}, // 水場
    {"WoodBox", "WoodBox", nullptr, "\x96\xD8\x94\xA0", 0, 0, 0, 0}, // 木箱
    {"AirportEventSink", "AirportEventSink", nullptr, "\x90\x85\x8F\xEA\x83\x58\x83\x43\x83\x62\x83\x60", 0, 0, 0, 0}, // 水場スイッチ
    {"JellyGate", "JellyGate", "HitActor", "<TModelGate>", 0, 0, 0, 0},
    {"GateShadow", "GateShadow", nullptr, "\x83\x56\x83\x83\x83\x68\x83\x45\x8B\x85", 0, 0, 0, 1}, // シャドウ球
    {"IceCar", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"MonumentShine", "MonumentShine", nullptr, "\x83\x82\x83\x6A\x83\x85\x83\x81\x83\x93\x83\x67\x83\x56\x83\x83\x83\x43\x83\x93", 0, 0, 0, 0}, // モニュメントシャイン
    {"BellBrenzoTV", "BellBrenzo", nullptr, "\x83\x75\x83\x8C\x83\x93\x83\x63\x83\x48\x8F\xE0", 1, 1, 0, 0}, // ブレンツォ鐘
    {"BellBrenzoPolice", "BellBrenzo", nullptr, "\x83\x75\x83\x8C\x83\x93\x83\x63\x83\x48\x8F\xE0", 0, 1, 0, 0}, // ブレンツォ鐘
    {"BztMonteFence", "BztMonteFence", "MapObjBase", "\x93\x8A\x82\xB0\x83\x82\x83\x93\x83\x65\x83\x74\x83\x46\x83\x93\x83\x58", 0, 0, 0, 0}, // 投げモンテフェンス
    {"BrzWeathercock", "BrzWeathercock", nullptr, "\x90\x85\x89\xF1\x93\x5D\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 水回転オブジェ
    {"DemoCannon", "DemoCannon", "MapObjBase", "\x83\x66\x83\x82\x96\x43\x91\xE4", 0, 0, 0, 0}, // デモ砲台
    {"TurboNozzleDoor", "TurboNozzleDoor", "MapObjBase", "\x83\x5E\x81\x5B\x83\x7B\x83\x6D\x83\x59\x83\x8B\x83\x68\x83\x41", 0, 0, 0, 0}, // ターボノズルドア
    {"CraneRotY", "CraneRotY", "MapObjBase", "\x82\x78\x8E\xB2\x89\xF1\x93\x5D\x83\x4E\x83\x8C\x81\x5B\x83\x93", 0, 0, 0, 0}, // Ｙ軸回転クレーン
    {"craneUpDown", "craneUpDown", "MapObjBase", "\x8F\xE3\x89\xBA\x83\x4E\x83\x8C\x81\x5B\x83\x93", 0, 0, 0, 0}, // 上下クレーン
    {"RedarLog", "RedarLog", "MapObjFloatOnSea", "\x8A\xDB\x91\xBE", 0, 0, 0, 0}, // 丸太
    {"GesoSurfBoard", "Item", nullptr, "\x83\x41\x83\x43\x83\x65\x83\x80", 0, 0, 0, 0}, // アイテム
    {"SurfGesoRed", "SurfGesoRed", "Item", "\x83\x43\x83\x4A\x83\x54\x81\x5B\x83\x74\x83\x42\x83\x93", 0, 0, 0, 0}, // イカサーフィン
    {"SurfGesoYellow", "SurfGesoRed", nullptr, "\x83\x43\x83\x4A\x83\x54\x81\x5B\x83\x74\x83\x42\x83\x93", 0, 0, 0, 0}, // イカサーフィン
    {"SurfGesoGreen", "SurfGesoRed", nullptr, "\x83\x43\x83\x4A\x83\x54\x81\x5B\x83\x74\x83\x42\x83\x93", 0, 0, 0, 0}, // イカサーフィン
    {"redarWatermill", "redarWatermill", nullptr, "\x83\x8A\x83\x52\x90\x85\x8E\xD4", 0, 0, 0, 0}, // リコ水車
    {"submarine", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"RedarSwitch", "RedarSwitch", "MapObjBase", "\x83\x74\x83\x8B\x81\x5B\x83\x63\x83\x58\x83\x43\x83\x62\x83\x60", 0, 0, 0, 0}, // フルーツスイッチ
    {"RedarSwitchShine", "RedarSwitchShine", "MapObjBase", "\x83\x74\x83\x8B\x81\x5B\x83\x63\x94\xAD\x8E\xCB\x8C\xFB", 0, 0, 0, 0}, // フルーツ発射口
    {"BigWindmill", "BigWindmill", "MapObjBase", "\x8B\x90\x91\xE5\x95\x97\x8E\xD4", 0, 0, 0, 0}, // 巨大風車
    {"MiniWindmill", "MiniWindmill", nullptr, "\x95\x97\x8E\xD4\x81\x69\x76\x61\x72\x75\x8F\xAC\x81\x6A", 0, 0, 0, 0}, // 風車（varu小）
    {"WindmillRoof", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"MapObjRootPakkun", "MapObjRootPakkun", "MapObjBase", "\x83\x7B\x83\x58\x83\x70\x83\x62\x83\x4E\x83\x93\x82\xCC\x8D\xAA", 0, 0, 0, 0}, // ボスパックンの根
    {"BiaBell", "BiaBell", nullptr, "\x83\x78\x83\x8B\x90\x85\x8E\xD4", 0, 0, 0, 0}, // ベル水車
    {"BiaWatermill", "BiaWatermill", nullptr, "\x90\x85\x8E\xD4\x81\x69\x76\x61\x72\x75\x91\xE5\x81\x6A", 0, 0, 0, 0}, // 水車（varu大）
    {"BellWatermill", "BellWatermill", nullptr, "\x83\x78\x83\x8B\x90\x85\x8E\xD4", 0, 0, 0, 0}, // ベル水車
    {"BiaWatermillVertical", "BiaWatermillVertical", nullptr, "\x90\x85\x8E\xD4\x81\x69\x76\x61\x72\x75\x90\x82\x92\xBC\x81\x6A", 0, 0, 0, 0}, // 水車（varu垂直）
    {"BiaTurnBridge", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"LeafBoat", "LeafBoat", nullptr, "\x83\x8A\x81\x5B\x83\x74\x83\x7B\x81\x5B\x83\x67", 0, 0, 0, 0}, // リーフボート
    {"LeafBoatRotten", "LeafBoatRotten", nullptr, "\x95\x85\x82\xC1\x82\xBD\x83\x8A\x81\x5B\x83\x74\x83\x7B\x81\x5B\x83\x67", 0, 0, 0, 0}, // 腐ったリーフボート
    {"LampSeesawMain", "LampSeesawMain", nullptr, "\x83\x89\x83\x93\x83\x76\x83\x56\x81\x5B\x83\x5C\x81\x5B", 0, 0, 0, 0}, // ランプシーソー
    {"LampSeesaw", "LampSeesaw", nullptr, "\x83\x89\x83\x93\x83\x76\x83\x56\x81\x5B\x83\x5C\x81\x5B\x81\x69\x8F\x5D\x81\x6A", 0, 0, 0, 0}, // ランプシーソー（従）
    {"SandBird", "SandBird", nullptr, "\x82\xA8\x82\xA8\x82\xB7\x82\xC8\x92\xB9", 0, 0, 0, 0}, // おおすな鳥
    {"SandLeafBase", "SandLeafBase", "SandLeaf", "\x82\xB7\x82\xC8\x82\xE2\x82\xDC\x82\xCC\x89\xE8\x82\xCC\x93\x79\x91\xE4", 0, 0, 0, 0}, // すなやまの芽の土台
    {"SandBombBase", "SandBombBase", nullptr, "\x82\xB7\x82\xC8\x82\xE2\x82\xDC\x94\x9A\x92\x65\x82\xCC\x93\x79\x91\xE4", 0, 0, 0, 0}, // すなやま爆弾の土台
    {"SandBomb", "SandBomb", "MapObjBase", "\x82\xB7\x82\xC8\x82\xE2\x82\xDC\x94\x9A\x92\x65", 0, 0, 0, 0}, // すなやま爆弾
    {"LeanMirror", "LeanMirror", nullptr, "\x82\xAE\x82\xE7\x82\xAE\x82\xE7\x8B\xBE", 0, 0, 0, 0}, // ぐらぐら鏡
    {"WaterMelon", "WaterMelon", nullptr, "\x82\xA8\x89\xBB\x82\xAF\x83\x58\x83\x43\x83\x4A", 0, 0, 0, 0}, // お化けスイカ
    {"WatermelonStatic", "WatermelonStatic", "MapObjBase", "\x8C\xC5\x92\xE8\x83\x58\x83\x43\x83\x4A", 0, 0, 0, 0}, // 固定スイカ
    {"ShiningStone", "ShiningStone", nullptr, "\x91\xBE\x97\x7A\x90\xCE", 0, 0, 0, 0}, // 太陽石
    {"SandCastle", "SandCastle", nullptr, "\x8D\xBB\x82\xCC\x8F\xE9", 0, 0, 0, 0}, // 砂の城
    {"RozuvBlockRotate", "RozuvBlockRotate", nullptr, "\x91\xBE\x97\x7A\x82\xCC\x93\x83\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // 太陽の塔ブロック
    {"RozuvSurfboard", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"RozuvYacht", "RozuvYacht", "MapObjBase", "\x8D\xBB\x82\xCC\x8F\xE9", 0, 0, 0, 0}, // 砂の城
    {"GoalWatermelon", "GoalWatermelon", nullptr, "\x83\x58\x83\x43\x83\x4A\x83\x53\x81\x5B\x83\x8B", 0, 0, 0, 0}, // スイカゴール
    {"SandEgg", "SandEgg", "MapObjBase", "\x82\xB7\x82\xC8\x82\xCC\x82\xBD\x82\xDC\x82\xB2", 0, 0, 0, 0}, // すなのたまご
    {"Merrygoround", "Merrygoround", nullptr, "\x83\x81\x83\x8A\x81\x5B\x83\x53\x81\x5B\x83\x89\x83\x93\x83\x68", 0, 0, 0, 0}, // メリーゴーランド
    {"FerrisWheel", "FerrisWheel", nullptr, "\x8A\xCF\x97\x97\x8E\xD4", 0, 0, 0, 0}, // 観覧車
    {"Viking", "Viking", nullptr, "\x83\x6F\x83\x43\x83\x4C\x83\x93\x83\x4F", 0, 0, 0, 0}, // バイキング
    {"ZezozeGate", "ZezozeGate", "MapObjBase", "\x83\x56\x83\x8C\x83\x69\x83\x51\x81\x5B\x83\x67", 0, 0, 0, 0}, // シレナゲート
    {"RedazDoor", "RedazDoor", "MapObjBase", "\x83\x73\x83\x93\x83\x69\x93\xFC\x82\xE8\x8C\xFB", 0, 0, 0, 0}, // ピンナ入り口
    {"RedazDoorOpen", "RedazDoor", nullptr, "\x83\x73\x83\x93\x83\x69\x93\xFC\x82\xE8\x8C\xFB", 0, 0, 0, 0}, // ピンナ入り口
    {"BalloonGraskJr", "BalloonGraskJr", "MapObjGeneral", "\x95\x97\x91\x44\x81\x69\x83\x4F\x83\x89\x83\x58\x83\x4E\x82\x69\x82\x92\x81\x6A", 0, 0, 0, 0}, // 風船（グラスクＪｒ）
    {"ShellCup", "ShellCup", nullptr, "\x83\x56\x83\x46\x83\x8B\x83\x4A\x83\x62\x83\x76", 0, 0, 0, 0}, // シェルカップ
    {"GateShell", "GateShell", "MapObjBase", "\x64\x61\x76\x83\x51\x81\x5B\x83\x67", 0, 0, 0, 0}, // davゲート
    {"MareGate", "GateShell", nullptr, "\x64\x61\x76\x83\x51\x81\x5B\x83\x67", 0, 0, 0, 0}, // davゲート
    {"WaterRecoverObj", "WaterRecoverObj", "MapObjBase", "\x90\x85\x89\xF1\x95\x9C\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 水回復オブジェ
    {"AmiKing", "AmiKing", "MapObjBase", "\x83\x41\x83\x7E\x83\x4C\x83\x93\x83\x4F", 0, 0, 0, 0}, // アミキング
    {"RedazCoaster", "RedazCoaster", nullptr, "\x83\x52\x81\x5B\x83\x58\x83\x5E\x81\x5B", 0, 0, 0, 0}, // コースター
    {"Cogwheel", "Cogwheel", nullptr, "\x93\x56\x94\x89", 0, 0, 0, 0}, // 天秤
    {"MapObjElasticCode", "MapObjElasticCode", "MapObjBase", "\x83\x53\x83\x80\x82\xD0\x82\xE0", 0, 0, 0, 0}, // ゴムひも
    {"MapObjGrowTree", "MapObjGrowTree", nullptr, "\x82\xE0\x82\xE2\x82\xB5\x82\xCC\x96\xD8", 0, 0, 0, 0}, // もやしの木
    {"WireBell", "WireBell", nullptr, "\x83\x8F\x83\x43\x83\x84\x81\x5B\x97\xE9\x81\x69\x8E\x87\x81\x6A", 0, 0, 0, 0}, // ワイヤー鈴（紫）
    {"MuddyBoat", "MuddyBoat", nullptr, "\x82\xC7\x82\xEB\x82\xCC\x91\x44", 0, 0, 0, 0}, // どろの船
    {"Puncher", "Puncher", "MapObjBase", "\x83\x70\x83\x93\x83\x60\x83\x83\x81\x5B", 0, 0, 0, 0}, // パンチャー
    {"CoinFish", "CoinFish", nullptr, "\x83\x57\x83\x87\x83\x43\x83\x93\x83\x67\x83\x52\x83\x43\x83\x93", 0, 0, 0, 0}, // ジョイントコイン
    {"MareFall", "MareFall", "MapObjBase", "\x64\x61\x76\x91\xEA", 0, 0, 0, 0}, // dav滝
    {"MareCork", "MareCork", "MapObjBase", "\x64\x61\x76\x83\x52\x83\x8B\x83\x4E", 0, 0, 0, 0}, // davコルク
    {"MareEventPoint", "MareEventPoint", "HitActor", "\x83\x43\x83\x78\x83\x93\x83\x67\x83\x7C\x83\x43\x83\x93\x83\x67", 0, 0, 0, 0}, // イベントポイント
    {"CasinoRoulette", "CasinoRoulette", "Roulette", "\x83\x4A\x83\x57\x83\x6D\x83\x8B\x81\x5B\x83\x8C\x83\x62\x83\x67", 0, 0, 0, 0}, // カジノルーレット
    {"Roulette", "Roulette", nullptr, "\x83\x8B\x81\x5B\x83\x8C\x83\x62\x83\x67", 0, 0, 0, 0}, // ルーレット
    {"SlotDrum", "SlotDrum", nullptr, "\x83\x58\x83\x8D\x83\x62\x83\x67\x83\x7D\x83\x56\x81\x5B\x83\x93", 0, 0, 0, 0}, // スロットマシーン
    {"ItemSlotDrum", "ItemSlotDrum", nullptr, "\x83\x58\x83\x8D\x83\x62\x83\x67\x83\x7D\x83\x56\x81\x5B\x83\x93", 0, 0, 0, 0}, // スロットマシーン
    {"TelesaSlot", "TelesaSlot", "SlotDrum", "btelesaSlot", 0, 0, 0, 0},
    {"CasinoPanelGate", "CasinoPanelGate", nullptr, "\x83\x4A\x83\x57\x83\x6D\x83\x70\x83\x6C\x83\x8B\x83\x51\x81\x5B\x83\x67", 0, 0, 0, 0}, // カジノパネルゲート
    {"WarpArea", "WarpArea", nullptr, "\x83\x8F\x81\x5B\x83\x76\x83\x47\x83\x8A\x83\x41", 0, 0, 0, 0}, // ワープエリア
    {"GlassBreak", "MapObjGeneral", nullptr, "\x94\xC4\x97\x70\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 汎用地形オブジェ
    {"Closet", "Closet", nullptr, "\x83\x4E\x83\x8D\x81\x5B\x83\x5B\x83\x62\x83\x67", 0, 0, 0, 0}, // クローゼット
    {"Donchou", "Donchou", nullptr, "\x83\x70\x83\x6C\x83\x8B\x83\x4A\x81\x5B\x83\x65\x83\x93", 0, 0, 0, 0}, // パネルカーテン
    {"SakuCasino", "SakuCasino", nullptr, "\x83\x70\x83\x6C\x83\x8B\x8D\xF2", 0, 0, 0, 0}, // パネル柵
    {"ZezozebossWall", "ZezozebossWall", "MapObjBase", "\x83\x7B\x83\x58\x83\x65\x83\x8C\x83\x54\x95\x94\x89\xAE\x95\xC7", 0, 0, 0, 0}, // ボステレサ部屋壁
    {"ZezozeCasinoRoof", "ZezozeCasinoRoof", "MapObjBase", "\x83\x4A\x83\x57\x83\x6D\x95\x94\x89\xAE\x93\x56\x88\xE4", 0, 0, 0, 0}, // カジノ部屋天井
    {"ChestRevolve", "ChestRevolve", "MapObjBase", "\x89\xF1\x93\x5D\x92\x49", 0, 0, 0, 0}, // 回転棚
    {"PosterRudoza", "WaterHitPictureHideObj", nullptr, "\x83\x49\x83\x75\x83\x57\x83\x46\x8F\x6F\x8C\xBB\x82\xCC\x8A\x47", 0, 0, 0, 0}, // オブジェ出現の絵
    {"PictureRudoza", "PictureRudoza", "WaterHitPictureHideObj", "\x83\x65\x83\x8B\x83\x54\x82\xCC\x8A\x47", 0, 0, 0, 0}, // テルサの絵
    {"PanelBreak", "MapObjGeneral", nullptr, "\x94\xC4\x97\x70\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 汎用地形オブジェ
    {"PanelRevolve", "PanelRevolve", "MapObjBase", "\x89\xF1\x93\x5D\x92\x49", 0, 0, 0, 0}, // 回転棚
    {"TelesaBlock", "TelesaBlock", "MapObjBase", "\x83\x65\x83\x8C\x83\x54\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // テレサブロック
    {"MonteRoot", "MonteRoot", "MapObjBase", "\x8D\xAA\x82\xC1\x82\xB1", 0, 0, 0, 0}, // 根っこ
    {"JumpMushroom", "JumpMushroom", "MapObjBase", "\x83\x57\x83\x83\x83\x93\x83\x76\x82\xAB\x82\xCC\x82\xB1", 0, 0, 0, 0}, // ジャンプきのこ
    {"HangingBridge", "HangingBridge", nullptr, "\x82\xC2\x82\xE8\x8B\xB4", 0, 0, 0, 0}, // つり橋
    {"SwingBoard", "SwingBoard", nullptr, "\x82\xC2\x82\xE8\x8B\xB4", 0, 0, 0, 0}, // つり橋
    {"GoalFlag", "GoalFlag", "MapObjBase", "\x83\x53\x81\x5B\x83\x8B\x83\x74\x83\x89\x83\x4F", 0, 0, 0, 0}, // ゴールフラグ
    {"FluffManager", "FluffManager", nullptr, "\x93\xC1\x95\xCA\x82\xC8\x96\xC8\x96\xD1", 0, 0, 0, 0}, // 特別な綿毛
    {"Bathtub", "Bathtub", nullptr, "\x83\x6F\x83\x58\x83\x5E\x83\x75", 0, 0, 0, 0}, // バスタブ
    {"FileLoadBlockA", "FileLoadBlock", nullptr, "\x83\x74\x83\x40\x83\x43\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // ファイル読み込みブロック
    {"FileLoadBlockB", "FileLoadBlock", nullptr, "\x83\x74\x83\x40\x83\x43\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // ファイル読み込みブロック
    {"FileLoadBlockC", "FileLoadBlock", nullptr, "\x83\x74\x83\x40\x83\x43\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // ファイル読み込みブロック
    {"NormalLift", "NormalLift", nullptr, "\x83\x6D\x81\x5B\x83\x7D\x83\x8B\x83\x8A\x83\x74\x83\x67", 0, 0, 0, 0}, // ノーマルリフト
    {"EXRollCube", "EXRollCube", nullptr, "\x88\xDA\x93\xAE\x94\xC2", 0, 0, 0, 0}, // 移動板
    {"EXKickBoard", "NormalLift", nullptr, "\x83\x6D\x81\x5B\x83\x7D\x83\x8B\x83\x8A\x83\x74\x83\x67", 0, 0, 0, 0}, // ノーマルリフト
    {"Umaibou", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"Kamaboko", "NormalLift", nullptr, "\x83\x6D\x81\x5B\x83\x7D\x83\x8B\x83\x8A\x83\x74\x83\x67", 0, 0, 0, 0}, // ノーマルリフト
    {"GetaGreen", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"GetaOrange", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"RailBlock", "EXRollCube", nullptr, "\x88\xDA\x93\xAE\x94\xC2", 0, 0, 0, 0}, // 移動板
    {"RailBlockR", "EXRollCube", nullptr, "\x88\xDA\x93\xAE\x94\xC2", 0, 0, 0, 0}, // 移動板
    {"RailBlockY", "EXRollCube", nullptr, "\x88\xDA\x93\xAE\x94\xC2", 0, 0, 0, 0}, // 移動板
    {"RailBlockB", "EXRollCube", nullptr, "\x88\xDA\x93\xAE\x94\xC2", 0, 0, 0, 0}, // 移動板
    {"RollBlock", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"RollBlockR", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"RollBlockY", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"RollBlockB", "Umaibou", nullptr, "\x89\xF1\x93\x5D\x94\xC2", 0, 0, 0, 0}, // 回転板
    {"Uirou", "NormalLift", nullptr, "\x83\x6D\x81\x5B\x83\x7D\x83\x8B\x83\x8A\x83\x74\x83\x67", 0, 0, 0, 0}, // ノーマルリフト
    {"Castella", "NormalLift", nullptr, "\x83\x6D\x81\x5B\x83\x7D\x83\x8B\x83\x8A\x83\x74\x83\x67", 0, 0, 0, 0}, // ノーマルリフト
    {"Hikidashi", "NormalLift", nullptr, "\x83\x6D\x81\x5B\x83\x7D\x83\x8B\x83\x8A\x83\x74\x83\x67", 0, 0, 0, 0}, // ノーマルリフト
    {"TarboBlock", "WoodBlock", nullptr, "\x96\xD8\x82\xCC\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // 木のブロック
    {"MapObjNail", "MapObjNail", nullptr, "\x82\xAD\x82\xAC", 0, 0, 0, 0}, // くぎ
    {"WoodBlock", "WoodBlock", nullptr, "\x96\xD8\x82\xCC\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // 木のブロック
    {"MapObjRevivalPollution", "MapObjRevivalPollution", nullptr, "\x95\x9C\x8A\x88\x97\x8E\x8F\x91\x82\xAB", 0, 0, 0, 0}, // 復活落書き
    {"PolluterBase", "PolluterBase", nullptr, "\x89\x98\x90\xF5\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 汚染オブジェ
    {"Coin", "Coin", nullptr, "\x83\x52\x83\x43\x83\x93", 0, 0, 0, 0}, // コイン
    {"CoinRed", "CoinRed", nullptr, "\x90\xD4\x83\x52\x83\x43\x83\x93", 0, 0, 0, 0}, // 赤コイン
    {"CoinBlue", "CoinBlue", nullptr, "\x90\xC2\x83\x52\x83\x43\x83\x93", 0, 0, 0, 0}, // 青コイン
    {"HideObj", "HideObj", "HideObjBase", "\x89\x42\x82\xB5\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 隠しオブジェ
    {"WaterHitHideObj", "WaterHitHideObj", "HideObjBase", "\x90\x85\x83\x71\x83\x62\x83\x67\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 水ヒットオブジェ
    {"FruitHitHideObj", "FruitHitHideObj", "HideObjBase", "\x90\x85\x83\x71\x83\x62\x83\x67\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 水ヒットオブジェ
    {"HipDropHideObj", "HipDropHideObj", "HideObjBase", "\x83\x71\x83\x62\x83\x76\x83\x68\x83\x8D\x83\x62\x83\x76\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // ヒップドロップオブジェ
    {"HideObjPictureTwin", "HideObjPictureTwin", nullptr, "\x82\xD3\x82\xBD\x82\xB2\x97\x8E\x8F\x91\x82\xAB", 0, 0, 0, 0}, // ふたご落書き
    {"FlowerCoin", "FlowerCoin", "Coin", "\x83\x52\x83\x43\x83\x93\x28\x83\x74\x83\x89\x83\x8F\x81\x5B\x97\x70\x29", 0, 0, 0, 0}, // コイン(フラワー用)
    {"Shine", "Shine", nullptr, "\x83\x56\x83\x83\x83\x43\x83\x93", 0, 0, 0, 0}, // シャイン
    {"NozzleBox", "NozzleBox", nullptr, "\x83\x6D\x83\x59\x83\x8B\x83\x7B\x83\x62\x83\x4E\x83\x58", 0, 0, 0, 0}, // ノズルボックス
    {"ItemNozzle", "ItemNozzle", "Item", "\x83\x6D\x83\x59\x83\x8B", 0, 0, 0, 0}, // ノズル
    {"Mushroom1up", "Mushroom1up", nullptr, "\x82\x50\x82\x74\x82\x6F\x83\x4C\x83\x6D\x83\x52", 0, 1, 0, 0}, // １ＵＰキノコ
    {"Mushroom1upR", "Mushroom1up", nullptr, "\x82\x50\x82\x74\x82\x6F\x83\x4C\x83\x6D\x83\x52", 1, 1, 0, 0}, // １ＵＰキノコ
    {"Mushroom1upX", "Mushroom1up", nullptr, "\x82\x50\x82\x74\x82\x6F\x83\x4C\x83\x6D\x83\x52", 2, 1, 0, 0}, // １ＵＰキノコ
    {"EggTarbo", "EggTarbo", nullptr, "\x83\x5E\x83\x8B\x83\x7B\x82\xCC\x97\x91", 0, 0, 0, 0}, // タルボの卵
    {"NormalBlock", "MapObjBase", nullptr, "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x8A\xEE\x92\xEA", 0, 0, 0, 0}, // 地形オブジェ基底
    {"SuperHipDropBlock", "SuperHipDropBlock", "HideObjBase", "\x83\x58\x81\x5B\x83\x70\x81\x5B\x83\x71\x83\x62\x83\x76\x83\x68\x83\x8D\x83\x62\x83\x76\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // スーパーヒップドロップブロック
    {"IceBlock", "IceBlock", "MapObjBase", "\x83\x41\x83\x43\x83\x58\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // アイスブロック
    {"BreakableBlock", "BreakableBlock", "MapObjGeneral", "\x89\xF3\x82\xEA\x82\xE9\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // 壊れるブロック
    {"BrickBlock", "BrickBlock", "HideObjBase", "\x83\x8C\x83\x93\x83\x4B\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // レンガブロック
    {"WatermelonBlock", "WatermelonBlock", "HideObjBase", "\x89\xF3\x82\xEA\x82\xE9\x89\x42\x82\xB5\x83\x49\x83\x75\x83\x57\x83\x46", 0, 0, 0, 0}, // 壊れる隠しオブジェ
    {"SandBlock", "SandBlock", "MapObjBase", "\x8D\xBB\x83\x75\x83\x8D\x83\x62\x83\x4E", 0, 0, 0, 0}, // 砂ブロック
};
// clang-format on

template <std::size_t N>
const TCategoryRow* findRow(const TCategoryRow (&rows)[N], const char* typeName) {
  // The search runs from the top and stops at the first hit, so if a key were entered twice in a
  // table the later row would never be found. N comes from the array itself, so a table can grow
  // without a change here. The search costs one string comparison for each row passed, and a name
  // that belongs to another category costs a walk through the whole table.
  for (const TCategoryRow& row : rows) {
    // The comparison is exact and case matters: craneUpDown is found, CraneUpDown is not. typeName
    // must not be null, because strcmp needs two real strings. The pointer handed back refers to a
    // row of a constant table with static lifetime, so callers may keep it and have nothing to
    // free.
    if (std::strcmp(row.key, typeName) == 0) return &row;
  }
  // Null is the normal answer for a name of another category, not an error. makeRow passes it on
  // as a null object, so callers need no check between the two calls.
  return nullptr;
}

// The classes that have landed, by the class name their rows give.
struct TLandedClass {
  // Matched against the class name of a row, not against its key. The key Fruit, for example, is
  // found through its class ResetFruit, so an entry named Fruit would never serve that row.
  const char* className;
  // Receives the default name alone. It is null for the entries TSunModel, BellBrenzo and
  // FruitsBoatManager, whose objects cannot be made without the row's argument, and these fill
  // makeWithArg instead. At least one of the two pointers must be set, since makeRow calls make
  // without a test whenever makeWithArg is null. Mushroom1up sets both: rows use makeWithArg, and
  // makeLandedClass uses make.
  TNameRef* (*make)(const char* defaultName);
  // For classes that take the row's further argument.
  TNameRef* (*makeWithArg)(const char* defaultName, std::int32_t arg) = nullptr;
};
constexpr TLandedClass kLandedClasses[] = {
    {"TMap", &makeMapRoot},
    {"TMapDrawWall", &makeMapDrawWall},
    {"TPollution", &makePollution},
    {"PollutionTest", &makePollutionTest},
    {"TSky", &makeSky},
    {"Shimmer", &makeShimmer},
    {"TMarineSnow", &makeMarineSnow},
    {"TSunMgr", &makeSunMgr},
    {"TSunModel", nullptr, &makeSunModel},
    {"MapStaticObj", &makeMapStaticObj},
    {"MapObjSoundGroup", &makeMapObjSoundGroup},
    {"MapWireManager", &makeMapWireManager},
    {"MapObjBase", &makeMapObjBase},
    {"MapObjGeneral", &makeMapObjGeneral},
    {"MapObjManager", &makeMapObjManager},
    {"MapObjBaseManager", &makeMapObjBaseManager},
    {"WoodBarrel", &makeWoodBarrel},
    {"BrzWeathercock", &makeBrzWeathercock},
    {"EnemyManager", &makeEnemyManager},
    {"Item", &makeItem},
    {"ItemManager", &makeItemManager},
    {"Coin", &makeCoin},
    {"FlowerCoin", &makeFlowerCoin},
    {"CoinRed", &makeCoinRed},
    {"CoinBlue", &makeCoinBlue},
    {"EggTarbo", &makeEggTarbo},
    {"NozzleBox", &makeNozzleBox},
    {"ItemNozzle", &makeItemNozzle},
    {"Shine", &makeShine},
    {"MerryPole", &makeMerryPole},
    {"MapObjChangeStage", &makeMapObjChangeStage},
    {"MapObjChangeStageHipDrop", &makeMapObjChangeStageHipDrop},
    {"MapObjStartDemo", &makeMapObjStartDemo},
    {"Door", &makeDoor},
    {"Manhole", &makeManhole},
    {"MapObjSwitch", &makeMapObjSwitch},
    {"RedCoinSwitch", &makeRedCoinSwitch},
    {"HideObjInfo", &makeHideObjInfo},
    {"MapObjWaterSpray", &makeMapObjWaterSpray},
    {"DamageObj", &makeDamageObj},
    {"BasketReverse", &makeBasketReverse},
    {"Billboard", &makeBillboard},
    {"Football", &makeFootball},
    {"ResetFruit", &makeResetFruit},
    {"RandomFruit", &makeRandomFruit},
    {"CoverFruit", &makeCoverFruit},
    {"WaterMelon", &makeWaterMelon},
    {"BreakableBlock", &makeBreakableBlock},
    {"SandBlock", &makeSandBlock},
    {"LeanBlock", &makeLeanBlock},
    {"IceBlock", &makeIceBlock},
    {"BrickBlock", &makeBrickBlock},
    {"JuiceBlock", &makeJuiceBlock},
    {"TelesaBlock", &makeTelesaBlock},
    {"SuperHipDropBlock", &makeSuperHipDropBlock},
    {"BigWindmill", &makeBigWindmill},
    {"MapObjRootPakkun", &makeMapObjRootPakkun},
    {"MiniWindmill", &makeMiniWindmill},
    {"BiaWatermill", &makeBiaWatermill},
    {"BiaWatermillVertical", &makeBiaWatermillVertical},
    {"BiaBell", &makeBiaBell},
    {"BellWatermill", &makeBellWatermill},
    {"LeafBoat", &makeLeafBoat},
    {"LeafBoatRotten", &makeLeafBoatRotten},
    {"LampSeesawMain", &makeLampSeesawMain},
    {"LampSeesaw", &makeLampSeesaw},
    {"MapObjFlagManager", &makeMapObjFlagManager},
    {"MapObjFlag", &makeMapObjFlag},
    {"MapObjGrassManager", &makeMapObjGrassManager},
    {"MapObjGrassGroup", &makeMapObjGrassGroup},
    {"MapObjPoleManager", &makeMapObjPoleManager},
    {"PolluterBase", &makePolluterBase},
    {"MapObjRevivalPollution", &makeMapObjRevivalPollution},
    {"Fence", &makeFence},
    {"FenceRevolve", &makeFenceRevolve},
    {"FenceInner", &makeFenceInner},
    {"FenceWaterH", &makeFenceWaterH},
    {"FenceWaterV", &makeFenceWaterV},
    {"RailFence", &makeRailFence},
    {"Pool", &makePool},
    {"PoolManager", &makePoolManager},
    {"FileLoadBlock", &makeFileLoadBlock},
    {"FluffManager", &makeFluffManager},
    {"AirportSwitch", &makeAirportSwitch},
    {"AirportEventSink", &makeAirportEventSink},
    {"MonumentShine", &makeMonumentShine},
    {"BellBrenzo", nullptr, &makeBellBrenzo},
    {"MapObjWave", &makeMapObjWave},
    {"MapObjFloatOnSea", &makeMapObjFloatOnSea},
    {"RedarLog", &makeRedarLog},
    {"SlotDrum", &makeSlotDrum},
    {"ItemSlotDrum", &makeItemSlotDrum},
    {"CasinoPanelGate", &makeCasinoPanelGate},
    {"Closet", &makeCloset},
    {"NormalLift", &makeNormalLift},
    {"EXRollCube", &makeRailBlock},
    {"WoodBlock", &makeWoodBlock},
    {"Umaibou", &makeRollBlock},
    {"CasinoRoulette", &makeCasinoRoulette},
    {"Roulette", &makeCasinoRoulette},
    {"Donchou", &makeDonchou},
    {"SakuCasino", &makeSakuCasino},
    {"WarpArea", &makeWarpArea},
    {"ZezozebossWall", &makeZezozebossWall},
    {"ZezozeCasinoRoof", &makeZezozeCasinoRoof},
    {"ChestRevolve", &makeChestRevolve},
    {"PanelRevolve", &makePanelRevolve},
    {"CraneRotY", &makeCraneRotY},
    {"craneUpDown", &makeCraneUpDown},
    {"CraneCargo", &makeCraneCargo},
    {"redarWatermill", &makeRedarWatermill},
    {"RedarSwitch", &makeRedarSwitch},
    {"RedarSwitchShine", &makeRedarSwitchShine},
    {"SurfGesoRed", &makeSurfGesoRed},
    {"SandLeafBase", &makeSandLeafBase},
    {"SandLeaf", &makeSandLeaf},
    {"SandBombBase", &makeSandBombBase},
    {"SandBomb", &makeSandBomb},
    {"SandCastle", &makeSandCastle},
    {"HangingBridge", &makeHangingBridge},
    {"HangingBridgeBoard", &makeHangingBridgeBoard},
    {"SwingBoard", &makeSwingBoard},
    {"BananaTree", &makePalmTree},
    {"MapObjTreeScale", &makeMapObjTreeScale},
    {"CoinFish", &makeCoinFish},
    {"FerrisWheel", &makeFerrisWheel},
    {"Viking", &makeViking},
    {"Merrygoround", &makeMerrygoround},
    {"MapObjChangeStageMerrygoround", &makeMapObjChangeStageMerrygoround},
    {"ShellCup", &makeShellCup},
    {"AmiKing", &makeAmiKing},
    {"RedazCoaster", &makeRedazCoaster},
    {"BalloonGraskJr", &makeBalloonGraskJr},
    {"RedazDoor", &makeRedazDoor},
    {"WaterRecoverObj", &makeWaterRecoverObj},
    {"GateShadow", &makeGateShadow},
    {"Cogwheel", &makeCogwheel},
    {"CogwheelPan", &makeCogwheelPan},
    {"MapObjElasticCode", &makeMapObjElasticCode},
    {"MapObjGrowTree", &makeMapObjGrowTree},
    {"WireBell", &makeWireBell},
    {"LeanMirror", &makeLeanMirror},
    {"ShiningStone", &makeShiningStone},
    {"MirrorMapOperator", &makeMirrorMapOperator},
    {"RozuvBlockRotate", &makeRozuvBlockRotate},
    {"RozuvYacht", &makeRozuvYacht},
    {"SandBird", &makeSandBird},
    {"GoalWatermelon", &makeGoalWatermelon},
    {"WatermelonStatic", &makeWatermelonStatic},
    {"SandEgg", &makeSandEgg},
    {"RockPlane", &makeRockPlane},
    {"SandPlane", &makeSandPlane},
    {"RideCloud", &makeRideCloud},
    {"MuddyBoat", &makeMuddyBoat},
    {"Puncher", &makePuncher},
    {"MareFall", &makeMareFall},
    {"MareCork", &makeMareCork},
    {"MareEventPoint", &makeMareEventPoint},
    {"EffectRedazFunsui", &makeEffectRedazFunsui},
    {"EffectRozereFunsui", &makeEffectRozereFunsui},
    {"EffectColumWaterManager", &makeEffectColumWaterManager},
    {"EffectBombColumWaterManager", &makeEffectBombColumWaterManager},
    {"EffectColumSandManager", &makeEffectColumSandManager},
    {"EffectExplosionManager", &makeEffectExplosionManager},
    {"Bathtub", &makeBathtub},
    {"BathWater", &makeBathWater},
    {"HamukuriLauncher", &makeHamukuriLauncher},
    {"NamekuriLauncher", &makeNamekuriLauncher},
    {"CommonLauncher", &makeCommonLauncher},
    {"HamukuriLauncherManager", &makeLauncherManager},
    {"NamekuriLauncherManager", &makeLauncherManager},
    {"CommonLauncherManager", &makeCommonLauncherManager},
    {"TobiPukuLaunchPad", &makeTobiPukuLaunchPad},
    {"MoePukuLaunchPad", &makeMoePukuLaunchPad},
    {"TobiPukuLaunchPadManager", &makeTobiPukuLaunchPadManager},
    {"MoePukuLaunchPadManager", &makeMoePukuLaunchPadManager},
    {"TobiPukuManager", &makeTobiPukuManager},
    {"MoePukuManager", &makeMoePukuManager},
    {"PukuPuku", &makePukuPuku},
    {"MoePuku", &makeMoePuku},
    {"TabePukuManager", &makeTabePukuManager},
    {"TabePuku", &makeTabePuku},
    {"TestWalkerManager", &makeTestWalkerManager},
    {"TestWalker", &makeTestWalker},
    {"TypicalEnemy", &makeTypicalEnemy},
    {"TypicalManager", &makeTypicalManager},
    {"TestMarcherManager", &makeTestMarcherManager},
    {"PakkunManager", &makePakkunManager},
    {"Pakkun", &makePakkun},
    {"StayPakkun", &makeStayPakkun},
    {"ElecNokonokoManager", &makeElecNokonokoManager},
    {"ElecNokonoko", &makeElecNokonoko},
    {"TestMarcher", &makeTestMarcher},
    {"HamuKuriManager", &makeHamuKuriManager},
    {"ChuuHanaManager", &makeChuuHanaManager},
    {"PoiHanaManager", &makePoiHanaManager},
    {"PoiHana", &makePoiHana},
    {"PoiHanaRed", &makePoiHanaRed},
    {"SleepPoiHana", &makeSleepPoiHana},
    {"HamuKuri", &makeHamuKuri},
    {"FireHamuKuriManager", &makeFireHamuKuriManager},
    {"FireHamuKuri", &makeFireHamuKuri},
    {"IgaigaManager", &makeIgaigaManager},
    {"GorogoroManager", &makeGorogoroManager},
    {"HaneHamuKuriManager", &makeHaneHamuKuriManager},
    {"HaneHamuKuri", &makeHaneHamuKuri},
    {"HaneHamuKuri2", &makeHaneHamuKuri2},
    {"DoroHaneKuriManager", &makeDoroHaneKuriManager},
    {"DoroHaneKuri", &makeDoroHaneKuri},
    {"DangoHamuKuriManager", &makeDangoHamuKuriManager},
    {"BossDangoHamuKuriManager", &makeBossDangoHamuKuriManager},
    {"BossDangoHamuKuri", &makeBossDangoHamuKuri},
    {"DoroHamuKuriManager", &makeDoroHamuKuriManager},
    {"DoroHamuKuri", &makeDoroHamuKuri},
    {"NameKuriManager", &makeNameKuriManager},
    {"DiffusionNameKuriManager", &makeDiffusionNameKuriManager},
    {"NameKuri", &makeNameKuri},
    {"MameGessoManager", &makeMameGessoManager},
    {"MameGesso", &makeMameGesso},
    {"GessoManager", &makeGessoManager},
    {"Gesso", &makeGesso},
    {"LandGesso", &makeLandGesso},
    {"SurfGesso", &makeSurfGesso},
    {"TelesaManager", &makeTelesaManager},
    {"Telesa", &makeTelesa},
    {"SeeTelesa", &makeSeeTelesa},
    {"LoopTelesa", &makeLoopTelesa},
    {"BoxTelesa", &makeBoxTelesa},
    {"RuvioModokiTelesa", &makeRuvioModokiTelesa},
    {"KageRuvioModokiManager", &makeKageRuvioModokiManager},
    {"KageRuvioModoki", &makeKageRuvioModoki},
    {"DebuTelesaManager", &makeDebuTelesaManager},
    {"DebuTelesa", &makeDebuTelesa},
    {"BombHeiManager", &makeBombHeiManager},
    {"BombHei", &makeBombHei},
    {"KillerManager", &makeKillerManager},
    {"Killer", &makeKiller},
    {"TamaNokoManager", &makeTamaNokoManager},
    {"TamaNoko", &makeTamaNoko},
    {"RedarHookManager", &makeRedarHookManager},
    {"RedarHook", &makeRedarHook},
    {"CannonManager", &makeCannonManager},
    {"Cannon", &makeCannon},
    {"HinoKuri2Manager", &makeHinoKuri2Manager},
    {"HinoKuri2", &makeHinoKuri2},
    {"RodeManager", &makeRodeManager},
    {"Rode", &makeRode},
    {"WireTrapManager", &makeWireTrapManager},
    {"WireTrap", &makeWireTrap},
    {"AmiNokoManager", &makeAmiNokoManager},
    {"AmiNoko", &makeAmiNoko},
    {"ERuvioManager", &makeERuvioManager},
    {"ERuvio", &makeERuvio},
    {"KumokunManager", &makeKumokunManager},
    {"Kumokun", &makeKumokun},
    {"RocketManager", &makeRocketManager},
    {"Rocket", &makeRocket},
    {"SamboFlower", &makeSamboFlower},
    {"SamboFlowerManager", &makeSamboFlowerManager},
    {"HanaSambo", &makeHanaSambo},
    {"HanaSamboManager", &makeHanaSamboManager},
    {"SamboHead", &makeSamboHead},
    {"SamboHeadManager", &makeSamboHeadManager},
    {"KazekunManager", &makeKazekunManager},
    {"Kazekun", &makeKazekun},
    {"BeamManager", &makeBeamManager},
    {"YumboManager", &makeYumboManager},
    {"Yumbo", &makeYumbo},
    {"SealManager", &makeSealManager},
    {"OrangeSeal", &makeOrangeSeal},
    {"EffectEnemyManager", &makeEffectEnemyManager},
    {"EffectEnemy", &makeEffectEnemy},
    {"HauntLegManager", &makeHauntLegManager},
    {"FruitsBoat", &makeFruitsBoat},
    {"FruitsBoatManager", nullptr, &makeFruitsBoatManager},
    {"EggGenerator", &makeEggGenerator},
    {"EggGenManager", &makeEggGenManager},
    {"KukkuManager", &makeKukkuManager},
    {"Kukku", &makeKukku},
    {"AmenboManager", &makeAmenboManager},
    {"Amenbo", &makeAmenbo},
    // Item-hiding triggers, baskets, pictures, breakable boxes and lamp traps.
    {"HideObj", &makeHideObj},
    {"WaterHitHideObj", &makeWaterHitHideObj},
    {"FruitHitHideObj", &makeFruitHitHideObj},
    {"HipDropHideObj", &makeHipDropHideObj},
    {"FruitBasket", &makeFruitBasket},
    {"FruitBasketEvent", &makeFruitBasketEvent},
    {"WaterHitPictureHideObj", &makeWaterHitPictureHideObj},
    {"HideObjPictureTwin", &makeHideObjPictureTwin},
    {"PictureRudoza", &makePictureRudoza},
    {"WatermelonBlock", &makeWatermelonBlock},
    {"WoodBox", &makeWoodBox},
    {"LampTrapSpike", &makeLampTrapSpike},
    {"LampTrapIron", &makeLampTrapIron},
    // Small gimmicks, the one-up mushroom and springboard, the model gate.
    {"DemoCannon", &makeDemoCannon},
    {"TurboNozzleDoor", &makeTurboNozzleDoor},
    {"BztMonteFence", &makeDptMonteFence},
    {"GateShell", &makeMareGate},
    {"MapObjSmoke", &makeMapObjSmoke},
    {"MapObjSteam", &makeMapObjSteam},
    {"MapObjNail", &makeMapObjNail},
    {"MonteRoot", &makeMonteRoot},
    {"JumpMushroom", &makeJumpMushroom},
    {"GoalFlag", &makeGoalFlag},
    {"Mushroom1up", &makeMushroom1up, &makeMushroom1upVariant},
    {"JumpBase", &makeJumpBase},
    {"JellyGate", &makeModelGate},
};

// Bases whose factory-only variants (rows naming them as variantOf) are made as the base itself
// while the variant's own class has not landed.
constexpr TLandedClass kLandedVariantBases[] = {
    {"TMinorEnemyManager", &makeMinorEnemyManager},
    {"TMarchEnemy", &makeMarchEnemy},
};

// Finds a substitute for a row whose own class has no maker yet. It does not check whether the own
// class has landed, so both callers, makeRow and categoryVariantBaseLanded, must ask landedClass
// first; otherwise a finished variant would be replaced by its plain base.
const TLandedClass* landedVariantBase(const TCategoryRow& row) {
  // Most rows are no variant and hold null here. The test has to come before the loop, because
  // strcmp may not be given a null pointer.
  if (row.variantOf == nullptr) return nullptr;
  for (const TLandedClass& base : kLandedVariantBases) {
    // Just the direct base named by the row is compared; the base's own bases are not followed.
    // The entry returned lives in a constant table, so the pointer stays good for the whole run.
    if (std::strcmp(base.className, row.variantOf) == 0) return &base;
  }
  return nullptr;
}

// The one test of whether a class has a real maker. makeRow, the two query functions and
// makeLandedClass all go through it, so what the queries report and what the factories make cannot
// drift apart.
const TLandedClass* landedClass(const char* className) {
  for (const TLandedClass& landed : kLandedClasses) {
    // className must not be null; makeLandedClass tests for that before it calls, and the rows
    // always carry a class name. The match is by exact text, so a row and its entry must agree in
    // case as well: redarWatermill begins with a small letter in both tables.
    if (std::strcmp(landed.className, className) == 0) return &landed;
  }
  // No entry means the class still needs a substitute. It does not mean that the type name is
  // unknown; that was already settled by findRow.
  return nullptr;
}

TNameRef* makeRow(const TCategoryRow* row) {
  if (row == nullptr) return nullptr;
  if (const TLandedClass* landed = landedClass(row->className)) {
    return landed->makeWithArg != nullptr ? landed->makeWithArg(row->defaultName, row->arg)
                                          : landed->make(row->defaultName);
  }
  // The base is made through make alone, so each entry in kLandedVariantBases must set that
  // pointer. The object keeps the variant's default name, but the row's arg does not reach it.
  if (const TLandedClass* base = landedVariantBase(*row)) return base->make(row->defaultName);
  if (std::strcmp(row->className, "TNpcBase") == 0) return new (std::nothrow) TCategoryNpcStandIn(*row);
  if (row->plainNameRef != 0) return new (std::nothrow) TCategoryNameStandIn(*row);
  // The catch-all for a known row, so a known type gives null only when an allocation fails or a
  // real maker returns null. The row is passed by reference and lies in a constant table, so it
  // outlives any object made from it.
  return new (std::nothrow) TCategoryStandIn(*row);
}

}  // namespace

TNameRef* makeBossObject(const char* typeName) { return makeRow(findRow(kBossRows, typeName)); }

// Differs from the other four factories by a side effect: a request for BeamManager also replaces
// gpBeamManager. The global is left alone for any other name, known or not. It is a plain pointer
// written without a lock, so calls from several threads would have to be ordered by the caller.
TNameRef* makeEnemyObject(const char* typeName) {
  // Kept in a variable because the row is needed twice: once to make the object, and again
  // afterwards to tell whether it was the beam manager. The object alone could not answer that,
  // since it may be a substitute or null.
  const TCategoryRow* row = findRow(kEnemyRows, typeName);
  // The object has to exist before the global is set, because the pointer stored is this very
  // result. While the maker runs, gpBeamManager therefore still shows the previous manager, or
  // null on the first request, and code called from the maker must not expect the new one there.
  TNameRef* made = makeRow(row);
  // The newest beam manager is the one every beam asks, even when it could not be made.
  if (row != nullptr && std::strcmp(row->key, "BeamManager") == 0) gpBeamManager = made;
  // For BeamManager the caller gets the same object that the global now points to, not a second
  // one. After a second request the global follows the newer manager, and the older one is neither
  // destroyed nor changed here.
  return made;
}

TNameRef* makeNpcObject(const char* typeName) { return makeRow(findRow(kNpcRows, typeName)); }

// Expects the key and not the class name: Sky gives the object of class TSky, while asking for
// TSky gives null. For SunsetModel the row is found, its class TSunModel has only makeWithArg, and
// so makeSunModel is called with the row's default name and 1.
TNameRef* makeMapSceneObject(const char* typeName) { return makeRow(findRow(kMapSceneRows, typeName)); }

// The largest alias table is behind this one, and the new object is not told which alias was asked
// for unless arg carries it. RailBlockR and RailBlockY, for example, both end in makeRailBlock
// with the same default name, so any difference between them must come from elsewhere.
TNameRef* makeMapObjObject(const char* typeName) { return makeRow(findRow(kMapObjRows, typeName)); }

// Takes a class name, not a type name: BananaTree answers true, while its alias Palm answers
// false. True means that there is an entry, not that makeLandedClass can build it: TSunModel
// answers true although it lacks the maker that function uses. className must not be null.
bool categoryClassLanded(const char* className) { return landedClass(className) != nullptr; }

const char* categoryVariantBaseLanded(const TCategoryRow& row) {
  // A landed class is never replaced by its base, so there is no base to report.
  // EffectEnemyManager is such a row: it names TMinorEnemyManager, which is in the list of bases,
  // but it has a maker of its own and the answer is null.
  if (landedClass(row.className) != nullptr) return nullptr;
  // Reached only for a class without a maker. The lookup also deals with rows that have no
  // variantOf, so that null need not be tested here.
  const TLandedClass* base = landedVariantBase(row);
  // The text returned comes from kLandedVariantBases and not from the row. It reads the same as
  // row.variantOf, but the two pointers may differ, so compare it by content. It is a string
  // literal and must not be freed.
  return base != nullptr ? base->className : nullptr;
}

TNameRef* makeLandedClass(const char* className, const char* defaultName) {
  // A null class name is accepted and treated like an unknown one. The test stands here because
  // landedClass compares with strcmp, which cannot take null.
  const TLandedClass* landed = className != nullptr ? landedClass(className) : nullptr;
  // make is tested as well, because an entry may have only the maker that wants an argument, and
  // no argument is known here. TSunModel, BellBrenzo and FruitsBoatManager therefore give null,
  // and Mushroom1up goes through makeMushroom1up rather than the variant maker. defaultName is
  // passed on untouched.
  return landed != nullptr && landed->make != nullptr ? landed->make(defaultName) : nullptr;
}

// Gives read access to a whole table, so that a caller can walk the rows without making objects.
// The index means 0 bosses, 1 enemies, 2 NPCs, 3 map scene and 4 map objects. count is written on
// every path and must point to a real variable; it holds the number of rows, so valid indices end
// at one less.
const TCategoryRow* categoryRows(int factory, unsigned* count) {
  // The five tables are arrays of different lengths and so of different types. Pairing a plain
  // pointer with a length lets one array hold them all and be indexed at run time.
  struct Table {
    // Points to the first row of its table. The array's length is lost in this conversion, which
    // is why it travels beside the pointer.
    const TCategoryRow* rows;
    // Number of rows and not of bytes, taken from the array type by std::size.
    unsigned count;
  };
  // The position in this list is the factory number callers pass, so reordering it changes the
  // meaning of their numbers; note that the NPCs come before the map scene here, though the tables
  // above are defined the other way round. The lengths follow the tables, so a new row is counted
  // without an edit here. Being static and constexpr, the list is fixed at compile time and not
  // rebuilt on each call.
  static constexpr Table kTables[] = {
      {kBossRows, std::size(kBossRows)},         {kEnemyRows, std::size(kEnemyRows)},
      {kNpcRows, std::size(kNpcRows)},           {kMapSceneRows, std::size(kMapSceneRows)},
      {kMapObjRows, std::size(kMapObjRows)},
  };
  // Checked before the list is indexed, since factory is signed and may be negative or too large.
  // The 5 has to match the number of entries in kTables: a sixth table would stay out of reach
  // until it is raised, and a removed one would let an index run past the end.
  if (factory < 0 || factory >= 5) {
    *count = 0;
    // Both results agree on an empty table: for factory 5 or -1 the count is 0 and the pointer
    // null. A loop bounded by the count then does nothing, and the null tells a caller that the
    // number itself was out of range. A loop that counts up until it meets null visits each of the
    // five tables once.
    return nullptr;
  }
  *count = kTables[factory].count;
  // The rows lie one after another in the order written in the table, the same order in which
  // findRow searches. They are constant and static, so the caller may keep the pointer but can
  // neither change nor free the rows.
  return kTables[factory].rows;
}
