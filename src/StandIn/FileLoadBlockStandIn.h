// The three file-load blocks, as far as the screen reads them: while the hero may walk (the
// pad's menu bit clear) a jump hits the block the stick or the pad's cross points to: left block A
// (file 0), up B, right C, when that block is ready and is not the copy source. A jump on the spot
// hits nothing.
#pragma once

#include <cstdint>

class TPlayerPad;

namespace standin {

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
