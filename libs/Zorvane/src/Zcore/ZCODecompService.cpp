// Yaz0 and Yay0 decoders: bounded by their input and their output, and exact with a skip.
#include "Zcore/ZCODecompService.h"
#include "port/disc/endian.h"

#include <cstring>
#include <initializer_list>

namespace {

// Longest back-reference of both formats: a length nibble of 0 plus 0xFF + 18.
constexpr uint32_t kMaxLength = 273;
// Farthest back-reference of both formats: 12 bits of distance plus one.
constexpr uint32_t kWindow = 4096;

enum class TStop { kDone, kTruncated, kBadReference };

// Which of the Yay0 streams ran out, for the message.
enum class TStream { kGroups, kMasks, kLinks, kBytes };

// Output of a decode without skip: decoded byte i goes to dst[i].
class TDirectSink {
public:
  static constexpr bool kWide = true;

  TDirectSink(uint8_t* dst, uint32_t total) : mBase(dst), mOut(dst), mEnd(dst + total) {}

  bool full() const { return mOut == mEnd; }
  uint32_t position() const { return uint32_t(mOut - mBase); }
  uint32_t written() const { return position(); }
  uint32_t failedDistance() const { return mFailedDistance; }
  bool hasRoom(uint32_t bytes) const { return uint32_t(mEnd - mOut) >= bytes; }

  void literal(uint8_t byte) { *mOut++ = byte; }

  // Cut at the end of the output: that is where the limit or the decompressed length stops.
  bool copy(uint32_t distance, uint32_t length) {
    if (!reaches(distance))
      return false;
    uint32_t room = uint32_t(mEnd - mOut);
    if (length > room)
      length = room;
    uint8_t* out = mOut;
    const uint8_t* from = out - distance;
    if (distance >= length)
      std::memcpy(out, from, length);
    else if (distance == 1)
      std::memset(out, *from, length);
    else
      for (uint32_t i = 0; i < length; ++i)
        out[i] = from[i];
    mOut = out + length;
    return true;
  }

  // Only while hasRoom(kMaxLength + 8): copies in 8-byte steps and may write up to 7 bytes past
  // the copy, which later output overwrites. With a distance of 8 or more every step reads bytes
  // that are already final, so overlapping copies still repeat correctly.
  bool copyWide(uint32_t distance, uint32_t length) {
    if (!reaches(distance))
      return false;
    uint8_t* out = mOut;
    const uint8_t* from = out - distance;
    if (distance >= 8) {
      for (uint32_t i = 0; i < length; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, from + i, 8);
        std::memcpy(out + i, &chunk, 8);
      }
    } else if (distance == 1) {
      std::memset(out, *from, length);
    } else {
      for (uint32_t i = 0; i < length; ++i)
        out[i] = from[i];
    }
    mOut = out + length;
    return true;
  }

private:
  bool reaches(uint32_t distance) {
    if (distance <= uint32_t(mOut - mBase))
      return true;
    mFailedDistance = distance;
    return false;
  }

  uint8_t* mBase;
  uint8_t* mOut;
  uint8_t* mEnd;
  uint32_t mFailedDistance = 0;
};

// Output of a decode with a skip. Decoded bytes before the skip go to a history window only, so
// back-references into them still copy the right bytes; later ones go to dst[position - shift]
// (shift = skip for Yaz0, 0 for Yay0).
class TSkipSink {
public:
  static constexpr bool kWide = false;

  TSkipSink(uint8_t* dst, uint32_t total, uint32_t skip, uint32_t shift)
      : mDst(dst), mTotal(total), mSkip(skip), mShift(shift) {}

  bool full() const { return mPosition == mTotal; }
  uint32_t position() const { return mPosition; }
  uint32_t written() const { return mPosition > mSkip ? mPosition - mSkip : 0; }
  uint32_t failedDistance() const { return mFailedDistance; }
  bool hasRoom(uint32_t) const { return false; }

  void literal(uint8_t byte) { put(byte); }

