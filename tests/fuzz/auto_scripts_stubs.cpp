// Answers of the layers below the automation scripts for their fuzz target: no frames, no
// controllers, no files.
#include <cstdint>
#include <string>
#include <vector>

#include "nimbus/input/pad.h"
#include "port/input.h"
#include "platform/file.h"
#include "port/replay.h"
#include "port/retrace.h"

namespace port {
std::uint32_t frame_count() { return 0; }
namespace input {
std::uint32_t map_controllers(PADStatusRecord*) { return 0; }
}  // namespace input
namespace replay {
bool save_now(const char*) { return false; }
}  // namespace replay
}  // namespace port

namespace platform {
WholeRead read_whole_file(const std::string&, std::uint64_t, std::vector<std::uint8_t>&, std::string& error) {
  error = "no files";
  return WholeRead::kRefused;
}
int open_regular_file(const std::string&, const char*, std::string& error, bool*) {
  error = "no files";
  return -1;
}
}  // namespace platform

void PADClamp(PADStatusRecord*) {}
