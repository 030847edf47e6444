// The windowed Yaz0 decoder: refills before each code byte, keeps every refill 32-byte aligned.
#include "Zcore/ZCODecompStream.h"
#include "port/disc/endian.h"

#include <cstring>

namespace {

enum class TFailure { kNone, kFetch, kEnd, kReference, kSink };

// The compressed side: the window, what of it is valid, and what is still to fetch.
class TWindow {
public:
  TWindow(ZCODecompStream::Fetch fetch, void* context, uint32_t compressedSize, uint8_t* window)
      : mFetch(fetch), mContext(context), mToRead(compressedSize), mWindow(window) {}

  // Fetches `count` bytes behind the valid ones; the threshold stops refills once all are in.
  bool fetch(uint32_t count) {
    if (count != 0 && !mFetch(mContext, mFetched, mWindow + mValid, count))
      return false;
    mFetched += count;
    mToRead -= count;
    mValid += count;
    mThreshold = mToRead != 0 ? ZCODecompStream::kWindowSize - ZCODecompStream::kRefillMargin : mValid;
    return true;
  }

  // Before a code byte: with fewer than kRefillMargin bytes unread and more to fetch, moves the
  // unread bytes so that they end on a 32-byte boundary and fills the window behind them.
  bool refillIfLow() {
    if (mRead <= mThreshold || mToRead == 0)
      return true;
    uint32_t unread = mValid - mRead;
    uint32_t shift = (32 - unread % 32) % 32;
    std::memmove(mWindow + shift, mWindow + mRead, unread);
    mRead = shift;
    mValid = shift + unread;
    uint32_t room = ZCODecompStream::kWindowSize - mValid;
    return fetch(mToRead < room ? mToRead : room);
  }

  bool has(uint32_t bytes) const { return mValid - mRead >= bytes; }
  uint8_t next() { return mWindow[mRead++]; }
  const uint8_t* at(uint32_t offset) const { return mWindow + offset; }
  uint32_t valid() const { return mValid; }
  // Offset of the next unread byte in the compressed data.
  uint32_t inputOffset() const { return mFetched - (mValid - mRead); }
  void skipTo(uint32_t offset) { mRead = offset; }

private:
  ZCODecompStream::Fetch mFetch;
  void* mContext;
  uint32_t mToRead;
  uint8_t* mWindow;
  uint32_t mFetched = 0;
  uint32_t mValid = 0;
  uint32_t mRead = 0;
  uint32_t mThreshold = 0;
};

// Where written bytes go: a destination in memory, or a sink fed through a staging buffer.
struct TTarget {
  uint8_t* mDst;
  uint8_t* mStage;
  uint32_t mStageSize;
  ZCODecompStream::Sink mSink;
  void* mSinkContext;
};

// The decoded side: position counts every decoded byte, skipped ones included.
class TOutput {
public:
  TOutput(const TTarget& target, uint8_t* ring, uint32_t skip, uint32_t total)
      : mDst(target.mDst), mTarget(target), mRing(ring), mSkip(skip), mTotal(total) {}

  // A failed sink ends the output at once.
  bool full() const { return mPosition == mTotal || !mSinkOk; }
  bool sinkFailed() const { return !mSinkOk; }
  uint32_t position() const { return mPosition; }
  uint32_t written() const { return mPosition > mSkip ? mPosition - mSkip : 0; }

  void put(uint8_t byte) {
    if (mRing != nullptr)
      mRing[mPosition % ZCODecompStream::kRingSize] = byte;
    if (mPosition >= mSkip) {
      if (mTarget.mSink == nullptr) {
        mDst[mPosition - mSkip] = byte;
      } else {
        mTarget.mStage[mStaged++] = byte;
        if (mStaged == mTarget.mStageSize)
          flush();
      }
    }
    ++mPosition;
  }

  // Hands the staged bytes to the sink.
  bool flush() {
    if (mTarget.mSink != nullptr && mStaged != 0 && mSinkOk)
      mSinkOk = mTarget.mSink(mTarget.mSinkContext, mTarget.mStage, mStaged);
    mStaged = 0;
    return mSinkOk;
  }

  // Cut at the end of the output, also in the middle of the copy.
  bool copy(uint32_t distance, uint32_t length) {
    if (distance > mPosition)
      return false;
    for (uint32_t i = 0; i < length && !full(); ++i) {
      uint32_t from = mPosition - distance;
      put(mRing != nullptr ? mRing[from % ZCODecompStream::kRingSize] : mDst[from]);
    }
    return true;
  }

private:
  uint8_t* mDst;
  TTarget mTarget;
  uint8_t* mRing;
  uint32_t mSkip;
  uint32_t mTotal;
  uint32_t mPosition = 0;
  uint32_t mStaged = 0;
  bool mSinkOk = true;
};

}  // namespace

