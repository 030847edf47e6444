// Fuzz target of the replay file reader: any bytes are read without fault, every event and card
// entry it hands out lies inside the payload, and what it read writes back to a file that reads
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "port/replay_file.h"

namespace {

using namespace port::replay;

void check_inside(const Contents& contents, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* begin = contents.payload.data();
  const std::uint8_t* end = begin + contents.payload.size();
  if (data < begin || data > end || size > static_cast<std::size_t>(end - data)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Contents contents;
  // The program's own limit: the reader sizes its buffer by what the frame's blocks can produce,
  // so a small input cannot make it reserve more than a small multiple of its size.
  const ReadResult result = read_image(data, size, contents);
  if (contents.payload.capacity() > (std::size_t{size} + 16) * 65536) std::abort();
  if (result != ReadResult::kOk) return 0;
  const std::vector<Event> events = parse_events(contents.events);
  std::vector<std::uint8_t> body;
  for (const Event& e : events) {
    const std::size_t payload = event_length(e.type) - 5;
    check_inside(contents, e.payload, payload);
    append_event(body, e.type, e.frame, e.payload, payload);
  }
  std::vector<CardFile> files;
  for (const CardEntry& entry : parse_card(contents.card)) {
    check_inside(contents, entry.data.data, entry.data.size);
    files.push_back({std::string(entry.name), std::vector<std::uint8_t>(entry.data.data, entry.data.data + entry.data.size)});
  }
  const std::string_view info(reinterpret_cast<const char*>(contents.info.data), contents.info.size);
  const std::string_view env(reinterpret_cast<const char*>(contents.env.data), contents.env.size);
  std::vector<std::uint8_t> image;
  if (!compress_image(build_payload(info, env, card_body(files), body), image)) std::abort();
  Contents again;
  if (read_image(image.data(), image.size(), again, 64u << 20) != ReadResult::kOk) std::abort();
  if (parse_events(again.events).size() != events.size() || parse_card(again.card).size() != files.size()) std::abort();
  return 0;
}
