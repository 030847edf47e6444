// The command decoder: opcode dispatch, private subcommands and the vertex sizes of primitives.
#include "nimbus/gx/decode.h"

#include <algorithm>
#include <exception>
#include <span>
#include <string>

#include <fmt/format.h>

#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Turns a byte range of big-endian graphics commands into register writes, changes to the shared
// decoded state, and draw requests. Both stream entry points run decode_range, which handles
// whole, common commands from a bare pointer and passes one command at a time to decode_command
// when a case needs the checked Reader. A failure at any depth throws StreamFailure; try_decode
// returns it as an error, while the other entry points log it and abort. Commands take effect in
// stream order and are not rolled back, so state written before a failing command stays written.
constexpr const char* kFifoTag = "nimbus::gx::fifo";
constexpr const char* kGxTag = "nimbus::gx";

// Unwinds a decode call to its entry, which turns it into a fatal log or a returned error.
struct StreamFailure : std::exception {
  explicit StreamFailure(StreamError e) : error(std::move(e)) {}
  StreamError error;
};

// Leaves the error's detail empty, so report_fatal writes just the message; fail_with_dump is the
// variant that also carries a dump.
template <typename... Args>
[[noreturn]] void fail(const char* tag, fmt::format_string<Args...> format, Args&&... args) {
  throw StreamFailure({tag, fmt::format(format, std::forward<Args>(args)...), {}});
}

// A cursor over one range; every read checks the bytes it needs against what remains.
class Reader {
 public:
  // The reader borrows the range: pointers and spans it hands out point into the caller's bytes
  // and last no longer than they do.
  Reader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  uint64_t offset() const { return offset_; }
  uint64_t remaining() const { return offset_ <= size_ ? size_ - offset_ : 0; }
  bool done() const { return offset_ == size_; }
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

  uint8_t u8() { return *take(1); }
  uint16_t u16() { return load_be16(take(2)); }
  uint32_t u32() { return load_be32(take(4)); }
  uint64_t u64() { return load_be64(take(8)); }
  float f32() { return bits_to_float(u32()); }
  std::span<const uint8_t> span(uint64_t n) { return {take(n), static_cast<size_t>(n)}; }
  void skip(uint64_t n) { take(n); }
  // A 16-bit length precedes the characters. The result is a copy, which gives the callers'
  // c_str() the terminator that the length-prefixed form does not rely on.
  std::string string() {
    const uint16_t length = u16();
    const uint8_t* p = take(length);
    return {reinterpret_cast<const char*>(p), length};
  }

 private:
  const uint8_t* take(uint64_t n) {
    // Compares by subtraction because offset_ + n could wrap for a huge n and pass. The offset
    // moves after the check, so the message names the position where the failed read began.
    if (offset_ > size_ || size_ - offset_ < n) {
      fail("nimbus::reader", "Reader overrun: need {} bytes at offset {}, have {}", n, offset_, remaining());
    }
    const uint8_t* p = data_ + offset_;
    offset_ += n;
    return p;
  }

  const uint8_t* data_;
  uint64_t size_;
  uint64_t offset_ = 0;
};

[[noreturn]] void fail_with_dump(std::string dump, const char* tag, std::string message) {
  throw StreamFailure({tag, std::move(message), std::move(dump)});
}

// Bytes of one component, or of the whole colour for the two colour attributes: type 3 is 2 bytes
// for a position but also 2 for a colour, while type 2 is 2 against 4. On false, size is left
// unset and must not be read.
bool type_size(uint32_t attr, uint32_t type, uint32_t& size) {
  if (attr <= 8) {
    size = 1;
    return true;
  }
  if (attr == kAttrClr0 || attr == kAttrClr1) {
    static constexpr uint8_t kColorSizes[6] = {2, 3, 4, 2, 3, 4};
    if (type >= 6) return false;
    size = kColorSizes[type];
    return true;
  }
  if (type > 4) return false;
  size = type <= 1 ? 1 : type <= 3 ? 2 : 4;
  return true;
}

