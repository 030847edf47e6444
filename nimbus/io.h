// File access of the layer through SDL streams, and the atomic writer for its state files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SDL_IOStream;

namespace nimbus::io {

// Every helper reports failure through its result; the reason is then in SDL's error text.

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(const char* text, size_t length);
inline std::filesystem::path path_from_utf8(std::string_view text) { return path_from_utf8(text.data(), text.size()); }

// Opens with fopen's modes, without waiting on the path, and refuses anything but a regular file
// (a FIFO, a device, a folder), so that no file the program did not just create can stall it.
// `missing`, when given, tells a path that does not exist from other failures. The stream is
// unbuffered.
SDL_IOStream* open_file(const std::filesystem::path& path, const char* mode, bool* missing = nullptr);
bool close_stream(SDL_IOStream* stream);

// Loop until the whole length has been transferred; a transfer of 0 bytes fails.
bool read_exact(SDL_IOStream* stream, void* dst, size_t length);
bool write_exact(SDL_IOStream* stream, const void* src, size_t length);
bool read_at(SDL_IOStream* stream, uint64_t offset, void* dst, size_t length);
bool write_at(SDL_IOStream* stream, uint64_t offset, const void* src, size_t length);

// A file larger than `max_size` (the largest its format allows) is refused before anything is read.
std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path, uint64_t max_size,
                                                    bool* missing = nullptr);
// Creates the folder and any missing parents; an empty path succeeds.
bool create_directory(const std::filesystem::path& path);
// Not atomic: for texture dumps, which may be lost without harm.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// Copies in 64 KiB chunks; succeeds only when the source ends at end of stream.
bool copy_stream(SDL_IOStream* src, SDL_IOStream* dst);

// Initial content of the temporary file of an AtomicFileWriter.
enum class InitialContent : int {
  Empty = 0,          // whole-file saves
  CopyIfExists = 1,   // controller mapping files
  CopyRequired = 2,   // partial rewrites of card images, which then write_at the changed region
};

// Writes into a fresh temporary file beside the destination, "<destination>.tmp-<pid>-<start>-<n>"
// (the writing process's id and start time, then a random number); only a successful commit
// replaces the destination. Opening a writer first removes the temporaries of earlier writers to
// the same destination whose process is gone (killed before its commit); a live writer's
// temporary is kept. Commit puts the file's data and the folder entry
// on disk before and after the rename, so a power loss leaves the old or the new file, never an
// empty one. Destroying an uncommitted writer discards it: the destination stays untouched.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // A closed writer on failure (SDL's error text says why); nothing is left on disk then.
  static AtomicFileWriter open(const std::filesystem::path& destination, InitialContent mode);

  // Fails with "Atomic file writer is not open" when there is no stream. On failure the
  // temporary file is deleted and the destination keeps its old content. Once the rename is done
  // the commit has succeeded: a folder flush that fails after it is logged as a warning.
  bool commit();
  void discard();

  bool is_open() const { return stream != nullptr; }

  SDL_IOStream* stream = nullptr;
  std::string tempPath;
  std::string destinationPath;
};

// Start time of a process in clock ticks after boot (/proc/<pid>/stat); 0 when it does not exist.
uint64_t process_start_ticks(int pid);

// Fault injection for tests: the next `count` folder flushes after a commit's rename fail.
void inject_folder_sync_failures(uint32_t count);

bool write_file_atomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The GUI library's file functions; its file handle is an SDL stream.
SDL_IOStream* gui_file_open(const char* filename, const char* mode);
bool gui_file_close(SDL_IOStream* file);
int64_t gui_file_size(SDL_IOStream* file);
uint64_t gui_file_read(void* data, uint64_t size, uint64_t count, SDL_IOStream* file);
uint64_t gui_file_write(const void* data, uint64_t size, uint64_t count, SDL_IOStream* file);

}  // namespace nimbus::io
