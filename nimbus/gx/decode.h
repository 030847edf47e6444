// The command decoder: reads a range of the command stream and applies it to the decoded GX state,
// hands primitives to draw submission and private subcommands to their owners. Every read is
// bounded by the range; malformed input is fatal, since the stream comes from the layer's own
// writers and the game's display lists, so a decoding error means a broken writer.
//
// Threads: FIFO processor thread only (it holds the buffer mutex for the whole call).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nimbus::gx {

// A malformed stream: the failure's log tag and message, and an error-level line logged before it
// (a hex dump around the failing command; empty for none).
struct StreamError {
  const char* tag;
  std::string message;
  std::string detail;
};

// Byte size of one component (for colours, of the whole colour) and number of components of an
// attribute; matrix indices are one byte, count 1. Fatal for unsupported combinations.
uint32_t comp_type_size(uint32_t attr, uint32_t type);
uint32_t comp_cnt_count(uint32_t attr, uint32_t count);
// Bytes per vertex of a vertex format under the current descriptor; cached until a CP descriptor
// or format write. Fatal for unsupported component types.
uint32_t vertex_size(uint32_t format);

// The hex-dump line of a failing command: bytes [mark - before, mark + after] clipped to the range,
// " {:02x}" each and the marked byte "[{:02x}]", after "<prefix> (pos {first}-{last}):".
std::string hex_dump(const char* prefix, const uint8_t* data, uint32_t length, uint32_t mark, uint32_t before,
                     uint32_t after);

namespace fifo {

struct DecodeResult {
  uint32_t consumed = 0;
  bool drawDone = false;  // stopped right after a BP write to register 0x45
};

// Decodes whole commands from the start of the range: (length, false) when all were consumed, or
// (the offset after the BP word, true) after a draw-done write. Fatal on a malformed stream.
DecodeResult decode(const uint8_t* data, uint32_t length);

// The same, returning the failure instead of ending the process; what was decoded before the
// failure has been applied. For the fuzzer and for tests of the failures.
struct CheckedDecode {
  DecodeResult result;
  std::optional<StreamError> error;
};
CheckedDecode try_decode(const uint8_t* data, uint32_t length);

}  // namespace fifo
}  // namespace nimbus::gx
