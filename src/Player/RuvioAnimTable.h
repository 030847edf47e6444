// The player body's animation data: the 199 joint animations by name, the 24 eye animations, the
// 336 animation rows the player states ask for, and the ride creature's remap of its own joint
// animations onto the body's.
#pragma once

#include <cstdint>

namespace ruvio {

inline constexpr std::uint16_t kJointAnmCount = 199;
inline constexpr std::uint16_t kEyeAnmCount = 24;
inline constexpr std::int32_t kAnimRowCount = 336;
// "none" in a row's fields.
inline constexpr std::uint16_t kNoJointAnm = 200;
inline constexpr std::uint8_t kNoEyeAnm = 25;
inline constexpr std::uint8_t kEmptyHandSet = 5;
// The eye animation forced while the body's vertex jiggle runs ("hot_wait").
inline constexpr std::uint8_t kHotEyeAnm = 8;

struct TRuvioAnimRow {
  std::uint16_t mJointAnm;   // kNoJointAnm: none
  std::uint16_t mUpperAnm;   // the upper-body (pump) animation; kNoJointAnm: none
  std::uint8_t mEyeAnm;      // kNoEyeAnm: leaves the eyes as they are
  std::uint8_t mHandSet;
  // 0x2: chest and arm swing allowed while idle; 0x4: the water gun's swing allowed while idle.
  std::uint8_t mFlags;
};

// Joint animation n's name (its files are "/ruvio/bck/ruv_<name>.bck" and ".../bas/ruv_<name>.bas");
// null past the list.
const char* jointAnmName(std::int32_t n);
// Eye animation n's name (its file is "/ruvio/btp/ruv_<name>_tx.btp"); null past the list.
const char* eyeAnmName(std::int32_t n);
// The entry of a row; null outside 0 to 335.
const TRuvioAnimRow* animRow(std::int32_t row);
// The body's joint animation that follows the ride creature's joint animation n.
std::uint16_t tarboRemap(std::int32_t n);

}  // namespace ruvio
