// The copy-filter setting shared by the GX API (which the settings code calls) and the processor's
// frame-buffer copies.
#pragma once

#include <atomic>

namespace nimbus::gx {

// True while frame-buffer copies are not filtered; any thread.
std::atomic<bool>& copy_filter_disabled();

}  // namespace nimbus::gx
