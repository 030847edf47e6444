// Files and folders: positioned reads of read-only files, listings and folder creation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A file opened for reading; closed when destroyed. Positioned reads do not share a file offset,
// so several threads may read one ReadFile at once.
class ReadFile {
 public:
  ReadFile() = default;
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&& other) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile();

  // Refuses anything but a regular file (a folder, a FIFO, a device), without waiting on it.
  // Opening an open ReadFile closes the old file first, but only once the new one has opened; on
  // failure the old file stays open.
  // `missing`, when given, tells a path that does not exist from other failures.
  bool open(const std::string& path, std::string& error, bool* missing = nullptr);
  bool is_open() const { return m_fd >= 0; }
  // Size at open time.
  std::uint64_t size() const { return m_size; }
  // Reads up to `n` bytes at `offset`. Returns the count read, which is less than `n` only at the
  // end of the file (0 at or past it), or -1 on an error or when nothing is open.
  std::int64_t read_at(std::uint64_t offset, void* dst, std::size_t n);
  // The file's bytes mapped read-only, size() of them, mapped on the first call and kept until the
  // file is closed; null for an empty file or when it cannot be mapped. The map shows the file as
  // it is now: touching a byte past its current end kills the process (SIGBUS), so a caller checks
  // current_size() before it reads a part that the file may have lost since it was opened. Not
  // for concurrent first calls.
  const std::uint8_t* map();
  // The size the file has now; false when it cannot be read.
  bool current_size(std::uint64_t& size) const;
  void close();

 private:
  int m_fd = -1;
  std::uint64_t m_size = 0;
  void* m_map = nullptr;
};

// Opens a file as fopen's `mode` says ("r", "r+", "w", "w+", "a", "a+"; "b" and "t" are ignored, "x" makes
// the file new or fails) without waiting on the path: opening a FIFO waits for its other end, and a
// device may act on being opened. Anything but a regular file is refused, and "w" empties the file
// only once it is known to be one. Returns a POSIX descriptor (blocking, close-on-exec) or -1 with
// `error` set; `missing`, when given, tells a path that does not exist from other failures.
int open_regular_file(const std::string& path, const char* mode, std::string& error, bool* missing = nullptr);

enum class WholeRead { kRead, kMissing, kRefused };
// Reads a whole regular file of at most `max_size` bytes into `out`. A larger file is refused before
// anything is read; so is one that grows while it is read. kMissing: the path
// does not exist; kRefused: `error` says why. `out` is only changed by a successful read.
WholeRead read_whole_file(const std::string& path, std::uint64_t max_size, std::vector<std::uint8_t>& out,
                          std::string& error);

struct DirEntry {
  std::string name;
  bool is_dir = false;
  std::uint64_t size = 0;  // 0 for folders
};

// The entries of a folder without "." and "..", sorted by name (byte order). Symbolic links are
// described by what they point to; a dangling link is listed as a file of size 0. On failure `out`
// is left as it was.
bool list_dir(const std::string& path, std::vector<DirEntry>& out, std::string& error);
// What a path leads to, after symbolic links: equal for two paths that reach the same file or folder.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};
// False when the path leads nowhere.
bool file_id(const std::string& path, FileId& id);
// Both follow symbolic links; false for anything that does not exist.
bool is_dir(const std::string& path);
bool is_file(const std::string& path);
// Creates the folder and every missing parent (like mkdir -p). Succeeds when it already exists as
// a folder; fails when the path or one of its parents is something else.
bool make_dirs(const std::string& path, std::string& error);

}  // namespace platform