namespace {

bool decodeInto(ZCODecompStream::Fetch fetch, void* context, uint32_t compressedSize, uint8_t* window, uint8_t* ring,
                const TTarget& target, uint32_t maxOutput, uint32_t skip, uint32_t* written, ZCOErrorText* error) {
  constexpr uint32_t kWindowSize = ZCODecompStream::kWindowSize;
  if (written)
    *written = 0;
  TWindow in(fetch, context, compressedSize, window);
  if (!in.fetch(compressedSize < kWindowSize ? compressedSize : kWindowSize)) {
    if (error)
      error->set("The first 0x%X bytes of the Yaz0 data could not be read.",
                 compressedSize < kWindowSize ? compressedSize : kWindowSize);
    return false;
  }
  if (in.valid() < 16 || std::memcmp(in.at(0), "Yaz0", 4) != 0) {
    if (error) {
      if (in.valid() < 16)
        error->set("Yaz0 data of 0x%X bytes is shorter than its 16-byte header.", in.valid());
      else
        error->set("Data begins with 0x%08X, not \"Yaz0\" (0x59617A30).", port::disc::load_be32(in.at(0)));
    }
    return false;
  }
  uint32_t decoded = port::disc::load_be32(in.at(4));
  if (skip > decoded) {
    if (error)
      error->set("Yaz0 skip 0x%X is larger than the decompressed length 0x%X.", skip, decoded);
    return false;
  }
  if (target.mSink != nullptr && ring == nullptr) {
    if (error)
      error->set("A Yaz0 decode into a sink needs a history ring; none was given.");
    return false;
  }
  if (skip != 0 && ring == nullptr) {
    if (error)
      error->set("A Yaz0 decode with skip 0x%X needs a history ring; none was given.", skip);
    return false;
  }
  uint32_t count = decoded - skip < maxOutput ? decoded - skip : maxOutput;
  // Nothing asked for: as the whole-buffer decoder, no further check of the stream.
  if (maxOutput == 0)
    return true;
  // A sink keeps no decoded bytes in memory: back-references always read the ring then.
  TOutput out(target, skip != 0 || target.mSink != nullptr ? ring : nullptr, skip, skip + count);
  in.skipTo(16);

  TFailure failure = TFailure::kNone;
  while (!out.full() && failure == TFailure::kNone) {
    if (!in.refillIfLow()) {
      failure = TFailure::kFetch;
      break;
    }
    if (!in.has(1)) {
      failure = TFailure::kEnd;
      break;
    }
    uint8_t group = in.next();
    for (int k = 0; k < 8 && !out.full(); ++k, group <<= 1) {
      if (group & 0x80) {
        if (!in.has(1)) {
          failure = TFailure::kEnd;
          break;
        }
        out.put(in.next());
        continue;
      }
      if (!in.has(2)) {
        failure = TFailure::kEnd;
        break;
      }
      uint32_t b0 = in.next();
      uint32_t distance = ((b0 & 0x0F) << 8 | in.next()) + 1;
      uint32_t length = b0 >> 4;
      if (length != 0) {
        length += 2;
      } else if (in.has(1)) {
        length = in.next() + 18u;
      } else {
        failure = TFailure::kEnd;
        break;
      }
      if (!out.copy(distance, length)) {
        if (error)
          error->set(
              "Yaz0 back-reference at decoded position 0x%X reaches 0x%X bytes back, before the start "
              "of the data.",
              out.position(), distance);
        failure = TFailure::kReference;
        break;
      }
    }
  }
  if (!out.flush() || out.sinkFailed())
    failure = TFailure::kSink;
  if (written)
    *written = out.written();
  if (failure == TFailure::kNone)
    return true;
  if (error && failure == TFailure::kSink)
    error->set("The decoded Yaz0 bytes could not be delivered at decoded position 0x%X.", out.position());
  if (error && failure == TFailure::kFetch)
    error->set("Yaz0 data could not be read at input offset 0x%X.", in.inputOffset());
  else if (error && failure == TFailure::kEnd)
    error->set("Yaz0 stream ends at input offset 0x%X of 0x%X with 0x%X of 0x%X bytes decoded.", in.inputOffset(),
               compressedSize, out.position(), skip + count);
  return false;
}

}  // namespace

bool ZCODecompStream::decodeYaz0(Fetch fetch, void* context, uint32_t compressedSize, uint8_t* window, uint8_t* ring,
                                 uint8_t* dst, uint32_t maxOutput, uint32_t skip, uint32_t* written,
                                 ZCOErrorText* error) {
  return decodeInto(fetch, context, compressedSize, window, ring, TTarget{dst, nullptr, 0, nullptr, nullptr}, maxOutput,
                    skip, written, error);
}

bool ZCODecompStream::decodeYaz0ToSink(Fetch fetch, void* context, uint32_t compressedSize, uint8_t* window,
                                       uint8_t* ring, uint8_t* stage, uint32_t stageSize, Sink sink, void* sinkContext,
                                       uint32_t maxOutput, uint32_t skip, uint32_t* written, ZCOErrorText* error) {
  return decodeInto(fetch, context, compressedSize, window, ring, TTarget{nullptr, stage, stageSize, sink, sinkContext},
                    maxOutput, skip, written, error);
}