// Components to multiply by type_size. Colours count as one because their type size already covers
// the whole colour. Position counts 0 and 1 give 2 and 3, texture coordinates 1 and 2. Normal
// counts 1 and 2 both give 9; they differ in how many indices an indexed normal takes.
bool cnt_count(uint32_t attr, uint32_t count, uint32_t& components) {
  if (attr <= 8 || attr == kAttrClr0 || attr == kAttrClr1) {
    components = 1;
    return true;
  }
  if (attr == kAttrPos && count <= 1) {
    components = count == 0 ? 2 : 3;
    return true;
  }
  if (attr == kAttrNrm && count <= 2) {
    components = count == 0 ? 3 : 9;
    return true;
  }
  if (attr >= kAttrTex0 && attr <= kAttrTex7 && count <= 1) {
    components = count + 1;
    return true;
  }
  return false;
}

uint32_t checked_type_size(uint32_t attr, uint32_t type) {
  uint32_t size;
  if (!type_size(attr, type, size)) fail(kGxTag, "comp_type_size: Unsupported component type {}", comp_type_text(type));
  return size;
}

uint32_t checked_cnt_count(uint32_t attr, uint32_t count) {
  uint32_t components;
  if (!cnt_count(attr, count, components)) {
    fail(kGxTag, "comp_cnt_count: Unsupported attr/cnt {} {}", attr_text(attr), comp_cnt_text(count));
  }
  return components;
}

// Sums the stream bytes of each enabled attribute: a direct position of three 4-byte components
// plus an 8-bit colour index is 12 + 1 = 13. One result is cached by format number alone, so a
// change to the descriptors or formats has to invalidate cachedVertexFormat. The format indexes
// vertexFormats unchecked; the decoder's own callers pass three bits.
uint32_t checked_vertex_size(uint32_t format) {
  DecodedGXState& s = decoded_state();
  if (s.cachedVertexFormat == format) return s.cachedVertexSize;
  uint32_t size = 0;
  for (uint32_t attr = 0; attr <= kAttrTex7; ++attr) {
    const uint32_t desc = s.vertexDesc[attr];
    if (desc == kNone) continue;
    const AttrFormat& f = s.vertexFormats[format][attr];
    // This matters for indexed normals only: with count 2, 8-bit indices take 3 bytes and 16-bit
    // ones 6. Direct data gets its nine components from the count instead.
    const uint32_t perNormal = attr == kAttrNrm && f.count == 2 ? 3 : 1;  // three indices per normal
    if (desc == kIndex8) {
      size += perNormal;
    } else if (desc == kIndex16) {
      size += 2 * perNormal;
    } else if (attr <= 8 || attr == kAttrClr0 || attr == kAttrClr1) {
      size += checked_type_size(attr, f.type);
    } else {
      size += checked_type_size(attr, f.type) * checked_cnt_count(attr, f.count);
    }
  }
  // Stored after the loop, so an unsupported attribute that throws midway leaves the previous
  // cache entry intact.
  s.cachedVertexFormat = format;
  s.cachedVertexSize = size;
  return size;
}

// Writes the dump first, at Error, then the message at Fatal. Each obeys its own log level, but
// the abort happens even when both are silenced.
[[noreturn]] void report_fatal(const StreamError& e) {
  if (!e.detail.empty() && log_enabled(LogLevel::Error)) {
    log_write(LogLevel::Error, kFifoTag, e.detail.data(), e.detail.size());
  }
  if (log_enabled(LogLevel::Fatal)) log_write(LogLevel::Fatal, e.tag, e.message.data(), e.message.size());
  abort_after_fatal();
}

// Wraps the checked functions for callers outside a decode. The catch branch needs no return value
// because report_fatal does not return; exceptions of other types pass through.
template <typename Fn>
auto or_fatal(Fn fn) {
  try {
    return fn();
  } catch (const StreamFailure& f) {
    report_fatal(f.error);
  }
}

