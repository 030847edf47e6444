// The console SDK's movie player: one THP movie at a time, read and decoded on a host thread of its
// own into three rotating sets of Y, U and V planes, advanced by the video retrace, its audio mixed
// into the game's output and its current frame drawn by the game each frame.
#pragma once

#include <cstdint>

#include "port/console/thp/thp_file.h"

struct GXRenderModeRecord;

// The player's state byte.
enum : std::uint8_t {
  kTHPStateStopped = 0,
  kTHPStatePrepared = 1,
  kTHPStatePlaying = 2,
  kTHPStateEnded = 3,
  kTHPStatePaused = 4,
  kTHPStateError = 5,
};

// Game thread (an emulated thread), in the order the game calls them.
int THPMovieSetup(void* unused);
void THPMovieShutdown();
// `path` is a disc path. 1 when open; 0 when not set up, already open, missing or malformed.
int THPMovieOpen(const char* path, int onMemory);
int THPMovieClose();
std::uint32_t THPMovieBufferSize();
// `memory` holds THPMovieBufferSize() bytes, aligned to 32, and outlives the movie's use of it.
int THPMovieAttachBuffer(void* memory);
// Starts decoding at `frame` (loop in bit 0 of `flags`) and waits for the first frame.
int THPMoviePrepare(std::int32_t frame, std::int32_t flags, std::int32_t audioTrack);
int THPMoviePlay();
int THPMoviePause();
int THPMovieStop();
// Draws the displayed frame at (x, y) in a width x height quad, with `mode`'s frame-buffer set-up
// when given. Returns the movie frame number drawn, or -1 when nothing can be drawn.
std::int32_t THPMovieDrawCurrentFrame(const GXRenderModeRecord* mode, float x, float y, float width, float height);
// Waits until the GPU has drawn, then hands the frames it drew from back to the decoder.
void THPMovieDrawDone();
void THPMovieReleaseShownFrames();
int THPMovieVideoInfo(THPVideoInfo* info);
int THPMovieAudioInfo(THPAudioInfo* info);
std::uint32_t THPMovieTotalFrames();
std::uint8_t THPMovieState();
// `volume` 0..127, ramped over `rampMs` (at most 60000).
int THPMovieSetVolume(std::int32_t volume, std::int32_t rampMs);
