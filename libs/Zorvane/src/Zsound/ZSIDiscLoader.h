// The audio disc thread: a queue of load and transfer commands that reads files of the game disc
// into main memory or audio memory and moves data between the two, reporting through result words
// and callbacks.
#pragma once

#include <cstdint>

struct DVDFileRecord;

using AudioDiscCallback = void (*)(std::uint32_t value);
using AudioDiscErrorCallback = void (*)(const char* path, void* destination);

inline constexpr std::uint32_t kAudioDiscPathMax = 35;
inline constexpr std::uint32_t kAudioDiscChunk = 0x8000;
// A read that keeps failing is given up after this many retries (the result is then -1).
inline constexpr int kAudioDiscReadRetries = 8;

// Set-up of the queue, path cache and records (before the thread is spawned); the thread body.
void audioDiscLoaderInit();
void* audioDiscThread(void* argument);
// Whether requests are accepted (the queue is set up and the thread spawned).
bool audioDiscReady();

// Each returns true once the command is queued. A request before the disc thread exists, a path
// longer than 35 characters, or a full command ring seen from a caller that cannot wait (interrupt
// context, the disc thread itself) is refused with a report and false; the result word and
// callback are then left untouched.
bool requestLoadToMemory(std::uint32_t id, const char* path, void* destination, std::uint32_t offset,
                         std::uint32_t length, std::int32_t* result, AudioDiscCallback callback);
bool requestLoadToAram(std::uint32_t id, const char* path, std::uint32_t aramAddress, std::uint32_t offset,
                       std::uint32_t length, std::int32_t* result, AudioDiscCallback callback);
bool requestAramToMemory(std::uint32_t id, void* destination, std::uint32_t aramAddress, std::uint32_t length,
                         std::int32_t* result, AudioDiscCallback callback);
bool requestMemoryToAram(std::uint32_t id, const void* source, std::uint32_t aramAddress, std::uint32_t length,
                         std::int32_t* result, AudioDiscCallback callback);
bool requestMarker(std::uint32_t id, std::int32_t* result, AudioDiscCallback callback);

// Bytes read (0 on failure or when refused); waits for the disc thread.
std::uint32_t loadFileSync(const char* path, void* destination);
// The same for `length` bytes at `offset` (0: to the end of the file).
std::uint32_t loadRangeSync(const char* path, void* destination, std::uint32_t offset, std::uint32_t length);
std::uint32_t discFileSize(const char* path);
// On the calling thread, with the error callback's retries.
std::uint32_t discReadFile(const char* path, void* destination);
void pauseDiscLoading();
void resumeDiscLoading();
void setDiscErrorCallback(AudioDiscErrorCallback callback);
std::int32_t discEntryOf(const char* path);
// Root folder in front of every disc path (empty: paths go unchanged); `destination` holds 64.
void audioRootPath(char* destination, const char* path);

// The disc calls the loader makes; tests replace them to count reads and inject failures.
struct AudioDiscIo {
  std::int32_t (*lookup)(const char* path);
  int (*openEntry)(std::int32_t entry, DVDFileRecord* file);
  int (*open)(const char* path, DVDFileRecord* file);
  std::int32_t (*read)(DVDFileRecord* file, void* destination, std::int32_t length, std::uint32_t offset);
  int (*close)(DVDFileRecord* file);
};
// Null restores the disc layer's calls.
void audioDiscSetIo(const AudioDiscIo* io);