  bool copy(uint32_t distance, uint32_t length) {
    if (distance > mPosition) {
      mFailedDistance = distance;
      return false;
    }
    if (length > mTotal - mPosition)
      length = mTotal - mPosition;
    // The window holds the last kWindow skipped bytes; a distance of at most kWindow never
    // reaches below them.
    for (uint32_t i = 0; i < length; ++i) {
      uint32_t at = mPosition - distance;
      put(at < mSkip ? mWindow[at % kWindow] : mDst[at - mShift]);
    }
    return true;
  }

  bool copyWide(uint32_t distance, uint32_t length) { return copy(distance, length); }

private:
  void put(uint8_t byte) {
    if (mPosition < mSkip)
      mWindow[mPosition % kWindow] = byte;
    else
      mDst[mPosition - mShift] = byte;
    ++mPosition;
  }

  uint8_t* mDst;
  uint32_t mTotal;
  uint32_t mSkip;
  uint32_t mShift;
  uint32_t mPosition = 0;
  uint32_t mFailedDistance = 0;
  uint8_t mWindow[kWindow];
};

template <class Sink>
TStop runYaz0(const uint8_t*& in, const uint8_t* end, Sink& sink) {
  uint32_t group = 0;
  uint32_t bits = 0;
  while (!sink.full()) {
    if constexpr (Sink::kWide) {
      // A whole group whose eight elements are at most three bytes each and whose output
      // fits: no per-element checks but the distance.
      if (bits == 0 && end - in >= 25 && sink.hasRoom(8 * kMaxLength + 8)) {
        uint32_t wide = *in++;
        for (int k = 0; k < 8; ++k, wide <<= 1) {
          if (wide & 0x80) {
            sink.literal(*in++);
            continue;
          }
          uint32_t b0 = in[0];
          uint32_t distance = ((b0 & 0x0F) << 8 | in[1]) + 1;
          in += 2;
          uint32_t length = b0 >> 4;
          length = length != 0 ? length + 2 : *in++ + 18u;
          if (!sink.copyWide(distance, length))
            return TStop::kBadReference;
        }
        continue;
      }
    }
    if (bits == 0) {
      if (in == end)
        return TStop::kTruncated;
      group = *in++;
      bits = 8;
    }
    if (group & 0x80) {
      if (in == end)
        return TStop::kTruncated;
      sink.literal(*in++);
    } else {
      if (end - in < 2)
        return TStop::kTruncated;
      uint32_t b0 = in[0];
      uint32_t distance = ((b0 & 0x0F) << 8 | in[1]) + 1;
      in += 2;
      uint32_t length = b0 >> 4;
      if (length != 0) {
        length += 2;
      } else {
        if (in == end)
          return TStop::kTruncated;
        length = *in++ + 18u;
      }
      if (!sink.copy(distance, length))
        return TStop::kBadReference;
    }
    group <<= 1;
    --bits;
  }
  return TStop::kDone;
}

// Yay0's three streams, each read from its own position. Each ends where the next of them begins
// in the data, or at the end of the data, so a bad stream cannot run into the others.
struct TYay0Streams {
  const uint8_t* mMasks;
  const uint8_t* mMasksEnd;
  const uint8_t* mLinks;
  const uint8_t* mLinksEnd;
  const uint8_t* mBytes;
  const uint8_t* mBytesEnd;
};

const uint8_t* streamEnd(const uint8_t* start, std::initializer_list<const uint8_t*> starts,
                         const uint8_t* end) {
  const uint8_t* nearest = end;
  for (const uint8_t* other : starts)
    if (other > start && other < nearest)
      nearest = other;
  return nearest;
}

template <class Sink>
TStop runYay0(TYay0Streams& s, Sink& sink, TStream& where) {
  uint32_t mask = 0;
  uint32_t bits = 0;
  while (!sink.full()) {
    if (bits == 0) {
      if (s.mMasksEnd - s.mMasks < 4) {
        where = TStream::kMasks;
        return TStop::kTruncated;
      }
      mask = port::disc::load_be32(s.mMasks);
      s.mMasks += 4;
      bits = 32;
    }
    if (mask & 0x80000000u) {
      if (s.mBytes == s.mBytesEnd) {
        where = TStream::kBytes;
        return TStop::kTruncated;
      }
      sink.literal(*s.mBytes++);
    } else {
      if (s.mLinksEnd - s.mLinks < 2) {
        where = TStream::kLinks;
        return TStop::kTruncated;
      }
      uint32_t link = uint32_t(s.mLinks[0]) << 8 | s.mLinks[1];
      s.mLinks += 2;
      uint32_t length = link >> 12;
      if (length != 0) {
        length += 2;
      } else {
        if (s.mBytes == s.mBytesEnd) {
          where = TStream::kBytes;
          return TStop::kTruncated;
        }
        length = *s.mBytes++ + 18u;
      }
      if (!sink.copy((link & 0x0FFF) + 1, length))
        return TStop::kBadReference;
    }
    mask <<= 1;
    --bits;
  }
  return TStop::kDone;
}

