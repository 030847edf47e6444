// The recorded-pad player: the .pad file's checks, its one swap in place, and the frame walk.
#include "Player/PadRecordPlayer.h"

#include <cstring>

#include "port/console/os/os.h"

namespace {

// Header words: the frame count at 16, then each stream's run table and value table offsets.
constexpr std::uint32_t kFrameCountAt = 16;
constexpr std::uint32_t kFirstTableAt = 20;
constexpr std::uint32_t kHeaderWordsEnd = 60;

std::uint32_t hostWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t bigWord(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Where the tables lie and how many runs each stream has inside its run table and the file.
struct PadLayout {
  std::uint32_t frameCount = 0;
  std::uint32_t runAt[TPadRecordPlayer::kStreams] = {};
  std::uint32_t valueAt[TPadRecordPlayer::kStreams] = {};
  std::uint32_t runs[TPadRecordPlayer::kStreams] = {};
};

// A byte range that the swap turns over; empty ranges overlap nothing.
struct SwapRange {
  std::uint64_t begin, end;
};

// Reads and checks the layout with the file's words in disc order (`onDisc`) or already swapped.
// Everything is checked before anything is swapped, so that a refused file stays as it was and a
// file is swapped exactly once: overlapping tables would be turned twice.
bool readLayout(const std::uint8_t* file, std::uint32_t length, bool onDisc, const char* name, PadLayout* out) {
  if (length < TPadRecordPlayer::kHeaderSize) {
    OSPrintReport("[player] %s: %u bytes, shorter than the %u-byte header; not played\n", name, length,
                  TPadRecordPlayer::kHeaderSize);
    return false;
  }
  const auto word = [&](std::uint64_t at) { return onDisc ? bigWord(file + at) : hostWord(file + at); };
  PadLayout l;
  l.frameCount = word(kFrameCountAt);
  std::uint32_t offsets[2 * TPadRecordPlayer::kStreams];
  for (std::uint32_t s = 0; s < TPadRecordPlayer::kStreams; ++s) {
    l.runAt[s] = offsets[2 * s] = word(kFirstTableAt + 8 * s);
    l.valueAt[s] = offsets[2 * s + 1] = word(kFirstTableAt + 8 * s + 4);
  }
  if (l.runAt[0] != TPadRecordPlayer::kHeaderSize) {
    OSPrintReport("[player] %s: stream 0's run table starts at %u, not at %u (the header's end); not played\n", name,
                  l.runAt[0], TPadRecordPlayer::kHeaderSize);
    return false;
  }
  for (std::uint32_t i = 0; i < 2 * TPadRecordPlayer::kStreams; ++i) {
    if (offsets[i] < TPadRecordPlayer::kHeaderSize || offsets[i] > length) {
      OSPrintReport("[player] %s: stream %u's %s table starts at %u, outside %u to %u (header to file end); not played\n",
                    name, i / 2, i % 2 == 0 ? "run" : "value", offsets[i], TPadRecordPlayer::kHeaderSize, length);
      return false;
    }
  }
  SwapRange swapped[2 * TPadRecordPlayer::kStreams] = {};
  for (std::uint32_t s = 0; s < TPadRecordPlayer::kStreams; ++s) {
    // A run table ends at the nearest table after it; the last one at the file's end.
    std::uint32_t end = length;
    for (const std::uint32_t o : offsets) {
      if (o > l.runAt[s] && o < end) end = o;
    }
    std::uint64_t sum = 0;
    std::uint64_t at = l.runAt[s];
    while (l.frameCount > 0 && sum < l.frameCount && at + 4 <= end) {
      sum += word(at);
      at += 4;
      ++l.runs[s];
    }
    const std::uint64_t valuesEnd = std::uint64_t{l.valueAt[s]} + std::uint64_t{l.runs[s]} * TPadRecordPlayer::kValueWidth[s];
    if (valuesEnd > length) {
      OSPrintReport("[player] %s: stream %u's %u values of %u bytes at %u run past the file's %u bytes; not played\n",
                    name, s, l.runs[s], TPadRecordPlayer::kValueWidth[s], l.valueAt[s], length);
      return false;
    }
    swapped[2 * s] = {l.runAt[s], at};
    // One-byte values need no swap.
    if (TPadRecordPlayer::kValueWidth[s] > 1) swapped[2 * s + 1] = {l.valueAt[s], valuesEnd};
  }
  for (std::uint32_t i = 0; i < 2 * TPadRecordPlayer::kStreams; ++i) {
    for (std::uint32_t j = i + 1; j < 2 * TPadRecordPlayer::kStreams; ++j) {
      const SwapRange& a = swapped[i];
      const SwapRange& b = swapped[j];
      if (a.begin < a.end && b.begin < b.end && a.begin < b.end && b.begin < a.end) {
        OSPrintReport("[player] %s: stream %u's %s table (%llu to %llu) overlaps stream %u's %s table (%llu to %llu); "
                      "not played\n",
                      name, i / 2, i % 2 == 0 ? "run" : "value", static_cast<unsigned long long>(a.begin),
                      static_cast<unsigned long long>(a.end), j / 2, j % 2 == 0 ? "run" : "value",
                      static_cast<unsigned long long>(b.begin), static_cast<unsigned long long>(b.end));
        return false;
      }
    }
  }
  *out = l;
  return true;
}

void swapWords(std::uint8_t* p, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, p += 4) {
    const std::uint32_t v = bigWord(p);
    std::memcpy(p, &v, sizeof v);
  }
}

void swapHalves(std::uint8_t* p, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, p += 2) {
    const auto v = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    std::memcpy(p, &v, sizeof v);
  }
}

}  // namespace

