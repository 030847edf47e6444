// Replay file writer and reader.
#include "port/replay_file.h"

#include <zstd.h>

#include <cstring>

#include "nimbus/zstd_frame.h"

namespace port::replay {

// Builds a replay image in memory and takes one apart again. For writing, card_body and
// append_event make section bodies, build_payload joins the four sections, and compress_image puts
// the magic in front of one zstd frame. For reading, read_image checks and unpacks the frame and
// finds the sections, then parse_events and parse_card split two of the bodies. The parsed lists
// point into the bytes they were read from, so that buffer must outlive them. Entry lengths count
// 5 bytes of type and frame before the payload: a pads entry is 5 + 48 = 53.
std::size_t event_length(std::uint8_t type) {
  switch (type) {
    case kEventPads: return 53;
    case kEventSeed: return 9;
    case kEventLoader: return 6;
    case kEventMovie: return 9;
    case kEventShortCheckpoint: return 25;
    case kEventCheckpoint: return 33;
    case kEventQol: return 21;
    default: return 0;
  }
}

// One file "ab" with 3 data bytes gives 4 + 4 + 2 + 4 + 3 = 17 bytes. No files give a zero count,
// which parse_card reads back as an empty list.
std::vector<std::uint8_t> card_body(const std::vector<CardFile>& files) {
  std::vector<std::uint8_t> body;
  put_u32(body, static_cast<std::uint32_t>(files.size()));
  for (const CardFile& f : files) {
    put_u32(body, static_cast<std::uint32_t>(f.name.size()));
    body.insert(body.end(), f.name.begin(), f.name.end());
    put_u32(body, static_cast<std::uint32_t>(f.data.size()));
    body.insert(body.end(), f.data.begin(), f.data.end());
  }
  return body;
}

// Stores no length and checks none: `size` must be event_length(type) - 5, or parse_events loses
// its place from the next entry on.
void append_event(std::vector<std::uint8_t>& events, std::uint8_t type, std::uint32_t frame, const void* payload,
                  std::size_t size) {
  events.push_back(type);
  put_u32(events, frame);
  const auto* bytes = static_cast<const std::uint8_t*>(payload);
  events.insert(events.end(), bytes, bytes + size);
}

namespace {
// The array type admits only four-character literals, hence the space in "ENV "; the closing NUL
// is not written.
void add_section(std::vector<std::uint8_t>& out, const char (&tag)[5], const std::uint8_t* body, std::size_t size) {
  out.insert(out.end(), tag, tag + 4);
  put_u32(out, static_cast<std::uint32_t>(size));
  out.insert(out.end(), body, body + size);
}
const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }
}  // namespace

std::vector<std::uint8_t> build_payload(std::string_view info, std::string_view env,
                                        const std::vector<std::uint8_t>& card, const std::vector<std::uint8_t>& events) {
  std::vector<std::uint8_t> payload;
  // 32 is the four section headers of 8 bytes each, so the payload is allocated once.
  payload.reserve(32 + info.size() + env.size() + card.size() + events.size());
  add_section(payload, "INFO", bytes_of(info), info.size());
  add_section(payload, "ENV ", bytes_of(env), env.size());
  add_section(payload, "CARD", card.data(), card.size());
  add_section(payload, "EVNT", events.data(), events.size());
  return payload;
}

// For large inputs zstd's bound is size + size / 256, which the header spells out without
// including zstd; the build stops if the two differ.
static_assert(kMaxImage == sizeof kMagic + ZSTD_COMPRESSBOUND(kMaxPayload));

bool compress_image(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& image) {
  // Sized for the worst case so compression cannot run out of room; cut to the real length at the
  // end.
  image.assign(ZSTD_compressBound(payload.size()) + sizeof kMagic, 0);
  std::memcpy(image.data(), kMagic, sizeof kMagic);
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (context == nullptr) return false;
  // One-shot compression stores the content size in the frame header; the frame's checksum lets a
  // damaged file be refused instead of played with other input.
  std::size_t n = ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 9);
  // `n` carries the first error past the remaining steps, so the context is freed in one place.
  if (!ZSTD_isError(n)) n = ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  if (!ZSTD_isError(n)) {
    n = ZSTD_compress2(context, image.data() + sizeof kMagic, image.size() - sizeof kMagic, payload.data(),
                       payload.size());
  }
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(n)) return false;
  image.resize(sizeof kMagic + n);
  return true;
}

