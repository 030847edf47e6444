// Whether a software (CPU) WebGPU adapter may be used: the KVR_PORT_SOFTWARE_GPU switch.
#pragma once

#include <webgpu/webgpu.h>

namespace nimbus::webgpu {

// True when KVR_PORT_SOFTWARE_GPU is set and starts with '1'. Machines without a GPU (CI, the
// rendering tests on lavapipe) set it; otherwise a CPU adapter is refused so that a real GPU is
// never silently replaced by a slow software one.
bool software_adapter_allowed();

// Whether an adapter of this type may be used; the Null back end is always allowed because it
// draws nothing and is chosen on purpose.
bool adapter_acceptable(WGPUAdapterType type, WGPUBackendType backend, bool allowSoftware);

}  // namespace nimbus::webgpu
