// The bug report's video: presented frames encoded to H.264 as they arrive, kept in a ring of the
// last seconds, and written with the ring's audio (as AAC) into video.mp4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "port/bugreport_parts.h"

namespace port::bugreport {

// Times are in 100-ns units from the recorder's start.
inline constexpr std::int64_t kTicks = 10000000;
inline constexpr std::uint64_t kMaxEncodedBytes = 67108864;

struct EncodedSample {
  std::int64_t time = 0, duration = 0;
  bool key = false;
  std::vector<std::uint8_t> bytes;  // H.264 byte stream (start codes)
};

// The encoded samples of the last seconds + 2 and at most 64 MiB. Not locked: the recorder thread
// alone encodes and writes.
class EncodedRing {
 public:
  explicit EncodedRing(std::int32_t seconds) : m_seconds(seconds) {}
  void add(EncodedSample sample);
  // The newest sample is shown until `end` (a repeated picture); nothing when the ring is empty.
  void extend_newest(std::int64_t end);
  const std::deque<EncodedSample>& samples() const { return m_samples; }
  std::uint64_t bytes() const { return m_bytes; }
  std::int32_t seconds() const { return m_seconds; }

 private:
  std::int32_t m_seconds;
  std::deque<EncodedSample> m_samples;
  std::uint64_t m_bytes = 0;
};

// The index of the first sample to write: the first key frame no older than end - seconds, else
// the newest key frame, else the oldest sample. The ring must not be empty.
std::size_t start_sample(const std::deque<EncodedSample>& samples, std::int32_t seconds);

// Linear resampling of interleaved stereo to 48,000 Hz (frames x 48,000 / rate output frames; the
// last ones extrapolate from the last two input frames).
std::vector<std::int16_t> resample_to_48k(const std::vector<std::int16_t>& stereo, std::uint32_t rate);

inline constexpr std::uint8_t kProfileBaseline = 66, kProfileMain = 77;

// Marks the Constrained Baseline sequence parameter sets of a byte stream (profile 66 with the
// flag that it keeps to the Main profile's tools) as Main: the syntax of the two is the same.
void mark_main_profile(std::vector<std::uint8_t>& stream);

// The sequence and picture parameter sets of a byte stream, each after 00 00 00 01.
std::vector<std::uint8_t> parameter_sets(const std::vector<std::uint8_t>& stream);

// The encoder's finest and coarsest quantisers: below 16 a picture no longer looks different from
// its source, so a still picture is not refined frame after frame toward lossless.
inline constexpr int kFinestQuantiser = 16, kCoarsestQuantiser = 51;

// Chooses each frame's quantiser so that the stream averages the bit rate over about a second.
// The encoder's own rate control would first estimate every frame's cost on a half-size copy,
// a quarter of the encoder's work; this one learns from the sizes of the frames already made:
// 6 steps of quantiser halve a frame's size.
class QuantiserControl {
 public:
  QuantiserControl(std::int32_t bit_rate, std::int32_t fps);
  // The quantiser of the next frame; a key frame gets a finer one, as the frames after it refer
  // to it.
  int next(bool key) const;
  // The size of the frame just made with next(key).
  void sent(std::size_t bytes, bool key);

 private:
  double m_frame_bits, m_buffer_bits, m_fps;
  double m_over = 0;   // bits sent beyond the budget so far, within one second's
  double m_qp = 26;    // of the frames that are not key frames
};

// An H.264 encoder of NV12 frames (x264). Only the recorder thread uses it.
class H264Encoder {
 public:
  H264Encoder();
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;
  // False with the reason when no encoder accepts these settings.
  bool open(std::int32_t width, std::int32_t height, std::int32_t fps, std::string& error);
  // Encodes one frame of width x height x 3 / 2 bytes at `time`; its samples go to `ring`.
  bool encode(const std::uint8_t* nv12, std::int64_t time, EncodedRing& ring);
  // The frame at `time` is the picture encoded last: it lengthens the ring's newest sample instead
  // of being encoded, unless a key frame is due (one a second, skipped frames counted) or the ring
  // has nothing to lengthen. False when the frame must be encoded.
  bool repeat(std::int64_t time, EncodedRing& ring);
  std::uint32_t frames_encoded() const { return m_frames; }
  std::uint32_t key_frames() const { return m_keys; }
  std::int32_t bit_rate() const { return m_bit_rate; }

 private:
  struct State;
  std::unique_ptr<State> m_state;
  std::unique_ptr<QuantiserControl> m_quantiser;
  std::int32_t m_fps = 0, m_bit_rate = 0, m_width = 0, m_height = 0;
  std::int64_t m_last_time = -1;
  std::uint32_t m_frames = 0, m_keys = 0, m_repeats = 0;
};

// The recorder thread's NV12 pictures, reused from frame to frame: the one being made and the one
// encoded before it, and the sampled pixels that one was converted from (empty when it came
// converted from the graphics device, or nothing was encoded).
struct ConvertedFrames {
  std::vector<std::uint8_t> current, last;
  std::vector<std::uint8_t> sampled;
  bool sampled_bgra = false;
};

// The recorder thread's work on one captured frame: its sampled pixels (width x height) converted
// to NV12 (unless the frame holds NV12 already: its pixels are then swapped into `nv12`), then
// encoded at `time`; a picture the same as the last one only lengthens its sample (a title, a
// menu or a pause screen costs the encoder nothing), and sampled pixels the same as the last
// ones are not converted again. The frame's pixels may come back holding an earlier picture.
bool encode_captured(FrameBuffer& frame, std::int32_t width, std::int32_t height, std::int64_t time,
                     ColumnTable& columns, ConvertedFrames& nv12, H264Encoder& encoder, EncodedRing& ring);

// Audio for the report: interleaved stereo at `rate`, ending at `end_time`.
struct ReportAudio {
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
  std::int64_t end_time = 0;
};

// Writes the ring (from its start sample on) and the audio that overlaps it to `path` as MP4.
// Returns the status text; `ok` is true when every write and the finish succeeded.
std::string write_mp4(const std::string& path, const std::deque<EncodedSample>& samples, std::int32_t seconds,
                      std::int32_t width, std::int32_t height, std::int32_t fps, const ReportAudio& audio, bool& ok);

}  // namespace port::bugreport
