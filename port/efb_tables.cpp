/*
 * Bounds the frame-buffer reads in flight and holds their last results. A request is tested with
 * throttled, entered with count_in and taken off by count_out, which needs the ticket count_in
 * gave. Each change to a key's count is matched in mTotal, so the two must move together. Results
 * wait in maps by key or token, and a lookup that finds none gives a fixed default.
 */
#include "port/efb_tables.h"

#include <algorithm>
#include <cmath>

namespace port::efb {

bool Tables::throttled(std::uint64_t key, std::uint32_t now) {
  if (mTotal >= kMaxInFlight) return true;
  const auto it = mThrottle.find(key);
  if (it == mThrottle.end()) return false;
  // Unsigned subtraction keeps the age right when the frame counter wraps.
  if (now - it->second.last <= kThrottleWindow) return it->second.count >= kMaxInFlightPerKey;
  // Requests this old are taken as lost; their readbacks no longer count.
  mTotal -= std::min(mTotal, it->second.count);
  mThrottle.erase(it);
  return false;
}

bool Tables::count_in(std::uint64_t key, std::uint32_t now, std::uint64_t& ticket) {
  if (mTotal >= kMaxInFlight) return false;
  auto [it, fresh] = mThrottle.try_emplace(key);
  // A key dropped and entered again gets a new number, so a late delivery for the old entry cannot
  // lower the new count.
  if (fresh) it->second.generation = ++mGeneration;
  ++mTotal;
  ++it->second.count;
  it->second.last = now;
  ticket = it->second.generation;
  return true;
}

void Tables::count_out(std::uint64_t key, std::uint64_t ticket) {
  const auto it = mThrottle.find(key);
  if (it == mThrottle.end() || it->second.generation != ticket) return;
  if (mTotal > 0) --mTotal;
  if (--it->second.count == 0) mThrottle.erase(it);
}

std::uint32_t Tables::in_flight(std::uint64_t key) const {
  const auto it = mThrottle.find(key);
  return it == mThrottle.end() ? 0 : it->second.count;
}

std::uint32_t Tables::depth_answer(std::uint32_t key) const {
  const auto it = mDepth.find(key);
  return it == mDepth.end() ? 0 : it->second;
}

bool Tables::enter_metric(std::uint16_t token, std::uint32_t count, float scale, std::uint32_t requested) {
  // The signed difference survives counter wrap; a request made in the reset's own frame gives 0
  // and is accepted.
  if (const auto reset = mResetFrame.find(token);
      reset != mResetFrame.end() && static_cast<std::int32_t>(reset->second - requested) > 0) {
    return false;
  }
  std::uint32_t& run = mZeroRun[token];
  run = count != 0 ? 0 : run + 1;
  if (count != 0) {
    mSeenNonZero[token] = true;
    mMetric[token] = static_cast<std::uint32_t>(std::lround(scale * static_cast<float>(count)));
    return true;
  }
  // A dropped count may be one frame's noise: only a run of zeros clears a known count, and a
  // token never seen covered waits much longer before it reads as empty.
  const auto seen = mSeenNonZero.find(token);
  const bool seenNonZero = seen != mSeenNonZero.end() && seen->second;
  // Until the 2nd zero in a row (the 30th if never covered) the previous answer stands.
  if (run >= (seenNonZero ? 2u : 30u)) mMetric[token] = 0;
  return true;
}

void Tables::reset_token(std::uint16_t token, std::uint32_t now) {
  mMetric.erase(token);
  mZeroRun.erase(token);
  mSeenNonZero.erase(token);
  // Kept so that results requested before this frame are refused.
  mResetFrame[token] = now;
}

std::uint32_t Tables::metric_answer(std::uint16_t token) const {
  const auto it = mMetric.find(token);
  return it == mMetric.end() ? 0xFFFFFFu : it->second;
}

std::uint32_t Tables::zero_run(std::uint16_t token) const {
  const auto it = mZeroRun.find(token);
  return it == mZeroRun.end() ? 0 : it->second;
}

void Tables::clear() { *this = Tables(); }

std::uint32_t depth_to_z24(float stored) {
  const float d = 1.0f - stored;
  // Written negated so that NaN also gives 0.
  if (!(d >= 0.0f)) return 0;
  const float scaled = std::min(d, 1.0f) * 16777215.0f + 0.5f;
  // Stored 0.0 gives 16777215.5, which a float rounds to 16777216, one past 24 bits.
  return std::min<std::uint32_t>(static_cast<std::uint32_t>(scaled), 0xFFFFFFu);
}

}  // namespace port::efb
