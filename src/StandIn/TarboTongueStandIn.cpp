// Stand-in of the ride creature's tongue until its own file lands: a hit actor that never leaves
// its mouth, never catches anything and draws nothing. Built only while src/Player/TarboTongue.cpp
// is missing.
#include "Player/TarboTongue.h"

#include "StandIn/PlayerStandIn.h"

TTarboTongue::TTarboTongue(TTarbo* creature) : HitActor("HitActor"), mCreature(creature) {}

TTarboTongue::~TTarboTongue() = default;

void TTarboTongue::joinScene() { standin::playerCall("ride creature's tongue joins the scene"); }

void TTarboTongue::shoot(const Vec& origin, const Vec&, const Vec&) {
  standin::playerCall("ride creature's tongue shot", 0, &origin);
  mTip = mMouth = origin;
}

void TTarboTongue::move() { mTip = mMouth; }

void TTarboTongue::placeModels(const Mtx mouth) { mMouth = {mouth[0][3], mouth[1][3], mouth[2][3]}; }

void TTarboTongue::viewCalc() {}

void TTarboTongue::entry() {}

HitActor* TTarboTongue::findTarget(bool, bool) { return nullptr; }

void TTarboTongue::setFlash(std::int16_t value) { mFlashValue = value; }

const float (*TTarboTongue::getRootMtx() const)[4] { return nullptr; }
