// Files and folders on Linux: pread, readdir and mkdir.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/error_text.h"

namespace platform {

using detail::errno_text;

// Opens, reads, maps and lists files and creates folders through direct system calls. Reading goes
// through one opener that accepts only regular files; from there a file is either loaded whole
// under a size limit, or kept open for reads by position and a map made on demand. The descriptor,
// size and map of an open file belong together: they move as one, leaving the source closed, and
// are released as one. The functions on folders and paths keep no state.
ReadFile::ReadFile(ReadFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size), m_map(other.m_map) {
  other.m_fd = -1;
  other.m_size = 0;
  other.m_map = nullptr;
}

// Closes this object's own file first, which ends the life of pointers that its map() gave out.
// Without the self check, close() would drop the very file being moved.
ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = other.m_fd;
    m_size = other.m_size;
    m_map = other.m_map;
    other.m_fd = -1;
    other.m_size = 0;
    other.m_map = nullptr;
  }
  return *this;
}

ReadFile::~ReadFile() { close(); }

namespace {

// What a file that is not a regular one is, for messages.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

// The open(2) flags of an fopen mode; false for a mode fopen would refuse.
bool mode_flags(const char* mode, int& flags, bool& truncate) {
  if (mode == nullptr) return false;
  truncate = false;
  bool plus = false;
  int extra = 0;
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == '+') plus = true;
    else if (*c == 'x') extra |= O_EXCL;
    else if (*c != 'b' && *c != 'e' && *c != 't') return false;
  }
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | extra; truncate = true; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | extra; break;
    default: return false;
  }
  return (extra == 0 || mode[0] != 'r');
}

}  // namespace

// Returns a descriptor that the caller must close, or -1 with error set. missing may be null; it
// becomes true only when the open itself fails with ENOENT.
int open_regular_file(const std::string& path, const char* mode, std::string& error, bool* missing) {
  if (missing != nullptr) *missing = false;
  int flags = 0;
  bool truncate = false;
  if (!mode_flags(mode, flags, truncate)) {
    error = std::string("Could not open \"") + path + "\": \"" + (mode != nullptr ? mode : "") +
            "\" is not a file mode.";
    return -1;
  }
  // O_RDONLY is zero on Linux, so the access bits are masked and compared, not tested as a flag.
  // "r+" counts as writing.
  const char* purpose = (flags & O_ACCMODE) == O_RDONLY ? "reading" : "writing";
  const auto refuse = [&](mode_t kind) {
    error = "Could not open \"" + path + "\" for " + purpose + ": it is " + kind_of(kind) + ", not a regular file.";
  };
  // O_NONBLOCK: a FIFO opened for reading would wait for a writer, one opened for writing for a
  // reader; the descriptor is checked before anything is read or written through it.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    // Saved at once, because the stat() below may overwrite errno while the message and missing
    // need the reason open gave.
    const int err = errno;
    struct stat st;
    // A FIFO without a reader or a socket refuses a non-blocking open for writing (ENXIO).
    if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      refuse(st.st_mode);
    } else {
      error = "Could not open \"" + path + "\" for " + purpose + ": " + errno_text(err) + ".";
      if (missing != nullptr) *missing = err == ENOENT;
    }
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = "Could not open \"" + path + "\" for " + purpose + ": " + errno_text(errno) + ".";
    ::close(fd);
    return -1;
  }
  // A successful open proves little: a folder, for example, can be opened for reading.
  if (!S_ISREG(st.st_mode)) {
    refuse(st.st_mode);
    ::close(fd);
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  // Only O_NONBLOCK is cleared; other status flags such as O_APPEND stay. Truncation waits until
  // here, instead of using O_TRUNC in the open, so that it happens only after the file is known to
  // be a regular one.
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (truncate && ftruncate(fd, 0) != 0)) {
    error = "Could not open \"" + path + "\" for " + purpose + ": " + errno_text(errno) + ".";
    ::close(fd);
    return -1;
  }
  return fd;
}

// out is replaced only on success. The limit is checked before the buffer is allocated, so
// max_size also bounds the memory used.
WholeRead read_whole_file(const std::string& path, std::uint64_t max_size, std::vector<std::uint8_t>& out,
                          std::string& error) {
  bool missing = false;
  const int fd = open_regular_file(path, "r", error, &missing);
  if (fd < 0) return missing ? WholeRead::kMissing : WholeRead::kRefused;
  struct stat st;
  WholeRead result = WholeRead::kRefused;
  if (fstat(fd, &st) != 0) {
    error = "Could not read the size of \"" + path + "\": " + errno_text(errno) + ".";
  } else if (static_cast<std::uint64_t>(st.st_size) > max_size) {
    error = "\"" + path + "\" holds " + std::to_string(st.st_size) + " bytes, more than the " +
            std::to_string(max_size) + " such a file can have.";
  } else {
    // One byte past the size taken at open shows a file that grew while it was read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    // One read may return less than was asked for, hence the loop. For a file of 10 bytes the
    // buffer holds 11: ending with done at 10 is normal, reaching 11 means growth.
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = "Could not read \"" + path + "\": " + errno_text(errno) + ".";
        failed = true;
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (failed) {
      // error says why
    } else if (done == bytes.size()) {
      error = "\"" + path + "\" grew while it was read.";
    } else {
      // Drops the spare byte, and more if the file shrank in the meantime, which still counts as
      // success.
      bytes.resize(done);
      out = std::move(bytes);
      result = WholeRead::kRead;
    }
  }
  ::close(fd);
  return result;
}

