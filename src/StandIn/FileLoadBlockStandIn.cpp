/*
 * Turns a jump press plus a held direction into a block number, using one ready flag and one
 * copy-source flag per block, shared by the whole process.
 */
#include "StandIn/FileLoadBlockStandIn.h"

#include "System/PlayerPad.h"

namespace standin {

std::int32_t TFileLoadBlockStandIn::hit(const TPlayerPad* pad) {
  if (pad == nullptr || (pad->mMode & TPlayerPad::kModeMenu) != 0 || (pad->mButtons.pressed & TPlayerPad::kA) == 0) {
    return -1;
  }
  const std::uint32_t held = pad->mButtons.held;
  std::int32_t block = -1;
  // Later tests overwrite earlier ones: left with up gives 1, and right wins over both.
  if ((held & (TPlayerPad::kLeft | TPlayerPad::kStickLeft)) != 0) block = 0;
  if ((held & (TPlayerPad::kUp | TPlayerPad::kStickUp)) != 0) block = 1;
  if ((held & (TPlayerPad::kRight | TPlayerPad::kStickRight)) != 0) block = 2;
  if (block < 0) return -1;
  if (!mReady[block] || mCopySource[block]) return -1;
  // Uses the block up, so further presses return -1 until setReady() is called.
  mReady[block] = false;
  return block;
}

void TFileLoadBlockStandIn::setReady(std::int32_t block) {
  if (block < 0 || block > 2) return;
  mReady[block] = true;
  // Readying a block also ends its role as copy source, so setCopySource() must come after
  // setReady().
  mCopySource[block] = false;
}

void TFileLoadBlockStandIn::setCopySource(std::int32_t block) {
  if (block >= 0 && block <= 2) mCopySource[block] = true;
}

TFileLoadBlockStandIn& fileLoadBlocks() {
  static TFileLoadBlockStandIn blocks;
  return blocks;
}

}  // namespace standin
