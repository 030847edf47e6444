// Yaz0 and Yay0 decoding and the format check shared by every loader of compressed data.
#pragma once

#include <cstdint>

#include "Zcore/ZCOErrorText.h"

// Compression kinds used across the kernel (archive entries, rippers, ARAM transfers).
enum ZCOCompression : int32_t {
  ZCO_COMPRESSION_NONE = 0,
  ZCO_COMPRESSION_YAY0 = 1,
  ZCO_COMPRESSION_YAZ0 = 2,
};

struct ZCODecompRequest;
struct OSMessageRing;
using ZCODecompCallback = void (*)(ZCODecompRequest* request);

// The decoders run in the caller's thread and keep no state, so any thread may call them.
//
// The service operations are defined with the service thread in ZCODecompThread.cpp (see
// ZCODecompThread.h), so that this unit keeps needing nothing but the C library: the fuzz tree
// compiles it alone.
class ZCODecompService {
public:
  // ---- The decompression service: one engine thread decoding requests in posting order. ----

  // Creates the service thread once, on the system heap, and starts it; later calls do nothing.
  static void startService(int32_t priority);
  static bool isRunning();
  // Decodes `length` bytes of Yaz0 or Yay0 at `src` on the service thread and waits for it.
  // False, with the reason printed, when the data is refused (neither format, corrupt, cut short),
  // no request can be allocated, or no service runs: the destination is then not to be used.
  static bool requestSync(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip);
  // Posts a request and returns it (null when it cannot be allocated); the caller waits for it
  // and deletes it with deleteRequest.
  static ZCODecompRequest* requestAsync(const void* src, uint32_t length, void* dst, uint32_t limit,
                                        uint32_t skip, ZCODecompCallback callback);
  // Builds a request without posting it; on the system heap from its tail.
  static ZCODecompRequest* makeRequest(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                                       ZCODecompCallback callback);
  // Waits while the queue is full; in interrupt context (the ARAM completion) it cannot wait and
  // a full queue completes the request as failed instead.
  static void postRequest(ZCODecompRequest* request);
  // Blocking: waits for the completion; otherwise whether it has arrived (taking it if so).
  static bool waitRequest(ZCODecompRequest* request, bool blocking);
  static void deleteRequest(ZCODecompRequest* request);

  // Both formats begin with a 16-byte header; the decompressed length is the big-endian u32 at 4.
  static constexpr uint32_t kHeaderSize = 16;

  // 1 for "Yay0", 2 for "Yaz0", 0 for anything else (also for fewer than four bytes).
  static int32_t detectFormat(const void* data, uint32_t length);

  // The decompressed length from the header; 0 when fewer than eight bytes are given.
  static uint32_t decodedLength(const void* data, uint32_t length);

  // Decodes a whole "Yaz0" stream of `length` bytes (header included).
  //
  // The first `skip` decoded bytes are not written; decoded byte skip + i goes to dst[i]. At most
  // `limit` bytes are written, and never more than decompressed length - skip, so dst needs
  // min(limit, decompressed length - skip) bytes. A limit of 0 decodes nothing and succeeds.
  //
  // Returns false, with the reason in `error`, when the data is not Yaz0, the skip exceeds the
  // decompressed length, the stream ends before the output does, or a back-reference reaches
  // before the first decoded byte. On failure the destination holds a partial result that the
  // caller must not use. `written` receives the number of bytes written.
  static bool decodeSZS(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                        uint32_t* written = nullptr, ZCOErrorText* error = nullptr);

  // Decodes a whole "Yay0" stream of `length` bytes (header included).
  //
  // Unlike Yaz0, decoded byte i goes to dst[i]: the first `skip` bytes of the destination are left
  // untouched, so dst needs min(decompressed length, skip + limit) bytes. A back-reference that
  // runs past the decompressed length is cut there. Failures as for decodeSZS; the link and byte
  // table offsets must lie inside the data.
  static bool decodeSZP(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                        uint32_t* written = nullptr, ZCOErrorText* error = nullptr);

  // decodeSZS for "Yaz0", decodeSZP for "Yay0"; other data is refused (never passed off as
  // decoded output).
  static bool decode(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                     uint32_t* written = nullptr, ZCOErrorText* error = nullptr);
};
