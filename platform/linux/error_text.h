// Shared by the Linux host layer only: wording of system errors in messages.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// The system's text for an errno value, e.g. "No such file or directory".
std::string errno_text(int err);
// "0x80000000" style for addresses and sizes in messages.
std::string hex(std::uint64_t value);

}  // namespace platform::detail