// The checks run before the allocation they protect. Copying a filled Contents would leave the
// copy's Bytes pointing into the source's payload.
ReadResult read_image(const std::uint8_t* image, std::size_t size, Contents& out, std::uint64_t max_payload) {
  out = Contents{};
  // The size test comes first, so memcmp never reads past a short input.
  if (size < 16 || std::memcmp(image, kMagic, sizeof kMagic) != 0) {
    out.detail = size < 16 ? "the file holds " + std::to_string(size) + " bytes, fewer than the 16 of the smallest replay"
                           : "the file does not begin with \"KVRRPLY1\"";
    return ReadResult::kNotReplay;
  }
  const unsigned long long content = ZSTD_getFrameContentSize(image + 8, size - 8);
  if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR) {
    out.detail = content == ZSTD_CONTENTSIZE_ERROR ? "the compressed frame's header is invalid"
                                                   : "the compressed frame does not state its size";
    return ReadResult::kDamaged;
  }
  if (content > max_payload) {
    out.detail = "the compressed frame announces " + std::to_string(content) + " bytes, more than the limit of " +
                 std::to_string(max_payload);
    return ReadResult::kDamaged;
  }
  // The header's size is only a claim: the buffer is never larger than what the frame's blocks can
  // produce, so a few bytes cannot make the reader reserve gigabytes.
  std::uint64_t bound = 0;
  if (!nimbus::zstd_frame_output_bound(image + 8, size - 8, bound)) {
    out.detail = "the compressed frame is cut short, malformed or followed by other bytes";
    return ReadResult::kUnusable;
  }
  if (content > bound) {
    out.detail = "the compressed frame announces " + std::to_string(content) + " bytes, but its blocks hold at most " +
                 std::to_string(bound);
    return ReadResult::kDamaged;
  }
  out.payload.resize(static_cast<std::size_t>(content));
  const std::size_t n = ZSTD_decompress(out.payload.data(), out.payload.size(), image + 8, size - 8);
  // A checksum mismatch arrives here as a zstd error.
  if (ZSTD_isError(n) || n != out.payload.size()) {
    out.detail = ZSTD_isError(n) ? std::string("decompression failed: ") + ZSTD_getErrorName(n)
                                 : "the frame decompressed to " + std::to_string(n) + " bytes, not the " +
                                       std::to_string(out.payload.size()) + " it announced";
    return ReadResult::kUnusable;
  }
  if (out.payload.size() < 8) {
    out.detail = "the payload holds " + std::to_string(out.payload.size()) + " bytes, fewer than a section header";
    return ReadResult::kUnusable;
  }
  const std::uint8_t* p = out.payload.data();
  std::size_t left = out.payload.size();
  while (left >= 8) {
    const std::uint32_t length = read_u32(p + 4);
    // The loop guarantees left >= 8, so the subtraction cannot wrap. With left = 20, a length of
    // 12 fits exactly and 13 ends the walk; sections already found are kept.
    if (length > left - 8) break;
    const Bytes body{p + 8, length};
    if (std::memcmp(p, "INFO", 4) == 0) {
      out.info = body;
      out.has_info = true;
    } else if (std::memcmp(p, "ENV ", 4) == 0) {
      out.env = body;
      out.has_env = true;
    } else if (std::memcmp(p, "CARD", 4) == 0) {
      out.card = body;
      out.has_card = true;
    } else if (std::memcmp(p, "EVNT", 4) == 0) {
      out.events = body;
      out.has_events = true;
    }
    p += 8 + length;
    left -= 8 + static_cast<std::size_t>(length);
  }
  if (!out.has_events) {
    out.detail = "the payload has no EVNT section";
    return ReadResult::kUnusable;
  }
  return ReadResult::kOk;
}

std::vector<Event> parse_events(Bytes events) {
  std::vector<Event> list;
  std::size_t at = 0;
  // `at` never passes the size, so the difference cannot wrap. A pads and a seed entry fill 62
  // bytes; with 61, the seed's 9 exceed the 8 left and only the pads are returned.
  while (events.size - at >= 5) {
    const std::uint8_t type = events.data[at];
    const std::size_t length = event_length(type);
    // Without a known length the next entry's start cannot be found, so nothing after this point
    // is read.
    if (length == 0 || length > events.size - at) break;
    list.push_back({type, read_u32(events.data + at + 1), events.data + at + 5});
    at += length;
  }
  return list;
}

std::vector<CardEntry> parse_card(Bytes card) {
  std::vector<CardEntry> files;
  if (card.size < 4) return files;
  const std::uint32_t count = read_u32(card.data);
  std::size_t at = 4;
  // The count only limits the loop and reserves nothing; a huge count over a short body ends at
  // the first failed length check.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (card.size - at < 4) break;
    const std::uint32_t name_length = read_u32(card.data + at);
    at += 4;
    if (name_length > card.size - at) break;
    const std::string_view name(reinterpret_cast<const char*>(card.data + at), name_length);
    at += name_length;
    // A name must stay a plain file inside the card folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) {
      // The search set is given its length, 4, because its last character is a NUL. A refused name
      // ends the parse, keeping the files before it.
      break;
    }
    if (card.size - at < 4) break;
    const std::uint32_t data_length = read_u32(card.data + at);
    at += 4;
    if (data_length > card.size - at) break;
    files.push_back({name, {card.data + at, data_length}});
    at += data_length;
  }
  return files;
}

}  // namespace port::replay