using DrawFn = decltype(ProcessorCalls::draw);

// The request carries raw pointers into the command range and nothing is copied here, so their
// lifetime is that of the caller's buffer.
void draw(DrawFn fn, uint32_t primitive, uint32_t format, uint32_t count, uint32_t size,
          std::span<const uint8_t> vertices, const uint8_t* indices = nullptr, uint32_t indexCount = 0) {
  call_out(fn, DrawRequest{primitive, format, count, size, vertices.data(), indices, indexCount});
}

// A primitive whose count is known: the vertex data follows in the reader. `opcodeAt` is the offset
// of the draw's primitive byte, which the overrun dump marks.
void handle_draw(uint32_t primitive, uint32_t format, uint32_t count, Reader& r, uint64_t opcodeAt) {
  if (!supported_primitive(primitive)) fail(kFifoTag, "unsupported primitive type {}", primitive);
  const uint32_t size = checked_vertex_size(format);
  // Computed in 64 bits so that a large count cannot wrap to a small size and slip past the
  // overrun test.
  const uint64_t bytes = uint64_t{count} * size;
  if (r.remaining() < bytes) {
    // The bytes from 19 before to 28 after the vertex data's offset, whichever byte is marked.
    const auto at = static_cast<uint32_t>(r.offset());
    const auto mark = static_cast<uint32_t>(opcodeAt);
    // Shifts the window by the distance from the marked byte to the vertex data. An ordinary draw
    // has 3 bytes between them, giving 16 before and 31 after the mark; a sized draw has 5, giving
    // 14 and 33.
    fail_with_dump(hex_dump("  hex dump around draw cmd", r.data(), static_cast<uint32_t>(r.size()), mark,
                            19 - (at - mark), 28 + (at - mark)),
                   kFifoTag,
                   fmt::format("draw vertex data overrun: need {} bytes at pos {}, have {}", bytes, at, r.remaining()));
  }
  // Taking the span also moves the reader to the next command. A count of zero still issues a
  // request, with an empty span.
  draw(processor_calls().draw, primitive, format, count, size, r.span(bytes));
}

// A draw that gives its length in bytes instead of vertices: 36 bytes of 12-byte vertices become a
// count of 3. The header byte holds the primitive in its upper five bits and the vertex format in
// its lower three.
void sized_draw(Reader& r) {
  const uint64_t headerAt = r.offset();
  const uint8_t header = r.u8();
  const uint32_t bytes = r.u32();
  // Leaves before the format and primitive are looked at, so an empty draw raises no error
  // whatever its header says.
  if (bytes == 0) return;
  const uint32_t format = header & 7;
  const uint32_t size = checked_vertex_size(format);
  // The zero test must come first, since a format with no enabled attributes has size 0 and the
  // remainder would divide by it.
  if (size == 0 || bytes % size != 0) {
    fail(kFifoTag, "GX_NIMBUS_DRAW_SIZED: {} bytes is not a whole number of size-{} vertices", bytes, size);
  }
  // Keeps the count within what an ordinary draw's 16-bit count field can express.
  if (bytes / size > 0xFFFF) fail(kFifoTag, "GX_NIMBUS_DRAW_SIZED: too many vertices ({})", bytes / size);
  handle_draw(header & 0xF8u, format, bytes / size, r, headerAt);
}

// The payload is header, vertex count, index count, all the 16-bit indices, then the vertices. The
// indices are passed on as they lie in the stream, without a byte swap here.
void indexed_draw(Reader& r) {
  const uint8_t header = r.u8();
  const uint16_t vertexCount = r.u16();
  const uint32_t indexCount = r.u32();
  if ((header & 0xF8u) != kTriangles) {
    fail(kFifoTag, "GX_NIMBUS_DRAW_INDEXED: primitive must be GX_TRIANGLES, got {}", header & 0xF8u);
  }
  // Widened first: doubling a 32-bit count of 0x80000000 would otherwise give 0 and pass the
  // reader's check.
  const std::span<const uint8_t> indices = r.span(uint64_t{indexCount} * 2);
  const uint32_t size = checked_vertex_size(header & 7u);
  const std::span<const uint8_t> vertices = r.span(uint64_t{vertexCount} * size);
  draw(processor_calls().draw, kTriangles, header & 7u, vertexCount, size, vertices, indices.data(), indexCount);
}

