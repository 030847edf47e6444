// The process-wide GX command FIFO: the game thread appends command bytes (or records them into a
// display list), and the "Nimbus FIFO processor" thread decodes what has been published.
//
// Threads: every function here runs on the game thread (whichever emulated thread calls GX; they
// run one at a time) except the processor's own loop. Appends within capacity take no lock; the
// processor reads only below the published watermark and only under the buffer mutex, which the
// game thread also holds to move or reset the block.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>

namespace nimbus::gx::fifo {

namespace detail {
// The producer's view of the block, read by the inline writers; the game thread's alone (the
// processor reads the block only below the published watermark, under the buffer mutex, through a
// copy of the pointer kept off this line, which every append writes).
struct alignas(64) Producer {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  // 0 while a display list is recorded, so that every write takes the slow path.
  uint32_t capacity = 0;
};
extern Producer g_producer;
// Display-list recording, or a block that must grow.
void write_slow(const void* src, uint32_t n);
}  // namespace detail

// Appends n bytes: into the display list being recorded (dropped once it has overflowed), into the
// block, or through write_data when the block is full.
inline void write_bytes(const void* src, uint32_t n) {
  detail::Producer& p = detail::g_producer;
  const uint32_t length = p.length;
  if (uint64_t{length} + n <= p.capacity) {
    std::memcpy(p.data + length, src, n);
    p.length = length + n;
    return;
  }
  detail::write_slow(src, n);
}

// Appends an item of N bytes that fill() stores at the pointer it is given: straight into the
// block when it fits (one room check, no staging copy), else through a staging buffer.
template <uint32_t N, typename Fill>
inline void append(Fill fill) {
  detail::Producer& p = detail::g_producer;
  const uint32_t length = p.length;
  if (uint64_t{length} + N <= p.capacity) {
    fill(p.data + length);
    p.length = length + N;
    return;
  }
  uint8_t staged[N];
  fill(staged);
  detail::write_slow(staged, N);
}

inline void store_be16(uint8_t* d, uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(d, &v, 2);
}
inline void store_be32(uint8_t* d, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(d, &v, 4);
}
inline uint32_t f32_bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// Several big-endian words, or an opcode byte and a word (the BP form), as one item.
template <typename... Words>
inline void write_be32s(Words... words) {
  append<4 * sizeof...(Words)>([=](uint8_t* d) { ((store_be32(d, words), d += 4), ...); });
}
inline void write_u8_u32(uint8_t op, uint32_t v) {
  append<5>([=](uint8_t* d) {
    d[0] = op;
    store_be32(d + 1, v);
  });
}

inline void write_u8(uint8_t v) {
  append<1>([=](uint8_t* d) { d[0] = v; });
}
inline void write_u16(uint16_t v) {
  append<2>([=](uint8_t* d) { store_be16(d, v); });
}
inline void write_u32(uint32_t v) { write_be32s(v); }
inline void write_u64(uint64_t v) { write_be32s(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }
inline void write_f32(float f) { write_be32s(f32_bits(f)); }

// Grows the block (doubling, at least to fit) and appends; fatal beyond 4 GiB or when the
// allocation fails. Never used for display lists.
void write_data(const void* src, uint32_t n);

// Bytes written since the last reset: where the next byte lands in the block.
uint32_t buffer_length();
// Overwrites 4 bytes at an offset of the block, big-endian. Fatal while recording, outside the
// written bytes, or below the published watermark.
void patch_u32(uint32_t offset, uint32_t value);

// Makes everything written visible to the processor while streaming and not recording.
void publish();
// Counts an ended draw and publishes it (GXEnd).
void note_draw_end();
// Publishes everything, waits until the processor has decoded it, then reuses the block from its
// start. Without a running processor the bytes are decoded on the caller.
void flush_and_wait();
// Drops the block's contents; fatal while published commands are still pending.
void clear_buffer();
// Changes whenever the commands written so far may not reach the decoder before those to come
// (clear_buffer dropped them, init began a new stream): writers that remember what they sent
// compare it to know that memory is void.
uint32_t stream_epoch();

void begin_streaming();
// Stops per-draw publication and forgets the draw path's per-frame state.
void end_streaming();

// Records into the caller's buffer until end_display_list. The first item that does not fit
// latches an overflow; nothing is written after it.
void begin_display_list(void* buffer, uint32_t capacity);
// Pads with NOPs to a multiple of 32 and returns the size; 0 (with an error logged) when the list
// overflowed, since what was kept is not the list the caller recorded.
uint32_t end_display_list();
bool is_recording_display_list();

// Called on the processor thread each time the stream reaches a draw-done write (BP 0x45).
using DrawDoneCallback = void (*)();
DrawDoneCallback set_draw_done_callback(DrawDoneCallback callback);

// Stops a running processor, allocates a fresh 64 KiB block, resets every position and starts the
// processor. May be repeated.
void init();
// Stops and joins the processor after it has decoded everything published.
void shutdown();
void start_processor();
bool processor_running();

// Diagnostics and tests: the bytes written since the last reset, and the absolute positions.
std::span<const uint8_t> written();
uint32_t capacity();
uint64_t base();
uint64_t published();
uint64_t processed();
// How far, as a position like processed(), the processor has handed the block's decoded lines back
// to memory (see evicts_decoded_lines): never past processed(); 0 from init while none were.
uint64_t evicted();
// Whether the running processor's wake handshake pairs a compiler barrier on the game thread with a
// process-wide barrier on the processor (false: fenced on both sides, the fallback where the host
// has no such barrier). Chosen when the processor starts.
bool wake_uses_process_barrier();
// Whether the running processor hands the block's lines back to memory once it has decoded them
// (false where the host cannot, or KVR_PORT_KEEP_LINES is set). Chosen when the processor starts.
bool evicts_decoded_lines();

}  // namespace nimbus::gx::fifo
