// The regional rules of the park's Ferris wheel and of the balance's creak, apart from their
// objects so that the record fuzzer checks them without the game around them.
#pragma once

#include <cmath>
#include <cstdint>

#include "port/region.h"

// The trace family of the park's objects and the devices, and the degrees-to-radians factor both
// turn their placements with.
inline constexpr char kParkDeviceTrace[] = "mapobj5";
inline constexpr float kParkDeviceDegToRad = 3.14159265f / 180.0f;

// The wheel's normal speed in animation frames per frame: 0.25 in the European behaviour, else
// sixtieths-per-frame x 0.25.
inline float ferrisNormalSpeed(std::int32_t behaviour, float sixtiethsPerFrame) {
  return behaviour == port::kBehaviourEurope ? 0.25f : sixtiethsPerFrame * 0.25f;
}

// Whether the wheel starts running wild (at 10) in this area and scenario: in the European
// behaviour area 5 scenario 4 and area 13 scenario 2; in the others scenario 2 of any area.
inline bool ferrisStartsFast(std::int32_t behaviour, std::uint8_t area, std::uint8_t scenario) {
  if (behaviour == port::kBehaviourEurope) return (area == 5 && scenario == 4) || (area == 13 && scenario == 2);
  return scenario == 2;
}

// The balance's creak parameter at beam speed `speed`; negative when the beam is silent (the
// Japanese behaviour creaks only above 3, the others above 0.01 and ten times louder).
inline float cogwheelCreakParam(float speed, std::int32_t behaviour) {
  const float size = std::fabs(speed);
  if (behaviour == port::kBehaviourJapan) return size > 3.0f ? size : -1.0f;
  return size > 0.01f ? size * 10.0f : -1.0f;
}