// The new file is opened and measured before the old one is closed, so a failure leaves the object
// with the file it had.
bool ReadFile::open(const std::string& path, std::string& error, bool* missing) {
  const int fd = open_regular_file(path, "r", error, missing);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = "Could not read the size of \"" + path + "\": " + errno_text(errno) + ".";
    ::close(fd);
    return false;
  }
  close();
  m_fd = fd;
  m_size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Returns fewer than n bytes only where the file or the offset range ends, and -1 on a failed read
// even if some bytes already reached dst. pread does not move the descriptor's position, so calls
// do not affect one another.
std::int64_t ReadFile::read_at(std::uint64_t offset, void* dst, std::size_t n) {
  if (m_fd < 0) return -1;
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(INT64_MAX);
  if (offset >= kMaxOffset) return 0;  // no file reaches that far
  // Keeps offset + done within a signed 64-bit offset: at INT64_MAX - 5, a request for 100 bytes
  // is cut to 5.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, kMaxOffset - offset));
  auto* out = static_cast<unsigned char*>(dst);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// Later calls return the same pointer, until the file is closed or replaced. An empty file gives
// null, as mmap refuses a length of zero; a failed mapping also gives null and is tried again on
// the next call.
const std::uint8_t* ReadFile::map() {
  if (m_map == nullptr && m_fd >= 0 && m_size > 0) {
    // Shared, so that the map shows what positioned reads would read.
    void* p = mmap(nullptr, static_cast<std::size_t>(m_size), PROT_READ, MAP_SHARED, m_fd, 0);
    if (p != MAP_FAILED) m_map = p;
  }
  return static_cast<const std::uint8_t*>(m_map);
}

// Asks the system anew, so the answer can differ from m_size, which stays as it was at open.
bool ReadFile::current_size(std::uint64_t& size) const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void ReadFile::close() {
  // munmap needs the length the map was made with, so m_size must not be cleared before this.
  if (m_map != nullptr) munmap(m_map, static_cast<std::size_t>(m_size));
  m_map = nullptr;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = 0;
}

bool list_dir(const std::string& path, std::vector<DirEntry>& out, std::string& error) {
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    error = "Could not list the folder \"" + path + "\": " + errno_text(errno) + ".";
    return false;
  }
  std::vector<DirEntry> entries;
  const int dir_fd = dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart; the
    // fstatat of the previous round may have set it.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirEntry item;
    item.name = name;
    struct stat st;
    // Flags of 0 follow symbolic links, so a link to a folder is listed as a folder. An entry that
    // cannot be examined, such as a dangling link, is still listed.
    if (fstatat(dir_fd, name.c_str(), &st, 0) == 0) {
      item.is_dir = S_ISDIR(st.st_mode);
      item.size = item.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
    }
    entries.push_back(std::move(item));
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    error = "Could not list the folder \"" + path + "\": " + errno_text(read_error) + ".";
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  out = std::move(entries);
  return true;
}

// Links are followed, so two paths to one file give the same pair.
bool file_id(const std::string& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folders that already exist count as success, and those made before a failure are left in place.
bool make_dirs(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "Cannot create a folder with an empty path.";
    return false;
  }
  // Each prefix that ends before a '/' is a parent; the whole path comes last.
  std::size_t end = 0;
  // "/a//b" gives the prefixes "/a", "/a/" and "/a//b", of which the second is skipped. The search
  // starts at index 1, so a leading slash does not yield an empty prefix.
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || part.back() == '/') continue;  // leading or doubled slashes
    if (mkdir(part.c_str(), 0777) == 0) continue;
    const int err = errno;
    // Some file systems report EACCES or EROFS for an existing folder instead of EEXIST.
    if (is_dir(part)) continue;
    if (err == EEXIST) {
      error = "Could not create the folder \"" + path + "\": \"" + part +
              "\" exists and is not a folder.";
    } else {
      error = "Could not create the folder \"" + part + "\": " + errno_text(err) + ".";
    }
    return false;
  }
  return true;
}

}  // namespace platform
