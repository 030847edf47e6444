// The loader of animation files ("Z3D1" container; types bck1, bca1, bpk1, bpa1, btp1, blk1,
// bla1, btk1, brk1, bva1, bxk1, bxa1): it converts the image in place once, then makes the
// animation object of the file's type over the tables inside the image.
//
// The image is outside data: every table is checked against its block and every track against
// the value table it reads, and a file that does not hold is refused (null) with a message naming
// the file and the block. The image stays converted either way.
#pragma once

#include <cstdint>

#include "Z3D/Z3DAnimation.h"
#include "Zcore/ZCOErrorText.h"

class Z3DAnimLoader {
public:
  // The animation of an image of `length` bytes, or null (no image, another magic, an unknown
  // type, a refused file, no memory). `name` names the file in messages; the reason of a refusal
  // goes to `error` when given, else to the report print. Destroying the object frees what it
  // made, nothing of the image.
  static Z3DAnimation* load(void* image, std::uint32_t length, const char* name = nullptr,
                            ZCOErrorText* error = nullptr);

  virtual bool loadBlocks(Z3DAnimation* anim) = 0;
  virtual ~Z3DAnimLoader() = default;
};

// Converts an animation image in place when its magic is still "Z3D1" in file order; nothing
// otherwise. At most 16 blocks are converted.
void Z3DSwapAnimFileInPlace(void* image, std::uint32_t length);