void indexed_xf_load(uint8_t opcode, Reader& r) {
  // The indexed-load opcodes lie 8 apart, so each step selects the next array slot. The caller has
  // already masked off the low three bits.
  const uint32_t slot = kAttrPosMtxArray + (opcode - kOpLoadIndexedPos) / 8;
  const uint16_t index = r.u16();
  const uint16_t word = r.u16();
  const uint32_t address = word & 0xFFF;
  // The top four bits hold the count less one and the low twelve the address: 0xB010 loads 12
  // words at 0x010.
  const uint32_t count = (word >> 12) + 1u;
  const VertexArray& a = decoded_state().arrays[slot];
  const uint64_t offset = uint64_t{a.stride} * index;
  if (a.base == 0) fail(kFifoTag, "indexed XF load from unmapped array {}", slot);
  // Testing the offset first keeps a.size - offset from wrapping.
  if (offset > a.size || count * 4 > a.size - offset) {
    fail(kFifoTag, "indexed XF load outside array {}: offset={}, size={}, array size={}", slot, offset, count * 4,
         a.size);
  }
  const auto host = processor_calls().host_bytes;
  // With no host_bytes entry the array base is itself taken as a host pointer; with one, the
  // address goes through it and a null result is an error.
  const uint8_t* words =
      host != nullptr ? host(a.base + offset, count * 4) : reinterpret_cast<const uint8_t*>(a.base + offset);
  if (words == nullptr) fail(kFifoTag, "indexed XF load from unreadable memory of array {}", slot);
  write_xf_memory(address, words, count, a.littleEndian == 0);
}

