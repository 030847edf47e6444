// The jump start of every airborne status, and the small helpers the movement states enter
// statuses through.
#include <cstdio>

#include "Player/Ruvio.h"

std::uint32_t TRuvio::startJump(std::uint32_t code, std::uint32_t argument) { return code; }

bool TRuvio::checkCommonTransitions() { return false; }

// Placeholders the airborne states call until the jump start lands.
bool TRuvio::releaseAndChangeStatus(std::uint32_t code, std::uint32_t argument) {
  releaseHeldActor();
  return changeStatus(code, argument, false);
}
float TRuvio::getAirAccelControl() const {
  return mStatus == 0x892 ? mParams.mWire.mWireJumpAccelControl.get() : mParams.mJump.mJumpAccelControl.get();
}
float TRuvio::getAirSlideControl() const {
  if (mStatus == 0x892) return mParams.mWire.mWireJumpSlideControl.get();
  return isRidingTarbo() ? mParams.mTarbo.mHoldOutSldCtrl.get() : mParams.mJump.mJumpSlideControl.get();
}
bool TRuvio::fallForLostActor(const char* what) {
  if (!mLostActorLogged) {
    std::fprintf(stderr, "[player] status 0x%X: its %s is gone, the player falls\n", mStatus, what);
    mLostActorLogged = true;
  }
  return changeStatus(0x88C, 0, false);
}
