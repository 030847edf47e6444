// Yaz0 decoding while the compressed data streams in through a small window, so a large resource
// never needs a copy of its compressed form in main memory.
#pragma once

#include <cstdint>

#include "Zcore/ZCOErrorText.h"

// Needs only the C library: the fuzz tree compiles this unit alone.
class ZCODecompStream {
public:
  static constexpr uint32_t kWindowSize = 1024;
  // Unread bytes below which the window is refilled: one code byte and eight 3-byte tokens.
  static constexpr uint32_t kRefillMargin = 25;
  // History for back-references when a skip keeps the first bytes out of the destination.
  static constexpr uint32_t kRingSize = 0x1120;

  // Copies `count` compressed bytes, starting `offset` bytes into the compressed data, to `into`.
  // `into` is 32-byte aligned with room for count rounded up to 32, which the fetch may fill.
  // False when the bytes cannot be had.
  using Fetch = bool (*)(void* context, uint32_t offset, uint8_t* into, uint32_t count);

  // Decodes a "Yaz0" stream of `compressedSize` bytes (header included) fetched in window-sized
  // pieces: the first `skip` decoded bytes are not written, decoded byte skip + i goes to dst[i],
  // and at most min(decompressed length - skip, maxOutput) bytes are written. `window` holds
  // kWindowSize bytes, 32-byte aligned; `ring` holds kRingSize bytes and may be null when skip is 0.
  //
  // False, with the reason in `error`, when a fetch fails, the data is not Yaz0, the skip exceeds
  // the decompressed length, the stream ends before the output does, or a back-reference reaches
  // before the first decoded byte; the destination then holds a partial result.
  static bool decodeYaz0(Fetch fetch, void* context, uint32_t compressedSize, uint8_t* window, uint8_t* ring,
                         uint8_t* dst, uint32_t maxOutput, uint32_t skip, uint32_t* written = nullptr,
                         ZCOErrorText* error = nullptr);

  // Takes `count` decoded bytes in order; false stops the decode as failed.
  using Sink = bool (*)(void* context, const uint8_t* bytes, uint32_t count);

  // decodeYaz0 for an output that is not in memory (ARAM): written bytes are collected in `stage`
  // (`stageSize` bytes) and handed to `sink` whenever it is full and once at the end. `ring` is
  // required, since back-references cannot read the output. Also false when the sink fails.
  static bool decodeYaz0ToSink(Fetch fetch, void* context, uint32_t compressedSize, uint8_t* window, uint8_t* ring,
                               uint8_t* stage, uint32_t stageSize, Sink sink, void* sinkContext, uint32_t maxOutput,
                               uint32_t skip, uint32_t* written = nullptr, ZCOErrorText* error = nullptr);
};
