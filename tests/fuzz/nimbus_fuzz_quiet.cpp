// Nothing is logged in a fuzz target, so the fuzzer spends its time in the code under test.
#include "nimbus/config.h"

namespace {
const bool kQuiet = (nimbus::set_log_threshold(5), true);
}  // namespace
