// KVR_PORT_VPAD: "xbox", "ps4", anything else a DualSense; unset, empty or "0": none.
#include "port/vpad_kind.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "port/later_subsystems.h"

namespace port::padfx {

const VirtualPadKind& virtual_pad_kind_info() {
  // The lambda runs on the first call only, so later changes to the environment have no effect.
  // The names are string literals, so pointers to them stay valid.
  static const VirtualPadKind info = [] {
    const char* value = std::getenv("KVR_PORT_VPAD");
    if (value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0) {
      return VirtualPadKind{VirtualPadKind::None, 0, 0, ""};
    }
    if (strcasecmp(value, "xbox") == 0) {
      return VirtualPadKind{VirtualPadKind::Xbox, 0x045E, 0x0B12, "KVR test virtual Xbox controller"};
    }
    if (strcasecmp(value, "ps4") == 0) {
      return VirtualPadKind{VirtualPadKind::DualShock4, 0x054C, 0x09CC, "KVR test virtual DualShock 4"};
    }
    // Any other text ends here, "1" as well as a misspelt kind.
    return VirtualPadKind{VirtualPadKind::DualSense, 0x054C, 0x0CE6, "KVR test virtual DualSense"};
  }();
  return info;
}

// Copies the kind's identity out for callers that need no more. On false the three outputs keep
// their old values.
bool virtual_pad_kind(std::uint16_t& vendor, std::uint16_t& product, const char*& name) {
  const VirtualPadKind& info = virtual_pad_kind_info();
  if (info.kind == VirtualPadKind::None) {
    return false;
  }
  vendor = info.vendor;
  product = info.product;
  name = info.name;
  return true;
}

}  // namespace port::padfx
