// Inside the movie player: the pieces of its timing and mixing that tests check on their own.
#pragma once

#include <cstdint>

namespace port::thp {

// KVR_PORT_THP_SPEED's value: absent, not a number or below 2 gives 1.
std::int32_t parse_speed(const char* text);
// The speed in force (read once).
std::int32_t speed();

// The rate calculation's frame index after n retraces: trunc(trunc(rate * 100) * n / divisor).
std::int64_t frame_index(float frameRate, std::int64_t retraces, std::int64_t divisor);

// floor(32768 * v^2 / 16129) for v in 0..127.
std::int32_t gain(std::int32_t volume);

// The movie volume with its ramp; one step per stereo pair mixed.
struct VolumeRamp {
  float current = 127.0f;
  float target = 127.0f;
  float step = 0.0f;
  std::int32_t remaining = 0;  // pairs left in the ramp

  // `volume` is clamped to 0..127; a ramp of 0 ms or less applies it at once, a longer one is cut
  // to 60000 ms and runs 32 pairs per ms.
  void set(std::int32_t volume, std::int32_t rampMs);
  // Advances the ramp by one pair and returns that pair's gain.
  std::int32_t next_gain();
  void finish() {
    current = target;
    remaining = 0;
  }
};

// For tests: waits until the decode thread has `count` frames decoded and not yet taken, or has
// nothing more to decode (the movie's end, a read failure, no free texture set); returns the number
// of decoded frames waiting.
std::uint32_t wait_for_decoded(std::uint32_t count);

// Video decode errors since the process started (the first five are printed).
std::uint32_t decode_error_count();

}  // namespace port::thp
