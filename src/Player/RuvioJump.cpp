// The jump start of every airborne status, and the small helpers the movement states enter
// statuses through.
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"

std::uint32_t TRuvio::startJump(std::uint32_t code, std::uint32_t argument) { return code; }

bool TRuvio::checkCommonTransitions() { return false; }

// Placeholders until the jump helpers land: a request is a plain status change.
std::int32_t TRuvio::changeStatusUnlessMissJump(std::uint32_t code, std::uint32_t argument) {
  return changeStatus(code, argument, false) ? 1 : 0;
}
std::int32_t TRuvio::jumpFromGround() { return changeStatusUnlessMissJump(0x02000880, 0); }
bool TRuvio::releaseAndChangeStatus(std::uint32_t code, std::uint32_t argument) {
  releaseHeldActor();
  return changeStatus(code, argument, false);
}
void TRuvio::checkBounceGround() {}
bool TRuvio::isSprayHeld() const { return false; }
void TRuvio::setHoldHitVolume() {}
ruvio::TSlipGround TRuvio::slipGround() const {
  ruvio::TSlipGround g;
  g.kind = mGroundPoly->mKind;
  g.ny = mGroundPoly->mNormal.y;
  g.goopKind = mGoopKind;
  g.onGoop = (mFlags & kFlagOnGoop) != 0;
  return g;
}