bool TPadRecordPlayer::init(std::uint8_t* file, std::uint32_t length, const char* fileName) {
  mCleared = 0;
  mState = kStopped;
  mPrevHeld = 0;
  mFrame = 0;
  mFrameCount = 0;
  for (Stream& s : mStreams) s = Stream{};
  const char* name = fileName != nullptr ? fileName : "pad file";
  if (file == nullptr) {
    OSPrintReport("[player] %s: no file; not played\n", name);
    return false;
  }
  // A swapped file's stream 0 table reads 64; on the disc it reads 64 only high byte first.
  const bool onDisc = length < kHeaderSize || hostWord(file + kFirstTableAt) != kHeaderSize;
  PadLayout l;
  if (!readLayout(file, length, onDisc, name, &l)) return false;
  if (onDisc) {
    swapWords(file + kFrameCountAt, (kHeaderWordsEnd - kFrameCountAt) / 4);
    for (std::uint32_t s = 0; s < kStreams; ++s) {
      swapWords(file + l.runAt[s], l.runs[s]);
      if (kValueWidth[s] == 4) swapWords(file + l.valueAt[s], l.runs[s]);
      if (kValueWidth[s] == 2) swapHalves(file + l.valueAt[s], l.runs[s]);
    }
  }
  mFrameCount = l.frameCount;
  for (std::uint32_t s = 0; s < kStreams; ++s) {
    Stream& st = mStreams[s];
    st.mRunStart = st.mRun = file + l.runAt[s];
    st.mValueStart = st.mValue = file + l.valueAt[s];
    st.mRunCount = l.runs[s];
  }
  return true;
}

void TPadRecordPlayer::rewind() {
  mState = kStopped;
  mPrevHeld = 0;
  mFrame = 0;
  for (Stream& s : mStreams) {
    s.mRun = s.mRunStart;
    s.mValue = s.mValueStart;
    s.mUsed = 0;
  }
}

std::int32_t TPadRecordPlayer::nextFrame(TPadRecordFrame* out) {
  if (mState != kPlaying) return 0;
  if (mFrame >= mFrameCount) {
    mState = kStopped;
    return 0;
  }
  // A file whose runs end before its frame count stops where the shortest stream ends.
  for (const Stream& s : mStreams) {
    if (static_cast<std::uint32_t>(s.mRun - s.mRunStart) / 4 >= s.mRunCount) {
      mState = kStopped;
      return 0;
    }
  }
  std::uint32_t values[kStreams];
  for (std::uint32_t i = 0; i < kStreams; ++i) {
    Stream& s = mStreams[i];
    std::uint32_t v = 0;
    if (kValueWidth[i] == 4) v = hostWord(s.mValue);
    if (kValueWidth[i] == 2) {
      std::uint16_t h;
      std::memcpy(&h, s.mValue, sizeof h);
      v = h;
    }
    if (kValueWidth[i] == 1) v = *s.mValue;
    values[i] = v;
    // A run of length 0 never ends (the counter only counts up to equal it): that stream keeps its
    // value to the end of the recording, as the recording's own walk would.
    if (++s.mUsed == hostWord(s.mRun)) {
      s.mRun += 4;
      s.mValue += kValueWidth[i];
      s.mUsed = 0;
    }
  }
  const auto held = static_cast<std::uint16_t>(values[2]);
  out->mStream0 = values[0];
  out->mStream1 = static_cast<std::uint16_t>(values[1]);
  out->mHeld = held;
  out->mPressed = static_cast<std::uint16_t>(held & ~mPrevHeld);
  out->mStream3 = static_cast<std::uint8_t>(values[3]);
  out->mStream4 = static_cast<std::uint8_t>(values[4]);
  mPrevHeld = held;
  ++mFrame;
  return 1;
}
