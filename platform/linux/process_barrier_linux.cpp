// The process-wide barrier on Linux: membarrier's private expedited command (an interrupt to each
// processor that runs a thread of the process), registered before its first use.
#include "platform/process_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
int membarrier(int command) { return static_cast<int>(syscall(SYS_membarrier, command, 0, 0)); }
}  // namespace

bool enable_process_barrier() {
  if (std::getenv("KVR_PORT_NO_PROCESS_BARRIER") != nullptr) return false;
  const int supported = membarrier(MEMBARRIER_CMD_QUERY);
  if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

bool process_barrier() { return membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0; }

}  // namespace platform
