// The KVR_PORT_SOFTWARE_GPU switch and the adapter-type rule built on it.
#include "nimbus/webgpu/software_adapter.h"

#include <cstdlib>

namespace nimbus::webgpu {

bool software_adapter_allowed() {
  const char* value = std::getenv("KVR_PORT_SOFTWARE_GPU");
  return value != nullptr && value[0] == '1';
}

bool adapter_acceptable(WGPUAdapterType type, WGPUBackendType backend, bool allowSoftware) {
  return type != WGPUAdapterType_CPU || allowSoftware || backend == WGPUBackendType_Null;
}

}  // namespace nimbus::webgpu
