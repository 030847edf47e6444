// Which virtual test controller KVR_PORT_VPAD asks for. Kept apart from the controller itself so the
// settings can read it without pulling in the frame loop.
#pragma once

#include <cstdint>

namespace port::padfx {

struct VirtualPadKind {
  enum Kind { None, Xbox, DualShock4, DualSense };
  Kind kind;
  std::uint16_t vendor;
  std::uint16_t product;
  const char* name;
};

// Read once from the environment.
const VirtualPadKind& virtual_pad_kind_info();

}  // namespace port::padfx
