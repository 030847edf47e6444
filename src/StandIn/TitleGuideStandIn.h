// The title camera's guide, as far as the title and file-select screen reads it: a 300-frame intro
// that counts down from the first frame of the title, and moves that end after their frame counts.
// The hero never walks into the option area (its region flag stays 1).
#pragma once

#include <cstdint>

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

}  // namespace standin
