// The stream player: one stereo stream at a time read from its own file block by block on the
// audio side, decoded into two host rings and played on two DSP voices; and the player state the
// game-side stream steps of the audio manager drive. The game thread writes the requests, the
// audio thread's frame callback the status; both are emulated threads, which run one at a time.
// Disc read completions arrive in interrupt context and write only the reader state and the
// in-flight byte, which are atomic.
#pragma once

#include <cstdint>

#include "Zsound/ZSIStreamFile.h"

struct DVDFileRecord;
struct DspVoiceHandle;
using DVDCallback = void (*)(std::int32_t result, DVDFileRecord* record);

inline constexpr std::uint32_t kStreamBufferBytes = 308256;
inline constexpr std::uint32_t kStreamPathMax = 100;

// The disc calls of the reader; tests replace them (null restores the disc layer's).
struct ZSIStreamIo {
  int (*open)(const char* path, DVDFileRecord* file);
  std::int32_t (*readBlocking)(DVDFileRecord* file, void* buffer, std::int32_t length, std::uint32_t offset);
  int (*startRead)(DVDFileRecord* file, void* buffer, std::int32_t length, std::uint32_t offset, DVDCallback done);
  int (*close)(DVDFileRecord* file);
  int (*pendingReads)();
};
void setStreamIo(const ZSIStreamIo* io);

// Takes the buffer block once unless `noBuffers`.
void initStreamBuffers(bool noBuffers);
bool streamBuffersReady();
void setStreamPauseBits(std::uint8_t mask);
void clearStreamPauseBits(std::uint8_t mask);
void requestStreamStop();
void setStreamOutputMode(std::uint32_t mode);
std::uint32_t streamOutputMode();
// 0 opening, 1 playing, 2 ended.
std::uint8_t streamStatus();
void setStreamStartHold(std::uint8_t hold);
std::uint8_t streamStartHold();
void setStreamNewVolume(float volume);
void setStreamNewPitch(float pitch);
void setStreamNewPan(float pan);
// Asks the frame callback to open `path`; false while an open is pending.
bool requestStreamOpen(const char* path, std::uint32_t noLoop, const std::uint8_t* header);
bool streamOpenPending();
// Resumes the audio disc thread's loading when the stream paused it.
void streamResumeDiscLoading();
// Registered among the kernel's first callbacks while a stream is open; -1 removes it.
std::int32_t streamFrameCallback(void* argument);

// What tests look at.
struct ZSIStreamView {
  std::uint8_t reader;
  std::uint32_t fillBlock;
  std::uint32_t fillPosition;
  std::uint32_t counter;
  std::uint32_t readOffset;
  std::uint32_t bytesLeft;
  std::uint32_t readSize;
  std::uint8_t loopRestart;
  DspVoiceHandle* voices[2];
  const std::int16_t* left;
  const std::int16_t* right;
  ZSIStreamHeader header;
};
ZSIStreamView streamView();
// Forgets the player's state (tests; the buffers stay).
void streamPlayerReset();