// Each case must consume its whole payload, in this order, because the next command starts where
// the reader stops. The reads stay in separate statements since C++ does not fix the order in
// which function arguments are evaluated.
void nimbus_subcommand(Reader& r, uint64_t opcodeOffset) {
  const uint16_t id = r.u16();
  DecodedGXState& s = decoded_state();
  const ProcessorCalls& calls = processor_calls();
  // Sixteen consecutive ids, one per array, are handled ahead of the switch. A flag byte other
  // than 1 counts as unset.
  if (id >= GX_NIMBUS_LOAD_ARRAYBASE && id <= GX_NIMBUS_LOAD_ARRAYBASE + 15) {
    const uint64_t base = r.u64();
    const uint32_t size = r.u32();
    const uint8_t flag = r.u8();
    load_array_base(id - 7u, base, size, flag == 1);
    return;
  }
  switch (id) {
    case GX_NIMBUS_SET_VIEWPORT: {
      Viewport v;
      v.x = r.f32();
      v.y = r.f32();
      v.width = r.f32();
      v.height = r.f32();
      v.nearZ = r.f32();
      v.farZ = r.f32();
      apply_viewport(v);
      return;
    }
    case GX_NIMBUS_SET_SCISSOR: {
      Scissor sc;
      // Signed values travel as their 32-bit pattern, so 0xFFFFFFFC becomes -4.
      sc.x = static_cast<int32_t>(r.u32());
      sc.y = static_cast<int32_t>(r.u32());
      sc.width = static_cast<int32_t>(r.u32());
      sc.height = static_cast<int32_t>(r.u32());
      apply_scissor(sc);
      return;
    }
    case GX_NIMBUS_LOAD_PROJECTION: {
      uint32_t words[16];
      for (uint32_t& w : words) w = r.u32();
      load_projection(words);
      return;
    }
    case GX_NIMBUS_PUSH_DEBUG_GROUP: {
      const std::string label = r.string();
      call_out(calls.push_debug_group, label.c_str());
      return;
    }
    case GX_NIMBUS_POP_DEBUG_GROUP: call_out(calls.pop_debug_group); return;
    case GX_NIMBUS_INSERT_DEBUG_MARKER: {
      const std::string label = r.string();
      call_out(calls.insert_debug_marker, label.c_str());
      return;
    }
    case GX_NIMBUS_LOAD_TEXOBJ: {
      TextureLoad t;
      t.map = r.u8();
      t.imageData = r.u64();
      t.width = r.u32();
      t.height = r.u32();
      t.format = r.u32();
      t.tlutName = r.u32();
      t.mipmap = r.u8();
      t.id = r.u32();
      t.dataGeneration = r.u32();
      load_texture_binding(t);
      return;
    }
    case GX_NIMBUS_LOAD_TLUT: {
      TlutLoad t;
      t.name = r.u8();
      t.data = r.u64();
      t.format = r.u32();
      t.entryCount = r.u16();
      t.id = r.u32();
      t.dataGeneration = r.u32();
      load_tlut_binding(t);
      return;
    }
    case GX_NIMBUS_RELEASE_TEXOBJ: {
      const uint32_t objectId = r.u32();
      mark_texture_released(objectId);
      call_out(calls.release_texture_object, objectId);
      return;
    }
    case GX_NIMBUS_RELEASE_TLUT: {
      const uint32_t objectId = r.u32();
      mark_tlut_released(objectId);
      call_out(calls.release_tlut_object, objectId);
      return;
    }
    case GX_NIMBUS_INVALIDATE_TEXTURE_MEMORY: call_out(calls.invalidate_texture_address, r.u64()); return;
    // The copy source, target, destination and filter commands just record their values in the
    // decoded state; no processor call is made for them here.
    case GX_NIMBUS_SET_COPY_SOURCE:
      for (uint32_t& v : s.copy.source) v = r.u32();
      return;
    case GX_NIMBUS_SET_COPY_TARGET:
      s.copy.width = r.u32();
      s.copy.height = r.u32();
      s.copy.format = r.u32();
      r.skip(1);  // mipmap flag: copies have one level
      s.copy.targetSet = 1;
      return;
    case GX_NIMBUS_SET_COPY_DESTINATION: s.copy.destination = r.u64(); return;
    case GX_NIMBUS_BEGIN_OFFSCREEN: {
      const uint32_t width = r.u32();
      const uint32_t height = r.u32();
      call_out(calls.begin_offscreen, width, height);
      return;
    }
    case GX_NIMBUS_END_OFFSCREEN: call_out(calls.end_offscreen); return;
    case GX_NIMBUS_SET_COPY_FILTER: s.copy.filter = r.u32(); return;
    case GX_NIMBUS_DRAW_SIZED: sized_draw(r); return;
    case GX_NIMBUS_DRAW_INDEXED: indexed_draw(r); return;
    case GX_NIMBUS_SET_DEPTH_BIAS: {
      DepthBias bias;
      bias.constantA = r.f32();
      bias.slopeA = r.f32();
      bias.constantB = r.f32();
      bias.slopeB = r.f32();
      // The clamp is read as a plain 32-bit integer, unlike the four floats before it.
      bias.clamp = r.u32();
      set_depth_bias(bias);
      return;
    }
    default: {
      // Its payload size is unknown, so nothing after it can be decoded.
      const auto at = static_cast<uint32_t>(opcodeOffset);
      fail_with_dump(hex_dump("  hex dump", r.data(), static_cast<uint32_t>(r.size()), at, 16, 16), kFifoTag,
                     fmt::format("Unknown Nimbus subcommand: {:04X} at pos {}", id, at));
    }
  }
}

