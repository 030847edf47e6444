// The bookkeeping of frame-buffer readbacks: how many are in flight per key, and the answers of
// depth peeks and pixel metrics. Not locked itself: the readback engine holds one under its lock.
#pragma once

#include <cstdint>
#include <map>

namespace port::efb {

inline constexpr std::uint32_t kMaxInFlight = 256;
inline constexpr std::uint32_t kMaxInFlightPerKey = 4;
inline constexpr std::uint32_t kThrottleWindow = 60;  // copy frames
inline constexpr std::uint64_t kDepthThrottleBit = 0x4000000000000000ull;
inline constexpr std::uint64_t kMetricThrottleBit = 0x8000000000000000ull;

class Tables {
 public:
  // Whether a new request for the key must be skipped at copy frame `now`; an entry with no
  // request for more than the window is dropped.
  bool throttled(std::uint64_t key, std::uint32_t now);
  // Counts a request in; false when the total is full. Returns the entry's generation in `ticket`,
  // which its delivery hands back.
  bool count_in(std::uint64_t key, std::uint32_t now, std::uint64_t& ticket);
  // A request delivered or taken back. Its key's count is taken off only while the entry that
  // counted it still exists: a stale entry's count has already left the total when it was dropped.
  void count_out(std::uint64_t key, std::uint64_t ticket);
  std::uint32_t in_flight() const { return mTotal; }
  std::uint32_t in_flight(std::uint64_t key) const;

  // Depth answers by 24-bit peek key; 0 when none.
  void enter_depth(std::uint32_t key, std::uint32_t depth) { mDepth[key] = depth; }
  std::uint32_t depth_answer(std::uint32_t key) const;

  // Metric answers by token; 0xFFFFFF when none. `requested` is the copy frame of the request.
  // Returns false when the result was ignored (the token was reset after the request).
  bool enter_metric(std::uint16_t token, std::uint32_t count, float scale, std::uint32_t requested);
  // Starts a token again without an answer at copy frame `now`.
  void reset_token(std::uint16_t token, std::uint32_t now);
  std::uint32_t metric_answer(std::uint16_t token) const;
  std::uint32_t zero_run(std::uint16_t token) const;

  void clear();

 private:
  struct Entry {
    std::uint32_t count = 0;
    std::uint32_t last = 0;
    std::uint64_t generation = 0;
  };
  std::map<std::uint64_t, Entry> mThrottle;
  std::uint32_t mTotal = 0;
  std::uint64_t mGeneration = 0;
  std::map<std::uint32_t, std::uint32_t> mDepth;
  std::map<std::uint16_t, std::uint32_t> mMetric;
  std::map<std::uint16_t, std::uint32_t> mZeroRun;
  std::map<std::uint16_t, bool> mSeenNonZero;
  std::map<std::uint16_t, std::uint32_t> mResetFrame;
};

// The 24-bit answer of a depth peek from the stored float, reversed depth taken back.
std::uint32_t depth_to_z24(float stored);

}  // namespace port::efb
