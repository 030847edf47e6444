/*
 * Puts the plain walker base on stage with a coin count, an actor kind and trace output added.
 * Load, init and control run the base version first and then add their part, while the rewards are
 * logged before the base pays them out. The manager supplies the walker's parameter block and
 * makes further marchers on request.
 */
#include "Enemy/TestMarcher.h"

#include <new>

#include "Strategic/script/SpineBase.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {

// The nerves a marcher runs, by the names the trace gives them.
const char* nerveName(const TNerveBase* nerve) {
  const struct {
    const TNerveBase* nerve;
    const char* name;
  } kNames[] = {
      {TMarchEnemyNerveWalkStart::get(), "walk-start"},   {TMarchEnemyNerveGraphWander::get(), "graph-wander"},
      {TMarchEnemyNerveGoToRail::get(), "go-to-rail"},    {TMarchEnemyNerveChaseRuvio::get(), "chase"},
      {TMarchEnemyNerveAttackWait::get(), "attack-wait"}, {TMarchEnemyNerveAppearChase::get(), "appear-chase"},
      {TMinorEnemyNerveFreeze::get(), "freeze"},          {TMinorEnemyNerveDie::get(), "die"},
      {TMinorEnemyNerveJump::get(), "jump"},              {TMinorEnemyNerveSpinJump::get(), "spin-jump"},
      {TMinorEnemyNerveWait::get(), "wait"},              {TMinorEnemyNerveBlock::get(), "block"},
  };
  // Nerves are matched by address, not by type or name, so a nerve missing from the table prints
  // as "other".
  for (const auto& entry : kNames) {
    if (entry.nerve == nerve) return entry.name;
  }
  return nerve != nullptr ? "other" : "none";
}

}  // namespace

TestMarcher::TestMarcher(const char* name) : TMarchEnemy(name) {}

void TestMarcher::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  const std::int32_t coins = ZSGReadS32(stream);
  // A record too short for the count leaves both the field at -1 and the base's coins.
  if (stream.hasError()) return;
  mRecordCoins = coins;
  // A count of 3 drops 3 and 0 drops none, but -1 keeps what the base load set.
  if (coins >= 0) mCoinsToDrop = coins;
}

void TestMarcher::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  // Comes after the base init so that this kind is the one that stays.
  mActorKind = kActorKind;
}

void TestMarcher::control() {
  TMarchEnemy::control();
  // The base frame has already run, so the line shows the state after it.
  if (!port::trace_family_on("marcher")) return;
  const TSpineBase* spine = getSpine();
  port::trace_family("marcher", "%u at %.9g %.9g %.9g ry %.9g nerve %s step %d flags %x",
                     static_cast<unsigned>(mManagerIndex), mPosition.x, mPosition.y, mPosition.z, mRotation.y,
                     nerveName(spine != nullptr ? spine->getLatestNerve() : nullptr),
                     spine != nullptr ? static_cast<int>(spine->getStep()) : -1, static_cast<unsigned>(mLiveFlag));
}

void TestMarcher::dropRewards() {
  port::trace_family("marcher", "%u rewards rand %08x", static_cast<unsigned>(mManagerIndex),
                     static_cast<unsigned>(port::game_rand_state()));
  TMarchEnemy::dropRewards();
}

TestMarcherManager::TestMarcherManager(const char* name) : TMinorEnemyManager(name) {}

void TestMarcherManager::load(ZSPInputStream& stream) {
  // Set before the base load, which then finds the walker's block in place.
  mParams = new (std::nothrow) TMarchEnemyParams("/enemy/testmarcher.prm");
  TMinorEnemyManager::load(stream);
}

TGenericEnemy* TestMarcherManager::createEnemy() {
  return makeWhole<TestMarcher>();
}

TNameRef* makeTestMarcher(const char* defaultName) {
  return makeWhole<TestMarcher>(defaultName);
}
TNameRef* makeTestMarcherManager(const char* defaultName) { return new (std::nothrow) TestMarcherManager(defaultName); }