// Checks what both formats share: the header, the magic and the skip. On success `decoded` is the
// decompressed length.
bool checkHeader(const uint8_t* src, uint32_t length, int32_t kind, uint32_t skip, uint32_t& decoded,
                 ZCOErrorText* error) {
  const char* name = kind == ZCO_COMPRESSION_YAZ0 ? "Yaz0" : "Yay0";
  if (src == nullptr || length < ZCODecompService::kHeaderSize) {
    if (error)
      error->set("%s data of 0x%X bytes is shorter than its 16-byte header.", name,
                 src == nullptr ? 0u : length);
    return false;
  }
  if (ZCODecompService::detectFormat(src, length) != kind) {
    if (error)
      error->set("Data begins with 0x%08X, not \"%s\" (0x%08X).", port::disc::load_be32(src), name,
                 port::disc::load_be32(reinterpret_cast<const uint8_t*>(name)));
    return false;
  }
  decoded = port::disc::load_be32(src + 4);
  if (skip > decoded) {
    if (error)
      error->set("%s skip 0x%X is larger than the decompressed length 0x%X.", name, skip, decoded);
    return false;
  }
  return true;
}

// The end of the decoded positions: the limit counts written bytes, so it starts after the skip.
uint32_t decodedEnd(uint32_t decoded, uint32_t skip, uint32_t limit) {
  return decoded - skip < limit ? decoded : skip + limit;
}

template <class Sink>
bool reportStop(const char* name, TStop stop, const char* stream, uint32_t offset, uint32_t length,
                uint32_t total, const Sink& sink, uint32_t* written, ZCOErrorText* error) {
  if (written)
    *written = sink.written();
  if (stop == TStop::kDone)
    return true;
  if (error) {
    if (stop == TStop::kTruncated)
      error->set("%s %s ends at input offset 0x%X of 0x%X with 0x%X of 0x%X bytes decoded.", name, stream,
                 offset, length, sink.position(), total);
    else
      error->set(
          "%s back-reference at decoded position 0x%X reaches 0x%X bytes back, before the "
          "start of the data.",
          name, sink.position(), sink.failedDistance());
  }
  return false;
}

struct TYaz0Format {
  static constexpr int32_t kKind = ZCO_COMPRESSION_YAZ0;
  // Decoded byte skip + i goes to dst[i].
  static constexpr bool kShiftedBySkip = true;

  static bool checkTables(const uint8_t*, uint32_t, ZCOErrorText*) { return true; }

  template <class Sink>
  static bool run(const uint8_t* src, uint32_t length, uint32_t total, Sink& sink, uint32_t* written,
                  ZCOErrorText* error) {
    const uint8_t* in = src + ZCODecompService::kHeaderSize;
    TStop stop = runYaz0(in, src + length, sink);
    return reportStop("Yaz0", stop, "stream", uint32_t(in - src), length, total, sink, written, error);
  }
};

struct TYay0Format {
  static constexpr int32_t kKind = ZCO_COMPRESSION_YAY0;
  // Decoded byte i goes to dst[i]; skipped places are left as they are.
  static constexpr bool kShiftedBySkip = false;

  static bool checkTables(const uint8_t* src, uint32_t length, ZCOErrorText* error) {
    uint32_t linkOffset = port::disc::load_be32(src + 8);
    uint32_t byteOffset = port::disc::load_be32(src + 12);
    if (linkOffset >= ZCODecompService::kHeaderSize && linkOffset <= length &&
        byteOffset >= ZCODecompService::kHeaderSize && byteOffset <= length)
      return true;
    if (error)
      error->set(
          "Yay0 link table offset 0x%X or byte table offset 0x%X lies outside the data "
          "(0x10 to 0x%X expected).",
          linkOffset, byteOffset, length);
    return false;
  }

