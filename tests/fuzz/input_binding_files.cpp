// Fuzz targets of the binding-file readers: any bytes are read within their bounds, whatever a
// reader accepts its writer turns back into bytes that read to the same values, and bytes past the
// largest file of the format (where the program stops reading) change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "nimbus/input/binding_files.h"

namespace files = nimbus::pad::files;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

[[maybe_unused]] PADKeyboardSet unbound() {
  PADKeyboardSet set;
  for (auto& port : set) port = nimbus::pad::unbound_keyboard_port();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
#if defined(KVR_FUZZ_KEYBOARD_BINDINGS)
  const files::KeyboardRead read = files::read_keyboard_bindings(bytes, unbound(), unbound());
  if (size > files::kKeyboardFileMaxSize) {
    const files::KeyboardRead cut =
        files::read_keyboard_bindings(bytes.first(files::kKeyboardFileMaxSize), unbound(), unbound());
    check(cut.ok == read.ok && cut.set == read.set);
  }
  if (read.ok) {
    const files::KeyboardRead again = files::read_keyboard_bindings(files::write_keyboard_bindings(read.set), unbound(), unbound());
    check(again.ok && again.set == read.set);
  } else {
    check(read.set == unbound());
  }
#elif defined(KVR_FUZZ_CONTROLLER_MAPPING)
  files::ControllerBlock start;
  start.buttons = nimbus::pad::builtin_button_table(1);
  start.axes = nimbus::pad::builtin_axis_table();
  const int port = size > 0 ? data[0] % 6 - 1 : 0;  // -1..4: also ports the adapter layout has no block for
  const files::ControllerRead read = files::read_controller_mapping(bytes, port, start, start.buttons, start.axes, "fuzz");
  if (size > files::kControllerFileMaxSize) {
    const files::ControllerRead cut = files::read_controller_mapping(bytes.first(files::kControllerFileMaxSize), port,
                                                                     start, start.buttons, start.axes, "fuzz");
    check(cut.outcome == read.outcome && cut.block == read.block);
  }
  if (read.outcome != files::ControllerReadOutcome::Applied) {
    check(read.block == start);
    return 0;
  }
  const bool adapter = size > 8 && data[8] != 0;
  std::vector<std::uint8_t> rewritten = files::controller_header(adapter);
  rewritten.resize(files::controller_block_offset(adapter, port), 0);
  const std::vector<std::uint8_t> block = files::encode_controller_block(read.block, adapter);
  rewritten.insert(rewritten.end(), block.begin(), block.end());
  const files::ControllerRead again =
      files::read_controller_mapping(rewritten, port, start, start.buttons, start.axes, "fuzz");
  check(again.outcome == files::ControllerReadOutcome::Applied);
  // A version-3 single block has no vibration flag; the rewrite has, and carries the same value.
  check(again.block == read.block);
#elif defined(KVR_FUZZ_PORT_PREFERENCES)
  const files::PortsRead read = files::read_port_preferences(bytes);
  if (size > files::kPortsFileMaxSize) {
    const files::PortsRead cut = files::read_port_preferences(bytes.first(files::kPortsFileMaxSize));
    check(cut.ok == read.ok && cut.prefs == read.prefs && cut.rumbleLow == read.rumbleLow &&
          cut.rumbleHigh == read.rumbleHigh && cut.version == read.version);
  }
  if (read.ok) {
    const files::PortsRead again =
        files::read_port_preferences(files::write_port_preferences(read.prefs, read.rumbleLow, read.rumbleHigh));
    check(again.ok && again.prefs == read.prefs && again.rumbleLow == read.rumbleLow &&
          again.rumbleHigh == read.rumbleHigh);
  } else {
    check(read.prefs == files::PortPreferences{});
  }
#endif
  return 0;
}
