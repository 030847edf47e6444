// The title camera's guide, as far as the title and file-select screen reads it: a 300-frame intro
// that counts down from the first frame of the title, and moves that end after their frame counts.
// The hero never walks into the option area (its region flag stays 1).
//
// And the three file-load blocks, as far as the screen reads them: while the hero may walk (the
// pad's menu bit clear) a jump hits the block the stick or the pad's cross points to: left block A
// (file 0), up B, right C, when that block is ready and is not the copy source. A jump on the spot
// hits nothing.
#pragma once

#include <cstdint>

class TPlayerPad;

namespace standin {

class TTitleGuideStandIn {
public:
  std::int32_t introFramesLeft() const { return mIntro; }
  std::int32_t moveFramesLeft() const { return mMove; }
  void startMove(std::int32_t frames) { mMove = frames; }
  void tick() {
    if (mIntro > 0) --mIntro;
    if (mMove > 0) --mMove;
  }

  std::int32_t mIntro = 300;
  std::int32_t mMove = 0;
};

TTitleGuideStandIn& titleGuide();

class TFileLoadBlockStandIn {
public:
  // The block the pad hits this frame, -1 for none; a hit block waits to be made ready again.
  std::int32_t hit(const TPlayerPad* pad);
  void setReady(std::int32_t block);
  void setCopySource(std::int32_t block);

  bool mReady[3] = {true, true, true};
  bool mCopySource[3] = {};
};

TFileLoadBlockStandIn& fileLoadBlocks();

}  // namespace standin