  template <class Sink>
  static bool run(const uint8_t* src, uint32_t length, uint32_t total, Sink& sink, uint32_t* written,
                  ZCOErrorText* error) {
    const uint8_t* masks = src + ZCODecompService::kHeaderSize;
    const uint8_t* links = src + port::disc::load_be32(src + 8);
    const uint8_t* bytes = src + port::disc::load_be32(src + 12);
    const uint8_t* end = src + length;
    TYay0Streams streams{masks, streamEnd(masks, {links, bytes}, end),
                         links, streamEnd(links, {masks, bytes}, end),
                         bytes, streamEnd(bytes, {masks, links}, end)};
    TStream where = TStream::kMasks;
    TStop stop = runYay0(streams, sink, where);
    const uint8_t* at = where == TStream::kMasks   ? streams.mMasks
                        : where == TStream::kLinks ? streams.mLinks
                                                   : streams.mBytes;
    const char* stream = where == TStream::kMasks   ? "mask stream"
                         : where == TStream::kLinks ? "link table"
                                                    : "byte table";
    return reportStop("Yay0", stop, stream, uint32_t(at - src), length, total, sink, written, error);
  }
};

// Both decoders: checks, then the direct output without a skip or the windowed one with it.
template <class Format>
bool decodeWith(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip, uint32_t* written,
                ZCOErrorText* error) {
  if (written)
    *written = 0;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint32_t decoded = 0;
  if (!checkHeader(in, length, Format::kKind, skip, decoded, error) ||
      !Format::checkTables(in, length, error))
    return false;
  if (limit == 0)
    return true;
  uint32_t total = decodedEnd(decoded, skip, limit);
  uint8_t* out = static_cast<uint8_t*>(dst);
  if (skip == 0) {
    TDirectSink sink(out, total);
    return Format::run(in, length, total, sink, written, error);
  }
  TSkipSink sink(out, total, skip, Format::kShiftedBySkip ? skip : 0);
  return Format::run(in, length, total, sink, written, error);
}

}  // namespace

int32_t ZCODecompService::detectFormat(const void* data, uint32_t length) {
  if (data == nullptr || length < 4)
    return ZCO_COMPRESSION_NONE;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (p[0] != 'Y' || p[1] != 'a' || p[3] != '0')
    return ZCO_COMPRESSION_NONE;
  if (p[2] == 'y')
    return ZCO_COMPRESSION_YAY0;
  if (p[2] == 'z')
    return ZCO_COMPRESSION_YAZ0;
  return ZCO_COMPRESSION_NONE;
}

uint32_t ZCODecompService::decodedLength(const void* data, uint32_t length) {
  if (data == nullptr || length < 8)
    return 0;
  return port::disc::load_be32(static_cast<const uint8_t*>(data) + 4);
}

bool ZCODecompService::decodeSZS(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                                 uint32_t* written, ZCOErrorText* error) {
  return decodeWith<TYaz0Format>(src, length, dst, limit, skip, written, error);
}

bool ZCODecompService::decodeSZP(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                                 uint32_t* written, ZCOErrorText* error) {
  return decodeWith<TYay0Format>(src, length, dst, limit, skip, written, error);
}

bool ZCODecompService::decode(const void* src, uint32_t length, void* dst, uint32_t limit, uint32_t skip,
                              uint32_t* written, ZCOErrorText* error) {
  switch (detectFormat(src, length)) {
    case ZCO_COMPRESSION_YAZ0:
      return decodeSZS(src, length, dst, limit, skip, written, error);
    case ZCO_COMPRESSION_YAY0:
      return decodeSZP(src, length, dst, limit, skip, written, error);
    default:
      if (written)
        *written = 0;
      if (error)
        error->set("Data of 0x%X bytes begins with neither \"Yaz0\" nor \"Yay0\".", src ? length : 0u);
      return false;
  }
}
