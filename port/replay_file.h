// The replay file: "KVRRPLY1" and one zstd frame holding the sections INFO, ENV, CARD and EVNT,
// little-endian throughout. Writing, and reading with every length bounded by the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace port::replay {

inline constexpr char kMagic[8] = {'K', 'V', 'R', 'R', 'P', 'L', 'Y', '1'};
inline constexpr std::uint64_t kMaxPayload = 0x80000000u;  // 2 GiB
// The largest file: the magic and zstd's compression bound of the largest payload (size + size / 256).
inline constexpr std::uint64_t kMaxImage = sizeof kMagic + kMaxPayload + (kMaxPayload >> 8);
inline constexpr std::uint32_t kMaxCardFile = 0xFFFFFF;

// Event types and their whole entry length (type byte, u32 frame, payload).
enum EventType : std::uint8_t {
  kEventPads = 1,
  kEventSeed = 2,
  kEventLoader = 3,
  kEventMovie = 4,
  kEventShortCheckpoint = 5,
  kEventCheckpoint = 6,
  kEventQol = 7,
};
// The entry length of a type, 0 for an unknown type.
std::size_t event_length(std::uint8_t type);

struct CardFile {
  std::string name;
  std::vector<std::uint8_t> data;
};

// The CARD body: count, then name length, name, data length and data of each file.
std::vector<std::uint8_t> card_body(const std::vector<CardFile>& files);
// One event entry appended to an EVNT body.
void append_event(std::vector<std::uint8_t>& events, std::uint8_t type, std::uint32_t frame, const void* payload,
                  std::size_t size);
// The payload: the four sections in the writer's order.
std::vector<std::uint8_t> build_payload(std::string_view info, std::string_view env,
                                        const std::vector<std::uint8_t>& card, const std::vector<std::uint8_t>& events);
// The file image: the magic and the payload compressed at level 9 with its size and a checksum in
// the frame header and trailer. False on a compression error.
bool compress_image(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& image);

// ---- Reading ---------------------------------------------------------------------------------

struct Bytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

struct Event {
  std::uint8_t type;
  std::uint32_t frame;
  const std::uint8_t* payload;  // into the payload the event was read from
};

enum class ReadResult {
  kOk,
  kNotReplay,  // too short or without the magic: "is not a replay file"
  kDamaged,    // no usable content size in the frame header, or one its blocks cannot hold: "is damaged"
  kUnusable,   // a frame that does not decode (cut short, malformed, checksum), payload under 8 bytes,
               // no EVNT section: no message
};

struct Contents {
  std::vector<std::uint8_t> payload;  // the events and sections point into it
  bool has_info = false;
  Bytes info, env, card, events;
  bool has_env = false, has_card = false, has_events = false;
  std::string detail;  // why it was refused, with the value and the limit
};

// Reads a whole file image. `max_payload` bounds the decompressed size (kMaxPayload in the program;
// smaller where memory is scarce). Later sections of a tag replace earlier ones; unknown tags are
// passed over; a section running past the end ends the walk.
ReadResult read_image(const std::uint8_t* image, std::size_t size, Contents& out,
                      std::uint64_t max_payload = kMaxPayload);

// The events of an EVNT body, in order, up to an unknown type or a truncated entry.
std::vector<Event> parse_events(Bytes events);

struct CardEntry {
  std::string_view name;
  Bytes data;
};
// The files of a CARD body, up to the count, a truncated entry or a name that is not a plain file
// name (empty, "." or "..", or holding "\", "/", ":" or a NUL byte).
std::vector<CardEntry> parse_card(Bytes card);

inline std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace port::replay
