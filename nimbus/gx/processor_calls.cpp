// The table of the FIFO processor's calls out of the GX path.
#include "nimbus/gx/processor_calls.h"

namespace nimbus::gx {

ProcessorCalls& processor_calls() {
  static ProcessorCalls calls;
  return calls;
}

}  // namespace nimbus::gx
