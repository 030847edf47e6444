// Readers and writers of the three binding files on byte spans: keyboard_bindings.dat ("KBND" v3),
// the controller mapping files ("CTRL" v4, v3 read) and controller_ports.dat ("CPRT" v3, v2 read).
// They do no I/O, so every read is bounded by the span they are given; a refused file changes
// nothing the caller holds. Messages name the value found and the limit it broke.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nimbus/input/pad_types.h"

namespace nimbus::pad::files {

inline constexpr uint32_t kKeyboardVersion = 3;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kKeyboardPortSize = 177;
inline constexpr size_t kKeyboardFileSize = kHeaderSize + 4 * kKeyboardPortSize;

inline constexpr uint32_t kControllerVersion = 4;
inline constexpr size_t kAdapterBlockSize = 266;
inline constexpr size_t kSingleBlockSizeV3 = 270;
inline constexpr size_t kSingleBlockSizeV4 = 271;

inline constexpr uint32_t kPortsVersion = 3;
inline constexpr uint32_t kMaxPortString = 256;

// The largest file of each format; a larger one is refused before it is read. A controller file is
// largest in the adapter layout (four blocks), a port file with four entries of two 256-byte texts
// and the version-3 rumble strengths.
inline constexpr size_t kKeyboardFileMaxSize = kKeyboardFileSize;
inline constexpr size_t kControllerFileMaxSize = kHeaderSize + 4 * kAdapterBlockSize > kHeaderSize + kSingleBlockSizeV4
                                                     ? kHeaderSize + 4 * kAdapterBlockSize
                                                     : kHeaderSize + kSingleBlockSizeV4;
inline constexpr size_t kPortsFileMaxSize = 8 + 4 * (1 + 4 + kMaxPortString + 4 + kMaxPortString) + 2 + 2;

struct KeyboardRead {
  bool ok = false;                    // false: the file was refused and the set is unchanged
  PADKeyboardSet set{};               // the live set to use (a copy of the input when refused)
  std::vector<std::string> warnings;  // "keyboard_bindings.dat..." lines, without line breaks
};
// current: the live set, the starting point; defaults: the set corrupt ports fall back to.
KeyboardRead read_keyboard_bindings(std::span<const uint8_t> bytes, const PADKeyboardSet& current,
                                    const PADKeyboardSet& defaults);
std::vector<uint8_t> write_keyboard_bindings(const PADKeyboardSet& set);

struct ControllerBlock {
  PADDeadZones deadZones{};
  PADButtonTable buttons{};
  PADAxisTable axes{};
  uint16_t rumbleLow = 0;
  uint16_t rumbleHigh = 0;
  uint8_t useHostVibration = 0;
  bool operator==(const ControllerBlock&) const = default;
};

enum class ControllerReadOutcome {
  Applied,      // block holds the file's values (after validation)
  Refused,      // a warning says why; block unchanged
  NoAdapterPort // adapter layout and the controller has no port 0..3: nothing read, no warning
};

struct ControllerRead {
  ControllerReadOutcome outcome = ControllerReadOutcome::Refused;
  ControllerBlock block{};
  std::vector<std::string> warnings;
};
// block: the record's current values (defaults already applied); port: the controller's port;
// buttonDefaults/axisDefaults: the tables validation falls back to. path names the file in messages.
ControllerRead read_controller_mapping(std::span<const uint8_t> bytes, int port, const ControllerBlock& block,
                                       const PADButtonTable& buttonDefaults, const PADAxisTable& axisDefaults,
                                       const std::string& path);
// The header the writer puts at offset 0 (magic, version 4, adapter flag) and the block it puts at
// controller_block_offset; the padding up to 32 is left as the file had it (zero for a new file).
std::vector<uint8_t> controller_header(bool adapter);
std::vector<uint8_t> encode_controller_block(const ControllerBlock& block, bool adapter);
inline size_t controller_block_offset(bool adapter, int port) {
  return adapter ? kHeaderSize + kAdapterBlockSize * static_cast<size_t>(port) : kHeaderSize;
}

struct PortPreference {
  uint8_t kind = 0;  // 0 none, 1 explicitly empty, 2 a controller chosen
  std::string guid;
  std::string serial;
  bool operator==(const PortPreference&) const = default;
};
using PortPreferences = std::array<PortPreference, 4>;

struct PortsRead {
  bool ok = false;
  uint32_t version = 0;
  PortPreferences prefs{};
  uint16_t rumbleLow = 0x8000;
  uint16_t rumbleHigh = 0x8000;
  std::string reason;  // why the file was refused
};
PortsRead read_port_preferences(std::span<const uint8_t> bytes);
// Version 3; strings longer than 256 bytes are cut to their first 256.
std::vector<uint8_t> write_port_preferences(const PortPreferences& prefs, uint16_t rumbleLow, uint16_t rumbleHigh);

}  // namespace nimbus::pad::files
