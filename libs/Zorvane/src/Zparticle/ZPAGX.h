// The GX codes the particle drawing passes, named once for the library's units.
#pragma once

#include <cstdint>

#include "nimbus/gx/gx.h"

namespace zpa_gx {

// Gives the numeric GX codes for colour channels, TEV stages, texture coordinates, indirect stages
// and pixel tests typed names; the values have to stay equal to those GX itself uses.
enum : std::uint32_t {
  kColor0A0 = 4,
  kColor1A1 = 5,
  kColorNull = 255,
  kSrcReg = 0,
  kDiffuseNone = 0,
  kAttenNone = 2,
};
enum : std::uint32_t { kTevPrev = 0, kTevReg0 = 1, kTevReg1 = 2, kTevAdd = 0, kBiasZero = 0, kScale1 = 0 };
// TEV colour inputs.
enum : std::uint32_t { kCPrev = 0, kTexC = 8, kTexA = 9, kCZero = 15 };
// TEV alpha inputs.
enum : std::uint32_t { kAPrev = 0, kA0 = 1, kATex = 4, kAZero = 7 };
enum : std::uint32_t {
  kTexMtx3x4 = 0,
  kTexMtx2x4 = 1,
  kSrcPos = 0,
  kSrcTex0 = 4,
  kTexMtx0 = 30,
  kIdentity = 60,
  kPtIdentity = 125,
};
enum : std::uint32_t { kItf8 = 0, kItbStu = 7, kItwOff = 0, kItbaOff = 0, kIts1 = 0, kItmStatic0 = 1 };
// The codes combine as bits, less 1, equal 2 and greater 4, so kLEqual is 1 + 2 = 3.
enum : std::uint32_t { kNever = 0, kLess = 1, kEqual = 2, kLEqual = 3, kGreater = 4, kNEqual = 5, kGEqual = 6, kAlways = 7 };
enum : std::uint32_t { kAopAnd = 0, kAopOr = 1 };
enum : std::uint32_t { kCullNone = 0, kClipOn = 0, kClipOff = 1, kTexOffsetOne = 5 };

// Channels are in red, green, blue, alpha order.
inline GXColor rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

}  // namespace zpa_gx