// One command through the checked reader: the path for everything but the common commands, and
// for any command cut short by the range's end, so that every failure reports the same way.
fifo::DecodeResult decode_command(const uint8_t* data, uint32_t length, uint32_t offset) {
  Reader r(data, length);
  r.skip(offset);
  const uint64_t at = r.offset();
  const uint8_t opcode = r.u8();
  switch (opcode & 0xF8) {
    case kOpNop: break;
    case kOpLoadCP: {
      // Read into a variable first: with both reads as arguments of write_cp, the value could be
      // taken before the register.
      const uint8_t reg = r.u8();
      write_cp(reg, r.u32());
      break;
    }
    case kOpLoadXF: {
      const uint32_t header = r.u32();
      // The header's upper half is the word count less one: 0x00051000 is followed by 6 words, 24
      // bytes.
      write_xf(header, r.span((uint64_t{header >> 16} + 1) * 4));
      break;
    }
    case kOpLoadIndexedPos:
    case kOpLoadIndexedNrm:
    case kOpLoadIndexedTex:
    case kOpLoadIndexedLight: indexed_xf_load(opcode & 0xF8, r); break;
    case kOpCallDisplayList:
      log(Logger{kFifoTag}, LogLevel::Warning, "Ignoring nested GX_CMD_CALL_DL");
      // The list is not run, but its 8 operand bytes must be passed over to reach the next
      // command.
      r.skip(8);
      break;
    case kOpInvalidateVertexCache:
      clear_array_uploads();
      decoded_state().dirty |= kDirtyDraw;
      break;
    case kOpNimbus: nimbus_subcommand(r, at); break;
    case 0x60: {
      const uint32_t word = r.u32();
      write_bp(word);
      // Stops right after this command, once its register write is done, and reports the position
      // so the caller can resume with the rest.
      if ((word >> 24) == bp::kDrawDone) return {static_cast<uint32_t>(r.offset()), true};
      break;
    }
    default:
      if (opcode >= kOpFirstPrimitive) {
        const uint16_t count = r.u16();
        handle_draw(opcode & 0xF8u, opcode & 7u, count, r, at);
        break;
      }
      fail_with_dump(hex_dump("  hex dump", data, length, static_cast<uint32_t>(at), 16, 16), kFifoTag,
                     fmt::format("command_processor: unknown opcode 0x{:02X} at pos {}", opcode, at));
  }
  return {static_cast<uint32_t>(r.offset()), false};
}

// The common commands whole within the range are decoded here from a plain cursor, which stays in a
// register, dispatched by opcode class through one jump table; the rest go through decode_command.
// The draw entry is read once: the table changes only while nothing is decoded.
fifo::DecodeResult decode_range(const uint8_t* data, uint32_t length) {
  DecodedGXState& s = decoded_state();
  const DrawFn drawFn = processor_calls().draw;
  uint32_t at = 0;
  // The position cannot step over the end: the fast cases check what is left before advancing, and
  // decode_command throws on an overrun.
  while (at != length) {
    const uint8_t* p = data + at;
    const uint32_t left = length - at;
    // Within the switch, continue means the command is finished, while break sends it to
    // decode_command below, unconsumed and with no state changed.
    switch (p[0] >> 3) {
      case kOpNop >> 3: at += 1; continue;
      case kOpLoadCP >> 3:
        if (left >= 6) {
          write_cp(p[1], load_be32(p + 2));
          at += 6;
          continue;
        }
        break;
      case kOpLoadXF >> 3:
        // Shortcut for one word to one register: a zero upper half means a count of 1, and the
        // command is 1 opcode, 4 header and 4 value bytes.
        if (left >= 9 && p[1] == 0 && p[2] == 0 && xf_single_register(load_be16(p + 3))) {
          write_xf_register(load_be16(p + 3), load_be32(p + 5));
          at += 9;
          continue;
        }
        if (left >= 5) {
          const uint32_t header = load_be32(p + 1);
          const uint32_t bytes = ((header >> 16) + 1) * 4;
          // The subtraction cannot wrap because at least 5 bytes are left. The size fits 32 bits,
          // being at most 65536 words.
          if (bytes <= left - 5) {
            write_xf(header, {p + 5, bytes});
            at += 5 + bytes;
            continue;
          }
        }
        break;
      case 0x60 >> 3:
        if (left >= 5) {
          const uint32_t word = load_be32(p + 1);
          write_bp(word);
          at += 5;
          if ((word >> 24) == bp::kDrawDone) return {at, true};
          continue;
        }
        break;
      case kQuads >> 3:
      case kTriangles >> 3:
      case kTriangleStrip >> 3:
      case kTriangleFan >> 3:
      case kLines >> 3:
      case kLineStrip >> 3:
      case kPoints >> 3: {
        const uint32_t format = p[0] & 7u;
        // Only the cached format is drawn here. The first draw after a format change takes the
        // checked path, which fills the cache, and later draws with that format then stay on this
        // one.
        if (left >= 3 && s.cachedVertexFormat == format) {
          const uint32_t count = load_be16(p + 1);
          const uint32_t size = s.cachedVertexSize;
          const uint64_t bytes = uint64_t{count} * size;
          if (bytes <= left - 3) {
            draw(drawFn, p[0] & 0xF8u, format, count, size, {p + 3, static_cast<size_t>(bytes)});
            // The narrowing loses nothing, since bytes was just shown to fit in what remains.
            at += 3 + static_cast<uint32_t>(bytes);
            continue;
          }
        }
        break;
      }
      default: break;
    }
    // Decodes a single command, or throws with the full error report; the loop then returns to the
    // fast cases.
    const fifo::DecodeResult one = decode_command(data, length, at);
    if (one.drawDone) return one;
    at = one.consumed;
  }
  return {length, false};
}

}  // namespace

