// What the movie player needs of the layers above it: the post-retrace callback chain, the video
// timing, the widescreen squeeze, the audio system's external mix callback and the draw of a frame.
// The PC layer installs the real one; tests install one that records.
#pragma once

#include <cstdint>

struct GXRenderModeRecord;

namespace port::thp {

using RetraceCallback = void (*)(std::uint32_t retraceCount);
// Returns `pairs` interleaved stereo pairs (or null for none) that the audio system adds into its
// frame; the two pointers are null in the mode the player uses (3).
using MixCallback = std::int16_t* (*)(std::uint32_t pairs, const char* tag, void* dacBuffer);

// The displayed frame: tiled 8-bit planes, Y of width x height, U and V of half each.
struct FramePlanes {
  const std::uint8_t* y;
  const std::uint8_t* u;
  const std::uint8_t* v;
  std::uint32_t width;
  std::uint32_t height;
};

// The quad in screen units after the widescreen squeeze, rounded to integers.
struct FrameQuad {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

// Calls come from the game thread, except that the retrace callback runs on the OS timer thread
// in interrupt context and the mix callback on the audio system's mixing path.
class MovieHost {
 public:
  virtual ~MovieHost() = default;
  // Installs the callback run after each retrace; returns the one it replaces.
  virtual RetraceCallback install_post_retrace_callback(RetraceCallback callback) = 0;
  // The video TV format; 1 means 50 Hz timing.
  virtual std::uint32_t tv_format() = 0;
  virtual void squeeze_2d_span(float* x, float* width) = 0;
  // Null removes the callback.
  virtual void set_external_mix_callback(MixCallback callback, std::int32_t mode) = 0;
  // Draws the frame as one quad that turns Y, U and V into colour, with the frame-buffer set-up
  // of `mode` when it is not null. The planes stay untouched until wait_draw_complete returns.
  virtual void draw_frame(const GXRenderModeRecord* mode, const FramePlanes& planes, const FrameQuad& quad) = 0;
  // Blocks until the GPU has finished everything drawn so far.
  virtual void wait_draw_complete() = 0;
};

// Installs `host` (null: the inert one, under which movies open and decode but never advance,
// sound or draw) and returns the previous one. The host must outlive its installation; install it
// before THPMovieSetup.
MovieHost* set_movie_host(MovieHost* host);

}  // namespace port::thp