// Prints the bytes from mark - before to mark + after, both ends included and clipped to the data,
// with the marked byte in brackets. Ten bytes with mark 3 and 16 either way print positions 0-9.
std::string hex_dump(const char* prefix, const uint8_t* data, uint32_t length, uint32_t mark, uint32_t before,
                     uint32_t after) {
  if (length == 0) return fmt::format("{} (pos 0-0):", prefix);
  const uint32_t first = mark > before ? mark - before : 0;
  // Added in 64 bits so a large mark cannot wrap; length - 1 relies on the empty case having
  // returned above.
  const uint32_t last = std::min<uint64_t>(uint64_t{mark} + after, length - 1);
  std::string text = fmt::format("{} (pos {}-{}):", prefix, first, last);
  for (uint32_t i = first; i <= last; ++i) {
    text += i == mark ? fmt::format("[{:02x}]", data[i]) : fmt::format(" {:02x}", data[i]);
  }
  return text;
}

uint32_t comp_type_size(uint32_t attr, uint32_t type) {
  return or_fatal([&] { return checked_type_size(attr, type); });
}

uint32_t comp_cnt_count(uint32_t attr, uint32_t count) {
  return or_fatal([&] { return checked_cnt_count(attr, count); });
}

// Uses the same one-entry cache as the decoder, so a call here can change which format the next
// draws find cached.
uint32_t vertex_size(uint32_t format) {
  return or_fatal([&] { return checked_vertex_size(format); });
}

// An empty range succeeds without touching data. On failure the result is left at its defaults and
// does not tell how far decoding got, though earlier commands have already taken effect.
fifo::CheckedDecode fifo::try_decode(const uint8_t* data, uint32_t length) {
  if (length == 0) return {};
  try {
    return {decode_range(data, length), std::nullopt};
  } catch (const StreamFailure& f) {
    return {{}, f.error};
  }
}

// Returns only on success. The consumed count can be less than length when a draw-done command
// ended the pass, and the caller then has to decode the remainder itself.
fifo::DecodeResult fifo::decode(const uint8_t* data, uint32_t length) {
  CheckedDecode checked = try_decode(data, length);
  if (checked.error) report_fatal(*checked.error);
  return checked.result;
}

}  // namespace nimbus::gx
